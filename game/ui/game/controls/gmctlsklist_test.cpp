// The skill list control on the frame system with the graphics and text
// fakes, the recording fake of the game and the real preference store:
// generated skills grouped under each sort method, copies, removal,
// selection and its notifications, one preference change followed by two
// lists, the remembered open state, the sealed-deck choice, the list
// without a selection look, the layout of its buttons and card, and the
// group's header, copies and drag questions.
#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/controls/ctl_test.h"
#include "engine/controls/ctllist.h"
#include "engine/frame/frame_int.h"
#include "game/char/charattrib.h"
#include "game/char/charscore.h"
#include "game/const/constskill.h"
#include "game/pref/prapi.h"
#include "game/ui/controls/uictlgroupheader.h"
#include "game/ui/game/controls/gmctlskcard.h"
#include "game/ui/game/controls/gmctlsklist.h"
#include "game/ui/game/controls/gmctlsklistcontext.h"
#include "game/ui/game/controls/gmctlsklistentry.h"
#include "game/ui/game/controls/gmctlsklistgroup.h"
#include "game/ui/game/controls/gmctlsklistmenu.h"
#include "game/ui/game/gmskbar.h"
#include "testsupport/codedread.h"
#include "testsupport/fakeskillworld.h"
#include "testsupport/fakesklistworld.h"
#include "testsupport/faketext.h"
#include "testsupport/vh_test.h"

namespace {

struct OwnerHeard {
    uint32_t notifyId;
    SkillListEntry entry;  // notification 8's
    uint32_t list;
};
std::vector<OwnerHeard> s_owner;
uint32_t s_ownerAllowsDrag = 0;
std::vector<std::vector<uint32_t>> s_sealed;
// Header texts set on any group header, read back apart from the text module.
std::vector<std::wstring> s_headerTexts;

int OwnerProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == FRAME_MSG_NOTIFY) {
        const auto* notify = static_cast<const FrameMsgNotify*>(param);
        if (notify->notifyId < FRAME_NOTIFY_EX)
            return FrameDefProc(hdr, param, out);
        OwnerHeard heard = {notify->notifyId, {0, 0}, notify->frameId};
        if (notify->notifyId == GM_CTL_SKILL_LIST_NOTIFY_SELECTION && notify->param)
            heard.entry = *static_cast<const SkillListEntry*>(notify->param);
        if (notify->notifyId == GM_CTL_SKILL_LIST_NOTIFY_DRAG && notify->out)
            *static_cast<uint32_t*>(notify->out) = s_ownerAllowsDrag;
        s_owner.push_back(heard);
        return 1;
    }
    return FrameDefProc(hdr, param, out);
}

int SealedListenerProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == UI_MSG_SEALED_DECK_SETTINGS && param) {
        const auto* words = static_cast<const uint32_t*>(param);
        s_sealed.emplace_back(words, words + 8);
        return 1;
    }
    return FrameDefProc(hdr, param, out);
}

// A drop target recording every skill dropped on it.
std::vector<MouseOpDragSkill> s_drops;

int DropTargetProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == FRAME_MSG_DRAG_QUERY || hdr->msgId == FRAME_MSG_DROP) {
        const auto* drag = static_cast<const FrameMsgDrag*>(param);
        if (hdr->msgId == FRAME_MSG_DROP && drag->dragType == MOUSE_OP_DRAG_SKILL)
            s_drops.push_back(*static_cast<const MouseOpDragSkill*>(drag->data));
        if (drag->result)
            *drag->result = 1;
        return 1;
    }
    return FrameDefProc(hdr, param, out);
}

int HeaderRecorderProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == UI_CTL_GROUP_HEADER_MSG_SET_NAME && param)
        s_headerTexts.push_back(vhtest::CodedRead(static_cast<const wchar_t*>(param)));
    return FrameDefProc(hdr, param, out);
}

// Thirty generated player skills spread over the whole table.
std::vector<uint32_t> ThirtySkills() {
    std::vector<uint32_t> all;
    for (uint32_t skill = 1; skill < CONST_SKILLS; ++skill)
        if (ConstSkillGet(skill)->nameText)
            all.push_back(skill);
    std::vector<uint32_t> picked;
    for (size_t i = 0; i < 30 && !all.empty(); ++i)
        picked.push_back(all[i * all.size() / 30]);
    return picked;
}

// The group key and sort code of a skill under a method, read from the row
// apart from the strategies (method 6 packs its key by the formula that
// the strategy test checks against the Python reference).
struct Expected {
    uint32_t key;
    uint32_t sortCode;
};
Expected ExpectedGroup(uint32_t method, uint32_t skill, uint32_t primary, uint32_t secondary, bool agent) {
    const SkillData& row = *ConstSkillGet(skill);
    switch (method) {
    case 0:
        if (row.attribute < CHAR_ATTRIBS)
            return {row.attribute, 0};
        if (row.title < CONST_TITLES)
            return {52u + row.title, 1};
        return {51, 2};
    case 1:
        return {row.chapter, row.chapter};
    case 2: {
        const uint32_t energy = (uint32_t)*ConstSkillGetEnergy(row.energyIndex);
        const uint32_t key = energy           ? 0x20000 + energy
                             : row.adrenaline ? 0x10000 + (row.adrenaline + 24) / 25
                                              : 0;
        return {key, key};
    }
    case 3:
        return {(row.flags & SKILLFLAG_ELITE) ? 0u : 1u, (row.flags & SKILLFLAG_ELITE) ? 0u : 1u};
    case 4:
        if (!agent)
            return {row.profession, 4};
        return {row.profession, row.profession == 0           ? 0u
                                : row.profession == primary   ? 1u
                                : row.profession == secondary ? 2u
                                                              : 3u};
    case 5:
        return {row.recharge, row.recharge};
    case 6:
        return {SkillListTypeKey(row.type, row.profession, row.combo, row.flags, row.weaponCompat), 0};
    default: {
        const uint32_t ms = (uint32_t)std::lround((double)row.activation * 1000.0);
        return {ms, ms};
    }
    }
}

