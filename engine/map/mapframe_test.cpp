// The frame update and render passes over a default map, with the
// component stand-ins, the recording graphics fake and the sound front.
#include "engine/map/map.h"

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <string>
#include <vector>

#include "base/rtl/handle.h"
#include "engine/gr/grbuild.h"
#include "engine/map/environment/env.h"
#include "engine/map/environment/envdata.h"
#include "engine/map/environment/envskydome.h"
#include "engine/map/environment/mapwater.h"
#include "engine/map/mapdata.h"
#include "engine/map/mapstandin.h"
#include "engine/map/terrain/terrain.h"
#include "engine/map/sight/sight.h"
#include "engine/map/vis/mapvis.h"
#include "engine/map/vis/mapvisdebug.h"
#include "engine/model/mdlmtl.h"
#include "engine/sound/snd_int.h"
#include "testsupport/fakegr.h"
#include "testsupport/logcapture.h"
#include "testsupport/vh_test.h"

namespace {

// One trace of the stand-ins' calls, the graphics calls between them and the
// sound updates, in the order they happened.
std::vector<std::string> s_trace;
size_t s_grSeen;

void FlushGraphics() {
    const std::vector<std::string>& calls = vhtest::FakeGrCalls();
    for (; s_grSeen < calls.size(); ++s_grSeen)
        s_trace.push_back(calls[s_grSeen]);
}

// The model layer's texture-wait counter at each terrain pass.
std::vector<int> s_textureWaitAtRender;

void Observe(const std::string& line) {
    FlushGraphics();
    s_trace.push_back(line);
    if (line.rfind("TerrainRender(", 0) == 0)
        s_textureWaitAtRender.push_back(ModelGetTextureWait());
}

uint32_t SoundClock() {
    FlushGraphics();
    s_trace.push_back("SndUpdate");
    return 1000;
}

const SndTestHooks s_soundHooks = {nullptr, nullptr, SoundClock, nullptr, nullptr, nullptr, nullptr};

std::vector<std::string> Trace() {
    FlushGraphics();
    return s_trace;
}

void ResetTrace() {
    s_trace.clear();
    vhtest::FakeGrReset();
    s_grSeen = 0;
    MapStandInReset();
}

size_t Count(const std::vector<std::string>& trace, const std::string& line) {
    return (size_t)std::count(trace.begin(), trace.end(), line);
}

// The part of the trace from `from` (included) to the first `to` after it
// (included).
std::vector<std::string> Span(const std::vector<std::string>& trace, const std::string& from, const std::string& to) {
    auto begin = std::find(trace.begin(), trace.end(), from);
    auto end = std::find(begin, trace.end(), to);
    if (begin == trace.end() || end == trace.end())
        return {"<no " + from + " ... " + to + ">"};
    return std::vector<std::string>(begin, end + 1);
}

const MathVec3 kUp{0, 0, -1};

// A device the water surface can draw on: a reflection target of 256 x 256
// (low quality at 800 x 600), every material accepted. Without it the
// water sees no device and draws nothing.
void WaterDevice(bool on) {
    vhtest::FakeGrSetHasDefault(on);
    vhtest::FakeGrSetMaterialsValid(on);
    vhtest::FakeGrSetMetric(10, on ? 800 : 0);
    vhtest::FakeGrSetMetric(11, on ? 600 : 0);
    vhtest::FakeGrSetMetric(19, on ? 0x80000 : 0);
    vhtest::FakeGrSetMetric(25, on ? 0x8000000 : 0);
}

// What the water's reflection pass records with a count of models, the
// clip plane one unit above the water plane at z.
std::vector<std::string> WaterReflection(const std::string& models, float z) {
    char plane[64];
    std::snprintf(plane, sizeof(plane), "GrDeviceSetClipPlanes(null, 1, 0 0 -1 %g)", z + 1);
    return {"GrDeviceSetRenderTarget(null, texture, 1)", plane,
            "GrDeviceClear(null, 0x3, 0x0)", "GrDeviceDrawModels(null, " + models + ", 0x0)",
            "GrDeviceEndSubFrame(null)", "GrDeviceSetRenderTarget(null, null, 1)",
            "GrDeviceSetClipPlanes(null, 0)"};
}

// The recording fake's name of the sky's inner dome, and the texture
// transform the sky sets on it each pass.
std::string SkyDome() {
    SkyInfo info;
    SkyGetInfo(MapGetData()->environment->sky, &info);
    return vhtest::FakeGrModelName(info.inner);
}
std::string SkyTransform() {
    return "GrModelSetTextureTransform(" + SkyDome() + ", 0, {1, 0, 0, 0} {0, 1, 0, 0} {0, 0, 1, 0})";
}

// What the map's environment reports of its water (its state word until
// the next update) and the flags of the map's record.
void SetWater(uint32_t state, uint32_t flags) {
    MapData* map = MapGetData();
    map->environment->waterState = state;
    map->environment->global.v.waterFlags = flags;
    map->environment->applied.waterFlags = flags;
}

// The recording fake's names of the environment's camera light and sun zone.
std::string CameraLight() {
    return vhtest::FakeGrLightName(MapGetData()->environment->light.cameraLight);
}

std::string SunZone() {
    return vhtest::FakeGrZoneName(MapGetData()->environment->light.zone1);
}

// The fog colour of the map's record (the screen clear colour).
void SetFogColor(uint8_t red, uint8_t green, uint8_t blue) {
    MapData* map = MapGetData();
    map->environment->global.v.fogColor = {blue, green, red};
    map->environment->applied.fogColor = {blue, green, red};
}

// Whether every word of every level of both views is all ones (what a
// frame after a new map counts).
bool AllVisible() {
    for (uint32_t type = 0; type < 2; ++type) {
        for (uint32_t level = 0; level < MAP_VIS_MIP_LEVELS; ++level) {
            const uint32_t* end = nullptr;
            for (const uint32_t* w = MapGetVisGrid(type, level, &end); w < end; ++w)
                if (*w != 0xFFFFFFFFu)
                    return false;
        }
    }
    return true;
}

class MapFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        ISndReset();
        SndSetTestHooks(&s_soundHooks);
        MapStandInSetObserver(Observe);
        WaterDevice(false);
        vhtest::FakeGrSetCullSpan(-0x40000000, 0x40000000);
        ASSERT_TRUE(MapCreate(L"(null)", nullptr, 0));
        // The terrain's own chunk work stays out of the traces of the passes.
        TerrainSetEnabled(MapGetData()->terrain, 0);
        ResetTrace();
    }
    void TearDown() override {
        MapDestroy();
        MapStandInSetObserver(nullptr);
        SndSetTestHooks(nullptr);
        MapSetPref(MAP_PREF_VIS_DEBUG, 0);
        MapSetPref(MAP_PREF_REFLECTIONS, 1);
        WaterDevice(false);
        vhtest::FakeGrSetCullSpan(-0x40000000, 0x40000000);
    }
    MathVec3 Update(const MathVec3& eye, const MathVec3& target, float elapsed = 0.5f) {
        MathVec3 direction;
        MapUpdate(elapsed, eye, target, kUp, &direction);
        return direction;
    }
};

