// Agent motion: straight segments at constant velocity and turns at a
// constant rate, evaluated in closed form from the state at the point time.
// Each agent keeps one timer, due at its next event (segment end, rotation
// end, or a cell, obstacle or contact event, the last three coarsened to the
// end of their 64 ms block).
//
// Positions must come out as the server's do (message 35 compares their bit
// patterns): every float operation below is single precision, in the order
// written, and this module is built without floating-point contraction.
#include <cmath>

#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "engine/agent/agent_int.h"

namespace {

// Brings an angle difference or sum into -PI..PI by one turn at most.
float WrapOnce(float angle) {
    // An angle of 4.0 becomes about -2.283; exactly PI or -PI stays, and an infinite value stays
    // infinite, which AngleAt relies on.
    if (angle > AGENT_PI)
        angle -= AGENT_TWO_PI;
    else if (angle < -AGENT_PI)
        angle += AGENT_TWO_PI;
    return angle;
}

// An event of 0 means none. The signed difference keeps the order right when the clock wraps:
// event 0xFFFFFFF0 at time 0x10 gives -32, which is due.
bool IsDue(uint32_t event, uint32_t time) {
    return event && (int32_t)(event - time) <= 0;
}

bool AgentMotionSamePoint(const AgentPoint& a, const AgentPoint& b) {
    return a.position.x == b.position.x && a.position.y == b.position.y && a.plane == b.plane;
}

// Scales by an approximate reciprocal square root, so the result is only nearly of unit length.
MathVec2 AgentMotionNormalizedApprox(float x, float y) {
    float scale = x * x + y * y;
    MathFastRecipSqrt(&scale);
    return MathVec2{x * scale, y * scale};
}

// Posts a movement (4, 5) or rotation (6, 7) notification from the predicted
// copy with the value it carries, which is then used up.
void PostWithValue(Agent* agent, uint32_t code, const Agent* other, uint32_t* value) {
    if (agent->m_world != AGENT_WORLD_ASYNC)
        return;
    // Taken and zeroed before the post, so that a value goes out with one notification only.
    const uint32_t posted = *value;
    *value = 0;
    IAgentNotifyPost(IAgentGetContext(), code, agent, other, posted);
}

// Off the path map the previous point stays, so m_lastOnPathPoint keeps the latest position that
// was tested and found on a path.
void UpdateLastOnPath(Agent* agent) {
    if (AgentPointIsValid(agent->m_point) && IAgentIsPointOnPath(agent->m_point))
        agent->m_lastOnPathPoint = agent->m_point;
}

}  // namespace

Agent::~Agent() = default;

// The two worlds have separate clocks; an agent is timed by the queue of its own world.
uint32_t Agent::Now() const {
    return IAgentGetContext()->world[m_world].timerQueue.GetTime();
}

// Extrapolates from m_point, which holds for m_pointTime, without changing the agent. The time
// must not lie beyond the segment's end; PointAt handles that case.
AgentPoint Agent::PositionAt(uint32_t time) const {
    ASSERT_TEXT(AgentPointIsValid(m_point), "m_point.position != AGENT_INVALID_POSITION");
    ASSERT_TEXT(!m_timeStopMovement || (int32_t)(m_timeStopMovement - time) >= 0,
                "!m_timeStopMovement || ((int)(m_timeStopMovement - time) >= 0)");
    const MathRect& dims = IAgentGetContext()->worldDims;
    const float elapsed = (float)(int32_t)(time - m_pointTime);
    // Velocity is per second and elapsed in milliseconds: 200 units per second become 0.2, and 500
    // ms later the agent is 100 units on. Regrouping the factors could change the last bits.
    const float vx = m_velocity.x * 0.001f;
    const float vy = m_velocity.y * 0.001f;
    float x = m_point.position.x + vx * elapsed;
    float y = m_point.position.y + vy * elapsed;
    if (x < dims.x0)
        x = dims.x0;
    if (x > dims.x1)
        x = dims.x1;
    if (y < dims.y0)
        y = dims.y0;
    if (y > dims.y1)
        y = dims.y1;
    return AgentPoint{{x, y}, m_point.plane, 0};
}

// From the stop time on the answer is the exact segment end, since the duration was rounded down
// and the extrapolated point may fall a little short.
AgentPoint Agent::PointAt(uint32_t time) const {
    if (m_timeStopMovement && (int32_t)(time - m_timeStopMovement) >= 0)
        return m_segmentPoint;
    return PositionAt(time);
}

