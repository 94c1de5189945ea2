// The skill list control: its groups under the current sort method, its
// views, menus, card and description line, the selection it reports to its
// owner, and the rebuild that follows preference, agent and attribute
// changes.
#include "game/ui/game/controls/gmctlsklist.h"

#include <new>

#include "base/os/osalloc.h"
#include "base/os/oserr.h"
#include "base/rtl/array.h"
#include "base/rtl/str.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctllist.h"
#include "game/char/charattrib.h"
#include "game/char/charscore.h"
#include "game/const/constdeck.h"
#include "game/pref/prapi.h"  // the preference numbers and change messages
#include "game/ui/controls/uictl.h"
#include "game/ui/controls/uictlhighlight.h"
#include "game/ui/game/controls/gmctlskcard.h"
#include "game/ui/game/controls/gmctlsklistcontext.h"
#include "game/ui/game/controls/gmctlsklistentry.h"
#include "game/ui/game/controls/gmctlsklistgroup.h"
#include "game/ui/game/controls/gmctlsklistmenu.h"
#include "game/ui/game/gmskworld.h"

namespace {

// One past the last valid sort method. A new list starts with it, so the first
// SkillListSetSortMethod always sees a change and installs a strategy.
constexpr uint32_t SKLIST_SORT_NONE = SKILL_LIST_SORT_METHODS;
// Out of range in the same way, so the first view mode set also reaches the view menu.
constexpr uint32_t SKLIST_VIEW_NONE = SKILL_LIST_VIEW_MODES;
constexpr uint32_t SKLIST_VIEW_STYLES = 0x20000;
constexpr uint32_t SKLIST_PAGE_STYLES = 0x8000;
constexpr uint32_t SKLIST_MENU_STYLES = 0x100;
constexpr uint32_t SKLIST_DESCRIPTION_STYLES = 0x80100;
constexpr int32_t SKLIST_SCROLL_STEP = 64;
constexpr uint32_t SKLIST_ENTRIES_RESERVED = 100;
constexpr float SKLIST_DESCRIPTION_DROP = 4.0f;
constexpr float SKLIST_BAND_EXTRA = 2.0f;

// State of one list, allocated on FRAME_MSG_CREATE and freed on FRAME_MSG_DESTROY. The placed
// entries are not kept here: they live in the group frames and are read back from them by message.
struct SkillListControl {
    uint32_t frameId;
    uint32_t agent;
    // Decides which preference changes cause a refresh. It starts with all bits set, so the list
    // follows both the attribute and the rarity preference until its owner sends other flags.
    uint32_t flags;
    // Maps a skill and an agent to a group key, a sort code and a name. It is null until a valid
    // sort method has been set.
    SkillListGroupingStrategy m_groupingStrategy;
    TArray<SkillListEntry> pending;  // entries waiting to be placed, oldest first
    // Together with the agent, the sort method and the group key this selects the remembered
    // expanded state of a group.
    uint32_t m_prefType;
    uint32_t m_sortMethod;
    uint32_t m_viewMode;
};

uint32_t SkillListChild(const SkillListControl& list, uint32_t code) {
    return FrameGetChild(list.frameId, code);
}

// The groups are items of the page inside the scrolling view, so list messages go to this frame
// and not to the view child.
uint32_t SkillListGroups(const SkillListControl& list) {
    return CtlViewGetPage(SkillListChild(list, GM_CTL_SKILL_LIST_CHILD_GROUPS));
}

uint32_t SkillListGroupOf(const SkillListControl& list, uint32_t key) {
    return CtlFrameListGetItemFrameId(SkillListGroups(list), key);
}

TArray<uint32_t> SkillListGroupFrames(const SkillListControl& list) {
    TArray<uint32_t> groups;
    CtlFrameListGetItems(SkillListGroups(list), &groups, true);
    return groups;
}

// Messages carry one pointer-sized parameter. Small values travel inside it and are cast back by
// the receiver, as SkillListOnMessage does.
void* SkillListValue(uint32_t value) {
    return reinterpret_cast<void*>(uintptr_t{value});
}

// Asks the strategy for the key alone and passes null for the sort code and name. The strategy is
// called unchecked, so callers must make sure that it is set.
uint32_t SkillListKeyOf(const SkillListControl& list, uint32_t skillId) {
    uint32_t key = 0;
    list.m_groupingStrategy(skillId, list.agent, &key, nullptr, nullptr);
    return key;
}

// Must agree with the style test in SkillListCreate that decides whether a card child is made at
// all.
bool SkillListShowsCard(const SkillListControl& list) {
    return !FrameTestStyles(list.frameId, GM_CTL_SKILL_LIST_STYLE_NO_SELECTION);
}

// The decoded text of a group or entry by its message; always ends in 0.
void SkillListItemName(uint32_t item, uint32_t msg, TArray<wchar_t>* name) {
    name->Truncate(0);
    FrameSendMessage(item, msg, nullptr, name);
    // The comparison functions hand the buffer to StrCmp, which needs a terminator. A name that is
    // not there yet becomes an empty string.
    if (!name->Count() || name->Top() != 0)
        name->Add(0);
}

void SkillListShowOnCard(const SkillListControl& list, const SkillListEntry& entry) {
    if (!SkillListShowsCard(list))
        return;
    const uint32_t card = SkillListChild(list, GM_CTL_SKILL_LIST_CHILD_CARD);
    FrameSendMessage(card, GM_CTL_SKILL_CARD_MSG_SET_SKILL, SkillListValue(entry.skillId), nullptr);
    // The card receives just the low three bits: flags of 13 (binary 1101) arrive as 5.
    FrameSendMessage(card, GM_CTL_SKILL_CARD_MSG_SET_FLAGS, SkillListValue(entry.flags & 7), nullptr);
}

// Works in two steps: the group list names its selected group, then that group names its selected
// entry. With no selection at either level the result keeps skill id 0, which callers read as
// none.
SkillListEntry SkillListGetSelection(const SkillListControl& list) {
    SkillListEntry selection = {0, 0};
    uint32_t code = 0;
    if (CtlFrameListGetSelection(SkillListGroups(list), &code)) {
        if (const uint32_t group = SkillListGroupOf(list, code))
            FrameSendMessage(group, GM_CTL_SKILL_LIST_GROUP_MSG_GET_SELECTION, nullptr, &selection);
    }
    return selection;
}

// Finds the group for the skill's key, creates it if it is the first of its kind, and passes the
// entry on to it.
void SkillListAddEntry(SkillListControl* list, const SkillListEntry& entry) {
    ASSERT_TEXT(list->m_groupingStrategy, "m_groupingStrategy");
    if (!list->m_groupingStrategy)
        return;
    const uint32_t groups = SkillListGroups(*list);
    const uint32_t key = SkillListKeyOf(*list, entry.skillId);
    uint32_t group = CtlFrameListGetItemFrameId(groups, key);
    bool wasEmpty = false;
    if (!group) {
        // Read before the group is created, because afterwards the list is no longer empty.
        wasEmpty = CtlFrameListIsEmpty(groups) != 0;
        uint32_t sortCode = 0;
        const CodedString* name = nullptr;
        // The sort code and name are needed just for a new group, hence this second call to the
        // strategy.
        list->m_groupingStrategy(entry.skillId, list->agent, nullptr, &sortCode, &name);
        const uint32_t expanded =
            ISkillListWorld()->groupExpanded(list->agent, list->m_prefType, list->m_sortMethod, key);
        SkillListGroupCreate create = {sortCode, name, SkillListCompareEntries};
        group = CtlFrameListAddItem(groups, FrameTestStyles(list->frameId, GM_CTL_SKILL_LIST_STYLE_NO_SELECTION), key,
                                    GmCtlSkListGroupProc, &create);
        // The new group gets its agent, view and expanded state before its first entry arrives.
        // Later changes reach it through the setters below.
        FrameSendMessage(group, GM_CTL_SKILL_LIST_GROUP_MSG_SET_AGENT, SkillListValue(list->agent), nullptr);
        FrameSendMessage(group, GM_CTL_SKILL_LIST_GROUP_MSG_SET_VIEW, SkillListValue(list->m_viewMode), nullptr);
        FrameSendMessage(group, GM_CTL_SKILL_LIST_GROUP_MSG_SET_EXPANDED, SkillListValue(expanded), nullptr);
    }
    SkillListEntry record = entry;
    FrameSendMessage(group, GM_CTL_SKILL_LIST_GROUP_MSG_ADD, &record, nullptr);
    // The first group of an empty list becomes the selected one, but not until it holds the entry
    // that can be shown.
    if (wasEmpty)
        CtlFrameListSelectItem(groups, key);
}

// Finds the group by computing the key again, so the key must still be the one the entry was added
// under. This is why a change of profession regroups a list that is grouped by it.
void SkillListRemoveEntry(SkillListControl* list, uint32_t skillId) {
    ASSERT_TEXT(list->m_groupingStrategy, "m_groupingStrategy");
    if (!list->m_groupingStrategy)
        return;
    const uint32_t key = SkillListKeyOf(*list, skillId);
    const uint32_t group = SkillListGroupOf(*list, key);
    ASSERT_TEXT(group, "groupFrameId");
    if (!group)
        return;
    FrameSendMessage(group, GM_CTL_SKILL_LIST_GROUP_MSG_REMOVE, SkillListValue(skillId), nullptr);
    // A group that has lost its last entry is destroyed, and a later add with the same key creates
    // it anew.
    uint32_t empty = 0;
    FrameSendMessage(group, GM_CTL_SKILL_LIST_GROUP_MSG_IS_EMPTY, nullptr, &empty);
    if (empty)
        FrameSendMessage(SkillListGroups(*list), CTL_FRAMELIST_MSG_DESTROY, SkillListValue(key), nullptr);
}

// Every entry of every group, groups in list order and each group's
// entries in its own order.
TArray<SkillListEntry> SkillListGetEntries(const SkillListControl& list) {
    TArray<SkillListEntry> entries;
    entries.SetCount(SKLIST_ENTRIES_RESERVED, 0);
    const TArray<uint32_t> groups = SkillListGroupFrames(list);
    for (unsigned i = 0; i < groups.Count(); ++i)
        FrameSendMessage(groups[i], GM_CTL_SKILL_LIST_GROUP_MSG_GET_ENTRIES, &entries, nullptr);
    return entries;
}

void SkillListSelectSkill(SkillListControl* list, uint32_t skillId) {
    if (!list->m_groupingStrategy)
        return;
    // Selecting sends messages that can reach the owner, and the owner may destroy this list,
    // which frees the control. The frame id is therefore copied first, and the list is not touched
    // again until the copy has been checked.
    const uint32_t self = list->frameId;
    const uint32_t group = SkillListGroupOf(*list, SkillListKeyOf(*list, skillId));
    if (!group)
        return;
    FrameSendMessage(group, GM_CTL_SKILL_LIST_GROUP_MSG_SELECT_SKILL, SkillListValue(skillId), nullptr);
    if (FrameIsValid(self))
        SkillListShowOnCard(*list, SkillListGetSelection(*list));
}

// Builds the groups again from their entries, under the current strategy,
// names and agent, and selects the skill that was selected.
void SkillListRegroup(SkillListControl* list) {
    // The selection and the entries exist just in the group frames, so both must be read before
    // the clear below destroys those frames.
    const SkillListEntry selection = SkillListGetSelection(*list);
    const TArray<SkillListEntry> entries = SkillListGetEntries(*list);
    FrameSendMessage(SkillListGroups(*list), CTL_FRAMELIST_MSG_CLEAR, nullptr, nullptr);
    for (unsigned i = 0; i < entries.Count(); ++i)
        SkillListAddEntry(list, entries[i]);
    // Adding to the emptied list has selected its first group, so an earlier selection has to be
    // put back explicitly. If there was none, the card is not updated here.
    if (!selection.skillId)
        return;
    SkillListSelectSkill(list, selection.skillId);
    if (!FrameIsValid(list->frameId) || !SkillListShowsCard(*list))
        return;
    const uint32_t card = SkillListChild(*list, GM_CTL_SKILL_LIST_CHILD_CARD);
    FrameSendMessage(card, GM_CTL_SKILL_CARD_MSG_SET_SKILL, SkillListValue(selection.skillId), nullptr);
    FrameSendMessage(card, GM_CTL_SKILL_CARD_MSG_SET_FLAGS, SkillListValue(selection.flags & 7), nullptr);
}

// Places the entries waiting in the queue up to an end marker (entries
// queued meanwhile wait for the next refresh), then rebuilds the groups so
// that names, counts and statistics that depend on the agent, its
// attributes or the preferences are made anew. The selection stays.
void SkillListRefresh(SkillListControl* list) {
    // A skill id of 0 is the end marker, which is why real entries must have a nonzero id. With A
    // and B waiting the queue becomes A, B, 0: the loop places A and B, removes the marker and
    // stops.
    list->pending.Add({0, 0});
    while (list->pending.Count()) {
        // Copied and taken off the queue before it is placed, so the entry is no longer counted as
        // waiting while the messages of SkillListAddEntry run.
        const SkillListEntry entry = list->pending[0];
        list->pending.DeleteOrdered(0);
        if (!entry.skillId)
            break;
        SkillListAddEntry(list, entry);
    }
    if (list->m_groupingStrategy)
        SkillListRegroup(list);
}

void SkillListUpdateExpanded(const SkillListControl& list) {
    const TArray<uint32_t> groups = SkillListGroupFrames(list);
    for (unsigned i = 0; i < groups.Count(); ++i) {
        // Groups are added with their key as the frame code, so the code can be used directly to
        // look up the remembered state.
        const uint32_t expanded = ISkillListWorld()->groupExpanded(list.agent, list.m_prefType, list.m_sortMethod,
                                                              FrameGetCode(groups[i]));
        FrameSendMessage(groups[i], GM_CTL_SKILL_LIST_GROUP_MSG_SET_EXPANDED, SkillListValue(expanded), nullptr);
    }
}

// The new method is stored before the regroup, because SkillListAddEntry looks up the expanded
// state of the new groups by it. An unknown or unchanged method leaves the list as it is.
void SkillListSetSortMethod(SkillListControl* list, uint32_t sortMethod) {
    ASSERT_TEXT(sortMethod < SKILL_LIST_SORT_METHODS, "sortMethod < SKILL_LIST_SORT_METHODS");
    if (sortMethod >= SKILL_LIST_SORT_METHODS || list->m_sortMethod == sortMethod)
        return;
    list->m_sortMethod = sortMethod;
    FrameSendMessage(SkillListChild(*list, GM_CTL_SKILL_LIST_CHILD_SORT_MENU), GM_CTL_SKILL_LIST_MENU_MSG_SET_SORT,
                     SkillListValue(sortMethod), nullptr);
    const SkillListGroupingStrategy strategy = SkillListGetGroupingStrategy(sortMethod);
    // Sort methods that share a grouping function give the same groups, so the costly rebuild is
    // skipped for them.
    if (strategy != list->m_groupingStrategy) {
        list->m_groupingStrategy = strategy;
        SkillListRegroup(list);
    }
}

// Existing groups are told here. Groups created later take the stored mode in SkillListAddEntry,
// so the field and the messages must change together.
void SkillListSetViewMode(SkillListControl* list, uint32_t viewMode) {
    ASSERT_TEXT(viewMode < SKILL_LIST_VIEW_MODES, "viewMode < SKILL_LIST_VIEW_MODES");
    if (viewMode >= SKILL_LIST_VIEW_MODES || list->m_viewMode == viewMode)
        return;
    list->m_viewMode = viewMode;
    FrameSendMessage(SkillListChild(*list, GM_CTL_SKILL_LIST_CHILD_VIEW_MENU), GM_CTL_SKILL_LIST_MENU_MSG_SET_VIEW,
                     SkillListValue(viewMode), nullptr);
    const TArray<uint32_t> groups = SkillListGroupFrames(*list);
    for (unsigned i = 0; i < groups.Count(); ++i)
        FrameSendMessage(groups[i], GM_CTL_SKILL_LIST_GROUP_MSG_SET_VIEW, SkillListValue(viewMode), nullptr);
}

// The agent is stored first because the refresh computes keys, names and expanded states from it.
// The card and the groups keep an agent of their own and are told separately.
void SkillListSetAgent(SkillListControl* list, uint32_t agent) {
    if (list->agent == agent)
        return;
    list->agent = agent;
    SkillListRefresh(list);
    if (SkillListShowsCard(*list))
        FrameSendMessage(SkillListChild(*list, GM_CTL_SKILL_LIST_CHILD_CARD), GM_CTL_SKILL_CARD_MSG_SET_AGENT,
                         SkillListValue(agent), nullptr);
    const TArray<uint32_t> groups = SkillListGroupFrames(*list);
    for (unsigned i = 0; i < groups.Count(); ++i)
        FrameSendMessage(groups[i], GM_CTL_SKILL_LIST_GROUP_MSG_SET_AGENT, SkillListValue(agent), nullptr);
    if (list->m_groupingStrategy == SkillListGroupByProfession)
        SkillListRegroup(list);
    // Expanded states are remembered per agent, so the groups take those of the new one.
    SkillListUpdateExpanded(*list);
}

void SkillListCreate(SkillListControl* list, uint32_t styles) {
    const uint32_t id = list->frameId;
    CtlViewFrameDesc page = {SKLIST_PAGE_STYLES, CtlFrameListSelectProc, nullptr};
    const uint32_t view = FrameCreate(id, SKLIST_VIEW_STYLES, GM_CTL_SKILL_LIST_CHILD_GROUPS, UiCtlViewProc, &page,
                                      nullptr);
    CtlViewSetScrollStep(view, SKLIST_SCROLL_STEP);
    // Set while the page is still empty, so that the first groups are already ordered by it.
    CtlFrameListSetSortFunc(CtlViewGetPage(view), SkillListCompareGroups);
    FrameSubclass(view, UiCtlHighlightProc, 0);
    // This menu exists just on sealed deck maps. SkillListLayout skips a child that is not there,
    // so the other buttons then move into the free room.
    if (ConstSealedDeckIsSealedDeckMap(IGmSkillWorld()->mapId())) {
        const uint32_t deck = FrameCreate(id, SKLIST_MENU_STYLES, GM_CTL_SKILL_LIST_CHILD_DECK_MENU,
                                          GmCtlSkListMenuProc, nullptr, nullptr);
        FrameSendMessage(deck, GM_CTL_SKILL_LIST_MENU_MSG_SET_DECK, nullptr, nullptr);
    }
    FrameCreate(id, SKLIST_MENU_STYLES, GM_CTL_SKILL_LIST_CHILD_SORT_MENU, GmCtlSkListMenuProc, nullptr, nullptr);
    FrameCreate(id, SKLIST_MENU_STYLES, GM_CTL_SKILL_LIST_CHILD_VIEW_MENU, GmCtlSkListMenuProc, nullptr, nullptr);
    if (!(styles & GM_CTL_SKILL_LIST_STYLE_NO_SELECTION))
        FrameCreate(id, 0, GM_CTL_SKILL_LIST_CHILD_CARD, GmCtlSkCardProc, nullptr, nullptr);
    FrameCreate(id, SKLIST_DESCRIPTION_STYLES, GM_CTL_SKILL_LIST_CHILD_DESCRIPTION, UiCtlTextProc, nullptr, nullptr);
    // These two calls must come after the menus are created, since they send the menus their
    // state, and after the page exists, since a new strategy regroups it. A stored sort method out
    // of range asserts and leaves the list without a strategy.
    SkillListSetSortMethod(list, ISkillListWorld()->prefValue(PREF_VALUE_SKILL_LIST_SORT_METHOD));
    SkillListSetViewMode(list, ISkillListWorld()->prefValue(PREF_VALUE_SKILL_LIST_VIEW_MODE));
    // The same five messages are listed in GmCtlSkListProc and handled in SkillListOnBroadcast. A
    // new one has to be added in all three places.
    for (uint32_t msg : {(uint32_t)CHAR_MSG_ATTRIB_RECORD, (uint32_t)CHAR_MSG_PROFESSION, (uint32_t)PREF_MSG_FLAG,
                         (uint32_t)PREF_MSG_VALUE, UI_MSG_SKILL_LIST_GROUP_EXPANDED})
        FrameRegisterBroadcast(id, msg);
}

// Gathers the sealed deck preferences into one broadcast, with the value picked in the deck menu
// as `chosen`.
void SkillListBroadcastSealedDeck(uint32_t chosen) {
    SkillListSealedDeckSettings settings = {};
    settings.seed = ISkillListWorld()->prefValue(GM_CTL_SKILL_LIST_PREF_VALUE_SEALED_SEED);
    settings.count = ISkillListWorld()->prefValue(GM_CTL_SKILL_LIST_PREF_VALUE_SEALED_COUNT);
    // The five option flags have consecutive preference numbers, from SEALED_FIRST + 0 to
    // SEALED_FIRST + 4, so their order in the preference list matters here.
    for (uint32_t i = 0; i < 5; ++i)
        settings.options[i] = ISkillListWorld()->prefFlag(GM_CTL_SKILL_LIST_PREF_FLAG_SEALED_FIRST + i);
    settings.chosen = chosen;
    FrameBroadcastMessage(UI_MSG_SEALED_DECK_SETTINGS, &settings, nullptr);
}

// A group's notification, forwarded by the group list.
void SkillListOnGroupNotify(SkillListControl* list, const CtlFrameListNotify& group) {
    const uint32_t self = list->frameId;
    switch (group.notifyId) {
    // An entry with skill id 0 empties the card and tells the owner that nothing is selected.
    case GM_CTL_SKILL_LIST_GROUP_NOTIFY_CLEARED: {
        SkillListEntry none = {0, 0};
        SkillListShowOnCard(*list, none);
        FrameNotifyParent(self, GM_CTL_SKILL_LIST_NOTIFY_SELECTION, &none, nullptr);
        return;
    }
    case GM_CTL_SKILL_LIST_GROUP_NOTIFY_DRAG_SIZE:
        FrameNotifyParent(self, GM_CTL_SKILL_LIST_NOTIFY_DRAG_SIZE, group.param, group.out);
        return;
    case GM_CTL_SKILL_LIST_GROUP_NOTIFY_DRAG:
        FrameNotifyParent(self, GM_CTL_SKILL_LIST_NOTIFY_DRAG, group.param, group.out);
        return;
    case GM_CTL_SKILL_LIST_GROUP_NOTIFY_TOGGLE:
        // Without an agent or an owner kind nothing is remembered: the group
        // simply takes the state its header shows.
        if (!list->agent || list->m_prefType >= GM_CTL_SKILL_LIST_PREF_TYPES)
            FrameSendMessage(group.itemFrameId, GM_CTL_SKILL_LIST_GROUP_MSG_SET_EXPANDED, group.param, nullptr);
        else
            ISkillListWorld()->toggleExpanded(list->agent, list->m_prefType, list->m_sortMethod, group.itemCode);
        return;
    // Groups with equal sort codes are ordered by decoded name. A group is sorted in before its
    // name may be known, so it is placed again once the name arrives.
    case GM_CTL_SKILL_LIST_GROUP_NOTIFY_NAMED:
        FrameSendMessage(SkillListGroups(*list), CTL_FRAMELIST_MSG_RESORT_ITEM, SkillListValue(group.itemCode),
                         nullptr);
        return;
    case GM_CTL_SKILL_LIST_GROUP_NOTIFY_SELECTED: {
        const auto* entry = static_cast<const SkillListEntry*>(group.param);
        ASSERT_TEXT(entry && entry->skillId, "selection.skillId");
        if (!entry || !entry->skillId)
            return;
        // Copied so that the owner gets an entry of the list's own. The owner is told last, after
        // the card is up to date, and the list is not used after that.
        SkillListEntry selection = *entry;
        SkillListShowOnCard(*list, selection);
        FrameNotifyParent(self, GM_CTL_SKILL_LIST_NOTIFY_SELECTION, &selection, nullptr);
        return;
    }
    default:
        return;
    }
}

void SkillListOnNotify(SkillListControl* list, const FrameMsgNotify& notify) {
    // Meaningful for the menus, which send a plain number. The group list sends a pointer to a
    // CtlFrameListNotify in the same parameter.
    const uint32_t value = (uint32_t)reinterpret_cast<uintptr_t>(notify.param);
    switch (notify.childCode) {
    case GM_CTL_SKILL_LIST_CHILD_GROUPS:
        if (notify.notifyId == CTL_FRAMELIST_NOTIFY_ITEM && notify.param)
            SkillListOnGroupNotify(list, *static_cast<const CtlFrameListNotify*>(notify.param));
        return;
    case GM_CTL_SKILL_LIST_CHILD_DECK_MENU:
        // The deck menu reports its choice under the same id as the view menu, so the child code
        // is what tells them apart.
        if (notify.notifyId == GM_CTL_SKILL_LIST_MENU_NOTIFY_VIEW)
            SkillListBroadcastSealedDeck(value);
        return;
    case GM_CTL_SKILL_LIST_CHILD_SORT_MENU:
        // The choice is written to the preference and not applied here. The list changes when
        // PREF_MSG_VALUE arrives in SkillListOnBroadcast, the same path that a change made
        // elsewhere takes.
        if (notify.notifyId == GM_CTL_SKILL_LIST_MENU_NOTIFY_SORT)
            ISkillListWorld()->prefSetValue(PREF_VALUE_SKILL_LIST_SORT_METHOD, value);
        return;
    case GM_CTL_SKILL_LIST_CHILD_VIEW_MENU:
        if (notify.notifyId == GM_CTL_SKILL_LIST_MENU_NOTIFY_VIEW)
            ISkillListWorld()->prefSetValue(PREF_VALUE_SKILL_LIST_VIEW_MODE, value);
        return;
    case GM_CTL_SKILL_LIST_CHILD_CARD:
        // The card's ids are passed on unchanged, while those of the groups are translated to the
        // list's own in SkillListOnGroupNotify.
        if (notify.notifyId == GM_CTL_SKILL_CARD_NOTIFY_DRAG_SIZE || notify.notifyId == GM_CTL_SKILL_CARD_NOTIFY_DRAG)
            FrameNotifyParent(list->frameId, notify.notifyId, notify.param, notify.out);
        return;
    default:
        return;
    }
}

void SkillListOnBroadcast(SkillListControl* list, uint32_t msgId, const void* param) {
    if (!param)
        return;
    const auto* words = static_cast<const uint32_t*>(param);
    switch (msgId) {
    case CHAR_MSG_ATTRIB_RECORD:
        // The attributes of the agent matter just while the attribute preference is on, and
        // records of other agents are ignored.
        if (static_cast<const CharAttribRecordMsg*>(param)->agent == list->agent && ISkillListWorld()->prefFlag(GM_CTL_SKILL_LIST_PREF_FLAG_ATTRIBUTES))
            SkillListRefresh(list);
        return;
    case CHAR_MSG_PROFESSION:
        // The first word of this message is the agent. Other groupings do not depend on the
        // profession, so they are left alone.
        if (words[0] == list->agent && list->m_groupingStrategy == SkillListGroupByProfession)
            SkillListRegroup(list);
        return;
    case PREF_MSG_FLAG: {
        const auto* change = static_cast<const PrefMsgChange*>(param);
        if (change->pref == GM_CTL_SKILL_LIST_PREF_FLAG_ATTRIBUTES && (list->flags & GM_CTL_SKILL_LIST_FLAG_ATTRIBUTE_PREF))
            SkillListRefresh(list);
        return;
    }
    // The rarity filter is followed if the list's flags ask for it. The sort method and view mode
    // are followed in any case.
    case PREF_MSG_VALUE: {
        const auto* change = static_cast<const PrefMsgChange*>(param);
        if (change->pref == PREF_VALUE_SKILL_LIST_FILTER_RARITY && (list->flags & GM_CTL_SKILL_LIST_FLAG_RARITY_PREF))
            SkillListRefresh(list);
        else if (change->pref == PREF_VALUE_SKILL_LIST_SORT_METHOD)
            SkillListSetSortMethod(list, change->value);
        else if (change->pref == PREF_VALUE_SKILL_LIST_VIEW_MODE)
            SkillListSetViewMode(list, change->value);
        return;
    }
    case UI_MSG_SKILL_LIST_GROUP_EXPANDED: {
        const auto* msg = static_cast<const SkillListGroupExpandedMsg*>(param);
        // Expanded states are kept per agent, owner kind and sort method. A message that differs
        // in one of them belongs to another list or to a grouping not shown now.
        if (msg->agent != list->agent || msg->prefType != list->m_prefType || msg->sortMethod != list->m_sortMethod)
            return;
        if (const uint32_t group = SkillListGroupOf(*list, msg->groupKey))
            FrameSendMessage(group, GM_CTL_SKILL_LIST_GROUP_MSG_SET_EXPANDED, SkillListValue(msg->expanded), nullptr);
        return;
    }
    default:
        return;
    }
}

// A child placed by its measured size with its top at `top`, its right edge
// at `right`; returns its size.
FrameSize SkillListPlaceButton(uint32_t child, float right, float top) {
    const FrameSize size = FrameMeasure(child, {0, 0});
    // Positions are lower left corners with y growing upward, so the height is subtracted: a
    // button 20 high with its top at 400 is placed at y 380.
    FrameSetRect(child, {right - size.width, top - size.height}, size);
    return size;
}

// Works from the top right corner: buttons first, then the description in the room left beside
// them, the card along the bottom and the groups in between. Nothing is placed while the frame has
// no area.
void SkillListLayout(const SkillListControl& list, const FrameMsgLayout& layout) {
    const float width = layout.clientWidth;
    const float height = layout.clientHeight;
    if (width <= 0 || height <= 0)
        return;
    float right = width;
    float band = 0;
    // The order places the buttons from right to left. With a width of 300 and buttons 24 wide,
    // their right edges are 300, 276 and 252, which leaves 228 for the description.
    for (uint32_t code : {GM_CTL_SKILL_LIST_CHILD_VIEW_MENU, GM_CTL_SKILL_LIST_CHILD_SORT_MENU,
                          GM_CTL_SKILL_LIST_CHILD_DECK_MENU}) {
        const uint32_t button = SkillListChild(list, code);
        if (!button)
            continue;
        const FrameSize size = SkillListPlaceButton(button, right, height);
        right -= size.width;
        if (size.height > band)
            band = size.height;
    }
    // In a narrow frame the buttons may use up more than the width, so the text width is kept from
    // going negative.
    const float textWidth = right > 0 ? right : 0;
    if (const uint32_t description = SkillListChild(list, GM_CTL_SKILL_LIST_CHILD_DESCRIPTION)) {
        // Measured at the width it will have, so the height fits the text at that width.
        const FrameSize size = FrameMeasure(description, {textWidth, 0});
        FrameSetRect(description, {0, height - SKLIST_DESCRIPTION_DROP - size.height}, {textWidth, size.height});
    }
    // In a frame 400 high with buttons up to 20 high the groups end at 400 - (20 + 2) = 378.
    const float top = height - (band + SKLIST_BAND_EXTRA);
    float bottom = 0;
    if (const uint32_t card = SkillListChild(list, GM_CTL_SKILL_LIST_CHILD_CARD)) {
        // The room the groups would keep above the card. If it is too small the card is hidden and
        // `bottom` stays 0, so the groups get the whole area below the buttons.
        const float above = top - GM_CTL_SKILL_LIST_CARD_HEIGHT - GM_CTL_SKILL_LIST_CARD_GAP;
        if (above < GM_CTL_SKILL_LIST_CARD_MIN_ROOM) {
            FrameShow(card, 0);
        } else {
            FrameShow(card, 1);
            FrameSetRect(card, {0, 0}, {width, GM_CTL_SKILL_LIST_CARD_HEIGHT});
            bottom = GM_CTL_SKILL_LIST_CARD_HEIGHT + GM_CTL_SKILL_LIST_CARD_GAP;
        }
    }
    FrameSetRect(SkillListChild(list, GM_CTL_SKILL_LIST_CHILD_GROUPS), {0, bottom},
                 {width, top > bottom ? top - bottom : 0});
}

// Entries in the queue are not in a group yet, so the copy count has to add them to what the group
// reports.
uint32_t SkillListPendingCopies(const SkillListControl& list, uint32_t skillId) {
    uint32_t copies = 0;
    for (unsigned i = 0; i < list.pending.Count(); ++i)
        copies += list.pending[i].skillId == skillId ? 1 : 0;
    return copies;
}

int SkillListOnMessage(SkillListControl* list, const FrameMsgHdr* hdr, void* param, void* out) {
    const uint32_t value = (uint32_t)reinterpret_cast<uintptr_t>(param);
    switch (hdr->msgId) {
    case GM_CTL_SKILL_LIST_MSG_CLEAR:
        // The queue is emptied as well, or the next refresh would bring its entries back.
        list->pending.Truncate(0);
        FrameSendMessage(SkillListGroups(*list), CTL_FRAMELIST_MSG_CLEAR, nullptr, nullptr);
        return 1;
    case GM_CTL_SKILL_LIST_MSG_ADD: {
        const auto* entry = static_cast<const SkillListEntry*>(param);
        ASSERT_TEXT(entry && entry->skillId, "entry.skillId");
        if (entry && entry->skillId)
            SkillListAddEntry(list, *entry);
        return 1;
    }
    case GM_CTL_SKILL_LIST_MSG_REMOVE:
        // A waiting copy is taken first, and one message removes one copy: with one copy queued
        // and two placed, the placed ones stay.
        for (unsigned i = 0; i < list->pending.Count(); ++i) {
            if (list->pending[i].skillId == value) {
                list->pending.DeleteOrdered(i);
                return 1;
            }
        }
        SkillListRemoveEntry(list, value);
        return 1;
    case GM_CTL_SKILL_LIST_MSG_IS_EMPTY:
        ASSERT_TEXT(out, "isEmpty");
        // A list with waiting entries counts as not empty, even if it has no groups yet.
        if (out)
            *static_cast<uint32_t*>(out) =
                list->pending.Count() ? 0u : CtlFrameListIsEmpty(SkillListGroups(*list)) ? 1u : 0u;
        return 1;
    case GM_CTL_SKILL_LIST_MSG_GET_SELECTION:
        ASSERT_TEXT(out, "selection");
        if (out)
            *static_cast<SkillListEntry*>(out) = SkillListGetSelection(*list);
        return 1;
    case GM_CTL_SKILL_LIST_MSG_COPY_COUNT: {
        ASSERT_TEXT(out, "copyCount");
        ASSERT_TEXT(list->m_groupingStrategy, "m_groupingStrategy");
        if (!out || !list->m_groupingStrategy)
            return 1;
        uint32_t copies = 0;
        // The parameter already holds the skill id and is passed on as it came. Without a group
        // for the key, just the queued copies count.
        if (const uint32_t group = SkillListGroupOf(*list, SkillListKeyOf(*list, value)))
            FrameSendMessage(group, GM_CTL_SKILL_LIST_GROUP_MSG_COPY_COUNT, param, &copies);
        *static_cast<uint32_t*>(out) = copies + SkillListPendingCopies(*list, value);
        return 1;
    }
    case GM_CTL_SKILL_LIST_MSG_SELECT_SKILL:
        SkillListSelectSkill(list, value);
        return 1;
    case GM_CTL_SKILL_LIST_MSG_SET_AGENT:
        SkillListSetAgent(list, value);
        return 1;
    case GM_CTL_SKILL_LIST_MSG_SET_FLAGS:
        // A repeated value is ignored, because a refresh rebuilds the groups.
        if (list->flags != value) {
            list->flags = value;
            SkillListRefresh(list);
        }
        return 1;
    case GM_CTL_SKILL_LIST_MSG_SET_PREF_TYPE:
        // The kind does not affect which groups exist, just which expanded states are remembered,
        // so no regroup is needed.
        if (list->m_prefType != value) {
            list->m_prefType = value;
            SkillListUpdateExpanded(*list);
        }
        return 1;
    case GM_CTL_SKILL_LIST_MSG_SET_DESCRIPTION:
        CtlTextSetCodedText(SkillListChild(*list, GM_CTL_SKILL_LIST_CHILD_DESCRIPTION),
                            static_cast<const wchar_t*>(param));
        return 1;
    default:
        return FrameDefProc(hdr, param, out);
    }
}

}  // namespace

