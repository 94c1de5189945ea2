// Preference storage: the local preferences as a profile in archive file 3,
// the account's and the character's as compact binary records.
//
// Record: u16 version (PREF_RECORD_VERSION_ACCT or _CHAR), then sections
// {byte tag, u16 body length, body}, written in the order 'f' (flags), 'K'
// (key bindings, account only), 's' (strings), 'v' (values), 'w' (windows).
// Numbers are little-endian. The decoder takes records from outside: it
// never reads past the record and never asserts on its bytes; older versions
// are converted first, newer ones and what cannot be converted are ignored,
// and a section that runs out of data ends the decoding (what was set before
// stays). Game thread, like the store.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"

enum : uint32_t {
    PREF_RECORD_VERSION_ACCT = 8,
    PREF_RECORD_VERSION_CHAR = 5,
    PREF_LOCAL_FILE_ID = 3,
};

// Appends the location's record (PREF_LOCATION_ACCT or _CHAR) to *record.
// Fatal: a key binding that does not fit 16 bits ("*keyPtr <= (word)-1").
void PrefEncodeRecord(uint32_t location, TArray<uint8_t>* record);
// Builds the location's record and hands it to its sender: the auth server's
// account data or the character client.
void PrefEncodeAndSend(uint32_t location);
// Applies a record to the location's preferences without marking them.
void PrefDecodeRecord(uint32_t location, uint32_t bytes, const void* data);

// Writes every local preference to the profile in archive file 3. A failed
// save is logged; the changes are dropped all the same.
void PrefSaveLocal();
// Reads the local preferences back (after the defaults): what the profile
// lacks or cannot be read keeps its current value; an enum index outside its
// row's list keeps the current index (logged).
void PrefReadLocal();
