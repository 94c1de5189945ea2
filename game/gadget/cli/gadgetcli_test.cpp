// The gadget client: its table, the records of gadget agents and the gadget
// messages, fed through the channel's own receive rows in the unpacked
// layout, with the broadcasts, the map's prop switches and the agent view
// recorded.
#include <cstring>
#include <string>
#include <vector>

#include "base/os/osalloc.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "engine/map/mapstandin.h"
#include "game/agentview/avstandin.h"
#include "game/char/charenv.h"
#include "game/char/charsrv.h"
#include "game/composite/composite.h"
#include "game/composite/cpstex_int.h"
#include "game/const/constcolor.h"
#include "game/gadget/cli/gadgetcli.h"
#include "game/mission/missioncli.h"
#include "game/mission/missioncli_int.h"
#include "testsupport/missionseam.h"
#include "net/msg/msgchannel.h"
#include "net/msg/msgdesc.h"
#include "testsupport/archivefixture.h"
#include "testsupport/logcapture.h"
#include "testsupport/vh_test.h"

namespace {

// The cape painter reads its pattern images through the archive.
const auto* const s_gadgetCliArchive = ::testing::AddGlobalTestEnvironment(
    new vhtest::DefaultArchiveEnvironment(L"vh_gadgetcli_archive"));

// What the client posted and switched, one line each.
std::vector<std::string> s_calls;

// A null pointer gives the bare word null while an empty text gives two quotes, so an expected
// line tells "no text" from "empty text". Characters are cut to one byte, which keeps only the
// ASCII texts these tests use.
std::string Str(const wchar_t* text) {
    if (!text)
        return "null";
    std::string out = "\"";
    for (; *text; ++text)
        out += (char)*text;
    return out + "\"";
}

std::string Num(uint32_t value) {
    return std::to_string(value);
}

// Reads the payload as a GadgetMsgText whatever the code is, so a broadcast with another layout
// needs its own branch here. Message 264 with value 9 and text Hello becomes: 0x100000a2 0 9
// "Hello".
void Broadcast(uint32_t code, const void* payload) {
    char head[16];
    std::snprintf(head, sizeof(head), "0x%x", code);
    const GadgetMsgText* m = static_cast<const GadgetMsgText*>(payload);
    s_calls.push_back(std::string(head) + " " + Num(m->zero) + " " + Num(m->value) + " " +
                      Str(m->text));
}

// Unpacks the payload only for code 0x100000A1 and only when the size matches the record, so the
// cast can't read past a shorter one. Other codes leave a line with the code alone.
void CharBroadcast(uint32_t code, const void* payload, unsigned bytes, uintptr_t) {
    char head[16];
    std::snprintf(head, sizeof(head), "0x%x", code);
    std::string line = head;
    if (code == 0x100000A1 && bytes == sizeof(CharMsgRecordA1)) {
        const CharMsgRecordA1* m = static_cast<const CharMsgRecordA1*>(payload);
        line += " " + Num(m->value) + " " + Str(m->text) + " " + Num(m->value2) + " " +
                Num(m->value3);
    }
    s_calls.push_back(line);
}

// The gadget agents of the test: agent id -> record from the client's factory.
struct Agent {
    uint32_t agent;
    uint32_t def;
    void* object;
    AgentNotifyFunc notify;
};
// Filled by Create, searched by GetDef and emptied by TearDown, which needs the stored notify and
// object to destroy the records.
std::vector<Agent> s_agents;

// Stands in for the agent lookup the client makes when a message names an agent. An unknown id
// clears both outputs and returns 0, which is how agent 41 in TeamTokensMustBeValid counts as
// missing.
int GetDef(uint32_t agent, uint32_t* agentDef, void** object) {
    for (const Agent& a : s_agents) {
        if (a.agent == agent) {
            *agentDef = a.def;
            *object = a.object;
            return 1;
        }
    }
    *agentDef = 0;
    *object = nullptr;
    return 0;
}

// Recorded and expected colours both go through this function, so they compare as text with six
// significant digits. Five floats of at most 13 characters with their separators fit the 80 bytes.
std::string Floats(const float c[5]) {
    char text[80];
    std::snprintf(text, sizeof(text), "%g %g %g %g %g", c[0], c[1], c[2], c[3], c[4]);
    return text;
}

// The initializers are positional, so their order has to follow the fields of GadgetCliHooks;
// several lambdas share a signature, and swapping two of those would still compile.
const GadgetCliHooks s_hooks = {
    Broadcast,
    GetDef,
    [](uint32_t prop, uint32_t value) {
        s_calls.push_back("PropState " + Num(prop) + " " + Num(value));
    },
    [](uint32_t prop, uint32_t sequence, uint32_t flags) {
        // The sequence is written in hex because PropAnimationKeysAndStates lists its keys that
        // way.
        char key[16];
        std::snprintf(key, sizeof(key), "0x%x", sequence);
        s_calls.push_back("PropStateTimed " + Num(prop) + " " + key + " " + Num(flags));
    },
    [](uint32_t prop, const float color[5]) {
        s_calls.push_back("PropColor " + Num(prop) + " " + Floats(color));
    },
    [](uint32_t prop, void (*painter)(HGrTexture, void*, bool), void* user) {
        // The painter is identified by its address, and the user pointer carries a team token as a
        // plain number. Token 77 for prop 3 gives "PropAnimation 3 team 77"; a null painter gives
        // "none".
        s_calls.push_back("PropAnimation " + Num(prop) + " " +
                          (painter == GadgetCliPaintTeamTexture ? "team"
                           : painter                             ? "other"
                                                                 : "none") +
                          " " + Num((uint32_t)(uintptr_t)user));
    },
    [](uint32_t prop, uint32_t layer, bool open) {
        s_calls.push_back("PathMapFlag " + Num(prop) + " " + Num(layer) + " " + Num(open));
    },
    [](uint32_t prop, uint32_t state) {
        s_calls.push_back("SightState " + Num(prop) + " " + Num(state));
    },
    [](HGrTexture, const float color[5]) { s_calls.push_back("AdjustColor " + Floats(color)); },
};

const CharEnvHooks s_charHooks = {CharBroadcast, nullptr};

// An unpacked message: a 32-bit id, then the fields.
class Msg {
public:
    // The id has to be the first word, as Send and SendMission read it back from the first four
    // bytes to choose the row.
    explicit Msg(uint32_t id) { Word(id); }
    // Appends four bytes in host order and returns the message for chaining. Fields with small
    // values, such as the byte value of message 262, also take a full word in this layout.
    Msg& Word(uint32_t value) {
        const size_t at = m_bytes.size();
        m_bytes.resize(at + 4);
        memcpy(&m_bytes[at], &value, 4);
        return *this;
    }
    // A text field has a fixed size of chars two-byte units, whatever the text's length. The
    // resize fills it with zeros and the copy brings the terminator, so text may hold at most
    // chars - 1 characters. "Lever" in a field of 32 copies 12 bytes of 64.
    Msg& Text(const wchar_t* text, unsigned chars) {
        const size_t at = m_bytes.size();
        m_bytes.resize(at + chars * 2);
        memcpy(&m_bytes[at], text, (wcslen(text) + 1) * 2);
        return *this;
    }
    // Through the gadget client's row of the id.
    int Send() const {
        uint32_t id;
        memcpy(&id, m_bytes.data(), 4);
        unsigned count = 0;
        // The row is found by its distance from GADGET_RECV_FIRST, so the ids of the table must be
        // consecutive and the id must belong to this client. The check of cmds[0] confirms that
        // the table is in id order.
        const MsgRecvRow* rows = GadgetCliGetRecvRows(&count);
        EXPECT_EQ(count, (unsigned)GADGET_RECV_ROWS);
        const MsgRecvRow& row = rows[id - GADGET_RECV_FIRST];
        EXPECT_EQ(id, row.cmds[0]);
        // Compares the built length with the row's own description, so a test that leaves out a
        // field or gives a text the wrong size is reported here. An EXPECT does not stop, so the
        // handler still runs afterwards.
        EXPECT_EQ(m_bytes.size(), MsgDescGetBytes(row.cmds, row.count, 4096)) << id;
        return row.dispatch(m_bytes.data(), nullptr);
    }
    // Through the mission client's row of the id.
    int SendMission() const {
        // The mission rows are searched for the id instead of being indexed, so no order of that
        // table is assumed.
        uint32_t id;
        memcpy(&id, m_bytes.data(), 4);
        unsigned count = 0;
        const MsgRecvRow* rows = IMissionGetRecvRows(&count);
        for (unsigned i = 0; i < count; ++i) {
            if (rows[i].cmds[0] == id) {
                EXPECT_EQ(m_bytes.size(), MsgDescGetBytes(rows[i].cmds, rows[i].count, 4096))
                        << id;
                return rows[i].dispatch(m_bytes.data(), nullptr);
            }
        }
        // Without this an id that no row carries would just return 0 and look like a handler that
        // refused the message.
        ADD_FAILURE() << "no mission row " << id;
        return 0;
    }

private:
    std::vector<uint8_t> m_bytes;
};

// Builds message 262, which sets one row of the gadget table. The words go in the order of the
// parameters, and the name field is 32 characters with its terminator.
int Row(uint32_t gadgetId, uint32_t firstValue, uint32_t flags, uint32_t byteValue,
        const wchar_t* name) {
    return Msg(262).Word(gadgetId).Word(firstValue).Word(flags).Word(byteValue).Text(name, 32).Send();
}

class GadgetCliTest : public ::testing::Test {
protected:
    // The hooks are in place before a test sends anything, and the recorded lines start empty.
    // Each test gets a prop context of its own, with the earlier one kept so that TearDown can put
    // it back.
    void SetUp() override {
        s_calls.clear();
        GadgetCliSetHooks(&s_hooks);
        CharCliSetEnvHooks(&s_charHooks);
        AvStandInResetGadgetCalls();
        m_previous = PropContextGet();
        m_context = PropContextCreate(PROP_CREATE_INTERACTIVE);
        PropContextSet(m_context);
    }
    void TearDown() override {
        // The agents are destroyed first, while the hooks and the prop context they were created
        // under are still there. The notification carries the same agent, definition and object as
        // the one that created them.
        for (const Agent& a : s_agents) {
            AgentNotification n = {};
            n.code = NOTIFY_DESTROY;
            n.targetAgent = a.agent;
            n.targetAgentDef = a.def;
            n.targetObject = a.object;
            a.notify(&n);
        }
        s_agents.clear();
        GadgetCliSetHooks(nullptr);
        CharCliSetEnvHooks(nullptr);
        // TeamTokensMustBeValid starts from having no game map, so the map a test set up through
        // Teams must not stay behind.
        MissionSeamReset();
        PropContextDestroy(m_context);
        PropContextSet(m_previous);
    }
    PropContext* m_previous = nullptr;
    PropContext* m_context = nullptr;
    // Creates an agent of a definition through the client's factory, as the
    // agent simulation does.
    void Create(uint32_t agent, uint32_t def, uint32_t gadgetId) {
        // The factory only fills in the notify function and the object; the create notification
        // then goes through that function. The agent joins s_agents after it, so GetDef does not
        // know the agent while it is being created.
        Agent a = {agent, def, nullptr, nullptr};
        float radius[3] = {};
        uint32_t mask[3] = {};
        // Definitions other than VH_AGENTDEF_GADGET go to the plain factory, so a test picks the
        // factory through def alone.
        if (def == VH_AGENTDEF_GADGET)
            GadgetCliAgentFactory(agent, 0, gadgetId, &a.notify, &a.object, radius, mask);
        else
            GadgetCliPlainFactory(agent, 0, gadgetId, &a.notify, &a.object, radius, mask);
        // A failed ASSERT leaves this helper but not the calling test, which goes on without the
        // agent.
        ASSERT_TRUE(a.notify);
        AgentNotification n = {};
        n.code = NOTIFY_CREATE;
        n.targetAgent = agent;
        n.targetAgentDef = def;
        n.targetObject = a.object;
        a.notify(&n);
        s_agents.push_back(a);
    }
    // A game map with team 77 (party 5, colour 2, with a guild cape) and
    // team 88 (party 8, colour 9, no cape).
    void Teams() {
        // The seam's fields are set before they are applied, and the map is checked before the
        // party messages are sent, so a later token failure can't come from a missing game map.
        MissionSeamGet()->connected = true;
        MissionSeamGet()->map = MISSION_CLI_MAP_GAME;
        MissionSeamApply();
        ASSERT_EQ(MissionCliGetMap(), (uint32_t)MISSION_CLI_MAP_GAME);
        // The words are the party, the team token, the flags and the colour. Both flags are set
        // for party 5, and the guild message 429 below then supplies its cape.
        ASSERT_TRUE(Msg(428).Word(5).Word(77).Word(TEAM_PARTY_FLAG_GUILD | TEAM_PARTY_FLAG_CAPE)
                            .Word(2).Word(3).Text(L"P5", 20).SendMission());
        ASSERT_TRUE(Msg(428).Word(8).Word(88).Word(0).Word(9).Word(3).Text(L"P8", 20)
                            .SendMission());
        ASSERT_TRUE(Msg(429).Word(5).Word(1).Word(2).Word(3).Word(4).Word(5).Word(600).Word(7)
                            .Word(8).Word(9).Text(L"Guild", 32).Text(L"ABCDE", 6).SendMission());
    }
};

// ---------------------------------------------------------------------------
// The table and the names.

TEST_F(GadgetCliTest, RowsGrowAndAnEmptyNameKeepsTheOldOne) {
    // Id 3 in a table without it needs rows 0 to 3, hence a count of at least 4. Rows 0 to 2 were
    // named by no message and must read as zero, with no name.
    ASSERT_TRUE(Row(3, 11, 0, 7, L"Lever"));
    ASSERT_GE(GadgetCliGetRowCount(), 4u);
    for (uint32_t id = 0; id < 3; ++id) {
        EXPECT_EQ(GadgetCliGetRow(id)->flags, 0u) << id;
        EXPECT_EQ(GadgetCliGetRow(id)->name, nullptr) << id;
    }
    // The empty name leaves only the name alone: the first value goes from 11 to 12 and the byte
    // value from 7 to 8. The next message shows that a non-empty name does replace the old one.
    ASSERT_TRUE(Row(3, 12, 0, 8, L""));
    const GadgetRow* row = GadgetCliGetRow(3);
    EXPECT_EQ(row->firstValue, 12u);
    EXPECT_EQ(row->byteValue, 8u);
    EXPECT_EQ(Str(row->name), "\"Lever\"");
    ASSERT_TRUE(Row(3, 12, 0, 8, L"Gate"));
    EXPECT_EQ(Str(GadgetCliGetRow(3)->name), "\"Gate\"");

    // 263 marks a row without agent views, growing the table to it.
    ASSERT_TRUE(Msg(263).Word(9).Send());
    ASSERT_GE(GadgetCliGetRowCount(), 10u);
    EXPECT_EQ(GadgetCliGetRow(9)->flags, (uint32_t)GADGET_ROW_FLAG_NO_VIEW);
}

// Leaving a map forgets its gadget table, names and all, and a text pending
// from before; the next map's rows start from zero.
TEST_F(GadgetCliTest, TheResetOfAMapLeaveForgetsTheTable) {
    // Taken before the first row, so that the equal figure after the reset shows the table, its
    // names and the pending text all given back. The comparison needs the table to be empty at
    // this point.
    const size_t before = MemGetBytesInUse();
    ASSERT_TRUE(Row(3, 11, GADGET_ROW_FLAG_NO_VIEW, 7, L"Lever"));
    ASSERT_TRUE(Msg(263).Word(40).Send());
    ASSERT_TRUE(Msg(266).Text(L"old map", 122).Send());
    ASSERT_GE(GadgetCliGetRowCount(), 41u);
    GadgetCliReset();
    EXPECT_EQ(GadgetCliGetRowCount(), 0u);
    EXPECT_EQ(MemGetBytesInUse(), before);
    // Had the text of message 266 outlived the reset, this would post "old map" instead of null.
    ASSERT_TRUE(Msg(267).Word(4).Send());
    ASSERT_TRUE(Row(2, 1, 0, 0, L""));
    // An exact count, unlike the lower bounds elsewhere: after a reset the table grows from
    // nothing, so id 2 gives three rows. A row left from the old table would show up in the name
    // or the flags checked below.
    EXPECT_EQ(GadgetCliGetRowCount(), 3u);
    EXPECT_EQ(GadgetCliGetRow(2)->name, nullptr);
    EXPECT_EQ(GadgetCliGetRow(2)->flags, 0u);
    EXPECT_EQ(s_calls, (std::vector<std::string>{"0x100000a4 0 4 null"}));
}

TEST_F(GadgetCliTest, GadgetIdsAboveTheCeilingAreDroppedAndAllocateNothing) {
    const uint32_t before = GadgetCliGetRowCount();
    vhtest::LogCapture log;
    // For this id the row count, id + 1, wraps to 0 in 32 bits, so a limit tested on the count
    // would let it through. GADGET_ID_MAX + 1 below is the first id past the limit. The handlers
    // still return non-zero: a dropped message is not a failed one.
    ASSERT_TRUE(Row(0xFFFFFFFF, 1, 0, 0, L"Far"));
    ASSERT_TRUE(Row(GADGET_ID_MAX + 1, 1, 0, 0, L"Far"));
    ASSERT_TRUE(Msg(263).Word(0x80000000).Send());
    EXPECT_EQ(GadgetCliGetRowCount(), before);
    EXPECT_EQ(log.Count(LOG_WARNING, L"Gadget protocol: message 262 dropped"), 2u);
    EXPECT_EQ(log.Count(LOG_WARNING, L"Gadget protocol: message 263 dropped"), 1u);
}

TEST_F(GadgetCliTest, AgentNamesAndViews) {
    ASSERT_TRUE(Row(4, 0, 0, 0, L"Chest"));
    ASSERT_TRUE(Row(5, 0, GADGET_ROW_FLAG_NO_VIEW, 0, L"Hidden"));
    // Three cases for the messages below: 40 has a row with views, 50 a row without, and 60 names
    // the same row as 40 but is no gadget agent.
    Create(40, VH_AGENTDEF_GADGET, 4);
    Create(50, VH_AGENTDEF_GADGET, 5);
    Create(60, GADGET_AGENT_DEF_PLAIN, 4);
    EXPECT_TRUE(AvStandInHasGadgetView(40));
    EXPECT_FALSE(AvStandInHasGadgetView(50));
    EXPECT_EQ(Str(GadgetCliAgentGetName(40)), "\"Chest\"");
    // An agent's own name goes before its row's name. An empty one does not count as a name, so
    // the row's Chest still shows until Own arrives.
    ASSERT_TRUE(Msg(274).Word(40).Text(L"", 32).Send());
    EXPECT_EQ(Str(GadgetCliAgentGetName(40)), "\"Chest\"");
    ASSERT_TRUE(Msg(274).Word(40).Text(L"Own", 32).Send());
    EXPECT_EQ(Str(GadgetCliAgentGetName(40)), "\"Own\"");
    ASSERT_TRUE(Msg(274).Word(60).Text(L"Plain", 32).Send());  // not a gadget: ignored
    // The no-view flag keeps agent 50 from having a view but does not take its row name away.
    EXPECT_EQ(Str(GadgetCliAgentGetName(50)), "\"Hidden\"");

    // Byte, reset and state reach the view only of a row with views.
    AvStandInResetGadgetCalls();
    ASSERT_TRUE(Msg(273).Word(40).Word(3).Send());
    ASSERT_TRUE(Msg(273).Word(50).Word(3).Send());
    ASSERT_TRUE(Msg(273).Word(60).Word(3).Send());
    ASSERT_TRUE(Msg(276).Word(40).Word(0x21).Send());
    ASSERT_TRUE(Msg(276).Word(40).Word(0x20).Send());
    ASSERT_TRUE(Msg(276).Word(40).Word(0x1).Send());
    ASSERT_TRUE(Msg(276).Word(50).Word(0x21).Send());
    ASSERT_TRUE(Msg(268).Word(40).Send());
    ASSERT_TRUE(Msg(268).Word(50).Send());
    // Message 276 splits on bit 0. 0x21 has it and gives a state and a switch to 1; 0x1 has it
    // without 0x20 and gives a state and a switch to 0; 0x20 alone gives just a clear. The
    // messages to 50 and 60 leave no line.
    EXPECT_EQ(AvStandInGadgetCalls(),
              (std::vector<std::string>{"GadgetByte 40 3", "GadgetState 40 0x21",
                                        "GadgetSwitch 40 1", "GadgetClear 40 0x20",
                                        "GadgetState 40 0x1", "GadgetSwitch 40 0",
                                        "GadgetReset 40"}));
}

TEST_F(GadgetCliTest, AFactoryIdOutsideTheTableMakesARecordWithNoRowFlags) {
    vhtest::LogCapture log;
    // The bad id costs one warning, not the agent: the record is still made, and with no row flags
    // it gets a view like an unflagged gadget.
    Create(70, VH_AGENTDEF_GADGET, 0x7FFFFFFF);
    EXPECT_EQ(log.Count(LOG_WARNING, L"Gadget agent 70: gadget id"), 1u);
    EXPECT_TRUE(AvStandInHasGadgetView(70));
    // Without a row and an own name the gadget has no name.
    EXPECT_EQ(GadgetCliAgentGetName(70), nullptr);
    // The own name belongs to the agent's record, so it works without a row.
    ASSERT_TRUE(Msg(274).Word(70).Text(L"Named", 32).Send());
    EXPECT_EQ(Str(GadgetCliAgentGetName(70)), "\"Named\"");
}

// A gadget agent outlives the reset of a map leave that empties the table:
// its name falls back to none, and a row of the next table serves again.
TEST_F(GadgetCliTest, AGadgetAgentLosesItsRowNameWithTheReset) {
    ASSERT_TRUE(Row(4, 0, 0, 0, L"Chest"));
    Create(40, VH_AGENTDEF_GADGET, 4);
    EXPECT_EQ(Str(GadgetCliAgentGetName(40)), "\"Chest\"");
    // The agent stays alive across this call. Its name must therefore be looked up by gadget id on
    // each request, since a pointer kept from the first table would neither turn null here nor
    // become Crate after the next row.
    GadgetCliReset();
    EXPECT_EQ(GadgetCliAgentGetName(40), nullptr);
    ASSERT_TRUE(Row(4, 0, 0, 0, L"Crate"));
    EXPECT_EQ(Str(GadgetCliAgentGetName(40)), "\"Crate\"");
}

// ---------------------------------------------------------------------------
// Texts.

TEST_F(GadgetCliTest, TextsAndThePendingText) {
    ASSERT_TRUE(Msg(264).Word(9).Text(L"Hello", 122).Send());
    ASSERT_TRUE(Msg(267).Word(4).Send());  // without 266: null
    // The pieces of message 266 are joined in order until a 267 posts them with its value. The
    // empty piece adds nothing and does not clear the earlier one, so "ab", "" and "cd" arrive as
    // "abcd".
    ASSERT_TRUE(Msg(266).Text(L"ab", 122).Send());
    ASSERT_TRUE(Msg(266).Text(L"", 122).Send());
    ASSERT_TRUE(Msg(266).Text(L"cd", 122).Send());
    ASSERT_TRUE(Msg(267).Word(5).Send());
    ASSERT_TRUE(Msg(267).Word(6).Send());  // freed after the post
    // Message 265 is the one here that goes out through the character hooks, with its two later
    // values after the text.
    ASSERT_TRUE(Msg(265).Word(1).Text(L"Rec", 122).Word(2).Word(3).Send());
    EXPECT_EQ(s_calls, (std::vector<std::string>{
                               "0x100000a2 0 9 \"Hello\"", "0x100000a4 0 4 null",
                               "0x100000a4 0 5 \"abcd\"", "0x100000a4 0 6 null",
                               "0x100000a1 1 \"Rec\" 2 3"}));
}

TEST_F(GadgetCliTest, ThePendingTextStopsAtItsLimit) {
    // 121 characters and the terminator exactly fill the 122 of the field.
    std::wstring piece(121, L'x');
    vhtest::LogCapture log;
    // The division counts the whole pieces below the limit. The three sent beyond that are dropped
    // complete, each with a warning; the last is not cut to fill the remainder.
    const unsigned fit = GADGET_PENDING_TEXT_MAX / 121;
    for (unsigned i = 0; i < fit + 3; ++i)
        ASSERT_TRUE(Msg(266).Text(piece.c_str(), 122).Send());
    EXPECT_EQ(log.Count(LOG_WARNING, L"Gadget protocol: message 266 dropped"), 3u);
    ASSERT_TRUE(Msg(267).Word(1).Send());
    ASSERT_EQ(s_calls.size(), 1u);
    // Compares lengths instead of texts: the line with an empty text, plus 121 characters for each
    // piece that was kept.
    EXPECT_EQ(s_calls[0].size(), std::string("0x100000a4 0 1 \"\"").size() + fit * 121);
}

// ---------------------------------------------------------------------------
// Props.

TEST_F(GadgetCliTest, PropAnimationKeysAndStates) {
    struct Case {
        // The expected last number shows how the flags are translated: bit 0 adds 3 and bit 1 adds
        // 4, so 3 gives 7, and 0xFC, with neither bit, gives 0. Index 25 is the last one accepted
        // and 26 the first dropped.
        uint32_t index, flags;
        const char* expect;  // null: dropped
    } const cases[] = {
            {0, 0, "PropStateTimed 12 0x0 0"},
            {1, 1, "PropStateTimed 12 0x35e6ae29 3"},
            {2, 2, "PropStateTimed 12 0x3d1f8a72 4"},
            {25, 3, "PropStateTimed 12 0x4312f307 7"},
            {25, 0xFC, "PropStateTimed 12 0x4312f307 0"},
            {26, 1, nullptr},
            {255, 1, nullptr},
    };
    for (const Case& c : cases) {
        s_calls.clear();
        // A new capture for each case, so the single warning expected below belongs to that case
        // alone.
        vhtest::LogCapture log;
        ASSERT_TRUE(Msg(269).Word(12).Word(c.index).Word(c.flags).Send());
        if (c.expect) {
            EXPECT_EQ(s_calls, std::vector<std::string>{c.expect}) << c.index;
        } else {
            EXPECT_TRUE(s_calls.empty()) << c.index;
            EXPECT_EQ(log.Count(LOG_WARNING, L"Gadget protocol: message 269 dropped"), 1u);
        }
    }
}

TEST_F(GadgetCliTest, PropTeamColoursAndTheTeamPainter) {
    const std::string team7 = Floats(ConstColorGetTeamColor(7)->c);
    ASSERT_TRUE(Msg(270).Word(3).Word(2).Send());
    ASSERT_TRUE(Msg(270).Word(3).Word(200).Send());  // above 7 acts as 7
    // Colour 0 is not looked up: the three messages 270 leave only two PropColor lines.
    ASSERT_TRUE(Msg(270).Word(3).Word(0).Send());
    // Sent before Teams has made team 77, and the token is still passed on. It is resolved when
    // the painter runs, so the painter has to cope with a token that names no team. Token 0 takes
    // the painter off.
    ASSERT_TRUE(Msg(271).Word(3).Word(77).Send());
    ASSERT_TRUE(Msg(271).Word(3).Word(0).Send());
    EXPECT_EQ(s_calls, (std::vector<std::string>{
                               "PropColor 3 " + Floats(ConstColorGetTeamColor(2)->c),
                               "PropColor 3 " + team7, "PropState 3 1", "PropState 3 2",
                               "PropAnimation 3 team 77", "PropAnimation 3 none 0"}));

    Teams();
    s_calls.clear();
    // Team 77's party has a cape: painted with the slot flag (its emblem 600
    // is out of range: none), else coloured.
    static std::vector<CompositeTexCall> s_capeCalls;
    // The list is static because the hook is a plain function pointer, whose lambda can't capture
    // a local. It therefore keeps its contents when the test is repeated in one process, and is
    // cleared here.
    s_capeCalls.clear();
    static const CompositeTexTestHooks capeHooks = {
        [](const CompositeTexCall& call) { s_capeCalls.push_back(call); }};
    CompositeTexSetTestHooks(&capeHooks);
    HGrTexture target = CompositeCreateTabardTexture(0);
    ASSERT_TRUE(target);
    GadgetCliPaintTeamTexture(target, (void*)(uintptr_t)77, true);
    CompositeTexSetTestHooks(nullptr);
    uint32_t backgrounds = 0, teamColors = 0, layers = 0;
    for (const CompositeTexCall& call : s_capeCalls) {
        // Calls on other textures are left out, so work on the cape's intermediate images can't
        // change the counts.
        if (call.target != target)
            continue;
        // Each comparison adds 0 or 1. Copies with mode 0 count as background and those with
        // another mode as layers; an adjust counts only if all five values equal team colour 2.
        backgrounds += call.op == COMPOSITE_TEX_COPY && call.mode == 0;
        layers += call.op == COMPOSITE_TEX_COPY && call.mode != 0;
        teamColors += call.op == COMPOSITE_TEX_ADJUST &&
                      std::vector<float>(call.values, call.values + 5) ==
                          std::vector<float>(ConstColorGetTeamColor(2)->c, ConstColorGetTeamColor(2)->c + 5);
    }
    EXPECT_EQ(backgrounds, 1u);
    EXPECT_EQ(teamColors, 1u) << "the team colour, not the cape's background colour";
    EXPECT_GT(layers, 0u) << "the cape's variant and style";
    HandleClose(target);
    // Without the slot flag team 77 is coloured although it has a cape. This goes through the
    // AdjustColor hook, which ignores the texture, so null will do.
    GadgetCliPaintTeamTexture(nullptr, (void*)(uintptr_t)77, false);
    // Team 88 has none, and colour 9 acts as 7.
    GadgetCliPaintTeamTexture(nullptr, (void*)(uintptr_t)88, true);
    // An unknown token paints nothing.
    GadgetCliPaintTeamTexture(nullptr, (void*)(uintptr_t)99, true);
    EXPECT_EQ(s_calls,
              (std::vector<std::string>{"AdjustColor " + Floats(ConstColorGetTeamColor(2)->c),
                                        "AdjustColor " + team7}));
}

TEST_F(GadgetCliTest, PathFlagsAndSightFollowTheMaskBits) {
    // The second word holds the values and the third the mask. With an empty mask even values of
    // all ones switch nothing.
    ASSERT_TRUE(Msg(272).Word(6).Word(0xFFFFFFFF).Word(0).Send());
    EXPECT_TRUE(s_calls.empty());
    // Mask 0x5 picks bits 0 and 2, lowest first. Bit 0 is clear in the values 0x6, giving flag 0
    // and sight state 1; bit 2 is set, giving flag 1 and sight state 2. Bit 1 is set in the values
    // but not in the mask, so it is skipped.
    ASSERT_TRUE(Msg(272).Word(6).Word(0x4 | 0x2).Word(0x5).Send());
    EXPECT_EQ(s_calls, (std::vector<std::string>{"PathMapFlag 6 0 0", "SightState 6 1",
                                                 "PathMapFlag 6 2 1", "SightState 6 2"}));
    s_calls.clear();
    // The highest bit has to come out as layer 31, with no lower layer touched.
    ASSERT_TRUE(Msg(272).Word(6).Word(0x80000000).Word(0x80000000).Send());
    EXPECT_EQ(s_calls,
              (std::vector<std::string>{"PathMapFlag 6 31 1", "SightState 6 2"}));
}

TEST_F(GadgetCliTest, TeamTokensMustBeValid) {
    ASSERT_TRUE(Row(4, 0, 0, 0, L"Flag"));
    Create(40, VH_AGENTDEF_GADGET, 4);
    // Drops what creating the agent recorded, so the empty list below speaks for message 275
    // alone.
    AvStandInResetGadgetCalls();
    // No game map: no token is valid.
    ASSERT_TRUE(Msg(275).Word(40).Word(77).Send());
    EXPECT_TRUE(AvStandInGadgetCalls().empty());
    Teams();
    // With a game map the token must still name a known team: 99 leaves no call, while 77 reaches
    // the view of agent 40.
    ASSERT_TRUE(Msg(275).Word(40).Word(99).Send());
    ASSERT_TRUE(Msg(275).Word(40).Word(77).Send());
    ASSERT_TRUE(Msg(275).Word(41).Word(77).Send());  // no such agent
    EXPECT_EQ(AvStandInGadgetCalls(), std::vector<std::string>{"GadgetTeam 40 77"});
}

}  // namespace
