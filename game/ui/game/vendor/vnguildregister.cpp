// The guild registration page of the vendor window: a player without a
// guild types a guild name and tag and pays the registration fee; a member
// is told the name of the guild they already have. The page builds the
// registration when the player leaves the guild while it is open.
#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "engine/controls/ctl.h"
#include "game/char/charcmd.h"
#include "game/char/charmsg.h"
#include "game/guild/guildcli.h"
#include "game/item/itemcli.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/game/gmgold.h"
#include "game/ui/game/vendor/vendor_int.h"
#include "game/ui/game/vendor/vnguild.h"
#include "game/ui/uierror.h"
#include "game/ui/uinamecreator.h"

namespace {

constexpr uint32_t VN_REGISTER_TEXT_MEMBER = 1032;
constexpr uint32_t VN_REGISTER_TEXT_ACCEPT = 35;
constexpr uint32_t VN_REGISTER_TEXT_EXIT = 967;
constexpr uint32_t VN_REGISTER_TEXT_NAME = 1025;
constexpr uint32_t VN_REGISTER_TEXT_TAG = 1026;
constexpr uint32_t VN_REGISTER_LABEL_COLOUR = 0xFFFFEAB8;
constexpr uint32_t VN_REGISTER_LABEL_STYLE = 7;

// The broadcasts the registration mode listens to. Each code also needs its case in
// VnGuildRegisterProc, which passes them to OnBroadcast; a code added only here would end up in
// UiCtlInstanceRun instead.
const uint32_t s_registerCodes[] = {GUILD_MSG_OWN_SET, GUILD_MSG_OWN_LEFT, CHAR_MSG_DIALOG_NOTICE,
                                    CHAR_MSG_DIALOG_CLOSE, ITEM_UI_GOLD};

// The page starts uninitialized and is built as either the member or the registration view.
// Leaving the guild turns the member view into the registration view; there is no way back, since
// gaining a guild while registering closes the window.
class VnGuildRegister : public UiCtlInstance {
public:
    // Taken from the offer when the page is created, then used for the amount shown, the check
    // against the player's gold and the request itself, so all three agree.
    uint32_t fee = 0;
    // Holds VN_PAGE_FLAG_ISSUED from the sending of a request until its notice or close message
    // arrives.
    uint32_t flags = 0;
    uint32_t mode = VN_REGISTER_MODE_UNINITIALIZED;

    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }
    void Button(uint32_t code, uint32_t text, const wchar_t* name) const {
        FrameCreate(frameId, 0x20100, code, UiCtlBtnProc, const_cast<CodedString*>(TextEncodeId(text)), name);
    }

