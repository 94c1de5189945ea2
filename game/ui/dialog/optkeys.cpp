// The key-binding page of the options window: the actions, the keys bound
// to the selected one, a field that captures a key, and assign, remove,
// reset to defaults and undo. Every change is stored at once.
#include <cstring>

#include "base/os/oserr.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctllist.h"
#include "engine/text/text.h"
#include "game/const/const.h"
#include "game/pref/prapi.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/controls/uictlhighlight.h"
#include "game/ui/dialog/optkeys_int.h"
#include "game/ui/dialog/optpages.h"

namespace {

// Edits a table that maps each key to an action, so several keys may serve one action but a key
// serves only one. The table, the opening snapshot, the captured key and the selected action are
// file-scope state, so only one page can be live at a time. The capture field reports a key to the
// page by notification; the page holds it until Assign writes the selected action into that key's
// entry. Each button that alters the table then passes through Update, which refreshes the
// controls, and Store, which hands the whole table to the preferences. Creation must load the
// table before anything is shown from it.
constexpr uint32_t KEY_COUNT = CONST_KEY_BINDINGS;
// Counts as no key: the capture field swallows it, Assign stays disabled for it, and a table entry
// that holds it reads as unbound.
constexpr uint32_t KEY_NONE = 116;
constexpr uint32_t KEY_ESC = 9;
constexpr uint32_t KEY_BACKSPACE = 18;
constexpr uint32_t KEY_ENTER = 20;
constexpr uint32_t KEY_TAB = 22;
// The function keys are one unbroken run of codes, 32 to 43 with both ends included, which lets
// RegisterKeys loop over them.
constexpr uint32_t KEY_F1 = 32;
constexpr uint32_t KEY_F12 = 43;
constexpr uint32_t COLOR = 0xffffeab8;

uint32_t s_optKeysInstance;
// Indexed by key, holding an action. Keys and actions share one number space, so an entry equal to
// its own index can mean "unbound".
uint32_t s_keys[KEY_COUNT];
// Copy of s_keys taken when the page is created and not renewed afterwards, so Undo goes back over
// all changes since the page opened.
uint32_t s_saved[KEY_COUNT];
// Captured key waiting for Assign, or -1. It is signed so that -1 stays apart from every index.
int32_t s_currKey = -1;
// Set at creation before any child is made, because the helpers find children through it; 0 after
// the page is destroyed.
uint32_t s_frameId;
uint32_t s_action;  // the selected action

uint32_t OptKeysChild(uint32_t code) {
    return FrameGetChild(s_frameId, code);
}

uint32_t ActionList() {
    return CtlViewGetPage(OptKeysChild(UI_OPT_KEYS_CHILD_ACTIONS));
}

bool DiffersFrom(const uint32_t* table) {
    // Compares the whole array byte by byte, so the other table must hold KEY_COUNT entries too.
    return memcmp(s_keys, table, sizeof(s_keys)) != 0;
}

bool Unbound(uint32_t key) {
    // Four cases read as unbound: the entry is its own index, holds KEY_NONE, or lies below or
    // above the actions' half-open range from CONST_KEY_FIRST to CONST_KEY_TERM. The caller must
    // pass a key below KEY_COUNT.
    return s_keys[key] == key || s_keys[key] == KEY_NONE || s_keys[key] < CONST_KEY_FIRST ||
           s_keys[key] >= CONST_KEY_TERM;
}

void AddKeyRow(uint32_t key) {
    CtlListItem item = {};
    item.fieldMask = CtlListItem::FIELD_TEXT | CtlListItem::FIELD_PARAM;
    item.index = CTL_LIST_INDEX_NULL;
    // The key code travels with the row; Remove reads it back to find the table entry to clear, so
    // the row's position needs no meaning.
    item.param = key;
    item.text = const_cast<wchar_t*>(ConstKeyGetKeyText(key));
    FrameSendMessage(OptKeysChild(UI_OPT_KEYS_CHILD_BOUND), CTL_LIST_MSG_INSERT, &item, nullptr);
}

void FillBound() {
    // Clearing the list leaves no selected row, and Remove asserts that there is one.
    FrameEnable(OptKeysChild(UI_OPT_KEYS_CHILD_REMOVE), 0);
    FrameSendMessage(OptKeysChild(UI_OPT_KEYS_CHILD_BOUND), CTL_LIST_MSG_CLEAR, nullptr, nullptr);
    for (uint32_t key = 0; key < KEY_COUNT; ++key) {
        if (s_keys[key] == s_action)
            AddKeyRow(key);
    }
}

// Makes the given key the captured one and shows what it does now. Pass refresh as true after the
// table has changed, since Reset and Undo depend on table contents; a new selection or capture
// alone cannot alter them.
void Update(int32_t key, bool refresh) {
    s_currKey = key;
    if (refresh) {
        FrameEnable(OptKeysChild(UI_OPT_KEYS_CHILD_RESET), DiffersFrom(ConstKeyGetDefaultBindings()));
        FrameEnable(OptKeysChild(UI_OPT_KEYS_CHILD_UNDO), DiffersFrom(s_saved));
    }
    // The test for -1 comes first and keeps it from being used as an index. A key that already has
    // the selected action is refused, so Assign cannot add a second row for it.
    FrameEnable(OptKeysChild(UI_OPT_KEYS_CHILD_ASSIGN),
                key != -1 && (uint32_t)key != KEY_NONE && s_keys[key] != s_action);
    const uint32_t text = OptKeysChild(UI_OPT_KEYS_CHILD_BINDING);
    if (key == -1) {
        CtlTextSetCodedText(text, TextEncodeId(1));
    } else if (Unbound((uint32_t)key)) {
        // The inner string is held in a local so that its buffer is still alive while TextEncode
        // reads it as a parameter of the outer text.
        const std::wstring none = TextEncodeId(165);
        CtlTextSetCodedText(text, TextEncode(164, {{TEXT_PARAM_CODED1, none.c_str()}}));
    } else {
        // The value looked up here is an action, not the key: the same function names both.
        const std::wstring action = ConstKeyGetKeyText(s_keys[key]);
        CtlTextSetCodedText(text, TextEncode(164, {{TEXT_PARAM_CODED1, action.c_str()}}));
    }
}

// Refills the bound list but leaves the Assign button as it was, so callers follow with Update,
// which compares the captured key with the new action.
void SelectAction(uint32_t action) {
    s_action = action;
    CtlTextSetCodedText(OptKeysChild(UI_OPT_KEYS_CHILD_DESCRIPTION), ConstKeyGetActionText(action));
    FillBound();
}

void Store() {
    // Hands over the entire table, not the single entry that changed.
    PrefSetKeys(KEY_COUNT, s_keys);
}

void ClearCapture() {
    // Empties only the visible text; s_currKey must be reset by the caller.
    CtlEditSetText(OptKeysChild(UI_OPT_KEYS_CHILD_CAPTURE), L"");
}

// The two lists and the capture field are handled in the first switch and return there. What
// remains is button clicks: those that change the table break out to the shared Update and Store
// at the end, and others return without storing.
void OptKeysOnNotify(const FrameMsgNotify* n) {
    const uintptr_t param = reinterpret_cast<uintptr_t>(n->param);
    switch (n->childCode) {
    case UI_OPT_KEYS_CHILD_ACTIONS:
        if (n->notifyId == CTL_FRAMELIST_NOTIFY_SELECTED) {
            SelectAction((uint32_t)param);
            // The captured key stays, but whether it can be assigned depends on the action just
            // selected.
            Update(s_currKey, false);
        } else if (n->notifyId == CTL_FRAMELIST_NOTIFY_ITEM) {
            const auto* item = static_cast<const CtlFrameListNotify*>(n->param);
            // Rows are given coded text, and their order rests on a text comparison, so a row is
            // sorted again once its text has been decoded.
            if (item->notifyId == CTL_TEXTSELECTABLE_NOTIFY_DECODED && !item->param)
                FrameSendMessage(ActionList(), CTL_FRAMELIST_MSG_RESORT_ITEM,
                                 reinterpret_cast<void*>((uintptr_t)item->itemCode), nullptr);
        }
        return;
    case UI_OPT_KEYS_CHILD_BOUND:
        if (n->notifyId == CTL_LIST_NOTIFY_SELECT)
            FrameEnable(OptKeysChild(UI_OPT_KEYS_CHILD_REMOVE), (int32_t)param != -1);
        return;
    case UI_OPT_KEYS_CHILD_CAPTURE:
        // The parameter is a key code, or -1 when the field was emptied.
        if (n->notifyId == UI_OPT_KEYS_NOTIFY_CAPTURED)
            Update((int32_t)param, false);
        return;
    default:
        break;
    }
    if (n->notifyId != CTL_BTN_NOTIFY_CLICKED)
        return;
    switch (n->childCode) {
    case UI_OPT_KEYS_CHILD_ASSIGN:
        // Update keeps Assign disabled while no key is captured; the assertion guards the array
        // write below.
        ASSERT_TEXT(s_currKey >= 0 && (uint32_t)s_currKey < KEY_COUNT, "s_currKey < arrsize(s_keys)");
        ASSERT_TEXT(s_action, "actionSelected");
        // Overwrites the key's former action. If key 40 served action A and B is selected, 40 now
        // serves B and no longer A.
        s_keys[s_currKey] = s_action;
        // One added row is enough: the list shows only the selected action's keys, and this key
        // was not among them or Assign would have been disabled.
        AddKeyRow((uint32_t)s_currKey);
        ClearCapture();
        // With no captured key, the Update at the end disables Assign and resets the binding text.
        s_currKey = -1;
        break;
    case UI_OPT_KEYS_CHILD_REMOVE: {
        CtlListItem item = {};
        // Asks only for the row's parameter, the key code stored by AddKeyRow.
        item.fieldMask = CtlListItem::FIELD_PARAM;
        item.index = CTL_LIST_INDEX_NULL;
        const uint32_t list = OptKeysChild(UI_OPT_KEYS_CHILD_BOUND);
        int32_t row = -1;
        FrameSendMessage(list, CTL_LIST_MSG_GET_SELECTION, &row, nullptr);
        ASSERT_TEXT(row >= 0, "item.index != CTL_LIST_INDEX_NULL");
        item.index = (uint32_t)row;
        FrameSendMessage(list, CTL_LIST_MSG_GET_ITEM, &item, nullptr);
        ASSERT_TEXT(item.param < KEY_COUNT, "(unsigned)item.param < arrsize(s_keys)");
        // An entry equal to its own index means unbound: removing key 40 stores 40 in s_keys[40].
        s_keys[item.param] = item.param;
        // Deleted only after its key has been read. The other rows still match the table, so no
        // refill is needed.
        FrameSendMessage(list, CTL_LIST_MSG_DELETE, reinterpret_cast<void*>((intptr_t)row), nullptr);
        FrameEnable(OptKeysChild(UI_OPT_KEYS_CHILD_REMOVE), 0);
        break;
    }
    case UI_OPT_KEYS_CHILD_RESET:
        // Replaces the working table but not s_saved, so a reset can itself be undone.
        memcpy(s_keys, ConstKeyGetDefaultBindings(), sizeof(s_keys));
        FillBound();
        break;
    case UI_OPT_KEYS_CHILD_UNDO:
        memcpy(s_keys, s_saved, sizeof(s_keys));
        FillBound();
        break;
    default:
        return;
    }
    // The table has changed, so Reset and Undo are compared afresh. The captured key is shown
    // again too, as its own binding may be the one that changed.
    Update(s_currKey, true);
    Store();
}

uint32_t OptKeysMakeText(uint32_t parent, uint32_t code, uint32_t styles, uint32_t textId, bool colored) {
    const uint32_t text = FrameCreate(parent, styles | 0x300, code, UiCtlTextProc, nullptr, nullptr);
    // A text id of 0 leaves the field empty, for texts that are filled in later by SelectAction or
    // Update.
    if (textId)
        CtlTextSetCodedText(text, TextEncodeId(textId));
    if (colored) {
        const GrColor color = {COLOR};
        FrameSendMessage(text, CTLTEXT_MSG_SET_COLOR, const_cast<GrColor*>(&color), nullptr);
    }
    return text;
}

uint32_t OptKeysMakeButton(uint32_t parent, uint32_t code, uint32_t styles, uint32_t textId) {
    const uint32_t button = FrameCreate(parent, styles, code, UiCtlBtnProc, nullptr, nullptr);
    CtlBtnSetCodedText(button, TextEncodeId(textId));
    return button;
}

void OptKeysOnCreate(uint32_t id) {
    ASSERT_TEXT(!s_optKeysInstance++, "!s_instance++");
    s_frameId = id;
    s_currKey = -1;
    const uint32_t* keys = PrefGetKeys();
    // Without stored keys the page starts from the defaults.
    if (keys)
        memcpy(s_keys, keys, sizeof(s_keys));
    else
        memcpy(s_keys, ConstKeyGetDefaultBindings(), sizeof(s_keys));
    // Must follow the load, or Undo would restore stale contents.
    memcpy(s_saved, s_keys, sizeof(s_keys));
    FrameSetTextStyle(OptKeysMakeText(id, UI_OPT_KEYS_CHILD_HEADER, 256, 38703, false), 8);
    OptKeysMakeText(id, 1, 0, 167, true);
    CtlViewFrameDesc desc = {0, CtlFrameListProc, nullptr};
    const uint32_t view = FrameCreate(id, 0x20300, UI_OPT_KEYS_CHILD_ACTIONS, UiCtlViewProc, &desc, nullptr);
    FrameSubclass(view, UiCtlHighlightProc, 0);
    // The view creates the list as its page; rows and list messages go to this inner frame, not to
    // the view.
    const uint32_t list = CtlViewGetPage(view);
    FrameSubclass(list, CtlFrameListSelectProc, 0);
    FrameSendMessage(list, CTL_FRAMELIST_MSG_SET_SORT, reinterpret_cast<void*>(&CtlTextSelectableCompare), nullptr);
    for (uint32_t action = CONST_KEY_FIRST; action < CONST_KEY_TERM; ++action) {
        // The action number serves as the row's code, which is what the select message below takes
        // and what the selected notification brings back.
        const uint32_t item = CtlFrameListAddItem(list, 0x4000, action, UiCtlTextSelectableProc, nullptr);
        FrameSendMessage(item, CTL_TEXTSELECTABLE_MSG_SET_CODED_TEXT, const_cast<wchar_t*>(ConstKeyGetKeyText(action)),
                         nullptr);
    }
    OptKeysMakeText(id, UI_OPT_KEYS_CHILD_DESCRIPTION, 0x40100, 0, false);
    FrameCreate(id, 0x300 | 256, UI_OPT_KEYS_CHILD_CAPTURE, DlgKeyCaptureProc, nullptr, nullptr);
    OptKeysMakeText(id, 6, 0, 168, true);
    OptKeysMakeText(id, UI_OPT_KEYS_CHILD_BINDING, 0x40100, 0, true);
    OptKeysMakeText(id, 4, 0, 169, true);
    const uint32_t bound = FrameCreate(id, 0x300, UI_OPT_KEYS_CHILD_BOUND, UiCtlListProc, nullptr, nullptr);
    FrameSubclass(bound, UiCtlHighlightProc, 0);
    OptKeysMakeButton(id, UI_OPT_KEYS_CHILD_ASSIGN, 0x224102, 20);
    OptKeysMakeButton(id, UI_OPT_KEYS_CHILD_REMOVE, 0x220102, 21);
    OptKeysMakeButton(id, UI_OPT_KEYS_CHILD_RESET, 0x220100, 41930);
    // Starts disabled because s_keys and s_saved are equal at this point.
    FrameEnable(OptKeysMakeButton(id, UI_OPT_KEYS_CHILD_UNDO, 0x220100, 41982), 0);
    FrameSendMessage(list, CTL_FRAMELIST_MSG_SELECT, reinterpret_cast<void*>((uintptr_t)CONST_KEY_FIRST), nullptr);
    // Sets the action and fills its keys directly, without relying on the select message to notify
    // back. It looks up the description, list and buttons, so it runs after all of them exist.
    SelectAction(CONST_KEY_FIRST);
    Update(-1, false);
    // The Update above was told not to compare tables, so Reset gets its state here; stored keys
    // may already differ from the defaults.
    FrameEnable(OptKeysChild(UI_OPT_KEYS_CHILD_RESET), DiffersFrom(ConstKeyGetDefaultBindings()));
}

// Returns the largest natural width among the children, but no less than the given minimum: widths
// 120, 180 and 150 with a minimum of 162 give 180.
float Widest(std::initializer_list<uint32_t> codes, float least) {
    float width = least;
    for (uint32_t code : codes) {
        const FrameSize size = FrameMeasure(OptKeysChild(code), {0, 0});
        width = size.width > width ? size.width : width;
    }
    return width;
}

// A width or height of 0 leaves its mask bit clear, so that dimension is not imposed on the
// placement.
void OptKeysPlace(uint32_t code, uint32_t flags, FrameRect* margins, float width = 0, float height = 0) {
    FrameMarginsParams params = {};
    if (width > 0)
        params.inputMask |= 0x1, params.width = width;
    if (height > 0)
        params.inputMask |= 0x8, params.height = height;
    FrameMarginsPlace(OptKeysChild(code), flags, margins, &params);
}

// Gives the header the full width, then splits the rest into two columns. Each placement takes its
// space off the top of the margins, so the order of the calls is the order on screen.
void OptKeysOnLayout(const FrameMsgLayout& msg) {
    const float g = FrameGetTextHeight(s_frameId);
    FrameRect all = {0, 0, msg.clientWidth, msg.clientHeight};
    constexpr uint32_t TOP_ROW = FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_H | FRAME_MARGINS_ADVANCE_V | 0x2;
    OptKeysPlace(UI_OPT_KEYS_CHILD_HEADER, TOP_ROW, &all);
    const float column = Widest({4, 6, UI_OPT_KEYS_CHILD_BINDING}, 162);
    FrameRect right = all;
    // With a client width of 600 and a column of 180, the right column starts at 420, and with a
    // text height of 16 the left one ends at 404. In a window too narrow for this, both values
    // stop at the left edge instead of passing it.
    right.x0 = right.x1 - column > all.x0 ? right.x1 - column : all.x0;
    FrameRect left = all;
    left.x1 = right.x0 - g > left.x0 ? right.x0 - g : left.x0;
    constexpr uint32_t TOP_LEFT = FRAME_MARGINS_TOP | 0x2 | FRAME_MARGINS_ADVANCE_V;
    OptKeysPlace(4, TOP_LEFT, &right);
    OptKeysPlace(UI_OPT_KEYS_CHILD_UNDO, TOP_LEFT, &right, 130);
    OptKeysPlace(UI_OPT_KEYS_CHILD_RESET, TOP_LEFT, &right, 130);
    FrameMarginsAdvance(g / 2, FRAME_MARGINS_TOP, &right);
    OptKeysPlace(UI_OPT_KEYS_CHILD_REMOVE, TOP_LEFT, &right, 130);
    OptKeysPlace(UI_OPT_KEYS_CHILD_ASSIGN, TOP_LEFT, &right, 130);
    FrameMarginsAdvance(g / 2, FRAME_MARGINS_TOP, &right);
    // Fixed at two and a half text heights, 40 units for a text height of 16, so the controls
    // below do not move when the text changes.
    OptKeysPlace(UI_OPT_KEYS_CHILD_BINDING, TOP_ROW, &right, 0, 2.5f * g);
    FrameMarginsAdvance(g / 2, FRAME_MARGINS_TOP, &right);
    OptKeysPlace(UI_OPT_KEYS_CHILD_CAPTURE, TOP_ROW, &right);
    OptKeysPlace(6, TOP_ROW, &right);
    FrameMarginsAdvance(g / 2, FRAME_MARGINS_TOP, &right);
    // Takes all the height that is left, so it must be placed last in its column; the action list
    // does the same on the left.
    OptKeysPlace(UI_OPT_KEYS_CHILD_BOUND, TOP_ROW | FRAME_MARGINS_FILL_V, &right);
    OptKeysPlace(1, TOP_ROW, &left);
    OptKeysPlace(UI_OPT_KEYS_CHILD_DESCRIPTION, TOP_ROW, &left, 0, 4.5f * g);
    FrameMarginsAdvance(g / 2, FRAME_MARGINS_TOP, &left);
    OptKeysPlace(UI_OPT_KEYS_CHILD_ACTIONS, TOP_ROW | FRAME_MARGINS_FILL_V, &left);
}

// --- The key capture field ---------------------------------------------------

bool HoldsText(uint32_t id) {
    return CtlEditGetTextLength(id) != 0;
}

void NotifyCapture(uint32_t id, int32_t key) {
    // Widened through a signed type, so that -1 survives the trip through the pointer and back to
    // int32_t.
    FrameNotifyParent(id, UI_OPT_KEYS_NOTIFY_CAPTURED, reinterpret_cast<void*>((intptr_t)key), nullptr);
}

// Claims Escape and the function keys for the field while it has the focus. Unregistering repeats
// the same keys and arguments, so a key added to one branch must be added to the other.
void RegisterKeys(uint32_t id, bool on) {
    if (on) {
        FrameRegisterKey(id, KEY_ESC, 1);
        for (uint32_t key = KEY_F1; key <= KEY_F12; ++key)
            FrameRegisterKey(id, key, 4);
    } else {
        FrameUnregisterKey(id, KEY_ESC, 1);
        for (uint32_t key = KEY_F1; key <= KEY_F12; ++key)
            FrameUnregisterKey(id, key, 4);
    }
}

}  // namespace

