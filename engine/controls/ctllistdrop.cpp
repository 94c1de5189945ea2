// The drop list control and its default pop-up.
#include <utility>

#include "base/os/oserr.h"
#include "base/rtl/handle.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlinstance.h"
#include "engine/controls/ctllist.h"

namespace {

// Runs a closed box that shows one chosen item and opens a list of them as a child frame.
// CtlDropListProc receives the messages, keeps the state in a DropInstance and hands work to the
// helpers; the functions at the end wrap those messages. Item text travels in two steps: the coded
// text is stored and requested, and the displayed text comes back later in a message matched by
// tag. Whether the list is open is not stored: the child frame's existence is the answer. Pop-up
// rows are inserted in item order, so a row number serves as an item index.
constexpr uint32_t NONE = 0xffffffffu;
constexpr uint32_t TYPE_AHEAD_CHARS = 32;
constexpr uint32_t TYPE_AHEAD_TIMER = 0;
constexpr float TYPE_AHEAD_SECONDS = 1.0f;
// The height offered to the pop-up when it is measured, until CTL_DROPLIST_MSG_SET_LIST_SIZE
// replaces it; the pop-up takes the height that FrameMeasure returns for it.
constexpr float DEFAULT_LIST_SIZE = 2000;
// Used for the reported insets only. The arrow square that is painted is as wide as the control is
// high.
constexpr float ARROW_INSET = 16;
constexpr uint32_t POPUP_STYLES = FRAME_STYLE_POPUP | FRAME_STYLE_EPHEMERAL | FRAME_STYLE_PARENT_LAYOUT;
constexpr uint32_t COLOR_ARROW_OPEN = 0xff8080ff;
constexpr uint32_t COLOR_ARROW = 0xff404040;
constexpr uint32_t COLOR_BOX = 0xff202020;
constexpr uint32_t COLOR_POPUP = 0xff000000;

// Tags of text requests, one process-wide counter.
uint32_t s_nextTag = 1;

// One entry. Both forms of its text share a single buffer, so a new language can drop the
// displayed form and request it again from the coded one.
struct Item {
    Item() { text.SetChunkSize(128); }
    // Matches an arriving text to its item. It moves with the item in a swap, so sorting does not
    // lose an outstanding request.
    uint32_t tag = 0;
    // An index and not a pointer, because the buffer can move as it grows. NONE means the text has
    // not arrived. A coded text of four characters and its 0 gives 5 here.
    uint32_t decoded = NONE;  // where the displayed text starts in text
    uint32_t value = 0;
    TArray<wchar_t> text;  // coded text with its 0, then the decoded text with its 0
    // Read when the pop-up is built, where it decides the row's disabled flag.
    uint32_t enabled = 1;
};

// The state of one drop list, made in FRAME_MSG_CREATE and freed in FRAME_MSG_DESTROY.
struct DropInstance {
    DropInstance() { items.SetChunkSize(8); }
    TArray<Item> items;
    // Not necessarily ended by a 0: all 32 places can hold typed characters, so comparisons go by
    // typeAheadLength.
    wchar_t typeAhead[TYPE_AHEAD_CHARS] = {};
    uint32_t typeAheadLength = 0;
    float listSize = DEFAULT_LIST_SIZE;
    // An index into items, or NONE. Code that reorders or removes items has to keep it in step, as
    // Swap and the clear message do.
    uint32_t selection = NONE;
    // A nonzero result means that the first text and value belong after the second. It must return
    // 0 for equal items and for items already in order; a three-way result would count as "after"
    // in both directions.
    CtlDropListSortFunc sortFunc = nullptr;
};

DropInstance* CtlListDropInstance(const FrameMsgHdr* hdr) {
    return CtlInstanceFromMsg<DropInstance>(hdr);
}

// Null until the text has arrived, so callers test for it before they draw, measure or compare.
const wchar_t* CtlListDropDisplayed(const Item& item) {
    return item.decoded == NONE ? nullptr : item.text.Ptr() + item.decoded;
}

// Takes a fresh tag each time, so an answer to an earlier request for the same item no longer
// matches and is dropped. The tag is stored before the request goes out.
void Request(uint32_t id, Item* item) {
    item->tag = s_nextTag++;
    item->decoded = NONE;
    FrameRequestText(id, item->text.Ptr(), item->tag);
}

// Copies the coded text, so the caller's buffer is not needed afterwards. The selection is left
// alone, and sorting waits until the displayed text arrives.
void AddItem(uint32_t id, DropInstance* inst, const wchar_t* coded, uint32_t value, uint32_t enabled) {
    const unsigned index = inst->items.Add(Item());
    Item& item = inst->items[index];
    item.value = value;
    item.enabled = enabled;
    // The loop tests the character after adding it, so the closing 0 is stored too and the
    // displayed text can follow it.
    do
        item.text.Add(*coded);
    while (*coded++);
    Request(id, &item);
}

void FlatQuad(uint32_t id, const FrameRect& rect, uint32_t argb, uint32_t layer, HGrModel* outModel) {
    // Cleared before the early return, so the caller gets null and not a stale model when the
    // rectangle is empty.
    if (outModel)
        *outModel = nullptr;
    // An empty rectangle is a normal case: a control narrower than it is high leaves no room for
    // the box beside the arrow.
    if (rect.x0 >= rect.x1 || rect.y0 >= rect.y1)
        return;
    const GrColor color = {argb};
    HGrMaterial material = GrBuildMaterialColor(&color, 0x3e0, 0);
    FrameAddMaterial(id, rect, material, {1, 1}, {0, 0}, layer, outModel);
    HandleClose(material);
}

// Sorting: quicksort with the middle item as pivot; items whose text has
// not arrived are neither before nor after any other. The selection stays
// on its item.
// Whether item a belongs after the pivot, or the pivot after item a.
bool After(const DropInstance* inst, const Item& a, const wchar_t* textB, uint32_t valueB) {
    const wchar_t* textA = CtlListDropDisplayed(a);
    if (!textA || !textB)
        return false;
    return inst->sortFunc(textA, a.value, textB, valueB) != 0;
}
// Asks the sort function with the arguments turned round, since it can only say that its first
// item belongs after its second.
bool Before(const DropInstance* inst, const Item& a, const wchar_t* textB, uint32_t valueB) {
    const wchar_t* textA = CtlListDropDisplayed(a);
    if (!textA || !textB)
        return false;
    return inst->sortFunc(textB, valueB, textA, a.value) != 0;
}

// The selection is an index, so it follows its item to the new place. With item 2 selected,
// swapping 0 and 2 makes the selection 0.
void Swap(DropInstance* inst, uint32_t i, uint32_t j) {
    std::swap(inst->items[i], inst->items[j]);
    if (inst->selection == i)
        inst->selection = j;
    else if (inst->selection == j)
        inst->selection = i;
}

// Sorts in place without recursion. For c, a, b the pivot is a: c and a swap, giving a, c, b, and
// the part 1..2 is left; there c is the pivot and swaps with b, giving a, b, c. While some texts
// are missing the order is provisional, and each arriving text sorts again.
void Sort(DropInstance* inst) {
    ASSERT_TEXT(inst->sortFunc, "prop->sortFunc");
    struct Range {
        // Signed, because j can step to -1 when the range starts at item 0.
        int32_t lo, hi;
    };
    // Enough for a 32-bit count: the loop goes on with the smaller part, at most half of the
    // range, so each waiting range at least halves what is left. A thousand items need at most ten
    // entries.
    Range stack[32];
    uint32_t depth = 0;
    if (inst->items.Count() < 2)
        return;
    stack[depth++] = {0, (int32_t)inst->items.Count() - 1};
    while (depth) {
        Range r = stack[--depth];
        while (r.lo < r.hi) {
            const Item& pivot = inst->items[(uint32_t)(r.lo + (r.hi - r.lo) / 2)];
            // A copy: the items' buffers move while they swap.
            const wchar_t* shown = CtlListDropDisplayed(pivot);
            TArray<wchar_t> pivotCopy;
            if (shown)
                pivotCopy = TArray<wchar_t>(shown, StrLen(shown) + 1);
            const wchar_t* pivotText = shown ? pivotCopy.Ptr() : nullptr;
            // Copied like the text, since pivot refers to a slot and a swap can put another item
            // into it.
            const uint32_t pivotValue = pivot.value;
            int32_t i = r.lo, j = r.hi;
            while (i <= j) {
                // The bound is tested before the item is read, which keeps the scan inside the
                // range. Items equal to the pivot stop both scans, and a pivot without text stops
                // them at once.
                while (i <= r.hi && Before(inst, inst->items[(uint32_t)i], pivotText, pivotValue))
                    ++i;
                while (j >= r.lo && After(inst, inst->items[(uint32_t)j], pivotText, pivotValue))
                    --j;
                if (i <= j) {
                    if (i != j)
                        Swap(inst, (uint32_t)i, (uint32_t)j);
                    // Both indexes move even when they meet on one item; without this the loop
                    // would never end in that case.
                    ++i;
                    --j;
                }
            }
            // The smaller part first; the larger waits on the stack.
            Range left = {r.lo, j}, right = {i, r.hi};
            if (left.hi - left.lo > right.hi - right.lo)
                std::swap(left, right);
            // Parts of one item or none are already in order and take no stack space.
            if (right.lo < right.hi) {
                ASSERT_TEXT(depth < 32, "stackDepth < 32");
                stack[depth++] = right;
            }
            r = left;
        }
    }
}

// The pop-up.

uint32_t Popup(uint32_t id) {
    // Returns 0 while the list is closed, and this serves as the closed state throughout.
    return FrameGetChild(id, CTL_DROPLIST_CHILD_LIST);
}

// Asked through a message to the control itself, so a procedure placed over this one can supply
// its own pop-up and offsets. Unanswered fields stay zero, and a null proc selects
// DefaultPopupProc.
CtlDropListPopup PopupMetrics(uint32_t id) {
    CtlDropListPopup metrics = {};
    FrameSendMessage(id, CTL_DROPLIST_MSG_GET_POPUP, nullptr, &metrics);
    return metrics;
}

// Builds on CtlListProc and replaces just its background with a flat colour; the other layers and
// messages go on to FrameDefProc.
int DefaultPopupProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INFO:
        *static_cast<FrameMsgClassInfo*>(param)->baseProc = CtlListProc;
        break;
    case FRAME_MSG_LAYER_RECT: {
        const auto* record = static_cast<const FrameMsgLayerRect*>(param);
        if (record->layer == CTL_PART_BACKGROUND) {
            FlatQuad(hdr->frameId, record->rect, COLOR_POPUP, record->flags, record->outModel);
            return 1;
        }
        break;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}

// Maps the point into the list's coordinates when it comes from another frame. row starts as NONE
// and stays so unless the hit test writes a row.
uint32_t RowAt(uint32_t list, uint32_t from, float x, float y) {
    const FramePoint p = from == list ? FramePoint{x, y} : FrameMapPoint(from, {x, y}, list);
    uint32_t row = NONE, column = NONE;
    CtlListHitTest hit = {p.x, p.y, &row, &column};
    FrameSendMessage(list, CTL_LIST_MSG_HIT_TEST, &hit, nullptr);
    return row;
}

// Marks a row in the pop-up only. The drop list's own selection changes in Choose or through a
// message, so hovering commits nothing.
void Highlight(uint32_t list, uint32_t row) {
    FrameSendMessage(list, CTL_LIST_MSG_SELECT, reinterpret_cast<void*>((uintptr_t)row), nullptr);
}

// Highlights the row under the pointer while no button is held.
int PopupHoverProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == FRAME_MSG_MOUSE_MOVE) {
        const auto* mouse = static_cast<const FrameMsgMouse*>(param);
        if (!mouse->buttonState) {
            const uint32_t row = RowAt(hdr->frameId, hdr->frameId, mouse->x, mouse->y);
            if (row != NONE)
                Highlight(hdr->frameId, row);
        }
    }
    return FrameDefProc(hdr, param, out);
}

