// The skill list's eight grouping strategies.
#include <cmath>

#include "base/os/oserr.h"
#include "game/const/constchar.h"
#include "game/const/constmission.h"
#include "game/const/constskill.h"
#include "game/ui/game/controls/gmctlsklist.h"
#include "game/ui/game/gmskworld.h"
#include "game/ui/game/skill.h"

namespace {

// Text ids of the groups' names.
enum : uint32_t {
    SKLIST_TEXT_NEITHER = 886,
    SKLIST_TEXT_ALL_CHAPTERS = 888,
    SKLIST_TEXT_NO_COST = 892,
    SKLIST_TEXT_ADRENALINE = 58915,
    SKLIST_TEXT_ENERGY = 58916,
    SKLIST_TEXT_ELITE = 59869,
    SKLIST_TEXT_NOT_ELITE = 59870,
    SKLIST_TEXT_PROFESSION_OF = 57821,
    SKLIST_TEXT_NO_RECHARGE = 58917,
    SKLIST_TEXT_NEVER_RECHARGES = 58918,
    SKLIST_TEXT_RECHARGE = 58919,
    SKLIST_TEXT_INSTANT = 58920,
    SKLIST_TEXT_ACTIVATION = 58921,
};
// Group names of the profession sort codes 0..3.
constexpr uint32_t s_skillListProfessionTexts[4] = {57818, 57820, 57822, 57819};
// One past the last index of the profession texts, so it must never be used to read that table;
// the name is built in another way for this code.
constexpr uint32_t SKLIST_PROFESSION_NO_AGENT = 4;
constexpr uint32_t SKLIST_ADRENALINE_PER_STRIKE = 25;
constexpr uint32_t SKLIST_TYPE_ELITE_FLAG_BIT = 0x800000;

// Writes the outs that were asked for.
void SkillListGroupOut(uint32_t* groupKey, uint32_t* sortCode, const CodedString** groupName, uint32_t key,
                       uint32_t code, const CodedString* name) {
    // Callers may pass null for any out they do not need. The strategies below also build the name
    // only when groupName is given, which saves the text work when just keys are wanted.
    if (groupKey)
        *groupKey = key;
    if (sortCode)
        *sortCode = code;
    if (groupName)
        *groupName = name;
}

}  // namespace

// Attributes use their own number as key, while titles are shifted by
// SKILL_LIST_GROUP_KEY_TITLE_FIRST so that the two share one key space. The sort codes 0, 1 and 2
// separate attribute groups, title groups and the rest.
void SkillListGroupByAttribute(uint32_t skillId, uint32_t, uint32_t* groupKey, uint32_t* sortCode,
                               const CodedString** groupName) {
    const SkillData& row = *ConstSkillGet(skillId);
    // The limits themselves are allowed because they mean "none" here. The third assertion demands
    // that a skill has an attribute or a title but not both, so the order of the branches below
    // does not hide one of them.
    ASSERT_TEXT(row.attribute <= CHAR_ATTRIBS, "attrib < CHAR_ATTRIBS");
    ASSERT_TEXT(row.title <= CONST_TITLES, "title < TITLES");
    ASSERT_TEXT(row.attribute == CHAR_ATTRIBS || row.title == CONST_TITLES, "attrib < CHAR_ATTRIBS");
    if (row.attribute < CHAR_ATTRIBS)
        SkillListGroupOut(groupKey, sortCode, groupName, row.attribute, 0,
                          groupName ? GmSkillGetAttributeText(skillId) : nullptr);
    else if (row.title < CONST_TITLES)
        SkillListGroupOut(groupKey, sortCode, groupName, SKILL_LIST_GROUP_KEY_TITLE_FIRST + row.title, 1,
                          groupName ? TextEncodeId(ConstTitleGet(row.title)->nameText) : nullptr);
    else
        SkillListGroupOut(groupKey, sortCode, groupName, SKILL_LIST_GROUP_KEY_NEITHER, 2,
                          groupName ? TextEncodeId(SKLIST_TEXT_NEITHER) : nullptr);
}

