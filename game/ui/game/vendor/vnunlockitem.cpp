// The item unlock page: account-wide unlocks of upgrade components for
// reward points. The player picks an item type; the server answers with
// its unlockable components, which the page groups by profession (the
// components of other item types in one group without a header); the
// selected component shows in a detail row with its cost, and its unlock
// goes out as a transaction.
#include "base/rtl/log.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctllist.h"
#include "game/agentview/avchar.h"
#include "game/char/charcli.h"
#include "game/char/charcmd.h"
#include "game/char/charmsg.h"
#include "game/char/charsrv.h"
#include "game/const/constchar.h"
#include "game/item/itemcli.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/controls/uictlgroupheader.h"
#include "game/ui/controls/uictlhighlight.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/game/gmtip.h"
#include "game/ui/game/vendor/vendor_int.h"

namespace {

constexpr uint32_t VN_ITEMU_TEXT_UNLOCK = 1072;
constexpr uint32_t VN_ITEMU_TEXT_EXIT = 967;
constexpr uint32_t VN_ITEMU_TEXT_INTRO = 1073;
constexpr uint32_t VN_ITEMU_TEXT_TAG = 1076;
constexpr uint32_t VN_ITEMU_TEXT_COMMON = 61766;
// Index of the stat whose broadcast makes the page test again whether the points cover the cost.
constexpr uint32_t VN_ITEMU_STAT_POINTS = 11;
constexpr uint32_t VN_ITEMU_UI_ACCOUNT = 0x10000001;
constexpr uint32_t VN_ITEMU_UI_STAT = 0x10000066;
constexpr uint32_t VN_ITEMU_ROW_COLOUR = 0xFFF0F0F0;
constexpr uint32_t VN_ITEMU_TIP_MODE = 95;
constexpr uint32_t VN_ITEMU_NAME_FLAG_COST = 1;
// The height OnLayout tries to keep for the list by hiding the summary and then the detail row.
constexpr float VN_ITEMU_LIST_MIN_HEIGHT = 60.0f;
constexpr float VN_ITEMU_BUTTON_MIN_WIDTH = 100.0f;

// Item type per filter button, codes 9..20.
constexpr uint32_t VN_ITEMU_BUTTON_TYPE[VN_UNLOCK_ITEM_BUTTONS] = {0, 27, 2, 15, 5, 26, 32, 35, 36, 12, 22, 40};

// The first two are child codes inside a group frame, and the third is one inside an item row.
// They belong to different parents, so they need to be unique only within their own frame.
enum : uint32_t {
    VN_ITEMU_GROUP_CHILD_HEADER = 0,
    VN_ITEMU_GROUP_CHILD_LIST = 1,
    VN_ITEMU_ROW_CHILD_TAG = 4,
};

// The value starts at 0, so a receiver that writes no answer reads as "no", "none" or "no item".
// The callers below rely on that reading.
uint32_t VnItemuQuery(uint32_t frameId, uint32_t msgId, uintptr_t param = 0) {
    uint32_t value = 0;
    FrameSendMessage(frameId, msgId, reinterpret_cast<void*>(param), &value);
    return value;
}

// The value itself travels in the pointer. Messages that expect an address, such as
// VN_ITEM_MSG_SET_ITEM and VN_UNLOCK_ITEM_GROUP_MSG_ADD, must not go through here.
void VnItemuSend(uint32_t frameId, uint32_t msgId, uintptr_t value) {
    FrameSendMessage(frameId, msgId, reinterpret_cast<void*>(value), nullptr);
}

// Returns 0 both for an item the client does not know and for one with no cost left to pay. The
// known check comes first, so the item client is not asked about an unknown id.
uint32_t VnItemuUnlockCost(uint32_t itemId) {
    return IVnItemIsKnown(itemId) ? ItemCliGetUnlockCost(itemId) : 0;
}

// ---------------------------------------------------------------------------
// Rows: vendor item rows with the unlocked tag.

class VnUnlockItemInfo : public VnItemInfo {
public:
    // The tag is created hidden because the row's item decides whether it shows, and UpdateText
    // makes that choice. The name is recoloured only if the row has a name child.
    void OnCreateChildren() override {
        FrameCreate(frameId, 0x88000 | FRAME_STYLE_HIDDEN, VN_ITEMU_ROW_CHILD_TAG, CtlTextProc,
                    const_cast<CodedString*>(TextEncodeId(VN_ITEMU_TEXT_TAG)), L"TxtTag");
        const GrColor colour = {VN_ITEMU_ROW_COLOUR};
        if (const uint32_t name = FrameGetChild(frameId, VN_ITEM_CHILD_NAME))
            FrameSendMessage(name, CTLTEXTML_MSG_SET_TEXT_COLOR, const_cast<uint32_t*>(&colour.argb), nullptr);
    }
    // The base class fills in the flags first, and the cost bit is then cleared for an item
    // without a cost. In the reverse order the base could set the bit again. Flags of 3 become 2,
    // so the other bits survive.
    void AdjustShowFlags(uint32_t* flags) override {
        VnItemInfo::AdjustShowFlags(flags);
        if (!VnItemuUnlockCost(itemId))
            *flags &= ~VN_ITEMU_NAME_FLAG_COST;
    }
    // Only a full update can change the tag and the form, since both depend on the item and its
    // cost. A row with no item (id 0) counts as not unlocked. The detail row uses its own pair of
    // forms, and the base class writes the texts after the form has been applied.
    void UpdateText(bool full) override {
        if (full) {
            const bool unlocked = itemId && !VnItemuUnlockCost(itemId);
            FrameShow(FrameGetChild(frameId, VN_ITEMU_ROW_CHILD_TAG), unlocked);
            FrameApplyForm(frameId, unlocked ? (IsDetail() ? L"VnUnlockItem-Item-Unlocked-Detail"
                                                           : L"VnUnlockItem-Item-Unlocked")
                                             : (IsDetail() ? L"VnUnlockItem-Item-Detail" : L"VnUnlockItem-Item"));
        }
        VnItemInfo::UpdateText(full);
    }
    // A row whose item is not known loses its old tip, which would otherwise go on describing the
    // previous item.
    void UpdateTip() override {
        if (!IVnItemIsKnown(itemId)) {
            FrameClearTip(frameId);
            return;
        }
        const GmTipItemParams tip = {itemId, VN_ITEMU_TIP_MODE};
        FrameSetTip(frameId, 0, GmTipItemProc, &tip, sizeof(tip));
    }
};

// ---------------------------------------------------------------------------
// A group: a profession's header (none for the components of other item
// types) over its rows.

class VnUnlockItemGroup : public UiCtlInstance {
public:
    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }
    uint32_t List() const { return Child(VN_ITEMU_GROUP_CHILD_LIST); }

