// Nonclient areas: each frame's title and hotkey label (coded text, decoded
// asynchronously), and the mouse on the nonclient elements the frames'
// classes report from their hit test: the close button, the caption that
// moves a window and the edges and corners that size it.
#include <algorithm>
#include <new>

#include "base/os/osalloc.h"
#include "base/os/oserr.h"
#include "engine/frame/frame_int.h"
#include "engine/text/text.h"

namespace {

// One frame's texts. Each holds the coded string with its 0, followed by the
// decoded string with its 0 once the decoding has arrived.
struct NonclientRecord {
    // Points into the frame, so it is unique while the frame lives. It is also the parameter of
    // the decodings, which lets a result find its record by address without touching the frame.
    const uint32_t* key;  // the frame's nonclient word
    Frame* frame;
    TArray<wchar_t> hotkey;
    TArray<wchar_t> title;
};

// Records sorted by key.
TArray<NonclientRecord*>* s_records;

// The interaction, one at a time.
Frame* s_frameNonclientFocus;  // the frame whose nonclient area the mouse works on
// The element the button went down on, 0 when none is held.
uint32_t s_click;
// The element the mouse is over; while a caption or an edge is held it stays that element,
// wherever the mouse goes.
uint32_t s_track;
// Set once a press has turned into a real move or size, and the sign that a start message was sent
// and an end message is due.
bool s_started;
float s_pressX, s_pressY;        // normalised mouse position of the press
float s_startX, s_startY;        // from the parent's left and top client edges
// The frame's size at the press. Each mouse move computes from the start values and not from the
// last step, so limits and rounding do not build up.
float s_startW, s_startH;
uint32_t s_lastCursor;

// The floor for a dragged side; the frame's own limits are applied after it.
constexpr float MIN_SIZE = 10.0f;
// Compared with the squared distance, which saves a square root. A move of exactly 4 units gives
// 16 and does not count, while (3, 3) gives 18 and does.
constexpr float THRESHOLD_SQUARED = 16.0f;  // 4 frame units

TArray<NonclientRecord*>& Records() {
    if (!s_records)
        s_records = new (MEM_ALLOC(sizeof(TArray<NonclientRecord*>), 0)) TArray<NonclientRecord*>;
    return *s_records;
}

// The index of the first record whose key is not below key.
unsigned LowerBound(const uint32_t* key) {
    TArray<NonclientRecord*>& records = Records();
    unsigned lo = 0, hi = records.Count();
    while (lo < hi) {
        const unsigned mid = (lo + hi) / 2;
        if (records[mid]->key < key)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// Null when the frame never had a title or hotkey set, as only FindOrInsert makes records.
NonclientRecord* Find(const uint32_t* key) {
    const unsigned i = LowerBound(key);
    TArray<NonclientRecord*>& records = Records();
    return i < records.Count() && records[i]->key == key ? records[i] : nullptr;
}

NonclientRecord* FindOrInsert(Frame* frame) {
    const uint32_t* key = &frame->nonclientKey;
    const unsigned i = LowerBound(key);
    TArray<NonclientRecord*>& records = Records();
    if (i < records.Count() && records[i]->key == key)
        return records[i];
    auto* record = new (MEM_ALLOC(sizeof(NonclientRecord), 0)) NonclientRecord;
    record->key = key;
    record->frame = frame;
    // The array holds pointers, so an insertion shifts those and leaves the records where they
    // are.
    records.Insert(i, record);
    return record;
}

// The decoded part of a text, empty while it has not arrived.
const wchar_t* Decoded(const TArray<wchar_t>& text) {
    const unsigned count = text.Count();
    if (!count)
        return L"";
    unsigned coded = 0;
    // Finds the 0 that ends the coded string. For "ab" decoded to "xy" the array is a, b, 0, x, y,
    // 0: coded stops at 2 and the result starts at 3. Before the decoding arrives the count is 3,
    // and 3 < 3 fails, so the text is empty.
    while (coded < count && text[coded])
        ++coded;
    return coded + 1 < count ? &text[coded + 1] : L"";
}

// Copies the closing 0 too, which Decoded needs as the border between the two strings. An empty
// string therefore adds one element.
void Append(TArray<wchar_t>* text, const wchar_t* string) {
    do
        text->Add(*string);
    while (*string++);
}

void OnText(TArray<wchar_t> NonclientRecord::*member, void* param, const wchar_t* decoded) {
    // The result carries only the key. If the record is gone the text is dropped.
    NonclientRecord* record = Find(static_cast<const uint32_t*>(param));
    if (!record)
        return;
    Append(&(record->*member), decoded);
    FrameInvalidate(record->frame->msg.frameId);
}

void OnTitle(void* param, const wchar_t* decoded) {
    OnText(&NonclientRecord::title, param, decoded);
}

void OnHotkey(void* param, const wchar_t* decoded) {
    OnText(&NonclientRecord::hotkey, param, decoded);
}

// A new decoding replaces the pending one: an older request must not win
// over the text asked for last.
void Decode(NonclientRecord* record, TArray<wchar_t> NonclientRecord::*member, TextResultFunc result) {
    void* param = const_cast<uint32_t*>(record->key);
    // The request is named by callback and key together, so a new title leaves a pending hotkey
    // decoding alone.
    TextDecodeCancel(result, param);
    // The text may arrive before TextDecode returns: decode from a copy.
    const TArray<wchar_t> coded((record->*member).Ptr(), (record->*member).Count());
    TextDecode(coded.Ptr(), result, param);
}

void SetText(uint32_t frameId, const wchar_t* text, TArray<wchar_t> NonclientRecord::*member,
             TextResultFunc result) {
    ASSERT_TEXT(text, "text");
    NonclientRecord* record = FindOrInsert(FrameFromId(frameId));
    TArray<wchar_t>& stored = record->*member;
    // Drops the old coded and decoded text together, so the getters return an empty string until
    // the new decoding arrives.
    stored.Truncate(0);
    Append(&stored, text);
    Decode(record, member, result);
}

// ---------------------------------------------------------------------------
// The interaction.

bool IsSizing(uint32_t element) {
    // Relies on the edge and corner constants being consecutive: any element numbered between
    // these two is treated as one that sizes.
    return element >= FRAME_NC_TOP_LEFT && element <= FRAME_NC_LEFT;
}

void SelectCursor(uint32_t element) {
    uint32_t slot = 0;
    switch (element) {
    case FRAME_NC_TOP_LEFT:
    case FRAME_NC_BOTTOM_RIGHT:
        slot = 5;
        break;
    case FRAME_NC_TOP_RIGHT:
    case FRAME_NC_BOTTOM_LEFT:
        slot = 4;
        break;
    case FRAME_NC_TOP:
    case FRAME_NC_BOTTOM:
        slot = 3;
        break;
    case FRAME_NC_RIGHT:
    case FRAME_NC_LEFT:
        slot = 2;
        break;
    default:
        break;
    }
    // The cursor is selected only when the slot changes, although this runs on each mouse move.
    if (slot != s_lastCursor) {
        IFrameCursorSelectSystem(slot);
        s_lastCursor = slot;
    }
}

// Elements from 32 up have no bit in the mask, because shifting a 32-bit value that far is
// undefined.
uint32_t Bit(uint32_t element) {
    return element < 32 ? 1u << element : 0;
}

// Records the new pair and tells the frame, but only if something changed. Going from click 0,
// track 12 to click 12, track 12 gives the mask 1 | 4096 = 4097, as element 0 has a bit too. The
// handler may end or move the focus, so callers that go on afterwards must test it again.
void SetState(uint32_t click, uint32_t track, uint32_t value) {
    if (click == s_click && track == s_track)
        return;
    uint32_t changed = 0;
    if (click != s_click)
        changed |= Bit(s_click) | Bit(click);
    if (track != s_track)
        changed |= Bit(s_track) | Bit(track);
    s_click = click;
    s_track = track;
    if (s_frameNonclientFocus) {
        FrameMsgNonclient msg = {value, changed, click, track};
        IFrameSend(s_frameNonclientFocus, FRAME_MSG_NONCLIENT, &msg, nullptr);
    }
}

// The frame's top-left corner: x from the parent's client left edge, y down
// from its client top edge.
FramePoint TopLeft(const Frame* frame) {
    const Frame* parent = IFrameGetParent(frame);
    const FrameRect& f = frame->geometry.frameRect;
    const FrameRect pc = parent ? parent->geometry.clientRect : FrameRect{0, 0, 0, 0};
    // Frame coordinates grow upwards, so the distance down is the parent's top minus the frame's:
    // 600 - 550 = 50.
    return {f.x0 - pc.x0, pc.y1 - f.y1};
}

// Anchors the frame to its parent's left and top edges at (x, y), keeping
// the size of its relative rectangle.
void MoveTopLeft(Frame* frame, float x, float y) {
    const FrameRect rel = IFrameRelativeRect(frame);
    FramePosition& p = frame->geometry.position;
    // With both flags set, c0 and c2 are the left and right sides from the parent's left, c3 and
    // c1 the top and bottom from its top. A frame of 200 by 100 put at (30, 40) gets c0 30, c2
    // 230, c3 40 and c1 140.
    p.flags = FRAME_POS_LEFT | FRAME_POS_TOP;
    p.c0 = x;
    p.c2 = x + (rel.x1 - rel.x0);
    p.c3 = y;
    p.c1 = y + (rel.y1 - rel.y0);
    IFrameMarkPending(frame, false);
}

// The mouse moved (dx, dy) frame units from the press, dy upwards; false
// while a move or size has not begun and the mouse is within the threshold.
bool PastThreshold(float dx, float dy) {
    return s_started || dx * dx + dy * dy > THRESHOLD_SQUARED;
}

void Move(Frame* frame, float dx, float dy, uint32_t value) {
    if (!PastThreshold(dx, dy)) {
        SetState(FRAME_NC_CAPTION, FRAME_NC_CAPTION, value);
        return;
    }
    if (!s_started) {
        s_started = true;
        IFrameSetState(frame, FRAME_STATE_MOVING, 0, 0);
        IFrameSend(frame, FRAME_MSG_MOVE_START, nullptr, nullptr);
        // The start handler may have released the interaction or passed it to another frame; the
        // move then ends before the position is touched.
        if (s_frameNonclientFocus != frame)
            return;
    }
    // dy counts upwards and the start position downwards, hence the minus: from (50, 40) a move of
    // (10, 5) leads to (60, 35).
    MoveTopLeft(frame, s_startX + dx, s_startY - dy);
    SetState(FRAME_NC_CAPTION, FRAME_NC_CAPTION, value);
}

void Resize(Frame* frame, uint32_t k, float dx, float dy) {
    if (!PastThreshold(dx, dy))
        return;
    float w = s_startW, h = s_startH;
    // A corner sets one horizontal and one vertical flag, so both sides follow the mouse; an edge
    // sets one.
    const bool left = k == FRAME_NC_TOP_LEFT || k == FRAME_NC_BOTTOM_LEFT || k == FRAME_NC_LEFT;
    const bool right = k == FRAME_NC_TOP_RIGHT || k == FRAME_NC_BOTTOM_RIGHT || k == FRAME_NC_RIGHT;
    const bool top = k == FRAME_NC_TOP_LEFT || k == FRAME_NC_TOP_RIGHT || k == FRAME_NC_TOP;
    const bool bottom = k == FRAME_NC_BOTTOM_RIGHT || k == FRAME_NC_BOTTOM_LEFT || k == FRAME_NC_BOTTOM;
    // Moving left gives a negative dx, which widens a frame held by its left side: 200 - (-30) =
    // 230. The top grows with an upward dy and the bottom shrinks with it.
    if (left)
        w = std::max(s_startW - dx, MIN_SIZE);
    if (right)
        w = std::max(s_startW + dx, MIN_SIZE);
    if (top)
        h = std::max(s_startH + dy, MIN_SIZE);
    if (bottom)
        h = std::max(s_startH - dy, MIN_SIZE);
    const uint32_t id = frame->msg.frameId;
    const FrameSize minSize = FrameGetMinSize(id);
    const FrameSize maxSize = FrameGetMaxSize(id);
    // A limit of 0 means none. The maximum comes last, so it wins over the minimum and over
    // MIN_SIZE where they disagree.
    if (minSize.width != 0)
        w = std::max(w, minSize.width);
    if (minSize.height != 0)
        h = std::max(h, minSize.height);
    if (maxSize.width != 0)
        w = std::min(w, maxSize.width);
    if (maxSize.height != 0)
        h = std::min(h, maxSize.height);
    float x = s_startX, y = s_startY;
    // Moves the corner by what the width gained, so the right side stays put: x 100 with the width
    // going from 200 to 230 becomes 70. It uses the limited width, so the frame does not slide
    // once it stops shrinking. The top does the same for the bottom side.
    if (left)
        x = s_startX - (w - s_startW);
    if (top)
        y = s_startY + s_startH - h;
    if (!s_started) {
        s_started = true;
        IFrameSetState(frame, FRAME_STATE_SIZING, 0, 0);
        IFrameSend(frame, FRAME_MSG_SIZE_START, nullptr, nullptr);
        if (s_frameNonclientFocus != frame)
            return;
    }
    // The anchoring comes first and keeps the old size; FrameSetSize then gives the new one.
    MoveTopLeft(frame, x, y);
    FrameSetSize(id, {w, h});
}

// Keeps a mouse position outside the window at its border, so a drag goes no further than the
// edge.
float Clamp01(float v) {
    return v < 0 ? 0 : v > 1 ? 1 : v;
}

}  // namespace

// Called as the frame goes. The focus must have been released before, or the static pointer would
// outlive the frame.
void IFrameNonclientFree(Frame* frame) {
    ASSERT_TEXT(frame != s_frameNonclientFocus, "this != s_focus");
    if (!s_records)
        return;
    const uint32_t* key = &frame->nonclientKey;
    const unsigned i = LowerBound(key);
    if (i == s_records->Count() || (*s_records)[i]->key != key)
        return;
    void* param = const_cast<uint32_t*>(key);
    // Both requests are cancelled before the record is freed, since their parameter points into
    // the frame.
    TextDecodeCancel(OnTitle, param);
    TextDecodeCancel(OnHotkey, param);
    NonclientRecord* record = (*s_records)[i];
    s_records->DeleteOrdered(i);
    record->~NonclientRecord();
    MemFree(record);
}

void IFrameRedecodeTitles() {
    if (!s_records)
        return;
    // A decoding may arrive at once and is only appended: the walk holds.
    for (unsigned i = 0; i < s_records->Count(); ++i) {
        NonclientRecord* record = (*s_records)[i];
        TArray<wchar_t>& title = record->title;
        if (!title.Count() || !title[0])
            continue;
        unsigned coded = 0;
        while (title[coded])
            ++coded;
        // Keeps the coded string and its 0. The new result is appended, so without this the old
        // decoded text would still come first and be the one Decoded returns.
        title.Truncate(coded + 1);
        Decode(record, &NonclientRecord::title, OnTitle);
    }
}

void IFrameNonclientGetElements(const Frame* frame, uint32_t* clickElement, uint32_t* trackElement) {
    ASSERT_TEXT(clickElement, "clickElement");
    ASSERT_TEXT(trackElement, "trackElement");
    // Tests frame first, so a null frame gets 0 for both even while nothing has the focus.
    const bool focus = frame && frame == s_frameNonclientFocus;
    *clickElement = focus ? s_click : 0;
    *trackElement = focus ? s_track : 0;
}

void IFrameNonclientSetFocus(Frame* frame) {
    s_frameNonclientFocus = frame;
}

void IFrameNonclientRelease() {
    // Before the focus is cleared, as SetState sends the last message to the focus frame.
    SetState(0, 0, 0);
    s_frameNonclientFocus = nullptr;
}

// Begins an interaction only for the focus frame and only with the first button held alone: a
// state of 5, with another button down, is ignored.
void IFrameNonclientMouseDown(Frame* frame, int element, const EventMouse& record) {
    if (frame != s_frameNonclientFocus || record.buttonState != 1)
        return;
    s_pressX = record.x;
    s_pressY = record.y;
    s_started = false;
    const uint32_t e = (uint32_t)element;
    if (IsSizing(e)) {
        const FramePoint start = TopLeft(frame);
        const FrameRect& rect = frame->geometry.frameRect;
        ASSERT_TEXT(rect.x1 >= rect.x0 && rect.y1 >= rect.y0, "MathRectIsValid(rect)");
        s_startX = start.x;
        s_startY = start.y;
        s_startW = rect.x1 - rect.x0;
        s_startH = rect.y1 - rect.y0;
        const FramePosition& p = frame->geometry.position;
        // With equal offsets the start width is 0. Resize then hands FrameSetSize a width of 0 for
        // these edges, unless a minimum width raises it. The next test does the same for the
        // height.
        if ((e == FRAME_NC_TOP || e == FRAME_NC_BOTTOM) && p.c0 == p.c2)
            s_startW = 0;
        if ((e == FRAME_NC_RIGHT || e == FRAME_NC_LEFT) && p.c1 == p.c3)
            s_startH = 0;
    } else if (e == FRAME_NC_CAPTION) {
        const FramePoint start = TopLeft(frame);
        s_startX = start.x;
        s_startY = start.y;
    } else if (e != FRAME_NC_CLOSE) {
        return;
    }
    SelectCursor(e);
    SetState(e, e, record.flag);
}

void IFrameNonclientMouseMove(Frame* frame, int element, const EventMouse& record) {
    if (frame != s_frameNonclientFocus)
        return;
    const uint32_t k = s_click;
    const uint32_t u = (uint32_t)element;
    const FrameSize screen = FrameGetScreenSize();
    // Normalised distance times screen size gives frame units: 0.01 on a screen 1000 wide is 10.
    const float dx = (Clamp01(record.x) - s_pressX) * screen.width;
    const float dy = (Clamp01(record.y) - s_pressY) * screen.height;
    if (IsSizing(k)) {
        Resize(frame, k, dx, dy);
        // Resize sends a message when sizing starts, and its handler may have taken the focus
        // away.
        if (s_frameNonclientFocus == frame)
            SetState(k, k, record.flag);
    } else if (k == FRAME_NC_CLOSE) {
        // The click stays on the button while the track follows the mouse, so the frame can tell
        // whether a release now would close it.
        SetState(FRAME_NC_CLOSE, u, record.flag);
    } else if (k == FRAME_NC_CAPTION) {
        Move(frame, dx, dy, record.flag);
    } else {
        SelectCursor(u);
        SetState(k, u, record.flag);
    }
}

void IFrameNonclientMouseUp(Frame* frame, int element, const EventMouse& record) {
    if (frame != s_frameNonclientFocus)
        return;
    const uint32_t k = s_click;
    const uint32_t u = (uint32_t)element;
    // Closes only when press and release are both on the button; sliding off before the release
    // calls it off.
    if (k == FRAME_NC_CLOSE && u == FRAME_NC_CLOSE) {
        // On success nothing of the frame is touched again.
        if (IFrameClose(frame))
            return;
        if (s_frameNonclientFocus != frame)
            return;
    }
    const bool started = s_started;
    // Cleared before the end messages, so a handler that causes more mouse handling does not find
    // the old drag still running.
    s_started = false;
    // A press that never passed the threshold sent no start message, so it gets no end message
    // either.
    if (k == FRAME_NC_CAPTION && started) {
        IFrameSetState(frame, 0, FRAME_STATE_MOVING, 0);
        IFrameSend(frame, FRAME_MSG_MOVE_END, nullptr, nullptr);
    } else if (IsSizing(k) && started) {
        IFrameSetState(frame, 0, FRAME_STATE_SIZING, 0);
        IFrameSend(frame, FRAME_MSG_SIZE_END, nullptr, nullptr);
    }
    if (s_frameNonclientFocus != frame)
        return;
    SelectCursor(u);
    SetState(0, u, record.flag);
}

// Unlike IFrameNonclientRelease this sends nothing: the state is simply forgotten.
void IFrameNonclientReset() {
    s_frameNonclientFocus = nullptr;
    s_click = s_track = 0;
    s_started = false;
    s_lastCursor = 0;
}

void FrameSetTitle(uint32_t frameId, const wchar_t* encodedTitle) {
    ASSERT_TEXT(frameId, "frameId");
    ASSERT_TEXT(encodedTitle, "encodedTitle");
    SetText(frameId, encodedTitle, &NonclientRecord::title, OnTitle);
}

void FrameSetHotkey(uint32_t frameId, const wchar_t* encodedHotkey) {
    ASSERT_TEXT(frameId, "frameId");
    ASSERT_TEXT(encodedHotkey, "encodedHotkey");
    SetText(frameId, encodedHotkey, &NonclientRecord::hotkey, OnHotkey);
}

// The result points into the record's array, so it holds only until the title is set or decoded
// again or the frame goes. Asking does not create a record.
const wchar_t* FrameGetTitle(uint32_t frameId) {
    ASSERT_TEXT(frameId, "frameId");
    const NonclientRecord* record = Find(&FrameFromId(frameId)->nonclientKey);
    return record ? Decoded(record->title) : L"";
}

const wchar_t* FrameGetHotkeyText(uint32_t frameId) {
    ASSERT_TEXT(frameId, "frameId");
    const NonclientRecord* record = Find(&FrameFromId(frameId)->nonclientKey);
    return record ? Decoded(record->hotkey) : L"";
}
