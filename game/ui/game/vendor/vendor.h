// The vendor window: an NPC's service offers, each a tab page of one
// floating window (VendorProc), with the pieces every service page shares:
// the item rows (VnItemProc), the quantity control (VnQuantityProc), the
// player's inventory panel with its bag selector (VnPlayerInventoryProc),
// the texts of a failed transaction and of a cost line, and the merchant's
// buy and sell pages (VnBuyProc, VnSellProc).
//
// Pages send their requests through the character client and follow its
// answers (CHAR_MSG_DIALOG_NOTICE, CHAR_MSG_DIALOG_CLOSE): a page keeps one
// request out at a time, and a result of another service or one that comes
// while no request is out changes nothing. Values the server sent (offer
// words, item ids, item values) never reach an assertion: what cannot be
// shown or traded is logged and left out. Game thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"
#include "engine/text/text.h"
#include "game/char/charsrv.h"

// The offer record: the character client's dialog message, posted as
// CHAR_MSG_DIALOG. word[0] is the offer's word 4 (the first tail word). The
// record lives only while the message is broadcast: a page copies what it
// keeps while it is created.
using VendorTabDesc = CharMsgDialog;

// Service kinds (CHAR_TRANSACTION_*): every kind below has a row of the
// page table; kind 7 has no page.
enum : uint32_t {
    VENDOR_SERVICE_NONE = 7,
    VENDOR_SERVICE_UNLOCK_HERO = 14,
    VENDOR_SERVICES = 17,
};

// The window's child: the tab page control.
constexpr uint32_t VENDOR_CHILD_PAGES = 0;

enum : uint32_t {
    // To the window, param: const VendorTabDesc*: adds the offer's page.
    // To a page, no param: the page refresh (a tab switch).
    VENDOR_MSG_ADD_PAGE = FRAME_MSG_EX,
    VENDOR_MSG_REFRESH = FRAME_MSG_EX,
};

// A page asks its window to close (param 0).
constexpr uint32_t VENDOR_NOTIFY_CLOSE = FRAME_NOTIFY_EX;

// The floating windows of the vendor: code 72 "Vendor" holds every service
// but the faction adjustment, which goes to code 73 "NPCInteract". Code 43
// is the NPC conversation, closed with 73 when the NPC changes.
enum : uint32_t {
    VENDOR_WINDOW_CODE = 72,
    VENDOR_WINDOW_CODE_NPC = 73,
    VENDOR_WINDOW_CODE_TALK = 43,
    VENDOR_WINDOW_POSITION_PREF = 92,
};

int VendorProc(const FrameMsgHdr* hdr, void* param, void* out);

// The flag preference that keeps carried bag slot 0..4 shown (61, 62, 63,
// 64, 79); PREF_FLAGS for any other slot.
uint32_t VendorGetBagPrefFlag(uint32_t bagSlot);

// The page procedure and tab text of a service kind; null and 100298 for
// kind 7 and every kind from VENDOR_SERVICES up.
FrameProc VendorGetPageProc(uint32_t service);
uint32_t VendorGetTabText(uint32_t service);

// The game view's handling of a service offer: opens, reuses or replaces
// the window of code 72 (73 for the faction adjustment) under gmView and
// adds the offer's page. An offer of a service without a page opens
// nothing (logged). Remembers the NPC of a fresh offer (VendorGetNpc).
void GmViewOpenVendor(uint32_t gmViewFrameId, const VendorTabDesc* offer);
// The NPC of the last fresh offer (0 before one).
uint32_t VendorGetNpc();

// ---------------------------------------------------------------------------
// Shared texts.

// The text id of a failed transaction of a service: the character client's
// error code of CHAR_MSG_DIALOG_NOTICE.
uint32_t VnTransactionErrorText(uint32_t service, uint32_t error);

// Appends the cost line of points (character stat 13) and gold (the
// carried gold) to a coded text; with warn, a part the player cannot pay is
// wrapped in "<c=@Warning>" ... "</c>". A point cost of 0 leaves the points
// out and counts as paid. Returns whether both parts can be paid.
bool VnCostTextAppend(TextWordArray* buffer, uint32_t goldCost, uint32_t pointCost, bool warn);

// ---------------------------------------------------------------------------
// Prices and quantities.

// The most a unit price may be (the rounding's range).
constexpr uint32_t VN_PRICE_MAX = 0x3FFFFF;

// The buy unit price of an item value at the merchant's factor: the nearest
// whole number to 2 x factor x value (32-bit float). False, with *price 0,
// when it is not a number between 0 and VN_PRICE_MAX (a negative or NaN
// factor, a value too large): such an item is not traded.
bool VnBuyUnitPrice(uint32_t value, float factor, uint32_t* price);
// The sell unit price: the value itself, within the same range.
bool VnSellUnitPrice(uint32_t value, uint32_t* price);