    // The creation data points to a pointer to the profession number. A missing pointer or a
    // number out of range becomes CHAR_PROFESSIONS, one past the last profession, which stands for
    // a group without a header. Profession 0 is valid and gets the common title.
    void OnCreate(void* data) override {
        const auto* value = data ? *static_cast<const uint32_t* const*>(data) : nullptr;
        const uint32_t profession = value && *value < CHAR_PROFESSIONS ? *value : CHAR_PROFESSIONS;
        bool open = true;
        if (profession != CHAR_PROFESSIONS) {
            const CodedString* name = TextEncodeId(profession ? ConstCharGetProfessionName(profession)
                                                              : VN_ITEMU_TEXT_COMMON);
            const uint32_t header = FrameCreate(frameId, 0x300, VN_ITEMU_GROUP_CHILD_HEADER, UiCtlGroupHeaderProc,
                                                const_cast<CodedString*>(name), L"Header");
            const uint32_t agent = CharCliAgentGetControlled();
            // Without a controlled agent the own profession becomes CHAR_PROFESSIONS, which no
            // group with a header can equal, so only the common group starts open. With an agent
            // of profession 3, groups 0 and 3 start open and the others closed.
            const uint32_t own = agent ? CharDataGetProfession(agent, 0) : CHAR_PROFESSIONS;
            open = profession == 0 || profession == own;
            VnItemuSend(header, UI_CTL_GROUP_HEADER_MSG_SET_OPEN, open);
        }
        const uint32_t list = FrameCreate(frameId, 0x300, VN_ITEMU_GROUP_CHILD_LIST, CtlFrameListSelectProc, nullptr,
                                          L"Items");
        // The list's visibility has to match the header's open state from the start, because
        // OnLayout and OnMeasure look at the list and not at the header. A group without a header
        // is open and has no control to close it.
        FrameShow(list, open);
        FrameRegisterBroadcast(frameId, CHAR_MSG_DIALOG_COST);
    }
    void OnNotify(void* data) override {
        if (FrameIsDestroying(frameId))
            return;
        const auto* notify = static_cast<const FrameMsgNotify*>(data);
        if (notify->childCode == VN_ITEMU_GROUP_CHILD_HEADER && notify->notifyId == UI_CTL_GROUP_HEADER_NOTIFY_OPEN) {
            // The header sends its new state as the parameter, non-null for open. The group's size
            // must be invalidated as well, because OnMeasure counts the list only while it is
            // shown.
            FrameShow(List(), notify->param != nullptr);
            FrameInvalidateSize(frameId);
            return;
        }
        if (notify->childCode != VN_ITEMU_GROUP_CHILD_LIST)
            return;
        if (notify->notifyId == CTL_FRAMELIST_NOTIFY_SELECTED) {
            // The group asks the outer list to select it before it reports the item. The page
            // answers the second notification with RefreshButton, which looks for the item through
            // the outer list's selected group, so that selection has to be in place by then.
            FrameNotifyParent(frameId, CTL_FRAMELIST_ITEM_NOTIFY_SELECT, nullptr, nullptr);
            FrameNotifyParent(frameId, VN_UNLOCK_ITEM_GROUP_NOTIFY_ITEM, notify->param, nullptr);
        } else if (notify->notifyId == CTL_FRAMELIST_NOTIFY_DESELECTED) {
            FrameNotifyParent(frameId, VN_UNLOCK_ITEM_GROUP_NOTIFY_CLEARED, nullptr, nullptr);
        } else if (notify->notifyId == CTL_FRAMELIST_NOTIFY_ITEM) {
            const auto* item = static_cast<const CtlFrameListNotify*>(notify->param);
            // A double click names no item: the page acts on the current selection.
            if (item && item->notifyId == VN_ITEM_NOTIFY_DOUBLE_CLICK)
                FrameNotifyParent(frameId, VN_UNLOCK_ITEM_GROUP_NOTIFY_ACTIVATE, nullptr, nullptr);
        }
    }
    // Swaps one row for another in the same place. The record holds the transaction in word 0, the
    // old item in word 1 and the new one in word 2. Each group receives the broadcast, and a group
    // that does not hold the old item returns at once.
    void Replaced(const uint32_t* record) {
        const uint32_t list = List();
        const uint32_t oldItem = record[1];
        const uint32_t newItem = record[2];
        if (!oldItem || !CtlFrameListGetItemFrameId(list, oldItem))
            return;
        // The neighbour is looked up while the old row still exists, since its position is gone
        // once it is destroyed. In rows 10, 20, 30, replacing 20 by 25 remembers 10 and puts 25
        // after it. Replacing 10 finds nothing before it, so the new row goes before 20. A lone
        // row has no neighbour and needs no move.
        uint32_t prevFrame = 0, prevCode = 0, nextFrame = 0, nextCode = 0;
        CtlFrameListFindItem(list, CTL_FRAMELIST_REL_BEFORE, oldItem, &prevFrame, &prevCode);
        if (!prevFrame)
            CtlFrameListFindItem(list, CTL_FRAMELIST_REL_AFTER, oldItem, &nextFrame, &nextCode);
        uint32_t selected = 0;
        // Read before the row is destroyed, because its selection goes with it.
        const bool wasSelected = CtlFrameListGetSelection(list, &selected) && selected == oldItem;
        VnItemuSend(list, CTL_FRAMELIST_MSG_DESTROY, oldItem);
        // With no new item, or one that already has a row here, the change is a plain removal.
        // Adding it anyway would give two rows the same code.
        if (!newItem || CtlFrameListGetItemFrameId(list, newItem))
            return;
        CtlFrameListAddItem(list, 0, newItem, VnUnlockItemRowProc, const_cast<uint32_t*>(&newItem));
        if (prevFrame)
            CtlFrameListMoveItem(list, newItem, CTL_FRAMELIST_REL_AFTER, prevCode);
        else if (nextFrame)
            CtlFrameListMoveItem(list, newItem, CTL_FRAMELIST_REL_BEFORE, nextCode);
        if (wasSelected)
            CtlFrameListSelectItem(list, newItem);
    }
    // Heights are counted up from the bottom edge, so the header is placed at top minus its own
    // height. With a client height of 100 and a header of 20, the header sits at 80 and the list
    // fills 0 to 80. The list's height is held at 0 when the header takes all the room.
    void OnLayout(void* data) override {
        const auto& msg = *static_cast<const FrameMsgLayout*>(data);
        float top = msg.clientHeight;
        if (const uint32_t header = Child(VN_ITEMU_GROUP_CHILD_HEADER)) {
            const FrameSize size = FrameMeasure(header, {msg.clientWidth, 0});
            FrameSetRect(header, {0, top - size.height}, {msg.clientWidth, size.height});
            top -= size.height;
        }
        if (FrameIsShown(List()))
            FrameSetRect(List(), {0, 0}, {msg.clientWidth, top > 0 ? top : 0});
    }
    // Must count the same parts as OnLayout. A closed group measures as its header alone, which
    // lets the groups below it move up.
    void OnMeasure(void* data) override {
        const auto& msg = *static_cast<const FrameMsgMeasure*>(data);
        float height = 0;
        if (const uint32_t header = Child(VN_ITEMU_GROUP_CHILD_HEADER))
            height += FrameMeasure(header, {msg.availWidth, 0}).height;
        if (FrameIsShown(List()))
            height += FrameMeasure(List(), {msg.availWidth, 0}).height;
        msg.size->width = msg.availWidth;
        msg.size->height = height;
    }
};

