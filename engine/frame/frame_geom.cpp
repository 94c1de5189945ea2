// Frame geometry: the position record and its setters, the computation of a
// frame's rectangles from its position (or its form control, or its
// measured size), the application of new rectangles with the messages that
// tell the frame, the hit test and point mapping.
#include <algorithm>

#include "base/os/oserr.h"
#include "base/rtl/math.h"
#include "engine/frame/frame_int.h"

namespace {

// Rectangles within this distance of each other count as unchanged.
constexpr float SAME_EPSILON = 0.1f;

// The list is a function-local static, so it is built on first use, whichever caller comes first.
// It links frames through the pendingLink inside their own geometry record, so a geometry must be
// unlinked before its memory goes away.
TList<FrameGeometry>& Pending() {
    static TList<FrameGeometry> s_pending(LIST_LINK_OFFSET(FrameGeometry, pendingLink));
    return s_pending;
}

// Gives the byte distance from a Frame to its geometry member, which IFrameOfGeometry subtracts to
// get back from a list entry to its frame.
int GeometryOffset() {
    // Address arithmetic on a nominal, aligned record address; nothing is read.
    const uintptr_t base = 0x10000;
    const Frame* frame = reinterpret_cast<const Frame*>(base);
    return (int)(reinterpret_cast<uintptr_t>(&frame->geometry) - base);
}

// Id 0 stands for the root frame throughout the API functions that go through here.
Frame* FrameOrRoot(uint32_t frameId) {
    return frameId ? FrameFromId(frameId) : IFrameGetRoot();
}

float Width(const FrameRect& r) {
    return r.x1 - r.x0;
}

float Height(const FrameRect& r) {
    return r.y1 - r.y0;
}

// The comparison is strict on both sides: 10 and 10.05 are near, while values 0.2 apart are not. A
// NaN fails both tests and so counts as a change.
bool Near(float a, float b) {
    return a - b < SAME_EPSILON && b - a < SAME_EPSILON;
}

bool SameRect(const FrameRect& a, const FrameRect& b) {
    return Near(a.x0, b.x0) && Near(a.y0, b.y0) && Near(a.x1, b.x1) && Near(a.y1, b.y1);
}

// Screen coordinates start at the bottom-left corner and y grows upwards.
FrameRect ScreenRect() {
    const FrameSize screen = FrameGetScreenSize();
    return {0, 0, screen.width, screen.height};
}

// One axis of the relative rectangle: low and high say which edges the
// frame is anchored to; size is the parent's client extent.
void RelativeAxis(bool low, bool high, float a, float b, float size, float* out0, float* out1) {
    // With both edges, a and b are distances from the low and the high edge, and the span never
    // turns negative: a 10, b 20 gives 10..380 in 400, and 10..10 in 25. With one edge, both are
    // measured from that edge. With neither, a reaches down from the centre and b up from it, so a
    // 50, b 30 gives 150..230 in 400.
    if (low && high) {
        *out0 = a;
        *out1 = std::max(a, size - b);
    } else if (low) {
        *out0 = a;
        *out1 = b;
    } else if (high) {
        *out0 = size - a;
        *out1 = size - b;
    } else {
        *out0 = size / 2 - a;
        *out1 = size / 2 + b;
    }
}

// The inverse: the two coordinates that put [pos, pos + extent] there.
void AnchorAxis(bool low, bool high, float pos, float extent, float size, float* a, float* b) {
    // For pos 300, extent 80 in a parent of 400, the high anchor stores 100 and 20, and the centre
    // case stores -100 and 180; RelativeAxis turns either pair back into 300..380. The branches
    // here must stay matched with those there.
    if (low && high) {
        *a = pos;
        *b = size - pos - extent;
    } else if (low) {
        *a = pos;
        *b = pos + extent;
    } else if (high) {
        *a = size - pos;
        *b = size - pos - extent;
    } else {
        *a = size / 2 - pos;
        *b = pos + extent - size / 2;
    }
}

// Sets the extent of an axis, keeping the anchored edge (or the centre).
void ExtentAxis(bool low, bool high, float extent, float* a, float* b) {
    // A negative extent becomes 1, but zero is kept, because IFrameComputeRect reads a zero extent
    // as "no size given".
    if (extent < 0)
        extent = 1.0f;
    // Anchored to both edges, the extent follows from the parent, so a requested one is ignored.
    if (low && high)
        return;
    // For the low edge, a is the fixed coordinate. For the high edge it is b, the smaller
    // distance, so a is the one that moves.
    if (low) {
        *b = *a + extent;
    } else if (high) {
        *a = *b + extent;
    } else {
        // half is how far the frame's centre lies from the parent's centre. With a 50, b 30 it is
        // -10; an extent of 100 then gives 60 and 40, which in a parent of 400 is 140..240, still
        // centred on 190.
        const float half = (float)((*b - *a) / 2);
        *a = extent / 2 - half;
        *b = extent / 2 + half;
    }
}

}  // namespace

