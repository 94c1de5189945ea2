// The input method's candidate and reading windows: pages, the counter,
// the marked entry, clicks as window commands, and the reading window's
// size.
#include <cstring>

#include "engine/controls/ctl_test.h"
#include "engine/controls/ctlime.h"
#include "engine/controls/ctllist.h"

using namespace ctltest;

namespace {

// The tests send hand-built records to real candidate and reading windows, then check the
// children's state, the measured sizes and the logged device window commands. CtlIme supplies the
// helpers: MakeCandidates creates the window, ShowPage sends it a page of one-letter strings, and
// Counter and Entry reach into its children. A window must be made before a page is shown, and
// later pages in a test build on the state left by earlier ones.
class CtlIme : public CtlTest {
protected:
    uint32_t MakeCandidates() {
        const uint32_t id = Make(parent, 0x120, 1, CtlImeCandProc);
        FrameSetRect(id, {10, 10}, {400, 30});
        return id;
    }
    // A page as the IME layer reports it: head words and the strings.
    void ShowPage(uint32_t id, uint32_t vertical, uint32_t count, int32_t selection, uint32_t pageStart,
                  uint32_t pageSize, uint32_t curPageSize) {
        m_strings.clear();
        for (uint32_t i = 0; i < curPageSize; ++i) {
            m_strings += (wchar_t)(L'A' + i);
            m_strings += L'\0';
        }
        // The fourth word carries the selection as unsigned, so -1 survives the round trip through
        // the cast. The last word is in bytes, two for each character, and includes the
        // terminators.
        FrameMsgImeCandidate record = {{vertical, count, 1, (uint32_t)selection, pageStart, pageSize, curPageSize,
                                        (uint32_t)m_strings.size() * 2},
                                       m_strings.data()};
        FrameSendMessage(id, CTL_IME_MSG_SET_RECORD, &record, nullptr);
    }
    static std::wstring Counter(uint32_t id) {
        TArray<wchar_t> text;
        CtlTextGetText(FrameGetChild(id, CTL_IME_CAND_CHILD_COUNTER), &text);
        return text.Ptr();
    }
    static uint32_t Entry(uint32_t id, uint32_t index) {
        return FrameGetChild(id, CTL_IME_CAND_CHILD_FIRST + index);
    }
    std::wstring m_strings;
};

TEST_F(CtlIme, TheCounterShowsThePageOrTheSelection) {
    const uint32_t cand = MakeCandidates();
    // Start 9 with pages of 9 is the second page, and 25 candidates need three.
    ShowPage(cand, 0, 25, -1, 9, 9, 9);
    EXPECT_EQ(Counter(cand), L"2/3");
    EXPECT_FALSE(FrameIsShown(FrameGetChild(cand, CTL_IME_CAND_CHILD_NEXT)));
    EXPECT_FALSE(CtlTextSelectableIsSelectable(Entry(cand, 0)));
    ShowPage(cand, 0, 25, 12, 9, 9, 9);
    EXPECT_EQ(Counter(cand), L"13/25");
    // Selection 12 on a page starting at 9 is entry 12 - 9 = 3, and no other entry may be marked.
    for (uint32_t e = 0; e < 9; ++e)
        EXPECT_EQ(CtlTextSelectableIsSelected(Entry(cand, e)), e == 3 ? 1u : 0u) << e;
    EXPECT_TRUE(FrameIsShown(FrameGetChild(cand, CTL_IME_CAND_CHILD_NEXT)));
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(cand, CTL_IME_CAND_CHILD_PREV)));
    EXPECT_FALSE(FrameIsShown(Entry(cand, 9)));
    // The mark moves: the old entry is cleared.
    ShowPage(cand, 0, 25, 10, 9, 9, 9);
    // Selection 10 falls on entry 1, so the mark has to leave entry 3.
    EXPECT_EQ(CtlTextSelectableIsSelected(Entry(cand, 3)), 0u);
    EXPECT_EQ(CtlTextSelectableIsSelected(Entry(cand, 1)), 1u);
}

