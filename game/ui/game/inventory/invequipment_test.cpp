// The equipment panel and its visibility menus on the real item, character
// and guild clients: the states of the feature flag word, picking an option
// (character message 85) and the answer that changes the control, what a
// hero hides and locks, the cape's guild level and drops on an equip slot.
#include <memory>

#include "game/char/charsrv.h"
#include "game/guild/guildcli_int.h"
#include "game/ui/controls/uictldropmenu.h"
#include "game/ui/game/inventory/inv_test.h"

namespace {

using invtest::InvTest;
using invtest::Words;
using vhtest::RecordingMsgConn;

std::vector<uint32_t> s_invEqTKinds;
int InvEqTTargetProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        FrameSetMouseFlags(hdr->frameId, FRAME_MOUSE_DROP, 0);
        return 0;
    case FRAME_MSG_DRAG_QUERY:
        s_invEqTKinds.push_back(static_cast<const FrameMsgDrag*>(param)->dragType);
        return 1;
    default:
        return FrameDefProc(hdr, param, out);
    }
}

class InvEquipmentTest : public InvTest {
protected:
    void SetUp() override {
        InvTest::SetUp();
        if (HasFatalFailure())
            return;
        s_invEqTKinds.clear();
        invtest::s_invDollAgent = 0;
    }
    uint32_t Panel() {
        uint32_t panel = 0;
        const auto failure = vhtest::CatchAssertion(
            [&] { panel = FrameCreate(m_parent, 0, 30, InvEquipmentProc, nullptr, nullptr); });
        EXPECT_FALSE(failure) << failure->expression;
        FrameSetRect(panel, {0, 0}, {600, 400});
        // No form in the tests: the slots stand in a row.
        for (uint32_t s = 0; s < ITEM_EQUIP_SLOTS; ++s)
            FrameSetRect(FrameGetChild(panel, s + INV_EQUIP_CHILD_FIRST_SLOT), {10 + 60.0f * (float)s, 300}, {52, 64});
        Paint();
        return panel;
    }
    static uint32_t State(uint32_t vis) {
        uint32_t state = 99;
        FrameSendMessage(vis, INV_VIS_MSG_GET_STATE, nullptr, &state);
        return state;
    }
    static void FeatureFlags(uint32_t changed, uint32_t word) {
        const uint32_t record[2] = {changed, word};
        FrameBroadcastMessage(CHAR_MSG_VIS_FLAGS, const_cast<uint32_t*>(record), nullptr);
    }
};

