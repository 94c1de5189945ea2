// The account overview frame and its web notice page.
#include "game/ui/account/actedit.h"

#include <new>

#include "base/os/osalloc.h"
#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "engine/controls/ctl.h"
#include "engine/text/text.h"
#include "game/net/cli/gcapi.h"
#include "game/ui/account/actpageback.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/uigame.h"
#include "game/ui/uiinterfacestate.h"
#include "game/ui/uiroot.h"

namespace {

// ORed into the frame's styles when its class info is asked for, so a creator need not pass it.
constexpr uint32_t ACT_EDIT_STYLES_ADDED = FRAME_STYLE_FILL_PARENT;
constexpr uint32_t ACT_EDIT_TEXT_STYLE = 8;
constexpr uint32_t ACT_EDIT_EXPLAIN_BACK_PARAMETER = 8;
constexpr uint32_t ACT_EDIT_WEB_BACK_PARAMETER = 9;
// The anchor number in the markup text that leads to a web page; ActEditOnNotify swallows clicks
// on other numbers without opening anything.
constexpr uint32_t ACT_EDIT_QUENLO_LINK = 1;

// One bit per page, so state 4 gives 0x10. A child row is shown when its mask shares this bit with
// the current page.
constexpr uint32_t ACT_EDIT_PAGE(uint32_t state) {
    return 1u << state;
}
// Bits 0 to 6 (0x7F), the pages that can be shown. It relies on the change pages standing last in
// EEditState.
constexpr uint32_t ACT_EDIT_ON_EVERY = (1u << EDIT_STATE_CHANGE_ACCOUNT_NAME) - 1;
constexpr uint32_t ACT_EDIT_ON_TYPES = ACT_EDIT_PAGE(EDIT_STATE_TYPE_DEFAULT) | ACT_EDIT_PAGE(EDIT_STATE_TYPE_KV_A) |
                                       ACT_EDIT_PAGE(EDIT_STATE_TYPE_KV_B) | ACT_EDIT_PAGE(EDIT_STATE_TYPE_QUENLO);
constexpr uint32_t ACT_EDIT_ON_CONTENT = ACT_EDIT_PAGE(EDIT_STATE_CONTENT) | ACT_EDIT_PAGE(EDIT_STATE_CONTENT_EMPTY);

// Selects the frame procedure in ActEditMakeChild and whether the row's text id is used: the bar,
// web and content kinds ignore it.
enum ActEditKind : uint32_t {
    ACT_EDIT_KIND_BAR,
    ACT_EDIT_KIND_BUTTON,
    ACT_EDIT_KIND_TITLE,
    ACT_EDIT_KIND_WEB,
    ACT_EDIT_KIND_EXPLAIN,
    ACT_EDIT_KIND_MARKUP,
    ACT_EDIT_KIND_CONTENT,
};

// The children in code order: where they are shown and how they are made.
struct ActEditChildRow {
    uint32_t code;
    const wchar_t* name;
    ActEditKind kind;
    uint32_t styles;
    uint32_t textId;
    int32_t layer;
    // The child is enabled only while a change page is linked as the next state.
    bool needsNext;
    bool panel;  // the UI art panel painter is pushed
    uint32_t pages;
};
// A row's pages decide when its child is first made. A new child needs a row here and, if it
// notifies, a case in ActEditOnNotify.
const ActEditChildRow ACT_EDIT_CHILDREN[] = {
    {ACT_EDIT_CHILD_BOTTOM_BAR, L"BottomBar", ACT_EDIT_KIND_BAR, 0, 0, -1, false, false, ACT_EDIT_ON_EVERY},
    // The way back to the login screen or the character list.
    {ACT_EDIT_CHILD_BTN_CLOSE, L"BtnClose", ACT_EDIT_KIND_BUTTON, 0x22000, 24, 1, false, false, ACT_EDIT_ON_EVERY},
    {ACT_EDIT_CHILD_BTN_NEXT, L"BtnNext", ACT_EDIT_KIND_BUTTON, 0x24000, 28, 1, true, false, ACT_EDIT_ON_TYPES},
    {ACT_EDIT_CHILD_BTN_RESET, L"BtnReset", ACT_EDIT_KIND_BUTTON, 0x24000, 31, 1, true, false,
     ACT_EDIT_PAGE(EDIT_STATE_PASSWORD_RESET)},
    {ACT_EDIT_CHILD_TOP_BAR_TEXT, L"TopBarText", ACT_EDIT_KIND_TITLE, 0x24000, 348, 1, false, false,
     ACT_EDIT_ON_EVERY},
    {ACT_EDIT_CHILD_PASSWORD_RESET, L"PasswordReset", ACT_EDIT_KIND_WEB, 0, 0, 0, false, true,
     ACT_EDIT_PAGE(EDIT_STATE_PASSWORD_RESET)},
    {ACT_EDIT_CHILD_TYPE_EXPLAIN_TEXT, L"TypeExplainText", ACT_EDIT_KIND_EXPLAIN, 0, 136, -1, false, true,
     ACT_EDIT_ON_TYPES},
    {ACT_EDIT_CHILD_TYPE_ACCOUNT_NAME_BTN, L"TypeAccountNameBtn", ACT_EDIT_KIND_BUTTON, 0x40000, 137, 0, false,
     false, ACT_EDIT_PAGE(EDIT_STATE_TYPE_DEFAULT)},
    {ACT_EDIT_CHILD_TYPE_PASSWORD_BTN, L"TypePasswordBtn", ACT_EDIT_KIND_BUTTON, 0x40000, 140, 0, false, false,
     ACT_EDIT_ON_TYPES},
    {ACT_EDIT_CHILD_TYPE_ADDRESS_BTN, L"TypeAddressBtn", ACT_EDIT_KIND_BUTTON, 0x40000, 138, 0, false, false,
     ACT_EDIT_ON_TYPES},
    {ACT_EDIT_CHILD_QUENLO_EXPLAIN, L"QuenloExplain", ACT_EDIT_KIND_MARKUP, 0, 41047, 1, false, false,
     ACT_EDIT_ON_TYPES},
    {ACT_EDIT_CHILD_CONTENT, L"Content", ACT_EDIT_KIND_CONTENT, 0, 0, 0, false, true, ACT_EDIT_ON_CONTENT},
};

// Titles and forms by page.
struct ActEditPageRow {
    uint32_t title;
    const wchar_t* form;
};
// Indexed directly by EEditState, so the order must follow the enum: index 3 (TYPE_KV_A) gives
// title 151 and index 4 (TYPE_KV_B) gives 150, both with the same form.
const ActEditPageRow ACT_EDIT_PAGES[EDIT_STATE_CHANGE_ACCOUNT_NAME] = {
    {339, L"ActEdit-Base"},         {149, L"ActEdit-TypeDefault"}, {47370, L"ActEdit-Base"},
    {151, L"ActEdit-TypeKvCoin"},   {150, L"ActEdit-TypeKvCoin"},  {153, L"ActEdit-TypeQuenlo"},
    {154, L"ActEdit-Base"},
};

// Lives from FRAME_MSG_CREATE to FRAME_MSG_DESTROY in the frame's parameter slot. Its state holds
// the current page and the change page linked to it.
struct ActEditInstance {
    UiInterfaceState state{EDIT_STATES};
};

// Makes one child from its row and returns its frame id. Showing and enabling it are left to
// ActEditShowPage.
uint32_t ActEditMakeChild(uint32_t frame, const ActEditChildRow& row) {
    uint32_t child = 0;
    switch (row.kind) {
    case ACT_EDIT_KIND_BAR:
        child = FrameCreate(frame, row.styles, row.code, ActBottomBarProc, nullptr, row.name);
        break;
    case ACT_EDIT_KIND_BUTTON:
        child = FrameCreate(frame, row.styles, row.code, UiCtlBtnProc, nullptr, row.name);
        CtlBtnSetCodedText(child, TextEncodeId(row.textId));
        break;
    case ACT_EDIT_KIND_TITLE:
        child = FrameCreate(frame, row.styles, row.code, UiCtlTipTextProc, nullptr, row.name);
        // Only a first text: ActEditShowPage sets the current page's title right after its loop.
        CtlTextSetCodedText(child, TextEncodeId(row.textId));
        break;
    case ACT_EDIT_KIND_WEB:
        child = FrameCreate(frame, row.styles, row.code, ActEditWebProc, nullptr, row.name);
        break;
    case ACT_EDIT_KIND_EXPLAIN:
        child = FrameCreate(frame, row.styles, row.code, UiCtlTextProc, nullptr, row.name);
        CtlTextSetCodedText(child, TextEncodeId(row.textId));
        FrameSetTextStyle(child, ACT_EDIT_TEXT_STYLE);
        FrameSubclass(child, ActPageBackProc, ACT_EDIT_EXPLAIN_BACK_PARAMETER);
        break;
    case ACT_EDIT_KIND_MARKUP:
        child = FrameCreate(frame, row.styles, row.code, CtlTextMlProc, nullptr, row.name);
        CtlTextMlSetCodedText(child, TextEncodeId(row.textId));
        break;
    case ACT_EDIT_KIND_CONTENT:
        child = FrameCreate(frame, row.styles, row.code, ActEdContentProc, nullptr, row.name);
        break;
    }
    FrameSetLayer(child, row.layer);
    // Pushed after the kind's own subclass, so the explanation text ends up with both
    // ActPageBackProc and UiPanelProc.
    if (row.panel)
        FrameSubclass(child, UiPanelProc, 0);
    return child;
}

// Brings the children in line with the current page. Children are made the first time a page needs
// them and afterwards only hidden or shown, so it can run again on a language change without
// making duplicates.
void ActEditShowPage(uint32_t frame, ActEditInstance& p) {
    const uint32_t state = p.state.GetState();
    // The page table has seven entries; a change page (7 to 9) as the current state would index
    // past its end.
    ASSERT_TEXT(p.state.ValidateState(state) && state < EDIT_STATE_CHANGE_ACCOUNT_NAME,
                "m_state.ValidateState(state)");
    // Read from the state on each run, so a change already chosen keeps BtnNext enabled when the
    // page is shown again.
    const bool hasNext = p.state.GetNext() != UiInterfaceState::NONE;
    for (const ActEditChildRow& row : ACT_EDIT_CHILDREN) {
        uint32_t child = FrameGetChild(frame, row.code);
        if (!(row.pages & ACT_EDIT_PAGE(state))) {
            if (child)
                FrameShow(child, 0);
            continue;
        }
        if (!child)
            child = ActEditMakeChild(frame, row);
        FrameShow(child, 1);
        if (row.needsNext)
            FrameEnable(child, hasNext ? 1 : 0);
    }
    if (const uint32_t title = FrameGetChild(frame, ACT_EDIT_CHILD_TOP_BAR_TEXT))
        CtlTextSetCodedText(title, TextEncodeId(ACT_EDIT_PAGES[state].title));
    // Applied last, when the children this page needs exist.
    FrameApplyForm(frame, ACT_EDIT_PAGES[state].form);
}

// The styles win over the account type, and the empty content page wins when both styles are set.
// Types without a case, such as 0 or 11, get the default page.
uint32_t ActEditFirstPage(uint32_t styles, uint32_t accountType) {
    if (styles & ACT_EDIT_STYLE_CONTENT_EMPTY)
        return EDIT_STATE_CONTENT_EMPTY;
    if (styles & ACT_EDIT_STYLE_PASSWORD_RESET)
        return EDIT_STATE_PASSWORD_RESET;
    switch (accountType) {
    case 4:
    case 13:
        return EDIT_STATE_TYPE_KV_B;
    case 8:
        return EDIT_STATE_TYPE_QUENLO;
    case 9:
        return EDIT_STATE_TYPE_KV_A;
    case 10:
    case 12:
        return EDIT_STATE_CONTENT;
    default:
        return EDIT_STATE_TYPE_DEFAULT;
    }
}

// Links the chosen change page without leaving the current one, then enables BtnNext directly
// instead of running the whole page again.
void ActEditChoose(uint32_t frame, ActEditInstance& p, uint32_t change) {
    p.state.SetNext(change);
    if (const uint32_t next = FrameGetChild(frame, ACT_EDIT_CHILD_BTN_NEXT))
        FrameEnable(next, 1);
}

// Returns true when the notification is dealt with. False, also for a known child with another
// notification kind, lets ActEditProc hand the message to FrameDefProc.
bool ActEditOnNotify(uint32_t frame, ActEditInstance& p, const FrameMsgNotify& notify) {
    const uint32_t kind = notify.notifyId;
    switch (notify.childCode) {
    case ACT_EDIT_CHILD_TYPE_ACCOUNT_NAME_BTN:
    case ACT_EDIT_CHILD_TYPE_PASSWORD_BTN:
    case ACT_EDIT_CHILD_TYPE_ADDRESS_BTN:
        if (kind != CTL_BTN_NOTIFY_CLICKED)
            return false;
        ActEditChoose(frame, p,
                      notify.childCode == ACT_EDIT_CHILD_TYPE_ACCOUNT_NAME_BTN ? EDIT_STATE_CHANGE_ACCOUNT_NAME
                      : notify.childCode == ACT_EDIT_CHILD_TYPE_PASSWORD_BTN   ? EDIT_STATE_CHANGE_PASSWORD
                                                                               : EDIT_STATE_CHANGE_ADDRESS);
        return true;
    case ACT_EDIT_CHILD_BTN_NEXT:
        if (kind != CTL_BTN_NOTIFY_CLICKED)
            return false;
        // Checked here as well as through the button's enabled state, because a notification can
        // arrive while it is disabled. The link is not cleared, so each further click opens the
        // site again.
        if (p.state.GetNext() != UiInterfaceState::NONE)
            UiOpenUrl(ACT_EDIT_URL_ACCOUNT_SITE);
        return true;
    case ACT_EDIT_CHILD_QUENLO_EXPLAIN:
        if (kind != CTLTEXTML_NOTIFY_ANCHOR_CLICKED)
            return false;
        // The pointer parameter carries the link's number itself and is not dereferenced.
        if ((uintptr_t)notify.param == ACT_EDIT_QUENLO_LINK)
            UiOpenUrl(ACT_EDIT_URL_QUENLO);
        return true;
    case ACT_EDIT_CHILD_CONTENT:
        if (kind != ACT_ED_CONTENT_NOTIFY_STORE)
            return false;
        // Translated, not passed through: the list's store notification is 6, which the overview's
        // parent would read as ACT_EDIT_NOTIFY_CLOSED.
        FrameNotifyParent(frame, ACT_EDIT_NOTIFY_STORE, nullptr, nullptr);
        return true;
    case ACT_EDIT_CHILD_BTN_CLOSE:
        if (kind != CTL_BTN_NOTIFY_CLICKED)
            return false;
        FrameNotifyParent(frame, ACT_EDIT_NOTIFY_CLOSED, nullptr, nullptr);
        // The parent may already have destroyed this frame while handling the notification.
        // Destroying it frees the instance, so p must not be used after this point.
        if (FrameIsValid(frame) && !FrameIsDestroying(frame))
            FrameDestroy(frame);
        return true;
    default:
        return false;
    }
}

// The web notice page's title.
constexpr uint32_t ACT_EDIT_WEB_TEXT_TITLE = 97913;
constexpr uint32_t ACT_EDIT_WEB_STYLES_TITLE = 0x24000;
constexpr uint32_t ACT_EDIT_WEB_CHILD_TITLE = 0;

}  // namespace

