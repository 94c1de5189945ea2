// The inventory windows: the item slot that every one of them is built of,
// the bag view, the equipment panel with its visibility controls, and the
// Inventory window with its bag bar and trash. They keep no copy of the
// item client's state: every change comes back as its UI messages, and
// every request goes out through the item and character clients or as a
// UI message to the game view. Game thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

// ---------------------------------------------------------------------------
// UI messages of the inventory windows (FrameBroadcastMessage; payloads are
// pointers to 32-bit words).
enum : uint32_t {
    // {dye item id, target item id}: a dye dropped on an item that has an
    // equip slot; the dye window lets the player dye it there.
    UI_MSG_ITEM_DYE_REQUEST = 0x10000190,
    // out: the agent the equipment panel shows (preset by the asker).
    UI_MSG_INV_SELECTED_AGENT = 0x1000019C,
    // {item id, agent id}: equip the item on that agent.
    UI_MSG_ITEM_EQUIP_REQUEST = 0x1000019D,
    // {item id, bag slot, slot (255: any), split}: move the item there.
    UI_MSG_INV_MOVE_ITEM = 0x1000019E,
    // {unused, kind, target item id, component item id}: apply an upgrade
    // component; kind 0..3 by the component's flags.
    UI_MSG_ITEM_APPLY_UPGRADE = 0x100001A1,
    // {target item id, kit item id}: a salvage starts on the target.
    UI_MSG_SALVAGE_TARGET = 0x10000100,
};

// ---------------------------------------------------------------------------
// The item slot (InvSlotProc). The item image control is its base class:
// it draws the item and takes the image messages 70..76.

// Slot flags (INV_SLOT_MSG_SET_FLAGS).
enum : uint32_t {
    INV_SLOT_FLAG_ACCEPT_EMPTY_BAG = 0x1,  // takes a dragged bag item whose bag is empty
    INV_SLOT_FLAG_ACCEPT_FULL_BAG = 0x2,   // takes a dragged bag item whose bag holds items
    INV_SLOT_FLAG_ACCEPT_ITEM = 0x4,       // takes dropped items
    INV_SLOT_FLAG_HIDDEN_EQUIP = 0x8,      // the equipped item is not shown on the character
    INV_SLOT_FLAG_EQUIP_SET = 0x20,        // the item belongs to an equipment set
    INV_SLOT_FLAG_IMAGE_80 = 0x40,         // image flag 0x80
    INV_SLOT_FLAG_WEAPON = 0x80,           // a weapon-hand equipment slot
    INV_SLOT_FLAG_LOCKED = 0x100,          // never dragged; equippable drops refused
    INV_SLOT_FLAG_NO_EQUIPPED = 0x200,     // an occupied slot refuses equipped items
    INV_SLOT_FLAG_IMAGE_800 = 0x400,       // image flag 0x800
    INV_SLOT_FLAG_IMAGE_20 = 0x800,        // image flag 0x20
    INV_SLOT_FLAG_DRAGGING = 0x1000,       // the item is being dragged from here
};

// Drag kinds of the inventory (the drag type of FrameDragBegin); the data is
// the item id, {item id, page} for a book page.
enum : uint32_t {
    INV_DRAG_BOOK_PAGE = 1,
    INV_DRAG_GOLD_STORED = 4,
    INV_DRAG_ITEM = 5,
    INV_DRAG_BAG = 6,
    INV_DRAG_UPGRADE = 11,
    INV_DRAG_DYE = 12,
    INV_DRAG_KIT = 13,
    INV_DRAG_SALVAGE = 14,
    INV_DRAG_TYPE_21 = 15,
};

