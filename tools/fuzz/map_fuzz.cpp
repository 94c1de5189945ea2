// Map files over hostile bytes: an image that is a map container has every
// chunk of every kind, type and stage run through the Header check, the map
// parameters, the dependency-list reader (as a map from the archive and as
// one from a disk file) and the tagged-record walk; any other input is taken
// as one chunk's bytes and run through all of them.
//
// Properties: a successful record read leaves the cursor inside the range
// with the declared data inside it too, and a skip agrees with it; a
// dependency list that reads holds only names the rule allows, each with its
// terminator, plus the final 0, and a failed read leaves the caller's list
// as it was; imported parameters have an ordered rectangle of whole chunks.
#include <cmath>
#include <cstring>
#include <vector>

#include "base/rtl/array.h"
#include "base/rtl/str.h"
#include "base/services/riff.h"
#include "engine/map/mapchunk.h"
#include "engine/map/mapfile.h"
#include "engine/map/mapparams.h"
#include "tools/fuzz/fuzz_input.h"

namespace {

const wchar_t s_archiveMap[] = {0x2F59, 0x0100, 0x0101, 0};
const wchar_t s_diskMap[] = L"maps\\fuzz.map";

void WalkRecords(uint32_t stage, const uint8_t* begin, const uint8_t* end, unsigned depth) {
    const uint8_t* cursor = begin;
    for (unsigned records = 0; records < 4096 && cursor < end; ++records) {
        const uint8_t* at = cursor;
        uint32_t tag = 0, count = 0;
        if (stage == MAP_STAGE_STRIP) {
            // Stripped records cannot be skipped: read the tag and a value.
            FUZZ_CHECK(MapChunkReadHead(stage, &cursor, end, &tag, nullptr));
            FUZZ_CHECK(cursor == at + 1 && tag < 256);
            uint32_t value;
            if (!MapChunkReadU32(&cursor, end, &value))
                break;
            continue;
        }
        const bool inside = MapChunkReadHead(stage, &cursor, end, &tag, &count);
        const uint8_t* skip = at;
        const bool skipped = MapChunkSkip(stage, &skip, end);
        FUZZ_CHECK(inside == skipped);
        if (!inside) {
            FUZZ_CHECK(skip == end || skip == at);
            break;
        }
        FUZZ_CHECK(cursor == at + MAP_CHUNK_HEAD_BYTES && count <= (size_t)(end - cursor));
        const uint8_t* again = at;
        uint32_t againCount = 0;
        FUZZ_CHECK(MapChunkRead(stage, &again, end, tag, &againCount) && againCount == count);
        const uint8_t* data = nullptr;
        FUZZ_CHECK(MapChunkReadArray(&cursor, end, count, 1, &data));
        FUZZ_CHECK(cursor == skip && data == at + MAP_CHUNK_HEAD_BYTES);
        if (depth < 3)
            WalkRecords(stage, data, data + count, depth + 1);
    }
}

void CheckDeps(const wchar_t* mapName, unsigned bytes, const uint8_t* data) {
    TArray<wchar_t> list;
    list.Add(L'z');
    list.Add(0);
    list.Add(0);
    if (!MapDepsRead(mapName, bytes, data, &list)) {
        FUZZ_CHECK(list.Count() == 3 && list[0] == L'z' && !list[1] && !list[2]);
        return;
    }
    FUZZ_CHECK(list.Count() >= 1 && list[list.Count() - 1] == 0);
    unsigned at = 0;
    while (list[at]) {
        const wchar_t* name = list.Ptr() + at;
        const unsigned length = StrLen(name);
        FUZZ_CHECK(at + length < list.Count() - 1);
        FUZZ_CHECK(MapDepsNameValid(mapName, name));
        at += length + 1;
    }
    FUZZ_CHECK(at == list.Count() - 1);
    // What the reader keeps, the writer writes back and the reader reads.
    TArray<uint8_t> written;
    MapDepsWrite(list.Ptr(), &written);
    TArray<wchar_t> reread;
    FUZZ_CHECK(MapDepsRead(mapName, written.Count(), written.Ptr(), &reread));
    FUZZ_CHECK(reread.Count() == list.Count() &&
               std::memcmp(reread.Ptr(), list.Ptr(), list.Count() * sizeof(wchar_t)) == 0);
}

void CheckParams(unsigned bytes, const uint8_t* data) {
    MapParams params;
    std::memset(&params, 0, sizeof(params));
    if (!MapParamsImport(&params, s_diskMap, bytes, data)) {
        FUZZ_CHECK(params.flags == 0 && params.x0 == 0);
        return;
    }
    FUZZ_CHECK(std::isfinite(params.x0) && std::isfinite(params.y1));
    FUZZ_CHECK(params.x0 < params.x1 && params.y0 < params.y1);
    const float w = params.x1 - params.x0, h = params.y1 - params.y0;
    FUZZ_CHECK(w <= CHUNK_DIMS * MAP_PARAMS_MAX_CHUNKS && h <= CHUNK_DIMS * MAP_PARAMS_MAX_CHUNKS);
    FUZZ_CHECK(std::fmod(w, CHUNK_DIMS) == 0 && std::fmod(h, CHUNK_DIMS) == 0);
    FUZZ_CHECK(params.flags >> 24);
    FUZZ_CHECK((params.flags >> 24) < 3 || (params.flags & MAP_PARAMS_FLAG_LEVEL3));
}

void CheckChunk(unsigned bytes, const uint8_t* data) {
    MapHeaderCheck(bytes, data);
    CheckParams(bytes, data);
    CheckDeps(s_archiveMap, bytes, data);
    CheckDeps(s_diskMap, bytes, data);
    for (uint32_t stage = 0; stage < MAP_STAGES; ++stage)
        WalkRecords(stage, data, data + bytes, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CFuzzInput in(data, size);
    const std::vector<uint8_t> image = in.Rest();
    if (image.empty() || image.size() > (1u << 20))
        return 0;
    if (RiffGetType((unsigned)image.size(), image.data()) == RIFF_TYPE_INVALID) {
        CheckChunk((unsigned)image.size(), image.data());
        return 0;
    }
    HRiff riff = RiffOpen(RIFF_OPEN_IN_PLACE, (unsigned)image.size(), image.data());
    for (uint32_t stage = 0; stage < MAP_STAGES; ++stage) {
        for (uint32_t kind = 0; kind < MAP_KINDS; ++kind) {
            for (uint32_t type = 0; type < MAP_CHUNK_TYPES; ++type) {
                const uint32_t id = MapChunkId(kind, type, stage);
                unsigned bytes = 0;
                const void* chunk = RiffChunkLock(riff, id, &bytes);
                if (!chunk)
                    continue;
                // A copy of exactly the chunk's size, so that a read past it
                // is seen.
                const std::vector<uint8_t> copy(static_cast<const uint8_t*>(chunk),
                                                static_cast<const uint8_t*>(chunk) + bytes);
                RiffChunkUnlock(riff, id);
                CheckChunk(bytes, copy.data());
            }
        }
    }
    HandleClose(riff);
    return 0;
}
