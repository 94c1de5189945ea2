// The quest list: groups of quest rows and the mission row, one selection
// across all groups, and the groups' open states kept for the run.
#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctllist.h"
#include "engine/text/text.h"
#include "game/ui/controls/gmctlselection.h"
#include "game/ui/controls/uictlgroupheader.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/game/quest/questpage.h"

namespace {

constexpr uint32_t QUEST_ENTRY_COLOR_NORMAL = 0xFFF0F0F0;
constexpr uint32_t QUEST_ENTRY_COLOR_SELECTED = 0xFFFFEAB8;
constexpr float QUEST_ENTRY_NAME_INDENT = 4;

enum : uint32_t {
    // Child codes count per parent frame, which is why 0 and 1 occur again for rows, groups and
    // the page.
    QUEST_ENTRY_CHILD_SELECTION = 0,
    QUEST_ENTRY_CHILD_NAME = 1,
    QUEST_GROUP_CHILD_HEADER = 0,
    QUEST_GROUP_CHILD_ENTRIES = 1,
    QUEST_LIST_CHILD_GROUPS = 0,
};

// Row messages.
enum : uint32_t {
    // Rows and groups use the same numbers for being deselected (70), being selected (71) and
    // asking for selection (7). Both kinds are items of a frame list subclassed with
    // CtlFrameListSelectProc. From 72 on the meanings differ, so a message has to go to the right
    // kind of frame.
    QUEST_ENTRY_MSG_DESELECT = 70,
    QUEST_ENTRY_MSG_SELECT = 71,
    QUEST_ENTRY_MSG_IS_GUIDE = 72,   // out: uint32_t
    QUEST_ENTRY_MSG_GET_NAME = 73,   // out: TArray<wchar_t>, the decoded name
    QUEST_ENTRY_MSG_GET_TAG = 74,    // out: QuestTag
    QUEST_ENTRY_MSG_REFRESH = 75,
    QUEST_ENTRY_NOTIFY_SELECT = 7,
    QUEST_ENTRY_NOTIFY_NAME = 8,
};

// Group messages.
enum : uint32_t {
    QUEST_GROUP_MSG_DESELECTED = 70,
    QUEST_GROUP_MSG_SELECTED = 71,
    QUEST_GROUP_MSG_ADD = 72,         // param: const QuestTag*
    QUEST_GROUP_MSG_IS_EMPTY = 73,    // out: uint32_t
    QUEST_GROUP_MSG_GET_NAME = 74,    // out: TArray<wchar_t>, the decoded name
    QUEST_GROUP_MSG_GET_TAG = 75,     // out: QuestTag
    QUEST_GROUP_MSG_SORT_CODE = 76,   // out: uint32_t
    QUEST_GROUP_MSG_REMOVE = 77,      // param: const QuestTag*
    QUEST_GROUP_MSG_SELECT = 78,      // param: const QuestTag*
    QUEST_GROUP_NOTIFY_SELECT = 7,
    QUEST_GROUP_NOTIFY_DESELECTED = 8,  // param: const QuestTag*
    QUEST_GROUP_NOTIFY_SELECTED = 9,    // param: const QuestTag*
    QUEST_GROUP_NOTIFY_NAME = 10,
};

// Handed to a new group while it is created. The name is only borrowed: the group copies it in
// OnCreate, so it has to stay valid just for that call.
struct QuestGroupCreate {
    const wchar_t* codedName;
    uint32_t sortCode;
};

// ---------------------------------------------------------------------------
// Rows.

class QuestEntry : public UiCtlInstance {
public:
    QuestTag tag = {QUEST_TYPE_NONE, 0xFFFFFFFFu};

    uint32_t Name() const { return FrameGetChild(frameId, QUEST_ENTRY_CHILD_NAME); }

    // Asks the source each time instead of keeping a copy, so sorting sees the flags as they are
    // now. The mission row and a quest that is no longer listed read as 0.
    uint32_t Flags() const {
        const wchar_t* category = nullptr;
        const wchar_t* name = nullptr;
        uint32_t flags = 0;
        if (tag.questType == QUEST_TYPE_CHALLENGE && QuestGetSource().questGetText(tag.challengeCode, &category, &name, &flags))
            return flags;
        return 0;
    }

