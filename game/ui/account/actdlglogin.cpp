// The login dialog: checks the account name, starts the login behind the
// network wait, and hands the result to the login screen.
#include "game/ui/account/actdlglogin.h"

#include <cstring>
#include <cwchar>
#include <new>

#include "base/os/ininstall.h"
#include "base/os/osalloc.h"
#include "base/os/ospath.h"
#include "base/rtl/log.h"
#include "base/rtl/path.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctllist.h"
#include "engine/sound/snd.h"
#include "engine/text/text.h"
#include "game/friend/friendcli.h"
#include "game/mission/missioncli.h"
#include "game/net/cli/gcapi.h"
#include "game/net/cli/gcauthcmd.h"
#include "game/param/param.h"
#include "game/pref/prapi.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/controls/uictlweblink.h"
#include "game/ui/dialog/dlgnetcancel.h"
#include "game/ui/uierror.h"
#include "game/ui/uiroot.h"
#include "net/diaglib/diaglib.h"
#include "net/gamelib/gmname.h"

// Takes a login from the entry page to the server's answer. The page child holds the account and
// password; a click fetches them, Submit checks and sends them, and the answer comes back as a
// broadcast event that OnResult turns into success, a quiet return or an error box. Between Submit
// and the answer the dialog is disabled and a wait child covers it, and ReEnable ends that state.
// The index of a row in this table is the value passed between the dialog, the territory list and
// the page, so the order of the rows matters.
const ActDlgLoginTerritoryRow ACT_DLG_LOGIN_TERRITORY_ROWS[LOGIN_TERRITORIES] = {
    {47369, 7},
    {47368, 5},
    {47759, 6},
};

