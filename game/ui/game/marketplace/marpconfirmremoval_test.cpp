// The confirm-removal dialog on the root frame with the real item client:
// the sentence names the second item when one is given while the answers
// carry the target, the reasons' sentences, the stored context and the
// close request that only tells the parent.
#include <string>
#include <vector>

#include "engine/controls/ctl.h"
#include "engine/frame/frame_int.h"
#include "engine/text/text.h"
#include "game/item/itemcli.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/game/marketplace/marpconfirmremoval.h"
#include "game/ui/uiroot_fixture_test.h"

namespace {

::testing::Environment* const s_marpArchive =
    ::testing::AddGlobalTestEnvironment(new vhtest::DefaultArchiveEnvironment(L"vh_marp_archive"));

// Two different non-zero ids, so an answer that carries the wrong item shows up.
constexpr uint32_t MARP_T_TARGET = 40;
constexpr uint32_t MARP_T_SECOND = 41;
constexpr uint32_t MARP_T_DIALOG = 5;  // the dialog's child code under the opening window

// The parent's notifications {id, param}.
std::vector<std::pair<uint32_t, uint32_t>> s_marpNotes;

// Stands in for the opening window: it records what the dialog's child code sends from
// FRAME_NOTIFY_EX up, and answers 1 to every notification, recorded or not.
int MarpTestParentProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == FRAME_MSG_NOTIFY) {
        const auto* notify = static_cast<const FrameMsgNotify*>(param);
        if (notify->childCode == MARP_T_DIALOG && notify->notifyId >= FRAME_NOTIFY_EX)
            s_marpNotes.push_back({notify->notifyId, (uint32_t)(uintptr_t)notify->param});
        return 1;
    }
    return FrameDefProc(hdr, param, out);
}

// Gives each test two items with their own name texts and a parent frame under the root that
// records the dialog's answers.
class MarpConfirmRemovalTest : public UiRootFrameTest {
protected:
    void SetUp() override {
        UiRootFrameTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it has to be
        // checked here. m_parent then stays 0, which TearDown allows for.
        if (HasFatalFailure())
            return;
        // The list is shared by the whole file; without this the counts would include the notes of
        // earlier tests.
        s_marpNotes.clear();
        Item(MARP_T_TARGET, 501);
        Item(MARP_T_SECOND, 502);
        m_parent = FrameCreate(m_root, 0, 30, MarpTestParentProc, nullptr, nullptr);
    }
    void TearDown() override {
        // Undone in the reverse order of SetUp: the parent frame goes before the items and the
        // root.
        if (m_parent)
            FrameDestroy(m_parent);
        ItemCliReset();
        UiRootFrameTest::TearDown();
    }
    static void Item(uint32_t itemId, uint32_t nameText) {
        bool existed = false;
        ASSERT_TRUE(ItemCliItemSetBasic(itemId, 1000 + itemId, 0, 0, 0, 0, 0, 0, 0, &existed));
        ASSERT_TRUE(ItemCliItemSetDetail(itemId, 0, 1, TextEncodeId(nameText), 0, nullptr));
    }
    uint32_t Open(uint32_t target, uint32_t second, uint32_t reason) {
        // A local is enough, because OnCreate copies the three values while FrameCreate runs.
        const MarpConfirmRemovalCreate create = {target, second, reason};
        return FrameCreate(m_parent, 0, MARP_T_DIALOG, MarpConfirmRemovalProc, const_cast<MarpConfirmRemovalCreate*>(&create),
                           nullptr);
    }
    static std::wstring Name(uint32_t itemId) {
        const wchar_t* name = nullptr;
        const wchar_t* description = nullptr;
        // The flags must equal the dialog's own MARP_NAME_FLAGS, which is private to its source
        // file, or the expected names could differ from those shown.
        ItemCliGetNameEx(itemId, 0xF7, 0, 0, &name, &description);
        return name ? name : L"";
    }
    static std::wstring Sentence(uint32_t dialog) {
        TArray<wchar_t> coded;
        FrameSendMessage(FrameGetChild(dialog, MARP_CONFIRM_REMOVAL_CHILD_TEXT), CTLTEXTML_MSG_GET_CODED_TEXT, nullptr,
                         &coded);
        // An empty array gives an empty string, so its pointer is not read.
        return coded.Count() ? std::wstring(coded.Ptr()) : std::wstring();
    }
    static std::wstring Expected(uint32_t textId, uint32_t itemId) {
        TextWordArray text;
        // The result is converted to a std::wstring while the local buffer still exists; returning
        // the bare pointer would leave it dangling.
        return TextBufferEncode(&text, textId, {{TEXT_PARAM_CODED1, Name(itemId).c_str()}});
    }
    static uint32_t Query(uint32_t dialog, uint32_t msgId) {
        // A message nobody answers reads as 0, which differs from the ids the tests expect.
        uint32_t value = 0;
        FrameSendMessage(dialog, msgId, nullptr, &value);
        return value;
    }

