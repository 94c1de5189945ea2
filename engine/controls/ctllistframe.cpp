// The frame list and its selection layer.
#include "base/os/oserr.h"
#include "engine/controls/ctlinstance.h"
#include "engine/controls/ctllist.h"

namespace {

// ORed into the caller's styles on CTL_FRAMELIST_MSG_ADD, so an item added through that message
// has both styles whatever the caller passed.
constexpr uint32_t ITEM_STYLES = FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE;

// State of the base list. There is no item array here: the child order of the frame is the list
// order, read afresh whenever it is needed. A null layoutFunc or measureFunc selects the built-in
// stacking, and a null sortHandler means items stay where they were put.
struct FrameListInstance {
    uint32_t frameId = 0;
    CtlFrameListLayoutFunc layoutFunc = nullptr;
    CtlFrameListMeasureFunc measureFunc = nullptr;
    CtlFrameListSortFunc sortHandler = nullptr;
};

// State of the selection layer, kept apart from the base list's own instance. The selection is
// held as an item code, not a frame id, and selectedCode counts only while hasSelection is set:
// clearing leaves the old code behind. The separate flag lets an item with code 0 be selected.
struct SelectInstance {
    uint32_t frameId = 0;
    uint32_t hasSelection = 0;
    uint32_t selectedCode = 0;
};

// Messages that need just one item code carry it in the pointer value of param itself, so a null
// param means code 0 and must not be dereferenced.
uint32_t Code(const void* param) {
    return (uint32_t) reinterpret_cast<uintptr_t>(param);
}

uint32_t CtlListFrameFirst(uint32_t list) {
    return FrameGetRelative(list, FRAME_REL_FIRST_CHILD, 0);
}
uint32_t Last(uint32_t list) {
    return FrameGetRelative(list, FRAME_REL_LAST_CHILD, 0);
}
uint32_t CtlListFrameNext(uint32_t list, uint32_t item) {
    return FrameGetRelative(list, FRAME_REL_NEXT_CHILD, item);
}
uint32_t Prev(uint32_t list, uint32_t item) {
    return FrameGetRelative(list, FRAME_REL_PREV_CHILD, item);
}

// Refills the array with a snapshot in child order, dropping what it held. Without `all`, hidden
// items are left out.
void ItemsOf(uint32_t list, TArray<uint32_t>* items, bool all) {
    items->Truncate(0);
    items->SetChunkSize(50);
    for (uint32_t item = CtlListFrameFirst(list); item; item = CtlListFrameNext(list, item)) {
        if (all || FrameIsShown(item))
            items->Add(item);
    }
}

// With this style hidden items still take up room in layout and measuring, so showing or hiding
// one need not trigger a new layout.
bool KeepsHidden(uint32_t list) {
    return FrameTestStyles(list, CTL_FRAMELIST_STYLE_KEEP_HIDDEN) != 0;
}

// For changes to which items take up room: they alter the height of the list itself as well as the
// positions inside it. A mere change of order needs only the layout half.
void Relayout(uint32_t list) {
    FrameInvalidateLayout(list);
    FrameInvalidateSize(list);
}

// Moves the item to its sorted place among its neighbours: forward past
// every following item it belongs after, else back past every preceding
// item that belongs after it. True when it moved.
bool PlaceItem(const FrameListInstance* inst, uint32_t item) {
    const uint32_t list = inst->frameId;
    CtlFrameListSortFunc after = inst->sortHandler;
    uint32_t next = CtlListFrameNext(list, item);
    // The handler answers whether its first argument belongs after its second, so equal items must
    // give false, which ends the walk. The other items must already be in order, since the walk
    // stops at the first neighbour that fits. The callers check that a handler is set.
    if (next && after(item, next)) {
        uint32_t passed = next;
        for (next = CtlListFrameNext(list, next); next && after(item, next); next = CtlListFrameNext(list, next))
            passed = next;
        // One move past the whole stretch instead of one per neighbour. In 5, 2, 3, 7 the item 5
        // passes 2 and 3, stops at 7 and is put after 3.
        FrameSetChildOrder(item, FRAME_ORDER_AFTER, passed);
        return true;
    }
    // Reached only when the item did not have to go forward; in a list that is otherwise sorted it
    // can be out of place in one direction only.
    uint32_t prev = Prev(list, item);
    if (prev && after(prev, item)) {
        uint32_t passed = prev;
        for (prev = Prev(list, prev); prev && after(prev, item); prev = Prev(list, prev))
            passed = prev;
        FrameSetChildOrder(item, FRAME_ORDER_BEFORE, passed);
        return true;
    }
    return false;
}

// A new item (the last child) goes to its sorted place; items it equals
// keep their places before it.
bool PlaceNewItem(const FrameListInstance* inst, uint32_t item) {
    const uint32_t list = inst->frameId;
    const uint32_t first = CtlListFrameFirst(list);
    if (first == item)
        return false;
    // An item that belongs before the whole list is placed with a single comparison, without
    // walking back over all the others.
    if (inst->sortHandler(first, item)) {
        FrameSetChildOrder(item, FRAME_ORDER_BEFORE, first);
        return true;
    }
    // If the last of the older items may stay before the new one, it is already in place. Items
    // that arrive in sorted order therefore cost two comparisons each.
    const uint32_t prev = Prev(list, item);
    if (!prev || !inst->sortHandler(prev, item))
        return false;
    // The item is the last child, so PlaceItem finds nothing ahead and walks back. Adding 4 to 2,
    // 4, 6 passes the 6, stops at the equal 4 and gives 2, 4, 4, 6.
    return PlaceItem(inst, item);
}

// Bottom-up merge sort over the child order: runs of 1, 2, 4 ...; an item
// of the right run that the left item belongs after moves before it. Equal
// items keep their order.
void CtlListFrameSort(const FrameListInstance* inst) {
    if (!inst->sortHandler)
        return;
    TArray<uint32_t> items;
    // Hidden items are sorted too, so they turn up in the right place when they are shown later.
    ItemsOf(inst->frameId, &items, true);
    const uint32_t n = items.Count();
    bool moved = false;
    for (uint32_t width = 1; width < n; width *= 2) {
        // A left run with no right run beside it is skipped, as it is already sorted. With 5 items
        // and width 2, only 0..1 and 2..3 are merged; item 4 waits for width 4, where hi is cut
        // from 8 to 5.
        for (uint32_t lo = 0; lo + width < n; lo += 2 * width) {
            uint32_t i = lo, j = lo + width;
            const uint32_t hi = lo + 2 * width < n ? lo + 2 * width : n;
            // Merging 2, 5 with 3, 4: 2 stays, 3 moves before 5 giving 2, 3, 5, 4, then 4 moves
            // before 5 giving 2, 3, 4, 5. The loop ends when either run is used up, as the rest is
            // then in place.
            while (i < j && j < hi) {
                if (inst->sortHandler(items[i], items[j])) {
                    const uint32_t item = items[j];
                    // The child order and the array must change in step, because later comparisons
                    // read the array while the moves name frames from it. items[i] has to be read
                    // here, before the shift below overwrites it.
                    FrameSetChildOrder(item, FRAME_ORDER_BEFORE, items[i]);
                    // Shifts the rest of the left run up by one slot, over the slot of the item
                    // saved above. The left run then starts one higher, which is why i advances
                    // after a move as well as j.
                    items.Move(i + 1, i, j - i);
                    items[i] = item;
                    moved = true;
                    ++j;
                }
                ++i;
            }
        }
    }
    // Built-in measuring takes the widest item and the sum of heights, which do not depend on the
    // order, so the size is left alone.
    if (moved)
        FrameInvalidateLayout(inst->frameId);
}

void Layout(const FrameListInstance* inst, const FrameMsgLayout& msg) {
    TArray<uint32_t> items;
    ItemsOf(inst->frameId, &items, KeepsHidden(inst->frameId));
    // A custom function takes over the placing completely; it gets the items in child order,
    // including hidden ones only with the keep-hidden style.
    if (inst->layoutFunc) {
        inst->layoutFunc(inst->frameId, &items, &msg);
        return;
    }
    // Y grows upward, so the first item hangs from the top edge and the others follow downward.
    // With a client height of 100 and items 20 and 30 high, they land at y 80 and 50. Items that
    // do not fit run on below 0.
    float top = msg.clientHeight;
    for (unsigned i = 0; i < items.Count(); ++i) {
        // Only the measured height is used; each item is stretched to the client width.
        const FrameSize size = FrameMeasure(items[i], {msg.clientWidth, 0});
        top -= size.height;
        FrameSetRect(items[i], {0, top}, {msg.clientWidth, size.height});
    }
}

FrameSize CtlListFrameMeasure(const FrameListInstance* inst, uint32_t styles, const FrameMsgMeasure& msg) {
    TArray<uint32_t> items;
    ItemsOf(inst->frameId, &items, KeepsHidden(inst->frameId));
    if (inst->measureFunc) {
        inst->measureFunc(inst->frameId, &items, &msg);
        // The custom function delivers its result by writing through msg.size, so that is what is
        // returned.
        return *msg.size;
    }
    FrameSize size = {0, 0};
    for (unsigned i = 0; i < items.Count(); ++i) {
        const FrameSize item = FrameMeasure(items[i], {msg.availWidth, 0});
        if (item.width > size.width)
            size.width = item.width;
        size.height += item.height;
    }
    // For items of 80 x 20 and 120 x 30 with 200 available, the result is 200 x 50, or 120 x 50
    // with the fit-width style. An empty list has height 0.
    if (!(styles & CTL_FRAMELIST_STYLE_FIT_WIDTH))
        size.width = msg.availWidth;
    return size;
}

// Looks up an item by its place in the child order. When there is none, both results are 0; since
// 0 can also be an item's code, the frame id is the one to test.
void Find(uint32_t list, const CtlFrameListFind& msg, bool shownOnly) {
    uint32_t item = 0;
    // Goes at least one item on from `from`, then past hidden ones when only shown items count.
    // Running off either end gives 0.
    const auto step = [&](uint32_t from, uint32_t relation) {
        uint32_t f = from;
        do
            f = relation == FRAME_REL_NEXT_CHILD ? CtlListFrameNext(list, f) : Prev(list, f);
        while (f && shownOnly && !FrameIsShown(f));
        return f;
    };
    switch (msg.relation) {
    case CTL_FRAMELIST_REL_AFTER:
    case CTL_FRAMELIST_REL_BEFORE: {
        // The sibling itself may be hidden even in a search for shown items. An unknown sibling
        // code gives an empty result, not an assertion.
        const uint32_t sibling = FrameGetChild(list, msg.siblingCode);
        if (sibling)
            item = step(sibling, msg.relation == CTL_FRAMELIST_REL_AFTER ? FRAME_REL_NEXT_CHILD : FRAME_REL_PREV_CHILD);
        break;
    }
    case CTL_FRAMELIST_REL_FIRST:
        item = CtlListFrameFirst(list);
        if (item && shownOnly && !FrameIsShown(item))
            item = step(item, FRAME_REL_NEXT_CHILD);
        break;
    case CTL_FRAMELIST_REL_LAST:
        item = Last(list);
        if (item && shownOnly && !FrameIsShown(item))
            item = step(item, FRAME_REL_PREV_CHILD);
        break;
    default:
        ASSERT_TEXT(false, "No valid case for switch variable 'msg.relation'");
    }
    // Both outputs are optional; a caller passes null for the one it does not need.
    if (msg.frameId)
        *msg.frameId = item;
    if (msg.code)
        *msg.code = item ? FrameGetCode(item) : 0;
}

void MoveItem(const FrameListInstance* inst, const CtlFrameListMove& msg) {
    const uint32_t list = inst->frameId;
    const uint32_t item = FrameGetChild(list, msg.code);
    ASSERT_TEXT(item, "itemFrameId");
    switch (msg.relation) {
    case CTL_FRAMELIST_REL_AFTER:
        FrameSetChildOrder(item, FRAME_ORDER_AFTER, FrameGetChild(list, msg.siblingCode));
        break;
    case CTL_FRAMELIST_REL_BEFORE:
        FrameSetChildOrder(item, FRAME_ORDER_BEFORE, FrameGetChild(list, msg.siblingCode));
        break;
    case CTL_FRAMELIST_REL_FIRST:
        // With 0 in place of a sibling, "after" means the start of the list and "before" means its
        // end.
        FrameSetChildOrder(item, FRAME_ORDER_AFTER, 0);
        break;
    case CTL_FRAMELIST_REL_LAST:
        FrameSetChildOrder(item, FRAME_ORDER_BEFORE, 0);
        break;
    default:
        ASSERT_TEXT(false, "No valid case for switch variable 'msg.relation'");
    }
    // The sort handler is not consulted, so in a sorted list the moved item stays out of order
    // until the next sort or resort.
    FrameInvalidateLayout(list);
}

// The selection layer.

SelectInstance* Selection(const FrameMsgHdr* hdr) {
    return CtlInstanceFromMsg<SelectInstance>(hdr);
}

void ClearSelection(SelectInstance* sel) {
    if (!sel->hasSelection)
        return;
    // Kept in a local because the item's or parent's handler may select another item and overwrite
    // selectedCode before the last notification goes out.
    const uint32_t code = sel->selectedCode;
    // Dropped before anyone is told, so a handler that asks to clear again finds no selection and
    // returns at once.
    sel->hasSelection = 0;
    // The item may already be gone; the parent is told in that case too.
    if (uint32_t item = FrameGetChild(sel->frameId, code))
        FrameSendMessage(item, CTL_FRAMELIST_ITEM_MSG_DESELECT, nullptr, nullptr);
    FrameNotifyParent(sel->frameId, CTL_FRAMELIST_NOTIFY_DESELECTED, reinterpret_cast<void*>((uintptr_t)code), nullptr);
}

void SelectItem(SelectInstance* sel, uint32_t code) {
    // Selecting the selected item again is silent: neither the item nor the parent hears of it.
    if (sel->hasSelection && sel->selectedCode == code)
        return;
    // The old item and the parent hear of the deselection before the new item and the parent hear
    // of the selection. The new item is looked up only afterwards, when those handlers have run.
    ClearSelection(sel);
    const uint32_t item = FrameGetChild(sel->frameId, code);
    ASSERT_TEXT(item, "itemFrameId");
    ASSERT_TEXT(FrameIsShown(item), "FrameIsShown(itemFrameId)");
    // Recorded before the messages go out, so a handler that queries the selection already sees
    // the new item.
    sel->hasSelection = 1;
    sel->selectedCode = code;
    FrameSendMessage(item, CTL_FRAMELIST_ITEM_MSG_SELECT, nullptr, nullptr);
    FrameNotifyParent(sel->frameId, CTL_FRAMELIST_NOTIFY_SELECTED, reinterpret_cast<void*>((uintptr_t)code), nullptr);
}

// The selected item goes away (destroyed, hidden, or it asked): with
// CTL_FRAMELIST_STYLE_KEEP_SELECTION the next shown item takes the
// selection, else the previous one; otherwise it is cleared.
void GiveUpSelection(SelectInstance* sel, uint32_t styles) {
    if (!sel->hasSelection)
        return;
    const uint32_t list = sel->frameId;
    // The neighbours are found from the item's place in the child order, so callers must get here
    // before the item is destroyed.
    const uint32_t item = FrameGetChild(list, sel->selectedCode);
    uint32_t other = 0;
    if (item && (styles & CTL_FRAMELIST_STYLE_KEEP_SELECTION)) {
        // With A, B, C and B selected, C takes over; if C is hidden, A does. If no other item is
        // shown, the selection is cleared.
        for (other = CtlListFrameNext(list, item); other && !FrameIsShown(other); other = CtlListFrameNext(list, other)) {
        }
        if (!other) {
            for (other = Prev(list, item); other && !FrameIsShown(other); other = Prev(list, other)) {
            }
        }
    }
    // SelectItem deselects the old item itself, so no separate clear is needed on this path.
    if (other)
        SelectItem(sel, FrameGetCode(other));
    else
        ClearSelection(sel);
}

}  // namespace

