// The UI's internals shared with its tests.
#pragma once

#include <cstdint>

// What the frame-rate cap depends on, gathered by UiSetFrameRate.
struct UiFrameRateInputs {
    uint32_t requested;   // the caller's cap, 0 for none
    uint32_t fpsOption;   // the command line's fps, 0 when not given
    int32_t fpsLimit;     // the FpsLimit preference: 0 free, 1 30, 2 60, 3 the display's
    bool hasDevice;       // a default device exists
    uint32_t refresh;     // the desktop's refresh rate (0: unknown)
    bool verticalSync;    // the device waits for the vertical retrace
};

// The limit UiSetFrameRate hands to the event loop (0: no limit).
uint32_t IUiFrameRateCap(const UiFrameRateInputs& in);

// The hardware check of the UI's start: whether the player is warned about
// the graphics adapter (vendor and device id). Some devices are always
// warned about; otherwise a device equal to lastDevice passes silently, and
// for a new device *storeLast is set (the caller stores it as LastDevice)
// and the warning follows for an unknown vendor or a listed weak device.
bool IUiHardwareNeedsWarning(uint32_t vendor, uint32_t device, uint32_t lastDevice,
                             bool* storeLast);
