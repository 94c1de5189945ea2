// Skill bars and skill state: the server's skill messages through the
// client's receive rows, the commands' messages on a recording connection,
// and the UI broadcasts, on a manual clock.
#include <cmath>
#include <limits>

#include "game/char/charcli_test.h"
#include "game/char/charskill.h"
#include "game/const/constskill.h"
#include "testsupport/logcapture.h"
#include "testsupport/vh_test.h"

namespace {

using namespace chartest;

// Feeds server messages, as word lists led by the message number, to the client's skill code and
// checks three results: the state its queries return, the messages its commands send and the UI
// broadcasts it raises. Most tests first give an agent a bar with message 217, since messages and
// commands for an agent without one have nothing to act on. Broadcasts pile up in m_sim until a
// test clears them, while reading Sent() also empties it. Recharge times move only when a test
// changes m_sim.now. The last two tests need no bar and walk the skill table itself.
constexpr uint32_t CHARSKILL_AGENT = 40;

// CharskillSkills of the table with an adrenaline cost (the first two) and without.
struct CharskillSkills {
    // Filled in ascending id order, so plain[0] < plain[1] < plain[2]. An entry stays 0, which on
    // a bar means an empty slot, if the table has too few skills of its kind.
    uint32_t adrenaline[2] = {};
    uint32_t plain[3] = {};
};
CharskillSkills CharskillFindSkills() {
    CharskillSkills found;
    unsigned a = 0;
    unsigned p = 0;
    // Id 0 is skipped because it marks an empty slot. The scan has no early exit: once an array is
    // full, further skills of that kind match neither branch.
    for (uint32_t skill = 1; skill < CONST_SKILLS; ++skill) {
        const SkillData* data = ConstSkillGet(skill);
        if (data->adrenaline && a < 2)
            found.adrenaline[a++] = skill;
        else if (!data->adrenaline && p < 3)
            found.plain[p++] = skill;
    }
    return found;
}

// Supplies the bar message and slot reader that the tests share, on top of the simulated client of
// the base fixture.
class CharSkillTest : public CharCliTest {
protected:
    // Message 217 with create flag 1 (or 0): skills and copies.
    static void SetBar(uint32_t agent, std::vector<uint32_t> skills, std::vector<uint32_t> copies,
                       uint32_t create = 1) {
        // Message 217 has fixed width: number, agent, skill count, eight skill words, copy count,
        // eight copy words, create flag. SetBar(40, {X}, {0}) gives 217, 40, 1, X and seven zeros,
        // 1, eight zeros, 1, which is 21 words.
        std::vector<uint32_t> message = {217, agent, (uint32_t)skills.size()};
        // Both counts are taken before the resize to 8. Taken later, they would say 8 for every
        // bar.
        const uint32_t copyCount = (uint32_t)copies.size();
        skills.resize(8);
        copies.resize(8);
        message.insert(message.end(), skills.begin(), skills.end());
        message.push_back(copyCount);
        message.insert(message.end(), copies.begin(), copies.end());
        message.push_back(create);
        Dispatch(message);
    }
    // An empty slot reads as {0, 0}, and so does a slot of an agent without a bar, so this alone
    // can't tell the two apart.
    static std::pair<uint32_t, uint32_t> Slot(uint32_t agent, uint32_t hotkey) {
        uint32_t skill = 0;
        uint32_t copy = 0;
        CharCliSkillGetSlot(agent, hotkey, &skill, &copy);
        return {skill, copy};
    }
    const CharskillSkills m_skills = CharskillFindSkills();
};

TEST_F(CharSkillTest, BarCommandsNumberCopiesAndFollowTheMapRules) {
    const uint32_t A = m_skills.plain[0];
    const uint32_t B = m_skills.plain[1];
    // An empty bar, so that the refusals below come from the map kind and not from a missing bar.
    SetBar(CHARSKILL_AGENT, {}, {});
    m_sim.broadcasts.clear();

    // Setting a bar is for outposts; using a skill for game maps. Refused
    // commands return the map kind and send nothing.
    const uint32_t bar[3] = {A, B, A};
    // The new map kind is set first and then applied; each change of map in this test repeats the
    // pair.
    MissionSeamGet()->map = MISSION_CLI_MAP_GAME;
    MissionSeamApply();
    EXPECT_EQ(MISSION_CLI_MAP_GAME, CharCliSkillSetBar(CHARSKILL_AGENT, 3, bar));
    EXPECT_EQ(MISSION_CLI_MAP_GAME, CharCliSkillSetHotkey(CHARSKILL_AGENT, 0, A, 0));
    MissionSeamGet()->map = MISSION_CLI_MAP_NONE;
    MissionSeamApply();
    // With no map at all, both the bar command and the use command are refused, each returning
    // that kind.
    EXPECT_EQ(MISSION_CLI_MAP_NONE, CharCliSkillSetBar(CHARSKILL_AGENT, 3, bar));
    EXPECT_EQ(MISSION_CLI_MAP_NONE, CharCliSkillUse(CHARSKILL_AGENT, 0));
    MissionSeamGet()->map = MISSION_CLI_MAP_OUTPOST;
    MissionSeamApply();
    EXPECT_EQ(MISSION_CLI_MAP_OUTPOST, CharCliSkillUse(CHARSKILL_AGENT, 0));
    EXPECT_EQ(MISSION_CLI_MAP_OUTPOST, CharCliSkillUseOnTarget(CHARSKILL_AGENT, 0, 9));
    EXPECT_TRUE(Sent().empty());
    EXPECT_TRUE(m_sim.broadcasts.empty());
    // The map is an outpost here, which allows setting bars, so the missing bar is the only reason
    // left to refuse.
    EXPECT_EQ(CHAR_SKILL_NO_BAR, CharCliSkillSetBar(CHARSKILL_AGENT + 1, 3, bar));

    // [A, B, A] in an outpost: copies 0, 0, 1.
    EXPECT_EQ(0u, CharCliSkillSetBar(CHARSKILL_AGENT, 3, bar));
    // A slot's copy number is the count of earlier slots with the same skill. The second A comes
    // after one A and gets copy 1; B comes after no B and gets 0. The slots past the given count
    // end up empty.
    EXPECT_EQ(Slot(CHARSKILL_AGENT, 0), std::make_pair(A, 0u));
    EXPECT_EQ(Slot(CHARSKILL_AGENT, 1), std::make_pair(B, 0u));
    EXPECT_EQ(Slot(CHARSKILL_AGENT, 2), std::make_pair(A, 1u));
    EXPECT_EQ(Slot(CHARSKILL_AGENT, 3), std::make_pair(0u, 0u));
    std::vector<std::vector<uint32_t>> sent = Sent();
    ASSERT_EQ(1u, sent.size());
    // Just the number, agent, count and three skills are compared; any words after them are left
    // unchecked. The copy numbers aren't among the words compared, although the local bar has
    // them.
    EXPECT_EQ(sent[0][0], 91u);
    EXPECT_EQ(sent[0][1], CHARSKILL_AGENT);
    EXPECT_EQ(sent[0][2], 3u);
    EXPECT_EQ((std::vector<uint32_t>(sent[0].begin() + 3, sent[0].begin() + 6)),
              (std::vector<uint32_t>{A, B, A}));
    EXPECT_EQ(m_sim.broadcasts, (std::vector<Broadcast>{{CHAR_MSG_SKILL_BAR_CHANGED, {CHARSKILL_AGENT}, 0}}));

    // A synthetic client sets bars anywhere.
    MissionSeamGet()->map = MISSION_CLI_MAP_GAME;
    MissionSeamApply();
    // The flag lifts the outpost rule for bar commands: the same kind of call was refused on this
    // map kind above.
    Context()->clientFlags = CHAR_CLIENT_FLAG_SYNTH;
    EXPECT_EQ(0u, CharCliSkillSetHotkey(CHARSKILL_AGENT, 5, B, 1));
    EXPECT_EQ(Sent(), (std::vector<std::vector<uint32_t>>{{90, CHARSKILL_AGENT, 5, B, 1}}));

    // Uses go out in a game map with the slot's skill and copy.
    EXPECT_EQ(0u, CharCliSkillUse(CHARSKILL_AGENT, 2));
    // Slot 2 holds copy 1 of A and slot 1 holds copy 0 of B, as the bar command numbered them.
    // Message 26 is message 27 with the target added at the end. Sent() is read once for both, so
    // their order is checked too.
    EXPECT_EQ(0u, CharCliSkillUseOnTarget(CHARSKILL_AGENT, 1, 77));
    EXPECT_EQ(Sent(), (std::vector<std::vector<uint32_t>>{{27, CHARSKILL_AGENT, A, 1}, {26, CHARSKILL_AGENT, B, 0, 77}}));
}

TEST_F(CharSkillTest, SwapsSendTheirMessageAndMoveTheFlags) {
    const uint32_t A = m_skills.plain[0];
    const uint32_t B = m_skills.plain[1];
    // The 0 in the middle leaves slot 1 empty between two full slots, which gives the swaps both a
    // full and an empty partner.
    SetBar(CHARSKILL_AGENT, {A, 0, B}, {0, 0, 0});
    Dispatch({99, CHARSKILL_AGENT, 0, 1});
    // A bad hotkey from the server is ignored, whereas the same mistake by a caller of the queries
    // is a fatal assertion.
    Dispatch({99, CHARSKILL_AGENT, 9, 1});  // no such slot: dropped
    EXPECT_TRUE(CharCliSkillIsSlotFlagged(CHARSKILL_AGENT, 0));
    m_sim.broadcasts.clear();

    // The expected message depends on what the two slots hold at that moment, so the cases can't
    // be reordered or run alone.
    struct Case {
        const char* name;
        uint32_t hotkey1, hotkey2;
        std::vector<uint32_t> message;
    };
    // Each case swaps the bar as the previous one left it.
    const Case cases[] = {
        {"full with empty: 93 with the empty slot's number", 0, 1, {93, CHARSKILL_AGENT, A, 0, 1}},
        {"empty with full", 0, 1, {93, CHARSKILL_AGENT, A, 0, 0}},
        {"both full", 0, 2, {92, CHARSKILL_AGENT, A, 0, B, 0}},
    };
    // Slots 0, 1, 2 start as A, empty, B. The first swap gives empty, A, B; the second gives A,
    // empty, B; the third gives B, empty, A. Message 93 names the full slot's skill and copy and
    // the number of the empty slot it moves to, whichever argument came first. Message 92 names
    // both skills with their copies.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(0u, CharCliSkillSwapHotkeys(CHARSKILL_AGENT, c.hotkey1, c.hotkey2));
        EXPECT_EQ(Sent(), (std::vector<std::vector<uint32_t>>{c.message}));
    }
    EXPECT_EQ(Slot(CHARSKILL_AGENT, 0), std::make_pair(B, 0u));
    EXPECT_EQ(Slot(CHARSKILL_AGENT, 2), std::make_pair(A, 0u));
    // The flag went 0 -> 1 -> 0 -> 2 with its skill.
    EXPECT_FALSE(CharCliSkillIsSlotFlagged(CHARSKILL_AGENT, 0));
    EXPECT_FALSE(CharCliSkillIsSlotFlagged(CHARSKILL_AGENT, 1));
    EXPECT_TRUE(CharCliSkillIsSlotFlagged(CHARSKILL_AGENT, 2));
    // Both empty: nothing goes out, the bar still changes.
    EXPECT_EQ(0u, CharCliSkillSwapHotkeys(CHARSKILL_AGENT, 5, 6));
    EXPECT_TRUE(Sent().empty());
    // Three swaps in the table and the one of two empty slots: each raises the bar broadcast once.
    EXPECT_EQ(4u, m_sim.Of(CHAR_MSG_SKILL_BAR_CHANGED).size());

