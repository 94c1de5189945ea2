// What the tests of the model effects and cloth share: the scripted random
// sequence (the one tools/refs/gen_gr_effect_reference.py draws from), matrices,
// drawing through the dynamic-geometry output and comparing vertices.
#pragma once

#include <cmath>
#include <vector>

#include "engine/gr/gr_test.h"
#include "engine/gr/grdyn_int.h"
#include "engine/gr/greffect_int.h"
#include "engine/gr/grmatrix.h"

namespace grtest {

// Makes the effects' output repeatable and comparable: a fixed sequence of numbers takes the place
// of the C runtime's random source, and vertices are checked against expected ones. SetUp installs
// the sequence and seeds it with 1, so a test starts from the same draw whatever ran before it;
// SetSeed restarts it in mid-test. A test builds its matrices, runs a geometry through Draw and
// hands the vertices to ExpectVertices.
inline uint32_t s_effectRandState;
inline uint32_t s_effectRandDraws;

// state = state x 1103515245 + 12345, each draw (state >> 16) & 0x7FFF.
inline int ScriptedRand() {
    // Unsigned arithmetic wraps at 2^32, which the sequence relies on. From seed 1 the state
    // becomes 1103527590, whose upper half gives the first draw, 16838.
    s_effectRandState = s_effectRandState * 1103515245u + 12345u;
    ++s_effectRandDraws;
    return (int)((s_effectRandState >> 16) & 0x7FFF);
}

class GrEffectTest : public GrTest {
protected:
    void SetUp() override {
        GrTest::SetUp();
        static const GrEffectTestHooks hooks{ScriptedRand};
        GrEffectSetTestHooks(&hooks);
        SetSeed(1);
    }
    void TearDown() override {
        // Null puts the C runtime's source back, so tests outside this fixture don't draw from the
        // script.
        GrEffectSetTestHooks(nullptr);
        GrTest::TearDown();
    }

    static void SetSeed(uint32_t seed) {
        s_effectRandState = seed;
        s_effectRandDraws = 0;
    }

    // A turn by angle about z, scaled, then moved; about x, then moved.
    static GrMatrix RotZ(float angle, MathVec3 t, float scale) {
        const float c = std::cos(angle), s = std::sin(angle);
        // The scale multiplies the turn only; t goes in unscaled.
        const float r0[4] = {c * scale, -s * scale, 0, t.x};
        const float r1[4] = {s * scale, c * scale, 0, t.y};
        const float r2[4] = {0, 0, scale, t.z};
        GrMatrix m;
        GrMatrixFromRows(&m, r0, r1, r2);
        return m;
    }
    static GrMatrix RotX(float angle, MathVec3 t = {0, 0, 0}) {
        const float c = std::cos(angle), s = std::sin(angle);
        const float r0[4] = {1, 0, 0, t.x};
        const float r1[4] = {0, c, -s, t.y};
        const float r2[4] = {0, s, c, t.z};
        GrMatrix m;
        GrMatrixFromRows(&m, r0, r1, r2);
        return m;
    }
    static GrMatrix Identity() {
        GrMatrix m;
        GrMatrixSetIdentity(&m);
        return m;
    }

    struct Output {
        std::vector<GrEffectVertex> vertices;
        std::vector<uint16_t> indices;
        // Starts at 2, so a 0 or 1 found after Draw was written by the geometry.
        uint32_t transformed = 2;
    };

    // The geometry's output for the counts it answers, as the back end asks.
    static Output Draw(CIGrDynGeometry* geometry, const GrMatrix& view = Identity(),
                       const GrMatrix& transform = Identity(), uint32_t renderFlags = 0) {
        Output out;
        EXPECT_EQ(geometry->GetVertexFvf(), GR_EFFECT_FVF);
        out.vertices.resize(geometry->GetVertexCount());
        out.indices.resize(geometry->GetIndexCount());
        geometry->OutputVertices((uint32_t)out.vertices.size(), out.vertices.data(), GR_EFFECT_FVF,
                                 (uint32_t)out.indices.size(), out.indices.data(), &transform, &view,
                                 &out.transformed, renderFlags);
        return out;
    }

    static void ExpectVertices(const std::vector<GrEffectVertex>& got, const GrEffectVertex* want,
                               size_t count, float tolerance) {
        // A fatal check: it leaves the function before got could be read past its end.
        ASSERT_EQ(got.size(), count);
        for (size_t i = 0; i < count; ++i) {
            const GrEffectVertex& g = got[i];
            const GrEffectVertex& w = want[i];
            // The tolerance grows with the expected position: for (3, 4, 0) the scale is 8, so
            // 0.001 allows 0.008 on each axis.
            const float scale = 1 + std::fabs(w.x) + std::fabs(w.y) + std::fabs(w.z);
            ASSERT_NEAR(g.x, w.x, tolerance * scale) << "vertex " << i;
            ASSERT_NEAR(g.y, w.y, tolerance * scale) << "vertex " << i;
            ASSERT_NEAR(g.z, w.z, tolerance * scale) << "vertex " << i;
            ASSERT_EQ(g.diffuse, w.diffuse) << "vertex " << i;
            ASSERT_NEAR(g.u, w.u, 1e-4f * (1 + std::fabs(w.u))) << "vertex " << i;
            ASSERT_NEAR(g.v, w.v, 1e-4f * (1 + std::fabs(w.v))) << "vertex " << i;
        }
    }
};

}  // namespace grtest
