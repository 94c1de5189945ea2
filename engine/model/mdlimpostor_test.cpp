// Impostors: picture sizes and facing octants, shared target sets and their
// reuse, the sheets and counters across a flush and a rebalance, the fade
// and cross-fade of a picture's use, and the texture transform of a sheet
// rectangle. Pictures render on the recording back end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <fstream>
#include <string>
#include <vector>

#include "base/rtl/file.h"
#include "engine/gr/gr.h"
#include "engine/gr/grdev_int.h"
#include "engine/model/mdlimpostor.h"
#include "engine/model/mdlinst.h"
#include "engine/model/modelstandin.h"
#include "testsupport/recddi.h"
#include "testsupport/vh_test.h"
#ifdef _WIN32
#include "testsupport/archivefixture.h"
#include "testsupport/tempdir.h"
#endif

#ifndef VH_MODEL_DATA
#error "VH_MODEL_DATA names the folder of the generated model files"
#endif

namespace {

// Drives the impostor functions from creation to flush and checks the results through the
// inspection functions of the header. The first three tests call pure rules and need nothing else;
// the others share a fixture that stages one model file, installs the recording back end and hands
// out impostors of a single model, so that sharing a set depends on facing and option alone. Where
// a picture is expected, a test makes a device with the capability, configures the impostors, then
// creates and uses them, in that order. The effects of a use are read from fades, use counts and
// counters.
const float MDLIMPOSTOR_ORIGIN[3] = {0, 0, 0};
const MathVec3 UP = {0, 0, -1};

TEST(ImpostorRulesTest, PictureSizeFollowsTheBoundingCylinder) {
    // Width follows the radius and height the distance from top to bottom, each decided on its
    // own: radius 100 with height 40 wants 64 x 32, radius 20 with height 100 wants 32 x 64.
    struct Case {
        float radius, top, bottom;
        uint32_t width, height;
    } cases[] = {
        {30, 80, 0, 32, 32}, {100, 40, 0, 64, 32}, {20, 100, 0, 32, 64}, {60, 200, 0, 64, 64},
        {45, 90, 0, 32, 32},  // both limits inclusive
        {30, 0, 80, 32, 32},  // the height is the distance either way
    };
    for (const Case& c : cases) {
        uint32_t w = 0, h = 0;
        ImpTargetSize({c.radius, c.top, c.bottom}, &w, &h);
        EXPECT_EQ(w, c.width) << c.radius << " " << c.top;
        EXPECT_EQ(h, c.height) << c.radius << " " << c.top;
    }
}

TEST(ImpostorRulesTest, OctantOfAHorizontalDirection) {
    // Every octant from 0 to 7 appears once. The directions lie just beside an axis, so a wrong
    // sign test shows: (0.1, 0.9) is octant 2 and (-0.1, 0.9) octant 1. A direction exactly on an
    // axis is not pinned down here.
    struct Case {
        float x, y;
        uint32_t octant;
    } cases[] = {{0.1f, 0.9f, 2}, {-0.9f, 0.1f, 0}, {0.9f, -0.1f, 4}, {-0.1f, -0.9f, 6},
                 {-0.1f, 0.9f, 1}, {0.9f, 0.1f, 3},  {0.1f, -0.9f, 5}, {-0.9f, -0.1f, 7}};
    for (const Case& c : cases)
        EXPECT_EQ(ImpAngleIndex(c.x, c.y), c.octant) << c.x << ", " << c.y;
}

TEST(ImpostorRulesTest, TextureTransformInsetsTheRectangle) {
    const float rect[4] = {0.25f, 0.5f, 0.375f, 0.625f};
    float t[3], s[3];
    ImpTextureTransform(rect, t, s);
    // The inset is 0.006 on each side: u starts at 0.25 + 0.006 and spans 0.125 - 0.012 = 0.113.
    // The negative v scale runs from 0.494 down to 0.381, which is the span 1 - 0.625 to 1 - 0.5
    // with the same inset.
    EXPECT_NEAR(t[0], 0.256f, 1e-6f);
    EXPECT_NEAR(t[1], 0.494f, 1e-6f);
    EXPECT_EQ(t[2], 0.0f);
    EXPECT_NEAR(s[0], 0.113f, 1e-6f);
    EXPECT_NEAR(s[1], -0.113f, 1e-6f);
    EXPECT_EQ(s[2], 1.0f);
}

// A device on the recording back end with or without the impostor
// capability, a generated model whose files the impostors use, and the
// manager emptied at the end.
class ImpostorTest : public testing::Test {
protected:
    // No device is made here, so that a test can choose its capability word through Device; the
    // set sharing test runs without one.
    void SetUp() override {
#ifdef _WIN32
        m_archive.SetUp();
#endif
        ModelStandInReset();
        // With keeping off, destroying the last live model flushes the file cache, so loaded files
        // do not carry over into the next test.
        ModelSetKeepUnusedFiles(0);
        Stage("simple.mdl");
        IGrDeviceResetInterface();
        m_rec = std::make_unique<vhtest::CRecordingDdi>();
    }
    // The order matters: ImpResetForTest requires that every impostor is destroyed, so those still
    // listed go first. The model and its files follow while the device exists, and the recorder
    // outlives the device that was made on it.
    void TearDown() override {
        for (uint32_t id : m_ids)
            ModelImpostorDestroy(id);
        ImpResetForTest();
        if (m_model)
            HandleClose(m_model);
        ModelFileFlushAll();
        if (m_device)
            HandleClose(m_device);
        m_rec.reset();
        IGrDeviceResetInterface();
        ModelStandInReset();
#ifdef _WIN32
        m_archive.TearDown();
#endif
    }
    // Makes the device the default one because ModelImpostorConfigure takes no device argument. A
    // failed ASSERT leaves only this helper, not the calling test.
    void Device(uint32_t caps) {
        m_device = GrDeviceCreate(GR_INTERFACE_DIRECT3D, 0, nullptr);
        ASSERT_TRUE(m_device);
        GrDevice* device = GrDeviceFromHandle(m_device);
        GrDeviceSetDefault(device);
        GrDeviceSetMode(device, GR_MODE_WINDOWED);
        GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, 19, caps);
        ASSERT_TRUE(GrDeviceValidate(device));
    }
    // Copies a generated file through the engine's own file layer and waits for the write, so that
    // a model can be loaded from the path right afterwards.
    void Stage(const std::string& name) {
        std::ifstream in(std::string(VH_MODEL_DATA) + "/" + name, std::ios::binary);
        ASSERT_TRUE(in.good()) << name;
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        HFile file = FileHandleOpen(Path(name).c_str(), FILE_OPEN_WRITE);
        ASSERT_TRUE(file);
        FileHandleWrite(file, bytes.data(), (unsigned)bytes.size());
        EXPECT_EQ(FileHandleWaitWritten(file), 0u);
        HandleClose(file);
    }
    std::wstring Path(const std::string& name) { return Work() + L"\\" + std::wstring(name.begin(), name.end()); }
    std::wstring Work() {
#ifdef _WIN32
        return m_dir.Path();
#else
        return L"mdlwork";
#endif
    }
    // Created on first request and then reused, which gives the impostors of a test the same
    // geometry and skeleton. The creation flag keeps the instance from making an impostor of its
    // own, which would add to the set counts under test.
    ModelInstance* Model() {
        if (!m_model)
            m_model = ModelCreate(Path("simple.mdl").c_str(), MDLIMPOSTOR_ORIGIN, MODEL_CREATE_NO_IMPOSTOR, nullptr);
        ModelInstance* inst = ModelInstanceFromHandle(m_model);
        EXPECT_TRUE(inst->m_flags & MODEL_FLAG_LOADED);
        return inst;
    }
    // Records the id, so that teardown destroys what the test leaves behind.
    uint32_t Create(const MathVec3& forward, uint32_t option = 0, const MathVec3& position = {0, 0, 0}) {
        ModelInstance* inst = Model();
        const uint32_t id = ModelImpostorCreate(inst->m_geom, inst->m_skel, position, forward, UP,
                                                MODEL_IMPOSTOR_ANGLES, option);
        EXPECT_NE(id, 0u);
        m_ids.push_back(id);
        return id;
    }
    // Takes the id off the list as well, or teardown would destroy it a second time. The id must
    // come from Create: erasing the end iterator is undefined.
    void Destroy(uint32_t id) {
        EXPECT_EQ(ModelImpostorDestroy(id), 1);
        m_ids.erase(std::find(m_ids.begin(), m_ids.end(), id));
    }
    // A failed lookup is reported without ending the test, and the zeroed record is returned.
    ImpImpostorInfo Info(uint32_t id) {
        ImpImpostorInfo info = {};
        EXPECT_TRUE(ImpGetImpostorInfo(id, &info));
        return info;
    }

