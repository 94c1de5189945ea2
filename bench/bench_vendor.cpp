// The vendor window: a merchant of 250 offered items opened (the window,
// its buy page and 250 rows made, laid out and painted) beside making and
// painting 250 plain text frames, and a change of the carried gold that
// refreshes every row's price beside repainting the same text frames, on
// the graphics layer's null back end with the real item client; and the
// crafter's material cache beside a std::multimap.
#include <cstdint>
#include <cstring>
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/prop.h"
#include "bench/bench.h"
#include "bench/bench_frameroot.h"
#include "bench/bench_ddi.h"
#include "bench/bench_strings.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctllist.h"
#include "engine/controls/ctlpage.h"
#include "engine/event/event_int.h"
#include "engine/frame/frame_int.h"
#include "engine/text/text.h"
#include "engine/text/text_int.h"
#include "game/char/charmsg.h"
#include "game/item/itemcli.h"
#include "game/item/itemcli_int.h"
#include "game/pref/prapi.h"
#include "game/pref/prapi_int.h"
#include "game/ui/game/vendor/vendor.h"
#include "testsupport/tempdir.h"

namespace {

// Each of the two benchmarks builds its own small game state in a property context of its own,
// times a pair of lambdas through BenchCompare, and passes a final check that both sides did the
// intended work. In the first, the frames left by the last timed call are also the input of the
// second comparison, so the order of the two comparisons matters. In the second, one recorded list
// of events is replayed against both containers, and the results are copied out for comparison
// before the containers go. Both use the same inventory id and end by resetting the item client
// and putting the outer context back.
constexpr uint32_t BENCH_VENDOR_ITEMS = 250;
constexpr uint32_t BENCH_VENDOR_FIRST_ITEM = 500;
constexpr uint32_t BENCH_VENDOR_INVENTORY = 20;

// Every frame under the root, and their models.
uint32_t BenchVendorCount(uint32_t frameId, uint32_t* models) {
    // The count starts at one for the frame itself, so a frame with two childless children gives
    // 3. The models are added to the caller's number, which must be set to zero first.
    uint32_t frames = 1;
    for (uint32_t layer = 0; layer < FRAME_CONTENT_LAYERS; ++layer)
        *models += FrameFromId(frameId)->content.layers[layer].Count();
    for (uint32_t child = FrameGetRelative(frameId, FRAME_REL_FIRST_CHILD, 0); child;
         child = FrameGetRelative(frameId, FRAME_REL_NEXT_CHILD, child))
        frames += BenchVendorCount(child, models);
    return frames;
}

// The pages' forms as the game's data gives them, registered by child code.
void BenchVendorForms(uint32_t frameId) {
    constexpr uint32_t L = FRAME_FORM_LEFT, R = FRAME_FORM_RIGHT, T = FRAME_FORM_TOP, B = FRAME_FORM_BOTTOM;
    // Each entry is a child code, then x, y, width and height within the form's size: the right
    // column starts at 420 and ends at 590 of 600, clear of the list, which ends at 408.
    const FrameFormControl page[] = {
        {VN_BUY_CHILD_LIST, 8, 8, 400, 560, L | R | T | B, 0, 0},  {VN_BUY_CHILD_DETAIL, 8, 580, 400, 60, L | R | B, 0, 0},
        {VN_BUY_CHILD_GOLD, 420, 8, 170, 20, R | T, 0, 0},         {VN_BUY_CHILD_GOLD_TEXT, 420, 30, 170, 16, R | T, 0, 0},
        {VN_BUY_CHILD_HELP, 420, 50, 170, 40, R | T, 0, 0},        {VN_BUY_CHILD_BUY, 420, 600, 170, 24, R | B, 0, 0},
        {VN_BUY_CHILD_EXIT, 420, 640, 170, 24, R | B, 0, 0},
    };
    const FrameFormControl row[] = {
        {VN_ITEM_CHILD_SELECTION, 0, 0, 380, 36, L | R | T | B, 0, 0}, {VN_ITEM_CHILD_IMAGE, 2, 2, 32, 32, L | T, 0, 0},
        {VN_ITEM_CHILD_NAME, 38, 2, 200, 32, L | R | T, 0, 0},      {VN_ITEM_CHILD_GOLD, 300, 2, 78, 16, R | T, 0, 0},
    };
    const FrameFormControl detail[] = {
        {VN_ITEM_CHILD_SELECTION, 0, 0, 400, 60, L | R | T | B, 0, 0}, {VN_ITEM_CHILD_IMAGE, 2, 2, 40, 40, L | T, 0, 0},
        {VN_ITEM_CHILD_NAME, 44, 2, 200, 20, L | T, 0, 0},          {VN_ITEM_CHILD_DESC, 44, 22, 200, 36, L | T, 0, 0},
        {VN_BUY_ROW_QUANTITY, 300, 2, 98, 20, R | T, 0, 0},         {VN_ITEM_CHILD_GOLD, 300, 24, 98, 18, R | T, 0, 0},
    };
    // The three controls fill the form exactly, the label ending at 74 + 24 = 98. That is also the
    // 98 x 20 space the detail form keeps for VN_BUY_ROW_QUANTITY.
    const FrameFormControl quantity[] = {
        {VN_QUANTITY_CHILD_EDIT, 0, 0, 60, 20, L | T, 0, 0},
        {VN_QUANTITY_CHILD_SPINNER, 60, 0, 12, 20, L | T, 0, 0},
        {VN_QUANTITY_CHILD_LABEL, 74, 0, 24, 20, L | T, 0, 0},
    };
    // The counts come from the arrays' sizes, so a control can be added above without touching
    // these calls.
    FrameRegisterForm(frameId, L"VnBuy", {600, 700}, sizeof(page) / sizeof(page[0]), page);
    FrameRegisterForm(frameId, L"VnBuy-Item", {380, 36}, sizeof(row) / sizeof(row[0]), row);
    FrameRegisterForm(frameId, L"VnBuy-Item-Detail", {400, 60}, sizeof(detail) / sizeof(detail[0]), detail);
    FrameRegisterForm(frameId, L"VnQuantity", {98, 20}, sizeof(quantity) / sizeof(quantity[0]), quantity);
}

// A literal text as a coded text.
std::wstring BenchVendorLiteral(const wchar_t* text) {
    // Two code words go before the characters and one terminator after them, so the 14 characters
    // of "Iron Longsword" become 17.
    std::wstring coded;
    coded += (wchar_t)WORD_VALUE_BASE;
    coded += (wchar_t)CONCAT_LITERAL;
    coded += text;
    coded += (wchar_t)TERM_INTERMEDIATE;
    return coded;
}

}  // namespace

