// The roster page: the guild's members grouped by rank in collapsible
// categories, each row with its name, its online state or time since last
// seen, its menu of actions and its tool tip, and the guild's cape.
#include <cwchar>

#include "base/os/oserr.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctllist.h"
#include "engine/dialog/dlgmsg.h"
#include "game/guild/guildcli_int.h"
#include "game/mission/missioncli.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/controls/uictldropmenu.h"
#include "game/ui/controls/uictlgroupheader.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/game/guild/guild.h"
#include "game/ui/game/guild/guild_int.h"
#include "game/ui/uigame.h"
#include "game/ui/uitabard.h"

namespace {

// Builds the roster as nested frames: a page holds a member list, the list holds one category for
// each rank in use, and a category holds one row per member. Guild broadcasts enter at the page,
// which turns them into private messages that go down to the list and from there to the category
// and its rows; answers come back through the out pointer. Rows and tips keep a member id rather
// than a record and look it up again when they need it. Frame list item codes carry the keys,
// ranks in the list and member ids in a category. Timers redraw what depends on the clock, and the
// collapsed state lives in the guild context, outside the frames.
constexpr uint32_t ROSTER_COLOUR_NAME = 0xFFFFEAB8;
constexpr float ROSTER_LINE = 16;
constexpr float ROSTER_INDENT = 16;
constexpr float GUILD_STATE_WIDTH = 100;
constexpr float GUILD_STATE_GAP = 8;
constexpr float GUILD_MENU_EDGE = 2;
constexpr float GUILD_MENU_WIDTH = 32;
constexpr float GUILD_MENU_HEIGHT = 16;
constexpr float GUILD_ENTRY_HEIGHT = 16;
constexpr float GUILD_REFRESH_SECONDS = 60;
constexpr float GUILD_TIP_SECONDS = 30;
constexpr uint32_t ROSTER_FONT = 16;

// The menu button's art: one image list for all rows.
constexpr uint32_t GUILD_MENU_ART = 151338;
HFrameImageList s_backgroundImageList;
// Counts the living menu faces that share the image list. The first face loads it and the last one
// closes it, so create and destroy must stay paired.
uint32_t s_backgroundUsers;

// Child codes need to be unique only under one parent, which is why several names here share the
// value 0. FrameGetChild must be given the code that belongs to that frame's kind.
enum : uint32_t {
    ROSTER_CHILD_MEMBERS = 0,
    ROSTER_CHILD_TABARD = 1,
    MEMBER_LIST_CHILD_CATEGORIES = 0,
    MEMBER_CATEGORY_CHILD_HEADER = 0,
    MEMBER_CATEGORY_CHILD_EDITOR = 1,
    MEMBER_CATEGORY_CHILD_ROWS = 2,
    MEMBER_CATEGORY_CHILD_STATUS = 3,
    ROW_CHILD_MENU = 0,
    ROW_CHILD_NAME = 1,
    ROW_CHILD_STATE = 2,
    ROW_CHILD_CONFIRM = 3,
    TIP_CHILD_LINE = 0,  // lines 0-5
};

// Messages of the list, the categories and the rows.
enum : uint32_t {
    MEMBER_LIST_MSG_ADD = FRAME_MSG_EX,     // param: const GuildMember*
    MEMBER_LIST_MSG_ADD_QUIET,              // the same without a title refresh
    MEMBER_LIST_MSG_REMOVE,                 // param: the member id as a value
    MEMBER_LIST_MSG_UPDATE,                 // param: const GuildMember*
    MEMBER_LIST_MSG_SHOW_GROUPS,            // param: flag as a value
    MEMBER_LIST_MSG_REFRESH_TITLES,
    MEMBER_LIST_MSG_REFRESH_STATES,         // the 60-second refresh
    MEMBER_LIST_MSG_CLEAR_SELECTION,
    MEMBER_LIST_MSG_SELECT_FIRST,
    MEMBER_LIST_MSG_GET_SELECTED,           // out: uint32_t member id
};
// The list, category and row messages each start at FRAME_MSG_EX, so MEMBER_LIST_MSG_ADD,
// CATEGORY_MSG_ADD and ROW_MSG_UPDATE are the same number. Only the receiving proc gives it a
// meaning; a message sent to the wrong kind of frame would have its param read as another type.
enum : uint32_t {
    CATEGORY_MSG_ADD = FRAME_MSG_EX,        // param: const GuildMember*
    CATEGORY_MSG_ADD_QUIET,
    CATEGORY_MSG_REMOVE,                    // param: id; out: uint32_t removed
    CATEGORY_MSG_UPDATE,                    // param: const GuildMember*; out: uint32_t held
    CATEGORY_MSG_IS_EMPTY,                  // out: uint32_t
    CATEGORY_MSG_REFRESH_TITLE,
    CATEGORY_MSG_REFRESH_STATES,
    CATEGORY_MSG_FIRST,                     // out: uint32_t first member id (0 none)
};
enum : uint32_t {
    ROW_MSG_UPDATE = FRAME_MSG_EX,          // forced state redraw
    ROW_MSG_REFRESH,                        // the unforced redraw; out: uint32_t redrawn
};
// Sent by Remove, with a null param, when the selected member leaves its category. SelectFirst and
// the clear message change the selection without it.
enum : uint32_t {
    MEMBER_LIST_NOTIFY_SELECTION = 7,       // param: member id (0 none)
};

// Sorting, state texts and tips take the time from this one clock of the client services, so an
// order and the text beside it rest on the same time base.
uint32_t NowMs() {
    return IGuildCliServices().nowMs();
}

// The sort callback of a category's rows: 1 when item A belongs after item B, otherwise 0. The
// item codes are member ids. A row whose record is gone sorts behind one that still has its
// record, and two such rows count as equal, which keeps the order consistent while a removal is
// under way.
int IsAfterByCode(uint32_t itemA, uint32_t itemB) {
    const GuildMember* a = GuildCliGetMember(FrameGetCode(itemA));
    const GuildMember* b = GuildCliGetMember(FrameGetCode(itemB));
    if (!a || !b)
        return !a && b;
    return GuildMemberIsAfter(*a, *b, NowMs()) ? 1 : 0;
}

// Here the item codes are ranks. The order follows GuildMemberCategorySort and not the rank number
// itself, so a new rank needs its place there.
int CategoryIsAfter(uint32_t itemA, uint32_t itemB) {
    return GuildMemberCategorySort(FrameGetCode(itemA)) > GuildMemberCategorySort(FrameGetCode(itemB)) ? 1 : 0;
}

// ---------------------------------------------------------------------------
// The member tip.

class GuildMemberTip : public UiCtlInstance {
public:
    uint32_t memberId = 0;

