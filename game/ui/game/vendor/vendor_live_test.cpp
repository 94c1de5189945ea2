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
#include "engine/controls/ctl.h"
#include "engine/frame/frame_int.h"
#include "engine/dialog/dlgmsg.h"
#include "game/char/charagent.h"
#include "game/const/constitem.h"
#include "game/char/charcli.h"
#include "game/char/charcli_int.h"
#include "game/char/charmsg_int.h"
#include "game/item/itemcli.h"
#include "game/item/itemmsg.h"
#include "game/mission/missioncli_int.h"
#include "game/guild/guildcli.h"
#include "game/guild/guildcli_int.h"
#include "game/net/cli/gcgamelive_test.h"
#include "game/ui/game/gmdoll.h"
#include "game/ui/game/gmdoll_int.h"
#include "game/ui/game/vendor/vendor_int.h"
#include "game/ui/game/vendor/vnguild.h"
#include "game/ui/uierror.h"
#include "game/ui/uinamecreator.h"
#include "game/ui/uiroot_fixture_test.h"
#include "testsupport/charagentsim.h"
#include "testsupport/missionseam.h"

namespace {

::testing::Environment* const s_vendorLiveArchive =
    ::testing::AddGlobalTestEnvironment(new vhtest::DefaultArchiveEnvironment(L"vh_vendorlive_archive"));

// Script numbers are what the tests hand to Play, one script per test. The server then steers the
// run with coded answers, which the tests await through WaitFor and Answered.
constexpr uint32_t VN_LIVE_SCRIPT = 64;
constexpr uint32_t VN_LIVE_CRAFT_SCRIPT = 65;
constexpr uint32_t VN_LIVE_COLLECT_SCRIPT = 90;
constexpr uint32_t VN_LIVE_GUILD_SCRIPT = 95;
// The collect test picks its reward in the page's list by this item code, not by a row position.
constexpr uint32_t VN_LIVE_REWARD = 532;
// As tools/peers/vendorscripts.py names them.
constexpr uint32_t VN_LIVE_MAP = 0x4D4150, VN_LIVE_SOLD = 0x534F4C44, VN_LIVE_FAILED = 0x4641494C;
// The tests read the collected answers after this marker has come, so the server's checks of the
// client's messages are in by then.
constexpr uint32_t VN_LIVE_DONE = 0x444F4E45;
// The player id goes into both the character context and the mission context, and the team token
// into both the character context and the simulated agent. Control and the tests write the two
// sides by hand, so a change here has to keep them equal.
constexpr uint32_t VN_LIVE_PLAYER = 3, VN_LIVE_AGENT = 10, VN_LIVE_NPC = 30, VN_LIVE_TEAM = 2;
// The item the detail row must already show before the test selects anything.
constexpr uint32_t VN_LIVE_SWORD = 501;

// File ids of the sounds the page asked for, in order, filled by the playSound hook. An exact
// compare with a one-element vector therefore also proves that no second sound was asked for.
std::vector<uint32_t> s_vnLiveSounds;
uint32_t s_vnLiveView;
// Counts the offers that reached the view, including those that open no window.
uint32_t s_vnLiveOffers;

// The character client's posts reach the frames; the clock is the
// simulation's.
const CharEnvHooks VN_LIVE_ENV = {
    [](uint32_t msgId, const void* payload, unsigned bytes, uintptr_t value) {
        // A post carries either a block of bytes or a bare value. With bytes at 0 the value itself
        // travels in the pointer parameter, so a receiver must not dereference it in that case.
        FrameBroadcastMessage(msgId, bytes ? const_cast<void*>(payload) : reinterpret_cast<void*>(value), nullptr);
    },
    []() { return vhtest::CharAgentSimFake::Current()->now; },
};

// Stands for the game view: opens the vendor window on each offer.
int VnLiveViewProc(const FrameMsgHdr* hdr, void* param, void* out) {
    // The count goes up before the window is asked for, so an offer that opens nothing is still
    // counted. Trade relies on this when it expects 8 offers but finds 4 pages.
    if (hdr->msgId == CHAR_MSG_DIALOG) {
        ++s_vnLiveOffers;
        GmViewOpenVendor(hdr->frameId, static_cast<const VendorTabDesc*>(param));
        return 0;
    }
    // Messages other than an offer keep the default frame behaviour.
    return FrameDefProc(hdr, param, out);
}

class VendorLiveTest : public gctest::GameLiveTest, protected UiRootFrames {
protected:
    // Runs after the last test of a suite, and again for the guild fixture, which inherits it. The
    // game's registration is taken away first, then the character, item and guild messages are
    // registered again.
    static void TearDownTestSuite() {
        GcGameUnregister();
        ICharMsgRegister();
        IItemMsgRegister();
        IGuildRegister();
    }
    // Must equal the name under which CTest knows this binary.
    const char* CtestName() const override { return "game_ui_game_vendor_live"; }
    void SetUpClient() override {
        // Frames have to be running before the view can be created below.
        StartFrames();
        // Static, so that the address given to the hooks stays valid after this function returns.
        // The null second entry leaves formulas to the rule table; the craft test installs a set
        // of its own over this one.
        static const VnTestHooks hooks = {[](uint32_t fileId) { s_vnLiveSounds.push_back(fileId); }, nullptr};
        VnSetTestHooks(&hooks);
        // The statics outlive a fixture object, so what the previous test recorded has to be
        // dropped here.
        s_vnLiveSounds.clear();
        s_vnLiveOffers = 0;
        s_vnLiveView = FrameCreate(0, 0, 40, VnLiveViewProc, nullptr, nullptr);
        // VN_LIVE_ENV turns the character client's posts into broadcasts, and this registration
        // brings the offers among them to VnLiveViewProc.
        FrameRegisterBroadcast(s_vnLiveView, CHAR_MSG_DIALOG);
    }
    void TearDownClient() override {
        // The character goes before CharCliContextReset clears the context it was made for. It is
        // null when a test stopped before Control, and deleting null does nothing.
        delete m_player;
        m_player = nullptr;
        VnSetTestHooks(nullptr);
        ItemCliReset();
        GuildCliClear();
        // The guild fixture hands the doll code the address of one of its own members, so the
        // pointer has to be withdrawn before the fixture object dies.
        GmDollSetEnv(nullptr);
        CharCliContextReset();
        StopFrames(m_context->Get());
        ForgetHooks();
    }
    // The controlled character the server named, so that requests go out.
    void Control() {
        // Needs a live CharAgentSimFake, since the agent's team is written into the current one.
        // The tests call this after the server's map marker.
        CharCliContext* context = ICharCliGetContext();
        context->playerId = VN_LIVE_PLAYER;
        context->playerTeamToken = VN_LIVE_TEAM;
        vhtest::CharAgentSimFake::Current()->agents[VN_LIVE_AGENT].teamToken = VN_LIVE_TEAM;
        // The class value carries the player id: the player base plus 3 here. The fixture owns the
        // object until TearDownClient.
        m_player = new CharCliChar(VN_LIVE_AGENT, CHAR_CLASS_PLAYER_BASE + VN_LIVE_PLAYER);
        // Announces the character as created. Trade then expects the context to name it as the
        // controlled character.
        m_player->OnNotify(CharCliCharNotify{CHAR_NOTIFY_CREATE, VN_LIVE_AGENT, 0});
    }
    // Walks from the error box through its dialog and view to the text page and returns the text
    // in its coded form, not as displayed. A box without text gives an empty string. The
    // characters are copied into the result before the array goes away.
    static std::wstring ErrorText(uint32_t box) {
        const uint32_t view = FrameGetChild(FrameGetChild(box, UI_ERROR_CHILD_DIALOG), DLG_MSG_CHILD_VIEW);
        TArray<wchar_t> coded;
        CtlTextMlGetCodedText(CtlViewGetPage(view), &coded);
        return coded.Count() ? coded.Ptr() : L"";
    }
    // Buys twice, then takes the hostile offers.
    void Trade();
    // Null until Control has run.
    CharCliChar* m_player = nullptr;
};

// Three purchases reach the server: 3 pieces answered with success, 2 answered with failure, then
// 1. That is why the list of checks at the end holds three entries although the buy button is
// clicked four times. A failing ASSERT leaves this function at once and skips the later steps.
void VendorLiveTest::Trade() {
    ASSERT_TRUE(FrameIsValid(s_vnLiveView));
    // The server's record of a closed connection must be absent, otherwise the waits below could
    // not be met.
    ASSERT_EQ(Find(GC_CODE_GAME_CLOSED), nullptr);
    Control();
    ASSERT_EQ(ICharCliGetContext()->playerControlledChar, m_player);
    ASSERT_EQ(ItemCliGetGold(), 1000u);

    const uint32_t window = FrameGetChild(s_vnLiveView, VENDOR_WINDOW_CODE);
    ASSERT_TRUE(window);
    // Pages are addressed by position, and 0 is the first tab of the offer.
    const uint32_t page = CtlPageGetPageFrame(FrameGetChild(window, VENDOR_CHILD_PAGES), 0);
    ASSERT_TRUE(page) << s_vnLiveOffers << " offers";
    ASSERT_TRUE(FrameHasClass(page, VnBuyProc));
    const uint32_t detail = FrameGetChild(page, VN_BUY_CHILD_DETAIL);
    const uint32_t buy = FrameGetChild(page, VN_BUY_CHILD_BUY);
    // The list chose its first row.
    uint32_t item = 0;
    // The answer is written through the out pointer. The variable starts at 0, the value of an
    // empty row, so a detail without an item fails the compare.
    FrameSendMessage(detail, VN_ITEM_MSG_GET_ITEM, nullptr, &item);
    ASSERT_EQ(item, VN_LIVE_SWORD);
    const uint32_t edit = FrameGetChild(FrameGetChild(detail, VN_BUY_ROW_QUANTITY), VN_QUANTITY_CHILD_EDIT);
    CtlEditSetText(edit, L"3");
    // The edit's parent is told of the change by hand, as typing would do, so that the quantity is
    // taken over before the click.
    FrameNotifyParent(edit, CTL_EDIT_NOTIFY_CHANGED, nullptr, nullptr);
    FrameSendMessage(buy, CTL_BTN_MSG_CLICK, nullptr, nullptr);
    // While the request is out a second click sends nothing: the server
    // would answer it WRONG.
    FrameSendMessage(buy, CTL_BTN_MSG_CLICK, nullptr, nullptr);
    ASSERT_TRUE(WaitFor([&] { return Answered(VN_LIVE_SOLD); }));
    // One sound for the one success; the doubled click added none.
    EXPECT_EQ(s_vnLiveSounds, std::vector<uint32_t>{VN_SOUND_BUY});
    // The result cleared the page's issued state, so the button can be used again.
    EXPECT_TRUE(FrameIsEnabled(buy));

    CtlEditSetText(edit, L"2");
    FrameNotifyParent(edit, CTL_EDIT_NOTIFY_CHANGED, nullptr, nullptr);
    FrameSendMessage(buy, CTL_BTN_MSG_CLICK, nullptr, nullptr);
    ASSERT_TRUE(WaitFor([&] { return Answered(VN_LIVE_FAILED); }));
    // The page puts its failure message up as a child of its own under this code.
    const uint32_t box = FrameGetChild(page, VN_BUY_CHILD_ERROR);
    ASSERT_TRUE(box);
    // Both sides are coded text, so the compare does not depend on the wording of string 1055.
    EXPECT_EQ(ErrorText(box), std::wstring(TextEncodeId(1055)));
    // Still the one sound of the first purchase: a failure is silent here.
    EXPECT_EQ(s_vnLiveSounds.size(), 1u);
    // The failure let the button go: one more purchase, of one.
    EXPECT_TRUE(FrameIsEnabled(buy));
    // Nothing in between waits for this purchase's own result; the final marker and the third OK
    // below cover it.
    CtlEditSetText(edit, L"1");
    FrameNotifyParent(edit, CTL_EDIT_NOTIFY_CHANGED, nullptr, nullptr);
    FrameSendMessage(buy, CTL_BTN_MSG_CLICK, nullptr, nullptr);

    // The hostile offers: nothing reaches an assertion.
    ASSERT_TRUE(WaitFor([&] { return Answered(VN_LIVE_DONE); }));
    // The connection has to have survived the hostile offers too.
    ASSERT_EQ(Find(GC_CODE_GAME_CLOSED), nullptr);
    // A fresh offer of another NPC came, then four buy offers; the kinds
    // without a page opened nothing.
    const uint32_t last = FrameGetChild(s_vnLiveView, VENDOR_WINDOW_CODE);
    ASSERT_TRUE(last);
    // The window under the same code is now a different frame, so the ids and pages taken from the
    // first one must not be used any more.
    EXPECT_NE(last, window);
    const uint32_t pages = FrameGetChild(last, VENDOR_CHILD_PAGES);
    int32_t count = 0;
    // Counts the tabs by asking for positions 0, 1, 2 and so on until no frame comes back. The
    // page declared here hides the outer one, which belonged to the first window.
    while (const uint32_t page = CtlPageGetPageFrame(pages, count)) {
        EXPECT_TRUE(FrameHasClass(page, VnBuyProc)) << count;
        ++count;
    }
    EXPECT_EQ(count, 4);
    // More offers than pages: the view counts an offer before it knows whether a window will open.
    EXPECT_EQ(s_vnLiveOffers, 8u);

    std::vector<std::pair<uint32_t, std::string>> checked;
    for (const Answer& a : Answers()) {
        // Keeps the server's verdicts on message 75 and passes over its progress markers, which
        // arrive in the same list.
        if (a.a == 75)
            checked.push_back({a.a, a.text});
    }
    // An exact compare, so an extra message from the second click would show up as a fourth entry
    // or as a text other than OK.
    EXPECT_EQ(checked, (std::vector<std::pair<uint32_t, std::string>>{{75, "OK"}, {75, "OK"}, {75, "OK"}}));
}

TEST_F(VendorLiveTest, BuyingFromTheServersMerchant) {
    // The simulation has to exist before posts flow, because the environment hooks read their
    // clock from the current one.
    vhtest::CharAgentSimFake sim;
    CharCliSetEnvHooks(&VN_LIVE_ENV);
    MissionSeamReset();
    MissionSeamGet()->map = MISSION_CLI_MAP_GAME;
    MissionSeamApply();
    // The mission side keeps its own player id; it is set to the same player that Control later
    // puts into the character context.
    IMissionCliGetContext()->playerId = VN_LIVE_PLAYER;

    // CatchAssertion gives back the program assertion that fired inside, or an empty result.
    // Entering the game is caught apart from the trade, so a failure tells which of the two stages
    // broke.
    const auto entry = vhtest::CatchAssertion([&] {
        Play(VN_LIVE_SCRIPT, 0, 0);
        EXPECT_TRUE(WaitFor([&] { return Answered(VN_LIVE_MAP); }));
    });
    // The streamed text is built when the check fails, so the result is dereferenced only if it
    // holds an assertion.
    ASSERT_FALSE(entry) << entry->expression << " at " << entry->path << ":" << entry->line;
    const auto failure = vhtest::CatchAssertion([&] { Trade(); });
    EXPECT_FALSE(failure) << failure->expression << " at " << failure->path << ":" << failure->line;
    MissionSeamReset();
}

// The crafter of script 65: formula 1 (100 gold, 5 units of element 9 each)
// as the test's rule row; the server reads which stacks the craft of two
// hands over.
const ItemFormulaMaterial VN_LIVE_MATERIAL = {9, 5};
// For the craft of two this row asks for 2 x 100 = 200 gold and 2 x 5 = 10 units of element 9. The
// material stands at file scope because the row points to it.
const ItemFormulaData VN_LIVE_FORMULA = {0, 100, 0, 1, &VN_LIVE_MATERIAL};

TEST_F(VendorLiveTest, CraftingAtTheServersCrafter) {
    vhtest::CharAgentSimFake sim;
    CharCliSetEnvHooks(&VN_LIVE_ENV);
    // Takes the place of the fixture's hooks, so it has to record the sounds as well. The formula
    // hook returns the same row for whatever formula number is asked.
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
        // The quantity is set by message, with the number 2 itself in the pointer parameter,
        // instead of through the edit's text as in Trade.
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
    // The craft travels as message 75, like a purchase, and must have gone out exactly once.
    EXPECT_EQ(checked, (std::vector<std::pair<uint32_t, std::string>>{{75, "OK"}}));
    EXPECT_EQ(s_vnLiveSounds, std::vector<uint32_t>{VN_SOUND_CRAFT});
    MissionSeamReset();
}

// The collector of script 90: the server holds the trophy stacks and reads
// which ones the collect hands over, with their quantities.
TEST_F(VendorLiveTest, CollectingAtTheServersCollector) {
    // Same preparation as for the merchant: simulation first, then the hooks that read it, then
    // the map and the player id.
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
        // No row is taken for granted here: the reward is selected by its code, and the button is
        // looked at after that.
        CtlFrameListSelectItem(FrameGetChild(page, VN_COLLECT_CHILD_LIST), VN_LIVE_REWARD);
        const uint32_t collect = FrameGetChild(page, VN_COLLECT_CHILD_COLLECT);
        // A click message is delivered to a disabled button too, so its state is checked
        // separately.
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
    // A collect is confirmed with the same sound as a craft.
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
        // The window is looked up once the map marker has come; a missing one ends the lambda but
        // not the test, so the checks below it still run.
        const uint32_t window = FrameGetChild(s_vnLiveView, VENDOR_WINDOW_CODE);
        ASSERT_TRUE(window);
        const uint32_t page = CtlPageGetPageFrame(FrameGetChild(window, VENDOR_CHILD_PAGES), 0);
        ASSERT_TRUE(FrameHasClass(page, VnGuildAddServiceProc));
        const uint32_t list = FrameGetChild(page, VN_GUILD_SERVICE_CHILD_LIST);
        const uint32_t buy = FrameGetChild(page, VN_GUILD_SERVICE_CHILD_BUY);
        // Service 2 already belongs to the guild, so selecting it must leave the purchase closed.
        // The switch to service 1 then shows that the button follows the selection.
        CtlFrameListSelectItem(list, 2);
        EXPECT_FALSE(FrameIsEnabled(buy)) << "owned";
        CtlFrameListSelectItem(list, 1);
        ASSERT_TRUE(FrameIsEnabled(buy));
        FrameSendMessage(buy, CTL_BTN_MSG_CLICK, nullptr, nullptr);
        EXPECT_TRUE(WaitFor([&] { return Answered(VN_LIVE_DONE); }));
        // Selecting works on the list control itself, while a row's frame is asked of the page
        // inside its view. The bought row must now show its owned mark, which it takes from the
        // server's success.
        const uint32_t row = CtlFrameListGetItemFrameId(CtlViewGetPage(list), 1);
        EXPECT_TRUE(FrameIsShown(FrameGetChild(row, VN_GUILD_ROW_OWNED)));
    });
    EXPECT_FALSE(failure) << failure->expression << " at " << failure->path << ":" << failure->line;
    std::vector<std::pair<uint32_t, std::string>> checked;
    for (const Answer& a : Answers()) {
        // Guild services are bought with message 50, not with the 75 of the other vendor tests.
        if (a.a == 50)
            checked.push_back({a.a, a.text});
    }
    EXPECT_EQ(checked, (std::vector<std::pair<uint32_t, std::string>>{{50, "OK"}}));
    MissionSeamReset();
}

