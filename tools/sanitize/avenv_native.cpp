// The agent views' seam in the native build: no map, no models and no
// graphics here. Agents stand still at the origin, the ground is never found,
// no water, rings and textures are none, characters get no composite and UI
// messages go nowhere; class records and hands are the character client's.
// No model has action points.
#include "game/agentview/avenv.h"
#include "game/agentview/avint.h"
#include "game/char/charagent.h"
#include "game/char/charplayer.h"

namespace {

void AvNatAgentUpdate(uint32_t) {}
void AvNatAgentClear(uint32_t) {}
// Zero is the one id refused, and the character client is not asked, so id 7 counts as valid even
// when no character has it. AvNatAllegiance and AvNatWeaponSlot therefore do their own lookup.
bool AvNatAgentIsValid(uint32_t agent) {
    return agent != 0;
}
AgentPoint AvNatAgentPoint(uint32_t) {
    return AgentPoint{{0, 0}, 0, 0};
}
// A unit vector rather than zero, so a heading taken from it is defined even though the velocity
// is zero.
MathVec2 AvNatAgentDirection(uint32_t) {
    return MathVec2{1, 0};
}
MathVec2 AvNatAgentVelocity(uint32_t) {
    return MathVec2{0, 0};
}
// The first two values are the low corner and the last two the high one: a square 12288 units on a
// side, centred on the origin where AvNatAgentPoint puts the agents.
void AvNatMapRect(float out[4]) {
    out[0] = out[1] = -6144;
    out[2] = out[3] = 6144;
}
// The false result leaves both out parameters unwritten, so a caller must test it before reading
// them.
bool AvNatQueryAltitude(float, float, uint32_t, float, float*, MathVec3*) {
    return false;
}
bool AvNatIntersectTerrain(const MathVec3&, const MathVec3&, float*) {
    return false;
}
// The vector is left as it came, neither cleared nor added to.
void AvNatQueryVisible(IPartition*, const MathVec3&, uint32_t, uint32_t, std::vector<MapVisCell>*) {}
void AvNatModelSetPosition(HModel, const MathVec3&, const MathVec3&, const MathVec3&) {}
void AvNatModelGetSize(HModel, uint32_t, float* a, float* b) {
    *a = *b = 0;
}
void AvNatModelSetFade(HModel, uint8_t) {}
uint32_t AvNatModelEffectFlags(HModel) {
    return 0;
}
void AvNatModelEffect(HModel, uint32_t) {}
void AvNatModelSetScale(HModel, float) {}
// The duplicate is the same handle, which works only because AvNatModelClose releases nothing. If
// closing came to release the model, a duplicate and its source would release it twice, so the two
// must change together.
HModel AvNatModelDuplicate(HModel model) {
    return model;
}
void AvNatModelClose(HModel) {}
void AvNatUnproject(const int32_t*, bool, MathVec3* out) {
    *out = {0, 0, 0};
}
bool AvNatIntersectRay(HGrModel, const MathVec3&, const MathVec3&, float*) {
    return false;
}
void AvNatAttachView(uint32_t, const HGrModel*) {}
void AvNatTransformPush(uint32_t) {}
void AvNatTransformPop(uint32_t, uint32_t) {}
void AvNatWindowTarget() {}
// The point passes through unchanged while AvNatUnproject gives the origin, so the two are not
// inverses: (3, 4, 5) projects to (3, 4, 5), and unprojecting gives (0, 0, 0).
void AvNatProject(const MathVec3& point, MathVec3* out) {
    *out = point;
}
HGrModel AvNatGrDuplicate(HGrModel model) {
    return model;
}
void AvNatGrClose(HGrModel) {}
void AvNatBroadcast(uint32_t, const void*, unsigned, uintptr_t) {}
AvRing AvNatRingCreate(float, uint32_t) {
    return nullptr;
}
void AvNatRingPlace(AvRing, float, float, uint32_t, MathVec2) {}
void AvNatRingColor(AvRing, uint32_t) {}
void AvNatRingClose(AvRing) {}
bool AvNatMarker(uint32_t, float*, float*, uint32_t*) {
    return false;
}
float AvNatAltitude(float, float, uint32_t) {
    return 0;
}
bool AvNatObserver() {
    return false;
}
uint32_t AvNatOwnPlayer() {
    return 0;
}
// The character client's allegiance of its characters; a view made for an
// agent it does not hold (a fuzz target's) is hostile.
uint32_t AvNatAllegiance(uint32_t agent) {
    // The lookup comes first because AvNatAgentIsValid lets through ids the client does not hold;
    // the relation is asked only for a character that exists.
    return CharCliCharGet(agent) ? CharCliAgentGetRelation(agent) : 3;
}
void AvNatSendSelection(uint32_t, uint32_t) {}
uint32_t AvNatClassFlags(uint32_t) {
    return 0;
}
uint32_t AvNatMapKind() {
    return 1;
}
uint32_t AvNatMapId() {
    return 0;
}
HGrTexture AvNatTextureLoad(uint32_t, uint32_t) {
    return nullptr;
}
void AvNatTextureClose(HGrTexture) {}
HMapOverlay AvNatOverlayCreate(float, uint32_t, const HGrTexture*, const uint32_t*) {
    return nullptr;
}
void AvNatOverlayParam(HMapOverlay, uint32_t, const MapOverlayParam*) {}
void AvNatCompositeFlush() {}

HComposite AvNatCharComposite(uint32_t, uint32_t, uint32_t, uint32_t, const float*, HModel* model,
                              float* scale) {
    *model = nullptr;
    *scale = 1.0f;
    return nullptr;
}
void AvNatCompositeClose(HComposite) {}
HModel AvNatCompositeModel(HComposite) {
    return nullptr;
}
// Far below the ground height of 0 from AvNatAltitude, so a comparison of the two finds the ground
// dry.
float AvNatWaterLevel() {
    return -1.0e9f;
}
uint32_t AvNatWaterKind() {
    return 0;
}
uint32_t AvNatMissionPlayer() {
    return 0;
}
// Null until AvSetPartyQuery is called, and AvNatPartyHas then answers false for everyone.
AvPartyQuery s_avNatPartyQuery;

bool AvNatPartyHas(uint32_t agent, uint32_t playerId, uint32_t classFlags) {
    return s_avNatPartyQuery && s_avNatPartyQuery(agent, playerId, classFlags);
}
bool AvNatFullDetail() {
    return false;
}
uint32_t AvNatWeaponSlot(uint32_t agent, uint32_t slot) {
    return CharCliCharGet(agent) ? CharCliAgentGetEquipped(agent, slot) : 0;
}
void AvNatModelDraw(HModel, float, TArray<HGrModel>*) {}

// The entries are matched to the fields of AvTestHooks by position, so a new or moved field needs
// the same change here; two swapped entries of one signature would still compile. AvNatModelEffect
// fills two neighbouring fields on purpose of position, and AvCharClassRecord is the one entry not
// defined above.
const AvTestHooks s_avNativeEnv = {
    AvNatAgentUpdate,   AvNatAgentClear,     AvNatAgentIsValid,   AvNatAgentPoint,
    AvNatAgentDirection, AvNatAgentVelocity, AvNatMapRect,        AvNatQueryAltitude,
    AvNatIntersectTerrain, AvNatQueryVisible,
    AvNatModelSetPosition, AvNatModelGetSize, AvNatModelSetFade,  AvNatModelEffectFlags,
    AvNatModelEffect,   AvNatModelEffect,    AvNatModelSetScale,  AvNatModelDuplicate,
    AvNatModelClose,
    AvNatUnproject,     AvNatIntersectRay,   AvNatAttachView,     AvNatTransformPush,
    AvNatTransformPop,  AvNatWindowTarget,   AvNatProject,        AvNatGrDuplicate,   AvNatGrClose,
    AvNatBroadcast,
    AvNatRingCreate,    AvNatRingPlace,      AvNatRingColor,      AvNatRingClose,
    AvNatMarker,        AvNatAltitude,       AvNatObserver,       AvNatOwnPlayer,
    AvNatAllegiance,
    AvNatSendSelection, AvNatClassFlags,     AvNatMapKind,        AvNatMapId,
    AvNatTextureLoad,   AvNatTextureClose,   AvNatOverlayCreate,  AvNatOverlayParam,
    AvNatCompositeFlush,
    AvCharClassRecord,  AvNatCharComposite,  AvNatCompositeClose, AvNatCompositeModel,
    AvNatWaterLevel,    AvNatWaterKind,      AvNatMissionPlayer,  AvNatPartyHas,
    AvNatFullDetail,    AvNatWeaponSlot,     AvNatModelDraw,
};
// Starts at the native table, so IAvHooks has a table to return before any call to AvSetTestHooks.
const AvTestHooks* s_avNativeHooks = &s_avNativeEnv;

}  // namespace

// The query is held apart from the hook table, so changing the hooks does not clear it; passing
// null does.
void AvSetPartyQuery(AvPartyQuery query) {
    s_avNatPartyQuery = query;
}

// The pointer is kept and the table is not copied, so a caller's table must outlive its use. Null
// puts the native table back.
void AvSetTestHooks(const AvTestHooks* hooks) {
    s_avNativeHooks = hooks ? hooks : &s_avNativeEnv;
}

const AvTestHooks* IAvHooks() {
    return s_avNativeHooks;
}

// The vector is not written, so it holds nothing new after the false result.
bool AvUtilGetActionPoint(HModel, uint32_t, MathVec3*) {
    return false;
}

void AvUtilShutdown() {}