    // Builds the row's text anew from the source. If the quest is gone, name stays null and flags
    // 0, and QuestEntryCodedName turns that into the empty text.
    void Refresh() {
        const wchar_t* category = nullptr;
        const wchar_t* name = nullptr;
        uint32_t flags = 0;
        if (tag.questType == QUEST_TYPE_CHALLENGE)
            QuestGetSource().questGetText(tag.challengeCode, &category, &name, &flags);
        TArray<wchar_t> coded;
        QuestEntryCodedName(tag, name, flags, &coded);
        // The text is handed over coded. The name control reports when it is decoded, and OnNotify
        // passes that on so that the row can be sorted by the text it shows.
        CtlTextMlSetCodedText(Name(), coded.Ptr());
        CtlTextMlSetFlags(Name(), 0);
    }

    void SetSelected(bool selected) {
        // The state travels in the parameter pointer itself, as 0 or 1, and not as an address.
        FrameSendMessage(FrameGetChild(frameId, QUEST_ENTRY_CHILD_SELECTION), GM_CTL_SELECTION_MSG_SET_SELECTED,
                         reinterpret_cast<void*>(uintptr_t{selected}), nullptr);
        const uint32_t colour = selected ? QUEST_ENTRY_COLOR_SELECTED : QUEST_ENTRY_COLOR_NORMAL;
        CtlTextMlSetTextColor(Name(), &colour);
    }

    void OnCreate(void* data) override {
        // The message data points to the creation parameter, which is itself a pointer to the tag,
        // hence the double indirection. The tag is copied because the group passes the address of
        // a local variable.
        const auto* created = *static_cast<const QuestTag* const*>(data);
        ASSERT_TEXT(created && created->questType != QUEST_TYPE_NONE, "tag->questType != QUEST_TYPE_NONE");
        tag = *created;
        const uint32_t selection =
            FrameCreate(frameId, 0, QUEST_ENTRY_CHILD_SELECTION, GmCtlSelectionProc, nullptr, L"Selection");
        FrameSetLayer(selection, -1);
        const uint32_t name = FrameCreate(frameId, 0x2000, QUEST_ENTRY_CHILD_NAME, CtlTextMlProc, nullptr, L"TxtName");
        FrameSetMouseFlags(name, 0, 0xFFFFFFFFu);
        const uint32_t colour = QUEST_ENTRY_COLOR_NORMAL;
        CtlTextMlSetTextColor(name, &colour);
        // The mission row has no quest id that a marker broadcast could match, so it does not
        // register.
        if (tag.questType == QUEST_TYPE_CHALLENGE)
            FrameRegisterBroadcast(frameId, QUEST_UI_MARKER);
    }

    // The row does not mark itself as selected. It only asks its parent, and its look changes when
    // QUEST_ENTRY_MSG_SELECT or QUEST_ENTRY_MSG_DESELECT arrives.
    void OnMouseDown(void* data) override {
        if (static_cast<const FrameMsgMouse*>(data)->button == 0)
            FrameNotifyParent(frameId, QUEST_ENTRY_NOTIFY_SELECT, nullptr, nullptr);
    }

    void OnMouseHover(void* data) override {
        FrameSendMessage(FrameGetChild(frameId, QUEST_ENTRY_CHILD_SELECTION), GM_CTL_SELECTION_MSG_SET_HIGHLIGHTED,
                         data, nullptr);
    }

    // First link of the sorting chain: the decoded name is reported to the list of rows, and the
    // group then has that row sorted again. Only notifications without a parameter count.
    void OnNotify(void* data) override {
        const auto& notify = *static_cast<const FrameMsgNotify*>(data);
        if (notify.childCode == QUEST_ENTRY_CHILD_NAME && notify.notifyId == CTLTEXTML_NOTIFY_TEXT_DECODED &&
            notify.param == nullptr)
            FrameNotifyParent(frameId, QUEST_ENTRY_NOTIFY_NAME, nullptr, nullptr);
    }

    void OnLayout(void* data) override {
        const auto& msg = *static_cast<const FrameMsgLayout*>(data);
        FrameSetRect(FrameGetChild(frameId, QUEST_ENTRY_CHILD_SELECTION), FramePoint{0, 0},
                     FrameSize{msg.clientWidth, msg.clientHeight});
        // A row 100 wide gives the name 96; one of 4 or less gives it 0, never a negative width.
        const float width = msg.clientWidth > QUEST_ENTRY_NAME_INDENT ? msg.clientWidth - QUEST_ENTRY_NAME_INDENT : 0;
        FrameSetRect(Name(), FramePoint{QUEST_ENTRY_NAME_INDENT, 0}, FrameSize{width, msg.clientHeight});
    }

