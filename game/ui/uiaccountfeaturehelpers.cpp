#include "game/ui/uiaccountfeaturehelpers.h"

uint32_t UiAccountFeatureToUnlockType(uint32_t feature) {
    switch (feature) {
    case 2:
    case 44: return 3;
    case 3:
    case 45: return 4;
    case 4: return 2;
    case 5: return 0;
    case 36: return 1;
    default: return UI_UNLOCK_TYPES;
    }
}