// The most the player may buy of an item: unlimited for a unit price of 0,
// else the gold over the unit price, at least 1; then capped at 250 for a
// stackable item (data flag 0x80000), 10 otherwise.
constexpr uint32_t VN_ITEM_FLAG_STACKABLE = 0x80000;
uint32_t VnBuyQuantityLimit(uint32_t gold, uint32_t unitPrice, bool stackable);

// The quantity control's rule: the maximum above it, the step below it,
// else the value rounded down to a multiple of the step.
uint32_t VnQuantityClamp(uint32_t value, uint32_t step, uint32_t maximum);
// A typed quantity: the leading decimal digits (none: 0), saturating at
// 0xFFFFFFFF rather than wrapping.
uint32_t VnQuantityParse(const wchar_t* text);

// ---------------------------------------------------------------------------
// Item rows.

enum : uint32_t {
    VN_ITEM_STYLE_DETAIL = 0x1000,      // the large row under a page's list
    VN_ITEM_STYLE_APPLY_FORM = 0x2000,  // the row's form after its children
};

enum : uint32_t {
    VN_ITEM_CHILD_IMAGE = 0,      // "ImgItem"
    VN_ITEM_CHILD_SELECTION = 1,  // "Selection"
    VN_ITEM_CHILD_DESC = 2,       // "TxtDesc", detail rows
    VN_ITEM_CHILD_NAME = 3,       // "TxtName"
    VN_ITEM_CHILD_GOLD = 4,       // "Gold" of the merchant rows
};

enum : uint32_t {
    VN_ITEM_MSG_DESELECT = 70,
    VN_ITEM_MSG_SELECT = 71,
    VN_ITEM_MSG_FORGET = 72,
    VN_ITEM_MSG_GET_INFO = 73,      // out: uint32_t item id
    VN_ITEM_MSG_GET_ITEM = 74,      // out: uint32_t item id
    VN_ITEM_MSG_SET_ITEM = 75,      // param: const uint32_t* item id
    VN_ITEM_MSG_SET_COUNT = 76,     // param: the count as a value
    VN_ITEM_MSG_GET_QUANTITY = 77,  // merchant rows; out: uint32_t
};

enum : uint32_t {
    VN_ITEM_NOTIFY_CLICK = 7,
    VN_ITEM_NOTIFY_DOUBLE_CLICK = 8,
    VN_ITEM_NOTIFY_AFFORDABLE = 9,  // buy detail row; param: 0 or 1 as a value
    VN_ITEM_NOTIFY_FACTOR = 10,     // buy rows; param: float* the page fills
};

// Item rows of a page's list; create parameter: const uint32_t* item id, or
// null for an empty row.
int VnItemProc(const FrameMsgHdr* hdr, void* param, void* out);

// ---------------------------------------------------------------------------
// Quantity control.

struct VnQuantityCreate {
    uint32_t step;
    uint32_t maximum;
    uint32_t initial;
};

enum : uint32_t {
    VN_QUANTITY_CHILD_EDIT = 0,
    VN_QUANTITY_CHILD_SPINNER = 1,
    VN_QUANTITY_CHILD_LABEL = 2,
};

enum : uint32_t {
    VN_QUANTITY_MSG_GET_VALUE = 70,    // out: uint32_t
    VN_QUANTITY_MSG_SET_STEP = 71,     // param: value (the value is not clamped again)
    VN_QUANTITY_MSG_SET_MAXIMUM = 72,  // param: value; the value is clamped again
    VN_QUANTITY_MSG_SET_VALUE = 73,    // param: value, clamped
};

// The user changed the value; param: the new value.
constexpr uint32_t VN_QUANTITY_NOTIFY_VALUE = FRAME_NOTIFY_EX;

// Create parameter: const VnQuantityCreate*, or null for {1, 1, 1}.
int VnQuantityProc(const FrameMsgHdr* hdr, void* param, void* out);

// ---------------------------------------------------------------------------
// Player inventory panel and bag selector.

// Nonzero hides the item's row.
using VnInventoryFilter = int (*)(uint32_t itemId, uint32_t userData);

struct VnPlayerInventoryCreate {
    uint32_t bagSelectStyles;
    VnInventoryFilter filter;  // or null
    uint32_t filterUserData;
    FrameProc rowProc;
};

enum : uint32_t {
    VN_INVENTORY_CHILD_BAGS = 0,
    VN_INVENTORY_CHILD_GOLD = 1,
    VN_INVENTORY_CHILD_LIST = 2,
    VN_INVENTORY_CHILD_GOLD_TEXT = 3,
    // The sections in the list page: equipment, then bags 0..4.
    VN_INVENTORY_HEADER_EQUIPMENT = 0,     // bag b: b + 1
    VN_INVENTORY_SUBLIST_EQUIPMENT = 7,    // bag b: b + 8
    VN_INVENTORY_SECTIONS = 6,
};

