// Chat tests: the comm client's rows, ring and forwarding; the chat log, its
// whispers, notices and dump file; the chat filter over temporary INI files;
// the input line's history, whisper names and name set; and hostile records.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "base/rtl/log.h"
#include "engine/event/event.h"
#include "engine/text/text_int.h"
#include "game/comm/comm.h"
#include "game/comm/comm_int.h"
#include "testsupport/logcapture.h"
#include "testsupport/tempdir.h"
#include "testsupport/vh_test.h"

#ifdef VH_COMM_PEER_WORDS
#include "commproto_words.inc"
#endif

namespace {

namespace fs = std::filesystem;

// Holds copies of one posted line, because the pointers in the posted message are borrowed from
// the caller.
struct Shown {
    uint32_t channel;
    std::wstring text;
};

// Records what the chat sends and posts, and supplies the answers the hooks give back. It is a
// member of the fixture, so each test starts from these defaults and steers the chat by changing
// fields.
struct World {
    std::vector<std::vector<uint8_t>> sentGame;
    std::vector<std::wstring> sentAuth;
    std::vector<Shown> shown;
    std::vector<uint32_t> posted;
    std::vector<std::vector<uint32_t>> postedWords;
    std::vector<std::wstring> nameSets;
    uint32_t flags85 = 0;
    // Indexed by preference number. The hook answers 0 for numbers of 100 and above, so nothing
    // reads past the array.
    uint32_t prefs[100] = {};
    std::vector<std::wstring> party;
    std::vector<std::pair<std::wstring, int32_t>> friends;
    std::wstring tradePartner;
    uint32_t sounds = 0;
    uint32_t logins = 0;
    // Clock in milliseconds that moves only when a test adds to it, which makes limits such as 999
    // against 1000 exact.
    uint32_t now = 1000000;
    // Each reading returns the current value and then adds one. Starting at 1 keeps a logged time
    // different from the 0 that marks the end of the log.
    uint64_t fileTime = 1;
    std::wstring userDir;
    std::wstring archivePath = L"";
    // At -1 the archive's filter list is skipped. Tests that want it loaded set 0.
    int32_t initState = -1;
    std::vector<std::wstring> others;
    // The coded text last handed to the decoder. The answer sent back is decodeAnswer, whatever
    // the input was.
    std::wstring decodeInput;
    std::wstring decodeAnswer;
    int handlers = 0;
};
// The hooks are lambdas that capture nothing, so they reach the running test's state through this
// pointer. It must be set for as long as the hooks are installed.
World* s_world = nullptr;

// Filled by position, so the entries must keep the order of the fields in CommServices. A new
// service needs its entry at the same place here.
const CommServices s_hooks = {
    [](unsigned bytes, const void* data) {
        const uint8_t* at = static_cast<const uint8_t*>(data);
        s_world->sentGame.emplace_back(at, at + bytes);
    },
    [](const wchar_t* text) {
        s_world->sentAuth.emplace_back(text);
        return (int32_t)0;
    },
    [](uint32_t msgId, void* param) {
        // Every message id is kept in order, including those whose param is decoded below, so
        // tests can check what was posted last.
        s_world->posted.push_back(msgId);
        if (msgId == COMM_MSG_LINE) {
            const CommChatLine* line = static_cast<const CommChatLine*>(param);
            s_world->shown.push_back({line->channel, line->text});
        } else if (msgId == COMM_MSG_NAME_SET) {
            // The param points to a string pointer. The copy ends at the first zero, so of a
            // packed set only the first name is kept, and the tests count the entries.
            s_world->nameSets.emplace_back(*static_cast<const wchar_t* const*>(param));
        } else if (param) {
            // Any other message with a param is read as three words without a length, so its data
            // must be at least 12 bytes long.
            const uint32_t* w = static_cast<const uint32_t*>(param);
            s_world->postedWords.push_back({w[0], w[1], w[2]});
        }
    },
    [](uint32_t player) -> const wchar_t* { return player == 5 ? L"Ann Ash" : nullptr; },
    [](uint32_t pref) { return pref < 100 ? s_world->prefs[pref] : 0u; },
    [] { return 0u; },
    [](wchar_t*, unsigned) {},
    [](const wchar_t* name) {
        for (const std::wstring& p : s_world->party)
            if (p == name)
                return true;
        return false;
    },
    [](const wchar_t* name) {
        for (const auto& f : s_world->friends)
            if (f.first == name)
                return f.second;
        // Stands for a name that is not a friend. Every other answer is the category the test gave
        // that friend.
        return (int32_t)-1;
    },
    [](const wchar_t* name) { return !s_world->tradePartner.empty() && s_world->tradePartner == name; },
    [](uint32_t fileId, uint32_t flags) {
        // These expectations fail whichever test is running if the chat asks for another sound
        // file or other flags.
        EXPECT_EQ(fileId, 152357u);
        EXPECT_EQ(flags, 0x40u);
        ++s_world->sounds;
    },
    [] { ++s_world->logins; },
    [](const uint8_t id[16], wchar_t* name, unsigned chars) {
        // Only ids whose first byte is 7 resolve to a name, so a test picks a known or an unknown
        // player through that byte alone.
        if (id[0] != 7)
            return false;
        wcsncpy(name, L"Rec Name", chars);
        return true;
    },
    [] { return s_world->now; },
    [] { return s_world->fileTime++; },
    [](wchar_t* path, unsigned chars) {
        wcsncpy(path, s_world->userDir.c_str(), chars - 1);
        // wcsncpy writes no terminator when the source fills the space it was given, so the last
        // character is set by hand.
        path[chars - 1] = 0;
    },
    nullptr,  // the file system's times
    [] { return s_world->initState; },
    [](wchar_t* path, unsigned chars) {
        wcsncpy(path, s_world->archivePath.c_str(), chars - 1);
        path[chars - 1] = 0;
    },
    [] { return L"Me"; },
    [](std::vector<std::wstring>* names, const wchar_t*) {
        names->insert(names->end(), s_world->others.begin(), s_world->others.end());
    },
    [](const CodedString* text, TextResultFunc result, void* param) {
        // Answers before it returns, so with these hooks a dump is finished when ChatLogDump comes
        // back. The test with the real decoder has to pump TextUpdate instead.
        s_world->decodeInput = text;
        result(param, s_world->decodeAnswer.c_str());
    },
    [](void (*)(const EventHdr*, const void*)) { ++s_world->handlers; },
    [](void (*)(const EventHdr*, const void*)) { --s_world->handlers; },
};

// A posted record's payload (after the event head).
class Record {
public:
    // Appends the word's four bytes with no padding. Like the other builders it returns the
    // record, so fields are chained in the order they lie in the payload.
    Record& U32(uint32_t v) {
        // The offset is taken before the resize, and the address after it, because growing the
        // vector may move its storage.
        const size_t at = m_bytes.size();
        m_bytes.resize(at + 4);
        memcpy(&m_bytes[at], &v, 4);
        return *this;
    }
    // Writes a field of exactly `chars` 16-bit units, low byte first. Shorter text is padded with
    // zeros: "Bea" in 20 units gives 3 letters and 17 zeros, 40 bytes in all. Text that fills the
    // field gets no terminator.
    Record& Text(const std::wstring& text, unsigned chars) {
        for (unsigned k = 0; k < chars; ++k) {
            const uint16_t c = k < text.size() ? (uint16_t)text[k] : 0;
            m_bytes.push_back((uint8_t)c);
            m_bytes.push_back((uint8_t)(c >> 8));
        }
        return *this;
    }
    Record& Bytes(const std::vector<uint8_t>& bytes) {
        m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
        return *this;
    }
    // Sets the size, so it can also lengthen: Cut(3) on an empty record gives three zero bytes.
    Record& Cut(size_t bytes) {
        m_bytes.resize(bytes);
        return *this;
    }
    // Goes straight to the record handler, without an event head. An empty record is passed with a
    // length of 0.
    void Post(uint32_t code) const { IChatOnRecord(code, m_bytes.data(), (uint32_t)m_bytes.size()); }
    size_t Size() const { return m_bytes.size(); }

private:
    std::vector<uint8_t> m_bytes;
};

// A whisper as the auth client posts it: word, sender (20), text with its
// terminator.
Record Whisper(const std::wstring& name, const std::wstring& text) {
    Record r;
    // The extra unit is the terminator, which Text writes as padding. With n characters the record
    // is 4 + 40 + 2 * (n + 1) bytes long.
    r.U32(0).Text(name, 20).Text(text, (unsigned)text.size() + 1);
    return r;
}

// A server text record (code, number, name 512, text 512).
Record Notice(uint32_t code, uint32_t number, const std::wstring& name, const std::wstring& text) {
    Record r;
    // Makes 4 + 4 + 1024 + 1024 = 2056 bytes however short the strings are, so a test that wants a
    // short record has to cut it.
    r.U32(code).U32(number).Text(name, 512).Text(text, 512);
    return r;
}

// The chat keeps its state outside this object, so the fixture resets it on both sides of a test
// and nothing leaks from one test to the next.
class ChatTest : public ::testing::Test {
protected:
    // The order matters: s_world and the user folder are set before the hooks that read them are
    // installed, the hooks come before the resets and ChatInit, and the input line is enabled only
    // after the chat exists.
    void SetUp() override {
        s_world = &m_world;
        m_world.userDir = m_dir.Path();
        CommSetTestHooks(&s_hooks);
        IChatFilterReset();
        CommCliReset();
        ChatInit();
        ChatEditEnable();
        // Whispers are held until the log is live. Without this call a test that posts one would
        // see no line.
        ChatLogSetLive();
        // Drops whatever the start-up calls posted, so a test counts only its own messages.
        m_world.posted.clear();
        m_world.nameSets.clear();
    }
    // Undoes SetUp from the input line back to the hooks. The hooks stay installed through the
    // shutdown, and s_world is cleared last because they dereference it.
    void TearDown() override {
        ChatEditDisable();
        ChatShutdown();
        CommCliReset();
        IChatFilterReset();
        CommSetTestHooks(nullptr);
        s_world = nullptr;
    }
    // Builds the line a whisper should show: the sender as plain text in the first slot, and the
    // message, itself coded, in the second.
    std::wstring WhisperLine(const std::wstring& name, const CodedString* text) {
        return TextEncode(COMM_TEXT_WHISPER, {{TEXT_PARAM_STR1, name.c_str()}, {TEXT_PARAM_CODED1 + 1, text}});
    }

