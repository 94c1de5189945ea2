// Sealed-deck draws and the tournament, observer and guild tables. The pools
// and the guild files are generated (constdeckdata.cpp).
#include "game/const/constdeck.h"

#include "base/os/oserr.h"
#include "base/rtl/random.h"
#include "game/const/constchar.h"
#include "game/const/constdata.h"
#include "engine/text/text.h"

namespace {

// Plan entries count draws from 1, so each seed column value has to stay within 1..SEED_DRAWS. The
// normal seeds use 1 to 10 and the elite seeds 11 to 20, one apiece, so no two pools share a seed.
constexpr uint32_t SEED_DRAWS = 20;
constexpr uint32_t TEXT_NONE = 100298;

// Per profession 1..10 (row profession - 1): the normal total and elite
// count of a 20-skill deck and which of the seed draws (1..20) seeds the
// normal and the elite pool.
struct DeckPlan {
    uint32_t normalTotal, eliteCount;
    uint32_t normalSeed, eliteSeed;
};
// The two counts need not add up to 20: profession 2 has 19 + 4 = 23, and professions 4 to 6 have
// 20 + 5 = 25. A size of 20 selects this table; it does not bound the deck.
const DeckPlan s_deckPlan[SEALED_DECK_PROFESSIONS] = {
    {17, 3, 6, 16}, {19, 4, 7, 17}, {16, 4, 5, 15}, {20, 5, 3, 13}, {20, 5, 2, 12},
    {20, 5, 4, 14}, {17, 3, 1, 11}, {16, 4, 9, 19}, {17, 3, 10, 20}, {17, 3, 8, 18},
};
// This is the order of the normalSeed column: profession 7 uses draw 1, profession 5 draw 2, and
// so on to profession 9 with draw 10. It fixes the order of the combined deck.
const uint32_t DECK_ORDER[SEALED_DECK_PROFESSIONS] = {7, 5, 4, 6, 3, 1, 2, 10, 8, 9};
// ConstSealedDeckIsSkillInDeck compares with entries 0 and 1 by index, so a change in the number
// of entries has to be made there too.
const uint32_t COMMON_SKILLS[] = {0, 2};

const uint32_t s_categoryName[OBSERVE_CATEGORIES] = {2663, 2664, 2665, 2666, 2667,
                                                     2668, 2669, 65454, 69103, 69104};
// Tournaments 1..24, then 100..102.
const uint32_t s_tournamentName[24] = {2684,  2685,  2686,  2687,  2688,  2689,  2690,  2691,
                                       2692,  2693,  2694,  2695,  2696,  34457, 59961, 59960,
                                       59959, 59958, 59957, 59966, 59965, 59964, 59963, 59962};
const uint32_t s_tournamentNameHigh[3] = {2697, 2698, 31743};
struct TicketNames {
    uint32_t ids[TOURNAMENT_TICKETS];
    TicketNames() : ids{59135, 75506} {
        // Ids from ticket 2 on are consecutive: ticket 2 gives 81892 and ticket 31 gives 81892 +
        // 29 = 81921.
        for (uint32_t i = 2; i < TOURNAMENT_TICKETS; ++i)
            ids[i] = 81892 + (i - 2);
    }
};
const TicketNames s_ticketName;
const uint32_t s_guildServiceCost[GUILD_SERVICES] = {1000,   10000,  100000, 50000, 100000,
                                                     100000, 25000,  50000,  100000, 10000,
                                                     25000,  10000,  10000,  10000, 10000};

// Guards the profession - 1 row lookups: 0 would wrap to a huge unsigned index.
void CheckProfession(uint32_t profession) {
    ASSERT_TEXT(profession != 0, "profession != CHAR_PROFESSION_NONE");
    ASSERT_TEXT(profession < CHAR_PROFESSIONS, "profession < CHAR_PROFESSIONS");
}

// The 20 seed draws of a deck seed.
void SeedDraws(uint32_t seed, uint32_t draws[SEED_DRAWS]) {
    // The draws depend on the deck seed alone, so a profession gets the same skills whether it is
    // built by itself or as part of the combined deck.
    CRandom random;
    random.Seed(seed);
    for (uint32_t i = 0; i < SEED_DRAWS; ++i)
        draws[i] = random.Next();
}

// Calls take(skill) for each skill drawn: one entry of each extra pool
// (counting toward k; the others become candidates), then entries of the
// candidates (extra pools' rest, then the main pool in order) until k are
// taken or none remain.
template <class Take>
void PoolDraw(uint32_t seed, int32_t k, const SealedDeckPool& main, const SealedDeckPool* extras,
              uint32_t extraCount, Take take) {
    // Each pool has its own generator, so the number of picks made in one pool cannot shift the
    // picks of another.
    CRandom random;
    random.Seed(seed);
    uint32_t candidates[256];
    uint32_t count = 0;
    // Signed like k, which goes below zero when the fixed skills outnumber the normal total. The
    // main loop then takes nothing, but each non-empty extra pool has still given its one skill.
    int32_t taken = 0;
    for (uint32_t e = 0; e < extraCount; ++e) {
        const SealedDeckPool& pool = extras[e];
        // Skipping comes before the draw: it avoids a modulo by zero and leaves the random
        // sequence unused for an empty pool.
        if (!pool.count)
            continue;
        const uint32_t pick = random.Next() % pool.count;
        take(pool.skills[pick]);
        ++taken;
        for (uint32_t i = 0; i < pool.count; ++i) {
            if (i != pick) {
                ASSERT(count < sizeof(candidates) / sizeof(candidates[0]));
                candidates[count++] = pool.skills[i];
            }
        }
    }
    for (uint32_t i = 0; i < main.count; ++i) {
        ASSERT(count < sizeof(candidates) / sizeof(candidates[0]));
        candidates[count++] = main.skills[i];
    }
    // A pool that runs out ends the draw early, so the deck can be shorter than planned without
    // any error.
    while (taken < k && count) {
        const uint32_t pick = random.Next() % count;
        take(candidates[pick]);
        ++taken;
        // Closing the gap keeps the candidates in order: {A, B, C, D} with pick 1 becomes {A, C,
        // D}. Moving the last entry into the hole would make later picks name other skills and
        // change the deck of a seed.
        for (uint32_t i = pick + 1; i < count; ++i)
            candidates[i - 1] = candidates[i];
        --count;
    }
}

// CONST_SKILLS marks an unused fixed slot.
uint32_t FixedCount(const SealedDeckPools& pools) {
    uint32_t n = 0;
    for (uint32_t skill : pools.fixed)
        n += skill != CONST_SKILLS;
    return n;
}

// Outside size 20 the division rounds down and the remainder stays with the normal skills, so both
// parts add up to n: 7 gives 7 - 1 = 6 normal and 1 elite.
uint32_t NormalTotal(uint32_t n, uint32_t profession) {
    return n == SEALED_DECK_SIZE ? s_deckPlan[profession - 1].normalTotal : n - n / 4;
}

uint32_t EliteCount(uint32_t n, uint32_t profession) {
    return n == SEALED_DECK_SIZE ? s_deckPlan[profession - 1].eliteCount : n / 4;
}

// Walks one profession's deck of n skills: fixed, drawn normal, drawn elite
// (unless noElites), calling take(skill, elite).
template <class Take>
void ProfessionDeck(const uint32_t draws[SEED_DRAWS], uint32_t n, uint32_t profession,
                    bool noElites, Take take) {
    const SealedDeckPools& pools = s_deckPools[profession - 1];
    const DeckPlan& plan = s_deckPlan[profession - 1];
    for (uint32_t skill : pools.fixed) {
        if (skill != CONST_SKILLS)
            take(skill, false);
    }
    // Fixed skills use up part of the normal total. Both values are cast before the subtraction,
    // so a small deck gives a negative k and not a huge count: size 1 with two fixed skills gives
    // 1 - 2 = -1.
    const int32_t normal = (int32_t)NormalTotal(n, profession) - (int32_t)FixedCount(pools);
    PoolDraw(draws[plan.normalSeed - 1], normal, pools.normal, pools.extras, 2,
             [&](uint32_t skill) { take(skill, false); });
    // The elites come last and from their own seed, so leaving them out does not alter the normal
    // part.
    if (!noElites) {
        PoolDraw(draws[plan.eliteSeed - 1], (int32_t)EliteCount(n, profession), pools.elite,
                 nullptr, 0, [&](uint32_t skill) { take(skill, true); });
    }
}

}  // namespace