// HUGE_VALF marks the angle as unknown. SetFacing sets that mark, and the angle is worked out from
// m_facing only when it is next asked for.
float Agent::CachedAngle() {
    if (m_angle == HUGE_VALF)
        m_angle = std::atan2(m_facing.y, m_facing.x);
    return m_angle;
}

float Agent::AngleAt(uint32_t time) {
    const float angle = CachedAngle();
    if (!m_timeStopRotation)
        return angle;
    // An endless spin's difference is infinite: it turns towards its sign.
    const float delta = WrapOnce(m_targetAngle - angle);
    const float sign = delta > 0.0f ? 1.0f : delta < 0.0f ? -1.0f : 0.0f;
    const float elapsed = (float)(int32_t)(time - m_pointTime);
    // The rate is in radians per second: from angle 0 towards 1.0 at 2 rad/s, 250 ms give 0.5.
    // fmod comes first because a long spin can add many turns, while WrapOnce removes only one.
    return WrapOnce(std::fmod(angle + elapsed * m_rotationRate * 0.001f * sign, AGENT_TWO_PI));
}

// Moves the base of the closed-form motion to the present. Call it before changing velocity or
// rotation fields, or the time already elapsed would be evaluated with the new values.
void Agent::BringToNow() {
    AgentContext* context = IAgentGetContext();
    const uint32_t now = Now();
    if (IsMoving()) {
        m_point = PositionAt(now);
        context->world[m_world].cellMap.CheckPoint(m_point);
    }
    if (IsRotating()) {
        const float angle = AngleAt(now);
        m_angle = angle;
        m_facing = MathVec2{std::cos(angle), std::sin(angle)};
    }
    // Last, because position and angle above are both measured from the old m_pointTime.
    m_pointTime = now;
}

// Starts a direct move to the target and works out all events that follow from it. Returns what
// Reschedule returns: the timer's setting, or 0 when nothing is pending.
uint32_t Agent::PlanMove(const AgentPoint& targetPoint, uint32_t targetAgent, int32_t plane) {
    // Copied because SetMaxSpeed passes m_targetPoint itself, which StartSegment can invalidate by
    // way of StopAtPoint.
    const AgentPoint target = targetPoint;
    m_flags &= ~INTERNAL_FLAG_MOVEMENT_STALE;
    if (plane != -1)
        m_point.plane = (uint32_t)plane;
    // The target fields are set before StartSegment, which hands them on to the bound agents.
    m_segmentPoint = target;
    m_targetPoint = target;
    m_targetAgent = targetAgent;
    StartSegment(target, false, true);
    // Read only now, since StartSegment has moved m_point and m_pointTime to the present.
    const uint32_t time = m_pointTime;
    const AgentPoint point = m_point;
    PlaceInCells(time, point);
    UpdateObstacleEvent(time, point);
    UpdateContactEvents(time, point, true, false);
    UpdateNeighbours(time, point, true, false);
    // Last, because it picks the earliest of the event times that the calls above have set.
    return Reschedule(time);
}

