// The character side of the rules: professions, attributes and which
// profession owns each, titles, heroes, short text tables, the appearance
// choices of character creation with their translation between races, the
// weekly rotations and the mercenary heroes. Constant for the whole process.
//
// Every accessor asserts its bounds: an index out of range is the caller's
// fault. Values from servers or files are checked by their reader first.
#pragma once

#include <cstdint>

#include "game/const/constskill.h"

constexpr uint32_t CHAR_PROFESSIONS = 11;   // 0 = none, 1..10
constexpr uint32_t CHAR_APPEARANCES = 8;    // properties of the packed appearance word
constexpr uint32_t CHAR_APPEARANCE_RACES = 3;
constexpr uint32_t CHAR_APPEARANCE_SEXES = 2;
constexpr uint32_t CONST_HEROES = 38;
constexpr uint32_t CONST_MERCENARY_HEROES = 8;
// The owner value of attributes no profession owns (ConstAttribGetProfession).
constexpr uint32_t CHAR_ATTRIB_UNOWNED = 11;

// ---------------------------------------------------------------------------
// Attributes (below CHAR_ATTRIBS; each asserts "index < arrsize(s_attrib)").

uint32_t ConstAttribGetProfession(uint32_t attr);  // 1..10, CHAR_ATTRIB_UNOWNED
uint32_t ConstAttribGetNameText(uint32_t attr);
uint32_t ConstAttribGetDescText(uint32_t attr);
uint32_t ConstAttribGetFlag(uint32_t attr);         // 1: the profession's primary attribute

// Walks a profession's attributes (1..10, or CHAR_ATTRIB_UNOWNED for those
// of none): start with *cursor 0; each call returns the next attribute id
// and advances the cursor, then CHAR_ATTRIBS when none is left.
uint32_t ConstAttribFindByProfession(uint32_t profession, uint32_t* cursor);

// ---------------------------------------------------------------------------
// Professions (below CHAR_PROFESSIONS) and short text tables: text ids.

uint32_t ConstCharGetProfessionName(uint32_t profession);
uint32_t ConstCharGetProfessionText(uint32_t profession);
uint32_t ConstCharGetProfessionAbbrev(uint32_t profession);
// The chapter of a profession: 0 for 0..6, 2 for 7 and 8, 3 for 9 and 10.
uint32_t ConstCharGetProfessionChapter(uint32_t profession);

uint32_t ConstCharGetConditionText(uint32_t condition);      // below 9
uint32_t ConstCharGetDamageText(uint32_t damage);            // below 14
uint32_t ConstCharGetDamageTextAlt(uint32_t damage);         // below 14
uint32_t ConstCharGetFactionText(uint32_t faction);          // below 4
uint32_t ConstCharGetKindText(uint32_t kind);                // below 12
uint32_t ConstCharGetKindSlayingText(uint32_t kind);         // below 12
uint32_t ConstCharGetMissionMedalText(uint32_t missionMedal);  // 1..3
constexpr uint32_t CHAR_MISSION_MEDAL_NONE = 0;

// ---------------------------------------------------------------------------
// Titles and heroes.

struct TitleClientData {
    uint32_t titleId;   // the row index
    uint32_t nameText;
};
// Asserts "index < arrsize(s_titleClientData)".
const TitleClientData* ConstTitleGet(uint32_t index);

struct HeroClientData {
    uint32_t heroId;  // the row index
    uint32_t value;   // 3000 for most heroes
    uint32_t fileId;  // archive file id
    uint32_t text[3];
};
// Asserts "index < arrsize(s_heroClientData)". Row 0 is empty.
const HeroClientData* ConstHeroGet(uint32_t index);

// The hero id of mercenary `id` (below CONST_MERCENARY_HEROES): 28 + id.
// Asserts "id < 8".
uint32_t ConstCharGetMercenaryHero(uint32_t id);

// True for the agent class tags 'cnon' and 'nnon' (in memory order).
bool ConstCharTagIsNon(uint32_t tag);

// ---------------------------------------------------------------------------
// Appearance choices of character creation. A race (0..2) is the set of
// looks of one chapter (the count's argument keeps the name chapter).

// The number of choices of a property (below CHAR_APPEARANCES) for a race,
// profession (1..10) and sex; 0 for properties 3 to 6.
uint32_t ConstCharGetAppearanceCount(uint32_t appearance, uint32_t chapter, uint32_t profession,
                                     uint32_t sex);

// Properties 1 (hair colour), 2 (a part of the composite model) and 7 (skin
// colour) store one value per profession (and sex for property 2) that
// covers the choices of all three races.
//
// Race: the race and the index within it of a stored value. A value of 32
// or more reads as 0; a value the races do not cover comes back as the
// index with *race left as the caller set it.
void ConstCharGetAppearanceRace1(uint32_t stored, uint32_t profession, uint32_t* index,
                                 uint32_t* race);
void ConstCharGetAppearanceRace2(uint32_t stored, uint32_t profession, uint32_t sex,
                                 uint32_t* index, uint32_t* race);
void ConstCharGetAppearanceRace7(uint32_t stored, uint32_t profession, uint32_t* index,
                                 uint32_t* race);
// Stored: the stored value of choice `index` (below the race's count) of a race.
uint32_t ConstCharGetAppearanceStored1(uint32_t index, uint32_t race, uint32_t profession);
uint32_t ConstCharGetAppearanceStored2(uint32_t index, uint32_t race, uint32_t profession,
                                       uint32_t sex);
uint32_t ConstCharGetAppearanceStored7(uint32_t index, uint32_t race, uint32_t profession);
// Total: the number of stored values.
uint32_t ConstCharGetAppearanceTotal1(uint32_t profession);
uint32_t ConstCharGetAppearanceTotal2(uint32_t profession, uint32_t sex);
uint32_t ConstCharGetAppearanceTotal7(uint32_t profession);

// ---------------------------------------------------------------------------
// Weekly rotations: the entry of the week of the clock (TimeGetMinutes), and
// of the week of a given minute count since 2001-01-01 00:00 UTC. Weeks
// start at minute 222660 + n x 10080 (n may be negative).
uint32_t ConstCharGetWeeklyRotationA();
uint32_t ConstCharGetWeeklyRotationB();
uint32_t ConstCharGetWeeklyRotationAAt(int32_t minutes);
uint32_t ConstCharGetWeeklyRotationBAt(int32_t minutes);
