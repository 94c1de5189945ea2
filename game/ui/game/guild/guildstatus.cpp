// The status page: the guild's message of the day with its author, which
// officers and the leader may edit, and the guild's history of events.
#include "base/os/osclock.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctllist.h"
#include "game/const/consttime.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/game/guild/guild.h"
#include "game/ui/game/guild/guild_int.h"

namespace {

// Builds a page of two stacked panels: a message that officers can edit, with its author line, and
// a list of dated events. Frame messages enter through the Proc functions at the end; those of the
// two panels pick out the guild broadcasts, and UiCtlInstanceRun drives the OnCreate, OnNotify and
// OnLayout overrides with the rest. Whether the message is being edited has no variable of its
// own: it is read back from the enabled state of the Cancel button. Child codes are local to their
// parent frame, so each group below starts again at 0.
enum : uint32_t {
    STATUS_CHILD_MOTD = 0,
    STATUS_CHILD_HISTORY = 1,
    MOTD_CHILD_TITLE = 0,
    MOTD_CHILD_AUTHOR = 1,
    MOTD_CHILD_EDIT = 2,
    MOTD_CHILD_BTN_EDIT = 3,
    MOTD_CHILD_BTN_CANCEL = 4,
    MOTD_CHILD_BTN_SUBMIT = 5,
    HISTORY_CHILD_TITLE = 0,
    HISTORY_CHILD_EVENTS = 1,
};
enum : uint32_t {
    GUILD_TEXT_MOTD_TITLE = 580,
    GUILD_TEXT_MOTD_AUTHOR = 579,
    GUILD_TEXT_MOTD_EDITING = 578,
    GUILD_TEXT_BTN_EDIT = 18,
    GUILD_TEXT_BTN_CANCEL = 24,
    GUILD_TEXT_BTN_SUBMIT = 23,
    GUILD_TEXT_HISTORY_TITLE = 577,
    GUILD_TEXT_HISTORY_ROW = 31279,
    GUILD_TEXT_EMPTY_AUTHOR = 0,
};
// Notifications that the edit box sends to its parent; OnNotify treats them as Submit and Cancel.
enum : uint32_t {
    MOTD_NOTIFY_ENTER = 9,
    MOTD_NOTIFY_ESCAPE = 10,
};
constexpr uint32_t GUILD_TITLE_STYLE = 8;
constexpr float STATUS_GAP = 4;
constexpr float MOTD_BUTTON_WIDTH = 100;

// The caller need not keep the returned id, because layout finds the title again through its child
// code.
uint32_t MakeTitle(uint32_t parent, uint32_t code, uint32_t text, const wchar_t* name) {
    const uint32_t title = FrameCreate(parent, 0, code, CtlTextProc, nullptr, name);
    CtlTextSetCodedText(title, TextEncodeId(text));
    FrameSetTextStyle(title, GUILD_TITLE_STYLE);
    return title;
}

// Stacks a title on top of a body that takes the rest.
void LayoutTitled(uint32_t title, uint32_t body, const FrameMsgLayout& msg, float bottom) {
    // The title is measured at the full client width, so its height follows from the text and that
    // width.
    const FrameSize size = FrameMeasure(title, FrameSize{msg.clientWidth, msg.clientHeight});
    // Vertical positions count upwards from the bottom edge, so the title's lower edge is the
    // client height less its own height.
    const float top = msg.clientHeight - size.height;
    FrameSetRect(title, FramePoint{0, top}, FrameSize{msg.clientWidth, size.height});
    // With a client height of 200, a title of 20 and bottom at 50, top is 180 and the body gets
    // 180 - 4 - 50 = 126. A panel too small for both would give a negative height, which is cut to
    // 0 below.
    const float height = top - STATUS_GAP - bottom;
    FrameSetRect(body, FramePoint{0, bottom}, FrameSize{msg.clientWidth, height > 0 ? height : 0});
}

// A history row: a text with 4 units above and below.
int GuildHistoryRowProc(const FrameMsgHdr* hdr, void* param, void* out) {
    // Only the insets differ from a plain text control. Everything else falls through to
    // CtlTextProc, which is why AddRow can set a row's text with the ordinary text call.
    if (hdr->msgId == FRAME_MSG_GET_INSETS) {
        *static_cast<FrameInsets*>(out) = FrameInsets{0, 4, 0, 4};
        return 1;
    }
    return CtlTextProc(hdr, param, out);
}

// The message panel has two states, reading and editing. Edit enters the second; Cancel and Submit
// leave it. Each change must switch the buttons and the read-only flag of the box together, since
// the buttons decide what OnNotify accepts and the flag decides whether the player can type.
class GuildMotd : public UiCtlInstance {
public:
    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }
    // Cancel is enabled exactly when an officer is editing, so its flag doubles as the state.
    // ButtonsUpdate is what sets that flag, and enabling Cancel anywhere else would make OnMotd
    // drop incoming messages.
    bool Editing() const { return FrameIsEnabled(Child(MOTD_CHILD_BTN_CANCEL)); }

