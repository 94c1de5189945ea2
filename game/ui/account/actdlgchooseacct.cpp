// The game-account choice: the game accounts of the portal account, sorted
// by name, the first selected; OK reports the chosen one once.
#include <algorithm>
#include <cstring>
#include <cwchar>
#include <new>
#include <string>
#include <vector>

#include "base/os/osalloc.h"
#include "base/rtl/log.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctllayout.h"
#include "engine/controls/ctllist.h"
#include "engine/text/text.h"
#include "game/char/charcli_int.h"
#include "game/char/charplayer.h"
#include "game/net/cli/gcapi.h"
#include "game/net/cli/win32/gcportal.h"
#include "game/ui/account/actdlg.h"
#include "game/ui/controls/gmctlselection.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/controls/uictlhighlight.h"
#include "game/ui/uiroot.h"

namespace {

// Builds a dialog whose list holds one item frame per account name and reports the name picked to
// the parent. On creation the names are fetched and sorted, and each item copies its own name, so
// the list frames become the only store of the choices. A selection change re-evaluates the OK
// button; a press of OK asks the selected item for its name by message, keeps it in the instance
// and notifies the parent. The issued flag in the instance is set before that notification and is
// not cleared here, so one dialog reports one name.
constexpr uint32_t TEXT_INFO = 88097;
constexpr uint32_t ACT_DLG_CHOOSE_ACCT_TEXT_OK = 173;
constexpr uint32_t ACT_DLG_CHOOSE_ACCT_TEXT_CANCEL = 24;
constexpr uint32_t STYLES_INFO = 0x100;
constexpr uint32_t ACT_DLG_CHOOSE_ACCT_STYLES_BUTTON = 0x20100;
constexpr uint32_t ACT_DLG_CHOOSE_ACCT_STYLES_LIST = 0x18000;
constexpr uint32_t STYLES_ITEM_TEXT = 0x20300;
constexpr uint32_t COLOR_SELECTED = 0xFFFFEAB8;
constexpr uint32_t COLOR_PLAIN = 0xFFF0F0F0;
constexpr uint32_t FLAG_TRANSACTION_ISSUED = 2;
// Mask tested when OK is enabled. It includes FLAG_TRANSACTION_ISSUED: with flags at 2, 2 & 3
// gives 2, which is not zero, so OK stays disabled.
constexpr uint32_t FLAGS_ISSUED = 0x3;
constexpr uint32_t ACT_DLG_CHOOSE_ACCT_URL_ID_ACCOUNT_SITE = 10;
constexpr uint32_t ACT_DLG_CHOOSE_ACCT_SITE_LINK = 1;
constexpr uint32_t ITEM_NOTIFY_CHOOSE = 8;
constexpr float ITEM_HEIGHT = 32.0f;
constexpr uint32_t ITEM_CHILD_NAME = 0;
constexpr uint32_t ITEM_CHILD_SELECTION = 1;
constexpr int32_t SELECTION_LAYER = -1;
constexpr uint32_t ITEM_FONT_SIZE = 64;
constexpr float BUTTON_WIDTH = 100.0f;
// Size of a name buffer including the terminator, so a name holds at most 63 characters.
// ACT_CHOOSE_ACCOUNT_ITEM_MSG_GET_NAME relies on the caller's buffer being this large.
constexpr size_t ACT_DLG_CHOOSE_ACCT_NAME_CHARS = 64;

// Borrowed pointer: the hook structure must outlive its use here. A null pointer or a null slot
// selects the real source.
const ActDlgChooseAccountTestHooks* s_actDlgChooseAcctHooks;

// State of one dialog, created on FRAME_MSG_CREATE and destroyed on FRAME_MSG_DESTROY. The chosen
// name lives here because the parent receives a pointer into it.
struct ActDlgChooseAcctInstance {
    Ui::CLayout layout;
    uint32_t flags;
    std::wstring chosen;
};

struct ActDlgChooseAcctItem {
    wchar_t name[ACT_DLG_CHOOSE_ACCT_NAME_CHARS];
};

uint32_t ActDlgChooseAcctChild(uint32_t frame, uint32_t code) {
    return FrameGetChild(frame, code);
}

// The list is the page inside the scrolling view, so selection messages go to the page and not to
// the child itself. Returns 0 when the view does not exist, which SelectedName treats as no
// selection.
uint32_t ActDlgChooseAcctList(uint32_t frame) {
    const uint32_t view = ActDlgChooseAcctChild(frame, ACT_DLG_CHOOSE_ACCOUNT_CHILD_LIST);
    return view ? CtlViewGetPage(view) : 0;
}

// Returns the usable names in order. A failed request, a null array or a zero count all give an
// empty vector, and the dialog then opens with OK disabled.
std::vector<std::wstring> GameAccounts() {
    std::vector<std::wstring> names;
    GcPortalNotifyData data = {};
    const uint32_t result = s_actDlgChooseAcctHooks && s_actDlgChooseAcctHooks->list ? s_actDlgChooseAcctHooks->list(&data) : GcApiGetGameAccountList(&data);
    if (result != 0) {
        LogMsgA(LOG_DIAGNOSTIC, "Game account list unavailable: %u", result);
        return names;
    }
    // Null and empty entries are dropped and long names are cut to 63 characters. Item codes are
    // later taken from the sorted result, not from the source: "Bea", "", "Al" becomes "Al" with
    // code 0 and "Bea" with code 1.
    for (uint32_t i = 0; data.list.names && i < data.list.count; ++i) {
        if (data.list.names[i] && data.list.names[i][0])
            names.emplace_back(data.list.names[i], wcsnlen(data.list.names[i], ACT_DLG_CHOOSE_ACCT_NAME_CHARS - 1));
    }
    // Plain comparison by character value, without locale or case folding: "Zoe" sorts before
    // "adam".
    std::sort(names.begin(), names.end());
    return names;
}

// The account the character client holds ("" when none).
std::wstring AccountInUse() {
    if (s_actDlgChooseAcctHooks && s_actDlgChooseAcctHooks->accountName)
        return s_actDlgChooseAcctHooks->accountName();
    const CharAcctNameData* data = CharCliGetAccountName();
    return data ? data->name.Get() : L"";
}

// Goes from the list's selected code to the item frame and lets the item fill in the name. The
// buffer is emptied first, so it is a terminated string even when the result is false.
bool SelectedName(uint32_t frame, wchar_t (&name)[ACT_DLG_CHOOSE_ACCT_NAME_CHARS]) {
    name[0] = 0;
    const uint32_t list = ActDlgChooseAcctList(frame);
    uint32_t code = 0;
    if (!list || !CtlFrameListGetSelection(list, &code))
        return false;
    const uint32_t item = CtlFrameListGetItemFrameId(list, code);
    return item && FrameSendMessage(item, ACT_CHOOSE_ACCOUNT_ITEM_MSG_GET_NAME, name, nullptr) != 0;
}

// OK is enabled only while nothing has been issued, an item is selected and its name differs from
// the account in use. With "Anna" in use, selecting "Anna" disables OK and selecting "Bea" enables
// it. An empty account in use blocks no name.
void ActDlgChooseAcctUpdateOk(uint32_t frame, ActDlgChooseAcctInstance* p) {
    bool enable = !(p->flags & FLAGS_ISSUED);
    if (enable) {
        wchar_t name[ACT_DLG_CHOOSE_ACCT_NAME_CHARS];
        enable = SelectedName(frame, name);
        const std::wstring inUse = AccountInUse();
        if (enable && !inUse.empty() && inUse == name)
            enable = false;
    }
    FrameEnable(ActDlgChooseAcctChild(frame, ACT_DLG_CHOOSE_ACCOUNT_CHILD_OK), enable ? 1 : 0);
}

// Must run at most once per dialog, which the assertion checks; the OK handler tests the flag
// before calling.
void Choose(uint32_t frame, ActDlgChooseAcctInstance* p) {
    ASSERT_TEXT(!(p->flags & FLAG_TRANSACTION_ISSUED), "!(m_flags & FLAG_TRANSACTION_ISSUED)");
    wchar_t name[ACT_DLG_CHOOSE_ACCT_NAME_CHARS];
    SelectedName(frame, name);
    p->chosen = name;
    // The flag goes up before the parent is told, so a further press of OK that arrives during the
    // notification is ignored. The instance is not touched after the notification.
    p->flags |= FLAG_TRANSACTION_ISSUED;
    ActDlgChooseAcctUpdateOk(frame, p);
    FrameNotifyParent(frame, ACT_DLG_CHOOSE_ACCOUNT_NOTIFY_CHOSEN, const_cast<wchar_t*>(p->chosen.c_str()), nullptr);
}

uint32_t ActDlgChooseAcctMakeButton(uint32_t frame, uint32_t code, uint32_t textId) {
    const uint32_t button = FrameCreate(frame, ACT_DLG_CHOOSE_ACCT_STYLES_BUTTON, code, UiCtlBtnProc, nullptr, nullptr);
    CtlBtnSetCodedText(button, TextEncodeId(textId));
    return button;
}

void ActDlgChooseAcctCreate(const FrameMsgHdr* hdr) {
    const uint32_t frame = hdr->frameId;
    // Value-initialised, so flags start at 0. Placement new on MEM_ALLOC memory means the destroy
    // handler has to call the destructor itself and then MemFree.
    auto* p = new (MEM_ALLOC(sizeof(ActDlgChooseAcctInstance), 0)) ActDlgChooseAcctInstance{};
    *hdr->param = p;
    p->layout.SetFrame(frame);
    const uint32_t info = FrameCreate(frame, STYLES_INFO, ACT_DLG_CHOOSE_ACCOUNT_CHILD_INFO, CtlTextMlProc, nullptr,
                                      nullptr);
    CtlTextMlSetCodedText(info, TextEncodeId(TEXT_INFO));
    ActDlgChooseAcctMakeButton(frame, ACT_DLG_CHOOSE_ACCOUNT_CHILD_OK, ACT_DLG_CHOOSE_ACCT_TEXT_OK);
    ActDlgChooseAcctMakeButton(frame, ACT_DLG_CHOOSE_ACCOUNT_CHILD_CANCEL, ACT_DLG_CHOOSE_ACCT_TEXT_CANCEL);
    CtlViewFrameDesc page = {ACT_DLG_CHOOSE_ACCT_STYLES_LIST, CtlFrameListProc, nullptr};
    const uint32_t view =
        FrameCreate(frame, 0, ACT_DLG_CHOOSE_ACCOUNT_CHILD_LIST, UiCtlViewProc, &page, nullptr);
    FrameSubclass(view, UiCtlHighlightProc, 0);
    const uint32_t list = CtlViewGetPage(view);
    // The selection procedure is attached to the page before items are added and the first one is
    // selected, so it is in place for both.
    FrameSubclass(list, CtlFrameListSelectProc, 0);
    const std::vector<std::wstring> names = GameAccounts();
    // The code of an item is its index in the sorted names. The strings belong to a vector local
    // to this function, which is why each item copies its name when it is created.
    for (uint32_t i = 0; i < names.size(); ++i)
        CtlFrameListAddItem(list, 0, i, ActChooseAccountItemProc, const_cast<wchar_t*>(names[i].c_str()));
    if (names.empty()) {
        FrameEnable(ActDlgChooseAcctChild(frame, ACT_DLG_CHOOSE_ACCOUNT_CHILD_OK), 0);
    } else {
        CtlFrameListSelectItem(list, 0);
        // Called directly so that the first state of OK does not depend on whether selecting from
        // code sends a notification.
        ActDlgChooseAcctUpdateOk(frame, p);
    }
    Ui::CLayout& l = p->layout;
    // Column of info text, button row and list. The first End closes the row and the second the
    // column, so the list is added to the column although it follows the buttons.
    l.BeginColumn(Ui::CLayout::H_FILL, Ui::CLayout::V_FILL, false);
    l.AddFrame(ACT_DLG_CHOOSE_ACCOUNT_CHILD_INFO, Ui::CLayout::H_FILL, Ui::CLayout::V_TOP, true);
    l.BeginRow(Ui::CLayout::H_RIGHT, Ui::CLayout::V_BOTTOM, true);
    l.AddFrame(ACT_DLG_CHOOSE_ACCOUNT_CHILD_CANCEL, Ui::CLayout::H_LEFT, Ui::CLayout::V_CENTER, true)
        ->SetDims({BUTTON_WIDTH, 0.0f}, Ui::CLayout::DIMS_FIXED);
    l.AddFrame(ACT_DLG_CHOOSE_ACCOUNT_CHILD_OK, Ui::CLayout::H_LEFT, Ui::CLayout::V_CENTER, true)
        ->SetDims({BUTTON_WIDTH, 0.0f}, Ui::CLayout::DIMS_FIXED);
    l.End();
    l.AddFrame(ACT_DLG_CHOOSE_ACCOUNT_CHILD_LIST, Ui::CLayout::H_FILL, Ui::CLayout::V_FILL, true);
    l.End();
}

// Returns true when the notification was used; on false the caller passes the message on to
// FrameDefProc.
bool ActDlgChooseAcctOnNotify(uint32_t frame, ActDlgChooseAcctInstance* p, const FrameMsgNotify& notify) {
    switch (notify.childCode) {
    case ACT_DLG_CHOOSE_ACCOUNT_CHILD_INFO:
        if (notify.notifyId == CTLTEXTML_NOTIFY_ANCHOR_CLICKED && (uintptr_t)notify.param == ACT_DLG_CHOOSE_ACCT_SITE_LINK) {
            UiOpenUrl(ACT_DLG_CHOOSE_ACCT_URL_ID_ACCOUNT_SITE);
            return true;
        }
        return false;
    case ACT_DLG_CHOOSE_ACCOUNT_CHILD_LIST:
        if (notify.notifyId == CTL_FRAMELIST_NOTIFY_ITEM) {
            const auto* item = static_cast<const CtlFrameListNotify*>(notify.param);
            // An item's choose notification is turned into a click on OK, so it takes the same
            // path and meets the same flag check as a press of the button.
            if (item && item->notifyId == ITEM_NOTIFY_CHOOSE)
                FrameSendMessage(ActDlgChooseAcctChild(frame, ACT_DLG_CHOOSE_ACCOUNT_CHILD_OK), CTL_BTN_MSG_CLICK, nullptr, nullptr);
            return true;
        }
        if (notify.notifyId == CTL_FRAMELIST_NOTIFY_SELECTED) {
            ActDlgChooseAcctUpdateOk(frame, p);
            return true;
        }
        return false;
    case ACT_DLG_CHOOSE_ACCOUNT_CHILD_CANCEL:
        if (notify.notifyId == CTL_BTN_NOTIFY_CLICKED) {
            FrameNotifyParent(frame, ACT_DLG_CHOOSE_ACCOUNT_NOTIFY_CANCEL, nullptr, nullptr);
            return true;
        }
        return false;
    case ACT_DLG_CHOOSE_ACCOUNT_CHILD_OK:
        if (notify.notifyId == CTL_BTN_NOTIFY_CLICKED) {
            // A second press before the list is gone changes nothing.
            if (!(p->flags & FLAG_TRANSACTION_ISSUED))
                Choose(frame, p);
            return true;
        }
        return false;
    default:
        return false;
    }
}

void SetItemColor(uint32_t item, uint32_t argb) {
    const GrColor color = {argb};
    FrameSendMessage(FrameGetChild(item, ITEM_CHILD_NAME), CTLTEXT_MSG_SET_COLOR, const_cast<GrColor*>(&color),
                     nullptr);
}

}  // namespace

