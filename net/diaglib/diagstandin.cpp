// The network diagnostic before it exists: it runs no check. The call is
// logged ("Stand-in: ...").
#include "base/rtl/log.h"
#include "net/diaglib/diag.h"

void DiagRun(const wchar_t* logPath) {
    LogMsg(LOG_VERBOSE, L"Stand-in: DiagRun(%s)", logPath);
}
