// The join panel: the incoming invitations with Accept and Decline.
#include "base/os/oserr.h"
#include "engine/controls/ctl.h"
#include "game/party/partycli.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/game/party/party.h"
#include "game/ui/game/party/party_int.h"

namespace {

// Hosts a roster limited to incoming invitations above the logic of two answer buttons. The roster
// owns the selection; the panel asks for it whenever it needs it and keeps no copy. Roster
// notifications and the can-form broadcast both lead to Update, which derives the buttons'
// visibility and enabled state afresh. The one piece of state kept here is the answered flag,
// which blocks a second answer until the roster reports a selection again.
constexpr uint32_t PT_JOIN_VIEW_STYLES = 0x20200;
constexpr uint32_t PT_JOIN_BUTTON_STYLES = 0x20300;
constexpr uint32_t PT_TEXT_ACCEPT = 1219;
constexpr uint32_t PT_TEXT_DECLINE = 1220;
constexpr uint32_t PT_JOIN_BUTTON_FLAGS = 0x103;
constexpr float PT_JOIN_BUTTON_WIDTH = 100;
constexpr uint32_t PT_JOIN_VIEW_PLACE_FLAGS = 0x60;
constexpr uint32_t PT_JOIN_VIEW_MEASURE_FLAGS = 0x121;

struct PtJoinPanel : UiCtlInstance {
    // Set by an answer; the buttons stay disabled until the roster's
    // selection changes.
    bool answered = false;

    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }
    uint32_t Roster() const {
        const uint32_t view = Child(PT_JOIN_CHILD_VIEW);
        // Without a view there is no roster, and 0 makes Selection report that nothing is
        // selected.
        return view ? CtlViewGetPage(view) : 0;
    }

    void OnCreate(void*) override {
        const uint32_t view = FrameCreate(frameId, PT_JOIN_VIEW_STYLES, PT_JOIN_CHILD_VIEW, UiCtlViewProc, nullptr,
                                          L"View");
        for (uint32_t code : {(uint32_t)PT_JOIN_CHILD_ACCEPT, (uint32_t)PT_JOIN_CHILD_DECLINE}) {
            const CodedString* text = TextEncodeId(code == PT_JOIN_CHILD_ACCEPT ? PT_TEXT_ACCEPT : PT_TEXT_DECLINE);
            // Buttons start disabled and are created before the roster page, so that Update finds
            // them if the roster notifies during its own creation.
            if (const uint32_t button = FrameCreate(frameId, PT_JOIN_BUTTON_STYLES, code, UiCtlBtnProc,
                                                    const_cast<CodedString*>(text),
                                                    code == PT_JOIN_CHILD_ACCEPT ? L"BtnAccept" : L"BtnDecline"))
                FrameEnable(button, 0);
        }
        if (view)
            CtlViewCreatePage(view, ROSTER_STYLE_INCOMING_INVITES_ONLY, PtRosterProc, nullptr);
        FrameRegisterBroadcast(frameId, PARTY_MSG_CAN_FORM);
        // Sets the first state from the roster as it now stands, without relying on a notification
        // having arrived.
        Update();
    }

    PtSelection Selection() const {
        // Zeroed first, so a missing roster reads as unselected.
        PtSelection selection = {0, 0, 0};
        if (const uint32_t roster = Roster())
            FrameSendMessage(roster, PT_ROSTER_MSG_GET_SELECTION, nullptr, &selection);
        return selection;
    }

    void Update() {
        const bool shown = PartyCliCanFormParty();
        const PtSelection selection = Selection();
        // All three conditions must hold. With a party that can form and invitation 20 selected,
        // the buttons are enabled; after an answer they stay visible but disabled.
        bool enabled = shown && selection.selected && !answered;
        if (selection.selected) {
            // An existing selection must be an incoming invitation with a non-zero id, because
            // Answer passes that id on as the invitation to accept or decline.
            ASSERT_TEXT(selection.memberType == MEMBER_TYPE_INVITE_IN, "selection.memberType == MEMBER_TYPE_INVITE_IN");
            ASSERT_TEXT(selection.id, "selection.partyId");
        }
        bool relayout = false;
        for (uint32_t code : {(uint32_t)PT_JOIN_CHILD_ACCEPT, (uint32_t)PT_JOIN_CHILD_DECLINE}) {
            const uint32_t button = Child(code);
            if (!button)
                continue;
            // The comparison has to precede FrameShow, which would otherwise hide the change. One
            // button changing is enough to request a new layout.
            relayout |= (FrameIsShown(button) != shown);
            FrameShow(button, shown);
            FrameEnable(button, enabled);
        }
        // Only a change of visibility asks for new size and layout; enabling or disabling does
        // not.
        if (relayout) {
            FrameInvalidateSize(frameId);
            FrameInvalidateLayout(frameId);
        }
    }

