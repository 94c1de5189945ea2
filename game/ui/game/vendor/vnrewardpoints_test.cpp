// The unlock pages' cost controls with the account's prepaid unlocks faked
// at the account-feature seam and the reward points in character stat 11:
// which unlock a kind consults, the cost line, the summary line's joining
// and highlight, the warning colour, and the filter buttons' cells.
#include <map>

#include "game/const/constchar.h"
#include "game/ui/game/gmitemtype.h"
#include "game/ui/game/vendor/vendor_test.h"
#include "game/ui/uiaccountfeaturehelpers.h"
#include "game/ui/uiaccountfeaturehelpers_int.h"

namespace {

using namespace vendortest;

// Unused units per account feature; the unlock types 0-4 are features 5,
// 36, 4, 2 and 3.
std::map<uint32_t, uint32_t> s_vnFeatures;
// Own goes through this table: Own(1, 2) stores 2 under feature 36. The order must match the
// mapping of the account-feature helpers, or the counts land on the wrong type.
const uint32_t VN_T_FEATURE_OF_TYPE[UI_UNLOCK_TYPES] = {5, 36, 4, 2, 3};
// The helpers ask this instead of the account. The lambda captures nothing and reads the static
// map, where a feature without an entry counts as 0.
const UiAccountFeatureTestHooks VN_T_FEATURE_HOOKS = {[](uint32_t feature) {
    const auto found = s_vnFeatures.find(feature);
    return found == s_vnFeatures.end() ? 0u : found->second;
}};

class VnRewardPointsTest : public VendorTest {
protected:
    void SetUp() override {
        VendorTest::SetUp();
        // The map is static and outlives a test, so it is emptied before the hooks make it
        // visible.
        s_vnFeatures.clear();
        UiAccountFeatureSetTestHooks(&VN_T_FEATURE_HOOKS);
        Points(0);
    }
    void TearDown() override {
        // The hooks go first, so nothing after this test reads the faked counts.
        UiAccountFeatureSetTestHooks(nullptr);
        VendorTest::TearDown();
    }
    static void Own(uint32_t type, uint32_t count) { s_vnFeatures[VN_T_FEATURE_OF_TYPE[type]] = count; }
    static void Points(uint32_t points) {
        // Both slots of the stat are set to the same number. Nothing is announced: a control that
        // is already open needs the stat broadcast to notice.
        ICharCliGetContext()->stat[11][0] = ICharCliGetContext()->stat[11][1] = points;
    }
    static std::wstring Coded(uint32_t textId) {
        // The result becomes a string of its own before the local buffer goes.
        TextWordArray coded;
        return TextBufferEncodeId(&coded, textId);
    }
    // Builds the expected entry from the same pieces in the same order as the summary does:
    // opening tag, text 1065 with count and name, closing tag. The count comes from the faked
    // feature, so Own must be called first.
    static std::wstring Entry(uint32_t type, bool highlighted) {
        TextWordArray entry;
        if (highlighted)
            TextBufferAppend(&entry, 8, {{TEXT_PARAM_STR1, L"<c=@Quest>"}});
        TextBufferAppend(&entry, 1065,
                         {{TEXT_PARAM_NUM1, UiAccountFeatureGetCount(type)},
                          {TEXT_PARAM_CODED1, Coded(UiAccountFeatureGetText(type)).c_str()}});
        if (highlighted)
            TextBufferAppend(&entry, 8, {{TEXT_PARAM_STR1, L"</c>"}});
        return entry.Ptr();
    }
};

TEST_F(VnRewardPointsTest, KindsConsultTheirUnlockType) {
    // Kinds 0 and 1 fall back to type 1 when their own type is empty, even if type 1 is empty too.
    // The skill kinds stay at 3 and 4 whatever is held, and kind 4 has no type.
    const struct {
        uint32_t owned[UI_UNLOCK_TYPES];
        uint32_t types[5];  // per kind 0..4
    } cases[] = {
        {{0, 0, 0, 0, 0}, {1, 1, 3, 4, UI_UNLOCK_TYPES}},
        {{1, 0, 0, 0, 0}, {0, 1, 3, 4, UI_UNLOCK_TYPES}},
        {{0, 2, 0, 0, 0}, {1, 1, 3, 4, UI_UNLOCK_TYPES}},
        {{0, 0, 3, 0, 0}, {1, 2, 3, 4, UI_UNLOCK_TYPES}},
        {{4, 4, 4, 4, 4}, {0, 2, 3, 4, UI_UNLOCK_TYPES}},
    };
    for (const auto& c : cases) {
        // Sets every type, zeros included, so no count is left over from the case before.
        for (uint32_t type = 0; type < UI_UNLOCK_TYPES; ++type)
            Own(type, c.owned[type]);
        for (uint32_t kind = 0; kind < 5; ++kind)
            EXPECT_EQ(VnUnlockKindGetAccountType(kind), c.types[kind]) << kind;
    }
}

TEST_F(VnRewardPointsTest, CostLineAndWhetherItCanBePaid) {
    // Kind 0 with two type-1 unlocks and no type 0: the type-1 unlock, paid
    // at 0 points.
    Own(1, 2);
    TextWordArray text;
    // The cost of 500 does not appear in the line, because the prepaid unlock takes precedence.
    VnRewardPointsText(&text, VN_UNLOCK_KIND_ITEM_TYPE_0, 500, false);
    TextWordArray want;
    TextBufferEncode(&want, 1074, {{TEXT_PARAM_CODED1, Coded(UiAccountFeatureGetText(1)).c_str()}, {TEXT_PARAM_NUM1, 1u}});
    EXPECT_EQ(std::wstring(text.Ptr()), std::wstring(want.Ptr()));
    EXPECT_TRUE(VnRewardPointsCanPay(VN_UNLOCK_KIND_ITEM_TYPE_0, 500));
    // Skills without unlocks: the cost in points.
    VnRewardPointsText(&text, VN_UNLOCK_KIND_SKILL, 7, false);
    TextBufferEncode(&want, 1081, {{TEXT_PARAM_NUM1, 7u}});
    EXPECT_EQ(std::wstring(text.Ptr()), std::wstring(want.Ptr()));
    // SetUp left 0 points and no skill unlock is held, so 7 cannot be paid.
    EXPECT_FALSE(VnRewardPointsCanPay(VN_UNLOCK_KIND_SKILL, 7));
    Points(7);
    // Having exactly the cost is enough; one more, below, is not.
    EXPECT_TRUE(VnRewardPointsCanPay(VN_UNLOCK_KIND_SKILL, 7));
    EXPECT_FALSE(VnRewardPointsCanPay(VN_UNLOCK_KIND_SKILL, 8));
    // Nothing chosen: text 3, never payable.
    VnRewardPointsText(&text, VN_UNLOCK_KIND_NONE, 0, false);
    EXPECT_EQ(std::wstring(text.Ptr()), Coded(3));
    // Even a cost of 0 is not payable here, because a kind without a type is refused before the
    // points are compared.
    EXPECT_FALSE(VnRewardPointsCanPay(VN_UNLOCK_KIND_NONE, 0));
    // The points available.
    VnRewardPointsText(&text, VN_UNLOCK_KIND_NONE, 42, true);
    TextBufferEncode(&want, 1070, {{TEXT_PARAM_NUM1, 42u}});
    EXPECT_EQ(std::wstring(text.Ptr()), std::wstring(want.Ptr()));
}

TEST_F(VnRewardPointsTest, SummaryJoinsAndHighlights) {
    Own(0, 1);
    Own(2, 3);
    Own(4, 2);
    const auto summary = [](uint32_t kind) {
        TextWordArray text;
        VnAccountFeaturesSummaryText(&text, kind);
        return std::wstring(text.Ptr());
    };
    // The expected line is nested from the inside: types 2 and 0 are joined by 1069, then type 4
    // goes in front with 1068, since the summary runs from the highest type down.
    const auto build = [&](bool h4, bool h2, bool h0) {
        TextWordArray inner, outer, whole;
        TextBufferEncode(&inner, 1069, {{TEXT_PARAM_CODED1, Entry(2, h2).c_str()}, {TEXT_PARAM_CODED1 + 1u, Entry(0, h0).c_str()}});
        TextBufferEncode(&outer, 1068, {{TEXT_PARAM_CODED1, Entry(4, h4).c_str()}, {TEXT_PARAM_CODED1 + 1u, inner.Ptr()}});
        TextBufferEncode(&whole, 1066, {{TEXT_PARAM_CODED1, outer.Ptr()}});
        return std::wstring(whole.Ptr());
    };
    EXPECT_EQ(summary(VN_UNLOCK_KIND_NONE), build(false, false, false));
    // Kind 1 resolves to type 2 because three of those are held. With none it would resolve to
    // type 1, which has no entry here to highlight.
    EXPECT_EQ(summary(VN_UNLOCK_KIND_ITEM_OTHER), build(false, true, false));
    EXPECT_EQ(summary(VN_UNLOCK_KIND_SKILL_FLAGGED), build(true, false, false));
    EXPECT_EQ(summary(VN_UNLOCK_KIND_ITEM_TYPE_0), build(false, false, true));
    // Two types: text 1067; none: text 3.
    Own(4, 0);
    // A count of 0 removes the type from the summary, which leaves types 2 and 0 and the joining
    // text for two.
    TextWordArray two, whole;
    TextBufferEncode(&two, 1067, {{TEXT_PARAM_CODED1, Entry(2, false).c_str()}, {TEXT_PARAM_CODED1 + 1u, Entry(0, false).c_str()}});
    TextBufferEncode(&whole, 1066, {{TEXT_PARAM_CODED1, two.Ptr()}});
    EXPECT_EQ(summary(VN_UNLOCK_KIND_NONE), std::wstring(whole.Ptr()));
    Own(0, 0);
    Own(2, 0);
    TextBufferEncode(&whole, 1066, {{TEXT_PARAM_CODED1, Coded(3).c_str()}});
    EXPECT_EQ(summary(VN_UNLOCK_KIND_NONE), std::wstring(whole.Ptr()));
}

TEST_F(VnRewardPointsTest, PointsControlTurnsRedAtZero) {
    // The control reads the stat as it is created, so it starts at 0 points and in the warning
    // colour without a broadcast.
    const uint32_t control = FrameCreate(m_view, VN_REWARD_POINTS_STYLE_WARN | VN_REWARD_POINTS_STYLE_SHOW_POINTS_AVAIL,
                                         1, VnRewardPointsProc, nullptr, nullptr);
    const auto colour = [&] {
        GrColor c = {};
        FrameSendMessage(FrameGetChild(control, 0), CTLTEXT_MSG_GET_COLOR, nullptr, &c);
        return c.argb;
    };
    EXPECT_EQ(colour(), 0xFFFC423Bu);
    Points(5);
    // The stat was written directly, so the broadcast has to tell the control. Its parameter 11 is
    // the stat's index, not the number of points.
    FrameBroadcastMessage(0x10000066, reinterpret_cast<void*>(uintptr_t{11}), nullptr);
    EXPECT_EQ(colour(), 0xFFFFEAB8u);
    Points(0);
    FrameBroadcastMessage(0x10000066, reinterpret_cast<void*>(uintptr_t{11}), nullptr);
    EXPECT_EQ(colour(), 0xFFFC423Bu);
    // A control that shows the points available refuses a cost.
    EXPECT_ASSERTS(FrameSendMessage(control, VN_REWARD_POINTS_MSG_SET_COST, nullptr, nullptr),
                   "REWARD_POINTS_STYLE_SHOW_POINTS_AVAIL");
    // A cost control answers whether its choice can be paid.
    const uint32_t cost = FrameCreate(m_view, VN_REWARD_POINTS_STYLE_WARN, 2, VnRewardPointsProc, nullptr, nullptr);
    // A skill kind with no skill unlock held, so the points alone decide: 0 against a cost of 3,
    // then 3 against 3.
    FrameSendMessage(cost, VN_REWARD_POINTS_MSG_SET_KIND, reinterpret_cast<void*>(uintptr_t{VN_UNLOCK_KIND_SKILL}), nullptr);
    FrameSendMessage(cost, VN_REWARD_POINTS_MSG_SET_COST, reinterpret_cast<void*>(uintptr_t{3}), nullptr);
    EXPECT_EQ(Query(cost, VN_REWARD_POINTS_MSG_CAN_PAY), 0u);
    Points(3);
    // No broadcast is needed here: the answer is worked out from the current points at each query.
    EXPECT_EQ(Query(cost, VN_REWARD_POINTS_MSG_CAN_PAY), 1u);
}

TEST(VendorTexts, FilterButtonCells) {
    // The expected cells are written out again rather than shared with the code, so a change to
    // its table shows up here.
    const uint32_t professions[12] = {20, 0, 2, 10, 8, 4, 6, 12, 14, 18, 16, 20};
    for (uint32_t p = 0; p < 12; ++p)
        EXPECT_EQ(VnProfessionImageIndex(p), professions[p]) << p;
    // Twelve is the first value past the table.
    EXPECT_ASSERTS(VnProfessionImageIndex(12), "No valid case for switch variable 'm_profession'");
    // Pairs of item type and cell. The types follow no order, but the cells rise by two from pair
    // to pair.
    const uint32_t types[][2] = {{0, 0},   {27, 2},  {2, 4},   {15, 6},  {5, 8},   {26, 10},
                                 {32, 12}, {35, 14}, {36, 16}, {40, 18}, {12, 20}, {22, 22}};
    for (const auto& t : types)
        EXPECT_EQ(VnItemTypeImageIndex(t[0]), t[1]) << t[0];
    // Type 1 is not among the twelve types with a cell.
    EXPECT_ASSERTS(VnItemTypeImageIndex(1), "ITEM_TYPE_IMAGE_INDICES != itemTypeImageIndex");
}

// The item-type tips: type 0 swaps its two components, 40 and 12 name their
// own; a tip with two parts is text 54506.
TEST_F(VnRewardPointsTest, ItemTypeTips) {
    // A single component is wrapped in text 54505, also when it stands inside a tip with two
    // parts.
    const auto part = [](uint32_t textId) {
        TextWordArray coded;
        return std::wstring(TextBufferEncode(&coded, 54505, {{TEXT_PARAM_CODED1, TextEncodeId(textId)}}));
    };
    // The temporary strings live until the end of the full expression, so the pointers into them
    // hold while the text is encoded.
    const auto both = [&](uint32_t first, uint32_t second) {
        TextWordArray coded;
        return std::wstring(TextBufferEncode(
            &coded, 54506, {{TEXT_PARAM_CODED1, part(first).c_str()}, {TEXT_PARAM_CODED1 + 1u, part(second).c_str()}}));
    };
    const auto tip = [](uint32_t itemType) {
        TextWordArray coded;
        return std::wstring(VnItemTypeTipText(&coded, itemType));
    };
    EXPECT_EQ(tip(40), part(39906));
    EXPECT_EQ(tip(12), both(39659, 39661));
    const uint32_t first0 = GmItemTypeGetComponentText(0, 0x10000);
    const uint32_t second0 = GmItemTypeGetComponentText(0, 0x100000);
    // The expected tip depends on the component table: with 100298 as the second component the tip
    // has one part, otherwise the second comes before the first.
    if (second0 == 100298)
        EXPECT_EQ(tip(0), part(first0));
    else
        EXPECT_EQ(tip(0), both(second0, first0));
    EXPECT_EQ(GmItemTypeGetComponentText(7, 0x4000000), 39906u);
}

TEST_F(VnRewardPointsTest, FilterButtonsHoldTheirValue) {
    const uint32_t profession = FrameCreate(m_view, 0x40000 | 0x80000, 1, VnProfessionButtonProc, nullptr, nullptr);
    const uint32_t itemType = FrameCreate(m_view, 0x40000, 2, VnItemTypeButtonProc, nullptr, nullptr);
    // Before any value is set, the buttons answer 11 and ITEM_TYPES.
    EXPECT_EQ(Query(profession, VN_FILTER_MSG_GET_VALUE), 11u);
    EXPECT_EQ(Query(itemType, VN_FILTER_MSG_GET_VALUE), ITEM_TYPES);
    FrameSendMessage(profession, VN_FILTER_MSG_SET_VALUE, reinterpret_cast<void*>(uintptr_t{3}), nullptr);
    FrameSendMessage(itemType, VN_FILTER_MSG_SET_VALUE, reinterpret_cast<void*>(uintptr_t{40}), nullptr);
    EXPECT_EQ(Query(profession, VN_FILTER_MSG_GET_VALUE), 3u);
    EXPECT_EQ(Query(itemType, VN_FILTER_MSG_GET_VALUE), 40u);
    EXPECT_TRUE(FrameHasTip(profession));
    EXPECT_TRUE(FrameHasTip(itemType));
    // The buttons measure 32 although 100 is on offer.
    EXPECT_EQ(FrameMeasure(profession, {100, 100}).width, 32.0f);
    EXPECT_EQ(FrameMeasure(itemType, {100, 100}).height, 32.0f);
    // The buttons refuse the same values as the cell functions, with the same assertions.
    EXPECT_ASSERTS(FrameSendMessage(profession, VN_FILTER_MSG_SET_VALUE, reinterpret_cast<void*>(uintptr_t{12}), nullptr),
                   "No valid case for switch variable 'm_profession'");
    EXPECT_ASSERTS(FrameSendMessage(itemType, VN_FILTER_MSG_SET_VALUE, reinterpret_cast<void*>(uintptr_t{1}), nullptr),
                   "ITEM_TYPE_IMAGE_INDICES != itemTypeImageIndex");
    // Asked without a place for the answer, the button asserts.
    EXPECT_ASSERTS(FrameSendMessage(itemType, VN_FILTER_MSG_GET_VALUE, nullptr, nullptr), "itemType");
    EXPECT_EQ(Query(profession, VN_FILTER_MSG_GET_VALUE), 3u) << "a refused value changes nothing";
}

}  // namespace
