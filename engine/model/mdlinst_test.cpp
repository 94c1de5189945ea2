// Model instances on the generated test models (tools/content/gen_model.py):
// the placeholder, building once per geometry, the unused file objects,
// ambient sounds, new geometry, the projection reservation; the model
// clock and drawing: detail levels, the fade-in, hidden geosets,
// placement, scale and the view stack.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "engine/gr/grcloud_int.h"
#include "engine/gr/grgeo_int.h"
#include "engine/gr/grlightning_int.h"
#include "engine/gr/grmatconst.h"
#include "engine/gr/grstreak_int.h"
#include "engine/gr/grmatrix.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"
#include "engine/model/mdl_int.h"
#include "engine/model/mdlinst.h"
#include "engine/model/mdlmtl.h"
#include "engine/model/mdlseq.h"
#include "engine/model/modelstandin.h"
#include "engine/sound/snd_int.h"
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

uint32_t s_now = 5000;
uint32_t FakeNow() {
    return s_now;
}
const ModelTestHooks s_hooks = {FakeNow};

std::vector<std::wstring> s_sndCalls;
void SndCall(const wchar_t* text) {
    s_sndCalls.push_back(text);
}
const SndTestHooks s_sndHooks = {nullptr, nullptr, nullptr, nullptr, SndCall, nullptr, nullptr};

const float ORIGIN[3] = {0, 0, 0};

