// The model transform combiner: slot assignment, the instruction list, its
// run, and the bounds that follow the combined matrices.
#include "engine/gr/grcombiner_int.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "engine/gr/grtrans.h"

namespace {

constexpr uint32_t NONE = 0xFFFFFFFF;
// Subtracting the slot from count times this value makes one integer comparison rank by transform
// count first and by higher slot second. Slot 5 gives 0xFFFFFB for a one-transform group and
// 0x1FFFFFB for a two-transform group. The ranking holds while slots stay below 0x1000000.
constexpr uint32_t ONE_TRANSFORM_KEY = 0x1000000;  // a key of a one-transform group
constexpr float TRANSLATION_LIMIT = 1000000.0f;
constexpr uint32_t BAD_TRANSFORM_LOGS = 8;

uint32_t s_badTransformsLogged;

// Per world transform, the best key so far (transform count << 24, minus the
// slot): fewest transforms first, then the highest slot.
TArray<uint32_t>& BestScratch() {
    // The array is created on the first call and has no destructor run at exit; later builds reuse
    // it, so its contents mean nothing between builds.
    static auto* s_best = new TArray<uint32_t>;
    return *s_best;
}

struct GroupTables {
    const TArray<uint32_t>* counts;
    const TArray<uint32_t>* list;
    uint32_t groups;
    uint32_t transforms;
};

// Gives both geometry kinds the same view: counts has one entry per group, and list holds the
// groups' transform indices back to back. The pointers refer to the geometry's own arrays, so use
// them before that geometry changes.
GroupTables TablesOf(const GrCombinerSubmodel& submodel) {
    GroupTables tables;
    if (submodel.geoset) {
        IGrGeosetGetTransformLists(submodel.geoset, &tables.counts, &tables.list);
        tables.groups = IGrGeosetGetGroupCount(submodel.geoset);
        tables.transforms = IGrGeosetGetTransformCount(submodel.geoset);
    } else {
        ASSERT(submodel.dynamic);
        IGrDynGetGroupArrays(submodel.dynamic, &tables.counts, &tables.list);
        tables.groups = submodel.dynamic->m_groupCount;
        tables.transforms = submodel.dynamic->m_transformCount;
    }
    return tables;
}

// Calls fn(slot, count, transforms) for every group slot in order.
template <typename Fn>
void ForEachGroup(uint32_t submodelCount, const GrCombinerSubmodel* submodels, Fn&& fn) {
    // The slot runs on across submodels while the list offset restarts in each one. Counts {1, 2}
    // with list {0, 0, 1}, followed by a submodel with counts {1}, give slot 0 = {0}, slot 1 = {0,
    // 1} and slot 2 = the second submodel's first entry. This numbering must agree with m_range.
    uint32_t slot = 0;
    for (uint32_t s = 0; s < submodelCount; ++s) {
        const GroupTables tables = TablesOf(submodels[s]);
        uint32_t entry = 0;
        for (uint32_t group = 0; group < tables.groups; ++group, ++slot) {
            const uint32_t count = (*tables.counts)[group];
            ASSERT_TEXT(entry + count <= tables.list->Count(),
                        "entry + transformCount <= transformIndex.Count()");
            fn(slot, count, tables.list->Ptr() + entry);
            entry += count;
        }
    }
}

void Average(GrMatrix* dst, const GrMatrix* const* sources, uint32_t count, float scale) {
    // Summing into a local lets dst be one of the sources, which happens when a world transform
    // lives in the slot of the group it helps to place.
    GrMatrix result{};
    for (uint32_t i = 0; i < count; ++i) {
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c)
                result.m[r][c] += sources[i]->m[r][c];
        // The union of the flags marks the average as rotated or scaled if any source is, so the
        // translation shortcuts in IGrCombinerUpdate are skipped for it.
        result.flags |= sources[i]->flags;
    }
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            result.m[r][c] *= scale;
    *dst = result;
}

