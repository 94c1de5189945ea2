// The trade window drawn through Direct3D 9 with the placeholder art of
// tools/content/make_ui_art.py packed into the test's archive, and read
// from the screen after the present at the rectangles its layout gave the
// children: the partner's gold coin and cart (each slot's item frame and
// the dialog beside it under the read-only cart's half-white veil) and the
// own gold edit's coins and cart (an offered item's slot and an empty one,
// not veiled). The window is taller and
// wider than the small screen: it is read three times, its top, its bottom
// right and its bottom left moved onto the screen. Each placeholder cell has a colour of its own
// (vhtest::UiArtColour repeats the generator's rule).
#include <memory>
#include <string>
#include <vector>

#include "base/rtl/file.h"
#include "engine/controls/ctllist.h"
#include "engine/event/event_test.h"
#include "engine/frame/frame_int.h"
#include "game/item/itemcli.h"
#include "game/pref/prapi.h"
#include "game/pref/prapi_int.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/game/gmgold.h"
#include "game/ui/game/gmtrade.h"
#include "game/ui/game/gmtrade_int.h"
#include "game/ui/game/gmtradecart.h"
#include "testsupport/archivefixture.h"
#include "testsupport/ctlscreen.h"
#include "testsupport/faketradecli.h"
#include "testsupport/uiartcolour.h"
#include "testsupport/vh_test.h"
#include "tools/content/artpack/artpack.h"

#ifndef VH_UI_ART_DIR
#error "VH_UI_ART_DIR names the folder of the placeholder art"
#endif

namespace {

constexpr uint32_t TRADE_DX9_CLEAR = 0xFF000000;
constexpr uint32_t TRADE_DX9_COINS = 122674;  // platinum, gold
constexpr uint32_t TRADE_DX9_FRAMES = 108154;  // the item image's frames: cell 0 around every slot
constexpr uint32_t TRADE_DX9_DIALOG = 134710;  // the dialog's nine-slice: 4 the middle, 5 the right edge
constexpr uint32_t TRADE_DX9_INVENTORY = 20, TRADE_DX9_BAG = 100, TRADE_DX9_ITEM = 501, TRADE_DX9_PARTNER_ITEM = 502;

using vhtest::RecordingTradeCli;

FrameRect Rect(uint32_t frame) {
    return FrameFromId(frame)->geometry.frameRect;
}

uint32_t SlotOf(uint32_t cart, uint32_t index) {
    return CtlFrameListGetItemFrameId(FrameGetChild(cart, GM_TRADE_CART_CHILD_SLOTS), index);
}

// Half of white over a colour, as the veil's blend gives it.
uint32_t Veiled(uint32_t argb) {
    uint32_t out = 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) {
        const uint32_t c = (argb >> shift) & 0xFF;
        out |= ((c + 0xFF + 1) / 2) << shift;
    }
    return out;
}

// A slot's background read at its right edge (the item frame covers the
// left part), the middle of its height.
vhtest::Spot SlotSpot(const char* what, uint32_t slot, uint32_t colour) {
    const FrameRect r = Rect(slot);
    return {what, (int)r.x1 - 3, (int)((r.y0 + r.y1) / 2), colour};
}

vhtest::Spot CentreSpot(const char* what, uint32_t frame, uint32_t colour) {
    const FrameRect r = Rect(frame);
    return {what, (int)((r.x0 + r.x1) / 2), (int)((r.y0 + r.y1) / 2), colour};
}

void ExpectOnScreen(const std::vector<vhtest::Spot>& spots) {
    for (const auto& s : spots) {
        ASSERT_GE(s.x, 0) << s.what;
        ASSERT_LT(s.x, (int)vhtest::CtlScreen::W) << s.what;
        ASSERT_GE(s.y, 0) << s.what;
        ASSERT_LT(s.y, (int)vhtest::CtlScreen::H) << s.what;
    }
}

