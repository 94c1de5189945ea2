#include <cstdint>
#include <string>
#include <vector>

#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctl_test.h"
#include "engine/controls/ctlmodel.h"
#include "engine/gr/grbuild.h"
#include "engine/model/modelstandin.h"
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
    }
    void TearDown() override {
        CtlTest::TearDown();
        EXPECT_EQ(ModelStandInCount(), 0u);
    }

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
    // The stand-in's graphics model: its unit quad.
    const std::vector<std::string> built = CallsStarting("GrBuildQuadModel(");
    ASSERT_EQ(built.size(), 1u);
    const std::string m = built[0].substr(built[0].rfind(' ') + 1);
    ModelStandInInfo info = {};
    ASSERT_TRUE(ModelStandInFind(1234, &info));
    EXPECT_EQ(info.flags, 50u);
    EXPECT_EQ(info.drawCount, 1u);  // the first step at time 0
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
    ASSERT_TRUE(ModelStandInFind(1234, &info));
    EXPECT_EQ(info.drawCount, 2u);

    Ctl3dModelPlaySequence(view, 7, 0x10);
    ASSERT_TRUE(ModelStandInFind(1234, &info));
    EXPECT_EQ(info.sequence, 7u);
    EXPECT_EQ(info.sequenceFlags, 0x10u);
    EXPECT_EQ(info.sequencePlays, 1u);

    // A new model replaces the old one.
    Ctl3dModelSetModel(view, IdPath(1235).c_str());
    EXPECT_EQ(ModelStandInCount(), 1u);
    EXPECT_FALSE(ModelStandInFind(1234, &info));
    EXPECT_EQ(Render(2).size(), 15u);
    FrameDestroy(view);
    EXPECT_EQ(ModelStandInCount(), 0u);
}

// A light record with both intensities 0 releases the light and makes
// none: the next draw renders nothing (and does not end the program).
// Without a model, or with a model that gives no graphics model, nothing
// is drawn either.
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

    ModelStandInSetNoGraphics(78);
    Ctl3dModelSetModel(view, IdPath(78).c_str());
    EXPECT_EQ(ModelStandInCount(), 0u);
    EXPECT_TRUE(Render(2).empty());
    Ctl3dModelPlaySequence(view, 1, 0);  // nothing to play
    FrameDestroy(view);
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
