// The party protocol on a real game connection against the test server
// (tools/peers/gcpeer.py scripts 40 to 42, tools/peers/partyscripts.py, with
// its own copy of the party rows in tools/peers/partyproto.py): a session
// step by step, the server values the client drops, and hostile server
// messages. CTest's game_party_live runs it through tools/peers/withpeers.py,
// which passes the server's port as VH_PEER_GC.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "game/agentview/av.h"
#include "game/agentview/avstandin.h"
#include "game/net/cli/gcgamelive_test.h"
#include "game/party/partycli.h"
#include "game/party/partycli_int.h"
#include "testsupport/logcapture.h"

namespace {

constexpr uint32_t SCRIPT_PARTY_SESSION = 40;
constexpr uint32_t SCRIPT_PARTY_MENDS = 41;
constexpr uint32_t SCRIPT_PARTY_HOSTILE = 42;
constexpr uint32_t STEP_ID = 0xFFFE;
constexpr uint32_t END_ID = 0xFFFF;
constexpr uint32_t LAST_PART = 0x80000000;

// The party client's UI messages: the code and the first two words.
struct Ui {
    uint32_t code, w0, w1;
};
std::vector<Ui> s_ui;

void RecordUi(uint32_t code, void* param) {
    Ui ui = {code, 0, 0};
    if (param) {
        memcpy(&ui.w0, param, 4);
        const size_t second = code == PARTY_MSG_SEARCH_CHANGE ? sizeof(void*) : 4;
        memcpy(&ui.w1, static_cast<const uint8_t*>(param) + second, 4);
    }
    s_ui.push_back(ui);
}

std::vector<uint32_t> Codes() {
    std::vector<uint32_t> codes;
    for (const Ui& ui : s_ui)
        codes.push_back(ui.code);
    return codes;
}

class PartyLiveTest : public gctest::GameLiveTest {
protected:
    static void TearDownTestSuite() {
        GcGameUnregister();
        IPartyRegister();
    }

    const char* CtestName() const override { return "game_party_live"; }
    void SetUpClient() override {
        // The real game connection and agent views; the UI and the player
        // agents (player + 1000) are recorded and scripted here.
        static PartyCliServices services;
        services = *IPartyCliDefaultServices();
        services.broadcast = RecordUi;
        services.playerAgent = [](uint32_t player) { return player + 1000; };
        PartyCliSetTestHooks(&services);
        PartyCliContextDestroy(PropGet(PROP_SLOT_PARTY));
        PropSet(PROP_SLOT_PARTY, PartyCliContextCreate());
        unsigned count = 0;
        IPartyGetRecvRows(&count);
        s_ui.clear();
        AvStandInResetCharCalls();
    }
    void TearDownClient() override {
        PartyCliSetTestHooks(nullptr);
        AvStandInResetCharCalls();
    }

