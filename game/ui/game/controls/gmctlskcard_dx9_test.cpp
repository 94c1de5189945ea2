// A skill card drawn through Direct3D 9 with the placeholder art of
// tools/content/make_ui_art.py (its forms and the statistic's icons) and a
// flat skill icon, beside a selection highlight that shows the selected
// look, read back from the device's target and from the screen after the
// present at the rectangles the layout computed.
#include <cstdio>
#include <string>
#include <vector>

#include "base/rtl/file.h"
#include "engine/frame/frame_int.h"
#include "game/const/constskill.h"
#include "game/ui/controls/gmctlselection.h"
#include "game/ui/game/controls/gmctlskcard.h"
#include "game/ui/game/controls/gmctlskstat.h"
#include "testsupport/archivefixture.h"
#include "testsupport/ctlscreen.h"
#include "testsupport/fakeskillworld.h"
#include "testsupport/flaticons.h"
#include "testsupport/tempdir.h"
#include "testsupport/uiartcolour.h"
#include "testsupport/vh_test.h"
#include "tools/content/artpack/artpack.h"

#ifndef VH_UI_ART_DIR
#error "VH_UI_ART_DIR names the folder of the placeholder art"
#endif

namespace {

using vhtest::CtlScreen;

constexpr uint32_t SKCARD_DX9_BLACK = 0xff000000;
// Opaque, with red 60, green 140 and blue 210: unlike the black background, so a missing icon
// cannot pass for a drawn one.
constexpr uint32_t SKCARD_DX9_ICON = 0xff3c8cd2;
constexpr uint32_t SKCARD_DX9_SELECTED = 122681;  // the selected border's sheet

// Reads the rectangle the layout stored in the frame, so it means something only after a layout
// pass.
FrameRect SkCardDx9Rect(uint32_t frameId) {
    return FrameFromId(frameId)->geometry.frameRect;
}

// Counts the spots whose pixel is further from the wanted colour than NearRgb's tolerance of 9; 0
// means the picture matches. When first is given, it collects a line for every wrong spot, not
// just the first one.
uint32_t SkCardDx9Wrong(const std::vector<uint32_t>& picture, const std::vector<vhtest::Spot>& spots,
                        std::string* first) {
    uint32_t wrong = 0;
    for (const vhtest::Spot& s : spots) {
        const uint32_t got = vhtest::ScreenPixel(picture, s.x, s.y);
        if (!vhtest::NearRgb(got, s.rgb, 9)) {
            ++wrong;
            if (first) {
                char text[128];
                std::snprintf(text, sizeof(text), "%s at %d,%d: %08x, want %08x; ", s.what, s.x, s.y, got, s.rgb);
                *first += text;
            }
        }
    }
    return wrong;
}

TEST(SkillCardDx9Test, TheCardsIconAndStatisticAndASelectedHighlight) {
    // A skill with a recharge and an icon of its own.
    uint32_t skill = 1;
    // The bound is tested before the row is read, so the search never asks for row CONST_SKILLS.
    // It starts at 1 because 0 stands for no skill.
    while (skill < CONST_SKILLS &&
           !(ConstSkillGet(skill)->icon && ConstSkillGet(skill)->recharge != 0 &&
             ConstSkillGet(skill)->recharge != static_cast<uint32_t>(INT32_MAX)))
        ++skill;
    ASSERT_LT(skill, CONST_SKILLS);

    vhtest::DefaultArchiveEnvironment archive(L"vh_skcard_dx9_archive");
    archive.SetUp();
    uint32_t failed = 0;
    ASSERT_GT(ArtPackFolder(nullptr, VH_UI_ART_DIR, &failed), 40u);
    ASSERT_EQ(failed, 0u);
    vhtest::TempDir iconFolder(L"vh_skcard_dx9_icons");
    ASSERT_TRUE(vhtest::WriteFlatIcons(iconFolder.Path(), {{ConstSkillGet(skill)->icon, SKCARD_DX9_ICON}}));
    // The folder holds a single flat icon, written under the chosen skill's own icon id, so
    // exactly one file must be packed.
    ASSERT_EQ(ArtPackFolder(nullptr, iconFolder.Path().c_str(), &failed), 1u);
    ASSERT_EQ(failed, 0u);
    wchar_t forms[3];
    ASSERT_TRUE(FileIdToPath(96337, forms));

    // The fake world is set up before the card gets its skill, because the card asks at that
    // moment whether the skill is usable.
    vhtest::FakeSkillWorldReset();
    vhtest::FakeSkillWorld().mapKind = 1;
    vhtest::FakeSkillWorld().iconFilesExist = true;
    vhtest::FakeSkillWorld().pvmMask = 0xFFFFFFFF;

    CtlScreen screen;
    // Layout is left to the explicit pass below, so the rectangles read after it are the ones
    // drawn.
    screen.layoutEachFrame = false;
    bool started = false;
    // An engine assertion during the start is caught and reported as a test failure with its
    // expression.
    const auto startFailure = vhtest::CatchAssertion([&] { started = screen.Start(false); });
    ASSERT_FALSE(startFailure) << startFailure->expression;
    ASSERT_TRUE(started);
    // The forms must be loaded before the card exists, as the card applies one of them while it is
    // created.
    FrameLoadForms(forms);
    const uint32_t dialog = screen.CreateDialog();
    const uint32_t selection = FrameCreate(dialog, 0, 1, GmCtlSelectionProc, nullptr, nullptr);
    // The highlight spans 8 to 68 by 150 to 190 and the card 10 to 310 by 10 to 140, so neither
    // covers the other.
    FrameSetRect(selection, {8, 150}, {60, 40});
    FrameSendMessage(selection, GM_CTL_SELECTION_MSG_SET_SELECTED, reinterpret_cast<void*>(1), nullptr);
    uint32_t card = 0;
    const auto cardFailure = vhtest::CatchAssertion([&] {
        card = FrameCreate(dialog, 0, 2, GmCtlSkCardProc, nullptr, nullptr);
        FrameSetRect(card, {10, 10}, {300, 130});
        FrameSendMessage(card, GM_CTL_SKILL_CARD_MSG_SET_SKILL, reinterpret_cast<void*>(uintptr_t{skill}), nullptr);
    });
    ASSERT_FALSE(cardFailure) << cardFailure->expression << " at " << cardFailure->path << ":" << cardFailure->line;
    FrameLayoutPass();

    // The rectangles the card's form gave its image and its recharge
    // statistic, and the statistic's icon within it.
    const uint32_t image = FrameGetChild(card, GM_CTL_SKILL_CARD_CHILD_IMAGE);
    const uint32_t stat = FrameGetChild(card, GM_CTL_SKILL_CARD_CHILD_RECHARGE);
    // The search above asked for a recharge other than 0 and INT32_MAX, so the card must have made
    // this statistic.
    ASSERT_TRUE(image && stat);
    const FrameRect ri = SkCardDx9Rect(image);
    const FrameRect rs = SkCardDx9Rect(FrameGetChild(stat, GM_CTL_SKILL_STAT_CHILD_ICON));
    const FrameRect rsel = SkCardDx9Rect(selection);
    // These sizes come from the loaded forms, not from the test, so they show that the forms were
    // really applied.
    EXPECT_FLOAT_EQ(56, ri.x1 - ri.x0);
    EXPECT_FLOAT_EQ(16, rs.x1 - rs.x0);
    EXPECT_GT(rs.x0, ri.x1);
    // The centres are sampled, away from edges where neighbouring art could blend in; the border
    // gets one more spot on its edge.
    const std::vector<vhtest::Spot> spots = {
        {"skill icon", (int)((ri.x0 + ri.x1) / 2), (int)((ri.y0 + ri.y1) / 2), SKCARD_DX9_ICON},
        {"recharge icon", (int)((rs.x0 + rs.x1) / 2), (int)((rs.y0 + rs.y1) / 2),
         vhtest::UiArtColour(9131, GmCtlSkStatIcon(GM_CTL_SKILL_STAT_RECHARGE))},
        {"selected border", (int)((rsel.x0 + rsel.x1) / 2), (int)((rsel.y0 + rsel.y1) / 2),
         vhtest::UiArtColour(SKCARD_DX9_SELECTED, 4)},
        {"selected border's top edge", (int)((rsel.x0 + rsel.x1) / 2), (int)rsel.y1,
         vhtest::UiArtColour(SKCARD_DX9_SELECTED, 1)},
        {"outside", 316, 196, SKCARD_DX9_BLACK},
    };
    // Draws again until the screen matches. The check runs here without a message string, since a
    // mismatch is expected while the picture has not yet appeared.
    const std::vector<uint32_t> shown = screen.DrawUntilShown(
        SKCARD_DX9_BLACK, [&](const std::vector<uint32_t>& picture) { return !SkCardDx9Wrong(picture, spots, nullptr); });
    ASSERT_FALSE(shown.empty());
    std::string first;
    // The same spots are checked once more to name the wrong ones if the wait gave up with a
    // picture.
    EXPECT_EQ(SkCardDx9Wrong(shown, spots, &first), 0u) << "the screen: " << first;
    const std::vector<uint32_t> back = screen.Draw(SKCARD_DX9_BLACK, true);
    // Emptied so that the second message does not repeat the spots of the first.
    first.clear();
    EXPECT_EQ(SkCardDx9Wrong(back, spots, &first), 0u) << "the device's target: " << first;

    // Taken down in the reverse order of the setup: the screen that uses the fake world and the
    // archive stops before they go.
    screen.Stop();
    vhtest::FakeSkillWorldReset();
    archive.TearDown();
}

}  // namespace
