// The login control: account field with its account-domain suffix, remember
// box and password field; and the page container that holds it.
#include <cstring>
#include <cwchar>
#include <new>

#include "base/os/osalloc.h"
#include "base/rtl/log.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlpage.h"
#include "engine/text/text.h"
#include "game/net/cli/gcauthcmd.h"
#include "game/pref/prapi.h"
#include "game/ui/account/actdlglogin.h"
#include "game/ui/controls/uictl.h"
#include "net/gamelib/gmname.h"

namespace {

// Implements the login control in three layers: a handler on the account box, the control around
// both boxes, and a page container that relays to it. The account box shows a domain suffix as a
// label behind the typed name, and adds the same suffix when it is asked for the account, so the
// box's own text stays as typed. Edit changes travel up as a readiness notice from box to control
// to page to dialog, while the login messages travel down the same way. The suffix table is shared
// by all login controls.
constexpr uint32_t TEXT_ACCOUNT = 171;
constexpr uint32_t TEXT_PASSWORD = 172;
constexpr uint32_t TEXT_REMEMBER = 175;
constexpr uint32_t TEXT_PAGE_TAB = 89218;
constexpr uint32_t ACTCTLLOGINLEGACY_PREF_FLAG_REMEMBER = 45;
constexpr uint32_t STYLES_TXT_ACCOUNT = 0x20000;
constexpr uint32_t STYLES_REMEMBER = 0x8000;
constexpr uint32_t STYLES_PAGE = 0x22300;
constexpr uint32_t STYLES_SUFFIX = 0x20100;
constexpr uint32_t TEXT_STYLE_LABEL = 8;
constexpr uint32_t TEXT_STYLE_SUFFIX = 7;
constexpr uint32_t COLOR_SUFFIX = 0x60FFFFFF;
constexpr uint32_t LANGUAGE_KOREAN = 1;
constexpr uint32_t LANGUAGE_CHT = 6;
constexpr uint32_t LANGUAGE_JAPANESE = 8;
// One past the last index of the suffix table. It stands for no suffix and is stopped by HasSuffix
// before any table access.
constexpr uint32_t TERRITORY_NONE = 7;
// Includes the terminator, so a suffix holds at most 31 characters with its '@'.
constexpr unsigned SUFFIX_CHARS = 32;

// The account-domain suffixes of territories 1, 3, 4, 5 and 6: settings; the
// defaults lie under the reserved ".invalid" and reach nobody.
wchar_t s_suffixes[7][SUFFIX_CHARS] = {
    L"", L"@kr.varnholt.invalid", L"", L"@tw.varnholt.invalid", L"@jp.varnholt.invalid",
    L"@cn1.varnholt.invalid", L"@cn2.varnholt.invalid",
};

// Guards each index into the suffix table. Territories 0 and 2 have empty slots and 7 has none, so
// all three are refused.
bool HasSuffix(uint32_t territory) {
    return territory == 1 || territory == 3 || territory == 4 || territory == 5 || territory == 6;
}

// Returns -1 when the server value cannot be had, which ActCtlLoginSuffixTerritory matches to no
// territory.
int32_t ActctlloginlegacyAuthTerritory() {
    uint32_t value = 0;
    if (GcApiGetServerHelloValue(&value) != 0)
        return -1;
    return (int32_t)value;
}

// ---------------------------------------------------------------------------
// The account edit box.

struct AccountEdit {
    uint32_t owner;
    // Holds LOGIN_TERRITORY_NOT_SET until ACT_CTL_LOGIN_EDIT_MSG_SET_TERRITORY gives a real index.
    uint32_t territoryIndex;
};

void ReadText(uint32_t edit, wchar_t* buffer, unsigned chars) {
    buffer[0] = 0;
    CtlEditGetText(edit, buffer, chars);
}

// Brings the label in line with the text and the territory: creates it, changes its text or
// destroys it. For "bob" under the Korean language the territory is 1 and the label appears; once
// the text becomes "bob@" the '@' gives territory 7 and the label goes, because the player is
// typing a full address.
void UpdateSuffix(uint32_t edit, const AccountEdit& instance, bool force) {
    wchar_t text[LOGIN_ACCOUNT_CHARS];
    ReadText(edit, text, LOGIN_ACCOUNT_CHARS);
    uint32_t label = FrameGetChild(edit, ACT_CTL_LOGIN_SUFFIX_CHILD);
    const uint32_t territory = wcschr(text, L'@')
        ? TERRITORY_NONE
        : ActCtlLoginSuffixTerritory(instance.territoryIndex, TextGetLanguage(), ActctlloginlegacyAuthTerritory());
    if (!HasSuffix(territory)) {
        if (label)
            FrameDestroy(label);
        return;
    }
    if (!label) {
        label = FrameCreate(edit, STYLES_SUFFIX, ACT_CTL_LOGIN_SUFFIX_CHILD, UiCtlTextProc, nullptr, nullptr);
        FrameSetTextStyle(label, TEXT_STYLE_SUFFIX);
        uint32_t color = COLOR_SUFFIX;
        CtlTextSetColor(label, &color);
        // The label's user data records the territory whose suffix it shows. Starting at none
        // makes the comparison below fail for a new label, so its text is always set.
        FrameSetUserData(label, TERRITORY_NONE);
    }
    // Saves setting the same text on each keystroke. The force flag rewrites it even when the
    // territory is unchanged.
    if (FrameGetUserData(label) == territory && !force)
        return;
    CtlTextSetText(label, ActCtlLoginGetSuffix(territory));
    FrameSetUserData(label, territory);
}

void LayoutSuffix(uint32_t edit) {
    const uint32_t label = FrameGetChild(edit, ACT_CTL_LOGIN_SUFFIX_CHILD);
    if (!label)
        return;
    wchar_t text[LOGIN_ACCOUNT_CHARS];
    ReadText(edit, text, LOGIN_ACCOUNT_CHARS);
    const FrameRect client = FrameGetClientRect(edit);
    const float height = client.y1 - client.y0;
    // The suffix follows the typed text: with a text width of 50 the label starts at 54. It
    // therefore has to be placed again after each change, which the callers bring about by
    // invalidating the layout.
    const FrameSize textSize = FrameMeasureText(edit, text, -1, client, 0, FrameGetTextStyle(edit), nullptr);
    const FrameSize labelSize = FrameMeasure(label, {client.x1 - client.x0, height});
    FrameSetRect(label, {textSize.width + 4.0f, 0.0f}, {labelSize.width, height});
}

void MarkInvalid(uint32_t edit) {
    wchar_t text[LOGIN_ACCOUNT_CHARS];
    ReadText(edit, text, LOGIN_ACCOUNT_CHARS);
    uint32_t flags[LOGIN_ACCOUNT_CHARS];
    const uint32_t count = ActCtlLoginMarkInvalid(text, flags, LOGIN_ACCOUNT_CHARS);
    // The flags array is on this stack, so the pointer in the marks is good only while the message
    // is being handled.
    CtlEditMarks marks = {count, flags};
    FrameSendMessage(edit, CTL_EDIT_MSG_SET_MARKS, &marks, nullptr);
}

// ---------------------------------------------------------------------------
// The login control.

uint32_t ActctlloginlegacyChild(uint32_t frame, uint32_t code) {
    return FrameGetChild(frame, code);
}

bool HasText(uint32_t edit) {
    return edit && CtlEditGetTextLength(edit) != 0;
}

void AnnounceReady(uint32_t frame) {
    // The yes or no travels in the pointer argument itself as 1 or 0; a receiver must not read
    // through it.
    FrameNotifyParent(frame, ACT_CTL_LOGIN_NOTIFY_READY,
                      reinterpret_cast<void*>((uintptr_t)(ActCtlLoginIsReady(frame) ? 1 : 0)), nullptr);
}

void ClearPassword(uint32_t frame) {
    if (const uint32_t edit = ActctlloginlegacyChild(frame, ACT_CTL_LOGIN_CHILD_EDIT_PASSWORD))
        CtlEditSetText(edit, L"");
    AnnounceReady(frame);
}

void FocusPreferred(uint32_t frame) {
    const uint32_t account = ActctlloginlegacyChild(frame, ACT_CTL_LOGIN_CHILD_EDIT_ACCOUNT);
    const uint32_t password = ActctlloginlegacyChild(frame, ACT_CTL_LOGIN_CHILD_EDIT_PASSWORD);
    // A filled or locked account box leaves only the password to type, so the focus goes there.
    if (HasText(account) || !FrameIsEnabled(account))
        FrameSetFocus(password);
    else
        FrameSetFocus(account);
}

void GetData(uint32_t frame, LoginData* data) {
    memset(data, 0, sizeof(*data));
    // The account is asked for by message instead of read from the box, because only the message
    // adds the suffix. Its size travels in the parameter and the buffer in the output pointer.
    FrameSendMessage(ActctlloginlegacyChild(frame, ACT_CTL_LOGIN_CHILD_EDIT_ACCOUNT), ACT_CTL_LOGIN_EDIT_MSG_GET_ACCOUNT,
                     reinterpret_cast<void*>((uintptr_t)LOGIN_ACCOUNT_CHARS), data->account);
    CtlEditGetText(ActctlloginlegacyChild(frame, ACT_CTL_LOGIN_CHILD_EDIT_PASSWORD), data->password, LOGIN_PASSWORD_CHARS);
}

// Carries the control's own enabled state to its boxes. With the fixed-account style the account
// box stays off even when the control is enabled, and when the control is disabled the focus is
// not moved.
void OnEnable(uint32_t frame, uint32_t styles) {
    const bool enabled = FrameIsEnabled(frame);
    const uint32_t account = ActctlloginlegacyChild(frame, ACT_CTL_LOGIN_CHILD_EDIT_ACCOUNT);
    const uint32_t password = ActctlloginlegacyChild(frame, ACT_CTL_LOGIN_CHILD_EDIT_PASSWORD);
    const bool accountEnabled = enabled && !(styles & ACT_CTL_LOGIN_STYLE_ACCOUNT_FIXED);
    FrameEnable(account, accountEnabled ? 1 : 0);
    FrameEnable(password, enabled ? 1 : 0);
    if (enabled && HasText(account))
        FrameSetFocus(password);
    else if (accountEnabled)
        FrameSetFocus(account);
}

void CreateLogin(uint32_t frame, uint32_t styles, const ActCtlLoginCreate* create) {
    const uint32_t txtAccount =
        FrameCreate(frame, STYLES_TXT_ACCOUNT, ACT_CTL_LOGIN_CHILD_TXT_ACCOUNT, UiCtlTextProc, nullptr, L"TxtAccount");
    FrameSetTextStyle(txtAccount, TEXT_STYLE_LABEL);
    CtlTextSetCodedText(txtAccount, TextEncodeId(TEXT_ACCOUNT));
    const uint32_t account =
        FrameCreate(frame, 0, ACT_CTL_LOGIN_CHILD_EDIT_ACCOUNT, UiCtlEditProc, nullptr, L"EditAccount");
    // The handler goes on before the text is set, so the given name passes through it and the
    // suffix is worked out for that name.
    FrameSubclass(account, ActCtlLoginAccountEditProc, 0);
    const bool named = create && create->account && create->account[0];
    if (named)
        CtlEditSetText(account, create->account);
    if (!(styles & ACT_CTL_LOGIN_STYLE_NO_REMEMBER)) {
        const uint32_t remember =
            FrameCreate(frame, STYLES_REMEMBER, ACT_CTL_LOGIN_CHILD_REMEMBER, UiCtlBtnProc, nullptr, L"BtnRemember");
        CtlBtnSetCodedText(remember, TextEncodeId(TEXT_REMEMBER));
        CtlBtnSetChecked(remember, PrefGetFlag(ACTCTLLOGINLEGACY_PREF_FLAG_REMEMBER) ? 1 : 0);
    }
    const uint32_t txtPassword =
        FrameCreate(frame, 0, ACT_CTL_LOGIN_CHILD_TXT_PASSWORD, UiCtlTextProc, nullptr, L"TxtPassword");
    CtlTextSetCodedText(txtPassword, TextEncodeId(TEXT_PASSWORD));
    const uint32_t password = FrameCreate(frame, CTL_EDIT_STYLE_PASSWORD, ACT_CTL_LOGIN_CHILD_EDIT_PASSWORD,
                                          UiCtlEditProc, nullptr, L"EditPassword");
    CtlEditSetMaxChars(password, LOGIN_PASSWORD_CHARS);
    if (styles & ACT_CTL_LOGIN_STYLE_ACCOUNT_FIXED)
        FrameEnable(account, 0);
    // With a given name only the password is left to type.
    FrameSetFocus(named ? password : account);
    FrameApplyForm(frame, L"ActCtlLogin");
}

void OnLoginNotify(uint32_t frame, const FrameMsgNotify& notify) {
    switch (notify.childCode) {
    case ACT_CTL_LOGIN_CHILD_EDIT_ACCOUNT:
    case ACT_CTL_LOGIN_CHILD_EDIT_PASSWORD:
        if (notify.notifyId == CTL_EDIT_NOTIFY_CHANGED) {
            AnnounceReady(frame);
        } else if (notify.notifyId == CTL_EDIT_NOTIFY_TAB) {
            // Tab swaps between the two boxes, so the remember box is not part of this cycle.
            FrameSetFocus(ActctlloginlegacyChild(frame, notify.childCode == ACT_CTL_LOGIN_CHILD_EDIT_ACCOUNT
                                           ? ACT_CTL_LOGIN_CHILD_EDIT_PASSWORD
                                           : ACT_CTL_LOGIN_CHILD_EDIT_ACCOUNT));
        }
        break;
    case ACT_CTL_LOGIN_CHILD_REMEMBER:
        // The choice is stored as soon as the box is clicked, whether or not a login follows.
        if (notify.notifyId == CTL_BTN_NOTIFY_CHECKED)
            PrefSetFlag(ACTCTLLOGINLEGACY_PREF_FLAG_REMEMBER, 1);
        else if (notify.notifyId == CTL_BTN_NOTIFY_UNCHECKED)
            PrefSetFlag(ACTCTLLOGINLEGACY_PREF_FLAG_REMEMBER, 0);
        break;
    default:
        break;
    }
}

}  // namespace

