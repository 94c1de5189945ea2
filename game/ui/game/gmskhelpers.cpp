// The skill helpers (skill.h): skill use from a slot, where a skill may be
// used, an agent's rank and the skill texts.
#include <cmath>

#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "engine/frame/frame.h"
#include "game/const/constchar.h"
#include "game/const/constdeck.h"
#include "game/const/constmission.h"
#include "game/const/constskill.h"
#include "game/ui/game/gmskworld.h"
#include "game/ui/game/skill.h"

namespace {

// Answers the interface's questions about a skill by joining its constant row with live state read
// through GmSkillWorld. GmSkillUseHotkey picks a target and passes the use on, and
// GmSkillIsUsableHere applies the map, sealed deck and chapter rules. The description functions
// feed a range of ranks into coded text, with the type line chosen by GmSkillGetTypeText from the
// tables below. Nothing is cached here: map, titles, preferences and selection are read anew on
// each call. Gaps in the type tables are logged and give GM_SKILL_TEXT_UNKNOWN.
constexpr uint32_t GM_SKILL_SLOTS = 8;
// Upper end of the range shown for skills without a title; title skills go up to
// CONST_SKILL_RANK_MAX.
constexpr uint32_t GM_SKILL_RANK_RANGE_HIGH = 12;
// The rank that a full title track would reach before the cap at CONST_SKILL_RANK_MAX.
constexpr uint32_t GM_SKILL_TITLE_RANK_SCALE = 30;
// For this type GmSkillSourceText leaves out the attribute even if the row names one.
constexpr uint32_t GM_SKILL_TYPE_NO_ATTRIBUTE_SOURCE = 8;
constexpr uint32_t GM_SKILL_TYPE_NO_TEXT_A = 17;
constexpr uint32_t GM_SKILL_TYPE_NO_TEXT_B = 18;
// Has a type text except on restricted maps, where GmSkillGetTypeText reports no type.
constexpr uint32_t GM_SKILL_TYPE_RESTRICTED = 29;
constexpr uint32_t GM_SKILL_TITLE_GLOBAL = 40;
constexpr uint32_t GM_SKILL_MAP_TYPE_ELITE_RULE = 1;
// Switches type 6 to its second pair of texts.
constexpr uint32_t GM_SKILL_FLAG_ALT_TYPE6 = 0x800000;

// Text ids of the description.
enum : uint32_t {
    // Carries a raw string inside coded text, here the colour tags and the fraction characters.
    GM_SKILL_TEXT_LITERAL = 8,
    GM_SKILL_TEXT_NUMBER = 4,
    GM_SKILL_TEXT_NUMBER_RANGE = 859,
    GM_SKILL_TEXT_SOURCE_ATTRIBUTE = 878,
    GM_SKILL_TEXT_SOURCE_TITLE = 97702,
    GM_SKILL_TEXT_WITH_TYPE = 876,
    GM_SKILL_TEXT_WITHOUT_TYPE = 877,
};

// Marks a value that changes with rank. The opening and closing tags are appended under the same
// condition, so the markup stays balanced.
const wchar_t GM_SKILL_VARYING_OPEN[] = L"<c=#8fff8f>";
const wchar_t GM_SKILL_VARYING_CLOSE[] = L"</c>";
// The fraction characters of GmSkillFormatQuarters: none, a quarter, a
// half, three quarters.
const wchar_t* const FRACTION_WCHAR_LUT[4] = {L"", L"\u00BC", L"\u00BD", L"\u00BE"};

const GmSkillWorld* GmSkillWorldGet() {
    return IGmSkillWorld();
}

}  // namespace

