// The invite editor: a name box, the invite button and the gold the
// invitation costs; the button checks the gold, asks for confirmation and
// starts the invite transaction.
#include "base/os/oserr.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctledit.h"
#include "engine/dialog/dlgmsg.h"
#include "game/item/itemcli.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/controls/uictlplace.h"
#include "game/ui/game/gmgold.h"
#include "game/ui/game/guild/guild.h"
#include "game/ui/game/guild/guild_int.h"
#include "game/ui/uierror.h"

namespace {

// Runs the row in which a player types a name and sends a guild invitation. Typing switches the
// button on or off, and a click or Enter leads to Invite, where GuildInviteCheck decides between
// an error dialog, sending at once and a confirmation box. The box answers later through OnNotify,
// which then calls SendInvite. Children are looked up by code whenever they are needed, so these
// codes tie creation, layout and notifications together. OnCreate must set inviteType before a
// name is read, because the name limit comes from its table row.
enum : uint32_t {
    EDIT_CHILD_BUTTON = 0,
    EDIT_CHILD_NAME = 1,
    EDIT_CHILD_GOLD = 2,
    EDIT_CHILD_ERROR = 3,
    EDIT_CHILD_CONFIRM = 4,
};
// The name box's notification ids that OnNotify acts on: 6 updates the button, 9 submits.
enum : uint32_t {
    EDIT_NOTIFY_CHANGED = 6,
    EDIT_NOTIFY_ENTER = 9,
};
constexpr float EDIT_GAP = 4;

class GuildInviteEdit : public UiCtlInstance {
public:
    uint32_t inviteType = 0;

    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }
    // The buffer must hold GUILD_NAME_CHARS + 1 characters. The last permitted position is ended
    // by hand, so at most nameChars characters come back.
    void Name(wchar_t* name) const {
        const GuildInviteDef& def = GuildInviteGetDef(inviteType);
        CtlEditGetText(Child(EDIT_CHILD_NAME), name, def.nameChars + 1);
        name[def.nameChars] = 0;
    }
    void Invite() {
        // An error or confirmation box from an earlier try goes first, since the new one is
        // created under the same child code. This happens before the empty-name check, so an old
        // box disappears in that case too.
        for (uint32_t code : {EDIT_CHILD_ERROR, EDIT_CHILD_CONFIRM})
            if (const uint32_t old = Child(code))
                FrameDestroy(old);
        wchar_t name[GUILD_NAME_CHARS + 1] = {};
        Name(name);
        if (!name[0])
            return;
        const CodedString* text = nullptr;
        switch (GuildInviteCheck(inviteType, ItemCliGetGold(), name, &text)) {
        case GUILD_INVITE_STEP_NO_GOLD:
            UiErrorCreateDialog(frameId, EDIT_CHILD_ERROR, text, false, false);
            return;
        case GUILD_INVITE_STEP_SEND:
            SendInvite();
            return;
        case GUILD_INVITE_STEP_CONFIRM: {
            // Nothing is sent here: the box reports its answer to OnNotify, where button 6 sends
            // the invitation and button 4 drops it.
            const uint32_t box = FrameCreate(frameId, 0x254030, EDIT_CHILD_CONFIRM, UiCtlDlgMsgProc,
                                             const_cast<CodedString*>(text), nullptr);
            FrameSubclass(box, UiCtlDlgProc, 0);
            FrameSendMessage(box, DLG_MSG_SET_BTN_6_TEXT, const_cast<CodedString*>(TextEncodeId(25)), nullptr);
            FrameSendMessage(box, DLG_MSG_SET_BTN_4_TEXT, const_cast<CodedString*>(TextEncodeId(26)), nullptr);
            return;
        }
        }
    }
    // Takes the name from the box again, because neither the direct path nor the confirmation
    // hands it over.
    void SendInvite() {
        wchar_t name[GUILD_NAME_CHARS + 1] = {};
        Name(name);
        if (name[0])
            GuildInviteSend(inviteType, name);
        CtlEditSetText(Child(EDIT_CHILD_NAME), L"");
        // Disabled by hand, so the button does not depend on whether CtlEditSetText reports a
        // change.
        FrameEnable(Child(EDIT_CHILD_BUTTON), false);
    }
    void OnCreate(void* data) override {
        // The creation data points to a pointer to the type. If either is null, the type becomes
        // GUILD_INVITE_TYPES, one past the last row, so that GuildInviteGetDef's assertion catches
        // it instead of type 0 being used quietly.
        const uint32_t* type = data ? *static_cast<const uint32_t* const*>(data) : nullptr;
        inviteType = type ? *type : GUILD_INVITE_TYPES;
        const GuildInviteDef& def = GuildInviteGetDef(inviteType);
        const uint32_t button = FrameCreate(frameId, 0x20000, EDIT_CHILD_BUTTON, UiCtlPlusBtnProc, nullptr, L"BtnInvite");
        FrameEnable(button, false);
        const uint32_t edit = FrameCreate(frameId, 0x92E000, EDIT_CHILD_NAME, UiCtlEditProc, nullptr, L"EditInvite");
        FrameSendMessage(edit, CTL_EDIT_MSG_SET_MAX_CHARS, reinterpret_cast<void*>((uintptr_t)(def.nameChars + 1)),
                         nullptr);
        // The same number as GUILD_TEXT_EMPTY in guildinvitation.cpp, which is local to that file;
        // the two have to change together.
        if (def.hintText != 100298)
            FrameSendMessage(edit, CTL_EDIT_MSG_SET_HINT, const_cast<CodedString*>(TextEncodeId(def.hintText)), nullptr);
        // A free type gets no gold child, which is why OnLayout skips children it does not find.
        if (def.goldCost) {
            const uint32_t gold = FrameCreate(frameId, 0x21000, EDIT_CHILD_GOLD, GmGoldProc, nullptr, L"Gold");
            FrameSendMessage(gold, GM_GOLD_MSG_SET_AMOUNT, reinterpret_cast<void*>((uintptr_t)def.goldCost), nullptr);
        }
    }
    void OnNotify(void* data) override {
        const auto& notify = *static_cast<const FrameMsgNotify*>(data);
        if (notify.childCode == EDIT_CHILD_NAME) {
            if (notify.notifyId == EDIT_NOTIFY_CHANGED)
                FrameEnable(Child(EDIT_CHILD_BUTTON), CtlEditGetTextLength(Child(EDIT_CHILD_NAME)) != 0);
            else if (notify.notifyId == EDIT_NOTIFY_ENTER && FrameIsEnabled(Child(EDIT_CHILD_BUTTON)))
                Invite();
        } else if (notify.childCode == EDIT_CHILD_BUTTON && notify.notifyId == CTL_BTN_NOTIFY_CLICKED) {
            Invite();
        } else if (notify.childCode == EDIT_CHILD_CONFIRM) {
            if (notify.notifyId == DLG_MSG_NOTIFY_BTN_6) {
                // The box is removed before sending; SendInvite needs just the name box and the
                // button, which stay.
                FrameDestroy(notify.frameId);
                SendInvite();
            } else if (notify.notifyId == DLG_MSG_NOTIFY_BTN_4) {
                FrameDestroy(notify.frameId);
            }
        }
    }
    // Places the button and then the gold from the right edge and gives the name box the rest. At
    // width 200 with a 30 wide button and 50 wide gold, the button starts at 170, the gold at 116
    // and the name box is 112 wide. Positions and the name's width stop at 0 when the row is too
    // narrow.
    void OnLayout(void* data) override {
        const auto& msg = *static_cast<const FrameMsgLayout*>(data);
        float right = msg.clientWidth;
        for (uint32_t code : {EDIT_CHILD_BUTTON, EDIT_CHILD_GOLD}) {
            const uint32_t child = Child(code);
            if (!child)
                continue;
            const FrameSize size = FrameMeasure(child, FrameSize{msg.clientWidth, msg.clientHeight});
            right -= size.width;
            FrameSetRect(child, FramePoint{right > 0 ? right : 0, 0}, FrameSize{size.width, msg.clientHeight});
            right -= EDIT_GAP;
        }
        FrameSetRect(Child(EDIT_CHILD_NAME), FramePoint{0, 0}, FrameSize{right > 0 ? right : 0, msg.clientHeight});
    }
    // Takes the whole width on offer. The height is the taller of name box and button; the gold is
    // not measured for it.
    void OnMeasure(void* data) override {
        const auto& msg = *static_cast<const FrameMsgMeasure*>(data);
        const FrameSize edit = FrameMeasure(Child(EDIT_CHILD_NAME), FrameSize{msg.availWidth, msg.availHeight});
        const FrameSize button = FrameMeasure(Child(EDIT_CHILD_BUTTON), FrameSize{msg.availWidth, msg.availHeight});
        msg.size->width = msg.availWidth;
        msg.size->height = edit.height > button.height ? edit.height : button.height;
    }
};

}  // namespace

int GuildInviteEditProc(const FrameMsgHdr* hdr, void* param, void* out) {
    return UiCtlInstanceRun<GuildInviteEdit>(hdr, param, out);
}
