#include <string>
#include <vector>

#include "base/rtl/str.h"
#include "engine/controls/ctl_test.h"
#include "engine/controls/ctllist.h"
#include "testsupport/vh_test.h"

namespace {

using namespace ctltest;

constexpr uint32_t NONE = 0xffffffffu;

// What the drop list's parent heard: "<notifyId>" or "6:<index>".
std::vector<std::string> s_notes;

int DropParentProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == FRAME_MSG_NOTIFY) {
        const auto* notify = static_cast<const FrameMsgNotify*>(param);
        if (notify->notifyId >= FRAME_NOTIFY_EX) {
            std::string note = std::to_string(notify->notifyId);
            if (notify->notifyId == CTL_DROPLIST_NOTIFY_SELECT)
                note += ":" + std::to_string((uint32_t)(uintptr_t)notify->param);
            s_notes.push_back(note);
            return 1;
        }
    }
    return FrameDefProc(hdr, param, out);
}

int AlphabeticalOrder(const wchar_t* textA, uint32_t, const wchar_t* textB, uint32_t) {
    return StrCmpI(textA, textB) > 0;
}

std::wstring Wide(const std::string& s) {
    return std::wstring(s.begin(), s.end());
}

class CtlDropList : public CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        // A fixed 1024 x 768 screen.
        IFrameSetScreenMetrics({1024, 768}, 1.0f);
        s_notes.clear();
        dropParent = Make(0, 0, 0, DropParentProc);
        FrameSetMouseFlags(dropParent, 0, 0xFF);
        FrameSetRect(dropParent, {0, 0}, {1024, 768});
    }

    uint32_t MakeDrop(std::vector<std::string> texts, uint32_t styles = CTL_STYLE_TAB_STOP, FramePoint at = {100, 400}) {
        const uint32_t drop = Make(dropParent, styles, 1, CtlDropListProc);
        FrameSetRect(drop, at, {200, 20});
        for (const std::string& t : texts)
            CtlDropListAddItem(drop, Coded(Wide(t)).c_str(), 0);
        FrameLayoutPass();
        return drop;
    }
    static std::string Item(uint32_t drop, uint32_t index) {
        wchar_t text[64] = {};
        CtlDropListGetItem(drop, index, 64, text);
        std::string s;
        for (const wchar_t* p = text; *p; ++p)
            s += (char)*p;
        return s;
    }
    static std::string Items(uint32_t drop) {
        std::string all;
        for (uint32_t i = 0; i < CtlDropListGetCount(drop); ++i)
            all += (i ? "," : "") + Item(drop, i);
        return all;
    }
    static void SetSelection(uint32_t drop, uint32_t index) { CtlDropListSetSelection(drop, index); }
    std::vector<std::string> TakeNotes() {
        std::vector<std::string> notes = std::move(s_notes);
        s_notes.clear();
        return notes;
    }
    // The open pop-up's rectangle in the parent's coordinates.
    static FrameRect PopupRect(uint32_t drop) {
        const uint32_t list = FrameGetChild(drop, CTL_DROPLIST_CHILD_LIST);
        FramePoint pos = {0, 0};
        FrameSize size = {0, 0};
        FrameGetPlacement(list, &pos, &size, nullptr, nullptr);
        const FramePoint at = FrameMapPoint(drop, pos, 0);
        return {at.x, at.y, at.x + size.width, at.y + size.height};
    }

    // The mouse events of the fixture take 1024 units a screen height.
    static FramePoint Screen(float x, float y) { return {x, y * 1024 / 768}; }

    uint32_t dropParent = 0;
};

// Closed: Up and Left do nothing; Down opens without moving the selection.
TEST_F(CtlDropList, KeysWhileClosedAndOpen) {
    const uint32_t drop = MakeDrop({"one", "two", "three"});
    FrameSetFocus(drop);
    SetSelection(drop, 1);
    for (uint32_t key : {CTL_KEY_UP, CTL_KEY_LEFT}) {
        Key(key);
        EXPECT_FALSE(CtlDropListIsOpen(drop));
        EXPECT_EQ(CtlDropListGetSelection(drop), 1u);
    }
    EXPECT_TRUE(TakeNotes().empty());
    Key(CTL_KEY_DOWN);
    EXPECT_TRUE(CtlDropListIsOpen(drop));
    EXPECT_EQ(CtlDropListGetSelection(drop), 1u);
    EXPECT_EQ(TakeNotes(), (std::vector<std::string>{"8"}));
    // Open: the keys move the selection and stop at the ends.
    const struct {
        uint32_t key;
        uint32_t selection;
        std::vector<std::string> notes;
    } steps[] = {
        {CTL_KEY_DOWN, 2, {"6:2"}},  {CTL_KEY_RIGHT, 2, {}}, {CTL_KEY_UP, 1, {"6:1"}},
        {CTL_KEY_LEFT, 0, {"6:0"}}, {CTL_KEY_UP, 0, {}},
    };
    for (const auto& s : steps) {
        Key(s.key);
        EXPECT_EQ(CtlDropListGetSelection(drop), s.selection) << s.key;
        EXPECT_EQ(TakeNotes(), s.notes) << s.key;
    }
    // The pop-up's highlight follows.
    int32_t highlighted = -7;
    FrameSendMessage(FrameGetChild(drop, CTL_DROPLIST_CHILD_LIST), CTL_LIST_MSG_GET_SELECTION, &highlighted, nullptr);
    EXPECT_EQ(highlighted, 0);
    Key(CTL_KEY_ESCAPE);
    EXPECT_FALSE(CtlDropListIsOpen(drop));
    EXPECT_EQ(TakeNotes(), (std::vector<std::string>{"7"}));
}

