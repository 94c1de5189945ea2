// The guild window's frames under the UI's root on a recording device: the
// content follows the guild data and the own guild, the navigation header's
// travel button, the page kept between openings, and results routed to the
// transactions' error box.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "base/rtl/prop.h"
#include "game/guild/guildcli.h"
#include "game/guild/guildcli_int.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlpage.h"
#include "game/mission/missioncli_int.h"
#include "game/ui/game/guild/guild.h"
#include "game/ui/game/guild/guild_int.h"
#include "game/ui/uiroot_fixture_test.h"

namespace {

::testing::Environment* const s_guildFrameArchive =
    ::testing::AddGlobalTestEnvironment(new vhtest::DefaultArchiveEnvironment(L"vh_guild_frame_archive"));

std::vector<uint32_t> s_guildFramePosted;

class GuildFrameTest : public UiRootFrameTest {
protected:
    void SetUp() override {
        UiRootFrameTest::SetUp();
        s_guildFramePosted.clear();
        // The guild client's messages go out through the frames' broadcast.
        GuildCliServices services = {};
        services.sendData = [](unsigned, const void*) {};
        services.characterName = [] { return L"Egil"; };
        GuildCliSetTestHooks(&services);
        GuildUiHooks ui = {};
        ui.broadcast = [](uint32_t code, void*) { s_guildFramePosted.push_back(code); };
        GuildUiSetTestHooks(&ui);
        GuildCliContextDestroy(PropGet(PROP_SLOT_GUILD));
        PropSet(PROP_SLOT_GUILD, GuildCliContextCreate());
        if (!PropGet(PROP_SLOT_MISSION))
            PropSet(PROP_SLOT_MISSION, MissionCliContextCreate());
        GuildContextCreate();
        m_window = FrameCreate(m_root, 0, 40, GuildProc, nullptr, nullptr);
    }
    void TearDown() override {
        if (m_window)
            FrameDestroy(m_window);
        GuildContextDestroy();
        GuildUiSetTestHooks(nullptr);
        GuildCliSetTestHooks(nullptr);
        UiRootFrameTest::TearDown();
    }
    void OwnGuild(uint32_t level) {
        GuildCliContext* ctx = IGuildCliGetContext();
        ctx->guilds.resize(4);
        ctx->guilds[3] = std::make_unique<GuildClient::Guild>();
        GuildClient::Guild* g = ctx->guilds[3].get();
        memset(g, 0, sizeof(*g));
        g->index = 3;
        g->level = level;
        g->valueD = GUILD_VALUE_D_NONE;
        ctx->ownGuildIndex = 3;
    }
    uint32_t Content() const { return FrameGetChild(m_window, GUILD_CHILD_CONTENT); }
    // The navigation frame has the pages as child 3; the invitations frame
    // has an invitation list there.
    bool ShowsPages() const {
        int32_t selected = -1;
        FrameSendMessage(FrameGetChild(Content(), 3), CTL_PAGE_MSG_GET_SELECTED, nullptr, &selected);
        return selected >= 0;
    }

