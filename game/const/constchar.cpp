// Professions, attributes and the character tables. Titles and heroes are
// generated (consteffectdata.cpp); the rest is fixed here.
#include "game/const/constchar.h"

#include <cstddef>

#include "base/os/oserr.h"
#include "base/rtl/time.h"
#include "game/const/constdata.h"

namespace {

// Position is the key here: the ConstAttrib accessors index s_attrib directly by id and do not
// read attribId, so row n must describe attribute n. A profession of 11 marks a row that no
// profession owns.
struct AttribData {
    uint32_t profession;
    uint32_t attribId;
    uint32_t nameText;
    uint32_t descText;
    uint32_t primary;
};

// Attributes 0-36 have the name and description texts 2078 + 2 x id and the
// next one.
#define ATTRIB_036(prof, id, primary) {prof, id, 2078 + 2 * (id), 2079 + 2 * (id), primary}
// The macro rows derive both text ids from the id: attribute 36 gets 2078 + 72 = 2150 and 2079 +
// 72 = 2151. From 37 on the texts lie in other ranges, so those rows spell them out. Changing an
// owner here means moving the id in s_attribByProfession too, since the search there relies on
// ascending owners.
const AttribData s_attrib[CHAR_ATTRIBS] = {
    ATTRIB_036(5, 0, 1),  ATTRIB_036(5, 1, 0),  ATTRIB_036(5, 2, 0),  ATTRIB_036(5, 3, 0),
    ATTRIB_036(4, 4, 0),  ATTRIB_036(4, 5, 0),  ATTRIB_036(4, 6, 1),  ATTRIB_036(4, 7, 0),
    ATTRIB_036(6, 8, 0),  ATTRIB_036(6, 9, 0),  ATTRIB_036(6, 10, 0), ATTRIB_036(6, 11, 0),
    ATTRIB_036(6, 12, 1), ATTRIB_036(3, 13, 0), ATTRIB_036(3, 14, 0), ATTRIB_036(3, 15, 0),
    ATTRIB_036(3, 16, 1), ATTRIB_036(1, 17, 1), ATTRIB_036(1, 18, 0), ATTRIB_036(1, 19, 0),
    ATTRIB_036(1, 20, 0), ATTRIB_036(1, 21, 0), ATTRIB_036(2, 22, 0), ATTRIB_036(2, 23, 1),
    ATTRIB_036(2, 24, 0), ATTRIB_036(2, 25, 0), ATTRIB_036(11, 26, 0), ATTRIB_036(11, 27, 0),
    ATTRIB_036(11, 28, 0), ATTRIB_036(7, 29, 0), ATTRIB_036(7, 30, 0), ATTRIB_036(7, 31, 0),
    ATTRIB_036(8, 32, 0), ATTRIB_036(8, 33, 0), ATTRIB_036(8, 34, 0), ATTRIB_036(7, 35, 1),
    ATTRIB_036(8, 36, 1),
    {9, 37, 36640, 36641, 0},   {9, 38, 36642, 36643, 0},   {9, 39, 36644, 36645, 0},
    {9, 40, 36646, 36647, 1},   {10, 41, 36648, 36649, 0},  {10, 42, 36650, 36651, 0},
    {10, 43, 36652, 36653, 0},  {10, 44, 36654, 36655, 1},  {11, 45, 100255, 100256, 0},
    {11, 46, 100257, 100258, 0}, {11, 47, 100259, 100260, 0}, {11, 48, 100261, 100262, 0},
    {11, 49, 100263, 100264, 0}, {11, 50, 100265, 100266, 0},
};
#undef ATTRIB_036

// The attributes sorted by owner, in the order the profession walk gives
// within each profession.
const uint8_t s_attribByProfession[CHAR_ATTRIBS] = {
    20, 21, 17, 19, 18,  // 1
    25, 22, 23, 24,      // 2
    16, 15, 13, 14,      // 3
    6, 7, 5, 4,          // 4
    0, 3, 1, 2,          // 5
    11, 8, 10, 9, 12,    // 6
    31, 35, 29, 30,      // 7
    36, 32, 34, 33,      // 8
    37, 39, 40, 38,      // 9
    44, 41, 43, 42,      // 10
    27, 26, 28, 45, 46, 47, 48, 49, 50,  // none
};

// Row 0 belongs to profession 0 (none), so this table and the next three are indexed by the
// profession itself. The appearance tables further down have no such row and use profession - 1.
const uint32_t s_charProfession[CHAR_PROFESSIONS] = {
    2040, 2041, 2042, 2043, 2044, 2045, 2046, 2047, 2048, 31548, 31549};
const uint32_t s_charProfessionText[CHAR_PROFESSIONS] = {
    2058, 2059, 2060, 2061, 2062, 2063, 2064, 2065, 2066, 31550, 31551};
const uint32_t s_charProfessionAbbrev[CHAR_PROFESSIONS] = {
    2049, 2050, 2051, 2052, 2053, 2054, 2055, 2056, 2057, 31553, 31554};
// These numbers are not the race numbers of the appearance tables: professions 7 and 8 have
// chapter 2 but race 1, and 9 and 10 have chapter 3 but race 2.
const uint32_t s_profChapter[CHAR_PROFESSIONS] = {0, 0, 0, 0, 0, 0, 0, 2, 2, 3, 3};

const uint32_t s_charCondition[] = {24968, 24970, 24972, 24974, 24976, 24978, 24980, 24982, 24984};
// Entries 7 and 13 share text 2009, so a text id does not always lead back to a single damage
// index.
const uint32_t s_charDamage[] = {2001, 2002, 2003, 2004, 2006, 2007, 2008,
                                 2009, 2010, 2012, 2013, 2005, 2011, 2009};
// Parallel to s_charDamage, with each id 13 higher (2001 and 2014, 2005 and 2018). An entry added
// to one table needs its partner at the same position in the other.
const uint32_t s_charDamageAlt[] = {2014, 2015, 2016, 2017, 2019, 2020, 2021,
                                    2022, 2023, 2025, 2026, 2018, 2024, 2022};
const uint32_t s_charFaction[] = {27709, 27710, 27711, 95122};
const uint32_t s_charKind[] = {2039, 2028, 2038, 2035, 2036, 2033,
                               2031, 2037, 2029, 2030, 2032, 2034};
// Parallel to s_charKind in the same order, with each id 369 higher: 2039 pairs with 2408.
const uint32_t s_charKindSlaying[] = {2408, 2397, 2407, 2404, 2405, 2402,
                                      2400, 2406, 2398, 2399, 2401, 2403};
// Indexed by medal; 0 (none) is asserted against.
const uint32_t s_charMissionMedal[] = {0, 33633, 33635, 33634};

// Takes the array by reference so that N is deduced from its type. A plain pointer does not match
// and fails to compile, which keeps the bounds in the asserts tied to the real table sizes.
template <typename T, std::size_t N>
constexpr uint32_t ArrSize(const T (&)[N]) {
    return (uint32_t)N;
}

// ---------------------------------------------------------------------------
// Appearance.

constexpr uint32_t PROFS = 10;  // professions 1..10, column profession - 1

// Counts of properties 0, 1, 2 and 7 by race, sex and profession.
const uint8_t s_count0[CHAR_APPEARANCE_RACES][CHAR_APPEARANCE_SEXES][PROFS] = {
    {{9, 11, 10, 11, 12, 11, 0, 0, 0, 0}, {16, 13, 11, 15, 13, 12, 0, 0, 0, 0}},
    {{7, 7, 7, 7, 7, 7, 7, 7, 0, 0}, {7, 7, 7, 7, 7, 8, 7, 7, 0, 0}},
    {{8, 8, 8, 8, 8, 8, 0, 0, 10, 8}, {8, 8, 8, 8, 8, 8, 0, 0, 9, 9}},
};
// A zero means the race offers the profession nothing: 7 and 8 have choices only in race 1, 9 and
// 10 only in race 2, and 1..6 in all three. For professions 1..6 the rows of races 1 and 2 must
// equal the count fields in s_lists1, or an index below the count here could fail the assert in
// AppearanceStored. The tables for properties 2 and 7 are tied to their lists in the same way.
const uint8_t s_count1[CHAR_APPEARANCE_RACES][PROFS] = {
    {8, 7, 5, 11, 8, 10, 0, 0, 0, 0},
    {8, 8, 5, 11, 8, 10, 7, 7, 0, 0},
    {16, 16, 16, 16, 16, 16, 0, 0, 16, 16},
};
const uint8_t s_count2[CHAR_APPEARANCE_RACES][CHAR_APPEARANCE_SEXES][PROFS] = {
    {{9, 10, 12, 9, 8, 9, 0, 0, 0, 0}, {10, 10, 10, 11, 10, 9, 0, 0, 0, 0}},
    {{9, 8, 8, 8, 8, 9, 8, 9, 0, 0}, {10, 10, 10, 10, 10, 10, 10, 10, 0, 0}},
    {{9, 9, 10, 10, 9, 9, 0, 0, 11, 12}, {9, 9, 8, 11, 9, 9, 0, 0, 13, 11}},
};
const uint8_t s_count7[CHAR_APPEARANCE_RACES][PROFS] = {
    {8, 7, 7, 7, 6, 9, 0, 0, 0, 0},
    {7, 7, 6, 6, 6, 6, 6, 7, 0, 0},
    {8, 8, 8, 8, 8, 8, 0, 0, 8, 8},
};

// The stored values of races 1 and 2 of professions 1..6, in the order
// character creation offers them, and the size of the stored space.
constexpr uint32_t LIST_MAX = 16;
// Slot r of both arrays describes race r + 1; race 0 needs no list because its choice index is the
// stored value. Unused places in values are zero, and 0 is also a real stored value, so a scan
// must stop at count. The total covers the values of all three races, not the sum of the two
// counts.
struct RaceLists {
    uint8_t count[2];
    uint8_t values[2][LIST_MAX];
    uint8_t total;
};
// Profession 1 shows the layout: race 0 owns 0..7, race 1 offers those same eight values in
// another order, and race 2 adds 8..23, which makes the total 24. In other rows race 1 mixes
// reused and new values.
const RaceLists s_lists1[6] = {
    {{8, 16}, {{5, 2, 0, 6, 3, 1, 4, 7}, {8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23}}, 24},
    {{8, 16}, {{7, 8, 4, 0, 2, 3, 9, 10}, {11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26}}, 27},
    {{5, 16}, {{5, 6, 3, 7, 1}, {8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23}}, 24},
    {{11, 16}, {{3, 2, 4, 8, 6, 1, 7, 0, 11, 10, 9}, {12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27}}, 28},
    {{8, 16}, {{8, 7, 9, 10, 5, 11, 12, 13}, {14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29}}, 30},
    {{10, 16}, {{10, 0, 4, 2, 11, 12, 1, 13, 6, 5}, {14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29}}, 30},
};
// Indexed by profession first and sex second, the reverse of s_count2. Lists may repeat a value of
// race 0: for profession 3, sex 0, both begin with 0, which reads back as race 0.
const RaceLists s_lists2[6][CHAR_APPEARANCE_SEXES] = {
    {{{9, 9}, {{9, 10, 11, 12, 13, 14, 15, 16, 17}, {18, 0, 19, 20, 21, 22, 23, 24, 25}}, 26},
     {{10, 9}, {{10, 11, 12, 13, 14, 15, 16, 17, 18, 19}, {20, 21, 22, 23, 24, 25, 26, 27, 28}}, 29}},
    {{{8, 9}, {{10, 11, 12, 13, 14, 15, 16, 17}, {18, 19, 20, 21, 22, 23, 24, 25, 26}}, 27},
     {{10, 9}, {{10, 11, 12, 13, 14, 15, 16, 17, 18, 19}, {20, 21, 22, 23, 24, 25, 26, 27, 28}}, 29}},
    {{{8, 10}, {{0, 12, 13, 14, 15, 16, 17, 18}, {0, 19, 20, 21, 22, 23, 24, 25, 26, 27}}, 28},
     {{10, 8}, {{10, 11, 12, 13, 14, 15, 4, 16, 17, 18}, {19, 20, 21, 4, 22, 23, 24, 25}}, 26}},
    {{{8, 10}, {{9, 10, 11, 12, 13, 14, 15, 16}, {17, 18, 19, 20, 21, 22, 23, 24, 25, 26}}, 27},
     {{10, 11}, {{11, 12, 13, 14, 15, 16, 17, 18, 19, 20}, {21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31}}, 32}},
    {{{8, 9}, {{8, 9, 10, 11, 12, 13, 14, 15}, {16, 17, 18, 19, 20, 21, 22, 23, 24}}, 25},
     {{10, 9}, {{10, 11, 12, 13, 14, 15, 16, 17, 18, 19}, {20, 21, 22, 23, 24, 25, 26, 27, 28}}, 29}},
    {{{9, 9}, {{9, 10, 11, 12, 13, 14, 15, 16, 17}, {18, 19, 20, 21, 22, 23, 24, 25, 26}}, 27},
     {{10, 9}, {{9, 10, 11, 12, 13, 14, 15, 16, 17, 18}, {19, 20, 21, 22, 23, 24, 25, 26, 27}}, 28}},
};
// In the row of profession 5, value 6 is both the first choice of race 1 and the last of race 2.
// It lies outside race 0's 0..5, so a lookup reports race 1.
const RaceLists s_lists7[6] = {
    {{7, 8}, {{8, 9, 10, 11, 12, 0, 13}, {14, 15, 16, 17, 18, 19, 20, 21}}, 22},
    {{7, 8}, {{7, 8, 9, 10, 11, 0, 12}, {13, 14, 15, 16, 17, 18, 19, 20}}, 21},
    {{6, 8}, {{7, 8, 9, 10, 11, 0}, {12, 13, 14, 15, 16, 17, 18, 19}}, 20},
    {{6, 8}, {{7, 8, 9, 10, 11, 0}, {12, 13, 14, 15, 16, 17, 18, 19}}, 20},
    {{6, 8}, {{6, 7, 8, 9, 10, 0}, {11, 12, 13, 14, 15, 16, 17, 6}}, 18},
    {{6, 8}, {{9, 10, 11, 12, 13, 0}, {14, 15, 16, 17, 18, 19, 20, 21}}, 22},
};

// One property's tables for a profession (and sex).
struct Property {
    uint32_t race0Count;     // professions 1..6: the choices of race 0
    const RaceLists* lists;  // professions 1..6
    uint32_t ownRaceTotal;   // professions 7..10: the count of their own race
    bool boundedOwnRace;     // professions 7..10: values at or above the total pass unchanged
};

// Callers subtract 1 from the profession to get a column, and with an unsigned 0 that would wrap
// to a huge index. Both ends are therefore checked before any table is read.
void AssertProfession(uint32_t profession) {
    ASSERT(profession);
    ASSERT(profession < CHAR_PROFESSIONS);
}

// Meaningful for professions 7..10 only. Professions 1..6 would also get 1 although they have all
// three races, so callers check the range or the absence of lists first.
uint32_t OwnRace(uint32_t profession) {
    return profession <= 8 ? 1 : 2;
}

// Gathers the tables of property 1, 2 or 7 so that the lookups below need no cases of their own. A
// null lists pointer is the sign of professions 7..10, whose stored value is simply the index in
// their one race. For professions 1..6 ownRaceTotal and boundedOwnRace may be filled in too, but
// they are not read while lists is set.
Property GetProperty(uint32_t appearance, uint32_t profession, uint32_t sex) {
    AssertProfession(profession);
    const uint32_t p = profession - 1;
    const uint32_t race = profession >= 7 ? OwnRace(profession) : 0;
    Property prop = {};
    switch (appearance) {
    case 1:
        prop.race0Count = s_count1[0][p];
        prop.ownRaceTotal = s_count1[race][p];
        prop.lists = profession <= 6 ? &s_lists1[p] : nullptr;
        break;
    case 2:
        // Sex is checked only here because the tables of the other properties have no such
        // dimension; their wrappers pass 0.
        ASSERT(sex <= 1);
        prop.race0Count = s_count2[0][sex][p];
        prop.ownRaceTotal = s_count2[race][sex][p];
        prop.lists = profession <= 6 ? &s_lists2[p][sex] : nullptr;
        prop.boundedOwnRace = true;
        break;
    // Property 7 lands here; the wrappers in this file pass nothing but 1, 2 and 7.
    default:
        prop.race0Count = s_count7[0][p];
        prop.ownRaceTotal = s_count7[race][p];
        prop.lists = profession <= 6 ? &s_lists7[p] : nullptr;
        break;
    }
    return prop;
}

// Translates a stored value back to a race and an index. The order of the tests decides who owns a
// shared value: race 0 first, then race 1, then race 2. The index is written on every path, while
// the race is written only on a match, so a caller can preset it to detect or default an uncovered
// value.
void AppearanceRace(uint32_t appearance, uint32_t stored, uint32_t profession, uint32_t sex,
                    uint32_t* index, uint32_t* race) {
    ASSERT(index);
    ASSERT(race);
    const Property prop = GetProperty(appearance, profession, sex);
    // The largest total is 32 (property 2 of profession 4, sex 1), so this limit cuts off no value
    // that the tables define.
    if (stored >= 32)
        stored = 0;
    *index = stored;
    // With one race there is nothing to search. Property 2 leaves the race alone from the total
    // upwards: profession 7, sex 0 has 8 choices, so 7 gives race 1 and 8 gives none. Properties 1
    // and 7 set the race for any value.
    if (!prop.lists) {
        if (!prop.boundedOwnRace || stored < prop.ownRaceTotal)
            *race = OwnRace(profession);
        return;
    }
    // Must come before the list scan, since lists repeat values of race 0. Hair value 5 of
    // profession 1 is race 0, index 5, although it also heads the list of race 1.
    if (stored < prop.race0Count) {
        *race = 0;
        return;
    }
    if (stored >= prop.lists->total)
        return;
    // Hair value 9 of profession 2 is past race 0's seven choices and below the total of 27; it
    // sits at position 6 of the first list, giving race 1, index 6.
    for (uint32_t r = 0; r < 2; ++r) {
        for (uint32_t i = 0; i < prop.lists->count[r]; ++i) {
            if (prop.lists->values[r][i] == stored) {
                *race = r + 1;
                *index = i;
                return;
            }
        }
    }
}

// The reverse of AppearanceRace. Two choices may share one stored value, so translating there and
// back can end in an earlier race than the one given.
uint32_t AppearanceStored(uint32_t appearance, uint32_t index, uint32_t race, uint32_t profession,
                          uint32_t sex) {
    ASSERT_TEXT(race < CHAR_APPEARANCE_RACES, "chapter < 3");
    const Property prop = GetProperty(appearance, profession, sex);
    // Race 0 and the single-race professions store the index itself. For professions 7..10 the
    // race argument therefore has no effect beyond its bound check.
    if (race == 0 || !prop.lists)
        return index;
    ASSERT(index < prop.lists->count[race - 1]);
    return prop.lists->values[race - 1][index];
}

// One past the highest stored value, across all races for professions 1..6 (28 for hair of
// profession 4) and within the own race for 7..10 (16 for hair of profession 9).
uint32_t AppearanceTotal(uint32_t appearance, uint32_t profession, uint32_t sex) {
    const Property prop = GetProperty(appearance, profession, sex);
    return prop.lists ? prop.lists->total : prop.ownRaceTotal;
}

// This is 22 whole weeks and 900 minutes after the zero of the minute count, so every week turns
// over at 15:00 UTC on the weekday of that zero.
constexpr int32_t ROTATION_START = 222660;  // minutes: the first week's start
constexpr int32_t ROTATION_WEEK = 10080;
// Nine entries here and six in the next table, so the pair of them repeats every 18 weeks. Adding
// or removing an entry shifts the result for nearly every week, as the position comes from the
// week number modulo the length.
const uint32_t s_rotationA[] = {12, 130, 25, 24, 131, 129, 23, 132, 128};
const uint32_t s_rotationB[] = {28, 9, 14, 92, 6, 30};

// The entry of the week of `minutes`; weeks before the first one count
// backwards (floored division, non-negative remainder).
uint32_t RotationEntry(int32_t minutes, const uint32_t* table, int32_t length) {
    // Widened to 64 bits first, because subtracting the start from a very low minute count would
    // overflow 32 bits.
    const int64_t offset = (int64_t)minutes - ROTATION_START;
    // C++ division truncates toward zero, so minute 222659 (offset -1) gives week 0 with remainder
    // -1. The correction makes it week -1; without it, week 0 would last two weeks.
    int64_t week = offset / ROTATION_WEEK;
    if (offset % ROTATION_WEEK < 0)
        --week;
    // The remainder keeps the sign of the week: week -1 gives -1, which becomes 8 in a table of
    // nine, its last entry.
    int64_t entry = week % length;
    if (entry < 0)
        entry += length;
    return table[entry];
}

}  // namespace