// Drop states the slot answers with (0: refused).
enum : uint32_t {
    INV_DROP_UPGRADE = 2,
    INV_DROP_MOVE = 3,
    INV_DROP_TRASH = 4,
    INV_DROP_GOLD = 5,
    INV_DROP_EQUIP = 6,
    INV_DROP_DYE = 7,
    INV_DROP_PLACED_BAG = 8,
    INV_DROP_SALVAGE_COMPONENT = 11,
    INV_DROP_SALVAGE_MATERIALS = 12,
    INV_DROP_USE_KIT = 13,
};

// Program messages of the slot.
enum : uint32_t {
    INV_SLOT_MSG_TOOL_DRAG = 77,      // param: const InvSlotToolDrag*
    INV_SLOT_MSG_SET_BACKGROUND = 78, // param: background cell (15: none)
    INV_SLOT_MSG_SET_EQUIP_MASK = 79, // param: equip mask
    INV_SLOT_MSG_SET_FLAGS = 80,      // param: INV_SLOT_FLAG_*
    INV_SLOT_MSG_SET_KEY = 81,        // param: key index (0: none)
    INV_SLOT_MSG_SET_ITEM = 82,       // param: item id (0: empty)
    INV_SLOT_MSG_SET_HIGHLIGHT = 83,  // param: 0 or 1
};

struct InvSlotToolDrag {
    uint32_t kind;            // INV_DRAG_UPGRADE .. INV_DRAG_TYPE_21
    HGrTexture overlay;       // shown over the cursor, or null; the slot keeps its own reference
};

// Notifications of the slot to its owner.
enum : uint32_t {
    INV_SLOT_NOTIFY_BOOK_PAGE = 6,     // param: the drag data {item id, page}
    INV_SLOT_NOTIFY_CLICK = 7,         // param: const FramePoint* (owner's coordinates)
    INV_SLOT_NOTIFY_DOUBLE_CLICK = 8,  // param: const FramePoint*
    INV_SLOT_NOTIFY_HOVER = 9,         // param: the slot's item id
    INV_SLOT_NOTIFY_MOVE = 10,         // param: const InvSlotMove*
    INV_SLOT_NOTIFY_EQUIP = 11,        // param: item id
    INV_SLOT_NOTIFY_DRAG_END = 12,
};

struct InvSlotMove {
    uint32_t itemId;
    uint32_t split;  // non-zero: the split modifier was held
};

constexpr uint32_t INV_SLOT_BACKGROUND_NONE = 15;
constexpr uint32_t INV_SLOT_BACKGROUND_OPEN_BAG = 13;
constexpr uint32_t INV_SLOT_BACKGROUND_OCCUPIED = 16;

int InvSlotProc(const FrameMsgHdr* hdr, void* param, void* out);

// ---------------------------------------------------------------------------
// The bag view (InvBagProc; create parameter: the bag slot as a value).

enum : uint32_t {
    INV_BAG_STYLE_NO_CONTROL = 0x1000,   // no standard control class
    INV_BAG_STYLE_FIT_WIDTH = 0x2000,    // columns follow the width (at least 5)
    INV_BAG_STYLE_AGGREGATE = 0x4000,    // continues the row of the bags before it
};

enum : uint32_t {
    INV_BAG_MSG_MOVE_HERE = 70,  // param: const InvSlotMove*
};

enum : uint32_t {
    INV_BAG_NOTIFY_DRAG_END = 6,
    INV_BAG_NOTIFY_RESIZED = 7,
};

// Slot i of the bag is child i + INV_BAG_CHILD_FIRST_SLOT.
constexpr uint32_t INV_BAG_CHILD_FIRST_SLOT = 2;

int InvBagProc(const FrameMsgHdr* hdr, void* param, void* out);

// ---------------------------------------------------------------------------
// The equipment panel (InvEquipmentProc) and its visibility controls
// (InvVisibilityProc; create parameter: the part 0..3 as a value).

enum : uint32_t {
    INV_EQUIP_MSG_SET_AGENT = 70,  // param: agent id
};

enum : uint32_t {
    INV_EQUIP_NOTIFY_EQUIP_SETS = 6,
    INV_EQUIP_NOTIFY_PVP_ITEM = 7,
};

