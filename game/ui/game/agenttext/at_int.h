// Inside the agent texts: the base object every text keeps in its frame's
// class slot, the avoiding texts' registry and the default message
// handling. Only the agent-text files and their tests include this.
#pragma once

#include <cstdint>
#include <new>

#include "base/os/osalloc.h"
#include "base/os/oserr.h"
#include "base/rtl/hash.h"
#include "base/rtl/list.h"
#include "engine/frame/frame.h"
#include "engine/gr/gr.h"
#include "game/ui/game/agenttext/at.h"

// Flag bits of AtBase::m_flags.
enum : uint32_t {
    AT_FLAG_BACKGROUND = 0x01,   // draw the background quad
    AT_FLAG_DARK = 0x02,         // with the darker background material
    AT_FLAG_HIDDEN = 0x04,       // off screen or not yet placed; the frame is hidden
    AT_FLAG_SHORTEN = 0x08,      // speech bubbles: cut long texts
    AT_FLAG_CLICKABLE = 0x10,    // hit tests, clicks and hover are reported
    AT_FLAG_ABOVE_HEAD = 0x20,   // anchor at height + 12
    AT_FLAG_THREE_QUARTER = 0x40,  // anchor at three quarters of the height + 12
    AT_FLAG_MARKER = 0x80,       // name plates: the highlight marker; bubbles: a given duration
};

// Children of a control text: child 0 is the main line that the box is
// measured from; child 1 a second line (a plate's description).
enum : uint32_t {
    AT_CHILD_MAIN = 0,
    AT_CHILD_SECOND = 1,
};

// The base object of every agent text, made on FRAME_MSG_CREATE and deleted
// through its virtual destructor on FRAME_MSG_DESTROY.
class AtBase {
public:
    explicit AtBase(uint32_t frameId);
    virtual ~AtBase() = default;
    AtBase(const AtBase&) = delete;
    AtBase& operator=(const AtBase&) = delete;

    // Computes the anchor and the box of a control text (the main line
    // centred on the anchor, clamped into the view horizontally) without
    // moving the frame.
    virtual void UpdatePosition();

    // Projects the agent's point: false, with the text hidden, when the
    // agent has no view or the point is off screen (behind the camera
    // included); true, with the text shown and m_anchor set, when on screen.
    bool ComputeAnchor();
    // Moves the frame to m_pos.
    void MoveToPosition();
    void Hide();
    void Show();

    uint32_t m_agent = 0;
    FramePoint m_pos = {0, 0};         // frame position: left, bottom
    FrameRect m_box = {0, 0, 0, 0};    // left, bottom, right, top in the parent
    FramePoint m_anchor = {0, 0};      // the agent's projected point in the parent
    uint32_t m_flags = 0;              // AT_FLAG_
    uint32_t m_frameId;
    FramePoint m_offset = {0, 0};      // added to the anchor
    float m_scale = 1.0f;              // the model floaters' current scale
    uint32_t m_kindWords[2] = {2, 0};  // the kind's own
};

// The object in a text's class slot, or null before creation.
AtBase* AtBaseFromMsg(const FrameMsgHdr* hdr);
// Makes the object of a text on its FRAME_MSG_CREATE and keeps it in the
// class slot ("!*hdr.param"); deletes it through its virtual destructor.
template <typename T>
T* AtBaseCreate(const FrameMsgHdr* hdr) {
    ASSERT_TEXT(hdr->param, "hdr.param");
    ASSERT_TEXT(!*hdr->param, "!*hdr.param");
    T* text = new (MEM_ALLOC(sizeof(T), 0)) T(hdr->frameId);
    *hdr->param = static_cast<AtBase*>(text);
    return text;
}
void AtBaseDelete(AtBase* text);
// FRAME_MSG_DESTROY of a text: deletes the object in the class slot.
void AtBaseDestroy(const FrameMsgHdr* hdr);

// The default handling of every agent-text procedure: the background
// quad, the hit test, click and hover broadcasts; FrameDefProc for the rest.
int AtBaseProc(const FrameMsgHdr* hdr, void* param, void* out);

// A text that takes part in the overlap avoidance: registered from
// construction to destruction, in the registry's creation order.
class AtAvoid : public AtBase {
public:
    explicit AtAvoid(uint32_t frameId);
    ~AtAvoid() override;

    THashLink<AtAvoid> m_hashLink;   // the registry, keyed by frame id
    TLink<AtAvoid> m_sortedLink;     // this frame's sorted list, bottom to top
    AtAvoid* m_below = nullptr;      // during a pass: the entry before it in the sorted list
};

// The registry: prepared once per run; every object still in it deleted,
// first entry first.
void AtAvoidInit();
void AtAvoidDestroyAll();
// The number of living avoiding texts.
uint32_t IAtAvoidCount();
// The registered text of a frame, or null.
AtAvoid* IAtAvoidFind(uint32_t frameId);

// The shared background materials: [0] black at alpha 0x40, [1] at 0x80.
HGrMaterial IAtBaseGetBackground(uint32_t index);

// Stand-ins of the kinds still to come (floating texts, numbers and model
// texts, party labels): their shared resources made and released with the
// module.
void AtFloatListInit();
void AtFloatResourcesInit();
void AtFloatResourcesShutdown();
void AtPartyIconsInit();
void AtPartyIconsShutdown();

// Seams for the tests: `compare` sees every overlap test of the avoid pass
// (the entry being placed, the entry below it, and whether they overlapped).
struct AtTestHooks {
    void (*compare)(uint32_t movingFrameId, uint32_t belowFrameId, bool overlap);
};
void AtSetTestHooks(const AtTestHooks* hooks);
const AtTestHooks* IAtGetTestHooks();
