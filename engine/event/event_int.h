// Internal to the event system: queues, the recorder and the playback reader,
// the context record, and the seams the tests use.
#pragma once

#include <atomic>

#include <cstdint>

#include "base/os/oscritsect.h"
#include "base/os/osinput.h"
#include "base/rtl/array.h"
#include "base/rtl/list.h"
#include "base/rtl/priq.h"
#include "engine/event/event.h"

struct PropContext;

// ---------------------------------------------------------------------------
// Event queues: chunked byte buffers any thread may post into, drained by the
// owning context once per tick.
//
// Posting and draining share no lock. Posters append to the last chunk under
// the posting lock; a record is published by its header, written last (the
// data area beyond the records is zero, and no record's header is zero). A
// full chunk is followed by another, linked from it. A drain takes every
// record published when it starts and reads them behind the posters, who
// keep writing to the same chunk: the two meet only on the records' own
// lines. Chunks read to their end go back to the spares, from which posters
// take the next chunk.

// Bit 15 of a queued id: posted by a live (not replaying) context.
constexpr uint16_t SOURCE_FLAG = 0x8000;

// A record in a queue: this header, the payload, then alignment up to the
// next multiple of 4 from the chunk's data start.
struct EventQueueHdr {
    uint16_t id;     // with SOURCE_FLAG
    uint16_t bytes;  // payload size
};
static_assert(sizeof(EventQueueHdr) == 4);

enum : uint32_t {
    EVENT_QUEUE_CLOSED = 1,  // event 6 was posted; every later post is refused
    EVENT_QUEUE_SOURCE = 2,  // posts of the short forms get SOURCE_FLAG
};

constexpr uint32_t EVENT_CHUNK_BYTES = 8192;

// The header fills a cache line of its own, so that the records start on
// the next one.
struct EventQueueChunk {
    // The chunk posted to after this one (set once, when this one is full);
    // among the spares, the next spare.
    std::atomic<EventQueueChunk*> next{nullptr};
    // Read position: the records before it were taken by a drain. Draining
    // side only.
    uint8_t* curr = nullptr;
    uint32_t dataSize = 0;  // bytes of the data area that follows this record
    uint8_t pad[64 - 2 * sizeof(void*) - sizeof(uint32_t)];
    uint8_t* Data() { return (uint8_t*)(this + 1); }
};
static_assert(sizeof(EventQueueChunk) == 64);

struct EventQueue;

struct EventQueueReader {
    EventQueue* queue = nullptr;
    // The records taken: from pos in chunk up to end in last; chunk stays
    // null when the drain took nothing. Chunks between are read from their
    // curr, the last from lastFrom (its curr before this drain took it).
    EventQueueChunk* chunk = nullptr;
    uint8_t* pos = nullptr;
    EventQueueChunk* last = nullptr;
    uint8_t* lastFrom = nullptr;
    uint8_t* end = nullptr;
};

struct EventQueue {
    // Posting side: written by posters under postLock (a spin lock, 1 while
    // held).
    std::atomic<uint32_t> postLock{0};
    uint32_t flags;
    EventQueueChunk* tail;  // the chunk posts append to
    uint8_t* term;          // write position in tail: the end of the records
    // Chunks read to their end, for reuse: pushed by drains, taken (the whole
    // list at once) by posters.
    alignas(64) std::atomic<EventQueueChunk*> spares{nullptr};
    // Draining side: drains (normally one thread) under drainLock.
    alignas(64) CCritSect drainLock;
    EventQueueChunk* head;    // the first chunk whose records no drain took (from its curr)
    EventQueueChunk* oldest;  // the first chunk not yet given back to the spares
    uint32_t readers;         // attached readers that took records
    // Stands before the first chunk: holds nothing and is never a spare.
    EventQueueChunk start;
};

void EventQueueInit(EventQueue* queue, bool source);
void EventQueueDestroy(EventQueue* queue);

// Appends one record whose payload is data followed by data2. Returns false
// when the queue is closed, or when the payload exceeds EVENT_MAX_PAYLOAD
// (refused and logged). Posting id 6 closes the queue after its record.
bool EventQueuePost(EventQueue* queue, uint32_t id, uint32_t bytes, const void* data,
                    uint32_t bytes2, const void* data2, bool source);
bool EventQueuePost(EventQueue* queue, uint32_t id, uint32_t bytes, const void* data);
bool EventQueuePost(EventQueue* queue, uint32_t id, uint32_t bytes, const void* data,
                    uint32_t bytes2, const void* data2);