    uint32_t m_parent = 0;
};

TEST_F(MarpConfirmRemovalTest, SecondItemNamesTheSentenceWhileAnswersReportTheTarget) {
    // If both names were equal, the sentence could not show which item was used.
    ASSERT_NE(Name(MARP_T_TARGET), Name(MARP_T_SECOND));
    const uint32_t dialog = Open(MARP_T_TARGET, MARP_T_SECOND, 3);
    ASSERT_TRUE(dialog);
    // Reason 3 has text 78776; the name comes from item 41, while the query and the notification
    // below give 40.
    EXPECT_EQ(Sentence(dialog), Expected(78776, MARP_T_SECOND));
    EXPECT_EQ(Query(dialog, MARP_CONFIRM_REMOVAL_MSG_GET_ITEM), MARP_T_TARGET);
    FrameSendMessage(FrameGetChild(dialog, MARP_CONFIRM_REMOVAL_CHILD_CONFIRM), CTL_BTN_MSG_CLICK, nullptr, nullptr);
    ASSERT_EQ(s_marpNotes.size(), 1u);
    EXPECT_EQ(s_marpNotes[0].first, (uint32_t)MARP_CONFIRM_REMOVAL_NOTIFY_CONFIRMED);
    EXPECT_EQ(s_marpNotes[0].second, MARP_T_TARGET);
    EXPECT_FALSE(FrameIsValid(dialog)) << "an answer ends the dialog";

    // Without a second item the target is named; cancel answers 7.
    const uint32_t plain = Open(MARP_T_TARGET, 0, 0);
    EXPECT_EQ(Sentence(plain), Expected(78775, MARP_T_TARGET));
    FrameSendMessage(FrameGetChild(plain, MARP_CONFIRM_REMOVAL_CHILD_CANCEL), CTL_BTN_MSG_CLICK, nullptr, nullptr);
    // The list still holds the first dialog's answer, so the second one is at index 1.
    ASSERT_EQ(s_marpNotes.size(), 2u);
    EXPECT_EQ(s_marpNotes[1].first, (uint32_t)MARP_CONFIRM_REMOVAL_NOTIFY_CANCELLED);
    EXPECT_EQ(s_marpNotes[1].second, MARP_T_TARGET);
    EXPECT_FALSE(FrameIsValid(plain));
}

TEST_F(MarpConfirmRemovalTest, ReasonsAndTheirSentences) {
    // Written out again on purpose of comparison: a changed entry in the dialog's table fails
    // here, both in the direct call and in the sentence shown.
    const uint32_t texts[MARKETPLACE_CONFIRM_REMOVAL_REASONS] = {78775, 78779, 79421, 78776, 78777,
                                                                  78778, 78779, 78779, 78779, 78779};
    for (uint32_t reason = 0; reason < MARKETPLACE_CONFIRM_REMOVAL_REASONS; ++reason) {
        EXPECT_EQ(MarpConfirmRemovalText(reason), texts[reason]) << reason;
        const uint32_t dialog = Open(MARP_T_TARGET, 0, reason);
        EXPECT_EQ(Sentence(dialog), Expected(texts[reason], MARP_T_TARGET)) << reason;
        // Each dialog takes the same child code under the parent, so one is removed before the
        // next is opened.
        FrameDestroy(dialog);
    }
    // Checked through the function alone, since creating a dialog with this reason would assert.
    EXPECT_EQ(MarpConfirmRemovalText(MARKETPLACE_CONFIRM_REMOVAL_REASONS), 100298u);
}

