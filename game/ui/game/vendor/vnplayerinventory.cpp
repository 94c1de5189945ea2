// The player's inventory on the pages that take items from the player: the
// equipment and the five carried bags as sections of one list, kept in step
// with the item client, with one selected row whenever one can be.
#include "base/rtl/log.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctllist.h"
#include "game/item/itemcli.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/controls/uictlhighlight.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/game/gmgold.h"
#include "game/ui/game/vendor/vendor_int.h"

namespace {

// Builds one list out of sections, a header and a sub list for each, whose rows are keyed by item
// id, and keeps at most one row selected across them. Item broadcasts enter through
// VnPlayerInventoryProc and become AddItem, RemoveItem or Refilter; clicks and bag button changes
// enter through OnNotify. These paths share selectedBag and selectedItem, and Select is what
// reports a new selection to the parent. A selected row that is about to be removed or hidden must
// pass the selection on first, because SelectNext searches relative to it.
constexpr uint32_t VN_INVENTORY_TEXT_EMPTY = 1041;
constexpr uint32_t VN_INVENTORY_TEXT_EQUIPMENT = 1042;
constexpr uint32_t VN_INVENTORY_TEXT_GOLD = 1043;
constexpr uint32_t VN_INVENTORY_GOLD_COLOUR = 0xFFFFEAB8;
constexpr uint32_t VN_INVENTORY_BAG_NAME_FLAGS = 2;
constexpr uint32_t VN_INVENTORY_MAX_BAG_ITEMS = 256;

// Section 0 is the equipment, which goes by the bag number ITEM_BAG_SLOTS; a later section n is
// bag n - 1, so section 3 is bag 2.
uint32_t VnInventoryBagOf(uint32_t section) {
    return section == 0 ? ITEM_BAG_SLOTS : section - 1;
}

// Inverse of VnInventoryBagOf: bag 2 gives section 3. The selectedBag value -1 must not get here,
// since as unsigned it would wrap to 0 and pass for the equipment.
uint32_t VnInventorySectionOf(uint32_t bag) {
    return bag == ITEM_BAG_SLOTS ? 0 : bag + 1;
}

class VnInventory : public UiCtlInstance {
public:
    // A non-zero answer hides the item's row; the row still exists in its sub list.
    VnInventoryFilter filter = nullptr;
    uint32_t filterUserData = 0;
    FrameProc rowProc = nullptr;
    // The bag of the selected row, ITEM_BAG_SLOTS for equipment, or -1. It changes together with
    // selectedItem, whose 0 is what the methods test for "no selection".
    int32_t selectedBag = -1;
    uint32_t selectedItem = 0;

    void OnCreate(void* data) override;
    void OnNotify(void* data) override;

    uint32_t ListPage() const { return CtlViewGetPage(FrameGetChild(frameId, VN_INVENTORY_CHILD_LIST)); }
    uint32_t Header(uint32_t section) const { return FrameGetChild(ListPage(), VN_INVENTORY_HEADER_EQUIPMENT + section); }
    uint32_t SubList(uint32_t section) const {
        return FrameGetChild(ListPage(), VN_INVENTORY_SUBLIST_EQUIPMENT + section);
    }
    uint32_t Row(uint32_t section, uint32_t item) const { return FrameGetChild(SubList(section), item); }
    // Asks the bag selector, not the section's own frames, so the answer follows the buttons. If
    // nothing is written to shown, the section counts as hidden.
    bool IsSectionShown(uint32_t section) const {
        uint32_t shown = 0;
        FrameSendMessage(FrameGetChild(frameId, VN_INVENTORY_CHILD_BAGS), VN_BAGSELECT_MSG_IS_SELECTED,
                         reinterpret_cast<void*>((uintptr_t)VnInventoryBagOf(section)), &shown);
        return shown != 0;
    }
    // A shown row of a section: the first, the last, or the first after or
    // last before a row.
    uint32_t FindShown(uint32_t section, uint32_t relation, uint32_t sibling) const {
        // The code found is the item id the row was added under; it counts only if a row frame
        // came back with it, so 0 means no shown row.
        uint32_t code = 0;
        uint32_t row = 0;
        CtlFrameListFindShownItem(SubList(section), relation, sibling, &row, &code);
        return row ? code : 0;
    }

