// Child program of the hand-over tests. The same program plays the old and
// the new build: a new build carries PATCH_CHILD_MARKER after its image.
// The test steers it through the environment (its arguments are the ones the
// launcher passes on):
//   VH_PATCH_IMAGE   the old build hands over to this new image
//   VH_PATCH_SHA     its SHA-256 in hex
//   VH_PATCH_REPORT  where the program that finally runs writes its own
//                    path and command line (UTF-8, one per line)
//   VH_PATCH_EVENT   the event it then signals
#include <windows.h>

#include "base/os/osapp.h"
#include "base/os/osfile.h"
#include "base/os/ospath.h"
#include "base/os/ospatch.h"
#include "base/rtl/array.h"
#include "base/rtl/mem.h"
#include "base/rtl/str.h"

namespace {

const char PATCH_CHILD_MARKER[] = "VH-PATCH-CHILD-NEW-BUILD";

bool Env(const wchar_t* name, wchar_t* dst, unsigned chars) {
    const DWORD length = GetEnvironmentVariableW(name, dst, chars);
    return length && length < chars;
}

void Report() {
    wchar_t self[PATH_CHARS];
    PathGetProgramFileName(self, std::size(self));
    TArray<char> text;
    char utf8[4096];
    StrToUtf8(utf8, self, sizeof(utf8));
    StrPrintfAppendA(&text, "%s\n", utf8);
    StrToUtf8(utf8, OsGetCommandLine(), sizeof(utf8));
    StrPrintfAppendA(&text, "%s\n", utf8);
    wchar_t path[PATH_CHARS];
    if (Env(L"VH_PATCH_REPORT", path, std::size(path)))
        OsWriteWholeFile(path, text.Ptr(), StrLenA(text.Ptr()));
    wchar_t event[128];
    if (Env(L"VH_PATCH_EVENT", event, std::size(event))) {
        if (HANDLE handle = OpenEventW(EVENT_MODIFY_STATE, FALSE, event)) {
            SetEvent(handle);
            CloseHandle(handle);
        }
    }
}

}  // namespace

int wmain() {
    wchar_t self[PATH_CHARS];
    PathGetProgramFileName(self, std::size(self));
    TArray<uint8_t> own;
    if (OsReadWholeFile(self, 64u << 20, &own) != OS_FILE_OK)
        return 2;
    const unsigned markerBytes = sizeof(PATCH_CHILD_MARKER) - 1;
    const bool newBuild = own.Count() >= markerBytes &&
                          MemCmp(own.Ptr() + own.Count() - markerBytes, PATCH_CHILD_MARKER,
                                 markerBytes) == 0;
    if (newBuild) {
        if (!OsPatchFinish())
            return 0;  // handed over
        Report();
        return 0;
    }

    wchar_t imagePath[PATH_CHARS];
    if (!Env(L"VH_PATCH_IMAGE", imagePath, std::size(imagePath))) {
        Report();  // started plainly
        return 0;
    }
    TArray<uint8_t> image;
    if (OsReadWholeFile(imagePath, 64u << 20, &image) != OS_FILE_OK)
        return 3;
    wchar_t hex[80];
    uint8_t digest[OS_PATCH_DIGEST_BYTES];
    if (!Env(L"VH_PATCH_SHA", hex, std::size(hex)) || StrLen(hex) != 2 * sizeof(digest))
        return 4;
    for (unsigned i = 0; i < sizeof(digest); ++i) {
        wchar_t pair[3] = {hex[2 * i], hex[2 * i + 1], 0};
        digest[i] = (uint8_t)StrToUnsigned(pair, nullptr, 16);
    }
    return OsPatchLaunch(image.Ptr(), image.Count(), digest, self, true) ? 0 : 5;
}
