#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/controls/ctl_test.h"
#include "engine/controls/ctllist.h"
#include "testsupport/vh_test.h"

namespace {

using namespace ctltest;

// What the items and the list's parent heard, in order: "item<code>:<msg>"
// for the selection messages to items, "<notifyId>:<param>" for the parent.
std::vector<std::string> s_ctllistframeNotes;

// An item: its key (the create parameter) in its user word; 20 units high.
int KeyItemProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        FrameSetUserData(hdr->frameId, (uint32_t)(uintptr_t) * static_cast<void* const*>(param));
        break;
    case FRAME_MSG_MEASURE: {
        const auto* measure = static_cast<const FrameMsgMeasure*>(param);
        *measure->size = {50 + (float)FrameGetUserData(hdr->frameId), 20};
        return 1;
    }
    case CTL_FRAMELIST_ITEM_MSG_DESELECT:
    case CTL_FRAMELIST_ITEM_MSG_SELECT:
        s_ctllistframeNotes.push_back("item" + std::to_string(FrameGetCode(hdr->frameId)) + ":" + std::to_string(hdr->msgId));
        return 1;
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}

int ListParentProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == FRAME_MSG_NOTIFY) {
        const auto* notify = static_cast<const FrameMsgNotify*>(param);
        if (notify->notifyId == CTL_FRAMELIST_NOTIFY_ITEM) {
            const auto* item = static_cast<const CtlFrameListNotify*>(notify->param);
            s_ctllistframeNotes.push_back("6:" + std::to_string(item->itemCode) + "," + std::to_string(item->notifyId));
            return 1;
        }
        if (notify->notifyId >= FRAME_NOTIFY_EX) {
            s_ctllistframeNotes.push_back(std::to_string(notify->notifyId) + ":" +
                              std::to_string((uint32_t)(uintptr_t)notify->param));
            return 1;
        }
    }
    return FrameDefProc(hdr, param, out);
}

int ByKey(uint32_t a, uint32_t b) {
    return FrameGetUserData(a) > FrameGetUserData(b);
}

class CtlFrameList : public CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        s_ctllistframeNotes.clear();
        listParent = Make(0, 0, 0, ListParentProc);
        FrameSetMouseFlags(listParent, 0, 0xFF);
        FrameSetRect(listParent, {0, 0}, {1024, 1024});
    }
    uint32_t MakeList(uint32_t styles = 0, FrameProc proc = CtlFrameListProc) {
        const uint32_t list = Make(listParent, styles, 1, proc);
        FrameSetRect(list, {100, 100}, {300, 200});
        return list;
    }
    static uint32_t Add(uint32_t list, uint32_t code, uint32_t key, uint32_t styles = 0) {
        return CtlFrameListAddItem(list, styles, code, KeyItemProc, reinterpret_cast<void*>((uintptr_t)key));
    }
    // The item codes in child order.
    static std::vector<uint32_t> Codes(uint32_t list) {
        TArray<uint32_t> items;
        CtlFrameListGetItems(list, &items, true);
        std::vector<uint32_t> codes;
        for (unsigned i = 0; i < items.Count(); ++i)
            codes.push_back(FrameGetCode(items[i]));
        return codes;
    }
    // The codes of (key, code) pairs sorted stably by key.
    static std::vector<uint32_t> StableByKey(std::vector<std::pair<uint32_t, uint32_t>> items) {
        std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<uint32_t> codes;
        for (const auto& item : items)
            codes.push_back(item.second);
        return codes;
    }
    std::vector<std::string> TakeNotes() {
        std::vector<std::string> notes = std::move(s_ctllistframeNotes);
        s_ctllistframeNotes.clear();
        return notes;
    }

    uint32_t listParent = 0;
};

