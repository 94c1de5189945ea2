// The movement tracker reconciles the two worlds. For agents the server
// moves it records the synchronous movement as a short history and steers
// each predicted copy along it on the local clock, so that predicted copies
// follow the server smoothly instead of jumping. For the agent the player
// moves (client controlled) it records the predicted moves and checks every
// movement the server reports for it against them: the prediction stands
// while the server stays on the predicted path, and is thrown away (every
// predicted copy re-synchronised) when it leaves it. The clock smoothing's
// state starts afresh, and the history is freed, when the last agent goes.
#include <cmath>
#include <cstdlib>

#include "base/os/oserr.h"
#include "engine/agent/agent_int.h"

namespace {

// The window around now in which history is compared, ms.
constexpr uint32_t TOLERANCE_TIME = 250;
// A history block is recycled only once its newest entry is this old, so
// that history reaches back at least this far.
constexpr int32_t HISTORY_KEEP_MS = 5001;
// An unchanged movement refreshes its entry for this long.
constexpr int32_t HISTORY_REFRESH_MS = 2500;
// A history whose newest entry is older than this is recorded again.
constexpr int32_t HISTORY_AGEING_MS = 3333;
// How far (path units) a predicted copy may be from the history before it
// is teleported onto it.
constexpr float STEER_LIMIT = 25.0f;
// How far the server may be from the predicted path before the prediction
// is thrown away.
constexpr float PATH_RADIUS = 100.0f;
constexpr float RECONCILE_LIMIT = 300.0f;

bool AgenttrackerSamePoint(const AgentPoint& a, const AgentPoint& b) {
    return a.position.x == b.position.x && a.position.y == b.position.y && a.plane == b.plane;
}

bool AgenttrackerBefore(uint32_t a, uint32_t b) {
    return (int32_t)(a - b) < 0;
}

float AgenttrackerDistanceSq(MathVec2 a, MathVec2 b) {
    const float dx = b.x - a.x;
    const float dy = b.y - a.y;
    return dx * dx + dy * dy;
}

bool IsMovingEntry(const AgentHistory& entry) {
    return entry.velocity.x != 0.0f || entry.velocity.y != 0.0f;
}

// A fresh entry at time t: in the last block while it has room, else in a
// new block while the oldest block still holds history younger than
// HISTORY_KEEP_MS, else in the oldest block, recycled whole.
AgentHistory* NewEntry(AgentTracker& tracker, uint32_t t) {
    TArray<AgentHistoryBlock*>& blocks = tracker.blocks;
    AgentHistoryBlock* block = blocks.Count() ? blocks[blocks.Count() - 1] : nullptr;
    if (!block || block->count >= AGENT_HISTORY_BLOCK_ENTRIES) {
        AgentHistoryBlock* oldest = blocks.Count() ? blocks[0] : nullptr;
        if (!oldest || (int32_t)(t - oldest->entries[oldest->count - 1].time) < HISTORY_KEEP_MS) {
            block = new AgentHistoryBlock;
            block->count = 0;
            blocks.Add(block);
        } else {
            const AgentHistory* first = oldest->entries;
            const AgentHistory* end = first + AGENT_HISTORY_BLOCK_ENTRIES;
            auto inside = [&](const AgentHistory* entry) { return entry >= first && entry < end; };
            for (unsigned i = 0; i < tracker.states.Count(); ++i) {
                if (inside(tracker.states[i].history))
                    tracker.states[i].history = nullptr;
            }
            for (unsigned b = 1; b < blocks.Count(); ++b) {
                AgentHistoryBlock* other = blocks[b];
                for (unsigned i = 0; i < other->count; ++i) {
                    if (inside(other->entries[i].older))
                        other->entries[i].older = nullptr;
                }
            }
            blocks.DeleteOrdered(0);
            blocks.Add(oldest);
            oldest->count = 0;
            block = oldest;
        }
    }
    AgentHistory* entry = &block->entries[block->count++];
    *entry = AgentHistory{};
    entry->time = t;
    return entry;
}

// Records the agent's movement at its world's clock as the newest entry,
// unless it merely goes on with the movement last recorded.
void Record(AgentTracker& tracker, AgentTrackerState& state, const Agent* agent) {
    if (!AgentPointIsValid(agent->m_point))
        return;
    const uint32_t now = agent->Now();
    const AgentPoint p = agent->PointAt(now);
    const bool moving = agent->IsMoving();
    const AgentPoint destination = moving ? agent->m_segmentPoint : p;
    const uint32_t endTime = moving ? agent->m_timeStopMovement : now;
    const AgentHistory* newest = state.history;
    if (newest && (int32_t)(now - newest->time) <= HISTORY_REFRESH_MS &&
        AgenttrackerSamePoint(destination, state.lastDestination) &&
        newest->velocity.x == agent->m_velocity.x && newest->velocity.y == agent->m_velocity.y &&
        newest->maxSpeed == agent->m_maxSpeed && newest->moveSpeed == agent->m_moveSpeed &&
        newest->facingMode == agent->m_facingMode) {
        if (moving)
            return;
        ASSERT_TEXT(!newest->velocity.x, "!state->history->velocity.x");
        ASSERT_TEXT(!newest->velocity.y, "!state->history->velocity.y");
        state.lastDestination = destination;
        state.lastEndTime = endTime;
        return;
    }
    state.lastDestination = destination;
    state.lastEndTime = endTime;
    AgentHistory* entry = NewEntry(tracker, now);
    entry->older = state.history;
    entry->point = p;
    entry->velocity = agent->m_velocity;
    entry->maxSpeed = agent->m_maxSpeed;
    entry->moveSpeed = agent->m_moveSpeed;
    entry->facingMode = agent->m_facingMode;
    state.history = entry;
}

// Whether P lies within `radius` of the segment A-B, measured over the path
// maps to the segment's nearest point.
bool OnSegment(const AgentPoint& p, const AgentPoint& a, const AgentPoint& b, float radius) {
    if (AgenttrackerSamePoint(a, b))
        return IAgentPathDistance(p, a, radius, true) <= radius;
    const MathVec2 ab{b.position.x - a.position.x, b.position.y - a.position.y};
    const MathVec2 ap{p.position.x - a.position.x, p.position.y - a.position.y};
    const float lengthSq = ab.x * ab.x + ab.y * ab.y;
    float u = lengthSq > 0.0f ? (ap.x * ab.x + ap.y * ab.y) / lengthSq : 0.0f;
    if (u < 0.0f)
        u = 0.0f;
    const AgentPoint nearest =
        u >= 0.99f ? b
                   : AgentPoint{{a.position.x + u * ab.x, a.position.y + u * ab.y}, a.plane, 0};
    if (!(AgenttrackerDistanceSq(p.position, nearest.position) < radius * radius))
        return false;
    return IAgentPathDistance(p, nearest, radius, false) <= radius;
}

// Whether the server's movement of the player's agent (its synchronous copy
// just changed) stays on the path the client predicted.
bool AcceptServerMove(AgentContext* context, AgentTrackerState& state, Agent* source) {
    ASSERT_TEXT(state.clientControlled, "state->clientControlled");
    ASSERT_TEXT(source->m_world == AGENT_WORLD_SYNC, "source.GetWorld() == WORLD_SYNC");
    if ((source->IsMoving() && source->m_facingMode == 9) || !AgentPointIsValid(source->m_point))
        return true;
    // On the predicted path: the segments from each entry to the next newer
    // destination.
    AgentHistory* matched = nullptr;
    AgentPoint next = state.lastDestination;
    for (AgentHistory* entry = state.history; entry; entry = entry->older) {
        if (AgentPointIsValid(next) && OnSegment(source->m_point, entry->point, next, PATH_RADIUS))
            matched = entry;
        next = entry->point;
    }
    if (matched) {
        matched->older = nullptr;
        return true;
    }
    // Or near enough to the predicted copy that a short free step joins them.
    const Agent* predicted = IAgentFind(context, AGENT_WORLD_ASYNC, source->GetId());
    if (!predicted || !AgentPointIsValid(predicted->m_point))
        return true;
    const AgentPoint syncPoint = source->PointAt(source->Now());
    const AgentPoint asyncPoint = predicted->PointAt(predicted->Now());
    if (!(IAgentPathDistance(syncPoint, asyncPoint, RECONCILE_LIMIT, true) <= RECONCILE_LIMIT))
        return false;
    AgentPoint way[4];
    const unsigned count = IAgentFindPathTo(syncPoint, asyncPoint, RECONCILE_LIMIT, way, 4);
    return count >= 1 && source->StepCheck(syncPoint, way[0]);
}

// Where the entry puts the agent at time o (at the next destination once
// its movement is over). A moving entry always has a next destination and
// time; a time of 0 is a clock's time like any other here (history is
// recorded from clock 0 on), so whether there is one is said apart.
AgentPoint PositionOnEntry(const AgentHistory& entry, uint32_t o, const AgentPoint& next,
                           bool hasNext, uint32_t nextTime) {
    ASSERT_TEXT((int32_t)(o - entry.time) >= 0, "(int)(time - history.time) >= 0");
    ASSERT_TEXT(!hasNext || (int32_t)(nextTime - o) >= 0,
                "!nextTime || ((int)(nextTime - time) >= 0)");
    if (hasNext && o == nextTime)
        return next;
    // Held inside the world, as the agents' own positions are.
    const MathRect& dims = IAgentGetContext()->worldDims;
    const float elapsed = (float)(int32_t)(o - entry.time);
    float x = entry.point.position.x + entry.velocity.x * 0.001f * elapsed;
    float y = entry.point.position.y + entry.velocity.y * 0.001f * elapsed;
    x = x < dims.x0 ? dims.x0 : x > dims.x1 ? dims.x1 : x;
    y = y < dims.y0 ? dims.y0 : y > dims.y1 ? dims.y1 : y;
    return AgentPoint{{x, y}, entry.point.plane, 0};
}

struct TrackerMatch {
    AgentPoint history;      // where the history puts the agent now
    AgentPoint destination;  // where it goes on to
    bool hasDestination;
    const AgentHistory* entry;  // whose speeds the move takes, or null
};

// The point of the recorded movement nearest to the predicted point `out`
// around now; cuts the history after the entry it comes from.
TrackerMatch Match(uint32_t now, const AgentPoint& out, MathVec2 outVelocity,
                   AgentTrackerState& state) {
    TrackerMatch match{AgentInvalidPoint(), AgentInvalidPoint(), false, nullptr};
    AgentHistory* entry = state.history;
    uint32_t d = state.lastEndTime;
    AgentPoint next = state.lastDestination;
    if ((int32_t)(now - d) >= (int32_t)TOLERANCE_TIME + 1) {
        match.history = AgentPointIsValid(next) ? next : entry->point;
        return match;
    }
    while ((int32_t)(entry->time - now) > (int32_t)TOLERANCE_TIME) {
        next = entry->point;
        d = entry->time;
        if (!entry->older) {
            match.history = entry->point;
            return match;
        }
        entry = entry->older;
    }
    float best = STEER_LIMIT * STEER_LIMIT;
    bool found = false;
    AgentHistory* returned = nullptr;
    for (; entry; next = entry->point, d = entry->time, entry = entry->older) {
        uint32_t o = AgenttrackerBefore(d, now) ? d : now;
        // After a jump of the recorded clock (a reset by the server, or an
        // advance of half its range) newer entries can carry earlier times,
        // or times that no longer lie around now: what lies beyond cannot be
        // compared with now.
        if (AgenttrackerBefore(d, entry->time) || std::abs((int32_t)(o - now)) > (int32_t)TOLERANCE_TIME) {
            if (!returned) {
                match = TrackerMatch{entry->point, AgentInvalidPoint(), false, entry};
                returned = entry;
            }
            break;
        }
        // The local clock may trail the recorded one: an entry that starts
        // after now is taken at its start.
        if (AgenttrackerBefore(o, entry->time))
            o = entry->time;
        const bool moving = IsMovingEntry(*entry);
        if (!found) {
            match.history = PositionOnEntry(*entry, o, next, moving, d);
            match.hasDestination = moving;
            match.destination = moving ? next : AgentInvalidPoint();
            match.entry = entry;
            returned = entry;
        }
        if (moving) {
            ASSERT_TEXT(AgentPointIsValid(next), "checkNextTime");
            const MathVec2 seg{next.position.x - entry->point.position.x,
                               next.position.y - entry->point.position.y};
            const float lengthSq = seg.x * seg.x + seg.y * seg.y;
            float u = 0.0f;
            if (lengthSq >= 1.0f) {
                u = ((out.position.x - entry->point.position.x) * seg.x +
                     (out.position.y - entry->point.position.y) * seg.y) /
                    lengthSq;
                u = u < 0.0f ? 0.0f : u > 1.0f ? 1.0f : u;
            }
            // d is not before the entry (checked above): the span is its
            // unsigned difference, and u is within 0..1.
            const uint32_t offset = (uint32_t)((double)(d - entry->time) * (double)u);
            uint32_t nearest = entry->time + offset;
            if ((int32_t)(nearest - now) > (int32_t)TOLERANCE_TIME)
                nearest = now + TOLERANCE_TIME;
            if ((int32_t)(now - nearest) > (int32_t)TOLERANCE_TIME)
                nearest = now - TOLERANCE_TIME;
            if (!AgenttrackerBefore(nearest, entry->time) && !AgenttrackerBefore(d, nearest)) {
                const AgentPoint at = PositionOnEntry(*entry, nearest, next, true, d);
                const float distSq = AgenttrackerDistanceSq(at.position, out.position);
                if (distSq <= best) {
                    best = distSq;
                    found = true;
                    match = TrackerMatch{at, next, true, entry};
                    returned = entry;
                }
            }
        } else {
            const float distSq = AgenttrackerDistanceSq(entry->point.position, out.position);
            if (distSq <= best) {
                best = distSq;
                found = true;
                match = TrackerMatch{entry->point, AgentInvalidPoint(), false, entry};
                returned = entry;
            }
        }
        const bool outStands = outVelocity.x == 0.0f && outVelocity.y == 0.0f;
        if ((outStands && found) || (int32_t)(now - entry->time) > (int32_t)TOLERANCE_TIME)
            break;
    }
    ASSERT_TEXT(returned, "returnedSegment");
    returned->older = nullptr;
    return match;
}

// Throws every prediction away: each predicted copy is set again from its
// synchronous copy; the controlled agent keeps its turn.
void ResyncAll(AgentContext* context) {
    const TArray<Agent*>& array = context->world[AGENT_WORLD_ASYNC].agentArray;
    for (unsigned id = 1; id < array.Count(); ++id) {
        const Agent* ptr = array[id];
        if (!ptr || (ptr->m_flags & INTERNAL_FLAG_DESTROYING))
            continue;
        IAgentTrackerForget(context, id);
        IAgentResync(context, id, id == context->tracker.controlledAgent);
    }
}

}  // namespace

