// Margin placement: a dialog or control places its children one after
// another against the edges of the space still free, which shrinks by what
// each child took.
#include <algorithm>

#include "base/os/oserr.h"
#include "engine/frame/frame_int.h"

namespace {

// What one placement decides: the frame's rectangle within the margins.
struct Placement {
    float x, y, w, h;
};

Placement Place(uint32_t frameId, uint32_t flags, FrameRect* margins, FrameMarginsParams* params) {
    ASSERT(frameId);
    ASSERT_TEXT(margins->x0 <= margins->x1 && margins->y0 <= margins->y1, "MathRectIsValid(*margins)");
    const uint32_t mask = params ? params->inputMask : 0;
    ASSERT_TEXT(mask < FrameMarginsParams::INPUT_ILLEGAL_BIT_FIRST,
                "params->inputMask < FrameMarginsParams::INPUT_ILLEGAL_BIT_FIRST");
    const float pw = params ? params->width : 0;
    const float ph = params ? params->height : 0;
    const float freeW = margins->x1 - margins->x0;
    const float freeH = margins->y1 - margins->y0;

    FrameSize measured = {0, 0};
    const bool widthFixed = (flags & FRAME_MARGINS_FILL_H) || (mask & 0x1);
    const bool heightFixed = (flags & FRAME_MARGINS_FILL_V) || (mask & 0x8);
    if (!widthFixed || !heightFixed)
        measured = FrameMeasure(frameId, {(mask & 0x1) ? pw : freeW, (mask & 0x8) ? ph : freeH});

    Placement p;
    p.w = (flags & FRAME_MARGINS_FILL_H) ? freeW
          : (mask & 0x1)                 ? pw
          : (mask & 0x2)                 ? std::min(pw, measured.width)
          : (mask & 0x4)                 ? std::max(pw, measured.width)
                                         : measured.width;
    p.h = (flags & FRAME_MARGINS_FILL_V) ? freeH
          : (mask & 0x8)                 ? ph
          : (mask & 0x10)                ? std::min(ph, measured.height)
          : (mask & 0x20)                ? std::max(ph, measured.height)
                                         : measured.height;

    if (flags & (FRAME_MARGINS_LEFT | FRAME_MARGINS_FILL_H)) {
        p.x = margins->x0;
    } else if (flags & FRAME_MARGINS_RIGHT) {
        p.x = margins->x1 - p.w;
    } else if (flags & FRAME_MARGINS_CENTER) {
        p.x = margins->x0 + 0.5f * (freeW - p.w);
    } else {
        ASSERT_TEXT(false, "No horizontal placement flags were specified.");
        p.x = 0;
    }
    if (flags & (FRAME_MARGINS_BOTTOM | FRAME_MARGINS_FILL_V)) {
        p.y = margins->y0;
    } else if (flags & FRAME_MARGINS_TOP) {
        p.y = margins->y1 - p.h;
    } else if (flags & FRAME_MARGINS_CENTER) {
        p.y = margins->y0 + 0.5f * (freeH - p.h);
    } else {
        ASSERT_TEXT(false, "No vertical placement flags were specified.");
        p.y = 0;
    }
    return p;
}

void Advance(const Placement& p, uint32_t flags, FrameRect* margins) {
    if (flags & FRAME_MARGINS_ADVANCE_H) {
        if (flags & FRAME_MARGINS_FILL_H) {
            margins->x0 = margins->x1 = (margins->x0 + margins->x1) / 2;
        } else {
            FrameMarginsAdvance(p.w, flags & (FRAME_MARGINS_LEFT | FRAME_MARGINS_RIGHT), margins);
        }
    }
    if (flags & FRAME_MARGINS_ADVANCE_V) {
        if (flags & FRAME_MARGINS_FILL_V) {
            margins->y0 = margins->y1 = (margins->y0 + margins->y1) / 2;
        } else {
            FrameMarginsAdvance(p.h, flags & (FRAME_MARGINS_BOTTOM | FRAME_MARGINS_TOP), margins);
        }
    }
}

void WriteOut(const Placement& p, FrameMarginsParams* params) {
    if (!params)
        return;
    params->outX = p.x;
    params->outY = p.y;
    params->outWidth = p.w;
    params->outHeight = p.h;
}

}  // namespace

void FrameMarginsPlace(uint32_t frameId, uint32_t flags, FrameRect* margins, FrameMarginsParams* params) {
    ASSERT(margins);
    const Placement p = Place(frameId, flags, margins, params);
    if (FrameIsValid(frameId))
        FrameSetRect(frameId, {p.x, p.y}, {p.w, p.h});
    Advance(p, flags, margins);
    WriteOut(p, params);
}

void FrameMarginsMeasure(uint32_t frameId, uint32_t flags, FrameRect* margins, FrameSize* occupied,
                         FrameMarginsParams* params) {
    ASSERT(margins);
    ASSERT(occupied);
    const Placement p = Place(frameId, flags, margins, params);
    Advance(p, flags, margins);
    WriteOut(p, params);
    occupied->width = (flags & FRAME_MARGINS_ADVANCE_H) ? occupied->width + p.w : std::max(occupied->width, p.w);
    occupied->height = (flags & FRAME_MARGINS_ADVANCE_V) ? occupied->height + p.h : std::max(occupied->height, p.h);
}

void FrameMarginsAdvance(float amount, uint32_t edgeFlags, FrameRect* margins) {
    ASSERT(margins);
    ASSERT_TEXT(edgeFlags & FRAME_MARGINS_EDGE_FLAGS, "marginsFlags & EDGE_FLAGS");
    if (edgeFlags & FRAME_MARGINS_BOTTOM)
        margins->y0 = std::min(margins->y0 + amount, margins->y1);
    if (edgeFlags & FRAME_MARGINS_LEFT)
        margins->x0 = std::min(margins->x0 + amount, margins->x1);
    if (edgeFlags & FRAME_MARGINS_RIGHT)
        margins->x1 = std::max(margins->x1 - amount, margins->x0);
    if (edgeFlags & FRAME_MARGINS_TOP)
        margins->y1 = std::max(margins->y1 - amount, margins->y0);
}

void FrameMarginsAdvanceMeasure(float amount, uint32_t edgeFlags, FrameRect* margins, FrameSize* occupied) {
    ASSERT(margins);
    ASSERT(occupied);
    const FrameRect old = *margins;
    FrameMarginsAdvance(amount, edgeFlags, margins);
    occupied->width += (old.x1 - margins->x1) + (margins->x0 - old.x0);
    occupied->height += (old.y1 - margins->y1) + (margins->y0 - old.y0);
}