    // Uses the same indent as OnLayout, so the text is measured at the width it will get. The row
    // takes all the width offered and the height of its text.
    void OnMeasure(void* data) override {
        const auto& msg = *static_cast<const FrameMsgMeasure*>(data);
        const float avail = msg.availWidth > QUEST_ENTRY_NAME_INDENT ? msg.availWidth - QUEST_ENTRY_NAME_INDENT : 0;
        const FrameSize text = FrameMeasure(Name(), FrameSize{avail, msg.availHeight});
        msg.size->width = msg.availWidth;
        msg.size->height = text.height;
    }
};

int QuestEntryProcBody(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATED: {
        // The instance handles the message first: Refresh needs the tag and the name control that
        // OnCreate sets up.
        const int result = UiCtlInstanceRun<QuestEntry>(hdr, param, out);
        static_cast<QuestEntry*>(UiCtlInstanceFromMsg(hdr))->Refresh();
        return result;
    }
    case QUEST_ENTRY_MSG_REFRESH:
        static_cast<QuestEntry*>(UiCtlInstanceFromMsg(hdr))->Refresh();
        return 1;
    case QUEST_ENTRY_MSG_DESELECT:
        static_cast<QuestEntry*>(UiCtlInstanceFromMsg(hdr))->SetSelected(false);
        return 1;
    case QUEST_ENTRY_MSG_SELECT:
        static_cast<QuestEntry*>(UiCtlInstanceFromMsg(hdr))->SetSelected(true);
        return 1;
    // Read by the comparison of rows, which puts guides first.
    case QUEST_ENTRY_MSG_IS_GUIDE:
        *static_cast<uint32_t*>(out) =
            (static_cast<QuestEntry*>(UiCtlInstanceFromMsg(hdr))->Flags() & QUEST_FLAG_GUIDE) ? 1 : 0;
        return 1;
    case QUEST_ENTRY_MSG_GET_NAME: {
        auto* self = static_cast<QuestEntry*>(UiCtlInstanceFromMsg(hdr));
        CtlTextMlGetInputText(self->Name(), static_cast<TArray<wchar_t>*>(out));
        return 1;
    }
    case QUEST_ENTRY_MSG_GET_TAG:
        *static_cast<QuestTag*>(out) = static_cast<QuestEntry*>(UiCtlInstanceFromMsg(hdr))->tag;
        return 1;
    // The parameter points to the id of the quest whose marker changed. Only the row of that quest
    // rebuilds its name, since the marker decides whether the name is wrapped.
    case QUEST_UI_MARKER:
        if (param) {
            auto* self = static_cast<QuestEntry*>(UiCtlInstanceFromMsg(hdr));
            if (*static_cast<const uint32_t*>(param) == self->tag.challengeCode)
                self->Refresh();
        }
        return 1;
    default:
        return UiCtlInstanceRun<QuestEntry>(hdr, param, out);
    }
}

// The decoded text of an item (row or group) by its message, empty when none.
void QuestListItemName(uint32_t item, uint32_t msg, TArray<wchar_t>* name) {
    // Emptied first, so an item that does not fill the buffer yields an empty name and not an
    // earlier one.
    name->SetCount(0, 0);
    FrameSendMessage(item, msg, nullptr, name);
    // The callers pass the buffer on as a terminated string, so a missing terminator is added; an
    // empty buffer becomes just the terminator.
    if (!name->Count() || name->Top() != 0)
        name->Add(0);
}

