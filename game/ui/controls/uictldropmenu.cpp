// The drop-down menu and its entries.
#include "game/ui/controls/uictldropmenu.h"

#include "base/os/oserr.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctllist.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/controls/uictlgroupheader.h"
#include "game/ui/uiart.h"

namespace {

// Runs a drop-down as two child frames, the caller's button, which lasts, and a list made on
// opening and destroyed on closing. Whether the list child exists is the open state. The button's
// notifications reach OnNotify, which opens or closes the list; the parent hears of the opening
// and then sends add messages to fill it. An entry's value is kept as its frame's user word until
// a click travels from the entry through the list to OnNotify, which closes the menu and passes
// the value to the parent. The button's own user word blocks reopening until the next
// FRAME_MSG_UPDATE.
constexpr uint32_t BUTTON_STYLES = 0x80;
constexpr uint32_t LIST_STYLES = 0x4028;  // pop-up, ephemeral

uint32_t Button(uint32_t id) {
    return FrameGetChild(id, UI_CTL_DROP_MENU_CHILD_BUTTON);
}

uint32_t List(uint32_t id) {
    return FrameGetChild(id, UI_CTL_DROP_MENU_CHILD_LIST);
}

// The list hangs under the control at the size it measures, its top on the
// control's bottom edge; it is placed again as entries come.
void PlaceList(uint32_t list) {
    // The y axis points up. A list that measures 120 x 60 is anchored at {0, -60} from the
    // control's bottom left, so it reaches 60 below the control. The offset depends on the height,
    // so a list that has grown must be placed again.
    const FrameSize size = FrameMeasure(list, {0, 0});
    FrameSetAnchoredRect(list, {0, -size.height}, size, FRAME_POS_LEFT | FRAME_POS_BOTTOM);
}

void OpenMenu(uint32_t id) {
    ASSERT_TEXT(!FrameGetChild(id, UI_CTL_DROP_MENU_CHILD_LIST), "!FrameGetChild(thisFrame, CTL_LIST_ENTRIES)");
    const uint32_t list = FrameCreate(id, LIST_STYLES, UI_CTL_DROP_MENU_CHILD_LIST, CtlFrameListProc, nullptr,
                                      nullptr);
    FrameSubclass(list, UiCtlTipProc, 0);
    PlaceList(list);
    // The parent is told last because the add messages assert that the list exists; from here on
    // it can send them, even from inside this notification.
    FrameNotifyParent(id, UI_CTL_DROP_MENU_NOTIFY_OPEN_CLOSE, nullptr, nullptr);
}

void AddEntry(uint32_t id, const UiCtlDropMenuEntry* entry, bool disabled) {
    const uint32_t list = List(id);
    ASSERT_TEXT(list, "listFrame");
    ASSERT_TEXT(entry, "entry");
    // The list makes the item's frame from the entry's own proc, or from the standard one when
    // that is null. If no item is made, nothing is stored or placed.
    const uint32_t item = CtlFrameListAddItem(list, 0, 0, entry->proc ? entry->proc : UiCtlDropMenuEntryProc,
                                              entry->createParam);
    if (!item)
        return;
    // OnNotify reads this word back when the entry is clicked, so the caller's entry structure is
    // not consulted again.
    FrameSetUserData(item, entry->value);
    if (disabled)
        FrameEnable(item, 0);
    PlaceList(list);
}

// Sorts notifications by the child that sent them. From the button, FRAME_NOTIFY_EX asks to close
// and FRAME_NOTIFY_EX + 1 asks to open. From the list come its own destruction and the clicks on
// its items.
void OnNotify(uint32_t id, const FrameMsgNotify& notify) {
    const uint32_t button = Button(id);
    if (notify.childCode == UI_CTL_DROP_MENU_CHILD_BUTTON) {
        if (notify.notifyId == FRAME_NOTIFY_EX) {
            if (const uint32_t list = List(id))
                FrameDestroy(list);
        } else if (notify.notifyId == FRAME_NOTIFY_EX + 1) {
            // Opening needs both no list and a zero user word on the button. Otherwise the request
            // is dropped and the button is told to show itself released, since no menu opens for
            // it.
            if (!FrameGetUserData(button) && !List(id))
                OpenMenu(id);
            else
                FrameSendMessage(button, UI_CTL_DROP_MENU_BUTTON_MSG_RESET, nullptr, nullptr);
        }
    } else if (notify.childCode == UI_CTL_DROP_MENU_CHILD_LIST) {
        if (notify.notifyId == FRAME_NOTIFY_DESTROYING) {
            // Marks the menu as just closed. A request to open that arrives before the next
            // FRAME_MSG_UPDATE is then refused, so the input that closed the list cannot open it
            // again at once. The broadcast is registered only for this wait.
            FrameSetUserData(button, 1);
            FrameRegisterBroadcast(id, FRAME_MSG_UPDATE);
            FrameSendMessage(button, UI_CTL_DROP_MENU_BUTTON_MSG_RESET, nullptr, nullptr);
        } else if (notify.notifyId == CTL_FRAMELIST_NOTIFY_ITEM) {
            const auto* item = static_cast<const CtlFrameListNotify*>(notify.param);
            if (item && item->notifyId == FRAME_NOTIFY_EX) {
                // The value must be read before the list is destroyed, because the item's frame
                // goes with it. The parent is told last, when the menu is already closed, and gets
                // no separate open/close notification for this.
                const uint32_t value = FrameGetUserData(item->itemFrameId);
                FrameDestroy(notify.frameId);
                FrameNotifyParent(id, UI_CTL_DROP_MENU_NOTIFY_CHOSEN, (void*)(uintptr_t)value, nullptr);
            }
        }
    }
}

}  // namespace

