// The vendor window on a real game connection against the test server
// (tools/peers/gcpeer.py, script 64 of tools/peers/vendorscripts.py), which
// offers a merchant's goods, decodes each purchase field by field and
// answers with success and then failure, and ends with hostile offers;
// scripts 65, 90 and 95 check a craft, a collect and a guild service
// purchase the same way.
// CTest's game_ui_game_vendor_live runs it through tools/peers/withpeers.py,
// which passes the server's port as VH_PEER_GC.
#include <vector>

#include "engine/controls/ctledit.h"
#include "engine/controls/ctllist.h"
#include "engine/controls/ctlpage.h"
#include "engine/dialog/dlgmsg.h"
#include "game/char/charagent.h"
#include "game/const/constitem.h"
#include "game/char/charcli.h"
#include "game/char/charcli_int.h"
#include "game/char/charmsg_int.h"
#include "game/item/itemcli.h"
#include "game/item/itemmsg.h"
#include "game/mission/missioncli_int.h"
#include "game/net/cli/gcgamelive_test.h"
#include "game/ui/game/vendor/vendor_int.h"
#include "game/ui/uierror.h"
#include "game/ui/uiroot_fixture_test.h"
#include "testsupport/charagentsim.h"
#include "testsupport/missionseam.h"

namespace {

::testing::Environment* const s_vendorLiveArchive =
    ::testing::AddGlobalTestEnvironment(new vhtest::DefaultArchiveEnvironment(L"vh_vendorlive_archive"));

constexpr uint32_t VN_LIVE_SCRIPT = 64;
constexpr uint32_t VN_LIVE_CRAFT_SCRIPT = 65;
constexpr uint32_t VN_LIVE_COLLECT_SCRIPT = 90;
constexpr uint32_t VN_LIVE_GUILD_SCRIPT = 95;
constexpr uint32_t VN_LIVE_REWARD = 532;
// As tools/peers/vendorscripts.py names them.
constexpr uint32_t VN_LIVE_MAP = 0x4D4150, VN_LIVE_SOLD = 0x534F4C44, VN_LIVE_FAILED = 0x4641494C;
constexpr uint32_t VN_LIVE_DONE = 0x444F4E45;
constexpr uint32_t VN_LIVE_PLAYER = 3, VN_LIVE_AGENT = 10, VN_LIVE_NPC = 30, VN_LIVE_TEAM = 2;
constexpr uint32_t VN_LIVE_SWORD = 501;

std::vector<uint32_t> s_vnLiveSounds;
uint32_t s_vnLiveView;
uint32_t s_vnLiveOffers;

// The character client's posts reach the frames; the clock is the
// simulation's.
const CharEnvHooks VN_LIVE_ENV = {
    [](uint32_t msgId, const void* payload, unsigned bytes, uintptr_t value) {
        FrameBroadcastMessage(msgId, bytes ? const_cast<void*>(payload) : reinterpret_cast<void*>(value), nullptr);
    },
    []() { return vhtest::CharAgentSimFake::Current()->now; },
};

// Stands for the game view: opens the vendor window on each offer.
int VnLiveViewProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == CHAR_MSG_DIALOG) {
        ++s_vnLiveOffers;
        GmViewOpenVendor(hdr->frameId, static_cast<const VendorTabDesc*>(param));
        return 0;
    }
    return FrameDefProc(hdr, param, out);
}

class VendorLiveTest : public gctest::GameLiveTest, protected UiRootFrames {
protected:
    static void TearDownTestSuite() {
        GcGameUnregister();
        ICharMsgRegister();
        IItemMsgRegister();
    }
    const char* CtestName() const override { return "game_ui_game_vendor_live"; }
    void SetUpClient() override {
        StartFrames();
        static const VnTestHooks hooks = {[](uint32_t fileId) { s_vnLiveSounds.push_back(fileId); }, nullptr};
        VnSetTestHooks(&hooks);
        s_vnLiveSounds.clear();
        s_vnLiveOffers = 0;
        s_vnLiveView = FrameCreate(0, 0, 40, VnLiveViewProc, nullptr, nullptr);
        FrameRegisterBroadcast(s_vnLiveView, CHAR_MSG_DIALOG);
    }
    void TearDownClient() override {
        delete m_player;
        m_player = nullptr;
        VnSetTestHooks(nullptr);
        ItemCliReset();
        CharCliContextReset();
        StopFrames(m_context->Get());
        ForgetHooks();
    }
    // The controlled character the server named, so that requests go out.
    void Control() {
        CharCliContext* context = ICharCliGetContext();
        context->playerId = VN_LIVE_PLAYER;
        context->playerTeamToken = VN_LIVE_TEAM;
        vhtest::CharAgentSimFake::Current()->agents[VN_LIVE_AGENT].teamToken = VN_LIVE_TEAM;
        m_player = new CharCliChar(VN_LIVE_AGENT, CHAR_CLASS_PLAYER_BASE + VN_LIVE_PLAYER);
        m_player->OnNotify(CharCliCharNotify{CHAR_NOTIFY_CREATE, VN_LIVE_AGENT, 0});
    }
    static std::wstring ErrorText(uint32_t box) {
        const uint32_t view = FrameGetChild(FrameGetChild(box, UI_ERROR_CHILD_DIALOG), DLG_MSG_CHILD_VIEW);
        TArray<wchar_t> coded;
        CtlTextMlGetCodedText(CtlViewGetPage(view), &coded);
        return coded.Count() ? coded.Ptr() : L"";
    }
    // Buys twice, then takes the hostile offers.
    void Trade();
    CharCliChar* m_player = nullptr;
};

