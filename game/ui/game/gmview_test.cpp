#include "game/ui/game/gmview.h"

#include <algorithm>
#include <string>
#include <vector>

#include "engine/controls/ctl.h"
#include "game/mission/missioncli.h"
#include "game/param/param.h"
#include "game/pref/prapi.h"
#include "game/ui/game/gm.h"
#include "game/ui/game/gmapi.h"
#include "game/ui/game/gmhud.h"
#include "game/ui/game/gmhudstat.h"
#include "game/ui/game/gmskbar.h"
#include "game/ui/game/gmskwarmup.h"
#include "game/ui/game/gmview_int.h"
#include "game/ui/game/gmweaponbar.h"
#include "game/const/constmission.h"
#include "game/ui/game/gmwalk_int.h"
#include "game/mission/missioncli_int.h"
#include "game/ui/game/quest/questpage.h"
#include "game/char/charsrv.h"
#include "game/comm/comm.h"
#include "game/ui/game/gmagentdialogue.h"
#include "game/ui/game/gmbundle.h"
#include "game/ui/game/gmdmgmonitor.h"
#include "game/ui/game/gmhelpguide.h"
#include "game/ui/game/gmhint.h"
#include "game/ui/uiframequeue.h"
#include "game/ui/uiroot_fixture_test.h"
#include "testsupport/logcapture.h"
#include "testsupport/missionseam.h"

namespace {

// What the view did, in order, through its replaceable calls.
std::vector<std::string> s_gmvTrace;
// The agent the recording pick answers, and its count of picks.
uint32_t s_gmvPickAgent;
// The camera the recording camera reports.
MathVec3 s_gmvEye{0.0f, -400.0f, 200.0f};
MathVec3 s_gmvLookAt{0.0f, 0.0f, 0.0f};

void GmvNote(const std::string& what) {
    s_gmvTrace.push_back(what);
}

const GmViewCalls s_gmvCalls = {
    [](float) { GmvNote("walk"); },
    [](float) { GmvNote("av"); },
    [](float) { GmvNote("progress"); },
    [](float, MathVec3* eye, MathVec3* lookAt, float* fov) {
        GmvNote("camera");
        *eye = s_gmvEye;
        *lookAt = s_gmvLookAt;
        *fov = 0.8f;
    },
    [](const MathVec3*, const MathVec3*) { GmvNote("viewRay"); },
    [](float) { GmvNote("modelUpdate"); },
    [](float, const MathVec3&, const MathVec3&, const MathVec3&, MathVec3* direction) {
        GmvNote("mapUpdate");
        *direction = {0.0f, 1.0f, 0.0f};
    },
    [](float, TArray<HGrModel>*, uint32_t* first, uint32_t* count) {
        GmvNote("collect");
        *first = *count = 0;
    },
    [](uint32_t kind, const int32_t*) {
        GmvNote("pick " + std::to_string(kind));
        return s_gmvPickAgent;
    },
    [](float, uint32_t, const HGrModel*) { GmvNote("reflection"); },
    [](float, TArray<HGrModel>*, TArray<HGrModel>*, uint32_t*, GrColor*) { GmvNote("renderBegin"); },
    [](uint32_t, float, float, uint32_t) { GmvNote("projection"); },
    [](uint32_t, uint32_t file) { GmvNote("cursor " + std::to_string(file)); },
    [](uint32_t mask) { GmvNote("plate " + std::to_string(mask)); },
    [](uint32_t mask) { GmvNote("near " + std::to_string(mask)); },
    [](const TArray<HGrModel>*, const TArray<HGrModel>*, bool, const GrColor*) { GmvNote("postProcess"); },
};

// The walking controller's world in these tests: no controlled agent, no
// ground under the cursor, and requests that go nowhere (its own tests
// record them).
const GmWalkWorld s_gmvWalkWorld = {
    []() -> uint32_t { return 0; },
    [](uint32_t) { return false; },
    [](uint32_t, MathVec2* position, uint32_t* plane) {
        *position = {0.0f, 0.0f};
        *plane = 0;
    },
    []() { return MathVec2{1.0f, 0.0f}; },
    [](uint32_t) { return true; },
    []() { return MathVec2{1.0f, 0.0f}; },
    [](uint32_t, bool) {},
    [](uint32_t) { return false; },
    []() { return false; },
    []() {},
    [](float, float, MathVec3*, uint32_t*) { return false; },
    [](const MathVec3&, uint32_t) {},
    [](uint32_t) { return false; },
    [](uint32_t, MathVec3*, uint32_t*) { return false; },
    [](float, float, float, float, float, bool) {},
    [](float, float, uint32_t) {},
    [](float, float) {},
    [](float) {},
    []() {},
    [](float, float, uint32_t) {},
};

// The names of the stand-in calls logged, in order.
std::vector<std::wstring> StandIns(const vhtest::LogCapture& capture) {
    std::vector<std::wstring> out;
    for (const auto& line : capture.Lines())
        if (line.second.rfind(L"Stand-in: GmCam", 0) == 0 || line.second.rfind(L"Stand-in: GmWalk", 0) == 0)
            out.push_back(line.second.substr(10));
    return out;
}

class GmViewTest : public UiRootFrameTest {
protected:
    void SetUp() override {
        UiRootFrameTest::SetUp();
        MissionSeamReset();
        s_gmvTrace.clear();
        s_gmvPickAgent = 0;
        s_gmvEye = {0.0f, -400.0f, 200.0f};
        GmViewSetCalls(&s_gmvCalls);
        GmWalkSetTestHooks(&s_gmvWalkWorld);
    }
    void TearDown() override {
        if (m_view)
            FrameDestroy(m_view);
        GmViewSetCalls(nullptr);
        GmWalkSetTestHooks(nullptr);
        ParamSetFlag(PARAM_FLAG_PERF, 0);
        MissionSeamReset();
        UiRootFrameTest::TearDown();
    }

