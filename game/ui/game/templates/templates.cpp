// The build template rules: reading a build from an agent, checking a build
// against an agent, applying it and saying why it cannot be applied.
#include "game/ui/game/templates/templates.h"

#include <vector>

#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "game/const/constchar.h"
#include "game/const/constdeck.h"
#include "game/const/constitem.h"
#include "game/const/constmission.h"
#include "game/const/constskill.h"
#include "game/ui/game/templates/templatesworld.h"

namespace {

// The skill stored for the one the bars carry in its place, and back.
constexpr uint32_t TEMPLATES_SKILL_BAR_FORM = 3068;
constexpr uint32_t TEMPLATES_SKILL_STORED_FORM = 411;
// Maps whose mission flags have this bit, or whose type is 4, keep PvP rules.
constexpr uint32_t TEMPLATES_MAP_FLAG_PVP_RULES = 0x40000;
constexpr uint32_t TEMPLATES_MAP_TYPE_PVP_RULES = 4;
// The equipment slots whose pieces belong to a profession (the two weapon
// slots 0 and 1 never do).
constexpr uint32_t TEMPLATES_ARMOR_SLOT_MASK = 0x1FC;
// Equipment slots of an item (below 9).
constexpr uint32_t TEMPLATES_EQUIP_SLOTS = 9;
// What a code can carry.
constexpr uint32_t TEMPLATES_CODE_MAX_RANK = 12;
// One fewer than an item record allows: slot 8 is valid in a record but does not fit a code.
constexpr uint32_t TEMPLATES_CODE_SLOTS = 8;
constexpr uint32_t TEMPLATES_CODE_MAX_COLOR = 13;
// Item data flag of a PvP item.
constexpr uint32_t TEMPLATES_ITEM_FLAG_PVP = 0x10000000;
// The last argument of the PvP item creation request.
constexpr uint32_t TEMPLATES_PVP_CREATE_MODE = 255;
// The empty text and the text that carries a literal.
constexpr uint32_t TEMPLATES_TEXT_EMPTY = 100298;
constexpr uint32_t TEMPLATES_TEXT_LITERAL = 8;

// The character client's 11 for an unknown profession lands in the range test and reads as the
// empty text.
const CodedString* TemplatesProfessionName(uint32_t profession) {
    if (profession >= CHAR_PROFESSIONS)
        return TextEncodeId(TEMPLATES_TEXT_EMPTY);
    return TextEncodeId(ConstCharGetProfessionName(profession));
}

// The PvP version of each stored skill: the rows flagged as the PvP version
// name their ordinary skill, whose own row names none. A stored skill named
// by exactly one flagged row gets that row; any other gets CONST_SKILLS.
const std::vector<uint32_t>& PvpVersions() {
    // Built on the first call and kept for the rest of the run, so the skill table must be in
    // place before anyone asks for a shown skill.
    static const std::vector<uint32_t> versions = [] {
        // CONST_SKILLS stands for no version: it is never a valid id, and callers test for an
        // entry below it.
        std::vector<uint32_t> table(CONST_SKILLS, CONST_SKILLS);
        std::vector<uint8_t> named(CONST_SKILLS, 0);
        for (uint32_t skill = 0; skill < CONST_SKILLS; ++skill) {
            const SkillData* row = ConstSkillGet(skill);
            if (!(row->flags & SKILLFLAG_ALT_SKILL) || row->altSkill >= CONST_SKILLS)
                continue;
            // Say flagged rows 700 and 900 both name skill 50. Row 700 finds the count at 0 and
            // stores 700; row 900 finds it at 1 and puts CONST_SKILLS back, and a third row would
            // do the same.
            const uint32_t stored = row->altSkill;
            // Only ordinary skills get an entry. TemplatesSkillToShownOn relies on this: a skill
            // that is already a PvP version finds nothing here and stays as it is.
            if (ConstSkillGet(stored)->flags & SKILLFLAG_ALT_SKILL)
                continue;
            // Two PvP versions of one skill: which one was meant is unknown.
            table[stored] = named[stored]++ ? CONST_SKILLS : skill;
        }
        return table;
    }();
    return versions;
}

}  // namespace

// ---------------------------------------------------------------------------
// Counterparts.

