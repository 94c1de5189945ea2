// The storage window's material page drawn through Direct3D 9 with the
// placeholder art of tools/content/make_ui_art.py packed into the test's
// archive, and read from the screen after the present at the rectangles the
// element cells were given: the picture of an element whose cell holds a
// material (plain), of an element whose item is dragged over the page
// (brightened), and of an empty cell (dimmed), with the frame the overlay
// art lays around it. The expected colours of the brightened and dimmed
// pictures come from the placeholder colour through the image library's
// colour matrices, as the cells ask for them.
#include <memory>
#include <utility>
#include <vector>

#include "base/rtl/file.h"
#include "engine/controls/ctlpage.h"
#include "engine/event/event_test.h"
#include "engine/frame/frame_int.h"
#include "engine/gr/img/imgadj.h"
#include "game/const/constitem.h"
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

constexpr uint32_t ACC_DX9_CLEAR = 0xFF000000;
constexpr uint32_t ACC_DX9_INVENTORY = 20;
constexpr uint32_t ACC_DX9_MATERIAL_BAG = 105;
constexpr uint32_t ACC_DX9_STORAGE_BAG = 107;
constexpr uint32_t ACC_DX9_CARRIED_BAG = 100;

FrameRect AccDx9Rect(uint32_t frame) {
    return FrameFromId(frame)->geometry.frameRect;
}

// A placeholder colour through the colour adjustment (brightness, contrast,
// hue, saturation, value) on a one-pixel image.
uint32_t AccDx9Adjusted(uint32_t argb, float saturation, float value) {
    ImgAdjMatrix matrix;
    ImgAdjMatrixIdentity(&matrix);
    ImgAdjMatrixHueSaturation(0, saturation, value, &matrix);
    uint32_t pixel = argb;
    void* levels[1] = {&pixel};
    ImgAdjApplyMatrix(levels, GR_FORMAT_ARGB_8888, Coord2u{1, 1}, 1, &matrix);
    return pixel | 0xFF000000u;
}

void AccDx9Item(uint32_t item, uint32_t type, uint32_t quantity, uint32_t element) {
    bool existed = false;
    ASSERT_TRUE(ItemCliItemSetBasic(item, 1000 + item, type, 0, 0, 0, 0, 0, 0, &existed));
    const uint32_t code[1] = {(592u << 20) | (element << 8)};
    ASSERT_TRUE(ItemCliItemSetDetail(item, 0, quantity, L"\x1100", element < ITEM_ELEMENTS ? 1 : 0, code));
}

