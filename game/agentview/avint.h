// The agent view's own modules as the facade, the manager and the base view
// call them: shadows, selection, sounds, music, triggers, footprints,
// ghosts, streaks, projectiles, flags, mannequins, the character views'
// shared state and the view utilities. Until each module comes its calls
// are the stand-ins of avstandin.cpp. Game thread only.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "base/rtl/math.h"
#include "engine/gr/gr.h"
#include "engine/map/mapoverlay.h"
#include "engine/model/model.h"

class CAvView;

// --- Life of the modules, in the order AvInit and AvShutdown run them.
void AvMapInit();
void AvFootprintInit();
void AvShadowInit();
void AvCharInit();
void AvSelectInit();
void AvSoundInit();
void AvMusicInit();
void AvTriggerInit();
void AvUtilShutdown();
void AvGhostShutdown();
void AvStreakShutdown();
void AvProjShutdown();
void AvMusicShutdown();
void AvSoundShutdown();
void AvTriggerShutdown();
void AvSelectShutdown();
void AvFlagShutdown();
void AvItemViewShutdown();
void AvCharShutdown();
void AvMannequinShutdown();
void AvCharAnimShutdown();
void AvGadgetShutdown();
void AvShadowShutdown();
void AvFootprintShutdown();
void AvMapShutdown();
// Empties the action and effect record pools.
void AvPoolsClear();

// --- Per frame.
void AvCharUpdatePending();
void AvMusicUpdate(float dt);
void AvTriggerUpdate(float dt);
void AvSelectUpdate(float dt);
void AvShadowUpdate();
void CharDataUpdateAll(float dt);
// The trigger-clock age (seconds) of the oldest record on the global action
// list and the trigger clock; false when the list is empty.
bool AvActionOldestAge(float* age, float* clock);
void AvCharAdvanceMarker(float dt);
void AvShadowAssign(uint32_t playerAgent);
void AvFootprintCollect(TArray<HGrModel>* list);
void AvGhostCollect(float dt, TArray<HGrModel>* list);
void AvProjCollect(float dt, TArray<HGrModel>* list);
void AvStreakCollect(float dt, TArray<HGrModel>* list);
// Draws the mannequins within reach of the eye into the list.
void AvMannequinCollect(const MathVec3& eye, float reach, float dt, TArray<HGrModel>* list);
// The placeholder character view (agent 0) finishes its pending work.
void AvCharFinishPlaceholder();

// --- Shadows: the agent-shadow level.
uint32_t AvShadowGetLevel();
void AvShadowSetLevel(uint32_t level);

// --- Selection.
void AvSelectOnViewCreated(uint32_t agentId);
void AvSelectOnViewGone(uint32_t agentId, bool wasChar);
// The agent's view changed its look (death, resurrection): its marks are
// set again.
void AvSelectOnViewReplaced(uint32_t agentId);
// Makes the agent (nobody for 0) the manually selected agent.
void AvSelectSetManual(uint32_t agentId);
void AvSelectStoreState();
void AvSelectRestoreState();
HMapOverlay AvSelectCreateRing(float radius, uint32_t art);

// --- The views of items and characters.
// Every item view re-evaluates whether its item is the player's.
void AvItemViewsCheckOwner();
// A character view gains or loses the player flag (character flag 0x400000).
void AvCharSetPlayerFlag(CAvView* view, bool on);
// The action point of a model; false when it has none.
bool AvUtilGetActionPoint(HModel model, uint32_t pointId, MathVec3* out);

// --- The views of each kind, made for the facade (registered by it).
CAvView* AvCharViewNew(uint32_t agentId, uint32_t classId, uint32_t allegiance, uint32_t playerId);
CAvView* AvGadgetViewNew(uint32_t agentId, uint32_t gadgetId);
CAvView* AvItemViewNew(uint32_t agentId, uint32_t itemId);
// The allegiance of a character view.
uint8_t AvCharViewGetAllegiance(const CAvView* view);