int VnUnlockItemGroupRun(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    // Sent to a group that loses the outer selection. Clearing its inner list keeps a row from
    // staying selected in a group that is no longer the current one.
    case CTL_FRAMELIST_ITEM_MSG_DESELECT:
        CtlFrameListClearSelection(FrameGetChild(hdr->frameId, VN_ITEMU_GROUP_CHILD_LIST));
        return 1;
    // The parameter is the address of the item id. Id 0 and an id that already has a row are
    // ignored, so a list with duplicates still gives one row per item.
    case VN_UNLOCK_ITEM_GROUP_MSG_ADD: {
        const auto* item = static_cast<const uint32_t*>(param);
        const uint32_t list = FrameGetChild(hdr->frameId, VN_ITEMU_GROUP_CHILD_LIST);
        if (item && *item && !CtlFrameListGetItemFrameId(list, *item))
            CtlFrameListAddItem(list, 0, *item, VnUnlockItemRowProc, const_cast<uint32_t*>(item));
        return 1;
    }
    // Writes 0 when no row is selected, so the result buffer is required and always filled.
    case VN_UNLOCK_ITEM_GROUP_MSG_GET_SELECTED: {
        ASSERT_TEXT(out, "itemId");
        uint32_t code = 0;
        *static_cast<uint32_t*>(out) =
            CtlFrameListGetSelection(FrameGetChild(hdr->frameId, VN_ITEMU_GROUP_CHILD_LIST), &code) ? code : 0;
        return 1;
    }
    // The same message reports other transactions too, so word 0 is compared before the record is
    // used.
    case CHAR_MSG_DIALOG_COST: {
        const auto* record = static_cast<const uint32_t*>(param);
        if (record && record[0] == CHAR_TRANSACTION_UNLOCK_ITEM)
            static_cast<VnUnlockItemGroup*>(UiCtlInstanceFromMsg(hdr))->Replaced(record);
        return 0;
    }
    default:
        break;
    }
    return UiCtlInstanceRun<VnUnlockItemGroup>(hdr, param, out);
}