void LogInvalid(const GrCombiner& combiner, uint32_t position, uint32_t modelKey) {
    const uint32_t count = combiner.m_instructions.Count();
    LogMsgA(LOG_WARNING, "GrCombiner: Invalid combine instruction at %u of %u for model 0x%x",
            position, count, modelKey);
    char line[256];
    size_t used;
    uint32_t first, end;
    // Position and count are in words, not instructions. A list of up to seven words is printed
    // whole; a longer one from the failing word for at most eight, so position 10 of 12 prints two
    // words and a position at the end prints none. Each word takes nine characters, so the line
    // stays far below 256.
    if (count <= 7) {
        used = (size_t)std::snprintf(line, sizeof(line), "GrCombiner: All instructions: ");
        first = 0;
        end = count;
    } else {
        used = (size_t)std::snprintf(line, sizeof(line), "GrCombiner: Instructions: ");
        first = position;
        end = position + 8 < count ? position + 8 : count;
    }
    for (uint32_t i = first; i < end; ++i)
        used += (size_t)std::snprintf(line + used, sizeof(line) - used, "%08x ",
                                      combiner.m_instructions[i]);
    LogMsgA(LOG_WARNING, "%s", line);
}

// Runs the four sections; false with *failed the word position of the first
// entry that names a slot out of range (or runs past the list's end).
bool RunInstructions(GrCombiner* combiner, uint32_t* failed) {
    const uint32_t* words = combiner->m_instructions.Ptr();
    const uint32_t count = combiner->m_instructions.Count();
    const uint32_t slots = combiner->m_combined.Count();
    GrMatrix* combined = combiner->m_combined.Ptr();
    // Indexed by section, where section 0 has four sources and section 3 has one; each factor is
    // one over the source count.
    static constexpr float SCALES[4] = {0.25f, 0.33333334f, 0.5f, 1.0f};
    uint32_t pos = 0;
    for (uint32_t section = 0; section < 4; ++section) {
        const uint32_t sources = 4 - section;
        for (;;) {
            // Reaching the end here means a section lacks its COMBINE_END, as the loop leaves a
            // section only through that word.
            if (pos >= count) {
                *failed = pos;
                return false;
            }
            if (words[pos] == COMBINE_END) {
                ++pos;
                break;
            }
            if (pos + 1 + sources > count) {
                *failed = pos;
                return false;
            }
            // The destination and all sources are checked before anything is written, so a bad
            // entry changes no matrix, though entries before it have already been applied. A
            // COMBINE_END in the middle of an entry also fails here, being above any slot.
            for (uint32_t i = 0; i <= sources; ++i) {
                if (words[pos + i] >= slots) {
                    *failed = pos;
                    return false;
                }
            }
            const GrMatrix* from[4];
            for (uint32_t i = 0; i < sources; ++i)
                from[i] = &combined[words[pos + 1 + i]];
            if (sources == 1)
                combined[words[pos]] = *from[0];
            else
                Average(&combined[words[pos]], from, sources, SCALES[section]);
            pos += 1 + sources;
        }
    }
    return true;
}

bool IsBad(const GrMatrix& m) {
    for (int r = 0; r < 3; ++r) {
        // The squared length can overflow to infinity from finite values: an element of 1e20 is
        // enough to make the matrix bad. Translation sits in column 3 and is tested separately by
        // magnitude.
        const float lengthSq = m.m[r][0] * m.m[r][0] + m.m[r][1] * m.m[r][1] + m.m[r][2] * m.m[r][2];
        if (std::isinf(lengthSq) || std::fabs(m.m[r][3]) >= TRANSLATION_LIMIT)
            return true;
    }
    return false;
}

}  // namespace