// With a sort handler, items added in any order come out sorted and equal
// items keep the order they were added in; the merge sort of a list filled
// without a handler gives what std::stable_sort gives.
TEST_F(CtlFrameList, SortedAddingAndStableMergeSort) {
    for (uint32_t seed : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        const uint32_t count = seed == 1 ? 7 : 150 + seed;
        const uint32_t keys = seed == 2 ? 3 : 12;  // many equal keys
        std::vector<std::pair<uint32_t, uint32_t>> items;
        for (uint32_t i = 0; i < count; ++i)
            items.push_back({rng() % keys, i});

        const uint32_t sorted = MakeList();
        CtlFrameListSetSortFunc(sorted, ByKey);
        for (const auto& item : items)
            Add(sorted, item.second, item.first);
        EXPECT_EQ(Codes(sorted), StableByKey(items));

        const uint32_t later = MakeList();
        for (const auto& item : items)
            Add(later, item.second, item.first);
        CtlFrameListSetSortFunc(later, ByKey);
        EXPECT_EQ(Codes(later), StableByKey(items));

        // One item's key changes: message 81 puts it back in its place.
        const uint32_t moved = CtlFrameListGetItemFrameId(later, items[0].second);
        FrameSetUserData(moved, keys + 1);
        FrameSendMessage(later, CTL_FRAMELIST_MSG_RESORT_ITEM, reinterpret_cast<void*>((uintptr_t)items[0].second),
                         nullptr);
        items[0].first = keys + 1;
        std::vector<uint32_t> expected = StableByKey(items);
        EXPECT_EQ(Codes(later), expected);
        FrameDestroy(sorted);
        FrameDestroy(later);
    }
}

// The selectable text's natural order serves as a sort handler.
TEST_F(CtlFrameList, NaturalOrderOfEntries) {
    const uint32_t list = MakeList();
    CtlFrameListSetSortFunc(list, CtlTextSelectableCompare);
    const wchar_t* texts[] = {L"item10", L"item2", L"item1", L"a9c", L"a10b"};
    for (uint32_t i = 0; i < 5; ++i)
        CtlFrameListAddItem(list, 0, i, CtlTextSelectableProc, const_cast<wchar_t*>(Coded(texts[i]).c_str()));
    EXPECT_EQ(Codes(list), (std::vector<uint32_t>{4, 3, 2, 1, 0}));
}

// Hiding an item closes its gap; with CTL_FRAMELIST_STYLE_KEEP_HIDDEN the
// gap stays.
TEST_F(CtlFrameList, HiddenItemsAndTheirGap) {
    const struct {
        uint32_t styles;
        float thirdTop;
    } cases[] = {{0, 200 - 20}, {CTL_FRAMELIST_STYLE_KEEP_HIDDEN, 200 - 40}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.styles);
        const uint32_t list = MakeList(c.styles);
        for (uint32_t i = 0; i < 3; ++i)
            Add(list, i, i);
        FrameLayoutPass();
        FrameRect third = {};
        CtlFrameListGetItemRect(list, 2, &third);
        EXPECT_FLOAT_EQ(third.y1, 100 + 200 - 40);
        EXPECT_FLOAT_EQ(third.x1 - third.x0, 300);
        CtlFrameListShowItem(list, 0, 0);
        FrameLayoutPass();
        CtlFrameListGetItemRect(list, 2, &third);
        EXPECT_FLOAT_EQ(third.y1, 100 + c.thirdTop);
        EXPECT_EQ(CtlFrameListIsItemShown(list, 0), 0u);
        // The list measures the shown items (or all, keeping hidden ones).
        const FrameSize size = FrameMeasure(list, {300, 0});
        EXPECT_FLOAT_EQ(size.height, c.styles ? 60 : 40);
        uint32_t first = 0, code = 9;
        CtlFrameListFindShownItem(list, CTL_FRAMELIST_REL_FIRST, 0, &first, &code);
        EXPECT_EQ(code, 1u);
        CtlFrameListFindItem(list, CTL_FRAMELIST_REL_FIRST, 0, &first, &code);
        EXPECT_EQ(code, 0u);
        FrameDestroy(list);
    }
}

