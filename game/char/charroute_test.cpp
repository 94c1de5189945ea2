// The route of every server message of the character protocol: each receive
// row has one route, and its handler calls exactly the operations the route
// names (a forwarding handler) or one operation of its part; driven through
// the receive rows with a recording operation table.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "base/rtl/prop.h"
#include "game/agentview/av.h"
#include "game/agentview/avstandin.h"
#include "game/char/charagent.h"
#include "game/char/charcli_int.h"
#include "game/char/charcmd.h"
#include "game/char/charenv.h"
#include "game/char/charplayer.h"
#include "game/char/charrecv.h"
#include "game/char/charsrv.h"
#include "game/char/charrecvrecorder.h"
#include "game/char/charscore.h"
#include "game/item/itemcli.h"
#include "game/mission/missioncli_int.h"
#include "net/msg/msgchannel.h"
#include "net/msg/msgdesc.h"
#include "testsupport/charagentsim.h"

namespace {

std::vector<std::string> Names(const std::vector<std::string>& calls) {
    std::vector<std::string> names;
    for (const std::string& call : calls)
        names.push_back(call.substr(0, call.find('(')));
    return names;
}

std::vector<std::string> Split(const char* text) {
    std::vector<std::string> out;
    std::istringstream in(text ? text : "");
    for (std::string word; in >> word;)
        out.push_back(word);
    return out;
}

class CharRouteTest : public testing::Test {
protected:
    void SetUp() override {
        m_previous = PropContextGet();
        m_context = PropContextCreate(PROP_CREATE_INTERACTIVE);
        PropContextSet(m_context);
        CharRecvRecorderInstall(&m_calls);
    }
    void TearDown() override {
        CharRecvRecorderInstall(nullptr);
        PropContextDestroy(m_context);
        PropContextSet(m_previous);
    }
    std::vector<std::string> m_calls;
    PropContext* m_previous = nullptr;
    PropContext* m_context = nullptr;
};

TEST_F(CharRouteTest, EveryReceiveRowHasOneRouteAndItsHandlerCallsItsOperations) {
    unsigned rowCount = 0;
    const MsgRecvRow* rows = ICharMsgGetRecvRows(&rowCount);
    unsigned routeCount = 0;
    const CharRoute* routes = CharCliGetRoutes(&routeCount);
    ASSERT_EQ(rowCount, routeCount);
    unsigned perPart[CHAR_ROUTE_FORWARD + 1] = {};
    for (unsigned i = 0; i < rowCount; ++i) {
        const uint32_t id = rows[i].cmds[0];
        SCOPED_TRACE(testing::Message() << "message " << id);
        ASSERT_EQ(routes[i].id, id);
        ASSERT_EQ(CharCliGetRoute(id), &routes[i]);
        ASSERT_LE(routes[i].part, CHAR_ROUTE_FORWARD);
        ++perPart[routes[i].part];
        EXPECT_EQ(routes[i].operations != nullptr, routes[i].part == CHAR_ROUTE_FORWARD);

        // Every field zero: no flag set, empty lists and texts.
        std::vector<uint8_t> message(MsgDescGetBytes(rows[i].cmds, rows[i].count, 1 << 16));
        memcpy(message.data(), &id, sizeof(id));
        m_calls.clear();
        ASSERT_EQ(rows[i].dispatch(message.data(), nullptr), 1);
        std::vector<std::string> expect = Split(routes[i].operations);
        if (id == 171)
            expect.pop_back();  // the flag is clear: no selection
        if (routes[i].part == CHAR_ROUTE_FORWARD)
            EXPECT_EQ(Names(m_calls), expect);
        else
            EXPECT_EQ(m_calls.size(), 1u) << testing::PrintToString(m_calls);
    }
    // The ids of each part as the routing map lists them.
    EXPECT_EQ(perPart[CHAR_ROUTE_PLAYERS], 25u);
    EXPECT_EQ(perPart[CHAR_ROUTE_VALUES], 22u);
    EXPECT_EQ(perPart[CHAR_ROUTE_TEXTS], 55u);
    EXPECT_EQ(perPart[CHAR_ROUTE_QUESTS], 28u);
    EXPECT_EQ(perPart[CHAR_ROUTE_STATS], 16u);
    EXPECT_EQ(perPart[CHAR_ROUTE_FORWARD], 56u);
    EXPECT_EQ(CharCliGetRoute(78), nullptr);
    EXPECT_EQ(CharCliGetRoute(84), nullptr);
    EXPECT_EQ(CharCliGetRoute(126), nullptr);
    EXPECT_EQ(CharCliGetRoute(253), nullptr);
}

// ---------------------------------------------------------------------------
// UI messages: each handler of the table posts its code with the payload the
// routing map lists, compared word by word (texts by their content). The
// payload is read during the post, the only time it lives.

struct Post {
    uint32_t code;
    std::vector<std::string> words;
    bool stateSeen;  // what s_state said during the post
};
// For the code under test: whether the state the post announces is already
// there, asked during the post.
uint32_t s_stateCode;
bool (*s_state)();
std::vector<Post> s_posts;
// How the payload of a code is laid out: 'u' a 32-bit word, 'f' a float,
// 's' a text pointer (aligned to a pointer), 'p' a pointer-sized word; the
// pointers to what the record refers to, read during the post: 'l' a list of
// as many 32-bit words as the last 'u' or 'p' said, 'k' as many pairs of
// words, 'h' as many hero records of 30 words, 'r' a reward record of four
// words or null, 'n' any pointer ("ptr"
// or "null"); "v" a post by value, "w" a text as the parameter itself;
// empty: no payload.
const char* s_layout = "";

// Units outside printable ASCII (the words of coded texts) as {hex}.
std::string CharrouteText(const wchar_t* text) {
    if (!text)
        return "null";
    std::string out = "\"";
    for (; *text; ++text) {
        if (*text >= 0x20 && *text < 0x7F) {
            out += (char)*text;
        } else {
            char unit[16];
            snprintf(unit, sizeof(unit), "{%X}", (unsigned)*text);
            out += unit;
        }
    }
    return out + "\"";
}

void RouteBroadcast(uint32_t code, const void* payload, unsigned bytes, uintptr_t value) {
    Post post{code, {}, code == s_stateCode && s_state && s_state()};
    if (!s_layout) {
        // A post of a case's setup: not read.
        s_posts.push_back(post);
        return;
    }
    const std::string layout = s_layout;
    if (layout == "w") {
        // The parameter is the text itself.
        post.words.push_back(CharrouteText(static_cast<const wchar_t*>(payload)));
    } else if (layout == "v") {
        post.words.push_back(std::to_string(value));
    } else if (payload) {
        const uint8_t* at = static_cast<const uint8_t*>(payload);
        size_t offset = 0;
        uintptr_t last = 0;  // the last number read: the count of a list after it
        for (char kind : layout) {
            if (kind == 's') {
                offset = (offset + sizeof(void*) - 1) / sizeof(void*) * sizeof(void*);
                const wchar_t* text;
                EXPECT_LE(offset + sizeof(text), bytes) << code;
                memcpy(&text, at + offset, sizeof(text));
                post.words.push_back(CharrouteText(text));
                offset += sizeof(text);
            } else if (kind == 'p') {
                offset = (offset + sizeof(uintptr_t) - 1) / sizeof(uintptr_t) * sizeof(uintptr_t);
                uintptr_t word;
                EXPECT_LE(offset + sizeof(word), bytes) << code;
                memcpy(&word, at + offset, sizeof(word));
                post.words.push_back(std::to_string(word));
                last = word;
                offset += sizeof(word);
            } else if (kind == 'l' || kind == 'k' || kind == 'h' || kind == 'r' || kind == 'n') {
                offset = (offset + sizeof(void*) - 1) / sizeof(void*) * sizeof(void*);
                const uint32_t* words;
                EXPECT_LE(offset + sizeof(words), bytes) << code;
                memcpy(&words, at + offset, sizeof(words));
                offset += sizeof(words);
                if (!words) {
                    post.words.push_back("null");
                    continue;
                }
                if (kind == 'n') {
                    post.words.push_back("ptr");
                    continue;
                }
                const size_t n = kind == 'r'   ? 4
                                 : kind == 'k' ? 2 * last
                                 : kind == 'h' ? CHAR_RECV_HERO_RECORD_WORDS * last
                                               : last;
                std::string list = "[";
                for (size_t i = 0; i < n; ++i)
                    list += (i ? "," : "") + std::to_string(words[i]);
                post.words.push_back(list + "]");
            } else {
                EXPECT_LE(offset + 4, bytes) << code;
                uint32_t word;
                memcpy(&word, at + offset, 4);
                if (kind == 'f') {
                    float f;
                    memcpy(&f, &word, 4);
                    std::ostringstream text;
                    text << f;
                    post.words.push_back(text.str());
                } else {
                    post.words.push_back(std::to_string(word));
                    last = word;
                }
                offset += 4;
            }
        }
        // A record with a pointer ends on a pointer boundary.
        if (layout.find_first_of("splkhrn") != std::string::npos)
            offset = (offset + sizeof(void*) - 1) / sizeof(void*) * sizeof(void*);
        EXPECT_EQ(offset, bytes) << "payload size of " << code;
    }
    s_posts.push_back(post);
}

const CharEnvHooks s_envHooks = {RouteBroadcast, nullptr};

// An unpacked message of a receive row: numbers as 32-bit words, texts in
// their slots, in the row's field order.
std::vector<uint8_t> Build(const MsgRecvRow& row, const std::vector<uint32_t>& numbers,
                           const std::vector<const wchar_t*>& texts) {
    std::vector<uint8_t> message(MsgDescGetBytes(row.cmds, row.count, 1 << 16));
    memcpy(message.data(), &row.cmds[0], 4);
    size_t at = 4;
    size_t number = 0;
    size_t text = 0;
    for (unsigned i = 1; i < row.count; ++i) {
        const uint32_t word = row.cmds[i];
        if ((word & 0xFF) == 0x17) {
            const wchar_t* value = text < texts.size() ? texts[text++] : L"";
            memcpy(&message[at], value, (wcslen(value) + 1) * 2);
            at += (word >> 8) * 2;
        } else {
            const uint32_t value = number < numbers.size() ? numbers[number++] : 0;
            memcpy(&message[at], &value, 4);
            at += 4;
        }
    }
    EXPECT_EQ(at, message.size());
    EXPECT_EQ(number, numbers.size());
    EXPECT_EQ(text, texts.size());
    return message;
}

// As Build, with the fields that Build has no slot for: a list (a count
// and its block) takes the next of lists, as many elements as it holds; a
// point or a triple takes two or three numbers; repeated records take the
// next of lists as their words, record after record (every field of them a
// 32-bit slot).
std::vector<uint8_t> BuildWithLists(const MsgRecvRow& row, const std::vector<uint32_t>& numbers,
                                    const std::vector<const wchar_t*>& texts,
                                    const std::vector<std::vector<uint32_t>>& lists) {
    std::vector<uint8_t> message(MsgDescGetBytes(row.cmds, row.count, 1 << 16));
    memcpy(message.data(), &row.cmds[0], 4);
    size_t at = 4;
    size_t number = 0;
    size_t text = 0;
    size_t list = 0;
    const auto put = [&](uint32_t value) {
        memcpy(&message[at], &value, 4);
        at += 4;
    };
    for (unsigned i = 1; i < row.count; ++i) {
        const uint32_t word = row.cmds[i];
        const uint32_t type = MSG_FIELD_TYPE_GET(word);
        if (type == MSG_FIELD_STRING) {
            const wchar_t* value = text < texts.size() ? texts[text++] : L"";
            memcpy(&message[at], value, (wcslen(value) + 1) * 2);
            at += MSG_FIELD_COUNT_GET(word) * 2;
        } else if (type == MSG_FIELD_VAR_COUNT) {
            // The count, then the block's slot of the pair's size.
            const uint32_t pair[3] = {row.cmds[0], word, row.cmds[i + 1]};
            const size_t slot = MsgDescGetBytes(pair, 3, 1 << 16) - 4;
            const std::vector<uint32_t> values = list < lists.size() ? lists[list++] : std::vector<uint32_t>{};
            const size_t element = size_t{1} << MSG_FIELD_INDEX_GET(word);
            const size_t start = at;
            put((uint32_t)values.size());
            for (size_t k = 0; k < values.size(); ++k)
                memcpy(&message[at + k * element], &values[k], element);
            at = start + slot;
            ++i;
        } else if (type == MSG_FIELD_STRUCT) {
            const unsigned fields = row.count - i - 1;
            const std::vector<uint32_t> values = list < lists.size() ? lists[list++] : std::vector<uint32_t>{};
            put((uint32_t)(values.size() / fields));
            for (uint32_t value : values)
                put(value);
            return message;
        } else {
            const unsigned words = type == MSG_FIELD_DWORD2 ? 2 : type == MSG_FIELD_DWORD3 ? 3 : 1;
            for (unsigned k = 0; k < words; ++k)
                put(number < numbers.size() ? numbers[number++] : 0);
        }
    }
    EXPECT_EQ(at, message.size());
    EXPECT_EQ(number, numbers.size());
    EXPECT_EQ(text, texts.size());
    EXPECT_EQ(list, lists.size());
    return message;
}

// Runs a server message through its receive row.
void Receive(uint32_t id, const std::vector<uint32_t>& numbers,
             const std::vector<const wchar_t*>& texts = {},
             const std::vector<std::vector<uint32_t>>& lists = {}) {
    unsigned rowCount = 0;
    const MsgRecvRow* rows = ICharMsgGetRecvRows(&rowCount);
    for (unsigned i = 0; i < rowCount; ++i) {
        if (rows[i].cmds[0] == id) {
            std::vector<uint8_t> message = BuildWithLists(rows[i], numbers, texts, lists);
            EXPECT_EQ(rows[i].dispatch(message.data(), nullptr), 1);
            return;
        }
    }
    ADD_FAILURE() << "no row " << id;
}

class CharUiCodeTest : public testing::Test {
protected:
    void SetUp() override {
        m_previous = PropContextGet();
        m_context = PropContextCreate(PROP_CREATE_INTERACTIVE);
        PropContextSet(m_context);
        CharCliSetEnvHooks(&s_envHooks);
    }
    void TearDown() override {
        CharCliSetEnvHooks(nullptr);
        PropContextDestroy(m_context);
        PropContextSet(m_previous);
    }
    PropContext* m_previous = nullptr;
    PropContext* m_context = nullptr;
};

TEST_F(CharUiCodeTest, HandlersPostTheirCodesWithTheListedPayloads) {
    struct Case {
        uint32_t id;
        std::vector<uint32_t> numbers;
        std::vector<const wchar_t*> texts;
        uint32_t code;
        const char* layout;
        std::vector<std::string> payload;
        bool (*state)() = nullptr;  // null: nothing to ask
        void (*before)() = nullptr;  // what an earlier message set up
    };
    // The dialog's agent comes from message 195 before the dialog messages.
    const auto dialogWith77 = [] { CharCliOnDialogAgent(77); };
    const auto entryFive = []() {
        uint32_t cursor = 0;
        for (int id; (id = CharCliTextEntryEnum(&cursor)) != -1;)
            if (id == 5)
                return true;
        return false;
    };
    const Case cases[] = {
            {51, {}, {L"Hi"}, 0x10000028, "w", {"\"Hi\""}},
            {112, {7}, {}, 0x10000036, "u", {"7"},
             [] {
                 uint32_t cursor = 0;
                 return CharCliHenchmanEnum(&cursor) == 7;
             }},
            {106, {3, 10}, {}, 0x10000034, "uf", {"10", "0.6"}},
            {111, {1}, {}, 0x10000035, "u", {"1"},
             [] { return CharCliGetPartyFormationFlag() == 1; }},
            {125, {2, 3, 4}, {L"Rec"}, 0x100000A1, "usuu", {"2", "\"Rec\"", "3", "4"}},
            {164, {7}, {L"T"}, 0x10000017, "usuu", {"7", "\"T\"", "0", "0"}},
            {170, {}, {}, 0x10000013, "", {}},
            {183, {}, {}, 0x10000146, "uuu", {"0", "0", "1"}},
            {185, {}, {}, 0x10000148, "", {}},
            {186, {5, 6}, {L"E"}, 0x10000155, "usu", {"5", "\"E\"", "6"}, entryFive},
            {197, {2, 9}, {}, 0x100000B4, "uu", {"2", "9"}},
            {203, {4}, {}, 0x100000B9, "u", {"4"}},
            {205, {8, 9}, {}, 0x100000BA, "uuu", {"15", "8", "9"}},
            {212, {}, {}, 0x10000053, "", {}},
            {213, {12, 13, 0}, {}, 0x10000054, "v", {"12"}},
            {233, {1}, {}, 0x10000067, "", {}},
            {234, {1}, {}, 0x10000068, "", {}},
            {235, {1}, {}, 0x10000069, "", {}},
            {236, {1}, {}, 0x1000006A, "", {}},
            {246, {1, 2}, {}, 0x100000BB, "uu", {"1", "2"}},
            {252, {3}, {L"Nm"}, 0x1000006D, "us", {"3", "\"Nm\""}},
            {68, {0x3FC00000, 0xC0000000}, {}, 0x10000070, "ff", {"1.5", "-2"}},
            {69, {0x3FC00000, 0xC0000000, 5}, {}, 0x10000072, "ffu", {"1.5", "-2", "5"}},
            {122, {9}, {}, 0x100000E0, "u", {"9"}},
            {130, {4, 0, 3}, {}, 0x10000040, "uuu", {"4", "1", "1"}},
            {130, {4, 0, 2}, {}, 0x10000040, "uuu", {"4", "0", "1"}},
            {130, {4, 1, 9}, {}, 0x10000041, "u", {"4"}},
            {130, {4, 2, 9}, {}, 0x10000042, "uu", {"4", "9"}},
            {130, {4, 3, 9}, {}, 0x10000043, "", {}},
            {130, {4, 4, 9}, {}, 0x10000044, "", {}},
            {130, {4, 5, 9}, {}, 0x10000045, "", {}},
            {184, {7}, {L"Line"}, 0x10000147, "su", {"\"Line\"", "7"}},
            {60, {3, 9}, {L"S", L"Long"}, 0x10000029, "ssufu",
             {"\"S\"", "\"Long\"", "3", "-1", "9"}},
            {60, {3, 9}, {L"", L""}, 0x10000029, "ssufu", {"null", "null", "3", "-1", "9"}},
            {128, {4}, {}, 0x100000A4, "uus", {"1", "4", "null"}},
            {145, {0xFFFE0003, 9}, {}, 0x1000009D, "uuu", {"3", "4294967294", "9"}},
            {157, {4, 2}, {L"N", L"T"}, 0x1000000C, "usuus", {"4", "\"N\"", "2", "0", "\"T\""}},
            {187, {5}, {}, 0x10000156, "u", {"5"}},
            {188, {5}, {L"New"}, 0x10000157, "u", {"5"}},
            {73, {6}, {}, 0x1000014D, "u", {"6"}},
            {81, {6}, {}, 0x1000014D, "u", {"6"}},
            {121, {40, 3, 7, 8}, {L"H"}, 0x100000DF, "usuuu", {"40", "\"H\"", "7", "3500", "8"}},
            {146, {4, 3}, {}, 0x10000046, "uu", {"4", "3"}},
            {148, {2, 1}, {}, 0x100000C5, "", {}},
            {152, {2, 5}, {}, 0x100000C0, "uu", {"2", "5"}},
            {176, {2, 3}, {}, 0x10000048, "v", {"2"}},
            {192, {0, 0}, {}, 0x10000159, "", {}},
            {238, {5, 7}, {}, 0x1000006B, "uu", {"7", "5"}},
            {243, {2, 9}, {}, 0x10000064, "uu", {"2", "9"}},
            {251, {2, 1}, {}, 0x1000006C, "uu", {"2", "1"}},
            {191, {1, 2, 3}, {L"A", L"B"}, 0x10000158, "uuuss",
             {"1", "2", "3", "\"A\"", "\"B\""}},
            {194, {4, 8}, {}, 0x100000B3, "uuuupppppp", {"4", "77", "8", "1", "0", "0", "0", "0", "0", "0"},
             nullptr, dialogWith77},
            // Fresh only for the first post after 195.
            {194, {4, 8}, {}, 0x100000B3, "uuuupppppp", {"4", "77", "8", "0", "0", "0", "0", "0", "0", "0"}},
            {199, {6, 1, 2}, {}, 0x100000B3, "uuuupppppp",
             {"6", "77", "0", "1", "1", "2", "0", "0", "0", "0"}, nullptr, dialogWith77},
            {200, {7, 3}, {}, 0x100000B3, "uuuupppppp",
             {"7", "77", "0", "1", "3", "0", "0", "0", "0", "0"}, nullptr, dialogWith77},
            {204, {12, 5, 1, 2}, {}, 0x100000B3, "uuuupppppp",
             {"12", "77", "0", "1", "5", "1", "2", "0", "0", "0"}, nullptr, dialogWith77},
            {204, {13, 5, 1, 2}, {}, 0x100000B3, "uuuupppppp",
             {"13", "77", "0", "1", "5", "1", "0", "0", "0", "0"}, nullptr, dialogWith77},
    };
    unsigned rowCount = 0;
    const MsgRecvRow* rows = ICharMsgGetRecvRows(&rowCount);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "message " << c.id);
        const MsgRecvRow* row = nullptr;
        for (unsigned i = 0; i < rowCount; ++i)
            if (rows[i].cmds[0] == c.id)
                row = &rows[i];
        ASSERT_TRUE(row);
        const std::vector<uint8_t> message = Build(*row, c.numbers, c.texts);
        s_posts.clear();
        s_layout = c.layout;
        s_stateCode = c.code;
        s_state = c.state;
        if (c.before)
            c.before();
        ASSERT_EQ(row->dispatch(message.data(), nullptr), 1);
        std::vector<Post> mine;
        for (const Post& post : s_posts)
            if (post.code == c.code)
                mine.push_back(post);
        EXPECT_EQ(mine.size(), 1u) << std::hex << c.code;
        if (mine.size() != 1)
            continue;
        EXPECT_EQ(mine[0].words, c.payload);
        if (c.state) {
            EXPECT_TRUE(mine[0].stateSeen) << "posted before its state changed";
        }
    }
}

