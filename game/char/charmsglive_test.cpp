// The character protocol's client messages on a real game connection,
// against the test server (tools/peers/gcpeer.py, script 7), which reads
// them with its own copy of the protocol's table (tools/peers/charproto.py)
// and answers each one with the fields it decoded. CTest's game_char_live
// runs these cases through tools/peers/withpeers.py, which passes the
// server's port as VH_PEER_GC.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "base/os/osalloc.h"
#include "base/rtl/log.h"
#include "engine/text/text.h"
#include "game/agentview/av.h"
#include "game/agentview/avcharint.h"
#include "game/agentview/avenv.h"
#include "game/agentview/avstandin.h"
#include "game/char/charcli.h"
#include "game/char/charcli_int.h"
#include "game/char/charmsg.h"
#include "game/char/charmsg_int.h"
#include "game/char/charrecvrecorder.h"
#include "game/net/cli/gc_test.h"
#include "game/net/cli/gcapi.h"
#include "game/net/cli/gcgamecmd.h"
#include "game/param/param.h"
#include "game/pref/prapi.h"
#include "game/pref/prapi_int.h"
#include "net/msg/msgchannel.h"
#include "net/msg/msgconn.h"
#include "testsupport/logcapture.h"

namespace {

std::vector<gctest::Posted>& s_posted = gctest::PostedList();

// Posts from the socket thread wake the test thread, which alone drains the
// queue.
struct PostSignal {
    std::mutex mutex;
    std::condition_variable changed;
    unsigned posts = 0;
};
PostSignal* const s_signal = new PostSignal;  // outlives late socket-thread calls

bool SignalledPost(EventContext* context, uint32_t tag, uint32_t code, const void* data,
                   uint32_t bytes) {
    const bool posted = EventPostMessage(context, tag, code, data, bytes);
    std::lock_guard<std::mutex> lock(s_signal->mutex);
    ++s_signal->posts;
    s_signal->changed.notify_all();
    return posted;
}

uint32_t NoFrames() {
    return 0;
}

constexpr auto HANDOFF = std::chrono::seconds(60);
constexpr uint32_t SCRIPT_CHARACTER = 7;
constexpr uint32_t SCRIPT_SERVER_MESSAGES = 8;
constexpr uint32_t SCRIPT_HOSTILE_MESSAGES = 9;
constexpr uint32_t END_ID = 0xFFFF;
constexpr uint32_t LAST_PART = 0x80000000;

class CharMsgLiveTest : public evtest::EventTest {
protected:
    static void SetUpTestSuite() { GcGameRegister(); }
    static void TearDownTestSuite() {
        // Removes protocol 0 with every row; the character rows come back
        // for the tests that follow.
        GcGameUnregister();
        ICharMsgRegister();
    }

    void SetUp() override {
        const char* text = std::getenv("VH_PEER_GC");
        if (!text)
            GTEST_SKIP() << "needs the test server: run through CTest (game_char_live)";
        m_port = (unsigned)std::strtoul(text, nullptr, 10);
        EventTest::SetUp();
        static const GcConnTestHooks hooks = {nullptr, nullptr, nullptr, nullptr, nullptr,
                                              nullptr, nullptr, SignalledPost};
        GcConnSetTestHooks(&hooks);
        const GcGameTestHooks gameHooks = {NoFrames};
        GcGameSetTestHooks(&gameHooks);
        m_context = std::make_unique<evtest::BareContext>();
        m_context->SetClock(1000);
        EventRegisterHandler(EVENT_MESSAGE, gctest::RecordMessage, 5);
        GcSrvInit();
        GcConnInit(m_context->Get(), m_port);
        IGcApiReset();
        s_posted.clear();
        // The client loads the preferences before it connects; the
        // character client's preference messages write into them (the local
        // file is not read: no archive here).
        ParamSetFlag(PARAM_FLAG_PREFRESETLOCAL, 1);
        PrefLoad();
        m_live = true;
    }
    void TearDown() override {
        if (!m_live)
            return;
        GcSrvDisconnectAll();
        WaitFor([] { return GcSrvGetLinkCount() == 0; });
        GcConnShutdown();
        GcConnWaitIdle();
        Drain();
        IGcConnReset();
        GcConnSetTestHooks(nullptr);
        GcGameSetTestHooks(nullptr);
        IGcApiReset();
        IPrefReset();
        ParamSetFlag(PARAM_FLAG_PREFRESETLOCAL, 0);
        m_context.reset();
        EventTest::TearDown();
    }

