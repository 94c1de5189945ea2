// What the mannequins and the character views ask of the player composites in the native build: no
// player composite is made here (no composite characters, as
// compositerefresh_native.cpp says).
#include "game/composite/composite.h"

HComposite CompositeCreatePlayer(uint32_t, uint32_t, uint32_t, const float*, HModel* model, float* scale) {
    if (model)
        *model = nullptr;
    if (scale)
        *scale = 1.0f;
    return nullptr;
}

void CompositeSetItem(HComposite, uint32_t, uint32_t, uint32_t) {}

HModel CompositeGetSlotModel(HComposite, uint32_t) {
    return nullptr;
}

uint32_t CompositeGetItemClassFlags(HComposite, uint32_t) {
    return 0;
}
