// The game view's HUD skill bar in a game map, holding eight generated
// skills of the controlled character as the character client keeps them,
// and an open skill tooltip over the game view, drawn through the real
// Direct3D 9 back end and read from the screen after the present. The
// placeholder art of tools/content/make_ui_art.py and one flat icon colour
// a skill are packed into the test's archive; the world's own drawing is
// left out (the game view's per-frame calls do nothing). The picture goes to
// skillshots/skillhud.ppm, which tools/checks/check_login_screens.py compares
// with the committed reference image (testdata/skillhud.png; its --update
// mode wrote it).
#include <cstdio>
#include <string>
#include <vector>

#include "base/rtl/file.h"
#include "engine/gr/gr.h"
#include "game/char/charcli.h"
#include "game/char/charcli_int.h"
#include "game/char/charskill.h"
#include "game/const/constskill.h"
#include "game/mission/missioncli.h"
#include "game/mission/missioncli_int.h"
#include "game/ui/game/gmskbar.h"
#include "game/ui/game/gmtip.h"
#include "game/ui/game/gmview.h"
#include "game/ui/game/gmview_int.h"
#include "game/ui/uiroot_fixture_test.h"
#include "testsupport/dx9pump.h"
#include "testsupport/flaticons.h"
#include "testsupport/missionseam.h"
#include "testsupport/ppmshot.h"
#include "testsupport/tempdir.h"
#include "tools/content/artpack/artpack.h"

#ifndef VH_UI_ART_DIR
#error "VH_UI_ART_DIR names the folder of the placeholder art"
#endif
#ifndef VH_SKILL_SHOT_DIR
#error "VH_SKILL_SHOT_DIR names the folder the picture goes to"
#endif

