/*
 * Tests the sealed-deck builder, the skill test and the constant tables through their public
 * functions. Decks are checked against a recorded reference, against the generated pools they are
 * drawn from, and against the skill test, which has to agree with the builder for each skill id.
 * Build and PoolOf turn decks and pools into standard containers, so that decks compare in order
 * and pools serve as sets. The table tests restate the expected values and probe the edges of the
 * ranges, where some functions assert and others fall back to a default. No test leaves state
 * behind for another.
 */
#include "game/const/constdeck.h"

#include <algorithm>
#include <set>
#include <vector>

#include "engine/text/text.h"
#include "game/const/constdata.h"
#include "testsupport/vh_test.h"

namespace {

// Defined ahead of the include because the reference rows use this type. The expected skills of
// all cases lie in one flat array, from which count and first cut a slice.
struct DeckCase {
    uint32_t seed, size, profession, noElites;
    uint32_t count;  // skills
    uint32_t first;  // index of the first in DECK_SKILLS
};
#include "game/const/constdeck_reference.inc"

// Starts from an empty array on each call, since the builder appends. The order of the skills is
// kept, so comparing two results also compares their order.
std::vector<uint32_t> Build(uint32_t seed, uint32_t size, uint32_t profession, bool noElites) {
    TArray<uint32_t> deck;
    ConstSealedDeckBuild(&deck, seed, size, profession, noElites);
    std::vector<uint32_t> out;
    for (unsigned i = 0; i < deck.Count(); ++i)
        out.push_back(deck[i]);
    return out;
}

// A repeated id would collapse here, so the result serves for membership and not for counting.
std::set<uint32_t> PoolOf(const SealedDeckPool& pool) {
    return std::set<uint32_t>(pool.skills, pool.skills + pool.count);
}

}  // namespace

// The decks of the reference's draw with the same generator, in order.
TEST(ConstDeckTest, DecksMatchTheReferenceDraw) {
    for (const DeckCase& c : DECK_CASES) {
        SCOPED_TRACE(testing::Message() << "seed 0x" << std::hex << c.seed << std::dec << " size "
                                        << c.size << " profession " << c.profession);
        // A case with first 40 and count 20 expects entries 40 to 59 of DECK_SKILLS.
        const std::vector<uint32_t> want(DECK_SKILLS + c.first, DECK_SKILLS + c.first + c.count);
        EXPECT_EQ(Build(c.seed, c.size, c.profession, c.noElites != 0), want);
        // The same seed and profession give the same deck again.
        EXPECT_EQ(Build(c.seed, c.size, c.profession, c.noElites != 0), want);
    }
    // Appending: a second build goes after the first.
    TArray<uint32_t> deck;
    ConstSealedDeckBuild(&deck, 5, 20, 2, false);
    const unsigned once = deck.Count();
    ConstSealedDeckBuild(&deck, 5, 20, 2, false);
    // Stops the test on a mismatch, because the loop below reads up to index 2 * once - 1.
    // Profession 2 plans 19 + 4 = 23 skills, so the second deck starts at index 23.
    ASSERT_EQ(deck.Count(), 2 * once);
    for (unsigned i = 0; i < once; ++i)
        EXPECT_EQ(deck[i], deck[once + i]);
}