    // Reads the rank afresh on every call, so the same call serves both a change of state and a
    // change of rank.
    void ButtonsUpdate(bool editing) {
        const GuildMotdButtons b = GuildMotdButtonsGet(GuildCliGetPlayerRank(), editing);
        // The three buttons are shown or hidden as one group; OnLayout relies on this when it
        // tests just one of them.
        for (uint32_t code : {MOTD_CHILD_BTN_EDIT, MOTD_CHILD_BTN_CANCEL, MOTD_CHILD_BTN_SUBMIT})
            FrameShow(Child(code), b.shown);
        FrameEnable(Child(MOTD_CHILD_BTN_EDIT), b.editEnabled);
        FrameEnable(Child(MOTD_CHILD_BTN_CANCEL), b.cancelEnabled);
        FrameEnable(Child(MOTD_CHILD_BTN_SUBMIT), b.submitEnabled);
    }
    void EndEdit() { ButtonsUpdate(false); }
    // A null message is shown as an empty box.
    void ShowMessage(const wchar_t* text) {
        // Plain text: the edit box shows it as it came.
        CtlEditSetText(Child(MOTD_CHILD_EDIT), text ? text : L"");
    }
    void AuthorLine(const wchar_t* author) { CtlTextSetCodedText(Child(MOTD_CHILD_AUTHOR), GuildMotdAuthorLine(author)); }
    // Refills the box from the guild client before unlocking it, so editing starts from the
    // message the client holds now. The author line gives way to the editing text until Cancel or
    // Submit writes it again.
    void Edit() {
        ButtonsUpdate(true);
        const uint32_t edit = Child(MOTD_CHILD_EDIT);
        ShowMessage(GuildCliGetMotd());
        CtlEditSetReadOnly(edit, false);
        FrameSetFocus(edit);
        CtlTextSetCodedText(Child(MOTD_CHILD_AUTHOR), TextEncodeId(GUILD_TEXT_MOTD_EDITING));
    }
    // Drops what was typed by reading message and author back from the guild client. This also
    // catches up with a message that OnMotd skipped during the edit, as far as the client already
    // holds it.
    void Cancel() {
        EndEdit();
        CtlEditSetReadOnly(Child(MOTD_CHILD_EDIT), true);
        ShowMessage(GuildCliGetMotd());
        AuthorLine(GuildCliGetMotdAuthor());
    }
    void Submit() {
        const uint32_t edit = Child(MOTD_CHILD_EDIT);
        // One element more than the message limit, so a text of full length still has its
        // terminator.
        wchar_t text[GUILD_MOTD_CHARS + 1] = {};
        CtlEditGetText(edit, text, GUILD_MOTD_CHARS + 1);
        text[GUILD_MOTD_CHARS] = 0;
        // The text is sent from the local copy, and the panel returns to reading at once without
        // waiting for an answer.
        GuildCliSetMotd(0, text);
        EndEdit();
        CtlEditSetReadOnly(edit, true);
        const wchar_t* own = GuildCliGetPlayerName();
        // The player's own name is shown as author straight away. An emptied message, or a missing
        // own name, passes null, and GuildMotdAuthorLine turns that into the empty author text.
        AuthorLine(text[0] && own && own[0] ? own : nullptr);
        // Focus is released only if the box holds it, so another control that has the focus keeps
        // it.
        if (FrameHasFocus(edit))
            FrameSetFocus(0);
    }
    // A message that arrives during an edit is not shown, as it would overwrite what the player is
    // typing. Editing must therefore be false before a new message can appear.
    void OnMotd(const GuildMotdMsg& msg) {
        if (Editing())
            return;
        ShowMessage(msg.motd);
        AuthorLine(msg.author);
    }
    // Losing officer rank during an edit cancels it. Cancel has by then disabled its button, so
    // Editing gives false in the second step; a player who is still an officer stays in the edit,
    // with the buttons worked out for the new rank.
    void OnRank() {
        if (GuildCliGetPlayerRank() < (int32_t)GUILD_RANK_OFFICER && Editing())
            Cancel();
        ButtonsUpdate(Editing());
    }
    void OnCreate(void*) override {
        MakeTitle(frameId, MOTD_CHILD_TITLE, GUILD_TEXT_MOTD_TITLE, L"TxtTitle");
        FrameCreate(frameId, 0, MOTD_CHILD_AUTHOR, CtlTextProc, nullptr, L"TxtAuthor");
        const uint32_t edit = FrameCreate(frameId, CTL_EDIT_STYLE_ENABLE_IME, MOTD_CHILD_EDIT, UiCtlEditProc, nullptr, L"EditMessage");
        CtlEditSetMaxChars(edit, GUILD_MOTD_CHARS + 1);
        // The box starts locked, matching the reading state that ButtonsUpdate(false) sets below.
        CtlEditSetReadOnly(edit, true);
        const struct {
            uint32_t code;
            uint32_t text;
            const wchar_t* name;
        } buttons[] = {{MOTD_CHILD_BTN_EDIT, GUILD_TEXT_BTN_EDIT, L"BtnEdit"},
                       {MOTD_CHILD_BTN_CANCEL, GUILD_TEXT_BTN_CANCEL, L"BtnCancel"},
                       {MOTD_CHILD_BTN_SUBMIT, GUILD_TEXT_BTN_SUBMIT, L"BtnSubmit"}};
        for (const auto& b : buttons) {
            const uint32_t button = FrameCreate(frameId, 0, b.code, UiCtlBtnProc, nullptr, b.name);
            CtlBtnSetCodedText(button, TextEncodeId(b.text));
        }
        // Sets the first state of the buttons. Editing reads the Cancel button, so this has to
        // come after the buttons exist and before a broadcast asks for the state.
        ButtonsUpdate(false);
        ShowMessage(GuildCliGetMotd());
        AuthorLine(GuildCliGetMotdAuthor());
        // Registered last, when the children that the handlers write to are in place.
        // GuildMotdProc receives both broadcasts.
        FrameRegisterBroadcast(frameId, GUILD_MSG_MOTD);
        FrameRegisterBroadcast(frameId, GUILD_MSG_RANK);
    }
    void OnNotify(void* data) override {
        const auto& notify = *static_cast<const FrameMsgNotify*>(data);
        switch (notify.childCode) {
        case MOTD_CHILD_BTN_EDIT:
            // The enabled check keeps a click from acting in the wrong state, such as Edit during
            // an edit.
            if (notify.notifyId == CTL_BTN_NOTIFY_CLICKED && FrameIsEnabled(notify.frameId))
                Edit();
            break;
        case MOTD_CHILD_BTN_CANCEL:
            if (notify.notifyId == CTL_BTN_NOTIFY_CLICKED && FrameIsEnabled(notify.frameId))
                Cancel();
            break;
        case MOTD_CHILD_BTN_SUBMIT:
            if (notify.notifyId == CTL_BTN_NOTIFY_CLICKED && FrameIsEnabled(notify.frameId))
                Submit();
            break;
        case MOTD_CHILD_EDIT:
            // Enter and Escape press the buttons (which do nothing while
            // disabled: the box is read-only then).
            if (notify.notifyId == MOTD_NOTIFY_ENTER && FrameIsEnabled(Child(MOTD_CHILD_BTN_SUBMIT)))
                Submit();
            else if (notify.notifyId == MOTD_NOTIFY_ESCAPE && FrameIsEnabled(Child(MOTD_CHILD_BTN_CANCEL)))
                Cancel();
            break;
        default:
            break;
        }
    }
    void OnLayout(void* data) override {
        const auto& msg = *static_cast<const FrameMsgLayout*>(data);
        float bottom = 0;
        // Without officer rank the buttons are hidden and take no room, so bottom stays 0 and the
        // author line moves down to the edge.
        if (FrameIsShown(Child(MOTD_CHILD_BTN_EDIT))) {
            float right = msg.clientWidth;
            float height = 0;
            // Placed from right to left: at a client width of 400, Submit starts at 300, Cancel at
            // 196 and Edit at 92, with gaps of 4 between them.
            for (uint32_t code : {MOTD_CHILD_BTN_SUBMIT, MOTD_CHILD_BTN_CANCEL, MOTD_CHILD_BTN_EDIT}) {
                const uint32_t button = Child(code);
                const FrameSize size = FrameMeasure(button, FrameSize{MOTD_BUTTON_WIDTH, msg.clientHeight});
                right -= MOTD_BUTTON_WIDTH;
                FrameSetRect(button, FramePoint{right, 0}, FrameSize{MOTD_BUTTON_WIDTH, size.height});
                right -= STATUS_GAP;
                // The tallest button sets the height of the whole row, which keeps the author line
                // clear of all three.
                height = size.height > height ? size.height : height;
            }
            bottom = height + STATUS_GAP;
        }
        const uint32_t author = Child(MOTD_CHILD_AUTHOR);
        const FrameSize size = FrameMeasure(author, FrameSize{msg.clientWidth, msg.clientHeight});
        FrameSetRect(author, FramePoint{0, bottom}, FrameSize{msg.clientWidth, size.height});
        // From the bottom up the panel holds buttons, author line, message box and title. The box
        // takes what the others leave.
        LayoutTitled(Child(MOTD_CHILD_TITLE), Child(MOTD_CHILD_EDIT), msg, bottom + size.height + STATUS_GAP);
    }
};

