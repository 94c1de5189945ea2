// The skill bar of the game view's HUD (its styles in a game map) holding
// eight generated skills, and an open skill tooltip, drawn through
// Direct3D 9 with the placeholder art of tools/content/make_ui_art.py and
// one flat icon colour a skill packed into the test's archive, read from
// the screen after the present. The picture goes to the shots folder, where
// tools/checks/check_login_screens.py compares it with the committed
// reference (testdata/skillbar.png; its --update mode wrote it).
#include <cstdio>
#include <string>
#include <vector>

#include "base/rtl/file.h"
#include "engine/frame/frame_int.h"
#include "game/const/constskill.h"
#include "game/ui/game/gmskbar.h"
#include "game/ui/game/gmtip.h"
#include "testsupport/archivefixture.h"
#include "testsupport/ctlscreen.h"
#include "testsupport/fakeskillworld.h"
#include "testsupport/flaticons.h"
#include "testsupport/ppmshot.h"
#include "testsupport/tempdir.h"
#include "testsupport/vh_test.h"
#include "tools/content/artpack/artpack.h"

#ifndef VH_UI_ART_DIR
#error "VH_UI_ART_DIR names the folder of the placeholder art"
#endif
#ifndef VH_SKILL_SHOT_DIR
#error "VH_SKILL_SHOT_DIR names the folder the picture goes to"
#endif

namespace {

using vhtest::CtlScreen;
using vhtest::FakeSkillWorld;

constexpr uint32_t SKBAR_DX9_BLACK = 0xff000000;
constexpr uint32_t SKBAR_DX9_ME = 20;

TEST(GmSkillBarDx9Test, EightSkillsAndAnOpenTooltip) {
    // Eight skills with icons of their own, no elite among them.
    std::vector<uint32_t> skills;
    std::vector<std::pair<uint32_t, uint32_t>> icons;
    for (uint32_t skill = 1; skill < CONST_SKILLS && skills.size() < 8; ++skill) {
        const SkillData* data = ConstSkillGet(skill);
        if (!data->icon || data->type == 0 || (data->flags & SKILLFLAG_ELITE))
            continue;
        bool shared = false;
        for (const auto& icon : icons)
            shared = shared || icon.first == data->icon;
        if (shared)
            continue;
        skills.push_back(skill);
        const uint32_t n = static_cast<uint32_t>(icons.size());
        icons.push_back({data->icon, 0xff000000u | ((40 + 27 * n) << 16) | ((200 - 19 * n) << 8) | (90 + 13 * n)});
    }
    ASSERT_EQ(skills.size(), 8u);

    vhtest::DefaultArchiveEnvironment archive(L"vh_skbar_dx9_archive");
    archive.SetUp();
    uint32_t failed = 0;
    ASSERT_GT(ArtPackFolder(nullptr, VH_UI_ART_DIR, &failed), 40u);
    ASSERT_EQ(failed, 0u);
    vhtest::TempDir iconFolder(L"vh_skbar_dx9_icons");
    ASSERT_TRUE(vhtest::WriteFlatIcons(iconFolder.Path(), icons));
    ASSERT_EQ(ArtPackFolder(nullptr, iconFolder.Path().c_str(), &failed), 8u);
    ASSERT_EQ(failed, 0u);

    vhtest::FakeSkillWorldReset();
    FakeSkillWorld().controlled = SKBAR_DX9_ME;
    FakeSkillWorld().valid = {SKBAR_DX9_ME};
    FakeSkillWorld().mapKind = 1;
    FakeSkillWorld().iconFilesExist = true;
    FakeSkillWorld().pvmMask = 0xFFFFFFFF;  // every chapter owned: no skill greyed out
    for (uint32_t slot = 0; slot < 8; ++slot)
        FakeSkillWorld().slots[{SKBAR_DX9_ME, slot}].skill = skills[slot];

    CtlScreen screen;
    screen.layoutEachFrame = false;
    bool started = false;
    const auto startFailure = vhtest::CatchAssertion([&] { started = screen.Start(true); });
    ASSERT_FALSE(startFailure) << startFailure->expression << " at " << startFailure->path << ":" << startFailure->line;
    ASSERT_TRUE(started);
    const uint32_t dialog = screen.CreateDialog();
    // The game view's HUD bar in a game map: background and skill use.
    const uint32_t bar = FrameCreate(dialog, SKILL_BAR_STYLE_BACKGROUND | SKILL_BAR_STYLE_USE, 101, SkillBarProc,
                                     nullptr, nullptr);
    FrameSetRect(bar, {16, 12}, {288, 36});
    FrameSendMessage(bar, SKILL_BAR_MSG_SET_AGENT, reinterpret_cast<void*>(uintptr_t{SKBAR_DX9_ME}), nullptr);
    const TipSkillMsgCreate record = {skills[3], 0, GM_TIP_SKILL_POWER_RANK, SKBAR_DX9_ME, 8};
    uint32_t tip = 0;
    const auto tipFailure = vhtest::CatchAssertion(
        [&] { tip = FrameCreate(dialog, 0, 102, GmTipSkillProc, const_cast<TipSkillMsgCreate*>(&record), nullptr); });
    ASSERT_FALSE(tipFailure) << tipFailure->expression << " at " << tipFailure->path << ":" << tipFailure->line;
    const FrameSize tipSize = FrameMeasure(tip, {300, 130});
    FrameSetRect(tip, {16, 60}, {tipSize.width < 288 ? tipSize.width : 288, tipSize.height < 130 ? tipSize.height : 130});
    FrameLayoutPass();

    // The picture once it holds still, each slot's centre lit by its own
    // icon: no two slots alike.
    std::vector<vhtest::Spot> spots;
    for (uint32_t slot = 0; slot < 8; ++slot) {
        const FrameRect r = FrameFromId(FrameGetChild(bar, slot))->geometry.frameRect;
        spots.push_back({"slot centre", (int)((r.x0 + r.x1) / 2), (int)((r.y0 + r.y1) / 2), 0});
    }
    const auto distinct = [&](const std::vector<uint32_t>& picture) {
        for (size_t a = 0; a < spots.size(); ++a) {
            const uint32_t pa = vhtest::ScreenPixel(picture, spots[a].x, spots[a].y);
            if (vhtest::NearRgb(pa, SKBAR_DX9_BLACK, 8))
                return false;
            for (size_t b = a + 1; b < spots.size(); ++b) {
                if (vhtest::NearRgb(pa, vhtest::ScreenPixel(picture, spots[b].x, spots[b].y), 2))
                    return false;
            }
        }
        return true;
    };
    std::vector<uint32_t> previous;
    const std::vector<uint32_t> shown = screen.DrawUntilShown(SKBAR_DX9_BLACK, [&](const std::vector<uint32_t>& picture) {
        const bool steady = picture == previous;
        previous = picture;
        return steady && distinct(picture);
    });
    ASSERT_FALSE(shown.empty());
    EXPECT_TRUE(distinct(shown)) << "eight lit slots, each its own icon";
    // For tools/checks/check_login_screens.py, against the committed reference.
    vhtest::WritePpmShot(std::string(VH_SKILL_SHOT_DIR) + "/skillbar.ppm", shown, CtlScreen::W, CtlScreen::H);

    screen.Stop();
    vhtest::FakeSkillWorldReset();
    archive.TearDown();
}

}  // namespace
