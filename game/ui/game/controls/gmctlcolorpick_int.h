// The colour pick's grid and swatch growth, apart from the frames.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

constexpr float COLOR_PICK_SCALE_SMALL = 0.85f;
constexpr float COLOR_PICK_SCALE_FULL = 1.0f;
constexpr float COLOR_PICK_SMOOTH_SECONDS = 0.075f;

// Where swatch index goes in a frame of width x height (y up): rows fill
// from the bottom, left to right. False when the grid has no room.
bool ColorPickSwatchRect(uint32_t index, uint32_t count, uint32_t rows, float width, float height, FramePoint* pos,
                         float* cell);

// One tick of a swatch's scale toward its target.
struct ColorPickScale {
    float value, target, velocity;
};
void ColorPickScaleStep(ColorPickScale* scale, float seconds);
