// The agent view: one view per agent of the world, found by agent id. The
// facade through which the rest of the client creates and destroys views,
// asks where agents stand, picks and targets them, and runs the subsystem
// once per frame. Game thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/rtl/array.h"
#include "base/rtl/math.h"
#include "engine/gr/gr.h"
#include "game/composite/composite.h"
#include "engine/model/model.h"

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
// Whether the character's view carries the player's mark (its portraits
// show the mark too).
bool AvIsCharMarked(uint32_t agentId);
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

// Situation music: the mission client's area (0 to 22; larger ones are
// ignored) becomes the music scripts' parameter pair.
void AvMusicSetArea(uint32_t area);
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

// Observer mode and the selection: the agent or the location (an index of
// the observable locations) the camera watches; the manually selected agent
// (0: none) and making an agent the selection (0 clears it).
void AvObserveAgent(uint32_t agent);
void AvObserveLocation(uint32_t index);
uint32_t AvGetSelectedAgent();
void AvSetSelectedAgent(uint32_t agent);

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
// none).
uint32_t AvGetTarget();

// The player a character agent belongs to (the party client's name for it),
// 0 for agents without a player; whether the agent is a non-player
// character that may be invited as a henchman (stand-ins in avstandin.cpp
// until the selection keeps them).
uint32_t AvGetCharLink(uint32_t agentId);
bool AvIsInvitableNpc(uint32_t agentId);

// A point of the map for the calls below: x, y and the plane.
struct AvMapPoint {
    float x;
    float y;
    uint32_t plane;
};

// Hero flags and the compass colour (a stand-in in avcharstandin.cpp until
// the character records come): the marker of hero flag 0-7 (below AV_FLAGS,
// asserted: the compass's own numbers) placed on the ground at a point,
// replacing the flag's old one (while the views are hidden the old one goes
// and none comes), or removed; an agent's record of a kind (kind 0: the
// compass colour, ARGB, in the first word; alt 0), zeros without a character
// view.
constexpr uint32_t AV_FLAGS = 8;
void AvFlagSet(uint32_t flag, const AvMapPoint* p);
void AvFlagClear(uint32_t flag);
struct AvCharData {
    uint32_t words[4];
};
AvCharData* AvGetCharData(AvCharData* out, uint32_t agentId, uint32_t alt);
// The ground-target marker at a point of the map (stand-in in avstandin.cpp
// until the selection's ghosts come).
void AvSetTargetCursor(const AvMapPoint* p);

// A gadget's form of two character messages (a value at a map point, a value
// pair).
void AvGadgetPointValue(uint32_t agent, const AvMapPoint& point, float x, uint32_t index,
                        uint32_t value, uint32_t byte);
void AvGadgetPair(uint32_t agent, uint32_t value, uint32_t value2);

// ---------------------------------------------------------------------------
// Character views: the character client's, the cinematic client's and the
// windows' calls. Each looks the character view up; without one it writes
// the agent's stored record (so that a view made later starts from it) or
// does nothing. "Asserts the agent": agent 0 is a programming error; "needs
// a view": so is an agent without a character view. Calls that come from
// server messages check first with AvCharDispatchAccepts.

// Whether a server message's agent may reach a call that asserts the agent
// (needsView false) or needs a view (true); false with a log line naming
// the call.
bool AvCharDispatchAccepts(uint32_t agentId, bool needsView, const char* call);

