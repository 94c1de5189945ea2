/*
 * Takes queried files from delivered bytes through decompression, a checksum test and optional
 * expansion into an archive entry named by file id and base id. A query creates a record in the
 * background queue, a delivery hands it data, and timer passes run Process on it; a record whose
 * expansion needs the client context moves to the foreground queue. Data that must wait can be
 * parked in its own stream for a later pass or query. The writer lock guards queues and records,
 * while s_passRunning admits one pass at a time. FcWriterStart comes first, and the client context
 * must be null before FcWriterStop.
 */
#include "net/filecli/fcarchive.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <list>
#include <memory>
#include <unordered_map>
#include <vector>

#include "base/compress/cmpapi.h"
#include "base/os/oserr.h"
#include "base/os/exe.h"
#include "base/rtl/crc.h"
#include "base/rtl/exe/exearchive.h"
#include "base/rtl/exe/filetable.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "engine/event/event.h"
#include "net/filecli/fcarchive_int.h"
#include "net/filecli/fcdep.h"
#include "net/filecli/fclock.h"
#include "net/filecli/fcpark.h"

namespace {

enum : unsigned { THREAD_FG = 0, THREAD_BG = 1, THREADS = 2 };

// Results of processing a record.
enum : int {
    PROCESS_WAIT = 0,      // nothing to do now (no data, deferred, failed)
    PROCESS_DONE = 1,      // finished: stored or parked
    PROCESS_LOADING = 2,   // a stream is still being read
    PROCESS_TO_CLIENT = 3, // its expansion must run on the client context
};

// Stays set in bloatFlags until Process has run the expansion's check on the decompressed data.
constexpr uint32_t BLOAT_UNKNOWN = 0x80000000u;

struct FcWriteRec {
    uint32_t fileId = 0;
    // Index of the list that holds the record; Dequeue relies on it matching.
    unsigned queue = THREAD_BG;
    unsigned priority = 0;
    uint32_t baseId = 0;
    uint32_t deltaBase = 0;         // file id of the old version, 0: none
    uint32_t deltaFileOpened = 0;   // stream 0 of deltaBase | bit 31 is open
    uint32_t savedFileOpened = 0;   // stream 255 is open
    bool savedDataOnDisk = false;   // the download is parked in stream 255
    uint32_t checksum = 0;
    uint32_t outputBytes = 0;
    uint32_t compressedBytes = 0;   // 0 once decompressed
    // Opaque state of an expansion that stopped between steps. While it is set, the parked copy is
    // already deleted, so the expansion has to be finished or its state freed.
    void* incrementalBloat = nullptr;
    bool hasData = false;
    TArray<uint8_t> data;
    uint32_t bloatFlags = BLOAT_UNKNOWN;
    // Owned by a pass while set: the fields above are the pass's alone and
    // a delivery waits in the fields below.
    bool busy = false;
    bool pending = false;           // answered to queries: data here or parked
    bool incoming = false;
    uint32_t inDeltaBase = 0, inChecksum = 0, inOutputBytes = 0, inCompressedBytes = 0;
    TArray<uint8_t> inData;
};

struct Writer {
    FcLock lock;
    bool running = false;
    CFileRecord* archive = nullptr;
    const FcWriterCalls* calls = nullptr;
    FcExpansion expansion = {};
    ExeTimer* timer = nullptr;
    // Owns the records by file id; the queues hold plain pointers to the same objects, so a record
    // leaves its queue before it is erased here.
    std::unordered_map<uint32_t, std::unique_ptr<FcWriteRec>> records;
    std::list<FcWriteRec*> queues[THREADS];
    // Passes that are not final leave records below this priority alone, and FcWriterDeliver parks
    // their data at once.
    unsigned threshold = 0;
    bool defer = false;
    // While null, a file that needs the client context is parked instead of expanded.
    EventContext* clientContext = nullptr;
    // Filled by FcDepExpand and kept between calls of Raise; FcWriterStop frees it.
    FcDepSortContext* depContext = nullptr;
};

Writer s_writer;
// Held for the length of a pass. The lock alone cannot keep two passes apart, since Pass leaves it
// while it processes a record.
std::atomic<bool> s_passRunning{false};
FcWriterTestHooks s_fcArchiveHooks;

// Keeps the list in descending priority, with equal priorities in order of arrival: a new 3 put
// into 5, 3, 3, 1 lands just before the 1. Pass depends on this order when it stops at the
// threshold.
void Enqueue(FcWriteRec* rec, unsigned queue) {
    std::list<FcWriteRec*>& q = s_writer.queues[queue];
    auto at = q.begin();
    while (at != q.end() && (*at)->priority >= rec->priority)
        ++at;
    q.insert(at, rec);
    rec->queue = queue;
}

void Dequeue(FcWriteRec* rec) { s_writer.queues[rec->queue].remove(rec); }

// Brings the timer forward and never pushes it back. There is no timer when the manualTimer hook
// was set at start.
void Wake() {
    if (s_writer.timer)
        TimerSet(s_writer.timer, 0, TIMER_SET_ONLY_EARLIER);
}

bool IdRange(uint32_t id, uint32_t* lowest, uint32_t* highest) {
    *lowest = *highest = 0;
    return ExeArchiveGetIdRange(s_writer.archive, id, lowest, highest);
}

void DeleteId(uint32_t id) { ExeArchiveDeleteFile(s_writer.archive, id); }

// Deletes the entry that id names: its lowest and highest ids (an old
// version is linked under the file's and the base's old-version ids).
void DeleteEntryOf(uint32_t id) {
    uint32_t lowest, highest;
    // The range is read again after each round because an entry can hold more than two ids. With
    // ids a < b < c and id b, the first round deletes c and a, the second b. The loop ends once id
    // itself names nothing.
    while (IdRange(id, &lowest, &highest)) {
        DeleteId(highest);
        if (lowest != highest)
            DeleteId(lowest);
    }
}

// Renames id to its old-version id within its entry.
void Demote(uint32_t id) {
    const uint32_t old = id | FC_OLD_VERSION_BIT;
    uint32_t lowest, highest;
    if (IdRange(old, &lowest, &highest)) {
        uint32_t idLowest, idHighest;
        IdRange(id, &idLowest, &idHighest);
        if (lowest != idLowest || highest != idHighest)
            DeleteId(old);  // an older old version: it goes
    }
    // The old id is linked before id is deleted, since the link finds the entry through id and the
    // entry must keep a name. If the old id already names this entry, just the deletion is left.
    if (!ExeArchiveGetIdRange(s_writer.archive, old, &lowest, &highest))
        ExeArchiveLinkFile(s_writer.archive, old, id);
    DeleteId(id);
}

bool HasContent(uint32_t id) { return ExeArchiveFindStream(s_writer.archive, id, 0); }

// Stream 0 of the file id exists and its entry is the base's.
bool IsStoredLocked(uint32_t fileId, uint32_t baseId) {
    // Having content is not enough, as the base may still name another version. For file 120 of
    // base 5 the entry must span exactly 5 to 120; where file and base are the same id, both ends
    // equal it.
    uint32_t lowest, highest;
    return HasContent(fileId) && IdRange(fileId, &lowest, &highest) &&
           std::min(baseId, fileId) == lowest && std::max(baseId, fileId) == highest;
}

// The ids of an entry other than one: the entry of a base holds the base id
// and the file id of its version (lowest and highest in some order).
uint32_t OtherId(uint32_t lowest, uint32_t highest, uint32_t id) {
    return lowest == id ? highest : lowest;
}

// Finds the old version to ask a delta against; the archive is brought in
// line on the way: a version other than fileId held under the base is
// demoted, a newer one or one without content is deleted, and old versions
// that cannot serve are deleted.
uint32_t FindDeltaBase(uint32_t fileId, uint32_t baseId) {
    uint32_t lowest, highest;
    if (IdRange(baseId, &lowest, &highest)) {
        // Gives baseId itself when the entry has no second id, which is why the branches below
        // test version against baseId before they touch it twice.
        const uint32_t version = OtherId(lowest, highest, baseId);
        if (version != fileId) {
            // A delta goes from a lower file id to a higher one. With base 5 holding 100 and file
            // 120 wanted, 100 is demoted and then 5, so the entry keeps its content under the
            // old-version ids of both.
            const bool usable = version < fileId && !(version & FC_OLD_VERSION_BIT) &&
                                HasContent(version);
            if (usable) {
                if (version != baseId)
                    Demote(version);
                Demote(baseId);
            } else {
                if (version != baseId)
                    DeleteId(version);
                DeleteId(baseId);
            }
        }
    }
    const uint32_t oldBase = baseId | FC_OLD_VERSION_BIT;
    if (!IdRange(oldBase, &lowest, &highest))
        return 0;
    // Continues the example: the entry now spans the old ids of 5 and 100, so the other id without
    // its bit is 100, which is below 120 and is returned if it has content.
    const uint32_t old = OtherId(lowest, highest, oldBase) & ~FC_OLD_VERSION_BIT;
    if (old < fileId && HasContent(old | FC_OLD_VERSION_BIT))
        return old;
    DeleteEntryOf(oldBase);
    return 0;
}

// Reads a whole stream that was opened for reading; false while it loads.
bool LockStream(uint32_t id, uint32_t stream, const void** data, uint32_t* bytes) {
    if (!ExeArchiveStreamIsLoaded(s_writer.archive, id, stream))
        return false;
    *data = ExeArchiveStreamLock(s_writer.archive, id, stream, bytes);
    return true;
}

// Parks the data if no parked copy exists and then drops it from memory in either case. A record
// read back from its stream and decompressed since is not written again; the copy on disk still
// describes it.
void Save(FcWriteRec* rec) {
    if (rec->hasData && !rec->savedDataOnDisk) {
        const uint32_t bytes = rec->data.Count();
        ASSERT(bytes);
        TArray<uint8_t> layout;
        // A compressed size of 0 is stored as such, so data parked after decompression skips that
        // step when it is read back.
        FcParkBuild(&layout, rec->data.Ptr(), bytes, rec->checksum, rec->outputBytes,
                    rec->compressedBytes);
        uint32_t opened = 0;
        if (ExeArchiveStreamWrite(s_writer.archive, rec->fileId, FC_PARK_STREAM, layout.Ptr(),
                                  layout.Count(), 1, &opened)) {
            rec->savedDataOnDisk = true;
        } else {
            LogMsgA(LOG_WARNING, "FcWriter: cannot park file %#x", rec->fileId);
        }
        ExeArchiveCloseStream(s_writer.archive, rec->fileId, FC_PARK_STREAM, &opened);
    }
    rec->data = TArray<uint8_t>();
    rec->hasData = false;
}

// Needs deltaBase to still name the stream that was opened, so callers close before they clear or
// replace it.
void CloseOld(FcWriteRec* rec) {
    if (rec->deltaBase)
        ExeArchiveCloseStream(s_writer.archive, rec->deltaBase | FC_OLD_VERSION_BIT, 0,
                              &rec->deltaFileOpened);
    rec->deltaFileOpened = 0;
}

// Takes the writer lock itself, so it must be called from processing that runs outside it. The
// record stays queued, ready for another delivery.
void Failed(FcWriteRec* rec) {
    rec->data = TArray<uint8_t>();
    rec->hasData = false;
    rec->savedDataOnDisk = false;
    {
        // Queries answer from this flag: the request that follows must see
        // the file as missing.
        CFcLockScope lock(&s_writer.lock);
        // A delivery that came in while the record was busy still counts as pending, although the
        // data just processed was bad.
        rec->pending = rec->incoming;
    }
    s_writer.calls->fileFailed(rec->fileId, rec->baseId);
}

// Deletes the content of every base that the old manifest lists and the new
// one does not, with its old versions.
void PurgeDroppedBases(const void* oldData, uint32_t oldBytes, const TArray<uint8_t>& newData) {
    FcFilePairArray oldPairs, newPairs;
    if (FcDepParsePairs(oldBytes, oldData, &oldPairs) != FCDEP_OK ||
        FcDepParsePairs(newData.Count(), newData.Ptr(), &newPairs) != FCDEP_OK)
        return;
    auto byBase = [](const FcFilePair& a, const FcFilePair& b) { return a.baseId < b.baseId; };
    // The binary search below needs the new pairs ordered by base id; the old ones are simply
    // walked.
    std::sort(newPairs.Ptr(), newPairs.Ptr() + newPairs.Count(), byBase);
    for (unsigned i = 0; i < oldPairs.Count(); ++i) {
        const FcFilePair& p = oldPairs[i];
        // Compares base ids alone: a base that merely changed its file id is kept, and its earlier
        // version can still serve as a delta base.
        if (std::binary_search(newPairs.Ptr(), newPairs.Ptr() + newPairs.Count(), p, byBase))
            continue;
        for (uint32_t id : {p.fileId, p.baseId}) {
            DeleteId(id);
            DeleteEntryOf(id | FC_OLD_VERSION_BIT);
        }
    }
}

bool IsManifest(uint32_t baseId) {
    return baseId == FC_BASE_MANIFEST || baseId == FC_BASE_MANIFEST_2;
}

// The manifest being replaced, for the purge of dropped bases.
void PurgeAgainstOldManifest(FcWriteRec* rec) {
    // The query for a new manifest has normally demoted the previous one, so its old-version id is
    // tried first and the plain base id second. The first that opens is used.
    for (uint32_t id : {rec->baseId | FC_OLD_VERSION_BIT, rec->baseId}) {
        uint32_t opened = 0;
        if (!ExeArchiveFindStream(s_writer.archive, id, 0) ||
            !ExeArchiveStreamOpen(s_writer.archive, id, 0, FILE_OPEN_READ, &opened))
            continue;
        uint32_t bytes = 0;
        const void* data = ExeArchiveStreamLock(s_writer.archive, id, 0, &bytes);
        if (data) {
            if (bytes)
                PurgeDroppedBases(data, bytes, rec->data);
            ExeFileFreeBuffer(data);
        }
        ExeArchiveCloseStream(s_writer.archive, id, 0, &opened);
        return;
    }
}

// Replaces the record's compressed bytes with the checked output. Whatever the outcome, the old
// version is closed and deltaBase cleared, so after a failed delta FcWriterQuery reports no delta
// base.
bool Decompress(FcWriteRec* rec, const void* old, uint32_t oldBytes) {
    TArray<uint8_t> output(rec->outputBytes);
    bool ok = rec->compressedBytes <= rec->outputBytes &&
              CmpDecompress(output.Ptr(), rec->outputBytes, rec->data.Ptr(), rec->compressedBytes,
                            old, old ? oldBytes : 0);
    if (ok) {
        // The checksum covers the output followed by the file id, low byte first: id 0x01020304
        // adds 04 03 02 01. Correct content under the wrong id therefore fails.
        const uint8_t id[4] = {(uint8_t)rec->fileId, (uint8_t)(rec->fileId >> 8),
                               (uint8_t)(rec->fileId >> 16), (uint8_t)(rec->fileId >> 24)};
        const uint32_t crc = CrcCompute(CrcCompute(0, output.Ptr(), output.Count()), id, 4);
        ok = crc == rec->checksum;
        if (!ok)
            LogMsgA(LOG_WARNING, "FcWriter: file %#x fails its checksum (%s)", rec->fileId,
                    rec->deltaBase ? "delta" : "whole");
    }
    CloseOld(rec);
    rec->deltaBase = 0;
    if (!ok) {
        Failed(rec);
        return false;
    }
    rec->data = static_cast<TArray<uint8_t>&&>(output);
    // Zero marks the data as plain, which keeps Process from decompressing it again on a later
    // pass.
    rec->compressedBytes = 0;
    return true;
}

// Expands the data if an expansion is set, writes stream 0 and links the base id to it. False
// leaves the record queued, either with an expansion under way or after Failed.
bool Store(FcWriteRec* rec, bool mayDefer, bool final) {
    // Runs once per file, not again when a stopped expansion resumes. Deleting the file id takes
    // the parked stream with it, hence the cleared flag.
    if (!rec->incrementalBloat) {
        ASSERT(!rec->savedFileOpened);
        CloseOld(rec);
        rec->deltaBase = 0;
        rec->savedDataOnDisk = false;
        DeleteId(rec->fileId);
    }
    uint32_t error = 0;
    TArray<uint8_t> newData;
    if (s_writer.expansion.step) {
        // A null state makes the step finish in one call. With a state pointer the step may leave
        // its state there and be called again; one already begun gets the pointer even if
        // deferring has since been switched off.
        void** state = (rec->incrementalBloat || mayDefer) ? &rec->incrementalBloat : nullptr;
        for (;;) {
            s_writer.expansion.step(rec->fileId, rec->data.Count(), rec->data.Ptr(), &error,
                                    &newData, state);
            if (error || !state || !*state)
                break;
            // An ordinary pass gives up its turn between steps. A final pass has no later turn, so
            // it loops until the state is cleared or an error comes back.
            if (!final)
                return false;
        }
        if (error && rec->incrementalBloat && s_writer.expansion.freeState) {
            s_writer.expansion.freeState(rec->incrementalBloat);
        }
        if (error)
            rec->incrementalBloat = nullptr;
    }
    if (error) {
        LogMsgA(LOG_WARNING, "FcWriter: file %#x cannot be expanded (%u)", rec->fileId, error);
        Failed(rec);
        return false;
    }
    // An expansion that yields nothing means the decompressed data is stored as it is.
    const TArray<uint8_t>& content = newData.Count() ? newData : rec->data;
    // Has to come before the old version's entry is deleted below, because the previous manifest
    // is read from there.
    if (IsManifest(rec->baseId))
        PurgeAgainstOldManifest(rec);
    uint32_t opened = 0;
    const bool written = ExeArchiveStreamWrite(s_writer.archive, rec->fileId, 0, content.Ptr(),
                                               content.Count(), 0, &opened);
    ExeArchiveCloseStream(s_writer.archive, rec->fileId, 0, &opened);
    if (!written) {
        LogMsgA(LOG_WARNING, "FcWriter: file %#x cannot be stored", rec->fileId);
        Failed(rec);
        return false;
    }
    uint32_t lowest, highest;
    const uint32_t oldBase = rec->baseId | FC_OLD_VERSION_BIT;
    // The old version goes only after the new content is written, so a failed write leaves it in
    // place.
    DeleteEntryOf(oldBase);
    if (rec->fileId != rec->baseId) {
        // The base id may still name another entry, and it has to be free before it can be linked
        // to this file.
        if (IdRange(rec->baseId, &lowest, &highest))
            DeleteId(rec->baseId);
        const bool result = ExeArchiveLinkFile(s_writer.archive, rec->baseId, rec->fileId);
        ASSERT(result);
    }
    if (IsManifest(rec->baseId)) {
        ASSERT(!newData.Count());
        const unsigned code =
            s_writer.calls->manifestArrived(rec->baseId, rec->data.Count(), rec->data.Ptr());
        if (code)
            s_writer.calls->fatalCorrupt(rec->fileId, rec->baseId, code);
    }
    return true;
}

// Carries a record as far as it can go and is called again for the rest; the fields of the record
// tell where it stopped. Runs outside the writer lock while busy is set, so a delivery cannot
// change the data under it.
int Process(FcWriteRec* rec, bool mayDefer, bool final, bool onClient) {
    // At shutdown unfinished work is parked rather than completed. An expansion under way is the
    // exception, as Store has already deleted its parked copy.
    if (final && !rec->incrementalBloat) {
        Save(rec);
        return PROCESS_DONE;
    }
    if (rec->savedDataOnDisk && !rec->hasData) {
        // savedFileOpened survives between passes, so a stream that is still loading is opened
        // once and then just polled.
        if (!rec->savedFileOpened &&
            !ExeArchiveStreamOpen(s_writer.archive, rec->fileId, FC_PARK_STREAM, FILE_OPEN_READ,
                                  &rec->savedFileOpened)) {
            rec->savedDataOnDisk = false;
            return PROCESS_WAIT;
        }
        const void* stream = nullptr;
        uint32_t bytes = 0;
        if (!LockStream(rec->fileId, FC_PARK_STREAM, &stream, &bytes))
            return PROCESS_LOADING;
        FcParked parked;
        const bool valid = stream && FcParkParse(stream, bytes, &parked);
        if (valid) {
            rec->data = TArray<uint8_t>(parked.data, parked.dataBytes);
            rec->hasData = true;
            rec->checksum = parked.checksum;
            rec->outputBytes = parked.outputBytes;
            rec->compressedBytes = parked.compressedBytes;
        }
        if (stream)
            ExeFileFreeBuffer(stream);
        ExeArchiveCloseStream(s_writer.archive, rec->fileId, FC_PARK_STREAM,
                              &rec->savedFileOpened);
        // The stream is closed before its file is deleted, and the failure is reported so that the
        // file can be requested again.
        if (!valid) {
            LogMsgA(LOG_WARNING, "FcWriter: parked file %#x is damaged", rec->fileId);
            DeleteId(rec->fileId);
            Failed(rec);
            return PROCESS_WAIT;
        }
    }
    if (rec->hasData && rec->compressedBytes) {
        const void* old = nullptr;
        uint32_t oldBytes = 0;
        if (rec->deltaBase) {
            const uint32_t oldId = rec->deltaBase | FC_OLD_VERSION_BIT;
            // If the old version cannot be opened, decompression goes ahead without it and the
            // result and checksum decide.
            if (!rec->deltaFileOpened &&
                !ExeArchiveStreamOpen(s_writer.archive, oldId, 0, FILE_OPEN_READ,
                                      &rec->deltaFileOpened))
                rec->deltaBase = 0;
            if (rec->deltaBase && !LockStream(oldId, 0, &old, &oldBytes))
                return PROCESS_LOADING;
        }
        const bool ok = Decompress(rec, old, oldBytes);
        if (old)
            ExeFileFreeBuffer(old);
        if (!ok)
            return PROCESS_WAIT;
    }
    if (!rec->hasData)
        return PROCESS_WAIT;
    if (rec->bloatFlags & BLOAT_UNKNOWN)
        rec->bloatFlags = s_writer.expansion.check
                              ? s_writer.expansion.check(rec->data.Count(), rec->data.Ptr()) &
                                    (FC_BLOAT_CLIENT_CONTEXT | FC_BLOAT_DEFERRABLE)
                              : 0;
    if (rec->bloatFlags & FC_BLOAT_CLIENT_CONTEXT) {
        // Parking ends the record; the next query for the file finds the parked stream and starts
        // from there.
        if (!s_writer.clientContext && !rec->incrementalBloat) {
            Save(rec);
            return PROCESS_DONE;
        }
        if (!onClient)
            return PROCESS_TO_CLIENT;
    }
    // The decompressed data stays in memory until deferring is switched off or a final pass parks
    // it.
    if (mayDefer && (rec->bloatFlags & FC_BLOAT_DEFERRABLE))
        return PROCESS_WAIT;
    return Store(rec, mayDefer, final) ? PROCESS_DONE : PROCESS_LOADING;
}

// Erasing the map entry destroys the record, so streams, expansion state and queue position are
// released first and rec must not be used afterwards.
void FreeRecord(FcWriteRec* rec) {
    if (rec->incrementalBloat && s_writer.expansion.freeState)
        s_writer.expansion.freeState(rec->incrementalBloat);
    rec->incrementalBloat = nullptr;
    CloseOld(rec);
    ExeArchiveCloseStream(s_writer.archive, rec->fileId, FC_PARK_STREAM, &rec->savedFileOpened);
    Dequeue(rec);
    s_writer.records.erase(rec->fileId);
}

// Runs with the writer lock held and leaves it around the processing.
// Returns 0 (nothing finished), 2 (waiting for a stream) or 3 (finished).
int Pass(unsigned queue, bool final, bool onClient) {
    std::list<FcWriteRec*>& q = s_writer.queues[queue];
    // Records with nothing to do now (not delivered yet, or waiting to be
    // delivered again) are passed over: they must not hold up the others.
    std::vector<FcWriteRec*> passed;
    for (;;) {
        FcWriteRec* rec = nullptr;
        // The search starts from the front each time, because queries may add or move records
        // while the lock is left below.
        for (FcWriteRec* r : q) {
            if (r->busy || std::find(passed.begin(), passed.end(), r) != passed.end())
                continue;
            rec = r;
            break;
        }
        if (!rec)
            return 0;
        // The list is in descending priority, so once a record is below the threshold those behind
        // it are too: with threshold 2 and priorities 3, 1, 1 the pass ends at the first 1.
        if (!final && (rec->priority < s_writer.threshold ||
                       (s_writer.defer && rec->bloatFlags != BLOAT_UNKNOWN &&
                        (rec->bloatFlags & FC_BLOAT_DEFERRABLE))))
            return 0;
        // From here until the flag is cleared, FcWriterDeliver puts its data in the fields that
        // start with in.
        rec->busy = true;
        const bool mayDefer = s_writer.defer && !final;
        FcLockLeave(&s_writer.lock);
        const int result = Process(rec, mayDefer, final, onClient);
        FcLockEnter(&s_writer.lock);
        rec->busy = false;
        if (rec->incoming) {
            rec->incoming = false;
            // The waiting delivery is taken over if processing left no data, as after a failure;
            // otherwise the data at hand is kept and the delivery dropped.
            if (!rec->hasData) {
                rec->deltaBase = rec->inDeltaBase;
                rec->checksum = rec->inChecksum;
                rec->outputBytes = rec->inOutputBytes;
                rec->compressedBytes = rec->inCompressedBytes;
                rec->data = static_cast<TArray<uint8_t>&&>(rec->inData);
                rec->hasData = true;
                rec->savedDataOnDisk = false;
            }
            rec->inData = TArray<uint8_t>();
        }
        rec->pending = rec->hasData || rec->savedDataOnDisk;
        switch (result) {
        case PROCESS_WAIT:
            // Passing the record over, instead of returning, lets those behind it run. A final
            // pass frees it, so that the loops in its callers reach an empty queue.
            if (!final) {
                passed.push_back(rec);
                break;
            }
            FreeRecord(rec);
            return 3;
        case PROCESS_DONE:
            FreeRecord(rec);
            return 3;
        case PROCESS_LOADING:
            return 2;
        default:
            ASSERT(queue == THREAD_BG);
            // The pass then goes on with the next background record, and the moved one waits for a
            // foreground pass.
            Dequeue(rec);
            Enqueue(rec, THREAD_FG);
            break;
        }
    }
}

int32_t WriterTimerProc(void*) { return IFcWriterTimer(); }

// Raises a record and, through the manifest, the records of its
// dependencies. Writer lock held.
bool Raise(FcWriteRec* rec, unsigned priority) {
    bool rose = false;
    if (rec->priority < priority) {
        rec->priority = priority;
        Dequeue(rec);
        Enqueue(rec, rec->queue);
        rose = true;
        FcFilePairArray pairs;
        pairs.Add({rec->fileId, rec->baseId});
        FcDepExpand(&pairs, &s_writer.depContext, false);
        for (unsigned i = 0; i < pairs.Count(); ++i) {
            auto it = s_writer.records.find(pairs[i].fileId);
            if (it != s_writer.records.end() && it->second->priority < priority) {
                FcWriteRec* dep = it->second.get();
                dep->priority = priority;
                Dequeue(dep);
                Enqueue(dep, dep->queue);
            }
        }
    }
    return rose;
}

}  // namespace