    std::unique_ptr<vhtest::CRecordingDdi> m_rec;
    HGrDevice m_device = nullptr;
    HModel m_model = nullptr;
    // Impostors that teardown still has to destroy.
    std::vector<uint32_t> m_ids;
#ifdef _WIN32
    vhtest::TempDir m_dir{L"vh_model_imp_test"};
    vhtest::DefaultArchiveEnvironment m_archive{L"vh_model_imp_archive"};
#endif
};

// The device capability bit under which ModelImpostorConfigure makes its sheets; a device with
// only 0x8000 gets none.
constexpr uint32_t CAP_IMPOSTORS = 0x100000;

TEST_F(ImpostorTest, ModelsOfOneFileOptionAndOctantShareASet) {
    // Both directions have positive x and a larger y, so they fall into octant 2 although they are
    // not equal.
    const uint32_t a = Create({0.1f, 0.9f, 0}), b = Create({0.2f, 0.8f, 0});
    const uint32_t set = Info(a).setId;
    EXPECT_NE(set, 0u);
    EXPECT_EQ(Info(b).setId, set);
    EXPECT_EQ(ImpGetSetCount(set), 2u);
    EXPECT_EQ(ImpGetSetOctant(set), 2u);
    // Another option or octant: sets of their own.
    const uint32_t c = Create({0.1f, 0.9f, 0}, MODEL_CREATE_IMPOSTOR_OPTION);
    EXPECT_NE(Info(c).setId, set);
    const uint32_t d = Create({-0.9f, 0.1f, 0});
    EXPECT_NE(Info(d).setId, set);
    EXPECT_NE(Info(d).setId, Info(c).setId);

    // A turn into another octant moves one of them away.
    ModelImpostorSetFacing(b, {5, 5, 0}, {0.9f, -0.1f, 0}, UP);
    EXPECT_NE(Info(b).setId, set);
    EXPECT_EQ(ImpGetSetOctant(Info(b).setId), 4u);
    EXPECT_EQ(ImpGetSetCount(set), 1u);
    // A turn within the octant keeps the set.
    ModelImpostorSetFacing(a, {0, 0, 0}, {0.3f, 0.9f, 0}, UP);
    EXPECT_EQ(Info(a).setId, set);
}

