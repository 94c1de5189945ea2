#include "game/ui/game/gmviewkeys.h"

#include <algorithm>
#include <string>
#include <vector>

#include "game/mission/missioncli.h"
#include "game/pref/prapi.h"
#include "game/ui/game/gmcoreaction.h"
#include "game/ui/game/gmcoreaction_int.h"
#include "game/ui/game/gmview.h"
#include "game/ui/game/gmview_int.h"
#include "game/ui/game/gmviewkeys_int.h"
#include "game/ui/game/gmwalk_int.h"
#include "game/ui/uiroot_fixture_test.h"
#include "testsupport/missionseam.h"

namespace {

// A recording world for the key actions: the rights and the targets the
// case sets, and the requests made.
struct KeysTestState {
    bool gameMaster = false;
    bool observer = false;
    uint32_t mapKind = 1;
    std::vector<uint32_t> blockedKeys;
    uint32_t selected = 0, autoTarget = 0;
    std::vector<uint32_t> answersM1;  // agents AvQuery answers for
    std::vector<std::string> calls;
};
KeysTestState s_kt;

void KeysTestNote(const std::string& what) {
    s_kt.calls.push_back(what);
}

const GmViewKeysWorld s_keysTestWorld = {
    []() { return s_kt.gameMaster; },
    []() { return s_kt.observer; },
    []() { return s_kt.mapKind; },
    []() { return false; },
    []() { return false; },
    []() { return false; },
    [](uint32_t key) { return std::find(s_kt.blockedKeys.begin(), s_kt.blockedKeys.end(), key) != s_kt.blockedKeys.end(); },
    []() { return s_kt.selected ? s_kt.selected : s_kt.autoTarget; },
    []() { return s_kt.selected; },
    []() { return s_kt.autoTarget; },
    []() -> uint32_t { return 1; },
    [](uint32_t agent) { return agent != 0; },
    [](uint32_t agent, uint32_t mask) {
        return mask == 8200 && std::find(s_kt.answersM1.begin(), s_kt.answersM1.end(), agent) != s_kt.answersM1.end();
    },
    [](uint32_t how, uint32_t mask) -> uint32_t {
        static const char* const names[] = {"nearest", "next", "previous", "right", "left"};
        KeysTestNote(std::string(names[how]) + " " + std::to_string(mask));
        return 0;
    },
    [](uint32_t agent) { KeysTestNote("select " + std::to_string(agent)); },
    []() { KeysTestNote("clearCycle"); },
    []() { KeysTestNote("cancel"); },
    []() { KeysTestNote("position"); },
    []() { KeysTestNote("bundleDrop"); },
    [](uint32_t slot) { KeysTestNote("skill " + std::to_string(slot)); },
    [](const wchar_t* text) {
        KeysTestNote("chat " + std::string(text, text + wcslen(text)));
    },
    [](uint32_t key) { KeysTestNote("dev " + std::to_string(key)); },
    [](uint32_t index) {
        KeysTestNote("start " + std::to_string(index));
        return true;
    },
    []() { KeysTestNote("cursor"); },
    []() -> uint32_t { return 3; },
    [](uint32_t msg, const uint32_t* words, uint32_t count) {
        std::string line = "broadcast " + std::to_string(msg);
        for (uint32_t i = 0; i < count; ++i)
            line += " " + std::to_string(words[i]);
        KeysTestNote(line);
    },
};

// The chat window's stand-in: the messages it got.
std::vector<uint32_t> s_ktChat;
int KeysTestChatProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId >= 70 && hdr->msgId <= 75) {
        s_ktChat.push_back(hdr->msgId);
        return 0;
    }
    return FrameDefProc(hdr, param, out);
}

