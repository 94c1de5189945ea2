// The agent view's facade: life of the subsystem, the per-frame step, the
// camera ray, views coming and going, and the queries on any view.
#include <cmath>

#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "game/agentview/av.h"
#include "game/agentview/avagent.h"
#include "game/agentview/avenv.h"
#include "game/agentview/avint.h"
#include "game/agentview/avmanager.h"

namespace {

// Forwards calls on agent ids to the manager, the views and the other agent view modules. The only
// state kept here is the camera ray, which AvSetViewRay stores and the view getters read. AvInit
// has to run before character views can be made; after that AvUpdate advances agents and views,
// and AvCollectModels gathers what they draw. Creating a view over an id that already has one
// destroys the old view first, and changes such as a new character or player agent are broadcast
// once they are in place.
enum : uint32_t {
    AV_API_MSG_CHAR_CREATED = 0x10000007,
    AV_API_MSG_CHAR_GONE = 0x10000008,
    AV_API_MSG_PLAYER_AGENT = 0x10000022,
    AV_API_MSG_PLAYER_MARKER = 0x1000006F,
};

// The two directions are derived from eye and target, and AvSetViewRay writes them together, so
// they must not be set one by one. Until the first ray is set they are zero.
struct AvApiCamera {
    MathVec3 eye = {0, 0, 0};
    MathVec3 target = {0, 0, 0};
    MathVec3 dir = {0, 0, 0};
    float dir2d[2] = {0, 0};
};

AvApiCamera s_avCamera;

// For callers whose id must have a view: a missing one is an error that asserts. Functions that
// accept unknown ids, such as AvGetType and AvQuery, ask the manager themselves and handle null.
CAvView* AvApiRequireView(uint32_t agentId) {
    CAvView* ptr = AvManagerFindView(agentId);
    ASSERT(ptr);
    return ptr;
}

// Any view already on the id goes first, even another character. The selection and the created
// message follow only when the manager accepts the new view, so a refused one is not announced.
void AvApiCreateChar(uint32_t agentId, uint32_t classId, uint32_t playerId) {
    if (CAvView* old = AvManagerFindView(agentId)) {
        LogMsgA(LOG_DIAGNOSTIC, "Agentview type %d replaced by character", (int)old->m_type);
        AvManagerDestroyView(old);
    }
    // Without the views (before AvInit) or beyond the id ceiling the view
    // would be refused: it is not built.
    if (!AvManagerIsCreated() || agentId > AV_AGENT_ID_MAX || !agentId) {
        LogMsgA(LOG_WARNING, "Agentview for agent %u refused", agentId);
        return;
    }
    const uint32_t allegiance = IAvHooks()->agentAllegiance(agentId);
    if (!AvManagerAddView(AvCharViewNew(agentId, classId, allegiance, playerId)))
        return;
    AvSelectOnViewCreated(agentId);
    IAvBroadcastValue(AV_API_MSG_CHAR_CREATED, agentId);
}

// Scales a vector to unit length. The squared length is replaced in place by its reciprocal root:
// (3, 4, 0) gives 25, then about 0.2, then about (0.6, 0.8, 0). A zero vector stays zero, which
// avoids dividing by it.
void AvApiPrepareNormal(MathVec3* v) {
    float len = v->x * v->x + v->y * v->y + v->z * v->z;
    if (len > 0) {
        MathFastRecipSqrt(&len);
        *v = {v->x * len, v->y * len, v->z * len};
    }
}

}  // namespace

// ---------------------------------------------------------------------------

void AvInit() {
    // The manager comes first: character views are refused until it exists, and AvShutdown takes
    // it down last.
    AvManagerInit();
    AvMapInit();
    AvFootprintInit();
    AvShadowInit();
    AvCharInit();
    AvSelectInit();
    AvSoundInit();
    AvMusicInit();
    AvTriggerInit();
}