    void Enter(bool observer, uint32_t createFlags = 0, uint32_t map = 1) {
        MissionSeamState* state = MissionSeamGet();
        state->connected = true;
        state->observer = observer;
        state->map = map;
        MissionSeamApply();
        uint32_t flags = createFlags;
        m_view = FrameCreate(m_root, FRAME_STYLE_FILL_PARENT, 6, GmViewProc, &flags, L"GmView");
    }
    uint32_t Child(uint32_t code) { return FrameGetChild(m_view, code); }
    void To(uint32_t msg, void* param, void* out = nullptr) {
        const auto failure = vhtest::CatchAssertion([&] { IFrameSend(FrameFromId(m_view), msg, param, out); });
        if (failure)
            ADD_FAILURE() << msg << ": " << failure->expression << " at " << failure->path << ":" << failure->line;
    }
    void Tick() {
        FrameMsgTick tick = {0.02f, 0.025f};
        To(FRAME_MSG_TICK, &tick);
    }
    void Update() {
        uint32_t result[2] = {0, 0};
        FrameMsgUpdate update = {0.02f, 0.025f, result};
        To(FRAME_MSG_UPDATE, &update);
    }
    void PreRender() {
        float seconds = 0.02f;
        To(FRAME_MSG_PRE_RENDER, &seconds);
    }
    void Mouse(uint32_t msg, uint32_t button, uint32_t buttons, float x, float y, uint32_t over = 1) {
        FrameMsgMouse mouse = {button, 0, x, y, over, buttons, 0};
        To(msg, &mouse);
    }

    uint32_t m_view = 0;
};

// The HUD the view builds for a player and for an observer.
TEST_F(GmViewTest, ObserversGetTheirOwnHudAndTable) {
    struct Case {
        bool observer;
        uint32_t tableCount;
        uint32_t playerControl;   // NpcDialogue1 (92): players only
        uint32_t observerPanel;   // ObserveAuto (86): observers only
    };
    const Case cases[] = {{false, 26, 1, 0}, {true, 9, 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.observer ? "observer" : "player");
        Enter(c.observer);
        GmHudTable table = {};
        FrameBroadcastMessage(GM_MSG_GET_HUD_TABLE, nullptr, &table);
        EXPECT_EQ(table.frameId, m_view);
        EXPECT_EQ(table.count, c.tableCount);
        EXPECT_EQ(table.firstHandleCode, 135u);
        EXPECT_EQ(Child(92) != 0, c.playerControl != 0);
        EXPECT_EQ(Child(113) != 0, c.playerControl != 0);  // the weapon bar
        EXPECT_EQ(Child(86) != 0, c.observerPanel != 0);
        EXPECT_EQ(Child(88) != 0, c.observerPanel != 0);
        // Both get the chat, the download status, the clock, the start menu
        // bar and the target.
        EXPECT_TRUE(Child(12));
        EXPECT_TRUE(FrameHasClass(Child(77), DnStatProc));
        EXPECT_TRUE(FrameHasClass(Child(15), StClockProc));
        EXPECT_TRUE(Child(110));
        EXPECT_TRUE(Child(111));
        // Without the performance flag no "Perf" window.
        EXPECT_FALSE(Child(GM_VIEW_CHILD_PERF));
        // The trade button starts hidden by game logic.
        if (!c.observer) {
            EXPECT_EQ(GmViewGetHideByte(GM_VIEW_CHILD_TRADE) & (1u << GM_VIEW_SHOW_LOGIC), 1u);
            EXPECT_FALSE(FrameIsShown(Child(GM_VIEW_CHILD_TRADE)));
        }
        FrameDestroy(m_view);
        m_view = 0;
    }
    EXPECT_ASSERTS(GmViewGetHudTable(7, nullptr), "create");
}

// The weapon bar is left out only on a restricted map in a game map.
TEST_F(GmViewTest, TheWeaponBarIsAbsentOnARestrictedGameMap) {
    uint32_t restricted = MISSIONS;
    uint32_t open = MISSIONS;
    for (uint32_t map = 0; map < MISSIONS; ++map) {
        const bool isRestricted = ConstMissionGet(map)->category == MISSION_CATEGORY_RESTRICTED;
        if (isRestricted && restricted == MISSIONS)
            restricted = map;
        if (!isRestricted && open == MISSIONS)
            open = map;
    }
    ASSERT_LT(restricted, MISSIONS);
    ASSERT_LT(open, MISSIONS);
    const struct {
        const char* name;
        uint32_t kind, mapId;
        bool bar;
    } cases[] = {
        {"restricted game map", MISSION_CLI_MAP_GAME, restricted, false},
        {"restricted outpost", MISSION_CLI_MAP_OUTPOST, restricted, true},
        {"other game map", MISSION_CLI_MAP_GAME, open, true},
    };
    for (const auto& c : cases) {
        MissionSeamGet()->mapId = c.mapId;
        Enter(false, 0, c.kind);
        EXPECT_EQ(Child(113) != 0, c.bar) << c.name;
        if (Child(113)) {
            EXPECT_TRUE(FrameHasClass(Child(113), WeaponBarProc)) << c.name;
        }
        FrameDestroy(m_view);
        m_view = 0;
    }
}

TEST_F(GmViewTest, ThePerformanceFlagAddsThePerfWindow) {
    ParamSetFlag(PARAM_FLAG_PERF, 1);
    Enter(false);
    EXPECT_TRUE(Child(GM_VIEW_CHILD_PERF));
}

// The name plates the two name displays (flag preferences 89 and 90) ask
// for, by map and mode.
TEST_F(GmViewTest, NameDisplaysChooseThePlateMask) {
    struct Case {
        uint32_t map;
        bool observer;
        uint32_t namesA, namesB;
        uint32_t mask;
    };
    const Case cases[] = {
        {MISSION_CLI_MAP_GAME, false, 0, 0, 0},
        {MISSION_CLI_MAP_GAME, false, 0, 1, 8200},
        {MISSION_CLI_MAP_OUTPOST, false, 0, 1, 33554433},
        {MISSION_CLI_MAP_OUTPOST, false, 1, 0, 1696},
        {MISSION_CLI_MAP_GAME, true, 1, 0, 134219411},
        {MISSION_CLI_MAP_GAME, false, 1, 0, 167773843},
        {MISSION_CLI_MAP_GAME, false, 1, 1, 167773843 | 8200},
        {MISSION_CLI_MAP_OUTPOST, true, 1, 1, 1696 | 33554433},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.map << " " << c.observer << " " << c.namesA << c.namesB);
        PrefSetFlag(89, c.namesA);
        PrefSetFlag(90, c.namesB);
        s_gmvTrace.clear();
        Enter(c.observer, 0, c.map);
        std::vector<std::string> masks;
        for (const std::string& line : s_gmvTrace)
            if (line.rfind("plate", 0) == 0 || line.rfind("near", 0) == 0)
                masks.push_back(line);
        // The near plates stay at their default without preference 59.
        EXPECT_EQ(masks, (std::vector<std::string>{"near 1028", "plate " + std::to_string(c.mask)}));
        FrameDestroy(m_view);
        m_view = 0;
    }
    PrefSetFlag(89, 0);
    PrefSetFlag(90, 0);
}

