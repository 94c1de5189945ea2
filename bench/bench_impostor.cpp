// Impostors: the worst frame (ModelUpdate and ModelDraw of 500 far models)
// over three seconds in which the camera turns once around them, so that the
// pictures wanted change and the half-second checks rebalance the full
// sheets, rendering pictures inside the frame; beside the same frames with
// impostors suspended (every model drawn in full). The device is the null
// back end answering every record: the figures are the client's own work.
// The model files come from tools/content/gen_model.py (engine/model/modeldata, or the
// folder VH_BENCH_MODELS names).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/rtl/handle.h"
#include "base/rtl/path.h"
#include "bench/bench.h"
#include "bench/bench_models.h"
#include "engine/gr/dx9/ddiexec.h"
#include "engine/gr/gr.h"
#include "engine/gr/grdev_int.h"
#include "engine/model/mdlimpostor.h"
#include "engine/model/mdlinst.h"

namespace {

constexpr uint32_t MODELS = 500;
constexpr uint32_t FRAMES = 180;  // 3 s at 60 frames a second

uint32_t AnswerAll(uint32_t, uint32_t, const void*) {
    return 0;
}

struct Run {
    double worst = 0, median = 0;
    int32_t rendered = 0;  // pictures rendered over the run
    uint32_t impostorDraws = 0;
};

Run Frames(const std::vector<HModel>& models, const std::vector<HGrModel>& quads) {
    Run run;
    std::vector<double> times;
    TArray<HGrModel> list;
    int32_t last = ImpGetCounter(IMP_COUNTER_RENDERED);
    for (uint32_t f = 0; f < FRAMES; ++f) {
        const float a = 6.2831853f * (float)f / FRAMES;
        ModelSetView(0, 0, -100, std::cos(a), std::sin(a), 0);
        const auto start = std::chrono::steady_clock::now();
        list.Truncate(0);
        ModelUpdate(1.0f / 60.0f);
        for (HModel m : models)
            ModelDraw(m, 1.0f / 60.0f, &list, 0);
        const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        times.push_back(t);
        // The counter restarts at every half-second check.
        const int32_t now = ImpGetCounter(IMP_COUNTER_RENDERED);
        run.rendered += now >= last ? now - last : now;
        last = now;
        for (unsigned i = 0; i < list.Count(); ++i)
            run.impostorDraws += std::find(quads.begin(), quads.end(), list[i]) != quads.end();
    }
    std::sort(times.begin(), times.end());
    run.worst = times.back();
    run.median = times[times.size() / 2];
    return run;
}

}  // namespace

BENCH(impostor) {
    IGrDeviceSetEntry(GR_INTERFACE_NULL, AnswerAll);
    HGrDevice handle = GrDeviceCreate(GR_INTERFACE_NULL, 0, nullptr);
    GrDevice* device = GrDeviceFromHandle(handle);
    GrDeviceSetDefault(device);
    GrDeviceSetMode(device, GR_MODE_WINDOWED);
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, 19, 0x100000);
    GrDeviceValidate(device);
    ModelImpostorConfigure();

    // Two files, two creation options and eight facings: 32 target sets of
    // eight 64 x 64 pictures, more than the 224 rectangles of the sheets hold.
    const std::wstring folder = BenchModelFolder();
    const wchar_t* files[] = {L"\\simple.mdl", L"\\spot.mdl"};
    std::vector<HModel> holders, models;
    bool ok = ModelImpostorsEnabled() == 1;
    for (const wchar_t* file : files) {
        const float origin[3] = {0, 0, 0};
        HModel holder = ModelCreate((folder + file).c_str(), origin, MODEL_CREATE_NO_IMPOSTOR | MODEL_CREATE_NO_SOUNDS, nullptr);
        holders.push_back(holder);
        ModelInstance* inst = ModelInstanceFromHandle(holder);
        if (!(inst->m_flags & MODEL_FLAG_LOADED)) {
            ok = false;
            continue;
        }
        inst->m_skel->m_flags |= MODEL_SKELETON_FLAG_IMPOSTORS;
        inst->m_skel->m_cylinders[0] = {60, 200, 0};
        inst->m_skel->m_impostorDistance = 500;
    }
    if (!ok) {
        BenchReport("model files missing or no impostor sheets (run tools/content/gen_model.py)", 0, "");
    } else {
        for (uint32_t i = 0; i < MODELS; ++i) {
            const float angle = 6.2831853f * (float)i / MODELS * 7.0f;
            const float radius = 2000.0f + 20.0f * (float)(i % 50);
            const float position[3] = {radius * std::cos(angle), radius * std::sin(angle), 0};
            HModel m = ModelCreate((folder + files[i % 2]).c_str(), position,
                                   MODEL_CREATE_NO_SOUNDS | ((i / 2) % 2 ? (uint32_t)MODEL_CREATE_IMPOSTOR_OPTION : 0u), nullptr);
            const float turn = 0.785398f * (float)((i / 4) % 8) + 0.3f;
            ModelSetPositionDir(m, {position[0], position[1], position[2]}, {std::cos(turn), std::sin(turn), 0});
            models.push_back(m);
        }
        std::vector<HGrModel> quads;
        for (HModel m : models)
            quads.push_back(ModelImpostorGetModel(ModelInstanceFromHandle(m)->m_impostor));

        const Run impostors = Frames(models, quads);
        ModelSetImpostorsSuspended(1);
        const Run full = Frames(models, quads);
        ModelSetImpostorsSuspended(0);

        char figure[128];
        snprintf(figure, sizeof(figure), "worst frame of %u far models with rebalances (%d pictures rendered)",
                 MODELS, (int)impostors.rendered);
        BenchReportChecked(figure, impostors.worst * 1e3, "ms", impostors.impostorDraws > 0 && impostors.rendered > 0);
        snprintf(figure, sizeof(figure), "median frame of %u far models drawn as impostors", MODELS);
        BenchReport(figure, impostors.median * 1e3, "ms");
        snprintf(figure, sizeof(figure), "worst frame of %u far models, impostors suspended", MODELS);
        BenchReportChecked(figure, full.worst * 1e3, "ms", full.impostorDraws == 0);
        snprintf(figure, sizeof(figure), "median frame of %u far models, impostors suspended", MODELS);
        BenchReport(figure, full.median * 1e3, "ms");
    }
    for (HModel m : models)
        HandleClose(m);
    for (HModel m : holders)
        HandleClose(m);
    ModelImpostorFlush();
    HandleClose(handle);
    IGrDeviceSetEntry(GR_INTERFACE_NULL, NullDdiExecute);
}
