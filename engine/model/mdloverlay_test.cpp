// Debug overlays: the hull faces of convex shapes, polygon clipping, the
// path walls and flat paths, the bounding cylinder heights, sound markers
// and the overlay models of the generated test models.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "base/rtl/file.h"
#include "engine/gr/grmodel.h"
#include "engine/model/mdl_int.h"
#include "engine/gr/grfvf.h"
#include "engine/model/mdlfile.h"
#include "engine/model/mdlfvf.h"
#include "engine/model/mdlinst.h"
#include "engine/model/mdloverlay.h"
#include "engine/model/model.h"
#include "engine/model/modelstandin.h"
#include "testsupport/vh_test.h"
#ifdef _WIN32
#include "testsupport/archivefixture.h"
#include "testsupport/tempdir.h"
#endif

#ifndef VH_MODEL_DATA
#error "VH_MODEL_DATA names the folder of the generated model files"
#endif

namespace {

// A path record: flags byte, a byte, the narrow byte, a byte, x, y, z.
ModelCollisionPoint Record(uint8_t flags, bool narrow, float x, float y, float z) {
    // Zeroing the record first leaves no stray values in it. The copy then lays the four bytes
    // over its start, where the path code reads the flags from byte 0 and the narrow mark from
    // byte 2.
    ModelCollisionPoint r{};
    uint8_t bytes[4] = {flags, 0, (uint8_t)(narrow ? 1 : 0), 0};
    std::memcpy(&r, bytes, 4);
    r.x = x;
    r.y = y;
    r.z = z;
    return r;
}

// Each side of a box has four corners, and the mesh holds the faces in plane order without sharing
// vertices between them. This order is what lets the checks find a face by dividing an index.
TEST(ModelOverlayShapes, BoxHullGivesSixQuadsOnItsFaces) {
    // The box |x| <= 10, |y| <= 20, |z| <= 30 (inside: n.p + d <= 0).
    const ModelCollisionPlane box[6] = {{1, 0, 0, -10}, {-1, 0, 0, -10}, {0, 1, 0, -20},
                                        {0, -1, 0, -20}, {0, 0, 1, -30}, {0, 0, -1, -30}};
    ModelOverlayMesh<ModelHullVertex> mesh;
    ModelHullMesh(6, box, &mesh);
    ASSERT_EQ(mesh.vertices.size(), 24u) << "four corners a face";
    ASSERT_EQ(mesh.indices.size(), 36u) << "two triangles a face";
    for (size_t i = 0; i < mesh.vertices.size(); ++i) {
        const ModelHullVertex& v = mesh.vertices[i];
        // Four vertices a face in plane order: vertex 9 belongs to plane 9 / 4 = 2, which is (0,
        // 1, 0, -20), so its y has to be 20.
        const ModelCollisionPlane& face = box[i / 4];
        EXPECT_NEAR(face.nx * v.position.x + face.ny * v.position.y + face.nz * v.position.z + face.d, 0, 1e-2)
            << i;
        // A corner of the box lies at its full extent on the three axes at once. Absolute values
        // pin a vertex to a corner without fixing the order in which a face lists its corners.
        EXPECT_NEAR(std::fabs(v.position.x), 10, 1e-2) << i;
        EXPECT_NEAR(std::fabs(v.position.y), 20, 1e-2) << i;
        EXPECT_NEAR(std::fabs(v.position.z), 30, 1e-2) << i;
        EXPECT_EQ(v.normal.x, face.nx);
        EXPECT_EQ(v.normal.z, face.nz);
    }
    for (size_t t = 0; t < 12; ++t) {
        // Triangles 2f and 2f + 1 form the fan of face f. Triangles 4 and 5, for example, may only
        // use vertices 8 to 11, which divide by 4 to give 2.
        const size_t face = t / 2;
        for (size_t k = 0; k < 3; ++k)
            EXPECT_EQ(mesh.indices[t * 3 + k] / 4, face) << t;
    }
    // A plane whose normal is not of unit length gives no face.
    const ModelCollisionPlane bad[1] = {{2, 0, 0, -10}};
    ModelOverlayMesh<ModelHullVertex> none;
    ModelHullMesh(1, bad, &none);
    EXPECT_TRUE(none.vertices.empty());
}

TEST(ModelOverlayShapes, GroundParallelPlanesTakeTheXAxis) {
    // The test value is |n.z|, since the other vector is (0, 0, -1). The third and fourth normals
    // lie on either side of the 0.95 limit: 0.9539 takes the x axis and 0.9165 takes -z.
    const struct {
        MathVec3 normal;
        MathVec3 axis;
    } cases[] = {
        {{0, 0, 1}, {1, 0, 0}},
        {{0, 0, -1}, {1, 0, 0}},
        {{0, 0.3f, 0.9539f}, {1, 0, 0}},
        {{0, 0.4f, 0.9165f}, {0, 0, -1}},
        {{1, 0, 0}, {0, 0, -1}},
    };
    for (const auto& c : cases) {
        const MathVec3 a = ModelHullAxis(c.normal);
        // The two possible axes both have y = 0, so x and z are enough to tell them apart.
        EXPECT_EQ(a.x, c.axis.x) << c.normal.z;
        EXPECT_EQ(a.z, c.axis.z) << c.normal.z;
    }
}

TEST(ModelOverlayShapes, ClippingKeepsTheFrontSide) {
    const std::vector<MathVec3> square = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}};
    // The count includes points made by the cut. With (-1, 0, 0, 5) the part x < 5 stays: two old
    // corners plus (5, 0) and (5, 10). With (-1, -1, 0, 5) only the origin passes x + y < 5, and
    // the new points (5, 0) and (0, 5) make a triangle. With (-1, 0, 0, 10) the corners at x = 10
    // give exactly 0, count as on the plane and stay.
    const struct {
        const char* what;
        ModelCollisionPlane plane;
        size_t count;
        float maxX;
    } cases[] = {
        {"all in front", {1, 0, 0, 1}, 4, 10},
        {"all behind", {1, 0, 0, -11}, 0, 0},
        {"cut at x 5", {-1, 0, 0, 5}, 4, 5},
        {"corner cut", {-1, -1, 0, 5}, 3, 5},
        {"touching edge stays", {-1, 0, 0, 10}, 4, 10},
    };
    for (const auto& c : cases) {
        // Clipping changes the polygon in place, so each case starts from a fresh copy of the
        // square.
        std::vector<MathVec3> polygon = square;
        ModelClipPolygon(&polygon, c.plane);
        EXPECT_EQ(polygon.size(), c.count) << c.what;
        // Starting at 0 also serves the case that is clipped away completely: the loop does not
        // run and 0 is the expected value.
        float maxX = 0;
        for (const MathVec3& p : polygon)
            maxX = std::max(maxX, p.x);
        EXPECT_NEAR(maxX, c.maxX, 1e-4) << c.what;
    }
}

