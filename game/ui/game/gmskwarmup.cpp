// The skill warm-up bar and the skill monitor (gmskwarmup.h): skill
// progress controls made as activations start, ended, interrupted or faded
// out; the entries go when their fade-out ends (the frame system destroys
// a frame whose fade has flag FRAME_FADE_DESTROY).
#include "game/ui/game/gmskwarmup.h"

#include <new>
#include <type_traits>

#include "base/os/osalloc.h"
#include "base/os/oserr.h"
#include "base/rtl/array.h"
#include "base/rtl/log.h"
#include "game/ui/game/controls/gmctlskprogress.h"
#include "game/ui/game/gmskworld.h"
#include "game/ui/game/skill.h"

namespace {

// Shorter activations get no entry on the warm-up bar. The monitor panels do not apply this limit.
constexpr float SKILL_WARMUP_MIN_SECONDS = 1.5f;
constexpr float SKILL_WARMUP_MIN_HEIGHT = 20.0f;
constexpr float SKILL_WARMUP_HEIGHT_SHARE = 0.08f;
constexpr uint32_t SKILL_WARMUP_ENTRY_STYLES = 0x1080;
constexpr uint32_t SKILL_MONITOR_PANEL_STYLES = 0x80;
constexpr uint32_t SKILL_MONITOR_ENTRY_STYLES = 0x100;
constexpr uint32_t SKILL_MONITOR_FADE_IN = FRAME_FADE_FROM_SOURCE;
constexpr uint32_t SKILL_MONITOR_FADE_OUT = FRAME_FADE_DESTROY | FRAME_FADE_FROM_SOURCE;
// How long a panel entry stays before it starts to fade, counted from the planned end of the
// activation, or from the use of an instant skill.
constexpr float SKILL_MONITOR_LINGER_SECONDS = 5.0f;
constexpr uint32_t SKILL_MONITOR_NOTIFY_DONE = 6;
constexpr uint32_t SKILL_MONITOR_NOTIFY_CLICK = 7;
constexpr uint32_t SKILL_MONITOR_MSG_TARGET = 0x10000020;  // word 4: the manual target
constexpr uint32_t SKILL_MONITOR_TARGET_WORD = 4;

// State of the warm-up bar, which shows the controlled agent's activations only. It is freed
// without a destructor call, so its members must stay trivially destructible.
struct SkillWarmup {
    uint32_t frameId;
    // Child code that the next end or interrupt message refers to. It is advanced before each new
    // entry and again after each end.
    uint32_t counter;
    // Layer of the newest entry; it only grows, so each new entry is placed above the older ones.
    int32_t layer;
};

// State of the monitor, the parent of one panel per agent. The panels keep their own entries; this
// struct only knows which agent is on show.
struct SkillMonitor {
    uint32_t frameId;
    // Agent whose panel is visible, or 0 for none. It may name an agent that has no panel yet.
    uint32_t shownAgent;
    int32_t layer;
};

// State of one agent's panel. Entries with a warm-up and entries for instant skills draw their
// child codes from two separate ranges, so neither kind can take the other's code.
struct SkillMonitorPanel {
    uint32_t frameId;
    uint32_t m_agentId;
    // Code of the activation in progress, or of the next one if none is running. It moves on when
    // the activation ends, because the end message finds its entry through it.
    uint32_t warmup;
    // Code for the next instant skill. It moves on right after use, since no later message refers
    // to that entry.
    uint32_t fastBoost;
    int32_t layer;
    TArray<uint32_t> entries;  // codes of the entries made; gone ones are dropped at the layout
};

// Steps through the codes from first up to but not including term, then wraps. With first 10 and
// term 13, 11 gives 12 and 12 gives 10.
uint32_t SkillWarmupNext(uint32_t code, uint32_t first, uint32_t term) {
    return code + 1 >= term ? first : code + 1;
}

// The frame, and with it the child code, exists until the fade has ended, so FrameGetChild still
// finds an entry that is fading.
void SkillWarmupFadeOut(uint32_t frameId, float seconds) {
    FrameFadeOpacity(frameId, 1.0f, 0.0f, seconds, SKILL_MONITOR_FADE_OUT);
}

// Creates one progress entry, starts it and fades it in. The caller picks the code and owns the
// counter behind layer.
uint32_t SkillWarmupAddEntry(uint32_t parent, uint32_t styles, uint32_t code, uint32_t skill, float seconds,
                             int32_t* layer, float fadeIn) {
    const uint32_t entry = FrameCreate(parent, styles, code, GmCtlSkProgressProc, nullptr, nullptr);
    FrameSendMessage(entry, GM_CTL_SKILL_PROGRESS_MSG_SET_SKILL, reinterpret_cast<void*>(static_cast<uintptr_t>(skill)),
                     nullptr);
    // With a duration the progress runs; with 0, as for instant skills, it is set to its full
    // state at once.
    if (seconds > 0)
        FrameSendMessage(entry, GM_CTL_SKILL_PROGRESS_MSG_START, &seconds, nullptr);
    else
        FrameSendMessage(entry, GM_CTL_SKILL_PROGRESS_MSG_STOP_FULL, nullptr, nullptr);
    // Incremented before use, so the first entry gets layer 1 and each later one lies above it.
    FrameSetLayer(entry, ++*layer);
    FrameFadeOpacity(entry, 0.0f, 1.0f, fadeIn, SKILL_MONITOR_FADE_IN);
    return entry;
}

// Gives null both when the message has no instance slot and when the slot is empty, as it is
// before creation and after SkillWarmupFree. T must be the type that the same procedure stored.
template <typename T>
T* SkillWarmupInstance(const FrameMsgHdr* hdr) {
    return hdr->param ? static_cast<T*>(*hdr->param) : nullptr;
}

// Releases the memory without running a destructor; the assertion rejects types that need one.
// SkillMonitorPanel owns an array, so SkillMonitorAgentProc destroys it by hand.
template <typename T>
void SkillWarmupFree(const FrameMsgHdr* hdr) {
    static_assert(std::is_trivially_destructible_v<T>);
    // The slot is emptied after the release, so a later message finds no instance instead of freed
    // memory.
    if (hdr->param && *hdr->param) {
        MemFree(*hdr->param);
        *hdr->param = nullptr;
    }
}

// A panel's activation messages for its agent.
void SkillMonitorPanelOnActivation(SkillMonitorPanel* panel, uint32_t msgId, const SkillActivationMsg& msg) {
    const uint32_t frameId = panel->frameId;
    switch (msgId) {
    case UI_MSG_SKILL_ACTIVATION_START: {
        // Skill 0 is dropped before a code is used or a timer set, so the panel's state does not
        // change.
        if (!msg.skillId) {
            LogMsgA(LOG_DIAGNOSTIC, "Skill monitor: agent %u started skill 0", msg.agentId);
            return;
        }
        // The code can still be taken, for example when a new activation starts without an end for
        // the last one. The new entry then moves on to the next code.
        if (FrameGetChild(frameId, panel->warmup))
            panel->warmup = SkillWarmupNext(panel->warmup, CHILD_WARMUP_FIRST, CHILD_WARMUP_TERM);
        SkillWarmupAddEntry(frameId, SKILL_MONITOR_ENTRY_STYLES, panel->warmup, msg.skillId, msg.seconds, &panel->layer,
                            0.1f);
        panel->entries.Add(panel->warmup);
        // The timer's code is the entry's child code, which is how the timer message finds the
        // entry. A 2 second activation starts to fade after 2 + 5 = 7 seconds, whether or not its
        // end was reported.
        FrameSetTimer(frameId, panel->warmup, msg.seconds + SKILL_MONITOR_LINGER_SECONDS);
        break;
    }
    case UI_MSG_SKILL_INSTANT:
        if (!msg.skillId) {
            LogMsgA(LOG_DIAGNOSTIC, "Skill monitor: agent %u used skill 0", msg.agentId);
            return;
        }
        // A duration of 0 makes SkillWarmupAddEntry show the entry as full, so only the linger
        // time counts for the timer.
        SkillWarmupAddEntry(frameId, SKILL_MONITOR_ENTRY_STYLES, panel->fastBoost, msg.skillId, 0, &panel->layer, 0.1f);
        panel->entries.Add(panel->fastBoost);
        FrameSetTimer(frameId, panel->fastBoost, SKILL_MONITOR_LINGER_SECONDS);
        panel->fastBoost = SkillWarmupNext(panel->fastBoost, CHILD_FAST_BOOST_FIRST, CHILD_FAST_BOOST_TERM);
        break;
    case UI_MSG_SKILL_ACTIVATION_END:
    case UI_MSG_SKILL_INTERRUPTED:
        // An end and an interrupt send different messages to the entry. Neither fades it here,
        // unlike on the warm-up bar; the timer set at the start does that.
        if (const uint32_t entry = FrameGetChild(frameId, panel->warmup)) {
            FrameSendMessage(entry,
                             msgId == UI_MSG_SKILL_ACTIVATION_END ? GM_CTL_SKILL_PROGRESS_MSG_STOP
                                                                  : GM_CTL_SKILL_PROGRESS_MSG_FINISH,
                             nullptr, nullptr);
        }
        // Moves on even when no entry was found, so the next activation does not reuse the code of
        // one that is still lingering.
        panel->warmup = SkillWarmupNext(panel->warmup, CHILD_WARMUP_FIRST, CHILD_WARMUP_TERM);
        break;
    default:
        break;
    }
}

}  // namespace

