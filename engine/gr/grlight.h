// Lights and light zones. A light is directional or omni (a point light with
// a near and a far distance) and has a diffuse and an ambient colour. Lights
// live in zones: the global zone, which every light made without a zone
// joins, and the zones the world map and the agent view make for their own
// lights. A zone may hold a spatial partition so that a draw looks only at
// the attenuated omni lights whose reach covers its bounding sphere.
//
// Lights reach the back end through 32 light slots: a light is bound to a
// slot when a draw needs it, and its data is sent as one DDI_CMD_LIGHTS
// record in render queue 2 only when it gets a slot, that is, after it
// changed or after the slots were forgotten.
//
// Game thread only (the interactive property context); nothing here locks.
// Null handles, invalid types and type-specific setters on the wrong light
// type are fatal assertions.
#pragma once

#include <cstdint>
#include <limits>

#include "base/rtl/handle.h"
#include "base/rtl/math.h"

HANDLE_DECLARE(HGrLight);
HANDLE_DECLARE(HGrLightZone);

enum : uint32_t {
    GR_LIGHT_DIRECTIONAL = 0,
    GR_LIGHT_OMNI = 1,
    GR_LIGHTTYPES = 2,
};

// The number of light slots; a slot mask has bit i for slot i.
constexpr uint32_t GR_LIGHT_SLOTS = 32;

// A near or far distance that does not attenuate.
constexpr float UNATTENUATING_NEAR_DIST = std::numeric_limits<float>::infinity();

// Zone flag: draws that use the zone do not also get the global zone's lights.
constexpr uint32_t GR_LIGHTZONE_NO_GLOBAL = 1;

// A new light in the global zone (made on first use, and selected when no
// zone is); diffuse = byte x intensity / 255 per channel; ambient and
// position 0, both distances infinite, enabled.
HGrLight GrLightCreate(uint32_t type, const uint8_t color[3], float intensity);
HGrLight GrLightCreateInZone(HGrLightZone zone, uint32_t type, const uint8_t color[3],
                             float intensity);

// Switch the light on or off (nothing when unchanged).
void GrLightEnable(HGrLight light);
void GrLightDisable(HGrLight light);

// Set a colour to byte x intensity / 255 per channel.
void GrLightSetDiffuse(HGrLight light, const uint8_t color[3], float intensity);
void GrLightSetAmbient(HGrLight light, const uint8_t color[3], float intensity);

// Omni lights only; nothing when both distances are unchanged.
void GrLightSetRange(HGrLight light, float nearDist, float farDist);

// Directional lights only. With `transform`, the direction is first turned
// by the rotation of transform stack 2's current matrix; it is stored
// normalised.
void GrLightSetDirection(HGrLight light, const MathVec3* direction, bool transform);

// Omni lights only. With `transform`, the point is first transformed by
// transform stack 2's current matrix; nothing when unchanged.
void GrLightSetPosition(HGrLight light, const MathVec3* position, bool transform);

// A new zone without partition.
HGrLightZone GrLightZoneCreate(uint32_t flags);
// The module keeps its own handle of the selected zone (so the zone lives
// while selected) and of the global zone (which lives on once made); the
// handles the two calls below return are those, valid while the zone stays
// selected, and are not closed by the caller.
void GrLightZoneSelect(HGrLightZone zone);
// Selects the global zone and returns it (null when there is none).
HGrLightZone GrLightZoneSelectGlobal();
HGrLightZone GrLightZoneGetSelected();

// (Re)builds the zone's partition (null zone: the global zone) over the area
// {x0, y0, x1, y1} with cells of tileCount tiles; attenuated omni lights move
// from the zone's list into it.
void GrLightZoneBuild(HGrLightZone zone, const float area[4], uint32_t tileCount);

// Binds the lights a draw of the bounding sphere {x, y, z, radius} needs on
// the device (a DDI id): the second zone's first (when given), then the zone
// (null: the selected zone), then the global zone unless the zone is the
// global zone or has GR_LIGHTZONE_NO_GLOBAL. Omni lights only with `omni`.
// *mask receives the slots of the draw; *usedMask collects the slots of the
// current batch and is avoided when binding. Returns false when the slots run
// out (the caller ends its batch and tries again).
bool GrLightSelectForDraw(uint32_t device, HGrLightZone zone, HGrLightZone secondZone,
                          const float sphere[4], bool omni, uint32_t* mask, uint32_t* usedMask);

// Every bound slot loses its owner, so each light sends its data again.
void GrLightForgetSlots();

// Adds the frame's largest per-draw light count to performance counter 5 and
// resets it.
void GrLightUpdateFrame();

// The global ambient word of the draw batches (nothing sets it: 0).
uint32_t GrLightGetGlobalAmbient();

// A copy of the zone and of all its lights (models keep their own zones).
HGrLightZone IGrLightZoneDuplicate(HGrLightZone zone);

// What a test may look at.
struct GrLightInfo {
    uint32_t type;
    float diffuse[3];
    float ambient[3];
    float position[3];
    float nearDist, farDist;
    uint32_t enabled;
    uint32_t slot;
    bool inZoneList;
    bool inPartition;
};
void IGrLightGetInfo(HGrLight light, GrLightInfo* info);
// The zone's flags, tile count, partition area and whether it has a partition.
bool IGrLightZoneGetPartition(HGrLightZone zone, uint32_t* flags, uint32_t* tileCount,
                              float area[4]);
// The lights of the zone's list, front to back, then those in its partition
// (each once), as handles the caller closes; returns the count written.
uint32_t IGrLightZoneGetLights(HGrLightZone zone, uint32_t max, HGrLight* lights);
