// The login screen and the re-authentication dialog.
#include "game/ui/account/actfrlogin.h"

#include <cstring>
#include <cwchar>
#include <new>

#include "base/os/osalloc.h"
#include "base/os/osinput.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/controls/ctl.h"
#include "engine/text/text.h"
#include "game/const/constaccount.h"
#include "game/mission/missioncli.h"
#include "game/net/cli/gcapi.h"
#include "game/net/cli/gcauthcmd.h"
#include "game/pref/prapi.h"
#include "game/ui/account/actdlg.h"
#include "game/ui/account/actdlglogin.h"
#include "game/ui/account/actmotd.h"
#include "game/ui/account/actpageback.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/controls/uictlhideui.h"
#include "game/ui/controls/uictlhighlight.h"
#include "game/ui/dialog/dlgnetcancel.h"
#include "game/ui/uiart.h"
#include "game/ui/uierror.h"
#include "game/ui/uiscreen.h"

namespace {

constexpr uint32_t TEXT_OPTIONS = 1345;
constexpr uint32_t STYLES_OPTIONS = 0x20000;
constexpr uint32_t HIGHLIGHT_HIDE_UI = 4;
constexpr uint32_t TITLE_TEXT_LIMIT = 100298;
constexpr uint32_t ACTFRLOGIN_TRANSACTION_LOGIN = 1;
constexpr uint32_t RATING_STYLE_TEXT = 0x4000;
constexpr int32_t RATING_TEXT_STYLE = 7;
constexpr uintptr_t RATING_TEXT_EFFECTS = 8;
// The rating art: three 85 x 128 cells of a 256 x 128 sheet; the reason panel
// shows the sheet's left 167 columns, the mark its third cell.
constexpr FrameDims RATING_CELL_DIMS = {85, 128};
constexpr FrameDims RATING_ART_DIMS = {256, 128};
constexpr uint32_t RATING_CELLS = 3;
constexpr uint32_t RATING_MARK_CELL = 2;
constexpr float RATING_REASON_WIDTH = 167.0f;
constexpr uint32_t RATING_TEXTURE_OP = 7;
constexpr uint32_t RATING_STAGE_FLAGS = 18;
// The border around the reason panel: nine-slice art in thirds, grown past
// the panel by these amounts (left, bottom, right, top).
constexpr FrameDims RATING_BORDER_DIMS = {32, 32};
constexpr FrameInsets RATING_BORDER_GROWTH = {3.0f, 12.0f, 3.0f, 5.0f};
constexpr FrameInsets RATING_BORDER_INSETS = {9.0f, 10.0f, 9.0f, 3.0f};
constexpr uint32_t RATING_BORDER_LAYER = 0;
constexpr uint32_t RATING_BORDER_STAGE_FLAGS = 0;  // the art quad adds the frames' own
constexpr uint32_t KOREA = 1;
constexpr uint32_t MATRIX_CELLS = 3;
// Valid cell numbers run from 0 to 80. CheckMatrixCard lets 80 through and refuses 81.
constexpr uint32_t MATRIX_CELL_LIMIT = 81;
// This many bytes of the login reply are copied into the instance, so the value must not exceed
// sizeof(GcLoginResult), or the copy would run over the fields behind it.
constexpr uint32_t REPLY_BYTES = 304;
constexpr uint32_t MATRIX_BAD_CELL_CODE = 1;
constexpr uint32_t NOTIFY_CHOOSE_GAME_ACCOUNT = 9;  // from the login dialog

// The product logo by interface language: Chinese scripts have their own.
struct LogoArt {
    uint32_t fileId;
    FrameDims dims;
    float offset;  // of its upper edge from the screen's top (up is positive)
};
constexpr uint32_t LOGO_LAYER = 5;
constexpr uint32_t LOGO_TEXTURE_OP = 7;
// The art quad adds the frames' own stage bits to these.
constexpr uint32_t LOGO_STAGE_FLAGS = 0;
constexpr uint32_t LANGUAGE_TRADITIONAL_CHINESE = 6;
constexpr uint32_t LANGUAGE_SIMPLIFIED_CHINESE = 7;
constexpr LogoArt LOGO_TRADITIONAL_CHINESE = {164309, {512, 256}, 0.0f};
constexpr LogoArt LOGO_SIMPLIFIED_CHINESE = {199311, {512, 256}, 26.0f};
constexpr LogoArt LOGO_DEFAULT = {134737, {512, 128}, -18.0f};

struct DialogRow {
    const wchar_t* name;
    FrameProc proc;
    uint32_t titleText;
};

// The row index is the dialog number: OpenDialog adds ACT_FR_LOGIN_DLG_CODE_BASE to it to get the
// child code. The rows must therefore stay in the order of the ACT_FR_LOGIN_DLG_ constants, and
// the sums must match the ACT_FR_LOGIN_CHILD_ codes that the notify switch and DestroyChild use.
// Moving a row alone would open one dialog and handle another.
const DialogRow DIALOG_ROWS[ACT_FR_LOGIN_DIALOGS] = {
    {L"Eula", ActDlgEulaProc, 292},
    {L"Login", ActDlgLoginProc, 173},
    {L"MatrixCard", ActMatrixCardProc, 58760},
    {L"Rename", ActCtlChangeEmailProc, 311},
    {L"ValidationError", ActDlgValidationErrorProc, 333},
    {L"ChooseAccount", ActDlgChooseAccountProc, 1},
    {nullptr, ActDlgSecondFactorProc, 1},
};

// State of one login screen, allocated zeroed on create and released on destroy. It carries a
// login from the server's reply through the mail check, the agreement and the matrix card to the
// parent.
struct ActfrloginInstance {
    // -1 means that the server has not named a territory yet; ActFrLoginRegion then falls back to
    // localRegion.
    int32_t authTerritory;
    uint32_t localRegion;
    // Copied when the login dialog reports success and read by every later step: byteValue by the
    // agreement check, hasExtra and extra by the matrix card check, error and accountName when the
    // information dialog closes. An e-mail change zeroes it so that no later step can go on with
    // the old login.
    GcLoginResult reply;
    const GcLoginResult* replyPtr;  // the address handed to the parent
    uint32_t emailStatus;
    // The information dialog stands between two steps of a login that is
    // still open at the server: closing it goes on with the agreement.
    bool continueAfterInfo;
};

// Only the pointer is kept, so the hooks must stay alive for as long as they are set. Null means
// the real system calls are used.
const ActFrLoginTestHooks* s_actfrloginHooks;

// Gives 1 or 0 when no hook is set; 1 is the same value as KOREA, so a machine with that default
// territory gets the rating art even before the server has answered.
uint32_t LocalRegion() {
    if (s_actfrloginHooks && s_actfrloginHooks->localRegion)
        return s_actfrloginHooks->localRegion();
    return OsGetDefaultTerritory() == 1 ? 1u : 0u;
}

// A non-zero return from the call means there is no value to use, which becomes -1 here. The value
// can still arrive later with GC_CODE_SERVER_HELLO, and OnEvent then replaces the -1.
int32_t ActfrloginAuthTerritory() {
    uint32_t value = 0;
    if (GcApiGetServerHelloValue(&value) != 0)
        return -1;
    return (int32_t)value;
}

// The logo, centred at the top of the screen.
void PaintLogo(uint32_t frame, const FrameMsgPaint& paint) {
    // Painting comes with a mask of layers, one bit each. Layer 5 is bit value 32; without this
    // test the logo would be added for the other layers too.
    if (!(paint.layers & (1u << LOGO_LAYER)))
        return;
    // The language is looked up on each paint and not stored, which is why an invalidate is all
    // that FRAME_MSG_LANGUAGE needs to change the logo.
    const uint32_t language = TextGetLanguage();
    const LogoArt& art = language == LANGUAGE_TRADITIONAL_CHINESE  ? LOGO_TRADITIONAL_CHINESE
                         : language == LANGUAGE_SIMPLIFIED_CHINESE ? LOGO_SIMPLIFIED_CHINESE
                                                                   : LOGO_DEFAULT;
    wchar_t path[3];
    if (!FileIdToPath(art.fileId, path))
        return;
    const float width = (float)art.dims.width, height = (float)art.dims.height;
    const float left = (paint.clientWidth - width) / 2;
    // Coordinates grow upward, so the lower edge is the client height plus the offset less the
    // art's height. For the default logo on a client 768 high: 768 - 18 - 128 = 622, with the
    // upper edge at 750, 18 below the top.
    const float bottom = paint.clientHeight + art.offset - height;
    FrameAddArt(frame, {left, bottom, left + width, bottom + height}, path, art.dims, {0, 0}, {width, height},
                LOGO_TEXTURE_OP, LOGO_STAGE_FLAGS, LOGO_LAYER, nullptr);
}

uint32_t ActfrloginChild(uint32_t frame, uint32_t code) {
    return FrameGetChild(frame, code);
}

uint32_t GetDialog(uint32_t frame, uint32_t row) {
    return ActfrloginChild(frame, row + ACT_FR_LOGIN_DLG_CODE_BASE);
}

// Creates one dialog from the table as a child of the screen. Each dialog can be open once at
// most, so a caller that might run twice must test for the child or destroy it first. Several
// callers pass addresses of locals or of notification data as createParam; the dialog must take
// what it needs while it is being created.
uint32_t OpenDialog(uint32_t frame, uint32_t row, void* createParam) {
    ASSERT_TEXT(row < ACT_FR_LOGIN_DIALOGS, "dialog < DIALOGS");
    const uint32_t code = row + ACT_FR_LOGIN_DLG_CODE_BASE;
    ASSERT_TEXT(!FrameGetChild(frame, code), "!FrameGetChild(frame, code)");
    const DialogRow& r = DIALOG_ROWS[row];
    const uint32_t dialog = FrameCreate(frame, 0, code, r.proc, createParam, r.name);
    FrameSubclass(dialog, UiCtlDlgProc, 0);
    // Titles are set only for text ids below the limit. All the present rows are below it, so each
    // dialog gets one; a row with an id at or above the limit would keep its frame untitled.
    if (r.titleText < TITLE_TEXT_LIMIT)
        FrameSetTitle(dialog, TextEncodeId(r.titleText));
    FrameApplyForm(frame, L"ActFrLogin");
    return dialog;
}

// Does nothing when the child does not exist. Callers rely on that to clear a child code before
// they create a new frame under it, without testing first.
void DestroyChild(uint32_t frame, uint32_t code) {
    if (const uint32_t child = ActfrloginChild(frame, code))
        FrameDestroy(child);
}

void ShowMotd(uint32_t frame, bool show) {
    if (const uint32_t motd = ActfrloginChild(frame, ACT_FR_LOGIN_CHILD_MOTD))
        FrameShow(motd, show ? 1 : 0);
}

// May be called repeatedly: once the message of the day exists, later calls return at once.
// Creation calls it, and so does each finished data file.
void EnsureMotd(uint32_t frame) {
    if (ActfrloginChild(frame, ACT_FR_LOGIN_CHILD_MOTD))
        return;
    const uint32_t motd = FrameCreate(frame, 0, ACT_FR_LOGIN_CHILD_MOTD, ActMotdProc, nullptr, L"Motd");
    // While the second factor dialog is up the login dialog is hidden, so a message of the day
    // created in that time starts hidden too. ShowLoginDialog brings it back later.
    if (ActfrloginChild(frame, ACT_FR_LOGIN_CHILD_SECOND_FACTOR))
        FrameShow(motd, 0);
}

// The login dialog is created once with the screen and afterwards only hidden and shown, so its
// absence here is an error. Code that can run before it exists uses GetDialog and tests the
// result.
uint32_t LoginDialog(uint32_t frame) {
    const uint32_t login = GetDialog(frame, ACT_FR_LOGIN_DLG_LOGIN);
    ASSERT_TEXT(login, "GetDialog(frame, DLG_LOGIN)");
    return login;
}

// The common way back to the login prompt after a cancel, a logout or a closed dialog. It undoes
// both hiding and disabling before it sets the focus, so the caller need not know in which state
// the dialog was left.
void ShowLoginDialog(uint32_t frame) {
    const uint32_t login = LoginDialog(frame);
    FrameShow(login, 1);
    FrameEnable(login, 1);
    FrameSetFocus(login);
    ShowMotd(frame, true);
}

void HideLoginDialog(uint32_t frame) {
    FrameShow(LoginDialog(frame), 0);
    ShowMotd(frame, false);
}

// The last step of a login, reached when no matrix card is wanted or when its answer was accepted.
// The screen is disabled before the parent is told, so no further input starts a second step while
// the parent takes over.
void NotifyDone(uint32_t frame, ActfrloginInstance* instance) {
    FrameEnable(frame, 0);
    // The parent receives the address of this pointer, not of the reply. Keeping the pointer in
    // the instance lets both levels live as long as the screen; a local would be gone on return.
    instance->replyPtr = &instance->reply;
    FrameNotifyParent(frame, ACT_FR_LOGIN_NOTIFY_COMPLETE, &instance->replyPtr, nullptr);
}

// Runs after the agreement. A reply without extra data finishes the login at once; otherwise the
// first twelve bytes of extra are read as three cell numbers, and the card is opened only if each
// of them is in range.
void CheckMatrixCard(uint32_t frame, ActfrloginInstance* instance) {
    if (!instance->reply.hasExtra) {
        NotifyDone(frame, instance);
        return;
    }
    HideLoginDialog(frame);
    uint32_t cells[MATRIX_CELLS];
    memcpy(cells, instance->reply.extra, sizeof(cells));
    for (uint32_t cell : cells) {
        if (cell >= MATRIX_CELL_LIMIT) {
            // The server asked for a cell the card does not have: the step
            // fails as a refused answer would.
            LogMsgA(LOG_DIAGNOSTIC, "Matrix card cell %u out of range", cell);
            // The error dialog is given a record that holds only a code. A refused answer from the
            // server also starts with its code, so both cases end in the same error dialog, and
            // its OK button logs out.
            const uint32_t record = MATRIX_BAD_CELL_CODE;
            DestroyChild(frame, ACT_FR_LOGIN_CHILD_ERROR);
            UiErrorCreateFromRecord(frame, ACT_FR_LOGIN_CHILD_ERROR, ACT_FR_LOGIN_ERROR_KIND_MATRIX, &record,
                                    sizeof(record));
            return;
        }
    }
    // cells is a local array, so the card dialog must copy the three numbers during creation.
    OpenDialog(frame, ACT_FR_LOGIN_DLG_MATRIX_CARD, cells);
}

// Runs after the mail check and always leads on: either the agreement dialog opens, whose
// acceptance calls CheckMatrixCard, or CheckMatrixCard is called directly. A territory that is
// unknown or outside the table asks for no agreement. For territory 0, whose version is 17, a
// reply with byteValue 16 opens the dialog and one with 17 does not.
void CheckEula(uint32_t frame, ActfrloginInstance* instance) {
    const uint32_t territory = GcApiGetAccountTerritory();
    if (territory != (uint32_t)-1 && territory < CONST_EULA_TERRITORIES) {
        if (ActFrLoginEulaWanted(ActFrLoginEulaVersion(territory), instance->reply.byteValue)) {
            HideLoginDialog(frame);
            // The territory number itself travels in the pointer, so territory 0 arrives as a null
            // pointer and must not be read as a missing value.
            OpenDialog(frame, ACT_FR_LOGIN_DLG_EULA, reinterpret_cast<void*>((uintptr_t)territory));
            return;
        }
    }
    CheckMatrixCard(frame, instance);
}

// Closes the given dialog, ends the session at the server and returns to the login prompt. It is
// often called from a notification of that same dialog, so data reached through notify.param has
// to be copied before this call.
void Logout(uint32_t frame, uint32_t code) {
    DestroyChild(frame, code);
    GcApiLogout();
    ShowLoginDialog(frame);
}

// Brings the rating frames in line with the region, from the server's territory if known and else
// from the local one. The three frames are made and removed together, and only the mark remembers
// its region. If the screen began with local region 1, a server value of 1 changes nothing, while
// 2 removes all three.
void UpdateRating(uint32_t frame, ActfrloginInstance* instance) {
    const uint32_t region = ActFrLoginRegion(instance->authTerritory, instance->localRegion);
    const uint32_t old = ActfrloginChild(frame, ACT_FR_LOGIN_CHILD_RATING);
    if (old && FrameGetUserData(old) == region)
        return;
    DestroyChild(frame, ACT_FR_LOGIN_CHILD_RATING);
    DestroyChild(frame, ACT_FR_LOGIN_CHILD_RATING_REASON);
    DestroyChild(frame, ACT_FR_LOGIN_CHILD_RATING_TEXT);
    if (region == KOREA) {
        wchar_t path[3];
        // When the art cannot be resolved or loaded, list stays null. The frames are still
        // created, without pictures, so the rating text and the region mark do not depend on the
        // art.
        HFrameImageList list = nullptr;
        if (FileIdToPath(ACT_FR_LOGIN_FILE_RATING_ART, path))
            list = FrameImageListLoad(0, RATING_TEXTURE_OP, RATING_STAGE_FLAGS, RATING_CELL_DIMS, RATING_ART_DIMS,
                                      path, RATING_CELLS);
        const uint32_t reason =
            FrameCreate(frame, 0, ACT_FR_LOGIN_CHILD_RATING_REASON, CtlImgProc, nullptr, L"RatingKoreaReason");
        FrameSubclass(reason, ActRatingBorderProc, 0);
        if (list) {
            // The sheet's left part, from the list's page: the page is the
            // whole sheet, so its texture coordinates are the sheet's.
            FramePoint uvSize, uvPos;
            HGrMaterial material = FrameImageListGetImage(list, 0, &uvSize, &uvPos);
            // The panel is 167 by 128 and takes 167 / 256, about 0.652, of the sheet's width and
            // its full height. The material handle is closed right after being handed over.
            CtlImgSetImage(reason, material, {RATING_REASON_WIDTH, (float)RATING_ART_DIMS.height},
                           {RATING_REASON_WIDTH / (float)RATING_ART_DIMS.width, 1.0f}, {0.0f, 0.0f});
            HandleCloseSafe(material);
        }
        const CtlImageListRecord mark = {list, RATING_MARK_CELL};
        const uint32_t rating = FrameCreate(frame, 0, ACT_FR_LOGIN_CHILD_RATING, CtlImageListProc,
                                            list ? const_cast<CtlImageListRecord*>(&mark) : nullptr, L"RatingKorea");
        // The test at the top compares against this value. Without it each server hello would
        // rebuild the frames.
        FrameSetUserData(rating, region);
        HandleCloseSafe(list);  // the picture keeps its own reference
        const uint32_t text = FrameCreate(frame, RATING_STYLE_TEXT, ACT_FR_LOGIN_CHILD_RATING_TEXT, UiCtlTextProc,
                                          nullptr, L"RatingKoreaTxt");
        CtlTextSetCodedText(text, TextEncodeId(ACT_FR_LOGIN_TEXT_RATING));
        FrameSendMessage(text, CTLTEXT_MSG_SET_EFFECTS, reinterpret_cast<void*>(RATING_TEXT_EFFECTS), nullptr);
        FrameSetTextStyle(text, RATING_TEXT_STYLE);
    }
    FrameApplyForm(frame, L"ActFrLogin");
}

void ActfrloginCreate(const FrameMsgHdr* hdr, void* param) {
    const uint32_t frame = hdr->frameId;
    // The braces zero every field. The matching release is a plain MemFree without a destructor
    // call, so the fields must stay types that need no destruction.
    auto* instance = new (MEM_ALLOC(sizeof(ActfrloginInstance), 0)) ActfrloginInstance{};
    *hdr->param = instance;
    const uint32_t hide = FrameCreate(frame, 0, ACT_FR_LOGIN_CHILD_HIDE_UI, UiCtlHideUiProc, nullptr, L"HideUi");
    FrameSubclass(hide, UiCtlHighlightProc, HIGHLIGHT_HIDE_UI);
    // Restores the stored choice into the control; the hide control's notifications write it back
    // in ActfrloginOnNotify.
    if (PrefGetFlag(ACT_FR_LOGIN_PREF_FLAG_HIDE_UI))
        FrameSendMessage(hide, UI_CTL_STATE_MSG_VALUE, reinterpret_cast<void*>((uintptr_t)1), nullptr);
    // The creation parameter points to a pointer to the account name, hence the double step.
    // Without a parameter the login dialog is opened with a null name.
    const wchar_t* account = param ? *static_cast<const wchar_t* const*>(param) : nullptr;
    OpenDialog(frame, ACT_FR_LOGIN_DLG_LOGIN, const_cast<wchar_t*>(account));
    const uint32_t options =
        FrameCreate(frame, STYLES_OPTIONS, ACT_FR_LOGIN_CHILD_OPTIONS, UiCtlBtnProc, nullptr, L"OptionsBtn");
    CtlBtnSetCodedText(options, TextEncodeId(TEXT_OPTIONS));
    const uint32_t bar = FrameCreate(frame, 0, ACT_FR_LOGIN_CHILD_BOTTOM_BAR, ActBottomBarProc, nullptr, L"BottomBar");
    FrameSetLayer(bar, -1);
    // Both region sources must be filled before UpdateRating below, which reads them through
    // ActFrLoginRegion.
    instance->authTerritory = ActfrloginAuthTerritory();
    instance->localRegion = LocalRegion();
    FrameRegisterBroadcast(frame, FRAME_MSG_EVENT_MESSAGE);
    UpdateRating(frame, instance);
    instance->emailStatus = 0;
    ShowLoginDialog(frame);
    EnsureMotd(frame);
    FrameApplyForm(frame, L"ActFrLogin");
    FrameRegisterBroadcast(frame, FRAME_MSG_LANGUAGE);
}

void ActfrloginOnLoginNotify(uint32_t frame, ActfrloginInstance* instance, const FrameMsgNotify& notify) {
    switch (notify.notifyId) {
    case ACT_DLG_LOGIN_NOTIFY_LOGGED_IN: {
        const auto* success = static_cast<const ActDlgLoginSuccess*>(notify.param);
        if (!success || !success->reply)
            return;
        // The reply belongs to the notification, while the agreement and the matrix card come
        // later and need it, so it is copied here.
        memcpy(&instance->reply, success->reply, REPLY_BYTES);
        instance->emailStatus = success->emailStatus;
        instance->continueAfterInfo = false;
        DestroyChild(frame, ACT_FR_LOGIN_CHILD_SECOND_FACTOR);
        // With these two mail states the login pauses at the validation dialog. That dialog's
        // answer decides whether it goes on to the agreement, changes the address or logs out.
        if (success->emailStatus == NET_MAIL_VALIDATION_REJECTED ||
            success->emailStatus == NET_MAIL_VALIDATION_RETURNED) {
            FrameShow(LoginDialog(frame), 0);
            OpenDialog(frame, ACT_FR_LOGIN_DLG_VALIDATION_ERROR, const_cast<ActDlgLoginSuccess*>(success));
            return;
        }
        CheckEula(frame, instance);
        return;
    }
    case ACT_DLG_LOGIN_NOTIFY_CREATE:
        // The parent gets the region number in the pointer itself, not an address.
        FrameNotifyParent(frame, ACT_FR_LOGIN_NOTIFY_CREATE_ACCOUNT,
                          reinterpret_cast<void*>(
                              (uintptr_t)ActFrLoginRegion(instance->authTerritory, instance->localRegion)),
                          nullptr);
        return;
    case ACT_FR_LOGIN_NOTIFY_ACCOUNT_DIALOG:
        FrameNotifyParent(frame, ACT_FR_LOGIN_NOTIFY_ACCOUNT_DIALOG, nullptr, nullptr);
        return;
    case NOTIFY_CHOOSE_GAME_ACCOUNT:
        HideLoginDialog(frame);
        DestroyChild(frame, ACT_FR_LOGIN_CHILD_SECOND_FACTOR);
        OpenDialog(frame, ACT_FR_LOGIN_DLG_CHOOSE_ACCOUNT, nullptr);
        return;
    case ACT_DLG_LOGIN_NOTIFY_SECOND_FACTOR:
        HideLoginDialog(frame);
        // The request can be reported again while the dialog is open. The test keeps the existing
        // dialog and avoids the assertion in OpenDialog.
        if (!ActfrloginChild(frame, ACT_FR_LOGIN_CHILD_SECOND_FACTOR))
            OpenDialog(frame, ACT_FR_LOGIN_DLG_SECOND_FACTOR, notify.param);
        return;
    default:
        return;
    }
}

void ShowInfo(uint32_t frame, const CodedString* text) {
    DestroyChild(frame, ACT_FR_LOGIN_CHILD_INFO);
    UiErrorCreateDialog(frame, ACT_FR_LOGIN_CHILD_INFO, text, true, false);
}

// Routes a child's notification by its child code, then by its kind. The small numbers are private
// to each child: 6 is acceptance from the agreement but cancel from the second factor. True means
// handled; false lets ActFrLoginProc pass the message to the default procedure.
bool ActfrloginOnNotify(uint32_t frame, ActfrloginInstance* instance, const FrameMsgNotify& notify) {
    const uint32_t kind = notify.notifyId;
    switch (notify.childCode) {
    case ACT_FR_LOGIN_CHILD_HIDE_UI:
        if (kind == 7 || kind == 8) {
            PrefSetFlag(ACT_FR_LOGIN_PREF_FLAG_HIDE_UI, kind == 7 ? 1 : 0);
            return true;
        }
        return false;
    case ACT_FR_LOGIN_CHILD_OPTIONS:
        if (kind == CTL_BTN_NOTIFY_CLICKED) {
            FrameBroadcastMessage(UI_MSG_OPTIONS_KEY, nullptr, nullptr);
            return true;
        }
        return false;
    case ACT_FR_LOGIN_CHILD_INFO:
        if (kind == UI_ERROR_NOTIFY_OK) {
            // The information dialog closes itself. After the validation
            // mail the login is still open at the server: it goes on with
            // the agreement. After an e-mail change it has been logged out.
            const bool goOn = instance->continueAfterInfo;
            instance->continueAfterInfo = false;
            if (goOn && instance->reply.error == 0 && instance->reply.accountName[0])
                CheckEula(frame, instance);
            return true;
        }
        return false;
    case ACT_FR_LOGIN_CHILD_ERROR:
        if (kind == UI_ERROR_NOTIFY_OK) {
            DestroyChild(frame, ACT_FR_LOGIN_CHILD_ERROR);
            // After a cell out of range no card was opened, and the destroy inside Logout then
            // does nothing. After a refused answer it closes the card.
            Logout(frame, ACT_FR_LOGIN_CHILD_MATRIX_CARD);
            return true;
        }
        return false;
    case ACT_FR_LOGIN_CHILD_EULA:
        if (kind == 6) {
            // Only the low eight bits are sent: 17 goes out as 17. The parameter is a number
            // carried in the pointer.
            GcApiSendLoginOption((uint32_t)(uintptr_t)notify.param & 0xFF);
            DestroyChild(frame, ACT_FR_LOGIN_CHILD_EULA);
            CheckMatrixCard(frame, instance);
            return true;
        }
        if (kind == 7) {
            Logout(frame, ACT_FR_LOGIN_CHILD_EULA);
            return true;
        }
        return false;
    case ACT_FR_LOGIN_CHILD_LOGIN:
        ActfrloginOnLoginNotify(frame, instance, notify);
        return true;
    case ACT_FR_LOGIN_CHILD_MATRIX_CARD:
        if (kind == ACT_MATRIX_CARD_NOTIFY_ANSWER) {
            GcApiSubmitMatrixCard(static_cast<const wchar_t*>(notify.param));
            // The card stays disabled until OnMatrixResult enables it again, so a second answer
            // cannot be submitted while the first is pending.
            FrameEnable(notify.frameId, 0);
            return true;
        }
        if (kind == ACT_MATRIX_CARD_NOTIFY_CANCEL) {
            Logout(frame, ACT_FR_LOGIN_CHILD_MATRIX_CARD);
            return true;
        }
        return false;
    case ACT_FR_LOGIN_CHILD_RENAME:
        if (kind == 6) {
            // The names are copied before Logout destroys the dialog that sent them. Without a
            // parameter both stay empty, and the forced terminators at index 63 bound names that
            // fill their arrays.
            ActFrLoginEmailChange change = {};
            if (notify.param)
                memcpy(&change, notify.param, sizeof(change));
            change.oldName[63] = 0;
            change.newName[63] = 0;
            Logout(frame, ACT_FR_LOGIN_CHILD_RENAME);
            FrameSendMessage(LoginDialog(frame), ACT_DLG_LOGIN_MSG_CLEAR, nullptr, nullptr);
            memset(&instance->reply, 0, sizeof(instance->reply));
            instance->continueAfterInfo = false;
            ShowInfo(frame, TextEncode(ACT_FR_LOGIN_TEXT_EMAIL_CHANGED,
                                       {{TEXT_PARAM_STR1, change.oldName}, {TEXT_PARAM_STR1 + 1, change.newName}}));
            return true;
        }
        if (kind == 7) {
            Logout(frame, ACT_FR_LOGIN_CHILD_RENAME);
            return true;
        }
        return false;
    case ACT_FR_LOGIN_CHILD_VALIDATION_ERROR:
        switch (kind) {
        case 6:
            DestroyChild(frame, ACT_FR_LOGIN_CHILD_VALIDATION_ERROR);
            HideLoginDialog(frame);
            OpenDialog(frame, ACT_FR_LOGIN_DLG_RENAME, nullptr);
            return true;
        case 7:
            Logout(frame, ACT_FR_LOGIN_CHILD_VALIDATION_ERROR);
            return true;
        case 8:
            DestroyChild(frame, ACT_FR_LOGIN_CHILD_VALIDATION_ERROR);
            CheckEula(frame, instance);
            return true;
        case 9: {
            // The mail has been sent; the reply is kept, and closing the
            // information goes on with the agreement.
            DestroyChild(frame, ACT_FR_LOGIN_CHILD_VALIDATION_ERROR);
            ShowLoginDialog(frame);
            wchar_t name[64];
            // wcsncpy writes no terminator when the source has 63 or more characters, so the last
            // element is set by hand.
            wcsncpy(name, instance->reply.accountName, 63);
            name[63] = 0;
            ShowInfo(frame, TextEncode(ACT_FR_LOGIN_TEXT_VALIDATION_SENT, {{TEXT_PARAM_STR1, name}}));
            // Set only now that the information dialog is up. Its OK button then starts CheckEula,
            // which hides the login dialog again if an agreement or a card is wanted.
            instance->continueAfterInfo = true;
            return true;
        }
        default:
            return false;
        }
    case ACT_FR_LOGIN_CHILD_CHOOSE_ACCOUNT:
        if (kind == 6) {
            // The account name comes through the notification and is used before the dialog is
            // destroyed. The login transaction stays open, so the login dialog returns to wait for
            // its result.
            GcApiSelectGameAccount(static_cast<const wchar_t*>(notify.param));
            DestroyChild(frame, ACT_FR_LOGIN_CHILD_CHOOSE_ACCOUNT);
            ShowLoginDialog(frame);
            return true;
        }
        if (kind == 7) {
            DestroyChild(frame, ACT_FR_LOGIN_CHILD_CHOOSE_ACCOUNT);
            // The login has not completed at this point, so the pending transaction is cancelled
            // instead of logging out.
            GcApiCancelTransaction(ACTFRLOGIN_TRANSACTION_LOGIN);
            ShowLoginDialog(frame);
            return true;
        }
        return false;
    case ACT_FR_LOGIN_CHILD_SECOND_FACTOR:
        if (kind == 6) {
            DestroyChild(frame, ACT_FR_LOGIN_CHILD_SECOND_FACTOR);
            GcApiCancelTransaction(ACTFRLOGIN_TRANSACTION_LOGIN);
            ShowLoginDialog(frame);
            return true;
        }
        return false;
    default:
        return false;
    }
}

void OnMatrixResult(uint32_t frame, ActfrloginInstance* instance, uint32_t code, const void* record, uint32_t bytes) {
    const uint32_t card = ActfrloginChild(frame, ACT_FR_LOGIN_CHILD_MATRIX_CARD);
    // Enabled on failure as well as on success, undoing the disable made when the answer was sent.
    if (card)
        FrameEnable(card, 1);
    if (code == 0) {
        DestroyChild(frame, ACT_FR_LOGIN_CHILD_MATRIX_CARD);
        NotifyDone(frame, instance);
        return;
    }
    DestroyChild(frame, ACT_FR_LOGIN_CHILD_ERROR);
    UiErrorCreateFromRecord(frame, ACT_FR_LOGIN_CHILD_ERROR, ACT_FR_LOGIN_ERROR_KIND_MATRIX, record, bytes);
}

// Handles the broadcasts the screen registered for on creation. The first four bytes of the data
// are read as a number: the territory for a server hello, the result code for the matrix card.
// Other codes are ignored here.
void OnEvent(uint32_t frame, ActfrloginInstance* instance, const FrameMsgEventMessage& message) {
    uint32_t value = 0;
    if (message.data && message.bytes >= sizeof(uint32_t))
        memcpy(&value, message.data, sizeof(value));
    switch (message.code) {
    case GC_CODE_SERVER_HELLO:
        instance->authTerritory = (int32_t)value;
        UpdateRating(frame, instance);
        break;
    case GC_CODE_DATA_FILE_DONE:
        // A finished data file gives another chance to create the message of the day if it is
        // missing.
        EnsureMotd(frame);
        FrameApplyForm(frame, L"ActFrLogin");
        break;
    case GC_RESULT_STORE_LOGIN_SCREEN:
        OnMatrixResult(frame, instance, value, message.data, message.bytes);
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------
// The re-authentication dialog.

constexpr uint32_t AUTH_TEXT_TITLE = 343;
constexpr uint32_t AUTH_TEXT_LOGIN = 344;
constexpr uint32_t AUTH_TEXT_CANCEL = 345;
constexpr uint32_t AUTH_STYLES_LOGIN = 0x224002;
constexpr uint32_t AUTH_STYLES_CANCEL = 0x222000;
constexpr uint32_t AUTH_CLASS_FLAGS = 0x30;
constexpr uint32_t AUTH_ERROR_KIND = 14;
constexpr uint32_t ACTFRLOGIN_CODE_CANCELLED = 1;
constexpr uint32_t ACTFRLOGIN_CODE_LOGGED_OUT = 8;
constexpr uint32_t CODE_FOCUS = 11;
constexpr uint32_t ACTFRLOGIN_CODE_SHOWN_AS_247 = 3039;

// Writing through a volatile pointer keeps the compiler from dropping the zeroes as dead stores,
// which it could do for a buffer that is not read again.
void ActfrloginWipeWide(wchar_t* text, size_t chars) {
    volatile wchar_t* p = text;
    for (size_t i = 0; i < chars; ++i)
        p[i] = 0;
}

void AuthCreate(uint32_t frame) {
    const uint32_t title = FrameCreate(frame, 0, ACT_DLG_AUTH_CHILD_TITLE, UiCtlTextProc, nullptr, L"TxtTitle");
    CtlTextSetCodedText(title, TextEncodeId(AUTH_TEXT_TITLE));
    FrameSetTextStyle(title, 1);
    wchar_t account[LOGIN_ACCOUNT_CHARS];
    // Gives the page an empty name if the call writes nothing.
    account[0] = 0;
    GcApiGetAccountName(account, LOGIN_ACCOUNT_CHARS);
    ActCtlLoginCreate create = {account};
    FrameCreate(frame, ACT_CTL_LOGIN_STYLE_ACCOUNT_FIXED | ACT_CTL_LOGIN_STYLE_NO_REMEMBER, ACT_DLG_AUTH_CHILD_LOGIN,
                ActCtlLoginPageProc, &create, L"CtlLogin");
    const uint32_t login =
        FrameCreate(frame, AUTH_STYLES_LOGIN, ACT_DLG_AUTH_CHILD_BTN_LOGIN, UiCtlBtnProc, nullptr, L"BtnLogin");
    CtlBtnSetCodedText(login, TextEncodeId(AUTH_TEXT_LOGIN));
    // The page is created before this button, so a readiness change during its creation would find
    // no button to enable. The first state is therefore asked for directly; later ones come as
    // ACT_CTL_LOGIN_NOTIFY_READY.
    FrameEnable(login, ActCtlLoginIsReady(FrameGetChild(frame, ACT_DLG_AUTH_CHILD_LOGIN)) ? 1 : 0);
    const uint32_t cancel =
        FrameCreate(frame, AUTH_STYLES_CANCEL, ACT_DLG_AUTH_CHILD_BTN_CANCEL, UiCtlBtnProc, nullptr, L"BtnCancel");
    CtlBtnSetCodedText(cancel, TextEncodeId(AUTH_TEXT_CANCEL));
    FrameApplyForm(frame, L"ActDlgAuth");
}

void AuthError(uint32_t frame, uint32_t code, GcLoginResult* reply, uint32_t bytes) {
    DestroyChild(frame, code);
    UiErrorCreateFromRecord(frame, code, AUTH_ERROR_KIND, reply, bytes);
}

// Ends one attempt started by the login button. It removes the wait dialog and the registration
// made there, so a new click has to register again. On success the dialog stays disabled and the
// parent is told; on an error it stays disabled until the error is confirmed.
void AuthResult(uint32_t frame, const FrameMsgEventMessage& message) {
    DestroyChild(frame, ACT_DLG_AUTH_CHILD_NET_WAIT);
    FrameUnregisterBroadcast(frame, FRAME_MSG_EVENT_MESSAGE);
    GcLoginResult reply = {};
    // Clamped to the size of the local reply. A longer message is cut, and a shorter one leaves
    // the remaining fields zero.
    const uint32_t bytes = message.bytes < sizeof(reply) ? message.bytes : (uint32_t)sizeof(reply);
    if (message.data && bytes)
        memcpy(&reply, message.data, bytes);
    const uint32_t code = bytes >= sizeof(uint32_t) ? reply.error : 0;
    switch (code) {
    case 0:
        MissionCliResetChapterMasks();
        FrameNotifyParent(frame, ACT_DLG_AUTH_NOTIFY_DONE, nullptr, nullptr);
        return;
    case ACTFRLOGIN_CODE_CANCELLED:
        FrameEnable(frame, 1);
        return;
    case ACTFRLOGIN_CODE_LOGGED_OUT:
        GcApiLogout();
        AuthError(frame, ACT_DLG_AUTH_CHILD_ERROR, &reply, bytes);
        return;
    case CODE_FOCUS:
        AuthError(frame, ACT_DLG_AUTH_CHILD_ERROR_FOCUS, &reply, bytes);
        return;
    case ACTFRLOGIN_CODE_SHOWN_AS_247:
        // The code inside the reply is replaced because the error dialog is built from that
        // record. The separate child code lets AuthNotify leave the focus alone for this error.
        reply.error = ACT_DLG_LOGIN_CODE_SHOWN_FOR_3039;
        AuthError(frame, ACT_DLG_AUTH_CHILD_ERROR_ALT, &reply, bytes);
        return;
    default:
        AuthError(frame, ACT_DLG_AUTH_CHILD_ERROR, &reply, bytes);
        return;
    }
}

bool AuthNotify(uint32_t frame, const FrameMsgNotify& notify) {
    switch (notify.childCode) {
    case ACT_DLG_AUTH_CHILD_LOGIN:
        if (notify.notifyId == ACT_CTL_LOGIN_NOTIFY_READY) {
            FrameEnable(ActfrloginChild(frame, ACT_DLG_AUTH_CHILD_BTN_LOGIN), notify.param ? 1 : 0);
            return true;
        }
        return false;
    case ACT_DLG_AUTH_CHILD_BTN_LOGIN:
        if (notify.notifyId == CTL_BTN_NOTIFY_CLICKED) {
            LoginData data;
            // The page fills data in place while the message is sent, so it is complete when the
            // call returns.
            FrameSendMessage(ActfrloginChild(frame, ACT_DLG_AUTH_CHILD_LOGIN), LOGIN_MSG_GET_DATA, &data, nullptr);
            DestroyChild(frame, ACT_DLG_AUTH_CHILD_NET_WAIT);
            FrameCreate(frame, 0, ACT_DLG_AUTH_CHILD_NET_WAIT, DlgNetCancelProc, nullptr, nullptr);
            // Registered before GcApiLogin is called, so that even a result delivered at once
            // reaches AuthResult.
            FrameRegisterBroadcast(frame, FRAME_MSG_EVENT_MESSAGE);
            FrameEnable(frame, 0);
            GcApiLogin(data.account, data.password, nullptr);
            // GcApiLogin has returned by now, so the local copy of the password is cleared before
            // the stack is reused. It must stay after the call, which reads the same buffer.
            ActfrloginWipeWide(data.password, LOGIN_PASSWORD_CHARS);
            return true;
        }
        return false;
    case ACT_DLG_AUTH_CHILD_BTN_CANCEL:
        if (notify.notifyId == CTL_BTN_NOTIFY_CLICKED) {
            FrameNotifyParent(frame, ACT_DLG_AUTH_NOTIFY_CANCELLED, nullptr, nullptr);
            return true;
        }
        return false;
    case ACT_DLG_AUTH_CHILD_NET_WAIT:
        if (notify.notifyId == DLG_NET_CANCEL_NOTIFY_CANCEL) {
            GcApiCancelTransaction(ACTFRLOGIN_TRANSACTION_LOGIN);
            // The wait dialog is only disabled, which prevents a second cancel. AuthResult
            // destroys it when the result of the attempt arrives.
            FrameEnable(notify.frameId, 0);
            return true;
        }
        return false;
    case ACT_DLG_AUTH_CHILD_ERROR_FOCUS:
    case ACT_DLG_AUTH_CHILD_ERROR:
    case ACT_DLG_AUTH_CHILD_ERROR_ALT:
        if (notify.notifyId == UI_ERROR_NOTIFY_OK) {
            FrameDestroy(notify.frameId);
            // The dialog was left disabled by the attempt, so it is enabled before a focus message
            // is sent to the login page.
            FrameEnable(frame, 1);
            if (notify.childCode == ACT_DLG_AUTH_CHILD_ERROR_FOCUS)
                FrameSendMessage(ActfrloginChild(frame, ACT_DLG_AUTH_CHILD_LOGIN), LOGIN_MSG_FOCUS, nullptr, nullptr);
            else if (notify.childCode == ACT_DLG_AUTH_CHILD_ERROR)
                FrameSendMessage(ActfrloginChild(frame, ACT_DLG_AUTH_CHILD_LOGIN), LOGIN_MSG_FOCUS_ACCOUNT, nullptr, nullptr);
            return true;
        }
        return false;
    default:
        return false;
    }
}

}  // namespace

uint32_t ActFrLoginEulaVersion(uint32_t territory) {
    // The agreement tables' second field counts their files; the versions
    // live here, by territory.
    static const uint32_t VERSIONS[CONST_EULA_TERRITORIES] = {17, 1, 23, 10, 0, 0, 0};
    return territory < CONST_EULA_TERRITORIES ? VERSIONS[territory] : 0;
}

// Only -1 stands for unknown. A server value of 0 is a real answer and wins over a local region of
// 1.
uint32_t ActFrLoginRegion(int32_t authTerritory, uint32_t localRegion) {
    return authTerritory == -1 ? localRegion : (uint32_t)authTerritory;
}

// Any difference counts, not just an older version: with 17 current, both 16 and 18 ask again. A
// current version of 0 never asks.
bool ActFrLoginEulaWanted(uint32_t rowVersion, uint32_t acceptedVersion) {
    return rowVersion != 0 && rowVersion != acceptedVersion;
}

void ActFrLoginSetTestHooks(const ActFrLoginTestHooks* hooks) {
    s_actfrloginHooks = hooks;
}

// A null password is sent as an empty string, so the receiver always gets a pointer. Nothing
// happens if the login dialog does not exist.
void ActFrLoginSubmitStored(uint32_t loginFrame, const wchar_t* password) {
    if (const uint32_t login = GetDialog(loginFrame, ACT_FR_LOGIN_DLG_LOGIN))
        FrameSendMessage(login, ACT_DLG_LOGIN_MSG_SUBMIT, const_cast<wchar_t*>(password ? password : L""), nullptr);
}

int ActFrLoginProc(const FrameMsgHdr* hdr, void* param, void* out) {
    const uint32_t id = hdr->frameId;
    // The instance is null before creation and after destruction, so the cases that use it test it
    // first.
    auto* instance = hdr->param ? static_cast<ActfrloginInstance*>(*hdr->param) : nullptr;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INFO:
        *static_cast<FrameMsgClassInfo*>(param)->baseProc = CtlDefDlgProc;
        break;
    case FRAME_MSG_CREATE:
        ActfrloginCreate(hdr, param);
        return 1;
    case FRAME_MSG_DESTROY:
        if (instance) {
            MemFree(instance);
            *hdr->param = nullptr;
        }
        break;
    case FRAME_MSG_SHOW: {
        // The default handling runs first so that FrameIsShown below reports the new state. A show
        // message may also come before the login dialog has been created, hence the second test.
        const int result = FrameDefProc(hdr, param, out);
        if (FrameIsShown(id) && GetDialog(id, ACT_FR_LOGIN_DLG_LOGIN))
            ShowLoginDialog(id);
        return result;
    }
    case FRAME_MSG_NOTIFY:
        if (instance && ActfrloginOnNotify(id, instance, *static_cast<const FrameMsgNotify*>(param)))
            return 1;
        break;
    case FRAME_MSG_LANGUAGE:
        FrameInvalidate(id);
        break;
    case FRAME_MSG_EVENT_MESSAGE:
        if (instance)
            OnEvent(id, instance, *static_cast<const FrameMsgEventMessage*>(param));
        break;
    case FRAME_MSG_PAINT:
        PaintLogo(id, *static_cast<const FrameMsgPaint*>(param));
        break;
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}

// Keeps no instance of its own: the progress of an attempt shows in its child frames, the enabled
// state and the broadcast registration.
int ActDlgAuthProc(const FrameMsgHdr* hdr, void* param, void* out) {
    const uint32_t id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INFO: {
        auto* info = static_cast<FrameMsgClassInfo*>(param);
        *info->baseProc = CtlDefDlgProc;
        *info->styles |= AUTH_CLASS_FLAGS;
        break;
    }
    case FRAME_MSG_CREATE:
        AuthCreate(id);
        return 1;
    case FRAME_MSG_NOTIFY:
        if (AuthNotify(id, *static_cast<const FrameMsgNotify*>(param)))
            return 1;
        break;
    case FRAME_MSG_EVENT_MESSAGE: {
        const auto& message = *static_cast<const FrameMsgEventMessage*>(param);
        // The registration is for event messages in general, so results of other requests arrive
        // here too and must not end the attempt.
        if (message.code == GC_RESULT_LOGIN)
            AuthResult(id, message);
        break;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}

// Added on top of the reason panel's own procedure. It draws the border and then passes the paint
// message on, so the picture is still drawn by the panel.
int ActRatingBorderProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_PAINT: {
        const auto* paint = static_cast<const FrameMsgPaint*>(param);
        if (!(paint->layers & (1u << RATING_BORDER_LAYER)) || !FrameIsShown(hdr->frameId))
            break;
        wchar_t path[3];
        if (!FileIdToPath(ACT_FR_LOGIN_FILE_RATING_BORDER, path))
            break;
        const FrameRect& r = paint->frameRect;
        // The border reaches outside the frame. A panel from (0, 0) to (167, 128) gets a border
        // from (-3, -12) to (170, 133): 3 on each side, 12 below and 5 above.
        const FrameRect border = {r.x0 - RATING_BORDER_GROWTH.left, r.y0 - RATING_BORDER_GROWTH.bottom,
                                  r.x1 + RATING_BORDER_GROWTH.right, r.y1 + RATING_BORDER_GROWTH.top};
        FrameAddArtNineSliceThirds(hdr->frameId, border, path, RATING_BORDER_DIMS, RATING_TEXTURE_OP,
                                   RATING_BORDER_STAGE_FLAGS, RATING_BORDER_LAYER, nullptr);
        break;
    }
    case FRAME_MSG_GET_INSETS:
        // The default runs first because it may write its own insets to out; the border's values
        // then replace them. Returning 1 here avoids a second default call that could overwrite
        // them.
        FrameDefProc(hdr, param, out);
        *static_cast<FrameInsets*>(out) = RATING_BORDER_INSETS;
        return 1;
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}
