// The two effect tables of the model system, loaded from effects files
// (engine/model/amet/ametread.h): table 0 from the archive at start-up, table
// 1 from a disk path when one is given. A geometry with flag 0x40 uses table
// 1, any other table 0. Game thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/gr/gr.h"
#include "engine/model/amet/ametread.h"

constexpr uint32_t MODEL_EFFECT_TABLES = 2;
constexpr uint32_t MODEL_ART_ROOT_CHARS = 260;

struct ModelEffectTable {
    std::vector<uint8_t> bytes;           // the file as read
    const uint8_t* effectData = nullptr;  // its header once accepted, else null
    std::vector<HGrTexture> textures;     // one per effect texture
    std::vector<HGrTexture> colors;       // one per colour
};

// Table 0 or 1 ("index < MODEL_EFFECT_TABLES").
ModelEffectTable* ModelEffectsGetTable(uint32_t index);

// Reads the file of the path (a disk path or an archive id path) into the
// table's bytes and checks it whole; *header is the accepted header or null.
// Asserts "filename", "dataBuffer", "data".
bool ModelEffectsRead(const wchar_t* path, ModelEffectTable* table, const uint8_t** header);
// Reads and accepts one table, then makes its effect and colour textures.
// A refused file leaves the table empty after the log line
// "ModelEffectsInitialize() failed on file '<file>'".
bool ModelEffectsInitialize(ModelEffectTable* table, const wchar_t* path);
// Closes the table's textures and empties it.
void ModelEffectTableClear(ModelEffectTable* table);
void ModelEffectsClearAll();

// The art root folder with its trailing separator: the environment
// variable "ArtRoot" as read by the last load, "C:\art\" when unset.
const wchar_t* ModelEffectsGetArtRoot();
// Reads "ArtRoot" again (each load does).
void ModelEffectsReadArtRoot();
// The file an effect texture loads from: name mode, the art root joined with
// its path; id mode, the id path. False when it does not fit in chars.
bool ModelEffectsGetTexturePath(const CModelEffects& fx, uint32_t index, wchar_t* out, size_t chars);
