// The agent view manager: the views of the current map by agent id, their
// spatial partition for culling and picking, the per-frame update and model
// collection, the player's agent (or the map marker standing in for it), the
// hide-all counter, the two name-plate masks, the tab-target cycle and the
// alert count. Game thread only.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "base/rtl/math.h"
#include "engine/gr/gr.h"
#include "engine/model/model.h"
#include "game/agentview/avagent.h"
#include "game/agentview/avreusable.h"  // the reusable agents beside av.h's
#include "game/char/chartable.h"

// Views are found by agent ids from server messages: ids above the character
// client's ceiling have no view and allocate nothing.
constexpr uint32_t AV_AGENT_ID_MAX = CHAR_AGENT_ID_MAX;

// Mode bits.
enum : uint32_t {
    AV_MODE_CINEMATIC = 0x1,
    AV_MODE_OBSERVING = 0x4,
};

void AvManagerInit();
// Destroys every view in table order, closes both model lists, frees the
// tables and destroys the partition (the last step of AvShutdown).
void AvManagerShutdown();
// Whether the manager exists (between AvManagerInit and AvManagerShutdown).
bool AvManagerIsCreated();

// Registers a view at its agent id; a view whose agent id is beyond
// AV_AGENT_ID_MAX (from a server message) is refused with a log line and
// destroyed: null.
CAvView* AvManagerAddView(CAvView* view);
void AvManagerDestroyView(CAvView* view);
CAvView* AvManagerFindView(uint32_t agentId);
CAvView* AvManagerFindCharView(uint32_t agentId);
CAvView* AvManagerFindGadgetView(uint32_t agentId);
CAvView* AvManagerFindItemView(uint32_t agentId);
// One more than the highest agent id with a view.
uint32_t AvManagerGetCount();

void AvManagerUpdate(float dt);
uint32_t AvManagerCollectModels(float dt, TArray<HGrModel>* list);
void AvManagerReleaseModel(HModel model);
// The frame model list (what the views drew this frame).
const TArray<HGrModel>& AvManagerGetFrameModels();
// Whether a view was found visible by this frame's visibility pass.
bool AvManagerIsVisible(const CAvView* view);

void AvManagerCollect(uint32_t kind, TArray<uint32_t>* out);
void AvManagerCollectInRect(const MathRect& rect, uint32_t kind, TArray<uint32_t>* out);
CAvView* AvManagerPick(uint32_t kind, const int32_t screenPoint[2]);

uint32_t AvManagerGetPlayerAgent();
uint32_t AvManagerGetPlayerMarker();
const MathVec3* AvManagerGetPlayerPoint();
void AvManagerSetPlayerPoint(const MathVec3* point);
void AvManagerSetPlayerAgent(uint32_t agentId);
// False, changing nothing, when the marker is unknown.
bool AvManagerSetPlayerMarker(uint32_t markerId);

void AvManagerSetMode(uint32_t bits);
void AvManagerClearMode(uint32_t bits);
uint32_t AvManagerTestMode(uint32_t bits);
bool AvIsObserving();

void AvManagerPushHidden();
void AvManagerPopHidden();
bool AvManagerIsShown();

uint32_t AvManagerSetPlateMask(uint32_t kind);
uint32_t AvManagerSetNearPlateMask(uint32_t kind);
void AvManagerApplyPlateMasks(CAvView* view);

void AvManagerAlertAdd();
void AvManagerAlertRelease();
bool AvManagerIsAlert();

CAvView* AvManagerTargetNearest(uint32_t kind);
CAvView* AvManagerTargetNext(uint32_t kind);
CAvView* AvManagerTargetPrevious(uint32_t kind);
CAvView* AvManagerTargetSide(uint32_t kind, bool right);
void AvManagerTargetClear();
// The tab-target score of a view for a kind from the player's position and
// facing; false when the view does not score.
bool AvManagerTargetScore(const CAvView* view, uint32_t kind, const MathVec2& player, float facing,
                          float* score);

