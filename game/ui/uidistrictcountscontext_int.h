// The district counts' seams.
#pragma once

#include <cstdint>

struct EventHdr;

// The handler of event 35 (network client results).
void UiDistrictCountsOnMessage(const EventHdr* hdr, const void* data);

// Test seam: the clock and the network client. A null slot (or null hooks)
// uses the real call.
struct UiDistrictCountsTestHooks {
    uint32_t (*getMs)();                                  // TimeGetCurrentMs
    bool (*isLoggedIn)();                                 // GcApiIsLoggedIn
    void (*login)();                                      // GcApiLogin without names
    void (*query)(uint32_t gameType, uint32_t key1, uint32_t key2);  // GcApiQueryDistrictCounts
};
void UiDistrictCountsSetTestHooks(const UiDistrictCountsTestHooks* hooks);