// The sort callback of the rows: 1 if A belongs after B, else 0, which includes equal rows. It
// compares decoded names, so the order follows the text the player sees. A guide named "z" still
// comes before an ordinary quest named "a". A name that is not decoded yet can sort wrongly at
// first, which is why its arrival triggers another sort.
int QuestEntryGroupCompareEntries(uint32_t itemA, uint32_t itemB) {
    uint32_t guideA = 0;
    uint32_t guideB = 0;
    FrameSendMessage(itemA, QUEST_ENTRY_MSG_IS_GUIDE, nullptr, &guideA);
    FrameSendMessage(itemB, QUEST_ENTRY_MSG_IS_GUIDE, nullptr, &guideB);
    TArray<wchar_t> nameA;
    TArray<wchar_t> nameB;
    QuestListItemName(itemA, QUEST_ENTRY_MSG_GET_NAME, &nameA);
    QuestListItemName(itemB, QUEST_ENTRY_MSG_GET_NAME, &nameB);
    return QuestEntryIsAfter(guideA != 0, nameA.Ptr(), guideB != 0, nameB.Ptr()) ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Groups.

class QuestEntryGroup : public UiCtlInstance {
public:
    // The group's own copy. It names the header and is also the key under which the open state is
    // kept, so it must stay the same for the life of the group.
    TArray<wchar_t> codedName;
    // Set once at creation and read by QuestListCompareGroups to order the groups.
    uint32_t sortCode = 0;

    uint32_t Header() const { return FrameGetChild(frameId, QUEST_GROUP_CHILD_HEADER); }
    uint32_t Entries() const { return FrameGetChild(frameId, QUEST_GROUP_CHILD_ENTRIES); }

    // The tag keeps QUEST_TYPE_NONE if no row is selected or the selected code has no frame, so
    // callers can test the type alone.
    QuestTag SelectedTag() const {
        QuestTag tag = {QUEST_TYPE_NONE, 0xFFFFFFFFu};
        uint32_t code = 0;
        if (CtlFrameListGetSelection(Entries(), &code)) {
            if (const uint32_t row = CtlFrameListGetItemFrameId(Entries(), code))
                FrameSendMessage(row, QUEST_ENTRY_MSG_GET_TAG, nullptr, &tag);
        }
        return tag;
    }

    void OnCreate(void* data) override {
        const auto* create = *static_cast<const QuestGroupCreate* const*>(data);
        ASSERT_TEXT(create && create->codedName, "create->codedName");
        // Copies the terminator as well; the header and the state table read the name as a
        // terminated string.
        codedName = TArray<wchar_t>(create->codedName, StrLen(create->codedName) + 1);
        sortCode = create->sortCode;
        const uint32_t header = FrameCreate(frameId, 0x300, QUEST_GROUP_CHILD_HEADER, UiCtlGroupHeaderProc,
                                            codedName.Ptr(), nullptr);
        const uint32_t entries = FrameCreate(frameId, 0x300, QUEST_GROUP_CHILD_ENTRIES, CtlFrameListProc, nullptr, nullptr);
        FrameSubclass(entries, CtlFrameListSelectProc, 0);
        // The comparison is set before any row can be added, so the rows are in order from the
        // first one on.
        FrameSendMessage(entries, CTL_FRAMELIST_MSG_SET_SORT, reinterpret_cast<void*>(&QuestEntryGroupCompareEntries),
                         nullptr);
        // A name met for the first time reads as open. A group the player collapsed earlier starts
        // collapsed, even if its frame was destroyed in between.
        const uint32_t open = QuestGroupStateGetOpen(codedName.Ptr());
        // Header and rows each hold the state on their own, so both are set here, and OnNotify
        // keeps the rows in step later.
        FrameSendMessage(header, UI_CTL_GROUP_HEADER_MSG_SET_OPEN, reinterpret_cast<void*>(uintptr_t{open}), nullptr);
        FrameShow(entries, open != 0);
    }

    void OnNotify(void* data) override {
        const auto& notify = *static_cast<const FrameMsgNotify*>(data);
        if (notify.childCode == QUEST_GROUP_CHILD_HEADER) {
            if (notify.notifyId == UI_CTL_GROUP_HEADER_NOTIFY_OPEN) {
                // The new state is the parameter's value and not an address.
                const uint32_t open = (uint32_t)(uintptr_t)notify.param;
                FrameShow(Entries(), open != 0);
                // OnMeasure leaves hidden rows out, so the group's height changes with every
                // toggle and has to be worked out again.
                FrameInvalidateLayout(frameId);
                // Kept under the coded name, so the next group created with this name opens the
                // same way.
                QuestGroupStateSetOpen(codedName.Ptr(), open);
            } else if (notify.notifyId == UI_CTL_GROUP_HEADER_NOTIFY_NAME && notify.param == nullptr) {
                // Tells the page that the group's title is decoded, which makes it sort this group
                // again.
                FrameNotifyParent(frameId, QUEST_GROUP_NOTIFY_NAME, nullptr, nullptr);
            }
            return;
        }
        if (notify.childCode != QUEST_GROUP_CHILD_ENTRIES)
            return;
        if (notify.notifyId == CTL_FRAMELIST_NOTIFY_ITEM) {
            // What a row reports arrives wrapped by the list: the inner record holds the row's own
            // notification and its item code. Only a decoded name matters here, and it moves that
            // one row to its place.
            const auto* inner = static_cast<const CtlFrameListNotify*>(notify.param);
            if (inner->notifyId == QUEST_ENTRY_NOTIFY_NAME)
                FrameSendMessage(Entries(), CTL_FRAMELIST_MSG_RESORT_ITEM,
                                 reinterpret_cast<void*>((uintptr_t)inner->itemCode), nullptr);
        } else if (notify.notifyId == CTL_FRAMELIST_NOTIFY_DESELECTED) {
            // The row may already be gone when it loses the selection; RowTag can then still
            // rebuild the tag from the code.
            QuestTag tag = RowTag((uint32_t)(uintptr_t)notify.param);
            FrameNotifyParent(frameId, QUEST_GROUP_NOTIFY_DESELECTED, &tag, nullptr);
        } else if (notify.notifyId == CTL_FRAMELIST_NOTIFY_SELECTED) {
            // Everything needed after the first notification is fetched before it: the tag and the
            // frame id are locals, because a handler above may destroy this group and its members
            // with it.
            QuestTag tag = RowTag((uint32_t)(uintptr_t)notify.param);
            const uint32_t self = frameId;
            // The order matters: first the group asks to become the selected one, and only then is
            // the row announced. If the first call destroyed the group, the second is dropped.
            FrameNotifyParent(self, QUEST_GROUP_NOTIFY_SELECT, nullptr, nullptr);
            if (FrameIsValid(self))
                FrameNotifyParent(self, QUEST_GROUP_NOTIFY_SELECTED, &tag, nullptr);
        }
    }

    // Asks the row for its tag. Without a row frame the item code is reversed: 0 is the mission
    // row, and 0x80000007 is quest 7. This has to stay the inverse of QuestEntryGroupGetItemCode.
    QuestTag RowTag(uint32_t code) const {
        QuestTag tag = {QUEST_TYPE_NONE, 0xFFFFFFFFu};
        if (const uint32_t row = CtlFrameListGetItemFrameId(Entries(), code))
            FrameSendMessage(row, QUEST_ENTRY_MSG_GET_TAG, nullptr, &tag);
        else if (code == 0)
            tag = QuestTag{QUEST_TYPE_MISSION, 0xFFFFFFFFu};
        else
            tag = QuestTag{QUEST_TYPE_CHALLENGE, code - 0x80000000u};
        return tag;
    }

    void OnLayout(void* data) override {
        const auto& msg = *static_cast<const FrameMsgLayout*>(data);
        const FrameSize header = FrameMeasure(Header(), FrameSize{msg.clientWidth, msg.clientHeight});
        // The header takes the high end of the y range and the rows the rest from 0. With a height
        // of 100 and a header of 20, the header starts at 80 and the rows get 0 to 80.
        float top = msg.clientHeight - header.height;
        FrameSetRect(Header(), FramePoint{0, top}, FrameSize{msg.clientWidth, header.height});
        // Hidden rows keep their old rectangle; toggling them open invalidates the layout, which
        // sets it again. In a group lower than its header the rows get height 0.
        if (FrameIsShown(Entries()))
            FrameSetRect(Entries(), FramePoint{0, 0}, FrameSize{msg.clientWidth, top > 0 ? top : 0});
    }

    // Has to agree with OnLayout: a header of 20 and rows of 60 make 80 while the group is open,
    // and 20 while it is collapsed.
    void OnMeasure(void* data) override {
        const auto& msg = *static_cast<const FrameMsgMeasure*>(data);
        const FrameSize header = FrameMeasure(Header(), FrameSize{msg.availWidth, msg.availHeight});
        float height = header.height;
        if (FrameIsShown(Entries()))
            height += FrameMeasure(Entries(), FrameSize{msg.availWidth, msg.availHeight}).height;
        msg.size->width = msg.availWidth;
        msg.size->height = height;
    }
};

int QuestEntryGroupProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    // Clearing the rows here keeps a group that is no longer selected from still showing a
    // selected row. This is how two nested levels of lists act as one selection.
    case QUEST_GROUP_MSG_DESELECTED:
        CtlFrameListClearSelection(static_cast<QuestEntryGroup*>(UiCtlInstanceFromMsg(hdr))->Entries());
        return 1;
    case QUEST_GROUP_MSG_SELECTED: {
        auto* self = static_cast<QuestEntryGroup*>(UiCtlInstanceFromMsg(hdr));
        uint32_t code = 0;
        uint32_t first = 0;
        // A row that is already selected stays. Only a group without a selected row falls back to
        // its first one; otherwise choosing a row further down could end on the first row.
        if (!CtlFrameListGetSelection(self->Entries(), &code)) {
            CtlFrameListFindItem(self->Entries(), CTL_FRAMELIST_REL_FIRST, 0, &first, &code);
            // In an empty group first stays 0 and nothing is selected.
            if (first) {
                CtlFrameListSelectItem(self->Entries(), code);
            }
        }
        return 1;
    }
    case QUEST_GROUP_MSG_ADD: {
        auto* self = static_cast<QuestEntryGroup*>(UiCtlInstanceFromMsg(hdr));
        const auto* tag = static_cast<const QuestTag*>(param);
        const uint32_t code = QuestEntryGroupGetItemCode(*tag);
        // Adding a row twice does nothing: the existing row stays as it is and is not refreshed.
        if (!CtlFrameListGetItemFrameId(self->Entries(), code)) {
            // The list takes a pointer to data it could change, so it gets a local copy. The row
            // copies the tag again in OnCreate, so the local only has to last through this call.
            QuestTag copy = *tag;
            CtlFrameListAddItem(self->Entries(), 0, code, QuestEntryProcBody, &copy);
        }
        return 1;
    }
    case QUEST_GROUP_MSG_IS_EMPTY:
        *static_cast<uint32_t*>(out) =
            CtlFrameListIsEmpty(static_cast<QuestEntryGroup*>(UiCtlInstanceFromMsg(hdr))->Entries());
        return 1;
    case QUEST_GROUP_MSG_GET_NAME: {
        auto* self = static_cast<QuestEntryGroup*>(UiCtlInstanceFromMsg(hdr));
        // The decoded title lives in the header control, so the caller's buffer is passed straight
        // on to it.
        FrameSendMessage(self->Header(), UI_CTL_GROUP_HEADER_MSG_GET_NAME, nullptr, out);
        return 1;
    }
    case QUEST_GROUP_MSG_GET_TAG:
        *static_cast<QuestTag*>(out) = static_cast<QuestEntryGroup*>(UiCtlInstanceFromMsg(hdr))->SelectedTag();
        return 1;
    case QUEST_GROUP_MSG_SORT_CODE:
        *static_cast<uint32_t*>(out) = static_cast<QuestEntryGroup*>(UiCtlInstanceFromMsg(hdr))->sortCode;
        return 1;
    case QUEST_GROUP_MSG_REMOVE: {
        auto* self = static_cast<QuestEntryGroup*>(UiCtlInstanceFromMsg(hdr));
        const uint32_t code = QuestEntryGroupGetItemCode(*static_cast<const QuestTag*>(param));
        // A row that is not here is no error: the page sends this message to each group it does
        // not keep, without knowing which one has the row.
        if (CtlFrameListGetItemFrameId(self->Entries(), code))
            FrameSendMessage(self->Entries(), CTL_FRAMELIST_MSG_DESTROY, reinterpret_cast<void*>((uintptr_t)code),
                             nullptr);
        return 1;
    }
    case QUEST_GROUP_MSG_SELECT: {
        auto* self = static_cast<QuestEntryGroup*>(UiCtlInstanceFromMsg(hdr));
        const uint32_t code = QuestEntryGroupGetItemCode(*static_cast<const QuestTag*>(param));
        // Without such a row the request ends here, and the current selection is left alone.
        if (!CtlFrameListGetItemFrameId(self->Entries(), code))
            return 1;
        uint32_t selected = 0;
        if (CtlFrameListGetSelection(self->Entries(), &selected) && selected == code) {
            // Already the row: the chain still tells the window.
            QuestTag tag = self->RowTag(code);
            // Same pattern as in OnNotify: the first notification may destroy the group, so the
            // frame id is read before it and self is not touched afterwards.
            const uint32_t frame = self->frameId;
            FrameNotifyParent(frame, QUEST_GROUP_NOTIFY_SELECT, nullptr, nullptr);
            if (FrameIsValid(frame))
                FrameNotifyParent(frame, QUEST_GROUP_NOTIFY_SELECTED, &tag, nullptr);
            return 1;
        }
        CtlFrameListSelectItem(self->Entries(), code);
        return 1;
    }
    default:
        return UiCtlInstanceRun<QuestEntryGroup>(hdr, param, out);
    }
}

