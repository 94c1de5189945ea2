// The tournament window's reading of the mission client and its texts: the
// field tables over the positional records, the state, the party listing
// (pairs, bands, unpaired parties, hostile opponents), the row texts, the
// type-1 description's month, the instance memory and the sort preference's
// values.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/rtl/prop.h"
#include "base/rtl/time.h"
#include "game/const/constdeck.h"
#include "game/const/consttime.h"
#include "game/ui/game/autotourn/atn_test.h"
#include "game/ui/game/autotourn/autotourn.h"
#include "game/pref/uiprefmap.h"
#include "game/ui/game/gmapi.h"
#include "testsupport/vh_test.h"

namespace {

using atntest::Party;
using atntest::Tourn;

// The fixture gives each test an empty tournament table over one shared mission context. Tests add
// records through the atntest helpers and then read them back through the Atn functions.
class AtnRecordTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The context stays in its property slot once made, so later tests reuse it. That is why
        // the displayed table and the entries have to be emptied here and not just once.
        if (!PropGet(PROP_SLOT_MISSION))
            PropSet(PROP_SLOT_MISSION, MissionCliContextCreate());
        MissionCliContext* ctx = IMissionCliGetContext();
        ctx->tournDisplayed->clear();
        ctx->tournEntries.clear();
        atntest::InstallMissionHooks();
    }
    void TearDown() override {
        // The table is emptied again and the hooks are taken out, so that nothing later in the
        // same process reads this test's records or runs its hooks.
        IMissionCliGetContext()->tournDisplayed->clear();
        MissionCliSetTestHooks(nullptr);
    }
};

// Writes a record with mostly different values and reads it back by id, so a field taken from a
// neighbouring word shows up as a mismatch. The loop prints the index of the field that failed.
TEST_F(AtnRecordTest, FieldsComeFromTheirWords) {
    Tourn t;
    t.id = 0x7FFFFFF0;
    t.type = 1;
    t.name = 2690;
    t.description = 3000;
    t.start = 11;
    t.end = 22;
    t.next = 33;
    t.rounds = 7;
    t.stage = 3;
    t.current = 2;
    t.instances = 9;
    t.typeValue1 = 40;
    t.typeValue2 = 41;
    t.entry = 500;
    t.tickets = 3;
    t.ticketType = 12;
    t.period = 4;
    atntest::AddTourn(t);
    AtnTourn got = {};
    ASSERT_TRUE(AtnTournRead(t.id, &got));
    // The order here must match the order of the have array below, since the two are compared
    // index by index. Index 7, for example, is the round count and must be 7.
    const uint32_t want[] = {0x7FFFFFF0, 1, 2690, 3000, 11, 22, 33, 7, 3, 2, 9, 40, 41, 500, 3, 12, 4};
    const uint32_t have[] = {got.id,          got.type,       got.name,         got.description, got.startTime,
                             got.endTime,     got.nextTime,   got.roundCount,   got.stageKind,   got.currentRound,
                             got.instanceCount, got.typeValue1, got.typeValue2, got.entryValue,  got.ticketCount,
                             got.ticketType,  got.period};
    for (size_t k = 0; k < sizeof(want) / sizeof(want[0]); ++k)
        EXPECT_EQ(have[k], want[k]) << "field " << k;
    // Both id 0 and an id that is not in the table make the read return false, and callers must
    // check for that before using the record.
    EXPECT_FALSE(AtnTournRead(0, &got));
    EXPECT_FALSE(AtnTournRead(5, &got));
}

