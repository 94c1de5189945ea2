#include <cstdint>
#include <string>
#include <vector>

#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctl_test.h"
#include "engine/controls/ctlmodel.h"
#include "engine/gr/grbuild.h"
#include "engine/model/mdlinst.h"
#include "engine/model/modelstandin.h"
#include "testsupport/archivefixture.h"
#include "testsupport/vh_test.h"

namespace {

using namespace ctltest;

std::wstring IdPath(uint32_t fileId) {
    wchar_t path[3] = {};
    EXPECT_TRUE(FileIdToPath(fileId, path));
    return std::wstring(path, 2);
}

// A one-colour quad of the fake's, made outside any paint.
HGrModel TestModel() {
    const GrColor white = {0xffffffff};
    HGrMaterial material = GrBuildMaterialColor(&white, 0x3e0, 0);
    const float rect[4] = {0, 0, 32, 32};
    HGrModel model = GrBuildQuadModel(rect, 0, 1, material);
    HandleClose(material);
    return model;
}

class CtlModel : public CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        ModelStandInReset();
        m_archive.SetUp();
    }
    void TearDown() override {
        CtlTest::TearDown();
        EXPECT_EQ(ModelGetLiveInstanceCount(), 0u);
        ModelStandInReset();
        m_archive.TearDown();
    }
    // Model files are opened from the archive: an empty one here.
    vhtest::DefaultArchiveEnvironment m_archive{L"vh_ctl_model_archive"};

    // A model view of 200 x 100 at (100, 100) with a camera.
    uint32_t MakeView() {
        const uint32_t view = Make(parent, 0, 4, Ctl3dModelProc);
        FrameSetRect(view, {100, 100}, {200, 100});
        Ctl3dModelSetEye(view, {0, -10, 2});
        Ctl3dModelSetTarget(view, {0, 0, 1});
        return view;
    }
    static void SetLight(uint32_t view, float intensity, float ambient) {
        const uint8_t color[3] = {255, 200, 100}, ambientColor[3] = {10, 20, 30};
        Ctl3dModelSetLight(view, {0, 0.6f, -0.8f}, color, intensity, ambientColor, ambient);
    }
    // Draws the frame tree at `seconds`; the calls of the model view's
    // scene, from its first push to its last pop.
    std::vector<std::string> Render(float seconds) {
        Paint();
        vhtest::FakeGrReset();
        IFrameRenderDraw(seconds);
        const std::vector<std::string>& calls = vhtest::FakeGrCalls();
        std::vector<std::string> scene;
        bool in = false;
        for (const std::string& call : calls) {
            in = in || call == "GrTransformPush(2)";
            if (in)
                scene.push_back(call);
            if (call == "GrTransformPop(2, 1)")
                in = false;
        }
        return scene;
    }
};

// The scene: both transforms pushed, the camera looking from the eye at
// the target with up (0, 0, -1), a 30-degree perspective reaching 1000,
// the depth cleared, the light on with fog and haze off around the draw.
TEST_F(CtlModel, ModelViewDrawsItsSceneBetweenPushesAndPops) {
    const uint32_t view = MakeView();
    vhtest::FakeGrReset();
    SetLight(view, 1.5f, 0.5f);
    // The fake names lights and zones by a count kept for the whole program.
    const std::vector<std::string> lit = vhtest::FakeGrCalls();
    ASSERT_EQ(lit.size(), 5u);
    const std::string z = lit[0].substr(lit[0].rfind(' ') + 1), l = lit[1].substr(lit[1].rfind(' ') + 1);
    EXPECT_EQ(lit, (std::vector<std::string>{"GrLightZoneCreate(1) " + z,
                                             "GrLightCreateInZone(" + z + ", 0, 255 200 100, 1.5) " + l,
                                             "GrLightSetDirection(" + l + ", 0 0.6 -0.8, 0)",
                                             "GrLightSetAmbient(" + l + ", 10 20 30, 0.5)", "GrLightDisable(" + l + ")"}));
    vhtest::FakeGrReset();
    Ctl3dModelSetModel(view, IdPath(1234).c_str());
    // No file 1234 in the archive: the model is the placeholder cylinder,
    // drawn by the first step at time 0.
    const std::vector<std::string> built = CallsStarting("GrBuildSphereModel(");
    ASSERT_EQ(built.size(), 1u);
    const std::string m = built[0].substr(built[0].rfind(' ') + 1);
    // Stored twice: by the placement, and by the step of a model that is
    // not posed.
    EXPECT_EQ(CallsStarting("GrModelSetTransform(" + m + ", 0)").size(), 2u);
    const ModelInstance* inst = ModelFindLiveInstance(1234);
    ASSERT_TRUE(inst);
    EXPECT_EQ(inst->m_flags & 0xFF, 50u);
    const std::vector<std::string> scene = Render(1.5f);
    ASSERT_EQ(scene.size(), 15u);
    EXPECT_EQ(scene, (std::vector<std::string>{
                         "GrTransformPush(2)",
                         "GrTransformPush(1)",
                         "GrTransformLookAt(1, 0 -10 2, 0 0 1, 0 0 -1)",
                         "GrTransformSetPerspective(0, 0.523599, 1000, 2, 0)",
                         "GrModelsSetLightZone(1, " + m + ", " + z + ")",
                         "GrDeviceClear(null, 0x2, 0x0)",
                         "GrLightEnable(" + l + ")",
                         "GrDevicePushState(null)",
                         "GrDeviceSetFog(null, 0x0, 0, 0)",
                         "GrDeviceSetHaze(null, 0, 0)",
                         "GrDeviceDrawModels(null, 1, " + m + ", 0x0)",
                         "GrLightDisable(" + l + ")",
                         "GrDevicePopState(null)",
                         "GrTransformPop(1, 1)",
                         "GrTransformPop(2, 1)",
                     }));
    EXPECT_EQ(CallsStarting("GrModelSetTransform(" + m + ", 0)").size(), 2u) << "drawn again";

    Ctl3dModelPlaySequence(view, 7, 0x10);
    ASSERT_EQ(ModelFindLiveInstance(1234), inst);
    // The placeholder has no sequences: nothing plays.
    EXPECT_EQ(inst->m_seqState.seq, -1);
    EXPECT_EQ(inst->m_seqState.flags, 0u);

    // A new model replaces the old one.
    Ctl3dModelSetModel(view, IdPath(1235).c_str());
    EXPECT_EQ(ModelGetLiveInstanceCount(), 1u);
    EXPECT_FALSE(ModelFindLiveInstance(1234));
    EXPECT_EQ(Render(2).size(), 15u);
    FrameDestroy(view);
    EXPECT_EQ(ModelGetLiveInstanceCount(), 0u);
}

