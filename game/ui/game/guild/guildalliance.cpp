// The alliance page: the guilds of the player's alliance grouped by their
// standing, the alliance's cape, the incoming alliance invitations and the
// buttons of the alliance actions.
#include <cwchar>

#include "base/os/osclock.h"
#include "base/rtl/log.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctllist.h"
#include "engine/dialog/dlgmsg.h"
#include "game/const/consttime.h"
#include "game/mission/missioncli.h"
#include "game/ui/controls/gmctlselection.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/controls/uictlgroupheader.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/game/guild/guild.h"
#include "game/ui/game/guild/guild_int.h"
#include "game/ui/uigame.h"
#include "game/ui/uitabard.h"

namespace {

// Shows the player's alliance and starts its actions. Entries come down from the guild client: the
// page passes each broadcast to its list, the list files guilds under one category per alliance
// state, and a category keeps one row per guild. Presses climb the same path back as
// notifications. The page holds the selected guild and the running transaction, and both feed the
// function that decides which buttons are shown and enabled. An action waits for a confirmation
// box before it becomes a transaction, and its result frees the buttons again. Collapse bits live
// in the guild context, which must exist before a category does.
constexpr uint32_t GUILD_COLOUR_ROW = 0xFFF0F0F0;
constexpr uint32_t GUILD_COLOUR_SELECTED = 0xFFFFEAB8;
constexpr uint32_t ALLIANCE_FONT = 16;
constexpr float ALLIANCE_LINE = 16;
constexpr float ALLIANCE_INDENT = 16;
constexpr float ALLIANCE_BUTTON_WIDTH = 150;
constexpr float ALLIANCE_GAP = 4;
// The side of a row's cape and also the row's height, so the two text lines of a row get 16 each.
constexpr float GUILD_TABARD = 32;

enum : uint32_t {
    // Child codes 3 to 7 belong to the buttons, which use their GUILD_ALLIANCE_BTN_* value as
    // child code, so the confirmation box takes 8, the first code after them. A new button would
    // push GUILD_ALLIANCE_BTN_END past 8 and collide with the box unless this code moves too.
    PAGE_CHILD_LIST = 0,
    PAGE_CHILD_TABARD = 1,
    PAGE_CHILD_INVITES = 2,
    PAGE_CHILD_CONFIRM = 8,
    ALLIANCE_LIST_CHILD_CATEGORIES = 0,
    ALLIANCE_CATEGORY_CHILD_HEADER = 0,
    ALLIANCE_CATEGORY_CHILD_EDITOR = 1,
    ALLIANCE_CATEGORY_CHILD_ROWS = 2,
    ALLIANCE_CATEGORY_CHILD_STATUS = 3,
    ROW_CHILD_SELECTION = 0,
    ROW_CHILD_TABARD = 1,
    ROW_CHILD_FACTION = 2,
    ROW_CHILD_TITLE = 3,
    ROW_CHILD_DATE = 4,
};
enum : uint32_t {
    ALLIANCE_TEXT_TITLE = 510,
    GUILD_TEXT_FACTION_VALUE = 34456,
    GUILD_TEXT_JOINED = 566,
    GUILD_TEXT_JOINED_OTHER = 31678,
    ALLIANCE_TEXT_COUNTED = 33692,
    GUILD_TEXT_NOT_LEADER = 33164,
    GUILD_TEXT_LOW_LEVEL = 33165,
    GUILD_TEXT_NO_FACTION = 33162,
    GUILD_TEXT_INVITE_GUILDS = 514,
    GUILD_TEXT_CONFIRM_REMOVE = 612,
    GUILD_TEXT_CONFIRM_LEAVE = 597,
    GUILD_TEXT_CONFIRM_CANCEL = 1850,
};
// Messages of the list, the categories and the rows.
enum : uint32_t {
    // The list, category and row messages all start at FRAME_MSG_EX, so their numbers overlap: the
    // same value adds an entry to a list or a category, updates a row and sets the cape of a
    // tabard. A message has its meaning only for the frame kind it is listed under, and sending it
    // one level off runs another command.
    ALLIANCE_LIST_MSG_ADD = FRAME_MSG_EX,   // param: const GuildAllianceEntry*
    ALLIANCE_LIST_MSG_REMOVE,               // param: guild index as a value
    ALLIANCE_LIST_MSG_UPDATE,               // param: const GuildAllianceEntry*
    ALLIANCE_LIST_MSG_KEEP_INVITED,         // param: flag as a value
    ALLIANCE_LIST_MSG_CLEAR_SELECTION,
    ALLIANCE_LIST_MSG_GET_SELECTED,         // out: uint32_t guild index
};
enum : uint32_t {
    ALLIANCE_CATEGORY_MSG_ADD = FRAME_MSG_EX,  // param: const GuildAllianceEntry*
    ALLIANCE_CATEGORY_MSG_REMOVE,              // param: guild index; out: uint32_t removed
    ALLIANCE_CATEGORY_MSG_UPDATE,              // param: const GuildAllianceEntry*; out: uint32_t held
    ALLIANCE_CATEGORY_MSG_IS_EMPTY,            // out: uint32_t
    ALLIANCE_CATEGORY_MSG_SELECT,              // param: guild index (0 none)
};
enum : uint32_t {
    ALLIANCE_ROW_MSG_UPDATE = FRAME_MSG_EX,    // param: const GuildAllianceEntry*
    ALLIANCE_ROW_MSG_SELECT,                   // param: flag as a value
};
enum : uint32_t {
    // The ids overlap between levels: 7 is a row's single press and also the list's changed
    // selection. They don't mix because a category passes row ids up to the list, the list sends
    // the page its own ids, and the page tests the child code before the id.
    ALLIANCE_ROW_NOTIFY_SELECT = 7,
    ALLIANCE_ROW_NOTIFY_ACTIVATE = 8,
    ALLIANCE_LIST_NOTIFY_ACTIVATE = 6,
    ALLIANCE_LIST_NOTIFY_SELECTION = 7,        // param: guild index (0 none)
};

// The alliance entry as the page reads it, in one place: its rank is the
// guild's alliance state and its value the packed date the guild joined (or
// was invited); the guild client keeps no kind for that date, so every date
// reads as of kind 0.
uint32_t EntryState(const GuildAllianceEntry& entry) {
    return entry.rank;
}
uint32_t EntryDate(const GuildAllianceEntry& entry) {
    return entry.value;
}
uint32_t EntryDateKind(const GuildAllianceEntry&) {
    return 0;
}
// States outside 1 to 3 have no category. Add logs and skips such a guild, and Update uses the
// same test to see that a guild has left the listing.
bool StateListed(uint32_t state) {
    return state >= GUILD_ALLIANCE_INVITED && state <= GUILD_ALLIANCE_LEADING;
}

// A guild's name, compared over at most 32 characters.
int NameIsAfter(uint32_t itemA, uint32_t itemB) {
    // A row's frame code is its guild index, so the names are looked up again at each comparison.
    // A null name counts as empty and sorts before the others. The comparison goes by character
    // value, not alphabet: "Zeta" (Z is 90) comes before "alfa" (a is 97).
    const wchar_t* a = GuildCliGetName(FrameGetCode(itemA));
    const wchar_t* b = GuildCliGetName(FrameGetCode(itemB));
    return wcsncmp(a ? a : L"", b ? b : L"", GUILD_NAME_CHARS) > 0 ? 1 : 0;
}

// A category's frame code is its state and the comparison is reversed, so the higher state comes
// first: 3 (leading), 2 (member), 1 (invited).
int StateIsAfter(uint32_t itemA, uint32_t itemB) {
    return FrameGetCode(itemA) < FrameGetCode(itemB) ? 1 : 0;
}

// Evaluated when the page creates its buttons and not again, so the plain travel button exists or
// is absent for the whole life of that page.
bool TravelIsPlain() {
    return MissionCliGetMapType() == GUILD_TRAVEL_PLAIN_MAP_TYPE && !GuildCliHasFlag4(0);
}

// ---------------------------------------------------------------------------
// A guild row.

class GuildAllianceRow : public UiCtlInstance {
public:
    // Set once at creation and 0 when the row was made without an entry. It is all the row keeps
    // of its entry; names, tag, faction and cape are fetched again from the guild client by this
    // index.
    uint32_t guild = 0;

    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }
    // Reads everything but the date from the guild client, so it serves both a changed entry and a
    // record broadcast that brings only the guild index. The faction value starts at 0 and null
    // names become empty strings, so a guild whose record has not arrived still gets well-formed
    // texts.
    void GuildUpdate() {
        uint32_t faction = GUILD_FACTION_NONE;
        uint32_t value = 0;
        GuildCliGetGuildFaction(guild, &faction, &value);
        CtlTextSetCodedText(Child(ROW_CHILD_FACTION), TextEncode(GUILD_TEXT_FACTION_VALUE, {{TEXT_PARAM_NUM1, value}}));
        const wchar_t* name = GuildCliGetName(guild);
        const wchar_t* tag = GuildCliGetTag(guild);
        CtlTextSetCodedText(Child(ROW_CHILD_TITLE), TextEncode(ALLIANCE_TEXT_TITLE, {{TEXT_PARAM_STR1, name ? name : L""},
                                                                                 {TEXT_PARAM_STR1 + 1, tag ? tag : L""}}));
        const uint32_t tabard = Child(ROW_CHILD_TABARD);
        const uint32_t* cape = GuildCliGetCape(guild);
        if (cape) {
            UiTabardSet set = {0, cape};
            FrameSendMessage(tabard, FRAME_MSG_EX, &set, nullptr);
        }
        // Without a cape the tabard frame is hidden and not emptied: it is sent nothing, so it
        // must stay hidden until a later update finds a cape.
        FrameShow(tabard, cape != nullptr);
    }
    // An entry without a date (0) hides the date line and leaves its old text alone. The guild's
    // own data are refreshed as well, so one call brings the whole row up to date.
    void EntryUpdate(const GuildAllianceEntry& entry) {
        const uint32_t date = Child(ROW_CHILD_DATE);
        if (EntryDate(entry)) {
            const wchar_t* text = ConstTimeFormatDateShort(OsTimeFromDayMinute(EntryDate(entry)), true);
            CtlTextSetCodedText(date, TextEncode(EntryDateKind(entry) == 1 ? GUILD_TEXT_JOINED_OTHER : GUILD_TEXT_JOINED,
                                                 {{TEXT_PARAM_CODED1, text}}));
        }
        FrameShow(date, EntryDate(entry) != 0);
        GuildUpdate();
    }
    // Changes the look of the row only. Which guild is selected is kept by the list, which tells
    // the rows through their category.
    void Select(bool selected) {
        const GrColor c = {selected ? GUILD_COLOUR_SELECTED : GUILD_COLOUR_ROW};
        CtlTextSetColor(Child(ROW_CHILD_TITLE), &c);
        FrameSendMessage(Child(ROW_CHILD_SELECTION), GM_CTL_SELECTION_MSG_SET_SELECTED,
                         reinterpret_cast<void*>((uintptr_t)selected), nullptr);
    }
    void OnCreate(void* data) override {
        // The handler's data point to the create parameter, which is itself the pointer to the
        // entry, hence the double indirection. The entry is read during creation and its address
        // is not kept, so the caller's entry need not outlive the call.
        const GuildAllianceEntry* entry = data ? *static_cast<const GuildAllianceEntry* const*>(data) : nullptr;
        guild = entry ? entry->guild : 0;
        const uint32_t selection = FrameCreate(frameId, 0, ROW_CHILD_SELECTION, GmCtlSelectionProc, nullptr, L"Selection");
        FrameSetLayer(selection, -1);
        UiTabardSet none = {0, nullptr};
        FrameCreate(frameId, 0x2000, ROW_CHILD_TABARD, UiTabardProc, &none, L"Tabard");
        for (uint32_t code : {ROW_CHILD_FACTION, ROW_CHILD_TITLE, ROW_CHILD_DATE}) {
            const uint32_t text = FrameCreate(frameId, 0, code, CtlTextProc, nullptr,
                                              code == ROW_CHILD_FACTION ? L"TxtFaction"
                                              : code == ROW_CHILD_TITLE ? L"TxtTitle"
                                                                        : L"TxtJoinDate");
            FrameSetTextStyle(text, code == ROW_CHILD_TITLE ? 7 : 2);
            FrameSendMessage(text, CTLTEXT_MSG_SET_EFFECTS, reinterpret_cast<void*>((uintptr_t)ALLIANCE_FONT), nullptr);
        }
        // Has to follow the creation of the children, because it colours the title and sends a
        // message to the selection frame.
        Select(false);
        // Both record broadcasts reach every row that exists, whichever guild they concern;
        // GuildAllianceMemberProc compares the index and drops the others.
        FrameRegisterBroadcast(frameId, GUILD_MSG_FULL_RECORD);
        FrameRegisterBroadcast(frameId, GUILD_MSG_SHORT_RECORD);
        if (entry)
            EntryUpdate(*entry);
    }
    void OnMouseDown(void* data) override {
        const auto& mouse = *static_cast<const FrameMsgMouse*>(data);
        // A double click sends ACTIVATE instead of SELECT, so the receiver has to treat ACTIVATE
        // as a selection too, which the list does.
        if (mouse.button == 0)
            FrameNotifyParent(frameId, mouse.doubleClick ? ALLIANCE_ROW_NOTIFY_ACTIVATE : ALLIANCE_ROW_NOTIFY_SELECT,
                              nullptr, nullptr);
    }
    void OnMouseHover(void* data) override {
        FrameSendMessage(Child(ROW_CHILD_SELECTION), GM_CTL_SELECTION_MSG_SET_HIGHLIGHTED, data, nullptr);
    }
    void OnLayout(void* data) override {
        const auto& msg = *static_cast<const FrameMsgLayout*>(data);
        FrameSetRect(Child(ROW_CHILD_SELECTION), FramePoint{0, 0}, FrameSize{msg.clientWidth, msg.clientHeight});
        FrameSetRect(Child(ROW_CHILD_TABARD), FramePoint{0, 0}, FrameSize{GUILD_TABARD, GUILD_TABARD});
        // Vertical positions count up from the bottom edge, so the title and faction at half
        // height form the upper line and the date the lower one. With a client width of 336 the
        // texts start at 36 and have 300 to share: the title gets 200, the faction starts at 236
        // with 100, and the date takes the full 300.
        const float left = GUILD_TABARD + ALLIANCE_GAP;
        const float width = msg.clientWidth > left ? msg.clientWidth - left : 0;
        const float half = msg.clientHeight / 2;
        FrameSetRect(Child(ROW_CHILD_TITLE), FramePoint{left, half}, FrameSize{width * 2 / 3, half});
        FrameSetRect(Child(ROW_CHILD_FACTION), FramePoint{left + width * 2 / 3, half}, FrameSize{width / 3, half});
        FrameSetRect(Child(ROW_CHILD_DATE), FramePoint{left, 0}, FrameSize{width, half});
    }
    void OnMeasure(void* data) override {
        const auto& msg = *static_cast<const FrameMsgMeasure*>(data);
        msg.size->width = msg.availWidth;
        msg.size->height = GUILD_TABARD;
    }
};

