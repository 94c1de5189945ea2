// The download tracker's estimate at its worst: one poll that walks all
// 4,095 steps of the bar (every byte of the work arrived and nearly every
// file expanded since the last poll), beside one closed-form division of
// the same figures (received * 4095 / (received + expected)).
#include <cstdint>

#include "bench/bench.h"
#include "game/download/dntrack.h"

BENCH(download_estimate) {
    DownloadProgressRecord snapshot = {};
    snapshot.totalFileCount = 1000;
    DownloadProgressRecord record = snapshot;
    record.receivedBytes = 4095u * 1000;
    record.downloadIndex = 1000;
    record.bloatIndex = 999;
    uint32_t ours = 0, theirs = 0;
    auto runOurs = [&] {
        DownloadTracker tracker = {};
        DownloadTrackerReset(&tracker, snapshot, 0);
        ours = DownloadTrackerEstimate(&tracker, record, 100000);
        BenchKeep(ours);
    };
    auto runClosed = [&] {
        volatile uint32_t expected = 0;
        const uint64_t received = record.receivedBytes - snapshot.receivedBytes;
        theirs = uint32_t(received * 4095 / (received + expected));
        BenchKeep(theirs);
    };
    BenchCompare("DownloadTrackerEstimate, 4095 steps in one poll",
                 "one closed-form division", BenchPerItem("us/poll", 1, 1e6), runOurs, runClosed,
                 [&] { return ours == 4095 && theirs == 4095; });
}