// ---------------------------------------------------------------------------
// The page.

class VnUnlockItemPage : public UiCtlInstance {
public:
    // Set to 1 once an unlock has been sent, and back to 0 when IVnPageResult accepts an answer to
    // it. While it is set the unlock button stays disabled, so one unlock at most is out.
    uint32_t transactionPending = 0;

    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }
    uint32_t List() const { return Child(VN_UNLOCK_ITEM_CHILD_LIST); }

    void OnCreate(void* data) override;
    void OnNotify(void* data) override;
    void OnLayout(void* data) override;

    // The selected group's selected item (0: none).
    uint32_t SelectedItem() const {
        // The selection has two levels: the outer list selects a group by its code, and that group
        // is then asked for its selected row. Either level without a selection gives 0.
        uint32_t group = 0;
        if (!CtlFrameListGetSelection(List(), &group))
            return 0;
        const uint32_t frame = CtlFrameListGetItemFrameId(List(), group);
        return frame ? VnItemuQuery(frame, VN_UNLOCK_ITEM_GROUP_MSG_GET_SELECTED) : 0;
    }
    // The button needs four things at once: nothing pending, a selected item, a cost above zero
    // and enough points. The last is asked of the cost control, so its cost must be set before
    // this runs. Call it after a change to any of the four.
    void RefreshButton() const {
        const uint32_t item = SelectedItem();
        const bool enable = !transactionPending && item && VnItemuUnlockCost(item) &&
                            VnItemuQuery(Child(VN_UNLOCK_ITEM_CHILD_COST), VN_REWARD_POINTS_MSG_CAN_PAY);
        FrameEnable(Child(VN_UNLOCK_ITEM_CHILD_UNLOCK), enable);
    }
    // The summary and the cost control get the same kind so that they agree on what is being
    // bought. With no kind the cost control is hidden and its cost is left alone, since there is
    // nothing to show.
    void SetKind(uint32_t kind, uint32_t cost) {
        const uint32_t control = Child(VN_UNLOCK_ITEM_CHILD_COST);
        VnItemuSend(Child(VN_UNLOCK_ITEM_CHILD_SUMMARY), VN_FEATURES_SUMMARY_MSG_SET_KIND, kind);
        VnItemuSend(control, VN_REWARD_POINTS_MSG_SET_KIND, kind);
        if (kind == VN_UNLOCK_KIND_NONE) {
            FrameShow(control, 0);
            return;
        }
        VnItemuSend(control, VN_REWARD_POINTS_MSG_SET_COST, cost);
        FrameShow(control, 1);
    }
    // Hiding the detail row is not enough: OnLayout shows it again whenever it still holds an item
    // and there is room. It is therefore told to forget the item first.
    void ResetDetail() {
        SetKind(VN_UNLOCK_KIND_NONE, 0);
        const uint32_t detail = Child(VN_UNLOCK_ITEM_CHILD_DETAIL);
        FrameSendMessage(detail, VN_ITEM_MSG_FORGET, nullptr, nullptr);
        FrameShow(detail, 0);
        RefreshButton();
    }
    // An item without a cost is passed on with no kind, which hides the cost line while the detail
    // row still shows the item. The detail row takes height from the list, so a new layout is
    // requested. RefreshButton comes last because it reads the cost that SetKind has just set.
    void Selected(uint32_t item) {
        const uint32_t cost = VnItemuUnlockCost(item);
        SetKind(cost ? VnUnlockItemKind(item) : VN_UNLOCK_KIND_NONE, cost);
        const uint32_t detail = Child(VN_UNLOCK_ITEM_CHILD_DETAIL);
        FrameSendMessage(detail, VN_ITEM_MSG_SET_ITEM, &item, nullptr);
        FrameShow(detail, 1);
        FrameInvalidateLayout(frameId);
        RefreshButton();
    }
    void ListArrived(const CharMsgList* record);
    // The asserts repeat what RefreshButton already requires before it enables the button. The
    // item and quantity arrays have one entry each, matching the count of 1. The flag is set after
    // the send, and the refresh then disables the button until an answer arrives.
    void Unlock() {
        ASSERT_TEXT(!transactionPending, "!m_transactionPending");
        const uint32_t item = SelectedItem();
        ASSERT_TEXT(item, "selectedItemId");
        const uint32_t quantity = 1;
        CharCliSendTransaction(CHAR_TRANSACTION_UNLOCK_ITEM, 0, 0, nullptr, nullptr, 0, 1, &item, &quantity);
        transactionPending = 1;
        RefreshButton();
    }
    // The pending state is handed over as the issued flag, and only an accepted answer, success or
    // refusal, clears it. The rows are not touched here: a cost record for this transaction
    // changes them through the group's Replaced.
    void Result(uint32_t msgId, const void* record) {
        uint32_t flags = transactionPending ? (uint32_t)VN_PAGE_FLAG_ISSUED : 0u;
        if (IVnPageResult(frameId, CHAR_TRANSACTION_UNLOCK_ITEM, &flags, msgId, record, VN_UNLOCK_ITEM_CHILD_ERROR,
                          VN_SOUND_UNLOCK)) {
            transactionPending = 0;
            RefreshButton();
        }
    }
};