// Every profession's deck of 20 from every profession's pools: its fixed
// skills, its own normal total and elite count drawn from its pools, without
// repeats; profession 11 is the ten decks in order and the common skills.
TEST(ConstDeckTest, DeckShapes) {
    // Restated here because the builder's own table is local to its source file. A change of the
    // order has to be made in both places.
    const uint32_t order[] = {7, 5, 4, 6, 3, 1, 2, 10, 8, 9};
    for (uint32_t seed : {1u, 99u, 0xDEADBEEFu}) {
        std::vector<uint32_t> all;
        for (uint32_t p : order) {
            SCOPED_TRACE(p);
            const SealedDeckPools& pools = s_deckPools[p - 1];
            const std::vector<uint32_t> deck = Build(seed, 20, p, false);
            // Gathers the ten decks in order for the comparison with profession 11 after the loop.
            all.insert(all.end(), deck.begin(), deck.end());
            const uint32_t normal = ConstSealedDeckGetPoolA(20, p);
            const uint32_t elites = ConstSealedDeckGetPoolB(20, p);
            // Has to hold before the loops below, which index the deck by the normal and elite
            // counts.
            ASSERT_EQ(deck.size(), normal + elites);
            // Covers repeats across all parts at once: fixed against drawn, extra pools against
            // the main pool, and normal against elite.
            EXPECT_EQ(std::set<uint32_t>(deck.begin(), deck.end()).size(), deck.size());
            // The extra pools belong in this set, because their skills are dealt into the normal
            // part of the deck.
            std::set<uint32_t> normalPools = PoolOf(pools.normal);
            for (const SealedDeckPool& extra : pools.extras) {
                const std::set<uint32_t> e = PoolOf(extra);
                normalPools.insert(e.begin(), e.end());
            }
            const std::set<uint32_t> elitePool = PoolOf(pools.elite);
            uint32_t fixed = 0;
            for (uint32_t i = 0; i < normal; ++i) {
                // Uses i both as deck position and as fixed slot. This holds as long as a
                // profession with one fixed skill has it in slot 0; after an unused slot 0 the
                // skill of slot 1 would be dealt at position 0.
                if (i < 2 && pools.fixed[i] != CONST_SKILLS) {
                    EXPECT_EQ(deck[i], pools.fixed[i]);
                    ++fixed;
                } else {
                    EXPECT_TRUE(normalPools.count(deck[i])) << deck[i];
                }
            }
            // The elites start at index normal because the builder deals them after all normal
            // skills.
            for (uint32_t i = normal; i < deck.size(); ++i)
                EXPECT_TRUE(elitePool.count(deck[i])) << deck[i];
            if (p == 2) {
                EXPECT_EQ(fixed, 2u);
                // The plan's 19 normal skills less the 2 fixed ones leave 17 to draw.
                EXPECT_EQ(normal - fixed, 17u);
                EXPECT_EQ(elites, 4u);
            }
            // Extra pools: exactly one skill of each.
            for (const SealedDeckPool& extra : pools.extras) {
                if (!extra.count)
                    continue;
                const std::set<uint32_t> e = PoolOf(extra);
                // The bound is at least one: the entries of an extra pool that its first pick
                // leaves over join the candidates, so more of them may be drawn.
                EXPECT_GE(std::count_if(deck.begin(), deck.end(), [&](uint32_t s) { return e.count(s); }),
                          1);
            }
            // Without elites: the normal part alone.
            const std::vector<uint32_t> plain = Build(seed, 20, p, true);
            // Holds because the elite pool has its own seed, so skipping it leaves the normal
            // picks as they were.
            EXPECT_EQ(plain, std::vector<uint32_t>(deck.begin(), deck.begin() + normal));
        }
        // The combined deck ends with the two common skills, added once and not per profession.
        all.push_back(0);
        all.push_back(2);
        EXPECT_EQ(Build(seed, 20, 11, false), all);
        EXPECT_EQ(Build(seed, 20, 0, false), (std::vector<uint32_t>{0, 2}));
    }
    // Normal total and elite count per profession, row p - 1, restated from the builder's plan.
    const uint32_t counts[][2] = {{17, 3}, {19, 4}, {16, 4}, {20, 5}, {20, 5},
                                  {20, 5}, {17, 3}, {16, 4}, {17, 3}, {17, 3}};
    for (uint32_t p = 1; p <= 10; ++p) {
        EXPECT_EQ(ConstSealedDeckGetPoolA(20, p), counts[p - 1][0]);
        EXPECT_EQ(ConstSealedDeckGetPoolB(20, p), counts[p - 1][1]);
        // A 12-skill deck: 9 normal skills and 3 elites for every profession.
        EXPECT_EQ(ConstSealedDeckGetPoolA(12, p), 9u);
        EXPECT_EQ(ConstSealedDeckGetPoolB(12, p), 3u);
        const std::vector<uint32_t> deck = Build(77, 12, p, false);
        // The full 12 are reached only if the pools are large enough and the fixed skills fit
        // within the 9 normal ones.
        EXPECT_EQ(deck.size(), 12u) << p;
        const std::set<uint32_t> elitePool = PoolOf(s_deckPools[p - 1].elite);
        // Counting over the whole deck also shows that no normal skill comes from the elite pool.
        EXPECT_EQ(std::count_if(deck.begin(), deck.end(), [&](uint32_t s) { return elitePool.count(s); }),
                  3) << p;
    }
    // The two calls step just past either end of 1..10, and each end has its own assert text.
    EXPECT_ASSERTS(ConstSealedDeckGetPoolA(20, 0), "profession != CHAR_PROFESSION_NONE");
    EXPECT_ASSERTS(ConstSealedDeckGetPoolB(20, 11), "profession < CHAR_PROFESSIONS");
    // Seed 0 builds nothing.
    for (uint32_t p : {0u, 2u, 11u})
        EXPECT_TRUE(Build(0, 20, p, false).empty());
}

