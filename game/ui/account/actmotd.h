// The message-of-the-day panel of the login screen: collapsible
// announcements from the auth server's message-of-the-day file (archive file
// 10), filtered by the UI language and the auth territory, the seasonal
// announcements of a fixed calendar and the current entries of the two
// weekly rotations. The file is outside input: an unknown flag token skips
// its section (logged), and its links open only through UiOpenUrlW. Game
// thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

constexpr uint32_t ACT_MOTD_FILE_ID = 10;
constexpr uint32_t ACT_MOTD_TEXT_LITERAL = 100298;  // "no text": the literal is shown
constexpr float ACT_MOTD_ITEM_WIDTH = 310.0f;
constexpr uint32_t ACT_MOTD_CALENDAR_ENTRIES = 14;

// Children of the panel and of an announcement item.
enum : uint32_t {
    ACT_MOTD_CHILD_ANNOUNCE = 0,
    ACT_MOTD_CHILD_LIST = 1,
    ACT_MOTD_ITEM_CHILD_BUTTON = 0,
    ACT_MOTD_ITEM_CHILD_HEADER = 1,
    ACT_MOTD_ITEM_CHILD_BODY = 2,
};

// The create parameter of an announcement item.
struct ActMotdAnnouncement {
    const wchar_t* header;  // literals, used when the text id is 100298
    const wchar_t* body;
    uint32_t headerTextId;
    uint32_t bodyTextId;
    uint32_t opened;        // opened at the start
};

// The flag bits of a section's "exact" or "partial" tokens (blanks or tabs
// apart; a double-quoted token may hold blanks). False when a token is not
// in the table: *badToken (may be null) then points into `token` (the
// caller's buffer of tokenChars) holding it.
bool ActMotdParseFlags(const wchar_t* text, uint32_t* bits, wchar_t* token, unsigned tokenChars);
// The player's mask: the location bit of the territory (-1 counts as 0;
// above 15 none) and the language bit.
uint32_t ActMotdMask(int32_t territory, uint32_t language);
// Whether a section with these flags shows for the mask.
bool ActMotdSectionShown(uint32_t exact, uint32_t partial, uint32_t mask);

// The calendar entries active at a FILETIME (UTC), in table order; returns
// their count (at most ACT_MOTD_CALENDAR_ENTRIES).
uint32_t ActMotdCalendarActive(uint64_t fileTime, uint32_t entries[ACT_MOTD_CALENDAR_ENTRIES]);
// An entry's header and body text ids.
void ActMotdCalendarTexts(uint32_t entry, uint32_t* headerTextId, uint32_t* bodyTextId);
// The texts of rotation A's or B's value: false when the value has none.
bool ActMotdRotationATexts(uint32_t value, uint32_t* headerTextId, uint32_t* bodyTextId);
bool ActMotdRotationBTexts(uint32_t value, uint32_t* headerTextId, uint32_t* bodyTextId);

// An item's places (frame coordinates) for the measured header and body.
struct ActMotdItemPlaces {
    FramePoint header;
    FramePoint body;
    FramePoint button;
    FrameSize size;
};
ActMotdItemPlaces ActMotdItemLayout(bool opened, FrameSize header, FrameSize body);

// A link of a body: its target text, or its shown text when the target is
// empty, opened through UiOpenUrlW (which launches only http and https).
void ActMotdOpenLink(const wchar_t* target, const wchar_t* shown);

int ActMotdProc(const FrameMsgHdr* hdr, void* param, void* out);
int ActMotdItemProc(const FrameMsgHdr* hdr, void* param, void* out);

// Fills the panel again (what the language and auth events do).
void ActMotdFill(uint32_t panel);

// Seams for the tests: the auth territory (-1 while none), the current
// FILETIME and the rotations' values (null slots: the system's own).
struct ActMotdTestHooks {
    int32_t (*authTerritory)();
    uint64_t (*fileTime)();
    uint32_t (*rotationA)();
    uint32_t (*rotationB)();
};
void ActMotdSetTestHooks(const ActMotdTestHooks* hooks);
