// The dye window: its rules against a transcription written apart from the
// client (tools/refs/gen_dye_vectors.py), the preview's colour and views,
// and the window on the root frame with the real item and character
// clients: the slots' stack rule, a dye dragged out, what the preview
// takes, and "Apply" with its sends recorded.
#include <string>
#include <vector>

#include "base/services/color.h"
#include "engine/controls/ctl.h"
#include "engine/frame/frame_int.h"
#include "game/char/charcli_int.h"
#include "game/char/charhero.h"
#include "game/char/charrecv.h"
#include "game/const/constcolor.h"
#include "game/const/constitem.h"
#include "game/item/itemcli.h"
#include "game/item/itemmsg.h"
#include "game/mission/missioncli_int.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/game/gmdoll_int.h"
#include "game/ui/game/gmdye.h"
#include "game/ui/uiroot_fixture_test.h"
#include "testsupport/archivefixture.h"
#include "testsupport/fakemsgconn.h"
#include "testsupport/logcapture.h"

namespace {

#include "game/ui/game/gmdye_vectors.inc"

::testing::Environment* const s_gmDyeArchive =
    ::testing::AddGlobalTestEnvironment(new vhtest::DefaultArchiveEnvironment(L"vh_gmdye_archive"));

using vhtest::RecordingMsgConn;

TEST(GmDyeRulesTest, MixSignatureAndWarningAsTheTranscription) {
    for (const GmDyeRuleCase& c : kGmDyeRuleCases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.components[0] << " " << c.components[1] << " "
                                        << c.components[2] << " " << c.components[3] << " flags " << c.itemFlags
                                        << " colours " << c.itemColours);
        EXPECT_EQ(GmDyeMix(c.components), c.mix);
        EXPECT_EQ(GmDyeColorSignature(c.mix), c.signature);
        EXPECT_EQ(GmDyeWarning(c.hasItem, c.components, c.itemFlags, c.itemColours), c.warning);
    }
}

// The preview's background: grey without dye; one colour is that colour's
// record on material 0 (HSL turned into RGB); repeated colours average to
// themselves; colour ids past the table are left out.
TEST(GmDyeRulesTest, PreviewColourAndViews) {
    EXPECT_EQ(GmDyeMixColor(0), 0xFF808080u);
    uint8_t rgb[3];
    ConstColorRecordToRgb(ConstItemGetColorMaterial(3, 0), rgb);
    const uint32_t three = 0xFF000000u | (uint32_t)rgb[0] << 16 | (uint32_t)rgb[1] << 8 | rgb[2];
    EXPECT_EQ(GmDyeMixColor(0x3), three);
    EXPECT_EQ(GmDyeMixColor(0x333), three);
    vhtest::LogCapture log;
    EXPECT_EQ(GmDyeMixColor(0xF3E), three);
    EXPECT_EQ(GmDyeMixColor(0xF), 0xFF808080u);
    EXPECT_EQ(log.Count(LOG_DIAGNOSTIC, L"Dye: colour"), 3u);
    // Two colours: each channel 255 - floor(sum(255 - v) / 2).
    uint8_t a[3], b[3];
    ConstColorRecordToRgb(ConstItemGetColorMaterial(1, 0), a);
    ConstColorRecordToRgb(ConstItemGetColorMaterial(6, 0), b);
    uint32_t want = 0xFF000000u;
    for (int c = 0; c < 3; ++c)
        want |= (uint32_t)(255 - ((255 - a[c]) + (255 - b[c])) / 2) << (16 - 8 * c);
    EXPECT_EQ(GmDyeMixColor(0x61), want);

    const uint32_t views[ITEM_EQUIP_SLOTS] = {7, 8, 9, 10, 11, 12, 13, 9, 11};
    for (uint32_t slot = 0; slot < ITEM_EQUIP_SLOTS; ++slot) {
        uint32_t view = 0;
        EXPECT_TRUE(GmDyePreviewView(slot, &view));
        EXPECT_EQ(view, views[slot]) << slot;
    }
    uint32_t view = 99;
    EXPECT_FALSE(GmDyePreviewView(ITEM_EQUIP_SLOTS, &view));
}