// The guild pages of script 91 (tools/peers/vendorguildscripts.py): a
// registration refused with error 14 and then taken, the new guild's cape
// page storing one changed variant, and the faction adjustment of 5,000
// points; the server decodes messages 52, 54 and 51 from the wire. Script 96
// offers what no page may trust: a faction of 7, an unpayable fee, results
// of kinds and errors that do not exist, and a cape whose variant and emblem
// are out of the pickers' ranges.
constexpr uint32_t VN_GUILD_SCRIPT = 91, VN_GUILD_HOSTILE_SCRIPT = 96;
// As tools/peers/vendorguildscripts.py names them.
constexpr uint32_t VN_GUILD_REGISTER = 0x524547, VN_GUILD_REFUSED = 0x524546, VN_GUILD_CAPE = 0x434150;
// In the hostile script the general done marker comes after the offers, and the end marker follows
// the answer to the cape.
constexpr uint32_t VN_GUILD_FACTION = 0x464143, VN_GUILD_END = 0x454E44;

// Made-up handle values that are merely different from null. The doll functions below hand them
// around and never look behind them.
HComposite const VN_LIVE_COMPOSITE = reinterpret_cast<HComposite>(uintptr_t{0x5100});
HModel const VN_LIVE_MODEL = reinterpret_cast<HModel>(uintptr_t{0x5300});

