/*
 * Turns requests for archive files into file-client calls, and the client's answers into figures
 * and deferred calls. DownloadRequestFiles hands ids to DownloadSubmit, which maps flags to
 * options, and Track keeps what can be cancelled; with a download mode set, ids first wait in a
 * batch for FlushBatch. The functions share the one State s and reach the client through its hook
 * table. Deferred calls run from AfterPoll, so they depend on somebody polling DownloadGetProgress
 * or DownloadGetReceivedBytes. Until DownloadStartFileClient has run, requests are dropped and
 * polls report an idle client.
 */
#include "game/download/dnapi.h"

#include <algorithm>
#include <list>
#include <vector>

#include "base/os/osclock.h"
#include "base/os/oserr.h"
#include "base/rtl/prop.h"
#include "game/const/constmanifest.h"
#include "game/download/dnarchive.h"
#include "game/download/dnbloat.h"
#include "game/download/dnwindow.h"
#include "net/filecli/fcapi.h"

namespace {

constexpr uint32_t PRIORITY_LOW = 0;
constexpr uint32_t PRIORITY_NORMAL = 1;
constexpr uint32_t PRIORITY_HIGH = 2;
constexpr int32_t NOT_SUBMITTED = -1;
constexpr uint32_t MANIFEST_BASE = 1;
constexpr uint32_t MANIFEST_EXTRA = 2;
constexpr uint32_t MODES = 5;
// The file client's mode values of the download modes.
constexpr uint32_t FC_MODE_NORMAL = 1;
constexpr uint32_t FC_MODE_DEFER = 0x40000002;
constexpr uint32_t FC_MODE_DEFER_SLOW = 0xC0000002;

// Keeps its own copy of the ids and flags, because DownloadPause(false) submits the same request
// again from them. The number is then replaced by the new one.
struct TrackedRequest {
    std::vector<uint32_t> fileIds;
    uint32_t flags;
    int32_t request;
};

struct Deferred {
    DownloadDeferFn fn;
};

// DownloadArchiveSetAutoFlush asserts both an open archive and a reference, so both are tested
// before it is called.
bool ArchiveHeld() {
    return DownloadArchiveGetHandle() && DownloadArchiveGetRefCount();
}

// Turning auto-flush on flushes the archive.
void FlushArchive() {
    if (!ArchiveHeld())
        return;
    DownloadArchiveSetAutoFlush(true);
    // Auto-flush ends up off whatever it was before; DownloadTrackEnd turns it on again.
    DownloadArchiveSetAutoFlush(false);
}

void SetAutoFlush(bool value) {
    if (ArchiveHeld())
        DownloadArchiveSetAutoFlush(value);
}

// The initialisers are positional and must follow the field order of DownloadTestHooks. Some
// neighbours in meaning share a signature (cancel and setMode, flushArchive and stop), so the
// compiler would accept them swapped.
const DownloadTestHooks REAL_HOOKS = {
    FcRequestFiles, FcCancel,     FcGetRequestStatus, FcGetProgress, FcArchiveTick, FcSetMode,
    TimeGetMs,      FlushArchive, SetAutoFlush,       FcStart,       FcStop,
};

struct State {
    const DownloadTestHooks* hooks = &REAL_HOOKS;
    bool disabled = false;
    // Set by DownloadSubmit and cleared once a poll finds everything downloaded; cancelling
    // requests leaves it set until then.
    bool active = false;
    bool paused = false;
    bool clientStarted = false;
    // Any value but 0 makes DownloadRequestFiles collect ids in the batch.
    uint32_t mode = 0;
    std::list<TrackedRequest> lists[2];  // cancelable, extra
    std::vector<uint32_t> batch;
    // Applies to the whole batch and has a meaning only while the batch holds ids.
    uint32_t batchFlags = 0;
    std::vector<DownloadDeferFn> deferredDownloaded, deferredIdle;
    DownloadTracker tracker = {};
};

State s;

void ClearHold() {
    s.tracker.bits &= ~DOWNLOAD_TRACK_HOLD;
}

// The extra flag is tested first, so a request with both flags (0x10001) goes in the extra list
// alone. A request that was refused is kept too, with NOT_SUBMITTED as its number, for a later
// resume.
void Track(const uint32_t* ids, uint32_t count, uint32_t flags, int32_t request) {
    std::list<TrackedRequest>* list = nullptr;
    if (flags & DOWNLOAD_FLAG_CANCELABLE_EXTRA)
        list = &s.lists[1];
    else if (flags & DOWNLOAD_FLAG_CANCELABLE)
        list = &s.lists[0];
    if (list)
        list->push_back({std::vector<uint32_t>(ids, ids + count), flags, request});
}

void FlushBatch() {
    if (s.batch.empty())
        return;
    std::vector<uint32_t> ids;
    // The ids move to a local vector, which leaves the batch empty for the next run before
    // anything is submitted.
    ids.swap(s.batch);
    const uint32_t flags = s.batchFlags;
    const int32_t request = DownloadSubmit(uint32_t(ids.size()), ids.data(), flags);
    Track(ids.data(), uint32_t(ids.size()), flags, request);
    if (flags & DOWNLOAD_FLAG_PROGRESS)
        ClearHold();
}

void CancelList(std::list<TrackedRequest>* list) {
    for (const TrackedRequest& r : *list) {
        // NOT_SUBMITTED is no client number and would become 0xFFFFFFFF in the cast, so it is
        // sorted out before the client is asked.
        if (r.request != NOT_SUBMITTED && s.hooks->getRequestStatus(uint32_t(r.request)) < FC_STATUS_DONE)
            s.hooks->cancel(uint32_t(r.request));
    }
    list->clear();
}

DownloadProgressRecord Convert(const FcProgress& p) {
    DownloadProgressRecord r;
    r.receivedBytes = p.totalReceived;
    r.currentFileBytes = p.received;
    r.currentFileSize = p.compressedBytes;
    r.downloadIndex = p.downloadIndex;
    r.presentIndex = p.skipIndex;
    r.bloatIndex = p.bloatIndex;
    r.totalFileCount = p.indexTotal;
    r.countIncomplete = p.waiting;
    return r;
}

void RunDeferred(std::vector<DownloadDeferFn>* list) {
    // A called function may queue again: it runs in this same loop.
    while (!list->empty()) {
        // The pointer is copied and removed before the call, since the function may change this
        // vector. Taking from the back runs the last queued function first.
        const DownloadDeferFn fn = list->back();
        list->pop_back();
        fn();
    }
}

// The file client is asked only while it runs (DownloadStartFileClient to
// DownloadShutdown): before, nothing is set up to answer.
bool ClientUp() {
    return s.clientStarted;
}

// The shared poll: the record, the state; runs the deferred calls. Without
// a file client: nothing to do.
unsigned PollProgress(DownloadProgressRecord* record) {
    FlushBatch();
    // Stays all zero without a client. Together with FC_STATUS_DONE, AfterPoll reads that as
    // everything downloaded and runs both deferred lists.
    FcProgress progress = {};
    if (!ClientUp()) {
        *record = Convert(progress);
        return FC_STATUS_DONE;
    }
    s.hooks->archiveTick();
    const unsigned state = s.hooks->getProgress(&progress);
    *record = Convert(progress);
    return state;
}

// Everything downloaded: the counts agree once they are known (a request
// that still waits for the manifest has counted nothing yet).
void AfterPoll(const DownloadProgressRecord& record, unsigned state) {
    if (record.countIncomplete || record.downloadIndex != record.totalFileCount)
        return;
    // Cleared before the deferred functions run: one that calls DownloadDeferCall gets its
    // function run at once, unless a new request has made downloading active again.
    s.active = false;
    RunDeferred(&s.deferredDownloaded);
    if (state == FC_STATUS_DONE) {
        // While paused the lists hold what DownloadPause(false) has to submit again, so an idle
        // client must not empty them.
        if (!s.paused) {
            s.lists[0].clear();
            s.lists[1].clear();
        }
        RunDeferred(&s.deferredIdle);
    }
}

// Replaces earlier manifest requests. With a mode set, the two requests have different flags
// (0x10000, then 0x10008), so the second one sends the first and waits in the batch itself. The
// result belongs to the last request made, and is 0 when that one was batched.
int32_t RequestManifests(uint32_t extraFlags, bool both) {
    CancelList(&s.lists[1]);
    uint32_t count = 0;
    const uint32_t* ids = ConstManifestGet(MANIFEST_BASE, &count);
    int32_t request = DownloadRequestFiles(count, ids, extraFlags);
    if (both) {
        ids = ConstManifestGet(MANIFEST_EXTRA, &count);
        request = DownloadRequestFiles(count, ids, extraFlags | DOWNLOAD_FLAG_LOW_PRIORITY);
    }
    return request;
}

}  // namespace

