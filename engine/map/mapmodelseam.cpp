// The model calls of mapmodelseam.h before the model layer has them: logged
// ("Stand-in: ...") and otherwise ignored.
#include "engine/map/mapmodelseam.h"

#include "base/rtl/log.h"

void ModelSetTextureEnabled(uint32_t on) {
    LogMsgA(LOG_VERBOSE, "Stand-in: ModelSetTextureEnabled(%u)", on);
}