void Agent::StartSegment(const AgentPoint& segmentPointIn, bool intermediate, bool turnFacing) {
    // TimerEvent passes m_targetPoint by reference, and StopAtPoint below would overwrite it.
    const AgentPoint segmentPoint = segmentPointIn;
    AgentContext* context = IAgentGetContext();
    ASSERT_TEXT(AgentPointIsValid(segmentPoint), "segmentPoint.position != AGENT_INVALID_POSITION");
    ASSERT_TEXT(AgentPointIsValid(m_point), "m_point.position != AGENT_INVALID_POSITION");
    context->world[m_world].cellMap.CheckPoint(segmentPoint);

    // Must precede the clearing of the rotation, so that the facing keeps the angle reached so
    // far.
    BringToNow();
    UpdateLastOnPath(this);
    if (!(m_flags & AGENT_FLAG_PERSISTENT_ROTATION)) {
        m_rotationRate = 0.0f;
        m_targetAngle = 0.0f;
        m_timeStopRotation = 0;
    }
    if (intermediate) {
        // The flag tells TimerEvent that the end of this segment is not the arrival, and that it
        // must go on to m_targetPoint.
        m_flags |= INTERNAL_FLAG_SEGMENT;
    } else {
        m_flags &= ~INTERNAL_FLAG_SEGMENT;
        m_avoidanceCount = 0;
    }

    const float dx = segmentPoint.position.x - m_point.position.x;
    const float dy = segmentPoint.position.y - m_point.position.y;
    const float distanceSq = dx * dx + dy * dy;
    if (distanceSq <= 1.0f) {
        // Close enough: there at the next millisecond (where the segment's end
        // is then read from).
        m_point = segmentPoint;
        m_segmentPoint = segmentPoint;
        m_velocity = MathVec2{0.0f, 0.0f};
        // Arrival still goes through TimerEvent, so the notification comes the same way as after a
        // long move.
        m_timeStopMovement = IAgentTime(m_pointTime + 1);
        return;
    }

    const float distance = std::sqrt(distanceSq);
    // m_moveSpeed is a factor on m_maxSpeed: 1.0 and 200 give 200 units per second, so 100 units
    // take 100 * 1000 / 200 = 500 ms.
    const float speed = m_moveSpeed * m_maxSpeed;
    // A move at no speed, or one longer than the timers can take (about 70
    // minutes), can come from the server's speeds; it ends at once, short.
    const float durationMs = speed > 0.0f ? distance * 1000.0f / speed : HUGE_VALF;
    // Written as a negation so that NaN is refused along with infinity and durations that are too
    // long.
    if (!(durationMs <= AGENT_MAX_DURATION_MS)) {
        LogMsgA(LOG_WARNING, "Agent %u: a move of %.1f units at speed %g cannot be timed; stopped",
                GetId(), (double)distance, (double)speed);
        PostWithValue(this, NOTIFY_MOVE_STOPPED, nullptr, &m_movementValue);
        StopAtPoint(m_point);
        UpdateNeighbours(m_pointTime, m_point, true, false);
        return;
    }
    m_segmentPoint = segmentPoint;
    // Rounded down to whole milliseconds; PointAt makes up the remainder by answering with
    // m_segmentPoint.
    m_timeStopMovement = IAgentTime(m_pointTime + MathFloorToUnsigned(durationMs));
    const MathVec2 direction{dx / distance, dy / distance};
    m_velocity = MathVec2{direction.x * speed, direction.y * speed};
    // Not done when TimerEvent continues after an intermediate segment, so the facing then stays
    // as it was.
    if (turnFacing)
        SetFacing(direction, m_facingMode);
    IAgentTrackerMovementChanged(context, this);
    // Bound agents head for the same segment point, each from its own position and at its own
    // speed. StartSegment does not set the timer, so each of them is rescheduled here.
    for (unsigned i = 0; i < m_bindSourceArray.Count(); ++i) {
        Agent* bound = m_bindSourceArray[i];
        bound->m_targetAgent = m_targetAgent;
        bound->m_targetPoint = m_targetPoint;
        bound->StartSegment(segmentPoint, intermediate, turnFacing);
        bound->Reschedule(bound->m_pointTime);
    }
}

// Ends the movement at the given point, for bound agents too. It posts nothing and leaves the
// timer, cells and neighbours alone, so callers see to those.
void Agent::StopAtPoint(const AgentPoint& pointIn) {
    // Callers pass m_point or m_targetPoint, and both are overwritten below.
    const AgentPoint point = pointIn;
    ASSERT_TEXT(AgentPointIsValid(point), "point.position != AGENT_INVALID_POSITION");
    BringToNow();
    m_velocity = MathVec2{0.0f, 0.0f};
    // After BringToNow, which would otherwise replace the given point with the extrapolated one.
    m_point = point;
    m_segmentPoint = AgentInvalidPoint();
    m_targetPoint = AgentInvalidPoint();
    m_targetAgent = 0;
    UpdateLastOnPath(this);
    m_timeCellEvent = 0;
    m_timeObstacleEvent = 0;
    m_timeStopMovement = 0;
    for (unsigned i = 0; i < m_bindSourceArray.Count(); ++i)
        m_bindSourceArray[i]->StopAtPoint(point);
    IAgentTrackerMovementChanged(IAgentGetContext(), this);
}

