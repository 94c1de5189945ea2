// Event contexts, the tick and the scheduler.
//
// Each property context carries an event context in its event slot. The
// scheduler keeps the scheduled contexts in a due queue ordered by due time
// and sequence number; EventMainTick, the exe API's tick procedure, runs the
// due ones. The worker that first runs the interactive context owns it for
// good (the game thread) and keeps the tick: it paces frames by sleeping
// inside the pass and always returns 0.
#include <atomic>
#include <new>

#include "base/os/osalloc.h"
#include "base/os/osclock.h"
#include "base/os/oserr.h"
#include "base/os/exe.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "base/rtl/prop.h"
#include "base/rtl/str.h"
#include "base/rtl/time.h"
#include "engine/event/event_int.h"

namespace {

using DueQueue = TPriQueue<EventContext, TPriorityTimeSeq<EventContext>>;

// The ten-minute cap of one time step.
constexpr uint32_t MAX_ELAPSED_MS = 600000;
// The last part of a frame period that is busy-waited rather than slept.
constexpr int64_t PACING_SPIN_US = 250;

struct Scheduler {
    Scheduler() {
        CritSectInit(&lock);
        // Placement new puts the queue in raw member storage, so no queue destructor runs when the
        // scheduler is destroyed.
        due = new (dueStorage) DueQueue;
        // The queue's link sits inside EventContext, in its schedule member, so the offset is set
        // before the first insert.
        due->SetLinkOffset(PRIORITY_LINK_OFFSET(EventContext, schedule));
    }
    ~Scheduler() {
        CritSectDelete(&lock);
        // The due queue is left as it stands: a context may outlive the
        // process's exit-time clean-up.
    }

