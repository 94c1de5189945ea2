#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "engine/controls/ctl_test.h"
#include "engine/controls/ctllist.h"
#include "testsupport/logcapture.h"
#include "testsupport/vh_test.h"

namespace {

using namespace ctltest;

constexpr uint32_t CTLLISTMULTI_NONE = CTL_LIST_INDEX_NULL;

// What the list's parent heard: "<notifyId>:<row>" ("<notifyId>:<row>,<column>"
// for field notifications).
std::vector<std::string> s_ctllistmultiNotes;
// Owner drawing: the parent's answers.
std::function<void(const CtlListNotifyMeasure&)> s_onMeasure;
std::function<void(const CtlListNotifyDraw&)> s_onDraw;

int CtllistmultiListParentProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == FRAME_MSG_NOTIFY) {
        const auto* notify = static_cast<const FrameMsgNotify*>(param);
        const std::string id = std::to_string(notify->notifyId);
        switch (notify->notifyId) {
        case CTL_LIST_NOTIFY_SELECT:
        case CTL_LIST_NOTIFY_ROW_DESTROYED:
            s_ctllistmultiNotes.push_back(id + ":" + std::to_string((int32_t)(uintptr_t)notify->param));
            return 1;
        case CTL_LIST_NOTIFY_HOVER_ENTER:
        case CTL_LIST_NOTIFY_HOVER_LEAVE: {
            const auto* hover = static_cast<const CtlListNotifyHover*>(notify->param);
            s_ctllistmultiNotes.push_back(id + ":" + std::to_string(hover->row) + "," + std::to_string(hover->column));
            return 1;
        }
        case CTL_LIST_NOTIFY_MEASURE: {
            const auto* measure = static_cast<const CtlListNotifyMeasure*>(notify->param);
            s_ctllistmultiNotes.push_back(id + ":" + std::to_string(measure->row) + "," + std::to_string(measure->column));
            if (s_onMeasure)
                s_onMeasure(*measure);
            return 1;
        }
        case CTL_LIST_NOTIFY_DRAW: {
            const auto* draw = static_cast<const CtlListNotifyDraw*>(notify->param);
            s_ctllistmultiNotes.push_back(id + ":" + std::to_string(draw->row) + "," + std::to_string(draw->column));
            if (s_onDraw)
                s_onDraw(*draw);
            return 1;
        }
        case CTL_LIST_NOTIFY_PRESS: {
            const auto* press = static_cast<const CtlListNotifyPress*>(notify->param);
            s_ctllistmultiNotes.push_back(id + ":" + std::to_string(press->row) + "," + std::to_string(press->column));
            return 1;
        }
        case CTL_LIST_NOTIFY_RELEASE:
        case CTL_LIST_NOTIFY_DOUBLE_CLICK: {
            const auto* point = static_cast<const CtlListNotifyPoint*>(notify->param);
            s_ctllistmultiNotes.push_back(id + ":" + std::to_string(point->row));
            return 1;
        }
        default:
            if (notify->notifyId >= FRAME_NOTIFY_EX) {
                s_ctllistmultiNotes.push_back(id);
                return 1;
            }
            break;
        }
    }
    return FrameDefProc(hdr, param, out);
}

// A skin above the list: records which text message drew which text.
std::vector<std::string> s_drawn;
int RecordingSkinProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INFO:
        *static_cast<FrameMsgClassInfo*>(param)->baseProc = CtlListProc;
        break;
    case CTL_LIST_MSG_DRAW_TEXT:
    case CTL_LIST_MSG_DRAW_TEXT_DISABLED:
    case CTL_LIST_MSG_DRAW_TEXT_SELECTED: {
        const auto* record = static_cast<const FrameTextRecord*>(param);
        std::string text;
        for (const wchar_t* p = record->text; *p; ++p)
            text += (char)*p;
        s_drawn.push_back(std::to_string(hdr->msgId) + ":" + text);
        break;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}

std::wstring CtllistmultiWide(const std::string& s) {
    return std::wstring(s.begin(), s.end());
}

