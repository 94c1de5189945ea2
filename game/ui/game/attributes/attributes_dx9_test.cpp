// The character sheet drawn through Direct3D 9 with the placeholder art and
// forms of tools/content/make_ui_art.py packed into the test's archive, and
// read from the screen after the present at the rectangles the frames were
// given: the factions tab's icons and its bars' frames, and the attribute
// list's buttons where the row's form places them. (The levels' colours
// need the number text, which the test screen's strings do not decode:
// the frame tests check them.) Each placeholder art has a colour of its
// own (vhtest::UiArtColour repeats the generator's rule).
#include <memory>
#include <string>
#include <vector>

#include "base/rtl/file.h"
#include "engine/controls/ctllist.h"
#include "engine/event/event_test.h"
#include "engine/frame/frame_int.h"
#include "game/char/charattrib.h"
#include "game/char/charcli_int.h"
#include "game/pref/prapi.h"
#include "game/pref/prapi_int.h"
#include "game/ui/game/attributes/attrib_int.h"
#include "testsupport/archivefixture.h"
#include "testsupport/ctlscreen.h"
#include "testsupport/uiartcolour.h"
#include "testsupport/vh_test.h"
#include "tools/content/artpack/artpack.h"

#ifndef VH_UI_ART_DIR
#error "VH_UI_ART_DIR names the folder of the placeholder art"
#endif

