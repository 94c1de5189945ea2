// The agent views' seam: each module's own calls.
#include "game/agentview/avenv.h"

#include <cstring>

#include "engine/frame/frame.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"
#include "engine/map/mapfacade.h"
#include "engine/map/mapquery.h"
#include "base/rtl/file.h"
#include "game/agentview/av.h"
#include "game/agentview/avint.h"
#include "game/char/charagent.h"
#include "game/char/charcli_int.h"
#include "game/char/charcmd.h"
#include "game/char/charplayer.h"
#include "game/char/charsrv.h"
#include "game/composite/composite.h"
#include "game/mission/missioncli.h"

namespace {

// Frame-system payloads outlive no post: the parameter is the record itself.
void AvEnvBroadcast(uint32_t msgId, const void* payload, unsigned, uintptr_t value) {
    // The frame system takes one pointer-sized parameter, so a null payload means the value itself
    // travels in the pointer's place: IAvBroadcastValue(id, 5) arrives as the pointer value 5,
    // which a receiver must not dereference. The byte count has no use on this path.
    FrameBroadcastMessage(msgId, payload ? const_cast<void*>(payload) : (void*)value, nullptr);
}

AgentPoint AvEnvGetPoint(uint32_t agent) {
    return AgentGetPoint(agent);
}

MathVec2 AvEnvGetDirection(uint32_t agent) {
    return AgentGetDirection(agent);
}

MathVec2 AvEnvGetVelocity(uint32_t agent) {
    return AgentGetVelocity(agent);
}

bool AvEnvQueryAltitude(float x, float y, uint32_t plane, float size, float* altitude,
                        MathVec3* normal) {
    return MapQueryAltitude(x, y, plane, size, altitude, normal);
}

void AvEnvModelSize(HModel model, uint32_t index, float* a, float* b) {
    float radius = 0, top = 0, bottom = 0;
    // The cylinder gives two heights along its axis, and the seam wants their difference: a top of
    // 70 and a bottom of -10 make a height of 80.
    ModelGetBoundingCylinder(model, index, &radius, &top, &bottom);
    *a = radius;
    *b = top - bottom;
}

void AvEnvModelFade(HModel model, uint8_t fade) {
    ModelSetFadeLevel(model, fade);
}

HModel AvEnvModelDuplicate(HModel model) {
    return HandleDuplicate(model);
}

void AvEnvModelClose(HModel model) {
    HandleClose(model);
}

// Pixels from the lower left corner to the -1..1 square of the transforms.
void AvEnvUnproject(const int32_t screenPoint[2], bool farPlane, MathVec3* out) {
    const uint32_t width = GrDeviceGetMetric(nullptr, 10);
    const uint32_t height = GrDeviceGetMetric(nullptr, 11);
    // With a width of 800, pixel 0 gives -1, pixel 400 gives 0 and pixel 800 gives 1. A width of 0
    // yields the centre instead of a division by zero.
    const float x = width ? 2.0f * (float)screenPoint[0] / (float)width - 1.0f : 0.0f;
    // No sign flip here, because the screen point already counts upward from the lower edge.
    const float y = height ? 2.0f * (float)screenPoint[1] / (float)height - 1.0f : 0.0f;
    GrTransformUnprojectPoint(out, x, y, farPlane);
}

bool AvEnvIntersectRay(HGrModel model, const MathVec3& origin, const MathVec3& direction,
                       float* distance) {
    return GrModelIntersectRay(model, origin, direction, 0.01f, distance, 0);
}

void AvEnvSetWindowTarget() {
    GrDeviceSetRenderTarget(nullptr, nullptr, true);
}

void AvEnvProject(const MathVec3& point, MathVec3* out) {
    *out = point;
    // Both calls transform the point in place, so the copy into out has to come first, and the
    // second call works on the result of the first. Swapping the stacks would give a different
    // point.
    GrTransformPoints(1, false, 1, out);
    GrTransformPoints(0, false, 1, out);
}

HGrModel AvEnvGrDuplicate(HGrModel model) {
    return HandleDuplicate(model);
}

void AvEnvGrClose(HGrModel model) {
    HandleClose(model);
}

AvRing AvEnvRingCreate(float radius, uint32_t art) {
    return AvSelectCreateRing(radius, art);
}

void AvEnvRingPlace(AvRing ring, float x, float y, uint32_t plane, MathVec2 direction) {
    MapOverlaySetPosition(ring, PathPoint{x, y, plane, nullptr}, direction);
}

void AvEnvRingSetColor(AvRing ring, uint32_t color) {
    // The packed colour has alpha in its top byte, while the overlay takes red, green, blue,
    // alpha: 0x80FF4020 becomes {0xFF, 0x40, 0x20, 0x80}.
    const uint8_t rgba[4] = {(uint8_t)(color >> 16), (uint8_t)(color >> 8), (uint8_t)color,
                             (uint8_t)(color >> 24)};
    MapOverlaySetRgba(ring, rgba);
}

void AvEnvRingClose(AvRing ring) {
    HandleClose(ring);
}

bool AvEnvMarkerPoint(uint32_t marker, float* x, float* y, uint32_t words[4]) {
    CharMarkerCopy copy{};
    // On failure x, y and words are left as the caller had them, so only a true result makes them
    // readable.
    if (!CharCliMarkerGet(marker, &copy))
        return false;
    static_assert(sizeof(float) == sizeof(uint32_t));
    // The marker keeps its coordinates as the bit patterns of floats in integer words. A cast
    // would convert the number instead: 0x3F800000 must become 1.0, not 1065353216.0.
    memcpy(x, &copy.point[0], sizeof(float));
    memcpy(y, &copy.point[1], sizeof(float));
    for (unsigned i = 0; i < 4; ++i)
        words[i] = copy.point[i];
    return true;
}

float AvEnvAltitude(float x, float y, uint32_t plane) {
    return MapGetAltitude(x, y, plane, 1.0f);
}

uint32_t AvEnvOwnPlayerAgent() {
    return CharCliPlayerGetAgentId(MissionCliGetPlayerId());
}

uint32_t AvEnvClassFlags(uint32_t agent) {
    const CharInfo* info = CharCliAgentGetInfo(agent);
    // An agent without a record reads as having no flag set, so callers can test bits without a
    // separate check.
    return info ? info->word[4] : 0;
}

HGrTexture AvEnvTextureLoad(uint32_t fileId, uint32_t flags) {
    wchar_t path[3];
    // An id that gives no path ends as a null texture, the value callers must be ready for.
    if (!FileIdToPath(fileId, path))
        return nullptr;
    return GrTextureCreateFromFile(path, flags);
}

void AvEnvTextureClose(HGrTexture texture) {
    HandleClose(texture);
}

// Players from the appearance word of their class record; monster classes
// have no composite of their own here yet (no model, scale 1).
HComposite AvEnvCharComposite(uint32_t, uint32_t classId, uint32_t playerId, uint32_t flags,
                              const float position[3], HModel* model, float* scale) {
    *model = nullptr;
    *scale = 1.0f;
    AvCharClass cls{};
    // The player id is tested first, so a transformed form, which passes 0, returns before any
    // class lookup. Model and scale were set above, so these early returns still leave the caller
    // a null model and a scale of 1.
    if (!playerId || !AvCharClassRecord(classId, &cls))
        return nullptr;
    return CompositeCreatePlayer(flags, 0, cls.appearance, position, model, scale);
}

void AvEnvCompositeClose(HComposite composite) {
    HandleClose(composite);
}

// Null until AvSetPartyQuery is called. It sits outside the hook table, and only the default
// partyHas entry reads it, so a replaced table that brings its own partyHas ignores it.
AvPartyQuery s_avEnvPartyQuery;

bool AvEnvPartyHas(uint32_t agent, uint32_t playerId, uint32_t classFlags) {
    return s_avEnvPartyQuery && s_avEnvPartyQuery(agent, playerId, classFlags);
}

bool AvEnvFullDetail() {
    return false;
}

uint32_t AvEnvWeaponSlot(uint32_t agent, uint32_t slot) {
    // The agent must have a character before its equipment is asked for; without one the answer is
    // 0, the same as an empty hand.
    return CharCliCharGet(agent) ? CharCliAgentGetEquipped(agent, slot) : 0;
}

void AvEnvModelDraw(HModel model, float seconds, TArray<HGrModel>* list) {
    ModelDraw(model, seconds, list, 0);
}

// The entries are matched to the fields of AvTestHooks by position alone, so a field added there
// needs its entry at the same place here. Neighbours of one signature, such as ModelAddEffect and
// ModelRemoveEffect, could be swapped without a compile error.
const AvTestHooks s_avDefaultEnv = {
    AgentUpdate,          AgentClear,         AgentIsValid,        AvEnvGetPoint,
    AvEnvGetDirection,    AvEnvGetVelocity,   MapGetRect,          AvEnvQueryAltitude,
    MapIntersectTerrain,  MapQueryVisibleCells,
    ModelSetPosition,     AvEnvModelSize,     AvEnvModelFade,      ModelGetFlags,
    ModelAddEffect,       ModelRemoveEffect,  ModelSetScale,       AvEnvModelDuplicate,
    AvEnvModelClose,
    AvEnvUnproject,       AvEnvIntersectRay,  GrModelsAttachView,  GrTransformPush,
    GrTransformPop,       AvEnvSetWindowTarget, AvEnvProject,      AvEnvGrDuplicate,  AvEnvGrClose,
    AvEnvBroadcast,
    AvEnvRingCreate,      AvEnvRingPlace,     AvEnvRingSetColor,   AvEnvRingClose,
    AvEnvMarkerPoint,     AvEnvAltitude,      MissionCliIsObserver, AvEnvOwnPlayerAgent,
    CharCliAgentGetRelation,
    CharCliSendSelection, AvEnvClassFlags,    MissionCliGetMap,    MissionCliGetMapId,
    AvEnvTextureLoad,     AvEnvTextureClose,  MapOverlayCreateScaled, MapOverlaySetParam,
    CompositeFlushCache,
    AvCharClassRecord,    AvEnvCharComposite, AvEnvCompositeClose, CompositeGetModel, MapGetWaterLevel,
    MapGetEnvironmentValue, MissionCliGetPlayerId, AvEnvPartyHas, AvEnvFullDetail,
    AvEnvWeaponSlot,      AvEnvModelDraw,
};
// Points at a table from the start, so IAvHooks never returns null, even before the first
// AvSetTestHooks.
const AvTestHooks* s_avEnv = &s_avDefaultEnv;

}  // namespace

void AvSetPartyQuery(AvPartyQuery query) {
    s_avEnvPartyQuery = query;
}

void AvSetTestHooks(const AvTestHooks* env) {
    // Only the pointer is kept, so a replacement table must outlive its use, until another call
    // puts a different one in place.
    s_avEnv = env ? env : &s_avDefaultEnv;
}

const AvTestHooks* IAvHooks() {
    return s_avEnv;
}
