// The selection: the manual and automatic targets and the highlight, their
// view marks, the server's target pair, the change message, the automatic
// target's searches and the ring overlays; and the current map's row.
#include <cmath>

#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "game/agentview/av.h"
#include "game/agentview/avagent.h"
#include "game/agentview/avenv.h"
#include "game/agentview/avint.h"
#include "game/agentview/avmanager.h"
#include "game/agentview/avselect.h"
#include "game/const/constmission.h"

namespace {

// In seconds. It is also the divisor that turns the remaining time into a bias, so a full timer
// gives exactly the ten percent preference in AvSelectFacingSearch.
constexpr float AV_SELECT_STICKINESS = 0.2f;
constexpr float AV_SELECT_FACING_REACH_SQ = 1562500.0f;  // 1250 units
constexpr float AV_SELECT_NEAREST_REACH_SQ = 40000.0f;   // 200 units
// Nearness counts in any direction below this distance and is zero from here on.
constexpr float AV_SELECT_NEAR = 168.0f;
// Far beyond the facing reach on purpose of the slope: at 1250 units the far term is still about
// 0.9, so the score of an agent straight ahead ends abruptly at the reach instead of fading out.
constexpr float AV_SELECT_FAR = 12499.997f;
// A character of a class with this flag is not selected again by itself.
constexpr uint32_t AV_SELECT_CLASS_NO_RESELECT = 0x10000;
constexpr uint32_t AV_SELECT_TEX_RING = 9089;
constexpr uint32_t AV_SELECT_TEX_DASHED = 9091;
constexpr uint32_t AV_SELECT_TEX_FLAGS = 32;

// Agent ids use 0 for nobody. The two targets change in AvSelectSet, apart from the resets of the
// whole state at start and end.
struct AvSelectState {
    uint32_t autoTarget = 0;
    uint32_t manualTarget = 0;
    // The manual target whose view went away. It waits for AvSelectOnViewCreated and is forgotten
    // as soon as a manual target is set.
    uint32_t remembered = 0;
    uint32_t highlighted = 0;
    uint32_t facingMode = 0;
    uint32_t nearestMode = 0;
    // Counts the updates; its low bit decides which of them search.
    uint32_t recompute = 0;
    float stickiness = 0;
    // Filled by AvSelectStoreState and emptied by AvSelectRestoreState.
    uint32_t savedManual = 0;
    uint32_t savedHighlight = 0;
    HGrTexture texSelect = nullptr;
    HGrTexture texSelectDashed = nullptr;
};

AvSelectState s_avSel;

// The defaults, kind 2 and no row, stand before AvMapInit and again after AvMapShutdown.
struct AvMapState {
    uint32_t kind = 2;
    const MissionClientData* row = nullptr;
};

AvMapState s_avMap;

CAvView* AvSelectRequireView(uint32_t agentId) {
    // For callers that hold an id whose view must still exist; a lookup that may miss uses
    // AvManagerFindView directly.
    CAvView* ptr = AvManagerFindView(agentId);
    ASSERT(ptr);
    return ptr;
}

// The automatic-target mark belongs to the automatic target only while a
// different manual target exists that is not of character kind 3.
uint32_t AvSelectMarkOf(uint32_t manual, uint32_t autoTarget) {
    // Manual 5 with automatic 6 marks 6; manual 0 or manual 6 with automatic 6 marks nobody, since
    // 6 is then the shown target itself.
    if (!manual || manual == autoTarget || AvGetCharKind(manual) == 3)
        return 0;
    return autoTarget;
}

bool AvSelectNoReselect(uint32_t agentId) {
    // The view test comes first, so the class flags are asked only for an agent with a character
    // view.
    return AvManagerFindCharView(agentId) &&
           (IAvHooks()->charClassFlags(agentId) & AV_SELECT_CLASS_NO_RESELECT);
}

}  // namespace

// ---------------------------------------------------------------------------
// Map information.