class GmCtlSkListTest : public ctltest::CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        vhtest::FakeSkillWorldReset();
        vhtest::FakeTextReset(0);
        vhtest::FakeSkillListWorldReset();
        s_owner.clear();
        s_ownerAllowsDrag = 0;
        s_sealed.clear();
        s_headerTexts.clear();
        s_drops.clear();
        m_owner = Make(parent, 0, 40, OwnerProc);
        FrameSetRect(m_owner, {0, 0}, {1024, 1024});
    }
    void TearDown() override {
        FrameDragCancel();
        vhtest::FakeSkillListWorldReset();
        vhtest::FakeSkillWorldReset();
        CtlTest::TearDown();
    }

    uint32_t List(uint32_t styles = 0, uint32_t code = 1, FrameSize size = {600, 700}) {
        const uint32_t list = Make(m_owner, styles, code, GmCtlSkListProc);
        FrameSetRect(list, {0, 0}, size);
        return list;
    }
    static void Add(uint32_t list, uint32_t skill, uint32_t flags = 0) {
        SkillListEntry entry = {skill, flags};
        FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_ADD, &entry, nullptr);
    }
    static void Send(uint32_t frame, uint32_t msg, uint32_t value) {
        FrameSendMessage(frame, msg, reinterpret_cast<void*>(uintptr_t{value}), nullptr);
    }
    static std::vector<uint32_t> Groups(uint32_t list) {
        TArray<uint32_t> items;
        CtlFrameListGetItems(GmCtlSkListGetGroupList(list), &items, true);
        std::vector<uint32_t> groups;
        for (unsigned i = 0; i < items.Count(); ++i)
            groups.push_back(items[i]);
        return groups;
    }
    static std::vector<uint32_t> GroupKeys(uint32_t list) {
        std::vector<uint32_t> keys;
        for (uint32_t group : Groups(list))
            keys.push_back(FrameGetCode(group));
        return keys;
    }
    static uint32_t SortCode(uint32_t group) {
        uint32_t code = 0xFFFFFFFF;
        FrameSendMessage(group, GM_CTL_SKILL_LIST_GROUP_MSG_GET_SORT_CODE, nullptr, &code);
        return code;
    }
    static uint32_t Group(uint32_t list, uint32_t key) {
        return CtlFrameListGetItemFrameId(GmCtlSkListGetGroupList(list), key);
    }
    static uint32_t Entries(uint32_t group) {
        return FrameGetChild(group, GM_CTL_SKILL_LIST_GROUP_CHILD_ENTRIES);
    }
    static std::vector<uint32_t> EntryCodes(uint32_t group) {
        TArray<uint32_t> items;
        CtlFrameListGetItems(Entries(group), &items, true);
        std::vector<uint32_t> codes;
        for (unsigned i = 0; i < items.Count(); ++i)
            codes.push_back(FrameGetCode(items[i]));
        return codes;
    }
    static SkillListEntry Selection(uint32_t list) {
        SkillListEntry entry = {0xFFFFFFFF, 0xFFFFFFFF};
        FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_GET_SELECTION, nullptr, &entry);
        return entry;
    }
    static uint32_t CopyCount(uint32_t list, uint32_t skill) {
        uint32_t copies = 0xFFFFFFFF;
        FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_COPY_COUNT, reinterpret_cast<void*>(uintptr_t{skill}), &copies);
        return copies;
    }
    static uint32_t IsEmpty(uint32_t list) {
        uint32_t empty = 0xFFFFFFFF;
        FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_IS_EMPTY, nullptr, &empty);
        return empty;
    }
    static std::vector<SkillListEntry> Selections() {
        std::vector<SkillListEntry> entries;
        for (const OwnerHeard& heard : s_owner)
            if (heard.notifyId == GM_CTL_SKILL_LIST_NOTIFY_SELECTION)
                entries.push_back(heard.entry);
        return entries;
    }
    static FrameRect Placed(uint32_t frame) {
        FramePoint pos = {0, 0};
        FrameSize size = {0, 0};
        FrameGetPlacement(frame, &pos, &size, nullptr, nullptr);
        return {pos.x, pos.y, pos.x + size.width, pos.y + size.height};
    }
    static uint32_t DragFrame() {
        for (uint32_t id = 1; id < 8192; ++id)
            if (const Frame* frame = IFrameFind(id); frame && IFrameIsDragFrame(frame))
                return id;
        return 0;
    }
    static std::vector<uint32_t> Skills(uint32_t count, bool (*wanted)(const SkillData&)) {
        std::vector<uint32_t> skills;
        for (uint32_t skill = 1; skill < CONST_SKILLS && skills.size() < count; ++skill)
            if (ConstSkillGet(skill)->nameText && wanted(*ConstSkillGet(skill)))
                skills.push_back(skill);
        return skills;
    }

    uint32_t m_owner = 0;
};