// Not a mirror of AvInit: ghosts, streaks, projectiles, items, gadgets and others are shut down
// here though AvInit does not start them. A module added to AvInit needs its own line here, before
// the manager's.
void AvShutdown() {
    // The agents are cleared while the modules and the manager are still up.
    IAvHooks()->agentClear(1);
    AvUtilShutdown();
    AvGhostShutdown();
    AvStreakShutdown();
    AvProjShutdown();
    AvMusicShutdown();
    AvSoundShutdown();
    AvTriggerShutdown();
    AvSelectShutdown();
    AvFlagShutdown();
    AvItemViewShutdown();
    AvCharShutdown();
    AvMannequinShutdown();
    AvCharAnimShutdown();
    AvGadgetShutdown();
    AvShadowShutdown();
    AvFootprintShutdown();
    AvMapShutdown();
    AvPoolsClear();
    AvManagerShutdown();
}

// A dt of 0 skips the whole step, the agents included.
void AvUpdate(float dt) {
    if (dt == 0)
        return;
    // The agents move first, in whole milliseconds, so the views updated below follow this frame's
    // points. A dt of 0.016 gives 16; one below 0.0005 rounds to 0, while the views still get the
    // exact value.
    IAvHooks()->agentUpdate((uint32_t)std::lround(dt * 1000.0f));
    AvCharUpdatePending();
    AvMusicUpdate(dt);
    AvTriggerUpdate(dt);
    AvManagerUpdate(dt);
    AvSelectUpdate(dt);
    AvShadowUpdate();
}

// Appends to the list without clearing it. The range handed back covers only the manager's models:
// with 3 entries in the list after the footprints and ghosts, and 10 from the manager, first is 3
// and count is 10. Moving a collect call across the two Count reads would change that range.
void AvCollectModels(float dt, TArray<HGrModel>* list, uint32_t* first, uint32_t* count) {
    IAvHooks()->compositeFlush();
    AvShadowAssign(AvGetPlayerAgent());
    AvFootprintCollect(list);
    AvGhostCollect(dt, list);
    *first = list->Count();
    AvManagerCollectModels(dt, list);
    *count = list->Count() - *first;
    AvProjCollect(dt, list);
    AvStreakCollect(dt, list);
}

void AvLogSave() {
    LogMsgA(LOG_DIAGNOSTIC, "AgentView log saved to disk");
}

// ---------------------------------------------------------------------------

void AvSetViewRay(const MathVec3* eye, const MathVec3* target) {
    s_avCamera.eye = *eye;
    s_avCamera.target = *target;
    MathVec3 d = {target->x - eye->x, target->y - eye->y, target->z - eye->z};
    // Flattened before scaling, so the 2D direction has unit length however steep the camera is.
    // Looking from the origin to (3, 4, 12) gives about (0.6, 0.8), not the shortened (0.23,
    // 0.31). Looking straight up or down leaves it at (0, 0).
    MathVec3 flat = {d.x, d.y, 0};
    AvApiPrepareNormal(&d);
    AvApiPrepareNormal(&flat);
    s_avCamera.dir = d;
    s_avCamera.dir2d[0] = flat.x;
    s_avCamera.dir2d[1] = flat.y;
}

const MathVec3* AvGetViewPoint() {
    // Points at the live camera, so the values change with the next AvSetViewRay. Copy them to
    // keep them.
    return &s_avCamera.eye;
}

