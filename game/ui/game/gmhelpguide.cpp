// The help guide dialog (gmhelpguide.h): the search line, the page of link
// groups and the groups that fill themselves from the game's state.
#include "game/ui/game/gmhelpguide.h"

#include <algorithm>
#include <cwchar>
#include <string>
#include <vector>

#include "base/os/oserr.h"
#include "base/rtl/array.h"
#include "base/rtl/log.h"
#include "base/services/url.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctllist.h"
#include "engine/text/text.h"
#include "game/char/charcli.h"
#include "game/char/charscore.h"
#include "game/char/charskill.h"
#include "game/char/charsrv.h"
#include "game/const/constchar.h"
#include "game/const/constmission.h"
#include "game/const/constskill.h"
#include "game/guild/guildcli.h"
#include "game/mission/missioncli.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/controls/uictlgroupheader.h"
#include "game/ui/controls/uictlweblink.h"
#include "game/ui/uiroot.h"

namespace {

// Runs three nested frame procedures: the dialog with its search line, the scrolled page with two
// lists, and the link groups inside those lists. A group fills its entry list from the game's
// state when it is created and again on the broadcasts it registered for. Each group counts its
// available links and tells its parent when that count leaves or reaches zero, and the page shows
// or hides the group accordingly. Whether a group type is open is kept in one bit array shared by
// all groups, which lives from the class's registration to its unregistration.
constexpr uint32_t HG_TEXT_SEARCH = 70138;
constexpr uint32_t HG_TEXT_NONE = 3;
constexpr uint32_t HG_TEXT_LITERAL = 8;
constexpr uint32_t HG_TEXT_MISSION_ENTRY = 70139;
constexpr uint32_t HG_TEXT_PROFESSION = 70157;
constexpr uint32_t HG_TEXT_HEADING_TOPICS = 69096;
constexpr uint32_t HG_TEXT_HEADING_GROUPS = 70163;
constexpr uint32_t HG_STYLES_BUTTON = 0x20100;
constexpr uint32_t HG_STYLES_LINE = 0x100;
constexpr uint32_t HG_STYLES_BOX = 0x2100;
constexpr uint32_t HG_STYLES_VIEW = 0x20100;
constexpr uint32_t HG_STYLES_LIST = 0x300;
constexpr uint32_t HG_STYLES_HEADING = 0x80300;
constexpr uint32_t HG_STYLES_ENTRY = 0x1000;
constexpr int32_t HG_HEADING_TEXT_STYLE = 8;
constexpr float HG_BUTTON_MIN_WIDTH = 100.0f;
constexpr float HG_LINE_GAP = 3.0f;
constexpr float HG_PAGE_GAP = 12.0f;
constexpr float HG_ENTRY_INDENT = 18.0f;
constexpr uint32_t HG_SKILL_BAR_SLOTS = 8;
// The first profession value that is refused; 0 is skipped as well, so 1 to 10 get a link.
constexpr uint32_t HG_PROFESSION_NONE = 11;

// UI messages that refill groups.
constexpr uint32_t HG_MSG_ATTRIBUTES = 0x1000004E;  // {agent}: type 4
constexpr uint32_t HG_MSG_SKILLS = 0x1000005E;      // {agent}: types 3 and 4
constexpr uint32_t HG_GUILD_MESSAGES[] = {0x100000C6, 0x100000C7, 0x100000C8, 0x100000C9,
                                          0x100000CA, 0x100000CC, 0x100000D3, 0x100000D4};
constexpr uint32_t HG_QUEST_MESSAGES[] = {0x10000149, 0x1000014D, 0x10000155};

// One row per group type, indexed by the type itself, so the rows must stay in the order of the
// HELP_GUIDE_GROUP values. A sorted type gets HgSortAfter as its list's sort function; the others
// keep the order in which HgFill adds the links.
struct HgGroupRow {
    uint32_t heading;
    bool sorted;
};
constexpr HgGroupRow s_hgGroups[HELP_GUIDE_ENTRY_GROUP_TYPES] = {
    {69095, true}, {70159, true}, {70160, false}, {70161, false}, {70162, false}, {69096, false},
};
static_assert(sizeof(s_hgGroups) / sizeof(s_hgGroups[0]) == HELP_GUIDE_ENTRY_GROUP_TYPES);

// The fixed topics: text and URL id.
constexpr uint32_t s_hgTopics[][2] = {{69093, 4}, {69091, 5}, {70158, 19}, {69090, 3}, {91435, 39}};

// The order of the groups in the page's second list.
constexpr uint32_t s_hgPageGroups[] = {HELP_GUIDE_GROUP_QUESTS, HELP_GUIDE_GROUP_CHARACTER,
                                       HELP_GUIDE_GROUP_RECENT_SKILLS, HELP_GUIDE_GROUP_RECENT_MISSIONS,
                                       HELP_GUIDE_GROUP_GUILDS};

// Mission type texts by map type: {explorable, outpost}; 0 = none (text 3,
// logged); HG_TYPE_QUIET = none, not logged.
constexpr uint32_t HG_TYPE_QUIET = 0xFFFFFFFFu;
constexpr uint32_t s_hgMissionTypes[][2] = {
    {70143, 70144},                 // 0
    {70150, 70151},                 // 1
    {70145, 0},                     // 2
    {70146, 0},                     // 3
    {0, 70147},                     // 4
    {70148, 70149}, {70148, 70149}, {70148, 70149}, {70148, 70149}, {70148, 70149},  // 5..9
    {0, 70152},                     // 10
    {70153, 70154},                 // 11
    {70150, 70151},                 // 12
    {0, 70155},                     // 13
    {0, 0},                         // 14
    {0, 70142},                     // 15
    {70140, 70141},                 // 16
    {0, 0},                         // 17
    {71286, 0},                     // 18
    {0, 77604},                     // 19
    {HG_TYPE_QUIET, 0},             // 20
};
// A map type at or past this count has no row, and HelpGuideMissionTypeText treats it like a 0 in
// the table.
constexpr uint32_t HG_MISSION_TYPES = sizeof(s_hgMissionTypes) / sizeof(s_hgMissionTypes[0]);
static_assert(HG_MISSION_TYPES == 21);

// The open state of each group type while the group class lives: a bit per
// type, trailing zero words trimmed.
TArray<uint32_t>* s_hgOpenBits;

// A group's state, allocated in HgGroupCreate, reached through the frame's param and deleted on
// FRAME_MSG_DESTROY.
struct HgGroup {
    uint32_t frameId;
    uint32_t groupType;
    // Goes on counting across refills, so a new link does not get the code of one that HgClear
    // removed.
    uint32_t nextEntryCode;
    // The number of links now available. It changes only through HgCountUp and HgCountDown, which
    // keeps the parent's view of the group in step.
    uint32_t availablePageCount;
};

HgGroup* HgGroupOf(const FrameMsgHdr* hdr) {
    return static_cast<HgGroup*>(*hdr->param);
}

uint32_t HgEntries(uint32_t groupFrameId) {
    return FrameGetChild(groupFrameId, HELP_GUIDE_GROUP_CHILD_ENTRIES);
}

void HgNotifyAvailable(HgGroup* g, uint32_t available) {
    FrameNotifyParent(g->frameId, FRAME_NOTIFY_EX, reinterpret_cast<void*>(uintptr_t{available}), nullptr);
}

// Only the step from 0 to 1 is reported. Three available links added in a row send one
// notification, not three.
void HgCountUp(HgGroup* g) {
    if (g->availablePageCount++ == 0)
        HgNotifyAvailable(g, 1);
}

// The counterpart of HgCountUp: going from 2 to 1 is silent, going from 1 to 0 tells the parent
// that nothing is left to show. The count is unsigned, so the assert stands before the decrement
// that would wrap it.
void HgCountDown(HgGroup* g) {
    ASSERT_TEXT(g->availablePageCount > 0, "m_availablePageCount > 0");
    if (--g->availablePageCount == 0)
        HgNotifyAvailable(g, 0);
}

uint32_t HgIsAvailable(uint32_t entry) {
    uint32_t available = 0;
    FrameSendMessage(entry, UI_CTL_WEBLINK_MSG_GET_AVAILABLE, nullptr, &available);
    return available;
}

// Empties the list by taking its first item again and again until none is found, so no position
// has to survive a removal.
void HgClear(HgGroup* g) {
    const uint32_t list = HgEntries(g->frameId);
    for (;;) {
        uint32_t entry = 0, code = 0;
        CtlFrameListFindItem(list, CTL_FRAMELIST_REL_FIRST, 0, &entry, &code);
        if (!entry)
            break;
        // Asked before the destroy, because the entry's frame can't answer afterwards. Each
        // available link must be counted down here, or the final assert would fail and the refill
        // would start from a wrong count.
        if (HgIsAvailable(entry))
            HgCountDown(g);
        FrameSendMessage(list, CTL_FRAMELIST_MSG_DESTROY, reinterpret_cast<void*>(uintptr_t{code}), nullptr);
    }
    ASSERT_TEXT(!g->availablePageCount, "!m_availablePageCount");
}

// One link: its text and then its target (message 70..75 with value).
void HgAddEntry(HgGroup* g, const CodedString* text, uint32_t targetMsg, void* target) {
    const uint32_t list = HgEntries(g->frameId);
    const uint32_t code = g->nextEntryCode++;
    const uint32_t entry = CtlFrameListAddItem(list, HG_STYLES_ENTRY, code, UiCtlWebLinkProc, nullptr);
    // The link's state at creation is counted here; later changes come in through HgGroupNotify,
    // which adjusts the same count and the item's visibility.
    const uint32_t available = HgIsAvailable(entry);
    if (available)
        HgCountUp(g);
    CtlFrameListShowItem(list, code, available);
    FrameSendMessage(entry, UI_CTL_WEBLINK_MSG_SET_CODED_TEXT, const_cast<CodedString*>(text), nullptr);
    FrameSendMessage(entry, targetMsg, target, nullptr);
    // The entry came in before its text: a sorted group places it again.
    if (s_hgGroups[g->groupType].sorted)
        FrameSendMessage(list, CTL_FRAMELIST_MSG_RESORT_ITEM, reinterpret_cast<void*>(uintptr_t{code}), nullptr);
}

void* HgValue(uint32_t value) {
    return reinterpret_cast<void*>(uintptr_t{value});
}

void HgAddMission(HgGroup* g, uint32_t missionId, uint32_t missionMap) {
    // Both values are checked before ConstMissionGet and the type table are used; an unknown
    // mission or map kind adds no link and raises no assert.
    if (missionId >= MISSIONS || missionMap > HELP_GUIDE_MAP_EXPLORABLE)
        return;
    const MissionClientData* mission = ConstMissionGet(missionId);
    const uint32_t typeText = HelpGuideMissionTypeText(mission->type, missionMap);
    TextWordArray name, type;
    const CodedString* text =
        TextEncode(HG_TEXT_MISSION_ENTRY, {{TEXT_PARAM_CODED1, TextBufferEncodeId(&name, mission->nameText)},
                                           {TEXT_PARAM_CODED1 + 1, TextBufferEncodeId(&type, typeText)}});
    uint32_t target[2] = {missionId, missionMap};
    HgAddEntry(g, text, UI_CTL_WEBLINK_MSG_SET_MISSION, target);
}

void HgAddSkill(HgGroup* g, uint32_t skill) {
    HgAddEntry(g, TextEncodeId(ConstSkillGet(skill)->nameText), UI_CTL_WEBLINK_MSG_SET_SKILL, HgValue(skill));
}

// Looks through the eight bar slots of the agent for the skill. HgFill uses it to keep skills on
// the bar out of the recent list.
bool HgOnBar(uint32_t agent, uint32_t skill) {
    for (uint32_t slot = 0; slot < HG_SKILL_BAR_SLOTS; ++slot) {
        uint32_t s = 0, copy = 0;
        CharCliSkillGetSlot(agent, slot, &s, &copy);
        if (s == skill)
            return true;
    }
    return false;
}

// The names of type 1, each once.
void HgAddGuildName(HgGroup* g, std::vector<std::wstring>* seen, const wchar_t* name) {
    if (!name || !name[0])
        return;
    // A linear search by text, so a guild that is both enumerated and named in an invite gets one
    // link. The comparison is exact, including case.
    if (std::find(seen->begin(), seen->end(), name) != seen->end())
        return;
    seen->emplace_back(name);
    HgAddEntry(g, TextEncode(HG_TEXT_LITERAL, {{TEXT_PARAM_STR1, name}}), UI_CTL_WEBLINK_MSG_SET_GUILD,
               const_cast<wchar_t*>(seen->back().c_str()));
}

// Rebuilds the whole group: it drops the old links and then adds those of the group's type. The
// parent can therefore hear 0 during HgClear and 1 again as soon as an available link has been
// added.
void HgFill(HgGroup* g) {
    HgClear(g);
    const uint32_t agent = CharCliAgentGetControlled();
    switch (g->groupType) {
    case HELP_GUIDE_GROUP_QUESTS: {
        uint32_t cursor = 0;
        for (int quest; (quest = CharCliQuestEnum(&cursor)) >= 0;) {
            const wchar_t *name = nullptr, *objective = nullptr;
            uint32_t flags = 0;
            CharCliQuestGetText(uint32_t(quest), &name, &objective, &flags);
            HgAddEntry(g, name && name[0] ? name : TextEncodeId(HG_TEXT_NONE), UI_CTL_WEBLINK_MSG_SET_QUEST,
                       HgValue(uint32_t(quest)));
        }
        uint32_t entries = 0;
        const uint32_t map = MissionCliGetMap();
        // Besides the quests, the current map gets a link, but only when CharCliTextEntryEnum
        // yields an entry and the map value is one that HgAddMission accepts.
        if (CharCliTextEntryEnum(&entries) >= 0 && map <= HELP_GUIDE_MAP_EXPLORABLE)
            HgAddMission(g, MissionCliGetMapId(), map);
        break;
    }
    case HELP_GUIDE_GROUP_GUILDS: {
        std::vector<std::wstring> seen;
        uint32_t cursor = 0;
        for (uint32_t guild; (guild = GuildCliEnum(&cursor)) != 0;)
            HgAddGuildName(g, &seen, GuildCliGetName(guild));
        uint32_t invites = 0;
        for (const GuildInvite* invite; (invite = GuildCliNextInvite(&invites)) != nullptr;)
            HgAddGuildName(g, &seen, invite->guildName);
        break;
    }
    case HELP_GUIDE_GROUP_RECENT_MISSIONS:
        for (uint32_t i = 0; i < HelpGuideRecentMissionCount(); ++i) {
            const HelpGuideRecentMission mission = HelpGuideRecentMissionGet(i);
            HgAddMission(g, mission.missionId, mission.missionMap);
        }
        break;
    case HELP_GUIDE_GROUP_RECENT_SKILLS: {
        uint32_t listed = 0;
        for (uint32_t i = 0; i < HelpGuideRecentSkillCount() && listed < HELP_GUIDE_RECENT_SKILLS_LISTED; ++i) {
            const uint32_t skill = HelpGuideRecentSkillGet(i);
            // Skipped skills don't count towards the limit, so the loop goes on to older or later
            // indexes until enough are listed or the recent skills run out. With no controlled
            // agent there is no bar to compare with and nothing is skipped.
            if (agent && HgOnBar(agent, skill))
                continue;
            HgAddSkill(g, skill);
            ++listed;
        }
        break;
    }
    case HELP_GUIDE_GROUP_CHARACTER: {
        if (!agent)
            break;
        // Primary first, then secondary; the group is unsorted, so this order is the one shown. A
        // character without a secondary profession gets one profession link.
        for (const uint32_t profession : {ProfessionGetPrimary(agent), ProfessionGetSecondary(agent)}) {
            if (!profession || profession >= HG_PROFESSION_NONE)
                continue;
            TextWordArray name;
            const CodedString* text = TextEncode(
                HG_TEXT_PROFESSION,
                {{TEXT_PARAM_CODED1, TextBufferEncodeId(&name, ConstCharGetProfessionName(profession))}});
            HgAddEntry(g, text, UI_CTL_WEBLINK_MSG_SET_PROFESSION, HgValue(profession));
        }
        for (uint32_t slot = 0; slot < HG_SKILL_BAR_SLOTS; ++slot) {
            uint32_t skill = 0, copy = 0;
            CharCliSkillGetSlot(agent, slot, &skill, &copy);
            // An empty slot reads as 0, and ids outside the skill table must not reach
            // ConstSkillGet in HgAddSkill.
            if (skill && skill < CONST_SKILLS)
                HgAddSkill(g, skill);
        }
        break;
    }
    case HELP_GUIDE_GROUP_TOPICS:
        for (const auto& topic : s_hgTopics)
            HgAddEntry(g, TextEncodeId(topic[0]), UI_CTL_WEBLINK_MSG_SET_URL, HgValue(topic[1]));
        break;
    default:
        break;
    }
}

// Whether entry a sorts after entry b: their texts in natural order.
int HgSortAfter(uint32_t a, uint32_t b) {
    // The texts are fetched from the links at each comparison, so the result follows whatever text
    // a link holds at that moment. Equal texts give 0, meaning that neither comes after the other.
    TArray<wchar_t> textA, textB;
    FrameSendMessage(a, UI_CTL_WEBLINK_MSG_GET_TEXT, &textA, nullptr);
    FrameSendMessage(b, UI_CTL_WEBLINK_MSG_GET_TEXT, &textB, nullptr);
    const CtlTextComparePair pair = {textA.Ptr(), textB.Ptr()};
    return CtlTextCompareNatural(pair) > 0;
}

// Sets or clears the type's bit: type 3 lies in word 0 with bit value 8, so closing it turns 63
// into 55. Call it only while the group class is registered, since the array doesn't exist outside
// that time.
void HgSetOpenBit(uint32_t groupType, bool open) {
    ASSERT_TEXT(s_hgOpenBits, "sm_groupTypeOpenBits");
    const uint32_t word = groupType / 32, bit = 1u << (groupType % 32);
    if (open) {
        // Trimming may have removed the word, so zero words are added until the index is valid.
        while (s_hgOpenBits->Count() <= word)
            s_hgOpenBits->Add(0);
        (*s_hgOpenBits)[word] |= bit;
        return;
    }
    if (word >= s_hgOpenBits->Count())
        return;
    (*s_hgOpenBits)[word] &= ~bit;
    // Drops zero words from the end. Once the last open type is closed the count is 0, and
    // HelpGuideGroupTypeIsOpen reads a missing word as closed.
    uint32_t count = s_hgOpenBits->Count();
    while (count && !(*s_hgOpenBits)[count - 1])
        --count;
    s_hgOpenBits->Truncate(count);
}

// Decides whether a broadcast concerns this type of group. The two agent messages count only for
// the controlled character, so changes to other agents cause no refill.
bool HgRefills(uint32_t groupType, uint32_t msgId, const void* param) {
    const uint32_t agent = param ? *static_cast<const uint32_t*>(param) : 0;
    switch (msgId) {
    case HG_MSG_ATTRIBUTES:
        return groupType == HELP_GUIDE_GROUP_CHARACTER && agent == CharCliAgentGetControlled();
    case HG_MSG_SKILLS:
        return (groupType == HELP_GUIDE_GROUP_RECENT_SKILLS || groupType == HELP_GUIDE_GROUP_CHARACTER) &&
               agent == CharCliAgentGetControlled();
    case HELP_GUIDE_MSG_MISSIONS_CHANGED:
        return groupType == HELP_GUIDE_GROUP_RECENT_MISSIONS;
    case HELP_GUIDE_MSG_SKILLS_CHANGED:
        return groupType == HELP_GUIDE_GROUP_RECENT_SKILLS;
    default:
        break;
    }
    for (uint32_t m : HG_GUILD_MESSAGES) {
        if (m == msgId)
            return groupType == HELP_GUIDE_GROUP_GUILDS;
    }
    for (uint32_t m : HG_QUEST_MESSAGES) {
        if (m == msgId)
            return groupType == HELP_GUIDE_GROUP_QUESTS;
    }
    return false;
}

// Registers every message that HgRefills knows, whatever the group's type; the choice is made on
// arrival. A message added to HgRefills must be registered here too, or it won't reach the group.
void HgRegister(uint32_t frameId) {
    for (uint32_t m : {HG_MSG_ATTRIBUTES, HG_MSG_SKILLS, uint32_t(HELP_GUIDE_MSG_MISSIONS_CHANGED),
                       uint32_t(HELP_GUIDE_MSG_SKILLS_CHANGED)})
        FrameRegisterBroadcast(frameId, m);
    for (uint32_t m : HG_GUILD_MESSAGES)
        FrameRegisterBroadcast(frameId, m);
    for (uint32_t m : HG_QUEST_MESSAGES)
        FrameRegisterBroadcast(frameId, m);
}

void HgGroupCreate(const FrameMsgHdr* hdr, void* param) {
    // The message parameter points to the create parameter, which in turn points to the type. The
    // type is copied into HgGroup, so the caller's variable need not outlive the creation.
    ASSERT_TEXT(param && *static_cast<void**>(param), "msg.createParam");
    const uint32_t groupType = **static_cast<const uint32_t* const*>(param);
    ASSERT_TEXT(groupType < HELP_GUIDE_ENTRY_GROUP_TYPES, "groupType < HELP_ENTRY_GROUP_TYPES");
    // Must be stored in the frame before HgFill runs, because notifications from new links go to
    // HgGroupNotify, which reads the group from there.
    auto* g = new HgGroup{hdr->frameId, groupType, 0, 0};
    *hdr->param = g;
    const bool open = HelpGuideGroupTypeIsOpen(groupType);
    if (hdr->styles & HELP_GUIDE_GROUP_STYLE_HEADER) {
        const uint32_t header = FrameCreate(hdr->frameId, HG_STYLES_LIST, HELP_GUIDE_GROUP_CHILD_HEADER,
                                            UiCtlGroupHeaderProc, nullptr, L"Header");
        FrameSendMessage(header, UI_CTL_GROUP_HEADER_MSG_SET_OPEN, HgValue(open ? 1 : 0), nullptr);
        FrameSendMessage(header, UI_CTL_GROUP_HEADER_MSG_SET_NAME,
                         const_cast<CodedString*>(TextEncodeId(s_hgGroups[groupType].heading)), nullptr);
    }
    const uint32_t list =
        FrameCreate(hdr->frameId, HG_STYLES_LIST, HELP_GUIDE_GROUP_CHILD_ENTRIES, CtlFrameListProc, nullptr, L"Entries");
    // A closed group is still filled, with its list hidden. Its available links are counted all
    // the same, so its header can show and the group can be opened.
    FrameShow(list, open ? 1 : 0);
    // Set before HgFill so that the links are sorted from the first one on.
    if (s_hgGroups[groupType].sorted)
        CtlFrameListSetSortFunc(list, HgSortAfter);
    HgFill(g);
    HgRegister(hdr->frameId);
}

// Handles two sources: the header's opening and closing, and the links' messages, which the entry
// list passes on wrapped in a CtlFrameListNotify.
void HgGroupNotify(const FrameMsgHdr* hdr, const FrameMsgNotify& notify) {
    HgGroup* g = HgGroupOf(hdr);
    if (notify.childCode == HELP_GUIDE_GROUP_CHILD_HEADER && notify.notifyId == UI_CTL_GROUP_HEADER_NOTIFY_OPEN) {
        const bool open = reinterpret_cast<uintptr_t>(notify.param) != 0;
        FrameShow(HgEntries(hdr->frameId), open ? 1 : 0);
        // Kept per type and not per frame, so a group of this type created later starts in the
        // state chosen here.
        HgSetOpenBit(g->groupType, open);
        FrameInvalidateLayout(hdr->frameId);
        FrameInvalidateSize(hdr->frameId);
        return;
    }
    if (notify.childCode != HELP_GUIDE_GROUP_CHILD_ENTRIES)
        return;
    if (notify.notifyId != CTL_FRAMELIST_NOTIFY_ITEM || !notify.param)
        return;
    const auto& item = *static_cast<const CtlFrameListNotify*>(notify.param);
    if (item.notifyId == UI_CTL_WEBLINK_NOTIFY_AVAILABLE) {
        const bool available = reinterpret_cast<uintptr_t>(item.param) != 0;
        if (available)
            HgCountUp(g);
        else
            HgCountDown(g);
        // A link without a page is hidden but stays in the list, so it can appear when it becomes
        // available.
        CtlFrameListShowItem(HgEntries(hdr->frameId), item.itemCode, available ? 1 : 0);
    } else if (item.notifyId == FRAME_NOTIFY_EX + 1 && !item.param) {
        FrameSendMessage(HgEntries(hdr->frameId), CTL_FRAMELIST_MSG_RESORT_ITEM, HgValue(item.itemCode), nullptr);
    }
}

// The page's state: one counter for the item codes of both lists, handed out by the page's
// FRAME_MSG_EX.
struct HgPage {
    uint32_t nextItemCode;
};

void HgPageAddGroup(uint32_t pageFrameId, uint32_t listCode, uint32_t groupType, uint32_t styles) {
    const uint32_t list = FrameGetChild(pageFrameId, listCode);
    uint32_t code = 0;
    FrameSendMessage(pageFrameId, FRAME_MSG_EX, nullptr, &code);
    uint32_t type = groupType;
    const uint32_t group = CtlFrameListAddItem(list, styles, code, HelpGuideGroupProc, &type);
    // Asks for the state that the group reached while filling itself in its creation. Later
    // changes arrive as FRAME_NOTIFY_EX in the page's notify handler, which sets the visibility in
    // the same way.
    uint32_t hasPages = 0;
    FrameSendMessage(group, HELP_GUIDE_GROUP_MSG_HAS_PAGES, nullptr, &hasPages);
    CtlFrameListShowItem(list, code, hasPages);
}

uint32_t HgMakeHeading(uint32_t frameId, uint32_t code, uint32_t textId) {
    const uint32_t heading = FrameCreate(frameId, HG_STYLES_HEADING, code, CtlTextProc, nullptr, L"Heading");
    FrameSetTextStyle(heading, HG_HEADING_TEXT_STYLE);
    CtlTextSetCodedText(heading, TextEncodeId(textId));
    return heading;
}

// The page's children from the top: heading, topics, a gap, heading, groups.
const uint32_t s_hgPageOrder[] = {HELP_GUIDE_PAGE_CHILD_HEADING_TOPICS, HELP_GUIDE_PAGE_CHILD_TOPICS,
                                  HELP_GUIDE_PAGE_CHILD_HEADING_GROUPS, HELP_GUIDE_PAGE_CHILD_GROUPS};

// Does both layout and measuring, so the two can't disagree: with measured set it only adds up
// sizes, without it the children are placed. Vertical positions count up from the bottom, so y
// starts at the height and falls. Child heights of 20, 100, 20 and 200 measure 352 with the gap;
// at that height the children are placed at 332, 232, 200 and 0.
void HgPageLayout(uint32_t frameId, float width, float height, FrameSize* measured) {
    float y = height, widest = 0.0f;
    for (uint32_t i = 0; i < 4; ++i) {
        if (i == 2)
            y -= HG_PAGE_GAP;
        const uint32_t child = FrameGetChild(frameId, s_hgPageOrder[i]);
        const FrameSize size = FrameMeasure(child, {width, 0.0f});
        widest = std::max(widest, size.width);
        y -= size.height;
        if (!measured)
            FrameSetRect(child, {0.0f, y}, {width, size.height});
    }
    if (measured)
        *measured = {widest, height - y};
}

void HgSearch(uint32_t dialogFrameId) {
    wchar_t text[URL_CHARS] = {};
    CtlEditGetText(FrameGetChild(dialogFrameId, HELP_GUIDE_CHILD_SEARCH_LINE), text, URL_CHARS);
    // With no text typed a fixed page is opened by its id instead of a search built from an empty
    // string.
    if (!text[0]) {
        UiOpenUrl(HELP_GUIDE_URL_SEARCH_EMPTY);
        return;
    }
    wchar_t url[URL_CHARS];
    UrlBuildSearch(text, URL_CHARS, url);
    UiOpenUrlW(url);
}

}  // namespace