// True while one of the keys mapped to the modifier action is down; an observer gets false
// whatever is pressed.
bool GmSkillIsModifierHeld() {
    const GmSkillWorld* world = GmSkillWorldGet();
    if (world->isObserver())
        return false;
    // The enumeration's cursor; it has to start at 0 and keep its value between calls, since an
    // action can have more than one key.
    uint32_t index = 0;
    uint32_t osKey = 0;
    while (FrameEnumRemappedKeys(GM_SKILL_KEY_ACTION_MODIFIER, &index, &osKey)) {
        if (world->keyDown(osKey))
            return true;
    }
    return false;
}

namespace {

// Agent 0 is refused before the world is asked, so callers can pass an empty selection.
bool GmSkillRuleAccepts(uint32_t targetRule, uint32_t agent) {
    return agent && GmSkillWorldGet()->targetIsValid(targetRule, agent);
}

// The elite, half-range and touch variants a row's type takes. A flag the
// type does not take is a gap in the rule table: logged, and the type has
// no text (GM_SKILL_TEXT_UNKNOWN).
bool GmSkillTypeTakesFlags(uint32_t skill, uint32_t flags, bool eliteAllowed, bool halfAllowed, bool touchAllowed,
                           bool bothAllowed) {
    const char* refused = nullptr;
    // The first refused flag wins, so the log names one reason. The last test matters just where
    // touch and half range are each allowed alone: a type 4 skill with both flags passes the first
    // three tests and is refused by the fourth.
    if (!eliteAllowed && (flags & SKILLFLAG_ELITE))
        refused = "SKILLFLAG_ELITE";
    else if (!halfAllowed && (flags & SKILLFLAG_HALF_RANGE))
        refused = "SKILLFLAG_HALF_RANGE";
    else if (!touchAllowed && (flags & SKILLFLAG_TOUCH))
        refused = "SKILLFLAG_TOUCH";
    else if (!bothAllowed && (flags & SKILLFLAG_TOUCH) && (flags & SKILLFLAG_HALF_RANGE))
        refused = "SKILLFLAG_TOUCH with SKILLFLAG_HALF_RANGE";
    if (!refused)
        return true;
    LogMsgA(LOG_DIAGNOSTIC, "There is no string to describe skill %u's type with %s.", skill, refused);
    return false;
}

// The types with a plain and an elite text and no variants.
struct GmSkillTypeRow {
    uint32_t type;
    uint32_t plain;
    uint32_t elite;  // 0: the type has no elite form
};
// Each type has one row, since the search stops at the first match. An elite text of 0 is not
// returned as an id: GmSkillTypeGetText refuses the elite flag for such a row, type 1 for example.
const GmSkillTypeRow s_gmSkillTypeRows[] = {
    {1, 34036, 0},     {2, 931, 0},       {3, 956, 957},     {8, 940, 941},     {9, 32224, 32225},
    {11, 32222, 32223}, {12, 952, 953},   {13, 52243, 0},    {15, 944, 945},    {16, 942, 943},
    {19, 923, 924},    {20, 938, 939},    {21, 958, 959},    {23, 32219, 0},    {24, 32220, 32221},
    {25, 954, 955},    {26, 38863, 39729}, {27, 36382, 36383}, {28, 18450, 18451}, {29, 51773, 0},
};

// The types with touch and half-range variants: {plain, half, touch} for
// the normal and the elite form.
struct GmSkillTypeVariantRow {
    uint32_t type;
    // Rows are filled by position, with half range before touch in both the normal and the elite
    // group; swapping two ids would still compile and show the wrong text.
    uint32_t plain, half, touch;
    uint32_t elite, eliteHalf, eliteTouch;
};
const GmSkillTypeVariantRow s_gmSkillTypeVariantRows[] = {
    {4, 948, 64890, 64891, 949, 71977, 64889},
    {5, 946, 64887, 64888, 947, 71976, 64886},
    {7, 936, 82819, 64885, 937, 82818, 64884},
    {10, 960, 71979, 64895, 961, 71978, 64894},
};

// Attack skills without a combo state: {weapon mask, plain, elite}.
struct GmSkillAttackRow {
    // Compared for equality and not as a bit test, so the row with 70 serves a skill whose mask is
    // exactly 70.
    uint32_t weaponCompat;
    uint32_t plain, elite;
};
// Masks 2, 64 and 185 are answered before this table is searched, so rows for them here would have
// no effect.
const GmSkillAttackRow s_gmSkillAttackRows[] = {
    {1, 913, 914}, {16, 917, 918}, {32, 36630, 36631}, {70, 40705, 40706}, {128, 921, 922}, {255, 911, 912},
};

const SkillData* GmSkillRow(uint32_t skill) {
    return ConstSkillGet(skill);
}

// CONST_TITLES in the title field stands for no title.
bool GmSkillIsTitleSkill(const SkillData* data) {
    return data->title != CONST_TITLES;
}

// Turns the player's points on the skill's title track into a rank. A title the enumeration does
// not list, a failed lookup or a flagged track gives 0.
uint32_t GmSkillTitleRank(const SkillData* data, uint32_t agent) {
    const GmSkillWorld* world = GmSkillWorldGet();
    // Has to come before the assertion, because a hero is not the controlled agent and would trip
    // it.
    if (world->isHero(agent))
        return 0;
    ASSERT_TEXT(world->controlledAgent() == agent, "CharCliAgentGetControlled() == agentId");
    uint32_t cursor = 0;
    // The enumeration ends with -1, which is tested while the value is still signed, before the
    // cast for the comparison.
    for (int title; (title = world->titleEnum(&cursor)) != -1;) {
        if (static_cast<uint32_t>(title) != data->title)
            continue;
        uint32_t track = 0;
        uint32_t maxPoints = 0;
        if (!world->titleGet(data->title, &track, &maxPoints))
            return 0;
        uint32_t flags = 0;
        uint32_t points = 0;
        // Bit 0 of the track's flags makes the title count for nothing, whatever its points.
        if (!world->titleTrackGet(track, &flags, &points) || (flags & 1))
            return 0;
        // A title without a maximum (rule data) ranks nothing.
        if (!maxPoints)
            return 0;
        // The product is formed in 64 bits so that large point totals do not wrap, and the
        // division comes last to keep precision. With 5000 of 10000 points the rank is 5000 * 30 /
        // 10000 = 15; fractions are dropped.
        const uint64_t rank = static_cast<uint64_t>(points) * GM_SKILL_TITLE_RANK_SCALE / maxPoints;
        // Capped while still 64 bits wide, so the narrowing cast cannot cut off high bits.
        return rank > CONST_SKILL_RANK_MAX ? CONST_SKILL_RANK_MAX : static_cast<uint32_t>(rank);
    }
    return 0;
}

// A title takes precedence over an attribute. Without either the result is the empty text and not
// null, so the description templates still receive their source parameter.
const CodedString* GmSkillSourceText(const SkillData* data) {
    if (GmSkillIsTitleSkill(data)) {
        return TextEncode(GM_SKILL_TEXT_SOURCE_TITLE,
                          {{TEXT_PARAM_CODED1, TextEncodeId(ConstTitleGet(data->title)->nameText)}});
    }
    if (data->attribute == CHAR_ATTRIBS || data->type == GM_SKILL_TYPE_NO_ATTRIBUTE_SOURCE)
        return TextEncodeId(GM_SKILL_TEXT_EMPTY);
    return TextEncode(GM_SKILL_TEXT_SOURCE_ATTRIBUTE,
                      {{TEXT_PARAM_CODED1, TextEncodeId(ConstAttribGetNameText(data->attribute))}});
}

}  // namespace

