// Internal to game/pref: the setters the defaults and the decoders use, the
// write state, and the seam the tests use.
#pragma once

#include <cstdint>

#include "engine/event/event.h"
#include "game/pref/prapi.h"

enum : uint32_t {
    PREF_VOLATILITY_SETTING = 0,  // enums, flags, strings, values, keys: 3 s
    PREF_VOLATILITY_WINDOW = 1,   // windows: 30 s
    PREF_VOLATILITIES = 2,
};

// The setters below mark the location dirty only when mark is set; the enum,
// flag and window forms broadcast on a change, the key form hands the table
// to the frame system.
void PrefSetEnumIndexInternal(uint32_t pref, uint32_t index, bool mark);
void PrefSetEnumByValueInternal(uint32_t pref, int32_t value, bool mark);
uint32_t PrefGetEnumIndex(uint32_t pref);
void PrefSetFlagInternal(uint32_t pref, uint32_t value, bool mark);
void PrefSetStringInternal(uint32_t pref, const wchar_t* string, bool mark);
// Clamps, stores and keeps the stored form of a mapped row. No broadcast.
void PrefSetValueInternal(uint32_t pref, uint32_t value, bool mark);
// The form the records store: the mapped value of a mapped row, else the
// client value.
uint32_t PrefGetValueStored(uint32_t pref);
// Sets a value from its stored form (a mapped row's first pair when no pair
// stores it), clamped as any other.
void PrefSetValueStored(uint32_t pref, uint32_t stored, bool mark);
void PrefResetValueToFirstMapping(uint32_t pref, bool mark);
uint32_t PrefSetWindowInternal(uint32_t pref, const PrefWindowRecord& record, bool mark);
void PrefResetWindowInternal(uint32_t pref, bool mark);
void PrefGetDefaultWindow(uint32_t pref, PrefWindowRecord* record);
void PrefSetKeysInternal(uint32_t count, const uint32_t* keys, bool mark);

// Marks the location as changed and arms its write timer: due volatility's
// delay after the location's first unsaved change, never later than a write
// already due. Nothing while replaying.
void PrefMarkDirty(uint32_t location, uint32_t volatility);
// The write timer's handler (parameter: the location).
void PrefFlushTimer(const EventHdr* hdr, const void* data);

// Every slot may be null (the real call is made). Kept by pointer.
struct PrefTestHooks {
    uint32_t (*now)();  // the millisecond clock of the write state
    void (*setTimer)(float seconds, EventHandler handler, uint32_t param);
    void (*killTimer)(EventHandler handler, uint32_t param);
    bool (*isPlayback)();
    void (*broadcast)(uint32_t msgId, void* param);
    void (*setKeyRemapTable)(uint32_t count, const uint32_t* table);
    // The senders of the account and the character record.
    bool (*storeAccountData)(uint32_t bytes, const void* data);
    void (*sendCharacterPrefs)(uint32_t bytes, const void* data);
    uint32_t (*getAccountTerritory)();
};
void PrefSetTestHooks(const PrefTestHooks* hooks);

// Forgets every preference and the write state: the module is as before
// PrefLoad. Tests only.
void IPrefReset();
// The locations with unsaved changes (bit per location).
uint32_t IPrefGetDirtyFlags();
