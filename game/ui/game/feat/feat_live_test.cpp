// The feat board and the rolling credits on a real game connection against
// the test server (tools/peers/gcpeer.py, script 72 of
// tools/peers/featscripts.py), which checks the board's requests (message
// 139 {board, category}) against its pages and its 60-second cache, sends
// the lists of two boards as mission messages, and starts the rolling
// credits (message 395). CTest's game_ui_game_feat_live runs it through
// tools/peers/withpeers.py, which passes the server's port as VH_PEER_GC.
#include <string>
#include <vector>

#include "engine/controls/ctllist.h"
#include "engine/controls/ctlpage.h"
#include "game/mission/missioncli.h"
#include "game/mission/missioncli_int.h"
#include "game/net/cli/gcgamelive_test.h"
#include "game/ui/game/credits/credits.h"
#include "game/ui/game/feat/feat_int.h"
#include "game/ui/uiroot_fixture_test.h"
#include "testsupport/missionseam.h"

namespace {

::testing::Environment* const s_featLiveArchive =
    ::testing::AddGlobalTestEnvironment(new vhtest::DefaultArchiveEnvironment(L"vh_featlive_archive"));

// As tools/peers/featscripts.py names them.
constexpr uint32_t FEAT_LIVE_SCRIPT = 72;
constexpr uint32_t FEAT_LIVE_MAP = 0x4D4150, FEAT_LIVE_DONE = 0x444F4E45;
constexpr uint32_t FEAT_LIVE_BOARD = 4;
constexpr uint32_t FEAT_LIVE_CREDITS_CHILD = 2;

// Stands for the game view: the rolling credits on the mission message.
int FeatLiveViewProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == MISSION_MSG_CREDITS_SHOW && param && !FrameGetChild(hdr->frameId, FEAT_LIVE_CREDITS_CHILD)) {
        const uint32_t credits = FrameCreate(hdr->frameId, 0x80, FEAT_LIVE_CREDITS_CHILD, CreditsProc, nullptr, nullptr);
        FrameSendMessage(credits, CREDITS_MSG_SHOW,
                         reinterpret_cast<void*>((uintptr_t) * static_cast<const uint32_t*>(param)), nullptr);
        return 1;
    }
    return FrameDefProc(hdr, param, out);
}

const MissionCliServices FEAT_LIVE_HOOKS = [] {
    MissionCliServices hooks = {};
    hooks.broadcast = [](uint32_t msgId, void* param) { FrameBroadcastMessage(msgId, param, nullptr); };
    return hooks;
}();

class FeatLiveTest : public gctest::GameLiveTest, protected UiRootFrames {
protected:
    static void TearDownTestSuite() { GcGameUnregister(); }
    const char* CtestName() const override { return "game_ui_game_feat_live"; }
    void SetUpClient() override {
        StartFrames();
        MissionCliSetTestHooks(&FEAT_LIVE_HOOKS);
        m_view = FrameCreate(0, 0, 40, FeatLiveViewProc, nullptr, nullptr);
        FrameSetRect(m_view, {0, 0}, {1024, 768});
        FrameRegisterBroadcast(m_view, MISSION_MSG_CREDITS_SHOW);
    }
    void TearDownClient() override {
        MissionCliSetTestHooks(nullptr);
        StopFrames(m_context->Get());
        ForgetHooks();
    }
    static uint32_t Rows(uint32_t window, uint32_t category) {
        const uint32_t view = CtlPageGetPageFrame(FrameGetChild(window, FEAT_BOARD_CHILD_PAGES), (int32_t)category);
        TArray<uint32_t> items;
        CtlFrameListGetItems(FrameGetChild(CtlViewGetPage(view), FEAT_PAGE_CHILD_LIST), &items, true);
        return items.Count();
    }
    static void Switch(uint32_t window, int32_t category) {
        const uint32_t pages = FrameGetChild(window, FEAT_BOARD_CHILD_PAGES);
        FrameSendMessage(pages, CTL_PAGE_MSG_SELECT, reinterpret_cast<void*>((intptr_t)category), nullptr);
        FrameNotifyParent(pages, CTL_PAGE_NOTIFY_SELECTED, reinterpret_cast<void*>((intptr_t)category), nullptr);
    }
    void Board();
    uint32_t m_view = 0;
};

void FeatLiveTest::Board() {
    const uint32_t window = FrameCreate(m_view, 0, 30, FeatBoardProc, nullptr, L"FeatBoard");
    uint32_t show[2] = {0, FEAT_LIVE_BOARD};
    FrameSendMessage(window, FEAT_MSG_BOARD_SHOW, show, nullptr);
    ASSERT_TRUE(WaitFor([&] { return Rows(window, 0) == 4 || Find(GC_CODE_GAME_CLOSED); }));
    Switch(window, 1);
    ASSERT_TRUE(WaitFor([&] { return Rows(window, 1) == 1 || Find(GC_CODE_GAME_CLOSED); }));
    // Back to the first page within 60 s: the client's copy, no request.
    Switch(window, 0);
    EXPECT_EQ(Rows(window, 0), 4u);
    Switch(window, 2);
    ASSERT_TRUE(WaitFor([&] { return Answered(FEAT_LIVE_DONE); }));
    ASSERT_EQ(Find(GC_CODE_GAME_CLOSED), nullptr);
    EXPECT_EQ(Rows(window, 0), 4u);
    EXPECT_EQ(Rows(window, 1), 1u);  // the other board's list left it alone
    EXPECT_EQ(Rows(window, 2), 0u);
    std::vector<std::pair<uint32_t, std::string>> checked;
    for (const Answer& a : Answers())
        if (a.a == 139)
            checked.push_back({a.a, a.text});
    EXPECT_EQ(checked, (std::vector<std::pair<uint32_t, std::string>>{{139, "OK"}, {139, "OK"}, {139, "OK"}}));
    // The rolling credits of chapter 2.
    const uint32_t credits = FrameGetChild(m_view, FEAT_LIVE_CREDITS_CHILD);
    ASSERT_TRUE(credits);
    TArray<uint32_t> rows;
    CtlFrameListGetItems(FrameGetChild(credits, CREDITS_CHILD_LIST), &rows, true);
    EXPECT_EQ(rows.Count(), 41u);
    FrameDestroy(window);
}

TEST_F(FeatLiveTest, TheBoardFollowsTheServersListsAndTheCreditsRoll) {
    MissionSeamReset();
    MissionCliSetTestHooks(&FEAT_LIVE_HOOKS);
    const auto entry = vhtest::CatchAssertion([&] {
        Play(FEAT_LIVE_SCRIPT, 0, 0);
        EXPECT_TRUE(WaitFor([&] { return Answered(FEAT_LIVE_MAP); }));
    });
    ASSERT_FALSE(entry) << entry->expression << " at " << entry->path << ":" << entry->line;
    const auto failure = vhtest::CatchAssertion([&] { Board(); });
    EXPECT_FALSE(failure) << failure->expression << " at " << failure->path << ":" << failure->line;
    MissionSeamReset();
}

}  // namespace