// Appends event 35 {code, tag, total} followed by the pieces in order; false
// when closed or when 12 + total exceeds EVENT_MAX_PAYLOAD (logged).
bool EventQueuePostMessage(EventQueue* queue, uint32_t tag, uint32_t code, uint32_t pieceCount,
                           const uint32_t pieceBytes[], const void* const pieceData[]);

// Parses record-file records from data and appends each with its recorded
// source mark, stopping at the first incomplete or invalid record; *bytes
// becomes the number of bytes consumed. False when the queue refused one.
bool EventQueuePostStream(EventQueue* queue, const void* data, uint32_t* bytes);

// Whether records wait that no drain took, and their bytes (alignment
// included). Draining side.
bool EventQueueIsEmpty(EventQueue* queue);
uint32_t EventQueueGetBytes(EventQueue* queue);
// Drops every queued record (a replay whose data turned out invalid).
void EventQueueClear(EventQueue* queue);

// Takes every record posted so far; one that finds nothing takes no lock and
// writes nothing the posting side reads.
void EventQueueReaderAttach(EventQueueReader* reader, EventQueue* queue);
// The next payload (null when the reader is exhausted) with its id (without
// SOURCE_FLAG), size and source mark.
const void* EventQueueReaderNext(EventQueueReader* reader, uint32_t* id, uint32_t* bytes,
                                 bool* source);
// Steps back over the record just read.
void EventQueueReaderUnread(EventQueueReader* reader, uint32_t id, uint32_t bytes, bool source);
// Gives the unread records back to the front of the queue.
void EventQueueReaderDetach(EventQueueReader* reader);

// ---------------------------------------------------------------------------
// Record files: "rtve", the u32 build id, then records back to back. A record
// is one id byte (bit 7: source), a u16 size only for ids of variable size,
// and the payload.

constexpr uint32_t EVENT_FILE_MAGIC = 0x65767472;  // the bytes "rtve"
constexpr uint8_t HDR_ID_FLAG_SOURCE = 0x80;
constexpr uint32_t EVENT_RECORD_LIMIT = 0x500000;  // 5 MB; a longer recording is dropped

struct EventRecChunk {
    TLink<EventRecChunk> link;
    uint32_t used;
    uint32_t dataSize;
    uint8_t* Data() { return (uint8_t*)(this + 1); }
};

struct EventRecorder {
    uint32_t total = 0;               // bytes recorded
    uint32_t limit = 0xFFFFFFFF;      // all ones: none
    LIST_DECLARE(EventRecChunk, link) chunks;
};

// False when the record would pass the limit.
bool EventRecorderAppend(EventRecorder* recorder, uint32_t id, uint32_t bytes, const void* data,
                         bool source);
void EventRecorderDiscard(EventRecorder* recorder);
// Writes the record file; false (logged) when it could not be written.
bool EventRecorderSave(EventRecorder* recorder, const wchar_t* filename);

// Parses one record at *cursor: the payload (cursor advanced) or null when
// the record is incomplete or invalid (an unknown id, or a payload that does
// not hold what its id promises; logged "Event log file invalid").
const void* EventParseRecord(const uint8_t** cursor, const uint8_t* end, uint32_t* id,
                             uint32_t* bytes, bool* source);
// False for fewer than 8 bytes or another magic; else the cursor moves past
// the header.
bool EventReadFileHeader(const uint8_t** cursor, const uint8_t* end, uint32_t* buildId);

// The playback file reader of one playback context.
struct EventPlayback;
EventPlayback* EventPlaybackCreate(const wchar_t* filename);
// Opens and checks the file; false (logged) when it cannot be replayed.
bool EventPlaybackOpen(EventPlayback* playback, EventContext* context);
// Queues the file's records into the context's stream; false once nothing
// more was taken.
bool EventPlaybackFill(EventPlayback* playback, uint32_t queuedBytes);
void EventPlaybackDelete(EventPlayback* playback);

// ---------------------------------------------------------------------------
// Handler lists.

struct EventHandlerNode {
    uint32_t kind;  // 0 handler, 1 marker of a running dispatch
    EventHandler proc;
    int32_t priority;
    TLink<EventHandlerNode> link;
};

using EventHandlerList = LIST_DECLARE(EventHandlerNode, link);

void IEventDispatchHandlers(EventHandlerList* lists, uint32_t flags, uint32_t id, uint32_t bytes,
                            const void* data, uint32_t* result);