void AvMapInit() {
    s_avMap.kind = IAvHooks()->mapKind();
    const uint32_t map = IAvHooks()->mapId();
    // An id outside the table leaves the row null, and the mission getters then answer 0.
    s_avMap.row = map < MISSIONS ? ConstMissionGet(map) : nullptr;
}

void AvMapShutdown() {
    s_avMap = AvMapState();
}

uint32_t AvMapGetKind() {
    return s_avMap.kind;
}

uint32_t AvMapGetMissionFlags() {
    return s_avMap.row ? s_avMap.row->flags : 0;
}

uint32_t AvMapGetMissionType() {
    return s_avMap.row ? s_avMap.row->type : 0;
}

// ---------------------------------------------------------------------------
// Life.

void AvSelectInit() {
    // A second start without a shutdown keeps the loaded textures: the reset below would otherwise
    // lose the handles with nobody left to close them.
    const HGrTexture ring = s_avSel.texSelect, dashed = s_avSel.texSelectDashed;
    s_avSel = AvSelectState();
    s_avSel.texSelect = ring ? ring : IAvHooks()->textureLoad(AV_SELECT_TEX_RING, AV_SELECT_TEX_FLAGS);
    s_avSel.texSelectDashed =
        dashed ? dashed : IAvHooks()->textureLoad(AV_SELECT_TEX_DASHED, AV_SELECT_TEX_FLAGS);
}

void AvSelectShutdown() {
    // The handles must be closed before the reset, which forgets them.
    if (s_avSel.texSelect)
        IAvHooks()->textureClose(s_avSel.texSelect);
    if (s_avSel.texSelectDashed)
        IAvHooks()->textureClose(s_avSel.texSelectDashed);
    s_avSel = AvSelectState();
}

void AvSelectUpdate(float dt) {
    // The timer stops at zero. It runs down before the search, so a target chosen in this same
    // update starts with its full time.
    s_avSel.stickiness = s_avSel.stickiness > dt ? s_avSel.stickiness - dt : 0.0f;
    // The old count is tested, so the first, third and fifth update after a start search and those
    // between only run the timer down. A wrap of the counter keeps the alternation.
    if ((s_avSel.recompute++ & 1) == 0)
        AvSelectUpdateAuto();
}

float AvSelectGetStickiness() {
    return s_avSel.stickiness;
}

void AvSelectSetStickiness(float seconds) {
    s_avSel.stickiness = seconds;
}

// ---------------------------------------------------------------------------
// Changing the targets.

