// The help guide on the root frame with the real character, guild and
// mission clients: groups shown only with entries, the recent skills
// without the skill bar's, one entry per guild name, the search line's
// addresses, the open state of a group type kept across guides, and the
// mission type texts.
#include <string>
#include <vector>

#include "base/services/url.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctllist.h"
#include "game/char/charcli.h"
#include "game/char/charcli_int.h"
#include "game/char/charskill.h"
#include "game/guild/guildcli.h"
#include "game/guild/guildcli_int.h"
#include "game/mission/missioncli_int.h"
#include "game/ui/controls/uictlgroupheader.h"
#include "game/ui/game/gmhelpguide.h"
#include "game/ui/uiroot_fixture_test.h"

namespace {

// The addresses broadcast to be opened.
std::vector<std::string> s_hgtUrls;
int HgtUrlListenerProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == UI_MSG_OPEN_URL) {
        s_hgtUrls.emplace_back(static_cast<const char*>(param));
        return 1;
    }
    return FrameDefProc(hdr, param, out);
}

// The groups' codes in the page's second list, by creation order.
constexpr uint32_t HGT_CODE_QUESTS = 1, HGT_CODE_CHARACTER = 2, HGT_CODE_SKILLS = 3, HGT_CODE_MISSIONS = 4,
                   HGT_CODE_GUILDS = 5;

class HelpGuideTest : public UiRootFrameTest {
protected:
    void SetUp() override {
        UiRootFrameTest::SetUp();
        if (HasFatalFailure())
            return;
        // The client sets the address language at its start.
        UrlSetLanguage(0);
        HelpGuideContextReset();
    }
    void TearDown() override {
        ICharCliGetContext()->playerId = 0;
        IMissionCliGetContext()->playerId = 0;
        UiRootFrameTest::TearDown();
    }
    uint32_t Open() {
        uint32_t guide = 0;
        const auto failure =
            vhtest::CatchAssertion([&] { guide = FrameCreate(m_root, 0, 34, HelpGuideProc, nullptr, L"HelpGuide"); });
        EXPECT_FALSE(failure) << failure->expression << " at " << failure->path << ":" << failure->line;
        if (guide) {
            FrameSetRect(guide, {100, 100}, {400, 500});
            FrameLayoutPass();
        }
        return guide;
    }
    static uint32_t Groups(uint32_t guide) {
        const uint32_t page = CtlViewGetPage(FrameGetChild(guide, HELP_GUIDE_CHILD_VIEW));
        return FrameGetChild(page, HELP_GUIDE_PAGE_CHILD_GROUPS);
    }
    static uint32_t Group(uint32_t guide, uint32_t code) { return CtlFrameListGetItemFrameId(Groups(guide), code); }
    static bool GroupShown(uint32_t guide, uint32_t code) { return CtlFrameListIsItemShown(Groups(guide), code) != 0; }
    static uint32_t Entries(uint32_t guide, uint32_t code) {
        TArray<uint32_t> items;
        CtlFrameListGetItems(FrameGetChild(Group(guide, code), HELP_GUIDE_GROUP_CHILD_ENTRIES), &items, true);
        return items.Count();
    }
    static void Control(uint32_t agent, const uint32_t* skills) {
        constexpr uint32_t player = 2;
        CharPlayer* record = CharTableGrowTo(&ICharCliGetContext()->players, player, CHAR_PLAYER_ID_MAX);
        ASSERT_TRUE(record);
        record->agentId = agent;
        ICharCliGetContext()->playerId = player;
        IMissionCliGetContext()->playerId = player;
        const uint32_t copies[8] = {};
        CharCliSkillOnBarSet(agent, 8, skills, 8, copies, 1);
    }
};

// The fixed topics always show; a group without entries is hidden and
// shows when a recent skill arrives.
TEST_F(HelpGuideTest, AGroupShowsOnlyWithAvailablePages) {
    const uint32_t guide = Open();
    ASSERT_TRUE(guide);
    const uint32_t page = CtlViewGetPage(FrameGetChild(guide, HELP_GUIDE_CHILD_VIEW));
    EXPECT_TRUE(CtlFrameListIsItemShown(FrameGetChild(page, HELP_GUIDE_PAGE_CHILD_TOPICS), 0));
    EXPECT_FALSE(GroupShown(guide, HGT_CODE_SKILLS));
    EXPECT_FALSE(GroupShown(guide, HGT_CODE_MISSIONS));
    HelpGuideAddRecentSkill(100);
    EXPECT_TRUE(GroupShown(guide, HGT_CODE_SKILLS));
    EXPECT_EQ(Entries(guide, HGT_CODE_SKILLS), 1u);
    HelpGuideAddRecentMission(12, HELP_GUIDE_MAP_EXPLORABLE);
    EXPECT_TRUE(GroupShown(guide, HGT_CODE_MISSIONS));
    HelpGuideContextReset();
    HelpGuideAddRecentMission(13, HELP_GUIDE_MAP_OUTPOST);
    EXPECT_EQ(Entries(guide, HGT_CODE_MISSIONS), 1u);
}

