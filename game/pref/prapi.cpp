// The preference store: current values, setters with validation and
// broadcasts, defaults, and the delayed writing of changed locations.
#include "game/pref/prapi.h"

#include <cmath>
#include <cstring>

#include "base/os/oserr.h"
#include "base/os/osinput.h"
#include "base/rtl/array.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "base/rtl/time.h"
#include "engine/frame/frame.h"
#include "engine/gr/gr.h"
#include "game/char/charcli.h"
#include "game/const/const.h"
#include "game/net/cli/gcapi.h"
#include "game/param/param.h"
#include "game/pref/prapi_int.h"
#include "game/pref/prconst.h"
#include "game/pref/prdata.h"

// Holds the current value of each preference in one static state and writes changes back later, by
// location: account, character or local. Public setters check their index and mostly pass on to an
// internal setter with mark set, which drops a value equal to the present one, stores a new one
// and calls PrefMarkDirty. That arms one timer per location, and PrefFlushTimer does the write.
// PrefLoad has to run first; it and the reset functions use the same internal setters without
// mark, so that defaults never schedule a write.
static_assert(KEYS == CONST_KEY_BINDINGS);
// The key table is copied and handed to the frame code whole, with KEYS as its length, so the
// counts have to agree.
static_assert(KEYS == FRAME_KEY_REMAP_COUNT);

