// Post-processing before it exists: it stays off; the calls are logged
// ("Stand-in: ...").
#include "base/rtl/log.h"
#include "engine/services/postproc/postproc.h"

void PostProcCreate() {
    LogMsgA(LOG_VERBOSE, "Stand-in: PostProcCreate()");
}

void PostProcDestroy() {
    LogMsgA(LOG_VERBOSE, "Stand-in: PostProcDestroy()");
}
