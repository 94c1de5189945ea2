// Attributes through the client's receive rows: predictions, their
// acknowledgements and sequences, server reports and the shown list.
#include <algorithm>
#include <vector>

#include "game/char/charattrib.h"
#include "game/char/charcli.h"
#include "game/char/charcli_test.h"
#include "game/const/constchar.h"
#include "testsupport/logcapture.h"
#include "testsupport/vh_test.h"

namespace {

using namespace chartest;

// The expected log texts spell this id out as 10 and the following one as 11, so they have to
// change along with it.
constexpr uint32_t CHARATTRIB_AGENT = 10;

// The attributes of a profession, its primary one first when primaryOnly
// picks it.
uint32_t AttribOf(uint32_t profession, bool primary) {
    uint32_t cursor = 0;
    // Returns the first attribute whose flag bit 0 matches the argument, or CHAR_ATTRIBS when the
    // profession has none. Callers assert on that bound before using the id.
    for (;;) {
        const uint32_t attrib = ConstAttribFindByProfession(profession, &cursor);
        if (attrib >= CHAR_ATTRIBS)
            return CHAR_ATTRIBS;
        if (((ConstAttribGetFlag(attrib) & 1) != 0) == primary)
            return attrib;
    }
}

// Keeps the order of the lookup. The shown list is sorted by id, so sort the result before
// comparing the two.
std::vector<uint32_t> AttribsOf(uint32_t profession) {
    std::vector<uint32_t> out;
    uint32_t cursor = 0;
    for (uint32_t a; (a = ConstAttribFindByProfession(profession, &cursor)) < CHAR_ATTRIBS;)
        out.push_back(a);
    return out;
}

class CharAttribTest : public CharCliTest {
protected:
    void SetUp() override {
        CharCliTest::SetUp();
        // A non-primary attribute of profession 1, which Create makes the agent's primary
        // profession, so it can be raised.
        m_attrib = AttribOf(1, false);
        ASSERT_LT(m_attrib, CHAR_ATTRIBS);
    }

    // The agent with professions 1 and 2 and an attribute state.
    void Create(uint32_t pointsAvail) {
        // The professions arrive before the state exists and are stored elsewhere, so the shown
        // list is still empty after Create. Message 58 or 59 fills it.
        Dispatch({182, CHARATTRIB_AGENT, 1, 2, 0});
        Dispatch({55, CHARATTRIB_AGENT, pointsAvail, 300});
    }

    static std::vector<uint32_t> Shown(uint32_t agent) {
        std::vector<uint32_t> out;
        unsigned cursor = 0;
        // Reads the id from the record itself, which also checks that records of listed attributes
        // have their attrib field filled in.
        while (const AttribRecord* record = CharAttribEnum(agent, &cursor))
            out.push_back(record->attrib);
        return out;
    }

    // The (sequence, attribute) of each raise or lower sent since the last
    // call, with the raise as +1 and the lower as -1.
    static std::vector<std::vector<uint32_t>> SentMods() {
        std::vector<std::vector<uint32_t>> out;
        for (const std::vector<uint32_t>& words : Sent()) {
            EXPECT_GE(words.size(), 4u);
            if (words.size() >= 4)
                out.push_back({words[0], words[words.size() - 3], words[words.size() - 2],
                               words[words.size() - 1]});
        }
        return out;
    }

    static const AttribRecord& Record(uint32_t attrib) {
        // Stands in when there is no record, so that a missing one fails the expectation without
        // dereferencing null. ASSERT_NE cannot be used in a function that returns a value.
        static const AttribRecord none = {};
        const AttribRecord* record = CharAttribGet(CHARATTRIB_AGENT, attrib);
        EXPECT_NE(nullptr, record);
        return record ? *record : none;
    }

