// The sky drawn through the Direct3D 9 back end, seen from a fixed camera
// 100 units above the horizon ring, gives the images that
// tools/refs/gen_sky_raster_reference.py computes, in the device's target and on
// the screen under the window after the present. ONE: an environment whose
// global record has one sky layer (a ramp of one colour, no clouds, no outer
// dome, no sun). FULL: two skies cross-faded (the global record and a
// region, weights 0.75 and 0.25, each a ramp of one colour), the outer dome
// with a see-through layer tinted by the haze colour, and the sun.
#include <cstdint>
#include <chrono>
#include <thread>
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
#include "testsupport/dx9device.h"
#include "testsupport/dx9pump.h"
#include "testsupport/dx9shown.h"
#include "testsupport/vh_test.h"

#ifndef VH_SKYTEX_TESTDATA
#error "VH_SKYTEX_TESTDATA names the folder of the generator's sky textures"
#endif

namespace {

#include "engine/map/environment/envsky_raster_reference.inc"

constexpr uint32_t W = SKY_RASTER_W, H = SKY_RASTER_H;

struct SkyDx9Scene {
    const char* name;
    bool full;
    const float* look;        // the camera's horizontal direction
    const uint32_t* runs;     // the picture
    size_t words;
    const uint32_t* altRuns;  // where an edge is too near a pixel centre, the other side
    size_t altWords;
};

std::wstring SkyTexturePath(const char* name) {
    const std::string path = std::string(VH_SKYTEX_TESTDATA) + "/" + name;
    return std::wstring(path.begin(), path.end());
}

TEST(EnvSkyDx9Test, SkiesFromAFixedCameraMatchTheReference) {
    const SkyDx9Scene scenes[] = {
        {"ONE", false, SKY_RASTER_LOOK, SKY_RASTER_RUNS, sizeof(SKY_RASTER_RUNS) / sizeof(uint32_t), SKY_RASTER_RUNS,
         sizeof(SKY_RASTER_RUNS) / sizeof(uint32_t)},
        {"FULL", true, SKY_RASTER_FULL_LOOK, SKY_RASTER_FULL_RUNS, sizeof(SKY_RASTER_FULL_RUNS) / sizeof(uint32_t),
         SKY_RASTER_FULL_ALT_RUNS, sizeof(SKY_RASTER_FULL_ALT_RUNS) / sizeof(uint32_t)},
    };
    const std::wstring ramp = SkyTexturePath("sky_flat.tga"), ramp2 = SkyTexturePath("sky_flat2.tga"),
                       veil = SkyTexturePath("sky_veil.tga"), sun = SkyTexturePath("sun_flat.tga");

    HGrDevice handle = vhtest::Dx9OpenWindowedDevice(W, H);
    ASSERT_TRUE(handle);
    GrDevice* device = GrDeviceFromHandle(handle);

    for (const SkyDx9Scene& scene : scenes) {
        SCOPED_TRACE(scene.name);
        const std::vector<uint32_t> want = vhtest::DecodePixelRuns(scene.runs, scene.words);
        const std::vector<uint32_t> alt = vhtest::DecodePixelRuns(scene.altRuns, scene.altWords);
        ASSERT_EQ(want.size(), size_t(W) * H);
        ASSERT_EQ(alt.size(), size_t(W) * H);
        MapParams params{};
        params.x0 = params.y0 = -3072;
        params.x1 = params.y1 = 3072;
        Environment* env = EnvCreate(&params);
        ASSERT_TRUE(env);
        if (scene.full) {
            EnvRecord* region = new EnvRecord;
            region->v = env->global.v;
            EnvRecordAcquireNames(&region->v);
            region->index = 0;
            env->regions.push_back(region);
        }
        for (size_t r = 0; r <= env->regions.size(); ++r) {
            EnvValues& v = r ? env->regions[r - 1]->v : env->global.v;
            EnvRecordReleaseNames(&v);
            v.cloudTexture = v.skyTexture0 = v.skyTexture1 = v.skyTexture2 = v.sunTexture = v.auxName = nullptr;
            v.waterTexture1 = v.waterTexture2 = nullptr;
            v.skyTexture0 = r ? ramp2.c_str() : ramp.c_str();
            v.skyHazeDistance = 0;  // no haze
            v.skyHazeOffset = 0;
            v.sunSize = 0;
            if (scene.full) {
                v.overrideFlags |= ENV_PART_SKY;
                v.skyTexture2 = veil.c_str();
                v.skyDomeScale = SKY_RASTER_DOME_SCALE;
                v.skyHazeDistance = SKY_RASTER_HAZE_DISTANCE;
                v.skyHazeOffset = SKY_RASTER_HAZE_OFFSET;
                v.fogColor = {SKY_RASTER_FOG[2], SKY_RASTER_FOG[1], SKY_RASTER_FOG[0]};
                v.sunTexture = sun.c_str();
                v.sunSize = SKY_RASTER_SUN_SIZE;
                v.sunAngle = SKY_RASTER_SUN_ANGLE;
            }
            EnvRecordAcquireNames(&v);
        }
        env->applied = env->global.v;
        const GrColor none{0};
        EnvDeviceFog(&none, 0, 0);
        EnvDeviceHaze(0, 0);
        EnvUpdate(env, nullptr, 0, {0, 0, 0}, {0, 1, 0});
        EnvDeviceFog(&none, 0, 0);
        if (scene.full) {
            // The two skies, the global one the heavier.
            SkyClearWeights(env->sky);
            SkyAddWeight(env->sky, -1, 0.75f);
            SkyAddWeight(env->sky, 0, 0.25f);
            SkyUpdate(env->sky, 0, env, env->global.v);
        }
        SkyInfo info;
        SkyGetInfo(env->sky, &info);
        ASSERT_TRUE(info.inner);
        EXPECT_EQ(info.layers, scene.full ? 2u : 1u);
        EXPECT_EQ(info.sun != nullptr, scene.full);
        if (scene.full) {
            // The outer dome is drawn by devices with programs only.
            ASSERT_TRUE(info.useShaders);
            ASSERT_TRUE(info.outer);
            EXPECT_EQ(info.outerFlag, 1u);
        }
        for (const std::wstring* name : {&ramp, &ramp2}) {
            const wchar_t* pooled = nullptr;
            HGrTexture texture = nullptr;
            if (SkyFindTexture(env->sky, name->c_str(), &pooled, &texture))
                IGrTextureMakeReady(texture);
        }

        const MathVec3 eye{0, 0, -SKY_RASTER_EYE_HEIGHT};
        const MathVec3 target{scene.look[0], scene.look[1], -SKY_RASTER_EYE_HEIGHT}, up{0, 0, -1};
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
            return vhtest::Dx9ReadTargetAndEndFrame(device, W, H);
        };
        // The outer layer and the sun load from their files in the
        // background: frames are drawn for half a second at least, then
        // until the picture has held still for ten frames.
        std::vector<uint32_t> last = draw();
        for (int settled = 0, frame = 0; (frame < 25 || settled < 10) && frame < 300; ++frame) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            std::vector<uint32_t> next = draw();
            settled = next == last ? settled + 1 : 0;
            last = std::move(next);
        }

        vhtest::ExpectInTargetAndOnScreen(GrDeviceGetWindow(device), W, H, draw,
                                          [&](const std::vector<uint32_t>& got, std::string* text) {
                                              return vhtest::PixelsOffByEither(got, want, alt, W, 1, text);
                                          });
        EnvDestroy(env);
    }

    vhtest::Dx9CloseDevice(handle);
}

}  // namespace