namespace {

::testing::Environment* const s_gmvSkillArchive =
    ::testing::AddGlobalTestEnvironment(new vhtest::DefaultArchiveEnvironment(L"vh_gmview_skill_archive"));

constexpr uint32_t GMV_SKILL_W = 640, GMV_SKILL_H = 480;
constexpr uint32_t GMV_SKILL_PLAYER = 3;
constexpr uint32_t GMV_SKILL_AGENT = 20;

// The game view's per-frame calls, doing nothing: no world is drawn.
const GmViewCalls s_gmvSkillCalls = {
    [](float) {},
    [](float) {},
    [](float) {},
    [](float, MathVec3* eye, MathVec3* lookAt, float* fov) {
        *eye = {0.0f, -400.0f, 200.0f};
        *lookAt = {0.0f, 0.0f, 0.0f};
        *fov = 0.8f;
    },
    [](const MathVec3*, const MathVec3*) {},
    [](float) {},
    [](float, const MathVec3&, const MathVec3&, const MathVec3&, MathVec3* direction) {
        *direction = {0.0f, 1.0f, 0.0f};
    },
    [](float, TArray<HGrModel>*, uint32_t* first, uint32_t* count) { *first = *count = 0; },
    [](uint32_t, const int32_t*) { return 0u; },
    [](float, uint32_t, const HGrModel*) {},
    [](float, TArray<HGrModel>*, TArray<HGrModel>*, uint32_t*, GrColor*) {},
    [](uint32_t, float, float, uint32_t) {},
    [](uint32_t, uint32_t) {},
    [](uint32_t) {},
    [](uint32_t) {},
    [](const TArray<HGrModel>*, const TArray<HGrModel>*, bool, const GrColor*) {},
};

class GmViewSkillDx9Test : public UiRootFrameTest {
protected:
    void SetUp() override {
        m_interface = GR_INTERFACE_DIRECT3D;
        m_windowWidth = GMV_SKILL_W;
        m_windowHeight = GMV_SKILL_H;
        uint32_t failed = 0;
        ASSERT_GT(ArtPackFolder(nullptr, VH_UI_ART_DIR, &failed), 40u);
        ASSERT_EQ(failed, 0u);
        // Eight skills with icons of their own, no elite among them.
        for (uint32_t skill = 1; skill < CONST_SKILLS && m_skills.size() < 8; ++skill) {
            const SkillData* data = ConstSkillGet(skill);
            if (!data->icon || data->type == 0 || (data->flags & SKILLFLAG_ELITE) || data->chapter)
                continue;
            bool shared = false;
            for (const auto& icon : m_icons)
                shared = shared || icon.first == data->icon;
            if (shared)
                continue;
            m_skills.push_back(skill);
            const uint32_t n = static_cast<uint32_t>(m_icons.size());
            m_icons.push_back({data->icon, 0xff000000u | ((40 + 27 * n) << 16) | ((200 - 19 * n) << 8) | (90 + 13 * n)});
        }
        ASSERT_EQ(m_skills.size(), 8u);
        ASSERT_TRUE(vhtest::WriteFlatIcons(m_iconFolder.Path(), m_icons));
        ASSERT_EQ(ArtPackFolder(nullptr, m_iconFolder.Path().c_str(), &failed), 8u);
        ASSERT_EQ(failed, 0u);
        UiRootFrameTest::SetUp();
        IFrameSetScreenMetrics({(float)GMV_SKILL_W, (float)GMV_SKILL_H}, 1.0f);
        FrameSetRect(m_root, {0, 0}, {(float)GMV_SKILL_W, (float)GMV_SKILL_H});
        FrameDefineFont(0, 0, 0, 0, {8, 16}, 0, nullptr, nullptr);
        MissionSeamReset();
        GmViewSetCalls(&s_gmvSkillCalls);
    }
    void TearDown() override {
        if (m_view)
            FrameDestroy(m_view);
        GmViewSetCalls(nullptr);
        MissionSeamReset();
        auto failure = vhtest::CatchAssertion([&] { UiRootFrameTest::TearDown(); });
        EXPECT_FALSE(failure) << failure->expression << " at " << failure->path << ":" << failure->line;
        vhtest::Dx9Shutdown();
    }
    // The controlled character in a game map, its bar holding the skills.
    void EnterWithSkills() {
        MissionSeamState* state = MissionSeamGet();
        state->connected = true;
        state->map = MISSION_CLI_MAP_GAME;
        MissionSeamApply();
        IMissionCliGetContext()->playerId = GMV_SKILL_PLAYER;
        CharPlayer* record = CharTableGrowTo(&ICharCliGetContext()->players, GMV_SKILL_PLAYER, CHAR_PLAYER_ID_MAX);
        ASSERT_TRUE(record);
        record->agentId = GMV_SKILL_AGENT;
        ICharCliGetContext()->playerId = GMV_SKILL_PLAYER;
        ASSERT_EQ(CharCliAgentGetControlled(), GMV_SKILL_AGENT);
        const uint32_t copies[8] = {};
        CharCliSkillOnBarSet(GMV_SKILL_AGENT, 8, m_skills.data(), 8, copies, 1);
        uint32_t flags = 0;
        const auto failure = vhtest::CatchAssertion(
            [&] { m_view = FrameCreate(m_root, FRAME_STYLE_FILL_PARENT, 6, GmViewProc, &flags, L"GmView"); });
        ASSERT_FALSE(failure) << failure->expression << " at " << failure->path << ":" << failure->line;
        ASSERT_TRUE(m_view);
    }
    // Presents frames until the picture holds still with the probes lit.
    std::vector<uint32_t> Shot(const std::function<bool(const std::vector<uint32_t>&)>& probes) {
        GrDevice* device = GrDeviceFromHandle(m_device);
        void* window = GrDeviceGetWindow(device);
        EXPECT_TRUE(window);
        if (!window)
            return {};
        uint32_t shownW = 0, shownH = 0;
        std::vector<uint32_t> last;
        std::vector<uint32_t> shown = vhtest::PresentUntilShown(
            window,
            [&] {
                const GrColor clear = {0xff000000};
                GrDeviceClear(device, GR_CLEAR_COLOR, &clear);
                FrameLayoutPass();
                IFrameContentUpdate(0);
                IFrameRenderDraw(0);
                GrDeviceEndFrame(device);
                vhtest::Dx9PumpMessages();
            },
            [&](const std::vector<uint32_t>& pixels, uint32_t w, uint32_t h) {
                const bool settled = pixels == last;
                last = pixels;
                return w == GMV_SKILL_W && h == GMV_SKILL_H && settled && probes(pixels);
            },
            &shownW, &shownH);
        EXPECT_EQ(shownW, GMV_SKILL_W);
        EXPECT_EQ(shownH, GMV_SKILL_H);
        return shown;
    }
    static uint32_t PixelAt(const std::vector<uint32_t>& picture, int x, int y) {
        // Frame units from the bottom-left; the picture's rows run top-down.
        return picture[(size_t)(GMV_SKILL_H - 1 - y) * GMV_SKILL_W + x] | 0xff000000u;
    }

