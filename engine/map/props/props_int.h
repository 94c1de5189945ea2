// Inside the props: the prop record, the prop set and the collision builder
// that the chunk expansion runs (props.h).
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/map/map.h"
#include "engine/map/props/props.h"
#include "engine/services/partition.h"

// One model file's shared data.
struct PropModelData {
    std::wstring fileName;
    float radius = 0, height = 0, base = 0;
    uint32_t flags = 0;  // 1 the three values are fetched, 2 the file never fades
};

struct PropIdRecord {
    uint32_t id;
    uint32_t propIndex;
};

struct Prop;

// A prop's record in the spatial partition (the partition's item offset is 0).
struct PropNode {
    PartitionItem item;
    Prop* prop;
};

struct Prop {
    uint16_t colorIndex = 0;
    uint16_t callbackIndex = 0;
    int32_t mainStamp = -1, secondStamp = -1;
    uint32_t index = 0;
    MathVec3 position = {}, forward = {}, up = {};
    float scale = 1;
    float radius = 0;  // placement radius, 0 the model's
    PropModelData* modelData = nullptr;
    HModel model = nullptr;
    uint32_t lastFrame = 0, drawPass = 0, grIndex = 0, grCount = 0;
    uint32_t sequence = 0, sequenceFlags = 0;
    uint32_t flags = 0;
    float opacity = 1.0f;
    float fadeHold = 1.5f;
    uint32_t footprintCount = 0, footprintStart = 0;
    int32_t idRecord = -1;  // index into the id records, -1 none
    std::unique_ptr<wchar_t[]> textureName;
    std::unique_ptr<PropNode> node;  // once the prop is placed
};

struct PropColor {
    uint32_t key;
    float params[5];
};

struct PropCallback {
    PropsTextureCallback callback;
    void* user;
};

struct Props {
    std::vector<std::unique_ptr<Prop>> propArray;  // a slot may be null
    std::vector<PropIdRecord> ids;
    std::unordered_map<uint32_t, uint32_t> idHash;  // id -> its first record
    std::unordered_multimap<uint32_t, std::unique_ptr<PropModelData>> models;  // by StrHashI
    std::vector<PropColor> colors;        // entry 0 reserved
    std::vector<PropCallback> callbacks;  // entry 0 reserved
    TArray<MathVec2> m_vertexArray;       // footprint vertices
    float viewDistance = 0;
    bool fadeDisabled = false;
    uint32_t visMode = 6;
    uint32_t drawCounter = 1;
    TArray<PathInputPoint> collisionPoints;
    TArray<uint16_t> groupOwners;
    TArray<MathVec2> portalPoints;

    // Per-frame selection and drawing (propsdraw.cpp).
    IPartition partition;
    bool placed = false;             // the props are in the partition or the always list
    uint32_t cellRadius = 0;         // of the last query
    int32_t queryStamp = 0;
    std::vector<Prop*> alwaysList;   // flag PROP_FLAG_ALWAYS
    std::vector<Prop*> mainList, secondList;
    TArray<HGrModel> grModels;       // of the last main pass (references)
    HGrTexture reflectionTarget = nullptr;
    MathVec3 eye = {}, eyeVector = {}, eyeUnit = {};
    float eyeLength = 0;
};

// The grid cells around the eye that either visibility grid marks visible,
// with tag bit 0 (grid 0) and bit 1 (grid 1).
using PropsQueryCell = MapVisCell;
// grid0 and grid1 are level-3 rows of (400 >> 3) bits, rounded up to whole
// words: the props' partition of 16-tile cells. Asserts "this->IsCreated()".
void PropsQueryRect(IPartition* partition, const MathVec3& eye, uint32_t cellRadius, const uint32_t* grid0,
                    const uint32_t* grid1, std::vector<PropsQueryCell>* out);
// The same for a partition of 2^(level + 1)-tile cells with the grids of that
// visibility level (0 to 3).
void PropsQueryRectAtLevel(IPartition* partition, const MathVec3& eye, uint32_t cellRadius, uint32_t level,
                           const uint32_t* grid0, const uint32_t* grid1, std::vector<PropsQueryCell>* out);
// Places every prop over the world rectangle (the partition is made anew).
void PropsPlaceAll(Props* props, const MathRect& world);
// One fading step of a prop (opacity *o, hold *h) over t seconds; true when
// the opacity changed.
bool PropsFadeStep(float* opacity, float* hold, bool blocking, float t);
// Whether the prop hides the camera's target (the camera of the last update).
bool PropsBlocksView(const Props* props, const Prop* prop);
void PropsUpdateOpacity(Props* props, float elapsed, Prop* prop);
// The query radius in cells at a view distance and a far distance.
uint32_t PropsCellRadius(float viewDistance, float farDistance);

// The model data record of a file name, made on first use.
PropModelData* PropsFindModelData(Props* props, const wchar_t* fileName);
// Applies the colour, the texture callback or the display mode to a prop's
// model (it has one).
void PropsApplyColor(Props* props, Prop* prop);
void PropsApplyCallback(Props* props, Prop* prop);
void PropsApplyVisMode(Props* props, Prop* prop, uint32_t previousMode);

// The character offsets of the names of a file-name list (null: none).
void PropsNameList(const wchar_t* deps, std::vector<const wchar_t*>* names);

// The 48-byte expanded prop record's offsets.
enum : unsigned {
    PROP_REC_NAME = 0,
    PROP_REC_POSITION = 2,
    PROP_REC_UP = 14,
    PROP_REC_FORWARD = 26,
    PROP_REC_SCALE = 38,
    PROP_REC_RADIUS = 42,
    PROP_REC_FLAGS = 46,
    PROP_REC_FOOTPRINT = 47,
    PROP_REC_BYTES = 48,
};

// Where the builder gets a model file's collision points and bounding
// shapes (appended): false when the file is missing. Null restores the
// models' (the archive's check, then ModelOpenCollision and
// ModelReadCollision); tests and the fuzz target set their own.
using PropsCollisionSource = bool (*)(const wchar_t* fileName, TArray<ModelCollisionPoint>* points,
                                      TArray<ModelCollisionShape>* shapes);
void PropsSetCollisionSource(PropsCollisionSource source);

// The collision builder run over `count` expanded records (recordBytes
// bytes at records, each followed by its footprint). The radius of every
// record is filled in; portalPoints gets (x, y, z) of both ends of every
// ground portal segment. False for a record or footprint past the range, a
// name index beyond the list, or a model file the archive lacks.
bool PropsBuildCollision(uint32_t count, unsigned recordBytes, uint8_t* records,
                         const std::vector<const wchar_t*>& names, MapProgress* progress,
                         TArray<PathInputPoint>* collisionPoints, TArray<uint16_t>* owners,
                         TArray<MathVec3>* portalPoints);
