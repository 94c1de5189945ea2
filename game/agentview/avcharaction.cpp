// The character view's timed actions, their triggers and the effects that
// wait for them; the global action sequence of every view with the
// callbacks that wait for it.
#include <cstring>
#include <limits>

#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "game/agentview/avchar.h"
#include "game/agentview/avcharint.h"
#include "game/agentview/avenv.h"
#include "game/agentview/avint.h"
#include "game/agentview/avmanager.h"


namespace {

// One row per trigger kind, looked up by the kind itself, so a new kind needs its row at the
// matching position.
struct AvCharTriggerKind {
    // The bits stay set in the view's animation state while an unfired trigger of the kind is in
    // its list; the cancel and fire paths check for another one before clearing them.
    uint32_t stateBits;
    // False for kinds 0, 9, 10, 11, 12, 17 and 20, which a flush destroys without running their
    // handlers.
    bool fireOnFlush;
};

// By trigger kind: the animation state bits a pending trigger sets, and
// whether a flush fires it (else cancels it).
const AvCharTriggerKind s_triggerKinds[] = {
    {0, false},   {0, true}, {0, true},  {64, true}, {256, true}, {512, true}, {0, true},  {0, true},
    {0, true},    {0, false}, {128, false}, {0, false}, {0, false}, {0, true}, {0, true},  {0, true},
    {0, true},    {0, false}, {0, true}, {0, true},  {0, false}, {0, true},
};
constexpr uint32_t AV_CHAR_TRIGGER_KINDS = sizeof(s_triggerKinds) / sizeof(s_triggerKinds[0]);
static_assert(AV_CHAR_TRIGGER_KINDS == 22, "22 trigger kinds");

// Wait flags by action code: 1 waits on an impact, 2 on a reaction, 4 the
// impact is kind 8 (else 6).
const uint8_t s_actionWaitFlags[28] = {5, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0,
                                       0, 0, 0, 5, 2, 0, 0, 0, 1, 0, 0, 0, 0, 0};

// Marks a callback entry. These entries are linked in the global sequence alone, never in a view's
// queue, so RunAction has no case for the code.
constexpr uint32_t AV_CHAR_ACTION_CALLBACK = 16;
// Limits one ExecuteActions call and also the rounds of catching up in PumpActions.
constexpr uint32_t AV_CHAR_EXECUTE_MAX = 500;
constexpr uint32_t AV_CHAR_FLUSH_ROUNDS = 100;
// Seconds the oldest queued action may wait behind a blocked view before the block is lifted by
// force.
constexpr float AV_CHAR_CONGESTION_AGE = 6.0f;
// From this age on a queue is worked off by firing triggers early, until its head is younger than
// the step below.
constexpr float AV_CHAR_CATCH_UP_AGE = 2.0f;
constexpr float AV_CHAR_CATCH_UP_STEP = 0.05f;
constexpr uint32_t AV_CHAR_MSG_COMBO = 0x1000000A;
constexpr uint32_t AV_CHAR_MSG_LEVEL = 0x10000014;
constexpr uint32_t AV_CHAR_MSG_SKILL_DONE = 0x10000024;
constexpr uint32_t AV_CHAR_MSG_SKILL_STOPPED = 0x10000026;
constexpr uint32_t AV_CHAR_MSG_SHAKE = 0x10000072;
// This bit and the next are kept in word 4 of a damage effect, above the caller's flag bits 1 and
// 2, so both sets can be tested separately.
constexpr uint32_t AV_CHAR_FATAL = 0x10000;
constexpr uint32_t AV_CHAR_REACTED = 0x20000;

// Shared by all views. The sequence holds their actions in the order posted, with callbacks in
// between, while each view also keeps its own actions in its own queues.
struct AvCharActionState {
    LIST_DECLARE(IAgentView::ActionChar, sequenceLink) sequence;
    uint32_t lastCode = 0;
    // Zero means no action was posted last, and a new effect is then free. The code beside it has
    // a meaning only while this is set.
    uint32_t lastAgent = 0;
    uint32_t attackMark = 0;
};

AvCharActionState& AvCharActions() {
    static AvCharActionState* state = new AvCharActionState;  // lives to the end of the process
    return *state;
}

uint32_t AvCharWaitFlags(uint32_t code) {
    // The array holds bytes, so its size is also its number of entries; codes past the end wait on
    // nothing.
    return code < sizeof(s_actionWaitFlags) ? s_actionWaitFlags[code] : 0;
}

uint32_t AvCharKindBits(uint32_t kind) {
    return kind < AV_CHAR_TRIGGER_KINDS ? s_triggerKinds[kind].stateBits : 0;
}

float AvCharAge(const IAgentView::ActionChar* action) {
    return (float)(AvTriggerGetClock() - action->created);
}

// Runs the callbacks at the front of the sequence and stops at the first real action. It has to be
// called whenever an action leaves the sequence, or a callback behind it would stay stuck.
void AvCharRunDueCallbacks() {
    AvCharActionState& s = AvCharActions();
    // The head is read anew each time, because a callback may itself queue or remove actions.
    while (IAgentView::ActionChar* head = s.sequence.Head()) {
        if (head->code != AV_CHAR_ACTION_CALLBACK)
            break;
        AvCharCallback callback;
        void* param;
        memcpy(&callback, &head->words[0], sizeof(callback));
        memcpy(&param, &head->words[2], sizeof(param));
        // Function and parameter are copied out and the entry freed before the call, so the
        // callback finds a sequence without itself.
        AvActionFree(head);
        callback(param);
    }
}

// The placeholder view's triggers carry no agent: they reach it here.
void AvCharPlaceholderTrigger(IAgentView::CTrigger* trigger) {
    if (CAgentChar* view = AvCharPlaceholder())
        view->OnTrigger(trigger);
}

// Returns null for a statistic other than energy or health, and the effects that use it then
// change nothing.
IAgentView::CCharStat* AvCharStatOf(IAgentView::CCharData* data, uint32_t stat) {
    if (stat == AV_CHAR_STAT_ENERGY)
        return &data->energy;
    if (stat == AV_CHAR_STAT_HEALTH)
        return &data->health;
    return nullptr;
}

float AvCharWordFloat(uint32_t word) {
    float value;
    memcpy(&value, &word, sizeof(value));
    return value;
}

// Compares addresses and never reads through the given pointer, so it may be asked about a trigger
// that has been destroyed meanwhile.
bool AvCharTriggerInList(const IAgentView::TriggerList& list, const IAgentView::CTrigger* trigger) {
    for (IAgentView::CTrigger* t = list.Head(); t; t = list.Next(t))
        if (t == trigger)
            return true;
    return false;
}

}  // namespace