// The sort callback of the groups, with 1 meaning that A belongs after B. The sort code decides
// first, so a group with code 2 precedes one with code 3 whatever their names are, and the names
// are fetched only on a tie.
int QuestListCompareGroups(uint32_t itemA, uint32_t itemB) {
    uint32_t sortA = 0;
    uint32_t sortB = 0;
    FrameSendMessage(itemA, QUEST_GROUP_MSG_SORT_CODE, nullptr, &sortA);
    FrameSendMessage(itemB, QUEST_GROUP_MSG_SORT_CODE, nullptr, &sortB);
    if (sortA != sortB)
        return sortA > sortB ? 1 : 0;
    TArray<wchar_t> nameA;
    TArray<wchar_t> nameB;
    QuestListItemName(itemA, QUEST_GROUP_MSG_GET_NAME, &nameA);
    QuestListItemName(itemB, QUEST_GROUP_MSG_GET_NAME, &nameB);
    return QuestGroupIsAfter(sortA, nameA.Ptr(), sortB, nameB.Ptr()) ? 1 : 0;
}

// ---------------------------------------------------------------------------
// The list page.

class QuestList : public UiCtlInstance {
public:
    uint32_t Groups() const { return FrameGetChild(frameId, QUEST_LIST_CHILD_GROUPS); }