void FcWriterSetTestHooks(const FcWriterTestHooks* hooks) {
    s_fcArchiveHooks = hooks ? *hooks : FcWriterTestHooks{};
}

void FcWriterStart(CFileRecord* archive, const FcWriterCalls* calls, const FcExpansion* expansion,
                   PropContext* timerContext) {
    ASSERT(archive);
    ASSERT(calls);
    ASSERT_TEXT(!s_writer.running, "!s_running");
    FcLockInit(&s_writer.lock, FC_LOCK_WRITER);
    s_writer.running = true;
    s_writer.archive = archive;
    s_writer.calls = calls;
    s_writer.expansion = expansion ? *expansion : FcExpansion{};
    s_writer.threshold = 0;
    s_writer.defer = false;
    s_writer.clientContext = nullptr;
    s_passRunning = false;
    // Created last, as the timer may fire at once and needs the state above. With the manualTimer
    // hook, background passes come from direct calls of IFcWriterTimer, so hooks must be set
    // before the start.
    if (!s_fcArchiveHooks.manualTimer)
        TimerCreate(&s_writer.timer, WriterTimerProc, 255, nullptr, timerContext);
}

void FcWriterStop() {
    ASSERT_TEXT(!s_writer.clientContext, "!s_clientContext");
    if (s_writer.timer) {
        // Waits for a running callback, so that no timer pass can begin during the shutdown below.
        TimerDelete(s_writer.timer, TIMER_DELETE_WAIT);
        s_writer.timer = nullptr;
    }
    // Another pass may still be running: wait for it, then take the flag.
    bool expected = false;
    // A failed exchange overwrites expected with the value it found, so it is reset to false
    // before the next try.
    while (!s_passRunning.compare_exchange_weak(expected, true)) {
        expected = false;
        ThreadSleep(1);
    }
    {
        CFcLockScope lock(&s_writer.lock);
        // A final Pass finishes at most one record per call, hence the loop until each queue is
        // empty.
        for (unsigned queue = 0; queue < THREADS; ++queue)
            while (!s_writer.queues[queue].empty())
                Pass(queue, true, queue == THREAD_FG);
        ASSERT_TEXT(s_writer.records.empty(), "!s_pending.Head()");
        FcDepSortFree(s_writer.depContext);
        s_writer.depContext = nullptr;
    }
    s_passRunning = false;
    s_writer.running = false;
    FcLockDelete(&s_writer.lock);
}

