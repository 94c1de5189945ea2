// The list controls: a multi-column list of 1,000 rows in 3 columns (fill,
// inserts and deletes in the middle, scrolling through and painting the
// visible rows, repainting them from their cached models), and a frame list
// of 300 items sorted by its merge sort with child moves beside
// std::stable_sort of the same keys. On the graphics layer's null back end.
#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "bench/bench.h"
#include "bench/bench_strings.h"
#include "bench/bench_frameroot.h"
#include "bench/bench_ddi.h"
#include "engine/controls/ctllist.h"
#include "engine/frame/frame_int.h"
#include "engine/gr/dx9/ddiexec.h"
#include "engine/gr/grdev_int.h"
#include "base/rtl/prop.h"
#include "engine/text/text_int.h"

namespace {

constexpr uint32_t ROWS = 1000;
constexpr uint32_t COLUMNS = 3;
constexpr uint32_t MIDDLE_OPS = 100;
constexpr uint32_t ITEMS = 300;

// A coded text of literal characters.
std::wstring Coded(const std::wstring& literal) {
    std::wstring coded;
    coded += (wchar_t)WORD_VALUE_BASE;
    coded += (wchar_t)CONCAT_LITERAL;
    coded += literal;
    coded += (wchar_t)TERM_INTERMEDIATE;
    return coded;
}

std::vector<std::wstring> s_texts;  // ROWS x COLUMNS coded texts

void InsertRow(uint32_t list, uint32_t row, uint32_t at) {
    CtlListItem items[COLUMNS] = {};
    for (uint32_t c = 0; c < COLUMNS; ++c) {
        items[c].fieldMask = CtlListItem::FIELD_TEXT | CtlListItem::FIELD_PARAM | CtlListItem::FIELD_INSERT;
        items[c].text = s_texts[(row % ROWS) * COLUMNS + c].data();
        items[c].param = row;
        items[c].index = at;
    }
    FrameSendMessage(list, CTL_LIST_MSG_INSERT, items, nullptr);
}

uint32_t Count(uint32_t list) {
    uint32_t count = 0;
    FrameSendMessage(list, CTL_LIST_MSG_GET_COUNT, &count, nullptr);
    return count;
}

void Fill(uint32_t list) {
    FrameSendMessage(list, CTL_LIST_MSG_CLEAR, nullptr, nullptr);
    for (uint32_t r = 0; r < ROWS; ++r)
        InsertRow(list, r, CTL_LIST_INDEX_NULL);
}

void Draw() {
    FrameLayoutPass();
    IFrameContentUpdate(0.016f);
    IFrameRenderDraw(0.016f);
    GrDeviceEndFrame(nullptr);
}

// Frame list items: the key in the user word.
int KeyItemProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        FrameSetUserData(hdr->frameId, (uint32_t)(uintptr_t) * static_cast<void* const*>(param));
        break;
    case FRAME_MSG_MEASURE:
        *static_cast<const FrameMsgMeasure*>(param)->size = {100, 4};
        return 1;
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}
int Ascending(uint32_t a, uint32_t b) {
    return FrameGetUserData(a) > FrameGetUserData(b);
}
int Descending(uint32_t a, uint32_t b) {
    return FrameGetUserData(a) < FrameGetUserData(b);
}

}  // namespace

