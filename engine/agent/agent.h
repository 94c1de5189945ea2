// The agents' services that the client shell, the network client and the
// game modules use, and the types they share with the agent simulation.
#pragma once

#include <cstdint>

#include "base/rtl/math.h"
#include "base/rtl/priq.h"

// Removes all agents of both worlds, highest id first, the synchronous world
// first. flush: also runs the predicted world's pending steps before, and
// delivers the destroyed notifications after, so that every record is freed
// on return; with 0 the records go at the next delivery. Game thread.
void AgentClear(uint32_t flush);

// The game connection the stall reports (messages 10 and 11) go out on, or
// null when there is none. The connection is opaque here (the engine never
// sees the network layer): the network client gives the send function once
// (AgentSetTrackerSendFunc) and the connection whenever it is made or gone.
// Game thread.
void AgentSetTrackerSink(void* connection);

// The connection last given to AgentSetTrackerSink.
void* AgentGetTrackerSink();

// Sends one bare message id on a connection given to AgentSetTrackerSink.
using AgentSendFunc = void (*)(void* connection, uint32_t msgId);
// The network client's send function for the stall reports, for every
// context of the program (null: none are sent). Any thread, before the game
// thread runs.
void AgentSetTrackerSendFunc(AgentSendFunc func);
AgentSendFunc AgentGetTrackerSendFunc();

// The map rectangle {x0, y0, x1, y1}; the agents' world is it grown by 1024
// on every side, and every agent position must lie inside that. Cells of the
// agents' cell maps are numbered by signed bytes: a world beyond -128 .. 126
// cells of 2048 units is held to that range (logged once per context).
// Before agents exist (after each map load).
void AgentSetWorldRect(const float rect[4]);

// ---------------------------------------------------------------------------
// The per-frame update and the clocks.

// Runs the predicted world for one frame of elapsedMs (the frame time, not
// negative): the local clock advances by it at the smoothed rate that keeps
// it near the server's clock, agent events fall due and notifications are
// delivered. A stalled server clock is reported on the tracker sink.
void AgentUpdate(uint32_t elapsedMs);

// Silences the out-of-sync warning of the server's position checks for the
// rest of the context's life.
void AgentDisableSyncWarning();

// ---------------------------------------------------------------------------
// The agent protocol: the server's messages 30 to 47 on the game connection,
// and the client's stall reports 10 (the server's clock stopped) and 11 (it
// runs again), which carry no fields.

enum : uint32_t {
    AGENT_MSG_CLOCK_STALLED = 10,
    AGENT_MSG_CLOCK_RESUMED = 11,
    AGENT_MSG_FIRST = 30,
    AGENT_MSG_LAST = 47,
};

// The words of the unpacked form of a received agent message (the 32-bit id,
// then every field as one 32-bit word, two for a pair; floats as their bit
// patterns), or 0 for an id that is not an agent message.
unsigned AgentMsgGetWords(uint32_t msgId);

// Handles one unpacked agent message of AgentMsgGetWords(id) words on the
// calling thread's agents. A message that contradicts the agents (an unknown
// or duplicate agent, an invalid position, a bad definition kind, ...) is
// logged once and dropped. Always returns 1 (keep the connection); param is
// not used. The signature is the message layer's receive handler.
int AgentMsgHandle(const void* message, void* param);

// ---------------------------------------------------------------------------
// Shared types of the agent simulation.
//
// Every agent the server shares lives twice under one id: the synchronous
// copy (AGENT_WORLD_SYNC) that follows the server's agent messages on the
// server's clock, and the predicted copy (AGENT_WORLD_ASYNC) that the view
// shows, on the local clock. Agent id 0 is never an agent.
//
// Times are unsigned 32-bit milliseconds of a world clock, compared by the
// sign of their 32-bit difference, so that they wrap safely; a stored time of
// 0 means "no such event", and a computed time of 0 is stored as 1.

enum : uint32_t {
    AGENT_WORLD_SYNC = 0,   // the server's world, on the synchronous clock
    AGENT_WORLD_ASYNC = 1,  // the predicted world, on the local clock
    AGENT_WORLDS = 2,
};

