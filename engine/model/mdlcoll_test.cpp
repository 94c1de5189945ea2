// Collision data of models: the collision file readers over files of
// tools/content/gen_model.py and hand-made containers, and the queries on the
// collision layers of the generated prop (layer 1 a 448 x 448 grid at z 0,
// layer 2 the same grid at z -10, 10 units higher since up is -z).

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/services/riff.h"
#include "engine/gr/grgeo_int.h"
#include "engine/gr/grfvf.h"
#include "engine/model/mdlfile.h"
#include "engine/model/mdl_int.h"
#include "engine/model/mdlinst.h"
#include "engine/model/model.h"
#include "engine/model/modelstandin.h"
#include "testsupport/logcapture.h"
#include "testsupport/vh_test.h"
#ifdef _WIN32
#include "testsupport/archivefixture.h"
#include "testsupport/tempdir.h"
#endif

#ifndef VH_MODEL_DATA
#error "VH_MODEL_DATA names the folder of the generated model files"
#endif

namespace {

// Feeds collision files to the readers and probes a placed prop with the queries. For hand-made
// files, the Put helpers fill chunk bytes, MdlcollContainer packs them into a container image and
// the fixture's Put writes it to disk, where ModelOpenCollision picks it up. For the queries, Prop
// creates a model and swaps the collision layers of its geometry for flat grids. TearDown has to
// put the saved layers back before it closes the models, since the geometry is reached through
// them.
const float MDLCOLL_ORIGIN[3] = {0, 0, 0};

struct MdlcollChunk {
    uint32_t id;
    std::vector<uint8_t> data;
};

// Words are stored in the machine's own byte order, which is how the readers copy them out again.
void PutWords(std::vector<uint8_t>* out, std::initializer_list<uint32_t> words) {
    for (uint32_t w : words) {
        const size_t at = out->size();
        out->resize(at + 4);
        std::memcpy(out->data() + at, &w, 4);
    }
}

void PutFloats(std::vector<uint8_t>* out, std::initializer_list<float> values) {
    for (float f : values) {
        uint32_t w;
        std::memcpy(&w, &f, 4);
        PutWords(out, {w});
    }
}

// Writes the chunks in the order given and returns a copy of the saved image, so the result does
// not depend on the container handle closed before it.
std::vector<uint8_t> MdlcollContainer(unsigned type, const std::vector<MdlcollChunk>& chunks) {
    HRiff riff = RiffCreate(type);
    for (const MdlcollChunk& c : chunks) {
        TArray<uint8_t>* out = RiffChunkWriteLock(riff, c.id);
        for (uint8_t b : c.data)
            out->Add(b);
        RiffChunkWriteUnlock(riff, c.id);
    }
    TArray<uint8_t> image;
    RiffSave(riff, &image);
    HandleClose(riff);
    return std::vector<uint8_t>(image.Ptr(), image.Ptr() + image.Count());
}

// A chunk 4011 entry: kind, plane count, planes (normal x, y, z and d).
void PutShape(std::vector<uint8_t>* out, uint32_t kind, uint32_t planes, float base) {
    // An entry takes 8 bytes of head and 16 per plane. The normal's x is base plus the plane's
    // index, so a test can tell from nx which plane it got: base 10 gives 10, 11 and so on.
    PutWords(out, {kind, planes});
    for (uint32_t i = 0; i < planes; ++i)
        PutFloats(out, {base + (float)i, 0, 0, -(base + (float)i)});
}

class ModelCollisionTest : public testing::Test {
protected:
    void SetUp() override {
#ifdef _WIN32
        m_archive.SetUp();
#endif
        ModelStandInReset();
        ModelSetKeepUnusedFiles(0);
    }
    void TearDown() override {
        // The grids belong to the fixture and are closed here. The file's own layers go back into
        // the geometry while the models still keep it alive.
        if (m_geom) {
            for (HGrGeoset g : m_geom->m_collision)
                HandleClose(g);
            m_geom->m_collision = m_saved;
        }
        for (HModel m : m_models)
            HandleClose(m);
        m_models.clear();
        // Comes after the models are closed, so that nothing created by the test still uses the
        // cached files.
        ModelFileFlushAll();
        ModelCollisionShutdown();
#ifdef _WIN32
        m_archive.TearDown();
#endif
    }