    // Rebuilds the tip from the current record. If the member is gone, the line pointers stay null
    // and each line is hidden instead of keeping old text.
    void Refresh() {
        const GuildMember* member = GuildCliGetMember(memberId);
        const CodedString* lines[GUILD_TIP_LINES] = {};
        // The buffers handed to GuildMemberTipLines live until the function ends, so a line that
        // points into them is still valid when the loop sets the text.
        TextWordArray storage[GUILD_TIP_LINES];
        if (member)
            GuildMemberTipLines(*member, NowMs(), lines, storage);
        for (uint32_t k = 0; k < GUILD_TIP_LINES; ++k) {
            const uint32_t line = FrameGetChild(frameId, TIP_CHILD_LINE + k);
            if (lines[k])
                CtlTextSetCodedText(line, lines[k]);
            // A line without text is hidden, not emptied, because OnMeasure and OnLayout skip
            // hidden lines and so leave no gap for it.
            FrameShow(line, lines[k] != nullptr);
        }
        FrameInvalidateLayout(frameId);
        // The timer is stopped and set again so that a refresh caused by a broadcast also starts a
        // full 30 seconds anew. OnTimer relies on this call to keep the cycle going.
        FrameKillTimer(frameId, 0);
        FrameSetTimer(frameId, 0, GUILD_TIP_SECONDS);
    }
    // The create data is a pointer to the pointer given to FrameSetTip, hence the double step to
    // the id. Without data the id becomes 0. The lines must exist before Refresh fills them.
    void OnCreate(void* data) override {
        const uint32_t* id = data ? *static_cast<const uint32_t* const*>(data) : nullptr;
        memberId = id ? *id : 0;
        for (uint32_t k = 0; k < GUILD_TIP_LINES; ++k)
            FrameCreate(frameId, 0, TIP_CHILD_LINE + k, CtlTextProc, nullptr, nullptr);
        FrameRegisterBroadcast(frameId, GUILD_MSG_MEMBER_UPDATED);
        Refresh();
    }
    void OnTimer(void*) override { Refresh(); }
    // Stacks the visible lines from the top down; y grows upwards, so top starts at the client
    // height and shrinks. Each line takes its height plus 2 above and 2 below. With two lines of
    // 16 in a height of 40 the first sits at 22 and the second at 2.
    void OnLayout(void* data) override {
        const auto& msg = *static_cast<const FrameMsgLayout*>(data);
        float top = msg.clientHeight;
        for (uint32_t k = 0; k < GUILD_TIP_LINES; ++k) {
            const uint32_t line = FrameGetChild(frameId, TIP_CHILD_LINE + k);
            if (!FrameIsShown(line))
                continue;
            const FrameSize size = FrameMeasure(line, FrameSize{msg.clientWidth, msg.clientHeight});
            top -= 2 + size.height;
            FrameSetRect(line, FramePoint{0, top}, FrameSize{msg.clientWidth, size.height});
            top -= 2;
        }
    }
    // Must add up the same spacing as OnLayout: each visible line counts its height plus 4, so two
    // lines of 16 give 40. The width is that of the widest visible line.
    void OnMeasure(void* data) override {
        const auto& msg = *static_cast<const FrameMsgMeasure*>(data);
        FrameSize total = {0, 0};
        for (uint32_t k = 0; k < GUILD_TIP_LINES; ++k) {
            const uint32_t line = FrameGetChild(frameId, TIP_CHILD_LINE + k);
            if (!FrameIsShown(line))
                continue;
            const FrameSize size = FrameMeasure(line, FrameSize{msg.availWidth, msg.availHeight});
            total.width = size.width > total.width ? size.width : total.width;
            total.height += size.height + 4;
        }
        *msg.size = total;
    }
};

// ---------------------------------------------------------------------------
// The menu button's face: image 0 enabled, 2 disabled; a press opens the
// menu (the drop menu keeps the guard against reopening).

int GuildMemberMenuFaceProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        // The test sees the count before the increment, so only the first face loads. If the load
        // fails, the list stays null, the faces paint no image, and another try comes only after
        // the count has returned to 0.
        if (!s_backgroundUsers++) {
            ASSERT_TEXT(!s_backgroundImageList, "!s_backgroundImageList");
            wchar_t path[3];
            if (FileIdToPath(GUILD_MENU_ART, path))
                s_backgroundImageList = FrameImageListLoad(19, 7, 18, FrameDims{32, 16}, FrameDims{64, 32}, path, 3);
        }
        return 1;
    case FRAME_MSG_DESTROY:
        // Three faces count down 3, 2, 1, 0 and the list is closed at the last step. The first
        // test keeps the count from wrapping below 0. Clearing the handle is what lets the next
        // first face pass the assertion and load again.
        if (s_backgroundUsers && !--s_backgroundUsers && s_backgroundImageList) {
            HandleClose(s_backgroundImageList);
            s_backgroundImageList = nullptr;
        }
        return 1;
    // The enabled state is read at paint time, so the face keeps no state of its own. The case
    // then leaves the switch and the default proc handles the message too.
    case FRAME_MSG_PAINT: {
        const auto* paint = static_cast<const FrameMsgPaint*>(param);
        if ((paint->layers & 1) && s_backgroundImageList)
            FrameAddImage(hdr->frameId, paint->clientRect, s_backgroundImageList, FrameIsEnabled(hdr->frameId) ? 0 : 2,
                          0, nullptr);
        break;
    }
    case FRAME_MSG_MEASURE:
        *static_cast<const FrameMsgMeasure*>(param)->size = FrameSize{GUILD_MENU_WIDTH, GUILD_MENU_HEIGHT};
        return 1;
    // Only the left button on an enabled face reaches the parent, the drop menu. Other presses are
    // still consumed here.
    case FRAME_MSG_MOUSE_DOWN:
        if (static_cast<const FrameMsgMouse*>(param)->button == 0 && FrameIsEnabled(hdr->frameId))
            FrameNotifyParent(hdr->frameId, FRAME_NOTIFY_EX + 1, nullptr, nullptr);
        return 1;
    // Accepted without work, since the face remembers nothing about having been pressed.
    case UI_CTL_DROP_MENU_BUTTON_MSG_RESET:
        return 1;
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}

// A menu entry at least 16 high.
int GuildMemberMenuEntryProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == FRAME_MSG_MEASURE) {
        const int result = UiCtlDropMenuEntryProc(hdr, param, out);
        FrameSize* size = static_cast<const FrameMsgMeasure*>(param)->size;
        if (size->height < GUILD_ENTRY_HEIGHT)
            size->height = GUILD_ENTRY_HEIGHT;
        return result;
    }
    return UiCtlDropMenuEntryProc(hdr, param, out);
}

// ---------------------------------------------------------------------------
// A member row.