class CtlList : public CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        s_ctllistmultiNotes.clear();
        s_drawn.clear();
        s_onMeasure = nullptr;
        s_onDraw = nullptr;
        listParent = Make(0, 0, 0, CtllistmultiListParentProc);
        FrameSetMouseFlags(listParent, 0, 0xFF);
        FrameSetRect(listParent, {0, 0}, {1024, 1024});
    }
    void TearDown() override {
        s_onMeasure = nullptr;
        s_onDraw = nullptr;
        CtlTest::TearDown();
    }

    // A list of `rows` rows of 16 units (the font's height) at (100, 100),
    // 8 rows high and 300 wide.
    uint32_t MakeList(uint32_t styles = 0, const CtlListCreate* create = nullptr, float height = 128) {
        const uint32_t list = Make(listParent, styles, 1, RecordingSkinProc, create);
        FrameSetRect(list, {100, 100}, {300, height});
        return list;
    }
    // Appends (or inserts at `at`) a row whose first field has `flags`.
    void AddRow(uint32_t list, const std::string& text, uint32_t flags = 0, uint32_t at = CTLLISTMULTI_NONE,
                uint32_t columns = 1) {
        std::vector<std::wstring> coded;
        std::vector<CtlListItem> items(columns);
        for (uint32_t c = 0; c < columns; ++c)
            coded.push_back(Coded(CtllistmultiWide(text + (c ? "." + std::to_string(c) : ""))));
        for (uint32_t c = 0; c < columns; ++c) {
            CtlListItem& item = items[c];
            item = {};
            item.fieldMask = CtlListItem::FIELD_TEXT | CtlListItem::FIELD_FLAGS | CtlListItem::FIELD_PARAM;
            item.text = coded[c].data();
            item.flags = c ? 0 : flags;
            item.param = 1000 + c;
            if (at != CTLLISTMULTI_NONE) {
                item.fieldMask |= CtlListItem::FIELD_INSERT;
                item.index = at;
            }
        }
        FrameSendMessage(list, CTL_LIST_MSG_INSERT, items.data(), nullptr);
    }
    void AddRows(uint32_t list, uint32_t count, uint32_t columns = 1) {
        for (uint32_t r = 0; r < count; ++r)
            AddRow(list, "row " + std::to_string(r), 0, CTLLISTMULTI_NONE, columns);
    }
    static int32_t Selection(uint32_t list) {
        int32_t selection = -7;
        FrameSendMessage(list, CTL_LIST_MSG_GET_SELECTION, &selection, nullptr);
        return selection;
    }
    static int32_t First(uint32_t list) {
        int32_t first = -7;
        FrameSendMessage(list, CTL_LIST_MSG_GET_FIRST, &first, nullptr);
        return first;
    }
    static uint32_t Count(uint32_t list) {
        uint32_t count = 0;
        FrameSendMessage(list, CTL_LIST_MSG_GET_COUNT, &count, nullptr);
        return count;
    }
    static void Select(uint32_t list, uint32_t row) {
        FrameSendMessage(list, CTL_LIST_MSG_SELECT, reinterpret_cast<void*>((uintptr_t)row), nullptr);
    }
    static std::string Text(uint32_t list, uint32_t row, uint32_t column = 0) {
        wchar_t text[64] = {L'?', 0};
        CtlListItem item = {};
        item.fieldMask = CtlListItem::FIELD_TEXT;
        item.index = row;
        item.column = column;
        item.textCapacity = 64;
        item.text = text;
        FrameSendMessage(list, CTL_LIST_MSG_GET_ITEM, &item, nullptr);
        std::string s;
        for (const wchar_t* p = text; *p; ++p)
            s += (char)*p;
        return s;
    }
    // The point in screen units of list coordinates (x, y) of the list at (100, 100).
    static FramePoint At(float x, float y) { return {100 + x, 100 + y}; }
    // The middle of row r (0 at the top) when the first row is 0.
    static FramePoint RowPoint(uint32_t r, float x = 20) { return At(x, 128 - 16 * (float)r - 8); }

    std::vector<std::string> TakeNotes() {
        std::vector<std::string> notes = std::move(s_ctllistmultiNotes);
        s_ctllistmultiNotes.clear();
        return notes;
    }

    uint32_t listParent = 0;
};