// Returns the rectangle that the stored position asks for, relative to the lower-left corner of
// the parent's client rectangle. It uses the parent's client rectangle as last applied, so the
// result is current only once the parent itself has been placed. The root gets the screen.
FrameRect IFrameRelativeRect(const Frame* frame) {
    const Frame* parent = IFrameGetParent(frame);
    if (!parent)
        return ScreenRect();
    const FrameRect& client = parent->geometry.clientRect;
    const FramePosition& pos = frame->geometry.position;
    FrameRect rel;
    RelativeAxis(pos.flags & FRAME_POS_LEFT, pos.flags & FRAME_POS_RIGHT, pos.c0, pos.c2, Width(client),
                 &rel.x0, &rel.x1);
    // Vertically the low edge is the bottom and the high edge the top, so c1 belongs with c0 and
    // c3 with c2.
    RelativeAxis(pos.flags & FRAME_POS_BOTTOM, pos.flags & FRAME_POS_TOP, pos.c1, pos.c3, Height(client),
                 &rel.y0, &rel.y1);
    // An inverted span collapses onto its high edge. The resulting zero extent then counts as
    // unset in IFrameComputeRect.
    rel.x0 = std::min(rel.x0, rel.x1);
    rel.y0 = std::min(rel.y0, rel.y1);
    return rel;
}

namespace {

// Turns a rectangle relative to the parent's client area into anchored coordinates, using the
// parent's client size at the time of the call. Later changes of that size move or stretch the
// frame according to its anchors.
void SetRectStep(Frame* frame, FramePoint pos, FrameSize size, uint32_t flags) {
    const Frame* parent = IFrameGetParent(frame);
    // The root has no parent to be anchored to, so its position stays untouched.
    if (!parent)
        return;
    const FrameRect& client = parent->geometry.clientRect;
    FramePosition& p = frame->geometry.position;
    // All flags are replaced, so a frame that was placed by its form stops being so unless the
    // caller passes FRAME_POS_FORM again.
    p.flags = flags;
    AnchorAxis(flags & FRAME_POS_LEFT, flags & FRAME_POS_RIGHT, pos.x, size.width, Width(client), &p.c0,
               &p.c2);
    AnchorAxis(flags & FRAME_POS_BOTTOM, flags & FRAME_POS_TOP, pos.y, size.height, Height(client), &p.c1,
               &p.c3);
    IFrameMarkPending(frame, false);
}

// Changes the coordinates without marking the frame pending; the caller does that, so that
// FrameSetSize can change both axes and mark once.
void SetWidthStep(Frame* frame, float width) {
    FramePosition& p = frame->geometry.position;
    ExtentAxis(p.flags & FRAME_POS_LEFT, p.flags & FRAME_POS_RIGHT, width, &p.c0, &p.c2);
}

void SetHeightStep(Frame* frame, float height) {
    FramePosition& p = frame->geometry.position;
    ExtentAxis(p.flags & FRAME_POS_BOTTOM, p.flags & FRAME_POS_TOP, height, &p.c1, &p.c3);
}

// Step 1 of the size invalidation: the parent hears of a child that sizes
// or lays it out.
void InformParent(Frame* frame, Frame* parent) {
    // A parent that is being destroyed must not be put back on the pending list.
    if (!parent || (parent->state & FRAME_STATE_DESTROYING))
        return;
    if (frame->styles & FRAME_STYLE_PARENT_SIZE)
        IFrameInvalidateSize(parent);
    if (frame->styles & FRAME_STYLE_PARENT_LAYOUT)
        IFrameMarkPending(parent, true);
}

// Shared by the minimum and maximum setters. The new values are narrowed before the comparison, so
// they are compared in the form in which they are stored, and an unchanged limit causes no new
// placement.
void StoreLimit(Frame* frame, int16_t* w, int16_t* h, const FrameDims* size) {
    ASSERT(size);
    const int16_t newW = (int16_t)(uint16_t)size->width;
    const int16_t newH = (int16_t)(uint16_t)size->height;
    if (newW == *w && newH == *h)
        return;
    *w = newW;
    *h = newH;
    IFrameMarkPending(frame, false);
}

// The point is sent relative to the lower-left corner of the given rectangle. The record carries a
// pointer to the caller's result, so a handler answers by writing through it, and the value set
// beforehand stands if none does.
int SendHitTest(Frame* frame, uint32_t msgId, FramePoint point, const FrameRect& rect, int* result) {
    FrameMsgHitTest record = {point.x - rect.x0, point.y - rect.y0, Width(rect), Height(rect), result};
    return IFrameSend(frame, msgId, &record, nullptr);
}

}  // namespace