class GuildMemberRow : public UiCtlInstance {
public:
    uint32_t memberId = 0;
    // Fixed when the row is created. It can stay fixed because a member whose rank changes gets a
    // new row in another category. A guest row has no state child.
    bool guest = false;
    // What the state column last drew. It is replaced only together with the text, so an unforced
    // update compares with what is on screen and not with the last time it was asked.
    GuildMemberShown shown = {};
    // The action waiting for the confirm box. Either button sets it back to 0.
    uint32_t pendingAction = 0;

    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }
    const GuildMember* Member() const { return GuildCliGetMember(memberId); }

    // Redraws the state column when it must; whether it did.
    bool StatusUpdate(bool forced) {
        // Returns false for a guest row, which has no state child to write to, and for a member
        // whose record is gone.
        const GuildMember* member = Member();
        if (!member || guest)
            return false;
        const GuildMemberShown now = GuildMemberShownGet(*member, NowMs());
        if (!GuildMemberStateNeedsRedraw(shown, now, forced))
            return false;
        shown = now;
        uint32_t colour = 0;
        CtlTextSetCodedText(Child(ROW_CHILD_STATE), GuildMemberStateText(now, &colour));
        // Name and state share one colour, so the colour given to the name at creation lasts only
        // until the first update of a row that is not a guest's.
        const GrColor c = {colour};
        CtlTextSetColor(Child(ROW_CHILD_STATE), &c);
        CtlTextSetColor(Child(ROW_CHILD_NAME), &c);
        return true;
    }
    // Called on its own when the rank broadcast arrives, because the player's rank may decide
    // which actions are offered while the member's record is unchanged. A row without a record
    // gets a disabled menu.
    void MenuEnable() {
        const GuildMember* member = Member();
        FrameEnable(Child(ROW_CHILD_MENU), member && GuildMemberMenuEnabled(*member));
    }
    void Update() {
        const GuildMember* member = Member();
        if (!member)
            return;
        CtlTextSetText(Child(ROW_CHILD_NAME), GuildMemberShownName(*member));
        // Forced, because a new row's shown value is still empty and comparing with it could leave
        // the column without its first text.
        StatusUpdate(true);
        MenuEnable();
    }
    // The frame list passes a pointer to the item's param, so data is dereferenced once to reach
    // the record. The record must exist here; afterwards only its id is kept. Update runs last
    // because it writes to the children made above.
    void OnCreate(void* data) override {
        const GuildMember* member = data ? *static_cast<const GuildMember* const*>(data) : nullptr;
        ASSERT_TEXT(member, "member");
        memberId = member->id;
        guest = member->rank == GUILD_RANK_GUEST;
        static const UiCtlDropMenuCreate s_menu = {GuildMemberMenuFaceProc, nullptr};
        FrameCreate(frameId, 0, ROW_CHILD_MENU, UiCtlDropMenuProc, const_cast<UiCtlDropMenuCreate*>(&s_menu), nullptr);
        const uint32_t name = FrameCreate(frameId, 0, ROW_CHILD_NAME, CtlTextProc, nullptr, nullptr);
        FrameSendMessage(name, CTLTEXT_MSG_SET_EFFECTS, reinterpret_cast<void*>((uintptr_t)ROSTER_FONT), nullptr);
        if (!guest) {
            const GrColor c = {ROSTER_COLOUR_NAME};
            CtlTextSetColor(name, &c);
            const uint32_t state = FrameCreate(frameId, 0, ROW_CHILD_STATE, CtlTextProc, nullptr, nullptr);
            FrameSendMessage(state, CTLTEXT_MSG_SET_EFFECTS, reinterpret_cast<void*>((uintptr_t)ROSTER_FONT), nullptr);
            CtlTextSetColor(state, &c);
        }
        FrameSetTip(frameId, 0, GuildMemberTipProc, &memberId, sizeof(memberId));
        FrameRegisterBroadcast(frameId, GUILD_MSG_RANK);
        Update();
    }
    void OnMouseDown(void* data) override {
        const auto& mouse = *static_cast<const FrameMsgMouse*>(data);
        const GuildMember* member = Member();
        // A double click opens a private chat only with a member who is online. On anyone else it
        // does nothing.
        if (mouse.button == 0 && mouse.doubleClick && member && GuildMemberIsOnline(*member))
            PrivateChat(*member);
    }
    void OnShow(void*) override {
        // The tip goes beside the row, on the side of the screen with room.
        const FrameRect rect = FrameGetClientRect(frameId);
        // Compares the middle of the row with the middle of the screen. A row from 1000 to 1400 on
        // a screen 1920 wide has its middle at 1200, beyond 960, so it counts as right; a row
        // exactly in the middle counts as left.
        const bool right = (rect.x0 + rect.x1) / 2 > FrameGetScreenSize().width / 2;
        FrameSetTipPlacement(frameId, right ? 3 : 5, right ? 12 : 10, FramePoint{0, 0});
    }
    static void PrivateChat(const GuildMember& member) {
        // Zero-filled, so the copied name is terminated without an extra step as long as
        // GUILD_TRANSACTION_NAME_CHARS is no smaller than GUILD_MEMBER_NAME_CHARS. The buffer is
        // on the stack: a listener that needs the name later has to copy it during the broadcast.
        wchar_t name[GUILD_TRANSACTION_NAME_CHARS + 1] = {};
        const wchar_t* shownName = GuildMemberShownName(member);
        for (uint32_t k = 0; k < GUILD_MEMBER_NAME_CHARS && shownName[k]; ++k)
            name[k] = shownName[k];
        GuildUiBroadcast(UI_MSG_PRIVATE_CHAT, name);
    }
    // Fills the drop menu from the member's record at the moment it opens, so the entries follow
    // the ranks and online states of that moment.
    void BuildMenu() {
        const GuildMember* member = Member();
        const uint32_t menu = Child(ROW_CHILD_MENU);
        // The notification comes for opening and for closing. Only an open menu has a list child,
        // so a closing one ends here.
        if (!member || !FrameGetChild(menu, UI_CTL_DROP_MENU_CHILD_LIST))
            return;
        const GuildMenu entries = GuildMemberMenuBuild(*member);
        const wchar_t* guild = GuildCliGetName(0);
        for (uint32_t k = 0; k < entries.count; ++k) {
            const GuildMenuEntry& e = entries.entries[k];
            // A separator goes between two entries of different sections and never before the
            // first entry. Sections 0, 0, 1 give one separator, before the third entry.
            if (k && entries.entries[k - 1].section != e.section)
                FrameSendMessage(menu, UI_CTL_DROP_MENU_MSG_ADD_SEPARATOR, nullptr, nullptr);
            // Leaving as the leader names the guild in its text, the other actions name the
            // member. An unknown guild name becomes an empty string, so the encoder is not given a
            // null.
            const wchar_t* named = e.action == GUILD_TRANSACTION_LEADER_LEAVE ? (guild ? guild : L"")
                                                                               : GuildMemberShownName(*member);
            // Declared inside the loop, so the encoded text lives until the message that adds this
            // entry has returned. The create struct and the entry only point to it.
            TextWordArray text;
            if (e.named)
                TextBufferEncode(&text, e.text, {{TEXT_PARAM_STR1, named}});
            else
                TextBufferEncodeId(&text, e.text);
            UiCtlDropMenuEntryCreate create = {0, nullptr, nullptr, text.Ptr()};
            const UiCtlDropMenuEntry entry = {e.action, GuildMemberMenuEntryProc, &create};
            // An action that is not possible now is still listed, but through the disabled
            // message. The action number goes along as the entry's id and comes back in the chosen
            // notification.
            FrameSendMessage(menu, e.enabled ? UI_CTL_DROP_MENU_MSG_ADD_ENTRY : UI_CTL_DROP_MENU_MSG_ADD_DISABLED_ENTRY,
                             const_cast<UiCtlDropMenuEntry*>(&entry), nullptr);
        }
    }
    // Handles the action of the chosen entry in one of three ways: open a private chat, start the
    // action at once, or ask first and leave the start to OnNotify.
    void Choose(uint32_t action) {
        const GuildMember* member = Member();
        if (!member)
            return;
        if (action == GUILD_ACTION_PRIVATE_CHAT) {
            // Checked again because the member may have gone offline while the menu was open.
            if (GuildMemberIsOnline(*member))
                PrivateChat(*member);
            return;
        }
        bool named = false;
        const uint32_t text = GuildMemberConfirmText(action, &named);
        // Text 0 means that the action needs no confirmation and starts immediately.
        if (!text) {
            GuildMemberStartAction(action, *member);
            return;
        }
        // A row has at most one confirm box, as Child finds it by its code. A box left open from
        // an earlier choice is destroyed first, and pendingAction then takes the new action, so
        // the box and the action always belong together.
        if (const uint32_t old = Child(ROW_CHILD_CONFIRM))
            FrameDestroy(old);
        pendingAction = action;
        const CodedString* coded =
            named ? TextEncode(text, {{TEXT_PARAM_STR1, GuildMemberShownName(*member)}}) : TextEncodeId(text);
        const uint32_t box = FrameCreate(frameId, 0x294030, ROW_CHILD_CONFIRM, UiCtlDlgMsgProc,
                                         const_cast<CodedString*>(coded), nullptr);
        FrameSubclass(box, UiCtlDlgProc, 0);
        FrameSendMessage(box, DLG_MSG_SET_BTN_6_TEXT, const_cast<CodedString*>(TextEncodeId(25)), nullptr);
        FrameSendMessage(box, DLG_MSG_SET_BTN_4_TEXT, const_cast<CodedString*>(TextEncodeId(26)), nullptr);
    }
    // Two children matter here: the menu, which asks for its entries or reports a choice, and the
    // confirm box, where button 6 starts the pending action and button 4 drops it.
    void OnNotify(void* data) override {
        const auto& notify = *static_cast<const FrameMsgNotify*>(data);
        if (notify.childCode == ROW_CHILD_MENU) {
            if (notify.notifyId == UI_CTL_DROP_MENU_NOTIFY_OPEN_CLOSE)
                BuildMenu();
            else if (notify.notifyId == UI_CTL_DROP_MENU_NOTIFY_CHOSEN)
                Choose((uint32_t)(uintptr_t)notify.param);
            return;
        }
        if (notify.childCode != ROW_CHILD_CONFIRM)
            return;
        if (notify.notifyId == DLG_MSG_NOTIFY_BTN_6) {
            // The action is copied and the field cleared before the box goes away, so one
            // confirmation can start it only once.
            const uint32_t action = pendingAction;
            pendingAction = 0;
            FrameDestroy(notify.frameId);
            // Looked up again because the member may have left the guild while the box was open.
            // In that case nothing is started.
            if (const GuildMember* member = Member())
                GuildMemberStartAction(action, *member);
        } else if (notify.notifyId == DLG_MSG_NOTIFY_BTN_4) {
            pendingAction = 0;
            FrameDestroy(notify.frameId);
        }
    }
    // Places the columns from the right edge and gives the name what is left. At a width of 300
    // the menu starts at 266, the state column at 158, and the name is 150 wide. A guest row has
    // no state column, so its name gets 258. In a very narrow row the name's width stops at 0.
    void OnLayout(void* data) override {
        const auto& msg = *static_cast<const FrameMsgLayout*>(data);
        float right = msg.clientWidth - GUILD_MENU_EDGE - GUILD_MENU_WIDTH;
        FrameSetRect(Child(ROW_CHILD_MENU), FramePoint{right, (msg.clientHeight - GUILD_MENU_HEIGHT) / 2},
                     FrameSize{GUILD_MENU_WIDTH, GUILD_MENU_HEIGHT});
        if (const uint32_t state = Child(ROW_CHILD_STATE)) {
            right -= GUILD_STATE_GAP + GUILD_STATE_WIDTH;
            FrameSetRect(state, FramePoint{right, 0}, FrameSize{GUILD_STATE_WIDTH, msg.clientHeight});
        }
        right -= GUILD_STATE_GAP;
        FrameSetRect(Child(ROW_CHILD_NAME), FramePoint{0, 0}, FrameSize{right > 0 ? right : 0, msg.clientHeight});
    }
    // The row takes the whole width offered and is as high as its name but never lower than the
    // menu button: a name of 14 gives 16, one of 20 gives 20.
    void OnMeasure(void* data) override {
        const auto& msg = *static_cast<const FrameMsgMeasure*>(data);
        const FrameSize name = FrameMeasure(Child(ROW_CHILD_NAME), FrameSize{msg.availWidth, msg.availHeight});
        msg.size->width = msg.availWidth;
        msg.size->height = name.height > GUILD_MENU_HEIGHT ? name.height : GUILD_MENU_HEIGHT;
    }
};