namespace {

// Indexed by volatility: how long the first unsaved change of a location may wait for its write.
constexpr uint32_t DELAY[PREF_VOLATILITIES] = {3000, 30000};  // ms
constexpr uint32_t STRING_KEPT_CHARS = PREF_STRING_CHARS - 1;
// Account territories whose chat filter is forced to its strictest level.
constexpr uint32_t TERRITORY_FILTERED_FIRST = 5;
constexpr uint32_t TERRITORY_FILTERED_LAST = 6;
// Above the levels 0 to 2 that the two chat filter flags can express.
constexpr uint32_t CHAT_FILTER_FORCED = 3;

// Recommended settings.
enum : uint32_t {
    // Indices into the array that PrefGetRecommendedSettings fills.
    RECOMMEND_SWITCH = 0,
    RECOMMEND_POST_PROCESS = 1,
    RECOMMEND_REFLECTIONS = 2,
    RECOMMEND_SHADOW_QUALITY = 3,
    RECOMMEND_TERRAIN_QUALITY = 4,
    RECOMMEND_TEXTURE_LOD = 5,
    RECOMMENDED_SETTINGS = 6,
};
enum : uint32_t {
    METRIC_CAPS = 19,
    METRIC_VERTEX_SHADER = 20,
    METRIC_PIXEL_SHADER = 21,
    METRIC_VIDEO_MEMORY = 25,
    CAPS_SHADERS = 0x100,
    CAPS_A = 0x8000,
    CAPS_B = 0x800000,
};

// A mapped row's stored form, kept only while it differs from the client
// value; sorted by key.
struct AccountMapping {
    // The key of the preference's value info, not its index.
    uint32_t key;
    uint32_t stored;
};

struct PrefState {
    bool initialized;
    uint32_t enums[PREF_ENUMS];  // indices into the rows' lists
    uint32_t flags[PREF_FLAGS];
    wchar_t strings[PREF_STRINGS][PREF_STRING_CHARS];
    uint32_t values[PREF_VALUES];  // client values
    PrefWindowRecord windows[PREF_WINDOWS];
    uint32_t keys[KEYS];
    // Write state, a bit per location.
    uint32_t dirtyFlags;
    uint32_t pendingFlags;    // a change waits since firstChange
    uint32_t scheduledFlags;  // the write timer is armed, due at flushDue
    // The start of the current run of changes; PrefMarkDirty uses it only while the location's
    // pending bit is set.
    uint32_t firstChange[PREF_LOCATION_COUNT];
    // In the milliseconds of Now(), which may wrap, so compare it by signed difference.
    uint32_t flushDue[PREF_LOCATION_COUNT];
};

PrefState s_state;
TArray<AccountMapping> s_accountMapping;

const PrefTestHooks NO_HOOKS = {};
// Never null: without hooks it points to an empty set, so the wrappers below test just their own
// slot and each can be replaced alone.
const PrefTestHooks* s_hooks = &NO_HOOKS;

uint32_t Now() {
    return s_hooks->now ? s_hooks->now() : TimeGetCurrentMs();
}

bool IsPlayback() {
    return s_hooks->isPlayback ? s_hooks->isPlayback() : EventIsPlayback();
}

// The locations share one timer procedure; the location goes along as the timer's parameter, and
// PrefFlushTimer reads it back.
void SetTimer(float seconds, uint32_t location) {
    if (s_hooks->setTimer)
        s_hooks->setTimer(seconds, PrefFlushTimer, location);
    else
        EventSetTimer(seconds, PrefFlushTimer, location);
}

void KillTimer(uint32_t location) {
    if (s_hooks->killTimer)
        s_hooks->killTimer(PrefFlushTimer, location);
    else
        EventKillTimer(PrefFlushTimer, location);
}

void Broadcast(uint32_t msgId, void* param) {
    if (s_hooks->broadcast)
        s_hooks->broadcast(msgId, param);
    else
        FrameBroadcastMessage(msgId, param, nullptr);
}

void SetKeyRemapTable(const uint32_t* keys) {
    if (s_hooks->setKeyRemapTable)
        s_hooks->setKeyRemapTable(KEYS, keys);
    else
        FrameSetKeyRemapTable(KEYS, keys);
}

uint32_t AccountTerritory() {
    return s_hooks->getAccountTerritory ? s_hooks->getAccountTerritory() : GcApiGetAccountTerritory();
}

void CheckEnum(uint32_t pref) {
    ASSERT_TEXT(s_state.initialized, "s_initialized");
    ASSERT_TEXT(pref < PREF_ENUMS, "pref < PREF_ENUMS");
}
void CheckFlag(uint32_t pref) {
    ASSERT_TEXT(s_state.initialized, "s_initialized");
    ASSERT_TEXT(pref < PREF_FLAGS, "pref < PREF_FLAGS");
}
void CheckString(uint32_t pref) {
    ASSERT_TEXT(s_state.initialized, "s_initialized");
    ASSERT_TEXT(pref < PREF_STRINGS, "pref < PREF_STRINGS");
}
void CheckValue(uint32_t pref) {
    ASSERT_TEXT(s_state.initialized, "s_initialized");
    ASSERT_TEXT(pref < PREF_VALUES, "pref < PREF_VALUES");
}
void CheckWindow(uint32_t pref) {
    ASSERT_TEXT(s_state.initialized, "s_initialized");
    ASSERT_TEXT(pref < PREF_WINDOWS, "pref < PREF_WINDOWS");
}

// A position rounded to a whole number; values a window cannot have (not a
// number, beyond 32 bits) compare as the nearest one it can.
int64_t RoundPosition(float value) {
    // Has to come first, because a NaN fails both range tests below and would reach lround.
    if (std::isnan(value))
        return 0;
    // As a float this constant is 2147483648, the first value that no longer fits, so the test
    // must include equality.
    if (value >= 2147483647.0f)
        return INT32_MAX;
    if (value <= -2147483648.0f)
        return INT32_MIN;
    return (int64_t)std::lround(value);
}

// Flags must match exactly, positions only after rounding. A move from 10.2 to 10.4 counts as no
// change, while 10.4 to 10.6 does.
bool WindowEqual(const PrefWindowRecord& a, const PrefWindowRecord& b) {
    return a.flags == b.flags && RoundPosition(a.pos1) == RoundPosition(b.pos1) &&
           RoundPosition(a.pos2) == RoundPosition(b.pos2) &&
           RoundPosition(a.pos3) == RoundPosition(b.pos3) &&
           RoundPosition(a.pos4) == RoundPosition(b.pos4);
}

void BroadcastWindow(uint32_t pref) {
    // The message points into the live state, not to a copy.
    PrefMsgWindow msg = {pref, &s_state.windows[pref]};
    Broadcast(PREF_MSG_WINDOW, &msg);
}

// A binary search for the first key not below the wanted one. The index is set on a miss too, as
// the place where an insert keeps the order: with keys 10, 20 and 30, looking for 25 gives index 2
// and null. An insert or delete makes the returned pointer stale.
AccountMapping* FindMapping(uint32_t key, unsigned* index) {
    unsigned low = 0, high = s_accountMapping.Count();
    while (low < high) {
        const unsigned mid = (low + high) / 2;
        if (s_accountMapping[mid].key < key)
            low = mid + 1;
        else
            high = mid;
    }
    *index = low;
    return (low < s_accountMapping.Count() && s_accountMapping[low].key == key)
               ? &s_accountMapping[low]
               : nullptr;
}

// For preferences with a mapping only. The table must have at least one row, since callers use the
// first as the default.
void GetMappingTable(uint32_t pref, const PrefMapping** table, uint32_t* size) {
    const PrefValueInfo& info = s_valueInfo[pref];
    ASSERT_TEXT(info.getMappingProc, "info.getMappingProc");
    info.getMappingProc(pref, table, size);
    ASSERT_TEXT(*table, "mappingPtr");
    ASSERT_TEXT(*size, "tableSize");
}

// Drops a waiting write without doing it. The timer has to go as well, because PrefFlushTimer
// asserts that something is dirty when it fires.
void ForgetPendingWrite(uint32_t location) {
    const uint32_t bit = 1u << location;
    s_state.dirtyFlags &= ~bit;
    s_state.pendingFlags &= ~bit;
    s_state.scheduledFlags &= ~bit;
    s_state.firstChange[location] = Now();
    KillTimer(location);
}

void ResetFlags(uint32_t location) {
    for (uint32_t pref = 0; pref < PREF_FLAGS; ++pref) {
        const PrefFlagInfo& info = s_flagInfo[pref];
        // A default above 1 marks a flag that has no default to restore; it keeps its value.
        if (info.location == location && info.defaultValue <= 1)
            PrefSetFlagInternal(pref, info.defaultValue, false);
    }
}

void ResetAllWindows() {
    // Written straight into the state: no comparison, no broadcast and no write scheduled.
    for (uint32_t pref = 0; pref < PREF_WINDOWS; ++pref)
        PrefGetDefaultWindow(pref, &s_state.windows[pref]);
}

void ResetAccountDefaults() {
    PrefSetStringInternal(PREF_STRING_SLOT_ORDER, L"", false);
    ResetFlags(PREF_LOCATION_ACCT);
    // These values are mapped, and their default is the client value of the first row of their
    // table.
    for (uint32_t pref : {PREF_VALUE_AUTO_TOURN_PARTY_SORT, PREF_VALUE_SKILL_LIST_FILTER_RARITY,
                          PREF_VALUE_SKILL_LIST_SORT_METHOD, PREF_VALUE_SKILL_LIST_VIEW_MODE})
        PrefResetValueToFirstMapping(pref, false);
    PrefSetValueInternal(PREF_VALUE_CLOCK_MODE, 0, false);
    PrefSetKeysInternal(KEYS, ConstKeyGetDefaultBindings(), false);
}

void ResetCharacterDefaults() {
    ResetFlags(PREF_LOCATION_CHAR);
}

void SetValues(std::initializer_list<std::pair<uint32_t, uint32_t>> values) {
    for (const auto& v : values)
        PrefSetValueInternal(v.first, v.second, false);
}

void SetFlags(std::initializer_list<uint32_t> prefs, uint32_t value) {
    for (uint32_t pref : prefs)
        PrefSetFlagInternal(pref, value, false);
}

void ResetLocalDefaults() {
    const uint32_t language = (uint32_t)OsGetDefaultLanguage();
    PrefSetValueInternal(PREF_VALUE_LANGUAGE, language, false);
    PrefSetValueInternal(PREF_VALUE_LANGUAGE_AUDIO, language, false);
    PrefSetFlagInternal(19, 1, false);
    uint32_t recommended[RECOMMENDED_SETTINGS];
    // With 0 the figures come from the adapter enumeration, not from a device, and both shader
    // versions count as 1.
    PrefGetRecommendedSettings(0, recommended);
    PrefSetEnumByValueInternal(PREF_ENUM_REFLECTIONS, (int32_t)recommended[RECOMMEND_REFLECTIONS],
                               false);
    PrefSetEnumByValueInternal(PREF_ENUM_TERRAIN_QUALITY,
                               (int32_t)recommended[RECOMMEND_TERRAIN_QUALITY], false);
    PrefSetEnumByValueInternal(PREF_ENUM_SHADOW_QUALITY,
                               (int32_t)recommended[RECOMMEND_SHADOW_QUALITY], false);
    PrefSetFlagInternal(PREF_FLAG_POST_PROCESS, recommended[RECOMMEND_POST_PROCESS], false);
    PrefSetValueInternal(PREF_VALUE_TEXTURE_LOD, recommended[RECOMMEND_TEXTURE_LOD], false);
    PrefSetValueInternal(PREF_VALUE_FULLSCREEN_GAMMA, 0, false);
    PrefSetFlagInternal(PREF_FLAG_VERTICAL_SYNC, 1, false);
    PrefSetFlagInternal(PREF_FLAG_NO_LOD, 0, false);
    PrefSetEnumByValueInternal(PREF_ENUM_MULTI_SAMPLE, 0, false);
    // Set by value, not by list index: 3 is looked up in the list, and the first item is used if
    // it is not there.
    PrefSetEnumByValueInternal(PREF_ENUM_SHADER_QUALITY, 3, false);
    PrefSetValueInternal(23, 0, false);
    PrefSetEnumByValueInternal(PREF_ENUM_UI_SCALE, 0, false);
    PrefSetEnumByValueInternal(PREF_ENUM_FPS_LIMIT, 0, false);
    PrefSetFlagInternal(83, 0, false);
    // Pairs of preference index and value. They still pass through each preference's clamp, so the
    // stored value can differ from the one listed.
    SetValues({{13, 0}, {14, 1024}, {15, 768}, {30, 0}, {31, 0}, {32, 1024}, {33, 768}});
    PrefSetFlagInternal(PREF_FLAG_WINDOWED, 1, false);
    SetValues({{38, 2}, {39, 100}, {24, 75}, {26, 75}, {27, 75}, {25, 75}, {28, 75}, {36, 75},
               {37, 100}, {7, 50}, {9, 1}, {2, 0}, {1, 0}, {3, 18}, {4, 7}, {5, 18}, {6, 7},
               {19, 2}});
    SetFlags({54, 55, 56, 78}, 0);
    SetFlags({67, 68, 71, 72}, 1);
    PrefSetFlagInternal(82, 0, false);
    PrefSetFlagInternal(45, 1, false);
    SetValues({{34, 0}, {35, 0}});
    SetFlags({73, 74, 75, 76, 77}, 1);
}

}  // namespace