// Adds to the live fixture a doll environment without real models, helpers that read and work the
// guild pages, and the three stages of the registrar's script. Register, Cape and Faction have to
// run in this order, since each waits for the marker that the stage before it brings about.
class VendorGuildLiveTest : public VendorLiveTest {
protected:
    void SetUpClient() override {
        // The base goes first: it starts the frames and creates the view.
        VendorLiveTest::SetUpClient();
        GuildCliClear();
        // The doll shows a model that is never loaded: the composites are
        // another test's.
        m_dollEnv = IGmDollEnvWithoutComposites();
        // Two results: the model through the pointer and the composite as the return value.
        m_dollEnv.createPlayer = [](uint32_t, uint32_t, uint32_t, HModel* model) {
            *model = VN_LIVE_MODEL;
            return VN_LIVE_COMPOSITE;
        };
        m_dollEnv.getModel = [](HComposite) { return VN_LIVE_MODEL; };
        // A copy is the same handle again, so closing a model has nothing to release.
        m_dollEnv.duplicate = [](HComposite c) { return c; };
        m_dollEnv.closeModel = [](HModel) {};
        // With no model ever loaded, the doll has nothing to pose or draw, and the remaining
        // functions can return fixed values.
        m_dollEnv.isLoaded = [](HModel) { return false; };
        m_dollEnv.hasTransforms = [](HModel) { return false; };
        m_dollEnv.pose = [](HModel) {};
        m_dollEnv.getScale = [](HModel) { return 1.0f; };
        m_dollEnv.setScale = [](HModel, float) {};
        m_dollEnv.getCylinder = [](HModel, uint32_t, float* radius, float* top, float* bottom) {
            *radius = 36;
            *top = 100;
            *bottom = 0;
        };
        m_dollEnv.getBounds = [](HModel, uint32_t, MathVec3*, float*) { return 0; };
        m_dollEnv.getLinkPoint = [](HModel, uint32_t, MathVec3*, MathVec3*) { return false; };
        m_dollEnv.setFade = [](HModel, uint8_t) {};
        m_dollEnv.draw = [](HModel, float, TArray<HGrModel>*) {};
        // The address of a member is handed over; TearDownClient of the base class withdraws it.
        GmDollSetEnv(&m_dollEnv);
    }
    // The page of the vendor window of the given code, or 0.
    static uint32_t Page(uint32_t code) {
        // The code is a parameter because the faction page opens under another window code than
        // the registration and the cape.
        const uint32_t window = FrameGetChild(s_vnLiveView, code);
        return window ? CtlPageGetPageFrame(FrameGetChild(window, VENDOR_CHILD_PAGES), 0) : 0;
    }
    static uint32_t Query(uint32_t frame, uint32_t msg) {
        // Stays 0 when the frame does not answer the message.
        uint32_t value = 0;
        FrameSendMessage(frame, msg, nullptr, &value);
        return value;
    }
    static std::vector<uint32_t> PageCape(uint32_t page) {
        // The buffer must hold VN_CAPE_WORDS words, since the page fills it. It goes in as the
        // message's parameter, not as its out pointer, unlike in Query.
        std::vector<uint32_t> cape(VN_CAPE_WORDS, 0);
        FrameSendMessage(page, VN_TABARD_MSG_GET_CAPE, cape.data(), nullptr);
        return cape;
    }
    static void TypeGuild(uint32_t page, uint32_t entry, const wchar_t* text) {
        uint32_t form = 0;
        // The form sits inside a view, so the view is asked for its page before the name or tag
        // entry can be found in it.
        FrameSendMessage(FrameGetChild(page, VN_REGISTER_CHILD_FORM), CTL_VIEW_MSG_GET_PAGE, nullptr, &form);
        const uint32_t edit = FrameGetChild(FrameGetChild(form, entry), UI_NAME_CREATOR_CHILD_EDIT);
        ASSERT_TRUE(edit);
        CtlEditSetText(edit, text);
        FrameNotifyParent(edit, CTL_EDIT_NOTIFY_CHANGED, nullptr, nullptr);
    }
    // The message goes straight to the button, enabled or not. The tests use this to show that a
    // click during a pending request sends nothing.
    static void Click(uint32_t button) { FrameSendMessage(button, CTL_BTN_MSG_CLICK, nullptr, nullptr); }
    // The server's checks of the client's messages: (message, answer).
    std::vector<std::pair<uint32_t, std::string>> Checked() {
        std::vector<std::pair<uint32_t, std::string>> checked;
        for (const Answer& a : Answers()) {
            // Messages 51, 52 and 54 are the faction, registration and cape requests. The order of
            // arrival is kept, so the compares also check the sequence.
            if (a.a == 51 || a.a == 52 || a.a == 54)
                checked.push_back({a.a, a.text});
        }
        return checked;
    }
    void Start(uint32_t script) {
        // The clock starts at 0 in the simulation that the test body has already created; without
        // one there is nothing to set here.
        vhtest::CharAgentSimFake::Current()->now = 0;
        CharCliSetEnvHooks(&VN_LIVE_ENV);
        MissionSeamReset();
        MissionSeamGet()->map = MISSION_CLI_MAP_GAME;
        MissionSeamApply();
        IMissionCliGetContext()->playerId = VN_LIVE_PLAYER;
        Play(script, 0, 0);
        // An ASSERT leaves Start alone, not the test that called it, which is why the callers ask
        // HasFatalFailure afterwards.
        ASSERT_TRUE(WaitFor([&] { return Answered(VN_LIVE_MAP); }));
        Control();
    }
    void Register();
    void Cape();
    void Faction();
    // A member and not a local, because the doll code holds its address for as long as the test
    // runs.
    GmDollEnv m_dollEnv = {};
};

