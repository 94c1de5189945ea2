// The agent context in property slot 2: created with every property context,
// destroyed with it; the world rectangle, the definition table and the lookup
// of records by id.
#include <cmath>

#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "engine/agent/agent_int.h"

namespace {

// The property system holds the only pointer to the result and later hands it to ContextDestroy,
// so the two must agree on the type behind the void pointer.
void* ContextCreate() {
    AgentContext* context = new AgentContext{};
    context->queryScratch.SetChunkSize(64);
    context->contactScratch.SetChunkSize(64);
    context->notifyQueue.entries.SetChunkSize(21);
    context->notifyQueue.queue[0].SetChunkSize(7);
    context->notifyQueue.queue[1].SetChunkSize(7);
    context->tracker.states.SetChunkSize(9);
    for (AgentWorld& world : context->world) {
        world.agentArray.SetChunkSize(64);
        world.ringMatrix.SetChunkSize(64);
        // Each queue keeps a pointer to the context that contains it, so the context must stay at
        // this address for its whole life.
        world.timerQueue.SetContext(context);
    }
    return context;
}

// AgentClear removes the agents before a context goes; records still present
// here belong to no one any more and are freed without notifications.
void ContextDestroy(void* state) {
    AgentContext* context = static_cast<AgentContext*>(state);
    if (!context)
        return;
    IAgentTrackerFree(context);
    for (AgentWorld& world : context->world) {
        // Slots are indexed by agent id and may be null; deleting a null pointer does nothing, so
        // gaps need no test.
        for (unsigned i = 0; i < world.agentArray.Count(); ++i) {
            delete world.agentArray[i];
            world.agentArray[i] = nullptr;
        }
    }
    delete context;
}

// These constants exist for their initialisers, which register both procedures during static
// initialisation.
const int s_createSlot = PropSetCreateProc(PROP_SLOT_AGENT, ContextCreate);
const int s_destroySlot = PropSetDestroyProc(PROP_SLOT_AGENT, ContextDestroy);

}  // namespace

// The result depends on the current property context, so definitions, worlds and clocks reached
// through it belong to that context alone.
AgentContext* IAgentGetContext() {
    (void)s_createSlot;
    (void)s_destroySlot;
    AgentContext* context = static_cast<AgentContext*>(PropGet(PROP_SLOT_AGENT));
    ASSERT(context);
    return context;
}

AgentPoint AgentInvalidPoint() {
    return AgentPoint{{HUGE_VALF, HUGE_VALF}, 0, 0};
}

// Only a point with both coordinates at positive infinity counts as invalid; one infinite
// coordinate is not enough.
bool AgentPointIsValid(const AgentPoint& point) {
    return !(point.position.x == HUGE_VALF && point.position.y == HUGE_VALF);
}