    // Works out the group a tag belongs to at this moment. Add and Select both go through here, so
    // both arrive at the same group code for the same quest data.
    void Describe(const QuestTag& tag, QuestGroupDesc* desc) const {
        const QuestSource& source = QuestGetSource();
        // The mission row needs only the map name. For a quest, category and flags are filled in
        // below; if the source does not know it, they stay null and 0, and the quest counts as one
        // with an empty category.
        QuestGroupSource from = {tag.questType == QUEST_TYPE_MISSION, 0, nullptr, source.currentMapNameText()};
        const wchar_t* name = nullptr;
        if (tag.questType == QUEST_TYPE_CHALLENGE)
            source.questGetText(tag.challengeCode, &from.category, &name, &from.flags);
        QuestGroupDescribe(from, desc);
    }

    // Removes the tag's row from every group but `keep`, and the groups it leaves empty.
    void RemoveRow(const QuestTag& tag, uint32_t keep) {
        TArray<uint32_t> groups;
        // The frames are collected before the loop, because the loop destroys groups and so
        // changes the list it would otherwise be walking.
        CtlFrameListGetItems(Groups(), &groups, true);
        for (unsigned i = 0; i < groups.Count(); ++i) {
            const uint32_t group = groups[i];
            const uint32_t code = FrameGetCode(group);
            // The value 0xFFFFFFFF stands for no group to keep, so that the row is removed
            // everywhere.
            if (keep != 0xFFFFFFFFu && code == keep)
                continue;
            FrameSendMessage(group, QUEST_GROUP_MSG_REMOVE, const_cast<QuestTag*>(&tag), nullptr);
            // Asked after the removal, so a group disappears together with its last row. Its open
            // state is kept elsewhere and survives.
            uint32_t empty = 0;
            FrameSendMessage(group, QUEST_GROUP_MSG_IS_EMPTY, nullptr, &empty);
            if (empty)
                FrameSendMessage(Groups(), CTL_FRAMELIST_MSG_DESTROY, reinterpret_cast<void*>((uintptr_t)code), nullptr);
        }
    }