class GuildHistory : public UiCtlInstance {
public:
    // Counts the rows added and doubles as the child code of the newest one, so codes start at 1.
    // It must not be lowered while rows exist, or a code would be used twice.
    uint32_t rows = 0;

    uint32_t Events() const { return FrameGetChild(frameId, HISTORY_CHILD_EVENTS); }
    // Serves both the events present at creation and those broadcast later, so both end up in the
    // same order.
    void AddRow(const GuildEvent& event) {
        const wchar_t* date = ConstTimeFormatDateShort(OsTimeFromDayMinute(event.value), true);
        // The event's text may fill its array without a terminator. The copy is one element longer
        // and zeroed, and the loop stops at the array's end or the first zero.
        wchar_t text[sizeof(event.text) / sizeof(event.text[0]) + 1] = {};
        for (size_t k = 0; k < sizeof(event.text) / sizeof(event.text[0]) && event.text[k]; ++k)
            text[k] = event.text[k];
        const CodedString* coded =
            TextEncode(GUILD_TEXT_HISTORY_ROW, {{TEXT_PARAM_CODED1, date}, {TEXT_PARAM_STR1 + 1, text}});
        // Codes count up; every new row goes in front of the others.
        const uint32_t row = CtlFrameListAddItem(Events(), 0, ++rows, GuildHistoryRowProc, nullptr);
        CtlTextSetCodedText(row, coded);
        // The row is moved by its code, which is still the value of rows set by the increment
        // above.
        CtlFrameListMoveItem(Events(), rows, CTL_FRAMELIST_REL_FIRST, 0);
    }
    void OnCreate(void*) override {
        MakeTitle(frameId, HISTORY_CHILD_TITLE, GUILD_TEXT_HISTORY_TITLE, L"TxtTitle");
        FrameCreate(frameId, 0, HISTORY_CHILD_EVENTS, CtlFrameListProc, nullptr, L"ListEvents");
        // Walks the client's events until it returns null. Each row goes to the front, so event 0
        // ends up at the bottom and the highest index at the top.
        for (uint32_t k = 0;; ++k) {
            const GuildEvent* event = GuildCliGetEvent(k);
            if (!event)
                break;
            AddRow(*event);
        }
        FrameRegisterBroadcast(frameId, GUILD_MSG_HISTORY);
    }
    void OnLayout(void* data) override {
        LayoutTitled(FrameGetChild(frameId, HISTORY_CHILD_TITLE), Events(), *static_cast<const FrameMsgLayout*>(data), 0);
    }
};