uint32_t ConstAttribGetProfession(uint32_t attr) {
    ASSERT_TEXT(attr < CHAR_ATTRIBS, "index < arrsize(s_attrib)");
    return s_attrib[attr].profession;
}

uint32_t ConstAttribGetNameText(uint32_t attr) {
    ASSERT_TEXT(attr < CHAR_ATTRIBS, "index < arrsize(s_attrib)");
    return s_attrib[attr].nameText;
}

uint32_t ConstAttribGetDescText(uint32_t attr) {
    ASSERT_TEXT(attr < CHAR_ATTRIBS, "index < arrsize(s_attrib)");
    return s_attrib[attr].descText;
}

uint32_t ConstAttribGetFlag(uint32_t attr) {
    ASSERT_TEXT(attr < CHAR_ATTRIBS, "index < arrsize(s_attrib)");
    return s_attrib[attr].primary;
}

// The first call finds the start of the profession's run by binary search; later calls only step
// through it. The cursor belongs to the profession it was started with, since a nonzero cursor is
// not searched again.
uint32_t ConstAttribFindByProfession(uint32_t profession, uint32_t* cursor) {
    ASSERT(cursor);
    // The cursor is one past the view position of the next attribute.
    if (!*cursor) {
        // Finds the first position whose owner is not below the profession. Profession 5 gives low
        // = 17, so the cursor becomes 18; the added 1 keeps a started walk distinct from the
        // initial 0, even for a run at position 0.
        uint32_t low = 0, high = CHAR_ATTRIBS;
        while (low < high) {
            const uint32_t mid = (low + high) / 2;
            if (s_attrib[s_attribByProfession[mid]].profession < profession)
                low = mid + 1;
            else
                high = mid;
        }
        *cursor = low + 1;
    }
    // Ends the walk at the table's end or at the next owner, which also covers professions with no
    // run, such as 0 and 12. The cursor stays put, so further calls return CHAR_ATTRIBS again.
    const uint32_t at = *cursor - 1;
    if (at >= CHAR_ATTRIBS || s_attrib[s_attribByProfession[at]].profession != profession)
        return CHAR_ATTRIBS;
    ++*cursor;
    return s_attribByProfession[at];
}

