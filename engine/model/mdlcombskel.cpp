// The skeleton side of combining part models: the composited skeleton keeps
// only the bones the combined geometry and the action points need, written
// as a push/pop sequence on the matrix stack, and everything that names
// bones (the bone arrays of the lineage, the bone lists, the action points
// with one new point per cloud emitter, the texture animations) follows.
#include <algorithm>
#include <cstring>

#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "engine/model/mdlcombine_int.h"

namespace {

// In the flags read, the low byte is the parent as a 1-based bone number, with 0 for a root. In
// the flags written, the same byte is the number of matrices to pop before the bone.
constexpr uint32_t POPCOUNT_MASK = 0xFF;
constexpr uint32_t BILLBOARD_MASK = 0xC0000000;
constexpr uint32_t HIERARCHY_ONLY = 0x10000000;
// The point count written into a bone's flags is capped one below this, at 30.
constexpr uint32_t MAX_ANIM_ACTIONPOINTS = 31;

uint32_t MdlcombskelWord(const uint8_t* p, uint32_t i) {
    // Copied bytewise because the records lie in byte arrays that promise no 4-byte alignment.
    uint32_t w;
    memcpy(&w, p + i * 4, 4);
    return w;
}

}  // namespace

// Works in two passes: usage first spreads up to the ancestors, then the kept bones are numbered
// in order and their parent links become pop counts. Returns the number of kept bones;
// transformCount gets only those that own a transform, and lastPop the entries left on the stack
// after the last bone.
uint32_t MdlCombineRebuildBones(uint32_t boneCount, const float* pivots, const uint32_t* boneFlags,
                                MdlCombineBone* remap, uint32_t* transformCount, uint32_t* lastPop) {
    // Every ancestor of a kept bone is kept (parents precede children).
    uint32_t kept = 0;
    // Backwards, so that a parent marked here is itself visited later and passes the mark on. In a
    // chain 0, 1, 2 with only bone 2 used, bone 2 marks 1 and 1 marks 0, and kept becomes 3.
    for (uint32_t i = boneCount; i-- > 0;) {
        MdlCombineBone& b = remap[i];
        if (b.usage == MDL_BONE_UNUSED) {
            b.transform = -1;
            continue;
        }
        ++kept;
        const uint32_t parent = boneFlags[i] & POPCOUNT_MASK;
        if (parent && parent - 1 < i && remap[parent - 1].usage == MDL_BONE_UNUSED)
            remap[parent - 1].usage = MDL_BONE_HIERARCHY;
    }
    // The 1-based source numbers of the bones from a root down to the current one.
    std::vector<uint32_t> stack;
    uint32_t nextBone = 0, nextTransform = 0;
    for (uint32_t i = 0; i < boneCount; ++i) {
        MdlCombineBone& b = remap[i];
        uint32_t flags = boneFlags[i] & BILLBOARD_MASK;
        switch (b.usage) {
        case MDL_BONE_UNUSED:
            b.newBone = -1;
            continue;
        case MDL_BONE_TRANSFORMED:
            b.transform = (int32_t)nextTransform++;
            break;
        case MDL_BONE_HIERARCHY:
            // The bone keeps its place in the walk for its children and action points but takes no
            // transform slot.
            b.transform = -1;
            flags |= HIERARCHY_ONLY;
            break;
        default:
            ASSERT_TEXT(0, "No valid case for switch variable 'BoneFlags'");
            continue;
        }
        b.newBone = (int32_t)nextBone++;
        uint32_t parent = boneFlags[i] & POPCOUNT_MASK;
        if (parent > i)  // a parent after its child names no bone
            parent = 0;
        size_t top = stack.size();
        // Example: bone 1 hangs on 0, 2 on 1, and 3 on 0. At bone 3 the stack holds 1, 2, 3 and
        // the parent is 1, so two entries are popped and 4 is pushed. A root pops everything,
        // since no entry is 0.
        while (top > 0 && stack[top - 1] != parent)
            --top;
        // The parent's entry stays; a parent that is not on the stack (not
        // in walking order) pops everything, as a root does.
        const uint32_t pops = parent && top ? (uint32_t)(stack.size() - top) : (uint32_t)stack.size();
        stack.resize(stack.size() - pops);
        const uint32_t count = std::min(b.actionPtCount, MAX_ANIM_ACTIONPOINTS - 1);
        flags |= std::min(pops, POPCOUNT_MASK) | (count << 8);
        b.flags = flags;
        if (pivots)
            memcpy(b.pivot, pivots + (size_t)i * 3, sizeof b.pivot);
        stack.push_back(i + 1);
    }
    *transformCount = nextTransform;
    *lastPop = (uint32_t)std::min<size_t>(stack.size(), POPCOUNT_MASK);
    return kept;
}