void VnUnlockItemPage::OnCreate(void* data) {
    const auto* offer = data ? *static_cast<const VendorTabDesc* const*>(data) : nullptr;
    // A page made for another service is only logged and is still built in full.
    if (offer && offer->kind != CHAR_TRANSACTION_UNLOCK_ITEM)
        LogMsgA(LOG_DIAGNOSTIC, "Vendor: item unlock page made for service %u", offer->kind);
    const uint32_t summary = FrameCreate(frameId, 0x1100, VN_UNLOCK_ITEM_CHILD_SUMMARY, VnAccountFeaturesSummaryProc,
                                         nullptr, L"Summary");
    FrameSubclass(summary, UiCtlHighlightProc, 8);
    FrameCreate(frameId, 0x20100, VN_UNLOCK_ITEM_CHILD_UNLOCK, UiCtlBtnProc,
                const_cast<CodedString*>(TextEncodeId(VN_ITEMU_TEXT_UNLOCK)), L"BtnUnlock");
    FrameCreate(frameId, 0x20100, VN_UNLOCK_ITEM_CHILD_EXIT, UiCtlBtnProc,
                const_cast<CodedString*>(TextEncodeId(VN_ITEMU_TEXT_EXIT)), L"BtnExit");
    // The detail row runs the same procedure as the rows in the list. The detail style selects the
    // other forms, and the row stays hidden until an item is selected.
    FrameCreate(frameId, (uint32_t)VN_ITEM_STYLE_DETAIL | 0x100 | FRAME_STYLE_HIDDEN, VN_UNLOCK_ITEM_CHILD_DETAIL,
                VnUnlockItemRowProc, nullptr, L"Detail");
    // The scrolling view creates a select list as its page. The rows of that list are the group
    // frames, each with a list of its own items.
    const CtlViewFrameDesc page = {0x18000, CtlFrameListSelectProc, nullptr};
    const uint32_t list = FrameCreate(frameId, 0x20100, VN_UNLOCK_ITEM_CHILD_LIST, UiCtlViewProc,
                                      const_cast<CtlViewFrameDesc*>(&page), L"ListGroups");
    FrameSubclass(list, UiCtlHighlightProc, 0);
    FrameCreate(frameId, VN_REWARD_POINTS_STYLE_SHOW_POINTS_AVAIL | 0x100, VN_UNLOCK_ITEM_CHILD_POINTS,
                VnRewardPointsProc, nullptr, L"Points");
    FrameCreate(frameId, VN_REWARD_POINTS_STYLE_WARN | 0x100 | FRAME_STYLE_HIDDEN, VN_UNLOCK_ITEM_CHILD_COST,
                VnRewardPointsProc, nullptr, L"Cost");
    FrameCreate(frameId, 0x100, VN_UNLOCK_ITEM_CHILD_INTRO, CtlTextMlProc,
                const_cast<CodedString*>(TextEncodeId(VN_ITEMU_TEXT_INTRO)), L"TxtIntro");
    // The buttons are made from the last to the first. The test comes before the decrement, so the
    // unsigned index runs from VN_UNLOCK_ITEM_BUTTONS - 1 down to 0 and the loop stops there. The
    // button made first takes the different style value.
    for (uint32_t i = VN_UNLOCK_ITEM_BUTTONS; i-- > 0;) {
        const uint32_t styles = i == VN_UNLOCK_ITEM_BUTTONS - 1 ? 0xC0000u : 0x40000u;
        const uint32_t button = FrameCreate(frameId, styles, VN_UNLOCK_ITEM_CHILD_FIRST_BUTTON + i,
                                            VnItemTypeButtonProc, nullptr, nullptr);
        // The type is stored before the button is checked, because OnNotify reads it back from the
        // button to build the list request. The button of type 0 is the one that starts checked.
        VnItemuSend(button, VN_FILTER_MSG_SET_VALUE, VN_ITEMU_BUTTON_TYPE[i]);
        if (VN_ITEMU_BUTTON_TYPE[i] == 0)
            VnItemuSend(button, CTL_BTN_MSG_SET_CHECKED, 1);
    }
    // Registered after the children exist, since the handlers of these messages look them up.
    for (uint32_t code : {VN_ITEMU_UI_ACCOUNT, VN_ITEMU_UI_STAT, (uint32_t)CHAR_MSG_DIALOG_NOTICE,
                          (uint32_t)CHAR_MSG_LIST0, (uint32_t)CHAR_MSG_DIALOG_CLOSE})
        FrameRegisterBroadcast(frameId, code);
    RefreshButton();
}