// Returns 1 when A has the greater sort code, or the greater name if the codes are equal, and 0
// otherwise, so equal items also give 0. Codes 5 and 3 give 1 without the names being fetched.
int SkillListCompareGroups(uint32_t itemA, uint32_t itemB) {
    uint32_t sortA = 0;
    uint32_t sortB = 0;
    FrameSendMessage(itemA, GM_CTL_SKILL_LIST_GROUP_MSG_GET_SORT_CODE, nullptr, &sortA);
    FrameSendMessage(itemB, GM_CTL_SKILL_LIST_GROUP_MSG_GET_SORT_CODE, nullptr, &sortB);
    if (sortA != sortB)
        return sortA > sortB ? 1 : 0;
    TArray<wchar_t> nameA;
    TArray<wchar_t> nameB;
    SkillListItemName(itemA, GM_CTL_SKILL_LIST_GROUP_MSG_GET_NAME, &nameA);
    SkillListItemName(itemB, GM_CTL_SKILL_LIST_GROUP_MSG_GET_NAME, &nameB);
    return StrCmp(nameA.Ptr(), nameB.Ptr()) > 0 ? 1 : 0;
}

// Orders the entries inside a group by decoded name. SkillListAddEntry hands it to each group on
// creation.
int SkillListCompareEntries(uint32_t itemA, uint32_t itemB) {
    TArray<wchar_t> nameA;
    TArray<wchar_t> nameB;
    SkillListItemName(itemA, GM_CTL_SKILL_LIST_ENTRY_MSG_GET_NAME, &nameA);
    SkillListItemName(itemB, GM_CTL_SKILL_LIST_ENTRY_MSG_GET_NAME, &nameB);
    return StrCmp(nameA.Ptr(), nameB.Ptr()) > 0 ? 1 : 0;
}