TEST_F(ImpostorTest, TheLastImpostorOfASetFreesItForReuse) {
    Device(CAP_IMPOSTORS);
    ModelImpostorConfigure();
    const uint32_t a = Create({0.1f, 0.9f, 0}), b = Create({0.1f, 0.9f, 0});
    const uint32_t set = Info(a).setId;
    // A far use gives the picture a rectangle.
    uint32_t requested = 0;
    // The distance argument is squared: the camera is 5000 away, so 25000000 is compared with 100.
    EXPECT_TRUE(ModelImpostorUse(a, {0, -5000, 0}, 100.0f, 1000, 0, &requested));
    EXPECT_EQ(ImpGetCounter(IMP_COUNTER_TARGETS), 1);
    Destroy(a);
    EXPECT_EQ(ImpGetSetCount(set), 1u);
    EXPECT_EQ(ImpGetCounter(IMP_COUNTER_TARGETS), 1) << "b still uses the set";
    Destroy(b);
    EXPECT_EQ(ImpGetSetCount(set), 0u);
    EXPECT_EQ(ImpGetCounter(IMP_COUNTER_TARGETS), 0);
    // All eight angles must be back to the free state, not just the one that was used, since the
    // set id is handed out again below.
    for (uint32_t k = 0; k < MODEL_IMPOSTOR_ANGLES; ++k) {
        ImpTargetInfo t = {};
        ASSERT_TRUE(ImpGetTargetInfo(set, k, &t));
        EXPECT_EQ(t.status, IMP_STATUS_NOT_AVAILABLE);
    }
    // The next new set takes the freed id; the impostor id comes back too.
    const uint32_t c = Create({-0.9f, 0.1f, 0});
    EXPECT_EQ(Info(c).setId, set);
    EXPECT_EQ(ImpGetSetCount(set), 1u);
    // Either freed id will do; the order in which ids come back is not part of the rule.
    EXPECT_TRUE(c == a || c == b);
}