    // Message 100 reports each changed bit.
    Dispatch({100, CHARSKILL_AGENT, 0x81});
    // Before the message only slot 2 is flagged, mask 0x04. 0x81 has bits 0 and 7, so slots 0, 2
    // and 7 differ and are reported in ascending order. Broadcasts were last cleared before the
    // swaps, so the exact list also shows that a swap moves flags without a flag broadcast.
    EXPECT_EQ(m_sim.Of(CHAR_MSG_SKILL_SLOT_FLAG),
              (std::vector<Broadcast>{{CHAR_MSG_SKILL_SLOT_FLAG, {CHARSKILL_AGENT, 0, 1}, 0},
                                      {CHAR_MSG_SKILL_SLOT_FLAG, {CHARSKILL_AGENT, 2, 0}, 0},
                                      {CHAR_MSG_SKILL_SLOT_FLAG, {CHARSKILL_AGENT, 7, 1}, 0}}));
}

TEST_F(CharSkillTest, AdrenalineGainSpendAndSettle) {
    const uint32_t X = m_skills.adrenaline[0];
    const uint32_t Y = m_skills.adrenaline[1];
    const uint32_t P = m_skills.plain[0];
    // The cost is also the most adrenaline a gain can build up in a slot.
    const uint32_t costX = ConstSkillGet(X)->adrenaline;
    // Y is on the bar twice, so recharge and spending have to pick the slot by copy number and not
    // by skill alone.
    SetBar(CHARSKILL_AGENT, {X, Y, P, Y}, {0, 0, 0, 1});
    // Slot 3 is recharging: gain passes it by.
    Dispatch({228, CHARSKILL_AGENT, Y, 1, 5});
    m_sim.broadcasts.clear();

    // The gained broadcast below carries 25.0 although 20 units come in: its float is fixed and
    // isn't the amount.
    Dispatch({206, CHARSKILL_AGENT, 20});
    EXPECT_EQ(20u, CharCliSkillGetAdrenaline(CHARSKILL_AGENT, 0));
    EXPECT_EQ(20u, CharCliSkillGetAdrenaline(CHARSKILL_AGENT, 1));
    // A skill without an adrenaline cost gathers none from a gain.
    EXPECT_EQ(0u, CharCliSkillGetAdrenaline(CHARSKILL_AGENT, 2));
    EXPECT_EQ(0u, CharCliSkillGetAdrenaline(CHARSKILL_AGENT, 3));
    // The stand-in agent view runs the settle at once.
    EXPECT_EQ(m_sim.broadcasts,
              (std::vector<Broadcast>{{CHAR_MSG_ADRENALINE_GAINED, {CHARSKILL_AGENT, Bits(25.0f)}, 0},
                                      {CHAR_MSG_ADRENALINE_CHANGED, {CHARSKILL_AGENT}, 0}}));
    // Settling also takes the agent off the list of pending adrenaline updates.
    EXPECT_EQ(0u, Context()->skillAdrenalineUpdateArray.Count());

    // Gain stops at the cost.
    Dispatch({206, CHARSKILL_AGENT, 100000});
    EXPECT_EQ(costX, CharCliSkillGetAdrenaline(CHARSKILL_AGENT, 0));

    // Spending: the used slot empties, the others lose a strike (25 units,
    // all of it below 26).
    Dispatch({208, CHARSKILL_AGENT, X, 0, 30});
    // Message 208 writes the value directly. It reaches the recharging slot 3 and the plain skill
    // P, both of which a gain passes by.
    Dispatch({208, CHARSKILL_AGENT, Y, 0, 20});
    Dispatch({208, CHARSKILL_AGENT, Y, 1, 26});
    Dispatch({208, CHARSKILL_AGENT, P, 0, 40});
    Dispatch({209, CHARSKILL_AGENT, P, 0});
    // Slot 0 goes from 30 to 5. Slot 1 has 20, less than a strike, and stops at 0 instead of
    // wrapping below it. Slot 2 was used and drops from 40 to 0. Slot 3 goes from 26 to 1, so a
    // recharging slot still loses its strike.
    EXPECT_EQ(5u, CharCliSkillGetAdrenaline(CHARSKILL_AGENT, 0));
    EXPECT_EQ(0u, CharCliSkillGetAdrenaline(CHARSKILL_AGENT, 1));
    EXPECT_EQ(0u, CharCliSkillGetAdrenaline(CHARSKILL_AGENT, 2));
    EXPECT_EQ(1u, CharCliSkillGetAdrenaline(CHARSKILL_AGENT, 3));

    // A slot no skill holds, or an agent without a bar: nothing.
    m_sim.broadcasts.clear();
    // P is on the bar only as copy 0, so copy 1 matches no slot and the others keep their
    // adrenaline without a broadcast.
    Dispatch({209, CHARSKILL_AGENT, P, 1});
    Dispatch({206, CHARSKILL_AGENT + 1, 20});
    Dispatch({207, CHARSKILL_AGENT + 1});
    EXPECT_TRUE(m_sim.broadcasts.empty());
    // Slot 0 still holds 5 units from the spending above, so the 0 that follows is the work of
    // this message.
    Dispatch({207, CHARSKILL_AGENT});
    EXPECT_EQ(0u, CharCliSkillGetAdrenaline(CHARSKILL_AGENT, 0));
}

