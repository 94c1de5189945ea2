// Shared by the vendor window's tests: the root frame with the real item and
// character clients, the character's messages on the recording connection,
// a controlled character so that transactions go out, the player's bags and
// gold, and the sounds the pages play.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "engine/controls/ctl.h"
#include "engine/controls/ctllist.h"
#include "engine/controls/ctlpage.h"
#include "game/char/charagent.h"
#include "game/char/charcli.h"
#include "game/char/charcli_int.h"
#include "game/char/charmsg.h"
#include "game/char/charmsg_int.h"
#include "game/item/itemcli.h"
#include "game/mission/missioncli_int.h"
#include "game/pref/prapi.h"
#include "game/ui/game/vendor/vendor_int.h"
#include "game/ui/uiroot_fixture_test.h"
#include "testsupport/charagentsim.h"
#include "testsupport/fakemsgconn.h"

namespace vendortest {

using vhtest::RecordingMsgConn;

constexpr uint32_t VT_PLAYER = 3;
constexpr uint32_t VT_AGENT = 20;  // the controlled character and its inventory
constexpr uint32_t VT_TEAM = 5;
constexpr uint32_t VT_NPC = 30;
constexpr uint32_t VT_NPC_OTHER = 31;
// The player's bags: slot b (b = 0..4) is bag id 100 + b with bag item
// 60 + b and 8 slots; the equipment bag is 110.
constexpr uint32_t VT_BAG_ID = 100;
constexpr uint32_t VT_BAG_ITEM = 60;
constexpr uint32_t VT_EQUIP_BAG = 110;

inline std::vector<uint32_t> s_sounds;
inline const VnTestHooks VT_HOOKS = {[](uint32_t fileId) { s_sounds.push_back(fileId); }, nullptr};

// A buy, sell or other offer as the character client posts it.
struct Offer {
    CharMsgDialog record = {};
    std::vector<uint32_t> items;
    Offer(uint32_t service, uint32_t agent, uint32_t fresh, float factor = 1.0f, std::vector<uint32_t> list = {})
        : items(std::move(list)) {
        uint32_t bits;
        std::memcpy(&bits, &factor, sizeof(bits));
        record = {service, agent, 0, fresh, {bits, items.size(), reinterpret_cast<uintptr_t>(items.data()), 0, 0, 0}};
    }
    const VendorTabDesc* Get() const { return &record; }
};

class VendorTest : public UiRootFrameTest {
protected:
    void SetUp() override {
        UiRootFrameTest::SetUp();
        if (HasFatalFailure())
            return;
        static const CharMsgTestHooks charHooks = {RecordingMsgConn::Connection, RecordingMsgConn::SendData};
        CharMsgSetTestHooks(&charHooks);
        VnSetTestHooks(&VT_HOOKS);
        s_sounds.clear();
        RecordingMsgConn::Clear();
        const auto failure = vhtest::CatchAssertion([this] { Build(); });
        ASSERT_FALSE(failure) << failure->expression;
        RecordingMsgConn::Clear();
        m_view = FrameCreate(m_root, 0, 40, FrameDefProc, nullptr, L"GmViewStandIn");
    }
    void TearDown() override {
        if (m_view)
            FrameDestroy(m_view);
        delete m_player;
        m_player = nullptr;
        ItemCliReset();
        CharMsgSetTestHooks(nullptr);
        VnSetTestHooks(nullptr);
        RecordingMsgConn::Clear();
        UiRootFrameTest::TearDown();
    }

    static void Item(uint32_t itemId, uint32_t type, uint32_t value, uint32_t flags = 0, uint32_t quantity = 1) {
        bool existed = false;
        ASSERT_TRUE(ItemCliItemSetBasic(itemId, 1000 + itemId, type, 0, 0, 0, 0, flags, value, &existed));
        ASSERT_TRUE(ItemCliItemSetDetail(itemId, 0, quantity, L"\x1100", 0, nullptr));
    }
    static void Gold(uint32_t amount) {
        const int32_t delta = (int32_t)amount - (int32_t)ItemCliGetGold();
        ASSERT_TRUE(ItemCliInventoryAddGold(VT_AGENT, delta));
    }
    // Places an item of the player in a bag slot's next free place (or the
    // equipment's slot).
    static void Place(uint32_t itemId, uint32_t bagSlot, uint32_t slot) {
        const uint32_t bagId = bagSlot == ITEM_BAG_SLOTS ? VT_EQUIP_BAG : VT_BAG_ID + bagSlot;
        ASSERT_TRUE(ItemCliInventoryPlaceItem(VT_AGENT, itemId, bagId, slot));
    }

    void Build() {
        IMissionCliGetContext()->playerId = VT_PLAYER;
        CharCliContext* context = ICharCliGetContext();
        CharPlayer* record = CharTableGrowTo(&context->players, VT_PLAYER, CHAR_PLAYER_ID_MAX);
        ASSERT_TRUE(record);
        record->agentId = VT_AGENT;
        context->playerId = VT_PLAYER;
        context->playerTeamToken = VT_TEAM;
        m_sim.agents[VT_AGENT].teamToken = VT_TEAM;
        m_player = new CharCliChar(VT_AGENT, CHAR_CLASS_PLAYER_BASE + VT_PLAYER);
        m_player->OnNotify(CharCliCharNotify{CHAR_NOTIFY_CREATE, VT_AGENT, 0});
        ASSERT_EQ(context->playerControlledChar, m_player);

        ASSERT_TRUE(ItemCliInventoryCreate(VT_AGENT, false));
        for (uint32_t bag = 0; bag < 5; ++bag) {
            Item(VT_BAG_ITEM + bag, ITEM_TYPE_BAG, 0);
            ASSERT_TRUE(ItemCliBagInit(ItemCliBagCreate(), ITEM_BAG_KIND_BASIC, bag, VT_BAG_ID + bag, 8,
                                       VT_BAG_ITEM + bag));
            ASSERT_TRUE(ItemCliInventoryAddBag(VT_AGENT, VT_BAG_ID + bag));
            PrefSetFlag(VendorGetBagPrefFlag(bag), 1);
        }
        ASSERT_TRUE(ItemCliBagInit(ItemCliBagCreate(), ITEM_BAG_KIND_EQUIP, ITEM_BAG_SLOTS, VT_EQUIP_BAG,
                                   ITEM_EQUIP_SLOTS, 0));
        ASSERT_TRUE(ItemCliInventoryAddBag(VT_AGENT, VT_EQUIP_BAG));
    }

    // The words of every block sent since the last call.
    static std::vector<std::vector<uint32_t>> Sent() { return RecordingMsgConn::TakeWords(); }

    static void Result(uint32_t msgId, uint32_t service, uint32_t error = 0) {
        uint32_t words[2] = {service, error};
        FrameBroadcastMessage(msgId, words, nullptr);
    }

    static uint32_t Query(uint32_t frameId, uint32_t msgId, uintptr_t param = 0) {
        uint32_t value = 0;
        FrameSendMessage(frameId, msgId, reinterpret_cast<void*>(param), &value);
        return value;
    }
    static void Click(uint32_t button) { FrameSendMessage(button, CTL_BTN_MSG_CLICK, nullptr, nullptr); }

    vhtest::CharAgentSimFake m_sim;
    CharCliChar* m_player = nullptr;
    uint32_t m_view = 0;  // stands for the game view
};

}  // namespace vendortest
