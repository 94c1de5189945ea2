// The agents' API: the per-frame update with the clock smoothing that keeps
// the local clock near the server's, the clear of both worlds, the queries on
// the predicted copies, the player's local orders and the re-synchronisation
// of predicted copies from their synchronous copies.
#include <cmath>

#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "engine/agent/agent_int.h"

namespace {

// The local clock's rate is a numerator over RATE_DENOM.
constexpr uint32_t RATE_DENOM = 32;
// Update time since the last clock message: from LAG_STALLED on the server's
// clock counts as stalled and the local clock slows down, and from LAG_FROZEN
// it stands still.
constexpr uint32_t LAG_STALLED = 1250;
constexpr uint32_t LAG_FROZEN = 3250;
// Drift (synchronous minus local) beyond which the local clock runs one
// step faster or slower.
constexpr int32_t DRIFT_FAST = 250;
// Both bounds are strict and lopsided: the local clock may trail by 250 ms but lead by only 50 ms
// before its rate changes. A drift of 250 still gives 32/32 and 251 gives 33/32; -50 gives 32/32
// and -51 gives 31/32.
constexpr int32_t DRIFT_SLOW = -50;
constexpr float MIN_ROTATION_RATE = 0.031415928f;  // PI / 100
constexpr float MAX_ROTATION_RATE = 62.831856f;    // 20 PI

// How the network client sends a stall report on a connection (one for the
// program, like the connections' code).
AgentSendFunc s_sendFunc;

// The predicted copy of an id, asserting that it exists.
Agent* Predicted(AgentContext* context, uint32_t agent) {
    // Ids index the array directly, and a slot may be null. An agent that is flagged as destroying
    // but still has its record passes here; AgentIsValid is the query that rejects it.
    const TArray<Agent*>& array = context->world[AGENT_WORLD_ASYNC].agentArray;
    ASSERT_TEXT(agent < array.Count(), "index < m_count");
    Agent* ptr = array[agent];
    ASSERT(ptr);
    return ptr;
}

// Rescales a frame's elapsed time by the smoothed rate and sends the stall
// reports; returns the local clock's advance.
uint32_t SmoothClock(AgentContext* context, uint32_t elapsedMs) {
    AgentTracker& tracker = context->tracker;
    const uint32_t lag = context->clockLag += elapsedMs;
    uint32_t rate;
    // The frozen case has to come first: past 3250 the subtraction in the last branch would wrap
    // below zero. In between, the rate falls linearly over 2000 ms and drift is ignored: at a lag
    // of 2250 it is 32 - (72000 - 40000) / 2000 = 16, half speed.
    if (lag >= LAG_FROZEN)
        rate = 0;
    else if (lag < LAG_STALLED)
        rate = context->clockDrift > DRIFT_FAST   ? RATE_DENOM + 1
               : context->clockDrift < DRIFT_SLOW ? RATE_DENOM - 1
                                                  : RATE_DENOM;
    else
        rate = RATE_DENOM - (lag * RATE_DENOM - LAG_STALLED * RATE_DENOM) / 2000;
    ASSERT_TEXT(rate <= RATE_DENOM + 1, "rate <= RATE_DENOM + 1");
    // The division's remainder is carried to the next frame, so short frames lose no time. At rate
    // 33, a 1 ms frame yields 1 ms and leaves 1/32 over; the 32nd such frame yields 2 ms. The
    // product needs 64 bits because elapsedMs may be close to 2^31.
    const uint64_t acc = tracker.rateRemainder + (uint64_t)rate * elapsedMs;
    tracker.rateRemainder = (uint32_t)(acc % RATE_DENOM);
    const uint32_t scaled = (uint32_t)(acc / RATE_DENOM);

    if (tracker.sink && s_sendFunc) {
        // Reports go out on a crossing of LAG_STALLED, not on each stalled frame. The resumed
        // report waits for the first update after the lag has dropped.
        if (tracker.previousLag < LAG_STALLED && lag >= LAG_STALLED)
            s_sendFunc(tracker.sink, AGENT_MSG_CLOCK_STALLED);
        else if (tracker.previousLag >= LAG_STALLED && lag < LAG_STALLED)
            s_sendFunc(tracker.sink, AGENT_MSG_CLOCK_RESUMED);
    }
    // Updated even when nothing could be sent, so a crossing that happens without a sink is not
    // reported later.
    tracker.previousLag = lag;
    return scaled;
}

// Wrap-safe order of two clock times less than half the 32-bit range apart: 0xFFFFFFF0 is before
// 0x10, since the difference is -32. Equal times are not before each other.
bool Before(uint32_t a, uint32_t b) {
    return (int32_t)(a - b) < 0;
}

}  // namespace