uint32_t ConstCharGetProfessionName(uint32_t profession) {
    ASSERT_TEXT(profession < CHAR_PROFESSIONS, "profession < arrsize(s_charProfession)");
    return s_charProfession[profession];
}

uint32_t ConstCharGetProfessionText(uint32_t profession) {
    ASSERT_TEXT(profession < CHAR_PROFESSIONS, "profession < arrsize(s_charProfessionText)");
    return s_charProfessionText[profession];
}

uint32_t ConstCharGetProfessionAbbrev(uint32_t profession) {
    ASSERT_TEXT(profession < CHAR_PROFESSIONS, "profession < arrsize(s_charProfessionAbbrev)");
    return s_charProfessionAbbrev[profession];
}

// Do not pass the result on as the chapter of ConstCharGetAppearanceCount: that argument is a race
// from 0 to 2, so 3 would assert and 2 would select the wrong race for professions 7 and 8.
uint32_t ConstCharGetProfessionChapter(uint32_t profession) {
    ASSERT_TEXT(profession < CHAR_PROFESSIONS, "profession < arrsize(s_profChapter)");
    return s_profChapter[profession];
}

uint32_t ConstCharGetConditionText(uint32_t condition) {
    ASSERT_TEXT(condition < ArrSize(s_charCondition), "condition < arrsize(s_charCondition)");
    return s_charCondition[condition];
}