// The list must be closed. Sends no CTL_DROPLIST_NOTIFY_OPENED: the click and arrow key paths send
// it themselves, while CTL_DROPLIST_MSG_OPEN does not.
void OpenList(uint32_t id, uint32_t styles, DropInstance* inst) {
    ASSERT_TEXT(!Popup(id), "!FrameGetChild(frameId, CTL_LIST)");
    const CtlDropListPopup metrics = PopupMetrics(id);
    const uint32_t list = FrameCreate(id, POPUP_STYLES, CTL_DROPLIST_CHILD_LIST,
                                      metrics.proc ? metrics.proc : DefaultPopupProc, nullptr, nullptr);
    // Added as a subclass, so hovering works the same over a custom pop-up procedure.
    FrameSubclass(list, PopupHoverProc, 0);
    for (unsigned i = 0; i < inst->items.Count(); ++i) {
        CtlListItem row = {};
        row.fieldMask = CtlListItem::FIELD_FLAGS | CtlListItem::FIELD_TEXT;
        row.flags = (inst->items[i].enabled ? 0u : (uint32_t)CTL_LIST_FIELD_DISABLED) |
                    ((styles & CTL_DROPLIST_STYLE_ONE_LINE) ? (uint32_t)CTL_LIST_FIELD_SINGLE_LINE : 0u);
        // The start of the buffer, which is the coded text up to its own 0, whether or not the
        // displayed text has arrived.
        row.text = inst->items[i].text.Ptr();
        FrameSendMessage(list, CTL_LIST_MSG_INSERT, &row, nullptr);
    }
    if (inst->selection != NONE)
        Highlight(list, inst->selection);
    // The layout pass that follows places the new pop-up in PlaceList; the repaint shows the arrow
    // in its open colour.
    FrameInvalidateLayout(id);
    FrameInvalidate(id);
}

