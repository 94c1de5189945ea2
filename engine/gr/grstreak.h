// Streaks: fading ribbons left behind moving edges (the trail of a swung
// blade), written into the back end's buffers when it asks the effect (a DDI
// id of type 2, like a dynaset) for its vertices.
//
// Interactive (game) thread only. A handle of another kind and the checks
// named below are caller faults (fatal).
#pragma once

#include <cstdint>

#include "base/rtl/handle.h"
#include "base/rtl/math.h"

HANDLE_DECLARE(HGrStreak);

enum : uint32_t {
    GR_STREAK_CONSTANT_ALPHA = 0x1,  // segments keep full alpha until they go
    GR_STREAK_WORLD_TEXTURE = 0x2,   // texture fixed to the ribbon, not to the tip
    GR_STREAK_BY_DISTANCE = 0x4,     // age by the distance end A moved, not by time
};

// An effect without emitters, placed by a model's transform transformIndex.
HGrStreak GrStreakCreate(uint32_t transformIndex);

// Adds an emitter whose segments live lifeTime (above 0) seconds (or units of
// distance), one dropped every period (above 0), its texture repeating
// textureScale times over a lifetime. Flags: GR_STREAK_*. Returns its index.
uint32_t GrStreakAddEmitter(HGrStreak streak, float lifeTime, float period, float textureScale,
                            uint32_t flags);

// Advances the emitter by seconds with its edge now from positionA to
// positionB, the ends moving at velocityA and velocityB; dropped segments
// drift with those velocities.
void GrStreakSetEmitter(HGrStreak streak, uint32_t emitter, float seconds,
                        const MathVec3& positionA, const MathVec3& velocityA,
                        const MathVec3& positionB, const MathVec3& velocityB);
// The emitter's colour (ARGB); its alpha fades with the segments.
void GrStreakSetEmitterColor(HGrStreak streak, uint32_t emitter, uint32_t color);

// The bounds become the union of the emitters' segments as of their last
// update. Call after adding an emitter.
void GrStreakUpdateBounds(HGrStreak streak);
