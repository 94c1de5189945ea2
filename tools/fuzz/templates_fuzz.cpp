// Build templates from outside (chat links, pasted codes, files edited by
// hand) through the template rules: the input's bytes as code text through
// both decoders, and as a raw record past the decoders; every record then
// goes through the validation and, when it passes, the can-apply rules, the
// error texts, applying, reading back and what the summary draws of it
// (shown skills, ranks, attribute lines, professions, PvP items and
// upgrades), against a game state taken from the input. Nothing may assert
// or read out of bounds; a record the decoders accept must pass the
// validation.
//
// Input: one mode byte (bit 0: the rest is code text; else a state block of
// 16 bytes, then the record's words), then the bytes.
#include <cstring>
#include <string>
#include <vector>

#include "base/rtl/prop.h"
#include "engine/text/text.h"
#include "game/const/constchar.h"
#include "game/const/constitem.h"
#include "game/const/constskill.h"
#include "game/ui/game/templates/templates.h"
#include "game/ui/game/templates/templatesworld.h"
#include "tools/fuzz/fuzz_input.h"

namespace {

// The game as the input sets it.
struct TemplatesFuzzState {
    uint32_t controlled = 1;
    bool pvpCharacter = false;
    bool observer = false;
    uint32_t mapKind = 0;
    uint32_t mapId = 0;
    uint32_t mapFlags = 0;
    uint32_t mapType = 0;
    uint32_t pvmMask = 0, pvpMask = 0;
    uint32_t primary = 1, secondary = 11, unlocked = 0;
    uint32_t bar[8] = {};
    uint32_t equipped = 0, itemFlags = 0, pvpIndex = 0;
    bool hero = false;
};
TemplatesFuzzState s_templatesFuzz;

const TemplatesWorld s_templatesFuzzWorld = {
    [] { return s_templatesFuzz.controlled; },
    [] { return s_templatesFuzz.pvpCharacter; },
    [](uint32_t) { return s_templatesFuzz.hero; },
    [](uint32_t) { return s_templatesFuzz.primary; },
    [](uint32_t) { return s_templatesFuzz.secondary; },
    [](uint32_t) { return s_templatesFuzz.unlocked; },
    [](uint32_t, uint32_t* cursor, uint32_t* attrib, uint32_t* rank) {
        // Attributes 0..50 with ranks from the bar words, then past the table.
        if (*cursor > CHAR_ATTRIBS + 2)
            return false;
        *attrib = *cursor;
        *rank = s_templatesFuzz.bar[*cursor % 8] & 0xF;
        ++*cursor;
        return true;
    },
    [](uint32_t, uint32_t slot) { return s_templatesFuzz.bar[slot % 8]; },
    [](uint32_t) -> const wchar_t* { return nullptr; },
    [](uint32_t, uint32_t) {},
    [](uint32_t, uint32_t, const uint32_t*, const uint32_t*) {},
    [](uint32_t, uint32_t, const uint32_t*) {},
    [](uint32_t agent) { return agent ? 7u : 0u; },
    [](uint32_t, uint32_t) { return s_templatesFuzz.equipped; },
    [](uint32_t) { return s_templatesFuzz.itemFlags; },
    [](uint32_t) { return s_templatesFuzz.pvpIndex; },
    [](uint32_t, uint32_t pvpItem, uint32_t count, const uint32_t*, uint32_t, uint32_t slot, uint32_t) {
        // What the item client asserts on.
        if (pvpItem >= ITEM_PVP_ITEM_COUNT || count > 3 || slot > 9)
            __builtin_trap();
    },
    [](uint32_t) {},
    [](uint32_t, uint32_t*, AccountTemplateItem*) { return false; },
    [] { return s_templatesFuzz.observer; },
    [] { return s_templatesFuzz.mapKind; },
    [] { return s_templatesFuzz.mapId; },
    [] { return s_templatesFuzz.mapFlags; },
    [] { return s_templatesFuzz.mapType; },
    [] { return s_templatesFuzz.pvmMask; },
    [] { return s_templatesFuzz.pvpMask; },
    [] { return false; },
};

uint32_t TemplatesFuzzU32(CFuzzInput& in) {
    const uint32_t lo = in.U16();
    return lo | ((uint32_t)in.U16() << 16);
}

void TemplatesFuzzSkill(const AccountTemplateDataSkill& data, bool decoded) {
    const bool valid = TemplatesSkillIsValid(data);
    if (decoded && !TemplatesSkillIsEncodable(data))
        __builtin_trap();  // the decoder let a value past a table or the code through
    for (uint32_t agent : {s_templatesFuzz.controlled, s_templatesFuzz.controlled + 1}) {
        uint32_t flags = 0;
        if (TemplatesSkillsCanApply(agent, data, &flags))
            TemplatesSkillsApply(agent, data);
        TemplatesGetCanApplyErrorText(agent, flags, data.profPrimary, data.profSecondary);
    }
    if (!valid)
        return;
    // What the summary draws.
    for (uint32_t skill : data.skill) {
        const uint32_t shown = TemplatesSkillToShown(skill);
        TemplatesSkillRankOf(data, shown);
    }
    uint32_t order[ACCOUNT_TEMPLATE_ATTRIBS];
    const uint32_t count = TemplatesAttribLineOrder(data, order);
    for (uint32_t i = 0; i < count; ++i) {
        if (order[i] >= count)
            __builtin_trap();
        TextEncode(47348, {{TEXT_PARAM_NUM1, data.attribValue[order[i]]},
                           {TEXT_PARAM_CODED1, TextEncodeId(ConstAttribGetNameText(data.attrib[order[i]]))}});
    }
    if (data.profPrimary)
        TextEncodeId(ConstCharGetProfessionName(data.profPrimary));
    if (AccountCliTemplateUsesSecondary(data))
        TextEncodeId(ConstCharGetProfessionName(data.profSecondary));
    // A record the code can carry encodes again.
    if (TemplatesSkillIsEncodable(data)) {
        std::wstring again;
        AccountCliTemplateEncodeSkill(data, &again);
    }
}

void TemplatesFuzzEquip(const AccountTemplateDataEquip& data, bool decoded) {
    const bool valid = TemplatesEquipIsValid(data);
    if (decoded && !TemplatesEquipIsEncodable(data))
        __builtin_trap();
    for (uint32_t agent : {s_templatesFuzz.controlled, s_templatesFuzz.controlled + 1}) {
        uint32_t flags = 0, profession = 0;
        if (TemplatesEquipmentCanApply(agent, data, &flags, &profession))
            TemplatesEquipmentApply(agent, data);
        TemplatesGetCanApplyErrorText(agent, flags, profession, 0);
        if (profession < CHAR_PROFESSIONS)
            TextEncodeId(ConstCharGetProfessionName(profession));
    }
    if (!valid)
        return;
    for (uint32_t k = 0; k < data.itemCount; ++k) {
        const AccountTemplateItem& item = data.item[k];
        if (item.pvpItem)
            ConstItemPvpGetItem(item.pvpItem);
        for (uint32_t j = 0; j < item.upgradeCount; ++j)
            ConstItemPvpGetUnlock(item.upgrade[j]);
    }
    if (TemplatesEquipIsEncodable(data)) {
        std::wstring again;
        AccountCliTemplateEncodeEquip(data, &again);
    }
}

}  // namespace