// Takes the frame id of the list, for callers that do not have its control.
uint32_t GmCtlSkListGetGroupList(uint32_t listFrameId) {
    return CtlViewGetPage(FrameGetChild(listFrameId, GM_CTL_SKILL_LIST_CHILD_GROUPS));
}

// The control's pointer is kept in the frame's own slot, reached through hdr->param. Creation and
// destruction come first because they set and clear it; the other messages need it filled.
int GmCtlSkListProc(const FrameMsgHdr* hdr, void* param, void* out) {
    auto* list = hdr->param ? static_cast<SkillListControl*>(*hdr->param) : nullptr;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        ASSERT_TEXT(!list, "!obj");
        // The values follow the order of the fields in SkillListControl, so a new field needs its
        // value at the matching place.
        list = new (MEM_ALLOC(sizeof(SkillListControl), 0)) SkillListControl{
            hdr->frameId, 0, 0xFFFFFFFFu, nullptr, {}, GM_CTL_SKILL_LIST_PREF_TYPE_NONE, SKLIST_SORT_NONE,
            SKLIST_VIEW_NONE};
        *hdr->param = list;
        // Runs after the pointer is stored in the frame, since creating children and setting the
        // modes can send messages back to this procedure.
        SkillListCreate(list, hdr->styles);
        return 1;
    case FRAME_MSG_DESTROY:
        if (list) {
            list->pending.Truncate(0);
            // The object was built by placement new in MEM_ALLOC memory, so it is destroyed by
            // hand and the memory returned with MemFree.
            list->~SkillListControl();
            MemFree(list);
            *hdr->param = nullptr;
        }
        return 1;
    default:
        break;
    }
    // Messages that arrive before creation or after destruction find no control and get the
    // default handling.
    if (!list)
        return FrameDefProc(hdr, param, out);
    switch (hdr->msgId) {
    case FRAME_MSG_NOTIFY:
        SkillListOnNotify(list, *static_cast<const FrameMsgNotify*>(param));
        return 1;
    case FRAME_MSG_LAYOUT:
        SkillListLayout(*list, *static_cast<const FrameMsgLayout*>(param));
        return 1;
    case FRAME_MSG_MEASURE: {
        const auto* measure = static_cast<const FrameMsgMeasure*>(param);
        // The list has no natural size and takes the room it is offered.
        if (measure->size)
            *measure->size = {measure->availWidth, measure->availHeight};
        return 1;
    }
    case CHAR_MSG_ATTRIB_RECORD:
    case CHAR_MSG_PROFESSION:
    case PREF_MSG_FLAG:
    case PREF_MSG_VALUE:
    case UI_MSG_SKILL_LIST_GROUP_EXPANDED:
        SkillListOnBroadcast(list, hdr->msgId, param);
        return 1;
    default:
        return SkillListOnMessage(list, hdr, param, out);
    }
}
