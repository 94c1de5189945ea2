// The agent simulation's own header: the agent context, the two worlds, the
// agent record, the timer queues and the notification state. Only the files
// of engine/agent include it.
//
// Everything here runs on the thread whose property context holds the agent
// context (the game thread); nothing is locked.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "engine/agent/agent.h"

struct AgentContext;

constexpr float AGENT_PI = 3.14159265f;
constexpr float AGENT_TWO_PI = 6.28318531f;
// Width of a cell of the agents' cell maps, in world units.
constexpr float AGENT_CELL_SIZE = 2048.0f;
// Internal flag bits, kept by AgentSetFlags.
enum : uint32_t {
    INTERNAL_FLAG_MASK = 0x3f0000,
    INTERNAL_FLAG_DESTROYING = 0x10000,      // waits for its destroy notification to be freed
    INTERNAL_FLAG_IN_WORLD = 0x20000,        // has a valid point and is placed in the cells
    INTERNAL_FLAG_SEGMENT = 0x40000,         // the segment point is a way point short of the target
    INTERNAL_FLAG_MOVEMENT_STALE = 0x80000,  // speed or facing changed since the last plan
};
// The longest delay a timer may be set ahead: movement ends further away are
// not scheduled, and an endless spin reports its end after this long.
constexpr uint32_t AGENT_MAX_EVENT_DELAY = 0x1FFFFFFF;
// The longest move or rotation (ms) the float-to-unsigned conversion takes.
constexpr float AGENT_MAX_DURATION_MS = (float)0x3FFFFF;
// When one timer has fired this many times at one instant (re-queued for
// the same instant again and again), its queue is in its error state: no
// timer may then be set for that instant. Distinct timers due together (any
// number of agents) do not count towards it.
constexpr uint32_t AGENT_ERROR_REPS_AT_TIME = 3072;

// A stored time: a computed 0 becomes 1, since 0 means "none".
inline uint32_t IAgentTime(uint32_t time) {
    return time ? time : 1;
}

// ---------------------------------------------------------------------------
// Timer queues (agenttimer.cpp).

class AgentTimerQueue {
public:
    AgentTimerQueue();
    ~AgentTimerQueue();
    AgentTimerQueue(const AgentTimerQueue&) = delete;
    AgentTimerQueue& operator=(const AgentTimerQueue&) = delete;

    // The context whose notifications an advance delivers; null for none.
    void SetContext(AgentContext* context) { m_context = context; }

    // Queues a timer that is in no queue, due at its GetTargetMs (not before
    // the queue's time). Returns the delay from the queue's time.
    uint32_t Insert(AgentTimer* timer);
    // Takes out the timer at a heap position.
    void Remove(unsigned heapPosition);
    // Sets a timer due at dueMs: queued timers move within this queue, others
    // join it.
    uint32_t Set(AgentTimer* timer, uint32_t dueMs);
    // Moves the clock to `time`, keeping every queued timer's delay.
    void SetTime(uint32_t time);
    // Advances the clock by elapsedMs, firing every timer that falls due (in
    // due order, ties by tie key) and delivering notifications before and
    // between them. Returns the ms until the next due timer, -1 when none.
    int Advance(uint32_t elapsedMs);

    uint32_t GetTime() const { return m_time; }
    unsigned Count() const { return m_heap.Count(); }
    AgentTimer* Top() const { return m_heap.Top(); }
    // The heap's entry at index (< Count()), for checks of its order.
    AgentTimer* At(unsigned index) const { return m_heap[index]; }
    bool IsErrorRepsAtTime() const { return m_errorRepsAtTime != 0; }
    // Timer events fired so far (for the benchmark's figures).
    uint64_t Fired() const { return m_fired; }

private:
    // Counts a firing of the timer at the current instant; returns how many
    // it has had there.
    uint32_t CountFire(AgentTimer* timer);

