// The layout pass over the pending-layout list, measuring, size
// invalidation, and layout items: rules that place a frame's children
// against the edges of its client area and against one another.
#include <algorithm>

#include "base/os/oserr.h"
#include "base/rtl/math.h"
#include "engine/frame/frame_int.h"

namespace {

// A dimension of the available size that is not limited.
constexpr float UNLIMITED = 100000.0f;

constexpr uint32_t REGION_FLAGS = FRAME_LAYOUT_ALIGN_BOTTOM | FRAME_LAYOUT_ALIGN_LEFT |
                                  FRAME_LAYOUT_ALIGN_RIGHT | FRAME_LAYOUT_ALIGN_TOP;
constexpr uint32_t SIZE_KIND_FLAGS = FRAME_LAYOUT_MAX_SIZE | FRAME_LAYOUT_MIN_SIZE | FRAME_LAYOUT_OFFSET;
constexpr uint32_t SIDEWAYS = FRAME_LAYOUT_LEFT_OF | FRAME_LAYOUT_RIGHT_OF;
constexpr uint32_t UPDOWN = FRAME_LAYOUT_ABOVE | FRAME_LAYOUT_BELOW;

// The 3 x 3 regions of the area: index row * 3 + column; rows bottom,
// middle, top; columns centre, left, right.
int Row(uint32_t regionFlags) {
    if (regionFlags & FRAME_LAYOUT_ALIGN_BOTTOM)
        return 0;
    return (regionFlags & FRAME_LAYOUT_ALIGN_TOP) ? 2 : 1;
}

int Column(uint32_t regionFlags) {
    if (regionFlags & FRAME_LAYOUT_ALIGN_LEFT)
        return 1;
    return (regionFlags & FRAME_LAYOUT_ALIGN_RIGHT) ? 2 : 0;
}

int RegionIndex(uint32_t regionFlags) {
    return Row(regionFlags) * 3 + Column(regionFlags);
}

bool IsEmpty(const FrameRect& r) {
    return r.x0 >= r.x1 || r.y0 >= r.y1;
}

struct LayoutState {
    LayoutState(float width, float height) : W(width), H(height) {
        const float xs[3] = {width / 2, 0, width};
        const float ys[3] = {0, height / 2, height};
        for (int row = 0; row < 3; ++row) {
            for (int col = 0; col < 3; ++col)
                regions[row * 3 + col] = {xs[col], ys[row], xs[col], ys[row]};
        }
    }