constexpr uint32_t T_PLAYER = 3, T_AGENT = 20, T_HERO = 40;
constexpr uint32_t T_BAG = 100, T_HERO_BAG = 104;
constexpr uint32_t T_ITEM = 50;        // the character's armour (type 11)
constexpr uint32_t T_HERO_ITEM = 53;   // a hero's
constexpr uint32_t T_NO_DYE = 54;      // flagged 0x200
constexpr uint32_t T_DYE_PAIR = 60;    // a stack of 2 plain dyes (colour 3)
constexpr uint32_t T_DYE_RED = 61;     // a single plain dye (colour 5)
constexpr uint32_t T_DYE_MIXED = 62;   // a mixed dye (colours 1 and 2)
constexpr uint32_t T_CODE = 57;

// The dolls without composites or models: the window's tests look at what
// the window decides, not at the character drawn.
GmDollEnv QuietDollEnv() {
    GmDollEnv env = IGmDollEnvWithoutComposites();
    env.createPlayer = [](uint32_t, uint32_t, uint32_t, HModel* model) {
        *model = reinterpret_cast<HModel>(uintptr_t{0x6100});
        return reinterpret_cast<HComposite>(uintptr_t{0x5100});
    };
    env.getModel = [](HComposite) { return reinterpret_cast<HModel>(uintptr_t{0x6100}); };
    env.duplicate = [](HComposite c) { return c; };
    env.closeModel = [](HModel) {};
    env.isLoaded = [](HModel) { return false; };
    env.hasTransforms = [](HModel) { return false; };
    env.pose = [](HModel) {};
    env.getScale = [](HModel) { return 1.0f; };
    env.setScale = [](HModel, float) {};
    env.getCylinder = [](HModel, uint32_t, float* radius, float* top, float* bottom) {
        *radius = 36;
        *top = 100;
        *bottom = 0;
    };
    env.getBounds = [](HModel, uint32_t, MathVec3*, float*) { return 0; };
    env.getLinkPoint = [](HModel, uint32_t, MathVec3*, MathVec3*) { return false; };
    env.setFade = [](HModel, uint8_t) {};
    env.draw = [](HModel, float, TArray<HGrModel>*) {};
    env.setSlot = [](HComposite, HModel, const uint32_t*, const uint32_t*, uint32_t, uint32_t) {};
    env.setItem = [](HComposite, uint32_t, uint32_t, uint32_t) {};
    env.itemKnown = [](uint32_t) { return true; };
    return env;
}

class GmDyeWindowTest : public UiRootFrameTest {
protected:
    void SetUp() override {
        UiRootFrameTest::SetUp();
        if (HasFatalFailure())
            return;
        static const GmDollEnv quiet = QuietDollEnv();
        GmDollSetEnv(&quiet);
        static const ItemMsgTestHooks itemHooks = {RecordingMsgConn::Connection, RecordingMsgConn::SendData};
        ItemMsgSetTestHooks(&itemHooks);
        RecordingMsgConn::Clear();
        const auto failure = vhtest::CatchAssertion([] { Build(); });
        ASSERT_FALSE(failure) << failure->expression;
        RecordingMsgConn::Clear();
    }
    void TearDown() override {
        ItemCliReset();
        ItemMsgSetTestHooks(nullptr);
        RecordingMsgConn::Clear();
        // The dolls go with the frames, on the quiet services.
        UiRootFrameTest::TearDown();
        GmDollSetEnv(nullptr);
    }

