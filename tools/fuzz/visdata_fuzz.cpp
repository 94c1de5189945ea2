// The VisData chunk over hostile bytes: the import with its checks, then the
// decode of every chunk of the table over cells that start high.
//
// Properties: nothing stops the program; an imported table's decode only
// lowers tops (never raises one, never touches a bottom) and reaches no
// chunk beyond the table.
#include <cstring>

#include "engine/map/vis/mapvis.h"
#include "engine/map/vis/visdata.h"
#include "tools/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16))
        return 0;
    // The first byte picks the map's size in chunks (1 to 8 each way).
    if (!size)
        return 0;
    const float columns = float(1 + (data[0] & 7)), rows = float(1 + ((data[0] >> 3) & 7));
    MapVisData* visData = MapVisDataImport(0.0f, 0.0f, 3072.0f * columns, 3072.0f * rows, unsigned(size - 1), data + 1);
    if (!visData)
        return 0;
    FUZZ_CHECK(visData->columns == unsigned(columns) && visData->rows == unsigned(rows));
    float cells[256][2];
    for (uint32_t y = 0; y <= visData->rows; ++y) {
        for (uint32_t x = 0; x <= visData->columns; ++x) {
            for (auto& c : cells)
                c[0] = c[1] = 1e30f;
            MapVisDataLowerHeights(visData, x, y, cells);
            for (auto& c : cells) {
                FUZZ_CHECK(c[1] == 1e30f);
                FUZZ_CHECK(!(c[0] > 1e30f));
                if (x == visData->columns || y == visData->rows)
                    FUZZ_CHECK(c[0] == 1e30f);
            }
        }
    }
    MapVisDataDestroy(visData);
    return 0;
}
