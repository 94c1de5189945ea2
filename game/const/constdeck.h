// Sealed decks, tournaments, observer categories and guild tables.
//
// In sealed-deck maps a character uses only the skills of a deck drawn from
// a seed out of per-profession pools, so that the client builds the deck and
// tests skills against it without asking the server. Constant tables and
// pure functions; any thread.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"

constexpr uint32_t SEALED_DECK_PROFESSIONS = 10;  // professions 1..10
constexpr uint32_t SEALED_DECK_ALL = 11;          // every profession's deck
constexpr uint32_t SEALED_DECK_SIZE = 20;         // the deck the skill test uses
constexpr uint32_t SEALED_DECK_FIXED = 2;         // fixed-list slots per profession

constexpr uint32_t OBSERVE_CATEGORIES = 10;
constexpr uint32_t TOURNAMENT_TICKETS = 32;
constexpr uint32_t GUILD_SERVICES = 15;
constexpr uint32_t GUILD_EMBLEMS = 174;
constexpr uint32_t GUILD_PATTERNS = 9;
constexpr uint32_t GUILD_PATTERN_VARIANTS = 32;

// Appends the deck of a seed to out: for profession 1..10 that profession's
// fixed skills, drawn normal skills and (unless noElites) drawn elites; for
// SEALED_DECK_ALL those of all ten professions in the order 7, 5, 4, 6, 3, 1,
// 2, 10, 8, 9; for 0 and SEALED_DECK_ALL then the common skills 0 and 2. A
// deck of 20 skills has each profession's own counts; another size n has
// n - n / 4 normal skills (fixed ones included) and n / 4 elites. Seed 0
// builds nothing.
void ConstSealedDeckBuild(TArray<uint32_t>* out, uint32_t seed, uint32_t deckSize,
                          uint32_t profession, bool noElites);

// Whether a skill belongs to the 20-skill deck of a seed and profession
// (0..10): with elite, among the drawn elites; else among the drawn normal
// skills or the fixed ones. Seed 0 accepts every skill; profession 0 only
// the common skills 0 and 2. Draws the pools again on every call.
bool ConstSealedDeckIsSkillInDeck(uint32_t skill, uint32_t seed, uint32_t profession, bool elite);

bool ConstSealedDeckIsSealedDeckMap(uint32_t map);  // 796, 823..836
bool ConstSealedDeckIsLimitedMap(uint32_t map);     // 721..725

// The normal total (fixed skills included) and the elite count of a deck of
// n skills for a profession 1..10.
uint32_t ConstSealedDeckGetPoolA(uint32_t n, uint32_t profession);
uint32_t ConstSealedDeckGetPoolB(uint32_t n, uint32_t profession);

uint32_t ConstObserveGetCategoryName(uint32_t category);  // below OBSERVE_CATEGORIES
// Tournaments 1..24 and 100..102; 100298 for any other index.
uint32_t ConstTournamentGetName(uint32_t index);
uint32_t ConstTournamentGetTicketName(uint32_t ticketType);  // below TOURNAMENT_TICKETS
// A tournament's schedule as a scratch coded string (text module rules):
// text 73504, 73499, 73500, 73501 or 73497 for schedule kind 0 to 4, 73496
// for any other, with the record's two numbers as parameters 1 and 2.
const wchar_t* ConstTournamentFormatStatus(uint32_t kind, uint32_t param1, uint32_t param2);
// A tournament's round progress: the schedule text of its stage kind with
// the round count as number 1 and the current round as number 2.
const wchar_t* ConstTournamentGetRoundText(uint32_t stageKind, uint32_t roundCount, uint32_t currentRound);

// The gold a guild service costs and its extra cost (0).
void ConstGuildGetServiceCost(uint32_t service, uint32_t* cost, uint32_t* extra);
// Emblem, cape pattern and pattern variant archive file ids; an index out of
// range gives entry 0. The last two emblems cannot be chosen.
uint32_t ConstGuildGetEmblemCount();
uint32_t ConstGuildGetValidEmblemCount();
uint32_t ConstGuildGetEmblemFile(uint32_t index);
uint32_t ConstGuildGetPatternCount();
const uint32_t* ConstGuildGetPatternFiles(uint32_t index);  // two file ids
uint32_t ConstGuildGetPatternVariantCount();
uint32_t ConstGuildGetPatternVariantFile(uint32_t index);