    vhtest::TempDir m_dir{L"vh_chat_test"};
    World m_world;
};

// ---------------------------------------------------------------------------
// Comm client.

#ifdef VH_COMM_PEER_WORDS
struct PeerRow {
    uint32_t id;
    unsigned count;
    // The comparisons index this array with the client's own count, so the count is asserted
    // against the peer's row before each loop.
    uint32_t words[8];
};
const PeerRow s_peerClient[] = {PEER_COMM_CLIENT_ROWS};
const PeerRow s_peerServer[] = {PEER_COMM_SERVER_ROWS};
#endif

TEST(CommRowsTest, TheRowsAreTheServersReading) {
#ifndef VH_COMM_PEER_WORDS
    GTEST_SKIP() << "needs Python for the test server's words";
#else
    unsigned sendCount = 0, recvCount = 0;
    const MsgSendRow* send = ICommGetSendRows(&sendCount);
    const MsgRecvRow* recv = ICommGetRecvRows(&recvCount);
    ASSERT_EQ(sendCount, 1u);
    ASSERT_EQ(recvCount, 1u);
    // The client's send row must equal the peer's client row, and its receive row the peer's
    // server row. A length mismatch ends the test here instead of letting the loop read beyond the
    // row.
    ASSERT_EQ(send[0].count, s_peerClient[0].count);
    for (unsigned w = 0; w < send[0].count; ++w)
        EXPECT_EQ(send[0].cmds[w], s_peerClient[0].words[w]) << w;
    ASSERT_EQ(recv[0].count, s_peerServer[0].count);
    for (unsigned w = 0; w < recv[0].count; ++w)
        EXPECT_EQ(recv[0].cmds[w], s_peerServer[0].words[w]) << w;
#endif
}

TEST_F(ChatTest, SentLinesGoAsMessage98AndOneOfTheLast16IsForwarded) {
    // 200 characters are longer than a message can carry, so the line must be cut to 137 and a
    // terminator.
    const std::wstring longLine(200, L'x');
    CommCliSend(longLine.c_str(), 0x1234);
    ASSERT_EQ(m_world.sentGame.size(), 1u);
    const std::vector<uint8_t>& m = m_world.sentGame[0];
    // Two 4-byte words, then 138 two-byte characters: 8 + 276 = 284 bytes.
    ASSERT_EQ(m.size(), 8u + 2 * 138);
    uint32_t id, agent;
    memcpy(&id, &m[0], 4);
    memcpy(&agent, &m[4], 4);
    EXPECT_EQ(id, 98u);
    EXPECT_EQ(agent, 0x1234u);
    // 137 characters and the terminator.
    EXPECT_EQ(m[8 + 2 * 136], 'x');
    EXPECT_EQ(m[8 + 2 * 137], 0);

    for (int k = 2; k <= 17; ++k)
        CommCliSend((L"line " + std::to_wstring(k)).c_str(), 0);
    const uint32_t forward0[] = {261, 0};
    ICommOnForward(forward0, nullptr);
    ASSERT_EQ(m_world.sentAuth.size(), 1u);
    EXPECT_EQ(m_world.sentAuth[0], L"line 17");
    // Valid positions are 0 to 15. 16 is the first one past the ring and must forward nothing.
    const uint32_t forward16[] = {261, 16};
    ICommOnForward(forward16, nullptr);
    // The largest value must be refused too, not wrapped round to a line that exists.
    const uint32_t forwardBig[] = {261, 0xFFFFFFFFu};
    ICommOnForward(forwardBig, nullptr);
    EXPECT_EQ(m_world.sentAuth.size(), 1u);
    // After the connection closed the ring is empty.
    CommCliReset();
    ICommOnForward(forward0, nullptr);
    EXPECT_EQ(m_world.sentAuth.size(), 1u);
}

TEST_F(ChatTest, ShownMessagesResolvePlayersAndPostLine) {
    // The two late slots carry player numbers that are looked up when the line is shown. The name
    // hook knows player 5 and answers null for 6.
    const CodedString* text = TextEncode(500, {{TEXT_PARAM_LATE1, 5u}, {TEXT_PARAM_LATE1 + 1, 6u}});
    CommCliShowMessage(3, text);
    ASSERT_EQ(m_world.shown.size(), 1u);
    EXPECT_EQ(m_world.shown[0].channel, 3u);
    const CodedString* name = TextEncode(8, {{TEXT_PARAM_STR1, L"Ann Ash"}});
    // A known player becomes a coded name inside text 8. An unknown one becomes an empty plain
    // string, so the line is still shown.
    const std::wstring expected = TextEncode(500, {{TEXT_PARAM_CODED1, name}, {TEXT_PARAM_STR1 + 1, L""}});
    EXPECT_EQ(m_world.shown[0].text, expected);
}

// ---------------------------------------------------------------------------
// Chat log.

TEST_F(ChatTest, TheLogKeepsTheLast512LinesOldestFirst) {
    // One line more than the log holds, so text 100 drops out and 101 becomes the oldest. The two
    // types are mixed to show that they share one ring.
    for (uint32_t k = 0; k < 513; ++k)
        ChatLogAdd(TextEncode(100 + k, {}), k % 7 == 6 ? 1 : 3);
    // This line must not take a slot. If it did, 101 would be pushed out as well and the first
    // entry would be 102.
    ChatLogAdd(TextEncodeId(9999), COMM_CHANNEL_NEVER_LOGGED);
    uint32_t position = 0, type = 0, count = 0;
    uint64_t time = 0;
    // Reading starts at position 0, the oldest line, and every call moves the position on by
    // itself.
    const CodedString* first = ChatLogGetEntry(&position, &type, &time);
    ASSERT_TRUE(first);
    EXPECT_EQ(std::wstring(first), std::wstring(TextEncodeId(101)));
    EXPECT_NE(time, 0u);
    // The count starts at 1 for the entry already read. The call that returns null ends the walk
    // and also sets the type to COMM_TYPES and the time to 0.
    for (count = 1; ChatLogGetEntry(&position, &type, &time); ++count) {
    }
    EXPECT_EQ(count, 512u);
    EXPECT_EQ(type, COMM_TYPES);
    EXPECT_EQ(time, 0u);
}

TEST_F(ChatTest, CommTypesMapToTheirHidingPreferences) {
    // The index is the comm type. Types 1 and 11 share preference 9, so setting that one
    // preference must show up for exactly those two.
    const uint32_t expected[15] = {4, 9, 93, 8, 93, 93, 6, 93, 93, 7, 93, 9, 10, 93, 93};
    m_world.prefs[9] = 1;
    for (uint32_t t = 0; t < 15; ++t) {
        EXPECT_EQ(ChatCommTypeGetPrefId(t), expected[t]) << t;
        EXPECT_EQ(ChatCommTypeGetPref(t), expected[t] == 9 ? 1u : 0u) << t;
    }
}

// A bracket cuts the name only after a blank, so "Ann Ash(x)" stays whole. Trailing blanks go, a
// leading tab stays, and the size includes the terminator: 4 leaves "Ann".
TEST_F(ChatTest, NamesAreCutBeforeABracketedWord) {
    struct Case {
        const wchar_t* source;
        unsigned chars;
        const wchar_t* expected;
    } const cases[] = {
        {L"Ann Ash [Guild]", 32, L"Ann Ash"},
        {L"Ann Ash (Title) more", 32, L"Ann Ash"},
        {L"Ann Ash  ", 32, L"Ann Ash"},
        {L"\tAnn", 32, L"\tAnn"},
        {L"[x]", 32, L""},
        {L"Ann Ash", 4, L"Ann"},
        {L"Ann Ash(x)", 32, L"Ann Ash(x)"},
    };
    for (const Case& c : cases) {
        wchar_t out[32];
        ChatExtractName(out, c.source, c.chars);
        EXPECT_EQ(std::wstring(out), c.expected) << c.source;
    }
}

TEST_F(ChatTest, WhispersAreHeldWhileNotLiveAndSoundOncePerThreeMinutes) {
    const CodedString* text = TextEncodeId(500);
    ChatLogHold();
    Whisper(L"Bea", text).Post(CHAT_EVENT_WHISPER);
    Whisper(L"Cid", text).Post(CHAT_EVENT_WHISPER);
    EXPECT_TRUE(m_world.shown.empty());
    // Going live releases the held whispers in the order they arrived.
    ChatLogSetLive();
    ASSERT_EQ(m_world.shown.size(), 2u);
    EXPECT_EQ(m_world.shown[0].channel, COMM_CHANNEL_WHISPER);
    EXPECT_EQ(m_world.shown[0].text, WhisperLine(L"Bea", text));
    EXPECT_EQ(m_world.shown[1].text, WhisperLine(L"Cid", text));
    // Both whispers sound although no time passes between them, so one sender's sound does not
    // silence another's.
    EXPECT_EQ(m_world.sounds, 2u);
    EXPECT_EQ(std::wstring(ChatEditGetLastWhisperName()), L"Cid");

    // One millisecond short of three minutes since Bea's last sound, so the whisper is shown in
    // silence.
    m_world.now += 179999;
    Whisper(L"Bea", text).Post(CHAT_EVENT_WHISPER);
    EXPECT_EQ(m_world.sounds, 2u);
    // Exactly 180000 ms after the silent whisper and 359999 ms after the last sound, so it sounds
    // again.
    m_world.now += 180000;
    Whisper(L"Bea", text).Post(CHAT_EVENT_WHISPER);
    EXPECT_EQ(m_world.sounds, 3u);
    EXPECT_EQ(m_world.shown.size(), 4u);
}

// Friend categories 1 and 3 pass, 2 and 4 do not. T4 has category 4 and still passes because it is
// the trade partner, and a name found nowhere is dropped.
TEST_F(ChatTest, KnownWhisperersOnlyPassesPartyAndFriendCategories) {
    m_world.prefs[CHAT_PREF_KNOWN_WHISPERS_ONLY] = 1;
    m_world.party = {L"Pal"};
    m_world.friends = {{L"F1", 1}, {L"F2", 2}, {L"F3", 3}, {L"F4", 4}, {L"T4", 4}};
    m_world.tradePartner = L"T4";
    struct Case {
        const wchar_t* name;
        bool shown;
    } const cases[] = {
        {L"Pal", true}, {L"F1", true}, {L"F2", false}, {L"F3", true},
        {L"F4", false}, {L"T4", true}, {L"Nobody", false},
    };
    for (const Case& c : cases) {
        // Emptied for every case, so the count is 0 or 1 for that name alone.
        m_world.shown.clear();
        Whisper(c.name, TextEncodeId(500)).Post(CHAT_EVENT_WHISPER);
        EXPECT_EQ(m_world.shown.size(), c.shown ? 1u : 0u) << c.name;
    }
}

TEST_F(ChatTest, AMalformedOrShortWhisperIsDroppedWithALogLine) {
    vhtest::LogCapture capture;
    // Plain characters are not a coded string.
    Whisper(L"Bea", L"hello").Post(CHAT_EVENT_WHISPER);
    // A value word followed by a format word that is never valid.
    Whisper(L"Bea", std::wstring(TextEncodeId(500)) + L"\x0005").Post(CHAT_EVENT_WHISPER);
    // No terminator within the record.
    Record unterminated = Whisper(L"Bea", TextEncodeId(500));
    // Takes off the last two bytes, which are the terminator, so the text runs up to the end of
    // the record.
    unterminated.Cut(unterminated.Size() - 2).Post(CHAT_EVENT_WHISPER);
    // The name field has 10 units instead of 20. The record ends after 24 bytes, before the text
    // could begin at byte 44.
    Record().U32(0).Text(L"Bea", 10).Post(CHAT_EVENT_WHISPER);
    EXPECT_TRUE(m_world.shown.empty());
    EXPECT_EQ(m_world.sounds, 0u);
    // One warning for each of the four records: none may be dropped silently or logged twice.
    EXPECT_EQ(capture.Count(LOG_WARNING, L"Chat: event 45 ignored"), 4u);
}

TEST_F(ChatTest, NoticesShowOnTheirChannels) {
    // The text holds a placeholder on purpose. It must arrive as plain characters and not be
    // expanded with the name.
    Notice(28, 3, L"Bea", L"%str1% text").Post(CHAT_EVENT_NOTICE);
    ASSERT_EQ(m_world.shown.size(), 1u);
    EXPECT_EQ(m_world.shown[0].channel, 10u);
    EXPECT_EQ(m_world.shown[0].text,
              std::wstring(TextEncode(715, {{TEXT_PARAM_NUM1, 3u}, {TEXT_PARAM_STR1, L"Bea"},
                                            {TEXT_PARAM_STR1 + 1, L"%str1% text"}})));
    // Code 0 has no text; one word (auth message 19) shows the text alone.
    Notice(0, 3, L"Bea", L"t").Post(CHAT_EVENT_NOTICE);
    // With only the code word present, the number is taken as 0 and both strings as empty.
    Record().U32(36).Post(CHAT_EVENT_NOTICE);
    ASSERT_EQ(m_world.shown.size(), 2u);
    EXPECT_EQ(m_world.shown[1].text, std::wstring(TextEncode(499, {{TEXT_PARAM_NUM1, 0u},
                                                                   {TEXT_PARAM_STR1, L""},
                                                                   {TEXT_PARAM_STR1 + 1, L""}})));
    // 123: a fresh login, nothing shown; 231: counts refreshed, then shown.
    Notice(123, 0, L"", L"").Post(CHAT_EVENT_NOTICE);
    EXPECT_EQ(m_world.logins, 1u);
    EXPECT_EQ(m_world.shown.size(), 2u);
    Notice(231, 0, L"", L"").Post(CHAT_EVENT_NOTICE);
    ASSERT_EQ(m_world.postedWords.size(), 1u);
    EXPECT_EQ(m_world.postedWords[0], (std::vector<uint32_t>{0, 0, 1}));
    // The refresh has to come before the line, so the line must be the last message posted.
    EXPECT_EQ(m_world.posted.back(), COMM_MSG_LINE);
    EXPECT_EQ(m_world.shown.size(), 3u);
    // 118: text 1917 with the name first; the name becomes a whisper name.
    Notice(118, 0, L"Gus", L"").Post(CHAT_EVENT_NOTICE);
    // This notice adds two lines, taking the count from 3 to 5. Only the first of them is
    // compared.
    ASSERT_EQ(m_world.shown.size(), 5u);
    EXPECT_EQ(m_world.shown[3].text, std::wstring(TextEncode(1917, {{TEXT_PARAM_STR1, L"Gus"}})));
    EXPECT_EQ(std::wstring(ChatEditGetLastWhisperName()), L"Gus");

    // '/', '0', '1', '2'.
    m_world.shown.clear();
    // This refusal and the next give one line between them: text 1925 on channel 13.
    Record().U32(0).Post(CHAT_EVENT_REFUSED);
    Record().U32(4).Post(CHAT_EVENT_REFUSED);
    std::vector<uint8_t> id(16, 0);
    id[0] = 7;
    Record().Bytes(id).Post(CHAT_EVENT_PLAYER);
    id[0] = 8;
    Record().Bytes(id).Post(CHAT_EVENT_PLAYER);  // unknown: nothing
    Record().U32(0).Text(L"Hal", 20).Post(CHAT_EVENT_PLAYER_NOTICE);
    Record().U32(44).Text(L"Hal", 20).Post(CHAT_EVENT_PLAYER_NOTICE);
    Record().U32(1).Text(L"Hal", 20).Post(CHAT_EVENT_PLAYER_NOTICE);  // no text
    // 29 and 30 sit on either side of a limit. Both show the count in text 1892, but only 30 is
    // followed by text 1926.
    Record().U32(29).Post(CHAT_EVENT_COUNT);
    Record().U32(30).Post(CHAT_EVENT_COUNT);
    Record().Post(CHAT_EVENT_COUNT);  // the auth client's count 0
    const std::vector<Shown> expected = {
        {13, TextEncodeId(1925)},
        {10, TextEncode(1891, {{TEXT_PARAM_STR1, L"Rec Name"}})},
        {10, TextEncode(1890, {{TEXT_PARAM_STR1, L"Hal"}})},
        {10, TextEncode(1268, {{TEXT_PARAM_STR1, L"Hal"}})},
        {10, TextEncode(1892, {{TEXT_PARAM_NUM1, 29u}})},
        {10, TextEncode(1892, {{TEXT_PARAM_NUM1, 30u}})},
        {10, TextEncodeId(1926)},
        {10, TextEncode(1892, {{TEXT_PARAM_NUM1, 0u}})},
    };
    // Asserted, not just expected, so the loop below cannot index past the shown lines.
    ASSERT_EQ(m_world.shown.size(), expected.size());
    for (size_t k = 0; k < expected.size(); ++k) {
        EXPECT_EQ(m_world.shown[k].channel, expected[k].channel) << k;
        EXPECT_EQ(m_world.shown[k].text, expected[k].text) << k;
    }
}

TEST_F(ChatTest, ShortNoticeRecordsAreDroppedWithALogLine) {
    vhtest::LogCapture capture;
    Notice(28, 3, L"Bea", L"x").Cut(CHAT_NOTICE_BYTES - 1).Post(CHAT_EVENT_NOTICE);
    // Two words are neither the one-word form nor a full notice, so the record is dropped.
    Record().U32(28).U32(3).Post(CHAT_EVENT_NOTICE);
    // Growing an empty record to three bytes leaves it one short of the word a refusal needs. The
    // 15-byte player id below is one short in the same way.
    Record().Cut(3).Post(CHAT_EVENT_REFUSED);
    Record().Cut(15).Post(CHAT_EVENT_PLAYER);
    Record().U32(0).Text(L"Hal", 19).Post(CHAT_EVENT_PLAYER_NOTICE);
    // An empty count record means 0, but two bytes are neither empty nor a whole word.
    Record().Cut(2).Post(CHAT_EVENT_COUNT);
    EXPECT_TRUE(m_world.shown.empty());
    EXPECT_EQ(capture.Count(LOG_WARNING, L"Chat: event "), 6u);
}

TEST_F(ChatTest, ControlCharactersOfServerNamesNeverBecomeFormatWords) {
    // The literals are split because a hex escape takes every hex digit after it: "\x0002a" would
    // be the single character 0x2A, and the control character would be gone.
    Notice(28, 1, L"B\x0002" L"a", L"t\x0001" L"x").Post(CHAT_EVENT_NOTICE);
    Whisper(L"C\x0003" L"d", TextEncodeId(500)).Post(CHAT_EVENT_WHISPER);
    ASSERT_EQ(m_world.shown.size(), 2u);
    for (const Shown& s : m_world.shown)
        EXPECT_TRUE(TextValidateCoded(s.text.c_str()));
}

// ---------------------------------------------------------------------------
// Dump.

TEST(ChatDumpNameTest, TheNextNumberFollowsTheHighestOrFillsTheFirstGap) {
    std::vector<std::wstring> all;
    for (int n = 1; n < 1000; ++n) {
        wchar_t name[16];
        swprintf(name, 16, L"vh%03d.txt", n);
        all.push_back(name);
    }
    std::vector<std::wstring> allButFive = all;
    // Index 4 is vh005.txt, because the numbers start at 1.
    allButFive.erase(allButFive.begin() + 4);
    struct Case {
        std::vector<std::wstring> names;
        bool ok;
        uint32_t number;
    } const cases[] = {
        {{}, true, 1},
        {{L"vh999.txt", L"vh001.txt"}, true, 2},
        {{L"vh005.txt", L"VH007.TXT", L"vh010.log", L"vhabc.txt", L"vh0100.txt"}, true, 8},
        {{L"vh999.txt"}, true, 1},
        {allButFive, true, 5},
        {all, false, 0},
    };
    for (const Case& c : cases) {
        uint32_t number = 0;
        EXPECT_EQ(IChatDumpPickName(c.names, &number), c.ok) << c.names.size();
        // The number is checked only on success. With all 999 names taken there is none to give.
        if (c.ok) {
            EXPECT_EQ(number, c.number) << c.names.size();
        }
    }
}

// The server data file and the chat's texts as tools/refs/gen_chat_archive.py
// writes them, with the generator's own readings.
namespace archive {
#include "game/comm/chatarchive_test.inc"
}

// The chat's texts in one in-memory string file (ids below 65536).
std::vector<uint8_t> s_chatStrings;
// Every file name opens the same in-memory vector, and reads return a pointer into it. The vector
// therefore has to be complete before the text code opens it and stay unchanged while it is in
// use.
const TextTestHooks CHAT_STRING_HOOKS = {
    [](const wchar_t*) -> void* { return &s_chatStrings; },
    [](void*) { return true; },
    [](void*, unsigned* bytes) -> const void* {
        *bytes = (unsigned)s_chatStrings.size();
        return s_chatStrings.data();
    },
    [](void*, const void*) {},
    [](void*) {},
    [](const wchar_t*) { return 0u; },
};

// From the auth server's records to the dump file, through the real text
// decoder over the generator's texts: what a player reads in the file.
TEST_F(ChatTest, ADumpOfServerRecordsReadsAsTheTextsSay) {
    s_chatStrings.clear();
    uint32_t next = 0;
    // A text's id is its place in the file, so gaps are filled with empty records. If id 8 were
    // followed by 499, 490 of them would go between. The records must come in ascending id order
    // for this to work.
    for (const archive::ChatTextRecord& r : archive::CHAT_TEXT_RECORDS) {
        for (; next < r.textId; ++next)
            s_chatStrings.insert(s_chatStrings.end(), std::begin(archive::CHAT_TEXT_EMPTY),
                                 std::end(archive::CHAT_TEXT_EMPTY));
        s_chatStrings.insert(s_chatStrings.end(), r.bytes, r.bytes + r.size);
        ++next;
    }
    // Installed before the language files are set, so the made-up file name reaches the vector and
    // not the disk.
    TextSetTestHooks(&CHAT_STRING_HOOKS);
    TextSetDownloadFunc(nullptr, 65536);
    const wchar_t* file = L"chat strings";
    TextSetLanguageFiles(0, 1, &file);
    TextSetLanguage(0);
    // A copy of the usual hooks with only the decoder replaced, so sends, posts and paths are
    // still recorded in the test's world.
    CommServices hooks = s_hooks;
    hooks.decode = [](const CodedString* text, TextResultFunc result, void* param) {
        TextDecode(text, result, param);
    };
    CommSetTestHooks(&hooks);

    Whisper(L"Bea", TextEncode(8, {{TEXT_PARAM_STR1, L"see you at the gate"}})).Post(CHAT_EVENT_WHISPER);
    Record().U32(2).Post(CHAT_EVENT_COUNT);
    Record().U32(0).Text(L"Cid", 20).Post(CHAT_EVENT_PLAYER_NOTICE);
    ASSERT_EQ(m_world.shown.size(), 3u);
    // The posting hook only records lines, so the test puts them in the log itself, with the
    // channel as the type.
    for (const Shown& shown : m_world.shown)
        ChatLogAdd(shown.text.c_str(), shown.channel);
    ChatLogDump();
    const fs::path path(m_dir.At(L"ChatDumps\\vh001.txt"));
    // The real decoder may answer later, so it is pumped until the file appears. The limit of 100
    // turns a dump that never finishes into a failure, not a hang.
    for (int k = 0; k < 100 && !fs::exists(path); ++k)
        TextUpdate(10);
    // `hooks` is a local, so the fixture's table goes back before the ASSERT below, which can
    // leave the test early.
    CommSetTestHooks(&s_hooks);
    TextSetTestHooks(nullptr);
    ASSERT_TRUE(fs::exists(path));
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::vector<uint8_t> want(std::begin(archive::CHAT_DUMP_FILE), std::end(archive::CHAT_DUMP_FILE));
    // Compares the whole file byte for byte, so a change in encoding, line ends or order fails as
    // well as a change in wording.
    EXPECT_EQ(bytes, want);
}

TEST_F(ChatTest, TheDumpIsUtf16WithCrLfInTheNextFreeFile) {
    fs::create_directories(fs::path(m_dir.At(L"ChatDumps")));
    // With 999 and 001 taken there is no number after the highest, so the first gap, 002, must be
    // chosen.
    std::ofstream(fs::path(m_dir.At(L"ChatDumps\\vh999.txt"))) << "x";
    std::ofstream(fs::path(m_dir.At(L"ChatDumps\\vh001.txt"))) << "x";
    const CodedString* shown = TextEncodeId(501);
    ChatLogAdd(shown, 3);
    ChatLogAdd(TextEncodeId(502), 0);  // hidden by preference 4
    // Set after the line was logged, so hiding has to be decided when the dump is made, not when
    // the line is added.
    m_world.prefs[4] = 1;
    m_world.decodeAnswer = L"One \x00E9\nTwo\n";
    ChatLogDump();
    // The decoder must be given the visible line followed by text 2 twice. Nothing of the hidden
    // text 502 may appear.
    TextWordArray expected;
    TextBufferAppendCoded(&expected, shown);
    TextBufferAppendId(&expected, 2);
    TextBufferAppendId(&expected, 2);
    EXPECT_EQ(m_world.decodeInput, std::wstring(expected.Ptr()));

    const fs::path file(m_dir.At(L"ChatDumps\\vh002.txt"));
    ASSERT_TRUE(fs::exists(file));
    std::ifstream in(file, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Each character is two bytes, low byte first, with no byte order mark in front. Each \n has
    // become \r\n, and the last two zeros are the terminator, which is written too.
    const std::vector<char> want = {'O', 0, 'n', 0, 'e', 0, ' ', 0, (char)0xE9, 0, '\r', 0, '\n', 0,
                                    'T', 0, 'w', 0, 'o', 0, '\r', 0, '\n', 0, 0, 0};
    EXPECT_EQ(bytes, want);
    ASSERT_FALSE(m_world.shown.empty());
    // The player is told the full path of the file in a chat line after the dump.
    EXPECT_EQ(m_world.shown.back().text,
              std::wstring(TextEncode(37650, {{TEXT_PARAM_STR1, file.wstring().c_str()}})));
}

TEST_F(ChatTest, AFullDumpFolderSaysSoAndWritesNothing) {
    const fs::path folder(m_dir.At(L"ChatDumps"));
    fs::create_directories(folder);
    for (int n = 1; n < 1000; ++n) {
        wchar_t name[16];
        swprintf(name, 16, L"vh%03d.txt", n);
        std::ofstream(folder / name).put('x');
    }
    ChatLogAdd(TextEncodeId(501), 3);
    m_world.decodeAnswer = L"x";
    ChatLogDump();
    ASSERT_EQ(m_world.shown.size(), 1u);
    EXPECT_EQ(m_world.shown[0].text,
              std::wstring(TextEncode(37651, {{TEXT_PARAM_STR1, folder.wstring().c_str()}})));
    // The number must not wrap to 000 when 001 to 999 are all taken.
    EXPECT_FALSE(fs::exists(folder / L"vh000.txt"));
}

// ---------------------------------------------------------------------------
// Chat filter.

void WriteIni(const std::wstring& path, const std::wstring& body) {
    // Binary mode keeps the \r\n as given, and truncating lets a test replace a file it wrote
    // earlier.
    std::ofstream out(fs::path(path), std::ios::binary | std::ios::trunc);
    // FF FE is the byte order mark for UTF-16 with the low byte first, the order in which the loop
    // below writes each character.
    out.put((char)0xFF).put((char)0xFE);
    for (wchar_t c : body)
        out.put((char)(c & 0xFF)).put((char)(c >> 8));
}

// The filter changes its text in place, so it gets a writable, terminated copy. The result is read
// up to the first zero, so a suppressed line comes back empty.
std::wstring Filter(const std::wstring& text, uint32_t level) {
    std::vector<wchar_t> buffer(text.begin(), text.end());
    buffer.push_back(0);
    ChatFilterText(buffer.data(), level);
    return buffer.data();
}

TEST_F(ChatTest, UserFilterListsCensorAndSuppress) {
    WriteIni(m_dir.At(L"ChatFilter.ini"),
             L"[ChatFilter]\r\nab=Censor,Word\r\nx=Suppress\r\nzz=Shout\r\nqu=censor,\r\nmo=\r\n");
    // Case does not matter, in the text or in the action. In "AB-ok" two dashes replace the word
    // and the third was already there. Entries without Word match inside a word, as qu does in
    // "squid".
    struct Case {
        const wchar_t* text;
        const wchar_t* expected;
    } const cases[] = {
        {L"ab.", L"--."},
        {L"cab ab", L"cab ab"},   // only the first occurrence is tried
        {L"AB-ok", L"---ok"},
        {L"XYZ", L""},
        {L"zz top", L"zz top"},   // an unknown action has no effect
        {L"squid", L"s--id"},     // anywhere
        {L"moo", L"--o"},         // Censor when the value is empty
    };
    for (const Case& c : cases)
        EXPECT_EQ(Filter(c.text, 0), c.expected) << c.text;
}

TEST_F(ChatTest, TheUserFileIsReReadOnlyWhenNewerAndAtMostOnceASecond) {
    const std::wstring path = m_dir.At(L"ChatFilter.ini");
    WriteIni(path, L"[ChatFilter]\r\nab=Censor\r\n");
    const auto t0 = fs::last_write_time(fs::path(path));
    EXPECT_EQ(Filter(L"ab cd", 0), L"-- cd");

    // The two lists censor different words, so the result shows which one is loaded: "-- cd" for
    // the first, "ab --" for the second.
    WriteIni(path, L"[ChatFilter]\r\ncd=Censor\r\n");
    // The time is set by hand because two quick writes could otherwise carry the same stamp and
    // the change would be missed.
    fs::last_write_time(fs::path(path), t0 + std::chrono::seconds(10));
    m_world.now += 999;
    EXPECT_EQ(Filter(L"ab cd", 0), L"-- cd");  // not checked again yet
    // 999 + 1 makes a full second since the last check, so the file is looked at again.
    m_world.now += 1;
    EXPECT_EQ(Filter(L"ab cd", 0), L"ab --");

    // Same time: not re-read.
    WriteIni(path, L"[ChatFilter]\r\nab=Censor\r\n");
    // The content differs but the stamp equals the one already loaded, so the old list must stay
    // in force.
    fs::last_write_time(fs::path(path), t0 + std::chrono::seconds(10));
    m_world.now += 5000;
    EXPECT_EQ(Filter(L"ab cd", 0), L"ab --");
    // A missing file keeps the lists.
    fs::remove(fs::path(path));
    m_world.now += 5000;
    EXPECT_EQ(Filter(L"ab cd", 0), L"ab --");
}

TEST_F(ChatTest, TheArchiveListLoadsOnceWhenTheServerDataIsIn) {
    const std::wstring archive = m_dir.At(L"motd.ini");
    WriteIni(archive, L"[ChatFilter]\r\nbad=Suppress,Word\r\n");
    m_world.archivePath = archive;
    EXPECT_EQ(Filter(L"a bad day", 1), L"a bad day");  // start-up state -1: skipped
    // The skipped attempt must not count as the one load, or the list would never arrive after
    // start-up.
    m_world.initState = 0;
    EXPECT_EQ(Filter(L"a bad day", 0), L"a bad day");  // level 0: none
    EXPECT_EQ(Filter(L"a bad day", 1), L"");
    // The entry carries Word, so "bad" at the start of a longer word is left alone.
    EXPECT_EQ(Filter(L"a badly", 1), L"a badly");
}

TEST_F(ChatTest, TheArchiveFilesListFiltersAsItsReferenceSays) {
    const std::wstring path = m_dir.At(L"file10.ini");
    {
        // The inner block closes the stream, so the bytes are on disk before the filter opens the
        // file.
        std::ofstream out(fs::path(path), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(archive::CHAT_ARCHIVE_FILE), sizeof(archive::CHAT_ARCHIVE_FILE));
    }
    m_world.archivePath = path;
    m_world.initState = 0;
    for (const archive::ChatArchiveCase& c : archive::CHAT_ARCHIVE_CASES) {
        EXPECT_EQ(Filter(c.line, 1), c.filtered) << c.line;
        EXPECT_EQ(Filter(c.line, 0), c.line) << c.line;  // level 0: the archive's list is not used
    }
}

TEST_F(ChatTest, AnUnreadableArchiveListIsLogged) {
    vhtest::LogCapture capture;
    m_world.initState = 0;
    m_world.archivePath = m_dir.At(L"missing.ini");
    EXPECT_EQ(Filter(L"text", 2), L"text");
    EXPECT_EQ(capture.Count(LOG_WARNING, L"Failed to load message of the day file."), 1u);
    EXPECT_EQ(Filter(L"text", 2), L"text");
    // Still one warning after a second call: a failed load is not reported again for every line.
    EXPECT_EQ(capture.Count(LOG_WARNING, L"Failed to load message of the day file."), 1u);
}

TEST(ChatFilterMatchTest, WholeWordBoundaries) {
    struct Case {
        const wchar_t* text;
        const wchar_t* expected;
    } const cases[] = {
        {L"ab", L"--"},       {L"\"ab\"", L"\"--\""}, {L"<ab>", L"<-->"}, {L"x,ab;y", L"x,--;y"},
        {L"ab:", L"--:"},     {L"abc", L"abc"},       {L"_ab", L"_ab"},   {L"a b", L"a b"},
    };
    // The entry matches "ab", so the leading w is not part of the word. The written \0 and the
    // literal's own terminator end the list with two zeros.
    const wchar_t list[] = L"wab\0";
    for (const Case& c : cases) {
        std::vector<wchar_t> buffer(c.text, c.text + wcslen(c.text) + 1);
        // With true the match is overwritten with dashes and the result is false. With false,
        // further down, the text is emptied and the result is true. Quotes, brackets, commas and
        // colons bound a word, while letters and underscores do not.
        EXPECT_FALSE(ChatFilterMatch(buffer.data(), list, true));
        EXPECT_EQ(std::wstring(buffer.data()), c.expected) << c.text;
    }
    std::vector<wchar_t> blank = {L'A', L'B', 0};
    EXPECT_TRUE(ChatFilterMatch(blank.data(), list, false));
    EXPECT_EQ(blank[0], 0);
}

// ---------------------------------------------------------------------------
// Chat edit.

TEST_F(ChatTest, HistoryKeeps50AndARecalledLineIsNotAddedAgain) {
    for (int k = 1; k <= 51; ++k)
        ChatEditAddHistory((L"l" + std::to_wstring(k)).c_str());
    EXPECT_EQ(ChatEditHistoryCount(), 50u);
    EXPECT_EQ(std::wstring(ChatEditHistoryOlder()), L"l51");
    EXPECT_EQ(std::wstring(ChatEditHistoryOlder()), L"l50");
    // This is the line browsing currently stands on, so it is not added and the position stays:
    // the next newer line is still l51.
    ChatEditAddHistory(L"l50");  // re-sent from the history
    EXPECT_EQ(ChatEditHistoryCount(), 50u);
    EXPECT_EQ(std::wstring(ChatEditHistoryNewer()), L"l51");
    EXPECT_EQ(ChatEditHistoryNewer(), nullptr);
    ChatEditHistoryStop();
    // Browsing has stopped, so even a copy of the newest line is added. It pushes out l2, which is
    // why the count stays at 50.
    ChatEditAddHistory(L"l51");  // not browsing: added
    EXPECT_EQ(ChatEditHistoryCount(), 50u);
    // The history is now l3 to l51 with l51 twice. 49 steps back reach l4, and the next one gives
    // l3, the oldest.
    for (int k = 0; k < 49; ++k)
        ASSERT_TRUE(ChatEditHistoryOlder());
    EXPECT_EQ(std::wstring(ChatEditHistoryOlder()), L"l3");  // l1 and l2 are gone
    EXPECT_EQ(ChatEditHistoryOlder(), nullptr);
}

TEST_F(ChatTest, FragmentsKeepTextAndFocus) {
    std::vector<wchar_t> out;
    bool focus = true;
    EXPECT_FALSE(ChatEditLoadMessage(&out, &focus));
    // An empty fragment is one terminator, not an empty vector, so the caller can use it as a
    // string at once.
    EXPECT_EQ(out, std::vector<wchar_t>{0});
    ChatEditSaveMessage(L"half", true);
    ChatEditSaveWhisperName(L"Bea", false);
    EXPECT_TRUE(ChatEditLoadMessage(&out, &focus));
    EXPECT_EQ(std::wstring(out.data()), L"half");
    // The result is false although there is text, because the name was saved without focus. It
    // does not tell whether anything was saved.
    EXPECT_FALSE(ChatEditLoadWhisperName(&out, &focus));
    EXPECT_EQ(std::wstring(out.data()), L"Bea");
    ChatEditReset();
    ChatEditLoadMessage(&out, &focus);
    EXPECT_EQ(out, std::vector<wchar_t>{0});
}

TEST_F(ChatTest, ANinthWhisperNameReplacesTheOldest) {
    for (int k = 1; k <= 9; ++k)
        ChatEditAddWhisperName((L"N" + std::to_wstring(k)).c_str());
    ASSERT_EQ(ChatEditGetWhisperNameCount(), 8u);
    EXPECT_EQ(std::wstring(ChatEditGetWhisperName(0)), L"N9");
    EXPECT_EQ(std::wstring(ChatEditGetWhisperName(7)), L"N2");
    // Taken after the nine names, so the comparison shows that moving a known name posts no new
    // set.
    const size_t sets = m_world.nameSets.size();
    ChatEditAddWhisperName(L"N5");  // known: moves to the front, no rebuild
    EXPECT_EQ(std::wstring(ChatEditGetWhisperName(0)), L"N5");
    EXPECT_EQ(m_world.nameSets.size(), sets);
}

// Builds the expected name set: each name coded inside text 8 and closed by its own zero, with no
// further zero at the end.
std::wstring Packed(std::initializer_list<const wchar_t*> names) {
    std::wstring out;
    for (const wchar_t* name : names) {
        out += TextEncode(8, {{TEXT_PARAM_STR1, name}});
        out.push_back(0);
    }
    return out;
}

TEST_F(ChatTest, FriendAndGuildEventsRebuildTheNameSetAndPostOnlyOnChange) {
    ChatEditAddWhisperName(L"Me");  // the own name is left out
    ChatEditAddWhisperName(L"Wes");
    m_world.others = {L"Pal", L"Fay"};
    m_world.nameSets.clear();
    Record().Post(CHAT_EVENT_FRIEND_RESULT);
    ASSERT_EQ(m_world.nameSets.size(), 1u);
    // The set is rebuilt, compared with the last one and found equal, so listeners hear nothing.
    Record().Post(CHAT_EVENT_FRIEND_NOTICE);
    EXPECT_EQ(m_world.nameSets.size(), 1u);  // unchanged: nothing posted
    std::vector<wchar_t> set;
    ChatEditGetNameSet(&set);
    // Compared by full length, because the set has zeros inside. Whisper names come first, then
    // the others in the order the hook gave them.
    EXPECT_EQ(std::wstring(set.data(), set.size()), Packed({L"Wes", L"Pal", L"Fay"}));
    m_world.others = {L"Pal"};
    Record().Post(CHAT_EVENT_FRIEND_NOTICE);
    EXPECT_EQ(m_world.nameSets.size(), 2u);
    // Disabled: no rebuild.
    ChatEditDisable();
    m_world.others = {};
    Record().Post(CHAT_EVENT_FRIEND_RESULT);
    EXPECT_EQ(m_world.nameSets.size(), 2u);
}

// ---------------------------------------------------------------------------
// Hostile records.

TEST_F(ChatTest, RandomRecordsOfEveryCodeNeverBreakTheChat) {
    // A fixed seed makes every run use the same records, so a failure can be repeated.
    std::mt19937 random(1234);
    const uint32_t codes[] = {38, 44, 45, 46, 47, 48, 49, 50, 0, 51, 0xFFFFFFFFu};
    m_world.prefs[CHAT_PREF_KNOWN_WHISPERS_ONLY] = 1;
    for (int round = 0; round < 3000; ++round) {
        const uint32_t code = codes[random() % (sizeof(codes) / sizeof(codes[0]))];
        // Most rounds stay below 120 bytes. Every tenth can reach 2199, long enough for a full
        // notice of 2056 bytes.
        std::vector<uint8_t> bytes(random() % (round % 10 == 0 ? 2200 : 120));
        // About a quarter of the bytes are 0 to 11, so zeros and control characters turn up far
        // more often than by pure chance.
        for (uint8_t& b : bytes)
            b = (uint8_t)(random() % 4 ? random() : random() % 12);
        IChatOnRecord(code, bytes.data(), (uint32_t)bytes.size());
        // Odd multiples of 97 hold the whispers and even ones release them. The last, 2910, is
        // even, so everything held before it has been posted by the time the lines are checked.
        if (round % 97 == 0)
            round % 2 ? ChatLogHold() : ChatLogSetLive();
        // Frees the encoded texts after each round, so they do not pile up over 3000 rounds.
        TextReleaseBuffers();
    }
    for (const Shown& s : m_world.shown)
        EXPECT_TRUE(TextValidateCoded(s.text.c_str()));
    // Through the event handler as well, with lying byte counts.
    std::vector<uint8_t> event(12 + 8, 0);
    EventMessageHead head = {};
    head.code = CHAT_EVENT_NOTICE;
    // The head claims 100000 bytes while only 8 follow it, so the handler has to go by the event's
    // real size.
    head.bytes = 100000;
    memcpy(event.data(), &head, sizeof(head));
    EventHdr hdr = {};
    hdr.id = EVENT_MESSAGE;
    hdr.bytes = (uint32_t)event.size();
    IChatEventProc(&hdr, event.data());
    // Now the event is shorter than the message head, so the head itself must not be read.
    hdr.bytes = 4;
    IChatEventProc(&hdr, event.data());
}

}  // namespace
