// The cloths of model instances: built from the geometry's cloth records
// into the graphics layer's cloths after the clouds, hanging from their
// locked vertices as the model is drawn, switched to the reduced level with
// the model's detail, left out with one line when a record does not fit;
// the companion texture and the re-blit of a blit slot. The records are put
// into the cached geometry of the generated simple.mdl before its first
// instance is built; graphics through the real layer over the recording
// back end.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "base/rtl/array.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "engine/gr/grcloth_int.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtex2d_int.h"
#include "engine/gr/grtexmod.h"
#include "engine/model/mdl_int.h"
#include "engine/model/mdlbloat.h"
#include "engine/model/mdlcloth.h"
#include "engine/model/mdlinst.h"
#include "engine/model/mdlmtl.h"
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

const float MDLINSTCLOTH_ORIGIN[3] = {0, 0, 0};
constexpr float FRAME = 1.0f / 30;

template <class T>
void Put(std::vector<uint8_t>* out, const T& v) {
    const auto* p = reinterpret_cast<const uint8_t*>(&v);
    out->insert(out->end(), p, p + sizeof v);
}
template <class T>
void PutAll(std::vector<uint8_t>* out, const std::vector<T>& v) {
    for (const T& x : v)
        Put(out, x);
}

struct Shape {
    uint32_t bone, kind;
    float center[3], axis[3], radius;
};

// A bloated cloth record, written field by field from the record's layout.
// The default: a square of side 20 held by its two near corners (0, 0, 0)
// and (10, 0, 0)... the free corners 20 units out along y at the same
// height; one texture set, one group on bone 0, one detail level.
struct Cloth {
    uint32_t material = 0;
    uint8_t flags = 0x2;
    float mass = 1.0f;
    uint8_t rigidness = 8;
    uint8_t texSets = 1;
    std::vector<uint32_t> groupCounts{1}, transforms{0}, vertexGroups{0, 0};
    std::vector<std::array<float, 3>> positions{{0, 0, 0}, {10, 0, 0}, {0, 20, 0}, {10, 20, 0}};
    std::vector<uint16_t> indices{0, 1, 2, 1, 3, 2};
    uint32_t lockCount = 2;
    std::vector<Shape> shapes;
    std::vector<float> softLocks;
    std::vector<uint16_t> pairs0{0, 2, 1, 2, 1, 3, 2, 3};
    std::vector<float> rest0{20.0f, std::sqrt(500.0f), 20.0f, 10.0f};
    uint16_t lod1Vertices = 0;
    std::vector<uint16_t> pairs1, lod1Indices, rebuild;
    std::vector<float> rest1, weights;

    std::vector<uint8_t> Bytes() const {
        std::vector<uint8_t> out;
        Put(&out, (uint32_t)groupCounts.size());
        Put(&out, (uint32_t)transforms.size());
        Put(&out, material);
        Put(&out, flags);
        Put(&out, mass);
        Put(&out, rigidness);
        Put(&out, (uint8_t)0);
        Put(&out, texSets);
        Put(&out, (uint16_t)positions.size());
        Put(&out, (uint32_t)indices.size());
        Put(&out, lockCount);
        Put(&out, (uint32_t)shapes.size());
        Put(&out, (uint16_t)softLocks.size());
        Put(&out, (uint16_t)rest0.size());
        Put(&out, (uint16_t)rest1.size());
        Put(&out, lod1Vertices);
        Put(&out, (uint32_t)lod1Indices.size());
        EXPECT_EQ(out.size(), 46u);
        PutAll(&out, groupCounts);
        PutAll(&out, transforms);
        PutAll(&out, vertexGroups);
        for (size_t v = 0; v < positions.size(); ++v) {
            PutAll(&out, std::vector<float>(positions[v].begin(), positions[v].end()));
            for (uint32_t k = 0; k < texSets; ++k) {
                Put(&out, (float)(v % 2));
                Put(&out, (float)(v / 2));
            }
        }
        PutAll(&out, indices);
        for (const Shape& s : shapes)
            Put(&out, s);
        PutAll(&out, softLocks);
        PutAll(&out, pairs0);
        PutAll(&out, rest0);
        PutAll(&out, pairs1);
        PutAll(&out, rest1);
        PutAll(&out, lod1Indices);
        PutAll(&out, weights);
        PutAll(&out, rebuild);
        return out;
    }
};
static_assert(sizeof(Shape) == 36);

