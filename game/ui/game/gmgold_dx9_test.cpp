// The gold display, the gold edit and the item split dialog drawn through
// Direct3D 9 with the placeholder art and the form file of
// tools/content/make_ui_art.py packed into the test's archive, and read from the
// screen after the present at the rectangles the frames were given. Each
// placeholder cell has a colour of its own (vhtest::UiArtColour repeats the
// generator's rule): the coins are the two cells of the coin art, the
// dialog's background the centre of its frame art.
#include <memory>
#include <string>
#include <vector>

#include "base/rtl/file.h"
#include "base/rtl/prop.h"
#include "engine/event/event_test.h"
#include "engine/frame/frame_int.h"
#include "game/item/itemcli.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/game/gmgold.h"
#include "game/ui/game/gmitemsplit.h"
#include "testsupport/archivefixture.h"
#include "testsupport/ctlscreen.h"
#include "testsupport/ppmshot.h"
#include "testsupport/uiartcolour.h"
#include "testsupport/vh_test.h"
#include "tools/content/artpack/artpack.h"

#ifndef VH_UI_ART_DIR
#error "VH_UI_ART_DIR names the folder of the placeholder art"
#endif
#ifndef VH_GOLD_SHOT_DIR
#error "VH_GOLD_SHOT_DIR names the folder the picture goes to"
#endif