// Halts the agent where it is now and tells its neighbours. The timer keeps its old setting;
// IAgentDestroy, for one, calls Reschedule afterwards.
void Agent::StopMovement() {
    if (!IsInWorld())
        return;
    PostWithValue(this, NOTIFY_MOVE_STOPPED, nullptr, &m_movementValue);
    // Needed before the next line, so that m_point is the present position and not the start of
    // the segment.
    BringToNow();
    StopAtPoint(m_point);
    const uint32_t time = m_pointTime;
    ASSERT_TEXT(time == IAgentGetContext()->world[m_world].timerQueue.GetTime(),
                "time == context->world[m_world].timerQueue.GetTime()");
    UpdateNeighbours(time, m_point, true, false);
}

void Agent::StopRotation() {
    if (!IsInWorld())
        return;
    PostWithValue(this, NOTIFY_ROTATE_STOPPED, nullptr, &m_rotationValue);
    // The angle is computed from the fields cleared below, so it has to be fixed first.
    BringToNow();
    m_rotationRate = 0.0f;
    m_targetAngle = 0.0f;
    m_timeStopRotation = 0;
}

void Agent::StartRotation(float targetAngle, float rotationRate) {
    // Matches StartSegment, which ends a turn when a move begins unless the agent has the
    // persistent flag.
    if (IsMoving() && !(m_flags & AGENT_FLAG_PERSISTENT_ROTATION))
        return;
    // The angle so far comes from the rotation that was running, before the
    // new one replaces it.
    BringToNow();
    m_targetAngle = targetAngle;
    m_rotationRate = rotationRate;
    // An infinite target is an endless spin whose sign gives the direction. It has no end to
    // compute, so the timer gets the longest delay instead.
    if (std::isinf(targetAngle)) {
        m_timeStopRotation = IAgentTime(m_pointTime + AGENT_MAX_EVENT_DELAY);
    } else {
        // Turns the shorter way: from 3.0 to -3.0 the difference of -6.0 wraps to about 0.283,
        // which at 2 rad/s takes 141 ms after rounding down.
        const float delta = WrapOnce(targetAngle - CachedAngle());
        const float durationMs = std::fabs(delta) * 1000.0f / rotationRate;
        // A rate of 0 (or one too slow to time) from the server ends the
        // rotation where it is.
        if (!(durationMs >= 0.0f && durationMs <= AGENT_MAX_DURATION_MS)) {
            LogMsgA(LOG_WARNING, "Agent %u: a turn of %.3f rad at %g rad/s cannot be timed; stopped",
                    GetId(), (double)delta, (double)rotationRate);
            m_timeStopRotation = 0;
            PostWithValue(this, NOTIFY_ROTATE_STOPPED, nullptr, &m_rotationValue);
            m_rotationRate = 0.0f;
            m_targetAngle = 0.0f;
            Reschedule(m_pointTime);
            return;
        }
        m_timeStopRotation = IAgentTime(m_pointTime + MathFloorToUnsigned(durationMs));
    }
    Reschedule(m_pointTime);
}

// Puts the agent at a point without travelling. A move in progress ends without a notification
// from here, and cells, contacts and neighbours are worked out anew.
void Agent::Teleport(const AgentPoint& pointIn) {
    const AgentPoint point = pointIn;
    // Remembered because StopAtPoint ends the movement, and the bound agents below depend on how
    // it was before.
    const bool wasMoving = IsMoving();
    if (wasMoving) {
        StopAtPoint(point);
    } else {
        m_point = point;
        UpdateLastOnPath(this);
        IAgentTrackerMovementChanged(IAgentGetContext(), this);
    }
    // Now() and not m_pointTime, which the standing case above does not bring up to date.
    const uint32_t now = Now();
    PlaceInCells(now, m_point);
    m_timeObstacleEvent = 0;
    UpdateContactEvents(now, m_point, true, true);
    UpdateNeighbours(now, m_point, true, true);
    Reschedule(now);
    // When the agent was moving, StopAtPoint has already put its bound agents at the point.
    if (!wasMoving) {
        for (unsigned i = 0; i < m_bindSourceArray.Count(); ++i)
            m_bindSourceArray[i]->Teleport(point);
    }
}