    uint32_t m_attrib = 0;
};

TEST_F(CharAttribTest, RaiseAtRankElevenSpendsTheLastPoints) {
    Create(20);
    Dispatch({59, CHARATTRIB_AGENT, m_attrib, 11, 11});
    // At rank 11 the next rank costs 20, exactly the points given to Create, so the raise tests
    // the limit where cost equals points.
    EXPECT_EQ(20, Record(m_attrib).nextCost);
    EXPECT_EQ(16u, Record(m_attrib).rankCost);
    // Drains what was sent so far; together with clearing the broadcasts, this leaves only the
    // effects of the raise for the checks below.
    Sent();
    m_sim.broadcasts.clear();

    CharAttribRaise(CHARATTRIB_AGENT, m_attrib);
    EXPECT_EQ(0, CharAttribGetPointsAvail(CHARATTRIB_AGENT));
    EXPECT_EQ(12, Record(m_attrib).baseValue);
    EXPECT_EQ(12, Record(m_attrib).value);
    EXPECT_EQ(20u, Record(m_attrib).rankCost);
    EXPECT_EQ(-1, Record(m_attrib).nextCost);
    const std::vector<std::vector<uint32_t>> sent = SentMods();
    ASSERT_EQ(1u, sent.size());
    // Skips the first word and compares agent, sequence 0 (the first one a new state hands out)
    // and attribute.
    EXPECT_EQ((std::vector<uint32_t>{CHARATTRIB_AGENT, 0, m_attrib}),
              std::vector<uint32_t>(sent[0].begin() + 1, sent[0].end()));
    ASSERT_EQ(2u, m_sim.broadcasts.size());
    // The points are broadcast while the prediction is applied, the record only after its costs
    // are refreshed, hence this order.
    EXPECT_EQ(Broadcast({CHAR_MSG_ATTRIB_POINTS_AVAIL, {CHARATTRIB_AGENT, 0}, 0}), m_sim.broadcasts[0]);
    EXPECT_EQ(CHAR_MSG_ATTRIB_RECORD, m_sim.broadcasts[1].msgId);

    // Nothing more to buy: neither sent nor changed.
    CharAttribRaise(CHARATTRIB_AGENT, m_attrib);
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(12, Record(m_attrib).baseValue);
}

TEST_F(CharAttribTest, PendingRaisesStayOnTopOfTheServerPointsUntilAcknowledged) {
    Create(100);
    Dispatch({59, CHARATTRIB_AGENT, m_attrib, 0, 0});
    CharAttribRaise(CHARATTRIB_AGENT, m_attrib);  // 1 point
    CharAttribRaise(CHARATTRIB_AGENT, m_attrib);  // 2 points
    // 100 - 1 - 2 = 97, before any answer from the server.
    EXPECT_EQ(97, CharAttribGetPointsAvail(CHARATTRIB_AGENT));
    const std::vector<std::vector<uint32_t>> sent = SentMods();
    ASSERT_EQ(2u, sent.size());
    EXPECT_EQ(0u, sent[0][2]);
    EXPECT_EQ(1u, sent[1][2]);
    // Two raises must carry the same first word; its value is not pinned here.
    EXPECT_EQ(sent[0][0], sent[1][0]);

    m_sim.broadcasts.clear();
    Dispatch({56, CHARATTRIB_AGENT, 100});
    EXPECT_EQ(97, CharAttribGetPointsAvail(CHARATTRIB_AGENT));
    // The broadcast carries the number the server sent, 100, while the getter returns 97 with the
    // pending raises counted.
    EXPECT_EQ(m_sim.broadcasts,
              (std::vector<Broadcast>{{CHAR_MSG_ATTRIB_POINTS_AVAIL, {CHARATTRIB_AGENT, 100}, 0}}));
    // The server's rank report keeps both raises on top as well.
    Dispatch({59, CHARATTRIB_AGENT, m_attrib, 0, 0});
    EXPECT_EQ(2, Record(m_attrib).baseValue);

    // An acknowledgement takes its prediction back: the first returns 1 point and one rank (98,
    // rank 1), the second 2 points (100, rank 0). No new report is sent in between, so the state
    // ends at the server's last figures.
    Dispatch({54, CHARATTRIB_AGENT, 0});
    EXPECT_EQ(98, CharAttribGetPointsAvail(CHARATTRIB_AGENT));
    EXPECT_EQ(1, Record(m_attrib).baseValue);
    Dispatch({54, CHARATTRIB_AGENT, 1});
    EXPECT_EQ(100, CharAttribGetPointsAvail(CHARATTRIB_AGENT));
    EXPECT_EQ(0, Record(m_attrib).baseValue);
    EXPECT_EQ(0u, CharAttribGetState(CHARATTRIB_AGENT)->pending.Count());
}

TEST_F(CharAttribTest, AcknowledgementsOutOfOrderAreDroppedWithALogLine) {
    Create(100);
    Dispatch({59, CHARATTRIB_AGENT, m_attrib, 0, 0});
    {
        vhtest::LogCapture log;
        Dispatch({54, CHARATTRIB_AGENT, 0});  // nothing pending
        EXPECT_EQ(1u, log.Count(2, L"CharAttribOnAck (agent 10, sequence 0): "
                                   L"Not the oldest pending change"));
    }
    CharAttribRaise(CHARATTRIB_AGENT, m_attrib);
    CharAttribRaise(CHARATTRIB_AGENT, m_attrib);
    {
        vhtest::LogCapture log;
        // Sequence 1 is pending but sequence 0 is older, so this must change nothing; the checks
        // below still find 97 points, rank 2 and both entries.
        Dispatch({54, CHARATTRIB_AGENT, 1});
        EXPECT_EQ(1u, log.Count(2, L"CharAttribOnAck (agent 10, sequence 1): "
                                   L"Not the oldest pending change"));
    }
    EXPECT_EQ(97, CharAttribGetPointsAvail(CHARATTRIB_AGENT));
    EXPECT_EQ(2, Record(m_attrib).baseValue);
    ASSERT_EQ(2u, CharAttribGetState(CHARATTRIB_AGENT)->pending.Count());
    // The same acknowledgements in order now go through, so the dropped one left the queue usable.
    Dispatch({54, CHARATTRIB_AGENT, 0});
    Dispatch({54, CHARATTRIB_AGENT, 1});
    EXPECT_EQ(100, CharAttribGetPointsAvail(CHARATTRIB_AGENT));
    EXPECT_EQ(0, Record(m_attrib).baseValue);
    // An agent without a state is no fault for an acknowledgement.
    vhtest::LogCapture log;
    Dispatch({54, CHARATTRIB_AGENT + 1, 0});
    EXPECT_EQ(0u, log.Count(2, L""));
}

TEST_F(CharAttribTest, SequencesCountUpAndFreedOnesAreReusedLastInFirstOut) {
    Create(200);
    Dispatch({59, CHARATTRIB_AGENT, m_attrib, 0, 0});
    // Makes one change and returns the sequence it was sent with. The all-ones value marks a
    // change that was refused and sent nothing.
    auto sequenceOfNext = [&](bool raise) {
        if (raise)
            CharAttribRaise(CHARATTRIB_AGENT, m_attrib);
        else
            CharAttribLower(CHARATTRIB_AGENT, m_attrib);
        const std::vector<std::vector<uint32_t>> sent = SentMods();
        EXPECT_EQ(1u, sent.size());
        return sent.empty() ? 0xFFFFFFFFu : sent[0][2];
    };
    EXPECT_EQ(0u, sequenceOfNext(true));
    EXPECT_EQ(1u, sequenceOfNext(true));
    EXPECT_EQ(2u, sequenceOfNext(true));
    Dispatch({54, CHARATTRIB_AGENT, 0});
    Dispatch({54, CHARATTRIB_AGENT, 1});
    // After two acknowledgements only the third raise is on top, giving rank 1. Reporting 2 lifts
    // it to 3, so that both lowers below have a rank to take.
    Dispatch({59, CHARATTRIB_AGENT, m_attrib, 2, 2});  // the server's report after the two
    // Sequences were freed as 0, then 1, so 1 comes back first and then 0. With the list empty,
    // the counter goes on at 3; sequence 2 is still pending.
    EXPECT_EQ(1u, sequenceOfNext(false));
    EXPECT_EQ(0u, sequenceOfNext(false));
    EXPECT_EQ(3u, sequenceOfNext(true));
}

TEST_F(CharAttribTest, LowerRefundsTheRankCostAndStopsAtZero) {
    Create(0);
    // The bought rank 3 and the effective 5 differ, to show that a lower moves both by one and
    // that its refund follows the bought rank.
    Dispatch({59, CHARATTRIB_AGENT, m_attrib, 3, 5});
    CharAttribLower(CHARATTRIB_AGENT, m_attrib);
    EXPECT_EQ(3, CharAttribGetPointsAvail(CHARATTRIB_AGENT));
    EXPECT_EQ(2, Record(m_attrib).baseValue);
    EXPECT_EQ(4, Record(m_attrib).value);
    CharAttribLower(CHARATTRIB_AGENT, m_attrib);
    CharAttribLower(CHARATTRIB_AGENT, m_attrib);
    // The three lowers refund 3 + 2 + 1 = 6 points.
    EXPECT_EQ(6, CharAttribGetPointsAvail(CHARATTRIB_AGENT));
    Sent();
    // The value is still 2 here, but the bought rank is 0, so the lower is refused.
    CharAttribLower(CHARATTRIB_AGENT, m_attrib);
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(0, Record(m_attrib).baseValue);
}

TEST_F(CharAttribTest, ProfessionsDecideWhatIsShownAndRaisable) {
    Create(50);
    const uint32_t primary1 = AttribOf(1, true);
    const uint32_t primary2 = AttribOf(2, true);
    const uint32_t other2 = AttribOf(2, false);
    ASSERT_LT(primary1, CHAR_ATTRIBS);
    ASSERT_LT(primary2, CHAR_ATTRIBS);
    ASSERT_LT(other2, CHAR_ATTRIBS);
    // A full report with no entries leaves the list to the professions alone.
    Dispatch({58, CHARATTRIB_AGENT, 0});
    std::vector<uint32_t> expected = AttribsOf(1);
    for (uint32_t a : AttribsOf(2))
        if (a != primary2)
            expected.push_back(a);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, Shown(CHARATTRIB_AGENT));

