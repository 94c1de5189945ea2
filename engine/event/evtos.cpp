// OS input to events: once per tick the interactive context pumps the game
// window's messages and turns every OS input record into an event of its main
// queue. The translation state follows the operating system; a second copy,
// updated just before each event is dispatched, answers the key and button
// queries of game code, so that a replay answers them as the recorded run did.
#include <limits>

#include "base/os/osalloc.h"
#include "base/os/oserr.h"
#include "base/rtl/mem.h"
#include "base/rtl/prop.h"
#include "engine/event/event_int.h"

namespace {

// Advanced record by record as EventTranslateOsInput runs, so it can be ahead of s_asyncState by
// whatever is still queued. The two input-method fields have no copy there: their getters read
// them from here.
struct TranslationState {
    CBitArray keys;           // key codes held
    uint32_t modifiers = 0;
    uint32_t buttons = 0;     // bit n while button n is held
    // A subset of buttons: EventCaptureCursor adds only a held button, and ButtonUp and
    // CaptureLost clear both masks. While it is not zero, MouseMove posts relative motion.
    uint32_t captureMask = 0; // buttons that hold the cursor captured
    // Last recorded absolute position in fractions of the client size. MouseMove compares against
    // it to drop repeats, and the up of a capturing button reports it in place of the system's
    // position.
    float lastX = 0;
    float lastY = 0;
    // Client size in pixels. It is zero until the first size record, and Normalise then yields 0
    // for both coordinates instead of dividing.
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t imeStatus = 0;
    uint32_t imeLanguage = 0;
};

// Filled by EventTrackState from event payloads alone, never from OS records, so it knows nothing
// of input that is still queued.
struct DispatchedState {
    CBitArray keys;
    uint32_t modifiers = 0;
    float x = 0;
    float y = 0;
    uint32_t buttonState = 0;
    uint32_t width = 0;
    uint32_t height = 0;
};

TranslationState s_input;
DispatchedState s_asyncState;

// No entry is ever null: IEventSetOsInputSource falls back to these defaults entry by entry, so
// callers here need no check.
EventOsInputSource s_source = {OsInputPumpMessage, OsInputGet, OsInputLockCursor,
                               OsInputUnlockCursor};

void Post(EventQueue* queue, uint32_t id, uint32_t bytes, const void* data) {
    EventQueuePost(queue, id, bytes, data);
}

void PostKey(EventQueue* queue, uint32_t id, uint32_t code, uint32_t flag, uint32_t modifiers) {
    const EventKey key = {code, flag, modifiers};
    Post(queue, id, sizeof(key), &key);
}

// The button mask and modifiers are taken from s_input at the call. Callers therefore update the
// mask first: a down event includes its own button, an up event does not.
void PostMouse(EventQueue* queue, uint32_t id, uint32_t button, uint32_t flag, float x, float y) {
    const EventMouse mouse = {button, flag, x, y, s_input.buttons, s_input.modifiers};
    Post(queue, id, sizeof(mouse), &mouse);
}

// Client pixels to fractions of the client size, y upwards from the bottom.
void Normalise(int32_t x, int32_t y, float* outX, float* outY) {
    *outX = s_input.width ? (float)x / (float)s_input.width : 0.0f;
    *outY = s_input.height ? 1.0f - (float)(y + 1) / (float)s_input.height : 0.0f;
}

// index counts 4-byte words. The copy avoids any demand on the alignment of p.
uint32_t ReadU32(const void* p, unsigned index) {
    uint32_t value;
    MemCopy(&value, (const uint8_t*)p + index * 4, sizeof(value));
    return value;
}

// An input-method block: a head of headBytes followed by the n bytes its
// count word names; the block is freed.
void PostImeBlock(EventQueue* queue, uint32_t id, OsMsg* msg, uint32_t headBytes,
                  unsigned countWord) {
    // A record without a block posts no event at all.
    if (!msg->payload)
        return;
    const uint32_t n = ReadU32(msg->payload, countWord);
    // The queue copies both pieces into its own chunk, so the block can be freed right after, also
    // when the post is refused. With a head of 32 bytes and n = 6 the event carries 38 bytes.
    EventQueuePost(queue, id, headBytes, msg->payload, n, (const uint8_t*)msg->payload + headBytes);
    MemFree(msg->payload);
    // Clears the pointer in the caller's own record, which would otherwise still name freed
    // memory.
    msg->payload = nullptr;
}

// Like PostImeBlock, but the event's head is one word longer than the block's: the ninth word is
// the total of the trailing bytes, which the block gives only as two parts in words 6 and 7. Parts
// of 4 and 12 bytes give 16, and an event of 36 + 16 = 52 bytes.
void PostComposition(EventQueue* queue, OsMsg* msg) {
    if (!msg->payload)
        return;
    uint32_t head[9];
    MemCopy(head, msg->payload, 32);
    head[8] = head[6] + head[7];
    EventQueuePost(queue, EVENT_IME_COMPOSITION, sizeof(head), head, head[8],
                   (const uint8_t*)msg->payload + 32);
    MemFree(msg->payload);
    msg->payload = nullptr;
}

// Requires key < KEYS. A key that is already held posts another down, unlike a button, so repeats
// reach the game with their flag.
void KeyDown(EventQueue* queue, uint32_t key, uint32_t flag) {
    s_input.keys.SetBits(key, 1, 1);
    // Codes up to this one double as bit numbers in the modifier mask. The bit is set before the
    // post, so the down event of Shift already reports Shift.
    if (key <= OS_KEY_SHIFT)
        s_input.modifiers |= 1u << key;
    PostKey(queue, EVENT_KEY_DOWN, key, flag, s_input.modifiers);
}

// Requires key < KEYS. An up whose down is not on record is dropped; this also swallows the
// system's late ups for keys that ReleaseAllKeys has already released.
void KeyUp(EventQueue* queue, uint32_t key, uint32_t flag) {
    if (!s_input.keys.GetBit(key)) {
        // The system reports no key down for Print Screen.
        if (key != OS_KEY_PRINT_SCREEN)
            return;
        // Sets the key's bit and posts the down, then control goes on to the normal release below,
        // so the game sees a complete pair.
        KeyDown(queue, key, 0);
    }
    s_input.keys.SetBits(key, 1, 0);
    if (key <= OS_KEY_SHIFT)
        s_input.modifiers &= ~(1u << key);
    PostKey(queue, EVENT_KEY_UP, key, flag, s_input.modifiers);
}

// Posts the ups in ascending key code, each with modifiers 0, even while later keys in the loop
// are still marked as held. Buttons and capture are left alone.
void ReleaseAllKeys(EventQueue* queue) {
    for (uint32_t key = 0; key < KEYS; ++key) {
        if (s_input.keys.GetBit(key))
            PostKey(queue, EVENT_KEY_UP, key, 0, 0);
    }
    s_input.keys.Zero(0, s_input.keys.Count());
    s_input.keys.Trim();
    s_input.modifiers = 0;
}

// The caller clears captureMask first. In EVENT_CAPTURE a payload of 1 means released, and 0,
// posted by EventCaptureCursor, means captured.
void ReleaseCapture(EventQueue* queue) {
    s_source.unlockCursor();
    const uint32_t released = 1;
    Post(queue, EVENT_CAPTURE, sizeof(released), &released);
}

void ButtonDown(EventQueue* queue, const OsMsg& msg) {
    const uint32_t button = msg.value;
    // The range test stands first so that the shift is made only with a valid button number. A
    // second down of a held button is dropped.
    if (button >= BUTTONS || (s_input.buttons & (1u << button)))
        return;
    float x, y;
    // A captured cursor has no meaningful position, so x is sent as infinity. It goes only into
    // the event: lastX keeps the last real position for the up that follows.
    if (s_input.captureMask) {
        x = std::numeric_limits<float>::infinity();
        y = s_input.lastY;
    } else {
        Normalise(msg.x, msg.y, &x, &y);
        s_input.lastX = x;
        s_input.lastY = y;
    }
    s_input.buttons |= 1u << button;
    PostMouse(queue, EVENT_MOUSE_DOWN, button, msg.flag, x, y);
}

void ButtonUp(EventQueue* queue, const OsMsg& msg) {
    const uint32_t button = msg.value;
    if (button >= BUTTONS || !(s_input.buttons & (1u << button)))
        return;
    // Every capturing button posts its own release event, ahead of its mouse up, but the cursor is
    // unlocked only when the last one goes. With buttons 0 and 2 capturing (mask 5), releasing 0
    // leaves 4 and the lock stays; releasing 2 leaves 0 and unlocks.
    if (s_input.captureMask & (1u << button)) {
        s_input.captureMask &= ~(1u << button);
        if (!s_input.captureMask)
            s_source.unlockCursor();
        const uint32_t released = 1;
        Post(queue, EVENT_CAPTURE, sizeof(released), &released);
    } else {
        Normalise(msg.x, msg.y, &s_input.lastX, &s_input.lastY);
    }
    s_input.buttons &= ~(1u << button);
    PostMouse(queue, EVENT_MOUSE_UP, button, 0, s_input.lastX, s_input.lastY);
}

// Ends the capture with a single release event, however many buttons held it, then posts an up for
// each held button in ascending order.
void CaptureLost(EventQueue* queue) {
    if (s_input.captureMask) {
        s_input.captureMask = 0;
        ReleaseCapture(queue);
    }
    for (uint32_t button = 0; button < BUTTONS; ++button) {
        if (!(s_input.buttons & (1u << button)))
            continue;
        // Built by hand because PostMouse would report s_input.buttons, which must stay intact
        // until the loop has tested every bit. Each of these events states that no button is held.
        const EventMouse mouse = {button, 0, s_input.lastX, s_input.lastY, 0, s_input.modifiers};
        Post(queue, EVENT_MOUSE_UP, sizeof(mouse), &mouse);
    }
    s_input.buttons = 0;
}

void MouseMove(EventQueue* queue, const OsMsg& msg) {
    // The record's coordinates are taken as distances here, not positions. On an 800 by 600
    // client, (80, -60) becomes (0.1, 0.1): y changes sign and, unlike in Normalise, no pixel is
    // added. The last position stays as it was.
    if (s_input.captureMask) {
        const float dx = s_input.width ? (float)msg.x / (float)s_input.width : 0.0f;
        const float dy = s_input.height ? -(float)msg.y / (float)s_input.height : 0.0f;
        PostMouse(queue, EVENT_MOUSE_RELATIVE, BUTTONS, 0, dx, dy);
        return;
    }
    float x, y;
    Normalise(msg.x, msg.y, &x, &y);
    // The same pixel at the same client size gives exactly the same fractions, so comparing floats
    // for equality is enough. After a size change the same pixel can post again.
    if (x == s_input.lastX && y == s_input.lastY)
        return;
    s_input.lastX = x;
    s_input.lastY = y;
    PostMouse(queue, EVENT_MOUSE_MOVE, BUTTONS, 0, x, y);
}

void Wheel(EventQueue* queue, const OsMsg& msg) {
    if (s_input.captureMask)
        return;
    Normalise(msg.x, msg.y, &s_input.lastX, &s_input.lastY);
    // For wheel events the button field carries the record's value, not a button number.
    PostMouse(queue, EVENT_MOUSE_WHEEL, msg.value, 0, s_input.lastX, s_input.lastY);
}

}  // namespace