// A stored cloth (the form of the downloaded files) of a strip `columns`
// wide and `rows` deep, its top row locked to bone 0, hanging along +y: the
// expansion makes its reduced level.
std::vector<uint8_t> StoredStrip(uint32_t columns, uint32_t rows) {
    std::vector<uint8_t> out;
    const uint32_t n = columns * (rows + 1);
    std::vector<uint16_t> idx;
    for (uint32_t y = 0; y < rows; ++y)
        for (uint32_t x = 0; x + 1 < columns; ++x) {
            const uint16_t a = (uint16_t)(y * columns + x), d = (uint16_t)(a + columns);
            idx.insert(idx.end(), {a, (uint16_t)(a + 1), d, (uint16_t)(a + 1), (uint16_t)(d + 1), d});
        }
    Put(&out, 1u);              // groups
    Put(&out, 1u);              // transforms
    Put(&out, 0u);              // material
    Put(&out, (uint8_t)0);      // flags
    Put(&out, 1.5f);            // mass
    Put(&out, (uint8_t)6);      // rigidness
    Put(&out, (uint8_t)1);      // bend constraints
    Put(&out, (uint8_t)1);      // texture sets
    Put(&out, (uint16_t)n);
    Put(&out, (uint32_t)idx.size());
    Put(&out, (uint16_t)columns);  // locks
    Put(&out, (uint8_t)0);         // shapes
    Put(&out, (uint16_t)0);        // soft locks
    EXPECT_EQ(out.size(), 31u);
    Put(&out, 1u);  // group 0: one transform
    Put(&out, 0u);  // bone 0
    for (uint32_t v = 0; v < columns; ++v)
        Put(&out, 0u);
    for (uint32_t y = 0; y <= rows; ++y)
        for (uint32_t x = 0; x < columns; ++x)
            PutAll(&out, std::vector<float>{x * 4.0f, y * 4.0f, 0.0f, (float)x / columns, (float)y / rows});
    PutAll(&out, idx);
    return out;
}

template <class T>
std::vector<uint8_t> BytesOf(const std::vector<T>& v) {
    std::vector<uint8_t> out;
    PutAll(&out, v);
    return out;
}