enum : uint32_t {
    VN_INVENTORY_MSG_GET_ROW = 70,    // param: item id as a value; out: uint32_t row frame (0 none)
    VN_INVENTORY_MSG_IS_SHOWN = 71,   // param: item id as a value; out: uint32_t
};

enum : uint32_t {
    VN_INVENTORY_NOTIFY_ACTIVATE = 6,  // param: the item id as a value
    VN_INVENTORY_NOTIFY_ADDED = 7,     // param: the item id as a value
    VN_INVENTORY_NOTIFY_SELECTED = 8,  // param: const uint32_t* item id, or null
};

// Create parameter: const VnPlayerInventoryCreate* (required).
int VnPlayerInventoryProc(const FrameMsgHdr* hdr, void* param, void* out);

enum : uint32_t {
    VN_BAGSELECT_STYLE_EQUIPMENT = 0x1000,  // the equipment button starts checked
};
enum : uint32_t {
    VN_BAGSELECT_MSG_IS_SELECTED = 70,  // param: bag index as a value; out: uint32_t
};
enum : uint32_t {
    VN_BAGSELECT_NOTIFY_SHOWN = 6,   // param: bag index as a value
    VN_BAGSELECT_NOTIFY_HIDDEN = 7,  // param: bag index as a value
};
int VnBagSelectProc(const FrameMsgHdr* hdr, void* param, void* out);
int VnBagButtonProc(const FrameMsgHdr* hdr, void* param, void* out);
// The cell of the bag buttons' art a button shows: 0 for bags 0 and 4, 4, 8
// and 12 for bags 1 to 3, 16 for the equipment, plus 1 when disabled, else 2
// when checked and 1 when pushed; VN_BAG_IMAGE_NONE for any other bag.
constexpr uint32_t VN_BAG_IMAGE_NONE = 0xFFFFFFFFu;
uint32_t VnBagButtonImage(uint32_t bag, bool enabled, bool pushed, bool checked);

// ---------------------------------------------------------------------------
// Merchant pages (create parameter: the offer) and their rows.

enum : uint32_t {
    VN_BUY_CHILD_BUY = 0,
    VN_BUY_CHILD_EXIT = 1,
    VN_BUY_CHILD_LIST = 2,
    VN_BUY_CHILD_GOLD = 3,
    VN_BUY_CHILD_DETAIL = 4,
    VN_BUY_CHILD_HELP = 5,
    VN_BUY_CHILD_GOLD_TEXT = 6,
    VN_BUY_CHILD_ERROR = 7,
    VN_BUY_ROW_QUANTITY = 5,

    VN_SELL_CHILD_EXIT = 0,
    VN_SELL_CHILD_SELL = 1,
    VN_SELL_CHILD_DETAIL = 2,
    VN_SELL_CHILD_INVENTORY = 3,
    VN_SELL_CHILD_HELP = 4,
    VN_SELL_CHILD_ERROR = 5,
    VN_SELL_CHILD_CONFIRM = 6,
    VN_SELL_ROW_QUANTITY_TEXT = 5,
    VN_SELL_ROW_QUANTITY = 6,
};

// The sounds of a page's success (archive file ids).
enum : uint32_t {
    VN_SOUND_BUY = 144759,
    VN_SOUND_SELL = 144761,
};

int VnBuyProc(const FrameMsgHdr* hdr, void* param, void* out);
int VnSellProc(const FrameMsgHdr* hdr, void* param, void* out);
int VnBuyItemProc(const FrameMsgHdr* hdr, void* param, void* out);
int VnSellItemProc(const FrameMsgHdr* hdr, void* param, void* out);

// ---------------------------------------------------------------------------
// The crafter page's material cache: for each element (material kind) the
// quantity the player carries and the player's stacks of it, smallest
// first (equal stacks in the order they came). Materials are items of type
// VN_ITEM_TYPE_MATERIAL with an element below VN_ELEMENTS; others are not
// counted (a server's element of 41 or more is logged). One table at a
// time, from Create to Destroy; any other call without it is a caller fault
// ("s_elementTable").

constexpr uint32_t VN_ELEMENTS = 41;
constexpr uint32_t VN_ITEM_TYPE_MATERIAL = 11;