// Typing selects the first item starting with the typed letters in either
// case; a pause of a second starts a new search.
TEST_F(CtlDropList, TypeAheadWithinASecond) {
    const uint32_t drop = MakeDrop({"Apple", "bAnana", "Bar", "cherry", "Basil"});
    FrameSetFocus(drop);
    SetSelection(drop, 3);
    Key(CTL_KEY_DOWN);
    TakeNotes();
    Key(CTL_KEY_A + 1);  // B: "bAnana", the first starting with b
    EXPECT_EQ(CtlDropListGetSelection(drop), 1u);
    Tick(500);
    Key(CTL_KEY_A + 18);  // S within the second: "bs" matches nothing
    EXPECT_EQ(CtlDropListGetSelection(drop), 1u);
    Tick(1100);
    Key(CTL_KEY_A + 1);
    Tick(900);
    Key(CTL_KEY_A);  // "ba": bAnana again
    EXPECT_EQ(CtlDropListGetSelection(drop), 1u);
    Key(CTL_KEY_A + 17);  // "bar"
    EXPECT_EQ(CtlDropListGetSelection(drop), 2u);
    EXPECT_EQ(TakeNotes(), (std::vector<std::string>{"6:1", "6:2"}));
    // After a pause of a second the next key starts over: "a" is Apple.
    Tick(1000);
    Key(CTL_KEY_A);
    EXPECT_EQ(CtlDropListGetSelection(drop), 0u);
    // Without the Tab stop style there is no type-ahead.
    const uint32_t plain = MakeDrop({"Apple", "bAnana"}, 0, {400, 400});
    FrameSetFocus(plain);
    Key(CTL_KEY_DOWN);
    Key(CTL_KEY_A + 1);
    EXPECT_EQ(CtlDropListGetSelection(plain), NONE);
}

