// Model effects and cloth: one update and output of 10,000 cloud particles
// (particles per second) beside a plain loop doing the same integration and
// writing the same camera-facing quads, and one cloth step of 1,000
// particles with 4 constraint passes beside a plain loop doing the same
// integration, constraints (with exact divisions) and normals.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "bench/bench.h"
#include "engine/gr/grcloth_int.h"
#include "engine/gr/grcloud_int.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"

namespace {

constexpr uint32_t PARTICLES = 10000;
constexpr float DT = 1.0f / 60;

// PlainCloud walks each of the three vectors as consecutive floats through the address of its x,
// so x, y and z must stay adjacent and in that order.
struct PlainParticle {
    MathVec3 position, velocity, acceleration;
    float age;
};

// The plain side: the same integration with drag, the box, and a quad of
// four corners turned to the view per particle.
void PlainCloud(std::vector<PlainParticle>* particles, GrEffectVertex* out, const GrMatrix& view,
                float drag, float size) {
    // The box starts from the first particle's position before the step, so the vector must not be
    // empty and that old position stays inside the box.
    MathVec3 lo = (*particles)[0].position, hi = lo;
    for (PlainParticle& p : *particles) {
        p.age += DT;
        float* pos = &p.position.x;
        float* vel = &p.velocity.x;
        const float* acc = &p.acceleration.x;
        for (int axis = 0; axis < 3; ++axis) {
            // The position advances by the mean of the old and new velocity, so it must be updated
            // before vel is. With acceleration -9.8, drag 0.5 and velocity 4, dv is -11.8 / 60 =
            // -0.1967; the position gains (4 - 0.0983) / 60 = 0.0650 and the velocity becomes
            // 3.8033.
            const float dv = (acc[axis] - drag * vel[axis]) * DT;
            pos[axis] += (vel[axis] + dv / 2) * DT;
            vel[axis] += dv;
        }
        lo = {std::fmin(lo.x, p.position.x), std::fmin(lo.y, p.position.y), std::fmin(lo.z, p.position.z)};
        hi = {std::fmax(hi.x, p.position.x), std::fmax(hi.y, p.position.y), std::fmax(hi.z, p.position.z)};
    }
    // Nothing else reads the box, so BenchKeep is its only consumer.
    BenchKeep(lo);
    BenchKeep(hi);
    const float h = 0.5f * size;
    // The corners run (-h, h), (h, h), (h, -h), (-h, -h) and pair by index with uv, whose second
    // coordinate grows as cy falls. Reordering one array without the other would twist the
    // texture.
    const float cx[4] = {-h, h, h, -h}, cy[4] = {h, h, -h, -h};
    const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (const PlainParticle& p : *particles)
        for (int j = 0; j < 4; ++j) {
            // A corner's offset is cx times the first row of the view plus cy times the second;
            // the quad is flat, so the third row has no part. An identity view gives (cx, cy, 0).
            const float x = view.m[0][0] * cx[j] + view.m[1][0] * cy[j];
            const float y = view.m[0][1] * cx[j] + view.m[1][1] * cy[j];
            const float z = view.m[0][2] * cx[j] + view.m[1][2] * cy[j];
            *out++ = {p.position.x + x, p.position.y + y, p.position.z + z, 0xFFFFFFFF, uv[j][0],
                      uv[j][1]};
        }
}

// Gives both sides the same 10,000 particles, steps each once for the position check, and only
// then times them, each going on from its own state.
void BenchCloud() {
    const MathVec3 force{0, 0, 0}, gravity{0, -9.8f, 0};
    HGrCloud handle = GrCloudCreate(0, 1, force, gravity, 0.5f, {1e6f, 1e6f}, 0, nullptr,
                                    GR_CLOUD_QUAD_GEOMETRY);
    CIGrCloud* cloud = IGrCloudFromHandle(handle);
    std::vector<PlainParticle> plain(PARTICLES);
    for (uint32_t i = 0; i < PARTICLES; ++i) {
        GrCloudParticle p{};
        // The particles start on a 100 x 100 grid spaced 0.1 apart, with z cycling from 0 to 6.
        // Particle 1234 starts at x = 34 * 0.1 = 3.4, y = 12 * 0.1 = 1.2 and z = 2.
        p.position = {(float)(i % 100) * 0.1f, (float)(i / 100) * 0.1f, (float)(i % 7)};
        p.velocity = {std::sin((float)i), 3 + std::cos((float)i), 0.5f};
        p.acceleration = gravity;
        p.inverseMass = 1;
        p.lifetime = 1e6f;
        cloud->m_particleArray.Add(p);
        plain[i] = {p.position, p.velocity, p.acceleration, 0};
    }
    GrMatrix identity, view;
    GrMatrixSetIdentity(&identity);
    GrMatrixSetIdentity(&view);
    // The current model transform serves as scratch space for building the rotated view. The
    // result is copied out by value before the transform is set back to identity, so the rotation
    // does not stay behind for later drawing.
    GrTransformSetIdentity(GR_TRANSFORM_MODEL);
    const MathVec3 axis{0, 1, 0};
    GrTransformRotate(GR_TRANSFORM_MODEL, 0.5f, &axis);
    view = *GrTransformGetCurrent(GR_TRANSFORM_MODEL);
    GrTransformSetIdentity(GR_TRANSFORM_MODEL);
    // Each quad takes four vertices and six indices. The plain loop writes vertices only, so there
    // is one index buffer.
    std::vector<GrEffectVertex> ours(4 * PARTICLES), theirs(4 * PARTICLES);
    std::vector<uint16_t> indices(6 * PARTICLES);

    auto runOurs = [&] {
        const uint32_t none = 0;
        GrCloudUpdate(handle, DT, nullptr, 0, &none);
        uint32_t transformed;
        cloud->OutputVertices(4 * PARTICLES, ours.data(), 0x109, 6 * PARTICLES, indices.data(),
                              &identity, &view, &transformed, 0);
        BenchKeep(ours[0]);
    };
    auto runPlain = [&] {
        PlainCloud(&plain, theirs.data(), view, 0.5f, 1);
        BenchKeep(theirs[0]);
    };
    // Same state, one step each: the same particle positions (the quads
    // differ by the table square root of the transform's scale).
    runOurs();
    runPlain();
    // The comparison is exact, which holds only while both sides do the same float operations. It
    // is made here, after one step each, because the timed runs may advance the two sides by
    // different numbers of steps; the check passed below just returns this stored result.
    bool same = true;
    for (uint32_t i = 0; i < PARTICLES; ++i) {
        const MathVec3& a = cloud->m_particleArray[i].position;
        const MathVec3& b = plain[i].position;
        same = same && a.x == b.x && a.y == b.y && a.z == b.z;
    }
    BenchCompare("cloud update and output, 10,000 quads", "plain loop",
                 BenchRate("particles/s", PARTICLES), runOurs, runPlain, [&] { return same; });
    HandleClose(handle);
}

// A 40 x 25 banner (1,000 particles) hanging from its top row.
constexpr uint32_t COLS = 40, ROWS = 25, ITERATIONS = 4;

struct Constraint {
    uint16_t a, b;
    float rest;
};

void PlainClothStep(std::vector<MathVec3>* cur, std::vector<MathVec3>* prev,
                    const std::vector<Constraint>& constraints, const std::vector<MathVec3>& locked,
                    const std::vector<uint16_t>& indices, std::vector<MathVec3>* normals,
                    const MathVec3& accel) {
    // The plain step is fixed at 1/30 s. An acceleration of -9.8 moves a particle at rest by -9.8
    // / 900 = -0.0109 in its first step.
    const float dt2 = (1.0f / 30) * (1.0f / 30);
    for (size_t i = 0; i < cur->size(); ++i) {
        // No velocity is stored: it is implied by c - p. The new position goes over the older one,
        // which is not needed again.
        const MathVec3 c = (*cur)[i], p = (*prev)[i];
        (*prev)[i] = {2 * c.x - p.x + accel.x * dt2, 2 * c.y - p.y + accel.y * dt2,
                      2 * c.z - p.z + accel.z * dt2};
    }
    // After the swap cur holds the new positions and prev the ones before the step. The data
    // pointer must be taken after it, since the swap exchanges the buffers.
    cur->swap(*prev);
    MathVec3* x = cur->data();
    for (uint32_t it = 0; it < ITERATIONS; ++it) {
        for (const Constraint& c : constraints) {
            const MathVec3 d{x[c.b].x - x[c.a].x, x[c.b].y - x[c.a].y, x[c.b].z - x[c.a].z};
            // f / (2 * rest) estimates the distance without a square root, and k turns half the
            // excess over rest into a factor on d. For rest 0.1 and distance 0.12, f is 0.0244 and
            // the estimate 0.122; g would be 8.2 and is capped at 1, so k is 0.011 and each end
            // moves 0.00132 inwards. A distance below rest makes k negative and pushes the ends
            // apart. The rest length must not be zero.
            const float f = c.rest * c.rest + d.x * d.x + d.y * d.y + d.z * d.z;
            const float g = std::fmin(1.0f, 2 * c.rest / f);
            const float k = g * (f / (2 * c.rest) - c.rest) * 0.5f;
            // Positions change in place, so later constraints in the same pass see the moved ends
            // and the order of the list affects the result.
            x[c.a] = {x[c.a].x + d.x * k, x[c.a].y + d.y * k, x[c.a].z + d.z * k};
            x[c.b] = {x[c.b].x - d.x * k, x[c.b].y - d.y * k, x[c.b].z - d.z * k};
        }
        // The constraints move locked particles like any others; this puts them back after each
        // pass, so the next one pulls against a fixed row. Locked particles must be the first ones
        // in the array.
        std::memcpy(x, locked.data(), locked.size() * sizeof(MathVec3));
    }
    std::memset(normals->data(), 0, normals->size() * sizeof(MathVec3));
    for (size_t t = 0; t + 3 <= indices.size(); t += 3) {
        const MathVec3 &p0 = x[indices[t]], &p1 = x[indices[t + 1]], &p2 = x[indices[t + 2]];
        const MathVec3 e1{p1.x - p0.x, p1.y - p0.y, p1.z - p0.z};
        const MathVec3 e2{p2.x - p0.x, p2.y - p0.y, p2.z - p0.z};
        // The cross product is left unnormalized: its length is twice the triangle's area, so
        // larger triangles weigh more in the sum at each corner.
        const MathVec3 n{e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z,
                         e1.x * e2.y - e1.y * e2.x};
        for (int k = 0; k < 3; ++k) {
            MathVec3& m = (*normals)[indices[t + k]];
            m = {m.x + n.x, m.y + n.y, m.z + n.z};
        }
    }
}

void BenchCloth() {
    std::vector<float> data;
    std::vector<uint16_t> indices;
    std::vector<uint16_t> pairs;
    std::vector<float> rests;
    std::vector<Constraint> constraints;
    for (uint32_t row = 0; row < ROWS; ++row)
        for (uint32_t col = 0; col < COLS; ++col) {
            // Five floats a particle: position, then texture coordinates; makePair reads the
            // positions back with the same stride. Row 2, column 3 is particle 83, at (0.3, -0.2,
            // 0) with coordinates (0.075, 0.08).
            const float v[5] = {(float)col * 0.1f, -(float)row * 0.1f, 0, (float)col / COLS,
                                (float)row / ROWS};
            data.insert(data.end(), v, v + 5);
            const uint16_t a = (uint16_t)(row * COLS + col);
            // Records each constraint for both sides at once, so the cloth and the plain loop get
            // the same list in the same order.
            auto add = [&](uint16_t b, float rest) {
                pairs.insert(pairs.end(), {a, b});
                rests.push_back(rest);
                constraints.push_back({a, b, rest});
            };
            if (col + 1 < COLS)
                add((uint16_t)(a + 1), 0.1f);
            if (row + 1 < ROWS)
                add((uint16_t)(a + COLS), 0.1f);
            if (col + 1 < COLS && row + 1 < ROWS) {
                // Each cell gets one diagonal, 0.1 times the square root of two long. With the 975
                // links across and 960 down, the 936 diagonals make 2,871 constraints.
                add((uint16_t)(a + COLS + 1), 0.14142136f);
                // Both triangles of a cell wind the same way, so in the flat banner their normals
                // point along +z and add up instead of cancelling.
                const uint16_t tri[6] = {a, (uint16_t)(a + COLS), (uint16_t)(a + 1), (uint16_t)(a + 1),
                                         (uint16_t)(a + COLS), (uint16_t)(a + COLS + 1)};
                indices.insert(indices.end(), tri, tri + 6);
            }
        }
    const uint32_t count = COLS * ROWS;
    std::vector<uint32_t> groups(COLS, 0);
    const GrColor white{0xFFFFFFFF};
    HGrMaterial material = GrBuildMaterialColor(&white, 0, 0);
    GrTransformSetIdentity(GR_TRANSFORM_MODEL);
    const MathVec3 accel{0.3f, -9.8f, 0.1f};

    // A cloth hanging from its top row and the plain loop's copy of it, both
    // at rest where they start.
    struct ClothPair {
        // The struct has no destructor and a copy shares the handles, so each pair made must go
        // through freePair exactly once.
        HGrCloth cloth;
        HGrModel model;
        std::vector<MathVec3> cur, prev, normals, locked;
    };
    auto makePair = [&] {
        ClothPair pair;
        pair.cloth = GrClothCreate(1, count, data.data(), (uint32_t)indices.size(), indices.data(), COLS,
                                   groups.data(), 1, nullptr, 1, nullptr, GR_CLOTH_NORMALIZE);
        // The flat list is viewed as rows of two indices, so it must hold exactly two entries for
        // each rest length.
        GrClothSetConstraints(pair.cloth, 0, (uint32_t)rests.size(),
                              reinterpret_cast<const uint16_t(*)[2]>(pairs.data()), rests.data());
        const HGrGeoset geometry = (HGrGeoset)pair.cloth;
        pair.model = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
        GrModelSetTransform(pair.model, 0);
        pair.cur.resize(count), pair.prev.resize(count), pair.normals.resize(count), pair.locked.resize(COLS);
        for (uint32_t i = 0; i < count; ++i)
            pair.cur[i] = pair.prev[i] = {data[5 * i], data[5 * i + 1], data[5 * i + 2]};
        for (uint32_t i = 0; i < COLS; ++i)
            pair.locked[i] = pair.cur[i];
        return pair;
    };
    auto stepOurs = [&](ClothPair& pair) {
        // 0.04 s: a step on every call.
        GrClothUpdate(pair.cloth, 0.04f, ITERATIONS, pair.model, 0, accel, 1);
    };
    auto stepPlain = [&](ClothPair& pair) {
        PlainClothStep(&pair.cur, &pair.prev, constraints, pair.locked, indices, &pair.normals, accel);
        BenchKeep(pair.normals[0]);
    };
    auto freePair = [](ClothPair& pair) {
        HandleClose(pair.model);
        HandleClose(pair.cloth);
    };

    // The timed pair steps as often as each side's timing asks; the check
    // steps a fresh pair the same number of times on both sides.
    ClothPair timed = makePair();
    BenchCompare("cloth step, 1,000 particles, 4 passes", "plain loop",
                 BenchRate("particles/s", count), [&] { stepOurs(timed); }, [&] { stepPlain(timed); }, [&] {
                     ClothPair checked = makePair();
                     for (int step = 0; step < 100; ++step) {
                         stepOurs(checked);
                         stepPlain(checked);
                     }
                     // Both hang below their top row the same way (the order of
                     // the float sums differs: 0.05 apart after 100 steps).
                     const CIGrCloth* ptr = IGrClothFromHandle(checked.cloth);
                     // The last particle is the free bottom corner, 24 rows below the locked top
                     // row. The positions are copied out before freePair closes the cloth that ptr
                     // refers to.
                     const MathVec3 a = ptr->m_cps[0].current[count - 1], b = checked.cur[count - 1];
                     const bool same = std::fabs(a.y - b.y) < 0.2f && std::fabs(a.x - b.x) < 0.2f &&
                                       a.y < checked.locked[COLS - 1].y;
                     freePair(checked);
                     return same;
                 });
    freePair(timed);
    // Both pairs' models were created with this one material, so it is closed after them.
    HandleClose(material);
}

}  // namespace

BENCH(effects) {
    BenchCloud();
    BenchCloth();
}
