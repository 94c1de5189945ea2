// The guild window's rules over the real guild and mission clients: the
// context, the travel button and its click, the status line, the guest
// invitation's time left, the invitation list's buttons, accepting and
// declining, and the invite editor's gold check.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/rtl/prop.h"
#include "game/const/constchar.h"
#include "game/const/constmission.h"
#include "game/guild/guildcli.h"
#include "game/guild/guildcli_int.h"
#include "game/item/itemcli.h"
#include "game/mission/missioncli_int.h"
#include "game/ui/game/guild/guild.h"
#include "game/ui/game/guild/guild_int.h"
#include "game/ui/game/guild/guild_test.h"
#include "game/ui/uigame.h"
#include "testsupport/missionseam.h"

namespace {

// One broadcast caught by the UI hooks. The key is filled for UI_MSG_TRAVEL_GUILD alone and stays
// empty for other codes, so a test can tell a keyed travel from a plain one.
struct GuildWndPosted {
    uint32_t code;
    std::vector<uint8_t> key;
};
std::vector<GuildWndPosted> s_guildWndPosted;
// A reference to the vector that guildtest owns, not a copy: clearing it here empties the same
// list the tests read sent packets from.
std::vector<std::vector<uint8_t>>& s_guildWndSent = guildtest::Sent();
std::vector<std::wstring> s_guildWndErrors;

// Stands in for the UI's outlets, in the member order of GuildUiHooks. Error texts and broadcasts
// are recorded; the other two calls are swallowed so that no real window is needed.
const GuildUiHooks s_guildWndUiHooks = {
    [](uint32_t, const CodedString*) {},
    [](uint32_t, const CodedString* text) { s_guildWndErrors.push_back(text); },
    [](uint32_t) {},
    [](uint32_t code, void* param) {
        // The key bytes are copied out at once because GuildTravelBroadcast passes a pointer to an
        // array on its own stack, which is gone when the test looks at the record.
        GuildWndPosted p{code, {}};
        if (code == UI_MSG_TRAVEL_GUILD) {
            const uint8_t* key = static_cast<const uint8_t*>(param);
            p.key.assign(key, key + GUILD_GUID_BYTES);
        }
        s_guildWndPosted.push_back(p);
    },
};

// A map of the mission table whose row matches.
template <class Pred>
uint32_t GuildWndFindMap(Pred pred) {
    // Takes the first matching row, so tests depend on the table's content only through the
    // predicate. Without a match the result is MISSIONS, one past the last valid map, which the
    // range assertion in OnMap rejects.
    for (uint32_t map = 0; map < MISSIONS; ++map) {
        if (pred(*ConstMissionGet(map)))
            return map;
    }
    return MISSIONS;
}

// Gives each test fresh guild and mission contexts in the real property slots, with the outgoing
// packets and UI calls redirected to vectors. The helpers below then write the state directly into
// those contexts.
class GuildWndTest : public testing::Test {
protected:
    // The recorders are emptied and the hooks installed before any context is built. The contexts
    // are not destroyed in TearDown, so the ones left in the slots by an earlier test are
    // destroyed here before their slots are overwritten. The transaction manager comes last.
    void SetUp() override {
        s_guildWndPosted.clear();
        s_guildWndSent.clear();
        s_guildWndErrors.clear();
        GuildCliSetTestHooks(guildtest::CliHooks());
        GuildUiSetTestHooks(&s_guildWndUiHooks);
        GuildCliContextDestroy(PropGet(PROP_SLOT_GUILD));
        PropSet(PROP_SLOT_GUILD, GuildCliContextCreate());
        MissionCliContextDestroy(PropGet(PROP_SLOT_MISSION));
        PropSet(PROP_SLOT_MISSION, MissionCliContextCreate());
        MissionSeamReset();
        GuildTransactionMgrCreate(1);
    }
    // Runs the setup backwards: the transaction manager goes while the hooks are still installed,
    // and the hooks are removed last. The two contexts stay in their slots for the next SetUp to
    // destroy.
    void TearDown() override {
        GuildTransactionMgrDestroy();
        MissionSeamReset();
        GuildUiSetTestHooks(nullptr);
        GuildCliSetTestHooks(nullptr);
    }
    // The own guild at index 3 with its record.
    GuildClient::Guild* OwnGuild(uint32_t level) {
        GuildCliContext* ctx = IGuildCliGetContext();
        // Resizing a fresh, empty table to 4 leaves the entries 0 to 2 null, so the guild at index
        // 3 is the only record, and code that mistook position 0 for the own guild would find
        // nothing.
        ctx->guilds.resize(4);
        ctx->guilds[3] = std::make_unique<GuildClient::Guild>();
        GuildClient::Guild* g = ctx->guilds[3].get();
        memset(g, 0, sizeof(*g));
        g->index = 3;
        g->level = level;
        // Zero is a real territory value (the status line test expects text 2576 for it), so the
        // zeroed record needs the explicit none value here.
        g->valueD = GUILD_VALUE_D_NONE;
        ctx->ownGuildIndex = 3;
        for (uint32_t k = 0; k < GUILD_GUID_BYTES; ++k)
            ctx->ownGuildGuid[k] = (uint8_t)(0x40 + k);
        return g;
    }
    // Puts the player on a map, or lets an observer watch it. For an observer the current map is
    // deliberately one outside region 1 while the played map is the requested one, so the result
    // shows which of the two GuildTravelWorld reads.
    void OnMap(uint32_t map, bool observer = false) {
        // A fatal assertion leaves only this helper, not the calling test; the test goes on with
        // the previous map but is already marked as failed.
        ASSERT_LT(map, MISSIONS);
        MissionSeamState* state = MissionSeamGet();
        state->connected = true;
        state->observer = observer;
        state->map = 0;
        state->mapId = observer ? GuildWndFindMap([](const MissionClientData& r) { return r.region != 1; }) : map;
        state->playedMapId = map;
        MissionSeamApply();
    }
    // Stores an invite in the context's table and returns the id under which GuildCliGetInvite
    // finds it. Fields not set here are zero, the guild key included.
    uint32_t AddInvite(uint32_t kind, uint32_t elapsedMinutes = 0, uint32_t arrivalMs = 0) {
        auto invite = std::make_unique<GuildInvite>();
        memset(invite.get(), 0, sizeof(GuildInvite));
        invite->kind = kind;
        invite->valueB = elapsedMinutes;
        invite->arrivalMs = arrivalMs;
        wcscpy(invite->guildName, L"Halle");
        // The raw pointer is taken before the move, because the unique_ptr is empty afterwards and
        // the id that Take hands out must still be written into the record.
        GuildInvite* raw = invite.get();
        raw->id = IGuildCliGetContext()->invites.Take(std::move(invite));
        return raw->id;
    }
};

TEST_F(GuildWndTest, ContextKeepsThePageUntilReset) {
    GuildContextCreate();
    GuildContextGet()->selectedPage = GUILD_PAGE_ALLIANCE;
    GuildContextGet()->memberCollapsed = 0x6;
    EXPECT_EQ(GuildContextGet()->selectedPage, GUILD_PAGE_ALLIANCE);
    GuildContextReset();
    EXPECT_EQ(GuildContextGet()->selectedPage, 0u);
    EXPECT_EQ(GuildContextGet()->memberCollapsed, 0u);
    GuildContextDestroy();
}

// The level under test is the argument of GuildTravelButtonShown, not the level of the record. 39
// against 40 pins the lower bound as inclusive, and region 1 hides the button even when the level
// suffices.
TEST_F(GuildWndTest, TravelButtonNeedsLevelFortyOutsideWorldOne) {
    OwnGuild(40);
    const uint32_t worldOne = GuildWndFindMap([](const MissionClientData& r) { return r.region == 1; });
    const uint32_t other = GuildWndFindMap([](const MissionClientData& r) { return r.region != 1; });
    OnMap(other);
    EXPECT_FALSE(GuildTravelButtonShown(39));
    EXPECT_TRUE(GuildTravelButtonShown(40));
    OnMap(worldOne);
    EXPECT_FALSE(GuildTravelButtonShown(40));
    // An observer looks at the map played.
    OnMap(worldOne, true);
    EXPECT_FALSE(GuildTravelButtonShown(40));
    OnMap(other, true);
    EXPECT_TRUE(GuildTravelButtonShown(40));
}

// Checks that the button's text and its click agree on the same rule. On a type 4 map with flags 0
// the text is 512 and the broadcast carries no key; setting GUILD_FLAG_4 on the same map brings
// back text 511 and the keyed broadcast.
TEST_F(GuildWndTest, TravelClickSendsTheKeyUnlessPlainOnMapTypeFour) {
    GuildClient::Guild* g = OwnGuild(40);
    const uint32_t typeFour = GuildWndFindMap([](const MissionClientData& r) { return r.type == 4; });
    const uint32_t other = GuildWndFindMap([](const MissionClientData& r) { return r.type != 4; });
    std::vector<uint8_t> key(GUILD_GUID_BYTES);
    for (uint32_t k = 0; k < GUILD_GUID_BYTES; ++k)
        key[k] = (uint8_t)(0x40 + k);
    struct Row {
        uint32_t map;
        uint32_t flags;
        uint32_t code;
        uint32_t text;
    } rows[] = {
        {other, 0, UI_MSG_TRAVEL_GUILD, 511},
        {typeFour, 0, UI_MSG_TRAVEL_GUILD_PLAIN, 512},
        {typeFour, GUILD_FLAG_4, UI_MSG_TRAVEL_GUILD, 511},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.map);
        OnMap(row.map);
        g->flags = row.flags;
        // Emptied for each row, so that the size check below counts this row's broadcast alone.
        s_guildWndPosted.clear();
        EXPECT_EQ(GuildTravelButtonText(), row.text);
        GuildTravelBroadcast();
        ASSERT_EQ(s_guildWndPosted.size(), 1u);
        EXPECT_EQ(s_guildWndPosted[0].code, row.code);
        EXPECT_EQ(s_guildWndPosted[0].key, row.code == UI_MSG_TRAVEL_GUILD ? key : std::vector<uint8_t>{});
    }
    // The settled codes are not the cinematic's.
    EXPECT_NE(UI_MSG_TRAVEL_GUILD, 0x10000077u);
    EXPECT_NE(UI_MSG_TRAVEL_GUILD_PLAIN, 0x10000079u);
}