enum : uint32_t {
    INV_EQUIP_CHILD_BACKGROUND = 0,
    INV_EQUIP_CHILD_EQUIP_SETS = 1,
    INV_EQUIP_CHILD_DOLL = 2,
    INV_EQUIP_CHILD_FIRST_SLOT = 3,  // equipment slot s is child s + 3
    INV_EQUIP_CHILD_GOLD = 13,
    INV_EQUIP_CHILD_PVP_ITEM = 14,
    INV_EQUIP_CHILD_CAPE = 15,
    INV_EQUIP_CHILD_SAVE_LOAD = 16,
    INV_EQUIP_CHILD_VIS_FIRST = 17,  // part p is child p + 17
};

constexpr uint32_t INV_VISIBILITY_PARTS = 4;
enum : uint32_t {
    INV_VIS_MSG_GET_STATE = 70,  // out: uint32_t, the state shown (7: none)
};

int InvEquipmentProc(const FrameMsgHdr* hdr, void* param, void* out);
int InvVisibilityProc(const FrameMsgHdr* hdr, void* param, void* out);

// ---------------------------------------------------------------------------
// The Inventory window (InventoryProc), its bag bar (InvBagsProc) and the
// trash (InvTrashProc).

enum : uint32_t {
    INV_CHILD_BAG_BAR = 6,
    INV_CHILD_EQUIPMENT = 7,
    INV_CHILD_SEPARATOR = 8,
    INV_CHILD_ROSTER = 9,
};

enum : uint32_t {
    INV_MSG_OPEN_EQUIPMENT_PACK = 70,
    INV_MSG_RESTORE_BAG = 71,
    INV_MSG_OPEN_BAG = 72,    // param: bag slot
    INV_MSG_TOGGLE_BAG = 73,  // param: bag slot
};

// Notifications of the window to the game view.
enum : uint32_t {
    INV_NOTIFY_BAG_OPENED = 6,  // param: bag slot
    INV_NOTIFY_BAG_ACTION = 7,
    INV_NOTIFY_ASK_OPEN = 8,    // out: uint32_t, non-zero keeps the window from opening the bag
    INV_NOTIFY_EQUIP_SETS = 9,
    INV_NOTIFY_PVP_ITEM = 10,
};

// The key actions that open bag slots 0..3.
constexpr uint32_t INV_KEY_ACTION_BAG_FIRST = 178;
constexpr uint32_t INV_BAR_SLOTS = 5;
constexpr uint32_t INV_BAR_CHILD_TRASH = 5;
// Value preference: the remembered bag slot plus one (0 none).
constexpr uint32_t INV_PREF_VALUE_BAG = 9;

enum : uint32_t {
    INV_BAGS_MSG_SET_OPEN = 70,  // param: the open bag slot or 21
};

enum : uint32_t {
    INV_BAGS_NOTIFY_CLICK = 6,  // param: bag slot
    INV_BAGS_NOTIFY_HOVER = 7,  // param: bag slot
};

int InventoryProc(const FrameMsgHdr* hdr, void* param, void* out);
int InvBagsProc(const FrameMsgHdr* hdr, void* param, void* out);
int InvTrashProc(const FrameMsgHdr* hdr, void* param, void* out);

// ---------------------------------------------------------------------------
// The upgrade window (InvUpgradeProc; create parameter: InvUpgradeOffer*).

// What the game view remembers of UI_MSG_ITEM_APPLY_UPGRADE and the
// server's answer.
struct InvUpgradeOffer {
    uint32_t target;     // the item upgraded
    uint32_t kind;       // 0..3
    uint32_t preview;    // the item as it would be
    uint32_t component;  // the component applied
};

