// The player's preferences: enum, flag, string and value settings, the
// places and visibility of windows, and the key bindings.
//
// Every preference lives in one of three locations: the account's (kept by
// the auth server), the current character's (kept by the game server) and
// this machine's (the profile in archive file 3). A preference is named by
// its index inside its kind; the tables of every row are in prconst.cpp.
//
// Changes made through the setters below are broadcast to the UI and written
// out by a one-shot event timer of their location: 3 seconds after the
// location's first unsaved change, 30 seconds when only windows changed. A
// later change never moves the write later.
//
// Calls that break a contract (an index out of range, a use before PrefLoad,
// a strict value out of range) are fatal assertions. Records and the local
// file come from outside and never reach an assertion: what cannot be read is
// skipped or ends the decoding, with the defaults left in place.
//
// Threads: PrefLoad runs on the main thread before the event context exists;
// everything else runs on the game thread.
#pragma once

#include <cstdint>

#include "engine/event/event.h"

struct FramePosition;  // engine/frame/frame.h

enum : uint32_t {
    PREF_ENUMS = 8,
    PREF_FLAGS = 93,
    PREF_STRINGS = 3,
    PREF_VALUES = 41,
    PREF_WINDOWS = 102,
    // KEYS (engine/event/event.h): 117 key bindings.

    PREF_LOCATION_ACCT = 0,   // stored with the account on the auth server
    PREF_LOCATION_CHAR = 1,   // stored with the current character on the game server
    PREF_LOCATION_LOCAL = 2,  // stored on this machine in the data archive
    PREF_LOCATION_COUNT = 3,

    PREF_STRING_CHARS = 256,  // a string's slot, terminator included
};

// Preferences other modules name.
enum : uint32_t {
    PREF_ENUM_CHAR_SORT_ORDER = 0,
    PREF_ENUM_MULTI_SAMPLE = 1,
    PREF_ENUM_REFLECTIONS = 2,
    PREF_ENUM_SHADER_QUALITY = 3,
    PREF_ENUM_SHADOW_QUALITY = 4,
    PREF_ENUM_TERRAIN_QUALITY = 5,
    PREF_ENUM_UI_SCALE = 6,
    PREF_ENUM_FPS_LIMIT = 7,

    PREF_FLAG_CHAT_FILTER_STRICT = 2,  // chat filter level 2
    PREF_FLAG_CHAT_FILTER_OFF = 3,     // chat filter level 0
    PREF_FLAG_LANGUAGE_AUDIO_MATCH_TEXT = 19,
    PREF_FLAG_POST_PROCESS = 44,
    PREF_FLAG_WINDOWED = 46,
    PREF_FLAG_SOUND_EAX = 54,
    PREF_FLAG_SOUND_GLOBAL_FOCUS = 55,
    PREF_FLAG_SOUND_HARDWARE_3D = 56,
    PREF_FLAG_VERTICAL_SYNC = 65,
    PREF_FLAG_WARN_ON_URL_LAUNCH_GENERIC = 67,
    PREF_FLAG_WARN_ON_URL_LAUNCH_WIKI = 68,
    PREF_FLAG_SOUND_OPTIMIZE_STEREO = 78,
    PREF_FLAG_WINDOWED_FULLSCREEN = 83,
    PREF_FLAG_NO_LOD = 84,

    PREF_STRING_EMAIL = 0,
    PREF_STRING_SLOT_ORDER = 1,
    PREF_STRING_SECURITY_CHARACTER_NAME = 2,

    PREF_VALUE_AUTO_TOURN_PARTY_SORT = 0,
    PREF_VALUE_DISTRICT_LAST_LANGUAGE = 3,   // the last visited district's language
    PREF_VALUE_DISTRICT_LAST_TERRITORY = 4,  // and its territory
    PREF_VALUE_FULLSCREEN_GAMMA = 8,
    PREF_VALUE_LANGUAGE = 10,
    PREF_VALUE_LANGUAGE_AUDIO = 11,
    PREF_VALUE_LAST_DEVICE = 12,
    PREF_VALUE_REFRESH = 13,
    PREF_VALUE_SCREEN_SIZE_X = 14,
    PREF_VALUE_SCREEN_SIZE_Y = 15,
    PREF_VALUE_SKILL_LIST_FILTER_RARITY = 16,
    PREF_VALUE_SKILL_LIST_SORT_METHOD = 17,
    PREF_VALUE_SKILL_LIST_VIEW_MODE = 18,
    PREF_VALUE_SOUND_QUALITY = 19,
    PREF_VALUE_TERRITORY = 21,
    PREF_VALUE_TEXTURE_LOD = 22,
    PREF_VALUE_TEX_FILTER_MODE = 23,
    PREF_VALUE_VOL_BACKGROUND = 24,
    PREF_VALUE_VOL_DIALOG = 25,
    PREF_VALUE_VOL_EFFECT = 26,
    PREF_VALUE_VOL_MUSIC = 27,
    PREF_VALUE_VOL_UI = 28,
    PREF_VALUE_VOTE = 29,  // the vote dialog's last reason
    PREF_VALUE_WINDOW_POS_X = 30,
    PREF_VALUE_WINDOW_POS_Y = 31,
    PREF_VALUE_WINDOW_SIZE_X = 32,
    PREF_VALUE_WINDOW_SIZE_Y = 33,
    PREF_VALUE_CAMERA_FOV = 36,
    PREF_VALUE_CAMERA_ROTATION_SPEED = 37,
    PREF_VALUE_SCREEN_BORDERLESS = 38,
    PREF_VALUE_VOL_MASTER = 39,
    PREF_VALUE_CLOCK_MODE = 40,