// A value preference set as the store sets it: stored and broadcast.
void SetValue(uint32_t pref, uint32_t value) {
    ISkillListWorld()->prefSetValue(pref, value);
}

bool AnySkill(const SkillData&) {
    return true;
}

// Thirty generated skills under each sort method: every skill sits in the
// group of its key, the list holds exactly the keys the rows give, with
// their sort codes, ordered by sort code; with an agent, method 4 ranks the
// common group first, then the primary, the secondary and the others.
TEST_F(GmCtlSkListTest, ThirtySkillsGroupUnderEverySortMethod) {
    const std::vector<uint32_t> skills = ThirtySkills();
    ASSERT_EQ(30u, skills.size());
    const uint32_t agent = 77;
    vhtest::FakeSkillWorld().charProfessions[agent] = {ConstSkillGet(skills[3])->profession ? ConstSkillGet(skills[3])->profession : 1u,
                                                       ConstSkillGet(skills[9])->profession ? ConstSkillGet(skills[9])->profession : 2u};
    const auto [primary, secondary] = vhtest::FakeSkillWorld().charProfessions[agent];
    const struct {
        uint32_t method;
        bool agent;
    } cases[] = {{0, false}, {1, false}, {2, false}, {3, false}, {4, false}, {4, true},
                 {5, false}, {6, false}, {7, false}};
    for (const auto& c : cases) {
        SetValue(PREF_VALUE_SKILL_LIST_SORT_METHOD, c.method);
        const uint32_t list = List();
        if (c.agent)
            Send(list, GM_CTL_SKILL_LIST_MSG_SET_AGENT, agent);
        for (uint32_t skill : skills)
            Add(list, skill);
        std::map<uint32_t, uint32_t> expectedCodes;  // key -> sort code
        for (uint32_t skill : skills) {
            const Expected e = ExpectedGroup(c.method, skill, primary, secondary, c.agent);
            expectedCodes[e.key] = e.sortCode;
            const uint32_t group = Group(list, e.key);
            ASSERT_TRUE(group) << "method " << c.method << " skill " << skill << " key " << e.key;
            const std::vector<uint32_t> codes = EntryCodes(group);
            EXPECT_NE(codes.end(), std::find(codes.begin(), codes.end(), skill)) << c.method << " " << skill;
        }
        const std::vector<uint32_t> groups = Groups(list);
        EXPECT_EQ(expectedCodes.size(), groups.size()) << "method " << c.method;
        uint32_t previous = 0;
        size_t entries = 0;
        for (uint32_t group : groups) {
            const uint32_t key = FrameGetCode(group);
            ASSERT_TRUE(expectedCodes.count(key)) << c.method << " key " << key;
            EXPECT_EQ(expectedCodes[key], SortCode(group)) << "method " << c.method << " key " << key;
            EXPECT_GE(SortCode(group), previous) << "method " << c.method << ": groups by sort code";
            previous = SortCode(group);
            entries += EntryCodes(group).size();
        }
        EXPECT_EQ(30u, entries) << c.method;
        FrameDestroy(list);
    }
}

// Method 0's neither group is named by text 886 and comes after the
// attribute and title groups; method 2 puts the group without cost first,
// then adrenaline by strikes, then energy.
TEST_F(GmCtlSkListTest, AttributeAndCostGroupsOrder) {
    SetValue(PREF_VALUE_SKILL_LIST_SORT_METHOD, 0);
    const uint32_t list = List();
    const std::vector<uint32_t> withAttribute = Skills(2, [](const SkillData& s) { return s.attribute < CHAR_ATTRIBS; });
    const std::vector<uint32_t> withTitle = Skills(1, [](const SkillData& s) { return s.title < CONST_TITLES; });
    const std::vector<uint32_t> neither = Skills(1, [](const SkillData& s) {
        return s.attribute == CHAR_ATTRIBS && s.title == CONST_TITLES;
    });
    ASSERT_EQ(2u, withAttribute.size());
    ASSERT_EQ(1u, withTitle.size());
    ASSERT_EQ(1u, neither.size());
    Add(list, neither[0]);
    Add(list, withTitle[0]);
    Add(list, withAttribute[0]);
    Add(list, withAttribute[1]);
    const std::vector<uint32_t> keys = GroupKeys(list);
    ASSERT_GE(keys.size(), 3u);
    EXPECT_EQ(51u, keys.back()) << "the neither group last";
    EXPECT_EQ(52u + ConstSkillGet(withTitle[0])->title, keys[keys.size() - 2]);
    EXPECT_LT(keys.front(), 51u);

    SetValue(PREF_VALUE_SKILL_LIST_SORT_METHOD, 2);
    const std::vector<uint32_t> noCost = Skills(1, [](const SkillData& s) {
        return !*ConstSkillGetEnergy(s.energyIndex) && !s.adrenaline;
    });
    const std::vector<uint32_t> adrenaline = Skills(1, [](const SkillData& s) { return s.adrenaline != 0; });
    const std::vector<uint32_t> energy = Skills(1, [](const SkillData& s) { return *ConstSkillGetEnergy(s.energyIndex) != 0; });
    ASSERT_FALSE(noCost.empty() || adrenaline.empty() || energy.empty());
    Send(list, GM_CTL_SKILL_LIST_MSG_CLEAR, 0);
    Add(list, energy[0]);
    Add(list, adrenaline[0]);
    Add(list, noCost[0]);
    const uint32_t strikes = (ConstSkillGet(adrenaline[0])->adrenaline + 24) / 25;
    EXPECT_EQ((std::vector<uint32_t>{0, 0x10000 + strikes,
                                     0x20000 + (uint32_t)*ConstSkillGetEnergy(ConstSkillGet(energy[0])->energyIndex)}),
              GroupKeys(list));
}

