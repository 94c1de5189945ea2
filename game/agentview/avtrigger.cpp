// The trigger clock: a min-heap of triggers on their fire time, advanced once
// per frame; and the spare pools of actions, effects and triggers.
#include <atomic>
#include <new>
#include <thread>

#include "base/os/oserr.h"
#include "base/rtl/spare.h"
#include "game/agentview/avagent.h"
#include "game/agentview/avghost.h"
#include "game/agentview/avint.h"
#include "game/agentview/avmanager.h"

using IAgentView::ActionChar;
using IAgentView::CTrigger;
using IAgentView::EffectChar;

namespace {

// Queues triggers by fire time and runs the due ones as AvTriggerUpdate advances the clock;
// actions and effects use only the pools and counters of the same state. A trigger leaves by the
// update, by AvTriggerFire or by AvTriggerDestroy, and the first two run it before it is freed.
// Calls that create, advance, fire or destroy must stay on one thread, claimed by the first of
// them.
struct AvTriggerState {
    TPriQueue<CTrigger, IAgentView::CTriggerPriority> queue;
    double clock = 0;
    CTrigger* firing = nullptr;
    CSpareAlloc triggerPool;
    CSpareAlloc actionPool;
    CSpareAlloc effectPool;
    unsigned actionsInUse = 0;
    unsigned effectsInUse = 0;
    unsigned triggersInUse = 0;
    AvTriggerState() {
        queue.SetLinkOffset(PriorityLinkOffset(&CTrigger::m_queueNode));
    }
};

AvTriggerState& AvTrig() {
    static AvTriggerState* state = new AvTriggerState;  // lives to the end of the process
    return *state;
}

std::atomic<std::thread::id> s_avTriggerThread{std::thread::id()};

void AvTriggerCheckThread() {
    const std::thread::id self = std::this_thread::get_id();
    std::thread::id none;
    // The first caller finds the empty id and claims the clock for its thread. Later the exchange
    // fails and writes the stored owner into none, which the assertion then compares with the
    // caller.
    if (s_avTriggerThread.compare_exchange_strong(none, self))
        return;
    ASSERT_TEXT(none == self, "game thread");
}

CTrigger* AvTriggerNew(uint32_t type, float delay, void* value, void* object) {
    AvTriggerCheckThread();
    AvTriggerState& t = AvTrig();
    CTrigger* trigger = new (t.triggerPool.Alloc(sizeof(CTrigger), "IAgentView::CTrigger")) CTrigger;
    ++t.triggersInUse;
    trigger->m_type = type;
    trigger->m_value = value;
    trigger->m_object = object;
    // Fire times are absolute: at clock 12.5 a delay of 0.5 gives 13.0, so advancing the clock
    // never touches queued triggers.
    trigger->m_queueNode.m_time = t.clock + (double)delay;
    t.queue.Insert(trigger);
    return trigger;
}

// Out of the queue and its owner's list, its actions unlinked, freed.
void AvTriggerFree(CTrigger* trigger) {
    AvTriggerState& t = AvTrig();
    // A trigger destroyed by its own handler has already left the queue when it gets here.
    if (trigger->m_queueNode.IsLinked())
        t.queue.Remove(trigger);
    trigger->m_ownerLink.Unlink();
    // The actions are only detached, not freed; whoever allocated them still has to call
    // AvActionFree.
    trigger->m_actions.UnlinkAll();
    trigger->~CTrigger();
    t.triggerPool.Free(trigger);
    --t.triggersInUse;
}

void AvTriggerRun(CTrigger* trigger) {
    AvTriggerState& t = AvTrig();
    trigger->m_fired = true;
    // A handler may fire another trigger through AvTriggerFire, so the outer one is remembered and
    // restored; AvTriggerDestroy relies on this to recognise the one running.
    CTrigger* outer = t.firing;
    t.firing = trigger;
    if (trigger->m_agentId) {
        // The view is looked up at firing time, so a trigger whose agent has no view by then does
        // nothing and is freed below.
        if (CAvView* view = AvManagerFindView(trigger->m_agentId))
            view->OnTrigger(trigger);
    } else if (trigger->m_callback) {
        trigger->m_callback(trigger);
    }
    t.firing = outer;
    AvTriggerFree(trigger);
}

}  // namespace

