// Buffs: per agent, the buffs on it and the buffs it maintains, each array
// sorted by buff id.
#include "game/char/charbuff.h"

#include <cstring>

#include "base/rtl/log.h"
#include "game/char/charcli_int.h"
#include "game/char/charenv.h"

namespace {

// Keeps each agent's buffs in the context's buffStates, sorted by agent, and broadcasts each
// accepted add, extension and buff removal. Adds go through FindOrCreate; the other operations
// only look an agent up through CharBuffFind, whose index after a miss is the insertion place. A
// state outlives its last buff until BuffStateRemove. Returned and broadcast record pointers point
// into the sorted arrays, so later inserts or deletes can shift what they refer to.
BuffState* CharBuffFind(uint32_t agent, unsigned* index = nullptr) {
    return ICharCliGetContext()->buffStates.SortedFind(agent, index, &BuffState::agent);
}

BuffState* FindOrCreate(uint32_t agent) {
    unsigned index;
    if (BuffState* state = CharBuffFind(agent, &index))
        return state;
    // With agents 3 and 9 present, a miss for 5 gives index 1, which keeps the order later
    // searches rely on. The result must be the table's element, since the local state ends here.
    BuffState state;
    state.agent = agent;
    TArray<BuffState>& table = ICharCliGetContext()->buffStates;
    table.Insert(index, state);
    return &table[index];
}

// Copies the bits, because the server sends the float inside a word: 0x40800000 gives 4.0f, where
// a cast would give 1082130432.0f.
float FloatOf(uint32_t bits) {
    float value;
    memcpy(&value, &bits, sizeof(value));
    return value;
}

// Adds a target record; false (logged) when the agent has the buff id.
void AddTarget(uint32_t agent, const BuffTarget& target) {
    // A refused add leaves no empty state behind: a state created here has no targets, so a
    // duplicate can only turn up in an existing one.
    BuffState* state = FindOrCreate(agent);
    unsigned index;
    if (state->targets.SortedFind(target.buffId, &index, &BuffTarget::buffId)) {
        LogMsgA(LOG_DIAGNOSTIC,
                "BuffTargetAdd (agent %d, skill %d, buffId %d): BuffId exists on agent already",
                (int)agent, (int)target.skill, (int)target.buffId);
        return;
    }
    state->targets.Insert(index, target);
    const CharBuffAddedMsg<BuffTarget> msg = {agent, &state->targets[index]};
    ICharBroadcast(CHAR_MSG_BUFF_TARGET_ADDED, &msg, sizeof(msg));
}

}  // namespace

// The state belongs to agent, the maintainer, which is the second parameter. The target's own list
// is not touched here; it changes through the BuffTarget functions.
void BuffSourceAdd(uint32_t targetAgent, uint32_t agent, uint32_t skill, uint32_t value,
                   uint32_t buffId) {
    BuffState* state = FindOrCreate(agent);
    unsigned index;
    if (state->sources.SortedFind(buffId, &index, &BuffSource::buffId)) {
        LogMsgA(LOG_DIAGNOSTIC, "BuffSourceAdd (agent %d, skill %d): BuffId exists on agent already",
                (int)agent, (int)skill);
        return;
    }
    state->sources.Insert(index, BuffSource{skill, value, buffId, targetAgent});
    const CharBuffAddedMsg<BuffSource> msg = {agent, &state->sources[index]};
    ICharBroadcast(CHAR_MSG_BUFF_SOURCE_ADDED, &msg, sizeof(msg));
}

void BuffSourceRemove(uint32_t agent, uint32_t buffId) {
    BuffState* state = CharBuffFind(agent);
    if (!state) {
        LogMsgA(LOG_DIAGNOSTIC,
                "BuffSourceRemove (agent %d, buffId %d): No BuffState exists for agent", (int)agent,
                (int)buffId);
        return;
    }
    unsigned index;
    if (!state->sources.SortedFind(buffId, &index, &BuffSource::buffId)) {
        LogMsgA(LOG_DIAGNOSTIC, "BuffSourceRemove (agent %d, buffId %d): BuffId is not on agent",
                (int)agent, (int)buffId);
        return;
    }
    // The later records must keep their order, or SortedFind would miss ids that are present.
    state->sources.DeleteOrdered(index);
    const uint32_t msg[2] = {agent, buffId};
    ICharBroadcast(CHAR_MSG_BUFF_SOURCE_REMOVED, msg, sizeof(msg));
}

