// The event system: the game thread's heartbeat.
//
// Everything that happens to the game (operating-system input, messages that
// other threads post, the passage of time) reaches it as an event: a small id
// with a payload, queued in an event context and dispatched once per tick to
// the handlers that modules registered for that id, in priority order.
//
// An event context is the running state of the game on one thread: two event
// queues, the handler lists, a clock, timers, and the recorder or player of
// its event log. The client start-up creates one interactive context; the exe
// API's worker that first runs it (through EventMainTick) owns it for good and
// is the game thread. Other threads reach the game thread only through
// EventPostMessage, EventPostWake and EventPostStream.
//
// A live context can record every dispatched event into a record file when it
// ends; a playback context replays such a file event by event, so that a run
// reproduces with the same dispatched sequence and the same update results.
#pragma once

#include <cstdint>

// ---------------------------------------------------------------------------
// Event ids and payloads. Every id has a fixed payload size or a variable one.

enum : uint32_t {
    EVENT_IDS   = 42,  // ids 0 to 41
    EVENTS      = 40,  // ids that can have handlers; 40 and 41 are recorded only
    EVENT_TIMER = 39,  // delivered by the event timers only, never queued
};

enum EventId : uint32_t {
    EVENT_ACTIVATE            = 0,   // u32 active (1 or 0)
    EVENT_ELAPSED             = 1,   // u32 elapsed ms, 0 to 600000; advances the clock
    EVENT_UPDATE              = 2,   // u32 elapsed ms; one per frame; carries the update result
    EVENT_CHAR                = 3,   // EventKey: UTF-16 unit, repeat flag, modifiers
    EVENT_CLOCK_SET           = 4,   // EventClockSet, then n bytes of creation data
    EVENT_CAPTURE             = 5,   // u32 released: 0 captured, 1 released or lost
    EVENT_QUIT                = 6,   // none; closes the queue
    EVENT_UPDATE_MISMATCH     = 7,   // EventMismatch: a replayed update's result differs
    EVENT_DRIVER_ERROR        = 8,   // none
    EVENT_DEVICE_RESTORED     = 9,   // none
    EVENT_IME_CANDIDATE       = 15,  // 32-byte candidate head, then n bytes (n = its 8th u32)
    EVENT_IME_CANDIDATE_CLOSE = 16,  // none
    EVENT_IME_CANDIDATE_OPEN  = 17,  // as 15
    EVENT_IME_CHAR            = 18,  // EventKey as 3
    EVENT_IME_STATE           = 19,  // u32 source, u32 status, u32 language
    EVENT_IME_READING         = 20,  // 16-byte reading head, then n bytes (n = its 4th u32)
    EVENT_IME_READING_CLOSE   = 21,  // none
    EVENT_IME_SELECTION       = 22,  // u32 caret, selection start, selection end
    EVENT_IME_COMPOSITION     = 23,  // eight u32 head, u32 n, then n bytes
    EVENT_KEY_DOWN            = 25,  // EventKey: key code, repeat flag, modifiers after the change
    EVENT_KEY_UP              = 26,  // EventKey as 25
    EVENT_KILL_FOCUS          = 27,  // none
    EVENT_MOUSE_RELATIVE      = 28,  // EventMouse with relative x, y
    EVENT_MOUSE_DOWN          = 29,  // EventMouse
    EVENT_MOUSE_LEAVE         = 30,  // none
    EVENT_MOUSE_MOVE          = 31,  // EventMouse
    EVENT_MOUSE_UP            = 32,  // EventMouse
    EVENT_MOUSE_WHEEL         = 33,  // EventMouse whose button word is the signed delta
    EVENT_WINDOW_MOVE         = 34,  // i32 x, i32 y
    EVENT_MESSAGE             = 35,  // EventMessageHead, then n bytes
    EVENT_SET_FOCUS           = 36,  // none
    EVENT_SIZE                = 37,  // u32 width, u32 height of the client area
    EVENT_WAKE                = 40,  // u32 wake code; recorded, never dispatched
    EVENT_UPDATE_RESULT       = 41,  // u32[2]; recorded, never dispatched
};

// The payload size of every id; EVENT_SIZE_VARIABLE for ids whose size varies.
constexpr uint32_t EVENT_SIZE_VARIABLE = 0xFFFFFFFF;
uint32_t EventGetPayloadSize(uint32_t id);

// A payload is at most this large: the queue and the record file keep its
// size in 16 bits. Posts of larger payloads are refused.
constexpr uint32_t EVENT_MAX_PAYLOAD = 0xFFFF;

// Modifier bits: set while the key is down.
enum : uint32_t {
    EVENT_MOD_ALT   = 1,  // key code 0
    EVENT_MOD_CTRL  = 2,  // key code 1
    EVENT_MOD_SHIFT = 4,  // key code 2
};