    // The secondary profession's primary attribute: never listed at rank 0,
    // never raisable even when the server reports a rank.
    Dispatch({59, CHARATTRIB_AGENT, primary2, 0, 0});
    EXPECT_EQ(expected, Shown(CHARATTRIB_AGENT));
    // With a rank of 2 it stays listed, but the next cost is forced to -1 because only the primary
    // profession's primary attribute is owned.
    Dispatch({59, CHARATTRIB_AGENT, primary2, 2, 2});
    EXPECT_EQ(-1, Record(primary2).nextCost);
    Sent();
    CharAttribRaise(CHARATTRIB_AGENT, primary2);
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(50, CharAttribGetPointsAvail(CHARATTRIB_AGENT));
    EXPECT_GT(Record(primary1).nextCost, 0);

    // Losing profession 2: its attribute with a rank stays listed, the rest go.
    Dispatch({59, CHARATTRIB_AGENT, other2, 1, 1});
    m_sim.broadcasts.clear();
    // Profession 3 replaces 2 as the secondary one. The attributes of 2 are no longer owned, so
    // only a rank can keep them listed.
    Dispatch({182, CHARATTRIB_AGENT, 1, 3, 0});
    const std::vector<uint32_t> shown = Shown(CHARATTRIB_AGENT);
    EXPECT_NE(shown.end(), std::find(shown.begin(), shown.end(), other2));
    EXPECT_NE(shown.end(), std::find(shown.begin(), shown.end(), primary2));
    for (uint32_t a : AttribsOf(2)) {
        if (a != other2 && a != primary2) {
            EXPECT_EQ(shown.end(), std::find(shown.begin(), shown.end(), a)) << a;
        }
    }
    for (uint32_t a : AttribsOf(3)) {
        if (!(ConstAttribGetFlag(a) & 1)) {
            EXPECT_NE(shown.end(), std::find(shown.begin(), shown.end(), a)) << a;
        }
    }
    EXPECT_EQ(-1, Record(other2).nextCost);
    unsigned hidden = 0;
    for (const Broadcast& b : m_sim.broadcasts)
        hidden += b.msgId == CHAR_MSG_ATTRIB_HIDDEN;
    // Everything of profession 2 is hidden except the two with ranks, other2 at 1 and primary2 at
    // 2, one broadcast for each.
    EXPECT_EQ(AttribsOf(2).size() - 2, hidden);
}