enum : uint32_t {
    INV_UPGRADE_CHILD_CANCEL = 0,
    INV_UPGRADE_CHILD_APPLY = 1,
    INV_UPGRADE_CHILD_PROMPT = 2,
    INV_UPGRADE_CHILD_DESC = 3,
    INV_UPGRADE_CHILD_IMAGE = 4,
    INV_UPGRADE_CHILD_NAME = 5,
};

int InvUpgradeProc(const FrameMsgHdr* hdr, void* param, void* out);

// ---------------------------------------------------------------------------
// The auxiliary bag window (InvAuxiliaryProc) and the equipment-set window
// (InvEquipSetProc).

enum : uint32_t {
    INV_AUX_CHILD_ACCEPT_ALL = 0,
    INV_AUX_CHILD_FIRST_SLOT = 1,  // slot index i is child i + 1
};

enum : uint32_t {
    INV_EQUIP_SET_CHILD_TEXT = 0,
    INV_EQUIP_SET_CHILD_FIRST_CHECK = 1,  // the box of key F<n> is child n
};
constexpr uint32_t INV_EQUIP_SETS = 4;
// Flag preferences 13..16: the keys F1..F4 of the equipment sets.
constexpr uint32_t INV_PREF_FLAG_EQUIP_SET_FIRST = 13;

int InvAuxiliaryProc(const FrameMsgHdr* hdr, void* param, void* out);
int InvEquipSetProc(const FrameMsgHdr* hdr, void* param, void* out);

// The all-bags window (InvAggregateProc): the bags of bag slots 0..3; flag
// preference 87 makes them one continuous grid.
int InvAggregateProc(const FrameMsgHdr* hdr, void* param, void* out);

// ---------------------------------------------------------------------------
// The salvage window (SalvageProc; create parameter: SalvageOffer*) and its
// list entries (SalvageOptionProc; create parameter: uint32_t* item id, 0
// for the materials).

constexpr uint32_t SALVAGE_OPTIONS = 3;
constexpr uint32_t SALVAGE_MATERIALS = 3;  // the selection of the materials

// The offer as the game view builds it from the server's answer and the
// remembered salvage target.
struct SalvageOffer {
    uint32_t salvaged;
    uint32_t options[SALVAGE_OPTIONS];  // component item ids, 0 none
    uint32_t target;
    uint32_t kit;
};

enum : uint32_t {
    SALVAGE_CHILD_CONFIRM = 0,
    SALVAGE_CHILD_CANCEL = 1,
    SALVAGE_CHILD_SALVAGE = 2,
    SALVAGE_CHILD_EXPLANATION = 3,
    SALVAGE_CHILD_PROMPT = 4,
    SALVAGE_CHILD_LIST = 5,
};

// The chance in percent of a component: 50 less 3 per rank of titles 45 and
// 46, never below 0; 0 with a kit of tool kind 6.
uint32_t SalvagePercent(uint32_t kit);

int SalvageProc(const FrameMsgHdr* hdr, void* param, void* out);
int SalvageOptionProc(const FrameMsgHdr* hdr, void* param, void* out);

// ---------------------------------------------------------------------------
// The account storage window (InvAccountProc; create parameter: the
// InvAccountShow record), its page control (InvAccountPagesProc) and tabs
// (InvAccountTabProc), the material page (InvElementBagProc; create
// parameter: the bag slot as a value) and its element cells
// (InvElementSlotProc; create parameter: the element as a value).

// UI message of the game view: {unused, material page flag, extra page flag}.
constexpr uint32_t UI_MSG_INV_ACCOUNT_SHOW = 0x10000040;

struct InvAccountShow {
    uint32_t unused;
    uint32_t materialPage;  // non-zero: the material page is shown
    uint32_t extraPage;     // 0 or 1: one more unlocked page
};

enum : uint32_t {
    INV_ACCOUNT_CHILD_PAGES = 0,
    INV_ACCOUNT_CHILD_GOLD = 1,
    INV_ACCOUNT_CHILD_DEPOSIT = 2,
    INV_ACCOUNT_CHILD_WITHDRAW = 3,
    INV_ACCOUNT_CHILD_DEPOSIT_DIALOG = 4,
    INV_ACCOUNT_CHILD_WITHDRAW_DIALOG = 5,
};

