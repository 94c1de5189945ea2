/*
 * Builds each primitive through the public calls and compares it with vertices, indices and
 * formats worked out by hand. Geometry is copied out of the engine's geoset data by Read, reached
 * either straight from a geoset handle or through a model's first submodel, so a test can close
 * its handle before it checks anything. ExpectVertex then compares all eight floats of a vertex
 * within a small tolerance, while index lists must match exactly because their order fixes the
 * winding. The fixture supplies one white material for the model builders. Bad arguments are
 * checked by the text of the assertion they raise.
 */
#include "engine/gr/grbuild.h"

#include <cmath>
#include <vector>

#include "engine/gr/gr_test.h"
#include "engine/gr/grgeo_int.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex2d.h"

namespace {

using namespace grtest;

// Holds its own copies of the arrays, so it stays valid after the geoset or model it was read from
// is closed.
struct Geometry {
    uint32_t fvf = 0;
    std::vector<GrBuiltVertex> vertices;
    std::vector<uint16_t> indices;
};

// The cast to GrBuiltVertex only makes sense for a 32-byte stride. That check is an EXPECT, so a
// wrong stride is reported but the copy still goes ahead.
Geometry Read(const CIGrGeosetData* data) {
    Geometry g;
    g.fvf = data->m_vertexFvf;
    EXPECT_EQ(data->m_vertexStride, 32u);
    const auto* v = reinterpret_cast<const GrBuiltVertex*>(data->m_vertices.Ptr());
    g.vertices.assign(v, v + data->m_vertexCount);
    g.indices.assign(data->m_indices.Ptr(), data->m_indices.Ptr() + data->m_indices.Count());
    return g;
}

Geometry ReadGeoset(HGrGeoset geoset) {
    return Read(IGrGeosetFromHandle(geoset)->m_data);
}

// Takes the geometry of submodel 0, where the tests expect a built model to keep its one geoset.
// The static_cast relies on that object being a CIGrGeoset.
Geometry ReadModel(HGrModel model) {
    CGrIdObject* geometry = IGrModelGetSubmodelGeometry(IGrModelFromHandle(model), 0);
    return Read(static_cast<CIGrGeoset*>(geometry)->m_data);
}

using V = GrBuiltVertex;

// The index i serves only the failure message, which names the vertex and the field, 0 to 7 in the
// order x, y, z, nx, ny, nz, u, v.
void ExpectVertex(const V& a, const V& e, size_t i) {
    const float got[8] = {a.x, a.y, a.z, a.nx, a.ny, a.nz, a.u, a.v};
    const float want[8] = {e.x, e.y, e.z, e.nx, e.ny, e.nz, e.u, e.v};
    for (int k = 0; k < 8; ++k)
        EXPECT_NEAR(got[k], want[k], 1e-6f) << "vertex " << i << " field " << k;
}

class GrBuildTest : public GrTest {
protected:
    // The base set-up comes first because building the material needs the device. TearDown runs in
    // the reverse order and closes the material while the device still exists.
    void SetUp() override {
        GrTest::SetUp();
        QuietDevice();
        const GrColor white{0xFFFFFFFF};
        m_material = GrBuildMaterialColor(&white, 0, 0);
    }
    void TearDown() override {
        HandleClose(m_material);
        GrTest::TearDown();
    }
    HGrMaterial m_material = nullptr;
};

// Uses a box with different extents on each axis, so that swapped axes or corners would show up in
// the positions.
TEST_F(GrBuildTest, BoxFacesNormalsAndTextureBands) {
    const float lo[3] = {-1, 2, 0}, hi[3] = {3, 4, 10};
    HGrGeoset box = GrBuildBox(lo, hi);
    const Geometry g = ReadGeoset(box);
    HandleClose(box);
    EXPECT_EQ(g.fvf, 0x105u);
    ASSERT_EQ(g.vertices.size(), 26u);
    // Five vertices for each cap come first, then four for each side: 5 + 5 + 4 * 4 = 26. Corners
    // are repeated because each face needs its own normal. Going round the sides u grows by 0.25 a
    // face, so the corner (-1, 2) has u 0 on the first side and u 1 on the last.
    const std::vector<V> expected = {
        {1, 3, 0, 0, 0, -1, 0, 0}, {-1, 2, 0, 0, 0, -1, 0, 0.25f},
        {3, 2, 0, 0, 0, -1, 0.25f, 0.25f}, {3, 4, 0, 0, 0, -1, 0.5f, 0.25f},
        {-1, 4, 0, 0, 0, -1, 0.75f, 0.25f},
        {1, 3, 10, 0, 0, 1, 0, 1}, {-1, 2, 10, 0, 0, 1, 0, 0.75f},
        {3, 2, 10, 0, 0, 1, 0.25f, 0.75f}, {3, 4, 10, 0, 0, 1, 0.5f, 0.75f},
        {-1, 4, 10, 0, 0, 1, 0.75f, 0.75f},
        {-1, 2, 0, 0, -1, 0, 0, 0.25f}, {3, 2, 0, 0, -1, 0, 0.25f, 0.25f},
        {-1, 2, 10, 0, -1, 0, 0, 0.75f}, {3, 2, 10, 0, -1, 0, 0.25f, 0.75f},
        {3, 2, 0, 1, 0, 0, 0.25f, 0.25f}, {3, 4, 0, 1, 0, 0, 0.5f, 0.25f},
        {3, 2, 10, 1, 0, 0, 0.25f, 0.75f}, {3, 4, 10, 1, 0, 0, 0.5f, 0.75f},
        {3, 4, 0, 0, 1, 0, 0.5f, 0.25f}, {-1, 4, 0, 0, 1, 0, 0.75f, 0.25f},
        {3, 4, 10, 0, 1, 0, 0.5f, 0.75f}, {-1, 4, 10, 0, 1, 0, 0.75f, 0.75f},
        {-1, 4, 0, -1, 0, 0, 0.75f, 0.25f}, {-1, 2, 0, -1, 0, 0, 1, 0.25f},
        {-1, 4, 10, -1, 0, 0, 0.75f, 0.75f}, {-1, 2, 10, -1, 0, 0, 1, 0.75f},
    };
    for (size_t i = 0; i < 26; ++i)
        ExpectVertex(g.vertices[i], expected[i], i);
    // The two caps run round their centres in opposite directions, since they face opposite ways.
    // Each side is two triangles over its own four vertices, the first side starting at vertex 10.
    EXPECT_EQ(g.indices, (std::vector<uint16_t>{
                             0, 2, 1, 0, 3, 2, 0, 4, 3, 0, 1, 4,  // bottom
                             5, 6, 7, 5, 7, 8, 5, 8, 9, 5, 9, 6,  // top
                             10, 11, 12, 12, 11, 13, 14, 15, 16, 16, 15, 17,
                             18, 19, 20, 20, 19, 21, 22, 23, 24, 24, 23, 25}));

    // A flat box is accepted; a max below its min on any axis is not.
    const float point[3] = {5, 5, 5};
    // With both corners equal, the box keeps all 16 triangles, hence 48 indices, although they
    // have no area.
    HGrGeoset flat = GrBuildBox(point, point);
    EXPECT_EQ(ReadGeoset(flat).indices.size(), 48u);
    HandleClose(flat);
    // Each row lowers one axis of the maximum from 5 to 4, so just that axis's assertion can fire.
    const struct {
        float hi[3];
        const char* text;
    } bad[] = {{{4, 5, 5}, "maxPoint.x >= minPoint.x"},
               {{5, 4, 5}, "maxPoint.y >= minPoint.y"},
               {{5, 5, 4}, "maxPoint.z >= minPoint.z"}};
    for (const auto& b : bad)
        EXPECT_ASSERTS(GrBuildBox(point, b.hi), b.text);
}

TEST_F(GrBuildTest, DiscIsAFanAboutItsCentreInEitherTextureMode) {
    const float centre[3] = {10, 20, 5};
    // The positions and indices must be the same in both modes; only the texture coordinates
    // differ.
    for (uint32_t mode : {1u, 0u}) {
        HGrModel model = GrBuildDiscModel(centre, 2, 3, mode, m_material);
        ASSERT_TRUE(model);
        const Geometry g = ReadModel(model);
        HandleClose(model);
        ASSERT_EQ(g.vertices.size(), 4u);
        // Rim vertices are numbered from 1 by growing angle, and each triangle takes them
        // backwards, which turns the face towards -z. The last triangle, 0 1 3, joins the end of
        // the rim to its start, so a disc needs no seam vertex.
        EXPECT_EQ(g.indices, (std::vector<uint16_t>{0, 2, 1, 0, 3, 2, 0, 1, 3}));
        const float mid = mode == 1 ? 0.5f : 0.0f;
        ExpectVertex(g.vertices[0], V{10, 20, 5, 0, 0, -1, mid, mid}, 0);
        float angle = 0;
        for (uint32_t i = 0; i < 3; ++i, angle += 6.2831855f / 3) {
            const float c = std::cos(angle), s = std::sin(angle);
            // Mode 1 halves the unit circle about 0.5 and flips v. At angle 0 the vertex is (12,
            // 20, 5) with coordinates (1, 0.5) in mode 1 and (1, 0) in the other mode.
            const V want = mode == 1 ? V{10 + 2 * c, 20 + 2 * s, 5, 0, 0, -1, 0.5f + c / 2, 0.5f - s / 2}
                                     : V{10 + 2 * c, 20 + 2 * s, 5, 0, 0, -1, c, s};
            ExpectVertex(g.vertices[i + 1], want, i + 1);
        }
    }
    EXPECT_ASSERTS(GrBuildDiscModel(centre, 2, 2, 1, m_material), "rings >= 3");
    EXPECT_ASSERTS(GrBuildDiscModel(centre, 2, 3, 1, nullptr), "materialPtr");
}

TEST_F(GrBuildTest, CylinderClosesItsSeamAtAngleZero) {
    const float centre[2] = {1, -1};
    HGrModel model = GrBuildSphereModel(centre, 2, -3, 1, 4, m_material);
    ASSERT_TRUE(model);
    const Geometry g = ReadModel(model);
    HandleClose(model);
    ASSERT_EQ(g.vertices.size(), 22u);
    ASSERT_EQ(g.indices.size(), 48u);
    // With n = 4 the top centre is vertex 0, its rim 1 to 5, the bottom centre 6, its rim 7 to 11,
    // and the side 12 to 21 in top and bottom pairs.
    const uint32_t n = 4;
    // Half the height, (1 - -3) / 2 = 2, against radius 2 gives 45 degrees, a quarter of pi. The
    // top edge therefore lies at v 0.75 and the bottom edge at 0.25.
    const float band = std::atan2(2.0f, 2.0f) / 3.1415927f;  // 0.25
    ExpectVertex(g.vertices[0], V{1, -1, 1, 0, 0, 1, 0.5f, 1}, 0);
    ExpectVertex(g.vertices[n + 2], V{1, -1, -3, 0, 0, -1, 0.5f, 0}, n + 2);
    for (uint32_t i = 0; i <= n; ++i) {
        // The last column uses angle 0 rather than a full turn, but its u is 1, so the texture can
        // wrap without running backwards.
        const float a = i == n ? 0.0f : i * 6.2831855f / n;
        const float c = std::cos(a), s = std::sin(a), u = float(i) / n;
        ExpectVertex(g.vertices[1 + i], V{1 + 2 * c, -1 + 2 * s, 1, 0, 0, 1, u, 0.5f + band}, 1 + i);
        ExpectVertex(g.vertices[n + 3 + i], V{1 + 2 * c, -1 + 2 * s, -3, 0, 0, -1, u, 0.5f - band},
                     n + 3 + i);
        ExpectVertex(g.vertices[2 * n + 4 + 2 * i], V{1 + 2 * c, -1 + 2 * s, 1, c, s, 0, u, 0.5f + band},
                     2 * n + 4 + 2 * i);
        ExpectVertex(g.vertices[2 * n + 5 + 2 * i],
                     V{1 + 2 * c, -1 + 2 * s, -3, c, s, 0, u, 0.5f - band}, 2 * n + 5 + 2 * i);
    }
    // The fifth column repeats the first exactly.
    EXPECT_EQ(g.vertices[5].x, g.vertices[1].x);
    // Compared exactly, not within a tolerance: the sine of a full turn in float is not quite 0,
    // and such a difference would leave a crack at the seam.
    EXPECT_EQ(g.vertices[5].y, g.vertices[1].y);
    EXPECT_EQ(g.vertices[2 * n + 4 + 2 * n].nx, 1.0f);
    EXPECT_EQ(g.vertices[2 * n + 4 + 2 * n].ny, 0.0f);
    EXPECT_EQ(std::vector<uint16_t>(g.indices.begin(), g.indices.begin() + 6),
              (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));
    // Indices 0 to 11 are the top fan, 12 to 23 the bottom fan with reversed winding, and 24 to 47
    // the side.
    EXPECT_EQ(std::vector<uint16_t>(g.indices.begin() + 12, g.indices.begin() + 18),
              (std::vector<uint16_t>{6, 8, 7, 6, 9, 8}));
    EXPECT_EQ(std::vector<uint16_t>(g.indices.begin() + 24, g.indices.begin() + 30),
              (std::vector<uint16_t>{12, 13, 14, 14, 13, 15}));
    EXPECT_EQ(g.indices.back(), 21u);
    EXPECT_ASSERTS(GrBuildSphere(centre, 2, 0, 1, 2), "rings >= 3");
}

TEST_F(GrBuildTest, QuadCornersInEitherTextureMode) {
    const float rect[4] = {0.25f, 0.5f, 0.75f, 1};
    const struct {
        uint32_t mode;
        float uv[4][2];
    } cases[] = {{1, {{0, 1}, {0, 0}, {1, 1}, {1, 0}}},
                 {0, {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}}}};
    for (const auto& c : cases) {
        HGrModel model = GrBuildQuadModel(rect, 2, c.mode, m_material);
        const Geometry g = ReadModel(model);
        HandleClose(model);
        ASSERT_EQ(g.vertices.size(), 4u);
        // Corners go up in y first and then across in x, so the two triangles share the edge
        // between vertices 1 and 2. Mode 1 puts v 1 at the low y, whereas the other mode puts -1
        // there.
        const float xy[4][2] = {{0.25f, 0.5f}, {0.25f, 1}, {0.75f, 0.5f}, {0.75f, 1}};
        for (size_t i = 0; i < 4; ++i)
            ExpectVertex(g.vertices[i], V{xy[i][0], xy[i][1], 2, 0, 0, -1, c.uv[i][0], c.uv[i][1]}, i);
        EXPECT_EQ(g.indices, (std::vector<uint16_t>{0, 1, 2, 2, 1, 3}));
    }
}

