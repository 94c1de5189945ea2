// The party roster until it lands (stand-in): the incoming-invitations
// roster of the join panel only. In an outpost it lists the parties that
// invited the player as party entries, keeps one selection (the first
// invitation at once, the neighbour of a withdrawn one) and tells its
// parent. Other roster styles show nothing and say so in the log.
#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "engine/controls/ctllist.h"
#include "game/mission/missioncli.h"
#include "game/party/partycli.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/game/party/party.h"
#include "game/ui/game/party/party_int.h"

namespace {

// Keeps a child list with one row per incoming invitation and at most one of them selected.
// PtRosterProc answers the parent's queries and takes the two party broadcasts, which end in
// AddInvite and RemoveInvite; other messages run through UiCtlInstanceRun to the handlers. A row's
// request to be selected comes back through OnNotify into Select, the one method that writes the
// selection. The party id serves as the row's item code throughout, so list lookups, selection
// records and broadcasts all match on the same number.
constexpr uint32_t PT_ROSTER_LIST_STYLES = 0x300;
constexpr uint32_t PT_ROSTER_LIST_FLAGS = 0x130;  // top, full width, advancing downward
// Kinds of a party leaving an invitation list that name an incoming one.
constexpr uint32_t PT_UNLINK_KIND_MAX = 3;

struct PtRoster : UiCtlInstance {
    uint32_t partyId = 0;
    // All zeros means nothing is selected; otherwise id is the item code of the marked row.
    PtSelection selection = {0, 0, 0};
    // Set by Relayout and cleared when PT_ROSTER_MSG_GET_CHANGED reads it, so a second read in a
    // row gives 0.
    uint32_t changed = 0;
    // Rows in the list. The parent hears of it when it leaves zero and when it returns to zero,
    // not in between.
    uint32_t count = 0;

    // Looked up on each call. Callers must allow for 0, because OnCreate can return before the
    // list is made.
    uint32_t List() const { return FrameGetChild(frameId, PT_ROSTER_CHILD_INVITES_IN); }

    void OnCreate(void* data) override {
        // The create parameter holds the party id in the pointer value itself, so it is cast and
        // not followed.
        partyId = data ? (uint32_t)(uintptr_t)*static_cast<void**>(data) : 0;
        if (!FrameTestStyles(frameId, ROSTER_STYLE_INCOMING_INVITES_ONLY)) {
            LogMsgA(LOG_WARNING, "Stand-in: PtRosterProc shows only incoming invitations");
            return;
        }
        // Leaving here skips the broadcasts too, so outside an outpost the roster stays empty for
        // its whole life.
        if (MissionCliGetMap() != 0)
            return;
        if (!FrameCreate(frameId, PT_ROSTER_LIST_STYLES, PT_ROSTER_CHILD_INVITES_IN, CtlFrameListProc, nullptr,
                         L"Invites"))
            return;
        std::vector<uint32_t> ids;
        PartyCliGetInviteIds(&ids);
        for (uint32_t id : ids)
            AddInvite(id);
        // Needs the rows in place, since it asks the list for its first item.
        SelectFirstInvite();
        // The query above supplies the invitations that exist already; from here on the broadcasts
        // keep the list current.
        FrameRegisterBroadcast(frameId, PARTY_MSG_INVITE_LINKED);
        FrameRegisterBroadcast(frameId, PARTY_MSG_UNLINKED);
    }

    void Relayout() {
        changed = 1;
        FrameInvalidateSize(frameId);
        FrameInvalidateLayout(frameId);
    }

    // A zero id, a listed id or a failed add leaves count and layout as they were.
    void AddInvite(uint32_t id) {
        const uint32_t list = List();
        if (!list || !id)
            return;
        if (CtlFrameListGetItemFrameId(list, id)) {
            LogMsgA(LOG_WARNING, "Party roster: invitation of party %u listed already; ignored", id);
            return;
        }
        if (!CtlFrameListAddItem(list, PT_ENTRY_STYLE_INCOMING, id, PtPartyEntryProc, (void*)(uintptr_t)id))
            return;
        // The old count is tested: the first row takes it from 0 to 1 and tells the parent 1,
        // while a second row tells it nothing.
        if (count++ == 0)
            FrameNotifyParent(frameId, PT_ROSTER_NOTIFY_COUNT, (void*)(uintptr_t)1, nullptr);
        Relayout();
    }

    void RemoveInvite(uint32_t id) {
        const uint32_t list = List();
        if (!list || !CtlFrameListGetItemFrameId(list, id))
            return;
        // The selection must move before the row is destroyed, because the neighbour is searched
        // from the selected item. With rows 5, 7, 9 and 7 selected, 9 takes over; with 9 selected
        // nothing follows, so 7 does.
        if (selection.selected && selection.id == id) {
            if (!SelectFirstInvite())
                Select({0, 0, 0}, true);
        }
        FrameSendMessage(list, CTL_FRAMELIST_MSG_DESTROY, (void*)(uintptr_t)id, nullptr);
        // The test for zero keeps the unsigned count from wrapping round.
        if (count && --count == 0)
            FrameNotifyParent(frameId, PT_ROSTER_NOTIFY_COUNT, nullptr, nullptr);
        Relayout();
    }