    CCritSect lock;  // guards everything below but the sequence counter
    alignas(DueQueue) unsigned char dueStorage[sizeof(DueQueue)];
    DueQueue* due;
    uint32_t contextCount = 0;
    bool exiting = false;
    uint32_t limit = 0;    // frames per second, 0 = none
    // Follows limit through EventSetFrameRateLimit; it is 0 when there is no limit.
    uint64_t period = 0;   // microseconds per frame
    void (*exitCallback)() = nullptr;
    // When false, no tick procedure is added and shutdown requests are counted without reaching
    // the exe, so a test can call EventMainTick by hand.
    bool exeHosted = true;
    uint32_t shutdownRequests = 0;
};

Scheduler s_scheduler;
// Numbers both schedule entries and passes of EventMainTick, so comparing the two tells whether a
// context was queued before or after a pass began.
std::atomic<uint32_t> s_sequence{0};
std::atomic<const EventTestHooks*> s_testHooks{nullptr};
const EventTestHooks NO_TEST_HOOKS = {};

// Falls back to an empty set, so callers test the one hook they need and not the pointer.
const EventTestHooks& TestHooks() {
    const EventTestHooks* hooks = s_testHooks.load();
    return hooks ? *hooks : NO_TEST_HOOKS;
}

// One context pass, run under the crash guard.
struct TickPass {
    EventContext* context;
    uint32_t now;
    // Starts false and is set when the tick returns. If the guard came back from an unfinished
    // pass, the context would count as ended and not be queued again.
    bool alive;
};

void RunTickPass(void* param) {
    TickPass* pass = (TickPass*)param;
    pass->alive = EventContextTick(pass->context, pass->now);
}

// The first call returns 1. The counter is atomic because EventContextInit and EventMainTick draw
// numbers without holding the scheduler lock.
uint32_t NextSequence() {
    return s_sequence.fetch_add(1) + 1;
}

// Both callers hold the scheduler lock, which guards the count.
void RequestShutdown() {
    ++s_scheduler.shutdownRequests;
    if (s_scheduler.exeHosted)
        ExeRequestShutdown();
}

// Makes a scheduled context due at time; under the scheduler lock. A context
// that is running now is rescheduled after its pass and keeps its place.
void MakeDueLocked(EventContext* context, uint32_t time) {
    if (!context->schedule.IsLinked())
        return;
    // The old sequence number is kept on purpose. A context that has already run in the current
    // pass carries a number later than the pass's own, so making it due again does not run it
    // twice in that pass.
    context->schedule.Set(time, context->schedule.GetSequence());
    s_scheduler.due->Reprioritize(context);
}

void MakeDue(EventContext* context, uint32_t time) {
    CCritSectLock lock(&s_scheduler.lock);
    MakeDueLocked(context, time);
}

void MakeAllDueLocked(uint32_t time) {
    DueQueue& due = *s_scheduler.due;
    // Reprioritize can reorder the queue, so the contexts are copied out first. Walking the queue
    // itself could skip one or meet one twice.
    TArray<EventContext*> contexts;
    for (unsigned i = 0; i < due.Count(); ++i)
        contexts.Add(due[i]);
    for (unsigned i = 0; i < contexts.Count(); ++i)
        MakeDueLocked(contexts[i], time);
}

// Microseconds of the frame period still to go since the context's last
// paced run; not positive when the period has passed or there is none.
int64_t RemainingPeriodUs(const EventContext* context) {
    // A stamp of 0 means the context has not had a paced run yet, so its first frame starts
    // without waiting.
    if (!s_scheduler.limit || !context->pacingStamp)
        return 0;
    const uint64_t elapsed = OsTimeCountsToUs(OsTimeGetCounter() - context->pacingStamp);
    // The subtraction is signed so that a late frame gives a negative value: with a period of
    // 16666 and 17000 elapsed the result is -334, not a huge wait.
    return (int64_t)s_scheduler.period - (int64_t)elapsed;
}

// Builds the state for the event slot. The first context also switches time to the context clock
// and starts the tick; EventContextDelete undoes both with the last one. The count rises under the
// lock, so exactly one creator sees the change from 0.
void* EventContextNew() {
    {
        CCritSectLock lock(&s_scheduler.lock);
        if (s_scheduler.contextCount++ == 0) {
            TimeUseContextClock();
            if (s_scheduler.exeHosted)
                TimerAddTickProc(EventMainTick);
        }
    }
    EventContext* context = new EventContext;
    EventQueueInit(&context->mainQueue, true);
    EventQueueInit(&context->streamQueue, false);
    IEventTimersInit(&context->timers);
    CritSectInit(&context->lock);
    return context;
}

// Tears down in a fixed order: exit callback, end of the loop, playback and recorder, removal from
// the due queue, then the memory, and last the count. Ending an interactive context makes the
// remaining scheduled contexts due, so that they quit in passes of their own.
void EventContextDelete(void* state) {
    EventContext* context = (EventContext*)state;
    if (context->flags & EVENT_CONTEXT_INTERACTIVE) {
        if (void (*callback)() = s_scheduler.exitCallback) {
            // Cleared before the call, so one registration gives one call even if the callback
            // leads back here. It runs before the scheduler lock is taken, which leaves it free to
            // call functions that take that lock.
            s_scheduler.exitCallback = nullptr;
            callback();
        }
        CCritSectLock lock(&s_scheduler.lock);
        if (!s_scheduler.exiting) {
            s_scheduler.exiting = true;
            MakeAllDueLocked(context->lastTickTime);
        }
    }
    if (context->playback)
        EventPlaybackDelete(context->playback);
    EventRecorderDiscard(&context->recorder);
    CritSectDelete(&context->lock);
    {
        CCritSectLock lock(&s_scheduler.lock);
        // A context that ends in its own pass was already taken out by EventMainTick. One
        // destroyed at another time may still be linked and must leave the queue before its memory
        // goes.
        if (context->schedule.IsLinked())
            s_scheduler.due->Remove(context);
    }
    IEventFreeTimers(&context->timers);
    EventQueueDestroy(&context->mainQueue);
    EventQueueDestroy(&context->streamQueue);
    IEventDestroyHandlers(context->handlers);
    // Read now because the context is freed before the count below is settled.
    const bool refused = context->refused;
    delete context;

    CCritSectLock lock(&s_scheduler.lock);
    ASSERT_TEXT(s_scheduler.contextCount, "s_contextCount");
    if (--s_scheduler.contextCount == 0) {
        if (s_scheduler.exeHosted)
            TimerRemoveTickProc(EventMainTick);
        TimeUseRealClock();
        // A context that never ran ends nothing: the start-up goes on, for
        // example with a live context in place of the refused replay.
        if (!refused)
            RequestShutdown();
    }
}

// These two initialisers exist for their calls: they register the slot's procedures during static
// initialisation.
[[maybe_unused]] const int s_createSlot = PropSetCreateProc(PROP_SLOT_EVENT, EventContextNew);
[[maybe_unused]] const int s_destroySlot = PropSetDestroyProc(PROP_SLOT_EVENT, EventContextDelete);

// The arguments of one creation. The extra bytes follow the EventClockSet head in the context's
// first event, and a null file name means no replay or no recording.
struct CreateRecord {
    uint32_t flags;
    EventHandler timeHandler;
    uint32_t extraBytes;
    const void* extraData;
    const wchar_t* playbackFilename;
    const wchar_t* recordFilename;
};

// Builds a context; null (nothing left behind) when its playback file
// cannot be replayed.
EventContext* EventContextInit(const CreateRecord& record) {
    PropContext* property =
        PropContextCreate((record.flags & EVENT_CONTEXT_INTERACTIVE) ? (uint32_t)PROP_CREATE_INTERACTIVE : 0u);
    ASSERT(property);
    PropContext* caller = PropContextGet();
    // EventRegisterHandler and PropGet work on the current property context, so the new one is
    // made current while it is set up. Both ways out put the caller's back.
    PropContextSet(property);
    EventContext* context = (EventContext*)PropGet(PROP_SLOT_EVENT);
    ASSERT(context);
    context->property = property;

    const bool playback = (record.flags & EVENT_CONTEXT_PLAYBACK) != 0;
    context->flags = record.flags;
    context->replaying = playback;
    context->lastTickTime = context->startTime = TimeGetRealMs();
    if (playback)
        context->mainQueue.flags &= ~EVENT_QUEUE_SOURCE;
    // Due at once. The number is drawn before that of the next pass, so that pass may run it: a
    // context numbered 5 meets pass 6, and 5 - 6 is negative.
    context->schedule.Set(context->lastTickTime, NextSequence());

    if (record.recordFilename) {
        StrCopy(context->recordFilename, record.recordFilename, EVENT_FILENAME_CHARS);
        context->recorder.limit = EVENT_RECORD_LIMIT;
    }
    if (record.playbackFilename) {
        context->playback = EventPlaybackCreate(record.playbackFilename);
        if (!EventPlaybackOpen(context->playback, context)) {
            // Never ran: its end must not end the loop or the process.
            context->flags = 0;
            context->refused = true;
            // Restored before the destruction, so the thread is not left with a destroyed context
            // as its current one.
            PropContextSet(caller);
            PropContextDestroy(property);
            return nullptr;
        }
    }
    EventRegisterHandler(EVENT_CLOCK_SET, record.timeHandler, 0);
    // A live context queues its own clock event, and its first tick drains it. A replay gets the
    // clock from its record file instead, and ReplayStep rejects a file where another dispatchable
    // record comes first.
    if (!playback) {
        const EventClockSet head = {TimeGetFileTime(), context->lastTickTime, record.extraBytes};
        EventQueuePost(&context->mainQueue, EVENT_CLOCK_SET, sizeof(head), &head,
                       record.extraBytes, record.extraData);
    }
    PropContextSet(caller);
    return context;
}

// Inserts a new context into the due queue, or ends it when the loop is
// ending already.
void Schedule(EventContext* context) {
    {
        // The exit check and the insert share one hold of the lock. An exit request therefore
        // either finds the context in the queue or is seen here; no context can slip in between
        // and stay.
        CCritSectLock lock(&s_scheduler.lock);
        if (!s_scheduler.exiting) {
            s_scheduler.due->Insert(context);
            return;
        }
    }
    // Outside the locked block, because the destruction can run the exit callback and takes the
    // scheduler lock itself.
    PropContextDestroy(context->property);
}

void LogInvalidReplay() {
    LogMsgA(LOG_DIAGNOSTIC, "Event log file invalid");
}

bool IsQuitting(const EventContext* context) {
    return (context->flags & EVENT_CONTEXT_QUITTING) != 0;
}

// Keys whose down types a character; a password's recording hides them.
bool IsTypingKey(uint32_t key) {
    switch (key) {
        case OS_KEY_APOSTROPHE:
        case OS_KEY_BACKSLASH:
        case OS_KEY_COMMA:
        case OS_KEY_MINUS:
        case OS_KEY_EQUALS:
        case OS_KEY_LEFT_BRACKET:
        case OS_KEY_PERIOD:
        case OS_KEY_RIGHT_BRACKET:
        case OS_KEY_SEMICOLON:
        case OS_KEY_SLASH:
        case OS_KEY_GRAVE:
        case OS_KEY_SPACE:
        case OS_KEY_NUMPAD_SUBTRACT:
            return true;
        default:
            // These tests rely on the digits, the letters and the numpad keys each having
            // consecutive codes.
            return (key >= OS_KEY_0 && key <= OS_KEY_0 + 9) ||
                   (key >= OS_KEY_A && key <= OS_KEY_A + 25) ||
                   (key >= OS_KEY_NUMPAD_ADD && key <= OS_KEY_NUMPAD_0 + 9);
    }
}

// The payload to record: a copy with the typed character or key hidden while
// the input goes into a password field (and for the key up of a hidden key
// down), else the payload itself.
const void* RecordedPayload(EventContext* context, uint32_t id, const void* data, EventKey* copy) {
    // The mask goes into the caller's copy, not into the event, because EventDispatch hands the
    // same data to the handlers after recording. The live game thus sees the typed key while the
    // file holds the mask.
    switch (id) {
        case EVENT_CHAR:
        case EVENT_IME_CHAR:
            if (!context->passwordInput)
                return data;
            MemCopy(copy, data, sizeof(*copy));
            copy->code = EVENT_PASSWORD_MASK_CHAR;
            return copy;
        case EVENT_KEY_DOWN:
        case EVENT_KEY_UP: {
            MemCopy(copy, data, sizeof(*copy));
            const uint32_t key = copy->code;
            // maskedKeys has no bit for such a code, so it is recorded unchanged.
            if (key >= KEYS)
                return data;
            const bool hidden = context->maskedKeys.GetBit(key);
            if (id == EVENT_KEY_DOWN) {
                // A key already hidden stays hidden when its down repeats, even after the password
                // field is left. Otherwise holding the key past the field would reveal it.
                if (!hidden && !(context->passwordInput && IsTypingKey(key)))
                    return data;
                context->maskedKeys.SetBits(key, 1, 1);
            } else {
                if (!hidden)
                    return data;
                // The up ends the hiding, so the next press is judged afresh. If 7 goes down in
                // the field and up after it, both records are masked and a later 7 is not.
                context->maskedKeys.SetBits(key, 1, 0);
                context->maskedKeys.Trim();
            }
            copy->code = OS_KEY_OTHER;
            return copy;
        }
        default:
            return data;
    }
}

// One recorded update per tick: records before it are dispatched at once; a
// recorded wake code holds the replay until the live job has posted it.
void ReplayStep(EventContext* context) {
    EventQueueReader reader;
    EventQueueReaderAttach(&reader, &context->streamQueue);
    bool invalid = false;
    uint32_t id, bytes;
    bool source;
    while (const void* data = EventQueueReaderNext(&reader, &id, &bytes, &source)) {
        if (id == EVENT_QUIT || id == 24 || id == 38)
            continue;  // the replaying context makes its own
        // A record file begins with the clock: nothing else can be
        // dispatched before it.
        if (!(context->flags & EVENT_CONTEXT_CLOCK_SET) && id != EVENT_CLOCK_SET) {
            invalid = true;
            break;
        }
        if (id == EVENT_UPDATE) {
            // Live input and posted messages reach the game between recorded
            // updates.
            EventContextDrainQueue(context, false);
            if (IsQuitting(context)) {
                // The drained queue held a quit. The update goes back unread, and the caller ends
                // the context without running it.
                EventQueueReaderUnread(&reader, id, bytes, source);
                break;
            }
            EventDispatch(context, id, bytes, data, true, source);
            break;
        }
        if (id == EVENT_WAKE) {
            uint32_t code;
            MemCopy(&code, data, sizeof(code));
            bool arrived;
            {
                // The test of the bit and the setting of awaitedWake share the lock that
                // EventPostWake takes. With code 5 missing, awaitedWake becomes 5; a post after
                // that sees it and makes the context due, and a post before it has already set the
                // bit. No wake is lost between the two.
                CCritSectLock lock(&context->lock);
                arrived = context->wakeSet.GetBit(code);
                context->awaitedWake = arrived ? 0 : code;
            }
            if (!arrived) {
                // The record goes back to the stream, so the next tick meets the same wake code
                // and tests it again.
                EventQueueReaderUnread(&reader, id, bytes, source);
                break;
            }
        }
        EventDispatch(context, id, bytes, data, true, source);
    }
    EventQueueReaderDetach(&reader);

    if (invalid) {
        LogInvalidReplay();
        // With the stream empty and the playback gone, the next tick finds no data left, and a
        // context with EVENT_CONTEXT_END_ON_DATA quits there.
        EventQueueClear(&context->streamQueue);
        if (context->playback) {
            EventPlaybackDelete(context->playback);
            context->playback = nullptr;
        }
    }
    // Tops up the stream for later ticks. When the playback has no more to give it is deleted, but
    // records still queued are replayed, since EventContextTick also looks at the stream queue.
    if (context->playback &&
        !EventPlaybackFill(context->playback, EventQueueGetBytes(&context->streamQueue))) {
        EventPlaybackDelete(context->playback);
        context->playback = nullptr;
    }
}

}  // namespace