    // Handles the queued records, then sends what waits in the send queue.
    void Drain() {
        for (int pass = 0; pass < 3; ++pass)
            EventContextDrainQueue(m_context->Get(), false);
        MsgQueueFlush(GcApiGetSendQueue());
    }
    template <typename Done>
    bool WaitFor(Done done) {
        for (;;) {
            unsigned seen;
            {
                std::lock_guard<std::mutex> lock(s_signal->mutex);
                seen = s_signal->posts;
            }
            Drain();
            if (done())
                return true;
            std::unique_lock<std::mutex> lock(s_signal->mutex);
            if (!s_signal->changed.wait_for(lock, HANDOFF, [&] { return s_signal->posts != seen; })) {
                ADD_FAILURE() << "no server event for " << HANDOFF.count() << " s";
                return false;
            }
        }
    }
    const gctest::Posted* Find(uint32_t code) {
        for (const gctest::Posted& p : s_posted)
            if (p.code == code)
                return &p;
        return nullptr;
    }

    // The server's answers so far: one text per message, its parts joined.
    std::vector<std::pair<uint32_t, std::wstring>> Answers(bool* complete = nullptr) {
        std::vector<std::pair<uint32_t, std::wstring>> answers;
        std::wstring text;
        bool open = false;
        for (const gctest::Posted& p : s_posted) {
            if (p.code != GC_CODE_SERVER_TEXT || p.data.size() != sizeof(GcServerText))
                continue;
            GcServerText answer;
            memcpy(&answer, p.data.data(), sizeof(answer));
            text += answer.text1;
            open = true;
            if (answer.b & LAST_PART) {
                answers.push_back({answer.a, text});
                text.clear();
                open = false;
            }
        }
        if (complete)
            *complete = !open;
        return answers;
    }