    float W, H;
    FrameRect regions[9];
    TArray<uint32_t> anchorFlags;  // region flags of each placed item
    TArray<int32_t> codes;         // child code of each placed item
    TArray<FrameRect> rects;       // rectangle of each placed item
};

// The last placed item with that code (-1: the last placed item); -1 when none.
int FindSibling(const LayoutState& state, int32_t siblingCode) {
    const int count = (int)state.codes.Count();
    if (siblingCode == -1)
        return count - 1;
    for (int i = count - 1; i >= 0; --i) {
        if (state.codes[i] == siblingCode)
            return i;
    }
    return -1;
}

// The region of those flags widened to the limits of its row and column.
FrameRect WidenedRegion(const LayoutState& state, uint32_t regionFlags) {
    const int row = Row(regionFlags);
    const int col = Column(regionFlags);
    FrameRect r;
    if (col == 1) {
        r.x0 = 0;
        r.x1 = std::max({state.regions[1].x1, state.regions[4].x1, state.regions[7].x1});
    } else if (col == 2) {
        r.x0 = std::min({state.regions[2].x0, state.regions[5].x0, state.regions[8].x0});
        r.x1 = state.W;
    } else {
        r.x0 = std::min({state.regions[0].x0, state.regions[3].x0, state.regions[6].x0});
        r.x1 = std::max({state.regions[0].x1, state.regions[3].x1, state.regions[6].x1});
    }
    if (row == 0) {
        r.y0 = 0;
        r.y1 = std::max({state.regions[0].y1, state.regions[1].y1, state.regions[2].y1});
    } else if (row == 2) {
        r.y0 = std::min({state.regions[6].y0, state.regions[7].y0, state.regions[8].y0});
        r.y1 = state.H;
    } else {
        r.y0 = std::min({state.regions[3].y0, state.regions[4].y0, state.regions[5].y0});
        r.y1 = std::max({state.regions[3].y1, state.regions[4].y1, state.regions[5].y1});
    }
    return r;
}

// Horizontal extent of a region; one in the centre column counts both ways
// from the middle. A region that is empty by the other dimension still has
// its extent: an item measured without its height keeps its width in its row.
float ExtentX(const LayoutState& state, int index) {
    const FrameRect& r = state.regions[index];
    if (index % 3 == 0)
        return 2 * std::max(r.x1 - state.W / 2, state.W / 2 - r.x0);
    return r.x1 - r.x0;
}

float ExtentY(const LayoutState& state, int index) {
    const FrameRect& r = state.regions[index];
    if (index / 3 == 1)
        return 2 * std::max(r.y1 - state.H / 2, state.H / 2 - r.y0);
    return r.y1 - r.y0;
}

// The size a row (or column) of three regions needs: centre c, sides a, b.
float LineSize(const LayoutState& state, int c, int a, int b, bool horizontal, float spacing) {
    auto ext = [&](int i) { return horizontal ? ExtentX(state, i) : ExtentY(state, i); };
    const int sides = (IsEmpty(state.regions[a]) ? 0 : 1) + (IsEmpty(state.regions[b]) ? 0 : 1);
    int n;
    float total;
    if (IsEmpty(state.regions[c])) {
        if (!sides)
            return 0;
        n = sides;
        total = ext(a) + ext(b);
    } else {
        n = sides + 1;
        total = ext(c) + 2 * std::max(ext(a), ext(b));
    }
    return (float)(n - 1) * spacing + total;
}

bool IsPopupOrOverlay(const Frame* frame) {
    return (frame->styles & (FRAME_STYLE_POPUP | FRAME_STYLE_OVERLAY)) != 0;
}

void PlaceItem(Frame* frame, const FrameLayoutItem& item, LayoutState* state, bool placing) {
    Frame* child = IFrameGetChild(frame, (uint32_t)item.childCode);
    if (!placing && child && IsPopupOrOverlay(child))
        return;
    const uint32_t flags = item.flags;
    const float W = state->W;
    const float H = state->H;
    const float ox = (flags & FRAME_LAYOUT_OFFSET) ? item.a0 : 0;
    const float oy = (flags & FRAME_LAYOUT_OFFSET) ? item.a1 : 0;
    const float gap = (flags & FRAME_LAYOUT_SPACED) ? FrameGetTextStyleHeight(0) : 0;

    const int sibling = FindSibling(*state, item.siblingCode);
    ASSERT_TEXT(sibling < (int)state->anchorFlags.Count(), "siblingIndex < state.anchorFlags.Count()");
    FrameRect s = sibling >= 0 ? state->rects[sibling] : FrameRect{0, 0, 0, 0};
    if ((flags & FRAME_LAYOUT_SIBLING_REGION) && sibling >= 0) {
        const FrameRect region = WidenedRegion(*state, state->anchorFlags[sibling]);
        if (flags & FRAME_LAYOUT_RIGHT_OF)
            s.x1 = region.x1;
        else if (flags & FRAME_LAYOUT_LEFT_OF)
            s.x0 = region.x0;
        if (flags & FRAME_LAYOUT_ABOVE)
            s.y1 = region.y1;
        else if (flags & FRAME_LAYOUT_BELOW)
            s.y0 = region.y0;
    }
    const float sw = s.x1 - s.x0;
    const float sh = s.y1 - s.y0;
    const uint32_t regionFlags = (flags & FRAME_LAYOUT_FIRST) ? (flags & REGION_FLAGS)
                                 : sibling >= 0           ? state->anchorFlags[sibling]
                                                          : 0;

    float w = 0;
    float h = 0;
    const bool takesSpace = child && !((flags & FRAME_LAYOUT_COLLAPSE_HIDDEN) &&
                                       (child->state & FRAME_STATE_HIDING_MASK));
    if (takesSpace) {
        if (!(flags & SIZE_KIND_FLAGS)) {
            w = item.a0;
            h = item.a1;
        }
        float aw;
        float ah;
        if (IsPopupOrOverlay(child)) {
            aw = 1;
            ah = 1;
        } else if (flags & FRAME_LAYOUT_FIRST) {
            aw = W;
            ah = H;
        } else {
            if (flags & FRAME_LAYOUT_RIGHT_OF)
                aw = W - s.x1 - ox - gap;
            else if (flags & FRAME_LAYOUT_LEFT_OF)
                aw = ox + s.x0 - gap;
            else if (flags & FRAME_LAYOUT_ALIGN_LEFT)
                aw = W - s.x0 - ox;
            else if (flags & FRAME_LAYOUT_ALIGN_CENTRE)
                aw = 2 * std::min(W - (s.x0 + s.x1) / 2 - ox, (s.x0 + s.x1) / 2 + ox);
            else if (flags & FRAME_LAYOUT_ALIGN_RIGHT)
                aw = ox + s.x1;
            else
                aw = W;
            if (flags & FRAME_LAYOUT_ABOVE)
                ah = H - s.y1 - oy - gap;
            else if (flags & FRAME_LAYOUT_BELOW)
                ah = oy + s.y0 - gap;
            else if (flags & FRAME_LAYOUT_ALIGN_BOTTOM)
                ah = H - s.y0 - oy;
            else if (flags & FRAME_LAYOUT_ALIGN_CENTRE)
                ah = 2 * std::min(H - (s.y0 + s.y1) / 2 - oy, (s.y0 + s.y1) / 2 + oy);
            else if (flags & FRAME_LAYOUT_ALIGN_TOP)
                ah = oy + s.y1;
            else
                ah = H;
        }
        aw = std::min(aw, W);
        ah = std::min(ah, H);

        if (placing && (flags & FRAME_LAYOUT_FILL_WIDTH))
            w = aw;
        if (placing && (flags & FRAME_LAYOUT_FILL_HEIGHT))
            h = ah;
        if (flags & FRAME_LAYOUT_MAX_SIZE) {
            const bool second = (flags & FRAME_LAYOUT_MIN_SIZE) != 0;
            const float limitW = second ? item.b0 : item.a0;
            const float limitH = second ? item.b1 : item.a1;
            if (limitW != 0)
                aw = std::min(aw, limitW);
            if (limitH != 0)
                ah = std::min(ah, limitH);
        }
        if (flags & FRAME_LAYOUT_MAX_SIBLING) {
            if (flags & SIDEWAYS)
                ah = std::min(ah, sh);
            if (flags & UPDOWN)
                aw = std::min(aw, sw);
        }
        if (flags & FRAME_LAYOUT_MIN_SIZE) {
            aw = std::max(aw, item.a0);
            ah = std::max(ah, item.a1);
        }
        if (flags & FRAME_LAYOUT_MIN_SIBLING) {
            if (flags & SIDEWAYS)
                ah = std::max(ah, sh);
            if (flags & UPDOWN)
                aw = std::max(aw, sw);
        }
        if (flags & FRAME_LAYOUT_SIBLING_SIZE) {
            if (flags & SIDEWAYS)
                h = sh;
            if (flags & UPDOWN)
                w = sw;
        }

        if (w == 0 || h == 0) {
            const FrameSize measured = IFrameMeasure(child, {w ? w : aw, h ? h : ah});
            if (w == 0)
                w = measured.width;
            if (h == 0)
                h = measured.height;
            // Its later size changes lay this frame out again.
            child->styles |= FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE;
        }
        if (flags & FRAME_LAYOUT_MIN_SIZE) {
            w = std::max(w, item.a0);
            h = std::max(h, item.a1);
        }
        if (flags & FRAME_LAYOUT_MIN_SIBLING) {
            if (flags & SIDEWAYS)
                h = std::max(h, sh);
            if (flags & UPDOWN)
                w = std::max(w, sw);
        }
        if (!placing && (flags & FRAME_LAYOUT_MEASURE_NO_WIDTH))
            w = 0;
        if (!placing && (flags & FRAME_LAYOUT_MEASURE_NO_HEIGHT))
            h = 0;
        w = std::max(w, 0.0f);
        h = std::max(h, 0.0f);
    }

    float x;
    float y;
    if (flags & FRAME_LAYOUT_FIRST) {
        x = (flags & FRAME_LAYOUT_ALIGN_LEFT) ? 0 : (flags & FRAME_LAYOUT_ALIGN_RIGHT) ? W - w : (W - w) * 0.5f;
        y = (flags & FRAME_LAYOUT_ALIGN_BOTTOM) ? 0 : (flags & FRAME_LAYOUT_ALIGN_TOP) ? H - h : (H - h) * 0.5f;
    } else {
        if (flags & FRAME_LAYOUT_RIGHT_OF)
            x = s.x1 + gap;
        else if (flags & FRAME_LAYOUT_LEFT_OF)
            x = s.x0 - w - gap;
        else if (flags & FRAME_LAYOUT_ALIGN_LEFT)
            x = s.x0;
        else if (flags & FRAME_LAYOUT_ALIGN_CENTRE)
            x = (s.x0 + s.x1) / 2 - w / 2;
        else if (flags & FRAME_LAYOUT_ALIGN_RIGHT)
            x = s.x1 - w;
        else
            x = (regionFlags & FRAME_LAYOUT_ALIGN_LEFT)    ? 0
                : (regionFlags & FRAME_LAYOUT_ALIGN_RIGHT) ? W - w
                                                           : (W - w) * 0.5f;
        if (flags & FRAME_LAYOUT_ABOVE)
            y = s.y1 + gap;
        else if (flags & FRAME_LAYOUT_BELOW)
            y = s.y0 - h - gap;
        else if (flags & FRAME_LAYOUT_ALIGN_BOTTOM)
            y = s.y0;
        else if (flags & FRAME_LAYOUT_ALIGN_CENTRE)
            y = (s.y0 + s.y1) / 2 - h / 2;
        else if (flags & FRAME_LAYOUT_ALIGN_TOP)
            y = s.y1 - h;
        else
            y = (regionFlags & FRAME_LAYOUT_ALIGN_BOTTOM) ? 0
                : (regionFlags & FRAME_LAYOUT_ALIGN_TOP)  ? H - h
                                                          : (H - h) * 0.5f;
    }
    x += ox;
    y += oy;
    if (child && !(child->styles & FRAME_STYLE_POPUP)) {
        x = std::max(0.0f, std::min(x, W - w));
        y = std::max(0.0f, std::min(y, H - h));
    }

    const FrameRect placed = {x, y, x + w, y + h};
    FrameRect& region = state->regions[RegionIndex(regionFlags)];
    region.x0 = std::min(region.x0, placed.x0);
    region.y0 = std::min(region.y0, placed.y0);
    region.x1 = std::max(region.x1, placed.x1);
    region.y1 = std::max(region.y1, placed.y1);
    state->codes.Add(item.childCode);
    state->rects.Add(placed);
    state->anchorFlags.Add(regionFlags);

    if (placing && child) {
        const uint32_t childId = child->msg.frameId;
        FrameMove(childId, {x, y});
        FrameSetSize(childId, {w, h});
    }
}

// Raises the measured size so that an item placed beside its sibling's
// region has room on both sides.
void MeasureAdjust(const FrameLayoutItem& item, const LayoutState& state, float spacing, FrameSize* size) {
    const uint32_t flags = item.flags;
    if (!(flags & FRAME_LAYOUT_FIRST) || !(flags & (SIDEWAYS | UPDOWN)))
        return;
    int own = -1;
    for (int i = (int)state.codes.Count() - 1; i >= 0; --i) {
        if (state.codes[i] == item.childCode) {
            own = i;
            break;
        }
    }
    int sibling;
    if (item.siblingCode == -1) {
        sibling = own - 1;
    } else {
        sibling = FindSibling(state, item.siblingCode);
    }
    if (own < 0 || sibling < 0)
        return;
    const int S = RegionIndex(state.anchorFlags[sibling]);
    const int D = RegionIndex(state.anchorFlags[own]);
    if (flags & SIDEWAYS) {
        const float es = ExtentX(state, S);
        const float ed = ExtentX(state, D);
        const float need = D % 3 == 0 ? 2 * (es + spacing) + ed
                           : S % 3 == 0 ? 2 * (ed + spacing) + es
                                        : spacing + es + ed;
        size->width = std::max(size->width, need);
    }
    if (flags & UPDOWN) {
        const float es = ExtentY(state, S);
        const float ed = ExtentY(state, D);
        const float need = D / 3 == 1 ? 2 * (es + spacing) + ed
                           : S / 3 == 1 ? 2 * (ed + spacing) + es
                                        : spacing + es + ed;
        size->height = std::max(size->height, need);
    }
}

}  // namespace

