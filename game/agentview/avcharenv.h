// What the character views' fighting, status and attachments ask of the
// models, the sound system, the map and the rule tables, behind one seam
// that tests replace. The default is each module's own call. Game thread
// only.
#pragma once

#include <cstdint>

#include "base/rtl/math.h"
#include "engine/model/model.h"
#include "engine/sound/snd.h"
#include "game/composite/composite.h"

// What the character views read of a skill row.
struct AvCharSkill {
    uint32_t type;            // 14 attack skill; 22 and 27 treated apart
    uint32_t flags;           // 0x100: channelled animation
    float activation;         // seconds
    uint32_t animations[2];   // the two skill animation kinds (sequence ids; 0 none)
    uint32_t useEffect;       // effect played on use; 2077 none
    uint32_t preload[5];      // four further effects and the preloaded one; 2077 none
    uint8_t streakClass;      // 0: the default projectile streak
};

constexpr uint32_t AV_CHAR_EFFECT_NONE = 2077;

struct AvCharTestHooks {
    // --- Models: one made from a file (ModelCreate's flags); whether a
    // file is ready (starting its load when not); links at an action point;
    // the file's default link key, base scale, class flags, effect flags
    // and fade-out time; the scale last set; the first point of an action
    // point (false when the model has none).
    HModel (*modelCreate)(const wchar_t* file, const float position[3], uint32_t flags);
    bool (*modelPreload)(const wchar_t* file);
    uint32_t (*modelLink)(HModel parent, uint32_t key, HModel child, uint32_t options);
    void (*modelUnlink)(HModel parent, uint32_t key, HModel child);
    uint32_t (*modelLinkKey)(HModel model);
    float (*modelBaseScale)(HModel model);
    uint32_t (*modelClassFlags)(HModel model);
    uint32_t (*modelEffectFlags)(HModel model);
    float (*modelFadeOutTime)(HModel model);
    float (*modelCurrentScale)(HModel model);
    void (*modelSetScale)(HModel model, float scale);
    void (*modelSetRenderFlags)(HModel model, uint32_t flags);
    bool (*modelActionPoint)(HModel model, uint32_t key, MathVec3* out);
    // Sequences: an overlay blended over the current one (index), a layer
    // blended by id, stopped, and its speed.
    void (*modelPlayBlend)(HModel model, int32_t seqIndex, float start, float blendTime, float rampIn,
                           float rampOut, float weight);
    void (*modelBlendSequence)(HModel model, uint32_t id, float weight, uint32_t flags);
    void (*modelStopSequence)(HModel model, uint32_t id);
    void (*modelSetSequenceSpeed)(HModel model, uint32_t id, float speed);
    void (*modelClose)(HModel model);

    // --- Sounds: a 3-D play (null when nothing plays), a second handle,
    // whether it plays, stopped with a fade, released, its level (the
    // mouth's speed) and moved.
    HSound (*sndPlay3d)(const wchar_t* file, uint32_t flags, const float position[3], float volume);
    HSound (*sndDuplicate)(HSound sound);
    bool (*sndIsPlaying)(HSound sound);
    void (*sndStop)(HSound sound, uint32_t fadeMs);
    void (*sndRelease)(HSound sound);
    float (*sndGetLevel)(HSound sound);
    void (*sndSetPosition)(HSound sound, const float position[3]);

    // --- The map's surface under a point; the current map id (877 none).
    uint32_t (*mapSurfaceType)(float x, float y, uint32_t plane);
    uint32_t (*mapId)();

    // --- Rule tables and the item client: a skill row (false when the id
    // has none); an effect's model file as an archive id path (false when
    // none; the alternative file when the mission asks for it); an item's
    // model file and type (false when the item client does not know it).
    bool (*skillGet)(uint32_t skillId, AvCharSkill* out);
    bool (*effectModelFile)(uint32_t effectId, wchar_t path[3]);
    bool (*itemGet)(uint32_t itemId, uint32_t* fileId, uint32_t* type);

    // --- Composites: the class flags of the item in an equipment slot, and
    // the model linked for a slot (null when none; the caller's reference).
    uint32_t (*compositeItemClassFlags)(HComposite composite, uint32_t slot);
    HModel (*compositeSlotModel)(HComposite composite, uint32_t slot);

    // --- A model parameter (index 0: the colour {r, g, b, a}).
    void (*modelSetParam)(HModel model, uint32_t index, const float values[4]);
};

// Replaces the seam (null: each module's own calls again), and the seam in
// use.
void AvCharSetTestHooks(const AvCharTestHooks* hooks);
const AvCharTestHooks* IAvCharHooks();
