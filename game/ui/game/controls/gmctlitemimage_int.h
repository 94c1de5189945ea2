// What an item image draws for its flags, key, count and rarity: worked out
// apart from the frame so that every rule can be checked on its own.
#pragma once

#include <cstdint>

// The quad table's model indices.
enum : uint32_t {
    ITEM_IMAGE_MODEL_BACKGROUND = 0,
    ITEM_IMAGE_MODEL_KEY = 1,
    ITEM_IMAGE_MODEL_ICON = 2,
    ITEM_IMAGE_MODEL_FRAME = 3,
    ITEM_IMAGE_MODEL_MARK_A = 4,
    ITEM_IMAGE_MODEL_MARK_B = 5,
    ITEM_IMAGE_MODEL_DIGIT_FIRST = 6,
};
constexpr uint32_t ITEM_IMAGE_DIGIT_PLACES = 4;
constexpr int32_t ITEM_IMAGE_NO_CELL = -1;
// Preference flag that colours the slot background by rarity.
constexpr uint32_t ITEM_IMAGE_PREF_FLAG_RARITY = 88;
// The highest count the four digit places show.
constexpr uint32_t ITEM_IMAGE_COUNT_SHOWN_MAX = 9999;

struct ItemImagePlanInput {
    uint32_t flags;
    uint32_t keyCode;
    bool hasItem;
    uint32_t count;      // the stack count (override or quantity)
    uint32_t itemFlags;  // the item's flag word (0 when it has none)
    bool rarityPref;     // preference 88
};

struct ItemImagePlan {
    int32_t backgroundCell;  // ITEM_IMAGE_NO_CELL: no background
    uint32_t backgroundColor;
    int32_t frameCell;
    bool icon;
    uint32_t iconFlagByte;   // 192 dimmed, 255 otherwise
    uint32_t markModel;      // ITEM_IMAGE_MODEL_MARK_A/B, 0 for none
    int32_t keyCell;         // ITEM_IMAGE_NO_CELL: no key label
    uint32_t digitCount;
    uint32_t digits[ITEM_IMAGE_DIGIT_PLACES];
};

// The key label cell of a key code, ITEM_IMAGE_NO_CELL for others.
int32_t ItemImageKeyCell(uint32_t keyCode);
// The rarity colour of an item flag word (white when it has none).
uint32_t ItemImageRarityColor(uint32_t itemFlags);
ItemImagePlan ItemImageMakePlan(const ItemImagePlanInput& in);
// Whether a tooltip goes on the control for these flags and item.
bool ItemImageWantsTip(uint32_t flags, uint32_t itemId);

#include "engine/gr/gr.h"

// What the item image asks of the game: bound to the item client, the rule
// tables, the composites, the archive and the preferences in the program,
// answered by the test program itself.
struct ItemImageWorld {
    // The flag word of the item's row (type 0 item data, type 1 PvP item
    // row); 0 for unlocks and unknown items.
    uint32_t (*itemFlags)(uint32_t type, uint32_t itemId);
    // The item's art file (a composite row's mapped through the player's
    // geometry), 0 when it has none.
    uint32_t (*artFile)(uint32_t type, uint32_t itemId);
    uint32_t (*quantity)(uint32_t itemId);
    bool (*fileExists)(uint32_t fileId);
    bool (*prefFlag)(uint32_t pref);
    // A new reference to the icon texture for the type (null when none).
    HGrTexture (*iconTexture)(uint32_t type, uint32_t itemId, uint32_t aux);
};
const ItemImageWorld* IItemImageWorld();

// The tooltip an image attaches, as recorded by the test program: which
// procedure, the record and its placement.
constexpr uint32_t ITEM_IMAGE_TIP_STYLES = 4096;