// ---------------------------------------------------------------------------
// Module state.

uint32_t AvCharSequenceCount() {
    // Callback entries are counted along with the actions.
    uint32_t count = 0;
    const AvCharActionState& s = AvCharActions();
    for (IAgentView::ActionChar* a = s.sequence.Head(); a; a = s.sequence.Next(a))
        ++count;
    return count;
}

void AvCharQueueCallback(AvCharCallback callback, void* param) {
    AvCharActionState& s = AvCharActions();
    // An empty sequence means there is nothing to wait for, so the callback runs inside this call,
    // before the caller continues.
    if (!s.sequence.Head()) {
        callback(param);
        return;
    }
    IAgentView::ActionChar* action = AvActionAlloc();
    action->code = AV_CHAR_ACTION_CALLBACK;
    action->created = AvTriggerGetClock();
    static_assert(sizeof(callback) + sizeof(param) <= sizeof(action->words), "callback words");
    // The function pointer takes words 0 and 1 and the parameter words 2 and 3, enough for 8-byte
    // pointers. The reading side uses the same positions.
    memcpy(&action->words[0], &callback, sizeof(callback));
    memcpy(&action->words[2], &param, sizeof(param));
    // Linking before null appends at the end, so the callback waits for all that is in the
    // sequence now and for nothing posted later.
    s.sequence.Link(action, LIST_LINK_BEFORE, nullptr);
}

// Drops waiting callbacks without calling them.
void AvCharFreeCallbacks() {
    AvCharActionState& s = AvCharActions();
    IAgentView::ActionChar* a = s.sequence.Head();
    while (a) {
        // The successor is taken first, since the entry may be freed in the next step.
        IAgentView::ActionChar* next = s.sequence.Next(a);
        if (a->code == AV_CHAR_ACTION_CALLBACK)
            AvActionFree(a);
        a = next;
    }
    // The real actions are unlinked but not freed: they still belong to the queues of their views.
    s.sequence.UnlinkAll();
}

// Measures the head, which is the oldest entry since the sequence is in posting order. With an
// empty sequence both outputs are left untouched.
bool AvActionOldestAge(float* age, float* clock) {
    const IAgentView::ActionChar* head = AvCharActions().sequence.Head();
    if (!head)
        return false;
    *clock = (float)AvTriggerGetClock();
    *age = AvCharAge(head);
    return true;
}

void AvCharSetLastAction(uint32_t code, uint32_t agentId) {
    AvCharActions().lastCode = code;
    AvCharActions().lastAgent = agentId;
}

void AvCharClearLastAction() {
    // Clearing the agent is enough: QueueEffect looks at it first and ignores the code when it is
    // 0.
    AvCharActions().lastAgent = 0;
}

void AvCharSetAttackMark(uint32_t mark) {
    AvCharActions().attackMark = mark;
}

uint32_t AvCharTakeAttackMark() {
    const uint32_t mark = AvCharActions().attackMark;
    // Reading the mark also resets it, so one mark serves a single caller and the next gets 0.
    AvCharActions().attackMark = 0;
    return mark;
}

// ---------------------------------------------------------------------------
// Actions.

