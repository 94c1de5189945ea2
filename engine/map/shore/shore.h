// The map's shores: foam strips along the water's edge. The Shore chunk holds
// chains (polylines with a texture, a height, an edge opacity and a wave
// rate); at run time only the 3072-unit cells of a window of up to 10 x 10
// around the camera hold strip models, built as cells enter the window and
// freed as they leave it. Every frame the waves scroll and fade. Game thread.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "base/rtl/math.h"
#include "engine/gr/gr.h"
#include "engine/map/mapparams.h"

struct Shore;
struct EnvLight;

constexpr float SHORE_CELL_SIZE = 3072.0f;

Shore* ShoreCreate(const MapParams* params);
// The shore of a bloated chunk (deps: the chunk's double-null-terminated
// file-name list, null: none). Null when the chunk is corrupt (short data,
// wrong magic or version, an edge alpha outside 0..1). A chain without two
// points or with a texture index beyond the list is left out with a log line.
Shore* ShoreImport(const MapParams* params, unsigned bytes, const void* data, const wchar_t* deps);
void ShoreDestroy(Shore* shore);
// Moves the cell window to the camera, then animates the waves (waterZ: the
// water level; a level above 0 leaves the strips at their own depths).
void ShoreUpdate(Shore* shore, float elapsed, float waterZ, const MathVec3& eye);
void ShoreSetLight(Shore* shore, const EnvLight* light, const MathVec3& sunDirection);
// Appends the models of the cells whose chunk is visible.
void ShoreRender(Shore* shore, TArray<HGrModel>* models);

// The size of a texture file from its image header; false when unreadable.
using ShoreTextureSizeReader = bool (*)(const wchar_t* file, uint32_t* width, uint32_t* height);
// Null: no reader (every chain takes 128 x 128 with a log line).
void ShoreSetTextureSizeReader(ShoreTextureSizeReader reader);

// The strips' wave material over a texture: the texture times the vertex
// colour times the submodel colour, blended by its alpha (sort order 6, no
// depth writes). A shore validates it once and falls back to the plain
// one-layer material (which takes no submodel colour) when the device refuses.
HGrMaterial ShoreCreateWaveMaterial(HGrTexture texture);

// --- Strips (shorestrip.cpp).
struct ShoreVertex {
    float x, y, z;
    uint32_t color;
    float u, v;
};
static_assert(sizeof(ShoreVertex) == 24, "strip vertex layout");

struct ShoreStripInput {
    float x0, y0, x1, y1;  // the cell
    uint32_t pointCount;   // at least 2
    const float* points;   // x, y pairs
    float height;
    bool loop;
    uint32_t textureWidth, textureHeight;
    float edgeAlpha;
};

// The strip's vertices and indices in the cell; false (nothing appended)
// when no segment starts in the cell.
bool ShoreBuildStripGeometry(const ShoreStripInput& in, TArray<ShoreVertex>* vertices, TArray<uint16_t>* indices);

// One copy's wave at phase c (0..1): texture v offset and opacity (0..1).
void ShoreWavePhase(float c, float* offsetV, float* alpha);
// The phases of copies A and B of a strip with reciprocal rate r at `time`.
void ShoreWavePhases(double time, float r, float* phaseA, float* phaseB);

// --- For tests: the window and its cells.
struct ShoreWindow {
    int32_t x0, y0, x1, y1;
};
ShoreWindow ShoreGetWindow(const Shore* shore);
uint32_t ShoreGetChainCount(const Shore* shore);
// A loaded chain (index below the count): its values, texture name and
// points (x, y pairs, valid while the shore lives).
struct ShoreChainInfo {
    bool loop;
    float height, edgeAlpha, rate;
    float minX, minY, maxX, maxY;
    const wchar_t* texture;
    uint32_t pointCount;
    const float* points;
};
ShoreChainInfo ShoreGetChain(const Shore* shore, uint32_t index);
// Strips of cell (cx, cy) (0 when outside the window or empty), and its two
// models (null when none).
uint32_t ShoreGetCellStrips(const Shore* shore, int32_t cx, int32_t cy, HGrModel* modelA, HGrModel* modelB);
// How many cells were built and freed since creation.
void ShoreGetCellCounts(const Shore* shore, uint32_t* built, uint32_t* freed);