// Sends two registrations with the same typed data: the first is refused, the second is left under
// way. Its success is awaited by Cape.
void VendorGuildLiveTest::Register() {
    ASSERT_TRUE(WaitFor([&] { return Answered(VN_GUILD_REGISTER); }));
    const uint32_t page = Page(VENDOR_WINDOW_CODE);
    ASSERT_TRUE(page);
    ASSERT_TRUE(FrameHasClass(page, VnGuildRegisterProc));
    EXPECT_EQ(Query(page, VN_REGISTER_MSG_GET_MODE), VN_REGISTER_MODE_REGISTER) << "not in a guild yet";
    const uint32_t button = FrameGetChild(page, VN_REGISTER_CHILD_REGISTER);
    EXPECT_FALSE(FrameIsEnabled(button)) << "nothing typed";
    TypeGuild(page, VN_NAME_FORM_CHILD_NAME, L"Iron Wolves");
    TypeGuild(page, VN_NAME_FORM_CHILD_TAG, L"IW");
    ASSERT_TRUE(FrameIsEnabled(button));
    Click(button);
    // The button closes as soon as the request is out, before any answer.
    EXPECT_FALSE(FrameIsEnabled(button)) << "pending";
    Click(button);  // sends nothing: the server would answer it WRONG

    ASSERT_TRUE(WaitFor([&] { return Answered(VN_GUILD_REFUSED); }));
    EXPECT_TRUE(FrameIsEnabled(button)) << "a refusal lets the player try again";
    const uint32_t box = FrameGetChild(page, VN_REGISTER_CHILD_ERROR);
    ASSERT_TRUE(box);
    const std::wstring error = ErrorText(box);
    EXPECT_NE(error.find(L"Iron Wolves"), std::wstring::npos) << "error 14 names the typed guild name";
    // Nothing is typed again, so this also shows that the refusal kept the name and the tag in the
    // form.
    Click(button);
}