void ConstSealedDeckBuild(TArray<uint32_t>* out, uint32_t seed, uint32_t deckSize,
                          uint32_t profession, bool noElites) {
    ASSERT(out);
    ASSERT_TEXT(profession <= SEALED_DECK_ALL, "profession <= CHAR_PROFESSIONS");
    if (!seed)
        return;
    uint32_t draws[SEED_DRAWS];
    SeedDraws(seed, draws);
    for (uint32_t p : DECK_ORDER) {
        if (profession == p || profession == SEALED_DECK_ALL)
            ProfessionDeck(draws, deckSize, p, noElites, [&](uint32_t skill, bool) { out->Add(skill); });
    }
    // Profession 0 matches no entry of DECK_ORDER, so its deck consists of these skills alone.
    if (profession == 0 || profession == SEALED_DECK_ALL) {
        for (uint32_t skill : COMMON_SKILLS)
            out->Add(skill);
    }
}

bool ConstSealedDeckIsSkillInDeck(uint32_t skill, uint32_t seed, uint32_t profession, bool elite) {
    ASSERT_TEXT(profession < CHAR_PROFESSIONS, "profession < CHAR_PROFESSIONS");
    if (!seed)
        return true;
    // This has to return before ProfessionDeck, which has no row for profession 0. The elite flag
    // plays no part here.
    if (profession == 0)
        return skill == COMMON_SKILLS[0] || skill == COMMON_SKILLS[1];
    uint32_t draws[SEED_DRAWS];
    SeedDraws(seed, draws);
    bool found = false;
    // The elite pool is drawn only when an elite is asked for. The normal part is walked either
    // way, so the isElite comparison is what keeps a normal skill from passing as an elite.
    ProfessionDeck(draws, SEALED_DECK_SIZE, profession, !elite, [&](uint32_t s, bool isElite) {
        if (s == skill && isElite == elite)
            found = true;
    });
    return found;
}

