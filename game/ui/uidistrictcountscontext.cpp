// The district-count cache.
#include "game/ui/uidistrictcountscontext.h"

#include <cstring>

#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "base/rtl/time.h"
#include "engine/event/event.h"
#include "engine/frame/frame.h"
#include "game/mission/missioncli.h"
#include "game/net/cli/gcapi.h"
#include "game/ui/uidistrictcountscontext_int.h"

namespace DistrictCounts {

// One question and its latest answer. received and pending are independent: while a newer question
// is on its way, the old counts stay readable.
struct QueryRecord {
    QueryRecord* next;
    uint32_t key1;
    uint32_t key2;
    uint32_t districtCounts[GC_DISTRICT_COUNTS];
    uint32_t received;
    uint32_t pending;
    uint32_t time;  // of the last answer; TIME_NONE before one
};

struct Context {
    QueryRecord* records;  // newest first
};

Context* s_context;

}  // namespace DistrictCounts

namespace {

using DistrictCounts::QueryRecord;
using DistrictCounts::s_context;

constexpr uint32_t FRESH_MS = 31000;
// Meets FRESH_MS without a gap: at an age of 30,999 ms an answer is fresh and not asked for again,
// at 31,000 ms it is stale and a request goes out.
constexpr uint32_t STALE_AFTER_MS = 30999;
constexpr uint32_t EXPIRE_AFTER_MS = 300999;
constexpr uint32_t TIME_NONE = 0xFFFFFFFF;

// The result of the counts' transaction: its error, the three values asked
// with and one more, then the counts.
struct CountsResult {
    uint32_t error;
    uint32_t gameType, key1, key2, reserved;
    uint32_t counts[GC_DISTRICT_COUNTS];
};
// The result is copied byte for byte out of the message, so the layout must not change: 5 words
// before the counts and 11 counts, 16 x 4 = 64 bytes.
static_assert(sizeof(CountsResult) == 64);

const UiDistrictCountsTestHooks* s_uiDistrictCountsContextHooks;

uint32_t NowMs() {
    return s_uiDistrictCountsContextHooks && s_uiDistrictCountsContextHooks->getMs ? s_uiDistrictCountsContextHooks->getMs() : TimeGetCurrentMs();
}

// Finds nothing when there is no context, so callers that only look up need no check of their own.
QueryRecord* Find(uint32_t key1, uint32_t key2) {
    if (!s_context)
        return nullptr;
    for (QueryRecord* r = s_context->records; r; r = r->next) {
        if (r->key1 == key1 && r->key2 == key2)
            return r;
    }
    return nullptr;
}

// Frees the records the test picks (every one when test is null).
template <typename Test>
void FreeIf(Test test) {
    // link is the pointer that leads to the current record, so the head is unlinked like any
    // other. After a removal it stays where it is, because it already leads to the next record.
    // The context must exist.
    QueryRecord** link = &s_context->records;
    while (QueryRecord* r = *link) {
        if (test(*r)) {
            *link = r->next;
            delete r;
        } else {
            link = &r->next;
        }
    }
}

// Milliseconds since the answer; a record never answered is older than any.
uint32_t Age(const QueryRecord& r, uint32_t now) {
    // Unsigned subtraction stays right when the clock wraps: asked at 5 about an answer at
    // 0xFFFFFFFE, it gives 7.
    return r.time == TIME_NONE ? 0xFFFFFFFF : now - r.time;
}

}  // namespace

void UiDistrictCountsSetTestHooks(const UiDistrictCountsTestHooks* hooks) {
    s_uiDistrictCountsContextHooks = hooks;
}

void UiDistrictCountsCreate() {
    ASSERT_TEXT(!s_context, "!DistrictCounts::s_context");
    s_context = new DistrictCounts::Context{nullptr};
    EventRegisterHandler(EVENT_MESSAGE, UiDistrictCountsOnMessage, 0);
}

void UiDistrictCountsDestroy() {
    ASSERT_TEXT(s_context, "DistrictCounts::s_context");
    EventUnregisterHandler(EVENT_MESSAGE, UiDistrictCountsOnMessage);
    // Needs s_context still set, as the reset does nothing without it; the handler is gone by
    // then, so no result arrives in between.
    UiDistrictCountsReset();
    delete s_context;
    s_context = nullptr;
}

