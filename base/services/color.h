// Colour conversion between RGB and HSL, and averaging of byte colours.
// Components are floats in [0, 1]; hue 0 to 1 goes once round the colour
// circle (0 red, 1/3 green, 2/3 blue). The thirds are the single-precision
// constants 0.333333 and 0.666666, so results can differ from an exact
// computation by a few units of 1e-6. Pure functions; any thread.
#pragma once

#include <cstdint>

// Grey (max = min) gives h = s = 0.
void ColorRgbToHsl(float r, float g, float b, float* h, float* s, float* l);

// s = 0 gives grey r = g = b = l. Results are clamped to [0, 1].
void ColorHslToRgb(float h, float s, float l, float* r, float* g, float* b);

// The average of count >= 1 colours of 3 bytes each (triples[3 * i + c]),
// per channel, rounded up: 255 - floor(sum(255 - v) / count).
void ColorAverageRgb(unsigned count, const uint8_t* triples, uint8_t out[3]);
