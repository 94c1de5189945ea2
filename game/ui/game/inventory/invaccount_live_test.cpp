// The storage, auxiliary, salvage and upgrade windows on a real game
// connection against the test server (tools/peers/gcpeer.py, script 78 of
// tools/peers/invstoragescripts.py): storage bags, materials, gold, the
// auxiliary bag, a salvage offer and an upgrade offer arrive from the
// server, and the windows' requests are decoded by the server field by
// field. The test stands in for the game view: it keeps the offers and
// opens the windows with them.
#include <string>
#include <utility>
#include <vector>

#include "engine/controls/ctl.h"
#include "engine/controls/ctllist.h"
#include "engine/controls/ctlpage.h"
#include "engine/dialog/dlgmsg.h"
#include "game/char/charcli.h"
#include "game/char/charcli_int.h"
#include "game/char/charmsg_int.h"
#include "game/net/cli/gcgamelive_test.h"
#include "game/ui/game/gmgoldsplit.h"
#include "game/ui/game/inventory/inv_test.h"
#include "testsupport/charagentsim.h"
#include "testsupport/missionseam.h"

namespace {

// The server script that Play asks for. The ids and amounts below have to agree with what that
// script sends and expects, so change both sides together.
constexpr uint32_t ST_LIVE_SCRIPT = 78;
// As tools/peers/invstoragescripts.py names them.
constexpr uint32_t ST_LIVE_MAP = 0x4D4150, ST_LIVE_DONE = 0x444F4E45;
constexpr uint32_t ST_LIVE_PLAYER = 3, ST_LIVE_AGENT = 10;
// Gold before the deposit and the amount moved. Request 122 carries the resulting totals, not the
// difference, so a deposit of 1000 from 5000 carried and 20000 stored asks for 4000 and 21000.
constexpr uint32_t ST_CARRIED = 5000, ST_STORED = 20000, ST_DEPOSIT = 1000;
constexpr uint32_t ST_STORED_ORE = 71, ST_STORED_ELEMENT = 3, ST_KEPT = 72;
constexpr uint32_t ST_TARGET = 80, ST_KIT = 81, ST_PART_A = 82, ST_PART_B = 83, ST_PART_C = 84;
constexpr uint32_t ST_UPGRADED = 90, ST_COMPONENT = 91, ST_PREVIEW = 92;

const CharEnvHooks ST_LIVE_ENV = {
    [](uint32_t msgId, const void* payload, unsigned bytes, uintptr_t value) {
        // A message without payload bytes carries its value in the pointer itself, so listeners
        // must not dereference it.
        FrameBroadcastMessage(msgId, bytes ? const_cast<void*>(payload) : reinterpret_cast<void*>(value), nullptr);
    },
    []() { return vhtest::CharAgentSimFake::Current()->now; },
};

// The offers as the item client posts them.
std::vector<uint32_t> s_stSalvageOffer;
std::vector<uint32_t> s_stUpgradeOffer;
// Copies the offer words because Salvage and Upgrade read them long after the broadcast is over. A
// message with a null param, or any other message, goes to the default procedure.
int StOfferListenerProc(const FrameMsgHdr* hdr, void* param, void* out) {
    const auto* words = static_cast<const uint32_t*>(param);
    if (hdr->msgId == ITEM_UI_VALUE_354 && words) {
        s_stSalvageOffer.assign(words, words + 5);
        return 1;
    }
    if (hdr->msgId == ITEM_UI_VALUE_360 && words) {
        s_stUpgradeOffer.assign(words, words + 2);
        return 1;
    }
    return FrameDefProc(hdr, param, out);
}

// Fixture that joins a live game connection to a running frame system. Drive runs Storage, Salvage
// and Upgrade in that order, and the order counts because the server's answers are compared as a
// sequence.
class InvStorageLiveTest : public gctest::GameLiveTest, protected UiRootFrames, protected invtest::InvMouse {
protected:
    static void TearDownTestSuite() {
        GcGameUnregister();
        ICharMsgRegister();
        IItemMsgRegister();
    }
    const char* CtestName() const override { return "game_ui_game_inventory_live"; }
    void SetUpClient() override {
        StartFrames();
        InvSetTestHooks(&invtest::IT_HOOKS);
        // The offers live at file scope and outlast a fixture, so a leftover one could satisfy the
        // size checks without anything arriving.
        s_stSalvageOffer.clear();
        s_stUpgradeOffer.clear();
        // The broadcasts need a frame to receive them, so the listener is created after
        // StartFrames and registered for both offer messages.
        const uint32_t listener = FrameCreate(0, 0, 70, StOfferListenerProc, nullptr, nullptr);
        FrameRegisterBroadcast(listener, ITEM_UI_VALUE_354);
        FrameRegisterBroadcast(listener, ITEM_UI_VALUE_360);
    }
    void TearDownClient() override {
        FrameDragCancel();
        InvSetTestHooks(nullptr);
        ItemCliReset();
        CharCliContextReset();
        StopFrames(m_context->Get());
        ForgetHooks();
    }
    // Sends the click straight to the child control, so neither the mouse position nor a layout
    // pass matters.
    static void Click(uint32_t window, uint32_t code) {
        FrameSendMessage(FrameGetChild(window, code), CTL_BTN_MSG_CLICK, nullptr, nullptr);
    }
    void Storage(uint32_t parent);
    void Salvage(uint32_t parent);
    void Upgrade(uint32_t parent);
    void Drive();
};

void InvStorageLiveTest::Storage(uint32_t parent) {
    // Two storage bags and the material bag came; one chapter beyond the
    // first unlocks both pages.
    ASSERT_EQ(ItemCliGetStorageBagCount(), 2u);
    // Both amounts come from the server. They also keep the deposit button enabled, since some
    // gold is carried and the storage is below its limit of 1000000.
    ASSERT_EQ(ItemCliGetGold(), ST_CARRIED);
    ASSERT_EQ(ItemCliGetGoldStorage(), ST_STORED);
    const InvAccountShow show = {0, 1, 0};
    const uint32_t window = FrameCreate(parent, 0, 36, InvAccountProc, const_cast<InvAccountShow*>(&show), nullptr);
    FrameSetRect(window, {100, 40}, {360, 560});
    FrameLayoutPass();
    const uint32_t pages = FrameGetChild(window, INV_ACCOUNT_CHILD_PAGES);
    EXPECT_TRUE(CtlPageIsPageEnabled(pages, 0));
    EXPECT_TRUE(CtlPageIsPageEnabled(pages, 1));
    EXPECT_FALSE(CtlPageIsPageEnabled(pages, 2));
    // Storage bag 7's item shows in the first page's bag view.
    uint32_t kept = 0;
    // The item id is written through the out pointer. It starts at 0, so a slot that answers
    // nothing fails the comparison.
    FrameSendMessage(FrameGetChild(CtlPageGetPageFrame(pages, 0), INV_BAG_CHILD_FIRST_SLOT + 4), 70, nullptr, &kept);
    EXPECT_EQ(kept, ST_KEPT);
    // The stored material shows in its element's cell with its count.
    const uint32_t material = CtlPageGetPageFrame(pages, INV_ACCOUNT_PAGE_MATERIAL);
    InvElementSlotState cell = {};
    // Child codes on the material page are the element's cell index plus one.
    FrameSendMessage(FrameGetChild(material, InvElementCellOf(ST_STORED_ELEMENT) + 1), INV_ELEMENT_SLOT_MSG_GET_STATE,
                     nullptr, &cell);
    EXPECT_EQ(cell.itemId, ST_STORED_ORE);
    EXPECT_EQ(cell.quantity, 12u);
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(window, INV_ACCOUNT_CHILD_DEPOSIT)));
    // A deposit through the amount dialog.
    Click(window, INV_ACCOUNT_CHILD_DEPOSIT);
    const uint32_t dialog = FrameGetChild(window, INV_ACCOUNT_CHILD_DEPOSIT_DIALOG);
    ASSERT_TRUE(dialog);
    // Speaks for the dialog's OK button, with the amount passed as the pointer value. 1000 is
    // below the 5000 carried, so the window does not cut it.
    FrameNotifyParent(dialog, GM_GOLD_SPLIT_NOTIFY_OK, reinterpret_cast<void*>((uintptr_t)ST_DEPOSIT), nullptr);
    FrameDestroy(window);
    // The auxiliary bag's items, taken all at once.
    const uint32_t aux = FrameCreate(parent, 0, 38, InvAuxiliaryProc, nullptr, nullptr);
    FrameSetRect(aux, {600, 400}, {170, 200});
    Click(aux, INV_AUX_CHILD_ACCEPT_ALL);
    FrameDestroy(aux);
}