// Builds the table from the player's carried bags and equipment (at most 54
// items). A second table is a caller fault ("!s_elementTable").
void VnElementCacheCreate();
// Frees the table (nothing when there is none).
void VnElementCacheDestroy();
bool VnElementCacheExists();
uint32_t VnElementCacheGetTotal(uint32_t element);
// The element's stacks one by one: start with *cursor 0; each call returns
// an item id and advances; after the last, *cursor is -1 and the call
// returns 0.
uint32_t VnElementCacheNext(uint32_t element, int32_t* cursor);
// 1 when the item was counted; 0 for an item that is no material.
uint32_t VnElementCacheAddItem(uint32_t itemId);
// 1 when a counted material in the bags changed its quantity (its stack
// takes its new place), else 0.
uint32_t VnElementCacheUpdateItem(uint32_t itemId);
// 1 when the item's stack left the table, else 0.
uint32_t VnElementCacheRemoveItem(uint32_t itemId);

// ---------------------------------------------------------------------------
// The unlock pages' cost controls and filter buttons. The reward points are
// character stat 11; an account's prepaid unlocks of types 0-4
// (UiAccountFeatureGetCount) pay a choice instead.

// Cost kinds a page tells the controls, and the unlock type each consults.
enum : uint32_t {
    VN_UNLOCK_KIND_ITEM_TYPE_0 = 0,    // type 0 when owned, else 1
    VN_UNLOCK_KIND_ITEM_OTHER = 1,     // type 2 when owned, else 1
    VN_UNLOCK_KIND_SKILL = 2,          // type 3
    VN_UNLOCK_KIND_SKILL_FLAGGED = 3,  // type 4 (skill flag 0x4)
    VN_UNLOCK_KIND_NONE = 4,           // nothing chosen: none
};
// The account unlock type a kind consults now (UI_UNLOCK_TYPES: none).
uint32_t VnUnlockKindGetAccountType(uint32_t kind);
// Whether a choice of the kind and cost can be paid: never for kind 4, by a
// prepaid unlock of the consulted type, else by the reward points.
bool VnRewardPointsCanPay(uint32_t kind, uint32_t cost);
// The reward-points control's coded text into buffer (emptied first).
void VnRewardPointsText(TextWordArray* buffer, uint32_t kind, uint32_t value, bool showAvailable);
// The summary line of the prepaid unlocks, the kind's type highlighted.
void VnAccountFeaturesSummaryText(TextWordArray* buffer, uint32_t highlightedKind);

enum : uint32_t {
    VN_REWARD_POINTS_STYLE_WARN = 0x1000,                // red when it cannot be paid
    VN_REWARD_POINTS_STYLE_SHOW_POINTS_AVAIL = 0x2000,   // the points available
    VN_FEATURES_SUMMARY_STYLE_INCLUDE_UNLOCKS = 0x1000,
    VN_FEATURES_SUMMARY_STYLE_INCLUDE_ALL = 0x1000,
};
enum : uint32_t {
    VN_REWARD_POINTS_MSG_CAN_PAY = 70,   // out: uint32_t
    VN_REWARD_POINTS_MSG_SET_COST = 71,  // param: the cost as a value
    VN_REWARD_POINTS_MSG_SET_KIND = 72,  // param: the kind as a value
    VN_FEATURES_SUMMARY_MSG_DEPLETED = 70,  // out: uint32_t, no prepaid unlock of any type
    VN_FEATURES_SUMMARY_MSG_SET_KIND = 71,  // param: the kind as a value
};
int VnRewardPointsProc(const FrameMsgHdr* hdr, void* param, void* out);
int VnAccountFeaturesSummaryProc(const FrameMsgHdr* hdr, void* param, void* out);

// The filter buttons' background cell (pushed: the next one): professions
// 0-11 (0 and 11 share 20) and the item types of the unlock page; others
// are caller faults.
uint32_t VnProfessionImageIndex(uint32_t profession);
uint32_t VnItemTypeImageIndex(uint32_t itemType);

// The filter buttons (radio buttons over CtlBtnProc, 32 x 32): message 81
// (out: uint32_t) reads the value, 82 (the value) sets it with its tool tip.
enum : uint32_t {
    VN_FILTER_MSG_GET_VALUE = 81,
    VN_FILTER_MSG_SET_VALUE = 82,
};
int VnProfessionButtonProc(const FrameMsgHdr* hdr, void* param, void* out);
int VnItemTypeButtonProc(const FrameMsgHdr* hdr, void* param, void* out);
// The item-type button's tool tip: the type's upgrade components, each in
// text 54505, both in 54506 (type 0 swaps them; 40 and 12 name their own).
const CodedString* VnItemTypeTipText(TextWordArray* buffer, uint32_t itemType);

// ---------------------------------------------------------------------------
// The crafter's rules (over the material cache, which must exist).