void EventContextCreate(EventHandler timeHandler, uint32_t createBytes, const void* createData,
                        const wchar_t* recordFilename) {
    ASSERT(!PropContextGet());
    ASSERT_TEXT(timeHandler, "createHandler");
    // The creation data travels in the same event as the clock head, so both must fit into one
    // payload.
    ASSERT(createBytes <= EVENT_MAX_PAYLOAD - sizeof(EventClockSet));
    const CreateRecord record = {EVENT_CONTEXT_INTERACTIVE, timeHandler, createBytes, createData,
                                 nullptr, recordFilename};
    Schedule(EventContextInit(record));
}

// False means the file was refused and no context remains. True means the context was built; if
// the loop is already ending, Schedule has ended it again by then.
bool EventContextCreatePlayback(EventHandler timeHandler, const wchar_t* playbackFilename) {
    ASSERT(PropIsDefault());
    ASSERT_TEXT(timeHandler, "createHandler");
    ASSERT_TEXT(playbackFilename, "recordFilename");
    const CreateRecord record = {
        EVENT_CONTEXT_INTERACTIVE | EVENT_CONTEXT_PLAYBACK | EVENT_CONTEXT_END_ON_DATA,
        timeHandler, 0, nullptr, playbackFilename, nullptr};
    EventContext* context = EventContextInit(record);
    if (!context)
        return false;
    Schedule(context);
    return true;
}