    void OnCreate(void* data) override {
        // The create parameter points to a pointer to the offer, hence the double indirection.
        // Null data gives a null offer, which the assertion below reports.
        const auto* offer = data ? *static_cast<const VendorTabDesc* const*>(data) : nullptr;
        ASSERT_TEXT(offer, "msg.createParam");
        ASSERT_TEXT(offer->kind == CHAR_TRANSACTION_GUILD_REGISTER,
                    "tabDesc->service == CHAR_TRANSACTION_GUILD_REGISTER");
        fee = offer->value;
        // A guild id of 0 means the player has no guild.
        if (const uint32_t guild = GuildCliGetPlayerGuildId())
            BuildMember(guild);
        else
            BuildRegister();
    }
    void BuildMember(uint32_t guild) {
        ASSERT_TEXT(mode == VN_REGISTER_MODE_UNINITIALIZED, "m_mode == MODE_UNINITIALIZED");
        mode = VN_REGISTER_MODE_MEMBER;
        // The name may be null, in which case the sentence is built with an empty one.
        const wchar_t* name = GuildCliGetName(guild);
        FrameCreate(frameId, 0x100, VN_REGISTER_CHILD_HELP, CtlTextProc,
                    const_cast<CodedString*>(TextEncode(VN_REGISTER_TEXT_MEMBER,
                                                        {{TEXT_PARAM_STR1, name ? name : L""}})),
                    L"TxtHelp");
        Button(VN_REGISTER_CHILD_EXIT, VN_REGISTER_TEXT_EXIT, L"BtnExit");
        // Leaving the guild is the one event that changes this view, so the other codes are not
        // registered until BuildRegister runs.
        FrameRegisterBroadcast(frameId, GUILD_MSG_OWN_LEFT);
        FrameInvalidateLayout(frameId);
    }
    // Called from OnCreate and again from OnBroadcast after the member view was cleared. Both
    // times the mode must be uninitialized and the child codes free.
    void BuildRegister() {
        ASSERT_TEXT(mode == VN_REGISTER_MODE_UNINITIALIZED, "m_mode == MODE_UNINITIALIZED");
        mode = VN_REGISTER_MODE_REGISTER;
        for (const uint32_t code : s_registerCodes)
            FrameRegisterBroadcast(frameId, code);
        // The descriptor lives on this function's stack, so its address is good only for the
        // duration of the creation call.
        const CtlViewFrameDesc form = {0, VnGuildNameFormProc, nullptr};
        FrameCreate(frameId, 0x20100, VN_REGISTER_CHILD_FORM, UiCtlViewProc, const_cast<CtlViewFrameDesc*>(&form),
                    L"Form");
        const uint32_t gold = FrameCreate(frameId, 0x20100, VN_REGISTER_CHILD_GOLD, GmGoldProc, nullptr, L"Gold");
        FrameSendMessage(gold, GM_GOLD_MSG_SET_AMOUNT, reinterpret_cast<void*>((uintptr_t)fee), nullptr);
        Button(VN_REGISTER_CHILD_REGISTER, VN_REGISTER_TEXT_ACCEPT, L"BtnAccept");
        Button(VN_REGISTER_CHILD_EXIT, VN_REGISTER_TEXT_EXIT, L"BtnExit");
        // Comes after the form and the button exist, because it looks both up by code, and after
        // the mode is set, because it does nothing in another mode.
        Refresh();
        FrameInvalidateLayout(frameId);
    }
    bool FormValid() const {
        // Starting from 0 makes a form that gives no answer count as invalid.
        uint32_t valid = 0;
        FrameSendMessage(Child(VN_REGISTER_CHILD_FORM), VN_NAME_FORM_MSG_IS_VALID, nullptr, &valid);
        return valid != 0;
    }
    // Decides whether the accept button can be pressed: no guild, enough gold and a valid form.
    // Gold equal to the fee is enough, so a fee of 100 passes with 100 and fails with 99. It runs
    // again whenever the form or the gold changes and after a failed request.
    void Refresh() const {
        if (mode != VN_REGISTER_MODE_REGISTER)
            return;
        FrameEnable(Child(VN_REGISTER_CHILD_REGISTER),
                    !GuildCliGetPlayerGuildId() && ItemCliGetGold() >= fee && FormValid());
    }
    // The buffer must hold VN_REGISTER_NAME_CHARS characters; that size travels as the message
    // parameter. Clearing the first character gives an empty name if nobody answers, and setting
    // the last one guarantees a terminator.
    void ReadName(wchar_t* name) const {
        name[0] = 0;
        FrameSendMessage(Child(VN_REGISTER_CHILD_FORM), VN_NAME_FORM_MSG_GET_NAME,
                         reinterpret_cast<void*>((uintptr_t)VN_REGISTER_NAME_CHARS), name);
        name[VN_REGISTER_NAME_CHARS - 1] = 0;
    }
    // Sends one registration and marks it as issued. The flag is tested as well as the button,
    // because Refresh may enable the button again while the request is still out, for example when
    // the gold changes.
    void Register() {
        // The button's own rules: a click that reaches here otherwise (a
        // queued message) sends nothing.
        if (mode != VN_REGISTER_MODE_REGISTER || (flags & VN_PAGE_FLAG_ISSUED) || !FrameIsEnabled(Child(VN_REGISTER_CHILD_REGISTER)))
            return;
        FrameEnable(Child(VN_REGISTER_CHILD_REGISTER), 0);
        wchar_t name[VN_REGISTER_NAME_CHARS];
        wchar_t tag[VN_REGISTER_TAG_CHARS] = {};
        ReadName(name);
        FrameSendMessage(Child(VN_REGISTER_CHILD_FORM), VN_NAME_FORM_MSG_GET_TAG,
                         reinterpret_cast<void*>((uintptr_t)VN_REGISTER_TAG_CHARS), tag);
        tag[VN_REGISTER_TAG_CHARS - 1] = 0;
        CharCliVendorRequestNames(fee, name, tag);
        // OnBroadcast ignores registration answers unless this is set, so a notice with no request
        // of this page behind it has no effect.
        flags |= VN_PAGE_FLAG_ISSUED;
    }