uint32_t TemplatesSkillToStored(uint32_t skill) {
    // Such an id has no table row. It goes back unchanged, so a caller that needs a valid id has
    // to test the result, as TemplatesSkillsReadFromAgent does.
    if (skill >= CONST_SKILLS)
        return skill;
    const SkillData* row = ConstSkillGet(skill);
    // The flag gives the direction: only a PvP row steps to the skill it names. An ordinary row
    // that names a counterpart is already the stored form.
    if (row->altSkill < CONST_SKILLS && (row->flags & SKILLFLAG_ALT_SKILL))
        skill = row->altSkill;
    // Comes after the counterpart step, so a PvP row naming 3068 would also end as 411.
    if (skill == TEMPLATES_SKILL_BAR_FORM)
        skill = TEMPLATES_SKILL_STORED_FORM;
    return skill;
}

uint32_t TemplatesSkillToShownOn(uint32_t skill, uint32_t mapFlags, uint32_t mapType, uint32_t mapId) {
    if (skill >= CONST_SKILLS)
        return skill;
    // This return also covers the sealed-deck swap below, so 411 stays 411 on a map without PvP
    // rules, whatever its id.
    if (!(mapFlags & TEMPLATES_MAP_FLAG_PVP_RULES) && mapType != TEMPLATES_MAP_TYPE_PVP_RULES)
        return skill;
    const SkillData* row = ConstSkillGet(skill);
    // An ordinary row that names its counterpart is followed directly. Where the link exists only
    // on the PvP row, the reverse table from PvpVersions supplies it.
    if (row->altSkill < CONST_SKILLS && !(row->flags & SKILLFLAG_ALT_SKILL))
        skill = row->altSkill;
    else if (PvpVersions()[skill] < CONST_SKILLS)
        skill = PvpVersions()[skill];
    // Tests the id left by the counterpart step, and checks the map id's range before asking about
    // the sealed deck.
    if (skill == TEMPLATES_SKILL_STORED_FORM && mapId < CONST_MISSIONS && ConstSealedDeckIsSealedDeckMap(mapId))
        skill = TEMPLATES_SKILL_BAR_FORM;
    return skill;
}

// Reads the map on each call, so an answer kept across a map change can be out of date.
uint32_t TemplatesSkillToShown(uint32_t skill) {
    const TemplatesWorld* world = ITemplatesWorld();
    return TemplatesSkillToShownOn(skill, world->mapFlags(), world->mapType(), world->mapId());
}

// ---------------------------------------------------------------------------
// Validation.

bool TemplatesSkillIsValid(const AccountTemplateDataSkill& data) {
    // The count is checked before the loop below uses it as an array bound. Ranks are not checked
    // here; TemplatesSkillIsEncodable limits them for codes.
    if (data.profPrimary >= CHAR_PROFESSIONS || data.profSecondary >= CHAR_PROFESSIONS ||
        data.attribCount > ACCOUNT_TEMPLATE_ATTRIBS)
        return false;
    for (uint32_t i = 0; i < data.attribCount; ++i) {
        if (data.attrib[i] >= CHAR_ATTRIBS)
            return false;
    }
    for (uint32_t skill : data.skill) {
        if (skill >= CONST_SKILLS)
            return false;
    }
    return true;
}

bool TemplatesEquipIsValid(const AccountTemplateDataEquip& data) {
    if (data.itemCount > ACCOUNT_TEMPLATE_ITEMS)
        return false;
    for (uint32_t i = 0; i < data.itemCount; ++i) {
        const AccountTemplateItem& item = data.item[i];
        // The slot limit also keeps the shift by slot in TemplatesEquipmentCanApply in range, and
        // the upgrade count is tested before the inner loop indexes with it. The colour is left to
        // TemplatesEquipIsEncodable.
        if (item.slot >= TEMPLATES_EQUIP_SLOTS || item.pvpItem >= ITEM_PVP_ITEM_COUNT ||
            item.upgradeCount > ACCOUNT_TEMPLATE_UPGRADES)
            return false;
        for (uint32_t j = 0; j < item.upgradeCount; ++j) {
            if (item.upgrade[j] >= ITEM_PVP_UNLOCK_COUNT)
                return false;
        }
    }
    return true;
}