float AvGetViewDistance(const MathVec3* p) {
    // The exact root: the table root's error of up to a few tenths of a
    // percent would move the fade near 5000 units by several steps.
    const float dx = p->x - s_avCamera.eye.x, dy = p->y - s_avCamera.eye.y, dz = p->z - s_avCamera.eye.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

const float* AvGetViewDir2d() {
    return s_avCamera.dir2d;
}

// ---------------------------------------------------------------------------

void AvCreateCharView(uint32_t agentId, uint32_t classId) {
    AvApiCreateChar(agentId, classId, 0);
}

void AvCreateCharViewEx(uint32_t agentId, uint32_t classId, uint32_t playerId) {
    AvApiCreateChar(agentId, classId, playerId);
}

void AvDestroyCharView(uint32_t agentId) {
    // Looks for a character view only, so a gadget or item view that has taken over the id is left
    // alone.
    if (CAvView* view = AvManagerFindCharView(agentId))
        AvManagerDestroyView(view);
    // Sent even when no view was found, so a listener can hear of an agent whose view was refused
    // or already replaced.
    IAvBroadcastValue(AV_API_MSG_CHAR_GONE, agentId);
}

void AvCreateGadgetView(uint32_t agentId, uint32_t gadgetId) {
    // Gadget agents come from the server: a view over an existing one
    // replaces it.
    if (CAvView* old = AvManagerFindView(agentId)) {
        LogMsgA(LOG_DIAGNOSTIC, "Agentview type %d replaced by gadget", (int)old->m_type);
        AvManagerDestroyView(old);
    }
    AvManagerAddView(AvGadgetViewNew(agentId, gadgetId));
}

void AvDestroyGadgetView(uint32_t agentId) {
    // Unlike the character and item versions, this one asserts that the view exists.
    CAvView* ptr = AvManagerFindGadgetView(agentId);
    ASSERT(ptr);
    AvManagerDestroyView(ptr);
}

void AvCreateItemView(uint32_t agentId, uint32_t itemId) {
    if (CAvView* old = AvManagerFindView(agentId)) {
        LogMsgA(LOG_DIAGNOSTIC, "Agentview type %d replaced by item", (int)old->m_type);
        AvManagerDestroyView(old);
    }
    AvManagerAddView(AvItemViewNew(agentId, itemId));
}

void AvDestroyItemView(uint32_t agentId) {
    if (CAvView* view = AvManagerFindItemView(agentId))
        AvManagerDestroyView(view);
}

// ---------------------------------------------------------------------------

bool AvValidate(uint32_t agentId) {
    // Both must hold. The agent hook is asked only for ids that have a view.
    return AvManagerFindView(agentId) && IAvHooks()->agentIsValid(agentId);
}

uint32_t AvGetType(uint32_t agentId) {
    const CAvView* view = AvManagerFindView(agentId);
    return view ? view->m_type : 0;
}

void AvGetPosition(MathVec3* out, uint32_t agentId) {
    *out = AvApiRequireView(agentId)->m_position;
}

float AvGetHeight(uint32_t agentId) {
    return AvApiRequireView(agentId)->Height();
}

void AvGetDirection(float out[2], uint32_t agentId) {
    const CAvView* ptr = AvApiRequireView(agentId);
    out[0] = ptr->m_direction.x;
    out[1] = ptr->m_direction.y;
}

void AvGetVelocity(MathVec3* out, uint32_t agentId) {
    AvViewGetVelocity(AvApiRequireView(agentId), out);
}

bool AvQuery(uint32_t agentId, uint32_t kind) {
    CAvView* view = AvManagerFindView(agentId);
    // Query wants a place for the priority; only its yes or no is used here.
    uint32_t priority;
    return view && view->Query(kind, &priority);
}

void AvCollectAgents(uint32_t kind, TArray<uint32_t>* out) {
    AvManagerCollect(kind, out);
}

void AvCollectAgentsInRect(const MathRect* rect, uint32_t kind, TArray<uint32_t>* out) {
    AvManagerCollectInRect(*rect, kind, out);
}

uint32_t AvPick(uint32_t kind, const int32_t screenPoint[2]) {
    const CAvView* view = AvManagerPick(kind, screenPoint);
    return view ? view->m_agentId : 0;
}

void AvSetFade(uint32_t agentId, uint8_t alpha) {
    // Sets the upper limit and not the fade itself: the distance to the camera still scales it, so
    // 100 at 4875 units draws at 50.
    AvViewSetFadeLimit(AvApiRequireView(agentId), alpha);
}

uint32_t AvGetPlayerAgent() {
    return AvManagerGetPlayerAgent();
}

uint32_t AvGetPlayerMarker() {
    return AvManagerGetPlayerMarker();
}

void AvSetPlayerAgent(uint32_t agentId) {
    // Set before the broadcast, so a listener that calls AvGetPlayerAgent gets the new agent.
    AvManagerSetPlayerAgent(agentId);
    IAvBroadcastValue(AV_API_MSG_PLAYER_AGENT, agentId);
}

void AvSetPlayerMarker(uint32_t markerId) {
    // The marker comes from the server: one the character client does not
    // know leaves the player's point as it was.
    float x, y;
    uint32_t words[4];
    // Serves as the check that the marker is known and fills the words for the message. The point
    // itself is not used here.
    if (!IAvHooks()->markerGetPoint(markerId, &x, &y, words)) {
        LogMsgA(LOG_WARNING, "Agentview player marker %u unknown", markerId);
        return;
    }
    AvManagerSetPlayerMarker(markerId);
    struct {
        uint32_t markerId;
        uint32_t words[4];
    } msg = {markerId, {words[0], words[1], words[2], words[3]}};
    // The payload is five 32-bit words: the marker id, then the four words of the marker.
    IAvHooks()->broadcast(AV_API_MSG_PLAYER_MARKER, &msg, sizeof(msg), 0);
}

void AvSetPlateMask(uint32_t kind) {
    AvManagerSetPlateMask(kind);
}

void AvSetNearPlateMask(uint32_t kind) {
    AvManagerSetNearPlateMask(kind);
}

void AvPushHidden() {
    // Hides are counted, so each push needs its own AvPopHidden before the views show again.
    AvManagerPushHidden();
}

void AvPopHidden() {
    AvManagerPopHidden();
}

uint32_t AvGetShadowPref(uint32_t pref) {
    // Shadow level is the one preference, number 0; any other number is a caller's error.
    ASSERT_TEXT(pref == 0, "No valid case for switch variable 'pref'");
    return AvShadowGetLevel();
}

void AvSetShadowPref(uint32_t pref, uint32_t value) {
    ASSERT_TEXT(pref == 0, "No valid case for switch variable 'pref'");
    AvShadowSetLevel(value);
}

uint8_t AvGetCharKind(uint32_t agentId) {
    const CAvView* view = AvManagerFindCharView(agentId);
    // 7 stands for an agent without a character view, so callers must expect it beside the real
    // allegiances.
    return view ? AvCharViewGetAllegiance(view) : 7;
}

bool AvIsCinematic() {
    return AvManagerTestMode(AV_MODE_CINEMATIC) != 0;
}

// ---------------------------------------------------------------------------

namespace {

// The common end of the targeting calls: whatever the manager found becomes the manual selection.
// When nothing is found, the selection is still set, to agent 0, and 0 is returned.
uint32_t AvApiTargetFound(const CAvView* view) {
    const uint32_t agent = view ? view->m_agentId : 0;
    AvSelectSetManual(agent);
    return agent;
}

}  // namespace

uint32_t AvTargetNearest(uint32_t kind) {
    return AvApiTargetFound(AvManagerTargetNearest(kind));
}

uint32_t AvTargetNext(uint32_t kind) {
    return AvApiTargetFound(AvManagerTargetNext(kind));
}

uint32_t AvTargetPrevious(uint32_t kind) {
    return AvApiTargetFound(AvManagerTargetPrevious(kind));
}

uint32_t AvTargetNextRight(uint32_t kind) {
    // The flag picks the side: true searches to the right, false to the left.
    return AvApiTargetFound(AvManagerTargetSide(kind, true));
}

uint32_t AvTargetNextLeft(uint32_t kind) {
    return AvApiTargetFound(AvManagerTargetSide(kind, false));
}