// Works in two passes: first all waiting window messages are pumped, then the gathered input
// records are translated in order.
void EventReadOsInput(EventQueue* queue) {
    int quit = 0;
    // Stops as soon as quit is set, even if more messages wait.
    while (!quit && s_source.pumpMessage(&quit)) {
    }
    OsMsg msg;
    MemZero(&msg, sizeof(msg));
    while (s_source.get(&msg))
        EventTranslateOsInput(&msg, queue);
    // Posted last, because EventQueuePost closes the queue on EVENT_QUIT and would refuse every
    // record translated after it.
    if (quit)
        Post(queue, EVENT_QUIT, 0, nullptr);
}

// Takes the record as non-const because input-method blocks are freed here and their pointer
// cleared. Kinds without a case post nothing.
void EventTranslateOsInput(OsMsg* osMsg, EventQueue* queue) {
    const OsMsg& msg = *osMsg;
    switch (msg.kind) {
        case OSMSG_CHAR:
            PostKey(queue, EVENT_CHAR, msg.value, msg.flag, s_input.modifiers);
            break;
        case OSMSG_APP0:
            Post(queue, EVENT_DRIVER_ERROR, 0, nullptr);
            break;
        case OSMSG_APP1:
            Post(queue, EVENT_DEVICE_RESTORED, 0, nullptr);
            break;
        case OSMSG_IME_CANDIDATE:
            // The count is word 7, the last of the 32-byte head. Reading blocks have a head of 16
            // bytes with the count in word 3.
            PostImeBlock(queue, EVENT_IME_CANDIDATE, osMsg, 32, 7);
            break;
        case OSMSG_IME_CANDIDATE_OPEN:
            PostImeBlock(queue, EVENT_IME_CANDIDATE_OPEN, osMsg, 32, 7);
            break;
        case OSMSG_IME_CANDIDATE_CLOSE:
            Post(queue, EVENT_IME_CANDIDATE_CLOSE, 0, nullptr);
            break;
        case OSMSG_IME_CHAR:
            PostKey(queue, EVENT_IME_CHAR, msg.value, msg.flag, s_input.modifiers);
            break;
        case OSMSG_IME_STATE: {
            // Stored at translation, so EventGetImeState and EventGetImeLang answer with the new
            // values before the event is dispatched.
            s_input.imeStatus = msg.value;
            s_input.imeLanguage = msg.flag;
            const uint32_t state[3] = {(uint32_t)msg.x, msg.value, msg.flag};
            Post(queue, EVENT_IME_STATE, sizeof(state), state);
            break;
        }
        case OSMSG_IME_READING:
            PostImeBlock(queue, EVENT_IME_READING, osMsg, 16, 3);
            break;
        case OSMSG_IME_10:
            Post(queue, EVENT_IME_READING_CLOSE, 0, nullptr);
            break;
        case OSMSG_IME_11: {
            const uint32_t selection[3] = {(uint32_t)msg.x, msg.value, msg.flag};
            Post(queue, EVENT_IME_SELECTION, sizeof(selection), selection);
            break;
        }
        case OSMSG_IME_COMPOSITION:
            PostComposition(queue, osMsg);
            break;
        case OSMSG_KEY_DOWN:
            // Key codes index the bit array, so a code outside it is dropped before KeyDown or
            // KeyUp sees it.
            if (msg.value < KEYS)
                KeyDown(queue, msg.value, msg.flag);
            break;
        case OSMSG_KEY_UP:
            if (msg.value < KEYS)
                KeyUp(queue, msg.value, msg.flag);
            break;
        case OSMSG_KILL_FOCUS:
            Post(queue, EVENT_KILL_FOCUS, 0, nullptr);
            break;
        case OSMSG_MOUSE_DOWN:
            ButtonDown(queue, msg);
            break;
        case OSMSG_MOUSE_LEAVE:
            Post(queue, EVENT_MOUSE_LEAVE, 0, nullptr);
            break;
        case OSMSG_MOUSE_MOVE:
            MouseMove(queue, msg);
            break;
        case OSMSG_MOUSE_UP:
            ButtonUp(queue, msg);
            break;
        case OSMSG_CAPTURE_LOST:
            CaptureLost(queue);
            break;
        case OSMSG_MOUSE_WHEEL:
            Wheel(queue, msg);
            break;
        case OSMSG_MOVE: {
            const int32_t position[2] = {msg.x, msg.y};
            Post(queue, EVENT_WINDOW_MOVE, sizeof(position), position);
            break;
        }
        case OSMSG_ACTIVATE_APP: {
            const uint32_t active = msg.value ? 1 : 0;
            Post(queue, EVENT_ACTIVATE, sizeof(active), &active);
            break;
        }
        case OSMSG_ACTIVATE:
            // Only deactivation matters here, and it shows up as key ups alone; EVENT_ACTIVATE
            // comes from the application record above.
            if (!msg.value)
                ReleaseAllKeys(queue);
            break;
        case OSMSG_SET_FOCUS:
            Post(queue, EVENT_SET_FOCUS, 0, nullptr);
            break;
        case OSMSG_SIZE: {
            // Kept before posting, so mouse records later in the same tick are already scaled by
            // the new size.
            s_input.width = (uint32_t)msg.x;
            s_input.height = (uint32_t)msg.y;
            const uint32_t size[2] = {s_input.width, s_input.height};
            Post(queue, EVENT_SIZE, sizeof(size), size);
            break;
        }
        default:
            break;
    }
}