void Agent::SetFacing(MathVec2 direction, uint32_t facingMode) {
    // Modes 1, 4, 7 and 8 are exact quarter turns of the direction; the others are mixes that need
    // normalizing. For direction (1, 0), mode 2 starts from (2, -1), mode 3 from (2, 1), mode 5
    // from (-1, -1) and mode 6 from (-1, 1).
    const float x = direction.x;
    const float y = direction.y;
    MathVec2 facing;
    switch (facingMode & AGENT_FACING_MASK) {
    case 1:
        facing = MathVec2{x, y};
        break;
    case 2:
        facing = AgentMotionNormalizedApprox(2.0f * x + y, 2.0f * y - x);
        break;
    case 3:
        facing = AgentMotionNormalizedApprox(2.0f * x - y, 2.0f * y + x);
        break;
    case 4:
        facing = MathVec2{-x, -y};
        break;
    case 5:
        facing = AgentMotionNormalizedApprox(-x + y, -y - x);
        break;
    case 6:
        facing = AgentMotionNormalizedApprox(-x - y, -y + x);
        break;
    case 7:
        facing = MathVec2{y, -x};
        break;
    case 8:
        facing = MathVec2{-y, x};
        break;
    default:
        // 0 and 9..15: the facing stays, and so does its cached angle.
        return;
    }
    m_facing = facing;
    // The cached angle belongs to the old facing; without this AngleAt would go on from the wrong
    // direction.
    m_angle = HUGE_VALF;
}

void Agent::SetFlags(uint32_t flags) {
    ASSERT_TEXT(IsInWorld(), "m_flags & INTERNAL_FLAG_IN_WORLD");
    // Callers can change only the public bits; the internal ones carry the agent's state and are
    // kept.
    const uint32_t newFlags = (flags & ~INTERNAL_FLAG_MASK) | (m_flags & INTERNAL_FLAG_MASK);
    const bool invisibleChanged = ((newFlags ^ m_flags) & AGENT_FLAG_INVISIBLE) != 0;
    m_flags = newFlags;
    if (invisibleChanged) {
        // Teleport would end a move, so visibility may change only while the agent stands.
        ASSERT(!IsMoving());
        // Teleporting to the same place refreshes cells, contacts and neighbours under the new
        // visibility.
        Teleport(m_point);
    }
}

void Agent::SetMaxSpeed(float maxSpeed) {
    ASSERT(maxSpeed >= 0);
    BringToNow();
    m_maxSpeed = maxSpeed;
    // The velocity was fixed when the segment began, so a new speed takes effect only by planning
    // again to the same target; -1 keeps the plane.
    if (IsInWorld() && AgentPointIsValid(m_targetPoint))
        PlanMove(m_targetPoint, m_targetAgent, -1);
}

void Agent::SetMoveSpeedAndFacing(float moveSpeed, uint32_t facing) {
    ASSERT(moveSpeed >= AGENT_MIN_MOVE_SPEED);
    ASSERT(moveSpeed <= AGENT_MAX_MOVE_SPEED);
    ASSERT(!(facing & ~AGENT_FACING_MASK));
    ASSERT_TEXT(IsInWorld(), "m_flags & INTERNAL_FLAG_IN_WORLD");
    m_moveSpeed = moveSpeed;
    m_facingMode = facing;
    // The new values enter the motion only with the next PlanMove, which clears the flag. That
    // call must come before the agent's timer fires, as TimerEvent asserts.
    m_flags |= INTERNAL_FLAG_MOVEMENT_STALE;
}

void Agent::SetTeamToken(uint32_t token) {
    m_teamToken = token;
    // Only the predicted copy posts, so a change made to both copies is reported once.
    if (m_world == AGENT_WORLD_ASYNC)
        IAgentNotifyPost(IAgentGetContext(), NOTIFY_TEAM, this, nullptr, token);
}