void VnUnlockItemPage::ListArrived(const CharMsgList* record) {
    const uint32_t list = List();
    // The list is emptied before the detail is reset, so that the RefreshButton inside ResetDetail
    // no longer finds a selected item.
    VnItemuSend(list, CTL_FRAMELIST_MSG_CLEAR, 0);
    ResetDetail();
    // A count of 0 without an array is a normal empty answer. A count above 0 without one is
    // logged and leaves the page empty instead of reading through a null pointer.
    if (record->count && !record->list) {
        LogMsgA(LOG_DIAGNOSTIC, "Vendor: unlock list of %u items without its ids", record->count);
        return;
    }
    for (uint32_t i = 0; i < record->count; ++i) {
        const uint32_t item = record->list[i];
        // The known check has to come first, because the item's data is read through a pointer
        // right after it. An entry that fails is skipped, and the rest of the list is still used.
        if (!IVnItemIsKnown(item) || ItemCliGetData(item)->type != ITEM_TYPE_COMPONENT) {
            LogMsgA(LOG_DIAGNOSTIC, "Vendor: unlock list item %u is not a known component; left out", item);
            continue;
        }
        uint32_t group = 0;
        if (ItemCliGetUpgradeKind(item) != 0) {
            group = 0;
            if (!CtlFrameListGetItemFrameId(list, group)) {
                // CHAR_PROFESSIONS is out of range as a profession, and the group's OnCreate reads
                // it as "no header". The group's code in the list stays 0.
                const uint32_t none = CHAR_PROFESSIONS;
                CtlFrameListAddItem(list, 0x300, group, VnUnlockItemGroupProc, const_cast<uint32_t*>(&none));
            }
        } else {
            const uint32_t profession = ItemCliGetProfession(item);
            // The profession doubles as the group's code and as its creation data. Profession 3
            // goes to group 3 with that profession's name, and a value out of range falls back to
            // 0, the common group.
            group = profession >= CHAR_PROFESSIONS ? 0 : profession;
            if (!CtlFrameListGetItemFrameId(list, group))
                CtlFrameListAddItem(list, 0x300, group, VnUnlockItemGroupProc, &group);
        }
        // Looked up again because the group may have been there already or may just have been
        // added.
        const uint32_t groupFrame = CtlFrameListGetItemFrameId(list, group);
        ASSERT_TEXT(groupFrame, "itemListFrameId");
        FrameSendMessage(groupFrame, VN_UNLOCK_ITEM_GROUP_MSG_ADD, const_cast<uint32_t*>(&item), nullptr);
    }
    RefreshButton();
}

void VnUnlockItemPage::OnNotify(void* data) {
    if (FrameIsDestroying(frameId))
        return;
    const auto* notify = static_cast<const FrameMsgNotify*>(data);
    const uint32_t code = notify->childCode;
    if (code >= VN_UNLOCK_ITEM_CHILD_FIRST_BUTTON && code < VN_UNLOCK_ITEM_CHILD_FIRST_BUTTON + VN_UNLOCK_ITEM_BUTTONS) {
        if (notify->notifyId == CTL_BTN_NOTIFY_CHECKED) {
            const uint32_t type = VnItemuQuery(notify->frameId, VN_FILTER_MSG_GET_VALUE);
            // The old rows go as soon as another type is picked, without waiting for the server,
            // so an item of the previous type cannot be selected and bought in the meantime.
            VnItemuSend(List(), CTL_FRAMELIST_MSG_CLEAR, 0);
            ResetDetail();
            CharCliSendPreviewSelection(VnUnlockItemListRequest(type));
        }
        return;
    }
    switch (code) {
    case VN_UNLOCK_ITEM_CHILD_UNLOCK:
        if (notify->notifyId == CTL_BTN_NOTIFY_CLICKED)
            Unlock();
        break;
    case VN_UNLOCK_ITEM_CHILD_EXIT:
        if (notify->notifyId == CTL_BTN_NOTIFY_CLICKED)
            FrameNotifyParent(frameId, VENDOR_NOTIFY_CLOSE, nullptr, nullptr);
        break;
    case VN_UNLOCK_ITEM_CHILD_LIST:
        if (notify->notifyId == CTL_FRAMELIST_NOTIFY_ITEM) {
            // The outer list wraps what a group reports: the inner notifyId says what happened,
            // and the inner param carries the item id in the pointer itself.
            const auto* item = static_cast<const CtlFrameListNotify*>(notify->param);
            if (!item)
                break;
            if (item->notifyId == VN_UNLOCK_ITEM_GROUP_NOTIFY_ITEM)
                Selected((uint32_t)(uintptr_t)item->param);
            else if (item->notifyId == VN_UNLOCK_ITEM_GROUP_NOTIFY_CLEARED)
                ResetDetail();
            else if (item->notifyId == VN_UNLOCK_ITEM_GROUP_NOTIFY_ACTIVATE)
                FrameSendMessage(Child(VN_UNLOCK_ITEM_CHILD_UNLOCK), CTL_BTN_MSG_CLICK, nullptr, nullptr);
        }
        break;
    default:
        break;
    }
}