namespace {

constexpr uint32_t GM_GOLD_DX9_CLEAR = 0xFF000000;
constexpr uint32_t GM_GOLD_DX9_COINS = 122674;
constexpr uint32_t GM_GOLD_DX9_ITEM = 70;

struct GmGoldDx9Probe {
    const char* what;
    uint32_t frame;
    uint32_t art, cell;
    int x, y;  // the frame's centre on the screen
};

TEST(GmGoldDx9Test, CoinsAndTheSplitDialogAtTheirRectangles) {
    vhtest::DefaultArchiveEnvironment archive(L"vh_gmgold_dx9_archive");
    archive.SetUp();
    uint32_t failed = 0;
    ASSERT_GT(ArtPackFolder(nullptr, VH_UI_ART_DIR, &failed), 40u);
    ASSERT_EQ(failed, 0u);
    wchar_t forms[3];
    ASSERT_TRUE(FileIdToPath(96337, forms));
    FrameLoadForms(forms);
    // The item client lives in a property context of the test's own, its
    // clock started.
    auto props = std::make_unique<evtest::BareContext>();
    props->SetClock(0);
    vhtest::CtlScreen screen;
    bool started = false;
    const auto startFailure = vhtest::CatchAssertion([&] { started = screen.Start(true); });
    ASSERT_FALSE(startFailure) << startFailure->expression << " at " << startFailure->path << ":" << startFailure->line;
    ASSERT_TRUE(started);
    // The item client of the split dialog's stack.
    bool existed = false;
    ASSERT_TRUE(ItemCliItemSetBasic(GM_GOLD_DX9_ITEM, 1000 + GM_GOLD_DX9_ITEM, 0, 0, 0, 0, 0, 0, 0, &existed));
    ASSERT_TRUE(ItemCliItemSetDetail(GM_GOLD_DX9_ITEM, 0, 12, L"\x1100", 0, nullptr));
    FrameSetMouseFlags(1, 0, 0xFF);

    const uint32_t display =
        FrameCreate(0, GM_GOLD_STYLE_LEFT | GM_GOLD_STYLE_NO_DRAG, 1, GmGoldProc, nullptr, nullptr);
    FrameSetRect(display, {10, 160}, {150, 32});
    FrameSendMessage(display, GM_GOLD_MSG_SET_AMOUNT, (void*)(uintptr_t)12345, nullptr);
    const uint32_t edit = FrameCreate(0, 0, 2, GmGoldEditProc, nullptr, nullptr);
    FrameSetRect(edit, {160, 164}, {160, 24});
    static const GmItemSplitParam param = {GM_GOLD_DX9_ITEM, nullptr, nullptr};
    uint32_t split = 0;
    const auto splitFailure = vhtest::CatchAssertion(
        [&] { split = FrameCreate(0, 0, 3, GmItemSplitProc, const_cast<GmItemSplitParam*>(&param), nullptr); });
    ASSERT_FALSE(splitFailure) << splitFailure->expression << " at " << splitFailure->path << ":" << splitFailure->line;
    FrameSubclass(split, UiCtlDlgProc, 0);
    FrameSetRect(split, {10, 4}, {300, 150});
    FrameLayoutPass();

    GmGoldDx9Probe probes[] = {
        {"display's platinum coin", FrameGetChild(display, GM_GOLD_CHILD_PLAT_ICON), GM_GOLD_DX9_COINS, 0, 0, 0},
        {"display's gold coin", FrameGetChild(display, GM_GOLD_CHILD_GOLD_ICON), GM_GOLD_DX9_COINS, 1, 0, 0},
        {"edit's platinum coin", FrameGetChild(edit, GM_GOLD_EDIT_CHILD_ICON_PLAT), GM_GOLD_DX9_COINS, 0, 0, 0},
        {"edit's gold coin", FrameGetChild(edit, GM_GOLD_EDIT_CHILD_ICON_GOLD), GM_GOLD_DX9_COINS, 1, 0, 0},
        {"split dialog", split, 134710, 4, 0, 0},
    };
    for (auto& p : probes) {
        ASSERT_NE(p.frame, 0u) << p.what;
        const FrameRect r = FrameFromId(p.frame)->geometry.frameRect;
        ASSERT_GT(r.x1 - r.x0, 4.0f) << p.what;
        ASSERT_GT(r.y1 - r.y0, 4.0f) << p.what;
        p.x = (int)((r.x0 + r.x1) / 2);
        p.y = (int)((r.y0 + r.y1) / 2);
    }
    // In the split dialog, between the row of the edit and the row of OK
    // and Cancel.
    const FrameRect editRow = FrameFromId(FrameGetChild(split, GM_ITEM_SPLIT_CHILD_EDIT))->geometry.frameRect;
    const FrameRect okRow = FrameFromId(FrameGetChild(split, GM_ITEM_SPLIT_CHILD_OK))->geometry.frameRect;
    ASSERT_GT(editRow.y0, okRow.y1 + 4) << "the rows apart";
    probes[4].y = (int)((editRow.y0 + okRow.y1) / 2);
    const auto shows = [&](const std::vector<uint32_t>& picture) {
        for (const auto& p : probes) {
            if (!vhtest::NearRgb(vhtest::ScreenPixel(picture, p.x, p.y), vhtest::UiArtColour(p.art, p.cell), 9))
                return false;
        }
        return true;
    };
    std::vector<uint32_t> shown;
    screen.layoutEachFrame = false;
    const auto failure = vhtest::CatchAssertion([&] { shown = screen.DrawUntilShown(GM_GOLD_DX9_CLEAR, shows); });
    ASSERT_FALSE(failure) << failure->expression << " at " << failure->path << ":" << failure->line;
    ASSERT_FALSE(shown.empty());
    // For tools/checks/check_login_screens.py, against the committed reference.
    vhtest::WritePpmShot(std::string(VH_GOLD_SHOT_DIR) + "/gold.ppm", shown, vhtest::CtlScreen::W,
                         vhtest::CtlScreen::H);
    for (const auto& p : probes) {
        const uint32_t got = vhtest::ScreenPixel(shown, p.x, p.y);
        EXPECT_TRUE(vhtest::NearRgb(got, vhtest::UiArtColour(p.art, p.cell), 9))
            << p.what << " at " << p.x << "," << p.y << ": " << std::hex << got << " not "
            << vhtest::UiArtColour(p.art, p.cell);
    }

    screen.Stop();
    IFrameFormReset();
    ItemCliReset();
    props.reset();
    archive.TearDown();
}

}  // namespace
