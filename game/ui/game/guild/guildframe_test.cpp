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

    uint32_t m_window = 0;
};

TEST_F(GuildFrameTest, ContentFollowsTheGuildData) {
    EXPECT_EQ(Content(), 0u);  // not ready: empty
    IGuildCliGetContext()->connected = 1;
    FrameBroadcastMessage(GUILD_MSG_CONNECTED, nullptr, nullptr);
    ASSERT_NE(Content(), 0u);
    EXPECT_EQ(FrameGetChild(Content(), 2), 0u);  // no guild: the invitations frame

    OwnGuild(40);
    FrameBroadcastMessage(GUILD_MSG_OWN_SET, nullptr, nullptr);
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
    EXPECT_EQ(FrameGetChild(Content(), 2), 0u);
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