void AgentUpdate(uint32_t elapsedMs) {
    AgentContext* context = IAgentGetContext();
    ASSERT_TEXT((int32_t)elapsedMs >= 0, "(int)elapsedMs >= 0");
    const uint32_t scaled = SmoothClock(context, elapsedMs);
    AgentTimerQueue& local = context->world[AGENT_WORLD_ASYNC].timerQueue;
    // The tracker sees the local time from before this frame's advance. Both calls are made even
    // when the scaled time is 0, so a frozen clock still runs the tracker and delivers pending
    // notifications.
    IAgentTrackerPass(context, local.GetTime());
    local.Advance(scaled);
}

void AgentClear(uint32_t flush) {
    LogMsgA(LOG_VERBOSE, "AgentClear(%u)", flush);
    AgentContext* context = IAgentGetContext();
    // An update of 0 ms moves neither the clock nor the lag; it runs the tracker and delivers what
    // is pending. The one after the loop frees the records just destroyed. Without flush they stay
    // flagged until the next delivery.
    if (flush)
        AgentUpdate(0);
    ++context->apiClearing;
    for (AgentWorld& world : context->world) {
        // Runs from the highest id down to 1. Slot 0 is left out, and an empty array ends the loop
        // at once.
        for (unsigned id = world.agentArray.Count(); id-- > 1;) {
            Agent* agent = world.agentArray[id];
            if (agent && !(agent->m_flags & INTERNAL_FLAG_DESTROYING))
                IAgentDestroy(agent);
        }
    }
    if (flush)
        AgentUpdate(0);
    ASSERT_TEXT(context->apiClearing, "context->apiClearing");
    --context->apiClearing;
}

void AgentSetWorldRect(const float rect[4]) {
    IAgentSetWorldDims(IAgentGetContext(), rect);
}

// The sink belongs to the context, while the send function is shared by the program. Stall reports
// need both, so a null sink turns them off.
void AgentSetTrackerSink(void* connection) {
    IAgentGetContext()->tracker.sink = connection;
}

void* AgentGetTrackerSink() {
    return IAgentGetContext()->tracker.sink;
}

void AgentSetTrackerSendFunc(AgentSendFunc func) {
    s_sendFunc = func;
}

AgentSendFunc AgentGetTrackerSendFunc() {
    return s_sendFunc;
}

void AgentDisableSyncWarning() {
    IAgentGetContext()->syncWarningDisabled = 1;
}

int AgentGetDef(uint32_t agent, uint32_t* agentDef, void** object) {
    AgentContext* context = IAgentGetContext();
    const Agent* sync = IAgentFind(context, AGENT_WORLD_SYNC, agent);
    const TArray<AgentNotifyEntry>& entries = context->notifyQueue.entries;
    // The object is kept once per id in the notify queue, not in either world's copy. On failure
    // both outputs are cleared, so callers never read stale values.
    if (!sync || agent >= entries.Count()) {
        *agentDef = 0;
        *object = nullptr;
        return 0;
    }
    *agentDef = sync->m_agentDef;
    *object = entries[agent].object;
    return 1;
}

// ---------------------------------------------------------------------------
// Queries.

bool AgentIsValid(uint32_t agent) {
    // Unlike the other queries on predicted copies, this one accepts unknown ids and answers
    // false.
    const Agent* ptr = IAgentFind(IAgentGetContext(), AGENT_WORLD_ASYNC, agent);
    return ptr && !(ptr->m_flags & INTERNAL_FLAG_DESTROYING);
}

