// The damage monitor (gmdmgmonitor.h): the HUD frame, its list of entries
// and the entries' ageing and fading.
#include <algorithm>
#include <cmath>

#include "base/os/oserr.h"
#include "base/rtl/array.h"
#include "base/rtl/log.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctllist.h"
#include "engine/text/text.h"
#include "game/agentview/av.h"
#include "game/char/charcli.h"
#include "game/mission/missioncli.h"
#include "game/ui/game/gmdmgmonitor.h"
#include "game/ui/game/gmhelpguide.h"

namespace {

// Runs the damage monitor: it takes damage reports, spreads them over a list of entries, one per
// skill, and lets old entries fade. A report goes from the broadcast to GmDmgMonitorAdd, which
// questions the entries by message, picks one and sends it the hit; the entry procedure then calls
// Set and updates its count. Before each rendering an entry ages, fades and at last clears its
// skill id, which makes it free while its frame stays in the list. The monitor's layout stores the
// height that limits new entries and removes surplus ones.
constexpr uint32_t GM_DMG_MONITOR_NAME_STYLES = 0x100;
constexpr uint32_t GM_DMG_MONITOR_COUNT_STYLES = 0x8101;
constexpr int32_t GM_DMG_MONITOR_TEXT_STYLE = 7;
constexpr uint32_t GM_DMG_MONITOR_TEXT_COLOR = 0xFFFF8080;
constexpr uint32_t GM_DMG_MONITOR_DEAD_FLAG = 0x10;
constexpr float GM_DMG_MONITOR_GONE_OPACITY = 0.05f;
constexpr uint32_t GM_DMG_MONITOR_TEXT_COUNT_N = 55319;
// The entry's own layout word: its fade-out has started.
constexpr uint32_t GM_DMG_MONITOR_FADING = 0x1;

// height is 0 until the first layout with an area, and until then no entry can be added.
// nextEntryCode only counts up, so a code is not given out again after its entry is destroyed,
// short of the counter wrapping.
struct GmDmgMonitor {
    uint32_t frameId;
    float width, height;  // as last laid out
    uint32_t nextEntryCode;
};

GmDmgMonitorEntry* DmgEntry(const FrameMsgHdr* hdr) {
    return static_cast<GmDmgMonitorEntry*>(*hdr->param);
}

uint32_t DmgList(uint32_t monitorFrameId) {
    return FrameGetChild(monitorFrameId, GM_DMG_MONITOR_CHILD_LIST);
}

// A single hit shows no number: the text is written in any case but visible only from the second
// hit on.
void DmgShowCount(GmDmgMonitorEntry* entry) {
    const uint32_t count = FrameGetChild(entry->frameId, GM_DMG_MONITOR_CHILD_COUNT);
    CtlTextSetCodedText(count, TextEncode(GM_DMG_MONITOR_TEXT_COUNT_N, {{TEXT_PARAM_NUM1, entry->hitCount}}));
    FrameShow(count, entry->hitCount > 1 ? 1 : 0);
}

uint32_t DmgMakeText(uint32_t frameId, uint32_t styles, uint32_t code) {
    const uint32_t text = FrameCreate(frameId, styles, code, CtlTextProc, nullptr, nullptr);
    FrameSetTextStyle(text, GM_DMG_MONITOR_TEXT_STYLE);
    const GrColor color = {GM_DMG_MONITOR_TEXT_COLOR};
    CtlTextSetColor(text, &color);
    // Clears the mouse flags, so that the texts do not react to the pointer; hovering is the
    // icon's business.
    FrameSetMouseFlags(text, 0, 0xFFFFFFFFu);
    return text;
}

// The player ages entries out unless it lies dead (and does not watch) or
// the mouse rests on the entry's icon.
bool DmgEntryMayAge(const GmDmgMonitorEntry* entry) {
    const uint32_t icon = FrameGetChild(entry->frameId, GM_DMG_MONITOR_CHILD_ICON);
    // Hovering holds the entry so that its tooltip can be read.
    if (icon && FrameIsMouseOver(icon))
        return false;
    if (MissionCliIsObserver())
        return true;
    // Zeroed first, so the dead flag counts as clear unless the call sets it.
    AvCharStat stat = {};
    AvGetCharStat(CharCliAgentGetControlled(), &stat);
    return !(stat.flags & GM_DMG_MONITOR_DEAD_FLAG);
}

// Age grows even while ageing is held back, so an entry whose icon was hovered until second 10
// starts to fade in the first frame after the mouse leaves. A fade already begun is not stopped by
// the hold, but the entry is not freed until the hold ends.
void DmgEntryPreRender(GmDmgMonitorEntry* entry, float seconds) {
    entry->age += seconds;
    if (!entry->skillId || !DmgEntryMayAge(entry))
        return;
    // The flag makes the fade start once. The age stays above the limit, so without it every frame
    // would start the fade again.
    if (entry->age > GM_DMG_MONITOR_STAY_SECONDS && !(entry->layoutState & GM_DMG_MONITOR_FADING)) {
        entry->layoutState |= GM_DMG_MONITOR_FADING;
        FrameFadeOpacity(entry->frameId, 1.0f, 0.0f, GM_DMG_MONITOR_FADE_OUT_SECONDS, FRAME_FADE_FROM_SOURCE);
    }
    // Clearing the skill id is what frees the entry: GET_HIT then reports 0 and GmDmgMonitorAdd
    // may reuse it. Up to that moment a new hit of the same skill still finds the fading entry and
    // revives it.
    if (FrameGetOpacity(entry->frameId) < GM_DMG_MONITOR_GONE_OPACITY)
        entry->skillId = 0;
    FrameInvalidate(entry->frameId);
}

// The list's entries in order.
void DmgEntries(uint32_t monitorFrameId, TArray<uint32_t>* entries) {
    CtlFrameListGetItems(DmgList(monitorFrameId), entries, true);
}

void DmgSetEntry(uint32_t entryFrameId, int32_t amount, uint32_t skillId) {
    GmDmgMonitorHit hit = {amount, skillId};
    FrameSendMessage(entryFrameId, GM_DMG_MONITOR_MSG_HIT, &hit, nullptr);
}

// Keeps the entries up to index n (n = the entries that fit, counted from 0).
void DmgTrim(uint32_t monitorFrameId, uint32_t n) {
    const uint32_t list = DmgList(monitorFrameId);
    // The list is read anew in each round because the last entry was just removed from it. Here it
    // holds at least two entries, so the index Count() - 1 is valid.
    for (;;) {
        TArray<uint32_t> entries;
        DmgEntries(monitorFrameId, &entries);
        if (entries.Count() <= n + 1)
            break;
        // The list identifies the item by its child code, not its frame id, passed in the pointer
        // parameter.
        FrameSendMessage(list, CTL_FRAMELIST_MSG_DESTROY,
                         reinterpret_cast<void*>(uintptr_t{FrameGetCode(entries[entries.Count() - 1])}), nullptr);
    }
}

}  // namespace