void VendorLiveTest::Trade() {
    ASSERT_TRUE(FrameIsValid(s_vnLiveView));
    ASSERT_EQ(Find(GC_CODE_GAME_CLOSED), nullptr);
    Control();
    ASSERT_EQ(ICharCliGetContext()->playerControlledChar, m_player);
    ASSERT_EQ(ItemCliGetGold(), 1000u);

    const uint32_t window = FrameGetChild(s_vnLiveView, VENDOR_WINDOW_CODE);
    ASSERT_TRUE(window);
    const uint32_t page = CtlPageGetPageFrame(FrameGetChild(window, VENDOR_CHILD_PAGES), 0);
    ASSERT_TRUE(page) << s_vnLiveOffers << " offers";
    ASSERT_TRUE(FrameHasClass(page, VnBuyProc));
    const uint32_t detail = FrameGetChild(page, VN_BUY_CHILD_DETAIL);
    const uint32_t buy = FrameGetChild(page, VN_BUY_CHILD_BUY);
    // The list chose its first row.
    uint32_t item = 0;
    FrameSendMessage(detail, VN_ITEM_MSG_GET_ITEM, nullptr, &item);
    ASSERT_EQ(item, VN_LIVE_SWORD);
    const uint32_t edit = FrameGetChild(FrameGetChild(detail, VN_BUY_ROW_QUANTITY), VN_QUANTITY_CHILD_EDIT);
    CtlEditSetText(edit, L"3");
    FrameNotifyParent(edit, CTL_EDIT_NOTIFY_CHANGED, nullptr, nullptr);
    FrameSendMessage(buy, CTL_BTN_MSG_CLICK, nullptr, nullptr);
    // While the request is out a second click sends nothing: the server
    // would answer it WRONG.
    FrameSendMessage(buy, CTL_BTN_MSG_CLICK, nullptr, nullptr);
    ASSERT_TRUE(WaitFor([&] { return Answered(VN_LIVE_SOLD); }));
    EXPECT_EQ(s_vnLiveSounds, std::vector<uint32_t>{VN_SOUND_BUY});
    EXPECT_TRUE(FrameIsEnabled(buy));

    CtlEditSetText(edit, L"2");
    FrameNotifyParent(edit, CTL_EDIT_NOTIFY_CHANGED, nullptr, nullptr);
    FrameSendMessage(buy, CTL_BTN_MSG_CLICK, nullptr, nullptr);
    ASSERT_TRUE(WaitFor([&] { return Answered(VN_LIVE_FAILED); }));
    const uint32_t box = FrameGetChild(page, VN_BUY_CHILD_ERROR);
    ASSERT_TRUE(box);
    EXPECT_EQ(ErrorText(box), std::wstring(TextEncodeId(1055)));
    EXPECT_EQ(s_vnLiveSounds.size(), 1u);
    // The failure let the button go: one more purchase, of one.
    EXPECT_TRUE(FrameIsEnabled(buy));
    CtlEditSetText(edit, L"1");
    FrameNotifyParent(edit, CTL_EDIT_NOTIFY_CHANGED, nullptr, nullptr);
    FrameSendMessage(buy, CTL_BTN_MSG_CLICK, nullptr, nullptr);

    // The hostile offers: nothing reaches an assertion.
    ASSERT_TRUE(WaitFor([&] { return Answered(VN_LIVE_DONE); }));
    ASSERT_EQ(Find(GC_CODE_GAME_CLOSED), nullptr);
    // A fresh offer of another NPC came, then four buy offers; the kinds
    // without a page opened nothing.
    const uint32_t last = FrameGetChild(s_vnLiveView, VENDOR_WINDOW_CODE);
    ASSERT_TRUE(last);
    EXPECT_NE(last, window);
    const uint32_t pages = FrameGetChild(last, VENDOR_CHILD_PAGES);
    int32_t count = 0;
    while (const uint32_t page = CtlPageGetPageFrame(pages, count)) {
        EXPECT_TRUE(FrameHasClass(page, VnBuyProc)) << count;
        ++count;
    }
    EXPECT_EQ(count, 4);
    EXPECT_EQ(s_vnLiveOffers, 8u);

    std::vector<std::pair<uint32_t, std::string>> checked;
    for (const Answer& a : Answers()) {
        if (a.a == 75)
            checked.push_back({a.a, a.text});
    }
    EXPECT_EQ(checked, (std::vector<std::pair<uint32_t, std::string>>{{75, "OK"}, {75, "OK"}, {75, "OK"}}));
}