void VendorGuildLiveTest::Cape() {
    ASSERT_TRUE(WaitFor([&] { return Answered(VN_GUILD_CAPE); }));
    // The accepted registration has made the player a member of guild 12.
    EXPECT_EQ(GuildCliGetPlayerGuildId(), 12u);
    const uint32_t page = Page(VENDOR_WINDOW_CODE);
    ASSERT_TRUE(page);
    ASSERT_TRUE(FrameHasClass(page, VnGuildTabardProc)) << "success closed the registration";
    // The word at VN_CAPE_VARIANT is the 9 here, and one step to the right below makes it 10.
    const std::vector<uint32_t> current = {0x12, 0x34, 0x56, 2, 9, 40, 1};
    EXPECT_EQ(PageCape(page), current) << "the editor starts from the guild's cape";
    const uint32_t accept = FrameGetChild(page, VN_TABARD_CHILD_ACCEPT);
    EXPECT_FALSE(FrameIsEnabled(accept)) << "the design equals the cape";
    Click(FrameGetChild(FrameGetChild(page, VN_TABARD_CHILD_PATTERN), VN_PATTERN_CHILD_RIGHT));
    EXPECT_EQ(PageCape(page)[VN_CAPE_VARIANT], 10u);
    ASSERT_TRUE(FrameIsEnabled(accept)) << "the leader with the gold";
    // The stored cape is confirmed later: Faction expects this window to be gone.
    Click(accept);
    EXPECT_FALSE(FrameIsEnabled(accept)) << "pending";
}

