// The character selection stand-in's script for tests: the slot it reports
// as selected and the messages it got.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct UiCharSelectStandInMsg {
    uint32_t msgId;
    std::wstring name;  // of message 72
};

// Forgets the messages; the selected slot becomes -1.
void UiCharSelectStandInReset();
void UiCharSelectStandInSetSelected(uint32_t slot);
// The messages 70 and above, in order.
const std::vector<UiCharSelectStandInMsg>& UiCharSelectStandInMessages();