TEST_F(VendorLiveTest, BuyingFromTheServersMerchant) {
    vhtest::CharAgentSimFake sim;
    CharCliSetEnvHooks(&VN_LIVE_ENV);
    MissionSeamReset();
    MissionSeamGet()->map = MISSION_CLI_MAP_GAME;
    MissionSeamApply();
    IMissionCliGetContext()->playerId = VN_LIVE_PLAYER;

    const auto entry = vhtest::CatchAssertion([&] {
        Play(VN_LIVE_SCRIPT, 0, 0);
        EXPECT_TRUE(WaitFor([&] { return Answered(VN_LIVE_MAP); }));
    });
    ASSERT_FALSE(entry) << entry->expression << " at " << entry->path << ":" << entry->line;
    const auto failure = vhtest::CatchAssertion([&] { Trade(); });
    EXPECT_FALSE(failure) << failure->expression << " at " << failure->path << ":" << failure->line;
    MissionSeamReset();
}

// The crafter of script 65: formula 1 (100 gold, 5 units of element 9 each)
// as the test's rule row; the server reads which stacks the craft of two
// hands over.
const ItemFormulaMaterial VN_LIVE_MATERIAL = {9, 5};
const ItemFormulaData VN_LIVE_FORMULA = {0, 100, 0, 1, &VN_LIVE_MATERIAL};

TEST_F(VendorLiveTest, CraftingAtTheServersCrafter) {
    vhtest::CharAgentSimFake sim;
    CharCliSetEnvHooks(&VN_LIVE_ENV);
    static const VnTestHooks hooks = {[](uint32_t fileId) { s_vnLiveSounds.push_back(fileId); },
                                      [](uint32_t) { return &VN_LIVE_FORMULA; }};
    VnSetTestHooks(&hooks);
    MissionSeamReset();
    MissionSeamGet()->map = MISSION_CLI_MAP_GAME;
    MissionSeamApply();
    IMissionCliGetContext()->playerId = VN_LIVE_PLAYER;
    const auto failure = vhtest::CatchAssertion([&] {
        Play(VN_LIVE_CRAFT_SCRIPT, 0, 0);
        EXPECT_TRUE(WaitFor([&] { return Answered(VN_LIVE_MAP); }));
        Control();
        const uint32_t window = FrameGetChild(s_vnLiveView, VENDOR_WINDOW_CODE);
        ASSERT_TRUE(window);
        const uint32_t page = CtlPageGetPageFrame(FrameGetChild(window, VENDOR_CHILD_PAGES), 0);
        ASSERT_TRUE(FrameHasClass(page, VnCraftProc));
        const uint32_t detail = FrameGetChild(page, VN_CRAFT_CHILD_DETAIL);
        const uint32_t quantity = FrameGetChild(detail, VN_CRAFT_ROW_QUANTITY);
        FrameSendMessage(quantity, VN_QUANTITY_MSG_SET_VALUE, reinterpret_cast<void*>(uintptr_t{2}), nullptr);
        FrameSendMessage(FrameGetChild(page, VN_CRAFT_CHILD_CRAFT), CTL_BTN_MSG_CLICK, nullptr, nullptr);
        EXPECT_TRUE(WaitFor([&] { return Answered(VN_LIVE_DONE); }));
    });
    EXPECT_FALSE(failure) << failure->expression << " at " << failure->path << ":" << failure->line;
    std::vector<std::pair<uint32_t, std::string>> checked;
    for (const Answer& a : Answers()) {
        if (a.a == 75)
            checked.push_back({a.a, a.text});
    }
    EXPECT_EQ(checked, (std::vector<std::pair<uint32_t, std::string>>{{75, "OK"}}));
    EXPECT_EQ(s_vnLiveSounds, std::vector<uint32_t>{VN_SOUND_CRAFT});
    MissionSeamReset();
}

