// The agent protocol: the game server's messages 30 to 47, unpacked by the
// message layer into 32-bit words, acted on the two copies of each agent.
//
// The synchronous copy follows every message. The predicted copy takes
// creation, destruction, teleports, stops, flags, speeds, user values and
// team tokens at once; it takes facing and turns only while the player does
// not move it locally; and it never takes a move: the movement tracker
// steers it along the synchronous copy's.
//
// The messages come from outside: one that contradicts the agents is logged
// with its id and agent and dropped whole, before anything changes.
#include <cmath>
#include <cstring>

#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "engine/agent/agent_int.h"

namespace {

// Clock messages: a drift beyond these (ms, synchronous minus local) makes the
// local clock jump instead of being smoothed.
constexpr int32_t DRIFT_JUMP_AHEAD = 1000;
constexpr int32_t DRIFT_JUMP_BEHIND = -10000;
// The local clock only moves forward: a local clock too far ahead goes round
// by half the clock's range, and the next clock message closes the rest.
constexpr uint32_t CLOCK_HALF_TURN = 0x7FFFFFFF;
// The fastest turn a message may ask for (radians per second), far above any
// real one (the local orders stop at 20 PI).
constexpr float AGENT_MAX_MESSAGE_RATE = 1.0e6f;

float Float(uint32_t word) {
    float value;
    memcpy(&value, &word, sizeof(value));
    return value;
}

uint32_t Bits(float value) {
    uint32_t word;
    memcpy(&word, &value, sizeof(word));
    return word;
}

AgentPoint Point(uint32_t x, uint32_t y, uint32_t plane) {
    return AgentPoint{{Float(x), Float(y)}, plane, 0};
}

bool IsFinite(float value) {
    return std::isfinite(value);
}

// A point inside the world rectangle (not the invalid point, no NaN).
bool InWorld(const AgentContext* context, const AgentPoint& point) {
    const MathVec2& pos = point.position;
    const MathRect& dims = context->worldDims;
    return pos.x >= dims.x0 && pos.y >= dims.y0 && pos.x <= dims.x1 && pos.y <= dims.y1;
}

// An event time of the synchronous clock that its timer can take: not before
// the clock and not further ahead than any event is scheduled.
bool InEventRange(uint32_t time, uint32_t now) {
    return time - now <= AGENT_MAX_EVENT_DELAY;
}

bool Drop(const uint32_t* msg, uint32_t agent, const char* why) {
    LogMsgA(LOG_WARNING, "Agent message %u for agent %u dropped: %s", msg[0], agent, why);
    return false;
}

// Both live copies of the message's agent (word 1), or false after logging.
struct Pair {
    Agent* sync;
    Agent* predicted;
};
bool FindPair(AgentContext* context, const uint32_t* msg, Pair* pair) {
    const uint32_t agent = msg[1];
    pair->sync = IAgentFind(context, AGENT_WORLD_SYNC, agent);
    pair->predicted = IAgentFind(context, AGENT_WORLD_ASYNC, agent);
    if (!pair->sync || !pair->predicted || (pair->sync->m_flags & INTERNAL_FLAG_DESTROYING) ||
        (pair->predicted->m_flags & INTERNAL_FLAG_DESTROYING))
        return Drop(msg, agent, "no such agent");
    return true;
}

// ---------------------------------------------------------------------------
// The handlers. Each returns true when the pending notifications are to be
// delivered after it.

bool OnClockAdvance(AgentContext* context, const uint32_t* msg) {
    const uint32_t elapsed = msg[1];
    if ((int32_t)elapsed < 0)
        return Drop(msg, 0, "negative elapsed time");
    AgentTimerQueue& sync = context->world[AGENT_WORLD_SYNC].timerQueue;
    AgentTimerQueue& local = context->world[AGENT_WORLD_ASYNC].timerQueue;
    sync.Advance(elapsed);
    context->clockLag = 0;
    context->clockDrift = (int32_t)(sync.GetTime() - local.GetTime());
    if (context->clockDrift < DRIFT_JUMP_BEHIND) {
        local.Advance(CLOCK_HALF_TURN);
        context->clockDrift = 0;
    } else if (context->clockDrift > DRIFT_JUMP_AHEAD) {
        local.Advance((uint32_t)context->clockDrift);
        context->clockDrift = 0;
    }
    return true;
}

bool OnClockReset(AgentContext* context, const uint32_t* msg) {
    // What is still pending belongs to the clocks being left.
    if (!context->notifyQueue.IsEmpty())
        IAgentNotifyDeliver(context);
    context->clockDrift = 0;
    context->clockLag = 0;
    // Agents already in the world keep their state relative to the clock,
    // as the queued timers do. A neighbour event waits for the end of its
    // 64 ms block, which moves with the clock: one that is due goes to the
    // end of the new clock's block.
    for (AgentWorld& world : context->world) {
        const uint32_t now = msg[1];
        const uint32_t shift = now - world.timerQueue.GetTime();
        world.timerQueue.SetTime(now);
        if (!shift)
            continue;
        for (unsigned id = 0; id < world.agentArray.Count(); ++id) {
            Agent* agent = world.agentArray[id];
            if (!agent)
                continue;
            agent->m_pointTime += shift;
            for (uint32_t* time : {&agent->m_timeStopMovement, &agent->m_timeStopRotation}) {
                if (*time)
                    *time = IAgentTime(*time + shift);
            }
            for (uint32_t* time : {&agent->m_timeCellEvent, &agent->m_timeObstacleEvent,
                                   &agent->m_timeRadiusEvent}) {
                if (!*time)
                    continue;
                *time += shift;
                if (!*time || (int32_t)(*time - now) < 0)
                    *time = IAgentTime(now);
            }
            if (agent->IsLinked())
                agent->Reschedule(now);
        }
    }
    return false;
}

bool OnCreate(AgentContext* context, const uint32_t* msg) {
    const uint32_t agent = msg[1];
    if (!agent)
        return Drop(msg, agent, "agent 0");
    if (agent > AGENT_MAX_ID)
        return Drop(msg, agent, "agent id above the agent table's ceiling");
    for (int pass = 0; pass < 2; ++pass) {
        const Agent* sync = IAgentFind(context, AGENT_WORLD_SYNC, agent);
        const Agent* predicted = IAgentFind(context, AGENT_WORLD_ASYNC, agent);
        if (!sync && !predicted)
            break;
        // An id whose records wait for their destroyed notification (after a
        // clear) is free once that is delivered.
        const bool destroying = sync && predicted && (sync->m_flags & INTERNAL_FLAG_DESTROYING) &&
                                (predicted->m_flags & INTERNAL_FLAG_DESTROYING);
        if (pass || !destroying)
            return Drop(msg, agent, "agent exists");
        IAgentNotifyDeliver(context);
    }

    AgentCreateParams params{};
    params.agent = agent;
    params.userValue = msg[2];
    params.agentDef = msg[3];
    params.flags = msg[4];
    params.point = Point(msg[5], msg[6], msg[7]);
    params.facing = MathVec2{Float(msg[8]), Float(msg[9])};
    params.facingMode = msg[10];
    params.maxSpeed = Float(msg[11]);
    params.moveSpeed = Float(msg[12]);
    params.boundingRadius = Float(msg[13]);
    params.teamToken = msg[14];
    params.teamRadius = Float(msg[15]);
    params.timeStopMovement = msg[16];
    params.timeStopRotation = msg[17];
    params.pointTime = msg[18];
    params.avoidanceCount = msg[19];
    params.velocity = MathVec2{Float(msg[20]), Float(msg[21])};
    params.targetPoint = Point(msg[22], msg[23], msg[24]);
    params.targetAgent = msg[25];
    params.segmentPoint = Point(msg[26], msg[27], msg[28]);

    if (!params.agentDef || params.agentDef >= AGENT_MAX_DEF_COUNT)
        return Drop(msg, agent, "bad definition kind");
    if (!context->def[params.agentDef].classFactoryFunc)
        return Drop(msg, agent, "definition kind without a class factory");
    if (!InWorld(context, params.point))
        return Drop(msg, agent, "position outside the world");
    if (params.facingMode & ~AGENT_FACING_MASK)
        return Drop(msg, agent, "bad facing mode");
    if (!IsFinite(params.facing.x) || !IsFinite(params.facing.y))
        return Drop(msg, agent, "bad facing vector");
    if (!IsFinite(params.maxSpeed) || !(params.maxSpeed >= 0.0f))
        return Drop(msg, agent, "bad maximum speed");
    if (!(params.moveSpeed >= AGENT_MIN_MOVE_SPEED && params.moveSpeed <= AGENT_MAX_MOVE_SPEED))
        return Drop(msg, agent, "bad move speed");
    // The body's cells are those of its circle: a radius must be one.
    if (!IsFinite(params.boundingRadius) || !(params.boundingRadius >= 0.0f))
        return Drop(msg, agent, "bad bounding radius");
    if (!(params.teamRadius <= params.boundingRadius))
        return Drop(msg, agent, "team radius above the bounding radius");
    // Team mates touch at twice the smaller team radius.
    if (!(params.teamRadius >= 0.0f))
        return Drop(msg, agent, "bad team radius");
    const uint32_t syncNow = context->world[AGENT_WORLD_SYNC].timerQueue.GetTime();
    if (params.timeStopMovement) {
        if (!InEventRange(params.timeStopMovement, syncNow))
            return Drop(msg, agent, "movement end out of range");
        if (!InWorld(context, params.targetPoint) || !InWorld(context, params.segmentPoint))
            return Drop(msg, agent, "target outside the world");
        if (!IsFinite(params.velocity.x) || !IsFinite(params.velocity.y))
            return Drop(msg, agent, "bad velocity");
    }
    if (params.timeStopRotation && !InEventRange(params.timeStopRotation, syncNow))
        return Drop(msg, agent, "rotation end out of range");
    // Positions and angles are extrapolated from the point time, which the
    // server's clock has reached, up to these ends: the span must be one the
    // timers can take.
    if ((params.timeStopMovement || params.timeStopRotation) &&
        !InEventRange(syncNow, params.pointTime))
        return Drop(msg, agent, "point time after the clock");
    for (uint32_t end : {params.timeStopMovement, params.timeStopRotation}) {
        if (end && !InEventRange(end, params.pointTime))
            return Drop(msg, agent, "movement or rotation longer than the timers can take");
    }

    for (uint32_t world = AGENT_WORLD_SYNC; world < AGENT_WORLDS; ++world) {
        AgentCreateParams worldParams = params;
        const uint32_t shift = context->world[world].timerQueue.GetTime() - syncNow;
        for (uint32_t* time : {&worldParams.timeStopMovement, &worldParams.timeStopRotation}) {
            if (*time)
                *time = IAgentTime(*time + shift);
        }
        const Agent* ptr = IAgentCreate(context, world, worldParams);
        ASSERT(ptr->IsInWorld());
        IAgentCheckPosition(context, params.point);
    }
    return true;
}

bool OnDestroy(AgentContext* context, const uint32_t* msg) {
    Pair pair;
    if (!FindPair(context, msg, &pair))
        return false;
    IAgentDestroy(pair.sync);
    IAgentDestroy(pair.predicted);
    return true;
}

bool OnValue(AgentContext* context, const uint32_t* msg) {
    const uint32_t agent = msg[1];
    if (!agent) {
        AgentClear(0);
        return false;
    }
    const Agent* sync = IAgentFind(context, AGENT_WORLD_SYNC, agent);
    if (!sync)
        return false;
    IAgentNotifyPost(context, NOTIFY_VALUE, sync, sync, msg[2]);
    return true;
}

bool OnPositionCheck(AgentContext* context, const uint32_t* msg) {
    Pair pair;
    if (!FindPair(context, msg, &pair))
        return false;
    const Agent* sync = pair.sync;
    const uint32_t check = Bits(sync->m_point.position.x) ^ Bits(sync->m_point.position.y) ^
                           sync->m_point.plane ^ Bits(sync->m_velocity.x) ^
                           Bits(sync->m_velocity.y);
    if (check != msg[2] && !context->syncWarningDisabled)
        LogMsgA(LOG_DIAGNOSTIC, "Agent %u position out of sync with server", msg[1]);
    return false;
}

bool OnUserValue(AgentContext* context, const uint32_t* msg) {
    Pair pair;
    if (!FindPair(context, msg, &pair))
        return false;
    pair.sync->SetUserValue(msg[2]);
    pair.predicted->SetUserValue(msg[2]);
    return true;
}

bool OnFacing(AgentContext* context, const uint32_t* msg) {
    Pair pair;
    if (!FindPair(context, msg, &pair))
        return false;
    const MathVec2 facing{Float(msg[2]), Float(msg[3])};
    // Modes 1 to 8 turn or normalise the vector: it must be a direction.
    const uint32_t mode = msg[4] & AGENT_FACING_MASK;
    if (!IsFinite(facing.x) || !IsFinite(facing.y) ||
        (mode >= 1 && mode <= 8 && facing.x == 0.0f && facing.y == 0.0f))
        return Drop(msg, msg[1], "bad facing vector");
    pair.sync->SetFacing(facing, msg[4]);
    if (!IAgentTrackerIsReserved(context, msg[1]))
        pair.predicted->SetFacing(facing, msg[4]);
    return true;
}

bool OnFlags(AgentContext* context, const uint32_t* msg) {
    Pair pair;
    if (!FindPair(context, msg, &pair))
        return false;
    // Turning invisible or visible takes an agent out of the cells and puts it
    // back, which a moving agent cannot.
    for (const Agent* ptr : {pair.sync, pair.predicted}) {
        if (((ptr->m_flags ^ msg[2]) & AGENT_FLAG_INVISIBLE) && ptr->IsMoving())
            return Drop(msg, msg[1], "visibility change while moving");
    }
    pair.sync->SetFlags(msg[2]);
    pair.predicted->SetFlags(msg[2]);
    return true;
}

bool OnMaxSpeed(AgentContext* context, const uint32_t* msg) {
    Pair pair;
    if (!FindPair(context, msg, &pair))
        return false;
    const float maxSpeed = Float(msg[2]);
    if (!IsFinite(maxSpeed) || !(maxSpeed >= 0.0f))
        return Drop(msg, msg[1], "bad maximum speed");
    pair.sync->SetMaxSpeed(maxSpeed);
    pair.predicted->SetMaxSpeed(maxSpeed);
    return true;
}

bool OnStopMovement(AgentContext* context, const uint32_t* msg) {
    Pair pair;
    if (!FindPair(context, msg, &pair))
        return false;
    pair.sync->StopMovement();
    pair.predicted->StopMovement();
    return true;
}

bool OnMove(AgentContext* context, const uint32_t* msg) {
    Pair pair;
    if (!FindPair(context, msg, &pair))
        return false;
    const AgentPoint target = Point(msg[2], msg[3], msg[4]);
    if (!InWorld(context, target))
        return Drop(msg, msg[1], "target outside the world");
    const uint32_t targetAgent = msg[0] == 42 ? msg[6] : 0;
    pair.sync->PlanMove(target, targetAgent, (int32_t)msg[5]);
    return true;
}

bool OnMoveSpeed(AgentContext* context, const uint32_t* msg) {
    Pair pair;
    if (!FindPair(context, msg, &pair))
        return false;
    const float moveSpeed = Float(msg[2]);
    if (!(moveSpeed >= AGENT_MIN_MOVE_SPEED && moveSpeed <= AGENT_MAX_MOVE_SPEED))
        return Drop(msg, msg[1], "bad move speed");
    if (msg[3] & ~AGENT_FACING_MASK)
        return Drop(msg, msg[1], "bad facing mode");
    Agent* sync = pair.sync;
    sync->SetMoveSpeedAndFacing(moveSpeed, msg[3]);
    // The move under way goes on at the new speed; a standing agent's next
    // move is planned with it anyway.
    if (sync->IsMoving())
        sync->PlanMove(sync->m_targetPoint, sync->m_targetAgent, -1);
    else
        sync->m_flags &= ~INTERNAL_FLAG_MOVEMENT_STALE;
    return true;
}

bool OnTeleport(AgentContext* context, const uint32_t* msg) {
    Pair pair;
    if (!FindPair(context, msg, &pair))
        return false;
    const AgentPoint point = Point(msg[2], msg[3], msg[4]);
    if (!InWorld(context, point))
        return Drop(msg, msg[1], "position outside the world");
    IAgentTrackerForget(context, msg[1]);
    pair.sync->Teleport(point);
    pair.predicted->Teleport(point);
    return true;
}

bool OnStopRotation(AgentContext* context, const uint32_t* msg) {
    Pair pair;
    if (!FindPair(context, msg, &pair))
        return false;
    pair.sync->StopRotation();
    if (!IAgentTrackerIsReserved(context, msg[1]))
        pair.predicted->StopRotation();
    return true;
}

bool OnRotate(AgentContext* context, const uint32_t* msg) {
    Pair pair;
    if (!FindPair(context, msg, &pair))
        return false;
    const float targetAngle = Float(msg[2]);
    const float rate = Float(msg[3]);
    // An infinite target angle is an endless spin; the rate times the time
    // turned (up to the longest timer delay) gives the angle, so it must be
    // a number that stays finite.
    if (std::isnan(targetAngle) || !(std::fabs(rate) <= AGENT_MAX_MESSAGE_RATE))
        return Drop(msg, msg[1], "bad rotation");
    pair.sync->StartRotation(targetAngle, rate);
    if (!IAgentTrackerIsReserved(context, msg[1]))
        pair.predicted->StartRotation(targetAngle, rate);
    return true;
}

bool OnTeamToken(AgentContext* context, const uint32_t* msg) {
    Pair pair;
    if (!FindPair(context, msg, &pair))
        return false;
    pair.sync->SetTeamToken(msg[2]);
    pair.predicted->SetTeamToken(msg[2]);
    return true;
}

struct Handler {
    unsigned words;  // of the unpacked message, id included
    bool (*func)(AgentContext* context, const uint32_t* msg);
};

// Indexed by id - AGENT_MSG_FIRST.
const Handler s_handlers[] = {
    {2, OnClockAdvance},   // 30: elapsed ms
    {2, OnClockReset},     // 31: time
    {29, OnCreate},        // 32: 23 fields, 28 words
    {2, OnDestroy},        // 33: agent
    {3, OnValue},          // 34: agent, value
    {3, OnPositionCheck},  // 35: agent, check value
    {3, OnUserValue},      // 36: agent, user value
    {5, OnFacing},         // 37: agent, facing x, y, facing mode
    {3, OnFlags},          // 38: agent, flags
    {3, OnMaxSpeed},       // 39: agent, maximum speed
    {2, OnStopMovement},   // 40: agent
    {6, OnMove},           // 41: agent, target x, y, target plane, agent plane
    {7, OnMove},           // 42: ... and the target agent
    {4, OnMoveSpeed},      // 43: agent, move speed, facing mode
    {5, OnTeleport},       // 44: agent, x, y, plane
    {2, OnStopRotation},   // 45: agent
    {4, OnRotate},         // 46: agent, target angle, rotation rate
    {3, OnTeamToken},      // 47: agent, team token
};
static_assert(sizeof(s_handlers) / sizeof(s_handlers[0]) == AGENT_MSG_LAST - AGENT_MSG_FIRST + 1,
              "one handler per agent message");

}  // namespace

unsigned AgentMsgGetWords(uint32_t msgId) {
    if (msgId < AGENT_MSG_FIRST || msgId > AGENT_MSG_LAST)
        return 0;
    return s_handlers[msgId - AGENT_MSG_FIRST].words;
}

int AgentMsgHandle(const void* message, void* param) {
    (void)param;
    uint32_t msg[32];
    memcpy(msg, message, sizeof(uint32_t));
    const unsigned words = AgentMsgGetWords(msg[0]);
    ASSERT(words);
    if (!words)
        return 1;
    // The unpacked layout has no alignment of its own.
    memcpy(msg, message, words * sizeof(uint32_t));
    AgentContext* context = IAgentGetContext();
    if (s_handlers[msg[0] - AGENT_MSG_FIRST].func(context, msg))
        IAgentNotifyDeliver(context);
    return 1;
}