class GuildStatus : public UiCtlInstance {
public:
    void OnCreate(void*) override {
        FrameCreate(frameId, 0, STATUS_CHILD_MOTD, GuildMotdProc, nullptr, L"MOTD");
        FrameCreate(frameId, 0, STATUS_CHILD_HISTORY, GuildHistoryProc, nullptr, L"History");
    }
    void OnLayout(void* data) override {
        // The message of the day above, the history below, half each.
        const auto& msg = *static_cast<const FrameMsgLayout*>(data);
        // At a height of 504 each half is 250: the history covers 0 to 250 and the message 254 to
        // 504, leaving the gap of 4 between. Below 4 units the halves are cut to 0.
        const float half = (msg.clientHeight - STATUS_GAP) / 2;
        const float h = half > 0 ? half : 0;
        FrameSetRect(FrameGetChild(frameId, STATUS_CHILD_MOTD), FramePoint{0, msg.clientHeight - h},
                     FrameSize{msg.clientWidth, h});
        FrameSetRect(FrameGetChild(frameId, STATUS_CHILD_HISTORY), FramePoint{0, 0}, FrameSize{msg.clientWidth, h});
    }
};

}  // namespace

// For an officer, reading gives Edit alone and editing gives Cancel and Submit. Below officer rank
// nothing is shown or enabled, whatever the editing flag says.
GuildMotdButtons GuildMotdButtonsGet(int32_t ownRank, bool editing) {
    const bool officer = ownRank >= (int32_t)GUILD_RANK_OFFICER;
    return GuildMotdButtons{officer, officer && !editing, officer && editing, officer && editing};
}