void AvSelectSet(uint32_t manualAgentId, uint32_t autoAgentId) {
    // Ids without a view are a caller's error here. Ids from windows come through
    // AvSetSelectedAgent, which turns unknown ones into 0 first.
    ASSERT_TEXT(!(manualAgentId && !AvManagerFindView(manualAgentId)),
                "!(manualAgentId && !ManagerFindAgent(manualAgentId))");
    ASSERT_TEXT(!(autoAgentId && !AvManagerFindView(autoAgentId)),
                "!(autoAgentId && !ManagerFindAgent(autoAgentId))");
    AvSelectState& s = s_avSel;
    // Done before the test for hidden views, so a manual choice drops the remembered one even when
    // the targets themselves stay as they are.
    if (manualAgentId)
        s.remembered = 0;
    // While the views are hidden the targets do not change at all; code that wants them cleared
    // has to call before hiding.
    if (!AvManagerIsShown())
        return;
    const bool autoChanged = autoAgentId != s.autoTarget;
    const bool manualChanged = manualAgentId != s.manualTarget;
    if (!autoChanged && !manualChanged)
        return;
    // The manual target covers the automatic one: with manual 5 and automatic 6 the shown target
    // is 5, and when 5 goes it becomes 6.
    const uint32_t oldShown = s.manualTarget ? s.manualTarget : s.autoTarget;
    const uint32_t newShown = manualAgentId ? manualAgentId : autoAgentId;
    if (oldShown != newShown) {
        // The old target's view may be gone already, so a missing view is skipped here and not
        // asserted.
        if (CAvView* old = AvManagerFindView(oldShown))
            AvViewSetSelected(old, false);
        if (CAvView* now = AvManagerFindView(newShown))
            AvViewSetSelected(now, true);
    }
    const uint32_t oldMark = AvSelectMarkOf(s.manualTarget, s.autoTarget);
    const uint32_t newMark = AvSelectMarkOf(manualAgentId, autoAgentId);
    // The server hears of a change of the shown target or of the mark, once per call. With manual
    // 5 and the automatic target going from 0 to 6, the shown target stays 5 but the pair (5, 6)
    // is sent.
    if (oldMark != newMark) {
        if (CAvView* old = AvManagerFindView(oldMark))
            AvViewSetTargeted(old, false);
        if (CAvView* now = AvManagerFindView(newMark))
            AvViewSetTargeted(now, true);
        IAvHooks()->sendSelection(newShown, newMark);
    } else if (oldShown != newShown) {
        IAvHooks()->sendSelection(newShown, newMark);
    }
    // Stored after the old marks were worked out from the previous pair, and before the broadcast,
    // so that a receiver asking AvGetTarget gets the new one.
    s.autoTarget = autoAgentId;
    s.manualTarget = manualAgentId;
    // The message goes out even when the server is told nothing: from manual 0 to manual 6 with
    // automatic 6, the shown target and the mark stay, and the words are 6, 0, 6, 0, 6, 1.
    const uint32_t words[6] = {newShown, oldShown != newShown, autoAgentId, autoChanged,
                               manualAgentId, manualChanged};
    IAvHooks()->broadcast(AV_MSG_TARGET_CHANGED, words, sizeof(words), 0);
}

void AvSelectSetManual(uint32_t agentId) {
    AvSelectSet(agentId, s_avSel.autoTarget);
}

void AvSelectSetHighlight(uint32_t agentId) {
    ASSERT_TEXT(!(agentId && !AvManagerFindView(agentId)), "!(agentId && !ManagerFindAgent(agentId))");
    // As with the targets, hidden views keep the highlight unchanged, and naming the highlighted
    // agent again does nothing.
    if (!AvManagerIsShown() || agentId == s_avSel.highlighted)
        return;
    if (CAvView* old = AvManagerFindView(s_avSel.highlighted))
        AvViewSetHover(old, false);
    if (CAvView* now = AvManagerFindView(agentId))
        AvViewSetHover(now, true);
    s_avSel.highlighted = agentId;
}

// ---------------------------------------------------------------------------
// Views coming and going, and hiding.

void AvSelectOnViewCreated(uint32_t agentId) {
    // Only the remembered agent comes back, and not on a map of kind 0.
    if (!agentId || agentId != s_avSel.remembered || s_avMap.kind == 0)
        return;
    // The automatic target is passed on unchanged. Setting the manual one also clears the
    // remembered id.
    if (!AvSelectNoReselect(agentId))
        AvSelectSet(agentId, s_avSel.autoTarget);
}

void AvSelectOnViewGone(uint32_t agentId, bool remember) {
    AvSelectState& s = s_avSel;
    // Zero has to be turned away here, or it would match an empty target below.
    if (!agentId)
        return;
    if (agentId == s.autoTarget || agentId == s.manualTarget) {
        const bool wasManual = agentId == s.manualTarget;
        // One call clears whichever of the two roles the agent had, so an agent that was both
        // gives a single change message. Manual 5 with automatic 6 becomes 0 and 6 when 5 goes.
        AvSelectSet(wasManual ? 0 : s.manualTarget, agentId == s.autoTarget ? 0 : s.autoTarget);
        // Only a manual target is remembered; an automatic one is left to the searches.
        if (wasManual && remember)
            s.remembered = agentId;
    }
    if (agentId == s.highlighted && AvManagerIsShown()) {
        // The view must still be findable at this point, so the call has to come before the
        // manager drops it.
        AvViewSetHover(AvSelectRequireView(agentId), false);
        s.highlighted = 0;
    }
}

