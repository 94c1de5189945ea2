// The download tracker: turns the file client's progress record, polled
// from the game thread, into the figures the loading screen and the HUD
// show: a smooth fraction 0..4096, a transfer rate, a status and the files
// remaining. Everything here is arithmetic over the records and the clock
// the caller gives; all of it in unsigned 32 bits, wrapping.
#pragma once

#include <cstddef>
#include <cstdint>

// The file client's progress record as the tracker reads it.
struct DownloadProgressRecord {
    uint32_t receivedBytes;     // all bytes received
    uint32_t currentFileBytes;  // bytes of the file in transfer received so far
    uint32_t currentFileSize;   // its size (0: no file in transfer)
    uint32_t downloadIndex;     // files done (downloaded or found present)
    uint32_t presentIndex;      // of those, files found present without a transfer
    uint32_t bloatIndex;        // files stored and expanded
    uint32_t totalFileCount;    // files of the tracked work
    uint32_t countIncomplete;   // 1 while the count is not known yet
};

constexpr uint32_t DOWNLOAD_FRACTION_ONE = 4096;
constexpr uint32_t DOWNLOAD_AVERAGE_FILE_BYTES = 15360;
constexpr unsigned DOWNLOAD_RATE_SAMPLES = 8;

// Tracker bits.
enum : uint32_t {
    DOWNLOAD_TRACK_HOLD = 1,            // progress counting is held (fraction stays)
    DOWNLOAD_TRACK_LOADING_SCREEN = 2,  // the loading screen tracks
};

// Statuses of the figures.
enum : uint32_t {
    DOWNLOAD_STATUS_CONNECTING = 0,
    DOWNLOAD_STATUS_DOWNLOADING = 2,
    DOWNLOAD_STATUS_DECOMPRESSING = 3,
    DOWNLOAD_STATUS_LOADING = 4,
    DOWNLOAD_STATUS_FAILED = 5,
};

// Overall states of the file client as the figures read them.
enum : uint32_t {
    DOWNLOAD_CLIENT_CONNECTING = 0,
    DOWNLOAD_CLIENT_RUNNING = 2,
    DOWNLOAD_CLIENT_COMPLETE = 3,
    DOWNLOAD_CLIENT_CONNECT_FAILURE = 4,
};

struct DownloadRateSample {
    uint32_t bytes;
    uint32_t time;
};

struct DownloadTracker {
    uint32_t bits;
    DownloadProgressRecord snapshot;
    uint32_t fraction;
    uint32_t consumed;
    uint32_t skipped;
    uint32_t lastBloatIndex;
    uint32_t lastTime;
    uint32_t lastFlushTime;
    DownloadRateSample samples[DOWNLOAD_RATE_SAMPLES];
    uint32_t current, next;
};

struct DownloadFigures {
    uint32_t changeKey;
    uint32_t percent;
    uint32_t status;
    uint32_t bytes;
    uint32_t bytesPerSecond;
    int32_t filesRemaining;  // -1: not known
};

// Starts tracking at snapshot (the tracker bits are left to the caller).
void DownloadTrackerReset(DownloadTracker* tracker, const DownloadProgressRecord& snapshot,
                          uint32_t now);
// The fraction 0..4096: 4095 at most while files remain, 4096 once every
// file is expanded.
uint32_t DownloadTrackerEstimate(DownloadTracker* tracker, const DownloadProgressRecord& record,
                                 uint32_t now);
// Bytes per second over the last samples; a stalled transfer decays it.
uint32_t DownloadTrackerRate(DownloadTracker* tracker, const DownloadProgressRecord& record,
                             uint32_t now);
// The figures of a poll while downloading is enabled (clientState one of
// DOWNLOAD_CLIENT_*, 1 counts as connecting). *flush is set when the local
// archive is due its flush (every 5000 ms).
void DownloadTrackerFigures(DownloadTracker* tracker, const DownloadProgressRecord& record,
                            uint32_t clientState, uint32_t now, DownloadFigures* figures,
                            bool* flush);
// The figures while downloading is disabled.
void DownloadTrackerFiguresDisabled(uint32_t bits, DownloadFigures* figures);

// The start-up window's status line ("Downloading 1.5MB (12KB/sec)") and
// its files line ("2 files remaining"; empty for -1). Always terminated.
void DownloadFormatStatus(const DownloadFigures& figures, wchar_t* out, size_t chars);
void DownloadFormatFilesRemaining(int32_t filesRemaining, wchar_t* out, size_t chars);
