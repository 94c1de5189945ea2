// The route of every server message of the character protocol: each receive
// row has one route, and its handler calls exactly the operations the route
// names (a forwarding handler) or one operation of its part; driven through
// the receive rows with a recording operation table.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "base/rtl/prop.h"
#include "game/char/charenv.h"
#include "game/char/charplayer.h"
#include "game/char/charrecv.h"
#include "game/char/charsrv.h"
#include "game/char/charrecvrecorder.h"
#include "net/msg/msgchannel.h"
#include "net/msg/msgdesc.h"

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
// 's' a text pointer (aligned to a pointer), 'p' a pointer-sized word; "v" a
// post by value, "w" a
// text as the parameter itself; empty: no payload.
const char* s_layout = "";

std::string Text(const wchar_t* text) {
    if (!text)
        return "null";
    std::string out = "\"";
    for (; *text; ++text)
        out += (char)*text;
    return out + "\"";
}

void Broadcast(uint32_t code, const void* payload, unsigned bytes, uintptr_t value) {
    Post post{code, {}, code == s_stateCode && s_state && s_state()};
    const std::string layout = s_layout;
    if (layout == "w") {
        // The parameter is the text itself.
        post.words.push_back(Text(static_cast<const wchar_t*>(payload)));
    } else if (layout == "v") {
        post.words.push_back(std::to_string(value));
    } else if (payload) {
        const uint8_t* at = static_cast<const uint8_t*>(payload);
        size_t offset = 0;
        for (char kind : layout) {
            if (kind == 's') {
                offset = (offset + sizeof(void*) - 1) / sizeof(void*) * sizeof(void*);
                const wchar_t* text;
                EXPECT_LE(offset + sizeof(text), bytes) << code;
                memcpy(&text, at + offset, sizeof(text));
                post.words.push_back(Text(text));
                offset += sizeof(text);
            } else if (kind == 'p') {
                offset = (offset + sizeof(uintptr_t) - 1) / sizeof(uintptr_t) * sizeof(uintptr_t);
                uintptr_t word;
                EXPECT_LE(offset + sizeof(word), bytes) << code;
                memcpy(&word, at + offset, sizeof(word));
                post.words.push_back(std::to_string(word));
                offset += sizeof(word);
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
                }
                offset += 4;
            }
        }
        // A record with a pointer ends on a pointer boundary.
        if (layout.find('s') != std::string::npos)
            offset = (offset + sizeof(void*) - 1) / sizeof(void*) * sizeof(void*);
        EXPECT_EQ(offset, bytes) << "payload size of " << code;
    }
    s_posts.push_back(post);
}

const CharEnvHooks s_envHooks = {Broadcast, nullptr};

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

}  // namespace
