// The account client's messages: features, promotion timers and unlocks,
// fed through the account channel's own receive rows in the unpacked
// layout, with the broadcasts recorded.
#include <cstring>
#include <string>
#include <vector>

#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "game/account/accountcli_int.h"
#include "game/const/constaccount.h"
#include "game/const/constitem.h"
#include "game/ui/uiaccountfeaturehelpers.h"
#include "testsupport/logcapture.h"
#include "testsupport/vh_test.h"

namespace {

struct Posted {
    uint32_t msgId;
    std::vector<uint32_t> words;  // the parameter's words that the test reads
};

// The hooks are plain function pointers without a user argument, so what they record has to live
// in statics; SetUp resets them for each test.
std::vector<Posted> s_posted;
int64_t s_now = 1000;

// Texts the builder was asked for: mode and words.
struct TextCall {
    uint32_t unlock, mode;
    std::vector<uint32_t> words;
};
std::vector<TextCall> s_textCalls;

// Gives the size of each known parameter struct in 32-bit words. An id not listed is recorded with
// no words, so a test may check its msgId but must not index its words.
unsigned ParamWords(uint32_t msgId) {
    switch (msgId) {
    case 0x10000001: return 3;
    case 0x10000144: return 1;
    case 0x10000145: return 4;
    case 0x10000146: return 3;
    case 0x100000A5:
    case 0x100000A6:
    case 0x100000A7: return 1;
    case 0x100000BC: return 4;
    case 0x100000C1: return 2;
    default: return 0;
    }
}

// Copies the parameter during the call, because it belongs to the sender and need not outlive the
// broadcast.
void Broadcast(uint32_t msgId, void* param) {
    Posted p{msgId, {}};
    // This struct has two pointers between its numbers, so a flat copy of words would pick up
    // pointer halves; the two numeric fields are taken by name instead.
    if (msgId == 0x100000BE) {
        const auto* m = static_cast<const AccountUnlockPvpMsg*>(param);
        p.words = {m->unlock, m->firstValue};
    } else if (param) {
        p.words.resize(ParamWords(msgId));
        memcpy(p.words.data(), param, p.words.size() * 4);
    }
    s_posted.push_back(p);
}

int64_t Now() {
    return s_now;
}

// Tests compare these by address, which shows that the builder's own pointers are passed through.
const wchar_t s_name[] = L"name";
const wchar_t s_desc[] = L"desc";

// Stands in for the item client's text builder. The words are copied because they may point into
// the unlock pool, which moves when it grows.
void UnlockTexts(uint32_t unlock, uint32_t mode, uint32_t count, const uint32_t* words,
                 const wchar_t** name, const wchar_t** desc) {
    s_textCalls.push_back(TextCall{unlock, mode, std::vector<uint32_t>(words, words + count)});
    *name = s_name;
    *desc = s_desc;
}

// The null slot is the user data path; no test here replaces it.
const AccountCliTestHooks s_hooks = {Broadcast, Now, nullptr, UnlockTexts};

// An unpacked message: a 32-bit id, then the fields.
class Msg {
public:
    explicit Msg(uint32_t id) { Word(id); }
    // Appends four bytes in native order and returns the object, so a whole message can be written
    // as one chain.
    Msg& Word(uint32_t value) {
        const size_t at = m_bytes.size();
        m_bytes.resize(at + 4);
        memcpy(&m_bytes[at], &value, 4);
        return *this;
    }
    // A word list of `limit` slots holding `words`.
    Msg& List(const std::vector<uint32_t>& words, unsigned limit) {
        // The count comes first, then all slots of the fixed-size array: two words with a limit of
        // 64 take 65 words in total. Unused slots hold a marker value, so a handler that reads
        // beyond the count yields visibly wrong data. The list must not be longer than the limit,
        // since the count is written unreduced.
        Word((uint32_t)words.size());
        for (unsigned i = 0; i < limit; ++i)
            Word(i < words.size() ? words[i] : 0xDEADBEEF);
        return *this;
    }
    // A fixed field of two-byte characters, zero after the text. The text and its terminator must
    // fit in it, as the copy is sized by the text and not by the field.
    Msg& Text(const wchar_t* text, unsigned chars) {
        const size_t at = m_bytes.size();
        m_bytes.resize(at + chars * 2);
        memcpy(&m_bytes[at], text, (wcslen(text) + 1) * 2);
        return *this;
    }
    // Looks up the row by id, 15 being index 0, and calls its dispatcher directly, without a
    // channel. The id must lie within 15..29.
    int Send() const {
        uint32_t id;
        memcpy(&id, m_bytes.data(), 4);
        unsigned count = 0;
        const MsgRecvRow* rows = IAccountGetRecvRows(&count);
        const MsgRecvRow& row = rows[id - ACCOUNT_RECV_FIRST];
        EXPECT_EQ(id, row.cmds[0]);
        // The built message must have exactly the size the row describes; a helper that forgets a
        // field fails here and not somewhere inside a handler.
        EXPECT_EQ(m_bytes.size(), MsgDescGetBytes(row.cmds, row.count, 4096)) << id;
        return row.dispatch(m_bytes.data(), nullptr);
    }

private:
    std::vector<uint8_t> m_bytes;
};

// Gives each test a fresh property context, and with it an empty account state. The helpers build
// one message each and expect the dispatcher to return 1, which it does for dropped messages as
// well.
class AccountCliTest : public ::testing::Test {
protected:
    void SetUp() override {
        s_posted.clear();
        s_textCalls.clear();
        s_now = 1000;
        AccountCliSetTestHooks(&s_hooks);
        m_previous = PropContextGet();
        m_context = PropContextCreate(PROP_CREATE_INTERACTIVE);
        PropContextSet(m_context);
    }
    void TearDown() override {
        // The context goes while the hooks are still installed, so anything broadcast during its
        // destruction reaches the recorder and not the real UI.
        PropContextDestroy(m_context);
        PropContextSet(m_previous);
        AccountCliSetTestHooks(nullptr);
    }
    static void Feature(uint32_t f, uint32_t total, uint32_t used) {
        EXPECT_EQ(1, Msg(15).Word(f).Word(total).Word(used).Send());
    }
    static void PromotionSet(uint32_t type, uint32_t duration, uint32_t deadline) {
        EXPECT_EQ(1, Msg(20).Word(type).Word(duration).Word(deadline).Send());
    }
    static void PromotionShorten(uint32_t type, uint32_t seconds) {
        EXPECT_EQ(1, Msg(21).Word(type).Word(seconds).Send());
    }
    // The word after the list belongs to the row's layout; without it the size check in Send
    // fails.
    static void PvpAdd(uint32_t unlock, bool quiet, const std::vector<uint32_t>& words) {
        EXPECT_EQ(1, Msg(25).Word(unlock).Word(quiet).List(words, 64).Word(0).Send());
    }
    // Adds to the pending batch; the live set does not change until Commit.
    static void PvpBatch(uint32_t unlock, const std::vector<uint32_t>& words) {
        EXPECT_EQ(1, Msg(26).Word(unlock).List(words, 64).Word(0).Send());
    }
    static void Commit() { EXPECT_EQ(1, Msg(27).Send()); }
    // The word count is checked first because the set grows only as far as needed; an id beyond
    // its end counts as locked. Unlock 40, for example, is bit 8 of word 1.
    static bool PvpBit(uint32_t unlock) {
        uint32_t count = 0;
        const uint32_t* words = AccountCliUnlockGetPvpItems(&count);
        return unlock / 32 < count && (words[unlock / 32] >> (unlock % 32) & 1);
    }
    // Reads an unlock's words through the public text query, by looking at what the builder was
    // given. Earlier calls are cleared so that exactly one remains to inspect.
    static std::vector<uint32_t> TextWords(uint32_t unlock) {
        s_textCalls.clear();
        const wchar_t* name = nullptr;
        const wchar_t* desc = nullptr;
        AccountCliUnlockGetTexts(unlock, 0, &name, &desc);
        EXPECT_EQ(1u, s_textCalls.size());
        return s_textCalls.empty() ? std::vector<uint32_t>{} : s_textCalls[0].words;
    }
    static unsigned CountPosted(uint32_t msgId) {
        unsigned n = 0;
        for (const Posted& p : s_posted)
            n += p.msgId == msgId;
        return n;
    }

