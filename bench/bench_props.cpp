// Props and ground cover per frame: PropsUpdate over 5,000 props beside a
// plain loop over all of them that tests distance only, the two draw passes
// of the selected props (the generated simple.mdl of tools/content/gen_model.py,
// engine/model/modeldata or the folder VH_BENCH_MODELS names), and the
// ground-cover level windows after a one-cell move and after a jump (cells
// populated per ms; the zone set is an empty one over a large map, so the
// figure is the windows' own cost).
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/rtl/handle.h"
#include "base/rtl/path.h"
#include "bench/bench.h"
#include "engine/map/mapstandin.h"
#include "engine/map/props/props_int.h"
#include "engine/map/zones/zones_int.h"
#include "engine/model/model.h"

namespace {

constexpr uint32_t PROPS = 5000;
constexpr float SPACING = 500.0f;

std::wstring ModelFile() {
    if (const char* folder = getenv("VH_BENCH_MODELS"))
        return std::wstring(folder, folder + strlen(folder)) + L"\\simple.mdl";
    wchar_t program[260];
    PathGetProgramDirectory(program, 260);
    return std::wstring(program) + L"..\\engine\\model\\modeldata\\simple.mdl";
}

Props* MakeProps(const std::wstring& file) {
    Props* props = PropsCreate();
    const uint32_t side = (uint32_t)std::ceil(std::sqrt((double)PROPS));
    for (uint32_t i = 0; i < PROPS; ++i) {
        std::unique_ptr<Prop> prop(new Prop());
        prop->index = i;
        prop->position = {((float)(i % side) - side / 2.0f) * SPACING, ((float)(i / side) - side / 2.0f) * SPACING, 0};
        prop->forward = {0, 1, 0};
        prop->up = {0, 0, -1};
        prop->radius = 100;
        prop->modelData = PropsFindModelData(props, file.c_str());
        props->propArray.push_back(std::move(prop));
    }
    PropsPlaceAll(props, MathRect{-49152, -49152, 49152, 49152});
    return props;
}

}  // namespace

BENCH(props) {
    MapStandInSetVisGrid(nullptr);
    ModelSetView(0, 0, -500, 0, 1, 0);
    Props* props = MakeProps(ModelFile());
    const MathVec3 eye{0, 0, -500}, focus{0, 1000, -100};
    const float far = 8000.0f;  // the environment's view distance of a hazy map
    size_t selected = 0, plain = 0;
    const auto update = [&] {
        PropsUpdate(props, eye, focus, far);
        selected = props->mainList.size();
    };
    const auto loop = [&] {
        size_t n = 0;
        const float limit = far * far;
        for (const auto& prop : props->propArray) {
            const float dx = prop->position.x - eye.x, dy = prop->position.y - eye.y;
            n += dx * dx + dy * dy < limit;
        }
        plain = n;
    };
    // The cells cover the disc of the far distance: at least the props the
    // plain loop finds, at most those of the square of cells around it.
    BenchCompare("props: PropsUpdate, 5,000 props", "plain loop testing the distance of every prop",
                 BenchPerItem("us/frame", 1, 1e6), update, loop,
                 [&] { return selected >= plain && plain > 0 && selected < PROPS; });

    TArray<HGrModel> models;
    uint32_t frame = 1;
    PropsUpdate(props, eye, focus, far);
    bool drew = true;
    const auto main = [&] {
        PropsRender(props, 0, 1.0f / 60, ++frame, &models, nullptr);
        drew &= models.Count() > 0;
        for (unsigned i = 0; i < models.Count(); ++i)
            HandleClose(models[i]);
        models.Truncate(0);
    };
    BenchMeasure("props: main pass of the selected props", BenchPerItem("us/frame", 1, 1e6), main,
                 [&] { return drew; });
    const auto second = [&] {
        PropsRender(props, 1, 1.0f / 60, ++frame, &models, nullptr);
        drew &= models.Count() > 0;
        for (unsigned i = 0; i < models.Count(); ++i)
            HandleClose(models[i]);
        models.Truncate(0);
    };
    BenchMeasure("props: reflection pass of the selected props", BenchPerItem("us/frame", 1, 1e6), second,
                 [&] { return drew; });
    BenchReport("props: props selected per frame", (double)selected, "props");
    PropsDestroy(props);
}

BENCH(zone_windows) {
    MapStandInSetVisGrid(nullptr);
    MapParams params = {};
    params.x0 = params.y0 = -98304;
    params.x1 = params.y1 = 98304;
    ZonesSetQuality(1);
    Zones* zones = ZonesCreate(&params, 0);
    // Cells of every level that enter the windows: counted from the windows'
    // rectangles before and after each move.
    auto cells = [&] {
        uint64_t n = 0;
        for (const ZoneLevel& level : zones->levels)
            n += (uint64_t)(level.active[2] - level.active[0]) * (uint64_t)(level.active[3] - level.active[1]);
        return n;
    };
    int32_t vx = 0;
    ZonesUpdate(zones, {48, 48, -300}, {0, 0, 0});
    uint64_t entered = 0, moves = 0;
    const auto oneCell = [&] {
        // One 96-unit cell east: the level-0 strip every fourth move, the
        // coarser levels when their shifted cell changes.
        int32_t before[ZONE_LEVEL_COUNT][4];
        for (uint32_t l = 0; l < ZONE_LEVEL_COUNT; ++l)
            std::memcpy(before[l], zones->levels[l].active, sizeof(before[l]));
        vx = (vx + 1) % 512;
        ZonesUpdate(zones, {vx * 96.0f + 48, 48, -300}, {0, 0, 0});
        for (uint32_t l = 0; l < ZONE_LEVEL_COUNT; ++l) {
            const int32_t* a = zones->levels[l].active;
            const int32_t dx = std::abs(a[0] - before[l][0]);
            entered += (uint64_t)std::min(dx, a[2] - a[0]) * (uint64_t)(a[3] - a[1]);
        }
        ++moves;
    };
    const double moveSeconds = BenchTime(oneCell);
    BenchReport("zones: window move of one cell", moveSeconds * 1e6, "us/move");
    BenchReport("zones: cells populated per ms, one-cell moves",
                moves ? (double)entered / moves / (moveSeconds * 1e3) : 0, "cells/ms");
    bool centred = true;
    int32_t jump = 0;
    const auto jumpMove = [&] {
        jump = (jump + 1) % 8;
        ZonesUpdate(zones, {(jump * 40 + 7) * 96.0f, (jump % 2) * 4000.0f, -300}, {0, 0, 0});
        centred &= cells() > 0;
    };
    const double jumpSeconds = BenchTime(jumpMove);
    BenchReport("zones: window jump (every level re-centred)", jumpSeconds * 1e3, "ms/jump", centred);
    BenchReport("zones: cells populated per ms, jumps", (double)cells() / (jumpSeconds * 1e3), "cells/ms");
    ZonesDestroy(zones);
}