void VendorGuildLiveTest::Faction() {
    ASSERT_TRUE(WaitFor([&] { return Answered(VN_GUILD_FACTION); }));
    EXPECT_FALSE(FrameGetChild(s_vnLiveView, VENDOR_WINDOW_CODE)) << "the stored cape closed its window";
    const uint32_t page = Page(VENDOR_WINDOW_CODE_NPC);
    ASSERT_TRUE(page);
    ASSERT_TRUE(FrameHasClass(page, VnGuildAdjustFactionProc));
    // The page must be ready before the name is typed, as the panel with the entry is visible in
    // that state.
    EXPECT_EQ(Query(page, VN_FACTION_MSG_GET_STATUS), VN_FACTION_WORD_READY);
    const uint32_t panel = FrameGetChild(page, VN_FACTION_CHILD_PANEL);
    ASSERT_TRUE(FrameIsVisible(panel));
    // The player's decoded name, as the text service hands it over.
    FrameMsgText name = {1, L"Aldric Vane"};
    // From here on the page knows the name that the entry has to match.
    IFrameSend(FrameFromId(page), FRAME_MSG_TEXT, &name, nullptr);
    const uint32_t entry = FrameGetChild(panel, VN_FACTION_PANEL_CHILD_ENTRY);
    // Differs from the name in its capitals alone. The button has to stay disabled, so the compare
    // is exact.
    CtlEditSetText(entry, L"aldric vane");
    FrameNotifyParent(entry, CTL_EDIT_NOTIFY_CHANGED, nullptr, nullptr);
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(page, VN_FACTION_CHILD_ADJUST))) << "another case";
    CtlEditSetText(entry, L"Aldric Vane");
    FrameNotifyParent(entry, CTL_EDIT_NOTIFY_CHANGED, nullptr, nullptr);
    ASSERT_TRUE(FrameIsEnabled(FrameGetChild(page, VN_FACTION_CHILD_ADJUST)));
    // Sends the adjustment with the Enter key's notification instead of a click, so this way in is
    // covered as well.
    FrameNotifyParent(entry, CTL_EDIT_NOTIFY_ENTER, nullptr, nullptr);
}