// Uses the skill in a bar slot of the controlled character and returns what useSkill answers, or 0
// for an empty slot. The agent must be the controlled one and the slot below 8.
uint32_t GmSkillUseHotkey(uint32_t agent, uint32_t slot) {
    const GmSkillWorld* world = GmSkillWorldGet();
    ASSERT_TEXT(agent, "agentId");
    ASSERT_TEXT(slot < GM_SKILL_SLOTS, "hotkeyIndex < CHAR_SKILL_HOTKEYS");
    ASSERT_TEXT(world->controlledAgent() == agent, "CharCliAgentGetControlled() == agentId");
    uint32_t skill = 0;
    uint32_t copy = 0;
    world->getSlot(agent, slot, &skill, &copy);
    if (!skill)
        return 0;
    const uint32_t modifier = GmSkillIsModifierHeld() ? 1 : 0;
    const uint32_t rule = GmSkillRow(skill)->targetRule;
    // A row with target rule 0 is used with target 0, even when something is selected.
    if (!rule)
        return world->useSkill(agent, slot, 0, modifier);

    // The selection first, then the user, then the automatic target (which
    // becomes the selection); else the selection the rule refused, and the
    // character client or the server answers.
    uint32_t fallback = world->selectedAgent();
    // A selection that no longer validates is dropped here, so it cannot come back as the fallback
    // at the end.
    if (fallback && !world->validate(fallback))
        fallback = 0;
    if (GmSkillRuleAccepts(rule, fallback))
        return world->useSkill(agent, slot, fallback, modifier);
    if (GmSkillRuleAccepts(rule, agent))
        return world->useSkill(agent, slot, agent, modifier);
    const uint32_t automatic = world->autoTarget();
    // The automatic target must pass both the validity test and the skill's own rule. The skill is
    // used first and the selection moved afterwards, whatever the result was.
    if (automatic && world->validate(automatic) && GmSkillRuleAccepts(rule, automatic)) {
        const uint32_t result = world->useSkill(agent, slot, automatic, modifier);
        world->setSelectedAgent(automatic);
        return result;
    }
    // The target here is a selection the rule refused, or 0 when there was no valid one.
    return world->useSkill(agent, slot, fallback, modifier);
}