uint32_t ConstCharGetDamageText(uint32_t damage) {
    ASSERT_TEXT(damage < ArrSize(s_charDamage), "damage < arrsize(s_charDamage)");
    return s_charDamage[damage];
}

uint32_t ConstCharGetDamageTextAlt(uint32_t damage) {
    ASSERT_TEXT(damage < ArrSize(s_charDamageAlt), "damage < arrsize(s_charDamage)");
    return s_charDamageAlt[damage];
}

uint32_t ConstCharGetFactionText(uint32_t faction) {
    ASSERT_TEXT(faction < ArrSize(s_charFaction), "faction < arrsize(s_charFaction)");
    return s_charFaction[faction];
}

uint32_t ConstCharGetKindText(uint32_t kind) {
    ASSERT_TEXT(kind < ArrSize(s_charKind), "kind < arrsize(s_charKind)");
    return s_charKind[kind];
}

uint32_t ConstCharGetKindSlayingText(uint32_t kind) {
    ASSERT_TEXT(kind < ArrSize(s_charKindSlaying), "kind < arrsize(s_charKindSlaying)");
    return s_charKindSlaying[kind];
}

uint32_t ConstCharGetMissionMedalText(uint32_t missionMedal) {
    // Tested apart from the upper bound because 0 is a valid position in the table but holds no
    // text.
    ASSERT(missionMedal != CHAR_MISSION_MEDAL_NONE);
    ASSERT_TEXT(missionMedal < ArrSize(s_charMissionMedal),
                "missionMedal < arrsize(s_charMissionMedal)");
    return s_charMissionMedal[missionMedal];
}