// Works in passes over the same groups: number the slots, choose a home slot for each world
// transform, write the instructions, then set up the bounds. The matrices start out zeroed, so
// world transforms must be set or restored before the next update gives useful results.
void IGrCombinerBuild(GrCombiner* combiner, uint32_t submodelCount,
                      const GrCombinerSubmodel* submodels) {
    ASSERT(combiner && (submodels || !submodelCount));
    uint32_t worldCount = 0;
    combiner->m_range = TArray<uint32_t>(submodelCount + 1);
    combiner->m_range[0] = 0;
    for (uint32_t s = 0; s < submodelCount; ++s) {
        const GroupTables tables = TablesOf(submodels[s]);
        // Submodels index one common set of world transforms, so the largest count is needed, not
        // the sum.
        if (tables.transforms > worldCount)
            worldCount = tables.transforms;
        // A running total: submodels with 2 and 3 groups give {0, 2, 5}.
        combiner->m_range[s + 1] = combiner->m_range[s] + tables.groups;
    }
    const uint32_t combinedTransformRange = combiner->m_range[submodelCount];
    ASSERT(combinedTransformRange);

    TArray<uint32_t>& best = BestScratch();
    best.SetCount(worldCount, worldCount);
    combiner->m_worldToCombined = TArray<uint32_t>(worldCount);
    for (uint32_t t = 0; t < worldCount; ++t)
        best[t] = combiner->m_worldToCombined[t] = NONE;

    uint32_t totalTransformCount = 0;
    ForEachGroup(submodelCount, submodels, [&](uint32_t slot, uint32_t count, const uint32_t* list) {
        totalTransformCount += count;
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t key = count * ONE_TRANSFORM_KEY - slot;
            // NONE is larger than the keys formed here, so the first group naming a transform
            // claims it and later ones must beat it. List entries index best directly and so must
            // be below their submodel's transform count.
            if (key < best[list[i]]) {
                best[list[i]] = key;
                combiner->m_worldToCombined[list[i]] = slot;
            }
        }
    });

    uint32_t next = combinedTransformRange;
    uint32_t directPlacements = 0;
    for (uint32_t t = worldCount; t-- > 0;) {
        // Equality matters: a one-transform group in slot 0 has exactly this key. Such a transform
        // lives in its group's slot, and no instruction is needed for that group.
        if (best[t] <= ONE_TRANSFORM_KEY) {
            ++directPlacements;
            continue;
        }
        // Several transforms may have picked the same averaged group, but its slot can hold one.
        // Going from the highest index down, the lowest one keeps the slot and the others move
        // past the group slots. With a single group {0, 1}, transform 0 stays in slot 0 and
        // transform 1 goes to slot 1.
        bool shared = false;
        for (uint32_t lower = 0; lower < t && !shared; ++lower)
            shared = combiner->m_worldToCombined[lower] == combiner->m_worldToCombined[t];
        if (combiner->m_worldToCombined[t] == NONE || shared)
            combiner->m_worldToCombined[t] = next++;
    }
    combiner->m_combined = TArray<GrMatrix>(next);
    combiner->m_combined.Zero(0, next);
    // These two checks keep the unsigned instruction count below from wrapping.
    ASSERT(combinedTransformRange >= directPlacements);
    ASSERT(totalTransformCount >= combinedTransformRange);

    // Each group takes one destination word plus its sources, directly placed groups drop their
    // two words, and four end marks are added. Groups {0, 1}, {1} and {0, 1, 2} give 3 + 6 - 2 * 1
    // + 4 = 11.
    const uint32_t instructionCount =
        combinedTransformRange + totalTransformCount - 2 * directPlacements + 4;
    combiner->m_instructions = TArray<uint32_t>(instructionCount);
    uint32_t instruction = 0;
    // The order protects sources that share a slot with a destination. A transform kept in an
    // averaged group's slot chose its smallest group and, among equals, the highest slot. Writing
    // larger groups first and slots in ascending order means that group is the last to read the
    // transform, just as its average overwrites it. Changing either this order or the key ranking
    // would feed averages into other groups.
    for (uint32_t arity = 4; arity >= 1; --arity) {
        ForEachGroup(submodelCount, submodels,
                     [&](uint32_t slot, uint32_t transformCount, const uint32_t* list) {
                         ASSERT(transformCount);
                         ASSERT(transformCount <= 4);
                         if (transformCount != arity)
                             return;
                         // The transform's home is this very slot, so a copy would be onto itself.
                         // Other groups placed by the same transform still copy from it.
                         if (arity == 1 && combiner->m_worldToCombined[list[0]] == slot)
                             return;
                         // Strictly less, because the section's end mark must still fit after this
                         // entry.
                         ASSERT(instruction + 1 + arity < instructionCount);
                         combiner->m_instructions[instruction++] = slot;
                         for (uint32_t i = 0; i < arity; ++i)
                             combiner->m_instructions[instruction++] =
                                 combiner->m_worldToCombined[list[i]];
                     });
        ASSERT(instruction < instructionCount);
        combiner->m_instructions[instruction++] = COMBINE_END;
    }
    ASSERT(instruction == instructionCount);

    combiner->m_combinedBound = TArray<GrBound>(combinedTransformRange);
    combiner->m_combinedBound.Zero(0, combinedTransformRange);
    combiner->m_combinedTransformedBound = TArray<GrSphere>(combinedTransformRange);
    combiner->m_combinedTransformedBound.Zero(0, combinedTransformRange);
    combiner->m_dynasetToBound = TArray<GrCombinerDynamicBound>();
    for (uint32_t s = 0; s < submodelCount; ++s) {
        const uint32_t first = combiner->m_range[s];
        if (submodels[s].geoset) {
            IGrGeosetCalcGroupBounds(submodels[s].geoset, &combiner->m_combinedBound[first]);
            // Copies the leading bytes of the bound as a sphere, so GrBound must begin with the
            // same layout as GrSphere. IGrCombinerUpdate recomputes the spheres from the matrices.
            std::memcpy(&combiner->m_combinedTransformedBound[first],
                        &combiner->m_combinedBound[first], sizeof(GrSphere));
        } else {
            IGrDynGetGroupBounds(submodels[s].dynamic, &combiner->m_combinedBound[first]);
            combiner->m_dynasetToBound.Add({submodels[s].dynamic, first});
        }
    }
    combiner->m_combinedDirty = true;
}