// Works inwards from both edges: top moves down past the intro, the points and the filter buttons,
// and bottom moves up past the buttons, the cost, the summary and the detail row. The list gets
// what is left between them, so it must be placed last.
void VnUnlockItemPage::OnLayout(void* data) {
    const auto& msg = *static_cast<const FrameMsgLayout*>(data);
    const float width = msg.clientWidth;
    const float line = FrameGetTextHeight(frameId);
    float top = msg.clientHeight;
    const uint32_t intro = Child(VN_UNLOCK_ITEM_CHILD_INTRO);
    const FrameSize introSize = FrameMeasure(intro, {width, 0});
    FrameSetRect(intro, {0, top - introSize.height}, {width, introSize.height});
    top -= introSize.height + line / 2;
    const uint32_t points = Child(VN_UNLOCK_ITEM_CHILD_POINTS);
    const FrameSize pointsSize = FrameMeasure(points, {width, 0});
    FrameSetRect(points, {0, top - pointsSize.height}, {pointsSize.width, pointsSize.height});
    top -= pointsSize.height + 4;
    float buttonHeight = 0;
    float x = 0;
    // The filter buttons stand in a single row, 4 apart, aligned at their upper edges. The tallest
    // of them decides how far top moves down.
    for (uint32_t i = 0; i < VN_UNLOCK_ITEM_BUTTONS; ++i) {
        const uint32_t button = Child(VN_UNLOCK_ITEM_CHILD_FIRST_BUTTON + i);
        const FrameSize size = FrameMeasure(button, {width, 0});
        FrameSetRect(button, {x, top - size.height}, size);
        x += size.width + 4;
        buttonHeight = buttonHeight > size.height ? buttonHeight : size.height;
    }
    top -= buttonHeight + 4;

    const uint32_t exit = Child(VN_UNLOCK_ITEM_CHILD_EXIT);
    const uint32_t unlock = Child(VN_UNLOCK_ITEM_CHILD_UNLOCK);
    FrameSize exitSize = FrameMeasure(exit, {width, 0});
    FrameSize unlockSize = FrameMeasure(unlock, {width, 0});
    // Short captions are widened to 100, and the two buttons then stand side by side at the right
    // edge. In a width of 600, an exit button of 80 becomes 100 and starts at 500, and an unlock
    // button of 120 starts at 380.
    exitSize.width = exitSize.width < VN_ITEMU_BUTTON_MIN_WIDTH ? VN_ITEMU_BUTTON_MIN_WIDTH : exitSize.width;
    unlockSize.width = unlockSize.width < VN_ITEMU_BUTTON_MIN_WIDTH ? VN_ITEMU_BUTTON_MIN_WIDTH : unlockSize.width;
    FrameSetRect(exit, {width - exitSize.width, 0}, exitSize);
    FrameSetRect(unlock, {width - exitSize.width - unlockSize.width, 0}, unlockSize);
    float bottom = exitSize.height > unlockSize.height ? exitSize.height : unlockSize.height;
    const uint32_t cost = Child(VN_UNLOCK_ITEM_CHILD_COST);
    const FrameSize costSize = FrameMeasure(cost, {width, 0});
    FrameSetRect(cost, {width - costSize.width, bottom}, costSize);
    bottom += costSize.height + 5;

    // The summary gives way first, then the detail row: the list keeps 60.
    const uint32_t summary = Child(VN_UNLOCK_ITEM_CHILD_SUMMARY);
    const uint32_t detail = Child(VN_UNLOCK_ITEM_CHILD_DETAIL);
    const bool depleted = VnItemuQuery(summary, VN_FEATURES_SUMMARY_MSG_DEPLETED) != 0;
    const FrameSize summarySize = FrameMeasure(summary, {width, 0});
    // Asks for the item and not for visibility, so a detail row hidden for lack of room comes back
    // when the page grows. The 8 added to its height is spacing, taken off again when the row is
    // placed.
    const bool hasDetail = VnItemuQuery(detail, VN_ITEM_MSG_GET_ITEM) != 0;
    const float detailHeight = hasDetail ? FrameMeasure(detail, {width, 0}).height + 8 : 0;
    const float summaryHeight = depleted ? 0 : summarySize.height + 2;
    bool showSummary = !depleted;
    bool showDetail = hasDetail;
    // With top 400, bottom 100, summary 150 and detail 100, the list would get 50, so the summary
    // is hidden. The second test then finds 200 and keeps the detail row. With a detail of 250 it
    // finds 50 and hides that too. A depleted summary counts as 0 and is already hidden, so the
    // second test applies to it as well.
    if (top - (bottom + summaryHeight + detailHeight) < VN_ITEMU_LIST_MIN_HEIGHT)
        showSummary = false;
    if (!showSummary && top - (bottom + detailHeight) < VN_ITEMU_LIST_MIN_HEIGHT)
        showDetail = false;
    if (showSummary) {
        FrameSetRect(summary, {0, bottom}, {width, summarySize.height});
        bottom += summaryHeight;
    }
    FrameShow(summary, showSummary);
    if (showDetail) {
        FrameSetRect(detail, {0, bottom}, {width, detailHeight - 8});
        bottom += detailHeight;
    }
    FrameShow(detail, showDetail);
    // On a page too short even for the fixed parts, the height is held at 0 instead of going
    // negative.
    FrameSetRect(List(), {0, bottom}, {width, top > bottom ? top - bottom : 0});
}

}  // namespace