// ---------------------------------------------------------------------------
// A category of one alliance state.

class GuildAllianceCategory : public UiCtlInstance {
public:
    // The one alliance state this category holds, equal to its frame code in the list. It picks
    // the title and the collapse bit, and only GUILD_ALLIANCE_INVITED gets the status line and the
    // invite editor.
    uint32_t state = 0;

    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }
    uint32_t Rows() const { return Child(ALLIANCE_CATEGORY_CHILD_ROWS); }
    // The bit is read from the context each time and not cached, so a category that is destroyed
    // and made again comes back as the player left it. State 3 uses bit 3, mask 8.
    bool Collapsed() const { return (GuildContextGet()->allianceCollapsed >> (state & 31)) & 1; }
    uint32_t Count() const {
        TArray<uint32_t> rows;
        CtlFrameListGetItems(Rows(), &rows, true);
        return rows.Count();
    }
    // The title carries the number of guilds, so this must run after each row added or removed,
    // once the row list has changed.
    void TitleRefresh() {
        FrameSendMessage(Child(ALLIANCE_CATEGORY_CHILD_HEADER), UI_CTL_GROUP_HEADER_MSG_SET_NAME,
                         const_cast<CodedString*>(GuildAllianceCategoryTitle(state, Count())), nullptr);
    }
    // The editor and the status line may be missing, so each child is looked up before it is shown
    // or hidden. The layout is invalidated because both OnLayout and OnMeasure leave these
    // children out while the category is collapsed.
    void ApplyCollapsed() {
        const bool shown = !Collapsed();
        for (uint32_t code : {ALLIANCE_CATEGORY_CHILD_EDITOR, ALLIANCE_CATEGORY_CHILD_ROWS, ALLIANCE_CATEGORY_CHILD_STATUS})
            if (const uint32_t child = Child(code))
                FrameShow(child, shown);
        FrameInvalidateLayout(frameId);
    }
    // Brings the status line and the editor in line with the player's present rights, creating or
    // destroying each as needed. It can run any number of times: existing children are kept, so
    // text typed into the editor is not lost while the editor stays allowed.
    void StatusRefresh() {
        if (state != GUILD_ALLIANCE_INVITED)
            return;
        const uint32_t text = GuildAllianceStatusText();
        uint32_t status = Child(ALLIANCE_CATEGORY_CHILD_STATUS);
        if (!text) {
            if (status)
                FrameDestroy(status);
        } else {
            if (!status) {
                status = FrameCreate(frameId, 0, ALLIANCE_CATEGORY_CHILD_STATUS, CtlTextMlProc, nullptr, nullptr);
                FrameSetMouseFlags(status, 0, 0xFFFFFFFFu);
            }
            CtlTextMlSetCodedText(status, TextEncodeId(text));
            CtlTextMlSetFlags(status, 16);
        }
        const uint32_t editor = Child(ALLIANCE_CATEGORY_CHILD_EDITOR);
        const bool want = GuildAllianceEditorShown();
        if (editor && !want)
            FrameDestroy(editor);
        else if (!editor && want) {
            // The editor receives the address of this local as its create parameter, so it has to
            // read the type while FrameCreate runs.
            const uint32_t type = GUILD_INVITE_TYPE_GUILD;
            FrameCreate(frameId, 0, ALLIANCE_CATEGORY_CHILD_EDITOR, GuildInviteEditProc, const_cast<uint32_t*>(&type), nullptr);
        }
        // A child created just above knows nothing of the collapse state; this hides it when the
        // category is collapsed and asks for a new layout.
        ApplyCollapsed();
    }
    void OnCreate(void* data) override {
        const uint32_t* s = data ? *static_cast<const uint32_t* const*>(data) : nullptr;
        state = s ? *s : 0;
        // The header starts with a count of 0 because the row list does not exist yet.
        // ALLIANCE_CATEGORY_MSG_ADD refreshes the title as rows come in.
        const uint32_t header = FrameCreate(frameId, 0, ALLIANCE_CATEGORY_CHILD_HEADER, UiCtlGroupHeaderProc,
                                            const_cast<CodedString*>(GuildAllianceCategoryTitle(state, 0)), nullptr);
        const uint32_t rows = FrameCreate(frameId, 0, ALLIANCE_CATEGORY_CHILD_ROWS, CtlFrameListProc, nullptr, nullptr);
        CtlFrameListSetSortFunc(rows, NameIsAfter);
        if (state == GUILD_ALLIANCE_INVITED) {
            // These broadcasts can change what GuildAllianceStatusText answers: who leads the
            // alliance, the player's rank, and the guild's faction and level. The other categories
            // have no status line and don't listen.
            for (uint32_t msg : {GUILD_MSG_ALLIANCE_ADDED, GUILD_MSG_RANK, GUILD_MSG_FACTION, GUILD_MSG_LEVEL})
                FrameRegisterBroadcast(frameId, msg);
        }
        FrameSendMessage(header, UI_CTL_GROUP_HEADER_MSG_SET_OPEN, reinterpret_cast<void*>((uintptr_t)!Collapsed()),
                         nullptr);
        StatusRefresh();
        // Not redundant with the call inside StatusRefresh, which returns at once for every state
        // but the invited one. Without this the member and leading categories would ignore a saved
        // collapse bit.
        ApplyCollapsed();
    }
    void OnNotify(void* data) override {
        const auto& notify = *static_cast<const FrameMsgNotify*>(data);
        if (notify.childCode == ALLIANCE_CATEGORY_CHILD_HEADER && notify.notifyId == UI_CTL_GROUP_HEADER_NOTIFY_OPEN) {
            GuildContext* context = GuildContextGet();
            const uint32_t bit = 1u << (state & 31);
            // The notification's parameter is non-null for an opened header, while the context
            // stores the opposite, a set bit for collapsed. Opening state 2 clears mask 4 and
            // closing it sets that mask.
            if (notify.param)
                context->allianceCollapsed &= ~bit;
            else
                context->allianceCollapsed |= bit;
            ApplyCollapsed();
        } else if (notify.childCode == ALLIANCE_CATEGORY_CHILD_ROWS && notify.notifyId == CTL_FRAMELIST_NOTIFY_ITEM) {
            // A row's press goes up with its guild.
            const auto* item = static_cast<const CtlFrameListNotify*>(notify.param);
            // The row list reports the pressed row by its item code, which is the guild index. It
            // is moved into the notification's parameter here, because one level up the item code
            // names the category's state and the guild would be lost.
            if (item && (item->notifyId == ALLIANCE_ROW_NOTIFY_SELECT || item->notifyId == ALLIANCE_ROW_NOTIFY_ACTIVATE))
                FrameNotifyParent(frameId, item->notifyId, reinterpret_cast<void*>((uintptr_t)item->itemCode), nullptr);
        }
    }
    void OnLayout(void* data) override {
        const auto& msg = *static_cast<const FrameMsgLayout*>(data);
        const float width = msg.clientWidth > ALLIANCE_INDENT ? msg.clientWidth - ALLIANCE_INDENT : 0;
        // Lays the parts out downwards from the top edge: header, status line, editor, rows. The
        // gaps must match those in OnMeasure, or the rows would overlap or be cut. With status and
        // editor the gaps are 8 above the status, 8 between the two and 16 below the editor; a
        // status line alone has 8 above and 16 below.
        float top = msg.clientHeight;
        const FrameSize header = FrameMeasure(Child(ALLIANCE_CATEGORY_CHILD_HEADER), FrameSize{msg.clientWidth, top});
        top -= header.height;
        FrameSetRect(Child(ALLIANCE_CATEGORY_CHILD_HEADER), FramePoint{0, top}, FrameSize{msg.clientWidth, header.height});
        if (Collapsed())
            return;
        const uint32_t status = Child(ALLIANCE_CATEGORY_CHILD_STATUS);
        const uint32_t editor = Child(ALLIANCE_CATEGORY_CHILD_EDITOR);
        if (status) {
            top -= ALLIANCE_LINE / 2;
            const FrameSize size = FrameMeasure(status, FrameSize{width, top});
            top -= size.height;
            FrameSetRect(status, FramePoint{ALLIANCE_INDENT, top}, FrameSize{width, size.height});
            top -= editor ? ALLIANCE_LINE / 2 : ALLIANCE_LINE;
        }
        if (editor) {
            const FrameSize size = FrameMeasure(editor, FrameSize{width, top});
            top -= size.height;
            FrameSetRect(editor, FramePoint{ALLIANCE_INDENT, top}, FrameSize{width, size.height});
            top -= ALLIANCE_LINE;
        }
        const FrameSize size = FrameMeasure(Rows(), FrameSize{width, top > 0 ? top : 0});
        FrameSetRect(Rows(), FramePoint{ALLIANCE_INDENT, top - size.height}, FrameSize{width, size.height});
    }
    void OnMeasure(void* data) override {
        const auto& msg = *static_cast<const FrameMsgMeasure*>(data);
        const float width = msg.availWidth > ALLIANCE_INDENT ? msg.availWidth - ALLIANCE_INDENT : 0;
        float height = FrameMeasure(Child(ALLIANCE_CATEGORY_CHILD_HEADER), FrameSize{msg.availWidth, msg.availHeight}).height;
        if (!Collapsed()) {
            const uint32_t status = Child(ALLIANCE_CATEGORY_CHILD_STATUS);
            const uint32_t editor = Child(ALLIANCE_CATEGORY_CHILD_EDITOR);
            if (status)
                height += ALLIANCE_LINE / 2 + FrameMeasure(status, FrameSize{width, msg.availHeight}).height +
                          (editor ? ALLIANCE_LINE / 2 : ALLIANCE_LINE);
            if (editor)
                height += FrameMeasure(editor, FrameSize{width, msg.availHeight}).height + ALLIANCE_LINE;
            height += FrameMeasure(Rows(), FrameSize{width, msg.availHeight}).height;
        }
        msg.size->width = msg.availWidth;
        msg.size->height = height;
    }
};

