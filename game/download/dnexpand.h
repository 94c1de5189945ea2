// The expansions that the map and model subsystems provide for downloaded
// files (their definitions live there).
#pragma once

#include <cstdint>

#include "base/rtl/array.h"

// A downloaded map file into its local form in *out (empty: as it is);
// false when it cannot be expanded. Game thread only.
bool MapBloatToArchive(uint32_t fileId, uint32_t bytes, const void* data, TArray<uint8_t>* out);
// A downloaded terrain texture ("ATTX"), checked and possibly rewritten into
// *out; false when it is unusable.
bool MapCheckTerrainTexture(uint32_t fileId, uint32_t bytes, const void* data,
                            TArray<uint8_t>* out);
// A downloaded model file (chunked types 2 and 5) into its expanded form in
// *out (empty: as it is); false when it cannot be expanded.
bool ModelBloatFile(uint32_t fileId, uint32_t bytes, const void* data, TArray<uint8_t>* out);

// Until the map and model expansions exist, stand-ins in
// engine/map/mapstandin.cpp and engine/model/modelstandin.cpp (which repeat
// these two records: the engine includes nothing of the game) count their
// calls and answer these scripted results (true at start; out left empty,
// but for a map when mapOutBytes is not 0: then a copy of mapOut).
struct MapStandInBloat {
    bool mapResult, terrainResult;
    unsigned mapCalls, terrainCalls;
    const uint8_t* mapOut;
    unsigned mapOutBytes;
};
extern MapStandInBloat g_mapStandInBloat;
struct ModelStandInBloat {
    bool result;
    unsigned calls;
};
extern ModelStandInBloat g_modelStandInBloat;
