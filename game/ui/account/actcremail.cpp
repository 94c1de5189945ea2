// The account-create frame's e-mail and password page: the two addresses
// and the two passwords, each with a state image and an error text that
// moves the focus to its field; the four rules run on every change.
#include <cstring>
#include <cwchar>
#include <new>

#include "base/os/osalloc.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctledit.h"
#include "engine/text/text.h"
#include "game/ui/account/actcreate.h"
#include "game/ui/account/actdlglogin.h"
#include "game/ui/account/actpageback.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/controls/uictlhighlight.h"
#include "net/gamelib/gmname.h"

namespace {

// Builds the e-mail and password page of account creation and judges what is typed into it.
// Creation makes the children from two tables; a change in one of the four edit boxes then
// re-reads the boxes, turns them into a bit mask with ActCrEmailCheckRules, and uses that mask to
// pick the state images and the valid or invalid notice to the parent. One rule index links a mask
// bit, a table row and the offsets of the image and error child codes, so their orders have to
// agree. Live pages share one image list, kept by a user count.
constexpr uint32_t ACT_CR_EMAIL_ADDRESS_CHARS = 64;
// Buffer size with the terminator: ActCrEmailReadEdit zeroes the last slot, so at most 100
// password characters reach the rules.
constexpr uint32_t ACT_CR_EMAIL_PASSWORD_CHARS = 101;
// Only fills the number in the password error text. The rule itself is decided by
// GmPasswordLengthOk, so a change there has to be repeated here or the text tells the player a
// wrong minimum.
constexpr uint32_t ACT_CR_EMAIL_PASSWORD_MIN_CHARS = 7;
constexpr uint32_t ACT_CR_EMAIL_TEXT_STYLE = 8;
constexpr uint32_t ACT_CR_EMAIL_STYLES_ERROR = 0x2000;
constexpr uint32_t ACT_CR_EMAIL_BACK_PARAMETER = 4;
constexpr int32_t ACT_CR_EMAIL_BORDER_LAYER = -1;
// The state images: four 32 x 32 cells of a 64 x 64 texture.
constexpr uint32_t ACT_CR_EMAIL_IMAGE_FILE = 157942;
constexpr uint32_t ACT_CR_EMAIL_IMAGE_OP = 7;
constexpr uint32_t ACT_CR_EMAIL_IMAGE_STAGE_FLAGS = 26;
constexpr uint32_t ACT_CR_EMAIL_IMAGE_CELLS = 4;

struct ActCrEmailTextRow {
    uint32_t code;
    const wchar_t* name;
    uint32_t textId;
    bool styled;  // text style 8
};
const ActCrEmailTextRow ACT_CR_EMAIL_TEXTS[] = {
    {ACT_CR_EMAIL_CHILD_EXPLAIN, L"EmailExplain", 31429, false},
    {ACT_CR_EMAIL_CHILD_POLICY_TEXT, L"EmailPolicyText", 54, true},
    {ACT_CR_EMAIL_CHILD_AGE_TEXT, L"EmailAgeText", 79267, true},
    {ACT_CR_EMAIL_CHILD_EMAIL_TEXT, L"EmailText", 55, false},
    {ACT_CR_EMAIL_CHILD_EMAIL_VERIFY_TEXT, L"EmailVerifyText", 56, false},
    {ACT_CR_EMAIL_CHILD_PASSWORD_TEXT, L"PasswordText", 172, false},
    {ACT_CR_EMAIL_CHILD_PASSWORD_VERIFY_TEXT, L"PasswordVerifyText", 57, false},
};

// Per rule: its edit box, state image and error text.
struct ActCrEmailRuleRow {
    uint32_t editCode;
    const wchar_t* editName;
    // Selects both the masked edit style and the longer character limit.
    bool password;
    const wchar_t* imageName;
    const wchar_t* errorName;
    uint32_t errorText;
};
// The row number is the rule index. Row 2 goes with mask bit 2, the child
// ACT_CR_EMAIL_CHILD_STATE_IMG_FIRST + 2 and the child ACT_CR_EMAIL_CHILD_ERROR_FIRST + 2; moving
// a row alone would show the result of one rule beside the box of another.
const ActCrEmailRuleRow ACT_CR_EMAIL_RULE_ROWS[ACT_CR_EMAIL_RULES] = {
    {ACT_CR_EMAIL_CHILD_EMAIL_EDIT, L"EmailEdit", false, L"ErrorEmailImg", L"ErrorEmail", 52},
    {ACT_CR_EMAIL_CHILD_EMAIL_VERIFY_EDIT, L"EmailVerifyEdit", false, L"ErrorEmailVerifyImg", L"ErrorEmailVerify",
     129},
    {ACT_CR_EMAIL_CHILD_PASSWORD_EDIT, L"PasswordEdit", true, L"ErrorPasswordImg", L"ErrorPassword", 297},
    {ACT_CR_EMAIL_CHILD_PASSWORD_VERIFY_EDIT, L"PasswordVerifyEdit", true, L"ErrorPasswordVerifyImg",
     L"ErrorPasswordVerify", 53},
};

// The class's image list, made for the first page and freed with the last.
HFrameImageList s_actCrEmailImages;
// Number of live pages. The step from 0 to 1 loads the list and the step from 1 to 0 closes it, so
// creation and destruction have to stay paired.
uint32_t s_actCrEmailImageUsers;

// One per page (the page's form places its children); its destruction
// releases the page's use of the class's image list.
struct ActCrEmailInstance {
    uint32_t frameId;
};

// The volatile pointer keeps the compiler from dropping these writes, which it may do for a buffer
// that is not read again.
void ActCrEmailWipe(wchar_t* text, size_t chars) {
    volatile wchar_t* p = text;
    for (size_t i = 0; i < chars; ++i)
        p[i] = 0;
}

const wchar_t* ActCrEmailOrEmpty(const wchar_t* text) {
    return text ? text : L"";
}

// A missing edit box reads as an empty string, because the buffer is emptied before the lookup.
// The size has to be at least 1, since chars - 1 indexes the last slot.
void ActCrEmailReadEdit(uint32_t page, uint32_t code, wchar_t* buffer, uint32_t chars) {
    buffer[0] = 0;
    if (const uint32_t edit = FrameGetChild(page, code))
        CtlEditGetText(edit, buffer, chars);
    buffer[chars - 1] = 0;
}

// Works from a fresh read of the four boxes and keeps no earlier result, so it can run after any
// change, in any order of typing.
void ActCrEmailRunRules(uint32_t page) {
    wchar_t email[ACT_CR_EMAIL_ADDRESS_CHARS], emailAgain[ACT_CR_EMAIL_ADDRESS_CHARS];
    wchar_t password[ACT_CR_EMAIL_PASSWORD_CHARS], passwordAgain[ACT_CR_EMAIL_PASSWORD_CHARS];
    ActCrEmailReadEdit(page, ACT_CR_EMAIL_CHILD_EMAIL_EDIT, email, ACT_CR_EMAIL_ADDRESS_CHARS);
    ActCrEmailReadEdit(page, ACT_CR_EMAIL_CHILD_EMAIL_VERIFY_EDIT, emailAgain, ACT_CR_EMAIL_ADDRESS_CHARS);
    ActCrEmailReadEdit(page, ACT_CR_EMAIL_CHILD_PASSWORD_EDIT, password, ACT_CR_EMAIL_PASSWORD_CHARS);
    ActCrEmailReadEdit(page, ACT_CR_EMAIL_CHILD_PASSWORD_VERIFY_EDIT, passwordAgain, ACT_CR_EMAIL_PASSWORD_CHARS);
    const uint32_t holds = ActCrEmailCheckRules(email, emailAgain, password, passwordAgain);
    // The mask is already computed, so the two password copies are no longer needed on the stack.
    ActCrEmailWipe(password, ACT_CR_EMAIL_PASSWORD_CHARS);
    ActCrEmailWipe(passwordAgain, ACT_CR_EMAIL_PASSWORD_CHARS);
    // With a mask of 5, bits 0 and 2 are set: rules 0 and 2 get the valid image, rules 1 and 3 the
    // invalid one. An image child that is not there is skipped.
    for (uint32_t rule = 0; rule < ACT_CR_EMAIL_RULES; ++rule) {
        if (const uint32_t image = FrameGetChild(page, ACT_CR_EMAIL_CHILD_STATE_IMG_FIRST + rule))
            CtlImageListSetImage(image, s_actCrEmailImages,
                                 (holds >> rule) & 1 ? (uint32_t)ACT_CR_EMAIL_IMAGE_VALID
                                                     : (uint32_t)ACT_CR_EMAIL_IMAGE_INVALID);
    }
    // Sent after each run, even when the verdict is the same as before, so the parent has to
    // accept repeated notices.
    FrameNotifyParent(page, holds == ACT_CR_EMAIL_RULES_ALL ? ACT_CR_EMAIL_NOTIFY_VALID : ACT_CR_EMAIL_NOTIFY_INVALID,
                      nullptr, nullptr);
}

uint32_t ActCrEmailMakeText(uint32_t page, uint32_t styles, uint32_t code, const wchar_t* name,
                            const CodedString* text, bool styled) {
    const uint32_t frame = FrameCreate(page, styles, code, UiCtlTextProc, nullptr, name);
    CtlTextSetCodedText(frame, text);
    if (styled)
        FrameSetTextStyle(frame, ACT_CR_EMAIL_TEXT_STYLE);
    return frame;
}

// The highlight border lets the mouse through.
int ActCrEmailBorderProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == FRAME_MSG_HIT_TEST_FRAME || hdr->msgId == FRAME_MSG_HIT_TEST_CLIENT)
        return 0;
    return FrameDefProc(hdr, param, out);
}