    // With a selection the item after it, else the one before; without one
    // the first item. True when one was selected.
    bool SelectFirstInvite() {
        ASSERT_TEXT(FrameTestStyles(frameId, ROSTER_STYLE_INCOMING_INVITES_ONLY), "ROSTER_STYLE_INCOMING_INVITES_ONLY");
        const uint32_t list = List();
        if (!list)
            return false;
        uint32_t code = 0;
        uint32_t item = 0;
        if (selection.selected) {
            CtlFrameListFindItem(list, CTL_FRAMELIST_REL_AFTER, selection.id, &item, &code);
            if (!item)
                CtlFrameListFindItem(list, CTL_FRAMELIST_REL_BEFORE, selection.id, &item, &code);
        } else {
            CtlFrameListFindItem(list, CTL_FRAMELIST_REL_FIRST, 0, &item, &code);
        }
        if (!item)
            return false;
        // The code found is the party id that AddInvite gave the row.
        Select({MEMBER_TYPE_INVITE_IN, 1, code}, false);
        return true;
    }

    // A record with selected 0 withdraws the selection if it names the current one and is ignored
    // otherwise: while 7 is selected, a withdrawal of 5 returns at once. With clear set the
    // selection is emptied whatever the record says.
    void Select(const PtSelection& record, bool clear) {
        if (!clear && !record.selected && !(record.memberType == selection.memberType && record.id == selection.id))
            return;
        const uint32_t list = List();
        if (selection.selected) {
            // The flag drops before the message goes out while the id stays, so the old row
            // receives its own id marked as not selected.
            selection.selected = 0;
            if (const uint32_t row = list ? CtlFrameListGetItemFrameId(list, selection.id) : 0)
                FrameSendMessage(row, PT_ROW_MSG_SELECTION, &selection, nullptr);
        }
        if (!clear && record.selected) {
            selection = record;
            if (const uint32_t row = list ? CtlFrameListGetItemFrameId(list, selection.id) : 0)
                FrameSendMessage(row, PT_ROW_MSG_SELECTION, &selection, nullptr);
        } else {
            selection = {0, 0, 0};
        }
        // Sent for an emptied selection as well; the parent then receives all zeros.
        FrameNotifyParent(frameId, PT_ROSTER_NOTIFY_SELECTION, &selection, nullptr);
    }

    void OnNotify(void* data) override {
        const auto& notify = *static_cast<const FrameMsgNotify*>(data);
        if (notify.childCode != PT_ROSTER_CHILD_INVITES_IN || notify.notifyId != CTL_FRAMELIST_NOTIFY_ITEM ||
            !notify.param)
            return;
        const auto& item = *static_cast<const CtlFrameListNotify*>(notify.param);
        if (item.notifyId == PT_ROW_NOTIFY_SELECT && item.param)
            Select(*static_cast<const PtSelection*>(item.param), false);
    }

    void OnLayout(void* data) override {
        const auto& layout = *static_cast<const FrameMsgLayout*>(data);
        FrameRect margins = {0, 0, layout.clientWidth, layout.clientHeight};
        IPtPlace(List(), PT_ROSTER_LIST_FLAGS, &margins);
    }
    void OnMeasure(void* data) override {
        const auto& measure = *static_cast<const FrameMsgMeasure*>(data);
        FrameRect margins = IPtMeasureMargins(measure);
        FrameSize occupied = {0, 0};
        IPtMeasure(List(), PT_ROSTER_LIST_FLAGS, &margins, &occupied);
        // A bounded width is taken whole, so rows spanning 150 in an available 200 still report
        // 200; the height follows the rows.
        if (measure.size)
            *measure.size = {measure.availWidth > 0 ? measure.availWidth : occupied.width, occupied.height};
    }

    void OnUnlinked(const uint32_t* words) {
        const uint32_t kind = words[1];
        // Kinds 0 and 2 go on to RemoveInvite; 1, 3 and anything higher leave the list alone.
        if (kind > PT_UNLINK_KIND_MAX || (kind != 0 && kind != 2))
            return;
        RemoveInvite(words[0]);
    }
};

}  // namespace

int PtRosterProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case PT_ROSTER_MSG_GET_SELECTION:
        ASSERT_TEXT(out, "selection");
        *static_cast<PtSelection*>(out) = static_cast<PtRoster*>(UiCtlInstanceFromMsg(hdr))->selection;
        return 1;
    case PT_ROSTER_MSG_GET_CHANGED: {
        auto* self = static_cast<PtRoster*>(UiCtlInstanceFromMsg(hdr));
        ASSERT_TEXT(out, "changed");
        *static_cast<uint32_t*>(out) = self->changed;
        self->changed = 0;
        return 1;
    }
    case PARTY_MSG_INVITE_LINKED:
        if (param) {
            auto* self = static_cast<PtRoster*>(UiCtlInstanceFromMsg(hdr));
            self->AddInvite(*static_cast<const uint32_t*>(param));
            std::vector<uint32_t> ids;
            PartyCliGetInviteIds(&ids);
            // Selects when the newcomer is the sole invitation, so later arrivals do not move a
            // selection the player has.
            if (ids.size() == 1 && !self->selection.selected)
                self->SelectFirstInvite();
        }
        return 1;
    case PARTY_MSG_UNLINKED:
        if (param)
            static_cast<PtRoster*>(UiCtlInstanceFromMsg(hdr))->OnUnlinked(static_cast<const uint32_t*>(param));
        return 1;
    default:
        break;
    }
    return UiCtlInstanceRun<PtRoster>(hdr, param, out);
}