IAgentView::ActionChar* CAgentChar::QueueAction(uint32_t code) {
    // The new action is linked twice, at the end of this view's queue and at the end of the global
    // sequence. The first decides when it runs, the second which callbacks wait for it.
    IAgentView::ActionChar* action = AvActionAlloc();
    action->code = code;
    action->agentId = m_agentId;
    action->created = AvTriggerGetClock();
    m_actionQueue.Link(action, LIST_LINK_BEFORE, nullptr);
    AvCharActions().sequence.Link(action, LIST_LINK_BEFORE, nullptr);
    return action;
}

void CAgentChar::SidelineAction(IAgentView::ActionChar* action, bool leaveSequence) {
    // The action must still be in a queue, because the link used there is the one that moves to
    // the sideline queue.
    ASSERT_TEXT(action->queueLink.IsLinked(), "action->queueLink.IsLinked()");
    m_actionSidelineQueue.Link(action, LIST_LINK_BEFORE, nullptr);
    // With leaveSequence callbacks no longer wait for the action although it is unfinished; action
    // 12 uses this. The attack and skill waits pass false and hold callbacks back until they are
    // freed.
    if (leaveSequence) {
        ASSERT_TEXT(action->sequenceLink.IsLinked(), "action->sequenceLink.IsLinked()");
        action->sequenceLink.Unlink();
        AvCharRunDueCallbacks();
    }
}

// Frees an action without running its effects. They stay in the queues of their views as free
// effects, so a caller that wants them shown with the action calls ReleaseActionEffects first.
void CAgentChar::RemoveAction(IAgentView::ActionChar* action) {
    while (IAgentView::EffectChar* effect = action->effects.Head()) {
        // An effect may outlive the action, so its pointer is cleared before the action goes back
        // to the pool.
        effect->action = nullptr;
        effect->effectLink.Unlink();
    }
    AvActionFree(action);
    AvCharRunDueCallbacks();
}

// Runs the effects that waited for an action, in the queues of the views they belong to, which are
// often not this view.
void CAgentChar::ReleaseActionEffects(IAgentView::ActionChar* action) {
    while (IAgentView::EffectChar* effect = action->effects.Head()) {
        // Detached before it runs, so the queue no longer treats it as waiting and this loop moves
        // on to the next effect.
        effect->effectLink.Unlink();
        effect->action = nullptr;
        CAgentChar* view = AvCharFind(effect->agentId);
        // The target's view is gone, so the effect has nobody to show on and is simply freed.
        if (!view) {
            effect->queueLink.Unlink();
            AvEffectFree(effect);
            continue;
        }
        IAgentView::EffectChar* damage = nullptr;
        bool fatal = false;
        // Looks at the effects ahead of this one: if damage is there together with a death (18
        // with the dead bit) or a knock-down (19), the first damage is marked fatal before it
        // runs.
        for (IAgentView::EffectChar* e = view->m_effectQueue.Head(); e && e != effect; e = view->m_effectQueue.Next(e)) {
            if (e->code == 2 && !damage)
                damage = e;
            if ((e->code == 18 && (e->words[0] & AV_CHAR_STATUS_DEAD)) || e->code == 19)
                fatal = true;
        }
        if (damage && fatal)
            damage->words[4] |= AV_CHAR_FATAL;
        // Everything queued up to and including this effect runs now.
        for (;;) {
            // Keeps the order of the target's queue. With A, B and C queued and B released, A and
            // B run here even if A waits for another action; C follows in PumpEffects if it is
            // free.
            IAgentView::EffectChar* head = view->m_effectQueue.Head();
            if (!head)
                break;
            // Compared before the effect runs, since ExecuteEffect frees it.
            const bool last = head == effect;
            view->ExecuteEffect(head);
            if (last)
                break;
        }
        view->PumpEffects();
    }
}

// Ends the wait of the first queued action 12 with this key and runs its effects. Only the action
// queue is searched, not the sideline queue.
void CAgentChar::RemovePlaceholderWait(uint32_t key) {
    for (IAgentView::ActionChar* a = m_actionQueue.Head(); a; a = m_actionQueue.Next(a)) {
        if (a->code == 12 && a->words[0] == key) {
            ReleaseActionEffects(a);
            RemoveAction(a);
            // Returns at once, because the action the loop stands on has just been freed.
            return;
        }
    }
}

// ---------------------------------------------------------------------------
// Triggers.

IAgentView::CTrigger* CAgentChar::AddTrigger(float time, uint32_t kind, uint32_t a, uint32_t b) {
    m_animState |= AvCharKindBits(kind);
    // The placeholder view has agent id 0, by which a trigger could not find it, so its triggers
    // come back through a callback.
    IAgentView::CTrigger* trigger = m_agentId ? AvTriggerCreate(kind, time, nullptr, this, m_agentId)
                                  : AvTriggerCreateCallback(kind, time, nullptr, this, AvCharPlaceholderTrigger);
    trigger->m_keyA = a;
    trigger->m_keyB = b;
    m_triggerList.Link(trigger, LIST_LINK_BEFORE, nullptr);
    return trigger;
}

// Also finds a trigger that has fired but is still in the list; FindPendingTrigger leaves those
// out.
IAgentView::CTrigger* CAgentChar::FindTrigger(uint32_t kind) {
    for (IAgentView::CTrigger* t = m_triggerList.Head(); t; t = m_triggerList.Next(t))
        if (t->m_type == kind)
            return t;
    return nullptr;
}

