// The equipment doll: eight dolls drawn in one frame (the posse roster), each
// with its own camera, lights, depth clear and projection, on the null back
// end; beside the same eight models drawn under one shared camera without
// the per-doll clear and lights. The models are the generated character
// (tools/content/gen_model.py, engine/model/modeldata or VH_BENCH_MODELS),
// standing in for the dolls' composites.
#include <string>
#include <vector>

#include "base/rtl/handle.h"
#include "bench/bench.h"
#include "bench/bench_ddi.h"
#include "bench/bench_models.h"
#include "engine/frame/frame.h"
#include "engine/frame/frame_int.h"
#include "engine/gr/gr.h"
#include "engine/gr/grtrans.h"
#include "engine/model/model.h"
#include "game/ui/game/gmdoll.h"
#include "game/ui/game/gmdoll_int.h"

namespace {

constexpr uint32_t BENCH_DOLLS = 8;

std::wstring s_benchDollModelFile;
// Handles in creation order, borrowed from the dolls: the reference pass draws these same handles,
// so both sides work on identical models.
std::vector<HModel> s_benchDollModels;
// Entries the dolls' draw hook has added to its lists since the last reset; each timed doll pass
// starts it from zero.
uint32_t s_benchDollListed;

HComposite BenchDollCreatePlayer(uint32_t, uint32_t, uint32_t, HModel* model) {
    const float origin[3] = {0, 0, 0};
    *model = ModelCreate(s_benchDollModelFile.c_str(), origin, MODEL_CREATE_DEFAULT, nullptr);
    s_benchDollModels.push_back(*model);
    // The composite is never looked at: one word standing for it.
    return reinterpret_cast<HComposite>(uintptr_t{0x1000} + s_benchDollModels.size());
}

GmDollEnv BenchDollEnv() {
    GmDollEnv env = IGmDollEnvWithoutComposites();
    env.createPlayer = BenchDollCreatePlayer;
    env.draw = [](HModel model, float seconds, TArray<HGrModel>* list) {
        // The list may already hold entries, so only the growth is counted: a list going from 3 to
        // 5 adds 2.
        const unsigned before = list->Count();
        ModelDraw(model, seconds, list, 0);
        s_benchDollListed += list->Count() - before;
    };
    return env;
}

}  // namespace

BENCH(doll) {
    s_benchDollModelFile = BenchModelFolder() + L"\\character.mdl";
    // These two locals are destroyed after the function's last statement, so the device outlives
    // the frames and dolls torn down at the end.
    const BenchEmptyArchive archive(L"vh_bench_doll");
    const BenchNullDevice device;
    Frame* root = IFrameCreateRoot();
    IFrameSetScreenMetrics({1024, 768}, 1.0f);
    const GmDollEnv env = BenchDollEnv();
    // Installed before any doll exists, so that their models come from the hook above. It points
    // at a local, hence the restore before returning.
    const GmDollEnv* previous = GmDollSetEnv(&env);
    const uint32_t parent = FrameCreate(0, 0, 1, FrameRootProc, nullptr, nullptr);
    FrameSetRect(parent, {0, 0}, {1024, 768});
    std::vector<GmDoll*> dolls;
    for (uint32_t i = 0; i < BENCH_DOLLS; ++i) {
        const uint32_t frame = FrameCreate(parent, DOLL_STYLE_AGENT, 10 + i, GmDollProc, nullptr, nullptr);
        FrameSetRect(frame, {(float)(i * 120), 0}, {110, 160});
        // The number itself travels in the pointer argument, not an address; each doll gets a
        // different one.
        FrameSendMessage(frame, GM_DOLL_MSG_APPEARANCE, (void*)(uintptr_t)(0x100000u + i), nullptr);
        GmDollCamera camera = {3, 1};
        FrameSendMessage(frame, GM_DOLL_MSG_CAMERA, &camera, nullptr);
        dolls.push_back(IGmDollFromFrame(frame));
    }
    // The size test comes first, so the index is never reached on an empty list. One loaded model
    // speaks for all, since they share a file.
    if (s_benchDollModels.size() != BENCH_DOLLS || !ModelIsLoaded(s_benchDollModels[0])) {
        BenchReport("doll models missing (run tools/content/gen_model.py)", 0, "");
    } else {
        TArray<HGrModel> shared;
        uint32_t oursListed = 0;
        const auto ours = [&] {
            s_benchDollListed = 0;
            ModelUpdate(1.0f / 60);
            for (GmDoll* doll : dolls)
                IGmDollDraw(doll, 1.0f / 60);
            GrDeviceEndSubFrame(nullptr);
            oursListed = s_benchDollListed;
        };
        const auto theirs = [&] {
            ModelUpdate(1.0f / 60);
            GrTransformPush(GR_TRANSFORM_PROJECTION);
            GrTransformPush(GR_TRANSFORM_VIEW);
            GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
            FrameSetProjection(parent, 0.9f, 250, 0);
            GrTransformSetIdentity(GR_TRANSFORM_VIEW);
            const MathVec3 eye{0, 110, -34}, target{0, 0, -34}, up{0, 0, -1};
            GrTransformLookAt(GR_TRANSFORM_VIEW, &eye, &target, &up);
            // Without this the list would grow by eight models' entries each pass and no longer
            // match one doll pass.
            shared.Truncate(0);
            for (HModel model : s_benchDollModels)
                ModelDraw(model, 1.0f / 60, &shared, 0);
            GrModelsAttachView(shared.Count(), &shared[0]);
            GrDeviceDrawModels(nullptr, shared.Count(), &shared[0], 0);
            GrDeviceEndSubFrame(nullptr);
            GrTransformPop(GR_TRANSFORM_VIEW, 1);
            GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
        };
        BenchCompare("8 dolls drawn (own camera, lights, clear each)", "the 8 models under one camera",
                     BenchPerItem("us/frame", 1, 1e6), ours, theirs,
                     [&] { return oursListed > 0 && oursListed == shared.Count(); });
    }
    // Goes before the environment is put back, so the dolls are torn down under the hooks that
    // made them.
    FrameDestroy(parent);
    GmDollSetEnv(previous);
    s_benchDollModels.clear();  // the dolls closed their models
    IFrameDestroy(root);
}