    static void Item(uint32_t itemId, uint32_t type, uint32_t quantity, uint32_t flags, uint32_t components) {
        bool existed = false;
        ASSERT_TRUE(ItemCliItemSetBasic(itemId, 1000 + itemId, type, 0, 0, 0, 0, flags, 0, &existed));
        const uint32_t code = (590u << 20) | components;
        ASSERT_TRUE(ItemCliItemSetDetail(itemId, 0, quantity, L"\x1100", components ? 1 : 0, &code));
    }
    static void Build() {
        IMissionCliGetContext()->playerId = T_PLAYER;
        CharPlayer* record = CharTableGrowTo(&ICharCliGetContext()->players, T_PLAYER, CHAR_PLAYER_ID_MAX);
        ASSERT_TRUE(record);
        record->agentId = T_AGENT;
        ICharCliGetContext()->playerId = T_PLAYER;
        CharRecvHeroData hero = {};
        hero.hero = 5;
        hero.level = 20;
        HeroDataAdd(hero);
        HeroActivate(5, T_HERO, T_HERO, 1);
        ASSERT_TRUE(ItemCliInventoryCreate(T_AGENT, false));
        ASSERT_TRUE(ItemCliInventoryCreate(T_HERO, true));
        ASSERT_TRUE(ItemCliBagInit(ItemCliBagCreate(), ITEM_BAG_KIND_BASIC, 0, T_BAG, 10, 0));
        ASSERT_TRUE(ItemCliInventoryAddBag(T_AGENT, T_BAG));
        ASSERT_TRUE(ItemCliBagInit(ItemCliBagCreate(), ITEM_BAG_KIND_BASIC, 0, T_HERO_BAG, 4, 0));
        ASSERT_TRUE(ItemCliInventoryAddBag(T_HERO, T_HERO_BAG));
        Item(T_ITEM, 11, 1, 0, 0);
        Item(T_HERO_ITEM, 11, 1, 0, 0);
        Item(T_NO_DYE, 11, 1, 0x200, 0);
        Item(T_DYE_PAIR, 10, 2, 0, 0x3);
        Item(T_DYE_RED, 10, 1, 0, 0x5);
        Item(T_DYE_MIXED, 10, 1, 0, 0x21);
        uint32_t slot = 0;
        for (uint32_t id : {T_ITEM, T_NO_DYE, T_DYE_PAIR, T_DYE_RED, T_DYE_MIXED})
            ASSERT_TRUE(ItemCliInventoryPlaceItem(T_AGENT, id, T_BAG, slot++));
        ASSERT_TRUE(ItemCliInventoryPlaceItem(T_HERO, T_HERO_ITEM, T_HERO_BAG, 0));
    }

    uint32_t Open(uint32_t dyeId, uint32_t itemId) {
        static GmDyeParam param;
        param = GmDyeParam{dyeId, itemId};
        uint32_t window = 0;
        const auto failure = vhtest::CatchAssertion(
            [&] { window = FrameCreate(m_root, 0, T_CODE, DyeProc, &param, L"Dye"); });
        EXPECT_FALSE(failure) << failure->expression << " at " << failure->path << ":" << failure->line;
        if (window)
            FrameSubclass(window, UiCtlDlgProc, 0);
        return window;
    }
    // A drag of type dragType with the item dropped on a frame: the drop
    // query's answer.
    static uint32_t Drop(uint32_t frame, uint32_t itemId, uint32_t dragType = GM_DYE_DRAG_ITEM) {
        uint32_t result = 0;
        FrameMsgDrag drag = {0, 0, dragType, &itemId, 0, &result, 0, 0};
        const auto failure = vhtest::CatchAssertion([&] {
            IFrameSend(FrameFromId(frame), FRAME_MSG_DRAG_QUERY, &drag, nullptr);
            if (result)
                IFrameSend(FrameFromId(frame), FRAME_MSG_DROP, &drag, nullptr);
        });
        EXPECT_FALSE(failure) << failure->expression << " at " << failure->path << ":" << failure->line;
        return result;
    }
    static uint32_t Slot(uint32_t window, uint32_t s) { return FrameGetChild(window, GM_DYE_CHILD_SLOT_FIRST + s); }
    static std::vector<uint32_t> Dyes(uint32_t window) {
        std::vector<uint32_t> dyes;
        for (uint32_t s = 0; s < GM_DYE_SLOTS; ++s)
            dyes.push_back(GmDyeGetSlotDye(window, s));
        return dyes;
    }
    static std::wstring Warning(uint32_t window) {
        TArray<wchar_t> text;
        CtlTextGetCodedText(FrameGetChild(window, GM_DYE_CHILD_WARNING), &text);
        return text.Count() ? std::wstring(text.Ptr()) : std::wstring();
    }
    static void Click(uint32_t window, uint32_t code) {
        const auto failure = vhtest::CatchAssertion(
            [&] { FrameNotifyParent(FrameGetChild(window, code), CTL_BTN_NOTIFY_CLICKED, nullptr, nullptr); });
        EXPECT_FALSE(failure) << failure->expression;
    }
};