// Does nothing when the list is closed, so callers need not check. The parent hears of the closing
// through the FRAME_NOTIFY_DESTROYING case.
void CloseList(uint32_t id, uint32_t styles) {
    if (uint32_t list = Popup(id)) {
        FrameDestroy(list);
        if (styles & CTL_STYLE_TAB_STOP)
            FrameUnregisterKeyHook(id);
    }
}

// y grows upwards, so y0 is the lower edge. The pop-up goes below the box unless its bottom would
// fall under 0 on the screen. A box 20 high standing at y 10, with a 48 high list, gives 10 - 48 =
// -38, so the list goes above and covers 30 to 78.
void PlaceList(uint32_t id, const DropInstance* inst, const FrameRect& rect) {
    const uint32_t list = Popup(id);
    if (!list)
        return;
    const CtlDropListPopup m = PopupMetrics(id);
    const float height = FrameMeasure(list, {rect.x1 - rect.x0, inst->listSize}).height;
    const float left = rect.x0 + m.xOffset;
    float bottom = rect.y0 - height + m.offsetBelow;
    if (FrameMapPoint(id, {left, bottom}, 0).y < 0)
        bottom = rect.y1 + m.offsetAbove;
    // xOffset moves the left edge and is taken off the width again, so the right edge ends at x1 +
    // extraWidth whatever the offset.
    FrameSetRect(list, {left, bottom}, {(rect.x1 - rect.x0) - m.xOffset + m.extraWidth, height});
}

