// The guild registration page on the root frame with the real guild, item
// and character clients: the member's notice, the registration form that
// replaces it, the register button's rules and message 52 on the recording
// connection.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/rtl/prop.h"
#include "engine/controls/ctledit.h"
#include "game/guild/guildcli_int.h"
#include "game/ui/game/vendor/vendor_test.h"
#include "game/ui/game/vendor/vnguild.h"
#include "game/ui/uinamecreator.h"

using namespace vendortest;

namespace {

// Drives the page from outside, as a player and the server would, and judges it by its child
// frames, its button and the recorded traffic. SetUp puts an empty guild context in place, Join
// fills it, and OpenPage opens a vendor window and returns the page's frame id, which Type,
// CanRegister and Coded then work on. The tests change client state first and broadcast
// afterwards. The window must be gone before the base fixture is torn down.
class GuildRegisterTest : public VendorTest {
protected:
    void SetUp() override {
        VendorTest::SetUp();
        if (HasFatalFailure())
            return;
        // The context that is already in the slot is destroyed and replaced, so a guild joined in
        // an earlier test cannot show up in the next one.
        GuildCliContextDestroy(PropGet(PROP_SLOT_GUILD));
        PropSet(PROP_SLOT_GUILD, GuildCliContextCreate());
        // Join writes to entry 4, which needs at least five entries to exist.
        IGuildCliGetContext()->guilds.resize(8);
    }
    void TearDown() override {
        if (const uint32_t window = m_view ? FrameGetChild(m_view, VENDOR_WINDOW_CODE) : 0)
            FrameDestroy(window);
        VendorTest::TearDown();
    }
    static void Join(const wchar_t* name) {
        auto g = std::make_unique<GuildClient::Guild>();
        // Every field a test does not set is zero, so only the index and the name describe the
        // guild.
        std::memset(g.get(), 0, sizeof(GuildClient::Guild));
        g->index = 4;
        wcscpy(g->name, name);
        IGuildCliGetContext()->guilds[4] = std::move(g);
        IGuildCliGetContext()->ownGuildIndex = 4;
    }
    // The fee travels in the value of the offer's record. The result is 0 when no window came up,
    // so callers assert on it before they use the page.
    uint32_t OpenPage(uint32_t fee) {
        Offer offer(CHAR_TRANSACTION_GUILD_REGISTER, VT_NPC, 1);
        offer.record.value = fee;
        const auto failure = vhtest::CatchAssertion([&] { GmViewOpenVendor(m_view, offer.Get()); });
        EXPECT_FALSE(failure) << failure->expression;
        const uint32_t window = FrameGetChild(m_view, VENDOR_WINDOW_CODE);
        return window ? CtlPageGetPageFrame(FrameGetChild(window, VENDOR_CHILD_PAGES), 0) : 0;
    }
    static uint32_t Form(uint32_t page) {
        uint32_t form = 0;
        FrameSendMessage(FrameGetChild(page, VN_REGISTER_CHILD_FORM), CTL_VIEW_MSG_GET_PAGE, nullptr, &form);
        return form;
    }
    static void Type(uint32_t page, uint32_t entry, const wchar_t* text) {
        const uint32_t creator = FrameGetChild(Form(page), entry);
        ASSERT_TRUE(creator);
        const uint32_t edit = FrameGetChild(creator, UI_NAME_CREATOR_CHILD_EDIT);
        // Setting the text from code is followed by a notification sent by hand, so that the
        // edit's parent hears of the change.
        const auto failure = vhtest::CatchAssertion([&] {
            CtlEditSetText(edit, text);
            FrameNotifyParent(edit, 6, nullptr, nullptr);
        });
        ASSERT_FALSE(failure) << failure->expression;
    }
    static bool CanRegister(uint32_t page) {
        return FrameIsEnabled(FrameGetChild(page, VN_REGISTER_CHILD_REGISTER));
    }
    static std::wstring Coded(uint32_t text) {
        TArray<wchar_t> coded;
        CtlTextGetCodedText(text, &coded);
        return coded.Count() ? std::wstring(coded.Ptr(), coded.Count()) : std::wstring();
    }
};

TEST_F(GuildRegisterTest, MemberSeesTheGuildNameUntilLeavingBringsTheForm) {
    Join(L"Nordwacht");
    const uint32_t page = OpenPage(100);
    ASSERT_TRUE(page);
    EXPECT_EQ(Query(page, VN_REGISTER_MSG_GET_MODE), VN_REGISTER_MODE_MEMBER);
    const uint32_t help = FrameGetChild(page, VN_REGISTER_CHILD_HELP);
    ASSERT_TRUE(help);
    EXPECT_NE(Coded(help).find(L"Nordwacht"), std::wstring::npos);
    EXPECT_TRUE(FrameGetChild(page, VN_REGISTER_CHILD_EXIT));
    EXPECT_FALSE(FrameGetChild(page, VN_REGISTER_CHILD_REGISTER));
    EXPECT_FALSE(FrameGetChild(page, VN_REGISTER_CHILD_FORM));

    // The broadcast carries no data, so the context must already say that there is no guild when
    // the page reacts.
    IGuildCliGetContext()->ownGuildIndex = 0;
    FrameBroadcastMessage(GUILD_MSG_OWN_LEFT, nullptr, nullptr);
    EXPECT_EQ(Query(page, VN_REGISTER_MSG_GET_MODE), VN_REGISTER_MODE_REGISTER);
    EXPECT_FALSE(FrameGetChild(page, VN_REGISTER_CHILD_HELP));
    EXPECT_TRUE(Form(page));
    EXPECT_TRUE(FrameGetChild(page, VN_REGISTER_CHILD_REGISTER));
    EXPECT_FALSE(CanRegister(page)) << "nothing typed";

    // The guild arriving while registering closes the window.
    Join(L"Nordwacht");
    FrameBroadcastMessage(GUILD_MSG_OWN_SET, nullptr, nullptr);
    EXPECT_FALSE(FrameGetChild(m_view, VENDOR_WINDOW_CODE));
}

TEST_F(GuildRegisterTest, RegisterFollowsFeeEntriesAndPendingRequest) {
    Gold(99);
    const uint32_t page = OpenPage(100);
    ASSERT_TRUE(page);
    Type(page, VN_NAME_FORM_CHILD_NAME, L"Iron Wolves");
    Type(page, VN_NAME_FORM_CHILD_TAG, L"IW");
    uint32_t valid = 0;
    FrameSendMessage(Form(page), VN_NAME_FORM_MSG_IS_VALID, nullptr, &valid);
    ASSERT_EQ(valid, 1u) << "a valid guild name and tag";
    EXPECT_FALSE(CanRegister(page)) << "99 gold below a fee of 100";
    // Moves from one below the fee to exactly the fee: equal gold is enough. The button is checked
    // only after the gold broadcast.
    Gold(100);
    FrameBroadcastMessage(ITEM_UI_GOLD, nullptr, nullptr);
    EXPECT_TRUE(CanRegister(page));
    Type(page, VN_NAME_FORM_CHILD_TAG, L"");
    EXPECT_FALSE(CanRegister(page)) << "an empty tag";
    Type(page, VN_NAME_FORM_CHILD_TAG, L"IW");
    ASSERT_TRUE(CanRegister(page));

    // Empties the record of whatever was sent so far, so the count below covers the click alone.
    Sent();
    Click(FrameGetChild(page, VN_REGISTER_CHILD_REGISTER));
    auto sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    // One word for the id, one for the gold and 38 characters of two bytes, which are 76 bytes or
    // 19 words, make 21.
    ASSERT_EQ(sent[0].size(), 21u) << "id, gold, 32 and 6 wide characters";
    EXPECT_EQ(sent[0][0], 52u);
    EXPECT_EQ(sent[0][1], 100u);
    wchar_t fields[38] = {};
    std::memcpy(fields, &sent[0][2], sizeof(fields));
    EXPECT_EQ(std::wstring(fields), L"Iron Wolves");
    EXPECT_EQ(std::wstring(fields + 32), L"IW");
    EXPECT_FALSE(CanRegister(page)) << "from the press until a result";
    Click(FrameGetChild(page, VN_REGISTER_CHILD_REGISTER));
    EXPECT_TRUE(Sent().empty());

    // A refusal keeps the page open, shows the error box and frees the button, so the same entries
    // can be sent again.
    Result(CHAR_MSG_DIALOG_NOTICE, CHAR_TRANSACTION_GUILD_REGISTER, VN_REGISTER_ERROR_NAME);
    EXPECT_TRUE(CanRegister(page));
    const uint32_t box = FrameGetChild(page, VN_REGISTER_CHILD_ERROR);
    ASSERT_TRUE(box);
    Click(FrameGetChild(page, VN_REGISTER_CHILD_REGISTER));
    ASSERT_EQ(Sent().size(), 1u);
    Result(CHAR_MSG_DIALOG_CLOSE, CHAR_TRANSACTION_GUILD_REGISTER);
    EXPECT_FALSE(FrameGetChild(m_view, VENDOR_WINDOW_CODE)) << "success closes the window";
}

}  // namespace