// --- Internal setters --------------------------------------------------------

uint32_t PrefGetEnumIndex(uint32_t pref) {
    ASSERT_TEXT(pref < PREF_ENUMS, "pref < PREF_ENUMS");
    return s_state.enums[pref];
}

void PrefSetEnumIndexInternal(uint32_t pref, uint32_t index, bool mark) {
    ASSERT_TEXT(pref < PREF_ENUMS, "pref < PREF_ENUMS");
    ASSERT_TEXT(index < s_enumInfo[pref].valueCount, "index < info.valueCount");
    // An unchanged index ends here, so listeners get no message and no write is scheduled.
    if (s_state.enums[pref] == index)
        return;
    s_state.enums[pref] = index;
    if (mark)
        PrefMarkDirty(s_enumInfo[pref].location, PREF_VOLATILITY_SETTING);
    // The message carries the list index; PrefGetEnum gives the value behind it.
    PrefMsgChange msg = {pref, index};
    Broadcast(PREF_MSG_ENUM, &msg);
}

void PrefSetEnumByValueInternal(uint32_t pref, int32_t value, bool mark) {
    ASSERT_TEXT(pref < PREF_ENUMS, "pref < PREF_ENUMS");
    const PrefEnumInfo& info = s_enumInfo[pref];
    ASSERT_TEXT(info.valueCount, "tableCount");
    // A value missing from the list falls back to the first item: with the list 1, 2, 4, asking
    // for 3 selects index 0.
    uint32_t index = 0;
    for (uint32_t i = 0; i < info.valueCount; ++i) {
        if (info.values[i] == value) {
            index = i;
            break;
        }
    }
    PrefSetEnumIndexInternal(pref, index, mark);
}