// The one reader of the record layout, against the record written field by
// field above: every array where the writer put it, the size, every cut,
// and the counts that cannot add up.
TEST(ModelClothLayout, FindsEveryArrayOfTheRecord) {
    Cloth c;
    c.flags = 0;  // two levels, groups for the locked vertices only
    c.texSets = 2;
    c.groupCounts = {2};
    c.transforms = {7, 9};
    c.vertexGroups = {0, 0};
    c.shapes = {{3, 1, {1, 2, 3}, {0, 0, 1}, 4}, {5, 0, {6, 7, 8}, {1, 0, 0}, 2}};
    c.softLocks = {0.5f, 0.25f};
    c.lod1Vertices = 3;
    c.pairs1 = {0, 2, 1, 2};
    c.rest1 = {20.0f, 22.5f};
    c.lod1Indices = {0, 1, 2};
    c.weights = {0.5f, 0.25f, 0.25f};
    c.rebuild = {0, 1, 2};
    const std::vector<uint8_t> bytes = c.Bytes();
    MdlClothLayout l;
    ASSERT_EQ(MdlClothReadLayout(bytes.data(), bytes.size(), &l), MDL_CLOTH_OK);
    EXPECT_EQ(l.size, bytes.size());
    EXPECT_EQ(MdlClothRecordSize(bytes.data()), bytes.size());
    EXPECT_EQ(l.groups, 1u);
    EXPECT_EQ(l.transforms, 2u);
    EXPECT_EQ(l.vertexCount, 4u);
    EXPECT_EQ(l.groupEntries, 2u);
    EXPECT_EQ(l.transitions, 1u);
    EXPECT_EQ(l.mass, 1.0f);
    EXPECT_EQ(l.rigidness, 8u);
    std::vector<float> vertices;
    for (size_t v = 0; v < c.positions.size(); ++v) {
        vertices.insert(vertices.end(), c.positions[v].begin(), c.positions[v].end());
        for (uint32_t k = 0; k < c.texSets; ++k)
            vertices.insert(vertices.end(), {(float)(v % 2), (float)(v / 2)});
    }
    std::vector<uint8_t> shapes;
    for (const Shape& s : c.shapes)
        Put(&shapes, s);
    const struct {
        const char* what;
        uint32_t offset;
        std::vector<uint8_t> expect;
    } arrays[] = {
        {"group counts", l.groupCounts, BytesOf(c.groupCounts)},
        {"transforms", l.transformList, BytesOf(c.transforms)},
        {"vertex groups", l.vertexGroups, BytesOf(c.vertexGroups)},
        {"vertices", l.vertices, BytesOf(vertices)},
        {"indices", l.indices, BytesOf(c.indices)},
        {"shapes", l.shapeList, shapes},
        {"soft locks", l.softLockList, BytesOf(c.softLocks)},
        {"pairs 0", l.pairs0, BytesOf(c.pairs0)},
        {"lengths 0", l.rest0, BytesOf(c.rest0)},
        {"pairs 1", l.pairs1, BytesOf(c.pairs1)},
        {"lengths 1", l.rest1, BytesOf(c.rest1)},
        {"level 1 indices", l.lod1IndexList, BytesOf(c.lod1Indices)},
        {"weights", l.weights, BytesOf(c.weights)},
        {"rebuild", l.rebuild, BytesOf(c.rebuild)},
    };
    for (const auto& a : arrays) {
        SCOPED_TRACE(a.what);
        ASSERT_LE(a.offset + a.expect.size(), bytes.size());
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + a.offset, bytes.begin() + a.offset + a.expect.size()),
                  a.expect);
    }
    EXPECT_EQ(l.rebuild + 6u, l.size) << "the rebuild list ends the record";

    MdlClothLayout untouched;
    for (size_t avail = 0; avail < bytes.size(); ++avail)
        EXPECT_EQ(MdlClothReadLayout(bytes.data(), avail, &untouched), MDL_CLOTH_CUT_SHORT) << avail;
    // Counts beyond any record size.
    std::vector<uint8_t> huge = bytes;
    memset(&huge[22], 0xFF, 4);  // indices
    memset(&huge[30], 0xFF, 4);  // shapes
    EXPECT_EQ(MdlClothReadLayout(huge.data(), SIZE_MAX, &untouched), MDL_CLOTH_CUT_SHORT);
    EXPECT_EQ(MdlClothRecordSize(huge.data()), 0u);
    Cloth locks = c;
    locks.lockCount = 5;
    EXPECT_EQ(MdlClothReadLayout(locks.Bytes().data(), SIZE_MAX, &untouched), MDL_CLOTH_LOCKS);
    Cloth level1 = c;
    level1.lod1Vertices = 5;
    level1.weights.clear();
    level1.rebuild.clear();
    EXPECT_EQ(MdlClothReadLayout(level1.Bytes().data(), SIZE_MAX, &untouched), MDL_CLOTH_LEVEL1_VERTICES);
    // With one level the level 1 vertex count is not read, and there are
    // no transitions.
    level1.flags = 0x2;
    const std::vector<uint8_t> one = level1.Bytes();
    ASSERT_EQ(MdlClothReadLayout(one.data(), one.size(), &l), MDL_CLOTH_OK);
    EXPECT_EQ(l.transitions, 0u);
    EXPECT_EQ(l.size, one.size());
}

class ModelClothTest : public testing::Test {
protected:
    void SetUp() override {
#ifdef _WIN32
        m_archive.SetUp();
#endif
        ModelStandInReset();
        ModelSetKeepUnusedFiles(0);
        for (const char* name : {"simple.mdl", "partskel.mdl", "partbody.mdl", "partcape.mdl"})
            Stage(name);
    }
    void TearDown() override {
        for (HModel m : m_models)
            HandleClose(m);
        m_models.clear();
        ModelSetView(0, 0, 0, 0, 0, 1);
        EXPECT_EQ(ModelGetLiveInstanceCount(), 0u);
        ModelFileFlushAll();
        EXPECT_EQ(ModelFileGetCachedCount(), 0u);
        ModelStandInReset();
#ifdef _WIN32
        m_archive.TearDown();
#endif
    }