    PREF_WINDOW_CHARACTER = 93,  // the one character window
};

// UI messages broadcast on a change (FrameBroadcastMessage).
enum : uint32_t {
    // Broadcast by the options window when the player picks another chat
    // filter level (after PrefSetChatFilterLevel); param: const uint32_t*
    // level.
    OPTIONS_MSG_CHAT_FILTER = 0x1000013D,
    PREF_MSG_ENUM = 0x1000013E,    // PrefMsgChange {pref, index}
    PREF_MSG_FLAG = 0x1000013F,    // PrefMsgChange {pref, value}
    PREF_MSG_VALUE = 0x10000140,   // PrefMsgChange {pref, client value}
    PREF_MSG_WINDOW = 0x10000141,  // PrefMsgWindow
};

struct PrefMsgChange {
    uint32_t pref;
    uint32_t value;
};
static_assert(sizeof(PrefMsgChange) == 8);

// A window's place and visibility. flags bit 0: shown; bits 1-5: the
// position's anchoring (PrefWindowFromPosition).
struct PrefWindowRecord {
    uint32_t flags;
    float pos1, pos2, pos3, pos4;
};
static_assert(sizeof(PrefWindowRecord) == 20);

enum : uint32_t {
    PREF_WINDOW_SHOWN = 0x1,
};

struct PrefMsgWindow {
    uint32_t pref;
    const PrefWindowRecord* record;  // the stored record
};

// A pair of a value row's mapping table: the client value and the form the
// records store.
struct PrefMapping {
    uint32_t clientValue;
    uint32_t storedValue;
};

// Once per run: sets up the write state, applies every default and reads the
// local file (unless the command line asks "prefresetlocal"). Main thread.
void PrefLoad();

// The enum's value (not its index).
int32_t PrefGetEnum(uint32_t pref);
// Selects the index of value in the row's list (index 0 when the list lacks
// it); a change is stored, marked and broadcast (PREF_MSG_ENUM).
void PrefSetEnum(uint32_t pref, int32_t value);

uint32_t PrefGetFlag(uint32_t pref);
// A change is judged by set (non-zero) against clear; the value is stored as
// given. A change is marked and broadcast (PREF_MSG_FLAG).
void PrefSetFlag(uint32_t pref, uint32_t value);

// The PREF_STRING_CHARS characters of the string.
const wchar_t* PrefGetString(uint32_t pref);
// Stores at most 255 characters when the string differs (case-sensitively or
// not, as the row says) and marks it. No broadcast. Fatal: null string.
void PrefSetString(uint32_t pref, const wchar_t* string);

// The client value.
uint32_t PrefGetValue(uint32_t pref);
// Clamps (a strict row must be given an in-range value: a value out of range
// is logged and fatal), stores and marks a change, and broadcasts
// PREF_MSG_VALUE whether the value changed or not.
void PrefSetValue(uint32_t pref, uint32_t value);

void PrefGetWindow(uint32_t pref, PrefWindowRecord* record);
// 1 when the record equals the current one (the same flags and the positions
// equal once rounded to whole numbers); else stores, marks (30-second delay)
// and broadcasts PREF_MSG_WINDOW, and returns 0.
uint32_t PrefSetWindow(uint32_t pref, const PrefWindowRecord& record);
uint32_t PrefGetWindowShown(uint32_t pref);
// Sets or clears the shown bit; a change is marked and broadcast. Returns the
// shown bit as it was.
uint32_t PrefSetWindowShown(uint32_t pref, uint32_t shown);
bool PrefIsWindowDefault(uint32_t pref);
// The window's default record; a change is marked and broadcast.
void PrefResetWindow(uint32_t pref);
// The current record with its anchoring and position taken from a frame
// position (shown bit kept).
void PrefWindowFromPosition(uint32_t pref, const FramePosition& position, PrefWindowRecord* window);
// The frame position a record describes.
void PrefWindowToPosition(const PrefWindowRecord& record, FramePosition* position);

// The KEYS key bindings; null before PrefLoad.
const uint32_t* PrefGetKeys();
// count must be KEYS. A different table is stored, marked (account) and handed
// to FrameSetKeyRemapTable.
void PrefSetKeys(uint32_t count, const uint32_t* keys);

// 0 to 3: 3 in the account territories 5 and 6 (forced), else 2, 0 or 1 by
// the two chat filter flags.
uint32_t PrefGetChatFilterLevel();
void PrefSetChatFilterLevel(uint32_t level);

// The six recommended settings: 0 an options-dialog switch, 1 PostProcess,
// 2 Reflections, 3 ShadowQuality, 4 TerrainQuality, 5 TextureLod; from the
// default device's metrics (fromDevice) or from adapter 0's description.
void PrefGetRecommendedSettings(uint32_t fromDevice, uint32_t settings[6]);

// Applies the account record the login delivered (after PrefResetAccount),
// without marking anything, then hands the key table to the frame system.
// Fatal: data with no bytes ("bytes || !data"), or bytes with no data.
void PrefSetAccountData(uint32_t bytes, const void* data);
// Hides the character window if shown, then applies the character record.
void PrefSetCharacterData(uint32_t bytes, const void* data);
// Before another account logs in: forgets the account's and the character's
// unsaved changes (their timers killed), then puts every window and the
// account's and the character's preferences back to their defaults.
void PrefResetAccount();

// At quit: writes the local file now when it has unsaved changes (not while
// replaying). The local location is then clean and its timer killed.
void PrefFlushLocal();