const TemplatesWorld* ITemplatesWorld() {
    return &s_templatesFuzzWorld;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PropContext* const previous = PropContextGet();
    PropContext* const context = PropContextCreate(PROP_CREATE_INTERACTIVE);
    PropContextSet(context);
    CFuzzInput in(data, size);
    const uint8_t mode = in.Byte();
    s_templatesFuzz = TemplatesFuzzState();
    AccountTemplateDataSkill skill = {};
    AccountTemplateDataEquip equip = {};
    if (mode & 1) {
        // Code text, as chat and files give it.
        const std::vector<uint8_t> rest = in.Rest();
        const std::wstring text(rest.begin(), rest.end());
        uint32_t error = 0;
        if (AccountCliTemplateDecodeSkillText(text.c_str(), &skill, &error))
            TemplatesFuzzSkill(skill, true);
        if (AccountCliTemplateDecodeEquipText(text.c_str(), &equip, &error))
            TemplatesFuzzEquip(equip, true);
        AccountTemplateDataSkill read;
        TemplatesSkillsReadFromAgent(s_templatesFuzz.controlled, &read);
        TemplatesFuzzSkill(read, false);
    } else {
        // A state, then a record past the decoders.
        const uint8_t bits = in.Byte();
        s_templatesFuzz.pvpCharacter = bits & 1;
        s_templatesFuzz.observer = (bits & 2) != 0;
        s_templatesFuzz.hero = (bits & 4) != 0;
        s_templatesFuzz.mapKind = (bits >> 3) % 3;
        s_templatesFuzz.mapId = in.U16();
        s_templatesFuzz.mapFlags = (in.Byte() & 1) ? 0x40000 : 0;
        s_templatesFuzz.mapType = in.Byte() % 8;
        s_templatesFuzz.pvmMask = in.Byte();
        s_templatesFuzz.pvpMask = in.Byte();
        s_templatesFuzz.primary = in.Byte() % 13;
        s_templatesFuzz.secondary = in.Byte() % 13;
        s_templatesFuzz.unlocked = in.U16();
        s_templatesFuzz.equipped = in.Byte();
        s_templatesFuzz.itemFlags = (in.Byte() & 1) ? 0x10000000 : 0;
        s_templatesFuzz.pvpIndex = in.U16();
        for (uint32_t& skillId : s_templatesFuzz.bar)
            skillId = in.U16();
        uint32_t words[50] = {};
        for (uint32_t& word : words)
            word = TemplatesFuzzU32(in);
        // Small values reach the tables more often than random words would.
        if (mode & 2) {
            for (uint32_t& word : words)
                word %= 3500;
        }
        memcpy(&skill, words, sizeof(skill));
        memcpy(&equip, words, sizeof(equip));
        TemplatesFuzzSkill(skill, false);
        TemplatesFuzzEquip(equip, false);
        AccountTemplateDataSkill read;
        TemplatesSkillsReadFromAgent(s_templatesFuzz.controlled, &read);
        TemplatesFuzzSkill(read, false);
        AccountTemplateDataEquip fromSpec;
        TemplatesEquipmentFromSpec(equip.itemCount % 8, equip.item, &fromSpec);
        TemplatesFuzzEquip(fromSpec, false);
    }
    TextReleaseBuffers();
    PropContextSet(previous);
    PropContextDestroy(context);
    return 0;
}
