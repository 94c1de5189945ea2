// Model files: the shared, read-only objects parsed from a model file's
// bloated form (chunk 4000 the geometry, chunk 4001 the skeleton, and the
// file lists 4005, 4006, 4008, 4013 and 4014), their cache by kind and name,
// their reference counts and the short-lived list of unused objects.
//
// Model files come from outside (the archive, downloads): the parsers check
// every size, count and index against the chunk and return a load error
// code (MODEL_LOAD_*); a file that cannot be read leaves empty objects, never
// a failure of the caller. Game thread only; nothing here locks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/rtl/file.h"
#include "base/services/riff.h"
#include "engine/gr/gr.h"

// Load error codes: 0 success; the others name the section that failed.
enum : uint32_t {
    MODEL_LOAD_OK = 0,
    MODEL_LOAD_LINEAGE = 2,       // a lineage skeleton is invalid (logged for the child)
    MODEL_LOAD_HEADER = 3,
    MODEL_LOAD_TRAILING = 4,      // geometry bytes after the last block; invalid lineage
    MODEL_LOAD_VERSION = 6,       // chunk shorter than 4 bytes or version not 38
    MODEL_LOAD_SEQUENCES = 8,
    MODEL_LOAD_ACTION_POINTS = 9,
    MODEL_LOAD_MATERIALS = 11,
    MODEL_LOAD_TRACKS = 12,
    MODEL_LOAD_VECTOR_TRACKS = 13,
    MODEL_LOAD_GEOSETS = 14,
    MODEL_LOAD_CLOUDS = 15,       // geometry clouds; skeleton flag-0x400 records
    MODEL_LOAD_CLOTHS = 16,
    MODEL_LOAD_VIS_TRACKS = 17,
    MODEL_LOAD_COLOR_TRACKS = 18,
    MODEL_LOAD_CYLINDERS = 19,
    MODEL_LOAD_LIGHTS = 20,
    MODEL_LOAD_TIME_MARKS = 23,
    MODEL_LOAD_SOUNDS = 25,
    MODEL_LOAD_LIGHTNINGS = 27,
    MODEL_LOAD_RECORDS_100 = 28,
    MODEL_LOAD_STREAKS = 29,
    MODEL_LOAD_FLOAT_TRACKS = 30,
    MODEL_LOAD_BYTE_TRACKS = 31,
    MODEL_LOAD_VEC4_TRACKS = 32,
    MODEL_LOAD_DEFORMERS = 33,
    MODEL_LOAD_SPAWNS = 34,
};

constexpr uint32_t MODEL_FILE_VERSION = 38;
constexpr uint32_t MODEL_CHUNK_GEOMETRY = 4000;
constexpr uint32_t MODEL_CHUNK_SKELETON = 4001;
constexpr uint32_t MODEL_CHUNK_TEXTURES = 4005;
constexpr uint32_t MODEL_CHUNK_SOUNDS = 4006;
constexpr uint32_t MODEL_CHUNK_LINEAGE = 4008;
constexpr uint32_t MODEL_CHUNK_AMATS = 4013;
constexpr uint32_t MODEL_CHUNK_SPAWNS = 4014;
constexpr uint32_t MODEL_MAX_GEOSETS = 254;
constexpr uint32_t MODEL_UNUSED_EXPIRY_MS = 125;

// Geometry flags (m_flags of a ModelGeometry).
enum : uint32_t {
    MODEL_GEOMETRY_FLAG_NO_BONE = 0x01,  // lightnings, or a cloud or streak on bone -1
    MODEL_GEOMETRY_FLAG_EFFECTS = 0x02,  // clouds, cloths or lightnings
    MODEL_GEOMETRY_FLAG_RESERVE_TEX_IDENTITY_TRANSFORM = 0x04,
    MODEL_GEOMETRY_FLAG_RESERVE_TEX_PROJECTION_TRANSFORM = 0x08,
    MODEL_GEOMETRY_FLAG_COMBINED = 0x10,
    MODEL_GEOMETRY_FLAG_CLASS_1000 = 0x20,
    MODEL_GEOMETRY_FLAG_LOOSE = 0x40,    // read from a disk file, not the archive
};
// Skeleton flags (m_flags of a ModelSkeleton).
enum : uint32_t {
    MODEL_SKELETON_FLAG_IMPOSTORS = 0x1,
    MODEL_SKELETON_FLAG_ANIMATED = 0x2,
    MODEL_SKELETON_FLAG_COMPOSITED = 0x4,
};

enum : uint32_t {
    MODEL_FILE_SKELETON = 0,
    MODEL_FILE_GEOMETRY = 1,
};

