// The guild window's frames: the window, which numbers the transactions and
// rebuilds its content when the own guild changes or the guild data becomes
// ready, and its navigation header (title, status line and travel button).
#include "base/os/oserr.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlpage.h"
#include "game/guild/guildcli_int.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/game/guild/guild.h"
#include "game/ui/game/guild/guild_int.h"

namespace {

// Keeps the guild window in step with the guild client. The procs at the end catch the broadcasts
// their frames registered for and pass the other messages to UiCtlInstanceRun, which runs the
// class's handlers. The window holds one content child: the navigation with its pages for a player
// in a guild, otherwise the invitations frame. Accepting or declining an invitation yields a
// transaction id, kept as the row's user data; a result broadcast reaches both the window, which
// completes the transaction, and the lists, which free the row of a failed one. GuildContextCreate
// must run before the navigation is built.
enum : uint32_t {
    GUILD_NAV_CHILD_TITLE = 0,
    GUILD_NAV_CHILD_STATUS = 1,
    GUILD_NAV_CHILD_TRAVEL = 2,
    GUILD_NAV_CHILD_PAGES = 3,
};

// The pages in tab order with their tab texts.
struct GuildNavPage {
    uint32_t tabText;
    FrameProc proc;
};
// The index is the page's number: it goes to CtlPageAddPage, comes back in the selection
// notification and is what the context keeps as selectedPage. Reordering the entries changes which
// page a kept number opens.
const GuildNavPage s_guildNavPages[GUILD_PAGES] = {
    {535, GuildRosterProc},
    {536, GuildStatusProc},
    {534, GuildUnguildedProc},
    {533, GuildAllianceProc},
};
constexpr uint32_t GUILD_TEXT_TITLE = 510;
constexpr uint32_t GUILD_TEXT_CREATE_TITLE = 526;
constexpr uint32_t GUILD_TEXT_CREATE = 527;
constexpr uint32_t GUILD_FRAME_STYLES_CONTENT = 0x80;

class GuildWnd : public UiCtlInstance {
public:
    // Runs at creation and on each of the three broadcasts GuildProc routes here. The old content
    // goes first, so its child code is free for the new frame and nothing stale stays when the
    // client is not connected; the window is then empty. A player guild id of 0 picks the
    // invitations frame.
    void Rebuild() {
        if (const uint32_t content = FrameGetChild(frameId, GUILD_CHILD_CONTENT))
            FrameDestroy(content);
        if (!GuildCliIsConnected())
            return;
        FrameCreate(frameId, GUILD_FRAME_STYLES_CONTENT, GUILD_CHILD_CONTENT,
                    GuildCliGetPlayerGuildId() ? GuildNavProc : GuildUnguildedProc, nullptr, nullptr);
    }
    void OnCreate(void*) override {
        // Made before Rebuild puts up buttons that start transactions. It gets the window's frame
        // id and lives until OnDestroy.
        GuildTransactionMgrCreate(frameId);
        // Each message needs both its registration here and its case in GuildProc.
        for (uint32_t msg : {GUILD_MSG_OWN_SET, GUILD_MSG_OWN_LEFT, GUILD_MSG_CONNECTED, GUILD_MSG_RESULT})
            FrameRegisterBroadcast(frameId, msg);
        Rebuild();
    }
    void OnDestroy() override { GuildTransactionMgrDestroy(); }
};

class GuildNav : public UiCtlInstance {
public:
    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }
    // Takes the level as an argument because GUILD_MSG_LEVEL brings the new one along; the other
    // callers read it from the client. The level decides visibility alone, while the text is set
    // anew on every call.
    void TravelButtonUpdate(uint32_t level) {
        const uint32_t button = Child(GUILD_NAV_CHILD_TRAVEL);
        CtlBtnSetCodedText(button, TextEncodeId(GuildTravelButtonText()));
        FrameShow(button, GuildTravelButtonShown(level));
    }
    void TitleUpdate() {
        // Index 0 asks for the own guild. A null name or tag becomes an empty string below, so the
        // encoder gets a string for both parameters.
        const wchar_t* name = GuildCliGetName(0);
        const wchar_t* tag = GuildCliGetTag(0);
        CtlTextSetCodedText(Child(GUILD_NAV_CHILD_TITLE),
                            TextEncode(GUILD_TEXT_TITLE, {{TEXT_PARAM_STR1, name ? name : L""},
                                                          {TEXT_PARAM_STR1 + 1, tag ? tag : L""}}));
    }
    void StatusLineUpdate() { CtlTextSetCodedText(Child(GUILD_NAV_CHILD_STATUS), GuildStatusLineEncode()); }
    void OnCreate(void*) override {
        FrameCreate(frameId, 0, GUILD_NAV_CHILD_TITLE, CtlTextProc, nullptr, L"TxtGuild");
        FrameCreate(frameId, 0, GUILD_NAV_CHILD_STATUS, CtlTextProc, nullptr, L"TxtStatus");
        FrameCreate(frameId, 0, GUILD_NAV_CHILD_TRAVEL, UiCtlBtnProc, nullptr, L"BtnTravel");
        const uint32_t pages = FrameCreate(frameId, 0, GUILD_NAV_CHILD_PAGES, UiCtlPageProc, nullptr, L"Pages");
        for (uint32_t page = 0; page < GUILD_PAGES; ++page)
            CtlPageAddPage(pages, const_cast<CodedString*>(TextEncodeId(s_guildNavPages[page].tabText)), 0,
                           (int32_t)page, s_guildNavPages[page].proc, nullptr);
        // A kept number outside the table falls back to the first page: with GUILD_PAGES stored,
        // page 0 is selected.
        const uint32_t selected = GuildContextGet()->selectedPage;
        FrameSendMessage(pages, CTL_PAGE_MSG_SELECT,
                         reinterpret_cast<void*>((uintptr_t)(selected < GUILD_PAGES ? selected : 0)), nullptr);
        for (uint32_t msg : {GUILD_MSG_FULL_RECORD, GUILD_MSG_SHORT_RECORD, GUILD_MSG_ALLIANCE_ADDED,
                             GUILD_MSG_ALLIANCE_REMOVED, GUILD_MSG_VALUE_C, GUILD_MSG_FACTION, GUILD_MSG_LEVEL,
                             GUILD_MSG_VALUE_A, GUILD_MSG_VALUE_B, GUILD_MSG_307})
            FrameRegisterBroadcast(frameId, msg);
        // The first fill; the broadcasts registered above bring just the later changes. It comes
        // last because the updates look up children created at the top.
        TravelButtonUpdate(GuildCliGetLevel(0));
        TitleUpdate();
        StatusLineUpdate();
    }
    void OnNotify(void* data) override {
        const auto& notify = *static_cast<const FrameMsgNotify*>(data);
        if (notify.childCode == GUILD_NAV_CHILD_PAGES && notify.notifyId == CTL_PAGE_NOTIFY_SELECTED) {
            // The page number is the pointer's own value, not something it points to. The range
            // check keeps a bad number out of the context, where it would outlive this frame.
            const uint32_t page = (uint32_t)(uintptr_t)notify.param;
            if (page < GUILD_PAGES)
                GuildContextGet()->selectedPage = page;
            return;
        }
        if (notify.childCode == GUILD_NAV_CHILD_TRAVEL && notify.notifyId == CTL_BTN_NOTIFY_CLICKED) {
            GuildTravelBroadcast();
            // Keeps a second click from broadcasting the travel again.
            FrameEnable(notify.frameId, false);
        }
    }
};