void FcWriterSetClient() {
    CFcLockScope lock(&s_writer.lock);
    s_writer.clientContext = EventContextGet();
}

EventContext* FcWriterGetClient() {
    CFcLockScope lock(&s_writer.lock);
    return s_writer.clientContext;
}

// Finishes or parks the foreground records while the client can still run expansions. Clearing the
// context afterwards makes later files that need it park.
void FcWriterOnQuit() {
    bool expected = false;
    while (!s_passRunning.compare_exchange_weak(expected, true)) {
        expected = false;
        ThreadSleep(1);
    }
    {
        CFcLockScope lock(&s_writer.lock);
        while (!s_writer.queues[THREAD_FG].empty())
            Pass(THREAD_FG, true, true);
        s_writer.clientContext = nullptr;
    }
    s_passRunning = false;
    s_writer.calls->writerDone(true);
}

// Returns true if the file is stored, in which case deltaBase and pending are left unwritten.
// Otherwise a record exists on return, which FcWriterDeliver requires.
bool FcWriterQuery(unsigned priority, uint32_t fileId, uint32_t baseId, uint32_t* deltaBase,
                   bool* pending) {
    ASSERT(priority < FILECLI_NUM_PRIORITY);
    ASSERT((int)fileId > 0);
    ASSERT((int)baseId > 0);
    ASSERT(deltaBase && pending);
    bool wake = false;
    bool stored = false;
    {
        CFcLockScope lock(&s_writer.lock);
        auto it = s_writer.records.find(fileId);
        if (it != s_writer.records.end()) {
            FcWriteRec* rec = it->second.get();
            // A file already on its way is only raised; the archive is not searched again for a
            // delta base.
            wake = Raise(rec, priority);
            *deltaBase = rec->deltaBase;
            *pending = rec->pending;
        } else {
            if (IsStoredLocked(fileId, baseId)) {
                stored = true;
            } else {
                auto rec = std::make_unique<FcWriteRec>();
                rec->fileId = fileId;
                rec->baseId = baseId;
                rec->priority = priority;
                rec->deltaBase = FindDeltaBase(fileId, baseId);
                // Data parked by an earlier record needs no new download, so it is reported as
                // pending and processed once the threshold allows.
                if (ExeArchiveFindStream(s_writer.archive, fileId, FC_PARK_STREAM)) {
                    rec->savedDataOnDisk = true;
                    rec->pending = true;
                    wake = priority >= s_writer.threshold;
                }
                *deltaBase = rec->deltaBase;
                *pending = rec->pending;
                Enqueue(rec.get(), THREAD_BG);
                s_writer.records[fileId] = std::move(rec);
            }
        }
        if (wake)
            Wake();
    }
    return stored;
}

