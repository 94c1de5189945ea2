// The client as Vh.exe builds it, on the real Direct3D 9 back end, with a
// player's script: once the device has presented FRAMES_BEFORE_CLICK frames,
// BtnExit of the root frame is clicked. What the script saw at the click goes
// to "Script.txt" in the working folder (the program's folder once the
// start-up made it current), one "name value" line each, for the test that
// runs the program (cmake/client_test.cmake); the run must then end by
// itself with exit code 0.
//
// With VH_SCRIPT_DIAGNOSTIC_STALLS in its environment, the DirectX
// diagnostic provider the adapter description asks for its display memory
// never answers, as when a sound driver holds up its device search.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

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
