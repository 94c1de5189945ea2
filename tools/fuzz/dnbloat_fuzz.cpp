// The classification and expansion of stored files over hostile downloads:
// the kind must agree with one found here from the format's rules (magic or
// chunked type), the expansion behind it gets exactly the file's bytes (the
// map, terrain and model expansions here read all of them, so a wrong size
// is the sanitizer's), and a texture job run through the resume slot ends or
// is freed. Nothing may assert. The map and model expansions themselves are
// fuzzed by their own targets (map, model_bloat).
#include <cstring>
#include <vector>

#include "base/rtl/array.h"
#include "engine/map/map.h"
#include "engine/map/terrain/terraintile.h"
#include "engine/model/mdlbloat.h"
#include "game/download/dnbloat.h"
#include "tools/fuzz/fuzz_input.h"

namespace {

uint32_t s_sum;
bool s_mapResult;
bool s_modelResult;

uint32_t Read(uint32_t bytes, const void* data) {
    uint32_t sum = 0;
    for (uint32_t i = 0; i < bytes; ++i)
        sum += static_cast<const uint8_t*>(data)[i];
    return sum;
}

uint32_t Expected(const std::vector<uint8_t>& file) {
    if (file.size() < 4)
        return DOWNLOAD_KIND_PLAIN;
    if (!std::memcmp(file.data(), "ATEX", 4))
        return DOWNLOAD_KIND_ATEX;
    if (!std::memcmp(file.data(), "ATTX", 4))
        return DOWNLOAD_KIND_TERRAIN_TEX;
    if (file.size() < 5 || std::memcmp(file.data(), "ffkb", 4))
        return DOWNLOAD_KIND_PLAIN;
    static const uint32_t kinds[9] = {
        DOWNLOAD_KIND_PLAIN,      DOWNLOAD_KIND_SERVER_MAP, DOWNLOAD_KIND_MODEL,
        DOWNLOAD_KIND_MAP,        DOWNLOAD_KIND_INVALID,    DOWNLOAD_KIND_MODEL_2,
        DOWNLOAD_KIND_INVALID,    DOWNLOAD_KIND_INVALID,    DOWNLOAD_KIND_CHUNKED};
    return file[4] < 9 ? kinds[file[4]] : DOWNLOAD_KIND_PLAIN;
}

}  // namespace

bool MapBloatToArchive(uint32_t, unsigned bytes, const void* data, TArray<uint8_t>*,
                       MapProgressCallback, uint32_t) {
    s_sum += Read(bytes, data);
    return s_mapResult;
}

bool ModelDecompress(uint32_t, uint32_t bytes, const void* data, void* state) {
    // The download expands a model in one call, never through a resume slot.
    if (state)
        __builtin_trap();
    s_sum += Read(bytes, data);
    return s_modelResult;
}

bool MapCheckTerrainTexture(uint32_t, uint32_t bytes, const void* data, TArray<uint8_t>*) {
    s_sum += Read(bytes, data);
    return s_mapResult;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CFuzzInput in(data, size);
    const uint8_t mode = in.Byte();
    const std::vector<uint8_t> file = in.Rest();
    const uint32_t bytes = uint32_t(file.size());
    const void* ptr = file.empty() ? nullptr : file.data();
    s_mapResult = mode & 1;
    s_modelResult = mode & 2;

    const uint32_t kind = DownloadGetFileKind(bytes, ptr);
    if (kind != Expected(file))
        __builtin_trap();
    if ((DownloadIsMapFile(bytes, ptr) != 0) != (kind == DOWNLOAD_KIND_MAP))
        __builtin_trap();

    bool failed = false;
    TArray<uint8_t> out;
    if (mode & 4) {
        void* state = nullptr;
        for (unsigned step = 0; step < (mode >> 3); ++step) {
            DownloadBloatFile(5, bytes, ptr, &failed, &out, &state);
            if (!state)
                break;
        }
        DownloadBloatFreeState(state);
    } else {
        DownloadBloatFile(5, bytes, ptr, &failed, &out, nullptr);
    }
    const bool mayFail = kind == DOWNLOAD_KIND_ATEX || kind == DOWNLOAD_KIND_MAP ||
                         kind == DOWNLOAD_KIND_TERRAIN_TEX || kind == DOWNLOAD_KIND_MODEL ||
                         kind == DOWNLOAD_KIND_MODEL_2;
    if (failed && !mayFail)
        __builtin_trap();
    return 0;
}