    std::vector<uint32_t> m_skills;
    std::vector<std::pair<uint32_t, uint32_t>> m_icons;
    vhtest::TempDir m_iconFolder{L"vh_gmview_skill_icons"};
    uint32_t m_view = 0;
};

TEST_F(GmViewSkillDx9Test, TheHudSkillBarOfEightSkillsAndAnOpenTooltip) {
    EnterWithSkills();
    if (HasFatalFailure())
        return;
    const uint32_t bar = FrameGetChild(m_view, GM_VIEW_CHILD_SKILL_BAR);
    ASSERT_TRUE(bar);
    ASSERT_TRUE(FrameHasClass(bar, SkillBarProc));
    FrameSetRect(bar, {176, 16}, {288, 36});
    // The weapon bar beside it draws art that loads in the background: hidden,
    // so that the picture cannot settle before that art arrives (the weapon
    // bar has a read-back test of its own).
    if (const uint32_t weaponBar = FrameGetChild(m_view, 113))
        FrameShow(weaponBar, 0);
    const TipSkillMsgCreate record = {m_skills[3], 0, GM_TIP_SKILL_POWER_RANK, GMV_SKILL_AGENT, 8};
    uint32_t tip = 0;
    const auto failure = vhtest::CatchAssertion(
        [&] { tip = FrameCreate(m_view, 0, 250, GmTipSkillProc, const_cast<TipSkillMsgCreate*>(&record), nullptr); });
    ASSERT_FALSE(failure) << failure->expression << " at " << failure->path << ":" << failure->line;
    const FrameSize tipSize = FrameMeasure(tip, {300, 130});
    FrameSetRect(tip, {176, 70}, {tipSize.width < 288 ? tipSize.width : 288, tipSize.height < 130 ? tipSize.height : 130});
    FrameLayoutPass();

    // The slots' centres, each lit by its own icon: no two alike.
    std::vector<std::pair<int, int>> centres;
    for (uint32_t slot = 0; slot < 8; ++slot) {
        const FrameRect r = FrameFromId(FrameGetChild(bar, slot))->geometry.frameRect;
        centres.push_back({(int)((r.x0 + r.x1) / 2), (int)((r.y0 + r.y1) / 2)});
    }
    const auto distinct = [&](const std::vector<uint32_t>& picture) {
        for (size_t a = 0; a < centres.size(); ++a) {
            const uint32_t pa = PixelAt(picture, centres[a].first, centres[a].second);
            if ((pa & 0xffffff) == 0)
                return false;
            for (size_t b = a + 1; b < centres.size(); ++b) {
                if (pa == PixelAt(picture, centres[b].first, centres[b].second))
                    return false;
            }
        }
        return true;
    };
    const std::vector<uint32_t> shown = Shot(distinct);
    ASSERT_EQ(shown.size(), (size_t)GMV_SKILL_W * GMV_SKILL_H);
    EXPECT_TRUE(distinct(shown)) << "eight lit slots, each its own icon";
    // For tools/checks/check_login_screens.py, against the committed reference.
    vhtest::WritePpmShot(std::string(VH_SKILL_SHOT_DIR) + "/skillhud.ppm", shown, GMV_SKILL_W, GMV_SKILL_H);
}

}  // namespace