TEST_F(CtlIme, APageLongerThanTenIsCutToTen) {
    const uint32_t cand = MakeCandidates();
    // The twelve strings run from A to L; the tenth and last one kept is J.
    ShowPage(cand, 0, 30, 0, 0, 12, 12);
    for (uint32_t e = 0; e < 10; ++e)
        EXPECT_TRUE(FrameIsShown(Entry(cand, e))) << e;
    TArray<wchar_t> text;
    CtlTextSelectableGetText(Entry(cand, 9), &text);
    EXPECT_EQ(std::wstring(text.Ptr()), L"J");
}

TEST_F(CtlIme, AnEntryClickSelectsThenClosesAndAVerticalListScrolls) {
    const uint32_t cand = MakeCandidates();
    ShowPage(cand, 1, 25, 12, 9, 9, 9);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(cand, CTL_IME_CAND_CHILD_SCROLL)));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(cand, CTL_IME_CAND_CHILD_COUNTER)));
    // Clears the call log, so that only the commands caused by the two notifications below are
    // compared.
    vhtest::FakeGrReset();
    FrameNotifyParent(Entry(cand, 2), CTL_TEXTSELECTABLE_NOTIFY_ACTIVATE, nullptr, nullptr);
    FrameNotifyParent(FrameGetChild(cand, CTL_IME_CAND_CHILD_SCROLL), CTL_SCROLL_NOTIFY_LINE_INC, nullptr, nullptr);
    // The click on entry 2 selects 9 + 2 = 11 and then closes the list. The scroll step still
    // starts from the stored 9 and asks for 10, since no new record has come in between.
    EXPECT_EQ(CallsStarting("GrDeviceWindowCommand("),
              (std::vector<std::string>{"GrDeviceWindowCommand(null, 3, 11, 0)", "GrDeviceWindowCommand(null, 2, 0, 0)",
                                        "GrDeviceWindowCommand(null, 4, 10, 0)"}));
}

TEST_F(CtlIme, TheReadingWindowKeepsTwentyAndFourLinesOfRoom) {
    const uint32_t reading = Make(parent, 0x120, 2, CtlImeReadingProc);
    const float th = FrameGetTextHeight(reading);
    std::vector<uint16_t> chars;  // {character, 0} per reading, as the IME layer packs them
    for (uint32_t i = 0; i < 25; ++i) {
        chars.push_back((uint16_t)(L'a' + i));
        chars.push_back(0);
    }
    // 25 readings of two characters at two bytes each make 100 bytes; five of them are over the
    // limit and are dropped.
    FrameMsgImeReading record = {{1, 25, 0, 100}, chars.data()};
    FrameSendMessage(reading, CTL_IME_MSG_SET_RECORD, &record, nullptr);
    const float w = FrameMeasureText(reading, L"a", 1, {0, 0, 1e6f, 1e6f}, FRAME_TEXT_SINGLE_LINE,
                                     FRAME_TEXT_STYLE_DEFAULT, nullptr)
                        .width;
    // Twenty strings side by side, 3 apart, inside the insets {3, 2, 3, 2}.
    EXPECT_FLOAT_EQ(FrameMeasure(reading, {0, 0}).width, 20 * w + 19 * 3 + 6);
    // The same window now gets one vertical string, which also shows that the earlier twenty no
    // longer count.
    FrameMsgImeReading one = {{0, 1, 0, 4}, chars.data()};
    FrameSendMessage(reading, CTL_IME_MSG_SET_RECORD, &one, nullptr);
    // One line is padded to four text heights with three gaps of 2, and the top and bottom insets
    // add 4.
    EXPECT_FLOAT_EQ(FrameMeasure(reading, {0, 0}).height, 4 * th + 6 + 4);
}

}  // namespace