// 18 recent skills of which 3 are on the controlled character's bar: the
// group lists 10; the character group lists the bar's skills.
TEST_F(HelpGuideTest, SkillsOnTheBarAreNeverRecent) {
    const uint32_t bar[8] = {101, 105, 109, 0, 0, 0, 0, 0};
    Control(17, bar);
    if (HasFatalFailure())
        return;
    for (uint32_t skill = 101; skill <= 118; ++skill)
        HelpGuideAddRecentSkill(skill);
    ASSERT_EQ(HelpGuideRecentSkillCount(), 18u);
    const uint32_t guide = Open();
    ASSERT_TRUE(guide);
    EXPECT_EQ(Entries(guide, HGT_CODE_SKILLS), 10u);
    EXPECT_EQ(Entries(guide, HGT_CODE_CHARACTER), 3u);
    // Fewer recent skills than the limit: all but the bar's.
    HelpGuideContextReset();
    for (uint32_t skill = 101; skill <= 106; ++skill)
        HelpGuideAddRecentSkill(skill);
    EXPECT_EQ(Entries(guide, HGT_CODE_SKILLS), 4u);
}

// Two guild records of one name give one entry; empty names none.
TEST_F(HelpGuideTest, GuildNamesAreListedOnce) {
    GuildCliContext* guilds = IGuildCliGetContext();
    guilds->guilds.resize(4);
    const wchar_t* names[] = {nullptr, L"Ember Wardens", L"Ember Wardens", L""};
    for (uint32_t i = 1; i < 4; ++i) {
        guilds->guilds[i] = std::make_unique<GuildClient::Guild>();
        wcscpy(guilds->guilds[i]->name, names[i]);
    }
    const uint32_t guide = Open();
    ASSERT_TRUE(guide);
    EXPECT_EQ(Entries(guide, HGT_CODE_GUILDS), 1u);
    EXPECT_TRUE(GroupShown(guide, HGT_CODE_GUILDS));
    wcscpy(guilds->guilds[3]->name, L"Salt Reavers");
    FrameBroadcastMessage(GUILD_MSG_OWN_SET, nullptr, nullptr);
    EXPECT_EQ(Entries(guide, HGT_CODE_GUILDS), 2u);
    guilds->guilds.clear();
    FrameBroadcastMessage(GUILD_MSG_OWN_LEFT, nullptr, nullptr);
    EXPECT_EQ(Entries(guide, HGT_CODE_GUILDS), 0u);
    EXPECT_FALSE(GroupShown(guide, HGT_CODE_GUILDS));
}

// An empty search opens URL id 20; "a b" the search address with "a+b";
// Enter in the line searches as the button does.
TEST_F(HelpGuideTest, TheSearchLineOpensTheSearchAddress) {
    const uint32_t guide = Open();
    ASSERT_TRUE(guide);
    const uint32_t line = FrameGetChild(guide, HELP_GUIDE_CHILD_SEARCH_LINE);
    const uint32_t button = FrameGetChild(guide, HELP_GUIDE_CHILD_SEARCH_BUTTON);
    s_hgtUrls.clear();
    const uint32_t listener = FrameCreate(m_root, 0, 902, HgtUrlListenerProc, nullptr, nullptr);
    FrameRegisterBroadcast(listener, UI_MSG_OPEN_URL);
    wchar_t expected[URL_CHARS];
    UrlGet(HELP_GUIDE_URL_SEARCH_EMPTY, URL_CHARS, expected);
    FrameNotifyParent(button, CTL_BTN_NOTIFY_CLICKED, nullptr, nullptr);
    ASSERT_EQ(s_hgtUrls.size(), 1u);
    EXPECT_EQ(std::wstring(s_hgtUrls[0].begin(), s_hgtUrls[0].end()), std::wstring(expected));

    CtlEditSetText(line, L"a b");
    FrameNotifyParent(line, CTL_EDIT_NOTIFY_ENTER, nullptr, nullptr);
    ASSERT_EQ(s_hgtUrls.size(), 2u);
    UrlBuildSearch(L"a b", URL_CHARS, expected);
    EXPECT_EQ(std::wstring(s_hgtUrls[1].begin(), s_hgtUrls[1].end()), std::wstring(expected));
    EXPECT_NE(s_hgtUrls[1].find("a+b"), std::string::npos);
}