void AvSelectOnViewReplaced(uint32_t agentId) {
    AvSelectState& s = s_avSel;
    if (!agentId)
        return;
    // The marks go on the new view object by clearing and setting again.
    if (agentId == s.autoTarget) {
        const uint32_t manual = s.manualTarget;
        // Two calls are needed, since one with the same pair returns early. With manual 5 and
        // automatic 6 replaced, the pairs are (5, 0) and then (5, 6), and the server is sent both.
        AvSelectSet(manual, 0);
        AvSelectSet(manual, agentId);
    }
    if (agentId == s.manualTarget) {
        // Kept in a local, as s refers to the live state that the calls below write.
        const uint32_t autoTarget = s.autoTarget;
        AvSelectSet(0, autoTarget);
        AvSelectSet(agentId, autoTarget);
    }
    if (agentId == s.highlighted && AvManagerIsShown()) {
        CAvView* view = AvSelectRequireView(agentId);
        // Set on the view directly: AvSelectSetHighlight would return at once for the agent
        // already highlighted.
        AvViewSetHover(view, false);
        AvViewSetHover(view, true);
    }
}

void AvSelectStoreState() {
    AvSelectState& s = s_avSel;
    // Saved before the clearing below, which works only while the views are shown. The automatic
    // target is not saved, as the searches can find it again.
    s.savedManual = s.manualTarget;
    s.savedHighlight = s.highlighted;
    AvSelectSet(0, 0);
    AvSelectSetHighlight(0);
}

void AvSelectRestoreState() {
    AvSelectState& s = s_avSel;
    if (s_avMap.kind != 0) {
        // The agent may have lost its view while hidden, and AvSelectSet would assert on that. The
        // automatic target is passed as 0 and left to the next search.
        if (s.savedManual && AvManagerFindView(s.savedManual) && !AvSelectNoReselect(s.savedManual))
            AvSelectSet(s.savedManual, 0);
        if (s.savedHighlight && AvManagerFindView(s.savedHighlight) && !AvSelectNoReselect(s.savedHighlight))
            AvSelectSetHighlight(s.savedHighlight);
    }
    // Emptied even when nothing was restored, so that a later restore does not bring back an old
    // choice.
    s.savedManual = 0;
    s.savedHighlight = 0;
}

// ---------------------------------------------------------------------------
// The automatic target.

float AvSelectFacingScore(const MathVec2& agent, const MathVec2& origin, const MathVec2& forward) {
    const float dx = agent.x - origin.x, dy = agent.y - origin.y;
    float r = dx * dx + dy * dy;
    // Written as a negation so that a distance that is not a number also scores 0.
    if (!(r <= AV_SELECT_FACING_REACH_SQ))
        return 0;
    // An agent exactly at the origin skips the root and the division below. Its facing is 0 and
    // its near term 1, which gives a score of 1.
    if (r > 0)
        MathFastSqrt(&r);
    // Both terms fall linearly from 1 at the origin: at 84 units the near one is 0.5 and the far
    // one about 0.993.
    const float nearV = std::fmax(0.0f, (AV_SELECT_NEAR - r) / AV_SELECT_NEAR);
    const float farV = std::fmax(0.0f, (AV_SELECT_FAR - r) / AV_SELECT_FAR);
    // The cosine of the angle to the forward direction, provided that direction has unit length.
    const float facing = r > 0 ? (dx * forward.x + dy * forward.y) / r : 0.0f;
    float f = 0;
    // A cosine of 0.5 is 60 degrees; wider angles get no facing part. The cube favours the axis
    // strongly: a cosine of 0.75 gives 0.5 and then only 0.125.
    if (facing > 0.5f) {
        const float g = (facing - 0.5f) * 2.0f;
        f = g * g * g;
    }
    const float n1 = 1.0f - nearV;
    // The facing part moves the score from the near term towards the far term, and 1.2 brings the
    // top to 1. At 84 units straight ahead this is (0.15 + 0.993) / 1.2, about 0.95; off the axis
    // it is (0.15 + 0.5) / 1.2, about 0.54.
    return (0.2f * (1.0f - n1 * n1) + nearV + (farV - nearV) * f) / 1.2f;
}

