// Stand-in of the auth connection's procedure until the auth protocol
// exists: it accepts the connection and discards what arrives, so that the
// router's links of protocol 3 live and end as they will.
#include "game/net/cli/gcsrv_int.h"

bool GcAuthConnProc(uint32_t, ExeSocket*, uint32_t, const void*, void**) {
    return true;
}
