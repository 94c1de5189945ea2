// Internal to the graphics layer: the transform combiner of a model. A model
// is placed by world transforms 0..N-1; each vertex group of each submodel's
// geometry (geoset or dynamic geometry) names one to four of them. The
// combiner keeps one "combined" matrix per group (the matrix the back end
// draws that group with) and turns the world transforms into combined
// matrices with a short instruction list: a group placed by one transform
// shares that transform's slot when it can, a group placed by two to four
// gets their average. It also keeps a bound per group and per submodel for
// culling and ray casts.
//
// Interactive thread only; the build's scratch array is static. Structural
// faults (no groups, more than four transforms in a group, counts that do
// not add up) are fatal; bad world transforms and corrupted instructions are
// repaired and logged.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "engine/gr/grbound.h"
#include "engine/gr/grdyn_int.h"
#include "engine/gr/grgeo_int.h"
#include "engine/gr/grmatrix.h"

// One submodel as the combiner sees it: its geometry (exactly one of the
// two) and its bound, which IGrCombinerUpdate refreshes.
struct GrCombinerSubmodel {
    CIGrGeoset* geoset;
    CIGrDynGeometry* dynamic;
    GrBound bound;
};

// A submodel of dynamic geometry, whose bound changes as it is refilled, and
// the group slot its bound goes to. A slot rather than a pointer, so that a
// copied combiner refers to its own bounds.
struct GrCombinerDynamicBound {
    CIGrDynGeometry* dynamic;
    uint32_t slot;
};

// Combine instructions: four sections, each ended by COMBINE_END:
// {dst, a, b, c, d} (average of four), {dst, a, b, c} (of three), {dst, a, b}
// (of two), {dst, src} (copy).
constexpr uint32_t COMBINE_END = 0xFFFFFFFF;

struct GrCombiner {
    TArray<GrCombinerDynamicBound> m_dynasetToBound;
    TArray<GrBound> m_combinedBound;  // one per group slot, in geometry space
    bool m_combinedDirty = false;
    // Submodel count + 1 entries: entry s is submodel s's first group slot,
    // the last the group slot count R.
    TArray<uint32_t> m_range;
    // Slots 0..R-1 are the groups' matrices; slots R and up hold world
    // transforms that no group's slot can take.
    TArray<GrMatrix> m_combined;
    TArray<GrSphere> m_combinedTransformedBound;  // one per group slot, in world space
    TArray<uint32_t> m_instructions;
    TArray<uint32_t> m_worldToCombined;  // per world transform: the slot holding it
};

// Builds the slots, instructions and bounds from the submodels' geometry and
// marks the combiner dirty (at model creation and after every geometry
// change; keep the world transforms across with Save/RestoreWorld).
void IGrCombinerBuild(GrCombiner* combiner, uint32_t submodelCount,
                      const GrCombinerSubmodel* submodels);

// When dirty, runs the instructions (a corrupted list is logged and the
// combiner rebuilt, which leaves it dirty); then refreshes the dynamic
// geometry's bounds, the groups' world spheres and the submodels' bounds.
// modelKey names the model in log lines.
void IGrCombinerUpdate(GrCombiner* combiner, uint32_t submodelCount,
                       GrCombinerSubmodel* submodels, uint32_t modelKey);

// Stores the current matrix of transform stack 2 as world transform index
// (below the world transform count) and marks the combiner dirty. A matrix
// with an infinite row or a translation of 1,000,000 or more is stored as
// identity (the first eight of the process are logged); a sheared one is
// fatal.
void IGrCombinerSetWorld(GrCombiner* combiner, uint32_t index, uint32_t modelKey);

// Keep the world transforms across a rebuild: Save fills scratch with one
// matrix per world transform; Restore stores saved matrix i as world
// transform i for i below both counts and marks the combiner dirty.
void IGrCombinerSaveWorld(const GrCombiner* combiner, TArray<GrMatrix>* scratch);
void IGrCombinerRestoreWorld(GrCombiner* combiner, uint32_t count, const GrMatrix* scratch);

// The submodel's group slots: their count and the first one's matrix.
void IGrCombinerGetRange(const GrCombiner* combiner, uint32_t submodel, uint32_t* count,
                         const GrMatrix** firstMatrix);

// Test seam: the process logs only its first eight bad transforms, so a test
// sets how many count as logged already (null: none).
struct GrCombinerTestHooks {
    uint32_t badTransformsLogged;
};
void GrCombinerSetTestHooks(const GrCombinerTestHooks* hooks);
