// The agent view: one view per agent of the world, found by agent id. The
// facade through which the rest of the client creates and destroys views,
// asks where agents stand, picks and targets them, and runs the subsystem
// once per frame. Game thread only.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "base/rtl/math.h"
#include "engine/gr/gr.h"
#include "game/composite/composite.h"

// --- Life of the subsystem: after the map exists, before it goes.
void AvInit();
void AvShutdown();
// The per-frame step (dt in seconds; 0 changes nothing).
void AvUpdate(float dt);
// Fills the frame's render list; the agent views' own models are the
// entries from *first for *count.
void AvCollectModels(float dt, TArray<HGrModel>* list, uint32_t* first, uint32_t* count);
void AvLogSave();

// --- The camera ray.
void AvSetViewRay(const MathVec3* eye, const MathVec3* target);
const MathVec3* AvGetViewPoint();
float AvGetViewDistance(const MathVec3* p);
const float* AvGetViewDir2d();

// --- Views come and go. Character views: UI messages 0x10000007 (created)
// and 0x10000008 (gone; also without a view). A view over an existing one
// (of an agent from the server) replaces it with a log line.
void AvCreateCharView(uint32_t agentId, uint32_t classId);
void AvCreateCharViewEx(uint32_t agentId, uint32_t classId, uint32_t playerId);
void AvDestroyCharView(uint32_t agentId);
void AvCreateGadgetView(uint32_t agentId, uint32_t gadgetId);
void AvDestroyGadgetView(uint32_t agentId);
void AvCreateItemView(uint32_t agentId, uint32_t itemId);
void AvDestroyItemView(uint32_t agentId);

// --- Queries on any view.
bool AvValidate(uint32_t agentId);
// 219 character, 512 gadget, 1024 item, 0 without a view.
uint32_t AvGetType(uint32_t agentId);
// The composite of the agent's view (a new reference; null when it has none).
HComposite AvGetAgentModel(uint32_t agentId);
void AvGetPosition(MathVec3* out, uint32_t agentId);
float AvGetHeight(uint32_t agentId);
void AvGetDirection(float out[2], uint32_t agentId);
void AvGetVelocity(MathVec3* out, uint32_t agentId);
bool AvQuery(uint32_t agentId, uint32_t kind);
void AvCollectAgents(uint32_t kind, TArray<uint32_t>* out);
void AvCollectAgentsInRect(const MathRect* rect, uint32_t kind, TArray<uint32_t>* out);
// The agent under a screen point (pixels from the lower left corner); 0
// when none.
uint32_t AvPick(uint32_t kind, const int32_t screenPoint[2]);
void AvSetFade(uint32_t agentId, uint8_t alpha);
uint32_t AvGetPlayerAgent();
// The player's footprint trail: width and height in cells of 1152 world
// units and one 16-bit word a cell (0: no step; else the step's x and y in
// 63rds of the cell, bits 0-5 and 6-11), row by row; 0 x 0 before a trail.
void AvGetFootprintGrid(uint32_t* width, uint32_t* height, const uint16_t** cells);
uint32_t AvGetPlayerMarker();
void AvSetPlayerAgent(uint32_t agentId);
// A marker the character client does not know is logged and changes
// nothing.
void AvSetPlayerMarker(uint32_t markerId);
void AvSetPlateMask(uint32_t kind);
void AvSetNearPlateMask(uint32_t kind);
// The hide-all counter of the agent views and their overlays.
void AvPushHidden();
void AvPopHidden();
// The agent-shadow level (pref must be 0).
uint32_t AvGetShadowPref(uint32_t pref);
void AvSetShadowPref(uint32_t pref, uint32_t value);
// The allegiance a character view was made with (1 to 6); 7 without one.
uint8_t AvGetCharKind(uint32_t agentId);

// --- The selection: the automatic target and the agent under the pointer
// (0 none); the highlight moved (an agent without a view, one the server
// removed meanwhile, counts as nobody); the tab cycle and the manual and
// highlighted agents cleared (the automatic target stays); the automatic
// target's modes, by facing and by nearness.
uint32_t AvGetAutoTarget();
uint32_t AvGetHoverAgent();
void AvSetHoverAgent(uint32_t agent);
void AvClearTargetCycle();
void AvSetAutoTargetFocus(uint32_t value);
void AvSetAutoTargetNearest(uint32_t value);

// --- Tab targeting: each makes the found agent the selection (nobody when
// none) and returns it.
uint32_t AvTargetNearest(uint32_t kind);
uint32_t AvTargetNext(uint32_t kind);
uint32_t AvTargetPrevious(uint32_t kind);
uint32_t AvTargetNextRight(uint32_t kind);
uint32_t AvTargetNextLeft(uint32_t kind);

// --- Cinematic mode (the cinematic client).
void AvCinematicBegin();
void AvCinematicEnd();
bool AvIsCinematic();

// The state flag word of the agent's character view (0 when it has none).
uint32_t AvGetCharFlags(uint32_t agentId);
// The agent's primary and secondary profession.
void AvGetCharValues(uint32_t agentId, uint32_t* primary, uint32_t* secondary);
// The character level of an agent with a view, 0 otherwise.
uint32_t AvGetCharLevel(uint32_t agentId);