// The first match wins: login index, then language, then the server's territory. Index 1 under the
// Korean language therefore gives 5, not 1. With another index and none of the three languages, a
// server value of 3 gives 3, while -1 or 2 gives no suffix.
uint32_t ActCtlLoginSuffixTerritory(uint32_t loginIndex, uint32_t language, int32_t authTerritory) {
    if (loginIndex == 2)
        return 6;
    if (loginIndex == 1)
        return 5;
    if (language == LANGUAGE_KOREAN)
        return 1;
    if (language == LANGUAGE_CHT)
        return 3;
    if (language == LANGUAGE_JAPANESE)
        return 4;
    if (authTerritory == 1 || authTerritory == 3 || authTerritory == 4)
        return (uint32_t)authTerritory;
    return TERRITORY_NONE;
}

// Returns a pointer into the shared table, so the text behind it changes when ActCtlLoginSetSuffix
// replaces that entry. Territories without a suffix give null.
const wchar_t* ActCtlLoginGetSuffix(uint32_t territory) {
    return HasSuffix(territory) ? s_suffixes[territory] : nullptr;
}

bool ActCtlLoginSetSuffix(uint32_t territory, const wchar_t* suffix) {
    // The suffix needs an '@', at least one character after it and room for the terminator: 31
    // characters fit and 32 are refused. This length test is what keeps the wcscpy below inside
    // its slot. A refusal leaves the old suffix in place.
    if (!HasSuffix(territory) || !suffix || suffix[0] != L'@' || !suffix[1] || wcslen(suffix) >= SUFFIX_CHARS)
        return false;
    // A domain of characters an account name may hold (lower case), with no
    // second '@'.
    for (const wchar_t* c = suffix + 1; *c; ++c) {
        if (*c == L'@' || *c == L'\\' || *c == L';' || !ValidateEmailChar(*c, 0))
            return false;
    }
    wcscpy(s_suffixes[territory], suffix);
    return true;
}