// Collapsing the recent-skills group keeps it collapsed in a new guide
// while the group class lives; opening it again opens it there too.
TEST_F(HelpGuideTest, ACollapsedGroupStaysCollapsed) {
    HelpGuideAddRecentSkill(100);
    const uint32_t guide = Open();
    ASSERT_TRUE(guide);
    const uint32_t group = Group(guide, HGT_CODE_SKILLS);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(group, HELP_GUIDE_GROUP_CHILD_ENTRIES)));
    const uint32_t header = FrameGetChild(group, HELP_GUIDE_GROUP_CHILD_HEADER);
    ASSERT_TRUE(header);
    FrameNotifyParent(header, UI_CTL_GROUP_HEADER_NOTIFY_OPEN, nullptr, nullptr);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(group, HELP_GUIDE_GROUP_CHILD_ENTRIES)));
    EXPECT_FALSE(HelpGuideGroupTypeIsOpen(HELP_GUIDE_GROUP_RECENT_SKILLS));
    EXPECT_TRUE(HelpGuideGroupTypeIsOpen(HELP_GUIDE_GROUP_GUILDS));
    FrameDestroy(guide);

    const uint32_t second = Open();
    ASSERT_TRUE(second);
    const uint32_t again = Group(second, HGT_CODE_SKILLS);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(again, HELP_GUIDE_GROUP_CHILD_ENTRIES)));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(Group(second, HGT_CODE_CHARACTER), HELP_GUIDE_GROUP_CHILD_ENTRIES)));
    FrameNotifyParent(FrameGetChild(again, HELP_GUIDE_GROUP_CHILD_HEADER), UI_CTL_GROUP_HEADER_NOTIFY_OPEN,
                      reinterpret_cast<void*>(uintptr_t{1}), nullptr);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(again, HELP_GUIDE_GROUP_CHILD_ENTRIES)));
    EXPECT_TRUE(HelpGuideGroupTypeIsOpen(HELP_GUIDE_GROUP_RECENT_SKILLS));
}

// The mission type texts by map type and where the mission was met, with
// the log line of the cells that have none.
TEST_F(HelpGuideTest, MissionTypeTexts) {
    struct Case {
        uint32_t mapType, explorable, outpost;  // 0: text 3 with a line
    };
    const Case cases[] = {
        {0, 70143, 70144}, {1, 70150, 70151}, {12, 70150, 70151}, {2, 70145, 0},     {3, 70146, 0},
        {4, 0, 70147},     {5, 70148, 70149}, {9, 70148, 70149},  {10, 0, 70152},    {11, 70153, 70154},
        {13, 0, 70155},    {14, 0, 0},        {15, 0, 70142},     {16, 70140, 70141}, {17, 0, 0},
        {18, 71286, 0},    {19, 0, 77604},    {21, 0, 0},         {400, 0, 0},
    };
    for (const Case& c : cases) {
        for (uint32_t map : {1u, 0u}) {
            const uint32_t want = map ? c.explorable : c.outpost;
            vhtest::LogCapture log;
            EXPECT_EQ(HelpGuideMissionTypeText(c.mapType, map), want ? want : 3u) << c.mapType << " " << map;
            EXPECT_EQ(log.Count(LOG_DIAGNOSTIC, L"CHelpEntryGroupFrame::CreateEntryForWikiMission() ERROR"),
                      want ? 0u : 1u)
                << c.mapType << " " << map;
        }
    }
    // Map type 20 met explorable has text 3 without a line.
    vhtest::LogCapture log;
    EXPECT_EQ(HelpGuideMissionTypeText(20, 1), 3u);
    EXPECT_EQ(log.Count(LOG_DIAGNOSTIC, L"CHelpEntryGroupFrame"), 0u);
    EXPECT_EQ(HelpGuideMissionTypeText(20, 0), 3u);
    EXPECT_EQ(log.Count(LOG_DIAGNOSTIC, L"CHelpEntryGroupFrame"), 1u);
}

}  // namespace
