// Line of sight over the solids of the map's placed models, the vis height
// data and the visibility grid as the map passes and the facade reach them.
// The visibility calls are the grid's (engine/map/vis/mapvisframe.cpp).
// Game thread only: a query writes the instance's stamps, so queries on one
// instance never overlap.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "base/rtl/math.h"
#include "engine/gr/gr.h"
#include "engine/map/mapparams.h"
#include "engine/map/mapprogress.h"
#include "engine/map/vis/visdata.h"

struct Sight;
struct MapVisData;
struct MapBloatState;
struct Props;
struct Zones;

// Solid flag bits and query masks.
enum : uint32_t {
    SIGHT_SOLID_STATE_1 = 0x1,  // blocks only while its placement's state is 1
    SIGHT_SOLID_STATE_2 = 0x2,  // blocks only while its placement's state is 2
    SIGHT_MASK_CAMERA = 0x4,    // answers the camera's queries
    SIGHT_MASK_DEFAULT = 0x8,   // answers the default queries (mask 0)
    SIGHT_QUERY_TERRAIN = 0x10, // the facade also tests the terrain
};

// The chunk's magic ("THGS" read as bytes 54 48 47 53) and version.
constexpr uint32_t SIGHT_MAGIC = 0x53474854;
constexpr uint32_t SIGHT_VERSION = 2;

// An instance over no data: every query on it misses.
Sight* SightCreate(const uint32_t guid[4], const MapParams* params);
// The bloated chunk content; null when it is not a well-formed sight chunk
// (every offset, index and count inside its block, child nodes after their
// parent, each node reached once). A length without data is fatal
// ("bloatData || !bloatDataLength").
Sight* SightImportData(unsigned bytes, const void* data);
// Null does nothing.
void SightDestroy(Sight* sight);
// Builds the bloated content from the stripped one (magic, version, end
// tag) and the solids of the props' and zones' placements, appended to
// target; false when the stripped content is not as expected.
bool SightBloatData(MapBloatState* state, uint32_t flags, unsigned bytes, const void* data,
                    Props* props, Zones* zones, MapProgress* progress, TArray<uint8_t>* target);
// Whether a solid blocks the segment from -> to: *fraction (required)
// receives the fraction at which the first blocking solid is entered (1.0
// on a miss; untouched on an instance without nodes). mask selects solids
// by their bits 0x4 and 0x8 (0 means 0x8); radius 0 tests the segment, a
// radius above 0 a sphere swept along it.
bool SightQuery(Sight* sight, const float from[3], const float to[3], uint32_t mask, float* fraction,
                float radius);
// Sets the state of the placement carrying id (the first one found); an
// unknown id changes nothing.
void SightSetState(Sight* sight, int32_t id, int32_t value);

// The vis height data (engine/map/vis/visdata.h).

// The visibility grid of the current map (MapGetData) for the camera eye
// and the water plane z (the negated water level): whether the window moved
// or the visible sets were recomputed, and in *waterVisible whether a cell
// of the reflection set is in view.
bool MapVisUpdate(const MathVec3& eye, float waterPlaneZ, bool* waterVisible);
// Every cell of every level visible (a frame after a new map or a view).
void MapVisSetAllVisible();
// At each map creation, before the map loads: the grid starts over (height
// bias 240, no cached chunk) and the debug view's objects are released.
void MapVisResetDebug();
// At map destruction: the debug view's texture and models are released.
void MapVisReleaseDebugTextures();
// Debug view (map preference 0 = 1): builds the image of the window and the
// boxes of the cells around the camera from the last update.
void MapVisDebugDraw();
// Append a reference (the caller closes it) to the debug boxes, and to the
// screen quad of the image; nothing before the first MapVisDebugDraw.
void MapVisAddDebugBoxes(TArray<HGrModel>* models);
void MapVisAddDebugQuad(TArray<HGrModel>* models);