// Leaving the map: the walking controller and the camera start over, the
// layout size is forgotten and the game hears that play ended without a
// quit request.
TEST_F(GmViewTest, DestroyResetsAndTellsTheGame) {
    Enter(false);
    FrameSize size = {321.0f, 123.0f};
    To(FRAME_MSG_LAYOUT, &size);
    FrameSize remembered;
    GmViewGetSize(&remembered);
    EXPECT_EQ(remembered.width, 321.0f);
    EXPECT_EQ(remembered.height, 123.0f);
    static std::vector<std::pair<uint32_t, uint32_t>> s_done;
    s_done.clear();
    const uint32_t listener = FrameCreate(
        m_root, 0, 0,
        [](const FrameMsgHdr* hdr, void* param, void* out) {
            if (hdr->msgId == FRAME_MSG_CREATE)
                FrameRegisterBroadcast(hdr->frameId, UI_MSG_ENTER_GAME_DONE);
            if (hdr->msgId == UI_MSG_ENTER_GAME_DONE) {
                const auto* words = static_cast<const uint32_t*>(param);
                s_done.push_back({words[0], words[1]});
                return 0;
            }
            return FrameDefProc(hdr, param, out);
        },
        nullptr, nullptr);
    vhtest::LogCapture capture;
    FrameDestroy(m_view);
    m_view = 0;
    EXPECT_EQ(StandIns(capture), (std::vector<std::wstring>{L"GmCamReset()"}));
    EXPECT_EQ(GmWalkGetPlayer(), 0u);
    EXPECT_EQ(s_done, (std::vector<std::pair<uint32_t, uint32_t>>{{0, 0}}));
    GmViewGetSize(&remembered);
    EXPECT_EQ(remembered.width, FrameGetScreenSize().width);
    EXPECT_NE(remembered.width, 321.0f);
    FrameDestroy(listener);
}

// The state reset at creation, in its order on the camera; the walking
// controller serves the player after it, and an observer's never hears of
// one.
TEST_F(GmViewTest, ResetStateRunsInOrder) {
    struct Case {
        bool observer;
        std::vector<std::wstring> calls;
        uint32_t walkPlayer;
    };
    const Case cases[] = {
        {false,
         {L"GmCamSetAgent(0)", L"GmCamReset()", L"GmCamSetMode(7, 0)", L"GmCamSetMode(8, 0)", L"GmCamSetMode(9, 0)",
          L"GmCamSetInvertY(0)"},
         12},
        {true,
         {L"GmCamSetAgent(0)", L"GmCamReset()", L"GmCamSetMode(7, 1)", L"GmCamSetMode(8, 1)", L"GmCamSetMode(9, 0)",
          L"GmCamSetInvertY(0)"},
         0},
    };
    // An observer's camera follows by default (flag preference 24).
    for (const Case& c : cases) {
        SCOPED_TRACE(c.observer ? "observer" : "player");
        vhtest::LogCapture capture;
        IMissionCliGetContext()->playerId = 12;
        Enter(c.observer);
        EXPECT_EQ(StandIns(capture), c.calls);
        EXPECT_EQ(GmWalkGetPlayer(), c.walkPlayer);
        FrameDestroy(m_view);
        m_view = 0;
        EXPECT_EQ(GmWalkGetPlayer(), 0u);
    }
}