// One update runs its 13 steps in order; the first update of a map presents
// at once, the next ones do not.
TEST_F(MapFrameTest, UpdateRunsItsStepsInOrder) {
    MapSetPref(MAP_PREF_VIS_DEBUG, 1);
    const MathVec3 direction = Update({100, 200, -300}, {100, 600, -300});
    EXPECT_EQ(direction.x, 0.0f);
    EXPECT_EQ(direction.y, 1.0f);
    EXPECT_EQ(direction.z, 0.0f);
    std::vector<std::string> first = Trace();
    // 13: the debug view builds its image texture after the other steps.
    ASSERT_GT(first.size(), 5u);
    EXPECT_EQ(first[5], "GrTextureCreate(0, 256x256, 1, 0x0)");
    first.resize(5);
    EXPECT_EQ(first, (std::vector<std::string>{
                           "GrLightSetDirection(" + CameraLight() + ", -0 -0.5 0.862662, 0)",  // 3
                           "GrDeviceResetNow(null)",                  // 7
                           "TerrainSetLighting()",  // 8
                           "TerrainUpdate(1)",                                                               // 9
                           // 10: the map holds no props and no ground cover.
                           "SndUpdate",                                                                      // 11
                       }));
    // 12: the new camera marks the overlays.
    EXPECT_EQ(MapGetData()->overlays.dirty, 1u);
    EXPECT_EQ(MapGetData()->frameCount, 1u);
    // 5, 6: a new map's first frame counts everything visible.
    EXPECT_TRUE(AllVisible());
    EXPECT_NE(MapVisDebugTexture(), nullptr);

    // The next update: no present, no count of everything visible, the
    // same camera recomputes no visibility (the terrain is told so) and
    // leaves the overlays alone.
    ResetTrace();
    MapGetData()->overlays.dirty = 0;
    Update({100, 200, -300}, {100, 600, -300});
    const std::vector<std::string> second = Trace();
    EXPECT_EQ(Count(second, "GrDeviceResetNow(null)"), 0u);
    EXPECT_FALSE(AllVisible());
    EXPECT_EQ(Count(second, "TerrainUpdate(1)"), 1u);
    EXPECT_EQ(MapGetData()->overlays.dirty, 0u);
    // 60 units higher: the sets are recomputed and the terrain told.
    ResetTrace();
    Update({100, 200, -360}, {100, 600, -300});
    EXPECT_EQ(Count(Trace(), "TerrainUpdate(0)"), 1u);
    // A moved camera (any of the nine values) marks them dirty again.
    ResetTrace();
    MapGetData()->overlays.dirty = 0;
    MathVec3 direction2;
    MapUpdate(0.5f, {100, 200, -360}, {100, 600, -300}, MathVec3{0, 0, 1}, &direction2);
    EXPECT_EQ(MapGetData()->overlays.dirty, 1u);
    EXPECT_EQ(MapGetData()->frameCount, 4u);
}

