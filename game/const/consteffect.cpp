// The accessors of the effect, costume, composite and music tables; the
// rows are generated (consteffectdata.cpp).
#include "game/const/consteffect.h"

#include "base/os/oserr.h"
#include "game/const/constdata.h"

// Ids count from 0 and index the row directly. The pointer leads into the constant table itself,
// so the caller does not free it.
const EffectData* ConstEffectGet(uint32_t effect) {
    ASSERT_TEXT(effect < CONST_EFFECTS, "index < arrsize(s_effect)");
    return &s_effect[effect];
}

const AuraData* ConstAuraGet(uint32_t aura) {
    ASSERT_TEXT(aura < CONST_AURAS, "index < arrsize(s_aura)");
    return &s_aura[aura];
}

const GlowData* ConstGlowGet(uint32_t glow) {
    ASSERT_TEXT(glow < CONST_GLOWS, "index < arrsize(s_glow)");
    return &s_glow[glow];
}

const NpcBangData* ConstNpcBangGet(uint32_t marker) {
    ASSERT_TEXT(marker < CONST_NPC_BANGS, "index < arrsize(s_npcBang)");
    return &s_npcBang[marker];
}

const StreakClassData* ConstStreakGetClass(uint32_t streakClass) {
    ASSERT_TEXT(streakClass < CONST_STREAK_CLASSES, "index < arrsize(s_streakClass)");
    return &s_streakClass[streakClass];
}

const CostumeBodyData* ConstCostumeGetBody(uint32_t set) {
    // Costume sets count from 1. For set 0 the unsigned subtraction wraps to the largest value, so
    // this one comparison refuses both 0 and a set above COSTUME_BODY_COUNT.
    ASSERT(set - 1 < COSTUME_BODY_COUNT);
    return &s_costumeBody[set - 1];
}

uint32_t ConstCostumeGetBodyPart(uint32_t set, uint32_t slot, uint32_t profession) {
    ASSERT(set - 1 < COSTUME_BODY_COUNT);
    ASSERT(slot < 4);
    ASSERT(profession < CHAR_PROFESSIONS);
    // The parts are ordered by profession first and by slot second; swapping the two would read
    // another profession's part.
    return s_costumeBody[set - 1].parts[profession][slot];
}

// The reverse of ConstCostumeGetBodyPart: scans the sets in rising order over all slots of one
// profession. If several sets hold the same part, the lowest set is returned.
uint32_t ConstCostumeGetBodyByProfession(uint32_t part, uint32_t profession) {
    ASSERT(profession < CHAR_PROFESSIONS);
    // Part 0 is answered before the scan, so it cannot match a zero entry in a row.
    if (!part)
        return 0;
    for (uint32_t set = 0; set < COSTUME_BODY_COUNT; ++set) {
        for (uint32_t slot = 0; slot < COSTUME_BODY_SLOTS; ++slot) {
            // A match in row 4 returns set 5, the number that ConstCostumeGetBody takes. The final
            // 0 means no match and must not be passed on, since that function asserts on it.
            if (s_costumeBody[set].parts[profession][slot] == part)
                return set + 1;
        }
    }
    return 0;
}

const CostumeHatData* ConstCostumeGetHat(uint32_t set) {
    ASSERT(set - 1 < COSTUME_HAT_COUNT);
    return &s_costumeHat[set - 1];
}

uint32_t ConstCostumeGetHatPart(uint32_t set, uint32_t profession) {
    ASSERT(set - 1 < COSTUME_HAT_COUNT);
    ASSERT(profession < CHAR_PROFESSIONS);
    return s_costumeHat[set - 1].parts[profession];
}

// The same search as for bodies, with a single hat part per profession: the lowest matching set
// counted from 1, or 0 for none.
uint32_t ConstCostumeGetHatByProfession(uint32_t part, uint32_t profession) {
    ASSERT(profession < CHAR_PROFESSIONS);
    if (!part)
        return 0;
    for (uint32_t set = 0; set < COSTUME_HAT_COUNT; ++set) {
        if (s_costumeHat[set].parts[profession] == part)
            return set + 1;
    }
    return 0;
}

uint32_t ConstCompositeGetComponent(uint32_t type) {
    ASSERT_TEXT(type < CONST_COMPOSITE_COMPONENT_TYPES, "type < arrsize(s_components)");
    return s_components[type];
}

const CompositeBlitDims* ConstCompositeGetBlitDims(uint32_t blitId) {
    ASSERT_TEXT(blitId < MODEL_NUM_TEX_BLITIDS, "blitId < arrsize(s_dims)");
    return &s_dims[blitId];
}

uint32_t ConstCompositeGetBlitFormat(uint32_t blitId) {
    ASSERT_TEXT(blitId < MODEL_NUM_TEX_BLITIDS, "blitId < arrsize(s_format)");
    return s_format[blitId];
}

namespace {

// The start run of one (profession, sex, blit) list in a table of starts
// (one run of COMPOSITE_COMPONENTS + 1 starts per list), after the checks of
// the arguments, and the component's count of entries.
const uint16_t* ConstCompositeComponentRun(const uint16_t (*starts)[COMPOSITE_COMPONENTS + 1],
                                           uint32_t profession, uint32_t sex, uint32_t blitId,
                                           uint32_t component, uint32_t* count) {
    // The three list arguments are folded into one index, so a value out of range could land in
    // another list unnoticed. That is why each is checked on its own.
    ASSERT(profession < CHAR_PROFESSIONS);
    ASSERT(sex < CHAR_APPEARANCE_SEXES);
    ASSERT(blitId < MODEL_NUM_TEX_BLITIDS);
    ASSERT(component < COMPOSITE_COMPONENTS);
    ASSERT(count);
    // A run holds one start more than there are components, so the last component has an end too.
    // With starts 0, 4, 4, 9, component 1 has 4 - 4 = 0 entries and component 2 has 9 - 4 = 5,
    // beginning at entry 4.
    const uint16_t* run =
        starts[(profession * CHAR_APPEARANCE_SEXES + sex) * MODEL_NUM_TEX_BLITIDS + blitId];
    *count = (uint32_t)(run[component + 1] - run[component]);
    return run;
}

}  // namespace

const uint32_t* ConstCompositeGetComponentFile(uint32_t profession, uint32_t sex, uint32_t blitId,
                                               uint32_t component, uint32_t* count) {
    // The helper fills count. When it is 0, the returned pointer marks the start of a later
    // component's entries or the table's end and must not be read.
    const uint16_t* run =
        ConstCompositeComponentRun(s_componentStarts, profession, sex, blitId, component, count);
    return &s_componentFiles[run[component]];
}

const CompositeRect* ConstCompositeGetComponentRects(uint32_t profession, uint32_t sex,
                                                     uint32_t blitId, uint32_t component,
                                                     uint32_t* count) {
    // Rectangles have their own table of starts, so this count is separate from the file count of
    // the same component.
    const uint16_t* run = ConstCompositeComponentRun(s_componentRectStarts, profession, sex,
                                                     blitId, component, count);
    return &s_componentRects[run[component]];
}

void ConstMusicGetPair(uint32_t index, uint32_t* kind, uint32_t* value) {
    *kind = s_musicPair[index].kind;
    *value = s_musicPair[index].value;
}

// Returns the start of the whole table and not a single row; the lookup is left to the caller.
const SeqFallbackData* ConstSeqFallbackRows() {
    return s_seqFallback;
}
