// The download API: the game's front to the file client. Screens and game
// clients ask here for archive files by base id; requests become file-client
// requests with a priority and options, cancelable ones are kept in two
// tracked lists (to cancel, pause and resume them), requests made while a
// download mode is set are merged per run of equal flags, deferred calls run
// once downloading ends, and the file client's progress becomes the tracker's
// figures (dntrack.h). Game thread only.
#pragma once

#include <cstdint>

#include "game/download/dntrack.h"

#include "base/rtl/file.h"

struct FcExpansion;
struct FcProgress;

enum : uint32_t {
    DOWNLOAD_FLAG_CANCELABLE = 0x1,         // kept in the cancelable list
    DOWNLOAD_FLAG_PROGRESS = 0x2,           // afterwards progress counting resumes
    DOWNLOAD_FLAG_NO_DEPENDENCIES = 0x4,    // only the listed files
    DOWNLOAD_FLAG_LOW_PRIORITY = 0x8,       // file-client priority 0
    DOWNLOAD_FLAG_HIGH_PRIORITY = 0x10,     // file-client priority 2 (wins over 0x8)
    DOWNLOAD_FLAG_ALL_FILES = 0x20,         // every file of the file-dependency table
    DOWNLOAD_FLAG_CANCELABLE_EXTRA = 0x10000,  // kept in the second (manifest) list
};

// The file client's calls the API makes, replaceable for tests
// (DownloadSetTestHooks); each is the Fc* call of net/filecli/fcapi.h.
struct DownloadTestHooks {
    uint32_t (*requestFiles)(const uint32_t* baseIds, unsigned count, uint32_t options);
    void (*cancel)(uint32_t sequence);
    unsigned (*getRequestStatus)(uint32_t sequence);
    unsigned (*getProgress)(FcProgress* progress);
    int (*archiveTick)();
    void (*setMode)(uint32_t mode);
    uint32_t (*now)();           // milliseconds
    void (*flushArchive)();      // the local archive's periodic flush
    void (*setAutoFlush)(bool);  // the local archive's auto-flush
    void (*start)(HArchive archive, uint32_t hostNameFlags, const FcExpansion* expansion);
    void (*stop)();
};
// null: the real file client and clock.
void DownloadSetTestHooks(const DownloadTestHooks* hooks);
// Forgets every list, the batch, the mode, the tracker and the flags
// (downloading enabled, not paused, no file client). For tests.
void DownloadResetForTest();
// Whether the file client counts as started (the hooks' client answers).
// For tests.
void DownloadSetClientRunningForTest(bool running);

// The start-up step's set-up of the file client: a reference to the local
// archive (opened when needed), the client started on it with the content
// expansion and the host-name flags of DnsNameBuild (fully qualified names
// with -fqdn), download mode 0. False when the archive cannot be opened.
// Nothing happens while downloading is disabled (true).
bool DownloadStartFileClient(uint32_t hostNameFlags);
// The shell's end of downloading, with no property context current: the
// start-up window closed, the file client stopped, the local archive
// released (every reference the download code took), both tracked lists
// and the deferred calls freed. Asserts "PropIsDefault()".
void DownloadShutdown();

int32_t DownloadRequestFiles(uint32_t count, const uint32_t* fileIds, uint32_t flags);
int32_t DownloadSubmit(uint32_t count, const uint32_t* fileIds, uint32_t flags);
void DownloadCancelAll();
void DownloadEnable(bool enable);
bool DownloadIsEnabled();
bool DownloadIsActive();

using DownloadDeferFn = uint32_t (*)();
// With no download active runs fn at once and returns its result; else
// queues it once (to run when every file is downloaded, or with whenIdle
// when the file client is idle) and returns 0.
uint32_t DownloadDeferCall(DownloadDeferFn fn, bool whenIdle);
void DownloadDeferCancel(DownloadDeferFn fn);

void DownloadPause(bool pause);
void DownloadSetMode(uint32_t mode);
int32_t DownloadRequestMapManifests();
int32_t DownloadRequestBaseManifest();
bool DownloadPollArchive();
bool DownloadPollArchiveQuiet();

void DownloadTrackSetState(bool holdProgress, bool loadingScreen);
void DownloadTrackEnd();
bool DownloadIsLoadingScreenTracked();
void DownloadGetReceivedBytes(uint32_t* bytes);
void DownloadGetProgress(uint32_t* changeKey, uint32_t* percent, uint32_t* status,
                         uint32_t* bytes, uint32_t* bytesPerSecond, int32_t* filesRemaining);

// The start-up step's view of the file client: a request's status
// (FcGetRequestStatus; FC_STATUS_DONE when no client runs), the overall
// state with the progress record (FC_STATUS_DONE without a client), and the
// clock of the download API.
unsigned DownloadGetRequestStatus(uint32_t request);
unsigned DownloadGetClientState(FcProgress* progress);
uint32_t DownloadGetTime();

// Tracked requests of the cancelable (0) or extra (1) list. For tests and
// the diagnostics.
uint32_t DownloadGetTrackedCount(uint32_t list);