TEST_F(CharAttribTest, ChapterMasksHideLockedProfessionsOfTheControlledCharacter) {
    // Profession 7 belongs to chapter 2.
    ASSERT_EQ(2u, ConstCharGetProfessionChapter(7));
    // The masks count only for the controlled agent, so the test agent has to become that one
    // first.
    SetControlledPlayer(4, CHARATTRIB_AGENT);
    std::vector<uint32_t> attribs7 = AttribsOf(7);
    std::sort(attribs7.begin(), attribs7.end());
    struct Case {
        uint32_t pvm, pvp, flags;
        bool shown;
    };
    // Chapter 2 is bit 2, so 0x5 and 0x7 unlock profession 7 and 0x1 does not. In each row the two
    // masks disagree, so reading the wrong one fails the case.
    const Case cases[] = {
        {0x1, 0x7, 0, false},
        {0x5, 0x1, 0, true},
        {0x5, 0x1, 1, false},  // a PvP character reads the PvP mask
        {0x1, 0x5, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pvm << " " << c.pvp << " " << c.flags);
        MissionSeamSetChapterMasks(c.pvm, c.pvp);
        Dispatch({182, CHARATTRIB_AGENT, 7, 11, c.flags});
        // A second create would be dropped while a state exists, so the old one goes first. The
        // professions just dispatched survive this, as they are not part of the attribute state.
        CharAttribOnRemove(CHARATTRIB_AGENT);
        Dispatch({55, CHARATTRIB_AGENT, 10, 10});
        Dispatch({58, CHARATTRIB_AGENT, 0});
        EXPECT_EQ(c.shown ? attribs7 : std::vector<uint32_t>{}, Shown(CHARATTRIB_AGENT));
    }
    // Another agent sees every chapter.
    MissionSeamSetChapterMasks(0x1, 0x1);
    Dispatch({182, CHARATTRIB_AGENT + 1, 7, 11, 0});
    Dispatch({55, CHARATTRIB_AGENT + 1, 10, 10});
    Dispatch({58, CHARATTRIB_AGENT + 1, 0});
    // Both masks lock chapter 2 at this point, so the list can only be full because the masks are
    // not applied to this agent.
    EXPECT_EQ(attribs7, Shown(CHARATTRIB_AGENT + 1));
}

