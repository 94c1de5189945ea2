// Lightning: short-lived jagged bolts from source points to target points,
// drawn as textured ribbons turned towards the camera, written into the back
// end's buffers when it asks the effect (a DDI id of type 2, like a dynaset)
// for its vertices.
//
// Interactive (game) thread only. A handle of another kind, a range whose max
// lies below its min, and the checks named below are caller faults (fatal).
#pragma once

#include <cstdint>

#include "base/rtl/handle.h"
#include "base/rtl/math.h"
#include "engine/gr/greffect.h"

HANDLE_DECLARE(HGrLightning);

enum : uint32_t {
    GR_LIGHTNING_SHAPE_CIRCLE = 0,      // a disc about the point in the x-y plane
    GR_LIGHTNING_SHAPE_HEMISPHERE = 1,  // the half ball facing the other end
    GR_LIGHTNING_SHAPE_SPHERE = 2,
};

constexpr float GR_LIGHTNING_MIN_PERIOD = 0.01f;  // shortest period of a source
constexpr uint32_t GR_LIGHTNING_RAMP_MAX = 16;    // colour samples at most
constexpr uint32_t GR_LIGHTNING_MAX_ENDS = 32;    // sources, and targets, at most

// Bit 0 of the flags: each bolt adds its own random value to its texture
// coordinate.
constexpr uint32_t GR_LIGHTNING_RANDOM_TEXTURE = 0x1;

// An effect placed by a model's transform transformIndex whose bolts live
// lifetime seconds, re-drawn `rate` times a second (0: never), with
// numSegments (at least 1) displaced points between the ends, a texture that
// scrolls scrollSpeed units a second (0: still) and repeats every
// textureLength units of bolt, halfWidth wide on each side and displaced by
// up to amplitude x the bolt's length.
HGrLightning GrLightningCreate(uint32_t transformIndex, GrMinMax lifetime, float rate,
                               uint32_t numSegments, float scrollSpeed, float textureLength,
                               float halfWidth, float amplitude, uint32_t flags);

// Adds a source of the shape (GR_LIGHTNING_SHAPE_*) and extent firing a bolt
// every period seconds (at least GR_LIGHTNING_MIN_PERIOD) to one of the
// targets whose bit is set in targetMask. At most GR_LIGHTNING_MAX_ENDS
// sources ("m_sources.Count() < 32"). Returns its index.
uint32_t GrLightningAddSource(HGrLightning lightning, uint32_t shape, float period, GrMinMax extent,
                              const MathVec3& position, uint32_t targetMask);
// Adds a target; at most GR_LIGHTNING_MAX_ENDS ("m_targets.Count() < 32").
// Returns its index.
uint32_t GrLightningAddTarget(HGrLightning lightning, uint32_t shape, GrMinMax extent,
                              const MathVec3& position);

// Change a source or target; the live bolts of that end move with it. The
// period has the same floor as GrLightningAddSource; the source keeps the
// time since its last bolt.
void GrLightningSetSource(HGrLightning lightning, uint32_t index, uint32_t shape, float period,
                          GrMinMax extent, const MathVec3& position, uint32_t targetMask);
void GrLightningSetTarget(HGrLightning lightning, uint32_t index, uint32_t shape, GrMinMax extent,
                          const MathVec3& position);

// Colour (ARGB) over bolt age: count (at least 1) keys at ascending times.
void GrLightningSetColorRamp(HGrLightning lightning, uint32_t count, const float* time,
                             const uint32_t* color);

// Advances the effect by seconds (at most 1 s a call): ages the bolts,
// re-draws their shapes at the rate, and has the sources enabled in
// sourceMask fire at the targets enabled in targetMask. True while bolts
// live.
bool GrLightningUpdate(HGrLightning lightning, float seconds, uint32_t sourceMask,
                       uint32_t targetMask);