// The last column takes what the others leave, whatever width it was given:
// 0.5, 0.3 and 0.9 become 0.5, 0.3 and 0.2 of the inner width (300), seen
// in the hit test and in the owner-draw rectangles.
TEST_F(CtlList, LastColumnTakesTheRest) {
    const float widths[] = {0.5f, 0.3f, 0.9f};
    const CtlListCreate create = {3, widths, nullptr};
    const uint32_t list = MakeList(CTL_LIST_STYLE_OWNER_DRAW, &create);
    std::vector<float> drawnWidths;
    s_onMeasure = [](const CtlListNotifyMeasure& m) { *m.size = {m.availWidth, 16}; };
    s_onDraw = [&](const CtlListNotifyDraw& d) { drawnWidths.push_back(d.rect.x1 - d.rect.x0); };
    AddRow(list, "a", 0, CTLLISTMULTI_NONE, 3);
    Paint();
    ASSERT_EQ(drawnWidths.size(), 3u);
    EXPECT_FLOAT_EQ(drawnWidths[0], 150);
    EXPECT_FLOAT_EQ(drawnWidths[1], 90);
    EXPECT_NEAR(drawnWidths[2], 60, 1e-3);
    const struct {
        float x;
        uint32_t column;
    } hits[] = {{0, 0}, {149.5f, 0}, {150, 1}, {239.5f, 1}, {240, 2}, {299.5f, 2}, {300, CTLLISTMULTI_NONE}};
    for (const auto& h : hits) {
        uint32_t row = 7, column = 7;
        CtlListHitTest hit = {h.x, 120, &row, &column};
        FrameSendMessage(list, CTL_LIST_MSG_HIT_TEST, &hit, nullptr);
        EXPECT_EQ(column, h.column) << h.x;
        EXPECT_EQ(row, h.column == CTLLISTMULTI_NONE ? CTLLISTMULTI_NONE : 0u) << h.x;
    }
}

// Keys: every key selects with notification 17, even when nothing changed;
// Down on the last selectable row stays; a disabled row is skipped.
TEST_F(CtlList, KeysNotifyEveryPress) {
    const uint32_t list = MakeList();
    AddRows(list, 4);
    AddRow(list, "row 4");
    AddRow(list, "off", CTL_LIST_FIELD_DISABLED);
    AddRow(list, "row 6");
    AddRow(list, "off", CTL_LIST_FIELD_DISABLED);
    Paint();
    FrameSetFocus(list);
    Select(list, 4);
    EXPECT_TRUE(TakeNotes().empty()) << "message 88 selects without notification";
    struct Step {
        uint32_t key;
        int32_t selection;
    };
    const Step steps[] = {
        {CTL_KEY_ENTER, 4},  // not a moving key: the same row again
        {CTL_KEY_DOWN, 6},   // row 5 is disabled
        {CTL_KEY_DOWN, 6},   // row 7 is disabled: 6 is the last selectable row
        {CTL_KEY_RIGHT, 6},
        {CTL_KEY_UP, 4},
        {CTL_KEY_LEFT, 3},
        {CTL_KEY_A, 3},
    };
    for (const Step& s : steps) {
        Key(s.key);
        EXPECT_EQ(Selection(list), s.selection) << s.key;
        EXPECT_EQ(TakeNotes(), (std::vector<std::string>{"17:" + std::to_string(s.selection)})) << s.key;
    }
    // With nothing selected, Down takes the first selectable row and Up the last.
    Select(list, CTLLISTMULTI_NONE);
    Key(CTL_KEY_UP);
    EXPECT_EQ(Selection(list), 6);
    Select(list, CTLLISTMULTI_NONE);
    Key(CTL_KEY_DOWN);
    EXPECT_EQ(Selection(list), 0);
}

// The disabled row cannot be clicked into the selection and is drawn
// through message 90; the selected row through 91, the others through 89.
TEST_F(CtlList, DisabledRowIsNotClickedAndDrawsDisabled) {
    const uint32_t list = MakeList();
    AddRow(list, "zero");
    AddRow(list, "off", CTL_LIST_FIELD_DISABLED);
    AddRow(list, "two");
    Paint();
    Click(RowPoint(2));
    EXPECT_EQ(Selection(list), 2);
    EXPECT_EQ(TakeNotes(), (std::vector<std::string>{"18:2,0", "17:2", "8:2,0", "10:2"}));
    Click(RowPoint(1));
    EXPECT_EQ(Selection(list), 2);
    // The click on the disabled row selects nothing; the release still
    // reports the selected row.
    EXPECT_EQ(TakeNotes(), (std::vector<std::string>{"19:2,0", "18:1,0", "8:1,0", "10:2"}));
    s_drawn.clear();
    CtlListFieldAddr all = {CTLLISTMULTI_NONE, CTLLISTMULTI_NONE};
    FrameSendMessage(list, CTL_LIST_MSG_INVALIDATE, &all, nullptr);
    Paint();
    EXPECT_EQ(s_drawn, (std::vector<std::string>{"89:zero", "90:off", "91:two"}));
    // Message 88 cannot select it either.
    Select(list, 1);
    EXPECT_EQ(Selection(list), -1);
}