// Takes the map as x0, y0, x1, y1 and widens it by 1024, half a cell, on each side. A map of
// 0..6144 becomes -1024..7168, which gives cells -1 up to but not including 4.
void IAgentSetWorldDims(AgentContext* context, const float mapRect[4]) {
    MathRect dims{mapRect[0] - 1024.0f, mapRect[1] - 1024.0f, mapRect[2] + 1024.0f,
                  mapRect[3] + 1024.0f};
    // Cell coordinates are signed bytes: a world beyond -128..127 cells (or
    // no rectangle at all) is held to the cells that can be named, and so is
    // the world rectangle, so that every position the agents accept has its
    // cells.
    constexpr float LOWEST = -128.0f * AGENT_CELL_SIZE;
    // The exclusive upper cell is floor + 1, so an edge at 126 cells gives 127, the largest signed
    // byte; an edge at 127 would overflow.
    constexpr float HIGHEST = 126.0f * AGENT_CELL_SIZE;
    bool clamped = false;
    // NaN is the one value unequal to itself and takes the fallback; infinities fall to the range
    // limits.
    auto hold = [&](float* value, float fallback) {
        const float held = !(*value == *value) ? fallback
                           : *value < LOWEST   ? LOWEST
                           : *value > HIGHEST  ? HIGHEST
                                               : *value;
        if (held != *value || !(*value == *value))
            clamped = true;
        *value = held;
    };
    hold(&dims.x0, LOWEST);
    hold(&dims.y0, LOWEST);
    hold(&dims.x1, HIGHEST);
    hold(&dims.y1, HIGHEST);
    // Runs after the holds, so no NaN can slip through these comparisons. An inverted rectangle
    // opens the whole range, while one of zero width is kept.
    if (dims.x1 < dims.x0 || dims.y1 < dims.y0) {
        dims = MathRect{LOWEST, LOWEST, HIGHEST, HIGHEST};
        clamped = true;
    }
    // The flag lives in the context, so later rectangles are still held but no longer logged.
    if (clamped && !context->worldRectLogged) {
        context->worldRectLogged = 1;
        LogMsgA(LOG_WARNING,
                "Agent world (%g, %g, %g, %g) held to (%g, %g, %g, %g): cells are signed bytes",
                (double)mapRect[0] - 1024.0, (double)mapRect[1] - 1024.0,
                (double)mapRect[2] + 1024.0, (double)mapRect[3] + 1024.0, (double)dims.x0,
                (double)dims.y0, (double)dims.x1, (double)dims.y1);
    }
    context->worldDims = dims;
    // Floor, not truncation, puts -1024 in cell -1 instead of 0. The + 1 makes the upper bound
    // exclusive while a position exactly on the upper edge still has a cell.
    const AgentCellDims cells{(int8_t)(int)std::floor(dims.x0 / AGENT_CELL_SIZE),
                              (int8_t)(int)std::floor(dims.y0 / AGENT_CELL_SIZE),
                              (int8_t)((int)std::floor(dims.x1 / AGENT_CELL_SIZE) + 1),
                              (int8_t)((int)std::floor(dims.y1 / AGENT_CELL_SIZE) + 1)};
    for (AgentWorld& world : context->world)
        world.cellMap.Resize(cells);
}

void IAgentCheckPosition(const AgentContext* context, const AgentPoint& point) {
    const MathVec2& pos = point.position;
    const MathRect& worldDims = context->worldDims;
    ASSERT(pos.x >= worldDims.x0);
    ASSERT(pos.y >= worldDims.y0);
    ASSERT(pos.x <= worldDims.x1);
    ASSERT(pos.y <= worldDims.y1);
}

// Looser than IAgentCheckPosition, since it tests whole cells: a world of -1024..7168 passes
// -2048..8192 here.
void AgentCellMap::CheckPoint(const AgentPoint& point) const {
    constexpr float CELL_SIZE = AGENT_CELL_SIZE;
    ASSERT(point.position.x >= m_dims.x0 * CELL_SIZE);
    ASSERT(point.position.x <= m_dims.x1 * CELL_SIZE);
    ASSERT(point.position.y >= m_dims.y0 * CELL_SIZE);
    ASSERT(point.position.y <= m_dims.y1 * CELL_SIZE);
}

// The id is the array index, so an id past the end and an empty slot both give null. The world
// index is not checked.
Agent* IAgentFind(AgentContext* context, uint32_t world, uint32_t agent) {
    const TArray<Agent*>& array = context->world[world].agentArray;
    return agent < array.Count() ? array[agent] : nullptr;
}

// Id 0 is not allowed. Registering an id again replaces the whole row, including its radius of 56.
void AgentRegisterDef(uint32_t agentDef, AgentClassFactoryFunc classFactoryFunc) {
    AgentContext* context = IAgentGetContext();
    ASSERT(agentDef);
    ASSERT(agentDef < AGENT_MAX_DEF_COUNT);
    context->def[agentDef] = AgentDefRow{classFactoryFunc, 0, 56.0f};
}

uint32_t AgentGetSyncTime() {
    return IAgentGetContext()->world[AGENT_WORLD_SYNC].timerQueue.GetTime();
}