enum : uint32_t {
    KEYS    = 117,  // key codes 0 to 116
    BUTTONS = 5,    // mouse buttons 0 to 4; also the button word of a motion event
};

// Events 3, 18, 25 and 26.
struct EventKey {
    uint32_t code;       // UTF-16 unit (3, 18) or key code (25, 26)
    uint32_t repeat;     // 0x4000 when the key was already down
    uint32_t modifiers;  // EVENT_MOD_ bits
};
static_assert(sizeof(EventKey) == 12);

// Events 28, 29, 31, 32 and 33.
struct EventMouse {
    uint32_t button;       // 0 left, 1 middle, 2 right, 3 and 4 extra; BUTTONS for motion;
                           // the signed wheel delta for event 33
    uint32_t flag;         // 1 for a double-click down, else 0
    float x;               // fraction of the client width from the left edge
    float y;               // fraction of the client height upwards from the bottom edge
    uint32_t buttonState;  // bit n while button n is held, after this event's change
    uint32_t modifiers;
};
static_assert(sizeof(EventMouse) == 24);

// The head of event 4; n bytes of creation data follow.
struct EventClockSet {
    uint64_t fileTime;  // UTC at creation
    uint32_t ms;        // the real millisecond clock at creation
    uint32_t bytes;     // n
};
static_assert(sizeof(EventClockSet) == 16);

// The head of event 35; n bytes of message data follow.
struct EventMessageHead {
    uint32_t code;
    uint32_t tag;
    uint32_t bytes;  // n
};
static_assert(sizeof(EventMessageHead) == 12);

// Event 7.
struct EventMismatch {
    uint32_t recorded[2];
    uint32_t live[2];
};
static_assert(sizeof(EventMismatch) == 16);

// The payload of a timer's call (id EVENT_TIMER).
struct EventTimerPayload {
    uint32_t param;
    float seconds;  // event time elapsed since the timer was set
};
static_assert(sizeof(EventTimerPayload) == 8);

// ---------------------------------------------------------------------------
// Handlers.

enum : uint32_t {
    EVENT_HDR_FLAG_REPLAYED = 1,  // replayed from a playback stream
    EVENT_HDR_FLAG_SOURCE   = 2,  // produced by a live context, or recorded so
};

// Built for each dispatch.
struct EventHdr {
    uint32_t flags;      // EVENT_HDR_FLAG_
    uint32_t id;
    uint32_t bytes;      // payload size
    uint32_t* consumed;  // write 1 to stop the dispatch; null for timer calls
    uint32_t* result;    // event 2: the update result (u32[2]) handlers may write; else null
};

// A handler's return value is not used; a handler stops the event by
// writing 1 through hdr->consumed.
using EventHandler = void (*)(const EventHdr* hdr, const void* data);

// Registers handler for id on the calling thread's current context: higher
// priorities run first, equal priorities in registration order. The same
// handler may be registered twice and is then called twice. Fatal: no context
// ("context"), id >= EVENTS ("id < EVENTS"), id EVENT_TIMER
// ("id != EVENT_TIMER"), null handler ("handler"). Game thread only.
void EventRegisterHandler(uint32_t id, EventHandler handler, int32_t priority);

// Removes the first registration of handler for id, whatever its priority;
// nothing when there is none. Same assertions. A handler may unregister
// itself or others while a dispatch runs.
void EventUnregisterHandler(uint32_t id, EventHandler handler);

// ---------------------------------------------------------------------------
// Contexts.

struct EventContext;

// Creates and schedules the interactive context: its first event 4 carries
// createBytes bytes of createData; timeHandler is registered for event 4 at
// priority 0; with a recordFilename every dispatched event is recorded and
// written to that file when the context ends (nothing is written when the
// recording passes 5 MB). A context created after the loop began to end
// (EventRequestExit, or the interactive context's end) ends at once. Fatal when the thread has a current property
// context ("!PropContextGet()") or the handler is null ("createHandler").
void EventContextCreate(EventHandler timeHandler, uint32_t createBytes, const void* createData,
                        const wchar_t* recordFilename);

// Creates and schedules a context that replays a record file and ends when
// the file is used up. Returns false, logged, and creates nothing when the
// file cannot be opened, is not a record file or was recorded by another
// build. Fatal: a current property context ("PropIsDefault()"), a null
// handler ("createHandler") or file name ("recordFilename").
bool EventContextCreatePlayback(EventHandler timeHandler, const wchar_t* playbackFilename);

// The calling thread's context (fatal "PropContextGet()" without a property
// context); null when its property context has none.
EventContext* EventContextGet();

// True when the current context replays a file.
bool EventIsPlayback();

// The map id the crash report shows.
void EventContextSetMapId(uint32_t mapId);

// Posts event 6 to the current context and makes it due at once.
void EventQuit();

