// The select and creation screens' figures (game/ui/char/uichmodel.h) on
// stand-in services, for tests and benchmarks that need figures which draw
// without composite data or model files: a figure's model handle carries the
// low four bits of its appearance word + 1, and drawing it lists the
// graphics model that the caller's function gives for those bits.
#pragma once

#include <cstdint>

#include "base/rtl/handle.h"
#include "game/const/constitem.h"
#include "game/ui/char/uichmodel_int.h"

namespace vhtest {

// The graphics model drawn for a figure whose appearance's low four bits are
// `look` (null: nothing drawn).
using FigureDrawFn = HGrModel (*)(uint32_t look);

inline FigureDrawFn& FigureEnvDraw() {
    static FigureDrawFn draw;
    return draw;
}

// The service table (install it with UichmodelSetEnv); draw gives the
// figures' graphics models.
inline const UichmodelEnv* FigureEnv(FigureDrawFn draw) {
    FigureEnvDraw() = draw;
    static const UichmodelEnv env = {
        [](uint32_t appearance, const float*, HModel* model) {
            *model = reinterpret_cast<HModel>(uintptr_t{1} + (appearance & 0xF));
            return reinterpret_cast<HComposite>(uintptr_t{0x80});
        },
        [](HComposite, uint32_t, float*) { return 0; },
        [](HComposite) {},
        [](HComposite, uint32_t, uint32_t, uint32_t) {},
        [](HComposite) {},
        [](HComposite, uint32_t, uint32_t) {},
        [](HComposite) {},
        [](HModel) {},
        [](HModel, uint32_t, uint32_t* count, uint32_t* first) {
            *count = 1;
            *first = 0;
        },
        [](HModel, uint32_t) { return 1.0f; },
        [](HModel, uint32_t, uint32_t) {},
        [](HModel, uint8_t) {},
        [](HModel m, float, TArray<HGrModel>* list) {
            const uint32_t look = (uint32_t)(reinterpret_cast<uintptr_t>(m) - 1);
            if (HGrModel drawn = FigureEnvDraw() ? FigureEnvDraw()(look) : nullptr)
                list->Add(drawn);
        },
        [](HModel, const MathVec3&, const MathVec3&) {},
        [](HModel, uint32_t, bool) {},
        [](HModel) { return true; },
        [](HModel) { return 1.0f; },
        [](HModel, uint32_t, TArray<MathVec3>*, TArray<MathVec3>*) {},
        [](HModel, uint32_t, const HGrModel*) { return 1.0f; },
        [](uint32_t) { return HModel{}; },
        [](HModel, HModel) {},
        [](HModel, HModel) {},
        [](HGrModel g) { return HandleDuplicate(g); },
        [](HGrModel g) { HandleClose(g); },
        []() { return 0u; },
        [](uint32_t) { return (uint32_t)ITEM_COLORS; },
        [](uint32_t, uint32_t, uint32_t) { return 0u; },
    };
    return &env;
}

}  // namespace vhtest