TEST_F(CharAttribTest, ServerMessagesThatContradictTheStateAreDroppedWithALogLine) {
    struct Case {
        std::vector<uint32_t> message;
        const wchar_t* log;
    };
    // Covers a repeated create, ids out of range and an agent without a state. In message 58 the 3
    // counts the words that follow: one id, one base and one value.
    const Case cases[] = {
        {{55, CHARATTRIB_AGENT, 1, 1}, L"CharAttribOnCreate (agent 10): Attribute state exists already"},
        {{59, CHARATTRIB_AGENT, 51, 1, 1}, L"CharAttribOnSetOne (agent 10, attrib 51): Attribute out of range"},
        {{58, CHARATTRIB_AGENT, 3, 51, 1, 1},
         L"CharAttribOnSetAll (agent 10, attrib 51): Attribute out of range"},
        {{56, CHARATTRIB_AGENT + 1, 5}, L"CharAttribOnPointsAvail (agent 11): No attribute state for agent"},
        {{57, CHARATTRIB_AGENT + 1, 5}, L"CharAttribOnPointsTotal (agent 11): No attribute state for agent"},
        {{59, CHARATTRIB_AGENT + 1, 3, 1, 1}, L"CharAttribOnSetOne (agent 11): No attribute state for agent"},
        {{58, CHARATTRIB_AGENT + 1, 0}, L"CharAttribOnSetAll (agent 11): No attribute state for agent"},
    };
    Create(7);
    Dispatch({59, CHARATTRIB_AGENT, m_attrib, 2, 2});
    for (const Case& c : cases) {
        vhtest::LogCapture log;
        Dispatch(c.message);
        EXPECT_EQ(1u, log.Count(2, c.log)) << c.message[0];
        // Checked after every case: a dropped message must leave points, total and rank as set up,
        // and must not create a state for the unknown agent.
        EXPECT_EQ(7, CharAttribGetPointsAvail(CHARATTRIB_AGENT));
        EXPECT_EQ(300, CharAttribGetPointsTotal(CHARATTRIB_AGENT));
        EXPECT_EQ(2, Record(m_attrib).baseValue);
        EXPECT_EQ(nullptr, CharAttribGetState(CHARATTRIB_AGENT + 1));
    }
    // A rank above the last one the server reports cannot be raised.
    Dispatch({59, CHARATTRIB_AGENT, m_attrib, 13, 13});
    EXPECT_EQ(-1, Record(m_attrib).nextCost);
    // Points beyond the signed range are never negative.
    Dispatch({56, CHARATTRIB_AGENT, 0x80000000u});
    EXPECT_GE(CharAttribGetPointsAvail(CHARATTRIB_AGENT), 0);
}

TEST_F(CharAttribTest, RemoveAndContextResetForgetTheState) {
    Create(7);
    Dispatch({247, CHARATTRIB_AGENT});
    EXPECT_EQ(nullptr, CharAttribGetState(CHARATTRIB_AGENT));
    // A create for the same agent succeeds only if the removal really deleted the state; otherwise
    // the points would still be 7.
    Dispatch({55, CHARATTRIB_AGENT, 3, 4});
    EXPECT_EQ(3, CharAttribGetPointsAvail(CHARATTRIB_AGENT));
    CharCliContextReset();
    EXPECT_EQ(nullptr, CharAttribGetState(CHARATTRIB_AGENT));
}

}  // namespace
