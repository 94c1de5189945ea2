#include <string>
#include <vector>

#include "engine/controls/ctl_test.h"
#include "engine/controls/ctllist.h"
#include "testsupport/vh_test.h"

namespace {

#include "engine/controls/ctllistselect_reference.inc"

using namespace ctltest;

// What the entries' parent heard; it destroys the notifier on the
// notification s_destroyOn (0: never).
std::vector<std::string> s_ctllistselectNotes;
uint32_t s_destroyOn = 0;

int EntryParentProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == FRAME_MSG_NOTIFY) {
        const auto* notify = static_cast<const FrameMsgNotify*>(param);
        if (notify->notifyId >= FRAME_NOTIFY_EX) {
            s_ctllistselectNotes.push_back(std::to_string(notify->notifyId));
            if (notify->notifyId == s_destroyOn)
                FrameDestroy(notify->frameId);
            return 1;
        }
    }
    return FrameDefProc(hdr, param, out);
}

// A skin above the entry: records the texts drawn with their rectangles.
std::vector<std::string> s_ctllistselectDrawn;
int CtllistselectRecordingSkinProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INFO:
        *static_cast<FrameMsgClassInfo*>(param)->baseProc = CtlTextSelectableProc;
        break;
    case CTL_TEXTSELECTABLE_MSG_DRAW_TEXT:
    case CTL_TEXTSELECTABLE_MSG_DRAW_NUMBER: {
        const auto* record = static_cast<const FrameTextRecord*>(param);
        std::string text;
        for (const wchar_t* p = record->text; *p; ++p)
            text += (char)*p;
        char rect[64];
        snprintf(rect, sizeof(rect), "%g-%g", record->rect.x0, record->rect.x1);
        s_ctllistselectDrawn.push_back(std::to_string(hdr->msgId) + ":" + text + ":" + rect);
        break;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}

class CtlTextSelectable : public CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        s_ctllistselectNotes.clear();
        s_ctllistselectDrawn.clear();
        s_destroyOn = 0;
        entryParent = Make(0, 0, 0, EntryParentProc);
        FrameSetMouseFlags(entryParent, 0, 0xFF);
        FrameSetRect(entryParent, {0, 0}, {1024, 1024});
    }
    uint32_t MakeEntry(const std::wstring& literal, uint32_t styles = 0) {
        const std::wstring coded = Coded(literal);
        const uint32_t entry = Make(entryParent, styles, 1, CtllistselectRecordingSkinProc, coded.c_str());
        FrameSetRect(entry, {100, 100}, {200, 20});
        FrameLayoutPass();
        // Decoded at once: notification 9.
        s_ctllistselectNotes.clear();
        return entry;
    }
    std::vector<std::string> TakeNotes() {
        std::vector<std::string> notes = std::move(s_ctllistselectNotes);
        s_ctllistselectNotes.clear();
        return notes;
    }
    uint32_t entryParent = 0;
};

// The natural order against the known answers of an independent reading
// (fixed cases first: item2 before item10, a10b before a9c, 0x10 = 16).
TEST(CtlTextCompareNatural, KnownAnswers) {
    uint32_t wrong = 0;
    for (const NaturalCase& c : s_naturalCases) {
        const int order = CtlTextCompareNatural({c.a, c.b});
        if (order != c.order && wrong++ < 10)
            ADD_FAILURE() << "\"" << testing::PrintToString(std::wstring(c.a)) << "\" vs \""
                          << testing::PrintToString(std::wstring(c.b)) << "\": " << order << ", expected " << c.order;
        // The order is antisymmetric on every case.
        EXPECT_EQ(CtlTextCompareNatural({c.b, c.a}), -order);
    }
    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ(CtlTextCompareNatural({L"item2", L"item10"}), -1);
    EXPECT_EQ(CtlTextCompareNatural({L"a10b", L"a9c"}), -1);
    EXPECT_EQ(CtlTextCompareNatural({L"0x10", L"16"}), 0);
    EXPECT_ASSERTS(CtlTextCompareNatural({nullptr, L"a"}), "str1");
}