bool FcWriterIsStored(uint32_t fileId, uint32_t baseId) {
    CFcLockScope lock(&s_writer.lock);
    // A file with a record does not count as stored even if its content is there, since a pass may
    // still be linking its base.
    return s_writer.records.find(fileId) == s_writer.records.end() && IsStoredLocked(fileId, baseId);
}

// Empties the caller's array by moving it. The file must have been queried before, so that its
// record exists.
void FcWriterDeliver(uint32_t fileId, uint32_t deltaBase, uint32_t checksum, uint32_t outputBytes,
                     uint32_t compressedBytes, TArray<uint8_t>* data) {
    ASSERT(fileId);
    ASSERT(data);
    ASSERT(outputBytes);
    ASSERT(compressedBytes);
    CFcLockScope lock(&s_writer.lock);
    auto it = s_writer.records.find(fileId);
    ASSERT_TEXT(it != s_writer.records.end(), "rec");
    FcWriteRec* rec = it->second.get();
    // A pass owns the main fields, so the delivery waits in the second set until Pass takes the
    // lock again. There is room for one.
    if (rec->busy) {
        ASSERT_TEXT(!rec->incoming, "!rec->data");
        rec->incoming = true;
        rec->inDeltaBase = deltaBase;
        rec->inChecksum = checksum;
        rec->inOutputBytes = outputBytes;
        rec->inCompressedBytes = compressedBytes;
        rec->inData = static_cast<TArray<uint8_t>&&>(*data);
        rec->pending = true;
        return;
    }
    ASSERT_TEXT(!rec->hasData, "!rec->data");
    ASSERT(!rec->savedFileOpened);
    ASSERT(!rec->incrementalBloat);
    // The stream may be open for the earlier delta base, and CloseOld needs that id before it is
    // overwritten.
    if (rec->deltaBase != deltaBase)
        CloseOld(rec);
    rec->deltaBase = deltaBase;
    rec->checksum = checksum;
    rec->outputBytes = outputBytes;
    rec->compressedBytes = compressedBytes;
    rec->data = static_cast<TArray<uint8_t>&&>(*data);
    rec->hasData = true;
    rec->savedDataOnDisk = false;
    rec->pending = true;
    // Below the threshold no pass would pick the record up, so its memory is released now and
    // Process reads the parked copy later.
    if (rec->priority < s_writer.threshold)
        Save(rec);
    else
        Wake();
}