// ---------------------------------------------------------------------------
// The list: the categories by state, leading guild first.

class GuildAllianceList : public UiCtlInstance {
public:
    // While set, the invited category stays in place even when it holds no guild, so the editor
    // inside it remains reachable.
    bool keepInvited = false;
    // The selected guild's index, 0 for none. The page keeps its own copy, so a change made here
    // must either be notified to the page or be asked for by it.
    uint32_t selected = 0;

    uint32_t Categories() const { return FrameGetChild(frameId, ALLIANCE_LIST_CHILD_CATEGORIES); }
    uint32_t Category(uint32_t state) const { return CtlFrameListGetItemFrameId(Categories(), state); }
    // Passes the guild to every category, whose rows each compare it with their own code, so the
    // old mark goes and the new one appears in one pass; 0 clears all marks. It does not notify
    // the page: callers do that where the page can't know of the change yet.
    void Select(uint32_t guild) {
        selected = guild;
        TArray<uint32_t> categories;
        CtlFrameListGetItems(Categories(), &categories, true);
        for (unsigned k = 0; k < categories.Count(); ++k)
            FrameSendMessage(categories[k], ALLIANCE_CATEGORY_MSG_SELECT, reinterpret_cast<void*>((uintptr_t)guild),
                             nullptr);
    }
    // Categories are made on demand, the first time a guild of that state arrives. Guild 0 is
    // refused along with unlisted states, because 0 means "none" as a selection.
    void Add(const GuildAllianceEntry& entry) {
        const uint32_t state = EntryState(entry);
        if (!StateListed(state) || !entry.guild) {
            LogMsgA(LOG_DIAGNOSTIC, "Guild window: alliance state %u of guild %u is not listed", state, entry.guild);
            return;
        }
        uint32_t category = Category(state);
        // The state is passed by the address of a local, which the category copies in its
        // OnCreate. The entry follows as a separate message, since the category has to exist
        // before it can take a row.
        if (!category)
            category = CtlFrameListAddItem(Categories(), 0, state, GuildAllianceCategoryProc, const_cast<uint32_t*>(&state));
        FrameSendMessage(category, ALLIANCE_CATEGORY_MSG_ADD, const_cast<GuildAllianceEntry*>(&entry), nullptr);
    }
    // The state is read from the frame code before the category may be destroyed, and the list
    // destroys items by that code, not by frame id.
    void DropIfEmpty(uint32_t category) {
        uint32_t empty = 0;
        FrameSendMessage(category, ALLIANCE_CATEGORY_MSG_IS_EMPTY, nullptr, &empty);
        const uint32_t state = FrameGetCode(category);
        if (empty && !(keepInvited && state == GUILD_ALLIANCE_INVITED))
            FrameSendMessage(Categories(), CTL_FRAMELIST_MSG_DESTROY, reinterpret_cast<void*>((uintptr_t)state), nullptr);
    }
    // Asks each category in turn, because the caller gives only the guild and not its state, and
    // stops at the first one that held it. If that guild was selected, the page is told with a
    // null parameter, which it reads as guild 0.
    void Remove(uint32_t guild) {
        TArray<uint32_t> categories;
        CtlFrameListGetItems(Categories(), &categories, true);
        for (unsigned k = 0; k < categories.Count(); ++k) {
            uint32_t removed = 0;
            FrameSendMessage(categories[k], ALLIANCE_CATEGORY_MSG_REMOVE, reinterpret_cast<void*>((uintptr_t)guild),
                             &removed);
            if (!removed)
                continue;
            DropIfEmpty(categories[k]);
            if (selected == guild) {
                selected = 0;
                FrameNotifyParent(frameId, ALLIANCE_LIST_NOTIFY_SELECTION, nullptr, nullptr);
            }
            return;
        }
    }
    void Update(const GuildAllianceEntry& entry) {
        // First tries to update the row where it is. That works when the category of the entry's
        // state already holds the guild; a guild that is new or has changed state goes through
        // Remove and Add below.
        if (const uint32_t category = Category(EntryState(entry))) {
            uint32_t held = 0;
            FrameSendMessage(category, ALLIANCE_CATEGORY_MSG_UPDATE, const_cast<GuildAllianceEntry*>(&entry), &held);
            if (held)
                return;
        }
        // The selection is set aside so that Remove doesn't report it as lost while the row merely
        // moves. Example: selected guild 7 goes from state 1 to 2; its row leaves category 1, a
        // new unmarked row appears in category 2, and Select(7) restores both the field and the
        // mark without a notification.
        const uint32_t keep = selected;
        selected = 0;
        Remove(entry.guild);
        Add(entry);
        // The selected guild was removed and Add refused its new state, so the selection is really
        // gone and the page has to hear of it; the field is already 0.
        if (keep == entry.guild && !StateListed(EntryState(entry)))
            FrameNotifyParent(frameId, ALLIANCE_LIST_NOTIFY_SELECTION, nullptr, nullptr);
        else if (keep)
            Select(keep);
    }
    // Switching it on creates the empty category at once, so an alliance leader without invited
    // guilds still gets the editor. Switching it off drops the category only if it is empty, so
    // invited guilds stay visible to a player who is not the leader.
    void KeepInvited(bool keep) {
        keepInvited = keep;
        if (keep) {
            if (!Category(GUILD_ALLIANCE_INVITED)) {
                const uint32_t state = GUILD_ALLIANCE_INVITED;
                CtlFrameListAddItem(Categories(), 0, state, GuildAllianceCategoryProc, const_cast<uint32_t*>(&state));
            }
        } else if (const uint32_t category = Category(GUILD_ALLIANCE_INVITED)) {
            DropIfEmpty(category);
        }
    }
    void OnCreate(void*) override {
        const uint32_t categories = FrameCreate(frameId, 0, ALLIANCE_LIST_CHILD_CATEGORIES, CtlFrameListProc, nullptr, nullptr);
        CtlFrameListSetSortFunc(categories, StateIsAfter);
    }
    void OnNotify(void* data) override {
        const auto& notify = *static_cast<const FrameMsgNotify*>(data);
        if (notify.childCode != ALLIANCE_LIST_CHILD_CATEGORIES || notify.notifyId != CTL_FRAMELIST_NOTIFY_ITEM)
            return;
        const auto* item = static_cast<const CtlFrameListNotify*>(notify.param);
        if (!item)
            return;
        // Here the item is a category, so its item code would be a state; the guild is in the
        // parameter the category put there.
        const uint32_t guild = (uint32_t)(uintptr_t)item->param;
        if (item->notifyId == ALLIANCE_ROW_NOTIFY_SELECT || item->notifyId == ALLIANCE_ROW_NOTIFY_ACTIVATE) {
            // The selection goes up before the activation, so on a double click the page already
            // knows the guild and has updated its buttons when it presses one. Pressing the
            // selected row again sends no second selection notification.
            if (guild != selected) {
                Select(guild);
                FrameNotifyParent(frameId, ALLIANCE_LIST_NOTIFY_SELECTION, reinterpret_cast<void*>((uintptr_t)guild),
                                  nullptr);
            }
            if (item->notifyId == ALLIANCE_ROW_NOTIFY_ACTIVATE)
                FrameNotifyParent(frameId, ALLIANCE_LIST_NOTIFY_ACTIVATE, nullptr, nullptr);
        }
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

class GuildAlliance : public UiCtlInstance {
public:
    // The page's copy of the list's selection, 0 for none. List notifications keep it current;
    // GUILD_MSG_ALLIANCE_CLEARED sets it directly.
    uint32_t m_selectedGuildId = 0;
    // The action the page is waiting for, 0 for none. While it is set, no confirmation box opens
    // and no other action starts; the matching GUILD_MSG_RESULT clears it.
    uint32_t m_transactionId = 0;

    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }
    uint32_t List() const { return Child(PAGE_CHILD_LIST); }
    // The invited category is kept when empty for a player who leads the alliance and isn't
    // observing. It must run again whenever the rank or the own guild's standing changes.
    void KeepRule() {
        FrameSendMessage(List(), ALLIANCE_LIST_MSG_KEEP_INVITED,
                         reinterpret_cast<void*>((uintptr_t)(!MissionCliIsObserver() && GuildCliIsAllianceLeader())),
                         nullptr);
    }
    // Needed after a change to the selection, the transaction or the player's standing. Buttons
    // that were never created are skipped, and the layout is redone because hidden buttons leave
    // no gap in the row.
    void ButtonsUpdate() {
        const GuildAllianceButtons b = GuildAllianceButtonsGet(GuildAllianceViewGet(
            m_selectedGuildId, m_transactionId, Child(GUILD_ALLIANCE_BTN_REQUEST) != 0, Child(GUILD_ALLIANCE_BTN_TRAVEL) != 0));
        for (uint32_t code = GUILD_ALLIANCE_BTN_REMOVE; code < GUILD_ALLIANCE_BTN_END; ++code) {
            if (const uint32_t button = Child(code)) {
                FrameShow(button, b.shown[code]);
                FrameEnable(button, b.enabled[code]);
            }
        }
        FrameInvalidateLayout(frameId);
    }
    // The invitation list exists only while there are alliance invitations, so OnLayout can give
    // its third of the page back to the guild list. Calling it with nothing changed leaves an
    // existing list untouched.
    void InviteListUpdate() {
        const uint32_t list = Child(PAGE_CHILD_INVITES);
        if (GuildCliGetInviteCount(GUILD_INVITE_ALLIANCE)) {
            if (!list) {
                const uint32_t kind = GUILD_INVITE_ALLIANCE;
                FrameCreate(frameId, 0, PAGE_CHILD_INVITES, GuildInvitationListProc, const_cast<uint32_t*>(&kind),
                            L"InviteList");
            }
        } else if (list) {
            FrameDestroy(list);
        }
        FrameInvalidateLayout(frameId);
    }
    void CapeUpdate() {
        const uint32_t tabard = Child(PAGE_CHILD_TABARD);
        const uint32_t leader = GuildCliGetAllianceLeader();
        const uint32_t* cape = leader ? GuildCliGetCape(leader) : nullptr;
        if (cape) {
            UiTabardSet set = {0, cape};
            FrameSendMessage(tabard, FRAME_MSG_EX, &set, nullptr);
        }
        FrameShow(tabard, cape != nullptr);
    }
    void OnCreate(void*) override {
        const uint32_t list = FrameCreate(frameId, 0x100, PAGE_CHILD_LIST, GuildAllianceListProc, nullptr, nullptr);
        UiTabardSet none = {0, nullptr};
        const uint32_t tabard = FrameCreate(frameId, 0x6100, PAGE_CHILD_TABARD, UiTabardProc, &none, nullptr);
        FrameSetLayer(tabard, -1);
        const struct {
            uint32_t code;
            uint32_t text;
            bool made;
        } buttons[] = {
            {GUILD_ALLIANCE_BTN_REMOVE, 507, true},
            {GUILD_ALLIANCE_BTN_LEAVE, 565, true},
            {GUILD_ALLIANCE_BTN_REQUEST, GUILD_TEXT_TRAVEL_PLAIN, TravelIsPlain()},
            {GUILD_ALLIANCE_BTN_CANCEL, 509, true},
            {GUILD_ALLIANCE_BTN_TRAVEL, 508, GuildTravelWorld() != 1},
        };
        for (const auto& b : buttons) {
            if (!b.made)
                continue;
            const uint32_t button = FrameCreate(frameId, 0x20100, b.code, UiCtlBtnProc, nullptr, nullptr);
            CtlBtnSetCodedText(button, TextEncodeId(b.text));
        }
        for (const GuildAllianceEntry* entry = GuildCliNextAllianceEntry(nullptr); entry;
             entry = GuildCliNextAllianceEntry(entry))
            FrameSendMessage(list, ALLIANCE_LIST_MSG_ADD, const_cast<GuildAllianceEntry*>(entry), nullptr);
        // Follows the fill loop and can add the invited category to it if no entry did. The page
        // reads the guild client's present state first and registers for the broadcasts of later
        // changes at the end.
        KeepRule();
        ButtonsUpdate();
        InviteListUpdate();
        uint32_t selected = 0;
        FrameSendMessage(list, ALLIANCE_LIST_MSG_GET_SELECTED, nullptr, &selected);
        if (selected != m_selectedGuildId) {
            m_selectedGuildId = selected;
            ButtonsUpdate();
        }
        CapeUpdate();
        for (uint32_t msg : {GUILD_MSG_ALLIANCE_ADDED, GUILD_MSG_ALLIANCE_REMOVED, GUILD_MSG_ALLIANCE_CLEARED,
                             GUILD_MSG_RANK, GUILD_MSG_FULL_RECORD, GUILD_MSG_SHORT_RECORD, GUILD_MSG_INVITE_ADDED,
                             GUILD_MSG_INVITE_REMOVED, GUILD_MSG_RESULT})
            FrameRegisterBroadcast(frameId, msg);
    }
    // One message serves new and changed entries, since the list's update adds a guild it doesn't
    // hold. The own guild's entry can change who may invite and act, so the keep rule and the
    // buttons follow it; an entry in the leading state can change whose cape is shown.
    void OnEntry(const GuildAllianceEntry& entry) {
        FrameSendMessage(List(), ALLIANCE_LIST_MSG_UPDATE, const_cast<GuildAllianceEntry*>(&entry), nullptr);
        if (entry.guild && entry.guild == GuildCliGetPlayerGuildId()) {
            KeepRule();
            ButtonsUpdate();
        }
        if (EntryState(entry) == GUILD_ALLIANCE_LEADING)
            CapeUpdate();
    }
    void ConfirmAction(uint32_t action) {
        if (!m_selectedGuildId || m_transactionId)
            return;
        // A second press replaces the open box, so at most one confirmation exists under this
        // child code.
        if (const uint32_t old = Child(PAGE_CHILD_CONFIRM))
            FrameDestroy(old);
        const CodedString* text = GuildAllianceConfirmText(action, m_selectedGuildId);
        const uint32_t box =
            FrameCreate(frameId, 0x254030, PAGE_CHILD_CONFIRM, UiCtlDlgMsgProc, const_cast<CodedString*>(text), nullptr);
        FrameSubclass(box, UiCtlDlgProc, 0);
        FrameSendMessage(box, DLG_MSG_SET_BTN_6_TEXT, const_cast<CodedString*>(TextEncodeId(25)), nullptr);
        FrameSendMessage(box, DLG_MSG_SET_BTN_4_TEXT, const_cast<CodedString*>(TextEncodeId(26)), nullptr);
        // The action travels with the box as its user data and comes back in OnNotify when the
        // player confirms.
        FrameSetUserData(box, action);
    }
    void StartAction(uint32_t action) {
        if (m_transactionId || !m_selectedGuildId)
            return;
        // An id of 0 means the guild client answered at once; nothing is pending then and the
        // buttons stay usable. Otherwise the update below disables them until the result arrives.
        m_transactionId = GuildAllianceStartAction(action, m_selectedGuildId);
        ButtonsUpdate();
    }
    void Travel() {
        const uint8_t* key = m_selectedGuildId ? GuildCliGetAllianceGuid(m_selectedGuildId) : nullptr;
        if (!key) {
            LogMsgA(LOG_DIAGNOSTIC, "Guild window: guild %u has no key to travel to", m_selectedGuildId);
            return;
        }
        // The broadcast takes a writable pointer while the guild client's key is const, so
        // listeners get a copy. It lives on the stack and is good only until the broadcast
        // returns.
        uint8_t copy[GUILD_GUID_BYTES];
        for (uint32_t k = 0; k < GUILD_GUID_BYTES; ++k)
            copy[k] = key[k];
        GuildUiBroadcast(UI_MSG_TRAVEL_GUILD, copy);
    }
    void Press(uint32_t code) {
        const uint32_t button = Child(code);
        // A double click on a row gets here without going through the button, so the shown and
        // enabled states are tested again. Without this a double click could travel to a guild
        // whose travel button is disabled.
        if (!button || !FrameIsShown(button) || !FrameIsEnabled(button))
            return;
        switch (code) {
        case GUILD_ALLIANCE_BTN_REMOVE:
            ConfirmAction(GUILD_TRANSACTION_ALLIANCE_REMOVE);
            break;
        case GUILD_ALLIANCE_BTN_LEAVE:
            ConfirmAction(GUILD_TRANSACTION_ALLIANCE_LEAVE);
            break;
        case GUILD_ALLIANCE_BTN_CANCEL:
            ConfirmAction(GUILD_TRANSACTION_CANCEL_ALLIANCE);
            break;
        case GUILD_ALLIANCE_BTN_REQUEST:
            GuildUiBroadcast(UI_MSG_TRAVEL_GUILD_PLAIN, nullptr);
            break;
        case GUILD_ALLIANCE_BTN_TRAVEL:
            Travel();
            break;
        default:
            break;
        }
    }
    void OnNotify(void* data) override {
        const auto& notify = *static_cast<const FrameMsgNotify*>(data);
        if (notify.childCode == PAGE_CHILD_LIST) {
            if (notify.notifyId == ALLIANCE_LIST_NOTIFY_ACTIVATE) {
                const uint32_t request = Child(GUILD_ALLIANCE_BTN_REQUEST);
                // A double click stands for whichever travel button applies. The plain request is
                // shown only for the own guild and hides the other one; in the remaining cases the
                // travel button is pressed, and Press ignores it if it is missing or disabled.
                Press(request && FrameIsShown(request) ? GUILD_ALLIANCE_BTN_REQUEST : GUILD_ALLIANCE_BTN_TRAVEL);
            } else if (notify.notifyId == ALLIANCE_LIST_NOTIFY_SELECTION) {
                m_selectedGuildId = (uint32_t)(uintptr_t)notify.param;
                ButtonsUpdate();
            }
            return;
        }
        if (notify.childCode == PAGE_CHILD_CONFIRM) {
            if (notify.notifyId == DLG_MSG_NOTIFY_BTN_6) {
                // The action must be read before the box is destroyed, since it is stored on the
                // box.
                const uint32_t action = FrameGetUserData(notify.frameId);
                FrameDestroy(notify.frameId);
                StartAction(action);
            } else if (notify.notifyId == DLG_MSG_NOTIFY_BTN_4) {
                FrameDestroy(notify.frameId);
            }
            return;
        }
        if (notify.childCode >= GUILD_ALLIANCE_BTN_REMOVE && notify.childCode < GUILD_ALLIANCE_BTN_END &&
            notify.notifyId == CTL_BTN_NOTIFY_CLICKED)
            Press(notify.childCode);
    }
    void OnLayout(void* data) override {
        const auto& msg = *static_cast<const FrameMsgLayout*>(data);
        // Places the shown buttons from the right edge inwards, each 150 wide with a gap of 4. At
        // a width of 800 the first starts at 650 and the second at 496. On a narrow page the
        // position stops at 0, so the last ones may lie on top of each other.
        float right = msg.clientWidth;
        float buttons = 0;
        for (uint32_t code : {GUILD_ALLIANCE_BTN_TRAVEL, GUILD_ALLIANCE_BTN_REQUEST, GUILD_ALLIANCE_BTN_LEAVE,
                              GUILD_ALLIANCE_BTN_REMOVE, GUILD_ALLIANCE_BTN_CANCEL}) {
            const uint32_t button = Child(code);
            if (!button || !FrameIsShown(button))
                continue;
            const FrameSize size = FrameMeasure(button, FrameSize{ALLIANCE_BUTTON_WIDTH, msg.clientHeight});
            right -= ALLIANCE_BUTTON_WIDTH;
            FrameSetRect(button, FramePoint{right > 0 ? right : 0, 0}, FrameSize{ALLIANCE_BUTTON_WIDTH, size.height});
            right -= ALLIANCE_GAP;
            buttons = size.height > buttons ? size.height : buttons;
        }
        // Stacks upwards from the buttons. With buttons 24 high on a page of 600, the invitation
        // list starts at 28 and takes 200, and the guild list starts at 232 and gets the remaining
        // 368. The cape has a fixed place in the top right corner, over the list's area.
        float bottom = buttons ? buttons + ALLIANCE_GAP : 0;
        if (const uint32_t invites = Child(PAGE_CHILD_INVITES)) {
            const float height = msg.clientHeight / 3;
            FrameSetRect(invites, FramePoint{0, bottom}, FrameSize{msg.clientWidth, height});
            bottom += height + ALLIANCE_GAP;
        }
        const float height = msg.clientHeight - bottom;
        FrameSetRect(List(), FramePoint{0, bottom}, FrameSize{msg.clientWidth, height > 0 ? height : 0});
        FrameSetRect(Child(PAGE_CHILD_TABARD), FramePoint{msg.clientWidth - 64, msg.clientHeight - 64},
                     FrameSize{64, 64});
    }
};

}  // namespace