    uint32_t m_advancing = 0;        // set while an advance runs
    uint32_t m_errorRepsAtTime = 0;  // a timer fired 3072 times or more at this instant
    uint32_t m_instant = 0;          // changes whenever the clock moves or an advance begins
    TPriQueue<AgentTimer, AgentTimerPriority> m_heap;
    uint32_t m_time = 0;             // the world clock
    AgentContext* m_context = nullptr;
    uint64_t m_fired = 0;
};

// ---------------------------------------------------------------------------
// Notifications (agenttimer.cpp).

struct AgentNotifyRecord {
    AgentNotifyFunc func;
    AgentNotification notification;
};

struct AgentNotifyEntry {
    AgentNotifyFunc func;  // null when the id has no registration
    void* object;
};

struct AgentNotifyQueue {
    uint32_t current = 0;                  // the queue that posts go to
    TArray<AgentNotifyEntry> entries;      // indexed by agent id
    TArray<AgentNotifyRecord> queue[2];
    bool IsEmpty() const { return !queue[0].Count() && !queue[1].Count(); }
};

class Agent;

void IAgentNotifyRegister(AgentContext* context, uint32_t agent, AgentNotifyFunc func,
                          void* object);
void IAgentNotifyUnregister(AgentContext* context, uint32_t agent);
// Queues a notification about `agent` (other: null for none); dropped when
// the synchronous copy of either is being destroyed.
void IAgentNotifyPost(AgentContext* context, uint32_t code, const Agent* agent,
                      const Agent* other, uint32_t value);
// Runs the pending notifications (at most two passes) and frees the records
// of destroyed agents.
void IAgentNotifyDeliver(AgentContext* context);

// ---------------------------------------------------------------------------
// The cell map of a world. The grid rectangle in cells (end exclusive); the
// cells themselves belong to the contact code.

struct AgentCellDims {
    int8_t x0, y0, x1, y1;
};

// Link 0 enters each placed, visible agent's body in the cells its circle
// may touch; link 1 its visibility extent (the body in this client).
constexpr unsigned AGENT_CELL_LINKS = 2;

struct AgentCellMap {
    AgentCellDims m_dims;
    // Per link, (x1 - x0) x (y1 - y0) cells in rows by y then x; a cell is
    // the set of agent ids entered in it.
    TArray<CBitArray> m_cells[AGENT_CELL_LINKS];

    // Asserts that the point lies inside the grid rectangle.
    void CheckPoint(const AgentPoint& point) const;
    // Sets the grid rectangle (before any agent is placed).
    void Resize(const AgentCellDims& dims);
    // Moves the agent's entry of a link from the stored rectangle to `rect`
    // (clamped into the grid) and stores it there; false when nothing changed.
    bool Relink(unsigned link, uint32_t agent, AgentCellDims* stored, AgentCellDims rect);
    // The agents entered in any cell of `rect` (clamped into the grid).
    void Query(CBitArray* result, unsigned link, AgentCellDims rect) const;
};

// ---------------------------------------------------------------------------
// The agent record: one per agent and world.

class Agent : public AgentTimer {
public:
    explicit Agent(uint32_t agent) : AgentTimer(agent) {}
    ~Agent() override;

    // The event dispatcher: segment and rotation ends, cell, obstacle and
    // contact events, then the next schedule.
    void TimerEvent() override;

    uint32_t GetId() const { return GetTieKey(); }
    bool IsMoving() const { return m_timeStopMovement != 0; }
    bool IsRotating() const { return m_timeStopRotation != 0; }
    bool IsInWorld() const { return (m_flags & INTERNAL_FLAG_IN_WORLD) != 0; }
    // The clock of the agent's world.
    uint32_t Now() const;

    // State at a time of the agent's clock, in closed form.
    AgentPoint PositionAt(uint32_t time) const;
    AgentPoint PointAt(uint32_t time) const;
    float AngleAt(uint32_t time);
    // The cached angle, computed from the facing vector when it is unknown.
    float CachedAngle();
    void BringToNow();

