// The client as Vh.exe builds it, on the real Direct3D 9 back end, with a
// player's script: once the device has presented FRAMES_BEFORE_CLICK frames,
// BtnExit of the root frame is clicked. What the script saw at the click goes
// to "Script.txt" in the working folder (the program's folder once the
// start-up made it current), one "name value" line each, for the test that
// runs the program (cmake/client_test.cmake); the run must then end by
// itself with exit code 0.
//
// With VH_SCRIPT_PASSWORD_REVERSED in its environment (the -password value
// the run was given, written backwards so that the environment holds no copy
// of it), the script also looks for that password at the click, in UTF-16
// and in the ANSI code page: "passwordline" in the wide command line
// (GetCommandLineW), "passwordparams" in the process parameters' own line
// (what another process reads), "passwordansi" in GetCommandLineA's and
// "passwordcrt" in the C runtime's copies (its command lines and argument
// arrays): how many of them held it. (Copies the system's loader and the
// start-up code of the C runtime make for themselves are out of the
// program's reach; Wine keeps some.)
//
// With VH_SCRIPT_DIAGNOSTIC_STALLS in its environment, the DirectX
// diagnostic provider the adapter description asks for its display memory
// never answers, as when a sound driver holds up its device search.
#include <windows.h>
#include <winternl.h>
#include <corecrt_startup.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "engine/gr/dx9/dx9_int.h"
#include "engine/gr/gr.h"
#include "game/main/mainscript_test.h"
#include "testsupport/d3dwrap.h"

namespace {

constexpr uint32_t FRAMES_BEFORE_CLICK = 10;

// Counts the frames the real device presents (every call goes on to it).
vhtest::CD3dWrap* s_d3d;

bool Ready(uint32_t) {
    return s_d3d->counts.present >= static_cast<int>(FRAMES_BEFORE_CLICK);
}

// The password looked for: built backwards from the environment into a block
// of its own.
struct Needle {
    uint8_t* block = nullptr;
    size_t wideBytes = 0;  // UTF-16 at block
    size_t ansiBytes = 0;  // the ANSI form after it
    const uint8_t* Wide() const { return block; }
    const uint8_t* Ansi() const { return block + wideBytes; }
};

bool MakeNeedle(Needle* needle) {
    const wchar_t* reversed = _wgetenv(L"VH_SCRIPT_PASSWORD_REVERSED");
    if (!reversed || !reversed[0])
        return false;
    const size_t chars = wcslen(reversed);
    needle->block = (uint8_t*)VirtualAlloc(nullptr, 4 * chars + 16, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (!needle->block)
        return false;
    auto* wide = (wchar_t*)needle->block;
    for (size_t i = 0; i < chars; ++i)
        wide[i] = reversed[chars - 1 - i];
    needle->wideBytes = chars * sizeof(wchar_t);
    const int ansi = WideCharToMultiByte(CP_ACP, 0, wide, (int)chars, (char*)needle->block + needle->wideBytes,
                                         (int)(2 * chars + 8), nullptr, nullptr);
    needle->ansiBytes = ansi > 0 ? (size_t)ansi : 0;
    return needle->ansiBytes > 0;
}

bool Holds(const void* data, size_t bytes, const uint8_t* pattern, size_t patternBytes) {
    const auto* p = (const uint8_t*)data;
    for (size_t i = 0; p && i + patternBytes <= bytes; ++i) {
        if (p[i] == pattern[0] && !std::memcmp(p + i, pattern, patternBytes))
            return true;
    }
    return false;
}

int InWide(const wchar_t* text, const Needle& n) {
    return text && Holds(text, wcslen(text) * sizeof(wchar_t), n.Wide(), n.wideBytes) ? 1 : 0;
}

int InAnsi(const char* text, const Needle& n) {
    return text && Holds(text, strlen(text), n.Ansi(), n.ansiBytes) ? 1 : 0;
}

const wchar_t* ParametersLine() {
    using QueryProc = LONG(WINAPI*)(HANDLE, PROCESSINFOCLASS, void*, ULONG, ULONG*);
    const auto query = (QueryProc)(void*)GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationProcess");
    PROCESS_BASIC_INFORMATION info = {};
    if (!query || query(GetCurrentProcess(), ProcessBasicInformation, &info, sizeof(info), nullptr) != 0 ||
        !info.PebBaseAddress || !info.PebBaseAddress->ProcessParameters)
        return nullptr;
    return info.PebBaseAddress->ProcessParameters->CommandLine.Buffer;
}

void LookForThePassword(FILE* file) {
    Needle needle;
    if (!MakeNeedle(&needle))
        return;
    std::fprintf(file, "passwordline %d\n", InWide(GetCommandLineW(), needle));
    std::fprintf(file, "passwordparams %d\n", InWide(ParametersLine(), needle));
    std::fprintf(file, "passwordansi %d\n", InAnsi(GetCommandLineA(), needle));
    int crt = InWide(_wcmdln, needle) + InAnsi(_acmdln, needle);
    for (int i = 0; i < __argc; ++i) {
        crt += __wargv ? InWide(__wargv[i], needle) : 0;
        crt += __argv ? InAnsi(__argv[i], needle) : 0;
    }
    std::fprintf(file, "passwordcrt %d\n", crt);
    VirtualFree(needle.block, 0, MEM_RELEASE);
}

void Click(const vhmain::ScriptScene& scene) {
    const bool device = GrDeviceHasDefault();
    auto window = device ? static_cast<HWND>(GrDeviceGetWindow(nullptr)) : nullptr;
    FILE* file = _wfopen(L"Script.txt", L"w");
    if (!file)
        return;
    std::fprintf(file, "presented %d\n", s_d3d->counts.present);
    std::fprintf(file, "window %d\n", window && IsWindow(window) ? 1 : 0);
    std::fprintf(file, "visible %d\n", window && IsWindowVisible(window) ? 1 : 0);
    std::fprintf(file, "mode %u\n", device ? GrDeviceGetMode(nullptr) : 99u);
    std::fprintf(file, "root %d\n", scene.root ? 1 : 0);
    std::fprintf(file, "btnexit %d\n", scene.btnExit ? 1 : 0);
    LookForThePassword(file);
    std::fclose(file);
}

uint64_t StalledDiagnostic() {
    for (;;)
        Sleep(INFINITE);
}

// Installed before the program's main function runs: the back end reaches
// Direct3D only once the start-up makes the device.
struct Script {
    Script() {
        s_d3d = new vhtest::CD3dWrap;
        if (std::getenv("VH_SCRIPT_DIAGNOSTIC_STALLS")) {
            DxTestHooks hooks = DxHooks();
            hooks.diagnosticMegabytes = StalledDiagnostic;
            DxSetTestHooks(&hooks);
        }
        vhmain::ScriptExitInstall(Ready, Click);
    }
} s_script;

}  // namespace
