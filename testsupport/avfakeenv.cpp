/*
 * Stands in for the agents, map, models, graphics, rings, textures and composites that the agent
 * views call. The constructor installs a table of free functions that answer from the public
 * fields of the one living AvFakeEnv, reached through s_fake. Handles are tokens with short names
 * such as "m1" or "r2", and recorded calls become text lines in which those names appear. A test
 * sets the fields, runs the views, then looks at the lines, the broadcasts and the counts of open
 * objects.
 */
#include "testsupport/avfakeenv.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "game/agentview/avstandin.h"

namespace vhtest {

namespace {

// Set for the lifetime of the AvFakeEnv and used unchecked by the hooks, so there can be one such
// object at a time and no hook may run without it.
AvFakeEnv* s_fake;

std::string Hex(uint32_t v) {
    char text[16];
    snprintf(text, sizeof(text), "0x%X", v);
    return text;
}

std::string Num(float v) {
    char text[32];
    snprintf(text, sizeof(text), "%g", (double)v);
    return text;
}

// Null for an agent the test has not entered; the getters below then fall back to fixed defaults
// instead of failing.
AvFakeEnv::Agent* Find(uint32_t agent) {
    auto it = s_fake->agents.find(agent);
    return it == s_fake->agents.end() ? nullptr : &it->second;
}

void Record(const std::string& line) {
    s_fake->calls.push_back(line);
}

}  // namespace

// Gives the free functions below access to the private token list, names and counters.
struct AvFakeEnvAccess {
    // Each token is the address of its own heap int, so it is unique and never null. Tokens are
    // kept until the fake goes, so one that was closed still has its name in later lines.
    static void* Token(AvFakeEnv* fake, const std::string& name) {
        fake->m_tokens.push_back(std::make_unique<int>(0));
        void* token = fake->m_tokens.back().get();
        fake->m_names[token] = name;
        return token;
    }
    // Counting up before returning makes the first number 1. Each kind has its own counter, so
    // making a ring does not shift the names of textures.
    static uint32_t NextComposite(AvFakeEnv* fake) { return ++fake->m_composites; }
    static uint32_t NextRing(AvFakeEnv* fake) { return ++fake->m_rings; }
    static uint32_t NextTexture(AvFakeEnv* fake) { return ++fake->m_textures; }
    static uint32_t NextOverlay(AvFakeEnv* fake) { return ++fake->m_overlays; }
};

namespace {

// Reported twice: the call list gets the line with the milliseconds, AvStandInRecordStep only the
// step's name.
void AgentUpdate(uint32_t ms) {
    Record("AgentUpdate " + std::to_string(ms));
    AvStandInRecordStep("AgentUpdate");
}

void AgentClear(uint32_t flush) {
    Record("AgentClear " + std::to_string(flush));
    AvStandInRecordStep("AgentClear");
}

// Needs both an entry and its valid flag. The position, direction and velocity getters ignore the
// flag and still answer for an agent marked invalid.
bool AgentIsValid(uint32_t agent) {
    const AvFakeEnv::Agent* a = Find(agent);
    return a && a->valid;
}

AgentPoint GetPoint(uint32_t agent) {
    const AvFakeEnv::Agent* a = Find(agent);
    return a ? a->point : AgentPoint{{0, 0}, 0, 0};
}

// An unknown agent faces along +x: a unit vector, where a zero one would have no direction.
MathVec2 GetDirection(uint32_t agent) {
    const AvFakeEnv::Agent* a = Find(agent);
    return a ? a->direction : MathVec2{1, 0};
}

MathVec2 GetVelocity(uint32_t agent) {
    const AvFakeEnv::Agent* a = Find(agent);
    return a ? a->velocity : MathVec2{0, 0};
}

void GetRect(float out[4]) {
    memcpy(out, s_fake->mapRect, sizeof(s_fake->mapRect));
}

// The query is recorded before the failure check, so failed ones show in the list too. On failure
// neither output is written; on success the ground has one height and one normal everywhere, and
// normal may be null.
bool QueryAltitude(float x, float y, uint32_t plane, float, float* altitude, MathVec3* normal) {
    Record("MapQueryAltitude " + Num(x) + " " + Num(y) + " " + std::to_string(plane));
    if (s_fake->altitudeFails)
        return false;
    *altitude = s_fake->altitude;
    if (normal)
        *normal = {0, 0, -1};
    return true;
}

// A negative terrainHit means that rays miss; 0 is still a hit, at distance 0. The ray itself is
// not looked at.
bool IntersectTerrain(const MathVec3&, const MathVec3&, float* distance) {
    if (s_fake->terrainHit < 0)
        return false;
    *distance = s_fake->terrainHit;
    return true;
}

// All or nothing: either no cell, or whatever the partition finds within its own clip rectangle.
// The list is emptied first, so cells of an earlier query never linger.
void QueryVisible(IPartition* partition, const MathVec3&, uint32_t, uint32_t, std::vector<MapVisCell>* out) {
    out->clear();
    if (!s_fake->allVisible)
        return;
    const uint32_t count = PartitionQueryRect(partition, partition->m_clip);
    for (uint32_t i = 0; i < count; ++i)
        out->push_back({partition->m_results[i], 3});
}

// Only the position is recorded; a change of the two other vectors alone gives an identical line.
void SetPosition(HModel model, const MathVec3& p, const MathVec3&, const MathVec3&) {
    Record("ModelSetPosition " + s_fake->Name(model) + " " + Num(p.x) + " " + Num(p.y) + " " + Num(p.z));
}

void GetSize(HModel, uint32_t index, float* a, float* b) {
    *a = s_fake->size[index][0];
    *b = s_fake->size[index][1];
}

void SetFade(HModel model, uint8_t fade) {
    Record("ModelSetFade " + s_fake->Name(model) + " " + std::to_string(fade));
}

uint32_t EffectFlags(HModel) {
    return s_fake->effectFlags;
}

void AddEffect(HModel model, uint32_t effect) {
    Record("ModelAddEffect " + s_fake->Name(model) + " " + std::to_string(effect));
}

void RemoveEffect(HModel model, uint32_t effect) {
    Record("ModelRemoveEffect " + s_fake->Name(model) + " " + std::to_string(effect));
}

void SetScale(HModel model, float scale) {
    Record("ModelSetScale " + s_fake->Name(model) + " " + Num(scale));
}

// The copy is the same token and leaves no line, so closing both the copy and the original records
// two ModelClose lines with one name.
HModel DuplicateModel(HModel model) {
    return model;
}

void CloseModel(HModel model) {
    Record("ModelClose " + s_fake->Name(model));
}

// The screen point is ignored: a test aims the picking ray by setting rayNear and rayFar.
void Unproject(const int32_t*, bool farPlane, MathVec3* out) {
    *out = farPlane ? s_fake->rayFar : s_fake->rayNear;
}

// distance is a limit on entry and the hit on return, and only a strictly nearer hit counts. With
// a limit of 10, a model at 4 hits and lowers it to 4; a model at 7 tried next is refused, so
// trying several in turn leaves the nearest.
bool IntersectRay(HGrModel model, const MathVec3&, const MathVec3&, float* distance) {
    auto it = s_fake->modelHits.find(model);
    if (it == s_fake->modelHits.end() || it->second >= *distance)
        return false;
    *distance = it->second;
    return true;
}

void AttachView(uint32_t count, const HGrModel* models) {
    std::string line = "GrModelsAttachView";
    for (uint32_t i = 0; i < count; ++i)
        line += " " + s_fake->Name(models[i]);
    Record(line);
}

void Push(uint32_t stack) {
    Record("GrTransformPush " + std::to_string(stack));
}

void Pop(uint32_t stack, uint32_t count) {
    Record("GrTransformPop " + std::to_string(stack) + " " + std::to_string(count));
}

void WindowTarget() {
    Record("GrDeviceSetRenderTarget null");
}

// The point (2000, 500, 0) lands at x 0.5 with depth 2. Points with x at or below 0 keep it
// unscaled as depth, so that they stay recognisable as not in front.
void Project(const MathVec3& point, MathVec3* out) {
    // A camera at the origin looking along +x: screen x from y, depth x.
    *out = {point.y / 1000.0f, 0, point.x > 0 ? point.x / 1000.0f : point.x};
}

// grRefs holds duplicates minus closes for each model, starting from 0, so an entry back at 0
// means the two are balanced.
HGrModel GrDuplicate(HGrModel model) {
    ++s_fake->grRefs[model];
    return model;
}

void GrClose(HGrModel model) {
    --s_fake->grRefs[model];
}

// The payload is copied, so the caller's buffer may go away afterwards. It is kept in whole 32-bit
// words, rounded down: 10 bytes give 2 words. A null payload leaves the words empty, and value is
// stored either way.
void Broadcast(uint32_t msgId, const void* payload, unsigned bytes, uintptr_t value) {
    AvFakeEnv::Broadcast b{msgId, {}, value};
    if (payload) {
        b.words.resize(bytes / 4);
        memcpy(b.words.data(), payload, b.words.size() * 4);
    }
    s_fake->broadcasts.push_back(b);
    Record("Broadcast " + Hex(msgId));
}

AvRing RingCreate(float radius, uint32_t art) {
    const uint32_t n = AvFakeEnvAccess::NextRing(s_fake);
    AvRing ring = static_cast<AvRing>(AvFakeEnvAccess::Token(s_fake, "r" + std::to_string(n)));
    ++s_fake->ringsOpen;
    Record("RingCreate " + s_fake->Name(ring) + " " + Num(radius) + " " + std::to_string(art));
    return ring;
}

void RingPlace(AvRing ring, float x, float y, uint32_t plane, MathVec2) {
    Record("RingPlace " + s_fake->Name(ring) + " " + Num(x) + " " + Num(y) + " " + std::to_string(plane));
}

void RingColor(AvRing ring, uint32_t color) {
    Record("RingColor " + s_fake->Name(ring) + " " + Hex(color));
}

void RingClose(AvRing ring) {
    --s_fake->ringsOpen;
    Record("RingClose " + s_fake->Name(ring));
}

// The first two words hold the bits of the floats, not their rounded values: an x of 1.0 gives
// 0x3F800000. The third is converted to an integer instead.
bool MarkerPoint(uint32_t marker, float* x, float* y, uint32_t words[4]) {
    auto it = s_fake->markers.find(marker);
    if (it == s_fake->markers.end())
        return false;
    *x = it->second[0];
    *y = it->second[1];
    memcpy(&words[0], x, 4);
    memcpy(&words[1], y, 4);
    words[2] = (uint32_t)it->second[2];
    words[3] = 0;
    return true;
}

float Altitude(float, float, uint32_t) {
    return s_fake->altitude;
}

bool IsObserver() {
    return s_fake->observer;
}

uint32_t OwnPlayer() {
    return s_fake->ownPlayer;
}

// Goes to AvStandInRecordStep alone; the call list gets no line.
void CompositeFlush() {
    AvStandInRecordStep("CompositeFlushCache");
}

uint32_t Allegiance(uint32_t agent) {
    const AvFakeEnv::Agent* a = Find(agent);
    return a ? a->allegiance : 3;
}

void SendSelection(uint32_t agent, uint32_t agent2) {
    s_fake->selections.emplace_back(agent, agent2);
    Record("SendSelection " + std::to_string(agent) + " " + std::to_string(agent2));
}

uint32_t ClassFlags(uint32_t agent) {
    auto it = s_fake->classFlags.find(agent);
    return it == s_fake->classFlags.end() ? 0 : it->second;
}

uint32_t MapKind() {
    return s_fake->mapKind;
}

uint32_t MapId() {
    return s_fake->mapId;
}

HGrTexture TextureLoad(uint32_t fileId, uint32_t flags) {
    const uint32_t n = AvFakeEnvAccess::NextTexture(s_fake);
    auto texture = static_cast<HGrTexture>(AvFakeEnvAccess::Token(s_fake, "t" + std::to_string(n)));
    ++s_fake->texturesOpen;
    Record("TextureLoad " + s_fake->Name(texture) + " " + std::to_string(fileId) + " " + std::to_string(flags));
    return texture;
}

void TextureClose(HGrTexture texture) {
    --s_fake->texturesOpen;
    Record("TextureClose " + s_fake->Name(texture));
}

// The line lists all textures first and then all values, as in "OverlayCreate o1 50 2 t1 t2 7 8"
// for two layers. Both arrays must hold layers entries.
HMapOverlay OverlayCreate(float radius, uint32_t layers, const HGrTexture* textures, const uint32_t* values) {
    const uint32_t n = AvFakeEnvAccess::NextOverlay(s_fake);
    auto overlay = static_cast<HMapOverlay>(AvFakeEnvAccess::Token(s_fake, "o" + std::to_string(n)));
    std::string line = "OverlayCreate " + s_fake->Name(overlay) + " " + Num(radius) + " " + std::to_string(layers);
    for (uint32_t i = 0; i < layers; ++i)
        line += " " + s_fake->Name(textures[i]);
    for (uint32_t i = 0; i < layers; ++i)
        line += " " + std::to_string(values[i]);
    Record(line);
    return overlay;
}

void OverlayParam(HMapOverlay overlay, uint32_t count, const MapOverlayParam* params) {
    for (uint32_t i = 0; i < count; ++i)
        Record("OverlayParam " + s_fake->Name(overlay) + " " + std::to_string(params[i].layerIndex) + " " +
               std::to_string(params[i].param) + " " + Num(params[i].value));
}

bool CharClass(uint32_t classId, AvCharClass* out) {
    auto it = s_fake->classes.find(classId);
    if (it == s_fake->classes.end())
        return false;
    *out = it->second;
    return true;
}

// The model is null unless charModels is set, and the scale is 1 for a class without an entry. The
// line does not name the composite, but the counter advances once per call, so the nth "Composite"
// line since construction belongs to "cn", the name that CompositeClose records.
HComposite CharComposite(uint32_t agent, uint32_t classId, uint32_t playerId, uint32_t flags,
                         const float*, HModel* model, float* scale) {
    auto it = s_fake->classScale.find(classId);
    *scale = it == s_fake->classScale.end() ? 1.0f : it->second;
    *model = s_fake->charModels ? s_fake->NewModel() : nullptr;
    const std::string name = "c" + std::to_string(AvFakeEnvAccess::NextComposite(s_fake));
    auto composite = static_cast<HComposite>(AvFakeEnvAccess::Token(s_fake, name));
    Record("Composite " + std::to_string(agent) + " " + Hex(classId) + " " + std::to_string(playerId) + " " +
           std::to_string(flags));
    ++s_fake->compositesOpen;
    return composite;
}

void CompositeClose(HComposite composite) {
    Record("CompositeClose " + s_fake->Name(composite));
    --s_fake->compositesOpen;
}

// Every call makes a fresh model with the next number, so asking twice gives two different tokens.
HModel CompositeModel(HComposite) {
    return s_fake->charModels ? s_fake->NewModel() : nullptr;
}

float WaterLevel() {
    return s_fake->waterLevel;
}

uint32_t WaterKind() {
    return s_fake->waterKind;
}

uint32_t MissionPlayer() {
    return s_fake->missionPlayer;
}

bool PartyHas(uint32_t agent, uint32_t, uint32_t) {
    for (uint32_t a : s_fake->partyAgents)
        if (a == agent)
            return true;
    return false;
}

bool FullDetail() {
    return false;
}

// The mask keeps the index at 0 or 1, so slot 2 reads the same entry as slot 0.
uint32_t WeaponSlot(uint32_t agent, uint32_t slot) {
    auto it = s_fake->weapons.find(agent);
    return it == s_fake->weapons.end() ? 0 : it->second[slot & 1];
}

void DrawModel(HModel model, float, TArray<HGrModel>*) {
    Record("ModelDraw " + s_fake->Name(model));
}

// Filled by position: the order must follow the members of AvTestHooks, as entries of one
// signature, such as AddEffect and RemoveEffect, could be swapped without a compile error.
const AvTestHooks s_fakeEnv = {
    AgentUpdate,  AgentClear,   AgentIsValid,   GetPoint,     GetDirection,   GetVelocity,
    GetRect,      QueryAltitude, IntersectTerrain, QueryVisible,
    SetPosition,  GetSize,      SetFade,        EffectFlags,  AddEffect,      RemoveEffect,
    SetScale,     DuplicateModel, CloseModel,
    Unproject,    IntersectRay, AttachView,     Push,         Pop,            WindowTarget,
    Project,      GrDuplicate,  GrClose,
    Broadcast,
    RingCreate,   RingPlace,    RingColor,      RingClose,
    MarkerPoint,  Altitude,     IsObserver,     OwnPlayer,    Allegiance,
    SendSelection, ClassFlags,  MapKind,        MapId,
    TextureLoad,  TextureClose, OverlayCreate,  OverlayParam,
    CompositeFlush,
    CharClass,    CharComposite, CompositeClose, CompositeModel, WaterLevel,  WaterKind,      MissionPlayer,
    PartyHas,     FullDetail,   WeaponSlot,   DrawModel,
};

}  // namespace

// s_fake is set before the hooks are installed and cleared after they are removed, so no hook
// meets a null pointer.
AvFakeEnv::AvFakeEnv() {
    s_fake = this;
    AvSetTestHooks(&s_fakeEnv);
}

AvFakeEnv::~AvFakeEnv() {
    AvSetTestHooks(nullptr);
    s_fake = nullptr;
}

// Tests and the composite hooks draw from this one counter, so the models a view causes to be made
// take numbers too.
HModel AvFakeEnv::NewModel() {
    return static_cast<HModel>(AvFakeEnvAccess::Token(this, "m" + std::to_string(++m_models)));
}

HGrModel AvFakeEnv::NewGrModel() {
    return static_cast<HGrModel>(AvFakeEnvAccess::Token(this, "g" + std::to_string(++m_grModels)));
}

// "?" marks a null handle or one this fake did not make.
std::string AvFakeEnv::Name(const void* token) const {
    auto it = m_names.find(token);
    return it == m_names.end() ? "?" : it->second;
}

// Forgets only the lines and broadcasts. Selections, open counts and the token numbering carry on,
// so the next model does not become "m1" again.
void AvFakeEnv::Clear() {
    calls.clear();
    broadcasts.clear();
}

// rfind from position 0 can match only at the start of a line. The prefix is plain text, so
// "ModelClose m1" also counts "ModelClose m12", and an empty prefix counts every line.
size_t AvFakeEnv::Count(const std::string& prefix) const {
    size_t n = 0;
    for (const std::string& c : calls)
        n += c.rfind(prefix, 0) == 0;
    return n;
}

}  // namespace vhtest