// The base list's message handler: param carries the input, either a struct or a bare item code,
// and out receives the result where there is one. The selection layer runs in front of it and
// passes on what it does not finish itself.
int CtlFrameListProc(const FrameMsgHdr* hdr, void* param, void* out) {
    const uint32_t id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        FrameListInstance* inst = CtlInstanceCreate<FrameListInstance>(hdr);
        inst->frameId = id;
        return 0;
    }
    case FRAME_MSG_DESTROY:
        CtlInstanceDestroy<FrameListInstance>(hdr);
        return 0;
    case FRAME_MSG_NOTIFY: {
        const auto* notify = static_cast<const FrameMsgNotify*>(param);
        // Only extended notifications from direct children are wrapped for the parent; others are
        // left unhandled.
        if (notify->notifyId >= FRAME_NOTIFY_EX && FrameGetParent(notify->frameId) == id) {
            // The record sits on this stack frame, so a parent must copy what it wants to keep. It
            // carries the item's own param and out pointers.
            CtlFrameListNotify record = {notify->frameId, notify->childCode, notify->notifyId, notify->param,
                                         notify->out};
            FrameNotifyParent(id, CTL_FRAMELIST_NOTIFY_ITEM, &record, nullptr);
            return 1;
        }
        return 0;
    }
    case FRAME_MSG_LAYOUT:
        Layout(CtlInstanceFromMsg<FrameListInstance>(hdr), *static_cast<const FrameMsgLayout*>(param));
        return 0;
    case FRAME_MSG_MEASURE: {
        const auto* measure = static_cast<const FrameMsgMeasure*>(param);
        *measure->size = CtlListFrameMeasure(CtlInstanceFromMsg<FrameListInstance>(hdr), hdr->styles, *measure);
        return 1;
    }
    case CTL_FRAMELIST_MSG_CLEAR:
        FrameDestroyChildren(id);
        Relayout(id);
        return 1;
    case CTL_FRAMELIST_MSG_ADD: {
        const auto* add = static_cast<const CtlFrameListAdd*>(param);
        ASSERT_TEXT(add, "msg");
        FrameListInstance* inst = CtlInstanceFromMsg<FrameListInstance>(hdr);
        const uint32_t item = FrameCreate(id, add->styles | ITEM_STYLES, add->code, add->proc, add->createParam, nullptr);
        // The frame may not be valid after creation, and only a valid one can be ordered among its
        // siblings. Without a handler the new item stays last.
        if (inst->sortHandler && FrameIsValid(item))
            PlaceNewItem(inst, item);
        Relayout(id);
        if (out)
            *static_cast<uint32_t*>(out) = item;
        return 1;
    }
    case CTL_FRAMELIST_MSG_DESTROY: {
        const uint32_t item = FrameGetChild(id, Code(param));
        // An unknown code is an assertion here, whereas asking for an item's frame or whether it
        // is shown gives 0.
        ASSERT_TEXT(item, "itemFrameId");
        FrameDestroy(item);
        Relayout(id);
        return 1;
    }
    case CTL_FRAMELIST_MSG_FIND:
    case CTL_FRAMELIST_MSG_FIND_SHOWN:
        ASSERT_TEXT(param, "msg");
        Find(id, *static_cast<const CtlFrameListFind*>(param), hdr->msgId == CTL_FRAMELIST_MSG_FIND_SHOWN);
        return 1;
    case CTL_FRAMELIST_MSG_GET_FRAME:
        ASSERT_TEXT(out, "itemFrameId");
        *static_cast<uint32_t*>(out) = FrameGetChild(id, Code(param));
        return 1;
    case CTL_FRAMELIST_MSG_GET_RECT: {
        ASSERT_TEXT(out, "itemRect");
        const uint32_t item = FrameGetChild(id, Code(param));
        ASSERT_TEXT(item, "itemFrameId");
        FramePoint pos = {0, 0};
        FrameSize size = {0, 0};
        FrameGetPlacement(item, &pos, &size, nullptr, nullptr);
        // Only the corner is mapped; the size is added unchanged. A corner mapped to 60, 70 with a
        // size of 100 x 30 gives the rectangle 60, 70, 160, 100.
        const FramePoint at = FrameMapPoint(id, pos, 0);
        *static_cast<FrameRect*>(out) = {at.x, at.y, at.x + size.width, at.y + size.height};
        return 1;
    }
    // Hidden items count: a list whose items are all hidden is not empty.
    case CTL_FRAMELIST_MSG_IS_EMPTY:
        ASSERT_TEXT(out, "isEmpty");
        *static_cast<uint32_t*>(out) = CtlListFrameFirst(id) ? 0u : 1u;
        return 1;
    case CTL_FRAMELIST_MSG_IS_SHOWN: {
        ASSERT_TEXT(out, "isShown");
        const uint32_t item = FrameGetChild(id, Code(param));
        *static_cast<uint32_t*>(out) = item && FrameIsShown(item) ? 1u : 0u;
        return 1;
    }
    case CTL_FRAMELIST_MSG_MOVE:
        ASSERT_TEXT(param, "msg");
        MoveItem(CtlInstanceFromMsg<FrameListInstance>(hdr), *static_cast<const CtlFrameListMove*>(param));
        return 1;
    case CTL_FRAMELIST_MSG_SORT:
        CtlListFrameSort(CtlInstanceFromMsg<FrameListInstance>(hdr));
        return 1;
    // For a single item whose sort key has changed; the remaining items must still be in order.
    // Without a handler it does nothing.
    case CTL_FRAMELIST_MSG_RESORT_ITEM: {
        FrameListInstance* inst = CtlInstanceFromMsg<FrameListInstance>(hdr);
        const uint32_t item = FrameGetChild(id, Code(param));
        ASSERT_TEXT(item, "itemFrameId");
        if (inst->sortHandler && PlaceItem(inst, item))
            FrameInvalidateLayout(id);
        return 1;
    }
    case CTL_FRAMELIST_MSG_SET_LAYOUT: {
        FrameListInstance* inst = CtlInstanceFromMsg<FrameListInstance>(hdr);
        const auto func = reinterpret_cast<CtlFrameListLayoutFunc>(param);
        if (func != inst->layoutFunc) {
            inst->layoutFunc = func;
            FrameInvalidateLayout(id);
        }
        return 1;
    }
    case CTL_FRAMELIST_MSG_SET_MEASURE: {
        FrameListInstance* inst = CtlInstanceFromMsg<FrameListInstance>(hdr);
        const auto func = reinterpret_cast<CtlFrameListMeasureFunc>(param);
        if (func != inst->measureFunc) {
            inst->measureFunc = func;
            FrameInvalidateSize(id);
        }
        return 1;
    }
    case CTL_FRAMELIST_MSG_SET_SORT: {
        FrameListInstance* inst = CtlInstanceFromMsg<FrameListInstance>(hdr);
        const auto func = reinterpret_cast<CtlFrameListSortFunc>(param);
        // Setting the same handler again does not sort; CTL_FRAMELIST_MSG_SORT does that. Setting
        // null keeps the current order and lets later items stay at the end.
        if (func != inst->sortHandler) {
            inst->sortHandler = func;
            CtlListFrameSort(inst);
        }
        return 1;
    }
    case CTL_FRAMELIST_MSG_SHOW_ITEM: {
        const auto* msg = static_cast<const CtlFrameListShow*>(param);
        ASSERT_TEXT(msg, "msg");
        const uint32_t item = FrameGetChild(id, msg->code);
        ASSERT_TEXT(item, "itemFrameId");
        // Read before the change, so that a call which alters nothing causes no new layout.
        const bool was = FrameIsShown(item);
        FrameShow(item, msg->show ? 1 : 0);
        if (was != (msg->show != 0) && !KeepsHidden(id))
            Relayout(id);
        return 1;
    }
    default:
        return 0;
    }
}