int32_t AvCharRefreshModel(uint32_t agentId);
void AvCharPostAction0(uint32_t agentId);
void AvCharPostAction1(uint32_t agentId);
void AvCharPostAction2(uint32_t agentId);
void AvCharPostAttack(uint32_t agentId, uint32_t target, uint32_t value);
void AvCharMarkNextAttack(uint32_t agentId);
void AvCharPostEffect0(uint32_t agentId, uint32_t a, uint32_t b);
void AvCharPostEffect1(uint32_t agentId);
void AvCharSetBang(uint32_t agentId, uint32_t bang);
void AvCharClearBang(uint32_t agentId);
void AvCharSetComboState(uint32_t agentId, uint32_t value);
void AvCharChangeHealth(uint32_t agentId, uint32_t source, float delta, uint32_t b, uint32_t flags);
void AvPostImpact(const AvMapPoint* p, uint32_t a, uint32_t b, uint32_t count, uint32_t c);
void AvCharPostEffect9(uint32_t agentId, uint32_t target, uint32_t effectId);
void AvCharPostAction5(uint32_t agentId, uint32_t a, uint32_t b, uint32_t flags);
void AvCharPostAction6(uint32_t agentId, uint32_t a, uint32_t b);
void AvCharPostAction7(uint32_t agentId, uint32_t a, uint32_t b);
void AvCharPostAction8(uint32_t agentId, uint32_t a, uint32_t b);
void AvCharSetWeaponSlot(uint32_t agentId, uint32_t slot, uint32_t value);
void AvCharPostEffect4(uint32_t agentId, uint32_t a);
void AvCharPostEffect5(uint32_t agentId, uint32_t a, uint32_t b);
void AvCharSetGlow(uint32_t agentId, uint32_t glow);
void AvCharSetGuild(uint32_t agentId, uint16_t guildId);
void AvCharSetGuildNow(uint32_t agentId, uint16_t guildId);
void AvCharSetLevel(uint32_t agentId, uint8_t level);
void AvCharLevelUp(uint32_t agentId, uint8_t level);
void AvCharPostEffect7(uint32_t agentId, uint32_t source, uint32_t value);
void AvCharPostCast(uint32_t agentId, const AvMapPoint* p, float time, uint32_t effectId, uint32_t b);
void AvCharPostAction12(uint32_t agentId, uint32_t a, uint32_t b);
// The party client: the agent's membership of the player's party (not on
// an outpost), and every character's.
void AvCharRefreshPartyState(uint32_t agentId);
void AvRefreshPartyStates();
void AvCharPostAction13(uint32_t agentId, uint32_t a);
void AvCharSetProfessions(uint32_t agentId, uint8_t primary, uint8_t secondary);
void AvCharPostAction15(uint32_t agentId);
void AvCharSetAllegiance(uint32_t agentId, uint32_t allegiance);
// Runs callback(param) once every action posted before it, on every view,
// has run; at once when none is queued.
using AvCallback = void (*)(void* param);
void AvRunAfterActions(AvCallback callback, void* param);
class CAvView;
CAvView* AvFindCharView(uint32_t agentId);
void AvCharPostAction17(uint32_t agentId);
void AvCharPostAction18(uint32_t agentId);
void AvCharPostAction19(uint32_t agentId);
void AvCharPostAttackAlt(uint32_t agentId, uint32_t target, uint32_t skillId);
void AvCharChangeStat(uint32_t agentId, uint32_t source, uint32_t stat, float delta, uint32_t b,
                      uint32_t flags);
