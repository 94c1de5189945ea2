// Occluders: the chunk import, the ball tree and the gather around the eye.
#include "engine/map/occluders/occluders.h"

#include <algorithm>
#include <string>
#include <vector>

#include "engine/map/maptest_images.h"
#include "testsupport/vh_test.h"

namespace {

using maptest::Bytes;
using maptest::Put32;
using maptest::PutF32;

struct Quad {
    MathVec3 p[4];
};

// A unit square in the x-y plane centred on (x, y, z).
Quad At(float x, float y, float z = 0.0f) {
    return Quad{{{x - 1, y - 1, z}, {x + 1, y - 1, z}, {x + 1, y + 1, z}, {x - 1, y + 1, z}}};
}

void PutOccluder(Bytes* out, uint32_t id, const std::vector<MathVec3>& points) {
    out->push_back((uint8_t)points.size());
    Put32(out, id);
    for (const MathVec3& p : points) {
        PutF32(out, p.x);
        PutF32(out, p.y);
        PutF32(out, p.z);
    }
}

Bytes OccludersChunk(const std::vector<std::vector<MathVec3>>& occluders, bool end = true) {
    Bytes out;
    Put32(&out, 0x46554342);
    Put32(&out, 1);
    out.push_back(0);
    out.push_back((uint8_t)occluders.size());
    out.push_back(0);
    uint32_t id = 100;
    for (const auto& points : occluders)
        PutOccluder(&out, id++, points);
    if (end)
        out.push_back(0xFF);
    return out;
}

std::vector<MathVec3> Points(const Quad& q) {
    return std::vector<MathVec3>(q.p, q.p + 4);
}

Occluders* TestOccludersImport(const Bytes& chunk) {
    return OccludersImport((unsigned)chunk.size(), chunk.data());
}

// The x of the centres of the gathered quads, in order.
std::vector<float> Gathered(Occluders* set, const MathVec3& eye) {
    const MathVec3(*quads)[4] = nullptr;
    const uint32_t count = OccludersGather(set, eye, &quads);
    std::vector<float> xs;
    for (uint32_t i = 0; i < count; ++i)
        xs.push_back((quads[i][0].x + quads[i][1].x) / 2);
    return xs;
}

TEST(OccludersTest, ChunksThatLoadAndChunksThatFail) {
    Occluders* empty = TestOccludersImport(OccludersChunk({}));
    ASSERT_TRUE(empty);
    EXPECT_EQ(OccludersCount(empty), 0u);
    EXPECT_TRUE(Gathered(empty, {0, 0, 0}).empty());
    OccludersDestroy(empty);

    Occluders* two = TestOccludersImport(OccludersChunk({Points(At(0, 0)), Points(At(10, 0))}));
    ASSERT_TRUE(two);
    EXPECT_EQ(Gathered(two, {0, 0, 0}), (std::vector<float>{0, 10}));
    OccludersDestroy(two);

    struct Case {
        const char* name;
        Bytes chunk;
    } cases[] = {
        {"magic", [] { Bytes b = OccludersChunk({}); b[0] ^= 1; return b; }()},
        {"version", [] { Bytes b = OccludersChunk({}); b[4] = 2; return b; }()},
        {"tag 1", [] { Bytes b = OccludersChunk({}); b[8] = 1; return b; }()},
        {"no end", OccludersChunk({Points(At(0, 0))}, false)},
        {"end tag 254", [] { Bytes b = OccludersChunk({}); b.back() = 254; return b; }()},
        {"short points", [] { Bytes b = OccludersChunk({Points(At(0, 0))}, false); b.pop_back(); return b; }()},
        {"count past the records", [] { Bytes b = OccludersChunk({Points(At(0, 0))}); b[9] = 2; return b; }()},
        // The graphics layer reads four points per occluder.
        {"3 points", OccludersChunk({{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}})},
        {"5 points", OccludersChunk({{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 0}}})},
        {"0 points", OccludersChunk({{}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TestOccludersImport(c.chunk), nullptr);
    }
}

TEST(OccludersTest, TheQueryRadiusIsInclusive) {
    Occluders* set = OccludersCreate();
    OccludersAdd(set, At(20000.0f, 0).p, 1);
    OccludersAdd(set, At(-20000.5f, 0).p, 2);
    OccludersAdd(set, At(0, 20000.5f).p, 3);
    OccludersAdd(set, At(0, 0, -20000.0f).p, 4);
    EXPECT_EQ(Gathered(set, {0, 0, 0}), (std::vector<float>{20000.0f, 0.0f}));
    OccludersDestroy(set);
}

// The pivots sit at -10 and +10: an occluder at 0 is as far from both and
// goes to side 1; one at -1 goes to side 0.
TEST(OccludersTest, EqualPivotDistancesGoToSide1) {
    Occluders* set = OccludersCreate();
    OccludersAdd(set, At(-10, 0).p, 1);
    OccludersAdd(set, At(10, 0).p, 2);
    OccludersAdd(set, At(0, 0).p, 3);
    OccludersAdd(set, At(-1, 0).p, 4);
    OccludersAdd(set, At(0, 300).p, 5);
    EXPECT_EQ(OccludersTreePath(set, 0), "p0");
    EXPECT_EQ(OccludersTreePath(set, 1), "p1");
    EXPECT_EQ(OccludersTreePath(set, 2), "1p0");
    EXPECT_EQ(OccludersTreePath(set, 3), "0p0");
    EXPECT_EQ(OccludersTreePath(set, 4), "1p1");
    // Side 1's ball holds the occluder at 0: an eye that reaches it finds it.
    EXPECT_EQ(Gathered(set, {20000, 0, 0}), (std::vector<float>{10, 0}));
    OccludersDestroy(set);
}

TEST(OccludersTest, AnAdditionAfterAGatherRebuildsTheTree) {
    Occluders* set = OccludersCreate();
    OccludersAdd(set, At(0, 0).p, 1);
    EXPECT_EQ(Gathered(set, {0, 0, 0}), (std::vector<float>{0}));
    EXPECT_EQ(OccludersRebuildCount(set), 1u);
    EXPECT_EQ(Gathered(set, {0, 0, 0}), (std::vector<float>{0}));
    EXPECT_EQ(OccludersRebuildCount(set), 1u);
    EXPECT_EQ(OccludersAdd(set, At(5, 0).p, 2), 1u);
    EXPECT_EQ(Gathered(set, {0, 0, 0}), (std::vector<float>{0, 5}));
    EXPECT_EQ(OccludersRebuildCount(set), 2u);
    OccludersDestroy(set);
    OccludersDestroy(nullptr);
}

// Many occluders: the tree finds exactly those in reach (compared with a
// plain scan).
// Occluders at one spot, or in a sorted row, would make a chain as long as
// the set: below the depth limit a node keeps the rest in a list, so the
// tree stays shallow and still finds what a scan finds.
TEST(OccludersTest, CoLocatedAndRowedOccludersKeepTheTreeShallow) {
    const struct {
        const char* name;
        uint32_t count;
        float step;  // between centres along x
    } cases[] = {{"one spot", 65535, 0.0f}, {"a row", 20000, 3.0f}};
    for (const auto& c : cases) {
        Occluders* set = OccludersCreate();
        for (uint32_t i = 0; i < c.count; ++i)
            OccludersAdd(set, At(c.step * (float)i, 5.0f).p, i);
        // Every occluder lies within the query radius of this eye in the
        // row's first 6,000 units; at the spot, all of them.
        const MathVec3 eye{0.0f, 5.0f, 0.0f};
        const std::vector<float> found = Gathered(set, eye);
        uint32_t expect = 0;
        for (uint32_t i = 0; i < c.count; ++i)
            expect += c.step * (float)i <= 20000.0f;
        EXPECT_EQ(found.size(), expect) << c.name;
        for (uint32_t index : {c.count - 1, c.count / 2, 200u}) {
            const std::string path = OccludersTreePath(set, index);
            EXPECT_FALSE(path.empty()) << c.name << " " << index;
            EXPECT_LE(path.size(), 64u + 2) << c.name << " " << index;
        }
        OccludersDestroy(set);
    }
}

TEST(OccludersTest, TheTreeFindsWhatAScanFinds) {
    Occluders* set = OccludersCreate();
    std::vector<MathVec3> centres;
    uint32_t seed = 7;
    auto next = [&] {
        seed = seed * 1103515245u + 12345u;
        return (float)((seed >> 8) % 100000) - 50000.0f;
    };
    for (int i = 0; i < 300; ++i) {
        const MathVec3 c{next(), next(), next() / 10};
        centres.push_back(c);
        OccludersAdd(set, At(c.x, c.y, c.z).p, (uint32_t)i);
    }
    for (int e = 0; e < 20; ++e) {
        const MathVec3 eye{next(), next(), 0};
        std::vector<float> expect;
        for (const MathVec3& c : centres) {
            const float dx = c.x - eye.x, dy = c.y - eye.y, dz = c.z - eye.z;
            if (dx * dx + dy * dy + dz * dz <= 20000.0f * 20000.0f)
                expect.push_back(c.x);
        }
        std::vector<float> found = Gathered(set, eye);
        std::sort(found.begin(), found.end());
        std::sort(expect.begin(), expect.end());
        EXPECT_EQ(found, expect) << e;
    }
    OccludersDestroy(set);
}

}  // namespace