// The checks run in a fixed order, and the first that decides ends the function: the map's own
// rules, limited maps, the sealed deck, then the chapter. Moving one changes the result, as a
// limited map skips the chapter test. Skill 0, an empty slot, counts as usable.
bool GmSkillIsUsableHere(uint32_t skill) {
    if (!skill)
        return true;
    const GmSkillWorld* world = GmSkillWorldGet();
    const SkillData* data = GmSkillRow(skill);
    const uint32_t map = world->mapId();
    // An id past the mission table skips the mission's rules but still goes through the later
    // checks.
    if (map < CONST_MISSIONS) {
        const MissionClientData* mission = ConstMissionGet(map);
        if ((mission->flags & MISSION_FLAG_REFUSE_LIMITED) &&
            (data->flags & (SKILLFLAG_LIMITED | SKILLFLAG_RESTRICTED)))
            return false;
        // On maps of this type an elite skill needs the mission's explicit permission.
        if ((data->flags & SKILLFLAG_ELITE) && mission->type == GM_SKILL_MAP_TYPE_ELITE_RULE &&
            mission->small[3] != MISSION_ELITE_ALLOWED)
            return false;
    }
    if (ConstSealedDeckIsLimitedMap(map))
        return true;
    // A seed of 0 means no sealed deck, and the check falls through to the chapters even on a
    // sealed deck map.
    const uint32_t seed = world->prefValue(GM_SKILL_PREF_VALUE_SEALED_SEED);
    if (seed && ConstSealedDeckIsSealedDeckMap(map)) {
        uint32_t tested = skill;
        // The deck is searched for the alternate skill when the row has one and carries the flag;
        // the profession and the elite state still come from the original row.
        if (data->altSkill != CONST_SKILLS && (data->flags & SKILLFLAG_ALT_SKILL))
            tested = data->altSkill;
        const bool elite = (data->flags & SKILLFLAG_ELITE) != 0;
        // In a sealed deck an elite skill must belong to the primary profession, so having it as
        // the secondary is not enough.
        if (elite && data->profession != world->primaryProfession(world->controlledAgent()))
            return false;
        // Looked for among the skill's own profession first, then under profession 0.
        return ConstSealedDeckIsSkillInDeck(tested, seed, data->profession, elite) ||
               ConstSealedDeckIsSkillInDeck(tested, seed, 0, elite);
    }
    // Chapter 0 is not checked against a mask.
    if (!data->chapter)
        return true;
    // A PvP map or a PvP character is enough to select the PvP mask.
    const uint32_t mask = (world->isPvpMap() || world->isPvpCharacter()) ? world->pvpChapterMask()
                                                                          : world->pvmChapterMask();
    // The remainder keeps the shift below the 32 bits of the mask. Chapter 2 tests bit value 4:
    // mask 0x3F allows it, mask 0x1 does not.
    return (mask & (1u << (data->chapter % 32))) != 0;
}

