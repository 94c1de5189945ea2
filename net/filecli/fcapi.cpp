/*
 * Turns requests into tasks held in priority order, where each task lists shared,
 * reference-counted file records. Schedule walks the tasks and asks the server for what is
 * missing, and Complete removes stored records and ends tasks that have none left. Calls from the
 * server side, the writer and the bootstrap timer change that state and then run one or both of
 * these again. All of it lives in s_api under its lock, which exists only between FcStart and
 * FcStop. The manifest is needed before base ids can become file ids, so such tasks wait until it
 * is loaded.
 */
#include "net/filecli/fcapi.h"

#include <algorithm>
#include <cstdio>
#include <list>
#include <unordered_map>
#include <vector>

#include "base/os/osclock.h"
#include "base/os/oserr.h"
#include "base/os/exe.h"
#include "base/rtl/exe/filetable.h"
#include "base/rtl/exe/exearchive.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "engine/event/event.h"
#include "net/filecli/fcapi_int.h"
#include "net/filecli/fcdep.h"
#include "net/filecli/fclock.h"

namespace {

// Limit on files in flight. Schedule opens a batch only when a full BATCH of slots is free, so
// requests go out in large groups and not one file at a time.
constexpr unsigned MAX_OUTSTANDING = 32;
constexpr unsigned BATCH = FC_REQUEST_MAX_ENTRIES;

// Task flags.
enum : uint32_t {
    TASK_NO_DEPENDENCIES = 1,
    TASK_NOTIFY = 2,
    TASK_WHOLE_MANIFEST = 4,
};

// API state flags.
enum : uint32_t {
    // Cleared when the server is lost, while STATE_IDS_KNOWN stays set until the next FcStart.
    STATE_SERVER = 1,
    STATE_IDS_KNOWN = 2,
    // Set by FcRequestFiles only. A program file request alone does not cause the manifest to be
    // fetched.
    STATE_REQUESTED = 4,
    // Set once per run, so that the manifest is looked up or requested a single time.
    STATE_BOOTSTRAP = 8,
    STATE_MANIFEST_LOADED = 0x10,
    STATE_MANIFEST_APPLYING = 0x40,
};

// Record flags.
enum : uint32_t {
    REC_DONE = 0x80000000u,   // counted in downloadIndex
    REC_WHOLE = 0x40000000u,  // the next request asks for the whole file
};

// One file version that some task waits for or the server still owes. refs counts one for each
// entry in a task's records and one more while the record is on the outstanding list; Release
// deletes it at zero.
struct FcFileRecord {
    unsigned refs = 0;
    uint32_t fileId = 0;  // 0: a marker on the outstanding list
    uint32_t baseId = 0;
    // The delta base sent with the latest request, 0 for the whole file. OnFileComplete passes it
    // to the writer, which must decode against the same base the server was told.
    uint32_t deltaBase = 0;
    uint32_t flags = 0;
    // True exactly while the record is on outstandingList; Unlink relies on it.
    bool outstanding = false;
};

// One request. It holds either base ids still to be expanded or, once expanded is set, the records
// not yet seen to be stored.
struct FcTask {
    unsigned priority = 0;
    uint32_t sequence = 0;
    // Index of the first record Schedule has not dealt with. Setting it to 0 makes Schedule look
    // at all the records again, which is how lost requests are repeated.
    unsigned scan = 0;
    EventContext* eventContext = nullptr;
    PropContext* propContext = nullptr;
    uint32_t flags = 0;
    bool expanded = false;
    std::vector<uint32_t> baseIds;
    std::vector<FcFileRecord*> records;
};

// Last sequence handed out in one property context. Two contexts can therefore hold equal
// sequences, and lookups compare the context too.
struct SequenceSlot {
    uint32_t last = 0;
};

struct Api {
    FcLock lock;
    bool running = false;
    bool stopping = false;
    uint32_t state = 0;
    CFileRecord* archive = nullptr;
    PropContext* privateContext = nullptr;
    std::list<FcTask*> tasks;
    // Finds a live record by file id so that tasks share it. The map holds no reference; Release
    // erases the entry. Markers are not in it.
    std::unordered_map<uint32_t, FcFileRecord*> files;
    // Records in the order they were requested, with a marker at each place where a cancel was
    // sent. OnRequestReset depends on this order.
    std::list<FcFileRecord*> outstandingList;
    // Entries of outstandingList without the markers, as only real files take up request slots.
    unsigned outstanding = 0;
    uint32_t programFileId = 0;
    uint32_t manifestFileId = 0;
    uint32_t downloadIndex = 0, skipIndex = 0, bloatIndex = 0, indexTotal = 0;
    FcDepSortContext* depContext = nullptr;
    ExeTimer* bootstrapTimer = nullptr;
    bool clientQuitRegistered = false;
};

Api s_api;
FcApiTestHooks s_hooks;

// ---------------------------------------------------------------------------
// The server side, or the test's stand-in for it.

void SrvRequest(unsigned count, const FcRequestEntry* entries) {
    // A hook takes precedence over the real server. With noServer set and no hook, the call does
    // nothing.
    if (s_hooks.request)
        s_hooks.request(count, entries);
    else if (!s_hooks.noServer)
        FcSrvRequest(count, entries);
}
void SrvSendCancel() {
    if (s_hooks.sendCancel)
        s_hooks.sendCancel();
    else if (!s_hooks.noServer)
        FcSrvSendCancel();
}
void SrvDropCurrent() {
    if (s_hooks.dropCurrent)
        s_hooks.dropCurrent();
    else if (!s_hooks.noServer)
        FcSrvDropCurrent();
}
void SrvSetBusy(bool busy) {
    if (!s_hooks.noServer)
        FcSrvSetBusy(busy);
}
unsigned SrvStatus() {
    if (s_hooks.noServer)
        return (s_api.state & STATE_SERVER) ? FC_STATUS_IN_USE : FC_STATUS_CONNECTING;
    return FcSrvGetStatus();
}

// ---------------------------------------------------------------------------
// Records and tasks. API lock held throughout.

void Release(FcFileRecord* rec) {
    // Drops one reference and deletes the record with the last one, so the caller must not touch
    // rec afterwards.
    ASSERT(rec->refs);
    if (--rec->refs)
        return;
    // A marker is no file: it was never counted in indexTotal, and counting
    // its end would take the counts past it.
    if (rec->fileId) {
        ++s_api.bloatIndex;
        // A record dropped before its file came still counts as done, and as skipped, so that
        // downloadIndex can reach indexTotal. With 3 records created and 2 done, cancelling the
        // third moves done from 2 to 3 and skipped from 0 to 1.
        if (!(rec->flags & REC_DONE)) {
            ++s_api.downloadIndex;
            ++s_api.skipIndex;
        }
        s_api.files.erase(rec->fileId);
    }
    delete rec;
}

// Takes a record off the outstanding list and gives up the list's reference. That may be the last
// one, as it is for a marker or for a file whose task was cancelled, so rec may be gone on return.
void Unlink(FcFileRecord* rec) {
    if (!rec->outstanding)
        return;
    rec->outstanding = false;
    s_api.outstandingList.remove(rec);
    if (rec->fileId)
        --s_api.outstanding;
    Release(rec);
}

void ReleaseAllOutstanding() {
    while (!s_api.outstandingList.empty())
        Unlink(s_api.outstandingList.front());
}

void UpdateBusy() { SrvSetBusy(s_api.outstanding > 0); }

// Records still in flight survive this through the outstanding list's reference, so their files
// are accepted when they arrive.
void DeleteTask(FcTask* task) {
    s_api.tasks.remove(task);
    for (FcFileRecord* rec : task->records)
        Release(rec);
    delete task;
}

// Without atHead the task goes behind those of equal or higher priority, which keeps equal
// priorities in order of arrival: a new 1 joins 2, 1, 0 between the 1 and the 0.
void InsertTask(FcTask* task, bool atHead) {
    auto at = s_api.tasks.begin();
    if (!atHead)
        while (at != s_api.tasks.end() && (*at)->priority >= task->priority)
            ++at;
    s_api.tasks.insert(at, task);
}

EventContext* CallerEventContext() { return PropIsDefault() ? nullptr : EventContextGet(); }

// Numbers requests per property context, creating the slot on first use; OnContextDestroy frees
// it. The count wraps from 0xFFFFFFFF to 1, because 0 means "any request" to FcGetRequestStatus.
uint32_t NextSequence() {
    SequenceSlot* slot = static_cast<SequenceSlot*>(PropGet(PROP_SLOT_FILE_CLIENT));
    if (!slot) {
        slot = new SequenceSlot;
        PropSet(PROP_SLOT_FILE_CLIENT, slot);
    }
    if (++slot->last == 0)
        slot->last = 1;
    return slot->last;
}

// Adds a record to the task for each file not yet stored. Pairs without a file id are skipped, so
// a task can end up with no records, and the next Complete then ends it.
void AddFiles(FcTask* task, const FcFilePairArray& pairs) {
    for (unsigned i = 0; i < pairs.Count(); ++i) {
        const FcFilePair& p = pairs[i];
        if (!p.fileId)
            continue;
        uint32_t deltaBase = 0;
        bool pending = false;
        if (FcWriterQuery(task->priority, p.fileId, p.baseId, &deltaBase, &pending))
            continue;
        FcFileRecord* rec;
        auto it = s_api.files.find(p.fileId);
        if (it != s_api.files.end()) {
            rec = it->second;
        } else {
            rec = new FcFileRecord;
            rec->fileId = p.fileId;
            rec->baseId = p.baseId;
            s_api.files[p.fileId] = rec;
            ++s_api.indexTotal;
            // The writer already has this file, so no transfer will count it. It is counted as
            // done and skipped here, and REC_DONE keeps Release from counting it again.
            if (pending) {
                rec->flags |= REC_DONE;
                ++s_api.downloadIndex;
                ++s_api.skipIndex;
            }
        }
        ++rec->refs;
        task->records.push_back(rec);
    }
}

// Takes the sequence and both contexts from the calling thread. The task is not visible to
// Schedule until InsertTask.
FcTask* CreateTask(unsigned priority, uint32_t flags) {
    FcTask* task = new FcTask;
    task->priority = priority;
    task->sequence = NextSequence();
    task->propContext = PropContextGet();
    task->eventContext = CallerEventContext();
    task->flags = flags;
    return task;
}

// Queues one known file ahead of all other tasks. It is marked expanded, so it needs no manifest;
// this is how the manifest itself can be fetched while other tasks wait for it.
void CreateSingle(uint32_t fileId, uint32_t baseId) {
    FcTask* task = CreateTask(2, 0);
    task->expanded = true;
    FcFilePairArray pairs;
    pairs.Add({fileId, baseId});
    AddFiles(task, pairs);
    InsertTask(task, true);
}

// Turns base ids into records through the loaded manifest. The pairs start with file id 0, and
// AddFiles passes over those that still have none after the expansion. The sort context is kept in
// s_api for later calls and freed by FcStop.
void Expand(FcTask* task) {
    FcFilePairArray pairs;
    if (task->flags & TASK_WHOLE_MANIFEST) {
        FcDepList(&pairs);
    } else {
        for (uint32_t base : task->baseIds)
            pairs.Add({0, base});
    }
    FcDepExpand(&pairs, &s_api.depContext, (task->flags & TASK_NO_DEPENDENCIES) != 0);
    AddFiles(task, pairs);
    task->baseIds.clear();
    task->expanded = true;
}

// Requests missing files in task order until the slots run out. A batch may span several tasks,
// since n carries over from one to the next, and the rest goes out after the loop.
void Schedule() {
    if (!(s_api.state & STATE_SERVER))
        return;
    FcRequestEntry batch[BATCH];
    unsigned n = 0;
    for (FcTask* task : s_api.tasks) {
        if (!task->expanded) {
            // The tasks behind this one wait as well, even those that need no manifest, so a later
            // task does not overtake an earlier one.
            if (!(s_api.state & STATE_MANIFEST_LOADED))
                break;
            Expand(task);
        }
        while (task->scan < task->records.size()) {
            FcFileRecord* rec = task->records[task->scan];
            uint32_t deltaBase = 0;
            bool pending = false;
            // Asked again although AddFiles asked before: the file may have been stored or handed
            // to the writer since, and the delta base may have changed.
            const bool stored = FcWriterQuery(task->priority, rec->fileId, rec->baseId,
                                              &deltaBase, &pending);
            if (!stored && !pending && !rec->outstanding) {
                // A new batch needs BATCH free slots. With a BATCH of 16, 17 files in flight leave
                // 15 slots and nothing is sent; at 16 in flight a batch starts. A started batch
                // therefore fits under the limit. Leaving here keeps scan on this record for the
                // next call.
                if (s_api.outstanding >= MAX_OUTSTANDING ||
                    (n == 0 && MAX_OUTSTANDING - s_api.outstanding < BATCH))
                    break;
                // After a failed file the delta is given up and 0 asks for the whole content.
                rec->deltaBase = (rec->flags & REC_WHOLE) ? 0 : deltaBase;
                rec->outstanding = true;
                // The outstanding list's own reference, given back by Unlink.
                ++rec->refs;
                s_api.outstandingList.push_back(rec);
                ++s_api.outstanding;
                batch[n++] = {rec->fileId, rec->deltaBase};
                if (n == BATCH) {
                    SrvRequest(n, batch);
                    n = 0;
                }
            }
            // Also moves past records that are only requested or pending. If such a request is
            // lost, someone must reset scan or add a new task, or the file is not asked for again.
            ++task->scan;
        }
    }
    if (n)
        SrvRequest(n, batch);
    UpdateBusy();
}

bool IsStored(const FcFileRecord* rec) { return FcWriterIsStored(rec->fileId, rec->baseId); }

// Drops stored records from expanded tasks and ends those left empty. Only records before scan are
// checked, or before minScan if that is larger: with 40 records and scan at 32, a minScan of 0
// checks 32 and SIZE_MAX checks all 40.
void Complete(size_t minScan) {
    for (auto it = s_api.tasks.begin(); it != s_api.tasks.end();) {
        // Advanced before the body, because DeleteTask removes the task's node from the list.
        FcTask* task = *it++;
        // An unexpanded task has no records either and would be taken for a finished one.
        if (!task->expanded)
            continue;
        size_t limit = std::min(std::max<size_t>(task->scan, minScan), task->records.size());
        for (size_t i = 0; i < limit;) {
            FcFileRecord* rec = task->records[i];
            if (!IsStored(rec)) {
                ++i;
                continue;
            }
            task->records.erase(task->records.begin() + (long)i);
            --limit;
            // Erasing shifts the later records down, so scan moves with them to stay on the same
            // record: with scan at 5, erasing index 2 makes it 4.
            if (i < task->scan)
                --task->scan;
            Release(rec);
        }
        if (!task->records.empty())
            continue;
        if (task->eventContext) {
            EventPostWake(task->eventContext, task->sequence);
            if (task->flags & TASK_NOTIFY)
                EventPostMessage(task->eventContext, 0, 0, &task->sequence, 4);
        }
        DeleteTask(task);
    }
}

// Schedule goes first because it expands new tasks. A request whose content is all stored is then
// ended by Complete in the same call, so its task may be gone on return.
void ScheduleAndComplete() {
    Schedule();
    Complete(0);
}

// Parses and applies a manifest; 0 or its parse error. API lock held.
unsigned LoadManifest(uint32_t bytes, const void* data) {
    // The previous manifest is released before parsing, so after an error no dependencies are
    // loaded.
    FcDepFreeAll();
    const unsigned error = FcDepLoad(bytes, data);
    if (error)
        return error;
    s_api.state |= STATE_MANIFEST_APPLYING;
    FcWriterApplyManifest();
    // Lets Schedule expand the waiting tasks. That does not happen here; it takes a later
    // Schedule, such as the one in BootstrapProc or OnWriterDone.
    s_api.state |= STATE_MANIFEST_LOADED;
    return 0;
}

int32_t BootstrapProc(void*);

// The flag is set at once, under the caller's lock, so a second caller does not start it again
// before the timer has run.
void StartBootstrap() {
    s_api.state |= STATE_BOOTSTRAP;
    if (!s_api.bootstrapTimer)
        TimerCreate(&s_api.bootstrapTimer, BootstrapProc, 0, nullptr, s_api.privateContext);
}

// The manifest from the archive, or a task that fetches it. Returns the
// error of an unreadable one (with its file id in *fileId).
unsigned Bootstrap(uint32_t* fileId) {
    *fileId = s_api.manifestFileId;
    if (!s_api.manifestFileId)
        return 0;
    if (FcWriterIsStored(s_api.manifestFileId, FC_BASE_MANIFEST)) {
        uint32_t opened = 0;
        // Stays the result when the stream cannot be opened or locked; otherwise LoadManifest
        // replaces it.
        unsigned error = FCDEP_ERR_SHORT;
        if (ExeArchiveStreamOpen(s_api.archive, s_api.manifestFileId, 0, FILE_OPEN_READ,
                                 &opened)) {
            uint32_t bytes = 0;
            const void* data =
                ExeArchiveStreamLock(s_api.archive, s_api.manifestFileId, 0, &bytes);
            if (data) {
                error = LoadManifest(bytes, data);
                ExeFileFreeBuffer(data);
            }
            ExeArchiveCloseStream(s_api.archive, s_api.manifestFileId, 0, &opened);
        }
        return error;
    }
    // Not stored yet, so it is requested like any other file. OnManifestArrived loads it once the
    // writer has it.
    CreateSingle(s_api.manifestFileId, FC_BASE_MANIFEST);
    return 0;
}

int32_t BootstrapProc(void*) {
    uint32_t fileId = 0;
    unsigned error = 0;
    {
        // The scope ends before FcFatalCorrupt, so the API lock is not held while the process is
        // ended or a test hook runs.
        CFcLockScope lock(&s_api.lock);
        if (s_api.stopping)
            return TIMER_NOT_ARMED;
        error = Bootstrap(&fileId);
        ScheduleAndComplete();
    }
    if (error)
        FcFatalCorrupt(fileId, FC_BASE_MANIFEST, error);
    return TIMER_NOT_ARMED;
}

// ---------------------------------------------------------------------------
// Calls from the server side.

void OnServerChange(uint32_t programFileId, uint32_t manifestFileId, uint32_t) {
    // Two zero ids mean that the server is lost; any other pair announces one in use.
    CFcLockScope lock(&s_api.lock);
    if (!s_api.running || s_api.stopping)
        return;
    if (programFileId || manifestFileId) {
        // Both ids must be present and free of the old-version bit. Refused ids are only logged:
        // if earlier ids are known, the server is still used with those. The first accepted pair
        // stays in force for the whole run.
        if ((programFileId | manifestFileId) & FC_OLD_VERSION_BIT || !programFileId ||
            !manifestFileId) {
            LogMsgA(LOG_WARNING, "FcApi: server file ids %#x, %#x refused", programFileId,
                    manifestFileId);
        } else if (!(s_api.state & STATE_IDS_KNOWN)) {
            s_api.programFileId = programFileId;
            s_api.manifestFileId = manifestFileId;
        }
        if (s_api.programFileId)
            s_api.state |= STATE_SERVER | STATE_IDS_KNOWN;
        // The manifest is fetched once the ids are known and something was asked for, whichever
        // comes second. FcRequestFiles makes the same check for the other order.
        if ((s_api.state & STATE_IDS_KNOWN) && (s_api.state & STATE_REQUESTED) &&
            !(s_api.state & STATE_BOOTSTRAP))
            StartBootstrap();
        ScheduleAndComplete();
    } else {
        s_api.state &= ~STATE_SERVER;
        // What was in flight will not come from this server. Restarting each scan makes the next
        // server receive requests for whatever is still missing.
        for (FcTask* task : s_api.tasks)
            task->scan = 0;
        ReleaseAllOutstanding();
        UpdateBusy();
    }
}

// Returns false for a file that is not outstanding or has a zero size. While the client is not
// running or is stopping it returns true, so a late file is dropped without being reported as
// unrequested.
bool OnFileComplete(uint32_t fileId, uint32_t checksum, uint32_t outputBytes,
                    uint32_t compressedBytes, TArray<uint8_t>* data) {
    ASSERT(data);
    CFcLockScope lock(&s_api.lock);
    if (!s_api.running || s_api.stopping)
        return true;
    auto it = s_api.files.find(fileId);
    if (it == s_api.files.end() || !it->second->outstanding || !outputBytes || !compressedBytes) {
        LogMsgA(LOG_WARNING, "FcApi: file %#x was not requested", fileId);
        return false;
    }
    FcFileRecord* rec = it->second;
    uint32_t deltaBase = 0;
    bool pending = false;
    if (!FcWriterQuery(0, fileId, rec->baseId, &deltaBase, &pending) && !pending)
        FcWriterDeliver(fileId, rec->deltaBase, checksum, outputBytes, compressedBytes, data);
    // A file that failed and is transferred again is counted only once.
    if (!(rec->flags & REC_DONE)) {
        rec->flags |= REC_DONE;
        ++s_api.downloadIndex;
    }
    // Frees the request slot and may delete rec, so this has to be its last use.
    // ScheduleAndComplete can then fill the slot.
    Unlink(rec);
    ScheduleAndComplete();
    return true;
}

// Drops the requests that a cancel or reset made void: those after fileId up to and including the
// first marker, or from the start of the list if fileId is not found before it. With 10001, 10002,
// 10003 and a marker, a reset at 10001 keeps 10001 and drops the other three. Entries behind the
// marker were requested after the cancel and stay.
void OnRequestReset(uint32_t fileId) {
    CFcLockScope lock(&s_api.lock);
    if (!s_api.running || s_api.stopping)
        return;
    auto& list = s_api.outstandingList;
    auto at = list.begin();
    while (at != list.end() && (*at)->fileId && (*at)->fileId != fileId)
        ++at;
    // Gathered first, because Unlink removes nodes from the list being walked.
    std::vector<FcFileRecord*> drop;
    auto from = list.begin();
    if (at != list.end() && (*at)->fileId == fileId)
        from = std::next(at);
    for (auto i = from; i != list.end(); ++i) {
        drop.push_back(*i);
        if (!(*i)->fileId)
            break;
    }
    for (FcFileRecord* rec : drop)
        Unlink(rec);
    // Dropped files that a task still wants are requested again; Schedule passes over those still
    // outstanding.
    for (FcTask* task : s_api.tasks)
        task->scan = 0;
    ScheduleAndComplete();
}

const FcSrvApi SERVER_TABLE = {OnServerChange, OnFileComplete, OnRequestReset};

// ---------------------------------------------------------------------------
// Calls from the writer.

void OnFileFailed(uint32_t fileId, uint32_t baseId) {
    // The first failure of a record asks for the whole file, and a further one, with REC_WHOLE
    // already set, also leaves the server.
    bool drop = false;
    {
        CFcLockScope lock(&s_api.lock);
        if (!s_api.running || s_api.stopping)
            return;
        auto it = s_api.files.find(fileId);
        if (it != s_api.files.end()) {
            if (it->second->flags & REC_WHOLE)
                drop = true;
            it->second->flags |= REC_WHOLE;
        }
        // The tasks that wait for this file have already scanned past its record, so a new task at
        // the head is what gets it requested again. It shares the same record if that is still
        // alive.
        CreateSingle(fileId, baseId);
        if (!drop)
            ScheduleAndComplete();
    }
    if (drop) {
        // The server is left first, so that the request goes to the next one.
        SrvDropCurrent();
        // The lock was free during the drop, so the client may have begun to stop and the state is
        // checked again.
        CFcLockScope lock(&s_api.lock);
        if (s_api.running && !s_api.stopping)
            ScheduleAndComplete();
    }
}

// Gives the parse error back to the writer. The second manifest base is accepted but not parsed.
unsigned OnManifestArrived(uint32_t baseId, uint32_t bytes, const void* data) {
    ASSERT_TEXT(baseId == FC_BASE_MANIFEST || baseId == FC_BASE_MANIFEST_2,
                "No valid case for switch variable 'baseId'");
    CFcLockScope lock(&s_api.lock);
    if (baseId != FC_BASE_MANIFEST)
        return 0;
    return LoadManifest(bytes, data);
}

// Schedules in any case, but looks for finished tasks only when the pass reports that it finished
// something. It takes the API lock itself.
void OnWriterDone(bool finished) {
    CFcLockScope lock(&s_api.lock);
    if (!s_api.running || s_api.stopping)
        return;
    Schedule();
    if (finished)
        Complete(0);
}

const FcWriterCalls WRITER_CALLS = {OnFileFailed, OnManifestArrived, FcFatalCorrupt,
                                    OnWriterDone};

// Runs when a property context ends. Tasks keep plain pointers to their contexts, so those of this
// one must go now, or Complete would later wake an event context that no longer exists. The lock
// is taken only while running, since it does not exist otherwise.
void OnContextDestroy(void* state) {
    PropContext* context = PropContextGet();
    if (s_api.running) {
        CFcLockScope lock(&s_api.lock);
        for (auto it = s_api.tasks.begin(); it != s_api.tasks.end();) {
            FcTask* task = *it++;
            if (task->propContext == context)
                DeleteTask(task);
        }
    }
    delete static_cast<SequenceSlot*>(state);
}

const int s_slotDestroy = PropSetDestroyProc(PROP_SLOT_FILE_CLIENT, OnContextDestroy);

void OnClientQuit(const EventHdr*, const void*) {
    EventUnregisterHandler(EVENT_QUIT, OnClientQuit);
    s_api.clientQuitRegistered = false;
    FcWriterOnQuit();
}

}  // namespace