    void UpdateHeader(uint32_t section) const;
    void Select(int32_t bag, uint32_t item);
    void SelectNext();
    void ShowSection(uint32_t section, bool show);
    void AddItem(uint32_t bag, uint32_t item);
    void RemoveItem(uint32_t bag, uint32_t item);
    void Refilter(uint32_t item);
};

// Has to run again whenever a row is added, removed, shown or hidden, because the title depends on
// whether the section has a shown row.
void VnInventory::UpdateHeader(uint32_t section) const {
    const uint32_t header = Header(section);
    const CodedString* name = nullptr;
    if (section == 0) {
        name = TextEncodeId(VN_INVENTORY_TEXT_EQUIPMENT);
    } else {
        const uint32_t bagItem = ItemCliGetBagItemId(VnInventoryBagOf(section));
        // Without a known bag in the slot there is no name to show, and the header keeps the text
        // it had.
        if (!bagItem || !ItemCliGetData(bagItem))
            return;
        name = ItemCliGetName(bagItem, VN_INVENTORY_BAG_NAME_FLAGS, 0);
        if (!name || !*name)
            return;
    }
    // Filtered rows do not count, so a bag whose items are all hidden reads as empty too. The name
    // is nested in the empty text as its parameter.
    if (!FindShown(section, CTL_FRAMELIST_REL_FIRST, 0))
        name = TextEncode(VN_INVENTORY_TEXT_EMPTY, {{TEXT_PARAM_CODED1, name}});
    CtlTextSetCodedText(header, name);
}

// Moves the selection and tells the parent; item 0 clears it. Selecting the current row again, or
// clearing when nothing is selected, sends nothing.
void VnInventory::Select(int32_t bag, uint32_t item) {
    if (item && item == selectedItem && bag == selectedBag)
        return;
    if (!item && !selectedItem)
        return;
    // The old row is told before the fields change, as they are what it is looked up by. It may be
    // gone already, in which case there is nothing to deselect.
    if (selectedItem && selectedBag >= 0) {
        if (const uint32_t old = Row(VnInventorySectionOf((uint32_t)selectedBag), selectedItem))
            FrameSendMessage(old, VN_ITEM_MSG_DESELECT, nullptr, nullptr);
    }
    selectedItem = item;
    if (item) {
        selectedBag = bag;
        const uint32_t row = Row(VnInventorySectionOf((uint32_t)bag), item);
        // The row itself supplies the id that the parent gets; without a row it stays 0. The
        // parent receives the address of this local, so it must read the value during the
        // notification.
        uint32_t id = 0;
        if (row) {
            FrameSendMessage(row, VN_ITEM_MSG_SELECT, nullptr, nullptr);
            FrameSendMessage(row, VN_ITEM_MSG_GET_INFO, nullptr, &id);
        }
        FrameNotifyParent(frameId, VN_INVENTORY_NOTIFY_SELECTED, &id, nullptr);
    } else {
        selectedBag = -1;
        FrameNotifyParent(frameId, VN_INVENTORY_NOTIFY_SELECTED, nullptr, nullptr);
    }
}

// Picks the successor of the selected row in this order: after it in its section, first in a later
// section, before it in its section, then the last row of the other sections going backwards. With
// no selection it takes the first shown row of the list.
void VnInventory::SelectNext() {
    const bool had = selectedItem != 0;
    const uint32_t start = had ? VnInventorySectionOf((uint32_t)selectedBag) : 0;
    for (uint32_t section = start; section < VN_INVENTORY_SECTIONS; ++section) {
        if (!IsSectionShown(section))
            continue;
        // Only the starting section is searched from the selected row on; a later section is
        // entered at its top.
        const uint32_t code = section == start && had ? FindShown(section, CTL_FRAMELIST_REL_AFTER, selectedItem)
                                                      : FindShown(section, CTL_FRAMELIST_REL_FIRST, 0);
        if (code) {
            Select((int32_t)VnInventoryBagOf(section), code);
            return;
        }
    }
    // Without a selection the loop began at section 0 and has covered the whole list, so there is
    // nothing further back to try.
    if (!had)
        return;
    // The starting section may be the one just hidden, and then its remaining rows must not be
    // chosen.
    if (IsSectionShown(start)) {
        if (const uint32_t code = FindShown(start, CTL_FRAMELIST_REL_BEFORE, selectedItem)) {
            Select((int32_t)VnInventoryBagOf(start), code);
            return;
        }
    }
    // Steps back with wrap-around: with six sections and start 1 it visits 0, 5, 4, 3, 2. Adding
    // the count before subtracting 1 keeps the unsigned value from going below zero. The wrapped
    // sections were already found to have no shown row.
    for (uint32_t section = (start + VN_INVENTORY_SECTIONS - 1) % VN_INVENTORY_SECTIONS; section != start;
         section = (section + VN_INVENTORY_SECTIONS - 1) % VN_INVENTORY_SECTIONS) {
        if (!IsSectionShown(section))
            continue;
        if (const uint32_t code = FindShown(section, CTL_FRAMELIST_REL_LAST, 0)) {
            Select((int32_t)VnInventoryBagOf(section), code);
            return;
        }
    }
    Select(-1, 0);
}

// The bag selector must already report the new state when this runs, because SelectNext asks it
// which sections may be chosen from.
void VnInventory::ShowSection(uint32_t section, bool show) {
    FrameShow(Header(section), show);
    FrameShow(SubList(section), show);
    if (show) {
        UpdateHeader(section);
        if (!selectedItem)
            SelectNext();
    } else if (selectedItem && selectedBag == (int32_t)VnInventoryBagOf(section)) {
        SelectNext();
    }
}

// Also serves an item that is listed already: its row is destroyed and made anew. Unknown and held
// items are left out without a notification.
void VnInventory::AddItem(uint32_t bag, uint32_t item) {
    const ItemData* data = ItemCliGetData(item);
    if (!data) {
        LogMsgA(LOG_DIAGNOSTIC, "Vendor: item %u of bag %u is not known; not listed", item, bag);
        return;
    }
    if (data->type == ITEM_TYPE_HELD)
        return;
    const uint32_t section = VnInventorySectionOf(bag);
    const uint32_t sub = SubList(section);
    // Clearing the fields directly keeps the parent from hearing of an empty selection in between,
    // and keeps Select from returning early because the same item is still recorded.
    if (FrameGetChild(sub, item)) {
        if (selectedItem == item && selectedBag == (int32_t)bag) {
            // The row goes and comes back: its selection is made again below.
            selectedItem = 0;
            selectedBag = -1;
        }
        FrameSendMessage(sub, CTL_FRAMELIST_MSG_DESTROY, reinterpret_cast<void*>((uintptr_t)item), nullptr);
    }
    // The row procedure is handed the address of a parameter, so it has to copy the id while the
    // row is being created.
    const uint32_t row = CtlFrameListAddItem(sub, 0, item, rowProc, &item);
    if (filter && filter(item, filterUserData))
        CtlFrameListShowItem(sub, item, 0);
    UpdateHeader(section);
    // The section's state and the row's own are tested separately, since a row the filter lets
    // through can sit in a hidden section.
    if (!selectedItem && IsSectionShown(section) && row && FrameIsShown(row))
        Select((int32_t)bag, item);
    // Sent after a possible selection, so the parent hears "selected 702" before "added 702". Rows
    // hidden by the filter are announced as well.
    FrameNotifyParent(frameId, VN_INVENTORY_NOTIFY_ADDED, reinterpret_cast<void*>((uintptr_t)item), nullptr);
}

void VnInventory::RemoveItem(uint32_t bag, uint32_t item) {
    const uint32_t section = VnInventorySectionOf(bag);
    const uint32_t sub = SubList(section);
    if (!FrameGetChild(sub, item))
        return;
    // The selection moves while the row still exists: the search needs it as the sibling to start
    // from, and Select sends it the deselect message.
    if (selectedItem == item && selectedBag == (int32_t)bag)
        SelectNext();
    FrameSendMessage(sub, CTL_FRAMELIST_MSG_DESTROY, reinterpret_cast<void*>((uintptr_t)item), nullptr);
    // Comes after the row is destroyed, so that losing the last shown row turns the title to
    // empty.
    UpdateHeader(section);
}

// Applies the filter again to one item. The change message carries just the item id, so the
// sections are searched for a row under it.
void VnInventory::Refilter(uint32_t item) {
    for (uint32_t section = 0; section < VN_INVENTORY_SECTIONS; ++section) {
        const uint32_t sub = SubList(section);
        const uint32_t row = FrameGetChild(sub, item);
        if (!row)
            continue;
        const bool show = !(filter && filter(item, filterUserData));
        if (show == FrameIsShown(row))
            continue;
        // A selected row that is hidden hands the selection on first.
        if (!show && selectedItem == item && selectedBag == (int32_t)VnInventoryBagOf(section))
            SelectNext();
        CtlFrameListShowItem(sub, item, show);
        UpdateHeader(section);
        // A row that comes back into view is selected if nothing else is, which restores a
        // selection lost when the last shown row was hidden.
        if (show && !selectedItem && IsSectionShown(section))
            Select((int32_t)VnInventoryBagOf(section), item);
    }
}

// The creation data is a pointer to the caller's pointer. Filter and row procedure are stored
// first, because the AddItem calls below already use them.
void VnInventory::OnCreate(void* data) {
    const auto* create = data ? *static_cast<const VnPlayerInventoryCreate* const*>(data) : nullptr;
    ASSERT_TEXT(create, "msg.createParam");
    filter = create->filter;
    filterUserData = create->filterUserData;
    rowProc = create->rowProc;
    for (uint32_t code : {ITEM_UI_ITEM_PLACED, ITEM_UI_EQUIP_SHOWN, ITEM_UI_ITEM_REMOVED, ITEM_UI_EQUIP_REMOVED,
                          ITEM_UI_ITEM_CHANGED})
        FrameRegisterBroadcast(frameId, code);

    // The bag selector has to be there before the sections are shown or filled, since
    // IsSectionShown asks it.
    FrameCreate(frameId, create->bagSelectStyles, VN_INVENTORY_CHILD_BAGS, VnBagSelectProc, nullptr, L"BagSelect");
    FrameCreate(frameId, 0xC000, VN_INVENTORY_CHILD_GOLD, GmGoldProc, nullptr, L"GoldInv");
    const CtlViewFrameDesc page = {0, CtlFrameListProc, nullptr};
    const uint32_t list = FrameCreate(frameId, 0x20000, VN_INVENTORY_CHILD_LIST, UiCtlViewProc,
                                      const_cast<CtlViewFrameDesc*>(&page), L"ListItems");
    FrameSubclass(list, UiCtlHighlightProc, 0);
    const uint32_t goldText = FrameCreate(frameId, 0x10000, VN_INVENTORY_CHILD_GOLD_TEXT, CtlTextProc,
                                          const_cast<CodedString*>(TextEncodeId(VN_INVENTORY_TEXT_GOLD)), L"TxtGold");
    CtlTextSetColor(goldText, &VN_INVENTORY_GOLD_COLOUR);
    const uint32_t listPage = ListPage();
    // Header and sub list are added in turn, so each title stands directly above its own rows.
    for (uint32_t section = 0; section < VN_INVENTORY_SECTIONS; ++section) {
        CtlFrameListAddItem(listPage, 0xA4000, VN_INVENTORY_HEADER_EQUIPMENT + section, UiCtlTextProc, nullptr);
        CtlFrameListAddItem(listPage, 0, VN_INVENTORY_SUBLIST_EQUIPMENT + section, CtlFrameListProc, nullptr);
    }
    // Runs while the sub lists are empty, so nothing is selected yet; the first shown row added
    // below in a shown section becomes the selection.
    for (uint32_t section = 0; section < VN_INVENTORY_SECTIONS; ++section)
        ShowSection(section, IsSectionShown(section));

    // An inventory id of 0 skips the equipment. Equipment is added before the bags, so it gets the
    // first chance at the selection.
    const uint32_t inventory = ItemCliGetPlayerInventoryId();
    for (uint32_t slot = 0; inventory && slot < ITEM_EQUIP_SLOTS; ++slot) {
        bool shown = false;
        if (const uint32_t item = ItemCliEquipGetItem(inventory, slot, &shown))
            AddItem(ITEM_BAG_SLOTS, item);
    }
    for (uint32_t bag = ITEM_BAG_SLOT_BASIC_FIRST; bag <= ITEM_BAG_SLOT_BASIC_LAST; ++bag) {
        uint32_t items[VN_INVENTORY_MAX_BAG_ITEMS];
        const uint32_t count = ItemCliBagEnumItems(bag, VN_INVENTORY_MAX_BAG_ITEMS, items);
        for (uint32_t i = 0; i < count; ++i) {
            if (items[i])
                AddItem(bag, items[i]);
        }
    }
    FrameApplyForm(frameId, L"VnPlayerInventory");
}

void VnInventory::OnNotify(void* data) {
    // Children going with the frame still tell of it (a list giving up its
    // selection): nothing is left to update.
    if (FrameIsDestroying(frameId))
        return;
    const auto* notify = static_cast<const FrameMsgNotify*>(data);
    // The selector sends the bag number itself in param. ITEM_BAG_SLOTS is let through as the
    // equipment; other numbers past the basic bags have no section.
    if (notify->childCode == VN_INVENTORY_CHILD_BAGS) {
        const uint32_t bag = (uint32_t)(uintptr_t)notify->param;
        if (bag != ITEM_BAG_SLOTS && bag > ITEM_BAG_SLOT_BASIC_LAST)
            return;
        if (notify->notifyId == VN_BAGSELECT_NOTIFY_SHOWN)
            ShowSection(VnInventorySectionOf(bag), true);
        else if (notify->notifyId == VN_BAGSELECT_NOTIFY_HIDDEN)
            ShowSection(VnInventorySectionOf(bag), false);
        return;
    }
    if (notify->childCode != VN_INVENTORY_CHILD_LIST || notify->notifyId != CTL_FRAMELIST_NOTIFY_ITEM)
        return;
    const auto* outer = static_cast<const CtlFrameListNotify*>(notify->param);
    // The outer notification names the sub list and the inner one the row. A click on item 712 in
    // bag 0 arrives with outer code VN_INVENTORY_SUBLIST_EQUIPMENT + 1 and inner code 712. The
    // range test drops what the headers send.
    if (!outer || outer->notifyId != CTL_FRAMELIST_NOTIFY_ITEM || outer->itemCode < VN_INVENTORY_SUBLIST_EQUIPMENT ||
        outer->itemCode >= VN_INVENTORY_SUBLIST_EQUIPMENT + VN_INVENTORY_SECTIONS)
        return;
    const auto* inner = static_cast<const CtlFrameListNotify*>(outer->param);
    const uint32_t bag = VnInventoryBagOf(outer->itemCode - VN_INVENTORY_SUBLIST_EQUIPMENT);
    // A double click notifies the parent without changing the selection here.
    if (inner->notifyId == VN_ITEM_NOTIFY_CLICK)
        Select((int32_t)bag, inner->itemCode);
    else if (inner->notifyId == VN_ITEM_NOTIFY_DOUBLE_CLICK)
        FrameNotifyParent(frameId, VN_INVENTORY_NOTIFY_ACTIVATE, reinterpret_cast<void*>((uintptr_t)inner->itemCode),
                          nullptr);
}

// The panel's answer to messages 70 and 71: the row of an item of a carried bag.
uint32_t VnInventoryFindRow(const VnInventory* panel, uint32_t item) {
    // An item the client does not know is given the equipment's number, which the next test turns
    // into "no row".
    const uint32_t bag = ItemCliGetData(item) ? ItemCliGetBagSlot(item) : ITEM_BAG_SLOTS;
    if (bag > ITEM_BAG_SLOT_BASIC_LAST)
        return 0;
    return panel->Row(VnInventorySectionOf(bag), item);
}

}  // namespace