// Started letterboxed: the HUD hidden, the score summary 100 units lower,
// and no post-processing pass until a cinematic begins.
TEST_F(GmViewTest, ALetterboxedStartHidesTheHudUntilTheCinematic) {
    Enter(false, GM_VIEW_CREATE_HUD_HIDDEN);
    EXPECT_EQ(GmViewGetFlags() & (GM_VIEW_FLAG_LETTERBOX | GM_VIEW_FLAG_HUD_HIDDEN),
              uint32_t(GM_VIEW_FLAG_LETTERBOX | GM_VIEW_FLAG_HUD_HIDDEN));
    for (uint32_t code : {12u, 85u, 110u}) {
        EXPECT_TRUE(GmViewGetHideByte(code) & (1u << GM_VIEW_SHOW_HUD)) << code;
        EXPECT_FALSE(FrameIsShown(Child(code))) << code;
    }

    // A score summary that wants 200 x 40.
    const uint32_t score = FrameCreate(
        m_view, 0, GM_VIEW_CHILD_SCORE,
        [](const FrameMsgHdr* hdr, void* param, void* out) {
            if (hdr->msgId == FRAME_MSG_MEASURE) {
                *static_cast<FrameMsgMeasure*>(param)->size = {200.0f, 40.0f};
                return 1;
            }
            return FrameDefProc(hdr, param, out);
        },
        nullptr, nullptr);
    auto scoreTop = [&](uint32_t height) {
        FrameSize size = {800.0f, (float)height};
        To(FRAME_MSG_LAYOUT, &size);
        // Centred, at its measured size: left, bottom, right, top edges
        // (y grows upwards).
        FramePosition placed;
        FrameGetPosition(score, &placed);
        EXPECT_EQ(placed.c0, 300.0f);
        EXPECT_EQ(placed.c2, 500.0f);
        EXPECT_EQ(placed.c3 - placed.c1, 40.0f);
        return placed.c3;
    };
    EXPECT_EQ(scoreTop(600), 600.0f - 195.0f);

    s_gmvTrace.clear();
    To(FRAME_MSG_RENDER, nullptr);
    EXPECT_TRUE(s_gmvTrace.empty());

    FrameBroadcastMessage(GM_VIEW_MSG_CINEMATIC_BEGIN, nullptr, nullptr);
    EXPECT_FALSE(GmViewGetFlags() & GM_VIEW_FLAG_LETTERBOX);
    EXPECT_EQ(scoreTop(600), 600.0f - 95.0f);
    s_gmvTrace.clear();
    To(FRAME_MSG_RENDER, nullptr);
    EXPECT_EQ(s_gmvTrace, std::vector<std::string>{"postProcess"});
}

// One tick, one update and one pre-render, each in its order; an observer
// does not walk.
TEST_F(GmViewTest, TickUpdateAndPreRenderRunInOrder) {
    for (bool observer : {false, true}) {
        SCOPED_TRACE(observer ? "observer" : "player");
        Enter(observer);
        s_gmvTrace.clear();
        Tick();
        if (observer)
            EXPECT_EQ(s_gmvTrace, (std::vector<std::string>{"av", "progress"}));
        else
            EXPECT_EQ(s_gmvTrace, (std::vector<std::string>{"walk", "av", "progress"}));
        s_gmvTrace.clear();
        Update();
        EXPECT_EQ(s_gmvTrace, (std::vector<std::string>{"camera", "projection", "viewRay"}));
        s_gmvTrace.clear();
        PreRender();
        EXPECT_EQ(s_gmvTrace,
                  (std::vector<std::string>{"projection", "modelUpdate", "mapUpdate", "collect", "reflection",
                                            "renderBegin"}));
        FrameDestroy(m_view);
        m_view = 0;
    }
}

// The hover pick runs on every fourth pre-render while the cursor is over
// the world; the cursor changes only when the picked view type does.
TEST_F(GmViewTest, TheHoverPickRunsOnEveryFourthFrame) {
    Enter(false);
    s_gmvEye = s_gmvLookAt;  // no projection at message start to muddle the trace
    Update();
    Mouse(FRAME_MSG_MOUSE_MOVE, 5, 0, 100.0f, 80.0f);
    auto picks = [&](unsigned frames) {
        s_gmvTrace.clear();
        for (unsigned i = 0; i < frames; ++i)
            PreRender();
        std::vector<std::string> out;
        for (const std::string& line : s_gmvTrace)
            if (line.rfind("pick", 0) == 0 || line.rfind("cursor", 0) == 0)
                out.push_back(line);
        return out;
    };
    // No agent under the cursor from the start: the cursor stays as it is.
    EXPECT_EQ(picks(8), (std::vector<std::string>{"pick 100673243", "pick 100673243"}));
    // An agent: the agent cursor once, however often it is picked again.
    s_gmvPickAgent = 5;
    EXPECT_EQ(picks(12), (std::vector<std::string>{"pick 100673243", "cursor 9075", "pick 100673243",
                                                   "pick 100673243"}));
    // Gone again: back to none.
    s_gmvPickAgent = 0;
    EXPECT_EQ(picks(4), (std::vector<std::string>{"pick 100673243", "cursor 0"}));
    // Off the world no pick at all.
    Mouse(FRAME_MSG_MOUSE_MOVE, 5, 0, 100.0f, 80.0f, 0);
    EXPECT_TRUE(picks(8).empty());
}

// An eye on its look-at point never reaches the projection at the start of
// a message; the update still applies it.
TEST_F(GmViewTest, AnEyeOnItsTargetSkipsTheProjectionAtMessageStart) {
    Enter(false);
    s_gmvEye = s_gmvLookAt;
    Update();
    s_gmvTrace.clear();
    Tick();
    PreRender();
    for (const std::string& line : s_gmvTrace)
        EXPECT_NE(line, "projection");
    s_gmvTrace.clear();
    Update();
    EXPECT_EQ(s_gmvTrace, (std::vector<std::string>{"camera", "projection", "viewRay"}));
    // A camera that looks somewhere is projected before the next message.
    s_gmvEye = {1.0f, 2.0f, 3.0f};
    Update();
    s_gmvTrace.clear();
    Tick();
    EXPECT_EQ(s_gmvTrace.front(), "projection");
}

