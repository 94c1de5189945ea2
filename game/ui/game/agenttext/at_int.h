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

// ---------------------------------------------------------------------------
// Floating texts.

// Children of a floating text and of a number's label: the text control.
constexpr uint32_t AT_CHILD_FLOAT_TEXT = 2;

// A plain floating text: rises at its kind's speed and fades by its kind's
// table; the base of the model floaters.
class AtFloat : public AtBase {
public:
    explicit AtFloat(uint32_t frameId);
    // Leaves the float list ("node" when it was never linked).
    ~AtFloat() override;

    virtual void Tick(float elapsed);
    virtual void OnCreate(const void* record);
    virtual FrameSize Measure(const FrameMsgMeasure& request);

    // Steps the new text sideways out of every living one it covers,
    // alternately left and right; `margin` more once it has moved.
    void SideStep(float margin);
    // Hidden, on FRAME_MSG_UPDATE, in the float list, taking no mouse.
    void StartMoving();

    uint32_t m_color = 0;  // ARGB of the text
    uint32_t m_kind = 0;   // row of the float table
    TLink<AtFloat> m_floatLink;
};

// The floaters' splines: scale, opacity and offset curves over 1.25 s.
constexpr uint32_t FLOATER_SPLINES = 3;
enum : uint32_t {
    AT_CURVE_SCALE = 0,
    AT_CURVE_OPACITY = 1,
    AT_CURVE_OFFSET = 2,
    AT_CURVES = 3,
};
struct FloaterKey {
    float time;
    float value;
};
struct FloaterCurve {
    const FloaterKey* keys;
    uint32_t count;
    uint32_t smooth;  // 1 Catmull-Rom, 0 linear
};
// The curve of a spline; the duration of a spline (its latest key).
const FloaterCurve& AtFloaterCurve(uint32_t spline, uint32_t curve);
float AtFloaterDuration(uint32_t spline);
// The value of a curve at time t: the first key's value before it, the
// last's after it.
float FloaterCurveEvaluate(const FloaterKey* keys, uint32_t count, float t, uint32_t smooth);

// A text drawn as one graphics model whose scale, opacity and height follow
// a spline.
class AtModelFloat : public AtFloat {
public:
    explicit AtModelFloat(uint32_t frameId);
    ~AtModelFloat() override;

    void UpdatePosition() override;
    void Tick(float elapsed) override;
    FrameSize Measure(const FrameMsgMeasure& request) override;
    // The last step of a model floater's creation: the base scale from the
    // size preference and the camera's distance, the side step, the start.
    void StartFloater();
    // Its parts: the base scale, and the placing with the side step and the
    // start of the motion.
    float BaseScale() const;
    void PlaceAndStart();
    // Stores a uniform scale as the model's transform.
    void SetModelScale(float scale);

    FramePoint m_baseOffset = {0, 0};
    HGrModel m_model = nullptr;
    FrameSize m_modelSize = {0, 0};
    float m_opacity = 0;
    uint32_t m_spline = 0;
    float m_time = 0;
    float m_baseScale = 1.0f;
};

// The model floaters' default procedure: paints the model, then as
// AtFloatProc.
int AtModelFloatProc(const FrameMsgHdr* hdr, void* param, void* out);

// The number of living floating texts (all kinds), and the first one.
uint32_t IAtFloatCount();
AtFloat* IAtFloatFirst();
// The floating text of a frame, or null.
AtFloat* IAtFloatFind(uint32_t frameId);

// The float list (once per run), the numbers' digit materials and icon list,
// and the party icons: made and released with the module.
void AtFloatListInit();
void AtFloatResourcesInit();
void AtFloatResourcesShutdown();
void AtPartyIconsInit();
void AtPartyIconsShutdown();

// The digit cells of the numbers: 0-9, then the minus and the plus sign.
constexpr uint32_t FLOATER_CHARACTERS = 12;
constexpr uint32_t AT_CELL_MINUS = 10;
constexpr uint32_t AT_CELL_PLUS = 11;
// The cells a number shows, most significant first; their count (1 to 6).
uint32_t AtNumberCells(int32_t number, uint32_t cells[6]);
// The digit materials (0-4) and the numbers' skill-icon list.
HGrMaterial IAtNumberMaterial(uint32_t index);
HFrameImageList IAtNumberIcons();
// The party icons.
HFrameImageList IAtPartyIcons();

// Seams for the tests: `compare` sees every overlap test of the avoid pass
// (the entry being placed, the entry below it, and whether they overlapped).
struct AtTestHooks {
    void (*compare)(uint32_t movingFrameId, uint32_t belowFrameId, bool overlap);
};
void AtSetTestHooks(const AtTestHooks* hooks);
const AtTestHooks* IAtGetTestHooks();
