// The client connection API before it exists: it connects to nothing and
// starts at once. Every call is logged ("Stand-in: ...").
#include "base/rtl/log.h"
#include "game/net/cli/gcapi.h"

void GcApiSetAuthServer(const wchar_t* address) {
    LogMsg(LOG_VERBOSE, L"Stand-in: GcApiSetAuthServer(%s)", address);
}

bool GcApiInit(uint32_t port) {
    LogMsgA(LOG_VERBOSE, "Stand-in: GcApiInit(%u)", port);
    return true;
}

void GcApiShutdown() {
    LogMsgA(LOG_VERBOSE, "Stand-in: GcApiShutdown()");
}