// The struct is copied, so the caller's need not outlive the call.
void FcApiSetTestHooks(const FcApiTestHooks* hooks) { s_hooks = hooks ? *hooks : FcApiTestHooks{}; }

const FcSrvApi* IFcApiServerTable() { return &SERVER_TABLE; }

unsigned IFcApiOutstanding() {
    CFcLockScope lock(&s_api.lock);
    return s_api.outstanding;
}

void FcStart(HArchive archive, uint32_t hostNameFlags, const FcExpansion* expansion) {
    ASSERT(archive);
    ASSERT_TEXT(!s_api.running, "!s_running");
    (void)s_slotDestroy;
    FcLockInit(&s_api.lock, FC_LOCK_API);
    s_api.archive = FileHandleGetExeFile(archive);
    s_api.state = 0;
    s_api.stopping = false;
    s_api.programFileId = s_api.manifestFileId = 0;
    s_api.downloadIndex = s_api.skipIndex = s_api.bloatIndex = s_api.indexTotal = 0;
    // Only the client's timers run on it: no slot of its own (an event
    // context there would count as live and keep the program's run from
    // ending before the shut-down stops the client).
    s_api.privateContext = PropContextCreate(PROP_CREATE_NO_CREATORS);
    // Set before the writer and the server start, because their calls into this module are ignored
    // while it is false. The writer starts first, as files from the server are handed to it.
    s_api.running = true;
    FcWriterStart(s_api.archive, &WRITER_CALLS, expansion, s_api.privateContext);
    if (CallerEventContext()) {
        FcWriterSetClient();
        EventRegisterHandler(EVENT_QUIT, OnClientQuit, 0);
        s_api.clientQuitRegistered = true;
    }
    if (!s_hooks.noServer)
        FcSrvStart(hostNameFlags, &SERVER_TABLE, s_api.privateContext);
}