// Selection changes by the user.
void Choose(uint32_t id, DropInstance* inst, uint32_t index) {
    // Picking the current item again, or an arrow key at the end of the list, causes no
    // notification.
    if (index == inst->selection)
        return;
    // Stored before the parent is notified, so a parent that asks for the selection in its handler
    // gets the new one.
    inst->selection = index;
    FrameInvalidate(id);
    FrameNotifyParent(id, CTL_DROPLIST_NOTIFY_SELECT, reinterpret_cast<void*>((uintptr_t)index), nullptr);
    // Looked up after the notification, since the parent's handler may have closed the list.
    if (uint32_t list = Popup(id))
        Highlight(list, index);
}

// Chooses the first item that starts with the characters typed so far, ignoring case: b, then e
// within a second, looks for "be". When the buffer is full, further keys add nothing but still
// search and restart the timer.
bool TypeAhead(uint32_t id, DropInstance* inst, uint32_t key) {
    if (inst->typeAheadLength < TYPE_AHEAD_CHARS)
        inst->typeAhead[inst->typeAheadLength++] = key == CTL_KEY_SPACE ? L' ' : (wchar_t)key;
    for (uint32_t i = 0; i < inst->items.Count(); ++i) {
        wchar_t text[TYPE_AHEAD_CHARS] = {};
        CtlDropListGetItem(id, i, TYPE_AHEAD_CHARS, text);
        if (!StrCmpI(text, inst->typeAhead, inst->typeAheadLength)) {
            Choose(id, inst, i);
            break;
        }
    }
    // Restarted on each key, so the second counts from the last key and not from the first.
    FrameKillTimer(id, TYPE_AHEAD_TIMER);
    FrameSetTimer(id, TYPE_AHEAD_TIMER, TYPE_AHEAD_SECONDS);
    return true;
}

// True when the key was consumed.
bool KeyDown(uint32_t id, uint32_t styles, DropInstance* inst, uint32_t key) {
    const bool open = Popup(id) != 0;
    const uint32_t count = inst->items.Count();
    switch (key) {
    case CTL_KEY_ESCAPE:
    case CTL_KEY_ENTER:
    case CTL_KEY_NUMPAD_ENTER:
        // A closed list leaves these keys unconsumed for others to handle.
        if (!open)
            return false;
        CloseList(id, styles);
        return true;
    case CTL_KEY_DOWN:
    case CTL_KEY_RIGHT:
        if (!open) {
            OpenList(id, styles, inst);
            FrameNotifyParent(id, CTL_DROPLIST_NOTIFY_OPENED, nullptr, nullptr);
            return true;
        }
        // Stops at the last item without wrapping: with three items, 2 stays 2. With no selection
        // the first item is taken.
        if (count)
            Choose(id, inst, inst->selection == NONE ? 0 : inst->selection + 1 < count ? inst->selection + 1 : count - 1);
        return true;
    case CTL_KEY_UP:
    case CTL_KEY_LEFT:
        if (!open)
            return false;
        // The mirror case: stops at 0, and with no selection starts from the last item. NONE is
        // tested first because it would otherwise be decremented like an index.
        if (count)
            Choose(id, inst, inst->selection == NONE ? count - 1 : inst->selection ? inst->selection - 1 : 0);
        return true;
    default:
        // While a tab-stop list is open, every key not handled above counts as typing and is
        // consumed, whether or not an item matches.
        if ((styles & CTL_STYLE_TAB_STOP) && open)
            return TypeAhead(id, inst, key);
        return false;
    }
}