// An edit box that shows a key's name instead of typed text. A key press is reported to the parent
// at once, while the name is requested separately and set when FRAME_MSG_TEXT brings it.
int DlgKeyCaptureProc(const FrameMsgHdr* hdr, void* param, void* out) {
    const uint32_t id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INFO:
        *static_cast<const FrameMsgClassInfo*>(param)->baseProc = UiCtlEditProc;
        return 0;
    case FRAME_MSG_KEY_DOWN: {
        const uint32_t key = static_cast<const FrameMsgKey*>(param)->key;
        const bool text = HoldsText(id);
        // Once a key is shown, Escape, Enter and Tab go to the default handling again. In an empty
        // field they are captured like other keys, which is how they can be bound.
        if ((key == KEY_ESC || key == KEY_ENTER || key == KEY_TAB) && text)
            break;
        if (key == KEY_NONE)
            return 1;
        // Backspace clears a shown key and reports -1; in an empty field it falls through and is
        // itself captured.
        if (key == KEY_BACKSPACE && text) {
            CtlEditSetText(id, L"");
            NotifyCapture(id, -1);
            return 1;
        }
        // Codes outside the table are swallowed without a notification, so the page never indexes
        // s_keys with them.
        if (key < KEY_COUNT) {
            FrameRequestText(id, ConstKeyGetKeyText(key), key);
            NotifyCapture(id, (int32_t)key);
        }
        return 1;
    }
    case FRAME_MSG_CHAR:
        // Swallows typed characters, which would otherwise land in the field beside the key's
        // name.
        return 1;
    case FRAME_MSG_FOCUS:
        RegisterKeys(id, reinterpret_cast<uintptr_t>(param) != 0);
        break;
    case FRAME_MSG_TEXT:
        CtlEditSetText(id, static_cast<const FrameMsgText*>(param)->text);
        return 1;
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}

int UiOptKeysProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        OptKeysOnCreate(hdr->frameId);
        return 1;
    case FRAME_MSG_DESTROY:
        if (hdr->frameId != s_frameId) {
            // A second page that stopped at its creation.
            --s_optKeysInstance;
            break;
        }
        ASSERT_TEXT(!--s_optKeysInstance, "!--s_instance");
        // Later child lookups no longer refer to the destroyed frame.
        s_frameId = 0;
        break;
    case FRAME_MSG_NOTIFY:
        OptKeysOnNotify(static_cast<const FrameMsgNotify*>(param));
        return 0;
    case FRAME_MSG_LAYOUT:
        OptKeysOnLayout(*static_cast<const FrameMsgLayout*>(param));
        return 1;
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}

const uint32_t* IUiOptKeysGetTable() {
    // Points at the live table, so the contents change with later edits and with the next page
    // that is created.
    return s_keys;
}

int32_t IUiOptKeysGetCaptured() {
    return s_currKey;
}