// The order matters: the server stops first, then the stopping flag turns away late calls, then
// the timer and the writer end, and only then are tasks and records freed. The private context
// goes after everything that runs on it.
void FcStop() {
    ASSERT(s_api.running);
    if (s_api.clientQuitRegistered && CallerEventContext() == FcWriterGetClient()) {
        EventUnregisterHandler(EVENT_QUIT, OnClientQuit);
        s_api.clientQuitRegistered = false;
        FcWriterOnQuit();
    }
    if (!s_hooks.noServer)
        FcSrvStop();
    {
        CFcLockScope lock(&s_api.lock);
        s_api.stopping = true;
    }
    if (s_api.bootstrapTimer) {
        // Waits for a running BootstrapProc, which takes the API lock, so the lock must not be
        // held here. The same holds for FcWriterStop, whose calls take it too.
        TimerDelete(s_api.bootstrapTimer, TIMER_DELETE_WAIT);
        s_api.bootstrapTimer = nullptr;
    }
    FcWriterStop();
    {
        CFcLockScope lock(&s_api.lock);
        // Tasks give up their references first and the outstanding list gives up the rest, which
        // frees the records.
        while (!s_api.tasks.empty())
            DeleteTask(s_api.tasks.front());
        ReleaseAllOutstanding();
        s_api.outstanding = 0;
        FcDepSortFree(s_api.depContext);
        s_api.depContext = nullptr;
        FcDepFreeAll();
        s_api.running = false;
    }
    PropContextDestroy(s_api.privateContext);
    s_api.privateContext = nullptr;
    FcLockDelete(&s_api.lock);
}

