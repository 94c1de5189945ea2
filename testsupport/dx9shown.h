#pragma once
// Pixel checks of the Direct3D 9 test programs: what a frame leaves in the
// device's target, then what the screen under the window shows after
// Present.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "testsupport/dx9pump.h"

namespace vhtest {

// `draw` draws a frame, reads the device's target, ends the frame (which
// presents it) and returns the target's pixels; `wrong` counts the pixels
// of a picture that differ from the expected one and describes the first
// of them in its text. Checks the target of one frame, then presents until
// the screen under the window shows the expected picture, and checks what
// the screen shows.
inline void ExpectInTargetAndOnScreen(void* window, uint32_t width, uint32_t height,
                                      const std::function<std::vector<uint32_t>()>& draw,
                                      const std::function<size_t(const std::vector<uint32_t>&, std::string*)>& wrong) {
    {
        SCOPED_TRACE("the device's target");
        std::string text;
        EXPECT_EQ(wrong(draw(), &text), 0u) << text;
    }
    ASSERT_TRUE(window);
    uint32_t shownW = 0, shownH = 0;
    std::string unused;
    const std::vector<uint32_t> shown = PresentUntilShown(
        window, [&] { draw(); },
        [&](const std::vector<uint32_t>& pixels, uint32_t w, uint32_t h) {
            return w == width && h == height && wrong(pixels, &unused) == 0;
        },
        &shownW, &shownH);
    ASSERT_EQ(shownW, width);
    ASSERT_EQ(shownH, height);
    SCOPED_TRACE("the screen under the window");
    std::string text;
    EXPECT_EQ(wrong(shown, &text), 0u) << text;
}

}  // namespace vhtest
