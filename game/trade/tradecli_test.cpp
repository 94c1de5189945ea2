// Trade client tests: the rows against the test server's reading, the
// requests and their results, the server's messages and the ones that break
// a rule.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "game/trade/tradecli.h"
#include "game/trade/tradecli_int.h"
#include "testsupport/logcapture.h"
#include "testsupport/vh_test.h"

#ifdef VH_COMM_PEER_WORDS
#include "tradeproto_words.inc"
#endif

namespace {

// One recorded broadcast. Both words stay 0 when the message had no payload.
struct Posted {
    uint32_t code;
    uint32_t w0;
    uint32_t w1;
};
std::vector<Posted> s_posted;
std::vector<std::vector<uint32_t>> s_sent;

// Both services record the call instead of passing it on. They copy the data, because Send and
// Post hand over stack buffers that are gone when the call returns.
const TradeCliServices s_hooks = {
    [](unsigned bytes, const void* data) {
        std::vector<uint32_t> words(bytes / 4);
        memcpy(words.data(), data, bytes);
        s_sent.push_back(words);
    },
    [](uint32_t code, void* param) {
        Posted p{code, 0, 0};
        // Two words can be read for any message with a payload, because Post's buffer is two words
        // long even when one is used.
        if (param) {
            memcpy(&p.w0, param, 4);
            memcpy(&p.w1, static_cast<uint8_t*>(param) + 4, 4);
        }
        s_posted.push_back(p);
    },
};

// Delivers a server message (unpacked: id and 32-bit fields).
void Receive(std::vector<uint32_t> message) {
    // Looks the row up by id and calls its handler directly, so the tests also cover the pairing
    // of ids and handlers in the table.
    unsigned count = 0;
    const MsgRecvRow* rows = ITradeGetRecvRows(&count);
    for (unsigned k = 0; k < count; ++k)
        if (rows[k].cmds[0] == message[0]) {
            // Pads to the id and three fields, so a handler reads 0 for a field the test left out:
            // {9} becomes {9, 0, 0, 0}.
            message.resize(4, 0);
            EXPECT_EQ(rows[k].dispatch(message.data(), nullptr), 1);
            return;
        }
    FAIL() << "no row " << message[0];
}

class TradeTest : public ::testing::Test {
protected:
    // Each test gets a newly created context. The recordings are emptied last, so a test starts
    // with nothing posted or sent.
    void SetUp() override {
        TradeCliContextDestroy(PropGet(PROP_SLOT_TRADE));
        PropSet(PROP_SLOT_TRADE, TradeCliContextCreate());
        TradeCliSetTestHooks(&s_hooks);
        TradeCliReset();
        TradeCliSetPartnerName(nullptr);
        s_posted.clear();
        s_sent.clear();
    }
    void TearDown() override {
        // Resets while the recording hooks are still installed, then goes back to the default
        // services.
        TradeCliReset();
        TradeCliSetTestHooks(nullptr);
    }
    // Message 5 opens without an echo, so s_sent stays empty and only the opening post has to be
    // cleared. The ids in these tests are written as plain numbers.
    void Open() {
        Receive({5, 77});
        s_posted.clear();
    }
};

#ifdef VH_COMM_PEER_WORDS
// A row in the test server's reading. The count and the words include the id, as they do in the
// client's rows.
struct PeerRow {
    uint32_t id;
    unsigned count;
    uint32_t words[8];
};
const PeerRow s_peerClient[] = {PEER_TRADE_CLIENT_ROWS};
const PeerRow s_peerServer[] = {PEER_TRADE_SERVER_ROWS};
#endif

TEST(TradeRowsTest, TheRowsAreTheServersReading) {
#ifndef VH_COMM_PEER_WORDS
    GTEST_SKIP() << "needs Python for the test server's words";
#else
    unsigned sendCount = 0, recvCount = 0;
    const MsgSendRow* send = ITradeGetSendRows(&sendCount);
    const MsgRecvRow* recv = ITradeGetRecvRows(&recvCount);
    // The table sizes are compared first, which lets sendCount and recvCount also serve as the
    // server's row counts in the calls below.
    ASSERT_EQ(sendCount, sizeof(s_peerClient) / sizeof(s_peerClient[0]));
    ASSERT_EQ(recvCount, sizeof(s_peerServer) / sizeof(s_peerServer[0]));
    auto check = [](const uint32_t* cmds, unsigned count, const PeerRow* peers, unsigned peerCount) {
        // Rows are matched by id, not by position, so the two tables may be ordered differently.
        for (unsigned p = 0; p < peerCount; ++p)
            if (peers[p].id == cmds[0]) {
                // Inside the lambda a failed ASSERT_EQ leaves only the lambda, so the remaining
                // rows are still compared.
                ASSERT_EQ(count, peers[p].count) << cmds[0];
                for (unsigned w = 0; w < count; ++w)
                    EXPECT_EQ(cmds[w], peers[p].words[w]) << cmds[0] << " word " << w;
                return;
            }
        ADD_FAILURE() << "the server has no row " << cmds[0];
    };
    for (unsigned k = 0; k < sendCount; ++k)
        check(send[k].cmds, send[k].count, s_peerClient, sendCount);
    for (unsigned k = 0; k < recvCount; ++k)
        check(recv[k].cmds, recv[k].count, s_peerServer, recvCount);
#endif
}

TEST_F(TradeTest, APromptIsEchoedAtOnceAndASecondOpenIsDropped) {
    EXPECT_TRUE(TradeCliCancel());  // no session: 1, nothing sent
    EXPECT_TRUE(s_sent.empty());
    Receive({0, 42});
    // The echo carries the partner id from the prompt, under client message 0.
    ASSERT_EQ(s_sent.size(), 1u);
    EXPECT_EQ(s_sent[0], (std::vector<uint32_t>{0, 42}));
    ASSERT_EQ(s_posted.size(), 1u);
    EXPECT_EQ(s_posted[0].code, TRADE_MSG_OPENED);
    EXPECT_EQ(s_posted[0].w0, 1u);
    EXPECT_EQ(s_posted[0].w1, 42u);

    // Partner 42 holds the session, so both ways of opening are dropped: one warning each, with no
    // echo and no post.
    vhtest::LogCapture capture;
    Receive({0, 43});
    Receive({5, 44});
    EXPECT_EQ(s_sent.size(), 1u);
    EXPECT_EQ(s_posted.size(), 1u);
    EXPECT_EQ(capture.Count(LOG_WARNING, L"Trade: message "), 2u);
}

TEST_F(TradeTest, RequestResultsOfEveryStatus) {
    Open();
    // Offer: done.
    EXPECT_TRUE(TradeCliOfferItem(9, 3));
    EXPECT_FALSE(TradeCliOfferItem(10, 1));  // busy
    EXPECT_EQ(s_sent.back(), (std::vector<uint32_t>{2, 9, 3}));
    Receive({1, 0});
    uint32_t gold, count;
    const TradeItem* items;
    TradeCliGetOwnOffer(&gold, &count, &items);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(items[0].itemId, 9u);
    EXPECT_EQ(items[0].quantity, 3u);
    // One result makes two posts, the item first and the general completion after it. The rejected
    // second offer left no trace.
    ASSERT_EQ(s_posted.size(), 2u);
    EXPECT_EQ(s_posted[0].code, TRADE_MSG_ITEM_ADDED);
    EXPECT_EQ(s_posted[0].w0, 9u);
    EXPECT_EQ(s_posted[1].code, TRADE_MSG_DONE);

    // Submit: refused clears bit 1; the second submit before an answer is 0.
    EXPECT_TRUE(TradeCliSubmitOffer(500));
    EXPECT_FALSE(TradeCliSubmitOffer(600));
    EXPECT_EQ(s_sent.back(), (std::vector<uint32_t>{3, 500}));
    Receive({1, 1});
    EXPECT_EQ(TradeCliGetFlags() & TRADE_FLAG_SUBMITTED, 0u);
    EXPECT_EQ(s_posted.back().code, TRADE_MSG_REFUSED);
    // Possible again because the refusal both released the request and lowered the submitted flag.
    EXPECT_TRUE(TradeCliSubmitOffer(600));
    EXPECT_FALSE(TradeCliSubmitOffer(700));
    Receive({1, 0});
    TradeCliGetOwnOffer(&gold, &count, &items);
    // The confirmed amount is the 600 of the second submit; the refused 500 did not reach the
    // offer.
    EXPECT_EQ(gold, 600u);

    // Accept: status 3 keeps it outstanding, status 1 clears bit 2.
    EXPECT_TRUE(TradeCliAccept());
    EXPECT_NE(TradeCliGetFlags() & TRADE_FLAG_ACCEPTED, 0u);
    // Busy is an interim answer, so the later refusal can still settle the same accept.
    Receive({1, 3});
    EXPECT_TRUE(TradeCliIsBusy());
    EXPECT_EQ(s_posted.back().code, TRADE_MSG_BUSY);
    Receive({1, 7});  // other values: nothing
    EXPECT_TRUE(TradeCliIsBusy());
    Receive({1, 1});
    EXPECT_FALSE(TradeCliIsBusy());
    EXPECT_EQ(TradeCliGetFlags() & TRADE_FLAG_ACCEPTED, 0u);

    // Status 2 closes the session like message 9, with its own message.
    s_posted.clear();
    EXPECT_TRUE(TradeCliAccept());
    Receive({1, 2});
    // Item 9 from the first step is still in the own offer, so its removal is posted ahead of the
    // closing message.
    ASSERT_EQ(s_posted.size(), 2u);
    EXPECT_EQ(s_posted[0].code, TRADE_MSG_ITEM_REMOVED);
    EXPECT_EQ(s_posted[0].w0, 9u);
    EXPECT_EQ(s_posted[1].code, TRADE_MSG_CLOSED_BY_RESULT);
    EXPECT_EQ(TradeCliGetFlags(), 0u);
    EXPECT_FALSE(TradeCliIsBusy());
    // Results while closed are ignored.
    s_posted.clear();
    // The close lowered the open flag, so even a done status posts nothing.
    Receive({1, 0});
    EXPECT_TRUE(s_posted.empty());
}

TEST_F(TradeTest, RemovingAnItemOfferedTwiceRemovesTheEntryWithTheSameQuantity) {
    Open();
    TradeCliOfferItem(9, 3);
    Receive({1, 0});
    TradeCliOfferItem(9, 5);
    Receive({1, 0});
    // Item 8 was not offered, so nothing is sent and the client stays free for the next call.
    EXPECT_FALSE(TradeCliRemoveItem(8));
    EXPECT_TRUE(TradeCliRemoveItem(9));
    // The caller gives only the id; quantity 3 comes from the first of the two matching entries.
    EXPECT_EQ(s_sent.back(), (std::vector<uint32_t>{5, 9, 3}));
    Receive({1, 0});
    uint32_t gold, count;
    const TradeItem* items;
    TradeCliGetOwnOffer(&gold, &count, &items);
    ASSERT_EQ(count, 1u);
    // The entry with quantity 5 is left, which shows that the result removed one entry and not
    // everything with id 9.
    EXPECT_EQ(items[0].quantity, 5u);
}

TEST_F(TradeTest, TheSessionsEndPostsEveryOwnItemThenTheEnd) {
    Open();
    TradeCliOfferItem(9, 1);
    Receive({1, 0});
    TradeCliOfferItem(11, 2);
    Receive({1, 0});
    Receive({4, 30, 1});
    Receive({3, 250});
    // Drops the posts made while the offers were filled, so the three counted below all come from
    // the session's end.
    s_posted.clear();
    Receive({9});
    ASSERT_EQ(s_posted.size(), 3u);
    // Own items are posted in the order they were offered. The partner's item 30 and its gold go
    // without a post of their own.
    EXPECT_EQ(s_posted[0].code, TRADE_MSG_ITEM_REMOVED);
    EXPECT_EQ(s_posted[0].w0, 9u);
    EXPECT_EQ(s_posted[1].w0, 11u);
    EXPECT_EQ(s_posted[2].code, TRADE_MSG_ENDED);
    uint32_t gold, count;
    const TradeItem* items;
    TradeCliGetPartnerOffer(&gold, &count, &items);
    EXPECT_EQ(gold, 0u);
    EXPECT_EQ(count, 0u);
    EXPECT_FALSE(TradeCliIsOpen());
}

TEST_F(TradeTest, PartnerMessagesAndTheirLimits) {
    Open();
    vhtest::LogCapture capture;
    Receive({2, 0, 4});
    Receive({2, 1, 4});  // a status other than the offer count: dropped
    ASSERT_EQ(s_posted.size(), 1u);
    EXPECT_EQ(s_posted[0].code, TRADE_MSG_COUNT);
    EXPECT_EQ(s_posted[0].w0, 4u);
    // 266 entries arrive and 256 fit, so 10 are dropped. With the count message refused above,
    // that makes the 11 warnings checked below.
    for (uint32_t k = 0; k < TRADE_PARTNER_ENTRIES_MAX + 10; ++k)
        Receive({4, k, 1});
    uint32_t gold, count;
    const TradeItem* items;
    TradeCliGetPartnerOffer(&gold, &count, &items);
    EXPECT_EQ(count, TRADE_PARTNER_ENTRIES_MAX);
    EXPECT_EQ(s_posted.size(), 1u);  // message 4 posts nothing
    EXPECT_EQ(capture.Count(LOG_WARNING, L"Trade: message "), 11u);

    TradeCliAccept();
    Receive({1, 0});
    // A done result leaves the accepted flag up, so the next message has something to clear.
    EXPECT_NE(TradeCliGetFlags() & TRADE_FLAG_ACCEPTED, 0u);
    // Message 7 withdraws the own acceptance and empties the partner's 256 entries in one step.
    Receive({7});
    EXPECT_EQ(TradeCliGetFlags() & TRADE_FLAG_ACCEPTED, 0u);
    TradeCliGetPartnerOffer(&gold, &count, &items);
    EXPECT_EQ(count, 0u);
    Receive({6});
    EXPECT_EQ(s_posted.back().code, TRADE_MSG_PARTNER_SUBMITTED);
    Receive({8});
    EXPECT_EQ(s_posted.back().code, TRADE_MSG_PARTNER_CHANGED);
}

TEST_F(TradeTest, RequestsThatNeedAStateSendNothingWithoutIt) {
    Open();
    // A newly opened session has neither the accepted nor the submitted flag, and both requests
    // check theirs before sending.
    EXPECT_FALSE(TradeCliCancelAccept());
    EXPECT_FALSE(TradeCliChangeOffer());
    EXPECT_TRUE(s_sent.empty());
    EXPECT_TRUE(TradeCliSubmitOffer(1));
    Receive({1, 0});
    // Allowed now, since a confirmed submit keeps its flag; the done result of this request is
    // what lowers it.
    EXPECT_TRUE(TradeCliChangeOffer());
    Receive({1, 0});
    EXPECT_EQ(TradeCliGetFlags() & TRADE_FLAG_SUBMITTED, 0u);
    EXPECT_TRUE(TradeCliCancel());
    // The session is still open and the first cancel is unanswered, so this one is turned away as
    // busy, unlike a cancel without a session.
    EXPECT_FALSE(TradeCliCancel());
    EXPECT_EQ(s_sent.back(), (std::vector<uint32_t>{1}));
}

TEST_F(TradeTest, PartnerNamesCompareExactly) {
    EXPECT_FALSE(TradeCliIsPartner(L"Bea"));
    TradeCliSetPartnerName(L"Bea");
    EXPECT_TRUE(TradeCliIsPartner(L"Bea"));
    // The comparison is case-sensitive.
    EXPECT_FALSE(TradeCliIsPartner(L"bea"));
    TradeCliSetPartnerName(nullptr);
    EXPECT_FALSE(TradeCliIsPartner(L"Bea"));
}

TEST_F(TradeTest, RandomServerMessagesKeepTheInvariants) {
    // The fixed seed makes a failing round repeatable.
    std::mt19937 random(99);
    for (int round = 0; round < 5000; ++round) {
        // The ids 0 to 9 reach every server row. The first field serves as partner, item id or
        // status depending on the message, so many results carry a status the client ignores.
        Receive({(uint32_t)(random() % 10), (uint32_t)(random() % 300), (uint32_t)(random() % 4),
                 (uint32_t)random()});
        // The requests' return values are ignored on purpose: results then arrive with and without
        // a request outstanding, and with the session open or closed.
        if (random() % 5 == 0)
            TradeCliOfferItem(random() % 50, 1 + random() % 3);
        if (random() % 7 == 0)
            TradeCliSubmitOffer(random());
        uint32_t gold, count;
        const TradeItem* items;
        TradeCliGetPartnerOffer(&gold, &count, &items);
        // Checked after each round, since messages that empty the partner's offer could hide an
        // overrun by the end.
        ASSERT_LE(count, TRADE_PARTNER_ENTRIES_MAX);
    }
}

}  // namespace
