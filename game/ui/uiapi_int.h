// The UI's internals shared with its tests.
#pragma once

#include <cstdint>

#include "engine/gr/gr.h"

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

// What UiGetPreferredDistrict decides from, gathered from the preferences,
// the mission client, the account and the mission table.
struct UiDistrictInputs {
    int32_t storedTerritory;    // value preference 4
    uint32_t storedLanguage;    // value preference 3
    int32_t districtRegion;     // the current district's region or language code
    int32_t accountTerritory;
    uint32_t missionKind;       // the mission row's type word
};
void IUiPreferredDistrict(const UiDistrictInputs& in, int32_t* territory, uint32_t* language);

// The hardware check of the UI's start: whether the player is warned about
// the graphics adapter (vendor and device id). Some devices are always
// warned about; otherwise a device equal to lastDevice passes silently, and
// for a new device *storeLast is set (the caller stores it as LastDevice)
// and the warning follows for an unknown vendor or a listed weak device.
bool IUiHardwareNeedsWarning(uint32_t vendor, uint32_t device, uint32_t lastDevice,
                             bool* storeLast);

// --- Device start ---------------------------------------------------------------

// The display settings UiCreateDevice starts the device with, read from the
// preferences and the command line. It clears windowedFullscreen and sets
// borderless to 2 when it turns the old borderless flag into the new setting;
// the caller stores both back.
struct UiDeviceSettings {
    uint32_t screenWidth, screenHeight, refresh;  // ScreenSizeX, ScreenSizeY, Refresh
    uint32_t windowX, windowY, windowWidth, windowHeight;
    uint32_t gamma, verticalSync, multiSample, shaderQuality, texFilterMode;
    uint32_t borderless;        // ScreenBorderless
    bool windowedFullscreen;    // WindowedFullscreen
    bool windowedPref;          // the Windowed flag
    bool windowedOption;        // the windowed option
    bool mce;                   // the mce option: always full screen
    bool safeStart;             // 800 x 600 whatever was stored
};

// A display mode the adapter offers.
struct UiDisplayMode {
    uint32_t width, height, depth, refresh;
};

// What UiCreateDevice does with a device, so that the order of tries can be
// scripted.
class CUiDeviceTarget {
public:
    virtual ~CUiDeviceTarget() = default;
    // The adapter's mode number index; false past the last.
    virtual bool EnumMode(uint32_t index, UiDisplayMode* mode) = 0;
    virtual void SetModeMetric(uint32_t mode, uint32_t metric, uint32_t value) = 0;
    virtual void SetMode(uint32_t mode) = 0;
    virtual bool Validate() = 0;
};

// Device modes and the metrics UiCreateDevice sets.
enum : uint32_t {
    UI_DEVICE_MODE_FULLSCREEN = 0,
    UI_DEVICE_MODE_WINDOWED = 2,

    UI_METRIC_DEPTH = 0,
    UI_METRIC_GAMMA = 4,
    UI_METRIC_MULTI_SAMPLE = 5,
    UI_METRIC_POS_X = 6,
    UI_METRIC_POS_Y = 7,
    UI_METRIC_REFRESH = 8,
    UI_METRIC_SHADER_QUALITY = 9,
    UI_METRIC_WIDTH = 10,
    UI_METRIC_HEIGHT = 11,
    UI_METRIC_TEX_FILTER = 12,
    UI_METRIC_VERTICAL_SYNC = 15,
    UI_METRIC_BORDERLESS = 16,
};

// Sets up the device's full-screen and windowed modes from the settings and
// tries them in turn (the stored mode, then the fall-back sizes); true once
// one validates.
bool IUiStartDevice(UiDeviceSettings* settings, CUiDeviceTarget* target);

// Creates the graphics device and starts it in the stored display mode or a
// fall-back (IUiStartDevice with the preferences and the command line);
// stores the borderless setting back. False when no mode works; *device is
// then the handle made, if any, for the caller to close.
bool UiCreateDevice(HGrDevice* device, bool safeStart);