int UiCtlDropMenuProc(const FrameMsgHdr* hdr, void* param, void* out) {
    const uint32_t id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        // The message parameter points at the create pointer, not at the structure, hence the
        // double indirection.
        const auto* create = *static_cast<const UiCtlDropMenuCreate* const*>(param);
        ASSERT_TEXT(create && create->buttonProc, "msg.createParam");
        FrameCreate(id, BUTTON_STYLES, UI_CTL_DROP_MENU_CHILD_BUTTON, create->buttonProc, create->buttonCreateParam,
                    nullptr);
        return 1;
    }
    // A null param means disabling, which also closes an open list so that no entry can be chosen
    // from a disabled menu. The button follows the control's state either way.
    case FRAME_MSG_ENABLE:
        if (!param) {
            if (const uint32_t list = List(id))
                FrameDestroy(list);
        }
        FrameEnable(Button(id), param ? 1 : 0);
        return 1;
    case FRAME_MSG_NOTIFY:
        OnNotify(id, *static_cast<const FrameMsgNotify*>(param));
        return 1;
    case FRAME_MSG_MEASURE: {
        // The control is as large as its button. The list hangs outside and does not count, so
        // opening the menu leaves this size alone.
        const auto* measure = static_cast<const FrameMsgMeasure*>(param);
        *measure->size = FrameMeasure(Button(id), {measure->availWidth, measure->availHeight});
        return 1;
    }
    // Ends the wait begun when the list was destroyed: the button's word returns to zero, so the
    // menu can open again, and the broadcast is dropped until the next close.
    case FRAME_MSG_UPDATE:
        FrameSetUserData(Button(id), 0);
        FrameUnregisterBroadcast(id, FRAME_MSG_UPDATE);
        return 1;
    case UI_CTL_DROP_MENU_MSG_ADD_ENTRY:
    case UI_CTL_DROP_MENU_MSG_ADD_DISABLED_ENTRY:
        AddEntry(id, static_cast<const UiCtlDropMenuEntry*>(param),
                 hdr->msgId == UI_CTL_DROP_MENU_MSG_ADD_DISABLED_ENTRY);
        return 1;
    case UI_CTL_DROP_MENU_MSG_ADD_SEPARATOR: {
        const uint32_t list = List(id);
        ASSERT_TEXT(list, "listFrame");
        // The message carries the proc itself in its pointer parameter, not a pointer to a
        // structure. A separator gets no value of its own.
        FrameProc proc = param ? reinterpret_cast<FrameProc>(param) : UiCtlBoxProc;
        CtlFrameListAddItem(list, 0, 1, proc, nullptr);
        PlaceList(list);
        return 1;
    }
    case UI_CTL_DROP_MENU_MSG_GET_BUTTON: {
        const uint32_t button = Button(id);
        ASSERT_TEXT(button, "buttonFrameId");
        ASSERT_TEXT(out, "out");
        *static_cast<uint32_t*>(out) = button;
        return 1;
    }
    // Closing a closed menu does nothing and tells the parent nothing, yet still counts as
    // handled.
    case UI_CTL_DROP_MENU_MSG_CLOSE:
        if (const uint32_t list = List(id)) {
            FrameDestroy(list);
            FrameNotifyParent(id, UI_CTL_DROP_MENU_NOTIFY_OPEN_CLOSE, nullptr, nullptr);
        }
        return 1;
    // Message 71 sent to the menu itself adds a disabled entry, so the button's 71 needs this
    // separate number to get through. The button's result is returned unchanged.
    case UI_CTL_DROP_MENU_MSG_BUTTON_71:
        return FrameSendMessage(Button(id), 71, param, out);
    default:
        break;
    }
    // No base class: the rest is the frame system's (layout, hit tests).
    return FrameDefProc(hdr, param, out);
}