// As wide as the widest arrived text and one text line high, so the size does not depend on which
// item is selected. The width is at least the text height, which also covers an empty list.
FrameSize CtlListDropMeasure(uint32_t id, DropInstance* inst, const FrameMsgMeasure& measure) {
    const float textHeight = FrameGetTextHeight(id);
    // Zero or less is taken as no limit and replaced by a very large size.
    const float availWidth = measure.availWidth > 0 ? measure.availWidth : 1.0e6f;
    const float availHeight = measure.availHeight > 0 ? measure.availHeight : 1.0e6f;
    float width = textHeight;
    for (unsigned i = 0; i < inst->items.Count(); ++i) {
        const wchar_t* text = CtlListDropDisplayed(inst->items[i]);
        if (!text || !*text)
            continue;
        const FrameSize size =
            FrameMeasureText(id, text, -1, {0, 0, availWidth, availHeight}, 0, FRAME_TEXT_STYLE_DEFAULT, nullptr);
        if (size.width > width)
            width = size.width;
    }
    return {width, textHeight};
}

void CheckIndex(const DropInstance* inst, uint32_t index) {
    ASSERT_TEXT(index < inst->items.Count(), "msg->index < prop->items.Count()");
}

}  // namespace

// A case that returns 1 ends the message here; one that breaks out of the outer switch also passes
// it on to FrameDefProc.
int CtlDropListProc(const FrameMsgHdr* hdr, void* param, void* out) {
    const uint32_t id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_LAYER_RECT: {
        const auto* record = static_cast<const FrameMsgLayerRect*>(param);
        if (record->layer != CTL_PART_BACKGROUND)
            break;
        const FrameRect& r = record->rect;
        const float side = r.y1 - r.y0;
        // The arrow is a square at the right end: a box 160 x 20 splits at 140. If the control is
        // narrower than it is high, split is held at x0 and the arrow takes the whole width.
        const float split = r.x1 - side > r.x0 ? r.x1 - side : r.x0;
        FlatQuad(id, {split, r.y0, r.x1, r.y1}, Popup(id) ? COLOR_ARROW_OPEN : COLOR_ARROW, record->flags, nullptr);
        FlatQuad(id, {r.x0, r.y0, split, r.y1}, COLOR_BOX, record->flags, record->outModel);
        return 1;
    }
    case FRAME_MSG_CLASS_INFO:
        *static_cast<FrameMsgClassInfo*>(param)->baseProc = CtlDefProc;
        break;
    case FRAME_MSG_PAINT: {
        const auto* paint = static_cast<const FrameMsgPaint*>(param);
        DropInstance* inst = CtlListDropInstance(hdr);
        // The comparison also rejects NONE, which is larger than any index in use.
        if ((paint->layers & CTL_LAYER_BIT_TEXT) && inst->selection < inst->items.Count()) {
            if (const wchar_t* text = CtlListDropDisplayed(inst->items[inst->selection])) {
                const FrameRect rect = {0, 0, paint->clientWidth, paint->clientHeight};
                // Sent as a message to the control itself, so a procedure placed over this one can
                // draw the text its own way; the default is the CTL_DROPLIST_MSG_DRAW_TEXT case.
                FrameSendTextMessage(id, CTL_DROPLIST_MSG_DRAW_TEXT, text, -1, &rect, 0, 0, 0, nullptr, nullptr);
            }
        }
        break;
    }
    case FRAME_MSG_CREATE: {
        DropInstance* inst = CtlInstanceCreate<DropInstance>(hdr);
        if (const wchar_t* coded = *static_cast<const wchar_t* const*>(param)) {
            // The creation text is a run of coded strings, each with its own 0, ended by an empty
            // string. Each step skips one string and its 0.
            for (; *coded; coded += StrLen(coded) + 1)
                AddItem(id, inst, coded, 0, 1);
        }
        // Only items given at creation are selected by default. A list filled later by messages
        // keeps NONE until something selects an item.
        inst->selection = inst->items.Count() ? 0 : NONE;
        FrameRegisterBroadcast(id, FRAME_MSG_LANGUAGE);
        break;
    }
    case FRAME_MSG_DESTROY:
        CtlInstanceDestroy<DropInstance>(hdr);
        break;
    case FRAME_MSG_GET_INSETS:
        *static_cast<FrameInsets*>(out) = {0, 0, ARROW_INSET, 0};
        return 1;
    case FRAME_MSG_KEY_DOWN:
        if (KeyDown(id, hdr->styles, CtlListDropInstance(hdr), static_cast<const FrameMsgKey*>(param)->key))
            return 1;
        break;
    case FRAME_MSG_FOCUS:
        // A null param closes the list, so the pop-up does not outlive the focus.
        if (!param)
            CloseList(id, hdr->styles);
        FrameInvalidate(id);
        break;
    case FRAME_MSG_MOUSE_DOWN:
        if (static_cast<const FrameMsgMouse*>(param)->button == 0) {
            if (Popup(id)) {
                CloseList(id, hdr->styles);
            } else {
                OpenList(id, hdr->styles, CtlListDropInstance(hdr));
                FrameNotifyParent(id, CTL_DROPLIST_NOTIFY_OPENED, nullptr, nullptr);
            }
        }
        break;
    case FRAME_MSG_MOUSE_MOVE: {
        const auto* mouse = static_cast<const FrameMsgMouse*>(param);
        const uint32_t list = Popup(id);
        // Covers dragging from the opening click into the list with the button held;
        // PopupHoverProc handles moves without a button. The item is taken on release.
        if (list && (mouse->buttonState & 1)) {
            const uint32_t row = RowAt(list, id, mouse->x, mouse->y);
            if (row != NONE)
                Highlight(list, row);
        }
        break;
    }
    case FRAME_MSG_MOUSE_UP: {
        // A release over a row of the open pop-up takes that row; a release
        // elsewhere (the click that opened it) leaves it open.
        const auto* mouse = static_cast<const FrameMsgMouse*>(param);
        const uint32_t list = Popup(id);
        if (mouse->button == 0 && list) {
            const uint32_t row = RowAt(list, id, mouse->x, mouse->y);
            if (row != NONE) {
                // Chosen before closing, so the parent gets the selection notification ahead of
                // the closed one.
                Choose(id, CtlListDropInstance(hdr), row);
                CloseList(id, hdr->styles);
            }
        }
        break;
    }
    case FRAME_MSG_NOTIFY: {
        const auto* notify = static_cast<const FrameMsgNotify*>(param);
        // Notifications from other children, or from a frame that is not the current pop-up, go
        // the default way.
        if (notify->childCode != CTL_DROPLIST_CHILD_LIST || notify->frameId != Popup(id))
            break;
        switch (notify->notifyId) {
        case FRAME_NOTIFY_CREATED:
            FrameInvalidate(id);
            FrameInvalidateLayout(id);
            break;
        case FRAME_NOTIFY_DESTROYING:
            FrameNotifyParent(id, CTL_DROPLIST_NOTIFY_CLOSED, nullptr, nullptr);
            FrameInvalidate(id);
            FrameInvalidateLayout(id);
            break;
        case CTL_LIST_NOTIFY_RELEASE:
        case CTL_LIST_NOTIFY_RELEASE_RIGHT: {
            const auto* point = static_cast<const CtlListNotifyPoint*>(notify->param);
            DropInstance* inst = CtlListDropInstance(hdr);
            // A release outside the rows, where row is not a valid index, closes the list without
            // changing the selection.
            if (point && point->row < inst->items.Count())
                Choose(id, inst, point->row);
            CloseList(id, hdr->styles);
            break;
        }
        default:
            break;
        }
        return 1;
    }
    case FRAME_MSG_SHOW:
        if (!param)
            CloseList(id, hdr->styles);
        break;
    case FRAME_MSG_LAYOUT:
        PlaceList(id, CtlListDropInstance(hdr), static_cast<const FrameMsgLayout*>(param)->frameRect);
        break;
    case FRAME_MSG_MEASURE: {
        const auto* measure = static_cast<const FrameMsgMeasure*>(param);
        *measure->size = CtlListDropMeasure(id, CtlListDropInstance(hdr), *measure);
        return 1;
    }
    case FRAME_MSG_TEXT_STYLE:
        FrameInvalidate(id);
        FrameInvalidateSize(id);
        break;
    case FRAME_MSG_TEXT: {
        DropInstance* inst = CtlListDropInstance(hdr);
        const auto* text = static_cast<const FrameMsgText*>(param);
        for (unsigned i = 0; i < inst->items.Count(); ++i) {
            Item& item = inst->items[i];
            // An answer whose tag matches no item, because the item was cleared or requested
            // again, is ignored.
            if (item.tag != text->tag)
                continue;
            ASSERT_TEXT(item.decoded == NONE, "ptr->offset == (unsigned)-1");
            // Taken before the text is added, so it marks the place just after the coded text's 0.
            item.decoded = item.text.Count();
            const wchar_t* p = text->text;
            do
                item.text.Add(*p);
            while (*p++);
            // Sorting can move another item into this slot, so item must not be used after it.
            if (inst->sortFunc)
                Sort(inst);
            FrameInvalidate(id);
            FrameInvalidateSize(id);
            break;
        }
        return 1;
    }
    case FRAME_MSG_TIMER:
        // Resetting the length is enough to forget the typed characters, since the comparison
        // reads no further than that.
        if (static_cast<const FrameMsgTimer*>(param)->code == TYPE_AHEAD_TIMER)
            CtlListDropInstance(hdr)->typeAheadLength = 0;
        break;
    case FRAME_MSG_LANGUAGE: {
        DropInstance* inst = CtlListDropInstance(hdr);
        for (unsigned i = 0; i < inst->items.Count(); ++i) {
            Item& item = inst->items[i];
            if (!item.text.Count())
                continue;
            // Cuts back to the coded text with its 0. This has to come before Request, which sets
            // decoded to NONE and so loses the place to cut.
            if (item.decoded != NONE)
                item.text.Truncate(item.decoded);
            Request(id, &item);
        }
        FrameInvalidate(id);
        FrameInvalidateSize(id);
        break;
    }
    case CTL_DROPLIST_MSG_ADD:
    case CTL_DROPLIST_MSG_ADD_DISABLED: {
        const auto* add = static_cast<const CtlDropListAdd*>(param);
        ASSERT_TEXT(add && add->text, "text");
        AddItem(id, CtlListDropInstance(hdr), add->text, add->value, hdr->msgId == CTL_DROPLIST_MSG_ADD ? 1 : 0);
        FrameInvalidateSize(id);
        return 1;
    }
    case CTL_DROPLIST_MSG_CLEAR: {
        // Closed first, as the pop-up's rows stand for the items about to go.
        CloseList(id, hdr->styles);
        DropInstance* inst = CtlListDropInstance(hdr);
        inst->items.Truncate(0);
        inst->selection = NONE;
        FrameInvalidate(id);
        FrameInvalidateSize(id);
        return 1;
    }
    case CTL_DROPLIST_MSG_CLOSE:
        CloseList(id, hdr->styles);
        return 1;
    case CTL_DROPLIST_MSG_GET_COUNT:
        ASSERT_TEXT(param, "count");
        *static_cast<uint32_t*>(param) = CtlListDropInstance(hdr)->items.Count();
        return 1;
    case CTL_DROPLIST_MSG_GET_SELECTION:
        ASSERT_TEXT(param, "selection");
        *static_cast<uint32_t*>(param) = CtlListDropInstance(hdr)->selection;
        return 1;
    case CTL_DROPLIST_MSG_GET_ITEM: {
        auto* msg = static_cast<CtlDropListGet*>(param);
        ASSERT_TEXT(msg && msg->buffer, "msg");
        DropInstance* inst = CtlListDropInstance(hdr);
        CheckIndex(inst, msg->index);
        const wchar_t* text = CtlListDropDisplayed(inst->items[msg->index]);
        // A text that has not arrived reads as an empty string, so callers cannot tell it from an
        // item with no text.
        StrCopy(msg->buffer, text ? text : L"", msg->capacity);
        return 1;
    }
    case CTL_DROPLIST_MSG_GET_VALUE: {
        auto* msg = static_cast<CtlDropListValue*>(param);
        ASSERT_TEXT(msg, "msg");
        DropInstance* inst = CtlListDropInstance(hdr);
        CheckIndex(inst, msg->index);
        msg->value = inst->items[msg->index].value;
        return 1;
    }
    case CTL_DROPLIST_MSG_OPEN:
        if (!Popup(id)) {
            OpenList(id, hdr->styles, CtlListDropInstance(hdr));
            // The key hook lets an open tab-stop list take keys, and CloseList removes it under
            // the same style test.
            if (hdr->styles & CTL_STYLE_TAB_STOP) {
                FrameRegisterKeyHook(id, FRAME_KEY_PRIORITY);
                FrameSetFocus(id);
            }
        }
        return 1;
    case CTL_DROPLIST_MSG_SET_LIST_SIZE:
        ASSERT_TEXT(param, "size");
        CtlListDropInstance(hdr)->listSize = *static_cast<const float*>(param);
        if (Popup(id))
            FrameInvalidateLayout(id);
        return 1;
    // Changes the selection without notifying the parent, unlike Choose.
    case CTL_DROPLIST_MSG_SET_SELECTION: {
        DropInstance* inst = CtlListDropInstance(hdr);
        uint32_t selection = (uint32_t) reinterpret_cast<uintptr_t>(param);
        ASSERT_TEXT(selection == NONE || selection < inst->items.Count(),
                    "selection == (unsigned)-1 || selection < prop->items.Count()");
        // Here NONE asks for the last item, not for no selection: with three items it selects 2.
        // Only an empty list ends up with NONE.
        if (selection == NONE)
            selection = inst->items.Count() ? inst->items.Count() - 1 : NONE;
        if (selection != inst->selection) {
            inst->selection = selection;
            FrameInvalidate(id);
            if (uint32_t list = Popup(id))
                Highlight(list, selection);
        }
        return 1;
    }
    case CTL_DROPLIST_MSG_SET_SORT: {
        DropInstance* inst = CtlListDropInstance(hdr);
        const auto func = reinterpret_cast<CtlDropListSortFunc>(param);
        if (func != inst->sortFunc) {
            inst->sortFunc = func;
            // Setting a null function keeps the present order and just stops later sorting.
            if (func) {
                Sort(inst);
                FrameInvalidate(id);
            }
        }
        return 1;
    }
    case CTL_DROPLIST_MSG_SET_VALUE: {
        const auto* msg = static_cast<const CtlDropListValue*>(param);
        ASSERT_TEXT(msg, "msg");
        DropInstance* inst = CtlListDropInstance(hdr);
        ASSERT_TEXT(msg->index == NONE || msg->index < inst->items.Count(),
                    "msg.index == (unsigned)-1 || msg.index < prop->items.Count()");
        // NONE addresses the last item. In an empty list the subtraction wraps round to
        // 0xffffffff, which the next test rejects, so nothing is written.
        const uint32_t index = msg->index == NONE ? inst->items.Count() - 1 : msg->index;
        if (index < inst->items.Count())
            inst->items[index].value = msg->value;
        return 1;
    }
    case CTL_DROPLIST_MSG_DRAW_TEXT:
        ASSERT_TEXT(param, "msg");
        FrameAddTextParams(id, *static_cast<const FrameTextRecord*>(param));
        return 1;
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}