namespace {

constexpr uint32_t AT_DX9_CLEAR = 0xFF000000;
constexpr uint32_t AT_DX9_AGENT = 20;
constexpr uint32_t AT_DX9_BAR_FRAME = 205438;  // the stat bar's frame
constexpr uint32_t AT_DX9_BUTTONS = 109042;    // the attribute buttons' cells

FrameRect AtDx9Rect(uint32_t frame) {
    return FrameFromId(frame)->geometry.frameRect;
}

TEST(AttribDx9Test, FactionIconsBarsAndButtonsAtTheirRectangles) {
    vhtest::DefaultArchiveEnvironment archive(L"vh_attrib_dx9_archive");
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

    // All four factions listed (faction 0 has a lifetime total), faction 2
    // and faction 0 half way to their maxima.
    CharCliContext* context = ICharCliGetContext();
    const uint32_t stats[][2] = {{2, 1}, {11, 50}, {1, 40}};
    for (const auto& s : stats)
        context->stat[s[0]][0] = context->stat[s[0]][1] = s[1];
    context->statExtra[0] = 80;
    context->statExtra[2] = 100;
    // Three attributes that can be lowered and raised.
    CharAttribOnCreate(AT_DX9_AGENT, 10, 20);
    auto* state = const_cast<AttribState*>(CharAttribGetState(AT_DX9_AGENT));
    const struct {
        uint32_t attrib;
        int32_t rank, level;
    } levels[] = {{1, 6, 4}, {2, 3, 7}, {3, 5, 5}};
    for (const auto& l : levels) {
        state->attrib[l.attrib] = {l.attrib, l.rank, l.level, 2, 3};
        state->shown.Add(l.attrib);
    }

    uint32_t tab = 0, list = 0;
    const auto openFailure = vhtest::CatchAssertion([&] {
        tab = FrameCreate(0, 0x100, 70, AttribFactionsProc, nullptr, L"Factions");
        FrameSetRect(tab, {0, 100}, {vhtest::CtlScreen::W, 100});
        list = FrameCreate(0, 0x100, 71, AttribListProc, nullptr, L"AttribList");
        FrameSetRect(list, {0, 0}, {vhtest::CtlScreen::W, 100});
        FrameSendMessage(list, ATTRIB_LIST_MSG_SET_AGENT, reinterpret_cast<void*>((uintptr_t)AT_DX9_AGENT), nullptr);
        FrameLayoutPass();
    });
    ASSERT_FALSE(openFailure) << openFailure->expression << " at " << openFailure->path << ":" << openFailure->line;

    // The first two rows (faction 2, then faction 0): their icons' middles
    // and the middle of the filled half of their bars.
    std::vector<vhtest::Spot> spots;
    const uint32_t page = AttribFactionsGetPage(tab);
    const struct {
        uint32_t faction, icon;
    } rows[] = {{2, 191412}, {0, 191406}};
    for (const auto& r : rows) {
        const uint32_t row = CtlFrameListGetItemFrameId(page, r.faction);
        const FrameRect icon = AtDx9Rect(FrameGetChild(row, ATTRIB_FACTION_CHILD_ICON));
        ASSERT_FLOAT_EQ(icon.x1 - icon.x0, 32.0f);
        ASSERT_FLOAT_EQ(icon.y1 - icon.y0, 32.0f);
        spots.push_back({r.faction ? "faction 0's icon" : "faction 2's icon", (int)(icon.x0 + 16), (int)(icon.y0 + 16),
                         vhtest::UiArtColour(r.icon, 0)});
        const FrameRect bar = AtDx9Rect(FrameGetChild(row, ATTRIB_FACTION_CHILD_BAR));
        ASSERT_GT(bar.x1 - bar.x0, 100.0f);
        ASSERT_GE(bar.x0, icon.x1 + 4);
        // The bar's frame (its nine-slice over the bar) is opaque in the
        // placeholder art: its middle cell at the bar's middle.
        spots.push_back({r.faction ? "faction 0's bar" : "faction 2's bar", (int)((bar.x0 + bar.x1) / 2),
                         (int)((bar.y0 + bar.y1) / 2), vhtest::UiArtColour(AT_DX9_BAR_FRAME, 4)});
    }
    // The attribute rows' buttons where the row's form puts them: the
    // decrease button disabled off an outpost (cell 3 of the sheet), the
    // increase button enabled (cell 4, its first).
    for (const auto& l : levels) {
        const uint32_t row = CtlFrameListGetItemFrameId(AttribListGetPage(list), l.attrib);
        ASSERT_TRUE(row);
        const FrameRect dec = AtDx9Rect(FrameGetChild(row, ATTRIB_ROW_CHILD_DEC));
        const FrameRect inc = AtDx9Rect(FrameGetChild(row, ATTRIB_ROW_CHILD_INC));
        ASSERT_FLOAT_EQ(dec.x1 - dec.x0, 32.0f);
        ASSERT_FLOAT_EQ(inc.x0 - dec.x0, 34.0f);
        spots.push_back({"decrease button", (int)dec.x0 + 3, (int)dec.y1 - 3, vhtest::UiArtColour(AT_DX9_BUTTONS, 3)});
        spots.push_back({"increase button", (int)inc.x0 + 3, (int)inc.y1 - 3, vhtest::UiArtColour(AT_DX9_BUTTONS, 4)});
    }
    const auto shows = [&](const std::vector<uint32_t>& picture) {
        return vhtest::SpotsShown(picture, spots, 9);
    };
    std::vector<uint32_t> shown;
    screen.layoutEachFrame = false;
    const auto failure = vhtest::CatchAssertion([&] { shown = screen.DrawUntilShown(AT_DX9_CLEAR, shows); });
    ASSERT_FALSE(failure) << failure->expression << " at " << failure->path << ":" << failure->line;
    ASSERT_FALSE(shown.empty());
    vhtest::ExpectSpots(shown, spots, 9);
    const auto stopFailure = vhtest::CatchAssertion([&] { screen.Stop(); });
    ASSERT_FALSE(stopFailure) << stopFailure->expression << " at " << stopFailure->path << ":" << stopFailure->line;
    IFrameFormReset();
    IPrefReset();
    const auto resetFailure = vhtest::CatchAssertion([&] { props.reset(); });
    ASSERT_FALSE(resetFailure) << resetFailure->expression << " at " << resetFailure->path << ":" << resetFailure->line;
    archive.TearDown();
}

}  // namespace