// ---------------------------------------------------------------------------
// Entries

namespace {

constexpr uint32_t ENTRY_CHILD_ICON = 0;
constexpr uint32_t ENTRY_CHILD_TEXT = 1;
constexpr uint32_t ENTRY_COLOR_DISABLED = 0xffa0a0a0;
constexpr uint32_t ENTRY_COLOR_HOVER = 0xffffeab8;
constexpr uint32_t ENTRY_COLOR = 0xfff0f0f0;

// Disabled wins over hovered: a disabled entry under the mouse stays grey and its icon is sent 0.
// Either child may be absent. The entry is invalidated as well, because its selection frame is
// painted from the hover state.
void UpdateColors(uint32_t id) {
    const bool enabled = FrameIsEnabled(id);
    const bool hovered = FrameIsMouseOver(id) != 0;
    if (const uint32_t text = FrameGetChild(id, ENTRY_CHILD_TEXT)) {
        const GrColor color = {!enabled ? ENTRY_COLOR_DISABLED : hovered ? ENTRY_COLOR_HOVER : ENTRY_COLOR};
        CtlTextSetColor(text, &color);
    }
    if (const uint32_t icon = FrameGetChild(id, ENTRY_CHILD_ICON))
        FrameSendMessage(icon, 70, (void*)(uintptr_t)(hovered && enabled ? 1 : 0), nullptr);
    FrameInvalidate(id);
}

// Lays out from left to right, each step narrowing the margins for the next. With a width of 100
// and an icon 16 wide, the margins start as 2 to 98, the icon takes 2 to 18, and after the gap of
// 4 the text fills 22 to 98.
void PlaceChildren(uint32_t id, float width, float height) {
    FrameRect margins = {0, 0, width, height};
    FrameMarginsAdvance(2, FRAME_MARGINS_LEFT | FRAME_MARGINS_RIGHT, &margins);
    if (const uint32_t icon = FrameGetChild(id, ENTRY_CHILD_ICON)) {
        FrameMarginsParams params = {};
        FrameMarginsPlace(icon, FRAME_MARGINS_ADVANCE_H | FRAME_MARGINS_LEFT | FRAME_MARGINS_CENTER, &margins,
                          &params);
    }
    FrameMarginsAdvance(4, FRAME_MARGINS_LEFT, &margins);
    if (const uint32_t text = FrameGetChild(id, ENTRY_CHILD_TEXT)) {
        FrameMarginsParams params = {};
        FrameMarginsPlace(text, FRAME_MARGINS_FILL_H | FRAME_MARGINS_FILL_V, &margins, &params);
    }
}

// What the same placement needs: the margins, the icon beside the text.
FrameSize MeasureChildren(uint32_t id) {
    // The sum must match PlaceChildren: a 16 x 16 icon and a 76 x 14 text give 8 + 16 + 76 = 100
    // wide and 16 high. The gap of 4 is counted without an icon too, as the placement also leaves
    // it.
    FrameSize size = {2 + 4 + 2, 0};
    for (const uint32_t code : {ENTRY_CHILD_ICON, ENTRY_CHILD_TEXT}) {
        if (const uint32_t child = FrameGetChild(id, code)) {
            const FrameSize part = FrameMeasure(child, {0, 0});
            size.width += part.width;
            if (part.height > size.height)
                size.height = part.height;
        }
    }
    return size;
}

}  // namespace