TEST_F(CharSkillTest, RechargesCountDownAndStayOneUntilTheServerSaysReady) {
    const uint32_t X = m_skills.plain[0];
    SetBar(CHARSKILL_AGENT, {X}, {0});
    // Gives the slot adrenaline, so that the start of the recharge has something to clear and
    // announces the change ahead of the recharge itself.
    Dispatch({208, CHARSKILL_AGENT, X, 0, 50});
    m_sim.broadcasts.clear();

    Dispatch({228, CHARSKILL_AGENT, X, 0, 2});
    EXPECT_EQ(m_sim.broadcasts,
              (std::vector<Broadcast>{
                  {CHAR_MSG_ADRENALINE_CHANGED, {CHARSKILL_AGENT}, 0},
                  {CHAR_MSG_SKILL_RECHARGE, {CHARSKILL_AGENT, X, 0, Bits(2.0f), Bits(2.0f)}, 0}}));
    EXPECT_EQ(0u, CharCliSkillGetAdrenaline(CHARSKILL_AGENT, 0));
    EXPECT_EQ(2000u, CharCliSkillGetRecharge(CHARSKILL_AGENT, 0));
    // The end was fixed at 2000 ms after the start, and the query subtracts the clock from it:
    // 2000 - 1500 = 500.
    m_sim.now += 1500;
    EXPECT_EQ(500u, CharCliSkillGetRecharge(CHARSKILL_AGENT, 0));
    // 1999 ms have passed, so this 1 is a true remainder. From the next step on the remainder is
    // used up and the 1 is a floor.
    m_sim.now += 499;
    EXPECT_EQ(1u, CharCliSkillGetRecharge(CHARSKILL_AGENT, 0));
    m_sim.now += 1;
    EXPECT_EQ(1u, CharCliSkillGetRecharge(CHARSKILL_AGENT, 0));
    m_sim.now += 60000;
    EXPECT_EQ(1u, CharCliSkillGetRecharge(CHARSKILL_AGENT, 0));
    // Only this message turns the 1 into 0; time alone never does, as the extra minute above
    // shows.
    Dispatch({229, CHARSKILL_AGENT, X, 0});
    EXPECT_EQ(0u, CharCliSkillGetRecharge(CHARSKILL_AGENT, 0));

    // Disabled: the largest signed value.
    Dispatch({230, CHARSKILL_AGENT, X, 0});
    EXPECT_EQ(2147483647u, CharCliSkillGetRecharge(CHARSKILL_AGENT, 0));
    // A disabled slot goes out as infinite seconds in both floats, while the query returns a
    // finite number of milliseconds.
    EXPECT_EQ(m_sim.broadcasts.back(),
              (Broadcast{CHAR_MSG_SKILL_RECHARGE,
                         {CHARSKILL_AGENT, X, 0, Bits(HUGE_VALF), Bits(HUGE_VALF)},
                         0}));
}

