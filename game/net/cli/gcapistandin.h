// What the stand-in of the client connection API (gcapistandin.cpp) offers
// the tests until the transactions exist.
#pragma once

#include <cstdint>

// Makes transId the transaction that waits for its reply (0: none).
void GcApiStandinWait(uint32_t transId);

struct GcApiStandinResult {
    uint32_t runs;       // GcApiRunTransactions calls
    uint32_t completed;  // transactions completed
    uint32_t transId;    // the last completed one
    uint32_t error;      // and its error
};
// What happened since the last call, then cleared.
GcApiStandinResult GcApiStandinTakeResult();