// The neither group's header reads text 886 within the counted header
// text 59833, and the count follows every add and remove; a group whose
// strategy gives no name has no header.
TEST_F(GmCtlSkListTest, HeaderCountsEntries) {
    SetValue(PREF_VALUE_SKILL_LIST_SORT_METHOD, 0);
    const std::vector<uint32_t> neither = Skills(2, [](const SkillData& s) {
        return s.attribute == CHAR_ATTRIBS && s.title == CONST_TITLES;
    });
    ASSERT_EQ(2u, neither.size());
    const uint32_t list = List();
    Add(list, neither[0]);
    const uint32_t header = FrameGetChild(Group(list, 51), GM_CTL_SKILL_LIST_GROUP_CHILD_HEADER);
    ASSERT_TRUE(header);
    FrameSubclass(header, HeaderRecorderProc, 0);
    Add(list, neither[1]);
    Add(list, neither[1]);
    Send(list, GM_CTL_SKILL_LIST_MSG_REMOVE, neither[0]);
    EXPECT_EQ((std::vector<std::wstring>{L"#59833(10:[#886], 1:2)", L"#59833(10:[#886], 1:3)",
                                         L"#59833(10:[#886], 1:2)"}),
              s_headerTexts);

    // A group without a name: no header, its entries still follow the state.
    SkillListGroupCreate create = {0, nullptr, SkillListCompareEntries};
    const uint32_t bare = Make(parent, 0, 90, GmCtlSkListGroupProc, &create);
    EXPECT_EQ(0u, FrameGetChild(bare, GM_CTL_SKILL_LIST_GROUP_CHILD_HEADER));
    EXPECT_FALSE(FrameIsShown(Entries(bare)));
    Send(bare, GM_CTL_SKILL_LIST_GROUP_MSG_SET_EXPANDED, 1);
    EXPECT_TRUE(FrameIsShown(Entries(bare)));
}

// The same skill twice: item codes id and id + 65536, copy count 2, and a
// removal takes the later copy first; a third add gets copy index 2; the
// last removal takes the group away and empties the list.
TEST_F(GmCtlSkListTest, CopiesAndRemoval) {
    const uint32_t list = List();
    const std::vector<uint32_t> skills = Skills(1, AnySkill);
    const uint32_t skill = skills[0];
    Add(list, skill);
    Add(list, skill);
    const uint32_t key = GroupKeys(list)[0];
    EXPECT_EQ((std::vector<uint32_t>{skill, skill + 65536}), EntryCodes(Group(list, key)));
    EXPECT_EQ(2u, CopyCount(list, skill));
    Send(list, GM_CTL_SKILL_LIST_MSG_REMOVE, skill);
    EXPECT_EQ((std::vector<uint32_t>{skill}), EntryCodes(Group(list, key)));
    Add(list, skill);
    Add(list, skill);
    std::vector<uint32_t> codes = EntryCodes(Group(list, key));
    std::sort(codes.begin(), codes.end());
    EXPECT_EQ((std::vector<uint32_t>{skill, skill + 65536, skill + 2 * 65536}), codes);
    EXPECT_EQ(0u, IsEmpty(list));
    for (int i = 0; i < 3; ++i)
        Send(list, GM_CTL_SKILL_LIST_MSG_REMOVE, skill);
    EXPECT_EQ(0u, Group(list, key)) << "the last entry takes its group";
    EXPECT_EQ(1u, IsEmpty(list));
    EXPECT_EQ(0u, CopyCount(list, skill));
    EXPECT_ASSERTS(Send(list, GM_CTL_SKILL_LIST_MSG_REMOVE, skill), "groupFrameId");
    SkillListEntry none = {0, 0};
    EXPECT_ASSERTS(FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_ADD, &none, nullptr), "entry.skillId");
}

// The first skill added to an empty list is selected, shown on the card
// and reported with notification 8; selecting another skill reports the
// cleared selection of the old group first.
TEST_F(GmCtlSkListTest, FirstSkillIsSelectedAndReported) {
    SetValue(PREF_VALUE_SKILL_LIST_SORT_METHOD, 3);
    const std::vector<uint32_t> elite = Skills(1, [](const SkillData& s) { return (s.flags & SKILLFLAG_ELITE) != 0; });
    const std::vector<uint32_t> plain = Skills(1, [](const SkillData& s) { return !(s.flags & SKILLFLAG_ELITE); });
    ASSERT_FALSE(elite.empty() || plain.empty());
    const uint32_t list = List();
    Add(list, plain[0], 4);
    EXPECT_EQ(1u, Selections().size());
    EXPECT_EQ(plain[0], Selections().back().skillId);
    EXPECT_EQ(4u, Selections().back().flags);
    EXPECT_EQ(plain[0], Selection(list).skillId);
    Add(list, elite[0]);
    EXPECT_EQ(1u, Selections().size()) << "a later group is not selected by itself";
    s_owner.clear();
    Send(list, GM_CTL_SKILL_LIST_MSG_SELECT_SKILL, elite[0]);
    const std::vector<SkillListEntry> heard = Selections();
    ASSERT_EQ(2u, heard.size());
    EXPECT_EQ(0u, heard[0].skillId) << "the old group's selection cleared";
    EXPECT_EQ(elite[0], heard[1].skillId);
    EXPECT_EQ(elite[0], Selection(list).skillId);
}