// Keeps no instance: the title is made once on creation and every other message goes to the
// default procedure.
int ActEditWebProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == FRAME_MSG_CREATE) {
        const uint32_t title = FrameCreate(hdr->frameId, ACT_EDIT_WEB_STYLES_TITLE, ACT_EDIT_WEB_CHILD_TITLE,
                                           UiCtlTextProc, nullptr, L"Title");
        CtlTextSetCodedText(title, TextEncodeId(ACT_EDIT_WEB_TEXT_TITLE));
        FrameSetTextStyle(title, ACT_EDIT_TEXT_STYLE);
        FrameSubclass(title, ActPageBackProc, ACT_EDIT_WEB_BACK_PARAMETER);
        FrameApplyForm(hdr->frameId, L"ActEditWeb");
        return 1;
    }
    return FrameDefProc(hdr, param, out);
}

int ActEditProc(const FrameMsgHdr* hdr, void* param, void* out) {
    const uint32_t frame = hdr->frameId;
    // Null until FRAME_MSG_CREATE has stored the instance and again after FRAME_MSG_DESTROY, which
    // is why the later cases test p.
    auto* p = hdr->param ? static_cast<ActEditInstance*>(*hdr->param) : nullptr;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INFO:
        *static_cast<FrameMsgClassInfo*>(param)->styles |= ACT_EDIT_STYLES_ADDED;
        break;
    case FRAME_MSG_CREATE: {
        // Placement new on memory from MEM_ALLOC, so FRAME_MSG_DESTROY must pair it with an
        // explicit destructor call and MemFree, not delete.
        p = new (MEM_ALLOC(sizeof(ActEditInstance), 0)) ActEditInstance{};
        *hdr->param = p;
        const uint32_t styles = FrameTestStyles(frame, ACT_EDIT_STYLE_CONTENT_EMPTY | ACT_EDIT_STYLE_PASSWORD_RESET);
        // The state must be set before ActEditShowPage, which indexes its tables with it.
        p->state.SetState(ActEditFirstPage(styles, GcApiGetAccountType()));
        // Lets the frame receive language changes, which run the page again.
        FrameRegisterBroadcast(frame, FRAME_MSG_LANGUAGE);
        ActEditShowPage(frame, *p);
        return 1;
    }
    case FRAME_MSG_DESTROY:
        if (p) {
            p->~ActEditInstance();
            MemFree(p);
            *hdr->param = nullptr;
        }
        break;
    case FRAME_MSG_LANGUAGE:
        if (p)
            ActEditShowPage(frame, *p);
        break;
    case FRAME_MSG_NOTIFY:
        // Returns at once when handled, since closing may have destroyed the frame and freed p.
        if (p && ActEditOnNotify(frame, *p, *static_cast<const FrameMsgNotify*>(param)))
            return 1;
        break;
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}