TEST_F(AtnRecordTest, PartyFieldsComeFromTheirWordsAndNamesBecomeLiterals) {
    atntest::AddTourn(Tourn{});
    Party p;
    // Character 3 is a control character inside the name. It has to come back as the replacement
    // character 0xFFFD, while the letters around it stay as they are.
    p.name = std::wstring(L"Ab") + wchar_t(3) + L"c";
    p.tag = L"TG";
    p.opponent = 2;
    p.nameNumber = 8;
    p.stillIn = 1;
    p.first = 17;
    p.status = 12;
    // The parties are stored under the pair 1 and 2, and reads need the same pair. The pair 1 and
    // 3 has no list and counts as zero parties.
    atntest::SetParties(1, 2, {p});
    EXPECT_EQ(AtnPartyGetCount(1, 2), 1u);
    EXPECT_EQ(AtnPartyGetCount(1, 3), 0u);
    AtnParty got;
    ASSERT_TRUE(AtnPartyGet(1, 2, 0, &got));
    EXPECT_FALSE(AtnPartyGet(1, 2, 1, &got));
    // Index 1 is past the single party and fails. The read of index 0 is then repeated, so the
    // checks below do not depend on what a failed read leaves in the output.
    ASSERT_TRUE(AtnPartyGet(1, 2, 0, &got));
    EXPECT_EQ(got.name, std::wstring(L"Ab") + wchar_t(0xFFFD) + L"c");
    EXPECT_EQ(got.tag, L"TG");
    EXPECT_EQ(got.opponent, 2);
    // Both sets of six stats are compared with the helper's defaults, because this test does not
    // set them itself.
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(got.statA[k], p.a[k]);
        EXPECT_EQ(got.statB[k], p.b[k]);
    }
    EXPECT_EQ(got.nameNumber, 8u);
    EXPECT_EQ(got.stillIn, 1u);
    EXPECT_EQ(got.firstColumn, 17u);
    EXPECT_EQ(got.status, 12u);
    // The name is a literal parameter that the coded text accepts.
    AtnPartyRowTexts texts;
    AtnPartyRowGetTexts(got, 1, ATN_STATE_RUNNING, &texts);
    EXPECT_FALSE(texts.name.empty());
}

// Period 1 means registration and period 0 waiting, whatever the round numbers say. In the later
// periods tested here the current round is compared with the round count: 1 of 3 is running, while
// 3 of 3 and 9 of 3 are finished. A tournament with no rounds is waiting, although its current
// round 0 already equals its count of 0.
TEST_F(AtnRecordTest, StateFollowsPeriodAndRounds) {
    const struct {
        uint32_t period, rounds, current, state;
    } cases[] = {
        {1, 3, 2, ATN_STATE_REGISTRATION}, {0, 3, 0, ATN_STATE_WAITING}, {2, 3, 1, ATN_STATE_RUNNING},
        {2, 3, 3, ATN_STATE_FINISHED},     {5, 3, 9, ATN_STATE_FINISHED}, {4, 0, 0, ATN_STATE_WAITING},
    };
    for (const auto& c : cases) {
        AtnTourn t = {};
        t.period = c.period;
        t.roundCount = c.rounds;
        t.currentRound = c.current;
        EXPECT_EQ(AtnTournGetState(t), c.state) << c.period << " " << c.rounds << " " << c.current;
    }
}