    std::wstring Path(const std::string& name) {
        return Work() + L"\\" + std::wstring(name.begin(), name.end());
    }
    std::wstring Put(const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::wstring path = Path(name);
        HFile file = FileHandleOpen(path.c_str(), FILE_OPEN_WRITE);
        EXPECT_TRUE(file);
        if (file) {
            FileHandleWrite(file, bytes.data(), (unsigned)bytes.size());
            // Waited for, so that the test can open the finished file right away.
            EXPECT_EQ(FileHandleWaitWritten(file), 0u);
            HandleClose(file);
        }
        return path;
    }
    std::wstring Stage(const std::string& name) {
        std::ifstream in(std::string(VH_MODEL_DATA) + "/" + name, std::ios::binary);
        EXPECT_TRUE(in.good()) << name << " (made by tools/content/gen_model.py)";
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                         std::istreambuf_iterator<char>());
        return Put(name, bytes);
    }
    // The generated prop with walkable layers: the file's own layers face
    // upward casts, so for the queries (which probe downward) the test puts
    // grids of the same extent, wound for a downward probe, in their place
    // (layer 1 at z 0, layer 2 at z -10) and restores the file's at the end.
    HModel Prop(const MathVec3& at = {0, 0, 0}) {
        const std::wstring path = Stage("prop.mdl");
        HModel m = ModelCreate(path.c_str(), MDLCOLL_ORIGIN, 0, nullptr);
        m_models.push_back(m);
        EXPECT_EQ(ModelIsLoaded(m), 1);
        ModelSetPositionOnly(m, at);
        ModelGeometry* geom = ModelInstanceFromHandle(m)->m_geom;
        EXPECT_TRUE(geom && geom->m_collision.size() == 2);
        // Only the first call in a test swaps the layers. A second swap would save the grids as if
        // they were the file's layers and lose the real ones.
        if (geom && m_saved.empty()) {
            m_geom = geom;
            // The handles are kept, not closed, because the geometry gets them back in TearDown.
            m_saved = geom->m_collision;
            geom->m_collision.clear();
            for (float z : {0.0f, -10.0f})
                geom->m_collision.push_back(Grid(z));
        }
        return m;
    }
    // Eight by eight points, 64 apart, span 0 to 448 in x and y. The 7 x 7 cells of two triangles
    // each make 98 triangles and 294 indices.
    static HGrGeoset Grid(float z) {
        std::vector<MathVec3> points;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                points.push_back({x * 64.0f, y * 64.0f, z});
        std::vector<uint16_t> indices;
        for (uint16_t y = 0; y < 7; ++y)
            for (uint16_t x = 0; x < 7; ++x) {
                // a is the cell's first corner, a + 1 the next one in x and a + 8 the next in y.
                // Cell x 2, y 1 has a = 10 and gives the triangles 10, 18, 11 and 11, 18, 19. In
                // this order both normals point to -z, which is up, towards a probe from above;
                // the reverse order would turn them away.
                const uint16_t a = (uint16_t)(y * 8 + x);
                for (uint16_t i : {a, (uint16_t)(a + 8), (uint16_t)(a + 1), (uint16_t)(a + 1),
                                   (uint16_t)(a + 8), (uint16_t)(a + 9)})
                    indices.push_back(i);
            }
        return GrGeosetCreate((uint32_t)points.size(), GR_FVF_POSITION, points.data(),
                              (uint32_t)indices.size(), indices.data(), 0);
    }
    std::wstring Work() {
#ifdef _WIN32
        return m_dir.Path();
#else
        return L"mdlwork";
#endif
    }

#ifdef _WIN32
    vhtest::TempDir m_dir{L"vh_model_coll_test"};
    vhtest::DefaultArchiveEnvironment m_archive{L"vh_model_coll_archive"};
#endif
    std::vector<HModel> m_models;
    // Stays null in tests that never call Prop, and TearDown then has no layers to restore.
    ModelGeometry* m_geom = nullptr;
    std::vector<HGrGeoset> m_saved;
};

// --- Readers ---------------------------------------------------------------