// Title skills rank by title points and the rest by attribute level; a skill with neither has rank
// 0. Both ids must be non-zero. For a title skill the agent must also be a hero or the controlled
// character, as GmSkillTitleRank asserts.
uint32_t GmSkillGetAgentRank(uint32_t skill, uint32_t agent) {
    ASSERT_TEXT(skill, "skillId");
    ASSERT_TEXT(agent, "agentId");
    const SkillData* data = GmSkillRow(skill);
    if (GmSkillIsTitleSkill(data))
        return GmSkillTitleRank(data, agent);
    if (data->attribute == CHAR_ATTRIBS)
        return 0;
    const int32_t level = GmSkillWorldGet()->attributeLevel(agent, data->attribute);
    // A negative level has to be clamped before the cast, or -1 would become 4294967295.
    return level < 0 ? 0 : static_cast<uint32_t>(level);
}

void GmSkillAppendParamText(TextWordArray* buffer, int32_t base, int32_t max, uint32_t lowRank, uint32_t highRank) {
    const int32_t low = ConstSkillScaleValue(lowRank, base, max);
    const int32_t high = ConstSkillScaleValue(highRank, base, max);
    // Colour and range are decided separately: the colour by whether the row's value can change at
    // all, the range by whether it differs between the two ranks. At one single rank a changing
    // value is one coloured number.
    const bool varies = base != max;
    if (varies)
        TextBufferAppend(buffer, GM_SKILL_TEXT_LITERAL, {{TEXT_PARAM_STR1, GM_SKILL_VARYING_OPEN}});
    if (low == high) {
        TextBufferAppend(buffer, GM_SKILL_TEXT_NUMBER, {{TEXT_PARAM_NUM1, static_cast<uint32_t>(high)}});
    } else {
        TextBufferAppend(buffer, GM_SKILL_TEXT_NUMBER_RANGE,
                         {{TEXT_PARAM_NUM1, static_cast<uint32_t>(low)},
                          {TEXT_PARAM_NUM1 + 1, static_cast<uint32_t>(high)}});
    }
    if (varies)
        TextBufferAppend(buffer, GM_SKILL_TEXT_LITERAL, {{TEXT_PARAM_STR1, GM_SKILL_VARYING_CLOSE}});
}

