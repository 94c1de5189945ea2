// The frame system's view of time and the screen: the smoothed step of each
// tick (with its carry), the recycling of parked ids, the fixed order of one
// update, the screen metrics that turn the window's pixel size into frame
// units, the playback screenshots and the whole-UI show counter.
#include <algorithm>

#include "base/os/oserr.h"
#include "base/rtl/math.h"
#include "base/rtl/path.h"
#include "base/rtl/str.h"
#include "engine/event/event.h"
#include "engine/frame/frame_int.h"

namespace {

constexpr float SMOOTHED_START = 0.03f;

float s_elapsed;                    // the last tick's raw seconds
float s_step;                       // the last tick's smoothed seconds
float s_smoothed = SMOOTHED_START;
float s_carry;                      // what the steps still owe the real time

// The screen. Until a window size is seen it is what a 1024 x 768 window
// gives: 1024 x 768 frame units of one pixel each.
constexpr uint32_t MIN_WIDTH = 792;
constexpr uint32_t MIN_HEIGHT = 536;
constexpr uint32_t SMALL_DIAGONAL_SQUARED = 956 * 956;   // enlarged below
constexpr uint32_t TEXT_DIAGONAL_SQUARED = 1280 * 1280;  // smaller text below

bool s_screenKnown = true;
float s_pendingRender;              // render seconds piled up while the screen was unknown
bool s_clearPending;                // the display size changed: clear before the next draw
FrameDims s_pixels = {1024, 768};   // the window's pixel size last used
FrameSize s_screen = {1024.0f, 768.0f};
float s_pixelSize = 1.0f;

// Playback screenshots.
constexpr uint32_t CAPTURE_DIMS[2] = {640, 480};
void* s_captureBits;   // ARGB 8888, read from the device
void* s_captureLevel;
void* s_bufferBits;    // RGB 888, written to the file
void* s_bufferLevel;
uint32_t s_captureCount;

// The UI is shown while the counter is 0 or more.
int32_t s_uiShowCount;

void Capture() {
    wchar_t name[16];
    StrPrintf(name, 16, L"%08u.bmp", s_captureCount++);
    wchar_t path[PATH_CHARS];
    PathCombine(path, L"Capture", name, PATH_CHARS);
    const Coord2u dims = {CAPTURE_DIMS[0], CAPTURE_DIMS[1]};
    GrDeviceReadPixels(nullptr, GR_FORMAT_ARGB_8888, CAPTURE_DIMS, s_captureLevel);
    GrImageBlt(&s_bufferLevel, nullptr, GR_FORMAT_RGB_888, &s_captureLevel, nullptr, GR_FORMAT_ARGB_8888, dims, 1,
               0);
    GrImageSaveFile(path, &s_bufferLevel, nullptr, GR_FORMAT_RGB_888, dims, 1);
}

}  // namespace

void IFrameResetTime() {
    s_elapsed = 0;
    s_step = 0;
    s_smoothed = SMOOTHED_START;
    s_carry = 0;
}

float IFrameGetStep() {
    return s_step;
}

float IFrameGetElapsed() {
    return s_elapsed;
}

void IFrameOnElapsed(const EventHdr* hdr, const void* data) {
    ASSERT_TEXT(hdr->bytes == sizeof(uint32_t), "hdr.bytes == sizeof(*data)");
    const uint32_t ms = *static_cast<const uint32_t*>(data);
    s_elapsed = (float)ms / 1000.0f;
    if (!ms) {
        // Two events in the same millisecond: no step at all, and the
        // smoothing and its carry are left as they were.
        s_step = 0;
    } else if (s_elapsed < 0.25f) {
        s_smoothed = (float)(s_smoothed + (s_elapsed - s_smoothed) * 0.125f);
        s_step = (float)(s_smoothed + s_carry * 0.125f);
        s_carry = s_carry + s_elapsed - s_step;
    } else {
        s_step = (float)(s_elapsed + s_carry);
        s_carry = 0;
    }
    if (s_step > 0) {
        IFrameRecycleIds();
        FrameMsgTick tick = {s_step, s_elapsed};
        IFrameBroadcast(FRAME_MSG_TICK, &tick, nullptr);
    }
}

