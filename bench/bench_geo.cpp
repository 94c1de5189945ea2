// Geosets and the combiner: ray casts through a 10,000-triangle geoset
// (triangles per second, and a whole-mesh rejection) beside a plain loop that
// runs the same ray-triangle test over every triangle of the same mesh, and
// one combiner update of a model of 60 world transforms.
#include <cmath>
#include <cstdint>
#include <vector>

#include "bench/bench.h"
#include "engine/gr/grcombiner_int.h"
#include "engine/gr/grgeo_int.h"
#include "engine/gr/grtrans.h"

namespace {

constexpr uint32_t COLUMNS = 100;  // quads across
constexpr uint32_t ROWS = 50;      // quads down: 10,000 triangles
constexpr uint32_t TRIANGLES = 2 * COLUMNS * ROWS;
constexpr uint32_t RAYS = 64;

// A wavy sheet in the plane z = 20 facing a viewer at the origin.
void BuildSheet(std::vector<MathVec3>* points, std::vector<uint16_t>* indices) {
    for (uint32_t y = 0; y <= ROWS; ++y)
        for (uint32_t x = 0; x <= COLUMNS; ++x)
            points->push_back({(float)x - COLUMNS / 2.0f, (float)y - ROWS / 2.0f,
                               20 + 0.5f * std::sin(0.3f * x) * std::cos(0.2f * y)});
    for (uint32_t y = 0; y < ROWS; ++y)
        for (uint32_t x = 0; x < COLUMNS; ++x) {
            const uint16_t a = (uint16_t)(y * (COLUMNS + 1) + x), b = (uint16_t)(a + 1);
            const uint16_t c = (uint16_t)(a + COLUMNS + 1), d = (uint16_t)(c + 1);
            indices->insert(indices->end(), {a, c, b, b, c, d});
        }
}

MathVec3 Cross(const MathVec3& a, const MathVec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// The comparison: every vertex into the ray's frame, then the facing check
// and the ray-triangle test (edges, then the plane's depth clamped to the
// corners) on every triangle, with no outcode rejection.
float PlainLoop(const std::vector<MathVec3>& points, const std::vector<uint16_t>& indices,
                const MathVec3& origin, const MathVec3& direction, std::vector<MathVec3>* frame) {
    const MathVec3 side = std::fabs(direction.y) > std::fabs(direction.x) ? MathVec3{1, 0, 0}
                                                                          : MathVec3{0, 1, 0};
    MathVec3 x, y;
    MathNormalize3To(&x, Cross(side, direction));
    MathNormalize3To(&y, Cross(direction, x));
    for (size_t i = 0; i < points.size(); ++i) {
        const MathVec3 p{points[i].x - origin.x, points[i].y - origin.y, points[i].z - origin.z};
        (*frame)[i] = {x.x * p.x + x.y * p.y + x.z * p.z, y.x * p.x + y.y * p.y + y.z * p.z,
                       direction.x * p.x + direction.y * p.y + direction.z * p.z};
    }
    float dist = INFINITY;
    for (size_t t = 0; t + 3 <= indices.size(); t += 3) {
        const MathVec3& p0 = (*frame)[indices[t]];
        const MathVec3& p1 = (*frame)[indices[t + 1]];
        const MathVec3& p2 = (*frame)[indices[t + 2]];
        if ((p0.y - p1.y) * (p2.x - p1.x) - (p2.y - p1.y) * (p0.x - p1.x) > 0)
            continue;
        auto outside = [](const MathVec3& a, const MathVec3& b) {
            return (b.x - a.x) * (0 - a.y) - (b.y - a.y) * (0 - a.x) > 0;
        };
        if (outside(p0, p1) || outside(p1, p2) || outside(p2, p0))
            continue;
        const MathVec3 e1{p2.x - p1.x, p2.y - p1.y, p2.z - p1.z};
        const MathVec3 e0{p0.x - p1.x, p0.y - p1.y, p0.z - p1.z};
        const MathVec3 n = Cross(e1, e0);
        float z = n.z != 0 ? (n.x * p0.x + n.y * p0.y + n.z * p0.z) / n.z : p0.z;
        const float low = std::fmin(p0.z, std::fmin(p1.z, p2.z));
        const float high = std::fmax(p0.z, std::fmax(p1.z, p2.z));
        z = std::fmin(std::fmax(z, low), high);
        if (z < dist)
            dist = z;
    }
    return dist;
}

void BenchCasts() {
    std::vector<MathVec3> points;
    std::vector<uint16_t> indices;
    BuildSheet(&points, &indices);
    HGrGeoset geoset = GrGeosetCreate((uint32_t)points.size(), GR_FVF_POSITION, points.data(),
                                      (uint32_t)indices.size(), indices.data(), 0);
    GrTransformSetIdentity(GR_TRANSFORM_MODEL);

    // Rays from the origin towards points spread over the sheet.
    std::vector<MathVec3> directions;
    for (uint32_t i = 0; i < RAYS; ++i) {
        MathVec3 d{(float)(i % 8) * 10 - 35, (float)(i / 8) * 5 - 17, 20};
        MathNormalize3Self(&d);
        directions.push_back(d);
    }
    const MathVec3 origin{0, 0, 0};
    uint32_t tested = 0;
    std::vector<float> ours(RAYS), theirs(RAYS);
    std::vector<MathVec3> frame(points.size());
    // Both must find the same nearest hit of every ray (to rounding).
    BenchCompare(
        "ray casts, 10,000 triangles", "plain loop of the ray test, same triangles",
        BenchRate("k casts/s", RAYS / 1e3),
        [&] {
            tested = 0;
            for (uint32_t i = 0; i < RAYS; ++i) {
                float dist = INFINITY;
                GrGeosetIntersect(geoset, origin, directions[i], 0, &dist);
                tested += IGrGeosetGetTrianglesTested();
                ours[i] = dist;
            }
        },
        [&] {
            for (uint32_t i = 0; i < RAYS; ++i)
                theirs[i] = PlainLoop(points, indices, origin, directions[i], &frame);
        },
        [&] {
            uint32_t hits = 0;
            for (uint32_t i = 0; i < RAYS; ++i) {
                if (std::isinf(ours[i]) != std::isinf(theirs[i]) ||
                    (!std::isinf(ours[i]) && std::fabs(ours[i] - theirs[i]) > 1e-3f * std::fabs(theirs[i])))
                    return false;
                hits += !std::isinf(ours[i]);
            }
            return hits > 0;
        });
    BenchReport("triangles past the outcodes per cast", (double)tested / RAYS, "triangles");

    const MathVec3 away{0, 0, -1};
    float behind = 0;
    const double rejected = BenchTime([&] {
        behind = INFINITY;
        GrGeosetIntersect(geoset, origin, away, 0, &behind);
    });
    BenchReport("whole-mesh rejection (mesh behind)", rejected * 1e6, "us/cast", std::isinf(behind));
    HandleClose(geoset);
}

// A model of 60 world transforms over 80 vertex groups: 40 rigid groups, 30
// blends of two and 10 of four.
void BenchCombiner() {
    constexpr uint32_t WORLDS = 60;
    struct Vertex {
        float x, y, z;
        uint32_t group;
    };
    std::vector<Vertex> vertices;
    std::vector<uint32_t> counts, list;
    uint32_t group = 0;
    for (uint32_t i = 0; i < 40; ++i, ++group) {
        counts.push_back(1);
        list.push_back(i % WORLDS);
    }
    for (uint32_t i = 0; i < 30; ++i, ++group) {
        counts.push_back(2);
        list.insert(list.end(), {(2 * i) % WORLDS, (2 * i + 1) % WORLDS});
    }
    for (uint32_t i = 0; i < 10; ++i, ++group) {
        counts.push_back(4);
        list.insert(list.end(), {(6 * i) % WORLDS, (6 * i + 1) % WORLDS, (6 * i + 2) % WORLDS,
                                 (6 * i + 3) % WORLDS});
    }
    for (uint32_t g = 0; g < group; ++g)
        for (uint32_t v = 0; v < 4; ++v)
            vertices.push_back({(float)g, (float)v, 0, g});
    const uint16_t indices[3] = {0, 1, 2};
    HGrGeoset geoset = GrGeosetCreateGrouped((uint32_t)vertices.size(), GR_FVF_POSITION | GR_FVF_GROUP,
                                             vertices.data(), 3, indices, group, counts.data(),
                                             (uint32_t)list.size(), list.data(), 0);
    GrCombinerSubmodel submodel{IGrGeosetFromHandle(geoset), nullptr, {}};
    GrCombiner combiner;
    IGrCombinerBuild(&combiner, 1, &submodel);

    float angle = 0;
    const MathVec3 axis{0, 0, 1};
    const double update = BenchTime([&] {
        angle += 0.01f;
        for (uint32_t t = 0; t < WORLDS; ++t) {
            GrTransformSetIdentity(GR_TRANSFORM_MODEL);
            GrTransformRotate(GR_TRANSFORM_MODEL, angle + (float)t, &axis);
            IGrCombinerSetWorld(&combiner, t, 1);
        }
        IGrCombinerUpdate(&combiner, 1, &submodel, 1);
    });
    // The slot of each rigid group's world transform holds the rotation set
    // last: angle + t about z (the blended groups' slots hold blends).
    bool rotations = true;
    for (uint32_t t = 0; t < 40; ++t) {
        const GrMatrix& m = combiner.m_combined[combiner.m_worldToCombined[t]];
        const float c = std::cos(angle + (float)t), s = std::sin(angle + (float)t);
        rotations &= std::fabs(m.m[0][0] - c) < 1e-4f && std::fabs(m.m[1][1] - c) < 1e-4f &&
                     std::fabs(std::fabs(m.m[0][1]) - std::fabs(s)) < 1e-4f && std::fabs(m.m[2][2] - 1) < 1e-4f &&
                     std::fabs(m.m[0][3]) < 1e-4f;
    }
    BenchReport("60 transforms set and combined, 80 groups", update * 1e6, "us/update", rotations);
    GrTransformSetIdentity(GR_TRANSFORM_MODEL);
    HandleClose(geoset);
}

}  // namespace

BENCH(geo) {
    BenchCasts();
    BenchCombiner();
}