// Valid only for a geometry that sits inside a Frame, such as the entries of the pending list.
Frame* IFrameOfGeometry(FrameGeometry* geometry) {
    return reinterpret_cast<Frame*>(reinterpret_cast<char*>(geometry) - GeometryOffset());
}

void IFrameMarkPending(Frame* frame, bool layoutFlag) {
    ASSERT(frame);
    // Unlinking first keeps a frame in the list at most once, however often it is marked; a frame
    // already waiting is queued afresh.
    frame->geometry.pendingLink.Unlink();
    Pending().Link(&frame->geometry, LIST_LINK_BEFORE, nullptr);
    // A call with layoutFlag false leaves an earlier layout request standing; IFrameApplyRect is
    // what clears it.
    if (layoutFlag && !(frame->state & FRAME_STATE_LAYOUT_PENDING))
        IFrameSetState(frame, FRAME_STATE_LAYOUT_PENDING, 0, 0);
}

// Walks the whole list, so the cost grows with the number of waiting frames.
uint32_t IFramePendingCount() {
    uint32_t count = 0;
    const TList<FrameGeometry>& pending = Pending();
    for (FrameGeometry* g = pending.Head(); g; g = pending.Next(g))
        ++count;
    return count;
}

FrameGeometry* IFramePendingHead() {
    return Pending().Head();
}

// A new frame starts out pending, so it gets its rectangles without any setter being called.
void IFrameGeomInit(Frame* frame) {
    IFrameMarkPending(frame, false);
}

void IFrameGeomApplyStyles(Frame* frame) {
    InformParent(frame, IFrameGetParent(frame));
}

// The parent is passed in rather than looked up from the frame. Unlinking comes last and must not
// be dropped, or the pending list would keep pointing into a freed frame.
void IFrameGeomFree(Frame* frame, Frame* formerParent) {
    InformParent(frame, formerParent);
    frame->geometry.pendingLink.Unlink();
}

// Grows the rectangle to whole pixels, low edges down and high edges up. The 0.01 pixel tolerance
// absorbs rounding noise: with a pixel size of 1, a low edge of 9.995 becomes 10 rather than 9,
// and a high edge of 20.005 becomes 20 rather than 21.
FrameRect IFrameSnapOut(const FrameRect& rect) {
    const float p = FrameGetPixelSize();
    return {MathFloor(rect.x0 / p + 0.01f) * p, MathFloor(rect.y0 / p + 0.01f) * p,
            MathCeil(rect.x1 / p - 0.01f) * p, MathCeil(rect.y1 / p - 0.01f) * p};
}

// The area in which the frame itself may show, as opposed to its clipRect, which is what it passes
// on to its children. Popups and overlays escape the parent's clip and get the whole screen.
FrameRect IFrameGetOwnClip(const Frame* frame) {
    const Frame* parent = IFrameGetParent(frame);
    if (parent && !(frame->styles & (FRAME_STYLE_POPUP | FRAME_STYLE_OVERLAY)))
        return IFrameSnapOut(parent->geometry.clipRect);
    return ScreenRect();
}