// An invitation list of one kind: a header, the rows (one per invitation,
// the row's code GUILD_LIST_ROW_CODE_BASE + its invitation id, its user data
// the pending transaction) and the accept and decline buttons.
enum : uint32_t {
    GUILD_LIST_CHILD_HEADER = 0,
    GUILD_LIST_CHILD_ACCEPT = 2,
    GUILD_LIST_CHILD_DECLINE = 3,
};
// A row's children.
enum : uint32_t {
    GUILD_ROW_CHILD_GUILD = 0,
    GUILD_ROW_CHILD_INVITER = 1,
    GUILD_ROW_CHILD_TIME = 2,
};
constexpr uint32_t GUILD_TEXT_INVITER = 522;
// A row's notification of a press: 7 selects, 8 (a double press) accepts.
enum : uint32_t {
    GUILD_ROW_NOTIFY_SELECT = 7,
    GUILD_ROW_NOTIFY_ACTIVATE = 8,
};

class GuildInvitationList : public UiCtlInstance {
public:
    uint32_t kind = 0;
    // Set by Accept and cleared by OnFailure when the same id comes back. Accept asserts that it
    // is 0, so a list has one accept under way at a time.
    uint32_t m_acceptTransactionId = 0;
    uint32_t selected = 0;  // invitation id of the selected row, 0 none

    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }
    // Returns 0 for id 0, the "none selected" value, as well as for an invitation without a row in
    // this list.
    uint32_t Row(uint32_t inviteId) const {
        return inviteId ? FrameGetChild(frameId, GUILD_LIST_ROW_CODE_BASE + inviteId) : 0;
    }
    // Serves both the walk in OnCreate and the added broadcast. Lists of every kind get the same
    // invitations, so those of another kind are dropped here; an id that already has a row is
    // ignored, which keeps the child codes unique.
    void AddRow(const GuildInvite& invite) {
        if (invite.kind != kind || Row(invite.id))
            return;
        const uint32_t row = FrameCreate(frameId, 0, GUILD_LIST_ROW_CODE_BASE + invite.id, FrameDefProc, nullptr, nullptr);
        const uint32_t guild = FrameCreate(row, 0, GUILD_ROW_CHILD_GUILD, CtlTextProc, nullptr, L"TxtGuild");
        CtlTextSetCodedText(guild, TextEncode(GUILD_TEXT_TITLE, {{TEXT_PARAM_STR1, invite.guildName},
                                                                 {TEXT_PARAM_STR1 + 1, invite.tag}}));
        const uint32_t inviter = FrameCreate(row, 0, GUILD_ROW_CHILD_INVITER, CtlTextProc, nullptr, L"TxtInviter");
        CtlTextSetCodedText(inviter, TextEncode(GUILD_TEXT_INVITER, {{TEXT_PARAM_STR1, invite.inviter}}));
        // The time left is worked out once, when the row is made; nothing in this class refreshes
        // it.
        if (invite.kind == GUILD_INVITE_GUEST) {
            const uint32_t time = FrameCreate(row, 0, GUILD_ROW_CHILD_TIME, CtlTextProc, nullptr, L"TxtTime");
            CtlTextSetCodedText(time, GuildInviteTimeLeftText(invite, IGuildCliServices().nowMs()));
        }
    }
    // Derives both buttons from the selected row, its pending transaction and the list's pending
    // accept. Call it after changing any of these; a rank change also ends up here. Without a row
    // the transaction passed is 0.
    void ButtonsUpdate() {
        const uint32_t row = Row(selected);
        const GuildInvitationButtons b =
            GuildInvitationButtonsGet(kind, row != 0, row ? FrameGetUserData(row) : 0, m_acceptTransactionId);
        FrameShow(Child(GUILD_LIST_CHILD_ACCEPT), b.acceptShown);
        FrameEnable(Child(GUILD_LIST_CHILD_ACCEPT), b.acceptEnabled);
        FrameShow(Child(GUILD_LIST_CHILD_DECLINE), b.declineShown);
        FrameEnable(Child(GUILD_LIST_CHILD_DECLINE), b.declineEnabled);
    }
    void OnCreate(void* data) override {
        // The creation data holds a pointer to the parameter, hence the two steps. The kind is
        // copied, since the creator passes the address of a local variable. Without a parameter
        // the list shows member invitations.
        const uint32_t* kindParam = data ? *static_cast<const uint32_t* const*>(data) : nullptr;
        kind = kindParam ? *kindParam : GUILD_INVITE_MEMBER;
        const uint32_t header = FrameCreate(frameId, 0, GUILD_LIST_CHILD_HEADER, CtlTextProc, nullptr, L"TxtHeader");
        CtlTextSetCodedText(header, TextEncodeId(kind == GUILD_INVITE_ALLIANCE ? 517u
                                                 : kind == GUILD_INVITE_GUEST  ? 530u
                                                                               : 27727u));
        const uint32_t accept = FrameCreate(frameId, 0, GUILD_LIST_CHILD_ACCEPT, UiCtlBtnProc, nullptr, L"BtnAccept");
        CtlBtnSetCodedText(accept, TextEncodeId(kind == GUILD_INVITE_GUEST ? 518u : 528u));
        const uint32_t decline = FrameCreate(frameId, 0, GUILD_LIST_CHILD_DECLINE, UiCtlBtnProc, nullptr, L"BtnDecline");
        CtlBtnSetCodedText(decline, TextEncodeId(529));
        // Picks up invitations that came before this list existed; later ones arrive through
        // GUILD_MSG_INVITE_ADDED. The kind must be set by now, as AddRow filters on it.
        uint32_t cursor = 0;
        while (const GuildInvite* invite = GuildCliNextInvite(&cursor))
            AddRow(*invite);
        for (uint32_t msg : {GUILD_MSG_RANK, GUILD_MSG_INVITE_ADDED, GUILD_MSG_INVITE_REMOVED, GUILD_MSG_RESULT})
            FrameRegisterBroadcast(frameId, msg);
        ButtonsUpdate();
    }
    // Callers must make sure that an invitation with a row is selected and no accept is pending;
    // the accept button's enabled state stands for that. The id is kept twice: in the list to bar
    // another accept, on the row to mark it busy.
    void Accept() {
        const uint32_t row = Row(selected);
        const GuildInvite* invite = GuildCliGetInvite(selected);
        ASSERT_TEXT(!m_acceptTransactionId, "!m_acceptTransactionId");
        ASSERT_TEXT(invite && row, "invite");
        const uint32_t id = GuildInvitationAccept(*invite, GuildInviteFlag(*invite));
        m_acceptTransactionId = id;
        FrameSetUserData(row, id);
        ButtonsUpdate();
    }
    // Unlike Accept, returns quietly when nothing usable is selected, and leaves
    // m_acceptTransactionId alone: a decline is tracked on its row.
    void Decline() {
        const uint32_t row = Row(selected);
        const GuildInvite* invite = GuildCliGetInvite(selected);
        if (!row || !invite)
            return;
        FrameSetUserData(row, GuildInvitationDecline(*invite));
        ButtonsUpdate();
    }
    void OnFailure(uint32_t transactionId) {
        // Idle rows carry user data 0, so an id of 0 would match all of them.
        if (!transactionId)
            return;
        if (transactionId == m_acceptTransactionId)
            m_acceptTransactionId = 0;
        // Finds the row by walking the client's invitations, as the id may belong to a decline or
        // to a row no longer selected. A failure from another list matches nothing here.
        uint32_t cursor = 0;
        while (const GuildInvite* invite = GuildCliNextInvite(&cursor)) {
            const uint32_t row = Row(invite->id);
            if (row && FrameGetUserData(row) == transactionId)
                FrameSetUserData(row, 0);
        }
        ButtonsUpdate();
    }
    void OnNotify(void* data) override {
        const auto& notify = *static_cast<const FrameMsgNotify*>(data);
        if (notify.childCode == GUILD_LIST_CHILD_ACCEPT && notify.notifyId == CTL_BTN_NOTIFY_CLICKED) {
            Accept();
        } else if (notify.childCode == GUILD_LIST_CHILD_DECLINE && notify.notifyId == CTL_BTN_NOTIFY_CLICKED) {
            Decline();
        }
    }
};