TEST_F(ModelCollisionTest, ReadsTheGeneratedPropCollisionFile) {
    const std::wstring path = Stage("prop.col");
    HFile file = ModelOpenCollision(path.c_str(), nullptr);
    ASSERT_TRUE(file);
    // Preset to a value the file does not hold, so the zeros below prove that the reader wrote
    // them.
    uint32_t skel = 99, geom = 99;
    TArray<ModelCollisionPoint> points;
    TArray<ModelCollisionShape> cylinders;
    ModelReadCollision(file, &skel, &geom, &points, &cylinders);
    EXPECT_EQ(skel, 0u);
    EXPECT_EQ(geom, 0u);
    ASSERT_EQ(points.Count(), 1u);
    EXPECT_EQ(points[0].group, 4u);
    EXPECT_EQ(points[0].x, 1.0f);
    EXPECT_EQ(points[0].z, 3.0f);
    ASSERT_EQ(cylinders.Count(), 1u);
    EXPECT_EQ(cylinders[0].a, 200.0f);
    EXPECT_EQ(cylinders[0].b, 300.0f);

    TArray<uint32_t> flags, counts;
    TArray<ModelCollisionPlane> planes;
    // The same open file serves both readers, since the first one unlocks it before returning.
    EXPECT_EQ(ModelReadCollisionPlanes(file, &flags, &counts, &planes), 0);
    ASSERT_EQ(flags.Count(), 2u);
    EXPECT_EQ(flags[0], 12u);
    EXPECT_EQ(flags[1], 13u);
    ASSERT_EQ(counts.Count(), 2u);
    EXPECT_EQ(counts[0], 4u);
    EXPECT_EQ(counts[1], 4u);
    ASSERT_EQ(planes.Count(), 8u);
    // Planes 0 to 3 belong to the first shape and 4 to 7 to the second, so index 1 is the first
    // shape's second plane and 7 the last one of all.
    EXPECT_EQ(planes[1].nx, 1.0f);
    EXPECT_EQ(planes[1].d, 64.0f);
    EXPECT_EQ(planes[7].nz, 1.0f);
    EXPECT_EQ(planes[7].d, 100.0f);
    HandleClose(file);
}

TEST_F(ModelCollisionTest, ShapeKindsBecomeFlagsAndUnknownKindsAreSkipped) {
    std::vector<uint8_t> shapes;
    PutWords(&shapes, {1, 7});
    // Kind 7 sits in the middle with three planes. If they were not stepped over in full, the
    // entries for kinds 3 and 4 after it would be misread. Kind 5 is the first number past the
    // known ones.
    for (uint32_t kind : {0u, 1u, 2u, 7u, 3u, 4u, 5u})
        PutShape(&shapes, kind, kind == 7 ? 3 : 1, 10.0f * (float)kind);
    const std::wstring path = Put("kinds.col", MdlcollContainer(2, {{4011, shapes}}));
    HFile file = ModelOpenCollision(path.c_str(), nullptr);
    ASSERT_TRUE(file);
    TArray<uint32_t> flags, counts;
    TArray<ModelCollisionPlane> planes;
    vhtest::LogCapture log;
    EXPECT_EQ(ModelReadCollisionPlanes(file, &flags, &counts, &planes), 0);
    const uint32_t wantFlags[] = {12, 13, 14, 4, 8};
    // Each shape's base is ten times its kind, so the 30 after the 20 shows that reading went on
    // at kind 3.
    const float wantFirst[] = {0, 10, 20, 30, 40};  // kind 7's planes are passed over
    ASSERT_EQ(flags.Count(), 5u);
    ASSERT_EQ(planes.Count(), 5u);
    for (unsigned i = 0; i < 5; ++i) {
        EXPECT_EQ(flags[i], wantFlags[i]) << i;
        EXPECT_EQ(counts[i], 1u) << i;
        EXPECT_EQ(planes[i].nx, wantFirst[i]) << i;
    }
    HandleClose(file);
}