// The selection layer over CtlFrameListProc. Cases that break go on to the base list through
// FrameDefProc at the end, so what they do to the selection happens before the base list acts;
// cases that return keep the message here.
int CtlFrameListSelectProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INFO:
        *static_cast<FrameMsgClassInfo*>(param)->baseProc = CtlFrameListProc;
        break;
    case FRAME_MSG_CREATE:
        // Breaking afterwards lets the base list receive the message too and create its own
        // instance.
        CtlInstanceCreate<SelectInstance>(hdr)->frameId = hdr->frameId;
        break;
    case FRAME_MSG_DESTROY:
        CtlInstanceDestroy<SelectInstance>(hdr);
        break;
    case FRAME_MSG_NOTIFY: {
        const auto* notify = static_cast<const FrameMsgNotify*>(param);
        if (FrameGetParent(notify->frameId) != hdr->frameId)
            break;
        SelectInstance* sel = Selection(hdr);
        if (notify->notifyId == CTL_FRAMELIST_ITEM_NOTIFY_SELECT) {
            SelectItem(sel, notify->childCode);
            return 1;
        }
        // A request from an item that is not the selected one changes nothing here and goes on to
        // the base list.
        if (notify->notifyId == CTL_FRAMELIST_ITEM_NOTIFY_DESELECT && sel->hasSelection &&
            sel->selectedCode == notify->childCode) {
            GiveUpSelection(sel, hdr->styles);
            return 1;
        }
        break;
    }
    case CTL_FRAMELIST_MSG_CLEAR:
        // Done while the children still exist, so the selected item can still be told that it is
        // deselected.
        ClearSelection(Selection(hdr));
        break;
    case CTL_FRAMELIST_MSG_ADD: {
        uint32_t item = 0;
        // The base list must create the item before it can be selected. The local receives the
        // frame id because the caller may pass no out.
        const int result = FrameDefProc(hdr, param, &item);
        if (out)
            *static_cast<uint32_t*>(out) = item;
        // First and last child at once means the only child. Hidden items count, so an item added
        // beside a hidden one is not selected.
        if ((hdr->styles & CTL_FRAMELIST_STYLE_SELECT_FIRST) && item && CtlListFrameFirst(hdr->frameId) == item &&
            Last(hdr->frameId) == item)
            SelectItem(Selection(hdr), FrameGetCode(item));
        return result;
    }
    case CTL_FRAMELIST_MSG_DESTROY: {
        SelectInstance* sel = Selection(hdr);
        // Must come before the base list destroys the item, as its neighbours are needed to find a
        // successor.
        if (sel->hasSelection && sel->selectedCode == Code(param))
            GiveUpSelection(sel, hdr->styles);
        break;
    }
    case CTL_FRAMELIST_MSG_SHOW_ITEM: {
        SelectInstance* sel = Selection(hdr);
        const auto* msg = static_cast<const CtlFrameListShow*>(param);
        // The item is still shown at this point, but the search starts at its neighbours and so
        // cannot choose it again. A null message is left to the base list's assertion.
        if (msg && !msg->show && sel->hasSelection && sel->selectedCode == msg->code)
            GiveUpSelection(sel, hdr->styles);
        break;
    }
    case CTL_FRAMELIST_MSG_CLEAR_SELECTION:
        ClearSelection(Selection(hdr));
        return 1;
    case CTL_FRAMELIST_MSG_GET_SELECTION: {
        ASSERT_TEXT(out, "selection");
        const SelectInstance* sel = Selection(hdr);
        *static_cast<CtlFrameListSelection*>(out) = {sel->hasSelection, sel->selectedCode};
        return 1;
    }
    case CTL_FRAMELIST_MSG_SELECT:
        SelectItem(Selection(hdr), Code(param));
        return 1;
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}

