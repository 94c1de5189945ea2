// The skill table: every skill's owner profession and attribute, costs,
// timings, the numbers that grow with the attribute rank, the effects it
// shows, its icon and its texts. Constant for the whole process; rows come
// from tools/tables/gen_rule_tables.py (constskilldata.cpp).
//
// Every accessor that takes an index asserts its bound: an index out of
// range is the caller's fault. Values from servers or files are checked by
// their reader before they reach these.
#pragma once

#include <cstdint>

// Row counts, each also the id space's value for none.
constexpr uint32_t CONST_SKILLS = 3433;       // skill ids; 3433 = none
constexpr uint32_t CONST_EFFECTS = 2077;      // visual effects; 2077 = none
constexpr uint32_t CHAR_ATTRIBS = 51;         // attributes; 51 = none
constexpr uint32_t CONST_TITLES = 48;         // titles; 48 = none
constexpr uint32_t CONST_SKILL_ENERGY_INDICES = 19;
constexpr uint32_t CONST_SKILL_EFFECTS = 6;
constexpr uint32_t CONST_SKILL_BAR_SLOTS = 8;
// The rank at which a scaled number reaches its maximum.
constexpr uint32_t CONST_SKILL_RANK_MAX = 15;

// Skill flags the client interprets (SkillData::flags). Bits 5-9, 11-15,
// 17-21 and 23-25 are set in the data too and carried without meaning here.
enum : uint32_t {
    SKILLFLAG_EXTRA_COST     = 0x1,        // extraCost is shown
    SKILLFLAG_TOUCH          = 0x2,        // touch range; never with SKILLFLAG_HALF_RANGE
    SKILLFLAG_ELITE          = 0x4,        // at most one on a skill bar
    SKILLFLAG_HALF_RANGE     = 0x8,
    SKILLFLAG_REPEATABLE     = 0x10,       // may stand in several slots of one bar
    SKILLFLAG_LIMITED        = 0x80000,    // at most three of these on a bar; refused in
                                           // maps whose mission flags have 0x40000
    SKILLFLAG_ALT_SKILL      = 0x400000,   // altSkill replaces it where PvP rules apply
    SKILLFLAG_KEEP_ACTION    = 0x800000,   // using it keeps the current action going
    SKILLFLAG_RESTRICTED     = 0x2000000,  // refused in maps whose mission flags have 0x40000
};

enum : uint32_t {
    SKILL_TYPE_NONE = 0,
    SKILL_TYPE_ATTACK = 14,  // uses weaponCompat and combo
    SKILL_TYPE_TITLE = 22,   // tied to a profession and a title
};

// One skill. Unsigned unless the type says otherwise.
struct SkillData {
    uint32_t skillId;            // the row index
    uint32_t auxValue;           // carried; nothing reads it
    uint32_t chapter;            // 0..5; 0 = every chapter
    uint32_t type;               // 0..29
    uint32_t flags;              // SKILLFLAG_*
    uint32_t targetRequirement;  // 0x1/0x2/0x4: target in combo state 3/1/2; 0x8/0x10: its
                                 // view's state flags 0x80/0x800
    uint32_t auxBits[3];         // carried
    uint32_t weaponCompat;       // attack skills: weapon compatibility bits; else 0
    uint8_t profession;          // 0..10; 0 = common to all
    uint8_t attribute;           // 0..50; CHAR_ATTRIBS = none
    uint8_t title;               // 0..47; CONST_TITLES = none (then the rank is the title's)
    uint32_t altSkill;           // stand-in where PvP rules apply; CONST_SKILLS = none
    uint8_t combo;               // attack skills: combo state 1..3 it leaves; 0 = none
    uint8_t targetRule;          // which agents it may be aimed at; 0 = no target
    uint8_t animVariant;         // casting animation variant; 0 = variant 2
    uint8_t useClass;            // 0..3; 1 = players learn it (store and trainer lists)
    uint8_t extraCost;           // shown only with SKILLFLAG_EXTRA_COST
    uint8_t energyIndex;         // index into the energy table
    uint8_t healthSacrifice;     // percent of maximum health; 0 = none
    uint16_t adrenaline;         // 25 units a strike; 0 = none (never with an energy cost)
    float activation;            // seconds; 0 = instant
    float aftercast;             // seconds before the next action
    int32_t value3Base, value3Max;  // third scaled number at rank 0 and 15; 0x20000 in
                                    // both: maintained with an upkeep
    uint32_t recharge;           // seconds; 0 = none; INT32_MAX = never (not shown)
    uint32_t animation;          // casting animation id; 0 = none
    uint32_t animationFallback;  // when the animation set lacks the first; 0 = none
    uint32_t auxSmall;           // carried
    int32_t value1Base, value1Max;  // first scaled number at rank 0 and 15
    int32_t value2Base, value2Max;  // second scaled number at rank 0 and 15
    float auxRange1, auxRange2;  // carried
    uint32_t effects[CONST_SKILL_EFFECTS];  // rows of the effect table; CONST_EFFECTS = none
    uint32_t icon;               // archive file id of the icon
    uint32_t iconAlt;            // icon in the alternative content set; 0 = use icon
    uint32_t nameText;           // text ids: name, full and short description
    uint32_t descText;           // (parameters 10, 11, 12: the three scaled numbers)
    uint32_t conciseText;
    // The archive paths of icon and iconAlt ("" for 0); callers choose
    // between them with MissionCliUseAltContent.
    const wchar_t* imageFile;
    const wchar_t* altImageFile;
};

// The row of a skill. Asserts "index < arrsize(s_skill)".
const SkillData* ConstSkillGet(uint32_t skill);

// The energy cost of an energy index (-1 for the last one). Asserts
// "index < arrsize(s_energyTable)".
const int32_t* ConstSkillGetEnergy(uint32_t index);

// A scaled number at an attribute or title rank: base + (max - base) x rank
// / 15, the product a 32-bit integer divided in single precision and rounded
// to the nearest integer (halves to even); below 0 gives 0. Ranks above 15
// extrapolate; the caller clamps where it must.
int32_t ConstSkillScaleValue(uint32_t rank, int32_t base, int32_t max);

// The mask of the bar's slots that conflict with placing `skill` into slot
// `hotkey` of a bar holding hotkeySkills: the same skill elsewhere (unless
// repeatable), a second elite, a third SKILLFLAG_LIMITED skill, or titles 5
// and 6 together. Asserts "skill < arrsize(s_skill)" and, for each slot,
// "hotkeySkills[s] < arrsize(s_skill)".
uint8_t ConstSkillGetHotkeyConflicts(uint32_t skill, uint32_t hotkey,
                                     const uint32_t hotkeySkills[CONST_SKILL_BAR_SLOTS]);

// 1 for the skill types that keep the character's current action going
// (3, 15, 16, 20), else 0.
uint32_t ConstSkillTypeKeepsAction(uint32_t type);