// Cuts a chunk of three shapes at different places. The entries take 24, 40 and 40 bytes after the
// 8-byte head, 112 in all, and reading must stop cleanly at the first one that is incomplete.
TEST_F(ModelCollisionTest, ShapeChunkCutShortYieldsTheEntriesBeforeIt) {
    struct Case {
        const char* what;
        unsigned cut;  // bytes taken off the end
        unsigned shapes;
    } cases[] = {
        {"whole", 0, 3},
        {"last plane short", 4, 2},
        {"last planes missing", 32, 2},
        {"last head short", 32 + 4, 2},
        {"last entry missing", 32 + 8, 2},
        {"second planes short", 32 + 8 + 1, 1},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> shapes;
        PutWords(&shapes, {1, 3});
        PutShape(&shapes, 0, 1, 1);
        PutShape(&shapes, 1, 2, 2);
        PutShape(&shapes, 2, 2, 3);
        // A cut of 4 leaves 28 of the 32 bytes that the third shape's planes need, room for one
        // plane instead of two, so the shape is dropped whole. A cut of 41 leaves the second shape
        // 31 bytes, and only the first one remains.
        shapes.resize(shapes.size() - c.cut);
        const std::wstring path = Put("cut.col", MdlcollContainer(2, {{4011, shapes}}));
        HFile file = ModelOpenCollision(path.c_str(), nullptr);
        ASSERT_TRUE(file);
        TArray<uint32_t> flags, counts;
        TArray<ModelCollisionPlane> planes;
        ModelReadCollisionPlanes(file, &flags, &counts, &planes);
        EXPECT_EQ(flags.Count(), c.shapes) << c.what;
        EXPECT_EQ(counts.Count(), c.shapes) << c.what;
        unsigned planeTotal = 0;
        for (unsigned i = 0; i < counts.Count(); ++i)
            planeTotal += counts[i];
        // The flat array holds exactly the planes that the counts promise, so a dropped shape
        // leaves none of its planes behind.
        EXPECT_EQ(planes.Count(), planeTotal) << c.what;
        // The next case writes to the same name, so the file is closed first.
        HandleClose(file);
    }
}