FrameSize IFramePlaceLayoutItems(Frame* frame, float width, float height, bool placing) {
    if (!frame->layoutItems.Count())
        return {0, 0};
    LayoutState state(width, height);
    const uint32_t id = frame->msg.frameId;
    // Items are copied one at a time: a child's measure may add items.
    for (unsigned i = 0; i < frame->layoutItems.Count(); ++i) {
        const FrameLayoutItem item = frame->layoutItems[i];
        PlaceItem(frame, item, &state, placing);
        if (IFrameFind(id) != frame)
            return {0, 0};
    }
    if (placing)
        return {0, 0};
    const float spacing = FrameGetTextStyleHeight(0);
    FrameSize size = {0, 0};
    for (int row = 0; row < 3; ++row)
        size.width = std::max(size.width, LineSize(state, row * 3, row * 3 + 1, row * 3 + 2, true, spacing));
    for (int col = 0; col < 3; ++col)
        size.height = std::max(size.height, LineSize(state, 3 + col, col, 6 + col, false, spacing));
    for (unsigned i = 0; i < frame->layoutItems.Count(); ++i)
        MeasureAdjust(frame->layoutItems[i], state, spacing, &size);
    return size;
}

FrameSize IFrameMeasure(Frame* frame, FrameSize available) {
    const uint32_t id = frame->msg.frameId;
    const FrameSize minSize = FrameGetMinSize(id);
    float aw = available.width <= 0 ? UNLIMITED : available.width;
    float ah = available.height <= 0 ? UNLIMITED : available.height;
    aw = std::max(aw, minSize.width);
    ah = std::max(ah, minSize.height);

    FrameInsets insets = {};
    IFrameSend(frame, FRAME_MSG_GET_INSETS, nullptr, &insets);
    if (IFrameFind(id) != frame)
        return {0, 0};
    const float cw = std::max(0.0f, aw - (insets.left + insets.right));
    const float ch = std::max(0.0f, ah - (insets.bottom + insets.top));

    FrameSize size = {0, 0};
    FrameMsgMeasure measure = {cw, ch, &size};
    IFrameSend(frame, FRAME_MSG_MEASURE, &measure, nullptr);
    if (IFrameFind(id) != frame)
        return {0, 0};
    if (size.width == 0 || size.height == 0) {
        uint32_t defW = 0;
        uint32_t defH = 0;
        IFrameFormDefSize(frame, &defW, &defH);
        if (size.width == 0)
            size.width = std::min((float)defW, cw);
        if (size.height == 0)
            size.height = std::min((float)defH, ch);
    }
    if (size.width == 0 || size.height == 0) {
        const FrameSize items = IFramePlaceLayoutItems(frame, cw, ch, false);
        if (IFrameFind(id) != frame)
            return {0, 0};
        if (size.width == 0)
            size.width = items.width;
        if (size.height == 0)
            size.height = items.height;
    }
    return {size.width + insets.left + insets.right, size.height + insets.bottom + insets.top};
}