    // Operations; Agent motion (agentmotion.cpp).
    // Returns the delay of the next event (0 when none is scheduled).
    uint32_t PlanMove(const AgentPoint& target, uint32_t targetAgent, int32_t plane);
    void StartSegment(const AgentPoint& segmentPoint, bool intermediate, bool turnFacing);
    void StartRotation(float targetAngle, float rotationRate);
    void StopMovement();
    void StopRotation();
    void StopAtPoint(const AgentPoint& point);
    void Teleport(const AgentPoint& point);
    void SetFacing(MathVec2 direction, uint32_t facingMode);
    void SetFlags(uint32_t flags);
    void SetMaxSpeed(float maxSpeed);
    void SetMoveSpeedAndFacing(float moveSpeed, uint32_t facingMode);
    void SetUserValue(uint32_t value) { m_userValue = value; }
    void SetTeamToken(uint32_t token);
    // Schedules the next event at or after `time`; returns its delay, 0 when
    // the agent has no event and left its queue.
    uint32_t Reschedule(uint32_t time);

    // Cells, obstacles and contacts (agentcells.cpp).
    // The radius of the body the cells and the step check use: half the
    // definition radius beyond the bounding radius.
    float BodyRadius() const;
    bool PlaceInCells(uint32_t time, const AgentPoint& point);
    bool UpdateObstacleEvent(uint32_t time, const AgentPoint& point);
    bool UpdateContactEvents(uint32_t time, const AgentPoint& point, bool recalcAll,
                             bool includeReceding);
    void UpdateNeighbours(uint32_t time, const AgentPoint& point, bool recalcAll,
                          bool includeReceding);
    // Whether a step from p towards candidate is free of the agents around
    // and of path-map obstacles (side-steps, and the tracker's check of the
    // server's moves).
    bool StepCheck(const AgentPoint& p, const AgentPoint& candidate);
    // A point beside an obstacle or agent centred at c (reach squared) that
    // the move can side-step to, or the invalid point.
    AgentPoint SideStepPoint(const AgentPoint& p, MathVec2 c, float reachSq);

    uint32_t m_createValue = 0;  // delivered with NOTIFY_CREATE
    uint32_t m_userValue = 0;    // the character, gadget or item number
    uint32_t m_agentDef = 0;     // 1 .. AGENT_MAX_DEF_COUNT - 1
    uint32_t m_flags = 0;        // AGENT_FLAG_* and INTERNAL_FLAG_*
    uint32_t m_world = 0;        // AGENT_WORLD_*
    TArray<Agent*> m_bindSourceArray;  // agents bound to this one (none in this client)
    Agent* m_bindTarget = nullptr;     // the agent this one is bound to
    uint32_t m_timeCellEvent = 0;      // next cell-border crossing
    uint32_t m_timeObstacleEvent = 0;  // next obstacle on the move
    uint32_t m_timeRadiusEvent = 0;    // next contact with another agent
    uint32_t m_timeStopMovement = 0;   // reaching the segment point; 0 while standing
    uint32_t m_timeStopRotation = 0;   // end of the rotation; 0 while not rotating
    uint32_t m_movementValue = 0;      // returned with notifications 4 and 5
    uint32_t m_rotationValue = 0;      // returned with notifications 6 and 7
    uint32_t m_pointTime = 0;          // when m_point, velocity and angle were current
    float m_maxSpeed = 0;              // units per second
    float m_moveSpeed = 0;             // fraction of the maximum speed
    uint32_t m_avoidanceCount = 0;     // side-steps on the current move
    AgentPoint m_lastOnPathPoint{};    // the latest m_point that lay on a path map
    AgentPoint m_point{};              // where the agent was at m_pointTime
    AgentPoint m_segmentPoint{};       // the end of the segment being walked
    uint32_t m_targetAgent = 0;        // the agent being walked to, 0 for none
    AgentPoint m_targetPoint{};        // the destination of the move
    MathVec2 m_velocity{};             // units per second
    float m_angle = 0;                 // radians at m_pointTime; +inf: from m_facing
    MathVec2 m_facing{};               // unit facing vector
    uint32_t m_facingMode = 0;         // how facing follows travel (0..15)
    float m_rotationRate = 0;          // radians per second
    float m_targetAngle = 0;           // radians; +-inf for an endless spin
    float m_boundingRadius = 0;
    // Visibility rings: inert in this client (no agent has one).
    uint32_t m_visibilityDefMask[2] = {};
    float m_visibilityRadius[2] = {};
    uint32_t m_visibilityRadiusCount = 0;
    uint32_t m_teamToken = 0;          // agents with the same non-zero token belong together
    float m_teamRadius = 0;            // radius between team mates, <= m_boundingRadius
    AgentCellDims m_cellRect[2] = {};  // cells of links 0 and 1, all 0 when not placed
    // Neighbour sets of the visibility rings: stay empty in this client.
    CBitArray m_ringSets[3];
    uint32_t m_initialFacingMode = 0;
    uint32_t m_initialFlags = 0;
    float m_initialMoveSpeed = 0;
};