const CodedString* GmSkillGetDescription(uint32_t skill, uint32_t lowRank, uint32_t highRank, uint32_t concise) {
    const SkillData* data = GmSkillRow(skill);
    // Local buffers whose pointers go into the encoded body; they have to outlive that call. All
    // three are filled, whether or not the text refers to them.
    TextWordArray params[3];
    const int32_t ranges[3][2] = {
        {data->value1Base, data->value1Max}, {data->value2Base, data->value2Max}, {data->value3Base, data->value3Max}};
    for (uint32_t i = 0; i < 3; ++i) {
        params[i].SetChunkSize(64);
        GmSkillAppendParamText(&params[i], ranges[i][0], ranges[i][1], lowRank, highRank);
    }
    const CodedString* source = GmSkillSourceText(data);
    const CodedString* body = TextEncode(concise ? data->conciseText : data->descText,
                                         {{TEXT_PARAM_CODED1, params[0].Ptr()},
                                          {TEXT_PARAM_CODED1 + 1, params[1].Ptr()},
                                          {TEXT_PARAM_CODED1 + 2, params[2].Ptr()}});
    // Asked with plain false, so the type line can name the elite, touch and half-range forms.
    const uint32_t type = GmSkillGetTypeText(skill, false);
    // The template without a type takes the body as its first parameter; the one with a type takes
    // the type first and moves body and source up by one.
    if (type == GM_SKILL_TEXT_NO_TYPE)
        return TextEncode(GM_SKILL_TEXT_WITHOUT_TYPE, {{TEXT_PARAM_CODED1, body}, {TEXT_PARAM_CODED1 + 1, source}});
    return TextEncode(GM_SKILL_TEXT_WITH_TYPE, {{TEXT_PARAM_CODED1, TextEncodeId(type)},
                                                {TEXT_PARAM_CODED1 + 1, body},
                                                {TEXT_PARAM_CODED1 + 2, source}});
}

// Shows values from rank 0 to the highest rank of the skill's kind: 12, or CONST_SKILL_RANK_MAX
// for title skills.
const CodedString* GmSkillGetDescriptionRange(uint32_t skill) {
    const uint32_t high = GmSkillIsTitleSkill(GmSkillRow(skill)) ? CONST_SKILL_RANK_MAX : GM_SKILL_RANK_RANGE_HIGH;
    return GmSkillGetDescription(skill, 0, high, GmSkillWorldGet()->prefFlag(GM_SKILL_PREF_FLAG_CONCISE));
}

// Passing the same rank as both ends makes low and high equal, so each value appears as one
// number.
const CodedString* GmSkillGetDescriptionAtRank(uint32_t skill, uint32_t rank) {
    return GmSkillGetDescription(skill, rank, rank, GmSkillWorldGet()->prefFlag(GM_SKILL_PREF_FLAG_CONCISE));
}

// Looks through the variant table, then type 6, then the plain rows. A type found in none of them
// is logged. A type in the variant table is answered there, so a second row for it further down
// would not be reached.
uint32_t GmSkillTypeGetText(uint32_t type, uint32_t flags, uint32_t skill) {
    const bool elite = (flags & SKILLFLAG_ELITE) != 0;
    for (const GmSkillTypeVariantRow& row : s_gmSkillTypeVariantRows) {
        if (row.type != type)
            continue;
        // Touch together with half range is refused here, so the order of the two tests below
        // cannot change the result.
        if (!GmSkillTypeTakesFlags(skill, flags, true, true, true, false))
            return GM_SKILL_TEXT_UNKNOWN;
        if (flags & SKILLFLAG_TOUCH)
            return elite ? row.eliteTouch : row.touch;
        if (flags & SKILLFLAG_HALF_RANGE)
            return elite ? row.eliteHalf : row.half;
        return elite ? row.elite : row.plain;
    }
    if (type == 6) {
        // Type 6 accepts touch but has no separate text for it; half range is refused.
        if (!GmSkillTypeTakesFlags(skill, flags, true, false, true, true))
            return GM_SKILL_TEXT_UNKNOWN;
        if (flags & GM_SKILL_FLAG_ALT_TYPE6)
            return elite ? 92312 : 92313;
        // Here the elite id is the higher one, while in the pair above it is the lower one.
        return elite ? 951 : 950;
    }
    for (const GmSkillTypeRow& row : s_gmSkillTypeRows) {
        if (row.type != type)
            continue;
        // Elite is allowed just when the row has an elite text, which keeps the 0 of the other
        // rows from being returned.
        if (!GmSkillTypeTakesFlags(skill, flags, row.elite != 0, false, false, true))
            return GM_SKILL_TEXT_UNKNOWN;
        return elite ? row.elite : row.plain;
    }
    LogMsgA(LOG_DIAGNOSTIC, "There is no string to describe skill %u's type.", skill);
    return GM_SKILL_TEXT_UNKNOWN;
}