// One list feeds both builders: a wide path of three records, a narrow path of two and a single
// point. A path of n records has n - 1 segments, and each segment takes four vertices of its own.
TEST(ModelOverlayShapes, PathsOfThreeRecordsGiveTwoSegments) {
    TArray<ModelCollisionPoint> records;
    records.Add(Record(0, false, 0, 0, 0));
    records.Add(Record(0, false, 100, 0, 0));
    // Flag 0x2 closes the path here. Without it another segment would join (100, 100, 0) to the
    // first record of the next path.
    records.Add(Record(0x2, false, 100, 100, 0));
    // The next path starts after the end record: one narrow segment.
    records.Add(Record(0, true, 0, 0, -50));
    records.Add(Record(0x2, true, 0, 100, -50));
    // A point starts no segment, so it adds nothing to the walls or strips and shows up only as a
    // square in flat[2].
    records.Add(Record(0x1, false, 7, 8, 9));  // a point
    ModelOverlayMesh<MathVec3> walls[2];
    ModelPathWalls(records, walls);
    ASSERT_EQ(walls[0].vertices.size(), 8u);
    EXPECT_EQ(walls[0].indices.size(), 12u);
    ASSERT_EQ(walls[1].vertices.size(), 4u);
    // Wide: 100 below and above; narrow: 25 below, 0 above (up is -z).
    EXPECT_EQ(walls[0].vertices[0].z, -100.0f);
    EXPECT_EQ(walls[0].vertices[1].z, 100.0f);
    // Vertices 4 to 7 are the second segment, from (100, 0, 0) to (100, 100, 0). Vertex 4 lies at
    // its start and vertex 6 at its end.
    EXPECT_EQ(walls[0].vertices[4].x, 100.0f) << "the second segment starts at the middle record";
    EXPECT_EQ(walls[0].vertices[6].y, 100.0f);
    // The narrow records have z = -50. The wall runs from -50 - 25 = -75 to the records' own
    // height.
    EXPECT_EQ(walls[1].vertices[0].z, -75.0f);
    EXPECT_EQ(walls[1].vertices[1].z, -50.0f);

    ModelOverlayMesh<MathVec3> flat[3];
    ModelPathFlat(records, flat);
    EXPECT_EQ(flat[0].vertices.size(), 8u);
    EXPECT_EQ(flat[1].vertices.size(), 4u);
    ASSERT_EQ(flat[2].vertices.size(), 4u);
    // The square is centred on the point (7, 8, 9) and reaches 20 to each side, so its first
    // corner has x = 7 - 20 = -13.
    EXPECT_EQ(flat[2].vertices[0].x, 7.0f - 20);
    // The first strip runs along x: 10 to each side in y.
    EXPECT_NEAR(flat[0].vertices[0].y, -10, 1e-5);
    EXPECT_NEAR(flat[0].vertices[1].y, 10, 1e-5);
    // The narrow strip runs along y: 5 to each side in x.
    EXPECT_NEAR(std::fabs(flat[1].vertices[0].x), 5, 1e-5);

    // A record that would start a segment past the end starts none.
    TArray<ModelCollisionPoint> cut;
    // This record lacks the end flag, but no record follows it. The builder has to stop at the end
    // of the array as well as at flag 0x2.
    cut.Add(Record(0, false, 0, 0, 0));
    ModelOverlayMesh<MathVec3> none[2];
    ModelPathWalls(cut, none);
    EXPECT_TRUE(none[0].vertices.empty());
}

