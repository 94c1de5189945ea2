// The list controls without skins drawn through Direct3D 9 and read from
// the screen under the window after the present: a drop list near the
// bottom of the screen opens its pop-up above itself, a black list whose
// selected row carries the selection box.
#include <string>
#include <vector>

#include "engine/controls/ctllist.h"
#include "engine/frame/frame_int.h"
#include "engine/text/text_int.h"
#include "testsupport/ctlscreen.h"
#include "testsupport/vh_test.h"

namespace {

using vhtest::CtlScreen;
using vhtest::Spot;

constexpr uint32_t CLEAR = 0xff3060a0;

std::wstring Coded(const std::wstring& literal) {
    std::wstring coded;
    coded += (wchar_t)WORD_VALUE_BASE;
    coded += (wchar_t)CONCAT_LITERAL;
    coded += literal;
    coded += (wchar_t)TERM_INTERMEDIATE;
    return coded;
}

TEST(CtlListDx9Test, DropListOpensAboveNearTheBottom) {
    CtlScreen screen;
    ASSERT_TRUE(screen.Start(true));

    // A drop list 160 x 20 at (20, 10): three rows of 16 do not fit below.
    const uint32_t drop = FrameCreate(0, CTL_STYLE_TAB_STOP, 1, CtlDropListProc, nullptr, nullptr);
    FrameSetRect(drop, {20, 10}, {160, 20});
    for (const wchar_t* item : {L"a", L"b", L"c"})
        CtlDropListAddItem(drop, Coded(item).c_str(), 0);
    CtlDropListSetSelection(drop, 1);
    CtlDropListOpen(drop);
    ASSERT_TRUE(CtlDropListIsOpen(drop));
    FrameLayoutPass();

    // The pop-up over 30..78: row 0 (78..62) and row 2 black, row 1 with the
    // selection box (layer 4's flat grey); the closed box below it, its
    // arrow square lit while open. Spots away from the one-letter texts.
    // The flat colours come from one-colour DXT1 textures whose 5:6:5 end
    // points round some values: within 8.
    const std::vector<Spot> spots = {
        {"pop-up row 0", 120, 70, 0x000000},
        {"pop-up row 1: the selection box", 120, 54, 0x808080},
        {"pop-up row 2", 120, 38, 0x000000},
        {"the box", 100, 20, 0x202020},
        {"the arrow square, open", 170, 20, 0x8080ff},
        {"above the pop-up", 120, 90, CLEAR & 0xffffff},
        {"beside the drop list", 250, 20, CLEAR & 0xffffff},
    };
    const std::vector<uint32_t> shown =
        screen.DrawUntilShown(CLEAR, [&](const std::vector<uint32_t>& p) { return vhtest::SpotsShown(p, spots, 8); });
    if (!shown.empty())
        vhtest::ExpectSpots(shown, spots, 8);

    CtlDropListClose(drop);
    screen.Stop();
}

}  // namespace
