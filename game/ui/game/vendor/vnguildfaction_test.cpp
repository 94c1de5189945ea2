// The guild faction adjustment page on the root frame with the real guild
// and character clients: status words, panel and button following the
// player's points and guild, the typed name's exact match and message 51 on
// the recording connection.
#include <cstring>
#include <memory>
#include <vector>

#include "base/rtl/prop.h"
#include "engine/controls/ctledit.h"
#include "engine/frame/frame_int.h"
#include "game/char/charsrv.h"
#include "game/guild/guildcli_int.h"
#include "game/ui/game/vendor/vendor_test.h"
#include "game/ui/game/vendor/vnguild.h"

using namespace vendortest;

namespace {

// Fixture that writes guild and character state straight into the clients, so a test has to follow
// a change with the matching broadcast when the page is already open.
class GuildFactionTest : public VendorTest {
protected:
    void SetUp() override {
        VendorTest::SetUp();
        // A fatal failure in the base SetUp merely returns from that function, so without this
        // check the lines below would run on a half-built fixture.
        if (HasFatalFailure())
            return;
        // A fresh guild context replaces the one in the slot, so guilds and membership start out
        // empty here. The resize to 8 makes index 4 valid for Join.
        GuildCliContextDestroy(PropGet(PROP_SLOT_GUILD));
        PropSet(PROP_SLOT_GUILD, GuildCliContextCreate());
        IGuildCliGetContext()->guilds.resize(8);
        Points(0, 0);
    }
    void TearDown() override {
        // The vendor window goes before the base tears down the view that holds it. m_view can
        // still be null here if SetUp stopped early.
        if (const uint32_t window = m_view ? FrameGetChild(m_view, VENDOR_WINDOW_CODE_NPC) : 0)
            FrameDestroy(window);
        VendorTest::TearDown();
    }
    // Makes the player a member of guild 4 by filling three things that must agree: the guild's
    // slot, the own guild index and the own alliance entry. No message is sent, so call it before
    // opening the page.
    static void Join(uint32_t faction) {
        auto g = std::make_unique<GuildClient::Guild>();
        std::memset(g.get(), 0, sizeof(GuildClient::Guild));
        g->index = 4;
        g->faction = faction;
        g->factionPoints = 700;
        wcscpy(g->name, L"Nordwacht");
        IGuildCliGetContext()->guilds[4] = std::move(g);
        IGuildCliGetContext()->ownGuildIndex = 4;
        // The guild's faction is read through its alliance entry.
        auto own = std::make_unique<GuildAllianceEntry>();
        std::memset(own.get(), 0, sizeof(GuildAllianceEntry));
        own->guild = 4;
        IGuildCliGetContext()->ownAlliance = std::move(own);
    }
    // The points of faction 0 (stat 1) and faction 1 (stat 3).
    static void Points(uint32_t faction0, uint32_t faction1) {
        CharCliOnStats(0, faction0, 0, faction1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    }
    // Opens the vendor with a faction offer and returns the frame of its first page, or 0 if no
    // window came up. The checks in here are not fatal, so callers test the result themselves.
    uint32_t OpenPage(uintptr_t faction) {
        Offer offer(CHAR_TRANSACTION_GUILD_ADJUST_FACTION, VT_NPC, 1);
        offer.record.word[0] = faction;
        const auto failure = vhtest::CatchAssertion([&] { GmViewOpenVendor(m_view, offer.Get()); });
        // The streamed text is evaluated only when the expectation fails, so failure is not
        // dereferenced when no assertion was caught.
        EXPECT_FALSE(failure) << failure->expression;
        const uint32_t window = FrameGetChild(m_view, VENDOR_WINDOW_CODE_NPC);
        return window ? CtlPageGetPageFrame(FrameGetChild(window, VENDOR_CHILD_PAGES), 0) : 0;
    }
    // The decoded display name arriving, as the frame system hands it over.
    static void NameArrives(uint32_t page, const wchar_t* name) {
        FrameMsgText text = {1, name};
        IFrameSend(FrameFromId(page), FRAME_MSG_TEXT, &text, nullptr);
    }
    // Setting the text is followed by a changed notification sent by hand, which is what makes the
    // page compare the name again.
    static void Type(uint32_t page, const wchar_t* text) {
        const uint32_t entry =
            FrameGetChild(FrameGetChild(page, VN_FACTION_CHILD_PANEL), VN_FACTION_PANEL_CHILD_ENTRY);
        CtlEditSetText(entry, text);
        FrameNotifyParent(entry, CTL_EDIT_NOTIFY_CHANGED, nullptr, nullptr);
    }
    static bool Shown(uint32_t page, uint32_t code) { return FrameIsVisible(FrameGetChild(page, code)) != 0; }
};

// The order of the rules matters more than the points. With 9000 points a wrong allegiance still
// wins over a missing guild, and a guild of the other faction still blocks. Allegiance 4 counts as
// neither side, so that row goes on to the points: 2499 is few, 2500 to 4999 almost, 5000 ready.
TEST(VnFactionStatusTest, FirstMatchingCaseNamesTheWord) {
    struct Case {
        uint32_t faction;
        bool inGuild;
        uint32_t allegiance, guildFaction, points, word;
    } cases[] = {
        {0, false, 1, 0, 9000, VN_FACTION_WORD_OTHER_ALLEGIANCE},
        {0, false, 4, 0, 9000, VN_FACTION_WORD_NO_GUILD},
        {0, true, 0, 1, 9000, VN_FACTION_WORD_OTHER_GUILD},
        {0, true, 4, 0, 2499, VN_FACTION_WORD_FEW},
        {0, true, 0, 0, 2500, VN_FACTION_WORD_ALMOST},
        {0, true, 0, 0, 4999, VN_FACTION_WORD_ALMOST},
        {0, true, 0, 0, 5000, VN_FACTION_WORD_READY},
        {1, true, 1, 1, 5000, VN_FACTION_WORD_READY},
        {1, true, 0, 1, 5000, VN_FACTION_WORD_OTHER_ALLEGIANCE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VnFactionStatusWord(c.faction, c.inGuild, c.allegiance, c.guildFaction, c.points), c.word)
            << c.faction << " " << c.inGuild << " " << c.allegiance << " " << c.guildFaction << " " << c.points;
    EXPECT_EQ(VnFactionDescWord(1, VN_FACTION_WORD_ALMOST), 31194u);
    EXPECT_EQ(VnFactionDescWord(0, VN_FACTION_WORD_STAT), 1u);
}

// One page is carried through its whole life, so each step relies on the state the previous one
// left behind.
TEST_F(GuildFactionTest, PointsNameAndGuildDecidePanelButtonAndMessage) {
    Join(0);
    // One point short of the 5000 that readiness needs. The heading already shows at this stage,
    // while panel and button wait for the full amount.
    Points(4999, 0);
    const uint32_t page = OpenPage(0);
    ASSERT_TRUE(page);
    EXPECT_EQ(Query(page, VN_FACTION_MSG_GET_STATUS), VN_FACTION_WORD_ALMOST);
    EXPECT_FALSE(Shown(page, VN_FACTION_CHILD_PANEL));
    EXPECT_FALSE(Shown(page, VN_FACTION_CHILD_ADJUST));
    EXPECT_TRUE(Shown(page, VN_FACTION_CHILD_HEADING));

    Points(5000, 0);
    // The parameter is the number of the changed stat, 1 for the points of faction 0. The open
    // page takes up the new total on this broadcast.
    FrameBroadcastMessage(CHAR_MSG_STAT, reinterpret_cast<void*>(1), nullptr);
    EXPECT_EQ(Query(page, VN_FACTION_MSG_GET_STATUS), VN_FACTION_WORD_READY);
    EXPECT_TRUE(Shown(page, VN_FACTION_CHILD_PANEL));
    EXPECT_TRUE(Shown(page, VN_FACTION_CHILD_ADJUST));
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(page, VN_FACTION_CHILD_ADJUST))) << "nothing typed";