BENCH(vendor) {
    // The shared art loads from the data archive: an empty one of its own.
    vhtest::TempDir folder(L"vh_bench_vendor");
    // The archive lies in the temporary folder, whose object is declared first and so outlives the
    // handle closed at the end. On failure the function returns before any default, context or
    // hook has been changed.
    HArchive archive = ArchiveOpen((folder.Path() + L"\\data.vha").c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE);
    if (!archive) {
        BenchReport("vendor: the archive could not be created", 0, "");
        return;
    }
    ArchiveSetDefault(archive);
    // The outer context is kept here so that it can be made current again before this benchmark's
    // own is destroyed.
    PropContext* outer = PropContextGet();
    PropContext* context = BenchInteractiveContext();
    BenchTextStart();
    // The toolkit's controls read their preferences.
    IPrefReset();
    PrefLoad();
    {
        // The device is scoped to this block, so it outlives every frame made on it and is gone
        // before the text hooks, preferences and context are undone.
        const BenchNullDevice device;
        Frame* root = IFrameCreateRoot();
        IFrameSetScreenMetrics({1024, 768}, 1.0f);
        FrameDefineFont(0, 0, 0, 0, {8, 16}, 0, nullptr, nullptr);
        const uint32_t parent = FrameCreate(0, 0, 1, FrameRootProc, nullptr, nullptr);
        FrameSetRect(parent, {0, 0}, {1024, 768});
        // The forms are registered on the parent before the first window is made under it, as the
        // window's layout depends on them.
        BenchVendorForms(parent);
        const std::wstring name = BenchVendorLiteral(L"Iron Longsword");

        ItemCliInventoryCreate(BENCH_VENDOR_INVENTORY, false);
        // The final check of the gold comparison relies on this starting amount.
        ItemCliInventoryAddGold(BENCH_VENDOR_INVENTORY, 50000);
        std::vector<uint32_t> items;
        // The items get ids 500 to 749, and every second one is stackable, so the offer mixes both
        // kinds.
        for (uint32_t i = 0; i < BENCH_VENDOR_ITEMS; ++i) {
            const uint32_t item = BENCH_VENDOR_FIRST_ITEM + i;
            bool existed = false;
            ItemCliItemSetBasic(item, 1000 + item, 0, 0, 0, 0, 0, i % 2 ? VN_ITEM_FLAG_STACKABLE : 0, 10 + i,
                                &existed);
            ItemCliItemSetDetail(item, 0, 1, name.c_str(), 0, nullptr);
            items.push_back(item);
        }
        const float factor = 1.0f;
        uint32_t bits;
        // The message carries the factor as the raw bits of a float. A plain conversion to an
        // integer would store 1, where copying the bytes of 1.0f stores 0x3F800000.
        std::memcpy(&bits, &factor, sizeof(bits));
        // The offer holds the address of the vector's storage, not a copy, so the vector must not
        // grow or go away while the offer is in use.
        const CharMsgDialog offer = {CHAR_TRANSACTION_BUY, 30, 0, 1,
                                     {bits, BENCH_VENDOR_ITEMS, reinterpret_cast<uintptr_t>(items.data())}};

        // Opening: the window with its page and rows, laid out and painted.
        uint32_t window = 0, rows = 0, windowModels = 0;
        // The previous window is destroyed first, so each call builds everything anew and exactly
        // one window remains afterwards. From the second call on, the time includes that
        // destruction.
        const auto open = [&] {
            if (window)
                FrameDestroy(window);
            window = FrameCreate(parent, 0, 72, VendorProc, nullptr, nullptr);
            FrameSetRect(window, {0, 0}, {600, 700});
            // The cast only fits the message's parameter type. The offer is a const object sent
            // again by each call, so the receiver must not write to it.
            FrameSendMessage(window, VENDOR_MSG_ADD_PAGE, const_cast<CharMsgDialog*>(&offer), nullptr);
            FrameLayoutPass();
            IFrameContentUpdate(0.016f);
        };
        // The reference: as many plain text frames, made and painted.
        uint32_t texts = 0, textModels = 0;
        const std::wstring text = name;
        // It is built like the window side, with the last set destroyed first, and stands at x =
        // 600, beside the window and not over it.
        const auto plain = [&] {
            if (texts)
                FrameDestroy(texts);
            texts = FrameCreate(parent, 0, 73, FrameRootProc, nullptr, nullptr);
            FrameSetRect(texts, {600, 0}, {400, 700});
            for (uint32_t i = 0; i < BENCH_VENDOR_ITEMS; ++i) {
                const uint32_t line = FrameCreate(texts, 0, i, CtlTextProc, const_cast<wchar_t*>(text.c_str()), nullptr);
                FrameSetRect(line, {0, (float)(i % 100) * 7}, {390, 7});
            }
            FrameLayoutPass();
            IFrameContentUpdate(0.016f);
        };
        BenchCompare("merchant of 250 items opened (window, page, rows; laid out and painted)",
                     "250 plain text frames made and painted", BenchPerItem("us/row", BENCH_VENDOR_ITEMS, 1e6), open,
                     plain, [&] {
                         // The check reads the window left by the last timed call and counts the
                         // rows in the list's own page, so the detail row is not among them.
                         const uint32_t page = CtlPageGetPageFrame(FrameGetChild(window, VENDOR_CHILD_PAGES), 0);
                         TArray<uint32_t> list;
                         CtlFrameListGetItems(CtlViewGetPage(FrameGetChild(page, VN_BUY_CHILD_LIST)), &list, true);
                         rows = list.Count();
                         return rows == BENCH_VENDOR_ITEMS && FrameGetRelative(texts, FRAME_REL_LAST_CHILD, 0);
                     });

        // A gold change: every row hears it (the detail row takes its limit
        // and price again, the prices their warning), what changed repainted;
        // beside repainting the text frames. Rows scrolled out of the list
        // draw nothing.
        int32_t sign = 1;
        // The sign flips on each call, so the gold goes 50000, 50007, 50000 and so on. Every call
        // is a real change, and the amount does not drift however often the benchmark repeats it.
        const auto gold = [&] {
            ItemCliInventoryAddGold(BENCH_VENDOR_INVENTORY, sign * 7);
            sign = -sign;
            IFrameContentUpdate(0.016f);
        };
        // Nothing about the text frames has changed, so each must be invalidated by hand to give
        // the content update something to paint.
        const auto repaint = [&] {
            for (uint32_t child = FrameGetRelative(texts, FRAME_REL_FIRST_CHILD, 0); child;
                 child = FrameGetRelative(texts, FRAME_REL_NEXT_CHILD, child))
                FrameInvalidate(child);
            IFrameContentUpdate(0.016f);
        };
        BenchCompare("gold change refreshing 250 rows", "250 text frames repainted",
                     BenchPerItem("us/row", BENCH_VENDOR_ITEMS, 1e6), gold, repaint, [&] {
                         // Both numbers are cleared because the count adds to them and the check
                         // may run more than once.
                         windowModels = 0;
                         textModels = 0;
                         const uint32_t frames = BenchVendorCount(window, &windowModels);
                         BenchVendorCount(texts, &textModels);
                         // More than 1,000 frames are required because the row form alone names
                         // four controls for each of the 250 rows. Either amount of gold is right,
                         // depending on whether the number of timed calls was even or odd.
                         return frames > BENCH_VENDOR_ITEMS * 4 && windowModels > 0 &&
                                textModels >= BENCH_VENDOR_ITEMS &&
                                (ItemCliGetGold() == 50000 || ItemCliGetGold() == 50007);
                     });
        // Both groups go before their parent, and the frames go before the item client they show
        // is reset.
        FrameDestroy(window);
        FrameDestroy(texts);
        FrameDestroy(parent);
        IFrameRunTimers(0);
        IFrameFontReset();
        BenchFrameRootDestroy(root);
        ItemCliReset();
    }
    TextSetTestHooks(nullptr);
    IPrefReset();
    // The outer context is made current before the inner one is destroyed, so the current context
    // is not left pointing at a destroyed one.
    PropContextSet(outer);
    PropContextDestroy(context);
    // The default is cleared before the handle is closed, so it does not outlast the archive.
    ArchiveSetDefault(nullptr);
    HandleClose(archive);
}