    uint32_t m_window = 0;
};

TEST_F(GuildFrameTest, ContentFollowsTheGuildData) {
    EXPECT_EQ(Content(), 0u);  // not ready: empty
    IGuildCliGetContext()->connected = 1;
    FrameBroadcastMessage(GUILD_MSG_CONNECTED, nullptr, nullptr);
    ASSERT_NE(Content(), 0u);
    EXPECT_FALSE(ShowsPages());  // no guild: the invitations frame

    OwnGuild(40);
    FrameBroadcastMessage(GUILD_MSG_OWN_SET, nullptr, nullptr);
    ASSERT_TRUE(ShowsPages());
    const uint32_t travel = FrameGetChild(Content(), 2);
    ASSERT_NE(travel, 0u);
    EXPECT_TRUE(FrameIsShown(travel));
    // The click sends the travel and disables the button.
    FrameNotifyParent(travel, CTL_BTN_NOTIFY_CLICKED, nullptr, nullptr);
    EXPECT_EQ(s_guildFramePosted, std::vector<uint32_t>{UI_MSG_TRAVEL_GUILD});
    EXPECT_FALSE(FrameIsEnabled(travel));
    // Level 39 hides it.
    const uint32_t level[2] = {3, 39};
    FrameBroadcastMessage(GUILD_MSG_LEVEL, const_cast<uint32_t*>(level), nullptr);
    EXPECT_FALSE(FrameIsShown(travel));

    // Leaving the guild puts the invitations frame in at once.
    IGuildCliGetContext()->ownGuildIndex = 0;
    FrameBroadcastMessage(GUILD_MSG_OWN_LEFT, nullptr, nullptr);
    ASSERT_NE(Content(), 0u);
    EXPECT_FALSE(ShowsPages());
}

TEST_F(GuildFrameTest, PageSelectedLastComesBackOnReopening) {
    IGuildCliGetContext()->connected = 1;
    OwnGuild(40);
    FrameBroadcastMessage(GUILD_MSG_CONNECTED, nullptr, nullptr);
    uint32_t pages = FrameGetChild(Content(), 3);
    ASSERT_NE(pages, 0u);
    int32_t selected = -1;
    FrameSendMessage(pages, CTL_PAGE_MSG_GET_SELECTED, nullptr, &selected);
    EXPECT_EQ(selected, 0);
    // A tab click (the control's notification) is kept.
    FrameNotifyParent(pages, CTL_PAGE_NOTIFY_SELECTED, reinterpret_cast<void*>((uintptr_t)GUILD_PAGE_ALLIANCE),
                      nullptr);
    EXPECT_EQ(GuildContextGet()->selectedPage, GUILD_PAGE_ALLIANCE);
    FrameDestroy(m_window);
    m_window = FrameCreate(m_root, 0, 40, GuildProc, nullptr, nullptr);
    pages = FrameGetChild(Content(), 3);
    ASSERT_NE(pages, 0u);
    FrameSendMessage(pages, CTL_PAGE_MSG_GET_SELECTED, nullptr, &selected);
    EXPECT_EQ(selected, (int32_t)GUILD_PAGE_ALLIANCE);
    // The game view's reset forgets it.
    GuildContextReset();
    EXPECT_EQ(GuildContextGet()->selectedPage, 0u);
}

TEST_F(GuildFrameTest, InvitationAcceptStaysDisabledWhilePendingAndWorksAfterAFailure) {
    GuildCliContext* ctx = IGuildCliGetContext();
    ctx->connected = 1;
    auto invite = std::make_unique<GuildInvite>();
    memset(invite.get(), 0, sizeof(GuildInvite));
    invite->kind = GUILD_INVITE_MEMBER;
    wcscpy(invite->guildName, L"Halle");
    GuildInvite* raw = invite.get();
    raw->id = ctx->invites.Take(std::move(invite));
    FrameBroadcastMessage(GUILD_MSG_CONNECTED, nullptr, nullptr);
    const uint32_t list = FrameGetChild(Content(), 2);  // the invitations to join
    ASSERT_NE(list, 0u);
    const uint32_t row = FrameGetChild(list, GUILD_LIST_ROW_CODE_BASE + raw->id);
    ASSERT_NE(row, 0u);
    const uint32_t accept = FrameGetChild(list, 2);
    const uint32_t decline = FrameGetChild(list, 3);
    EXPECT_FALSE(FrameIsEnabled(accept));  // nothing selected
    FrameNotifyParent(row, 7, nullptr, nullptr);
    EXPECT_TRUE(FrameIsEnabled(accept));
    EXPECT_TRUE(FrameIsEnabled(decline));
    FrameNotifyParent(accept, CTL_BTN_NOTIFY_CLICKED, nullptr, nullptr);
    const uint32_t pending = FrameGetUserData(row);
    ASSERT_NE(pending, 0u);
    EXPECT_TRUE(GuildTransactionIsPending(pending));
    EXPECT_FALSE(FrameIsEnabled(accept));
    EXPECT_FALSE(FrameIsEnabled(decline));
    // The server refuses: the row is free again and the error box shows.
    const uint32_t failure[2] = {pending, 30};
    FrameBroadcastMessage(GUILD_MSG_RESULT, const_cast<uint32_t*>(failure), nullptr);
    EXPECT_EQ(FrameGetUserData(row), 0u);
    EXPECT_TRUE(FrameIsEnabled(accept));
    EXPECT_NE(FrameGetChild(m_window, GUILD_CHILD_ERROR), 0u);
    // A removed invitation takes its row along.
    uint32_t id = raw->id;
    FrameBroadcastMessage(GUILD_MSG_INVITE_REMOVED, &id, nullptr);
    EXPECT_EQ(FrameGetChild(list, GUILD_LIST_ROW_CODE_BASE + id), 0u);
    EXPECT_FALSE(FrameIsEnabled(accept));
}

TEST_F(GuildFrameTest, GuestInvitationRowShowsItsTimeLeft) {
    GuildCliContext* ctx = IGuildCliGetContext();
    ctx->connected = 1;
    auto invite = std::make_unique<GuildInvite>();
    memset(invite.get(), 0, sizeof(GuildInvite));
    invite->kind = GUILD_INVITE_GUEST;
    invite->valueB = 60;  // 420 minutes left: 7 hours
    invite->arrivalMs = IGuildCliServices().nowMs();
    GuildInvite* raw = invite.get();
    raw->id = ctx->invites.Take(std::move(invite));
    FrameBroadcastMessage(GUILD_MSG_CONNECTED, nullptr, nullptr);
    const uint32_t list = FrameGetChild(Content(), 3);  // the guest invitations
    const uint32_t row = FrameGetChild(list, GUILD_LIST_ROW_CODE_BASE + raw->id);
    ASSERT_NE(row, 0u);
    TArray<wchar_t> text;
    CtlTextGetCodedText(FrameGetChild(row, 2), &text);
    EXPECT_EQ(std::wstring(text.Ptr()), std::wstring(TextEncode(519, {{TEXT_PARAM_NUM1, 7u}})));
    // The member invitations' list does not list it.
    EXPECT_EQ(FrameGetChild(FrameGetChild(Content(), 2), GUILD_LIST_ROW_CODE_BASE + raw->id), 0u);
}

TEST_F(GuildFrameTest, ResultsReachTheTransactionsAndOpenTheErrorBox) {
    IGuildCliGetContext()->playerRank = 4;
    const GuildTransactionOperand named = {L"Bo", 0};
    EXPECT_EQ(FrameGetChild(m_window, GUILD_CHILD_ERROR), 0u);
    // The refusal comes back through the frames' broadcast to the window.
    EXPECT_EQ(GuildTransactionStart(GUILD_TRANSACTION_MAKE_LEADER, &named, L"Bo"), 0u);
    EXPECT_NE(FrameGetChild(m_window, GUILD_CHILD_ERROR), 0u);
    // A result for no pending transaction changes nothing.
    const uint32_t unknown[2] = {777, 25};
    FrameBroadcastMessage(GUILD_MSG_RESULT, const_cast<uint32_t*>(unknown), nullptr);
}

}  // namespace