void ActCrEmailCreate(const FrameMsgHdr* hdr) {
    const uint32_t page = hdr->frameId;
    // The storage comes from MEM_ALLOC and the object is built in place, which is why
    // ActCrEmailDestroy calls the destructor and MemFree instead of using delete.
    auto* p = new (MEM_ALLOC(sizeof(ActCrEmailInstance), 0)) ActCrEmailInstance{page};
    *hdr->param = p;
    // The old count is tested, so only the first live page loads the list. If no path is found the
    // handle stays null, but the page is still counted and its destruction stays balanced.
    if (!s_actCrEmailImageUsers++) {
        wchar_t path[3];
        if (FileIdToPath(ACT_CR_EMAIL_IMAGE_FILE, path))
            s_actCrEmailImages =
                FrameImageListLoad(0, ACT_CR_EMAIL_IMAGE_OP, ACT_CR_EMAIL_IMAGE_STAGE_FLAGS, FrameDims{32, 32},
                                   FrameDims{64, 64}, path, ACT_CR_EMAIL_IMAGE_CELLS);
    }
    for (const ActCrEmailTextRow& row : ACT_CR_EMAIL_TEXTS)
        ActCrEmailMakeText(page, 0, row.code, row.name, TextEncodeId(row.textId), row.styled);
    for (uint32_t rule = 0; rule < ACT_CR_EMAIL_RULES; ++rule) {
        const ActCrEmailRuleRow& row = ACT_CR_EMAIL_RULE_ROWS[rule];
        const uint32_t edit = FrameCreate(page, row.password ? (uint32_t)CTL_EDIT_STYLE_PASSWORD : 0u, row.editCode,
                                          UiCtlEditProc, nullptr, row.editName);
        CtlEditSetMaxChars(edit, row.password ? ACT_CR_EMAIL_PASSWORD_CHARS : ACT_CR_EMAIL_ADDRESS_CHARS);
        // The images start as invalid and keep that state until the first edit change runs the
        // rules.
        CtlImageListRecord image = {s_actCrEmailImages, ACT_CR_EMAIL_IMAGE_INVALID};
        FrameCreate(page, 0, ACT_CR_EMAIL_CHILD_STATE_IMG_FIRST + rule, CtlImageListProc, &image, row.imageName);
        // Text 297 is the one error with a number parameter; it is encoded with the minimum of 7.
        // The other rows need only their id.
        const CodedString* error =
            row.errorText == 297 ? TextEncode(row.errorText, {{TEXT_PARAM_NUM1, ACT_CR_EMAIL_PASSWORD_MIN_CHARS}})
                                 : TextEncodeId(row.errorText);
        ActCrEmailMakeText(page, ACT_CR_EMAIL_STYLES_ERROR, ACT_CR_EMAIL_CHILD_ERROR_FIRST + rule, row.errorName,
                           error, false);
    }
    const uint32_t border = FrameCreate(page, 0, ACT_CR_EMAIL_CHILD_BORDER, UiCtlHighlightProc, nullptr, L"Border");
    FrameSubclass(border, ActCrEmailBorderProc, 0);
    FrameSetLayer(border, ACT_CR_EMAIL_BORDER_LAYER);
    FrameSubclass(page, ActPageBackProc, ACT_CR_EMAIL_BACK_PARAMETER);

    // Applied after the children exist, since the form is what places them.
    FrameApplyForm(page, L"ActCrEmail");
}