AgentPoint AgentGetPoint(uint32_t agent) {
    AgentContext* context = IAgentGetContext();
    const Agent* ptr = Predicted(context, agent);
    const AgentPoint point = ptr->PointAt(ptr->Now());
    IAgentCheckPosition(context, point);
    return point;
}

MathVec2 AgentGetPosition(uint32_t agent) {
    return AgentGetPoint(agent).position;
}

MathVec2 AgentGetDirection(uint32_t agent) {
    Agent* ptr = Predicted(IAgentGetContext(), agent);
    if (!ptr->IsRotating())
        return ptr->m_facing;
    // A turn may be past its end before its stop has been processed; holding the time at the stop
    // keeps the angle from overshooting.
    const uint32_t now = ptr->Now();
    const float angle =
        ptr->AngleAt(Before(ptr->m_timeStopRotation, now) ? ptr->m_timeStopRotation : now);
    return MathVec2{std::cos(angle), std::sin(angle)};
}

MathVec2 AgentGetVelocity(uint32_t agent) {
    return Predicted(IAgentGetContext(), agent)->m_velocity;
}

uint32_t AgentGetTeamToken(uint32_t agent) {
    return Predicted(IAgentGetContext(), agent)->m_teamToken;
}

// ---------------------------------------------------------------------------
// Local orders.

uint32_t AgentMoveToPoint(uint32_t agent, const AgentPoint& targetPoint, float moveSpeed,
                          uint32_t facingMode, uint32_t value) {
    AgentContext* context = IAgentGetContext();
    // The copy keeps the target fixed even if the reference points into state that the calls below
    // change.
    const AgentPoint target = targetPoint;
    ASSERT_TEXT(AgentPointIsValid(target), "targetPoint.position != AGENT_INVALID_POSITION");
    ASSERT_TEXT(moveSpeed >= AGENT_MIN_MOVE_SPEED, "moveSpeed >= AGENT_MIN_MOVE_SPEED");
    ASSERT_TEXT(moveSpeed <= AGENT_MAX_MOVE_SPEED, "moveSpeed <= AGENT_MAX_MOVE_SPEED");
    IAgentCheckPosition(context, target);
    Agent* ptr = Predicted(context, agent);
    IAgentTrackerMarkControlled(context, agent);
    const uint32_t facing = facingMode & AGENT_FACING_MASK;
    // The speed must be in place before PlanMove uses it. It is a fraction of the agent's maximum:
    // 0.5 with a maximum of 200 moves at 100 units per second.
    if (moveSpeed != ptr->m_moveSpeed || facing != ptr->m_facingMode)
        ptr->SetMoveSpeedAndFacing(moveSpeed, facing);
    ptr->m_movementValue = value;
    return ptr->PlanMove(target, 0, -1);
}

void AgentRotateTo(uint32_t agent, float targetAngle, float rotationRate, uint32_t value) {
    // Infinity of either sign is accepted in place of an angle, while NaN fails the range asserts.
    const bool infinity = std::isinf(targetAngle);
    ASSERT_TEXT(infinity || (targetAngle >= -AGENT_PI), "infinity || (targetAngle >= -PI)");
    ASSERT_TEXT(infinity || (targetAngle <= AGENT_PI), "infinity || (targetAngle <= PI)");
    ASSERT(rotationRate > 0);
    Agent* ptr = Predicted(IAgentGetContext(), agent);
    float rate = rotationRate;
    if (rate < MIN_ROTATION_RATE)
        rate = MIN_ROTATION_RATE;
    if (rate > MAX_ROTATION_RATE)
        rate = MAX_ROTATION_RATE;
    ptr->m_rotationValue = value;
    ptr->StartRotation(targetAngle, rate);
}

void AgentSetFacing(uint32_t agent, MathVec2 vector, uint32_t facingMode) {
    AgentContext* context = IAgentGetContext();
    const uint32_t facing = facingMode;
    // Extra bits are an error here, whereas AgentMoveToPoint masks them off.
    ASSERT(!(facing & ~AGENT_FACING_MASK));
    Agent* ptr = Predicted(context, agent);
    IAgentTrackerMarkControlled(context, agent);
    ptr->SetFacing(vector, facing);
}

