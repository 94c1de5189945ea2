/*
 * Converts float colours between RGB and HSL and averages byte colours. Both conversions place the
 * three channels a third of the hue circle apart: one adds thirds to find the hue, the other
 * evaluates a single curve at three shifted hues. Nothing is kept between calls.
 */
#include "base/services/color.h"

#include <cstddef>

#include "base/os/oserr.h"

namespace {

constexpr float ONE_THIRD = 0.333333f;
constexpr float TWO_THIRDS = 0.666666f;

// p is the lowest and q the highest channel value. The clamp matters at the end of the falling
// slope: 3 * t < 2 still lets t pass 0.666666 slightly, which gives a value just under p.
float HueToChannel(float p, float q, float t) {
    if (t < 0)
        t += 1;
    if (t > 1)
        t -= 1;
    float value;
    if (6 * t < 1)
        value = p + (q - p) * 6 * t;
    else if (2 * t < 1)
        value = q;
    else if (3 * t < 2)
        value = p + (q - p) * (TWO_THIRDS - t) * 6;
    else
        value = p;
    if (value < 0)
        return 0;
    if (value > 1)
        return 1;
    return value;
}

}  // namespace

void ColorRgbToHsl(float r, float g, float b, float* h, float* s, float* l) {
    ASSERT(h && s && l);
    float max = r > g ? r : g;
    if (b > max)
        max = b;
    float min = r < g ? r : g;
    if (b < min)
        min = b;
    *l = (max + min) / 2;
    float d = max - min;
    // Grey must leave here, since d divides below.
    if (d == 0) {
        *h = 0;
        *s = 0;
        return;
    }
    *s = *l < 0.5f ? d / (max + min) : d / (2 - max - min);
    float dr = (d / 2 + (max - r) / 6) / d;
    float dg = (d / 2 + (max - g) / 6) / d;
    float db = (d / 2 + (max - b) / 6) / d;
    float hue;
    if (r == max)
        hue = db - dg;
    else if (g == max)
        hue = ONE_THIRD + dr - db;
    else
        hue = TWO_THIRDS + dg - dr;
    // Red 1, green 0, blue 0.5 gives db - dg = 0.583 - 0.667 = -0.083, which wraps to 0.917.
    if (hue < 0)
        hue += 1;
    if (hue > 1)
        hue -= 1;
    *h = hue;
}

void ColorHslToRgb(float h, float s, float l, float* r, float* g, float* b) {
    ASSERT(r && g && b);
    if (s == 0) {
        *r = *g = *b = l;
        return;
    }
    float q = l < 0.5f ? l * (1 + s) : l + s - l * s;
    float p = 2 * l - q;
    *r = HueToChannel(p, q, h + ONE_THIRD);
    *g = HueToChannel(p, q, h);
    *b = HueToChannel(p, q, h - ONE_THIRD);
}

void ColorAverageRgb(unsigned count, const uint8_t* triples, uint8_t out[3]) {
    ASSERT(count >= 1);
    ASSERT(triples && out);
    for (unsigned channel = 0; channel < 3; ++channel) {
        uint64_t sum = 0;
        for (unsigned i = 0; i < count; ++i)
            sum += 255u - triples[3 * (size_t)i + channel];
        // For values 1 and 2 the sum is 254 + 253 = 507, 507 / 2 is 253, and the result is 2.
        out[channel] = (uint8_t)(255 - sum / count);
    }
}