void ActCrEmailDestroy(const FrameMsgHdr* hdr) {
    // A page without an instance returns before the user count is touched, so a repeated destroy
    // cannot release the images of another page.
    auto* p = static_cast<ActCrEmailInstance*>(*hdr->param);
    if (!p)
        return;
    p->~ActCrEmailInstance();
    MemFree(p);
    *hdr->param = nullptr;
    // With two pages the first destroy takes the count to 1 and stops there; the second reaches 0
    // and closes the list. Clearing the handle keeps a later page from using a closed one if its
    // own load does not happen.
    if (s_actCrEmailImageUsers && !--s_actCrEmailImageUsers && s_actCrEmailImages) {
        HandleClose(s_actCrEmailImages);
        s_actCrEmailImages = nullptr;
    }
}

// Returns true when the notice is used up here; on false ActCrEmailProc hands it to the default
// procedure.
bool ActCrEmailOnNotify(uint32_t page, const FrameMsgNotify& notify) {
    const uint32_t code = notify.childCode;
    if (code >= ACT_CR_EMAIL_CHILD_ERROR_FIRST && code < ACT_CR_EMAIL_CHILD_ERROR_FIRST + ACT_CR_EMAIL_RULES) {
        if (notify.notifyId != FRAME_NOTIFY_MOUSE_DOWN)
            return false;
        // Subtracting the first error code gives the rule index, so a press on error
        // ACT_CR_EMAIL_CHILD_ERROR_FIRST + 2 focuses the password box of row 2.
        if (const uint32_t edit =
                FrameGetChild(page, ACT_CR_EMAIL_RULE_ROWS[code - ACT_CR_EMAIL_CHILD_ERROR_FIRST].editCode))
            FrameSetFocus(edit);
        return true;
    }
    for (const ActCrEmailRuleRow& row : ACT_CR_EMAIL_RULE_ROWS) {
        if (row.editCode == code && notify.notifyId == CTL_EDIT_NOTIFY_CHANGED) {
            ActCrEmailRunRules(page);
            return true;
        }
    }
    return false;
}

}  // namespace