void FcWriterSetMode(unsigned threshold, bool defer) {
    CFcLockScope lock(&s_writer.lock);
    s_writer.threshold = threshold;
    s_writer.defer = defer;
    // A lower threshold or an end to deferring can make waiting records ready.
    Wake();
}

void FcWriterLowerAll() {
    CFcLockScope lock(&s_writer.lock);
    for (auto& q : s_writer.queues)
        for (FcWriteRec* rec : q)
            rec->priority = 0;
}

// Demotes versions that the manifest has replaced, which makes them candidates for FindDeltaBase.
// If it lists file 9100 for a non-reserved base 5000 and the archive holds 5000 with 9000, both
// held ids become old-version ids.
void FcWriterApplyManifest() {
    CFcLockScope lock(&s_writer.lock);
    FcFilePairArray pairs;
    FcDepList(&pairs);
    auto byBase = [](const FcFilePair& a, const FcFilePair& b) { return a.baseId < b.baseId; };
    std::sort(pairs.Ptr(), pairs.Ptr() + pairs.Count(), byBase);
    ExeArchiveSetAutoFlush(s_writer.archive, false);
    TArray<FileListEntry> files;
    // The list is taken before the changes, so demotions in the loop do not disturb the walk.
    ExeArchiveGetFileList(s_writer.archive, &files);
    for (unsigned i = 0; i < files.Count(); ++i) {
        const FileListEntry& e = files[i];
        if (e.stream != 0)
            continue;
        const uint32_t lowest = e.lowestFileId, highest = e.highestFileId;
        // Skips entries that are already old versions and those with a single id, which have no
        // separate base to look up.
        if ((lowest | highest) & FC_OLD_VERSION_BIT || lowest == highest)
            continue;
        // One of the two is a base listed in the manifest, the other the
        // version the archive holds of it.
        for (uint32_t base : {lowest, highest}) {
            const uint32_t held = base == lowest ? highest : lowest;
            if (base <= FC_BASE_LAST_RESERVED)
                continue;
            const FcFilePair key = {0, base};
            FcFilePair* end = pairs.Ptr() + pairs.Count();
            FcFilePair* found = std::lower_bound(pairs.Ptr(), end, key, byBase);
            if (found == end || found->baseId != base || found->fileId == held)
                continue;
            Demote(held);
            Demote(base);
            break;
        }
    }
    ExeArchiveSetAutoFlush(s_writer.archive, true);
}