// The test accepts exactly the skills of the profession's 20-skill deck:
// the elites with the elite flag, the rest without, whatever size was built.
TEST(ConstDeckTest, SkillTestAcceptsExactlyTheDeck) {
    for (uint32_t seed : {3u, 0x80000000u}) {
        for (uint32_t p = 1; p <= 10; ++p) {
            SCOPED_TRACE(testing::Message() << seed << " " << p);
            // The built deck is the yardstick here: its first part gives the normal skills and the
            // rest the elites.
            const std::vector<uint32_t> deck = Build(seed, 20, p, false);
            const uint32_t normal = ConstSealedDeckGetPoolA(20, p);
            const std::set<uint32_t> normals(deck.begin(), deck.begin() + normal);
            const std::set<uint32_t> elites(deck.begin() + normal, deck.end());
            // Tries each skill id with both flags, so an elite asked for as a normal skill has to
            // be refused, and the reverse. Each call draws the pools again.
            for (uint32_t skill = 0; skill < CONST_SKILLS; ++skill) {
                ASSERT_EQ(ConstSealedDeckIsSkillInDeck(skill, seed, p, false), normals.count(skill) == 1)
                    << skill;
                ASSERT_EQ(ConstSealedDeckIsSkillInDeck(skill, seed, p, true), elites.count(skill) == 1)
                    << skill;
            }
            // A deck of 12 built: the test still holds to the 20-skill counts.
            const std::vector<uint32_t> small = Build(seed, 12, p, false);
            // Both sizes use the same seeds, so the smaller deck takes the first picks of the
            // larger one. Its 9 normal skills and 3 elites stay within the smallest planned
            // counts, 16 and 3, so each of them is accepted.
            for (uint32_t skill : small) {
                EXPECT_TRUE(ConstSealedDeckIsSkillInDeck(skill, seed, p, false) ||
                            ConstSealedDeckIsSkillInDeck(skill, seed, p, true));
            }
        }
    }
    // Profession 0: the common skills only; seed 0: every skill.
    for (uint32_t skill = 0; skill < CONST_SKILLS; ++skill) {
        EXPECT_EQ(ConstSealedDeckIsSkillInDeck(skill, 5, 0, false), skill == 0 || skill == 2);
        ASSERT_TRUE(ConstSealedDeckIsSkillInDeck(skill, 0, 4, false));
        ASSERT_TRUE(ConstSealedDeckIsSkillInDeck(skill, 0, 4, true));
    }
    // Profession 11 is valid for the builder but not for the skill test, which needs a single
    // profession.
    EXPECT_ASSERTS(ConstSealedDeckIsSkillInDeck(1, 5, 11, false), "profession < CHAR_PROFESSIONS");
}