// ---------------------------------------------------------------------------
// The crafter's material cache: built from 54 carried materials, then 1,000
// events (quantities changed, stacks removed and added), beside a
// std::multimap keyed by (element, quantity) over the same events. Both end
// with the same totals and the same order of stacks per element.

namespace {

constexpr uint32_t BENCH_VNCACHE_CARRIED = 54;
constexpr uint32_t BENCH_VNCACHE_LOOSE = 40;  // materials outside the bags
constexpr uint32_t BENCH_VNCACHE_EVENTS = 1000;
constexpr uint32_t BENCH_VNCACHE_FIRST = 3000;
constexpr uint32_t BENCH_VNCACHE_ELEMENTS = 12;

// The quantity has a meaning for kind 0 alone. An added stack comes in with whatever quantity its
// item has at that moment.
struct BenchVnCacheEvent {
    uint32_t kind;  // 0 quantity changed, 1 removed, 2 added
    uint32_t item;
    uint32_t quantity;
};

// Since 7 and 12 share no factor, any twelve consecutive ids cover each element once: 3000 gives
// 0, 3001 gives 7, 3002 gives 2. The items' modifier codes and the reference's keys both use this,
// so they agree.
uint32_t BenchVnCacheElement(uint32_t item) {
    return (item * 7) % BENCH_VNCACHE_ELEMENTS;
}

// The field is written directly, so the caller must tell the cache under test itself. The item
// must exist, and the quantity must fit 16 bits; the script stays within 1 to 250.
void BenchVnCacheSetQuantity(uint32_t item, uint32_t quantity) {
    ItemCliItemFind(item)->m_quantity = (uint16_t)quantity;
}

using BenchVnCacheMap = std::multimap<std::pair<uint32_t, uint32_t>, uint32_t>;

// The reference: the stacks keyed by (element, quantity), equal keys in the
// order they came, with each item's place.
struct BenchVnCacheReference {
    BenchVnCacheMap stacks;
    // Iterators of a multimap stay valid while other entries come and go, so a stack can be found
    // by item without searching its equal keys.
    std::unordered_map<uint32_t, BenchVnCacheMap::iterator> places;
    // A new entry goes after those with an equal key, which keeps ties in order of arrival. The
    // item must not be in the map already, or its old stack would stay behind without a place.
    void Add(uint32_t item) {
        places[item] = stacks.emplace(std::make_pair(BenchVnCacheElement(item), (uint32_t)ItemCliGetQuantity(item)), item);
    }
    void Remove(uint32_t item) {
        const auto found = places.find(item);
        if (found == places.end())
            return;
        // The stack is erased first, because its iterator is read from the place that the next
        // line erases.
        stacks.erase(found->second);
        places.erase(found);
    }
    void Update(uint32_t item) {
        const auto found = places.find(item);
        // The key still holds the quantity from when the stack was added. If it is unchanged the
        // stack keeps its position among equals; otherwise it must be erased and added again, as a
        // key cannot be changed in place.
        if (found == places.end() || found->second->first.second == ItemCliGetQuantity(item))
            return;
        stacks.erase(found->second);
        places.erase(found);
        Add(item);
    }
};

}  // namespace

