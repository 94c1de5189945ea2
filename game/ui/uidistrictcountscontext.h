// How many players are in each language district of a map, as the auth
// server answers it, cached for the district selector. One context lives
// with the UI context. Game thread only.
#pragma once

#include <cstdint>

// The UI message broadcast when counts arrive: param {key1, key2}.
constexpr uint32_t UI_MSG_DISTRICT_COUNTS = 0x1000016E;

// States of UiDistrictCountsState.
enum : uint32_t {
    UI_DISTRICT_COUNTS_NONE = 0,   // never asked (or freed)
    UI_DISTRICT_COUNTS_FRESH = 1,  // asked and waiting, or answered less than 31 s ago
    UI_DISTRICT_COUNTS_STALE = 2,  // answered 31 s ago or more
};

// Creates the context ("!DistrictCounts::s_context") and listens to the
// network client's results (event 35); destroying frees every record.
void UiDistrictCountsCreate();
void UiDistrictCountsDestroy();
// Asks the server for the counts of (key1: the map, key2: the district
// kind) unless a question is on its way or an answer is less than 31 s old;
// logs in without names first when the client is not logged in.
void UiDistrictCountsRequest(uint32_t key1, uint32_t key2);
uint32_t UiDistrictCountsState(uint32_t key1, uint32_t key2);
// The players of a language (0 to 10) of an existing record ("queryRecord").
uint32_t UiDistrictCountsGet(uint32_t key1, uint32_t key2, uint32_t language);
// Frees the records answered more than 300,999 ms ago, and those never answered.
void UiDistrictCountsExpire();
// Frees every record (another account).
void UiDistrictCountsReset();