void AvCharPostAction22(uint32_t agentId);
void AvCharPostAction23(uint32_t agentId);
void AvCharPostAction24(uint32_t agentId, float value);
void AvCharPostAction25(uint32_t agentId, uint32_t target, uint32_t skillId);
void AvCharSetStatValue(uint32_t agentId, uint32_t stat, float value, float rate);
void AvCharPostEffect13(uint32_t agentId, uint32_t a, uint32_t value);
void AvCharSetStatShown(uint32_t agentId, uint32_t stat, float value);
void AvCharSetStatRate(uint32_t agentId, uint32_t stat, float rate);
void AvCharSetStatMax(uint32_t agentId, uint32_t stat, uint32_t maximum);
void AvCharChangeEnergy(uint32_t agentId, uint32_t stat, float delta);
void AvCharSetFlags(uint32_t agentId, uint32_t flags);
void AvCharSetFlagsQuiet(uint32_t agentId, uint32_t flags);
void AvCharPostEffect19(uint32_t agentId, float value);
// 1 when the team colour changed.
uint32_t AvCharSetTeam(uint32_t agentId, uint8_t team);
void AvCharPostAction27(uint32_t agentId, uint32_t value);
void AvCharSetSitPose(uint32_t agentId, uint8_t pose);
void AvCharTransform(uint32_t agentId, uint32_t classId);
void AvCharUntransform(uint32_t agentId);
struct HSound__;
// The voice file played at the character unless its last voice still
// plays (flag 0x10000 also moves the mouth).
void AvCharPlayVoice(uint32_t agentId, const wchar_t* file, uint32_t flags);
void AvCharStartLipSync(uint32_t agentId, HSound__* sound);
void AvCharStopLipSync(uint32_t agentId);
void AvCharResetStored(uint32_t agentId);
void AvCharSetAttackSpeed(uint32_t agentId, float base, float modifier);
uint32_t AvCharFadeTo(uint32_t agentId, float alpha, uint32_t ms);
int32_t AvCharPlayScriptAnim(uint32_t agentId, uint32_t sequence, bool loop, uint32_t variant);
void AvCharEndScript(uint32_t agentId);
int32_t AvCharBlendSequence(uint32_t agentId, uint32_t sequence, bool once);
int32_t AvCharStopSequence(uint32_t agentId, uint32_t sequence);
void AvCharSetSequenceSpeed(uint32_t agentId, uint32_t sequence, float speed);
struct HComposite__;
void AvCharCreatePortrait(uint32_t agentId, HModel* model, HComposite__** composite);
void AvCharShowCape(uint32_t agentId, bool show);
// With clear both hands are emptied, else the character client's weapons
// are shown again.
void AvCharRestoreWeapons(uint32_t agentId, bool clear);

// --- Character queries.
struct AvCharStat {
    float fill;
    uint32_t maximum;
    float rate;
    float value;
    uint32_t flags;
};
void AvGetCharStat(uint32_t agentId, AvCharStat* out);
void AvGetCharEnergy(uint32_t agentId, AvCharStat* out);
// The character's status flags (the view's, else the stored record's, else
// 0).
uint32_t AvGetCharFlags(uint32_t agentId);
uint8_t AvGetCharLevel(uint32_t agentId);
void AvGetCharProfessions(uint32_t agentId, uint32_t* primary, uint32_t* secondary);
uint8_t AvGetCharTeam(uint32_t agentId);
// 0 (none) to 3; 0 without a view.
uint32_t AvGetCharComboState(uint32_t agentId);
uint32_t AvGetCharPlayerId(uint32_t agentId);
bool AvIsPlayerChar(uint32_t agentId);
bool AvIsHenchmanClass(uint32_t agentId);
bool AvHasView(uint32_t agentId);

// --- What the character client tells the views beside the calls above:
// the controlled player's flags, a player's team display gone, the display
// kind of a look refresh, the player's gains shown over its agent
// (experience, a stat gain of kind 0..3), a file played on the agent, a
// linked value; and
// whether the views hold the controlled character back from turning.
void AvCharPlayerFlags(uint32_t agentId, uint32_t flags);
void AvCharDropTeamDisplay(uint32_t playerId);
void AvCharSetDisplayKind(uint32_t agentId, uint32_t kind);
void AvCharShowExperience(uint32_t agentId, uint32_t amount);
void AvCharShowStatGain(uint32_t agentId, uint32_t kind, uint32_t amount);
void AvCharPlayFile(uint32_t agentId, const wchar_t* path, uint32_t flags);
// A sound file played on the agent's character view (the book reader's
// reading sounds); nothing when the agent has no character view.
void AvCharPlaySound(uint32_t agentId, const wchar_t* path, uint32_t flags);
// A value the server links to another agent of the controlled character.
void AvCharLinkValue(uint32_t agentId, uint32_t value);
bool AvCharIsTurnBlocked(uint32_t agentId);

// The calls above as they arrive, one line each ("AvCharPostAction0 7",
// "AvCharChangeHealth 7 3 -0.25 0 0", ...) while recording is on (which
// empties the record), oldest first.
void AvCharRecordCalls(bool on);
const std::vector<std::string>& AvCharRecordedCalls();
