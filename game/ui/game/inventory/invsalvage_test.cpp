// The salvage window on the real item client, its requests recorded: the
// entries and the preselection, the component chance, materials that ask
// first, the kit that leaves, and closing that forgets the target.
#include "engine/controls/ctl.h"
#include "engine/controls/ctllist.h"
#include <string>

#include "engine/dialog/dlgmsg.h"
#include "engine/text/text.h"
#include "game/char/charsrv.h"
#include "game/ui/game/inventory/inv_test.h"

namespace {

using invtest::InvTest;
using invtest::IT_AGENT;
using invtest::ToolWord;
using invtest::Words;
using vhtest::RecordingMsgConn;

enum : uint32_t { SV_TARGET = 1, SV_KIT = 2, SV_PERFECT = 3, SV_C1 = 4, SV_C2 = 5, SV_C3 = 6 };

class InvSalvageTest : public InvTest {
protected:
    void SetUp() override {
        InvTest::SetUp();
        if (HasFatalFailure())
            return;
        const auto failure = vhtest::CatchAssertion([] {
            Item(SV_TARGET, 0, 0, 1, {}, 8);
            Item(SV_KIT, 29, 0, 1, {ToolWord(2)});
            Item(SV_PERFECT, 29, 0, 1, {ToolWord(6)});
            for (uint32_t c : {SV_C1, SV_C2, SV_C3})
                Item(c, 8, 0x10000);
            Place(SV_TARGET, 0, 0);
            Place(SV_KIT, 0, 1);
            Place(SV_PERFECT, 0, 2);
        });
        ASSERT_FALSE(failure) << failure->expression;
        RecordingMsgConn::Clear();
    }
    uint32_t Window(SalvageOffer offer, uint32_t code = 50) {
        uint32_t window = 0;
        const auto failure = vhtest::CatchAssertion([&] {
            window = FrameCreate(m_parent, 0, code, SalvageProc, &offer, nullptr);
            FrameSetRect(window, {100, 100}, {320, 400});
            Paint();
        });
        EXPECT_FALSE(failure) << failure->expression;
        return window;
    }
    static uint32_t List(uint32_t window) { return FrameGetChild(window, SALVAGE_CHILD_LIST); }
    static bool Open(uint32_t window) { return FrameIsValid(window) && !FrameIsDestroying(window); }
    static void Click(uint32_t window, uint32_t code) {
        FrameSendMessage(FrameGetChild(window, code), CTL_BTN_MSG_CLICK, nullptr, nullptr);
    }
};

TEST_F(InvSalvageTest, EntriesAndTheFirstComponentPreselected) {
    const uint32_t window = Window({SV_TARGET, {SV_C1, SV_C2, SV_C3}, SV_TARGET, SV_KIT});
    for (uint32_t code = 0; code <= SALVAGE_MATERIALS; ++code)
        EXPECT_TRUE(CtlFrameListGetItemFrameId(List(window), code)) << code;
    uint32_t selected = 99;
    ASSERT_TRUE(CtlFrameListGetSelection(List(window), &selected));
    EXPECT_EQ(selected, 0u);
    // A missing option and a perfect kit's materials: no entries.
    const uint32_t other = Window({SV_TARGET, {0, SV_C2, 0}, SV_TARGET, SV_PERFECT}, 51);
    EXPECT_FALSE(CtlFrameListGetItemFrameId(List(other), 0));
    EXPECT_TRUE(CtlFrameListGetItemFrameId(List(other), 1));
    EXPECT_FALSE(CtlFrameListGetItemFrameId(List(other), SALVAGE_MATERIALS));
    ASSERT_TRUE(CtlFrameListGetSelection(List(other), &selected));
    EXPECT_EQ(selected, 1u);
    // Without titles the chance is 50 percent; a perfect kit's is 0.
    EXPECT_EQ(SalvagePercent(SV_KIT), 50u);
    EXPECT_EQ(SalvagePercent(SV_PERFECT), 0u);
}

TEST_F(InvSalvageTest, AComponentIsSentAndTheWindowCloses) {
    const uint32_t window = Window({SV_TARGET, {SV_C1, SV_C2, 0}, SV_TARGET, SV_KIT});
    CtlFrameListSelectItem(List(window), 1);
    Click(window, SALVAGE_CHILD_SALVAGE);
    EXPECT_EQ(Sent(), (Words{{121, 1}}));
    EXPECT_FALSE(Open(window));
    // A single target: closing forgets the remembered salvage target.
    EXPECT_EQ(Heard(), (Words{{UI_MSG_SALVAGE_TARGET, 0, 0}}));
}

TEST_F(InvSalvageTest, MaterialsWithComponentsAskFirst) {
    const uint32_t window = Window({SV_TARGET, {SV_C1, 0, 0}, SV_TARGET, SV_KIT});
    CtlFrameListSelectItem(List(window), SALVAGE_MATERIALS);
    Click(window, SALVAGE_CHILD_SALVAGE);
    const uint32_t dialog = FrameGetChild(window, SALVAGE_CHILD_CONFIRM);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(Sent(), Words{});
    EXPECT_FALSE(FrameIsEnabled(window));
    // Button 4: back to the choice, nothing sent.
    FrameNotifyParent(dialog, DLG_MSG_NOTIFY_BTN_4, nullptr, nullptr);
    EXPECT_TRUE(FrameIsEnabled(window));
    EXPECT_EQ(Sent(), Words{});
    Click(window, SALVAGE_CHILD_SALVAGE);
    FrameNotifyParent(FrameGetChild(window, SALVAGE_CHILD_CONFIRM), DLG_MSG_NOTIFY_BTN_6, nullptr, nullptr);
    EXPECT_EQ(Sent(), (Words{{120}}));
    EXPECT_FALSE(Open(window));
}

TEST_F(InvSalvageTest, TheKitLeavingOrCancelClosesTheWindow) {
    const uint32_t window = Window({SV_TARGET, {SV_C1, 0, 0}, SV_TARGET, SV_KIT});
    // Another item leaving changes nothing; the kit leaving closes.
    ASSERT_TRUE(ItemCliInventoryRemoveItem(IT_AGENT, SV_PERFECT));
    EXPECT_TRUE(Open(window));
    ASSERT_TRUE(ItemCliInventoryRemoveItem(IT_AGENT, SV_KIT));
    EXPECT_FALSE(Open(window));
    EXPECT_EQ(Sent(), Words{});
    // An offer after the reset names kit 0: no removal matches it.
    const uint32_t reset = Window({SV_TARGET, {SV_C1, 0, 0}, SV_TARGET, 0}, 51);
    const uint32_t removed[4] = {IT_AGENT, 0, 0, 0};
    FrameBroadcastMessage(ITEM_UI_ITEM_REMOVED, const_cast<uint32_t*>(removed), nullptr);
    EXPECT_TRUE(Open(reset));
    Heard();
    // The close box presses cancel.
    FrameClose(reset);
    EXPECT_EQ(Sent(), (Words{{118}}));
    EXPECT_FALSE(Open(reset));
    EXPECT_EQ(Heard(), (Words{{UI_MSG_SALVAGE_TARGET, 0, 0}}));
}

TEST_F(InvSalvageTest, TitlesLowerTheChanceOfAComponent) {
    // Titles 45 and 46 on tracks at ranks 2 and 3: 50 - 3 x 5 = 35 percent.
    const wchar_t* name = TextEncodeId(100298);
    CharCliOnTitleTrack(1, 0, 2, name);
    CharCliOnTitleTrack(2, 0, 3, name);
    CharCliOnTitle(45, 0, 10, 1, 0, 0, 0, 0, 0, name, name);
    CharCliOnTitle(46, 0, 10, 2, 0, 0, 0, 0, 0, name, name);
    EXPECT_EQ(SalvagePercent(SV_KIT), 35u);
    EXPECT_EQ(SalvagePercent(SV_PERFECT), 0u);
    // A title the player does not hold (no points) does not count.
    CharCliOnTitle(46, 0, 0, 2, 0, 0, 0, 0, 0, name, name);
    EXPECT_EQ(SalvagePercent(SV_KIT), 44u);
    // High ranks never take the chance below 0.
    CharCliOnTitle(46, 0, 10, 2, 0, 0, 0, 0, 0, name, name);
    CharCliOnTitleTrack(1, 0, 15, name);
    CharCliOnTitleTrack(2, 0, 15, name);
    EXPECT_EQ(SalvagePercent(SV_KIT), 0u);
    // The explanation of a component says it.
    CharCliOnTitleTrack(1, 0, 2, name);
    CharCliOnTitleTrack(2, 0, 3, name);
    const uint32_t window = Window({SV_TARGET, {SV_C1, 0, 0}, SV_TARGET, SV_KIT});
    const uint32_t explanation = FrameGetChild(window, SALVAGE_CHILD_EXPLANATION);
    ASSERT_TRUE(explanation);
    TArray<wchar_t> coded;
    CtlTextGetCodedText(explanation, &coded);
    const std::wstring expected(TextEncode(38528, {{TEXT_PARAM_NUM1, 35u},
                                                   {TEXT_PARAM_CODED1, ItemCliGetName(SV_TARGET, 1, 0)}}));
    ASSERT_GT(coded.Count(), 0u);
    EXPECT_EQ(std::wstring(coded.Ptr()), expected);
}

}  // namespace