EventContext* EventContextGet() {
    ASSERT(PropContextGet());
    return (EventContext*)PropGet(PROP_SLOT_EVENT);
}

bool EventIsPlayback() {
    EventContext* context = (EventContext*)PropGet(PROP_SLOT_EVENT);
    return context && (context->flags & EVENT_CONTEXT_PLAYBACK);
}

void EventContextSetMapId(uint32_t mapId) {
    EventContext* context = EventContextGet();
    ASSERT(context);
    context->mapId = mapId;
}

void EventQuit() {
    EventContext* context = EventContextGet();
    ASSERT(context);
    // The quit is queued, not dispatched, so the running tick goes on until the main queue is next
    // drained.
    EventQueuePost(&context->mainQueue, EVENT_QUIT, 0, nullptr);
    MakeDue(context, context->lastTickTime);
}

void EventRequestExit() {
    EventContext* current = (EventContext*)PropGet(PROP_SLOT_EVENT);
    // A replay must run to the end of its record, so a request made from inside it is dropped.
    if (current && current->replaying)
        return;
    CCritSectLock lock(&s_scheduler.lock);
    s_scheduler.exiting = true;
    // Scheduled contexts quit in their next pass, and the last one to go requests the shutdown.
    // With no context there is nobody to do that, so it is requested here.
    if (s_scheduler.contextCount)
        MakeAllDueLocked(TimeGetRealMs());
    else
        RequestShutdown();
}