// Disabling a selected entry asks the parent once to deselect it.
TEST_F(CtlTextSelectable, DisabledWhileSelectedNotifiesOnce) {
    const uint32_t entry = MakeEntry(L"entry");
    FrameEnable(entry, 0);
    FrameEnable(entry, 1);
    EXPECT_TRUE(TakeNotes().empty()) << "not selected";
    FrameSendMessage(entry, CTL_TEXTSELECTABLE_MSG_SELECT, nullptr, nullptr);
    EXPECT_EQ(CtlTextSelectableIsSelected(entry), 1u);
    FrameEnable(entry, 0);
    FrameEnable(entry, 0);
    EXPECT_EQ(TakeNotes(), (std::vector<std::string>{"6"}));
    // Becoming unselectable while selected asks the same.
    FrameEnable(entry, 1);
    FrameSendMessage(entry, CTL_TEXTSELECTABLE_MSG_SET_SELECTABLE, nullptr, nullptr);
    EXPECT_EQ(TakeNotes(), (std::vector<std::string>{"6"}));
    FrameSendMessage(entry, CTL_TEXTSELECTABLE_MSG_DESELECT, nullptr, nullptr);
    EXPECT_ASSERTS(FrameSendMessage(entry, CTL_TEXTSELECTABLE_MSG_DESELECT, nullptr, nullptr), "m_selected");
    EXPECT_ASSERTS(FrameSendMessage(entry, CTL_TEXTSELECTABLE_MSG_SELECT, nullptr, nullptr), "m_selectable");
}

// A press asks for selection (7) and activates (8); an entry its parent
// destroys on 7 sends no 8. With activate-on-release, 8 comes on release.
TEST_F(CtlTextSelectable, PressSelectsAndActivates) {
    const uint32_t entry = MakeEntry(L"entry");
    Press({150, 110});
    EXPECT_EQ(TakeNotes(), (std::vector<std::string>{"7", "8"}));
    Release({150, 110});
    EXPECT_TRUE(TakeNotes().empty());
    FrameSendMessage(entry, CTL_TEXTSELECTABLE_MSG_SELECT, nullptr, nullptr);
    Click({150, 110});
    EXPECT_EQ(TakeNotes(), (std::vector<std::string>{"8"})) << "already selected";
    FrameDestroy(entry);

    const uint32_t onRelease = MakeEntry(L"entry", CTL_TEXTSELECTABLE_STYLE_ACTIVATE_ON_RELEASE);
    Press({150, 110});
    EXPECT_EQ(TakeNotes(), (std::vector<std::string>{"7"}));
    Release({150, 110});
    EXPECT_EQ(TakeNotes(), (std::vector<std::string>{"8"}));
    FrameDestroy(onRelease);

    s_destroyOn = CTL_TEXTSELECTABLE_NOTIFY_SELECT;
    const uint32_t doomed = MakeEntry(L"entry");
    Click({150, 110});
    EXPECT_FALSE(FrameIsValid(doomed) && !FrameIsDestroying(doomed));
    EXPECT_EQ(TakeNotes(), (std::vector<std::string>{"7"}));
}

// The number column: "12" in the first 20 units, the text after it.
TEST_F(CtlTextSelectable, NumberColumn) {
    const uint32_t entry = MakeEntry(L"twelve");
    CtlTextSelectableSetNumber(entry, 12, 20);
    s_ctllistselectDrawn.clear();
    Paint();
    // The client area is inset by 1 on the left and right: 198 wide.
    EXPECT_EQ(s_ctllistselectDrawn, (std::vector<std::string>{"81:12:0-20", "80:twelve:20-198"}));
    CtlTextSelectableNumber number = {0, 0};
    FrameSendMessage(entry, CTL_TEXTSELECTABLE_MSG_GET_NUMBER, nullptr, &number);
    EXPECT_EQ(number.number, 12);
    EXPECT_FLOAT_EQ(number.width, 20);
    // The measure grows by the column: 6 characters of 8, 20 and the insets.
    const FrameSize size = FrameMeasure(entry, {500, 100});
    EXPECT_FLOAT_EQ(size.width, 6 * 8 + 20 + 2);
    TArray<wchar_t> text;
    CtlTextSelectableGetText(entry, &text);
    EXPECT_EQ(std::wstring(text.Ptr()), L"twelve");
}

// Pending text reads back empty; the decoded text notifies 9.
TEST_F(CtlTextSelectable, DecodedTextArrives) {
    vhtest::FakeTextReset(1);
    const uint32_t entry = MakeEntry(L"later");
    TArray<wchar_t> text;
    CtlTextSelectableGetText(entry, &text);
    EXPECT_EQ(std::wstring(text.Ptr()), L"");
    EXPECT_TRUE(TakeNotes().empty());
    vhtest::FakeTextTick();
    CtlTextSelectableGetText(entry, &text);
    EXPECT_EQ(std::wstring(text.Ptr()), L"later");
    EXPECT_EQ(TakeNotes(), (std::vector<std::string>{"9"}));
    // Plain text is shown as it is.
    FrameSendMessage(entry, CTL_TEXTSELECTABLE_MSG_SET_TEXT, const_cast<wchar_t*>(L"plain"), nullptr);
    CtlTextSelectableGetText(entry, &text);
    EXPECT_EQ(std::wstring(text.Ptr()), L"plain");
}

}  // namespace