void DownloadSetTestHooks(const DownloadTestHooks* hooks) {
    s.hooks = hooks ? hooks : &REAL_HOOKS;
}

void DownloadResetForTest() {
    // The hooks survive the reset; a fresh State would point at the real file client again.
    const DownloadTestHooks* hooks = s.hooks;
    s = State();
    s.hooks = hooks;
}

void DownloadSetClientRunningForTest(bool running) {
    s.clientStarted = running;
}

bool DownloadStartFileClient(uint32_t hostNameFlags) {
    if (s.disabled)
        return true;
    // Takes a reference on each call, even when the client already runs or the open fails;
    // DownloadShutdown gives them all back.
    if (!DownloadArchiveAcquire(true))
        return false;
    if (!s.clientStarted) {
        s.hooks->start(DownloadArchiveGetHandle(), hostNameFlags, DownloadGetExpansion());
        // Must be set before DownloadSetMode, which passes the mode on only to a started client.
        s.clientStarted = true;
    }
    DownloadSetMode(0);
    return true;
}

void DownloadShutdown() {
    ASSERT(PropIsDefault());
    DownloadWindowClose();
    // The client works on the archive handle it was started with, so it stops before the
    // references are released.
    if (s.clientStarted) {
        s.hooks->stop();
        s.clientStarted = false;
    }
    while (DownloadArchiveGetRefCount())
        DownloadArchiveRelease();
    s.lists[0].clear();
    s.lists[1].clear();
    s.batch.clear();
    s.deferredDownloaded.clear();
    s.deferredIdle.clear();
    s.active = false;
}