IAgentView::CTrigger* CAgentChar::FindPendingTrigger(uint32_t kind) {
    for (IAgentView::CTrigger* t = m_triggerList.Head(); t; t = m_triggerList.Next(t))
        if (t->m_type == kind && !t->m_fired)
            return t;
    return nullptr;
}

// Destroys the unfired triggers of a kind, except those with actions attached: their actions sit
// in the sideline queue and would never be released without them.
void CAgentChar::CancelTriggers(uint32_t kind) {
    bool kept = false;
    IAgentView::CTrigger* t = m_triggerList.Head();
    while (t) {
        IAgentView::CTrigger* next = m_triggerList.Next(t);
        if (t->m_type == kind && !t->m_fired) {
            if (t->m_actions.Head())
                kept = true;
            else
                AvTriggerDestroy(t);
        }
        t = next;
    }
    // A trigger that was kept still needs its state bits, so they are cleared only when none was.
    if (!kept)
        m_animState &= ~AvCharKindBits(kind);
}

void CAgentChar::CancelFirstTrigger(uint32_t kind) {
    for (IAgentView::CTrigger* t = m_triggerList.Head(); t; t = m_triggerList.Next(t)) {
        // Passes over triggers that have fired or carry actions. At most one goes, and the loop
        // ends before the destroyed one is read again.
        if (t->m_type == kind && !t->m_fired && !t->m_actions.Head()) {
            AvTriggerDestroy(t);
            break;
        }
    }
    if (!FindPendingTrigger(kind))
        m_animState &= ~AvCharKindBits(kind);
}

void CAgentChar::AttachAction(IAgentView::CTrigger* trigger, IAgentView::ActionChar* action) {
    // An action hangs on one trigger at a time; attaching it to another moves it, which the loop
    // at the end of OnImpactTrigger relies on.
    trigger->m_actions.Link(action, LIST_LINK_BEFORE, nullptr);
}

// Brings the pending triggers to their end in list order, firing or destroying each by its kind,
// without waiting for their times.
void CAgentChar::FireTriggersUpToLast() {
    // The last trigger is fixed at the start, so triggers added by the handlers are left for the
    // next call and the loop cannot feed itself.
    IAgentView::CTrigger* end = m_triggerList.Tail();
    while (end && AvCharTriggerInList(m_triggerList, end)) {
        // Starts again from the head each time, because firing one trigger may add or destroy
        // others.
        IAgentView::CTrigger* t = m_triggerList.Head();
        while (t && t->m_fired)
            t = m_triggerList.Next(t);
        if (!t)
            break;
        // Taken while the trigger still exists; both ways below may destroy it.
        const bool last = t == end;
        const uint32_t kind = t->m_type;
        if (kind < AV_CHAR_TRIGGER_KINDS && !s_triggerKinds[kind].fireOnFlush) {
            AvTriggerDestroy(t);
            if (!FindPendingTrigger(kind))
                m_animState &= ~AvCharKindBits(kind);
        } else {
            AvTriggerFire(t);
        }
        if (last)
            break;
    }
}

// ---------------------------------------------------------------------------
// Running the queue.

void CAgentChar::WaitOnImpact(IAgentView::ActionChar* action, uint32_t waitFlags) {
    uint32_t kind;
    // Turns the flags into a trigger kind: 5 gives the impact (8), 1 the end (6), 2 the reaction
    // (7).
    if (waitFlags & 1)
        kind = (waitFlags & 4) ? 8 : 6;
    else
        kind = 7;
    // Joins a pending trigger if there is one, so a cast behind an attack waits for that attack's
    // end. Otherwise a trigger with time 0 is added, and the action does not wait for a trigger
    // that never comes.
    IAgentView::CTrigger* trigger = FindPendingTrigger(kind);
    if (!trigger)
        trigger = AddTrigger(0, kind, 0, 0);
    AttachAction(trigger, action);
    AvCharCombatEnter(this);
    SidelineAction(action, false);
    // Stops PumpActions from running later actions until trigger 6 or 7 clears the bit.
    m_animState |= AV_CHAR_STATE_BLOCKED;
}

void CAgentChar::CancelAttack() {
    AvCharLinkFade(this, 0);
    if (m_animState & AV_CHAR_STATE_STREAK_ANIM)
        CancelFirstTrigger(4);
    // Each kind loses at most one trigger, and one with an action attached stays, so waiting
    // actions still get their release.
    static const uint32_t kinds[] = {2, 18, 8, 6, 7};
    for (uint32_t kind : kinds)
        CancelFirstTrigger(kind);
}