// Situation music: the mission client's area (0 to 22; larger ones are
// ignored) becomes the music scripts' parameter pair.
void AvMusicSetArea(uint32_t area);
// Runs callback(param) in the order of the agent views' event queue; at once
// while the views have no queue.
using AvCallback = void (*)(void* param);
void AvQueueCallback(AvCallback callback, void* param);
// The agent view of a character agent: the monster index or player id it
// shows, the player whose team display goes, the agent it forgets, the
// display kind of a look refresh and the controlled player's flags changed.
void AvCharSetMonster(uint32_t agent, uint32_t monsterIndex);
void AvCharSetPlayer(uint32_t agent, uint32_t playerId);
void AvCharDropTeamDisplay(uint32_t playerId);
void AvCharForget(uint32_t agent);
void AvCharSetDisplayKind(uint32_t agent, uint32_t kind);
void AvCharPlayerFlags(uint32_t agent, uint32_t flags);
// Whether the agent view holds the controlled character back from turning
// by itself (a blocking animation or dialog).
bool AvCharIsTurnBlocked(uint32_t agent);

// The views of item agents. Each call but Create does nothing when the agent
// has no item view.
void AvItemViewCreate(uint32_t agentId, uint32_t itemId);  // replaces an older view
void AvItemViewRefresh(uint32_t agentId);
void AvItemViewRelease(uint32_t agentId);
void AvItemViewSetAssignee(uint32_t agentId, uint32_t assignee);  // 0: none
void AvItemViewSetValue(uint32_t agentId, uint32_t value);

// Passes a server value to the view of an agent, which forwards it to the
// agent's character or item view; nothing when the agent has no view.
void AvAgentForwardValue(uint32_t agentId, uint32_t value);

// The character client's notices to a character's view: its two
// professions, an override class (a monster class id) set or cleared, the
// agent gone from the world, and a value linked to another agent of the
// controlled character.
void AvCharSetProfessions(uint32_t agent, uint32_t primary, uint32_t secondary);
void AvCharSetClass(uint32_t agent, uint32_t classId);
void AvCharClearClass(uint32_t agent);
void AvCharRemove(uint32_t agent);
void AvCharLinkValue(uint32_t agent, uint32_t value);

// ---------------------------------------------------------------------------
// The cinematic client drives the actors' scripts.
void AvCharFadeTo(uint32_t agent, float alpha, uint32_t ms);
struct HSound__;
void AvCharStartLipSync(uint32_t agent, HSound__* sound);
void AvCharStopLipSync(uint32_t agent);
void AvCharRestoreWeapons(uint32_t agent, uint32_t value);
void AvCharPlayScriptAnim(uint32_t agent, uint32_t sequence, bool loop, uint32_t offset);
void AvCharEndScript(uint32_t agent);
void AvCharBlendSequence(uint32_t agent, uint32_t sequence, uint32_t loop);
void AvCharStopSequence(uint32_t agent, uint32_t sequence);
void AvCharSetSequenceSpeed(uint32_t agent, uint32_t sequence, float speed);

// The party client's notices: an agent's party membership may have changed,
// or every character's may have (recorded by the stand-in as "PartyState 7"
// and "PartyStates").
void AvCharRefreshPartyState(uint32_t agent);
void AvRefreshPartyStates();

// Observer mode and the selection: the agent or the location (an index of
// the observable locations) the camera watches; the manually selected agent
// (0: none) and making an agent the selection (0 clears it).
void AvObserveAgent(uint32_t agent);
void AvObserveLocation(uint32_t index);
uint32_t AvGetSelectedAgent();
void AvSetSelectedAgent(uint32_t agent);

