// The merchant's buy page in the vendor window drawn through Direct3D 9 with
// the placeholder art and the forms of tools/content/make_ui_art.py packed
// into the test's archive, and read from the screen after the present at the
// rectangles the frames were given: the selected row's border and the list's
// highlight behind an unselected row; then the crafter's element images,
// the guild service page's icons and selected owned row, and the guild cape
// page's pattern arrows and emblem strip with its marked cell. Each
// placeholder cell has a colour of its own (vhtest::UiArtColour repeats the
// generator's rule).
#include <memory>
#include <string>
#include <vector>

#include "base/rtl/file.h"
#include "engine/controls/ctllist.h"
#include "engine/controls/ctlpage.h"
#include "engine/event/event_test.h"
#include "engine/frame/frame_int.h"
#include "game/char/charmsg.h"
#include "game/item/itemcli.h"
#include "game/pref/prapi.h"
#include "game/pref/prapi_int.h"
#include "game/ui/controls/uictl.h"
#include "game/const/constitem.h"
#include "game/ui/game/vendor/vendor_int.h"
#include "game/ui/game/vendor/vnguild.h"
#include "testsupport/archivefixture.h"
#include "testsupport/ctlscreen.h"
#include "testsupport/uiartcolour.h"
#include "testsupport/vh_test.h"
#include "tools/content/artpack/artpack.h"

#ifndef VH_UI_ART_DIR
#error "VH_UI_ART_DIR names the folder of the placeholder art"
#endif