    // The party messages the server decoded (ids 150-176), in order; the
    // step requests (173) left out.
    std::vector<std::string> Decoded() {
        std::vector<std::string> out;
        for (const Answer& a : Answers())
            if (a.a >= 150 && a.a <= 176 && a.a != 173)
                out.push_back(a.text);
        return out;
    }
    std::vector<std::string> DecodedAfter(size_t count) {
        WaitFor([&] { return Decoded().size() >= count || Find(GC_CODE_GAME_CLOSED); });
        return Decoded();
    }
    bool StepDone(uint32_t k) {
        for (const Answer& a : Answers())
            if (a.a == STEP_ID && a.b == (k | LAST_PART))
                return true;
        return Find(GC_CODE_GAME_CLOSED) != nullptr;
    }
    // Waits for step 0, which the server sends on connect.
    void WaitFirstStep() {
        ASSERT_TRUE(WaitFor([&] { return StepDone(0); }));
        ASSERT_FALSE(Find(GC_CODE_GAME_CLOSED));
    }
    // Asks the server for step k and waits for its end.
    void Step(uint32_t k) {
        s_ui.clear();
        PartyCliRequest173(k);
        ASSERT_TRUE(WaitFor([&] { return StepDone(k); })) << k;
        ASSERT_FALSE(Find(GC_CODE_GAME_CLOSED)) << k;
    }
};

// gcpeer.py script 40 (partyscripts.SESSION_STEPS).
TEST_F(PartyLiveTest, ASessionOverTheWire) {
    Play(SCRIPT_PARTY_SESSION, 0, 0);
    WaitFirstStep();
    // 465, two 458, 449, 446, 466, then 433: the own party 7.
    EXPECT_EQ(Codes(), (std::vector<uint32_t>{PARTY_MSG_OWN_SET, PARTY_MSG_CAN_FORM}));
    EXPECT_EQ(s_ui[0].w0, 7u);  // the id as received
    EXPECT_EQ(PartyCliGetPlayerPartyId(), 7u);
    ASSERT_EQ(PartyCliGetPlayerCount(0), 2u);
    EXPECT_EQ(PartyCliGetPlayer(0, 0)->playerId, 10u);
    EXPECT_EQ(PartyCliGetPlayer(0, 1)->playerId, 11u);
    EXPECT_EQ(PartyCliGetPlayer(0, 1)->flags, 3u);
    ASSERT_NE(PartyCliGetMemberByAgent(0, 50), nullptr);
    EXPECT_EQ(PartyCliGetMemberByAgent(0, 50)->position, 1u);  // hero after its owner
    ASSERT_NE(PartyCliGetMemberByPlayer(0, 11), nullptr);
    EXPECT_EQ(PartyCliGetMemberByPlayer(0, 11)->position, 2u);
    ASSERT_NE(PartyCliGetMemberByAgent(0, 60), nullptr);
    EXPECT_EQ(PartyCliGetMemberByAgent(0, 60)->kind, PARTY_MEMBER_AGENT);
    EXPECT_EQ(PartyCliGetHenchmanCount(0), 1u);

    // Later additions to the own party carry 0 for it.
    Step(1);
    EXPECT_EQ(Codes(), (std::vector<uint32_t>{PARTY_MSG_HENCHMAN_ADD, PARTY_MSG_HERO_ADD,
                                              PARTY_MSG_PLAYER_ADD}));
    for (const Ui& ui : s_ui)
        EXPECT_EQ(ui.w0, 0u) << std::hex << ui.code;
    EXPECT_EQ(PartyCliGetMemberByPlayer(0, 12)->position, 4u);

    // Invite by name and leave go out with their fields.
    PartyCliInviteName(L"Some Name");
    PartyCliLeave();
    EXPECT_EQ(DecodedAfter(2), (std::vector<std::string>{"159 \"Some Name\"", "160"}));

    // A battle join: index 0 is refused locally, battle 3 goes out.
    Step(2);
    s_ui.clear();
    PartyCliJoinBattle(0, L"no");
    ASSERT_EQ(s_ui.size(), 1u);
    EXPECT_EQ(s_ui[0].code, PARTY_MSG_JOIN_RESULT);
    EXPECT_EQ(s_ui[0].w0, PARTY_RESULT_NOT_NOW);
    PartyCliJoinBattle(3, L"hello");
    EXPECT_EQ(DecodedAfter(3).back(), "162 3 \"hello\"");

    // 463 takes player 11 out and refreshes its agent's party state.
    AvCharRecordCalls(true);
    Step(3);
    EXPECT_FALSE(PartyCliFindPlayer(0, 11));
    EXPECT_EQ(PartyCliGetMemberByPlayer(0, 11), nullptr);
    ASSERT_EQ(s_ui.size(), 1u);
    EXPECT_EQ(s_ui[0].code, PARTY_MSG_PLAYER_REMOVE);
    EXPECT_EQ(s_ui[0].w1, 11u);
    EXPECT_EQ(AvCharRecordedCalls(), std::vector<std::string>{"AvCharRefreshPartyState 1011"});
    AvCharRecordCalls(false);

    // An invitation withdrawn before the click: refused locally, nothing sent.
    Step(4);
    s_ui.clear();
    PartyCliInviteAccept(9);
    PartyCliInviteDecline(9);
    ASSERT_EQ(s_ui.size(), 2u);
    EXPECT_EQ(s_ui[0].code, PARTY_MSG_RESULT);
    EXPECT_EQ(s_ui[0].w0, PARTY_RESULT_NOT_NOW);

    // Travel with the fields' widths: 174 {16 bytes, 8 bits}, 175 {16, 8,
    // 16, 8, 8 bits}, 176 {8 bits}.
    uint8_t key[PARTY_TRAVEL_KEY_BYTES];
    for (uint32_t k = 0; k < PARTY_TRAVEL_KEY_BYTES; ++k)
        key[k] = (uint8_t)(0xA0 + k);
    PartyCliTravelByKey(key, 1);
    PartyCliTravelToMap(0x1234, 2, 3000, 4, 1);
    PartyCliTravelBack(1);
    const std::vector<std::string> want = {
        "159 \"Some Name\"",
        "160",
        "162 3 \"hello\"",
        "174 a0a1a2a3a4a5a6a7a8a9aaabacadaeaf 1",
        "175 4660 2 3000 4 1",
        "176 1",
    };
    EXPECT_EQ(DecodedAfter(want.size()), want);
    EXPECT_FALSE(Find(GC_CODE_GAME_CLOSED));
    GcGameDisconnect();
}

// gcpeer.py script 41 (partyscripts.MEND_STEPS): each server value that
// breaks a rule is dropped with one log line naming its message, posts
// nothing and leaves the own party as it was.
TEST_F(PartyLiveTest, BrokenServerValuesAreDropped) {
    struct Case {
        uint32_t step;
        std::vector<uint32_t> dropped;  // a log line for each, in order
    };
    const Case cases[] = {
        {1, {433}},
        {2, {451}}, {3, {452}}, {4, {453}}, {5, {454}}, {6, {455}}, {7, {456}},
        {8, {458}}, {9, {459}}, {10, {460}}, {11, {461}}, {12, {464}},
        {13, {465, 466}},
        {14, {466, 465}},
        {15, {434, 434}},
        {16, {478, 479, 480, 478}},
    };
    Play(SCRIPT_PARTY_MENDS, 0, 0);
    WaitFirstStep();
    ASSERT_NE(PartyCliSearchGetParty(3), nullptr);
    for (const Case& c : cases) {
        vhtest::LogCapture log;
        Step(c.step);
        std::vector<uint32_t> dropped;
        for (const auto& line : log.Lines()) {
            const std::wstring prefix = L"Party: server message ";
            if (line.first == LOG_WARNING && line.second.rfind(prefix, 0) == 0 &&
                line.second.find(L" dropped: ") != std::wstring::npos)
                dropped.push_back((uint32_t)std::wcstoul(line.second.c_str() + prefix.size(), nullptr, 10));
        }
        EXPECT_EQ(dropped, c.dropped) << "step " << c.step;
        EXPECT_TRUE(s_ui.empty()) << "step " << c.step;
        EXPECT_EQ(PartyCliGetPlayerPartyId(), 7u) << "step " << c.step;
        EXPECT_EQ(PartyCliGetPlayerCount(0), 2u) << "step " << c.step;
    }
    // 483/484 with a code past the 8-row notice table show the generic text.
    Step(17);
    ASSERT_EQ(Codes(), (std::vector<uint32_t>{PARTY_MSG_JOIN_RESULT, PARTY_MSG_NOTICE_CODE}));
    EXPECT_EQ(s_ui[1].w0, 255u);
    EXPECT_EQ(std::wstring(PartyCliGetNoticeText(255)),
              std::wstring(PartyCliGetResultText(PARTY_RESULT_NOT_NOW)));
    // More parties than the pool holds: the rest are dropped, logged.
    {
        vhtest::LogCapture log;
        Step(18);
        const PartyCliContext* ctx = IPartyCliGetContext();
        EXPECT_EQ(ctx->pool.InUse(), PARTY_POOL_RECORDS);
        EXPECT_GT(log.Count(LOG_WARNING, L"Party: server message 465 dropped: party pool full"), 0u);
        EXPECT_EQ(PartyCliGetPlayerPartyId(), 7u);
    }
    EXPECT_FALSE(Find(GC_CODE_GAME_CLOSED));
    GcGameDisconnect();
}

// Hostile server messages over the 52 rows never reach an assertion, and
// what the server can make the client hold stays under its ceilings; the
// party state lives on from round to round. VH_PARTY_HOSTILE_ROUNDS sets
// the number of rounds and VH_PARTY_HOSTILE_SEED the first seed
// (tools/peers/partyhostile.sh runs many).
TEST_F(PartyLiveTest, HostileServerMessages) {
    const char* roundsText = std::getenv("VH_PARTY_HOSTILE_ROUNDS");
    const uint32_t rounds = roundsText ? (uint32_t)std::strtoul(roundsText, nullptr, 10) : 8;
    const char* seedText = std::getenv("VH_PARTY_HOSTILE_SEED");
    const uint32_t first = seedText ? (uint32_t)std::strtoul(seedText, nullptr, 10) : 1;
    const auto within = [] {
        const PartyCliContext* ctx = IPartyCliGetContext();
        if (ctx->pool.InUse() > PARTY_POOL_RECORDS || ctx->parties.size() > PARTY_ID_MAX + 1 ||
            ctx->battles.size() > PARTY_BATTLE_SLOTS ||
            ctx->inviteList.size() > PARTY_POOL_RECORDS ||
            ctx->requestList.size() > PARTY_POOL_RECORDS ||
            ctx->optionIds.size() > PARTY_OPTIONS_MAX || ctx->options.size() > PARTY_OPTIONS_MAX ||
            ctx->search.entries.size() > PARTY_SEARCH_ID_MAX + 1 ||
            ctx->search.outgoing.size() > PARTY_SEARCH_ID_MAX + 1 ||
            ctx->search.incoming.size() > PARTY_SEARCH_ID_MAX + 1)
            return false;
        for (const PartyRecord* party : ctx->parties) {
            if (party && (party->players.size() > PARTY_MEMBERS_MAX ||
                          party->heroes.size() > PARTY_MEMBERS_MAX ||
                          party->henchmen.size() > PARTY_MEMBERS_MAX ||
                          party->minions.size() > PARTY_MEMBERS_MAX))
                return false;
        }
        return true;
    };
    for (uint32_t seed = first; seed < first + rounds; ++seed) {
        gctest::PostedList().clear();
        Play(SCRIPT_PARTY_HOSTILE, seed, 400, false);
        ASSERT_TRUE(WaitFor([&] {
            for (const Answer& a : Answers())
                if (a.a == END_ID)
                    return true;
            return Find(GC_CODE_GAME_CLOSED) != nullptr;
        })) << seed;
        EXPECT_TRUE(within()) << seed;
        // An odd seed's messages are all well formed: the client reads every
        // one and keeps the connection.
        if (seed % 2 == 1) {
            EXPECT_FALSE(Find(GC_CODE_GAME_CLOSED)) << seed;
        }
        // Every query answers for whatever the server left.
        uint32_t cursor = 0;
        while (PartyCliNextBattle(&cursor)) {
        }
        cursor = 0;
        while (PartyCliSearchNext(&cursor)) {
        }
        for (uint32_t k = 0; k < PartyCliGetPlayerCount(0); ++k)
            PartyCliGetMemberByPlayer(0, PartyCliGetPlayer(0, k)->playerId);
        if (!Find(GC_CODE_GAME_CLOSED))
            GcSrvDisconnectAll();
        ASSERT_TRUE(WaitFor([] { return GcSrvGetLinkCount() == 0; }));
    }
}

}  // namespace
