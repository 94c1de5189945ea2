// The character views' seam: each module's own calls.
#include "game/agentview/avcharenv.h"

#include <cstring>

#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "engine/agent/agent.h"
#include "engine/map/mapquery.h"
#include "engine/model/mdlinst.h"
#include "game/const/consteffect.h"
#include "game/const/constskill.h"
#include "game/item/itemcli.h"
#include "game/mission/missioncli.h"

namespace {

// Supplies the default table of engine and game calls behind the character views, with small
// adapters where a module's call does not fit the table's signature. Views fetch the table in use
// through IAvCharHooks and call its entries; AvCharSetTestHooks swaps the whole table through the
// one shared pointer.
HModel AvCharEnvCreate(const wchar_t* file, const float position[3], uint32_t flags) {
    return ModelCreate(file, position, flags, nullptr);
}

bool AvCharEnvPreload(const wchar_t* file) {
    return ModelPreload(file) != 0;
}

// The ending (fade-out) time of a model: the model API keeps none yet, so
// link objects go at once.
float AvCharEnvFadeOut(HModel) {
    return 0;
}

// Only the first of the points is used; with none, out is left untouched.
bool AvCharEnvActionPoint(HModel model, uint32_t key, MathVec3* out) {
    TArray<MathVec3> points;
    ModelGetActionPointPositions(model, key, &points, nullptr);
    if (!points.Count())
        return false;
    *out = points[0];
    return true;
}

void AvCharEnvPlayBlend(HModel model, int32_t seqIndex, float start, float blendTime, float rampIn,
                        float rampOut, float weight) {
    // A negative index means no sequence and must be stopped before the cast, which would turn -1
    // into 4294967295.
    if (seqIndex >= 0)
        ModelPlaySequenceBlend(model, (uint32_t)seqIndex, start, blendTime, rampIn, rampOut, weight);
}

void AvCharEnvModelClose(HModel model) {
    HandleClose(model);
}

// The duplicate is a handle of its own and needs its own AvCharEnvSndRelease.
HSound AvCharEnvSndDuplicate(HSound sound) {
    return HandleDuplicate(sound);
}

void AvCharEnvSndRelease(HSound sound) {
    HandleClose(sound);
}

void AvCharEnvSndSetPosition(HSound sound, const float position[3]) {
    SndSetPosition(sound, position);
}

uint32_t AvCharEnvSurface(float x, float y, uint32_t plane) {
    return MapGetSurfaceType(AgentPoint{{x, y}, plane, 0});
}

// The skill row as the views read it: the casting animation and its
// fallback are the two animation kinds, the first effect is played on use
// and the others are preloaded.
bool AvCharEnvSkill(uint32_t skillId, AvCharSkill* out) {
    *out = {};
    // On failure out is all zero, so useEffect is 0 and not AV_CHAR_EFFECT_NONE; callers must go
    // by the result.
    if (skillId >= CONST_SKILLS)
        return false;
    const SkillData* row = ConstSkillGet(skillId);
    out->type = row->type;
    out->flags = row->flags;
    out->activation = row->activation;
    out->animations[0] = row->animation;
    out->animations[1] = row->animationFallback;
    // Zero would read as an effect id, so the cleared fields need the explicit none value.
    out->useEffect = AV_CHAR_EFFECT_NONE;
    for (uint32_t& p : out->preload)
        p = AV_CHAR_EFFECT_NONE;
    uint32_t kept = 0;
    for (uint32_t i = 0; i < CONST_SKILL_EFFECTS; ++i) {
        const uint32_t effect = row->effects[i];
        // Entries outside the effect table are skipped without using up a place: an invalid entry
        // followed by 31 and 40 gives useEffect 31 and preload[0] 40.
        if (effect >= CONST_EFFECTS)
            continue;
        if (out->useEffect == AV_CHAR_EFFECT_NONE)
            out->useEffect = effect;
        else if (kept < 5)
            out->preload[kept++] = effect;
    }
    return true;
}

bool AvCharEnvEffectFile(uint32_t effectId, wchar_t path[3]) {
    if (effectId >= CONST_EFFECTS)
        return false;
    const EffectData* row = ConstEffectGet(effectId);
    // The alternative file needs both the mission's request and a nonzero modelAlt, otherwise
    // modelFile is used. File 0 means the effect has no model.
    const uint32_t file = MissionCliUseAltContent() && row->modelAlt ? row->modelAlt : row->modelFile;
    return file && FileIdToPath(file, path);
}

bool AvCharEnvItem(uint32_t itemId, uint32_t* fileId, uint32_t* type) {
    const ItemData* data = ItemCliGetData(itemId);
    if (!data)
        return false;
    *fileId = data->fileId;
    *type = data->type;
    return true;
}

// Entries are matched by position to the fields of AvCharTestHooks, so both orders must change
// together. Neighbours with the same signature, such as ModelGetFlags and ModelGetEffectFlags,
// would swap without a compile error.
const AvCharTestHooks s_avCharDefaultEnv = {
    AvCharEnvCreate,   AvCharEnvPreload,      ModelLink,          ModelUnlink,
    ModelGetLinkKey,   ModelGetScale,         ModelGetFlags,      ModelGetEffectFlags,
    AvCharEnvFadeOut,  ModelGetUniformScale,  ModelSetScale,      ModelSetRenderFlags,
    AvCharEnvActionPoint, AvCharEnvPlayBlend, ModelBlendSequence, ModelStopSequence,
    ModelSetSequenceSpeed, AvCharEnvModelClose,
    SndPlay3d,         AvCharEnvSndDuplicate, SndIsPlaying,       SndStop,
    AvCharEnvSndRelease, SndGetLevel,         AvCharEnvSndSetPosition,
    AvCharEnvSurface,  MissionCliGetMapId,
    AvCharEnvSkill,    AvCharEnvEffectFile,   AvCharEnvItem,
    CompositeGetItemClassFlags, CompositeGetSlotModel,
    ModelSetParam,
};
const AvCharTestHooks* s_avCharEnv = &s_avCharDefaultEnv;

}  // namespace

void AvCharSetTestHooks(const AvCharTestHooks* hooks) {
    // Only the pointer is kept, so a replacement table must outlive its use. There is no fallback
    // for single entries, so it must fill each one that gets called.
    s_avCharEnv = hooks ? hooks : &s_avCharDefaultEnv;
}

const AvCharTestHooks* IAvCharHooks() {
    // Never null, since passing null to AvCharSetTestHooks selects the default table.
    return s_avCharEnv;
}