uint32_t TemplatesSkillRankOf(const AccountTemplateDataSkill& data, uint32_t skill) {
    if (skill >= CONST_SKILLS)
        return 0;
    const uint32_t attribute = ConstSkillGet(skill)->attribute;
    // A skill that no attribute ranks carries a value outside the range, and its rank is 0.
    if (attribute >= CHAR_ATTRIBS)
        return 0;
    // The second bound keeps the loop inside the array even for a record that was not validated.
    // If an attribute is listed twice, the first entry counts.
    for (uint32_t i = 0; i < data.attribCount && i < ACCOUNT_TEMPLATE_ATTRIBS; ++i) {
        if (data.attrib[i] == attribute)
            return data.attribValue[i];
    }
    return 0;
}

uint32_t TemplatesAttribLineOrder(const AccountTemplateDataSkill& data, uint32_t order[ACCOUNT_TEMPLATE_ATTRIBS]) {
    // Only this many places of order are written, so callers must stop at the returned count.
    const uint32_t count = data.attribCount < ACCOUNT_TEMPLATE_ATTRIBS ? data.attribCount : ACCOUNT_TEMPLATE_ATTRIBS;
    // Holds entry indices; the record itself is not rearranged. Ranks 9, 12, 9 sort to entries 1,
    // 0, 2, and the reversal below gives 2, 0, 1: the later 9, the earlier 9, then the 12.
    uint32_t sorted[ACCOUNT_TEMPLATE_ATTRIBS];
    for (uint32_t i = 0; i < count; ++i)
        sorted[i] = i;
    // Highest rank first by exchanges, which keep equal ranks in their order.
    for (uint32_t pass = 0; pass + 1 < count; ++pass) {
        // Each pass moves the lowest remaining rank to the end, so the next one can stop an entry
        // earlier.
        for (uint32_t i = 0; i + 1 < count - pass; ++i) {
            if (data.attribValue[sorted[i]] < data.attribValue[sorted[i + 1]]) {
                const uint32_t keep = sorted[i];
                sorted[i] = sorted[i + 1];
                sorted[i + 1] = keep;
            }
        }
    }
    // The lines are written from the last entry.
    for (uint32_t i = 0; i < count; ++i)
        order[i] = sorted[count - 1 - i];
    return count;
}

bool TemplatesSkillIsEncodable(const AccountTemplateDataSkill& data) {
    // Validity comes first because the loop trusts the count. A full record of
    // ACCOUNT_TEMPLATE_ATTRIBS entries is valid and can be applied, but no code can carry it.
    if (!TemplatesSkillIsValid(data) || data.attribCount >= ACCOUNT_TEMPLATE_ATTRIBS)
        return false;
    for (uint32_t i = 0; i < data.attribCount; ++i) {
        if (data.attribValue[i] > TEMPLATES_CODE_MAX_RANK)
            return false;
    }
    return true;
}

