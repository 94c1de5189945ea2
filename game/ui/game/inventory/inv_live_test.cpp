// The inventory windows on a real game connection against the test server
// (tools/peers/gcpeer.py, script 68 of tools/peers/invscripts.py): bags and
// items arrive from the server, a hostile placement is dropped, and drags
// and double clicks through the mouse routing send the requests that the
// server decodes field by field. CTest's game_ui_game_inventory_live runs it
// through tools/peers/withpeers.py, which passes the server's port as
// VH_PEER_GC.
#include <string>
#include <utility>
#include <vector>

#include "engine/dialog/dlgmsg.h"
#include "game/char/charcli.h"
#include "game/char/charcli_int.h"
#include "game/char/charmsg_int.h"
#include "game/net/cli/gcgamelive_test.h"
#include "game/ui/controls/uictldropmenu.h"
#include "game/ui/game/inventory/inv_test.h"
#include "testsupport/charagentsim.h"
#include "testsupport/missionseam.h"

namespace {

::testing::Environment* const s_invLiveArchive =
    ::testing::AddGlobalTestEnvironment(new vhtest::DefaultArchiveEnvironment(L"vh_invlive_archive"));

constexpr uint32_t INV_LIVE_SCRIPT = 68;
// As tools/peers/invscripts.py names them.
constexpr uint32_t INV_LIVE_MAP = 0x4D4150, INV_LIVE_DONE = 0x444F4E45;
constexpr uint32_t INV_LIVE_PLAYER = 3, INV_LIVE_AGENT = 10;
constexpr uint32_t INV_LIVE_HELD = 58;
// Bag slot 0's items by slot.
enum : uint32_t {
    INV_LIVE_AT_PLAIN = 0,
    INV_LIVE_AT_DYE = 1,
    INV_LIVE_AT_KIT = 2,
    INV_LIVE_AT_SALVAGE = 3,
    INV_LIVE_AT_TARGET = 4,
    INV_LIVE_AT_LOOSE_BAG = 5,
    INV_LIVE_AT_NO_TOOL = 6,
    INV_LIVE_AT_TRASHED = 7,
};

// The character client's posts reach the frames.
const CharEnvHooks INV_LIVE_ENV = {
    [](uint32_t msgId, const void* payload, unsigned bytes, uintptr_t value) {
        FrameBroadcastMessage(msgId, bytes ? const_cast<void*>(payload) : reinterpret_cast<void*>(value), nullptr);
    },
    []() { return vhtest::CharAgentSimFake::Current()->now; },
};

class InvLiveTest : public gctest::GameLiveTest, protected UiRootFrames, protected invtest::InvMouse {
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
        invtest::s_invSounds.clear();
    }
    void TearDownClient() override {
        FrameDragCancel();
        InvSetTestHooks(nullptr);
        ItemCliReset();
        CharCliContextReset();
        StopFrames(m_context->Get());
        ForgetHooks();
    }
    void Drive();
};