namespace mdlcombine {

// Has to run before RemapSkeleton: the usage marks and point counts set here decide which bones
// MdlCombineRebuildBones keeps and what it writes into their flags.
void MergeActionPoints(Table* tbl, ModelGeometry* geom, ModelSkeleton* skel) {
    struct Point {
        uint32_t words[6];
        int32_t emitter;
    };
    std::vector<Point> points;
    // With the combined flag set, the skeleton's old points are left out and the list is built
    // from the emitters alone.
    if (!(geom->m_flags & MODEL_GEOMETRY_FLAG_COMBINED)) {
        const uint32_t n = (uint32_t)std::min<size_t>(skel->m_actionPointCount, skel->m_actionPoints.size() / 24);
        for (uint32_t i = 0; i < n; ++i) {
            Point p;
            memcpy(p.words, &skel->m_actionPoints[(size_t)i * 24], 24);
            p.emitter = -1;
            points.push_back(p);
        }
    }
    int32_t e = 0;
    for (auto& c : tbl->combos) {
        // The counter e runs on across the combos, so it numbers the emitters of the whole table.
        // Word 0 of an 80-byte emitter record is its bone and goes to word 4 of the point.
        for (size_t k = 0; k * 80 < c->emitters.size(); ++k, ++e) {
            const uint8_t* em = &c->emitters[k * 80];
            Point p = {{0, MdlcombskelWord(em, 1), MdlcombskelWord(em, 2), MdlcombskelWord(em, 3), MdlcombskelWord(em, 0), 0}, e};
            points.push_back(p);
        }
    }
    const uint32_t bones = (uint32_t)tbl->remap.size();
    for (const Point& p : points) {
        const uint32_t bone = p.words[4];
        if (bone >= bones)
            continue;
        // Only an unused bone is raised; a bone that already has a transform must not lose it.
        if (tbl->remap[bone].usage == MDL_BONE_UNUSED)
            tbl->remap[bone].usage = MDL_BONE_HIERARCHY;
        ++tbl->remap[bone].actionPtCount;
    }
    // By bone; points of one bone keep the order they came in.
    std::stable_sort(points.begin(), points.end(),
                     [](const Point& a, const Point& b) { return a.words[4] < b.words[4]; });
    // Maps the emitter number to the place of its point after sorting. With one skeleton point on
    // bone 5 and emitters on bones 2 and 7, the map reads 0, 2.
    tbl->emitterActPtMap.assign((size_t)e, 0);
    std::vector<uint8_t> out(points.size() * 24);
    uint32_t mapped = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        memcpy(&out[i * 24], points[i].words, 24);
        if (points[i].emitter >= 0) {
            tbl->emitterActPtMap[(size_t)points[i].emitter] = (uint32_t)i;
            ++mapped;
        }
    }
    ASSERT_TEXT(mapped == (uint32_t)e, "j==emitterActionPointCount");
    skel->m_actionPoints = std::move(out);
    skel->m_actionPointCount = (uint32_t)points.size();
}

namespace {

// The bone arrays of one skeleton cut to the kept bones.
void RemapGeoAnims(const std::vector<MdlCombineBone>& remap, ModelSkeleton* s, uint32_t kept) {
    const size_t srcCount = remap.size();
    std::vector<float> pivots;
    std::vector<uint32_t> flags;
    std::vector<ModelKeyTrack> tracks;
    // Tracks are cut only when there is one per source bone; otherwise the indices would not match
    // and they stay as they are.
    const bool ownTracks = s->m_tracks.size() == srcCount;
    for (size_t i = 0; i < srcCount; ++i) {
        if (remap[i].newBone < 0)
            continue;
        pivots.insert(pivots.end(), remap[i].pivot, remap[i].pivot + 3);
        flags.push_back(remap[i].flags);
        if (ownTracks)
            tracks.push_back(std::move(s->m_tracks[i]));
    }
    ASSERT_TEXT(flags.size() == kept, "animCount==dstAnimCount");
    s->m_pivots = std::move(pivots);
    s->m_boneFlags = std::move(flags);
    if (ownTracks)
        s->m_tracks = std::move(tracks);
}

// Bone lists {word, word, word, n, n bones (1-based)}: a dropped bone reads 0.
void RemapBoneLists(const std::vector<MdlCombineBone>& remap, std::vector<uint32_t>* lists) {
    std::vector<uint32_t>& g = *lists;
    for (size_t at = 0; at + 4 <= g.size();) {
        const uint32_t n = g[at + 3];
        // The subtraction cannot wrap, as the loop condition leaves at least four words. A list
        // longer than the rest ends the walk.
        if (n > g.size() - at - 4)
            break;
        for (uint32_t i = 0; i < n; ++i) {
            uint32_t& b = g[at + 4 + i];
            // A dropped bone has newBone -1, so adding 1 gives the 0 that names no bone. A bone
            // renumbered to 1 reads 2.
            b = b && b - 1 < remap.size() ? (uint32_t)(remap[b - 1].newBone + 1) : 0;
        }
        at += 4 + (size_t)n;
    }
}

}  // namespace

