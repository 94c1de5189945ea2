// The working records of one combine, shared by the geometry, material and
// skeleton halves of it (engine/model/mdlcombine*.cpp).
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/model/mdlcombine.h"

namespace mdlcombine {

enum : uint32_t { LAYERED_MTL = 0, BINARY_MTL = 1 };
constexpr uint32_t MAX_TRANSFORM_IDS = 4;
constexpr uint32_t MAX_COMBO_TEXTURES = 16;
constexpr uint32_t NUM_BLIT_SLOTS = 6;

// One combined vertex group: the bones (source numbers, ascending) its
// vertices are skinned to.
struct GroupData {
    uint32_t flags = 0;  // bit 0: geoset vertices use it; bit 1: a cloth does
    int32_t number = -1;
    uint32_t transformCount = 0;
    uint32_t transforms[MAX_TRANSFORM_IDS] = {};
    std::vector<uint32_t> copies;  // CopyVertex records to write into it, in order
};

// A run of source vertices of one geoset and one group.
struct CopyVertex {
    const uint8_t* src = nullptr;
    uint32_t srcIndex = 0;
    uint32_t vertexCount = 0;
    uint32_t geoset = 0;     // position within its ComboSet
    int32_t seamVert = -1;   // the SeamVertex when this is a seam vertex's copy
};

// The copies of one seam vertex inside one ComboSet written as one vertex.
struct SeamCopyCmd {
    uint32_t rep = 0;             // CopyVertex
    std::vector<uint32_t> verts;  // CopyVertex records welded to it
    uint32_t group = 0;           // GroupData of the ComboSet
    uint32_t combo = 0;
};

struct SeamGroup {
    uint32_t combo, group;
};

// One seam position shared by several parts.
struct SeamVertex {
    uint32_t keyA = 0, keyB = 0;
    float position[3] = {}, normal[3] = {};
    std::vector<uint32_t> cmds;
    std::vector<SeamGroup> groups;
};

// One combined material use and the objects in it.
struct ComboSet {
    // The material, as the first part that brought it holds it.
    uint32_t mtlType = LAYERED_MTL;
    const ModelGeometry* part = nullptr;
    uint32_t srcMtl = 0;       // layered or binary index within the part
    uint32_t first = 0;        // first shader (layered) or texture entry (binary)
    uint32_t firstConst = 0, firstAnim = 0;
    uint32_t texCount = 0;
    uint32_t texPath[MAX_COMBO_TEXTURES] = {};  // combined path indexes
    uint32_t rawPath[MAX_COMBO_TEXTURES] = {};  // the part's path words
    uint32_t texTransformHash[MAX_COMBO_TEXTURES] = {};
    uint32_t amatPath = 0;
    uint32_t track = 0;        // 1-based, 0 none
    uint32_t hash = 0;
    int32_t number = -1;       // combined material number

    uint32_t fvf = 0, stride = 0, texPairs = 0;
    std::vector<const ModelGeoset*> geosets;
    std::vector<const uint8_t*> cloths;       // bloated cloth records, in the part
    std::vector<const uint32_t*> clouds;      // 22 words each, in the part
    std::vector<uint8_t> emitters;            // 80-byte copies
    std::vector<uint32_t> emitterCloud;       // cloud position within clouds
    std::vector<uint8_t> colorKeyValues;      // 16 bytes per key
    std::vector<uint32_t> colorKeyWords, colorKeyCodes;
    uint32_t vertexSum = 0;
    uint32_t indexCounts[3] = {};

    std::vector<GroupData> groups;
    std::unordered_multimap<uint32_t, uint32_t> groupHash;
    std::vector<std::vector<uint32_t>> groupMaps;   // per geoset: source group -> GroupData
    std::vector<std::vector<uint32_t>> vertexMaps;  // per geoset: source vertex -> combined
    std::vector<uint8_t> verts;
    std::vector<uint16_t> tris[3];
};

// A path list without duplicates (case-insensitive), in insertion order.
struct PathTable {
    std::vector<std::wstring> paths;
    std::unordered_map<std::wstring, uint32_t> index;  // upper-case key
    uint32_t Find(const std::wstring& path) const;  // UINT32_MAX when missing
    uint32_t Add(const std::wstring& path);
};

struct Table {
    // Materials.
    std::vector<std::unique_ptr<ComboSet>> combos;
    std::unordered_multimap<uint32_t, uint32_t> comboHash;
    PathTable texPaths, amatPaths;
    bool slotMarked[NUM_BLIT_SLOTS] = {};
    uint32_t slotsMarked = 0;
    int32_t slotPath[NUM_BLIT_SLOTS] = {-1, -1, -1, -1, -1, -1};
    uint32_t layeredMtlCount = 0, shaderCount = 0;
    uint32_t binaryMtlCount = 0, binaryTextureCount = 0, binaryMtlConstCount = 0, binaryMtlUVAnimCount = 0;

    // Vertices and seams.
    std::vector<CopyVertex> copies;
    std::vector<SeamVertex> seams;
    std::unordered_multimap<uint32_t, uint32_t> seamHash;  // key A + key B
    std::vector<SeamCopyCmd> cmds;

    // Bones.
    std::vector<MdlCombineBone> remap;
    std::vector<uint32_t> emitterActPtMap;
    uint32_t transformCount = 0;
};

// Materials (mdlcombmtl.cpp).
// Why the part's materials cannot be combined, or null when they can.
const char* CheckPartMaterials(const ModelGeometry* part);
// The ComboSet of a material use of the part, or null when the use is left
// out (geometry flag 0x10 and a needed blit slot empty). candidate null:
// the use is added. Otherwise nothing in the table changes, and a use that
// has no ComboSet yet gives null and its would-be ComboSet in *candidate.
ComboSet* ComboSetFind(Table* tbl, const ModelGeometry* part, uint32_t mtlIndex, uint32_t geomFlags, uint32_t track,
                       const HGrTexture* blitTextures, std::unique_ptr<ComboSet>* candidate);
bool IsSameMaterial(const ComboSet& a, const ComboSet& b);
void NumberMaterials(Table* tbl);
void BuildPathTables(Table* tbl, ModelGeometry* geom);
void BuildLayeredMtls(Table* tbl, ModelGeometry* geom);
void BuildBinaryMtls(Table* tbl, ModelGeometry* geom);

// Skeleton (mdlcombskel.cpp).
void MergeActionPoints(Table* tbl, ModelGeometry* geom, ModelSkeleton* skel);
void RemapSkeleton(Table* tbl, ModelGeometry* geom, ModelSkeleton* skel);
void FilterTexAnims(const ModelGeometry* geom, ModelSkeleton* skel);

}  // namespace mdlcombine