// Picks the text of an attack skill by combo state first, then by weapon mask. A combo that fits
// neither branch below is logged and does not fall back to the texts without a combo.
uint32_t GmSkillAttackGetTypeText(uint32_t weaponCompat, uint32_t combo, uint32_t flags, uint32_t skill) {
    const bool elite = (flags & SKILLFLAG_ELITE) != 0;
    const bool half = (flags & SKILLFLAG_HALF_RANGE) != 0;
    const bool touch = (flags & SKILLFLAG_TOUCH) != 0;
    if (combo) {
        if (weaponCompat == 8 && combo <= 3) {
            static const uint32_t s_gmSkillComboTexts[3][2] = {{927, 928}, {929, 930}, {925, 926}};
            if (!GmSkillTypeTakesFlags(skill, flags, true, false, false, true))
                return GM_SKILL_TEXT_UNKNOWN;
            // Combo states count from 1 and the table from 0. With mask 8, combo 3 and the elite
            // flag this reads row 2, column 1, which is 926.
            return s_gmSkillComboTexts[combo - 1][elite ? 1 : 0];
        }
        if (weaponCompat == 185 && combo <= 3) {
            if (!GmSkillTypeTakesFlags(skill, flags, true, false, false, true))
                return GM_SKILL_TEXT_UNKNOWN;
            // The same pair as for mask 185 without a combo, so the combo state does not show in
            // the text.
            return elite ? 920 : 919;
        }
        LogMsgA(LOG_DIAGNOSTIC,
                "There is no string to describe an attack skill that provides combo state %u and has attackCompat "
                "flags of 0x%04x. (skill %u)",
                combo, weaponCompat, skill);
        return GM_SKILL_TEXT_UNKNOWN;
    }
    // The one weapon mask with a half-range text; touch is refused.
    if (weaponCompat == 2) {
        if (!GmSkillTypeTakesFlags(skill, flags, true, true, false, true))
            return GM_SKILL_TEXT_UNKNOWN;
        if (half)
            return elite ? 71973 : 64883;
        return elite ? 916 : 915;
    }
    // The one weapon mask with a touch text; half range is refused.
    if (weaponCompat == 64) {
        if (!GmSkillTypeTakesFlags(skill, flags, true, false, true, true))
            return GM_SKILL_TEXT_UNKNOWN;
        if (touch)
            return elite ? 71974 : 71975;
        return elite ? 36633 : 36632;
    }
    if (weaponCompat == 185) {
        if (!GmSkillTypeTakesFlags(skill, flags, true, false, false, true))
            return GM_SKILL_TEXT_UNKNOWN;
        return elite ? 920 : 919;
    }
    for (const GmSkillAttackRow& row : s_gmSkillAttackRows) {
        if (row.weaponCompat != weaponCompat)
            continue;
        if (!GmSkillTypeTakesFlags(skill, flags, true, false, false, true))
            return GM_SKILL_TEXT_UNKNOWN;
        return elite ? row.elite : row.plain;
    }
    LogMsgA(LOG_DIAGNOSTIC,
            "There is no string to describe an attack skill with attackCompat flags of 0x%04x. (skill %u)",
            weaponCompat, skill);
    return GM_SKILL_TEXT_UNKNOWN;
}

