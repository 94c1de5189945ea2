// What the agent views ask of the modules around them, behind one seam that
// tests replace: the agent simulation, the map, the models, the graphics
// layer, the UI broadcasts, the rings and the character and mission
// clients. The default is each module's own call. Game thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "base/rtl/array.h"
#include "base/rtl/math.h"
#include "engine/agent/agent.h"
#include "engine/gr/gr.h"
#include "engine/map/map.h"
#include "engine/map/mapoverlay.h"
#include "engine/model/model.h"
#include "engine/services/partition.h"
#include "game/composite/composite.h"

// A ring under a view: a map overlay.
using AvRing = HMapOverlay;

// What a character view reads of its class record.
struct AvCharClass {
    uint32_t appearance;
    uint32_t flags;  // 0x10 henchman, 0x20 hero, 0x200 extra sequences
    uint32_t level;
    uint32_t profession;
};

struct AvTestHooks {
    // --- The agent simulation.
    void (*agentUpdate)(uint32_t elapsedMs);
    void (*agentClear)(uint32_t flush);
    bool (*agentIsValid)(uint32_t agent);
    AgentPoint (*agentGetPoint)(uint32_t agent);
    MathVec2 (*agentGetDirection)(uint32_t agent);
    MathVec2 (*agentGetVelocity)(uint32_t agent);

    // --- The map: its rectangle {x0, y0, x1, y1}; the altitude at a point
    // (false when none was found); the distance along the unit direction to
    // the first terrain hit (false when none); the visibility query of the
    // partition around the eye (MapQueryVisibleCells).
    void (*mapGetRect)(float out[4]);
    bool (*mapQueryAltitude)(float x, float y, uint32_t plane, float size, float* altitude,
                             MathVec3* normal);
    bool (*mapIntersectTerrain)(const MathVec3& origin, const MathVec3& direction, float* distance);
    void (*mapQueryVisible)(IPartition* partition, const MathVec3& eye, uint32_t cellRadius, uint32_t level,
                            std::vector<MapVisCell>* out);

    // --- Models.
    void (*modelSetPosition)(HModel model, const MathVec3& position, const MathVec3& forward,
                             const MathVec3& up);
    // Size pair index (0..2): radius and height (top - bottom), unscaled.
    void (*modelGetSize)(HModel model, uint32_t index, float* a, float* b);
    void (*modelSetFade)(HModel model, uint8_t fade);
    uint32_t (*modelGetEffectFlags)(HModel model);
    void (*modelAddEffect)(HModel model, uint32_t effectId);
    void (*modelRemoveEffect)(HModel model, uint32_t effectId);
    void (*modelSetScale)(HModel model, float scale);
    HModel (*modelDuplicate)(HModel model);
    void (*modelClose)(HModel model);

    // --- The graphics layer: the world point under a screen point (pixels,
    // x right and y up from the lower left corner) on the near or the far
    // plane; a ray test of a drawn model (lowering *distance); attaching the
    // camera to models; the transform stacks and the render target; a
    // second reference to a drawn model and closing one.
    void (*grUnproject)(const int32_t screenPoint[2], bool farPlane, MathVec3* out);
    bool (*grModelIntersectRay)(HGrModel model, const MathVec3& origin, const MathVec3& direction,
                                float* distance);
    void (*grModelsAttachView)(uint32_t count, const HGrModel* models);
    void (*grTransformPush)(uint32_t stack);
    void (*grTransformPop)(uint32_t stack, uint32_t count);
    void (*grSetWindowTarget)();
    // A world point through transform stacks 1 then 0 (x, y and depth).
    void (*grProject)(const MathVec3& point, MathVec3* out);
    HGrModel (*grModelDuplicate)(HGrModel model);
    void (*grModelClose)(HGrModel model);

    // --- UI broadcasts: the payload (bytes long; null and 0 for a post by
    // value, whose value is then given).
    void (*broadcast)(uint32_t msgId, const void* payload, unsigned bytes, uintptr_t value);