// One sort preference change regroups both open lists; each keeps its own
// selected skill. The view preference reaches every group and entry.
TEST_F(GmCtlSkListTest, OnePreferenceChangeRegroupsTwoLists) {
    SetValue(PREF_VALUE_SKILL_LIST_SORT_METHOD, 3);
    const std::vector<uint32_t> skills = ThirtySkills();
    const uint32_t first = List(0, 1);
    const uint32_t second = List(0, 2);
    for (size_t i = 0; i < 12; ++i) {
        Add(first, skills[i]);
        Add(second, skills[29 - i]);
    }
    Send(first, GM_CTL_SKILL_LIST_MSG_SELECT_SKILL, skills[7]);
    Send(second, GM_CTL_SKILL_LIST_MSG_SELECT_SKILL, skills[25]);
    ASSERT_EQ(skills[7], Selection(first).skillId);
    ASSERT_EQ(skills[25], Selection(second).skillId);

    SetValue(PREF_VALUE_SKILL_LIST_SORT_METHOD, 1);
    for (uint32_t list : {first, second}) {
        std::set<uint32_t> keys;
        for (uint32_t group : Groups(list))
            keys.insert(FrameGetCode(group));
        std::set<uint32_t> chapters;
        const size_t from = list == first ? 0 : 18;
        for (size_t i = from; i < from + 12; ++i)
            chapters.insert(ConstSkillGet(skills[i])->chapter);
        EXPECT_EQ(chapters, keys) << "grouped by chapter";
    }
    EXPECT_EQ(skills[7], Selection(first).skillId);
    EXPECT_EQ(skills[25], Selection(second).skillId);
    SkillListMenuState sort = {};
    FrameSendMessage(FrameGetChild(second, GM_CTL_SKILL_LIST_CHILD_SORT_MENU), GM_CTL_SKILL_LIST_MENU_MSG_GET_STATE,
                     nullptr, &sort);
    EXPECT_EQ((uint32_t)GM_CTL_SKILL_LIST_MENU_MODE_SORT, sort.mode);

    // The view menu's choice goes to the preference, which every list follows.
    FrameNotifyParent(FrameGetChild(first, GM_CTL_SKILL_LIST_CHILD_VIEW_MENU), GM_CTL_SKILL_LIST_MENU_NOTIFY_VIEW,
                      reinterpret_cast<void*>(uintptr_t{SKILL_LIST_VIEW_ROWS}), nullptr);
    EXPECT_EQ((uint32_t)SKILL_LIST_VIEW_ROWS, vhtest::FakeSkillListWorld().values[PREF_VALUE_SKILL_LIST_VIEW_MODE]);
    for (uint32_t list : {first, second}) {
        const uint32_t group = Groups(list)[0];
        TArray<uint32_t> items;
        CtlFrameListGetItems(Entries(group), &items, true);
        ASSERT_TRUE(items.Count());
        EXPECT_TRUE(FrameGetChild(items[0], GM_CTL_SKILL_LIST_ENTRY_CHILD_NAME)) << "row view";
    }
    // The sort menu's choice likewise.
    FrameNotifyParent(FrameGetChild(second, GM_CTL_SKILL_LIST_CHILD_SORT_MENU), GM_CTL_SKILL_LIST_MENU_NOTIFY_SORT,
                      reinterpret_cast<void*>(uintptr_t{3}), nullptr);
    EXPECT_EQ(3u, vhtest::FakeSkillListWorld().values[PREF_VALUE_SKILL_LIST_SORT_METHOD]);
    for (uint32_t list : {first, second}) {
        ASSERT_FALSE(GroupKeys(list).empty());
        for (uint32_t key : GroupKeys(list))
            EXPECT_LE(key, 1u) << "grouped by elite again";
    }
}