void PrefSetFlagInternal(uint32_t pref, uint32_t value, bool mark) {
    ASSERT_TEXT(pref < PREF_FLAGS, "pref < arrsize(s_flags)");
    // Flags compare as on or off. Setting 2 over a stored 1 is no change, and the 1 stays.
    if ((s_state.flags[pref] != 0) == (value != 0))
        return;
    s_state.flags[pref] = value;
    if (mark)
        PrefMarkDirty(s_flagInfo[pref].location, PREF_VOLATILITY_SETTING);
    PrefMsgChange msg = {pref, value};
    Broadcast(PREF_MSG_FLAG, &msg);
}

void PrefSetStringInternal(uint32_t pref, const wchar_t* string, bool mark) {
    ASSERT_TEXT(pref < PREF_STRINGS, "pref < PREF_STRINGS");
    ASSERT_TEXT(string, "string");
    const PrefStringInfo& info = s_stringInfo[pref];
    // The filter writes into this local buffer, so the caller's string is left alone. The
    // terminator is forced afterwards, whatever the filter wrote.
    wchar_t filtered[PREF_STRING_CHARS];
    if (info.filterProc) {
        info.filterProc(string, filtered);
        filtered[PREF_STRING_CHARS - 1] = 0;
        string = filtered;
    }
    wchar_t* stored = s_state.strings[pref];
    // For a preference that ignores case, a new string that differs only in case is not stored:
    // "abc" over "Abc" keeps "Abc".
    const int diff = (info.flags & PREF_STRING_CASE_SENSITIVE)
                         ? StrCmp(stored, string, STRING_KEPT_CHARS)
                         : StrCmpI(stored, string, STRING_KEPT_CHARS);
    if (!diff)
        return;
    StrCopy(stored, string, PREF_STRING_CHARS);
    if (mark)
        PrefMarkDirty(info.location, PREF_VOLATILITY_SETTING);
}

// Unlike the setters for enums and flags this one sends no message; PrefSetValue does that itself.
void PrefSetValueInternal(uint32_t pref, uint32_t value, bool mark) {
    ASSERT_TEXT(pref < PREF_VALUES, "pref < PREF_VALUES");
    const PrefValueInfo& info = s_valueInfo[pref];
    // Clamped before the comparison, so a value out of range that clamps to the current one
    // changes nothing.
    const uint32_t v = info.clampProc ? info.clampProc(pref, value) : value;
    if (v == s_state.values[pref])
        return;
    s_state.values[pref] = v;
    if (info.getMappingProc) {
        const PrefMapping* table;
        uint32_t size;
        GetMappingTable(pref, &table, &size);
        uint32_t stored = 0;
        uint32_t i = 0;
        // Looks the table up backwards, from client value to stored form.
        while (i < size && table[i].clientValue != v)
            ++i;
        ASSERT_TEXT(i < size, "mappingPtr != mappingTerm");
        if (i < size)
            stored = table[i].storedValue;
        unsigned index;
        AccountMapping* entry = FindMapping(info.key, &index);
        // Keeps the rule of the mapping list: a row exists only while the two forms differ. Client
        // value 2 stored as 5 needs a row; a change to a value stored as itself deletes it.
        if (stored == v) {
            if (entry)
                s_accountMapping.DeleteOrdered(index);
        } else if (entry) {
            entry->stored = stored;
        } else {
            // The index comes from the failed search, so inserting there keeps the list sorted for
            // the next one.
            s_accountMapping.Insert(index, AccountMapping{info.key, stored});
        }
    }
    if (mark)
        PrefMarkDirty(info.location, PREF_VOLATILITY_SETTING);
}

uint32_t PrefGetValueStored(uint32_t pref) {
    ASSERT_TEXT(pref < PREF_VALUES, "pref < PREF_VALUES");
    const PrefValueInfo& info = s_valueInfo[pref];
    if (info.getMappingProc) {
        unsigned index;
        // No row means that the stored form equals the client value, so the plain value below is
        // right for mapped preferences too.
        if (const AccountMapping* entry = FindMapping(info.key, &index))
            return entry->stored;
    }
    return s_state.values[pref];
}