// Sorts a component by the item type it upgrades. Unknown items and items that are not components
// have no kind, and the order of the two checks keeps the data pointer from being read for an
// unknown id.
uint32_t VnUnlockItemKind(uint32_t itemId) {
    if (!IVnItemIsKnown(itemId) || ItemCliGetData(itemId)->type != ITEM_TYPE_COMPONENT)
        return VN_UNLOCK_KIND_NONE;
    const uint32_t target = ItemCliGetUpgradeKind(itemId);
    switch (target) {
    case 0:
        return VN_UNLOCK_KIND_ITEM_TYPE_0;
    case 2: case 5: case 12: case 15: case 22: case 24: case 26: case 27:
    case 32: case 35: case 36: case 37: case 38: case 39: case 40: case 41:
        return VN_UNLOCK_KIND_ITEM_OTHER;
    // A type missing from the cases above is logged and treated as having no kind, which hides the
    // cost line. A new upgradable type therefore needs a case here.
    default:
        LogMsgA(LOG_DIAGNOSTIC, "Vendor: component %u upgrades item type %u, which has no unlock kind; cost hidden",
                itemId, target);
        return VN_UNLOCK_KIND_NONE;
    }
}

// Packs the type into the low 24 bits under a fixed top byte, and the mask keeps a larger value
// from spilling into that byte. Type 27 (0x1B) gives 0x0F00001B.
uint32_t VnUnlockItemListRequest(uint32_t itemType) {
    return (itemType & 0xFFFFFF) | 0x0F000000;
}

// Serves both the rows in the groups and the page's detail row; the two names are the forms for
// the normal and the detail style.
int VnUnlockItemRowProc(const FrameMsgHdr* hdr, void* param, void* out) {
    return VnItemRun<VnUnlockItemInfo>(hdr, param, out, L"VnUnlockItem-Item", L"VnUnlockItem-Item-Detail");
}

int VnUnlockItemGroupProc(const FrameMsgHdr* hdr, void* param, void* out) {
    return VnUnlockItemGroupRun(hdr, param, out);
}

int VnUnlockItemPageProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    // Refusal and success share one handler, which gets the message id to tell them apart.
    case CHAR_MSG_DIALOG_NOTICE:
    case CHAR_MSG_DIALOG_CLOSE:
        static_cast<VnUnlockItemPage*>(UiCtlInstanceFromMsg(hdr))->Result(hdr->msgId, param);
        return 0;
    case CHAR_MSG_LIST0: {
        const auto* record = static_cast<const CharMsgList*>(param);
        // The list message also serves other requests, so its value has to name the item unlock
        // before the page replaces its groups.
        if (record && record->value == CHAR_TRANSACTION_UNLOCK_ITEM)
            static_cast<VnUnlockItemPage*>(UiCtlInstanceFromMsg(hdr))->ListArrived(record);
        return 0;
    }
    // A layout is enough here, because OnLayout asks the summary again whether it is depleted and
    // gives its space to the list if so.
    case VN_ITEMU_UI_ACCOUNT:
        FrameInvalidateLayout(hdr->frameId);
        return 0;
    case VN_ITEMU_UI_STAT:
        // The parameter is the stat's number and not an address. Changes to other stats cannot
        // affect the button and are ignored.
        if ((uint32_t)(uintptr_t)param == VN_ITEMU_STAT_POINTS)
            static_cast<VnUnlockItemPage*>(UiCtlInstanceFromMsg(hdr))->RefreshButton();
        return 0;
    case VENDOR_MSG_REFRESH:
        return 1;
    default:
        break;
    }
    return UiCtlInstanceRun<VnUnlockItemPage>(hdr, param, out);
}