bool TemplatesEquipIsEncodable(const AccountTemplateDataEquip& data) {
    if (!TemplatesEquipIsValid(data))
        return false;
    for (uint32_t i = 0; i < data.itemCount; ++i) {
        if (data.item[i].slot >= TEMPLATES_CODE_SLOTS || data.item[i].color > TEMPLATES_CODE_MAX_COLOR)
            return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Reading.

void TemplatesSkillsReadFromAgent(uint32_t agent, AccountTemplateDataSkill* data) {
    ASSERT(data);
    const TemplatesWorld* world = ITemplatesWorld();
    *data = {};
    // The character client says 11 for a profession it does not know; a
    // template says 0.
    const uint32_t primary = world->primaryProfession(agent);
    const uint32_t secondary = world->secondaryProfession(agent);
    data->profPrimary = primary < CHAR_PROFESSIONS ? primary : 0;
    data->profSecondary = secondary < CHAR_PROFESSIONS ? secondary : 0;

    uint32_t cursor = 0, attrib = 0, rank = 0;
    // The count is tested before attribNext, so a full record ends the walk without another call.
    // Skipped entries take no place, which leaves the stored ones without gaps.
    while (data->attribCount < ACCOUNT_TEMPLATE_ATTRIBS && world->attribNext(agent, &cursor, &attrib, &rank)) {
        if (rank < 1 || attrib >= CHAR_ATTRIBS)
            continue;
        data->attrib[data->attribCount] = attrib;
        data->attribValue[data->attribCount] = rank;
        ++data->attribCount;
    }
    for (uint32_t slot = ACCOUNT_TEMPLATE_SKILLS; slot-- > 0;) {
        const uint32_t skill = TemplatesSkillToStored(world->barSkill(agent, slot));
        // TemplatesSkillToStored passes ids out of range through, so they are turned into 0 here
        // and the record stays valid.
        data->skill[slot] = skill < CONST_SKILLS ? skill : 0;
    }
    // Has to run last: whether anything uses the secondary profession shows only once the
    // attributes and skills are filled in.
    AccountCliTemplateDropUnusedSecondary(data);
}

void TemplatesEquipmentFromSpec(uint32_t count, const AccountTemplateItem* items, AccountTemplateDataEquip* data) {
    ASSERT(data);
    // Null items are allowed only with a count of 0. The output is cleared before the items are
    // read, so items must not point into *data.
    ASSERT(items || !count);
    *data = {};
    if (count > ACCOUNT_TEMPLATE_ITEMS)
        count = ACCOUNT_TEMPLATE_ITEMS;
    for (uint32_t i = 0; i < count; ++i) {
        if (items[i].slot == 7 || items[i].slot == 8)
            continue;
        // The record's own count is the write index, so the kept items close up over the skipped
        // slots 7 and 8.
        data->item[data->itemCount++] = items[i];
    }
}

// ---------------------------------------------------------------------------
// Checks.

bool TemplatesSkillsCanApply(uint32_t agent, const AccountTemplateDataSkill& data, uint32_t* flagsOut) {
    const TemplatesWorld* world = ITemplatesWorld();
    uint32_t flags = 0;
    bool ok = false;
    // An invalid record returns false with flags at 0, so callers must go by the return value and
    // not by the flags alone.
    if (!TemplatesSkillIsValid(data)) {
        LogMsgA(LOG_DIAGNOSTIC, "Templates: a skill build out of range cannot be applied");
    } else if (world->isObserver()) {
        flags = TEMPLATES_ERROR_NOT_HERE;
    } else {
        // From here on the reasons add up and no test ends the check early, so the caller gets
        // them all at once.
        if (world->mapKind() != 0)
            flags |= TEMPLATES_ERROR_NOT_HERE;
        if (world->primaryProfession(agent) != data.profPrimary)
            flags |= TEMPLATES_ERROR_PROFESSION;
        // Chapters and unlocks are tested only for the controlled character, and only when the
        // build really uses its secondary; a hero's build passes over them.
        if (AccountCliTemplateUsesSecondary(data) && agent == world->controlledAgent()) {
            // The remainder keeps the shift inside 32 bits; chapter 3 gives bit 8.
            const uint32_t chapterBit = 1u << (ConstCharGetProfessionChapter(data.profSecondary) % 32);
            const bool pvpFails = !(world->pvpChapterMask() & chapterBit);
            const bool pveFails = !(world->pvmChapterMask() & chapterBit);
            // The kind of character decides whether this fails at all; only then is each closed
            // side reported. For a PvE character, a chapter open only for PvE sets nothing, one
            // open only for PvP sets CHAPTER_PVE, and one open for neither sets both.
            if (world->isPvpCharacter() ? pvpFails : pveFails) {
                if (pvpFails)
                    flags |= TEMPLATES_ERROR_CHAPTER_PVP;
                if (pveFails)
                    flags |= TEMPLATES_ERROR_CHAPTER_PVE;
            }
            // Validation has put the secondary below CHAR_PROFESSIONS, so the shift is in range.
            if (!(world->unlockedProfessions(agent) & (1u << data.profSecondary)))
                flags |= TEMPLATES_ERROR_SECONDARY_LOCKED;
        }
        ok = flags == 0;
    }
    if (flagsOut)
        *flagsOut = flags;
    return ok;
}

bool TemplatesEquipmentCanApply(uint32_t agent, const AccountTemplateDataEquip& data, uint32_t* flagsOut,
                                uint32_t* professionOut) {
    const TemplatesWorld* world = ITemplatesWorld();
    uint32_t flags = 0;
    uint32_t profession = TEMPLATES_PROFESSION_NONE;
    // Two of the refusals below leave the flags at 0: an invalid record, and a controlled
    // character that is not a PvP one. Only this result tells them from success.
    bool ok = false;
    if (!TemplatesEquipIsValid(data)) {
        LogMsgA(LOG_DIAGNOSTIC, "Templates: an equipment build out of range cannot be applied");
    } else if (world->isObserver()) {
        flags = TEMPLATES_ERROR_NOT_HERE;
    } else if (agent == world->controlledAgent() && !world->isPvpCharacter()) {
        // Only a PvP character takes its equipment from a template.
    } else {
        if (world->mapKind() != 0)
            flags |= TEMPLATES_ERROR_NOT_HERE;
        const uint32_t primary = world->primaryProfession(agent);
        // Pieces for everyone name profession 0 (or 11).
        const auto consider = [&](uint32_t piece) {
            if (piece == TEMPLATES_PROFESSION_NONE || piece == 0)
                return;
            // The last piece that names a profession decides the reported one, while the error
            // flag stays set once any piece differs from the primary.
            profession = piece;
            if (piece != primary)
                flags |= TEMPLATES_ERROR_PROFESSION;
        };
        for (uint32_t i = 0; i < data.itemCount; ++i) {
            const AccountTemplateItem& item = data.item[i];
            // The mask 0x1FC has bits 2 to 8 set, so slots 0 and 1 are skipped.
            if (!(TEMPLATES_ARMOR_SLOT_MASK & (1u << item.slot)))
                continue;
            // A named PvP item speaks for the whole piece and its upgrades are not asked. Index 0
            // means no item is named, and then the upgrades tell the profession.
            if (item.pvpItem) {
                consider(ConstItemPvpGetItem(item.pvpItem)->profession);
                continue;
            }
            // Runs from the last upgrade to the first, so among several that name a profession the
            // first in the list is the one reported.
            for (uint32_t j = item.upgradeCount; j-- > 0;)
                consider(ConstItemPvpGetUnlock(item.upgrade[j])->profession);
        }
        ok = flags == 0;
    }
    if (flagsOut)
        *flagsOut = flags;
    if (professionOut)
        *professionOut = profession;
    return ok;
}

// ---------------------------------------------------------------------------
// Applying.

void TemplatesSkillsApply(uint32_t agent, const AccountTemplateDataSkill& data) {
    const TemplatesWorld* world = ITemplatesWorld();
    // Repeats only the range and primary profession tests. Map, chapter and unlock rules are left
    // to TemplatesSkillsCanApply, which callers must have asked before.
    if (!TemplatesSkillIsValid(data) || world->primaryProfession(agent) != data.profPrimary) {
        LogMsgA(LOG_DIAGNOSTIC, "Templates: skill build for agent %u not applied (out of range or another "
                                "primary profession)", agent);
        return;
    }
    // The secondary goes first because the attributes and skills sent after it can belong to that
    // profession. A build that uses none leaves the agent's secondary alone.
    if (AccountCliTemplateUsesSecondary(data))
        world->setSecondary(agent, data.profSecondary);
    world->setAttributes(agent, data.attribCount, data.attrib, data.attribValue);
    // The skills go out as stored ids, without the swap that TemplatesSkillToShown makes for
    // drawing.
    world->loadSkills(agent, ACCOUNT_TEMPLATE_SKILLS, data.skill);
}

void TemplatesEquipmentApply(uint32_t agent, const AccountTemplateDataEquip& data) {
    const TemplatesWorld* world = ITemplatesWorld();
    if (!TemplatesEquipIsValid(data)) {
        LogMsgA(LOG_DIAGNOSTIC, "Templates: equipment build out of range not applied");
        return;
    }
    const uint32_t inventory = world->agentInventory(agent);
    if (!inventory) {
        LogMsgA(LOG_DIAGNOSTIC, "Templates: agent %u carries no inventory", agent);
        return;
    }
    const bool hero = world->isHero(agent);
    const bool controlled = agent == world->controlledAgent();
    for (uint32_t i = 0; i < data.itemCount; ++i) {
        const AccountTemplateItem& item = data.item[i];
        // An id of 0 means the slot is empty, and then there is nothing to protect from
        // replacement.
        const uint32_t equipped = world->equippedItem(inventory, item.slot);
        if (equipped && !(world->itemFlags(equipped) & TEMPLATES_ITEM_FLAG_PVP))
            continue;  // an ordinary item stays
        uint32_t index = item.pvpItem;
        // An entry without an item index only brings upgrades, so the controlled character's worn
        // PvP item is taken as the base. With index 57 worn, the request makes item 57 with the
        // template's upgrades and colour.
        if (!index && equipped && controlled)
            index = world->pvpItemIndex(equipped);
        // The template's own index was validated above; this catches one that came from the worn
        // item.
        if (index >= ITEM_PVP_ITEM_COUNT) {
            LogMsgA(LOG_DIAGNOSTIC, "Templates: equipped PvP item index %u out of range", index);
            continue;
        }
        // For a hero the request goes out even with index 0. For any other agent, index 0 means
        // there is no item to make, as with an empty slot and an entry that names no item.
        if (hero || index)
            world->pvpItemCreate(inventory, index, item.upgradeCount, item.upgrade, item.color, item.slot,
                                 TEMPLATES_PVP_CREATE_MODE);
    }
}

// ---------------------------------------------------------------------------
// Texts.

const CodedString* TemplatesGetCanApplyErrorText(uint32_t agent, uint32_t flags, uint32_t profPrimary,
                                                 uint32_t profSecondary) {
    const TemplatesWorld* world = ITemplatesWorld();
    // A wrong primary profession hides every other reason and is the only one put into words for a
    // hero.
    if (flags & TEMPLATES_ERROR_PROFESSION) {
        const CodedString* name = world->agentName(agent);
        const CodedString* agentPrimary = TemplatesProfessionName(world->primaryProfession(agent));
        // The parameters are the template's primary, the agent's primary and the agent's name,
        // with the empty text in place of a missing name.
        return TextEncode(47356, {{TEXT_PARAM_CODED1, TemplatesProfessionName(profPrimary)},
                                  {TEXT_PARAM_CODED1 + 1, agentPrimary},
                                  {TEXT_PARAM_CODED3, name ? name : TextEncodeId(TEMPLATES_TEXT_EMPTY)}});
    }
    // The reasons left all concern the secondary profession of the controlled character, so
    // without a usable one there is nothing to say.
    if (agent != world->controlledAgent() || !profSecondary || profSecondary >= CHAR_PROFESSIONS)
        return nullptr;
    const CodedString* secondaryName = TemplatesProfessionName(profSecondary);
    const uint32_t chapters = flags & (TEMPLATES_ERROR_CHAPTER_PVE | TEMPLATES_ERROR_CHAPTER_PVP);
    if (chapters) {
        // Both chapter flags give 47353, PvE alone 47354 and PvP alone 47355.
        const uint32_t textId = chapters == (TEMPLATES_ERROR_CHAPTER_PVE | TEMPLATES_ERROR_CHAPTER_PVP) ? 47353
                                : chapters == TEMPLATES_ERROR_CHAPTER_PVE                            ? 47354
                                                                                                     : 47355;
        const CodedString* chapterName =
            TextEncodeId(ConstChapterGetName(ConstCharGetProfessionChapter(profSecondary)));
        return TextEncode(textId, {{TEXT_PARAM_CODED1, secondaryName}, {TEXT_PARAM_CODED1 + 1, chapterName}});
    }
    // Reached only when no chapter flag is set, so a closed chapter is named before a locked
    // profession.
    if (flags & TEMPLATES_ERROR_SECONDARY_LOCKED)
        return TextEncode(47352, {{TEXT_PARAM_CODED1, secondaryName}});
    return nullptr;
}

const CodedString* TemplatesGetTypeText(uint32_t store, uint32_t type) {
    ASSERT_TEXT(store < ACCOUNT_TEMPLATE_STORES, "store < ACCOUNT_TEMPLATE_STORES");
    // TEMPLATES_TYPE_NONE equals ACCOUNT_TEMPLATE_TYPES and fails here, so callers must have
    // chosen a type. The store is checked but does not change the text.
    ASSERT_TEXT(type < ACCOUNT_TEMPLATE_TYPES, "type < ACCOUNT_TEMPLATE_TYPES");
    return TextEncodeId(type == ACCOUNT_TEMPLATE_TYPE_SKILL ? 54246 : 54245);
}

const CodedString* TemplatesWarningText(const CodedString* text) {
    ASSERT(text);
    // The colour tags go in as literal text parameters around the coded text. The closing tag ends
    // the colour, so text joined on afterwards does not take it over.
    const CodedString* open = TextEncode(TEMPLATES_TEXT_LITERAL, {{TEXT_PARAM_STR1, L"<c=@Warning>"}});
    const CodedString* joined = TextConcat(open, text);
    return TextAppend(joined, TEMPLATES_TEXT_LITERAL, {{TEXT_PARAM_STR1, L"</c>"}});
}
