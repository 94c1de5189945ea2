// The Inventory window drawn through Direct3D 9 with the placeholder art and
// the forms of tools/content/make_ui_art.py packed into the test's archive,
// and read from the screen after the present at the rectangles the frames
// were given: the bag bar's empty slot backgrounds, the open bag's
// background, and the drag frame of an item being dragged, which follows
// the cursor. Each placeholder cell has a colour of its own
// (vhtest::UiArtColour repeats the generator's rule).
#include <memory>
#include <vector>

#include "base/rtl/file.h"
#include "engine/event/event_test.h"
#include "engine/frame/frame_int.h"
#include "game/item/itemcli.h"
#include "game/pref/prapi.h"
#include "game/pref/prapi_int.h"
#include "game/ui/game/inventory/inv.h"
#include "game/ui/game/inventory/inv_int.h"
#include "testsupport/archivefixture.h"
#include "testsupport/ctlscreen.h"
#include "testsupport/uiartcolour.h"
#include "testsupport/vh_test.h"
#include "tools/content/artpack/artpack.h"

#ifndef VH_UI_ART_DIR
#error "VH_UI_ART_DIR names the folder of the placeholder art"
#endif

namespace {

constexpr uint32_t INV_DX9_CLEAR = 0xFF000000;
constexpr uint32_t INV_DX9_INVENTORY = 20;
// The item image's frames: the drag picture shows the dimmed one (cell 2).
constexpr uint32_t INV_DX9_ITEM_FRAMES = 108154;

FrameRect InvDx9Rect(uint32_t frame) {
    return FrameFromId(frame)->geometry.frameRect;
}

void InvDx9Mouse(uint32_t id, FramePoint at, uint32_t held) {
    const FrameSize screen = FrameGetScreenSize();
    const EventMouse mouse = {id == EVENT_MOUSE_MOVE ? (uint32_t)BUTTONS : 0u, 0, at.x / screen.width,
                              at.y / screen.height, held, 0};
    uint32_t consumed = 0;
    EventHdr hdr = {0, id, sizeof(mouse), &consumed, nullptr};
    IFrameMouseOnEvent(&hdr, &mouse);
}

TEST(InventoryDx9Test, SlotBackgroundsTheOpenBagAndTheDragFrame) {
    vhtest::DefaultArchiveEnvironment archive(L"vh_inventory_dx9_archive");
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
    PrefSetValue(INV_PREF_VALUE_BAG, 0);
    vhtest::CtlScreen screen;
    bool started = false;
    const auto startFailure = vhtest::CatchAssertion([&] { started = screen.Start(true); });
    ASSERT_FALSE(startFailure) << startFailure->expression << " at " << startFailure->path << ":"
                               << startFailure->line;
    ASSERT_TRUE(started);
    // Bag slot 0 holds a bag of 10 slots with two items; the other four bar
    // slots are empty.
    ASSERT_TRUE(ItemCliInventoryCreate(INV_DX9_INVENTORY, false));
    for (uint32_t item : {60u, 501u, 502u}) {
        bool existed = false;
        ASSERT_TRUE(ItemCliItemSetBasic(item, 1000 + item, item == 60 ? ITEM_TYPE_BAG : 11, 0, 0, 0, 0, 0, 0,
                                        &existed));
        ASSERT_TRUE(ItemCliItemSetDetail(item, 0, 1, L"\x1100", 0, nullptr));
    }
    ASSERT_TRUE(ItemCliBagInit(ItemCliBagCreate(), ITEM_BAG_KIND_BASIC, 0, 100, 10, 60));
    ASSERT_TRUE(ItemCliInventoryAddBag(INV_DX9_INVENTORY, 100));
    ASSERT_TRUE(ItemCliInventoryPlaceItem(INV_DX9_INVENTORY, 501, 100, 0));
    ASSERT_TRUE(ItemCliInventoryPlaceItem(INV_DX9_INVENTORY, 502, 100, 1));
    FrameSetMouseFlags(1, 0, 0xFF);

    uint32_t window = 0;
    const auto openFailure = vhtest::CatchAssertion([&] {
        window = FrameCreate(0, 0, 72, InventoryProc, nullptr, L"Inventory");
        FrameSendMessage(window, INV_MSG_OPEN_BAG, reinterpret_cast<void*>(0), nullptr);
        // The bottom of the column (bag bar and open bag) on the screen.
        const FrameSize size = FrameMeasure(window, {(float)vhtest::CtlScreen::W, 0});
        FrameSetRect(window, {0, 0}, {(float)vhtest::CtlScreen::W, size.height});
        FrameLayoutPass();
    });
    ASSERT_FALSE(openFailure) << openFailure->expression << " at " << openFailure->path << ":" << openFailure->line;
    const uint32_t bar = FrameGetChild(window, INV_CHILD_BAG_BAR);
    const uint32_t bag = FrameGetChild(window, 0);
    ASSERT_TRUE(bar && bag);
    const FrameRect rb = InvDx9Rect(bag);
    const FrameRect r3 = InvDx9Rect(FrameGetChild(bar, 3)), r4 = InvDx9Rect(FrameGetChild(bar, 4));
    const FrameRect first = InvDx9Rect(FrameGetChild(bag, INV_BAG_CHILD_FIRST_SLOT));
    // The bar slots as the form places them, above the bag view; the bag's
    // grid from its top left.
    EXPECT_FLOAT_EQ(r3.x1 - r3.x0, 52.0f);
    EXPECT_FLOAT_EQ(r4.x0 - r3.x0, 52.0f);
    EXPECT_GT(r3.y0, rb.y1);
    EXPECT_FLOAT_EQ(first.x0 - rb.x0, 4.0f);
    EXPECT_FLOAT_EQ(rb.x1 - rb.x0, 211.0f);
    EXPECT_FLOAT_EQ(rb.x0, 0.0f);
    ASSERT_GT(rb.y0, -1.0f);
    ASSERT_LT(r3.y1, (float)vhtest::CtlScreen::H + 1);

    // A drag of the second item: pressed, moved past the drag distance and
    // held at a free place of the screen.
    const FrameRect second = InvDx9Rect(FrameGetChild(bag, INV_BAG_CHILD_FIRST_SLOT + 1));
    const FramePoint from = {(second.x0 + second.x1) / 2, (second.y0 + second.y1) / 2};
    const FramePoint to = {270, 60};
    InvDx9Mouse(EVENT_MOUSE_MOVE, from, 0);
    InvDx9Mouse(EVENT_MOUSE_DOWN, from, 1);
    InvDx9Mouse(EVENT_MOUSE_MOVE, {from.x + 5, from.y}, 1);
    InvDx9Mouse(EVENT_MOUSE_MOVE, to, 1);
    FrameLayoutPass();

    const int mid3 = (int)r3.x1 - 3, mid4 = (int)r4.x1 - 3;
    const int barY = (int)((r3.y0 + r3.y1) / 2);
    const std::vector<vhtest::Spot> spots = {
        {"the open bag's bar slot", (int)InvDx9Rect(FrameGetChild(bar, 0)).x1 - 3, barY,
         vhtest::UiArtColour(INV_ART_SLOT_BACKGROUNDS, INV_SLOT_BACKGROUND_OPEN_BAG)},
        {"bar slot 4's empty background", mid3, barY, vhtest::UiArtColour(INV_ART_SLOT_BACKGROUNDS, 11)},
        {"bar slot 5's empty background", mid4, barY, vhtest::UiArtColour(INV_ART_SLOT_BACKGROUNDS, 12)},
        {"the open bag's right border", (int)rb.x1 - 2, (int)((rb.y0 + rb.y1) / 2),
         vhtest::UiArtColour(INV_ART_BAG_BACKGROUND, 5)},
        // The drag frame centred on the cursor, left of and above the
        // cursor's own image; the slots' item frames cover their left part,
        // so the backgrounds are read at their right edge.
        {"the dragged item's picture", (int)to.x - 10, (int)to.y + 12, vhtest::UiArtColour(INV_DX9_ITEM_FRAMES, 2)},
    };
    std::vector<uint32_t> shown;
    screen.layoutEachFrame = false;
    const auto failure = vhtest::CatchAssertion([&] {
        shown = screen.DrawUntilShown(INV_DX9_CLEAR, [&](const std::vector<uint32_t>& picture) {
            return vhtest::SpotsShown(picture, spots, 9);
        });
    });
    ASSERT_FALSE(failure) << failure->expression << " at " << failure->path << ":" << failure->line;
    vhtest::ExpectSpots(shown, spots, 9);
    // Where the drag frame is not, the clear colour.
    EXPECT_TRUE(vhtest::NearRgb(vhtest::ScreenPixel(shown, (int)to.x + 40, (int)to.y - 40), INV_DX9_CLEAR, 9));
    InvDx9Mouse(EVENT_MOUSE_UP, to, 0);
    FrameDestroy(window);
    ItemCliReset();
    screen.Stop();
}

}  // namespace
