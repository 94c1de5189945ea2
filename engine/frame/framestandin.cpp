// The screen metrics and text style heights the geometry and layout read,
// until the frame system's start-up (which turns the window's pixel size
// into frame units) and its fonts are built. The screen starts as a
// 1024 x 768 window gives it: 1024 x 768 frame units of one pixel each.
// Every text style is 16 pixels high.
#include "base/os/oserr.h"
#include "engine/frame/frame_int.h"

namespace {

constexpr float TEXT_STYLE_PIXELS = 16.0f;

FrameSize s_screen = {1024.0f, 768.0f};
float s_pixelSize = 1.0f;

}  // namespace

void IFrameSetScreenMetrics(FrameSize screen, float pixelSize) {
    ASSERT(screen.width > 0 && screen.height > 0 && pixelSize > 0);
    s_screen = screen;
    s_pixelSize = pixelSize;
}

FrameSize FrameGetScreenSize() {
    return s_screen;
}

float FrameGetPixelSize() {
    return s_pixelSize;
}

float FrameGetTextStyleHeight(uint32_t) {
    return TEXT_STYLE_PIXELS * s_pixelSize;
}