    void Add(const QuestTag& tag) {
        if (tag.questType == QUEST_TYPE_NONE)
            return;
        if (tag.questType == QUEST_TYPE_CHALLENGE) {
            const wchar_t* category = nullptr;
            const wchar_t* name = nullptr;
            uint32_t flags = 0;
            // A quest that the source does not list is refused before any group is touched;
            // otherwise it would be filed under an empty category.
            if (!QuestGetSource().questGetText(tag.challengeCode, &category, &name, &flags)) {
                LogMsg(1, L"Quest log: quest %u is not listed", tag.challengeCode);
                return;
            }
        }
        QuestGroupDesc desc;
        Describe(tag, &desc);
        // A quest announced again after its category or flags changed is
        // filed anew: its row leaves the group it was in.
        RemoveRow(tag, desc.groupCode);
        // Looked up after the removal. The target group itself was skipped there, so a row already
        // in the right group keeps its frame and its selection.
        uint32_t group = CtlFrameListGetItemFrameId(Groups(), desc.groupCode);
        if (!group) {
            // The name points into desc, which outlives the call that creates the group; the group
            // then makes its own copy.
            QuestGroupCreate create = {desc.name.Ptr(), desc.sortCode};
            group = CtlFrameListAddItem(Groups(), 0, desc.groupCode, QuestEntryGroupProc, &create);
        }
        // Sent to new and existing groups alike, since the group itself ignores a row it already
        // has.
        FrameSendMessage(group, QUEST_GROUP_MSG_ADD, const_cast<QuestTag*>(&tag), nullptr);
    }

    // The selection is read in two steps: the selected group, then the selected row inside it. If
    // either is missing, the result is QUEST_TYPE_NONE.
    QuestTag Selected() const {
        QuestTag tag = {QUEST_TYPE_NONE, 0xFFFFFFFFu};
        uint32_t code = 0;
        if (CtlFrameListGetSelection(Groups(), &code)) {
            if (const uint32_t group = CtlFrameListGetItemFrameId(Groups(), code))
                FrameSendMessage(group, QUEST_GROUP_MSG_GET_TAG, nullptr, &tag);
        }
        return tag;
    }

