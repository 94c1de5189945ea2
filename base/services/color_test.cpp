#include "base/services/color.h"

#include <cmath>
#include <cstdint>

#include "testsupport/vh_test.h"

namespace {

struct ColorCase {
    double in[3];
    double out[3];
};

#include "base/services/color_reference.inc"

// Hue is an angle: 0.9999999 and 0 are neighbours.
double HueDistance(double a, double b) {
    double d = std::fabs(a - b);
    return d > 0.5 ? 1 - d : d;
}

// The code's thirds are the constants 0.333333f and 0.666666f. A channel on
// a falling slope of the hue function uses both (the hue shifted by one third,
// then two thirds minus it), times 6 (q - p): up to about 6.3e-6 for a
// saturated colour. That is the one difference from the exact reference
// allowed beyond 1e-6; conversion to RGB bytes never sees it.
double ThirdsSlack(double s, double l) {
    double q = l < 0.5 ? l * (1 + s) : l + s - l * s;
    double p = 2 * l - q;
    double thirds = std::fabs(1.0 / 3 - (double)0.333333f) + std::fabs(2.0 / 3 - (double)0.666666f);
    return 6 * std::fabs(q - p) * thirds;
}

TEST(Color, RgbToHslMatchesColorsys) {
    for (const ColorCase& c : s_rgbToHslCases) {
        float h, s, l;
        ColorRgbToHsl((float)c.in[0], (float)c.in[1], (float)c.in[2], &h, &s, &l);
        EXPECT_LE(HueDistance(h, c.out[0]), 1e-6)
            << c.in[0] << " " << c.in[1] << " " << c.in[2];
        EXPECT_NEAR(s, c.out[1], 1e-6) << c.in[0] << " " << c.in[1] << " " << c.in[2];
        EXPECT_NEAR(l, c.out[2], 1e-6) << c.in[0] << " " << c.in[1] << " " << c.in[2];
        EXPECT_GE(h, 0.0f);
        EXPECT_LE(h, 1.0f);
    }
}

TEST(Color, HslToRgbMatchesColorsys) {
    for (const ColorCase& c : s_hslToRgbCases) {
        float rgb[3];
        ColorHslToRgb((float)c.in[0], (float)c.in[1], (float)c.in[2], &rgb[0], &rgb[1], &rgb[2]);
        double slack = 1e-6 + ThirdsSlack(c.in[1], c.in[2]);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(rgb[i], c.out[i], slack)
                << "channel " << i << " of " << c.in[0] << " " << c.in[1] << " " << c.in[2];
            EXPECT_GE(rgb[i], 0.0f);
            EXPECT_LE(rgb[i], 1.0f);
        }
    }
}

TEST(Color, PureRedBothWays) {
    float h = -1, s = -1, l = -1;
    ColorRgbToHsl(1, 0, 0, &h, &s, &l);
    EXPECT_EQ(h, 0.0f);
    EXPECT_EQ(s, 1.0f);
    EXPECT_EQ(l, 0.5f);
    float r = -1, g = -1, b = -1;
    ColorHslToRgb(h, s, l, &r, &g, &b);
    EXPECT_EQ(r, 1.0f);
    EXPECT_EQ(g, 0.0f);
    EXPECT_EQ(b, 0.0f);
}

TEST(Color, AverageRoundsUp) {
    const struct {
        unsigned count;
        uint8_t triples[9];
        uint8_t average[3];
    } cases[] = {
        {2, {1, 0, 255, 2, 255, 255}, {2, 128, 255}},
        {1, {7, 8, 9}, {7, 8, 9}},
        {3, {10, 0, 0, 11, 0, 0, 11, 0, 1}, {11, 0, 1}},
        {3, {0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0}},
    };
    for (auto& c : cases) {
        uint8_t out[3] = {};
        ColorAverageRgb(c.count, c.triples, out);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(out[i], c.average[i]) << "channel " << i;
    }
    uint8_t out[3];
    EXPECT_ASSERTS(ColorAverageRgb(0, cases[0].triples, out), "count >= 1");
}

}  // namespace