void IFrameOnUpdate(const EventHdr* hdr, const void*) {
    if (s_step <= 0)
        return;
    ASSERT_TEXT(hdr->result, "param");
    FrameMsgUpdate update = {s_step, s_elapsed, hdr->result};
    IFrameBroadcast(FRAME_MSG_UPDATE, &update, nullptr);
    // Timers count real time, not the smoothed step.
    IFrameRunTimers(s_elapsed);
    if (!s_screenKnown) {
        s_pendingRender += s_step;
        return;
    }
    float render = s_step;
    if (s_pendingRender != 0) {
        render = s_pendingRender;
        s_pendingRender = 0;
    }
    ASSERT_TEXT(render >= 0, "renderElapsed >= 0");
    if (render >= 1.0f)
        render = 1.0f;
    FrameLayoutPass();
    IFrameMouseUpdate();
    GrDeviceValidate(nullptr);
    FrameMsgPreRender preRender = {render};
    IFrameBroadcast(FRAME_MSG_PRE_RENDER, &preRender, nullptr);
    IFrameContentUpdate(render);
    IFrameCursorUpdate();
    if (s_clearPending) {
        const GrColor black = {0};
        GrDeviceClear(nullptr, GR_CLEAR_DEPTH, &black);
        s_clearPending = false;
    }
    IFrameRenderDraw(render);
    IFrameCursorDraw(render);
    if (s_captureBits)
        Capture();
    IFrameBroadcast(FRAME_MSG_POST_RENDER, nullptr, nullptr);
    GrDeviceEndFrame(nullptr);
}

void IFrameSetScreenKnown(bool known) {
    if (s_screenKnown && !known)
        s_pendingRender = 0;
    s_screenKnown = known;
}

bool IFrameIsScreenKnown() {
    return s_screenKnown;
}

void IFrameRequestClear() {
    s_clearPending = true;
}

void IFrameComputeScreenMetrics(uint32_t w, uint32_t h) {
    ASSERT(w && h);
    float width = (float)w;
    float height = (float)h;
    float textFactor = FrameGetTextScaleFactor();
    if (w < MIN_WIDTH || h < MIN_HEIGHT) {
        // The screen counts as at least 792 x 536 frame units: everything
        // is drawn smaller.
        const float s = std::min((float)h / MIN_HEIGHT, (float)w / MIN_WIDTH);
        if (s > 0) {
            width /= s;
            height /= s;
        }
    } else {
        // 64 bits: the sum of the squares passes 32 bits beyond 46,340
        // pixels a side.
        const uint64_t d = (uint64_t)w * w + (uint64_t)h * h;
        if (d < SMALL_DIAGONAL_SQUARED) {
            float f = (float)SMALL_DIAGONAL_SQUARED / (float)d;
            MathFastSqrt(&f);
            width *= f;
            height *= f;
        }
        if (d < TEXT_DIAGONAL_SQUARED)
            textFactor *= 0.9f;
    }
    const float pixelSize = 1.0f / textFactor;
    IFrameSetScreenMetrics({width * pixelSize, height * pixelSize}, pixelSize);
    if (s_pixels.width != w || s_pixels.height != h) {
        s_pixels = {w, h};
        IFrameBroadcast(FRAME_MSG_SCREEN_SIZE, nullptr, nullptr);
    }
}

void IFrameRecomputeScreenMetrics() {
    IFrameComputeScreenMetrics(s_pixels.width, s_pixels.height);
}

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

void IFrameCaptureBegin() {
    ASSERT_TEXT(!s_captureBits, "!s_captureBits");
    ASSERT_TEXT(!s_bufferBits, "!s_bufferBits");
    s_captureBits = GrImageAlloc(GR_FORMAT_ARGB_8888, CAPTURE_DIMS, 1, &s_captureLevel);
    s_bufferBits = GrImageAlloc(GR_FORMAT_RGB_888, CAPTURE_DIMS, 1, &s_bufferLevel);
    s_captureCount = 0;
}

void IFrameCaptureEnd() {
    if (!s_captureBits)
        return;
    ASSERT_TEXT(s_bufferBits, "s_bufferBits");
    GrImageFree(s_captureBits);
    GrImageFree(s_bufferBits);
    s_captureBits = s_captureLevel = s_bufferBits = s_bufferLevel = nullptr;
}

void IFrameResetScreen(uint32_t width, uint32_t height) {
    IFrameCaptureEnd();
    s_screenKnown = true;
    s_pendingRender = 0;
    s_clearPending = false;
    s_pixels = {width, height};
    s_uiShowCount = 0;
    IFrameRecomputeScreenMetrics();
}

bool FrameShowUi(bool show) {
    const bool wasShown = s_uiShowCount >= 0;
    s_uiShowCount += show ? 1 : -1;
    const bool shown = s_uiShowCount >= 0;
    if (shown != wasShown) {
        IFrameRenderInvalidateDrawList();
        IFrameMouseSetDirty();
    }
    return shown;
}

bool FrameIsUiShown() {
    return s_uiShowCount >= 0;
}

int32_t IFrameGetUiShowCount() {
    return s_uiShowCount;
}