void AvTriggerInit() {
    AvTriggerCheckThread();
    AvTrig().clock = 0;
}

void AvTriggerShutdown() {
    AvTriggerCheckThread();
    AvTriggerState& t = AvTrig();
    // Leftover triggers are freed without being run; each free takes the top out of the queue,
    // which ends the loop.
    while (CTrigger* trigger = t.queue.Top())
        AvTriggerFree(trigger);
    t.triggerPool.FreeAll();
    t.triggersInUse = 0;
}

CTrigger* AvTriggerCreate(uint32_t type, float delay, void* value, void* object, uint32_t agentId) {
    CTrigger* trigger = AvTriggerNew(type, delay, value, object);
    trigger->m_agentId = agentId;
    return trigger;
}

CTrigger* AvTriggerCreateCallback(uint32_t type, float delay, void* value, void* object,
                                  IAgentView::TriggerCallback callback) {
    CTrigger* trigger = AvTriggerNew(type, delay, value, object);
    trigger->m_callback = callback;
    return trigger;
}

void AvTriggerUpdate(float dt) {
    AvTriggerCheckThread();
    AvTriggerState& t = AvTrig();
    t.clock += dt;
    // The top is read afresh each time because a handler may add or destroy triggers. One made
    // with delay 0 by a handler is due at the current clock and runs in this same update.
    while (CTrigger* top = t.queue.Top()) {
        if (top->m_queueNode.m_time > t.clock)
            break;
        AvTriggerRun(top);
    }
}

// Runs the trigger whatever time it has left, and the pointer is dead on return.
void AvTriggerFire(CTrigger* trigger) {
    AvTriggerCheckThread();
    ASSERT(trigger);
    AvTriggerRun(trigger);
}

void AvTriggerDestroy(CTrigger* trigger) {
    AvTriggerCheckThread();
    ASSERT(trigger);
    AvTriggerState& t = AvTrig();
    if (trigger->m_queueNode.IsLinked())
        t.queue.Remove(trigger);
    trigger->m_ownerLink.Unlink();
    // The trigger being fired is freed by the one firing it.
    if (t.firing == trigger)
        return;
    AvTriggerFree(trigger);
}

double AvTriggerGetClock() {
    return AvTrig().clock;
}

unsigned AvTriggerCount() {
    return AvTrig().queue.Count();
}

// ---------------------------------------------------------------------------

ActionChar* AvActionAlloc() {
    AvTriggerState& t = AvTrig();
    ++t.actionsInUse;
    return new (t.actionPool.Alloc(sizeof(ActionChar), "IAgentView::ActionChar")) ActionChar;
}

void AvActionFree(ActionChar* action) {
    AvTriggerState& t = AvTrig();
    action->m_link.Unlink();
    action->queueLink.Unlink();
    action->sequenceLink.Unlink();
    // Attached effects are detached and stay allocated until AvEffectFree or AvPoolsClear.
    action->effects.UnlinkAll();
    action->~ActionChar();
    t.actionPool.Free(action);
    --t.actionsInUse;
}

EffectChar* AvEffectAlloc() {
    AvTriggerState& t = AvTrig();
    ++t.effectsInUse;
    return new (t.effectPool.Alloc(sizeof(EffectChar), "IAgentView::EffectChar")) EffectChar;
}

void AvEffectFree(EffectChar* effect) {
    AvTriggerState& t = AvTrig();
    effect->queueLink.Unlink();
    effect->effectLink.Unlink();
    effect->~EffectChar();
    t.effectPool.Free(effect);
    --t.effectsInUse;
}

unsigned AvActionsInUse() {
    return AvTrig().actionsInUse;
}

unsigned AvEffectsInUse() {
    return AvTrig().effectsInUse;
}

void AvPoolsClear() {
    AvTriggerState& t = AvTrig();
    t.actionPool.FreeAll();
    t.effectPool.FreeAll();
    // Records never given back one by one are dropped too, so the counts restart from zero.
    t.actionsInUse = 0;
    t.effectsInUse = 0;
}