BENCH(ctllist) {
    PropContext* context = PropContextCreate(PROP_CREATE_INTERACTIVE);
    PropContext* previous = PropContextGet();
    PropContextSet(context);
    BenchTextStart();
    IGrDeviceSetEntry(GR_INTERFACE_NULL, BenchAcceptAllCommands);
    HGrDevice device = GrDeviceCreate(GR_INTERFACE_NULL, 0, nullptr);
    Frame* root = IFrameCreateRoot();
    IFrameSetScreenMetrics({1024, 768}, 1.0f);
    FrameDefineFont(0, 0, 0, 0, {8, 16}, 0, nullptr, nullptr);

    s_texts.clear();
    for (uint32_t r = 0; r < ROWS; ++r) {
        for (uint32_t c = 0; c < COLUMNS; ++c)
            s_texts.push_back(Coded(L"row " + std::to_wstring(r) + L" column " + std::to_wstring(c)));
    }
    const float widths[COLUMNS] = {0.5f, 0.25f, 0.25f};
    const CtlListCreate create = {COLUMNS, widths, nullptr};
    const uint32_t list = FrameCreate(0, 0, 1, CtlListProc, const_cast<CtlListCreate*>(&create), nullptr);
    FrameSetRect(list, {0, 0}, {600, 16 * 30});

    // A field's text is decoded: its read-back is not empty.
    auto decoded = [list](uint32_t row) {
        wchar_t text[32] = {};
        CtlListItem item = {};
        item.fieldMask = CtlListItem::FIELD_TEXT;
        item.index = row;
        item.textCapacity = 32;
        item.text = text;
        FrameSendMessage(list, CTL_LIST_MSG_GET_ITEM, &item, nullptr);
        return text[0] != 0;
    };

    BenchMeasure("multi-column list: fill 1,000 rows of 3 fields", BenchRate("rows/s", ROWS), [list] { Fill(list); },
                 [&] { return Count(list) == ROWS && decoded(ROWS - 1); });
    Fill(list);
    Draw();
    BenchMeasure(
        "multi-column list: 100 inserts and deletes in the middle of 1,000 rows",
        BenchRate("ops/s", 2 * MIDDLE_OPS),
        [list] {
            for (uint32_t i = 0; i < MIDDLE_OPS; ++i)
                InsertRow(list, i, ROWS / 2);
            for (uint32_t i = 0; i < MIDDLE_OPS; ++i)
                FrameSendMessage(list, CTL_LIST_MSG_DELETE, reinterpret_cast<void*>((uintptr_t)(ROWS / 2)), nullptr);
        },
        [list] { return Count(list) == ROWS; });
    // Scrolling a page at a time through the whole list, each page laid out,
    // built and drawn.
    uint32_t pages = 0;
    BenchMeasure(
        "multi-column list: scroll through 1,000 rows a page at a time, painting",
        BenchRate("pages/s", ROWS / 30.0),
        [&] {
            pages = 0;
            for (uint32_t first = 0; first < ROWS; first += 30) {
                FrameSendMessage(list, CTL_LIST_MSG_SET_FIRST, reinterpret_cast<void*>((uintptr_t)first), nullptr);
                Draw();
                ++pages;
            }
        },
        [&] { return pages == (ROWS + 29) / 30; });
    BenchMeasure(
        "multi-column list: repaint 30 visible rows from cached models", BenchRate("paints/s", 1),
        [list] {
            FrameInvalidate(list);
            Draw();
        },
        [] { return true; });
    FrameDestroy(list);

    // Frame list: 300 items of 100 distinct keys, sorted alternately up and
    // down (each sort starts from the other's order), beside std::stable_sort
    // doing the same to the same keys.
    std::mt19937 rng(300);
    std::vector<uint32_t> keys(ITEMS);
    for (uint32_t& k : keys)
        k = rng() % 100;
    const uint32_t frameList = FrameCreate(0, 0, 2, CtlFrameListProc, nullptr, nullptr);
    FrameSetRect(frameList, {0, 0}, {200, 700});
    for (uint32_t i = 0; i < ITEMS; ++i)
        CtlFrameListAddItem(frameList, 0, i, KeyItemProc, reinterpret_cast<void*>((uintptr_t)keys[i]));
    bool up = true;
    auto ours = [&] {
        CtlFrameListSetSortFunc(frameList, up ? Ascending : Descending);
        up = !up;
    };
    std::vector<std::pair<uint32_t, uint32_t>> reference;
    for (uint32_t i = 0; i < ITEMS; ++i)
        reference.push_back({keys[i], i});
    bool refUp = true;
    auto theirs = [&] {
        if (refUp)
            std::stable_sort(reference.begin(), reference.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
        else
            std::stable_sort(reference.begin(), reference.end(),
                             [](const auto& a, const auto& b) { return a.first > b.first; });
        refUp = !refUp;
    };
    // The check: the next sort of the frame list gives what std::stable_sort
    // gives from the list's present order.
    auto same = [&] {
        TArray<uint32_t> items;
        CtlFrameListGetItems(frameList, &items, true);
        std::vector<std::pair<uint32_t, uint32_t>> expected;
        for (uint32_t i = 0; i < items.Count(); ++i)
            expected.push_back({FrameGetUserData(items[i]), FrameGetCode(items[i])});
        const bool nextUp = up;
        std::stable_sort(expected.begin(), expected.end(), [nextUp](const auto& a, const auto& b) {
            return nextUp ? a.first < b.first : a.first > b.first;
        });
        ours();
        CtlFrameListGetItems(frameList, &items, true);
        if (items.Count() != ITEMS)
            return false;
        for (uint32_t i = 0; i < ITEMS; ++i) {
            if (FrameGetCode(items[i]) != expected[i].second)
                return false;
        }
        return true;
    };
    BenchCompare("frame list: merge sort of 300 items with child moves", "std::stable_sort of the keys",
                 BenchRate("sorts/s", 1), ours, theirs, same);
    FrameDestroy(frameList);

    Draw();
    IFrameFreeArtCache();
    HandleClose(device);
    IGrDeviceSetEntry(GR_INTERFACE_NULL, NullDdiExecute);
    // The font table goes with the frames: the next benchmark defines its own.
    IFrameFontReset();
    BenchFrameRootDestroy(root);
    TextSetTestHooks(nullptr);
    PropContextDestroy(context);
    PropContextSet(previous);
}