// Sets the agent's single timer to the earliest pending event, as a delay from time. Call it after
// any change to the event times, or the agent wakes at the old moment.
uint32_t Agent::Reschedule(uint32_t time) {
    bool any = false;
    uint32_t next = 0;
    // The any flag is needed because 0 is a real delay and cannot mean that nothing was found.
    auto consider = [&](uint32_t delay) {
        if (!any || delay < next)
            next = delay;
        any = true;
    };
    // In unsigned arithmetic a stop time already past gives a huge delay, which the comparison
    // rejects.
    if (m_timeStopMovement && m_timeStopMovement - time <= AGENT_MAX_EVENT_DELAY)
        consider(m_timeStopMovement - time);
    if (m_timeStopRotation)
        consider(m_timeStopRotation - time);
    // Neighbour events wait for the last millisecond of their 64 ms block, so
    // that many agents' fall on the same instants.
    for (uint32_t event : {m_timeCellEvent, m_timeObstacleEvent, m_timeRadiusEvent}) {
        // An event at 1000 waits until 1000 | 63 = 1023; seen from time 1000 that is a delay of 23
        // ms.
        if (event)
            consider((event | 0x3F) - time);
    }
    AgentTimerQueue& queue = IAgentGetContext()->world[m_world].timerQueue;
    if (!any) {
        // With nothing pending the agent must leave the queue, or its old setting would still
        // fire.
        if (IsLinked())
            queue.Remove(GetHeapPosition());
        return 0;
    }
    return queue.Set(this, time + next);
}

// Handles whatever is due, in a fixed order: end of movement, end of rotation, then cells,
// obstacles, contacts and neighbours. Each later step uses the position and results of the earlier
// ones.
void Agent::TimerEvent() {
    const uint32_t time = GetTargetMs();
    ASSERT_TEXT(!(m_flags & INTERNAL_FLAG_MOVEMENT_STALE),
                "!(m_flags & INTERNAL_FLAG_MOVEMENT_STALE)");
    ASSERT(IsLinked());
    ASSERT(time);

    AgentPoint point = PointAt(time);
    bool ended = false;
    if (m_timeStopMovement && time == m_timeStopMovement) {
        ended = true;
        ASSERT_TEXT(AgentPointIsValid(point), "point.position != AGENT_INVALID_POSITION");
        ASSERT_TEXT(AgentPointIsValid(m_segmentPoint),
                    "m_segmentPoint.position != AGENT_INVALID_POSITION");
        ASSERT_TEXT(AgentPointIsValid(m_targetPoint),
                    "m_targetPoint.position != AGENT_INVALID_POSITION");
        if (m_flags & INTERNAL_FLAG_SEGMENT) {
            // The detour is over: head for the real target, keeping the facing.
            StartSegment(m_targetPoint, false, false);
        } else {
            const float dx = m_targetPoint.position.x - point.position.x;
            const float dy = m_targetPoint.position.y - point.position.y;
            ASSERT_TEXT(dx * dx + dy * dy <= 1.0f,
                        "MathMagnitudeSq(m_targetPoint.position - point.position) <= SQ(1.0f)");
            // The agent is at rest at the target before the arrival is posted.
            StopAtPoint(m_targetPoint);
            PostWithValue(this, NOTIFY_MOVE_ARRIVED, nullptr, &m_movementValue);
        }
        // Either branch has changed m_point, and the steps below need the new position.
        point = m_point;
    }

    if (m_timeStopRotation && time == m_timeStopRotation) {
        // A finite turn ends exactly on its target, free of rounding; an endless spin has none and
        // takes the angle reached. This comes before the clearing, because AngleAt returns the
        // cached angle once m_timeStopRotation is 0.
        const float finalAngle = std::isinf(m_targetAngle) ? AngleAt(time) : m_targetAngle;
        m_timeStopRotation = 0;
        BringToNow();
        m_angle = finalAngle;
        m_facing = MathVec2{std::cos(finalAngle), std::sin(finalAngle)};
        m_rotationRate = 0.0f;
        m_targetAngle = 0.0f;
        PostWithValue(this, NOTIFY_ROTATE_DONE, nullptr, &m_rotationValue);
    }

    bool changed = false;
    // From here on, one step's result can call for the next: a new cell brings other obstacles,
    // and either may change the contacts.
    if (IsDue(m_timeCellEvent, time) || ended)
        changed = PlaceInCells(time, point);
    bool hit = false;
    if (IsDue(m_timeObstacleEvent, time) || ended || changed)
        hit = UpdateObstacleEvent(time, point);
    const bool contactDue = IsDue(m_timeRadiusEvent, time);
    if (contactDue || ended || changed || hit) {
        // A mere change of cell asks for a partial contact update; a due contact event, an ended
        // segment or a hit asks for the full one.
        const bool full = contactDue || ended || hit;
        if (UpdateContactEvents(time, point, full, false))
            hit = true;
    }
    if (ended || changed || hit)
        UpdateNeighbours(time, point, ended || hit, false);
    // Last, since every step above may have set or cleared an event time.
    Reschedule(time);
}