void CAgentChar::StopAttack(IAgentView::ActionChar* action) {
    CancelAttack();
    // Just these animations are broken off; another one that is already playing goes on.
    if (m_animation == 35 || (m_animation >= 41 && m_animation <= 44)) {
        const uint32_t move = IsDead() ? AV_CHAR_ANIM_NONE : AvCharAnimChooseMove(this);
        if (move != AV_CHAR_ANIM_NONE)
            AvCharAnimPlay(this, move);
        else
            AvCharAnimIdle(this);
    }
    // The action is freed here and must not be read afterwards.
    RemoveAction(action);
    m_currentSkill = 0;
    m_streakClass = 0;
}

void CAgentChar::StopSkill(IAgentView::ActionChar* action) {
    // Read before the action is freed. Code 19 cancels the whole attack, while the other code, 23,
    // cancels only triggers 5 and 6.
    const bool interrupt = action->code == 19;
    if (interrupt) {
        CancelAttack();
        if (m_animation == 45)
            AvCharAnimIdle(this);
    } else {
        if (m_animState & AV_CHAR_STATE_PACKED_ANIM)
            CancelFirstTrigger(5);
        CancelFirstTrigger(6);
        if (m_animState & AV_CHAR_STATE_SKILL)
            AvCharAnimIdle(this);
    }
    AvCharPlayInterrupt(this, !interrupt);
    // The message is built before the skill is cleared below, so listeners learn which skill
    // stopped.
    const uint32_t msg[2] = {m_agentId, m_currentSkill};
    IAvHooks()->broadcast(AV_CHAR_MSG_SKILL_STOPPED, msg, sizeof(msg), 0);
    RemoveAction(action);
    m_currentSkill = 0;
    m_streakClass = 0;
}

// Each case has to take the action out of the queue, by setting it aside or freeing it:
// ExecuteActions reads the head again and would otherwise run the same action twice.
void CAgentChar::RunAction(IAgentView::ActionChar* action) {
    switch (action->code) {
    case 0:
    case 11:
    case 17:
    case 22:
    case 1:
    case 18:
        WaitOnImpact(action, AvCharWaitFlags(action->code));
        break;
    case 2:
        StopAttack(action);
        break;
    case 12: {
        // Leaves the sequence at once, so callbacks do not wait for it, and it does not block the
        // view either.
        SidelineAction(action, true);
        IAgentView::CTrigger* trigger = nullptr;
        // Actions with the same key share one trigger 14 and are released together.
        for (IAgentView::CTrigger* t = m_triggerList.Head(); t; t = m_triggerList.Next(t))
            if (t->m_type == 14 && t->m_keyA == action->words[0] && !t->m_fired) {
                trigger = t;
                break;
            }
        if (!trigger)
            trigger = AddTrigger(0, 14, action->words[0], 0);
        AttachAction(trigger, action);
        break;
    }
    case 13:
        // A strictly lower priority is needed to be replaced here, while action 20 below also
        // replaces an animation of equal priority.
        if (AvCharAnimPriority(m_animation) < AvCharAnimPriority(33))
            AvCharAnimPlay(this, 33);
        AddTrigger(0, 16, 0, 0);
        RemoveAction(action);
        break;
    case 19:
    case 23:
        StopSkill(action);
        break;
    case 20:
        if (AvCharAnimPriority(m_animation) <= AvCharAnimPriority(40))
            AvCharAnimPlay(this, 40);
        RemoveAction(action);
        break;
    case 3:
    case 5:
    case 6:
    case 7:
    case 8:
    case 9:
    case 15:
    case 21:
    case 24:
    case 25:
    case 27:
        AvCharRunModuleAction(this, action);
        break;
    default:
        ASSERT_TEXT(false, "No valid case for switch variable 'action->code'");
        // Removed even though its code is unknown, so it cannot hold up the queue.
        RemoveAction(action);
        break;
    }
}

void CAgentChar::ExecuteActions() {
    // A burst from the server may queue more than one call runs: the rest
    // waits for the next call.
    for (uint32_t loop = 0; loop < AV_CHAR_EXECUTE_MAX; ++loop) {
        IAgentView::ActionChar* action = m_actionQueue.Head();
        if (!action)
            return;
        RunAction(action);
        // The action may have been freed by now, so the view's state is checked and not the
        // action.
        if (!(m_animState & AV_CHAR_STATE_BLOCKED))
            continue;
        // While blocked, actions that wait themselves may still join their triggers. The first one
        // with no wait flags ends this and stays queued: after attack, cast and action 15, the
        // cast is attached and action 15 waits.
        while (IAgentView::ActionChar* next = m_actionQueue.Head()) {
            const uint32_t flags = AvCharWaitFlags(next->code);
            if (!(flags & 3))
                break;
            WaitOnImpact(next, (flags & 1) ? (flags & 5) : 2);
        }
        return;
    }
}