// Returns the frame id of the new item, or 0 if the message was not handled.
uint32_t CtlFrameListAddItem(uint32_t frameId, uint32_t styles, uint32_t code, FrameProc proc, void* param) {
    CtlFrameListAdd add = {styles, code, proc, param};
    uint32_t item = 0;
    FrameSendMessage(frameId, CTL_FRAMELIST_MSG_ADD, &add, &item);
    return item;
}

void CtlFrameListFindItem(uint32_t frameId, uint32_t relation, uint32_t siblingCode, uint32_t* itemFrameId,
                          uint32_t* code) {
    CtlFrameListFind find = {relation, siblingCode, itemFrameId, code};
    FrameSendMessage(frameId, CTL_FRAMELIST_MSG_FIND, &find, nullptr);
}

void CtlFrameListFindShownItem(uint32_t frameId, uint32_t relation, uint32_t siblingCode, uint32_t* itemFrameId,
                               uint32_t* code) {
    CtlFrameListFind find = {relation, siblingCode, itemFrameId, code};
    FrameSendMessage(frameId, CTL_FRAMELIST_MSG_FIND_SHOWN, &find, nullptr);
}

uint32_t CtlFrameListGetItemFrameId(uint32_t frameId, uint32_t code) {
    uint32_t item = 0;
    FrameSendMessage(frameId, CTL_FRAMELIST_MSG_GET_FRAME, reinterpret_cast<void*>((uintptr_t)code), &item);
    return item;
}