// Writes one flag per character, 1 for a character the login does not accept, and returns how many
// were written; entries past that count are left untouched. It stops at the end of the text, at
// the capacity or at LOGIN_ACCOUNT_CHARS - 1, whichever comes first.
uint32_t ActCtlLoginMarkInvalid(const wchar_t* text, uint32_t* flags, uint32_t capacity) {
    uint32_t count = 0;
    for (; text[count] && count < capacity && count < LOGIN_ACCOUNT_CHARS - 1; ++count) {
        wchar_t c = text[count];
        // Capitals are folded before the test, so 'B' is judged as 'b' and is not marked merely
        // for its case. Only A to Z are folded.
        if (c >= L'A' && c <= L'Z')
            c = (wchar_t)(c - L'A' + L'a');
        flags[count] = ValidateEmailChar(c, GM_EMAIL_FLAG_LOGIN_CHARS) ? 0 : 1;
    }
    return count;
}

// Ready means an account together with a password, or an account name with a backslash in it,
// which needs no password. An empty account is never ready.
bool ActCtlLoginIsReady(uint32_t loginFrame) {
    const uint32_t account = ActctlloginlegacyChild(loginFrame, ACT_CTL_LOGIN_CHILD_EDIT_ACCOUNT);
    if (!HasText(account))
        return false;
    if (HasText(ActctlloginlegacyChild(loginFrame, ACT_CTL_LOGIN_CHILD_EDIT_PASSWORD)))
        return true;
    wchar_t name[LOGIN_ACCOUNT_CHARS] = {};
    FrameSendMessage(account, ACT_CTL_LOGIN_EDIT_MSG_GET_ACCOUNT,
                     reinterpret_cast<void*>((uintptr_t)LOGIN_ACCOUNT_CHARS), name);
    return wcschr(name, L'\\') != nullptr;
}