    // Nothing can match before the name has arrived.
    Type(page, L"Egil Stark");
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(page, VN_FACTION_CHILD_ADJUST)));
    // The arriving name carries the guild in brackets, yet the typed name without it must match.
    // The button has to react to the arrival itself, as nothing is typed in between.
    NameArrives(page, L"Egil Stark [Nordwacht]");
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(page, VN_FACTION_CHILD_ADJUST))) << "typed before the name came";
    // Another case (the entry keeps what was typed), a suffix, a prefix.
    const wchar_t* wrong[] = {L"EGIL STARK", L"egil stark", L"Egil StarK", L"Egil Stark2", L"Egil Star", L""};
    const uint32_t typedEntry =
        FrameGetChild(FrameGetChild(page, VN_FACTION_CHILD_PANEL), VN_FACTION_PANEL_CHILD_ENTRY);
    for (const wchar_t* name : wrong) {
        Type(page, name);
        // Reading the text back proves that the entry did not change the case or cut the name, so
        // the disabled button is down to the comparison alone.
        wchar_t held[32] = {};
        CtlEditGetText(typedEntry, held, 32);
        EXPECT_STREQ(held, name);
        EXPECT_FALSE(FrameIsEnabled(FrameGetChild(page, VN_FACTION_CHILD_ADJUST))) << "typed: " << name;
    }
    // The last wrong name was empty, so the right one is typed again before sending.
    Type(page, L"Egil Stark");
    ASSERT_TRUE(FrameIsEnabled(FrameGetChild(page, VN_FACTION_CHILD_ADJUST)));

    // Enter in the entry sends the adjustment like the button.
    Sent();
    const uint32_t entry = FrameGetChild(FrameGetChild(page, VN_FACTION_CHILD_PANEL), VN_FACTION_PANEL_CHILD_ENTRY);
    FrameNotifyParent(entry, CTL_EDIT_NOTIFY_ENTER, nullptr, nullptr);
    // Sent hands over what was recorded and empties the record. The call before Enter therefore
    // leaves exactly the one message to count here.
    auto sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], (std::vector<uint32_t>{51, 0, 0, 5000}));
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(page, VN_FACTION_CHILD_ADJUST))) << "pending";
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(page, VN_FACTION_CHILD_PANEL)));
    // While the answer is outstanding a click must not send a second adjustment.
    Click(FrameGetChild(page, VN_FACTION_CHILD_ADJUST));
    EXPECT_TRUE(Sent().empty());
    // A failure notice ends the wait: the error appears and the button comes back without
    // retyping, because the name in the entry still matches.
    Result(CHAR_MSG_DIALOG_NOTICE, CHAR_TRANSACTION_GUILD_ADJUST_FACTION, 2);
    EXPECT_TRUE(FrameGetChild(page, VN_FACTION_CHILD_ERROR));
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(page, VN_FACTION_CHILD_ADJUST)));

    // Leaving the guild hides panel, button and heading.
    IGuildCliGetContext()->ownGuildIndex = 0;
    FrameBroadcastMessage(GUILD_MSG_OWN_LEFT, nullptr, nullptr);
    EXPECT_FALSE(Shown(page, VN_FACTION_CHILD_PANEL));
    EXPECT_FALSE(Shown(page, VN_FACTION_CHILD_ADJUST));
    EXPECT_FALSE(Shown(page, VN_FACTION_CHILD_HEADING));
    // The 5000 points are still there, but the missing guild is decided before the points are
    // looked at.
    EXPECT_EQ(Query(page, VN_FACTION_MSG_GET_STATUS), VN_FACTION_WORD_NO_GUILD);
}

// Join is left out on purpose: the first row of the status table, played through a real page.
TEST_F(GuildFactionTest, OtherAllegianceShowsItsWordEvenWithoutGuild) {
    Points(100, 900);  // leaning to faction 1
    const uint32_t page = OpenPage(0);
    ASSERT_TRUE(page);
    EXPECT_EQ(Query(page, VN_FACTION_MSG_GET_STATUS), VN_FACTION_WORD_OTHER_ALLEGIANCE);
    EXPECT_FALSE(Shown(page, VN_FACTION_CHILD_HEADING));
}

TEST_F(GuildFactionTest, OfferOfNeitherFactionOpensNothing) {
    EXPECT_FALSE(OpenPage(2));
    // OpenPage returns 0 for a missing window and for a missing page alike, so this check makes
    // sure that no empty window stays behind.
    EXPECT_FALSE(FrameGetChild(m_view, VENDOR_WINDOW_CODE_NPC));
}

}  // namespace
