// The effect floater: a skill icon (a model of one textured quad) that
// animates its opacity, offset and scale along keyed tracks and notifies
// its parent (notification 6) when the longest track has ended. Game
// thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"
#include "engine/gr/gr.h"

// One key: the seconds since the previous key, the interpolation towards
// it (0 hold, 1 linear, 2 cubic ease-in, 3 cubic ease-out), and its value
// (opacity and scale use value[0]).
struct GmFloaterKey {
    float duration;
    uint32_t interpolation;
    float value[2];
};
struct GmFloaterTrack {
    uint32_t count;
    const GmFloaterKey* keys;
};
// The create record: the icon model (the floater takes its own
// reference), the part of it shown, the base size the scale multiplies and
// the three tracks.
struct GmEffectFloaterCreate {
    HGrModel model;
    FrameRect imageRect;
    FrameSize baseSize;
    GmFloaterTrack opacity;
    GmFloaterTrack offset;
    GmFloaterTrack scale;
};

int GmEffectFloaterProc(const FrameMsgHdr* hdr, void* param, void* out);