int32_t DownloadSubmit(uint32_t count, const uint32_t* fileIds, uint32_t flags) {
    ASSERT_TEXT(count && DownloadIsEnabled(), "count && DownloadIsEnabled()");
    ASSERT_TEXT(!(flags & DOWNLOAD_FLAG_LOW_PRIORITY) ||
                    (flags & (DOWNLOAD_FLAG_CANCELABLE | DOWNLOAD_FLAG_CANCELABLE_EXTRA)),
                "!(flags & DOWNLOAD_FLAG_LOW_PRIORITY) || (flags & (DOWNLOAD_FLAG_CANCELABLE | "
                "DOWNLOAD_FLAG_CANCELABLE_EXTRA))");
    ASSERT_TEXT(!(flags & DOWNLOAD_FLAG_LOW_PRIORITY) || !DownloadIsLoadingScreenTracked(),
                "!(flags & DOWNLOAD_FLAG_LOW_PRIORITY) || !ITrackIsLoadingScreenActive()");
    // Callers that track the request keep it with this result, which is how requests made during a
    // pause go out on resume.
    if (!ClientUp() ||
        (s.paused && (flags & (DOWNLOAD_FLAG_CANCELABLE | DOWNLOAD_FLAG_CANCELABLE_EXTRA))))
        return NOT_SUBMITTED;
    uint32_t options = PRIORITY_NORMAL;
    // High is tested before low, so flags 0x19 give priority 2.
    if (flags & DOWNLOAD_FLAG_HIGH_PRIORITY)
        options = PRIORITY_HIGH;
    else if (flags & DOWNLOAD_FLAG_LOW_PRIORITY)
        options = PRIORITY_LOW;
    if (flags & DOWNLOAD_FLAG_NO_DEPENDENCIES)
        options |= FC_REQUEST_NO_DEPENDENCIES;
    if (flags & DOWNLOAD_FLAG_ALL_FILES)
        options |= FC_REQUEST_WHOLE_MANIFEST;
    const uint32_t request = s.hooks->requestFiles(fileIds, count, options);
    s.active = true;
    return int32_t(request);
}