void CtlFrameListGetItemRect(uint32_t frameId, uint32_t code, FrameRect* rect) {
    FrameSendMessage(frameId, CTL_FRAMELIST_MSG_GET_RECT, reinterpret_cast<void*>((uintptr_t)code), rect);
}

// Starts at 1, so a frame that does not answer the message counts as empty.
uint32_t CtlFrameListIsEmpty(uint32_t frameId) {
    uint32_t empty = 1;
    FrameSendMessage(frameId, CTL_FRAMELIST_MSG_IS_EMPTY, nullptr, &empty);
    return empty;
}

uint32_t CtlFrameListIsItemShown(uint32_t frameId, uint32_t code) {
    uint32_t shown = 0;
    FrameSendMessage(frameId, CTL_FRAMELIST_MSG_IS_SHOWN, reinterpret_cast<void*>((uintptr_t)code), &shown);
    return shown;
}

void CtlFrameListMoveItem(uint32_t frameId, uint32_t code, uint32_t relation, uint32_t siblingCode) {
    CtlFrameListMove move = {code, relation, siblingCode};
    FrameSendMessage(frameId, CTL_FRAMELIST_MSG_MOVE, &move, nullptr);
}

void CtlFrameListSort(uint32_t frameId) {
    FrameSendMessage(frameId, CTL_FRAMELIST_MSG_SORT, nullptr, nullptr);
}

