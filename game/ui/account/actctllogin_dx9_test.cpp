// The login control's password field on the real Direct3D 9 back end: the
// box in the password style draws a typed password exactly as a plain box
// draws the same number of asterisks.
#include <string>
#include <vector>

#include "engine/controls/ctledit.h"
#include "engine/frame/frame_int.h"
#include "game/ui/account/actdlglogin.h"
#include "testsupport/ctlscreen.h"
#include "testsupport/vh_test.h"

namespace {

using vhtest::CtlScreen;

constexpr uint32_t CLEAR = 0xff3060a0;
constexpr int BOX_X = 20, BOX_W = 240, BOX_H = 30;
constexpr int PASSWORD_Y = 120, PLAIN_Y = 40;

// The box's pixels, top row first, read from a whole screen picture.
std::vector<uint32_t> BoxPixels(const std::vector<uint32_t>& picture, int y) {
    std::vector<uint32_t> out;
    for (int row = BOX_H - 1; row >= 0; --row)
        for (int x = BOX_X; x < BOX_X + BOX_W; ++x)
            out.push_back(vhtest::ScreenPixel(picture, x, y + row));
    return out;
}

bool SameBoxes(const std::vector<uint32_t>& picture) {
    if (picture.empty())
        return false;
    const std::vector<uint32_t> password = BoxPixels(picture, PASSWORD_Y);
    const std::vector<uint32_t> plain = BoxPixels(picture, PLAIN_Y);
    // Something is drawn: not only the box's background.
    bool marks = false;
    for (uint32_t p : plain)
        marks = marks || p != plain[0];
    return marks && password == plain;
}

TEST(ActCtlLoginDx9Test, ThePasswordReadsBackAsTheSameNumberOfAsterisks) {
    const struct {
        const wchar_t* typed;
    } cases[] = {{L"hunter2"}, {L"pass word with spaces"}, {L"\u00e9\u00df\u4e2d!"}};
    // One device for the program: the boxes are made again for each case.
    CtlScreen screen;
    ASSERT_TRUE(screen.Start(true));
    for (const auto& c : cases) {
        const uint32_t password =
            FrameCreate(0, CTL_EDIT_STYLE_PASSWORD, 1, CtlEditProc, nullptr, nullptr);
        FrameSetRect(password, {(float)BOX_X, (float)PASSWORD_Y}, {(float)BOX_W, (float)BOX_H});
        CtlEditSetMaxChars(password, LOGIN_PASSWORD_CHARS);
        CtlEditSetText(password, c.typed);
        const uint32_t plain = FrameCreate(0, 0, 2, CtlEditProc, nullptr, nullptr);
        FrameSetRect(plain, {(float)BOX_X, (float)PLAIN_Y}, {(float)BOX_W, (float)BOX_H});
        CtlEditSetText(plain, std::wstring(std::wstring(c.typed).size(), L'*').c_str());
        FrameLayoutPass();
        std::vector<uint32_t> shown;
        const auto failure = vhtest::CatchAssertion([&] { shown = screen.DrawUntilShown(CLEAR, SameBoxes); });
        ASSERT_FALSE(failure) << failure->expression << " at " << failure->path << ":" << failure->line;
        ASSERT_FALSE(shown.empty());
        EXPECT_TRUE(SameBoxes(shown)) << "typed " << std::wstring(c.typed).size() << " characters";
        // The box's own read keeps the text for the login, nothing else.
        wchar_t back[LOGIN_PASSWORD_CHARS];
        CtlEditGetText(password, back, LOGIN_PASSWORD_CHARS);
        EXPECT_STREQ(back, c.typed);
        FrameDestroy(password);
        FrameDestroy(plain);
    }
    screen.Stop();
}

}  // namespace
