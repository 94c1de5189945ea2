// The Shore chunk over hostile bytes through the import, a walk of the
// camera over the map that builds and frees cells (strips included), the
// waves and the destroy.
//
// Properties: nothing stops the program; the window never holds more than
// 10 x 10 cells nor leaves the map's cells.
#include "engine/map/mapparams.h"
#include "engine/map/shore/shore.h"
#include "tools/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16))
        return 0;
    MapParams params{};
    params.x1 = params.y1 = 3072.0f * 12;
    static const wchar_t names[] = L"foam.dds\0wave.dds\0";
    Shore* shore = ShoreImport(&params, unsigned(size), data, names);
    if (!shore)
        return 0;
    const float path[][2] = {{0, 0}, {5000, 5000}, {20000, 9000}, {36864, 36864}, {-1e6f, 1e6f}, {18000, 18000}};
    for (const auto& p : path) {
        ShoreUpdate(shore, 0.25f, -3.0f, {p[0], p[1], 0});
        const ShoreWindow w = ShoreGetWindow(shore);
        FUZZ_CHECK(w.x1 - w.x0 <= 10 && w.y1 - w.y0 <= 10);
        FUZZ_CHECK(w.x0 >= 0 && w.y0 >= 0 && w.x1 <= 12 && w.y1 <= 12);
    }
    ShoreDestroy(shore);
    return 0;
}
