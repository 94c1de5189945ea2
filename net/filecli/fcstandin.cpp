// The file client's API before it exists: the file servers' usual port. The
// call is logged ("Stand-in: ...").
#include "base/rtl/log.h"
#include "net/filecli/fcapi.h"

uint32_t FcGetClientPort() {
    LogMsgA(LOG_VERBOSE, "Stand-in: FcGetClientPort()");
    return 6112;
}
