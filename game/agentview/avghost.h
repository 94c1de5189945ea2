// Timed triggers on the agent views' trigger clock and the record pools of
// the views' actions, effects and triggers. A trigger fires once at its time,
// into an agent's view (CAvView::OnTrigger) or into a callback. And the
// ghosts' calls. Game thread only.
#pragma once

#include <cstdint>

#include "base/rtl/list.h"
#include "base/rtl/math.h"
#include "base/rtl/priq.h"

namespace IAgentView {

class CTrigger;

// The priority of a trigger in the queue: the earlier fire time first.
class CTriggerPriority : public TPriority<CTrigger, CTriggerPriority> {
public:
    double m_time = 0;
    bool IsPriorityHigher(const CTriggerPriority& other) const { return m_time < other.m_time; }
};

struct ActionChar;

// An effect record of a character view: in its view's effect queue and,
// while attached, in its action's effect list.
struct EffectChar {
    TLink<EffectChar> queueLink;
    TLink<EffectChar> effectLink;
    uint32_t code = 0;
    uint32_t agentId = 0;
    ActionChar* action = nullptr;
    uint32_t words[6] = {};
};

// An action record: in its view's action queue (or sideline queue), in the
// global action sequence, and in the action list of the trigger it waits for
// (m_link; the ghosts' sequence changes use only that one).
struct ActionChar {
    TLink<ActionChar> m_link;
    TLink<ActionChar> queueLink;
    TLink<ActionChar> sequenceLink;
    uint32_t code = 0;
    uint32_t agentId = 0;
    uint32_t sequence = 0;
    double created = 0;  // on the trigger clock
    uint32_t words[6] = {};
    LIST_DECLARE(EffectChar, effectLink) effects;
};

using TriggerCallback = void (*)(CTrigger* trigger);

class CTrigger {
public:
    CTriggerPriority m_queueNode;
    TLink<CTrigger> m_ownerLink;
    uint32_t m_agentId = 0;
    bool m_fired = false;
    uint32_t m_type = 0;
    uint32_t m_keyA = 0;
    uint32_t m_keyB = 0;
    TriggerCallback m_callback = nullptr;
    void* m_value = nullptr;
    void* m_object = nullptr;
    LIST_DECLARE(ActionChar, m_link) m_actions;

    uint32_t GetType() const { return m_type; }
    double GetTime() const { return m_queueNode.m_time; }
};

using TriggerList = LIST_DECLARE(CTrigger, m_ownerLink);

}  // namespace IAgentView

// Trigger types of the ghosts, and the action that changes a ghost's
// sequence.
enum : uint32_t {
    TRIGGER_TYPE_GHOST_DESTROY_FINAL = 11,
    TRIGGER_TYPE_GHOST_DESTROY_START = 12,
    TRIGGER_TYPE_SEQUENCE_CHANGE = 17,
    ACTION_GHOST_CHANGE_SEQUENCE = 28,
};

// --- Triggers. The clock starts at 0 at AvTriggerInit; a trigger fires at
// clock + delay.
IAgentView::CTrigger* AvTriggerCreate(uint32_t type, float delay, void* value, void* object,
                                      uint32_t agentId);
IAgentView::CTrigger* AvTriggerCreateCallback(uint32_t type, float delay, void* value, void* object,
                                              IAgentView::TriggerCallback callback);
// Fires the trigger now and destroys it.
void AvTriggerFire(IAgentView::CTrigger* trigger);
// Takes the trigger out of the queue and its owner's list and, unless it is
// firing, frees it.
void AvTriggerDestroy(IAgentView::CTrigger* trigger);
double AvTriggerGetClock();
// The number of queued triggers.
unsigned AvTriggerCount();

// --- Record pools.
IAgentView::ActionChar* AvActionAlloc();
void AvActionFree(IAgentView::ActionChar* action);
IAgentView::EffectChar* AvEffectAlloc();
void AvEffectFree(IAgentView::EffectChar* effect);
// The records of each pool in use.
unsigned AvActionsInUse();
unsigned AvEffectsInUse();

// --- Ghosts: free-standing models in the world. A ghost of a model file at
// a point plays the sequence (index 0 when the model lacks it) for the
// duration (+infinity: until released); flags as below. Null when the
// model could not be had. A ghost that ends by itself calls its end
// callback first.
struct AvGhost;
using AvGhostEndCallback = void (*)(AvGhost* ghost);

enum : uint32_t {
    GHOST_FLAG_CENTER_ON_BODY = 0x1,
    GHOST_FLAG_NO_PRELOAD = 0x2,
    GHOST_FLAG_WATER_EFFECT = 0x8,
    GHOST_FLAG_FOLLOW_AGENT = 0x80,
};

AvGhost* AvGhostCreate(uint32_t modelFile, uint32_t sequence, float duration, const MathVec3& point, uint32_t flags);
void AvGhostRelease(AvGhost* ghost);
void AvGhostSetEndCallback(AvGhost* ghost, AvGhostEndCallback callback);