void CtlFrameListSetSortFunc(uint32_t frameId, CtlFrameListSortFunc handler) {
    FrameSendMessage(frameId, CTL_FRAMELIST_MSG_SET_SORT, reinterpret_cast<void*>(handler), nullptr);
}

void CtlFrameListShowItem(uint32_t frameId, uint32_t code, uint32_t show) {
    CtlFrameListShow msg = {code, show};
    FrameSendMessage(frameId, CTL_FRAMELIST_MSG_SHOW_ITEM, &msg, nullptr);
}

void CtlFrameListClearSelection(uint32_t frameId) {
    FrameSendMessage(frameId, CTL_FRAMELIST_MSG_CLEAR_SELECTION, nullptr, nullptr);
}

bool CtlFrameListGetSelection(uint32_t frameId, uint32_t* selectedCode) {
    ASSERT_TEXT(selectedCode, "selectedCode");
    // A base list without the selection layer leaves these zeros untouched, so the answer is then
    // false with code 0. When a selection has been cleared the code may be an old one; callers
    // must go by the return value.
    CtlFrameListSelection selection = {0, 0};
    FrameSendMessage(frameId, CTL_FRAMELIST_MSG_GET_SELECTION, nullptr, &selection);
    *selectedCode = selection.code;
    return selection.hasSelection != 0;
}

void CtlFrameListSelectItem(uint32_t frameId, uint32_t code) {
    FrameSendMessage(frameId, CTL_FRAMELIST_MSG_SELECT, reinterpret_cast<void*>((uintptr_t)code), nullptr);
}

// Reads the children directly instead of sending a message. The caller's array is overwritten and
// holds frame ids, not codes, in child order.
void CtlFrameListGetItems(uint32_t frameId, TArray<uint32_t>* itemFrameIdArray, bool all) {
    ASSERT_TEXT(itemFrameIdArray, "itemFrameIdArray");
    ItemsOf(frameId, itemFrameIdArray, all);
}