    // Heights count from the bottom edge. Help text takes the top, the buttons the bottom row, the
    // gold sits above them and the form gets what is left. Children that the current view lacks
    // are skipped, so one layout serves both views.
    void OnLayout(void* data) override {
        const auto& layout = *static_cast<const FrameMsgLayout*>(data);
        const float width = layout.clientWidth;
        float top = layout.clientHeight;
        if (const uint32_t help = Child(VN_REGISTER_CHILD_HELP)) {
            const FrameSize size = FrameMeasure(help, {width, top});
            FrameSetRect(help, {0, top - size.height}, {width, size.height});
            top -= size.height;
        }
        const uint32_t accept = Child(VN_REGISTER_CHILD_REGISTER);
        const uint32_t exit = Child(VN_REGISTER_CHILD_EXIT);
        const FrameSize acceptSize = accept ? FrameMeasure(accept, {width / 2, top}) : FrameSize{0, 0};
        const FrameSize exitSize = exit ? FrameMeasure(exit, {width / 2, top}) : FrameSize{0, 0};
        // Both buttons get the taller one's height so that they line up.
        const float row = acceptSize.height > exitSize.height ? acceptSize.height : exitSize.height;
        float bottom = 0;
        if (exit)
            FrameSetRect(exit, {width - exitSize.width, bottom}, {exitSize.width, row});
        // The accept button ends where the exit button begins. With a width of 300, exit 80 and
        // accept 90 wide, exit starts at 220 and accept at 130.
        if (accept)
            FrameSetRect(accept, {width - exitSize.width - acceptSize.width, bottom}, {acceptSize.width, row});
        bottom += row;
        if (const uint32_t gold = Child(VN_REGISTER_CHILD_GOLD)) {
            const FrameSize size = FrameMeasure(gold, {width, top - bottom});
            FrameSetRect(gold, {width - size.width, bottom}, size);
            bottom += size.height;
        }
        // With 200 high, a button row of 20 and gold of 15, the form starts at 35 and is 165 high.
        // When the rows use up all the space its height is held at 0 rather than going negative.
        if (const uint32_t form = Child(VN_REGISTER_CHILD_FORM))
            FrameSetRect(form, {0, bottom}, {width, top > bottom ? top - bottom : 0});
    }

    void OnNotify(void* data) override {
        // The handlers below look up and change child frames, which may already be gone while the
        // page is being destroyed.
        if (FrameIsDestroying(frameId))
            return;
        const auto* notify = static_cast<const FrameMsgNotify*>(data);
        if (notify->notifyId != FRAME_NOTIFY_EX)
            return;
        switch (notify->childCode) {
        case VN_REGISTER_CHILD_REGISTER:
            Register();
            break;
        case VN_REGISTER_CHILD_EXIT:
            FrameNotifyParent(frameId, VENDOR_NOTIFY_CLOSE, nullptr, nullptr);
            break;
        // The form reports a change in the name or the tag, and either can change whether the form
        // is valid.
        case VN_REGISTER_CHILD_FORM:
            Refresh();
            break;
        default:
            break;
        }
    }