uint32_t FcRequestFiles(const uint32_t* baseIds, unsigned count, uint32_t flags) {
    ASSERT(baseIds);
    ASSERT(s_api.running);
    CFcLockScope lock(&s_api.lock);
    s_api.state |= STATE_REQUESTED;
    if ((s_api.state & STATE_IDS_KNOWN) && !(s_api.state & STATE_BOOTSTRAP))
        StartBootstrap();
    uint32_t taskFlags = 0;
    if (flags & FC_REQUEST_NOTIFY)
        taskFlags |= TASK_NOTIFY;
    if (flags & FC_REQUEST_NO_DEPENDENCIES)
        taskFlags |= TASK_NO_DEPENDENCIES;
    if (flags & FC_REQUEST_WHOLE_MANIFEST)
        taskFlags |= TASK_WHOLE_MANIFEST;
    // A priority of 3 is treated as 2.
    FcTask* task = CreateTask(std::min<unsigned>(flags & FC_REQUEST_PRIORITY_MASK, 2), taskFlags);
    task->baseIds.assign(baseIds, baseIds + count);
    InsertTask(task, false);
    // Copied now because ScheduleAndComplete may finish and delete the task.
    const uint32_t sequence = task->sequence;
    ScheduleAndComplete();
    return sequence;
}