void PrefSetValueStored(uint32_t pref, uint32_t stored, bool mark) {
    ASSERT_TEXT(pref < PREF_VALUES, "pref < PREF_VALUES");
    uint32_t value = stored;
    if (s_valueInfo[pref].getMappingProc) {
        const PrefMapping* table;
        uint32_t size;
        GetMappingTable(pref, &table, &size);
        // A stored form that the table does not know becomes the client value of the first row.
        value = table[0].clientValue;
        for (uint32_t i = 0; i < size; ++i) {
            if (table[i].storedValue == stored) {
                value = table[i].clientValue;
                break;
            }
        }
    }
    PrefSetValueInternal(pref, value, mark);
}

void PrefResetValueToFirstMapping(uint32_t pref, bool mark) {
    ASSERT_TEXT(pref < PREF_VALUES, "pref < PREF_VALUES");
    const PrefMapping* table;
    uint32_t size;
    GetMappingTable(pref, &table, &size);
    PrefSetValueInternal(pref, table[0].clientValue, mark);
}

void PrefGetDefaultWindow(uint32_t pref, PrefWindowRecord* record) {
    // The record starts with flag 2 and zero positions; PrefWindowToPosition turns that flag into
    // position flag 1.
    ASSERT_TEXT(pref < PREF_WINDOWS, "pref < PREF_WINDOWS");
    *record = PrefWindowRecord{2, 0, 0, 0, 0};
    if (s_windowInfo[pref].flags & PREF_WINDOW_INFO_SHOWN)
        record->flags |= PREF_WINDOW_SHOWN;
}

// Returns 1 if the window already matched and 0 if it was stored. On a match the old record stays,
// including fractions that differ from the new one.
uint32_t PrefSetWindowInternal(uint32_t pref, const PrefWindowRecord& record, bool mark) {
    ASSERT_TEXT(pref < PREF_WINDOWS, "pref < PREF_WINDOWS");
    if (WindowEqual(s_state.windows[pref], record))
        return 1;
    s_state.windows[pref] = record;
    if (mark)
        PrefMarkDirty(s_windowInfo[pref].location, PREF_VOLATILITY_WINDOW);
    BroadcastWindow(pref);
    return 0;
}

void PrefResetWindowInternal(uint32_t pref, bool mark) {
    PrefWindowRecord record;
    PrefGetDefaultWindow(pref, &record);
    PrefSetWindowInternal(pref, record, mark);
}

void PrefSetKeysInternal(uint32_t count, const uint32_t* keys, bool mark) {
    ASSERT_TEXT(count == KEYS, "count == KEYS");
    ASSERT(keys);
    // The remap table is installed only after a difference, so a caller that needs it installed
    // regardless must do so itself, as PrefSetAccountData does.
    if (!std::memcmp(s_state.keys, keys, sizeof(s_state.keys)))
        return;
    std::memcpy(s_state.keys, keys, sizeof(s_state.keys));
    if (mark)
        PrefMarkDirty(PREF_LOCATION_ACCT, PREF_VOLATILITY_SETTING);
    SetKeyRemapTable(s_state.keys);
}

// --- Writing -------------------------------------------------------------------

void PrefMarkDirty(uint32_t location, uint32_t volatility) {
    ASSERT_TEXT(location < PREF_LOCATION_COUNT, "location < PREF_LOCATION_COUNT");
    ASSERT_TEXT(volatility < PREF_VOLATILITIES, "volatility < arrsize(s_delay)");
    // During playback the values still change, but nothing is scheduled for writing.
    if (IsPlayback())
        return;
    const uint32_t bit = 1u << location;
    const uint32_t now = Now();
    uint32_t elapsed = 0;
    // Time counts from the first change of the run, so a stream of changes cannot put the write
    // off forever. With a delay of 3000, a change at 10000 is due at 13000; another at 12000 has
    // 1000 left and is still due at 13000. The unsigned difference holds when the clock wraps.
    if (s_state.pendingFlags & bit) {
        elapsed = now - s_state.firstChange[location];
    } else {
        s_state.pendingFlags |= bit;
        s_state.firstChange[location] = now;
    }
    const uint32_t remaining = DELAY[volatility] > elapsed ? DELAY[volatility] - elapsed : 0;
    // The write keeps the earlier of its due times: a change never pushes a
    // write that is already due sooner further away.
    uint32_t delay = remaining;
    if (s_state.scheduledFlags & bit) {
        // Signed, so that a due time already passed comes out negative and counts as 0, even
        // across a wrap of the clock. A 30000 change made 1000 before a due write keeps the 1000.
        const int32_t left = (int32_t)(s_state.flushDue[location] - now);
        const uint32_t due = left > 0 ? (uint32_t)left : 0;
        if (due < delay)
            delay = due;
    }
    // Each location has one timer, so the old one goes before the new one is set.
    KillTimer(location);
    // Half a millisecond more, so that the timer's truncation to whole
    // milliseconds never brings the write before its time.
    SetTimer(((float)delay + 0.5f) / 1000.0f, location);
    s_state.dirtyFlags |= bit;
    s_state.scheduledFlags |= bit;
    s_state.flushDue[location] = now + delay;
}

