// The mannequins' seam for tests: what they ask of the composites, the
// download step and the models beside the agent views' own seam (avenv.h:
// placing, scaling, drawing and closing models, closing composites). Null
// slots of the table take the modules' own calls.
#pragma once

#include <cstdint>

#include "engine/model/model.h"
#include "game/composite/composite.h"

struct AvMannequinTestHooks {
    HComposite (*compositeCreatePlayer)(uint32_t flags, uint32_t resolution, uint32_t appearance,
                                        const float position[3], HModel* model, float* scale);
    void (*compositeSetItem)(HComposite composite, uint32_t compositeId, uint32_t color, uint32_t dye);
    uint32_t (*compositeGetManifestFiles)(uint32_t count, const uint32_t* ids, uint32_t* files, uint32_t capacity);
    int32_t (*downloadRequestFiles)(uint32_t count, const uint32_t* fileIds, uint32_t flags);
    void (*modelPlaySequence)(HModel model, uint32_t id, uint32_t flags);
};
// Replaces the seam (null: the modules' own calls).
void AvMannequinSetTestHooks(const AvMannequinTestHooks* hooks);
