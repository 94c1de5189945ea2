// Internal to the progress bar skins: fill sources, the fill strip, the
// fades and the spring, open to their tests and benchmark.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

// Where a bar look's cell lies on its image list and which part of it marks
// the fill's leading edge (texels).
struct IUiCtlFillSource {
    HGrMaterial material;
    float uMin, vTop, uMax, vBottom;
    float cellWidth, cellHeight;
    float headStart, headEnd;
};

// The strip of a fill: 4, 6 or 8 vertices {x, y, z, u, v} and 6, 12 or
// 18 indices.
struct IUiCtlFillStrip {
    uint32_t vertexCount;
    uint32_t indexCount;
    float vertices[8 * 5];
    uint16_t indices[18];
};
void IUiCtlBuildFillStrip(const IUiCtlFillSource& source, const FrameRect& rect, uint32_t value,
                          uint32_t maximum, IUiCtlFillStrip* out);
// The strip as a model of the source's material (null without a material).
HGrModel IUiCtlFillModel(const IUiCtlFillSource& source, const FrameRect& rect, uint32_t value,
                         uint32_t maximum);

// 1 when duration <= 0; else 3c^2 - 2c^3 of c = 1 - timeLeft / duration,
// clamped to [0, 1].
float IUiCtlSmoothFade(float timeLeft, float duration);
// From colour a to b by fade(t, 0.5) per byte, rounded down.
uint32_t IUiCtlBlendColor(uint32_t a, uint32_t b, float t);
// The action flash's intensity after t seconds (0.2 s up, 1 s down); 0 past 1.2 s.
float IUiCtlActionFlashIntensity(float t);
// One tick of the effect flash's critically damped spring toward target.
void IUiCtlSpringStep(float* value, float* velocity, float target, float halfLife, float elapsed);

// The stat skin's fill source for a skin and a colour id (8: none).
uint32_t IUiCtlStatFillSourceIndex(uint32_t skin, uint32_t colorId);
constexpr uint32_t IUI_CTL_STAT_FILL_SOURCES = 18;  // and the index of "none"

// The process-wide fill sources (made on the skins' class init).
const IUiCtlFillSource& IUiCtlActionFillSource(uint32_t skin);
const IUiCtlFillSource& IUiCtlStatFillSource(uint32_t index);

// The effect skin's colour brightened toward white by the flash value, and
// its foreground quad: the part of r from the left to the fraction, snapped
// to whole pixels, at least 0.001 of a pixel wide.
uint32_t IUiCtlEffectBrighten(uint32_t argb, float flash);
FrameRect IUiCtlEffectForeground(const FrameRect& r, float fraction, float pixel);