TEST_F(VendorGuildLiveTest, RegisteringDressingAndAdjustingAtTheServersRegistrar) {
    vhtest::CharAgentSimFake sim;
    const auto failure = vhtest::CatchAssertion([&] {
        Start(VN_GUILD_SCRIPT);
        // A failed ASSERT inside a called stage returns from that stage only. Without these checks
        // the next one would wait for a marker that cannot come.
        if (HasFatalFailure())
            return;
        ASSERT_EQ(ItemCliGetGold(), 20000u);
        Register();
        if (HasFatalFailure())
            return;
        Cape();
        if (HasFatalFailure())
            return;
        Faction();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(WaitFor([&] { return Answered(VN_LIVE_DONE); }));
    });
    EXPECT_FALSE(failure) << failure->expression << " at " << failure->path << ":" << failure->line;
    ASSERT_EQ(Find(GC_CODE_GAME_CLOSED), nullptr);
    // The refused registration, its repeat, the cape and the faction adjustment, in the order
    // sent. The first 52 is OK too: the check judges the message, not the outcome of the request.
    EXPECT_EQ(Checked(), (std::vector<std::pair<uint32_t, std::string>>{
                             {52, "OK"}, {52, "OK"}, {54, "OK"}, {51, "OK"}}));
    MissionSeamReset();
}

