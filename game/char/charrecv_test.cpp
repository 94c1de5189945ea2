// The character protocol's server messages: the receive rows against the
// test server's own reading of the protocol (tools/peers/charproto.py, whose
// description words the build writes to charrecv_words.inc), and the handlers
// that do more than pass their fields on, with a recording operation table.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/rtl/prop.h"
#include "game/char/charcli_int.h"
#include "game/char/charmsg_int.h"
#include "game/char/charrecv.h"
#include "game/mission/missioncli_int.h"
#include "net/msg/msgchannel.h"

namespace {

// Messages are handed to the row table as arrays of words, id first, and what the handlers pass on
// is caught by replaced operations that append formatted text to one shared log. The fixture
// builds those operations on a copy of the current table, installs them before a test and takes
// them out afterwards. A case clears the log, dispatches one message and compares the whole log,
// so missing, extra and reordered calls all fail. A separate test compares the rows' command words
// with a generated table and is skipped when that table was not built.
struct ServerRow {
    uint32_t id;
    unsigned count;
    // Only the first count words are compared with a row's cmds, so the unused places do not
    // matter.
    uint32_t words[24];
};

#ifdef VH_CHAR_RECV_WORDS
const ServerRow s_serverRows[] = {
#include "charrecv_words.inc"
};
#endif

// The replacement operations capture nothing, so they have to share this log; SetUp and each case
// clear it.
std::vector<std::string> s_charrecvCalls;

// The format attribute lets the compiler check the arguments against the format string, which a
// plain variadic function would not get.
void Record(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Record(const char* format, ...) {
    // Longer text would be cut at 1023 characters. The longer of the two SetAll lines, with 48
    // three-digit values, needs about 210.
    char text[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    s_charrecvCalls.push_back(text);
}

// Gives "[1,2,3]" for three values. A count of zero gives "[]" without reading values.
std::string CharrecvWords(uint32_t count, const uint32_t* values) {
    std::string out = "[";
    for (uint32_t k = 0; k < count; ++k)
        out += (k ? "," : "") + std::to_string(values[k]);
    return out + "]";
}

class CharRecvTest : public testing::Test {
protected:
    void SetUp() override {
        // The current context has to be fetched before the new one is set, or TearDown could not
        // put it back.
        m_previous = PropContextGet();
        m_context = PropContextCreate(PROP_CREATE_INTERACTIVE);
        PropContextSet(m_context);
        s_charrecvCalls.clear();
        // Operations not replaced below stay as they were and leave nothing in the log. Message
        // 172, for instance, also calls ObserverObserveLocation, yet its case expects only "Select
        // 0".
        CharCliRecvOps ops = *CharCliGetRecvOps();
        ops.CharAttribOnSetAll = [](uint32_t agent, uint32_t n, const uint32_t* ids,
                                    const uint32_t* bases, const uint32_t* values) {
            Record("SetAll %u %u %s %s %s", agent, n, CharrecvWords(n, ids).c_str(),
                   CharrecvWords(n, bases).c_str(), CharrecvWords(n, values).c_str());
        };
        ops.CharCliOnMonsterValues = [](uint32_t index, uint32_t count, const uint32_t* values) {
            Record("Monster %u %s", index, CharrecvWords(count, values).c_str());
        };
        ops.CharCliOnQuad = [](uint32_t player, uint32_t value, uint32_t count,
                               const CharMsgKnot* knots) {
            std::string text;
            for (uint32_t k = 0; k < count; ++k)
                text += " (" + std::to_string(knots[k].x) + "," + std::to_string(knots[k].y) + ")";
            Record("Quad %u %u %u%s", player, value, count, text.c_str());
        };
        ops.CharCliOnPairValue = [](const CharMsgKnot* point, uint32_t value) {
            Record("Pair (%d,%d) %u", point->x, point->y, value);
        };
        // The records lie end to end, CHAR_RECV_HERO_RECORD_WORDS words apiece. They are logged
        // one per line after a header line, so 32 records make 33 log entries.
        ops.CharCliOnTriple = [](uint32_t value, uint32_t count, const uint32_t* records) {
            Record("Triple %u %u", value, count);
            for (uint32_t k = 0; k < count; ++k)
                Record("%s",
                       CharrecvWords(CHAR_RECV_HERO_RECORD_WORDS, records + k * CHAR_RECV_HERO_RECORD_WORDS)
                           .c_str());
        };
        // The counts arrive in bytes, so they are divided by 4 to get the number of words to
        // print.
        ops.CharCliOnMissionBits = [](uint32_t b0, const uint32_t* p0, uint32_t b1,
                                      const uint32_t* p1, uint32_t b2, const uint32_t* p2,
                                      uint32_t b3, const uint32_t* p3, uint32_t b4,
                                      const uint32_t* p4) {
            Record("Bits %u%s %u%s %u%s %u%s %u%s", b0, CharrecvWords(b0 / 4, p0).c_str(), b1,
                   CharrecvWords(b1 / 4, p1).c_str(), b2, CharrecvWords(b2 / 4, p2).c_str(), b3,
                   CharrecvWords(b3 / 4, p3).c_str(), b4, CharrecvWords(b4 / 4, p4).c_str());
        };
        ops.CharCliOnAgentValue = [](uint32_t kind, uint32_t agent, uint32_t source,
                                     uint32_t value) {
            Record("Value %u %u %u %u", kind, agent, source, value);
        };
        ops.CharCliOnDialogList = [](uint32_t kind, uint32_t value, uint32_t count,
                                     const uint32_t* numbers) {
            Record("Dialog %u %u %s", kind, value, CharrecvWords(count, numbers).c_str());
        };
        ops.CharCliSkillOnPendingAdd = [](uint32_t agent, uint32_t skill, uint32_t copy) {
            Record("Pending %u %u %u", agent, skill, copy);
        };
        ops.HeroSetAiMode = [](uint32_t agent, uint32_t mode) {
            Record("Hero %u %u", agent, mode);
        };
        ops.PetSetAiMode = [](uint32_t agent, uint32_t mode) { Record("Pet %u %u", agent, mode); };
        ops.ObserverObserveAgent = [](uint32_t agent, uint32_t value) {
            Record("Observe %u %u", agent, value);
        };
        ops.AvSetSelectedAgent = [](uint32_t agent) { Record("Select %u", agent); };
        // Of the name only the first character is logged, as a number: an empty name shows as 0
        // and one starting with 'H' as 72. The name pointer must therefore not be null.
        ops.HeroDataAdd = [](const CharRecvHeroData& d) {
            Record("HeroData %u %u %u %u %u %u %u %u %u %s %s %d", d.hero, d.level,
                   d.primaryProfession, d.secondaryProfession, d.valueA, d.valueB, d.valueC,
                   d.disabled, d.lookSource, CharrecvWords(5, d.look).c_str(), CharrecvWords(5, d.dye).c_str(),
                   (int)d.name[0]);
        };
        ops.CharCliOnPlayerAdd = [](uint32_t index, uint32_t agent, const CharRecvPlayer& info,
                                    const wchar_t* name) {
            Record("Player %u %u %#x %u %u %u %c", index, agent, info.appearance,
                   info.primaryProfession, info.secondaryProfession, info.flags, (char)name[0]);
        };
        CharCliSetTestHooks(&ops);
    }
    // The context's pointer is cleared before the character is deleted, so it never refers to
    // freed memory, and this happens while the fixture's property context is still the current
    // one.
    void TearDown() override {
        CharCliSetTestHooks(nullptr);
        ICharCliGetContext()->playerControlledChar = nullptr;
        delete m_controlled;
        PropContextDestroy(m_context);
        PropContextSet(m_previous);
    }

    // Owned by the fixture. It stays null in a test that controls no character, and deleting null
    // does nothing.
    CharCliChar* m_controlled = nullptr;
    PropContext* m_previous = nullptr;
    PropContext* m_context = nullptr;

    // Runs the row of words[0] over the unpacked message.
    static void Dispatch(std::vector<uint32_t> words) {
        unsigned count;
        const MsgRecvRow* rows = ICharMsgGetRecvRows(&count);
        for (unsigned k = 0; k < count; ++k) {
            if (rows[k].cmds[0] == words[0]) {
                // The zero padding gives a handler room to read fields and fixed-size lists that
                // the case left short. The vector is taken by value, so the case's own message
                // keeps its length.
                words.resize(2048);
                EXPECT_EQ(1, rows[k].dispatch(words.data(), nullptr));
                return;
            }
        }
        // An id without a row must fail here, since a case expecting no calls would otherwise
        // pass.
        ADD_FAILURE() << "no row " << words[0];
    }
};

TEST_F(CharRecvTest, RowsAreTheServersDescriptions) {
#ifndef VH_CHAR_RECV_WORDS
    GTEST_SKIP() << "the server's table needs Python at build time";
#else
    unsigned count;
    const MsgRecvRow* rows = ICharMsgGetRecvRows(&count);
    // With equal counts and distinct server ids, finding a row for each server id also proves that
    // there is no extra row.
    ASSERT_EQ(sizeof(s_serverRows) / sizeof(s_serverRows[0]), count);
    for (unsigned k = 0; k < count; ++k) {
        const ServerRow& server = s_serverRows[k];
        const MsgRecvRow* row = nullptr;
        // The rows are looked up by id, so the two tables need not be in the same order.
        for (unsigned j = 0; j < count; ++j) {
            if (rows[j].cmds[0] == server.id)
                row = &rows[j];
        }
        ASSERT_TRUE(row) << "message " << server.id;
        ASSERT_EQ(server.count, row->count) << "message " << server.id;
        for (unsigned w = 0; w < server.count; ++w)
            EXPECT_EQ(server.words[w], row->cmds[w]) << "message " << server.id << " word " << w;
        EXPECT_TRUE(row->dispatch);
    }
    // These ids must have no receive row at all.
    for (uint32_t missing : {78u, 84u, 126u}) {
        for (unsigned j = 0; j < count; ++j)
            EXPECT_NE(missing, rows[j].cmds[0]);
    }
#endif
}

TEST_F(CharRecvTest, SpecialHandlers) {
    struct Case {
        const char* name;
        std::vector<uint32_t> message;
        std::vector<std::string> calls;
    };
    // Agent 7 and a list of 48 values, 100 to 147. Split in three, the ids are 100 to 115, the
    // bases 116 to 131 and the values 132 to 147.
    std::vector<uint32_t> m58 = {58, 7, 48};
    for (uint32_t k = 0; k < 48; ++k)
        m58.push_back(100 + k);
    std::vector<uint32_t> m58short = m58;
    // 47 / 3 is 15, so the parts start at 100, 115 and 130, and the values 145 and 146 are a
    // remainder that must not show up.
    m58short[2] = 47;
    std::string ids16, bases16, values16, ids15, bases15, values15;
    for (uint32_t k = 0; k < 16; ++k) {
        ids16 += (k ? "," : "") + std::to_string(100 + k);
        bases16 += (k ? "," : "") + std::to_string(116 + k);
        values16 += (k ? "," : "") + std::to_string(132 + k);
    }
    for (uint32_t k = 0; k < 15; ++k) {
        ids15 += (k ? "," : "") + std::to_string(100 + k);
        bases15 += (k ? "," : "") + std::to_string(115 + k);
        values15 += (k ? "," : "") + std::to_string(130 + k);
    }
    std::vector<uint32_t> m119 = {119, 9, 32};
    std::vector<std::string> calls119 = {"Triple 9 32"};
    for (uint32_t k = 0; k < 32; ++k) {
        // An entry has five words in the message but a wider record in the call. The words land in
        // places 0, 3, 5, 6 and 8, the last one turned from 1 into 2. The 20 in place 2 is not in
        // the message, and the other places must be zero.
        m119.insert(m119.end(), {k + 1, 6, 0x80000000u + k, 77, k & 1});
        std::vector<uint32_t> record(CHAR_RECV_HERO_RECORD_WORDS);
        record[0] = k + 1;
        record[2] = 20;
        record[3] = 6;
        record[5] = 0x80000000u + k;
        record[6] = 77;
        record[8] = (k & 1) ? 2 : 0;
        calls119.push_back(CharrecvWords(CHAR_RECV_HERO_RECORD_WORDS, record.data()));
    }
    std::vector<uint32_t> m147 = {147};
    for (uint32_t list = 0; list < 5; ++list) {
        m147.push_back(list);
        // A list takes a count and then 32 words whatever the count is. The 0xDEAD filler beyond
        // the count must not reach the operation. List 3 holds 30, 31 and 32 and is passed on as
        // 12 bytes.
        for (uint32_t k = 0; k < 32; ++k)
            m147.push_back(k < list ? 10 * list + k : 0xDEAD);
    }
    // Bits 20 to 23 of 0x40A00001 hold 10, the primary profession that the case expects; the
    // message has no separate word for it.
    std::vector<uint32_t> m88 = {88, 3, 44, 0x40A00001, 2, 0x20, 99, 'N'};
    m88.resize(8 + 16);
    std::vector<uint32_t> m115 = {115, 5,  20, 1,  2,  10, 11, 12, 1,  9,  21,
                                  22,  23, 24, 25, 31, 32, 33, 34, 35, 'H'};
    // The packed points hold x in the low half and y in the high half, both signed. 0xFFFF0005 is
    // (5,-1), 0x7FFF8000 is (-32768,32767) and 0x8001FFFB is (-5,-32767).
    const Case cases[] = {
        {"58 with 48 values: 16 attributes",
         m58,
         {"SetAll 7 16 [" + ids16 + "] [" + bases16 + "] [" + values16 + "]"}},
        {"58 with 47 values: 15 attributes",
         m58short,
         {"SetAll 7 15 [" + ids15 + "] [" + bases15 + "] [" + values15 + "]"}},
        {"86 copies its values",
         {86, 4, 8, 1, 2, 3, 4, 5, 6, 7, 8},
         {"Monster 4 [1,2,3,4,5,6,7,8]"}},
        {"144 sign-extends both halves",
         {144, 2, 3, 2, 0xFFFF0005, 0x7FFF8000},
         {"Quad 2 3 2 (5,-1) (-32768,32767)"}},
        {"145 splits the packed point", {145, 0x8001FFFB, 6}, {"Pair (-5,-32767) 6"}},
        {"119 with 32 entries", m119, calls119},
        {"147 passes byte counts", m147, {"Bits 0[] 4[10] 8[20,21] 12[30,31,32] 16[40,41,42,43]"}},
        {"158 has no source agent", {158, 4, 12, 0xFFFFFFFF}, {"Value 4 12 0 4294967295"}},
        {"159 passes its source agent", {159, 4, 12, 13, 5}, {"Value 4 12 13 5"}},
        {"198 copies its list", {198, 1, 2, 3, 7, 8, 9}, {"Dialog 1 2 [7,8,9]"}},
        {"227 for another agent", {227, 8, 3432, 1}, {"Pending 8 3432 1"}},
        {"97 to heroes and pets", {97, 8, 2}, {"Hero 8 2", "Pet 8 2"}},
        {"171 with its flag selects", {171, 8, 1}, {"Observe 8 1", "Select 8"}},
        {"171 without", {171, 8, 0}, {"Observe 8 0"}},
        {"172 clears the selection", {172, 3, 1}, {"Select 0"}},
        {"114 has no look",
         {114, 5, 20, 1, 2, 10, 11, 12, 1},
         {"HeroData 5 20 1 2 10 11 12 1 0 [0,0,0,0,0] [0,0,0,0,0] 0"}},
        {"115 with look, dyes and name",
         m115,
         {"HeroData 5 20 1 2 10 11 12 1 9 [21,22,23,24,25] [31,32,33,34,35] 72"}},
        {"88 takes the profession from the appearance", m88, {"Player 3 44 0x40a00001 10 2 32 N"}},
    };
    // Agent 9 becomes the controlled one, as player 1. The cases for message 227 depend on it:
    // agent 8 is passed on and agent 9 is not.
    m_controlled = new CharCliChar(9, CHAR_CLASS_PLAYER_BASE + 1);
    ICharCliGetContext()->playerControlledChar = m_controlled;
    // The controlled agent is the mission client's player's.
    IMissionCliGetContext()->playerId = 1;
    // The table is grown to hold index 1 before the entry is written.
    CharTableGrowTo(&ICharCliGetContext()->players, 1, CHAR_PLAYER_ID_MAX)->agentId = 9;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s_charrecvCalls.clear();
        Dispatch(c.message);
        EXPECT_EQ(c.calls, s_charrecvCalls);
    }
    // The controlled character's pending uses are its own.
    s_charrecvCalls.clear();
    Dispatch({227, 9, 3432, 1});
    EXPECT_TRUE(s_charrecvCalls.empty());
}

}  // namespace