// Ends the whole event loop: every context dispatches event 6 on its next
// tick and ends; with no context left the process shutdown is requested.
// Does nothing when called from a replaying context. Any thread.
void EventRequestExit();

// Called once when the interactive context is deleted.
void EventSetExitCallback(void (*proc)());

// Frames per second the interactive context is paced to; 0 removes the limit.
void EventSetFrameRateLimit(uint32_t fps);

// Marks that the asynchronous job identified by code has finished: a live
// context records the point (event 40); a replay waiting at that point goes
// on. Any thread. Fatal for a null context ("context").
void EventPostWake(EventContext* context, uint32_t code);

// Appends record-file records (whole records only) to the context's playback
// stream and makes it due at once; *bytes becomes the number of bytes taken.
// False when the stream refused a record (closed). Any thread. Fatal:
// "context", "streamData", "streamBytes".
bool EventPostStream(EventContext* context, const void* data, uint32_t* bytes);

// Hands code, tag and bytes of data to the context's game thread as event 35.
// Any thread. Returns false when the context's queue is closed or the data is
// larger than EVENT_MAX_PAYLOAD - 12 bytes (refused, logged). A replaying
// context drops messages with tag 0 (live network traffic; the recorded
// messages stand in for it) and returns true. Fatal for a null context
// ("context").
bool EventPostMessage(EventContext* context, uint32_t tag, uint32_t code, const void* data,
                      uint32_t bytes);

// The exe API's tick procedure: runs the due contexts and paces the
// interactive one to the frame-rate limit by sleeping inside the pass.
// Returns 0 on the game thread (it keeps the tick), 1 on the other worker,
// all ones while no context is scheduled.
uint32_t EventMainTick(uint32_t nowMs, uint32_t worker);

// One pass of a context; false when the context ended (it is deleted).
bool EventContextTick(EventContext* context, uint32_t nowMs);

// One event through the context: input state tracking, side effects of the
// id, recording, then the handlers (ids below EVENTS).
void EventDispatch(EventContext* context, uint32_t id, uint32_t bytes, const void* data,
                   bool replayed, bool source);

// Dispatches every record of the context's main queue.
void EventContextDrainQueue(EventContext* context, bool replayed);

// Marks that the keyboard input now typed goes into a password field (or no
// longer does). While it is set, the recording of the current context holds
// every character (events 3 and 18) as EVENT_PASSWORD_MASK_CHAR and every key
// that types a character (events 25 and 26) as OS_KEY_OTHER, so that a record
// file never holds a password; a replay then types the mask. The matching key
// up of a masked key down is masked too, whenever it comes. Dispatch is not
// changed. The edit box of a password field sets the mark while it holds the
// focus. Game thread only.
void EventSetPasswordInput(bool on);
constexpr uint32_t EVENT_PASSWORD_MASK_CHAR = 0x2A;  // '*'

// The crash report's section text of the calling thread's interactive
// context: "MapId: %u\r\nFlags: 0x%x\r\nElapsedTime: %02u:%02u:%02u\r\n"
// into chars characters. False (and nothing written) when the thread has no
// interactive context.
bool EventFormatCrashSection(char* text, unsigned chars);

// ---------------------------------------------------------------------------
// Input state as dispatched: key and button queries of game code answer from
// the events in dispatch order, so that a replay answers as the recorded run
// did. Game thread only.

bool EventIsKeyDown(uint32_t key);        // fatal "key < KEYS"
bool EventIsButtonDown(uint32_t button);  // fatal "button < BUTTONS"
bool EventIsKeyToggled(uint32_t key);     // the system's state; fatal "key < KEYS"

struct EventDisplaySize {
    uint32_t width;
    uint32_t height;
};
EventDisplaySize EventGetDisplaySize();

// The input method's state and language words of the last OS record of kind 8.
uint32_t EventGetImeLang();
uint32_t EventGetImeState();
// Sets both from a record laid out as the last two words of event 19
// {status, language}.
struct EventImeStateRecord {
    uint32_t status;
    uint32_t language;
};
void EventSetImeState(const EventImeStateRecord& record);

// Captures the cursor for mouse-look while button is held: moves then arrive
// as event 28 until the button is released or the window loses the capture.
// Returns 1 when captured, 0 otherwise (a replay, a button not held, or the
// cursor could not be locked). Fatal when no button is held as dispatched
// ("s_asyncState.buttonState").
int EventCaptureCursor(uint32_t button);

// ---------------------------------------------------------------------------
// Event timers: one-shot calls on the context's own clock, made during the
// first update (event 2) whose event time reached the due time. Game thread.

// Due = event time + seconds * 1000 (truncated). Fatal: "context", "handler".
void EventSetTimer(float seconds, EventHandler handler, uint32_t param);

// Removes the first timer with that handler and parameter; nothing when none.
void EventKillTimer(EventHandler handler, uint32_t param);