// Clicks on the world walk for players only: the walking controller casts
// its ray from the cursor for a player's click, never for an observer's.
TEST_F(GmViewTest, ObserversNeverWalkOnAClick) {
    static std::vector<std::string> s_rays;
    GmWalkWorld world = s_gmvWalkWorld;
    world.groundAt = [](float x, float y, MathVec3*, uint32_t*) {
        s_rays.push_back(std::to_string((int)x) + "," + std::to_string((int)y));
        return false;
    };
    GmWalkSetTestHooks(&world);
    for (bool observer : {false, true}) {
        SCOPED_TRACE(observer ? "observer" : "player");
        s_rays.clear();
        IMissionCliGetContext()->playerId = 12;
        Enter(observer);
        Mouse(FRAME_MSG_MOUSE_DOWN, 0, 1, 50.0f, 60.0f);
        Mouse(FRAME_MSG_MOUSE_UP, 0, 0, 50.0f, 60.0f);
        EXPECT_EQ(s_rays, observer ? std::vector<std::string>{} : std::vector<std::string>{"50,60"});
        FrameDestroy(m_view);
        m_view = 0;
    }
}

// A camera far out of the world logs the frustum it got and goes on.
TEST_F(GmViewTest, AnInvalidFrustumIsLoggedAndRenderingGoesOn) {
    Enter(false);
    vhtest::LogCapture capture;
    Update();
    EXPECT_EQ(capture.Count(LOG_DIAGNOSTIC, L"Invalid frustum:"), 0u);
    s_gmvEye = {3e7f, 3e7f, 3e7f};
    s_gmvLookAt = {-3e7f, -3e7f, 0.0f};
    Update();
    EXPECT_EQ(capture.Count(LOG_DIAGNOSTIC, L"Invalid frustum:"), 1u);
    EXPECT_EQ(capture.Count(LOG_DIAGNOSTIC, L"Point "), 8u);
    EXPECT_EQ(capture.Count(LOG_DIAGNOSTIC, L"Fov = "), 2u);
    s_gmvTrace.clear();
    PreRender();
    To(FRAME_MSG_RENDER, nullptr);
    EXPECT_EQ(s_gmvTrace.back(), "postProcess");
}

// The wheel and mouse drags move the camera, except under a full-screen
// world map.
TEST_F(GmViewTest, WheelAndDragsGoToTheCamera) {
    Enter(false);
    vhtest::LogCapture capture;
    FrameMsgMouse wheel = {(uint32_t)-240, 0, 0.0f, 0.0f, 1, 0, 0};
    To(FRAME_MSG_MOUSE_WHEEL, &wheel);
    Mouse(FRAME_MSG_MOUSE_MOTION, 5, 4, 3.0f, -2.0f);
    GmViewShowWorldMap(m_view, true);
    FrameMsgTimer opened = {1, 0.3f};
    To(FRAME_MSG_TIMER, &opened);
    To(FRAME_MSG_MOUSE_WHEEL, &wheel);
    Mouse(FRAME_MSG_MOUSE_DOWN, 2, 4, 10.0f, 10.0f);  // no mouse look under the map
    std::vector<std::wstring> camera;
    for (const std::wstring& call : StandIns(capture))
        if (call.rfind(L"GmCam", 0) == 0)
            camera.push_back(call);
    EXPECT_EQ(camera, (std::vector<std::wstring>{L"GmCamWheel(-2.00)", L"GmCamMouse(4, 3.0, -2.0)"}));
}

// The world map: opening, closing, and a toggle while closing opens it
// again; once open the HUD hides for it.
TEST_F(GmViewTest, AWorldMapToggledWhileClosingOpensAgain) {
    Enter(false);
    GmViewToggleWorldMap(m_view);
    const uint32_t map = Child(GM_VIEW_CHILD_WORLD_MAP);
    ASSERT_TRUE(map);
    EXPECT_EQ(FrameGetUserData(map), 0u);
    FrameMsgTimer timer = {1, 0.3f};
    To(FRAME_MSG_TIMER, &timer);
    EXPECT_EQ(FrameGetUserData(map), 2u);
    EXPECT_TRUE(GmViewIsWorldMapFull(m_view));
    EXPECT_TRUE(GmViewGetHideByte(12) & (1u << GM_VIEW_SHOW_WORLD_MAP));
    GmViewToggleWorldMap(m_view);  // closing
    EXPECT_EQ(FrameGetUserData(map), 1u);
    EXPECT_FALSE(GmViewGetFlags() & GM_VIEW_FLAG_WORLD_MAP_FULL);
    EXPECT_FALSE(GmViewGetHideByte(12) & (1u << GM_VIEW_SHOW_WORLD_MAP));
    GmViewToggleWorldMap(m_view);  // while closing: opening again, the same window
    EXPECT_EQ(Child(GM_VIEW_CHILD_WORLD_MAP), map);
    EXPECT_EQ(FrameGetUserData(map), 0u);
    FrameSetUserData(map, 7);
    EXPECT_ASSERTS(GmViewToggleWorldMap(m_view), "No valid case for switch variable '\"\"'");
}

