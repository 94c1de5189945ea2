// The model system before it exists: its switches are only logged
// ("Stand-in: ...").
#include "base/rtl/log.h"
#include "engine/model/model.h"

void ModelSetQuality(uint32_t quality) {
    LogMsgA(LOG_VERBOSE, "Stand-in: ModelSetQuality(%u)", quality);
}

void ModelSetUpdatesEnabled(uint32_t on) {
    LogMsgA(LOG_VERBOSE, "Stand-in: ModelSetUpdatesEnabled(%u)", on);
}

void ModelSetVisibilityEnabled(uint32_t on) {
    LogMsgA(LOG_VERBOSE, "Stand-in: ModelSetVisibilityEnabled(%u)", on);
}

void ModelShutdown() {
    LogMsgA(LOG_VERBOSE, "Stand-in: ModelShutdown()");
}

void ModelImpostorConfigure() {
    LogMsgA(LOG_VERBOSE, "Stand-in: ModelImpostorConfigure()");
}

void ModelImpostorFlush() {
    LogMsgA(LOG_VERBOSE, "Stand-in: ModelImpostorFlush()");
}

void ModelEffectsLoad(uint32_t fileId, uint32_t flags) {
    LogMsgA(LOG_VERBOSE, "Stand-in: ModelEffectsLoad(%u, %u)", fileId, flags);
}