// Each repeat is compared only when its first entry passes, so two equal but invalid addresses set
// neither e-mail bit. Null arguments count as empty strings. The comparisons are exact, including
// upper and lower case.
uint32_t ActCrEmailCheckRules(const wchar_t* email, const wchar_t* emailAgain, const wchar_t* password,
                              const wchar_t* passwordAgain) {
    email = ActCrEmailOrEmpty(email);
    emailAgain = ActCrEmailOrEmpty(emailAgain);
    password = ActCrEmailOrEmpty(password);
    passwordAgain = ActCrEmailOrEmpty(passwordAgain);
    uint32_t holds = 0;
    // Only a destination for GmEmailValidate; the comparison below uses the address as it was
    // typed.
    wchar_t checked[ACT_CR_EMAIL_ADDRESS_CHARS];
    if (GmEmailValidate(checked, email, ACT_CR_EMAIL_ADDRESS_CHARS, 0) == GM_RESULT_OK) {
        holds |= ACT_CR_EMAIL_RULE_EMAIL;
        if (wcscmp(emailAgain, email) == 0)
            holds |= ACT_CR_EMAIL_RULE_EMAIL_VERIFY;
    }
    if (GmPasswordLengthOk(password)) {
        holds |= ACT_CR_EMAIL_RULE_PASSWORD;
        if (wcscmp(passwordAgain, password) == 0)
            holds |= ACT_CR_EMAIL_RULE_PASSWORD_VERIFY;
    }
    return holds;
}

int ActCrEmailProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INFO:
        *static_cast<FrameMsgClassInfo*>(param)->baseProc = CtlDefDlgProc;
        break;
    case FRAME_MSG_CREATE:
        ActCrEmailCreate(hdr);
        return 1;
    case FRAME_MSG_DESTROY:
        ActCrEmailDestroy(hdr);
        break;
    case FRAME_MSG_NOTIFY:
        if (ActCrEmailOnNotify(hdr->frameId, *static_cast<const FrameMsgNotify*>(param)))
            return 1;
        break;
    case ACT_CR_EMAIL_MSG_GET_DATA:
        // The record is zeroed first, so fields not read here are zero. The boxes are copied as
        // they stand without running the rules, and a null out still returns 1.
        if (out) {
            auto* data = static_cast<LoginData*>(out);
            memset(data, 0, sizeof(*data));
            ActCrEmailReadEdit(hdr->frameId, ACT_CR_EMAIL_CHILD_EMAIL_EDIT, data->account, LOGIN_ACCOUNT_CHARS);
            ActCrEmailReadEdit(hdr->frameId, ACT_CR_EMAIL_CHILD_PASSWORD_EDIT, data->password,
                               LOGIN_PASSWORD_CHARS);
        }
        return 1;
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}
