// What the agent view needs to draw characters and effects: visual effects,
// auras, glows, NPC markers, streak classes, costume bodies and hats, the
// composite model's components, texture blits and part files, and music
// pairs. Constant for the whole process; rows come from
// tools/tables/gen_rule_tables.py (consteffectdata.cpp).
#pragma once

#include <cstdint>

#include "engine/model/model.h"
#include "game/const/constchar.h"

constexpr uint32_t CONST_AURAS = 44;
constexpr uint32_t CONST_GLOWS = 11;
constexpr uint32_t CONST_NPC_BANGS = 8;
constexpr uint32_t CONST_STREAK_CLASSES = 12;
constexpr uint32_t COSTUME_BODY_COUNT = 23;  // body sets 1..23
constexpr uint32_t COSTUME_HAT_COUNT = 59;   // hat sets 1..59
constexpr uint32_t COSTUME_BODY_SLOTS = 4;
constexpr uint32_t CONST_COMPOSITE_COMPONENT_TYPES = 20;
constexpr uint32_t COMPOSITE_COMPONENTS = 8;
constexpr uint32_t CONST_MUSIC_PAIRS = 23;
constexpr uint32_t CONST_SEQ_FALLBACK_ROWS = 57;

struct EffectData {
    uint32_t effectId;    // the row index
    uint32_t modelFile;   // archive file id; 0 = none
    uint32_t modelAlt;    // in the alternative content set; 0 = use modelFile
    uint32_t flags;       // 0x64000000
};
struct AuraData {
    uint32_t auraId;
    uint32_t modelFile;
    uint32_t flags;
};
struct GlowData {
    uint32_t glowId;
    uint32_t color;  // 0xRRGGBB
};
struct NpcBangData {
    uint32_t id;
    uint32_t modelFiles[3];
};
struct StreakClassData {
    uint32_t flags;  // 0x80 in every row but 0
    float value;
    uint32_t param;
    uint32_t packed;
};
// A costume set: per profession, the part values of its four body slots
// (bodies) or of its hat. Part 0 is no part (profession 0 wears none).
struct CostumeBodyData {
    uint32_t value;  // 44
    uint32_t parts[CHAR_PROFESSIONS][COSTUME_BODY_SLOTS];
};
struct CostumeHatData {
    uint32_t value;  // 44
    uint32_t parts[CHAR_PROFESSIONS];
};
struct CompositeBlitDims {
    uint32_t width, height;
};
// A component region of a blit texture in full-resolution pixels; x1 and
// y1 are exclusive.
struct CompositeRect {
    uint32_t x0, y0, x1, y1;
};

// Each asserts "index < arrsize(s_<table>)".
const EffectData* ConstEffectGet(uint32_t effect);  // callers test for CONST_EFFECTS first
const AuraData* ConstAuraGet(uint32_t aura);
const GlowData* ConstGlowGet(uint32_t glow);
const NpcBangData* ConstNpcBangGet(uint32_t marker);
const StreakClassData* ConstStreakGetClass(uint32_t streakClass);

// Sets 1..COSTUME_BODY_COUNT; assert "set - 1 < COSTUME_BODY_COUNT",
// "slot < 4" and "profession < CHAR_PROFESSIONS".
const CostumeBodyData* ConstCostumeGetBody(uint32_t set);
uint32_t ConstCostumeGetBodyPart(uint32_t set, uint32_t slot, uint32_t profession);
// The body set whose profession entry holds part (in any slot); 0 when none
// (and for part 0).
uint32_t ConstCostumeGetBodyByProfession(uint32_t part, uint32_t profession);
// Hat sets 1..COSTUME_HAT_COUNT, as the bodies ("set - 1 < COSTUME_HAT_COUNT").
const CostumeHatData* ConstCostumeGetHat(uint32_t set);
uint32_t ConstCostumeGetHatPart(uint32_t set, uint32_t profession);
uint32_t ConstCostumeGetHatByProfession(uint32_t part, uint32_t profession);

// The composite component of a component type; asserts
// "type < arrsize(s_components)".
uint32_t ConstCompositeGetComponent(uint32_t type);
// The extents and pixel format of a texture blit; assert
// "blitId < arrsize(s_dims)" and "blitId < arrsize(s_format)".
const CompositeBlitDims* ConstCompositeGetBlitDims(uint32_t blitId);
uint32_t ConstCompositeGetBlitFormat(uint32_t blitId);
// The part files of a component: a pointer to *count archive file ids.
const uint32_t* ConstCompositeGetComponentFile(uint32_t profession, uint32_t sex, uint32_t blitId,
                                               uint32_t component, uint32_t* count);

// The regions {x0, y0, x1, y1} that a component covers in a blit texture:
// a pointer to *count of them (0 for a component without regions). Asserts
// as ConstCompositeGetComponentFile.
const CompositeRect* ConstCompositeGetComponentRects(uint32_t profession, uint32_t sex,
                                                     uint32_t blitId, uint32_t component,
                                                     uint32_t* count);

// The music pair of index 0..22 (the caller keeps it in range).
void ConstMusicGetPair(uint32_t index, uint32_t* kind, uint32_t* value);

// The animation fallbacks of the agent views: a sequence base id, the
// sequences that stand in for it when a model lacks it (first, then second)
// and the weapon fallback of its weapon-letter variants; 0xFFFFFFFF none.
struct SeqFallbackData {
    uint32_t base;
    uint32_t fallback1;
    uint32_t fallback2;
    uint32_t weaponFallback;
};
// The CONST_SEQ_FALLBACK_ROWS rows.
const SeqFallbackData* ConstSeqFallbackRows();