// Known answers from Python's calendar (calendar.timegm, UTC): the first and
// last second of months across the 2025-2026 boundary and of two Februaries.
TEST_F(AtnRecordTest, MonthOfSecondsIsTheUniversalMonth) {
    // The seconds count from the start of 2001 in UTC: 794016000 is 9190 days, which is 1 March
    // 2026. The last rows cover February 2024 with 29 days, February 2100 with 28 because that
    // year is not a leap year, and the largest 32-bit value, which must not wrap.
    const struct {
        uint32_t seconds, month;
    } cases[] = {
        {0u, 1},          {783648000u, 11}, {786239999u, 11}, {786240000u, 12}, {788918399u, 12},
        {788918400u, 1},  {791596799u, 1},  {791596800u, 2},  {794015999u, 2},  {794016000u, 3},
        {796694399u, 3},  {728438400u, 2},  {730943999u, 2},  {730944000u, 3},  {3126816000u, 2},
        {3129235199u, 2}, {3129235200u, 3}, {4294967295u, 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AtnMonthOfSeconds(c.seconds), c.month) << c.seconds;
}

// A type 1 description takes its texts from a row chosen by the month of the end time. The two end
// times lie one second apart on either side of a month's start, so a slip of one second or a local
// time zone would pick the wrong row.
TEST_F(AtnRecordTest, TypeOneDescriptionUsesTheEndTimesMonthRow) {
    AtnTourn t = {};
    t.type = 1;
    t.description = 4444;
    t.endTime = 794016000u;  // 2026-03-01 00:00:00 UTC
    const std::wstring march = AtnTournGetDescription(t);
    // The middle parameter is itself an encoded text with three parameters. It is built first and
    // held in a wstring, so its characters stay valid while the outer text is encoded.
    const std::wstring middle = TextEncode(88057, {{TEXT_PARAM_CODED1, TextEncodeId(10666)},
                                                   {TEXT_PARAM_CODED1 + 1, TextEncodeId(41564)},
                                                   {TEXT_PARAM_CODED1 + 2, TextEncodeId(39732)}});
    EXPECT_EQ(march, std::wstring(TextEncode(4444, {{TEXT_PARAM_CODED1, TextEncodeId(10660)},
                                                    {TEXT_PARAM_CODED1 + 1, middle.c_str()},
                                                    {TEXT_PARAM_CODED1 + 2, TextEncodeId(10690)}})));
    // One second earlier is February's row.
    t.endTime = 794015999u;
    const std::wstring february = AtnTournGetDescription(t);
    const std::wstring febMiddle = TextEncode(88057, {{TEXT_PARAM_CODED1, TextEncodeId(22084)},
                                                      {TEXT_PARAM_CODED1 + 1, TextEncodeId(22072)},
                                                      {TEXT_PARAM_CODED1 + 2, TextEncodeId(22078)}});
    EXPECT_EQ(february, std::wstring(TextEncode(4444, {{TEXT_PARAM_CODED1, TextEncodeId(39738)},
                                                       {TEXT_PARAM_CODED1 + 1, febMiddle.c_str()},
                                                       {TEXT_PARAM_CODED1 + 2, TextEncodeId(10696)}})));
    // Type 0 has its three fixed parameters.
    t.type = 0;
    // The end time is still the February one, yet no month text appears, so type 0 does not depend
    // on it.
    EXPECT_EQ(std::wstring(AtnTournGetDescription(t)),
              std::wstring(TextEncode(4444, {{TEXT_PARAM_CODED1, TextEncodeId(76871)},
                                             {TEXT_PARAM_CODED1 + 1, TextEncodeId(76873)},
                                             {TEXT_PARAM_CODED1 + 2, TextEncodeId(76875)}})));
}

// Checks the single lines of the detail view. One record is changed step by step, so each check
// relies on the values set before it and the order of the steps matters.
TEST_F(AtnRecordTest, DetailLines) {
    AtnTourn t = {};
    t.ticketCount = 2;
    t.ticketType = 5;
    t.typeValue1 = 7;
    t.typeValue2 = 8;
    // No entry value, no entry line.
    EXPECT_EQ(AtnTournGetEntryLine(t), nullptr);
    t.entryValue = 300;
    EXPECT_EQ(std::wstring(AtnTournGetEntryLine(t)), std::wstring(TextEncode(63452, {{TEXT_PARAM_NUM1, 300u}})));
    // The ticket line carries the count as a number and the ticket's name as a nested text, here 2
    // tickets of type 5.
    EXPECT_EQ(std::wstring(AtnTournGetTicketLine(t)),
              std::wstring(TextEncode(69946, {{TEXT_PARAM_NUM1, 2u},
                                              {TEXT_PARAM_CODED1, TextEncodeId(ConstTournamentGetTicketName(5))}})));
    // A ticket type past the names shows none instead of asserting.
    t.ticketType = 40;
    EXPECT_EQ(std::wstring(AtnTournGetTicketLine(t)),
              std::wstring(TextEncode(69946, {{TEXT_PARAM_NUM1, 2u}, {TEXT_PARAM_CODED1, TextEncodeId(100298)}})));
    // The same two values go into a different text for each type: 59856 while the type is still 0,
    // and 61748 once it is 1.
    EXPECT_EQ(std::wstring(AtnTournGetTypeLine(t)),
              std::wstring(TextEncode(59856, {{TEXT_PARAM_NUM1, 7u}, {TEXT_PARAM_NUM1 + 1, 8u}})));
    t.type = 1;
    EXPECT_EQ(std::wstring(AtnTournGetTypeLine(t)),
              std::wstring(TextEncode(61748, {{TEXT_PARAM_NUM1, 7u}, {TEXT_PARAM_NUM1 + 1, 8u}})));
    // The schedule by the period; none outside 0-5.
    t.stageKind = 2;
    t.roundCount = 6;
    t.currentRound = 4;
    // The expected round text is built from stage kind 2, 6 rounds and current round 4, the values
    // just set. It serves both the schedule lines and the page title below.
    const std::wstring round = ConstTournamentGetRoundText(2, 6, 4);
    const struct {
        uint32_t period, text;
    } rounds[] = {{2, 73510}, {3, 73510}, {4, 73511}};
    for (const auto& c : rounds) {
        t.period = c.period;
        const std::wstring inner = TextEncode(c.text, {{TEXT_PARAM_CODED1, round.c_str()}});
        EXPECT_EQ(std::wstring(AtnTournGetScheduleLine(t)),
                  std::wstring(TextEncode(62465, {{TEXT_PARAM_CODED1, inner.c_str()}})))
            << c.period;
    }
    t.period = 5;
    EXPECT_EQ(std::wstring(AtnTournGetScheduleLine(t)),
              std::wstring(TextEncode(62465, {{TEXT_PARAM_CODED1, TextEncodeId(59879)}})));
    t.period = 1;
    t.nextTime = 86400;
    // During registration the line shows when the next step comes, as a time of day followed by a
    // short date, both made from the same nextTime.
    const std::wstring next =
        TextEncode(59862, {{TEXT_PARAM_CODED1, ConstTimeFormatTimeOfDay(TimeSecondsToFileTime(86400), CONST_TIME_AM_PM)},
                           {TEXT_PARAM_CODED1 + 1, ConstTimeFormatDateShort(TimeSecondsToFileTime(86400), true)}});
    EXPECT_EQ(std::wstring(AtnTournGetScheduleLine(t)), std::wstring(TextEncode(62465, {{TEXT_PARAM_CODED1, next.c_str()}})));
    // Periods past the known ones return a null pointer instead of an empty text, so a caller has
    // to check before showing the line.
    for (uint32_t period : {6u, 255u}) {
        t.period = period;
        EXPECT_EQ(AtnTournGetScheduleLine(t), nullptr) << period;
    }
    // The page title by the period.
    t.period = 0;
    EXPECT_EQ(std::wstring(AtnTournGetPageTitle(t)), std::wstring(TextEncodeId(59860)));
    t.period = 1;
    EXPECT_EQ(std::wstring(AtnTournGetPageTitle(t)), std::wstring(TextEncodeId(59858)));
    // Periods 0 and 1 have fixed titles, but in period 3 the title carries the round text, still
    // built from round 4 of 6.
    t.period = 3;
    EXPECT_EQ(std::wstring(AtnTournGetPageTitle(t)),
              std::wstring(TextEncode(73505, {{TEXT_PARAM_CODED1, round.c_str()}})));
}

// The comparison returns 1 when the first record belongs after the second and 0 otherwise. With
// starts of 50 and 100 the earlier one leads even though its id 5 is larger than 3, so the id
// decides just between equal starts.
TEST_F(AtnRecordTest, RowsSortByStartTimeThenId) {
    AtnTourn a = {}, b = {};
    a.id = 5;
    b.id = 3;
    a.startTime = b.startTime = 100;
    EXPECT_EQ(AtnTournCompareRecords(a, b), 1);  // same start: the smaller id first
    EXPECT_EQ(AtnTournCompareRecords(b, a), 0);
    a.startTime = 50;
    EXPECT_EQ(AtnTournCompareRecords(a, b), 0);
    EXPECT_EQ(AtnTournCompareRecords(b, a), 1);
}

// Builds parties from pairs of opponent and status. An opponent is the index of another party in
// the same list, so the order of the pairs matters, and -1 stands for no opponent. Every party is
// still in unless stillOut lists its index.
std::vector<AtnParty> Parties(const std::vector<std::pair<int32_t, uint32_t>>& opponentAndStatus,
                              const std::vector<uint32_t>& stillOut = {}) {
    std::vector<AtnParty> parties;
    for (const auto& p : opponentAndStatus) {
        AtnParty party = {};
        party.name = L"P";
        party.opponent = p.first;
        party.status = p.second;
        party.stillIn = 1;
        parties.push_back(party);
    }
    // The values are used directly as indexes, so each must be smaller than the number of parties.
    for (uint32_t out : stillOut)
        parties[out].stillIn = 0;
    return parties;
}

// Two parties form a pair when each names the other. Opponent indexes that are out of range, point
// to the party itself or are not returned must leave the party unpaired, without reading past the
// list.
TEST_F(AtnRecordTest, PairedListingPairsMutualOpponentsWithAlternatingBands) {
    // 0<->3 and 1<->2 pair; 4 names 0, which does not name it back; 5 has
    // none; 6<->7 both have status 5; 8 names 99 of 10 parties; 9 names
    // itself.
    const std::vector<AtnParty> parties =
        Parties({{3, 1}, {2, 1}, {1, 1}, {0, 1}, {0, 1}, {-1, 1}, {7, 5}, {6, 5}, {99, 1}, {9, 1}});
    std::vector<AtnPartyRowPlan> rows;
    AtnPartyListPlan(parties, ATN_STATE_FINISHED, ATN_SORT_PAIRED, &rows);
    // Each row holds the category, the position and the party index. The first pair takes
    // positions 0 and 1, the second 2 and 3, which gives neighbouring pairs different bands.
    // Position 4 is unpaired, and those rows follow the pairs in index order. Parties 6 and 7 name
    // each other, but their status 5 keeps them apart.
    const std::vector<AtnPartyRowPlan> want = {
        {2, 0, 0}, {2, 1, 3}, {2, 2, 1}, {2, 3, 2}, {2, 4, 4}, {2, 4, 5}, {2, 4, 6}, {2, 4, 7}, {2, 4, 8}, {2, 4, 9},
    };
    EXPECT_EQ(rows, want);
    // Plain: every party in index order.
    AtnPartyListPlan(parties, ATN_STATE_FINISHED, ATN_SORT_PLAIN, &rows);
    // The sizes are asserted first because the loop indexes both lists. The same rows vector is
    // passed again, so the plan has to replace the old rows rather than append to them.
    ASSERT_EQ(rows.size(), parties.size());
    for (uint32_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rows[i], (AtnPartyRowPlan{2, ATN_POS_UNPAIRED, i}));
}

// Parties 0 and 2 name each other and party 1 has no opponent. The same three parties are planned
// in each state, so the differences in the results come from the state and the sort alone.
TEST_F(AtnRecordTest, CategoriesFollowTheState) {
    // Party 1 is out of the tournament: category 1 skips it.
    const std::vector<AtnParty> parties = Parties({{2, 1}, {-1, 1}, {0, 1}}, {1});
    std::vector<AtnPartyRowPlan> rows;
    AtnPartyListPlan(parties, ATN_STATE_REGISTRATION, ATN_SORT_PAIRED, &rows);
    // Registration lists everyone in category 0 as unpaired, even though the paired sort is asked
    // for and 0 and 2 are mutual opponents.
    EXPECT_EQ(rows, (std::vector<AtnPartyRowPlan>{{0, 4, 0}, {0, 4, 1}, {0, 4, 2}}));
    AtnPartyListPlan(parties, ATN_STATE_WAITING, ATN_SORT_PAIRED, &rows);
    EXPECT_EQ(rows, (std::vector<AtnPartyRowPlan>{{1, 0, 0}, {1, 1, 2}}));
    // Running: the parties still in, then all of them again.
    AtnPartyListPlan(parties, ATN_STATE_RUNNING, ATN_SORT_PLAIN, &rows);
    EXPECT_EQ(rows, (std::vector<AtnPartyRowPlan>{{1, 4, 0}, {1, 4, 2}, {2, 4, 0}, {2, 4, 1}, {2, 4, 2}}));
    AtnPartyListPlan(parties, ATN_STATE_RUNNING, ATN_SORT_PAIRED, &rows);
    // In a running tournament the paired sort affects just category 1. Category 2 lists the same
    // mutual opponents unpaired, whereas a finished tournament does pair them in that category.
    EXPECT_EQ(rows, (std::vector<AtnPartyRowPlan>{{1, 0, 0}, {1, 1, 2}, {2, 4, 0}, {2, 4, 1}, {2, 4, 2}}));
    AtnPartyListPlan(parties, ATN_STATE_NONE, ATN_SORT_PAIRED, &rows);
    // A state without categories and a list without parties both give no rows. The vector still
    // held the rows of the previous plan, so it must have been cleared.
    EXPECT_TRUE(rows.empty());
    AtnPartyListPlan({}, ATN_STATE_RUNNING, ATN_SORT_PAIRED, &rows);
    EXPECT_TRUE(rows.empty());
}

// Checks how a party becomes row texts. The stats in set A and set B differ, so a text built from
// the wrong set shows up at once.
TEST_F(AtnRecordTest, PartyRowTexts) {
    AtnParty p = {};
    p.name = L"Nordwind";
    p.statA[0] = 3;
    p.statA[1] = 4;
    p.statA[2] = 5;
    p.statA[3] = 6;
    p.statA[4] = 7;
    p.statA[5] = 1200;
    p.statB[0] = 30;
    p.statB[1] = 12;
    p.statB[2] = 13;
    p.statB[3] = 14;
    p.status = 5;
    AtnPartyRowTexts t;
    // Registration: the name alone, in the ordinary colour.
    AtnPartyRowGetTexts(p, 0, ATN_STATE_REGISTRATION, &t);
    EXPECT_EQ(t.name, std::wstring(TextEncode(8, {{TEXT_PARAM_STR1, L"Nordwind"}})));
    EXPECT_EQ(t.color, 0xfff0f0f0u);
    EXPECT_EQ(t.firstColumn, std::wstring(TextEncodeId(63455)));
    // The first number is the sum of stats 0 and 3, here 3 + 6 = 9. Stats 1 and 2 follow unchanged
    // as 4 and 5.
    EXPECT_EQ(t.record, std::wstring(TextEncode(59857, {{TEXT_PARAM_NUM1, 9u},
                                                        {TEXT_PARAM_NUM1 + 1, 4u},
                                                        {TEXT_PARAM_NUM1 + 2, 5u}})));
    // The rating is stat 5, and stat 4 is passed as a string padded to three digits, so 7 becomes
    // 007.
    EXPECT_EQ(t.rating, std::wstring(TextEncode(59855, {{TEXT_PARAM_NUM1, 1200u}, {TEXT_PARAM_STR1, L"007"}})));
    EXPECT_EQ(t.status, std::wstring(TextEncodeId(63121)));
    // Running, category 2: grey, the name wrapped; a tag and a name number.
    p.tag = L"TAG";
    p.nameNumber = 4;
    p.firstColumn = 2;
    AtnPartyRowGetTexts(p, 2, ATN_STATE_RUNNING, &t);
    EXPECT_EQ(t.color, 0xffa0a0a0u);
    // With a tag set, the name and the tag are first joined in text 2654. That result is then
    // nested in the outer text together with the name number 4.
    const std::wstring named = TextEncode(2654, {{TEXT_PARAM_STR1, L"Nordwind"}, {TEXT_PARAM_STR1 + 1, L"TAG"}});
    EXPECT_EQ(t.name, std::wstring(TextEncode(61757, {{TEXT_PARAM_CODED1, named.c_str()}, {TEXT_PARAM_NUM1, 4u}})));
    EXPECT_EQ(t.firstColumn, std::wstring(TextEncode(4, {{TEXT_PARAM_NUM1, 2u}})));
    // Category 1 reads stat set B.
    p.nameNumber = 0;
    AtnPartyRowGetTexts(p, 1, ATN_STATE_RUNNING, &t);
    EXPECT_EQ(t.color, 0xfff0f0f0u);
    // With the name number back at 0 the tagged name goes into text 64873, which has no number
    // parameter.
    EXPECT_EQ(t.name, std::wstring(TextEncode(64873, {{TEXT_PARAM_CODED1, named.c_str()}})));
    // Set B follows the same sum as set A: 30 + 14 = 44, then 12 and 13.
    EXPECT_EQ(t.record, std::wstring(TextEncode(59857, {{TEXT_PARAM_NUM1, 44u},
                                                        {TEXT_PARAM_NUM1 + 1, 12u},
                                                        {TEXT_PARAM_NUM1 + 2, 13u}})));
    // Statuses: the table, and none outside it.
    const uint32_t statuses[][2] = {{1, 61760}, {2, 61761}, {3, 61762}, {4, 61763}, {5, 63121}, {6, 63126},
                                    {7, 61764}, {8, 61765}, {9, 63123}, {10, 63122}, {11, 100298}, {12, 63125},
                                    {13, 63247}, {0, 100298}, {14, 100298}, {0xFFFFFFFF, 100298}};
    // Status 11 lies between known statuses and still has no text of its own. It gives 100298,
    // just like 0, 14 and the largest 32-bit value.
    for (const auto& s : statuses)
        EXPECT_EQ(AtnPartyStatusText(s[0]), s[1]) << s[0];
    // The title of category 2 depends on the state as well: 73509 while running and 73508 once
    // finished.
    EXPECT_EQ(AtnPartyCategoryGetTitle(1, ATN_STATE_RUNNING), 73507u);
    EXPECT_EQ(AtnPartyCategoryGetTitle(2, ATN_STATE_RUNNING), 73509u);
    EXPECT_EQ(AtnPartyCategoryGetTitle(2, ATN_STATE_FINISHED), 73508u);
}

// The instance memory is one shared object that must be created before use and destroyed
// afterwards. This test runs through its whole life in order, so the steps cannot be rearranged.
TEST_F(AtnRecordTest, ContextRemembersBoundedAndResets) {
    // No context may exist at this point, and the second create below must assert as well. A
    // context left behind by another test would break both expectations.
    EXPECT_ASSERTS(AtnContextGetInstance(1), "s_context");
    AtnContextCreate();
    EXPECT_ASSERTS(AtnContextCreate(), "!s_context");
    // An id without a remembered instance gives 0, which the window takes to mean that nothing is
    // stored.
    EXPECT_EQ(AtnContextGetInstance(7), 0u);
    AtnContextSetInstance(7, 4);
    AtnContextSetInstance(0x7FFFFFFF, 2);
    EXPECT_EQ(AtnContextGetInstance(7), 4u);
    EXPECT_EQ(AtnContextGetInstance(0x7FFFFFFF), 2u);
    // A hostile run of ids: the memory stays at its ceiling and keeps the
    // most recently set.
    for (uint32_t id = 1; id <= ATN_CONTEXT_MAX + 50; ++id)
        AtnContextSetInstance(0x7FFFF000 + id, 1);
    EXPECT_EQ(AtnContextGetCount(), ATN_CONTEXT_MAX);
    EXPECT_EQ(AtnContextGetInstance(7), 0u);
    EXPECT_EQ(AtnContextGetInstance(0x7FFFF000 + ATN_CONTEXT_MAX + 50), 1u);
    AtnContextReset();
    EXPECT_EQ(AtnContextGetCount(), 0u);
    // Destroying the context lets a later create succeed, since creating asserts while one exists.
    AtnContextDestroy();
}

// The preference list holds two entries whose order is the reverse of their client values: index 0
// maps to 1 and index 1 to 0. Code must go through the table and not use the index as the value.
TEST_F(AtnRecordTest, PartySortValuesArePlainThenPaired) {
    const PrefMapping* table = nullptr;
    uint32_t count = 0;
    GmGetPairTable(0, &table, &count);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(table[0].clientValue, 1u);
    EXPECT_EQ(table[1].clientValue, 0u);
    const PrefMapping* own = nullptr;
    AtnGetPartySortValues(&own, &count);
    // The pointers themselves are compared, so all three ways to get the list must return the same
    // table and not equal copies.
    EXPECT_EQ(own, table);
    // The preference system reads the same list for value preference 0.
    PrefMapping const* viaPrefs = nullptr;
    uint32_t prefCount = 0;
    UiGetPrefMapping(PREF_VALUE_AUTO_TOURN_PARTY_SORT, &viaPrefs, &prefCount);
    EXPECT_EQ(viaPrefs, table);
    EXPECT_EQ(prefCount, 2u);
}

}  // namespace
