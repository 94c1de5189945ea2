// Map files: the chunk ids, the kinds and map types, the Header and the
// dependency lists.
//
// A map is one chunk container (base/services/riff.h) holding, per kind
// (map component), a data chunk and, for kinds that name other files, a
// dependencies chunk. A chunk id packs the kind (bits 0-23), the chunk type
// (bits 24-27: 0 data, 1 dependencies) and the data stage (bits 28-31).
// The client's bloated copy of a map is container type 3; the editor,
// server and full maps are type 1.
//
// Everything read here is outside input; readers log and return false, the
// fatal checks are the program's misuse. Game thread.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "engine/map/mapchunk.h"

// Kinds (the low 24 bits of a chunk id).
enum : uint32_t {
    MAP_KIND_HEADER = 0,
    MAP_KIND_EDITOR_OLD = 1,
    MAP_KIND_TERRAIN = 2,
    MAP_KIND_ZONES = 3,
    MAP_KIND_PROPS = 4,
    MAP_KIND_OBSOLETE1 = 5,
    MAP_KIND_WATER = 6,
    MAP_KIND_MISSION = 7,
    MAP_KIND_PATH = 8,
    MAP_KIND_ENVIRONMENT = 9,
    MAP_KIND_LOCATIONS = 10,
    MAP_KIND_OBSOLETE2 = 11,
    MAP_KIND_PARAMS = 12,
    MAP_KIND_EDITOR = 13,
    MAP_KIND_COLLISION = 14,
    MAP_KIND_LIGHT = 15,
    MAP_KIND_SHORE = 16,
    MAP_KIND_SIGHT = 17,
    MAP_KIND_SOUND = 18,
    MAP_KIND_CUBEMAP = 19,
    MAP_KIND_VISDATA = 20,
    MAP_KIND_OCCLUDERS = 21,
    MAP_KIND_PATHENGINE = 22,
    MAP_KINDS = 23,
};

// Chunk types.
enum : uint32_t {
    MAP_CHUNK_DATA = 0,
    MAP_CHUNK_DEPS = 1,
    MAP_CHUNK_TYPES = 2,
};

constexpr uint32_t TYPE_SHIFT = 24;
constexpr uint32_t STAGE_SHIFT = 28;

// Container types of map files.
enum : uint32_t {
    MAP_RIFF_TYPE = 1,         // editor, server and full maps; the stripped map of the archive
    MAP_RIFF_TYPE_CLIENT = 3,  // the client's bloated copy
};

// Map types.
enum : uint32_t {
    MAP_TYPE_CLIENT = 0,
    MAP_TYPE_EDIT = 1,
    MAP_TYPE_SERVER = 2,
    MAP_TYPE_CLIENT_FULL = 3,
    MAP_TYPES = 4,
};

// A kind list entry's flag: the kind's dependencies chunk is neither read
// nor written while bloating.
constexpr uint32_t MAP_KIND_FLAG_NO_DEPS = 1;

struct MapKindEntry {
    uint32_t id;  // kind
    uint32_t flags;
};

// A map type: its kinds in load order, the stage of its chunks and its
// container type.
struct MapTypeInfo {
    uint32_t kindCount;
    const MapKindEntry* kinds;
    uint32_t stage;
    uint32_t riffType;
};

// The row of a map type (below MAP_TYPES, "type < MAP_TYPES").
const MapTypeInfo& MapGetTypeInfo(uint32_t type);
// A kind's name ("Terrain", "Map Parameters", ...; "kind < MAP_KINDS").
const wchar_t* MapGetKindName(uint32_t kind);
// A kind's nominal cost (Terrain 0.5, Props 0.15, ...). Kept with the table;
// the passes weight every kind of a list alike.
float MapGetKindCost(uint32_t kind);

// The id of a kind's chunk. Asserts "baseId < (1 << TYPE_SHIFT)",
// "chunkType < MAP_CHUNK_TYPES" and "stage < 16".
uint32_t MapChunkId(uint32_t baseId, uint32_t chunkType, uint32_t stage);

// The reference of a file in messages: the archive file id as "%#08x" for an
// archive id path, else the name itself (cut to the buffer).
constexpr unsigned MAP_FILE_REF_CHARS = 300;
void MapFileRef(const wchar_t* fileName, wchar_t out[MAP_FILE_REF_CHARS]);

// Logs "Map '<ref>' <problem> chunk '<kind> <stage> <chunk type>'", problem
// "corrupt" or "missing". Asserts "mapStage < arrsize(s_stageText)" and
// "chunkType < arrsize(s_typeText)".
void MapReportChunk(int severity, const wchar_t* fileName, const wchar_t* problem,
                    const wchar_t* kindName, uint32_t mapStage, uint32_t chunkType);

// ---------------------------------------------------------------------------
// The Header (kind 0, data chunk): u32 magic, u32 version; nothing after
// them is read.

constexpr uint32_t MAP_HEADER_MAGIC = 0x39871124;
constexpr uint32_t MAP_HEADER_VERSION = 3;
constexpr unsigned MAP_HEADER_BYTES = 8;

// Whether the Header content is right. A version other than 3 logs "Map
// incorrect header version (found %u, expected %u)"; a short chunk or
// another magic is refused with no message of its own.
bool MapHeaderCheck(unsigned bytes, const void* data);
// Appends the Header content.
void MapHeaderWrite(TArray<uint8_t>* buffer);

// ---------------------------------------------------------------------------
// Dependency lists: a kind's file names. Stored (the same in every stage) as
// u32 signature, u8 version 1, then UTF-16LE names of 1 to 259 characters,
// each with its terminator; the list's final empty name is not stored and
// bytes after the last terminator are ignored. In memory a list is the names
// with their terminators and one more 0 (double-null-terminated).

constexpr uint32_t MAP_DEPS_SIGNATURE = 0x29939830;
constexpr uint32_t MAP_DEPS_SIGNATURE_OLD = 0x76981124;  // also read
constexpr uint8_t MAP_DEPS_VERSION = 1;
constexpr unsigned MAP_DEPS_HEAD_BYTES = 5;
constexpr unsigned MAP_PATH_MAX_CHARS = 259;

// Reads a dependencies chunk of the map `mapFileName` into *list (replacing
// its content, double-null-terminated). Names later open models, textures and
// sounds, so the list of a map taken from the archive (an archive id path)
// holds archive id paths only; a map opened from a disk file (developer use)
// may also name files by relative paths. On false, after a log line starting
// "MapPath: ", *list is as it was before the call. A last name without its
// terminator is dropped and the names before it are kept.
bool MapDepsRead(const wchar_t* mapFileName, unsigned bytes, const void* data, TArray<wchar_t>* list);

// Whether `name` may stand in the dependency list of the map `mapFileName`
// (the rule above, length included).
bool MapDepsNameValid(const wchar_t* mapFileName, const wchar_t* name);

// Appends a dependencies chunk of the double-null-terminated list. Every
// name must be 1 to 259 characters ("pathValid").
void MapDepsWrite(const wchar_t* list, TArray<uint8_t>* buffer);
