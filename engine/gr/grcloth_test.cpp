// Cloth: the fixed step rate, teleports, constraints and collisions, LOD
// switches, the global switch, and a scripted run against the reference
// simulation of tools/refs/gen_gr_effect_reference.py.
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/gr/grcloth_int.h"
#include "engine/gr/greffect_test.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"

using namespace grtest;

namespace {

#include "engine/gr/greffect_reference.inc"

// A banner of cols x rows vertices 0.5 apart in the x-y plane hanging from
// its top row (locked), one texture pair per vertex.
struct Banner {
    // Five floats per vertex, the layout GrClothCreate takes with one texture set: x, y, z, u, v.
    std::vector<float> data;
    std::vector<uint16_t> indices;
    std::vector<uint16_t> pairs;  // two per constraint
    std::vector<float> rests;

    Banner(uint32_t cols, uint32_t rows) {
        for (uint32_t row = 0; row < rows; ++row)
            for (uint32_t col = 0; col < cols; ++col) {
                // Rows run downwards from y = 0 and are stored top first, so locking the first
                // cols vertices locks the top row. In a 3 x 3 banner vertex 5 is row 1, column 2,
                // at (1, -0.5, 0).
                const float v[5] = {(float)col * 0.5f, -(float)row * 0.5f, 0,
                                    (float)col / (float)(cols - 1), (float)row / (float)(rows - 1)};
                data.insert(data.end(), v, v + 5);
            }
        for (uint32_t row = 0; row + 1 < rows; ++row)
            for (uint32_t col = 0; col + 1 < cols; ++col) {
                // Two triangles per cell sharing the diagonal from a + 1 to a + cols. With cols =
                // 3, cell 0 gives 0, 3, 1 and 1, 3, 4.
                const uint16_t a = (uint16_t)(row * cols + col);
                const uint16_t tri[6] = {a, (uint16_t)(a + cols), (uint16_t)(a + 1), (uint16_t)(a + 1),
                                         (uint16_t)(a + cols), (uint16_t)(a + cols + 1)};
                indices.insert(indices.end(), tri, tri + 6);
            }
        for (uint32_t row = 0; row < rows; ++row)
            for (uint32_t col = 0; col < cols; ++col) {
                const uint16_t a = (uint16_t)(row * cols + col);
                // Constraints run along rows, down columns and along one diagonal of each cell,
                // whose rest length is 0.5 x sqrt(2). Row pairs are given with the higher index
                // first and the others with the lower first, so the list does not arrive in the
                // sorted order that GrClothLod keeps.
                if (col + 1 < cols)
                    Add((uint16_t)(a + 1), a, 0.5f);
                if (row + 1 < rows)
                    Add(a, (uint16_t)(a + cols), 0.5f);
                if (col + 1 < cols && row + 1 < rows)
                    Add(a, (uint16_t)(a + cols + 1), 0.70710678f);
            }
    }
    // Keeps pairs and rests in step: constraint i is pairs[2i], pairs[2i + 1] and rests[i], which
    // is why Create can hand pairs over as an array of two-element rows.
    void Add(uint16_t a, uint16_t b, float rest) {
        pairs.push_back(a);
        pairs.push_back(b);
        rests.push_back(rest);
    }
    uint32_t Count() const { return (uint32_t)data.size() / 5; }
};

class GrClothTest : public GrEffectTest {
protected:
    void TearDown() override {
        // The switch is global to all cloth, so a test that stops halfway with it off would
        // otherwise freeze the cloth of the tests after it.
        GrClothEnable(1);
        // Models go first, since they were built from the cloths and materials released after
        // them; the base class clears up last.
        for (HGrModel model : m_models)
            HandleClose(model);
        for (HGrCloth cloth : m_cloths)
            HandleClose(cloth);
        for (HGrMaterial material : m_materials)
            HandleClose(material);
        GrEffectTest::TearDown();
    }