// The remembered state's broadcast opens and closes the matching group of
// a list of the same agent, owner kind and sort method only; a header click
// of a list that remembers nothing toggles the group itself.
TEST_F(GmCtlSkListTest, ExpandedBroadcastOpensTheMatchingGroup) {
    SetValue(PREF_VALUE_SKILL_LIST_SORT_METHOD, 3);
    const std::vector<uint32_t> skills = Skills(1, [](const SkillData& s) { return !(s.flags & SKILLFLAG_ELITE); });
    const uint32_t list = List();
    Add(list, skills[0]);
    const uint32_t group = Group(list, 1);
    ASSERT_TRUE(group);
    ASSERT_TRUE(FrameIsShown(Entries(group))) << "open without remembered state";
    const struct {
        SkillListGroupExpandedMsg msg;
        bool shown;
    } cases[] = {
        {{0, GM_CTL_SKILL_LIST_PREF_TYPE_NONE, 3, 1, 0}, false},
        {{0, GM_CTL_SKILL_LIST_PREF_TYPE_NONE, 3, 1, 1}, true},
        {{0, GM_CTL_SKILL_LIST_PREF_TYPE_NONE, 2, 1, 0}, true},   // another sort method
        {{0, 1, 3, 1, 0}, true},                                  // another owner kind
        {{9, GM_CTL_SKILL_LIST_PREF_TYPE_NONE, 3, 1, 0}, true},   // another agent
        {{0, GM_CTL_SKILL_LIST_PREF_TYPE_NONE, 3, 0, 0}, true},   // no such group
    };
    for (const auto& c : cases) {
        SkillListGroupExpandedMsg msg = c.msg;
        FrameBroadcastMessage(UI_MSG_SKILL_LIST_GROUP_EXPANDED, &msg, nullptr);
        EXPECT_EQ(c.shown, FrameIsShown(Entries(group))) << c.msg.agent << " " << c.msg.prefType << " "
                                                         << c.msg.sortMethod << " " << c.msg.groupKey;
    }
    const uint32_t header = FrameGetChild(group, GM_CTL_SKILL_LIST_GROUP_CHILD_HEADER);
    FrameNotifyParent(header, UI_CTL_GROUP_HEADER_NOTIFY_OPEN, reinterpret_cast<void*>(uintptr_t{0}), nullptr);
    EXPECT_FALSE(FrameIsShown(Entries(group)));
    FrameNotifyParent(header, UI_CTL_GROUP_HEADER_NOTIFY_OPEN, reinterpret_cast<void*>(uintptr_t{1}), nullptr);
    EXPECT_TRUE(FrameIsShown(Entries(group)));
    EXPECT_TRUE(vhtest::FakeSkillListWorld().toggles.empty()) << "nothing remembered without agent and owner kind";

    // With an agent and an owner kind the click goes to the remembered
    // state, whose broadcast closes the group; the owner kind starts the
    // groups in the state remembered for them.
    vhtest::FakeSkillListWorld().expanded[{5, 1, 3, 1}] = 0;
    Send(list, GM_CTL_SKILL_LIST_MSG_SET_AGENT, 5);
    Send(list, GM_CTL_SKILL_LIST_MSG_SET_PREF_TYPE, 1);
    const uint32_t owned = Group(list, 1);
    EXPECT_FALSE(FrameIsShown(Entries(owned)));
    FrameNotifyParent(FrameGetChild(owned, GM_CTL_SKILL_LIST_GROUP_CHILD_HEADER), UI_CTL_GROUP_HEADER_NOTIFY_OPEN,
                      reinterpret_cast<void*>(uintptr_t{1}), nullptr);
    EXPECT_EQ((std::vector<std::array<uint32_t, 4>>{{5, 1, 3, 1}}), vhtest::FakeSkillListWorld().toggles);
    EXPECT_TRUE(FrameIsShown(Entries(owned)));
}

// On a sealed-deck map the sealed-deck menu exists and its choice is
// broadcast with the seed, the count, the five option flags and the value;
// elsewhere there is no such button and the others stand at the right edge.
TEST_F(GmCtlSkListTest, SealedDeckButtonAndBroadcast) {
    const uint32_t listener = Make(parent, 0, 91, SealedListenerProc);
    FrameRegisterBroadcast(listener, UI_MSG_SEALED_DECK_SETTINGS);
    SetValue(GM_CTL_SKILL_LIST_PREF_VALUE_SEALED_SEED, 123456);
    SetValue(GM_CTL_SKILL_LIST_PREF_VALUE_SEALED_COUNT, 7);
    vhtest::FakeSkillListSetFlag(74, 1);
    vhtest::FakeSkillListSetFlag(77, 1);
    vhtest::FakeSkillWorld().mapId = 796;
    const uint32_t sealed = List(0, 1);
    const uint32_t deck = FrameGetChild(sealed, GM_CTL_SKILL_LIST_CHILD_DECK_MENU);
    ASSERT_TRUE(deck);
    FrameNotifyParent(deck, GM_CTL_SKILL_LIST_MENU_NOTIFY_VIEW, reinterpret_cast<void*>(uintptr_t{1}), nullptr);
    ASSERT_EQ(1u, s_sealed.size());
    EXPECT_EQ((std::vector<uint32_t>{123456, 7, 0, 1, 0, 0, 1, 1}), s_sealed[0]);
    Paint();
    const FrameRect view = Placed(FrameGetChild(sealed, GM_CTL_SKILL_LIST_CHILD_VIEW_MENU));
    const FrameRect sort = Placed(FrameGetChild(sealed, GM_CTL_SKILL_LIST_CHILD_SORT_MENU));
    const FrameRect deckRect = Placed(deck);
    EXPECT_FLOAT_EQ(600, view.x1);
    EXPECT_FLOAT_EQ(view.x0, sort.x1);
    EXPECT_FLOAT_EQ(sort.x0, deckRect.x1);
    EXPECT_FLOAT_EQ(700, view.y1) << "at the top";

    vhtest::FakeSkillWorld().mapId = 795;
    const uint32_t plain = List(0, 2);
    EXPECT_EQ(0u, FrameGetChild(plain, GM_CTL_SKILL_LIST_CHILD_DECK_MENU));
    Paint();
    const FrameRect plainView = Placed(FrameGetChild(plain, GM_CTL_SKILL_LIST_CHILD_VIEW_MENU));
    const FrameRect plainSort = Placed(FrameGetChild(plain, GM_CTL_SKILL_LIST_CHILD_SORT_MENU));
    EXPECT_FLOAT_EQ(600, plainView.x1);
    EXPECT_FLOAT_EQ(plainView.x0, plainSort.x1);
}