// What creates an agent record (message 32 and the tests).
struct AgentCreateParams {
    uint32_t agent;
    uint32_t createValue;
    uint32_t agentDef;
    uint32_t userValue;
    uint32_t flags;       // public bits
    uint32_t serverData;  // passed to the class factory
    AgentPoint point;     // invalid: the agent stays unplaced
    MathVec2 facing;
    uint32_t facingMode;
    float maxSpeed;
    float moveSpeed;
    float boundingRadius;
    uint32_t teamToken;
    float teamRadius;
    uint32_t timeStopMovement;  // 0: standing
    uint32_t timeStopRotation;  // 0: not rotating
    uint32_t pointTime;
    uint32_t avoidanceCount;
    MathVec2 velocity;
    AgentPoint targetPoint;
    uint32_t targetAgent;
    AgentPoint segmentPoint;
};

// ---------------------------------------------------------------------------
// The context (agentcontext.cpp).

struct AgentDefRow {
    AgentClassFactoryFunc classFactoryFunc;  // null until registered
    uint32_t reserved;
    float radius;                            // 56 once registered
};

struct AgentWorld {
    TArray<Agent*> agentArray;  // indexed by agent id; null slots
    // Visibility-ring matrix: empty in this client (no agent has a ring).
    CBitArray ringMatrix;
    AgentCellMap cellMap;
    AgentTimerQueue timerQueue;  // its time is the world's clock
};

// The movement tracker: which predicted copies the player moves locally, the
// recent movement of every agent (the server's for the others, the
// prediction's for those), the clock smoothing's state and the connection of
// the stall reports.

// One recorded movement: where the agent was at `time` and how it moved on
// from there. An agent's entries form a list from newest to oldest.
struct AgentHistory {
    uint32_t time;         // ms of the recorded world's clock
    AgentHistory* older;   // null: the oldest still kept
    AgentPoint point;
    MathVec2 velocity;     // units per second; (0, 0): standing
    float maxSpeed;
    float moveSpeed;
    uint32_t facingMode;
};

// Entries live in blocks that are recycled whole, oldest first.
constexpr unsigned AGENT_HISTORY_BLOCK_ENTRIES = 256;
struct AgentHistoryBlock {
    uint32_t count;
    AgentHistory entries[AGENT_HISTORY_BLOCK_ENTRIES];
};

struct AgentTrackerState {
    uint32_t clientControlled;  // the player gave the agent a local order
    AgentHistory* history;      // the newest entry, or null
    AgentPoint lastDestination; // the segment point of the last recorded movement
    uint32_t lastEndTime;       // when that movement ends (the record time when standing)
};

struct AgentTracker {
    uint32_t m_agentCount;        // registered records of either world
    uint32_t rateRemainder;       // 0..31: the smoothing's fraction of a millisecond
    TArray<AgentHistoryBlock*> blocks;  // oldest block first
    uint32_t controlledAgent;     // the last agent marked client controlled, 0 for none
    uint32_t previousLag;         // the clock lag at the last update
    void* sink;                   // the connection of the stall reports, or null
    uint32_t passes;              // tracker passes run (every update runs one)
    TArray<AgentTrackerState> states;  // indexed by agent id
};

