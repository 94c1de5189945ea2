// A program that fails on purpose, for the tests of the crash report: they run
// it and read the crash log and minidump it leaves in its data folder.
//
//   crashchild <data folder> <case>
//
// Cases: assert (a failed check with sections and retained log messages),
// big (a report longer than the report buffer), read, write (access
// violations), nested-assert, nested-fault (a second failure while the report
// is being written), breakpoint (a breakpoint instruction, then exit code 7),
// guard-break (a breakpoint inside a crash guard, then exit code 8),
// guard-fault (an access violation inside a crash guard that names a
// section), guard-planted (a break followed by a return inside a crash guard
// that names none).
// A case that should have ended the process exits with code 99.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "base/os/app.h"
#include "base/os/err.h"
#include "base/os/win32/err_int.h"
#include "base/rtl/log.h"

namespace {

volatile uintptr_t s_badAddress = 0x40;

void FailAgainWithCheck() {
    IErrSetReportStepHook(nullptr);
    ErrReportAssertion("second", "base/os/win32/crashchild.cpp", 2);
}

void FailAgainWithFault() {
    IErrSetReportStepHook(nullptr);
    *(volatile int*)s_badAddress = 1;
}

bool GameSection(char* text, unsigned chars) {
    snprintf(text, chars, "MapId: 7\r\nFlags: 0x41\r\nElapsedTime: 01:02:03\r\n");
    return true;
}

bool NoSection(char*, unsigned) {
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3)
        return 98;
    wchar_t dataDir[MAX_PATH];
    MultiByteToWideChar(CP_ACP, 0, argv[1], -1, dataDir, MAX_PATH);
    AppSetDataDir(dataDir);
    const std::string mode = argv[2];

    if (mode == "assert") {
        LogQueueCreate(0);  // keeps every later message, as the client does
        LogMsgA(LOG_DIAGNOSTIC, "first message");
        LogMsgA(LOG_WARNING, "second message");
        LogMsgA(LOG_DIAGNOSTIC, "first message");  // one of the last four: left out
        LogMsgA(LOG_SEVERE, "third\nline");
        ErrAddReportSection("Open files", "a.dat\r\nb.dat");
        ErrAddReportSection("Game Context", "none");
        ErrReportAssertion("x\ny", "base\\os\\win32\\crashchild.cpp", 42);
    } else if (mode == "big") {
        std::string text(600000, 'z');
        ErrAddReportSection("Big", text.c_str());
        ErrReportAssertion("x", "big", 1);
    } else if (mode == "read") {
        volatile int value = *(volatile int*)s_badAddress;
        (void)value;
    } else if (mode == "write") {
        *(volatile int*)s_badAddress = 1;
    } else if (mode == "nested-assert") {
        IErrSetReportStepHook(FailAgainWithCheck);
        ErrReportAssertion("first", "base/os/win32/crashchild.cpp", 1);
    } else if (mode == "nested-fault") {
        IErrSetReportStepHook(FailAgainWithFault);
        ErrReportAssertion("first", "base/os/win32/crashchild.cpp", 1);
    } else if (mode == "breakpoint") {
        __asm__ volatile("int3");
        return 7;
    } else if (mode == "guard-break") {
        bool wentOn = false;
        ErrRunGuarded(
            [](void* p) {
                __asm__ volatile("int3\n\tnop");
                *(bool*)p = true;
            },
            &wentOn, "Game Context", NoSection);
        return wentOn ? 8 : 97;
    } else if (mode == "guard-fault") {
        ErrAddReportSection("Open files", "a.dat");
        ErrRunGuarded([](void*) { *(volatile int*)s_badAddress = 1; }, nullptr, "Game Context",
                      GameSection);
    } else if (mode == "guard-planted") {
        // A break instruction followed by a return, called as a procedure.
        void* code = VirtualAlloc(nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_EXECUTE_READWRITE);
        if (!code)
            return 96;
        memcpy(code, "\xCC\xC3", 2);
        ErrRunGuarded([](void* p) { ((void (*)())p)(); }, code, "Game Context", NoSection);
    }
    return 99;
}