// The codes whose payload carries lists, points, reward records or the
// account record, or that need what earlier messages set up: each case runs
// its setup, then its message (or, for id 0, only the setup, which is then
// the operation that posts), and compares the one post of its code word by
// word.
TEST_F(CharUiCodeTest, ListPointAndRecordPayloadsAfterTheirSetup) {
    struct Case {
        uint32_t id;
        std::vector<uint32_t> numbers;
        std::vector<const wchar_t*> texts;
        std::vector<std::vector<uint32_t>> lists;
        uint32_t code;
        const char* layout;
        std::vector<std::string> payload;
        void (*before)() = nullptr;
        bool (*state)() = nullptr;  // null: nothing to ask
    };
    const auto account = [] { Receive(48, {1, 2, 3, 4, 5, 6}, {L"Acct"}); };
    const auto lists01 = [] {
        Receive(214, {}, {}, {{1, 2}});
        Receive(215, {}, {}, {{9}});
    };
    const auto dialog = [] {
        CharCliOnDialogAgent(77);
        Receive(214, {}, {}, {{5, 6, 7}});
    };
    const auto dialogFlags = [] {
        CharCliOnDialogAgent(77);
        Receive(214, {}, {}, {{0x80000003, 4}});
    };
    const auto dialogOnly = [] { CharCliOnDialogAgent(77); };
    const auto quest7 = [] {
        Receive(72, {7, 0x3FC00000, 0xC0000000, 3, 200, 9, 0}, {L"", L"", L""});
    };
    const auto marker3 = [] { Receive(140, {3, 0x40400000, 0x40800000, 5, 1, 2, 3}, {L""}); };
    const auto henchman7 = [] { CharCliOnHenchmanAdd(7); };
    const auto questActiveIs7 = [] {
        uint32_t quest = 0;
        uint32_t point[4];
        uint32_t map;
        return CharCliQuestGetActive(&quest, point, &map) && quest == 7;
    };
    const auto henchmanGone = [] {
        uint32_t cursor = 0;
        return CharCliHenchmanEnum(&cursor) == 0;
    };
    const std::vector<std::string> quest7Notice = {"7", "1.5", "-2", "3", "0", "200", "9"};
    // Agents the simulation knows: 7 a player's character, controlled by
    // player 4 (named "Ann") for the cases that say so; 30 a displayed
    // monster.
    const auto controlled7 = [] {
        Receive(88, {4, 7, 0, 0, 0, 99}, {L"Ann"});
        IMissionCliGetContext()->playerId = 4;
    };
    const auto character7 = [] {
        new CharCliChar(7, CHAR_CLASS_PLAYER_BASE + 2);
        bool existed;
        ItemCliItemSetBasic(30, 1000, 6, 0, 0, 0, 0, 0, 0, &existed);  // a bundle
        ItemCliItemSetBasic(31, 1001, 2, 0, 0, 0, 0, 0, 0, &existed);  // a weapon
    };
    const auto carries30 = [] {
        new CharCliChar(7, CHAR_CLASS_PLAYER_BASE + 2);
        bool existed;
        ItemCliItemSetBasic(30, 1000, 6, 0, 0, 0, 0, 0, 0, &existed);
        ItemCliItemSetBasic(31, 1001, 2, 0, 0, 0, 0, 0, 0, &existed);
        Receive(109, {7, 30, 0, 0, 0, 0, 0, 0, 0, 0});
    };
    const auto displayed30 = [] { Receive(169, {30, 9, CHAR_CLASS_MONSTER_BASE + 2}); };
    // Every stat announced as 1 (a stat announced as 0 posts nothing).
    const auto statsOne = [] {
        Receive(232, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1});
    };
    const auto stat3Is5 = [] { return CharCliGetStat(3) == 5; };
    // A coded text in the message buffer (message 92): text id 5 with
    // number 1 = 0x30, the words 0x105, 0x101, 0x130; and player 2 named
    // "Ann".
    static const wchar_t coded[] = {0x105, 0x101, 0x130, 0};
    const auto text = [] { Receive(92, {}, {coded}); };
    const auto player2Text = [] {
        Receive(88, {2, 0, 0, 0, 0, 99}, {L"Ann"});
        Receive(92, {}, {coded});
    };
    // Message 92's text as it travels: for message 93, the speaker's
    // grammar follows as a further segment (2) of text 11 (0x10B), the
    // appearance's sex slot being 0.
    const std::string codedText = "\"{105}{101}{130}\"";
    const std::string codedGrammar = "\"{105}{101}{130}{2}{10B}\"";
    // A map of 32 x 2 blocks, nothing explored.
    const auto map32x2 = [] { Receive(138, {32, 2, 0}); };
    // Two slices of column set 0, then the third slice's values.
    const auto twoSlices = [] {
        Receive(190, {}, {}, {{1, 2, 3, 4, 5, 6}});
        Receive(192, {2, 1});
        Receive(190, {}, {}, {{7, 8, 9}});
    };
    // Message 119's entries {hero, profession, value, value, flag} become
    // records of 30 words: 0 the hero, 2 the constant 20, 3 the profession,
    // 5 and 6 the values, 8 bit 1 for the flag.
    const auto heroRecords = [] {
        std::vector<uint32_t> words(2 * CHAR_RECV_HERO_RECORD_WORDS);
        const uint32_t entries[2][5] = {{5, 2, 100, 200, 1}, {6, 3, 300, 400, 0}};
        for (unsigned k = 0; k < 2; ++k) {
            uint32_t* record = &words[k * CHAR_RECV_HERO_RECORD_WORDS];
            record[0] = entries[k][0];
            record[2] = 20;
            record[3] = entries[k][1];
            record[5] = entries[k][2];
            record[6] = entries[k][3];
            record[8] = entries[k][4] ? 2 : 0;
        }
        std::string list = "[";
        for (size_t k = 0; k < words.size(); ++k)
            list += (k ? "," : "") + std::to_string(words[k]);
        return list + "]";
    };
    const Case cases[] = {
        // The account record {six values, reserved, name}.
        {48, {1, 2, 3, 4, 5, 6}, {L"Acct"}, {}, 0x1000002A, "uuuuuuus",
         {"1", "2", "3", "4", "5", "6", "0", "\"Acct\""}},
        {49, {}, {L"New"}, {}, 0x1000002B, "uuuuuuus",
         {"1", "2", "3", "4", "5", "6", "0", "\"New\""}, account},
        {50, {7, 8, 9, 10, 11, 12}, {}, {}, 0x1000002C, "uuuuuuus",
         {"7", "8", "9", "10", "11", "12", "0", "\"Acct\""}, account},
        {61, {7}, {}, {}, 0x10000037, "u", {"7"}, henchman7, henchmanGone},
        {211, {}, {}, {}, 0x10000052, "ulul", {"1", "[9]", "2", "[1,2]"}, lists01},
        {222, {4, 9}, {}, {}, 0x1000005E, "u", {"4"}},
        {222, {4, 9}, {}, {}, 0x10000061, "v", {"9"}},
        {244, {3, 5}, {}, {}, 0x10000065, "v", {"3"},
         [] { Receive(245, {3, 1, 2, 3, 4, 5, 6, 7, 8}, {L"T", L"D"}); }},
        {245, {6, 1, 2, 3, 4, 5, 6, 7, 8}, {L"", L""}, {}, 0x10000065, "v", {"6"}},
        {70, {0x3FC00000, 0xC0000000, 0x40400000, 0x40800000, 5}, {}, {}, 0x10000073, "ffffuu",
         {"1.5", "-2", "3", "4", "5", "0"}},
        {94, {4, 2}, {L"Nm"}, {}, 0x1000007F, "ussuu", {"2", "\"\"", "\"Nm\"", "4", "0"}},
        {140, {3, 0x40400000, 0x40800000, 5, 1, 2, 3}, {L""}, {}, 0x1000008F, "v", {"3"}},
        {141, {3}, {}, {}, 0x1000008F, "v", {"3"}, marker3},
        {142, {3, 1}, {}, {}, 0x1000008F, "v", {"3"}, marker3},
        {143, {3, 9}, {}, {}, 0x1000008F, "v", {"3"}, marker3},
        // Knot (3, 5) travels as 0x00050003.
        {144, {2, 9}, {}, {{0x00050003, 0x00090007}}, 0x1000009C, "uuuk",
         {"2", "9", "2", "[3,5,7,9]"}},
        {102, {0x40400000, 0x40800000, 5}, {}, {}, 0x1000009F, "ffuu", {"3", "4", "5", "0"}},
        {129, {4, 12}, {}, {}, 0x100000A3, "uuu", {"12", "4", "0"}},
        // The dialog's list 0: its first number comes last.
        {196, {3}, {L"Ok"}, {}, 0x100000B3, "uuuupplspp",
         {"3", "77", "0", "1", "1065353216", "2", "[6,7]", "\"Ok\"", "5", "0"}, dialog},
        {198, {4, 8}, {}, {{1, 2}}, 0x100000B3, "uuuuplpppp",
         {"4", "77", "8", "1", "2", "[1,2]", "0", "0", "0", "0"}, dialogOnly},
        {201, {5, 0x3FC00000}, {}, {}, 0x100000B3, "uuuupplppp",
         {"5", "77", "0", "1", "1069547520", "3", "[5,6,7]", "0", "0", "0"}, dialog},
        // Each number n of list 0 as (n without bit 31, bit 31).
        {202, {10}, {}, {}, 0x100000B3, "uuuupkpppp",
         {"10", "77", "0", "1", "2", "[3,1,4,0]", "0", "0", "0", "0"}, dialogFlags},
        {132, {3}, {}, {}, 0x100000B6, "uul", {"3", "2", "[1,2]"}, lists01},
        {133, {3}, {}, {}, 0x100000B7, "uull", {"3", "2", "[1,2]", "[8,9]"},
         [] {
             Receive(214, {}, {}, {{1, 2}});
             Receive(215, {}, {}, {{8, 9}});
         }},
        {224, {3}, {}, {}, 0x100000B8, "uulul", {"3", "2", "[1,2]", "1", "[9]"}, lists01},
        {72, {7, 0x3FC00000, 0xC0000000, 3, 200, 9, 0}, {L"", L"", L""}, {}, 0x10000149,
         "uffuuuu", quest7Notice, nullptr, questActiveIs7},
        // The information resets the marker (map 877) and takes the flags.
        {79, {7, 8, 0}, {L"", L"", L""}, {}, 0x10000149, "uffuuuu",
         {"7", "inf", "inf", "0", "0", "877", "8"}, quest7},
        {75, {7}, {L"", L""}, {}, 0x1000014A, "uffuuuu", quest7Notice, quest7},
        {83, {7}, {L""}, {}, 0x1000014A, "uffuuuu", quest7Notice, quest7},
        {0, {}, {}, {}, 0x1000014B, "", {}, [] { CharCliQuestSelectOther(); }},
        {80, {7, 0x3FC00000, 0xC0000000, 3, 200}, {}, {}, 0x1000014C, "uffuuuu", quest7Notice,
         quest7},
        {0, {}, {}, {}, 0x1000014C, "uffuuuu", quest7Notice,
         [] {
             Receive(72, {7, 0x3FC00000, 0xC0000000, 3, 200, 9, 0}, {L"", L"", L""});
             CharCliQuestSelectOther();
             CharCliQuestSetActive(7);
         },
         questActiveIs7},
        {82, {7, 0x3FC00000, 0xC0000000, 3, 200}, {}, {}, 0x1000014E, "uffuuuu", quest7Notice,
         quest7, questActiveIs7},
        // The marker sets flag bit 1.
        {76, {7, 0x3FC00000, 0xC0000000, 3, 200}, {}, {}, 0x1000014F, "uffuuuu",
         {"7", "1.5", "-2", "3", "0", "200", "11"}, quest7},
        // The reward records: {4, w1, w3, w2}; {4, w3, w5, w4} with the low
        // bits of w2 and w1; {4, w2, 0, w3}.
        {77, {1, 2, 3}, {}, {}, 0x10000150, "uur", {"0", "1", "[4,1,3,2]"}},
        {107, {1, 2, 3}, {}, {}, 0x10000151, "uur", {"0", "1", "[4,1,3,2]"}},
        {149, {5, 6, 7, 8, 9}, {}, {}, 0x10000153, "uuruu", {"0", "1", "[4,7,9,8]", "2", "1"}},
        {250, {3, 10, 11}, {}, {}, 0x10000154, "uur", {"0", "1", "[4,10,0,11]"}},
        {150, {2}, {L"Done"}, {}, 0x10000152, "sunu", {"\"Done\"", "1", "ptr", "2"},
         [] { Receive(151, {1, 2, 3, 4}); }},
        // The controlled agent's model rebuilt, then announced.
        {189, {7}, {}, {}, 0x10000007, "v", {"7"}, controlled7,
         [] {
             for (const std::string& call : AvCharRecordedCalls())
                 if (call == "AvCharRefreshModel 7")
                     return true;
             return false;
         }},
        {154, {30}, {L"Fang"}, {}, 0x1000001E, "us", {"30", "\"Fang\""}, displayed30,
         [] { return std::wstring(CharCliAgentGetName(30)) == L"Fang"; }},
        {158, {48, 7, 9}, {}, {}, 0x10000025, "uu", {"7", "9"}},
        {159, {48, 7, 3, 9}, {}, {}, 0x10000025, "uu", {"7", "9"}},
        {109, {7, 30, 0, 0, 0, 0, 0, 0, 0, 0}, {}, {}, 0x10000031, "uu", {"7", "30"}, character7,
         [] { return CharCliAgentGetEquipped(7, 0) == 30; }},
        {108, {7, 31, 0}, {}, {}, 0x10000032, "u", {"7"}, carries30,
         [] { return CharCliAgentGetEquipped(7, 0) == 31; }},
        {232, {1, 1, 1, 5, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, {}, {}, 0x10000066, "v", {"3"},
         statsOne, stat3Is5},
        // A delta announced by the queued callback (run at once here).
        {237, {3, 4}, {}, {}, 0x10000066, "v", {"3"}, statsOne, stat3Is5},
        {93, {2, 6}, {}, {}, 0x1000007E, "us", {"6", codedGrammar}, player2Text},
        {95, {3}, {L"Bob", L"TG"}, {}, 0x10000080, "usss", {"3", codedText, "\"Bob\"", "\"TG\""},
         text},
        {96, {2, 5}, {}, {}, 0x10000081, "usu", {"5", codedText, "2"}, player2Text},
        // Blocks 0 to 2 of rows 0 and 1: bits 0 to 2 of each row's word.
        {139, {1, 0}, {}, {}, 0x1000008E, "", {}, map32x2,
         [] {
             uint32_t words = 0;
             const uint32_t* bits = CharCliGetExploredMapBits(&words);
             return words == 2 && bits[0] == 7 && bits[1] == 7;
         }},
        {119, {4}, {}, {{5, 2, 100, 200, 1, 6, 3, 300, 400, 0}}, 0x100000B5, "uuh",
         {"4", "2", heroRecords()}},
        {193, {2, 1}, {}, {}, 0x1000015A, "u", {"3"}, twoSlices,
         [] { return ScoreGetSliceCount() == 3; }},
    };
    // The preferences of message 222 go nowhere.
    static const CharSrvServices services = {
        [](const wchar_t*) { return false; },
        [](uint32_t, const CodedString*) {},
        [](uint32_t, const void*) {},
        [](uint32_t, uint32_t) {},
        [](uint32_t, uint32_t) {},
        [](void (*callback)(void*), void* param) { callback(param); },
        [](uint32_t, uint32_t) {},
        [](uint32_t, uint32_t, uint32_t) {},
    };
    CharSrvSetServices(&services);
    // The agents of the cases; the posts still go to this test's recorder.
    vhtest::CharAgentSimFake sim;
    sim.agents[7] = {};
    sim.agents[30] = {};
    CharCliSetEnvHooks(&s_envHooks);
    unsigned rowCount = 0;
    const MsgRecvRow* rows = ICharMsgGetRecvRows(&rowCount);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "message " << c.id << " code " << std::hex << c.code);
        // Each case on a context of its own.
        PropContext* context = PropContextCreate(PROP_CREATE_INTERACTIVE);
        PropContextSet(context);
        AvCharRecordCalls(true);
        s_layout = nullptr;
        s_state = nullptr;
        if (c.before)
            c.before();
        s_posts.clear();
        s_layout = c.layout;
        s_stateCode = c.code;
        s_state = c.state;
        if (c.id) {
            const MsgRecvRow* row = nullptr;
            for (unsigned i = 0; i < rowCount; ++i)
                if (rows[i].cmds[0] == c.id)
                    row = &rows[i];
            ASSERT_TRUE(row);
            std::vector<uint8_t> message = BuildWithLists(*row, c.numbers, c.texts, c.lists);
            ASSERT_EQ(row->dispatch(message.data(), nullptr), 1);
        } else {
            // The operation was the setup: what it posted.
            s_posts.clear();
            s_layout = c.layout;
            c.before();
        }
        std::vector<Post> mine;
        for (const Post& post : s_posts)
            if (post.code == c.code)
                mine.push_back(post);
        PropContextSet(m_context);
        PropContextDestroy(context);
        s_layout = "";
        EXPECT_EQ(mine.size(), 1u);
        if (mine.size() != 1)
            continue;
        EXPECT_EQ(mine[0].words, c.payload);
        if (c.state) {
            EXPECT_TRUE(mine[0].stateSeen) << "posted before its state changed";
        }
    }
    CharSrvSetServices(nullptr);
}

}  // namespace
