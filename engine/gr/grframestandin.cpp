// Drawing models before the layer's render queue exists: the call checks its
// models and draws nothing. The render queue replaces this file.
#include "engine/gr/grmodel.h"

void GrDeviceDrawModels(GrDevice*, uint32_t count, const HGrModel* models, uint32_t) {
    for (uint32_t i = 0; i < count; ++i)
        IGrModelFromHandle(models[i]);
}
