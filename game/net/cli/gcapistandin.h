// What the stand-in of the play transaction (gcapistandin.cpp) offers the
// game connection and the tests until the login and its play request exist.
#pragma once

#include <cstdint>

// Makes transId the play request that waits for the game connection's key
// exchange (0: none).
void GcApiStandinWait(uint32_t transId);

// Completes the waiting play request transId with error: true when it was
// the one waiting (called for ids that no transaction of the list holds).
bool GcApiStandinComplete(uint32_t transId, uint32_t error);

struct GcApiStandinResult {
    uint32_t completed;  // play requests completed
    uint32_t transId;    // the last completed one
    uint32_t error;      // and its error
};
// What happened since the last call, then cleared.
GcApiStandinResult GcApiStandinTakeResult();