void EventSetExitCallback(void (*proc)()) {
    s_scheduler.exitCallback = proc;
}

void EventSetFrameRateLimit(uint32_t fps) {
    s_scheduler.limit = fps;
    // Whole microseconds, rounded down: 60 gives 16666 and 144 gives 6944. The test for 0 also
    // avoids a division by zero.
    s_scheduler.period = fps ? 1000000ull / fps : 0;
}

void EventPostWake(EventContext* context, uint32_t code) {
    ASSERT(context);
    if (!context->replaying) {
        EventQueuePost(&context->mainQueue, EVENT_WAKE, sizeof(code), &code);
        return;
    }
    bool awaited;
    {
        CCritSectLock lock(&context->lock);
        // In a replay the post just marks the code as arrived. The event itself comes from the
        // record, which keeps it in its recorded place among the others.
        context->wakeSet.SetBits(code, 1, 1);
        awaited = context->awaitedWake == code;
    }
    // Done after the context lock is released, so that lock is not held while the scheduler lock
    // is taken.
    if (awaited)
        MakeDue(context, context->lastTickTime);
}

bool EventPostStream(EventContext* context, const void* data, uint32_t* bytes) {
    ASSERT(context);
    ASSERT_TEXT(data, "streamData");
    ASSERT_TEXT(bytes, "streamBytes");
    const bool accepted = EventQueuePostStream(&context->streamQueue, data, bytes);
    // Data in the stream queue sends the next tick into ReplayStep, so the context is made due
    // without waiting for its time.
    MakeDue(context, context->lastTickTime);
    return accepted;
}