// The common part of a geometry and a skeleton.
struct ModelFile {
    // Out of line: GCC 12 inlines the name's copy into a caller passing L""
    // and then warns of a copy out of bounds that never happens.
    explicit ModelFile(uint32_t kind, const wchar_t* name);
    virtual ~ModelFile() = default;
    ModelFile(const ModelFile&) = delete;
    ModelFile& operator=(const ModelFile&) = delete;

    uint32_t m_kind;           // MODEL_FILE_*; with the name the key of the cache
    std::wstring m_name;
    uint32_t m_instanceCount = 0;  // holders: instances, derived skeletons, combining code
    uint32_t m_expiry = 0;     // ms (the model clock) after which an unused object goes
    ModelFile* m_unusedPrev = nullptr;  // links of the unused list
    ModelFile* m_unusedNext = nullptr;
    bool m_unused = false;     // on the unused list
    bool m_cached = false;     // in the cache
    uint32_t m_flags = 0;      // MODEL_GEOMETRY_FLAG_* or MODEL_SKELETON_FLAG_*
};

// A file reference list (chunks 4005, 4006, 4008, 4013, 4014).
using ModelFileList = std::vector<std::wstring>;

// Key arrays of a light animation: times in model time units.
struct ModelLightAnim {
    uint32_t lightId;  // 1-based light index
    uint32_t word;
    std::vector<int32_t> colorTimes;
    std::vector<uint8_t> colors;  // 3 bytes per key
    std::vector<int32_t> intensityTimes;
    std::vector<float> intensities;
    std::vector<int32_t> nearTimes;
    std::vector<float> nears;
    std::vector<int32_t> farTimes;
    std::vector<float> fars;
};

// A layered material as the loader converts it.
struct ModelMaterial {
    uint32_t renderFlags;
    uint32_t blendBits;
    uint32_t texCount;
    uint32_t kind;
    uint32_t hash;         // texture-animation (colour track) hash
    uint32_t binding;      // 0 until the first build
    uint32_t pixelShader;
    uint32_t loaderFlags;  // 0x8: the material of a cloud
};

// The textures of the layered materials as parallel arrays.
struct ModelTextureTable {
    std::vector<uint8_t> slot;     // 0..5 blit slot, 6 none; bit 0x20: companion follows
    std::vector<uint32_t> texFlags;  // converted to graphics texture flags
    std::vector<int8_t> texSource;   // coordinate set, or -1..-3 for a generated source
    std::vector<uint32_t> texTransformHash;
    std::vector<uint32_t> transformIndex;  // 0 until the first build
    std::vector<uint8_t> texOp;      // converted to the graphics operation
    std::vector<uint8_t> texPathIndex;  // bits 0-6 index list 4005, bit 7 cube texture
};

#pragma pack(push, 1)
struct ModelBinaryMaterialRecord {
    uint8_t flags;
    uint8_t amatIndex;  // into list 4013
    uint32_t hash;
    uint8_t texCount;
    uint8_t constCount;
    uint8_t animCount;
};
#pragma pack(pop)
static_assert(sizeof(ModelBinaryMaterialRecord) == 9);

struct ModelBinaryMaterials {
    std::vector<ModelBinaryMaterialRecord> mtls;
    std::vector<uint32_t> materialFlags;  // loader flags (0x8: used by a cloud)
    std::vector<uint16_t> texFlags;
    std::vector<uint8_t> texPathIndex;
    std::vector<uint8_t> slot;            // empty when the material mode is 0
    std::vector<uint32_t> constWords0, constWords1;
    std::vector<std::string> constNames;
    std::vector<uint32_t> animHashes, animFlags;
    // Made by the first build: per material the 1-based colour track of its
    // hash; per constant (its first word the flags, its second the hash)
    // the 1-based entry of its track table; per texture animation its
    // texture transform slot.
    std::vector<uint32_t> bindings, constTracks, animTransforms;
};

// A geoset record of chunk 4000.
struct ModelGeoset {
    uint16_t material;
    uint16_t flags;
    uint32_t indexCount, lod1Count, lod2Count;
    uint32_t vertexCount;
    uint32_t mdlFvf;   // the stored model vertex format
    uint32_t grFvf;    // its graphics vertex format
    uint32_t stride;
    std::vector<uint16_t> indices;  // the full list, then the kept lists
    std::vector<uint8_t> vertices;
    std::vector<uint32_t> groups;         // matrices per group
    std::vector<uint32_t> matrixIndices;
    std::vector<uint8_t> extras;          // 12-byte records
    // The index list of a detail level (0 full, 1 medium, 2 low).
    const uint16_t* Lod(uint32_t level, uint32_t* count) const;
};

