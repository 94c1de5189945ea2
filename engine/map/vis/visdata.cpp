// The VisData chunk (visdata.h).
#include "engine/map/vis/visdata.h"

#include <cmath>
#include <cstring>

#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "engine/map/vis/mapvis.h"

namespace {

// Turns a map's VisData chunk into a checked block of per-cell heights and applies them to a
// terrain chunk's cell records. The import tests the head, the offset table and each record the
// table names before it copies the block, and only then passes the height bias on. The lowering
// step later walks the same run-length code without an end pointer, relying on those checks, so
// the validator and the decoder have to change together.
constexpr uint32_t VISDATA_MAGIC = 0x44534956;  // "VISD"
constexpr uint32_t VISDATA_VERSION = 0;
constexpr uint32_t VISDATA_HEAD = 16;
constexpr uint32_t VISDATA_NONE = 0xFFFFFFFF;
constexpr uint32_t CELLS = 256;

uint32_t VisdataReadU32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

float VisdataReadF32(const uint8_t* p) {
    float v;
    std::memcpy(&v, p, 4);
    return v;
}

// Counts the 3072-unit chunks that cover a span, a partial one included: 0 to 6144 gives 2, 0 to
// 6145 gives 3. An empty, reversed, NaN or oversized span gives 0, which leaves the table without
// entries.
uint32_t VisdataChunkCount(float from, float to) {
    const double n = std::ceil((static_cast<double>(to) - from) / 3072.0);
    return n > 0.0 && n < 65536.0 ? static_cast<uint32_t>(n) : 0;
}

}  // namespace

// Skips the two floats of the record head, then counts cells. A byte codes one cell, and a byte
// equal to the one before it is followed by a count of further cells: 5, 5, 3 makes 1 + 1 + 3 = 5
// cells. After a count the comparison starts afresh, so an equal byte next begins a new run.
bool MapVisDataRecordValid(const uint8_t* p, const uint8_t* end) {
    if (end - p < 8)
        return false;
    p += 8;
    uint32_t cell = 0;
    int previous = -1;
    while (cell < CELLS) {
        if (p >= end)
            return false;
        const int b = *p++;
        ++cell;
        if (b == previous) {
            if (p >= end)
                return false;
            const uint32_t k = *p++;
            if (cell + k > CELLS)
                return false;
            cell += k;
            previous = -1;
        } else {
            previous = b;
        }
    }
    return true;
}

MapVisData* MapVisDataImport(float x0, float y0, float x1, float y1, unsigned bytes, const void* data) {
    const uint8_t* in = static_cast<const uint8_t*>(data);
    if (bytes < VISDATA_HEAD || !in)
        return nullptr;
    const uint32_t n = VisdataReadU32(in + 12);
    // The subtraction cannot wrap, because the head's 16 bytes were checked above.
    if (bytes - VISDATA_HEAD < n || VisdataReadU32(in) != VISDATA_MAGIC || VisdataReadU32(in + 4) != VISDATA_VERSION)
        return nullptr;
    const uint32_t columns = VisdataChunkCount(x0, x1);
    const uint32_t rows = VisdataChunkCount(y0, y1);
    const uint8_t* block = in + VISDATA_HEAD;
    const uint64_t tableBytes = 4ull * columns * rows;
    if (tableBytes > n) {
        LogMsgA(2, "VisData: the offset table of %u x %u chunks does not fit the %u-byte block\n", columns, rows, n);
        return nullptr;
    }
    for (uint32_t i = 0; i < columns * rows; ++i) {
        const uint32_t offset = VisdataReadU32(block + 4 * i);
        if (offset == VISDATA_NONE)
            continue;
        if (offset >= n || !MapVisDataRecordValid(block + offset, block + n)) {
            LogMsgA(2, "VisData: the record of chunk %u lies outside the block or is malformed\n", i);
            return nullptr;
        }
    }
    MapVisData* visData = new MapVisData;
    visData->columns = columns;
    visData->rows = rows;
    visData->heights.SetCount(n, n);
    if (n)
        std::memcpy(visData->heights.Ptr(), block, n);
    // Set last, so a refused chunk leaves the grid's bias as it was.
    MapVisSetHeightBias(VisdataReadF32(in + 8));
    return visData;
}

void MapVisDataLowerHeights(const MapVisData* visData, uint32_t column, uint32_t row, void* cells) {
    if (!visData || column >= visData->columns || row >= visData->rows)
        return;
    const uint8_t* block = visData->heights.Ptr();
    const uint32_t offset = VisdataReadU32(block + 4 * (column + visData->columns * row));
    if (offset == VISDATA_NONE)
        return;
    // The import checked every record: inside the block, exactly 256 cells.
    ASSERT_TEXT(offset < visData->heights.Count(), "offset < visData->heights.Count()");
    const uint8_t* p = block + offset;
    const double base = VisdataReadF32(p);
    const double scale = VisdataReadF32(p + 4);
    p += 8;
    uint8_t* out = static_cast<uint8_t*>(cells);
    // Byte 0 stores no height and leaves its cell alone. With base -10 and scale -1, byte 5 gives
    // -15, which replaces a top of 0 but not one of -1000.
    auto lower = [out](uint32_t cell, uint32_t b, float h) {
        if (!b)
            return;
        float top;
        std::memcpy(&top, out + 8 * cell, 4);
        if (top > h)
            std::memcpy(out + 8 * cell, &h, 4);
    };
    uint32_t cell = 0;
    int previous = -1;
    while (cell < CELLS) {
        const uint32_t b = *p++;
        const float h = static_cast<float>(b * scale + base);
        lower(cell++, b, h);
        if (static_cast<int>(b) == previous) {
            const uint32_t k = *p++;
            ASSERT_TEXT(cell + k <= CELLS, "height + count <= heightTerm");
            for (uint32_t i = 0; i < k; ++i)
                lower(cell++, b, h);
            previous = -1;
        } else {
            previous = static_cast<int>(b);
        }
    }
    ASSERT_TEXT(cell == CELLS, "height == heightTerm");
}

void MapVisDataDestroy(MapVisData* visData) {
    delete visData;
}
