#include <string>
#include <vector>

#include "base/rtl/str.h"
#include "engine/text/text.h"
#include "game/ui/game/quest/questgroup.h"
#include "testsupport/logcapture.h"
#include "testsupport/vh_test.h"

namespace {

std::wstring Coded(uint32_t textId) {
    TArray<wchar_t> buffer;
    return TextBufferEncodeId(&buffer, textId);
}

std::wstring CodedWith(uint32_t textId, const std::wstring& parameter) {
    TArray<wchar_t> buffer;
    return TextBufferEncode(&buffer, textId, {{10, parameter.c_str()}});
}

QuestGroupDesc Describe(bool mission, uint32_t flags, const wchar_t* category, uint32_t mapText = 500) {
    QuestGroupDesc desc;
    QuestGroupDescribe(QuestGroupSource{mission, flags, category, mapText}, &desc);
    return desc;
}

// The group of each kind of row: the flags are tested in order, and the
// group code of a category depends on its text only.
TEST(QuestGroup, DescribeTable) {
    const std::wstring cat = Coded(4000);
    const std::wstring map = Coded(500);
    const struct {
        bool mission;
        uint32_t flags;
        uint32_t groupCode;
        uint32_t sortCode;
        std::wstring name;
    } cases[] = {
        {true, 0, QUEST_GROUP_CODE_MAP, QUEST_SORT_MAP, CodedWith(1123, map)},
        {false, QUEST_FLAG_LOCAL, QUEST_GROUP_CODE_MAP, QUEST_SORT_MAP, CodedWith(1123, map)},
        {false, QUEST_FLAG_LOCAL | QUEST_FLAG_GROUP_FIXED | QUEST_FLAG_GROUP_ALT, QUEST_GROUP_CODE_MAP, QUEST_SORT_MAP,
         CodedWith(1123, map)},
        {false, QUEST_FLAG_GROUP_FIXED | QUEST_FLAG_GROUP_ALT, QUEST_GROUP_CODE_FIXED, QUEST_SORT_FIXED, Coded(1124)},
        {false, QUEST_FLAG_GROUP_ALT | QUEST_FLAG_GUIDE, StrHash(cat.c_str()), QUEST_SORT_ALT, CodedWith(71288, cat)},
        {false, QUEST_FLAG_GUIDE | QUEST_FLAG_MARKER, StrHash(cat.c_str()), QUEST_SORT_CATEGORY,
         CodedWith(1125, cat)},
    };
    for (const auto& c : cases) {
        const QuestGroupDesc desc = Describe(c.mission, c.flags, cat.c_str());
        EXPECT_EQ(c.groupCode, desc.groupCode) << c.flags;
        EXPECT_EQ(c.sortCode, desc.sortCode) << c.flags;
        EXPECT_EQ(c.name, std::wstring(desc.name.Ptr())) << c.flags;
    }
}

// Server text that cannot be a parameter names the group with the empty
// text instead of reaching the encoder's checks; so does the missing map.
TEST(QuestGroup, BrokenCategoryAndNoMapUseTheEmptyText) {
    const std::wstring none = Coded(QUEST_TEXT_NONE);
    const wchar_t broken[] = {L'x', 0};  // no value word first
    const struct {
        const wchar_t* category;
    } cases[] = {{nullptr}, {L""}, {broken}};
    for (const auto& c : cases) {
        const QuestGroupDesc desc = Describe(false, 0, c.category);
        EXPECT_EQ(CodedWith(1125, none), std::wstring(desc.name.Ptr()));
        EXPECT_EQ(QUEST_SORT_CATEGORY, desc.sortCode);
    }
    const QuestGroupDesc noMap = Describe(true, 0, nullptr, QUEST_TEXT_NONE);
    EXPECT_EQ(CodedWith(1123, none), std::wstring(noMap.name.Ptr()));
}

// A row's coded name: the mission row's text, the quest's name, the name
// wrapped while the quest has a marker, and the empty text for a broken one.
TEST(QuestGroup, EntryNames) {
    const std::wstring name = Coded(4300);
    const wchar_t broken[] = {L'x', 0};
    const QuestTag quest = {QUEST_TYPE_CHALLENGE, 3};
    const struct {
        QuestTag tag;
        const wchar_t* questName;
        uint32_t flags;
        std::wstring coded;
    } cases[] = {
        {QuestTag{QUEST_TYPE_MISSION, 0xFFFFFFFFu}, name.c_str(), QUEST_FLAG_MARKER, Coded(1122)},
        {quest, name.c_str(), 0, name},
        {quest, name.c_str(), QUEST_FLAG_GUIDE | QUEST_FLAG_LOCAL, name},
        {quest, name.c_str(), QUEST_FLAG_MARKER, CodedWith(1121, name)},
        {quest, broken, 0, Coded(QUEST_TEXT_NONE)},
        {quest, nullptr, QUEST_FLAG_MARKER, CodedWith(1121, Coded(QUEST_TEXT_NONE))},
    };
    for (const auto& c : cases) {
        TArray<wchar_t> coded;
        QuestEntryCodedName(c.tag, c.questName, c.flags, &coded);
        EXPECT_EQ(c.coded, std::wstring(coded.Ptr())) << c.flags;
    }
}

TEST(QuestGroup, ItemCodes) {
    EXPECT_EQ(0u, QuestEntryGroupGetItemCode(QuestTag{QUEST_TYPE_MISSION, 0xFFFFFFFFu}));
    EXPECT_EQ(0x80000000u, QuestEntryGroupGetItemCode(QuestTag{QUEST_TYPE_CHALLENGE, 0}));
    EXPECT_EQ(0x80000007u, QuestEntryGroupGetItemCode(QuestTag{QUEST_TYPE_CHALLENGE, 7}));
    EXPECT_EQ(0xFFFFFFFEu, QuestEntryGroupGetItemCode(QuestTag{QUEST_TYPE_CHALLENGE, 0x7FFFFFFE}));
}

// Groups by sort code, then name; rows guide first, then name.
TEST(QuestGroup, SortOrders) {
    EXPECT_FALSE(QuestGroupIsAfter(0, L"z", 1, L"a"));
    EXPECT_TRUE(QuestGroupIsAfter(3, L"a", 2, L"z"));
    EXPECT_TRUE(QuestGroupIsAfter(3, L"b", 3, L"a"));
    EXPECT_FALSE(QuestGroupIsAfter(3, L"a", 3, L"b"));
    EXPECT_FALSE(QuestGroupIsAfter(3, L"a", 3, L"a"));
    EXPECT_FALSE(QuestGroupIsAfter(3, nullptr, 3, L"a"));

    EXPECT_FALSE(QuestEntryIsAfter(true, L"z", false, L"a"));
    EXPECT_TRUE(QuestEntryIsAfter(false, L"a", true, L"z"));
    EXPECT_TRUE(QuestEntryIsAfter(false, L"b", false, L"a"));
    EXPECT_FALSE(QuestEntryIsAfter(true, L"a", true, L"b"));
}

class QuestGroupStateTest : public ::testing::Test {
protected:
    void SetUp() override { QuestGroupStateResetForTest(); }
    void TearDown() override { QuestGroupStateResetForTest(); }
};

// A group is open the first time, keeps what it was set to under its name,
// and names differ by their coded words.
TEST_F(QuestGroupStateTest, KeptByName) {
    const std::wstring a = CodedWith(1125, Coded(4000));
    const std::wstring b = CodedWith(1125, Coded(4001));
    EXPECT_EQ(1u, QuestGroupStateGetOpen(a.c_str()));
    QuestGroupStateSetOpen(a.c_str(), 0);
    EXPECT_EQ(0u, QuestGroupStateGetOpen(a.c_str()));
    EXPECT_EQ(1u, QuestGroupStateGetOpen(b.c_str()));
    QuestGroupStateSetOpen(a.c_str(), 5);
    EXPECT_EQ(1u, QuestGroupStateGetOpen(a.c_str()));
    EXPECT_EQ(2u, QuestGroupStateCountForTest());
}

// Past the ceiling a new name is not kept (it reads open) and old ones stay.
TEST_F(QuestGroupStateTest, CeilingKeepsOldNames) {
    vhtest::LogCapture log;
    std::vector<std::wstring> names;
    for (unsigned i = 0; i <= QUEST_GROUP_STATES_MAX; ++i)
        names.push_back(CodedWith(1125, Coded(5000 + i)));
    for (unsigned i = 0; i < QUEST_GROUP_STATES_MAX; ++i)
        QuestGroupStateSetOpen(names[i].c_str(), 0);
    QuestGroupStateSetOpen(names.back().c_str(), 0);
    EXPECT_EQ(QUEST_GROUP_STATES_MAX, QuestGroupStateCountForTest());
    EXPECT_EQ(1u, QuestGroupStateGetOpen(names.back().c_str()));
    EXPECT_EQ(0u, QuestGroupStateGetOpen(names[0].c_str()));
    EXPECT_EQ(0u, QuestGroupStateGetOpen(names[QUEST_GROUP_STATES_MAX - 1].c_str()));
    EXPECT_LE(1u, log.Count(2, L"Quest groups:"));
}

}  // namespace
