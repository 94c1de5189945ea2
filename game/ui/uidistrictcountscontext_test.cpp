/*
 * Drives the district counts with a fake clock and a fake network client, so ageing is tested
 * without waiting and queries are recorded instead of sent. SetUp resets the shared file-scope
 * state, installs the hooks and creates the module inside a bare event context; TearDown takes
 * these down again and restores the real calls. Answer builds the words of a result event and
 * hands them straight to the handler, and the tests then move s_now and look at states, counts and
 * recorded queries.
 */
#include "game/ui/uidistrictcountscontext.h"

#include <cstring>
#include <memory>
#include <vector>

#include "engine/event/event_test.h"
#include "game/net/cli/gcapi.h"
#include "game/ui/uidistrictcountscontext_int.h"
#include "testsupport/vh_test.h"

namespace {

uint32_t s_now;
bool s_loggedIn;
int s_logins;
std::vector<std::vector<uint32_t>> s_queries;

// The slots are filled by position, so they must keep the order of UiDistrictCountsTestHooks. The
// lambdas capture nothing, as plain function pointers require, which is why the state they use
// sits at file scope.
const UiDistrictCountsTestHooks UIDISTRICTCOUNTSCONTEXT_HOOKS = {
    []() { return s_now; },
    []() { return s_loggedIn; },
    []() { ++s_logins; },
    [](uint32_t gameType, uint32_t key1, uint32_t key2) {
        s_queries.push_back({gameType, key1, key2});
    },
};

class UiDistrictCountsTest : public ::testing::Test {
protected:
    void SetUp() override {
        s_now = 5000;
        s_loggedIn = true;
        s_logins = 0;
        s_queries.clear();
        UiDistrictCountsSetTestHooks(&UIDISTRICTCOUNTSCONTEXT_HOOKS);
        m_context = std::make_unique<evtest::BareContext>();
        UiDistrictCountsCreate();
    }
    void TearDown() override {
        UiDistrictCountsDestroy();
        m_context.reset();
        UiDistrictCountsSetTestHooks(nullptr);
    }

    // The network client's result for the keys: counts 100 + language.
    static void Answer(uint32_t key1, uint32_t key2, uint32_t error = 0, uint32_t code = 27) {
        // Word 0 is the request code, word 3 the error, words 5 and 6 the keys; the 11 language
        // counts fill words 8 to 18, the end of the 19 words.
        uint32_t words[3 + 16] = {code, 0, 64, error, 0, key1, key2, 0};
        for (uint32_t language = 0; language < 11; ++language)
            words[8 + language] = 100 + language;
        uint32_t consumed = 0;
        const EventHdr hdr = {0, EVENT_MESSAGE, sizeof(words), &consumed, nullptr};
        UiDistrictCountsOnMessage(&hdr, words);
    }

    std::unique_ptr<evtest::BareContext> m_context;
};

TEST_F(UiDistrictCountsTest, OneQuestionPer31Seconds) {
    EXPECT_EQ(UiDistrictCountsState(7, 1), UI_DISTRICT_COUNTS_NONE);
    UiDistrictCountsRequest(7, 1);
    UiDistrictCountsRequest(7, 1);  // pending: not again
    EXPECT_EQ(s_queries.size(), 1u);
    // Map 7 alone: game type 5 of the mission client's table.
    EXPECT_EQ(s_queries[0], (std::vector<uint32_t>{5, 7, 1}));
    EXPECT_EQ(UiDistrictCountsState(7, 1), UI_DISTRICT_COUNTS_FRESH);

    Answer(7, 1);
    EXPECT_EQ(UiDistrictCountsGet(7, 1, 0), 100u);
    EXPECT_EQ(UiDistrictCountsGet(7, 1, 10), 110u);
    // The answer came at 5000, so this is 35999, one millisecond before the record turns stale at
    // 36000.
    s_now += 30999;
    UiDistrictCountsRequest(7, 1);  // the answer is fresh
    EXPECT_EQ(s_queries.size(), 1u);
    EXPECT_EQ(UiDistrictCountsState(7, 1), UI_DISTRICT_COUNTS_FRESH);
    s_now += 1;  // 31,000 ms after the answer
    EXPECT_EQ(UiDistrictCountsState(7, 1), UI_DISTRICT_COUNTS_STALE);
    UiDistrictCountsRequest(7, 1);
    EXPECT_EQ(s_queries.size(), 2u);
    EXPECT_EQ(s_logins, 0);

    // Not logged in: a login without names first.
    s_loggedIn = false;
    // The query goes out in the same call as the login; nothing here waits for a login result.
    UiDistrictCountsRequest(8, 2);
    EXPECT_EQ(s_logins, 1);
    EXPECT_EQ(s_queries.size(), 3u);
}

TEST_F(UiDistrictCountsTest, AnswersAndExpiry) {
    UiDistrictCountsRequest(7, 1);
    UiDistrictCountsRequest(9, 1);
    // Answers with an error, of another code, or for keys nobody asked about
    // change nothing.
    Answer(7, 1, 5);
    Answer(7, 1, 0, 25);
    Answer(7, 2);
    EXPECT_EQ(UiDistrictCountsState(7, 2), UI_DISTRICT_COUNTS_NONE);
    EXPECT_EQ(UiDistrictCountsGet(7, 1, 3), 0u);
    Answer(7, 1);
    EXPECT_EQ(UiDistrictCountsGet(7, 1, 3), 103u);

    // 300,999 ms after the answer the record stays; after that it goes, and
    // so does the one never answered.
    s_now += 300999;
    UiDistrictCountsExpire();
    EXPECT_NE(UiDistrictCountsState(7, 1), UI_DISTRICT_COUNTS_NONE);
    // The record without an answer is already gone here, while the answered one is still held.
    EXPECT_EQ(UiDistrictCountsState(9, 1), UI_DISTRICT_COUNTS_NONE);
    s_now += 1;
    UiDistrictCountsExpire();
    EXPECT_EQ(UiDistrictCountsState(7, 1), UI_DISTRICT_COUNTS_NONE);
    // Its late answer is ignored.
    Answer(7, 1);
    EXPECT_EQ(UiDistrictCountsState(7, 1), UI_DISTRICT_COUNTS_NONE);

    UiDistrictCountsRequest(4, 4);
    UiDistrictCountsReset();
    EXPECT_EQ(UiDistrictCountsState(4, 4), UI_DISTRICT_COUNTS_NONE);
    // Asking for a count without a record asserts, whereas a record still waiting for its answer
    // gives 0.
    EXPECT_ASSERTS(UiDistrictCountsGet(4, 4, 0), "queryRecord");
    UiDistrictCountsRequest(4, 4);
    EXPECT_ASSERTS(UiDistrictCountsGet(4, 4, 11),
                   "language < marrsize(DistrictCounts::QueryRecord, districtCounts)");
    EXPECT_ASSERTS(UiDistrictCountsCreate(), "!DistrictCounts::s_context");
}

}  // namespace
