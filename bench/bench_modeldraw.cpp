// Drawing models: one frame of ModelUpdate and ModelDraw of 1,000 static
// models (the generated simple.mdl, posed once and then only listed) and of
// 1,000 animated ones (the generated character, posed on every draw), beside
// a plain loop that lists the same graphics models directly; and the heap
// bytes a warm frame takes (peak over the start: 0 means no allocation).
// The model files come from tools/content/gen_model.py (engine/model/modeldata, or
// the folder VH_BENCH_MODELS names).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/os/osalloc.h"
#include "base/rtl/handle.h"
#include "base/rtl/path.h"
#include "bench/bench.h"
#include "bench/bench_models.h"
#include "engine/model/mdlinst.h"

namespace {

constexpr uint32_t MODELS = 1000;

void DrawFrame(const char* kind, const std::wstring& file, bool posedEveryDraw) {
    std::vector<HModel> models;
    for (uint32_t i = 0; i < MODELS; ++i) {
        const float position[3] = {float(i % 40) * 150.0f, float(i / 40) * 150.0f, 0.0f};
        models.push_back(ModelCreate(file.c_str(), position, MODEL_CREATE_DEFAULT, nullptr));
    }
    if (!ModelIsLoaded(models[0]) ||
        ((ModelInstanceFromHandle(models[0])->m_flags & MODEL_FLAG_POSE_ALWAYS) != 0) != posedEveryDraw) {
        BenchReport("model file missing or not as expected (run tools/content/gen_model.py)", 0, "");
        for (HModel m : models)
            HandleClose(m);
        return;
    }
    std::vector<HGrModel> graphics;
    for (HModel m : models)
        graphics.push_back(ModelInstanceFromHandle(m)->m_grModel);

    TArray<HGrModel> list, plain;
    list.SetChunkSize(MODELS);
    plain.SetChunkSize(MODELS);
    const auto frame = [&] {
        list.Truncate(0);
        ModelUpdate(1.0f / 60.0f);
        for (HModel m : models)
            ModelDraw(m, 1.0f / 60.0f, &list, 0);
    };
    const auto reference = [&] {
        plain.Truncate(0);
        for (HGrModel g : graphics)
            plain.Add(g);
    };

    // Two warm frames (the first poses every model), then what the next takes.
    frame();
    frame();
    MemTakePeakBytesInUse();
    const size_t start = MemGetBytesInUse();
    frame();
    const size_t peak = MemTakePeakBytesInUse();

    char figure[96];
    snprintf(figure, sizeof(figure), "ModelUpdate and ModelDraw of %u %s models", MODELS, kind);
    BenchCompare(figure, "plain loop listing the same graphics models", BenchRate("draws/ms", MODELS / 1000.0),
                 frame, reference, [&] {
                     if (list.Count() != plain.Count())
                         return false;
                     for (unsigned i = 0; i < list.Count(); ++i)
                         if (list[i] != plain[i])
                             return false;
                     return true;
                 });
    snprintf(figure, sizeof(figure), "heap bytes a warm frame of %u %s models takes", MODELS, kind);
    BenchReport(figure, double(peak - start), "bytes");
    for (HModel m : models)
        HandleClose(m);
}

}  // namespace

BENCH(model_draw) {
    const BenchEmptyArchive archive(L"vh_bench_draw");
    if (!archive.Opened()) {
        BenchReport("archive for the character's textures could not be made", 0, "");
        return;
    }
    ModelSetView(0, 0, -500, 0, 1, 0);
    const std::wstring folder = BenchModelFolder();
    DrawFrame("static", folder + L"\\simple.mdl", false);
    DrawFrame("animated", folder + L"\\character.mdl", true);
}
