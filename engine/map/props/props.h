// The map's props: model files placed at a position with an orientation and
// a scale. A prop may offer walkable surfaces of its own (each one a path
// map) and may carry an id by which the game addresses it.
//
// The Props chunk (kind 4) is stored stripped; PropsBloat expands it and
// computes, from the prop models' collision data, the path input of every
// prop; PropsImport builds the prop set from the expanded bytes. The
// per-frame selection and drawing of the props (PropsUpdate, PropsRender)
// are propsdraw.cpp's. Game thread; a prop set belongs to one thread.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "base/rtl/math.h"
#include "engine/gr/gr.h"
#include "engine/map/collision/collision.h"
#include "engine/model/model.h"

struct MapProgress;
struct Props;

// Prop flags (the byte stored with each prop).
enum : uint32_t {
    PROP_FLAG_NO_COLLISION = 0x01,  // no collision points are built for it
    PROP_FLAG_ALWAYS = 0x02,        // not in the partition: selected every frame
    PROP_FLAG_NO_ID_DISTANCE = 0x04,
    PROP_FLAG_MODEL_40 = 0x08,      // model creation flag 0x40
    PROP_FLAG_NO_DISTANCE = 0x10,   // distance never hides the model
    PROP_FLAG_CUBE_MAP = 0x20,
    PROP_FLAG_POST_TARGET = 0x40,
    PROP_FLAG_MARKED = 0x80,        // tested by display modes 1 and 2
};

constexpr uint32_t PROPS_MAGIC = 0x39583392;

// --- Creation ----------------------------------------------------------------

Props* PropsCreate();
// The prop set of a bloated chunk, or null (with the partly built set gone)
// when the chunk is corrupt. deps is the chunk's file-name list (NUL-ended
// strings ended by an empty one; null: no names). keepCollision: take the
// path input of tags 1 to 3 (the bytes PropsBloat has just made), else pass
// over it. No content (0 bytes) gives an empty set; asserts "data".
Props* PropsImport(unsigned bytes, const void* data, const wchar_t* deps, bool keepCollision);
// Asserts "props".
void PropsDestroy(Props* props);
// Appends the bloated content of a stripped chunk to target; false when the
// chunk is corrupt or a prop's model file is missing from the archive
// ("Prop FileExists: %08x" is logged). progress (or null) advances once per
// prop. No content (0 bytes) appends nothing and succeeds; asserts "data"
// and "buffer".
bool PropsBloat(unsigned bytes, const void* data, const wchar_t* deps, MapProgress* progress,
                TArray<uint8_t>* target);

// The module-wide detail factor (0 means 1), read by the next PropsCreate:
// the view distance is 21504 x detail, at most 36864.
void PropsSetDetail(uint32_t detail);
float PropsGetViewDistance(const Props* props);
void PropsSetFadeEnabled(Props* props, bool enabled);

// --- Per frame (propsdraw.cpp) ----------------------------------------------

void PropsUpdate(Props* props, const MathVec3& eye, const MathVec3& target, float viewDistance);
// Pass 0 main, 1 reflection; `extra` (or null) takes the models drawn apart.
void PropsRender(Props* props, uint32_t pass, float elapsed, uint32_t frame, TArray<HGrModel>* models,
                 TArray<HGrModel>* extra);

// --- Single props ------------------------------------------------------------

// Number of prop slots.
uint32_t PropsGetCount(const Props* props);
// The model file name once the prop's model exists, else null.
const wchar_t* PropsGetName(const Props* props, uint32_t index);
// A duplicate of the prop's model handle (the caller closes it), or null.
HModel PropsGetModel(const Props* props, uint32_t index);
// The height of the prop's surface `layer` (from 0) near point; false
// (height 0) without a model. Asserts "altitude".
bool PropsGetHeightAt(const Props* props, uint32_t index, uint32_t layer, const MathVec3& point, float range,
                      float* height);

// One placement per prop (56 bytes each): what the sight builder reads.
struct PropsPlacement {
    const wchar_t* fileName;
    MathVec3 position;
    MathVec3 forward;
    MathVec3 up;
    float scale;
    uint32_t id;     // 0xFFFFFFFF without one
    uint32_t flags;
    uint32_t index;
};
void PropsGetPlacements(const Props* props, TArray<PropsPlacement>* placements);

// The prop index of an id, or -1.
int32_t PropsFindById(const Props* props, uint32_t id);
void PropsBlitTexture(Props* props, uint32_t index, uint32_t slot);
// Stored; played at once when the model exists, else when it is created.
void PropsPlaySequence(Props* props, uint32_t index, uint32_t sequence, uint32_t flags);
// Brightness, contrast, hue, saturation, value (GrTextureAdjustColor's).
void PropsSetColor(Props* props, uint32_t index, const float params[5]);
// Called with (texture, user value, whether the texture is blit slot 2's).
using PropsTextureCallback = void (*)(HGrTexture texture, void* user, bool slot2);
// A second registration of a callback keeps the user value of the first.
void PropsSetTextureCallback(Props* props, uint32_t index, PropsTextureCallback callback, void* user);
// Debug display modes 0..6 (6 none); each call moves to the next one.
void PropsCycleVisMode(Props* props);
uint32_t PropsGetVisMode(const Props* props);
// The segment start + direction x distance against the prop's bounding
// cylinder; on a hit distance becomes the horizontal distance to it.
bool PropsIntersectBounds(const Props* props, uint32_t index, const MathVec3& start, const MathVec3& direction,
                          float* distance);
// The graphics models of the prop's last main draw along the unit direction:
// true when one is hit nearer than *distance (shortened to the nearest);
// false for an empty slot, a prop without a model or one not drawn in the
// latest main pass.
bool PropsIntersectModel(const Props* props, uint32_t index, const MathVec3& start, const MathVec3& direction,
                         float* distance);
// The collision layers of the props of the latest main visible list along
// the unit direction, no farther than *distance: the nearest hit shortens
// it and gives the prop's index and the layer hit (from 1). Without a hit
// false with both 0. Asserts "props", "propIndex", "propLayer".
bool PropsIntersectSegment(const Props* props, const MathVec3& start, const MathVec3& direction, float* distance,
                           uint32_t* propIndex, uint32_t* propLayer);

// --- Path input -------------------------------------------------------------

// Appends the props' path input points and portal points (two per portal).
void PropsGetPathPoints(const Props* props, TArray<PathInputPoint>* collisionPoints,
                        TArray<MathVec2>* portalPoints);
// The owner prop of every path map index (entry 0, the ground, holds 0).
const uint16_t* PropsGetCollisionInfo(const Props* props, uint32_t* count);

// The prop commands of the map facade (on the current map; an id that no
// prop carries, or no map, does nothing).
void MapSetPropState(uint32_t propId, uint32_t slot);
void MapSetPropStateTimed(uint32_t propId, uint32_t sequence, uint32_t flags);
void MapSetPropColor(uint32_t propId, const float color[5]);
void MapSetPropAnimation(uint32_t propId, PropsTextureCallback callback, void* user);
void MapDumpProps();
const wchar_t* MapGetPropName(uint32_t index);