int32_t DownloadRequestFiles(uint32_t count, const uint32_t* fileIds, uint32_t flags) {
    // A dropped request still ends the hold if it carries the progress flag; otherwise the figures
    // would stay held for a download that does not come.
    if (!count || s.disabled || !ClientUp()) {
        if (flags & DOWNLOAD_FLAG_PROGRESS)
            ClearHold();
        return 0;
    }
    // A batch has one set of flags. With a mode set, {1} and {2, 3} with flags 0x1 merge; {4} with
    // 0x11 first sends {1, 2, 3} and then starts a new batch.
    if (!s.batch.empty() && (s.mode == 0 || flags != s.batchFlags))
        FlushBatch();
    if (s.mode != 0) {
        s.batch.insert(s.batch.end(), fileIds, fileIds + count);
        s.batchFlags = flags;
        // The client's number is not known before the flush, so a batched request reports 0.
        // Tracking and the end of the hold also wait for FlushBatch.
        return 0;
    }
    const int32_t request = DownloadSubmit(count, fileIds, flags);
    Track(fileIds, count, flags, request);
    if (flags & DOWNLOAD_FLAG_PROGRESS)
        ClearHold();
    return request;
}

void DownloadCancelAll() {
    // Batched ids with a cancelable flag enter a list here and are cancelled below; those without
    // one are simply sent.
    FlushBatch();
    CancelList(&s.lists[0]);
    CancelList(&s.lists[1]);
}

void DownloadEnable(bool enable) {
    s.disabled = !enable;
    if (!enable) {
        // Without this a later DownloadPause(false) would submit the old requests and fail the
        // enabled assertion in DownloadSubmit.
        s.lists[0].clear();
        s.lists[1].clear();
    }
}

bool DownloadIsEnabled() {
    return !s.disabled;
}

bool DownloadIsActive() {
    return s.active;
}

uint32_t DownloadDeferCall(DownloadDeferFn fn, bool whenIdle) {
    // Sending the batch sets the active flag, so fn waits for batched files too instead of running
    // at once.
    FlushBatch();
    if (!s.active)
        return fn();
    std::vector<DownloadDeferFn>& list = whenIdle ? s.deferredIdle : s.deferredDownloaded;
    // A function is queued once per list, and may stand in both.
    if (std::find(list.begin(), list.end(), fn) == list.end())
        list.push_back(fn);
    return 0;
}

void DownloadDeferCancel(DownloadDeferFn fn) {
    FlushBatch();
    for (auto* list : {&s.deferredIdle, &s.deferredDownloaded})
        list->erase(std::remove(list->begin(), list->end(), fn), list->end());
}

void DownloadPause(bool pause) {
    // Set before the loop, because on resume DownloadSubmit would still refuse cancelable
    // requests.
    s.paused = pause;
    for (std::list<TrackedRequest>& list : s.lists) {
        for (auto it = list.begin(); it != list.end();) {
            if (pause) {
                if (it->request != NOT_SUBMITTED &&
                    s.hooks->getRequestStatus(uint32_t(it->request)) >= FC_STATUS_DONE) {
                    // A finished request leaves the list, so resuming does not ask for its files
                    // again.
                    it = list.erase(it);
                    continue;
                }
                if (it->request != NOT_SUBMITTED)
                    s.hooks->cancel(uint32_t(it->request));
            } else {
                // Goes to DownloadSubmit directly: DownloadRequestFiles would append to the list
                // being walked.
                it->request = DownloadSubmit(uint32_t(it->fileIds.size()), it->fileIds.data(),
                                             it->flags);
            }
            ++it;
        }
    }
}

void DownloadSetMode(uint32_t mode) {
    // Collected ids go out before the mode changes, even when the new mode is then rejected.
    FlushBatch();
    uint32_t value = 0;
    switch (mode) {
    case 0:
    // Mode 3 gives the client the same value as mode 0, but it still batches requests because
    // s.mode is not 0.
    case 3:
        value = FC_MODE_NORMAL;
        break;
    case 1:
    case 2:
        value = FC_MODE_DEFER;
        break;
    case 4:
        value = FC_MODE_DEFER_SLOW;
        break;
    default:
        ASSERT_TEXT(mode < MODES, "No valid case for switch variable 'mode'");
        return;
    }
    s.mode = mode;
    if (ClientUp())
        s.hooks->setMode(value);
}