TEST_F(ModelCollisionTest, OtherContainersAndVersionsGiveNothing) {
    std::vector<uint8_t> flagsChunk, paths, cylinders, shapes;
    // Geometry flags come before skeleton flags in the chunk, the reverse of the reader's
    // parameters, so the good container is expected to give skel 0x22 and geom 0x11.
    PutWords(&flagsChunk, {1, 0x11, 0x22});
    PutWords(&paths, {2, 1, 0x0201, 0, 0, 0});
    PutWords(&cylinders, {1, 1, 0, 0, 0, 0});
    // One shape of kind 0 without planes. It is valid and adds a flag and a count but no plane.
    PutWords(&shapes, {1, 1, 0, 0});
    // Wrong versions, a short flag chunk and a count of 0 cylinders.
    std::vector<uint8_t> shortFlags, paths3, cyl0, shapes2;
    PutWords(&shortFlags, {1, 0x11});
    PutWords(&paths3, {3, 1, 0x0201, 0, 0, 0});
    PutWords(&cyl0, {1, 0});
    PutWords(&shapes2, {2, 1, 0, 0});
    const std::vector<MdlcollChunk> all = {{4012, flagsChunk}, {4004, paths}, {4007, cylinders}, {4011, shapes}};
    struct Case {
        const char* file;
        uint32_t container;
        std::vector<MdlcollChunk> chunks;
        // shapes is the expected number of cylinders and also of convex shapes; the chunks are
        // made so that both agree in every case.
        uint32_t skel, geom, points, shapes;
    };
    const Case cases[] = {
        {"type5.col", 5, all, 7, 8, 0, 0},  // another container: nothing, outputs untouched
        {"type2.col", 2, all, 0x22, 0x11, 1, 1},  // the right container: everything arrives
        {"versions.col", 2, {{4012, shortFlags}, {4004, paths3}, {4007, cyl0}, {4011, shapes2}}, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::wstring path = Put(c.file, MdlcollContainer(c.container, c.chunks));
        HFile file = ModelOpenCollision(path.c_str(), nullptr);
        ASSERT_TRUE(file);
        // The presets tell two outcomes apart: an unaccepted container leaves 7 and 8, while an
        // accepted one without a usable flag chunk sets both to 0.
        uint32_t skel = 7, geom = 8;
        TArray<ModelCollisionPoint> points;
        TArray<ModelCollisionShape> shapesOut;
        ModelReadCollision(file, &skel, &geom, &points, &shapesOut);
        EXPECT_EQ(skel, c.skel);
        EXPECT_EQ(geom, c.geom);
        EXPECT_EQ(points.Count(), c.points);
        EXPECT_EQ(shapesOut.Count(), c.shapes);
        TArray<uint32_t> flags, counts;
        TArray<ModelCollisionPlane> planes;
        ModelReadCollisionPlanes(file, &flags, &counts, &planes);
        EXPECT_EQ(flags.Count(), c.shapes);
        HandleClose(file);
    }
    // A null file does nothing.
    TArray<uint32_t> flags, counts;
    TArray<ModelCollisionPlane> planes;
    EXPECT_EQ(ModelReadCollisionPlanes(nullptr, &flags, &counts, &planes), 0);
    // The null file is noticed before any output is used, so null outputs do no harm here.
    ModelReadCollision(nullptr, nullptr, nullptr, nullptr, nullptr);
}

// Opens a path that was never written and expects a null handle, a nonzero error and a single log
// line.
TEST_F(ModelCollisionTest, MissingFileIsLoggedWithTheCallersError) {
    vhtest::LogCapture log;
    uint32_t error = 0;
    const std::wstring path = Path("missing.col");
    EXPECT_FALSE(ModelOpenCollision(path.c_str(), &error));
    EXPECT_NE(error, 0u);
    // The text stops before the number in parentheses, so the test does not depend on which error
    // the system reports.
    EXPECT_EQ(log.Count(LOG_DIAGNOSTIC, L"Model: collision data for model file '" + path + L"' could not be opened"), 1u);
}

// --- Queries on the layers -------------------------------------------------

TEST_F(ModelCollisionTest, EmptyPickKeepsReportingAChange) {
    // The prop stands at the origin, so its grids cover 0 to 448 in x and y. The point at 100, 100
    // hits them and the one at 5000, 5000 is far outside.
    HModel m = Prop();
    HGrGeoset geoset = nullptr;
    uint32_t checksum = 0x1234;
    int changed = -1;
    // A previous pick's geoset is closed by an empty one.
    EXPECT_EQ(ModelPickGeoset(m, {100, 100, 0}, 1, 0, &geoset, &checksum, &changed), 1);
    ASSERT_TRUE(geoset);
    for (int round = 0; round < 3; ++round) {
        // The first round closes the geoset of the pick above. The later rounds have nothing left
        // to close and must still return 1 with changed set.
        EXPECT_EQ(ModelPickGeoset(m, {5000, 5000, 0}, 1, 0, &geoset, &checksum, &changed), 1) << round;
        EXPECT_EQ(changed, 1);
        EXPECT_EQ(geoset, nullptr);
        EXPECT_EQ(checksum, 0u);
    }
    // A layer the prop does not have finds nothing.
    EXPECT_EQ(ModelPickGeoset(m, {100, 100, 0}, 3, 0, &geoset, &checksum, &changed), 1);
    // Layer 3 is past the prop's two layers, so no probe is made and the pick ends up empty.
    EXPECT_EQ(geoset, nullptr);
}

TEST_F(ModelCollisionTest, SamePickTwiceChangesOnce) {
    // Moved by 1000 in x, the prop covers x 1000 to 1448. The picks at 1100 and 1300 hit only if
    // the probe takes the placement into account; they fall at 100 and 300 within the grid.
    HModel m = Prop({1000, 0, 0});
    HGrGeoset geoset = nullptr;
    uint32_t checksum = 0;
    int changed = -1;
    EXPECT_EQ(ModelPickGeoset(m, {1100, 100, 0}, 1, 0, &geoset, &checksum, &changed), 1);
    EXPECT_EQ(changed, 1);
    ASSERT_TRUE(geoset);
    EXPECT_NE(checksum, 0u);
    // The picked triangle's corners, in world space.
    CIGrGeoset* picked = IGrGeosetFromHandle(geoset);
    ASSERT_GE(picked->m_data->m_vertexCount, 3u);
    const HGrGeoset first = geoset;
    const uint32_t firstSum = checksum;
    // The sum matches and the geoset is still held, so the call returns 0 and leaves the caller's
    // handle alone instead of building an equal geoset.
    EXPECT_EQ(ModelPickGeoset(m, {1100, 100, 0}, 1, 0, &geoset, &checksum, &changed), 0);
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(geoset, first);
    EXPECT_EQ(checksum, firstSum);
    // Another triangle: a new geoset.
    EXPECT_EQ(ModelPickGeoset(m, {1300, 300, 0}, 1, 0, &geoset, &checksum, &changed), 1);
    // Local 300, 300 lies in cell 4, 4 and the first pick in cell 1, 1. The corners differ, and so
    // must the sum.
    EXPECT_NE(checksum, firstSum);
    // The pick hands its geoset to the caller, who closes the last one; earlier ones are closed by
    // the pick that replaces them.
    HandleCloseSafe(geoset);
}

TEST_F(ModelCollisionTest, RayReportsTheFirstLayerHitNotTheNearest) {
    HModel m = Prop();
    // dist goes in as the caller's limit and wantDist is what should come out on a hit, counted
    // from the start. From z -100 it is 90 to layer 2 and 100 to layer 1.
    struct Case {
        const char* what;
        MathVec3 start, end;
        float dist;
        int hit;
        uint32_t layer;
        float wantDist;
    } cases[] = {
        // Down through layer 2 (z -10) to layer 1 (z 0): layer 1 wins.
        {"both layers", {100, 100, -100}, {100, 100, 100}, 1e9f, 1, 1, 100},
        // The caller's distance stops short of layer 1.
        {"only layer 2 in reach", {100, 100, -100}, {100, 100, 100}, 95, 1, 2, 90},
        // The segment ends between the layers.
        {"segment ends above layer 1", {100, 100, -100}, {100, 100, -5}, 1e9f, 1, 2, 90},
        {"beside the prop", {1000, 100, -100}, {1000, 100, 100}, 1e9f, 0, 0, 0},
        {"zero length", {100, 100, 0}, {100, 100, 0}, 1e9f, 0, 0, 0},
    };
    for (const Case& c : cases) {
        float dist = c.dist;
        uint32_t layer = 77;
        EXPECT_EQ(ModelIntersectRay(m, c.start, c.end, 0, &dist, &layer), c.hit) << c.what;
        EXPECT_EQ(layer, c.layer) << c.what;
        // On a miss the distance passed in has to come back unchanged, which is why c.dist is
        // expected then.
        EXPECT_NEAR(dist, c.hit ? c.wantDist : c.dist, 0.01f) << c.what;
    }
}

TEST_F(ModelCollisionTest, HeightIsFoundWithin12000AboveThePoint) {
    // Raised to z 500, which puts layer 1 at 500 and layer 2 at 490.
    HModel m = Prop({0, 0, 500});
    // The probe starts 12000 above the point. For z 12499 that is 499, just above layer 1 at 500,
    // which is hit; for z 12501 it is 501, already past the surface. A point at z 400 lies above
    // the surface and still finds it, as the probe has no lower limit.
    struct Case {
        const char* what;
        MathVec3 point;
        uint32_t layer;
        float radius;
        bool hit;
        float height;
    } cases[] = {
        {"layer 1", {100, 100, 600}, 1, 0, true, 500},
        {"layer 2", {100, 100, 600}, 2, 0, true, 490},
        {"cylinder probe", {100, 100, 600}, 1, 5, true, 500},
        {"surface just under 12000 above", {100, 100, 500 + 11999}, 1, 0, true, 500},
        {"surface more than 12000 above", {100, 100, 500 + 12001}, 1, 0, false, 0},
        {"point above the surface", {100, 100, 400}, 1, 0, true, 500},
        {"beside the prop", {-100, 100, 600}, 1, 0, false, 0},
        {"layer the prop lacks", {100, 100, 600}, 3, 0, false, 0},
    };
    for (const Case& c : cases) {
        // A height that no case expects, so a miss that wrote to it would show.
        float height = -1;
        EXPECT_EQ(ModelGetHeightAt(m, c.point, c.layer, c.radius, &height), c.hit) << c.what;
        EXPECT_NEAR(height, c.hit ? c.height : -1.0f, 0.05f) << c.what;
    }
}

}  // namespace
