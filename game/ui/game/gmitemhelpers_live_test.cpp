// The item helpers on a real game connection against the test server
// (tools/peers/gcpeer.py, script 60 of tools/peers/gmitemscripts.py), which
// decodes each request field by field. CTest's game_ui_game_items_live runs
// it through tools/peers/withpeers.py, which passes the server's port as
// VH_PEER_GC.
#include <string>
#include <utility>
#include <vector>

#include "game/char/charcli.h"
#include "game/char/charcli_int.h"
#include "game/char/charhero.h"
#include "game/char/charmsg_int.h"
#include "game/char/charplayer.h"
#include "game/item/itemcli.h"
#include "game/item/itemcli_int.h"
#include "game/item/itemmsg.h"
#include "game/mission/missioncli_int.h"
#include "game/net/cli/gcgamelive_test.h"
#include "game/ui/game/gmitemhelpers.h"
#include "game/ui/game/gmitemhelpers_int.h"
#include "net/msg/msgchannel.h"
#include "testsupport/charagentsim.h"
#include "testsupport/missionseam.h"
#include "testsupport/vh_test.h"

namespace {

constexpr uint32_t GM_ITEM_LIVE_SCRIPT = 60;
// The three ids below are the server's progress marks. The test waits for each one, then leaves
// them out when it gathers the verdicts on the requests.
constexpr uint32_t GM_ITEM_LIVE_MAP = 0x4D4150;
constexpr uint32_t GM_ITEM_LIVE_REMOVED = 0x52454D;
constexpr uint32_t GM_ITEM_LIVE_DONE = 0x444F4E45;
// As tools/peers/gmitemscripts.py names them.
constexpr uint32_t GM_ITEM_LIVE_PLAYER = 3, GM_ITEM_LIVE_AGENT = 10, GM_ITEM_LIVE_HERO_AGENT = 12;
constexpr uint32_t GM_ITEM_LIVE_STACK = 50, GM_ITEM_LIVE_IN_BAG = 51, GM_ITEM_LIVE_FULL_BAG = 60;
constexpr uint32_t GM_ITEM_LIVE_EMPTY_BAG = 61, GM_ITEM_LIVE_WORN = 52, GM_ITEM_LIVE_HERO_WORN = 53;

// Kept at file level because the sound hook is a plain function pointer, so its lambda can capture
// nothing.
std::vector<uint32_t> s_gmItemLiveSounds;

class GmItemLiveTest : public gctest::GameLiveTest {
protected:
    static void TearDownTestSuite() {
        GcGameUnregister();
        ICharMsgRegister();
        IItemMsgRegister();
    }
    const char* CtestName() const override { return "game_ui_game_items_live"; }
    // Both hook tables are static so that they outlive this call; the clients are given their
    // addresses, and TearDownClient takes them back.
    void SetUpClient() override {
        static const ItemCliTestHooks itemHooks = {[](uint32_t, const uint32_t*, uint32_t) {}};
        ItemCliSetTestHooks(&itemHooks);
        static const GmItemTestHooks hooks = {[](uint32_t fileId) { s_gmItemLiveSounds.push_back(fileId); }};
        GmItemSetTestHooks(&hooks);
        s_gmItemLiveSounds.clear();
    }
    // The hooks go first, then the item and character state that the server's script filled in, so
    // the next test starts with neither.
    void TearDownClient() override {
        GmItemSetTestHooks(nullptr);
        ItemCliSetTestHooks(nullptr);
        ItemCliReset();
        CharCliContextReset();
    }
};

TEST_F(GmItemLiveTest, DropsBecomeTheRequestsTheServerDecodes) {
    vhtest::CharAgentSimFake sim;
    MissionSeamReset();
    MissionSeamGet()->map = MISSION_CLI_MAP_GAME;
    MissionSeamApply();
    IMissionCliGetContext()->playerId = GM_ITEM_LIVE_PLAYER;

    // The script fills the inventory and then sends the map mark. Waiting for that mark keeps the
    // checks below from reading state that has not arrived yet.
    Play(GM_ITEM_LIVE_SCRIPT, 0, 0);
    ASSERT_TRUE(WaitFor([&] { return Answered(GM_ITEM_LIVE_MAP); }));
    ASSERT_EQ(Find(GC_CODE_GAME_CLOSED), nullptr);
    ASSERT_EQ(CharCliAgentGetControlled(), GM_ITEM_LIVE_AGENT);
    ASSERT_NE(CharCliHeroFind(GM_ITEM_LIVE_HERO_AGENT), nullptr);
    // The drops below depend on this count: moving 10 is then the whole stack and moving 4 a part
    // of it, which are different requests.
    ASSERT_EQ(ItemCliGetQuantity(GM_ITEM_LIVE_STACK), 10u);
    ASSERT_EQ(ItemCliGetEquippedSlot(GM_ITEM_LIVE_HERO_WORN), 3u);

    // A fatal assertion inside a helper comes back as a value here, so the test can name its
    // expression.
    const auto failure = vhtest::CatchAssertion([] {
        // Nothing for a bag that still holds items, nor for the own place.
        GmItemMove(GM_ITEM_LIVE_FULL_BAG, 1, 3, 0);
        GmItemMove(GM_ITEM_LIVE_STACK, 10, 0, 0);
        // The whole stack to a free place gives request 112; the next line's 4 of 10 gives 115,
        // and the empty bag to bag slot 3 gives 123.
        GmItemMove(GM_ITEM_LIVE_STACK, 10, 0, 3);
        GmItemMove(GM_ITEM_LIVE_STACK, 4, 2, 1);
        GmItemMove(GM_ITEM_LIVE_EMPTY_BAG, 1, 3, 0);
        GmItemEquip(GM_ITEM_LIVE_STACK, GM_ITEM_LIVE_AGENT);
        GmItemEquip(GM_ITEM_LIVE_STACK, GM_ITEM_LIVE_HERO_AGENT);
        // A worn item leaves its equip slot by the unequip requests: 77 for the controlled
        // character, 78 for the hero. The last call, with bag slot -1, is a second 77.
        GmItemMove(GM_ITEM_LIVE_WORN, 1, 0, 2);
        GmItemMove(GM_ITEM_LIVE_HERO_WORN, 1, 2, 1);
        GmItemUnequip(GM_ITEM_LIVE_AGENT, 4, -1, 0);
    });
    ASSERT_FALSE(failure) << failure->expression;
    ASSERT_TRUE(WaitFor([&] { return Answered(GM_ITEM_LIVE_REMOVED); }));
    // The server took the item away before its drop: the drop sends nothing,
    // so the next request the server sees is the last one.
    EXPECT_EQ(ItemCliGetOwnerInventoryId(GM_ITEM_LIVE_IN_BAG), 0u);
    GmItemMove(GM_ITEM_LIVE_IN_BAG, 1, 0, 2);
    GmItemMove(GM_ITEM_LIVE_STACK, 10, 0, 2);
    ASSERT_TRUE(WaitFor([&] { return Answered(GM_ITEM_LIVE_DONE); }));

    // Each remaining answer pairs a request's number with the server's verdict, in the order of
    // arrival.
    std::vector<std::pair<uint32_t, std::string>> checked;
    for (const Answer& a : Answers()) {
        if (a.a != GM_ITEM_LIVE_MAP && a.a != GM_ITEM_LIVE_REMOVED && a.a != GM_ITEM_LIVE_DONE)
            checked.push_back({a.a, a.text});
    }
    // Twelve drops are made and nine requests arrive: the full bag, the stack's own place and the
    // removed item send nothing. The closing 112 is the stack's move made after the removed item's
    // drop, which shows that nothing came between.
    const std::vector<std::pair<uint32_t, std::string>> expected = {
        {112, "OK"}, {115, "OK"}, {123, "OK"}, {46, "OK"}, {47, "OK"},
        {77, "OK"},  {78, "OK"},  {77, "OK"},  {112, "OK"}};
    EXPECT_EQ(checked, expected);
    // Two equips, then three unequips. Plain moves make no sound, so the seven other drops leave
    // no entry here.
    EXPECT_EQ(s_gmItemLiveSounds,
              (std::vector<uint32_t>{GM_ITEM_SOUND_EQUIP, GM_ITEM_SOUND_EQUIP, GM_ITEM_SOUND_UNEQUIP,
                                     GM_ITEM_SOUND_UNEQUIP, GM_ITEM_SOUND_UNEQUIP}));
    MissionSeamReset();
}

}  // namespace
