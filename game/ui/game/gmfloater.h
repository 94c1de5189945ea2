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

// Floater styles and notifications.
enum : uint32_t {
    GM_EFFECT_FLOATER_STYLE_FRACTIONS = 0x1000,  // size and offset are fractions of the frame
    GM_EFFECT_FLOATER_NOTIFY_DONE = 6,           // to the parent when the animation has ended
};

// A loaded track: the keys with their times (the first key's duration and
// interpolation 0), the time of the last key.
struct GmFloaterLoadedKey {
    float time;
    uint32_t interpolation;
    float value[2];
};
// Loads count keys (at least one) into out; returns the track's total time.
float GmFloaterTrackLoad(const GmFloaterTrack& track, GmFloaterLoadedKey* out);
// The track's value (value[0], value[1]) at time t.
void GmFloaterTrackEvaluate(const GmFloaterLoadedKey* keys, uint32_t count, float t, float value[2]);
// Where the image is drawn in the frame: its size is scale x base size and
// its centre the offset, both multiplied by the frame's size with
// GM_EFFECT_FLOATER_STYLE_FRACTIONS.
FrameRect GmEffectFloaterImageRect(float scale, const float offset[2], FrameSize baseSize, uint32_t styles,
                                   FrameSize frameSize);