uint32_t AvSelectFacingSearch() {
    TArray<uint32_t> agents;
    AvManagerCollect(AV_SELECT_FACING_KIND, &agents);
    const float* dir = AvGetViewDir2d();
    const MathVec2 forward = {dir[0], dir[1]};
    const MathVec3* player = AvManagerGetPlayerPoint();
    const MathVec2 origin = {player->x, player->y};
    // With the full 0.2 seconds left the bias is 1.1, with 0.1 seconds 1.05, and with none 1.
    const float bias = s_avSel.stickiness > 0 ? 1.0f + (s_avSel.stickiness / AV_SELECT_STICKINESS) * 0.1f : 1.0f;
    uint32_t bestAgentId = 0;
    float bestScore = 0;
    for (unsigned i = 0; i < agents.Count(); ++i) {
        const uint32_t agent = agents[i];
        const CAvView* view = AvManagerFindView(agent);
        ASSERT(agent && view);
        const float score = AvSelectFacingScore({view->m_position.x, view->m_position.y}, origin, forward);
        // Positions come from the server: a score that is not a number never
        // becomes the best.
        if (!std::isfinite(score))
            continue;
        // The bias works both ways, so the order of the agents does not decide. At 1.1, a current
        // target of 0.75 beats an earlier rival of 0.8, as 0.8 / 1.1 is 0.727; coming first, it
        // holds against 0.8, as 0.75 * 1.1 is 0.825.
        float compared = bestScore;
        if (agent == s_avSel.autoTarget)
            compared = bestScore / bias;
        else if (bestAgentId && bestAgentId == s_avSel.autoTarget)
            compared = bestScore * bias;
        // A score of 0 does not win, and an equal one leaves the earlier agent. The plain score is
        // stored, so the bias does not build up.
        if (score > compared) {
            bestAgentId = agent;
            bestScore = score;
        }
    }
    ASSERT_TEXT((!bestAgentId && !bestScore) || (bestAgentId && bestScore),
                "(!bestAgentId && !bestScore) || (bestAgentId && bestScore)");
    return bestAgentId;
}

uint32_t AvSelectNearestSearch() {
    TArray<uint32_t> agents;
    AvManagerCollect(AV_SELECT_NEAREST_KIND, &agents);
    const MathVec3* player = AvManagerGetPlayerPoint();
    uint32_t best = 0;
    float bestSq = AV_SELECT_NEAREST_REACH_SQ;
    for (unsigned i = 0; i < agents.Count(); ++i) {
        const CAvView* view = AvManagerFindView(agents[i]);
        // Agents without a view are skipped here, where the facing search asserts.
        if (!view)
            continue;
        // Height counts in this distance, unlike in the facing score.
        const float dx = view->m_position.x - player->x, dy = view->m_position.y - player->y,
                    dz = view->m_position.z - player->z;
        const float sq = dx * dx + dy * dy + dz * dz;
        // The first agent may lie exactly on the reach; after that only a strictly nearer one
        // replaces it. A distance that is not a number fails the first comparison.
        if (sq <= bestSq && (!best || sq < bestSq)) {
            best = agents[i];
            bestSq = sq;
        }
    }
    return best;
}

void AvSelectUpdateAuto() {
    uint32_t candidate = 0;
    if (AvManagerIsShown()) {
        // Facing goes first, and nearness is asked only when facing is off or found nobody. With
        // both modes off, or hidden views, the candidate stays 0.
        if (s_avSel.facingMode)
            candidate = AvSelectFacingSearch();
        if (!candidate && s_avSel.nearestMode)
            candidate = AvSelectNearestSearch();
    }
    // Keeping the same target does not renew the timer, so its advantage runs out while it is
    // held.
    if (candidate == s_avSel.autoTarget)
        return;
    s_avSel.stickiness = AV_SELECT_STICKINESS;
    AvSelectSet(s_avSel.manualTarget, candidate);
}