// Sits on top of the ordinary edit procedure and keeps the suffix label in step with the text, the
// language and the territory. The cases that work on the result of the default handling call it
// first; the others handle the message and then pass it on or answer it themselves.
int ActCtlLoginAccountEditProc(const FrameMsgHdr* hdr, void* param, void* out) {
    const uint32_t id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        auto* instance = new (MEM_ALLOC(sizeof(AccountEdit), 0)) AccountEdit{id, LOGIN_TERRITORY_NOT_SET};
        *hdr->param = instance;
        CtlEditSetMaxChars(id, LOGIN_ACCOUNT_CHARS);
        UpdateSuffix(id, *instance, false);
        FrameRegisterBroadcast(id, FRAME_MSG_LANGUAGE);
        break;
    }
    case FRAME_MSG_DESTROY:
        if (*hdr->param) {
            // AccountEdit holds only two integers, so its memory is released without a destructor
            // call.
            MemFree(*hdr->param);
            *hdr->param = nullptr;
        }
        break;
    case FRAME_MSG_LANGUAGE:
    case CTL_EDIT_MSG_SET_TEXT: {
        // The default handling comes first so that UpdateSuffix reads the new text and not the one
        // being replaced.
        const int result = FrameDefProc(hdr, param, out);
        if (auto* instance = static_cast<AccountEdit*>(*hdr->param)) {
            UpdateSuffix(id, *instance, false);
            FrameInvalidateLayout(id);
        }
        return result;
    }
    case ACT_CTL_LOGIN_EDIT_MSG_GET_ACCOUNT: {
        const unsigned chars = (unsigned)(uintptr_t)param;
        auto* buffer = static_cast<wchar_t*>(out);
        if (!buffer || chars == 0)
            return 0;
        ReadText(id, buffer, chars);
        if (const uint32_t label = FrameGetChild(id, ACT_CTL_LOGIN_SUFFIX_CHILD)) {
            const size_t used = wcslen(buffer);
            const wchar_t* suffix = ActCtlLoginGetSuffix(FrameGetUserData(label));
            // Adds only what fits and always leaves room for the terminator: with a buffer of 64
            // and 60 characters typed, three characters of the suffix are added. A longer suffix
            // is cut without any sign to the caller.
            if (suffix && used + 1 < chars)
                wcsncat(buffer, suffix, chars - 1 - used);
        }
        return 1;
    }
    case ACT_CTL_LOGIN_EDIT_MSG_SET_TERRITORY: {
        const uint32_t index = (uint32_t)(uintptr_t)param;
        ASSERT_TEXT(index < LOGIN_TERRITORIES, "index < LOGIN_TERRITORIES");
        if (auto* instance = static_cast<AccountEdit*>(*hdr->param)) {
            instance->territoryIndex = index;
            // Forced, so the label's text is written anew even if the new index leads to the same
            // territory.
            UpdateSuffix(id, *instance, true);
            FrameInvalidateLayout(id);
        }
        return 1;
    }
    case FRAME_MSG_NOTIFY_SELF: {
        const auto& notify = *static_cast<const FrameMsgNotify*>(param);
        // Only the box's own change counts. The break then lets the default procedure have the
        // notice as well.
        if (notify.frameId == id && notify.notifyId == CTL_EDIT_NOTIFY_CHANGED) {
            MarkInvalid(id);
            if (auto* instance = static_cast<AccountEdit*>(*hdr->param))
                UpdateSuffix(id, *instance, false);
            FrameInvalidateLayout(id);
        }
        break;
    }
    case FRAME_MSG_LAYOUT: {
        // The box is laid out first, since the label is placed from its client rectangle.
        const int result = FrameDefProc(hdr, param, out);
        LayoutSuffix(id);
        return result;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}