// Rebuilds the expected line from literal text and parameter ids instead of the named constants,
// so a changed constant shows up as a difference. Parameters 1 to 3 are numbers, 10 to 12 the
// nested texts for region, number and faction.
TEST_F(GuildWndTest, StatusLineParameters) {
    GuildClient::Guild* g = OwnGuild(40);
    g->valueA = 6;
    g->valueB = 11;
    g->valueC = 13;
    g->factionPoints = 250;
    auto alliance = std::make_unique<GuildAllianceEntry>();
    memset(alliance.get(), 0, sizeof(GuildAllianceEntry));
    alliance->guild = 3;
    IGuildCliGetContext()->ownAlliance = std::move(alliance);
    // The rows cover the fallbacks along with the plain cases: factions 4 and 9 both give text
    // 537, a valueA of 0 gives 537 in place of the number, and regions -2 and 7 lie outside the
    // run 0 to 6 yet still have texts of their own.
    const struct {
        uint32_t faction;
        int32_t region;
        uint32_t valueA;
        uint32_t regionText;
    } rows[] = {
        {0, 0, 6, 2576}, {1, 1, 0, 2580}, {2, 2, 6, 2578}, {3, 3, 6, 2581}, {4, 4, 6, 2579},
        {9, 5, 6, 2577}, {4, 6, 6, 2577}, {0, -2, 6, 2575}, {0, 7, 6, 100298},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.faction << " " << row.region);
        g->faction = row.faction;
        // The record holds the region unsigned, so -2 is stored as 0xFFFFFFFE;
        // GuildStatusLineEncode casts it back to signed before it looks up the text.
        g->valueD = (uint32_t)row.region;
        g->valueA = row.valueA;
        uint32_t faction = 0, points = 0;
        GuildCliGetFaction(&faction, &points);
        // Confirms that the client hands out the raw faction, 9 included. The limit to values
        // below 4 is therefore the status line's own work and not the getter's.
        ASSERT_EQ(faction, row.faction);
        const std::wstring factionText =
            faction < 4 ? TextEncodeId(ConstCharGetFactionText(faction)) : TextEncodeId(537);
        const std::wstring number = row.valueA ? TextEncode(4, {{TEXT_PARAM_NUM1, row.valueA}}) : TextEncodeId(537);
        const std::wstring regionText = TextEncodeId(row.regionText);
        const std::wstring expected = TextEncode(31242, {{1u, 11u},
                                                         {2u, points},
                                                         {3u, 13u},
                                                         {10u, regionText.c_str()},
                                                         {11u, number.c_str()},
                                                         {12u, factionText.c_str()}});
        EXPECT_EQ(std::wstring(GuildStatusLineEncode()), expected);
    }
}