// ---------------------------------------------------------------------------
// Creation and destruction.

Agent* IAgentCreate(AgentContext* context, uint32_t world, const AgentCreateParams& params) {
    ASSERT(params.agent);
    Agent* agent = new Agent(params.agent);
    agent->m_createValue = params.createValue;
    agent->m_userValue = params.userValue;
    agent->m_agentDef = params.agentDef;
    // The internal bits are state that this function sets itself, so they are not taken from the
    // caller.
    agent->m_flags = params.flags & ~INTERNAL_FLAG_MASK;
    agent->m_world = world;
    agent->m_pointTime = params.pointTime;
    agent->m_maxSpeed = params.maxSpeed;
    agent->m_moveSpeed = params.moveSpeed;
    agent->m_lastOnPathPoint = AgentInvalidPoint();
    agent->m_point = AgentInvalidPoint();
    agent->m_segmentPoint = AgentInvalidPoint();
    agent->m_targetPoint = AgentInvalidPoint();
    agent->m_angle = HUGE_VALF;
    agent->m_facing = params.facing;
    agent->m_facingMode = params.facingMode;
    agent->m_boundingRadius = params.boundingRadius;
    agent->m_teamToken = params.teamToken;
    agent->m_teamRadius = params.teamRadius;
    agent->m_initialFacingMode = params.facingMode;
    agent->m_initialFlags = params.flags;
    agent->m_initialMoveSpeed = params.moveSpeed;
    agent->m_bindSourceArray.SetChunkSize(64);
    for (CBitArray& set : agent->m_ringSets)
        set.SetChunkSize(64);
    ASSERT(agent->m_teamRadius <= agent->m_boundingRadius);

    TArray<Agent*>& array = context->world[world].agentArray;
    if (array.Count() <= params.agent) {
        // The array is indexed by agent id. With 10 slots and id 25 it grows to 26, and slots 10
        // to 25 are nulled, as null marks a free id.
        const unsigned count = array.Count();
        array.SetCount(params.agent + 1, params.agent + 1);
        for (unsigned i = count; i < array.Count(); ++i)
            array[i] = nullptr;
    }
    ASSERT_TEXT(!array[params.agent], "!array[agent]");
    array[params.agent] = agent;
    IAgentTrackerRegister(context, params.agent);

    // Only this copy calls the factory, so a pair has one handler and one create notification. The
    // handler is registered before that notification is posted.
    if (world == AGENT_WORLD_SYNC) {
        const uint32_t agentDef = params.agentDef;
        ASSERT_TEXT(agentDef < AGENT_MAX_DEF_COUNT, "agentDef < arrsize(context->def)");
        ASSERT_TEXT(context->def[agentDef].classFactoryFunc,
                    "context->def[agentDef].classFactoryFunc");
        AgentNotifyFunc func = nullptr;
        void* object = nullptr;
        float visibilityRadius[3] = {};
        uint32_t visibilityDefMask[3] = {};
        context->def[agentDef].classFactoryFunc(params.agent, params.userValue, params.serverData,
                                                &func, &object, visibilityRadius,
                                                visibilityDefMask);
        // This client is not the server: no agent sees through rings.
        ASSERT_TEXT(!visibilityRadius[0], "context->contextType.IsServer() || !visibilityRadius[0]");
        IAgentNotifyRegister(context, params.agent, func, object);
        IAgentNotifyPost(context, NOTIFY_CREATE, agent, nullptr, params.createValue);
    }

    // Without a position the agent exists under its id but is not in the world; StopMovement and
    // StopRotation then do nothing.
    if (!AgentPointIsValid(params.point))
        return agent;
    agent->m_flags |= INTERNAL_FLAG_IN_WORLD;
    agent->m_point = params.point;
    agent->m_lastOnPathPoint = params.point;
    // The agent may be created in mid-move: velocity, segment and stop time are taken as given and
    // count from params.pointTime, without going through StartSegment.
    if (params.timeStopMovement) {
        ASSERT_TEXT(AgentPointIsValid(params.point), "point.position != AGENT_INVALID_POSITION");
        agent->m_avoidanceCount = params.avoidanceCount;
        agent->m_velocity = params.velocity;
        agent->m_segmentPoint = params.segmentPoint;
        agent->m_targetAgent = params.targetAgent;
        agent->m_targetPoint = params.targetPoint;
        agent->m_timeStopMovement = params.timeStopMovement;
        // A segment that ends elsewhere than the target is a detour, so TimerEvent must continue
        // from its end.
        if (!AgentMotionSamePoint(params.targetPoint, params.segmentPoint))
            agent->m_flags |= INTERNAL_FLAG_SEGMENT;
    }
    if (params.timeStopRotation)
        agent->m_timeStopRotation = params.timeStopRotation;

    const uint32_t now = agent->Now();
    const AgentPoint position = agent->PositionAt(now);
    agent->PlaceInCells(now, position);
    // Both events are marked due now instead of being computed here; the timer runs at the end of
    // the current 64 ms block, and TimerEvent then works them out.
    agent->m_timeObstacleEvent = IAgentTime(now);
    agent->m_timeRadiusEvent = IAgentTime(now);
    agent->UpdateNeighbours(now, position, true, false);
    agent->Reschedule(now);
    return agent;
}

