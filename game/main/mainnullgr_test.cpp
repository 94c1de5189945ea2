// The client as Vh.exe builds it, with both entries of the graphics layer's
// back end set to the null back end, which supports nothing: the UI cannot
// make its device, shows its alert and ends the run, which must end by
// itself with exit code 0 (cmake/client_test.cmake). At exit the program
// writes "NullGraphics.txt" in its working folder: "calls N", the records
// the null back end was given, so that the test knows it was used, and
// "alerts N", the native alert windows shown; each is answered as a player
// would, with Enter posted to the real window.
#include <windows.h>
#undef DrawText

#include <atomic>
#include <cstdio>

#include "engine/gr/dx9/ddiexec.h"
#include "engine/gr/gr.h"
#include "engine/gr/grdev_int.h"
#include "game/alert/alert.h"
#include "game/alert/alertctl.h"

namespace {

std::atomic<int> s_calls;
int s_alerts;

const AlertTestHooks ALERT_ANSWER = {
    nullptr,
    nullptr,
    [](AlertWindow* window) {
        ++s_alerts;
        HWND handle = (HWND)window->GetHandle();
        PostMessageA(handle, WM_KEYDOWN, VK_RETURN, (LPARAM)((0x1C << 16) | 1));
        PostMessageA(handle, WM_KEYUP, VK_RETURN, (LPARAM)((0x1C << 16) | 0xC0000001u));
    },
    nullptr,
};

uint32_t CountingNull(uint32_t device, uint32_t bytes, const void* buffer) {
    ++s_calls;
    return NullDdiExecute(device, bytes, buffer);
}

// Installed before the program's main function runs.
struct NullGraphics {
    NullGraphics() {
        IGrDeviceSetEntry(GR_INTERFACE_DIRECT3D, CountingNull);
        IGrDeviceSetEntry(GR_INTERFACE_NULL, CountingNull);
        AlertSetTestHooks(&ALERT_ANSWER);
    }
    ~NullGraphics() {
        if (FILE* file = std::fopen("NullGraphics.txt", "w")) {
            std::fprintf(file, "calls %d\nalerts %d\n", s_calls.load(), s_alerts);
            std::fclose(file);
        }
    }
} s_nullGraphics;

}  // namespace
