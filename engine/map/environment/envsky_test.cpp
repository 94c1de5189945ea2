// The cloud layer's and the sky's arithmetic: record selection, deck
// opacity and terrain alpha, haze, scrolling, outer dome scale, sun quad
// and the two geometries.
#include <cmath>

#include "engine/map/environment/envsky.h"
#include "testsupport/logcapture.h"
#include "testsupport/vh_test.h"

namespace {

// Pins down the cloud and sky arithmetic with inputs small enough to work out by hand. No test
// builds a device or a Sky: results come back as return values, through output pointers or in the
// list passed in. The tests share no state, and where a table of cases runs through one loop, a
// new case needs just a new row.
TEST(EnvSkyTest, SelectionKeepsTheTwoHeaviest) {
    struct Case {
        const char* name;
        std::vector<EnvWeight> adds;
        std::vector<EnvWeight> kept;
        // With two records kept, the key is the first shifted left by 8 and or-ed with the second:
        // 2 and 4 give 0x0204. A -1 fills the upper bits, so -1 then 3 gives 0xFFFFFF03.
        uint32_t key;
    } cases[] = {
        {"three regions, no global share", {{4, 0.3f}, {2, 0.5f}, {7, 0.2f}}, {{2, 0.625f}, {4, 0.375f}}, 0x0204},
        {"no regions", {{-1, 1.0f}}, {{-1, 1.0f}}, 0xFFFFFFFFu},
        {"3 then the global record", {{3, 0.6f}, {-1, 0.4f}}, {{3, 0.6f}, {-1, 0.4f}}, 0xFFFFFFFFu},
        {"the global record then 3", {{-1, 0.6f}, {3, 0.4f}}, {{-1, 0.6f}, {3, 0.4f}}, 0xFFFFFF03u},
        {"weights of one key add up", {{5, 0.25f}, {5, 0.25f}, {-1, 0.4f}}, {{5, 0.5f}, {-1, 0.4f}}, 0x5FFu | 0xFFFFFF00u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<EnvWeight> list;
        for (const EnvWeight& add : c.adds)
            EnvWeightAdd(&list, add.key, add.weight);
        // Selecting also reorders and trims the list in place. Dropping 0.2 from 0.5, 0.3 and 0.2
        // leaves a sum of 0.8, hence 0.625 and 0.375; with nothing dropped, 0.5 and 0.4 stay as
        // they are.
        EXPECT_EQ(EnvWeightSelect(&list), c.key);
        ASSERT_EQ(list.size(), c.kept.size());
        for (size_t i = 0; i < list.size(); ++i) {
            EXPECT_EQ(list[i].key, c.kept[i].key);
            EXPECT_FLOAT_EQ(list[i].weight, c.kept[i].weight);
        }
    }
    // Three of equal weight: any two stay, at 0.5 each.
    std::vector<EnvWeight> equal{{1, 1.0f / 3}, {2, 1.0f / 3}, {3, 1.0f / 3}};
    // The key is ignored because the tie leaves open which two records stay.
    EnvWeightSelect(&equal);
    ASSERT_EQ(equal.size(), 2u);
    EXPECT_FLOAT_EQ(equal[0].weight, 0.5f);
    EXPECT_FLOAT_EQ(equal[1].weight, 0.5f);
    std::vector<EnvWeight> halves{{1, 1.0f}, {2, 3.0f}};
    EnvWeightNormalize(&halves, 4.0f);
    EXPECT_FLOAT_EQ(halves[0].weight, 0.25f);
    EXPECT_FLOAT_EQ(halves[1].weight, 0.75f);
}

// The camera's z is down positive, so -750 is a height of 750. Alpha grows with the distance to
// the deck and is full at 1000; the product is cut, not rounded, so 63.75 becomes 63.
TEST(EnvSkyTest, CloudDeckAlphaFollowsTheCameraDistance) {
    struct Case {
        float cameraZ, altitude, opacity, weight;
        uint32_t alpha;
    } cases[] = {
        {-750, 1000, 1, 1, 63},     // 250 from the deck: 0.25 x 255
        {-1250, 1000, 1, 1, 63},    // 250 above it
        {-1000, 1000, 1, 1, 0},     // in the deck: not drawn
        {0, 1000, 1, 1, 255},       // far: full
        {0, 1000, 0.5f, 0.5f, 63},  // opacity and weight scale it
    };
    for (const Case& c : cases)
        EXPECT_EQ(CloudDeckAlpha(c.cameraZ, c.altitude, c.opacity, c.weight), c.alpha) << c.cameraZ << " " << c.opacity;
}

TEST(EnvSkyTest, CloudAlphaTexturesFadeWhereTheTerrainRises) {
    // Height values are z (down positive): a vertex 100 below altitude 1000
    // stands at 900 above the ground, g = 900.
    struct Case {
        float height;
        uint32_t alpha;
    } cases[] = {{-900, 127}, {-800, 255}, {-500, 255}, {-1000, 0}, {-1200, 0}, {-850, 191}};
    // The figures fit a ramp 200 units deep below the altitude: 100 / 200 x 255 = 127.5 gives 127,
    // and 150 / 200 gives 191. Terrain 500 below is held at 255, terrain at or above the altitude
    // at 0.
    for (const Case& c : cases) {
        uint32_t w, h;
        std::vector<uint32_t> texels;
        CloudAlphaTexels(9, 5, [&](uint32_t, uint32_t) { return c.height; }, 1000.0f, 0.1f, &w, &h, &texels);
        EXPECT_EQ(w, 8u);  // 9 -> 16 -> 8
        EXPECT_EQ(h, 4u);  // 5 -> 8 -> 4
        ASSERT_EQ(texels.size(), 32u);
        EXPECT_EQ(texels[0] >> 24, c.alpha) << c.height;
        EXPECT_EQ(texels[31] & 0xFFFFFFu, 0xFFFFFFu);
    }
    // Texel (i, j) samples vertex (i W / w, j H / h).
    uint32_t w, h;
    std::vector<uint32_t> texels;
    std::vector<std::pair<uint32_t, uint32_t>> seen;
    CloudAlphaTexels(9, 5, [&](uint32_t x, uint32_t y) { seen.push_back({x, y}); return 0.0f; }, 1000, 0.1f, &w, &h,
                     &texels);
    ASSERT_EQ(seen.size(), 32u);
    // Sample positions are cut to whole vertices, row by row: 7 x 9 / 8 = 7.875 reads column 7,
    // and 3 x 5 / 4 = 3.75 reads row 3.
    EXPECT_EQ(seen[1], (std::pair<uint32_t, uint32_t>{1, 0}));
    EXPECT_EQ(seen[7], (std::pair<uint32_t, uint32_t>{7, 0}));
    EXPECT_EQ(seen[31], (std::pair<uint32_t, uint32_t>{7, 3}));
}

TEST(EnvSkyTest, FiveAltitudesAtMost) {
    CloudAlphaSlots slots;
    bool added;
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(CloudAlphaSlot(&slots, 100.0f * float(i + 1), &added), i);
        EXPECT_TRUE(added);
    }
    // A known altitude returns its old slot: 300 was the third one added, so index 2.
    EXPECT_EQ(CloudAlphaSlot(&slots, 300.0f, &added), 2);
    EXPECT_FALSE(added);
    vhtest::LogCapture log;
    EXPECT_EQ(CloudAlphaSlot(&slots, 600.0f, &added), -1);
    EXPECT_FALSE(added);
    EXPECT_EQ(log.Count(1, L"Maps can have a maximum of 5 cloud alpha textures."), 1u);
}

TEST(EnvSkyTest, SkyValues) {
    EXPECT_EQ(SkyHazeScale(0), 100000000.0f);
    EXPECT_FLOAT_EQ(SkyHazeScale(100), 0.0001f);
    float angle = 0;
    for (int i = 0; i < 10; ++i)
        angle = SkyScrollAdvance(angle, 1.0f, 0.5f);
    // Ten steps of 1.0 x 0.5 / 32 = 0.015625 each.
    EXPECT_FLOAT_EQ(angle, 0.15625f);
    EXPECT_NEAR(SkyScrollFraction(angle), 0.0248680f, 5e-8f);
    EXPECT_NEAR(SkyScrollFraction(-angle), -0.0248680f, 5e-8f);  // keeps the sign
    EXPECT_NEAR(SkyScrollFraction(7.0f), std::fmod(7.0f / 6.2831855f, 1.0f), 1e-7f);
    EXPECT_FLOAT_EQ(SkyOuterScale(1.0f), 0.975f);
    EXPECT_FLOAT_EQ(SkyOuterScale(0.0f), 0.5f);
    EXPECT_FLOAT_EQ(SkyOuterScale(0.5f), 0.75f);
}

TEST(EnvSkyTest, SunQuadIsCentredOppositeTheLight) {
    MathVec3 c[4];
    SkySunQuad({0, 0.6f, 0.8f}, 33941.0f, 0.1f, c);
    auto dist = [](const MathVec3& a, const MathVec3& b) {
        return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
    };
    // Edges 0-1, 0-2 and 1-3 are sides, so 0 and 3 are opposite corners and their midpoint is the
    // centre.
    EXPECT_NEAR(dist(c[0], c[1]), 5000.0f, 0.5f);
    EXPECT_NEAR(dist(c[0], c[2]), 5000.0f, 0.5f);
    EXPECT_NEAR(dist(c[1], c[3]), 5000.0f, 0.5f);
    const MathVec3 centre{(c[0].x + c[3].x) / 2, (c[0].y + c[3].y) / 2, (c[0].z + c[3].z) / 2};
    EXPECT_NEAR(centre.x, 0.0f, 0.1f);
    EXPECT_NEAR(centre.y, -0.6f * 33941.0f, 0.5f);
    EXPECT_NEAR(centre.z, -0.8f * 33941.0f, 0.5f);
}

TEST(EnvSkyTest, DiscAndDomeGeometry) {
    std::vector<EnvSkyVertex> v;
    std::vector<uint16_t> idx;
    CloudDiscGeometry(&v, &idx);
    // One centre and 7 rings of 24 make 169. A fan of 24 triangles and 6 bands of 23 quads make 72
    // + 828 = 900 indices.
    ASSERT_EQ(v.size(), 169u);
    ASSERT_EQ(idx.size(), 900u);
    EXPECT_EQ(v[0].argb, 0xFFFFFFFFu);
    EXPECT_EQ(v[1].argb, 0xFFFFFFFFu);                         // ring 0: l = 0
    EXPECT_EQ(v[1 + 24 * 3].argb >> 24, uint32_t(255 * 0.75f));  // l = 0.5
    EXPECT_EQ(v[1 + 24 * 6].argb >> 24, 0u);                    // the rim
    EXPECT_NEAR(v[1 + 24 * 6].x, 28072.0f, 0.01f);
    EXPECT_NEAR(v[1 + 24 * 6].u, 0.5f, 1e-6f);
    EXPECT_EQ((std::vector<uint16_t>(idx.begin() + 69, idx.begin() + 78)),
              (std::vector<uint16_t>{0, 24, 1, 1, 26, 2, 1, 25, 26}));

    SkyDomeGeometry(1000.0f, &v, &idx);
    ASSERT_EQ(v.size(), 264u);
    // Ten bands of 23 quads between 11 rows of 24: no quad joins the last column to the first,
    // where u is 0 and 1.
    ASSERT_EQ(idx.size(), 1380u);
    EXPECT_EQ(v[0].argb, 0xFF010101u);        // v = 1: grey at least 1
    EXPECT_EQ(v[24 * 5].argb, 0xFF8F8F8Fu);   // v = 0.25: 255 x 0.5625 = 143
    EXPECT_FLOAT_EQ(v[24 * 5].z, -1000.0f);
    EXPECT_FLOAT_EQ(v[24 * 4].z, -250.0f);
    EXPECT_FLOAT_EQ(v[24 * 6].x, 500.0f);
    EXPECT_FLOAT_EQ(v[23].u, 0.0f);
    EXPECT_FLOAT_EQ(v[0].u, 1.0f);
    for (uint16_t i : idx)
        EXPECT_LT(i, 264u);
}

}  // namespace