// Keep-selection: destroying the selected last item selects the one above;
// destroying the only item clears the selection with notification 7.
TEST_F(CtlFrameList, KeepSelectionOnDestroy) {
    const uint32_t list = MakeList(CTL_FRAMELIST_STYLE_KEEP_SELECTION, CtlFrameListSelectProc);
    for (uint32_t i = 0; i < 3; ++i)
        Add(list, i, i);
    CtlFrameListSelectItem(list, 2);
    EXPECT_EQ(TakeNotes(), (std::vector<std::string>{"item2:71", "8:2"}));
    FrameSendMessage(list, CTL_FRAMELIST_MSG_DESTROY, reinterpret_cast<void*>((uintptr_t)2), nullptr);
    uint32_t code = 99;
    EXPECT_TRUE(CtlFrameListGetSelection(list, &code));
    EXPECT_EQ(code, 1u);
    EXPECT_EQ(TakeNotes(), (std::vector<std::string>{"item2:70", "7:2", "item1:71", "8:1"}));
    // Hiding the selected item moves the selection to the next shown one.
    CtlFrameListSelectItem(list, 0);
    TakeNotes();
    CtlFrameListShowItem(list, 0, 0);
    EXPECT_TRUE(CtlFrameListGetSelection(list, &code));
    EXPECT_EQ(code, 1u);
    FrameSendMessage(list, CTL_FRAMELIST_MSG_DESTROY, reinterpret_cast<void*>((uintptr_t)0), nullptr);
    TakeNotes();
    // The only (shown) item left.
    FrameSendMessage(list, CTL_FRAMELIST_MSG_DESTROY, reinterpret_cast<void*>((uintptr_t)1), nullptr);
    EXPECT_FALSE(CtlFrameListGetSelection(list, &code));
    EXPECT_EQ(TakeNotes(), (std::vector<std::string>{"item1:70", "7:1"}));
    EXPECT_EQ(CtlFrameListIsEmpty(list), 1u);
}

// Without keep-selection the selection is given up.
TEST_F(CtlFrameList, SelectionGivenUpWithoutKeep) {
    const uint32_t list = MakeList(0, CtlFrameListSelectProc);
    for (uint32_t i = 0; i < 3; ++i)
        Add(list, i, i);
    CtlFrameListSelectItem(list, 1);
    CtlFrameListSelectItem(list, 1);
    EXPECT_EQ(TakeNotes(), (std::vector<std::string>{"item1:71", "8:1"})) << "selecting it again does nothing";
    FrameSendMessage(list, CTL_FRAMELIST_MSG_DESTROY, reinterpret_cast<void*>((uintptr_t)1), nullptr);
    uint32_t code = 99;
    EXPECT_FALSE(CtlFrameListGetSelection(list, &code));
    EXPECT_EQ(TakeNotes(), (std::vector<std::string>{"item1:70", "7:1"}));
    // An item's notification 7 selects it; other notifications reach the
    // parent as the list's notification 6.
    FrameNotifyParent(CtlFrameListGetItemFrameId(list, 2), CTL_FRAMELIST_ITEM_NOTIFY_SELECT, nullptr, nullptr);
    FrameNotifyParent(CtlFrameListGetItemFrameId(list, 2), 9, nullptr, nullptr);
    EXPECT_EQ(TakeNotes(), (std::vector<std::string>{"item2:71", "8:2", "6:2,9"}));
}

// Select-first: the item added to an empty list gets message 71 and the
// parent notification 8; selecting a hidden item is fatal.
TEST_F(CtlFrameList, SelectFirstAndHiddenItems) {
    const uint32_t list = MakeList(CTL_FRAMELIST_STYLE_SELECT_FIRST, CtlFrameListSelectProc);
    Add(list, 5, 0);
    EXPECT_EQ(TakeNotes(), (std::vector<std::string>{"item5:71", "8:5"}));
    Add(list, 6, 1);
    EXPECT_TRUE(TakeNotes().empty());
    Add(list, 7, 2, FRAME_STYLE_HIDDEN);
    EXPECT_ASSERTS(CtlFrameListSelectItem(list, 7), "FrameIsShown(itemFrameId)");
    EXPECT_ASSERTS(CtlFrameListSelectItem(list, 8), "itemFrameId");
    CtlFrameListMove bad = {5, 9, 6};
    EXPECT_ASSERTS(FrameSendMessage(list, CTL_FRAMELIST_MSG_MOVE, &bad, nullptr),
                   "No valid case for switch variable 'msg.relation'");
    CtlFrameListMoveItem(list, 5, CTL_FRAMELIST_REL_LAST, 0);
    EXPECT_EQ(Codes(list), (std::vector<uint32_t>{6, 7, 5}));
    CtlFrameListMoveItem(list, 5, CTL_FRAMELIST_REL_BEFORE, 7);
    EXPECT_EQ(Codes(list), (std::vector<uint32_t>{6, 5, 7}));
    // Clearing gives up the selection before the items go.
    FrameSendMessage(list, CTL_FRAMELIST_MSG_CLEAR, nullptr, nullptr);
    EXPECT_EQ(TakeNotes(), (std::vector<std::string>{"item5:70", "7:5"}));
    EXPECT_EQ(CtlFrameListIsEmpty(list), 1u);
}

}  // namespace