void CAgentChar::PumpActions() {
    // A pending death is completed first, and the queue has to wait for the next call.
    if (m_charFlags & AV_CHAR_DEATH_PENDING) {
        AvCharCompleteDeath(this);
        return;
    }
    IAgentView::ActionChar* first = m_actionQueue.Head();
    if (!first)
        return;
    if (m_animState & AV_CHAR_STATE_BLOCKED) {
        // A blocked view normally just waits. Past 6 s the block is lifted, and as that age is
        // also over 2 s, the queue goes straight on to catching up.
        if (AvCharAge(first) <= AV_CHAR_CONGESTION_AGE)
            return;
        LogMsgA(LOG_DIAGNOSTIC, "ActionChar queue congestion");
        m_animState &= ~AV_CHAR_STATE_BLOCKED;
    }
    // A head 1 s old runs normally; one 3 s old goes to the loop below.
    if (AvCharAge(first) < AV_CHAR_CATCH_UP_AGE) {
        ExecuteActions();
        return;
    }
    // Catching up: every trigger fires at once until the queue is young.
    for (uint32_t round = 0; round < AV_CHAR_EXECUTE_MAX; ++round) {
        first = m_actionQueue.Head();
        if (!first || AvCharAge(first) < AV_CHAR_CATCH_UP_STEP)
            return;
        // Triggers fire first, which releases waiting actions and lifts the block, so
        // ExecuteActions can take the next ones.
        FireTriggersUpToLast();
        ExecuteActions();
    }
}

// Finishes what is pending without waiting for time: own effects, then triggers and actions in
// turn, and at last whatever is left in the lists.
void CAgentChar::Flush() {
    // Runs effects even if they still wait for an action; removing an effect also detaches it from
    // that action.
    while (IAgentView::EffectChar* effect = m_effectQueue.Head())
        ExecuteEffect(effect);
    if (!(m_animState & AV_CHAR_STATE_BLOCKED))
        ExecuteActions();
    uint32_t round = 0;
    // Firing may queue actions and actions may add triggers, so both repeat. The round limit ends
    // this even if they keep producing each other, at no more than 100 * 500 actions.
    while ((m_triggerList.Head() || m_actionQueue.Head()) && round < AV_CHAR_FLUSH_ROUNDS) {
        FireTriggersUpToLast();
        ExecuteActions();
        ++round;
    }
    // Covers triggers added by the last round's actions.
    FireTriggersUpToLast();
    // Actions still set aside lose their trigger next, so they are freed first; their effects
    // become free in the queues of their views.
    while (IAgentView::ActionChar* action = m_actionSidelineQueue.Head())
        RemoveAction(action);
    while (IAgentView::CTrigger* trigger = m_triggerList.Head())
        AvTriggerDestroy(trigger);
    // Besides the block these are the bits of trigger kinds 3, 10, 4 and 5, none of which has a
    // trigger left.
    m_animState &= ~(AV_CHAR_STATE_BLOCKED | 64 | 128 | 256 | 512);
    // More than the rounds can run stays queued for the next frame.
    if (m_actionQueue.Head())
        LogMsgA(LOG_DIAGNOSTIC, "Character view %u: actions carried to the next frame", m_agentId);
}

// Plays the hit reaction at the impact, then hands the waiting actions to the end trigger. The
// damage itself is not shown until that one fires.
void CAgentChar::OnImpactTrigger(IAgentView::CTrigger* trigger) {
    if ((m_flags & AV_FLAG_DRAWN) && trigger->m_actions.Head()) {
        IAgentView::EffectChar* damage = nullptr;
        bool fatal = false;
        // Searches the effects of all actions waiting here; the first damage stands for the blow,
        // and a death or knock-down anywhere among them makes it fatal.
        for (IAgentView::ActionChar* a = trigger->m_actions.Head(); a; a = trigger->m_actions.Next(a)) {
            for (IAgentView::EffectChar* e = a->effects.Head(); e; e = a->effects.Next(e)) {
                if (e->code == 2 && !damage)
                    damage = e;
                if ((e->code == 18 && (e->words[0] & AV_CHAR_STATUS_DEAD)) || e->code == 19)
                    fatal = true;
            }
        }
        if (damage) {
            if (fatal)
                damage->words[4] |= AV_CHAR_FATAL;
            AvCharHitReaction(this, damage->agentId, damage->words[4]);
            if (IAgentView::CTrigger* reaction = FindPendingTrigger(7)) {
                // A pending reaction trigger gets the target's id and plays a reaction of its own
                // when it fires; with 0 it plays none.
                reaction->m_keyA = damage->agentId;
                reaction->m_keyB = 0;
            }
            // Tells ExecuteEffect that the reaction has been played, so the damage does not play
            // it again later.
            damage->words[4] |= AV_CHAR_REACTED;
        }
    }
    if (!trigger->m_actions.Head())
        return;
    IAgentView::CTrigger* end = FindPendingTrigger(6);
    if (!end)
        end = AddTrigger(0, 6, 0, 0);
    // Attaching moves the action to the end trigger, so the head advances and the loop ends.
    while (IAgentView::ActionChar* action = trigger->m_actions.Head())
        AttachAction(end, action);
}

