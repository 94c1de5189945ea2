// The member bar every party row shows (the HUD's agent status bar in the
// party's styling) and the henchman row.
#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "game/party/partycli.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/game/gm.h"
#include "game/ui/game/party/party.h"
#include "game/ui/game/party/party_int.h"

namespace {

// Builds the member bar as a variant of the agent status control and wraps one such bar in a
// henchman row. The row takes its agent id from the creation message, hands it to the bar and then
// mostly relays. Enabling passes down to the bar, a click passes up to the parent as a selection,
// and a selection message comes back down as the bar's selected state. The row does not mark its
// bar on a click; it waits for that message.
constexpr uint32_t PT_BAR_STYLES = 0x468000;
constexpr uint32_t PT_BAR_STYLE_DISPLAY_ONLY = 0x1000;
constexpr uint32_t PT_BAR_STYLE_2000 = 0x100000;
constexpr uint32_t PT_BAR_STYLE_4000 = 0x200000;
constexpr float PT_BAR_PIXEL_GROWTH = 4.0f;

struct PtHenchman : UiCtlInstance {
    // Reported to the parent when the bar is clicked, and compared with the id of an incoming
    // selection. It is 0 until OnCreate has read the entry.
    uint32_t agentId = 0;

    uint32_t Bar() const { return FrameGetChild(frameId, PT_HENCHMAN_CHILD_BAR); }

    void OnCreate(void* data) override {
        // The data points to a slot that holds the message pointer, so both levels must be
        // non-null before the double dereference below.
        ASSERT_TEXT(data && *static_cast<void**>(data), "msg.createParam");
        const auto* msg = *static_cast<const PtAddressMsg* const*>(data);
        ASSERT_TEXT(msg->entry, "uiMsg.henchman");
        agentId = static_cast<const PartyHenchman*>(msg->entry)->agentId;
        const uint32_t styles = FrameTestStyles(frameId, 0xFFFFFFFFu);
        const uint32_t bar = FrameCreate(frameId, PtMemberBarStyles(styles) | PT_ROW_CHILD_STYLES,
                                         PT_HENCHMAN_CHILD_BAR, PtMemberBarProc, nullptr, L"Bar");
        if (bar) {
            // The new bar starts in the row's current state; later changes reach it through
            // OnEnable.
            FrameEnable(bar, FrameIsEnabled(frameId));
            FrameSendMessage(bar, PT_MEMBER_BAR_MSG_SET_ID, (void*)(uintptr_t)agentId, nullptr);
        }
    }
    void OnEnable(void* data) override {
        const bool enabled = data != nullptr;
        IPtEnableMouse(frameId, enabled);
        if (const uint32_t bar = Bar())
            FrameEnable(bar, enabled);
    }
    void OnNotify(void* data) override {
        const auto& notify = *static_cast<const FrameMsgNotify*>(data);
        if (notify.childCode != PT_HENCHMAN_CHILD_BAR || notify.notifyId != PT_MEMBER_BAR_NOTIFY_CLICK)
            return;
        // The selected state is whatever the bar's notification carried. The struct lives on this
        // stack frame, so a receiver must copy what it wants to keep.
        PtSelection selection = {PT_MEMBER_HENCHMAN, (uint32_t)(uintptr_t)notify.param, agentId};
        FrameNotifyParent(frameId, PT_ROW_NOTIFY_SELECT, &selection, nullptr);
    }
    void OnLayout(void* data) override {
        const auto& layout = *static_cast<const FrameMsgLayout*>(data);
        FrameRect margins = {0, 0, layout.clientWidth, layout.clientHeight};
        IPtPlace(Bar(), PT_ROW_PLACE_FLAGS, &margins);
    }
    void OnMeasure(void* data) override {
        const auto& measure = *static_cast<const FrameMsgMeasure*>(data);
        FrameRect margins = IPtMeasureMargins(measure);
        FrameSize occupied = {0, 0};
        IPtMeasure(Bar(), PT_ROW_MEASURE_FLAGS, &margins, &occupied);
        if (measure.size)
            *measure.size = occupied;
    }
};

}  // namespace

// Translates row style bits into bar style bits, which have different values. A row with only the
// display-only bit gives 0x468000 | 0x1000 = 0x469000; with all three bits set the result is
// 0x769000.
uint32_t PtMemberBarStyles(uint32_t rowStyles) {
    uint32_t styles = PT_BAR_STYLES;
    if (rowStyles & PT_ROW_STYLE_DISPLAY_ONLY)
        styles |= PT_BAR_STYLE_DISPLAY_ONLY;
    if (rowStyles & PT_ROW_STYLE_2000)
        styles |= PT_BAR_STYLE_2000;
    if (rowStyles & PT_ROW_STYLE_4000)
        styles |= PT_BAR_STYLE_4000;
    return styles;
}

int PtMemberBarProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INFO:
        IPtSetBase(param, GmAgentStatusProc);
        return 0;
    case FRAME_MSG_MEASURE: {
        // The inherited measure has to run first, because the growth is added to the height it
        // wrote. A height of 20 becomes 24 before snapping when the pixel size is above 1, and
        // stays 20 otherwise.
        const int result = FrameDefProc(hdr, param, out);
        const auto* measure = static_cast<const FrameMsgMeasure*>(param);
        if (measure && measure->size && FrameGetPixelSize() > 1.0f)
            measure->size->height = FrameSnapValue(measure->size->height + PT_BAR_PIXEL_GROWTH);
        return result;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}

int PtHenchmanProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == PT_ROW_MSG_SELECTION) {
        const auto* selection = static_cast<const PtSelection*>(param);
        auto* self = static_cast<PtHenchman*>(UiCtlInstanceFromMsg(hdr));
        // Only a selection naming this henchman reaches the bar. Selecting another member
        // therefore does not clear this one; that takes a message with this id and selected 0.
        if (selection && selection->memberType == PT_MEMBER_HENCHMAN && selection->id == self->agentId)
            FrameSendMessage(self->Bar(), PT_MEMBER_BAR_MSG_SELECTED, (void*)(uintptr_t)selection->selected, nullptr);
        return 1;
    }
    return UiCtlInstanceRun<PtHenchman>(hdr, param, out);
}