TEST_F(GmViewTest, HideReasonsAddUp) {
    Enter(false);
    const uint32_t chat = Child(12);
    GmViewSetChildHidden(m_view, 12, true, GM_VIEW_SHOW_USER);
    ASSERT_TRUE(FrameIsShown(chat));
    GmViewSetChildHidden(m_view, 12, false, GM_VIEW_SHOW_LOGIC);
    GmViewSetHudHidden(m_view, GM_VIEW_SHOW_HUD, false);
    GmViewSetHudHidden(m_view, GM_VIEW_SHOW_HUD, true);
    EXPECT_FALSE(FrameIsShown(chat));  // still hidden by game logic
    GmViewSetChildHidden(m_view, 12, true, GM_VIEW_SHOW_LOGIC);
    EXPECT_TRUE(FrameIsShown(chat));
    EXPECT_ASSERTS(GmViewSetChildHidden(m_view, GM_VIEW_CONTROL_TERM, true, 0),
                   "controlCode < CONTROL_DIRECTLY_MAPPED_TERM");
    EXPECT_ASSERTS(GmViewSetChildHidden(m_view, 12, true, GM_VIEW_SHOW_TYPES), "showType < SHOW_TYPES");
    EXPECT_ASSERTS(GmViewSetHudHidden(m_view, GM_VIEW_SHOW_USER, true), "No valid case for switch variable '\"\"'");
}

// ---------------------------------------------------------------------------
// Floating dialogs.

constexpr uint32_t GMV_ROW_ATTRIBUTES = 8;  // remembered, window preference 54
constexpr uint32_t GMV_ROW_ANNOUNCEMENT = 7;  // no window preference
constexpr uint32_t GMV_ROW_AUTO_TOURN = 9;  // not remembered, window preference 55

// The row "Quest" is the quest log: its list, detail view, heading, caption
// and (hidden while nothing is selected) abandon button.
// The "SkillBar" row is the skill bar of the controlled character: in an
// outpost its clicks ask for the deck builder (style 0x2000), elsewhere not.
// "SkillWarmup" and "SkillMonitor" are the warm-up bar and the monitor.
TEST_F(GmViewTest, TheSkillBarRowIsTheSkillBar) {
    const struct {
        uint32_t map, styles;
    } cases[] = {{MISSION_CLI_MAP_OUTPOST, 0xE000}, {MISSION_CLI_MAP_GAME, 0xC000}};
    for (const auto& c : cases) {
        Enter(false, 0, c.map);
        const uint32_t bar = Child(GM_VIEW_CHILD_SKILL_BAR);
        ASSERT_TRUE(bar) << c.map;
        EXPECT_TRUE(FrameHasClass(bar, SkillBarProc)) << c.map;
        EXPECT_EQ(FrameTestStyles(bar, 0x1F000), c.styles) << c.map;
        for (uint32_t slot = 0; slot < 8; ++slot)
            EXPECT_TRUE(FrameHasClass(FrameGetChild(bar, slot), SkillSlotProc)) << slot;
        EXPECT_EQ(FrameTestStyles(FrameGetChild(bar, 0), 0x1F000), c.styles & SKILL_BAR_SLOT_STYLES) << c.map;
        EXPECT_TRUE(FrameHasClass(Child(104), SkillWarmupProc));
        EXPECT_TRUE(FrameHasClass(Child(102), SkillMonitorProc));
        FrameDestroy(m_view);
        m_view = 0;
    }
}

TEST_F(GmViewTest, TheQuestRowIsTheQuestLog) {
    Enter(false);
    const uint32_t quest = GmViewShowDialog(m_view, 39, true, nullptr);
    ASSERT_TRUE(quest);
    EXPECT_EQ(FrameGetCode(quest), 57u);
    for (uint32_t code : {QUEST_LOG_CHILD_ABANDON, QUEST_LOG_CHILD_LIST, QUEST_LOG_CHILD_HEADING,
                          QUEST_LOG_CHILD_CAPTION, QUEST_LOG_CHILD_DETAIL})
        EXPECT_TRUE(FrameGetChild(quest, code)) << code;
    EXPECT_TRUE(CtlViewGetPage(FrameGetChild(quest, QUEST_LOG_CHILD_LIST)));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(quest, QUEST_LOG_CHILD_ABANDON)));
    EXPECT_EQ(GmViewShowDialog(m_view, 39, false, nullptr), 0u);
}

TEST_F(GmViewTest, AnOpenDialogIsKeptOrRebuilt) {
    Enter(false);
    const uint32_t first = GmViewShowDialog(m_view, GMV_ROW_ATTRIBUTES, true, nullptr);
    ASSERT_TRUE(first);
    EXPECT_EQ(FrameGetCode(first), 26u);
    EXPECT_EQ(GmViewShowDialog(m_view, GMV_ROW_ATTRIBUTES, true, nullptr), first);
    EXPECT_TRUE(FrameIsValid(first));
    int param = 1;
    const uint32_t rebuilt = GmViewShowDialog(m_view, GMV_ROW_ATTRIBUTES, true, &param);
    EXPECT_NE(rebuilt, first);
    EXPECT_EQ(Child(26), rebuilt);
    EXPECT_EQ(GmViewShowDialog(m_view, GMV_ROW_ATTRIBUTES, false, nullptr), 0u);
    EXPECT_FALSE(Child(26));
    // Toggling opens what is closed and closes what is open.
    EXPECT_TRUE(GmViewToggleDialog(m_view, GMV_ROW_ATTRIBUTES, nullptr));
    EXPECT_FALSE(GmViewToggleDialog(m_view, GMV_ROW_ATTRIBUTES, nullptr));
    EXPECT_ASSERTS(GmViewShowDialog(m_view, GM_DIALOGS, true, nullptr), "dialog < arrsize(s_floatingDialogs)");
}

