// Progress bar skins: building 1,000 fill strips of the stat and of the
// action look (geoset and model each, on the graphics layer's null back
// end) beside building 1,000 plain two-triangle quads the same way.
#include <cstdint>
#include <vector>

#include "bench/bench.h"
#include "bench/bench_ddi.h"
#include "base/rtl/handle.h"
#include "engine/gr/dx9/ddiexec.h"
#include "engine/gr/gr.h"
#include "engine/gr/grdev_int.h"
#include "game/ui/controls/uictlprogress_int.h"

namespace {

constexpr uint32_t STRIPS = 1000;

// A quad over the rectangle: four vertices and two triangles.
HGrModel PlainQuad(HGrMaterial material, const FrameRect& r) {
    const float vertices[20] = {r.x0, r.y1, 0, 0, 0, r.x0, r.y0, 0, 0, 1, r.x1, r.y1, 0, 1, 0, r.x1, r.y0, 0, 1, 1};
    static const uint16_t indices[6] = {0, 2, 1, 2, 3, 1};
    HGrGeoset geoset = GrGeosetCreate(4, GR_VERTEX_XYZ_UV, vertices, 6, indices, 0);
    HGrModel model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
    HandleClose(geoset);
    return model;
}

// Builds the strips (or quads) of STRIPS bars of different values and
// closes them; true when every model was made.
template <typename Build>
bool BuildAll(Build build) {
    std::vector<HGrModel> models(STRIPS);
    for (uint32_t i = 0; i < STRIPS; ++i)
        models[i] = build(i);
    bool all = true;
    for (HGrModel model : models) {
        all = all && model;
        if (model)
            HandleClose(model);
    }
    return all;
}

FrameRect BarRect(uint32_t i) {
    const float y = (float)(i % 40) * 18;
    return {10, y, 10 + 200 + (float)(i % 7), y + 16};
}

}  // namespace

BENCH(uictlprogress) {
    IGrDeviceSetEntry(GR_INTERFACE_NULL, BenchAcceptAllCommands);
    HGrDevice device = GrDeviceCreate(GR_INTERFACE_NULL, 0, nullptr);
    const GrColor white = {0xffffffff};
    HGrMaterial material = GrBuildMaterialColor(&white, 0, 0);
    const IUiCtlFillSource stat = {material, 0, 0, 1, 1, 16, 16, 5, 4};
    const IUiCtlFillSource action = {material, 0, 0, 1, 1, 256, 16, 180, 186};
    bool stripsMade = true, quadsMade = true;
    const struct {
        const char* figure;
        const IUiCtlFillSource* source;
    } looks[] = {
        {"build 1,000 stat fill strips", &stat},
        {"build 1,000 action fill strips", &action},
    };
    for (const auto& look : looks) {
        const IUiCtlFillSource* source = look.source;
        BenchCompare(look.figure, "1,000 plain two-triangle quads", BenchRate("strips/s", STRIPS),
                     [&] {
                         stripsMade = BuildAll([&](uint32_t i) {
                             return IUiCtlFillModel(*source, BarRect(i), i % 101, 100);
                         }) && stripsMade;
                     },
                     [&] {
                         quadsMade = BuildAll([&](uint32_t i) { return PlainQuad(material, BarRect(i)); }) &&
                                     quadsMade;
                     },
                     [&] { return stripsMade && quadsMade; });
    }
    HandleClose(material);
    GrDeviceEndFrame(nullptr);
    HandleClose(device);
    IGrDeviceSetEntry(GR_INTERFACE_NULL, NullDdiExecute);
}
