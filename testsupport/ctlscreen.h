// A small screen for the controls' tests on the real Direct3D 9 back end:
// the device in a window of W x H pixels, the frame root over it with one
// frame unit a pixel, and, for controls that draw text, the built-in font
// with an in-memory string file whose literal texts decode at once.
// Pictures are W x H, top row first; positions are frame units (y up from
// the bottom row).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "base/rtl/handle.h"
#include "engine/gr/gr.h"

namespace vhtest {

class CtlScreen {
public:
    static constexpr uint32_t W = 320, H = 200;

    CtlScreen() = default;
    CtlScreen(const CtlScreen&) = delete;
    CtlScreen& operator=(const CtlScreen&) = delete;
    // Stops the screen a failed check left running.
    ~CtlScreen() {
        if (device)
            Stop();
    }

    // False when the device could not be made.
    bool Start(bool withText);
    // A dialog over the whole screen that takes the mouse, as a parent for
    // the controls under test.
    uint32_t CreateDialog();
    // One frame cleared to `clearArgb`, laid out (layoutEachFrame), drawn and presented; with
    // `readBack`, the device's target read before the present.
    std::vector<uint32_t> Draw(uint32_t clearArgb, bool readBack = false);
    // Draws until the screen under the window shows what `shows` accepts
    // (about two seconds at most) and returns that last picture; checks that
    // it is a whole W x H picture.
    std::vector<uint32_t> DrawUntilShown(uint32_t clearArgb,
                                         const std::function<bool(const std::vector<uint32_t>&)>& shows);
    // Destroys every frame, the fonts and the device.
    void Stop();

    GrDevice* device = nullptr;
    // Whether each frame starts with a layout pass (the edit and list
    // controls' tests lay out as a frame of the client would); off, the
    // test lays out itself, once.
    bool layoutEachFrame = true;

private:
    HGrDevice m_handle = nullptr;
    bool m_text = false;
};

// The pixel at frame units (x, y) of a picture, opaque (0xff in alpha).
uint32_t ScreenPixel(const std::vector<uint32_t>& picture, int x, int y);
// Within `slack` of `want` in each of red, green and blue.
bool NearRgb(uint32_t got, uint32_t want, int slack);

// A colour expected at one point of the screen.
struct Spot {
    const char* what;
    int x, y;
    uint32_t rgb;
};
bool SpotsShown(const std::vector<uint32_t>& picture, const std::vector<Spot>& spots, int slack);
void ExpectSpots(const std::vector<uint32_t>& picture, const std::vector<Spot>& spots, int slack);
// Draws (no layout pass) until every spot shows within `slack`, writes that
// picture as the shot `shotName` (testsupport/ppmshot.h) and checks each
// spot; an assertion while drawing fails the test.
void DrawAndExpectSpots(CtlScreen& screen, uint32_t clearArgb, const std::vector<Spot>& spots, int slack,
                        const char* shotName);

}  // namespace vhtest