// Null and an empty name are treated alike, so callers can pass the client's author unchecked.
const CodedString* GuildMotdAuthorLine(const wchar_t* author) {
    if (!author || !author[0])
        return TextEncodeId(GUILD_TEXT_EMPTY_AUTHOR);
    return TextEncode(GUILD_TEXT_MOTD_AUTHOR, {{TEXT_PARAM_STR1, author}});
}

int GuildMotdProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case GUILD_MSG_MOTD:
        // A broadcast without data changes nothing but still counts as handled.
        if (param)
            static_cast<GuildMotd*>(UiCtlInstanceFromMsg(hdr))->OnMotd(*static_cast<const GuildMotdMsg*>(param));
        return 1;
    case GUILD_MSG_RANK:
        // This message needs no data, since OnRank asks the guild client for the rank itself.
        static_cast<GuildMotd*>(UiCtlInstanceFromMsg(hdr))->OnRank();
        return 1;
    default:
        return UiCtlInstanceRun<GuildMotd>(hdr, param, out);
    }
}

int GuildHistoryProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == GUILD_MSG_HISTORY) {
        // The broadcast carries the one new event, so the list grows by a row and is not rebuilt.
        if (param)
            static_cast<GuildHistory*>(UiCtlInstanceFromMsg(hdr))->AddRow(*static_cast<const GuildEvent*>(param));
        return 1;
    }
    return UiCtlInstanceRun<GuildHistory>(hdr, param, out);
}

int GuildStatusProc(const FrameMsgHdr* hdr, void* param, void* out) {
    return UiCtlInstanceRun<GuildStatus>(hdr, param, out);
}
