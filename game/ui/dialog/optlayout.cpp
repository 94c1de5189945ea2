// The interface layout page of the options window: a placement handle over
// every window the game view lists, a check box per window that may be
// hidden, reset to default places and undo of this visit's changes.
#include <new>

#include "base/os/osalloc.h"
#include "base/rtl/array.h"
#include "base/os/oserr.h"
#include "engine/controls/ctl.h"
#include "engine/text/text.h"
#include "game/pref/prapi.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/controls/uictlhighlight.h"
#include "game/ui/controls/uictlplace.h"
#include "game/ui/dialog/optlayout_int.h"
#include "game/ui/dialog/optpages.h"
#include "game/ui/game/gmhud.h"

namespace {

// Edits the stored placement and visibility of the game's windows. At creation the page asks for
// the window table by broadcast, keeps each window's current record for Undo and puts a handle
// over each window if the game view has a frame. Reset, Undo and the check boxes write to the
// preferences, and both the page and its list listen for PREF_MSG_WINDOW, so buttons and boxes
// follow the stored records instead of one another. Page and list each keep a heap object in their
// frame's parameter slot, made on create and freed on destroy.
struct Window {
    uint32_t code;
    uint32_t pref;
    // The record as it was when the page opened; Undo writes it back, and RefreshButtons compares
    // against it.
    PrefWindowRecord saved;
};

struct OptLayoutPage {
    uint32_t firstHandleCode;
    TArray<Window> windows;
    uint32_t frameId;
};

OptLayoutPage* OptLayoutPageOf(const FrameMsgHdr* hdr) {
    // Null when there is no parameter slot, before creation has filled it and after destruction
    // has cleared it, so callers test the result.
    return hdr->param ? static_cast<OptLayoutPage*>(*hdr->param) : nullptr;
}

// Compares field by field, so padding between fields cannot make equal records differ. A field
// added to the record must be added here as well, or a change to it would not enable Undo.
bool SameRecord(const PrefWindowRecord& a, const PrefWindowRecord& b) {
    return a.flags == b.flags && a.pos1 == b.pos1 && a.pos2 == b.pos2 && a.pos3 == b.pos3 && a.pos4 == b.pos4;
}

// Reset is enabled if at least one window is away from its default, Undo if at least one differs
// from its opening record. The two are independent: a window moved on an earlier visit enables
// Reset but not Undo.
void RefreshButtons(OptLayoutPage* p) {
    bool moved = false, changed = false;
    for (unsigned i = 0; i < p->windows.Count(); ++i) {
        const Window& w = p->windows[i];
        moved = moved || !PrefIsWindowDefault(w.pref);
        PrefWindowRecord now;
        PrefGetWindow(w.pref, &now);
        changed = changed || !SameRecord(now, w.saved);
    }
    FrameEnable(FrameGetChild(p->frameId, UI_OPT_LAYOUT_CHILD_RESET), moved);
    FrameEnable(FrameGetChild(p->frameId, UI_OPT_LAYOUT_CHILD_UNDO), changed);
}

// Tells whether a preference belongs to a window on this page, so that messages about other
// windows cost no refresh.
bool Listed(const OptLayoutPage& p, uint32_t pref) {
    for (unsigned i = 0; i < p.windows.Count(); ++i) {
        if (p.windows[i].pref == pref)
            return true;
    }
    return false;
}

uint32_t OptLayoutMakeText(uint32_t parent, uint32_t code, uint32_t textId) {
    const uint32_t text = FrameCreate(parent, 256 | 0x300, code, UiCtlTextProc, nullptr, nullptr);
    CtlTextSetCodedText(text, TextEncodeId(textId));
    return text;
}

uint32_t OptLayoutMakeButton(uint32_t parent, uint32_t code, uint32_t textId) {
    const uint32_t button = FrameCreate(parent, 0x20100 | 0x300, code, UiCtlBtnProc, nullptr, nullptr);
    CtlBtnSetCodedText(button, TextEncodeId(textId));
    return button;
}

void OptLayoutOnCreate(const FrameMsgHdr* hdr) {
    const uint32_t id = hdr->frameId;
    // Memory comes from MEM_ALLOC and the object is built in place, so destruction must call the
    // destructor and then MemFree, not delete.
    auto* p = new (MEM_ALLOC(sizeof(OptLayoutPage), 0)) OptLayoutPage{};
    *hdr->param = p;
    p->frameId = id;
    // Zeroed first: if nobody answers the broadcast, the count stays 0 and the page opens with no
    // windows.
    GmHudTable table = {};
    FrameBroadcastMessage(GM_MSG_GET_HUD_TABLE, nullptr, &table);
    p->firstHandleCode = table.firstHandleCode;
    for (uint32_t i = 0; i < table.count; ++i) {
        Window w = {table.codes[i], table.prefs[i], {}};
        // Read before the window's handle is created, so the saved record predates all changes
        // made through this page.
        PrefGetWindow(w.pref, &w.saved);
        p->windows.Add(w);
        // Without a frame for the game view there is nothing to put handles on, but the windows
        // are still recorded, so Reset and Undo work on their preferences.
        if (table.frameId) {
            UiCtlPlaceCreate create = {w.code, w.pref};
            // The handle is a child of the game view's frame, not of this page, and therefore
            // needs its own removal when the page is destroyed. Codes run on from the first: with
            // a first code of 100, the third handle gets 102.
            FrameCreate(table.frameId, 1, table.firstHandleCode + i, UiCtlPlaceProc, &create, nullptr);
        }
    }
    OptLayoutMakeButton(id, UI_OPT_LAYOUT_CHILD_RESET, 41930);
    FrameEnable(OptLayoutMakeButton(id, UI_OPT_LAYOUT_CHILD_UNDO, 41982), 0);
    OptLayoutMakeText(id, 2, 758);
    OptLayoutMakeText(id, 3, 760);
    FrameSetTextStyle(OptLayoutMakeText(id, UI_OPT_LAYOUT_CHILD_HEADER, 38704), 8);
    // Passes the address of a local table. The list reads it only while it is being created and
    // copies out the preferences it needs, so nothing may hold on to the pointer after that.
    CtlViewFrameDesc list = {0, UiOptLayoutListProc, &table};
    const uint32_t view = FrameCreate(id, 0x20000 | 0x300, UI_OPT_LAYOUT_CHILD_LIST, UiCtlViewProc, &list, nullptr);
    FrameSubclass(view, UiCtlHighlightProc, 0);
    FrameRegisterBroadcast(id, PREF_MSG_WINDOW);
    // Needs both buttons and the filled window array, so it comes last.
    RefreshButtons(p);
}

void OptLayoutOnNotify(OptLayoutPage* p, const FrameMsgNotify* n) {
    if (n->notifyId != CTL_BTN_NOTIFY_CLICKED)
        return;
    if (n->childCode == UI_OPT_LAYOUT_CHILD_RESET) {
        // Counts down with an unsigned index: the test runs before the decrement, so three windows
        // are visited as 2, 1, 0 and an empty array is not entered.
        for (unsigned i = p->windows.Count(); i-- > 0;)
            PrefResetWindow(p->windows[i].pref);
        // Only the clicked button is set here; the other gets its state from RefreshButtons when
        // PREF_MSG_WINDOW arrives.
        FrameEnable(FrameGetChild(p->frameId, UI_OPT_LAYOUT_CHILD_RESET), 0);
    } else if (n->childCode == UI_OPT_LAYOUT_CHILD_UNDO) {
        // Restores the whole record, flags included, so hidden or shown windows return to their
        // opening state along with their places.
        for (unsigned i = 0; i < p->windows.Count(); ++i)
            PrefSetWindow(p->windows[i].pref, p->windows[i].saved);
        FrameEnable(FrameGetChild(p->frameId, UI_OPT_LAYOUT_CHILD_UNDO), 0);
    }
}

void OptLayoutPlace(uint32_t frameId, uint32_t flags, FrameRect* margins, float width = 0) {
    FrameMarginsParams params = {};
    // A width of 0 leaves the mask clear, so none is imposed.
    if (width > 0)
        params.inputMask = 0x1, params.width = width;
    FrameMarginsPlace(frameId, flags, margins, &params);
}

void OptLayoutOnLayout(OptLayoutPage* p, const FrameMsgLayout& msg) {
    const uint32_t id = p->frameId;
    const float gap = FrameGetTextHeight(id) / 2;
    FrameRect all = {0, 0, msg.clientWidth, msg.clientHeight};
    constexpr uint32_t TOP_ROW = FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_H | FRAME_MARGINS_ADVANCE_V | 0x2;
    constexpr uint32_t TOP_LEFT = FRAME_MARGINS_TOP | 0x2 | FRAME_MARGINS_ADVANCE_V;
    OptLayoutPlace(FrameGetChild(id, UI_OPT_LAYOUT_CHILD_HEADER), TOP_ROW, &all);
    FrameMarginsAdvance(gap, FRAME_MARGINS_TOP, &all);
    // The buttons' column starts at least 210 units from the right edge.
    FrameRect right = all;
    // With a client width of 600 the right column starts at 390, and with a gap of 8 the left one
    // ends at 382. Both stop at the left edge when the window is narrower than that needs.
    right.x0 = right.x1 - 210 > all.x0 ? right.x1 - 210 : all.x0;
    FrameRect left = all;
    left.x1 = right.x0 - gap > left.x0 ? right.x0 - gap : left.x0;
    OptLayoutPlace(FrameGetChild(id, UI_OPT_LAYOUT_CHILD_RESET), TOP_LEFT, &right, 140);
    FrameMarginsAdvance(gap, FRAME_MARGINS_TOP, &right);
    OptLayoutPlace(FrameGetChild(id, UI_OPT_LAYOUT_CHILD_UNDO), TOP_LEFT, &right, 140);
    OptLayoutPlace(FrameGetChild(id, 2), TOP_ROW, &left);
    OptLayoutPlace(FrameGetChild(id, 3), TOP_ROW, &left);
    FrameRect rest = all;
    // Y grows upward, so the smaller top belongs to the column that reaches further down. With 300
    // on the left, 340 on the right and a gap of 8, the list begins at 292, clear of both.
    rest.y1 = (left.y1 < right.y1 ? left.y1 : right.y1) - gap;
    // Keeps the list's height from turning negative in a low window.
    if (rest.y1 < rest.y0)
        rest.y1 = rest.y0;
    OptLayoutPlace(FrameGetChild(id, UI_OPT_LAYOUT_CHILD_LIST), TOP_ROW | FRAME_MARGINS_FILL_V, &rest);
}

// --- The window list -----------------------------------------------------------

struct OptLayoutList {
    TArray<uint32_t> boxes;  // child codes, top to bottom
};

// Stores the list object before looking at the table, so without a table the frame still has a
// valid, empty list.
void ListCreate(const FrameMsgHdr* hdr, const GmHudTable* table) {
    const uint32_t id = hdr->frameId;
    auto* list = new (MEM_ALLOC(sizeof(OptLayoutList), 0)) OptLayoutList{};
    *hdr->param = list;
    FrameRegisterBroadcast(id, PREF_MSG_WINDOW);
    if (!table)
        return;
    for (uint32_t i = 0; i < table->count; ++i) {
        // Such windows cannot be hidden, so they get no box, though the page still resets and
        // undoes their placement.
        if (table->flags[i] & GM_HUD_FLAG_ALWAYS_SHOWN)
            continue;
        // The window's frame is needed for its title; a window that does not exist at the moment
        // is left out.
        const uint32_t window = table->frameId ? FrameGetChild(table->frameId, table->codes[i]) : 0;
        if (!window)
            continue;
        // The preference doubles as the child code, so notifications and preference messages find
        // their box or window without a lookup table.
        const uint32_t box = FrameCreate(id, 0x8300, table->prefs[i], UiCtlBtnProc, nullptr, nullptr);
        const wchar_t* title = FrameGetTitle(window);
        // A window without a title gets an empty string, so the parameter is not null.
        CtlBtnSetCodedText(box, TextEncode(8, {{TEXT_PARAM_STR1, title ? title : L""}}));
        CtlBtnSetChecked(box, PrefGetWindowShown(table->prefs[i]) ? 1 : 0);
        list->boxes.Add(table->prefs[i]);
    }
}

}  // namespace