// ---------------------------------------------------------------------------
// Rings.

HMapOverlay AvSelectCreateRing(float radius, uint32_t art) {
    ASSERT_TEXT(art < SELECT_ART, "art < SELECT_ART");
    const AvSelectState& s = s_avSel;
    switch (art) {
    case 0: {
        const HGrTexture textures[1] = {s.texSelectDashed};
        const uint32_t values[1] = {18};
        HMapOverlay ring = IAvHooks()->overlayCreateScaled(radius, 1, textures, values);
        const MapOverlayParam params[1] = {{0, 6, 0.7853982f}};
        // The creation may give null; the parameters are then skipped and the caller receives the
        // null.
        if (ring)
            IAvHooks()->overlaySetParam(ring, 1, params);
        return ring;
    }
    case 1: {
        const HGrTexture textures[2] = {s.texSelect, s.texSelect};
        const uint32_t values[2] = {6, 6};
        HMapOverlay ring = IAvHooks()->overlayCreateScaled(radius, 2, textures, values);
        const MapOverlayParam params[5] = {
            {0, 3, 0.25f}, {0, 5, 0.33333334f}, {1, 3, 0.25f}, {1, 5, 0.33333334f}, {1, 4, 1.5f}};
        if (ring)
            IAvHooks()->overlaySetParam(ring, 5, params);
        return ring;
    }
    // Only art 2 gets here while the assertion above holds.
    default: {
        const HGrTexture textures[1] = {s.texSelect};
        const uint32_t values[1] = {1};
        return IAvHooks()->overlayCreateScaled(radius, 1, textures, values);
    }
    }
}

// ---------------------------------------------------------------------------
// The facade's selection calls.

uint32_t AvGetTarget() {
    // The same precedence as the shown target in AvSelectSet.
    return s_avSel.manualTarget ? s_avSel.manualTarget : s_avSel.autoTarget;
}

uint32_t AvGetAutoTarget() {
    return s_avSel.autoTarget;
}

uint32_t AvGetSelectedAgent() {
    return s_avSel.manualTarget;
}

uint32_t AvGetHoverAgent() {
    return s_avSel.highlighted;
}

// Windows and UI messages may name an agent the server removed meanwhile:
// it selects nobody.
void AvSetSelectedAgent(uint32_t agent) {
    // Turned into 0 before AvSelectSet could assert. The present manual selection is cleared too,
    // not kept.
    if (agent && !AvManagerFindView(agent)) {
        LogMsgA(LOG_DIAGNOSTIC, "Agentview: agent %u to select has no view; nobody selected", agent);
        agent = 0;
    }
    AvSelectSetManual(agent);
}

void AvSetHoverAgent(uint32_t agent) {
    if (agent && !AvManagerFindView(agent)) {
        LogMsgA(LOG_DIAGNOSTIC, "Agentview: agent %u to highlight has no view; nobody highlighted", agent);
        agent = 0;
    }
    AvSelectSetHighlight(agent);
}

void AvClearTargetCycle() {
    AvManagerTargetClear();
    // The automatic target survives, so it becomes the shown one if there is one.
    AvSelectSetManual(0);
    AvSelectSetHighlight(0);
}

void AvSetAutoTargetFocus(uint32_t value) {
    // Only on and off count: going from 1 to 2 changes nothing and keeps the stored 1.
    if ((value != 0) == (s_avSel.facingMode != 0))
        return;
    s_avSel.facingMode = value;
    // Searches at once instead of waiting for the next searching update. Turning facing off can
    // hand over to the nearest mode here.
    AvSelectUpdateAuto();
}

void AvSetAutoTargetNearest(uint32_t value) {
    if ((value != 0) == (s_avSel.nearestMode != 0))
        return;
    s_avSel.nearestMode = value;
    AvSelectUpdateAuto();
}