// The listener: the eye when near the target, 360 units from the target
// toward the eye when far, and the eye while paused.
TEST_F(MapFrameTest, TheListenerStaysNearTheTarget) {
    const MathVec3 target{5000, 4000, -100};
    struct Case {
        const char* name;
        MathVec3 eye;
        bool paused;
        MathVec3 listener;
    } cases[] = {
        {"200 units", {5000, 3800, -100}, false, {5000, 3800, -100}},
        {"1000 units", {5000, 3000, -100}, false, {5000, 3640, -100}},
        {"1000 units, diagonal", {5600, 4800, -100}, false, {5216, 4288, -100}},
        {"1000 units, paused", {5000, 3000, -100}, true, {5000, 3000, -100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ISndReset();
        SndSetTestHooks(&s_soundHooks);
        if (c.paused)
            MapSetPaused();
        const MathVec3 direction = Update(c.eye, target);
        if (c.paused)
            MapSetRunning();
        float position[3], front[3];
        ISndGetListener(position, front);
        EXPECT_NEAR(position[0], c.listener.x, 1e-3f);
        EXPECT_NEAR(position[1], c.listener.y, 1e-3f);
        EXPECT_NEAR(position[2], c.listener.z, 1e-3f);
        EXPECT_NEAR(front[0], direction.x, 1e-6f);
        EXPECT_NEAR(front[1], direction.y, 1e-6f);
        EXPECT_NEAR(front[2], direction.z, 1e-6f);
    }
}

// Which components the water reflection collects at each level, with and
// without the water's flags.
TEST_F(MapFrameTest, ReflectionLevelsChooseWhatTheWaterReflects) {
    const GrColor white = {0xFFFFFFFF};
    HGrMaterial material = GrBuildMaterialColor(&white, 0, 0);
    const float rect[4] = {0, 0, 1, 1};
    HGrModel extra[2] = {GrBuildQuadModel(rect, 0, 0, material), GrBuildQuadModel(rect, 0, 0, material)};
    WaterDevice(true);
    Update({0, 0, -500}, {0, 1000, -100});
    const std::string extraNames = vhtest::FakeGrModelName(extra[0]) + " " + vhtest::FakeGrModelName(extra[1]);
    struct Case {
        int32_t level;
        uint32_t flags;
        std::vector<std::string> collected;
        unsigned count;  // models handed to the water
    } cases[] = {
        {0, 0, {}, 0},
        {0, ENV_WATER_REFLECT_EXTRA | ENV_WATER_REFLECT_PROPS | ENV_WATER_REFLECT_TERRAIN, {}, 0},
        {1, ENV_WATER_REFLECT_TERRAIN, {"TerrainRender(1)"}, 0},
        {1, ENV_WATER_REFLECT_EXTRA | ENV_WATER_REFLECT_PROPS, {}, 0},
        {2, 0, {}, 0},
        {2, ENV_WATER_REFLECT_EXTRA, {}, 2},
        {2, ENV_WATER_REFLECT_PROPS | ENV_WATER_REFLECT_TERRAIN,
         {"GrDeviceSetConstant(1, 16 0.2 0 0)", "TerrainRender(1)"}, 0},
        {3, 0, {"GrDeviceSetConstant(1, 16 0.2 0 0)", "TerrainRender(1)"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "level " << c.level << ", flags " << c.flags);
        MapSetPref(MAP_PREF_REFLECTIONS, c.level);
        SetWater(1, c.flags);
        ResetTrace();
        MapRenderReflection(0.25f, 2, extra);
        // The camera mirrored in the water plane at the water's z (its waves).
        const float h = MapWaterGetZ(MapGetData()->water);
        char look[96];
        std::snprintf(look, sizeof(look), "GrTransformLookAt(1, 0 0 %g, 0 1000 %g, 0 0 -1)", 2.0f * h + 500.0f,
                      2.0f * h + 100.0f);
        std::vector<std::string> expect = {"GrTransformPush(1)", look};
        expect.insert(expect.end(), c.collected.begin(), c.collected.end());
        // The sky dome goes with whatever the water reflects.
        expect.insert(expect.end(), {"GrViewAddOccluders(0)", look, SkyTransform()});
        const std::vector<std::string> water =
            WaterReflection(c.count ? "3, " + extraNames + " " + SkyDome() : "1, " + SkyDome(), h);
        expect.insert(expect.end(), water.begin(), water.end());
        expect.push_back("GrTransformPop(1, 1)");
        EXPECT_EQ(Trace(), expect);
        EXPECT_EQ(MapGetData()->renderModels.Count(), 0u);
    }
    // No water in view, or a still water state: nothing.
    SetWater(0, 0);
    ResetTrace();
    MapRenderReflection(0.25f, 0, nullptr);
    EXPECT_TRUE(Trace().empty());
    HandleClose(extra[0]);
    HandleClose(extra[1]);
    HandleClose(material);
}

TEST_F(MapFrameTest, TheMainPassAppendsInOrderAndGivesTheClearColour) {
    MapSetPref(MAP_PREF_VIS_DEBUG, 1);
    SetFogColor(0x10, 0x20, 0x30);
    WaterDevice(true);
    Update({0, 0, -500}, {0, 1000, -100});
    MapWaterInfo water;
    MapWaterGetInfo(MapGetData()->water, &water);
    ASSERT_TRUE(water.model);
    const std::string disc = vhtest::FakeGrModelName(water.model);
    ResetTrace();
    TArray<HGrModel> models;
    uint32_t clear = 7;
    GrColor color = {};
    MapRenderBegin(0.25f, &models, nullptr, &clear, &color);
    EXPECT_EQ(Trace(), (std::vector<std::string>{
                           "GrDeviceSetConstant(1, 16 0.2 0 0)", "TerrainRender(0)",
                           "GrViewAddOccluders(0)",
                           "GrTransformPush(1)", "GrTransformLookAt(1, 0 0 -500, 0 1000 -100, 0 0 -1)",
                           SkyTransform(), "GrLightZoneSelect(" + SunZone() + ")",
                           "GrModelsAttachLights(2, " + SkyDome() + " " + disc + ")", "GrLightZoneSelectGlobal()",
                           "GrTransformPop(1, 1)",
                           "GrTransformPush(0)", "GrTransformPush(1)", "GrTransformPop(1, 1)",
                           "GrTransformPop(0, 1)"}));
    EXPECT_EQ(clear, 1u);
    EXPECT_EQ(color.argb, 0xFF102030u);

    // Without water in view: no water disc, no clear.
    MapSetPref(MAP_PREF_VIS_DEBUG, 0);
    vhtest::FakeGrSetCullSpan(0, 0);
    Update({0, 0, -500}, {0, 1000, -100});
    ResetTrace();
    MapRenderBegin(0.25f, &models, nullptr, &clear, &color);
    const std::vector<std::string> dry = Trace();
    EXPECT_EQ(Count(dry, "GrLightZoneSelect(" + SunZone() + ")"), 1u);
    EXPECT_EQ(Count(dry, "GrModelsAttachLights(1, " + SkyDome() + ")"), 1u);
    EXPECT_EQ(clear, 0u);
    MapRenderBegin(0.25f, &models, nullptr, nullptr, nullptr);
    EXPECT_ASSERTS(MapRenderBegin(0.25f, nullptr, nullptr, nullptr, nullptr), "models");
    EXPECT_ASSERTS(MapRenderBegin(0.25f, &models, nullptr, &clear, nullptr), "!clear || clearColor");
}

// A view from another camera leaves the stored camera as it was and runs
// the next update of the main view as after a new map (everything visible).
TEST_F(MapFrameTest, ARenderViewPutsTheMainCameraBack) {
    const MathVec3 eye{10, 20, -300}, target{10, 520, -300};
    Update(eye, target);
    ResetTrace();
    MapGetData()->overlays.dirty = 0;
    WaterDevice(true);
    SetWater(1, 0);
    s_textureWaitAtRender.clear();
    MapRenderView({900, 900, -500}, {0, 0, 0}, kUp, nullptr);
    // The view's passes make materials that wait for no texture; after it
    // the counter is back.
    ASSERT_FALSE(s_textureWaitAtRender.empty());
    for (int wait : s_textureWaitAtRender)
        EXPECT_EQ(wait, 1);
    EXPECT_EQ(ModelGetTextureWait(), 0);
    const MapData* map = MapGetData();
    EXPECT_TRUE(map->eye.x == eye.x && map->eye.y == eye.y && map->eye.z == eye.z);
    EXPECT_TRUE(map->target.x == target.x && map->target.y == target.y && map->target.z == target.z);
    EXPECT_TRUE(map->up.x == kUp.x && map->up.y == kUp.y && map->up.z == kUp.z);
    EXPECT_EQ(map->renderModels.Count(), 0u);
    EXPECT_EQ(map->renderFlags & MAP_RENDER_OVERLAYS, MAP_RENDER_OVERLAYS);
    const std::vector<std::string> trace = Trace();
    // Two updates (the view's and the main camera's), the last counting
    // everything visible; the view's pass without overlays, drawn through
    // the post-processing chain with the fog colour (the default record's),
    // the sky dome and the water disc its two models.
    EXPECT_TRUE(AllVisible());
    EXPECT_EQ(Span(trace, "GrDeviceSetRenderTarget(null, texture, 1)", "GrDeviceSetClipPlanes(null, 0)"),
              WaterReflection("1, " + SkyDome(), MapWaterGetZ(map->water)));
    EXPECT_EQ(Count(trace, "PostProcRender(2, 0, 1, 0xff608080)"), 1u);
    // Only the view's camera marked the overlays: the main camera came back
    // as it was stored.
    EXPECT_EQ(map->overlays.dirty, 1u);

    // Into a texture: target, clear, draw (the sky dome), end of the
    // sub-frame, back to the window (without the water's reflection pass).
    WaterDevice(false);
    ResetTrace();
    const uint32_t dims[2] = {64, 64};
    HGrTexture texture = GrTextureCreateEmpty(1, dims, 1, 0);
    MapRenderView({900, 900, -500}, {0, 0, 0}, kUp, texture);
    const std::vector<std::string> drawn = Trace();
    EXPECT_EQ(Span(drawn, "GrDeviceSetRenderTarget(null, texture, 1)", "GrDeviceSetRenderTarget(null, null, 1)"),
              (std::vector<std::string>{"GrDeviceSetRenderTarget(null, texture, 1)",
                                        "GrDeviceClear(null, 0x3, 0xff608080)",
                                        "GrDeviceDrawModels(null, 1, " + SkyDome() + ", 0x0)",
                                        "GrDeviceEndSubFrame(null)", "GrDeviceSetRenderTarget(null, null, 1)"}));
    HandleClose(texture);
}

}  // namespace