TEST_F(MarpConfirmRemovalTest, ContextIsStoredAndReadBack) {
    const uint32_t dialog = Open(MARP_T_TARGET, 0, 4);
    // Both reads have to come before the stores below, as the asserts fire only while nothing is
    // stored.
    EXPECT_ASSERTS(Query(dialog, MARP_CONFIRM_REMOVAL_MSG_GET_AGENT), "m_contextAgentId");
    uint32_t slot[2] = {};
    EXPECT_ASSERTS(FrameSendMessage(dialog, MARP_CONFIRM_REMOVAL_MSG_GET_SLOT, nullptr, slot), "m_contextInventorySlot");
    FrameSendMessage(dialog, MARP_CONFIRM_REMOVAL_MSG_SET_AGENT, reinterpret_cast<void*>(uintptr_t{77}), nullptr);
    EXPECT_EQ(Query(dialog, MARP_CONFIRM_REMOVAL_MSG_GET_AGENT), 77u);
    const uint32_t first[2] = {3, 9};
    const uint32_t last[2] = {4, 11};
    FrameSendMessage(dialog, MARP_CONFIRM_REMOVAL_MSG_SET_SLOT, const_cast<uint32_t*>(first), nullptr);
    // The second store replaces the first in the same block, so the read gives 4 and 11, not 3 and
    // 9.
    FrameSendMessage(dialog, MARP_CONFIRM_REMOVAL_MSG_SET_SLOT, const_cast<uint32_t*>(last), nullptr);
    FrameSendMessage(dialog, MARP_CONFIRM_REMOVAL_MSG_GET_SLOT, nullptr, slot);
    EXPECT_EQ(slot[0], 4u);
    EXPECT_EQ(slot[1], 11u);
    // The target is always set, so here it is the null out pointer that asserts.
    EXPECT_ASSERTS(FrameSendMessage(dialog, MARP_CONFIRM_REMOVAL_MSG_GET_ITEM, nullptr, nullptr), "itemId");
}

TEST_F(MarpConfirmRemovalTest, CloseRequestNotifiesAndKeepsTheDialog) {
    const uint32_t dialog = Open(MARP_T_TARGET, MARP_T_SECOND, 6);
    // Goes through OnQueryClose, which sends the same notification as the cancel button but does
    // not destroy the frame, so the dialog is still there for the checks below.
    FrameClose(dialog);
    ASSERT_EQ(s_marpNotes.size(), 1u);
    EXPECT_EQ(s_marpNotes[0].first, (uint32_t)MARP_CONFIRM_REMOVAL_NOTIFY_CANCELLED);
    EXPECT_EQ(s_marpNotes[0].second, MARP_T_TARGET);
    EXPECT_TRUE(FrameIsValid(dialog));
    EXPECT_TRUE(FrameHasClass(dialog, UiCtlDlgProc));
    // Laid out: cancel at the far right, confirm to its left, the sentence
    // above them.
    FrameSetRect(dialog, {0, 0}, {400, 200});
    // The rectangles read below are the result of OnLayout, so the pass has to run after the
    // dialog gets its size.
    FrameLayoutPass();
    const auto rect = [&](uint32_t code) { return FrameFromId(FrameGetChild(dialog, code))->geometry.frameRect; };
    const FrameRect confirm = rect(MARP_CONFIRM_REMOVAL_CHILD_CONFIRM);
    const FrameRect cancel = rect(MARP_CONFIRM_REMOVAL_CHILD_CANCEL);
    const FrameRect text = rect(MARP_CONFIRM_REMOVAL_CHILD_TEXT);
    EXPECT_GT(cancel.x1 - cancel.x0, 0.0f);
    // Half a unit of slack absorbs rounding where the two buttons touch.
    EXPECT_GE(cancel.x0 + 0.5f, confirm.x1);
    EXPECT_FLOAT_EQ(cancel.y0, confirm.y0);
    EXPECT_GT(text.y1 - text.y0, 0.0f);
    // Either vertical order passes; only an overlap of the sentence and the buttons by more than
    // the slack fails.
    EXPECT_TRUE(text.y1 <= confirm.y0 + 0.5f || text.y0 + 0.5f >= confirm.y1) << "the sentence clears the buttons";
}

}  // namespace