// Takes the agent out of the world and undoes its bindings, but keeps the object and its array
// slot until IAgentDelete. A second call does nothing.
void IAgentDestroy(Agent* agent) {
    if (agent->m_flags & INTERNAL_FLAG_DESTROYING)
        return;
    for (unsigned i = 0; i < agent->m_bindSourceArray.Count(); ++i) {
        Agent* bound = agent->m_bindSourceArray[i];
        ASSERT_TEXT(bound->m_bindTarget == agent, "(*curr)->m_bindTarget == this");
        bound->StopMovement();
        // StopMovement leaves the timer alone, so the bound agent's setting is renewed here.
        bound->Reschedule(bound->Now());
        bound->m_bindTarget = nullptr;
    }
    // Emptied before the Teleport below, which would otherwise carry the released agents along.
    agent->m_bindSourceArray.Truncate(0);
    if (Agent* target = agent->m_bindTarget) {
        unsigned index = 0;
        const unsigned count = target->m_bindSourceArray.Count();
        // The binding is recorded on both sides, so the agent must be found and removed in its
        // target's list too.
        while (index < count && target->m_bindSourceArray[index] != agent)
            ++index;
        ASSERT(index < count);
        target->m_bindSourceArray.DeleteUnordered(index);
        agent->m_bindTarget = nullptr;
    }
    const AgentPoint point = AgentPointIsValid(agent->m_point) ? agent->PositionAt(agent->Now())
                                                               : AgentInvalidPoint();
    // Cleared before Teleport, so that its cell, contact and neighbour updates run with the agent
    // already marked as out of the world.
    agent->m_flags &= ~INTERNAL_FLAG_IN_WORLD;
    agent->Teleport(point);
    if (agent->m_world == AGENT_WORLD_SYNC)
        IAgentNotifyPost(IAgentGetContext(), NOTIFY_DESTROY, agent, nullptr, 0);
    agent->m_flags |= INTERNAL_FLAG_DESTROYING;
}

// Frees an agent that IAgentDestroy has already detached; the asserts check that no binding still
// points at it.
void IAgentDelete(Agent* agent) {
    AgentContext* context = IAgentGetContext();
    const uint32_t id = agent->GetId();
    ASSERT_TEXT(agent->m_flags & INTERNAL_FLAG_DESTROYING, "m_flags & INTERNAL_FLAG_DESTROYING");
    ASSERT_TEXT(!(agent->m_flags & INTERNAL_FLAG_IN_WORLD), "!(m_flags & INTERNAL_FLAG_IN_WORLD)");
    ASSERT_TEXT(!agent->m_bindSourceArray.Count(), "!m_bindSourceArray.Count()");
    ASSERT_TEXT(!agent->m_bindTarget, "!m_bindTarget");
    TArray<Agent*>& array = context->world[agent->m_world].agentArray;
    ASSERT_TEXT(id < array.Count() && array[id] == agent,
                "context->world[m_world].agentArray[agent] == this");
    if (agent->m_world == AGENT_WORLD_SYNC)
        IAgentNotifyUnregister(context, id);
    // A null slot lets the id be used again, as IAgentCreate asserts that the slot is empty.
    array[id] = nullptr;
    IAgentTrackerUnregister(context, id);
    delete agent;
}