    // A tag of QUEST_TYPE_NONE clears the selection. Otherwise the group is found from the quest's
    // present category and flags, so a quest whose data changed has to go through Add again before
    // it can be found under its new group.
    void Select(const QuestTag& tag) {
        if (tag.questType == QUEST_TYPE_NONE) {
            CtlFrameListClearSelection(Groups());
            return;
        }
        QuestGroupDesc desc;
        Describe(tag, &desc);
        const uint32_t group = CtlFrameListGetItemFrameId(Groups(), desc.groupCode);
        if (!group) {
            LogMsg(1, L"Quest log: no group for the row to select");
            return;
        }
        // Only the inner row is addressed. The group then asks for its own selection through
        // QUEST_GROUP_NOTIFY_SELECT.
        FrameSendMessage(group, QUEST_GROUP_MSG_SELECT, const_cast<QuestTag*>(&tag), nullptr);
    }

    void OnCreate(void*) override {
        const uint32_t groups = FrameCreate(frameId, 0x380, QUEST_LIST_CHILD_GROUPS, CtlFrameListProc, nullptr, nullptr);
        FrameSubclass(groups, CtlFrameListSelectProc, 0);
        // As with the rows, the order is set before the first group is added.
        FrameSendMessage(groups, CTL_FRAMELIST_MSG_SET_SORT, reinterpret_cast<void*>(&QuestListCompareGroups), nullptr);
    }

    void OnNotify(void* data) override {
        const auto& notify = *static_cast<const FrameMsgNotify*>(data);
        if (notify.childCode != QUEST_LIST_CHILD_GROUPS || notify.notifyId != CTL_FRAMELIST_NOTIFY_ITEM)
            return;
        // Translates what a group reports into the page's own notifications. The parameter is the
        // address of a tag local to the group's handler, so a receiver has to copy the tag if it
        // needs it after the call.
        const auto* inner = static_cast<const CtlFrameListNotify*>(notify.param);
        if (inner->notifyId == QUEST_GROUP_NOTIFY_DESELECTED)
            FrameNotifyParent(frameId, QUEST_LIST_NOTIFY_DESELECTED, inner->param, nullptr);
        else if (inner->notifyId == QUEST_GROUP_NOTIFY_SELECTED)
            FrameNotifyParent(frameId, QUEST_LIST_NOTIFY_SELECTED, inner->param, nullptr);
        else if (inner->notifyId == QUEST_GROUP_NOTIFY_NAME)
            FrameSendMessage(Groups(), CTL_FRAMELIST_MSG_RESORT_ITEM, reinterpret_cast<void*>((uintptr_t)inner->itemCode),
                             nullptr);
    }

    void OnLayout(void* data) override {
        const auto& msg = *static_cast<const FrameMsgLayout*>(data);
        // The list of groups fills the whole page; dividing the height is left to that list and to
        // the groups.
        FrameSetRect(Groups(), FramePoint{0, 0}, FrameSize{msg.clientWidth, msg.clientHeight});
    }

    void OnMeasure(void* data) override {
        const auto& msg = *static_cast<const FrameMsgMeasure*>(data);
        *msg.size = FrameMeasure(Groups(), FrameSize{msg.availWidth, msg.availHeight});
    }
};

}  // namespace

int QuestListProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case QUEST_LIST_MSG_ADD:
        static_cast<QuestList*>(UiCtlInstanceFromMsg(hdr))->Add(*static_cast<const QuestTag*>(param));
        return 1;
    case QUEST_LIST_MSG_GET_SELECTED:
        *static_cast<QuestTag*>(out) = static_cast<QuestList*>(UiCtlInstanceFromMsg(hdr))->Selected();
        return 1;
    case QUEST_LIST_MSG_REMOVE:
        // No group is kept here, so the row goes wherever it is filed, along with each group left
        // empty.
        static_cast<QuestList*>(UiCtlInstanceFromMsg(hdr))->RemoveRow(*static_cast<const QuestTag*>(param), 0xFFFFFFFFu);
        return 1;
    case QUEST_LIST_MSG_SELECT:
        static_cast<QuestList*>(UiCtlInstanceFromMsg(hdr))->Select(*static_cast<const QuestTag*>(param));
        return 1;
    default:
        return UiCtlInstanceRun<QuestList>(hdr, param, out);
    }
}

// Expects the frame of a quest list page, as the lookup goes by child code alone.
uint32_t QuestListGetGroupList(uint32_t pageFrameId) {
    return FrameGetChild(pageFrameId, QUEST_LIST_CHILD_GROUPS);
}

// Expects the frame of a group, that is an item of the list returned by QuestListGetGroupList.
uint32_t QuestEntryGroupGetEntryList(uint32_t groupFrameId) {
    return FrameGetChild(groupFrameId, QUEST_GROUP_CHILD_ENTRIES);
}
