// The pose and skinning per frame: 1,000 instances of the generated 60-bone
// character (tools/content/gen_model.py) advanced and posed by ModelDraw on every
// frame, in bones per second; the same with the graphics layer's combiner
// turning each pose into the matrices its vertex groups are drawn with; the
// whole frame drawn through the Direct3D 9 back end (under Wine), in
// vertices per second; beside them, a plain linear-blend skinning loop over
// the character's vertices (about 5,000) for each instance with the matrices
// its pose stored, in vertices per second.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/rtl/handle.h"
#include "base/rtl/path.h"
#include "base/rtl/file.h"
#include "bench/bench.h"
#include "bench/bench_models.h"
#include "engine/gr/gr.h"
#include "engine/gr/grdev_int.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grperf_int.h"
#include "engine/gr/grtrans.h"
#include "engine/model/mdlinst.h"
#include "testsupport/dx9pump.h"
#include "testsupport/tempdir.h"

namespace {

constexpr uint32_t MODELS = 1000;
constexpr uint32_t WIDTH = 640, HEIGHT = 400;

// The frame drawn through the Direct3D 9 back end: every model in view,
// at full detail; vertices per second of the whole frame, from the layer's
// counters read across the frame's end (where the device draws the queue). False when no device could be made.
bool Direct3DFrame(const std::vector<HModel>& models, uint32_t vertices) {
    IGrDeviceResetInterface();
    HGrDevice handle = GrDeviceCreate(GR_INTERFACE_DIRECT3D, 0, nullptr);
    if (!handle)
        return false;
    GrDevice* device = GrDeviceFromHandle(handle);
    GrDeviceSetDefault(device);
    GrDeviceSetMode(device, GR_MODE_WINDOWED);
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, 10, WIDTH);
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, 11, HEIGHT);
    // The grid of 40 x 25 places 150 apart, seen from below its middle
    // (the models' up is -z).
    const MathVec3 eye = {2925, 1800, -9000}, target = {2925, 1800, 0}, up = {0, 1, 0};
    ModelSetView(eye.x, eye.y, eye.z, 0, 0, 1);
    ModelSetForceFullDetail(1);
    TArray<HGrModel> list;
    list.SetChunkSize(MODELS * 2);
    // The device runs the queued draws when the frame ends: the counters
    // are read around the whole frame, its end included.
    uint64_t drawnVertices = 0, drawCalls = 0;
    uint32_t frames = 0, listed = 0, frameVertices = 0;
    bool steady = true;
    const auto drawn = [] {
        return g_grCounters[GR_COUNTER_VERTICES_HARDWARE_TRANSFORM] +
               g_grCounters[GR_COUNTER_VERTICES_SOFTWARE_TRANSFORM];
    };
    const auto frame = [&] {
        const uint32_t vertexStart = drawn(), callStart = g_grCounters[GR_COUNTER_DRAW_CALLS];
        const GrColor background = {0xFF204060};
        GrDeviceClear(device, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, &background);
        const GrRect rect = {-9000, -5625, 9000, 5625};
        GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformSetProjection(GR_TRANSFORM_PROJECTION, &rect, 20000);
        GrTransformSetIdentity(GR_TRANSFORM_VIEW);
        GrTransformLookAt(GR_TRANSFORM_VIEW, &eye, &target, &up);
        list.Truncate(0);
        ModelUpdate(1.0f / 60.0f);
        for (HModel m : models)
            ModelDraw(m, 1.0f / 60.0f, &list, 0);
        if (list.Count()) {
            GrModelsAttachView(list.Count(), &list[0]);
            GrDeviceDrawModels(device, list.Count(), &list[0], 0);
        }
        GrDeviceEndFrame(device);
        vhtest::Dx9PumpMessages();
        const uint32_t frameDrawn = drawn() - vertexStart;
        // Every frame draws the same models at the same detail: the same count.
        if (frames && frameDrawn != frameVertices)
            steady = false;
        frameVertices = frameDrawn;
        drawnVertices += frameDrawn;
        drawCalls += g_grCounters[GR_COUNTER_DRAW_CALLS] - callStart;
        listed += list.Count();
        ++frames;
    };
    frame();
    drawnVertices = drawCalls = 0;
    frames = listed = 0;
    const double seconds = BenchTime(frame, 2.0);
    const double perFrame = frames ? (double)drawnVertices / frames : 0;
    char figure[200];
    snprintf(figure, sizeof(figure),
             "Direct3D 9 frame of 1000 posed characters (%u x %u, %.0f vertices of %u a frame drawn in %.0f calls): "
             "vertices drawn",
             WIDTH, HEIGHT, perFrame, vertices * MODELS, frames ? (double)drawCalls / frames : 0.0);
    // Checked: every model listed and drawn (at least one call each), the
    // same non-zero vertex count in every frame, the same for each model (the
    // identical characters), no more than the models hold.
    const bool ok = frames && listed >= (uint64_t)MODELS * frames && drawCalls >= (uint64_t)MODELS * frames &&
                    steady && frameVertices > 0 && frameVertices % MODELS == 0 && frameVertices <= vertices * MODELS;
    BenchReport(figure, perFrame / seconds, "vertices/s", ok);
    ModelSetForceFullDetail(0);
    HandleClose(handle);
    vhtest::Dx9Shutdown();
    IGrDeviceResetInterface();
    return true;
}

}  // namespace