void CAgentChar::OnTrigger(IAgentView::CTrigger* trigger) {
    const uint32_t kind = trigger->m_type;
    bool another = false;
    // The state bits belong to the kind, so they stay while another unfired trigger of it is in
    // the list.
    for (IAgentView::CTrigger* t = m_triggerList.Head(); t; t = m_triggerList.Next(t))
        if (t != trigger && t->m_type == kind && !t->m_fired)
            another = true;
    if (!another)
        m_animState &= ~AvCharKindBits(kind);

    switch (kind) {
    case 1:
        AvCharCombatLeave(this, false);
        break;
    case 13:
        AvCharEndHitFlash(this);
        break;
    case 6: {
        // The block is lifted before the waiting actions are released, so the queue can go on once
        // the trigger is done.
        m_animState &= ~AV_CHAR_STATE_BLOCKED;
        bool any = false;
        while (IAgentView::ActionChar* action = trigger->m_actions.Head()) {
            any = true;
            action->m_link.Unlink();
            switch (action->code) {
            case 0:
                AvCharLinkFade(this, 0);
                break;
            case 1:
            case 18:
                // These two codes have wait flag 2 and hang on trigger 7, so they are not expected
                // here.
                ASSERT_TEXT(false, "0");
                break;
            case 11:
                AvCharLaunchProjectile(this, action);
                break;
            case 17:
            case 22: {
                // The current skill is still set here; it is cleared after the loop, when all
                // actions have been handled.
                const uint32_t msg[2] = {m_agentId, m_currentSkill};
                IAvHooks()->broadcast(AV_CHAR_MSG_SKILL_DONE, msg, sizeof(msg), 0);
                break;
            }
            default:
                break;
            }
            ReleaseActionEffects(action);
            RemoveAction(action);
        }
        // With a reaction still pending the skill is kept, and trigger 7 clears it later. If no
        // action hung here, nothing ended and the skill also stays.
        if (any && !FindPendingTrigger(7)) {
            m_currentSkill = 0;
            m_streakClass = 0;
        }
        break;
    }
    case 7: {
        if (trigger->m_keyA)
            AvCharHitReaction(this, trigger->m_keyA, AV_CHAR_FATAL);
        m_animState &= ~AV_CHAR_STATE_BLOCKED;
        bool any = false;
        while (IAgentView::ActionChar* action = trigger->m_actions.Head()) {
            any = true;
            action->m_link.Unlink();
            ReleaseActionEffects(action);
            RemoveAction(action);
        }
        if (any) {
            m_currentSkill = 0;
            m_streakClass = 0;
        }
        break;
    }
    case 8:
        OnImpactTrigger(trigger);
        break;
    case 14:
        while (IAgentView::ActionChar* action = trigger->m_actions.Head()) {
            action->m_link.Unlink();
            ReleaseActionEffects(action);
            RemoveAction(action);
        }
        break;
    default:
        AvCharModuleTrigger(this, trigger);
        break;
    }
}

// Drops all effects and actions without running them. Callbacks that waited for these actions may
// still run, since RemoveAction checks for them.
void CAgentChar::FreeEverything() {
    while (IAgentView::EffectChar* effect = m_effectQueue.Head())
        RemoveEffect(effect);
    while (IAgentView::ActionChar* action = m_actionQueue.Head())
        RemoveAction(action);
    while (IAgentView::ActionChar* action = m_actionSidelineQueue.Head())
        RemoveAction(action);
}

// ---------------------------------------------------------------------------
// Effects.

IAgentView::EffectChar* CAgentChar::QueueEffect(uint32_t code) {
    IAgentView::EffectChar* effect = AvEffectAlloc();
    effect->code = code;
    effect->agentId = m_agentId;
    m_effectQueue.Link(effect, LIST_LINK_BEFORE, nullptr);
    const AvCharActionState& s = AvCharActions();
    // Ties the effect to the action posted last, so it shows when that action is released. The
    // owner may be another view, such as the attacker for damage on this one.
    if (s.lastAgent) {
        if (CAgentChar* owner = AvCharFind(s.lastAgent)) {
            // Searched from the end, so the newest action with the code wins. An action already
            // set aside is not in this queue, and the effect then stays free.
            for (IAgentView::ActionChar* a = owner->m_actionQueue.Tail(); a; a = owner->m_actionQueue.Prev(a)) {
                if (a->code == s.lastCode) {
                    effect->action = a;
                    a->effects.Link(effect, LIST_LINK_BEFORE, nullptr);
                    break;
                }
            }
        }
    }
    return effect;
}

void CAgentChar::RemoveEffect(IAgentView::EffectChar* effect) {
    // An effect can be in two lists, its view's queue and its action's list, and has to leave both
    // before it is freed.
    if (effect->action) {
        ASSERT_TEXT(effect->effectLink.IsLinked(), "effect->effectLink.IsLinked()");
        effect->effectLink.Unlink();
        effect->action = nullptr;
    }
    ASSERT_TEXT(effect->queueLink.IsLinked(), "effect->queueLink.IsLinked()");
    effect->queueLink.Unlink();
    AvEffectFree(effect);
}

IAgentView::EffectChar* CAgentChar::FindEffect(uint32_t code) {
    for (IAgentView::EffectChar* e = m_effectQueue.Head(); e; e = m_effectQueue.Next(e))
        if (e->code == code)
            return e;
    return nullptr;
}