// Works from the view alone and reads no client state, so each combination can be checked by
// itself. Enabling needs a selection and no pending transaction, whatever the button. Remove and
// cancel exclude each other, since one needs a state other than invited and the other needs
// invited.
GuildAllianceButtons GuildAllianceButtonsGet(const GuildAllianceView& v) {
    GuildAllianceButtons b = {};
    const bool s = v.selected != 0;
    const bool own = s && v.own;
    const bool free = !v.pending && s;
    const bool ownWithRequest = own && v.requestExists;
    // Travel stays shown, though disabled, while nothing is selected; it gives way only when the
    // own guild is selected and the plain request exists. A guild of level 39 leaves it disabled
    // and one of level 40 enables it, unless that guild is merely invited.
    b.shown[GUILD_ALLIANCE_BTN_TRAVEL] = v.travelExists && !ownWithRequest;
    b.enabled[GUILD_ALLIANCE_BTN_TRAVEL] =
        v.travelExists && free && !ownWithRequest && v.level >= GUILD_TRAVEL_LEVEL && v.state != GUILD_ALLIANCE_INVITED;
    b.shown[GUILD_ALLIANCE_BTN_REMOVE] = v.leader && !own && v.state != GUILD_ALLIANCE_INVITED;
    b.enabled[GUILD_ALLIANCE_BTN_REMOVE] = free && b.shown[GUILD_ALLIANCE_BTN_REMOVE];
    b.shown[GUILD_ALLIANCE_BTN_LEAVE] = own && v.ownRank == (int32_t)GUILD_RANK_LEADER;
    // A leader of the alliance's leading guild sees the leave button but can't press it.
    b.enabled[GUILD_ALLIANCE_BTN_LEAVE] = free && b.shown[GUILD_ALLIANCE_BTN_LEAVE] && v.state != GUILD_ALLIANCE_LEADING;
    b.shown[GUILD_ALLIANCE_BTN_REQUEST] = v.requestExists && own;
    b.enabled[GUILD_ALLIANCE_BTN_REQUEST] = free && b.shown[GUILD_ALLIANCE_BTN_REQUEST];
    b.shown[GUILD_ALLIANCE_BTN_CANCEL] = v.leader && s && v.state == GUILD_ALLIANCE_INVITED;
    b.enabled[GUILD_ALLIANCE_BTN_CANCEL] = free && b.shown[GUILD_ALLIANCE_BTN_CANCEL];
    return b;
}