BENCH(model_pose) {
    // The character names its textures by archive ids: an empty archive
    // answers them (the textures stay missing).
    const BenchEmptyArchive archive(L"vh_bench_pose");
    if (!archive.Opened()) {
        BenchReport("archive for the character's textures could not be made", 0, "");
        return;
    }
    ModelSetView(0, 0, -500, 0, 1, 0);
    const std::wstring file = BenchModelFolder() + L"\\character.mdl";
    std::vector<HModel> models;
    for (uint32_t i = 0; i < MODELS; ++i) {
        const float position[3] = {float(i % 40) * 150.0f, float(i / 40) * 150.0f, 0.0f};
        models.push_back(ModelCreate(file.c_str(), position, MODEL_CREATE_DEFAULT, nullptr));
    }
    ModelInstance* first = ModelInstanceFromHandle(models[0]);
    if (!ModelIsLoaded(models[0]) || first->m_skel->m_boneFlags.size() != 60) {
        BenchReport("character.mdl missing or not of 60 bones (run tools/content/gen_model.py)", 0, "");
        for (HModel m : models)
            HandleClose(m);
        return;
    }
    // Each instance on its own time.
    for (uint32_t i = 0; i < MODELS; ++i)
        ModelInstanceFromHandle(models[i])->m_seqState.time = (int32_t)(i * 37) % 90000;
    TArray<HGrModel> list;
    list.SetChunkSize(MODELS * 2);
    const auto frame = [&] {
        list.Truncate(0);
        ModelUpdate(1.0f / 60.0f);
        for (HModel m : models)
            ModelDraw(m, 1.0f / 60.0f, &list, 0);
    };
    const double bones = 60.0 * MODELS;
    const double seconds = BenchTime(frame, 1.0);
    BenchReport("ModelDraw frame of 1000 posed 60-bone characters: bones", bones / seconds, "bones/s",
                list.Count() >= MODELS);
    // The same with the combiner: each posed model's world transforms become
    // its groups' drawing matrices and bounds.
    uint32_t combined = 0;
    const auto frameCombined = [&] {
        frame();
        combined = 0;
        for (uint32_t i = 0; i < list.Count(); ++i) {
            CIGrModel* gm = IGrModelFromHandle(list[i]);
            IGrModelUpdate(gm);
            combined += gm->m_combiner.m_combined.Count() ? 1 : 0;
        }
    };
    const double combinedSeconds = BenchTime(frameCombined, 1.0);
    BenchReport("ModelDraw and combiner frame of 1000 posed 60-bone characters: bones", bones / combinedSeconds,
                "bones/s", combined >= MODELS);

    // The plain skinning loop: the character's vertex positions, two
    // matrices per vertex (bone i and i+1 of a group's first matrix, weights
    // 0.75/0.25), with the matrices the pose stored for the first instance.
    const ModelGeometry* geom = first->m_geom;
    std::vector<float> positions;
    std::vector<uint8_t> bone;
    for (const ModelGeoset& g : geom->m_geosets) {
        for (uint32_t v = 0; v < g.vertexCount; ++v) {
            const uint8_t* p = &g.vertices[(size_t)v * g.stride];
            float xyz[3];
            std::memcpy(xyz, p, sizeof xyz);
            positions.insert(positions.end(), xyz, xyz + 3);
            bone.push_back((uint8_t)(v % 58));
        }
    }
    const uint32_t vertices = (uint32_t)bone.size();
    const uint32_t worlds = GrModelGetTransformCount(first->m_grModel);
    std::vector<GrMatrix> matrices;
    for (uint32_t i = 0; i < worlds && i < 60; ++i) {
        GrModelLoadTransform(first->m_grModel, i);
        matrices.push_back(*GrTransformGetCurrent(GR_TRANSFORM_MODEL));
    }
    std::vector<float> out(positions.size());
    double sum = 0;
    const auto skin = [&] {
        for (uint32_t n = 0; n < MODELS; ++n) {
            for (uint32_t v = 0; v < vertices; ++v) {
                const GrMatrix& a = matrices[bone[v] % matrices.size()];
                const GrMatrix& b = matrices[(bone[v] + 1) % matrices.size()];
                const float* p = &positions[(size_t)v * 3];
                for (int r = 0; r < 3; ++r) {
                    const float pa = a.m[r][0] * p[0] + a.m[r][1] * p[1] + a.m[r][2] * p[2] + a.m[r][3];
                    const float pb = b.m[r][0] * p[0] + b.m[r][1] * p[1] + b.m[r][2] * p[2] + b.m[r][3];
                    out[(size_t)v * 3 + r] = 0.75f * pa + 0.25f * pb;
                }
            }
            BenchKeep(out[0]);
        }
        sum = out[0];
    };
    const double skinSeconds = BenchTime(skin, 1.0);
    char figure[128];
    snprintf(figure, sizeof(figure), "plain linear-blend skinning of %u vertices x %u instances", vertices, MODELS);
    BenchReport(figure, (double)vertices * MODELS / skinSeconds, "vertices/s", sum == sum && !matrices.empty());
    if (!Direct3DFrame(models, vertices))
        BenchReport("Direct3D 9 frame: no device could be made", 0, "vertices/s", false);
    for (HModel m : models)
        HandleClose(m);
}