void PrefFlushTimer(const EventHdr*, const void* data) {
    const uint32_t location = static_cast<const EventTimerPayload*>(data)->param;
    ASSERT_TEXT(s_state.dirtyFlags != 0, "s_dirtyFlags != 0");
    // The mask keeps the shift defined for any location; the switch below sorts out the unknown
    // ones.
    const uint32_t bit = 1u << (location & 31);
    switch (location) {
    case PREF_LOCATION_ACCT:
    case PREF_LOCATION_CHAR:
        if (!(s_state.dirtyFlags & bit))
            return;
        PrefEncodeAndSend(location);
        break;
    case PREF_LOCATION_LOCAL:
        if (!(s_state.dirtyFlags & bit))
            return;
        PrefSaveLocal();
        break;
    default:
        ErrReportAssertion("No valid case for switch variable 'location'", __FILE__, __LINE__);
    }
    // Cleared after the write, so that the next change starts a new run with its full delay.
    s_state.dirtyFlags &= ~bit;
    s_state.pendingFlags &= ~bit;
    s_state.scheduledFlags &= ~bit;
    s_state.firstChange[location] = Now();
}

void PrefEncodeAndSend(uint32_t location) {
    ASSERT_TEXT(location == PREF_LOCATION_ACCT || location == PREF_LOCATION_CHAR,
                "location == PREF_LOCATION_ACCT || location == PREF_LOCATION_CHAR");
    // A local buffer: the pointer given to the send functions is valid only until this function
    // returns.
    TArray<uint8_t> record;
    PrefEncodeRecord(location, &record);
    if (location == PREF_LOCATION_ACCT) {
        if (s_hooks->storeAccountData)
            s_hooks->storeAccountData(record.Count(), record.Ptr());
        else
            GcApiStoreAccountData(record.Count(), record.Ptr());
    } else if (s_hooks->sendCharacterPrefs) {
        s_hooks->sendCharacterPrefs(record.Count(), record.Ptr());
    } else {
        CharCliSendPrefData(record.Count(), record.Ptr());
    }
}

void PrefSetTestHooks(const PrefTestHooks* hooks) {
    // The pointer is kept, not the contents, so the hooks must outlive their use. Null restores
    // the real services.
    s_hooks = hooks ? hooks : &NO_HOOKS;
}

void IPrefReset() {
    // Also clears initialized, so the public functions assert until PrefLoad has run again.
    std::memset(&s_state, 0, sizeof(s_state));
    s_accountMapping.Truncate(0);
}

uint32_t IPrefGetDirtyFlags() {
    return s_state.dirtyFlags;
}

// --- Public API ----------------------------------------------------------------

void PrefLoad() {
    IPrefReset();
    // Set before the defaults, because these broadcast their changes and a listener that reads a
    // preference then needs the store ready.
    s_state.initialized = true;
    const uint32_t now = Now();
    for (uint32_t location = 0; location < PREF_LOCATION_COUNT; ++location)
        s_state.firstChange[location] = now;
    ResetAllWindows();
    ResetAccountDefaults();
    ResetCharacterDefaults();
    ResetLocalDefaults();
    // Comes last, so that local settings replace the defaults; with the reset flag the defaults
    // stand.
    if (!ParamGetFlag(PARAM_FLAG_PREFRESETLOCAL))
        PrefReadLocal();
}

int32_t PrefGetEnum(uint32_t pref) {
    CheckEnum(pref);
    // Repeats the conditions just asserted, so that execution that continues past a failed
    // assertion gets 0 and does not read outside the tables.
    if (!s_state.initialized || pref >= PREF_ENUMS)
        return 0;
    return s_enumInfo[pref].values[s_state.enums[pref]];
}

void PrefSetEnum(uint32_t pref, int32_t value) {
    CheckEnum(pref);
    PrefSetEnumByValueInternal(pref, value, true);
}

uint32_t PrefGetFlag(uint32_t pref) {
    CheckFlag(pref);
    if (!s_state.initialized || pref >= PREF_FLAGS)
        return 0;
    return s_state.flags[pref];
}

void PrefSetFlag(uint32_t pref, uint32_t value) {
    CheckFlag(pref);
    PrefSetFlagInternal(pref, value, true);
}

const wchar_t* PrefGetString(uint32_t pref) {
    CheckString(pref);
    if (!s_state.initialized || pref >= PREF_STRINGS)
        return nullptr;
    return s_state.strings[pref];
}

void PrefSetString(uint32_t pref, const wchar_t* string) {
    CheckString(pref);
    PrefSetStringInternal(pref, string, true);
}

uint32_t PrefGetValue(uint32_t pref) {
    CheckValue(pref);
    if (!s_state.initialized || pref >= PREF_VALUES)
        return 0;
    return s_state.values[pref];
}