GuildAllianceView GuildAllianceViewGet(uint32_t selected, uint32_t transactionId, bool requestExists,
                                       bool travelExists) {
    GuildAllianceView v = {};
    v.selected = selected;
    v.own = selected && selected == GuildCliGetPlayerGuildId();
    // Without a selection the state and level are set to 0 here and not asked for, because the
    // guild client takes index 0 as the own guild, as GuildAllianceStatusText does with
    // GuildCliGetLevel(0).
    v.state = selected ? GuildCliGetAllianceRank(selected) : 0;
    v.level = selected ? GuildCliGetLevel(selected) : 0;
    v.leader = GuildCliIsAllianceLeader();
    v.ownRank = GuildCliGetPlayerRank();
    // A transaction counts as pending only while the transaction manager still knows its id, so a
    // stale id does not keep the buttons disabled.
    v.pending = transactionId && GuildTransactionIsPending(transactionId);
    v.requestExists = requestExists;
    v.travelExists = travelExists;
    return v;
}

const CodedString* GuildAllianceCategoryTitle(uint32_t state, uint32_t guilds) {
    // Indexed by alliance state. State 0 and anything above 3 give 100298, the text id that stands
    // for no text.
    static const uint32_t s_title[] = {100298, 506, 505, 504};
    const uint32_t title = state < sizeof(s_title) / sizeof(s_title[0]) ? s_title[state] : 100298;
    if (guilds < 2)
        return TextEncodeId(title);
    // The plain title is encoded into a buffer of its own and then nested as a parameter of the
    // counted text, so the buffer has to live until TextEncode has run. Two member guilds give
    // text 33692 around title 505 with the number 2; a single guild gets 505 alone.
    TextWordArray heading;
    TextBufferEncodeId(&heading, title);
    return TextEncode(ALLIANCE_TEXT_COUNTED, {{TEXT_PARAM_CODED1, heading.Ptr()}, {TEXT_PARAM_NUM1, guilds}});
}