void IAgentTrackerRegister(AgentContext* context, uint32_t agent) {
    AgentTracker& tracker = context->tracker;
    TArray<AgentTrackerState>& states = tracker.states;
    if (states.Count() <= agent) {
        const unsigned count = states.Count();
        states.SetCount(agent + 1, agent + 1);
        states.Zero(count, agent + 1 - count);
    }
    ++tracker.m_agentCount;
    if (agent == tracker.controlledAgent)
        tracker.controlledAgent = 0;
}

void IAgentTrackerUnregister(AgentContext* context, uint32_t agent) {
    AgentTracker& tracker = context->tracker;
    if (agent < tracker.states.Count())
        tracker.states[agent] = AgentTrackerState{};
    ASSERT_TEXT(tracker.m_agentCount, "m_agentCount");
    if (--tracker.m_agentCount)
        return;
    tracker.rateRemainder = 0;
    tracker.controlledAgent = 0;
    tracker.previousLag = 0;
    tracker.states.SetAlloc(0, 0);
    IAgentTrackerFree(context);
}

void IAgentTrackerFree(AgentContext* context) {
    TArray<AgentHistoryBlock*>& blocks = context->tracker.blocks;
    for (unsigned i = 0; i < blocks.Count(); ++i)
        delete blocks[i];
    blocks.SetAlloc(0, 0);
    TArray<AgentTrackerState>& states = context->tracker.states;
    for (unsigned i = 0; i < states.Count(); ++i)
        states[i].history = nullptr;
}

