// What the player composites report to tests: every geometry list a rebuild
// gives the model.
#pragma once

#include <cstdint>

struct CompositePlayerTestHooks {
    // The composite's model and the geometry files, in list order.
    void (*geometry)(const void* player, const uint32_t* fileIds, uint32_t count);
};
// Installs hooks (kept by pointer; null removes them).
void CompositePlayerSetTestHooks(const CompositePlayerTestHooks* hooks);