// Returns a pointer into the constant table, so the caller has nothing to free and can compare
// rows by address.
const TitleClientData* ConstTitleGet(uint32_t index) {
    ASSERT_TEXT(index < CONST_TITLES, "index < arrsize(s_titleClientData)");
    return &s_titleClientData[index];
}

const HeroClientData* ConstHeroGet(uint32_t index) {
    ASSERT_TEXT(index < CONST_HEROES, "index < arrsize(s_heroClientData)");
    return &s_heroClientData[index];
}

// The eight mercenaries occupy hero ids 28..35, all below CONST_HEROES, so the result is a valid
// index for ConstHeroGet.
uint32_t ConstCharGetMercenaryHero(uint32_t id) {
    ASSERT_TEXT(id < CONST_MERCENARY_HEROES, "id < 8");
    return 28 + id;
}

bool ConstCharTagIsNon(uint32_t tag) {
    // 'c' 'n' 'o' 'n' and 'n' 'n' 'o' 'n' as little-endian words.
    return tag == 0x6E6F6E63 || tag == 0x6E6F6E6E;
}

// All arguments are asserted before the switch, so a bad sex fails even for properties that ignore
// it. A count of 0 is a normal answer, both for properties without tables and for a race the
// profession lacks, such as race 0 with profession 7.
uint32_t ConstCharGetAppearanceCount(uint32_t appearance, uint32_t chapter, uint32_t profession,
                                     uint32_t sex) {
    ASSERT(appearance < CHAR_APPEARANCES);
    ASSERT(chapter < 3);
    ASSERT(profession);
    ASSERT(profession < CHAR_PROFESSIONS);
    ASSERT(sex <= 1);
    const uint32_t p = profession - 1;
    switch (appearance) {
    case 0: return s_count0[chapter][sex][p];
    case 1: return s_count1[chapter][p];
    case 2: return s_count2[chapter][sex][p];
    case 7: return s_count7[chapter][p];
    default: return 0;
    }
}