    // --- Rings: made (null when there is no ring art), placed, coloured
    // and closed.
    AvRing (*ringCreate)(float radius, uint32_t art);
    void (*ringPlace)(AvRing ring, float x, float y, uint32_t plane, MathVec2 direction);
    void (*ringSetColor)(AvRing ring, uint32_t color);
    void (*ringClose)(AvRing ring);

    // --- The character and mission clients: a map marker's point (false
    // when the marker is unknown); the altitude the map gives a point;
    // whether the player observes; the agent of the mission's own player.
    bool (*markerGetPoint)(uint32_t marker, float* x, float* y, uint32_t words[4]);
    float (*mapGetAltitude)(float x, float y, uint32_t plane);
    bool (*isObserver)();
    uint32_t (*ownPlayerAgent)();
    // The allegiance the character client gives an agent (1 to 6).
    uint32_t (*agentAllegiance)(uint32_t agent);

    // --- The selection: the game server told the target pair (message
    // 191); the flag word of an agent's character class record (0 without
    // one); the current map's kind (0 outpost, 1 game map, 2 none) and map
    // id; ring textures loaded from an archive file id and closed; the ring
    // overlays made and given their parameters.
    void (*sendSelection)(uint32_t agent, uint32_t agent2);
    uint32_t (*charClassFlags)(uint32_t agent);
    uint32_t (*mapKind)();
    uint32_t (*mapId)();
    HGrTexture (*textureLoad)(uint32_t fileId, uint32_t flags);
    void (*textureClose)(HGrTexture texture);
    HMapOverlay (*overlayCreateScaled)(float radius, uint32_t layerCount, const HGrTexture* textures,
                                       const uint32_t* layerValues);
    void (*overlaySetParam)(HMapOverlay overlay, uint32_t count, const MapOverlayParam* params);
    // --- Composites: the pending rebuilds done before the models are
    // collected (CompositeFlushCache).
    void (*compositeFlush)();

    // --- Character views: the class record of a class id (false when the
    // client has none); a character's composite made at a position (the
    // agent, its class, the player id or 0, flags 2 own character and 1
    // reduced detail; a transformed form passes its class and player id 0),
    // which yields a new handle of its model and its scale; a composite
    // closed; the map's water level and water kind; the mission's own player
    // id; whether the party counts an agent (player id, class flags) in the
    // player's party on a game map; flag preference 82 (full detail).
    bool (*charClass)(uint32_t classId, AvCharClass* out);
    HComposite (*charCreateComposite)(uint32_t agent, uint32_t classId, uint32_t playerId,
                                      uint32_t flags, const float position[3], HModel* model,
                                      float* scale);
    void (*compositeClose)(HComposite composite);
    // A new handle of a composite's model.
    HModel (*compositeGetModel)(HComposite composite);
    float (*waterLevel)();
    uint32_t (*waterKind)();
    uint32_t (*missionPlayerId)();
    bool (*partyHas)(uint32_t agent, uint32_t playerId, uint32_t classFlags);
    bool (*fullDetail)();
    // The item the character client shows in a hand (slot 0 or 1; 0 none).
    uint32_t (*weaponSlot)(uint32_t agent, uint32_t slot);
    // A model drawn into the frame's list.
    void (*modelDraw)(HModel model, float seconds, TArray<HGrModel>* list);
};

// The character client's class record of a class id as the views read it;
// false for a class id of neither the player nor the non-player base (from
// the server: the client's own lookup would assert).
bool AvCharClassRecord(uint32_t classId, AvCharClass* out);

// Whether the party client counts a character in the player's party: a
// player by its player id, a henchman (class flag 0x10) or a hero (0x20) by
// its agent. The party client sets it when it registers (none: nobody).
using AvPartyQuery = bool (*)(uint32_t agent, uint32_t playerId, uint32_t classFlags);
void AvSetPartyQuery(AvPartyQuery query);

// Replaces the seam (null: each module's own calls again), and the seam in
// use.
void AvSetTestHooks(const AvTestHooks* hooks);
const AvTestHooks* IAvHooks();

// A UI message whose parameter is the value itself.
inline void IAvBroadcastValue(uint32_t msgId, uintptr_t value) {
    IAvHooks()->broadcast(msgId, nullptr, 0, value);
}