void InvLiveTest::Drive() {
    ASSERT_EQ(CharCliAgentGetControlled(), INV_LIVE_AGENT);
    ASSERT_EQ(ItemCliGetBagItemCount(0), 8u);
    // The hostile placement past bag 3's end was dropped: the item stayed.
    EXPECT_EQ(ItemCliGetBagSlot(INV_LIVE_HELD), 1u);

    const uint32_t parent = FrameCreate(0, 0, 71, invtest::InvNoteParentProc, nullptr, nullptr);
    FrameSetMouseFlags(parent, 0, 0xFFFFFFFFu);
    FrameSetRect(parent, {0, 0}, FrameGetScreenSize());
    const uint32_t bar = FrameCreate(parent, 0, 1, InvBagsProc, nullptr, nullptr);
    FrameSetRect(bar, {0, 600}, {400, 64});
    for (uint32_t i = 0; i <= INV_BAR_CHILD_TRASH; ++i)
        FrameSetRect(FrameGetChild(bar, i), {10 + 60.0f * (float)i, 0}, {52, 64});
    const uint32_t view = FrameCreate(parent, 0, 2, InvBagProc, reinterpret_cast<void*>(0), nullptr);
    FrameSetRect(view, {0, 300}, FrameMeasure(view, {0, 0}));
    const uint32_t cape = FrameCreate(parent, 0, 3, InvVisibilityProc, reinterpret_cast<void*>(0), nullptr);
    FrameSetRect(cape, {600, 100}, {24, 24});
    FrameLayoutPass();
    auto barSlot = [&](uint32_t i) { return Centre(FrameGetChild(bar, i)); };
    auto bagSlot = [&](uint32_t i) { return Centre(FrameGetChild(view, i + INV_BAG_CHILD_FIRST_SLOT)); };
    auto useOn = [&](uint32_t tool, uint32_t target) {
        DoubleClick(bagSlot(tool));
        MoveTo(bagSlot(target));
        Mouse(EVENT_MOUSE_DOWN, 0, bagSlot(target), 1);
        Release(bagSlot(target));
    };

    // Bag slot 1 holds an item: a swap with bag slot 0.
    Drag(barSlot(1), barSlot(0));
    // The loose empty bag into empty bag slot 2.
    Drag(bagSlot(INV_LIVE_AT_LOOSE_BAG), barSlot(2));
    // The empty bag of bag slot 3 into bag slot 1's bag.
    Drag(barSlot(3), barSlot(1));
    // The dye, the kit and the salvage kit, each double-clicked and then
    // pressed on its target.
    useOn(INV_LIVE_AT_DYE, INV_LIVE_AT_PLAIN);
    useOn(INV_LIVE_AT_KIT, INV_LIVE_AT_PLAIN);
    useOn(INV_LIVE_AT_SALVAGE, INV_LIVE_AT_TARGET);
    // The kit without tool kind: nothing goes out.
    DoubleClick(bagSlot(INV_LIVE_AT_NO_TOOL));
    MoveTo(bagSlot(INV_LIVE_AT_PLAIN));
    Mouse(EVENT_MOUSE_DOWN, 0, bagSlot(INV_LIVE_AT_PLAIN), 1);
    Release(bagSlot(INV_LIVE_AT_PLAIN));
    // The trash asks, then destroys.
    const uint32_t trash = FrameGetChild(bar, INV_BAR_CHILD_TRASH);
    Drag(bagSlot(INV_LIVE_AT_TRASHED), Centre(trash));
    const uint32_t dialog = FrameGetChild(trash, 0);
    ASSERT_TRUE(dialog);
    FrameLayoutPass();
    const uint32_t yes = FrameGetChild(dialog, DLG_MSG_CHILD_BTN_5);
    ASSERT_TRUE(yes);
    Press(Centre(yes));
    Release(Centre(yes));
    // The cape's option of bit 0x1.
    const uint32_t menu = FrameGetChild(cape, 0);
    Press(Centre(cape));
    Release(Centre(cape));
    ASSERT_TRUE(FrameGetChild(menu, UI_CTL_DROP_MENU_CHILD_LIST));
    FrameNotifyParent(menu, UI_CTL_DROP_MENU_NOTIFY_CHOSEN, reinterpret_cast<void*>(2), nullptr);
    EXPECT_TRUE(WaitFor([&] { return Answered(INV_LIVE_DONE); }));
    EXPECT_EQ(Find(GC_CODE_GAME_CLOSED), nullptr);

    std::vector<std::pair<uint32_t, std::string>> checked;
    for (const Answer& a : Answers()) {
        if (a.a != INV_LIVE_MAP && a.a != INV_LIVE_DONE)
            checked.push_back({a.a, a.text});
    }
    const std::vector<std::pair<uint32_t, std::string>> expected = {
        {114, "OK"}, {105, "OK"}, {123, "OK"}, {104, "OK"}, {106, "OK"}, {117, "OK"}, {103, "OK"}, {85, "OK"}};
    EXPECT_EQ(checked, expected);
}

TEST_F(InvLiveTest, DragsAndDoubleClicksSendTheRequestsTheServerDecodes) {
    vhtest::CharAgentSimFake sim;
    CharCliSetEnvHooks(&INV_LIVE_ENV);
    MissionSeamReset();
    MissionSeamGet()->map = MISSION_CLI_MAP_GAME;
    MissionSeamApply();
    IMissionCliGetContext()->playerId = INV_LIVE_PLAYER;
    const auto entry = vhtest::CatchAssertion([&] {
        Play(INV_LIVE_SCRIPT, 0, 0);
        EXPECT_TRUE(WaitFor([&] { return Answered(INV_LIVE_MAP); }));
    });
    ASSERT_FALSE(entry) << entry->expression << " at " << entry->path << ":" << entry->line;
    const auto failure = vhtest::CatchAssertion([&] { Drive(); });
    EXPECT_FALSE(failure) << failure->expression << " at " << failure->path << ":" << failure->line;
    MissionSeamReset();
}

}  // namespace