// Reactions of a character's view to agent values and floats, the pending
// effect, auras and model rebuilds.
void AvCharRebuildModel(uint32_t agent);
void AvCharSetAura(uint32_t agent, uint32_t aura, uint32_t on);
void AvCharValueKind1(uint32_t agent);
void AvCharValueKind2(uint32_t agent);
void AvCharValueKind3(uint32_t agent);
void AvCharValueKind9(uint32_t agent);
void AvCharValueKind12(uint32_t agent);
void AvCharValueKind13(uint32_t agent);
void AvCharValueKind19(uint32_t agent);
void AvCharValueKind45(uint32_t agent);
void AvCharValueKind46(uint32_t agent);
void AvCharValueKind47(uint32_t agent);
void AvCharValueKind49(uint32_t agent);
void AvCharValueKind58(uint32_t agent);
void AvCharValueKind59(uint32_t agent);
void AvCharValueKind11(uint32_t agent, uint32_t value);
void AvCharValueKind29(uint32_t agent, uint32_t value);
void AvCharValueKind30(uint32_t agent, uint32_t value);
void AvCharValueKind31(uint32_t agent, uint32_t value);
void AvCharValueKind36(uint32_t agent, uint32_t value);
void AvCharValueKind37(uint32_t agent, uint32_t value);
void AvCharValueKind39(uint32_t agent, uint32_t value);
void AvCharValueKind65(uint32_t agent, uint32_t value);
void AvCharValueKind66(uint32_t agent, uint32_t value);
void AvCharValueKind4(uint32_t agent, uint32_t second, uint32_t value);
void AvCharValueKind20(uint32_t agent, uint32_t second, uint32_t value);
void AvCharValueKind38(uint32_t agent, uint32_t second, uint32_t value);
void AvCharValueKind50(uint32_t agent, uint32_t second, uint32_t value);
void AvCharValueKind60(uint32_t agent, uint32_t second, uint32_t value);
void AvCharValueKind41(uint32_t agent, uint32_t second, uint32_t value);
void AvCharValueKind54(uint32_t agent, uint32_t second, uint32_t value);
void AvCharEffect(uint32_t agent, uint32_t value, uint32_t p1, uint32_t p0);
void AvCharEffectWithP2(uint32_t agent, uint32_t value, uint32_t p2);
void AvCharEffectWithP3(uint32_t agent, uint32_t value, uint32_t p3);
void AvCharEffectWithP4(uint32_t agent, uint32_t value, uint32_t p4);
void AvCharShowPoolFraction(uint32_t agent, uint32_t pool, float fraction);
void AvCharShowPoolRate(uint32_t agent, uint32_t pool, float rate);
void AvCharFloatC(uint32_t agent, float x);
void AvCharFloatE(uint32_t agent, float x);
void AvCharFloatF(uint32_t agent, uint32_t zero, float x);
void AvCharFloatPool(uint32_t agent, uint32_t source, float x, uint32_t param, uint32_t pool);
void AvCharFloatD(uint32_t agent, uint32_t source, uint32_t which, float x, uint32_t param,
                  uint32_t variant);

// A character's equipment in a view slot 0..8: shown, or cleared.
void AvCharSetEquipment(uint32_t agent, uint32_t slot, uint32_t item);
void AvCharClearEquipment(uint32_t agent, uint32_t slot);

// Agent messages that only the agent view acts on: two floats, a byte, pool
// 1's value and rate, message 160's fields, a value at a map point and a
// value pair (a character's or a gadget's form), a file played on the agent
// (its archive path and 4), and the status word, changed or set.
struct AvMapPoint {
    float x;
    float y;
    uint32_t plane;
};
void AvCharSetTwoFloats(uint32_t agent, float first, float second);
void AvCharSetByte(uint32_t agent, uint32_t byte);
void AvCharPoolMax(uint32_t agent, uint32_t zero, float first, float second);
void AvCharMessage160(const AvMapPoint& point, uint32_t agent, uint32_t value, uint32_t value2,
                      uint32_t value3);
void AvCharPointValue(uint32_t agent, const AvMapPoint& point, float x, uint32_t index,
                      uint32_t value, uint32_t byte);
void AvGadgetPointValue(uint32_t agent, const AvMapPoint& point, float x, uint32_t index,
                        uint32_t value, uint32_t byte);
void AvCharPair(uint32_t agent, uint32_t value, uint32_t value2);
void AvGadgetPair(uint32_t agent, uint32_t value, uint32_t value2);
void AvCharPlayFile(uint32_t agent, const wchar_t* path, uint32_t flags);
void AvCharStatusChanged(uint32_t agent, uint32_t status);
void AvCharStatusSet(uint32_t agent, uint32_t status);

// The player's gains shown over the controlled agent: experience, and a stat
// gain of a kind (0 to 3).
void AvCharShowExperience(uint32_t agent, uint32_t amount);
void AvCharShowStatGain(uint32_t agent, uint32_t kind, uint32_t amount);

// --- The view manager's list of reusable agents (character messages 134 to
// 136), kept by their key.
void AvManagerReusableAdd(uint32_t value0, uint32_t value1, uint32_t value2, const uint32_t* words5,
                          const uint32_t* vec3, const uint32_t* words2);
void AvManagerReusableRemove(uint32_t value);
void AvManagerReusableUpdate(uint32_t value, const uint32_t* vec3, const float* position);

// --- Gadget views: created for a gadget agent (agent, gadget id), released,
// reset, and the gadget messages' byte, team token, state and switch. Each
// but the reset asserts that the view exists.
void AvGadgetViewCreate(uint32_t agent, uint32_t gadgetId);
void AvGadgetViewRelease(uint32_t agent);
void AvGadgetViewReset(uint32_t agent);
void AvGadgetViewSetByte(uint32_t agent, uint32_t value);
void AvGadgetViewSetTeam(uint32_t agent, uint32_t teamToken);
void AvGadgetViewSetState(uint32_t agent, uint32_t state);
void AvGadgetViewClearState(uint32_t agent, uint32_t state);
void AvGadgetViewSetSwitch(uint32_t agent, uint32_t on);

// The user's current target (the manual one, else the automatic one; 0
// none) and the combo state 0..3 of a character agent, which the skill
// requirements read with its kind and flags.
uint32_t AvGetTarget();
uint32_t AvGetCharComboState(uint32_t agentId);