// The payload is read as the type that belongs to id. EVENT_MOUSE_RELATIVE is left to the default
// case, since its x and y are distances and would overwrite the position.
void EventTrackState(uint32_t id, const void* data) {
    switch (id) {
        case EVENT_KEY_DOWN: {
            const EventKey* key = (const EventKey*)data;
            if (key->code < KEYS)
                s_asyncState.keys.SetBits(key->code, 1, 1);
            s_asyncState.modifiers = key->modifiers;
            break;
        }
        case EVENT_KEY_UP: {
            const EventKey* key = (const EventKey*)data;
            if (key->code < KEYS) {
                s_asyncState.keys.SetBits(key->code, 1, 0);
                s_asyncState.keys.Trim();
            }
            s_asyncState.modifiers = key->modifiers;
            break;
        }
        case EVENT_MOUSE_DOWN:
        case EVENT_MOUSE_MOVE:
        case EVENT_MOUSE_UP:
        case EVENT_MOUSE_WHEEL: {
            const EventMouse* mouse = (const EventMouse*)data;
            s_asyncState.x = mouse->x;
            s_asyncState.y = mouse->y;
            // The whole mask is taken over, so one mouse event brings all buttons up to date as of
            // its translation.
            s_asyncState.buttonState = mouse->buttonState;
            break;
        }
        case EVENT_SIZE: {
            const uint32_t* size = (const uint32_t*)data;
            s_asyncState.width = size[0];
            s_asyncState.height = size[1];
            break;
        }
        default:
            break;
    }
}