TEST_F(ImpostorTest, FlushZeroesTheCountersAndALaterRebalanceFindsNothingToDo) {
    Device(CAP_IMPOSTORS);
    ModelImpostorConfigure();
    EXPECT_EQ(ModelImpostorsEnabled(), 1);
    EXPECT_EQ(ImpGetSheetCount(nullptr), IMP_SHEET_COUNT);
    const uint32_t a = Create({0.1f, 0.9f, 0});
    uint32_t requested = 0;
    const ModelTime clock = 100000;
    EXPECT_TRUE(ModelImpostorUse(a, {0, -5000, 0}, 100.0f, clock, 0, &requested));
    EXPECT_EQ(ImpGetCounter(IMP_COUNTER_TARGETS), 1);
    // Sums are checked because the test does not depend on which size or pass kind the generated
    // model falls under, only that its one target is counted once in each group.
    EXPECT_EQ(ImpGetCounter(IMP_COUNTER_32) + ImpGetCounter(IMP_COUNTER_64) + ImpGetCounter(IMP_COUNTER_OTHER), 1);
    EXPECT_EQ(ImpGetCounter(IMP_COUNTER_TWO_PASS) + ImpGetCounter(IMP_COUNTER_ONE_PASS), 1);
    EXPECT_EQ(ImpGetCounter(IMP_COUNTER_RENDERED), 1);
    EXPECT_TRUE(ImpIsDirty());

    ModelImpostorFlush();
    // The rendered counter is left out: it belongs to the running half second and is checked after
    // the update below.
    for (uint32_t c : {IMP_COUNTER_TWO_PASS, IMP_COUNTER_ONE_PASS, IMP_COUNTER_32, IMP_COUNTER_64, IMP_COUNTER_OTHER,
                       IMP_COUNTER_TARGETS})
        EXPECT_EQ(ImpGetCounter(c), 0) << c;
    EXPECT_EQ(ModelImpostorsEnabled(), 0);
    EXPECT_EQ(ImpGetSheetCount(nullptr), 0u);
    for (uint32_t k = 0; k < MODEL_IMPOSTOR_ANGLES; ++k) {
        ImpTargetInfo t = {};
        ASSERT_TRUE(ImpGetTargetInfo(Info(a).setId, k, &t));
        EXPECT_EQ(t.status, IMP_STATUS_NOT_AVAILABLE);
        EXPECT_FALSE(t.hasMaterial);
    }
    // The impostor keeps its id and its set across the flush; only the quad and the pictures go.
    EXPECT_FALSE(Info(a).hasQuad);

    // Dirty outlives the flush: the half-second check rebalances with the
    // counter at 0 (the budget is -1) and no sheet to give.
    EXPECT_TRUE(ImpIsDirty());
    ModelImpostorUpdate(clock);
    EXPECT_FALSE(ImpIsDirty());
    EXPECT_EQ(ImpGetCounter(IMP_COUNTER_TARGETS), 0);
    ImpRebalanceTargets(clock);
    EXPECT_EQ(ImpGetCounter(IMP_COUNTER_TARGETS), 0);
    EXPECT_EQ(ImpGetCounter(IMP_COUNTER_RENDERED), 0);
    // Without sheets nothing is drawn as an impostor, and the use says so.
    EXPECT_FALSE(ModelImpostorUse(a, {0, -5000, 0}, 100.0f, clock + 1, 0, &requested));
}

