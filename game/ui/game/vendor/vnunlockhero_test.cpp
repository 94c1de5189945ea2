// The hero unlock page with the real character client (messages recorded)
// and the hero table: offers flagged unlocked, unknown heroes left out,
// the cost line and the rows' colours by the reward points, the unlock and
// its answers, and the preview giving way on a short list.
#include <string>
#include <vector>

#include "game/char/charrecv.h"
#include "game/const/constchar.h"
#include "game/ui/game/vendor/vendor_test.h"
#include "game/ui/uierror.h"

namespace {

using namespace vendortest;

// Known heroes of the table, in id order.
std::vector<uint32_t> VnhKnownHeroes() {
    std::vector<uint32_t> heroes;
    // Slot 0 is passed over. An entry counts only when it carries its own id and a value above
    // zero, which Cost() reads as the price, so the Cost(hero) - 1 used further down cannot wrap.
    for (uint32_t id = 1; id < CONST_HEROES; ++id)
        if (ConstHeroGet(id)->heroId == id && ConstHeroGet(id)->value)
            heroes.push_back(id);
    return heroes;
}

class VnUnlockHeroTest : public VendorTest {
protected:
    // A fatal failure in the base SetUp only leaves that function, so it is tested here before the
    // frames are used. Two heroes are required because the tests index m_heroes[0] and
    // m_heroes[1].
    void SetUp() override {
        VendorTest::SetUp();
        if (HasFatalFailure())
            return;
        m_heroes = VnhKnownHeroes();
        ASSERT_GE(m_heroes.size(), 2u);
        Points(0);
    }
    // Writes both words of stat 11 before broadcasting, so a page that reads the stat while
    // handling the message sees the new amount. The stat's index travels in the pointer itself.
    static void Points(uint32_t points) {
        ICharCliGetContext()->stat[11][0] = ICharCliGetContext()->stat[11][1] = points;
        FrameBroadcastMessage(0x10000066, reinterpret_cast<void*>(uintptr_t{11}), nullptr);
    }
    uint32_t Open(float height = 600) {
        const Offer offer(VENDOR_SERVICE_UNLOCK_HERO, VT_NPC, 1);
        m_page = FrameCreate(m_view, 0, 1, VnUnlockHeroPageProc, const_cast<VendorTabDesc*>(offer.Get()), nullptr);
        FrameSetRect(m_page, {0, 0}, {600, height});
        FrameLayoutPass();
        return m_page;
    }
    // Offers {hero, flags} as the character client posts them.
    static void Offers(std::vector<std::pair<uint32_t, uint32_t>> offers) {
        // The vector zeroes every word, so only the four words set below differ from 0. Record i
        // starts at i * CHAR_RECV_HERO_RECORD_WORDS.
        std::vector<uint32_t> records(offers.size() * CHAR_RECV_HERO_RECORD_WORDS);
        for (size_t i = 0; i < offers.size(); ++i) {
            uint32_t* r = records.data() + i * CHAR_RECV_HERO_RECORD_WORDS;
            r[0] = offers[i].first;
            r[2] = 20;
            r[3] = 1;
            r[8] = offers[i].second;
        }
        const CharMsgHeroes msg = {0, (uint32_t)offers.size(), records.data()};
        FrameBroadcastMessage(CHAR_MSG_HEROES, const_cast<CharMsgHeroes*>(&msg), nullptr);
    }
    uint32_t Child(uint32_t code) const { return FrameGetChild(m_page, code); }
    // The list control holds two frames: child 0 is the preview, read in the last test, and child
    // 1 is the list whose items are keyed by hero id.
    uint32_t View() const { return FrameGetChild(Child(VN_UNLOCK_HERO_CHILD_LIST), 1); }
    uint32_t Row(uint32_t hero) const { return CtlFrameListGetItemFrameId(View(), hero); }
    void Select(uint32_t hero) const { CtlFrameListSelectItem(View(), hero); }
    static std::wstring Coded(uint32_t text) {
        TArray<wchar_t> coded;
        CtlTextGetCodedText(text, &coded);
        return coded.Count() ? coded.Ptr() : L"";
    }
    static uint32_t Colour(uint32_t text) {
        GrColor c = {};
        FrameSendMessage(text, CTLTEXT_MSG_GET_COLOR, nullptr, &c);
        return c.argb;
    }
    uint32_t RowCost(uint32_t hero) const { return FrameGetChild(Row(hero), 2); }
    bool UnlockEnabled() const { return FrameIsEnabled(Child(VN_UNLOCK_HERO_CHILD_UNLOCK)); }
    uint32_t Cost(uint32_t hero) const { return ConstHeroGet(hero)->value; }