// A light record with both intensities 0 releases the light and makes
// none: the next draw renders nothing (and does not end the program).
// Without a model nothing is drawn either; a model always gives a graphics
// model (its placeholder when the file cannot be read).
TEST_F(CtlModel, ModelViewWithoutLightOrModelDrawsNothing) {
    const uint32_t live = vhtest::FakeGrLiveObjects();
    const uint32_t view = MakeView();
    SetLight(view, 1, 0.25f);
    EXPECT_TRUE(Render(0).empty());  // no model yet
    Ctl3dModelSetModel(view, IdPath(77).c_str());
    EXPECT_EQ(Render(0).size(), 15u);
    SetLight(view, 0, 0);
    EXPECT_TRUE(Render(1).empty());
    // An intensity on either part makes a light again.
    SetLight(view, 0, 0.5f);
    EXPECT_EQ(Render(1).size(), 15u);

    // A loaded model draws too, its textures ready or not: the view's
    // models do not wait for them (creation flag 0x20).
    ModelStandInSetTexturesReady(false);
    Ctl3dModelSetModel(view, (std::wstring(L"" VH_MODEL_DATA) + L"/simple.mdl").c_str());
    ASSERT_EQ(ModelGetLiveInstanceCount(), 1u);
    // The pose of its one bone comes first: its push, its transform, the
    // final pop; then the scene's 15 calls.
    const std::vector<std::string> loaded = Render(2);
    ASSERT_EQ(loaded.size(), 18u);
    EXPECT_EQ(loaded[1].rfind("GrModelSetTransform(", 0), 0u);
    EXPECT_EQ(loaded[2], "GrTransformPop(2, 1)");
    Ctl3dModelPlaySequence(view, 1, 0);
    EXPECT_EQ(ModelGetLiveInstanceCount(), 1u);
    FrameDestroy(view);
    EXPECT_EQ(ModelGetLiveInstanceCount(), 0u);
    Paint();
    EXPECT_EQ(vhtest::FakeGrLiveObjects(), live);
}

// The drag model keeps its own reference and is drawn once each time the
// layer that holds it is rebuilt; replaced by null it draws nothing.
TEST_F(CtlModel, DragModelDrawsItsModelOncePerRebuild) {
    const uint32_t live = vhtest::FakeGrLiveObjects();
    HGrModel model = TestModel();
    const uint32_t drag = Make(parent, 0, 5, CtlDragModelProc, &model);
    HandleClose(model);
    FrameSetRect(drag, {10, 10}, {32, 32});
    Paint();
    ASSERT_EQ(Layer(drag, CTL_LAYER_THUMB).Count(), 1u);
    const std::string shown = vhtest::FakeGrModelName(Layer(drag, CTL_LAYER_THUMB)[0]);
    for (uint32_t layers : {(uint32_t)CTL_LAYER_BIT_THUMB, (uint32_t)CTL_LAYER_BIT_BOX,
                            (uint32_t)CTL_LAYER_BIT_THUMB | CTL_LAYER_BIT_TEXT}) {
        FrameInvalidateLayers(drag, layers);
        FrameInvalidateLayers(drag, layers);
        Paint();
        ASSERT_EQ(Layer(drag, CTL_LAYER_THUMB).Count(), 1u) << layers;
        EXPECT_EQ(vhtest::FakeGrModelName(Layer(drag, CTL_LAYER_THUMB)[0]), shown);
        EXPECT_EQ(Layer(drag, CTL_LAYER_BOX).Count(), 0u);
    }
    HGrModel none = nullptr;
    FrameSendMessage(drag, CTL_DRAG_MODEL_MSG_SET_MODEL, &none, nullptr);
    Paint();
    EXPECT_EQ(Layer(drag, CTL_LAYER_THUMB).Count(), 0u);
    HGrModel other = TestModel();
    FrameSendMessage(drag, CTL_DRAG_MODEL_MSG_SET_MODEL, &other, nullptr);
    HandleClose(other);
    Paint();
    ASSERT_EQ(Layer(drag, CTL_LAYER_THUMB).Count(), 1u);
    EXPECT_ASSERTS(FrameSendMessage(drag, CTL_DRAG_MODEL_MSG_SET_MODEL, nullptr, nullptr), "prop");
    FrameDestroy(drag);
    Paint();
    EXPECT_EQ(vhtest::FakeGrLiveObjects(), live);
    // Made without a model, it draws nothing.
    const uint32_t empty = Make(parent, 0, 6, CtlDragModelProc);
    FrameSetRect(empty, {10, 10}, {32, 32});
    Paint();
    EXPECT_EQ(Layer(empty, CTL_LAYER_THUMB).Count(), 0u);
}

}  // namespace
