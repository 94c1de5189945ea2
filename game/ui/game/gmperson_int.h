// The pending person notifications, for tests.
#pragma once

#include <cstdint>
#include <string>

struct PersonNotifyView {
    uint32_t type;
    float secondsUntilDispatch;
    std::wstring characterName;
    std::wstring friendName;
    std::wstring guildMemberName;
};

uint32_t PersonCount();
// The index-th pending notification in the order they were made.
bool PersonGet(uint32_t index, PersonNotifyView* view);
// The notifications dispatched so far (never reset; tests compare deltas).
uint32_t PersonDispatchedCount();
