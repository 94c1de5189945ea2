// A skill list group: its header, its entries (one per copy of a skill),
// their selection and the questions it passes up, and the grid of the icon
// views.
#include "game/ui/game/controls/gmctlsklistgroup.h"

#include <cmath>
#include <new>

#include "base/os/osalloc.h"
#include "base/os/oserr.h"
#include "base/rtl/str.h"
#include "game/ui/controls/uictlgroupheader.h"
#include "game/ui/game/controls/gmctlsklist.h"
#include "game/ui/game/controls/gmctlsklistentry.h"

namespace {

// The view mode a group starts with. SkillListGroupSetView returns early on an unchanged mode, so
// the first SET_VIEW with any other value reaches the entries and sets the list's layout.
constexpr uint32_t SKLIST_GROUP_VIEW_NONE = 3;
constexpr uint32_t SKLIST_GROUP_HEADER_STYLES = 0x300;
constexpr uint32_t SKLIST_GROUP_ENTRIES_STYLES = 0x8300;
// Taken from the group's own styles and handed down twice: to the entry list when it is created
// and to each entry when it is added.
constexpr uint32_t SKLIST_GROUP_NO_SELECTION_LOOK = 0x1000;
// An item code holds the skill id in its low 16 bits and the copy index above them, so both must
// stay below 65536 or codes of different skills would collide.
constexpr uint32_t SKLIST_GROUP_COPY_SHIFT = 16;
constexpr uint32_t SKLIST_GROUP_COPY_LIMIT = 1u << SKLIST_GROUP_COPY_SHIFT;

struct SkillListGroupControl {
    uint32_t frameId;
    uint32_t agent;
    TArray<wchar_t> name;  // coded, with its 0
    // Counts copies, not distinct skills: three copies of one skill count as 3. Add and Remove
    // keep it in step with the list, and the header text shows it.
    uint32_t m_entryCount;
    // Kept as 0 or 1. It decides whether the entry list is shown, laid out and measured, so a
    // change must also invalidate layout and size.
    uint32_t expanded;
    // Held for the parent, which reads it with GET_SORT_CODE; the order of the entries inside the
    // group comes from the compare function instead.
    uint32_t sortCode;
    uint32_t m_viewMode;
};

// Gives 0 for a group with an empty name, as no header is created then. Callers test for it.
uint32_t SkillListGroupHeader(const SkillListGroupControl& group) {
    return FrameGetChild(group.frameId, GM_CTL_SKILL_LIST_GROUP_CHILD_HEADER);
}

uint32_t SkillListGroupEntries(const SkillListGroupControl& group) {
    return FrameGetChild(group.frameId, GM_CTL_SKILL_LIST_GROUP_CHILD_ENTRIES);
}

// Skill 5 gives 5 for its first copy, 65541 for the second and 131077 for the third. The first
// copy's code is the bare skill id, which SELECT_SKILL relies on.
uint32_t SkillListGroupItemCode(uint32_t skillId, uint32_t copyIndex) {
    return skillId + (copyIndex << SKLIST_GROUP_COPY_SHIFT);
}

// The copies of a skill in the group: item codes skill, skill + 65536, ...
// up to the first one missing.
uint32_t SkillListGroupCopyCount(const SkillListGroupControl& group, uint32_t skillId) {
    const uint32_t entries = SkillListGroupEntries(group);
    uint32_t copies = 0;
    // One lookup per copy, stopping at the first gap, so the count is right only while copy
    // indices run from 0 without holes. Remove keeps that true by taking the last copy. The limit
    // stops the shifted index from overflowing 32 bits.
    while (copies < SKLIST_GROUP_COPY_LIMIT &&
           CtlFrameListGetItemFrameId(entries, SkillListGroupItemCode(skillId, copies)))
        ++copies;
    return copies;
}

// Must be called after each change of m_entryCount, since the count is encoded into the text here
// and the header doesn't follow the field by itself.
void SkillListGroupSetHeaderText(const SkillListGroupControl& group) {
    const uint32_t header = SkillListGroupHeader(group);
    if (!header)
        return;
    const CodedString* text = TextEncode(GM_CTL_SKILL_LIST_GROUP_TEXT_HEADER,
                                         {{TEXT_PARAM_CODED1, group.name.Ptr()}, {TEXT_PARAM_NUM1, group.m_entryCount}});
    FrameSendMessage(header, UI_CTL_GROUP_HEADER_MSG_SET_NAME, const_cast<CodedString*>(text), nullptr);
}

// Asks the entry frame itself, as the group keeps no records of its own. The zeros stay if the
// entry writes nothing.
SkillListEntry SkillListGroupEntryOf(uint32_t item) {
    SkillListEntry entry = {0, 0};
    FrameSendMessage(item, GM_CTL_SKILL_LIST_ENTRY_MSG_GET_ENTRY, nullptr, &entry);
    return entry;
}

// Builds the children from the create parameter. The group's fields must already hold their
// starting values, because expanded is read here for both the header and the list.
void SkillListGroupCreateControl(SkillListGroupControl* group, const SkillListGroupCreate& create, uint32_t styles) {
    const CodedString* name = create.name ? create.name : L"";
    // The group keeps its own copy, terminator included, because the name is encoded again each
    // time the count changes, long after the create parameter was passed.
    group->name = TArray<wchar_t>(name, StrLen(name) + 1);
    group->name.SetChunkSize(128);
    group->sortCode = create.sortCode;
    // A group without a name gets no header; layout and measure then give the entries the whole
    // height.
    if (*name) {
        const uint32_t header = FrameCreate(group->frameId, SKLIST_GROUP_HEADER_STYLES,
                                            GM_CTL_SKILL_LIST_GROUP_CHILD_HEADER, UiCtlGroupHeaderProc,
                                            group->name.Ptr(), nullptr);
        FrameSendMessage(header, UI_CTL_GROUP_HEADER_MSG_SET_OPEN, reinterpret_cast<void*>(uintptr_t{group->expanded}),
                         nullptr);
    }
    const uint32_t entries =
        FrameCreate(group->frameId, SKLIST_GROUP_ENTRIES_STYLES | (styles & SKLIST_GROUP_NO_SELECTION_LOOK),
                    GM_CTL_SKILL_LIST_GROUP_CHILD_ENTRIES, CtlFrameListSelectProc, nullptr, nullptr);
    FrameSendMessage(entries, CTL_FRAMELIST_MSG_SET_SORT, reinterpret_cast<void*>(create.compare), nullptr);
    // A new group starts collapsed, so the list is created hidden and appears once SET_EXPANDED
    // arrives with a nonzero value.
    FrameShow(entries, group->expanded ? 1 : 0);
    SkillListGroupSetHeaderText(*group);
}

void SkillListGroupAdd(SkillListGroupControl* group, const SkillListEntry& entry, uint32_t styles) {
    // The number of copies present is also the next free index: with codes 5 and 65541 in the list
    // the count is 2, and the new copy gets 131077.
    const uint32_t copyIndex = SkillListGroupCopyCount(*group, entry.skillId);
    ASSERT_TEXT(entry.skillId < SKLIST_GROUP_COPY_LIMIT, "skillId < (1 << 16)");
    ASSERT_TEXT(copyIndex < SKLIST_GROUP_COPY_LIMIT, "copyIndex < (1 << 16)");
    SkillListEntry record = entry;
    const uint32_t item =
        CtlFrameListAddItem(SkillListGroupEntries(*group), styles & SKLIST_GROUP_NO_SELECTION_LOOK,
                            SkillListGroupItemCode(entry.skillId, copyIndex), GmCtlSkListEntryProc, &record);
    // A new entry has missed earlier SET_AGENT and SET_VIEW messages, so it is given the group's
    // current agent and view mode here.
    FrameSendMessage(item, GM_CTL_SKILL_LIST_ENTRY_MSG_SET_AGENT, reinterpret_cast<void*>(uintptr_t{group->agent}),
                     nullptr);
    FrameSendMessage(item, GM_CTL_SKILL_LIST_ENTRY_MSG_SET_VIEW, reinterpret_cast<void*>(uintptr_t{group->m_viewMode}),
                     nullptr);
    ++group->m_entryCount;
    SkillListGroupSetHeaderText(*group);
}

void SkillListGroupRemove(SkillListGroupControl* group, uint32_t skillId) {
    const uint32_t copies = SkillListGroupCopyCount(*group, skillId);
    ASSERT_TEXT(copies, "skillCopyCount");
    // Removing a skill that isn't in the group asserts and then leaves the list and the count as
    // they are.
    if (!copies)
        return;
    // Destroys the copy with the highest index. Taking an earlier one would leave a gap, and
    // SkillListGroupCopyCount would stop there and miss the copies behind it.
    FrameSendMessage(SkillListGroupEntries(*group), CTL_FRAMELIST_MSG_DESTROY,
                     reinterpret_cast<void*>(uintptr_t{SkillListGroupItemCode(skillId, copies - 1)}), nullptr);
    ASSERT_TEXT(group->m_entryCount, "m_entryCount");
    --group->m_entryCount;
    SkillListGroupSetHeaderText(*group);
}

// Every entry of the group, in list order.
TArray<uint32_t> SkillListGroupItems(const SkillListGroupControl& group) {
    TArray<uint32_t> items;
    CtlFrameListGetItems(SkillListGroupEntries(group), &items, true);
    return items;
}

void SkillListGroupSetView(SkillListGroupControl* group, uint32_t mode) {
    if (group->m_viewMode == mode)
        return;
    group->m_viewMode = mode;
    const TArray<uint32_t> items = SkillListGroupItems(*group);
    for (unsigned i = 0; i < items.Count(); ++i)
        FrameSendMessage(items[i], GM_CTL_SKILL_LIST_ENTRY_MSG_SET_VIEW, reinterpret_cast<void*>(uintptr_t{mode}),
                         nullptr);
    // Both icon views use the grid; for other modes null is passed for layout and measure, which
    // takes the grid functions off the list again.
    const bool grid = mode == SKILL_LIST_VIEW_LARGE_ICONS || mode == SKILL_LIST_VIEW_SMALL_ICONS;
    const uint32_t entries = SkillListGroupEntries(*group);
    FrameSendMessage(entries, CTL_FRAMELIST_MSG_SET_LAYOUT,
                     grid ? reinterpret_cast<void*>(&SkillListGroupGridLayout) : nullptr, nullptr);
    FrameSendMessage(entries, CTL_FRAMELIST_MSG_SET_MEASURE,
                     grid ? reinterpret_cast<void*>(&SkillListGroupGridMeasure) : nullptr, nullptr);
}

// Compares with the stored value directly, so the caller must pass 0 or 1; the message handler
// reduces its parameter to that.
void SkillListGroupSetExpanded(SkillListGroupControl* group, uint32_t expanded) {
    if (group->expanded == expanded)
        return;
    group->expanded = expanded;
    if (const uint32_t header = SkillListGroupHeader(*group))
        FrameSendMessage(header, UI_CTL_GROUP_HEADER_MSG_SET_OPEN, reinterpret_cast<void*>(uintptr_t{expanded}),
                         nullptr);
    FrameShow(SkillListGroupEntries(*group), expanded ? 1 : 0);
    // The group's height includes the entries only while expanded, so its size has to be asked for
    // again as well as its children placed anew.
    FrameInvalidateLayout(group->frameId);
    FrameInvalidateSize(group->frameId);
}

// An entry was selected in the entry list: the list selects this group,
// then hears which entry it is (unless the group went away meanwhile).
void SkillListGroupOnSelect(const SkillListGroupControl& group, uint32_t code) {
    // The parent may destroy this group while handling the notification. The frame id is copied
    // first, and the group is not touched after the call.
    const uint32_t self = group.frameId;
    const uint32_t entries = SkillListGroupEntries(group);
    FrameNotifyParent(self, GM_CTL_SKILL_LIST_GROUP_NOTIFY_PRESSED, nullptr, nullptr);
    if (!FrameIsValid(self))
        return;
    const uint32_t item = CtlFrameListGetItemFrameId(entries, code);
    ASSERT_TEXT(item, "itemFrameId");
    if (!item)
        return;
    // A local copy, so the pointer handed to the parent is good only during the notification.
    SkillListEntry entry = SkillListGroupEntryOf(item);
    FrameNotifyParent(self, GM_CTL_SKILL_LIST_GROUP_NOTIFY_SELECTED, &entry, nullptr);
}

void SkillListGroupOnNotify(const SkillListGroupControl& group, const FrameMsgNotify& notify) {
    const uint32_t self = group.frameId;
    if (notify.childCode == GM_CTL_SKILL_LIST_GROUP_CHILD_HEADER) {
        // A click on the header changes nothing in the group here. The request goes up, and the
        // group opens or closes when SET_EXPANDED is sent to it.
        if (notify.notifyId == UI_CTL_GROUP_HEADER_NOTIFY_OPEN)
            FrameNotifyParent(self, GM_CTL_SKILL_LIST_GROUP_NOTIFY_TOGGLE, notify.param, nullptr);
        else if (notify.notifyId == UI_CTL_GROUP_HEADER_NOTIFY_NAME && !notify.param)
            FrameNotifyParent(self, GM_CTL_SKILL_LIST_GROUP_NOTIFY_NAMED, nullptr, nullptr);
        return;
    }
    if (notify.childCode != GM_CTL_SKILL_LIST_GROUP_CHILD_ENTRIES)
        return;
    switch (notify.notifyId) {
    case CTL_FRAMELIST_NOTIFY_ITEM: {
        // The entry list wraps a notification from one of its items, so the entry's own id,
        // parameter and answer pointer are inside this record.
        const auto* inner = static_cast<const CtlFrameListNotify*>(notify.param);
        if (!inner)
            return;
        // For the drag questions the entry's own out pointer is passed on, so an answer the parent
        // writes goes straight to the entry.
        if (inner->notifyId == GM_CTL_SKILL_LIST_ENTRY_NOTIFY_DRAG_SIZE)
            FrameNotifyParent(self, GM_CTL_SKILL_LIST_GROUP_NOTIFY_DRAG_SIZE, inner->param, inner->out);
        else if (inner->notifyId == GM_CTL_SKILL_LIST_ENTRY_NOTIFY_DRAG)
            FrameNotifyParent(self, GM_CTL_SKILL_LIST_GROUP_NOTIFY_DRAG, inner->param, inner->out);
        else if (inner->notifyId == GM_CTL_SKILL_LIST_ENTRY_NOTIFY_NAMED)
            FrameSendMessage(SkillListGroupEntries(group), CTL_FRAMELIST_MSG_RESORT_ITEM,
                             reinterpret_cast<void*>(uintptr_t{inner->itemCode}), nullptr);
        return;
    }
    case CTL_FRAMELIST_NOTIFY_DESELECTED:
        FrameNotifyParent(self, GM_CTL_SKILL_LIST_GROUP_NOTIFY_CLEARED, nullptr, nullptr);
        return;
    case CTL_FRAMELIST_NOTIFY_SELECTED:
        // Here the parameter is the item code itself carried in the pointer, not an address.
        SkillListGroupOnSelect(group, (uint32_t)reinterpret_cast<uintptr_t>(notify.param));
        return;
    default:
        return;
    }
}

void SkillListGroupLayout(const SkillListGroupControl& group, const FrameMsgLayout& layout) {
    const float width = layout.clientWidth;
    const float height = layout.clientHeight;
    if (width <= 0 || height <= 0)
        return;
    // The vertical axis runs upwards, so the header is placed down from the full height. With
    // height 176 and a header of 20, top becomes 156, and the entries take 0 to 156.
    float top = height;
    if (const uint32_t header = SkillListGroupHeader(group)) {
        const FrameSize size = FrameMeasure(header, {width, 0});
        top -= size.height;
        // If the header is taller than the client area, top goes negative. The header is then put
        // at 0 and the entries get no height.
        FrameSetRect(header, {0, top > 0 ? top : 0}, {width, size.height});
    }
    if (group.expanded) {
        // The entries are moved right by the indent and narrowed by it: a width of 142 leaves 132,
        // and a width of 10 or less leaves 0.
        const float indented = width > GM_CTL_SKILL_LIST_GROUP_INDENT ? width - GM_CTL_SKILL_LIST_GROUP_INDENT : 0;
        FrameSetRect(SkillListGroupEntries(group), {GM_CTL_SKILL_LIST_GROUP_INDENT, 0}, {indented, top > 0 ? top : 0});
    }
}

// Must mirror SkillListGroupLayout: same header, same indent and same test of expanded. The width
// is returned as it was offered, only the height is worked out.
FrameSize SkillListGroupMeasure(const SkillListGroupControl& group, float available) {
    float height = 0;
    if (const uint32_t header = SkillListGroupHeader(group))
        height += FrameMeasure(header, {available, 0}).height;
    if (group.expanded) {
        const float indented =
            available > GM_CTL_SKILL_LIST_GROUP_INDENT ? available - GM_CTL_SKILL_LIST_GROUP_INDENT : 0;
        height += FrameMeasure(SkillListGroupEntries(group), {indented, 0}).height;
    }
    return {available, height};
}

// Shared by layout and measure so that they agree on the columns at equal widths. 142 over cells
// of 44 is 3.2, so 3 columns; 30 gives 0 and is raised to 1, which also keeps later divisions by
// the result valid.
uint32_t SkillListGroupGridColumns(float width, float cellWidth) {
    if (cellWidth <= 0)
        return 1;
    const float columns = std::floor(width / cellWidth);
    return columns >= 1 ? (uint32_t)columns : 1;
}

}  // namespace