void ActDlgChooseAccountSetTestHooks(const ActDlgChooseAccountTestHooks* hooks) {
    s_actDlgChooseAcctHooks = hooks;
}

// Procedure of one list item. It owns a copy of its name, shows it as text and passes selection
// and hover on to a selection control behind the same frame.
int ActChooseAccountItemProc(const FrameMsgHdr* hdr, void* param, void* out) {
    const uint32_t id = hdr->frameId;
    auto* item = hdr->param ? static_cast<ActDlgChooseAcctItem*>(*hdr->param) : nullptr;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        // The create parameter arrives as a pointer to the parameter slot, hence the extra
        // dereference. A null name leaves the item with an empty text.
        const wchar_t* name = param ? *static_cast<const wchar_t* const*>(param) : nullptr;
        // The zeroed structure supplies the terminator: wcsncpy writes at most 63 characters, so
        // the last element stays 0 even for a longer name.
        auto* p = new (MEM_ALLOC(sizeof(ActDlgChooseAcctItem), 0)) ActDlgChooseAcctItem{};
        *hdr->param = p;
        if (name)
            wcsncpy(p->name, name, ACT_DLG_CHOOSE_ACCT_NAME_CHARS - 1);
        const uint32_t text = FrameCreate(id, STYLES_ITEM_TEXT, ITEM_CHILD_NAME, UiCtlTextProc, nullptr, nullptr);
        CtlTextSetText(text, p->name);
        FrameSendMessage(text, CTLTEXT_MSG_SET_EFFECTS, reinterpret_cast<void*>((uintptr_t)ITEM_FONT_SIZE), nullptr);
        const uint32_t selection = FrameCreate(id, 0, ITEM_CHILD_SELECTION, GmCtlSelectionProc, nullptr, nullptr);
        FrameSetLayer(selection, SELECTION_LAYER);
        SetItemColor(id, COLOR_PLAIN);
        return 1;
    }
    case FRAME_MSG_DESTROY:
        if (item) {
            MemFree(item);
            *hdr->param = nullptr;
        }
        break;
    case CTL_FRAMELIST_ITEM_MSG_SELECT:
    case CTL_FRAMELIST_ITEM_MSG_DESELECT: {
        // Both messages share one path; the flag picks the text colour and is passed to the
        // selection control as a value.
        const bool selected = hdr->msgId == CTL_FRAMELIST_ITEM_MSG_SELECT;
        SetItemColor(id, selected ? COLOR_SELECTED : COLOR_PLAIN);
        FrameSendMessage(FrameGetChild(id, ITEM_CHILD_SELECTION), GM_CTL_SELECTION_MSG_SET_SELECTED,
                         reinterpret_cast<void*>((uintptr_t)selected), nullptr);
        return 1;
    }
    case FRAME_MSG_MOUSE_HOVER: {
        // The default handling runs first; the highlight is then set from the frame's actual mouse
        // state, so this one message serves both entering and leaving.
        const int result = FrameDefProc(hdr, param, out);
        FrameSendMessage(FrameGetChild(id, ITEM_CHILD_SELECTION), GM_CTL_SELECTION_MSG_SET_HIGHLIGHTED,
                         reinterpret_cast<void*>((uintptr_t)(FrameIsMouseOver(id) ? 1 : 0)), nullptr);
        return result;
    }
    // Here param is the caller's output buffer, not an input. It must hold 64 characters, since
    // the copy itself takes no length.
    case ACT_CHOOSE_ACCOUNT_ITEM_MSG_GET_NAME:
        ASSERT_TEXT(param, "name");
        wcscpy(static_cast<wchar_t*>(param), item ? item->name : L"");
        return 1;
    case FRAME_MSG_MEASURE: {
        const int result = FrameDefProc(hdr, param, out);
        // Written after the default measurement so that it replaces the height; the width is left
        // as the default handling set it.
        static_cast<const FrameMsgMeasure*>(param)->size->height = ITEM_HEIGHT;
        return result;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}

int ActDlgChooseAccountProc(const FrameMsgHdr* hdr, void* param, void* out) {
    const uint32_t id = hdr->frameId;
    // Null before creation and again after destruction, so the handlers that need the instance
    // test it first.
    auto* p = hdr->param ? static_cast<ActDlgChooseAcctInstance*>(*hdr->param) : nullptr;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INFO:
        *static_cast<FrameMsgClassInfo*>(param)->baseProc = CtlDefDlgProc;
        break;
    case FRAME_MSG_CREATE:
        ActDlgChooseAcctCreate(hdr);
        return 1;
    case FRAME_MSG_DESTROY:
        if (p) {
            // The destructor releases the layout and the chosen string, which MemFree alone would
            // not do. Clearing the slot keeps later messages from reaching freed memory.
            p->~ActDlgChooseAcctInstance();
            MemFree(p);
            *hdr->param = nullptr;
        }
        break;
    case FRAME_MSG_NOTIFY:
        if (p && ActDlgChooseAcctOnNotify(id, p, *static_cast<const FrameMsgNotify*>(param)))
            return 1;
        break;
    case FRAME_MSG_LAYOUT:
        if (p)
            p->layout.ApplyToClient(*static_cast<const FrameMsgLayout*>(param));
        break;
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}