void IFrameInvalidateSize(Frame* frame) {
    Frame* parent = IFrameGetParent(frame);
    if (parent) {
        if (frame->styles & FRAME_STYLE_PARENT_SIZE)
            IFrameInvalidateSize(parent);
        if (frame->styles & FRAME_STYLE_PARENT_LAYOUT)
            IFrameMarkPending(parent, true);
    }
    const uint32_t id = frame->msg.frameId;
    IFrameNotify(frame, FRAME_NOTIFY_SIZE, nullptr, nullptr);
    if (IFrameFind(id) != frame)
        return;
    // The size is fixed when the position or the form control gives both
    // dimensions.
    const Frame* p = IFrameGetParent(frame);
    const FrameRect client = p ? p->geometry.clientRect : FrameRect{};
    uint32_t formW = 0;
    uint32_t formH = 0;
    IFrameFormSize(frame, MathRoundToUnsigned(client.x1 - client.x0), MathRoundToUnsigned(client.y1 - client.y0),
                   &formW, &formH);
    const FrameRect rel = IFrameRelativeRect(frame);
    if ((rel.x1 - rel.x0 == 0 && !formW) || (rel.y1 - rel.y0 == 0 && !formH))
        IFrameMarkPending(frame, false);
}

void FrameInvalidateSize(uint32_t frameId) {
    IFrameInvalidateSize(frameId ? FrameFromId(frameId) : IFrameGetRoot());
}

