// The dolls' inner parts for their tests: the camera's arithmetic, the
// services the doll calls (composites, models, the scene it draws) and the
// world questions of the agent doll, each behind one table that a test can
// replace with a recording one.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "base/rtl/math.h"
#include "engine/gr/gr.h"
#include "engine/model/model.h"
#include "game/composite/composite.h"
#include "game/ui/game/gmdoll.h"

struct GmDoll;

// ---------------------------------------------------------------------------
// Camera arithmetic.

constexpr float GM_DOLL_FOV_DEFAULT = 0.90757126f;
constexpr float GM_DOLL_FOV_NARROW = 0.1745329f;
constexpr float GM_DOLL_ORBIT = 110.0f;
constexpr float GM_DOLL_DISTANCE = 40.12f;
constexpr float GM_DOLL_DISTANCE_AGENT = 34.0f;
constexpr float GM_DOLL_FOV_INFINITE = 1e30f;  // a preset whose field of view is computed

struct GmDollPreset {
    uint32_t pointId;
    float height;
    float fov;  // GM_DOLL_FOV_INFINITE: computed
    float zOffset;
    uint32_t follow;
};
const GmDollPreset& IGmDollPreset(uint32_t mode);

// The eye of the orbit around target at yaw with zoom t (0 near, 1 far).
MathVec3 IGmDollEye(const MathVec3& target, float yaw, float zOffset, float t);
// The direction of light 0 or 1 at a yaw.
MathVec3 IGmDollLightDirection(uint32_t light, float yaw);
// A computed field of view from a half extent: 2 atan2(extent, 110), at
// least GM_DOLL_FOV_NARROW.
float IGmDollComputedFov(float extent);
// The angle among a, a + 2 pi and a - 2 pi nearest to current (reduced
// modulo 2 pi).
float IGmDollNearestYaw(float angle, float current);

// ---------------------------------------------------------------------------
// Services of the doll.

struct GmDollEnv {
    // Composites.
    HComposite (*createPlayer)(uint32_t kind, uint32_t option, uint32_t appearance, HModel* model);
    int (*setAppearance)(HComposite composite, uint32_t appearance);
    HModel (*getModel)(HComposite composite);
    void (*setVisibility)(HComposite composite, uint32_t setBase, uint32_t clearBase, uint32_t setItem,
                          uint32_t clearItem);
    void (*setItem)(HComposite composite, uint32_t compositeId, uint32_t color, uint32_t dye);
    void (*setTabard)(HComposite composite, const uint32_t* cape, uint32_t teamColorId);
    void (*setTeamColor)(HComposite composite, uint32_t teamColorId);
    void (*clearTabard)(HComposite composite);
    // Dresses one slot (UiCharModelSetSlot).
    void (*setSlot)(HComposite composite, HModel model, const uint32_t* items, const uint32_t* dyes,
                    uint32_t slot, uint32_t flags);
    bool (*itemKnown)(uint32_t itemId);
    HComposite (*duplicate)(HComposite composite);
    void (*closeComposite)(HComposite composite);
    // Models.
    void (*closeModel)(HModel model);
    bool (*isLoaded)(HModel model);
    bool (*hasTransforms)(HModel model);
    void (*pose)(HModel model);
    float (*getScale)(HModel model);
    void (*setScale)(HModel model, float scale);
    void (*getCylinder)(HModel model, uint32_t index, float* radius, float* top, float* bottom);
    int (*getBounds)(HModel model, uint32_t kind, MathVec3* centre, float* radius);
    // The first link point of a key: false when the model has none.
    bool (*getLinkPoint)(HModel model, uint32_t key, MathVec3* position, MathVec3* direction);
    void (*setFade)(HModel model, uint8_t level);
    void (*draw)(HModel model, float seconds, TArray<HGrModel>* list);
    uint32_t (*textureDetail)();
    // The scene around the model's draw: the camera, lights and model
    // view before it; the clear, the background and the character's models
    // after it (the doll's state read through the accessors below).
    void (*beginScene)(GmDoll* doll);
    void (*endScene)(GmDoll* doll, bool drawCharacter);
};
// Installs a table (null: the real services); the one before.
const GmDollEnv* GmDollSetEnv(const GmDollEnv* env);
const GmDollEnv* GmDollRealEnv();
// The real services with every composite call but createPlayer doing
// nothing (appearance words always taken in place): for a doll whose
// composite stands in for nothing but its model (benchmarks, pixel tests).
GmDollEnv IGmDollEnvWithoutComposites();

