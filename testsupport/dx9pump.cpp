#include "testsupport/dx9pump.h"

#include <windows.h>

#include <cstdint>

#include "engine/gr/dx9/dx9_int.h"

namespace vhtest {

void Dx9PumpMessages() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

void Dx9Shutdown() {
    Dx9PumpMessages();
    DxShutdown();
}

}  // namespace vhtest