// How many of an item the player can have made: by the gold and skill
// points (character stat 13) it costs and the materials carried; item data
// flag 2 makes it 1, stackable items stop at 250, others at 10. 0 for an
// item without a usable formula (logged).
uint32_t VnCraftLimit(uint32_t itemId);
// The material stacks a craft of quantity hands over, smallest first per
// material until its need is met; writes at most room ids and returns how
// many it takes (above 16 the craft is refused).
uint32_t VnCraftGiveList(uint32_t itemId, uint32_t quantity, uint32_t* items, uint32_t room);
// The element image a material shows: its element, with 38 and 40
// swapped; VN_CRAFT_ELEMENT_IMAGE_NONE above the table.
constexpr uint32_t VN_CRAFT_ELEMENT_IMAGE_NONE = 0xFFFFFFFFu;
uint32_t VnCraftElementImage(uint32_t element);

// ---------------------------------------------------------------------------
// The crafter page (create parameter: the offer) and its pieces.

struct ItemFormulaData;

enum : uint32_t {
    VN_CRAFT_CHILD_CRAFT = 0,
    VN_CRAFT_CHILD_EXIT = 1,
    VN_CRAFT_CHILD_LIST = 2,
    VN_CRAFT_CHILD_GOLD = 3,
    VN_CRAFT_CHILD_DETAIL = 4,
    VN_CRAFT_CHILD_HELP = 5,
    VN_CRAFT_CHILD_GOLD_TEXT = 6,
    VN_CRAFT_CHILD_ERROR = 7,
    VN_CRAFT_ROW_FORMULA = 4,
    VN_CRAFT_ROW_GOLD = 5,
    VN_CRAFT_ROW_QUANTITY = 6,
    VN_CRAFT_ROW_POINTS = 7,
    VN_CRAFT_ELEMENT_CHILD_COUNT = 0,
    VN_CRAFT_ELEMENT_CHILD_IMAGE = 1,
    VN_CRAFT_POINTS_CHILD_TEXT = 0,
};
enum : uint32_t {
    VN_CRAFT_ELEMENT_STYLE_COUNT = 0x1000,  // the count it needs, coloured
    VN_CRAFT_ELEMENT_STYLE_TIP = 0x2000,    // a tool tip of need and name
    VN_CRAFT_TIP_STYLE = 0x1000,
};
enum : uint32_t {
    // To an element display (VnCraftElementSet*), a formula display
    // (VnCraftFormulaSet*) or the skill points (the points as a value).
    VN_CRAFT_MSG_SET = 70,
    // To a row: the material cache changed for an element (param; 41: all).
    VN_CRAFT_ROW_MSG_ELEMENT = 78,
};
constexpr uint32_t VN_SOUND_CRAFT = 144760;

struct VnCraftElementSet {
    uint32_t element;
    uint32_t need;
    uint32_t have;
};
struct VnCraftFormulaSet {
    const ItemFormulaData* row;
    uint32_t scale;
    uint32_t quantity;
};

int VnCraftProc(const FrameMsgHdr* hdr, void* param, void* out);
int VnCraftItemProc(const FrameMsgHdr* hdr, void* param, void* out);
int VnCraftFormulaProc(const FrameMsgHdr* hdr, void* param, void* out);
int VnCraftElementProc(const FrameMsgHdr* hdr, void* param, void* out);
int VnCraftSkillPointProc(const FrameMsgHdr* hdr, void* param, void* out);

// ---------------------------------------------------------------------------
// The collector page (create parameter: the offer): trophies for a reward.

enum : uint32_t {
    VN_COLLECT_CHILD_COUNT = 0,    // the number needed (with a trophy)
    VN_COLLECT_CHILD_MISSING = 1,  // the shortfall line (with a trophy)
    VN_COLLECT_CHILD_TEXT = 2,     // the collector's text
    VN_COLLECT_CHILD_IMAGE = 3,    // the trophy (with a trophy)
    VN_COLLECT_CHILD_LIST = 4,     // the rewards
    VN_COLLECT_CHILD_DETAIL = 5,
    VN_COLLECT_CHILD_COLLECT = 6,
    VN_COLLECT_CHILD_EXIT = 7,
    VN_COLLECT_CHILD_ERROR = 8,
};
// The least height the reward list keeps; below it the detail row goes.
constexpr float VN_COLLECT_LIST_MIN_HEIGHT = 90.0f;

int VnCollectProc(const FrameMsgHdr* hdr, void* param, void* out);

// ---------------------------------------------------------------------------
// The skill trainer page (create parameter: the offer).

enum : uint32_t {
    VN_LEARN_CHILD_ACCEPT = 0,  // "BtnAccept"
    VN_LEARN_CHILD_CANCEL = 1,  // "BtnCancel"
    VN_LEARN_CHILD_ERROR = 2,
    VN_LEARN_CHILD_LIST = 3,    // "ListStock", the skill list control
    VN_LEARN_CHILD_COST = 4,    // "TxtCost"
};
// Entry flags of the offered skills: owned (cannot be bought), and the
// offer's own flag.
enum : uint32_t {
    VN_LEARN_ENTRY_OWNED = 0x3,
    VN_LEARN_ENTRY_OFFER_FLAG = 0x4,
};
// The tag of a skill in the preview selection (character message 57).
constexpr uint32_t VN_LEARN_SKILL_TAG = 0x0A000000;