// Creation and destruction are handled first, because they manage the instance. The second switch
// runs only with an instance, and other messages fall back to FrameDefProc.
int SkillWarmupProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        ASSERT_TEXT(!*hdr->param, "!obj");
        *hdr->param = new (MEM_ALLOC(sizeof(SkillWarmup), 0)) SkillWarmup{hdr->frameId, SKILL_WARMUP_ENTRY_FIRST, 0};
        FrameSetMouseFlags(hdr->frameId, 0, 0xFFFFFFFFu);
        for (uint32_t msgId : {UI_MSG_SKILL_ACTIVATION_END, UI_MSG_SKILL_INTERRUPTED, UI_MSG_SKILL_ACTIVATION_START})
            FrameRegisterBroadcast(hdr->frameId, msgId);
        return FrameDefProc(hdr, param, out);
    case FRAME_MSG_DESTROY:
        SkillWarmupFree<SkillWarmup>(hdr);
        return FrameDefProc(hdr, param, out);
    default:
        break;
    }
    SkillWarmup* bar = SkillWarmupInstance<SkillWarmup>(hdr);
    if (!bar)
        return FrameDefProc(hdr, param, out);
    // The cast is valid only for the activation messages. The measure and notify cases read the
    // same parameter as their own types.
    const auto* msg = static_cast<const SkillActivationMsg*>(param);
    switch (hdr->msgId) {
    case FRAME_MSG_MEASURE: {
        const auto* measure = static_cast<const FrameMsgMeasure*>(param);
        // Takes 8% of the width, limited by the available height and then raised to the minimum:
        // width 500 gives 40, width 200 gives 16 and so 20. The minimum is applied last, so it
        // wins even when less height is available.
        float height = SKILL_WARMUP_HEIGHT_SHARE * measure->availWidth;
        if (measure->availHeight < height)
            height = measure->availHeight;
        if (height < SKILL_WARMUP_MIN_HEIGHT)
            height = SKILL_WARMUP_MIN_HEIGHT;
        if (measure->size)
            *measure->size = {measure->availWidth, height};
        return 1;
    }
    case UI_MSG_SKILL_ACTIVATION_START:
        // Agent 0 is excluded separately, since it would otherwise match when there is no
        // controlled agent.
        if (msg && msg->agentId && msg->agentId == IGmSkillWorld()->controlledAgent() &&
            msg->seconds >= SKILL_WARMUP_MIN_SECONDS) {
            // Advanced before the entry is made, so that counter afterwards names this entry for
            // the end message.
            bar->counter = SkillWarmupNext(bar->counter, SKILL_WARMUP_ENTRY_FIRST, SKILL_WARMUP_ENTRY_TERM);
            SkillWarmupAddEntry(hdr->frameId, SKILL_WARMUP_ENTRY_STYLES, bar->counter, msg->skillId, msg->seconds,
                                &bar->layer, 1.0f);
        }
        return 1;
    case UI_MSG_SKILL_ACTIVATION_END:
    case UI_MSG_SKILL_INTERRUPTED:
        if (msg && msg->agentId && msg->agentId == IGmSkillWorld()->controlledAgent()) {
            // There may be no entry, since short activations do not get one. An interrupted entry
            // fades more slowly than one that ended normally, 2 seconds against 1.
            if (const uint32_t entry = FrameGetChild(hdr->frameId, bar->counter)) {
                const bool ended = hdr->msgId == UI_MSG_SKILL_ACTIVATION_END;
                FrameSendMessage(entry, ended ? GM_CTL_SKILL_PROGRESS_MSG_STOP : GM_CTL_SKILL_PROGRESS_MSG_FINISH,
                                 nullptr, nullptr);
                SkillWarmupFadeOut(entry, ended ? 1.0f : 2.0f);
            }
            // Stepping off the code keeps a second end message from hitting the entry that is
            // already fading. If a start used code 11, its end moves counter to 12 and the next
            // start uses 13, as long as the range does not wrap.
            bar->counter = SkillWarmupNext(bar->counter, SKILL_WARMUP_ENTRY_FIRST, SKILL_WARMUP_ENTRY_TERM);
        }
        return 1;
    case FRAME_MSG_NOTIFY: {
        const auto* notify = static_cast<const FrameMsgNotify*>(param);
        // Entries also fade when they report being done themselves. The range check keeps
        // notifications from other children out.
        if (notify->notifyId == SKILL_MONITOR_NOTIFY_DONE && notify->childCode >= SKILL_WARMUP_ENTRY_FIRST &&
            notify->childCode < SKILL_WARMUP_ENTRY_TERM)
            SkillWarmupFadeOut(FrameGetChild(hdr->frameId, notify->childCode), 1.0f);
        break;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}

// Makes panels on demand and shows the one of the selected agent. An agent's panel has child code
// CHILD_MONITOR_FIRST + agent id, so every id must be tested against the span before it is used as
// a code.
int SkillMonitorProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        ASSERT_TEXT(!*hdr->param, "!obj");
        const uint32_t selected = IGmSkillWorld()->selectedAgent();
        ASSERT_TEXT(selected < CHILD_MONITOR_TERM - CHILD_MONITOR_FIRST,
                    "m_selectedAgentId < (CHILD_MONITOR_TERM - CHILD_MONITOR_FIRST)");
        *hdr->param = new (MEM_ALLOC(sizeof(SkillMonitor), 0)) SkillMonitor{hdr->frameId, selected, 0};
        FrameSetMouseFlags(hdr->frameId, 0, 0xFFFFFFFFu);
        // The explicit conversions give all elements one type; the braced list could not be
        // deduced from enumerators mixed with uint32_t.
        for (uint32_t msgId : {uint32_t{UI_MSG_AGENT_VIEW_GONE}, SKILL_MONITOR_MSG_TARGET, uint32_t{UI_MSG_SKILL_INSTANT},
                               uint32_t{UI_MSG_SKILL_ACTIVATION_START}})
            FrameRegisterBroadcast(hdr->frameId, msgId);
        return FrameDefProc(hdr, param, out);
    }
    case FRAME_MSG_DESTROY:
        SkillWarmupFree<SkillMonitor>(hdr);
        return FrameDefProc(hdr, param, out);
    default:
        break;
    }
    SkillMonitor* monitor = SkillWarmupInstance<SkillMonitor>(hdr);
    if (!monitor)
        return FrameDefProc(hdr, param, out);
    switch (hdr->msgId) {
    case UI_MSG_SKILL_INSTANT:
    case UI_MSG_SKILL_ACTIVATION_START: {
        const auto* msg = static_cast<const SkillActivationMsg*>(param);
        // Agent ids come from the server: one past the panels' span is
        // dropped.
        if (!msg || !msg->agentId)
            return 1;
        if (msg->agentId >= CHILD_MONITOR_TERM - CHILD_MONITOR_FIRST) {
            LogMsgA(LOG_DIAGNOSTIC, "Skill monitor: agent %u is past the panels' span", msg->agentId);
            return 1;
        }
        if (FrameGetChild(hdr->frameId, CHILD_MONITOR_FIRST + msg->agentId))
            return 1;  // the panel hears it itself
        // The panel is made at the agent's first activation. The agent id travels as the creation
        // parameter, by value inside the pointer.
        const uint32_t panel =
            FrameCreate(hdr->frameId, SKILL_MONITOR_PANEL_STYLES, CHILD_MONITOR_FIRST + msg->agentId,
                        SkillMonitorAgentProc, reinterpret_cast<void*>(static_cast<uintptr_t>(msg->agentId)), nullptr);
        // Hands on the activation that caused the panel to be made, so that it becomes the panel's
        // first entry.
        FrameSendMessage(panel, hdr->msgId, param, nullptr);
        // Panels of other agents are made too, but invisible. They go on collecting entries and
        // have something to show once their agent becomes the target.
        if (msg->agentId != monitor->shownAgent)
            FrameSetOpacity(panel, 0.0f);
        else
            FrameSetLayer(panel, ++monitor->layer);
        return 1;
    }
    case SKILL_MONITOR_MSG_TARGET: {
        const auto* words = static_cast<const uint32_t*>(param);
        if (!words)
            return 1;
        const uint32_t manual = words[SKILL_MONITOR_TARGET_WORD];
        if (manual >= CHILD_MONITOR_TERM - CHILD_MONITOR_FIRST) {
            LogMsgA(LOG_DIAGNOSTIC, "Skill monitor: target %u is past the panels' span", manual);
            return 1;
        }
        // This fade lacks the destroy flag: the old panel is only hidden and keeps recording its
        // agent.
        if (monitor->shownAgent) {
            if (const uint32_t shown = FrameGetChild(hdr->frameId, CHILD_MONITOR_FIRST + monitor->shownAgent))
                FrameFadeOpacity(shown, 1.0f, 0.0f, 0.1f, FRAME_FADE_FROM_SOURCE);
        }
        // Target 0 shows nothing; the old panel has already been faded out above.
        if (manual) {
            if (const uint32_t next = FrameGetChild(hdr->frameId, CHILD_MONITOR_FIRST + manual)) {
                FrameFadeOpacity(next, 0.0f, 1.0f, 0.1f, FRAME_FADE_FROM_SOURCE);
                FrameSetLayer(next, ++monitor->layer);
            }
        }
        // Stored even when the agent has no panel yet. A panel made later is compared with this
        // value and then appears at once.
        monitor->shownAgent = manual;
        return 1;
    }
    case UI_MSG_AGENT_VIEW_GONE: {
        // Here the parameter is the agent id itself, not a pointer to data. Only the panel goes;
        // shownAgent stays, so a new panel for the same agent would be visible again.
        const uint32_t agent = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(param));
        if (agent && agent < CHILD_MONITOR_TERM - CHILD_MONITOR_FIRST) {
            if (const uint32_t panel = FrameGetChild(hdr->frameId, CHILD_MONITOR_FIRST + agent))
                FrameDestroy(panel);
        }
        return 1;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}

