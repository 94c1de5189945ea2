// The comm and trade protocols on a real game connection against the test
// server (tools/peers/gcpeer.py scripts 55 and 56, tools/peers/commscripts.py,
// with its own copy of the rows in tools/peers/commproto.py): typed lines and
// the forward request, a trade session step by step with the values the
// client drops, and hostile server messages. CTest's game_comm_game_live runs
// it through tools/peers/withpeers.py, which passes the server's port as
// VH_PEER_GC.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "game/comm/comm.h"
#include "game/comm/comm_int.h"
#include "game/net/cli/gcgamelive_test.h"
#include "game/trade/tradecli.h"
#include "game/trade/tradecli_int.h"
#include "net/msg/msgconn.h"
#include "testsupport/logcapture.h"

namespace {

constexpr uint32_t SCRIPT_SESSION = 55;
constexpr uint32_t SCRIPT_HOSTILE = 56;
constexpr uint32_t STEP_ID = 0xFFFE;
constexpr uint32_t END_ID = 0xFFFF;
constexpr uint32_t LAST_PART = 0x80000000;
constexpr uint32_t STEP_AGENT = 0x53544550;
constexpr uint32_t LINE_CHARS = 138;  // message 98's text field

// The trade client's UI messages with their first two words.
struct Ui {
    uint32_t code, w0, w1;
    bool operator==(const Ui& o) const { return code == o.code && w0 == o.w0 && w1 == o.w1; }
};
std::vector<Ui> s_ui;
std::vector<std::wstring> s_forwarded;

void RecordUi(uint32_t code, void* param) {
    Ui ui = {code, 0, 0};
    if (param) {
        memcpy(&ui.w0, param, 4);
        memcpy(&ui.w1, static_cast<const uint8_t*>(param) + 4, 4);
    }
    s_ui.push_back(ui);
}

std::vector<uint32_t> Codes() {
    std::vector<uint32_t> codes;
    for (const Ui& ui : s_ui)
        codes.push_back(ui.code);
    return codes;
}

void PrintTo(const Ui& ui, std::ostream* out) {
    *out << std::hex << ui.code << " " << std::dec << ui.w0 << " " << ui.w1;
}

class CommGameLiveTest : public gctest::GameLiveTest {
protected:
    const char* CtestName() const override { return "game_comm_game_live"; }
    void SetUpClient() override {
        // The real game connection for both clients; the chat's auth line and
        // the UI are recorded.
        CommServices comm = {};
        comm.sendAuthText = [](const wchar_t* text) {
            s_forwarded.emplace_back(text);
            return (int32_t)0;
        };
        CommSetTestHooks(&comm);
        CommCliReset();
        static TradeCliServices trade;
        trade = {};
        trade.broadcast = RecordUi;
        TradeCliSetTestHooks(&trade);
        TradeCliReset();
        s_ui.clear();
        s_forwarded.clear();
    }
    void TearDownClient() override {
        CommSetTestHooks(nullptr);
        CommCliReset();
        TradeCliSetTestHooks(nullptr);
        TradeCliReset();
    }