// The card stands along the bottom, 145 high, while at least 60 units stay
// above it; below that it hides and the groups take its room.
TEST_F(GmCtlSkListTest, CardHidesWhenTooLittleRoomStaysAbove) {
    const uint32_t tall = List(0, 1, {400, 600});
    Paint();
    const uint32_t card = FrameGetChild(tall, GM_CTL_SKILL_LIST_CHILD_CARD);
    ASSERT_TRUE(card);
    EXPECT_TRUE(FrameIsShown(card));
    const FrameRect cardRect = Placed(card);
    EXPECT_FLOAT_EQ(0, cardRect.y0);
    EXPECT_FLOAT_EQ(145, cardRect.y1);
    EXPECT_FLOAT_EQ(400, cardRect.x1);
    EXPECT_FLOAT_EQ(148, Placed(FrameGetChild(tall, GM_CTL_SKILL_LIST_CHILD_GROUPS)).y0);

    const float band = Placed(FrameGetChild(tall, GM_CTL_SKILL_LIST_CHILD_VIEW_MENU)).y1 -
                       Placed(FrameGetChild(tall, GM_CTL_SKILL_LIST_CHILD_VIEW_MENU)).y0 + 2;
    const struct {
        float height;
        bool shown;
    } cases[] = {{band + 148 + 60, true}, {band + 148 + 59, false}};
    for (const auto& c : cases) {
        FrameSetRect(tall, {0, 0}, {400, c.height});
        Paint();
        EXPECT_EQ(c.shown, FrameIsShown(card)) << c.height;
        EXPECT_FLOAT_EQ(c.shown ? 148 : 0, Placed(FrameGetChild(tall, GM_CTL_SKILL_LIST_CHILD_GROUPS)).y0)
            << c.height;
    }
}

// Style 0x1000: no card and no selected look on any entry, yet the owner
// still hears the selection.
TEST_F(GmCtlSkListTest, NoSelectionLookStillNotifies) {
    SetValue(PREF_VALUE_SKILL_LIST_VIEW_MODE, SKILL_LIST_VIEW_ROWS);
    const uint32_t list = List(GM_CTL_SKILL_LIST_STYLE_NO_SELECTION);
    EXPECT_EQ(0u, FrameGetChild(list, GM_CTL_SKILL_LIST_CHILD_CARD));
    const std::vector<uint32_t> skills = Skills(1, AnySkill);
    Add(list, skills[0]);
    ASSERT_EQ(1u, Selections().size());
    EXPECT_EQ(skills[0], Selections()[0].skillId);
    const uint32_t group = Groups(list)[0];
    EXPECT_TRUE(FrameTestStyles(group, 0x1000));
    TArray<uint32_t> items;
    CtlFrameListGetItems(Entries(group), &items, true);
    ASSERT_EQ(1u, items.Count());
    EXPECT_TRUE(FrameTestStyles(items[0], 0x1000));
}

// A press on an entry selects it; only the owner's non-zero answer to the
// drag question makes the drag frame and starts drag type 8 with
// {skill, agent, 8}; the size question reaches the owner in between.
TEST_F(GmCtlSkListTest, PressSelectsAndOnlyTheOwnersYesDrags) {
    SetValue(PREF_VALUE_SKILL_LIST_SORT_METHOD, 3);
    SetValue(PREF_VALUE_SKILL_LIST_VIEW_MODE, SKILL_LIST_VIEW_LARGE_ICONS);
    const std::vector<uint32_t> skills = Skills(2, [](const SkillData& s) { return !(s.flags & SKILLFLAG_ELITE); });
    const uint32_t list = List();
    Send(list, GM_CTL_SKILL_LIST_MSG_SET_AGENT, 31);
    Add(list, skills[0]);
    Add(list, skills[1]);
    const uint32_t entries = Entries(Group(list, 1));
    const uint32_t second = CtlFrameListGetItemFrameId(entries, skills[1]);
    ASSERT_TRUE(second);
    s_owner.clear();
    FrameMsgMouse mouse = {0, 0, 5, 5, 1, 1, 0};
    IFrameSend(FrameFromId(second), FRAME_MSG_MOUSE_DOWN, &mouse, nullptr);
    EXPECT_EQ(skills[1], Selection(list).skillId);
    std::vector<uint32_t> ids;
    for (const OwnerHeard& heard : s_owner)
        ids.push_back(heard.notifyId);
    EXPECT_EQ((std::vector<uint32_t>{8, 8, 7}), ids) << "the old entry let go, the new selected, then asked; no size "
                                                      "question without a yes";
    ASSERT_EQ(2u, Selections().size());
    EXPECT_EQ(0u, Selections()[0].skillId);
    EXPECT_EQ(skills[1], Selections()[1].skillId);
    EXPECT_EQ(0u, DragFrame());

    const uint32_t target = Make(parent, 0, 93, DropTargetProc);
    FrameSetRect(target, {800, 800}, {100, 100});
    FrameSetMouseFlags(target, FRAME_MOUSE_DROP | FRAME_MOUSE_HOVER, 0);
    Paint();
    s_owner.clear();
    s_ownerAllowsDrag = 1;
    IFrameSend(FrameFromId(second), FRAME_MSG_MOUSE_DOWN, &mouse, nullptr);
    ids.clear();
    for (const OwnerHeard& heard : s_owner)
        ids.push_back(heard.notifyId);
    EXPECT_EQ((std::vector<uint32_t>{7, 6}), ids);
    EXPECT_NE(0u, DragFrame());
    MoveTo({850, 850}, 1);
    Release({850, 850});
    ASSERT_EQ(1u, s_drops.size());
    EXPECT_EQ(skills[1], s_drops[0].skillId);
    EXPECT_EQ(31u, s_drops[0].agentId);
    EXPECT_EQ((uint32_t)SKILL_BAR_FROM_OUTSIDE, s_drops[0].hotKeyIndex);
}

