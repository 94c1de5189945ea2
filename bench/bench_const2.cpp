/*
 * Times two item and skill computations on fixed seeds, so repeated runs see the same input. The
 * deck benchmark counts members in two ways and requires the counts to agree; the dye benchmark
 * has no partner and instead tests that its results lie in range.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "base/rtl/array.h"
#include "bench/bench.h"
#include "game/const/constdeck.h"
#include "game/const/constitem.h"
#include "game/const/constskill.h"

// The sealed-deck test over every skill for one seed, which draws the pools
// again on every call, beside a binary search of the built deck kept sorted
// in a std::vector.
BENCH(ConstSealedDeck) {
    const uint32_t seed = 0x5EED;
    const uint32_t profession = 6;
    TArray<uint32_t> built;
    ConstSealedDeckBuild(&built, seed, SEALED_DECK_SIZE, profession, false);
    std::vector<uint32_t> deck;
    for (unsigned i = 0; i < built.Count(); ++i)
        deck.push_back(built[i]);
    // std::binary_search gives right answers only on sorted input.
    std::sort(deck.begin(), deck.end());

    // Each id is tried once, so a skill twice in the deck would be counted once and the total
    // would fall short of deck.size(), which the check also compares.
    uint32_t ours = 0, theirs = 0;
    BenchCompare(
        "ConstSealedDeckIsSkillInDeck, all skills (normal or elite)",
        "std::binary_search in the sorted built deck", BenchRate("skills/s", CONST_SKILLS),
        [&] {
            uint32_t found = 0;
            for (uint32_t skill = 0; skill < CONST_SKILLS; ++skill) {
                // The second call runs only when the first finds nothing, and a skill adds at most
                // 1.
                found += ConstSealedDeckIsSkillInDeck(skill, seed, profession, false) ||
                         ConstSealedDeckIsSkillInDeck(skill, seed, profession, true);
            }
            ours = found;
            BenchKeep(found);
        },
        [&] {
            uint32_t found = 0;
            for (uint32_t skill = 0; skill < CONST_SKILLS; ++skill)
                found += std::binary_search(deck.begin(), deck.end(), skill);
            theirs = found;
            BenchKeep(found);
        },
        [&] { return ours == theirs && ours == deck.size(); });
}

// Dye words of one to four colours mixed on spread materials.
BENCH(ConstItemColorMix) {
    const uint32_t calls = 1 << 14;
    std::vector<uint32_t> words(calls);
    uint32_t x = 12345;
    for (uint32_t& word : words) {
        x = x * 1103515245u + 12345u;
        // Takes bits 8 to 23, as the low bits of such a generator repeat quickly. The first x is
        // 3554416254 (0xD3DC167E), which gives the word 0xDC16.
        word = (x >> 8) & 0xFFFF;
        if (word <= 15 || word == ITEM_COLOR_IDENTITY)
            word = 0x1234;
    }
    uint32_t inRange = 0;
    BenchMeasure(
        "ConstItemColorMix", BenchRate("calls/s", calls),
        [&] {
            uint32_t ok = 0;
            for (uint32_t i = 0; i < calls; ++i) {
                ColorShift shift;
                ConstItemColorMix(words[i], i % 60, &shift);
                // A NaN in either component fails its comparison and leaves the count short of
                // calls.
                ok += std::isfinite(shift.c[2]) && shift.c[2] >= 0.0f && shift.c[2] < 6.3f &&
                      shift.c[1] >= 0.0f;
            }
            inRange = ok;
            BenchKeep(ok);
        },
        [&] { return inRange == calls; });
}
