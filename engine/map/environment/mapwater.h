// The water surface: one large disc at the water plane with animated height,
// scrolling pattern and noise textures, a planar reflection and, on capable
// devices, fresnel, perturbation and specular effects. The map's Water chunk
// chooses the reflection quality and names the 32 noise layers; the rest
// comes from the environment every frame (env.h, envdata.h). Game thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/map/environment/env.h"

enum : uint32_t {
    MAP_WATER_TECHNIQUES = 5,
    MAP_WATER_NO_TECHNIQUE = 5,
    MAP_WATER_LAYERS = 32,
    MAP_WATER_DISC_VERTICES = 385,
    MAP_WATER_DISC_INDICES = 2142,
};

// The Water chunk's content and its name list (zero-ended wide names ended
// by an empty one, may be null). Never null: a chunk without 32 usable names
// uses the built-in noise textures (one log line).
MapWater* MapWaterImport(unsigned bytes, const void* data, const wchar_t* names);
void MapWaterSetReflectQuality(MapWater* water, uint32_t quality);

// What the tests read of a water object.
struct MapWaterInfo {
    uint32_t technique;      // 0..4, 5 none chosen
    uint32_t reflectQuality; // 0 low, 1 high
    uint32_t capable[MAP_WATER_TECHNIQUES];
    uint32_t visible;
    uint32_t noiseNames;     // names kept (0 or 32)
    const wchar_t* noiseName[MAP_WATER_LAYERS];  // the kept names, null when none
    uint32_t targetWidth, targetHeight;
    uint32_t colorArgb;      // colour of the colour texture
    float extent;
    HGrModel model;
    HGrMaterial material;    // the disc's
};
void MapWaterGetInfo(const MapWater* water, MapWaterInfo* info);

// The wave phases and the scroll state, module-wide.
void MapWaterResetWaves();
void MapWaterGetPhases(float phases[3]);

// The technique the parameters ask for (1..4).
uint32_t MapWaterWantedTechnique(const float values[9]);
// The reflection target's size for a quality, render size and video memory.
void MapWaterReflectionSize(uint32_t quality, uint32_t width, uint32_t height, uint32_t videoMemory,
                            uint32_t size[2]);
// The generated textures: every level of the full chain, level 0 first.
std::vector<std::vector<uint8_t>> MapWaterFresnelLevels();     // A 8, 256 x 4
std::vector<std::vector<uint8_t>> MapWaterSpecularLevels();    // L 8, 256 x 256
std::vector<std::vector<uint8_t>> MapWaterPerturbationLevels();  // VU 88, 256 x 256
// The disc: x, y, z, nx, ny, nz per vertex, and its triangles.
void MapWaterDiscGeometry(float extent, std::vector<float>* vertices, std::vector<uint16_t>* indices);
// Colour 1's alpha as the colour texture and the absorption constant take it.
uint32_t MapWaterClampAlpha(uint32_t argb);