// Before the class is registered, and after it is unregistered, there is no record and each type
// counts as open.
bool HelpGuideGroupTypeIsOpen(uint32_t groupType) {
    if (!s_hgOpenBits)
        return true;
    const uint32_t word = groupType / 32;
    return word < s_hgOpenBits->Count() && ((*s_hgOpenBits)[word] & (1u << (groupType % 32)));
}

uint32_t HelpGuideMissionTypeText(uint32_t mapType, uint32_t missionMap) {
    ASSERT_TEXT(missionMap <= HELP_GUIDE_MAP_EXPLORABLE, "missionMap == 0 || missionMap == 1");
    // The explorable text is in column 0 and the outpost text in column 1. Type 4 as an outpost
    // gives 70147; as an explorable area it gives 0, which is logged and becomes text 3.
    const uint32_t text = mapType < HG_MISSION_TYPES
                              ? s_hgMissionTypes[mapType][missionMap == HELP_GUIDE_MAP_EXPLORABLE ? 0 : 1]
                              : 0;
    // Must come before the test for 0: the marker isn't zero and would otherwise be returned as a
    // text id.
    if (text == HG_TYPE_QUIET)
        return HG_TEXT_NONE;
    if (!text) {
        LogMsgA(LOG_DIAGNOSTIC,
                "CHelpEntryGroupFrame::CreateEntryForWikiMission() ERROR: There's no type string for missionId %u "
                "and missionMap (%u)",
                mapType, missionMap);
        return HG_TEXT_NONE;
    }
    return text;
}

int HelpGuideGroupProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_REGISTER:
        s_hgOpenBits = new TArray<uint32_t>();
        // Sets the bit of every entry group type, so all groups start open.
        s_hgOpenBits->Add((1u << HELP_GUIDE_ENTRY_GROUP_TYPES) - 1);
        return 0;
    case FRAME_MSG_CLASS_UNREGISTER:
        delete s_hgOpenBits;
        s_hgOpenBits = nullptr;
        return 0;
    case FRAME_MSG_CREATE:
        HgGroupCreate(hdr, param);
        return 1;
    case FRAME_MSG_DESTROY:
        delete HgGroupOf(hdr);
        *hdr->param = nullptr;
        return 0;
    case HELP_GUIDE_GROUP_MSG_HAS_PAGES:
        ASSERT_TEXT(out, "pagesAreAvailable");
        *static_cast<uint32_t*>(out) = HgGroupOf(hdr)->availablePageCount ? 1 : 0;
        return 1;
    case FRAME_MSG_NOTIFY:
        HgGroupNotify(hdr, *static_cast<const FrameMsgNotify*>(param));
        return 1;
    case FRAME_MSG_LAYOUT: {
        const auto& layout = *static_cast<const FrameMsgLayout*>(param);
        // Entries' texts arrive after the entries: a sorted group sorts
        // again whenever it is laid out.
        if (s_hgGroups[HgGroupOf(hdr)->groupType].sorted)
            CtlFrameListSort(HgEntries(hdr->frameId));
        // Starts from the top edge: the header takes its measured height there, and the entries
        // get what is left below, down to 0. A group without a header leaves the full height to
        // its entries.
        float top = layout.clientHeight;
        if (const uint32_t header = FrameGetChild(hdr->frameId, HELP_GUIDE_GROUP_CHILD_HEADER)) {
            const float h = FrameMeasure(header, {layout.clientWidth, 0.0f}).height;
            top -= h;
            FrameSetRect(header, {0.0f, top}, {layout.clientWidth, h});
        }
        // Entries are indented on the left only: a client width of 200 gives 182 for the list. The
        // measuring below subtracts the same indent, so heights are taken at the width used here.
        const float width = std::max(0.0f, layout.clientWidth - HG_ENTRY_INDENT);
        FrameSetRect(HgEntries(hdr->frameId), {HG_ENTRY_INDENT, 0.0f}, {width, std::max(0.0f, top)});
        return 1;
    }
    case FRAME_MSG_MEASURE: {
        const auto& measure = *static_cast<const FrameMsgMeasure*>(param);
        FrameSize header = {0.0f, 0.0f}, list = {0.0f, 0.0f};
        if (const uint32_t child = FrameGetChild(hdr->frameId, HELP_GUIDE_GROUP_CHILD_HEADER))
            header = FrameMeasure(child, {measure.availWidth, 0.0f});
        const uint32_t entries = HgEntries(hdr->frameId);
        // A closed group's list counts as empty, so the group shrinks to its header.
        if (FrameIsShown(entries))
            list = FrameMeasure(entries, {measure.availWidth > HG_ENTRY_INDENT ? measure.availWidth - HG_ENTRY_INDENT
                                                                               : 0.0f,
                                          0.0f});
        *measure.size = {std::max(header.width, HG_ENTRY_INDENT + list.width), header.height + list.height};
        return 1;
    }
    default:
        // The range test comes first, so ordinary frame messages go on to FrameDefProc without
        // reading the HgGroup, which is absent before creation and after destruction.
        if (hdr->msgId >= 0x10000000u && HgRefills(HgGroupOf(hdr)->groupType, hdr->msgId, param)) {
            HgFill(HgGroupOf(hdr));
            // The refill may change the number of links, so the group's size has to be measured
            // again.
            FrameInvalidateSize(hdr->frameId);
            return 1;
        }
        break;
    }
    return FrameDefProc(hdr, param, out);
}

int HelpGuidePageProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        *hdr->param = new HgPage{0};
        FrameCreate(hdr->frameId, HG_STYLES_LIST, HELP_GUIDE_PAGE_CHILD_TOPICS, CtlFrameListProc, nullptr, L"Topics");
        FrameCreate(hdr->frameId, HG_STYLES_LIST, HELP_GUIDE_PAGE_CHILD_GROUPS, CtlFrameListProc, nullptr, L"Groups");
        HgMakeHeading(hdr->frameId, HELP_GUIDE_PAGE_CHILD_HEADING_TOPICS, HG_TEXT_HEADING_TOPICS);
        HgMakeHeading(hdr->frameId, HELP_GUIDE_PAGE_CHILD_HEADING_GROUPS, HG_TEXT_HEADING_GROUPS);
        return 1;
    }
    case FRAME_MSG_CREATED:
        // Done after FRAME_MSG_CREATE, because HgPageAddGroup needs both lists and the HgPage
        // counter. The topics go in without the header style, since the page gives them a heading
        // of its own.
        HgPageAddGroup(hdr->frameId, HELP_GUIDE_PAGE_CHILD_TOPICS, HELP_GUIDE_GROUP_TOPICS, 0);
        for (uint32_t type : s_hgPageGroups)
            HgPageAddGroup(hdr->frameId, HELP_GUIDE_PAGE_CHILD_GROUPS, type, HELP_GUIDE_GROUP_STYLE_HEADER);
        break;
    case FRAME_MSG_DESTROY:
        delete static_cast<HgPage*>(*hdr->param);
        *hdr->param = nullptr;
        return 0;
    case FRAME_MSG_EX:
        // The next item code of the page's lists.
        *static_cast<uint32_t*>(out) = static_cast<HgPage*>(*hdr->param)->nextItemCode++;
        return 1;
    case FRAME_MSG_NOTIFY: {
        const auto& notify = *static_cast<const FrameMsgNotify*>(param);
        // Item messages from both lists are consumed here; other notifications fall through to the
        // default procedure.
        if ((notify.childCode == HELP_GUIDE_PAGE_CHILD_TOPICS || notify.childCode == HELP_GUIDE_PAGE_CHILD_GROUPS) &&
            notify.notifyId == CTL_FRAMELIST_NOTIFY_ITEM && notify.param) {
            const auto& item = *static_cast<const CtlFrameListNotify*>(notify.param);
            if (item.notifyId == FRAME_NOTIFY_EX) {
                CtlFrameListShowItem(notify.frameId, item.itemCode,
                                     reinterpret_cast<uintptr_t>(item.param) != 0 ? 1 : 0);
                // Showing or hiding a group changes the page's height, so the page must be
                // measured again.
                FrameInvalidateSize(hdr->frameId);
            }
            return 1;
        }
        break;
    }
    case FRAME_MSG_LAYOUT: {
        const auto& layout = *static_cast<const FrameMsgLayout*>(param);
        HgPageLayout(hdr->frameId, layout.clientWidth, layout.clientHeight, nullptr);
        return 1;
    }
    case FRAME_MSG_MEASURE: {
        const auto& measure = *static_cast<const FrameMsgMeasure*>(param);
        FrameSize size = {0.0f, 0.0f};
        HgPageLayout(hdr->frameId, measure.availWidth, 0.0f, &size);
        *measure.size = size;
        return 1;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}

int HelpGuideProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        const uint32_t button = FrameCreate(hdr->frameId, HG_STYLES_BUTTON, HELP_GUIDE_CHILD_SEARCH_BUTTON,
                                            UiCtlBtnProc, nullptr, L"Search");
        FrameSetClassFlags(button, UiCtlBtnProc, UI_CTL_BTN_SECOND_ART, 0);
        CtlBtnSetCodedText(button, TextEncodeId(HG_TEXT_SEARCH));
        FrameCreate(hdr->frameId, HG_STYLES_LINE, HELP_GUIDE_CHILD_SEARCH_LINE, UiCtlEditProc, nullptr, L"Line");
        FrameCreate(hdr->frameId, HG_STYLES_BOX, HELP_GUIDE_CHILD_BOX, UiCtlBoxProc, nullptr, L"Box");
        const uint32_t view =
            FrameCreate(hdr->frameId, HG_STYLES_VIEW, HELP_GUIDE_CHILD_VIEW, UiCtlViewProc, nullptr, L"View");
        CtlViewCreatePage(view, 0, HelpGuidePageProc, nullptr);
        return 1;
    }
    case FRAME_MSG_NOTIFY: {
        const auto& notify = *static_cast<const FrameMsgNotify*>(param);
        // Enter is turned into a click on the button, so both ways of searching pass through the
        // branch below and HgSearch is called in one place.
        if (notify.childCode == HELP_GUIDE_CHILD_SEARCH_LINE && notify.notifyId == CTL_EDIT_NOTIFY_ENTER) {
            FrameSendMessage(FrameGetChild(hdr->frameId, HELP_GUIDE_CHILD_SEARCH_BUTTON), CTL_BTN_MSG_CLICK, nullptr,
                             nullptr);
            return 1;
        }
        if (notify.childCode == HELP_GUIDE_CHILD_SEARCH_BUTTON && notify.notifyId == CTL_BTN_NOTIFY_CLICKED) {
            HgSearch(hdr->frameId);
            return 1;
        }
        break;
    }
    case FRAME_MSG_LAYOUT: {
        const auto& layout = *static_cast<const FrameMsgLayout*>(param);
        const float w = layout.clientWidth, h = layout.clientHeight;
        const uint32_t button = FrameGetChild(hdr->frameId, HELP_GUIDE_CHILD_SEARCH_BUTTON);
        const uint32_t line = FrameGetChild(hdr->frameId, HELP_GUIDE_CHILD_SEARCH_LINE);
        const FrameSize b = FrameMeasure(button, {0.0f, 0.0f});
        // The button is at least 100 wide but never wider than the dialog. With a width of 300 and
        // a measured button of 80, it takes 100 and the line gets 300 - 100 - 3 = 197.
        const float bw = std::min(w, std::max(b.width, HG_BUTTON_MIN_WIDTH));
        FrameSetRect(button, {w - bw, 0.0f}, b.height > 0 ? FrameSize{bw, b.height} : FrameSize{bw, 0.0f});
        const float lineWidth = std::max(0.0f, w - bw - HG_LINE_GAP);
        const float lineHeight = FrameMeasure(line, {lineWidth, 0.0f}).height;
        FrameSetRect(line, {0.0f, (b.height - lineHeight) / 2}, {lineWidth, lineHeight});
        // The taller of the two sets the row at the bottom; the box's strip lies above it and the
        // view takes the remaining height, cut off at 0 when the dialog is too low.
        const float row = std::max(b.height, lineHeight);
        const uint32_t box = FrameGetChild(hdr->frameId, HELP_GUIDE_CHILD_BOX);
        const float strip = FrameMeasure(box, {w, 0.0f}).height;
        FrameSetRect(box, {0.0f, row}, {w, strip});
        FrameSetRect(FrameGetChild(hdr->frameId, HELP_GUIDE_CHILD_VIEW), {0.0f, row + strip},
                     {w, std::max(0.0f, h - row - strip)});
        return 1;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}