class ModelInstanceTest : public testing::Test {
protected:
    void SetUp() override {
#ifdef _WIN32
        // Models load their textures, named by archive ids in the files.
        m_archive.SetUp();
#endif
        ModelSetTestHooks(&s_hooks);
        SndSetTestHooks(&s_sndHooks);
        s_sndCalls.clear();
        s_now = 5000;
        ModelStandInReset();
        ModelSetKeepUnusedFiles(0);
        for (const char* name :
             {"simple.mdl", "noseq.mdl", "projbad.mdl", "parts.mdl", "part.mdl", "character.mdl", "anim.mdl",
              "effects.mdl", "spark.mdl", "binbind.mdl", "binbad.mdl", "stance.mdl"})
            Stage(name);
        // The part models of tools/content/gen_model.py's combining block.
        for (const char* name : {"partskel.mdl", "partbody.mdl", "parthead.mdl", "parthair.mdl", "partarmour.mdl",
                                 "partlegs.mdl", "parthands.mdl", "partboots.mdl", "partcape.mdl", "partother.mdl",
                                 "partbad_fvf.mdl", "partbad_group.mdl"})
            Stage(name);
    }
    void TearDown() override {
        for (HModel m : m_models)
            HandleClose(m);
        m_models.clear();
        EXPECT_EQ(ModelGetLiveInstanceCount(), 0u);
        ModelSetKeepUnusedFiles(0);
        ModelFileFlushAll();
        EXPECT_EQ(ModelFileGetCachedCount(), 0u) << "every file object is gone again";
        ModelStandInReset();
        SndSetTestHooks(nullptr);
        ModelSetTestHooks(nullptr);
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
    // A model the fixture closes at the end.
    HModel Create(const std::string& name, uint32_t flags = 0, const float* position = ORIGIN) {
        HModel m = ModelCreate(Path(name).c_str(), position, flags, nullptr);
        m_models.push_back(m);
        return m;
    }
    void Close(HModel m) {
        for (size_t i = 0; i < m_models.size(); ++i)
            if (m_models[i] == m)
                m_models.erase(m_models.begin() + (long)i);
        HandleClose(m);
    }
    std::wstring Work() {
#ifdef _WIN32
        return m_dir.Path();
#else
        return L"mdlwork";
#endif
    }

#ifdef _WIN32
    vhtest::TempDir m_dir{L"vh_model_inst_test"};
#endif
    std::vector<HModel> m_models;
#ifdef _WIN32
    vhtest::DefaultArchiveEnvironment m_archive{L"vh_model_inst_archive"};
#endif
};

ModelInstance* Inst(HModel m) {
    return ModelInstanceFromHandle(m);
}

// The geoset drawn by submodel i of a graphics model.
CIGrGeoset* SubmodelGeoset(HGrModel model, uint32_t i) {
    return IGrModelFromHandle(model)->m_submodel[i].geoset;
}

uint32_t SubmodelEnabled(HGrModel model, uint32_t i) {
    return IGrModelFromHandle(model)->m_submodel[i].enabled;
}

// The extent of a geoset's positions: the largest distance from the z
// axis and the z range.
void Extent(CIGrGeoset* geoset, float* radius, float* zMin, float* zMax) {
    const CIGrGeosetData* d = geoset->m_data;
    *radius = 0;
    *zMin = INFINITY;
    *zMax = -INFINITY;
    for (uint32_t v = 0; v < d->m_vertexCount; ++v) {
        float p[3];
        memcpy(p, &d->m_vertices[v * d->m_vertexStride], sizeof p);
        *radius = std::fmax(*radius, std::sqrt(p[0] * p[0] + p[1] * p[1]));
        *zMin = std::fmin(*zMin, p[2]);
        *zMax = std::fmax(*zMax, p[2]);
    }
}

TEST_F(ModelInstanceTest, UnloadableFilesGiveThePlaceholderOnWhichOperationsDoNothing) {
    struct Case {
        const char* file;
        const wchar_t* log;  // the log line's start, or null
    };
    const Case cases[] = {
        {"noseq.mdl", nullptr},  // a skeleton without sequences
        {"missing.mdl", L"Model: file"},
        // A texture on a projective track the skeleton does not have.
        {"projbad.mdl", L"Model: '"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        vhtest::LogCapture log;
        HModel m = Create(c.file);
        ASSERT_TRUE(m);
        EXPECT_EQ(ModelIsLoaded(m), 0);
        if (c.log) {
            EXPECT_EQ(log.Count(LOG_DIAGNOSTIC, c.log), 1u);
            EXPECT_EQ(log.Lines().size(), 1u) << "one log line";
        }
        // The cylinder of radius 36 from z = -72 up to 0.
        ModelInstance* inst = Inst(m);
        ASSERT_TRUE(inst->m_grModel);
        ASSERT_EQ(IGrModelFromHandle(inst->m_grModel)->m_submodel.Count(), 1u);
        float radius = 0, zMin = 0, zMax = 0;
        Extent(SubmodelGeoset(inst->m_grModel, 0), &radius, &zMin, &zMax);
        EXPECT_NEAR(radius, 36.0f, 1e-3f);
        EXPECT_EQ(zMin, -72.0f);
        EXPECT_EQ(zMax, 0.0f);

        ModelSetFadeLevel(m, 10);
        EXPECT_EQ(inst->m_fadeRequested, 255);
        const float distance = inst->m_impostorDistance;
        ModelSetImpostorDistance(m, 500);
        EXPECT_EQ(inst->m_impostorDistance, distance);
        TArray<MathVec3> points;
        ModelGetActionPointPositions(m, 0x51, &points, nullptr);
        EXPECT_EQ(points.Count(), 0u);
        // It still draws: the placeholder, with the model's transform.
        TArray<HGrModel> list;
        ModelDraw(m, 0.1f, &list, 0);
        ASSERT_EQ(list.Count(), 1u);
        EXPECT_EQ(list[0], inst->m_grModel);
    }
}

TEST_F(ModelInstanceTest, TwoInstancesShareGeosetsBuiltOnceAndParkedFilesComeBack) {
    ModelSetKeepUnusedFiles(1);
    const uint32_t opened = ModelFileGetOpenCount();
    HModel a = Create("simple.mdl");
    ASSERT_EQ(ModelIsLoaded(a), 1);
    ModelGeometry* geom = Inst(a)->m_geom;
    ASSERT_EQ(geom->m_grGeosets.size(), 3u);
    const std::vector<HGrGeoset> built = geom->m_grGeosets;
    // Full: two triangles; medium: one; low: equal to medium, the same geoset.
    EXPECT_EQ(IGrGeosetGetIndexCount(IGrGeosetFromHandle(built[0])), 6u);
    EXPECT_EQ(IGrGeosetGetIndexCount(IGrGeosetFromHandle(built[1])), 3u);
    EXPECT_EQ(IGrGeosetFromHandle(built[2]), IGrGeosetFromHandle(built[1]));
    EXPECT_NE(IGrGeosetFromHandle(built[1]), IGrGeosetFromHandle(built[0]));

    HModel b = Create("simple.mdl");
    EXPECT_EQ(Inst(b)->m_geom, geom);
    EXPECT_EQ(geom->m_grGeosets, built) << "the second instance builds no geosets";
    EXPECT_EQ(ModelFileGetOpenCount(), opened + 1);
    EXPECT_EQ(SubmodelGeoset(Inst(a)->m_grModel, 0), SubmodelGeoset(Inst(b)->m_grModel, 0));

    Close(a);
    Close(b);
    EXPECT_EQ(ModelFileGetUnusedCount(), 2u) << "geometry and skeleton parked";
    s_now += 124;
    ModelFileFlushUnused();
    HModel c = Create("simple.mdl");
    EXPECT_EQ(ModelFileGetOpenCount(), opened + 1) << "reopens nothing within 125 ms";
    EXPECT_EQ(ModelFileGetUnusedCount(), 0u);
    EXPECT_EQ(ModelIsLoaded(c), 1);

    // Without the keep switch the last instance takes every unused object along.
    ModelSetKeepUnusedFiles(0);
    Close(c);
    EXPECT_EQ(ModelFileGetUnusedCount(), 0u);
    EXPECT_EQ(ModelFileGetCachedCount(), 0u);
}

// The generated character: five geosets of every vertex format, two
// lights; an animated skeleton poses it on every draw. Its effect records
// are filler for the parser's tests that the graphics layer cannot take:
// they are left out with one line, and the rest builds.
TEST_F(ModelInstanceTest, TheCharacterBuildsItsGeosetsAndLights) {
    vhtest::LogCapture log;
    HModel m = Create("character.mdl", MODEL_CREATE_NO_SOUNDS);
    // Its textures and material files are not there, and the layer flags of
    // two of its materials are filler too (an identity layer without its
    // argument): each says so, and the model builds.
    unsigned cloud = 0, textures = 0, files = 0, flags = 0;
    for (const auto& line : log.Lines()) {
        const std::wstring& text = line.second;
        cloud += text.find(L"effect 0 left out (particleLifetime.min > 0)") != std::wstring::npos;
        textures += text.rfind(L"Texture '", 0) == 0 && text.find(L"' file not found") != std::wstring::npos;
        files += text.rfind(L"Material '", 0) == 0 && text.find(L"' file not found") != std::wstring::npos;
        flags += text == L"Model material: layer flags the graphics layer cannot draw; error material";
    }
    EXPECT_EQ(cloud, 1u);
#ifdef _WIN32
    // Its third path is an archive id: not in the test's archive yet, it is
    // waited for without a line.
    EXPECT_EQ(textures, 3u);
#else
    EXPECT_EQ(textures, 4u);  // the host names files by path only
#endif
    EXPECT_EQ(files, 2u);
    EXPECT_EQ(flags, 2u);
    EXPECT_EQ(log.Lines().size(), cloud + textures + files + flags);
    ASSERT_EQ(ModelIsLoaded(m), 1);
    ModelInstance* inst = Inst(m);
    EXPECT_EQ(inst->m_geosetCount, 5u);
    EXPECT_EQ(inst->m_lights.size(), 2u);
    EXPECT_TRUE(inst->m_flags & MODEL_FLAG_POSE_ALWAYS);
    EXPECT_TRUE(inst->m_flags & MODEL_FLAG_COLOR_TRACKS);
    EXPECT_TRUE(inst->m_flags & MODEL_FLAG_BINARY_MTLS);
    EXPECT_EQ(inst->m_actionPoints.size(), 6u);
}

TEST_F(ModelInstanceTest, AmbientSoundsStartUnlessTheNoSoundFlagIsGiven) {
    const float position[3] = {100, 200, 300};
    HModel m = Create("simple.mdl", 0, position);
    ASSERT_EQ(s_sndCalls.size(), 1u);
    EXPECT_EQ(s_sndCalls[0], L"SndPlay3d(\"" + Path("hum.wav") + L"\", 2065)");
    ASSERT_EQ(Inst(m)->m_ambientSounds.size(), 1u);
    const MathVec3 local = Inst(m)->m_ambientSounds[0].position;
    EXPECT_EQ(local.x, 10);
    EXPECT_EQ(local.y, 20);
    EXPECT_EQ(local.z, 30);
    EXPECT_TRUE(Inst(m)->m_flags & MODEL_FLAG_SOUNDS);

    s_sndCalls.clear();
    HModel quiet = Create("simple.mdl", MODEL_CREATE_NO_SOUNDS, position);
    EXPECT_TRUE(s_sndCalls.empty());
    EXPECT_TRUE(Inst(quiet)->m_ambientSounds.empty());
    EXPECT_FALSE(Inst(quiet)->m_flags & MODEL_FLAG_SOUNDS);
}

TEST_F(ModelInstanceTest, AddGeometryRebuildsTheInstanceOnTheNewGeometry) {
    HModel m = ModelCreateFromSkeleton(Path("partskel.mdl").c_str(), ORIGIN, 0, nullptr);
    m_models.push_back(m);
    EXPECT_EQ(ModelIsLoaded(m), 0) << "no geometry yet";
    EXPECT_TRUE(Inst(m)->m_flags & MODEL_CREATE_NO_IMPOSTOR);
    const HGrModel before = Inst(m)->m_grModel;
    // Two parts of two materials: two combined geosets.
    const std::wstring body = Path("partbody.mdl"), armour = Path("partarmour.mdl");
    const wchar_t* names[] = {body.c_str(), armour.c_str()};
    uint32_t out[2] = {7, 7};
    ModelAddGeometry(m, 2, names, out);
    EXPECT_EQ(out[0], 0x100u);
    EXPECT_EQ(out[1], 0x800u);
    EXPECT_EQ(ModelIsLoaded(m), 1);
    ASSERT_TRUE(Inst(m)->m_grModel);
    EXPECT_NE(Inst(m)->m_grModel, before);
    EXPECT_EQ(Inst(m)->m_geosetCount, 2u);
    EXPECT_EQ(IGrModelFromHandle(Inst(m)->m_grModel)->m_submodel.Count(), 2u);
    EXPECT_EQ(Inst(m)->m_actionPoints.size(), 2u);
    EXPECT_TRUE(Inst(m)->m_flags & MODEL_FLAG_DIRTY);

    // A model of a file takes no geometry: a caller fault.
    HModel plain = Create("simple.mdl");
    EXPECT_ASSERTS(ModelAddGeometry(plain, 1, names, nullptr), "m_parent");
}

// Eight parts of one skeleton, their tops and bottoms seams of each other:
// parts of one material weld their shared rings, every combined vertex is
// skinned to the bones of its source vertices, and the model draws. Parts
// made against another skeleton or broken are left out, the others combine.
TEST_F(ModelInstanceTest, EightPartsCombineIntoOneSkinnedGeometry) {
    HModel m = ModelCreateFromSkeleton(Path("partskel.mdl").c_str(), ORIGIN, 0, nullptr);
    m_models.push_back(m);
    const char* parts[] = {"partbody.mdl", "parthead.mdl", "parthair.mdl", "partarmour.mdl",
                           "partlegs.mdl", "parthands.mdl", "partboots.mdl", "partcape.mdl"};
    std::vector<std::wstring> paths;
    for (const char* p : parts)
        paths.push_back(Path(p));
    std::vector<const wchar_t*> names;
    for (const std::wstring& p : paths)
        names.push_back(p.c_str());
    uint32_t out[8] = {};
    ModelAddGeometry(m, 8, names.data(), out);
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_EQ(out[i], 0x100u << i) << i;
    ASSERT_EQ(ModelIsLoaded(m), 1);
    const ModelGeometry& g = *Inst(m)->m_geom;
    ASSERT_EQ(g.m_geosets.size(), 2u);
    // Material 0: six parts of 18 vertices, four shared rings of 6 welded;
    // material 1 (armour, cape): two parts, nothing welded.
    EXPECT_EQ(g.m_geosets[0].vertexCount, 6u * 18 - 4 * 6);
    EXPECT_EQ(g.m_geosets[1].vertexCount, 2u * 18);
    // The root stays for the hierarchy; bone b (1..8) has transform b - 1.
    const ModelSkeleton& s = *Inst(m)->m_skel;
    ASSERT_EQ(s.m_boneFlags.size(), 9u);
    EXPECT_EQ(s.m_boneFlags[0] & 0x10000000u, 0x10000000u);
    for (const ModelGeoset& geo : g.m_geosets) {
        for (uint32_t v = 0; v < geo.vertexCount; ++v) {
            const uint8_t* p = &geo.vertices[(size_t)v * geo.stride];
            float z;
            uint32_t group;
            memcpy(&z, p + 8, 4);
            memcpy(&group, p + 12, 4);
            ASSERT_LT(group, geo.groups.size());
            uint32_t first = 0;
            for (uint32_t i = 0; i < group; ++i)
                first += geo.groups[i];
            std::vector<uint32_t> bones(geo.matrixIndices.begin() + first,
                                        geo.matrixIndices.begin() + first + geo.groups[group]);
            // Rings lie 10 apart: even rings are the seams (bone of the ring),
            // odd ones the middle of part i (its two bones).
            const int ring = (int)std::lround(z / 10);
            std::vector<uint32_t> expected;
            if (ring % 2 == 0) {
                expected = {(uint32_t)(ring / 2) % 8};
            } else {
                const uint32_t i = (uint32_t)ring / 2;
                expected = {i, (i + 1) % 8};
                std::sort(expected.begin(), expected.end());
            }
            EXPECT_EQ(bones, expected) << "vertex " << v << " at z " << z;
        }
    }
    // The cape's cloth comes along: its group and collision shape name bone
    // 8, transform 7, and it takes the cape's combined material.
    ASSERT_EQ(g.m_clothCount, 1u);
    uint32_t word;
    memcpy(&word, &g.m_cloths[8], 4);
    EXPECT_EQ(word, g.m_geosets[1].material);
    memcpy(&word, &g.m_cloths[46 + 4], 4);
    EXPECT_EQ(word, 7u);
    EXPECT_TRUE(Inst(m)->m_flags & MODEL_FLAG_POSE_ALWAYS);
    TArray<HGrModel> list;
    ModelDraw(m, 0, &list, 0);
    ASSERT_EQ(list.Count(), 1u);
    // The two geosets, then the cape's cloth.
    EXPECT_EQ(IGrModelFromHandle(list[0])->m_submodel.Count(), 3u);
    ASSERT_EQ(Inst(m)->m_cloths.size(), 1u);
    EXPECT_EQ(Inst(m)->m_cloths[0].submodel, 2u);

    // Another skeleton's part and two broken parts are left out.
    const std::wstring other = Path("partother.mdl"), fvf = Path("partbad_fvf.mdl"),
                       group = Path("partbad_group.mdl");
    const wchar_t* mixed[] = {other.c_str(), names[0], fvf.c_str(), group.c_str(), names[1]};
    uint32_t flags[5];
    vhtest::LogCapture log;
    ModelAddGeometry(m, 5, mixed, flags);
    EXPECT_EQ(std::vector<uint32_t>(flags, flags + 5), (std::vector<uint32_t>{0, 0x100, 0, 0, 0x200}));
    EXPECT_EQ(log.Count(LOG_WARNING, L"Model: part"), 2u);
    ASSERT_EQ(ModelIsLoaded(m), 1);
    ASSERT_EQ(Inst(m)->m_geom->m_geosets.size(), 1u);
    EXPECT_EQ(Inst(m)->m_geom->m_geosets[0].vertexCount, 2u * 18 - 6);
    EXPECT_EQ(Inst(m)->m_skel->m_boneFlags.size(), 4u) << "root, bones 1 to 3";
}

// A composited skeleton names parents, not pop counts: root, arm, hand (a
// child of arm) and leg (a child of root) load although as pop counts they
// would climb above the stack.
TEST_F(ModelInstanceTest, CompositedSkeletonsLoadWithParentsInPlaceOfPopCounts) {
    std::ifstream in(std::string(VH_MODEL_DATA) + "/partlimbs.mdl", std::ios::binary);
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(file.size(), 13u);
    uint32_t id, size;
    memcpy(&id, &file[5], 4);
    memcpy(&size, &file[9], 4);
    ASSERT_EQ(id, 4001u);
    ASSERT_EQ(file.size(), 13u + size);
    ModelSkeleton skel(L"partlimbs.mdl");
    ASSERT_EQ(ModelSkeletonParse(&skel, file.data() + 13, file.data() + file.size()), (uint32_t)MODEL_LOAD_OK);
    ASSERT_EQ(skel.m_boneFlags.size(), 4u);
    EXPECT_TRUE(skel.m_flags & MODEL_SKELETON_FLAG_COMPOSITED);
    const uint32_t parents[4] = {0, 1, 2, 1};
    for (uint32_t b = 0; b < 4; ++b)
        EXPECT_EQ(skel.m_boneFlags[b] & 0xFF, parents[b]) << b;
}

// A combined geoset whose detail levels have the counts of the level above
// shares that level's geoset: hair and hands have one list for the three
// levels, the head a level 1 of its own and a level 2 equal to it.
TEST_F(ModelInstanceTest, EqualDetailLevelsShareTheGeosetAbove) {
    HModel m = ModelCreateFromSkeleton(Path("partskel.mdl").c_str(), ORIGIN, 0, nullptr);
    m_models.push_back(m);
    const std::wstring hair = Path("parthair.mdl"), hands = Path("parthands.mdl"), head = Path("parthead.mdl");
    const wchar_t* same[] = {hair.c_str(), hands.c_str()};
    ModelAddGeometry(m, 2, same, nullptr);
    ASSERT_EQ(ModelIsLoaded(m), 1);
    const std::vector<HGrGeoset>* h = &Inst(m)->m_geom->m_grGeosets;
    ASSERT_EQ(h->size(), 3u);
    for (size_t level : {1, 2}) {
        ASSERT_TRUE((*h)[level]) << level;
        EXPECT_NE((*h)[level], (*h)[0]) << level << ": a handle of its own";
        EXPECT_EQ(IGrGeosetFromHandle((*h)[level]), IGrGeosetFromHandle((*h)[0])) << level;
    }

    const wchar_t* mixed[] = {hair.c_str(), head.c_str()};
    ModelAddGeometry(m, 2, mixed, nullptr);
    ASSERT_EQ(ModelIsLoaded(m), 1);
    h = &Inst(m)->m_geom->m_grGeosets;
    ASSERT_EQ(h->size(), 3u);
    EXPECT_NE(IGrGeosetFromHandle((*h)[1]), IGrGeosetFromHandle((*h)[0])) << "a copy with level 1's indices";
    EXPECT_NE((*h)[2], (*h)[1]);
    EXPECT_EQ(IGrGeosetFromHandle((*h)[2]), IGrGeosetFromHandle((*h)[1]));
}

TEST_F(ModelInstanceTest, ProjectionReservationMapsToTextureSpaceWithYFlipped) {
    HModel m = Create("simple.mdl");
    ASSERT_EQ(ModelIsLoaded(m), 1);
    ASSERT_TRUE(Inst(m)->m_geom->m_flags & MODEL_GEOMETRY_FLAG_RESERVE_TEX_PROJECTION_TRANSFORM);
    const TArray<GrMatrix>& t = IGrModelFromHandle(Inst(m)->m_grModel)->m_textureTransforms;
    ASSERT_EQ(t.Count(), 1u) << "slot 0: the skeleton has no vector tracks";
    const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    const float mapped[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    for (int i = 0; i < 4; ++i) {
        const float* r0 = t[0].m[0];
        const float* r1 = t[0].m[1];
        EXPECT_FLOAT_EQ(r0[0] * corners[i][0] + r0[1] * corners[i][1] + r0[3], mapped[i][0]) << i;
        EXPECT_FLOAT_EQ(r1[0] * corners[i][0] + r1[1] * corners[i][1] + r1[3], mapped[i][1]) << i;
    }
}

TEST_F(ModelInstanceTest, UpdateAdvancesTheClockAndCleansUpEveryTenSeconds) {
    struct Case {
        float seconds;
        ModelTime units;  // truncated toward zero
    };
    const Case cases[] = {{0.000004f, 0}, {0.0001220703125f, 12}, {1.5f, 150000}, {-0.5f, -50000}};
    for (const Case& c : cases) {
        const ModelTime before = ModelGetClock();
        ModelUpdate(c.seconds);
        EXPECT_EQ(ModelGetClock() - before, c.units) << c.seconds;
    }
    // The accumulator back at 0 (a clean-up).
    for (int i = 0; i < 2 && ModelGetCleanupAccumulator(); ++i)
        ModelUpdate(10.0f);
    ASSERT_EQ(ModelGetCleanupAccumulator(), 0);
    ModelUpdate(0.25f);
    EXPECT_EQ(ModelGetCleanupAccumulator(), 25000);

    // An unused object that expired long ago shows the clean-up.
    ModelSetKeepUnusedFiles(1);
    Close(Create("simple.mdl"));
    ASSERT_EQ(ModelFileGetUnusedCount(), 2u);
    s_now += 1000;
    ModelUpdate(9.7f);
    EXPECT_EQ(ModelFileGetUnusedCount(), 2u) << "9.95 s: no clean-up yet";
    ModelUpdate(-9.95f);
    const ModelTime before = ModelGetClock();
    ModelUpdate(10.0f);
    EXPECT_EQ(ModelGetClock() - before, 1000000);
    EXPECT_EQ(ModelGetCleanupAccumulator(), 0);
    EXPECT_EQ(ModelFileGetUnusedCount(), 0u) << "cleaned up at once";
}

TEST_F(ModelInstanceTest, DrawWithoutListAnimatesAndAddsNothing) {
    HModel m = Create("simple.mdl");
    ModelInstance* inst = Inst(m);
    ModelDraw(m, 0.5f, nullptr, 0);
    EXPECT_TRUE(inst->m_flags & MODEL_FLAG_DIRTY) << "kept for the next draw with a list";
    EXPECT_FALSE(inst->m_flags & MODEL_FLAG_POSED);
    EXPECT_EQ(ModelHasTransforms(m), 0);
    TArray<HGrModel> list;
    ModelDraw(m, 0, &list, 0);
    ASSERT_EQ(list.Count(), 1u);
    EXPECT_EQ(ModelHasTransforms(m), 1);
}

TEST_F(ModelInstanceTest, DetailLevelFollowsTheDistanceUnlessFullDetailIsForced) {
    HModel m = Create("simple.mdl");
    ModelInstance* inst = Inst(m);
    const ModelGeometry* geom = inst->m_geom;
    ModelSetView(0, 0, 0, 0, 1, 0);
    struct Case {
        float distance;
        int forced;
        uint32_t level;  // state bits
        uint32_t handle;  // 0 full, 1 medium, 2 low
    };
    // Cylinder 0 is radius 36, top 72, bottom 0: the metric is the squared distance.
    const Case cases[] = {
        {600, 0, MODEL_STATE_LOD_MEDIUM, 1}, {400, 0, MODEL_STATE_LOD_FULL, 0},
        {1300, 0, MODEL_STATE_LOD_LOW, 2},   {600, 1, MODEL_STATE_LOD_FULL, 0},
        {1300, 1, MODEL_STATE_LOD_FULL, 0},  {1249, 0, MODEL_STATE_LOD_MEDIUM, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        if (c.forced)
            ModelSetForceFullDetail(1);
        ModelSetPositionOnly(m, {0, c.distance, 0});
        TArray<HGrModel> list;
        ModelDraw(m, 0, &list, 0);
        if (c.forced)
            ModelSetForceFullDetail(0);
        EXPECT_EQ(inst->m_state & MODEL_STATE_LOD_MASK, c.level);
        EXPECT_EQ(SubmodelGeoset(inst->m_grModel, 0), IGrGeosetFromHandle(geom->m_grGeosets[c.handle]));
    }
    // Draw flag 2 keeps the level.
    ModelSetPositionOnly(m, {0, 400, 0});
    TArray<HGrModel> list;
    ModelDraw(m, 0, &list, MODEL_DRAW_KEEP_DETAIL);
    EXPECT_EQ(inst->m_state & MODEL_STATE_LOD_MASK, (uint32_t)MODEL_STATE_LOD_MEDIUM);
}

TEST_F(ModelInstanceTest, PlacementChecksItsVectors) {
    HModel m = Create("simple.mdl");
    ModelInstance* inst = Inst(m);
    {
        vhtest::LogCapture log;
        ModelSetPosition(m, {1, 2, 3}, {0, 2, 0}, {0, 0, -1});
        EXPECT_EQ(log.Count(LOG_DIAGNOSTIC,
                            L"ModelSetPosition: Invalid forward(0.000000,2.000000,0.000000) mag 4.000000 or "
                            L"up(0.000000,0.000000,-1.000000) mag 1.000000"),
                  1u);
        EXPECT_EQ(inst->m_forward.y, 1.0f);
        EXPECT_EQ(inst->m_up.z, -1.0f);
        EXPECT_EQ(inst->m_position.z, 3.0f);
    }
    {
        vhtest::LogCapture log;
        ModelSetPositionDir(m, {1, 2, 3}, {0, 2, 0});
        EXPECT_EQ(log.Count(LOG_DIAGNOSTIC, L"ModelSetPosition: Invalid forward(0.000000,2.000000,0.000000)"), 1u);
        EXPECT_EQ(inst->m_forward.y, 2.0f) << "kept";
        EXPECT_TRUE(inst->m_flags & MODEL_FLAG_ORIENTED);
    }
    {
        vhtest::LogCapture log;
        ModelSetPosition(m, {0, 0, 0}, {0.6f, 0.8f, 0}, {0, 0, -1});
        EXPECT_EQ(log.Lines().size(), 0u);
        EXPECT_EQ(inst->m_forward.x, 0.6f);
    }
    ModelSetPositionOnly(m, {5, 6, 7});
    EXPECT_FALSE(inst->m_flags & MODEL_FLAG_ORIENTED);
    EXPECT_EQ(inst->m_forward.x, 0.0f);

    // The model transform: placement rows, then the scale.
    ModelSetPosition(m, {10, 20, 30}, {1, 0, 0}, {0, 0, -1});
    ModelSetScale(m, 2.0f);
    TArray<HGrModel> list;
    ModelDraw(m, 0, &list, 0);
    GrTransformPush(GR_TRANSFORM_MODEL);
    GrModelLoadTransform(inst->m_grModel, 0);
    MathVec3 p[2] = {{0, 1, 0}, {1, 0, 0}};
    GrTransformPoints(GR_TRANSFORM_MODEL, false, 2, p);
    GrTransformPop(GR_TRANSFORM_MODEL, 1);
    // Local forward goes along the world forward, local x to the right of it.
    EXPECT_NEAR(p[0].x, 12, 1e-4f);
    EXPECT_NEAR(p[0].y, 20, 1e-4f);
    EXPECT_NEAR(p[0].z, 30, 1e-4f);
    EXPECT_NEAR(p[1].x, 10, 1e-4f);
    EXPECT_NEAR(p[1].y, 18, 1e-4f);
}

TEST_F(ModelInstanceTest, ScaleMustLieBetweenZeroAndTenThousand) {
    HModel m = Create("simple.mdl");
    EXPECT_ASSERTS(ModelSetScale(m, 0.0f), "scale>0");
    EXPECT_ASSERTS(ModelSetScale(m, -1.0f), "scale>0");
    EXPECT_ASSERTS(ModelSetScale(m, NAN), "scale>0");
    EXPECT_ASSERTS(ModelSetScale(m, 10000.0f), "scale<10000.0f");
    ModelSetScale(m, 9999.9f);
    EXPECT_EQ(ModelGetUniformScale(m), 9999.9f);
}

TEST_F(ModelInstanceTest, ViewStackHoldsOneToNineViews) {
    ASSERT_EQ(ModelGetViewCount(), 1u);
    ModelSetView(1, 2, 3, 0, 1, 0);
    for (uint32_t i = 2; i <= 9; ++i) {
        ModelPushViewCopy();
        EXPECT_EQ(ModelGetViewCount(), i);
    }
    EXPECT_EQ(ModelGetCurrentView().position.y, 2.0f) << "a copy";
    EXPECT_ASSERTS(ModelPushViewCopy(), "s_modelView.Count()<MODEL_VIEW_ABUSE");
    EXPECT_EQ(ModelGetViewCount(), 9u);

    // Looking straight down moves the camera and keeps the bases.
    ModelSetView(0, 0, 0, 0.6f, 0.8f, 0);
    const ModelView turned = ModelGetCurrentView();
    // f = -d = (-0.6, -0.8, 0); h = (f.y, -f.x) = (-0.8, 0.6).
    EXPECT_NEAR(turned.facing[0][0], -0.8f, 1e-6f);
    EXPECT_NEAR(turned.facing[1][0], 0.6f, 1e-6f);
    EXPECT_NEAR(turned.facing[0][1], -0.6f, 1e-6f);
    EXPECT_NEAR(turned.facing[1][1], -0.8f, 1e-6f);
    EXPECT_NEAR(turned.upright[0][1], -0.6f, 1e-6f);
    EXPECT_NEAR(turned.upright[1][1], -0.8f, 1e-6f);
    ModelSetView(7, 8, 9, 0, 0, 1);
    const ModelView down = ModelGetCurrentView();
    EXPECT_EQ(down.position.x, 7.0f);
    EXPECT_EQ(memcmp(down.facing, turned.facing, sizeof down.facing), 0);
    EXPECT_EQ(memcmp(down.upright, turned.upright, sizeof down.upright), 0);

    for (uint32_t i = 9; i > 1; --i)
        ModelPopView();
    EXPECT_EQ(ModelGetCurrentView().position.x, 1.0f);
    EXPECT_ASSERTS(ModelPopView(), "s_modelView.Count()");
    EXPECT_EQ(ModelGetViewCount(), 1u);
}

// The counters and the wind belong to the thread that first used them.
TEST_F(ModelInstanceTest, GlobalsBelongToTheGameThread) {
    ModelSetWind({1, 2, 3});
    bool asserted = false;
    std::thread other([&] {
        asserted = vhtest::CatchAssertion([] { ModelSetWind({4, 5, 6}); }).has_value();
    });
    other.join();
    EXPECT_TRUE(asserted);
    EXPECT_EQ(ModelGetWind().y, 2.0f);
}

// Textures that become ready after the first draw fade the model in over
// 40000 units; from the clock value at which they were found ready.
void CheckFadeIn(ModelInstance* inst, HModel m) {
    ModelStandInSetTexturesReady(false);
    TArray<HGrModel> list;
    ModelDraw(m, 0, &list, 0);
    EXPECT_EQ(list.Count(), 0u) << "not shown before its textures";
    EXPECT_TRUE(inst->m_state & MODEL_STATE_FADE_IN);
    ModelUpdate(0.1f);
    ModelStandInSetTexturesReady(true);
    ModelDraw(m, 0.1f, &list, 0);
    EXPECT_EQ(inst->m_fadeApplied, 0);
    EXPECT_EQ(list.Count(), 0u) << "fade 0 adds nothing";
    ModelUpdate(0.2f);
    list.Truncate(0);
    ModelDraw(m, 0.2f, &list, 0);
    EXPECT_EQ(inst->m_fadeApplied, 127);
    EXPECT_EQ(list.Count(), 1u);
    ModelAdvanceClockForTest(19999);
    ModelDraw(m, 0.2f, &list, 0);
    EXPECT_EQ(inst->m_fadeApplied, 254);
    ModelAdvanceClockForTest(1);
    ModelDraw(m, 0.2f, &list, 0);
    EXPECT_EQ(inst->m_fadeApplied, 255);
    EXPECT_FALSE(inst->m_state & MODEL_STATE_FADE_IN);
    EXPECT_EQ(IGrModelFromHandle(inst->m_grModel)->m_submodel[0].color >> 24, 255u);
}

TEST_F(ModelInstanceTest, LateTexturesFadeTheModelIn) {
    ModelUpdate(1.0f);  // a clock that is not 0
    HModel m = Create("simple.mdl");
    CheckFadeIn(Inst(m), m);
    // Ready at the first draw: shown at once.
    HModel at = Create("simple.mdl");
    TArray<HGrModel> list;
    ModelDraw(at, 0, &list, 0);
    EXPECT_EQ(list.Count(), 1u);
    EXPECT_EQ(Inst(at)->m_fadeApplied, 255);
}

// The clock never wraps: past 2^31 units (about six hours) fades and
// free-running tracks go on.
TEST_F(ModelInstanceTest, ClockPastTwoToTheThirtyOneKeepsFadesAndTracksRunning) {
    const int64_t wrap = int64_t{1} << 31;
    const int64_t target = wrap - 30000;
    ModelAdvanceClockForTest((ModelTime)(target - (int64_t)ModelGetClock()));
    ASSERT_EQ((int64_t)ModelGetClock(), target);
    const int32_t phase = ModelClockPhase(100000);
    HModel m = Create("simple.mdl");
    CheckFadeIn(Inst(m), m);  // the fade runs across 2^31
    EXPECT_GT((int64_t)ModelGetClock(), wrap);
    // A one-second track moved on by the time that passed.
    const int64_t passed = (int64_t)ModelGetClock() - target;
    EXPECT_EQ(ModelClockPhase(100000), (int32_t)((phase + passed) % 100000));
    ModelUpdate(0.25f);
    EXPECT_EQ(ModelClockPhase(100000), (int32_t)((phase + passed + 25000) % 100000));
    EXPECT_EQ(ModelClockPhase(0), 0);
}

TEST_F(ModelInstanceTest, DrawFlagHidesGeosetsUntilADrawWithoutIt) {
    HModel m = Create("simple.mdl");
    ModelInstance* inst = Inst(m);
    TArray<HGrModel> list;
    ModelDraw(m, 0, &list, MODEL_DRAW_HIDE_GEOSETS);
    EXPECT_EQ(SubmodelEnabled(inst->m_grModel, 0), 0u);
    EXPECT_TRUE(inst->m_state & MODEL_STATE_GEOSETS_HIDDEN);
    ModelDraw(m, 0, &list, MODEL_DRAW_HIDE_GEOSETS);
    EXPECT_EQ(SubmodelEnabled(inst->m_grModel, 0), 0u);
    ModelDraw(m, 0, &list, 0);
    EXPECT_EQ(SubmodelEnabled(inst->m_grModel, 0), 1u);
    EXPECT_FALSE(inst->m_state & MODEL_STATE_GEOSETS_HIDDEN);
    // Draw flag 8 leaves the model's own graphics model out.
    list.Truncate(0);
    ModelSetPositionOnly(m, {1, 1, 1});
    ModelDraw(m, 0, &list, MODEL_DRAW_NOT_SELF);
    EXPECT_EQ(list.Count(), 0u);
}

TEST_F(ModelInstanceTest, ActionPointsFollowThePlacement) {
    HModel m = Create("simple.mdl");
    TArray<MathVec3> points, directions;
    ModelSetPosition(m, {100, 200, 300}, {1, 0, 0}, {0, 0, -1});
    ModelGetActionPointPositions(m, 0x51, &points, &directions);
    ASSERT_EQ(points.Count(), 2u) << "before the first pose: the model's own place";
    EXPECT_EQ(points[0].x, 100.0f);
    EXPECT_EQ(directions[0].x, 1.0f);
    TArray<HGrModel> list;
    ModelDraw(m, 0, &list, 0);
    points.Truncate(0);
    directions.Truncate(0);
    ModelGetActionPointPositions(m, 0x51, &points, &directions);
    ASSERT_EQ(points.Count(), 2u);
    // Local (10, 20, -5) facing +x: 20 ahead along x, 10 to the side (-y).
    EXPECT_NEAR(points[0].x, 120, 1e-4f);
    EXPECT_NEAR(points[0].y, 190, 1e-4f);
    EXPECT_NEAR(points[0].z, 295, 1e-4f);
    EXPECT_EQ(directions[0].x, 1.0f);
    TArray<uint32_t> keys;
    ModelGetActionPointKeys(m, &keys);
    ASSERT_EQ(keys.Count(), 3u);
    EXPECT_EQ(keys[1], 0x52u);

    // Bounds: only kind 2, only one point with its key.
    MathVec3 centre = {-1, -1, -1};
    float radius = -1;
    EXPECT_EQ(ModelGetBounds(m, 1, &centre, &radius), 0);
    EXPECT_EQ(ModelGetBounds(m, 2, &centre, &radius), 0);
    EXPECT_EQ(radius, -1.0f);
    float r = 0, top = 0, bottom = 1;
    ModelGetBoundingCylinder(m, 0, &r, &top, &bottom);
    EXPECT_EQ(r, 36.0f);
    EXPECT_EQ(top, 72.0f);
    EXPECT_EQ(bottom, 0.0f);
}

}  // namespace

// ---------------------------------------------------------------------------
// Effects, links and spawns (effects.mdl and spark.mdl of the generator).

namespace {

std::vector<std::wstring> Texts(const vhtest::LogCapture& log) {
    std::vector<std::wstring> texts;
    for (const auto& line : log.Lines())
        texts.push_back(line.second);
    return texts;
}

bool Contains(const std::vector<std::wstring>& texts, const std::wstring& part) {
    for (const std::wstring& t : texts)
        if (t.find(part) != std::wstring::npos)
            return true;
    return false;
}

}  // namespace

// Clouds, the lightning and the streak follow the geoset in the graphics
// model; a cloud whose emitter has no period is left out with one line, one that
// names a missing scale ramp is built and logged; the rest carries the
// record's values into the graphics layer.
TEST_F(ModelInstanceTest, EffectsBuildAfterTheGeosetsAndBadRecordsAreLeftOut) {
    vhtest::LogCapture log;
    HModel m = Create("effects.mdl", MODEL_CREATE_NO_SOUNDS);
    const std::vector<std::wstring> texts = Texts(log);
    for (const std::wstring& t : texts)
        if (t.find(L"missing cloud scale anim") == std::wstring::npos && t.find(L"left out") == std::wstring::npos)
            ADD_FAILURE() << std::string(t.begin(), t.end());
    EXPECT_EQ(texts.size(), 2u);
    EXPECT_TRUE(Contains(texts, L"effects.mdl: missing cloud scale anim"));
    EXPECT_TRUE(Contains(texts, L"effect 2 left out (period > 0)"));
    ASSERT_EQ(ModelIsLoaded(m), 1);
    ModelInstance* inst = Inst(m);
    ASSERT_EQ(inst->m_clouds.size(), 3u);
    ASSERT_TRUE(inst->m_clouds[0].cloud);
    ASSERT_TRUE(inst->m_clouds[1].cloud);
    EXPECT_FALSE(inst->m_clouds[2].cloud);
    EXPECT_EQ(inst->m_cloudSubmodels, 2u);
    ASSERT_EQ(inst->m_lightnings.size(), 1u);
    ASSERT_EQ(inst->m_streaks.size(), 1u);
    ASSERT_TRUE(inst->m_streaks[0]);

    // Submodels: geoset, cloud 0, cloud 1, lightning, streak.
    CIGrModel* gm = IGrModelFromHandle(inst->m_grModel);
    ASSERT_EQ(gm->m_submodel.Count(), 5u);
    EXPECT_EQ(inst->m_clouds[0].submodel, 1u);
    EXPECT_EQ(inst->m_clouds[1].submodel, 2u);
    CIGrCloud* c0 = IGrCloudFromHandle(inst->m_clouds[0].cloud);
    CIGrCloud* c1 = IGrCloudFromHandle(inst->m_clouds[1].cloud);
    CIGrLightning* l = IGrLightningFromHandle(inst->m_lightnings[0]);
    CIGrStreak* st = IGrStreakFromHandle(inst->m_streaks[0]);
    const std::vector<CGrIdObject*> expected = {c0, c1, l, st};
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(gm->m_submodel[i + 1].dynasetId, expected[i]->m_ddiId) << "submodel " << i + 1;
    for (uint32_t i = 0; i < 5; ++i)
        EXPECT_EQ(gm->m_submodel[i].color, 0xFF66667Fu) << "colour word of submodel " << i;

    // Cloud 0: size, forces, lifetime, the ramp from the skeleton's record
    // and the flipbook; its emitters in the order of their cloud.
    EXPECT_EQ(c1->m_size, 2.0f) << "the record's size";
    EXPECT_EQ(c0->m_size, 3.0f) << "the largest scale of the skeleton's ramp";
    EXPECT_EQ(c0->m_acceleration.z, 98.0f);
    EXPECT_EQ(c0->m_force.z, -10.0f);
    EXPECT_EQ(c0->m_particleLifetime.min, 1.0f);
    EXPECT_FALSE(c0->m_scaleTable.Count() == 0) << "scale ramp";
    ASSERT_TRUE(c0->m_flipbook);
    ASSERT_EQ(c0->m_emitters.Count(), 2u);
    EXPECT_EQ(c0->m_emitters[0].shape, (uint32_t)GR_CLOUD_SHAPE_MODEL);
    EXPECT_EQ(c0->m_emitters[1].shape, (uint32_t)GR_CLOUD_SHAPE_DISC);
    ASSERT_EQ(c1->m_emitters.Count(), 1u);
    EXPECT_EQ(c1->m_emitters[0].shape, (uint32_t)GR_CLOUD_SHAPE_RECTANGLE) << "stored kind 4";
    EXPECT_TRUE(c1->m_scaleTable.Count() == 0) << "no ramp for a missing record";
    EXPECT_FALSE(c1->m_flipbook);

    // The lightning: two sources (kind 7 becomes 0) at (-100, 0, 0), one
    // target at (100, 0, 0).
    ASSERT_EQ(l->m_sources.Count(), 2u);
    ASSERT_EQ(l->m_targets.Count(), 1u);
    EXPECT_EQ(l->m_sources[0].position.x, -100.0f);
    EXPECT_EQ(l->m_sources[1].shape, (uint32_t)GR_LIGHTNING_SHAPE_CIRCLE);
    EXPECT_EQ(l->m_targets[0].position.x, 100.0f);
    EXPECT_EQ(l->m_targets[0].shape, (uint32_t)GR_LIGHTNING_SHAPE_SPHERE);

    // The streak: two emitters; the first names the skeleton's colour track.
    EXPECT_EQ(st->m_emitters.Count(), 2u);
    const uint32_t w = MODEL_STREAK_BINDING_WORDS;
    ASSERT_EQ(inst->m_streakBindings.size(), 2 * w);
    EXPECT_EQ(inst->m_streakBindings[0], 0u);
    EXPECT_EQ(inst->m_streakBindings[1], 1u);
    EXPECT_EQ(inst->m_streakBindings[w], 1u);
    EXPECT_EQ(inst->m_streakBindings[w + 1], 0u);
}

TEST_F(ModelInstanceTest, DrawFlagFourHidesTheCloudsUntilADrawWithoutIt) {
    HModel m = Create("effects.mdl", MODEL_CREATE_NO_SOUNDS);
    ModelInstance* inst = Inst(m);
    TArray<HGrModel> list;
    ModelDraw(m, 0, &list, MODEL_DRAW_HIDE_CLOUDS);
    EXPECT_TRUE(inst->m_state & MODEL_STATE_CLOUDS_HIDDEN);
    // Geoset, cloud, cloud, lightning, streak.
    const uint32_t hidden[5] = {1, 0, 0, 1, 1};
    for (uint32_t i = 0; i < 5; ++i)
        EXPECT_EQ(SubmodelEnabled(inst->m_grModel, i), hidden[i]) << i;
    ModelDraw(m, 0, &list, 0);
    EXPECT_FALSE(inst->m_state & MODEL_STATE_CLOUDS_HIDDEN);
    for (uint32_t i = 0; i < 5; ++i)
        EXPECT_EQ(SubmodelEnabled(inst->m_grModel, i), 1u) << i;
}

// The spawn event fired at build links the spawned model at the point of
// its link key; its cloud that emits from the parent's surface is bound to
// the parent's graphics model and its geosets, and let go on unlink.
TEST_F(ModelInstanceTest, BuildSpawnLinksTheSpawnedModelAndBindsItsSurfaceCloud) {
    HModel m = Create("effects.mdl", MODEL_CREATE_NO_SOUNDS);
    ModelInstance* inst = Inst(m);
    EXPECT_EQ(ModelGetLiveInstanceCount(), 2u);
    ASSERT_EQ(inst->m_childCount, 1u);
    ASSERT_FALSE(inst->m_actionPoints[0].children);
    ASSERT_TRUE(inst->m_actionPoints[1].children);
    ASSERT_EQ(inst->m_actionPoints[1].children->size(), 1u);
    ModelInstance* spark = (*inst->m_actionPoints[1].children)[0];
    EXPECT_TRUE(spark->m_flags & MODEL_FLAG_LINKED);
    EXPECT_FALSE(spark->m_flags & MODEL_FLAG_FINISHING_CHILD) << "a build spawn links without options";
    EXPECT_EQ(spark->RefCount(), 1) << "the link alone holds it";
    ASSERT_EQ(spark->m_clouds.size(), 1u);
    CIGrCloud* cloud = IGrCloudFromHandle(spark->m_clouds[0].cloud);
    ASSERT_EQ(cloud->m_emitters.Count(), 2u);
    EXPECT_EQ(cloud->m_emitters[0].model, IGrModelFromHandle(inst->m_grModel));
    ASSERT_EQ(cloud->m_emitters[0].submodel.Count(), 1u);
    EXPECT_EQ(cloud->m_emitters[0].submodel[0], 0u);
    EXPECT_FALSE(cloud->m_emitters[1].model) << "kind 0 emits from its own shape";

    spark->IncRef();  // kept for the check after the unlink
    EXPECT_TRUE(ModelInstanceUnlinkChild(inst, 0x52, spark));
    EXPECT_FALSE(cloud->m_emitters[0].model);
    EXPECT_EQ(inst->m_childCount, 0u);
    EXPECT_FALSE(spark->m_flags & MODEL_FLAG_LINKED);
    EXPECT_FALSE(ModelInstanceUnlinkChild(inst, 0x52, spark)) << "not linked any more";
    spark->DecRef();
    EXPECT_EQ(ModelGetLiveInstanceCount(), 1u);
}

TEST_F(ModelInstanceTest, LinkAttachesAtTheFirstPointOfTheKeyAndUnlinkLetsGo) {
    HModel parent = Create("simple.mdl", MODEL_CREATE_NO_SOUNDS | MODEL_CREATE_FULL_DETAIL);
    HModel child = Create("simple.mdl", MODEL_CREATE_NO_SOUNDS);
    HModel own = Create("simple.mdl", MODEL_CREATE_NO_SOUNDS);
    ModelInstance* p = Inst(parent);
    ModelInstance* c = Inst(child);

    // No point with the key: the count of points, nothing linked.
    EXPECT_EQ(ModelLink(parent, 0x99, child, 0), 3u);
    EXPECT_FALSE(c->m_flags & MODEL_FLAG_LINKED);
    // A parent without action points: 0.
    HModel missing = Create("nothere.mdl");
    EXPECT_EQ(ModelLink(missing, 0x51, child, 0), 0u);

    ModelPlaySequence(parent, 0x1000, 0);
    ModelLink(parent, 0x51, child, 0);
    ASSERT_TRUE(p->m_actionPoints[0].children);
    EXPECT_FALSE(p->m_actionPoints[2].children) << "the first point of the key";
    EXPECT_EQ(p->m_childCount, 1u);
    EXPECT_TRUE(c->m_flags & MODEL_FLAG_LINKED);
    EXPECT_TRUE(c->m_flags & MODEL_FLAG_FOLLOW_FADE);
    EXPECT_TRUE(c->m_flags & MODEL_FLAG_FOLLOW_SEQUENCE);
    EXPECT_TRUE(c->m_flags & MODEL_CREATE_FULL_DETAIL) << "the parent's full detail";
    ASSERT_EQ(c->m_seqState.seq, 0) << "the parent's sequence";
    EXPECT_EQ(c->m_seqState.flags, 2u);
    ModelLink(parent, 0x52, own, MODEL_LINK_OWN_FADE | MODEL_LINK_OWN_SEQUENCE | MODEL_LINK_AT_DISABLED_POINT |
                                     MODEL_LINK_NOT_DRAWN);
    ModelInstance* o = Inst(own);
    EXPECT_FALSE(o->m_flags & (MODEL_FLAG_FOLLOW_FADE | MODEL_FLAG_FOLLOW_SEQUENCE));
    EXPECT_TRUE(o->m_flags & MODEL_FLAG_DISABLED_POINT_CHILD);
    EXPECT_TRUE(o->m_flags & MODEL_FLAG_PLACED_CHILD);
    EXPECT_EQ(o->m_seqState.flags, 0u) << "its own sequence, never played";

    {
        vhtest::LogCapture log;
        ModelLink(parent, 0x52, child, 0);
        EXPECT_TRUE(Contains(Texts(log), L"ModelLink(): Trying to link model that is already linked"));
        EXPECT_EQ(p->m_childCount, 2u);
    }

    // The parent's fade goes to the child that follows it, not to the other.
    ModelSetFadeLevel(parent, 128);
    EXPECT_EQ(c->m_fadeRequested, 128);
    EXPECT_EQ(o->m_fadeRequested, 255);

    // A child whose handle was closed lives on the link and dies with it.
    const uint32_t live = ModelGetLiveInstanceCount();
    Close(child);
    EXPECT_EQ(ModelGetLiveInstanceCount(), live);
    ModelUnlink(parent, 0x51, own);  // not linked there: nothing
    EXPECT_EQ(p->m_childCount, 2u);
    ModelInstanceUnlinkChild(p, 0x51, c);
    EXPECT_EQ(ModelGetLiveInstanceCount(), live - 1);
    EXPECT_EQ(p->m_childCount, 1u);

    // Closing the parent drops its link; the child with a handle lives on,
    // no longer linked.
    Close(parent);
    EXPECT_FALSE(o->m_flags & MODEL_FLAG_LINKED);
    EXPECT_EQ(o->RefCount(), 1);
}

TEST_F(ModelInstanceTest, UnloadedChildIsRefusedWhenItMustFinish) {
    HModel parent = Create("simple.mdl", MODEL_CREATE_NO_SOUNDS);
    HModel child = Create("noseq.mdl", MODEL_CREATE_NO_SOUNDS);
    vhtest::LogCapture log;
    EXPECT_EQ(ModelLink(parent, 0x51, child, MODEL_LINK_FINISHES), 0u);
    EXPECT_TRUE(Contains(Texts(log), L"invalid model file cannot be linked"));
    EXPECT_FALSE(Inst(child)->m_flags & MODEL_FLAG_LINKED);
    EXPECT_EQ(Inst(parent)->m_childCount, 0u);
    EXPECT_EQ(Inst(child)->RefCount(), 1);
    // Without the option it links.
    ModelLink(parent, 0x51, child, 0);
    EXPECT_TRUE(Inst(child)->m_flags & MODEL_FLAG_LINKED);
}

TEST_F(ModelInstanceTest, ParametersEffectsViewModeAndOverlay) {
    HModel m = Create("simple.mdl");
    ModelInstance* inst = Inst(m);

    // Sound script parameters: kept sorted, a repeated value changes nothing.
    ModelSetSoundParam(m, 9, 1);
    ModelSetSoundParam(m, 3, 7);
    ModelSetSoundParam(m, 9, 2);
    ModelSetSoundParam(m, 3, 7);
    const std::vector<std::pair<uint32_t, int32_t>> params = {{3, 7}, {9, 2}};
    EXPECT_EQ(inst->m_soundParams, params);

    // Effect ids: at most four, largest first, no repeats; a fifth larger
    // than the smallest pushes the smallest out.
    for (uint32_t id : {5u, 200u, 17u, 5u, 9u})
        ModelAddEffect(m, id);
    EXPECT_EQ(inst->m_effectIds, (std::vector<uint8_t>{200, 17, 9, 5}));
    ModelAddEffect(m, 30);
    EXPECT_EQ(inst->m_effectIds, (std::vector<uint8_t>{200, 30, 17, 9}));
    ModelRemoveEffect(m, 17);
    ModelRemoveEffect(m, 44);
    EXPECT_EQ(inst->m_effectIds, (std::vector<uint8_t>{200, 30, 9}));

    // Parameter 3 is the tint.
    const float tint[4] = {1.0f, 0.5f, 0.25f, 1.0f};
    ModelSetParam(m, 3, tint);
    EXPECT_EQ(inst->m_tint[1], 0.5f);
    const float source[4] = {1, 2, 3, 0};
    ModelSetParam(m, 1, source);
    EXPECT_EQ(inst->m_params[1][2], 3.0f);

    // View modes: 2 keeps the normal set and colours the one geoset (n = 1:
    // red and blue 204, green 255); others than 0..2 are not taken.
    EXPECT_EQ(ModelSetViewMode(m, 2), 1);
    EXPECT_TRUE(inst->m_flags & MODEL_FLAG_KEEP_NORMAL_SET);
    EXPECT_EQ(IGrModelFromHandle(inst->m_grModel)->m_submodel[0].color, 0xFFCCFFCCu);
    EXPECT_EQ(ModelSetViewMode(m, 3), 0);
    EXPECT_EQ(inst->m_viewMode, 2u);

    // Debug overlays 1..10: the disk file has no collision data and no
    // lights (types 1 and 9 show nothing); its one sound gets a marker.
    const struct {
        uint32_t type;
        int result;
        bool overlay;
    } overlays[] = {{0, 0, false}, {1, 1, false}, {10, 1, true}, {11, 0, false}, {9, 1, false}};
    for (const auto& o : overlays) {
        EXPECT_EQ(ModelSetDebugOverlay(m, o.type), o.result) << o.type;
        EXPECT_EQ(inst->m_overlayType, o.type);
        EXPECT_EQ(inst->m_grEffectModel != nullptr, o.overlay) << o.type;
    }
}

// The file's own words a follower reads: the default link key, and the
// effect flags (the header's word 4), per file.
TEST_F(ModelInstanceTest, EffectFlagsAndLinkKeyComeFromTheFile) {
    HModel spark = Create("spark.mdl", MODEL_CREATE_NO_SOUNDS);
    HModel effects = Create("effects.mdl", MODEL_CREATE_NO_SOUNDS);
    EXPECT_EQ(ModelGetEffectFlags(spark), 0x30u) << "follows the agent, turns to the target";
    EXPECT_EQ(ModelGetLinkKey(spark), 0x52u);
    EXPECT_EQ(ModelGetEffectFlags(effects), 3u);
}

// A parent draws its linked children into the same list; a child linked
// with option 0x08 is placed but not drawn; draw flag 4 passes on to the
// children and hides their clouds too.
TEST_F(ModelInstanceTest, ParentDrawsItsLinkedChildren) {
    HModel parent = Create("effects.mdl", MODEL_CREATE_NO_SOUNDS);
    HModel hidden = Create("simple.mdl", MODEL_CREATE_NO_SOUNDS);
    ModelInstance* p = Inst(parent);
    ASSERT_EQ(p->m_childCount, 1u);
    ModelInstance* spark = (*p->m_actionPoints[1].children)[0];
    ModelLink(parent, 0x51, hidden, MODEL_LINK_NOT_DRAWN);
    TArray<HGrModel> list;
    ModelDraw(parent, 0.01f, &list, MODEL_DRAW_HIDE_CLOUDS);
    std::vector<HGrModel> drawn(list.Ptr(), list.Ptr() + list.Count());
    EXPECT_EQ(drawn, (std::vector<HGrModel>{p->m_grModel, spark->m_grModel}));
    EXPECT_TRUE(spark->m_state & MODEL_STATE_CLOUDS_HIDDEN);
    EXPECT_EQ(SubmodelEnabled(spark->m_grModel, 0), 0u) << "the spark's cloud";
    list.Truncate(0);
    ModelDraw(parent, 0.01f, &list, 0);
    EXPECT_EQ(list.Count(), 2u);
    EXPECT_EQ(SubmodelEnabled(spark->m_grModel, 0), 1u);
}

// The binary materials' bindings of the first build: the material's colour
// track, each constant's track in the table its flags choose (0 when the
// hash is missing), and a texture animation without a hash on the
// reserved identity slot. One on a projection slot the geometry did not
// reserve makes the placeholder with one line.
TEST_F(ModelInstanceTest, BinaryMaterialsBindToTheSkeletonsTracks) {
    HModel m = Create("binbind.mdl", MODEL_CREATE_NO_SOUNDS);
    ASSERT_EQ(ModelIsLoaded(m), 1);
    const ModelBinaryMaterials& bin = Inst(m)->m_geom->m_binaryMtls;
    EXPECT_EQ(bin.bindings, (std::vector<uint32_t>{2, 0}));
    // Colour track 2, float track 3, byte track 1, 4-float track 1, none.
    EXPECT_EQ(bin.constTracks, (std::vector<uint32_t>{2, 3, 1, 1, 0}));
    EXPECT_EQ(bin.animTransforms, (std::vector<uint32_t>{0})) << "the identity slot after no vector tracks";

    vhtest::LogCapture log;
    HModel bad = Create("binbad.mdl", MODEL_CREATE_NO_SOUNDS);
    EXPECT_EQ(ModelIsLoaded(bad), 0);
    const std::vector<std::wstring> texts = Texts(log);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_TRUE(Contains(texts, L"cannot be built (MODEL_GEOMETRY_FLAG_RESERVE_TEX_PROJECTION_TRANSFORM)"));
}

// Two models of one geometry, without blit textures or effects, share the
// normal set and the translucent set; effect ids pick other sets.
TEST_F(ModelInstanceTest, ModelsOfOneGeometryShareTheirMaterialSets) {
    HModel a = Create("simple.mdl"), b = Create("simple.mdl");
    ASSERT_EQ(ModelIsLoaded(a), 1);
    ASSERT_EQ(ModelIsLoaded(b), 1);
    ModelMtlSet* normal = Inst(a)->m_opaqueSet;
    ModelMtlSet* fade = Inst(a)->m_fadeSet;
    ASSERT_TRUE(normal && fade);
    EXPECT_NE(normal, fade);
    EXPECT_EQ(Inst(b)->m_opaqueSet, normal);
    EXPECT_EQ(Inst(b)->m_fadeSet, fade);
    EXPECT_EQ(normal->refCount, 2u);
    EXPECT_EQ(fade->refCount, 2u);
    EXPECT_EQ(normal->key, 0u);
    EXPECT_EQ(fade->key, 1u);

    // Ids 5, 9, 3 are kept 9, 5, 3 and make code 0x00030509.
    for (uint32_t id : {5u, 9u, 3u})
        ModelAddEffect(a, id);
    EXPECT_EQ(Inst(a)->m_effectIds, (std::vector<uint8_t>{9, 5, 3}));
    EXPECT_EQ(Inst(a)->m_opaqueSet->key, 0x00030509u);
    EXPECT_EQ(normal->refCount, 1u);
    ModelAddEffect(a, 7);
    ModelAddEffect(a, 1);  // smaller than all four: nothing
    EXPECT_EQ(Inst(a)->m_effectIds, (std::vector<uint8_t>{9, 7, 5, 3}));
    ModelAddEffect(a, 8);  // larger than the smallest: 3 falls out
    EXPECT_EQ(Inst(a)->m_effectIds, (std::vector<uint8_t>{9, 8, 7, 5}));
    EXPECT_EQ(Inst(a)->m_opaqueSet->key, 0x05070809u);
    ModelRemoveEffect(a, 4);  // not stored: nothing
    EXPECT_EQ(Inst(a)->m_effectIds, (std::vector<uint8_t>{9, 8, 7, 5}));
    for (uint32_t id : {9u, 8u, 7u, 5u})
        ModelRemoveEffect(a, id);
    EXPECT_EQ(Inst(a)->m_opaqueSet, normal) << "the plain set, back from the cache";
    EXPECT_EQ(normal->refCount, 2u);
}

// A faded model draws with the translucent set, unless flag 0x1000 keeps
// the normal one (view mode 2 sets it).
TEST_F(ModelInstanceTest, FadedModelsBindTheTranslucentSet) {
    HModel m = Create("simple.mdl");
    ASSERT_EQ(ModelIsLoaded(m), 1);
    ModelInstance* inst = Inst(m);
    EXPECT_EQ(inst->m_boundSet, inst->m_opaqueSet);
    ModelInstanceApplyFade(inst, 100);
    EXPECT_EQ(inst->m_boundSet, inst->m_fadeSet);
    ASSERT_EQ(inst->m_mtls.size(), inst->m_fadeSet->mtls.size());
    ModelInstanceApplyFade(inst, 255);
    EXPECT_EQ(inst->m_boundSet, inst->m_opaqueSet);
    ASSERT_EQ(ModelSetViewMode(m, 2), 1);
    EXPECT_EQ(inst->m_opaqueSet->key, 0xFFFFFFFEu);
    ModelInstanceApplyFade(inst, 100);
    EXPECT_EQ(inst->m_boundSet, inst->m_opaqueSet) << "kept by flag 0x1000";
    ASSERT_EQ(ModelSetViewMode(m, 0), 1);
    EXPECT_EQ(inst->m_opaqueSet->key, 0u);
}

namespace {

class ModelLinkTest : public ModelInstanceTest {};

TEST_F(ModelLinkTest, AModelBelowItselfIsRefused) {
    HModel a = Create("simple.mdl", MODEL_CREATE_NO_SOUNDS);
    HModel b = Create("simple.mdl", MODEL_CREATE_NO_SOUNDS);
    HModel c = Create("simple.mdl", MODEL_CREATE_NO_SOUNDS);
    vhtest::LogCapture log;
    EXPECT_EQ(ModelLink(a, 0x51, a, 0), 0u);
    EXPECT_FALSE(Inst(a)->m_flags & MODEL_FLAG_LINKED);
    ModelLink(a, 0x51, b, 0);
    ModelLink(b, 0x51, c, 0);
    ASSERT_TRUE(Inst(c)->m_flags & MODEL_FLAG_LINKED);
    // a is above c: linking it below c would close a loop.
    EXPECT_EQ(ModelLink(c, 0x52, a, 0), 0u);
    EXPECT_FALSE(Inst(a)->m_flags & MODEL_FLAG_LINKED);
    EXPECT_EQ(Inst(c)->m_childCount, 0u);
    EXPECT_EQ(Inst(a)->RefCount(), 1);
    EXPECT_EQ(log.Count(LOG_DIAGNOSTIC, L"ModelLink(): Trying to link a model below itself"), 2u);
    // Drawing the chain ends.
    TArray<HGrModel> list;
    ModelDraw(a, 0.01f, &list, 0);
    EXPECT_EQ(list.Count(), 3u);
    // Once unlinked, the former parent may go below it.
    ModelUnlink(b, 0x51, c);
    EXPECT_EQ(ModelLink(c, 0x52, a, 0), 0u);
    EXPECT_TRUE(Inst(a)->m_flags & MODEL_FLAG_LINKED);
}

// stance.mdl's sequence file records {index, word, key}: (0, 1, 0x10),
// (2, 2, 0x20), (1, 3, 0x20), (0, 4, 0x30) over "hum.wav", "step1.wav",
// "step2.wav".
TEST_F(ModelInstanceTest, SequenceFilesOfAKeyComeInRecordOrder) {
    HModel model = Create("stance.mdl", MODEL_CREATE_NO_SOUNDS);
    ASSERT_EQ(ModelIsLoaded(model), 1);
    struct Case {
        uint32_t key;
        std::vector<std::wstring> files;
    };
    const Case cases[] = {{0x20, {L"step2.wav", L"step1.wav"}}, {0x10, {L"hum.wav"}}, {0x30, {L"hum.wav"}},
                          {0x15, {}}, {0x40, {}}, {0, {}}};
    for (const Case& c : cases) {
        TArray<const wchar_t*> files;
        files.Add(L"before");
        ModelGetSequenceFiles(model, c.key, &files);
        ASSERT_GE(files.Count(), 1u);
        EXPECT_STREQ(files[0], L"before") << "appended to";
        std::vector<std::wstring> got;
        for (uint32_t i = 1; i < files.Count(); ++i)
            got.push_back(files[i]);
        EXPECT_EQ(got, c.files) << c.key;
    }
    EXPECT_ASSERTS(ModelGetSequenceFiles(model, 0x10, nullptr), "files");
}

// The preview's sequence call: 0x10 keeps a sequence that plays running;
// 2 (with or without 0x10) starts it again.
TEST_F(ModelInstanceTest, SetSequenceKeepsOrRestartsTheCurrentOne) {
    HModel model = Create("stance.mdl", MODEL_CREATE_NO_SOUNDS);
    ASSERT_EQ(ModelIsLoaded(model), 1);
    ModelInstance* inst = Inst(model);
    struct Case {
        uint32_t flags;
        bool kept;
    };
    for (const Case& c : {Case{0x10, true}, Case{0x12, false}, Case{0x2, false}}) {
        ModelSetSequence(model, 1, 0x2);
        ModelAdvanceSequences(inst, 30000);
        const int32_t time = inst->m_seqState.time;
        ASSERT_EQ(time, 130000);
        ModelSetSequence(model, 1, c.flags);
        EXPECT_EQ(inst->m_seqState.seq, 1) << c.flags;
        EXPECT_EQ(inst->m_seqState.time, c.kept ? time : 100000) << c.flags;
    }
    ModelSetSequence(model, 2, 0x10);
    EXPECT_EQ(inst->m_seqState.seq, 2) << "another sequence starts";
}

TEST_F(ModelLinkTest, SpawnKeyFiresOnceWhenTheTimelinePassesIt) {
    HModel m = Create("simple.mdl", MODEL_CREATE_NO_SOUNDS);
    ModelInstance* inst = Inst(m);
    ModelSkeleton* skel = inst->m_skel;
    skel->m_spawnTimes = {5000};
    skel->m_spawnRecords = {0, 0};
    skel->m_spawnFiles = {L"spark.mdl"};  // beside the skeleton's file
    ModelPlaySequence(m, 0x1000, MODEL_PLAY_NO_FADE);
    inst->m_seqState.time = 4900;
    ModelAdvanceSequences(inst, 200);
    EXPECT_EQ(inst->m_childCount, 1u) << "spark.mdl links at its key";
    ModelAdvanceSequences(inst, 200);
    ModelAdvanceSequences(inst, 90000);
    EXPECT_EQ(inst->m_childCount, 1u) << "not again before the loop passes 5000";
    ModelAdvanceSequences(inst, 10000);
    EXPECT_EQ(inst->m_childCount, 2u);
    // A disabled event does not fire.
    skel->m_spawnRecords[0] = 1;
    ModelAdvanceSequences(inst, 100000);
    EXPECT_EQ(inst->m_childCount, 2u);
}

TEST_F(ModelLinkTest, CloudsStepWithTheTimeOfSeveralDraws) {
    HModel m = Create("effects.mdl", MODEL_CREATE_NO_SOUNDS);
    ModelInstance* inst = Inst(m);
    ASSERT_FALSE(inst->m_clouds.empty());
    EXPECT_EQ(ModelUpdateClouds(inst, 300), 1);
    EXPECT_EQ(inst->m_cloudTime, 300) << "kept for the next draw";
    ModelUpdateClouds(inst, 300);
    EXPECT_EQ(inst->m_cloudTime, 0) << "stepped once with 600";
}

TEST_F(ModelLinkTest, FinishingWithoutCloudsReturnsZeroAndKeepsGeosets) {
    HModel m = Create("simple.mdl", MODEL_CREATE_NO_SOUNDS);
    EXPECT_EQ(ModelFinishEffects(m, 0), 0.0f);
    EXPECT_FALSE(Inst(m)->m_flags & MODEL_FLAG_FINISHING);
    ModelFinishEffects(m, 1);
    EXPECT_TRUE(Inst(m)->m_flags & MODEL_FLAG_FINISHING);
}

}  // namespace

namespace {

// The pose of a generated 60-bone skeleton against tools/refs/pose_reference.py:
// every bone's stored transform at main and blend times and weights, and
// the stack's pop-relative on the same reference.
struct PoseReference {
    std::unique_ptr<ModelSkeleton> skel;
    struct Case {
        int32_t tm, tb;
        float w;
        std::vector<std::array<float, 12>> matrices;
    };
    std::vector<Case> cases;
    std::vector<std::array<std::array<float, 12>, 3>> popRelative;  // P, C, expected
};

std::array<float, 12> ReadMatrix(std::istream& in) {
    std::array<float, 12> m;
    for (float& v : m)
        in >> v;
    return m;
}

bool LoadPoseReference(PoseReference* ref) {
    std::ifstream in(std::string(VH_MODEL_DATA) + "/pose_ref.txt");
    std::string word;
    uint32_t bones, finalPop, stored;
    if (!(in >> word >> bones >> finalPop >> stored) || word != "bones")
        return false;
    ref->skel.reset(new ModelSkeleton(L"pose.mdl"));
    ModelSkeleton* s = ref->skel.get();
    s->m_finalPop = (int32_t)finalPop;
    s->m_tracks.resize(bones);
    for (uint32_t b = 0; b < bones; ++b) {
        float pivot[3];
        uint32_t flags, np, nr, ns;
        in >> word >> pivot[0] >> pivot[1] >> pivot[2] >> flags >> np >> nr >> ns;
        s->m_pivots.insert(s->m_pivots.end(), pivot, pivot + 3);
        s->m_boneFlags.push_back(flags);
        ModelKeyTrack& k = s->m_tracks[b];
        auto keys = [&](uint32_t n, std::vector<int32_t>* times, std::vector<float>* values, int width) {
            for (uint32_t i = 0; i < n; ++i) {
                int32_t t;
                in >> word >> t;
                times->push_back(t);
                for (int j = 0; j < width; ++j) {
                    float v;
                    in >> v;
                    values->push_back(v);
                }
            }
        };
        keys(np, &k.posTimes, &k.positions, 3);
        keys(nr, &k.rotTimes, &k.rotations, 4);
        keys(ns, &k.scaleTimes, &k.scales, 3);
    }
    ModelSequence seq = {};
    seq.start = 0;
    seq.end = 100000;
    s->m_sequences = {seq};
    s->m_seqCount = 1;
    while (in >> word) {
        if (word == "case") {
            PoseReference::Case c;
            in >> c.tm >> c.tb >> c.w;
            for (uint32_t b = 0; b < stored; ++b)
                c.matrices.push_back(ReadMatrix(in));
            ref->cases.push_back(c);
        } else if (word == "poprel") {
            std::array<std::array<float, 12>, 3> r;
            for (auto& m : r)
                m = ReadMatrix(in);
            ref->popRelative.push_back(r);
        }
    }
    return !ref->cases.empty();
}

void ExpectMatrix(const GrMatrix& m, const std::array<float, 12>& want, const std::string& what) {
    for (int i = 0; i < 12; ++i) {
        const float v = m.m[i / 4][i % 4], w = want[(size_t)i];
        EXPECT_LE(std::fabs(v - w), 1e-4f * std::fmax(1.0f, std::fabs(w))) << what << " element " << i;
    }
}

TEST_F(ModelInstanceTest, PoseOfGeneratedSkeletonMatchesTheReference) {
    PoseReference ref;
    ASSERT_TRUE(LoadPoseReference(&ref)) << "pose_ref.txt (made by tools/refs/pose_reference.py)";
    // The character's geosets name 59 transforms: the reference's 60 bones
    // store 59 (one bone has flag 0x10000000).
    HModel m = Create("character.mdl", MODEL_CREATE_NO_SOUNDS);
    ModelInstance* inst = Inst(m);
    ASSERT_TRUE(inst->m_grModel);
    ASSERT_EQ(ref.skel->m_boneFlags.size(), 60u);
    ASSERT_GE(IGrModelFromHandle(inst->m_grModel)->m_combiner.m_worldToCombined.Count(),
              ref.cases[0].matrices.size());
    // The instance on the reference skeleton (the instance keeps a reference
    // of its own; the test's goes with the fixture's flush).
    ModelSkeleton* skel = ref.skel.release();
    ModelFileAddRef(skel);
    ModelFileRelease(inst->m_skel, true);
    inst->m_skel = skel;
    inst->m_actionPoints.clear();
    ModelSequencesInit(inst);
    for (const PoseReference::Case& c : ref.cases) {
        const std::string what = "tm " + std::to_string(c.tm) + " tb " + std::to_string(c.tb) +
                                 " w " + std::to_string(c.w);
        inst->m_seqState = {0, c.tm, 0};
        inst->m_blendSeqState = {0, c.tb, 0};
        GrTransformSetIdentity(GR_TRANSFORM_MODEL);
        if (auto f = vhtest::CatchAssertion([&] { ModelPose(inst, c.w); }))
            FAIL() << f->expression << " " << f->path << ":" << f->line;
        EXPECT_EQ(GrTransformGetCurrent(GR_TRANSFORM_MODEL)->m[0][3], 0.0f) << "back at the start";
        for (size_t b = 0; b < c.matrices.size(); ++b) {
            if (auto f = vhtest::CatchAssertion([&] { GrModelLoadTransform(inst->m_grModel, (uint32_t)b); }))
                FAIL() << f->expression << " " << f->path << ":" << f->line;
            ExpectMatrix(*GrTransformGetCurrent(GR_TRANSFORM_MODEL), c.matrices[b],
                         what + " transform " + std::to_string(b));
        }
    }
    // Pop-relative: the level's matrix P relative to the current C.
    ASSERT_FALSE(ref.popRelative.empty());
    for (const auto& r : ref.popRelative) {
        GrMatrix p, c;
        for (int i = 0; i < 12; ++i) {
            p.m[i / 4][i % 4] = r[0][(size_t)i];
            c.m[i / 4][i % 4] = r[1][(size_t)i];
        }
        p.flags = GR_MATRIX_ROTATE;
        c.flags = GR_MATRIX_ROTATE | GR_MATRIX_SCALE;
        GrTransformSetIdentity(GR_TRANSFORM_MODEL);
        GrTransformLoad(GR_TRANSFORM_MODEL, &p);
        GrTransformPush(GR_TRANSFORM_MODEL);
        GrTransformLoad(GR_TRANSFORM_MODEL, &c);
        GrTransformPopRelative(GR_TRANSFORM_MODEL);
        ExpectMatrix(*GrTransformGetCurrent(GR_TRANSFORM_MODEL), r[2], "pop-relative");
        // One level was consumed: nothing is left to pop.
        EXPECT_ASSERTS(GrTransformPop(GR_TRANSFORM_MODEL, 1), "m_pushIndex >= popCount");
    }
}

}  // namespace

namespace {

// An in-memory skeleton of one sequence 0-100000 for the pose tests; the
// instance takes it in place of its own.
ModelSkeleton* PoseSkeleton(ModelInstance* inst, const std::vector<float>& pivots,
                            const std::vector<uint32_t>& flags, int32_t finalPop) {
    ModelSkeleton* s = new ModelSkeleton(L"posed.mdl");
    s->m_pivots = pivots;
    s->m_boneFlags = flags;
    s->m_tracks.resize(flags.size());
    s->m_finalPop = finalPop;
    ModelSequence seq = {};
    seq.end = 100000;
    s->m_sequences = {seq};
    s->m_seqCount = 1;
    ModelFileAddRef(s);
    ModelFileRelease(inst->m_skel, true);
    inst->m_skel = s;
    inst->m_actionPoints.clear();
    ModelSequencesInit(inst);
    return s;
}

void PoseAt(ModelInstance* inst, int32_t tm, int32_t tb, float w) {
    inst->m_seqState = {0, tm, 0};
    inst->m_blendSeqState = {0, tb, 0};
    GrTransformSetIdentity(GR_TRANSFORM_MODEL);
    GrTransformSetIdentity(GR_TRANSFORM_TEXTURE);
    ModelPose(inst, w);
}

GrMatrix StoredTransform(ModelInstance* inst, uint32_t i) {
    GrModelLoadTransform(inst->m_grModel, i);
    return *GrTransformGetCurrent(GR_TRANSFORM_MODEL);
}

}  // namespace

// A bone without keys is moved to its pivot and back: it nets no transform
// of its own, as a root (the identity) and below a keyed bone (its parent's
// transform), alone and blended.
TEST_F(ModelInstanceTest, KeylessBoneNetsNoTransform) {
    HModel m = Create("character.mdl", MODEL_CREATE_NO_SOUNDS);
    ModelInstance* inst = Inst(m);
    ASSERT_TRUE(inst->m_grModel);
    ASSERT_GE(GrModelGetTransformCount(inst->m_grModel), 3u);
    // Bone 0 keyless root, bone 1 keyed below it, bone 2 keyless below 1.
    ModelSkeleton* s = PoseSkeleton(inst, {5, 6, 7, 1, 2, 3, -4, 8, 0.5f}, {0, 0, 0}, 3);
    ModelKeyTrack& k = s->m_tracks[1];
    k.posTimes = {0, 1000};
    k.positions = {10, 0, 0, 10, 20, 0};
    k.rotTimes = {0, 1000};
    k.rotations = {0, 0, 0, 1, 0, 0, 0.70710678f, 0.70710678f};
    k.scaleTimes = {0, 1000};
    k.scales = {1, 1, 1, 2, 2, 2};
    for (float w : {0.0f, 0.5f}) {
        PoseAt(inst, 500, 1000, w);
        const GrMatrix root = StoredTransform(inst, 0), keyed = StoredTransform(inst, 1),
                       below = StoredTransform(inst, 2);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c) {
                EXPECT_NEAR(root.m[r][c], r == c ? 1.0f : 0.0f, 1e-6f) << "w " << w << " root " << r << c;
                EXPECT_NEAR(below.m[r][c], keyed.m[r][c], 1e-5f) << "w " << w << " below " << r << c;
            }
        // The keyed bone did move: the comparison above is not of two identities.
        EXPECT_GT(std::fabs(keyed.m[0][3]) + std::fabs(keyed.m[1][3]), 1.0f) << "w " << w;
        EXPECT_GT(std::fabs(keyed.m[0][1]), 0.1f) << "w " << w << ": rotated";
    }
}

// Texture transforms at blend weight 0.3 take 70 % of the main time's
// position and scale and 30 % of the blend time's; at weight 0 only the main
// time's. The stored matrix is translate, scale, translate (-0.5, -0.5).
TEST_F(ModelInstanceTest, TextureTransformsBlendSeventyThirty) {
    HModel m = Create("simple.mdl", MODEL_CREATE_NO_SOUNDS);
    ModelInstance* inst = Inst(m);
    ASSERT_TRUE(inst->m_grModel);
    ModelSkeleton* s = PoseSkeleton(inst, {0, 0, 0}, {0}, 1);
    // One track: offset (0.25, 0, 0), flags 0; positions (0, 0, 0) -> (2, 2, 0)
    // and scales (1, 1, 1) -> (3, 5, 1) over 0-1000.
    s->m_vectorHeaders.assign(20, 0);
    const float offset[3] = {0.25f, 0, 0};
    std::memcpy(s->m_vectorHeaders.data(), offset, sizeof offset);
    ModelKeyTrack k;
    k.posTimes = {0, 1000};
    k.positions = {0, 0, 0, 2, 2, 0};
    k.scaleTimes = {0, 1000};
    k.scales = {1, 1, 1, 3, 5, 1};
    s->m_vectorTracks = {k};
    struct Case {
        int32_t tm, tb;
        float w;
        float sx, sy, tx, ty;  // diagonal and translation column
    };
    // 0.3: translation (0.25 + 0.6, 0.6), scale (1.6, 2.2): tx = 0.85 - 0.8,
    // ty = 0.6 - 1.1. The weights the other way round would give scale
    // (2.4, 3.8). Weight 0 at 1000: (2.25, 2) and (3, 5).
    const Case cases[] = {
        {0, 1000, 0.3f, 1.6f, 2.2f, 0.05f, -0.5f},
        {1000, 0, 0.7f, 1.6f, 2.2f, 0.05f, -0.5f},
        {1000, 0, 0.0f, 3.0f, 5.0f, 0.75f, -0.5f},
    };
    for (const Case& c : cases) {
        PoseAt(inst, c.tm, c.tb, c.w);
        uint32_t count = 0;
        const GrMatrix* mats = nullptr;
        IGrModelGetTextureTransforms(IGrModelFromHandle(inst->m_grModel), &count, &mats);
        ASSERT_GE(count, 1u);
        const GrMatrix& t = mats[0];
        const float want[3][4] = {{c.sx, 0, 0, c.tx}, {0, c.sy, 0, c.ty}, {0, 0, 1, 0}};
        for (int r = 0; r < 3; ++r)
            for (int col = 0; col < 4; ++col)
                EXPECT_NEAR(t.m[r][col], want[r][col], 1e-5f)
                    << "tm " << c.tm << " tb " << c.tb << " w " << c.w << " element " << r << col;
    }
}

// After new geometry, children at action point keys that remain stay
// linked at the point of their key; those at keys that vanished are let go:
// one with a handle lives on unlinked, one whose handle was closed dies.
TEST_F(ModelInstanceTest, AddGeometryKeepsChildrenAtKeysThatRemain) {
    HModel m = ModelCreateFromSkeleton(Path("partskel.mdl").c_str(), ORIGIN, 0, nullptr);
    m_models.push_back(m);
    const std::wstring body = Path("partbody.mdl"), armour = Path("partarmour.mdl");
    const wchar_t* names[] = {body.c_str(), armour.c_str()};
    ModelAddGeometry(m, 1, names, nullptr);
    ModelInstance* p = Inst(m);
    ASSERT_EQ(ModelIsLoaded(m), 1);
    ASSERT_EQ(p->m_actionPoints.size(), 2u);
    ASSERT_EQ(p->m_actionPoints[0].key, 0x51u);
    ASSERT_EQ(p->m_actionPoints[1].key, 0x52u);

    HModel kept = Create("simple.mdl", MODEL_CREATE_NO_SOUNDS);
    HModel freed = Create("simple.mdl", MODEL_CREATE_NO_SOUNDS);
    HModel dying = Create("simple.mdl", MODEL_CREATE_NO_SOUNDS);
    ModelInstance* k = Inst(kept);
    ModelInstance* f = Inst(freed);
    ModelLink(m, 0x51, kept, 0);
    ModelLink(m, 0x52, freed, 0);
    ModelLink(m, 0x52, dying, 0);
    ASSERT_EQ(p->m_childCount, 3u);
    Close(dying);
    const uint32_t live = ModelGetLiveInstanceCount();

    // The skeleton's file now names its second point 0x53: key 0x52 is gone
    // from the rebuilt instance (its skeleton starts again from the file's).
    ModelSkeleton* file = p->m_skel->m_parent;
    ASSERT_TRUE(file);
    const uint32_t newKey = 0x53;
    std::memcpy(&file->m_actionPoints[24], &newKey, 4);
    ModelAddGeometry(m, 2, names, nullptr);
    ASSERT_EQ(ModelIsLoaded(m), 1);
    ASSERT_EQ(p->m_actionPoints.size(), 2u);
    EXPECT_EQ(p->m_actionPoints[1].key, 0x53u);

    ASSERT_TRUE(p->m_actionPoints[0].children);
    ASSERT_EQ(p->m_actionPoints[0].children->size(), 1u);
    EXPECT_EQ((*p->m_actionPoints[0].children)[0], k);
    EXPECT_FALSE(p->m_actionPoints[1].children);
    EXPECT_EQ(p->m_childCount, 1u);
    EXPECT_TRUE(k->m_flags & MODEL_FLAG_LINKED);
    EXPECT_FALSE(f->m_flags & MODEL_FLAG_LINKED);
    EXPECT_EQ(f->RefCount(), 1) << "only its handle";
    EXPECT_EQ(ModelGetLiveInstanceCount(), live - 1) << "the child without a handle died with its link";
    // The kept child still follows its parent's fade.
    ModelSetFadeLevel(m, 100);
    EXPECT_EQ(k->m_fadeRequested, 100);
    EXPECT_EQ(f->m_fadeRequested, 255);
}

// The animated effects of a draw: the tint reaches every component without
// a colour track, a streak emitter samples its colour track at the main
// time, the lightning's ends follow their action points into model space
// (the target's z from parameter 2: the system's flag 1).
TEST_F(ModelInstanceTest, DrawColoursComponentsAndMovesLightningAndStreaks) {
    const float at[3] = {100, 200, 30};
    HModel m = Create("effects.mdl", MODEL_CREATE_NO_SOUNDS, at);
    ASSERT_EQ(ModelIsLoaded(m), 1);
    ModelInstance* inst = Inst(m);
    const float tint[4] = {1.0f, 0.5f, 0.25f, 1.0f};
    ModelSetParam(m, 3, tint);
    inst->m_seqState.time = 25000;
    TArray<HGrModel> list;
    ModelDraw(m, 0, &list, 0);
    CIGrModel* gm = IGrModelFromHandle(inst->m_grModel);
    ASSERT_EQ(gm->m_submodel.Count(), 5u);
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(gm->m_submodel[i].color, 0xFFFF7F3Fu) << "submodel " << i;
    EXPECT_EQ(inst->m_flags & MODEL_FLAG_FADE_CHANGED, 0u);

    // Keys (255, 0, 0, 255) at 0 and (0, 255, 0, 128) at 50000, halfway.
    CIGrStreak* st = IGrStreakFromHandle(inst->m_streaks[0]);
    ASSERT_EQ(st->m_emitters.Count(), 2u);
    EXPECT_EQ(st->m_emitters[0]->color, 0xBF007F7Fu);
    EXPECT_EQ(st->m_emitters[1]->color, 0xFFFFFFFFu) << "no colour track";

    CIGrLightning* l = IGrLightningFromHandle(inst->m_lightnings[0]);
    ASSERT_EQ(l->m_sources.Count(), 2u);
    for (uint32_t c = 0; c < 2; ++c) {
        EXPECT_NEAR(l->m_sources[c].position.x, 10.0f, 1e-3f);
        EXPECT_NEAR(l->m_sources[c].position.y, 20.0f, 1e-3f);
        EXPECT_NEAR(l->m_sources[c].position.z, -5.0f, 1e-3f);
    }
    EXPECT_EQ(l->m_sources[1].shape, (uint32_t)GR_LIGHTNING_SHAPE_CIRCLE) << "kind 7 as 0";
    EXPECT_NEAR(l->m_targets[0].position.x, 0.0f, 1e-3f);
    EXPECT_NEAR(l->m_targets[0].position.y, 0.0f, 1e-3f);
    EXPECT_NEAR(l->m_targets[0].position.z, -30.0f, 1e-3f) << "world z 0 from parameter 2";

    // A fade changes the alpha of the colour word and scales the track's.
    ModelSetFadeLevel(m, 128);
    ModelDraw(m, 0, &list, 0);
    EXPECT_EQ(gm->m_submodel[0].color >> 24, 128u);
    EXPECT_EQ(st->m_emitters[0]->color >> 24, (uint32_t)(int)(128.0f / 255.0f * 191.5f));
}

// A visibility track switches the objects the geometry lists for it: a
// geoset, a cloud's emission and an action point; objects out of range or
// of unknown type change nothing.
TEST_F(ModelInstanceTest, VisibilityTracksSwitchTheirObjects) {
    HModel m = Create("effects.mdl", MODEL_CREATE_NO_SOUNDS);
    ASSERT_EQ(ModelIsLoaded(m), 1);
    ModelInstance* inst = Inst(m);
    ModelHashTrack track;
    track.hash = 5;  // gate: bit 5, set from the start (no track of its own)
    track.times = {100, 200};
    track.values.assign(4, 0);  // offParity 0
    inst->m_skel->m_visTracks.push_back(track);
    inst->m_geom->m_visObjects = {{0, 0, 2, 0, 3, 1, 1, 7, 9, 0, 0, 99, 4, 5}};
    CIGrModel* gm = IGrModelFromHandle(inst->m_grModel);
    TArray<HGrModel> list;
    const auto drawAt = [&](int32_t t) {
        inst->m_seqState.time = t;
        ModelDraw(m, 0, &list, 0);
    };
    drawAt(150);
    EXPECT_EQ(inst->m_visBits & 1, 0u);
    EXPECT_EQ(gm->m_submodel[0].enabled, 0u);
    EXPECT_EQ(inst->m_clouds[0].emitting, 0u);
    EXPECT_EQ(inst->m_actionPoints[1].enabled, 0u);
    EXPECT_EQ(inst->m_actionPoints[0].enabled, 1u);
    for (uint32_t i = 1; i < 5; ++i)
        EXPECT_EQ(gm->m_submodel[i].enabled, 1u) << "submodel " << i;
    drawAt(250);
    EXPECT_EQ(inst->m_visBits & 1, 1u);
    EXPECT_EQ(gm->m_submodel[0].enabled, 1u);
    EXPECT_EQ(inst->m_clouds[0].emitting, 1u);
    EXPECT_EQ(inst->m_actionPoints[1].enabled, 1u);
    inst->m_skel->m_visTracks.clear();
    inst->m_geom->m_visObjects.clear();
}

// Material constants from the skeleton's tracks by the constant's flags:
// byte, float, colour (ARGB as red, green, blue, alpha) and 4-float tracks,
// zeros without a track; the constant animation hands them to the
// components whose material animates them.
TEST_F(ModelInstanceTest, MaterialConstantsFollowTheirTracks) {
    HModel m = Create("binbind.mdl", MODEL_CREATE_NO_SOUNDS);
    ASSERT_EQ(ModelIsLoaded(m), 1);
    ModelInstance* inst = Inst(m);
    ModelSkeleton* skel = inst->m_skel;
    ModelBinaryMaterials& bin = inst->m_geom->m_binaryMtls;
    ASSERT_EQ(bin.constTracks, (std::vector<uint32_t>{2, 3, 1, 1, 0}));
    for (uint32_t& w : bin.constWords0)
        w |= 1;  // sampled at the main time
    const auto two = [](ModelHashTrack* t, const void* a, const void* b, size_t n) {
        t->times = {0, 1000};
        t->values.assign((const uint8_t*)a, (const uint8_t*)a + n);
        t->values.insert(t->values.end(), (const uint8_t*)b, (const uint8_t*)b + n);
    };
    const uint8_t c0[4] = {0, 0, 0, 0}, c1[4] = {40, 80, 200, 255};
    two(&skel->m_colorTracks[1], c0, c1, 4);
    const float f0 = 2.0f, f1 = 4.0f;
    two(&skel->m_floatTracks[2], &f0, &f1, 4);
    const uint8_t b0 = 0, b1 = 255;
    two(&skel->m_byteTracks[0], &b0, &b1, 1);
    const float v0[4] = {1, 2, 3, 4}, v1[4] = {3, 2, 1, 0};
    two(&skel->m_vec4Tracks[0], v0, v1, 16);

    struct Case {
        uint32_t j;
        int32_t t;
        std::array<float, 4> value;
    };
    const Case cases[] = {
        {0, 500, {100 / 255.0f, 40 / 255.0f, 20 / 255.0f, 127 / 255.0f}},
        {1, 250, {2.5f, 2.5f, 2.5f, 2.5f}},
        {2, 250, {63 / 255.0f, 63 / 255.0f, 63 / 255.0f, 63 / 255.0f}},
        {3, 500, {2, 2, 2, 2}},
        {3, 5000, {3, 2, 1, 0}},
        {4, 500, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        float v[4];
        ModelConstantValue(inst, c.j, c.t, v);
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(v[i], c.value[i]) << "constant " << c.j << " at " << c.t << " [" << i << "]";
    }

    // The geoset drawn with binary material 0 (material index 1) gets its
    // five constants.
    const uint32_t layered = (uint32_t)inst->m_geom->m_layeredMtls.size();
    inst->m_componentMtls[0] = layered;
    inst->m_seqState.time = 500;
    ModelAnimateConstants(inst);
    CIGrModel* gm = IGrModelFromHandle(inst->m_grModel);
    const TArray<GrSubmodelConstant>& k = gm->m_submodel[0].constants;
    ASSERT_EQ(k.Count(), 5u);
    bool found = false;
    for (uint32_t i = 0; i < k.Count(); ++i) {
        if (k[i].id != GrMaterialConstGet("g_Vec"))
            continue;
        found = true;
        EXPECT_FLOAT_EQ(k[i].value[0], 2.0f);
    }
    EXPECT_TRUE(found);
    inst->m_componentMtls[0] = 0;
}