    PropContext* m_previous = nullptr;
    PropContext* m_context = nullptr;
};

TEST_F(AccountCliTest, FeaturesAndTheirAvailableUnits) {
    Feature(44, 4, 1);
    Feature(7, 3, 5);
    Feature(2, 2, 0);
    EXPECT_EQ(0u, AccountCliFeatureGetAvailable(7));  // used 5 of total 3
    EXPECT_EQ(3u, AccountCliFeatureGetCount(7));
    EXPECT_EQ(3u, AccountCliFeatureGetAvailable(44));
    EXPECT_EQ(0u, AccountCliFeatureGetAvailable(9));
    EXPECT_EQ(0u, AccountCliFeatureGetCount(9));
    // The landed UI helper counts real features: unlock type 3 adds
    // features 2 and 44.
    EXPECT_EQ(2u + 3u, UiAccountFeatureGetCount(3));
    // All units of feature 2 are now used, so the helper's sum falls from 2 + 3 to 0 + 3.
    Feature(2, 2, 2);  // updated in place
    EXPECT_EQ(3u, UiAccountFeatureGetCount(3));
    // Sorted by id for the bisection; unnamed ids are stored too.
    Feature(60000, 9, 1);
    const auto& list = IAccountCliGetContext()->features;
    // Five messages but four records, since feature 2 was sent twice.
    ASSERT_EQ(4u, list.size());
    for (size_t i = 1; i < list.size(); ++i)
        EXPECT_LT(list[i - 1].feature, list[i].feature);
    EXPECT_EQ(8u, AccountCliFeatureGetAvailable(60000));
    // Each message broadcasts once, in arrival order, so index 3 is the update of feature 2.
    ASSERT_EQ(5u, s_posted.size());
    EXPECT_EQ(0x10000001u, s_posted[3].msgId);
    EXPECT_EQ((std::vector<uint32_t>{2, 2, 2}), s_posted[3].words);
    AccountCliReset();
    EXPECT_EQ(0u, AccountCliFeatureGetCount(7));
}

TEST_F(AccountCliTest, PromotionSetMarksThresholdsAboveTheRemainingTime) {
    EXPECT_EQ(ACCOUNT_PROMOTIONS, AccountCliPromotionGetCurrent());
    // The deadline comes before the full duration, so the remaining time is 100 and not 3600, and
    // the deadline falls at 1000 + 100 = 1100.
    PromotionSet(3, 3600, 100);
    ASSERT_EQ(1u, s_posted.size());
    EXPECT_EQ(0x10000145u, s_posted[0].msgId);
    EXPECT_EQ((std::vector<uint32_t>{3, 100, 100, 1100}), s_posted[0].words);
    // The four thresholds above 100 seconds are marked as passed without being announced; 60 and
    // 30 stay open.
    EXPECT_EQ(0xFu, IAccountCliGetContext()->promotions[0].announced);
    EXPECT_EQ(3u, AccountCliPromotionGetCurrent());
    // Later: 60 and 30 are announced once each as time runs out.
    s_posted.clear();
    s_now += 50;  // 50 s left
    // An end 3600 seconds from now is later than the present one and changes nothing, but the
    // message still makes the client check the thresholds: 1100 - 1050 leaves 50, which is below
    // 60.
    PromotionShorten(3, 3600);
    ASSERT_EQ(1u, s_posted.size());
    EXPECT_EQ(0x10000146u, s_posted[0].msgId);
    EXPECT_EQ((std::vector<uint32_t>{3, 50, 0}), s_posted[0].words);
    s_now += 30;  // 20 s left
    PromotionShorten(3, 3600);
    ASSERT_EQ(2u, s_posted.size());
    EXPECT_EQ(0x10000146u, s_posted[1].msgId);
    EXPECT_EQ((std::vector<uint32_t>{3, 20, 0}), s_posted[1].words);
}

TEST_F(AccountCliTest, ShorteningTwiceAnnouncesEachThresholdOnce) {
    // Two hours lie above the largest threshold, so no bit is set at the start.
    PromotionSet(2, 7200, 7200);
    EXPECT_EQ(0u, IAccountCliGetContext()->promotions[0].announced);
    s_posted.clear();
    PromotionShorten(2, 500);  // below 45, 30 and 10 minutes
    PromotionShorten(2, 500);
    // The first call crosses three thresholds at once and posts each with the same 500 seconds
    // left; the second finds their bits set and posts nothing.
    ASSERT_EQ(3u, s_posted.size());
    for (const Posted& p : s_posted) {
        EXPECT_EQ(0x10000146u, p.msgId);
        EXPECT_EQ(500u, p.words[1]);
    }
    // A later time does not lengthen the timer.
    PromotionShorten(2, 6000);
    EXPECT_EQ(3u, s_posted.size());
    EXPECT_EQ(s_now + 500, IAccountCliGetContext()->promotions[0].endTime);
}

TEST_F(AccountCliTest, EndingTheRunningPromotionRestartsTheNext) {
    PromotionSet(1, 600, 5000);
    // A waiting promotion is stored without starting its time; its deadline is already fixed at
    // 1000 + 4000 = 5000.
    PromotionSet(4, 900, 4000);  // not the first: no broadcast
    ASSERT_EQ(1u, s_posted.size());
    s_now += 300;
    Msg(19).Word(1).Send();
    ASSERT_EQ(3u, s_posted.size());
    EXPECT_EQ(0x10000144u, s_posted[1].msgId);
    EXPECT_EQ(1u, s_posted[1].words[0]);
    EXPECT_EQ(0x10000145u, s_posted[2].msgId);
    // Type 4 starts at 1300 with its full 900 seconds, although it was set 300 seconds earlier.
    // The deadline did not move, so 5000 - 1300 = 3700 seconds of it are left.
    EXPECT_EQ((std::vector<uint32_t>{4, 900, 3700, 5000}), s_posted[2].words);
    EXPECT_EQ(s_now + 900, IAccountCliGetContext()->promotions[0].endTime);
    EXPECT_EQ(4u, AccountCliPromotionGetCurrent());
    // A type without a record changes nothing.
    Msg(19).Word(7).Send();
    PromotionShorten(7, 10);
    EXPECT_EQ(3u, s_posted.size());
}

TEST_F(AccountCliTest, ServerValuesOutOfRangeAreDroppedWithALogLine) {
    vhtest::LogCapture log;
    // Type 10 is the first value out of range, as is unlock 390 below.
    PromotionSet(10, 100, 100);
    PromotionShorten(200, 1);
    Msg(19).Word(10).Send();
    PvpAdd(390, false, {1});
    PvpBatch(65535, {1});
    EXPECT_EQ(1, Msg(17).Word(400).Send());
    EXPECT_TRUE(s_posted.empty());
    EXPECT_EQ(ACCOUNT_PROMOTIONS, AccountCliPromotionGetCurrent());
    // One line for each of the six messages: three with a bad promotion type, three with a bad
    // unlock.
    EXPECT_EQ(6u, log.Count(LOG_DIAGNOSTIC, L"Account protocol: message"));
}

TEST_F(AccountCliTest, AccountTextIsForwarded) {
    Msg(22).Text(L"Hello account", 122).Send();
    ASSERT_EQ(1u, s_posted.size());
    EXPECT_EQ(0x100000C4u, s_posted[0].msgId);
}

TEST_F(AccountCliTest, PvpUnlockWithAnotherWordCountAppends) {
    PvpAdd(5, true, {1, 2});
    PvpAdd(9, true, {7});
    EXPECT_TRUE(s_posted.empty());  // quiet
    EXPECT_TRUE(PvpBit(5));
    EXPECT_EQ((std::vector<uint32_t>{1, 2}), TextWords(5));
    // Three words do not fit in the place of two, because the word of unlock 9 follows directly in
    // the pool. The record has to move to new words, and unlock 9 must keep its own.
    PvpAdd(5, false, {3, 4, 5});
    EXPECT_EQ((std::vector<uint32_t>{3, 4, 5}), TextWords(5));
    EXPECT_EQ((std::vector<uint32_t>{7}), TextWords(9));
    ASSERT_EQ(1u, s_posted.size());
    EXPECT_EQ(0x100000BEu, s_posted[0].msgId);
    // The broadcast value comes from the unlock's table row, not from the words in the message.
    EXPECT_EQ(ConstItemPvpGetUnlock(5)->firstValue, s_posted[0].words[1]);
    // Same count: overwritten in place.
    const size_t pool = IAccountCliGetContext()->unlocks.pool.size();
    PvpAdd(5, true, {6, 7, 8});
    EXPECT_EQ(pool, IAccountCliGetContext()->unlocks.pool.size());
    EXPECT_EQ((std::vector<uint32_t>{6, 7, 8}), TextWords(5));
}

TEST_F(AccountCliTest, ChangingWordCountsKeepThePoolBounded) {
    for (uint32_t round = 0; round < 200; ++round) {
        // The count runs from 1 to 64 and starts over, so it differs from the previous round every
        // time and the old words can never be overwritten in place.
        std::vector<uint32_t> words(1 + round % 64, round);
        PvpAdd(11, true, words);
        // A neighbour with a constant count; its words must survive whatever is done to reclaim
        // space in the pool.
        PvpAdd(12, true, {round});
        ASSERT_EQ(words, TextWords(11));
        ASSERT_EQ((std::vector<uint32_t>{round}), TextWords(12));
    }
    const AccountUnlockStore& s = IAccountCliGetContext()->unlocks;
    size_t live = 0;
    for (const AccountUnlockRecord& r : s.records)
        live += r.count;
    // The last round leaves 8 + 1 = 9 live words, so at most 18 may remain. Appending without
    // reclaiming would have left 6277.
    EXPECT_LE(s.pool.size(), 2 * live);
}

TEST_F(AccountCliTest, RemovingAClearUnlockDoesNothing) {
    // Removing an unlock that is not set is accepted but not broadcast.
    EXPECT_EQ(1, Msg(17).Word(30).Send());
    EXPECT_TRUE(s_posted.empty());
    PvpAdd(30, true, {1});
    Msg(17).Word(30).Send();
    EXPECT_FALSE(PvpBit(30));
    ASSERT_EQ(1u, s_posted.size());
    EXPECT_EQ(0x100000A6u, s_posted[0].msgId);
    // The record goes together with the bit; a leftover would keep its words counted as live.
    EXPECT_TRUE(IAccountCliGetContext()->unlocks.records.empty());
}

TEST_F(AccountCliTest, LockedUnlockUsesTheTableDefaultWords) {
    // The first two ids and the last valid one, so both ends of the table are covered.
    for (uint32_t unlock : {0u, 1u, 389u}) {
        const ItemPvpUnlockData* row = ConstItemPvpGetUnlock(unlock);
        EXPECT_EQ(std::vector<uint32_t>(row->upgrades, row->upgrades + row->upgradeCount),
                  TextWords(unlock))
            << unlock;
    }
    const wchar_t* name = nullptr;
    const wchar_t* desc = nullptr;
    AccountCliUnlockGetTexts(3, 1, &name, &desc);
    EXPECT_EQ(s_name, name);
    EXPECT_EQ(s_desc, desc);
}

TEST_F(AccountCliTest, EmptyCommitEmptiesTheSetAndReportsReady) {
    PvpAdd(40, true, {1});
    // A directly added unlock does not make the set ready; that takes a commit.
    EXPECT_FALSE(AccountCliUnlocksAreReady());
    Commit();
    EXPECT_TRUE(AccountCliUnlocksAreReady());
    // A commit replaces the live set and does not merge into it, so an empty batch also removes
    // what was added directly.
    EXPECT_FALSE(PvpBit(40));
    EXPECT_EQ(1u, CountPosted(0x100000FA));
}

TEST_F(AccountCliTest, UnsortedBatchFindsEveryUnlockAfterCommit) {
    // Deliberately out of order, with both ends of the range. Records are searched by unlock id,
    // so the commit has to sort the batch or some of these would not be found.
    const uint32_t ids[] = {300, 7, 150, 2, 389, 64, 0};
    for (uint32_t id : ids)
        PvpBatch(id, {id, id + 1});
    Commit();
    for (uint32_t id : ids) {
        EXPECT_TRUE(PvpBit(id)) << id;
        EXPECT_EQ((std::vector<uint32_t>{id, id + 1}), TextWords(id)) << id;
    }
    // And a later removal finds its record.
    Msg(17).Word(150).Send();
    EXPECT_EQ(6u, IAccountCliGetContext()->unlocks.records.size());
}

// A server that keeps sending batch records and never commits: the batch
// holds one record per unlock, each repeat is dropped with a line, and the
// commit keeps the words of an unlock's first record.
TEST_F(AccountCliTest, ThePendingBatchHoldsOneRecordPerUnlock) {
    constexpr uint32_t MESSAGES = 1000;
    vhtest::LogCapture log;
    // Ids repeat after 390 messages, so 390 are stored and the other 610 are repeats to be
    // dropped.
    for (uint32_t n = 0; n < MESSAGES; ++n)
        PvpBatch(n % ITEM_PVP_UNLOCK_COUNT, std::vector<uint32_t>(64, n));
    const AccountUnlockStore& s = IAccountCliGetContext()->unlocks;
    EXPECT_EQ(ITEM_PVP_UNLOCK_COUNT, s.batchRecords.size());
    EXPECT_EQ(ITEM_PVP_UNLOCK_COUNT * 64, s.batchPool.size());
    EXPECT_EQ(MESSAGES - ITEM_PVP_UNLOCK_COUNT,
              log.Count(LOG_DIAGNOSTIC, L"Account protocol: message 26 dropped: unlock already"));
    // The repeats account for all the lines logged; the stored records add none.
    EXPECT_EQ(log.Lines().size(), MESSAGES - ITEM_PVP_UNLOCK_COUNT);
    Commit();
    // Unlock 7 was sent with the values 7, 397 and 787; the first one stays.
    EXPECT_EQ(std::vector<uint32_t>(64, 7), TextWords(7));
    EXPECT_EQ(ITEM_PVP_UNLOCK_COUNT, s.records.size());
}

TEST_F(AccountCliTest, ResetDiscardsOnlyThePendingBatch) {
    PvpBatch(5, {1});
    Commit();
    PvpBatch(6, {2});
    AccountCliReset();
    // Both unlocks are gone for different reasons: 6 was discarded with the batch, while 5 was
    // live until this empty commit replaced the set.
    Commit();  // the discarded batch leaves nothing
    EXPECT_FALSE(PvpBit(5));
    EXPECT_FALSE(PvpBit(6));
}

TEST_F(AccountCliTest, QuietFlagsSuppressOnlyTheBroadcast) {
    // Each message is sent quietly first and then openly. The second send finds the unlock already
    // set and must still broadcast.
    struct Case {
        uint32_t id;
        bool quiet;
        uint32_t msgId;
    } cases[] = {{23, true, 0x100000BC}, {23, false, 0x100000BC},
                 {28, true, 0x100000C1}, {28, false, 0x100000C1},
                 {25, true, 0x100000BE}, {25, false, 0x100000BE}};
    for (const Case& c : cases) {
        s_posted.clear();
        if (c.id == 23)
            Msg(23).Word(17).Word(1).Word(2).Word(3).Word(c.quiet).Send();
        else if (c.id == 28)
            Msg(28).Word(2000).Word(c.quiet).Send();
        else
            PvpAdd(77, c.quiet, {9});
        EXPECT_EQ(c.quiet ? 0u : 1u, CountPosted(c.msgId)) << c.id;
    }
    const AccountUnlockStore& s = IAccountCliGetContext()->unlocks;
    EXPECT_TRUE(s.setA.Get(17));
    EXPECT_TRUE(s.skills.Get(2000));
    EXPECT_TRUE(PvpBit(77));
    // Clearing and replacing.
    Msg(16).Word(17).Send();
    EXPECT_FALSE(s.setA.Get(17));
    Msg(18).Word(2000).Send();
    EXPECT_FALSE(s.skills.Get(2000));
    Msg(24).List({0xF0}, 8).Send();
    // The list replaces the whole set: 0xF0 sets bits 4 to 7 and leaves bit 0 clear.
    EXPECT_TRUE(s.setA.Get(4));
    EXPECT_FALSE(s.setA.Get(0));
    Msg(29).List({0, 1}, 128).Send();
    uint32_t words = 0;
    const uint32_t* skills = AccountCliUnlockGetSkills(&words);
    // The size follows the count in the message, not its 128 slots, and the set also shrinks from
    // the 63 words that skill 2000 had needed.
    ASSERT_EQ(2u, words);
    EXPECT_EQ(1u, skills[1]);
}

}  // namespace