bool EventIsKeyDown(uint32_t key) {
    ASSERT(key < KEYS);
    return s_asyncState.keys.GetBit(key);
}

bool EventIsButtonDown(uint32_t button) {
    ASSERT(button < BUTTONS);
    return (s_asyncState.buttonState & (1u << button)) != 0;
}

// Asks the operating system at the moment of the call; no event updates this answer.
bool EventIsKeyToggled(uint32_t key) {
    ASSERT(key < KEYS);
    return OsKeyIsToggled(key) != 0;
}

EventDisplaySize EventGetDisplaySize() {
    return {s_asyncState.width, s_asyncState.height};
}

uint32_t EventGetImeLang() {
    return s_input.imeLanguage;
}

uint32_t EventGetImeState() {
    return s_input.imeStatus;
}

// Replaces the stored values without posting an event; the next input-method state record
// overwrites them.
void EventSetImeState(const EventImeStateRecord& record) {
    s_input.imeStatus = record.status;
    s_input.imeLanguage = record.language;
}

// Returns 1 when the cursor is captured for button, else 0. During playback it gives up before it
// touches the system's cursor.
int EventCaptureCursor(uint32_t button) {
    if (EventIsPlayback())
        return 0;
    ASSERT(s_asyncState.buttonState);
    // The dispatched state can lag behind: the button may already be up with its event still
    // queued. A capture taken then would have no later ButtonUp to end it, so the translation
    // state decides.
    if (button >= BUTTONS || !(s_input.buttons & (1u << button)))
        return 0;
    if (!s_source.lockCursor())
        return 0;
    // Set only once the lock has succeeded. A second button locks again, though ButtonUp unlocks
    // once for all of them.
    s_input.captureMask |= 1u << button;
    EventContext* context = EventContextGet();
    ASSERT(context);
    const uint32_t captured = 0;
    EventQueuePost(&context->mainQueue, EVENT_CAPTURE, sizeof(captured), &captured);
    return 1;
}

// A null source restores all four defaults, and a null entry restores just its own.
void IEventSetOsInputSource(const EventOsInputSource* source) {
    s_source.pumpMessage = source && source->pumpMessage ? source->pumpMessage : OsInputPumpMessage;
    s_source.get = source && source->get ? source->get : OsInputGet;
    s_source.lockCursor = source && source->lockCursor ? source->lockCursor : OsInputLockCursor;
    s_source.unlockCursor =
        source && source->unlockCursor ? source->unlockCursor : OsInputUnlockCursor;
}

// Destroying and rebuilding in place releases what the bit arrays hold and gives every field its
// initial value. The input source stays as set.
void IEventResetInputState() {
    s_input.~TranslationState();
    new (&s_input) TranslationState;
    s_asyncState.~DispatchedState();
    new (&s_asyncState) DispatchedState;
}
