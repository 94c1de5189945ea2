// The character sheet on a real game connection against the test server
// (tools/peers/gcpeer.py, script 71 of tools/peers/sheetscripts.py), which
// sends the player's attributes, statistics, faction maxima and titles,
// decodes the raise, lower and displayed-title requests field by field, and
// then changes statistics, a maximum, the displayed title and a title's
// points. CTest's game_ui_game_attributes_live runs it through
// tools/peers/withpeers.py, which passes the server's port as VH_PEER_GC.
#include <vector>

#include "engine/controls/ctl.h"
#include "engine/controls/ctllist.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctlprogress.h"
#include "game/char/charcli.h"
#include "game/char/charcli_int.h"
#include "game/char/charmsg_int.h"
#include "game/const/constchar.h"
#include "game/item/itemcli.h"
#include "game/item/itemmsg.h"
#include "game/mission/missioncli_int.h"
#include "game/net/cli/gcgamelive_test.h"
#include "game/ui/game/attributes/attrib_int.h"
#include "game/ui/uiroot_fixture_test.h"
#include "testsupport/charagentsim.h"
#include "testsupport/missionseam.h"

namespace {

::testing::Environment* const s_attribLiveArchive =
    ::testing::AddGlobalTestEnvironment(new vhtest::DefaultArchiveEnvironment(L"vh_attriblive_archive"));

// As tools/peers/sheetscripts.py names them.
constexpr uint32_t AT_LIVE_SCRIPT = 71;
constexpr uint32_t AT_LIVE_MAP = 0x4D4150, AT_LIVE_DONE = 0x444F4E45;
constexpr uint32_t AT_LIVE_PLAYER = 3, AT_LIVE_AGENT = 10, AT_LIVE_TITLE = 5;

// The character client's posts reach the frames; the clock is the
// simulation's.
const CharEnvHooks AT_LIVE_ENV = {
    [](uint32_t msgId, const void* payload, unsigned bytes, uintptr_t value) {
        FrameBroadcastMessage(msgId, bytes ? const_cast<void*>(payload) : reinterpret_cast<void*>(value), nullptr);
    },
    []() { return vhtest::CharAgentSimFake::Current()->now; },
};
const AttribTestHooks AT_LIVE_HOOKS = {FrameDefProc};

class AttribLiveTest : public gctest::GameLiveTest, protected UiRootFrames {
protected:
    static void TearDownTestSuite() {
        GcGameUnregister();
        ICharMsgRegister();
        IItemMsgRegister();
    }
    const char* CtestName() const override { return "game_ui_game_attributes_live"; }
    void SetUpClient() override {
        StartFrames();
        AttribSetTestHooks(&AT_LIVE_HOOKS);
        AttribFrameResetLastTab();
    }
    void TearDownClient() override {
        AttribSetTestHooks(nullptr);
        ItemCliReset();
        CharCliContextReset();
        StopFrames(m_context->Get());
        ForgetHooks();
    }
    // An attribute of profession 1, which the player's primary profession
    // lets it raise.
    static uint32_t Attribute() {
        uint32_t cursor = 0;
        return ConstAttribFindByProfession(1, &cursor);
    }
    void Sheet();
};

uint32_t AtLiveAsk(uint32_t frameId, uint32_t msgId) {
    uint32_t value = 0;
    FrameSendMessage(frameId, msgId, nullptr, &value);
    return value;
}

void AttribLiveTest::Sheet() {
    const uint32_t attrib = Attribute();
    ASSERT_LT(attrib, CHAR_ATTRIBS);
    // The window on its factions tab and the list of the player's agent.
    const uint32_t window = FrameCreate(0, 0, 80, AttributesProc, nullptr, nullptr);
    const uint32_t tabs = FrameGetChild(window, ATTRIB_FRAME_CHILD_TABS);
    FrameSendMessage(tabs, CTL_PAGE_MSG_SELECT, reinterpret_cast<void*>((intptr_t)ATTRIB_TAB_FACTIONS), nullptr);
    const uint32_t factions = CtlPageGetPageFrame(tabs, ATTRIB_TAB_FACTIONS);
    const uint32_t titles = CtlPageGetPageFrame(tabs, ATTRIB_TAB_TITLES);
    ASSERT_TRUE(factions && titles);
    const uint32_t list = FrameCreate(0, 0, 81, AttribListProc, nullptr, nullptr);
    FrameSendMessage(list, ATTRIB_LIST_MSG_SET_AGENT, reinterpret_cast<void*>((uintptr_t)AT_LIVE_AGENT), nullptr);

    // What the map entry sent.
    const uint32_t factionPage = AttribFactionsGetPage(factions);
    TArray<uint32_t> shown;
    CtlFrameListGetItems(factionPage, &shown, false);
    EXPECT_EQ(shown.Count(), 1u);
    const uint32_t row1Bar = FrameGetChild(CtlFrameListGetItemFrameId(factionPage, 1), ATTRIB_FACTION_CHILD_BAR);
    const uint32_t row2Bar = FrameGetChild(CtlFrameListGetItemFrameId(factionPage, 2), ATTRIB_FACTION_CHILD_BAR);
    EXPECT_EQ(AtLiveAsk(row1Bar, CTL_PROGRESS_MSG_GET_MAX), 6000u);
    EXPECT_EQ(AtLiveAsk(row2Bar, CTL_PROGRESS_MSG_GET_CURRENT), 50u);
    const uint32_t titleRow = CtlFrameListGetItemFrameId(AttribTitlesGetPage(titles), AT_LIVE_TITLE);
    ASSERT_TRUE(titleRow);
    const uint32_t titleBar = FrameGetChild(titleRow, ATTRIB_TITLE_CHILD_BAR);
    EXPECT_EQ(AtLiveAsk(titleBar, CTL_PROGRESS_MSG_GET_MAX), 10u);
    EXPECT_EQ(AtLiveAsk(titleBar, CTL_PROGRESS_MSG_GET_CURRENT), 5u);
    const uint32_t row = CtlFrameListGetItemFrameId(AttribListGetPage(list), attrib);
    ASSERT_TRUE(row);

    // Raise, lower, display the title and clear it: the server checks each.
    const uint32_t inc = FrameGetChild(FrameGetChild(row, ATTRIB_ROW_CHILD_INC), ATTRIB_BUTTON_CHILD_BTN);
    const uint32_t dec = FrameGetChild(FrameGetChild(row, ATTRIB_ROW_CHILD_DEC), ATTRIB_BUTTON_CHILD_BTN);
    FrameSendMessage(inc, CTL_BTN_MSG_CLICK, nullptr, nullptr);
    FrameSendMessage(dec, CTL_BTN_MSG_CLICK, nullptr, nullptr);
    FrameMsgMouse press = {0, 0, 40, 4, 1, 1, 0};
    IFrameSend(FrameFromId(titleRow), FRAME_MSG_MOUSE_DOWN, &press, nullptr);
    IFrameSend(FrameFromId(titleRow), FRAME_MSG_MOUSE_DOWN, &press, nullptr);
    ASSERT_TRUE(WaitFor([&] { return Answered(AT_LIVE_DONE); }));
    ASSERT_EQ(Find(GC_CODE_GAME_CLOSED), nullptr);
    std::vector<std::pair<uint32_t, std::string>> checked;
    for (const Answer& a : Answers())
        if (a.a == 12 || a.a == 13 || a.a == 86 || a.a == 87)
            checked.push_back({a.a, a.text});
    EXPECT_EQ(checked, (std::vector<std::pair<uint32_t, std::string>>{{13, "OK"}, {12, "OK"}, {86, "OK"}, {87, "OK"}}));

    // The changes: faction 2's points, faction 0's first points (all four
    // rows), faction 1's maximum, the displayed title and its points.
    ASSERT_TRUE(WaitFor([&] { return AtLiveAsk(row1Bar, CTL_PROGRESS_MSG_GET_MAX) == 9000; }));
    EXPECT_EQ(AtLiveAsk(row2Bar, CTL_PROGRESS_MSG_GET_CURRENT), 55u);
    ASSERT_TRUE(WaitFor([&] {
        CtlFrameListGetItems(factionPage, &shown, false);
        return shown.Count() == 4;
    }));
    EXPECT_TRUE(CtlBtnIsChecked(FrameGetChild(titleRow, ATTRIB_TITLE_CHILD_CHECK)));
    EXPECT_EQ(AtLiveAsk(titleBar, CTL_PROGRESS_MSG_GET_CURRENT), 8u);
    FrameDestroy(list);
    FrameDestroy(window);
}

TEST_F(AttribLiveTest, TheSheetFollowsTheServerAndItsRequestsGoOut) {
    vhtest::CharAgentSimFake sim;
    CharCliSetEnvHooks(&AT_LIVE_ENV);
    MissionSeamReset();
    MissionSeamGet()->map = MISSION_CLI_MAP_OUTPOST;
    MissionSeamGet()->mapId = 0;
    MissionSeamApply();
    IMissionCliGetContext()->playerId = AT_LIVE_PLAYER;
    const auto entry = vhtest::CatchAssertion([&] {
        Play(AT_LIVE_SCRIPT, Attribute(), 0);
        EXPECT_TRUE(WaitFor([&] { return Answered(AT_LIVE_MAP); }));
    });
    ASSERT_FALSE(entry) << entry->expression << " at " << entry->path << ":" << entry->line;
    const auto failure = vhtest::CatchAssertion([&] { Sheet(); });
    EXPECT_FALSE(failure) << failure->expression << " at " << failure->path << ":" << failure->line;
    MissionSeamReset();
}

}  // namespace