// The time left is 480 minutes less valueB less the whole minutes since arrival, and never below
// 0. With valueB 479 one minute is left at arrival, and 60000 ms later none. Text 520 shows
// minutes and text 519 hours: a valueB of 60 leaves 420 minutes, shown as 7 hours.
TEST_F(GuildWndTest, GuestInvitationTimeLeft) {
    GuildInvite invite = {};
    invite.kind = GUILD_INVITE_GUEST;
    invite.valueB = 479;
    invite.arrivalMs = 1000;
    EXPECT_EQ(std::wstring(GuildInviteTimeLeftText(invite, 1000)), std::wstring(TextEncode(520, {{1u, 1u}})));
    EXPECT_EQ(std::wstring(GuildInviteTimeLeftText(invite, 61000)), std::wstring(TextEncode(520, {{1u, 0u}})));
    EXPECT_EQ(GuildInviteMinutesLeft(invite, 1000 + 3600000), 0u);
    invite.valueB = 60;
    EXPECT_EQ(std::wstring(GuildInviteTimeLeftText(invite, 1000)), std::wstring(TextEncode(519, {{1u, 7u}})));
    invite.valueB = 419;  // 61 minutes: 2 hours rounded up
    EXPECT_EQ(std::wstring(GuildInviteTimeLeftText(invite, 1000)), std::wstring(TextEncode(519, {{1u, 2u}})));
    // Plain unsigned subtraction would turn 480 - 0xFFFFFFFF into 481 minutes, so the result has
    // to be clamped to 0 before it can wrap.
    invite.valueB = 0xFFFFFFFF;  // a server value past the day
    EXPECT_EQ(GuildInviteMinutesLeft(invite, 1000), 0u);
    // The clock wraps past the arrival stamp.
    invite.valueB = 0;
    // The stamp lies 60000 ms before the wrap and the clock reads 60000 after it. The unsigned
    // difference is 120000 ms, two minutes, which leaves 480 - 2 = 478.
    invite.arrivalMs = 0xFFFFFFFF - 59999;
    EXPECT_EQ(GuildInviteMinutesLeft(invite, 60000), 478u);
}

