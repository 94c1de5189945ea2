// The skill helpers: a skill-bar slot turned into a skill use, whether a
// skill may be used on the current map, the rank at which an agent uses a
// skill, and the texts every skill window shows (description, type name,
// attribute name, quarters). They keep no state; they read the skill table,
// the character and mission clients, the selection and two preferences
// (gmskworld.h). Texts are scratch coded strings. Game thread only.
#pragma once

#include <cstdint>

#include "engine/text/text.h"

// Preferences the skill windows read.
enum : uint32_t {
    GM_SKILL_PREF_FLAG_CONCISE = 50,    // concise skill descriptions
    GM_SKILL_PREF_FLAG_HIDE_TIPS = 52,  // no tooltips over the skill bar
    GM_SKILL_PREF_VALUE_SEALED_SEED = 34,
};
// Key actions: the modifier of a skill use (and of a hero's slot click),
// the one that suppresses the game view's actions, and the first of the
// eight skill-slot actions.
enum : uint32_t {
    GM_SKILL_KEY_ACTION_MODIFIER = 148,
    GM_SKILL_KEY_ACTION_SLOT_FIRST = 164,
    GM_SKILL_KEY_ACTION_SUPPRESS = 208,
};
// Text ids of the answers: the empty text, no type text, a gap in a table.
enum : uint32_t {
    GM_SKILL_TEXT_EMPTY = 1,
    GM_SKILL_TEXT_NO_TYPE = 1,
    GM_SKILL_TEXT_UNKNOWN = 3,
};

// Uses the skill in slot (below 8) of agent, the controlled character, on
// the target its rule picks: 0 for an empty slot (nothing sent), else the
// character client's answer. Agent 0, slot 8 or more and another agent than
// the controlled one are fatal.
uint32_t GmSkillUseHotkey(uint32_t agent, uint32_t slot);
// Whether a key bound to the modifier action is down (never while the
// player observes).
bool GmSkillIsModifierHeld();
// Whether the skill (0 allowed) may be used on the current map.
bool GmSkillIsUsableHere(uint32_t skill);
// The rank 0..15 at which the agent uses the skill (both non-zero).
uint32_t GmSkillGetAgentRank(uint32_t skill, uint32_t agent);

// The whole description over ranks lowRank..highRank, concise when concise
// is non-zero.
const CodedString* GmSkillGetDescription(uint32_t skill, uint32_t lowRank, uint32_t highRank, uint32_t concise);
// Over ranks 0..12 (0..15 for a title skill), and at one rank; both concise
// as preference flag 50 says.
const CodedString* GmSkillGetDescriptionRange(uint32_t skill);
const CodedString* GmSkillGetDescriptionAtRank(uint32_t skill, uint32_t rank);
// The text id of the skill's type name: GM_SKILL_TEXT_NO_TYPE when it has
// none, GM_SKILL_TEXT_UNKNOWN for a gap in the tables (logged). plain drops
// the elite, touch and half-range variants.
uint32_t GmSkillGetTypeText(uint32_t skill, bool plain);
const CodedString* GmSkillGetTypeName(uint32_t skill);
// The name of the attribute that ranks the skill; the empty text without one.
const CodedString* GmSkillGetAttributeText(uint32_t skill);
float GmSkillGetActivation(uint32_t skill);
// A value (>= 0) in quarters: the whole part as a number and the fraction
// as one character (a positive value never reads as nothing).
const CodedString* GmSkillFormatQuarters(float value);

// The two tables behind GmSkillGetTypeText.
uint32_t GmSkillTypeGetText(uint32_t type, uint32_t flags, uint32_t skill);
uint32_t GmSkillAttackGetTypeText(uint32_t weaponCompat, uint32_t combo, uint32_t flags, uint32_t skill);
// Appends one scaled number over the ranks to buffer (coloured when it
// varies with the rank).
void GmSkillAppendParamText(TextWordArray* buffer, int32_t base, int32_t max, uint32_t lowRank, uint32_t highRank);