void IAgentTrackerMarkControlled(AgentContext* context, uint32_t agent) {
    AgentTracker& tracker = context->tracker;
    ASSERT(agent < tracker.states.Count());
    AgentTrackerState& state = tracker.states[agent];
    if (state.clientControlled)
        return;
    tracker.controlledAgent = agent;
    state.clientControlled = 1;
    state.history = nullptr;
}

void IAgentTrackerForget(AgentContext* context, uint32_t agent) {
    AgentTracker& tracker = context->tracker;
    if (agent < tracker.states.Count() && tracker.states[agent].clientControlled) {
        tracker.states[agent].clientControlled = 0;
        tracker.states[agent].history = nullptr;
    }
}

bool IAgentTrackerIsReserved(const AgentContext* context, uint32_t agent) {
    const AgentTracker& tracker = context->tracker;
    if (agent == tracker.controlledAgent)
        return true;
    return agent < tracker.states.Count() && tracker.states[agent].clientControlled;
}

void IAgentTrackerMovementChanged(AgentContext* context, Agent* agent) {
    AgentTracker& tracker = context->tracker;
    const uint32_t id = agent->GetId();
    ASSERT(id < tracker.states.Count());
    AgentTrackerState& state = tracker.states[id];
    if (state.clientControlled) {
        if (agent->m_world == AGENT_WORLD_SYNC) {
            if (AcceptServerMove(context, state, agent))
                return;
            IAgentTrackerForget(context, id);
            Record(tracker, tracker.states[id], agent);
            ResyncAll(context);
        } else {
            Record(tracker, state, agent);
        }
    } else if (agent->m_world == AGENT_WORLD_SYNC) {
        Record(tracker, state, agent);
    }
}