// What a geometry holds beyond the common part.
struct ModelGeometryData {
    // Header words kept as stored.
    uint32_t m_word4 = 0, m_blockFlags = 0, m_modelSignature = 0, m_visualSignature = 0;
    uint32_t m_word20 = 0, m_materialMode = 0, m_classFlags = 0;
    float m_lodFactor[2] = {};
    uint32_t m_transformCount = 0;
    std::vector<uint8_t> m_lights;  // 28-byte records
    uint32_t m_lightCount = 0;
    std::vector<ModelLightAnim> m_lightAnims;
    std::vector<ModelMaterial> m_layeredMtls;
    ModelTextureTable m_textures;
    ModelBinaryMaterials m_binaryMtls;
    std::vector<uint8_t> m_cloths;  // the expanded cloth data
    uint32_t m_clothCount = 0;
    std::vector<uint8_t> m_lightningSystems, m_lightningSources, m_lightningTargets;
    uint32_t m_lightningSystemCount = 0;
    std::vector<ModelGeoset> m_geosets;
    std::vector<HGrGeoset> m_collision;
    uint32_t m_records400Count = 0;  // flag-0x400 records: skipped by size
    std::vector<uint8_t> m_streakSystems, m_streaks;  // 16- and 84-byte records
    uint32_t m_streakSystemCount = 0, m_streakCount = 0;
    std::vector<uint8_t> m_records100;  // {u32 n, n x 8 bytes} each, as stored
    uint32_t m_records100Count = 0;
    std::vector<uint32_t> m_sClouds;  // 22 words per cloud
    std::vector<uint8_t> m_emitters;  // 80-byte records, sorted by their byte 16
    std::vector<uint8_t> m_emitterCloud, m_emitterInCloud;
    std::vector<uint8_t> m_colorKeyValues;  // 16 bytes per key
    std::vector<uint32_t> m_colorKeyWords, m_colorKeyCodes;
    uint32_t m_cloudCount = 0, m_emitterCount = 0;
    ModelFileList m_texFiles;   // 4005
    ModelFileList m_amatFiles;  // 4013
    // Visibility tracks of the objects (combined geometry): per track the
    // (type, index) pairs it shows and hides; types 0 geoset, 2 cloud,
    // 3 action point, 4 cloth.
    std::vector<std::vector<uint32_t>> m_visObjects;
    // Made by the first instance's build: three graphics geosets per
    // geoset record (full, medium, low detail), and the texture bindings.
    std::vector<HGrGeoset> m_grGeosets;
    bool m_built = false;
};

struct ModelGeometry;
// Called with each geometry that is cleared (the material cache's data).
void ModelGeometrySetClearHook(void (*hook)(ModelGeometry* geom));

struct ModelGeometry : ModelFile, ModelGeometryData {
    explicit ModelGeometry(const wchar_t* name) : ModelFile(MODEL_FILE_GEOMETRY, name) {}
    ~ModelGeometry() override;
    // Closes the handles and empties every table; the flags go too.
    void Clear();
    // Geosets, clouds, cloths, lightnings and streaks together.
    uint32_t ComponentCount() const;
};

struct ModelSkeleton;

struct ModelCylinder {
    float radius, top, bottom;
};

struct ModelKeyTrack {
    std::vector<int32_t> posTimes;
    std::vector<float> positions;  // 3 per key
    std::vector<int32_t> rotTimes;
    std::vector<float> rotations;  // 4 per key
    std::vector<int32_t> scaleTimes;
    std::vector<float> scales;     // 3 per key
};

struct ModelSequence {
    uint32_t skelIndex;  // 0 own tracks, i >= 1 lineage entry i - 1
    uint32_t id;
    int32_t start, end;
    uint32_t firstMark, stopMark;
    int32_t loopStart;
    float extra;
};
static_assert(sizeof(ModelSequence) == 32);

// A hash-keyed track: n keys of `valueBytes` bytes each.
struct ModelHashTrack {
    uint32_t hash;
    std::vector<int32_t> times;   // empty for the flag-0x400 records
    std::vector<uint8_t> values;
};

