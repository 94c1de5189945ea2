// Combining part models: the geometry files of a composed character (body,
// head, hair, armour pieces), all made against one skeleton, merge into the
// one geometry of the model instance. Objects of one material and one
// visibility track share one combined object; vertices on the border of two
// parts (seam vertices) get one position, normal and bone set; bones that no
// part uses leave the instance's composited skeleton and the rest are
// renumbered.
//
// Part files come from outside: a part whose tables do not add up is left
// out of the combine (its part flags entry 0) with one log line naming the
// file, and the other parts still combine. Game thread only.
#pragma once

#include <cstdint>

#include "engine/gr/gr.h"
#include "engine/model/mdlfile.h"

constexpr uint32_t MDL_COMBINE_MAX_PARTS = 8;

// Merges the parts into geom (empty: no geosets, cloths or lightnings) and
// cuts the composited skeleton skel and its lineage down to the bones the
// result uses. blitTextures: the instance's six blit slot textures (null for
// an empty slot; the array may be null). partFlags (count words, may be
// null): each part's class flags word, 0 for a part left out.
void MdlCombineGeometry(ModelGeometry* geom, uint32_t count, ModelGeometry* const* parts, ModelSkeleton* skel,
                        const HGrTexture* blitTextures, uint32_t* partFlags);

// The bone table of one combine, one record per bone of the skeleton.
enum : uint32_t {
    MDL_BONE_UNUSED = 0,
    MDL_BONE_TRANSFORMED = 1,
    MDL_BONE_HIERARCHY = 2,
};
struct MdlCombineBone {
    float pivot[3] = {};
    uint32_t flags = 0;
    uint32_t usage = MDL_BONE_UNUSED;
    int32_t newBone = -1;
    int32_t transform = -1;
    uint32_t actionPtCount = 0;
};

// Writes the bones' pop counts, transform numbers and flags (the skeleton's
// bones: pivots 3 per bone, flags whose low byte is the parent, 1-based).
// Returns the kept bone count; *transformCount the bones with a matrix of
// their own, *lastPop the pops that end the sequence.
uint32_t MdlCombineRebuildBones(uint32_t boneCount, const float* pivots, const uint32_t* boneFlags,
                                MdlCombineBone* remap, uint32_t* transformCount, uint32_t* lastPop);