void AgentStopMovement(uint32_t agent, uint32_t value) {
    Agent* ptr = Predicted(IAgentGetContext(), agent);
    ptr->m_movementValue = value;
    ptr->StopMovement();
}

void AgentStopRotation(uint32_t agent, uint32_t value) {
    Agent* ptr = Predicted(IAgentGetContext(), agent);
    ptr->m_rotationValue = value;
    ptr->StopRotation();
}

void AgentTrackerReset(uint32_t agent) {
    IAgentTrackerForget(IAgentGetContext(), agent);
}

void AgentResyncAll() {
    AgentContext* context = IAgentGetContext();
    const TArray<Agent*>& array = context->world[AGENT_WORLD_ASYNC].agentArray;
    for (unsigned id = 1; id < array.Count(); ++id) {
        const Agent* ptr = array[id];
        if (!ptr || (ptr->m_flags & INTERNAL_FLAG_DESTROYING))
            continue;
        IAgentTrackerForget(context, id);
        IAgentResync(context, id, id == context->tracker.controlledAgent);
    }
}

void IAgentResync(AgentContext* context, uint32_t agent, bool keepRotation) {
    Agent* asyncPtr = IAgentFind(context, AGENT_WORLD_ASYNC, agent);
    Agent* syncPtr = IAgentFind(context, AGENT_WORLD_SYNC, agent);
    ASSERT(asyncPtr);
    ASSERT(syncPtr);
    // The synchronous copy is evaluated at the local clock's time, not its own, so the predicted
    // copy lands where the server's agent is at that time.
    const uint32_t now = asyncPtr->Now();
    const uint32_t syncNow = syncPtr->Now();

    if (asyncPtr->IsMoving())
        asyncPtr->StopMovement();
    // If the segment has ended by local time but the synchronous copy still counts as moving, its
    // end point is used instead of extrapolating beyond it. With a stop at 6000, both 6000 and
    // 6100 give the segment's end.
    const AgentPoint syncPoint =
        syncPtr->IsMoving() && !Before(now, syncPtr->m_timeStopMovement)
            ? syncPtr->m_segmentPoint
            : syncPtr->PositionAt(now);
    ASSERT_TEXT(AgentPointIsValid(syncPoint), "syncPoint.position != AGENT_INVALID_POSITION");
    asyncPtr->Teleport(syncPoint);

    // The move is taken up only when local time lies from syncNow to the segment's stop, both
    // included. A local clock that is behind leaves the predicted copy standing at syncPoint.
    if (syncPtr->IsMoving() && !Before(now, syncNow) &&
        !Before(syncPtr->m_timeStopMovement, now)) {
        asyncPtr->SetMoveSpeedAndFacing(syncPtr->m_moveSpeed, syncPtr->m_facingMode);
        asyncPtr->PlanMove(syncPtr->m_targetPoint, syncPtr->m_targetAgent, -1);
    }
    if (!keepRotation && asyncPtr->IsMoving() && asyncPtr->IsInWorld())
        asyncPtr->StopRotation();

    const uint32_t angleTime = syncPtr->IsRotating() && Before(syncPtr->m_timeStopRotation, now)
                                   ? syncPtr->m_timeStopRotation
                                   : now;
    const float angle = syncPtr->AngleAt(angleTime);
    // Angle and facing describe the same direction and are set together, as AgentGetDirection
    // reads the facing when no turn is running. keepRotation does not hold them back.
    asyncPtr->m_angle = angle;
    asyncPtr->m_facing = MathVec2{std::cos(angle), std::sin(angle)};

    // Comes after the angle is set, so that the turn starts from the copied direction. The time
    // window is the same as for the move.
    if (syncPtr->IsRotating() && !Before(now, syncNow) &&
        !Before(syncPtr->m_timeStopRotation, now))
        asyncPtr->StartRotation(syncPtr->m_targetAngle, syncPtr->m_rotationRate);
}