void UiDistrictCountsRequest(uint32_t key1, uint32_t key2) {
    ASSERT_TEXT(s_context, "DistrictCounts::s_context");
    QueryRecord* r = Find(key1, key2);
    if (!r) {
        // Listed before the question goes out, because an answer is only kept when its record is
        // found.
        r = new QueryRecord{s_context->records, key1, key2, {}, 0, 0, TIME_NONE};
        s_context->records = r;
    }
    if (r->pending)
        return;
    if (r->received && Age(*r, NowMs()) < FRESH_MS)
        return;
    const bool loggedIn = s_uiDistrictCountsContextHooks && s_uiDistrictCountsContextHooks->isLoggedIn ? s_uiDistrictCountsContextHooks->isLoggedIn() : GcApiIsLoggedIn();
    if (!loggedIn) {
        if (s_uiDistrictCountsContextHooks && s_uiDistrictCountsContextHooks->login)
            s_uiDistrictCountsContextHooks->login();
        else
            GcApiLogin(nullptr, nullptr, nullptr);
    }
    // The game type goes along with the question but is no part of the record's key.
    const uint32_t gameType = MissionCliGetGameType(key1, 0);
    if (s_uiDistrictCountsContextHooks && s_uiDistrictCountsContextHooks->query)
        s_uiDistrictCountsContextHooks->query(gameType, key1, key2);
    else
        GcApiQueryDistrictCounts(gameType, key1, key2);
    r->pending = 1;
}

void UiDistrictCountsOnMessage(const EventHdr* hdr, const void* data) {
    if (!s_context || !data || hdr->bytes < sizeof(EventMessageHead))
        return;
    EventMessageHead head;
    std::memcpy(&head, data, sizeof(head));
    if (head.code != GC_RESULT_DISTRICT_COUNTS || head.tag != 0)
        return;
    // Tests both the length the message claims and the bytes that really came. The subtraction
    // cannot wrap, since a message shorter than its head was turned away above.
    if (head.bytes < sizeof(CountsResult) || hdr->bytes - sizeof(head) < sizeof(CountsResult)) {
        LogMsgA(LOG_WARNING, "District counts: a result of %u bytes is too short", head.bytes);
        return;
    }
    CountsResult result;
    std::memcpy(&result, static_cast<const uint8_t*>(data) + sizeof(head), sizeof(result));
    if (result.error)
        return;
    // A record freed meanwhile: nobody waits for it.
    QueryRecord* r = Find(result.key1, result.key2);
    if (!r)
        return;
    std::memcpy(r->districtCounts, result.counts, sizeof(r->districtCounts));
    r->received = 1;
    r->pending = 0;
    r->time = NowMs();
    uint32_t keys[2] = {result.key1, result.key2};
    // Sent once the record is complete, so a listener that reads the state or the counts at once
    // gets the new answer.
    FrameBroadcastMessage(UI_MSG_DISTRICT_COUNTS, keys, nullptr);
}

uint32_t UiDistrictCountsState(uint32_t key1, uint32_t key2) {
    const QueryRecord* r = Find(key1, key2);
    if (!r)
        return UI_DISTRICT_COUNTS_NONE;
    // Only an answer can go stale; a record still waiting for its first one counts as fresh.
    if (r->received && Age(*r, NowMs()) > STALE_AFTER_MS)
        return UI_DISTRICT_COUNTS_STALE;
    return UI_DISTRICT_COUNTS_FRESH;
}

uint32_t UiDistrictCountsGet(uint32_t key1, uint32_t key2, uint32_t language) {
    const QueryRecord* r = Find(key1, key2);
    ASSERT_TEXT(r, "queryRecord");
    ASSERT_TEXT(language < GC_DISTRICT_COUNTS,
                "language < marrsize(DistrictCounts::QueryRecord, districtCounts)");
    // A record starts with zeros, so this gives 0 until the first answer arrives.
    return r->districtCounts[language];
}

void UiDistrictCountsExpire() {
    if (!s_context)
        return;
    const uint32_t now = NowMs();
    // An answer aged 300,999 ms stays, one of 301,000 ms goes. A record never answered has the
    // highest age and goes even while its question is pending; the late answer is then dropped.
    FreeIf([now](const QueryRecord& r) { return Age(r, now) > EXPIRE_AFTER_MS; });
}

void UiDistrictCountsReset() {
    if (!s_context)
        return;
    FreeIf([](const QueryRecord&) { return true; });
}