// A point of the world: a position, the path-map plane it lies on (0 the
// ground) and a word the agents keep 0. The position (+inf, +inf) is no point;
// one infinite coordinate alone is still a point.
struct AgentPoint {
    MathVec2 position;
    uint32_t plane;
    uint32_t reserved;
};

// The invalid point: position (+inf, +inf), plane 0.
AgentPoint AgentInvalidPoint();
bool AgentPointIsValid(const AgentPoint& point);

// Public flag bits, as the server sets them.
enum : uint32_t {
    AGENT_FLAG_COLLIDE = 0x1,              // stopped by obstacles and colliding agents
    AGENT_FLAG_INVISIBLE = 0x2,            // takes no body cells: others neither see nor touch it
    AGENT_FLAG_PERSISTENT_ROTATION = 0x4,  // a rotation runs on while it moves
    AGENT_FLAG_AVOID_AT_TARGET = 0x8,      // side-steps even an obstacle covering the target
};

constexpr uint32_t AGENT_FACING_MASK = 15;
constexpr float AGENT_MIN_MOVE_SPEED = 0.01f;
constexpr float AGENT_MAX_MOVE_SPEED = 1.0f;
// Definition kinds are 1 .. AGENT_MAX_DEF_COUNT - 1.
constexpr uint32_t AGENT_MAX_DEF_COUNT = 9;
// The highest agent id: the agent tables (and the character client's, which
// has the same ceiling) hold one slot per id up to the highest created, so
// the server's message 32 with a greater id is dropped.
constexpr uint32_t AGENT_MAX_ID = 0xFFFF;

// What the simulation tells the game, by code.
enum : uint32_t {
    NOTIFY_CREATE = 0,          // synchronous copy; value: the create value
    NOTIFY_DESTROY = 1,         // synchronous copy; both records are freed right after
    NOTIFY_VALUE = 2,           // synchronous copy; other agent: itself; value: the server's
    NOTIFY_TEAM = 3,            // predicted copy; value: the new team token
    NOTIFY_MOVE_STOPPED = 4,    // predicted copy; value: the movement value
    NOTIFY_MOVE_ARRIVED = 5,    // predicted copy; other agent: the target agent or 0
    NOTIFY_ROTATE_STOPPED = 6,  // predicted copy; value: the rotation value
    NOTIFY_ROTATE_DONE = 7,     // predicted copy; value: the rotation value
};

struct AgentNotification {
    uint32_t code;           // NOTIFY_*
    uint32_t targetAgent;    // the agent the notification is about
    uint32_t targetAgentDef;
    void* targetObject;      // its game object (from the class factory)
    uint32_t otherAgent;     // 0 for none
    uint32_t otherAgentDef;
    void* otherObject;
    uint32_t value;
};

// Receives the notifications of the agents its class factory made. It may
// post and order agents; what it posts is delivered in the same delivery's
// second pass or in the next delivery.
using AgentNotifyFunc = void (*)(const AgentNotification* notification);

// Called once per agent id when its synchronous copy is created. Must set
// *func (not null) and may set *object; the visibility outputs arrive zeroed
// and must stay 0 in this client.
using AgentClassFactoryFunc = void (*)(uint32_t agent, uint32_t userValue, uint32_t serverData,
                                       AgentNotifyFunc* func, void** object,
                                       float visibilityRadius[3], uint32_t visibilityDefMask[3]);

// Stores the class factory of a definition kind (1 .. AGENT_MAX_DEF_COUNT - 1);
// its definition radius becomes 56. Game thread.
void AgentRegisterDef(uint32_t agentDef, AgentClassFactoryFunc classFactoryFunc);

// The synchronous clock: the time base of AgentTimerSet.
uint32_t AgentGetSyncTime();

// When agent names a synchronous copy: its definition kind and the game
// object its class factory returned, and 1; else 0 in both and 0. Accepts any
// id.
int AgentGetDef(uint32_t agent, uint32_t* agentDef, void** object);

// ---------------------------------------------------------------------------
// Queries on the predicted copies (what the view shows). Except
// AgentIsValid, each asserts that the agent exists.

