// The UI's unlock types (what a player may unlock with an account feature)
// and the account features behind them.
#pragma once

#include <cstdint>

enum : uint32_t {
    UI_UNLOCK_TYPES = 5,  // types 0 to 4; UI_UNLOCK_TYPES itself is "none"
};

// The unlock type an account feature serves: features 2 and 44 give 3,
// 3 and 45 give 4, 4 gives 2, 5 gives 0, 36 gives 1; any other feature
// gives UI_UNLOCK_TYPES.
uint32_t UiAccountFeatureToUnlockType(uint32_t feature);

// The text id of an unlock type's feature (0 to 4; another type is fatal).
uint32_t UiAccountFeatureGetText(uint32_t unlockType);
// The unused units of an unlock type's feature; types 3 and 4 count their
// second feature (44 and 45) too. Another type is fatal.
uint32_t UiAccountFeatureGetCount(uint32_t unlockType);
