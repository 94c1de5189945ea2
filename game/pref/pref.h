// The preference store's calls that the client shell makes, by preference id.
#pragma once

#include <cstdint>

enum : uint32_t {
    PREF_STRING_EMAIL = 0,
    PREF_STRING_SECURITY_CHARACTER_NAME = 2,
    PREF_STRING_CHARS = 256,  // a string's slot, terminator included

    PREF_VALUE_TERRITORY = 21,
};

// Once per run, on the main thread before the event context exists: the
// defaults, then the local preferences.
void PrefLoad();
// Writes the local preferences when they changed.
void PrefFlushLocal();

uint32_t PrefGetEnum(uint32_t pref);  // the enum's value, not its index
uint32_t PrefGetFlag(uint32_t pref);
uint32_t PrefGetValue(uint32_t pref);
const wchar_t* PrefGetString(uint32_t pref);  // PREF_STRING_CHARS characters