constexpr uint32_t INV_ACCOUNT_PAGES = 14;           // storage pages, bag slots 7..20
constexpr uint32_t INV_ACCOUNT_BAG_SLOT_FIRST = 7;
constexpr uint32_t INV_ACCOUNT_PAGE_MATERIAL = 14;   // the material page's code
constexpr uint32_t INV_ACCOUNT_BAG_SLOT_MATERIAL = 5;
// Value preference: the selected page.
constexpr uint32_t INV_PREF_VALUE_ACCOUNT_PAGE = 20;
// The account feature whose units unlock storage pages.
constexpr uint32_t INV_ACCOUNT_FEATURE_PAGES = 100;

// Notifications of the storage tabs to the page control.
enum : uint32_t {
    INV_ACCOUNT_TAB_NOTIFY_DROP = 9,         // param: const InvSlotMove*
    INV_ACCOUNT_TAB_NOTIFY_PAGE_CODE = 18,   // out: int32_t
    INV_ACCOUNT_TAB_NOTIFY_EXTRA = 36,       // out: uint32_t
};

// Unlocked pages: min(chapters beyond the first + 1, 4) + min(feature units,
// 9) + the extra page.
uint32_t InvAccountUnlockedPages(uint32_t chapterMask, uint32_t featureUnits, uint32_t extraPage);
// The icon (cell of the tab art) and the tool tip text of tab `code`.
struct InvAccountTabLook {
    uint32_t icon;
    uint32_t tip;
};
InvAccountTabLook InvAccountTabLookOf(uint32_t code, uint32_t unlocked, uint32_t extraPage);

int InvAccountProc(const FrameMsgHdr* hdr, void* param, void* out);
int InvAccountPagesProc(const FrameMsgHdr* hdr, void* param, void* out);
int InvAccountTabProc(const FrameMsgHdr* hdr, void* param, void* out);

// The material page: element e's cell is child (cell position + 1).
enum : uint32_t {
    INV_ELEMENT_MSG_MOVE_HERE = 70,  // param: const InvSlotMove*
};
enum : uint32_t {
    INV_ELEMENT_NOTIFY_DRAG_END = 6,
};
enum : uint32_t {
    INV_ELEMENT_SLOT_MSG_HIGHLIGHT = 71,  // param: 0 or 1
    INV_ELEMENT_SLOT_MSG_SET_ITEM = 72,   // param: item id (0: empty)
    INV_ELEMENT_SLOT_MSG_GET_STATE = 73,  // out: InvElementSlotState
};
enum : uint32_t {
    INV_ELEMENT_SLOT_NOTIFY_CLICK = 6,     // param: const FramePoint* (owner's coordinates)
    INV_ELEMENT_SLOT_NOTIFY_DRAG_END = 9,
};
constexpr uint32_t INV_ELEMENT_SLOT_CHILD_COUNT = 1;
// Which of the three image lists a cell draws with.
enum : uint32_t {
    INV_ELEMENT_LOOK_BRIGHT = 0,
    INV_ELEMENT_LOOK_PLAIN = 1,
    INV_ELEMENT_LOOK_DIM = 2,
};
struct InvElementSlotState {
    uint32_t element;
    uint32_t itemId;
    uint32_t quantity;
    uint32_t look;   // INV_ELEMENT_LOOK_*
    uint32_t color;  // of the count text
};
// The cell position of an element (ITEM_ELEMENTS: it has no cell).
uint32_t InvElementCellOf(uint32_t element);

int InvElementBagProc(const FrameMsgHdr* hdr, void* param, void* out);
int InvElementSlotProc(const FrameMsgHdr* hdr, void* param, void* out);