bool EventPostMessage(EventContext* context, uint32_t tag, uint32_t code, const void* data,
                      uint32_t bytes) {
    ASSERT(context);
    // Untagged messages are dropped during a replay, and the sender is still told that they were
    // accepted.
    if (context->replaying && !tag)
        return true;
    const void* pieces[1] = {data};
    return EventQueuePostMessage(&context->mainQueue, tag, code, 1, &bytes, pieces);
}

// Applies an event in four steps: input state, the context's own reaction, the recording, then the
// handlers. Handlers therefore find the clock and flags already updated, and events they dispatch
// are recorded after this one.
void EventDispatch(EventContext* context, uint32_t id, uint32_t bytes, const void* data,
                   bool replayed, bool source) {
    ASSERT(id < EVENT_IDS);
    EventTrackState(id, data);

    uint32_t* result = nullptr;
    switch (id) {
        case EVENT_ELAPSED: {
            uint32_t elapsed;
            MemCopy(&elapsed, data, sizeof(elapsed));
            context->eventTime = TimeAdvance(elapsed);
            break;
        }
        case EVENT_UPDATE:
            IEventRunTimers(&context->timers, context->eventTime);
            // Cleared before the handlers write through their header's result pointer, so that an
            // update nobody answers gives zeros and not the previous result.
            context->updateResult[0] = context->updateResult[1] = 0;
            result = context->updateResult;
            break;
        case EVENT_CLOCK_SET: {
            // Only a record file can hold a second one.
            if (context->flags & EVENT_CONTEXT_CLOCK_SET) {
                LogInvalidReplay();
                return;
            }
            EventClockSet head;
            MemCopy(&head, data, sizeof(head));
            TimeSetReal(head.fileTime, head.ms);
            context->flags |= EVENT_CONTEXT_CLOCK_SET;
            context->eventTime = context->clockBase = head.ms;
            break;
        }
        case EVENT_QUIT:
            // Sets a flag and no more. The quit handlers below still run on a live context, and
            // EventContextTick destroys it at the end of the tick.
            context->flags |= EVENT_CONTEXT_QUITTING;
            break;
        case EVENT_UPDATE_RESULT: {
            EventMismatch mismatch;
            MemCopy(mismatch.recorded, data, sizeof(mismatch.recorded));
            MemCopy(mismatch.live, context->updateResult, sizeof(mismatch.live));
            // In a live run the data is updateResult itself, so the two are equal. In a replay it
            // comes from the file: a recorded 8 against a live 7 dispatches the mismatch with both
            // values.
            if (MemCmp(mismatch.recorded, mismatch.live, sizeof(mismatch.live)))
                EventDispatch(context, EVENT_UPDATE_MISMATCH, sizeof(mismatch), &mismatch, false,
                              false);
            break;
        }
        default:
            break;
    }

    // The file name doubles as the recording switch. Clearing its first character stops the
    // appending here and the save when the context quits.
    if (context->recordFilename[0]) {
        EventKey copy;
        const void* recorded = RecordedPayload(context, id, data, &copy);
        if (!EventRecorderAppend(&context->recorder, id, bytes, recorded, source)) {
            // Past the limit: no record file for this context.
            EventRecorderDiscard(&context->recorder);
            context->recordFilename[0] = 0;
        }
    }

    // Ids from EVENTS up to EVENT_IDS are handled and recorded above but reach no handler.
    if (id < EVENTS) {
        const uint32_t flags =
            (replayed ? (uint32_t)EVENT_HDR_FLAG_REPLAYED : 0u) |
            (source ? (uint32_t)EVENT_HDR_FLAG_SOURCE : 0u);
        IEventDispatchHandlers(context->handlers, flags, id, bytes, data, result);
    }
}

void EventContextDrainQueue(EventContext* context, bool replayed) {
    EventQueueReader reader;
    EventQueueReaderAttach(&reader, &context->mainQueue);
    uint32_t id, bytes;
    bool source;
    // The loop does not stop at a quit; events queued behind it are still dispatched.
    while (const void* data = EventQueueReaderNext(&reader, &id, &bytes, &source))
        EventDispatch(context, id, bytes, data, replayed, source);
    EventQueueReaderDetach(&reader);
}

