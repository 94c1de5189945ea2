// The rules of the roster, the alliance page and the message of the day over
// the real guild client's state: the member menu, the order of rows, the
// state column's redraws, the category titles, the alliance buttons and the
// message-of-the-day buttons.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/os/osclock.h"
#include "base/rtl/prop.h"
#include "game/const/consttime.h"
#include "game/guild/guildcli.h"
#include "game/guild/guildcli_int.h"
#include "game/mission/missioncli_int.h"
#include "game/ui/game/guild/guild.h"
#include "game/ui/game/guild/guild_int.h"
#include "testsupport/missionseam.h"

namespace {

// The hook lambdas capture nothing, so the clock they hand out lives at namespace scope. It counts
// milliseconds; a test moves time by assigning it or by passing its own value to the functions
// under test.
uint32_t s_rosterNow = 100000;
// One entry per message sent, in sending order. SetUp empties it, so index 0 is the first message
// since then or since a test's own clear().
std::vector<std::vector<uint8_t>> s_rosterSent;

// The lambdas are matched to the services by position, so their order must follow the struct. The
// name given here has to agree with the playerName that SetUp writes.
const GuildCliServices s_rosterCli = {
    [](unsigned bytes, const void* data) {
        const uint8_t* b = static_cast<const uint8_t*>(data);
        // The bytes are copied, so a check made after the call does not depend on how long the
        // sender's buffer lives.
        s_rosterSent.emplace_back(b, b + bytes);
    },
    [] {},
    [] { return L"Egil"; },
    [] { return s_rosterNow; },
    [](uint32_t code, void* param) {
        // A result arrives as two 32-bit words, the transaction id and then its result. Passing
        // them on closes the transaction, as the alliance view test does by calling
        // GuildTransactionComplete itself.
        if (code == GUILD_MSG_RESULT) {
            const uint32_t* w = static_cast<const uint32_t*>(param);
            GuildTransactionComplete(w[0], w[1]);
        }
    },
};
const GuildUiHooks s_rosterUi = {
    [](uint32_t, const CodedString*) {},
    [](uint32_t, const CodedString*) {},
    [](uint32_t) {},
    [](uint32_t, void*) {},
};

// Gives each test a new guild and mission context in which the player Egil belongs to guild 3 at
// level 40. The player's rank is left to the test, since most rules turn on it.
class GuildRosterRulesTest : public testing::Test {
protected:
    void SetUp() override {
        s_rosterNow = 100000;
        s_rosterSent.clear();
        GuildCliSetTestHooks(&s_rosterCli);
        GuildUiSetTestHooks(&s_rosterUi);
        // TearDown leaves both contexts in their slots, so the one from the previous test is
        // destroyed here before the slot is overwritten.
        GuildCliContextDestroy(PropGet(PROP_SLOT_GUILD));
        PropSet(PROP_SLOT_GUILD, GuildCliContextCreate());
        MissionCliContextDestroy(PropGet(PROP_SLOT_MISSION));
        PropSet(PROP_SLOT_MISSION, MissionCliContextCreate());
        MissionSeamReset();
        GuildTransactionMgrCreate(1);
        Ctx()->ownGuildIndex = 3;
        // Guild() stores by index and does not grow the vector, so this size limits the tests to
        // indices 0 to 7.
        Ctx()->guilds.resize(8);
        Guild(3, L"Nordwacht", 40);
        // The player's own row is recognised by this name: a member called Egil gets the own-row
        // menu, one called Bo does not.
        wcscpy(Ctx()->playerName, L"Egil");
    }
    void TearDown() override {
        GuildTransactionMgrDestroy();
        MissionSeamReset();
        GuildUiSetTestHooks(nullptr);
        GuildCliSetTestHooks(nullptr);
    }
    static GuildCliContext* Ctx() { return IGuildCliGetContext(); }
    // Puts a guild without faction into the slot at index, replacing one already there. The
    // context owns it; the returned pointer holds until that slot is replaced or the context is
    // destroyed.
    static GuildClient::Guild* Guild(uint32_t index, const wchar_t* name, uint32_t level) {
        auto g = std::make_unique<GuildClient::Guild>();
        memset(g.get(), 0, sizeof(GuildClient::Guild));
        g->index = index;
        g->level = level;
        g->faction = GUILD_FACTION_NONE;
        g->valueD = GUILD_VALUE_D_NONE;
        // At most GUILD_NAME_CHARS - 1 characters are copied, and the zeroed last one ends a name
        // that fills the field.
        wcsncpy(g->name, name, GUILD_NAME_CHARS - 1);
        GuildClient::Guild* raw = g.get();
        Ctx()->guilds[index] = std::move(g);
        return raw;
    }
    // Adds a member as if the server had sent its record: seenMinutes is the time since last seen
    // when the record arrived, and arrivalMs is the clock at that moment. A seenMinutes of 0 means
    // that no last-seen time is known. The pool owns the record, so the pointer is dead after
    // members.Clear().
    static GuildMember* Member(const wchar_t* name, uint32_t rank, uint32_t status, uint32_t seenMinutes = 0,
                               uint32_t arrivalMs = 0) {
        auto m = std::make_unique<GuildMember>();
        wcsncpy(m->name, name, GUILD_MEMBER_NAME_CHARS - 1);
        // Both names start out equal; a test that has to tell them apart overwrites displayName
        // afterwards.
        wcsncpy(m->displayName, name, GUILD_MEMBER_NAME_CHARS - 1);
        m->rank = rank;
        m->status = status;
        m->statusValue = seenMinutes;
        m->statusTime = arrivalMs;
        GuildMember* raw = m.get();
        raw->id = Ctx()->members.Take(std::move(m));
        // The count per rank is kept beside the pool, so it is raised by hand here. The rank is
        // used as an index and must fit the array.
        ++Ctx()->rankCount[rank];
        return raw;
    }
    // Keeps the entries' order, so comparing the result with a list checks the order and the
    // number of entries as well as the actions.
    static std::vector<uint32_t> Actions(const GuildMenu& menu) {
        std::vector<uint32_t> actions;
        for (uint32_t k = 0; k < menu.count; ++k)
            actions.push_back(menu.entries[k].action);
        return actions;
    }
};

TEST_F(GuildRosterRulesTest, MemberMenuByRanks) {
    struct Case {
        const char* what;
        int32_t ownRank;
        uint32_t targetRank;
        uint32_t online;
        std::vector<uint32_t> actions;
    };
    // Action 19 needs a target who is online in some state (1, 2 or 3 here). The others follow the
    // two ranks: 11 is for invited players (2), 18 for guests (1), 16 for members (3). A leader at
    // an offline officer thus loses 19 and keeps 13, 2, 1, while an officer at a fellow officer
    // has nothing but 19.
    const Case cases[] = {
        {"leader at an online officer", 5, 4, 1, {19, 13, 2, 1}},
        {"leader at an offline officer", 5, 4, 0, {13, 2, 1}},
        {"leader at a member", 5, 3, 1, {19, 16, 13, 2}},
        {"leader at an invited player", 5, 2, 0, {11}},
        {"officer at an officer", 4, 4, 1, {19}},
        {"officer at a member", 4, 3, 0, {16, 13}},
        {"officer at an invited player", 4, 2, 2, {19, 11}},
        {"officer at a guest", 4, 1, 3, {19, 18}},
        {"leader at an offline guest", 5, 1, 0, {18}},
        {"member at an online officer", 3, 4, 1, {19}},
        {"member at an offline member", 3, 3, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Ctx()->playerRank = c.ownRank;
        const GuildMember* target = Member(L"Bo", c.targetRank, c.online);
        EXPECT_EQ(Actions(GuildMemberMenuBuild(*target)), c.actions);
        // Each case starts from an empty pool, so earlier targets cannot influence the next menu.
        // The target pointer must not be used past this point.
        Ctx()->members.Clear();
    }
    // Sections: the chat entry and the rank entries are apart; every text
    // of another member's menu takes the shown name.
    Ctx()->playerRank = 5;
    const GuildMenu menu = GuildMemberMenuBuild(*Member(L"Bo", 4, 1));
    // Stops the test on a wrong count, because the checks below index the entries directly.
    ASSERT_EQ(menu.count, 4u);
    EXPECT_EQ(menu.entries[0].text, 443u);
    // The entries are those of actions 19, 13, 2 and 1 in that order, so this compares the chat
    // entry with the first of the rank entries.
    EXPECT_NE(menu.entries[0].section, menu.entries[1].section);
    EXPECT_EQ(menu.entries[1].text, 562u);
    EXPECT_EQ(menu.entries[2].text, 561u);
    EXPECT_EQ(menu.entries[3].text, 560u);
    for (uint32_t k = 0; k < menu.count; ++k) {
        EXPECT_TRUE(menu.entries[k].named);
        EXPECT_TRUE(menu.entries[k].enabled);
    }
}

// Walks one roster through three states of the leader's own entry: alone in the upper ranks (567,
// enabled), with another upper member (641, disabled), and leading an alliance with others (1852,
// disabled). Members and guilds pile up from step to step, so the order of the steps matters.
TEST_F(GuildRosterRulesTest, OwnRowEntryFollowsTheUpperRanksAndTheAlliance) {
    Ctx()->playerRank = 5;
    const GuildMember* self = Member(L"Egil", 5, 1);
    GuildMenu menu = GuildMemberMenuBuild(*self);
    ASSERT_EQ(menu.count, 1u);
    EXPECT_EQ(menu.entries[0].action, 3u);
    EXPECT_EQ(menu.entries[0].text, 567u);
    EXPECT_TRUE(menu.entries[0].enabled);
    // Guests and invited players do not count.
    Member(L"Gast", 1, 1);
    Member(L"Neu", 2, 1);
    EXPECT_EQ(GuildMemberMenuBuild(*self).entries[0].text, 567u);
    // A second member of ranks 3-5 keeps the leader.
    Member(L"Bo", 3, 0);
    menu = GuildMemberMenuBuild(*self);
    ASSERT_EQ(menu.count, 1u);
    EXPECT_EQ(menu.entries[0].text, 641u);
    EXPECT_FALSE(menu.entries[0].enabled);
    // Leading an alliance with another guild wins.
    Guild(6, L"Eichenhain", 30);
    // The first byte alone tells the guids apart, 3 for the own guild and 6 for the other; the
    // remaining bytes are zero.
    uint8_t guid[GUILD_GUID_BYTES] = {3};
    IGuildAddAlliance(3, guid, GUILD_ALLIANCE_LEADING, 0);
    EXPECT_FALSE(GuildLeadsAllianceWithOthers());  // alone in it
    guid[0] = 6;
    IGuildAddAlliance(6, guid, GUILD_ALLIANCE_MEMBER, 0);
    EXPECT_TRUE(GuildLeadsAllianceWithOthers());
    // Bo is still in the roster, so both reasons to refuse apply now, and the text shows that the
    // alliance is reported ahead of the upper ranks.
    menu = GuildMemberMenuBuild(*self);
    ASSERT_EQ(menu.count, 1u);
    EXPECT_EQ(menu.entries[0].text, 1852u);
    EXPECT_FALSE(menu.entries[0].enabled);
    // Officers and members leave with action 15; guests get nothing.
    Ctx()->playerRank = 4;
    EXPECT_EQ(Actions(GuildMemberMenuBuild(*self)), std::vector<uint32_t>{15});
    Ctx()->playerRank = 2;
    EXPECT_EQ(GuildMemberMenuBuild(*self).count, 0u);
}

TEST_F(GuildRosterRulesTest, ConfirmationTextsAndTheirNames) {
    const struct {
        uint32_t action;
        uint32_t text;
        bool named;
    } cases[] = {{1, 608, true},  {2, 609, true},  {3, 640, false}, {11, 611, true}, {13, 613, true},
                 {15, 614, false}, {16, 615, true}, {18, 616, true}, {19, 0, false}, {12, 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        // Starts as the opposite of the expected value, so a call that left the flag untouched
        // would fail.
        bool named = !c.named;
        // A text of 0 means there is no confirmation text for the action. Even then the flag is
        // written, as false.
        EXPECT_EQ(GuildMemberConfirmText(c.action, &named), c.text);
        EXPECT_EQ(named, c.named);
    }
}

TEST_F(GuildRosterRulesTest, ActionsCarryTheNameTheGuildClientGave) {
    Ctx()->playerRank = 5;
    GuildMember* bo = Member(L"Bo", 3, 1);
    wcscpy(bo->displayName, L"Bo the Bold");
    const uint32_t id = GuildMemberStartAction(GUILD_TRANSACTION_KICK, *bo);
    // The returned id is what the result will later be matched by, and it is also the cookie
    // checked in the message below.
    EXPECT_TRUE(GuildTransactionIsPending(id));
    ASSERT_EQ(s_rosterSent.size(), 1u);
    // Message 184: the cookie and the member's own name, not the shown one.
    const std::vector<uint8_t>& sent = s_rosterSent[0];
    // Two 32-bit words, then B, o and the terminator at two bytes each: at least 14 bytes.
    ASSERT_GE(sent.size(), 8u + 2 * 3);
    uint32_t word[2];
    // Copied out because a byte buffer gives no alignment promise for 32-bit reads.
    memcpy(word, sent.data(), 8);
    EXPECT_EQ(word[0], 184u);
    EXPECT_EQ(word[1], id);
    // Characters are two bytes with the low byte first, so the letters stand at 8 and 10 and the
    // terminator at 12.
    EXPECT_EQ(sent[8], 'B');
    EXPECT_EQ(sent[10], 'o');
    EXPECT_EQ(sent[12], 0);
    // Leaving takes no operand.
    s_rosterSent.clear();
    Ctx()->playerRank = 4;
    GuildMemberStartAction(GUILD_TRANSACTION_LEAVE, *bo);
    ASSERT_EQ(s_rosterSent.size(), 1u);
    memcpy(word, s_rosterSent[0].data(), 4);
    EXPECT_EQ(word[0], 185u);
}

TEST_F(GuildRosterRulesTest, MemberOrderOnlineFirstThenMostRecentlySeenByUnitAndCount) {
    s_rosterNow = 1000000;
    // Every record arrives at the current time, so the minutes given are the elapsed time itself.
    // The names are picked against the expected order: Abe would come first by name but belongs
    // last.
    const GuildMember* threeHours = Member(L"Cara", 3, 0, 180, s_rosterNow);
    const GuildMember* fiveHours = Member(L"Alf", 3, 0, 300, s_rosterNow);
    const GuildMember* fiftyNine = Member(L"Zed", 3, 0, 59, s_rosterNow);
    const GuildMember* never = Member(L"Abe", 3, 0, 0, s_rosterNow);
    const GuildMember* onlineB = Member(L"Bea", 3, 1);
    const GuildMember* onlineA = Member(L"Ada", 3, 2);
    std::vector<const GuildMember*> rows = {threeHours, fiveHours, fiftyNine, never, onlineB, onlineA};
    // The arguments are swapped because std::sort asks whether a comes before b, which is the same
    // as b being after a. The function has to return false for equal rows, or the sort has no
    // valid ordering to work with.
    std::sort(rows.begin(), rows.end(), [](const GuildMember* a, const GuildMember* b) {
        return GuildMemberIsAfter(*b, *a, s_rosterNow);
    });
    // 59 minutes stay in minutes, 180 become 3 hours and 300 become 5 hours. A member without a
    // last-seen time comes after all of those.
    const std::vector<const GuildMember*> expected = {onlineA, onlineB, fiftyNine, threeHours, fiveHours, never};
    EXPECT_EQ(rows, expected);
    // The same (unit, count) falls back to the name: 3 h 10 min and 3 h.
    const GuildMember* threeHoursLater = Member(L"Bert", 3, 0, 190, s_rosterNow);
    EXPECT_TRUE(GuildMemberIsAfter(*threeHours, *threeHoursLater, s_rosterNow));
    EXPECT_FALSE(GuildMemberIsAfter(*threeHoursLater, *threeHours, s_rosterNow));
    // Time since the record arrived counts: after 2 hours the 59-minute
    // member was seen 2 hours ago.
    EXPECT_EQ(GuildMemberElapsed(*fiftyNine, s_rosterNow + 2 * 3600 * 1000).unit, (uint32_t)TIME_UNIT_HOURS);
    EXPECT_EQ(GuildMemberElapsed(*fiftyNine, s_rosterNow + 2 * 3600 * 1000).count, 2u);
}

TEST_F(GuildRosterRulesTest, StateColumnRedrawsOnlyWhenItsUnitOrCountChanges) {
    s_rosterNow = 0;
    const GuildMember* seen = Member(L"Cara", 3, 0, 50, 0);
    // This snapshot stands for what the column last drew. Each check compares it with a newer one,
    // the way a periodic update would.
    GuildMemberShown last = GuildMemberShownGet(*seen, 0);
    EXPECT_EQ(last.unit, (uint32_t)TIME_UNIT_MINUTES);
    EXPECT_EQ(last.count, 50u);
    // 30 seconds: still 50 minutes.
    GuildMemberShown now = GuildMemberShownGet(*seen, 30000);
    EXPECT_FALSE(GuildMemberStateNeedsRedraw(last, now, false));
    // The last argument forces a redraw even when both snapshots are equal.
    EXPECT_TRUE(GuildMemberStateNeedsRedraw(last, now, true));
    // 60 seconds: 51 minutes.
    now = GuildMemberShownGet(*seen, 60000);
    EXPECT_TRUE(GuildMemberStateNeedsRedraw(last, now, false));
    // 10 minutes: one hour, a new unit.
    last = now;
    now = GuildMemberShownGet(*seen, 600000);
    EXPECT_EQ(now.unit, (uint32_t)TIME_UNIT_HOURS);
    EXPECT_TRUE(GuildMemberStateNeedsRedraw(last, now, false));
    // Online members only redraw when their state changes.
    const GuildMember* online = Member(L"Ada", 3, 1);
    last = GuildMemberShownGet(*online, 0);
    // A whole hour passes without a redraw, since elapsed time plays no part for someone online.
    EXPECT_FALSE(GuildMemberStateNeedsRedraw(last, GuildMemberShownGet(*online, 3600000), false));
    GuildMember* changing = Member(L"Bea", 3, 1);
    last = GuildMemberShownGet(*changing, 0);
    // The record is changed after the snapshot was taken. The redraw is noticed because the
    // snapshot holds its own copy of the state.
    changing->status = 2;
    EXPECT_TRUE(GuildMemberStateNeedsRedraw(last, GuildMemberShownGet(*changing, 0), false));
    // Without a last-seen time an offline member shows text 493 in grey.
    const GuildMember* never = Member(L"Abe", 3, 0);
    uint32_t colour = 0;
    EXPECT_EQ(std::wstring(GuildMemberStateText(GuildMemberShownGet(*never, 0), &colour)),
              std::wstring(TextEncodeId(493)));
    EXPECT_EQ(colour, 0xFFA0A0A0u);
    EXPECT_EQ(std::wstring(GuildMemberStateText(GuildMemberShownGet(*online, 0), &colour)),
              std::wstring(TextEncodeId(494)));
    EXPECT_EQ(colour, 0xFFFFEAB8u);
}

TEST_F(GuildRosterRulesTest, ServerValuesOutsideTheirRangesShowNothing) {
    // Online states outside 0-3 show no text; ranks outside 1-5 sort last
    // without a heading.
    const uint32_t states[][2] = {{0, 493}, {1, 494}, {2, 492}, {3, 491}, {4, 100298}, {0xFFFFFFFF, 100298}};
    for (const auto& s : states)
        EXPECT_EQ(GuildMemberOnlineText(s[0]), s[1]) << s[0];
    // The order is not simply the rank reversed: guests (1) take place 3 and invited players (2)
    // place 4. Ranks 0 and 9 share place 5 behind them.
    const uint32_t sorts[][2] = {{5, 0}, {4, 1}, {3, 2}, {1, 3}, {2, 4}, {0, 5}, {9, 5}};
    for (const auto& s : sorts)
        EXPECT_EQ(GuildMemberCategorySort(s[0]), s[1]) << s[0];
    EXPECT_EQ(GuildMemberHeadingText(9), 0u);
    EXPECT_EQ(GuildMemberHeadingText(0), 0u);
    // The member counts passed in, 3 and 1, leave no trace in the title of an unknown rank.
    EXPECT_EQ(std::wstring(GuildMemberCategoryTitle(9, 3, 1)), std::wstring(TextEncodeId(100298)));
    // Last-seen minutes near the top of 32 bits do not wrap to a recent time.
    const GuildMember* ancient = Member(L"Old", 3, 0, 0xFFFFFFFF, 0);
    const GuildMember* recent = Member(L"New", 3, 0, 5, 0);
    EXPECT_TRUE(GuildMemberIsAfter(*ancient, *recent, 0));
    EXPECT_EQ(GuildMemberElapsed(*ancient, 0).unit, (uint32_t)TIME_UNIT_YEARS);
}

TEST_F(GuildRosterRulesTest, CategoryTitlesStatusLinesAndEditors) {
    // Holds the encoded heading while it is nested into a title. The rows are built in order and
    // each title becomes a std::wstring at once, so later rows can reuse the buffer.
    TextWordArray heading;
    const struct {
        uint32_t rank, members, online;
        std::wstring title;
    } titles[] = {
        {5, 1, 1, TextEncodeId(36697)},
        {4, 0, 0, TextEncodeId(36699)},
        {4, 3, 1, TextEncode(35880, {{TEXT_PARAM_CODED1, TextBufferEncodeId(&heading, 36699)}, {1, 1}, {2, 3}})},
        {1, 2, 2, TextEncode(33692, {{TEXT_PARAM_CODED1, TextBufferEncodeId(&heading, 35881)}, {1, 2}})},
    };
    for (const auto& t : titles)
        EXPECT_EQ(std::wstring(GuildMemberCategoryTitle(t.rank, t.members, t.online)), t.title) << t.rank;

    // GUILD_INVITE_TYPES stands for no editor. Members get none, and officers may always invite
    // guests, but inviting members needs a guild of level 40: at 39 the invited category shows
    // 36695 and has no editor.
    const struct {
        int32_t ownRank;
        uint32_t level;
        uint32_t guestText, invitedText, guestEditor, invitedEditor;
        bool groups;
    } rules[] = {
        {3, 40, 36693, 36694, GUILD_INVITE_TYPES, GUILD_INVITE_TYPES, false},
        {4, 39, 516, 36695, GUILD_INVITE_TYPE_GUEST, GUILD_INVITE_TYPES, true},
        {4, 40, 516, 515, GUILD_INVITE_TYPE_GUEST, GUILD_INVITE_TYPE_MEMBER, true},
        {5, 40, 516, 515, GUILD_INVITE_TYPE_GUEST, GUILD_INVITE_TYPE_MEMBER, true},
    };
    for (const auto& r : rules) {
        // Rank and level in one number: 439 is an officer in a guild of level 39.
        SCOPED_TRACE(r.ownRank * 100 + r.level);
        Ctx()->playerRank = r.ownRank;
        Ctx()->guilds[3]->level = r.level;
        EXPECT_EQ(GuildMemberCategoryStatusText(1), r.guestText);
        EXPECT_EQ(GuildMemberCategoryStatusText(2), r.invitedText);
        EXPECT_EQ(GuildMemberCategoryStatusText(3), 0u);
        EXPECT_EQ(GuildMemberCategoryEditor(1), r.guestEditor);
        EXPECT_EQ(GuildMemberCategoryEditor(2), r.invitedEditor);
        EXPECT_EQ(GuildRosterShowsGuestGroups(), r.groups);
    }
}

// The button follows what the menu would hold. An offline target of equal rank leaves nothing to
// choose, while a lower rank gives an officer or leader entries even offline, and the own row is
// enabled in any state.
TEST_F(GuildRosterRulesTest, MenuButtonEnabledForOnlineLowerRanksAndTheOwnRow) {
    const struct {
        int32_t ownRank;
        uint32_t rank, online;
        const wchar_t* name;
        bool enabled;
    } cases[] = {
        {3, 3, 1, L"Bo", true},  {3, 3, 0, L"Bo", false}, {4, 3, 0, L"Bo", true},
        {4, 4, 0, L"Bo", false}, {5, 4, 0, L"Bo", true},  {3, 3, 0, L"Egil", true},
    };
    for (const auto& c : cases) {
        Ctx()->playerRank = c.ownRank;
        EXPECT_EQ(GuildMemberMenuEnabled(*Member(c.name, c.rank, c.online)), c.enabled)
            << c.ownRank << " " << c.rank << " " << c.online;
        Ctx()->members.Clear();
    }
}

TEST_F(GuildRosterRulesTest, TipLines) {
    s_rosterNow = 0;
    GuildMember* bo = Member(L"Bo", 3, 0, 120, 0);
    wcscpy(bo->secondName, L"Egil");
    bo->memberValue = 0x12345;
    // The expected date goes through the same formatter as the tip, so the check does not depend
    // on how dates are written.
    const std::wstring date(ConstTimeFormatDateShort(OsTimeFromDayMinute(0x12345), true));
    TextWordArray offline;
    TextBufferEncodeId(&offline, 493);
    // A null pointer in lines marks a line that the tip leaves out. The storage passed along with
    // it stays alive through all three calls.
    const CodedString* lines[GUILD_TIP_LINES];
    TextWordArray storage[GUILD_TIP_LINES];
    GuildMemberTipLines(*bo, 0, lines, storage);
    EXPECT_EQ(std::wstring(lines[0]), std::wstring(TextEncode(8, {{TEXT_PARAM_STR1, L"Bo"}})));
    EXPECT_EQ(lines[1], nullptr);  // the shown name is the name
    ASSERT_NE(lines[2], nullptr);
    EXPECT_EQ(std::wstring(lines[2]), std::wstring(TextEncode(554, {{TEXT_PARAM_CODED1, date.c_str()}})));
    EXPECT_EQ(std::wstring(lines[3]), std::wstring(TextEncode(555, {{TEXT_PARAM_STR1, L"Egil"}})));
    EXPECT_EQ(lines[4], nullptr);  // no note
    ASSERT_NE(lines[5], nullptr);
    // The record's 120 minutes at time 0 read as 2 hours.
    const std::wstring twoHours(ConstTimeFormatElapsedDesc(TimeUnitCount{TIME_UNIT_HOURS, 2}));
    EXPECT_EQ(std::wstring(lines[5]),
              std::wstring(TextEncode(38395, {{TEXT_PARAM_CODED1, offline.Ptr()}, {TEXT_PARAM_CODED1 + 1, twoHours.c_str()}})));
    // Another shown name and a note; guests show neither note nor state.
    wcscpy(bo->displayName, L"Bo the Bold");
    wcscpy(bo->note, L"Smith");
    // Without a last-seen time the state line switches from text 38395 to 557, which takes the
    // offline text alone.
    bo->statusValue = 0;
    GuildMemberTipLines(*bo, 0, lines, storage);
    EXPECT_EQ(std::wstring(lines[1]), std::wstring(TextEncode(559, {{TEXT_PARAM_STR1, L"Bo"}})));
    ASSERT_NE(lines[4], nullptr);
    EXPECT_EQ(std::wstring(lines[4]), std::wstring(TextEncode(8, {{TEXT_PARAM_STR1, L"Smith"}})));
    EXPECT_EQ(std::wstring(lines[5]), std::wstring(TextEncode(557, {{TEXT_PARAM_CODED1, offline.Ptr()}})));
    // The note is still set, so its line disappears because of the rank. The date line stays but
    // uses text 553 in place of 554.
    bo->rank = 1;
    GuildMemberTipLines(*bo, 0, lines, storage);
    EXPECT_EQ(std::wstring(lines[2]), std::wstring(TextEncode(553, {{TEXT_PARAM_CODED1, date.c_str()}})));
    EXPECT_EQ(lines[4], nullptr);
    EXPECT_EQ(lines[5], nullptr);
}

// ---------------------------------------------------------------------------
// The alliance page.

TEST_F(GuildRosterRulesTest, AllianceButtonsBySelectionStateLevelRankAndPending) {
    // Short names for the button codes keep the table below readable; the codes also index the
    // shown and enabled arrays.
    enum : uint32_t { R = GUILD_ALLIANCE_BTN_REMOVE, L = GUILD_ALLIANCE_BTN_LEAVE, Q = GUILD_ALLIANCE_BTN_REQUEST,
                      C = GUILD_ALLIANCE_BTN_CANCEL, T = GUILD_ALLIANCE_BTN_TRAVEL };
    struct Case {
        const char* what;
        GuildAllianceView view;
        std::vector<uint32_t> shown;
        std::vector<uint32_t> enabled;
    };
    // {selected, own, state, level, leader, ownRank, pending, requestExists, travelExists}
    const Case cases[] = {
        {"nothing selected", {0, false, 0, 0, true, 5, false, true, true}, {T, R}, {}},
        {"leader at a member guild", {6, false, 2, 40, true, 5, false, false, true}, {T, R}, {T, R}},
        {"leader at a member guild below 40", {6, false, 2, 39, true, 5, false, false, true}, {T, R}, {R}},
        {"leader at an invited guild", {6, false, 1, 50, true, 5, false, false, true}, {T, C}, {C}},
        {"pending", {6, false, 2, 40, true, 5, true, false, true}, {T, R}, {}},
        {"pending on an invited guild", {6, false, 1, 40, true, 5, true, false, true}, {T, C}, {}},
        {"own leading guild", {3, true, 3, 40, true, 5, false, false, true}, {T, L}, {T}},
        {"own member guild as its leader", {3, true, 2, 40, false, 5, false, false, true}, {T, L}, {T, L}},
        {"own guild as officer", {3, true, 2, 40, false, 4, false, false, true}, {T}, {T}},
        {"own guild with the request button", {3, true, 2, 40, false, 5, false, true, true}, {L, Q}, {L, Q}},
        {"own guild, request button, pending", {3, true, 2, 40, false, 5, true, true, true}, {L, Q}, {}},
        {"other guild without the travel button", {6, false, 2, 40, false, 5, false, true, false}, {}, {}},
        {"member leader at another member guild", {6, false, 2, 40, false, 5, false, false, true}, {T}, {T}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const GuildAllianceButtons b = GuildAllianceButtonsGet(c.view);
        std::vector<uint32_t> shown, enabled;
        // This fixed order is the order in which the expected lists must be written: {T, R}
        // matches, {R, T} would not.
        for (uint32_t code : {T, R, L, Q, C}) {
            if (b.shown[code])
                shown.push_back(code);
            if (b.enabled[code])
                enabled.push_back(code);
        }
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(enabled, c.enabled);
    }
}

TEST_F(GuildRosterRulesTest, AllianceViewReadsTheGuildClient) {
    Guild(6, L"Eichenhain", 45);
    uint8_t guid[GUILD_GUID_BYTES] = {3};
    IGuildAddAlliance(3, guid, GUILD_ALLIANCE_LEADING, 0);
    guid[0] = 6;
    IGuildAddAlliance(6, guid, GUILD_ALLIANCE_INVITED, 0);
    Ctx()->playerRank = 5;
    // The second argument is the id of the page's last transaction; 0 means there is none.
    GuildAllianceView v = GuildAllianceViewGet(6, 0, false, true);
    EXPECT_FALSE(v.own);
    EXPECT_EQ(v.state, GUILD_ALLIANCE_INVITED);
    EXPECT_EQ(v.level, 45u);
    // Tells whether the own guild leads the alliance, which is separate from the player's rank:
    // the table above has a rank 5 player with this flag false.
    EXPECT_TRUE(v.leader);
    EXPECT_FALSE(v.pending);
    v = GuildAllianceViewGet(3, 0, false, true);
    EXPECT_TRUE(v.own);
    EXPECT_EQ(v.state, GUILD_ALLIANCE_LEADING);
    // A pending transaction counts until its result.
    const uint32_t id = GuildAllianceStartAction(GUILD_TRANSACTION_CANCEL_ALLIANCE, 6);
    // An id of 0 would read as no transaction, and the pending check below would then prove
    // nothing.
    ASSERT_NE(id, 0u);
    EXPECT_TRUE(GuildAllianceViewGet(6, id, false, true).pending);
    GuildTransactionComplete(id, 0);
    // The page may go on passing the old id, since a finished transaction no longer counts as
    // pending.
    EXPECT_FALSE(GuildAllianceViewGet(6, id, false, true).pending);
    // Message 189 carried the guild's name and kind 0.
    ASSERT_EQ(s_rosterSent.size(), 1u);
    uint32_t word = 0;
    memcpy(&word, s_rosterSent[0].data(), 4);
    EXPECT_EQ(word, 189u);
    EXPECT_EQ(s_rosterSent[0][8], 'E');
    // The name takes a fixed 32 characters of two bytes after the 8 bytes of message and cookie,
    // so the kind stands at offset 72.
    memcpy(&word, s_rosterSent[0].data() + 8 + 2 * 32, 4);
    EXPECT_EQ(word, 0u);
}

TEST_F(GuildRosterRulesTest, AllianceCategoryTitlesStatusLineAndEditor) {
    TextWordArray heading;
    // With one guild or none the title is the bare heading; from two on, as checked below, text
    // 33692 adds the count.
    EXPECT_EQ(std::wstring(GuildAllianceCategoryTitle(3, 1)), std::wstring(TextEncodeId(504)));
    EXPECT_EQ(std::wstring(GuildAllianceCategoryTitle(2, 1)), std::wstring(TextEncodeId(505)));
    EXPECT_EQ(std::wstring(GuildAllianceCategoryTitle(1, 0)), std::wstring(TextEncodeId(506)));
    EXPECT_EQ(std::wstring(GuildAllianceCategoryTitle(2, 2)),
              std::wstring(TextEncode(33692, {{TEXT_PARAM_CODED1, TextBufferEncodeId(&heading, 505)}, {1, 2}})));
    // Status line and editor of the invited guilds.
    Ctx()->playerRank = 4;
    uint8_t guid[GUILD_GUID_BYTES] = {3};
    IGuildAddAlliance(3, guid, GUILD_ALLIANCE_LEADING, 0);
    EXPECT_EQ(GuildAllianceStatusText(), 33164u);
    EXPECT_FALSE(GuildAllianceEditorShown());
    Ctx()->playerRank = 5;
    Ctx()->guilds[3]->level = 19;
    EXPECT_EQ(GuildAllianceStatusText(), 33165u);
    Ctx()->guilds[3]->level = 20;
    EXPECT_EQ(GuildAllianceStatusText(), 33162u);
    EXPECT_FALSE(GuildAllianceEditorShown());
    Ctx()->guilds[3]->faction = 1;
    EXPECT_EQ(GuildAllianceStatusText(), 514u);
    EXPECT_TRUE(GuildAllianceEditorShown());
}

// ---------------------------------------------------------------------------
// The message of the day.

TEST_F(GuildRosterRulesTest, MotdButtonsByRankAndEditing) {
    // Editing makes a difference from rank 4 up: edit is enabled outside editing, cancel and
    // submit during it. At lower ranks the flag changes nothing and the buttons stay hidden.
    const struct {
        int32_t rank;
        bool editing;
        GuildMotdButtons b;
    } cases[] = {
        {3, false, {false, false, false, false}}, {3, true, {false, false, false, false}},
        {4, false, {true, true, false, false}},   {4, true, {true, false, true, true}},
        {5, true, {true, false, true, true}},     {0, false, {false, false, false, false}},
    };
    for (const auto& c : cases) {
        const GuildMotdButtons b = GuildMotdButtonsGet(c.rank, c.editing);
        EXPECT_EQ(b.shown, c.b.shown) << c.rank << c.editing;
        EXPECT_EQ(b.editEnabled, c.b.editEnabled) << c.rank << c.editing;
        EXPECT_EQ(b.cancelEnabled, c.b.cancelEnabled) << c.rank << c.editing;
        EXPECT_EQ(b.submitEnabled, c.b.submitEnabled) << c.rank << c.editing;
    }
    // An empty author and a null one both give the encoded text 0 and not a line with a blank
    // name.
    EXPECT_EQ(std::wstring(GuildMotdAuthorLine(L"")), std::wstring(TextEncodeId(0)));
    EXPECT_EQ(std::wstring(GuildMotdAuthorLine(nullptr)), std::wstring(TextEncodeId(0)));
    EXPECT_EQ(std::wstring(GuildMotdAuthorLine(L"Egil")), std::wstring(TextEncode(579, {{TEXT_PARAM_STR1, L"Egil"}})));
}

}  // namespace