    std::wstring Path(const std::string& name) { return Work() + L"\\" + std::wstring(name.begin(), name.end()); }
    void Stage(const std::string& name) {
        std::ifstream in(std::string(VH_MODEL_DATA) + "/" + name, std::ios::binary);
        ASSERT_TRUE(in.good()) << name << " (made by tools/content/gen_model.py)";
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        HFile file = FileHandleOpen(Path(name).c_str(), FILE_OPEN_WRITE);
        ASSERT_TRUE(file);
        FileHandleWrite(file, bytes.data(), (unsigned)bytes.size());
        EXPECT_EQ(FileHandleWaitWritten(file), 0u);
        HandleClose(file);
    }
    std::wstring Work() {
#ifdef _WIN32
        return m_dir.Path();
#else
        return L"mdlwork";
#endif
    }
    // The cached geometry of simple.mdl, loaded and not built yet.
    ModelGeometry* Geometry() {
        ModelGeometry* geom = nullptr;
        ModelSkeleton* skel = nullptr;
        ModelFileLoad(Path("simple.mdl").c_str(), &geom, &skel, nullptr);
        EXPECT_FALSE(geom->m_built);
        return geom;
    }
    // simple.mdl with the cloth block of the records, at the position.
    HModel WithCloths(const std::vector<std::vector<uint8_t>>& records, const float* position = MDLINSTCLOTH_ORIGIN) {
        ModelGeometry* geom = Geometry();
        geom->m_cloths.clear();
        for (const auto& r : records)
            geom->m_cloths.insert(geom->m_cloths.end(), r.begin(), r.end());
        geom->m_clothCount = (uint32_t)records.size();
        geom->m_flags |= MODEL_GEOMETRY_FLAG_EFFECTS;
        return Create(position);
    }
    HModel Create(const float* position = MDLINSTCLOTH_ORIGIN) {
        HModel m = ModelCreate(Path("simple.mdl").c_str(), position, MODEL_CREATE_NO_SOUNDS, nullptr);
        m_models.push_back(m);
        return m;
    }
    // n frames of 1/30 s.
    static void Draw(HModel m, uint32_t frames, uint32_t drawFlags = 0) {
        TArray<HGrModel> list;
        for (uint32_t i = 0; i < frames; ++i) {
            list.Truncate(0);
            ModelDraw(m, FRAME, &list, drawFlags);
        }
    }

#ifdef _WIN32
    vhtest::TempDir m_dir{L"vh_model_cloth_test"};
    vhtest::DefaultArchiveEnvironment m_archive{L"vh_model_cloth_archive"};
#endif
    std::vector<HModel> m_models;
};

ModelInstance* MdlinstclothInst(HModel m) {
    return ModelInstanceFromHandle(m);
}

CIGrCloth* GrCloth(HModel m, uint32_t i = 0) {
    return IGrClothFromHandle(MdlinstclothInst(m)->m_cloths[i].cloth);
}