// The gold price of the next skill when count skills were bought before
// (character stats 14 - 13): 50 ... 1000, 1000 beyond.
uint32_t VnSkillPrice(uint32_t boughtCount);
// Whether the current map shows skills in their PvP form (map flag 0x40000
// or map type 4), and the form a skill is shown or learned as there.
bool VnLearnIsPvp();
uint32_t VnLearnShownSkill(uint32_t skill, bool pvp);
uint32_t VnLearnBaseSkill(uint32_t skill);

int VnLearnSkillProc(const FrameMsgHdr* hdr, void* param, void* out);

// ---------------------------------------------------------------------------
// The customize page (create parameter: the offer) and its rows.

enum : uint32_t {
    VN_CUSTOMIZE_CHILD_EXIT = 0,       // "BtnExit"
    VN_CUSTOMIZE_CHILD_CUSTOMIZE = 1,  // "BtnCustomize"
    VN_CUSTOMIZE_CHILD_DETAIL = 2,     // "ItemDetail"
    VN_CUSTOMIZE_CHILD_INVENTORY = 3,  // "PlayerInventory"
    VN_CUSTOMIZE_CHILD_HELP = 4,       // "TxtHelp"
    VN_CUSTOMIZE_CHILD_ERROR = 5,
    VN_CUSTOMIZE_ROW_GOLD = 4,         // "Gold", detail row
    VN_CUSTOMIZE_ROW_CUSTOMIZED = 5,   // "TxtCustomized", list rows
};
enum : uint32_t {
    VN_CUSTOMIZE_ROW_MSG_SET_FEE = 77,  // param: the fee as a value
};
constexpr uint32_t VN_SOUND_CUSTOMIZE = 144762;
// Data flag of the kinds of item a customizer works on.
constexpr uint32_t VN_ITEM_FLAG_CUSTOMIZABLE = 0x2000000;

// The inventory panel's filter of the page: nonzero hides the item.
int VnCustomizeFilter(uint32_t itemId, uint32_t userData);

int VnCustomizeProc(const FrameMsgHdr* hdr, void* param, void* out);
int VnCustomizeItemProc(const FrameMsgHdr* hdr, void* param, void* out);

// ---------------------------------------------------------------------------
// The guild service page (create parameter: the offer) and its rows.
// Services are 1 to 14; GUILD_SERVICES (15) is none.

enum : uint32_t {
    VN_GUILD_SERVICE_NONE = 15,
    VN_GUILD_SERVICE_CHILD_HELP = 0,
    VN_GUILD_SERVICE_CHILD_BUY = 1,
    VN_GUILD_SERVICE_CHILD_EXIT = 2,
    VN_GUILD_SERVICE_CHILD_LIST = 3,
    VN_GUILD_SERVICE_CHILD_DETAIL = 4,
    VN_GUILD_SERVICE_CHILD_ERROR = 5,
    VN_GUILD_ROW_ICON = 0,
    VN_GUILD_ROW_OWNED = 1,
    VN_GUILD_ROW_NAME = 2,
    VN_GUILD_ROW_DESC = 3,       // detail row
    VN_GUILD_ROW_COST = 4,
    VN_GUILD_ROW_SELECTION = 5,  // list rows
};
enum : uint32_t {
    VN_GUILD_ROW_MSG_DESELECT = 70,
    VN_GUILD_ROW_MSG_SELECT = 71,
    VN_GUILD_ROW_MSG_SET_OWNED = 72,    // param: 0 or 1 as a value
    VN_GUILD_ROW_MSG_SET_SERVICE = 73,  // param: the service as a value
};
// A list row's create record.
struct VnGuildServiceRowCreate {
    uint32_t service;
    uint32_t owned;
};
// The chat channel of the purchase line.
constexpr uint32_t VN_GUILD_SERVICE_CHAT_CHANNEL = 10;
// The icons' art: 14 cells of 64 x 64 in a 256 x 256 sheet.
constexpr uint32_t VN_GUILD_SERVICE_ICON_ART = 175137;
constexpr uint32_t VN_GUILD_SERVICE_ICON_NONE = 0xFFFFFFFFu;

// The service's texts and icon cell (100298, 0 and VN_GUILD_SERVICE_ICON_NONE
// for any value outside 1-14) and its cost.
uint32_t VnGuildServiceName(uint32_t service);
uint32_t VnGuildServiceDescription(uint32_t service);
uint32_t VnGuildServiceIcon(uint32_t service);
uint32_t VnGuildServiceCost(uint32_t service);