    // Reached from VnGuildRegisterProc once the instance exists. The layout of param depends on
    // the message: the two dialog messages carry the transaction kind first, and a notice has its
    // error code second.
    void OnBroadcast(uint32_t msgId, const void* param) {
        switch (msgId) {
        case CHAR_MSG_DIALOG_NOTICE:
        case CHAR_MSG_DIALOG_CLOSE: {
            const auto* words = static_cast<const uint32_t*>(param);
            // Notices for other transactions arrive here too, so the kind must match and this page
            // must have a request outstanding.
            if (mode != VN_REGISTER_MODE_REGISTER || !words || words[0] != CHAR_TRANSACTION_GUILD_REGISTER ||
                !(flags & VN_PAGE_FLAG_ISSUED))
                return;
            // Cleared before anything else, so that Register accepts another try after a notice.
            flags &= ~VN_PAGE_FLAG_ISSUED;
            if (msgId == CHAR_MSG_DIALOG_CLOSE) {
                FrameNotifyParent(frameId, VENDOR_NOTIFY_CLOSE, nullptr, nullptr);
                return;
            }
            Refresh();
            const uint32_t textId = VnTransactionErrorText(CHAR_TRANSACTION_GUILD_REGISTER, words[1]);
            const CodedString* text = TextEncodeId(textId);
            wchar_t name[VN_REGISTER_NAME_CHARS];
            // This error's text has a place for the guild name, so the name is read back from the
            // form. The buffer is declared outside the block to be still alive when the dialog is
            // created.
            if (words[1] == VN_REGISTER_ERROR_NAME) {
                ReadName(name);
                text = TextEncode(textId, {{TEXT_PARAM_STR1, name}});
            }
            // The new dialog uses the same child code, so an error left from an earlier try has to
            // go first.
            if (const uint32_t old = Child(VN_REGISTER_CHILD_ERROR))
                FrameDestroy(old);
            UiErrorCreateDialog(frameId, VN_REGISTER_CHILD_ERROR, text, false, false);
            break;
        }
        // The player now has a guild, whether through this page or otherwise, and there is nothing
        // left to register.
        case GUILD_MSG_OWN_SET:
            if (mode == VN_REGISTER_MODE_REGISTER)
                FrameNotifyParent(frameId, VENDOR_NOTIFY_CLOSE, nullptr, nullptr);
            break;
        case GUILD_MSG_OWN_LEFT:
            if (mode == VN_REGISTER_MODE_MEMBER) {
                // The order matters. The old children go first because the exit button's code is
                // used again, the broadcast is unregistered because BuildRegister registers it
                // anew, and the mode is reset because BuildRegister asserts it.
                FrameDestroyChildren(frameId);
                FrameUnregisterBroadcast(frameId, GUILD_MSG_OWN_LEFT);
                mode = VN_REGISTER_MODE_UNINITIALIZED;
                BuildRegister();
            }
            break;
        case ITEM_UI_GOLD:
            Refresh();
            break;
        default:
            break;
        }
    }
};

// The entry form inside the registration view: two labelled name entries. It passes their changes
// up to its parent, while the questions about name, tag and validity are answered in
// VnGuildNameFormProc.
class VnGuildNameForm : public UiCtlInstance {
public:
    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }
    void OnCreate(void*) override {
        const uint32_t nameLabel =
            FrameCreate(frameId, 0x300, VN_NAME_FORM_CHILD_NAME_LABEL, CtlTextProc,
                        const_cast<CodedString*>(TextEncodeId(VN_REGISTER_TEXT_NAME)), L"TxtName");
        const uint32_t name = FrameCreate(frameId, 0x300, VN_NAME_FORM_CHILD_NAME, UiNameCreatorProc,
                                          reinterpret_cast<void*>((uintptr_t)UI_NAME_CREATOR_GUILD), L"Name");
        const uint32_t tagLabel =
            FrameCreate(frameId, 0x300, VN_NAME_FORM_CHILD_TAG_LABEL, CtlTextProc,
                        const_cast<CodedString*>(TextEncodeId(VN_REGISTER_TEXT_TAG)), L"TxtTag");
        FrameCreate(frameId, 0x300, VN_NAME_FORM_CHILD_TAG, UiNameCreatorProc,
                    reinterpret_cast<void*>((uintptr_t)UI_NAME_CREATOR_TAG), L"Tag");
        for (const uint32_t label : {nameLabel, tagLabel}) {
            FrameSetTextStyle(label, VN_REGISTER_LABEL_STYLE);
            CtlTextSetColor(label, &VN_REGISTER_LABEL_COLOUR);
        }
        // The focus goes to the edit field inside the name entry so that the player can type at
        // once, or to the entry itself if it has no such child.
        FrameSetFocus(FrameGetChild(name, UI_NAME_CREATOR_CHILD_EDIT) ? FrameGetChild(name, UI_NAME_CREATOR_CHILD_EDIT)
                                                                       : name);
    }
    // Stacks label, entry, label, entry from the top; returns the height.
    float Stack(float width, float top, bool place) const {
        // A text line: the name label's own height.
        const float line = FrameMeasure(Child(VN_NAME_FORM_CHILD_NAME_LABEL), {width, top}).height;
        const uint32_t order[] = {VN_NAME_FORM_CHILD_NAME_LABEL, VN_NAME_FORM_CHILD_NAME,
                                  VN_NAME_FORM_CHILD_TAG_LABEL, VN_NAME_FORM_CHILD_TAG};
        // The gap below the child at the same index in order. With a line of 10 the gaps are 5,
        // 20, 5 and 0; with labels 10 and entries 25 high the stack comes to 100.
        const float gaps[] = {line / 2, 2 * line, line / 2, 0};
        float y = top;
        for (uint32_t i = 0; i < 4; ++i) {
            const uint32_t child = Child(order[i]);
            const FrameSize size = FrameMeasure(child, {width, y});
            // Measuring runs the same loop without moving anything, so the reported height and the
            // real placement cannot drift apart.
            if (place)
                FrameSetRect(child, {0, y - size.height}, {width, size.height});
            y -= size.height + gaps[i];
        }
        return top - y;
    }
    void OnLayout(void* data) override {
        const auto& layout = *static_cast<const FrameMsgLayout*>(data);
        Stack(layout.clientWidth, layout.clientHeight, true);
    }
    // Takes the full width on offer and asks for the height the stack needs, which may be more
    // than is available.
    void OnMeasure(void* data) override {
        const auto* measure = static_cast<const FrameMsgMeasure*>(data);
        if (measure->size)
            *measure->size = {measure->availWidth, Stack(measure->availWidth, measure->availHeight, false)};
    }
    void OnNotify(void* data) override {
        if (FrameIsDestroying(frameId))
            return;
        const auto* notify = static_cast<const FrameMsgNotify*>(data);
        // Only the two entries matter to the parent, which in turn lets the page check its accept
        // button again.
        if (notify->notifyId == FRAME_NOTIFY_EX &&
            (notify->childCode == VN_NAME_FORM_CHILD_NAME || notify->childCode == VN_NAME_FORM_CHILD_TAG))
            FrameNotifyParent(frameId, FRAME_NOTIFY_EX, nullptr, nullptr);
    }
};

}  // namespace