// The remap must be filled by MdlCombineRebuildBones before any array is cut, since the other
// steps read its new numbers, flags and pivots.
void RemapSkeleton(Table* tbl, ModelGeometry* geom, ModelSkeleton* skel) {
    const uint32_t bones = (uint32_t)tbl->remap.size();
    uint32_t transformCount = 0, lastPop = 0;
    const bool pivots = skel->m_pivots.size() >= (size_t)bones * 3;
    const uint32_t kept = MdlCombineRebuildBones(bones, pivots ? skel->m_pivots.data() : nullptr,
                                                 skel->m_boneFlags.data(), tbl->remap.data(), &transformCount,
                                                 &lastPop);
    tbl->transformCount = transformCount;
    // Only the low byte is the pop count; the upper bits of the word are kept.
    skel->m_finalPop = (int32_t)(((uint32_t)skel->m_finalPop & ~POPCOUNT_MASK) | lastPop);
    RemapGeoAnims(tbl->remap, skel, kept);
    RemapBoneLists(tbl->remap, &skel->m_deformers);
    for (ModelSkeleton* kin : skel->m_lineage) {
        if (!kin)
            continue;
        // Compared with the count before the cut, because the remap is indexed by source bone.
        if (kin->m_boneFlags.size() != bones) {
            LogMsgA(LOG_DIAGNOSTIC, "Model: a lineage skeleton of %u bones does not fit %u combined bones",
                    (unsigned)kin->m_boneFlags.size(), bones);
            continue;
        }
        kin->m_finalPop = (int32_t)(((uint32_t)kin->m_finalPop & ~POPCOUNT_MASK) | lastPop);
        RemapGeoAnims(tbl->remap, kin, kept);
        RemapBoneLists(tbl->remap, &kin->m_deformers);
    }
    if (geom->m_flags & MODEL_GEOMETRY_FLAG_NO_BONE)
        geom->m_transformCount = transformCount;
}

// Keeps the 20-byte headers whose last word is an id that the geometry's textures or materials
// use, and cuts the tracks alongside so that header and track stay at the same index.
void FilterTexAnims(const ModelGeometry* geom, ModelSkeleton* skel) {
    const size_t n = skel->m_vectorHeaders.size() / 20;
    std::vector<bool> marked(n, false);
    auto mark = [&](uint32_t id) {
        if (!id)
            return;
        // Only the first header with an id is marked, so later duplicates are dropped.
        for (size_t j = 0; j < n; ++j)
            if (MdlcombskelWord(&skel->m_vectorHeaders[j * 20], 4) == id) {
                marked[j] = true;
                return;
            }
    };
    for (uint32_t h : geom->m_textures.texTransformHash)
        mark(h);
    for (uint32_t h : geom->m_binaryMtls.animHashes)
        mark(h);
    std::vector<uint8_t> headers;
    std::vector<ModelKeyTrack> tracks;
    const bool withTracks = skel->m_vectorTracks.size() == n;
    for (size_t j = 0; j < n; ++j) {
        if (!marked[j])
            continue;
        headers.insert(headers.end(), &skel->m_vectorHeaders[j * 20], &skel->m_vectorHeaders[j * 20] + 20);
        if (withTracks)
            tracks.push_back(std::move(skel->m_vectorTracks[j]));
    }
    skel->m_vectorHeaders = std::move(headers);
    if (withTracks)
        skel->m_vectorTracks = std::move(tracks);
}

}  // namespace mdlcombine