// ---------------------------------------------------------------------------
// A category of one rank.

class GuildMemberCategory : public UiCtlInstance {
public:
    uint32_t rank = 0;
    // This count and the next are results of Count, kept for the title. They are not adjusted step
    // by step when rows come and go.
    uint32_t members = 0;
    uint32_t online = 0;

    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }
    // One bit per rank in the guild context, so a category that is dropped and made again finds
    // its old state. Rank 2 uses bit 0x4. The mask keeps the shift within 32 bits, which means
    // that ranks 32 apart would share a bit.
    bool Collapsed() const { return (GuildContextGet()->memberCollapsed >> (rank & 31)) & 1; }

    // Counts from the rows and not from the guild client, so the title agrees with what is listed.
    // A row whose record is already gone is left out.
    void Count() {
        members = 0;
        online = 0;
        TArray<uint32_t> rows;
        CtlFrameListGetItems(Child(MEMBER_CATEGORY_CHILD_ROWS), &rows, true);
        for (unsigned k = 0; k < rows.Count(); ++k) {
            if (const GuildMember* member = GuildCliGetMember(FrameGetCode(rows[k]))) {
                ++members;
                online += GuildMemberIsOnline(*member) ? 1 : 0;
            }
        }
    }
    // Recounts first, so callers need only have the rows right before they call it.
    void TitleRefresh() {
        Count();
        FrameSendMessage(Child(MEMBER_CATEGORY_CHILD_HEADER), UI_CTL_GROUP_HEADER_MSG_SET_NAME,
                         const_cast<CodedString*>(GuildMemberCategoryTitle(rank, members, online)), nullptr);
    }
    // Hides or shows everything below the header. The status and the editor may not exist, hence
    // the test. The layout must be invalidated because the category's height changes with the
    // state.
    void ApplyCollapsed() {
        const bool shown = !Collapsed();
        for (uint32_t code : {MEMBER_CATEGORY_CHILD_EDITOR, MEMBER_CATEGORY_CHILD_ROWS, MEMBER_CATEGORY_CHILD_STATUS})
            if (const uint32_t child = Child(code))
                FrameShow(child, shown);
        FrameInvalidateLayout(frameId);
    }
    // Brings the status text and the invite editor in line with the player's current rank and
    // guild level. Only the guest and invited categories have them; other ranks return at once.
    void StatusRefresh() {
        if (rank != GUILD_RANK_GUEST && rank != GUILD_RANK_INVITED)
            return;
        const uint32_t text = GuildMemberCategoryStatusText(rank);
        uint32_t status = Child(MEMBER_CATEGORY_CHILD_STATUS);
        // Text 0 means there is nothing to say, and the status frame is removed so that OnMeasure
        // and OnLayout reserve no space for it.
        if (!text) {
            if (status)
                FrameDestroy(status);
        } else {
            if (!status) {
                status = FrameCreate(frameId, 0, MEMBER_CATEGORY_CHILD_STATUS, CtlTextMlProc, nullptr, nullptr);
                FrameSetMouseFlags(status, 0, 0xFFFFFFFFu);
            }
            CtlTextMlSetCodedText(status, TextEncodeId(text));
            CtlTextMlSetFlags(status, 16);
        }
        const uint32_t editorType = GuildMemberCategoryEditor(rank);
        uint32_t editor = Child(MEMBER_CATEGORY_CHILD_EDITOR);
        // The user data holds the editor's invite type plus one, so type 0 is stored as 1. An
        // editor of the right type is kept along with whatever it contains; one of another type is
        // destroyed and made anew below.
        if (editor && FrameGetUserData(editor) != editorType + 1) {
            FrameDestroy(editor);
            editor = 0;
        }
        // A type of GUILD_INVITE_TYPES or more means that no editor is offered, and one removed
        // above is then not replaced. The new editor gets the address of a local variable, so it
        // must read the type while it is being created.
        if (!editor && editorType < GUILD_INVITE_TYPES) {
            editor = FrameCreate(frameId, 0, MEMBER_CATEGORY_CHILD_EDITOR, GuildInviteEditProc,
                                 const_cast<uint32_t*>(&editorType), nullptr);
            FrameSetUserData(editor, editorType + 1);
        }
        // Frames made above know nothing of the collapsed state. Without this call a new status or
        // editor would appear under a closed header.
        ApplyCollapsed();
    }
    // The rank comes through a pointer to a pointer, with 0 when there is none. The title starts
    // with zero counts, because rows are added only afterwards.
    void OnCreate(void* data) override {
        const uint32_t* r = data ? *static_cast<const uint32_t* const*>(data) : nullptr;
        rank = r ? *r : 0;
        const uint32_t header = FrameCreate(frameId, 0, MEMBER_CATEGORY_CHILD_HEADER, UiCtlGroupHeaderProc,
                                            const_cast<CodedString*>(GuildMemberCategoryTitle(rank, 0, 0)), nullptr);
        const uint32_t rows = FrameCreate(frameId, 0, MEMBER_CATEGORY_CHILD_ROWS, CtlFrameListProc, nullptr, nullptr);
        FrameSetMouseFlags(rows, 0, 0);
        CtlFrameListSetSortFunc(rows, IsAfterByCode);
        if (rank == GUILD_RANK_GUEST || rank == GUILD_RANK_INVITED) {
            FrameRegisterBroadcast(frameId, GUILD_MSG_RANK);
            FrameRegisterBroadcast(frameId, GUILD_MSG_LEVEL);
        }
        FrameSendMessage(header, UI_CTL_GROUP_HEADER_MSG_SET_OPEN, reinterpret_cast<void*>((uintptr_t)!Collapsed()),
                         nullptr);
        StatusRefresh();
        // Needed although StatusRefresh ends with the same call, since that function returns early
        // for ranks other than guest and invited.
        ApplyCollapsed();
    }
    // The member id is the item code, so a member already listed is refused and no second row
    // appears. Without refresh the title stays old; a caller adding many members sends one title
    // refresh at the end instead of a recount for each.
    bool Add(const GuildMember& member, bool refresh) {
        const uint32_t rows = Child(MEMBER_CATEGORY_CHILD_ROWS);
        if (CtlFrameListGetItemFrameId(rows, member.id))
            return false;
        CtlFrameListAddItem(rows, 0, member.id, GuildMemberProc, const_cast<GuildMember*>(&member));
        if (refresh)
            TitleRefresh();
        return true;
    }
    // Returns false when the member is not in this category, which tells the list to keep looking.
    // The title is refreshed after the row is destroyed so that the row is no longer counted.
    bool Remove(uint32_t id) {
        const uint32_t rows = Child(MEMBER_CATEGORY_CHILD_ROWS);
        if (!CtlFrameListGetItemFrameId(rows, id))
            return false;
        FrameSendMessage(rows, CTL_FRAMELIST_MSG_DESTROY, reinterpret_cast<void*>((uintptr_t)id), nullptr);
        TitleRefresh();
        return true;
    }
    // Returns false when there is no row here or the member now has another rank; the list then
    // moves the member. Otherwise the row is redrawn and sorted again by itself, as its name or
    // online state may have changed its place.
    bool Update(const GuildMember& member) {
        const uint32_t rows = Child(MEMBER_CATEGORY_CHILD_ROWS);
        const uint32_t row = CtlFrameListGetItemFrameId(rows, member.id);
        if (!row || member.rank != rank)
            return false;
        FrameSendMessage(row, ROW_MSG_UPDATE, nullptr, nullptr);
        FrameSendMessage(rows, CTL_FRAMELIST_MSG_RESORT_ITEM, reinterpret_cast<void*>((uintptr_t)member.id), nullptr);
        TitleRefresh();
        return true;
    }
    // Asks each row to redraw only if its state text is out of date, and sorts once at the end if
    // at least one did, not once per row.
    void RefreshStates() {
        const uint32_t rows = Child(MEMBER_CATEGORY_CHILD_ROWS);
        TArray<uint32_t> items;
        CtlFrameListGetItems(rows, &items, true);
        bool changed = false;
        for (unsigned k = 0; k < items.Count(); ++k) {
            uint32_t redrawn = 0;
            FrameSendMessage(items[k], ROW_MSG_REFRESH, nullptr, &redrawn);
            changed = changed || redrawn;
        }
        // A changed time may move a row.
        if (changed)
            FrameSendMessage(rows, CTL_FRAMELIST_MSG_SORT, nullptr, nullptr);
    }
    void OnNotify(void* data) override {
        const auto& notify = *static_cast<const FrameMsgNotify*>(data);
        if (notify.childCode == MEMBER_CATEGORY_CHILD_HEADER && notify.notifyId == UI_CTL_GROUP_HEADER_NOTIFY_OPEN) {
            GuildContext* context = GuildContextGet();
            // A non-zero param means that the header was opened, which clears the rank's bit;
            // closing sets it. The bit must change before ApplyCollapsed, which reads it.
            const uint32_t bit = 1u << (rank & 31);
            if (notify.param)
                context->memberCollapsed &= ~bit;
            else
                context->memberCollapsed |= bit;
            ApplyCollapsed();
        }
    }
    // Places header, status, editor and rows downwards from the client height, the last three
    // indented by 16. With heights of 20, 12, 24 and 48 in a total of 136, their lower edges lie
    // at 116, 96, 64 and 0. The gaps must match those in OnMeasure.
    void OnLayout(void* data) override {
        const auto& msg = *static_cast<const FrameMsgLayout*>(data);
        const float width = msg.clientWidth > ROSTER_INDENT ? msg.clientWidth - ROSTER_INDENT : 0;
        float top = msg.clientHeight;
        const FrameSize header = FrameMeasure(Child(MEMBER_CATEGORY_CHILD_HEADER), FrameSize{msg.clientWidth, top});
        top -= header.height;
        FrameSetRect(Child(MEMBER_CATEGORY_CHILD_HEADER), FramePoint{0, top}, FrameSize{msg.clientWidth, header.height});
        // A collapsed category has only its header to place; the other children are hidden and
        // keep their old rectangles.
        if (Collapsed())
            return;
        const uint32_t status = Child(MEMBER_CATEGORY_CHILD_STATUS);
        const uint32_t editor = Child(MEMBER_CATEGORY_CHILD_EDITOR);
        if (status) {
            top -= ROSTER_LINE / 2;
            const FrameSize size = FrameMeasure(status, FrameSize{width, top});
            top -= size.height;
            FrameSetRect(status, FramePoint{ROSTER_INDENT, top}, FrameSize{width, size.height});
            // Half a line separates the status from an editor that follows it, a whole line
            // separates it from the rows.
            top -= editor ? ROSTER_LINE / 2 : ROSTER_LINE;
        }
        if (editor) {
            const FrameSize size = FrameMeasure(editor, FrameSize{width, top});
            top -= size.height;
            FrameSetRect(editor, FramePoint{ROSTER_INDENT, top}, FrameSize{width, size.height});
            top -= ROSTER_LINE;
        }
        const uint32_t rows = Child(MEMBER_CATEGORY_CHILD_ROWS);
        const FrameSize size = FrameMeasure(rows, FrameSize{width, top > 0 ? top : 0});
        FrameSetRect(rows, FramePoint{ROSTER_INDENT, top - size.height}, FrameSize{width, size.height});
    }
    // Adds up what OnLayout will use: 20 for the header, 8 + 12 + 8 for the status, 24 + 16 for
    // the editor and 48 for the rows make 136. A collapsed category is as high as its header.
    // Changing a gap here means changing it there.
    void OnMeasure(void* data) override {
        const auto& msg = *static_cast<const FrameMsgMeasure*>(data);
        const float width = msg.availWidth > ROSTER_INDENT ? msg.availWidth - ROSTER_INDENT : 0;
        float height = FrameMeasure(Child(MEMBER_CATEGORY_CHILD_HEADER), FrameSize{msg.availWidth, msg.availHeight}).height;
        if (!Collapsed()) {
            const uint32_t status = Child(MEMBER_CATEGORY_CHILD_STATUS);
            const uint32_t editor = Child(MEMBER_CATEGORY_CHILD_EDITOR);
            if (status)
                height += ROSTER_LINE / 2 + FrameMeasure(status, FrameSize{width, msg.availHeight}).height +
                          (editor ? ROSTER_LINE / 2 : ROSTER_LINE);
            if (editor)
                height += FrameMeasure(editor, FrameSize{width, msg.availHeight}).height + ROSTER_LINE;
            height += FrameMeasure(Child(MEMBER_CATEGORY_CHILD_ROWS), FrameSize{width, msg.availHeight}).height;
        }
        msg.size->width = msg.availWidth;
        msg.size->height = height;
    }
};