TEST_F(ImpostorTest, ARebalanceAfterAFlushWithoutSetsDoesNotUnderflow) {
    // The sheets' creation leaves dirty set; the flush keeps it and zeroes the
    // counter, so the next half-second check rebalances with a budget of -1
    // over nothing but the placeholder set.
    Device(CAP_IMPOSTORS);
    ModelImpostorConfigure();
    EXPECT_TRUE(ImpIsDirty());
    ModelImpostorFlush();
    ModelImpostorUpdate(100000);
    EXPECT_FALSE(ImpIsDirty());
    EXPECT_EQ(ImpGetCounter(IMP_COUNTER_TARGETS), 0);
    EXPECT_EQ(ImpGetCounter(IMP_COUNTER_RENDERED), 0);
}

TEST_F(ImpostorTest, ADeviceWithoutTheCapabilityGetsNoSheets) {
    Device(0x8000);
    ModelImpostorConfigure();
    EXPECT_EQ(ModelImpostorsEnabled(), 0);
    EXPECT_EQ(ImpGetSheetCount(nullptr), 0u);
    const uint32_t a = Create({0.1f, 0.9f, 0});
    uint32_t requested = 0;
    // A refused use leaves the fade at 0, where the full model has the whole alpha.
    EXPECT_FALSE(ModelImpostorUse(a, {0, -5000, 0}, 100.0f, 1000, 0, &requested));
    EXPECT_EQ(Info(a).fade, 0);
}

TEST_F(ImpostorTest, FirstUseAndTheSwitchDistance) {
    Device(CAP_IMPOSTORS);
    ModelImpostorConfigure();
    // The switch distance is passed as 100 * 100 = 10000. A camera at 100 gives exactly 10000 and
    // already counts as far; one at 99 gives 9801 and is inside. A new impostor takes its first
    // fade at once instead of moving towards it, so each case creates its own and destroys it
    // afterwards.
    struct Case {
        const char* name;
        MathVec3 camera;
        uint32_t flags;
        bool use;
        int32_t fade;
    } cases[] = {
        {"exactly at the switch distance", {0, -100, 0}, 0, true, MODEL_IMPOSTOR_FADE_FULL},
        {"beyond it", {0, -5000, 0}, 0, true, MODEL_IMPOSTOR_FADE_FULL},
        {"inside it (the draw then shows the model)", {0, -99, 0}, 0, true, 0},
        {"inside it, draw flag 1", {0, -99, 0}, 1, false, 0},
    };
    for (const Case& c : cases) {
        const uint32_t id = Create({0.1f, 0.9f, 0});
        uint32_t requested = 0;
        const bool use = ModelImpostorUse(id, c.camera, 100.0f * 100.0f, 1000, c.flags, &requested);
        EXPECT_EQ(use, c.use) << c.name;
        EXPECT_EQ(Info(id).fade, c.fade) << c.name;
        if (use) {
            EXPECT_TRUE(Info(id).hasQuad) << c.name;
            EXPECT_NE(Info(id).material, nullptr) << c.name;
            EXPECT_EQ(ModelImpostorGetModel(id) != nullptr, true);
        }
        Destroy(id);
    }
}

TEST_F(ImpostorTest, APictureRendersInTheMiddleOfAFrame) {
    // The world's draw collects its models after the frame's clear opened a
    // sub-frame; the picture's render target cannot change inside one.
    Device(CAP_IMPOSTORS);
    ModelImpostorConfigure();
    const uint32_t id = Create({0.1f, 0.9f, 0});
    const GrColor black = {0};
    GrDeviceClear(GrDeviceFromHandle(m_device), GR_CLEAR_COLOR, &black);
    uint32_t requested = 0;
    const auto fault = vhtest::CatchAssertion(
        [&] { EXPECT_TRUE(ModelImpostorUse(id, {0, -5000, 0}, 100.0f, 1000, 0, &requested)); });
    // The streamed text is evaluated only when the check fails, so an empty fault is not
    // dereferenced.
    EXPECT_FALSE(fault) << fault->expression;
    EXPECT_EQ(ImpGetCounter(IMP_COUNTER_RENDERED), 1);
}