void IAgentTrackerPass(AgentContext* context, uint32_t now) {
    AgentTracker& tracker = context->tracker;
    ++tracker.passes;
    for (unsigned id = 1; id < tracker.states.Count(); ++id) {
        AgentTrackerState* state = &tracker.states[id];
        if (state->history && !state->clientControlled) {
            Agent* p = IAgentFind(context, AGENT_WORLD_ASYNC, id);
            if (p && !(p->m_flags & INTERNAL_FLAG_DESTROYING) && p->IsInWorld()) {
                const AgentPoint out = p->PointAt(now);
                const TrackerMatch match = Match(now, out, p->m_velocity, *state);
                ASSERT_TEXT(AgentPointIsValid(match.history),
                            "historyPoint.position != AGENT_INVALID_POSITION");
                const AgentHistory* entry = match.entry;
                if (IAgentPathDistance(match.history, out, STEER_LIMIT, false) <= STEER_LIMIT) {
                    if (match.hasDestination && !AgenttrackerSamePoint(match.destination, out) &&
                        !AgenttrackerSamePoint(match.destination, p->m_targetPoint)) {
                        p->SetMoveSpeedAndFacing(entry->moveSpeed, entry->facingMode);
                        p->PlanMove(match.destination, 0, -1);
                    }
                } else {
                    p->Teleport(match.history);
                    if (match.hasDestination && !AgenttrackerSamePoint(match.destination, match.history)) {
                        p->SetMoveSpeedAndFacing(entry->moveSpeed, entry->facingMode);
                        p->PlanMove(match.destination, 0, -1);
                    }
                }
            }
            // Notifications of the moves above may have grown the states.
            state = &tracker.states[id];
        }
        if (state->history && (int32_t)(now - state->history->time) > HISTORY_AGEING_MS) {
            if (state->clientControlled) {
                const Agent* asyncPtr = IAgentFind(context, AGENT_WORLD_ASYNC, id);
                ASSERT(asyncPtr);
                Record(tracker, *state, asyncPtr);
            } else {
                const Agent* syncPtr = IAgentFind(context, AGENT_WORLD_SYNC, id);
                ASSERT(syncPtr);
                Record(tracker, *state, syncPtr);
            }
        }
    }
}