// ---------------------------------------------------------------------------
// The member list: the categories in rank order.

class GuildMemberList : public UiCtlInstance {
public:
    bool showGroups = false;
    // The id of the selected member, 0 for none.
    uint32_t selected = 0;

    uint32_t Categories() const { return FrameGetChild(frameId, MEMBER_LIST_CHILD_CATEGORIES); }
    uint32_t Category(uint32_t rank) const { return CtlFrameListGetItemFrameId(Categories(), rank); }
    // Creates the category on first use. The rank is both the item code, by which Category finds
    // it again, and the value the new category reads through the pointer while it is created.
    uint32_t MakeCategory(uint32_t rank) {
        if (const uint32_t category = Category(rank))
            return category;
        return CtlFrameListAddItem(Categories(), 0, rank, GuildMemberCategoryProc, &rank);
    }
    // The guest and invited categories stay while groups are shown, even when empty, because they
    // also hold the status text and the invite editor.
    bool Kept(uint32_t rank) const {
        return showGroups && (rank == GUILD_RANK_GUEST || rank == GUILD_RANK_INVITED);
    }
    // Removes a category without rows unless Kept holds it. The rank is read from the frame's code
    // before the frame is destroyed.
    void DropIfEmpty(uint32_t category) {
        uint32_t empty = 0;
        FrameSendMessage(category, CATEGORY_MSG_IS_EMPTY, nullptr, &empty);
        const uint32_t rank = FrameGetCode(category);
        if (empty && !Kept(rank))
            FrameSendMessage(Categories(), CTL_FRAMELIST_MSG_DESTROY, reinterpret_cast<void*>((uintptr_t)rank), nullptr);
    }
    void Add(const GuildMember& member, bool refresh) {
        const uint32_t category = MakeCategory(member.rank);
        FrameSendMessage(category, refresh ? CATEGORY_MSG_ADD : CATEGORY_MSG_ADD_QUIET, const_cast<GuildMember*>(&member),
                         nullptr);
    }
    // The id alone does not tell the rank, so the categories are asked in turn until one reports
    // that it held the member. The loop runs over a copied list of frames and ends after the first
    // hit, so dropping the emptied category does not disturb it.
    void Remove(uint32_t id) {
        TArray<uint32_t> categories;
        CtlFrameListGetItems(Categories(), &categories, true);
        for (unsigned k = 0; k < categories.Count(); ++k) {
            uint32_t removed = 0;
            FrameSendMessage(categories[k], CATEGORY_MSG_REMOVE, reinterpret_cast<void*>((uintptr_t)id), &removed);
            if (!removed)
                continue;
            // The selection is cleared before the parent hears of it, so a parent that asks back
            // for the selected member gets 0.
            if (selected == id) {
                selected = 0;
                FrameNotifyParent(frameId, MEMBER_LIST_NOTIFY_SELECTION, nullptr, nullptr);
            }
            DropIfEmpty(categories[k]);
            return;
        }
    }
    // Tries the category of the member's present rank first. If that one does not hold the row,
    // the member is taken out of wherever it is and added anew: after a change from rank 2 to 3
    // the row leaves category 2, which may vanish, and category 3 is made if needed. A member not
    // listed before is simply added.
    void Update(const GuildMember& member) {
        if (const uint32_t category = Category(member.rank)) {
            uint32_t held = 0;
            FrameSendMessage(category, CATEGORY_MSG_UPDATE, const_cast<GuildMember*>(&member), &held);
            if (held)
                return;
        }
        // The rank changed: the row moves to its new category.
        const uint32_t keep = selected;
        Remove(member.id);
        // A member who moves loses the selection, and Remove has already told the parent; a
        // selection on another member is kept.
        selected = keep == member.id ? 0 : keep;
        Add(member, true);
    }
    void ShowGroups(bool show) {
        // Must be set before the loop, since DropIfEmpty asks Kept, which reads it. When groups
        // are switched off, a category that still has members stays.
        showGroups = show;
        for (uint32_t rank : {GUILD_RANK_GUEST, GUILD_RANK_INVITED}) {
            if (show)
                MakeCategory(rank);
            else if (const uint32_t category = Category(rank))
                DropIfEmpty(category);
        }
    }
    // Sends neither param nor out, so it suits only messages that need none. The remove, update,
    // is-empty and first messages write to out without testing it.
    void ForEachCategory(uint32_t msg) {
        TArray<uint32_t> categories;
        CtlFrameListGetItems(Categories(), &categories, true);
        for (unsigned k = 0; k < categories.Count(); ++k)
            FrameSendMessage(categories[k], msg, nullptr, nullptr);
    }
    // Takes the first row of the first category that has one and skips empty categories. It does
    // not notify the parent; the result is fetched with MEMBER_LIST_MSG_GET_SELECTED.
    void SelectFirst() {
        TArray<uint32_t> categories;
        CtlFrameListGetItems(Categories(), &categories, false);
        for (unsigned k = 0; k < categories.Count(); ++k) {
            uint32_t first = 0;
            FrameSendMessage(categories[k], CATEGORY_MSG_FIRST, nullptr, &first);
            if (first) {
                selected = first;
                return;
            }
        }
        selected = 0;
    }
    void OnCreate(void*) override {
        const uint32_t categories = FrameCreate(frameId, 0, MEMBER_LIST_CHILD_CATEGORIES, CtlFrameListProc, nullptr, nullptr);
        CtlFrameListSetSortFunc(categories, CategoryIsAfter);
    }
    void OnLayout(void* data) override {
        const auto& msg = *static_cast<const FrameMsgLayout*>(data);
        FrameSetRect(Categories(), FramePoint{0, 0}, FrameSize{msg.clientWidth, msg.clientHeight});
    }
    void OnMeasure(void* data) override {
        const auto& msg = *static_cast<const FrameMsgMeasure*>(data);
        *msg.size = FrameMeasure(Categories(), FrameSize{msg.availWidth, msg.availHeight});
    }
};