int32_t DownloadRequestMapManifests() {
    return RequestManifests(DOWNLOAD_FLAG_CANCELABLE_EXTRA, true);
}

int32_t DownloadRequestBaseManifest() {
    return RequestManifests(0, false);
}

bool DownloadPollArchive() {
    ASSERT(PropIsInteractive());
    FlushBatch();
    return ClientUp() && s.hooks->archiveTick() != 0;
}

// Unlike DownloadPollArchive, this neither asserts an interactive context nor sends the batch.
bool DownloadPollArchiveQuiet() {
    return ClientUp() && s.hooks->archiveTick() != 0;
}

void DownloadTrackSetState(bool holdProgress, bool loadingScreen) {
    // Has to come before the bits are set: a batched progress request would clear the new hold,
    // and a low-priority one would fail the loading-screen assertion.
    FlushBatch();
    if (s.hooks->setAutoFlush)
        s.hooks->setAutoFlush(false);
    s.tracker.bits = 0;
    if (holdProgress)
        s.tracker.bits |= DOWNLOAD_TRACK_HOLD;
    if (loadingScreen)
        s.tracker.bits |= DOWNLOAD_TRACK_LOADING_SCREEN;
    FcProgress progress = {};
    if (ClientUp()) {
        s.hooks->archiveTick();
        s.hooks->getProgress(&progress);
    }
    // The current counts become the baseline, so later figures measure from here.
    DownloadTrackerReset(&s.tracker, Convert(progress), s.hooks->now());
}

void DownloadTrackEnd() {
    if (s.hooks->setAutoFlush)
        s.hooks->setAutoFlush(true);
    s.tracker.bits = 0;
}

bool DownloadIsLoadingScreenTracked() {
    return (s.tracker.bits & DOWNLOAD_TRACK_LOADING_SCREEN) != 0;
}

void DownloadGetReceivedBytes(uint32_t* bytes) {
    DownloadProgressRecord record;
    const unsigned state = PollProgress(&record);
    *bytes = 0;
    // Counts from the tracking baseline: 25000 received with a snapshot of 5000 gives 20000. Other
    // client states report 0.
    if (state == DOWNLOAD_CLIENT_RUNNING || state == DOWNLOAD_CLIENT_COMPLETE)
        *bytes = record.receivedBytes - s.tracker.snapshot.receivedBytes;
    // Comes after the result is computed, since a deferred function may restart tracking and move
    // the snapshot.
    AfterPoll(record, state);
}

void DownloadGetProgress(uint32_t* changeKey, uint32_t* percent, uint32_t* status,
                         uint32_t* bytes, uint32_t* bytesPerSecond, int32_t* filesRemaining) {
    DownloadFigures f;
    // While disabled nothing is polled, so this path does not run deferred calls either.
    if (s.disabled) {
        DownloadTrackerFiguresDisabled(s.tracker.bits, &f);
    } else {
        DownloadProgressRecord record;
        const unsigned state = PollProgress(&record);
        bool flush = false;
        DownloadTrackerFigures(&s.tracker, record, state, s.hooks->now(), &f, &flush);
        if (flush && s.hooks->flushArchive)
            s.hooks->flushArchive();
        AfterPoll(record, state);
    }
    *changeKey = f.changeKey;
    *percent = f.percent;
    *status = f.status;
    *bytes = f.bytes;
    *bytesPerSecond = f.bytesPerSecond;
    *filesRemaining = f.filesRemaining;
}

unsigned DownloadGetRequestStatus(uint32_t request) {
    return ClientUp() ? s.hooks->getRequestStatus(request) : FC_STATUS_DONE;
}

unsigned DownloadGetClientState(FcProgress* progress) {
    *progress = FcProgress();
    return ClientUp() ? s.hooks->getProgress(progress) : FC_STATUS_DONE;
}

uint32_t DownloadGetTime() {
    return s.hooks->now();
}

uint32_t DownloadGetTrackedCount(uint32_t list) {
    return list < 2 ? uint32_t(s.lists[list].size()) : 0;
}