float Distance(const MathVec3& a, const MathVec3& b) {
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Each cloth record becomes a submodel after the geosets (and clouds), with
// the material of its index; the model keeps posing for them.
TEST_F(ModelClothTest, ClothsFollowTheGeosetsInTheGraphicsModel) {
    Cloth a, b;
    b.flags = 0x2 | 0x1;  // double-sided
    b.mass = 3.0f;
    b.rigidness = 20;
    HModel m = WithCloths({a.Bytes(), b.Bytes()});
    ASSERT_EQ(ModelIsLoaded(m), 1);
    ModelInstance* inst = MdlinstclothInst(m);
    ASSERT_EQ(inst->m_cloths.size(), 2u);
    EXPECT_EQ(ModelInstanceClothCount(inst), 2u);
    EXPECT_EQ(inst->m_geosetCount, 1u);
    const CIGrModel* gm = IGrModelFromHandle(inst->m_grModel);
    ASSERT_EQ(gm->m_submodel.Count(), 3u);
    for (uint32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(inst->m_cloths[i].submodel, 1 + i);
        EXPECT_EQ(gm->m_submodel[1 + i].dynaset, GrCloth(m, i));
    }
    EXPECT_EQ(inst->m_componentMtls, (std::vector<uint32_t>{0, 0, 0}));
    EXPECT_EQ(inst->m_cloths[1].rigidness, 20u);
    EXPECT_EQ(inst->m_cloths[1].mass, 3.0f);
    EXPECT_EQ(GrCloth(m, 0)->m_doubleSided, 0u);
    EXPECT_NE(GrCloth(m, 1)->m_doubleSided, 0u);
    EXPECT_EQ(GrCloth(m, 0)->m_numLockedVerts, 2u);
    EXPECT_EQ(GrCloth(m, 0)->m_cps[0].constraints.Count(), 4u);
    EXPECT_EQ(GrCloth(m, 0)->m_numLodLevels, 1u) << "flag 0x2: one detail level";
    // No device with the normals capability: the layer normalises.
    EXPECT_TRUE(GrCloth(m, 0)->m_flags & GR_CLOTH_NORMALIZE);
    EXPECT_TRUE(inst->m_flags & MODEL_FLAG_POSE_ALWAYS);
}

// Drawn frame after frame, the locked corners stay where the model's bone
// puts them, the free corners keep the lengths of their constraints and
// swing down below the locks (+z is down) without ever rising above them:
// the cloth hangs. A model placed elsewhere carries its cloth along, and
// its locks follow the model when it moves.
TEST_F(ModelClothTest, AClothHangsFromItsLockedVerticesAsTheModelIsDrawn) {
    const float places[2][3] = {{0, 0, 0}, {300, -200, 50}};
    for (const auto& place : places) {
        SCOPED_TRACE(place[0]);
        Cloth c;
        HModel m = WithCloths({c.Bytes()}, place);
        ASSERT_EQ(ModelIsLoaded(m), 1);
        const MathVec3 at = {place[0], place[1], place[2]};
        float deepest = -INFINITY;
        for (uint32_t frame = 0; frame < 60; ++frame) {
            Draw(m, 1);
            const GrClothLod& lod = GrCloth(m)->m_cps[0];
            ASSERT_EQ(lod.current.Count(), 4u);
            for (uint32_t v = 0; v < 2; ++v) {
                const MathVec3 want = {at.x + c.positions[v][0], at.y + c.positions[v][1], at.z + c.positions[v][2]};
                ASSERT_LT(Distance(lod.current[v], want), 1e-3f) << "locked vertex " << v << ", frame " << frame;
            }
            for (size_t k = 0; k < c.rest0.size(); ++k) {
                const float d = Distance(lod.current[c.pairs0[2 * k]], lod.current[c.pairs0[2 * k + 1]]);
                ASSERT_NEAR(d, c.rest0[k], 0.15f * c.rest0[k]) << "constraint " << k << ", frame " << frame;
            }
            for (uint32_t v = 2; v < 4; ++v) {
                ASSERT_GT(lod.current[v].z, at.z - 1.0f) << "free vertex " << v << ", frame " << frame;
                deepest = std::fmax(deepest, lod.current[v].z - at.z);
            }
        }
        EXPECT_GT(deepest, 15.0f) << "the free corners fell to hang below the locks";
        // The model moves 30 units: the locks follow at once.
        const MathVec3 moved = {place[0] + 30, place[1], place[2]};
        ModelSetPositionDir(m, moved, MathVec3{0, 1, 0});
        Draw(m, 1);
        const GrClothLod& lod = GrCloth(m)->m_cps[0];
        EXPECT_LT(Distance(lod.current[0], moved), 1e-3f);
        EXPECT_LT(Distance(lod.current[2], lod.current[0]), 1.15f * 20.0f);
        HandleClose(m);
        m_models.clear();
    }
}

// A stored strip expanded with its reduced level: drawn far away (detail
// level 2) the cloth simulates its reduced level; with draw flag 2 the level
// stays; near again it goes back, and the strip still hangs from its locks.
TEST_F(ModelClothTest, TheReducedLevelFollowsTheModelsDetailLevel) {
    const std::vector<uint8_t> stored = StoredStrip(6, 6);
    TArray<uint8_t> bloated;
    ASSERT_TRUE(MdlDecompCloth(1, stored.data(), stored.data() + stored.size(), &bloated));
    ASSERT_FALSE(bloated[12] & 0x2) << "the strip keeps a reduced level";
    HModel m = WithCloths({std::vector<uint8_t>(bloated.Ptr(), bloated.Ptr() + bloated.Count())});
    ASSERT_EQ(ModelIsLoaded(m), 1);
    CIGrCloth* cloth = GrCloth(m);
    ASSERT_EQ(cloth->m_numLodLevels, 2u);
    Draw(m, 5);
    EXPECT_EQ(cloth->m_lodLevel, 0u);
    EXPECT_FALSE(MdlinstclothInst(m)->m_state & MODEL_STATE_CLOTH_DETAIL);

    struct Step {
        float eye;           // camera distance along x
        uint32_t drawFlags;  // 2: keep the detail level
        uint32_t lod;
    };
    // 700 units: metric 490000, level 2; 30 units: level 1.
    const Step steps[] = {{700, 0, 1}, {30, MODEL_DRAW_KEEP_DETAIL, 1}, {30, 0, 0}, {700, 0, 1}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.eye);
        ModelSetView(s.eye, 0, 0, -1, 0, 0);
        Draw(m, 3, s.drawFlags);
        EXPECT_EQ(cloth->m_lodLevel, s.lod);
        EXPECT_EQ((MdlinstclothInst(m)->m_state & MODEL_STATE_CLOTH_DETAIL) != 0, s.lod == 1);
    }
    // The reduced strip hangs from the same locks and falls below them.
    float deepest = -INFINITY;
    for (uint32_t frame = 0; frame < 30; ++frame) {
        Draw(m, 1);
        const GrClothLod& lod = cloth->m_cps[1];
        for (uint32_t v = 0; v < 6; ++v)
            ASSERT_LT(Distance(lod.current[v], {v * 4.0f, 0, 0}), 1e-3f) << "locked vertex " << v;
        for (uint32_t v = 6; v < lod.current.Count(); ++v)
            deepest = std::fmax(deepest, lod.current[v].z);
    }
    EXPECT_GT(deepest, 10.0f);
}

