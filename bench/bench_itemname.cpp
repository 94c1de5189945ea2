// The item name builder: names and descriptions of 200 items with 20 to 64
// code words each (every modifier pattern of the builder: conditions, plain
// and signed lines, type-scaled lines, skill lines, damage lines, dye
// colours and name parts), with coloured output, beside the same builder on
// the same items with only their base names (no code words), in one run.
// The check: every round builds the texts of the first, and every base-only
// single name is the base name.
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "base/rtl/prop.h"
#include "bench/bench.h"
#include "engine/text/text.h"
#include "game/item/itemcli.h"

namespace {

// Draws the items once from a fixed seed and feeds the same vector to both sides of the
// comparison. One untimed pass stores the expected texts; the timed runs then overwrite their own
// set of vectors, and the reference side fills a separate one for single names. The check reads
// those shared vectors, so it judges what the latest run left in them. All of this runs between
// installing a property context of its own and putting the caller's back.
constexpr uint32_t ITEMS = 200;

struct BenchItem {
    uint32_t type;
    uint32_t quantity;
    uint32_t itemFlags;
    std::vector<uint32_t> code;
};

// Packs the modifier from bit 20 up, the group end flag in bit 19 and the value below it. The
// value must stay under 0x80000, or it would set the flag itself. Word(8, 0x300, true) gives
// 0x880300.
uint32_t Word(uint32_t modifier, uint32_t value, bool groupEnd) {
    return (modifier << 20) | value | (groupEnd ? 0x80000u : 0u);
}

std::vector<BenchItem> MakeItems() {
    // Modifiers with values inside their tables.
    const uint32_t modifiers[] = {1, 3, 8, 527, 528, 546, 584, 587, 589, 600, 638,
                                  620, 621, 622, 624, 627, 631, 635, 649, 7, 595, 513};
    const uint32_t types[] = {0, 2, 4, 5, 7, 12, 13, 16, 19, 22, 24, 26};
    std::mt19937 rng(2026);
    std::vector<BenchItem> items(ITEMS);
    for (BenchItem& item : items) {
        item.type = types[rng() % (sizeof(types) / sizeof(types[0]))];
        item.quantity = 1 + rng() % 3;
        item.itemFlags = (rng() % 2) ? 0x400000 : 0x20000;
        const uint32_t count = 20 + rng() % 45;
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t m = modifiers[rng() % (sizeof(modifiers) / sizeof(modifiers[0]))];
            // Used as it stands by modifiers with no case below; at most 0x3FFFF, so clear of the
            // group end bit. It is drawn even when a case replaces it, so adding or removing a
            // draw changes the items that follow.
            uint32_t value = ((rng() % 1024) << 8) | (rng() % 256);
            switch (m) {
            case 1: value = ((rng() % 51) << 8) | (rng() % 16); break;
            case 8: value = (rng() % 12) << 8; break;
            case 587: value = (rng() % 14) << 8; break;
            case 589: value = (rng() % 14) << 8; break;
            case 600: value = rng() % 3433; break;
            // The draw below 3433 fits in 16 bits, so the choice of 0 to 3 at bit 16 does not
            // overlap it; the largest value is 0x30D68.
            case 638: value = ((rng() % 4) << 16) | (rng() % 3433); break;
            case 631: value = ((rng() % 9) << 8) | (rng() % 9); break;
            case 7:
            case 595: value = 2 * (rng() % 549) | (rng() % 2); break;
            case 635: value = (rng() % 100) << 8; break;
            default: break;
            }
            // The last word is forced to close its group, so no item ends inside an open one.
            item.code.push_back(Word(m, value, rng() % 3 == 0 || i + 1 == count));
        }
    }
    return items;
}

}  // namespace

BENCH(item_names) {
    PropContext* outer = PropContextGet();
    PropContext* context = PropContextCreate(PROP_CREATE_INTERACTIVE);
    PropContextSet(context);

    const std::vector<BenchItem> items = MakeItems();
    const std::wstring base = TextEncodeId(30000);
    std::vector<std::wstring> names(ITEMS), singles(ITEMS), descriptions(ITEMS);
    std::vector<std::wstring> plainSingles(ITEMS);
    // The outputs are parameters so that the expected texts and the timed texts land in different
    // vectors.
    auto buildAll = [&](std::vector<std::wstring>* outNames, std::vector<std::wstring>* outSingles,
                        std::vector<std::wstring>* outDescriptions) {
        for (uint32_t i = 0; i < ITEMS; ++i) {
            const BenchItem& item = items[i];
            ItemNameBuild(base.c_str(), item.quantity, item.type, 0, 0xFF, item.itemFlags, 0, 0,
                          (uint32_t)item.code.size(), item.code.data(), &(*outNames)[i],
                          &(*outSingles)[i], &(*outDescriptions)[i]);
        }
    };
    std::vector<std::wstring> firstNames(ITEMS), firstSingles(ITEMS), firstDescriptions(ITEMS);
    buildAll(&firstNames, &firstSingles, &firstDescriptions);
    size_t words = 0;
    for (const std::wstring& d : firstDescriptions)
        words += d.size();
    // No timed rounds are pending yet, so this prints as a plain figure without a spread and stays
    // out of the summary.
    BenchReport("description words per item (mean)", (double)words / ITEMS, "words");

    BenchCompare(
        "names and descriptions of 200 items, 20 to 64 code words", "base names only",
        BenchRate("item/s", ITEMS), [&] { buildAll(&names, &singles, &descriptions); },
        [&] {
            for (uint32_t i = 0; i < ITEMS; ++i) {
                const BenchItem& item = items[i];
                // Zero code words, and null for the two texts that the reference does not ask for.
                ItemNameBuild(base.c_str(), item.quantity, item.type, 0, 0xFE, item.itemFlags,
                              0, 0, 0, nullptr, nullptr, &plainSingles[i], nullptr);
            }
        },
        [&] {
            for (uint32_t i = 0; i < ITEMS; ++i) {
                if (names[i] != firstNames[i] || singles[i] != firstSingles[i] ||
                    descriptions[i] != firstDescriptions[i] || descriptions[i].empty() ||
                    plainSingles[i] != base)
                    return false;
            }
            return true;
        });

    // Restored first, so that the context being destroyed is no longer the current one.
    PropContextSet(outer);
    PropContextDestroy(context);
}