void IEventDestroyHandlers(EventHandlerList* lists);

// ---------------------------------------------------------------------------
// Timers.

struct EventTimerNode {
    EventHandler handler;
    uint32_t param;
    uint32_t start;                        // event time when set
    TPriorityTime<EventTimerNode> due;     // due event time
};

using EventTimerQueue = TPriQueue<EventTimerNode, TPriorityTime<EventTimerNode>>;

void IEventTimersInit(EventTimerQueue* timers);
void IEventRunTimers(EventTimerQueue* timers, uint32_t now);
bool IEventGetEarliestTimer(EventTimerQueue* timers, uint32_t* due);
void IEventFreeTimers(EventTimerQueue* timers);

// ---------------------------------------------------------------------------
// Contexts.

enum : uint32_t {
    EVENT_CONTEXT_INTERACTIVE = 0x1,
    EVENT_CONTEXT_PLAYBACK    = 0x4,
    EVENT_CONTEXT_END_ON_DATA = 0x10,  // ends when its playback data is used up
    EVENT_CONTEXT_CLOCK_SET   = 0x40,
    EVENT_CONTEXT_QUITTING    = 0x80,
};

constexpr unsigned EVENT_FILENAME_CHARS = 260;

struct EventContext {
    uint32_t flags = 0;
    bool replaying = false;           // flags & EVENT_CONTEXT_PLAYBACK, fixed at creation:
                                      // read by posting threads
    PropContext* property = nullptr;  // owns this object
    EventHandlerList handlers[EVENTS];
    EventQueue mainQueue;
    EventQueue streamQueue;
    EventTimerQueue timers;
    TPriorityTimeSeq<EventContext> schedule;  // due time (TimeGetRealMs), sequence
    uint32_t updateResult[2] = {};
    uint32_t lastTickTime = 0;
    uint32_t startTime = 0;
    uint32_t eventTime = 0;   // the context's clock after the last event 1 or 4
    uint32_t clockBase = 0;   // the clock value event 4 set
    uint64_t pacingStamp = 0; // performance counter at the last paced run; 0 = none
    uint32_t mapId = 0;
    EventPlayback* playback = nullptr;
    CCritSect lock;           // guards wakeSet and awaitedWake
    CBitArray wakeSet;
    uint32_t awaitedWake = 0;
    uint32_t owner = 0;       // worker number, 0 until the first run
    EventRecorder recorder;
    wchar_t recordFilename[EVENT_FILENAME_CHARS] = {};
    bool passwordInput = false;
    CBitArray maskedKeys;     // keys whose recorded down was masked
    bool refused = false;     // its playback file was refused before it was scheduled:
                              // its end leaves the loop and the process as they were
};

// ---------------------------------------------------------------------------
// OS input.

void EventReadOsInput(EventQueue* queue);
void EventTranslateOsInput(OsMsg* osMsg, EventQueue* queue);
void EventTrackState(uint32_t id, const void* data);

// ---------------------------------------------------------------------------
// Test seams.

// The OS input the interactive tick reads and the cursor calls; null members
// (or a null table) restore the platform layer's.
struct EventOsInputSource {
    int (*pumpMessage)(int* quit);
    int (*get)(OsMsg* osMsg);
    int (*lockCursor)();
    void (*unlockCursor)();
};
void IEventSetOsInputSource(const EventOsInputSource* source);

using EventCrashGuard = void (*)(void (*proc)(void* param), void* param, const char* sectionTitle,
                                 bool (*section)(char* text, unsigned chars));
struct EventTestHooks {
    // The sleep of the frame pacing (null: ThreadSleep).
    void (*sleep)(uint32_t ms);
    // The crash guard each context pass runs under (null: ErrRunGuarded).
    EventCrashGuard crashGuard;
};
// Installs hooks (kept by pointer: they must live while installed; a null
// table, or a null slot, restores the defaults). Any thread may call; the
// tick reads the table on every pass.
void IEventSetTestHooks(const EventTestHooks* hooks);

// Whether contexts register EventMainTick with the exe API and request the
// process shutdown when the last one ends (the default). Tests that call
// EventMainTick themselves turn it off and count the shutdown requests.
void IEventSetExeHosted(bool hosted);
uint32_t IEventGetShutdownRequests();

// Forgets the translation and dispatched input states.
void IEventResetInputState();
// Clears the exiting flag, the frame-rate limit and the exit callback; only
// while no context exists.
void IEventResetScheduler();
// The number of live contexts.
uint32_t IEventGetContextCount();