// Works out the size first, from the position, then the form, then measuring, and raises it to the
// minimum; the location comes after, since top-anchored and form placement need the final height.
// It stores nothing in the frame: IFrameApplyRect does that.
FrameRect IFrameComputeRect(Frame* frame) {
    Frame* parent = IFrameGetParent(frame);
    if (!parent)
        return ScreenRect();
    const FrameRect& client = parent->geometry.clientRect;
    // A filling frame takes the client rectangle as it is: position, minimum size and child offset
    // have no effect on it.
    if (frame->styles & FRAME_STYLE_FILL_PARENT)
        return client;
    const uint32_t id = frame->msg.frameId;
    const FrameRect rel = IFrameRelativeRect(frame);
    float w = Width(rel);
    float h = Height(rel);
    const uint32_t parentW = MathRoundToUnsigned(Width(client));
    const uint32_t parentH = MathRoundToUnsigned(Height(client));
    // Zero means that the axis has no size of its own. The form fills in just the axes that lack
    // one.
    if (w == 0 || h == 0) {
        uint32_t formW = 0;
        uint32_t formH = 0;
        IFrameFormSize(frame, parentW, parentH, &formW, &formH);
        if (w == 0)
            w = (float)formW;
        if (h == 0)
            h = (float)formH;
    }
    if (w == 0 || h == 0) {
        const FrameSize screen = FrameGetScreenSize();
        // A known axis is offered as it is and an unknown one as the screen's extent: width 200
        // without a height on a 1024 by 768 screen is measured within 200 by 768.
        const FrameSize measured = FrameMeasure(id, {w ? w : screen.width, h ? h : screen.height});
        // Measuring can run frame code that destroys this frame. The id is looked up again before
        // the pointer is used, and an empty rectangle is returned if the frame is gone.
        if (IFrameFind(id) != frame)
            return {};
        if (w == 0)
            w = measured.width;
        if (h == 0)
            h = measured.height;
    }
    const FrameSize minSize = FrameGetMinSize(id);
    w = std::max(w, minSize.width);
    h = std::max(h, minSize.height);

    const FramePosition& pos = frame->geometry.position;
    float x = 0;
    float y = 0;
    // A frame flagged for form placement but without a matching form control stays at 0, 0, the
    // lower-left corner of the client area.
    if (!(pos.flags & FRAME_POS_FORM)) {
        x = rel.x0;
        y = rel.y0;
        // Without a height of its own, rel.y0 is the line the top edge hangs from, so the frame is
        // moved down by the height found above. At 20 below the top of a parent 300 high, rel.y0
        // is 280; with h 22, y becomes 258 and the top stays at 280.
        if ((pos.flags & FRAME_POS_TOP) && Height(rel) == 0)
            y = rel.y0 - h;
    } else if (IFrameHasFormControl(frame)) {
        // Forms count y from the top down, so the client area's top edge is passed as its distance
        // from the top of the screen.
        const FrameSize screen = FrameGetScreenSize();
        int32_t fx = 0;
        int32_t fy = 0;
        IFrameFormPosition(frame, MathRoundToInt(client.x0), MathRoundToInt(screen.height - client.y1), parentW,
                           parentH, MathRoundToUnsigned(w), MathRoundToUnsigned(h), &fx, &fy);
        x = (float)fx;
        // Back to bottom-up: in a client area 350 high, a control 70 from the top and 24 high gets
        // y 256.
        y = Height(client) - (float)fy - h;
    }

    FrameRect r;
    // Both styles are needed for this case. The frame is centred on the screen and the x and y
    // found above are dropped: 400 by 300 on 1024 by 768 lands at 312, 234.
    if ((frame->styles & (FRAME_STYLE_DIM_SCREEN | FRAME_STYLE_POPUP)) ==
        (FRAME_STYLE_DIM_SCREEN | FRAME_STYLE_POPUP)) {
        const FrameSize screen = FrameGetScreenSize();
        r.x0 = screen.width * 0.5f - w * 0.5f;
        r.y0 = screen.height * 0.5f - h * 0.5f;
    } else {
        // The parent's child offset shifts its children here, which is why FrameSetChildOffset has
        // to mark them pending.
        r.x0 = (float)((double)parent->geometry.childOffsetX + client.x0 + x);
        r.y0 = (float)((double)parent->geometry.childOffsetY + client.y0 + y);
    }
    r.x1 = r.x0 + w;
    r.y1 = r.y0 + h;
    // Keeps the edges in order, as IFrameApplyRect asserts.
    r.x0 = std::min(r.x0, r.x1);
    r.y0 = std::min(r.y0, r.y1);
    return r;
}

