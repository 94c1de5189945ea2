// Map parameters: the global facts of a map (kind 12, loaded right after the
// Header): its rectangle in world units, a flags word whose top byte is the
// map's format level, and its 16-byte GUID, stored scrambled by the map's own
// file name.
//
// Chunk content (every stage), little-endian and unaligned: u32 magic, u8
// version 2, f32 x0 y0 x1 y1, u32 flags, u32 guid[4] each XOR-ed with the
// name mask; bytes after offset 41 are ignored.
//
// Game thread (the texture detail switch is the model system's).
#pragma once

#include <cstdint>

constexpr uint32_t MAP_PARAMS_MAGIC = 0x5943EEEF;
constexpr uint8_t MAP_PARAMS_VERSION = 2;
constexpr unsigned MAP_PARAMS_BYTES = 41;

// One terrain chunk: 32 terrain samples 96 units apart.
constexpr float CHUNK_DIMS = 3072.0f;
// The largest map: 4096 samples (128 chunks) along each axis.
constexpr unsigned MAP_PARAMS_MAX_CHUNKS = 128;

// Flags word: the format level in bits 24-31; bit 0x20 is set whenever the
// level is 3 or more. Other bits belong to terrain, zones and path.
constexpr uint32_t MAP_PARAMS_LEVEL_SHIFT = 24;
constexpr uint32_t MAP_PARAMS_FLAG_LEVEL3 = 0x20;

struct MapParams {
    float x0, y0, x1, y1;  // the map rectangle
    uint32_t flags;
    uint32_t guid[4];
};
static_assert(sizeof(MapParams) == 36);

struct MapDims {
    float x;
    float y;
};

// The parameters of an empty map of the given size, which must be whole
// chunks ("chunkDims.x * CHUNK_DIMS == dims.x", "chunkDims.y * CHUNK_DIMS ==
// dims.y"), centred on the origin with an odd chunk on the positive side;
// level 3 with bit 0x20, GUID zero. Switches the model texture detail on.
void MapParamsInit(MapParams* params, MapDims dims);

// Reads the chunk of the map `filename` (not empty: "filename[0]"). False,
// with *params unchanged and no message, for a chunk of exactly 16 or fewer
// than 41 bytes, another magic or version, or a rectangle that is not finite
// and ordered or whose extents are not 1 to 128 whole chunks. A level 0
// becomes 1 and switches the model texture detail off; a level of 3 or more
// gains bit 0x20. The GUID is unscrambled with the name mask of filename.
bool MapParamsImport(MapParams* params, const wchar_t* filename, unsigned bytes, const void* data);

// The GUID scramble of a file name of at least one character ("name[0]"):
// (StrHashI(name + 1) * 2) ^ StrHashI(name).
uint32_t MapParamsNameMask(const wchar_t* name);

// Model texture detail on for a level of 3 or more, else off (after a load).
void MapParamsApplyDetail(const MapParams* params);
// Model texture detail off (before a map is destroyed).
void MapParamsClearDetail();
