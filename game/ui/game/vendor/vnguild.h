// The guild pages of the vendor window: the faction adjustment page, the
// guild registration page, and the guild cape page with its three pickers
// (colour, pattern with variant, emblem) and the small arrow button they
// share. A picker edits its part of a cape record; the page reads the
// parts back when it previews, compares or sends the whole cape. Game
// thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

// The cape record: the guild client's seven cape words, in this order.
enum : uint32_t {
    VN_CAPE_BACKGROUND = 0,     // packed guild colour
    VN_CAPE_PATTERN_COLOR = 1,  // packed guild colour
    VN_CAPE_EMBLEM_COLOR = 2,   // packed guild colour
    VN_CAPE_PATTERN = 3,        // below VN_CAPE_PATTERNS
    VN_CAPE_VARIANT = 4,        // below VN_CAPE_VARIANTS
    VN_CAPE_EMBLEM = 5,         // below the valid emblem count
    VN_CAPE_FLAGS = 6,          // copied from the guild's current cape
    VN_CAPE_WORDS = 7,
};
constexpr uint32_t VN_CAPE_PATTERNS = 9;
constexpr uint32_t VN_CAPE_VARIANTS = 32;
constexpr uint32_t VN_CAPE_COLORS = 16;  // colour ids and brightness steps

// Brings a cape the server sent into the pickers' ranges: colours above a
// byte, a pattern, variant or emblem out of range become 0 (the flags are
// kept). Returns whether anything changed.
bool VnCapeClamp(uint32_t cape[VN_CAPE_WORDS]);
// Whether every word of a cape fits the cape request (message 54): colours
// and flags in a byte, pattern, variant and emblem within their counts.
bool VnCapeFitsRequest(const uint32_t cape[VN_CAPE_WORDS]);

// The picker protocol: create parameter const uint32_t* cape record or null.
enum : uint32_t {
    VN_PICKER_MSG_RANDOMIZE = 70,  // no notification
    VN_PICKER_MSG_GET = 71,        // param: uint32_t* cape record, the picker's words written
    VN_PICKER_MSG_SET = 72,        // param: const uint32_t* cape record; no notification
};
// The player changed a value.
constexpr uint32_t VN_PICKER_NOTIFY_CHANGED = FRAME_NOTIFY_EX;

// Colour picker children and its pairs (m_colors).
enum : uint32_t {
    VN_COLOR_CHILD_BACKGROUND = 0,  // "BtnBackground"
    VN_COLOR_CHILD_EMBLEM = 1,      // "BtnEmblem", checked at first
    VN_COLOR_CHILD_PATTERN = 2,     // "BtnPattern"
    VN_COLOR_CHILD_BRIGHTNESS = 3,  // "Brightness" slider, 0..15
    VN_COLOR_CHILD_PICK = 4,        // "ColorPick"
    VN_COLOR_PAIRS = 3,             // the pairs are indexed as the buttons' codes
};
// Pattern picker children.
enum : uint32_t {
    VN_PATTERN_CHILD_TEXT = 1,         // "TxtPattern"
    VN_PATTERN_CHILD_LEFT_LARGE = 2,   // "BtnLeftLarge": the pattern before
    VN_PATTERN_CHILD_LEFT = 3,         // "BtnLeft": the variant before
    VN_PATTERN_CHILD_RIGHT = 4,        // "BtnRight": the variant after
    VN_PATTERN_CHILD_RIGHT_LARGE = 5,  // "BtnRightLarge": the pattern after
};
// The pattern stepping of the arrow buttons (one of the codes above) on
// {pattern, variant}, wrapping around both counts.
void VnPatternStep(uint32_t button, uint32_t* pattern, uint32_t* variant);

int VnGuildTabardColorProc(const FrameMsgHdr* hdr, void* param, void* out);
int VnGuildTabardPatternProc(const FrameMsgHdr* hdr, void* param, void* out);

// The arrow button: pushed on UiCtlBtnProc with class flags 1, 0, 2, 4 or 8
// choosing its pair of images (normal, pushed) of art file 111776.
constexpr uint32_t VN_ARROW_ART_FILE = 111776;
// The images {normal, pushed} of a class-flags value; false for others.
bool VnArrowButtonImages(uint32_t classFlags, uint32_t* normal, uint32_t* pushed);
int VnArrowButtonProc(const FrameMsgHdr* hdr, void* param, void* out);