    // A cloth of the banner placed by two groups (world transforms 0 and 1),
    // in a model of its own.
    CIGrCloth* Create(const Banner& banner, uint32_t locked, uint32_t flags,
                      bool constraints = true) {
        // Each group takes one entry of the table: group 0 uses world transform 0 and group 1 uses
        // world transform 1. Every vertex is put in group 0, so transform 1 can move a collision
        // shape without moving the banner.
        const uint32_t groupCounts[2] = {1, 1};
        const uint32_t table[2] = {0, 1};
        std::vector<uint32_t> groups(banner.Count(), 0);
        m_cloths.push_back(GrClothCreate(1, banner.Count(), banner.data.data(),
                                         (uint32_t)banner.indices.size(), banner.indices.data(), locked,
                                         groups.data(), 2, groupCounts, 2, table, flags));
        // Without constraints the particles do not influence one another, so a test can predict
        // each of them from its own position and velocity.
        if (constraints)
            GrClothSetConstraints(m_cloths.back(), 0, (uint32_t)banner.rests.size(),
                                  reinterpret_cast<const uint16_t(*)[2]>(banner.pairs.data()),
                                  banner.rests.data());
        const GrColor white{0xFFFFFFFF};
        m_materials.push_back(GrBuildMaterialColor(&white, 0, 0));
        // A cloth handle is passed where the model expects a geoset handle; the model draws either
        // kind of geometry.
        const HGrGeoset geometry = (HGrGeoset)m_cloths.back();
        m_models.push_back(GrModelCreate(1, &geometry, &m_materials.back(), nullptr, nullptr));
        EXPECT_TRUE(m_models.back());
        // SetWorld works on the last model in the list, so both transforms can be set once the new
        // model has been added.
        SetWorld(0, Identity());
        SetWorld(1, Identity());
        return IGrClothFromHandle(m_cloths.back());
    }

    // Goes through the transform stack: m is loaded as transform 2, and the model then takes its
    // world transform index from there.
    void SetWorld(uint32_t index, const GrMatrix& m) {
        GrTransformLoad(2, &m);
        GrModelSetTransform(m_models.back(), index);
    }

    // Drives the newest cloth with its own model, submodel 0 and mass 1. Tests that create several
    // cloths therefore update the one created last.
    void Update(float elapsed, MathVec3 accel = {0, 0, 0}, uint32_t iterations = 2) {
        GrClothUpdate(m_cloths.back(), elapsed, iterations, m_models.back(), 0, accel, 1);
    }