// A stack of 2 dyes dropped into slots 1, 2 and then 3 ends in slots 1 and
// 3; the mix and the warning follow each change.
TEST_F(GmDyeWindowTest, AStackFillsAtMostItsCountOfSlots) {
    const uint32_t window = Open(0, T_ITEM);
    ASSERT_TRUE(window);
    EXPECT_EQ(Warning(window), TextEncodeId(GM_DYE_TEXT_NO_DYE));
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(window, GM_DYE_CHILD_APPLY)));
    EXPECT_EQ(Drop(Slot(window, 0), T_DYE_PAIR), 3u);
    EXPECT_EQ(Warning(window), TextEncodeId(GM_DYE_TEXT_NONE));
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(window, GM_DYE_CHILD_APPLY)));
    EXPECT_EQ(Drop(Slot(window, 1), T_DYE_PAIR), 3u);
    EXPECT_EQ(Dyes(window), (std::vector<uint32_t>{T_DYE_PAIR, T_DYE_PAIR, 0, 0}));
    EXPECT_EQ(Warning(window), TextEncodeId(GM_DYE_TEXT_ONE_COLOR));
    EXPECT_EQ(Drop(Slot(window, 2), T_DYE_PAIR), 3u);
    EXPECT_EQ(Dyes(window), (std::vector<uint32_t>{T_DYE_PAIR, 0, T_DYE_PAIR, 0}));
    EXPECT_EQ(GmDyeGetMix(window), 0x33u);
    // A mixed dye beside the plain ones.
    EXPECT_EQ(Drop(Slot(window, 3), T_DYE_MIXED), 3u);
    EXPECT_EQ(Warning(window), TextEncodeId(GM_DYE_TEXT_MIXED_WITH_PLAIN));
    // An item that is no dye, and a dye with no colours, are refused.
    EXPECT_EQ(Drop(Slot(window, 3), T_ITEM), 0u);
    uint32_t colour = 0;
    FrameSendMessage(FrameGetChild(window, GM_DYE_CHILD_PREVIEW), GM_DYE_PREVIEW_MSG_GET_COLOR, nullptr, &colour);
    EXPECT_EQ(colour, GmDyeMixColor(GmDyeGetMix(window)));
    EXPECT_NE(colour, 0xFF808080u);
}

// Dragging a dye out of a slot empties it at once, before any drop; the
// dye going away (0x100000EF) empties its slot too.
TEST_F(GmDyeWindowTest, DyesLeaveTheirSlots) {
    const uint32_t window = Open(T_DYE_RED, T_ITEM);
    ASSERT_TRUE(window);
    EXPECT_EQ(Dyes(window), (std::vector<uint32_t>{T_DYE_RED, 0, 0, 0}));
    Drop(Slot(window, 1), T_DYE_PAIR);
    EXPECT_EQ(GmDyeGetMix(window), 0x53u);
    FrameMsgMouse press = {0, 0, 5, 5, 1, 1, 0};
    IFrameSend(FrameFromId(Slot(window, 0)), FRAME_MSG_MOUSE_DOWN, &press, nullptr);
    EXPECT_EQ(Dyes(window), (std::vector<uint32_t>{0, T_DYE_PAIR, 0, 0}));
    EXPECT_EQ(GmDyeGetMix(window), 0x3u);
    FrameDragCancel();
    EXPECT_EQ(Dyes(window), (std::vector<uint32_t>{0, T_DYE_PAIR, 0, 0}));
    uint32_t gone[4] = {T_AGENT, T_DYE_PAIR, T_BAG, 2};
    FrameBroadcastMessage(ITEM_UI_ITEM_REMOVED, gone, nullptr);
    EXPECT_EQ(Dyes(window), (std::vector<uint32_t>{0, 0, 0, 0}));
    EXPECT_EQ(Warning(window), TextEncodeId(GM_DYE_TEXT_NO_DYE));
}

