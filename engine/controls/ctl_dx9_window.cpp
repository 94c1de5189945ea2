// The window side of the Direct3D 9 test of the controls: kept apart from
// the frame headers, whose names meet the Windows headers'.
#include <windows.h>

#include <cstdint>

#include "engine/gr/dx9/dx9_int.h"

// Runs the thread's pending window messages (dispatched: a paint message
// left undispatched would come again for ever).
void CtlDx9PumpMessages() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

void CtlDx9Shutdown() {
    CtlDx9PumpMessages();
    DxShutdown();
}
