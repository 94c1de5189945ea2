// The preference tables: one row per preference of each kind, with the key
// that names it in the stored records, its location and, for the local ones,
// the name that names it in the local file. Internal to game/pref.
#pragma once

#include <cstdint>

#include "game/pref/prapi.h"

using PrefClampProc = uint32_t (*)(uint32_t pref, uint32_t value);
// Clears both outputs, then gives the row's table of {client, stored} pairs;
// the first pair is the default.
using PrefMappingProc = void (*)(uint32_t pref, const PrefMapping** table, uint32_t* size);
// Rewrites a string into a PREF_STRING_CHARS buffer before it is stored.
using PrefFilterProc = void (*)(const wchar_t* string, wchar_t* out);

enum : uint32_t {
    PREF_STRING_CASE_SENSITIVE = 0x1,  // PrefStringInfo::flags
    PREF_VALUE_STRICT = 0x1,           // PrefValueInfo::flags
    PREF_WINDOW_INFO_SHOWN = 0x1,      // PrefWindowInfo::flags: shown by default

    // PrefFlagInfo::defaultValue besides 0 and 1.
    PREF_DEFAULT_KEEP = 0xFFFFFFFE,         // the reset procedures leave the flag alone
    PREF_DEFAULT_RECOMMENDED = 0xFFFFFFFF,  // from the recommended settings
};

struct PrefEnumInfo {
    const wchar_t* name;
    uint32_t valueCount;
    const int32_t* values;
    uint32_t key;
    uint32_t location;
};

struct PrefFlagInfo {
    const wchar_t* name;  // local rows only
    uint32_t key;
    uint32_t location;
    uint32_t defaultValue;  // 0, 1 or PREF_DEFAULT_
};

struct PrefStringInfo {
    const wchar_t* name;
    uint32_t flags;  // PREF_STRING_
    PrefFilterProc filterProc;
    uint32_t key;
    uint32_t location;
};

struct PrefValueInfo {
    const wchar_t* name;
    uint32_t flags;  // PREF_VALUE_
    uint32_t key;
    uint32_t location;
    PrefClampProc clampProc;
    PrefMappingProc getMappingProc;
    uint32_t minimum, maximum;  // the range of PrefClampRange
};

struct PrefWindowInfo {
    const wchar_t* name;  // none has one
    uint32_t key;
    uint32_t location;
    uint32_t flags;  // PREF_WINDOW_INFO_
};

extern const PrefEnumInfo s_enumInfo[PREF_ENUMS];
extern const PrefFlagInfo s_flagInfo[PREF_FLAGS];
extern const PrefStringInfo s_stringInfo[PREF_STRINGS];
extern const PrefValueInfo s_valueInfo[PREF_VALUES];
extern const PrefWindowInfo s_windowInfo[PREF_WINDOWS];

// Clamp procedures of the value rows.
uint32_t PrefClampRange(uint32_t pref, uint32_t value);
uint32_t PrefClampLanguage(uint32_t pref, uint32_t value);
uint32_t PrefClampLanguageAudio(uint32_t pref, uint32_t value);