TEST(ModelOverlayShapes, ColoursHeightsAndMarkers) {
    // The rows with two flags fix the precedence: 0x3 gets the colour of 0x1, not that of 0x2,
    // while 0xC has a colour of its own that is neither that of 0x4 nor that of 0x8. No flags at
    // all gives opaque black; 0x10 gives black with the alpha 0x60 of the other flagged rows.
    const struct {
        uint32_t flags, color;
    } colors[] = {{0, 0xFF000000}, {0x1, 0x6000FF00}, {0x3, 0x6000FF00}, {0x2, 0x600000FF},
                  {0xC, 0x60CF6060}, {0x4, 0x60FFFF00}, {0x8, 0x6000FFFF}, {0x10, 0x60000000}};
    for (const auto& c : colors)
        EXPECT_EQ(ModelHullColor(c.flags), c.color) << c.flags;
    // A negative top moves to h2 and leaves h1 at 0, so -20 spans z from 0 to 20. With a positive
    // top, a negative bottom is raised to 0, and a positive one is kept: 72 and 10 span z from -72
    // to -10.
    const struct {
        float top, bottom, h1, h2;
    } heights[] = {{-20, 0, 0, -20}, {72, 0, 72, 0}, {72, -5, 72, 0}, {72, 10, 72, 10}};
    for (const auto& h : heights) {
        // No row expects -1, so an output the function fails to write is noticed.
        float h1 = -1, h2 = -1;
        ModelBoundsHeights(h.top, h.bottom, &h1, &h2);
        EXPECT_EQ(h1, h.h1) << h.top << " " << h.bottom;
        EXPECT_EQ(h2, h.h2) << h.top << " " << h.bottom;
    }
    EXPECT_EQ(ModelMarkerRadius(0), 1080.0f);
    EXPECT_EQ(ModelMarkerRadius(250), 250.0f);
}