// ---------------------------------------------------------------------------
// The doll's state, read by the tests and the scene.

struct GmDollView {
    MathVec3 target;
    MathVec3 eye;
    float fov;
    float fovTarget;
    float yaw;
    float yawTarget;
    float zoom;
    float zoomTarget;
    float zOffset;
    uint32_t cameraMode;
    uint32_t presetApplied;  // DOLL_CAMERA_NONE before one applied
    uint32_t pendingPreset;  // DOLL_CAMERA_NONE when none waits
    bool narrow;
    bool variantsKnown;
    MathVec3 light[2];
};
GmDoll* IGmDollFromFrame(uint32_t frameId);
void IGmDollGetView(const GmDoll* doll, GmDollView* view);
HComposite IGmDollGetComposite(const GmDoll* doll);
HModel IGmDollGetModel(const GmDoll* doll);
uint32_t IGmDollGetFlags(const GmDoll* doll);
uint32_t IGmDollGetPartMask(const GmDoll* doll);
uint32_t IGmDollGetItem(const GmDoll* doll, uint32_t slot);
uint32_t IGmDollGetAppearance(const GmDoll* doll);
// The background's smoothed colour (three channels) and alpha; false
// without a background.
bool IGmDollGetBackground(const GmDoll* doll, float color[3], float* alpha, float* scroll);
uint32_t IGmDollGetFrame(const GmDoll* doll);
// The models drawn this frame (valid during render).
const TArray<HGrModel>& IGmDollGetDrawList(const GmDoll* doll);
// One draw step without the frame system (what message 49 does).
void IGmDollDraw(GmDoll* doll, float seconds);
// Hands a frame message to the doll's procedure with its instance (the
// mouse messages of the tests).
int IGmDollDeliver(uint32_t frameId, uint32_t msgId, void* param);
// The number of dolls alive.
uint32_t IGmDollGetLiveCount();

// ---------------------------------------------------------------------------
// World questions of the agent doll.

struct GmAgentDollWorld {
    uint32_t (*controlledAgent)();
    // The appearance word of a player agent (0: none).
    uint32_t (*agentAppearance)(uint32_t agent);
    // Visible piece 0..4: item word (low 16 bits composite id, high 16 bits
    // option) and colour word.
    uint32_t (*equipItem)(uint32_t agent, uint32_t piece);
    uint32_t (*equipColor)(uint32_t agent, uint32_t piece);
    // The appearance word of the controlled player's composite.
    uint32_t (*controlledAppearance)();
    // The hero id of a commanded hero agent, 0 when the agent is none.
    uint32_t (*heroOf)(uint32_t agent);
    // A monster composite of a hero or a pet (null: none).
    HComposite (*heroComposite)(uint32_t hero);
    HComposite (*petComposite)(uint32_t agent);
    // The composite of the agent's view (a new reference; null: none).
    HComposite (*agentComposite)(uint32_t agent);
    uint32_t (*agentInventory)(uint32_t agent);
    uint32_t (*equipGetItem)(uint32_t inventory, uint32_t slot);
    bool (*itemValid)(uint32_t itemId);
    bool (*itemCanEquip)(uint32_t itemId);
    uint32_t (*itemEquipMask)(uint32_t itemId);
    uint32_t (*withdrawLimit)();
    uint32_t (*featureFlags)();
    uint32_t (*mapKind)();
    uint32_t (*mapFlags)();
    // The own guild's cape (seven words) or null.
    const uint32_t* (*ownCape)();
    const wchar_t* (*agentName)(uint32_t agent);
    // Releases a composite of the answers above.
    void (*closeComposite)(HComposite composite);
};
const GmAgentDollWorld* GmAgentDollSetWorld(const GmAgentDollWorld* world);
const GmAgentDollWorld* GmAgentDollRealWorld();

// The agent doll's flags word for the controlled agent (doll message 81).
uint32_t IGmAgentDollControlledFlags(uint32_t featureFlags, uint32_t mapKind, uint32_t mapFlags,
                                     bool teamColors);
// Hands a frame message to the agent doll's procedure with its instance.
int IGmAgentDollDeliver(uint32_t frameId, uint32_t msgId, void* param);
// The agent shown and the overlay marks (bit 0 A, bit 1 B).
uint32_t IGmAgentDollGetAgent(uint32_t frameId);
uint32_t IGmAgentDollGetMarks(uint32_t frameId);