// Needs no manifest, as the file id is known, but the task still queues behind earlier ones of
// priority 2 and waits if one of those waits for the manifest.
uint32_t FcRequestProgramFile() {
    CFcLockScope lock(&s_api.lock);
    ASSERT_TEXT(s_api.programFileId, "s_programFileId");
    FcTask* task = CreateTask(2, 0);
    task->expanded = true;
    FcFilePairArray pairs;
    pairs.Add({s_api.programFileId, FC_BASE_PROGRAM});
    AddFiles(task, pairs);
    InsertTask(task, false);
    const uint32_t sequence = task->sequence;
    ScheduleAndComplete();
    return sequence;
}

void FcCancel(uint32_t sequence) {
    bool cancelled = false;
    CFcLockScope lock(&s_api.lock);
    PropContext* context = PropContextGet();
    for (FcTask* task : s_api.tasks) {
        if (task->sequence == sequence && task->propContext == context) {
            DeleteTask(task);
            cancelled = true;
            // The list node is gone after DeleteTask, so the loop must not go on.
            break;
        }
    }
    if (!cancelled)
        return;
    // Only when no task is left is the server told to stop. The marker records where in the
    // request order the cancel was sent, so the later reset does not touch newer requests. If
    // other tasks remain, the cancelled one's files simply finish arriving.
    if (s_api.tasks.empty()) {
        FcFileRecord* marker = new FcFileRecord;
        marker->refs = 1;
        marker->outstanding = true;
        s_api.outstandingList.push_back(marker);
        SrvSendCancel();
    }
    FcWriterLowerAll();
    // Schedule is not run here, so all records are checked for being stored, not just those
    // already scanned.
    Complete(SIZE_MAX);
}

