// Observer ranking of the teams around the observed agent.
#include "game/char/charobserver.h"

#include <algorithm>
#include <vector>

#include "base/os/oserr.h"
#include "game/agentview/av.h"
#include "game/char/charcli_int.h"
#include "game/char/charenv.h"

namespace {

// Ranks the teams that have a valid agent in the player table by the characters standing around
// the observed agent, and broadcasts the team tokens, highest score first. ObserveAgent,
// ObserveLocation and the timer all lead into Refresh, which rebuilds the team list, adds up the
// scores, posts the ranking and sets the next due time. The cycle goes on only while observedAgent
// is a valid agent; Reset also ends it. timerFlags and refreshTime hold the wanted timer state,
// and Rearm passes it on to the agent simulation.
constexpr uint32_t TIMER_REFRESH = 1;
// m_flags bits 3, 4 and 6 of a character that is ranked like a player's.
constexpr uint32_t RANKED_CHAR_FLAGS = 0x58;
constexpr float NEAR_D2 = 1250.0f * 1250.0f;
constexpr float MIDDLE_D2 = 2000.0f * 2000.0f;

// The signed difference survives the wrap of the 32-bit clock: a = 0xFFFFFFF0 and b = 0x10 give
// -32, so a is not later. It holds for times less than 2^31 apart.
bool CharObserverNotLater(uint32_t a, uint32_t b) {
    return (int32_t)(a - b) <= 0;
}

// The list must be sorted by token. On a miss, Refresh inserts at index, which keeps that order.
CharObserverTeam* FindTeam(TArray<CharObserverTeam>* teams, uint32_t token, unsigned* index) {
    return teams->SortedFind(token, index, &CharObserverTeam::token);
}

}  // namespace

// Unlinks the timer so that the simulation is not left with a pointer to a destroyed object.
ObserverRanking::~ObserverRanking() {
    ICharAgentSim()->timerRemove(this);
}

void ObserverRanking::Rearm() {
    const CharAgentSim* sim = ICharAgentSim();
    if (timerFlags & TIMER_REFRESH)
        sim->timerSet(this, refreshTime);
    else
        sim->timerRemove(this);
}

void ObserverRanking::TimerEvent() {
    const CharAgentSim* sim = ICharAgentSim();
    const uint32_t currTime = sim->getSyncTime();
    if ((timerFlags & TIMER_REFRESH) && CharObserverNotLater(refreshTime, currTime)) {
        // Cleared first, so the flag is set afterwards only if Refresh found a valid observed
        // agent and chose a new due time.
        timerFlags &= ~TIMER_REFRESH;
        Refresh();
    }
    Rearm();
    ASSERT(!sim->timerIsLinked(this) || ((int)(sim->timerGetDue(this) - currTime) >= 0));
}

void ObserverRanking::ObserveAgent(uint32_t agent) {
    observedAgent = agent;
    observedLocation = 0;
    AvObserveAgent(agent);
    Refresh();
}

void ObserverRanking::ObserveLocation(uint32_t index) {
    observedAgent = 0;
    observedLocation = index;
    AvObserveLocation(index);
    Refresh();
}

void ObserverRanking::Refresh() {
    CharCliContext* context = ICharCliGetContext();
    const CharAgentSim* sim = ICharAgentSim();

    teams.Truncate(0);
    for (unsigned p = 0; p < context->players.Count(); ++p) {
        const uint32_t agent = context->players[p].agentId;
        if (!agent || !sim->isValid(agent))
            continue;
        const uint32_t token = sim->getTeamToken(agent);
        unsigned index;
        // Players with the same token share one entry, and a token of 0 gets none.
        if (token && !FindTeam(&teams, token, &index))
            teams.Insert(index, CharObserverTeam{0.0f, token});
    }

    // The point observed. The context keeps no points of observable
    // locations, so a location alone gives none: the cycle stops.
    if (!observedAgent || !sim->isValid(observedAgent)) {
        timerFlags &= ~TIMER_REFRESH;
        Rearm();
        return;
    }
    const MathVec2 center = sim->getPoint(observedAgent).position;

    const uint32_t selected = AvGetSelectedAgent();
    for (CharCliChar* object = context->charObjects.Head(); object;
         object = context->charObjects.Next(object)) {
        if (!object->IsPlayer() && !(object->m_flags & RANKED_CHAR_FLAGS))
            continue;
        const uint32_t agent = object->m_agent;
        if (!sim->isValid(agent))
            continue;
        unsigned index;
        // The entries come from the player table alone, so a character whose team has no player
        // there adds nothing.
        CharObserverTeam* team = FindTeam(&teams, sim->getTeamToken(agent), &index);
        if (!team)
            continue;
        const MathVec2 position = sim->getPoint(agent).position;
        const float dx = position.x - center.x;
        const float dy = position.y - center.y;
        const float d2 = dx * dx + dy * dy;
        // A team with the observed agent and two near characters scores 102, one with eight near
        // characters only 8. An agent both observed and selected still counts once.
        if (agent == observedAgent || (selected && agent == selected))
            team->score += 100.0f;
        else if (d2 <= NEAR_D2)
            team->score += 1.0f;
        else if (d2 <= MIDDLE_D2)
            team->score += 0.5f;
        else
            team->score += 0.25f;
    }

    // The list itself stays sorted by token; the post gets the ranked copy.
    std::vector<CharObserverTeam> ranked(teams.Ptr(), teams.Ptr() + teams.Count());
    // Stable, so teams with equal scores stay in token order.
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const CharObserverTeam& a, const CharObserverTeam& b) {
                         return a.score > b.score;
                     });
    std::vector<uint32_t> tokens(ranked.size());
    for (size_t k = 0; k < ranked.size(); ++k)
        tokens[k] = ranked[k].token;
    const CharObserverRankingMsg msg = {(uint32_t)tokens.size(), tokens.data()};
    ICharBroadcast(CHAR_MSG_OBSERVER_RANKING, &msg, sizeof(msg));

    refreshTime = sim->getSyncTime() + CHAR_OBSERVER_REFRESH_MS;
    timerFlags |= TIMER_REFRESH;
    Rearm();
}

void ObserverRanking::Reset() {
    teams.Truncate(0);
    timerFlags = 0;
    refreshTime = 0;
    observedAgent = 0;
    observedLocation = 0;
    ICharAgentSim()->timerRemove(this);
}

void ObserverObserveAgent(uint32_t agent, uint32_t) {
    ICharCliGetContext()->observer.ObserveAgent(agent);
}

void ObserverObserveLocation(uint32_t index, uint32_t) {
    ICharCliGetContext()->observer.ObserveLocation(index);
}

void ObserverRefresh() {
    ICharCliGetContext()->observer.Refresh();
}

void ObserverReset() {
    ICharCliGetContext()->observer.Reset();
}