// ---------------------------------------------------------------------------
// The page.

class GuildRoster : public UiCtlInstance {
public:
    uint32_t Members() const { return FrameGetChild(frameId, ROSTER_CHILD_MEMBERS); }
    // Without a cape the tabard is hidden and gets no new data, so it must not be shown again
    // before a cape has been set.
    void CapeUpdate() {
        const uint32_t tabard = FrameGetChild(frameId, ROSTER_CHILD_TABARD);
        const uint32_t* cape = GuildCliGetCape(0);
        if (cape) {
            UiTabardSet set = {0, cape};
            FrameSendMessage(tabard, FRAME_MSG_EX, &set, nullptr);
        }
        FrameShow(tabard, cape != nullptr);
    }
    // Asks anew whether the player may see the guest groups. The answer travels as the param's
    // value, not as a pointer.
    void ShowGroups() {
        FrameSendMessage(Members(), MEMBER_LIST_MSG_SHOW_GROUPS,
                         reinterpret_cast<void*>((uintptr_t)GuildRosterShowsGuestGroups()), nullptr);
    }
    void OnCreate(void*) override {
        const uint32_t members = FrameCreate(frameId, 0, ROSTER_CHILD_MEMBERS, GuildMemberListProc, nullptr, L"Members");
        UiTabardSet none = {0, nullptr};
        const uint32_t tabard = FrameCreate(frameId, 0x6000, ROSTER_CHILD_TABARD, UiTabardProc, &none, L"Tabard");
        FrameSetLayer(tabard, -1);
        uint32_t cursor = 0;
        // The quiet add leaves the titles alone while the list is filled; the message after the
        // loop then counts each category once. Empty groups made by ShowGroups afterwards need no
        // refresh, because their titles start at zero.
        while (const GuildMember* member = GuildCliNextMember(&cursor))
            FrameSendMessage(members, MEMBER_LIST_MSG_ADD_QUIET, const_cast<GuildMember*>(member), nullptr);
        FrameSendMessage(members, MEMBER_LIST_MSG_REFRESH_TITLES, nullptr, nullptr);
        ShowGroups();
        CapeUpdate();
        for (uint32_t msg : {GUILD_MSG_MEMBER_ADDED, GUILD_MSG_MEMBER_REMOVED, GUILD_MSG_MEMBER_UPDATED, GUILD_MSG_RANK,
                             GUILD_MSG_FULL_RECORD})
            FrameRegisterBroadcast(frameId, msg);
        FrameSetTimer(frameId, 0, GUILD_REFRESH_SECONDS);
    }
    void OnTimer(void* data) override {
        // Timer code 0 is the only one the page sets. The handler sets it again itself to keep the
        // refresh running.
        if (static_cast<const FrameMsgTimer*>(data)->code != 0)
            return;
        FrameSendMessage(Members(), MEMBER_LIST_MSG_REFRESH_STATES, nullptr, nullptr);
        FrameSetTimer(frameId, 0, GUILD_REFRESH_SECONDS);
    }
    void OnLayout(void* data) override {
        const auto& msg = *static_cast<const FrameMsgLayout*>(data);
        // The list gets the whole page and the tabard lies over its upper right corner: on a page
        // of 400 by 500 it starts at 336, 436.
        FrameSetRect(Members(), FramePoint{0, 0}, FrameSize{msg.clientWidth, msg.clientHeight});
        FrameSetRect(FrameGetChild(frameId, ROSTER_CHILD_TABARD), FramePoint{msg.clientWidth - 64, msg.clientHeight - 64},
                     FrameSize{64, 64});
    }
};

}  // namespace