// A record the graphics layer cannot take is left out with one line naming
// it; the model builds without it and draws.
TEST_F(ModelClothTest, RecordsThatDoNotFitAreLeftOutWithOneLine) {
    struct Case {
        const char* reason;
        void (*edit)(Cloth*);
    };
    const Case cases[] = {
        {"mtlIndex < mtlCount", [](Cloth* c) { c->material = 1; }},
        {"pCloth->rigidness > 0 && pCloth->rigidness < 32", [](Cloth* c) { c->rigidness = 0; }},
        {"pCloth->rigidness > 0 && pCloth->rigidness < 32", [](Cloth* c) { c->rigidness = 32; }},
        {"mass > 0", [](Cloth* c) { c->mass = 0; }},
        {"mass > 0", [](Cloth* c) { c->mass = NAN; }},
        {"texture coordinate sets 1..4", [](Cloth* c) { c->texSets = 5; }},
        {"a cloth hangs from a group",
         [](Cloth* c) {
             c->lockCount = 0;
             c->vertexGroups.clear();
         }},
        {"groupCount",
         [](Cloth* c) {
             c->groupCounts.clear();
             c->transforms.clear();
         }},
        {"transformCount <= 4",
         [](Cloth* c) {
             c->groupCounts = {5};
             c->transforms = {0, 0, 0, 0, 0};
         }},
        {"cloth.transCount", [](Cloth* c) { c->groupCounts = {2}; }},
        {"bone < 256", [](Cloth* c) { c->transforms = {256}; }},
        {"m_vertGroups[i] < matrixCount", [](Cloth* c) { c->vertexGroups = {0, 1}; }},
        {"vertex position", [](Cloth* c) { c->positions[3][1] = INFINITY; }},
        {"index < vertexCount", [](Cloth* c) { c->indices[4] = 4; }},
        {"index < vertexCount", [](Cloth* c) { c->indices.pop_back(); }},
        {"curr->index[0] < m_count", [](Cloth* c) { c->pairs0[7] = 4; }},
        {"curr->index[0] < m_count", [](Cloth* c) { c->rest0[1] = 0; }},
        {"No valid case for switch variable 'curr->type'",
         [](Cloth* c) { c->shapes.push_back({0, 3, {0, 0, 0}, {0, 0, 1}, 1}); }},
        {"index < m_worldToCombined.Count()",
         [](Cloth* c) { c->shapes.push_back({1, GR_CLOTH_SHAPE_SPHERE, {0, 0, 0}, {0, 0, 1}, 1}); }},
        {"pCloth->softLockCount == pCloth->vertexCount - pCloth->lockCount",
         [](Cloth* c) { c->softLocks = {0.5f}; }},
        // A reduced level naming vertices beyond its own.
        {"index < lod1VertexCount",
         [](Cloth* c) {
             c->flags = 0;
             c->lod1Vertices = 3;
             c->lod1Indices = {0, 1, 3};
             c->weights = {1, 0, 0};
             c->rebuild = {0, 1, 2};
         }},
        {"rebuild[i][k] < lod1Count",
         [](Cloth* c) {
             c->flags = 0;
             c->lod1Vertices = 3;
             c->lod1Indices = {0, 1, 2};
             c->weights = {1, 0, 0};
             c->rebuild = {0, 1, 3};
         }},
        {"vertexCount >= m_numLockedVerts",
         [](Cloth* c) {
             c->flags = 0;
             c->lod1Vertices = 1;
             c->weights = {1, 0, 0, 1, 0, 0, 1, 0, 0};
             c->rebuild = {0, 0, 0, 0, 0, 0, 0, 0, 0};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        Cloth bad;
        c.edit(&bad);
        vhtest::LogCapture log;
        // The bad record first, a good one after it: that one builds.
        HModel m = WithCloths({bad.Bytes(), Cloth().Bytes()});
        const std::wstring want = L"effect 0 left out (" + std::wstring(c.reason, c.reason + strlen(c.reason)) + L")";
        ASSERT_EQ(log.Lines().size(), 1u);
        EXPECT_NE(log.Lines()[0].second.find(want), std::wstring::npos) << std::string(
            log.Lines()[0].second.begin(), log.Lines()[0].second.end());
        ASSERT_EQ(ModelIsLoaded(m), 1);
        ASSERT_EQ(MdlinstclothInst(m)->m_cloths.size(), 2u);
        EXPECT_FALSE(MdlinstclothInst(m)->m_cloths[0].cloth);
        ASSERT_TRUE(MdlinstclothInst(m)->m_cloths[1].cloth);
        EXPECT_EQ(MdlinstclothInst(m)->m_cloths[1].submodel, 1u);
        Draw(m, 2);
        HandleClose(m);
        m_models.clear();
    }
}

// A cloth block cut anywhere, or filled with noise, leaves the cloths out
// and never reaches the graphics layer's checks.
TEST_F(ModelClothTest, CutAndNoisyClothBlocksBuildTheRest) {
    const std::vector<uint8_t> good = Cloth().Bytes();
    std::mt19937 rnd(130);
    std::vector<std::vector<uint8_t>> blocks;
    for (size_t cut = 0; cut < good.size(); cut += 7)
        blocks.emplace_back(good.begin(), good.begin() + (long)cut);
    for (int i = 0; i < 40; ++i) {
        std::vector<uint8_t> noise = good;
        for (int k = 0; k < 6; ++k)
            noise[rnd() % noise.size()] = (uint8_t)rnd();
        blocks.push_back(noise);
    }
    for (const auto& block : blocks) {
        vhtest::LogCapture log;
        HModel m = WithCloths({block});
        ASSERT_EQ(ModelIsLoaded(m), 1);
        EXPECT_LE(log.Lines().size(), 1u);
        EXPECT_EQ(MdlinstclothInst(m)->m_cloths.size(), 1u);
        Draw(m, 2);
        HandleClose(m);
        m_models.clear();
    }
}

// The generated cape part carries a cloth that combining keeps: the
// combined model builds it after its geosets, and again on new geometry.
TEST_F(ModelClothTest, TheCombinedCapeBuildsItsCloth) {
    HModel m = ModelCreateFromSkeleton(Path("partskel.mdl").c_str(), MDLINSTCLOTH_ORIGIN, MODEL_CREATE_NO_SOUNDS, nullptr);
    m_models.push_back(m);
    const std::wstring body = Path("partbody.mdl"), cape = Path("partcape.mdl");
    const wchar_t* names[] = {body.c_str(), cape.c_str()};
    ModelAddGeometry(m, 2, names, nullptr);
    ASSERT_EQ(ModelIsLoaded(m), 1);
    ModelInstance* inst = MdlinstclothInst(m);
    ASSERT_EQ(inst->m_cloths.size(), 1u);
    ASSERT_TRUE(inst->m_cloths[0].cloth);
    EXPECT_EQ(inst->m_cloths[0].submodel, inst->m_geosetCount);
    EXPECT_EQ(GrCloth(m)->m_numLockedVerts, 2u);
    EXPECT_EQ(GrCloth(m)->m_shapes.Count(), 1u);
    Draw(m, 10);
    // New geometry: the cloth goes with the old graphics model and a new
    // one is built.
    const CIGrCloth* before = GrCloth(m);
    const wchar_t* again[] = {cape.c_str()};
    ModelAddGeometry(m, 1, again, nullptr);
    ASSERT_EQ(ModelIsLoaded(m), 1);
    ASSERT_EQ(inst->m_cloths.size(), 1u);
    ASSERT_TRUE(inst->m_cloths[0].cloth);
    EXPECT_EQ(inst->m_cloths[0].submodel, inst->m_geosetCount);
    (void)before;
    Draw(m, 2);
}

// The companion texture of a blit slot comes from the path after the slot's
// default; ModelBlitTexture copies the default into the caller's texture of
// the slot, and does nothing for a slot that shows the default itself.
TEST_F(ModelClothTest, CompanionTextureAndTheReblitOfASlot) {
    if (!ModelTexIsInitialized())
        ModelTexInitialize();
    ModelGeometry* geom = Geometry();
    // The one material's layer takes blit slot 2 with a companion (slot byte
    // 0x22): its default is path 0, the companion path 1.
    geom->m_texFiles = {Work() + L"\\default.dds", Work() + L"\\mask.dds"};
    ModelTextureTable& t = geom->m_textures;
    ASSERT_EQ(geom->m_layeredMtls.size(), 1u);
    geom->m_layeredMtls[0].texCount = 1;
    t.slot = {0x22};
    t.texFlags = {0};
    t.texSource = {0};
    t.texTransformHash = {0};
    t.transformIndex = {0};
    t.texOp = {0};
    t.texPathIndex = {0};

    const uint32_t dims[2] = {8, 8};
    HGrTexture mine = GrTextureCreateEmpty(GR_FORMAT_ARGB_8888, dims, 0, GR_TEXTURE_ENABLE_MODIFICATION);
    HGrTexture blit[MODEL_NUM_TEX_BLITIDS] = {nullptr, nullptr, mine};
    HModel withMine = ModelCreate(Path("simple.mdl").c_str(), MDLINSTCLOTH_ORIGIN, MODEL_CREATE_NO_SOUNDS, blit);
    m_models.push_back(withMine);
    HModel plain = Create();
    ASSERT_EQ(ModelIsLoaded(withMine), 1);

    ModelGeometryMtls* data = ModelGeometryGetMtls(geom);
    HGrTexture tex = nullptr, companion = nullptr;
    ModelGetTexture(withMine, 2, &tex, &companion);
    ASSERT_TRUE(tex);
    EXPECT_EQ(IGrTextureGetId(tex), IGrTextureGetId(mine)) << "the caller's texture";
    ASSERT_TRUE(companion);
    ASSERT_TRUE(data->companions[2]);
    EXPECT_EQ(IGrTextureGetId(companion), IGrTextureGetId(data->companions[2]));
    EXPECT_NE(IGrTextureGetId(companion), IGrTextureGetId(data->defaults[2]));
    HandleClose(tex);
    HandleClose(companion);
    // A slot without a texture entry has neither; both outs null only check
    // the slot.
    ModelGetTexture(withMine, 4, &tex, &companion);
    EXPECT_FALSE(tex);
    EXPECT_FALSE(companion);
    ModelGetTexture(withMine, 3, nullptr, nullptr);
    EXPECT_ASSERTS(ModelGetTexture(withMine, 6, nullptr, nullptr), "blitTexId < MODEL_NUM_TEX_BLITIDS");

    // The model without a caller texture shows the default in the slot.
    ModelGetTexture(plain, 2, &tex, nullptr);
    ASSERT_TRUE(tex);
    EXPECT_EQ(IGrTextureGetId(tex), IGrTextureGetId(data->defaults[2]));
    HandleClose(tex);

    // Re-blit. A slot that shows the default itself has nothing to take
    // back (copying a texture onto itself would be refused).
    ModelBlitTexture(plain, 2);
    // The default as a picture of one colour (its file is not there).
    const uint32_t side[2] = {8, 8};
    void* level[16];
    void* block = GrImageAlloc(GR_FORMAT_ARGB_8888, side, 1, level);
    for (uint32_t i = 0; i < 64; ++i)
        static_cast<uint32_t*>(level[0])[i] = 0xFF00FF00;
    HandleClose(data->defaults[2]);
    data->defaults[2] = GrTextureCreate(block, GR_FORMAT_ARGB_8888, side, 1, GR_TEXTURE_BLIT_SOURCE);
    GrImageFree(block);
    auto pixel = [&](uint32_t x, uint32_t y) {
        IGrTextureMakeReady(mine);
        const auto* d = static_cast<const CIGrTexture2dData*>(IGrTextureRefOf(mine)->m_data);
        return static_cast<const uint32_t*>(d->m_bits[0])[y * d->m_dims.x + x];
    };
    ModelBlitTexture(withMine, 4);  // no texture in slot 4
    ModelBlitTexture(withMine, 2);
    EXPECT_EQ(pixel(0, 0), 0xFF00FF00u) << "the default copied into the caller's texture";
    EXPECT_EQ(pixel(7, 7), 0xFF00FF00u);
    EXPECT_ASSERTS(ModelBlitTexture(withMine, 6), "blitTexId < MODEL_NUM_TEX_BLITIDS");
    HandleClose(mine);
}

}  // namespace