namespace {

constexpr uint32_t VN_DX9_CLEAR = 0xFF000000;
constexpr uint32_t VN_DX9_ART_SELECTED = 122681;    // the selected row's border
constexpr uint32_t VN_DX9_ART_HIGHLIGHT = 134696;   // the list view's highlight
constexpr uint32_t VN_DX9_INVENTORY = 20;
constexpr uint32_t VN_DX9_ART_ELEMENTS = 143027;    // the crafter's element images
constexpr uint32_t VN_DX9_ART_GUILD_ICONS = 175137; // the guild services' icons
constexpr uint32_t VN_DX9_ART_ARROWS = 111776;      // the pattern picker's arrow buttons
constexpr uint32_t VN_DX9_ART_EMBLEM_CELLS = 61201; // the emblem strip's cell layers

struct VnDx9Probe {
    const char* what;
    uint32_t art, cell;
    int x, y;
};

FrameRect VnDx9Rect(uint32_t frame) {
    return FrameFromId(frame)->geometry.frameRect;
}

TEST(VendorDx9Test, MerchantRowsAndTheSelectionAtTheirRectangles) {
    vhtest::DefaultArchiveEnvironment archive(L"vh_vendor_dx9_archive");
    archive.SetUp();
    uint32_t failed = 0;
    ASSERT_GT(ArtPackFolder(nullptr, VH_UI_ART_DIR, &failed), 40u);
    ASSERT_EQ(failed, 0u);
    wchar_t forms[3];
    ASSERT_TRUE(FileIdToPath(96337, forms));
    FrameLoadForms(forms);
    auto props = std::make_unique<evtest::BareContext>();
    props->SetClock(0);
    // The dialog frame reads its close-key preference.
    IPrefReset();
    PrefLoad();
    vhtest::CtlScreen screen;
    bool started = false;
    const auto startFailure = vhtest::CatchAssertion([&] { started = screen.Start(true); });
    ASSERT_FALSE(startFailure) << startFailure->expression << " at " << startFailure->path << ":"
                               << startFailure->line;
    ASSERT_TRUE(started);
    // Three goods and the gold to buy ten of the first.
    ASSERT_TRUE(ItemCliInventoryCreate(VN_DX9_INVENTORY, false));
    ASSERT_TRUE(ItemCliInventoryAddGold(VN_DX9_INVENTORY, 1000));
    const uint32_t goods[] = {501, 502, 503};
    for (uint32_t item : goods) {
        bool existed = false;
        ASSERT_TRUE(ItemCliItemSetBasic(item, 1000 + item, 0, 0, 0, 0, 0, 0, 50, &existed));
        ASSERT_TRUE(ItemCliItemSetDetail(item, 0, 1, L"\x1100", 0, nullptr));
    }
    FrameSetMouseFlags(1, 0, 0xFF);

    uint32_t window = 0;
    const auto openFailure = vhtest::CatchAssertion([&] {
        window = FrameCreate(0, 0, 72, VendorProc, nullptr, L"Vendor");
        FrameSubclass(window, UiCtlDlgProc, 0);
        FrameSetRect(window, {0, 0}, {vhtest::CtlScreen::W, vhtest::CtlScreen::H});
        const float factor = 1.0f;
        uint32_t bits;
        memcpy(&bits, &factor, sizeof(bits));
        const CharMsgDialog offer = {CHAR_TRANSACTION_BUY, 30, 0, 1, {bits, 3, reinterpret_cast<uintptr_t>(goods)}};
        FrameSendMessage(window, VENDOR_MSG_ADD_PAGE, const_cast<CharMsgDialog*>(&offer), nullptr);
        FrameLayoutPass();
    });
    ASSERT_FALSE(openFailure) << openFailure->expression << " at " << openFailure->path << ":" << openFailure->line;

    const uint32_t page = CtlPageGetPageFrame(FrameGetChild(window, VENDOR_CHILD_PAGES), 0);
    ASSERT_TRUE(page);
    const uint32_t list = FrameGetChild(page, VN_BUY_CHILD_LIST);
    const uint32_t first = CtlFrameListGetItemFrameId(list, 501);
    const uint32_t second = CtlFrameListGetItemFrameId(list, 502);
    const uint32_t third = CtlFrameListGetItemFrameId(list, 503);
    const uint32_t detail = FrameGetChild(page, VN_BUY_CHILD_DETAIL);
    const uint32_t quantity = FrameGetChild(detail, VN_BUY_ROW_QUANTITY);
    ASSERT_TRUE(first && second && third && quantity);
    ASSERT_TRUE(FrameIsShown(detail));
    ASSERT_TRUE(FrameIsShown(quantity)) << "1,000 gold buy up to ten";
    // The rows stacked in the list, each as tall as its form, inside the
    // list; the quantity control inside the detail row.
    const FrameRect r1 = VnDx9Rect(first), r2 = VnDx9Rect(second), r3 = VnDx9Rect(third);
    const FrameRect rl = VnDx9Rect(list), rd = VnDx9Rect(detail), rq = VnDx9Rect(quantity);
    EXPECT_FLOAT_EQ(r1.y1 - r1.y0, 36.0f);
    EXPECT_FLOAT_EQ(r2.y1, r1.y0);
    EXPECT_FLOAT_EQ(r3.y1, r2.y0);
    EXPECT_GE(r1.y1, rl.y0);
    EXPECT_LE(r3.y0 + 0.5f, rl.y1);
    EXPECT_GE(rq.x0, rd.x0);
    EXPECT_LE(rq.x1, rd.x1);
    EXPECT_GT(rq.x1 - rq.x0, 40.0f);

    // In each row's gap between the name and the price (137 units from its
    // left), 8 below its top: the selected row shows its selection art (the
    // centre, cell 4, of the 16 x 16 sheet), the others the list's highlight
    // behind them (its centre, cell 4); just under the selected row's top,
    // the selection's top edge (cell 1).
    const auto at = [](const FrameRect& r, float down) { return (int)(r.y1 - down); };
    VnDx9Probe probes[] = {
        {"selected row", VN_DX9_ART_SELECTED, 4, (int)r1.x0 + 137, at(r1, 8)},
        {"selected row's top edge", VN_DX9_ART_SELECTED, 1, (int)r1.x0 + 137, at(r1, 1)},
        {"unselected row over the list", VN_DX9_ART_HIGHLIGHT, 4, (int)r2.x0 + 137, at(r2, 8)},
        {"third row over the list", VN_DX9_ART_HIGHLIGHT, 4, (int)r3.x0 + 137, at(r3, 8)},
    };
    const auto shows = [&](const std::vector<uint32_t>& picture) {
        for (const auto& p : probes) {
            if (!vhtest::NearRgb(vhtest::ScreenPixel(picture, p.x, p.y), vhtest::UiArtColour(p.art, p.cell), 9))
                return false;
        }
        return true;
    };
    std::vector<uint32_t> shown;
    screen.layoutEachFrame = false;
    const auto failure = vhtest::CatchAssertion([&] { shown = screen.DrawUntilShown(VN_DX9_CLEAR, shows); });
    ASSERT_FALSE(failure) << failure->expression << " at " << failure->path << ":" << failure->line;
    ASSERT_FALSE(shown.empty());
    for (const auto& p : probes) {
        const uint32_t got = vhtest::ScreenPixel(shown, p.x, p.y);
        EXPECT_TRUE(vhtest::NearRgb(got, vhtest::UiArtColour(p.art, p.cell), 9))
            << p.what << " at " << p.x << "," << p.y << ": " << std::hex << got << " not "
            << vhtest::UiArtColour(p.art, p.cell);
    }

    // The crafter: a row's materials show their element images (38 and 40
    // trade images).
    FrameDestroy(window);
    static const ItemFormulaMaterial materials[] = {{38, 1}, {40, 1}};
    static const ItemFormulaData formula = {0, 10, 0, 2, materials};
    static const VnTestHooks hooks = {nullptr, [](uint32_t) { return &formula; }};
    VnSetTestHooks(&hooks);
    bool existed = false;
    ASSERT_TRUE(ItemCliItemSetBasic(601, 1601, 0, 0, 0, 2, 1, 0, 10, &existed));
    ASSERT_TRUE(ItemCliItemSetDetail(601, 0, 1, L"\x1100", 0, nullptr));
    uint32_t crafter = 0;
    const auto craftFailure = vhtest::CatchAssertion([&] {
        crafter = FrameCreate(0, 0, 73, VendorProc, nullptr, L"Vendor");
        FrameSubclass(crafter, UiCtlDlgProc, 0);
        FrameSetRect(crafter, {0, 0}, {vhtest::CtlScreen::W, vhtest::CtlScreen::H});
        const uint32_t crafted[] = {601};
        const CharMsgDialog offer = {CHAR_TRANSACTION_CRAFT, 30, 0, 1, {0x3F800000u, 1, reinterpret_cast<uintptr_t>(crafted)}};
        FrameSendMessage(crafter, VENDOR_MSG_ADD_PAGE, const_cast<CharMsgDialog*>(&offer), nullptr);
        FrameLayoutPass();
    });
    ASSERT_FALSE(craftFailure) << craftFailure->expression << " at " << craftFailure->path << ":" << craftFailure->line;
    const uint32_t craftPage = CtlPageGetPageFrame(FrameGetChild(crafter, VENDOR_CHILD_PAGES), 0);
    const uint32_t craftRow = CtlFrameListGetItemFrameId(FrameGetChild(craftPage, VN_CRAFT_CHILD_LIST), 601);
    ASSERT_TRUE(craftRow);
    const uint32_t formulaFrame = FrameGetChild(craftRow, VN_CRAFT_ROW_FORMULA);
    VnDx9Probe elements[2] = {};
    for (uint32_t i = 0; i < 2; ++i) {
        const uint32_t image = FrameGetChild(FrameGetChild(formulaFrame, i), VN_CRAFT_ELEMENT_CHILD_IMAGE);
        ASSERT_TRUE(image && FrameIsVisible(image)) << i;
        const FrameRect r = VnDx9Rect(image);
        ASSERT_GT(r.x1 - r.x0, 4.0f) << i;
        elements[i] = {i ? "element 40's image" : "element 38's image", VN_DX9_ART_ELEMENTS, i ? 38u : 40u,
                       (int)((r.x0 + r.x1) / 2), (int)((r.y0 + r.y1) / 2)};
    }
    const auto showsElements = [&](const std::vector<uint32_t>& picture) {
        for (const auto& p : elements) {
            if (!vhtest::NearRgb(vhtest::ScreenPixel(picture, p.x, p.y), vhtest::UiArtColour(p.art, p.cell), 9))
                return false;
        }
        return true;
    };
    std::vector<uint32_t> craftShown;
    const auto craftDraw = vhtest::CatchAssertion([&] { craftShown = screen.DrawUntilShown(VN_DX9_CLEAR, showsElements); });
    ASSERT_FALSE(craftDraw) << craftDraw->expression << " at " << craftDraw->path << ":" << craftDraw->line;
    for (const auto& p : elements) {
        const uint32_t got = vhtest::ScreenPixel(craftShown, p.x, p.y);
        EXPECT_TRUE(vhtest::NearRgb(got, vhtest::UiArtColour(p.art, p.cell), 9))
            << p.what << " at " << p.x << "," << p.y << ": " << std::hex << got << " not "
            << vhtest::UiArtColour(p.art, p.cell);
    }
    VnSetTestHooks(nullptr);
    FrameDestroy(crafter);

    // The guild service page: services 1, 12, 13 and 14 offered, 1 owned
    // and selected. Each row's icon at the centre of the rectangle its row
    // gave it (services 12-14 show cells 13, 11 and 12); the owned row's
    // selection art and an unselected row's highlight in the gap between
    // icon and name; the detail row's icon of service 1.
    uint32_t guild = 0;
    const auto guildFailure = vhtest::CatchAssertion([&] {
        guild = FrameCreate(0, 0, 74, VendorProc, nullptr, L"Vendor");
        FrameSubclass(guild, UiCtlDlgProc, 0);
        FrameSetRect(guild, {0, 0}, {vhtest::CtlScreen::W, vhtest::CtlScreen::H});
        const CharMsgDialog offer = {CHAR_TRANSACTION_GUILD_ADD_SERVICE, 30, 0, 1, {0x7002, 0x2}};
        FrameSendMessage(guild, VENDOR_MSG_ADD_PAGE, const_cast<CharMsgDialog*>(&offer), nullptr);
        FrameLayoutPass();
        const uint32_t guildPage = CtlPageGetPageFrame(FrameGetChild(guild, VENDOR_CHILD_PAGES), 0);
        CtlFrameListSelectItem(FrameGetChild(guildPage, VN_GUILD_SERVICE_CHILD_LIST), 1);
        FrameLayoutPass();
    });
    ASSERT_FALSE(guildFailure) << guildFailure->expression << " at " << guildFailure->path << ":"
                               << guildFailure->line;
    const uint32_t guildPage = CtlPageGetPageFrame(FrameGetChild(guild, VENDOR_CHILD_PAGES), 0);
    ASSERT_TRUE(FrameHasClass(guildPage, VnGuildAddServiceProc));
    const uint32_t guildList = CtlViewGetPage(FrameGetChild(guildPage, VN_GUILD_SERVICE_CHILD_LIST));
    std::vector<VnDx9Probe> guildProbes;
    const struct {
        uint32_t service, cell;
    } icons[] = {{1, 0}, {12, 13}, {13, 11}, {14, 12}};
    for (const auto& icon : icons) {
        const uint32_t row = CtlFrameListGetItemFrameId(guildList, icon.service);
        ASSERT_TRUE(row) << icon.service;
        const uint32_t image = FrameGetChild(row, VN_GUILD_ROW_ICON);
        ASSERT_TRUE(FrameIsVisible(image)) << icon.service;
        const FrameRect r = VnDx9Rect(image);
        ASSERT_GT(r.x1 - r.x0, 8.0f) << icon.service;
        guildProbes.push_back({"a service's icon", VN_DX9_ART_GUILD_ICONS, icon.cell, (int)((r.x0 + r.x1) / 2),
                               (int)((r.y0 + r.y1) / 2)});
    }
    const uint32_t owned = CtlFrameListGetItemFrameId(guildList, 1);
    ASSERT_TRUE(FrameIsVisible(FrameGetChild(owned, VN_GUILD_ROW_OWNED)));
    ASSERT_FALSE(FrameIsVisible(FrameGetChild(owned, VN_GUILD_ROW_COST)));
    for (uint32_t service : {1u, 12u}) {
        const uint32_t row = CtlFrameListGetItemFrameId(guildList, service);
        const FrameRect icon = VnDx9Rect(FrameGetChild(row, VN_GUILD_ROW_ICON));
        const FrameRect name = VnDx9Rect(FrameGetChild(row, VN_GUILD_ROW_NAME));
        ASSERT_GT(name.x0 - icon.x1, 2.0f) << service;
        const FrameRect r = VnDx9Rect(row);
        guildProbes.push_back({service == 1 ? "the owned, selected row" : "an unselected row over the list",
                               service == 1 ? VN_DX9_ART_SELECTED : VN_DX9_ART_HIGHLIGHT, 4,
                               (int)((icon.x1 + name.x0) / 2), (int)((r.y0 + r.y1) / 2)});
    }
    const uint32_t guildDetail = FrameGetChild(guildPage, VN_GUILD_SERVICE_CHILD_DETAIL);
    if (FrameIsVisible(guildDetail)) {
        const FrameRect r = VnDx9Rect(FrameGetChild(guildDetail, VN_GUILD_ROW_ICON));
        guildProbes.push_back({"the detail's icon", VN_DX9_ART_GUILD_ICONS, 0, (int)((r.x0 + r.x1) / 2),
                               (int)((r.y0 + r.y1) / 2)});
    }
    const auto showsGuild = [&](const std::vector<uint32_t>& picture) {
        for (const auto& p : guildProbes) {
            if (!vhtest::NearRgb(vhtest::ScreenPixel(picture, p.x, p.y), vhtest::UiArtColour(p.art, p.cell), 9))
                return false;
        }
        return true;
    };
    std::vector<uint32_t> guildShown;
    const auto guildDraw =
        vhtest::CatchAssertion([&] { guildShown = screen.DrawUntilShown(VN_DX9_CLEAR, showsGuild); });
    ASSERT_FALSE(guildDraw) << guildDraw->expression << " at " << guildDraw->path << ":" << guildDraw->line;
    for (const auto& p : guildProbes) {
        const uint32_t got = vhtest::ScreenPixel(guildShown, p.x, p.y);
        EXPECT_TRUE(vhtest::NearRgb(got, vhtest::UiArtColour(p.art, p.cell), 9))
            << p.what << " (cell " << p.cell << ") at " << p.x << "," << p.y << ": " << std::hex << got << " not "
            << vhtest::UiArtColour(p.art, p.cell);
    }
    FrameDestroy(guild);

    // The guild cape page's pickers on a cape with emblem 1, each at its
    // form's size (the page itself is larger than this screen): the pattern
    // picker's arrows show their normal images (cells 0, 2, 4 and 6 of their
    // sheet), and in the emblem strip the cape's emblem 1 shows the selection
    // layer (cell 1) over the background while its neighbours show the
    // overlay (cell 0).
    const uint32_t cape[VN_CAPE_WORDS] = {0x12, 0x34, 0x56, 2, 9, 1, 1};
    uint32_t patternPicker = 0, emblemPicker = 0;
    const auto capeFailure = vhtest::CatchAssertion([&] {
        patternPicker = FrameCreate(0, 0, 74, VnGuildTabardPatternProc, const_cast<uint32_t*>(cape), nullptr);
        FrameSetRect(patternPicker, {32, 170}, {256, 24});
        emblemPicker = FrameCreate(0, 0, 75, VnGuildTabardEmblemProc, const_cast<uint32_t*>(cape), nullptr);
        FrameSetRect(emblemPicker, {32, 20}, {256, 128});
        FrameLayoutPass();
    });
    ASSERT_FALSE(capeFailure) << capeFailure->expression << " at " << capeFailure->path << ":" << capeFailure->line;
    ASSERT_TRUE(patternPicker && emblemPicker);
    std::vector<VnDx9Probe> capeProbes;
    const struct {
        const char* what;
        uint32_t code, cell;
    } arrows[] = {{"BtnLeftLarge", VN_PATTERN_CHILD_LEFT_LARGE, 0},
                  {"BtnLeft", VN_PATTERN_CHILD_LEFT, 2},
                  {"BtnRight", VN_PATTERN_CHILD_RIGHT, 4},
                  {"BtnRightLarge", VN_PATTERN_CHILD_RIGHT_LARGE, 6}};
    for (const auto& arrow : arrows) {
        const uint32_t button = FrameGetChild(patternPicker, arrow.code);
        ASSERT_TRUE(button && FrameIsVisible(button)) << arrow.what;
        const FrameRect r = VnDx9Rect(button);
        EXPECT_FLOAT_EQ(r.x1 - r.x0, 21.0f) << arrow.what;
        capeProbes.push_back({arrow.what, VN_DX9_ART_ARROWS, arrow.cell, (int)((r.x0 + r.x1) / 2),
                              (int)((r.y0 + r.y1) / 2)});
    }
    // The strip scrolls its chosen cell into view on the simulated clock.
    props->SetClock(1000);
    FrameLayoutPass();
    uint32_t cells = 0;
    FrameSendMessage(FrameGetChild(emblemPicker, VN_EMBLEM_CHILD_VIEW), CTL_VIEW_MSG_GET_PAGE, nullptr, &cells);
    ASSERT_TRUE(cells);
    const FrameRect strip = VnDx9Rect(FrameGetChild(emblemPicker, VN_EMBLEM_CHILD_VIEW));
    const struct {
        const char* what;
        uint32_t emblem, cell;
    } emblemCells[] = {{"emblem 0", 0, 0}, {"the cape's emblem 1", 1, 1}, {"emblem 2", 2, 0}};
    for (const auto& e : emblemCells) {
        const uint32_t cell = CtlFrameListGetItemFrameId(cells, e.emblem);
        ASSERT_TRUE(cell) << e.what;
        const FrameRect r = VnDx9Rect(cell);
        EXPECT_FLOAT_EQ(r.x1 - r.x0, 64.0f) << e.what;
        const int x = (int)((r.x0 + r.x1) / 2), y = (int)((r.y0 + r.y1) / 2);
        ASSERT_TRUE(x > strip.x0 && x < strip.x1 && y > strip.y0 && y < strip.y1)
            << e.what << " at " << x << "," << y << " outside the strip " << strip.x0 << "," << strip.y0 << " "
            << strip.x1 << "," << strip.y1 << "; picker " << VnDx9Rect(emblemPicker).x0 << ","
            << VnDx9Rect(emblemPicker).y0 << " " << VnDx9Rect(emblemPicker).x1 << "," << VnDx9Rect(emblemPicker).y1
            << "; cells " << VnDx9Rect(cells).x0 << "," << VnDx9Rect(cells).y0 << " " << VnDx9Rect(cells).x1 << ","
            << VnDx9Rect(cells).y1 << "; cell " << r.x0 << "," << r.y0 << " " << r.x1 << "," << r.y1;
        capeProbes.push_back({e.what, VN_DX9_ART_EMBLEM_CELLS, e.cell, x, y});
    }
    const auto showsCape = [&](const std::vector<uint32_t>& picture) {
        for (const auto& p : capeProbes) {
            if (!vhtest::NearRgb(vhtest::ScreenPixel(picture, p.x, p.y), vhtest::UiArtColour(p.art, p.cell), 9))
                return false;
        }
        return true;
    };
    std::vector<uint32_t> capeShown;
    const auto capeDraw = vhtest::CatchAssertion([&] { capeShown = screen.DrawUntilShown(VN_DX9_CLEAR, showsCape); });
    ASSERT_FALSE(capeDraw) << capeDraw->expression << " at " << capeDraw->path << ":" << capeDraw->line;
    for (const auto& p : capeProbes) {
        const uint32_t got = vhtest::ScreenPixel(capeShown, p.x, p.y);
        EXPECT_TRUE(vhtest::NearRgb(got, vhtest::UiArtColour(p.art, p.cell), 9))
            << p.what << " at " << p.x << "," << p.y << ": " << std::hex << got << " not "
            << vhtest::UiArtColour(p.art, p.cell);
    }
    FrameDestroy(patternPicker);
    FrameDestroy(emblemPicker);

    screen.Stop();
    IFrameFormReset();
    ItemCliReset();
    IPrefReset();
    props.reset();
    archive.TearDown();
}

}  // namespace
