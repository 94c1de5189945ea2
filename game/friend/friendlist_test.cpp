// Friend list tests: the local categories, the requests to the auth server,
// its answers and notices as event 35 records, and records that break a
// rule.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/rtl/log.h"
#include "engine/event/event.h"
#include "game/friend/friendcli.h"
#include "game/friend/friendcli_int.h"
#include "testsupport/logcapture.h"
#include "testsupport/vh_test.h"

namespace {

// Requests made to the fake auth layer, written as text in call order so that a test can compare
// whole sequences.
std::vector<std::wstring> s_requests;
// Filled together with s_postedWord: entry k of one belongs to entry k of the other, so tests that
// check both clear both.
std::vector<uint32_t> s_posted;
std::vector<uint32_t> s_postedWord;
// The answer the fake authConnected gives; SetUp puts it back to true.
bool s_connected = true;
// Registrations minus removals, so 1 means exactly one handler is in place.
int s_handlers = 0;

std::wstring GuidText(const uint8_t* guid) {
    // The first byte is enough to tell GUIDs apart, since Record::Guid derives the other bytes
    // from it: 0x20 shows as "32".
    return std::to_wstring(guid[0]);
}

// The initializer is positional, so the lambdas must stay in the order of the slots in
// FriendListServices.
const FriendListServices s_hooks = {
    [](const wchar_t* c, const wchar_t* f, uint32_t k) {
        s_requests.push_back(L"add " + std::wstring(c) + L" " + f + L" " + std::to_wstring(k));
    },
    [](const uint8_t* g, const wchar_t* f, uint32_t k) {
        s_requests.push_back(L"category " + GuidText(g) + L" " + f + L" " + std::to_wstring(k));
    },
    [](const uint8_t* g, const wchar_t* n) {
        s_requests.push_back(L"rename " + GuidText(g) + L" " + n);
    },
    [](uint32_t status) { s_requests.push_back(L"status " + std::to_wstring(status)); },
    [] { return s_connected; },
    [](void (*)(const EventHdr*, const void*)) { ++s_handlers; },
    [](void (*)(const EventHdr*, const void*)) { --s_handlers; },
    [](uint32_t code, void* param) {
        s_posted.push_back(code);
        // One number is kept per message, copied during the call because param may point at a
        // local of the sender. It stays 0 for FRIEND_MSG_FAILED, whose param is null.
        uint32_t word = 0;
        if (code == FRIEND_MSG_REMOVED)
            word = *static_cast<const uint32_t*>(param);
        else if (code == FRIEND_MSG_ADDED)
            word = static_cast<const FriendRecord*>(param)->id;
        else if (code == FRIEND_MSG_CHANGED)
            word = static_cast<const FriendChangeMsg*>(param)->categoryBefore;
        else if (code == FRIEND_MSG_RENAMED)
            word = static_cast<const FriendRenameMsg*>(param)->error;
        s_postedWord.push_back(word);
    },
};

// An auth-layer record as the auth layer posts it.
class Record {
public:
    Record& U32(uint32_t v) {
        const size_t at = m_bytes.size();
        m_bytes.resize(at + 4);
        memcpy(&m_bytes[at], &v, 4);
        return *this;
    }
    // Zero gives an all-zero GUID, which the list takes as unknown. Any other value counts up, so
    // 0x40 gives 0x40 to 0x4F.
    Record& Guid(uint8_t first) {
        for (unsigned k = 0; k < 16; ++k)
            m_bytes.push_back(first ? (uint8_t)(first + k) : 0);
        return *this;
    }
    // Writes 20 units of 2 bytes, low byte first, padded with zeros. A name of 20 or more
    // characters fills the field and leaves no terminator.
    Record& Name(const std::wstring& name) {
        for (unsigned k = 0; k < 20; ++k) {
            const uint16_t c = k < name.size() ? (uint16_t)name[k] : 0;
            m_bytes.push_back((uint8_t)c);
            m_bytes.push_back((uint8_t)(c >> 8));
        }
        return *this;
    }
    // Delivered as event 35 (head and payload).
    void Deliver(uint32_t code) const {
        std::vector<uint8_t> event(sizeof(EventMessageHead) + m_bytes.size());
        const EventMessageHead head = {code, 0, (uint32_t)m_bytes.size()};
        memcpy(event.data(), &head, sizeof(head));
        // An empty record has no data to point at, so the copy is skipped and the event is just
        // its head.
        if (!m_bytes.empty())
            memcpy(event.data() + sizeof(head), m_bytes.data(), m_bytes.size());
        uint32_t consumed = 0;
        EventHdr hdr = {0, EVENT_MESSAGE, (uint32_t)event.size(), &consumed, nullptr};
        IFriendListEventProc(&hdr, event.data());
    }
    const std::vector<uint8_t>& Bytes() const { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
};

// Result of an add or category change (38).
void Result(uint32_t error, uint32_t category, uint8_t guid, const std::wstring& character,
            const std::wstring& name) {
    // The field order is that of code 38, with the character name before the friend name; Notice
    // has them the other way round.
    Record().U32(error).U32(category).Guid(guid).Name(character).Name(name).Deliver(38);
}

void Notice(uint8_t guid, const std::wstring& name, const std::wstring& character,
            uint32_t status) {
    Record().Guid(guid).Name(name).Name(character).U32(status).Deliver(44);
}

// Runs each test on a started, empty list whose services are the recording fakes.
class FriendListTest : public testing::Test {
protected:
    void SetUp() override {
        // Must come before the start, so that the handler registration reaches the counter. The
        // recordings are cleared afterwards, so each test sees only its own calls.
        FriendListSetTestHooks(&s_hooks);
        s_connected = true;
        FriendListStart();
        s_requests.clear();
        s_posted.clear();
        s_postedWord.clear();
    }
    void TearDown() override {
        // Stopped while the fakes are still in place, so the offline status and the unregistering
        // go to them and not to the real services.
        FriendListStop();
        FriendListSetTestHooks(nullptr);
    }
};

TEST_F(FriendListTest, LocalAddOfAPresentNameReturnsItAndPostsNothing) {
    Result(0, 1, 0x10, L"Egil", L"Egil");
    const FriendRecord* server = FriendFindByName(L"Egil");
    ASSERT_NE(server, nullptr);
    EXPECT_EQ(server->status, FRIEND_STATUS_NONE);
    s_posted.clear();
    // Asking for local category 3 does not move a friend the server put in category 1, and the
    // other character name is ignored too.
    EXPECT_EQ(FriendAdd(L"Other", L"Egil", 3), server);
    EXPECT_EQ(server->category, 1u);
    EXPECT_TRUE(s_posted.empty());
    EXPECT_TRUE(s_requests.empty());

    const FriendRecord* local = FriendAdd(L"Bo", L"Bo", 4);
    ASSERT_NE(local, nullptr);
    // Egil took id 1 in the fresh table, so the next record gets 2.
    EXPECT_EQ(local->id, 2u);
    EXPECT_EQ(local->status, FRIEND_STATUS_ONLINE);
    EXPECT_EQ(s_posted, std::vector<uint32_t>{FRIEND_MSG_ADDED});
    EXPECT_EQ(FriendGetCategoryCount(4), 1u);
    EXPECT_TRUE(s_requests.empty());
}

TEST_F(FriendListTest, RequestsToTheAuthServer) {
    struct Case {
        uint32_t category;
        const wchar_t* request;
    };
    // 0 to 2 are passed on as they are. 5 and 7 lie past the local categories 3 and 4, so they
    // also go to the server, as 3.
    const Case cases[] = {
        {0, L"add Ch Fr 0"}, {1, L"add Ch Fr 1"}, {2, L"add Ch Fr 2"}, {7, L"add Ch Fr 3"},
        {5, L"add Ch Fr 3"},
    };
    for (const Case& c : cases) {
        s_requests.clear();
        EXPECT_EQ(FriendAdd(L"Ch", L"Fr", c.category), nullptr);
        EXPECT_EQ(s_requests, std::vector<std::wstring>{c.request}) << c.category;
    }
    EXPECT_TRUE(s_posted.empty());

    // A local friend moved to a server category: asked for, the local record goes.
    const FriendRecord* local = FriendAdd(L"Lo", L"Lo", 3);
    const uint32_t id = local->id;
    s_requests.clear();
    s_posted.clear();
    FriendSetCategory(id, 1);
    EXPECT_EQ(s_requests, std::vector<std::wstring>{L"add Lo Lo 1"});
    EXPECT_EQ(s_posted, std::vector<uint32_t>{FRIEND_MSG_REMOVED});
    EXPECT_EQ(FriendFindByName(L"Lo"), nullptr);

    // A server friend: by GUID; removal asks for category 0; renames ask.
    Result(0, 1, 0x20, L"Sc", L"Sv");
    const FriendRecord* server = FriendFindByName(L"Sv");
    s_requests.clear();
    // No answer is delivered for any of these three requests, so the record stays and its id
    // remains valid throughout. Category 9 is sent as 3.
    FriendSetCategory(server->id, 9);
    FriendRemove(server->id);
    FriendRename(server->id, L"New");
    EXPECT_EQ(s_requests, (std::vector<std::wstring>{L"category 32 Sv 3", L"category 32 Sv 0",
                                                    L"rename 32 New"}));
    // A local friend is not renamed.
    s_requests.clear();
    // The add itself sends nothing because category 3 is local, so an empty request list shows
    // that the rename sent nothing either.
    FriendRename(FriendAdd(L"L3", L"L3", 3)->id, L"New");
    EXPECT_TRUE(s_requests.empty());
}

TEST_F(FriendListTest, CategoryResults) {
    Result(0, 2, 0x10, L"Ch", L"Fr");
    EXPECT_TRUE(FriendIsIgnored(L"Ch"));
    EXPECT_EQ(FriendGetCategoryCount(2), 1u);
    s_posted.clear();
    s_postedWord.clear();
    // The friend name matches, so the record is updated in place: category 2 becomes 1 and the
    // character name moves from Ch to Ch2 in the lookup.
    Result(0, 1, 0x10, L"Ch2", L"Fr");
    EXPECT_FALSE(FriendIsIgnored(L"Ch"));
    EXPECT_EQ(FriendFindByCharacter(L"Ch"), nullptr);
    EXPECT_NE(FriendFindByCharacter(L"Ch2"), nullptr);
    EXPECT_EQ(s_posted, std::vector<uint32_t>{FRIEND_MSG_CHANGED});
    EXPECT_EQ(s_postedWord, std::vector<uint32_t>{2});  // category before
    Result(0, 4, 0, L"", L"Fr");  // another category leaves it
    EXPECT_EQ(FriendFindByName(L"Fr")->category, 1u);
    EXPECT_STREQ(FriendFindByName(L"Fr")->characterName, L"Ch2");  // empty name ignored
    // The result with category 4 above still posted a change message, which must not count towards
    // the removal check.
    s_posted.clear();
    s_postedWord.clear();
    Result(0, 0, 0, L"", L"Fr");
    EXPECT_EQ(s_posted, std::vector<uint32_t>{FRIEND_MSG_REMOVED});
    // For a removal the recorded word is the id of the record that went.
    EXPECT_EQ(s_postedWord, std::vector<uint32_t>{1});
    EXPECT_EQ(FriendFindByName(L"Fr"), nullptr);
    EXPECT_EQ(FriendGetCategoryCount(1), 0u);
    s_posted.clear();
    Result(0, 0, 0, L"", L"Unknown");
    EXPECT_TRUE(s_posted.empty());
    // A non-zero error reports the failure and leaves the list alone, even though the rest of the
    // record would make a valid friend.
    Result(5, 1, 0x10, L"Ch", L"Fr");
    EXPECT_EQ(s_posted, std::vector<uint32_t>{FRIEND_MSG_FAILED});
    EXPECT_EQ(FriendFindByName(L"Fr"), nullptr);
    // A category outside 0-2 for an unknown name: ignored with a log line.
    vhtest::LogCapture log;
    s_posted.clear();
    // The last value shows that the check is unsigned: a signed comparison would see -1 and let it
    // through.
    for (uint32_t category : {3u, 4u, 0xFFFFFFFFu})
        Result(0, category, 0x10, L"Ch", L"New");
    EXPECT_TRUE(s_posted.empty());
    EXPECT_EQ(FriendFindByName(L"New"), nullptr);
    EXPECT_EQ(log.Count(LOG_WARNING, L"Friend list: event 38 ignored"), 3u);
}

TEST_F(FriendListTest, NoticesStatusesAndRenames) {
    Result(0, 1, 0x10, L"Ch", L"Fr");
    struct Case {
        uint32_t status, stored;
    };
    // 4 and 9 must end as FRIEND_STATUS_NONE. The 1 between them makes sure that the result for 4
    // is not just left over from the 9.
    for (const Case& c : {Case{0, 0}, Case{3, 3}, Case{9, FRIEND_STATUS_NONE}, Case{1, 1},
                          Case{4, FRIEND_STATUS_NONE}}) {
        // The zero GUID and empty character name leave those two fields as the first result set
        // them.
        Notice(0, L"Fr", L"", c.status);
        EXPECT_EQ(FriendFindByName(L"Fr")->status, c.stored) << c.status;
    }
    // The notice moves the character name and the GUID: the hashes follow.
    Notice(0x40, L"Fr", L"Ch9", 1);
    const uint8_t old[16] = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17,
                             0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F};
    uint8_t now[16];
    memcpy(now, old, 16);
    // Turns the bytes 0x10 to 0x1F into 0x40 to 0x4F, the GUID the notice above delivered.
    for (uint8_t& b : now)
        b = (uint8_t)(b + 0x30);
    EXPECT_EQ(FriendFindByGuid(old), nullptr);
    ASSERT_NE(FriendFindByGuid(now), nullptr);
    EXPECT_EQ(FriendFindByCharacter(L"Ch9"), FriendFindByGuid(now));
    EXPECT_EQ(FriendFindByCharacter(L"Ch"), nullptr);
    // A rename result re-keys the friend name.
    s_posted.clear();
    Record().U32(0).Guid(0x40).Name(L"Renamed").Deliver(39);
    EXPECT_EQ(FriendFindByName(L"Fr"), nullptr);
    ASSERT_NE(FriendFindByName(L"Renamed"), nullptr);
    // The record change is posted before the answer to the rename.
    EXPECT_EQ(s_posted, (std::vector<uint32_t>{FRIEND_MSG_CHANGED, FRIEND_MSG_RENAMED}));
    s_posted.clear();
    s_postedWord.clear();
    // With an error set, only the rename answer is posted, carrying code 6, and the friend keeps
    // its name.
    Record().U32(6).Guid(0x40).Name(L"Again").Deliver(39);
    EXPECT_EQ(s_posted, std::vector<uint32_t>{FRIEND_MSG_RENAMED});
    EXPECT_EQ(s_postedWord, std::vector<uint32_t>{6});
    EXPECT_NE(FriendFindByName(L"Renamed"), nullptr);
    // The online notice sets the value.
    Record().Name(L"Renamed").U32(77).U32(0).U32(0).U32(0).Deliver(40);
    // The record had 12 bytes after the value. They are accepted, because the length check asks
    // for a minimum and not an exact size.
    EXPECT_EQ(FriendFindByName(L"Renamed")->value, 77u);
    // Unknown names: nothing.
    s_posted.clear();
    Notice(0x50, L"Nobody", L"X", 1);
    Record().Name(L"Nobody").U32(1).Deliver(40);
    EXPECT_TRUE(s_posted.empty());
}

TEST_F(FriendListTest, OwnStatusStartStopAndIds) {
    FriendSetStatus(2);
    EXPECT_EQ(FriendGetStatus(), 2u);
    EXPECT_EQ(s_requests, std::vector<std::wstring>{L"status 2"});
    // While disconnected the status is remembered but not sent, so the request count stays at 1.
    s_connected = false;
    FriendSetStatus(1);
    EXPECT_EQ(FriendGetStatus(), 1u);
    EXPECT_EQ(s_requests.size(), 1u);
    s_connected = true;
    // Ids: 0 unused, the most recently freed first.
    for (const wchar_t* name : {L"A", L"B", L"C"})
        FriendAdd(name, name, 3);
    FriendRemove(FriendFindByName(L"A")->id);
    FriendRemove(FriendFindByName(L"C")->id);
    // C was freed last, so its id 3 is reused before A's id 1.
    EXPECT_EQ(FriendAdd(L"D", L"D", 3)->id, 3u);
    EXPECT_EQ(FriendAdd(L"E", L"E", 3)->id, 1u);
    uint32_t cursor = 0;
    std::vector<uint32_t> ids;
    while (const FriendRecord* r = FriendNext(&cursor))
        ids.push_back(r->id);
    // The walk follows ids and not the order of adding, so E, B and D come out as 1, 2 and 3.
    EXPECT_EQ(ids, (std::vector<uint32_t>{1, 2, 3}));

    EXPECT_EQ(s_handlers, 1);
    s_requests.clear();
    FriendListStop();
    EXPECT_EQ(s_handlers, 0);
    // Stopping sends the offline status, yet the stored one reads FRIEND_STATUS_NONE afterwards
    // because the list is cleared last.
    EXPECT_EQ(s_requests, std::vector<std::wstring>{L"status 0"});
    EXPECT_EQ(FriendGetStatus(), FRIEND_STATUS_NONE);
    EXPECT_EQ(FriendNext(&(cursor = 0)), nullptr);
    // Stopped: events are not handled.
    Result(0, 1, 0x10, L"Ch", L"Fr");
    EXPECT_EQ(FriendFindByName(L"Fr"), nullptr);
    FriendListStart();
    EXPECT_EQ(s_handlers, 1);
    Result(0, 1, 0x10, L"Ch", L"Fr");
    FriendListClear();
    EXPECT_EQ(FriendFindByName(L"Fr"), nullptr);
    EXPECT_EQ(FriendGetCategoryCount(1), 0u);
}

TEST_F(FriendListTest, ShortAndHostileRecords) {
    vhtest::LogCapture log;
    const uint32_t codes[] = {38, 39, 40, 44};
    for (uint32_t code : codes) {
        // 4 + 16 = 20 bytes is too short for all four codes; the smallest, 40, needs 44.
        Record().U32(0).Guid(0x10).Deliver(code);
        Record().Deliver(code);
    }
    // Four codes with two short records each.
    EXPECT_EQ(log.Count(LOG_WARNING, L"Friend list: event "), 8u);
    EXPECT_TRUE(s_posted.empty());
    // Names without terminator are cut; control characters replaced.
    Result(0, 1, 0x10, L"CCCCCCCCCCCCCCCCCCCC", std::wstring(L"a\x01") + L"bbbbbbbbbbbbbbbbbb");
    uint32_t cursor = 0;
    const FriendRecord* r = FriendNext(&cursor);
    ASSERT_NE(r, nullptr);
    // 20 characters without terminator come out as 19, the last place being kept for the
    // terminator.
    EXPECT_EQ(std::wstring(r->characterName), std::wstring(19, L'C'));
    EXPECT_EQ(r->friendName[1], (wchar_t)0xFFFD);
    // An event head claiming more than was delivered.
    std::vector<uint8_t> event(sizeof(EventMessageHead) + 8);
    // Only 8 payload bytes follow this head. The handler goes by the delivered size, so the record
    // is refused as too short.
    const EventMessageHead head = {38, 0, 100000};
    memcpy(event.data(), &head, sizeof(head));
    uint32_t consumed = 0;
    EventHdr hdr = {0, EVENT_MESSAGE, (uint32_t)event.size(), &consumed, nullptr};
    IFriendListEventProc(&hdr, event.data());
    // Shorter than the head itself, so the handler must return before it reads the head.
    hdr.bytes = 4;
    IFriendListEventProc(&hdr, event.data());
    // The walk starts over and finds the same single record, so neither broken event added or
    // replaced anything.
    EXPECT_EQ(FriendNext(&(cursor = 0)), r);
    EXPECT_EQ(FriendNext(&cursor), nullptr);
}

}  // namespace