TEST_F(ImpostorTest, DrawFlagTwoLeavesFadesAndCounts) {
    Device(CAP_IMPOSTORS);
    ModelImpostorConfigure();
    const uint32_t id = Create({0.1f, 0.9f, 0});
    uint32_t requested = 0;
    // The camera south of the model: octant of (0, 1).
    const MathVec3 far = {0, -5000, 0};
    const uint32_t angle = ImpAngleIndex(0, 1);
    EXPECT_TRUE(ModelImpostorUse(id, far, 100.0f, 1000, 0, &requested));
    // A value halfway lets a change in either direction show.
    ImpSetFadeForTest(id, 75000, 1000);
    ImpTargetInfo before = {};
    ASSERT_TRUE(ImpGetTargetInfo(Info(id).setId, angle, &before));
    EXPECT_EQ(before.useCount, 1u);
    EXPECT_TRUE(ModelImpostorUse(id, far, 100.0f, 1000, 2, &requested));
    EXPECT_TRUE(ModelImpostorUse(id, far, 100.0f, 6000, 2, &requested));
    ImpTargetInfo after = {};
    ASSERT_TRUE(ImpGetTargetInfo(Info(id).setId, angle, &after));
    EXPECT_EQ(Info(id).fade, 75000);
    EXPECT_EQ(after.useCount, 1u);
    // Without the flag the fade moves by the elapsed time and the use counts.
    EXPECT_TRUE(ModelImpostorUse(id, far, 100.0f, 1000 + 25000, 0, &requested));
    // The fade gains the 25000 that passed since clock 1000: 75000 + 25000 = 100000. Had the
    // flagged use at 6000 moved the fade time, the result would be 95000.
    EXPECT_EQ(Info(id).fade, 100000);
    ASSERT_TRUE(ImpGetTargetInfo(Info(id).setId, angle, &after));
    // The count reads 1 here and 2 after a second use at the same clock, so it is not a running
    // total: the use at clock 1000 no longer counts.
    EXPECT_EQ(after.useCount, 1u);
    EXPECT_TRUE(ModelImpostorUse(id, far, 100.0f, 1000 + 25000, 0, &requested));
    ASSERT_TRUE(ImpGetTargetInfo(Info(id).setId, angle, &after));
    EXPECT_EQ(after.useCount, 2u);
    // Inside the distance it fades back towards the model, clamped at 0;
    // a use inside at fade 0 is not counted.
    ModelImpostorUse(id, {0, -1, 0}, 100.0f, 1000 + 25000 + 200000, 0, &requested);
    // 200000 have passed since the last use, more than the 100000 left, so the fade stops at 0
    // instead of going negative.
    EXPECT_EQ(Info(id).fade, 0);
    ASSERT_TRUE(ImpGetTargetInfo(Info(id).setId, ImpAngleIndex(0, 1), &after));
    EXPECT_EQ(after.useCount, 2u);
}

TEST_F(ImpostorTest, CrossFadeSplitsTheAlpha) {
    Device(CAP_IMPOSTORS);
    ModelImpostorConfigure();
    const uint32_t id = Create({0.1f, 0.9f, 0});
    uint32_t requested = 0;
    EXPECT_TRUE(ModelImpostorUse(id, {0, -5000, 0}, 100.0f, 1000, 0, &requested));
    // At fade 75000 of 150000 the quad gets 255 * 0.5 = 127.5, cut to 127, and the model the
    // remaining 128, so both add up to 255. Only the full fade reports a complete switch.
    struct Case {
        int32_t fade;
        uint8_t quad, model;
        bool complete;
    } cases[] = {{75000, 127, 128, false}, {150000, 255, 0, true}, {0, 0, 255, false}};
    for (const Case& c : cases) {
        ImpSetFadeForTest(id, c.fade, 1000);
        uint8_t model = 0;
        EXPECT_EQ(ModelImpostorCrossFade(id, 255.0f, &model), c.complete) << c.fade;
        EXPECT_EQ(model, c.model) << c.fade;
        EXPECT_EQ(Info(id).shownAlpha, c.quad) << c.fade;
    }
}

}  // namespace