void SkillListGroupGridLayout(uint32_t, TArray<uint32_t>* items, const FrameMsgLayout* msg) {
    if (!items || !items->Count())
        return;
    const FrameSize cell = FrameMeasure((*items)[0], {0, 0});
    const float width = msg->clientWidth;
    const uint32_t columns = SkillListGroupGridColumns(width, cell.width);
    // Half of the leftover width goes on each side: 142 less 3 * 44 leaves 10, so 5. With a single
    // column wider than the area this is negative, and the cell sticks out equally on both sides.
    const float left = (width - (float)columns * cell.width) / 2;
    for (unsigned i = 0; i < items->Count(); ++i) {
        const float x = left + (float)(i % columns) * cell.width;
        // Rows count down from the top edge, and y is the bottom of the cell. Item 4 of three
        // columns is in column 1, row 1: at height 176 with 44 cells it lies at x 49, y 88.
        const float y = msg->clientHeight - (float)(i / columns + 1) * cell.height;
        FrameSetRect((*items)[i], {x, y}, cell);
    }
}

void SkillListGroupGridMeasure(uint32_t, TArray<uint32_t>* items, const FrameMsgMeasure* msg) {
    if (!msg->size)
        return;
    if (!items || !items->Count()) {
        *msg->size = {0, 0};
        return;
    }
    const FrameSize cell = FrameMeasure((*items)[0], {0, 0});
    const uint32_t columns = SkillListGroupGridColumns(msg->availWidth, cell.width);
    // Rounds up, so a partly filled last row counts: ten items in three columns give 12 / 3 = 4
    // rows.
    const uint32_t rows = (items->Count() + columns - 1) / columns;
    *msg->size = {cell.width * (float)columns, cell.height * (float)rows};
}