// Opening and closing keep the shown bit of a remembered row's window
// preference (and broadcast it); other rows leave their preference alone.
TEST_F(GmViewTest, DialogsRoundTripThroughTheWindowPreferences) {
    Enter(false);
    static std::vector<uint32_t> s_windowPrefs;
    s_windowPrefs.clear();
    const uint32_t listener = FrameCreate(
        m_root, 0, 0,
        [](const FrameMsgHdr* hdr, void* param, void* out) {
            if (hdr->msgId == FRAME_MSG_CREATE)
                FrameRegisterBroadcast(hdr->frameId, PREF_MSG_WINDOW);
            if (hdr->msgId == PREF_MSG_WINDOW) {
                s_windowPrefs.push_back(static_cast<const PrefMsgWindow*>(param)->pref);
                return 0;
            }
            return FrameDefProc(hdr, param, out);
        },
        nullptr, nullptr);
    struct Case {
        uint32_t row;
        uint32_t pref;
        bool remembered;
    };
    for (const Case& c : {Case{GMV_ROW_ATTRIBUTES, 54, true}, Case{GMV_ROW_AUTO_TOURN, 55, false}}) {
        SCOPED_TRACE(c.row);
        s_windowPrefs.clear();
        GmViewShowDialog(m_view, c.row, true, nullptr);
        EXPECT_EQ(PrefGetWindowShown(c.pref), c.remembered ? 1u : 0u);
        GmViewShowDialog(m_view, c.row, false, nullptr);
        EXPECT_EQ(PrefGetWindowShown(c.pref), 0u);
        const std::vector<uint32_t> broadcast =
            c.remembered ? std::vector<uint32_t>{c.pref, c.pref} : std::vector<uint32_t>{};
        EXPECT_EQ(s_windowPrefs, broadcast);
    }
    FrameDestroy(listener);
}

// A dialog comes up where its window preference says; one without keeps
// the form's place.
TEST_F(GmViewTest, ADialogTakesItsPlaceFromItsPreference) {
    Enter(false);
    PrefWindowRecord record;
    PrefGetWindow(54, &record);
    FramePosition wanted;
    PrefWindowToPosition(record, &wanted);
    const uint32_t attributes = GmViewShowDialog(m_view, GMV_ROW_ATTRIBUTES, true, nullptr);
    FramePosition got;
    FrameGetPosition(attributes, &got);
    EXPECT_EQ(got.flags, wanted.flags);
    EXPECT_EQ(got.c0, wanted.c0);
    EXPECT_EQ(got.c1, wanted.c1);

    // The announcement: the position the form gave it stays.
    FramePosition formPlace;
    const uint32_t probe = FrameCreate(m_view, 0, 25, FrameDefProc, nullptr, L"Announcement");
    FrameApplyForm(m_view, L"GmView-Dialog");
    FrameGetPosition(probe, &formPlace);
    FrameDestroy(probe);
    // Its create parameter is the coded text it shows.
    const std::wstring text(TextEncodeId(823));
    const uint32_t announcement =
        GmViewShowDialog(m_view, GMV_ROW_ANNOUNCEMENT, true, const_cast<wchar_t*>(text.c_str()));
    FrameGetPosition(announcement, &got);
    EXPECT_EQ(got.flags, formPlace.flags);
    EXPECT_EQ(got.c0, formPlace.c0);
    EXPECT_EQ(got.c1, formPlace.c1);
}

// At map entry the remembered rows come back: the hero commanders (rows
// 0..6) never do, the minions window (row 28) and the attributes (row 8,
// start-menu item 1) do.
TEST_F(GmViewTest, MapEntryReopensTheRememberedDialogs) {
    for (uint32_t pref : {51u, 52u, 97u, 93u, 54u, 55u})
        PrefSetWindowShown(pref, 1);
    Enter(false);
    for (uint32_t code = 18; code <= 24; ++code)
        EXPECT_FALSE(Child(code)) << code;
    EXPECT_TRUE(Child(46));
    EXPECT_TRUE(Child(26));
    EXPECT_FALSE(Child(27));  // not remembered
    // The commanders' shown bits are kept.
    EXPECT_EQ(PrefGetWindowShown(51), 1u);
}

// ---------------------------------------------------------------------------
// Helpers.

TEST(GmApiTest, DisplaySecondsFollowTheLength) {
    EXPECT_FLOAT_EQ(GmTextGetDisplaySeconds(L"12345678901234567890"), 2.5f);
    EXPECT_FLOAT_EQ(GmTextGetDisplaySeconds(L""), 1.0f);
    EXPECT_ASSERTS(GmTextGetDisplaySeconds(nullptr), "text");
}

TEST(GmApiTest, ItemTypeTexts) {
    struct Case {
        uint32_t type, flags, text;
    };
    const Case cases[] = {
        {0, 0, 8629},           {19, 0x10000, 53717},   {2, 0x10000, 8624},      {2, 0x100000, 8636},
        {2, 0, 100298},         {2, 0x110000, 8624},    {36, 0x100000, 39540},   {12, 0x100000, 39659},
        {22, 0x10000, 100298},  {24, 0x110000, 39661},  {3, 0x110000, 100298},   {5, 0x4000000, 39906},
        {32, 0x10000, 21694},   {27, 0x100000, 8640},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GmItemTypeText(c.type, c.flags), c.text) << c.type << " " << std::hex << c.flags;
}

