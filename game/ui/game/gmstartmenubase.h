// The start menu's items: their labels, keys, window preferences and the
// rules that offer and enable them in the current map, and the desktop
// icons' stored places.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"
#include "engine/text/text.h"

enum : uint32_t {
    START_MENU_ITEMS = 17,
    START_MENU_NO_ITEM = 17,
    START_MENU_NO_KEY = 117,  // KEYS: no key bound
};

// What the item rules look at, gathered from the mission, party and
// character clients (StartMenuWorldNow) or set by a test.
struct StartMenuWorld {
    bool developer;
    bool gameMaster;
    bool observer;
    bool restricted;     // MissionCliIsRestrictedMap
    bool inParty;        // PartyCliGetPlayerPartyId non-zero
    bool scoreState;     // CharCliScoreGetState non-zero
    uint32_t mapKind;    // MISSION_CLI_MAP_OUTPOST, _GAME or _NONE
    uint32_t mapFlags;
    uint32_t mapType;
};

StartMenuWorld StartMenuWorldNow();
bool StartMenuRulesAvailable(uint32_t item, const StartMenuWorld& world);
bool StartMenuRulesEnabled(uint32_t item, const StartMenuWorld& world);
bool StartMenuRulesUsable(uint32_t item, const StartMenuWorld& world);

// All assert item < START_MENU_ITEMS.
uint32_t StartMenuItemGetWindowPref(uint32_t item);
// The item's label text id (item 2 has another on a restricted map).
uint32_t StartMenuItemGetLabelId(uint32_t item, bool restricted);
const CodedString* StartMenuItemGetLabel(uint32_t item);
// The icon's number in the icon art (four cells per icon).
uint32_t StartMenuItemGetIcon(uint32_t item);
bool StartMenuItemIsAvailable(uint32_t item);
bool StartMenuItemIsEnabled(uint32_t item);
bool StartMenuItemIsUsable(uint32_t item);
// The item's key action and the first key bound to it, START_MENU_NO_KEY
// when none is.
void StartMenuItemGetKey(uint32_t item, uint32_t* action, uint32_t* key);
// The *index-th item whose key action is action (*index then advanced);
// START_MENU_NO_ITEM when none is left.
uint32_t StartMenuItemFromAction(uint32_t action, uint32_t* index);
// The item's desktop icon is not hidden (stored flag 2).
bool StartMenuItemHasIcon(uint32_t item);

// Stored desktop-icon flags (the item's window preference).
enum : uint32_t {
    START_MENU_ICON_PLACED = 0x1,
    START_MENU_ICON_HIDDEN = 0x2,
    START_MENU_ICON_LEFT = 0x4,
    START_MENU_ICON_BOTTOM = 0x8,
    START_MENU_ICON_RIGHT = 0x10,
    START_MENU_ICON_TOP = 0x20,
};

// The FRAME_POS_ edges a drop point in the parent's client area anchors to:
// per axis the nearer parent edge, or neither when the centre line is
// nearer than both.
uint32_t StartMenuIconAnchor(FramePoint drop, FrameSize parent);
// Stores the desktop icon's frame position in the item's window preference:
// flags 1 and the anchoring, the coordinates in the preference's order.
void StartMenuIconStore(uint32_t item, const FramePosition& position);
// The frame position the stored record gives (FRAME_POS_FORM when hidden).
void StartMenuIconStored(uint32_t item, FramePosition* position);
// Destroys the parent's child with that code (none is no error) and stores
// the item's icon as hidden: flags 3, zero coordinates.
void StartMenuIconRemove(uint32_t parentFrameId, uint32_t childCode, uint32_t item);

// ---------------------------------------------------------------------------
// The popup of the start-menu bar.

enum : uint32_t {
    START_MENU_POPUP_ENTRIES = START_MENU_ITEMS + 3,
    // A separator in the popup's entries: this plus 0..2 (child codes -16,
    // -15 and -14).
    START_MENU_SEPARATOR = 0x100,
    START_MENU_POPUP_MIN_WIDTH = 180,
};

// The popup's entries top to bottom: the available items in the menu's
// order with the three separators between the four groups. Returns the
// count (at most START_MENU_POPUP_ENTRIES).
uint32_t StartMenuPopupEntries(const StartMenuWorld& world, uint32_t entries[START_MENU_POPUP_ENTRIES]);
// The separator's child code (-16, -15, -14 for separators 0..2).
int32_t StartMenuSeparatorCode(uint32_t entry);

struct StartMenuPopupPlacement {
    FrameRect rect;      // screen coordinates, y up
    FrameInsets insets;  // mirrored with the placement
    bool down;           // opens downward (the art flipped top-bottom when not)
    bool fromLeft;       // left edges aligned (the art flipped left-right when not)
};

// Where the popup of the given size goes for the bar's screen rectangle:
// down (overlapping the bar by 15) when the bar's centre is in the upper
// half of the screen, else up; its left edge on the bar's when the bar's
// centre is in the left half, else its right edge on the bar's.
StartMenuPopupPlacement StartMenuPopupPlace(FrameRect bar, FrameSize screen, FrameSize popup);
// The popup's width for its widest item.
float StartMenuPopupWidth(float widestItem);

// Whether the pointer has moved far enough from the press to be a drag:
// 4 pixels for the bar and the popup items, 8 for desktop icons.
bool StartMenuIsDrag(FramePoint press, FramePoint now, float pixels);