// Does not wait: false means either that another pass is running or that no record was finished.
// Expansions run on the calling thread, so the client has to make the call.
bool FcWriterForegroundPass() {
    bool expected = false;
    if (!s_passRunning.compare_exchange_strong(expected, true))
        return false;
    int result;
    {
        CFcLockScope lock(&s_writer.lock);
        result = Pass(THREAD_FG, false, true);
    }
    s_passRunning = false;
    return result == 3;
}

unsigned FcWriterCount() {
    CFcLockScope lock(&s_writer.lock);
    return (unsigned)s_writer.records.size();
}

// Returns the delay to the next run: 1 if another pass holds the flag, 255 if nothing could be
// done, otherwise 0, or 1 while deferring.
int32_t IFcWriterTimer() {
    bool expected = false;
    if (!s_passRunning.compare_exchange_strong(expected, true))
        return 1;
    int result;
    int32_t delay;
    {
        CFcLockScope lock(&s_writer.lock);
        result = Pass(THREAD_BG, false, false);
        delay = result ? (s_writer.defer ? 1 : 0) : 255;
    }
    s_passRunning = false;
    // Called after the lock and the flag are released, so the callback does not run inside the
    // pass. It is told true just when a record was finished.
    s_writer.calls->writerDone(result == 3);
    return delay;
}

bool IFcWriterGetRecord(uint32_t fileId, unsigned* priority, unsigned* queue) {
    CFcLockScope lock(&s_writer.lock);
    auto it = s_writer.records.find(fileId);
    if (it == s_writer.records.end())
        return false;
    *priority = it->second->priority;
    *queue = it->second->queue;
    return true;
}

void IFcWriterSetClientContext(EventContext* context) {
    CFcLockScope lock(&s_writer.lock);
    s_writer.clientContext = context;
}