// A geoset of two vertices in the given graphics format (position first,
// then the components present in format order, 4-byte group words).
ModelGeoset LineSource(uint32_t grFvf, uint32_t stride, const std::vector<float>& words) {
    ModelGeoset g{};
    g.grFvf = grFvf;
    g.mdlFvf = MDL_FVF_POSITION;
    g.stride = stride;
    // The count follows from the data: 6 words of 4 bytes at a stride of 12 give 2 vertices. The
    // words must therefore fill whole vertices.
    g.vertexCount = (uint32_t)(words.size() * 4 / stride);
    g.vertices.resize(words.size() * 4);
    std::memcpy(g.vertices.data(), words.data(), g.vertices.size());
    return g;
}

MathVec3 At(const ModelOverlayLines& lines, size_t vertex) {
    MathVec3 p;
    // The position takes the first 12 bytes of a vertex in these formats. Copying it out avoids
    // reading floats through a byte pointer.
    std::memcpy(&p, &lines.vertices[vertex * lines.stride], 12);
    return p;
}

TEST(ModelOverlayShapes, NormalLinesRunFourUnitsAlongEachDirection) {
    struct Case {
        const char* name;
        uint32_t fvf, stride;
        std::vector<float> words;
        std::vector<MathVec3> ends;  // of vertex 0's lines
    } cases[] = {
        {"position only: along -z", GR_FVF_POSITION, 12, {1, 2, 3, 4, 5, 6}, {{1, 2, -1}}},
        {"normal", GR_FVF_POSITION | GR_FVF_NORMAL, 24, {1, 2, 3, 1, 0, 0, 4, 5, 6, 0, 1, 0}, {{5, 2, 3}}},
        {"normal, tangent and bitangent", GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TANGENT | GR_FVF_BITANGENT, 48,
         {0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 1, 0, 9, 9, 9, 0, 0, 1, 1, 0, 0, 0, 1, 0},
         {{0, 0, 4}, {4, 0, 0}, {0, 4, 0}}},
    };
    for (const Case& c : cases) {
        const ModelOverlayLines lines = ModelNormalLineVertices(LineSource(c.fvf, c.stride, c.words));
        const size_t perVertex = c.ends.size();
        ASSERT_EQ(lines.stride, c.stride) << c.name;
        // Two source vertices, two copies per line and one line per direction. The format with
        // three directions gives 2 * 2 * 3 = 12 vertices of 48 bytes.
        ASSERT_EQ(lines.vertices.size(), 2 * 2 * perVertex * c.stride) << c.name;
        for (size_t k = 0; k < perVertex; ++k) {
            // The lines of vertex 0 come first, and line k owns output vertices 2k (the unmoved
            // copy) and 2k + 1 (the moved one).
            const MathVec3 a = At(lines, 2 * k), b = At(lines, 2 * k + 1);
            EXPECT_EQ(a.x, c.words[0]) << c.name;
            EXPECT_EQ(a.z, c.words[2]) << c.name;
            EXPECT_FLOAT_EQ(b.x, c.ends[k].x) << c.name << " line " << k;
            EXPECT_FLOAT_EQ(b.y, c.ends[k].y) << c.name << " line " << k;
            EXPECT_FLOAT_EQ(b.z, c.ends[k].z) << c.name << " line " << k;
        }
        // Degenerate triangles (a, a + 1, a + 1).
        ASSERT_EQ(lines.indices.size(), 2 * perVertex * 3) << c.name;
        // The second line starts at index 3 and uses vertices 2 and 3, giving (2, 3, 3).
        EXPECT_EQ(lines.indices[3], 2);
        EXPECT_EQ(lines.indices[4], 3);
        EXPECT_EQ(lines.indices[5], 3);
    }
    // Short vertex data gives nothing.
    ModelGeoset shortData = LineSource(GR_FVF_POSITION, 12, {1, 2, 3});
    // The data holds one vertex of 12 bytes, but the count now asks for 24. The builder must
    // compare the two before it reads.
    shortData.vertexCount = 2;
    EXPECT_TRUE(ModelNormalLineVertices(shortData).indices.empty());
}

