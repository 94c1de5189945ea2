// The sky drawn through the Direct3D 9 back end: an environment whose
// global record has one sky layer (a ramp of one colour, no clouds, no outer
// dome, no sun), its dome seen from a fixed camera 100 units above the
// horizon ring, gives the image that tools/gen_sky_raster_reference.py
// computes, in the device's target and on the screen under the window after
// the present.
#include <cstdint>
#include <string>
#include <vector>

#include "base/rtl/handle.h"
#include "engine/gr/gr.h"
#include "engine/gr/grdev_int.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/grtrans_int.h"
#include "engine/map/environment/envdata.h"
#include "engine/map/environment/envskydome.h"
#include "engine/map/mapparams.h"
#include "testsupport/dx9pump.h"
#include "testsupport/dx9shown.h"
#include "testsupport/vh_test.h"

#ifndef VH_SKYTEX_TESTDATA
#error "VH_SKYTEX_TESTDATA names the folder of the generator's sky textures"
#endif

namespace {

#include "engine/map/environment/envsky_raster_reference.inc"

constexpr uint32_t W = SKY_RASTER_W, H = SKY_RASTER_H;

size_t Wrong(const std::vector<uint32_t>& got, const std::vector<uint32_t>& want, std::string* text) {
    return vhtest::PixelsOffBy(got, want, W, 1, text);
}

TEST(EnvSkyDx9Test, OneLayerSkyFromAFixedCameraMatchesTheReference) {
    const std::vector<uint32_t> want =
        vhtest::DecodePixelRuns(SKY_RASTER_RUNS, sizeof(SKY_RASTER_RUNS) / sizeof(uint32_t));
    ASSERT_EQ(want.size(), size_t(W) * H);

    IGrDeviceResetInterface();
    HGrDevice handle = GrDeviceCreate(GR_INTERFACE_DIRECT3D, 0, nullptr);
    ASSERT_TRUE(handle);
    GrDevice* device = GrDeviceFromHandle(handle);
    GrDeviceSetDefault(device);
    GrDeviceSetMode(device, GR_MODE_WINDOWED);
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, 10, W);
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, 11, H);

    MapParams params{};
    params.x0 = params.y0 = -3072;
    params.x1 = params.y1 = 3072;
    Environment* env = EnvCreate(&params);
    ASSERT_TRUE(env);
    const std::string path = std::string(VH_SKYTEX_TESTDATA) + "/sky_flat.tga";
    const std::wstring ramp(path.begin(), path.end());
    EnvValues& g = env->global.v;
    EnvRecordReleaseNames(&g);
    g.cloudTexture = g.skyTexture0 = g.skyTexture1 = g.skyTexture2 = g.sunTexture = g.auxName = nullptr;
    g.waterTexture1 = g.waterTexture2 = nullptr;
    g.skyTexture0 = ramp.c_str();
    g.skyHazeDistance = 0;  // no haze
    g.sunSize = 0;
    EnvRecordAcquireNames(&g);
    env->applied = g;
    const GrColor none{0};
    EnvDeviceFog(&none, 0, 0);
    EnvDeviceHaze(0, 0);
    EnvUpdate(env, nullptr, 0, {0, 0, 0}, {0, 1, 0});
    EnvDeviceFog(&none, 0, 0);
    SkyInfo info;
    SkyGetInfo(env->sky, &info);
    ASSERT_TRUE(info.inner);
    EXPECT_EQ(info.layers, 1u);
    EXPECT_FALSE(info.sun);
    const wchar_t* pooled = nullptr;
    HGrTexture texture = nullptr;
    ASSERT_TRUE(SkyFindTexture(env->sky, ramp.c_str(), &pooled, &texture));
    IGrTextureMakeReady(texture);

    const MathVec3 eye{0, 0, -SKY_RASTER_EYE_HEIGHT}, target{0, 1, -SKY_RASTER_EYE_HEIGHT}, up{0, 0, -1};
    const auto draw = [&]() -> std::vector<uint32_t> {
        const GrColor background = {SKY_RASTER_BACKGROUND};
        GrDeviceClear(device, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, &background);
        IGrTransformResetAll();
        GrTransformSetPerspective(GR_TRANSFORM_PROJECTION, 1.5707964f, 40000.0f, float(W) / float(H),
                                  GR_PERSPECTIVE_VERTICAL);
        GrTransformLookAt(GR_TRANSFORM_VIEW, &eye, &target, &up);
        TArray<HGrModel> models;
        EnvRender(env, eye, &models);
        GrModelsAttachView(models.Count(), models.Ptr());
        GrDeviceDrawModels(device, models.Count(), models.Ptr(), 0);
        for (unsigned i = 0; i < models.Count(); ++i)
            HandleClose(models[i]);
        std::vector<uint32_t> back(W * H);
        const uint32_t dims[2] = {W, H};
        GrDeviceReadPixels(device, GR_FORMAT_ARGB8888, dims, back.data());
        GrDeviceEndFrame(device);
        vhtest::Dx9PumpMessages();
        return back;
    };

    vhtest::ExpectInTargetAndOnScreen(GrDeviceGetWindow(device), W, H, draw,
                                      [&](const std::vector<uint32_t>& got, std::string* text) {
                                          return Wrong(got, want, text);
                                      });

    EnvDestroy(env);
    HandleClose(handle);
    vhtest::Dx9Shutdown();
    IGrDeviceResetInterface();
}

}  // namespace