bool ConstSealedDeckIsSealedDeckMap(uint32_t map) {
    return map == 796 || (map >= 823 && map <= 836);
}

bool ConstSealedDeckIsLimitedMap(uint32_t map) {
    return map >= 721 && map <= 725;
}

uint32_t ConstSealedDeckGetPoolA(uint32_t n, uint32_t profession) {
    CheckProfession(profession);
    return NormalTotal(n, profession);
}

uint32_t ConstSealedDeckGetPoolB(uint32_t n, uint32_t profession) {
    CheckProfession(profession);
    return EliteCount(n, profession);
}

uint32_t ConstObserveGetCategoryName(uint32_t category) {
    ASSERT_TEXT(category < OBSERVE_CATEGORIES, "category < arrsize(s_categoryName)");
    return s_categoryName[category];
}

uint32_t ConstTournamentGetName(uint32_t index) {
    if (index >= 1 && index <= 24)
        return s_tournamentName[index - 1];
    // Indexes 0, 25 to 99 and those above 102 fall through to TEXT_NONE.
    if (index >= 100 && index <= 102)
        return s_tournamentNameHigh[index - 100];
    return TEXT_NONE;
}

const wchar_t* ConstTournamentFormatStatus(uint32_t kind, uint32_t param1, uint32_t param2) {
    static const uint32_t s_scheduleText[] = {73504, 73499, 73500, 73501, 73497};
    const uint32_t text = kind < 5 ? s_scheduleText[kind] : 73496;
    return TextEncode(text, {{TEXT_PARAM_NUM1, param1}, {TEXT_PARAM_NUM1 + 1, param2}});
}

const wchar_t* ConstTournamentGetRoundText(uint32_t stageKind, uint32_t roundCount, uint32_t currentRound) {
    return ConstTournamentFormatStatus(stageKind, roundCount, currentRound);
}

uint32_t ConstTournamentGetTicketName(uint32_t ticketType) {
    ASSERT_TEXT(ticketType < TOURNAMENT_TICKETS, "ticketType < arrsize(s_ticketName)");
    return s_ticketName.ids[ticketType];
}

void ConstGuildGetServiceCost(uint32_t service, uint32_t* cost, uint32_t* extra) {
    ASSERT_TEXT(service < GUILD_SERVICES, "service < GUILD_SERVICES");
    // Either output may be null when the caller does not want it.
    if (cost)
        *cost = s_guildServiceCost[service];
    if (extra)
        *extra = 0;
}

uint32_t ConstGuildGetEmblemCount() {
    return GUILD_EMBLEMS;
}

uint32_t ConstGuildGetValidEmblemCount() {
    // This limits the choice only: ConstGuildGetEmblemFile still gives files for the last two
    // indexes, 172 and 173.
    return GUILD_EMBLEMS - 2;
}

uint32_t ConstGuildGetEmblemFile(uint32_t index) {
    // An index out of range falls back without an assert, unlike the name lookups above: 174 gives
    // the file of emblem 0.
    return s_guildEmblems[index < GUILD_EMBLEMS ? index : 0];
}

uint32_t ConstGuildGetPatternCount() {
    return GUILD_PATTERNS;
}

const uint32_t* ConstGuildGetPatternFiles(uint32_t index) {
    return s_guildPatterns[index < GUILD_PATTERNS ? index : 0];
}

uint32_t ConstGuildGetPatternVariantCount() {
    return GUILD_PATTERN_VARIANTS;
}

uint32_t ConstGuildGetPatternVariantFile(uint32_t index) {
    return s_guildPatternVariants[index < GUILD_PATTERN_VARIANTS ? index : 0];
}
