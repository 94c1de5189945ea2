/*
 * Ties account features to the UI's unlock types in both directions. A switch goes from a feature
 * to its type, while the text and the count go from a type through one table to its features. The
 * two directions are written out separately, so a changed pairing has to be made in both.
 */
#include "game/ui/uiaccountfeaturehelpers.h"

#include "base/os/oserr.h"
#include "game/account/accountcli.h"
#include "game/const/const.h"
#include "game/ui/uiaccountfeaturehelpers_int.h"

namespace {

// The feature of each unlock type, and the second feature counted with it
// (0: none).
const uint32_t FEATURES[UI_UNLOCK_TYPES][2] = {{5, 0}, {36, 0}, {4, 0}, {2, 44}, {3, 45}};

const UiAccountFeatureTestHooks* s_hooks;

uint32_t Available(uint32_t feature) {
    return s_hooks && s_hooks->getAvailable ? s_hooks->getAvailable(feature)
                                            : AccountCliFeatureGetAvailable(feature);
}

// Guards the table index, so it runs before FEATURES is read.
void CheckType(uint32_t unlockType) {
    ASSERT_TEXT(unlockType < UI_UNLOCK_TYPES, "No valid case for switch variable '\"\"'");
}

}  // namespace

void UiAccountFeatureSetTestHooks(const UiAccountFeatureTestHooks* hooks) {
    s_hooks = hooks;
}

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

uint32_t UiAccountFeatureGetText(uint32_t unlockType) {
    CheckType(unlockType);
    return ConstAccountGetFeatureText(FEATURES[unlockType][0]);
}

uint32_t UiAccountFeatureGetCount(uint32_t unlockType) {
    CheckType(unlockType);
    uint32_t count = Available(FEATURES[unlockType][0]);
    // Type 3 adds the units of features 2 and 44; type 0 counts feature 5 alone.
    if (FEATURES[unlockType][1])
        count += Available(FEATURES[unlockType][1]);
    return count;
}