void DrawAndCheck(vhtest::CtlScreen& screen, const std::vector<vhtest::Spot>& spots) {
    ExpectOnScreen(spots);
    std::vector<uint32_t> shown;
    screen.layoutEachFrame = false;
    const auto failure = vhtest::CatchAssertion([&] {
        shown = screen.DrawUntilShown(TRADE_DX9_CLEAR, [&](const std::vector<uint32_t>& picture) {
            return vhtest::SpotsShown(picture, spots, 9);
        });
    });
    ASSERT_FALSE(failure) << failure->expression << " at " << failure->path << ":" << failure->line;
    vhtest::ExpectSpots(shown, spots, 9);
}

TEST(GmTradeDx9Test, CartsAndGoldAtTheirRectangles) {
    vhtest::DefaultArchiveEnvironment archive(L"vh_gmtrade_dx9_archive");
    archive.SetUp();
    uint32_t failed = 0;
    ASSERT_GT(ArtPackFolder(nullptr, VH_UI_ART_DIR, &failed), 40u);
    ASSERT_EQ(failed, 0u);
    wchar_t forms[3];
    ASSERT_TRUE(FileIdToPath(96337, forms));
    FrameLoadForms(forms);
    auto props = std::make_unique<evtest::BareContext>();
    props->SetClock(0);
    IPrefReset();
    PrefLoad();
    vhtest::CtlScreen screen;
    bool started = false;
    const auto startFailure = vhtest::CatchAssertion([&] { started = screen.Start(true); });
    ASSERT_FALSE(startFailure) << startFailure->expression << " at " << startFailure->path << ":"
                               << startFailure->line;
    ASSERT_TRUE(started);
    RecordingTradeCli::Install();
    ASSERT_TRUE(ItemCliInventoryCreate(TRADE_DX9_INVENTORY, false));
    for (uint32_t item : {TRADE_DX9_ITEM, TRADE_DX9_PARTNER_ITEM}) {
        bool existed = false;
        ASSERT_TRUE(ItemCliItemSetBasic(item, 1000 + item, 11, 0, 0, 0, 0, 0, 0, &existed));
        ASSERT_TRUE(ItemCliItemSetDetail(item, 0, 1, L"\x1100", 0, nullptr));
    }
    ASSERT_TRUE(ItemCliBagInit(ItemCliBagCreate(), ITEM_BAG_KIND_BASIC, 0, TRADE_DX9_BAG, 10, 0));
    ASSERT_TRUE(ItemCliInventoryAddBag(TRADE_DX9_INVENTORY, TRADE_DX9_BAG));
    ASSERT_TRUE(ItemCliInventoryPlaceItem(TRADE_DX9_INVENTORY, TRADE_DX9_ITEM, TRADE_DX9_BAG, 0));
    ASSERT_TRUE(ItemCliInventoryAddGold(TRADE_DX9_INVENTORY, 2500));
    FrameSetMouseFlags(1, 0, 0xFF);

    // The view open, an own item offered (done), the partner's offer shown.
    static GmTradeParam param = {0, 42};
    uint32_t dialog = 0;
    FrameSize size = {};
    const auto openFailure = vhtest::CatchAssertion([&] {
        dialog = FrameCreate(0, 0, 50, DlgTradeProc, &param, L"DlgTrade");
        FrameSubclass(dialog, UiCtlDlgProc, 0);
        const uint32_t cart = FrameGetChild(dialog, GM_TRADE_CHILD_CART_PLAYER);
        uint32_t itemId = TRADE_DX9_ITEM, result = 0;
        FrameMsgDrag drag = {0, 0, 5, &itemId, 0, &result, 0, 0};
        IFrameSend(FrameFromId(SlotOf(cart, 0)), FRAME_MSG_DROP, &drag, nullptr);
        FrameBroadcastMessage(TRADE_MSG_DONE, nullptr, nullptr);
        RecordingTradeCli::Partner() = {1750, {{TRADE_DX9_PARTNER_ITEM, 1}, {TRADE_DX9_ITEM, 1}}};
        FrameBroadcastMessage(TRADE_MSG_PARTNER_GOLD, nullptr, nullptr);
        size = FrameMeasure(dialog, FrameSize{0.0f, 0.0f});
    });
    ASSERT_FALSE(openFailure) << openFailure->expression << " at " << openFailure->path << ":" << openFailure->line;
    EXPECT_EQ(RecordingTradeCli::TakeCalls(), std::vector<std::string>{"offer 501 1"});
    ASSERT_GT(size.height, (float)vhtest::CtlScreen::H);
    const uint32_t partnerCart = FrameGetChild(dialog, GM_TRADE_CHILD_CART_PARTNER);
    const uint32_t ownCart = FrameGetChild(dialog, GM_TRADE_CHILD_CART_PLAYER);
    const uint32_t partnerGold = FrameGetChild(dialog, GM_TRADE_CHILD_GOLD_PARTNER);
    const uint32_t ownGold = FrameGetChild(dialog, GM_TRADE_CHILD_GOLD_PLAYER);

    // The top: the window's right part and top edge on the screen.
    const float left = (float)vhtest::CtlScreen::W - size.width;
    FrameSetRect(dialog, {left, (float)vhtest::CtlScreen::H - size.height}, size);
    FrameLayoutPass();
    // The partner's row above its cart, the cart above the own row.
    EXPECT_GT(Rect(partnerGold).y0, Rect(partnerCart).y1);
    EXPECT_GT(Rect(partnerCart).y0, Rect(ownGold).y1);
    EXPECT_GT(Rect(ownGold).y0, Rect(ownCart).y1);
    EXPECT_FLOAT_EQ(Rect(SlotOf(partnerCart, 1)).x0 - Rect(SlotOf(partnerCart, 0)).x0, 52.0f);
    DrawAndCheck(screen, {
        CentreSpot("partner's gold coin", FrameGetChild(partnerGold, GM_GOLD_CHILD_GOLD_ICON),
                   vhtest::UiArtColour(TRADE_DX9_COINS, 1)),
        CentreSpot("partner's slot 1, its frame veiled", SlotOf(partnerCart, 1),
                   Veiled(vhtest::UiArtColour(TRADE_DX9_FRAMES, 0))),
        SlotSpot("partner's slot 1 beside its frame, veiled", SlotOf(partnerCart, 1),
                 Veiled(vhtest::UiArtColour(TRADE_DX9_DIALOG, 4))),
        SlotSpot("partner's slot 6 at the window's edge, veiled", SlotOf(partnerCart, 6),
                 Veiled(vhtest::UiArtColour(TRADE_DX9_DIALOG, 5))),
    });

    // The bottom: the own gold edit and cart.
    FrameSetRect(dialog, {left, 0.0f}, size);
    FrameLayoutPass();
    DrawAndCheck(screen, {
        CentreSpot("own gold edit's platinum coin", FrameGetChild(ownGold, GM_GOLD_EDIT_CHILD_ICON_PLAT),
                   vhtest::UiArtColour(TRADE_DX9_COINS, 0)),
        CentreSpot("own gold edit's gold coin", FrameGetChild(ownGold, GM_GOLD_EDIT_CHILD_ICON_GOLD),
                   vhtest::UiArtColour(TRADE_DX9_COINS, 1)),
        SlotSpot("own slot 6 at the window's edge", SlotOf(ownCart, 6), vhtest::UiArtColour(TRADE_DX9_DIALOG, 5)),
    });

    // The bottom left: the own cart's offered item.
    FrameSetRect(dialog, {0.0f, 0.0f}, size);
    FrameLayoutPass();
    DrawAndCheck(screen, {
        CentreSpot("own offered item's frame", SlotOf(ownCart, 0), vhtest::UiArtColour(TRADE_DX9_FRAMES, 0)),
        SlotSpot("own slot 0 beside its frame", SlotOf(ownCart, 0), vhtest::UiArtColour(TRADE_DX9_DIALOG, 4)),
        CentreSpot("own empty slot 3's frame", SlotOf(ownCart, 3), vhtest::UiArtColour(TRADE_DX9_FRAMES, 0)),
    });

    FrameDestroy(dialog);
    RecordingTradeCli::Uninstall();
    ItemCliReset();
    screen.Stop();
    IFrameFormReset();
    IPrefReset();
    props.reset();
    archive.TearDown();
}

}  // namespace