int UiOptLayoutListProc(const FrameMsgHdr* hdr, void* param, void* out) {
    const uint32_t id = hdr->frameId;
    OptLayoutList* list = hdr->param ? static_cast<OptLayoutList*>(*hdr->param) : nullptr;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        // On create, param points to the creation parameter, which is itself a pointer to the
        // table, hence the double indirection.
        ListCreate(hdr, param ? *static_cast<const GmHudTable* const*>(param) : nullptr);
        return 1;
    case FRAME_MSG_DESTROY:
        if (list) {
            // The destructor releases the array; the memory of the object itself is freed
            // separately.
            list->~OptLayoutList();
            MemFree(list);
            *hdr->param = nullptr;
        }
        break;
    case FRAME_MSG_NOTIFY: {
        const auto* n = static_cast<const FrameMsgNotify*>(param);
        // The box's code is the window's preference, so it is passed straight on.
        if (n->notifyId == CTL_BTN_NOTIFY_CHECKED)
            PrefSetWindowShown(n->childCode, 1);
        else if (n->notifyId == CTL_BTN_NOTIFY_UNCHECKED)
            PrefSetWindowShown(n->childCode, 0);
        return 0;
    }
    case FRAME_MSG_LAYOUT: {
        const auto* msg = static_cast<const FrameMsgLayout*>(param);
        // Stacks the boxes downward from the top edge, as y grows upward. With a height of 100 and
        // boxes of 20 and 24, they are placed at 80 and 56.
        float top = msg->clientHeight;
        for (unsigned i = 0; list && i < list->boxes.Count(); ++i) {
            const uint32_t child = FrameGetChild(id, list->boxes[i]);
            // Measured at the full client width, since the height may depend on the width
            // available.
            const FrameSize size = FrameMeasure(child, {msg->clientWidth, 0});
            top -= size.height;
            FrameSetRect(child, {0, top}, {msg->clientWidth, size.height});
        }
        return 1;
    }
    case FRAME_MSG_MEASURE: {
        // The default handler runs first for its return value; the size is then replaced by the
        // boxes' total.
        const int result = FrameDefProc(hdr, param, out);
        const auto* measure = static_cast<const FrameMsgMeasure*>(param);
        // Width is the widest box and height the sum: boxes of 100 by 20 and 140 by 24 give 140 by
        // 44. An empty list measures 0 by 0.
        FrameSize total = {0, 0};
        for (unsigned i = 0; list && i < list->boxes.Count(); ++i) {
            const uint32_t child = FrameGetChild(id, list->boxes[i]);
            const FrameSize size = FrameMeasure(child, {measure->availWidth, 0});
            total.width = size.width > total.width ? size.width : total.width;
            total.height += size.height;
        }
        *measure->size = total;
        return result;
    }
    case PREF_MSG_WINDOW: {
        const auto* msg = static_cast<const PrefMsgWindow*>(param);
        // Windows without a box are ignored, and a message without a record clears the check mark.
        if (const uint32_t box = FrameGetChild(id, msg->pref))
            CtlBtnSetChecked(box, msg->record && (msg->record->flags & PREF_WINDOW_SHOWN) ? 1 : 0);
        return 0;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}

int UiOptLayoutProc(const FrameMsgHdr* hdr, void* param, void* out) {
    OptLayoutPage* p = OptLayoutPageOf(hdr);
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        OptLayoutOnCreate(hdr);
        return 1;
    case FRAME_MSG_DESTROY:
        // The placement handles belong to the game view's frame and would outlive this page, so
        // they are told to go by broadcast. This happens even if the page has no object.
        FrameBroadcastMessage(UI_MSG_PLACE_DESTROY, nullptr, nullptr);
        if (p) {
            p->~OptLayoutPage();
            MemFree(p);
            *hdr->param = nullptr;
        }
        break;
    case FRAME_MSG_NOTIFY:
        if (p)
            OptLayoutOnNotify(p, static_cast<const FrameMsgNotify*>(param));
        return 0;
    case FRAME_MSG_LAYOUT:
        if (p)
            OptLayoutOnLayout(p, *static_cast<const FrameMsgLayout*>(param));
        return 1;
    case PREF_MSG_WINDOW:
        // The check for p covers a message that comes while no page object is set.
        if (p && Listed(*p, static_cast<const PrefMsgWindow*>(param)->pref))
            RefreshButtons(p);
        return 0;
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}