void InvStorageLiveTest::Salvage(uint32_t parent) {
    // Stops here if no offer came, before the words are indexed. Word 1 is the target and words 2
    // to 4 are the options; word 0 is not used.
    ASSERT_EQ(s_stSalvageOffer.size(), 5u);
    EXPECT_EQ(s_stSalvageOffer[1], ST_TARGET);
    SalvageOffer offer = {s_stSalvageOffer[1], {s_stSalvageOffer[2], s_stSalvageOffer[3], s_stSalvageOffer[4]},
                          ST_TARGET, ST_KIT};
    EXPECT_EQ(offer.options[0], ST_PART_A);
    EXPECT_EQ(offer.options[1], ST_PART_B);
    EXPECT_EQ(offer.options[2], ST_PART_C);
    // The second component.
    uint32_t window = FrameCreate(parent, 0, 58, SalvageProc, &offer, nullptr);
    FrameSetRect(window, {100, 100}, {320, 400});
    FrameLayoutPass();
    // Rows count from 0, so row 1 is ST_PART_B. The row has to be selected before the click.
    CtlFrameListSelectItem(FrameGetChild(window, SALVAGE_CHILD_LIST), 1);
    Click(window, SALVAGE_CHILD_SALVAGE);
    // Passes whether the window is already gone or only marked for destruction.
    EXPECT_FALSE(FrameIsValid(window) && !FrameIsDestroying(window));
    // Cancelled by the close box.
    window = FrameCreate(parent, 0, 58, SalvageProc, &offer, nullptr);
    FrameClose(window);
    // The materials, confirmed.
    window = FrameCreate(parent, 0, 58, SalvageProc, &offer, nullptr);
    CtlFrameListSelectItem(FrameGetChild(window, SALVAGE_CHILD_LIST), SALVAGE_MATERIALS);
    Click(window, SALVAGE_CHILD_SALVAGE);
    // For the materials the button opens a confirmation child first, and the notification below
    // answers it.
    const uint32_t confirm = FrameGetChild(window, SALVAGE_CHILD_CONFIRM);
    ASSERT_TRUE(confirm);
    FrameNotifyParent(confirm, DLG_MSG_NOTIFY_BTN_6, nullptr, nullptr);
}