void IGrCombinerUpdate(GrCombiner* combiner, uint32_t submodelCount,
                       GrCombinerSubmodel* submodels, uint32_t modelKey) {
    if (combiner->m_combinedDirty) {
        // Cleared before the run, so that the mark set by a rebuild survives. After a rebuild the
        // function returns without touching the submodels' bounds; the next call runs the new
        // list.
        combiner->m_combinedDirty = false;
        uint32_t failed;
        if (!RunInstructions(combiner, &failed)) {
            LogInvalid(*combiner, failed, modelKey);
            IGrCombinerBuild(combiner, submodelCount, submodels);
            return;
        }
    }
    // Done even when no matrix changed, since refilling dynamic geometry does not mark the
    // combiner dirty. It must come before the sphere pass, which reads these bounds.
    for (unsigned i = 0; i < combiner->m_dynasetToBound.Count(); ++i) {
        const GrCombinerDynamicBound& pair = combiner->m_dynasetToBound[i];
        combiner->m_combinedBound[pair.slot] = pair.dynamic->m_bounds;
    }
    ASSERT_TEXT(combiner->m_combinedTransformedBound.Count(),
                "m_combinedTransformedBound.Count()");
    ASSERT_TEXT(combiner->m_combinedTransformedBound.Count() == combiner->m_combinedBound.Count(),
                "m_combinedTransformedBound.Count() == m_combinedBound.Count()");

    const uint32_t groups = combiner->m_combinedBound.Count();
    for (uint32_t i = 0; i < groups; ++i) {
        const GrBound& bound = combiner->m_combinedBound[i];
        const GrMatrix& m = combiner->m_combined[i];
        GrSphere& sphere = combiner->m_combinedTransformedBound[i];
        // Without rotation or scale the centre just shifts and the radius holds: centre (1, 2, 3)
        // moved by (10, 0, 0) becomes (11, 2, 3). Otherwise the radius grows by the largest scale,
        // so the sphere still encloses the group under uneven scaling.
        if (!(m.flags & (GR_MATRIX_ROTATE | GR_MATRIX_SCALE))) {
            sphere = {bound.m_center.x + m.m[0][3], bound.m_center.y + m.m[1][3],
                      bound.m_center.z + m.m[2][3], bound.m_sphereRadius};
        } else {
            const MathVec3 centre = GrMatrixTransformPoint(m, bound.m_center);
            sphere = {centre.x, centre.y, centre.z, bound.m_sphereRadius * GrMatrixGetMaxScale(m)};
        }
    }

    for (uint32_t s = 0; s < submodelCount; ++s) {
        const uint32_t first = combiner->m_range[s];
        const uint32_t count = combiner->m_range[s + 1] - first;
        const GrMatrix& m = combiner->m_combined[first];
        // A lone group that is only translated keeps its own bound with a moved centre, which
        // avoids rebuilding the bound from a sphere. Other submodels get one built from their
        // groups' spheres.
        if (count == 1 && !(m.flags & (GR_MATRIX_ROTATE | GR_MATRIX_SCALE))) {
            GrBound bound = combiner->m_combinedBound[first];
            bound.m_center = {bound.m_center.x + m.m[0][3], bound.m_center.y + m.m[1][3],
                              bound.m_center.z + m.m[2][3]};
            submodels[s].bound = bound;
        } else {
            GrBoundFromSpheres(&submodels[s].bound, count,
                               &combiner->m_combinedTransformedBound[first]);
        }
    }
}