TEST(GmApiTest, PairTables) {
    struct Case {
        uint32_t kind, count;
        PrefMapping fourth;
    };
    const Case cases[] = {{16, 3, {}}, {17, 8, {3, 7}}, {18, 3, {}}, {5, 0, {}}, {0, 2, {}}};
    for (const Case& c : cases) {
        const PrefMapping* pairs = nullptr;
        uint32_t count = 99;
        GmGetPairTable(c.kind, &pairs, &count);
        EXPECT_EQ(count, c.count) << c.kind;
        if (c.count > 3) {
            EXPECT_EQ(pairs[3].clientValue, c.fourth.clientValue);
            EXPECT_EQ(pairs[3].storedValue, c.fourth.storedValue);
            EXPECT_EQ(pairs[7].clientValue, 7u);
            EXPECT_EQ(pairs[7].storedValue, 6u);
        }
    }
}

}  // namespace

namespace {

std::vector<std::wstring> s_gmvChatNames;
int GmvChatProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == CHAR_MSG_AGENT_MESSAGE) {
        s_gmvChatNames.emplace_back(static_cast<const CommAgentChatLine*>(param)->name);
        return 1;
    }
    return FrameDefProc(hdr, param, out);
}

// The HUD's notes in the view: an NPC line with a byte goes to
// "NpcDialogue1", one without to "NpcDialogue2" with the portrait on the
// right (the shown one tells the chat log); a server hint to "Hint"; the
// blurb queue holds its item; the bundle and damage monitor are theirs;
// the map met is the help guide's most recent mission.
TEST_F(GmViewTest, NpcLinesHintsAndTheBlurbReachTheirQueues) {
    HelpGuideContextReset();
    // A map id past the mission table is no recent mission (877 here).
    {
        vhtest::LogCapture log;
        Enter(false, 0, MISSION_CLI_MAP_OUTPOST);
        EXPECT_EQ(HelpGuideRecentMissionCount(), 0u);
        EXPECT_EQ(log.Count(LOG_DIAGNOSTIC, L"Help guide: map 877"), 1u);
        FrameDestroy(m_view);
    }
    MissionSeamGet()->mapId = 12;
    Enter(false, 0, MISSION_CLI_MAP_OUTPOST);
    ASSERT_TRUE(m_view);
    s_gmvChatNames.clear();
    const uint32_t listener = FrameCreate(m_root, 0, 903, GmvChatProc, nullptr, nullptr);
    FrameRegisterBroadcast(listener, CHAR_MSG_AGENT_MESSAGE);
    EXPECT_TRUE(FrameHasClass(Child(GM_VIEW_CHILD_DIALOGUE1), UiFrameQueueProc));
    EXPECT_TRUE(FrameHasClass(Child(GM_VIEW_CHILD_HINT), UiFrameQueueProc));
    EXPECT_TRUE(FrameHasClass(Child(11), GmBundleProc));
    EXPECT_TRUE(FrameHasClass(Child(14), GmDmgMonitorProc));
    const uint32_t blurbQueue = Child(GM_VIEW_CHILD_BLURB);
    ASSERT_TRUE(blurbQueue);
    EXPECT_TRUE(FrameHasClass(FrameGetChild(blurbQueue, 0), GmBlurbItemProc));
    ASSERT_EQ(HelpGuideRecentMissionCount(), 1u);
    EXPECT_EQ(HelpGuideRecentMissionGet(0).missionId, 12u);
    EXPECT_EQ(HelpGuideRecentMissionGet(0).missionMap, uint32_t(HELP_GUIDE_MAP_OUTPOST));

    const std::wstring words = TextEncode(8, {{TEXT_PARAM_STR1, L"Welcome, traveller."}});
    CharMsgValues0C second = {51, L"Brannoc", 0, 0, words.c_str()};
    FrameBroadcastMessage(CHAR_MSG_VALUES_0C, &second, nullptr);
    const uint32_t balloon = FrameGetChild(Child(GM_VIEW_CHILD_DIALOGUE2), 51);
    ASSERT_TRUE(balloon);
    EXPECT_TRUE(FrameHasClass(balloon, GmNpcDialogueItemProc));
    EXPECT_TRUE(FrameTestStyles(balloon, GM_NPC_DIALOGUE_STYLE_PORTRAIT_RIGHT));
    CharMsgValues0C first = {52, L"Idra", 1, 0, words.c_str()};
    FrameBroadcastMessage(CHAR_MSG_VALUES_0C, &first, nullptr);
    const uint32_t other = FrameGetChild(Child(GM_VIEW_CHILD_DIALOGUE1), 52);
    ASSERT_TRUE(other);
    EXPECT_FALSE(FrameTestStyles(other, GM_NPC_DIALOGUE_STYLE_PORTRAIT_RIGHT));
    // A server line takes its reading time from its words: the shown
    // balloon shows (and tells the chat log) once they arrive; the other
    // waits its turn.
    EXPECT_TRUE(s_gmvChatNames.empty());
    FrameNotifyParent(FrameGetChild(balloon, GM_NPC_DIALOGUE_CHILD_WORDS), CTLTEXTML_NOTIFY_TEXT_DECODED, nullptr,
                      nullptr);
    EXPECT_EQ(s_gmvChatNames, std::vector<std::wstring>{L"Brannoc"});
    EXPECT_FLOAT_EQ(GmNpcDialogueGetDisplaySeconds(balloon), 2.0f);

    const std::wstring hintText = TextEncode(8, {{TEXT_PARAM_STR1, L"Press the key."}});
    CharMsgHint hint = {40, hintText.c_str(), 0, 3500, 0};
    FrameBroadcastMessage(CHAR_MSG_HINT, &hint, nullptr);
    EXPECT_TRUE(FrameHasClass(FrameGetChild(Child(GM_VIEW_CHILD_HINT), 40), GmHintItemProc));
}

}  // namespace