BENCH(vnelementcache) {
    PropContext* outer = PropContextGet();
    PropContext* context = BenchInteractiveContext();
    {
        ItemCliInventoryCreate(BENCH_VENDOR_INVENTORY, false);
        // Five bags of 20 slots, with ids 100 to 104, are more than the 54 carried stacks need:
        // the last, i = 53, goes to slot 13 of bag 102.
        for (uint32_t bag = 0; bag < 5; ++bag) {
            ItemCliBagInit(ItemCliBagCreate(), ITEM_BAG_KIND_BASIC, bag, 100 + bag, 20, 0);
            ItemCliInventoryAddBag(BENCH_VENDOR_INVENTORY, 100 + bag);
        }
        for (uint32_t i = 0; i < BENCH_VNCACHE_CARRIED + BENCH_VNCACHE_LOOSE; ++i) {
            const uint32_t item = BENCH_VNCACHE_FIRST + i;
            bool existed = false;
            ItemCliItemSetBasic(item, 1000 + item, VN_ITEM_TYPE_MATERIAL, 0, 0, 0, 0, 0, 10, &existed);
            // The element sits above the low eight bits of the single modifier word, so element 7
            // adds 0x700.
            const uint32_t code = (ITEM_MOD_ELEMENT << 20) | (BenchVnCacheElement(item) << 8);
            // As 37 and 250 share no factor, the 94 starting quantities are all different: 1, 38,
            // 75 and so on. Ties within an element come from the quantities the events set later.
            ItemCliItemSetDetail(item, 0, 1 + (i * 37) % 250, L"\x1100", 1, &code);
            if (i < BENCH_VNCACHE_CARRIED)
                ItemCliInventoryPlaceItem(BENCH_VENDOR_INVENTORY, item, 100 + i / 20, i % 20);
        }
        // The events: changes of carried stacks, removals of present and
        // additions of absent stacks, from a fixed generator.
        std::vector<BenchVnCacheEvent> script;
        // This follows which stacks the caches will hold at each point of the script, so that no
        // event removes an absent stack or adds a present one.
        std::vector<bool> present(BENCH_VNCACHE_CARRIED + BENCH_VNCACHE_LOOSE, false);
        for (uint32_t i = 0; i < BENCH_VNCACHE_CARRIED; ++i)
            present[i] = true;
        uint32_t seed = 12345;
        const auto next = [&seed] {
            // The low bits of such a generator repeat after very few steps, so the lowest eight
            // are dropped before the remainders are taken.
            seed = seed * 1103515245u + 12345u;
            return seed >> 8;
        };
        // A draw that does not fit the present state is skipped without being recorded, so the
        // loop runs until there are exactly 1,000 usable events.
        while (script.size() < BENCH_VNCACHE_EVENTS) {
            const uint32_t kind = next() % 3;
            const uint32_t index = next() % (BENCH_VNCACHE_CARRIED + BENCH_VNCACHE_LOOSE);
            // Quantity changes are drawn for the first 54 items alone. The loose ones are added
            // and removed but keep their starting quantity.
            if (kind == 0 && index < BENCH_VNCACHE_CARRIED && present[index])
                script.push_back({0, BENCH_VNCACHE_FIRST + index, 1 + next() % 250});
            else if (kind == 1 && present[index])
                script.push_back({1, BENCH_VNCACHE_FIRST + index, 0});
            else if (kind == 2 && !present[index])
                script.push_back({2, BENCH_VNCACHE_FIRST + index, 0});
            else
                continue;
            if (kind != 0)
                present[index] = kind == 2;
        }
        // The events write quantities into the shared item client, so the starting values are kept
        // and put back before each run. Otherwise the second run would start from the first one's
        // leftovers.
        std::vector<uint32_t> initial;
        for (uint32_t i = 0; i < BENCH_VNCACHE_CARRIED + BENCH_VNCACHE_LOOSE; ++i)
            initial.push_back(ItemCliGetQuantity(BENCH_VNCACHE_FIRST + i));
        const auto restore = [&] {
            for (uint32_t i = 0; i < initial.size(); ++i)
                BenchVnCacheSetQuantity(BENCH_VNCACHE_FIRST + i, initial[i]);
        };

        std::vector<std::vector<uint32_t>> oursOrder(BENCH_VNCACHE_ELEMENTS), theirOrder(BENCH_VNCACHE_ELEMENTS);
        std::vector<uint32_t> oursTotals(BENCH_VNCACHE_ELEMENTS), theirTotals(BENCH_VNCACHE_ELEMENTS);
        BenchCompare("material cache: built from 54 stacks, then 1,000 events", "std::multimap by (element, quantity)",
                     BenchPerItem("us/event", BENCH_VNCACHE_EVENTS, 1e6),
                     [&] {
                         restore();
                         // The cache is filled from the inventory as it stands, so the quantities
                         // must have been restored by now.
                         VnElementCacheCreate();
                         for (const BenchVnCacheEvent& e : script) {
                             if (e.kind == 0) {
                                 BenchVnCacheSetQuantity(e.item, e.quantity);
                                 VnElementCacheUpdateItem(e.item);
                             } else if (e.kind == 1) {
                                 VnElementCacheRemoveItem(e.item);
                             } else {
                                 VnElementCacheAddItem(e.item);
                             }
                         }
                         for (uint32_t element = 0; element < BENCH_VNCACHE_ELEMENTS; ++element) {
                             oursTotals[element] = VnElementCacheGetTotal(element);
                             // The lists outlive the cache for the check and are emptied on each
                             // run, or repeated runs would append to them.
                             oursOrder[element].clear();
                             int32_t cursor = 0;
                             // The cursor carries the position from call to call, and a zero item
                             // ends the walk. No item here has id 0, as they start at 3000.
                             while (const uint32_t item = VnElementCacheNext(element, &cursor))
                                 oursOrder[element].push_back(item);
                         }
                         VnElementCacheDestroy();
                     },
                     [&] {
                         restore();
                         BenchVnCacheReference reference;
                         uint32_t items[BENCH_VNCACHE_CARRIED];
                         // The buffer has room for exactly the carried stacks, and the loose ones
                         // are not in the inventory.
                         const uint32_t count =
                             ItemCliInventoryGetItems(BENCH_VENDOR_INVENTORY, BENCH_VNCACHE_CARRIED, items);
                         for (uint32_t i = 0; i < count; ++i)
                             reference.Add(items[i]);
                         for (const BenchVnCacheEvent& e : script) {
                             if (e.kind == 0) {
                                 BenchVnCacheSetQuantity(e.item, e.quantity);
                                 reference.Update(e.item);
                             } else if (e.kind == 1) {
                                 reference.Remove(e.item);
                             } else {
                                 reference.Add(e.item);
                             }
                         }
                         for (uint32_t element = 0; element < BENCH_VNCACHE_ELEMENTS; ++element) {
                             theirTotals[element] = 0;
                             theirOrder[element].clear();
                         }
                         // The map runs by element, then by rising quantity, then by arrival, so
                         // each element's list comes out in the order the cache must match. The
                         // totals are summed here, which is why they were zeroed above.
                         for (const auto& stack : reference.stacks) {
                             theirTotals[stack.first.first] += stack.first.second;
                             theirOrder[stack.first.first].push_back(stack.second);
                         }
                     },
                     [&] { return oursTotals == theirTotals && oursOrder == theirOrder; });
        ItemCliReset();
    }
    PropContextSet(outer);
    PropContextDestroy(context);
}