TEST_F(CharSkillTest, RemainingTimesFromTheServerNeverAssert) {
    const uint32_t X = m_skills.plain[0];
    SetBar(CHARSKILL_AGENT, {X}, {0});
    struct Case {
        const char* name;
        uint32_t remaining;
        uint32_t recharge;  // right after the message
        bool broadcast;
    };
    // A year is about 3.2e10 ms, far above the limit of 2147418112 ms. Infinity is held at the
    // same limit, but NaN and negative values are refused, since no end time can be made from
    // them.
    const Case cases[] = {
        {"1.5 s", Bits(1.5f), 1500, true},
        {"10,000 s, beyond the old rounding's limit", Bits(10000.0f), 10000000, true},
        {"a year is held at the longest recharge", Bits(3.2e7f), (uint32_t)CHAR_SKILL_RECHARGE_MAX_MS,
         true},
        {"+infinity is held too", Bits(HUGE_VALF), (uint32_t)CHAR_SKILL_RECHARGE_MAX_MS, true},
        {"0 is ready", Bits(0.0f), 0, true},
        {"NaN is dropped", Bits(std::numeric_limits<float>::quiet_NaN()), 0, false},
        {"negative is dropped", Bits(-2.0f), 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts the slot back to ready, so that a recharge of 0 after a dropped message isn't
        // confused with a leftover from the previous case.
        Dispatch({229, CHARSKILL_AGENT, X, 0});
        m_sim.broadcasts.clear();
        vhtest::LogCapture log;
        Dispatch({231, CHARSKILL_AGENT, X, 0, Bits(30.0f), c.remaining});
        // The clock stands still between the message and the query, so the values match to the
        // millisecond.
        EXPECT_EQ(c.recharge, CharCliSkillGetRecharge(CHARSKILL_AGENT, 0));
        EXPECT_EQ(c.broadcast ? 1u : 0u, m_sim.broadcasts.size());
        EXPECT_EQ(c.broadcast ? 0u : 1u, log.Count(2, L"Skill message 231 dropped"));
    }
    // Message 228: negative seconds are dropped; an end that lands on 0
    // moves to 1.
    {
        vhtest::LogCapture log;
        Dispatch({228, CHARSKILL_AGENT, X, 0, (uint32_t)-3});
        EXPECT_EQ(1u, log.Count(2, L"Skill message 228 dropped"));
        EXPECT_EQ(0u, CharCliSkillGetRecharge(CHARSKILL_AGENT, 0));
    }
    // The clock is set 2000 ms before it wraps. A recharge of 2 s would end at exactly 2^32, which
    // is 0 in 32 bits, so the stored end becomes 1 instead.
    m_sim.now = 0u - 2000;
    Dispatch({228, CHARSKILL_AGENT, X, 0, 2});
    EXPECT_EQ(1u, Context()->hotKeyStates[0].hotKey[0].rechargeEnd);
    // 2147483647 s is about 2.1e12 ms, too much for 32 bits, so the length has to be limited
    // before it becomes an end time.
    Dispatch({228, CHARSKILL_AGENT, X, 0, 0x7FFFFFFF});
    EXPECT_EQ((uint32_t)CHAR_SKILL_RECHARGE_MAX_MS, CharCliSkillGetRecharge(CHARSKILL_AGENT, 0));
}

TEST_F(CharSkillTest, BarUpdatesKeepTheSlotsOfTheSameCopy) {
    const uint32_t X = m_skills.plain[0];
    const uint32_t Y = m_skills.plain[1];
    SetBar(CHARSKILL_AGENT, {X, Y}, {0, 0});
    // Gives each kind of slot state to check: a recharge on X, and the active mark and a flag on
    // Y.
    Dispatch({228, CHARSKILL_AGENT, X, 0, 10});
    Dispatch({103, CHARSKILL_AGENT, Y, 0});
    Dispatch({99, CHARSKILL_AGENT, 1, 1});
    // X copy 0 moves to slot 3; a new copy 1 of X takes slot 0.
    SetBar(CHARSKILL_AGENT, {X, Y, 0, X}, {1, 0, 0, 0}, 0);
    EXPECT_EQ(Slot(CHARSKILL_AGENT, 3), std::make_pair(X, 0u));
    // The recharge followed (X, 0) from slot 0 to slot 3. Slot 0 still shows skill X, but as
    // another copy, and so starts ready.
    EXPECT_EQ(10000u, CharCliSkillGetRecharge(CHARSKILL_AGENT, 3));
    EXPECT_EQ(Slot(CHARSKILL_AGENT, 0), std::make_pair(X, 1u));
    EXPECT_EQ(0u, CharCliSkillGetRecharge(CHARSKILL_AGENT, 0));
    // Active slot and flags start over.
    EXPECT_FALSE(CharCliSkillIsActive(CHARSKILL_AGENT, 1));
    EXPECT_FALSE(CharCliSkillIsSlotFlagged(CHARSKILL_AGENT, 1));
    // Create flag 1 starts every slot fresh.
    SetBar(CHARSKILL_AGENT, {X}, {0}, 1);
    // X copy 0 was recharging in slot 3 until now, so with create flag 0 it would have brought its
    // recharge along.
    EXPECT_EQ(0u, CharCliSkillGetRecharge(CHARSKILL_AGENT, 0));
    // Create flag 0 for an agent without a bar does nothing.
    SetBar(CHARSKILL_AGENT + 1, {X}, {0}, 0);
    // The one bar is that of the first agent; the update made none for the other.
    EXPECT_EQ(1u, Context()->hotKeyStates.Count());
    // 247 removes the bar.
    Dispatch({247, CHARSKILL_AGENT});
    EXPECT_EQ(0u, Context()->hotKeyStates.Count());
}

TEST_F(CharSkillTest, PendingUsesAreCountedAndActiveSlotsAnnounced) {
    const uint32_t X = m_skills.plain[0];
    const uint32_t Y = m_skills.plain[1];
    SetBar(CHARSKILL_AGENT, {X, Y}, {0, 0});
    m_sim.broadcasts.clear();
    const Broadcast added{CHAR_MSG_SKILL_PENDING, {CHARSKILL_AGENT, X, 0, 1}, 0};
    const Broadcast released{CHAR_MSG_SKILL_PENDING, {CHARSKILL_AGENT, X, 0, 0}, 0};
    // Two adds bring the count to 2 and the first removal to 1. Just the change from 0 to 1 is
    // announced, and the slot stays pending until the count is back at 0.
    Dispatch({227, CHARSKILL_AGENT, X, 0});
    Dispatch({227, CHARSKILL_AGENT, X, 0});
    Dispatch({226, CHARSKILL_AGENT, X, 0});
    EXPECT_TRUE(CharCliSkillIsPending(CHARSKILL_AGENT, 0));
    EXPECT_EQ(m_sim.broadcasts, (std::vector<Broadcast>{added}));
    // Messages 225 and 226 lower the same count, so either can release a use.
    Dispatch({225, CHARSKILL_AGENT, X, 0});
    EXPECT_FALSE(CharCliSkillIsPending(CHARSKILL_AGENT, 0));
    EXPECT_EQ(m_sim.broadcasts, (std::vector<Broadcast>{added, released}));
    {
        vhtest::LogCapture log;
        // The count is already 0, so there's nothing to remove and the message is logged.
        Dispatch({226, CHARSKILL_AGENT, X, 0});
        EXPECT_EQ(1u, log.Count(2, L"Pending skill"));
    }

    m_sim.broadcasts.clear();
    Dispatch({103, CHARSKILL_AGENT, X, 0});
    Dispatch({103, CHARSKILL_AGENT, X, 0});  // already active: nothing
    // A bar has one active slot, so activating Y first announces X as off and then Y as on.
    Dispatch({103, CHARSKILL_AGENT, Y, 0});
    EXPECT_TRUE(CharCliSkillIsActive(CHARSKILL_AGENT, 1));
    Dispatch({104, CHARSKILL_AGENT});
    Dispatch({104, CHARSKILL_AGENT});  // none active: nothing
    EXPECT_EQ(m_sim.broadcasts,
              (std::vector<Broadcast>{{CHAR_MSG_SKILL_ACTIVE, {CHARSKILL_AGENT, X, 0, 1}, 0},
                                      {CHAR_MSG_SKILL_ACTIVE, {CHARSKILL_AGENT, X, 0, 0}, 0},
                                      {CHAR_MSG_SKILL_ACTIVE, {CHARSKILL_AGENT, Y, 0, 1}, 0},
                                      {CHAR_MSG_SKILL_ACTIVE, {CHARSKILL_AGENT, Y, 0, 0}, 0}}));
}

TEST_F(CharSkillTest, OwnedSkillsCopiesAndReplacement) {
    const uint32_t A = m_skills.plain[0];
    const uint32_t B = m_skills.plain[1];
    const uint32_t C = m_skills.plain[2];
    // The controlled character's bar holds three copies of A.
    CharCliChar* player = new CharCliChar(CHARSKILL_AGENT, CHAR_CLASS_PLAYER_BASE + 1);
    Context()->playerControlledChar = player;
    SetControlledPlayer(1, CHARSKILL_AGENT);
    // The bar and the owned counts have to agree for the replacement below: slots 0, 2 and 3 hold
    // copies 0, 1 and 2 of A, and message 219 then reports three copies.
    SetBar(CHARSKILL_AGENT, {A, B, A, A}, {0, 0, 1, 2});
    Dispatch({219, A, 3});
    EXPECT_EQ(3u, CharCliSkillInventoryGetCopies(A));
    Dispatch({220, B, 1});
    EXPECT_EQ(1u, CharCliSkillInventoryGetCopies(B));
    EXPECT_EQ(0u, CharCliSkillInventoryGetCopies(C));
    m_sim.broadcasts.clear();

    // Broken replacements are dropped whole.
    struct Drop {
        const char* name;
        std::vector<uint32_t> message;
        const wchar_t* log;
    };
    // A has copies 0 to 2, so copy 3 is the first one out of range. The target must not be owned
    // yet, which is why turning B into A fails while A still has copies.
    const Drop drops[] = {
        {"equal skills", {213, A, A, 0}, L"Skill message 213 dropped"},
        {"negative copy", {213, C, A, (uint32_t)-1}, L"Skill message 213 dropped"},
        {"copy beyond the copies", {213, C, A, 3}, L"Skill message 213 dropped"},
        {"target with copies", {213, A, B, 0}, L"Skill message 213 dropped"},
        {"219 without copies", {219, C, 0}, L"Skill message 219 dropped"},
    };
    for (const Drop& d : drops) {
        SCOPED_TRACE(d.name);
        vhtest::LogCapture log;
        Dispatch(d.message);
        EXPECT_EQ(1u, log.Count(2, d.log));
    }
    // A dropped message must change neither the counts nor the bar, since a half-done replacement
    // would leave the two disagreeing.
    EXPECT_TRUE(m_sim.broadcasts.empty());
    EXPECT_EQ(3u, CharCliSkillInventoryGetCopies(A));
    EXPECT_EQ(0u, CharCliSkillInventoryGetCopies(C));

    // Copy 1 of A becomes C: copy 2 moves down to 1.
    Dispatch({213, C, A, 1});
    EXPECT_EQ(2u, CharCliSkillInventoryGetCopies(A));
    EXPECT_EQ(1u, CharCliSkillInventoryGetCopies(C));
    EXPECT_EQ(Slot(CHARSKILL_AGENT, 0), std::make_pair(A, 0u));
    EXPECT_EQ(Slot(CHARSKILL_AGENT, 2), std::make_pair(C, 0u));
    EXPECT_EQ(Slot(CHARSKILL_AGENT, 3), std::make_pair(A, 1u));
    // The new copy is announced before the old one goes, and the bar after both. The last
    // broadcast carries the skill id as its plain parameter, so its payload list is empty.
    EXPECT_EQ(m_sim.broadcasts,
              (std::vector<Broadcast>{{CHAR_MSG_SKILL_COPY_ADDED, {C, 0, (uint32_t)-1}, 0},
                                      {CHAR_MSG_SKILL_COPY_REMOVED, {A, 1}, 0},
                                      {CHAR_MSG_SKILL_BAR_CHANGED, {CHARSKILL_AGENT}, 0},
                                      {CHAR_MSG_SKILL_REPLACED, {}, C}}));

    // The walk over the owned skills.
    uint32_t cursor = 0;
    uint32_t skill;
    uint32_t copies;
    std::vector<std::pair<uint32_t, uint32_t>> owned;
    while (CharCliSkillInventoryNext(&cursor, &skill, &copies))
        owned.push_back({skill, copies});
    std::vector<std::pair<uint32_t, uint32_t>> expected = {{A, 2}, {B, 1}, {C, 1}};
    // Only the expected list is sorted, so the comparison also checks that the walk goes by
    // ascending skill id.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, owned);

    // 221 reports each copy, highest first.
    m_sim.broadcasts.clear();
    // Two copies of A are left after the replacement, so copy 1 is reported and then copy 0.
    Dispatch({221, A});
    EXPECT_EQ(m_sim.broadcasts,
              (std::vector<Broadcast>{{CHAR_MSG_SKILL_COPY_REMOVED, {A, 1}, 0},
                                      {CHAR_MSG_SKILL_COPY_REMOVED, {A, 0}, 0}}));
    EXPECT_EQ(0u, CharCliSkillInventoryGetCopies(A));
    // 218 replaces the set.
    const uint32_t word = 1u << (B % 32);
    std::vector<uint32_t> m218 = {218, B / 32 + 1};
    for (uint32_t k = 0; k < B / 32; ++k)
        m218.push_back(0);
    m218.push_back(word);
    Dispatch(m218);
    // C was owned, but its bit isn't in the new set, so its copies are gone; B is in the set and
    // has one copy.
    EXPECT_EQ(0u, CharCliSkillInventoryGetCopies(C));
    EXPECT_EQ(1u, CharCliSkillInventoryGetCopies(B));
    EXPECT_EQ(m_sim.broadcasts.back(), (Broadcast{CHAR_MSG_SKILLS_OWNED, {}, 0}));
}

TEST_F(CharSkillTest, SlotsBeyondTheBarAreFatalForCallers) {
    SetBar(CHARSKILL_AGENT, {}, {});
    EXPECT_ASSERTS(CharCliSkillGetAdrenaline(CHARSKILL_AGENT, 8), "hotKey < arrsize(hotKeyState->hotKey)");
    // This agent has no bar, which would normally yield 0, yet the assertion still fires: the
    // hotkey is checked even when there is no bar to read.
    EXPECT_ASSERTS(CharCliSkillGetRecharge(CHARSKILL_AGENT + 1, 8), "hotKey < arrsize(hotKeyState->hotKey)");
}

// The walk by chapter and profession against a reading of the rule tables'
// data apart from the client (tools/refs/skill_walk_reference.py): every
// group's count, first and last id and the sum of its ids; and the cursor
// ends past the last id once the walk is done.
#include "charskill_walk_reference.inc"

// A reference row holds chapter, profession, count, first id, last id and sum of ids. The sum
// catches a wrong id in the middle of a group, which the count and both ends would miss.
TEST(CharSkillWalkTest, EveryChapterAndProfessionMatchesTheTableData) {
    ASSERT_EQ(std::size(s_skillWalkReference), 66u);
    for (const auto& ref : s_skillWalkReference) {
        SCOPED_TRACE(testing::Message() << "chapter " << ref[0] << " profession " << ref[1]);
        uint32_t cursor = 0, skill = 0, count = 0, first = 0, last = 0, sum = 0;
        while (CharCliSkillFindByChapterProfession(ref[0], ref[1], &cursor, &skill)) {
            EXPECT_EQ(cursor, skill + 1);
            // last starts at 0, so this demands a strictly rising walk and also rejects id 0 as
            // the first result.
            EXPECT_GT(skill, last);
            if (!count)
                first = skill;
            last = skill;
            sum += skill;
            ++count;
        }
        // The cursor reaches the end of the table even for a group without skills, whose count,
        // ids and sum all stay 0.
        EXPECT_EQ(cursor, CONST_SKILLS);
        EXPECT_EQ(count, ref[2]);
        EXPECT_EQ(first, ref[3]);
        EXPECT_EQ(last, ref[4]);
        EXPECT_EQ(sum, ref[5]);
    }
}

TEST(CharSkillWalkTest, ACursorPastTheTableOrANameNoSkillHasFindsNothing) {
    // A marker value: a failed search must leave the caller's skill untouched, which the last
    // check confirms.
    uint32_t skill = 77;
    // CONST_SKILLS is one past the last id. The largest cursor would wrap to 0 if it were advanced
    // before the range check, and the walk would start again from the beginning.
    for (uint32_t cursor : {CONST_SKILLS, CONST_SKILLS + 10, 0xFFFFFFFFu}) {
        uint32_t at = cursor;
        EXPECT_FALSE(CharCliSkillFindByChapterProfession(0, 1, &at, &skill));
    }
    uint32_t at = 0;
    EXPECT_FALSE(CharCliSkillFindByChapterProfession(6, 0, &at, &skill));
    // The failed search before this moved the cursor to the end of the table, where any search
    // finds nothing; from 0 the profession is really tested.
    at = 0;
    EXPECT_FALSE(CharCliSkillFindByChapterProfession(0, 11, &at, &skill));
    EXPECT_EQ(skill, 77u);
}

}  // namespace