struct AgentContext {
    CBitArray queryScratch;      // cell queries while planning side-steps
    uint32_t apiClearing;        // non-zero while AgentClear runs
    AgentDefRow def[AGENT_MAX_DEF_COUNT];
    CBitArray contactScratch;    // cell queries while contacts are recomputed
    AgentNotifyQueue notifyQueue;
    AgentWorld world[AGENT_WORLDS];
    MathRect worldDims;          // the map rectangle grown by 1024 on every side
    int32_t clockDrift;          // synchronous minus local clock at the last clock message
    uint32_t clockLag;           // local update ms since the last clock message
    uint32_t syncWarningDisabled;
    AgentTracker tracker;
    uint32_t worldRectLogged;    // the world rectangle was held to the cells once

};

// The calling thread's agent context (asserts that there is one).
AgentContext* IAgentGetContext();
// Sets the world rectangle (the map's, grown by 1024 on every side) and the
// grid rectangle of both worlds' cell maps.
void IAgentSetWorldDims(AgentContext* context, const float mapRect[4]);
// Asserts that a position lies inside the world rectangle.
void IAgentCheckPosition(const AgentContext* context, const AgentPoint& point);
// The record of an id in a world, or null.
Agent* IAgentFind(AgentContext* context, uint32_t world, uint32_t agent);

// Creates a record in a world (the class factory and NOTIFY_CREATE in the
// synchronous world) and schedules its first event.
Agent* IAgentCreate(AgentContext* context, uint32_t world, const AgentCreateParams& params);
// Marks the agent destroyed and takes it out of the world; the record is
// freed when NOTIFY_DESTROY is delivered.
void IAgentDestroy(Agent* agent);
// Frees a destroyed record (at delivery of NOTIFY_DESTROY).
void IAgentDelete(Agent* agent);

// The movement tracker (agenttracker.cpp). Register and unregister follow
// every record of either world.
void IAgentTrackerRegister(AgentContext* context, uint32_t agent);
void IAgentTrackerUnregister(AgentContext* context, uint32_t agent);
// The player gave the agent a local order.
void IAgentTrackerMarkControlled(AgentContext* context, uint32_t agent);
// Forgets the local orders of the agent.
void IAgentTrackerForget(AgentContext* context, uint32_t agent);
// Frees the movement history (the context's end).
void IAgentTrackerFree(AgentContext* context);
// True when the predicted copy keeps its own facing and turns: the agent is
// client controlled or the controlled agent.
bool IAgentTrackerIsReserved(const AgentContext* context, uint32_t agent);
// After every segment start, stop and teleport of a record.
void IAgentTrackerMovementChanged(AgentContext* context, Agent* agent);
// Steers the predicted copies along the server's movement, at the local
// clock now (every AgentUpdate, before the local world advances).
void IAgentTrackerPass(AgentContext* context, uint32_t now);

// The map's path queries as the agents ask them (agentmapquery.cpp; the
// slots of AgentSetMapQueries, or their neutral answers).
float IAgentQueryObstacle(const AgentPoint& start, MathVec2 velocity, float radius,
                          const MathRect& bounds, MathVec2* center, float* obstacleRadius);
bool IAgentIsPointOnPath(const AgentPoint& point);
unsigned IAgentWalkDir(const AgentPoint& start, MathVec2 direction, AgentPoint* points,
                       unsigned maxPoints);
unsigned IAgentFindPathTo(const AgentPoint& start, const AgentPoint& goal, float radius,
                          AgentPoint* points, unsigned maxPoints);
// The walking distance between two points, at most limit + 1 (also when
// there is no route). The straight distance answers when straight is set or
// the points lie within 1 unit on one plane; a straight distance beyond the
// limit answers limit + 1 without asking the map, since no walk is shorter.
float IAgentPathDistance(const AgentPoint& from, const AgentPoint& to, float limit, bool straight);

// Sets the predicted copy of agent from its synchronous copy; keepRotation:
// a move planned for it does not end its rotation (agentapi.cpp).
void IAgentResync(AgentContext* context, uint32_t agent, bool keepRotation);