// ---------------------------------------------------------------------------
// Emblem picker: one 64 x 64 cell per valid emblem (code = emblem index) in
// a horizontally scrolling strip of two rows.

enum : uint32_t {
    VN_EMBLEM_CHILD_VIEW = 0,  // "Emblems"
    VN_EMBLEM_CELL_SIZE = 64,
    VN_EMBLEM_LAYOUT_ART_FILE = 61201,
    VN_EMBLEM_TIMER = 0,
};
constexpr float VN_EMBLEM_TIMER_SECONDS = 0.1f;
enum : uint32_t {
    VN_EMBLEM_CELL_MSG_SELECT = 70,  // param: 0 or 1 as a value
    VN_EMBLEM_CELL_MSG_IS_SELECTED = 71,  // out: uint32_t
    VN_EMBLEM_MSG_GET_SELECTION = 73,     // out: uint32_t, the picker's selected emblem
};
constexpr uint32_t VN_EMBLEM_CELL_NOTIFY_CLICK = FRAME_NOTIFY_EX;

// The strip's rows: the first holds count / 2 cells, the second the rest.
// Cell n sits in column *column of row *row.
void VnEmblemCellPlace(uint32_t count, uint32_t n, uint32_t* row, uint32_t* column);

int VnGuildTabardEmblemProc(const FrameMsgHdr* hdr, void* param, void* out);
int VnGuildTabardEmblemCellProc(const FrameMsgHdr* hdr, void* param, void* out);

// ---------------------------------------------------------------------------
// The guild cape page (service 9; create parameter: the offer).

enum : uint32_t {
    VN_TABARD_CHILD_HELP = 0,     // "TxtHelp"
    VN_TABARD_CHILD_DOLL = 1,     // "Doll"
    VN_TABARD_CHILD_COLOR = 2,    // "ColorPicker"
    VN_TABARD_CHILD_EMBLEM = 3,   // "EmblemPicker"
    VN_TABARD_CHILD_PATTERN = 4,  // "PatternPicker"
    VN_TABARD_CHILD_ZOOM = 5,     // "BtnZoom"
    VN_TABARD_CHILD_ACCEPT = 6,   // "BtnAccept"
    VN_TABARD_CHILD_RANDOM = 7,   // "BtnRandom"
    VN_TABARD_CHILD_CANCEL = 8,   // "BtnCancel"
    VN_TABARD_CHILD_GOLD = 9,     // "Gold"
};
enum : uint32_t {
    VN_TABARD_MODE_NONE = 0,
    VN_TABARD_MODE_EMPTY = 1,  // the player has no guild
    VN_TABARD_MODE_FULL = 2,   // the cape editor
};
// The guild rank that may change the cape (the leader).
constexpr uint32_t VN_TABARD_RANK_LEADER = 5;
// The doll's framings.
enum : uint32_t {
    VN_TABARD_VIEW_WHOLE = 1,
    VN_TABARD_VIEW_CLOSE = 6,
};
enum : uint32_t {
    VN_TABARD_MSG_GET_MODE = 80,  // out: uint32_t
    VN_TABARD_MSG_GET_CAPE = 81,  // param: uint32_t* cape record; the page's record copied
};

int VnGuildTabardProc(const FrameMsgHdr* hdr, void* param, void* out);

// ---------------------------------------------------------------------------
// The guild registration page (service 8; create parameter: the offer) and
// its name and tag form.