bool EventContextTick(EventContext* context, uint32_t now) {
    // The signed difference survives the wrap of the millisecond clock: from 0xFFFFFFF0 to 0x10 is
    // 32. A clock that went back gives 0, and a jump of 700000 is cut to 600000.
    const int32_t diff = (int32_t)(now - context->lastTickTime);
    const uint32_t elapsed =
        diff <= 0 ? 0 : (uint32_t)diff >= MAX_ELAPSED_MS ? MAX_ELAPSED_MS : (uint32_t)diff;
    context->lastTickTime = now;
    PropContextSet(context->property);

    if (context->flags & EVENT_CONTEXT_INTERACTIVE)
        EventReadOsInput(&context->mainQueue);
    // Events a playback context makes itself do not carry the source mark, which tells them from
    // the recorded ones.
    const bool source = !(context->flags & EVENT_CONTEXT_PLAYBACK);
    bool exiting;
    {
        CCritSectLock lock(&s_scheduler.lock);
        exiting = s_scheduler.exiting;
    }

    // The order of the cases matters. An exit wins over everything, a replay goes on while a
    // playback or stream data remains, and a playback without data quits. A live context runs
    // updates once its clock is set; before that it just drains its queue, so the first update
    // comes with the second tick.
    if (exiting) {
        EventDispatch(context, EVENT_QUIT, 0, nullptr, false, source);
    } else if (context->playback || !EventQueueIsEmpty(&context->streamQueue)) {
        ReplayStep(context);
    } else if (context->flags & EVENT_CONTEXT_PLAYBACK) {
        if (context->flags & EVENT_CONTEXT_END_ON_DATA)
            EventDispatch(context, EVENT_QUIT, 0, nullptr, false, source);
    } else if (context->flags & EVENT_CONTEXT_CLOCK_SET) {
        EventDispatch(context, EVENT_ELAPSED, sizeof(elapsed), &elapsed, false, source);
        EventContextDrainQueue(context, false);
        // A quit found in the queue ends the tick without another update.
        if (!IsQuitting(context)) {
            EventDispatch(context, EVENT_UPDATE, sizeof(elapsed), &elapsed, false, source);
            EventDispatch(context, EVENT_UPDATE_RESULT, sizeof(context->updateResult),
                          context->updateResult, false, source);
        }
    } else {
        EventContextDrainQueue(context, false);
    }

    if (IsQuitting(context)) {
        // Saved before the destruction, because EventContextDelete discards the recorder.
        if ((context->flags & EVENT_CONTEXT_INTERACTIVE) && context->recordFilename[0])
            EventRecorderSave(&context->recorder, context->recordFilename);
        PropContextDestroy(context->property);
        // The context is freed at this point; the result tells EventMainTick not to touch it
        // again.
        return false;
    }
    return true;
}