// Stores the frame, client and clip rectangles in that order, because each builds on the one
// before, then queues the children and sends the layout and placed messages. Handlers may destroy
// the frame, so after a message it is looked up by id before it is used again.
void IFrameApplyRect(Frame* frame, const FrameRect& rect) {
    ASSERT_TEXT(rect.x1 >= rect.x0 && rect.y1 >= rect.y0, "MathRectIsValid(rect)");
    FrameGeometry& g = frame->geometry;
    const FrameSize screen = FrameGetScreenSize();
    FrameRect r = rect;
    // A popup is shifted back onto the screen and cut only if it is larger: on a width of 1024,
    // 900..1100 becomes 824..1024, while -50..1100 becomes 0..1024.
    if (frame->styles & FRAME_STYLE_POPUP) {
        const float dx = r.x0 < 0 ? -r.x0 : r.x1 > screen.width ? screen.width - r.x1 : 0;
        const float dy = r.y0 < 0 ? -r.y0 : r.y1 > screen.height ? screen.height - r.y1 : 0;
        r.x0 = std::max(0.0f, r.x0 + dx);
        r.x1 = std::min(screen.width, r.x1 + dx);
        r.y0 = std::max(0.0f, r.y0 + dy);
        r.y1 = std::min(screen.height, r.y1 + dy);
    }

    // Changes below the tolerance are not stored, so a slow drift is still measured against the
    // old rectangle and registers once it has added up.
    const bool sameAll = SameRect(r, g.frameRect);
    bool sizeKept = sameAll;
    if (!sameAll) {
        sizeKept = Near(Width(r), Width(g.frameRect)) && Near(Height(r), Height(g.frameRect));
        g.frameRect = r;
    }

    const FrameRect own = IFrameGetOwnClip(frame);
    const FrameRect& fr = g.frameRect;
    // Edges that merely touch count as outside, since the shared area is empty.
    const bool outside = std::min(fr.x1, own.x1) <= std::max(fr.x0, own.x0) ||
                         std::min(fr.y1, own.y1) <= std::max(fr.y0, own.y0);
    // The last argument toggles the bit, hence the test that it differs from the wanted value.
    if (outside != ((frame->state & FRAME_STATE_CLIPPED_OUT) != 0))
        IFrameSetState(frame, 0, 0, FRAME_STATE_CLIPPED_OUT);

    // Zeroed first, so a frame that does not answer has a client area equal to its frame
    // rectangle.
    FrameInsets insets = {};
    const uint32_t id = frame->msg.frameId;
    IFrameSend(frame, FRAME_MSG_GET_INSETS, nullptr, &insets);
    if (IFrameFind(id) != frame)
        return;
    FrameRect client = {fr.x0 + insets.left, fr.y0 + insets.bottom, fr.x1 - insets.right, fr.y1 - insets.top};
    // Insets wider than the frame leave an empty client area at the right or top inset: a frame
    // 0..10 with 8 on both sides gives 2..2.
    if (client.x0 > client.x1)
        client.x0 = client.x1;
    if (client.y0 > client.y1)
        client.y0 = client.y1;
    const bool clientSame = SameRect(client, g.clientRect);
    bool clientSizeChanged = false;
    if (!clientSame) {
        // A pure move changes the client rectangle but not its size, and so does not cause a
        // layout message.
        clientSizeChanged = !Near(Width(client), Width(g.clientRect)) || !Near(Height(client), Height(g.clientRect));
        g.clientRect = client;
    }

    Frame* parent = IFrameGetParent(frame);
    FrameRect clip;
    if (!parent) {
        clip = ScreenRect();
    } else if ((frame->styles & FRAME_STYLE_VIEWPORT) || (frame->state & FRAME_STATE_CLIP)) {
        const FrameRect& pc = parent->geometry.clipRect;
        clip = {std::max(g.clientRect.x0, pc.x0), std::max(g.clientRect.y0, pc.y0),
                std::min(g.clientRect.x1, pc.x1), std::min(g.clientRect.y1, pc.y1)};
    } else if (frame->styles & (FRAME_STYLE_POPUP | FRAME_STYLE_OVERLAY)) {
        clip = ScreenRect();
    } else {
        clip = parent->geometry.clipRect;
    }
    // Rectangles that do not overlap would give an inverted clip; it collapses to an empty one.
    clip.x0 = std::min(clip.x0, clip.x1);
    clip.y0 = std::min(clip.y0, clip.y1);
    const bool clipSame = SameRect(clip, g.clipRect);
    if (!clipSame)
        g.clipRect = clip;

    IFrameContentOnGeometry(frame, sizeKept, clientSizeChanged, !clientSame || !clipSame);

    if (!clientSame || !clipSame) {
        // The children's rectangles and clips are derived from these two, so they must be computed
        // again. Relations without a frame are skipped.
        for (FrameRelation* rel = frame->relation.m_childList.Head(); rel;
             rel = frame->relation.m_childList.Next(rel)) {
            if (rel->frame)
                IFrameMarkPending(rel->frame, false);
        }
    }

    if (clientSizeChanged || (frame->state & FRAME_STATE_LAYOUT_PENDING)) {
        // Cleared before the message goes out, so that a layout request made by the handler itself
        // is not lost.
        IFrameSetState(frame, 0, FRAME_STATE_LAYOUT_PENDING, 0);
        const FrameRect& c = g.clientRect;
        // The last member is the frame rectangle seen from the client corner: a 100 by 50 client
        // area with insets of 4 gives -4, -4, 104, 54.
        FrameMsgLayout layout = {Width(c), Height(c), {fr.x0 - c.x0, fr.y0 - c.y0, fr.x1 - c.x0, fr.y1 - c.y0}};
        IFrameSend(frame, FRAME_MSG_LAYOUT, &layout, nullptr);
        if (IFrameFind(id) != frame)
            return;
    }
    // An unchanged frame is told of its place only while FRAME_STATE_LAID_OUT is clear, which is
    // how IFrameRelayoutAll forces the message.
    if (sameAll && (frame->state & FRAME_STATE_LAID_OUT))
        return;
    if (parent) {
        const FrameRect& pc = parent->geometry.clientRect;
        const FrameRect& f = g.frameRect;
        FrameMsgPlaced placed = {f.x0 - pc.x0, f.y0 - pc.y0, Width(f), Height(f), Width(pc), Height(pc)};
        IFrameSend(frame, FRAME_MSG_PLACED, &placed, nullptr);
    }
}