TEST_F(GrBuildTest, OneColourTextureFormatsAndMaterialOperations) {
    // Covers the three kinds of alpha: partial needs DXT5, while fully opaque and fully clear both
    // fit DXT1. Partial and clear colours share one operation.
    const struct {
        uint32_t argb, format, op;
    } cases[] = {
        {0x80FF0000, GR_FORMAT_DXT5, 7},
        {0xFFFF0000, GR_FORMAT_DXT1, 0},
        {0x00000000, GR_FORMAT_DXT1, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argb);
        const GrColor color{c.argb};
        HGrTexture texture = GrBuildTextureColorEx(&color, 0);
        uint32_t format = 0, bits = 0;
        DdiTextureGetFormat(IGrTextureGetId(texture), 0, &format, &bits);
        EXPECT_EQ(format, c.format);
        // The built material has the shader of a one-layer material of the
        // expected operation over such a texture, not of the other one.
        HGrMaterial built = GrBuildMaterialColor(&color, 0, 0);
        const uint32_t other = c.op == 7 ? 0 : 7;
        // Equal shader pointers show the same operation was chosen. The third material, built with
        // the other operation, proves that the comparison can tell them apart.
        HGrMaterial same = GrMaterialCreate(1, &texture, &c.op, nullptr, nullptr, nullptr, 0, 0);
        HGrMaterial differs = GrMaterialCreate(1, &texture, &other, nullptr, nullptr, nullptr, 0, 0);
        EXPECT_EQ(IGrMaterialFromHandle(built)->m_shader, IGrMaterialFromHandle(same)->m_shader);
        EXPECT_NE(IGrMaterialFromHandle(built)->m_shader, IGrMaterialFromHandle(differs)->m_shader);
        for (HGrMaterial m : {built, same, differs})
            HandleClose(m);
        HandleClose(texture);
    }
    // Alpha 0: both colour words 0xFFFF and every index 3.
    const GrColor clear{0x00123456};
    uint32_t block[4] = {};
    uint32_t format = 0;
    GrBuildColorBits(&clear, &format, block);
    EXPECT_EQ(format, uint32_t(GR_FORMAT_DXT1));
    // In DXT1, a first colour word not greater than the second selects the mode in which index 3
    // means transparent, so equal words with all index bits set give a clear block.
    EXPECT_EQ(block[0], 0xFFFFFFFFu);
    EXPECT_EQ(block[1], 0xFFFFFFFFu);

    const GrColor green{0xFF00FF00};
    HGrTextureCube cube = GrBuildTextureCubeColor(&green, 0);
    EXPECT_TRUE(cube);
    HandleClose(cube);
}

}  // namespace
