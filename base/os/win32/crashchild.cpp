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
// that names none), oom (the allocator's heap runs out for real; another
// thread runs out too while the report is written), oom-in-report (an
// allocation inside that report fails as well), damaged-heap (a write after
// free over the process heap's free list, then an access violation),
// stalled-report (while a report is written, another thread takes the heap's
// lock and faults: the report waits on that lock).
// A case that should have ended the process exits with code 99.
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/os/osalloc.h"
#include "base/os/osapp.h"
#include "base/os/oserr.h"
#include "base/os/win32/osalloc_int.h"
#include "base/os/win32/oserr_int.h"
#include "base/rtl/log.h"

namespace {

volatile uintptr_t s_badAddress = 0x40;

// The mode's report hooks: installed before the failure, and replaced by
// s_afterStep (the same but for the step) by the step, which runs once.
ErrReportTestHooks s_hooks;
ErrReportTestHooks s_afterStep;

void InstallStep(void (*step)()) {
    s_afterStep = s_hooks;
    s_hooks.reportStep = step;
    IErrReportSetTestHooks(&s_hooks);
}

void FailAgainWithCheck() {
    IErrReportSetTestHooks(&s_afterStep);
    ErrReportAssertion("second", "base/os/win32/crashchild.cpp", 2);
}

void FailAgainWithFault() {
    IErrReportSetTestHooks(&s_afterStep);
    *(volatile int*)s_badAddress = 1;
}

// The allocator's heap for the out-of-memory cases: a heap of its own that
// holds at most HEAP_BUDGET bytes, as a machine whose memory is used up would.
constexpr size_t HEAP_BUDGET = 16 << 20;
HANDLE s_budgetHeap;
std::atomic<size_t> s_budgetUsed{0};

void* BudgetAlloc(size_t bytes, bool zero) {
    if (bytes > HEAP_BUDGET - s_budgetUsed.load())
        return nullptr;
    void* block = HeapAlloc(s_budgetHeap, zero ? HEAP_ZERO_MEMORY : 0, bytes);
    if (block)
        s_budgetUsed += HeapSize(s_budgetHeap, 0, block);
    return block;
}

void* BudgetResize(void* block, size_t bytes, bool inPlace) {
    const size_t before = HeapSize(s_budgetHeap, 0, block);
    if (bytes > before && bytes - before > HEAP_BUDGET - s_budgetUsed.load())
        return nullptr;
    void* resized = HeapReAlloc(s_budgetHeap, inPlace ? HEAP_REALLOC_IN_PLACE_ONLY : 0, block, bytes);
    if (resized) {
        s_budgetUsed -= before;
        s_budgetUsed += HeapSize(s_budgetHeap, 0, resized);
    }
    return resized;
}

void BudgetFree(void* block) {
    s_budgetUsed -= HeapSize(s_budgetHeap, 0, block);
    HeapFree(s_budgetHeap, 0, block);
}

size_t BudgetSize(const void* block) {
    return HeapSize(s_budgetHeap, 0, block);
}

const MemHeapOps BUDGET_HEAP = {BudgetAlloc, BudgetResize, BudgetFree, BudgetSize};

// Uses the whole budget up, down to the last byte, past the allocator (which
// would report the first refusal).
void UseUpTheHeap() {
    for (size_t bytes = 64 * 1024; bytes; bytes /= 2) {
        while (BudgetAlloc(bytes, false)) {
        }
    }
}

HANDLE s_otherMayFail;

// The other thread: runs out of memory while the report is written (asking
// for more than the emergency block gave back).
DWORD WINAPI RunOutToo(void*) {
    WaitForSingleObject(s_otherMayFail, INFINITE);
    MEM_ALLOC(HEAP_BUDGET, 0);
    return 0;
}

void LetTheOtherThreadFail() {
    IErrReportSetTestHooks(&s_afterStep);
    SetEvent(s_otherMayFail);
    Sleep(200);
}

// Takes what the emergency block gave back: the report's own allocation (the
// log reader) fails.
void FailToAllocateInTheReport() {
    LetTheOtherThreadFail();
    UseUpTheHeap();
}

// The other thread of stalled-report: fails while it holds the heap's lock.
DWORD WINAPI FailHoldingTheHeap(void*) {
    WaitForSingleObject(s_otherMayFail, INFINITE);
    HeapLock(GetProcessHeap());
    *(volatile int*)s_badAddress = 1;
    return 0;
}

void LetTheHeapHolderFail() {
    IErrReportSetTestHooks(&s_afterStep);
    SetEvent(s_otherMayFail);
    Sleep(500);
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
        InstallStep(FailAgainWithCheck);
        ErrReportAssertion("first", "base/os/win32/crashchild.cpp", 1);
    } else if (mode == "nested-fault") {
        InstallStep(FailAgainWithFault);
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
    } else if (mode == "damaged-heap") {
        HANDLE heap = GetProcessHeap();
        void* blocks[64];
        for (void*& block : blocks)
            block = HeapAlloc(heap, 0, 3000);
        for (void* block : blocks)
            HeapFree(heap, 0, block);
        // The free blocks' links; the heap may have given back pages of what
        // was freed, so the whole range written is checked, which can end
        // on the next page.
        const auto writable = [](const char* at) {
            MEMORY_BASIC_INFORMATION info;
            return VirtualQuery(at, &info, sizeof(info)) && info.State == MEM_COMMIT &&
                   (info.Protect & PAGE_READWRITE);
        };
        for (void* block : blocks) {
            const char* first = static_cast<const char*>(block);
            if (writable(first) && writable(first + 63))
                memset(block, 0x41, 64);
        }
        *(volatile int*)s_badAddress = 1;
    } else if (mode == "stalled-report") {
        s_hooks.reportStallMs = 3000;
        s_otherMayFail = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        HANDLE other = CreateThread(nullptr, 0, FailHoldingTheHeap, nullptr, 0, nullptr);
        if (!other)
            return 96;
        InstallStep(LetTheHeapHolderFail);
        ErrReportAssertion("first", "base/os/win32/crashchild.cpp", 1);
    } else if (mode == "oom" || mode == "oom-in-report") {
        s_budgetHeap = HeapCreate(0, 0, 0);
        if (!s_budgetHeap)
            return 96;
        MemSetHeapOps(&BUDGET_HEAP);  // the emergency block moves there
        LogQueueCreate(0);
        LogMsgA(LOG_SEVERE, "before the heap ran out");
        ErrAddReportSection("Open files", "a.dat");
        s_otherMayFail = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        HANDLE other = CreateThread(nullptr, 0, RunOutToo, nullptr, 0, nullptr);
        if (!other)
            return 96;
        InstallStep(mode == "oom" ? LetTheOtherThreadFail : FailToAllocateInTheReport);
        UseUpTheHeap();
        MEM_ALLOC(100, 0);
    }
    return 99;
}
