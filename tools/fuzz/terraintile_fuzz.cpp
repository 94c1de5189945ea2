// The terrain tile file reader over hostile files. The first byte chooses
// the form: 0 bloats the rest as a delivered file and, when that works,
// reads the bloated bytes back and then a copy with up to 255 bytes changed
// (the second byte counts them; each change is a 4-byte offset and a value
// byte); otherwise the rest is read as a bloated file as it is.
//
// Properties: neither the bloat nor the read stops the program; a failed
// bloat leaves the buffer empty; a bloated file made here reads back with
// both images and the colour of its smallest level; a failed read leaves
// the tile's images untouched.
#include <cstring>
#include <vector>

#include "base/rtl/array.h"
#include "engine/map/terrain/terraintile.h"
#include "tools/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CFuzzInput in(data, size);
    const uint8_t mode = in.Byte();
    const uint32_t changes = in.Byte();
    std::vector<uint8_t> patch;
    if (mode == 0)
        patch = in.Take(5 * changes > size ? 0 : 5 * changes);
    const std::vector<uint8_t> file = in.Rest();
    if (file.size() > (1u << 20))
        return 0;
    TerrainTileTexture tile;
    if (mode != 0) {
        const bool read = TerrainTexFileRead(&tile, (uint32_t)file.size(), file.data());
        FUZZ_CHECK(read == (tile.loRes != nullptr && tile.hiRes != nullptr));
        return 0;
    }
    TArray<uint8_t> bloated;
    if (!TerrainTexFileBloat((uint32_t)file.size(), file.data(), &bloated)) {
        FUZZ_CHECK(bloated.Count() == 0);
        return 0;
    }
    FUZZ_CHECK(TerrainTexFileRead(&tile, bloated.Count(), bloated.Ptr()));
    FUZZ_CHECK(tile.colour == TerrainTexBlockColour(static_cast<const uint8_t*>(tile.hiRes[8])));
    std::vector<uint8_t> changed(bloated.Ptr(), bloated.Ptr() + bloated.Count());
    for (size_t i = 0; i + 5 <= patch.size(); i += 5) {
        uint32_t at;
        memcpy(&at, &patch[i], 4);
        changed[at % changed.size()] = patch[i + 4];
    }
    TerrainTileTexture other;
    const bool read = TerrainTexFileRead(&other, (uint32_t)changed.size(), changed.data());
    FUZZ_CHECK(read == (other.loRes != nullptr && other.hiRes != nullptr));
    return 0;
}
