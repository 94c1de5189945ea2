// The handlers of every map kind (mapkinds.cpp): the table that the four map
// passes (mapload.cpp) walk. Each handler is thin: it calls its component's
// operations and stores or clears the member of MapData (or of the bloat
// state).
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "engine/map/mapdata.h"

// Builds the kind's empty object into its member.
using MapCreateProc = void (*)(MapDims dims, uint32_t type, uint32_t stage, MapProgress* progress,
                               MapData* map);
// Frees the member and clears it.
using MapDestroyProc = void (*)(uint32_t stage, MapData* map);
// Builds the member from the chunk (data may be null when only the
// dependency list is stored; deps null when it is empty); false: corrupt.
using MapLoadProc = bool (*)(uint32_t stage, const wchar_t* fileName, uint32_t type, unsigned bytes,
                             const void* data, const wchar_t* deps, MapProgress* progress, MapData* map);
// Appends the kind's content at the target stage; false: corrupt; true with
// nothing appended: the source bytes are kept unchanged.
using MapBloatProc = bool (*)(uint32_t stage, uint32_t type, unsigned bytes, const void* data,
                              const wchar_t* deps, MapBloatState* state, MapProgress* progress,
                              TArray<uint8_t>* target);

struct MapChunkInfo {
    MapCreateProc create;
    MapDestroyProc destroy;
    MapLoadProc load;
    MapBloatProc bloat;
};

// The row of a kind ("ptr->id < arrsize(s_chunkInfo)").
const MapChunkInfo& MapGetChunkInfo(uint32_t kind);
