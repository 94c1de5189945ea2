// Combining part models into the one geometry of a model instance: the
// parts' objects gather into ComboSets (one per material and visibility
// track, engine/model/mdlcombmtl.cpp), their vertices into combined vertex
// groups by bone set, seam vertices weld across parts, and the skeleton is
// cut to the bones used (engine/model/mdlcombskel.cpp).
//
// Vertices move as runs (consecutive vertices of one group), and the
// records of one combine live in vectors of the working table that go with
// it; insertion order is kept everywhere, so the result is deterministic.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "base/os/oserr.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "engine/model/mdlcloth.h"
#include "engine/model/mdlcombine_int.h"
#include "engine/gr/grfvf.h"
#include "engine/model/mdlfvf.h"

using namespace mdlcombine;

namespace {

// Takes the parts one by one, checks each as a whole before any of it joins the combine, then
// builds one set of geosets, clouds and cloths from those accepted. MdlCombineGeometry drives this
// through a single Table whose ComboSets point into the parts' data, whose copies, seams and cmds
// name each other by index, and whose remap holds each bone's usage and new number. Bone groups
// are mapped before vertices are collected, all ComboSets are collected before seams join, and
// bones, groups and materials are numbered before geosets, clouds and cloths are written. The
// later passes rely on the checks made in CheckPart and do not repeat them.
constexpr uint32_t MDLCOMBINE_VIS_GEOSET = 0, VIS_UNSUPPORTED = 1, VIS_CLOUD = 2, VIS_ACTION_POINT = 3, VIS_CLOTH = 4;
// A seam record is three 4-byte words: the vertex index within its geoset, then keyA and keyB,
// which identify the seam point across parts.
constexpr uint32_t SEAM_BYTES = 12;
constexpr uint32_t MAX_COMBINED_VERTICES = 0x10000;  // 16-bit indices
constexpr uint32_t MAX_CLOUDS = 256;                 // emitters name their cloud in a byte
constexpr uint32_t MAX_BONE_ACTIONPOINTS = 30;
// Fields the fixed vertex layout has no place for. The code reads position at byte 0, the group
// word at 12 and the normal at 16, and takes what follows byte 28 as 8-byte texture pairs.
constexpr uint32_t UNSUPPORTED_FVF = GR_FVF_DIFFUSE | GR_FVF_TANGENT | GR_FVF_BITANGENT | GR_FVF_PACKED_FRAME;

// Rotating between the xors makes the hash depend on the position of each number, so FindGroup has
// to sort a set before hashing it.
uint32_t Rotl3(uint32_t v) {
    return (v << 3) | (v >> 29);
}

// Copies instead of casting, because words inside vertex, seam and cloth bytes need not be aligned
// for a direct 32-bit read.
uint32_t U32(const uint8_t* p) {
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

void PutU32(uint8_t* p, uint32_t v) {
    memcpy(p, &v, 4);
}

// The text comes out of ref, so the caller declares the FileRef itself and keeps it alive until
// the log call has used the pointer.
const wchar_t* FileText(const ModelFile* f, FileRef* ref) {
    FileRefInit(ref, f->m_name.c_str());
    return ref->Str();
}

// Reads the cloth record at p (avail bytes left); the reason it cannot be
// read, or null.
const char* ReadCloth(const uint8_t* p, size_t avail, MdlClothLayout* out) {
    switch (MdlClothReadLayout(p, avail, out)) {
    case MDL_CLOTH_OK:
        return nullptr;
    case MDL_CLOTH_CUT_SHORT:
        return "cloth record cut short";
    default:
        return "cloth record counts do not add up";
    }
}

// Reads a cloth record that ReadCloths accepted before.
MdlClothLayout AcceptedCloth(const uint8_t* rec) {
    // A ComboSet keeps just the record's address, not the bytes left after it, hence the open
    // limit. This holds only for records whose extent ReadCloths has already checked against the
    // part's block.
    MdlClothLayout v;
    const MdlClothFault fault = MdlClothReadLayout(rec, SIZE_MAX, &v);
    ASSERT_TEXT(fault == MDL_CLOTH_OK, "cloth record read before");
    return v;
}

// The records of a part's cloth block in order; the reason they cannot be
// combined, or null.
const char* ReadCloths(const ModelGeometry* part, uint32_t bones, uint32_t materials,
                       std::vector<MdlClothLayout>* out) {
    out->clear();
    size_t at = 0;
    for (uint32_t i = 0; i < part->m_clothCount; ++i) {
        MdlClothLayout v;
        if (const char* why = ReadCloth(part->m_cloths.data() + at, part->m_cloths.size() - at, &v))
            return why;
        // Taken before at moves on. The layout's groupCounts, transformList and shapeList are byte
        // offsets from the start of this record.
        const uint8_t* rec = part->m_cloths.data() + at;
        if (v.material >= materials)
            return "material index beyond the part's tables";
        uint64_t sum = 0;
        for (uint32_t g = 0; g < v.groups; ++g) {
            const uint32_t n = U32(rec + v.groupCounts + 4 * g);
            // MapGroups copies each group's bones into an array of MAX_TRANSFORM_IDS entries, so
            // this limit is what keeps that copy within bounds.
            if (n > MAX_TRANSFORM_IDS)
                return "more than 4 transforms in a cloth group";
            sum += n;
        }
        // MapGroups walks the transform list by adding up the group counts. A sum that differs
        // would make it stop short or read past the list.
        if (sum != v.transforms)
            return "cloth group transform counts do not add up";
        for (uint32_t t = 0; t < v.transforms; ++t)
            if (U32(rec + v.transformList + 4 * t) >= bones)
                return "cloth bone beyond the skeleton's bones";
        for (uint32_t k = 0; k < v.shapes; ++k)
            if (U32(rec + v.shapeList + MDL_CLOTH_SHAPE_BYTES * k) >= bones)
                return "cloth bone beyond the skeleton's bones";
        out->push_back(v);
        at += v.size;
    }
    // The records have to fill the block exactly. Bytes left over mean the count and the data
    // disagree, and the part is refused.
    if (at != part->m_cloths.size())
        return "cloth records do not add up";
    return nullptr;
}

// The visibility track of each object of a part (1-based, 0 none); a later
// track overrides an earlier one.
struct PartTracks {
    std::vector<uint32_t> geosets, clouds, cloths;
};

// Each track is a flat list of (kind, index) pairs, turned here into one track number per object.
// For example, the list {0, 3, 2, 5} at t = 1 sets geosets[3] and clouds[5] to 2. It runs before
// CheckPart, which needs the geoset tracks to find the right ComboSets.
const char* MarkTracks(const ModelGeometry* part, PartTracks* out) {
    // The count is file data: every record has its header.
    if ((uint64_t)part->m_clothCount * MDL_CLOTH_HEADER_BYTES > part->m_cloths.size())
        return "cloth record cut short";
    out->geosets.assign(part->m_geosets.size(), 0);
    out->clouds.assign(part->m_cloudCount, 0);
    out->cloths.assign(part->m_clothCount, 0);
    for (size_t t = 0; t < part->m_visObjects.size(); ++t) {
        const std::vector<uint32_t>& list = part->m_visObjects[t];
        if (list.size() % 2)
            return "visibility track of odd length";
        for (size_t i = 0; i < list.size(); i += 2) {
            const uint32_t type = list[i], index = list[i + 1];
            std::vector<uint32_t>* target = nullptr;
            switch (type) {
            case MDLCOMBINE_VIS_GEOSET:
                target = &out->geosets;
                break;
            case VIS_CLOUD:
                target = &out->clouds;
                break;
            case VIS_CLOTH:
                target = &out->cloths;
                break;
            // Action points belong to the skeleton and not to the part, so the pair is passed over
            // without an index check. BuildVisTracks writes the action point entries anew from the
            // skeleton.
            case VIS_ACTION_POINT:
                continue;
            case VIS_UNSUPPORTED:
                return "unsupported visobject";
            default:
                return "visibility object of an unknown kind";
            }
            if (index >= target->size())
                return "visibility object index out of range";
            (*target)[index] = (uint32_t)t + 1;
        }
    }
    return nullptr;
}

// Checks of one part against the skeleton and the combine so far; the
// reason it cannot be combined, or null.
const char* CheckPart(Table* tbl, const ModelGeometry* part, const PartTracks& tracks, uint32_t geomFlags,
                      const HGrTexture* blit, uint32_t cloudTotal, std::vector<uint32_t>* bonePoints) {
    if (part->m_lightCount)
        return "lights in a part";
    if (part->m_lightningSystemCount)
        return "lightning systems in a part";
    if (part->m_streakSystemCount)
        return "streak systems in a part";
    if (const char* why = CheckPartMaterials(part))
        return why;
    // Bone numbers in a part are skeleton bone numbers, and remap has one entry per skeleton bone,
    // so this is the limit for the bone indices checked below.
    const uint32_t bones = (uint32_t)tbl->remap.size();
    const uint32_t materials = (uint32_t)(part->m_layeredMtls.size() + part->m_binaryMtls.mtls.size());
    // Geosets: vertex layout, groups, seams and the ComboSet they would join.
    struct Pending {
        uint32_t material, track, fvf, vertices;
    };
    std::vector<Pending> pending;
    for (size_t gi = 0; gi < part->m_geosets.size(); ++gi) {
        const ModelGeoset& g = part->m_geosets[gi];
        if (g.material >= materials)
            return "material index beyond the part's tables";
        // CollectVertices and CopyVertices read and write position, group and normal at fixed
        // offsets, so all three must be present.
        if (!(g.grFvf & GR_FVF_POSITION) || !(g.grFvf & GR_FVF_GROUP) || !(g.grFvf & GR_FVF_NORMAL) ||
            (g.grFvf & UNSUPPORTED_FVF))
            return "vertex format that cannot be combined";
        // 28 bytes are position (12), group word (4) and normal (12). The smallest accepted vertex
        // therefore has no texture pairs, and the subtraction of 28 in GatherPart cannot go below
        // zero.
        if (g.stride != GrFvfGetVertexSize(g.grFvf) || g.stride < 28 || g.vertices.size() != (size_t)g.vertexCount * g.stride)
            return "vertex data does not match its format";
        uint64_t transforms = 0;
        for (uint32_t n : g.groups) {
            if (n > MAX_TRANSFORM_IDS)
                return "more than 4 transforms in a group";
            transforms += n;
        }
        if (transforms != g.matrixIndices.size())
            return "group transform counts do not add up";
        for (uint32_t m : g.matrixIndices)
            if (m >= bones)
                return "transform beyond the skeleton's bones";
        // The group word sits at byte 12 of each vertex and later indexes groupMaps directly, so
        // it must name an existing group.
        for (uint32_t v = 0; v < g.vertexCount; ++v)
            if (U32(&g.vertices[(size_t)v * g.stride + 12]) >= g.groups.size())
                return "vertex group beyond the groups";
        // A detail level with the same count as the level before it shares that list and stores
        // none of its own. Counts of 300, 300 and 120 thus need 420 indices: one list of 300 and
        // one of 120.
        uint64_t levels = g.indexCount;
        if (g.lod1Count != g.indexCount)
            levels += g.lod1Count;
        if (g.lod2Count != g.lod1Count)
            levels += g.lod2Count;
        if (levels != g.indices.size())
            return "index counts do not add up";
        for (uint16_t i : g.indices)
            if (i >= g.vertexCount)
                return "index beyond the vertices";
        if (g.extras.size() % SEAM_BYTES)
            return "seam records of odd size";
        // Vertex numbers must rise strictly, because CollectVertices walks the seam records with
        // one cursor beside the vertices. A repeated or earlier number would never be reached.
        // Starting at -1 in a signed 64-bit value lets vertex 0 pass as the first record.
        int64_t last = -1;
        for (size_t s = 0; s < g.extras.size(); s += SEAM_BYTES) {
            const uint32_t v = U32(&g.extras[s]);
            if (v >= g.vertexCount || (int64_t)v <= last)
                return "seam records out of order";
            last = v;
        }
        pending.push_back({g.material, tracks.geosets[gi], g.grFvf, g.vertexCount});
    }
    // One vertex format per ComboSet, and room for its vertices: the uses
    // that join one ComboSet (made already, or new with this part) together.
    std::vector<const ComboSet*> existing(pending.size(), nullptr);
    std::vector<std::unique_ptr<ComboSet>> fresh(pending.size());
    // For each geoset, the first geoset of this part that joins the same ComboSet, or SIZE_MAX
    // where no ComboSet takes it. If geosets 0 and 2 share one, owner is {0, 1, 0}, and the
    // vertices of both are summed once, at geoset 0.
    std::vector<size_t> owner(pending.size(), SIZE_MAX);
    for (size_t i = 0; i < pending.size(); ++i) {
        existing[i] = ComboSetFind(tbl, part, pending[i].material, geomFlags, pending[i].track, blit, &fresh[i]);
        if (existing[i]) {
            owner[i] = i;
            for (size_t j = 0; j < i; ++j)
                if (existing[j] == existing[i]) {
                    owner[i] = owner[j];
                    break;
                }
        } else if (fresh[i]) {
            owner[i] = i;
            // Sets new with this part are not in the table yet, so two geosets of one new material
            // each get their own object. They are matched by material, and only against a j that
            // owns itself, so owner points straight at the first one.
            for (size_t j = 0; j < i; ++j)
                if (fresh[j] && owner[j] == j && IsSameMaterial(*fresh[j], *fresh[i])) {
                    owner[i] = j;
                    break;
                }
        }
    }
    for (size_t i = 0; i < pending.size(); ++i) {
        if (owner[i] != i)
            continue;  // left out, or counted with its owner
        // Starts from what earlier parts put in the set, in 64 bits so that adding the counts
        // cannot wrap. Vertices that will weld are still counted, which makes the limit a strict
        // upper bound.
        uint64_t vertices = existing[i] ? existing[i]->vertexSum : 0;
        for (size_t j = i; j < pending.size(); ++j) {
            if (owner[j] != i)
                continue;
            if (pending[j].fvf != pending[i].fvf)
                return "vertex formats differ within a material";
            vertices += pending[j].vertices;
        }
        // A ComboSet made by clouds or cloths alone has no vertex format yet, so there is nothing
        // to compare with until it holds a geoset.
        if (existing[i] && !existing[i]->geosets.empty() && existing[i]->fvf != pending[i].fvf)
            return "vertex format differs from the other parts'";
        // Exactly 65536 vertices are allowed, since the highest index is then 65535 and still fits
        // the 16-bit index that CopyIndices writes.
        if (vertices > MAX_COMBINED_VERTICES)
            return "too many vertices for one combined geoset";
    }
    std::vector<MdlClothLayout> cloths;
    if (const char* why = ReadCloths(part, bones, materials, &cloths))
        return why;
    // Clouds and their emitters.
    const uint32_t clouds = part->m_cloudCount;
    // A cloud is 22 words and an emitter 80 bytes. The two emitter tables run parallel to the
    // emitters and give the cloud and the place within that cloud.
    if (part->m_sClouds.size() != (size_t)clouds * 22 || part->m_emitters.size() != (size_t)part->m_emitterCount * 80 ||
        part->m_emitterCloud.size() != part->m_emitterCount || part->m_emitterInCloud.size() != part->m_emitterCount)
        return "cloud tables do not add up";
    // 256 clouds in total are numbered 0 to 255, so MergeClouds can store an emitter's cloud in
    // one byte.
    if (cloudTotal + clouds > MAX_CLOUDS)
        return "too many clouds";
    uint64_t keys = 0;
    for (uint32_t c = 0; c < clouds; ++c) {
        const uint32_t* w = &part->m_sClouds[(size_t)c * 22];
        float scale;
        memcpy(&scale, &w[4], 4);
        if (w[2] >= materials)
            return "material index beyond the part's tables";
        // Written as a negated comparison so that a NaN is refused too; scale < 0 would let it
        // through.
        if (!(scale >= 0))
            return "cloud with a negative scale";
        // Only a positive value is treated as a bone to check and renumber. Zero and negative
        // values pass here and are copied unchanged by MergeClouds.
        if ((int32_t)w[1] > 0 && w[1] >= bones)
            return "cloud bone beyond the skeleton's bones";
        keys += w[21];
    }
    // Word 21 of a cloud is its number of colour keys. The keys of all clouds lie one after
    // another, each with one word, one code and 16 values, so the totals must match for GatherPart
    // to slice them.
    if (keys != part->m_colorKeyWords.size() || keys != part->m_colorKeyCodes.size() ||
        keys * 16 != part->m_colorKeyValues.size())
        return "cloud colour keys do not add up";
    // Counted on a copy that replaces the caller's counts only at the very end, so a part refused
    // halfway leaves no action points behind.
    std::vector<uint32_t> points = *bonePoints;
    for (uint32_t e = 0; e < part->m_emitterCount; ++e) {
        const uint32_t bone = U32(&part->m_emitters[(size_t)e * 80]);
        const uint32_t cloud = part->m_emitterCloud[e];
        // Word 20 of a cloud is its emitter count, and an emitter's place within the cloud must
        // lie below it.
        if (cloud >= clouds || part->m_emitterInCloud[e] >= part->m_sClouds[(size_t)cloud * 22 + 20])
            return "emitter of no cloud";
        if (bone >= bones)
            return "emitter bone beyond the skeleton's bones";
        if (++points[bone] > MAX_BONE_ACTIONPOINTS)
            return "too many action points on one bone";
    }
    *bonePoints = std::move(points);
    return nullptr;
}

// Appends the part's objects to their ComboSets.
void GatherPart(Table* tbl, const ModelGeometry* part, const PartTracks& tracks, uint32_t geomFlags,
                const HGrTexture* blit) {
    // Clouds, with their emitters in order within the cloud and their keys.
    std::vector<size_t> firstKey(part->m_cloudCount + 1, 0);
    for (uint32_t c = 0; c < part->m_cloudCount; ++c)
        firstKey[c + 1] = firstKey[c] + part->m_sClouds[(size_t)c * 22 + 21];
    for (uint32_t c = 0; c < part->m_cloudCount; ++c) {
        const uint32_t* w = &part->m_sClouds[(size_t)c * 22];
        ComboSet* combo = ComboSetFind(tbl, part, w[2], geomFlags, tracks.clouds[c], blit, nullptr);
        if (!combo)
            continue;
        // The cloud's place within this ComboSet. MergeClouds adds the set's first cloud number to
        // it, so the gathered emitters need no change when earlier sets grow.
        const uint32_t local = (uint32_t)combo->clouds.size();
        combo->clouds.push_back(w);
        // Goes through the places in order and looks up the emitter for each, so emitters stored
        // as places 1, 0 are gathered as 0, 1. A place that no emitter names adds nothing.
        for (uint32_t j = 0; j < w[20]; ++j)
            for (uint32_t e = 0; e < part->m_emitterCount; ++e)
                if (part->m_emitterCloud[e] == c && part->m_emitterInCloud[e] == j) {
                    const uint8_t* src = &part->m_emitters[(size_t)e * 80];
                    combo->emitters.insert(combo->emitters.end(), src, src + 80);
                    combo->emitterCloud.push_back(local);
                    break;
                }
        for (size_t k = firstKey[c]; k < firstKey[c + 1]; ++k) {
            combo->colorKeyValues.insert(combo->colorKeyValues.end(), &part->m_colorKeyValues[k * 16],
                                         &part->m_colorKeyValues[k * 16] + 16);
            combo->colorKeyWords.push_back(part->m_colorKeyWords[k]);
            combo->colorKeyCodes.push_back(part->m_colorKeyCodes[k]);
        }
    }
    std::vector<MdlClothLayout> cloths;
    // The records passed this check in CheckPart against the real material count, so the result is
    // not tested again. UINT32_MAX merely opens the material limit, and the layouts are read for
    // their sizes and materials.
    ReadCloths(part, (uint32_t)tbl->remap.size(), UINT32_MAX, &cloths);
    ASSERT_TEXT(cloths.size() == part->m_clothCount, "clothIndex==count");
    size_t at = 0;
    for (uint32_t k = 0; k < part->m_clothCount; ++k) {
        const uint8_t* rec = part->m_cloths.data() + at;
        // Moves on before the ComboSet is looked up, so a cloth that is left out still takes its
        // bytes and the next record is found.
        at += cloths[k].size;
        ComboSet* combo = ComboSetFind(tbl, part, cloths[k].material, geomFlags, tracks.cloths[k], blit, nullptr);
        if (combo)
            combo->cloths.push_back(rec);
    }
    for (size_t gi = 0; gi < part->m_geosets.size(); ++gi) {
        const ModelGeoset& g = part->m_geosets[gi];
        ComboSet* combo = ComboSetFind(tbl, part, g.material, geomFlags, tracks.geosets[gi], blit, nullptr);
        if (!combo)
            continue;
        // The first geoset fixes the vertex format of the set, and CheckPart holds later ones to
        // it. A stride of 44 gives (44 - 28) / 8 = 2 texture pairs.
        if (combo->geosets.empty()) {
            combo->fvf = g.grFvf;
            combo->stride = GrFvfGetVertexSize(g.grFvf);
            combo->texPairs = (combo->stride - 28) / 8;
        }
        ASSERT_TEXT(combo->fvf == g.grFvf, "combo->fvf == geoHdr.fvf");
        combo->geosets.push_back(&g);
        combo->vertexSum += g.vertexCount;
        combo->indexCounts[0] += g.indexCount;
        combo->indexCounts[1] += g.lod1Count;
        combo->indexCounts[2] += g.lod2Count;
    }
}

// Finds the group of this ComboSet with the given bones, or appends it. Sorting makes {5, 2} and
// {2, 5} the same group: for 2, 5 the hash goes 0, 16, 168. Repeated bones are kept, so {3, 3} and
// {3} stay different groups. An append may move the elements of groups, so references into it must
// be taken after this call.
uint32_t FindGroup(ComboSet* combo, uint32_t count, const uint32_t* transforms) {
    ASSERT_TEXT(count <= MAX_TRANSFORM_IDS, "transformCount <= MAX_TRANSFORM_IDS");
    uint32_t sorted[MAX_TRANSFORM_IDS] = {};
    std::copy(transforms, transforms + count, sorted);
    std::sort(sorted, sorted + count);
    uint32_t hash = 0;
    for (uint32_t i = 0; i < count; ++i)
        hash = Rotl3(hash ^ sorted[i]);
    auto range = combo->groupHash.equal_range(hash);
    for (auto it = range.first; it != range.second; ++it) {
        const GroupData& g = combo->groups[it->second];
        // Different sets can share a hash, so the bones themselves decide.
        if (g.transformCount == count && std::equal(sorted, sorted + count, g.transforms))
            return it->second;
    }
    GroupData g;
    g.transformCount = count;
    std::copy(sorted, sorted + count, g.transforms);
    const uint32_t index = (uint32_t)combo->groups.size();
    combo->groups.push_back(g);
    combo->groupHash.emplace(hash, index);
    return index;
}

void MarkTransformed(Table* tbl, const GroupData& g) {
    for (uint32_t i = 0; i < g.transformCount; ++i)
        tbl->remap[g.transforms[i]].usage = MDL_BONE_TRANSFORMED;
}

// Gives every ComboSet its groups and fills groupMaps, which turns a part's own group number into
// the set's. Bones of cloths and clouds are marked used here at once. Groups of geosets get no
// flag and mark no bones yet; that waits until a vertex really uses them, so that unused groups
// drop out.
void MapGroups(Table* tbl) {
    for (auto& cp : tbl->combos) {
        ComboSet& c = *cp;
        for (const uint8_t* rec : c.cloths) {
            const MdlClothLayout v = AcceptedCloth(rec);
            uint32_t t = 0;
            for (uint32_t g = 0; g < v.groups; ++g) {
                const uint32_t n = U32(rec + v.groupCounts + 4 * g);
                uint32_t set[MAX_TRANSFORM_IDS];
                for (uint32_t i = 0; i < n; ++i) {
                    set[i] = U32(rec + v.transformList + 4 * (t + i));
                    tbl->remap[set[i]].usage = MDL_BONE_TRANSFORMED;
                }
                // Flag 2 says a cloth uses the group, flag 1 that vertices do. They are kept apart
                // because JoinSeams may take the last vertex out of a group that a cloth still
                // needs.
                c.groups[FindGroup(&c, n, set)].flags |= 2;
                t += n;
            }
            ASSERT_TEXT(t == v.transforms, "transCount==cloth.transCount");
            for (uint32_t k = 0; k < v.shapes; ++k) {
                const uint32_t bone = U32(rec + v.shapeList + MDL_CLOTH_SHAPE_BYTES * k);
                tbl->remap[bone].usage = MDL_BONE_TRANSFORMED;
                // A cloth shape hangs on one bone, so it asks for a group made of that bone alone.
                c.groups[FindGroup(&c, 1, &bone)].flags |= 2;
            }
        }
        c.groupMaps.resize(c.geosets.size());
        for (size_t gi = 0; gi < c.geosets.size(); ++gi) {
            const ModelGeoset& g = *c.geosets[gi];
            const uint32_t* t = g.matrixIndices.data();
            for (uint32_t n : g.groups) {
                c.groupMaps[gi].push_back(FindGroup(&c, n, t));
                t += n;
            }
            ASSERT_TEXT(t == g.matrixIndices.data() + g.matrixIndices.size(), "transforms==transTerm");
        }
        for (const uint32_t* w : c.clouds)
            if ((int32_t)w[1] > 0)
                tbl->remap[w[1]].usage = MDL_BONE_TRANSFORMED;
    }
}

// Splits the vertices of one ComboSet into runs and seam vertices. With one group throughout, 10
// vertices and seam records for 4 and 7, the copies are 0-3, 4, 5-6, 7 and 8-9. Seams are shared
// by the whole table, so vertices from different sets and parts meet in one SeamVertex.
void CollectVertices(Table* tbl, uint32_t comboIndex) {
    ComboSet& c = *tbl->combos[comboIndex];
    for (uint32_t gi = 0; gi < (uint32_t)c.geosets.size(); ++gi) {
        const ModelGeoset& g = *c.geosets[gi];
        const uint32_t stride = c.stride;
        size_t seam = 0;
        const size_t seams = g.extras.size() / SEAM_BYTES;
        uint32_t v = 0;
        while (v < g.vertexCount) {
            const uint8_t* src = &g.vertices[(size_t)v * stride];
            const uint32_t group = c.groupMaps[gi][U32(src + 12)];
            const uint8_t* rec = seam < seams ? &g.extras[seam * SEAM_BYTES] : nullptr;
            if (!rec || U32(rec) != v) {
                // A run ends at the next seam vertex, at a change of the part's group or at the
                // last vertex, whichever comes first, because each copy goes to a single group.
                const uint32_t next = rec ? U32(rec) : g.vertexCount;
                const uint32_t srcGroup = U32(src + 12);
                uint32_t end = v + 1;
                while (end < next && U32(&g.vertices[(size_t)end * stride + 12]) == srcGroup)
                    ++end;
                CopyVertex cv;
                cv.src = src;
                cv.srcIndex = v;
                cv.vertexCount = end - v;
                cv.geoset = gi;
                tbl->copies.push_back(cv);
                GroupData& gd = c.groups[group];
                // Ordinary vertices cannot give up a bone, so all bones of their group count as
                // used from here on. JoinSeams decides about seam vertices by these marks.
                MarkTransformed(tbl, gd);
                gd.copies.push_back((uint32_t)tbl->copies.size() - 1);
                gd.flags |= 1;
                v = end;
                continue;
            }
            // A seam vertex.
            const uint32_t keyA = U32(rec + 4), keyB = U32(rec + 8);
            // The sum only picks the hash bucket and may wrap. Keys (1, 4) and (2, 3) both give 5,
            // so both words are compared below.
            const uint32_t key = keyA + keyB;
            uint32_t sv = UINT32_MAX;
            auto range = tbl->seamHash.equal_range(key);
            for (auto it = range.first; it != range.second; ++it)
                if (tbl->seams[it->second].keyA == keyA && tbl->seams[it->second].keyB == keyB &&
                    it->second < sv)
                    sv = it->second;
            // The first vertex met with these keys gives the seam its position and normal.
            // CopyVertices writes them over the later ones, which closes small gaps between parts.
            if (sv == UINT32_MAX) {
                SeamVertex s;
                s.keyA = keyA;
                s.keyB = keyB;
                memcpy(s.position, src, 12);
                memcpy(s.normal, src + 16, 12);
                sv = (uint32_t)tbl->seams.size();
                tbl->seams.push_back(std::move(s));
                tbl->seamHash.emplace(key, sv);
            }
            // Recorded for each seam vertex, welded or not, so that JoinSeams sees the bones from
            // all sides of the seam. The bones are deliberately not marked used here.
            tbl->seams[sv].groups.push_back({comboIndex, group});
            CopyVertex cv;
            cv.src = src;
            cv.srcIndex = v;
            cv.vertexCount = 1;
            cv.geoset = gi;
            tbl->copies.push_back(cv);
            const uint32_t copy = (uint32_t)tbl->copies.size() - 1;
            bool welded = false;
            // Each cmd stands for one vertex that will really be written. A seam vertex welds onto
            // it when both belong to the same ComboSet and their texture coordinates match; a
            // different bone group does not prevent it.
            for (uint32_t cmd : tbl->seams[sv].cmds) {
                SeamCopyCmd& sc = tbl->cmds[cmd];
                if (sc.combo == comboIndex &&
                    (!c.texPairs || MdlFvfTexCoordsMatch(c.fvf, stride, tbl->copies[sc.rep].src, src))) {
                    // A welded vertex enters no group's copies, so it takes no room in the vertex
                    // buffer. CopyVertices points its index at the representative instead.
                    sc.verts.push_back(copy);
                    welded = true;
                    break;
                }
            }
            if (!welded) {
                SeamCopyCmd sc;
                sc.rep = copy;
                sc.group = group;
                sc.combo = comboIndex;
                tbl->cmds.push_back(sc);
                tbl->seams[sv].cmds.push_back((uint32_t)tbl->cmds.size() - 1);
                // Set on the representative alone. CopyVertices takes it as the sign to apply the
                // seam's position and normal and to map the welded vertices.
                tbl->copies[copy].seamVert = (int32_t)sv;
                c.groups[group].copies.push_back(copy);
                c.groups[group].flags |= 1;
            }
            ++seam;
            ++v;
        }
        ASSERT_TEXT(v == g.vertexCount, "srcVertexIndex == geoHdr.vertexCount");
        ASSERT_TEXT(seam == seams, "seamTerm==currSeamVert");
    }
}

// Gives all representatives of a seam the same bone set, so that both sides move together when
// animated. Only bones already used elsewhere are taken: with groups {4, 7} and {7, 9} and bone 9
// unused, both sides end in {4, 7}. All ComboSets must have been collected before, since a later
// one may be what uses a bone.
void JoinSeams(Table* tbl) {
    for (SeamVertex& s : tbl->seams) {
        uint32_t set[MAX_TRANSFORM_IDS];
        uint32_t count = 0;
        for (const SeamGroup& sg : s.groups) {
            const GroupData& g = tbl->combos[sg.combo]->groups[sg.group];
            for (uint32_t i = 0; i < g.transformCount; ++i) {
                const uint32_t t = g.transforms[i];
                if (tbl->remap[t].usage == MDL_BONE_UNUSED || std::find(set, set + count, t) != set + count)
                    continue;
                // The first four bones found stay and each further one is dropped with a warning.
                // The order is that in which the seam's vertices were collected.
                if (count == MAX_TRANSFORM_IDS) {
                    LogMsgA(LOG_WARNING, "too many seam groups for combine");
                    continue;
                }
                set[count++] = t;
            }
        }
        // No bone of the seam is used by anything else, so there is nothing to reduce to. The
        // bones are marked used, the representatives stay in their own groups, and seams handled
        // later already see these bones as used.
        if (!count) {
            for (const SeamGroup& sg : s.groups)
                MarkTransformed(tbl, tbl->combos[sg.combo]->groups[sg.group]);
            continue;
        }
        for (uint32_t cmd : s.cmds) {
            SeamCopyCmd& sc = tbl->cmds[cmd];
            ComboSet& c = *tbl->combos[sc.combo];
            // The set's own group for these bones, made if it has none. It must come before the
            // reference from is taken, as the call may append to groups.
            const uint32_t to = FindGroup(&c, count, set);
            if (to == sc.group)
                continue;
            GroupData& from = c.groups[sc.group];
            from.copies.erase(std::find(from.copies.begin(), from.copies.end(), sc.rep));
            // Without vertices or cloths the old group loses its last flag, gets no number and is
            // not written. That matters because its bones may be unused and have no new number.
            if (from.copies.empty())
                from.flags &= ~1u;
            c.groups[to].copies.push_back(sc.rep);
            c.groups[to].flags |= 1;
            sc.group = to;
        }
    }
}

// Numbers the groups with a flag in list order, which is also the order CreateGeosets writes them
// in, so the number is the group's index in the combined geoset. Flags 2, 0, 1 give numbers 0,
// none, 1. It must follow JoinSeams, which still adds and empties groups.
bool NumberGroups(Table* tbl) {
    bool tooMany = false;
    for (auto& cp : tbl->combos) {
        int32_t n = 0;
        for (GroupData& g : cp->groups)
            if (g.flags)
                g.number = n++;
        tooMany = tooMany || n > 256;
    }
    return tooMany;
}

// Rebuilds the (kind, index) lists for the combined objects, the reverse of MarkTracks. Track
// numbers are 1-based, so track n fills lists[n - 1]. Parts may use more tracks than the skeleton
// has, hence the larger of both counts.
void BuildVisTracks(Table* tbl, ModelGeometry* geom, const ModelSkeleton* skel) {
    uint32_t tracks = (uint32_t)skel->m_visTracks.size();
    for (auto& c : tbl->combos)
        tracks = std::max(tracks, c->track);
    std::vector<std::vector<uint32_t>> lists(tracks);
    if (!(geom->m_flags & MODEL_GEOMETRY_FLAG_COMBINED)) {
        const uint32_t n = (uint32_t)std::min<size_t>(skel->m_actionPointCount, skel->m_actionPoints.size() / 24);
        for (uint32_t i = 0; i < n; ++i) {
            const uint8_t* ap = &skel->m_actionPoints[(size_t)i * 24];
            const uint32_t track = U32(ap + 20);
            // An action point whose first word is zero, or whose track is 0 or too high, gets no
            // entry.
            if (!U32(ap) || !track || track > tracks)
                continue;
            lists[track - 1].push_back(VIS_ACTION_POINT);
            lists[track - 1].push_back(i);
        }
    }
    // The numbers also advance for ComboSets without a track, since MergeClouds and MergeCloths
    // append in this same order. If a first set without a track has two clouds and the next set,
    // on track 1, has one, the first list gets the pair (2, 2).
    uint32_t geoset = 0, cloud = 0, cloth = 0;
    for (auto& c : tbl->combos) {
        if (c->track) {
            std::vector<uint32_t>& l = lists[c->track - 1];
            if (!c->geosets.empty()) {
                l.push_back(MDLCOMBINE_VIS_GEOSET);
                l.push_back(geoset);
            }
            for (size_t k = 0; k < c->clouds.size(); ++k) {
                l.push_back(VIS_CLOUD);
                l.push_back(cloud + (uint32_t)k);
            }
            for (size_t k = 0; k < c->cloths.size(); ++k) {
                l.push_back(VIS_CLOTH);
                l.push_back(cloth + (uint32_t)k);
            }
        }
        geoset += c->geosets.empty() ? 0 : 1;
        cloud += (uint32_t)c->clouds.size();
        cloth += (uint32_t)c->cloths.size();
    }
    // Empty lists at the end are dropped, but never below the skeleton's own track count.
    while (!lists.empty() && lists.back().empty() && lists.size() > skel->m_visTracks.size())
        lists.pop_back();
    geom->m_visObjects = std::move(lists);
}

// Writes the vertices group by group and records in vertexMaps where each source vertex went. Two
// things are replaced on the way: the group word, which takes the combined number, and the
// position and normal of seam representatives. NumberGroups must have run before.
void CopyVertices(Table* tbl, ComboSet* c) {
    // Sized for the case that nothing welds, and cut at the end to what was written: 100 source
    // vertices of which 10 were welded leave 90.
    c->verts.assign((size_t)c->vertexSum * c->stride, 0);
    c->vertexMaps.resize(c->geosets.size());
    for (size_t gi = 0; gi < c->geosets.size(); ++gi)
        c->vertexMaps[gi].assign(c->geosets[gi]->vertexCount, 0);
    uint32_t next = 0;
    for (GroupData& g : c->groups) {
        for (uint32_t ci : g.copies) {
            const CopyVertex& cv = tbl->copies[ci];
            uint8_t* dst = &c->verts[(size_t)next * c->stride];
            memcpy(dst, cv.src, (size_t)cv.vertexCount * c->stride);
            for (uint32_t k = 0; k < cv.vertexCount; ++k) {
                PutU32(dst + (size_t)k * c->stride + 12, (uint32_t)g.number);
                c->vertexMaps[cv.geoset][cv.srcIndex + k] = next + k;
            }
            if (cv.seamVert >= 0) {
                ASSERT_TEXT(cv.vertexCount == 1, "1==cv->vertexCount");
                const SeamVertex& s = tbl->seams[(size_t)cv.seamVert];
                memcpy(dst, s.position, 12);
                memcpy(dst + 16, s.normal, 12);
                for (uint32_t cmd : s.cmds) {
                    const SeamCopyCmd& sc = tbl->cmds[cmd];
                    // A seam can have several representatives, in other sets or with other texture
                    // coordinates. Only the vertices welded onto this copy may be sent to it.
                    if (sc.rep != ci)
                        continue;
                    for (uint32_t w : sc.verts) {
                        const CopyVertex& scv = tbl->copies[w];
                        ASSERT_TEXT(scv.vertexCount == 1 && scv.seamVert < 0, "1==scv->vertexCount");
                        c->vertexMaps[scv.geoset][scv.srcIndex] = next;
                    }
                }
            }
            next += cv.vertexCount;
        }
    }
    ASSERT_TEXT(next <= c->vertexSum, "dstVert <= combo.verts.Term()");
    c->verts.resize((size_t)next * c->stride);
}

// Joins the index lists of a set per detail level, each index passed through vertexMaps. A level
// that is empty in all geosets stays empty.
void CopyIndices(ComboSet* c) {
    for (uint32_t level = 0; level < 3; ++level) {
        if (!c->indexCounts[level])
            continue;
        std::vector<uint16_t>& out = c->tris[level];
        for (size_t gi = 0; gi < c->geosets.size(); ++gi) {
            const ModelGeoset& g = *c->geosets[gi];
            // The level a geoset gives: its own where it has one.
            uint32_t src = 0;
            if (level >= 1 && g.lod1Count != g.indexCount)
                src = 1;
            if (level == 2 && g.lod2Count != g.lod1Count)
                src = 2;
            uint32_t count = 0;
            const uint16_t* list = g.Lod(src, &count);
            // The cast loses nothing, because CheckPart limits a set to 65536 vertices.
            for (uint32_t i = 0; i < count; ++i)
                out.push_back((uint16_t)c->vertexMaps[gi][list[i]]);
        }
        ASSERT_TEXT(out.size() >= c->indexCounts[level], "indexCount>=combo.indexCounts[detailIndex]");
    }
}

// Makes at most one geoset from each ComboSet, however many part geosets it holds. The vertices
// are moved out of the set, so CopyVertices and CopyIndices must have finished with it.
void CreateGeosets(Table* tbl, ModelGeometry* geom) {
    for (auto& cp : tbl->combos) {
        ComboSet& c = *cp;
        if (!c.vertexSum) {
            ASSERT_TEXT(c.cloths.size() || c.clouds.size(), "combo.cloths.Count() || combo.clouds.Count()");
            continue;
        }
        ModelGeoset g{};
        g.material = (uint16_t)c.number;
        g.grFvf = c.fvf;
        g.mdlFvf = c.geosets[0]->mdlFvf;
        g.stride = c.stride;
        g.vertexCount = (uint32_t)(c.verts.size() / c.stride);
        g.indexCount = (uint32_t)c.tris[0].size();
        g.lod1Count = (uint32_t)c.tris[1].size();
        g.lod2Count = (uint32_t)c.tris[2].size();
        g.indices = c.tris[0];
        // Lists are appended by the same rule CheckPart counts them by: a level is stored only
        // when its count differs from the level before.
        if (g.lod1Count != g.indexCount)
            g.indices.insert(g.indices.end(), c.tris[1].begin(), c.tris[1].end());
        if (g.lod2Count != g.lod1Count)
            g.indices.insert(g.indices.end(), c.tris[2].begin(), c.tris[2].end());
        for (const GroupData& gd : c.groups) {
            if (!gd.flags)
                continue;
            g.groups.push_back(gd.transformCount);
            for (uint32_t i = 0; i < gd.transformCount; ++i) {
                // Every written group has vertices or a cloth, and so used bones, which is why -1
                // (no new number) is not expected here.
                const int32_t t = tbl->remap[gd.transforms[i]].transform;
                ASSERT_TEXT(t != -1, "(unsigned)-1!=transformRemap[group->transforms[i]].transform");
                g.matrixIndices.push_back((uint32_t)t);
            }
        }
        ASSERT_TEXT(!g.groups.empty() && !g.matrixIndices.empty(), "groupCounts.Count()");
        g.vertices = std::move(c.verts);
        geom->m_geosets.push_back(std::move(g));
    }
}

// Writes the clouds in ComboSet order with new bone and material numbers, then all emitters sorted
// together. The keys are appended in the same order as the clouds, since a reader finds a cloud's
// keys only by adding up the counts before it.
void MergeClouds(Table* tbl, ModelGeometry* geom) {
    uint32_t e = 0;
    struct Emitter {
        uint8_t bytes[80];
        uint32_t cloud;
    };
    std::vector<Emitter> emitters;
    for (auto& cp : tbl->combos) {
        const ComboSet& c = *cp;
        // Turns the set's own cloud numbers into combined ones: with 3 clouds written so far,
        // local cloud 1 becomes 4.
        const uint32_t firstCloud = geom->m_cloudCount;
        for (const uint32_t* w : c.clouds) {
            uint32_t copy[22];
            memcpy(copy, w, sizeof copy);
            if ((int32_t)copy[1] > 0)
                copy[1] = (uint32_t)tbl->remap[copy[1]].transform;
            copy[2] = (uint32_t)c.number;
            geom->m_sClouds.insert(geom->m_sClouds.end(), copy, copy + 22);
            ++geom->m_cloudCount;
        }
        for (size_t k = 0; k * 80 < c.emitters.size(); ++k, ++e) {
            Emitter em;
            memcpy(em.bytes, &c.emitters[k * 80], 80);
            // emitterActPtMap has one entry per emitter, read in ComboSet order and then emitter
            // order. e therefore runs on across the sets, and the assertion after the loop checks
            // that the two counts agree.
            PutU32(em.bytes + 16, tbl->emitterActPtMap[e]);
            em.cloud = firstCloud + c.emitterCloud[k];
            emitters.push_back(em);
        }
        geom->m_colorKeyValues.insert(geom->m_colorKeyValues.end(), c.colorKeyValues.begin(),
                                      c.colorKeyValues.end());
        geom->m_colorKeyWords.insert(geom->m_colorKeyWords.end(), c.colorKeyWords.begin(), c.colorKeyWords.end());
        geom->m_colorKeyCodes.insert(geom->m_colorKeyCodes.end(), c.colorKeyCodes.begin(), c.colorKeyCodes.end());
    }
    ASSERT_TEXT(e == tbl->emitterActPtMap.size(), "j==emitterActPtMap.Count()");
    // Orders by the single byte at offset 16 of the record; emitters equal there keep the order
    // they were gathered in.
    std::stable_sort(emitters.begin(), emitters.end(),
                     [](const Emitter& a, const Emitter& b) { return a.bytes[16] < b.bytes[16]; });
    // The sort may change the order within a cloud, so the places are counted anew from 0 instead
    // of taken from the part.
    std::vector<uint32_t> inCloud(geom->m_cloudCount, 0);
    for (const Emitter& em : emitters) {
        geom->m_emitters.insert(geom->m_emitters.end(), em.bytes, em.bytes + 80);
        geom->m_emitterCloud.push_back((uint8_t)em.cloud);
        geom->m_emitterInCloud.push_back((uint8_t)inCloud[em.cloud]++);
    }
    geom->m_emitterCount = (uint32_t)emitters.size();
    if (geom->m_cloudCount)
        geom->m_flags |= MODEL_GEOMETRY_FLAG_EFFECTS;
}

// The cloth records of every ComboSet in order, each copied whole with its
// group and shape bones as new transform numbers and the combined material.
void MergeCloths(Table* tbl, ModelGeometry* geom) {
    for (auto& cp : tbl->combos) {
        const ComboSet& c = *cp;
        for (const uint8_t* rec : c.cloths) {
            const MdlClothLayout v = AcceptedCloth(rec);
            const size_t at = geom->m_cloths.size();
            geom->m_cloths.insert(geom->m_cloths.end(), rec, rec + v.size);
            // Fetched after the insert, because growing m_cloths can move the block. For the same
            // reason the position is remembered as an offset.
            uint8_t* copy = geom->m_cloths.data() + at;
            PutU32(copy + 8, (uint32_t)c.number);
            // Works on the copy, so the part's record keeps its skeleton bone numbers. MapGroups
            // marked these same bones as used, so each is expected to have a new number.
            auto renumber = [&](uint8_t* word) {
                const int32_t t = tbl->remap[U32(word)].transform;
                ASSERT_TEXT(t != -1, "(unsigned)-1!=transformRemap[bone].transform");
                PutU32(word, (uint32_t)t);
            };
            for (uint32_t t = 0; t < v.transforms; ++t)
                renumber(copy + v.transformList + 4 * t);
            for (uint32_t k = 0; k < v.shapes; ++k)
                renumber(copy + v.shapeList + MDL_CLOTH_SHAPE_BYTES * k);
            ++geom->m_clothCount;
        }
    }
    if (geom->m_clothCount)
        geom->m_flags |= MODEL_GEOMETRY_FLAG_EFFECTS;
}

}  // namespace

// Expects a geom without geosets, cloths or lightning systems; its flags on entry already steer
// the combine. A part that is null, made for another skeleton or refused by a check adds nothing,
// and its partFlags entry is 0. The parts are read through pointers until the very end, so they
// must live and stay unchanged throughout the call.
void MdlCombineGeometry(ModelGeometry* geom, uint32_t count, ModelGeometry* const* parts, ModelSkeleton* skel,
                        const HGrTexture* blitTextures, uint32_t* partFlags) {
    ASSERT_TEXT(geom->m_geosets.empty(), "!m_geoCount");
    ASSERT_TEXT(!geom->m_clothCount, "!m_clothCount");
    ASSERT_TEXT(!geom->m_lightningSystemCount, "!m_lightningSystemCount");
    geom->m_modelSignature = skel->m_modelSignature;
    geom->m_visualSignature = skel->m_visualSignature;
    Table tbl;
    const uint32_t bones = (uint32_t)skel->m_boneFlags.size();
    tbl.remap.assign(bones, MdlCombineBone());
    tbl.combos.reserve((size_t)count * 2);

    // Action points per bone so far: the skeleton's own, then the emitters.
    std::vector<uint32_t> bonePoints(bones, 0);
    // Stops at the stored bytes or at the count, whichever ends first. An action point is 24 bytes
    // with its bone at byte 16.
    if (!(geom->m_flags & MODEL_GEOMETRY_FLAG_COMBINED))
        for (size_t i = 0; i + 24 <= skel->m_actionPoints.size() && i / 24 < skel->m_actionPointCount; i += 24) {
            const uint32_t bone = U32(&skel->m_actionPoints[i + 16]);
            if (bone < bones)
                ++bonePoints[bone];
        }
    uint32_t cloudTotal = 0;
    bool first = true;
    for (uint32_t i = 0; i < count; ++i) {
        const ModelGeometry* part = parts[i];
        if (partFlags)
            partFlags[i] = 0;
        if (!part)
            continue;
        if (part->m_modelSignature != skel->m_modelSignature || part->m_visualSignature != skel->m_visualSignature)
            continue;  // made against another skeleton
        FileRef ref;
        PartTracks tracks;
        const char* why = MarkTracks(part, &tracks);
        if (!why)
            why = CheckPart(&tbl, part, tracks, geom->m_flags, blitTextures, cloudTotal, &bonePoints);
        if (why) {
            LogMsgA(LOG_WARNING, "Model: part '%S' left out of the combine: %s", FileText(part, &ref), why);
            continue;
        }
        if (partFlags)
            partFlags[i] = part->m_classFlags;
        // Reached only after all checks have passed, so from here on the part's share can be added
        // without having to undo anything.
        geom->m_classFlags |= part->m_classFlags;
        geom->m_flags |= part->m_flags & ~MODEL_GEOMETRY_FLAG_LOOSE;
        geom->m_materialMode = std::max(geom->m_materialMode, part->m_materialMode);
        // These values come from the first accepted part, which need not be parts[0].
        if (first) {
            geom->m_word4 = part->m_word4;
            geom->m_word20 = part->m_word20;
            geom->m_lodFactor[0] = part->m_lodFactor[0];
            geom->m_lodFactor[1] = part->m_lodFactor[1];
            first = false;
        }
        cloudTotal += part->m_cloudCount;
        GatherPart(&tbl, part, tracks, geom->m_flags, blitTextures);
    }

    MapGroups(&tbl);
    // A loop of its own, finished before JoinSeams, because bone usage has to be complete across
    // all ComboSets.
    for (uint32_t c = 0; c < (uint32_t)tbl.combos.size(); ++c)
        CollectVertices(&tbl, c);
    JoinSeams(&tbl);
    // Only a warning: the combine goes on with the groups as numbered.
    if (NumberGroups(&tbl)) {
        FileRef ref;
        LogMsgA(LOG_WARNING, "Too many groups for '%S'", FileText(skel, &ref));
    }
    BuildVisTracks(&tbl, geom, skel);
    MergeActionPoints(&tbl, geom, skel);
    RemapSkeleton(&tbl, geom, skel);
    BuildPathTables(&tbl, geom);
    NumberMaterials(&tbl);
    BuildLayeredMtls(&tbl, geom);
    BuildBinaryMtls(&tbl, geom);
    FilterTexAnims(geom, skel);
    // Comes after the group numbering, since CopyVertices writes group numbers into the vertices.
    // For each set the vertices go first, because CopyIndices reads the vertexMaps they fill.
    for (auto& c : tbl.combos) {
        CopyVertices(&tbl, c.get());
        CopyIndices(c.get());
    }
    CreateGeosets(&tbl, geom);
    MergeClouds(&tbl, geom);
    MergeCloths(&tbl, geom);
}