// A walking world with no agent: the controller takes its keys and sends
// nothing.
const GmWalkWorld s_keysTestWalk = {
    []() -> uint32_t { return 0; },
    [](uint32_t) { return false; },
    [](uint32_t, MathVec2* p, uint32_t* plane) {
        *p = {0, 0};
        *plane = 0;
    },
    []() { return MathVec2{1, 0}; },
    [](uint32_t) { return true; },
    []() { return MathVec2{1, 0}; },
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

using KeysCalls = std::vector<std::string>;

class GmViewKeysTest : public UiRootFrameTest {
protected:
    void SetUp() override {
        UiRootFrameTest::SetUp();
        MissionSeamReset();
        s_kt = KeysTestState{};
        s_ktChat.clear();
        GmViewKeysSetTestHooks(&s_keysTestWorld);
        GmWalkSetTestHooks(&s_keysTestWalk);
    }
    void TearDown() override {
        if (m_view)
            FrameDestroy(m_view);
        GmViewKeysSetTestHooks(nullptr);
        GmWalkSetTestHooks(nullptr);
        MissionSeamReset();
        UiRootFrameTest::TearDown();
    }
    void Enter() {
        MissionSeamState* state = MissionSeamGet();
        state->connected = true;
        state->observer = s_kt.observer;
        state->map = s_kt.mapKind;
        MissionSeamApply();
        uint32_t flags = 0;
        m_view = FrameCreate(m_root, FRAME_STYLE_FILL_PARENT, 6, GmViewProc, &flags, L"GmView");
        // The chat window records what the keys tell it.
        FrameDestroy(FrameGetChild(m_view, 12));
        FrameCreate(m_view, 0, 12, KeysTestChatProc, nullptr, L"Chat");
    }
    int Down(uint32_t key, uint32_t modifiers = 0) {
        FrameMsgKey k = {key, 0, modifiers};
        int taken = 0;
        const auto failure =
            vhtest::CatchAssertion([&] { taken = IFrameSend(FrameFromId(m_view), FRAME_MSG_KEY_DOWN, &k, nullptr); });
        if (failure)
            ADD_FAILURE() << key << ": " << failure->expression;
        return taken;
    }
    void Up(uint32_t key) {
        FrameMsgKey k = {key, 0, 0};
        IFrameSend(FrameFromId(m_view), FRAME_MSG_KEY_UP, &k, nullptr);
    }
    // The view's key registrations: key -> flags.
    std::vector<std::pair<uint32_t, uint32_t>> Registered() {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        const TList<FrameKeyNode>& list = FrameFromId(m_view)->keyState.m_registerList;
        for (FrameKeyNode* node = list.Head(); node; node = list.Next(node))
            out.emplace_back(node->key, node->flags & ~FRAME_KEY_REGISTERED);
        std::sort(out.begin(), out.end());
        return out;
    }
    uint32_t FlagsOf(uint32_t key) {
        for (const auto& entry : Registered())
            if (entry.first == key)
                return entry.second;
        return 0;
    }
    bool Open(uint32_t row) { return FrameGetChild(m_view, GM_VIEW_CHILD_FIRST_DIALOG + row) != 0; }

    uint32_t m_view = 0;
};

// A player's view takes the weapon-set, skill and walking keys, an
// observer's not; the developer keys (flags 41) come with the game-master
// right and go when the rights message takes it away, before any later key.
TEST_F(GmViewKeysTest, RegistrationFollowsTheObserverStateAndTheRight) {
    struct Case {
        bool observer, gameMaster;
    };
    for (const Case c : {Case{false, false}, Case{true, false}, Case{false, true}}) {
        SCOPED_TRACE(testing::Message() << "observer " << c.observer << ", game master " << c.gameMaster);
        s_kt.observer = c.observer;
        s_kt.gameMaster = c.gameMaster;
        Enter();
        for (uint32_t key : {129u, 132u, 164u, 171u, 173u, 229u, 293u})
            EXPECT_EQ(FlagsOf(key), c.observer ? 0u : 4u) << key;
        for (uint32_t key : {128u, 133u, 148u, 300u, 302u, 305u, 306u})
            EXPECT_EQ(FlagsOf(key), 4u) << key;
        for (uint32_t key : {26u, 27u, 33u, 42u, 65u, 68u, 83u, 90u})
            EXPECT_EQ(FlagsOf(key), c.gameMaster ? 41u : 0u) << key;
        FrameDestroy(m_view);
        m_view = 0;
    }
    s_kt.gameMaster = true;
    Enter();
    ASSERT_EQ(FlagsOf(83), 41u);
    s_kt.gameMaster = false;
    FrameBroadcastMessage(MISSION_MSG_RIGHTS, nullptr, nullptr);
    for (const auto& entry : Registered())
        EXPECT_NE(entry.second, 41u) << entry.first;
    EXPECT_EQ(FlagsOf(128), 4u);
    // A developer key that still arrives is not one: nothing runs.
    Down(83, 6);
    EXPECT_TRUE(s_kt.calls.empty());
    EXPECT_ASSERTS(GmViewRegisterDeveloperKeys(m_view), "MissionCliIsGameMaster()");
}

// Developer keys need exactly Ctrl and Shift (6); with other modifiers they
// fall through to the action table, where these raw keys do nothing.
TEST_F(GmViewKeysTest, DeveloperKeysNeedExactlyTheirModifiers) {
    s_kt.gameMaster = true;
    Enter();
    for (uint32_t modifiers : {0u, 2u, 4u, 7u})
        EXPECT_EQ(Down(83, modifiers), 0) << modifiers;
    EXPECT_TRUE(s_kt.calls.empty());
    EXPECT_NE(Down(83, 6), 0);
    EXPECT_NE(Down(41, 6), 0);
    EXPECT_NE(Down(90, 6), 0);
    EXPECT_NE(Down(27, 6), 0);
    EXPECT_NE(Down(27, 6), 0);
    EXPECT_NE(Down(26, 6), 0);
    EXPECT_NE(Down(26, 6), 0);
    EXPECT_NE(Down(26, 6), 0);  // wraps to the last
    EXPECT_EQ(Down(82, 6), 0);  // not taken
    EXPECT_EQ(s_kt.calls, (KeysCalls{"dev 83", "chat /.write", "chat /.hotkey 1 4", "start 1", "start 2", "start 1",
                                     "start 0", "start 2"}));
}

// Key 68 engages the quick toggle of concise skill texts (preference 50
// inverted, the key re-registered to see its key up); its release
// disengages it.
TEST_F(GmViewKeysTest, TheQuickToggleLastsWhileKey68IsHeld) {
    s_kt.gameMaster = true;
    Enter();
    const uint32_t before = PrefGetFlag(50);
    vhtest::LogCapture capture;
    Down(68, 6);
    EXPECT_EQ(PrefGetFlag(50), before ? 0u : 1u);
    EXPECT_EQ(FlagsOf(68), 5u);
    Down(68, 6);  // a repeat changes nothing
    EXPECT_EQ(PrefGetFlag(50), before ? 0u : 1u);
    Up(68);
    EXPECT_EQ(PrefGetFlag(50), before);
    EXPECT_EQ(FlagsOf(68), 41u);
    EXPECT_EQ(capture.Count(LOG_DIAGNOSTIC, L"Engaging quick-toggle of concise skill descriptions."), 1u);
    EXPECT_EQ(capture.Count(LOG_DIAGNOSTIC, L"Disengaging quick-toggle of concise skill descriptions."), 1u);
}

// A key that is the shortcut of a start-menu item unavailable here does
// nothing, though the table would toggle its window.
TEST_F(GmViewKeysTest, AStartMenuKeyThatIsUnavailableDoesNothing) {
    Enter();
    s_kt.blockedKeys = {139};
    EXPECT_NE(Down(139), 0);
    EXPECT_FALSE(Open(17));
    s_kt.blockedKeys.clear();
    Down(139);
    EXPECT_TRUE(Open(17));
    Down(139);
    EXPECT_FALSE(Open(17));
}

// Key 302 clears a selection; without one it acts as 133: every floating
// dialog but the trade closes and the chat window gets message 70.
TEST_F(GmViewKeysTest, Key302WithoutASelectionActsAs133) {
    Enter();
    GmViewShowDialog(m_view, 8, true, nullptr);
    GmViewShowDialog(m_view, 53, true, nullptr);
    ASSERT_TRUE(Open(8));
    s_kt.selected = 9;
    Down(302);
    EXPECT_EQ(s_kt.calls, KeysCalls{"clearCycle"});
    EXPECT_TRUE(Open(8));
    EXPECT_TRUE(s_ktChat.empty());
    s_kt.selected = 0;
    Down(302);
    EXPECT_FALSE(Open(8));
    EXPECT_TRUE(Open(53));
    EXPECT_EQ(s_ktChat, std::vector<uint32_t>{70});
    s_ktChat.clear();
    GmViewShowDialog(m_view, 8, true, nullptr);
    Down(133);
    EXPECT_FALSE(Open(8));
    EXPECT_EQ(s_ktChat, std::vector<uint32_t>{70});
}

// Keys 300, 305 and 306 step targets with M1: 8200 in a game map, 0x2000001
// elsewhere; 300 steps on from a selection M1 answers, selects an automatic
// target M1 answers, else takes the nearest.
TEST_F(GmViewKeysTest, TargetKeysStepWithM1) {
    Enter();
    Down(305);
    Down(306);
    Down(300);
    s_kt.autoTarget = 7;
    s_kt.answersM1 = {7, 8};
    Down(300);
    s_kt.selected = 8;
    Down(300);
    Down(149);
    Down(149, 4);
    EXPECT_EQ(s_kt.calls, (KeysCalls{"right 8200", "left 8200", "nearest 8200", "select 7", "next 8200",
                                     "next 8200", "previous 8200"}));
    FrameDestroy(m_view);
    m_view = 0;
    s_kt = KeysTestState{};
    s_kt.mapKind = 0;
    Enter();
    Down(305);
    Down(147);
    EXPECT_EQ(s_kt.calls, (KeysCalls{"right 33554433", "nearest 33554433"}));
}

// Name display set B (key 148) is inverted against preference 90 while the
// key is held; the release gives the preference's state back. Key 208 holds
// actions back (the selection then only calls) until its release.
TEST_F(GmViewKeysTest, HeldKeysLastUntilTheirRelease) {
    Enter();
    const bool pref = PrefGetFlag(90) != 0;
    EXPECT_EQ((GmViewGetFlags() & GM_VIEW_FLAG_NAMES_B) != 0, pref);
    Down(148);
    EXPECT_EQ((GmViewGetFlags() & GM_VIEW_FLAG_NAMES_B) != 0, !pref);
    Up(148);
    EXPECT_EQ((GmViewGetFlags() & GM_VIEW_FLAG_NAMES_B) != 0, pref);
    Down(304);
    EXPECT_EQ(GmViewGetFlags() & (GM_VIEW_FLAG_NAMES_A | GM_VIEW_FLAG_NAMES_B),
              uint32_t(GM_VIEW_FLAG_NAMES_A | GM_VIEW_FLAG_NAMES_B));
    Up(304);
    EXPECT_EQ((GmViewGetFlags() & GM_VIEW_FLAG_NAMES_B) != 0, pref);
    Down(208);
    EXPECT_TRUE(GmViewGetFlags() & GM_VIEW_FLAG_ACTIONS_HELD);
    Up(208);
    EXPECT_FALSE(GmViewGetFlags() & GM_VIEW_FLAG_ACTIONS_HELD);
}

// The walking keys go to the walking controller (not for an observer);
// cancel (175) cancels the action, refreshes the position and commands the
// compass's flag 8; skills 164..171 use slots 0..7; the bundle drops.
TEST_F(GmViewKeysTest, CommandKeysReachTheirClients) {
    Enter();
    EXPECT_NE(Down(173), 0);
    Up(173);
    Down(175);
    Down(164);
    Down(171);
    Down(205);
    EXPECT_EQ(s_kt.calls, (KeysCalls{"cancel", "position", "skill 0", "skill 7", "bundleDrop"}));
    EXPECT_ASSERTS(GmViewCommandHero(m_view, 218), std::string("key == CONST_KEY_COMMAND_HENCHMEN || key == "
                   "CONST_KEY_COMMAND_HERO1 || key == CONST_KEY_COMMAND_HERO2 || key == CONST_KEY_COMMAND_HERO3 || key "
                   "== CONST_KEY_COMMAND_HERO4 || key == CONST_KEY_COMMAND_HERO5 || key == CONST_KEY_COMMAND_HERO6 || "
                   "key == CONST_KEY_COMMAND_HERO7 || key == CONST_KEY_ACTION_CANCEL || key == "
                   "CONST_KEY_COMMAND_PARTY_CANCEL"));
}

// Key 194: an observer is asked before leaving (the confirmation, child
// 87, once); a player toggles the observe selection (row 26).
TEST_F(GmViewKeysTest, TheObserveKeyAsksAnObserverFirst) {
    s_kt.observer = true;
    Enter();
    Down(194);
    const uint32_t confirm = FrameGetChild(m_view, 87);
    EXPECT_NE(confirm, 0u);
    Down(194);
    EXPECT_EQ(FrameGetChild(m_view, 87), confirm);
    EXPECT_FALSE(Open(26));
    FrameDestroy(m_view);
    m_view = 0;
    s_kt.observer = false;
    Enter();
    Down(194);
    EXPECT_TRUE(Open(26));
    EXPECT_EQ(FrameGetChild(m_view, 87), 0u);
}

// The developer key's post-processing presets step 1..8, then off.
TEST_F(GmViewKeysTest, PostPresetsStepThroughEightThenOff) {
    s_kt.gameMaster = true;
    Enter();
    std::vector<int32_t> seen;
    for (int i = 0; i < 10; ++i) {
        Down(38, 6);
        seen.push_back(GmViewGetPostPreset());
    }
    EXPECT_EQ(seen, (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8, -1, 1}));
    while (GmViewGetPostPreset() != -1)
        Down(38, 6);
}

}  // namespace