    std::vector<uint32_t> m_heroes;
    uint32_t m_page = 0;
};

TEST_F(VnUnlockHeroTest, UnlockedOfferIsGreyAndSelectableButNotUnlockable) {
    Open();
    const uint32_t owned = m_heroes[0];
    const uint32_t other = m_heroes[1];
    // Flag 2 marks the first hero as unlocked, and flag 0 leaves the second one for sale.
    Offers({{owned, 2}, {other, 0}});
    ASSERT_TRUE(Row(owned) && Row(other));
    EXPECT_EQ(Coded(RowCost(owned)), std::wstring(TextEncodeId(1076)));
    EXPECT_EQ(Colour(RowCost(owned)), 0xFFA0A0A0u);
    // The points are raised before selecting, so a disabled button for the owned hero comes from
    // its unlocked state and not from a lack of points.
    Points(100000);
    Select(owned);
    const uint32_t cost = Child(VN_UNLOCK_HERO_CHILD_COST);
    EXPECT_TRUE(FrameIsShown(cost));
    EXPECT_EQ(Colour(cost), 0xFFA0A0A0u);
    EXPECT_FALSE(UnlockEnabled());
    Select(other);
    EXPECT_TRUE(UnlockEnabled());
    EXPECT_EQ(Colour(cost), 0xFFF0F0F0u);
}

TEST_F(VnUnlockHeroTest, UnknownHeroesAreLeftOutAndAllocateNothing) {
    Open();
    // The ids are one far outside the table, the first one past its end, and 0. All carry the
    // unlocked flag, so each would have reached the set if ids were not checked before it grows.
    Offers({{0x7FFFFFFF, 2}, {CONST_HEROES, 2}, {0, 2}});
    EXPECT_FALSE(Row(0x7FFFFFFF));
    EXPECT_FALSE(Row(CONST_HEROES));
    EXPECT_EQ(IVnUnlockHeroSetWords(m_page), 0u);
    Offers({{m_heroes[0], 2}});
    EXPECT_TRUE(Row(m_heroes[0]));
    EXPECT_EQ(IVnUnlockHeroSetWords(m_page), 64u) << "the set grows in chunks of 64 words";
}

TEST_F(VnUnlockHeroTest, UnlockSendsTheTaggedHeroAndSuccessGreysItsRow) {
    Open();
    const uint32_t hero = m_heroes[1];
    Offers({{m_heroes[0], 0}, {hero, 0}});
    // Exactly the cost is the smallest amount that still allows the unlock.
    Points(Cost(hero));
    Select(hero);
    ASSERT_TRUE(UnlockEnabled());
    const uint32_t row = Row(hero);
    Click(Child(VN_UNLOCK_HERO_CHILD_UNLOCK));
    const auto sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    // The hero id sits in the low bits under the tag: hero 5 would go out as 0x0E000005.
    EXPECT_EQ(sent[0], (std::vector<uint32_t>{57, hero | 0x0E000000u}));
    EXPECT_FALSE(UnlockEnabled()) << "one unlock at a time";
    // An answer for another service must not release the pending unlock.
    Result(CHAR_MSG_DIALOG_CLOSE, CHAR_TRANSACTION_UNLOCK_ITEM);
    EXPECT_FALSE(UnlockEnabled());
    Result(CHAR_MSG_DIALOG_CLOSE, VENDOR_SERVICE_UNLOCK_HERO);
    EXPECT_EQ(Row(hero), row) << "the row is kept, not rebuilt";
    EXPECT_EQ(Coded(RowCost(hero)), std::wstring(TextEncodeId(1076)));
    EXPECT_EQ(Colour(RowCost(hero)), 0xFFA0A0A0u);
    // Nothing is pending any more, but the selected hero is now unlocked, so the button stays off.
    EXPECT_FALSE(UnlockEnabled());

    // A refusal shows the error box and frees the button.
    Select(m_heroes[0]);
    Points(Cost(m_heroes[0]));
    Click(Child(VN_UNLOCK_HERO_CHILD_UNLOCK));
    // The count is 1 again after the second click, so Sent() hands over just the messages recorded
    // since its last call.
    EXPECT_EQ(Sent().size(), 1u);
    Result(CHAR_MSG_DIALOG_NOTICE, VENDOR_SERVICE_UNLOCK_HERO, 10);
    EXPECT_TRUE(Child(VN_UNLOCK_HERO_CHILD_ERROR));
    EXPECT_TRUE(UnlockEnabled());
    // An answer with nothing out changes nothing.
    Result(CHAR_MSG_DIALOG_CLOSE, VENDOR_SERVICE_UNLOCK_HERO);
    // The refused hero must not take the unlocked text from a late success, as no unlock is
    // waiting for it.
    EXPECT_NE(Coded(RowCost(m_heroes[0])), std::wstring(TextEncodeId(1076)));
}

TEST_F(VnUnlockHeroTest, PointsBelowTheCostRecolourBothCosts) {
    Open();
    const uint32_t hero = m_heroes[0];
    Offers({{hero, 0}});
    Points(Cost(hero));
    Select(hero);
    const uint32_t cost = Child(VN_UNLOCK_HERO_CHILD_COST);
    EXPECT_EQ(Colour(cost), 0xFFF0F0F0u);
    EXPECT_EQ(Colour(RowCost(hero)), 0xFFF0F0F0u);
    EXPECT_TRUE(UnlockEnabled());
    // One point fewer crosses the limit. No new selection is made, so the stat broadcast alone has
    // to recolour the cost line and the row and turn the button off.
    Points(Cost(hero) - 1);
    EXPECT_EQ(Colour(cost), 0xFFFC423Bu);
    EXPECT_EQ(Colour(RowCost(hero)), 0xFFFC423Bu);
    EXPECT_FALSE(UnlockEnabled());
    TextWordArray points;
    // The expected text is encoded with the same id and number parameter, so the comparison is
    // between coded strings and does not depend on a language.
    TextBufferEncode(&points, 1070, {{TEXT_PARAM_NUM1, Cost(hero) - 1}});
    EXPECT_EQ(Coded(Child(VN_UNLOCK_HERO_CHILD_POINTS)), std::wstring(points.Ptr()));
}

TEST_F(VnUnlockHeroTest, PreviewGivesWayOnAShortList) {
    Open(700);
    Offers({{m_heroes[0], 0}});
    Select(m_heroes[0]);
    FrameLayoutPass();
    const uint32_t preview = FrameGetChild(Child(VN_UNLOCK_HERO_CHILD_LIST), 0);
    EXPECT_TRUE(FrameIsShown(preview));
    // The selection stays as it was. Only the height drops from 700 to 200, and the layout pass is
    // needed before the preview's visibility can be read.
    FrameSetRect(m_page, {0, 0}, {600, 200});
    FrameLayoutPass();
    EXPECT_FALSE(FrameIsShown(preview));
}

}  // namespace