void IGrCombinerSetWorld(GrCombiner* combiner, uint32_t index, uint32_t modelKey) {
    // A copy, so replacing a bad matrix with identity leaves the transform stack as it was.
    GrMatrix m = *GrTransformGetCurrent(GR_TRANSFORM_MODEL);
    ASSERT_TEXT(!(m.flags & GR_MATRIX_SHEAR), "!(m.flags & GR_MATRIX_SHEAR)");
    if (IsBad(m)) {
        // The limit is shared by all models and affects logging only; the matrix is replaced
        // either way.
        if (s_badTransformsLogged < BAD_TRANSFORM_LOGS) {
            ++s_badTransformsLogged;
            float lengths[3];
            // These are squared row lengths, the same quantity IsBad tests.
            for (int r = 0; r < 3; ++r)
                lengths[r] = m.m[r][0] * m.m[r][0] + m.m[r][1] * m.m[r][1] + m.m[r][2] * m.m[r][2];
            LogMsgA(LOG_WARNING, "Bad transform (index %d) set on model 0x%x. (%f, %f, %f)",
                    (int)index, modelKey, lengths[0], lengths[1], lengths[2]);
            for (int r = 0; r < 3; ++r)
                LogMsgA(LOG_WARNING, "(%f, %f, %f, %f)", m.m[r][0], m.m[r][1], m.m[r][2],
                        m.m[r][3]);
        }
        GrMatrixSetIdentity(&m);
    }
    ASSERT_TEXT(index < combiner->m_worldToCombined.Count(),
                "index < m_worldToCombined.Count()");
    // For a directly placed transform this slot is also its group's matrix, so the new value is
    // visible there even before the instructions run.
    combiner->m_combined[combiner->m_worldToCombined[index]] = m;
    combiner->m_combinedDirty = true;
}

void IGrCombinerSaveWorld(const GrCombiner* combiner, TArray<GrMatrix>* scratch) {
    const uint32_t count = combiner->m_worldToCombined.Count();
    scratch->SetCount(count, count);
    // Saved by world index rather than slot, because a rebuild may give a transform a different
    // home.
    for (uint32_t i = 0; i < count; ++i)
        (*scratch)[i] = combiner->m_combined[combiner->m_worldToCombined[i]];
}

void IGrCombinerRestoreWorld(GrCombiner* combiner, uint32_t count, const GrMatrix* scratch) {
    const uint32_t worlds = combiner->m_worldToCombined.Count();
    // Looks up the homes chosen by the latest build. After a rebuild that added world transforms,
    // those beyond the saved count stay zeroed until they are set.
    for (uint32_t i = 0; i < count && i < worlds; ++i)
        combiner->m_combined[combiner->m_worldToCombined[i]] = scratch[i];
    combiner->m_combinedDirty = true;
}

void IGrCombinerGetRange(const GrCombiner* combiner, uint32_t submodel, uint32_t* count,
                         const GrMatrix** firstMatrix) {
    // Reads entry submodel + 1 as well, so submodel must be below the submodel count. With ranges
    // {0, 2, 5}, submodel 1 gets 3 matrices from slot 2. The returned pointer goes stale when
    // IGrCombinerBuild replaces the matrix array.
    const uint32_t offset = combiner->m_range[submodel];
    *count = combiner->m_range[submodel + 1] - offset;
    ASSERT_TEXT(offset + *count <= combiner->m_combinedBound.Count(),
                "offset + count <= m_combinedBound.Count()");
    *firstMatrix = combiner->m_combined.Ptr() + offset;
}

void GrCombinerSetTestHooks(const GrCombinerTestHooks* hooks) {
    // The number is copied, so hooks need not outlive the call. Passing 8 silences the bad
    // transform log, and null restarts the count.
    s_badTransformsLogged = hooks ? hooks->badTransformsLogged : 0;
}
