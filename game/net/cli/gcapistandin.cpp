// Stand-in of the play transaction until the login and its session exist:
// one play request can wait for the game connection's key exchange
// (GcApiStandinWait, for the game connection's tests), and the reply
// completes it. Nothing else runs.
#include "game/net/cli/gcapistandin.h"

namespace {

uint32_t s_waiting;
GcApiStandinResult s_result;

}  // namespace

void GcApiStandinWait(uint32_t transId) {
    s_waiting = transId;
}

bool GcApiStandinComplete(uint32_t transId, uint32_t error) {
    if (!transId || transId != s_waiting)
        return false;
    s_waiting = 0;
    s_result.transId = transId;
    s_result.error = error;
    ++s_result.completed;
    return true;
}

GcApiStandinResult GcApiStandinTakeResult() {
    const GcApiStandinResult result = s_result;
    s_result = GcApiStandinResult();
    return result;
}