void CAgentChar::PumpEffects() {
    while (IAgentView::EffectChar* head = m_effectQueue.Head()) {
        // An attached effect at the head also holds back the free ones behind it, so changes show
        // in the order they were posted.
        if (head->action)
            return;
        ExecuteEffect(head);
    }
    // Reached only with an empty queue: no change is waiting to be shown, so the bars take over
    // the stored values.
    if (m_data) {
        m_dataVisible.energy.shown = CharStatFraction(m_data->energy);
        m_dataVisible.health.shown = CharStatFraction(m_data->health);
    }
}

void CAgentChar::ExecuteEffect(IAgentView::EffectChar* effect) {
    const AvTestHooks* env = IAvHooks();
    // Points into the effect, so it is valid just until RemoveEffect at the end of this method.
    const uint32_t* w = effect->words;
    switch (effect->code) {
    case 1: {
        const float msg[2] = {16.0f, 0.25f};
        uint32_t words[3];
        memcpy(words, msg, sizeof(msg));
        words[2] = m_agentId;
        env->broadcast(AV_CHAR_MSG_SHAKE, words, sizeof(words), 0);
        break;
    }
    case 2: {
        const float delta = AvCharWordFloat(w[1]);
        // Bit value 2 suppresses the change and its number; the flash and the combat state below
        // still follow.
        if (!(w[4] & 2)) {
            if (delta > 0)
                LogMsgA(LOG_WARNING, "Character view %u: damage %g is positive", m_agentId, (double)delta);
            else
                AvCharShowHealthChange(this, w[0], delta, AvCharWordFloat(w[2]), w[3], w[4] & 1);
        }
        AvCharHitFlash(this);
        AvCharCombatEnter(this);
        // The action is null for an effect that ReleaseActionEffects has detached. It is still set
        // for one that runs early, ahead of a released effect or in Flush, and then the attacker
        // may react here.
        if (effect->action) {
            if (CAgentChar* attacker = AvCharFind(effect->action->agentId)) {
                if (attacker != this && attacker->m_agentId) {
                    AvCharCombatEnter(attacker);
                    if (!(w[4] & AV_CHAR_REACTED))
                        AvCharHitReaction(attacker, m_agentId, w[4]);
                }
            }
        }
        break;
    }
    case 3: {
        m_comboState = (uint8_t)w[0];
        const uint32_t msg[2] = {m_agentId, w[0]};
        env->broadcast(AV_CHAR_MSG_COMBO, msg, sizeof(msg), 0);
        break;
    }
    case 6: {
        // The level is cut to a byte for both the view and the message, unlike the combo state
        // above, whose message keeps the full word.
        m_dataVisible.level = (uint8_t)w[0];
        const uint32_t msg[2] = {m_agentId, (uint8_t)w[0]};
        env->broadcast(AV_CHAR_MSG_LEVEL, msg, sizeof(msg), 0);
        break;
    }
    case 8:
        m_allegiance = (uint8_t)w[0];
        break;
    case 11:
        if (w[1] <= AV_CHAR_STAT_HEALTH)
            AvCharRunStatChange(this, w[0], w[1], AvCharWordFloat(w[2]), AvCharWordFloat(w[3]), w[4], w[5]);
        break;
    case 13:
        AvViewShowNumber(this, w[1], m_agentId, 1);
        break;
    case 12:
        if (IAgentView::CCharStat* stat = AvCharStatOf(&m_dataVisible, w[0])) {
            stat->value = AvCharWordFloat(w[1]);
            stat->valueRate = AvCharWordFloat(w[2]);
        }
        break;
    case 14:
        if (IAgentView::CCharStat* stat = AvCharStatOf(&m_dataVisible, w[0])) {
            // For the dead only the maximum changes. For the living the value and the shown part
            // are recalculated to match the new maximum.
            if (m_dataVisible.statusFlags & AV_CHAR_STATUS_DEAD)
                stat->maximum = w[1];
            else
                CharStatSetMaximum(stat, w[1]);
            if (env->mapKind() == 0)
                stat->shown = 1.0f;
        }
        break;
    case 15:
        if (IAgentView::CCharStat* stat = AvCharStatOf(&m_dataVisible, w[0]))
            stat->shownRate = AvCharWordFloat(w[1]);
        break;
    case 16:
        if (IAgentView::CCharStat* stat = AvCharStatOf(&m_dataVisible, w[0]))
            CharStatChangeShown(stat, AvCharWordFloat(w[1]));
        break;
    case 17:
    case 18:
        // The placeholder, with agent id 0, just stores the flags and skips the handling of a
        // status change.
        if (m_agentId)
            AvCharApplyStatus(this, w[0]);
        else
            m_dataVisible.statusFlags = w[0];
        break;
    case 19:
        if (m_agentId)
            AvCharKnockDown(this, AvCharWordFloat(w[0]));
        break;
    // Codes without a case have no result of their own, but they keep their place in the queue
    // until they are removed here.
    default:
        break;
    }
    RemoveEffect(effect);
}