// The text is in coded form and is copied during the call. The displayed text arrives later, so
// reading the item back straight away may give an empty string.
void CtlDropListAddItem(uint32_t frameId, const wchar_t* text, uint32_t value) {
    ASSERT_TEXT(text, "text");
    const CtlDropListAdd add = {text, value};
    FrameSendMessage(frameId, CTL_DROPLIST_MSG_ADD, const_cast<CtlDropListAdd*>(&add), nullptr);
}

// Differs from CtlDropListAddItem in one thing: the item is added disabled.
void CtlDropListAddItemData(uint32_t frameId, const wchar_t* text, uint32_t value) {
    ASSERT_TEXT(text, "text");
    const CtlDropListAdd add = {text, value};
    FrameSendMessage(frameId, CTL_DROPLIST_MSG_ADD_DISABLED, const_cast<CtlDropListAdd*>(&add), nullptr);
}

void CtlDropListClose(uint32_t frameId) {
    FrameSendMessage(frameId, CTL_DROPLIST_MSG_CLOSE, nullptr, nullptr);
}

uint32_t CtlDropListGetCount(uint32_t frameId) {
    uint32_t count = 0;
    FrameSendMessage(frameId, CTL_DROPLIST_MSG_GET_COUNT, &count, nullptr);
    return count;
}

