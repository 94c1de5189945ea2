// Child program of the self-update test. The same program plays the old and
// the new build: a new build carries DNSTART_CHILD_MARKER after its image.
// The old build runs the start-up step against a fake file client that
// announces VH_DNSTART_ID; the program file is read from VH_DNSTART_FILE
// and checked with the test key; the step's result is the exit code + 10.
// The new build finishes the hand-over and writes its own path to
// VH_DNSTART_REPORT. An alert the old build shows is written to
// VH_DNSTART_ALERT in place of the window.
#include <windows.h>

#include <vector>

#include "base/os/osfile.h"
#include "base/os/ospatch.h"
#include "base/os/ospath.h"
#include "base/rtl/array.h"
#include "base/rtl/mem.h"
#include "base/rtl/path.h"
#include "base/rtl/str.h"
#include "game/alert/alert.h"
#include "game/download/dnsign.h"
#include "game/download/dnstart.h"
#include "testsupport/fakedownload.h"

namespace {

#include "game/download/dnsign_vectors.inc"

const char DNSTART_CHILD_MARKER[] = "VH-DNSTART-CHILD-NEW-BUILD";

bool Env(const wchar_t* name, wchar_t* dst, unsigned chars) {
    const DWORD length = GetEnvironmentVariableW(name, dst, chars);
    return length && length < chars;
}

vhtest::FakeDownloadClient s_fc;
uint32_t s_announced;

const DownloadStartHooks HOOKS = {
    [] { return true; },
    [](uint32_t* id) {
        *id = s_announced;
        return 3u;
    },
    [] { return s_fc.nextSequence++; },
    [](uint32_t ms) {
        Sleep(ms);
        for (uint32_t sequence = 100; sequence < s_fc.nextSequence; ++sequence)
            s_fc.status[sequence] = 3;
    },
    nullptr,
    nullptr,
    nullptr,
    [](uint32_t, std::vector<uint8_t>* bytes) {
        wchar_t path[PATH_CHARS];
        TArray<uint8_t> data;
        if (!Env(L"VH_DNSTART_FILE", path, PATH_CHARS) ||
            OsReadWholeFile(path, 64u << 20, &data) != OS_FILE_OK)
            return false;
        bytes->assign(data.Ptr(), data.Ptr() + data.Count());
        return true;
    },
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

const AlertTestHooks ALERT_HOOKS = {
    [](const char* text, uint32_t) {
        wchar_t path[PATH_CHARS];
        if (Env(L"VH_DNSTART_ALERT", path, PATH_CHARS))
            OsWriteWholeFile(path, text, StrLenA(text));
    },
    nullptr,
    nullptr,
    nullptr,
};

}  // namespace

int wmain() {
    wchar_t self[PATH_CHARS];
    PathGetProgramFileName(self, PATH_CHARS);
    TArray<uint8_t> own;
    if (OsReadWholeFile(self, 64u << 20, &own) != OS_FILE_OK)
        return 2;
    const unsigned markerBytes = sizeof(DNSTART_CHILD_MARKER) - 1;
    if (own.Count() >= markerBytes &&
        MemCmp(own.Ptr() + own.Count() - markerBytes, DNSTART_CHILD_MARKER, markerBytes) == 0) {
        if (!OsPatchFinish())
            return 0;  // handed over
        wchar_t report[PATH_CHARS];
        if (Env(L"VH_DNSTART_REPORT", report, PATH_CHARS)) {
            char utf8[PATH_CHARS * 3];
            StrToUtf8(utf8, self, sizeof(utf8));
            OsWriteWholeFile(report, utf8, StrLenA(utf8));
        }
        return 0;
    }

    wchar_t id[32];
    if (!Env(L"VH_DNSTART_ID", id, 32))
        return 3;
    s_announced = StrToUnsigned(id, nullptr, 10);
    DownloadSetProgramKey(TEST_MODULUS);
    s_fc.running = false;
    s_fc.Install();
    DownloadStartSetTestHooks(&HOOKS);
    AlertSetTestHooks(&ALERT_HOOKS);
    const uint32_t result = DownloadStart(0, 0, 0, 0, 0);
    DownloadCloseSplash();
    DownloadShutdown();
    return 10 + (int)result;
}