void IFrameRelayoutAll() {
    // Depth first in child order, without recursion: a deep tree must not
    // exhaust the stack.
    Frame* root = IFrameGetRoot();
    Frame* frame = root;
    while (frame) {
        // Clearing the state and emptying the rectangles makes the next IFrameApplyRect see a
        // change, so that stored geometry does not suppress the layout and placed messages.
        IFrameSetState(frame, 0, FRAME_STATE_LAID_OUT, 0);
        frame->geometry.clientRect = {};
        frame->geometry.clipRect = {};
        frame->geometry.frameRect = {};
        IFrameMarkPending(frame, false);
        // Next: the first child, else the next sibling of the nearest
        // ancestor that has one.
        FrameRelation* next = frame->relation.m_childList.Head();
        while (next && !next->frame)
            next = frame->relation.m_childList.Next(next);
        Frame* at = frame;
        // Climbs until some ancestor has a next sibling or the root is reached, where next stays
        // null and the walk ends. A root with children A and B, where A has child A1, is visited
        // as root, A, A1, B.
        while (!next && at != root) {
            FrameRelation* parentRel = at->relation.GetParent();
            next = parentRel->m_childList.Next(&at->relation);
            while (next && !next->frame)
                next = parentRel->m_childList.Next(next);
            at = parentRel->frame;
        }
        frame = next ? next->frame : nullptr;
    }
}

// Returns 0 for a miss; other values come from the default of 1 or from the frame's handlers.
int IFrameHitTest(Frame* frame, FramePoint point) {
    const FrameRect own = IFrameGetOwnClip(frame);
    // Low edges are inside and high edges outside, so a point on the border of two adjoining
    // frames hits just one of them.
    if (!(own.x0 <= point.x && point.x < own.x1 && own.y0 <= point.y && point.y < own.y1))
        return 0;
    const FrameGeometry& g = frame->geometry;
    const FrameRect& f = g.frameRect;
    int result = f.x0 <= point.x && point.x < f.x1 && f.y0 <= point.y && point.y < f.y1 ? 1 : 0;
    const uint32_t id = frame->msg.frameId;
    SendHitTest(frame, FRAME_MSG_HIT_TEST_FRAME, point, f, &result);
    // The client handler is asked only while the answer is exactly 1; any other value from the
    // frame handler is final. The lookup guards against a frame destroyed by that handler.
    if (result == 1 && IFrameFind(id) == frame)
        SendHitTest(frame, FRAME_MSG_HIT_TEST_CLIENT, point, frame->geometry.clientRect, &result);
    return result;
}

// ---------------------------------------------------------------------------
// The frame API.

void FrameGetPosition(uint32_t frameId, FramePosition* position) {
    ASSERT(position);
    *position = FrameOrRoot(frameId)->geometry.position;
}

// The record is stored as given, without conversion, so its coordinates must already suit its
// flags.
void FrameSetPosition(uint32_t frameId, const FramePosition& position) {
    Frame* frame = FrameOrRoot(frameId);
    frame->geometry.position = position;
    IFrameMarkPending(frame, false);
}

void FrameSetRect(uint32_t frameId, FramePoint pos, FrameSize size) {
    ASSERT(frameId);
    SetRectStep(FrameFromId(frameId), pos, size, FRAME_POS_LEFT | FRAME_POS_BOTTOM);
}

void FrameSetAnchoredRect(uint32_t frameId, FramePoint pos, FrameSize size, uint32_t flags) {
    ASSERT(frameId);
    SetRectStep(FrameFromId(frameId), pos, size, flags);
}

void FrameMove(uint32_t frameId, FramePoint pos) {
    ASSERT(frameId);
    Frame* frame = FrameFromId(frameId);
    // Must be read before the flags and coordinates are overwritten, since it is derived from
    // them.
    const FrameRect rel = IFrameRelativeRect(frame);
    FramePosition& p = frame->geometry.position;
    // Moving drops the former anchors: a frame stretched from 10 to 380 in a parent of 400 and
    // moved to x 50 becomes a fixed 50..420 and no longer follows the parent's width.
    p.flags = FRAME_POS_LEFT | FRAME_POS_BOTTOM;
    p.c0 = pos.x;
    p.c1 = pos.y;
    p.c2 = pos.x + Width(rel);
    p.c3 = pos.y + Height(rel);
    IFrameMarkPending(frame, false);
}

