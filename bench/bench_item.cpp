// The item client with a full inventory: 200 items in four bags of 50 slots
// and one spare slot. A round takes every item through a basic message, a
// detail message, a removal and placement back, and a move into the free
// slot (which leaves its old slot free for the next item): 1,000 operations.
// The moves alone are then set beside the same moves on a plain array of
// item pointers, in one run. The UI messages go to a counting hook in place
// of the frames' broadcast.
#include <cstdint>
#include <vector>

#include "base/os/osclock.h"
#include "base/rtl/prop.h"
#include "bench/bench.h"
#include "game/item/itemcli_int.h"

namespace {

constexpr uint32_t ITEMS = 200;
constexpr uint32_t BAGS = 4;
constexpr uint32_t BAG_SLOTS = 50;
constexpr uint32_t SPARE_BAG = 104;  // one slot, free at the start
constexpr uint32_t INVENTORY = 7;
constexpr uint32_t FIRST_ITEM = 1000;

uint64_t s_posts;

void CountPost(uint32_t, const uint32_t*, uint32_t) {
    ++s_posts;
}

const ItemCliTestHooks COUNT_HOOKS = {CountPost};

// Where the free slot is: bag id and slot.
struct FreeSlot {
    uint32_t bagId;
    uint32_t slot;
};

bool SetUpInventory() {
    bool ok = ItemCliInventoryCreate(INVENTORY, false);
    for (uint32_t b = 0; b < BAGS; ++b) {
        ok = ItemCliBagInit(ItemCliBagCreate(), ITEM_BAG_KIND_BASIC, b, 100 + b, BAG_SLOTS, 0) && ok;
        ok = ItemCliInventoryAddBag(INVENTORY, 100 + b) && ok;
    }
    ok = ItemCliBagInit(ItemCliBagCreate(), ITEM_BAG_KIND_BASIC, BAGS, SPARE_BAG, 1, 0) && ok;
    ok = ItemCliInventoryAddBag(INVENTORY, SPARE_BAG) && ok;
    bool existed;
    for (uint32_t i = 0; i < ITEMS; ++i) {
        ok = ItemCliItemSetBasic(FIRST_ITEM + i, 5000 + i, 0, 0, 0, 0, 0, 0, i, &existed) && ok;
        ok = ItemCliInventoryPlaceItem(INVENTORY, FIRST_ITEM + i, 100 + i / BAG_SLOTS, i % BAG_SLOTS) && ok;
    }
    return ok;
}

// Each item in turn moves into the free slot; its old slot becomes free.
bool MoveAll(FreeSlot* free) {
    bool ok = true;
    for (uint32_t i = 0; i < ITEMS; ++i) {
        const uint32_t itemId = FIRST_ITEM + i;
        const ItemClient::CItem* item = ItemCliItemFind(itemId);
        const FreeSlot old = {item->m_bagParent->m_bagId, item->m_slot};
        ok = ItemCliInventoryMoveItem(INVENTORY, itemId, free->bagId, free->slot) && ok;
        *free = old;
    }
    return ok;
}

// The item ids of the inventory's bags in bag and slot order (0 for empty).
std::vector<uint32_t> Layout() {
    std::vector<uint32_t> ids;
    for (uint32_t bagSlot = 0; bagSlot <= BAGS; ++bagSlot) {
        uint32_t slots[BAG_SLOTS];
        const uint32_t n = ItemCliBagEnumItems(bagSlot, BAG_SLOTS, slots);
        ids.insert(ids.end(), slots, slots + n);
    }
    return ids;
}

// The reference: the same slots as one array of pointers to plain records
// that know their index.
struct PlainItem {
    uint32_t id;
    uint32_t index;
};

}  // namespace

BENCH(item_client) {
    PropContext* outer = PropContextGet();
    PropContext* context = PropContextCreate(PROP_CREATE_INTERACTIVE);
    PropContextSet(context);
    ItemCliSetTestHooks(&COUNT_HOOKS);

    bool ok = SetUpInventory();
    FreeSlot free = {SPARE_BAG, 0};
    const wchar_t* name = L"\x1100";  // text 0x1000 as a coded string
    const uint32_t code[] = {(592u << 20) | (7u << 8), (590u << 20) | 3};
    BenchMeasure(
        "200 items: basic, detail, removal and placement, move (1,000 operations)",
        BenchRate("op/s", 5.0 * ITEMS),
        [&] {
            bool existed;
            for (uint32_t i = 0; i < ITEMS; ++i) {
                const uint32_t itemId = FIRST_ITEM + i;
                ok = ItemCliItemSetBasic(itemId, 5000 + i, 0, 0, 0, 0, 0, 0, i, &existed) && ok;
                ok = ItemCliItemSetDetail(itemId, i, 1, name, 2, code) && ok;
                const ItemClient::CItem* item = ItemCliItemFind(itemId);
                const uint32_t bagId = item->m_bagParent->m_bagId;
                const uint32_t slot = item->m_slot;
                ok = ItemCliInventoryRemoveItem(INVENTORY, itemId) && ok;
                ok = ItemCliInventoryPlaceItem(INVENTORY, itemId, bagId, slot) && ok;
            }
            ok = MoveAll(&free) && ok;
        },
        [&] { return ok && ItemCliInventoryGetItems(INVENTORY, 1000, std::vector<uint32_t>(1000).data()) == ITEMS; });

    // The moves alone beside a plain array of pointers doing the same.
    std::vector<PlainItem> plainItems(ITEMS);
    std::vector<PlainItem*> slots(BAGS * BAG_SLOTS + 1, nullptr);
    // The plain array starts from the item client's present layout.
    const std::vector<uint32_t> start = Layout();
    for (uint32_t index = 0; index < start.size(); ++index) {
        if (!start[index])
            continue;
        PlainItem* item = &plainItems[start[index] - FIRST_ITEM];
        *item = {start[index], index};
        slots[index] = item;
    }
    uint32_t plainFree = 0;
    while (slots[plainFree])
        ++plainFree;
    uint64_t rounds = 0, plainRounds = 0;
    BenchCompare(
        "200 moves in a full inventory", "a plain array of pointers", BenchRate("move/s", ITEMS),
        [&] {
            ok = MoveAll(&free) && ok;
            ++rounds;
        },
        [&] {
            for (uint32_t i = 0; i < ITEMS; ++i) {
                PlainItem* item = &plainItems[i];
                const uint32_t old = item->index;
                slots[plainFree] = item;
                slots[old] = nullptr;
                item->index = plainFree;
                plainFree = old;
            }
            ++plainRounds;
        },
        [&] {
            // Every round moves the items one step round the same cycle:
            // after as many rounds on each side the layouts agree.
            if (!ok)
                return false;
            while (plainRounds < rounds) {
                for (uint32_t i = 0; i < ITEMS; ++i) {
                    PlainItem* item = &plainItems[i];
                    const uint32_t old = item->index;
                    slots[plainFree] = item;
                    slots[old] = nullptr;
                    item->index = plainFree;
                    plainFree = old;
                }
                ++plainRounds;
            }
            while (rounds < plainRounds) {
                ok = MoveAll(&free) && ok;
                ++rounds;
            }
            const std::vector<uint32_t> layout = Layout();
            for (uint32_t index = 0; index < layout.size(); ++index) {
                if (layout[index] != (slots[index] ? slots[index]->id : 0))
                    return false;
            }
            return ok;
        });
    BenchReport("UI messages posted", (double)s_posts, "messages");

    ItemCliSetTestHooks(nullptr);
    PropContextSet(outer);
    PropContextDestroy(context);
}