// Shown and enabled are separate rules. Kind, rank and map decide which buttons appear, and the
// form name follows from that. Selection and pending work only disable: a pending row (7) blocks
// both buttons, a pending accept (9) blocks accept but leaves decline usable.
TEST_F(GuildWndTest, InvitationListButtons) {
    const uint32_t worldOne = GuildWndFindMap([](const MissionClientData& r) { return r.region == 1; });
    const uint32_t other = GuildWndFindMap([](const MissionClientData& r) { return r.region != 1; });
    const struct {
        uint32_t kind;
        int32_t rank;
        uint32_t map;
        bool selected;
        uint32_t rowPending;
        uint32_t acceptId;
        bool acceptShown, acceptEnabled, declineShown, declineEnabled;
        const char* form;
    } rows[] = {
        {0, 5, other, true, 0, 0, true, true, true, true, "GuildInvitationList-AcceptDecline"},
        {0, 4, other, true, 0, 0, false, false, false, false, "GuildInvitationList"},
        {1, 4, other, true, 0, 0, true, true, false, false, "GuildInvitationList-Accept"},
        {1, 4, worldOne, true, 0, 0, false, false, false, false, "GuildInvitationList"},
        {2, 0, other, true, 0, 0, true, true, true, true, "GuildInvitationList-AcceptDecline"},
        {2, 0, other, false, 0, 0, true, false, true, false, "GuildInvitationList-AcceptDecline"},
        {2, 0, other, true, 7, 0, true, false, true, false, "GuildInvitationList-AcceptDecline"},
        {2, 0, other, true, 0, 9, true, false, true, true, "GuildInvitationList-AcceptDecline"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.kind << " rank " << row.rank);
        // The rank is not an argument of GuildInvitationButtonsGet, so each row writes it into the
        // context before the call.
        IGuildCliGetContext()->playerRank = row.rank;
        OnMap(row.map);
        const GuildInvitationButtons b = GuildInvitationButtonsGet(row.kind, row.selected, row.rowPending, row.acceptId);
        EXPECT_EQ(b.acceptShown, row.acceptShown);
        EXPECT_EQ(b.acceptEnabled, row.acceptEnabled);
        EXPECT_EQ(b.declineShown, row.declineShown);
        EXPECT_EQ(b.declineEnabled, row.declineEnabled);
        EXPECT_STREQ(b.form, row.form);
    }
}

