// Particle clouds: point particles from moving emitters, simulated on the CPU
// and drawn as camera-facing quads or triangles (or flat quads) written into
// the back end's buffers when it asks the cloud (a DDI id of type 2, like a
// dynaset) for its vertices.
//
// Interactive (game) thread only. A handle of another kind, a range whose max
// lies below its min, and the checks named below are caller faults (fatal).
#pragma once

#include <cstdint>

#include "base/rtl/handle.h"
#include "base/rtl/math.h"
#include "engine/gr/greffect.h"
#include "engine/gr/gr.h"

HANDLE_DECLARE(HGrCloud);

enum : uint32_t {
    GR_CLOUD_QUAD_GEOMETRY = 0x1,  // quads (4 vertices, 6 indices) instead of triangles
    GR_CLOUD_FLAT_ROTATED = 0x2,   // quads lying in the x-y plane, turned by a random step
};

enum : uint32_t {
    GR_CLOUD_SHAPE_DISC = 0,
    GR_CLOUD_SHAPE_LINE = 1,
    GR_CLOUD_SHAPE_MODEL = 2,
    GR_CLOUD_SHAPE_RECTANGLE = 3,
    GR_CLOUD_SHAPE_SPHERE = 4,
};

enum : uint32_t {
    GR_CLOUD_OBSTACLE_REFLECT = 0,
    GR_CLOUD_OBSTACLE_DAMP = 1,
    GR_CLOUD_OBSTACLE_STOP = 2,
    GR_CLOUD_OBSTACLE_KILL = 3,
};

constexpr uint32_t GR_CLOUD_RAMP_RATE = 60;   // ramp samples per second of lifetime
constexpr uint32_t GR_CLOUD_RAMP_MAX = 256;   // at most this many samples

// A cloud placed by a model's transform transformIndex; particles of size
// `size` pushed by force / mass + acceleration, slowed by drag (per second),
// living particleLifetime seconds (min above 0). rebirthProbability (0..1)
// and rebirthCloud are kept and not used; a probability without a cloud, or
// a lifetime min of 0 or less, fails its check and gives null. Flags:
// GR_CLOUD_*; GR_CLOUD_FLAT_ROTATED implies GR_CLOUD_QUAD_GEOMETRY.
HGrCloud GrCloudCreate(uint32_t transformIndex, float size, const MathVec3& force,
                       const MathVec3& acceleration, float drag, GrMinMax particleLifetime,
                       float rebirthProbability, HGrCloud rebirthCloud, uint32_t flags);

// Appends an emitter of the shape (GR_CLOUD_SHAPE_*) emitting one particle
// every period seconds (above 0); extent sizes the shape, velocity is the
// base velocity, inherit scales the emitter's own velocity, radial the spawn
// offset, randomVelocity adds a random vector and particleMass (min above 0)
// draws the mass. Returns its index, or 0xFFFFFFFF when a check failed.
uint32_t GrCloudAddEmitter(HGrCloud cloud, uint32_t shape, float period, GrMinMax extent,
                           const MathVec3& velocity, GrMinMax inherit, GrMinMax radial,
                           GrMinMax randomVelocity, GrMinMax particleMass);

// Emitter `emitter` (of shape GR_CLOUD_SHAPE_MODEL) emits from the vertices
// of a submodel of the model (null: none) chosen among submodel[0..count-1]
// for every particle; the cloud keeps a reference to the model. An index at
// or beyond the emitter count is ignored.
void GrCloudAttachModel(HGrCloud cloud, uint32_t emitter, HGrModel model, uint32_t submodelCount,
                        const uint32_t* submodel);

// The emitter's transform becomes the current matrix of transform stack 2.
// An index at or beyond the emitter count is ignored.
void GrCloudSetEmitterTransform(HGrCloud cloud, uint32_t emitter);

// Colour (ARGB) and scale over particle age: count keys at ascending times
// (seconds), sampled into tables. Nothing happens with no keys or no arrays.
void GrCloudSetColorRamp(HGrCloud cloud, uint32_t count, const float* time, const uint32_t* color);
void GrCloudSetScaleRamp(HGrCloud cloud, uint32_t count, const float* time, const float* scale);

// Texture cells: frame i of count is cell start + i of a sheet cellX cells
// across and cellY down, shown at fps frames a second of particle age. Makes
// the cloud draw quads.
void GrCloudSetFlipbook(HGrCloud cloud, uint32_t cellX, uint32_t cellY, uint32_t start,
                        uint32_t count, float fps);

// Replaces the obstacles: plane i (nx, ny, nz, d; in front where n.p + d > 0)
// of type[i] (GR_CLOUD_OBSTACLE_*) removing damping[i] of the velocity at
// each hit.
void GrCloudSetObstacles(HGrCloud cloud, uint32_t count, const float (*plane)[4],
                         const uint32_t* type, const float* damping);

// Advances the particles by seconds and runs the enabled emitters (enabled[i]
// non-zero for emitter i, the first emitterCount emitters). 0 seconds changes
// nothing. referencePoint is not read. True while the cloud has particles.
bool GrCloudUpdate(HGrCloud cloud, float seconds, const MathVec3* referencePoint,
                   uint32_t emitterCount, const uint32_t* enabled);

// Releases every emitter; returns the seconds the live particles still need
// to die out (0 without particles).
float GrCloudRemoveEmitters(HGrCloud cloud);