// The 0 passed for sex is a filler that GetProperty does not read for property 1; the wrappers for
// property 7 do the same.
void ConstCharGetAppearanceRace1(uint32_t stored, uint32_t profession, uint32_t* index,
                                 uint32_t* race) {
    AppearanceRace(1, stored, profession, 0, index, race);
}

void ConstCharGetAppearanceRace2(uint32_t stored, uint32_t profession, uint32_t sex,
                                 uint32_t* index, uint32_t* race) {
    AppearanceRace(2, stored, profession, sex, index, race);
}

void ConstCharGetAppearanceRace7(uint32_t stored, uint32_t profession, uint32_t* index,
                                 uint32_t* race) {
    AppearanceRace(7, stored, profession, 0, index, race);
}

uint32_t ConstCharGetAppearanceStored1(uint32_t index, uint32_t race, uint32_t profession) {
    return AppearanceStored(1, index, race, profession, 0);
}

uint32_t ConstCharGetAppearanceStored2(uint32_t index, uint32_t race, uint32_t profession,
                                       uint32_t sex) {
    return AppearanceStored(2, index, race, profession, sex);
}

uint32_t ConstCharGetAppearanceStored7(uint32_t index, uint32_t race, uint32_t profession) {
    return AppearanceStored(7, index, race, profession, 0);
}