// What a skeleton holds beyond the common part.
struct ModelSkeletonData {
    uint32_t m_word4 = 0, m_fileFlags = 0, m_modelSignature = 0, m_visualSignature = 0;
    uint32_t m_classFlags = 0, m_linkKey = 0;
    float m_impostorDistance = 0, m_scale = 0;
    int32_t m_finalPop = 0;
    ModelCylinder m_cylinders[3] = {{36, 72, 0}, {36, 72, 0}, {36, 72, 0}};
    std::vector<uint8_t> m_actionPoints;  // 24-byte records, first word the key
    uint32_t m_actionPointCount = 0;
    std::vector<float> m_pivots;      // 3 per bone
    std::vector<uint32_t> m_boneFlags;
    std::vector<ModelKeyTrack> m_tracks;
    std::vector<ModelHashTrack> m_visTracks;  // hash = gate; values = offParity (4 bytes)
    std::vector<float> m_timeMarks;       // seconds
    std::vector<uint8_t> m_timeMarkTags;
    std::vector<ModelSequence> m_sequences;
    uint32_t m_seqCount = 0;
    std::vector<uint32_t> m_deformers;    // {u32, seqId, subIndex, n, n bones} each
    uint32_t m_deformerCount = 0;
    std::vector<uint32_t> m_soundEventSeq;
    std::vector<uint8_t> m_soundEvents;   // 18-byte records
    std::vector<uint32_t> m_seqFiles;     // {index, word, key} each
    std::vector<uint8_t> m_vectorHeaders; // 20-byte records
    std::vector<ModelKeyTrack> m_vectorTracks;  // positions and scales only
    uint32_t m_vectorTrackWord = 0;
    std::vector<ModelHashTrack> m_colorTracks, m_scaleRamps, m_floatTracks, m_byteTracks,
        m_vec4Tracks;
    std::vector<int32_t> m_spawnTimes;
    std::vector<uint32_t> m_spawnRecords;  // {disabled, file index} each
    ModelFileList m_soundFiles;    // 4006
    ModelFileList m_lineageNames;  // 4008
    ModelFileList m_spawnFiles;    // 4014
    std::vector<ModelSkeleton*> m_lineage;  // each holds a reference, or null
    ModelSkeleton* m_parent = nullptr;
};

struct ModelSkeleton : ModelFile, ModelSkeletonData {
    explicit ModelSkeleton(const wchar_t* name) : ModelFile(MODEL_FILE_SKELETON, name) {}
    ~ModelSkeleton() override;
    // Empties every table (cylinders back to radius 36, top 72, bottom 0),
    // the flags too, and releases the lineage and the parent.
    void Clear();
    bool IsValid() const { return m_seqCount != 0; }
};

// Parse chunk 4000 / 4001 into an empty object. The lists (4005, 4013 for
// the geometry, 4006, 4008, 4014 for the skeleton) must have been read
// first: indices into them are checked. The result is a MODEL_LOAD_* code;
// on failure the object holds partial data and the caller clears it.
uint32_t ModelGeometryParse(ModelGeometry* geom, const uint8_t* begin, const uint8_t* end);
uint32_t ModelSkeletonParse(ModelSkeleton* skel, const uint8_t* begin, const uint8_t* end);
// A file reference list of a chunk: empty when the count does not fit.
void ModelReadFileList(const void* data, unsigned bytes, ModelFileList* list);

// Fills the requested objects of a file (either may be null) from the cache
// or, when missing, from the file (see the loading rules in mdlload.cpp).
// The objects come back without a reference: the caller takes one with
// ModelFileAddRef. *file (when given) gets the open file or null.
void ModelFileLoad(const wchar_t* name, ModelGeometry** geom, ModelSkeleton** skel, HFile* file);
// Opens the bloated model of a name, expanding the stored stream when the
// bloated one is missing. flags: MODEL_OPEN_READ the plain open;
// MODEL_OPEN_IF_PRESENT opens only what is there, with no message.
enum : uint32_t { MODEL_OPEN_READ = 1, MODEL_OPEN_IF_PRESENT = 2 };
HFile ModelFileOpen(const wchar_t* name, uint32_t flags);
// The geometries of several files at once (model clusters): every file is
// opened first, so that their reads run together; then each file that
// opened has its geometry loaded alone, with an instance reference taken
// for the caller. A geometry with nothing to draw (no geosets, clouds,
// cloths, lightnings or streaks) is dropped again, deleted at once when
// nothing else holds it. slots[i] gets the geometry of names[i] or null;
// the caller releases each with ModelFileRelease.
void ModelLoadGeometryList(uint32_t count, const wchar_t* const* names, ModelGeometry** slots);
// The skeleton side of an open container (lists, chunk 4001, lineage).
uint32_t ModelSkeletonLoad(ModelSkeleton* skel, const wchar_t* name, HRiff riff);
bool ModelFileIsCached(const wchar_t* name);

void ModelFileAddRef(ModelFile* file);
// Drops one reference; at zero the object is deleted (immediate) or parked
// on the unused list for MODEL_UNUSED_EXPIRY_MS.
void ModelFileRelease(ModelFile* file, bool immediate);
// Deletes the expired objects at the head of the unused list.
void ModelFileFlushUnused();
// Deletes every object on the unused list.
void ModelFileFlushAll();

// The model expansion (engine/model/mdlbloat.h): stream 0 of an archive
// model into its bloated streams 2 and 11.
bool ModelDecompress(uint32_t fileId, uint32_t bytes, const void* data, void* state);