namespace {

constexpr uint32_t TEXT_LOGIN = 173;
constexpr uint32_t TEXT_CREATE = 174;
constexpr uint32_t TEXT_FORGOT = 177;
constexpr uint32_t TEXT_TERRITORY = 47364;
constexpr uint32_t TEXT_NET_DIAG = 82770;
constexpr uint32_t STYLES_BTN_LOGIN = 0x224002;
constexpr uint32_t TEXT_STYLE_BTN_LOGIN = 1;
constexpr uint32_t COLOR_TEXT_BTN = 0xFFFFEAB8;
constexpr uint32_t COLOR_TEXT_BTN_HOVER = 0xFFFFF5DF;
constexpr uint32_t URL_LINK_SUPPORT = 13;
constexpr uint32_t URL_ID_FORGOT = 11;
constexpr float TERRITORY_LIST_SIZE = 100.0f;
constexpr uint32_t PREF_FLAG_REMEMBER = 45;
constexpr uint32_t LANGUAGE_CHS = 7;
constexpr uint32_t ERROR_KIND_LOGIN = 14;
constexpr uint32_t CODE_CANCELLED = 1;
constexpr uint32_t CODE_LOGGED_OUT = 8;
constexpr uint32_t CODE_SHOWN_AS_247 = 3039;
constexpr uint32_t TRANSACTION_LOGIN = 1;
constexpr uint32_t SOUND_FADE_MS = 100;
constexpr float ERROR_SIZE = 500.0f;
constexpr int32_t LAYER_BELOW = -1;

// Just the pointer is kept, so the hooks object must outlive its use here. A null pointer or a
// null member means the real function is called.
const ActDlgLoginTestHooks* s_hooks;

// Keeps the value of the login mode notice, which arrives apart from the login result, until
// OnResult hands it to the parent. It is 0 if no notice came.
struct Instance {
    uint32_t emailStatus;
};

// Gives -1 if the value cannot be had. That matches no territory, so ActDlgLoginPickRow goes on to
// its default.
int32_t AuthTerritory() {
    uint32_t value = 0;
    if (GcApiGetServerHelloValue(&value) != 0)
        return -1;
    return (int32_t)value;
}

int32_t RegistryTerritory() {
    if (s_hooks && s_hooks->registryTerritory)
        return s_hooks->registryTerritory();
    return InGetTerritory();
}

uint32_t Child(uint32_t frame, uint32_t code) {
    return FrameGetChild(frame, code);
}

// The writes go through a volatile pointer because the compiler could otherwise drop them: the
// buffers cleared here are locals that are not read again.
void WipeWide(wchar_t* text, size_t chars) {
    volatile wchar_t* p = text;
    for (size_t i = 0; i < chars; ++i)
        p[i] = 0;
}

// The button needs both the caller's consent and a page that reports itself ready. Ready starts at
// 0, so a missing page leaves the button off.
void UpdateButton(uint32_t frame, bool allowed) {
    uint32_t ready = 0;
    if (const uint32_t login = Child(frame, ACT_DLG_LOGIN_CHILD_LOGIN))
        FrameSendMessage(login, LOGIN_MSG_IS_READY, nullptr, &ready);
    FrameEnable(Child(frame, ACT_DLG_LOGIN_CHILD_BTN_LOGIN), allowed && ready ? 1 : 0);
}

// Undoes the locking done by Submit and puts the player back at the entry page. The password is
// cleared and has to be typed again, while the account name is not touched here. The focus is set
// last, when frame and page are enabled again.
void ReEnable(uint32_t frame) {
    const uint32_t login = Child(frame, ACT_DLG_LOGIN_CHILD_LOGIN);
    ASSERT_TEXT(login, "loginId");
    FrameEnable(frame, 1);
    FrameEnable(login, 1);
    UpdateButton(frame, true);
    FrameSendMessage(login, LOGIN_MSG_CLEAR_PASSWORD, nullptr, nullptr);
    FrameSendMessage(login, LOGIN_MSG_FOCUS, nullptr, nullptr);
}

// The row to select comes from the language and the server's value, but whether the list is seen
// depends on the language and the installed territory. A hidden list is still given its selection,
// so it agrees with the page if it is shown later. Children that do not exist are skipped.
void SetTerritory(uint32_t frame, uint32_t language) {
    const uint32_t row = ActDlgLoginPickRow(language, AuthTerritory());
    if (const uint32_t login = Child(frame, ACT_DLG_LOGIN_CHILD_LOGIN))
        FrameSendMessage(login, LOGIN_MSG_SET_TERRITORY, reinterpret_cast<void*>((uintptr_t)row), nullptr);
    const uint32_t list = Child(frame, ACT_DLG_LOGIN_CHILD_DRP_TERRITORY);
    if (list)
        FrameSendMessage(list, CTL_DROPLIST_MSG_SET_SELECTION, reinterpret_cast<void*>((uintptr_t)row), nullptr);
    const int show = ActDlgLoginShowsTerritory(language, RegistryTerritory()) ? 1 : 0;
    if (list)
        FrameShow(list, show);
    if (const uint32_t text = Child(frame, ACT_DLG_LOGIN_CHILD_TXT_TERRITORY))
        FrameShow(text, show);
}

uint32_t MakeTextButton(uint32_t frame, uint32_t code, uint32_t textId, const wchar_t* name) {
    const uint32_t button = FrameCreate(frame, 0, code, CtlTextBtnProc, nullptr, name);
    CtlTextBtnSetCodedText(button, TextEncodeId(textId));
    uint32_t color = COLOR_TEXT_BTN;
    FrameSendMessage(button, CTL_TEXTBTN_MSG_SET_COLOR, &color, nullptr);
    uint32_t hover = COLOR_TEXT_BTN_HOVER;
    FrameSendMessage(button, CTL_TEXTBTN_MSG_SET_HOVER_COLOR, &hover, nullptr);
    return button;
}

void Create(const FrameMsgHdr* hdr) {
    const uint32_t frame = hdr->frameId;
    *hdr->param = new (MEM_ALLOC(sizeof(Instance), 0)) Instance{};
    // The remembered address is used only with the flag set. A non-empty address from the start
    // parameters takes precedence over it, and with neither the page is created with a null
    // account.
    const wchar_t* account = PrefGetFlag(PREF_FLAG_REMEMBER) ? PrefGetString(PREF_STRING_EMAIL) : nullptr;
    const wchar_t* email = ParamGetString(PARAM_STRING_EMAIL);
    if (email && email[0])
        account = email;
    ActCtlLoginCreate create = {account};
    const uint32_t login = FrameCreate(frame, 0, ACT_DLG_LOGIN_CHILD_LOGIN, ActCtlLoginPageProc, &create, L"Login");
    FrameSetLayer(login, LAYER_BELOW);
    const uint32_t button =
        FrameCreate(frame, STYLES_BTN_LOGIN, ACT_DLG_LOGIN_CHILD_BTN_LOGIN, UiCtlBtnProc, nullptr, L"BtnLogin");
    CtlBtnSetCodedText(button, TextEncodeId(TEXT_LOGIN));
    FrameSetTextStyle(button, TEXT_STYLE_BTN_LOGIN);
    MakeTextButton(frame, ACT_DLG_LOGIN_CHILD_BTN_CREATE, TEXT_CREATE, L"BtnCreate");
    const uint32_t list =
        FrameCreate(frame, 0, ACT_DLG_LOGIN_CHILD_DRP_TERRITORY, UiCtlDropListProc, nullptr, L"DrpTerritory");
    // Each item carries its row number as its value, which is what the select handler later reads
    // back and passes to the page.
    for (uint32_t row = 0; row < LOGIN_TERRITORIES; ++row)
        CtlDropListAddItem(list, TextEncodeId(ACT_DLG_LOGIN_TERRITORY_ROWS[row].textId), row);
    float listSize = TERRITORY_LIST_SIZE;
    FrameSendMessage(list, CTL_DROPLIST_MSG_SET_LIST_SIZE, &listSize, nullptr);
    FrameSetLayer(list, 1);
    const uint32_t text =
        FrameCreate(frame, 0, ACT_DLG_LOGIN_CHILD_TXT_TERRITORY, UiCtlTextProc, nullptr, L"TxtTerritory");
    CtlTextSetCodedText(text, TextEncodeId(TEXT_TERRITORY));
    FrameSetLayer(text, 1);
    MakeTextButton(frame, ACT_DLG_LOGIN_CHILD_BTN_FORGOT, TEXT_FORGOT, L"BtnForgot");
    FrameCreate(frame, 0, ACT_DLG_LOGIN_CHILD_URL_SUPPORT, UiCtlUrlProc,
                reinterpret_cast<void*>((uintptr_t)URL_LINK_SUPPORT), L"UrlSupport");
    MakeTextButton(frame, ACT_DLG_LOGIN_CHILD_BTN_NET_DIAG, TEXT_NET_DIAG, L"BtnNetDiag");
    // Needs the page, the list and the text made above, as it finds them by code and passes over
    // any that is missing.
    SetTerritory(frame, TextGetLanguage());
    UpdateButton(frame, true);
    FrameApplyForm(frame, L"ActDlgLogin");
    FrameRegisterBroadcast(frame, FRAME_MSG_LANGUAGE);
}

// Any earlier error box is removed first, since both use the same child code. Its OK button comes
// back through OnNotify, which unlocks the dialog.
void ShowBadAccount(uint32_t frame, const wchar_t* shown) {
    if (const uint32_t old = Child(frame, ACT_DLG_LOGIN_CHILD_ERROR))
        FrameDestroy(old);
    const uint32_t error = UiErrorCreateDialog(
        frame, ACT_DLG_LOGIN_CHILD_ERROR, TextEncode(ACT_DLG_LOGIN_TEXT_BAD_ACCOUNT, {{TEXT_PARAM_STR1, shown}}),
        false, false);
    if (error)
        FrameSetRect(error, {0.0f, 0.0f}, {ERROR_SIZE, ERROR_SIZE});
}

// Locks the dialog before anything else, which stops a second submit. On a bad account it stays
// locked until the error box is answered; otherwise until OnResult deals with the answer. The
// password is passed on unchanged.
void Submit(uint32_t frame, const wchar_t* account, const wchar_t* password) {
    FrameEnable(frame, 0);
    if (const uint32_t login = Child(frame, ACT_DLG_LOGIN_CHILD_LOGIN))
        FrameEnable(login, 0);
    // Receives the form of the account to show in the error box, with room for LOGIN_ACCOUNT_CHARS
    // characters and the terminator.
    wchar_t shown[LOGIN_ACCOUNT_CHARS + 1];
    if (ActDlgLoginCheckAccount(account, shown, LOGIN_ACCOUNT_CHARS + 1) != GM_RESULT_OK) {
        ShowBadAccount(frame, shown);
        return;
    }
    if (const uint32_t old = Child(frame, ACT_DLG_LOGIN_CHILD_NET_WAIT))
        FrameDestroy(old);
    FrameCreate(frame, 0, ACT_DLG_LOGIN_CHILD_NET_WAIT, DlgNetCancelProc, nullptr, nullptr);
    // Registered before the login is started, so that an answer cannot arrive while the dialog is
    // not yet listening. OnResult takes the registration back.
    FrameRegisterBroadcast(frame, FRAME_MSG_EVENT_MESSAGE);
    FriendListClear();
    const wchar_t* character = ParamGetString(PARAM_STRING_CHARACTER);
    GcApiLogin(account, password, character ? character : L"");
}

// Whatever the code, the wait box and the event registration go first, as the request is over.
// Each branch then decides whether the dialog is unlocked at once or only after the error box is
// answered.
void OnResult(uint32_t frame, Instance* instance, const FrameMsgEventMessage& message) {
    if (const uint32_t wait = Child(frame, ACT_DLG_LOGIN_CHILD_NET_WAIT))
        FrameDestroy(wait);
    FrameUnregisterBroadcast(frame, FRAME_MSG_EVENT_MESSAGE);
    // Starts at zero and takes at most its own size, so a longer message cannot overrun it and a
    // shorter one leaves the rest at zero: 4 bytes fill the leading error code and nothing more.
    GcLoginResult reply = {};
    if (message.data && message.bytes)
        memcpy(&reply, message.data, message.bytes < sizeof(reply) ? message.bytes : sizeof(reply));
    const uint32_t code = message.bytes >= sizeof(uint32_t) ? reply.error : 0;
    if (code != 0)
        LogMsgA(LOG_DIAGNOSTIC, "OnAccountLogin err=%u", code);
    switch (code) {
    case 0: {
        // Ends the name inside its field in case the message filled it completely, as it is used
        // as a string on the next line.
        reply.accountName[LOGIN_ACCOUNT_CHARS - 1] = 0;
        // Without the remember flag an empty string is stored, which also removes an address
        // remembered earlier.
        PrefSetString(PREF_STRING_EMAIL, PrefGetFlag(PREF_FLAG_REMEMBER) ? reply.accountName : L"");
        PrefSetString(PREF_STRING_SECURITY_CHARACTER_NAME, L"");
        MissionCliResetChapterMasks();
        // Points at the local reply, so the parent may use it only during the notice and has to
        // copy what it wants to keep.
        ActDlgLoginSuccess success = {&reply, instance ? instance->emailStatus : 0};
        FrameNotifyParent(frame, ACT_DLG_LOGIN_NOTIFY_LOGGED_IN, &success, nullptr);
        return;
    }
    // The player's own cancel needs no error box; the dialog is just unlocked.
    case CODE_CANCELLED:
        ReEnable(frame);
        return;
    case CODE_SHOWN_AS_247: {
        // The code is replaced before the error box is built from the record, so the box shows the
        // text of the other code. The log line above still has 3039.
        reply.error = ACT_DLG_LOGIN_CODE_SHOWN_FOR_3039;
        if (const uint32_t old = Child(frame, ACT_DLG_LOGIN_CHILD_ERROR_ALT))
            FrameDestroy(old);
        UiErrorCreateFromRecord(frame, ACT_DLG_LOGIN_CHILD_ERROR_ALT, ERROR_KIND_LOGIN, &reply,
                                message.bytes < sizeof(reply) ? message.bytes : (uint32_t)sizeof(reply));
        // Unlocks at once, unlike the default branch; that is why the OK of this box only has to
        // destroy it.
        ReEnable(frame);
        return;
    }
    // Ends the session first and then shows the error like any other code.
    case CODE_LOGGED_OUT:
        GcApiLogout();
        [[fallthrough]];
    // The dialog stays locked behind the box. Its OK notice destroys the box and calls ReEnable,
    // so an error box that does not report OK would leave the dialog disabled.
    default:
        if (const uint32_t old = Child(frame, ACT_DLG_LOGIN_CHILD_ERROR))
            FrameDestroy(old);
        UiErrorCreateFromRecord(frame, ACT_DLG_LOGIN_CHILD_ERROR, ERROR_KIND_LOGIN, &reply,
                                message.bytes < sizeof(reply) ? message.bytes : (uint32_t)sizeof(reply));
        return;
    }
}

void OnEventMessage(uint32_t frame, Instance* instance, const FrameMsgEventMessage& message) {
    switch (message.code) {
    case GC_RESULT_LOGIN:
        OnResult(frame, instance, message);
        break;
    case GC_NOTICE_LOGIN_MODE:
        // A record shorter than 4 bytes is ignored and the earlier status stays.
        if (instance && message.data && message.bytes >= sizeof(uint32_t))
            memcpy(&instance->emailStatus, message.data, sizeof(uint32_t));
        break;
    // The login is not finished here, so the wait box and the registration stay as they are. The
    // value travels in the pointer itself and is 0 if the message is too short to hold one.
    case GC_NOTICE_SECONDARY_AUTH: {
        uint32_t value = 0;
        if (message.data && message.bytes >= sizeof(uint32_t))
            memcpy(&value, message.data, sizeof(uint32_t));
        FrameNotifyParent(frame, ACT_DLG_LOGIN_NOTIFY_SECOND_FACTOR, reinterpret_cast<void*>((uintptr_t)value),
                          nullptr);
        break;
    }
    default:
        break;
    }
}

// The user data directory is created before the diagnosis runs, because the log file is written
// into it. Sound is faded out over 100 ms first.
void RunNetDiag() {
    SndStopAll(SOUND_FADE_MS);
    wchar_t path[PATH_CHARS];
    path[0] = 0;
    InGetUserDataPath(path, PATH_CHARS);
    PathCreateDirectory(path, 0);
    wchar_t logPath[PATH_CHARS];
    PathCombine(logPath, path, DIAG_LOG_FILE_NAME, PATH_CHARS);
    if (s_hooks && s_hooks->runDiag)
        s_hooks->runDiag(logPath);
    else
        DiagRun(logPath);
}

// Returns true when the notice was dealt with, which keeps it from the default procedure. Notices
// are told apart by child code first and then by kind.
bool OnNotify(uint32_t frame, const FrameMsgNotify& notify) {
    switch (notify.childCode) {
    case ACT_DLG_LOGIN_CHILD_LOGIN:
        if (notify.notifyId == ACT_CTL_LOGIN_NOTIFY_READY) {
            // The page says itself whether it is ready, a non-null parameter meaning yes, so it is
            // not asked again as in UpdateButton.
            FrameEnable(Child(frame, ACT_DLG_LOGIN_CHILD_BTN_LOGIN), notify.param ? 1 : 0);
            return true;
        }
        break;
    case ACT_DLG_LOGIN_CHILD_BTN_LOGIN:
        if (notify.notifyId == CTL_BTN_NOTIFY_CLICKED) {
            // A copy of the page's entries on the stack. Its password is overwritten as soon as
            // Submit returns, on the error path too, since Submit returns normally there.
            LoginData data;
            FrameSendMessage(Child(frame, ACT_DLG_LOGIN_CHILD_LOGIN), LOGIN_MSG_GET_DATA, &data, nullptr);
            Submit(frame, data.account, data.password);
            WipeWide(data.password, LOGIN_PASSWORD_CHARS);
            return true;
        }
        break;
    case ACT_DLG_LOGIN_CHILD_BTN_CREATE:
        if (notify.notifyId == CTL_TEXTBTN_NOTIFY_CLICKED) {
            FrameNotifyParent(frame, ACT_DLG_LOGIN_NOTIFY_CREATE, nullptr, nullptr);
            return true;
        }
        break;
    case ACT_DLG_LOGIN_CHILD_DRP_TERRITORY:
        if (notify.notifyId == CTL_DROPLIST_NOTIFY_SELECT) {
            // The notice carries the selection, and the list is asked for the value behind it,
            // which is the row number given in Create. The range check keeps anything but a table
            // row from reaching the page.
            CtlDropListValue value = {(uint32_t)(uintptr_t)notify.param, 0};
            FrameSendMessage(notify.frameId, CTL_DROPLIST_MSG_GET_VALUE, &value, nullptr);
            if (value.value < LOGIN_TERRITORIES)
                FrameSendMessage(Child(frame, ACT_DLG_LOGIN_CHILD_LOGIN), LOGIN_MSG_SET_TERRITORY,
                                 reinterpret_cast<void*>((uintptr_t)value.value), nullptr);
            return true;
        }
        break;
    case ACT_DLG_LOGIN_CHILD_BTN_FORGOT:
        if (notify.notifyId == CTL_TEXTBTN_NOTIFY_CLICKED) {
            UiOpenUrl(URL_ID_FORGOT);
            return true;
        }
        break;
    case ACT_DLG_LOGIN_CHILD_BTN_NET_DIAG:
        if (notify.notifyId == CTL_TEXTBTN_NOTIFY_CLICKED) {
            RunNetDiag();
            return true;
        }
        break;
    case ACT_DLG_LOGIN_CHILD_NET_WAIT:
        if (notify.notifyId == DLG_NET_CANCEL_NOTIFY_CANCEL) {
            // This only asks for the cancel. The wait box is disabled against a second click and
            // stays until OnResult removes it when the login's result arrives.
            GcApiCancelTransaction(TRANSACTION_LOGIN);
            FrameEnable(notify.frameId, 0);
            return true;
        }
        break;
    case ACT_DLG_LOGIN_CHILD_ERROR:
        if (notify.notifyId == UI_ERROR_NOTIFY_OK) {
            FrameDestroy(notify.frameId);
            ReEnable(frame);
            return true;
        }
        break;
    // No ReEnable here: OnResult already unlocked the dialog when it made this box, and a second
    // call would clear a password typed since.
    case ACT_DLG_LOGIN_CHILD_ERROR_ALT:
        if (notify.notifyId == UI_ERROR_NOTIFY_OK) {
            FrameDestroy(notify.frameId);
            return true;
        }
        break;
    default:
        break;
    }
    return false;
}

}  // namespace

