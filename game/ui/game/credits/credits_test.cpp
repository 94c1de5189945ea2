// The credits on the root frame: the rows of each chapter, a category's
// lines (a lone name at full width, two names in the two columns, lines
// rebuilt when the text comes again), the rolling form closing itself once
// it has moved by its height and the list's at 16 units a second on the
// context's clock, and the dialog's drop list switching chapters.
#include <vector>

#include "engine/controls/ctl.h"
#include "engine/controls/ctllist.h"
#include "engine/frame/frame_int.h"
#include "game/const/constmanifest.h"
#include "game/ui/game/credits/credits.h"
#include "base/rtl/time.h"
#include "game/ui/uiroot_fixture_test.h"

namespace {

::testing::Environment* const s_creditsArchive =
    ::testing::AddGlobalTestEnvironment(new vhtest::DefaultArchiveEnvironment(L"vh_credits_archive"));

class CreditsTest : public UiRootFrameTest {
protected:
    void SetUp() override {
        UiRootFrameTest::SetUp();
        if (HasFatalFailure())
            return;
        m_parent = FrameCreate(m_root, 0, 40, FrameDefProc, nullptr, L"CreditsTestParent");
        FrameSetRect(m_parent, {0, 0}, {1024, 768});
    }
    void TearDown() override {
        if (m_parent && FrameIsValid(m_parent))
            FrameDestroy(m_parent);
        UiRootFrameTest::TearDown();
    }
    static uint32_t Count(uint32_t list) {
        TArray<uint32_t> items;
        CtlFrameListGetItems(list, &items, true);
        return items.Count();
    }
    static void Text(uint32_t category, uint32_t tag, const wchar_t* text) {
        FrameMsgText msg = {tag, text};
        IFrameSend(FrameFromId(category), FRAME_MSG_TEXT, &msg, nullptr);
    }
    static std::wstring Plain(uint32_t label) {
        TArray<wchar_t> text;
        CtlTextGetText(label, &text);
        return text.Count() ? std::wstring(text.Ptr()) : std::wstring();
    }
    uint32_t m_parent = 0;
};

TEST_F(CreditsTest, RowsOfEachChapter) {
    const uint32_t dialog = FrameCreate(m_parent, CREDITS_STYLE_DIALOG, 3, CreditsProc, nullptr, nullptr);
    const uint32_t list = CtlViewGetPage(FrameGetChild(dialog, CREDITS_CHILD_LIST));
    const struct {
        uint32_t chapter, rows;
    } cases[] = {{1, 0}, {2, 41}, {3, 85}, {4, 83}, {5, 0}};
    for (const auto& c : cases) {
        FrameSendMessage(dialog, CREDITS_MSG_SHOW, reinterpret_cast<void*>((uintptr_t)c.chapter), nullptr);
        EXPECT_EQ(Count(list), c.rows) << c.chapter;
    }
    // The drop list: item 2 is chapter 3.
    FrameNotifyParent(FrameGetChild(dialog, CREDITS_CHILD_CHAPTERS), CTL_DROPLIST_NOTIFY_SELECT,
                      reinterpret_cast<void*>(uintptr_t{2}), nullptr);
    EXPECT_EQ(Count(list), 85u);
    uint32_t selection = 99;
    FrameSendMessage(FrameGetChild(dialog, CREDITS_CHILD_CHAPTERS), CTL_DROPLIST_MSG_GET_SELECTION, &selection, nullptr);
    EXPECT_EQ(selection, 2u);
}

TEST_F(CreditsTest, CategoryLines) {
    const CreditData row = {2, {100298, 100298, 100298, 100298}};
    const uint32_t category = FrameCreate(m_parent, 0, 60, CreditsCategoryProc, const_cast<CreditData*>(&row), nullptr);
    // Without heading one name is a full-width line.
    Text(category, CREDITS_CATEGORY_NAMES, L"Ann");
    EXPECT_EQ(Plain(FrameGetChild(category, CREDITS_CATEGORY_HEADING)), L"Ann");
    EXPECT_FALSE(FrameGetChild(category, CREDITS_CATEGORY_NAMES));
    // Two names go to the two columns.
    Text(category, CREDITS_CATEGORY_NAMES, L"Ann;Bob");
    EXPECT_EQ(Plain(FrameGetChild(category, CREDITS_CATEGORY_NAMES)), L"Ann");
    EXPECT_EQ(Plain(FrameGetChild(category, CREDITS_CATEGORY_NAMES + 1)), L"Bob");
    FrameSetRect(category, {0, 0}, {400, 200});
    FrameLayoutPass();
    const FrameRect left = FrameFromId(FrameGetChild(category, CREDITS_CATEGORY_NAMES))->geometry.frameRect;
    const FrameRect right = FrameFromId(FrameGetChild(category, CREDITS_CATEGORY_NAMES + 1))->geometry.frameRect;
    EXPECT_LE(left.x1, right.x0);
    EXPECT_GE(right.x0, 199.0f);
    // The text again (a language change) rebuilds the lines: three, then one
    // fewer.
    Text(category, CREDITS_CATEGORY_NAMES, L"Ann;Bob;Cy");
    EXPECT_TRUE(FrameGetChild(category, CREDITS_CATEGORY_NAMES + 2));
    Text(category, CREDITS_CATEGORY_NAMES, L"Dee;Eve");
    EXPECT_EQ(Plain(FrameGetChild(category, CREDITS_CATEGORY_NAMES)), L"Dee");
    EXPECT_FALSE(FrameGetChild(category, CREDITS_CATEGORY_NAMES + 2));
    // With a heading a lone name stays a name; the heading has its lines.
    const CreditData headed = {2, {100298, 100298, 500, 501}};
    const uint32_t second = FrameCreate(m_parent, 0, 61, CreditsCategoryProc, const_cast<CreditData*>(&headed), nullptr);
    Text(second, CREDITS_CATEGORY_HEADING, L"Art;Sound");
    Text(second, CREDITS_CATEGORY_NAMES, L"Ann");
    EXPECT_EQ(Plain(FrameGetChild(second, CREDITS_CATEGORY_HEADING + 1)), L"Sound");
    EXPECT_EQ(Plain(FrameGetChild(second, CREDITS_CATEGORY_NAMES)), L"Ann");
}

TEST_F(CreditsTest, RollingCreditsCloseOnceGoneBy) {
    TimeAdvance(1000);
    const uint32_t start = TimeGetCurrentMs();
    const uint32_t rolling = FrameCreate(m_parent, 0x80, 2, CreditsProc, nullptr, nullptr);
    FrameSendMessage(rolling, CREDITS_MSG_SHOW, reinterpret_cast<void*>(uintptr_t{2}), nullptr);
    FrameSetRect(rolling, {0, 0}, {400, 100});
    FrameLayoutPass();
    const uint32_t list = FrameGetChild(rolling, CREDITS_CHILD_LIST);
    // The list hangs below the window (its top at the window's bottom).
    const FrameRect placed = FrameFromId(list)->geometry.frameRect;
    const float listHeight = placed.y1 - placed.y0;
    EXPECT_FLOAT_EQ(placed.y1, 0.0f);
    ASSERT_GT(listHeight, 0.0f);
    // Travel: the window's height and the list's; at 16 a second.
    const FrameRect client = FrameGetClientRect(rolling);
    const float seconds = (client.y1 - client.y0 + listHeight) / 16;
    const uint32_t before = (uint32_t)(seconds * 1000) - 100;
    FrameMsgTick tick = {};
    TimeAdvance(before);
    IFrameSend(FrameFromId(rolling), FRAME_MSG_TICK, &tick, nullptr);
    ASSERT_TRUE(FrameIsValid(rolling));
    EXPECT_EQ(TimeGetCurrentMs() - start, before);
    TimeAdvance(200);
    IFrameSend(FrameFromId(rolling), FRAME_MSG_TICK, &tick, nullptr);
    EXPECT_TRUE(!FrameIsValid(rolling) || FrameIsDestroying(rolling));
}

}  // namespace