TEST_F(InvEquipmentTest, FeatureFlagWordsGiveTheStates) {
    const struct {
        uint32_t part, word, state;
    } cases[] = {
        {0, 0x3, 0}, {0, 0x1, 2}, {0, 0x2, 5}, {0, 0x0, 6},    {0, 0xFC, 6},
        {1, 0xC, 0}, {1, 0x4, 2}, {1, 0x8, 4}, {1, 0x3, 3},
        {2, 0x30, 1}, {2, 0x10, 2}, {2, 0x20, 4}, {2, 0x0, 3},
        {3, 0xC0, 1}, {3, 0x40, 2}, {3, 0x80, 4}, {3, 0x3F, 3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(InvVisibilityGetState(c.part, c.word), c.state) << c.part << " " << std::hex << c.word;
    EXPECT_EQ(InvVisibilityStateText(5), 815u);
    EXPECT_EQ(InvVisibilityStateText(7), 100298u);
}

TEST_F(InvEquipmentTest, PickingAnOptionAsksAndTheAnswerChangesTheControl) {
    const uint32_t vis = FrameCreate(m_parent, 0, 17, InvVisibilityProc, reinterpret_cast<void*>(0), nullptr);
    FrameSetRect(vis, {100, 100}, {24, 24});
    Paint();
    EXPECT_EQ(State(vis), 6u);
    const uint32_t menu = FrameGetChild(vis, 0);
    ASSERT_TRUE(menu);
    // The menu, opened by a click on its button, lists the part's options.
    MoveTo(Centre(vis));
    Press(Centre(vis));
    Release(Centre(vis));
    Paint();
    const uint32_t list = FrameGetChild(menu, UI_CTL_DROP_MENU_CHILD_LIST);
    ASSERT_TRUE(list);
    // The player picks state 2 (the cape's bit 0x1).
    FrameNotifyParent(menu, UI_CTL_DROP_MENU_NOTIFY_CHOSEN, reinterpret_cast<void*>(2), nullptr);
    EXPECT_EQ(Sent(), (Words{{85, 0x1, 0x3}}));
    EXPECT_EQ(State(vis), 6u);
    // An answer about the helm's bits leaves the cape alone; the cape's
    // answer changes it.
    FeatureFlags(0xC, 0x4);
    EXPECT_EQ(State(vis), 6u);
    FeatureFlags(0x3, 0x1);
    EXPECT_EQ(State(vis), 2u);
    // Picking the current state sends nothing; state 0 asks for both bits.
    FrameNotifyParent(menu, UI_CTL_DROP_MENU_NOTIFY_CHOSEN, reinterpret_cast<void*>(2), nullptr);
    EXPECT_EQ(Sent(), Words{});
    FrameNotifyParent(menu, UI_CTL_DROP_MENU_NOTIFY_CHOSEN, reinterpret_cast<void*>(0), nullptr);
    EXPECT_EQ(Sent(), (Words{{85, 0x3, 0x3}}));
}

TEST_F(InvEquipmentTest, AHeroHidesTheOwnersChildrenAndLocksArmour) {
    Item(1, 5);  // a weapon of equipment slot 0
    Item(2, 0);  // chest armour
    Item(3, 5);
    Item(4, 0);
    Equip(1, 0, invtest::IT_HERO);
    Equip(2, 2, invtest::IT_HERO);
    Equip(3, 0);
    Equip(4, 2);
    const uint32_t panel = Panel();
    const uint32_t target = FrameCreate(m_parent, 0, 31, InvEqTTargetProc, nullptr, nullptr);
    FrameSetRect(target, {800, 100}, {50, 50});
    Paint();
    const uint32_t ownOnly[] = {1, 13, 15, 17, 18, 10, 11, 19, 20};
    auto dragKind = [&](uint32_t equipSlot) {
        s_invEqTKinds.clear();
        const uint32_t slot = FrameGetChild(panel, equipSlot + INV_EQUIP_CHILD_FIRST_SLOT);
        Press(Centre(slot));
        MoveTo({Centre(slot).x + 5, Centre(slot).y}, 1);
        MoveTo(Centre(target), 1);
        FrameDragCancel();
        Release(Centre(target));
        return s_invEqTKinds.empty() ? 0u : s_invEqTKinds.back();
    };
    FrameSendMessage(panel, INV_EQUIP_MSG_SET_AGENT, reinterpret_cast<void*>((uintptr_t)invtest::IT_HERO), nullptr);
    EXPECT_EQ(invtest::s_invDollAgent, invtest::IT_HERO);
    for (uint32_t code : ownOnly)
        EXPECT_FALSE(FrameIsShown(FrameGetChild(panel, code))) << code;
    uint32_t shown = 0;
    FrameSendMessage(FrameGetChild(panel, 5), 70, nullptr, &shown);
    EXPECT_EQ(shown, 2u);
    EXPECT_EQ(dragKind(2), 0u);
    EXPECT_EQ(dragKind(0), (uint32_t)INV_DRAG_ITEM);
    // The own character: everything shows, the armour drags.
    FrameSendMessage(panel, INV_EQUIP_MSG_SET_AGENT, reinterpret_cast<void*>((uintptr_t)invtest::IT_AGENT), nullptr);
    for (uint32_t code : ownOnly)
        EXPECT_TRUE(FrameIsShown(FrameGetChild(panel, code))) << code;
    EXPECT_EQ(dragKind(2), (uint32_t)INV_DRAG_ITEM);
}

TEST_F(InvEquipmentTest, TheCapeFollowsTheGuildsLevel) {
    const uint32_t panel = Panel();
    const uint32_t visCape = FrameGetChild(panel, INV_EQUIP_CHILD_VIS_FIRST);
    // No guild: below level 20.
    EXPECT_FALSE(FrameIsShown(visCape));
    // Choosing the own character shows its children without the level test.
    FrameSendMessage(panel, INV_EQUIP_MSG_SET_AGENT, reinterpret_cast<void*>((uintptr_t)invtest::IT_AGENT), nullptr);
    EXPECT_TRUE(FrameIsShown(visCape));
    FrameBroadcastMessage(GUILD_MSG_OWN_LEFT, nullptr, nullptr);
    EXPECT_FALSE(FrameIsShown(visCape));
    // The own guild reaches level 20.
    GuildCliContext* ctx = IGuildCliGetContext();
    ctx->guilds.resize(3);
    ctx->guilds[2] = std::make_unique<GuildClient::Guild>();
    ctx->guilds[2]->level = 20;
    ctx->ownGuildIndex = 2;
    const uint32_t other[2] = {1, 20};
    FrameBroadcastMessage(GUILD_MSG_LEVEL, const_cast<uint32_t*>(other), nullptr);
    EXPECT_FALSE(FrameIsShown(visCape));
    const uint32_t own[2] = {2, 20};
    FrameBroadcastMessage(GUILD_MSG_LEVEL, const_cast<uint32_t*>(own), nullptr);
    EXPECT_TRUE(FrameIsShown(visCape));
    ctx->guilds.clear();
    ctx->ownGuildIndex = 0;
}

TEST_F(InvEquipmentTest, ADropOnAnEquipSlotAsksToEquip) {
    Item(1, 5);
    Item(2, 5);
    Place(1, 0, 0);
    Equip(2, 0);
    const uint32_t panel = Panel();
    FrameSendMessage(panel, INV_EQUIP_MSG_SET_AGENT, reinterpret_cast<void*>((uintptr_t)invtest::IT_AGENT), nullptr);
    const uint32_t view = FrameCreate(m_parent, 0, 32, InvBagProc, reinterpret_cast<void*>(0), nullptr);
    FrameSetRect(view, {0, 500}, FrameMeasure(view, {0, 0}));
    Paint();
    const uint32_t hand = FrameGetChild(panel, INV_EQUIP_CHILD_FIRST_SLOT);
    Drag(Centre(FrameGetChild(view, INV_BAG_CHILD_FIRST_SLOT)), Centre(hand));
    EXPECT_EQ(Heard(), (Words{{UI_MSG_ITEM_EQUIP_REQUEST, 1, invtest::IT_AGENT}}));
    // The bag view answers the panel's agent.
    uint32_t agent = 0;
    FrameBroadcastMessage(UI_MSG_INV_SELECTED_AGENT, nullptr, &agent);
    EXPECT_EQ(agent, invtest::IT_AGENT);
    EXPECT_EQ(Sent(), Words{});
}

}  // namespace