// Chooses the text id for a skill's type line. With `plain` set the elite, touch and half-range
// forms are left out. GM_SKILL_TEXT_NO_TYPE tells the caller to show no type, while
// GM_SKILL_TEXT_UNKNOWN marks a gap that was logged.
uint32_t GmSkillGetTypeText(uint32_t skill, bool plain) {
    const GmSkillWorld* world = GmSkillWorldGet();
    const SkillData* data = GmSkillRow(skill);
    if (data->type == GM_SKILL_TYPE_NO_TEXT_A || data->type == GM_SKILL_TYPE_NO_TEXT_B ||
        (data->type == GM_SKILL_TYPE_RESTRICTED && world->isRestrictedMap()))
        return GM_SKILL_TEXT_NO_TYPE;
    uint32_t flags = data->flags;
    if (plain)
        flags &= ~(SKILLFLAG_TOUCH | SKILLFLAG_ELITE | SKILLFLAG_HALF_RANGE);
    // Without the concise preference, touch and half range are dropped from the type while elite
    // stays. A type 4 touch skill gives 64891 with the preference on and 948 with it off. Dropping
    // them also keeps them from being refused by the tables.
    if (!world->prefFlag(GM_SKILL_PREF_FLAG_CONCISE))
        flags &= ~(SKILLFLAG_TOUCH | SKILLFLAG_HALF_RANGE);
    if (data->type == SKILL_TYPE_ATTACK)
        return GmSkillAttackGetTypeText(data->weaponCompat, data->combo, flags, skill);
    if (data->type == SKILL_TYPE_TITLE) {
        const bool elite = (flags & SKILLFLAG_ELITE) != 0;
        // Tested before the profession, so a skill of this title gets its text whatever profession
        // its row names.
        if (data->title == GM_SKILL_TITLE_GLOBAL)
            return elite ? 73527 : 73526;
        if (data->profession == 2)
            return elite ? 933 : 932;
        if (data->profession == 8)
            return elite ? 935 : 934;
        LogMsgA(LOG_DIAGNOSTIC,
                "There is no string to describe a global skill that is associated with profession %u and title %u. "
                "(skill %u)",
                data->profession, data->title, skill);
        return GM_SKILL_TEXT_UNKNOWN;
    }
    return GmSkillTypeGetText(data->type, flags, skill);
}

// Gives the basic type name, without elite, touch or half range, whatever the skill's flags.
const CodedString* GmSkillGetTypeName(uint32_t skill) {
    return TextEncodeId(GmSkillGetTypeText(skill, true));
}

// Gives the bare attribute name. Unlike GmSkillSourceText it ignores titles and makes no exception
// for type 8.
const CodedString* GmSkillGetAttributeText(uint32_t skill) {
    const SkillData* data = GmSkillRow(skill);
    if (data->attribute == CHAR_ATTRIBS)
        return TextEncodeId(GM_SKILL_TEXT_EMPTY);
    return TextEncodeId(ConstAttribGetNameText(data->attribute));
}

float GmSkillGetActivation(uint32_t skill) {
    return GmSkillRow(skill)->activation;
}

// Writes a value of zero or more to the nearest quarter: 1.25 becomes 5 quarters, shown as 1
// followed by the quarter sign. Zero gives the empty text.
const CodedString* GmSkillFormatQuarters(float value) {
    ASSERT_TEXT(value >= 0, "value >= 0");
    uint32_t quarters = static_cast<uint32_t>(std::lround(value * 4.0f));
    // A small positive value must not vanish: 0.1 * 4 rounds to 0 and is raised to one quarter.
    if (!quarters && value > 0)
        quarters = 1;
    // Below one whole the number is left out, so 0.5 shows the half sign without a leading 0.
    const CodedString* text = quarters >= 4
                                  ? TextEncode(GM_SKILL_TEXT_NUMBER, {{TEXT_PARAM_NUM1, quarters / 4}})
                                  : TextEncodeId(GM_SKILL_TEXT_EMPTY);
    if (quarters % 4)
        text = TextAppend(text, GM_SKILL_TEXT_LITERAL, {{TEXT_PARAM_STR1, FRACTION_WCHAR_LUT[quarters % 4]}});
    return text;
}