int UiCtlDropMenuEntryProc(const FrameMsgHdr* hdr, void* param, void* out) {
    const uint32_t id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_PAINT: {
        const auto& paint = *static_cast<const FrameMsgPaint*>(param);
        if (paint.layers & 0x1)
            UiArtAddSelectionFrame(id, paint.frameRect, 0, false, FrameIsMouseOver(id) != 0, nullptr);
        break;
    }
    case FRAME_MSG_CREATE: {
        const auto* create = *static_cast<const UiCtlDropMenuEntryCreate* const*>(param);
        ASSERT_TEXT(create, "msg.createParam");
        if (create->iconProc)
            FrameCreate(id, 0x1300, ENTRY_CHILD_ICON, create->iconProc, create->iconCreateParam, nullptr);
        if (create->codedText) {
            const uint32_t text = FrameCreate(id, 0xa0200, ENTRY_CHILD_TEXT, CtlTextProc,
                                              const_cast<wchar_t*>(create->codedText), nullptr);
            FrameSendMessage(text, CTLTEXT_MSG_SET_EFFECTS, (void*)(uintptr_t)64, nullptr);
        }
        // Comes after the children are made, since it finds them by their child codes to set their
        // first colours.
        UpdateColors(id);
        break;
    }
    case FRAME_MSG_ENABLE:
    case FRAME_MSG_MOUSE_HOVER: {
        // The default handling runs first, so that the colours are chosen from the state it leaves
        // behind.
        const int result = FrameDefProc(hdr, param, out);
        UpdateColors(id);
        return result;
    }
    case FRAME_MSG_GET_INSETS:
        *static_cast<FrameInsets*>(out) = {0, 2, 0, 2};
        return 1;
    case FRAME_MSG_MOUSE_UP: {
        const auto* mouse = static_cast<const FrameMsgMouse*>(param);
        // The list passes this on to the menu as CTL_FRAMELIST_NOTIFY_ITEM with the entry's frame
        // id. Letting the button go away from the entry chooses nothing.
        if (mouse->button == 0 && mouse->over)
            FrameNotifyParent(id, FRAME_NOTIFY_EX, nullptr, nullptr);
        break;
    }
    case FRAME_MSG_LAYOUT: {
        const auto* layout = static_cast<const FrameMsgLayout*>(param);
        PlaceChildren(id, layout->clientWidth, layout->clientHeight);
        return 1;
    }
    case FRAME_MSG_MEASURE: {
        const auto* measure = static_cast<const FrameMsgMeasure*>(param);
        *measure->size = MeasureChildren(id);
        return 1;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}