unsigned FcGetRequestStatus(uint32_t sequence) {
    CFcLockScope lock(&s_api.lock);
    PropContext* context = PropContextGet();
    bool found = false;
    // Sequence 0 matches a task of any context; another value matches only the caller's own. An
    // unknown sequence therefore reads as done.
    for (FcTask* task : s_api.tasks)
        if (sequence ? (task->sequence == sequence && task->propContext == context) : true)
            found = true;
    return found ? SrvStatus() : FC_STATUS_DONE;
}

unsigned FcGetProgress(FcProgress* progress) {
    ASSERT(progress);
    FcSrvProgress srv = {};
    // Read before the API lock is taken, so the transfer figures and the record counts may be from
    // slightly different moments.
    if (!s_hooks.noServer)
        FcSrvGetProgress(&srv);
    CFcLockScope lock(&s_api.lock);
    progress->received = srv.received;
    progress->compressedBytes = srv.compressedBytes;
    progress->downloadIndex = s_api.downloadIndex;
    progress->skipIndex = s_api.skipIndex;
    progress->bloatIndex = s_api.bloatIndex;
    progress->indexTotal = s_api.indexTotal;
    progress->totalReceived = (uint32_t)srv.total;
    bool waitsForManifest = false;
    for (FcTask* task : s_api.tasks)
        if (!task->expanded)
            waitsForManifest = true;
    progress->waiting = (waitsForManifest || !s_api.programFileId) ? 1 : 0;
    // Having no tasks is not enough: after a cancel, files still in flight keep their records
    // until they arrive or are reset.
    if (s_api.programFileId && s_api.tasks.empty() && s_api.files.empty())
        return FC_STATUS_DONE;
    return SrvStatus();
}