    void Answer(bool accept) {
        // Read at the time of the click, so the answer goes to the invitation selected now. With
        // none selected nothing is sent, yet the buttons are still locked.
        const PtSelection selection = Selection();
        if (selection.selected) {
            if (accept)
                PartyCliInviteAccept(selection.id);
            else
                PartyCliInviteDecline(selection.id);
        }
        // Disabling the buttons alone would not last: a can-form broadcast runs Update, which
        // would enable them again without this flag.
        answered = true;
        FrameEnable(Child(PT_JOIN_CHILD_ACCEPT), 0);
        FrameEnable(Child(PT_JOIN_CHILD_DECLINE), 0);
    }

    void OnNotify(void* data) override {
        const auto& notify = *static_cast<const FrameMsgNotify*>(data);
        switch (notify.childCode) {
        case PT_JOIN_CHILD_VIEW:
            // The roster's notifications are handled under the view's child code. The count
            // parameter is passed on to the parent unchanged.
            if (notify.notifyId == PT_ROSTER_NOTIFY_COUNT) {
                FrameNotifyParent(frameId, PT_JOIN_NOTIFY_EMPTY, notify.param, nullptr);
            } else if (notify.notifyId == PT_ROSTER_NOTIFY_SELECTION) {
                // Must be cleared before Update, which would otherwise keep the buttons disabled
                // for the newly selected invitation.
                answered = false;
                Update();
            }
            break;
        case PT_JOIN_CHILD_ACCEPT:
        case PT_JOIN_CHILD_DECLINE:
            if (notify.notifyId == CTL_BTN_NOTIFY_CLICKED)
                Answer(notify.childCode == PT_JOIN_CHILD_ACCEPT);
            break;
        default:
            break;
        }
    }

    void OnLayout(void* data) override {
        const auto& layout = *static_cast<const FrameMsgLayout*>(data);
        FrameRect margins = {0, 0, layout.clientWidth, layout.clientHeight};
        // Each placement takes its share of the margins: Decline first, then Accept, and the view
        // gets what remains. OnMeasure follows the same order so that its size agrees with this
        // layout.
        IPtPlace(Child(PT_JOIN_CHILD_DECLINE), PT_JOIN_BUTTON_FLAGS, &margins, PT_JOIN_BUTTON_WIDTH);
        IPtPlace(Child(PT_JOIN_CHILD_ACCEPT), PT_JOIN_BUTTON_FLAGS, &margins, PT_JOIN_BUTTON_WIDTH);
        IPtPlace(Child(PT_JOIN_CHILD_VIEW), PT_JOIN_VIEW_PLACE_FLAGS, &margins);
    }
    void OnMeasure(void* data) override {
        const auto& measure = *static_cast<const FrameMsgMeasure*>(data);
        FrameRect margins = IPtMeasureMargins(measure);
        FrameSize occupied = {0, 0};
        IPtMeasure(Child(PT_JOIN_CHILD_DECLINE), PT_JOIN_BUTTON_FLAGS, &margins, &occupied, PT_JOIN_BUTTON_WIDTH);
        IPtMeasure(Child(PT_JOIN_CHILD_ACCEPT), PT_JOIN_BUTTON_FLAGS, &margins, &occupied, PT_JOIN_BUTTON_WIDTH);
        IPtMeasure(Child(PT_JOIN_CHILD_VIEW), PT_JOIN_VIEW_MEASURE_FLAGS, &margins, &occupied);
        if (measure.size)
            *measure.size = occupied;
    }
};

}  // namespace

int PtJoinPanelProc(const FrameMsgHdr* hdr, void* param, void* out) {
    // OnCreate registers the panel for this broadcast. It bypasses the roster, so the answered
    // flag keeps its value.
    if (hdr->msgId == PARTY_MSG_CAN_FORM) {
        static_cast<PtJoinPanel*>(UiCtlInstanceFromMsg(hdr))->Update();
        return 1;
    }
    return UiCtlInstanceRun<PtJoinPanel>(hdr, param, out);
}