// One agent's panel, created by SkillMonitorProc with the agent id as parameter. It listens to the
// activation broadcasts on its own, so the monitor forwards only the first message.
int SkillMonitorAgentProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        ASSERT_TEXT(!*hdr->param, "!obj");
        // On creation the parameter points to the value given to FrameCreate, so one dereference
        // yields the agent id.
        const uintptr_t agent = param ? reinterpret_cast<uintptr_t>(*static_cast<void**>(param)) : 0;
        ASSERT_TEXT(agent, "m_agentId");
        // The empty parentheses zero the plain members, so layer starts at 0. Both code counters
        // must then be set to the start of their ranges.
        auto* panel = new (MEM_ALLOC(sizeof(SkillMonitorPanel), 0)) SkillMonitorPanel();
        panel->frameId = hdr->frameId;
        panel->m_agentId = static_cast<uint32_t>(agent);
        panel->warmup = CHILD_WARMUP_FIRST;
        panel->fastBoost = CHILD_FAST_BOOST_FIRST;
        *hdr->param = panel;
        FrameSetMouseFlags(hdr->frameId, 0, 0xFFFFFFFFu);
        for (uint32_t msgId : {UI_MSG_SKILL_ACTIVATION_END, UI_MSG_SKILL_INSTANT, UI_MSG_SKILL_INTERRUPTED,
                               UI_MSG_SKILL_ACTIVATION_START})
            FrameRegisterBroadcast(hdr->frameId, msgId);
        return FrameDefProc(hdr, param, out);
    }
    case FRAME_MSG_DESTROY:
        if (hdr->param && *hdr->param) {
            // Runs the destructor of the entries array before the raw memory is released;
            // SkillWarmupFree would refuse this type.
            static_cast<SkillMonitorPanel*>(*hdr->param)->~SkillMonitorPanel();
            MemFree(*hdr->param);
            *hdr->param = nullptr;
        }
        return FrameDefProc(hdr, param, out);
    default:
        break;
    }
    SkillMonitorPanel* panel = SkillWarmupInstance<SkillMonitorPanel>(hdr);
    if (!panel)
        return FrameDefProc(hdr, param, out);
    switch (hdr->msgId) {
    case UI_MSG_SKILL_ACTIVATION_END:
    case UI_MSG_SKILL_INSTANT:
    case UI_MSG_SKILL_INTERRUPTED:
    case UI_MSG_SKILL_ACTIVATION_START: {
        const auto* msg = static_cast<const SkillActivationMsg*>(param);
        // Each panel hears the activations of all agents, so it has to pick out those of its own.
        if (msg && msg->agentId == panel->m_agentId)
            SkillMonitorPanelOnActivation(panel, hdr->msgId, *msg);
        return 1;
    }
    case FRAME_MSG_TIMER: {
        const uint32_t code = static_cast<const FrameMsgTimer*>(param)->code;
        // The entry may be gone by now, in which case there is nothing to fade.
        if (const uint32_t entry = FrameGetChild(hdr->frameId, code))
            SkillWarmupFadeOut(entry, 1.0f);
        return 1;
    }
    case FRAME_MSG_LAYOUT: {
        const auto* layout = static_cast<const FrameMsgLayout*>(param);
        // The shorter side sets the offset of the instant entries, so it does not grow with a long
        // panel.
        const float m = layout->clientWidth < layout->clientHeight ? layout->clientWidth : layout->clientHeight;
        // Runs backwards because DeleteOrdered moves the later entries down by one. Deleting index
        // 1 of 3 moves index 2 to 1, and that one has already been handled.
        for (unsigned i = panel->entries.Count(); i-- > 0;) {
            const uint32_t code = panel->entries[i];
            const uint32_t child = FrameGetChild(hdr->frameId, code);
            if (!child) {
                panel->entries.DeleteOrdered(i);
                continue;
            }
            // Warm-up entries fill the panel. Instant ones have the same size but are shifted
            // right and down by half the shorter side: in a 60 by 40 panel by 20 and -20.
            if (code >= CHILD_WARMUP_FIRST && code < CHILD_WARMUP_TERM)
                FrameSetRect(child, {0, 0}, {layout->clientWidth, layout->clientHeight});
            else if (code >= CHILD_FAST_BOOST_FIRST && code < CHILD_FAST_BOOST_TERM)
                FrameSetRect(child, {m / 2, -m / 2}, {layout->clientWidth, layout->clientHeight});
        }
        return 1;
    }
    case FRAME_MSG_NOTIFY: {
        const auto* notify = static_cast<const FrameMsgNotify*>(param);
        // A click counts only with the modifier held and with no notification parameter. The skill
        // is asked from the clicked entry and starts as 0, which is what is reported if the entry
        // gives no answer.
        if (notify->notifyId == SKILL_MONITOR_NOTIFY_CLICK && !notify->param && GmSkillIsModifierHeld()) {
            uint32_t skill = 0;
            FrameSendMessage(FrameGetChild(hdr->frameId, notify->childCode), GM_CTL_SKILL_PROGRESS_MSG_GET_SKILL,
                             nullptr, &skill);
            IGmSkillWorld()->skillBarNotice(panel->m_agentId, skill);
        }
        break;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}
