// The fireworks show of a mission's environment override: rockets rise from
// the ground and burst into rings or spheres of coloured sparks, with smoke
// trails, flashes, a light in the colour of the latest burst and a sound.
// Positions are relative to the viewer, the ground is z = 0, up is -z.
// Game thread.
#pragma once

#include <cstdint>
#include <vector>

#include "base/rtl/array.h"
#include "base/rtl/math.h"
#include "engine/gr/gr.h"

struct FireworksShow;

FireworksShow* FireworksCreate(const wchar_t* texture1, const wchar_t* texture2, const wchar_t* texture3,
                               const wchar_t* texture4, const wchar_t* soundName, uint32_t showKind);
void FireworksUpdate(FireworksShow* show, float elapsed, const MathVec3& focus, const MathVec3& viewDirection);
void FireworksRender(FireworksShow* show, TArray<HGrModel>* models);
void FireworksDestroy(FireworksShow* show);

// What the tests read and steer.
struct FireworksParticle {
    MathVec3 position, velocity, acceleration;
    float age, lifetime, startSize, endSize;
    uint32_t color;
    uint32_t light;
    float fadeIn, hold;
};
static_assert(sizeof(FireworksParticle) == 68);

enum : uint32_t {
    FIREWORKS_ROWS = 4,
    FIREWORKS_EVENT_LIMIT = 20,
    FIREWORKS_FLASH = 0,
    FIREWORKS_RING_ROCKET = 1,
    FIREWORKS_SPHERE_ROCKET = 2,
};

// The random sources: floats in [0, 1) and integers 0..32767. Null restores
// the process's own.
void FireworksSetRandom(float (*randomFloat)(), uint32_t (*randomInt)());
// The random vector of three integers (not normalised; (0, 0, -1) when
// shorter than 0.1).
MathVec3 FireworksRandomVector();
// The alpha factor of a particle at t = age / lifetime.
float FireworksAlphaFactor(float t, float fadeIn, float hold);
// Live events of all shows.
uint32_t FireworksLiveEvents();
// A show's events (kind per event, oldest first) and particle rows.
std::vector<uint32_t> FireworksEventKinds(const FireworksShow* show);
const std::vector<FireworksParticle>& FireworksRow(const FireworksShow* show, uint32_t row);
// Launches an event of the kind now, as the timers do.
void FireworksLaunch(FireworksShow* show, uint32_t kind);