// Names the first thing that keeps the player from inviting, in this order: not the alliance
// leader, guild level too low, no faction. The invitation hint comes last, when nothing stands in
// the way. An observer gets no line at all.
uint32_t GuildAllianceStatusText() {
    if (MissionCliIsObserver())
        return 0;
    if (!GuildCliIsAllianceLeader())
        return GUILD_TEXT_NOT_LEADER;
    if (GuildCliGetLevel(0) < GUILD_LEVEL_CAPE)
        return GUILD_TEXT_LOW_LEVEL;
    uint32_t faction = GUILD_FACTION_NONE;
    uint32_t points = 0;
    GuildCliGetFaction(&faction, &points);
    return faction == GUILD_FACTION_NONE ? GUILD_TEXT_NO_FACTION : GUILD_TEXT_INVITE_GUILDS;
}

// True in exactly the case where GuildAllianceStatusText returns the invitation hint. The two
// repeat the same conditions and have to be changed together, or the editor would appear beside a
// line saying why it can't be used.
bool GuildAllianceEditorShown() {
    if (MissionCliIsObserver() || !GuildCliIsAllianceLeader() || GuildCliGetLevel(0) < GUILD_LEVEL_CAPE)
        return false;
    uint32_t faction = GUILD_FACTION_NONE;
    uint32_t points = 0;
    GuildCliGetFaction(&faction, &points);
    return faction != GUILD_FACTION_NONE;
}