enum : uint32_t {
    VN_REGISTER_CHILD_REGISTER = 0,  // the register button (text 35)
    VN_REGISTER_CHILD_EXIT = 1,
    VN_REGISTER_CHILD_FORM = 2,      // scroll view of VnGuildNameFormProc
    VN_REGISTER_CHILD_HELP = 3,      // member: text 1032 with the guild's name
    VN_REGISTER_CHILD_GOLD = 4,      // the fee
    VN_REGISTER_CHILD_ERROR = 5,
};
enum : uint32_t {
    VN_REGISTER_MODE_UNINITIALIZED = 0,
    VN_REGISTER_MODE_MEMBER = 1,
    VN_REGISTER_MODE_REGISTER = 2,
};
enum : uint32_t {
    VN_REGISTER_MSG_GET_MODE = 80,  // out: uint32_t
};
// The form's children and messages.
enum : uint32_t {
    VN_NAME_FORM_CHILD_NAME = 0,
    VN_NAME_FORM_CHILD_TAG = 1,
    VN_NAME_FORM_CHILD_NAME_LABEL = 2,
    VN_NAME_FORM_CHILD_TAG_LABEL = 3,
    VN_NAME_FORM_MSG_GET_NAME = 70,  // param: length as a value; out: wchar_t buffer
    VN_NAME_FORM_MSG_GET_TAG = 71,   // param: length as a value; out: wchar_t buffer
    VN_NAME_FORM_MSG_IS_VALID = 72,  // out: uint32_t, both entries valid
};
// Buffers the page reads the entries into (terminator included).
constexpr uint32_t VN_REGISTER_NAME_CHARS = 32;
constexpr uint32_t VN_REGISTER_TAG_CHARS = 5;
// The server's error that names the guild name.
constexpr uint32_t VN_REGISTER_ERROR_NAME = 14;

int VnGuildRegisterProc(const FrameMsgHdr* hdr, void* param, void* out);
int VnGuildNameFormProc(const FrameMsgHdr* hdr, void* param, void* out);

// ---------------------------------------------------------------------------
// The guild faction adjustment page (service 6; create parameter: the
// offer, whose first tail word is the faction, 0 or 1) and its confirmation
// panel, in which the player types the character's own name.

enum : uint32_t {
    VN_FACTION_CHILD_STATUS = 0,
    VN_FACTION_CHILD_HEADING = 1,
    VN_FACTION_CHILD_ADJUST = 2,
    VN_FACTION_CHILD_EXIT = 3,
    VN_FACTION_CHILD_PANEL = 4,
    VN_FACTION_CHILD_ERROR = 5,
    VN_FACTION_PANEL_CHILD_HEADING = 0,
    VN_FACTION_PANEL_CHILD_INSTRUCTION = 1,
    VN_FACTION_PANEL_CHILD_ENTRY = 2,
};
constexpr uint32_t VN_FACTIONS = 2;
constexpr uint32_t VN_FACTION_NONE = 4;  // an allegiance to neither faction
constexpr uint32_t VN_FACTION_POINTS = 5000;
constexpr uint32_t VN_FACTION_POINTS_HALF = 2500;
constexpr uint32_t VN_FACTION_NAME_CHARS = 20;
// The descriptor's words: stats, texts.
enum : uint32_t {
    VN_FACTION_WORD_STAT = 0,
    VN_FACTION_WORD_STAT2 = 1,
    VN_FACTION_WORD_OTHER_STAT = 2,
    VN_FACTION_WORD_HEADING = 3,
    VN_FACTION_WORD_READY = 4,
    VN_FACTION_WORD_OTHER_ALLEGIANCE = 5,
    VN_FACTION_WORD_FEW = 6,
    VN_FACTION_WORD_OTHER_GUILD = 7,
    VN_FACTION_WORD_ALMOST = 8,
    VN_FACTION_WORD_NO_GUILD = 9,
    VN_FACTION_WORD_CONFIRM_HEADING = 10,
    VN_FACTION_WORD_INSTRUCTION = 11,
    VN_FACTION_WORDS = 12,
};
uint32_t VnFactionDescWord(uint32_t faction, uint32_t word);
// The status word (4..9) for the player's standing toward a faction.
uint32_t VnFactionStatusWord(uint32_t faction, bool inGuild, uint32_t allegiance, uint32_t guildFaction,
                             uint32_t points);
enum : uint32_t {
    VN_FACTION_MSG_GET_STATUS = 80,  // out: uint32_t, the status word shown
    VN_FACTION_MSG_GET_FLAGS = 81,   // out: uint32_t, bit 0 name matches, bit 1 issued
};
int VnGuildAdjustFactionProc(const FrameMsgHdr* hdr, void* param, void* out);
int VnGuildFactionConfirmProc(const FrameMsgHdr* hdr, void* param, void* out);