TEST(InvAccountDx9Test, TheMaterialPagesCellsShowBrightPlainAndDimPictures) {
    vhtest::DefaultArchiveEnvironment archive(L"vh_invaccount_dx9_archive");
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
    PrefSetValue(INV_PREF_VALUE_ACCOUNT_PAGE, INV_ACCOUNT_PAGE_MATERIAL);
    vhtest::CtlScreen screen;
    bool started = false;
    const auto startFailure = vhtest::CatchAssertion([&] { started = screen.Start(true); });
    ASSERT_FALSE(startFailure) << startFailure->expression << " at " << startFailure->path << ":"
                               << startFailure->line;
    ASSERT_TRUE(started);

    // The first three elements with a storage cell: one stored (plain), one
    // dragged over the page (bright), one empty (dim).
    std::vector<uint32_t> elements;
    for (uint32_t e = 0; e < INV_ELEMENT_IMAGE_CELLS && elements.size() < 3; ++e) {
        if (InvElementCellOf(e) < 3)
            elements.push_back(e);
    }
    ASSERT_EQ(elements.size(), 3u);
    const uint32_t plain = elements[0], bright = elements[1], dim = elements[2];
    ASSERT_TRUE(ItemCliInventoryCreate(ACC_DX9_INVENTORY, false));
    AccDx9Item(60, ITEM_TYPE_BAG, 1, ITEM_ELEMENTS);
    AccDx9Item(67, ITEM_TYPE_BAG, 1, ITEM_ELEMENTS);
    AccDx9Item(501, 11, 5, plain);
    AccDx9Item(502, 11, 2, bright);
    ASSERT_TRUE(ItemCliBagInit(ItemCliBagCreate(), ITEM_BAG_KIND_BASIC, 0, ACC_DX9_CARRIED_BAG, 10, 60));
    ASSERT_TRUE(ItemCliInventoryAddBag(ACC_DX9_INVENTORY, ACC_DX9_CARRIED_BAG));
    ASSERT_TRUE(ItemCliBagInit(ItemCliBagCreate(), ITEM_BAG_KIND_STORAGE, 7, ACC_DX9_STORAGE_BAG, 20, 67));
    ASSERT_TRUE(ItemCliInventoryAddBag(ACC_DX9_INVENTORY, ACC_DX9_STORAGE_BAG));
    ASSERT_TRUE(ItemCliBagInit(ItemCliBagCreate(), ITEM_BAG_KIND_LAST, INV_ACCOUNT_BAG_SLOT_MATERIAL,
                               ACC_DX9_MATERIAL_BAG, ITEM_ELEMENTS, 0));
    ASSERT_TRUE(ItemCliInventoryAddBag(ACC_DX9_INVENTORY, ACC_DX9_MATERIAL_BAG));
    ASSERT_TRUE(ItemCliInventoryPlaceItem(ACC_DX9_INVENTORY, 501, ACC_DX9_MATERIAL_BAG, plain));
    ASSERT_TRUE(ItemCliInventoryPlaceItem(ACC_DX9_INVENTORY, 502, ACC_DX9_CARRIED_BAG, 0));
    FrameSetMouseFlags(1, 0, 0xFF);

    uint32_t window = 0;
    uint32_t page = 0;
    const auto openFailure = vhtest::CatchAssertion([&] {
        const InvAccountShow show = {0, 1, 0};
        window = FrameCreate(0, 0, 36, InvAccountProc, const_cast<InvAccountShow*>(&show), L"InvAccount");
        const FrameSize size = FrameMeasure(window, {(float)vhtest::CtlScreen::W, 0});
        FrameSetRect(window, {0, 0}, {(float)vhtest::CtlScreen::W, size.height});
        FrameLayoutPass();
        page = CtlPageGetPageFrame(FrameGetChild(window, INV_ACCOUNT_CHILD_PAGES), INV_ACCOUNT_PAGE_MATERIAL);
        ASSERT_TRUE(page);
        // The window moved down so that the cells' first row is mid-screen.
        const FrameRect first = AccDx9Rect(FrameGetChild(page, InvElementCellOf(plain) + 1));
        FrameSetRect(window, {0, (float)vhtest::CtlScreen::H / 2 - (first.y0 + first.y1) / 2},
                     {(float)vhtest::CtlScreen::W, size.height});
        FrameLayoutPass();
        // The item of the bright element over the page.
        uint32_t dragged = 502, result = 0;
        FrameMsgDrag drag = {0, 0, INV_DRAG_ITEM, &dragged, 0, &result, 0, 0};
        IFrameSend(FrameFromId(page), FRAME_MSG_DRAG_QUERY, &drag, nullptr);
        ASSERT_EQ(result, (uint32_t)INV_DROP_MOVE);
    });
    ASSERT_FALSE(openFailure) << openFailure->expression << " at " << openFailure->path << ":" << openFailure->line;

    // The picture is the square at the right end of the cell.
    auto picture = [&](uint32_t element) {
        const FrameRect r = AccDx9Rect(FrameGetChild(page, InvElementCellOf(element) + 1));
        EXPECT_FLOAT_EQ(r.x1 - r.x0, 60.0f);
        EXPECT_FLOAT_EQ(r.y1 - r.y0, 16.0f);
        return FrameRect{r.x1 - (r.y1 - r.y0), r.y0, r.x1, r.y1};
    };
    const FrameRect p = picture(plain), b = picture(bright), d = picture(dim);
    ASSERT_GT(p.y0, 0.0f);
    ASSERT_LT(p.y1, (float)vhtest::CtlScreen::H);
    auto middle = [](const FrameRect& r) { return std::pair<int, int>{(int)((r.x0 + r.x1) / 2), (int)((r.y0 + r.y1) / 2)}; };
    const uint32_t plainColour = vhtest::UiArtColour(INV_ART_ELEMENTS, plain);
    const std::vector<vhtest::Spot> spots = {
        {"the stored element's plain picture", middle(p).first, middle(p).second, plainColour},
        {"the overlay's frame around it", (int)p.x1 - 1, middle(p).second,
         vhtest::UiArtColour(INV_ART_ELEMENTS_OVERLAY, plain)},
        {"the dragged element's bright picture", middle(b).first, middle(b).second,
         AccDx9Adjusted(vhtest::UiArtColour(INV_ART_ELEMENTS, bright), 1.0f, 1.25f)},
        {"the empty element's dim picture", middle(d).first, middle(d).second,
         AccDx9Adjusted(vhtest::UiArtColour(INV_ART_ELEMENTS, dim), 0.3f, 0.8f)},
    };
    // The three looks differ from one another.
    EXPECT_FALSE(vhtest::NearRgb(spots[2].rgb, vhtest::UiArtColour(INV_ART_ELEMENTS, bright), 9));
    EXPECT_FALSE(vhtest::NearRgb(spots[3].rgb, vhtest::UiArtColour(INV_ART_ELEMENTS, dim), 9));
    std::vector<uint32_t> shown;
    screen.layoutEachFrame = false;
    const auto failure = vhtest::CatchAssertion([&] {
        shown = screen.DrawUntilShown(ACC_DX9_CLEAR, [&](const std::vector<uint32_t>& picture) {
            return vhtest::SpotsShown(picture, spots, 9);
        });
    });
    ASSERT_FALSE(failure) << failure->expression << " at " << failure->path << ":" << failure->line;
    vhtest::ExpectSpots(shown, spots, 9);
    FrameDestroy(window);
    ItemCliReset();
    screen.Stop();
}

}  // namespace
