// The chat before it exists: a local message is only logged ("Stand-in: ...").
#include "base/rtl/log.h"
#include "game/comm/comm.h"

void CommCliShowMessage(uint32_t channel, const CodedString*) {
    LogMsgA(LOG_VERBOSE, "Stand-in: CommCliShowMessage(%u)", channel);
}