TEST(ModelOverlayShapes, BoneCountsGiveColours) {
    // Counts outside 2 to 4 fall back to white, so five bones look the same as one.
    struct Case {
        uint32_t bones, color;
    } cases[] = {{1, 0xFFFFFFFF}, {2, 0xFFFF0000}, {3, 0xFF00FF00}, {4, 0xFF0000FF}, {5, 0xFFFFFFFF}};
    for (const Case& c : cases)
        EXPECT_EQ(ModelBoneCountColor(c.bones), c.color) << c.bones;

    // Two vertices in groups 1 and 0 of a geoset whose groups have 3 and 1
    // transforms; the group word follows the position.
    std::vector<float> words = {1, 2, 3, 0, 4, 5, 6, 0};
    const uint32_t groups[2] = {1, 0};
    // The group is an integer stored among floats. Its bits are copied, because assigning 1 as a
    // float would store a different bit pattern.
    std::memcpy(&words[3], &groups[0], 4);
    std::memcpy(&words[7], &groups[1], 4);
    ModelGeoset g = LineSource(GR_FVF_POSITION | GR_FVF_GROUP, 16, words);
    // Group 0 has three transforms and group 1 has one. The vertices name the groups in reverse
    // order, so vertex 0 is white and vertex 1 green; a lookup by vertex number would swap them.
    g.groups = {3, 1};
    const std::vector<ModelBoneColorVertex> v = ModelBoneColorVertices(g);
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[0].group, 1u);
    EXPECT_EQ(v[0].color, 0xFFFFFFFFu);
    EXPECT_EQ(v[1].group, 0u);
    EXPECT_EQ(v[1].color, 0xFF00FF00u);
    EXPECT_EQ(v[1].position.x, 4.0f);
}

// Copies generated model files to a place the engine can open and creates models from them.
// Handles put in m_models are closed by TearDown, so a test must not close them itself.
class ModelOverlayTest : public testing::Test {
protected:
    void SetUp() override {
#ifdef _WIN32
        m_archive.SetUp();
#endif
        ModelStandInReset();
    }
    void TearDown() override {
        // The models are closed before the model files are flushed, and the archive that SetUp
        // made first goes last.
        for (HModel m : m_models)
            HandleClose(m);
        ModelFileFlushAll();
#ifdef _WIN32
        m_archive.TearDown();
#endif
    }
    HModel Create(const std::string& name) {
        const std::wstring path = Stage(name);
        const float origin[3] = {0, 0, 0};
        HModel m = ModelCreate(path.c_str(), origin, 0, nullptr);
        m_models.push_back(m);
        return m;
    }
    std::wstring Stage(const std::string& name) {
        std::ifstream in(std::string(VH_MODEL_DATA) + "/" + name, std::ios::binary);
        // The fatal ASSERT macros return without a value, so they cannot be used in a function
        // that returns a path. EXPECT records the failure and goes on.
        EXPECT_TRUE(in.good()) << name;
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
#ifdef _WIN32
        // Widening character by character is right for plain ASCII names, which the test models
        // have.
        const std::wstring path = m_dir.Path() + L"\\" + std::wstring(name.begin(), name.end());
#else
        const std::wstring path = L"mdlwork\\" + std::wstring(name.begin(), name.end());
#endif
        HFile file = FileHandleOpen(path.c_str(), FILE_OPEN_WRITE);
        EXPECT_TRUE(file);
        FileHandleWrite(file, bytes.data(), (unsigned)bytes.size());
        // The write has to be finished before the handle is closed and the model loader opens the
        // same path.
        EXPECT_EQ(FileHandleWaitWritten(file), 0u);
        HandleClose(file);
        return path;
    }

#ifdef _WIN32
    vhtest::TempDir m_dir{L"vh_model_overlay_test"};
    vhtest::DefaultArchiveEnvironment m_archive{L"vh_model_overlay_archive"};
#endif
    std::vector<HModel> m_models;
};