void FrameInvalidateLayout(uint32_t frameId) {
    IFrameMarkPending(frameId ? FrameFromId(frameId) : IFrameGetRoot(), true);
}

FrameSize FrameMeasure(uint32_t frameId, FrameSize available) {
    return IFrameMeasure(frameId ? FrameFromId(frameId) : IFrameGetRoot(), available);
}

FrameSize FrameGetPreferredSize(uint32_t frameId) {
    return FrameMeasure(frameId, {0, 0});
}

void FrameLayoutPass() {
    while (FrameGeometry* geometry = IFramePendingHead()) {
        geometry->pendingLink.Unlink();
        Frame* frame = IFrameOfGeometry(geometry);
        const Frame* parent = IFrameGetParent(frame);
        // Appended again when the parent's client or clip rectangle changes.
        if (parent && !(parent->state & FRAME_STATE_LAID_OUT))
            continue;
        const uint32_t id = frame->msg.frameId;
        const FrameRect rect = IFrameComputeRect(frame);
        if (IFrameFind(id) != frame)
            continue;
        IFrameApplyRect(frame, rect);
        if (IFrameFind(id) != frame)
            continue;
        const FrameRect& client = frame->geometry.clientRect;
        IFramePlaceLayoutItems(frame, client.x1 - client.x0, client.y1 - client.y0, true);
        if (IFrameFind(id) != frame)
            continue;
        IFrameSetState(frame, FRAME_STATE_LAID_OUT, 0, 0);
    }
}

uint32_t FrameAddLayoutItem(uint32_t frameId, int32_t childCode, uint32_t flags, int32_t siblingCode) {
    ASSERT(frameId);
    Frame* frame = FrameFromId(frameId);
    if (!frame->layoutItems.Count())
        flags |= FRAME_LAYOUT_FIRST;
    const uint32_t index = frame->layoutItems.Add({childCode, flags, siblingCode, 0, 0, 0, 0});
    IFrameInvalidateSize(frame);
    if (IFrameFind(frameId) == frame)
        IFrameMarkPending(frame, false);
    return index;
}

void FrameSetLayoutItemSizes(uint32_t frameId, uint32_t index, float a0, float a1, float b0, float b1) {
    ASSERT(frameId);
    Frame* frame = FrameFromId(frameId);
    ASSERT(index < frame->layoutItems.Count());
    FrameLayoutItem& item = frame->layoutItems[index];
    item.a0 = a0;
    item.a1 = a1;
    item.b0 = b0;
    item.b1 = b1;
    IFrameInvalidateSize(frame);
    if (IFrameFind(frameId) == frame)
        IFrameMarkPending(frame, false);
}