void SkillListGroupByChapter(uint32_t skillId, uint32_t, uint32_t* groupKey, uint32_t* sortCode,
                             const CodedString** groupName) {
    const uint32_t chapter = ConstSkillGet(skillId)->chapter;
    ASSERT_TEXT(chapter < CHAPTER_GROUPING_CHAPTER_TERM, "chapter < CHAPTER_GROUPING_CHAPTER_TERM");
    const CodedString* name = nullptr;
    // Chapter 0 is not looked up by name: it gets the "all chapters" text, and it forms a group
    // like the others with key and code 0.
    if (groupName)
        name = TextEncodeId(chapter ? ConstChapterGetShortName(chapter) : SKLIST_TEXT_ALL_CHAPTERS);
    SkillListGroupOut(groupKey, sortCode, groupName, chapter, chapter, name);
}

// Energy is looked at first, so a skill with both costs is grouped by energy alone. The two kinds
// have separate key bases, so 5 energy and 5 strikes are different groups, and key 0 is left for
// skills without either cost.
void SkillListGroupByCost(uint32_t skillId, uint32_t, uint32_t* groupKey, uint32_t* sortCode,
                          const CodedString** groupName) {
    const SkillData& row = *ConstSkillGet(skillId);
    const uint32_t energy = (uint32_t)*ConstSkillGetEnergy(row.energyIndex);
    uint32_t key = 0;
    const CodedString* name = nullptr;
    if (energy) {
        key = SKILL_LIST_COST_KEY_ENERGY + energy;
        if (groupName)
            name = TextEncode(SKLIST_TEXT_ENERGY, {{TEXT_PARAM_NUM1, energy}});
    } else if (row.adrenaline) {
        // Rounds up to whole strikes of 25: 25 gives 49 / 25 = 1, and 26 gives 50 / 25 = 2.
        const uint32_t strikes = (row.adrenaline + SKLIST_ADRENALINE_PER_STRIKE - 1) / SKLIST_ADRENALINE_PER_STRIKE;
        key = SKILL_LIST_COST_KEY_ADRENALINE + strikes;
        if (groupName)
            name = TextEncode(SKLIST_TEXT_ADRENALINE, {{TEXT_PARAM_NUM1, strikes}});
    } else if (groupName) {
        name = TextEncode(SKLIST_TEXT_NO_COST, {{TEXT_PARAM_NUM1, 0u}});
    }
    SkillListGroupOut(groupKey, sortCode, groupName, key, key, name);
}

void SkillListGroupByElite(uint32_t skillId, uint32_t, uint32_t* groupKey, uint32_t* sortCode,
                           const CodedString** groupName) {
    // Elite is 0 and the rest 1, and the same number serves as key and as sort code.
    const uint32_t key = (ConstSkillGet(skillId)->flags & SKILLFLAG_ELITE) ? 0 : 1;
    SkillListGroupOut(groupKey, sortCode, groupName, key, key,
                      groupName ? TextEncodeId(key ? SKLIST_TEXT_NOT_ELITE : SKLIST_TEXT_ELITE) : nullptr);
}

// The key is the skill's profession, but the code says how it relates to the agent: 0 for no
// profession, 1 primary, 2 secondary, 3 any other. Several professions can thus share code 3 and
// its name while keeping separate keys.
void SkillListGroupByProfession(uint32_t skillId, uint32_t agent, uint32_t* groupKey, uint32_t* sortCode,
                                const CodedString** groupName) {
    const uint32_t profession = ConstSkillGet(skillId)->profession;
    uint32_t code = SKLIST_PROFESSION_NO_AGENT;
    if (agent) {
        uint32_t primary = 0;
        uint32_t secondary = 0;
        IGmSkillWorld()->professions(agent, &primary, &secondary);
        // Profession 0 is tested first, so a skill without a profession is not taken for a match
        // when the agent's secondary is 0 too.
        code = !profession ? 0 : profession == primary ? 1 : profession == secondary ? 2 : 3;
    }
    const CodedString* name = nullptr;
    if (groupName && code == SKLIST_PROFESSION_NO_AGENT)
        name = TextEncode(SKLIST_TEXT_PROFESSION_OF,
                          {{TEXT_PARAM_CODED1, TextEncodeId(ConstCharGetProfessionName(profession))}});
    else if (groupName)
        name = TextEncodeId(s_skillListProfessionTexts[code]);
    SkillListGroupOut(groupKey, sortCode, groupName, profession, code, name);
}