int VnGuildAddServiceProc(const FrameMsgHdr* hdr, void* param, void* out);
int VnGuildServiceRowProc(const FrameMsgHdr* hdr, void* param, void* out);

// ---------------------------------------------------------------------------
// The unlock pages (create parameter: the offer). A success plays the buy
// sound.

constexpr uint32_t VN_SOUND_UNLOCK = VN_SOUND_BUY;

// The skill unlock page (service 16).
enum : uint32_t {
    VN_UNLOCK_SKILL_CHILD_SUMMARY = 0,
    VN_UNLOCK_SKILL_CHILD_UNLOCK = 1,
    VN_UNLOCK_SKILL_CHILD_EXIT = 2,
    VN_UNLOCK_SKILL_CHILD_ERROR = 3,
    VN_UNLOCK_SKILL_CHILD_LIST = 4,
    VN_UNLOCK_SKILL_CHILD_POINTS = 5,
    VN_UNLOCK_SKILL_CHILD_COST = 6,
    VN_UNLOCK_SKILL_CHILD_INTRO = 7,
    VN_UNLOCK_SKILL_CHILD_FIRST_BUTTON = 8,  // professions 1-8, 10, 9 left to right
    VN_UNLOCK_SKILL_BUTTONS = 10,
    VN_UNLOCK_SKILL_COST = 1000,
    VN_UNLOCK_SKILL_COST_FLAGGED = 3000,  // skills with skill flag 0x4
};
// The account client's post of a skill the account unlocked
// (AccountIdPairMsg, id = the skill).
constexpr uint32_t VN_UI_SKILL_UNLOCKED = 0x100000C1;
int VnUnlockSkillPageProc(const FrameMsgHdr* hdr, void* param, void* out);
// The skill a list shows for a server's skill id: its linked skill when the
// row names one without being the linked form itself (SKILLFLAG_ALT_SKILL).
uint32_t VnUnlockSkillShownId(uint32_t skillId);
// The skill an unlock names for a selected skill: the linked skill of a
// row that has SKILLFLAG_ALT_SKILL.
uint32_t VnUnlockSkillSendId(uint32_t skillId);
// The tagged selections: a profession's skill lists and a skill's unlock.
uint32_t VnUnlockSkillListRequest(uint32_t profession);
uint32_t VnUnlockSkillRequest(uint32_t skillId);

// The account name page (service 0): the account takes the name of one of
// its characters, typed again to confirm and sent as message 76.
constexpr uint32_t VN_ACCT_NAME_CHARS = 20;  // names compare and copy as at most 20 characters
enum : uint32_t {
    VN_ACCT_NAME_CHILD_HELP = 0,
    VN_ACCT_NAME_CHILD_LIST = 1,
    VN_ACCT_NAME_CHILD_EXIT = 2,
    VN_ACCT_NAME_CHILD_CHOOSE = 3,
    VN_ACCT_NAME_CHILD_CONFIRM = 4,
    VN_ACCT_NAME_CHILD_ERROR = 5,
    VN_ACCT_NAME_ROW_CHILD_CURRENT = 2,  // the current account name's marker
    VN_ACCT_NAME_BOX_CHILD_EDIT = 1,
    VN_ACCT_NAME_BOX_CHILD_CHOOSE = 2,
    VN_ACCT_NAME_BOX_CHILD_CANCEL = 3,
};
enum : uint32_t {
    VN_ACCT_NAME_ROW_MSG_DESELECT = 70,
    VN_ACCT_NAME_ROW_MSG_SELECT = 71,
    VN_ACCT_NAME_ROW_MSG_GET_NAME = 72,  // out: wchar_t[VN_ACCT_NAME_CHARS + 1]
    VN_ACCT_NAME_ROW_NOTIFY_CLICK = 7,
    VN_ACCT_NAME_ROW_NOTIFY_ACTIVATE = 8,
    VN_ACCT_NAME_BOX_NOTIFY_CHOOSE = 6,
    VN_ACCT_NAME_BOX_NOTIFY_CANCEL = 7,
};
// A row's create parameter.
struct VnAcctNameRowCreate {
    uint32_t isCurrent;
    const wchar_t* name;
};
int VnAcctNameSetProc(const FrameMsgHdr* hdr, void* param, void* out);
int VnAcctNameRowProc(const FrameMsgHdr* hdr, void* param, void* out);
// Create parameter: the name to confirm (const wchar_t*).
int VnAcctNameConfirmProc(const FrameMsgHdr* hdr, void* param, void* out);