// The collector of script 90: the server holds the trophy stacks and reads
// which ones the collect hands over, with their quantities.
TEST_F(VendorLiveTest, CollectingAtTheServersCollector) {
    vhtest::CharAgentSimFake sim;
    CharCliSetEnvHooks(&VN_LIVE_ENV);
    MissionSeamReset();
    MissionSeamGet()->map = MISSION_CLI_MAP_GAME;
    MissionSeamApply();
    IMissionCliGetContext()->playerId = VN_LIVE_PLAYER;
    const auto failure = vhtest::CatchAssertion([&] {
        Play(VN_LIVE_COLLECT_SCRIPT, 0, 0);
        EXPECT_TRUE(WaitFor([&] { return Answered(VN_LIVE_MAP); }));
        Control();
        const uint32_t window = FrameGetChild(s_vnLiveView, VENDOR_WINDOW_CODE);
        ASSERT_TRUE(window);
        const uint32_t page = CtlPageGetPageFrame(FrameGetChild(window, VENDOR_CHILD_PAGES), 0);
        ASSERT_TRUE(FrameHasClass(page, VnCollectProc));
        CtlFrameListSelectItem(FrameGetChild(page, VN_COLLECT_CHILD_LIST), VN_LIVE_REWARD);
        const uint32_t collect = FrameGetChild(page, VN_COLLECT_CHILD_COLLECT);
        ASSERT_TRUE(FrameIsEnabled(collect));
        FrameSendMessage(collect, CTL_BTN_MSG_CLICK, nullptr, nullptr);
        EXPECT_TRUE(WaitFor([&] { return Answered(VN_LIVE_DONE); }));
    });
    EXPECT_FALSE(failure) << failure->expression << " at " << failure->path << ":" << failure->line;
    std::vector<std::pair<uint32_t, std::string>> checked;
    for (const Answer& a : Answers()) {
        if (a.a == 75)
            checked.push_back({a.a, a.text});
    }
    EXPECT_EQ(checked, (std::vector<std::pair<uint32_t, std::string>>{{75, "OK"}}));
    EXPECT_EQ(s_vnLiveSounds, std::vector<uint32_t>{VN_SOUND_CRAFT});
    MissionSeamReset();
}

// The guild service offer of script 95: the server reads the purchase
// (message 50) and answers with success.
TEST_F(VendorLiveTest, BuyingAGuildServiceFromTheServer) {
    vhtest::CharAgentSimFake sim;
    CharCliSetEnvHooks(&VN_LIVE_ENV);
    MissionSeamReset();
    MissionSeamGet()->map = MISSION_CLI_MAP_GAME;
    MissionSeamApply();
    IMissionCliGetContext()->playerId = VN_LIVE_PLAYER;
    const auto failure = vhtest::CatchAssertion([&] {
        Play(VN_LIVE_GUILD_SCRIPT, 0, 0);
        EXPECT_TRUE(WaitFor([&] { return Answered(VN_LIVE_MAP); }));
        Control();
        const uint32_t window = FrameGetChild(s_vnLiveView, VENDOR_WINDOW_CODE);
        ASSERT_TRUE(window);
        const uint32_t page = CtlPageGetPageFrame(FrameGetChild(window, VENDOR_CHILD_PAGES), 0);
        ASSERT_TRUE(FrameHasClass(page, VnGuildAddServiceProc));
        const uint32_t list = FrameGetChild(page, VN_GUILD_SERVICE_CHILD_LIST);
        const uint32_t buy = FrameGetChild(page, VN_GUILD_SERVICE_CHILD_BUY);
        CtlFrameListSelectItem(list, 2);
        EXPECT_FALSE(FrameIsEnabled(buy)) << "owned";
        CtlFrameListSelectItem(list, 1);
        ASSERT_TRUE(FrameIsEnabled(buy));
        FrameSendMessage(buy, CTL_BTN_MSG_CLICK, nullptr, nullptr);
        EXPECT_TRUE(WaitFor([&] { return Answered(VN_LIVE_DONE); }));
        const uint32_t row = CtlFrameListGetItemFrameId(CtlViewGetPage(list), 1);
        EXPECT_TRUE(FrameIsShown(FrameGetChild(row, VN_GUILD_ROW_OWNED)));
    });
    EXPECT_FALSE(failure) << failure->expression << " at " << failure->path << ":" << failure->line;
    std::vector<std::pair<uint32_t, std::string>> checked;
    for (const Answer& a : Answers()) {
        if (a.a == 50)
            checked.push_back({a.a, a.text});
    }
    EXPECT_EQ(checked, (std::vector<std::pair<uint32_t, std::string>>{{50, "OK"}}));
    MissionSeamReset();
}

}  // namespace
