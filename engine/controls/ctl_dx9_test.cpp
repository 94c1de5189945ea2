// Controls without skins drawn through Direct3D 9: the flat default faces of
// buttons and the parts of a scroll bar, read back from the device's target
// before the present, and the buttons also from the screen under the window
// after it.
#include <cstdlib>
#include <functional>
#include <vector>

#include "engine/controls/ctl.h"
#include "engine/event/event.h"
#include "engine/frame/frame_int.h"
#include "testsupport/ctlscreen.h"
#include "testsupport/vh_test.h"

namespace {

using vhtest::CtlScreen;
using vhtest::ScreenPixel;

constexpr uint32_t W = CtlScreen::W, H = CtlScreen::H;
constexpr uint32_t BLACK = 0xff000000;

struct Face {
    const char* what;
    FrameRect rect;  // frame units, one a pixel
    uint32_t argb;
};

// The pixels of the face inset by `inset` that do not show the face's
// colour: more than `slack` below it in any channel, or, with `twoSided`,
// that far on either side. pixelAt takes frame units (y up from the bottom
// row).
struct FaceCheck {
    uint32_t wrong = 0, first = 0, pixels = 0;
};
FaceCheck CheckPixels(const Face& f, int inset, int slack, bool twoSided,
                      const std::function<uint32_t(int, int)>& pixelAt) {
    FaceCheck check;
    for (int y = (int)f.rect.y0 + inset; y < (int)f.rect.y1 - inset; ++y) {
        for (int x = (int)f.rect.x0 + inset; x < (int)f.rect.x1 - inset; ++x) {
            const uint32_t got = pixelAt(x, y) | 0xff000000u;
            bool ok = true;
            for (int shift : {0, 8, 16}) {
                const int want = (int)(f.argb >> shift & 0xff), have = (int)(got >> shift & 0xff);
                ok = ok && (twoSided ? std::abs(want - have) <= slack : have <= want && want - have <= slack);
            }
            if (!ok && !check.wrong++)
                check.first = got;
            ++check.pixels;
        }
    }
    return check;
}

// Every pixel of the face inset by `inset` in a picture of W x H, top row
// first, is the face's colour (CheckPixels).
void CheckFace(const std::vector<uint32_t>& picture, const Face& f, int inset, int slack, bool twoSided) {
    SCOPED_TRACE(f.what);
    const FaceCheck check =
        CheckPixels(f, inset, slack, twoSided, [&](int x, int y) { return ScreenPixel(picture, x, y); });
    EXPECT_EQ(check.pixels, (uint32_t)((f.rect.x1 - f.rect.x0 - 2 * inset) * (f.rect.y1 - f.rect.y0 - 2 * inset)));
    EXPECT_EQ(check.wrong, 0u) << std::hex << check.first;
}

TEST(CtlDx9Test, UnskinnedFacesReadBack) {
    CtlScreen screen;
    screen.layoutEachFrame = false;
    ASSERT_TRUE(screen.Start(false));
    const uint32_t dialog = screen.CreateDialog();
    const Face faces[] = {
        {"push button", {20, 20, 100, 60}, 0xff404040},
        {"hovered push button", {120, 20, 200, 60}, 0xff808080},
        {"checked check box", {220, 20, 300, 60}, 0xff8080ff},
    };
    uint32_t ids[3];
    for (uint32_t i = 0; i < 3; ++i) {
        const FrameRect& r = faces[i].rect;
        ids[i] = FrameCreate(dialog, i == 2 ? (uint32_t)CTL_BTN_STYLE_CHECK : 0u, i, CtlBtnProc, nullptr, nullptr);
        FrameSetRect(ids[i], {r.x0, r.y0}, {r.x1 - r.x0, r.y1 - r.y0});
    }
    CtlBtnSetChecked(ids[2], 1);
    FrameLayoutPass();
    // The pointer rests on the second button.
    uint32_t consumed = 0;
    const EventMouse move = {BUTTONS, 0, 160.0f / W, 40.0f / H, 0, 0};
    EventHdr hdr = {0, EVENT_MOUSE_MOVE, sizeof(move), &consumed, nullptr};
    IFrameMouseOnEvent(&hdr, &move);
    ASSERT_TRUE(FrameIsMouseOver(ids[1]));
    const std::vector<uint32_t> back = screen.Draw(BLACK, true);

    for (const Face& f : faces) {
        // The face inset by 1, leaving out one more row and column on each
        // side for the pixel snapping. The flat colour comes from a
        // one-colour DXT1 texture, whose 5:6:5 end points hold 0x80 and 0xff
        // exactly but 0x40 only within one step: that face may read one
        // below in each channel.
        CheckFace(back, f, 2, f.argb == 0xff404040u ? 1 : 0, false);
        // The frame's own edge is outside the inset face: the cleared colour.
        EXPECT_EQ(ScreenPixel(back, (int)f.rect.x0, (int)f.rect.y0), 0xff000000u);
    }

    // And where a player sees them: the screen under the window's client
    // area after the present (the screen's low 24 bits).
    const auto facesShown = [&](const std::vector<uint32_t>& shown) {
        for (const Face& f : faces) {
            if (CheckPixels(f, 2, f.argb == 0xff404040u ? 1 : 0, false,
                            [&](int x, int y) { return ScreenPixel(shown, x, y); })
                    .wrong ||
                (ScreenPixel(shown, (int)f.rect.x0, (int)f.rect.y0) & 0xffffffu) != 0)
                return false;
        }
        return true;
    };
    const std::vector<uint32_t> shown = screen.DrawUntilShown(BLACK, facesShown);
    ASSERT_FALSE(shown.empty());
    for (const Face& f : faces) {
        CheckFace(shown, f, 2, f.argb == 0xff404040u ? 1 : 0, false);
        EXPECT_EQ(ScreenPixel(shown, (int)f.rect.x0, (int)f.rect.y0) & 0xffffffu, 0u) << "the frame's edge";
    }
    screen.Stop();
}

// Markup text with a link on the built-in font: the plain words in the text
// colour (red), the link's words, drawn by its text button, in the link
// colour (green), each where the typesetter put it, read from the screen
// under the window after the present.
TEST(CtlDx9Test, MarkupTextAndItsLinkShown) {
    CtlScreen screen;
    screen.layoutEachFrame = false;
    ASSERT_TRUE(screen.Start(false));
    const uint32_t dialog = screen.CreateDialog();
    FrameDefineFont(0, 0, 0, 0, {8, 16}, 0, nullptr, nullptr);
    FrameDefineTextStyle(0, 0, 0, {0xffffffff}, nullptr);
    const uint32_t ml = FrameCreate(dialog, 0, 2, CtlTextMlProc, nullptr, nullptr);
    FrameSetRect(ml, {20, 100}, {280, 60});
    const uint32_t red = 0xffff0000, green = 0xff00ff00;
    CtlTextMlSetTextColor(ml, &red);
    CtlMsgSend75(ml, &green);
    CtlTextMlSetSecondaryColor(ml, &green);
    // The decoded text arrives as the text layer delivers it.
    const FrameMsgText decoded = {0, L"WWWW <a=1>MMMM</a>"};
    IFrameSend(FrameFromId(ml), FRAME_MSG_TEXT, const_cast<FrameMsgText*>(&decoded), nullptr);
    FrameLayoutPass();
    FrameLayoutPass();
    uint32_t link = 0;
    for (uint32_t c = FrameGetRelative(ml, FRAME_REL_FIRST_CHILD, 0); c; c = FrameGetRelative(ml, FRAME_REL_NEXT_CHILD, c))
        link = FrameGetCode(c) == CTLTEXTML_CHILD_ANCHOR ? c : link;
    ASSERT_TRUE(link);
    const FrameRect linkRect = FrameFromId(link)->geometry.frameRect;
    const FrameRect textRect = FrameFromId(ml)->geometry.frameRect;

    // Pixels of a colour: red or green well above the other channels.
    struct Count {
        uint32_t red = 0, green = 0;
    };
    const auto count = [](const std::vector<uint32_t>& shown, const FrameRect& r, float x0, float x1) {
        Count n;
        for (int y = (int)r.y0; y < (int)r.y1; ++y) {
            for (int x = (int)x0; x < (int)x1; ++x) {
                const uint32_t p = ScreenPixel(shown, x, y);
                const int cr = (int)(p >> 16 & 0xff), cg = (int)(p >> 8 & 0xff), cb = (int)(p & 0xff);
                n.red += cr > 128 && cg < 64 && cb < 64;
                n.green += cg > 128 && cr < 64 && cb < 64;
            }
        }
        return n;
    };
    // The plain words lie left of the link, on the link's line, and nothing
    // of either colour below it. A read that catches the screen while the
    // frame is still being copied to it is read again.
    const FrameRect belowRect = {textRect.x0, 20, textRect.x1, linkRect.y0 - 2};
    const auto shows = [&](const std::vector<uint32_t>& shown) {
        const Count inLink = count(shown, linkRect, linkRect.x0, linkRect.x1);
        const Count beforeLink = count(shown, linkRect, textRect.x0, linkRect.x0);
        const Count below = count(shown, belowRect, textRect.x0, textRect.x1);
        return inLink.green > 0 && beforeLink.red > 0 && below.red + below.green == 0;
    };
    const std::vector<uint32_t> shown = screen.DrawUntilShown(BLACK, shows);
    ASSERT_FALSE(shown.empty());
    const Count inLink = count(shown, linkRect, linkRect.x0, linkRect.x1);
    const Count beforeLink = count(shown, linkRect, textRect.x0, linkRect.x0);
    EXPECT_GT(inLink.green, 20u);
    EXPECT_EQ(inLink.red, 0u);
    EXPECT_GT(beforeLink.red, 20u);
    EXPECT_EQ(beforeLink.green, 0u);
    // Nothing of either colour below the text's line.
    const Count below = count(shown, belowRect, textRect.x0, textRect.x1);
    EXPECT_EQ(below.red + below.green, 0u);
    screen.Stop();
}

// An unskinned vertical bar 12 x 120 at (40, 40): arrows 12 long at both
// ends, the track between, and for a page of half the range a thumb of 48
// (96 x 50 / 100) at the top for position 0.
TEST(CtlDx9Test, UnskinnedScrollBarReadBack) {
    CtlScreen screen;
    screen.layoutEachFrame = false;
    ASSERT_TRUE(screen.Start(false));
    const uint32_t dialog = screen.CreateDialog();
    const uint32_t bar = FrameCreate(dialog, 0, 1, CtlScrollProc, nullptr, nullptr);
    FrameSetRect(bar, {40, 40}, {12, 120});
    const CtlScrollRange range = {0, 99};
    FrameSendMessage(bar, CTL_SCROLL_MSG_SET_RANGE, const_cast<CtlScrollRange*>(&range), nullptr);
    FrameSendMessage(bar, CTL_SCROLL_MSG_SET_PAGE_SIZE, reinterpret_cast<void*>(uintptr_t{50}), nullptr);
    FrameLayoutPass();
    const std::vector<uint32_t> back = screen.Draw(BLACK, true);
    // The arrow and track colours have no exact 5:6:5 end point: within 8.
    const Face parts[] = {
        {"increase arrow", {40, 40, 52, 52}, 0xff606060},
        {"decrease arrow", {40, 148, 52, 160}, 0xff606060},
        {"track", {40, 52, 52, 100}, 0xffc8c8c8},
        {"thumb", {40, 100, 52, 148}, 0xff808080},
    };
    for (const Face& f : parts)
        CheckFace(back, f, 1, f.argb == 0xff808080u ? 0 : 8, true);
    // Beside the bar: the cleared colour.
    EXPECT_EQ(ScreenPixel(back, 60, 100), 0xff000000u);
    screen.Stop();
}

}  // namespace