// The hero unlock page (service 14): the server's hero offers (the
// character client's hero records) in a list over a preview; an unlock is
// the tagged selection hero | 0x0E000000. Offers of heroes the hero table
// does not know are left out.
enum : uint32_t {
    VN_UNLOCK_HERO_CHILD_INTRO = 0,
    VN_UNLOCK_HERO_CHILD_POINTS = 1,
    VN_UNLOCK_HERO_CHILD_COST = 2,
    VN_UNLOCK_HERO_CHILD_LIST = 3,
    VN_UNLOCK_HERO_CHILD_UNLOCK = 4,
    VN_UNLOCK_HERO_CHILD_EXIT = 5,
    VN_UNLOCK_HERO_CHILD_ERROR = 6,
    VN_UNLOCK_HERO_FLAG_UNLOCKED = 2,  // an offer's flags: the account has the hero
};
enum : uint32_t {
    VN_UNLOCK_HERO_LIST_MSG_ADD = 70,            // param: const uint32_t* offer record
    VN_UNLOCK_HERO_LIST_MSG_GET_DEF = 71,        // param: hero id as a value; out: VnUnlockHeroDef
    VN_UNLOCK_HERO_LIST_MSG_MARK_UNLOCKED = 72,  // param: hero id as a value
    VN_UNLOCK_HERO_ROW_MSG_DESELECT = 70,
    VN_UNLOCK_HERO_ROW_MSG_SELECT = 71,
    VN_UNLOCK_HERO_ROW_MSG_GET_DEF = 72,         // out: VnUnlockHeroDef
    VN_UNLOCK_HERO_ROW_MSG_MARK_UNLOCKED = 73,
    VN_UNLOCK_HERO_PREVIEW_MSG_HIDE = 70,
    VN_UNLOCK_HERO_PREVIEW_MSG_SHOW = 71,        // param: const VnUnlockHeroDef*
};
// A hero row's definition: from its offer, the cost from the hero table.
struct VnUnlockHeroDef {
    uint32_t hero;
    uint32_t profession;
    uint32_t files[2];  // model file id, geometry file id
    uint32_t cost;
    uint32_t flags;     // VN_UNLOCK_HERO_FLAG_UNLOCKED
};
VnUnlockHeroDef VnUnlockHeroDefOf(const uint32_t* offer);
int VnUnlockHeroPageProc(const FrameMsgHdr* hdr, void* param, void* out);
int VnUnlockHeroListProc(const FrameMsgHdr* hdr, void* param, void* out);

// The item unlock page (service 15): the unlockable components of an item
// type, grouped by profession, with the selected one in a detail row.
enum : uint32_t {
    VN_UNLOCK_ITEM_CHILD_SUMMARY = 0,
    VN_UNLOCK_ITEM_CHILD_UNLOCK = 1,
    VN_UNLOCK_ITEM_CHILD_EXIT = 2,
    VN_UNLOCK_ITEM_CHILD_ERROR = 3,
    VN_UNLOCK_ITEM_CHILD_DETAIL = 4,
    VN_UNLOCK_ITEM_CHILD_LIST = 5,
    VN_UNLOCK_ITEM_CHILD_POINTS = 6,
    VN_UNLOCK_ITEM_CHILD_COST = 7,
    VN_UNLOCK_ITEM_CHILD_INTRO = 8,
    VN_UNLOCK_ITEM_CHILD_FIRST_BUTTON = 9,  // item types 0, 27, 2, 15, 5, 26, 32, 35, 36, 12, 22, 40
    VN_UNLOCK_ITEM_BUTTONS = 12,
    VN_UNLOCK_ITEM_ROW_CHILD_TAG = 4,       // "TxtTag": the component is unlocked
};
enum : uint32_t {
    VN_UNLOCK_ITEM_GROUP_MSG_ADD = 72,           // param: const uint32_t* item id
    VN_UNLOCK_ITEM_GROUP_MSG_GET_SELECTED = 74,  // out: uint32_t item id (0: none)
    VN_UNLOCK_ITEM_GROUP_NOTIFY_ACTIVATE = 8,    // a row was double-clicked
    VN_UNLOCK_ITEM_GROUP_NOTIFY_CLEARED = 9,     // its rows lost their selection
    VN_UNLOCK_ITEM_GROUP_NOTIFY_ITEM = 10,       // param: the selected item id as a value
};
int VnUnlockItemPageProc(const FrameMsgHdr* hdr, void* param, void* out);
// A group's create parameter: const uint32_t* profession (11: no header).
int VnUnlockItemGroupProc(const FrameMsgHdr* hdr, void* param, void* out);
int VnUnlockItemRowProc(const FrameMsgHdr* hdr, void* param, void* out);
// The cost kind of a component by the item type it upgrades: 0 for type 0,
// 1 for the item types with upgrade unlocks, 4 (logged) for any other and
// for an item that is no component.
uint32_t VnUnlockItemKind(uint32_t itemId);
// The tagged selection asking for an item type's unlockable components.
uint32_t VnUnlockItemListRequest(uint32_t itemType);