// Names decoded late re-sort the entries in place: the entry whose name
// arrives "A..." moves in front.
TEST_F(GmCtlSkListTest, LateNamesResortEntries) {
    SetValue(PREF_VALUE_SKILL_LIST_SORT_METHOD, 3);
    vhtest::FakeTextReset(1);
    const std::vector<uint32_t> skills = Skills(3, [](const SkillData& s) { return !(s.flags & SKILLFLAG_ELITE); });
    const uint32_t list = List();
    for (uint32_t skill : skills)
        Add(list, skill);
    const uint32_t entries = Entries(Group(list, 1));
    const wchar_t* names[] = {L"Zeal", L"Mend", L"Anchor"};
    for (size_t i = 0; i < 3; ++i) {
        FrameMsgText text = {0, names[i]};
        IFrameSend(FrameFromId(CtlFrameListGetItemFrameId(entries, skills[i])), FRAME_MSG_TEXT, &text, nullptr);
    }
    EXPECT_EQ((std::vector<uint32_t>{skills[2], skills[1], skills[0]}), EntryCodes(Group(list, 1)));
}

// Refresh rebuilds the groups from their entries and keeps the selection:
// with flag preference 53's bit an attribute change of the list's agent
// makes the profession groups anew for the professions the agent has now.
TEST_F(GmCtlSkListTest, RefreshRebuildsAndKeepsTheSelection) {
    SetValue(PREF_VALUE_SKILL_LIST_SORT_METHOD, 4);
    const std::vector<uint32_t> skills = Skills(40, [](const SkillData& s) { return s.profession != 0; });
    uint32_t a = 0, b = 0;
    for (uint32_t skill : skills) {
        if (!a)
            a = skill;
        else if (ConstSkillGet(skill)->profession != ConstSkillGet(a)->profession) {
            b = skill;
            break;
        }
    }
    ASSERT_TRUE(a && b);
    const uint32_t pa = ConstSkillGet(a)->profession, pb = ConstSkillGet(b)->profession;
    vhtest::FakeSkillWorld().charProfessions[12] = {pa, pb};
    const uint32_t list = List();
    Send(list, GM_CTL_SKILL_LIST_MSG_SET_FLAGS, GM_CTL_SKILL_LIST_FLAG_ATTRIBUTE_PREF);
    Send(list, GM_CTL_SKILL_LIST_MSG_SET_AGENT, 12);
    Add(list, a);
    Add(list, b);
    Send(list, GM_CTL_SKILL_LIST_MSG_SELECT_SKILL, b);
    EXPECT_EQ((std::vector<uint32_t>{1, 2}), (std::vector<uint32_t>{SortCode(Group(list, pa)), SortCode(Group(list, pb))}));
    vhtest::FakeSkillWorld().charProfessions[12] = {pb, pa};
    // Without preference 53 an attribute change leaves the list alone.
    const AttribRecord rank = {0, 3, 3, 1, 2};
    CharAttribRecordMsg record = {12, &rank};
    FrameBroadcastMessage(CHAR_MSG_ATTRIB_RECORD, &record, nullptr);
    EXPECT_EQ(1u, SortCode(Group(list, pa)));
    vhtest::FakeSkillListSetFlag(GM_CTL_SKILL_LIST_PREF_FLAG_ATTRIBUTES, 1);
    EXPECT_EQ(2u, SortCode(Group(list, pa))) << "the preference change itself refreshes (bit 0)";
    EXPECT_EQ(1u, SortCode(Group(list, pb)));
    EXPECT_EQ(b, Selection(list).skillId);
    EXPECT_EQ((std::vector<uint32_t>{pb, pa}), GroupKeys(list));
    // Another agent's profession change leaves it; its own regroups.
    vhtest::FakeSkillWorld().charProfessions[12] = {pa, pb};
    const uint32_t other[3] = {13, pa, pb};
    FrameBroadcastMessage(CHAR_MSG_PROFESSION, const_cast<uint32_t*>(other), nullptr);
    EXPECT_EQ(1u, SortCode(Group(list, pb)));
    const uint32_t own[3] = {12, pa, pb};
    FrameBroadcastMessage(CHAR_MSG_PROFESSION, const_cast<uint32_t*>(own), nullptr);
    EXPECT_EQ(1u, SortCode(Group(list, pa)));
    EXPECT_EQ(b, Selection(list).skillId);
}

}  // namespace