void PrefSetValue(uint32_t pref, uint32_t value) {
    CheckValue(pref);
    const PrefValueInfo& info = s_valueInfo[pref];
    // A strict preference reports a value that its clamp would alter, where others are clamped
    // silently.
    if (info.flags & PREF_VALUE_STRICT) {
        ASSERT_TEXT(info.clampProc, "info.clampProc");
        const uint32_t clamped = info.clampProc(pref, value);
        if (clamped != value) {
            LogMsgA(LOG_DIAGNOSTIC, "Pref: Client value out of range (pref: %u, value: %u, clamped: %u)",
                    pref, value, clamped);
            ASSERT_TEXT(clamped == value, "clampedValue == clientValue");
        }
    }
    PrefSetValueInternal(pref, value, true);
    // Sent even if nothing changed, with the value now in the store, which may be the clamped one.
    PrefMsgChange msg = {pref, s_state.values[pref]};
    Broadcast(PREF_MSG_VALUE, &msg);
}

void PrefGetWindow(uint32_t pref, PrefWindowRecord* record) {
    CheckWindow(pref);
    ASSERT(record);
    *record = s_state.windows[pref];
}

uint32_t PrefSetWindow(uint32_t pref, const PrefWindowRecord& record) {
    CheckWindow(pref);
    return PrefSetWindowInternal(pref, record, true);
}

uint32_t PrefGetWindowShown(uint32_t pref) {
    CheckWindow(pref);
    if (!s_state.initialized || pref >= PREF_WINDOWS)
        return 0;
    // Gives the flag bit itself, so test it against zero.
    return s_state.windows[pref].flags & PREF_WINDOW_SHOWN;
}

// Returns the earlier state as the flag bit, or 0 if the window was hidden.
uint32_t PrefSetWindowShown(uint32_t pref, uint32_t shown) {
    CheckWindow(pref);
    PrefWindowRecord& window = s_state.windows[pref];
    const uint32_t was = window.flags & PREF_WINDOW_SHOWN;
    if (was == (shown ? (uint32_t)PREF_WINDOW_SHOWN : 0u))
        return was;
    // The states are known to differ here, so flipping the bit gives the wanted one.
    window.flags ^= PREF_WINDOW_SHOWN;
    PrefMarkDirty(s_windowInfo[pref].location, PREF_VOLATILITY_WINDOW);
    BroadcastWindow(pref);
    return was;
}

bool PrefIsWindowDefault(uint32_t pref) {
    CheckWindow(pref);
    PrefWindowRecord record;
    PrefGetDefaultWindow(pref, &record);
    // Compares with rounded positions, so a window within rounding of its default still counts as
    // default.
    return WindowEqual(s_state.windows[pref], record);
}

void PrefResetWindow(uint32_t pref) {
    CheckWindow(pref);
    PrefResetWindowInternal(pref, true);
}

void PrefWindowFromPosition(uint32_t pref, const FramePosition& position, PrefWindowRecord* window) {
    CheckWindow(pref);
    ASSERT_TEXT(window, "window");
    const uint32_t p = position.flags;
    *window = s_state.windows[pref];
    // Position bits 0, 1, 2, 3 and 4 go to record bits 1, 2, 5, 4 and 3. Position flags 5 (bits 0
    // and 2) give 0x22, to which the stored shown bit is added. PrefWindowToPosition is the exact
    // reverse, and the two must change together.
    window->flags = (window->flags & PREF_WINDOW_SHOWN) | (p & 0x1) << 1 | (p >> 1 & 1) << 2 |
                    (p >> 2 & 1) << 5 | (p >> 3 & 1) << 4 | (p >> 4 & 1) << 3;
    window->pos1 = position.c0;
    // The coordinates change order as well: c3 becomes pos2 and c1 becomes pos4.
    window->pos2 = position.c3;
    window->pos3 = position.c2;
    window->pos4 = position.c1;
}

void PrefWindowToPosition(const PrefWindowRecord& record, FramePosition* position) {
    ASSERT_TEXT(position, "position");
    const uint32_t f = record.flags;
    position->flags = (f >> 1 & 1) | (f >> 2 & 1) << 1 | (f >> 5 & 1) << 2 | (f >> 4 & 1) << 3 |
                      (f >> 3 & 1) << 4;
    position->c0 = record.pos1;
    position->c1 = record.pos4;
    position->c2 = record.pos3;
    position->c3 = record.pos2;
}

const uint32_t* PrefGetKeys() {
    // Points to the live table, so later key changes show through it. Null before PrefLoad.
    return s_state.initialized ? s_state.keys : nullptr;
}

void PrefSetKeys(uint32_t count, const uint32_t* keys) {
    ASSERT_TEXT(s_state.initialized, "s_initialized");
    PrefSetKeysInternal(count, keys, true);
}

uint32_t PrefGetChatFilterLevel() {
    ASSERT_TEXT(s_state.initialized, "s_initialized");
    const uint32_t territory = AccountTerritory();
    // The territory outranks the player's flags, which keep their values and apply again
    // elsewhere.
    if (territory >= TERRITORY_FILTERED_FIRST && territory <= TERRITORY_FILTERED_LAST)
        return CHAT_FILTER_FORCED;
    // Tested before the off flag, so strict wins if both are set. Neither flag means level 1.
    if (s_state.flags[PREF_FLAG_CHAT_FILTER_STRICT])
        return 2;
    if (s_state.flags[PREF_FLAG_CHAT_FILTER_OFF])
        return 0;
    return 1;
}