    unsigned m_port = 0;
    bool m_live = false;
    std::unique_ptr<evtest::BareContext> m_context;
};

std::string Repeat(char c, size_t n) {
    return std::string(n, c);
}
std::string Numbers(uint32_t first, uint32_t last) {
    std::string out = "[";
    for (uint32_t v = first; v <= last; ++v)
        out += (v == first ? "" : ",") + std::to_string(v);
    return out + "]";
}

// Every sender, with the fields the server decoded from the wire.
TEST_F(CharMsgLiveTest, TheServerDecodesEveryClientMessage) {
    const ExeAddress address = gctest::Address(L"127.0.0.1:1");  // the port is replaced
    GcApiPlay(SCRIPT_CHARACTER, 0, &address, 0, 0, 0);
    ASSERT_TRUE(WaitFor([&] { return Find(GC_RESULT_PLAY) != nullptr; }));
    ASSERT_EQ(gctest::LoadU32(Find(GC_RESULT_PLAY)->data.data()), 0u);
    ASSERT_NE(GcGameGetConnection(), nullptr);

    uint32_t ids[20];
    uint32_t ranks[20];
    for (uint32_t i = 0; i < 20; ++i) {
        ids[i] = i + 1;
        ranks[i] = 101 + i;
    }
    const CharMsgKnot knots[2] = {{3, 5}, {7, 9}};
    const uint32_t design[7] = {1, 2, 3, 4, 5, 600, 7};
    const uint32_t give[3] = {11, 12, 13};
    const uint32_t recv[2] = {21, 22};
    const uint32_t giveQuantities[3] = {5, 0x1FF, 250};
    const uint32_t recvQuantities[2] = {4, 0x102};
    const uint32_t items[4] = {1, 2, 3, 4};
    const uint8_t pref3[3] = {1, 2, 3};
    uint8_t pref256[256];
    memset(pref256, 200, sizeof(pref256));
    std::string pref256Text = "[";
    for (int i = 0; i < 256; ++i)
        pref256Text += i ? ",200" : "200";
    pref256Text += "]";
    const std::wstring longName(40, L'g');
    const std::wstring longText(130, L't');
    const std::wstring longVote(40, L'v');

    struct Case {
        std::function<void()> send;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {[] { CharMsgSendAttribLower(1, 2, 3); }, "12 1 2 3"},
        {[] { CharMsgSendAttribRaise(4, 5, 6); }, "13 4 5 6"},
        // 20 attributes send 16 of each list; none send two empty lists.
        {[&] { CharMsgSendAttribSetAll(7, 20, ids, ranks); },
         "14 7 " + Numbers(1, 16) + " " + Numbers(101, 116)},
        {[] { CharMsgSendAttribSetAll(7, 0, nullptr, nullptr); }, "14 7 [] []"},
        {[] { CharMsgSendQuestAbandon(21); }, "15 21"},
        {[] { CharMsgSendQuestRequestDescription(22); }, "16 22"},
        {[] { CharMsgSendQuestSelectOther(); }, "17"},
        {[] { CharMsgSendQuestSetActive(23, 1); }, "18 23 1"},
        {[] { CharMsgSendCommandSetMode(24, 2); }, "19 24 2"},
        {[] { CharMsgSendCommandTarget(25, 26); }, "20 25 26"},
        {[] { CharMsgSendCommandClear(27); }, "21 27"},
        {[] { CharMsgSendCommandSkillToggle(28, 7); }, "23 28 7"},
        {[] { CharMsgSendCommandFlag(29, 1.5f, -2.5f, 1); }, "24 29 (1.5,-2.5) 1"},
        {[] { CharMsgSendCommandFlagAll(3.25f, 4.0f, 2); }, "25 (3.25,4) 2"},
        {[] { CharMsgSendCommandUseSkillOn(30, 1000, 1, 31); }, "26 30 1000 1 31"},
        {[] { CharMsgSendCommandUseSkill(32, 1001, 2); }, "27 32 1001 2"},
        {[] { CharMsgSendHeroAdd(37); }, "28 37"},
        {[] { CharMsgSendHeroKick(38); }, "29 38"},
        {[] { CharMsgSendObserveTarget(255); }, "30 255"},
        {[] { CharMsgSendEffectNotice(33, 9); }, "31 33 9"},
        {[] { CharMsgSendEffectAgentNotice(34, 10); }, "32 34 10"},
        {[] { CharMsgSendAgentAction(10, 35); }, "33 10 35"},
        {[] { CharMsgSendSkillBarNotice(36, 1002); }, "34 36 1002"},
        {[] { CharMsgSendWeaponBarNotice(37, 8, 9); }, "35 37 8 9"},
        {[] { CharMsgSendWorldAction0(38, 1); }, "36 38 1"},
        // 37 and 68: the same four values.
        {[] { CharMsgSendUseAttackSkill(321, 2, 77, 1); }, "37 321 2 77 1"},
        {[] { CharMsgSendUseSkill(321, 2, 77, 1); }, "68 321 2 77 1"},
        {[] { CharMsgSendGameViewCommand(); }, "38"},
        {[] { CharMsgSendEffectValueNotice(11); }, "39 11"},
        // Knot (3, 5) travels as 0x00050003, (7, 9) as 0x00090007.
        {[&] { CharMsgSendCompassDraw(9, 2, knots); }, "41 9 [327683,589831]"},
        {[] { CharMsgSendGameValue(12, 1); }, "42 12 1"},
        {[] { CharMsgSendBundleDrop(); }, "44"},
        {[] { CharMsgSendGameViewTarget(13); }, "45 13"},
        {[] { CharMsgSendItemUse(14); }, "46 14"},
        {[] { CharMsgSendItemUseOn(39, 15); }, "47 39 15"},
        {[] { CharMsgSendWeaponSetChange(3); }, "48 3"},
        {[] { CharMsgSendWorldAction1(40); }, "49 40"},
        // A guild cost of 1000: its low 8 bits (232) travel.
        {[] { CharMsgSendVendorRequestItems(2, 1000, 0, nullptr); }, "50 2 232 []"},
        {[&] { CharMsgSendVendorRequestItems(3, 5, 4, items); }, "50 3 5 [1,2,3,4]"},
        {[] { CharMsgSendVendorRequestValues(0, 4, 5000); }, "51 0 4 5000"},
        // Texts longer than their field: cut to the room minus one.
        {[&] { CharMsgSendVendorRequestNames(1, longName.c_str(), L"TAGTOOLONG"); },
         "52 1 \"" + Repeat('g', 31) + "\" \"TAGTO\""},
        {[&] { CharMsgSendVendorRequestPair(1, design); }, "54 1 1 2 3 4 5 600 7"},
        {[] { CharMsgSendWorldAction2(41, 0); }, "55 41 0"},
        {[] { CharMsgSendPreviewSelection(0x1234); }, "57 4660"},
        {[] { CharMsgSendSkillPlace(1003); }, "58 1003"},
        {[] { CharMsgSendWalkDirection(1, 2, 0, 0.5f, -0.5f, 3); }, "59 (1,2) 0 (0.5,-0.5) 3"},
        {[] { CharMsgSendWalkToPoint(-100.25f, 200, 1); }, "60 (-100.25,200) 1"},
        {[] { CharMsgSendWorldAction3(42, 1); }, "61 42 1"},
        // The floats' bit patterns: 1.0f, 0.5f, -infinity.
        {[] { CharMsgSendRotate(1.0f, 0.5f); }, "62 1065353216 1056964608"},
        {[] { CharMsgSendRotate(-HUGE_VALF, 0.5f); }, "62 4286578688 1056964608"},
        {[] { CharMsgSendSetSecondaryProfession(43, 10); }, "63 43 10"},
        {[] { CharMsgSendGameViewAgent(44); }, "64 44"},
        {[] { CharMsgSendMapWindowValue(2); }, "65 2"},
        {[] { CharMsgSendGameViewValue(16); }, "66 16"},
        {[&] { CharMsgSendPrefData(sizeof(pref3), pref3); }, "67 [1,2,3]"},
        {[&] { CharMsgSendPrefData(sizeof(pref256), pref256); }, "67 " + pref256Text},
        {[] { CharMsgSendWalkStop(1.5f, 2.5f, 0); }, "69 (1.5,2.5) 0"},
        {[] { CharMsgSendMapPoint(3, 4, 1); }, "70 (3,4) 1"},
        {[] { CharMsgSendGameViewAgentAction(45); }, "71 45"},
        // No quantities: message 72.
        {[&] { CharMsgSendTransaction(CHAR_TRANSACTION_BUY, 100, 3, give, nullptr, 0, 2, recv,
                                      nullptr); },
         "72 1 100 [11,12,13] 0 [21,22]"},
        // Quantities only on the received side: 1 for every given item.
        {[&] { CharMsgSendTransaction(CHAR_TRANSACTION_SELL, 1, 3, give, nullptr, 2, 2, recv,
                                      recvQuantities); },
         "75 11 1 [11,12,13] [1,1,1] 2 [21,22] [4,2]"},
        // Each quantity's low byte.
        {[&] { CharMsgSendTransaction(CHAR_TRANSACTION_SELL, 1, 3, give, giveQuantities, 2, 2,
                                      recv, nullptr); },
         "75 11 1 [11,12,13] [5,255,250] 2 [21,22] [1,1]"},
        {[] { CharMsgSendVendorRequestValue(CHAR_TRANSACTION_BUY); }, "73 1"},
        {[&] { CharMsgSendVendorRequestLists(3, 7, 1, 1, give, 2, 0, nullptr); },
         "74 3 1 1 [11] 2 []"},
        {[&] { CharMsgSendVendorRequestText(0, longText.c_str()); },
         "76 0 \"" + Repeat('t', 121) + "\""},
        {[] { CharMsgSendItemRequest(1, 300, 3); }, "77 1 300 3"},
        {[] { CharMsgSendItemRequestOn(46, 1, 2, 3); }, "78 46 1 2 3"},
        {[] { CharMsgSendWorldAction5(47, 1); }, "79 47 1"},
        {[] { CharMsgSendGameViewAgentCommand(48, 17); }, "80 48 17"},
        {[] { CharMsgSendNpcDialogReply(18); }, "81 18"},
        {[] { CharMsgSendHairStyle(0x40A00001); }, "83 1084227585"},
        {[] { CharMsgSendMercenary(30, 2); }, "84 30 2"},
        {[] { CharMsgSendInventoryValue(19, 20); }, "85 19 20"},
        {[] { CharMsgSendAttributeWindowValue(21); }, "86 21"},
        {[] { CharMsgSendAttributeWindowReset(); }, "87"},
        {[] { CharMsgSendSkillCaptureConfirm(); }, "88"},
        {[] { CharMsgSendSkillCaptureChoose(1004); }, "89 1004"},
        {[] { CharMsgSendSkillBarSet(49, 2, 1005, 0); }, "90 49 2 1005 0"},
        // 9 skills send the first 8.
        {[&] { CharMsgSendSkillBarSetAll(50, 9, ids); }, "91 50 " + Numbers(1, 8)},
        {[] { CharMsgSendSkillBarSwap(51, 1006, 0, 1007, 1); }, "92 51 1006 0 1007 1"},
        {[] { CharMsgSendSkillBarMove(52, 1008, 0, 7); }, "93 52 1008 0 7"},
        {[] { CharMsgSendCreateCharacterValue(1, 2); }, "94 1 2"},
        {[&] { CharMsgSendVote(longVote.c_str(), 5); }, "190 \"" + Repeat('v', 31) + "\" 5"},
        {[] { CharMsgSendSelection(53, 54); }, "191 53 54"},
    };
    for (const Case& c : cases)
        c.send();
    // Until every answer came, or the server could not read a message.
    bool complete = false;
    ASSERT_TRUE(WaitFor([&] {
        const auto answers = Answers(&complete);
        const bool undecodable =
            !answers.empty() && answers.back().second.rfind(L"UNDECODABLE", 0) == 0;
        return (answers.size() >= cases.size() && complete) || undecodable ||
               Find(GC_CODE_GAME_CLOSED) != nullptr;
    }));
    const auto answers = Answers();
    EXPECT_EQ(answers.size(), cases.size());
    std::set<uint32_t> seen;
    for (size_t i = 0; i < cases.size() && i < answers.size(); ++i) {
        const std::wstring expected(cases[i].expected.begin(), cases[i].expected.end());
        EXPECT_EQ(answers[i].second, expected) << "send " << i;
        seen.insert(answers[i].first);
    }
    // Every message that has a sender went out.
    EXPECT_EQ(seen.size(), 79u);
    GcGameDisconnect();
}

// The server messages of the test server's case lists (every row with full
// values; the edge cases of the handlers that split, copy, sign-extend or
// build records), each followed by the calls that the server expects of it:
// the recorder in the operation table must show the same calls, in order.
TEST_F(CharMsgLiveTest, EveryServerMessageReachesItsOperation) {
    struct Set {
        uint32_t which;
        size_t messages;  // at least
    };
    for (const Set set : {Set{0, CHAR_RECV_MESSAGES}, Set{1, 10}}) {
        SCOPED_TRACE(testing::Message() << "case list " << set.which);
        s_posted.clear();
        std::vector<std::string> calls;
        CharRecvRecorderInstall(&calls);
        const ExeAddress address = gctest::Address(L"127.0.0.1:1");  // the port is replaced
        GcApiPlay(SCRIPT_SERVER_MESSAGES, set.which, &address, 0, 0, 0);
        bool complete = false;
        ASSERT_TRUE(WaitFor([&] {
            const auto answers = Answers(&complete);
            return (!answers.empty() && answers.back().first == END_ID && complete) ||
                   Find(GC_CODE_GAME_CLOSED) != nullptr;
        }));
        CharRecvRecorderInstall(nullptr);
        auto answers = Answers();
        ASSERT_FALSE(answers.empty());
        ASSERT_EQ(answers.back().first, END_ID) << "the connection ended early";
        answers.pop_back();
        EXPECT_GE(answers.size(), set.messages);
        // The expected calls, each with its message's id.
        std::vector<std::pair<uint32_t, std::string>> expected;
        std::set<uint32_t> ids;
        for (const auto& answer : answers) {
            ids.insert(answer.first);
            const std::string text(answer.second.begin(), answer.second.end());
            size_t from = 0;
            while (from < text.size()) {
                size_t to = text.find(';', from);
                if (to == std::string::npos)
                    to = text.size();
                expected.push_back({answer.first, text.substr(from, to - from)});
                from = to + 1;
            }
        }
        if (set.which == 0) {
            EXPECT_EQ(ids.size(), CHAR_RECV_MESSAGES);
        }
        EXPECT_EQ(calls.size(), expected.size());
        for (size_t k = 0; k < calls.size() && k < expected.size(); ++k)
            EXPECT_EQ(calls[k], expected[k].second) << "message " << expected[k].first;
        GcSrvDisconnectAll();
        ASSERT_TRUE(WaitFor([] { return GcSrvGetLinkCount() == 0; }));
    }
}

// A list one value longer than its room (message 86 with 9 values, 144 with
// 17 knots): the message layer ends the connection before the handler, whose
// assertion on the count therefore never fires from the wire.
TEST_F(CharMsgLiveTest, ListsOverTheirRoomEndTheConnection) {
    struct Case {
        uint32_t which;
        const wchar_t* line;
    };
    const Case cases[] = {
        {2, L"MsgConn: protocol 0, message 86: variable count above its maximum"},
        {3, L"MsgConn: protocol 0, message 144: variable count above its maximum"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case list " << c.which);
        s_posted.clear();
        std::vector<std::string> calls;
        CharRecvRecorderInstall(&calls);
        vhtest::LogCapture log;
        const ExeAddress address = gctest::Address(L"127.0.0.1:1");
        GcApiPlay(SCRIPT_SERVER_MESSAGES, c.which, &address, 0, 0, 0);
        ASSERT_TRUE(WaitFor([&] { return Find(GC_CODE_GAME_CLOSED) != nullptr; }));
        CharRecvRecorderInstall(nullptr);
        EXPECT_EQ(log.Count(LOG_WARNING, c.line), 1u);
        EXPECT_TRUE(calls.empty());
        ASSERT_TRUE(WaitFor([] { return GcSrvGetLinkCount() == 0; }));
    }
}

// The test server's hostile character messages (script 9): each round's
// messages are handled or end the connection with the message layer's log
// line; nothing asserts, and the peak bytes in use stay under a fixed cap
// above what the first round left (the message connection's buffers have
// fixed sizes; a buffer sized by a damaged count would pass it). The tables
// that grow to an id a message names stop at their ceilings, and one round
// can take several there: the cap holds the monster, agent and player
// tables at their ceilings together (the monsters alone are 4 MiB, which
// seed 11052 reaches), and 1 MiB for the rest of a round.
// Each round ends with the reset of a map leave, which keeps what outlives
// maps (the done quests, the explored map, the five mission sets, the
// location bits, the owned skills and their copy counts, the title tracks,
// the score series): the bytes they hold are not counted as growth. The
// agent views' stand-in records the calls it gets (up to 4096 lines each),
// so each round also forgets those: kept, they added some 25 bytes a round
// and passed the growth cap near seed 2,800. The accumulation buffers that
// the reset empties keep their room, up to their limits. A player id near
// the ceiling (0x3FFF) grows the player table to about 1.4 MB until the
// reset. Over seeds 1-15000 the largest peak was 4.4 MB and the largest
// growth 24 KB.
// VH_CHAR_HOSTILE_ROUNDS sets the number of rounds and VH_CHAR_HOSTILE_SEED
// the first seed (tools/peers/charhostile.sh runs many).
constexpr size_t HOSTILE_PEAK_CAP =
    (CHAR_MONSTER_ID_MAX + 1) * sizeof(CharMonster) + (CHAR_PLAYER_ID_MAX + 1) * sizeof(CharPlayer) +
    (CHAR_AGENT_ID_MAX + 1) * (sizeof(CharAgentExtra) + sizeof(CharAgentPools)) + (1u << 20);
constexpr size_t HOSTILE_GROWTH_CAP = 64 << 10;
constexpr uint32_t HOSTILE_MESSAGES = 60;

// The bytes of the bit sets that the reset keeps.
size_t CharLiveKeptBytes() {
    const CharCliContext* context = ICharCliGetContext();
    size_t bytes = 0;
    const auto add = [&](const CBitArray& bits) {
        if (bits.Ptr())
            bytes += MemSize(bits.Ptr());
    };
    add(context->questDoneBits);
    add(context->mapBits);
    for (const CBitArray& bits : context->missionBits)
        add(bits);
    add(context->locationBits);
    add(context->skillOwnedBits);
    if (context->titleTracks.Ptr())
        bytes += MemSize(context->titleTracks.Ptr());
    for (unsigned k = 0; k < context->titleTracks.Count(); ++k) {
        if (!context->titleTracks[k].name.IsEmpty())
            bytes += MemSize(context->titleTracks[k].name.Get());
    }
    for (const TArray<CharScoreSlice>& series : context->scoreSeries) {
        if (series.Ptr())
            bytes += MemSize(series.Ptr());
    }
    if (context->m_inventoryCountSortArray.Ptr())
        bytes += MemSize(context->m_inventoryCountSortArray.Ptr());
    return bytes;
}

// The agent views behind the character rows with the program's own calls,
// but no map, no models and no archive: the map is the largest rectangle, no
// point has ground or water, characters get no composite and rings no art.
// The agents the rounds give a character view from the start (the hostile
// messages name small agent ids among others).
constexpr uint32_t CHAR_LIVE_VIEWS = 64;

void CharLiveMakeViews() {
    AvInit();
    AvCharRecordCalls(true);
    for (uint32_t agent = 1; agent <= CHAR_LIVE_VIEWS; ++agent)
        AvCreateCharView(agent, 0x20000001);
}

AvTestHooks CharLiveViewHooks() {
    AvTestHooks hooks = *IAvHooks();
    hooks.agentAllegiance = [](uint32_t) { return 3u; };
    // The views' agents are not in the agent simulation: they stand still.
    hooks.agentIsValid = [](uint32_t) { return true; };
    hooks.agentGetPoint = [](uint32_t) { return AgentPoint{{0, 0}, 0, 0}; };
    hooks.agentGetDirection = [](uint32_t) { return MathVec2{1, 0}; };
    hooks.agentGetVelocity = [](uint32_t) { return MathVec2{0, 0}; };
    hooks.mapGetRect = [](float out[4]) {
        out[0] = out[1] = -6144;
        out[2] = out[3] = 6144;
    };
    hooks.mapQueryAltitude = [](float, float, uint32_t, float, float*, MathVec3*) { return false; };
    hooks.mapGetAltitude = [](float, float, uint32_t) { return 0.0f; };
    hooks.charCreateComposite = [](uint32_t, uint32_t, uint32_t, uint32_t, const float*, HModel* model,
                                   float* scale) -> HComposite {
        *model = nullptr;
        *scale = 1.0f;
        return nullptr;
    };
    hooks.waterLevel = [] { return -1.0e6f; };
    hooks.waterKind = [] { return 0u; };
    hooks.mapKind = [] { return 1u; };
    hooks.textureLoad = [](uint32_t, uint32_t) -> HGrTexture { return nullptr; };
    hooks.overlayCreateScaled = [](float, uint32_t, const HGrTexture*, const uint32_t*) -> HMapOverlay {
        return nullptr;
    };
    hooks.overlaySetParam = [](HMapOverlay, uint32_t, const MapOverlayParam*) {};
    hooks.ringCreate = [](float, uint32_t) -> AvRing { return nullptr; };
    return hooks;
}

TEST_F(CharMsgLiveTest, HostileServerMessages) {
    AvSetTestHooks(nullptr);
    const AvTestHooks viewHooks = CharLiveViewHooks();
    AvSetTestHooks(&viewHooks);
    {
        const auto failure = vhtest::CatchAssertion([] { CharLiveMakeViews(); });
        ASSERT_FALSE(failure) << failure->expression << " at " << failure->path << ":" << failure->line;
    }
    struct ViewsEnd {
        ~ViewsEnd() {
            AvCharRecordCalls(false);
            AvShutdown();
            AvSetTestHooks(nullptr);
        }
    } viewsEnd;
    // Seeds 1-12, then seeds of longer runs that found faults: a map sound
    // with no map loaded (53), a preference message (258), a player id near
    // the ceiling (429), a transfer still connecting at the round's end
    // (4877), the monster table at its ceiling (11052).
    const std::vector<unsigned> seeds =
        gctest::HostileSeeds("VH_CHAR_HOSTILE_ROUNDS", "VH_CHAR_HOSTILE_SEED",
                             {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 53, 258, 429, 4877, 11052});
    const unsigned rounds = (unsigned)seeds.size();
    const unsigned first = seeds.empty() ? 0 : seeds[0];
    size_t settled = 0;
    size_t largestPeak = 0;
    size_t largestGrowth = 0;
    unsigned ended = 0;
    unsigned transfers = 0;
    unsigned viewCalls = 0;
    for (unsigned seed : seeds) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        s_posted.clear();
        bool transferring = false;
        {
            vhtest::LogCapture log;
            const ExeAddress address = gctest::Address(L"127.0.0.1:1");
            bool done = false;
            // An assertion of the client names its check here.
            const auto failure = vhtest::CatchAssertion([&] {
                GcApiPlay(SCRIPT_HOSTILE_MESSAGES, seed, &address, HOSTILE_MESSAGES, 0, 0);
                bool complete = false;
                done = WaitFor([&] {
                    const auto answers = Answers(&complete);
                    return (!answers.empty() && answers.back().first == END_ID && complete) ||
                           Find(GC_CODE_GAME_CLOSED) != nullptr;
                });
            });
            ASSERT_FALSE(failure) << failure->expression << " at " << failure->path << ":"
                                  << failure->line;
            ASSERT_TRUE(done);
            if (Find(GC_CODE_GAME_CLOSED)) {
                // Ended by the message layer, with its line.
                ++ended;
                EXPECT_EQ(log.Count(LOG_WARNING, L"MsgConn: protocol 0, message "), 1u);
            } else {
                EXPECT_EQ(log.Count(LOG_WARNING, L"MsgConn: protocol 0, message "), 0u);
                GcSrvDisconnectAll();
            }
            ASSERT_TRUE(WaitFor([] { return GcSrvGetLinkCount() == 0; }));
            EXPECT_EQ(GcGameGetConnection(), nullptr);
            // A damaged id can make a message a transfer to another game
            // server (mission message 420), whose play is still connecting.
            transferring = GcGameIsConnecting();
            // The client forgets the map's characters when it leaves the
            // map; without it what the rounds create would add up. The
            // agent views' stand-in forgets the calls it recorded, and the
            // scratch texts go back as at the end of a frame.
            viewCalls += (unsigned)AvCharRecordedCalls().size();
            CharCliContextReset();
            AvShutdown();
            CharLiveMakeViews();
            AvStandInResetCharCalls();
            AvCharStandInReset();
            AvStandInResetGadgetCalls();
            AvStandInResetItemViews();
            TextReleaseBuffers();
        }
        const size_t kept = CharLiveKeptBytes();
        const size_t inUse = MemGetBytesInUse() - kept;
        const size_t peak = MemTakePeakBytesInUse() - kept;
        if (seed == first) {
            settled = inUse;
            continue;
        }
        largestPeak = std::max(largestPeak, peak - std::min(peak, settled));
        ASSERT_LE(peak, settled + HOSTILE_PEAK_CAP) << "peak bytes in use above the first round's end";
        // The next round's play cancels a transfer's and frees its socket
        // and connection (some 45 KB), so only that round is not measured.
        if (transferring) {
            ++transfers;
            continue;
        }
        largestGrowth = std::max(largestGrowth, inUse - std::min(inUse, settled));
        ASSERT_LE(inUse, settled + HOSTILE_GROWTH_CAP) << "bytes in use grew since the first round";
    }
    std::printf("%u rounds: largest peak %zu bytes (cap %zu), largest growth %zu bytes above the "
                "first round's end (%u rounds ended transferring, %u character view calls)\n", rounds,
                largestPeak, HOSTILE_PEAK_CAP, largestGrowth, transfers, viewCalls);
    // Most rounds hold a damaged message that ends the connection.
    EXPECT_GT(ended, 0u);
}

}  // namespace