    // The comm and trade messages the server decoded (ids 0-7 and 98), in
    // order.
    std::vector<std::string> Decoded() {
        std::vector<std::string> out;
        for (const Answer& a : Answers())
            if ((a.a <= 7 || a.a == 98) && a.b == LAST_PART)
                out.push_back(a.text);
        return out;
    }
    std::vector<std::string> DecodedAfter(size_t count) {
        WaitFor([&] { return Decoded().size() >= count || Find(GC_CODE_GAME_CLOSED); });
        return Decoded();
    }
    // The ends of step k so far (a step may be asked for more than once).
    size_t StepEnds(uint32_t k) {
        size_t ends = 0;
        for (const Answer& a : Answers())
            if (a.a == STEP_ID && a.b == (k | LAST_PART))
                ++ends;
        return ends;
    }
    bool StepDone(uint32_t k, size_t before = 0) {
        return StepEnds(k) > before || Find(GC_CODE_GAME_CLOSED) != nullptr;
    }
    // Asks the server for step k (a message 98 to the step agent, sent past
    // the comm client so that its ring of sent lines stays as it is) and
    // waits for the step's end.
    void Step(uint32_t k) {
        s_ui.clear();
        const size_t before = StepEnds(k);
        uint8_t message[8 + 2 * LINE_CHARS] = {};
        const uint32_t head[2] = {98, STEP_AGENT};
        memcpy(message, head, sizeof(head));
        const std::string digits = std::to_string(k);
        for (size_t i = 0; i < digits.size(); ++i)
            message[8 + 2 * i] = (uint8_t)digits[i];
        MsgConnSendData(GcGameGetConnection(), sizeof(message), message);
        ASSERT_TRUE(WaitFor([&] { return StepDone(k, before); })) << k;
        ASSERT_FALSE(Find(GC_CODE_GAME_CLOSED)) << k;
    }
    void Start() {
        Play(SCRIPT_SESSION, 0, 0);
        ASSERT_TRUE(WaitFor([&] { return StepDone(0); }));
        ASSERT_FALSE(Find(GC_CODE_GAME_CLOSED));
    }
};

// Typed lines go out as message 98 {target, text of at most 137
// characters}; message 261 forwards one of the last 16 sent lines to the
// auth server, and an index past the ring does nothing.
TEST_F(CommGameLiveTest, LinesAndTheForwardRequestOverTheWire) {
    Start();
    std::vector<std::string> want;
    for (uint32_t k = 1; k <= 17; ++k) {
        std::wstring line = L"line " + std::to_wstring(k);
        std::string narrow = "line " + std::to_string(k);
        if (k == 2) {
            line.append(200, L'x');
            narrow.append(137 - narrow.size(), 'x');  // cut to the field
        }
        CommCliSend(line.c_str(), 100 + k);
        want.push_back("98 " + std::to_string(100 + k) + " \"" + narrow + "\"");
    }
    EXPECT_EQ(DecodedAfter(want.size()), want);

    // The 17th line went into slot 0, over the first.
    Step(1);
    EXPECT_EQ(s_forwarded, std::vector<std::wstring>{L"line 17"});
    Step(2);
    EXPECT_EQ(s_forwarded.size(), 1u);
    EXPECT_FALSE(Find(GC_CODE_GAME_CLOSED));
    GcGameDisconnect();
}

// gcpeer.py script 55: a session that the server opens with a prompt, the
// own requests and their results, the partner's offer, the end.
TEST_F(CommGameLiveTest, ATradeSessionOverTheWire) {
    Start();
    std::vector<std::string> want;
    // The prompt opens the session and is echoed at once.
    Step(3);
    EXPECT_EQ(s_ui, (std::vector<Ui>{{TRADE_MSG_OPENED, 1, 42}}));
    EXPECT_TRUE(TradeCliIsOpen());
    want.push_back("0 42");
    EXPECT_EQ(DecodedAfter(want.size()), want);

    // An offered item is added on result 0 (done).
    ASSERT_TRUE(TradeCliOfferItem(9, 3));
    EXPECT_FALSE(TradeCliOfferItem(10, 1));  // one request at a time
    want.push_back("2 9 3");
    EXPECT_EQ(DecodedAfter(want.size()), want);
    Step(4);
    EXPECT_EQ(s_ui, (std::vector<Ui>{{TRADE_MSG_ITEM_ADDED, 9, 0}, {TRADE_MSG_DONE, 0, 0}}));

    // The offer is submitted once; its gold is taken on result 0.
    ASSERT_TRUE(TradeCliSubmitOffer(500));
    EXPECT_FALSE(TradeCliSubmitOffer(600));
    want.push_back("3 500");
    EXPECT_EQ(DecodedAfter(want.size()), want);
    Step(4);
    EXPECT_FALSE(TradeCliSubmitOffer(600));  // submitted already
    uint32_t gold = 0, count = 0;
    const TradeItem* items = nullptr;
    TradeCliGetOwnOffer(&gold, &count, &items);
    EXPECT_EQ(gold, 500u);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(items[0].itemId, 9u);
    EXPECT_EQ(items[0].quantity, 3u);

    // Accepting, refused (result 1): the accepted flag goes.
    ASSERT_TRUE(TradeCliAccept());
    want.push_back("7");
    EXPECT_EQ(DecodedAfter(want.size()), want);
    Step(5);
    EXPECT_EQ(Codes(), std::vector<uint32_t>{TRADE_MSG_REFUSED});
    EXPECT_FALSE(TradeCliGetFlags() & TRADE_FLAG_ACCEPTED);
    EXPECT_FALSE(TradeCliIsBusy());

    // Accepting again, busy (result 3): the request stays outstanding.
    ASSERT_TRUE(TradeCliAccept());
    want.push_back("7");
    EXPECT_EQ(DecodedAfter(want.size()), want);
    Step(7);
    EXPECT_EQ(Codes(), std::vector<uint32_t>{TRADE_MSG_BUSY});
    EXPECT_TRUE(TradeCliIsBusy());
    EXPECT_FALSE(TradeCliRemoveItem(9));

    // The partner's offer.
    Step(8);
    EXPECT_EQ(s_ui, (std::vector<Ui>{{TRADE_MSG_PARTNER_GOLD, 0, 0},
                                     {TRADE_MSG_COUNT, 2, 0},
                                     {TRADE_MSG_PARTNER_SUBMITTED, 0, 0}}));
    TradeCliGetPartnerOffer(&gold, &count, &items);
    EXPECT_EQ(gold, 700u);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(items[1].itemId, 21u);
    EXPECT_EQ(items[1].quantity, 2u);

    // Result 2 closes the session: the own item is taken off the window
    // first.
    Step(6);
    EXPECT_EQ(s_ui, (std::vector<Ui>{{TRADE_MSG_ITEM_REMOVED, 9, 0}, {TRADE_MSG_CLOSED_BY_RESULT, 0, 0}}));
    EXPECT_FALSE(TradeCliIsOpen());
    EXPECT_FALSE(TradeCliIsBusy());

    // Message 5 opens a session without an echo; message 9 ends it, each
    // own item removed, then 0x1000015F.
    Step(9);
    EXPECT_EQ(s_ui, (std::vector<Ui>{{TRADE_MSG_OPENED, 0, 43}}));
    ASSERT_TRUE(TradeCliOfferItem(11, 1));
    want.push_back("2 11 1");
    EXPECT_EQ(DecodedAfter(want.size()), want);
    Step(4);
    ASSERT_TRUE(TradeCliOfferItem(12, 2));
    want.push_back("2 12 2");
    EXPECT_EQ(DecodedAfter(want.size()), want);
    Step(4);
    Step(10);
    EXPECT_EQ(s_ui, (std::vector<Ui>{{TRADE_MSG_ITEM_REMOVED, 11, 0},
                                     {TRADE_MSG_ITEM_REMOVED, 12, 0},
                                     {TRADE_MSG_ENDED, 0, 0}}));
    EXPECT_FALSE(TradeCliIsOpen());
    TradeCliGetOwnOffer(&gold, &count, &items);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(DecodedAfter(want.size()), want);  // nothing else went out
    EXPECT_FALSE(Find(GC_CODE_GAME_CLOSED));
    GcGameDisconnect();
}

// A second open while one is open (either message) and a count with a
// status other than 0 are dropped with a log line each; the partner's offer
// stops at its cap.
TEST_F(CommGameLiveTest, BrokenTradeValuesAreDropped) {
    Start();
    Step(3);
    s_ui.clear();
    {
        vhtest::LogCapture capture;
        Step(11);
        EXPECT_TRUE(s_ui.empty());
        EXPECT_EQ(capture.Count(LOG_WARNING, L"Trade: message 0 dropped: a trade session is already open"), 1u);
        EXPECT_EQ(capture.Count(LOG_WARNING, L"Trade: message 5 dropped: a trade session is already open"), 1u);
        EXPECT_EQ(capture.Count(LOG_WARNING, L"Trade: message 2 dropped: statusCode == TRADE_STATUS_OFFER_COUNT"),
                  1u);
    }
    // Only the first prompt was echoed.
    EXPECT_EQ(DecodedAfter(1), std::vector<std::string>{"0 42"});
    {
        vhtest::LogCapture capture;
        Step(12);
        EXPECT_EQ(capture.Count(LOG_WARNING, L"Trade: message 4 dropped: the partner's offer is full"), 10u);
    }
    uint32_t gold = 0, count = 0;
    const TradeItem* items = nullptr;
    TradeCliGetPartnerOffer(&gold, &count, &items);
    ASSERT_EQ(count, TRADE_PARTNER_ENTRIES_MAX);
    EXPECT_EQ(items[count - 1].itemId, 1000u + TRADE_PARTNER_ENTRIES_MAX - 1);

    // A change empties the partner's offer; so does a clear.
    Step(13);
    EXPECT_EQ(Codes(), (std::vector<uint32_t>{TRADE_MSG_PARTNER_CHANGED, TRADE_MSG_PARTNER_CHANGED}));
    TradeCliGetPartnerOffer(&gold, &count, &items);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(DecodedAfter(1), std::vector<std::string>{"0 42"}) << testing::PrintToString(Decoded());
    GcGameDisconnect();
}

// gcpeer.py script 56: comm and trade server messages, valid, out of
// range, mutated, truncated, oversized or without a row. Well-formed ones
// (odd seeds) are taken without closing; a broken one closes the connection
// and nothing fails.
TEST_F(CommGameLiveTest, HostileServerMessages) {
    size_t postsTotal = 0;
    for (uint32_t seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE(seed);
        gctest::PostedList().clear();
        s_ui.clear();
        TradeCliReset();
        CommCliSend(L"a line", 1);
        Play(SCRIPT_HOSTILE, seed, 300, false);
        ASSERT_TRUE(WaitFor([&] { return Answered(END_ID); }));
        if (seed % 2 == 1) {
            EXPECT_FALSE(Find(GC_CODE_GAME_CLOSED));
        }
        uint32_t gold = 0, count = 0;
        const TradeItem* items = nullptr;
        TradeCliGetPartnerOffer(&gold, &count, &items);
        EXPECT_LE(count, TRADE_PARTNER_ENTRIES_MAX);
        EXPECT_LE(s_forwarded.size(), 300u);
        postsTotal += s_ui.size();
        if (!Find(GC_CODE_GAME_CLOSED))
            GcSrvDisconnectAll();
        ASSERT_TRUE(WaitFor([] { return GcSrvGetLinkCount() == 0; }));
    }
    // The rounds do reach the trade client.
    EXPECT_GT(postsTotal, 0u);
}

}  // namespace