// Each started transaction sends a packet whose first word is the message code, 180 for accept and
// 181 for decline, and whose second word is the returned transaction id. An id of 0 means that no
// transaction was started.
TEST_F(GuildWndTest, AcceptAndDeclineStartTheirTransactionsOrTravel) {
    const uint32_t member = AddInvite(GUILD_INVITE_MEMBER);
    const uint32_t guest = AddInvite(GUILD_INVITE_GUEST);
    const GuildInvite& memberInvite = *GuildCliGetInvite(member);
    const GuildInvite& guestInvite = *GuildCliGetInvite(guest);
    const uint32_t accept = GuildInvitationAccept(memberInvite, GuildInviteFlag(memberInvite));
    ASSERT_NE(accept, 0u);
    ASSERT_EQ(s_guildWndSent.size(), 1u);
    uint32_t words[2];
    memcpy(words, s_guildWndSent[0].data(), 8);
    EXPECT_EQ(words[0], 180u);
    EXPECT_EQ(words[1], accept);
    const uint32_t decline = GuildInvitationDecline(guestInvite);
    memcpy(words, s_guildWndSent[1].data(), 8);
    EXPECT_EQ(words[0], 181u);
    EXPECT_EQ(words[1], decline);
    // A failure frees the row for another try: the id is no longer pending.
    GuildTransactionComplete(accept, 30);
    EXPECT_FALSE(GuildTransactionIsPending(accept));
    EXPECT_TRUE(GuildTransactionIsPending(decline));
    // Flag 1 travels to the inviting guild with its key and starts nothing.
    s_guildWndSent.clear();
    // Works on a copy, since the stored invite is reached through a const reference. The byte 0x99
    // differs from the zeroed key of the stored invite, which proves that the broadcast used the
    // key of the invite passed in.
    GuildInvite flagged = guestInvite;
    flagged.guid[0] = 0x99;
    EXPECT_EQ(GuildInvitationAccept(flagged, 1), 0u);
    EXPECT_TRUE(s_guildWndSent.empty());
    ASSERT_EQ(s_guildWndPosted.size(), 1u);
    EXPECT_EQ(s_guildWndPosted[0].code, UI_MSG_TRAVEL_GUILD);
    EXPECT_EQ(s_guildWndPosted[0].key[0], 0x99);
}

// The check compares the gold with the price of the type and returns either a refusal or a
// confirmation text through the last argument. It sends nothing itself; only GuildInviteSend
// starts a transaction.
TEST_F(GuildWndTest, InviteEditorChecksGoldBeforeItStarts) {
    IGuildCliGetContext()->playerRank = 5;
    const CodedString* text = nullptr;
    // 999 gold for the alliance invite: 1 missing, nothing started.
    EXPECT_EQ(GuildInviteCheck(GUILD_INVITE_TYPE_GUILD, 999, L"Nordwind", &text), GUILD_INVITE_STEP_NO_GOLD);
    // Held in a wstring so that the pointer given to TextEncode stays valid, whatever buffer the
    // formatted gold came from.
    const std::wstring missing = ItemCliFormatGold(1, false);
    EXPECT_EQ(std::wstring(text), std::wstring(TextEncode(28231, {{10u, missing.c_str()}, {8u, L"Nordwind"}})));
    EXPECT_TRUE(s_guildWndSent.empty());
    EXPECT_EQ(GuildInviteCheck(GUILD_INVITE_TYPE_GUILD, 1000, L"Nordwind", &text), GUILD_INVITE_STEP_CONFIRM);
    const std::wstring cost = ItemCliFormatGold(1000, false);
    EXPECT_EQ(std::wstring(text), std::wstring(TextEncode(523, {{10u, cost.c_str()}, {8u, L"Nordwind"}})));
    EXPECT_EQ(GuildInviteCheck(GUILD_INVITE_TYPE_GUEST, 99, L"Bo", &text), GUILD_INVITE_STEP_NO_GOLD);
    EXPECT_EQ(GuildInviteCheck(GUILD_INVITE_TYPE_MEMBER, 100, L"Bo", &text), GUILD_INVITE_STEP_CONFIRM);
    // Sending cuts the name to the type's length and starts its transaction.
    const std::wstring longName(40, L'n');
    const uint32_t id = GuildInviteSend(GUILD_INVITE_TYPE_MEMBER, longName.c_str());
    ASSERT_NE(id, 0u);
    ASSERT_EQ(s_guildWndSent.size(), 1u);
    const std::vector<uint8_t>& sent = s_guildWndSent[0];
    uint32_t words[2];
    memcpy(words, sent.data(), 8);
    EXPECT_EQ(words[0], 179u);
    EXPECT_EQ(words[1], id);
    // The name follows the two header words with two bytes per character. Character 19 is still an
    // n and character 20 is zero, so the 40 characters were cut to 20.
    EXPECT_EQ(sent[8 + 2 * 19], 'n');
    EXPECT_EQ(sent[8 + 2 * 20], 0);
    uint32_t kind = 0;
    // The name field has a fixed 64 bytes whatever the length of the name, so the word after it
    // sits at 8 + 64 = 72.
    memcpy(&kind, sent.data() + 8 + 64, 4);
    EXPECT_EQ(kind, 1u);
}

}  // namespace