// The pop-up opens below, or above when below would leave the screen.
TEST_F(CtlDropList, PopupAboveNearTheScreenBottom) {
    const struct {
        const char* name;
        FramePoint at;
        bool above;
    } cases[] = {{"middle", {100, 400}, false}, {"near the bottom", {100, 10}, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t drop = MakeDrop({"one", "two", "three", "four"}, CTL_STYLE_TAB_STOP, c.at);
        CtlDropListOpen(drop);
        FrameLayoutPass();
        const FrameRect r = PopupRect(drop);
        EXPECT_FLOAT_EQ(r.x0, c.at.x);
        EXPECT_FLOAT_EQ(r.x1 - r.x0, 200);
        EXPECT_FLOAT_EQ(r.y1 - r.y0, 4 * 16);  // four rows of the font's height
        if (c.above)
            EXPECT_FLOAT_EQ(r.y0, c.at.y + 20);
        else
            EXPECT_FLOAT_EQ(r.y1, c.at.y);
        CtlDropListClose(drop);
    }
}

// Items decoded after a sort function is set are sorted as they arrive; the
// selection stays on its item, with no notification.
TEST_F(CtlDropList, DecodedItemsResortAndSelectionStays) {
    vhtest::FakeTextReset(1);
    const uint32_t drop = Make(dropParent, CTL_STYLE_TAB_STOP, 1, CtlDropListProc);
    FrameSetRect(drop, {100, 400}, {200, 20});
    const char* names[] = {"pear", "Fig", "apple", "kiwi", "banana", "cherry"};
    for (const char* n : names)
        CtlDropListAddItem(drop, Coded(Wide(n)).c_str(), (uint32_t)(n[0]));
    SetSelection(drop, 0);  // pear
    FrameSendMessage(drop, CTL_DROPLIST_MSG_SET_SORT, reinterpret_cast<void*>(AlphabeticalOrder), nullptr);
    vhtest::FakeTextTick();
    EXPECT_EQ(Items(drop), "apple,banana,cherry,Fig,kiwi,pear");
    EXPECT_EQ(CtlDropListGetSelection(drop), 5u);
    EXPECT_EQ(Item(drop, CtlDropListGetSelection(drop)), "pear");
    EXPECT_EQ(CtlDropListGetItemValue(drop, 5), (uint32_t)'p');
    EXPECT_TRUE(TakeNotes().empty());
    // Decoded one at a time (a language change), the selection follows its
    // item through every sort.
    SetSelection(drop, 2);  // cherry
    vhtest::FakeTextReset(1);
    FrameMsgLanguage language = {0, 0};
    IFrameBroadcast(FRAME_MSG_LANGUAGE, &language, nullptr);
    vhtest::FakeTextTick();
    EXPECT_EQ(Item(drop, CtlDropListGetSelection(drop)), "cherry");
    EXPECT_TRUE(TakeNotes().empty());
}

// Message 81: -1 selects the last item; past the count it is fatal. The
// items of the create parameter are enabled and carry the value 0.
TEST_F(CtlDropList, SelectionMessageAndCreatedItems) {
    std::wstring created = Coded(L"red") + L'\0' + Coded(L"green") + L'\0' + Coded(L"blue") + L'\0' + L'\0';
    const uint32_t drop = Make(dropParent, 0, 1, CtlDropListProc, created.c_str());
    FrameSetRect(drop, {100, 400}, {200, 20});
    EXPECT_EQ(Items(drop), "red,green,blue");
    EXPECT_EQ(CtlDropListGetSelection(drop), 0u);
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(CtlDropListGetItemValue(drop, i), 0u);
    SetSelection(drop, NONE);
    EXPECT_EQ(CtlDropListGetSelection(drop), 2u);
    EXPECT_TRUE(TakeNotes().empty());
    EXPECT_ASSERTS(SetSelection(drop, 3), "selection == (unsigned)-1 || selection < prop->items.Count()");
    EXPECT_ASSERTS(CtlDropListGetItemValue(drop, 3), "msg->index < prop->items.Count()");
    CtlDropListSetItemValue(drop, NONE, 77);
    EXPECT_EQ(CtlDropListGetItemValue(drop, 2), 77u);
    // The pop-up's rows: all enabled; a disabled item's row has flag bit 0.
    CtlDropListAddItemData(drop, Coded(L"grey").c_str(), 5);
    CtlDropListOpen(drop);
    const uint32_t list = FrameGetChild(drop, CTL_DROPLIST_CHILD_LIST);
    for (uint32_t row = 0; row < 4; ++row) {
        CtlListItem item = {};
        item.fieldMask = CtlListItem::FIELD_FLAGS;
        item.index = row;
        FrameSendMessage(list, CTL_LIST_MSG_GET_ITEM, &item, nullptr);
        EXPECT_EQ(item.flags, row == 3 ? (uint32_t)CTL_LIST_FIELD_DISABLED : 0u) << row;
    }
}

// The mouse: a click opens (8) and leaves it open; a release over a row
// takes it (6) and closes (7); a click on the box closes.
TEST_F(CtlDropList, MouseOpensAndPicks) {
    const uint32_t drop = MakeDrop({"one", "two", "three"});
    Click(Screen(150, 410));
    EXPECT_TRUE(CtlDropListIsOpen(drop));
    EXPECT_EQ(TakeNotes(), (std::vector<std::string>{"8"}));
    Paint();
    // Rows of 16 from the pop-up's top at 400: "three" is at 352..368. The
    // pointer over a row highlights it in the pop-up only.
    MoveTo(Screen(150, 360));
    int32_t highlighted = -7;
    FrameSendMessage(FrameGetChild(drop, CTL_DROPLIST_CHILD_LIST), CTL_LIST_MSG_GET_SELECTION, &highlighted, nullptr);
    EXPECT_EQ(highlighted, 2);
    EXPECT_EQ(CtlDropListGetSelection(drop), NONE);
    // "two" is at 368..384.
    Click(Screen(150, 376));
    EXPECT_FALSE(CtlDropListIsOpen(drop));
    EXPECT_EQ(CtlDropListGetSelection(drop), 1u);
    EXPECT_EQ(TakeNotes(), (std::vector<std::string>{"6:1", "7"}));
    Click(Screen(150, 410));
    EXPECT_TRUE(CtlDropListIsOpen(drop));
    Click(Screen(150, 410));
    EXPECT_FALSE(CtlDropListIsOpen(drop));
    EXPECT_EQ(TakeNotes(), (std::vector<std::string>{"8", "7"}));
}

}  // namespace