// Zero duration and start time go with a maintained buff; its sourceAgent is what makes
// BuffTargetExtendTimed refuse it.
void BuffTargetAdd(uint32_t agent, uint32_t sourceAgent, uint32_t skill, uint32_t value,
                   uint32_t buffId) {
    AddTarget(agent, BuffTarget{skill, value, buffId, sourceAgent, 0.0f, 0});
}

void BuffTargetAddTimed(uint32_t agent, uint32_t skill, uint32_t value, uint32_t buffId,
                        uint32_t durationBits) {
    // Source agent 0 marks the buff as timed. Expiry is not acted on here: the record stays until
    // BuffTargetRemove or BuffStateRemove.
    AddTarget(agent, BuffTarget{skill, value, buffId, 0, FloatOf(durationBits), ICharNow()});
}

void BuffTargetExtendTimed(uint32_t agent, uint32_t value, uint32_t buffId, uint32_t durationBits) {
    BuffState* state = CharBuffFind(agent);
    if (!state) {
        LogMsgA(LOG_DIAGNOSTIC,
                "BuffTargetExtendTimed (agent %d, buffId %d): No BuffState exists for agent",
                (int)agent, (int)buffId);
        return;
    }
    BuffTarget* target = state->targets.SortedFind(buffId, nullptr, &BuffTarget::buffId);
    if (!target) {
        LogMsgA(LOG_DIAGNOSTIC,
                "BuffTargetExtendTimed (agent %d, buffId %d): BuffId not found for agent",
                (int)agent, (int)buffId);
        return;
    }
    if (target->sourceAgent) {
        LogMsgA(LOG_DIAGNOSTIC,
                "BuffTargetExtendTimed (agent %d, buffId %d): Buff is maintained by agent %d",
                (int)agent, (int)buffId, (int)target->sourceAgent);
        return;
    }
    // The new time replaces the old one: 4 s started at 5000 and extended with 10 s at 6500
    // becomes 10 s counted from 6500, with no remainder added. The value is only passed on in the
    // broadcast.
    target->duration = FloatOf(durationBits);
    target->startTime = ICharNow();
    const CharBuffExtendedMsg msg = {buffId, value, target->duration};
    ICharBroadcast(CHAR_MSG_BUFF_TARGET_EXTENDED, &msg, sizeof(msg));
}

void BuffTargetRemove(uint32_t agent, uint32_t buffId) {
    BuffState* state = CharBuffFind(agent);
    if (!state) {
        LogMsgA(LOG_DIAGNOSTIC,
                "BuffTargetRemove (agent %d, buffId %d): No BuffState exists for agent", (int)agent,
                (int)buffId);
        return;
    }
    unsigned index;
    if (!state->targets.SortedFind(buffId, &index, &BuffTarget::buffId)) {
        LogMsgA(LOG_DIAGNOSTIC, "BuffTargetRemove (agent %d, buffId %d): BuffId is not on agent",
                (int)agent, (int)buffId);
        return;
    }
    state->targets.DeleteOrdered(index);
    ICharBroadcastValue(CHAR_MSG_BUFF_TARGET_REMOVED, buffId);
}

// Drops targets and sources together, with no buff broadcasts and no log on a miss. Records of
// other agents that name this one stay.
void BuffStateRemove(uint32_t agent) {
    unsigned index;
    if (CharBuffFind(agent, &index))
        ICharCliGetContext()->buffStates.DeleteOrdered(index);
}

// The cursor is the index of the next record and moves only on a hit. Deleting the record just
// returned shifts the next one below the cursor, so the walk skips it.
const BuffSource* BuffSourceEnum(uint32_t agent, unsigned* cursor) {
    const BuffState* state = CharBuffFind(agent);
    if (!state || *cursor >= state->sources.Count())
        return nullptr;
    return &state->sources[(*cursor)++];
}

const BuffTarget* BuffTargetEnum(uint32_t agent, unsigned* cursor) {
    const BuffState* state = CharBuffFind(agent);
    if (!state || *cursor >= state->targets.Count())
        return nullptr;
    return &state->targets[(*cursor)++];
}