void SkillListGroupByRecharge(uint32_t skillId, uint32_t, uint32_t* groupKey, uint32_t* sortCode,
                              const CodedString** groupName) {
    // Two values are special for the name only: 0 and INT32_MAX, which marks a skill that never
    // recharges. Both are still passed on unchanged as key and code.
    const uint32_t recharge = ConstSkillGet(skillId)->recharge;
    const CodedString* name = nullptr;
    if (groupName && recharge == 0)
        name = TextEncode(SKLIST_TEXT_NO_RECHARGE, {{TEXT_PARAM_NUM1, 0u}});
    else if (groupName && recharge == static_cast<uint32_t>(INT32_MAX))
        name = TextEncode(SKLIST_TEXT_NEVER_RECHARGES, {{TEXT_PARAM_NUM1, 0u}});
    else if (groupName)
        name = TextEncode(SKLIST_TEXT_RECHARGE, {{TEXT_PARAM_NUM1, recharge}});
    SkillListGroupOut(groupKey, sortCode, groupName, recharge, recharge, name);
}

// Packs everything that separates two type groups into one number: low in bits 0-7, the type in
// bits 8-15, detail in the next 12 bits and high above them. High 4, detail 0, type 10 and low 11
// give 0x40000A0B. A field larger than its share would spill into the next one.
uint32_t SkillListTypeKey(uint32_t type, uint32_t profession, uint32_t combo, uint32_t flags,
                          uint32_t weaponCompat) {
    // The profession counts only for title skills and the combo only for attacks; other types get
    // the fixed fillers 11 and 4, so differences there do not split their groups.
    const uint32_t low = type == SKILL_TYPE_TITLE ? profession : 11;
    const uint32_t high = type == SKILL_TYPE_ATTACK ? combo : 4;
    uint32_t detail = 0;
    if (type == 6)
        detail = (flags & SKLIST_TYPE_ELITE_FLAG_BIT) ? 1 : 0;
    else if (type == SKILL_TYPE_ATTACK)
        detail = weaponCompat;
    // Type 16 takes the number of type 10, which puts both in one group when the other fields
    // agree.
    const uint32_t shownType = type == 16 ? 10 : type;
    return ((high * 4096u + detail) * 256u + shownType) * 256u + low;
}

// The sort code is 0 for each type, so it cannot order these groups; only key and name tell them
// apart.
void SkillListGroupByType(uint32_t skillId, uint32_t, uint32_t* groupKey, uint32_t* sortCode,
                          const CodedString** groupName) {
    const SkillData& row = *ConstSkillGet(skillId);
    SkillListGroupOut(groupKey, sortCode, groupName,
                      SkillListTypeKey(row.type, row.profession, row.combo, row.flags, row.weaponCompat), 0,
                      groupName ? GmSkillGetTypeName(skillId) : nullptr);
}

void SkillListGroupByActivation(uint32_t skillId, uint32_t, uint32_t* groupKey, uint32_t* sortCode,
                                const CodedString** groupName) {
    const float activation = ConstSkillGet(skillId)->activation;
    // Turns the fraction into a whole key in thousandths, e.g. 0.75 into 750. Rounding rather than
    // cutting off keeps a float that lies just below its true value from landing one lower.
    const uint32_t key = (uint32_t)std::lround(activation * 1000.0f);
    const CodedString* name = nullptr;
    if (groupName && activation > 0)
        name = TextEncode(SKLIST_TEXT_ACTIVATION, {{TEXT_PARAM_CODED1, GmSkillFormatQuarters(activation)}});
    else if (groupName)
        name = TextEncodeId(SKLIST_TEXT_INSTANT);
    SkillListGroupOut(groupKey, sortCode, groupName, key, key, name);
}

// The strategies share one signature, so a caller can use whichever comes back without knowing the
// method. Only the profession strategy reads the agent argument. An unknown method asserts.
SkillListGroupingStrategy SkillListGetGroupingStrategy(uint32_t sortMethod) {
    switch (sortMethod) {
    case SKILL_LIST_SORT_BY_ATTRIBUTE: return SkillListGroupByAttribute;
    case SKILL_LIST_SORT_BY_CHAPTER: return SkillListGroupByChapter;
    case SKILL_LIST_SORT_BY_COST: return SkillListGroupByCost;
    case SKILL_LIST_SORT_BY_ELITE: return SkillListGroupByElite;
    case SKILL_LIST_SORT_BY_PROFESSION: return SkillListGroupByProfession;
    case SKILL_LIST_SORT_BY_RECHARGE: return SkillListGroupByRecharge;
    case SKILL_LIST_SORT_BY_TYPE: return SkillListGroupByType;
    case SKILL_LIST_SORT_BY_ACTIVATION: return SkillListGroupByActivation;
    default:
        ASSERT_TEXT(false, "groupingStrategy");
        return nullptr;
    }
}