TEST_F(ModelOverlayTest, OverlayModelsOfTheTestModels) {
    HModel m = Create("simple.mdl");
    ASSERT_EQ(ModelIsLoaded(m), 1);
    ModelInstance* inst = ModelInstanceFromHandle(m);
    // No lights: no column.
    EXPECT_EQ(ModelSetDebugOverlay(m, 9), 1);
    EXPECT_FALSE(inst->m_grEffectModel);
    // The one sound: a box and a cylinder.
    EXPECT_EQ(ModelSetDebugOverlay(m, 10), 1);
    ASSERT_TRUE(inst->m_grEffectModel);
    EXPECT_EQ(IGrModelFromHandle(inst->m_grEffectModel)->m_submodel.Count(), 2u);
    EXPECT_TRUE(inst->m_flags & MODEL_FLAG_DIRTY);
    // Cylinder 0 of the skeleton.
    EXPECT_EQ(ModelSetDebugOverlay(m, 7), 1);
    ASSERT_TRUE(inst->m_grEffectModel);
    EXPECT_EQ(IGrModelFromHandle(inst->m_grEffectModel)->m_submodel.Count(), 1u);
    EXPECT_EQ(ModelSetDebugOverlay(m, 0), 0);
    EXPECT_FALSE(inst->m_grEffectModel);

    // The prop's two collision meshes (its disk file has no path records).
    HModel prop = Create("prop.mdl");
    ModelInstance* pinst = ModelInstanceFromHandle(prop);
    EXPECT_EQ(ModelSetDebugOverlay(prop, 2), 1);
    ASSERT_TRUE(pinst->m_grEffectModel);
    EXPECT_EQ(IGrModelFromHandle(pinst->m_grEffectModel)->m_submodel.Count(), 2u);
}

TEST_F(ModelOverlayTest, NormalsAndBoneCountsMirrorTheModelsGeosets) {
    HModel m = Create("simple.mdl");
    ASSERT_EQ(ModelIsLoaded(m), 1);
    ModelInstance* inst = ModelInstanceFromHandle(m);
    for (uint32_t type : {5u, 6u}) {
        EXPECT_EQ(ModelSetDebugOverlay(m, type), 1);
        ASSERT_TRUE(inst->m_grEffectModel) << type;
        // One overlay submodel stands for each geoset of the model, in contrast to the shape
        // overlays, whose count depends on what they draw.
        EXPECT_EQ(IGrModelFromHandle(inst->m_grEffectModel)->m_submodel.Count(), inst->m_geosetCount) << type;
        EXPECT_TRUE(inst->m_flags & MODEL_FLAG_OVERLAY_MIRRORS) << type;
        EXPECT_TRUE(inst->m_flags & MODEL_FLAG_DIRTY) << type;
    }
    // Another type clears the mirroring.
    EXPECT_EQ(ModelSetDebugOverlay(m, 7), 1);
    EXPECT_FALSE(inst->m_flags & MODEL_FLAG_OVERLAY_MIRRORS);
    // Drawing with the overlay lists it beside the model.
    EXPECT_EQ(ModelSetDebugOverlay(m, 5), 1);
    TArray<HGrModel> list;
    ModelDraw(m, 0.0f, &list, 0);
    bool listed = false;
    // The whole list is searched because the overlay's place in it is not part of what is checked.
    for (unsigned i = 0; i < list.Count(); ++i)
        listed = listed || list[i] == inst->m_grEffectModel;
    EXPECT_TRUE(listed);
}

