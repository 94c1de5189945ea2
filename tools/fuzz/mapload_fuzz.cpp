// Whole map images through the load and bloat passes of the client map type,
// with the component stand-ins: the image is loaded as it is, then bloated
// as if it were the stripped map, and a bloated result is loaded again.
//
// Properties: a pass never stops the program on file data; a loaded map has
// an ordered rectangle and every member its list order promises (zones
// before terrain, environment before sounds); a bloat that succeeds writes a
// client container (type 3) and leaves the progress at its end; every map is
// destroyed (the leak check sees what a pass forgets).
#include <cmath>
#include <vector>

#include "base/rtl/array.h"
#include "base/services/riff.h"
#include "engine/map/mapdata.h"
#include "engine/map/mapstandin.h"
#include "tools/fuzz/fuzz_input.h"

namespace {

const wchar_t s_archiveMap[] = {0x2F59, 0x0100, 0};

void CheckMap(const MapData* map) {
    FUZZ_CHECK(map->type == MAP_TYPE_CLIENT);
    FUZZ_CHECK(map->params.x0 <= map->params.x1 && map->params.y0 <= map->params.y1);
    FUZZ_CHECK(map->zones && map->terrain && map->environment && map->sound && map->props && map->path);
    FUZZ_CHECK(!map->renderModels.Count());
}

MapData* Load(const std::vector<uint8_t>& image) {
    MapProgress progress;
    MapProgressInit(&progress, nullptr, 0);
    MapData* map = MapDataLoad(MAP_TYPE_CLIENT, s_archiveMap, (unsigned)image.size(), image.data(), &progress);
    if (map) {
        CheckMap(map);
        FUZZ_CHECK(std::fabs(progress.position - 1.0f) < 1e-4f);
    }
    return map;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CFuzzInput in(data, size);
    const std::vector<uint8_t> image = in.Rest();
    if (image.empty() || image.size() > (1u << 20))
        return 0;
    MapStandInReset();
    if (MapData* map = Load(image))
        MapDataDestroy(map);

    MapProgress progress;
    MapProgressInit(&progress, nullptr, 0);
    TArray<uint8_t> target;
    if (MapDataBloat(s_archiveMap, (unsigned)image.size(), image.data(), MAP_TYPE_CLIENT, MAP_STAGE_BLOAT, &progress,
                     &target, nullptr, nullptr)) {
        FUZZ_CHECK(target.Count() >= sizeof(RiffHdr));
        FUZZ_CHECK(RiffGetType(target.Count(), target.Ptr()) == MAP_RIFF_TYPE_CLIENT);
        FUZZ_CHECK(std::fabs(progress.position - 1.0f) < 1e-4f);
        const std::vector<uint8_t> bloated(target.Ptr(), target.Ptr() + target.Count());
        if (MapData* map = Load(bloated))
            MapDataDestroy(map);
    } else {
        FUZZ_CHECK(!target.Count());
    }
    MapStandInReset();
    return 0;
}