// An extent of 0 hands the axis back to the form or to measuring, unless the frame is anchored to
// both of its edges.
void FrameSetSize(uint32_t frameId, FrameSize size) {
    ASSERT(frameId);
    Frame* frame = FrameFromId(frameId);
    SetWidthStep(frame, size.width);
    SetHeightStep(frame, size.height);
    IFrameMarkPending(frame, false);
}

void FrameSetWidth(uint32_t frameId, float width) {
    ASSERT(frameId);
    Frame* frame = FrameFromId(frameId);
    SetWidthStep(frame, width);
    IFrameMarkPending(frame, false);
}

void FrameSetHeight(uint32_t frameId, float height) {
    ASSERT(frameId);
    Frame* frame = FrameFromId(frameId);
    SetHeightStep(frame, height);
    IFrameMarkPending(frame, false);
}

void FrameSetMinSize(uint32_t frameId, const FrameDims* size) {
    Frame* frame = FrameOrRoot(frameId);
    StoreLimit(frame, &frame->geometry.minWidth, &frame->geometry.minHeight, size);
}

void FrameSetMaxSize(uint32_t frameId, const FrameDims* size) {
    Frame* frame = FrameOrRoot(frameId);
    StoreLimit(frame, &frame->geometry.maxWidth, &frame->geometry.maxHeight, size);
}

FrameSize FrameGetMinSize(uint32_t frameId) {
    const Frame* frame = FrameOrRoot(frameId);
    uint32_t formW = 0;
    uint32_t formH = 0;
    IFrameFormMinSize(frame, &formW, &formH);
    const FrameGeometry& g = frame->geometry;
    // Zero means not set, decided per axis: an own minimum of 70, 0 over a form minimum of 60, 22
    // gives 70, 22.
    return {g.minWidth ? (float)g.minWidth : (float)formW, g.minHeight ? (float)g.minHeight : (float)formH};
}

FrameSize FrameGetMaxSize(uint32_t frameId) {
    const FrameGeometry& g = FrameOrRoot(frameId)->geometry;
    return {(float)g.maxWidth, (float)g.maxHeight};
}

void FrameSetChildOffset(uint32_t frameId, FramePoint offset) {
    Frame* frame = FrameOrRoot(frameId);
    FrameGeometry& g = frame->geometry;
    const int16_t x = (int16_t)MathRoundToInt(offset.x);
    const int16_t y = (int16_t)MathRoundToInt(offset.y);
    // The first call goes on even with an offset of 0, because it also turns clipping on.
    if ((frame->state & FRAME_STATE_CLIP) && x == g.childOffsetX && y == g.childOffsetY)
        return;
    g.childOffsetX = x;
    g.childOffsetY = y;
    // Clipping changes the frame's own clipRect, so the frame must be applied again; a later
    // change of offset concerns just the children.
    if (!(frame->state & FRAME_STATE_CLIP)) {
        IFrameSetState(frame, FRAME_STATE_CLIP, 0, 0);
        IFrameMarkPending(frame, false);
    }
    for (FrameRelation* rel = frame->relation.m_childList.Head(); rel; rel = frame->relation.m_childList.Next(rel)) {
        if (rel->frame)
            IFrameMarkPending(rel->frame, false);
    }
}

// Reports the rectangles as last applied, so a setter's effect does not show until the frame has
// been processed. Null pointers skip their value. The root is reported against the screen.
void FrameGetPlacement(uint32_t frameId, FramePoint* pos, FrameSize* size, FrameSize* parentSize,
                       uint32_t* flags) {
    const Frame* frame = FrameOrRoot(frameId);
    const Frame* parent = IFrameGetParent(frame);
    const FrameRect& f = frame->geometry.frameRect;
    const FrameRect pc = parent ? parent->geometry.clientRect : FrameRect{};
    if (pos)
        *pos = {f.x0 - pc.x0, f.y0 - pc.y0};
    if (size)
        *size = {Width(f), Height(f)};
    if (parentSize)
        *parentSize = parent ? FrameSize{Width(pc), Height(pc)} : FrameGetScreenSize();
    if (flags)
        *flags = frame->geometry.position.flags;
}

FrameInsets FrameGetInsets(uint32_t frameId) {
    FrameInsets insets = {};
    IFrameSend(FrameOrRoot(frameId), FRAME_MSG_GET_INSETS, nullptr, &insets);
    return insets;
}