// effects.mdl: one geoset, then clouds, a lightning and a streak. The
// overlays of types 5 and 6 hold them after the geoset's replacement, the
// same components with the same materials as the model.
TEST_F(ModelOverlayTest, NormalsAndBoneCountsKeepTheEffects) {
    HModel m = Create("effects.mdl");
    ASSERT_EQ(ModelIsLoaded(m), 1);
    ModelInstance* inst = ModelInstanceFromHandle(m);
    ASSERT_TRUE(inst->m_grModel);
    CIGrModel* model = IGrModelFromHandle(inst->m_grModel);
    const uint32_t count = model->m_submodel.Count();
    ASSERT_GT(count, inst->m_geosetCount + 2) << "clouds, a lightning and a streak";
    ASSERT_FALSE(inst->m_clouds.empty());
    ASSERT_FALSE(inst->m_lightnings.empty());
    ASSERT_FALSE(inst->m_streaks.empty());
    for (uint32_t type : {5u, 6u}) {
        SCOPED_TRACE(type);
        EXPECT_EQ(ModelSetDebugOverlay(m, type), 1);
        ASSERT_TRUE(inst->m_grEffectModel);
        CIGrModel* overlay = IGrModelFromHandle(inst->m_grEffectModel);
        // Equal counts also allow the loops below to use one index for both models.
        ASSERT_EQ(overlay->m_submodel.Count(), count);
        // The geosets come first and have new geometry in the overlay. From m_geosetCount on, the
        // effects keep their index and share the model's geometry, shader and collage.
        for (uint32_t i = 0; i < inst->m_geosetCount; ++i)
            EXPECT_NE(IGrModelGetSubmodelGeometry(overlay, i), IGrModelGetSubmodelGeometry(model, i)) << i;
        for (uint32_t i = inst->m_geosetCount; i < count; ++i) {
            EXPECT_EQ(IGrModelGetSubmodelGeometry(overlay, i), IGrModelGetSubmodelGeometry(model, i)) << i;
            EXPECT_EQ(overlay->m_submodel[i].shaderId, model->m_submodel[i].shaderId) << i;
            EXPECT_EQ(overlay->m_submodel[i].collageId, model->m_submodel[i].collageId) << i;
        }
    }
    EXPECT_EQ(ModelSetDebugOverlay(m, 0), 0);
    EXPECT_FALSE(inst->m_grEffectModel);
}

TEST_F(ModelOverlayTest, NewGeometryBuildsTheOverlayAgain) {
    const std::wstring skeleton = Stage("partskel.mdl");
    const std::wstring part = Stage("partbody.mdl");
    const float origin[3] = {0, 0, 0};
    HModel m = ModelCreateFromSkeleton(skeleton.c_str(), origin, 0, nullptr);
    m_models.push_back(m);
    ModelInstance* inst = ModelInstanceFromHandle(m);
    // The type is remembered even though a bare skeleton shows nothing. Adding geometry later
    // builds the overlay without another call to set it.
    EXPECT_EQ(ModelSetDebugOverlay(m, 7), 1);
    EXPECT_FALSE(inst->m_grEffectModel) << "nothing to show before the geometry";
    const wchar_t* names[] = {part.c_str()};
    ModelAddGeometry(m, 1, names, nullptr);
    ASSERT_EQ(ModelIsLoaded(m), 1);
    ASSERT_TRUE(inst->m_grEffectModel);
    const HGrModel first = inst->m_grEffectModel;
    // Adding the same part again rebuilds the model and its overlay. The count of 1 below shows
    // that the cylinder is not added a second time.
    ModelAddGeometry(m, 1, names, nullptr);
    ASSERT_TRUE(inst->m_grEffectModel);
    EXPECT_EQ(IGrModelFromHandle(inst->m_grEffectModel)->m_submodel.Count(), 1u);
    (void)first;
}

}  // namespace