int GmCtlSkListGroupProc(const FrameMsgHdr* hdr, void* param, void* out) {
    auto* group = hdr->param ? static_cast<SkillListGroupControl*>(*hdr->param) : nullptr;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        ASSERT_TEXT(!group, "!obj");
        // The parameter points to a slot that holds the SkillListGroupCreate pointer, hence the
        // double indirection.
        const auto* create = static_cast<const SkillListGroupCreate*>(param ? *static_cast<void**>(param) : nullptr);
        ASSERT_TEXT(create, "msg.createParam");
        if (!create)
            return 0;
        group = new (MEM_ALLOC(sizeof(SkillListGroupControl), 0))
            SkillListGroupControl{hdr->frameId, 0, {}, 0, 0, 0xFFFFFFFFu, SKLIST_GROUP_VIEW_NONE};
        *hdr->param = group;
        // The group is already stored in the frame's slot, so a message that reaches this
        // procedure while the children are made finds it.
        SkillListGroupCreateControl(group, *create, hdr->styles);
        return 1;
    }
    case FRAME_MSG_DESTROY:
        if (group) {
            // The object was built with placement new in MEM_ALLOC memory, so it needs an explicit
            // destructor call, which releases the name, before MemFree.
            group->~SkillListGroupControl();
            MemFree(group);
            *hdr->param = nullptr;
        }
        return 1;
    default:
        break;
    }
    // Without a group object there is no state to work on, so the message takes the default
    // handling.
    if (!group)
        return FrameDefProc(hdr, param, out);
    // Some messages carry a number in the pointer itself, others a real address; this value is
    // meaningful only for the former.
    const uint32_t value = (uint32_t)reinterpret_cast<uintptr_t>(param);
    switch (hdr->msgId) {
    case FRAME_MSG_NOTIFY:
        SkillListGroupOnNotify(*group, *static_cast<const FrameMsgNotify*>(param));
        return 1;
    case FRAME_MSG_LAYOUT:
        SkillListGroupLayout(*group, *static_cast<const FrameMsgLayout*>(param));
        return 1;
    case FRAME_MSG_MEASURE: {
        const auto* measure = static_cast<const FrameMsgMeasure*>(param);
        if (measure->size)
            *measure->size = SkillListGroupMeasure(*group, measure->availWidth);
        return 1;
    }
    case GM_CTL_SKILL_LIST_GROUP_MSG_UNSELECT:
        CtlFrameListClearSelection(SkillListGroupEntries(*group));
        return 1;
    case GM_CTL_SKILL_LIST_GROUP_MSG_SELECT: {
        const uint32_t entries = SkillListGroupEntries(*group);
        uint32_t code = 0;
        // An existing selection is kept. Otherwise the first entry is selected, and an empty list
        // leaves first at 0 and nothing selected.
        if (CtlFrameListGetSelection(entries, &code))
            return 1;
        uint32_t first = 0;
        CtlFrameListFindItem(entries, CTL_FRAMELIST_REL_FIRST, 0, &first, &code);
        if (first)
            CtlFrameListSelectItem(entries, code);
        return 1;
    }
    case GM_CTL_SKILL_LIST_GROUP_MSG_ADD:
        ASSERT_TEXT(param, "entry");
        if (param)
            SkillListGroupAdd(group, *static_cast<const SkillListEntry*>(param), hdr->styles);
        return 1;
    case GM_CTL_SKILL_LIST_GROUP_MSG_REMOVE:
        SkillListGroupRemove(group, value);
        return 1;
    case GM_CTL_SKILL_LIST_GROUP_MSG_IS_EMPTY:
        ASSERT_TEXT(out, "isEmpty");
        if (out)
            *static_cast<uint32_t*>(out) = CtlFrameListIsEmpty(SkillListGroupEntries(*group));
        return 1;
    case GM_CTL_SKILL_LIST_GROUP_MSG_GET_NAME: {
        ASSERT_TEXT(out, "decodedText");
        auto* name = static_cast<TArray<wchar_t>*>(out);
        if (!name)
            return 1;
        name->Truncate(0);
        if (const uint32_t header = SkillListGroupHeader(*group))
            FrameSendMessage(header, UI_CTL_GROUP_HEADER_MSG_GET_NAME, nullptr, name);
        // The caller gets at least a terminator, so the array can be read as a string even when
        // the group has no header.
        if (!name->Count())
            name->Add(L'\0');
        return 1;
    }
    case GM_CTL_SKILL_LIST_GROUP_MSG_GET_SELECTION: {
        ASSERT_TEXT(out, "selection");
        auto* selection = static_cast<SkillListEntry*>(out);
        if (!selection)
            return 1;
        *selection = {0, 0};
        const uint32_t entries = SkillListGroupEntries(*group);
        uint32_t code = 0;
        if (CtlFrameListGetSelection(entries, &code)) {
            if (const uint32_t item = CtlFrameListGetItemFrameId(entries, code))
                *selection = SkillListGroupEntryOf(item);
        }
        return 1;
    }
    case GM_CTL_SKILL_LIST_GROUP_MSG_COPY_COUNT:
        ASSERT_TEXT(out, "copyCount");
        if (out)
            *static_cast<uint32_t*>(out) = SkillListGroupCopyCount(*group, value);
        return 1;
    case GM_CTL_SKILL_LIST_GROUP_MSG_GET_ENTRIES: {
        ASSERT_TEXT(param, "skillEntries");
        auto* array = static_cast<TArray<SkillListEntry>*>(param);
        if (!array)
            return 1;
        const TArray<uint32_t> items = SkillListGroupItems(*group);
        for (unsigned i = 0; i < items.Count(); ++i)
            array->Add(SkillListGroupEntryOf(items[i]));
        return 1;
    }
    case GM_CTL_SKILL_LIST_GROUP_MSG_GET_SORT_CODE:
        ASSERT_TEXT(out, "sortCode");
        if (out)
            *static_cast<uint32_t*>(out) = group->sortCode;
        return 1;
    case GM_CTL_SKILL_LIST_GROUP_MSG_SELECT_SKILL: {
        const uint32_t entries = SkillListGroupEntries(*group);
        // Looks for the bare skill id, the code of copy 0. If the skill isn't in the group,
        // nothing is selected and the parent isn't told.
        if (!CtlFrameListGetItemFrameId(entries, value))
            return 1;
        const uint32_t self = group->frameId;
        CtlFrameListSelectItem(entries, value);
        // Selecting can send notifications up before it returns, so the frame is checked again
        // before the parent is told to select this group.
        if (FrameIsValid(self))
            FrameNotifyParent(self, GM_CTL_SKILL_LIST_GROUP_NOTIFY_PRESSED, nullptr, nullptr);
        return 1;
    }
    case GM_CTL_SKILL_LIST_GROUP_MSG_SET_AGENT: {
        if (group->agent == value)
            return 1;
        // Stored as well as sent on, so that entries added later get the same agent.
        group->agent = value;
        const TArray<uint32_t> items = SkillListGroupItems(*group);
        for (unsigned i = 0; i < items.Count(); ++i)
            FrameSendMessage(items[i], GM_CTL_SKILL_LIST_ENTRY_MSG_SET_AGENT, param, nullptr);
        return 1;
    }
    case GM_CTL_SKILL_LIST_GROUP_MSG_SET_VIEW:
        SkillListGroupSetView(group, value);
        return 1;
    case GM_CTL_SKILL_LIST_GROUP_MSG_SET_EXPANDED:
        SkillListGroupSetExpanded(group, value ? 1 : 0);
        return 1;
    default:
        return FrameDefProc(hdr, param, out);
    }
}
