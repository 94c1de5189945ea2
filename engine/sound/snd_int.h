// Internal to the sound stand-in and its callers' tests.
#pragma once

#include <cstdint>

// What the stand-in was told of the application's activity: the last value
// given to SndSetAppActive (0 before any call) and the number of calls.
// Any thread; the figures are a moment's view.
struct SndAppActiveRecord {
    uint32_t active;
    uint32_t calls;
};
SndAppActiveRecord ISndGetAppActiveRecord();
// Back to no call.
void ISndResetAppActiveRecord();