uint32_t CtlDropListGetSelection(uint32_t frameId) {
    // NONE is also what the caller gets if the message goes unanswered.
    uint32_t selection = NONE;
    FrameSendMessage(frameId, CTL_DROPLIST_MSG_GET_SELECTION, &selection, nullptr);
    return selection;
}

// capacity counts characters, not bytes. The index must be valid, as the handler asserts.
void CtlDropListGetItem(uint32_t frameId, uint32_t index, uint32_t capacity, wchar_t* buffer) {
    CtlDropListGet get = {index, capacity, buffer};
    FrameSendMessage(frameId, CTL_DROPLIST_MSG_GET_ITEM, &get, nullptr);
}

uint32_t CtlDropListGetItemValue(uint32_t frameId, uint32_t index) {
    CtlDropListValue get = {index, 0};
    FrameSendMessage(frameId, CTL_DROPLIST_MSG_GET_VALUE, &get, nullptr);
    return get.value;
}

void CtlDropListOpen(uint32_t frameId) {
    FrameSendMessage(frameId, CTL_DROPLIST_MSG_OPEN, nullptr, nullptr);
}

void CtlDropListSetListSize(uint32_t frameId, float size) {
    FrameSendMessage(frameId, CTL_DROPLIST_MSG_SET_LIST_SIZE, &size, nullptr);
}

// An index of 0xffffffff sets the value of the last item, for instance the one just added to an
// unsorted list.
void CtlDropListSetItemValue(uint32_t frameId, uint32_t index, uint32_t value) {
    const CtlDropListValue set = {index, value};
    FrameSendMessage(frameId, CTL_DROPLIST_MSG_SET_VALUE, const_cast<CtlDropListValue*>(&set), nullptr);
}

// Looks for the pop-up child directly and sends no message, so it holds from the moment the child
// is created.
bool CtlDropListIsOpen(uint32_t frameId) {
    ASSERT_TEXT(frameId, "frameId");
    return Popup(frameId) != 0;
}