// Handles the broadcasts and queries of the page itself and leaves creation, layout and
// notifications to UiCtlInstanceRun.
int VnGuildRegisterProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INFO:
        *static_cast<FrameMsgClassInfo*>(param)->baseProc = CtlDefDlgProc;
        return 1;
    case CHAR_MSG_DIALOG_NOTICE:
    case CHAR_MSG_DIALOG_CLOSE:
    case GUILD_MSG_OWN_SET:
    case GUILD_MSG_OWN_LEFT:
    case ITEM_UI_GOLD:
        // The header's parameter leads to the instance pointer. A broadcast that comes while there
        // is no instance is dropped.
        if (hdr->param && *hdr->param)
            static_cast<VnGuildRegister*>(UiCtlInstanceFromMsg(hdr))->OnBroadcast(hdr->msgId, param);
        return 0;
    // Reported as handled without doing anything, as the page follows changes through its
    // broadcasts.
    case VENDOR_MSG_REFRESH:
        return 1;
    case VN_REGISTER_MSG_GET_MODE:
        if (out)
            *static_cast<uint32_t*>(out) = static_cast<VnGuildRegister*>(UiCtlInstanceFromMsg(hdr))->mode;
        return 1;
    default:
        break;
    }
    return UiCtlInstanceRun<VnGuildRegister>(hdr, param, out);
}

// The queries find the entries through the frame id alone, so they do not touch the instance.
int VnGuildNameFormProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case VN_NAME_FORM_MSG_GET_NAME:
    case VN_NAME_FORM_MSG_GET_TAG: {
        ASSERT_TEXT(out, "dest");
        const uint32_t entry = FrameGetChild(hdr->frameId, hdr->msgId == VN_NAME_FORM_MSG_GET_NAME
                                                                ? VN_NAME_FORM_CHILD_NAME
                                                                : VN_NAME_FORM_CHILD_TAG);
        // The caller's buffer and its size are passed on unchanged, so the size in param must fit
        // the buffer in out.
        FrameSendMessage(entry, UI_NAME_CREATOR_MSG_GET_NAME, param, out);
        return 1;
    }
    case VN_NAME_FORM_MSG_IS_VALID: {
        ASSERT_TEXT(out, "nameAndTagAreValid");
        // Both start at 0, so an entry that is missing or does not answer makes the whole form
        // invalid.
        uint32_t nameValid = 0, tagValid = 0;
        FrameSendMessage(FrameGetChild(hdr->frameId, VN_NAME_FORM_CHILD_NAME), UI_NAME_CREATOR_MSG_IS_VALID, nullptr,
                         &nameValid);
        FrameSendMessage(FrameGetChild(hdr->frameId, VN_NAME_FORM_CHILD_TAG), UI_NAME_CREATOR_MSG_IS_VALID, nullptr,
                         &tagValid);
        *static_cast<uint32_t*>(out) = nameValid && tagValid ? 1u : 0u;
        return 1;
    }
    default:
        break;
    }
    return UiCtlInstanceRun<VnGuildNameForm>(hdr, param, out);
}