unsigned FcGetProgramFileId(uint32_t* fileId) {
    ASSERT(fileId);
    CFcLockScope lock(&s_api.lock);
    if (!s_api.programFileId)
        return SrvStatus();
    *fileId = s_api.programFileId;
    return FC_STATUS_DONE;
}

uint32_t FcGetClientPort() { return s_hooks.noServer ? 0 : FcSrvGetClientPort(); }

void FcSetMode(uint32_t mode) {
    FcWriterSetMode(mode & 3, (mode & 0x40000000u) != 0);
    if (!s_hooks.noServer)
        FcSrvSetSpeedClass(mode >> 31);
}

// Must run on the client's event context. The result of the pass goes through OnWriterDone, so
// requests it satisfied are ended before this returns.
int FcArchiveTick() {
    if (!s_api.running)
        return 0;
    EventContext* client = FcWriterGetClient();
    ASSERT_TEXT(client, "s_clientContext");
    ASSERT_TEXT(client == CallerEventContext(), "s_clientContext == EventContextGetActive()");
    const bool finished = FcWriterForegroundPass();
    OnWriterDone(finished);
    return finished ? 1 : 0;
}

void FcFatalCorrupt(uint32_t fileId, uint32_t baseId, unsigned error) {
    if (!error)
        return;
    // With both entries gone, the next start does not find the manifest stored and requests it
    // again. Turning auto flush off and on commits the deletions before the process ends.
    ExeArchiveDeleteFile(s_api.archive, fileId);
    ExeArchiveDeleteFile(s_api.archive, baseId);
    ExeArchiveSetAutoFlush(s_api.archive, false);
    ExeArchiveSetAutoFlush(s_api.archive, true);
    // The longest text, with two ids of ten characters and a ten-digit error, is 47 characters and
    // fits.
    char text[64];
    std::snprintf(text, sizeof text, "File %#x:%#x corrupt (%u)", fileId, baseId, error);
    LogMsgA(LOG_WARNING, "%s", text);
    if (s_hooks.fatal) {
        s_hooks.fatal(text);
        return;
    }
    ErrFatalPrintf("%s", text);
}