int ActCtlLoginProc(const FrameMsgHdr* hdr, void* param, void* out) {
    const uint32_t id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        // The creation parameter is a pointer to the caller's pointer, so it is read through once;
        // without one the account box starts empty.
        CreateLogin(id, hdr->styles, param ? *static_cast<const ActCtlLoginCreate* const*>(param) : nullptr);
        return 1;
    case FRAME_MSG_ENABLE: {
        // The control's own state is settled before OnEnable passes it on to the boxes.
        const int result = FrameDefProc(hdr, param, out);
        OnEnable(id, hdr->styles);
        return result;
    }
    case FRAME_MSG_NOTIFY:
        OnLoginNotify(id, *static_cast<const FrameMsgNotify*>(param));
        return 1;
    case LOGIN_MSG_GET_DATA:
        // The record comes in through the message parameter, while LOGIN_MSG_IS_READY below
        // answers through the output pointer. A null pointer is accepted in both.
        if (param)
            GetData(id, static_cast<LoginData*>(param));
        return 1;
    case LOGIN_MSG_CLEAR:
        ClearPassword(id);
        CtlEditSetText(ActctlloginlegacyChild(id, ACT_CTL_LOGIN_CHILD_EDIT_ACCOUNT), L"");
        FrameSetFocus(ActctlloginlegacyChild(id, ACT_CTL_LOGIN_CHILD_EDIT_ACCOUNT));
        // ClearPassword announced while the account still had its text, so readiness is announced
        // again now that both boxes are empty.
        AnnounceReady(id);
        return 1;
    case LOGIN_MSG_CLEAR_PASSWORD:
        ClearPassword(id);
        return 1;
    case LOGIN_MSG_IS_READY:
        if (out)
            *static_cast<uint32_t*>(out) = ActCtlLoginIsReady(id) ? 1 : 0;
        return 1;
    case LOGIN_MSG_FOCUS_ACCOUNT:
        FrameSetFocus(ActctlloginlegacyChild(id, ACT_CTL_LOGIN_CHILD_EDIT_ACCOUNT));
        return 1;
    case LOGIN_MSG_FOCUS:
        FocusPreferred(id);
        return 1;
    case LOGIN_MSG_SET_TERRITORY:
        FrameSendMessage(ActctlloginlegacyChild(id, ACT_CTL_LOGIN_CHILD_EDIT_ACCOUNT), ACT_CTL_LOGIN_EDIT_MSG_SET_TERRITORY, param,
                         nullptr);
        return 1;
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}