uint32_t EventMainTick(uint32_t now, uint32_t worker) {
    ASSERT_TEXT(worker, "threadId");
    // Drawn before the loop so that the loop ends. In pass 10 a context numbered 9 runs and is
    // queued again as 11; since 11 - 10 is not negative, it waits for the next pass.
    const uint32_t pass = NextSequence();
    bool isInteractive = false;
    uint32_t sleep = TICK_NO_LIMIT;

    CritSectEnter(&s_scheduler.lock);
    while (EventContext* context = s_scheduler.due->Top()) {
        if (context->flags & EVENT_CONTEXT_INTERACTIVE) {
            if (context->owner && context->owner != worker) {
                sleep = 1;
                break;
            }
            // The first worker to find the interactive context on top takes it. Another worker
            // later stops its pass there and returns 1.
            context->owner = worker;
            isInteractive = true;
            sleep = 0;
        }
        const uint32_t due = context->schedule.GetTime();
        if ((int32_t)(context->schedule.GetSequence() - pass) >= 0 || (int32_t)(now - due) < 0) {
            // Without a frame limit the result is 0 and the next pass follows at once. With one, a
            // context due at 1016 and seen at 1005 gives 11.
            sleep = ((int32_t)(due - now) > 0 && s_scheduler.limit) ? due - now : 0;
            break;
        }
        if (s_scheduler.limit) {
            int64_t remaining = RemainingPeriodUs(context);
            if (remaining > PACING_SPIN_US) {
                sleep = 1;
                break;
            }
            while (remaining > 0)
                remaining = RemainingPeriodUs(context);
            // Stamped at the start of the run, so the period counts from start to start and the
            // time the pass itself takes does not lengthen the frame.
            context->pacingStamp = OsTimeGetCounter();
        }
        // The context leaves the queue and the lock is released for the length of the pass, so
        // other threads can post wakes and other workers can run other contexts.
        s_scheduler.due->Remove(context);
        CritSectLeave(&s_scheduler.lock);
        // A crash inside the pass names the interactive context's map,
        // flags and running time in its report.
        TickPass tickPass = {context, now, false};
        EventCrashGuard guard = TestHooks().crashGuard;
        (guard ? guard : ErrRunGuarded)(RunTickPass, &tickPass, "Game Context",
                                        EventFormatCrashSection);
        const bool alive = tickPass.alive;
        CritSectEnter(&s_scheduler.lock);
        if (alive) {
            uint32_t dueTime = context->lastTickTime;
            const int64_t remaining = RemainingPeriodUs(context);
            // Rounded down to whole milliseconds, so the context comes due no later than its frame
            // starts: 15900 us left adds 15. The pacing above waits out the rest.
            if (remaining > 0)
                dueTime += (uint32_t)(remaining / 1000);
            context->schedule.Set(dueTime, NextSequence());
            s_scheduler.due->Insert(context);
        }
    }
    CritSectLeave(&s_scheduler.lock);
    // A tick leaves its property context current, and that context may be destroyed by now, so the
    // worker goes back to having none.
    PropContextSet(nullptr);

    // The game thread keeps the tick: it sleeps here, a yield when a
    // millisecond or less remains, and comes back at once.
    if (isInteractive && sleep) {
        void (*sleepProc)(uint32_t) = TestHooks().sleep;
        (sleepProc ? sleepProc : ThreadSleep)(sleep == 1 ? 0 : 1);
        sleep = 0;
    }
    ASSERT(!isInteractive || !sleep);
    return sleep;
}

void EventSetPasswordInput(bool on) {
    EventContext* context = EventContextGet();
    ASSERT(context);
    context->passwordInput = on;
}

// Called through the crash guard on the thread that runs the pass, where the current property
// context names the game. Without an interactive context it returns false and leaves the text
// untouched.
bool EventFormatCrashSection(char* text, unsigned chars) {
    EventContext* context = PropContextGet() ? (EventContext*)PropGet(PROP_SLOT_EVENT) : nullptr;
    if (!context || !(context->flags & EVENT_CONTEXT_INTERACTIVE))
        return false;
    // Split into hours, minutes and seconds below: 3723000 ms gives 1 hour, 123000 ms left over
    // for 2 minutes, and 3 seconds, printed as 01:02:03.
    const uint32_t ms = context->lastTickTime - context->startTime;
    StrPrintfA(text, chars, "MapId: %u\r\nFlags: 0x%x\r\nElapsedTime: %02u:%02u:%02u\r\n",
               context->mapId, context->flags, ms / 3600000, ms % 3600000 / 60000,
               ms % 60000 / 1000);
    return true;
}

void IEventSetTestHooks(const EventTestHooks* hooks) {
    // Stores the pointer, not a copy, so the hooks must outlive their use; null brings back the
    // defaults.
    s_testHooks.store(hooks);
}

void IEventSetExeHosted(bool hosted) {
    CCritSectLock lock(&s_scheduler.lock);
    // The first context adds the tick procedure and the last removes it, both by this flag.
    // Changing it in between would leave the two unmatched.
    ASSERT(!s_scheduler.contextCount);
    s_scheduler.exeHosted = hosted;
}

uint32_t IEventGetShutdownRequests() {
    CCritSectLock lock(&s_scheduler.lock);
    return s_scheduler.shutdownRequests;
}

// Also counts contexts that are running or not yet scheduled, which the due queue does not hold.
uint32_t IEventGetContextCount() {
    CCritSectLock lock(&s_scheduler.lock);
    return s_scheduler.contextCount;
}

void IEventResetScheduler() {
    CCritSectLock lock(&s_scheduler.lock);
    ASSERT(!s_scheduler.contextCount);
    // The end of an interactive context leaves this set, and Schedule would then end each new
    // context at once. The sequence counter and the shutdown count run on, so tests compare the
    // latter with an earlier reading.
    s_scheduler.exiting = false;
    s_scheduler.exitCallback = nullptr;
    EventSetFrameRateLimit(0);
}