// The leave text takes no name. For the other two a guild without a known name gets the bare text,
// with no parameter.
const CodedString* GuildAllianceConfirmText(uint32_t action, uint32_t guild) {
    if (action == GUILD_TRANSACTION_ALLIANCE_LEAVE)
        return TextEncodeId(GUILD_TEXT_CONFIRM_LEAVE);
    const uint32_t text = action == GUILD_TRANSACTION_CANCEL_ALLIANCE ? GUILD_TEXT_CONFIRM_CANCEL : GUILD_TEXT_CONFIRM_REMOVE;
    const wchar_t* name = GuildCliGetName(guild);
    return name ? TextEncode(text, {{TEXT_PARAM_STR1, name}}) : TextEncodeId(text);
}

uint32_t GuildAllianceStartAction(uint32_t action, uint32_t guild) {
    if (!guild)
        return 0;
    // One character longer than the longest name and zeroed, so the copy below is terminated even
    // for a name of full length. A null name leaves it empty.
    wchar_t name[GUILD_NAME_CHARS + 1] = {};
    const auto copy = [&name](const wchar_t* from) {
        for (uint32_t k = 0; from && k < GUILD_NAME_CHARS && from[k]; ++k)
            name[k] = from[k];
    };
    switch (action) {
    case GUILD_TRANSACTION_ALLIANCE_REMOVE: {
        copy(GuildCliGetName(guild));
        // The three actions name their target differently: removal by guild index, leaving with no
        // operand, and cancelling by guild name. The separate name argument is for the result
        // texts; for leaving it is the alliance leader's name, not the own guild's.
        const GuildTransactionOperand operand = {nullptr, guild};
        return GuildTransactionStart(action, &operand, name);
    }
    case GUILD_TRANSACTION_ALLIANCE_LEAVE:
        copy(GuildCliGetName(GuildCliGetAllianceLeader()));
        return GuildTransactionStart(action, nullptr, name);
    case GUILD_TRANSACTION_CANCEL_ALLIANCE: {
        copy(GuildCliGetName(guild));
        const GuildTransactionOperand operand = {name, 0};
        return GuildTransactionStart(action, &operand, name);
    }
    default:
        ASSERT_TEXT(false, "No valid case for switch variable 'transaction'");
        return 0;
    }
}

int GuildAllianceMemberProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case GUILD_MSG_FULL_RECORD:
    case GUILD_MSG_SHORT_RECORD: {
        auto* self = static_cast<GuildAllianceRow*>(UiCtlInstanceFromMsg(hdr));
        // The broadcast's parameter points to the index of the guild whose record changed; rows of
        // other guilds do nothing.
        if (param && *static_cast<const uint32_t*>(param) == self->guild)
            self->GuildUpdate();
        return 1;
    }
    case ALLIANCE_ROW_MSG_UPDATE:
        if (param)
            static_cast<GuildAllianceRow*>(UiCtlInstanceFromMsg(hdr))
                ->EntryUpdate(*static_cast<const GuildAllianceEntry*>(param));
        return 1;
    case ALLIANCE_ROW_MSG_SELECT:
        static_cast<GuildAllianceRow*>(UiCtlInstanceFromMsg(hdr))->Select(param != nullptr);
        return 1;
    default:
        return UiCtlInstanceRun<GuildAllianceRow>(hdr, param, out);
    }
}

int GuildAllianceCategoryProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case ALLIANCE_CATEGORY_MSG_ADD:
        if (param) {
            auto* self = static_cast<GuildAllianceCategory*>(UiCtlInstanceFromMsg(hdr));
            const auto& entry = *static_cast<const GuildAllianceEntry*>(param);
            // A guild already listed is not added twice. Its present row is left as it is, since
            // changes come through ALLIANCE_CATEGORY_MSG_UPDATE.
            if (!CtlFrameListGetItemFrameId(self->Rows(), entry.guild)) {
                CtlFrameListAddItem(self->Rows(), 0, entry.guild, GuildAllianceMemberProc,
                                    const_cast<GuildAllianceEntry*>(&entry));
                self->TitleRefresh();
            }
        }
        return 1;
    case ALLIANCE_CATEGORY_MSG_REMOVE: {
        auto* self = static_cast<GuildAllianceCategory*>(UiCtlInstanceFromMsg(hdr));
        const uint32_t guild = (uint32_t)(uintptr_t)param;
        // Looked up before the row is destroyed, because the answer tells the list whether to stop
        // searching. The answer is written without a null test, so the sender must pass an out
        // pointer; the same holds for the update and empty messages.
        const bool held = CtlFrameListGetItemFrameId(self->Rows(), guild) != 0;
        if (held) {
            FrameSendMessage(self->Rows(), CTL_FRAMELIST_MSG_DESTROY, param, nullptr);
            self->TitleRefresh();
        }
        *static_cast<uint32_t*>(out) = held ? 1 : 0;
        return 1;
    }
    case ALLIANCE_CATEGORY_MSG_UPDATE: {
        auto* self = static_cast<GuildAllianceCategory*>(UiCtlInstanceFromMsg(hdr));
        const auto* entry = static_cast<const GuildAllianceEntry*>(param);
        const uint32_t row = entry && EntryState(*entry) == self->state ? CtlFrameListGetItemFrameId(self->Rows(), entry->guild)
                                                                        : 0;
        if (row) {
            FrameSendMessage(row, ALLIANCE_ROW_MSG_UPDATE, param, nullptr);
            // The new data may come with another name, so the row is sorted in again by its guild
            // index.
            FrameSendMessage(self->Rows(), CTL_FRAMELIST_MSG_RESORT_ITEM, reinterpret_cast<void*>((uintptr_t)entry->guild),
                             nullptr);
        }
        *static_cast<uint32_t*>(out) = row ? 1 : 0;
        return 1;
    }
    case ALLIANCE_CATEGORY_MSG_IS_EMPTY:
        *static_cast<uint32_t*>(out) =
            CtlFrameListIsEmpty(static_cast<GuildAllianceCategory*>(UiCtlInstanceFromMsg(hdr))->Rows());
        return 1;
    case ALLIANCE_CATEGORY_MSG_SELECT: {
        auto* self = static_cast<GuildAllianceCategory*>(UiCtlInstanceFromMsg(hdr));
        TArray<uint32_t> rows;
        CtlFrameListGetItems(self->Rows(), &rows, true);
        for (unsigned k = 0; k < rows.Count(); ++k)
            FrameSendMessage(rows[k], ALLIANCE_ROW_MSG_SELECT,
                             reinterpret_cast<void*>((uintptr_t)(FrameGetCode(rows[k]) == (uint32_t)(uintptr_t)param)),
                             nullptr);
        return 1;
    }
    case GUILD_MSG_ALLIANCE_ADDED:
    case GUILD_MSG_RANK:
    case GUILD_MSG_FACTION:
    case GUILD_MSG_LEVEL:
        static_cast<GuildAllianceCategory*>(UiCtlInstanceFromMsg(hdr))->StatusRefresh();
        return 1;
    default:
        return UiCtlInstanceRun<GuildAllianceCategory>(hdr, param, out);
    }
}

int GuildAllianceListProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case ALLIANCE_LIST_MSG_ADD:
        if (param)
            static_cast<GuildAllianceList*>(UiCtlInstanceFromMsg(hdr))->Add(*static_cast<const GuildAllianceEntry*>(param));
        return 1;
    case ALLIANCE_LIST_MSG_REMOVE:
        static_cast<GuildAllianceList*>(UiCtlInstanceFromMsg(hdr))->Remove((uint32_t)(uintptr_t)param);
        return 1;
    case ALLIANCE_LIST_MSG_UPDATE:
        if (param)
            static_cast<GuildAllianceList*>(UiCtlInstanceFromMsg(hdr))->Update(*static_cast<const GuildAllianceEntry*>(param));
        return 1;
    case ALLIANCE_LIST_MSG_KEEP_INVITED:
        static_cast<GuildAllianceList*>(UiCtlInstanceFromMsg(hdr))->KeepInvited(param != nullptr);
        return 1;
    case ALLIANCE_LIST_MSG_CLEAR_SELECTION:
        static_cast<GuildAllianceList*>(UiCtlInstanceFromMsg(hdr))->Select(0);
        return 1;
    case ALLIANCE_LIST_MSG_GET_SELECTED:
        *static_cast<uint32_t*>(out) = static_cast<GuildAllianceList*>(UiCtlInstanceFromMsg(hdr))->selected;
        return 1;
    default:
        return UiCtlInstanceRun<GuildAllianceList>(hdr, param, out);
    }
}

int GuildAllianceProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case GUILD_MSG_ALLIANCE_ADDED:
        if (param)
            static_cast<GuildAlliance*>(UiCtlInstanceFromMsg(hdr))->OnEntry(*static_cast<const GuildAllianceEntry*>(param));
        return 1;
    case GUILD_MSG_ALLIANCE_REMOVED:
        // The broadcast points to the index while the list takes it as a plain value. If that
        // guild was selected, the list's notification resets the page's copy and its buttons.
        if (param)
            FrameSendMessage(FrameGetChild(hdr->frameId, PAGE_CHILD_LIST), ALLIANCE_LIST_MSG_REMOVE,
                             reinterpret_cast<void*>((uintptr_t) * static_cast<const uint32_t*>(param)), nullptr);
        return 1;
    case GUILD_MSG_ALLIANCE_CLEARED: {
        auto* self = static_cast<GuildAlliance*>(UiCtlInstanceFromMsg(hdr));
        // The list's clear message does not notify the page, so the page resets its own copy
        // before it updates the buttons.
        self->m_selectedGuildId = 0;
        FrameSendMessage(self->List(), ALLIANCE_LIST_MSG_CLEAR_SELECTION, nullptr, nullptr);
        self->ButtonsUpdate();
        return 1;
    }
    case GUILD_MSG_RANK: {
        auto* self = static_cast<GuildAlliance*>(UiCtlInstanceFromMsg(hdr));
        self->KeepRule();
        self->ButtonsUpdate();
        return 1;
    }
    case GUILD_MSG_FULL_RECORD:
    case GUILD_MSG_SHORT_RECORD:
        if (param && *static_cast<const uint32_t*>(param) == GuildCliGetAllianceLeader())
            static_cast<GuildAlliance*>(UiCtlInstanceFromMsg(hdr))->CapeUpdate();
        return 1;
    case GUILD_MSG_INVITE_ADDED: {
        const auto* invite = static_cast<const GuildInvite*>(param);
        // Only the first invitation needs the list to be created, so the page does nothing for
        // later ones. Likewise the removal below acts only once none is left.
        if (invite && invite->kind == GUILD_INVITE_ALLIANCE && GuildCliGetInviteCount(GUILD_INVITE_ALLIANCE) == 1)
            static_cast<GuildAlliance*>(UiCtlInstanceFromMsg(hdr))->InviteListUpdate();
        return 1;
    }
    case GUILD_MSG_INVITE_REMOVED:
        if (!GuildCliGetInviteCount(GUILD_INVITE_ALLIANCE))
            static_cast<GuildAlliance*>(UiCtlInstanceFromMsg(hdr))->InviteListUpdate();
        return 1;
    case GUILD_MSG_RESULT: {
        auto* self = static_cast<GuildAlliance*>(UiCtlInstanceFromMsg(hdr));
        // Results of transactions started elsewhere in the window arrive here as well, so the id
        // is compared. The field is cleared before the update, or the view could still count the
        // action as pending and leave the buttons disabled.
        if (param && self->m_transactionId && static_cast<const uint32_t*>(param)[0] == self->m_transactionId) {
            self->m_transactionId = 0;
            self->ButtonsUpdate();
        }
        return 1;
    }
    default:
        return UiCtlInstanceRun<GuildAlliance>(hdr, param, out);
    }
}