// The invitations frame: the guest invitations, and for a player without a
// guild the texts on founding one and the invitations to join one.
class GuildUnguilded : public UiCtlInstance {
public:
    void OnCreate(void*) override {
        // This list is made with or without a guild, because the frame serves both as the window's
        // content and as a page of the navigation.
        uint32_t guest = GUILD_INVITE_GUEST;
        FrameCreate(frameId, 0, 3, GuildInvitationListProc, &guest, L"InviteGuest");
        if (GuildCliGetPlayerGuildId())
            return;
        const uint32_t title = FrameCreate(frameId, 0, 0, CtlTextProc, nullptr, L"TxtCreateTitle");
        CtlTextSetCodedText(title, TextEncodeId(GUILD_TEXT_CREATE_TITLE));
        const uint32_t text = FrameCreate(frameId, 0, 1, CtlTextProc, nullptr, L"TxtCreate");
        CtlTextSetCodedText(text, TextEncodeId(GUILD_TEXT_CREATE));
        uint32_t member = GUILD_INVITE_MEMBER;
        FrameCreate(frameId, 0, 2, GuildInvitationListProc, &member, L"InviteMember");
    }
};

}  // namespace

int GuildProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case GUILD_MSG_OWN_SET:
    case GUILD_MSG_OWN_LEFT:
    case GUILD_MSG_CONNECTED:
        static_cast<GuildWnd*>(UiCtlInstanceFromMsg(hdr))->Rebuild();
        return 1;
    case GUILD_MSG_RESULT:
        if (param) {
            // The first word is the transaction id, the second the result code, where 0 means
            // success.
            const uint32_t* words = static_cast<const uint32_t*>(param);
            GuildTransactionComplete(words[0], words[1]);
        }
        return 1;
    default:
        return UiCtlInstanceRun<GuildWnd>(hdr, param, out);
    }
}

int GuildNavProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case GUILD_MSG_FULL_RECORD:
    case GUILD_MSG_SHORT_RECORD:
    case GUILD_MSG_ALLIANCE_ADDED:
    case GUILD_MSG_ALLIANCE_REMOVED:
    case GUILD_MSG_VALUE_C:
    case GUILD_MSG_FACTION:
    case GUILD_MSG_VALUE_A:
    case GUILD_MSG_VALUE_B:
        static_cast<GuildNav*>(UiCtlInstanceFromMsg(hdr))->StatusLineUpdate();
        return 1;
    case GUILD_MSG_LEVEL:
        if (param) {
            const uint32_t* words = static_cast<const uint32_t*>(param);
            // The words are a guild's index and its new level. Levels of other guilds are ignored:
            // with own guild 3, {3, 39} updates the button and {5, 39} does not.
            if (words[0] == GuildCliGetPlayerGuildId())
                static_cast<GuildNav*>(UiCtlInstanceFromMsg(hdr))->TravelButtonUpdate(words[1]);
        }
        return 1;
    case GUILD_MSG_307: {
        auto* self = static_cast<GuildNav*>(UiCtlInstanceFromMsg(hdr));
        self->TravelButtonUpdate(GuildCliGetLevel(0));
        self->TitleUpdate();
        self->StatusLineUpdate();
        return 1;
    }
    default:
        return UiCtlInstanceRun<GuildNav>(hdr, param, out);
    }
}

int GuildInvitationListProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case GUILD_MSG_RANK:
        static_cast<GuildInvitationList*>(UiCtlInstanceFromMsg(hdr))->ButtonsUpdate();
        return 1;
    case GUILD_MSG_INVITE_ADDED:
        if (param)
            static_cast<GuildInvitationList*>(UiCtlInstanceFromMsg(hdr))->AddRow(*static_cast<const GuildInvite*>(param));
        return 1;
    case GUILD_MSG_INVITE_REMOVED:
        if (param) {
            auto* self = static_cast<GuildInvitationList*>(UiCtlInstanceFromMsg(hdr));
            const uint32_t id = *static_cast<const uint32_t*>(param);
            // The row goes before ButtonsUpdate, which looks it up again. A selection on another
            // row survives; if the selected one went, the buttons are set for no selection.
            if (const uint32_t row = self->Row(id))
                FrameDestroy(row);
            if (self->selected == id)
                self->selected = 0;
            self->ButtonsUpdate();
        }
        return 1;
    case GUILD_MSG_RESULT:
        // Only failures matter: a success removes the invitation.
        if (param) {
            const uint32_t* words = static_cast<const uint32_t*>(param);
            if (words[1])
                static_cast<GuildInvitationList*>(UiCtlInstanceFromMsg(hdr))->OnFailure(words[0]);
        }
        return 1;
    case FRAME_MSG_NOTIFY: {
        // A row's press: select it, or accept it on a double press.
        const auto* notify = static_cast<const FrameMsgNotify*>(param);
        auto* self = static_cast<GuildInvitationList*>(UiCtlInstanceFromMsg(hdr));
        // Row codes lie above the base, so the header and buttons fall through to OnNotify. The
        // base itself would mean id 0 and is excluded; base + 5 gives invitation 5.
        if (notify && notify->childCode > GUILD_LIST_ROW_CODE_BASE &&
            (notify->notifyId == GUILD_ROW_NOTIFY_SELECT || notify->notifyId == GUILD_ROW_NOTIFY_ACTIVATE)) {
            self->selected = notify->childCode - GUILD_LIST_ROW_CODE_BASE;
            self->ButtonsUpdate();
            // Reads the state ButtonsUpdate has just set for this row, so a double press while an
            // accept is barred selects the row without running into Accept's asserts.
            if (notify->notifyId == GUILD_ROW_NOTIFY_ACTIVATE && FrameIsEnabled(self->Child(GUILD_LIST_CHILD_ACCEPT)))
                self->Accept();
            return 1;
        }
        return UiCtlInstanceRun<GuildInvitationList>(hdr, param, out);
    }
    default:
        return UiCtlInstanceRun<GuildInvitationList>(hdr, param, out);
    }
}

int GuildUnguildedProc(const FrameMsgHdr* hdr, void* param, void* out) {
    return UiCtlInstanceRun<GuildUnguilded>(hdr, param, out);
}