// Answers the two row queries and the item broadcasts itself and leaves the other messages to the
// instance, which reaches OnCreate and OnNotify.
int VnPlayerInventoryProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case VN_INVENTORY_MSG_GET_ROW:
    case VN_INVENTORY_MSG_IS_SHOWN: {
        const uint32_t item = (uint32_t)(uintptr_t)param;
        ASSERT_TEXT(item, "itemId");
        ASSERT_TEXT(out, hdr->msgId == VN_INVENTORY_MSG_GET_ROW ? "itemFrame" : "itemIsShown");
        const uint32_t row = VnInventoryFindRow(static_cast<VnInventory*>(UiCtlInstanceFromMsg(hdr)), item);
        *static_cast<uint32_t*>(out) = hdr->msgId == VN_INVENTORY_MSG_GET_ROW ? row : (row && FrameIsShown(row));
        return 1;
    }
    case ITEM_UI_ITEM_PLACED:
    case ITEM_UI_ITEM_REMOVED:
    case ITEM_UI_EQUIP_SHOWN:
    case ITEM_UI_EQUIP_REMOVED: {
        const auto* words = static_cast<const uint32_t*>(param);
        auto* panel = static_cast<VnInventory*>(UiCtlInstanceFromMsg(hdr));
        // Broadcasts also come for other inventories. words[0] is the inventory, words[1] the item
        // and, for placed and removed items, words[2] the bag.
        if (!words || words[0] != ItemCliGetPlayerInventoryId())
            return 0;
        if (hdr->msgId == ITEM_UI_EQUIP_SHOWN) {
            panel->AddItem(ITEM_BAG_SLOTS, words[1]);
        } else if (hdr->msgId == ITEM_UI_EQUIP_REMOVED) {
            panel->RemoveItem(ITEM_BAG_SLOTS, words[1]);
        } else if (words[2] <= ITEM_BAG_SLOT_BASIC_LAST) {
            if (hdr->msgId == ITEM_UI_ITEM_PLACED)
                panel->AddItem(words[2], words[1]);
            else
                panel->RemoveItem(words[2], words[1]);
        }
        return 0;
    }
    case ITEM_UI_ITEM_CHANGED:
        // Here param is the item id itself, not a pointer to words.
        static_cast<VnInventory*>(UiCtlInstanceFromMsg(hdr))->Refilter((uint32_t)(uintptr_t)param);
        return 0;
    default:
        break;
    }
    return UiCtlInstanceRun<VnInventory>(hdr, param, out);
}