    std::vector<HGrCloth> m_cloths;
    std::vector<HGrModel> m_models;
    std::vector<HGrMaterial> m_materials;
};

std::vector<MathVec3> Positions(const TArray<MathVec3>& a) {
    return std::vector<MathVec3>(a.Ptr(), a.Ptr() + a.Count());
}

// m_accumulator counts down to the next step. With calls of 0.01 s it stands at 0.0233, 0.0133 and
// 0.0033 after the first three; the fourth takes it below zero, a step runs and 1/30 is added,
// leaving 0.0267. That puts the steps at calls 1, 4 and 7.
TEST_F(GrClothTest, StepsRunThirtyTimesASecondAtMostOncePerUpdate) {
    struct Case {
        float elapsed;
        std::vector<bool> steps;  // per call
        float accumulatorAfter;   // after the last call; < 0: not checked
    } cases[] = {
        {0.01f, {true, false, false, true, false, false, true, false, false}, -1},
        {0.05f, {true, true, true, true, true}, 0},
        {0.04f, {true, true, true}, 0},
    };
    const Banner banner(2, 2);
    for (const Case& c : cases) {
        CIGrCloth* cloth = Create(banner, 2, 0);
        for (size_t call = 0; call < c.steps.size(); ++call) {
            // Vertex 3 is the free lower right corner of the 2 x 2 banner. Gravity moves it in
            // every step after the first, so a changed y shows that a step ran.
            const std::vector<MathVec3> before = Positions(cloth->m_cps[0].current);
            Update(c.elapsed, {0, -10, 0});
            // The first call is counted as a step without looking at the particle, since the first
            // step sets the cloth up and need not move it. That it ran is seen from m_reset being
            // 0.
            const bool stepped = before[3].y != cloth->m_cps[0].current[3].y || call == 0;
            EXPECT_EQ(stepped, c.steps[call]) << c.elapsed << " call " << call + 1;
            EXPECT_EQ(cloth->m_reset, 0u);
        }
        // At 0.05 s a call the time left over would be 1/30 - 0.05, which is negative. The wait is
        // held at exactly 0 instead, so long frames do not build up a debt of steps.
        if (c.accumulatorAfter >= 0) {
            EXPECT_EQ(cloth->m_accumulator, c.accumulatorAfter) << c.elapsed;
        }
    }
    // The accumulator after the first 0.01 s call: 1/30 - 0.01.
    CIGrCloth* cloth = Create(banner, 2, 0);
    Update(0.01f);
    EXPECT_NEAR(cloth->m_accumulator, 0.0233333f, 1e-6);
}

TEST_F(GrClothTest, TeleportKeepsTheShapeAndStopsTheCloth) {
    const Banner banner(3, 3);
    CIGrCloth* cloth = Create(banner, 3, 0, false);
    // Gets the first step out of the way, so that the jump below is handled as a teleport and not
    // as the initial placing.
    Update(0.04f);
    // Give the free particles some velocity.
    GrClothLod& cps = cloth->m_cps[0];
    // The velocity of a particle is current minus previous, so changing previous alone sets it in
    // motion. Each row gets a different y, which would show up particles being mixed up.
    for (uint32_t i = 3; i < 9; ++i)
        cps.previous[i] = {cps.current[i].x - 0.1f, cps.current[i].y + 0.05f * (float)i, cps.current[i].z};
    const std::vector<MathVec3> previous = Positions(cps.previous);
    const MathVec3 d{30, -40, 0};  // 50 units
    SetWorld(0, RotZ(0, d, 1));
    // 0.04 s is longer than a step, so this call and the one after it are each certain to
    // simulate.
    Update(0.04f);
    for (uint32_t i = 0; i < 9; ++i) {
        // Free particles: where they were a step ago, moved; locked ones on their matrix.
        const MathVec3 want = i < 3 ? MathVec3{(float)i * 0.5f + d.x, d.y, 0}
                                    : MathVec3{previous[i].x + d.x, previous[i].y + d.y, previous[i].z};
        EXPECT_NEAR(cps.current[i].x, want.x, 1e-4) << i;
        EXPECT_NEAR(cps.current[i].y, want.y, 1e-4) << i;
        EXPECT_NEAR(cps.current[i].z, want.z, 1e-4) << i;
        // Equal positions mean zero velocity: the motion given above must not survive the jump.
        EXPECT_EQ(cps.previous[i].x, cps.current[i].x);  // no velocity
        EXPECT_EQ(cps.previous[i].y, cps.current[i].y);
    }
    // A 30-unit move is ordinary motion: the locked row follows, the free
    // particles lag, dragged against the motion (30 units a step, mass 1:
    // one unit this step).
    SetWorld(0, RotZ(0, {d.x + 30, d.y, 0}, 1));
    // After the teleport particle 5 has no velocity, and there is no acceleration or constraint
    // here, so its whole change in x comes from the drag of the moving attachment.
    const float x5 = cps.current[5].x;
    Update(0.04f);
    EXPECT_NEAR(cps.current[0].x, d.x + 30, 1e-4);
    EXPECT_NEAR(cps.current[5].x, x5 - 1, 1e-3);
    EXPECT_NE(cps.previous[5].x, cps.current[5].x);
}

TEST_F(GrClothTest, ConstraintsAndShapesMoveParticlesByTheirFormulas) {
    const Banner banner(3, 1);
    CIGrCloth* cloth = Create(banner, 1, 0, false);
    // The particles are written directly and the two methods called by hand, so neither the step
    // timing nor gravity enters into the results.
    GrClothLod& cps = cloth->m_cps[0];
    // Rest length 1, 3 apart: each end moves 0.4 x 3 towards the other.
    const uint16_t pair[1][2] = {{1, 2}};
    const float rest[1] = {1};
    GrClothSetConstraints(m_cloths.back(), 0, 1, pair, rest);
    cps.current[1] = {0, 0, 0};
    cps.current[2] = {3, 0, 0};
    // One pass leaves the pair 0.6 apart, not at its rest length 1. A pass is an approximate
    // correction, so the expected values come from the formula and not from the rest length.
    cloth->SatisfyConstraints(&cps);
    EXPECT_NEAR(cps.current[1].x, 1.2f, 0.01f);
    EXPECT_NEAR(cps.current[2].x, 1.8f, 0.01f);
    // Closer than the rest length (g = 1): pushed apart by
    // (L^2 + d^2) / (4L) - L / 2 = -0.1875 of the distance each.
    cps.current[1] = {0, 0, 0};
    cps.current[2] = {0.5f, 0, 0};
    // The pair ends 0.6875 apart, still short of 1 but closer to it than the 0.5 it started with.
    cloth->SatisfyConstraints(&cps);
    EXPECT_NEAR(cps.current[1].x, -0.09375f, 0.001f);
    EXPECT_NEAR(cps.current[2].x, 0.59375f, 0.001f);

    // Each push is paired with a particle that must stay put: outside the sphere, behind the
    // cylinder's centre, or in front of the plane.
    struct Case {
        uint32_t kind;
        // The axes have length 2 on purpose of the cases: the cylinder still acts at z = 3 and the
        // plane still sends y to 1, so the length of an axis sets neither a height nor a distance.
        MathVec3 center, axis;
        float radius;
        // The sphere formula leaves the particle at 0.8, inside the radius, so the expected place
        // is not the surface. The cylinder moves it away from the axis and keeps z; the plane puts
        // it on the plane itself.
        MathVec3 before, after;
    } cases[] = {
        // Radius 1 at the origin: x = 1 / ((1 + 0.25) / 2 + 1e-8) x 0.5.
        {GR_CLOTH_SHAPE_SPHERE, {0, 0, 0}, {0, 1, 0}, 1, {0.5f, 0, 0}, {0.8f, 0, 0}},
        {GR_CLOTH_SHAPE_SPHERE, {0, 0, 0}, {0, 1, 0}, 1, {2, 0, 0}, {2, 0, 0}},
        {GR_CLOTH_SHAPE_CYLINDER, {0, 0, 0}, {0, 0, 2}, 1, {0, 0.5f, 3}, {0, 0.8f, 3}},
        {GR_CLOTH_SHAPE_CYLINDER, {0, 0, 0}, {0, 0, 2}, 1, {0, 0.5f, -3}, {0, 0.5f, -3}},
        {GR_CLOTH_SHAPE_PLANE, {0, 1, 0}, {0, 2, 0}, 0, {4, -2, 1}, {4, 1, 1}},
        {GR_CLOTH_SHAPE_PLANE, {0, 1, 0}, {0, 2, 0}, 0, {4, 2, 1}, {4, 2, 1}},
    };
    const GrMatrix identity = Identity();
    for (const Case& c : cases) {
        cps.current[1] = c.before;
        // Locked particle 0 is left alone even inside the shape.
        cps.current[0] = c.before;
        cloth->Collide(&cps, {c.kind, 0, c.center, c.axis, c.radius}, identity);
        EXPECT_NEAR(cps.current[1].x, c.after.x, 1e-5) << c.kind;
        EXPECT_NEAR(cps.current[1].y, c.after.y, 1e-5) << c.kind;
        EXPECT_NEAR(cps.current[1].z, c.after.z, 1e-5) << c.kind;
        EXPECT_EQ(cps.current[0].x, c.before.x);
    }
    // A shape's radius scales with its transform.
    cps.current[1] = {0.5f, 0, 0};
    // Radius 0.5 at scale 2 acts as radius 1, so 0.5 goes to 0.8 as in the first case.
    cloth->Collide(&cps, {GR_CLOTH_SHAPE_SPHERE, 0, {0, 0, 0}, {0, 1, 0}, 0.5f}, RotZ(0, {0, 0, 0}, 2));
    EXPECT_NEAR(cps.current[1].x, 0.8f, 0.01f);
}

TEST_F(GrClothTest, LodSwitchesKeepSharedVerticesAndRebuildTheRest) {
    const Banner banner(3, 2);  // vertices 0-2 locked, 3-5 free
    CIGrCloth* cloth = Create(banner, 3, GR_CLOTH_DOUBLE_SIDED);
    // Six vertices and two cells of six indices, both doubled for the back faces.
    EXPECT_EQ(cloth->GetVertexCount(), 12u);
    EXPECT_EQ(cloth->GetIndexCount(), 24u);
    // One LOD only: nothing happens.
    GrClothSetLod(m_cloths.back(), 1);
    EXPECT_EQ(cloth->m_lodLevel, 0u);
    // The coarse LOD keeps vertices 0-3, the three locked ones and one free one, with a single
    // triangle.
    const uint16_t lodIndices[3] = {0, 3, 1};
    // Row 0 rebuilds fine vertex 4 and row 1 fine vertex 5. The weights of a row add up to 1, and
    // an index with weight 0 contributes nothing.
    const float weights[2][3] = {{0.5f, 0.5f, 0}, {0.25f, 0.25f, 0.5f}};
    const uint16_t rebuild[2][3] = {{1, 3, 0}, {0, 2, 3}};
    GrClothSetLodData(m_cloths.back(), 4, 3, lodIndices, weights, rebuild);
    Update(0.04f, {0, -10, 0});
    Update(0.04f, {0, -10, 0});
    GrClothSetLod(m_cloths.back(), 1);
    EXPECT_EQ(cloth->m_lodLevel, 1u);
    // Four coarse vertices and three indices, again doubled. The normals are kept once per
    // particle, hence 4 of them below.
    EXPECT_EQ(cloth->GetVertexCount(), 8u);
    EXPECT_EQ(cloth->GetIndexCount(), 6u);
    EXPECT_EQ(cloth->m_accumulator, 0.0f);
    EXPECT_EQ(cloth->m_normals.Count(), 4u);
    const std::vector<MathVec3> fine = Positions(cloth->m_cps[0].current);
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(cloth->m_cps[1].current[i].y, fine[i].y);
    // An unmistakable position in the coarse LOD shows that switching back copies from there and
    // does not bring back the old fine positions.
    cloth->m_cps[1].current[3] = {10, 20, 30};
    GrClothSetLod(m_cloths.back(), 0);
    const GrClothLod& cps = cloth->m_cps[0];
    EXPECT_EQ(cps.current[3].x, 10.0f);
    const MathVec3 c0 = cps.current[0], c1 = cps.current[1], c2 = cps.current[2], c3 = cps.current[3];
    EXPECT_FLOAT_EQ(cps.current[4].x, 0.5f * c1.x + 0.5f * c3.x);
    EXPECT_FLOAT_EQ(cps.current[4].y, 0.5f * c1.y + 0.5f * c3.y);
    EXPECT_FLOAT_EQ(cps.current[5].z, 0.25f * c0.z + 0.25f * c2.z + 0.5f * c3.z);
    // The z of vertex 5 is now 0.5 x 30 = 15, far from where it was before. Previous must be
    // rebuilt to match, or the jump would be taken for velocity in the next step.
    EXPECT_EQ(cps.previous[5].z, cps.current[5].z);
    EXPECT_EQ(cloth->GetVertexCount(), 12u);
}

TEST_F(GrClothTest, SwitchedOffClothNeitherMovesNorDraws) {
    const Banner banner(2, 2);
    CIGrCloth* cloth = Create(banner, 2, 0);
    Update(0.04f, {0, -10, 0});
    GrClothEnable(0);
    // The back end sizes its buffers by these counts, so zero here is what stops the drawing.
    EXPECT_EQ(IGrDynasetGetVertexCount(cloth->m_ddiId), 0u);
    EXPECT_EQ(IGrDynasetGetIndexCount(cloth->m_ddiId), 0u);
    const std::vector<MathVec3> before = Positions(cloth->m_cps[0].current);
    Update(0.04f, {0, -10, 0});
    EXPECT_EQ(cloth->m_cps[0].current[3].y, before[3].y);
    uint32_t transformed = 0;
    // With the switch off the call must return before touching its arguments, as the buffers and
    // the matrices are null.
    cloth->OutputVertices(0, nullptr, cloth->GetVertexFvf(), 0, nullptr, nullptr, nullptr,
                          &transformed, 0);
    GrClothEnable(1);
    EXPECT_EQ(IGrDynasetGetVertexCount(cloth->m_ddiId), 4u);
    EXPECT_EQ(IGrDynasetGetIndexCount(cloth->m_ddiId), 6u);
}

TEST_F(GrClothTest, SoftLockPullsFreeVerticesToTheirRestPlace) {
    const Banner banner(2, 3);  // 0-1 locked, 2-5 free
    CIGrCloth* cloth = Create(banner, 2, GR_CLOTH_SOFT_LOCK);
    // The count has to match the free vertices, 6 - 2 = 4; with 3 the check fires before the null
    // weights matter.
    EXPECT_ASSERTS(GrClothSetSoftLock(m_cloths.back(), 3, nullptr),
                   "count == m_cps[0].GetPositionCount() - m_numLockedVerts");
    // The weights start at the first free vertex, so they belong to vertices 2, 3, 4 and 5 in
    // turn.
    const float weights[4] = {1, 0, 0.5f, 0};
    GrClothSetSoftLock(m_cloths.back(), 4, weights);
    for (int i = 0; i < 5; ++i)
        Update(0.04f, {0, 0, -10});
    const GrMatrix draw = RotX(0, {0, 0, 5});
    // Eight floats per vertex: position, normal and one texture pair. Value 8 x i + 2 is the z of
    // vertex i.
    std::vector<float> vertices(8 * 6);
    std::vector<uint16_t> indices(cloth->GetIndexCount());
    uint32_t transformed = 0;
    cloth->OutputVertices(6, vertices.data(), cloth->GetVertexFvf(), (uint32_t)indices.size(),
                          indices.data(), &draw, nullptr, &transformed, 0);
    // Weight 1: exactly at rest on the draw matrix; 0: where it swung to
    // (blown along -z); 0.5: halfway.
    EXPECT_EQ(vertices[8 * 2 + 2], 5.0f);
    EXPECT_EQ(vertices[8 * 2 + 1], -0.5f);
    const GrClothLod& cps = cloth->m_cps[0];
    EXPECT_EQ(cloth->m_accumulator, 0.0f);  // drawn at the last step
    // Makes sure that the cloth really swung out; otherwise weights 0, 0.5 and 1 would all give
    // the same place.
    EXPECT_LT(cps.current[3].z, -0.05f);
    // The attachment is the identity, so particle positions can be compared after adding the draw
    // matrix's shift of 5. Vertex 4 rests at z = 0, so halfway is half its swing.
    EXPECT_NEAR(vertices[8 * 3 + 2], 5 + cps.current[3].z, 1e-5);
    EXPECT_NEAR(vertices[8 * 4 + 2], 5 + cps.current[4].z / 2, 1e-5);
}

TEST_F(GrClothTest, ScriptedRunMatchesTheReference) {
    const Banner banner(4, 3);
    CIGrCloth* cloth = Create(banner, 4, GR_CLOTH_DOUBLE_SIDED | GR_CLOTH_NORMALIZE);
    GrClothAddShape(m_cloths.back(), GR_CLOTH_SHAPE_SPHERE, 1, {0.75f, -1.2f, 0.3f}, {0, 1, 0}, 0.4f);
    GrClothAddShape(m_cloths.back(), GR_CLOTH_SHAPE_PLANE, 0, {0, -1.1f, 0}, {0, 1, 0.2f}, 0);
    GrClothAddShape(m_cloths.back(), GR_CLOTH_SHAPE_CYLINDER, 0, {1.5f, -0.2f, -0.3f}, {0, -1, 0}, 0.25f);
    EXPECT_EQ(cloth->GetVertexFvf(), 0x105u);
    // The elapsed times cycle through 0.021, 0.030, 0.039 and 0.048 s. Counted as in the step rate
    // test, the wait after each is about 0.0123, 0.0157, 0.0100 and 0, so every call simulates
    // once, and the run ends with the last step being drawn.
    for (int step = 0; step < 16; ++step) {
        const float k = (float)(step + 1);
        SetWorld(0, RotZ(0.05f * k, {0.02f * k, 0, 0.01f * k * k}, 1));
        SetWorld(1, RotZ(0, {0, 0, 0}, 1.5f));
        const float elapsed = 0.021f + 0.009f * (float)(step % 4);
        GrClothUpdate(m_cloths.back(), elapsed, 3, m_models.back(), 0, {0.5f, -9.8f, 0}, 2);
    }
    // The group matrices are the world matrices (as the reference assumes).
    uint32_t count = 0;
    const GrMatrix* matrices = nullptr;
    IGrModelGetCombinedRange(IGrModelFromHandle(m_models.back()), 0, &count, &matrices);
    ASSERT_EQ(count, 2u);
    // Compared bit for bit, so the matrix that scales the sphere is exactly the one the reference
    // used.
    EXPECT_EQ(0, std::memcmp(matrices[1].m, RotZ(0, {0, 0, 0}, 1.5f).m, sizeof(matrices[1].m)));
    EXPECT_EQ(cloth->GetModelKey(), IGrModelGetKey(IGrModelFromHandle(m_models.back())));

    const uint32_t vertexCount = IGrDynasetGetVertexCount(cloth->m_ddiId);
    ASSERT_EQ(vertexCount, std::size(CLOTH_VERTICES));
    const uint32_t indexCount = IGrDynasetGetIndexCount(cloth->m_ddiId);
    ASSERT_EQ(indexCount, std::size(CLOTH_INDICES));
    std::vector<float> vertices(8 * vertexCount);
    std::vector<uint16_t> indices(indexCount);
    // A draw matrix unlike any world transform of the run, so using the wrong one would show in
    // the output.
    const GrMatrix draw = RotX(0.3f, {0, 1, -4});
    uint32_t transformed = 0;
    cloth->OutputVertices(vertexCount, vertices.data(), 0x105, indexCount, indices.data(), &draw,
                          nullptr, &transformed, 0);
    // Tells the caller that the vertices already have the draw matrix applied and must not be
    // transformed again.
    EXPECT_EQ(transformed, 1u);
    // The tolerance grows with the value: 0.002 near zero, 0.022 at 10.
    for (uint32_t i = 0; i < vertexCount; ++i)
        for (uint32_t j = 0; j < 8; ++j)
            ASSERT_NEAR(vertices[8 * i + j], CLOTH_VERTICES[i][j], 2e-3f * (1 + std::fabs(CLOTH_VERTICES[i][j])))
                << "vertex " << i << " value " << j;
    for (uint32_t i = 0; i < indexCount; ++i)
        ASSERT_EQ(indices[i], CLOTH_INDICES[i]) << i;
    // Bounds in the attachment's space hold every particle.
    const GrBound& bound = cloth->m_bounds;
    const GrMatrix& attachment = cloth->m_attachment;
    // 4 x 3 particles; the back faces are made at output and have none of their own. Particles are
    // in world space, so they are taken back through the attachment before being held against the
    // box.
    for (uint32_t i = 0; i < 12; ++i) {
        const MathVec3 p = GrMatrixInverseTransformPoint(attachment, cloth->m_cps[0].current[i]);
        EXPECT_LE(std::fabs(p.x - bound.m_center.x), bound.m_boxExtent.x + 1e-4f);
        EXPECT_LE(std::fabs(p.y - bound.m_center.y), bound.m_boxExtent.y + 1e-4f);
        EXPECT_LE(std::fabs(p.z - bound.m_center.z), bound.m_boxExtent.z + 1e-4f);
    }
}

}  // namespace