FrameRect FrameGetClientRect(uint32_t frameId) {
    return FrameOrRoot(frameId)->geometry.clipRect;
}

// Goes by way of screen coordinates, so the frames need not be related: x 5 in a client area at
// 100 is 75 in one at 30.
FramePoint FrameMapPoint(uint32_t srcFrameId, FramePoint point, uint32_t dstFrameId) {
    ASSERT_TEXT(srcFrameId != dstFrameId, "srcFrameId != dstFrameId");
    const FrameRect& src = FrameOrRoot(srcFrameId)->geometry.clientRect;
    const FrameRect& dst = FrameOrRoot(dstFrameId)->geometry.clientRect;
    return {point.x + src.x0 - dst.x0, point.y + src.y0 - dst.y0};
}

// Maps -1..1 onto the client area, with 0 at its centre: 0.5 in a width of 400 gives 300.
FramePoint FrameMapNormalizedPoint(uint32_t frameId, FramePoint point) {
    const FrameRect& c = FrameOrRoot(frameId)->geometry.clientRect;
    return {(point.x + 1) * 0.5f * Width(c), (point.y + 1) * 0.5f * Height(c)};
}

int FrameHitTest(uint32_t frameId, FramePoint point) {
    return IFrameHitTest(FrameOrRoot(frameId), point);
}

// Rounds up to a whole pixel, except that an excess below 0.01 pixel is dropped: with a pixel size
// of 1, 10.2 gives 11 and 10.005 gives 10.
float FrameSnapValue(float value) {
    const float p = FrameGetPixelSize();
    return MathCeil(value / p - 0.01f) * p;
}

// All four edges round up, unlike in IFrameSnapOut, so the low edges can move inwards.
FrameRect FrameSnapRect(const FrameRect& rect) {
    return {FrameSnapValue(rect.x0), FrameSnapValue(rect.y0), FrameSnapValue(rect.x1), FrameSnapValue(rect.y1)};
}

FramePoint FrameSnapPoint(FramePoint point) {
    const float p = FrameGetPixelSize();
    return {MathRound(point.x / p) * p, MathRound(point.y / p) * p};
}

void IFrameSetContentTransforms(const Frame* frame, bool childClip) {
    GrTransformSetIdentity(0);
    GrTransformSetIdentity(1);
    const FrameRect clip = childClip ? IFrameSnapOut(frame->geometry.clipRect) : IFrameGetOwnClip(frame);
    // An empty clip leaves both transforms at identity and avoids dividing by zero below.
    if (clip.x1 <= clip.x0 || clip.y1 <= clip.y0)
        return;
    MathVec3 unprojected;
    GrTransformUnprojectPoint(&unprojected, 0, 0, false);
    const float z = unprojected.z;
    // Scale and translation bring the clip's centre to 0 and its edges to -z and z: for 100..300
    // the scale is z / 100 and the translation -2z.
    const MathVec3 scale = {2 / (clip.x1 - clip.x0) * z, 2 / (clip.y1 - clip.y0) * z, z};
    const MathVec3 translation = {-(clip.x0 + clip.x1) / 2 * scale.x, -(clip.y0 + clip.y1) / 2 * scale.y, 0};
    GrTransformScaleTranslate(0, &scale, &translation);
    GrTransformSetIdentity(1);
    // The client corner snapped to the nearest pixel; the size is kept.
    const float p = FrameGetPixelSize();
    const FrameRect& client = frame->geometry.clientRect;
    const MathVec3 offset = {MathRound(client.x0 / p) * p, MathRound(client.y0 / p) * p, 1.0f};
    GrTransformTranslate(1, &offset);
}

void FrameSetProjection(uint32_t frameId, float fov, float zFar, uint32_t flags) {
    ASSERT_TEXT(fov > 0.0f, "fov > 0.0f");
    ASSERT_TEXT(zFar > 0.0f, "zFar > 0.0f");
    const FrameRect& clip = FrameOrRoot(frameId)->geometry.clipRect;
    GrTransformSetIdentity(0);
    // Without an area there is no aspect ratio to divide out, and the transform stays at identity.
    if (clip.x1 <= clip.x0 || clip.y1 <= clip.y0)
        return;
    const auto kind = static_cast<EGrPerspectiveType>(flags);
    // With flags 0 the angle is used as given. Otherwise it is taken as a diagonal angle at an
    // aspect of 1.3333334 and converted to the requested kind.
    const float angle = flags ? GrTransformConvertFov(fov, 1.3333334f, GR_PERSPECTIVE_DIAGONAL, kind) : fov;
    GrTransformSetPerspective(0, angle, zFar, (clip.x1 - clip.x0) / (clip.y1 - clip.y0), kind);
}