// Language 7 takes territory 5 whatever the server says, which is row 1. Any other language
// follows the server only for 5 and 6: a 6 gives row 2, while -1 for an unknown value becomes 7
// and gives row 0.
uint32_t ActDlgLoginPickRow(uint32_t language, int32_t authTerritory) {
    uint32_t territory = 5;
    if (language != LANGUAGE_CHS)
        territory = (authTerritory == 5 || authTerritory == 6) ? (uint32_t)authTerritory : 7;
    for (uint32_t row = 0; row < LOGIN_TERRITORIES; ++row) {
        if (ACT_DLG_LOGIN_TERRITORY_ROWS[row].authTerritory == territory)
            return row;
    }
    return 0;
}

// With language 0, an installed territory of 5 shows the list and one of 7 hides it; with language
// 7 it is shown in either case.
bool ActDlgLoginShowsTerritory(uint32_t language, int32_t registryTerritory) {
    return language == LANGUAGE_CHS || registryTerritory == 5 || registryTerritory == 6;
}

// Writes the checked form into shown and returns GM_RESULT_OK for an account that may be sent. The
// length is cut to LOGIN_ACCOUNT_CHARS + 1, so a larger buffer does not admit a longer account.
uint32_t ActDlgLoginCheckAccount(const wchar_t* account, wchar_t* shown, unsigned chars) {
    return GmEmailValidate(shown, account, chars < LOGIN_ACCOUNT_CHARS + 1 ? chars : LOGIN_ACCOUNT_CHARS + 1,
                           GM_EMAIL_FLAG_NO_DOMAIN_DOT | GM_EMAIL_FLAG_LOGIN_CHARS);
}