// The preview takes an item of the controlled character only: not a hero's,
// not a dye, not one flagged 0x200; the item going away leaves no item.
TEST_F(GmDyeWindowTest, WhatThePreviewTakes) {
    const uint32_t window = Open(T_DYE_RED, 0);
    ASSERT_TRUE(window);
    EXPECT_EQ(Warning(window), TextEncodeId(GM_DYE_TEXT_NO_ITEM));
    const uint32_t preview = FrameGetChild(window, GM_DYE_CHILD_PREVIEW);
    struct Case {
        uint32_t item;
        uint32_t accepted;
    };
    for (const Case& c : {Case{T_HERO_ITEM, 0}, Case{T_DYE_PAIR, 0}, Case{T_NO_DYE, 0}, Case{T_ITEM, 3}}) {
        EXPECT_EQ(Drop(preview, c.item), c.accepted) << c.item;
        EXPECT_EQ(GmDyeCanDyeItem(c.item), c.accepted != 0) << c.item;
    }
    uint32_t shown = 0;
    FrameSendMessage(preview, GM_DYE_PREVIEW_MSG_GET_ITEM, nullptr, &shown);
    EXPECT_EQ(shown, T_ITEM);
    EXPECT_EQ(Warning(window), TextEncodeId(GM_DYE_TEXT_NONE));
    uint32_t gone[4] = {T_AGENT, T_ITEM, T_BAG, 0};
    FrameBroadcastMessage(ITEM_UI_ITEM_REMOVED, gone, nullptr);
    FrameSendMessage(preview, GM_DYE_PREVIEW_MSG_GET_ITEM, nullptr, &shown);
    EXPECT_EQ(shown, 0u);
    EXPECT_EQ(Warning(window), TextEncodeId(GM_DYE_TEXT_NO_ITEM));
}

// "Apply" sends message 104 {item, count, dyes in slot order} and closes;
// an item or dye that went away on the server meanwhile sends nothing
// (mended: the item client asserted on such ids).
TEST_F(GmDyeWindowTest, ApplySendsTheSlotDyesInOrder) {
    uint32_t window = Open(0, T_ITEM);
    Drop(Slot(window, 3), T_DYE_RED);
    Drop(Slot(window, 1), T_DYE_PAIR);
    Click(window, GM_DYE_CHILD_APPLY);
    EXPECT_FALSE(FrameIsValid(window));
    const auto sent = RecordingMsgConn::TakeWords();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], (std::vector<uint32_t>{104, T_ITEM, 2, T_DYE_PAIR, T_DYE_RED, 0, 0}));

    // A dye destroyed on the server empties its slot and disables "Apply".
    window = Open(T_DYE_RED, T_ITEM);
    ASSERT_TRUE(ItemCliItemDestroy(T_DYE_RED));
    EXPECT_EQ(Dyes(window), (std::vector<uint32_t>{0, 0, 0, 0}));
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(window, GM_DYE_CHILD_APPLY)));
    Click(window, GM_DYE_CHILD_APPLY);
    EXPECT_TRUE(RecordingMsgConn::TakeWords().empty());
    FrameDestroy(window);

    // Every item forgotten without a broadcast (a new map): "Apply" checks
    // the item and each dye again and sends nothing.
    vhtest::LogCapture log;
    window = Open(T_DYE_PAIR, T_ITEM);
    ItemCliReset();
    Item(T_ITEM, 11, 1, 0, 0);
    Click(window, GM_DYE_CHILD_APPLY);
    EXPECT_TRUE(FrameIsValid(window));
    EXPECT_EQ(log.Count(LOG_DIAGNOSTIC, L"Dye: dye"), 1u);
    FrameDestroy(window);
    Item(T_DYE_PAIR, 10, 2, 0, 0x3);
    window = Open(T_DYE_PAIR, T_ITEM);
    ItemCliReset();
    Item(T_DYE_PAIR, 10, 2, 0, 0x3);
    Click(window, GM_DYE_CHILD_APPLY);
    EXPECT_TRUE(FrameIsValid(window));
    EXPECT_EQ(log.Count(LOG_DIAGNOSTIC, L"Dye: item"), 1u);
    EXPECT_TRUE(RecordingMsgConn::TakeWords().empty());
}

}  // namespace