void PrefSetChatFilterLevel(uint32_t level) {
    ASSERT_TEXT(s_state.initialized, "s_initialized");
    // The level lives in two flags: 2 sets strict, 0 sets off, and 1 clears both. Each flag that
    // changes sends its own message.
    PrefSetFlagInternal(PREF_FLAG_CHAT_FILTER_STRICT, level == 2, true);
    PrefSetFlagInternal(PREF_FLAG_CHAT_FILTER_OFF, level == 0, true);
}

void PrefGetRecommendedSettings(uint32_t fromDevice, uint32_t settings[6]) {
    ASSERT(settings);
    // The shader versions stay 1 when the figures come from the adapter enumeration, which fills
    // in only caps and memory.
    uint32_t caps = 0, memory = 0, vs = 1, ps = 1;
    if (fromDevice) {
        caps = GrDeviceGetMetric(nullptr, METRIC_CAPS);
        memory = GrDeviceGetMetric(nullptr, METRIC_VIDEO_MEMORY);
        vs = GrDeviceGetMetric(nullptr, METRIC_VERTEX_SHADER);
        ps = GrDeviceGetMetric(nullptr, METRIC_PIXEL_SHADER);
    } else {
        GrDeviceEnumAdapters(0, 0, 0, nullptr, &caps, &memory);
    }
    // Bytes to the nearest megabyte: 63.5 MB becomes 64. The sum is made in 64 bits so that it
    // cannot overflow near the top of the range.
    const uint32_t mb = (uint32_t)(((uint64_t)memory + 0x80000) >> 20);
    const bool shaders = (caps & CAPS_SHADERS) != 0;
    // True only if both bits are present; one alone is not enough.
    const bool capsAB = (caps & (CAPS_A | CAPS_B)) == (CAPS_A | CAPS_B);
    settings[RECOMMEND_SWITCH] = capsAB && vs >= 2;
    settings[RECOMMEND_POST_PROCESS] = capsAB && mb >= 64 && vs >= 1;
    // From 0 without shader caps or below 32 MB, through 1 and 2, up to 3 for pixel shader 2 or
    // higher. The adapter path, with its version of 1, gets at most 2.
    if (!shaders || mb < 32)
        settings[RECOMMEND_REFLECTIONS] = 0;
    else if (ps < 1)
        settings[RECOMMEND_REFLECTIONS] = 1;
    else
        settings[RECOMMEND_REFLECTIONS] = ps >= 2 ? 3 : 2;
    // Exactly 32 MB still gives 1, though it is enough for reflections above.
    settings[RECOMMEND_SHADOW_QUALITY] = (mb > 32 && ps >= 1) ? 2 : 1;
    if (mb >= 16 && shaders && (vs || ps))
        settings[RECOMMEND_TERRAIN_QUALITY] = (mb > 32 && (caps & CAPS_A)) ? 3 : 2;
    else
        settings[RECOMMEND_TERRAIN_QUALITY] = 1;
    // Goes up as memory goes down: 8 MB or less gives 2, 9 to 16 gives 1, more gives 0.
    settings[RECOMMEND_TEXTURE_LOD] = mb <= 8 ? 2 : mb <= 16 ? 1 : 0;
}

void PrefSetAccountData(uint32_t bytes, const void* data) {
    ASSERT_TEXT(bytes || !data, "bytes || !data");
    ASSERT(data || !bytes);
    PrefDecodeRecord(PREF_LOCATION_ACCT, bytes, data);
    // Installed even if the record left the keys as they were, since the internal setter skips the
    // table then.
    SetKeyRemapTable(s_state.keys);
}

void PrefSetCharacterData(uint32_t bytes, const void* data) {
    ASSERT_TEXT(bytes || !data, "bytes || !data");
    ASSERT(data || !bytes);
    PrefWindowRecord& window = s_state.windows[PREF_WINDOW_CHARACTER];
    // Hides the character window before the new record is read. It is broadcast but not marked, so
    // no write follows from it.
    if (window.flags & PREF_WINDOW_SHOWN) {
        window.flags &= ~PREF_WINDOW_SHOWN;
        BroadcastWindow(PREF_WINDOW_CHARACTER);
    }
    PrefDecodeRecord(PREF_LOCATION_CHAR, bytes, data);
}

void PrefResetAccount() {
    ASSERT_TEXT(s_state.initialized, "s_initialized");
    // The waiting writes go first; otherwise a timer still armed would send the defaults set below
    // over the stored data. The resets do not mark, so nothing is armed again.
    ForgetPendingWrite(PREF_LOCATION_ACCT);
    ForgetPendingWrite(PREF_LOCATION_CHAR);
    ResetAllWindows();
    ResetAccountDefaults();
    ResetCharacterDefaults();
}

void PrefFlushLocal() {
    const uint32_t bit = 1u << PREF_LOCATION_LOCAL;
    // Nothing to do without an unsaved local change, and playback must not write.
    if (!s_state.initialized || !(s_state.dirtyFlags & bit) || IsPlayback())
        return;
    PrefSaveLocal();
    // The write is done, so its timer is stopped too; left armed, it would fire with nothing
    // dirty.
    ForgetPendingWrite(PREF_LOCATION_LOCAL);
}