// Holds one page control with a single page, the login control. It fills the whole frame with it,
// hands login messages down to the page and sends the page's notices up to the dialog.
int ActCtlLoginPageProc(const FrameMsgHdr* hdr, void* param, void* out) {
    const uint32_t id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        void* create = param ? *static_cast<void* const*>(param) : nullptr;
        const uint32_t pages = FrameCreate(id, STYLES_PAGE, 0, UiCtlPageProc, nullptr, nullptr);
        // Only the style bits inside the pass mask reach the login control; a new login style has
        // to be added to the mask to have an effect there.
        CtlPageAddPage(pages, const_cast<CodedString*>(TextEncodeId(TEXT_PAGE_TAB)),
                       hdr->styles & ACT_CTL_LOGIN_STYLE_PASS_MASK, 0, ActCtlLoginProc, create);
        FrameSendMessage(pages, CTL_PAGE_MSG_SELECT, nullptr, nullptr);
        return 1;
    }
    case FRAME_MSG_NOTIFY: {
        const auto& notify = *static_cast<const FrameMsgNotify*>(param);
        // The page control was created with child code 0; notices from other children go to the
        // default procedure.
        if (notify.childCode != 0)
            break;
        const uint32_t pages = FrameGetChild(id, 0);
        if (notify.notifyId == CTL_PAGE_NOTIFY_SELECTED) {
            const int32_t code = (int32_t)(intptr_t)notify.param;
            // Selecting a page empties its password box, so a password typed earlier does not stay
            // there.
            if (const uint32_t page = CtlPageGetPageFrame(pages, code))
                FrameSendMessage(page, LOGIN_MSG_CLEAR_PASSWORD, nullptr, nullptr);
            return 1;
        }
        if (notify.notifyId == CTL_PAGE_NOTIFY_PAGE && notify.param) {
            const auto& page = *static_cast<const CtlPageNotify*>(notify.param);
            // The page's readiness (6) and its own codes above 5 go to the
            // dialog as they are.
            FrameNotifyParent(id, page.notifyId, page.param, notify.out);
            return 1;
        }
        break;
    }
    case FRAME_MSG_LAYOUT: {
        const auto* layout = static_cast<const FrameMsgLayout*>(param);
        if (const uint32_t pages = FrameGetChild(id, 0))
            FrameSetRect(pages, {0.0f, 0.0f}, {layout->clientWidth, layout->clientHeight});
        return 1;
    }
    case FRAME_MSG_MEASURE: {
        const auto* measure = static_cast<const FrameMsgMeasure*>(param);
        if (const uint32_t pages = FrameGetChild(id, 0)) {
            *measure->size = FrameMeasure(pages, {measure->availWidth, measure->availHeight});
            return 1;
        }
        break;
    }
    default:
        // Relays by range: a login message reaches the control only if its number lies between
        // these two, so a new one has to be placed inside them. The page's answer is returned as
        // it is, or 0 when there is no page.
        if (hdr->msgId >= LOGIN_MSG_GET_DATA && hdr->msgId <= LOGIN_MSG_SET_TERRITORY) {
            const uint32_t pages = FrameGetChild(id, 0);
            int32_t selected = -1;
            FrameSendMessage(pages, CTL_PAGE_MSG_GET_SELECTED, nullptr, &selected);
            // The value starts at -1, so when no selection is reported the message goes to page 0.
            const uint32_t page = CtlPageGetPageFrame(pages, selected < 0 ? 0 : selected);
            return page ? FrameSendMessage(page, hdr->msgId, param, out) : 0;
        }
        break;
    }
    return FrameDefProc(hdr, param, out);
}