uint32_t ConstCharGetAppearanceTotal1(uint32_t profession) {
    return AppearanceTotal(1, profession, 0);
}

uint32_t ConstCharGetAppearanceTotal2(uint32_t profession, uint32_t sex) {
    return AppearanceTotal(2, profession, sex);
}

uint32_t ConstCharGetAppearanceTotal7(uint32_t profession) {
    return AppearanceTotal(7, profession, 0);
}

// Depends on its argument alone, which lets a caller ask about past or future weeks without
// touching the clock.
uint32_t ConstCharGetWeeklyRotationAAt(int32_t minutes) {
    return RotationEntry(minutes, s_rotationA, (int32_t)ArrSize(s_rotationA));
}

uint32_t ConstCharGetWeeklyRotationBAt(int32_t minutes) {
    return RotationEntry(minutes, s_rotationB, (int32_t)ArrSize(s_rotationB));
}

// Reads the clock on each call, so two calls around a week's turn can differ. Code that needs both
// rotations for one moment should take the minutes once and use the At versions.
uint32_t ConstCharGetWeeklyRotationA() {
    return ConstCharGetWeeklyRotationAAt(TimeGetMinutes());
}

uint32_t ConstCharGetWeeklyRotationB() {
    return ConstCharGetWeeklyRotationBAt(TimeGetMinutes());
}