void InvStorageLiveTest::Upgrade(uint32_t parent) {
    ASSERT_EQ(s_stUpgradeOffer.size(), 2u);
    // Only the preview, word 1, is taken from the server's offer; the other ids are the script's
    // constants.
    const InvUpgradeOffer offer = {ST_UPGRADED, 0, s_stUpgradeOffer[1], ST_COMPONENT};
    EXPECT_EQ(offer.preview, ST_PREVIEW);
    uint32_t window = FrameCreate(parent, 0, 40, InvUpgradeProc, const_cast<InvUpgradeOffer*>(&offer), nullptr);
    // Closing without applying is a case of its own, so a second window is opened for the apply.
    FrameClose(window);
    window = FrameCreate(parent, 0, 40, InvUpgradeProc, const_cast<InvUpgradeOffer*>(&offer), nullptr);
    Click(window, INV_UPGRADE_CHILD_APPLY);
}

void InvStorageLiveTest::Drive() {
    ASSERT_EQ(CharCliAgentGetControlled(), ST_LIVE_AGENT);
    const uint32_t parent = FrameCreate(0, 0, 71, invtest::InvNoteParentProc, nullptr, nullptr);
    FrameSetMouseFlags(parent, 0, 0xFFFFFFFFu);
    FrameSetRect(parent, {0, 0}, FrameGetScreenSize());
    // A failed ASSERT inside one of these returns from that method only, so the next one still
    // runs and the missing requests show up in the final comparison.
    Storage(parent);
    Salvage(parent);
    Upgrade(parent);
    // Answers arrive asynchronously; comparing before the script's end mark could see only part of
    // the list.
    EXPECT_TRUE(WaitFor([&] { return Answered(ST_LIVE_DONE); }));
    EXPECT_EQ(Find(GC_CODE_GAME_CLOSED), nullptr);

    std::vector<std::pair<uint32_t, std::string>> checked;
    for (const Answer& a : Answers()) {
        // The map and done marks only pace the test and are left out of the comparison.
        if (a.a != ST_LIVE_MAP && a.a != ST_LIVE_DONE)
            checked.push_back({a.a, a.text});
    }
    // Seven answers for seven actions in driving order: deposit, accept all, component salvage,
    // cancelled salvage, materials salvage, closed upgrade, applied upgrade.
    const std::vector<std::pair<uint32_t, std::string>> expected = {
        {122, "OK"}, {113, "OK"}, {121, "OK"}, {118, "OK"}, {120, "OK"}, {127, "OK"}, {128, "OK"}};
    EXPECT_EQ(checked, expected);
}

TEST_F(InvStorageLiveTest, StorageSalvageAndUpgradeRequestsReachTheServerFieldByField) {
    // Must outlive the whole run, because the time hook reads the current simulation whenever it
    // is called.
    vhtest::CharAgentSimFake sim;
    CharCliSetEnvHooks(&ST_LIVE_ENV);
    MissionSeamReset();
    MissionSeamGet()->map = MISSION_CLI_MAP_GAME;
    MissionSeamApply();
    // Bits 0 and 1 are set, but bit 0 does not count, which leaves one chapter and so the two
    // unlocked pages that Storage expects.
    MissionSeamSetChapterMasks(0x3, 0);
    IMissionCliGetContext()->playerId = ST_LIVE_PLAYER;
    const auto entry = vhtest::CatchAssertion([&] {
        Play(ST_LIVE_SCRIPT, 0, 0);
        EXPECT_TRUE(WaitFor([&] { return Answered(ST_LIVE_MAP); }));
    });
    ASSERT_FALSE(entry) << entry->expression << " at " << entry->path << ":" << entry->line;
    const auto failure = vhtest::CatchAssertion([&] { Drive(); });
    // EXPECT instead of ASSERT, so that the mission seam is still reset after a failure in Drive.
    EXPECT_FALSE(failure) << failure->expression << " at " << failure->path << ":" << failure->line;
    MissionSeamReset();
}

}  // namespace