// A text height of 16 gives 8 + 32 = 40, the room that Layout needs for the icon and half a text
// line. Entries measure with their own frame while the monitor counts rows with its own, so both
// need the same text height for the rows to fit.
float GmDmgMonitorEntryHeight(uint32_t frameId) {
    return FrameGetTextHeight(frameId) * 0.5f + 32.0f;
}

void GmDmgMonitorAdd(uint32_t monitorFrameId, int32_t amount, uint32_t skillId) {
    if (!skillId)
        return;
    HelpGuideAddRecentSkill(skillId);
    auto* monitor = static_cast<GmDmgMonitor*>(nullptr);
    // The instance belongs to the monitor's procedure and is fetched by message; its laid out
    // height and code counter are needed below.
    FrameSendMessage(monitorFrameId, FRAME_MSG_EX, nullptr, &monitor);
    ASSERT_TEXT(monitor, "monitor");
    TArray<uint32_t> entries;
    DmgEntries(monitorFrameId, &entries);
    uint32_t free = 0;
    for (uint32_t i = 0; i < entries.Count(); ++i) {
        GmDmgMonitorHit held = {0, 0};
        FrameSendMessage(entries[i], GM_DMG_MONITOR_MSG_GET_HIT, nullptr, &held);
        if (held.skillId == skillId) {
            // The sum is formed here because the entry overwrites its amount: 120 held and 130 new
            // are sent as 250. The count message follows as a separate step, since a hit message
            // alone leaves hitCount as it is.
            DmgSetEntry(entries[i], held.amount + amount, skillId);
            FrameSendMessage(entries[i], GM_DMG_MONITOR_MSG_COUNT_HIT, nullptr, nullptr);
            return;
        }
        // Only remembered, not taken at once: an entry further on may already hold this skill, and
        // using the free one would show the skill twice.
        if (!held.skillId && !free)
            free = entries[i];
    }
    if (free) {
        // The reset comes first so that the hit writes its count text from 1 and not from the
        // previous skill's count.
        FrameSendMessage(free, GM_DMG_MONITOR_MSG_RESET_COUNT, nullptr, nullptr);
        DmgSetEntry(free, amount, skillId);
        return;
    }
    const float entryHeight = GmDmgMonitorEntryHeight(monitorFrameId);
    // With entries 40 high and a monitor of 130, a third entry needs 120 and fits; a fourth would
    // need 160, so the search for the oldest follows.
    if (float(entries.Count() + 1) * entryHeight <= monitor->height) {
        GmDmgMonitorHit hit = {amount, skillId};
        CtlFrameListAddItem(DmgList(monitorFrameId), 0, monitor->nextEntryCode++, GmDmgMonitorEntryProc, &hit);
        return;
    }
    uint32_t oldest = 0;
    // Starts below any real age, so that an entry hit just now, with age 0, can still be chosen.
    // Among equal ages the first in the list wins.
    float oldestAge = -1.0f;
    for (uint32_t i = 0; i < entries.Count(); ++i) {
        float age = 0.0f;
        FrameSendMessage(entries[i], GM_DMG_MONITOR_MSG_GET_AGE, nullptr, &age);
        if (age > oldestAge) {
            oldestAge = age;
            oldest = entries[i];
        }
    }
    // Reached only with an empty list, when the monitor is lower than one entry or has not been
    // laid out yet.
    if (!oldest) {
        LogMsgA(LOG_DIAGNOSTIC, "Damage monitor: no room for skill %u", skillId);
        return;
    }
    FrameSendMessage(oldest, GM_DMG_MONITOR_MSG_RESET_COUNT, nullptr, nullptr);
    DmgSetEntry(oldest, amount, skillId);
}

int GmDmgMonitorEntryProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        ASSERT_TEXT(param && *static_cast<void**>(param), "msg.createParam");
        auto* entry = new GmDmgMonitorEntry{hdr->frameId, 0, 0, 1, 0, nullptr, 0, 0};
        *hdr->param = entry;
        DmgMakeText(hdr->frameId, GM_DMG_MONITOR_NAME_STYLES, GM_DMG_MONITOR_CHILD_NAME);
        DmgMakeText(hdr->frameId, GM_DMG_MONITOR_COUNT_STYLES, GM_DMG_MONITOR_CHILD_COUNT);
        GmDmgMonitorEntrySet(entry, **static_cast<const GmDmgMonitorHit* const*>(param));
        // Set writes the count text but does not decide its visibility; this hides it for the
        // first hit.
        DmgShowCount(entry);
        // Ageing depends on this broadcast; without it an entry would never fade or become free.
        FrameRegisterBroadcast(hdr->frameId, FRAME_MSG_PRE_RENDER);
        return 1;
    }
    case FRAME_MSG_DESTROY:
        delete DmgEntry(hdr);
        *hdr->param = nullptr;
        return 0;
    case GM_DMG_MONITOR_MSG_RESET_COUNT:
        DmgEntry(hdr)->hitCount = 1;
        DmgShowCount(DmgEntry(hdr));
        return 1;
    case GM_DMG_MONITOR_MSG_GET_AGE:
        *static_cast<float*>(out) = DmgEntry(hdr)->age;
        return 1;
    case GM_DMG_MONITOR_MSG_GET_HIT:
        *static_cast<GmDmgMonitorHit*>(out) = {DmgEntry(hdr)->amount, DmgEntry(hdr)->skillId};
        return 1;
    case GM_DMG_MONITOR_MSG_COUNT_HIT:
        ++DmgEntry(hdr)->hitCount;
        DmgShowCount(DmgEntry(hdr));
        return 1;
    case GM_DMG_MONITOR_MSG_HIT: {
        GmDmgMonitorEntry* entry = DmgEntry(hdr);
        // Without clearing the flag, an entry revived during its fade would never start another
        // one and would stay for good.
        entry->layoutState &= ~GM_DMG_MONITOR_FADING;
        GmDmgMonitorEntrySet(entry, *static_cast<const GmDmgMonitorHit*>(param));
        DmgShowCount(entry);
        return 1;
    }
    case FRAME_MSG_PRE_RENDER:
        DmgEntryPreRender(DmgEntry(hdr), static_cast<const FrameMsgPreRender*>(param)->seconds);
        break;
    case FRAME_MSG_LAYOUT: {
        const auto& layout = *static_cast<const FrameMsgLayout*>(param);
        GmDmgMonitorEntryLayout(DmgEntry(hdr), {layout.clientWidth, layout.clientHeight});
        return 1;
    }
    case FRAME_MSG_MEASURE: {
        const auto& measure = *static_cast<const FrameMsgMeasure*>(param);
        *measure.size = {measure.availWidth, GmDmgMonitorEntryHeight(hdr->frameId)};
        return 1;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}

int GmDmgMonitorProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        *hdr->param = new GmDmgMonitor{hdr->frameId, 0, 0, 0};
        FrameSetMouseFlags(hdr->frameId, 0, 0xFFFFFFFFu);
        const uint32_t list = FrameCreate(hdr->frameId, 0, GM_DMG_MONITOR_CHILD_LIST, CtlFrameListProc, nullptr, L"Rows");
        // Monitor and list both give up the mouse, so the column does not react to the pointer
        // outside the icons.
        FrameSetMouseFlags(list, 0, 0xFFFFFFFFu);
        FrameRegisterBroadcast(hdr->frameId, GM_DMG_MONITOR_MSG_DAMAGE);
        return 1;
    }
    case FRAME_MSG_DESTROY:
        delete static_cast<GmDmgMonitor*>(*hdr->param);
        *hdr->param = nullptr;
        return 0;
    case FRAME_MSG_EX:
        // The instance, for GmDmgMonitorAdd.
        *static_cast<GmDmgMonitor**>(out) = static_cast<GmDmgMonitor*>(*hdr->param);
        return 1;
    case GM_DMG_MONITOR_MSG_DAMAGE: {
        const auto* hit = static_cast<const GmDmgMonitorHit*>(param);
        if (hit)
            GmDmgMonitorAdd(hdr->frameId, hit->amount, hit->skillId);
        return 1;
    }
    case FRAME_MSG_LAYOUT: {
        const auto& layout = *static_cast<const FrameMsgLayout*>(param);
        // An empty area keeps the last stored size and leaves the entries alone, instead of
        // trimming the list for a height of 0.
        if (layout.clientWidth == 0 || layout.clientHeight == 0)
            break;
        auto* monitor = static_cast<GmDmgMonitor*>(*hdr->param);
        monitor->width = layout.clientWidth;
        monitor->height = layout.clientHeight;
        FrameSetRect(DmgList(hdr->frameId), {0, 0}, {layout.clientWidth, layout.clientHeight});
        const float entryHeight = GmDmgMonitorEntryHeight(hdr->frameId);
        DmgTrim(hdr->frameId, uint32_t(std::floor(layout.clientHeight / entryHeight)));
        return 1;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}