void ActDlgLoginSetTestHooks(const ActDlgLoginTestHooks* hooks) {
    s_hooks = hooks;
}

int ActDlgLoginProc(const FrameMsgHdr* hdr, void* param, void* out) {
    const uint32_t id = hdr->frameId;
    auto* instance = hdr->param ? static_cast<Instance*>(*hdr->param) : nullptr;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INFO:
        *static_cast<FrameMsgClassInfo*>(param)->baseProc = CtlDefDlgProc;
        break;
    case FRAME_MSG_CREATE:
        Create(hdr);
        return 1;
    case FRAME_MSG_DESTROY:
        if (instance) {
            // The record is a plain number without a destructor to run, so freeing its memory is
            // enough.
            MemFree(instance);
            *hdr->param = nullptr;
        }
        break;
    case FRAME_MSG_FOCUS:
    case FRAME_MSG_SHOW: {
        // The default handling runs first, so that the checks below see the frame in the state it
        // leaves behind.
        const int result = FrameDefProc(hdr, param, out);
        // While a login is under way the page keeps its password and the focus is left alone.
        if (Child(id, ACT_DLG_LOGIN_CHILD_NET_WAIT))
            return result;
        const uint32_t login = Child(id, ACT_DLG_LOGIN_CHILD_LOGIN);
        if (!login)
            return result;
        if (!FrameIsShown(id)) {
            // A hidden dialog does not keep a typed password.
            FrameSendMessage(login, LOGIN_MSG_CLEAR_PASSWORD, nullptr, nullptr);
        } else {
            FrameSendMessage(login, LOGIN_MSG_FOCUS, nullptr, nullptr);
            // A dialog that is still locked, for instance behind an error box, must not get its
            // login button back just by being shown or focused.
            UpdateButton(id, FrameIsEnabled(id));
        }
        return result;
    }
    case FRAME_MSG_NOTIFY:
        if (OnNotify(id, *static_cast<const FrameMsgNotify*>(param)))
            return 1;
        break;
    case FRAME_MSG_LANGUAGE: {
        // Without its record the message asks again in the text layer's language.
        const auto* language = static_cast<const FrameMsgLanguage*>(param);
        SetTerritory(id, language ? language->language : TextGetLanguage());
        break;
    }
    case FRAME_MSG_EVENT_MESSAGE:
        OnEventMessage(id, instance, *static_cast<const FrameMsgEventMessage*>(param));
        break;
    // Logs in with the account from the page but with the password given in the message, or an
    // empty one without it. The page's own password comes along in the same record, so it is wiped
    // although it is not sent.
    case ACT_DLG_LOGIN_MSG_SUBMIT: {
        LoginData data;
        FrameSendMessage(Child(id, ACT_DLG_LOGIN_CHILD_LOGIN), LOGIN_MSG_GET_DATA, &data, nullptr);
        Submit(id, data.account, param ? static_cast<const wchar_t*>(param) : L"");
        WipeWide(data.password, LOGIN_PASSWORD_CHARS);
        return 1;
    }
    // This message and the next two are passed straight to the page, whose answer is returned
    // without the default handling.
    case ACT_DLG_LOGIN_MSG_CLEAR:
        return FrameSendMessage(Child(id, ACT_DLG_LOGIN_CHILD_LOGIN), LOGIN_MSG_CLEAR, param, out);
    case ACT_DLG_LOGIN_MSG_CLEAR_PASSWORD:
        return FrameSendMessage(Child(id, ACT_DLG_LOGIN_CHILD_LOGIN), LOGIN_MSG_CLEAR_PASSWORD, param, out);
    case ACT_DLG_LOGIN_MSG_GET_DATA:
        return FrameSendMessage(Child(id, ACT_DLG_LOGIN_CHILD_LOGIN), LOGIN_MSG_GET_DATA, param, out);
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}