// Deleting the selected row moves the selection, with notification 17, to
// the row in its place, else the nearest selectable one above, else below.
TEST_F(CtlList, DeletingTheSelectedRow) {
    struct Case {
        const char* name;
        std::vector<uint32_t> disabled;
        uint32_t rows, selected, deleted;
        std::vector<std::string> notes;
        int32_t selection;
    };
    const Case cases[] = {
        {"last row: the new last selectable row", {4}, 6, 5, 5, {"7:5", "17:3"}, 3},
        {"the row in its place", {}, 6, 2, 2, {"7:2", "17:2"}, 2},
        {"below when none above", {0}, 3, 1, 1, {"7:1", "17:1"}, 1},
        {"only row", {}, 1, 0, 0, {"7:0", "17:-1"}, -1},
        {"above the selection: it moves up", {}, 6, 4, 1, {"7:1"}, 3},
        {"below the selection: it stays", {}, 6, 1, 4, {"7:4"}, 1},
        {"-1 deletes the selection", {}, 3, 1, CTLLISTMULTI_NONE, {"7:1", "17:1"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t list = MakeList();
        for (uint32_t r = 0; r < c.rows; ++r) {
            const bool off = std::find(c.disabled.begin(), c.disabled.end(), r) != c.disabled.end();
            AddRow(list, "row " + std::to_string(r), off ? (uint32_t)CTL_LIST_FIELD_DISABLED : 0u);
        }
        Select(list, c.selected);
        TakeNotes();
        FrameSendMessage(list, CTL_LIST_MSG_DELETE, reinterpret_cast<void*>((uintptr_t)c.deleted), nullptr);
        EXPECT_EQ(TakeNotes(), c.notes);
        EXPECT_EQ(Selection(list), c.selection);
        FrameDestroy(list);
        TakeNotes();
    }
}

// Insertion moves a selection at or after the insertion point down, and
// deletion above it moves it up, without notification; a move carries it.
TEST_F(CtlList, InsertDeleteAndMoveCarryTheSelection) {
    const uint32_t list = MakeList();
    AddRows(list, 5);
    Select(list, 2);
    AddRow(list, "new", 0, 2);
    EXPECT_EQ(Selection(list), 3);
    EXPECT_EQ(Text(list, 2), "new");
    AddRow(list, "after", 0, 4);
    EXPECT_EQ(Selection(list), 3);
    AddRow(list, "front", 0, 0);
    EXPECT_EQ(Selection(list), 4);
    EXPECT_TRUE(TakeNotes().empty());
    FrameSendMessage(list, CTL_LIST_MSG_DELETE, reinterpret_cast<void*>((uintptr_t)0), nullptr);
    EXPECT_EQ(Selection(list), 3);
    EXPECT_EQ(TakeNotes(), (std::vector<std::string>{"7:0"}));
    EXPECT_EQ(Text(list, 3), "row 2");
    // Move: the selected row goes with it; a row between shifts.
    CtlListMove move = {3, 0};
    FrameSendMessage(list, CTL_LIST_MSG_MOVE, &move, nullptr);
    EXPECT_EQ(Selection(list), 0);
    EXPECT_EQ(Text(list, 0), "row 2");
    move = {5, 0};
    FrameSendMessage(list, CTL_LIST_MSG_MOVE, &move, nullptr);
    EXPECT_EQ(Selection(list), 1);
    EXPECT_EQ(Text(list, 1), "row 2");
    EXPECT_TRUE(TakeNotes().empty());
    move = {9, 0};
    EXPECT_ASSERTS(FrameSendMessage(list, CTL_LIST_MSG_MOVE, &move, nullptr), "IsItem(msg.srcIndex)");
    EXPECT_ASSERTS(Select(list, 9), "index == (unsigned)-1 || index < m_rowArray.Count()");
}

// The scroll bar's page steps: visible rows - 1 down, visible rows + 1 up.
TEST_F(CtlList, PageStepsOfVisibleRows) {
    const uint32_t list = MakeList();
    AddRows(list, 40);
    Paint();
    const uint32_t bar = FrameGetChild(list, CTL_LIST_CHILD_SCROLL);
    ASSERT_TRUE(bar);
    EXPECT_TRUE(FrameIsShown(bar));
    const struct {
        int32_t from;
        uint32_t notifyId;
        int32_t to;
    } steps[] = {
        {10, CTL_SCROLL_NOTIFY_PAGE_INC, 17},
        {10, CTL_SCROLL_NOTIFY_PAGE_DEC, 1},
        {5, CTL_SCROLL_NOTIFY_PAGE_DEC, 0},
        {30, CTL_SCROLL_NOTIFY_PAGE_INC, 32},  // 40 rows - 8 a page
        {10, CTL_SCROLL_NOTIFY_LINE_INC, 11},
        {10, CTL_SCROLL_NOTIFY_LINE_DEC, 9},
    };
    for (const auto& s : steps) {
        FrameSendMessage(list, CTL_LIST_MSG_SET_FIRST, reinterpret_cast<void*>((uintptr_t)s.from), nullptr);
        Paint();
        EXPECT_EQ(First(list), s.from);
        FrameNotifyParent(bar, s.notifyId, nullptr, nullptr);
        EXPECT_EQ(First(list), s.to) << s.from << " " << s.notifyId;
        EXPECT_EQ(CtlBtnIsPushed(bar), (uint32_t)s.to) << "the bar's position";
    }
    // The bar's position request.
    FrameNotifyParent(bar, CTL_SCROLL_NOTIFY_POSITION, reinterpret_cast<void*>((intptr_t)20), nullptr);
    EXPECT_EQ(First(list), 20);
    // Selecting a row below the shown ones scrolls it to the bottom.
    Paint();
    Select(list, 35);
    EXPECT_EQ(First(list), 28);
    Select(list, 3);
    EXPECT_EQ(First(list), 3);
}

// A header row stays: clearing leaves it alone, count 1.
TEST_F(CtlList, ClearKeepsTheHeader) {
    std::wstring title = Coded(L"Name");
    CtlListItem header = {};
    header.fieldMask = CtlListItem::FIELD_TEXT;
    header.text = title.data();
    const CtlListCreate create = {1, nullptr, &header};
    const uint32_t list = MakeList(CTL_LIST_STYLE_HEADER, &create);
    EXPECT_EQ(Count(list), 1u);
    AddRows(list, 3);
    EXPECT_EQ(Count(list), 4u);
    EXPECT_EQ(Text(list, 0), "Name");
    Select(list, 2);
    FrameSendMessage(list, CTL_LIST_MSG_CLEAR, nullptr, nullptr);
    EXPECT_EQ(Count(list), 1u);
    EXPECT_EQ(Text(list, 0), "Name");
    EXPECT_EQ(Selection(list), -1);
    EXPECT_EQ(TakeNotes(), (std::vector<std::string>{"7:3", "7:2", "7:1"}));
    // The header is never selected, deleted or inserted before.
    Select(list, 0);
    EXPECT_EQ(Selection(list), -1);
    EXPECT_ASSERTS(FrameSendMessage(list, CTL_LIST_MSG_DELETE, nullptr, nullptr),
                   "!FrameTestStyles(m_frame, CTL_LIST_STYLE_HEADER) || index != CTL_LIST_INDEX_HEADER");
    EXPECT_ASSERTS(AddRow(list, "x", 0, 0), "!(header && insert == CTL_LIST_INDEX_HEADER) || !m_rowArray.Count()");
}

// A field whose text is still being decoded reads back empty and is not
// found by its text; once decoded it is.
TEST_F(CtlList, PendingTextIsEmptyAndNotFound) {
    vhtest::FakeTextReset(2);
    const uint32_t list = MakeList();
    AddRow(list, "apple");
    AddRow(list, "pear");
    const auto find = [&](const wchar_t* text) {
        CtlListItem item = {};
        item.fieldMask = CtlListItem::FIELD_TEXT;
        item.text = const_cast<wchar_t*>(text);
        FrameSendMessage(list, CTL_LIST_MSG_FIND, &item, nullptr);
        return (int32_t)item.index;
    };
    EXPECT_EQ(Text(list, 1), "");
    EXPECT_EQ(find(L"pear"), -1);
    vhtest::FakeTextTick();
    vhtest::FakeTextTick();
    EXPECT_EQ(Text(list, 1), "pear");
    EXPECT_EQ(find(L"pear"), 1);
    EXPECT_EQ(find(L"plum"), -1);
    // Finding by param and by flags.
    CtlListItem item = {};
    item.fieldMask = CtlListItem::FIELD_PARAM;
    item.param = 1000;
    FrameSendMessage(list, CTL_LIST_MSG_FIND, &item, nullptr);
    EXPECT_EQ(item.index, 0u);
    // Out of range reads give index -1.
    item = {};
    item.fieldMask = CtlListItem::FIELD_PARAM;
    item.index = 5;
    FrameSendMessage(list, CTL_LIST_MSG_GET_ITEM, &item, nullptr);
    EXPECT_EQ(item.index, CTLLISTMULTI_NONE);
    // A language change asks again: pending until the answer comes.
    FrameMsgLanguage language = {0, 0};
    IFrameBroadcast(FRAME_MSG_LANGUAGE, &language, nullptr);
    EXPECT_EQ(Text(list, 0), "");
    vhtest::FakeTextTick();
    vhtest::FakeTextTick();
    EXPECT_EQ(Text(list, 0), "apple");
}

// Hover: entering a field notifies 18, leaving it 19 (also when the mouse
// leaves the list).
TEST_F(CtlList, HoverEnterAndLeave) {
    const float widths[] = {0.5f, 0.5f};
    const CtlListCreate create = {2, widths, nullptr};
    const uint32_t list = MakeList(0, &create);
    AddRows(list, 3, 2);
    Paint();
    MoveTo(RowPoint(0));
    EXPECT_EQ(TakeNotes(), (std::vector<std::string>{"18:0,0"}));
    MoveTo(RowPoint(0, 30));
    EXPECT_TRUE(TakeNotes().empty()) << "the same field";
    MoveTo(RowPoint(0, 200));
    EXPECT_EQ(TakeNotes(), (std::vector<std::string>{"19:0,0", "18:0,1"}));
    MoveTo(RowPoint(2, 200));
    EXPECT_EQ(TakeNotes(), (std::vector<std::string>{"19:0,1", "18:2,1"}));
    MoveTo({900, 900});
    EXPECT_EQ(TakeNotes(), (std::vector<std::string>{"19:2,1"}));
}

// Owner drawing: the parent measures (11) and draws (9) every field; the
// models it adds are shown and kept until the field changes.
TEST_F(CtlList, OwnerDrawAsksTheParent) {
    const uint32_t list = MakeList(CTL_LIST_STYLE_OWNER_DRAW);
    std::vector<FramePoint> at;
    s_onMeasure = [](const CtlListNotifyMeasure& m) { *m.size = {50, 20}; };
    s_onDraw = [&](const CtlListNotifyDraw& d) { at.push_back(d.position); };
    AddRows(list, 2);
    Paint();
    std::vector<std::string> notes = TakeNotes();
    EXPECT_NE(std::find(notes.begin(), notes.end(), "11:0,0"), notes.end());
    EXPECT_NE(std::find(notes.begin(), notes.end(), "11:1,0"), notes.end());
    EXPECT_NE(std::find(notes.begin(), notes.end(), "9:0,0"), notes.end());
    EXPECT_NE(std::find(notes.begin(), notes.end(), "9:1,0"), notes.end());
    // Rows of the parent's height 20, from the top: 108 and 88.
    ASSERT_EQ(at.size(), 2u);
    EXPECT_FLOAT_EQ(at[0].y, 108);
    EXPECT_FLOAT_EQ(at[1].y, 88);
    // Nothing changed: nothing is asked again.
    FrameInvalidate(list);
    Paint();
    for (const std::string& n : TakeNotes())
        EXPECT_NE(n.substr(0, 2), "9:");
    // Row 1 changed: only it is drawn again.
    const CtlListFieldAddr addr = {1, CTLLISTMULTI_NONE};
    FrameSendMessage(list, CTL_LIST_MSG_INVALIDATE, const_cast<CtlListFieldAddr*>(&addr), nullptr);
    Paint();
    notes = TakeNotes();
    EXPECT_NE(std::find(notes.begin(), notes.end(), "9:1,0"), notes.end());
    EXPECT_EQ(std::find(notes.begin(), notes.end(), "9:0,0"), notes.end());
}

// Selection drawing: the selected row's box on layer 4, as wide as the
// inner width and as high as the row.
TEST_F(CtlList, SelectionBoxOnLayerFour) {
    const uint32_t list = MakeList();
    AddRows(list, 3);
    Select(list, 1);
    Paint();
    TArray<HGrModel>& box = Layer(list, CTL_LAYER_BOX);
    ASSERT_EQ(box.Count(), 1u);
    const Quad q = QuadOf(box[0]);
    EXPECT_FLOAT_EQ(q.xy.x1 - q.xy.x0, 300);
    EXPECT_FLOAT_EQ(q.xy.y1 - q.xy.y0, 16);
}

}  // namespace

namespace {

using namespace ctltest;

class CtlListDrawing : public CtlTest {};

// Images of a plain field: squares of the text height from its left edge,
// stopping before one that would pass the field's right edge; the text is
// indented past them. Coloured fields draw their text directly.
TEST_F(CtlListDrawing, ImagesStopAtTheFieldEdge) {
    const uint32_t list = Make(parent, 0, 1, CtlListProc);
    FrameSetRect(list, {100, 100}, {40, 64});
    HFrameImageList images = TestImageList();
    FrameSendMessage(list, CTL_LIST_MSG_SET_IMAGES, images, nullptr);
    HandleClose(images);
    uint32_t indices[3] = {0, 1, 2};
    CtlListItem item = {};
    item.fieldMask = CtlListItem::FIELD_IMAGES;
    item.imageCount = 3;
    item.images = indices;
    FrameSendMessage(list, CTL_LIST_MSG_INSERT, &item, nullptr);
    Paint();
    // 16 and 16 fit into 40; the third would end at 48.
    TArray<HGrModel>& text = Layer(list, CTL_LAYER_TEXT);
    ASSERT_EQ(text.Count(), 2u);
    EXPECT_FLOAT_EQ(QuadOf(text[0]).xy.x1 - QuadOf(text[0]).xy.x0, 16);
    // Read back: at most the field's images.
    uint32_t out[5] = {};
    CtlListItem read = {};
    read.fieldMask = CtlListItem::FIELD_IMAGES;
    read.index = 0;
    read.imageCount = 5;
    read.images = out;
    FrameSendMessage(list, CTL_LIST_MSG_GET_ITEM, &read, nullptr);
    EXPECT_EQ(read.imageCount, 3u);
    EXPECT_EQ(out[2], 2u);
    // Changing the images keeps the field's count.
    uint32_t more[4] = {3, 3, 3, 3};
    CtlListItem change = {};
    change.fieldMask = CtlListItem::FIELD_IMAGES;
    change.index = 0;
    change.imageCount = 4;
    change.images = more;
    EXPECT_ASSERTS(FrameSendMessage(list, CTL_LIST_MSG_SET_ITEM, &change, nullptr), "msg.imageCount <= item->imageCount");
}

// The wheel scrolls one row, the other way round with the origin at the
// bottom.
TEST_F(CtlListDrawing, WheelScrollsOneRow) {
    for (uint32_t styles : {0u, (uint32_t)CTL_LIST_STYLE_ORIGIN_BOTTOM}) {
        SCOPED_TRACE(styles);
        const uint32_t list = Make(parent, styles, 1, CtlListProc);
        FrameSetRect(list, {100, 100}, {200, 64});
        const std::wstring coded = Coded(L"row");
        for (uint32_t r = 0; r < 10; ++r) {
            CtlListItem item = {};
            item.fieldMask = CtlListItem::FIELD_TEXT;
            item.text = const_cast<wchar_t*>(coded.c_str());
            FrameSendMessage(list, CTL_LIST_MSG_INSERT, &item, nullptr);
        }
        Paint();
        FrameSendMessage(list, CTL_LIST_MSG_SET_FIRST, reinterpret_cast<void*>((uintptr_t)3), nullptr);
        MoveTo({150, 130});
        const EventMouse down = {(uint32_t)-120, 0, 150.0f / 1024, 130.0f / 1024, 0, 0};
        EventHdr hdr = {0, EVENT_MOUSE_WHEEL, sizeof(down), &consumed, nullptr};
        IFrameMouseOnEvent(&hdr, &down);
        int32_t first = -1;
        FrameSendMessage(list, CTL_LIST_MSG_GET_FIRST, &first, nullptr);
        EXPECT_EQ(first, styles ? 2 : 4);
        FrameDestroy(list);
    }
}

}  // namespace