// True when agent names a predicted copy that is not being destroyed.
bool AgentIsValid(uint32_t agent);
// Where the agent is at the local clock.
AgentPoint AgentGetPoint(uint32_t agent);
MathVec2 AgentGetPosition(uint32_t agent);
// The unit facing vector (mid-turn: at the local clock).
MathVec2 AgentGetDirection(uint32_t agent);
// Units per second; (0, 0) while standing.
MathVec2 AgentGetVelocity(uint32_t agent);
uint32_t AgentGetTeamToken(uint32_t agent);

// ---------------------------------------------------------------------------
// Local orders for the agent the player controls: they move its predicted
// copy at once, and the agent keeps its own facing and turns against the
// server's until its prediction is thrown away.

// Walks to targetPoint at moveSpeed (AGENT_MIN_MOVE_SPEED .. AGENT_MAX_MOVE_
// SPEED) with a facing mode; value comes back with the movement's end
// notification. Returns the delay of the agent's next event (0: none).
uint32_t AgentMoveToPoint(uint32_t agent, const AgentPoint& targetPoint, float moveSpeed,
                          uint32_t facingMode, uint32_t value);
// Turns to targetAngle (-PI .. PI, or +-infinity to spin without end) at
// rotationRate radians per second (> 0, held within PI/100 .. 20 PI).
void AgentRotateTo(uint32_t agent, float targetAngle, float rotationRate, uint32_t value);
// Faces along vector by a facing mode (0 .. AGENT_FACING_MASK).
void AgentSetFacing(uint32_t agent, MathVec2 vector, uint32_t facingMode);
void AgentStopMovement(uint32_t agent, uint32_t value);
void AgentStopRotation(uint32_t agent, uint32_t value);
// Forgets that the player moved the agent locally.
void AgentTrackerReset(uint32_t agent);
// Throws every prediction away: each predicted copy is set again from its
// synchronous copy (the controlled agent keeps its turn).
void AgentResyncAll();

// ---------------------------------------------------------------------------
// Timers on the world clocks. Agents are timers; other modules (item timers,
// cinematic commands) derive their own and run them on the synchronous clock.

class AgentTimer;
class AgentTimerQueue;

// A timer's place in its queue: the due time, then the tie key (smaller
// unsigned key first).
class AgentTimerPriority : public TPriority<AgentTimer, AgentTimerPriority> {
public:
    bool IsPriorityHigher(const AgentTimerPriority& other) const {
        const int32_t diff = (int32_t)(m_due - other.m_due);
        if (diff)
            return diff < 0;
        return m_tieKey < other.m_tieKey;
    }

    uint32_t m_due = 0;     // ms of the queue's clock
    uint32_t m_tieKey = 0;  // orders timers due together
};

class AgentTimer {
public:
    explicit AgentTimer(uint32_t tieKey = 0) { m_priority.m_tieKey = tieKey; }
    AgentTimer(const AgentTimer&) = delete;
    AgentTimer& operator=(const AgentTimer&) = delete;
    // Leaves its queue when queued.
    virtual ~AgentTimer();

    // Runs when the timer falls due (GetTargetMs() is the queue's time). The
    // timer is still queued: it must set itself again (AgentTimerSet) or
    // leave its queue (AgentTimerQueueRemove).
    virtual void TimerEvent() = 0;

    bool IsLinked() const { return m_priority.IsLinked(); }
    uint32_t GetTargetMs() const { return m_priority.m_due; }
    uint32_t GetTieKey() const { return m_priority.m_tieKey; }
    // The queue it is in, or null; its position in that queue's heap.
    AgentTimerQueue* GetQueue() const { return m_queue; }
    unsigned GetHeapPosition() const { return m_priority.GetIndex(); }

private:
    friend class AgentTimerQueue;
    AgentTimerQueue* m_queue = nullptr;  // null while not queued
    AgentTimerPriority m_priority;
    uint32_t m_instant = 0;       // the queue's instant of the firings counted below
    uint32_t m_instantFires = 0;  // firings at that instant
};

// Sets a timer's due time (ms of the synchronous clock, not before it). A
// timer in no queue joins the synchronous world's queue; a queued one moves
// within its own queue. Game thread.
void AgentTimerSet(AgentTimer* timer, uint32_t dueMs);

// Takes the timer at heapPosition out of queue (the values of its
// GetQueue and GetHeapPosition). Game thread.
void AgentTimerQueueRemove(AgentTimerQueue* queue, unsigned heapPosition);