int GuildMemberTipProc(const FrameMsgHdr* hdr, void* param, void* out) {
    // The broadcast arrives for every updated member, so the tip rebuilds itself only when the id
    // is its own.
    if (hdr->msgId == GUILD_MSG_MEMBER_UPDATED) {
        const auto* msg = static_cast<const GuildMemberUpdatedMsg*>(param);
        auto* self = static_cast<GuildMemberTip*>(UiCtlInstanceFromMsg(hdr));
        if (msg && msg->member && msg->member->id == self->memberId)
            self->Refresh();
        return 1;
    }
    return UiCtlInstanceRun<GuildMemberTip>(hdr, param, out);
}

int GuildMemberProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case GUILD_MSG_RANK:
        static_cast<GuildMemberRow*>(UiCtlInstanceFromMsg(hdr))->MenuEnable();
        return 1;
    case ROW_MSG_UPDATE:
        static_cast<GuildMemberRow*>(UiCtlInstanceFromMsg(hdr))->Update();
        return 1;
    case ROW_MSG_REFRESH: {
        const bool redrawn = static_cast<GuildMemberRow*>(UiCtlInstanceFromMsg(hdr))->StatusUpdate(false);
        // The out pointer may be null here, unlike in the category messages that return a value.
        if (out)
            *static_cast<uint32_t*>(out) = redrawn ? 1 : 0;
        return 1;
    }
    default:
        return UiCtlInstanceRun<GuildMemberRow>(hdr, param, out);
    }
}

int GuildMemberCategoryProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case CATEGORY_MSG_ADD:
    case CATEGORY_MSG_ADD_QUIET:
        if (param)
            static_cast<GuildMemberCategory*>(UiCtlInstanceFromMsg(hdr))
                ->Add(*static_cast<const GuildMember*>(param), hdr->msgId == CATEGORY_MSG_ADD);
        return 1;
    // The param is the id itself and not a pointer to it. The out pointer must be valid, as it is
    // written in either case.
    case CATEGORY_MSG_REMOVE: {
        const bool removed =
            static_cast<GuildMemberCategory*>(UiCtlInstanceFromMsg(hdr))->Remove((uint32_t)(uintptr_t)param);
        *static_cast<uint32_t*>(out) = removed ? 1 : 0;
        return 1;
    }
    case CATEGORY_MSG_UPDATE: {
        const bool held = param && static_cast<GuildMemberCategory*>(UiCtlInstanceFromMsg(hdr))
                                       ->Update(*static_cast<const GuildMember*>(param));
        *static_cast<uint32_t*>(out) = held ? 1 : 0;
        return 1;
    }
    case CATEGORY_MSG_IS_EMPTY:
        *static_cast<uint32_t*>(out) =
            CtlFrameListIsEmpty(static_cast<GuildMemberCategory*>(UiCtlInstanceFromMsg(hdr))->Child(MEMBER_CATEGORY_CHILD_ROWS));
        return 1;
    case CATEGORY_MSG_REFRESH_TITLE:
        static_cast<GuildMemberCategory*>(UiCtlInstanceFromMsg(hdr))->TitleRefresh();
        return 1;
    case CATEGORY_MSG_REFRESH_STATES:
        static_cast<GuildMemberCategory*>(UiCtlInstanceFromMsg(hdr))->RefreshStates();
        return 1;
    // The item stays 0 when the category has no rows, and the answer is then 0 whatever the code
    // holds.
    case CATEGORY_MSG_FIRST: {
        auto* self = static_cast<GuildMemberCategory*>(UiCtlInstanceFromMsg(hdr));
        uint32_t code = 0;
        uint32_t item = 0;
        CtlFrameListFindItem(self->Child(MEMBER_CATEGORY_CHILD_ROWS), CTL_FRAMELIST_REL_FIRST, 0, &item, &code);
        *static_cast<uint32_t*>(out) = item ? code : 0;
        return 1;
    }
    // Only the guest and invited categories register for these two broadcasts, because their
    // status text and editor can change with the player's rank or the guild's level.
    case GUILD_MSG_RANK:
    case GUILD_MSG_LEVEL:
        static_cast<GuildMemberCategory*>(UiCtlInstanceFromMsg(hdr))->StatusRefresh();
        return 1;
    default:
        return UiCtlInstanceRun<GuildMemberCategory>(hdr, param, out);
    }
}

int GuildMemberListProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case MEMBER_LIST_MSG_ADD:
    case MEMBER_LIST_MSG_ADD_QUIET:
        if (param)
            static_cast<GuildMemberList*>(UiCtlInstanceFromMsg(hdr))
                ->Add(*static_cast<const GuildMember*>(param), hdr->msgId == MEMBER_LIST_MSG_ADD);
        return 1;
    case MEMBER_LIST_MSG_REMOVE:
        static_cast<GuildMemberList*>(UiCtlInstanceFromMsg(hdr))->Remove((uint32_t)(uintptr_t)param);
        return 1;
    case MEMBER_LIST_MSG_UPDATE:
        if (param)
            static_cast<GuildMemberList*>(UiCtlInstanceFromMsg(hdr))->Update(*static_cast<const GuildMember*>(param));
        return 1;
    case MEMBER_LIST_MSG_SHOW_GROUPS:
        static_cast<GuildMemberList*>(UiCtlInstanceFromMsg(hdr))->ShowGroups(param != nullptr);
        return 1;
    case MEMBER_LIST_MSG_REFRESH_TITLES:
        static_cast<GuildMemberList*>(UiCtlInstanceFromMsg(hdr))->ForEachCategory(CATEGORY_MSG_REFRESH_TITLE);
        return 1;
    case MEMBER_LIST_MSG_REFRESH_STATES:
        static_cast<GuildMemberList*>(UiCtlInstanceFromMsg(hdr))->ForEachCategory(CATEGORY_MSG_REFRESH_STATES);
        return 1;
    case MEMBER_LIST_MSG_CLEAR_SELECTION:
        static_cast<GuildMemberList*>(UiCtlInstanceFromMsg(hdr))->selected = 0;
        return 1;
    case MEMBER_LIST_MSG_SELECT_FIRST:
        static_cast<GuildMemberList*>(UiCtlInstanceFromMsg(hdr))->SelectFirst();
        return 1;
    case MEMBER_LIST_MSG_GET_SELECTED:
        *static_cast<uint32_t*>(out) = static_cast<GuildMemberList*>(UiCtlInstanceFromMsg(hdr))->selected;
        return 1;
    default:
        return UiCtlInstanceRun<GuildMemberList>(hdr, param, out);
    }
}

int GuildRosterProc(const FrameMsgHdr* hdr, void* param, void* out) {
    auto members = [&] { return FrameGetChild(hdr->frameId, ROSTER_CHILD_MEMBERS); };
    switch (hdr->msgId) {
    case GUILD_MSG_MEMBER_ADDED:
        if (param)
            FrameSendMessage(members(), MEMBER_LIST_MSG_ADD, param, nullptr);
        return 1;
    // The broadcast points to the id, while the list's message carries the id as a value, so it is
    // read here before it is passed on.
    case GUILD_MSG_MEMBER_REMOVED:
        if (param)
            FrameSendMessage(members(), MEMBER_LIST_MSG_REMOVE,
                             reinterpret_cast<void*>((uintptr_t) * static_cast<const uint32_t*>(param)), nullptr);
        return 1;
    case GUILD_MSG_MEMBER_UPDATED: {
        const auto* msg = static_cast<const GuildMemberUpdatedMsg*>(param);
        if (msg && msg->member)
            FrameSendMessage(members(), MEMBER_LIST_MSG_UPDATE, const_cast<GuildMember*>(msg->member), nullptr);
        return 1;
    }
    // The page only decides again which groups are shown. Rows and categories registered for this
    // broadcast update their menus and editors themselves.
    case GUILD_MSG_RANK:
        static_cast<GuildRoster*>(UiCtlInstanceFromMsg(hdr))->ShowGroups();
        return 1;
    // Full records can arrive for other guilds as well, so the cape is refreshed only when the id
    // is that of the player's own guild.
    case GUILD_MSG_FULL_RECORD:
        if (param && *static_cast<const uint32_t*>(param) == GuildCliGetPlayerGuildId())
            static_cast<GuildRoster*>(UiCtlInstanceFromMsg(hdr))->CapeUpdate();
        return 1;
    default:
        return UiCtlInstanceRun<GuildRoster>(hdr, param, out);
    }
}