TEST(ConstDeckTest, MapsAndTables) {
    // Running to 899 passes both ends of each map range, so the ids just outside are checked as
    // well.
    for (uint32_t map = 0; map < 900; ++map) {
        EXPECT_EQ(ConstSealedDeckIsSealedDeckMap(map), map == 796 || (map >= 823 && map <= 836))
            << map;
        EXPECT_EQ(ConstSealedDeckIsLimitedMap(map), map >= 721 && map <= 725) << map;
    }
    EXPECT_FALSE(ConstSealedDeckIsSealedDeckMap(822));
    EXPECT_TRUE(ConstSealedDeckIsSealedDeckMap(823));
    EXPECT_TRUE(ConstSealedDeckIsSealedDeckMap(836));

    const uint32_t categories[] = {2663, 2664, 2665, 2666, 2667, 2668, 2669, 65454, 69103, 69104};
    for (uint32_t c = 0; c < OBSERVE_CATEGORIES; ++c)
        EXPECT_EQ(ConstObserveGetCategoryName(c), categories[c]);
    EXPECT_ASSERTS(ConstObserveGetCategoryName(10), "category < arrsize(s_categoryName)");

    const uint32_t tournaments[] = {2684,  2685,  2686,  2687,  2688,  2689,  2690,  2691,
                                    2692,  2693,  2694,  2695,  2696,  34457, 59961, 59960,
                                    59959, 59958, 59957, 59966, 59965, 59964, 59963, 59962};
    for (uint32_t i = 1; i <= 24; ++i)
        EXPECT_EQ(ConstTournamentGetName(i), tournaments[i - 1]);
    EXPECT_EQ(ConstTournamentGetName(100), 2697u);
    EXPECT_EQ(ConstTournamentGetName(101), 2698u);
    EXPECT_EQ(ConstTournamentGetName(102), 31743u);
    // These are the neighbours of both valid ranges and the largest index.
    for (uint32_t i : {0u, 25u, 99u, 103u, 0xFFFFFFFFu})
        EXPECT_EQ(ConstTournamentGetName(i), 100298u) << i;

    EXPECT_EQ(ConstTournamentGetTicketName(0), 59135u);
    EXPECT_EQ(ConstTournamentGetTicketName(1), 75506u);
    for (uint32_t t = 2; t < TOURNAMENT_TICKETS; ++t)
        EXPECT_EQ(ConstTournamentGetTicketName(t), 81892 + t - 2);
    EXPECT_EQ(ConstTournamentGetTicketName(31), 81921u);
    EXPECT_ASSERTS(ConstTournamentGetTicketName(32), "ticketType < arrsize(s_ticketName)");

    const uint32_t costs[GUILD_SERVICES] = {1000,  10000,  100000, 50000, 100000, 100000, 25000, 50000,
                                            100000, 10000, 25000,  10000, 10000,  10000,  10000};
    for (uint32_t s = 0; s < GUILD_SERVICES; ++s) {
        // The extra cost starts at 9, so reading 0 afterwards proves that the function wrote it.
        uint32_t cost = 0, extra = 9;
        ConstGuildGetServiceCost(s, &cost, &extra);
        EXPECT_EQ(cost, costs[s]);
        EXPECT_EQ(extra, 0u);
    }
    uint32_t cost = 0, extra = 0;
    EXPECT_ASSERTS(ConstGuildGetServiceCost(15, &cost, &extra), "service < GUILD_SERVICES");

    EXPECT_EQ(ConstGuildGetEmblemCount(), 174u);
    EXPECT_EQ(ConstGuildGetValidEmblemCount(), 172u);
    EXPECT_EQ(ConstGuildGetEmblemFile(0), 64335u);
    EXPECT_EQ(ConstGuildGetEmblemFile(1), 64337u);
    // Indexes 172 and 173 lie beyond the valid count of 172 but still have files of their own.
    EXPECT_EQ(ConstGuildGetEmblemFile(172), 275078u);
    EXPECT_EQ(ConstGuildGetEmblemFile(173), 90043u);
    EXPECT_EQ(ConstGuildGetEmblemFile(174), 64335u);
    EXPECT_EQ(ConstGuildGetPatternCount(), 9u);
    EXPECT_EQ(ConstGuildGetPatternFiles(0)[0], 90043u);
    EXPECT_EQ(ConstGuildGetPatternFiles(0)[1], 170907u);
    EXPECT_EQ(ConstGuildGetPatternFiles(8)[0], 91638u);
    EXPECT_EQ(ConstGuildGetPatternFiles(8)[1], 170923u);
    // Compares the pointers, so index 9 has to give the very row of index 0 and not merely equal
    // ids.
    EXPECT_EQ(ConstGuildGetPatternFiles(9), ConstGuildGetPatternFiles(0));
    EXPECT_EQ(ConstGuildGetPatternVariantCount(), 32u);
    EXPECT_EQ(ConstGuildGetPatternVariantFile(32), ConstGuildGetPatternVariantFile(0));
    std::set<uint32_t> variants;
    for (uint32_t v = 0; v < 32; ++v)
        variants.insert(ConstGuildGetPatternVariantFile(v));
    // A set of 32 means that no two variants share a file.
    EXPECT_EQ(variants.size(), 32u);
}

TEST(ConstDeckTest, TournamentScheduleTextByKind) {
    // Covers the five kinds with their own text, the first one past them and the largest value.
    const struct {
        uint32_t kind;
        uint32_t text;
    } cases[] = {{0, 73504}, {1, 73499}, {2, 73500}, {3, 73501}, {4, 73497}, {5, 73496},
                 {0xFFFFFFFF, 73496}};
    for (const auto& c : cases) {
        // Copied at once, because the function returns a scratch string and the next line encodes
        // another. The two numbers differ, so swapped parameters would fail the comparison.
        const std::wstring got = ConstTournamentFormatStatus(c.kind, 12, 34);
        const std::wstring want = TextEncode(c.text, {{TEXT_PARAM_NUM1, 12u}, {TEXT_PARAM_NUM1 + 1, 34u}});
        EXPECT_EQ(got, want) << c.kind;
        // The round progress: the round count, then the current round.
        const std::wstring round = ConstTournamentGetRoundText(c.kind, 5, 2);
        EXPECT_EQ(round, std::wstring(TextEncode(c.text, {{TEXT_PARAM_NUM1, 5u}, {TEXT_PARAM_NUM1 + 1, 2u}})))
            << c.kind;
    }
}