TEST_F(VendorGuildLiveTest, HostileOffersAndAnOutOfRangeCape) {
    vhtest::CharAgentSimFake sim;
    const auto failure = vhtest::CatchAssertion([&] {
        Start(VN_GUILD_HOSTILE_SCRIPT);
        if (HasFatalFailure())
            return;
        // Here the marker means that the offers are through; the cape exchange is still to come.
        ASSERT_TRUE(WaitFor([&] { return Answered(VN_LIVE_DONE); }));
        ASSERT_EQ(Find(GC_CODE_GAME_CLOSED), nullptr);
        // The faction offers of 7 and 255 opened nothing.
        EXPECT_FALSE(FrameGetChild(s_vnLiveView, VENDOR_WINDOW_CODE_NPC));
        const uint32_t page = Page(VENDOR_WINDOW_CODE);
        ASSERT_TRUE(page);
        ASSERT_TRUE(FrameHasClass(page, VnGuildTabardProc));
        // Variant 40 and emblem 173 were brought into range for the pickers;
        // the rest of the guild's cape stays.
        const std::vector<uint32_t> clamped = {0x12, 0x34, 0x56, 8, 0, 0, 1};
        // Out-of-range values fall back to 0, not to the highest allowed one: the variant 40 and
        // the emblem 173 both read 0.
        EXPECT_EQ(PageCape(page), clamped);
        // Starts at a value other than the expected 0, so a picker that does not answer cannot
        // pass.
        uint32_t emblem = 0xFFFFFFFFu;
        FrameSendMessage(FrameGetChild(page, VN_TABARD_CHILD_EMBLEM), VN_EMBLEM_MSG_GET_SELECTION, nullptr, &emblem);
        EXPECT_EQ(emblem, 0u);
        const uint32_t accept = FrameGetChild(page, VN_TABARD_CHILD_ACCEPT);
        // No edit was made: bringing the values into range is enough to make the design differ.
        ASSERT_TRUE(FrameIsEnabled(accept)) << "the design differs from the cape the server holds";
        Click(accept);
        // This marker follows the server's answer to the cape, which carries an error the client
        // does not know.
        ASSERT_TRUE(WaitFor([&] { return Answered(VN_GUILD_END); }));
        EXPECT_TRUE(FrameIsEnabled(accept)) << "an unknown error lets the leader try again";
        EXPECT_TRUE(FrameGetChild(page, 10)) << "the error box";
    });
    EXPECT_FALSE(failure) << failure->expression << " at " << failure->path << ":" << failure->line;
    ASSERT_EQ(Find(GC_CODE_GAME_CLOSED), nullptr);
    // One cape message went out, and the server found it as expected.
    EXPECT_EQ(Checked(), (std::vector<std::pair<uint32_t, std::string>>{{54, "OK"}}));
    MissionSeamReset();
}

}  // namespace
