// The account-feature helpers' seam.
#pragma once

#include <cstdint>

// Test seam: the account client's unused units (null: the real call).
struct UiAccountFeatureTestHooks {
    uint32_t (*getAvailable)(uint32_t feature);  // AccountCliFeatureGetAvailable
};
void UiAccountFeatureSetTestHooks(const UiAccountFeatureTestHooks* hooks);
