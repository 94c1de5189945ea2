// Combining part models on small in-memory parts: material uses and paths,
// seams and vertex groups, the skeleton's bones, action points and bone
// lists, and the parts that are left out.

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grstage.h"
#include "engine/model/mdlcombine.h"
#include "testsupport/logcapture.h"
#include "testsupport/vh_test.h"

namespace {

// Part and Skeleton stamp this same pair, so a part built here matches its skeleton until a test
// changes it. The "signature" case at the end flips one bit of the model signature, and that part
// is left out with no log line.
constexpr uint32_t SIG = 0xA5A50001, VIS = 0x5A5A0002;
// These bits and STRIDE have to agree with Vert: position 12 bytes, group 4, normal 12 and one
// texture coordinate pair 8, which makes 36. A test that drops a bit must shrink the stride as
// well, as the "formats differ" case does with 28.
constexpr uint32_t FVF = GR_FVF_POSITION | GR_FVF_GROUP | GR_FVF_NORMAL | GR_FVF_TEXCOORD0;
constexpr uint32_t STRIDE = 36;

// Copied byte for byte into the vertex buffer, so the field order is the vertex format's order and
// there can be no padding. The tests read and patch vertices by the offsets this gives: group at
// 12, normal at 16, u at 28.
struct Vert {
    float x, y, z;
    uint32_t group;
    float nx, ny, nz;
    float u, v;
};

// Copies the bytes instead of casting the pointer, because callers read at offsets that are not
// multiples of 4, such as the group words of a cloth record, which start at byte 46.
uint32_t U32(const uint8_t* p) {
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

float F32(const uint8_t* p) {
    float v;
    memcpy(&v, p, 4);
    return v;
}

// A geoset of the combined vertex layout. groups: the bones of each group;
// seams: (vertex, key A, key B).
ModelGeoset MdlcombineGeoset(uint16_t material, const std::vector<Vert>& verts, const std::vector<std::vector<uint32_t>>& groups,
                   std::vector<uint16_t> indices = {}, const std::vector<std::array<uint32_t, 3>>& seams = {}) {
    ModelGeoset g{};
    g.material = material;
    g.grFvf = FVF;
    g.mdlFvf = FVF;
    g.stride = STRIDE;
    g.vertexCount = (uint32_t)verts.size();
    g.vertices.resize(verts.size() * STRIDE);
    for (size_t i = 0; i < verts.size(); ++i)
        memcpy(&g.vertices[i * STRIDE], &verts[i], STRIDE);
    // Group sizes and bones go into two flat lists, so a group's bones begin at the sum of the
    // sizes before it. Groups {1}, {2}, {1, 2} give sizes 1, 1, 2 and bones 1, 2, 1, 2; the third
    // group starts at 2.
    for (const auto& bones : groups) {
        g.groups.push_back((uint32_t)bones.size());
        g.matrixIndices.insert(g.matrixIndices.end(), bones.begin(), bones.end());
    }
    // With no index list given, the vertices are used once each in order. Six vertices then make
    // two triangles, and a combined index can be compared directly with a vertex number.
    if (indices.empty())
        for (uint16_t i = 0; i < verts.size(); ++i)
            indices.push_back(i);
    // Equal counts over a single stored list mean that the three detail levels share it. A test
    // that gives a level its own list must change the counts and the list together, or the part is
    // refused because its index counts do not add up.
    g.indexCount = g.lod1Count = g.lod2Count = (uint32_t)indices.size();
    g.indices = indices;
    // Each seam record becomes three words, 12 bytes, in the geoset's extras. Records must come in
    // vertex order: the "seam order" case writes 24 zero bytes, two records that both name vertex
    // 0, and the part is refused.
    for (const auto& s : seams)
        for (uint32_t w : s) {
            uint8_t b[4];
            memcpy(b, &w, 4);
            g.extras.insert(g.extras.end(), b, b + 4);
        }
    return g;
}

// A shader of a layered material: (slot, path index, texFlags).
struct Shader {
    // Values below NUM_BLIT_SLOTS (6) name a blit slot, whose texture path is shared by the whole
    // combine. Part uses 6, the first value past them, so there the texture path itself tells
    // materials apart.
    uint8_t slot;
    uint8_t path;
    uint32_t flags;
    uint8_t op;
};

// The texture table is a set of parallel arrays shared by the part's materials. A material owns
// the next texCount entries after those of the materials before it, so each array must grow by one
// per shader and materials must be added in order; otherwise the totals no longer match.
void AddLayered(ModelGeometry* g, const std::vector<Shader>& shaders, uint32_t renderFlags = 0) {
    ModelMaterial m{};
    m.renderFlags = renderFlags;
    m.texCount = (uint32_t)shaders.size();
    g->m_layeredMtls.push_back(m);
    ModelTextureTable& t = g->m_textures;
    for (const Shader& s : shaders) {
        t.slot.push_back(s.slot);
        t.texFlags.push_back(s.flags);
        t.texSource.push_back(0);
        t.texTransformHash.push_back(0);
        t.transformIndex.push_back(0);
        t.texOp.push_back(s.op);
        t.texPathIndex.push_back(s.path);
    }
}

std::unique_ptr<ModelGeometry> Part(const wchar_t* name, std::vector<std::wstring> texFiles = {L"skin.tga"}) {
    auto g = std::make_unique<ModelGeometry>(name);
    g->m_modelSignature = SIG;
    g->m_visualSignature = VIS;
    // Any nonzero value would do. It has to differ from 0, which marks a part left out, and from
    // the filler that Combine puts into the flags array.
    g->m_classFlags = 0x100;
    g->m_texFiles = std::move(texFiles);
    // Gives the part its material 0, so a material that a test adds with AddLayered starts at
    // index 1.
    AddLayered(g.get(), {{6, 0, 0, 1}});
    return g;
}

// A composited skeleton: parents (1-based, 0 none), one per bone.
std::unique_ptr<ModelSkeleton> Skeleton(const std::vector<uint32_t>& parents) {
    // This name shows up in the log: the warning about too many groups names the skeleton and not
    // a part.
    auto s = std::make_unique<ModelSkeleton>(L"parts.mdl");
    s->m_modelSignature = SIG;
    s->m_visualSignature = VIS;
    for (size_t i = 0; i < parents.size(); ++i) {
        s->m_boneFlags.push_back(parents[i]);
        s->m_pivots.insert(s->m_pivots.end(), {(float)i, 0, 0});
    }
    s->m_tracks.resize(parents.size());
    // A bit above the low byte, so that a test can tell that the combine replaces the pop count in
    // the low byte and leaves the rest. Two final pops turn 0x100 into 0x102.
    s->m_finalPop = 0x100;
    return s;
}

// Parent 0 for each bone, so no bone hangs under another and a test need not account for parents
// that are kept just because a child is used.
std::vector<uint32_t> Flat(size_t bones) {
    return std::vector<uint32_t>(bones, 0);
}

// A bloated cloth record: a triangle hanging from two locked vertices, one
// texture set, one detail level. groups: the bones of each group; shapes:
// the bone of each collision shape.
std::vector<uint8_t> ClothRecord(uint32_t material, const std::vector<std::vector<uint32_t>>& groups,
                                 const std::vector<uint32_t>& shapes) {
    // The first 46 bytes are a fixed, packed header with fields at odd offsets, such as the mass
    // at 13. After it come group sizes, group bones, the groups of the locked vertices (8 bytes),
    // vertices (60), indices (6), shapes (36 each), constraint pairs (8) and rest lengths (8).
    // Tests compute their offsets from this order.
    std::vector<uint8_t> r(46, 0);
    // put overwrites bytes inside the fixed header, while add appends after it. The header must
    // already have its full 46 bytes before the first add, or the appended arrays would start too
    // early.
    auto put = [&r](size_t at, const void* p, size_t n) { memcpy(&r[at], p, n); };
    auto add = [&r](const void* p, size_t n) {
        const uint8_t* b = static_cast<const uint8_t*>(p);
        r.insert(r.end(), b, b + n);
    };
    uint32_t transforms = 0;
    for (const auto& g : groups)
        transforms += (uint32_t)g.size();
    const uint32_t groupCount = (uint32_t)groups.size(), three = 3, two = 2, shapeCount = (uint32_t)shapes.size();
    const float mass = 1.5f;
    const uint16_t vertices = 3, constraints = 2;
    put(0, &groupCount, 4);
    put(4, &transforms, 4);
    put(8, &material, 4);
    r[12] = 0x3;
    put(13, &mass, 4);
    r[17] = 4;
    r[19] = 1;
    put(20, &vertices, 2);
    put(22, &three, 4);
    put(26, &two, 4);
    put(30, &shapeCount, 4);
    put(36, &constraints, 2);
    for (const auto& g : groups) {
        const uint32_t n = (uint32_t)g.size();
        add(&n, 4);
    }
    for (const auto& g : groups)
        add(g.data(), 4 * g.size());
    // Deals the groups out in turn to the two locked vertices: with one group both get 0, with two
    // they get 0 and 1. groups must not be empty, since the remainder is taken by its size.
    for (uint32_t v = 0; v < 2; ++v) {
        const uint32_t group = v % groupCount;
        add(&group, 4);
    }
    // Five floats per vertex: position, then texture coordinates. Vertices 0 and 1 are the locked
    // ones, and vertex 2 hangs one unit below vertex 0.
    const float verts[3][5] = {{0, 0, 0, 0, 0}, {1, 0, 0, 1, 0}, {0, -1, 0, 0, 1}};
    add(verts, sizeof verts);
    const uint16_t indices[3] = {0, 1, 2};
    add(indices, sizeof indices);
    for (uint32_t bone : shapes) {
        const float shape[8] = {0, 0, 0, 0, 0, 1, 0.5f, 0};
        add(&bone, 4);
        add(shape, 32);
    }
    // One constraint from each locked vertex to the free one. The rest lengths are the distances
    // in the table above: (0,0) to (0,-1) is 1, and (1,0) to (0,-1) is the square root of 2.
    const uint16_t pairs[2][2] = {{0, 2}, {1, 2}};
    const float rest[2] = {1, 1.41421356f};
    add(pairs, sizeof pairs);
    add(rest, sizeof rest);
    return r;
}

// Records follow each other with no separator or offset table, so a reader finds the next one from
// the counts inside the record before it. The count and the bytes must therefore grow together;
// with a count of 2 over one record, the part is refused as cut short.
void AddCloth(ModelGeometry* g, const std::vector<uint8_t>& record) {
    g->m_cloths.insert(g->m_cloths.end(), record.begin(), record.end());
    ++g->m_clothCount;
}

struct Combined {
    ModelGeometry geom{L""};
    std::vector<uint32_t> partFlags;
};

// The flags are set before the call because the combine reads them from the target geometry. It
// also cuts and renumbers skel in place, so tests that check bone numbers give each combine a
// fresh skeleton.
std::unique_ptr<Combined> Combine(const std::vector<ModelGeometry*>& parts, ModelSkeleton* skel, uint32_t flags = 0,
                                  const HGrTexture* blit = nullptr) {
    auto out = std::make_unique<Combined>();
    out->geom.m_flags = flags;
    // The filler is neither 0 nor a part's class flags, so an entry that the combine did not write
    // shows up as a failed comparison.
    out->partFlags.assign(parts.size(), 0xDEAD);
    MdlCombineGeometry(&out->geom, (uint32_t)parts.size(), parts.data(), skel, blit, out->partFlags.data());
    return out;
}

// The bones (source numbers) of combined vertex v of geoset k, through the
// bone remap the combine wrote: new transform t is the t-th transformed bone.
std::vector<uint32_t> VertexBones(const ModelGeometry& g, size_t k, uint32_t v) {
    // The words returned are the numbers that matrixIndices holds after the combine, which count
    // just the bones with a matrix of their own. Where source bones 1, 2 and 3 are the ones used,
    // a vertex skinned to all three gives 0, 1, 2.
    const ModelGeoset& s = g.m_geosets[k];
    const uint32_t group = U32(&s.vertices[(size_t)v * s.stride + 12]);
    uint32_t first = 0;
    for (uint32_t i = 0; i < group; ++i)
        first += s.groups[i];
    return std::vector<uint32_t>(s.matrixIndices.begin() + first, s.matrixIndices.begin() + first + s.groups[group]);
}

// Vertices lie on the x axis with the normal along z, so x serves as a label: after a combine a
// test finds a source vertex by its x value.
Vert V(float x, uint32_t group, float u = 0) {
    return {x, 0, 0, group, 0, 0, 1, u, 0};
}

}  // namespace

// ---------------------------------------------------------------------------
// Material uses.

TEST(MdlCombineMaterials, OneMaterialGivesOneGeosetPerTrack) {
    auto skel = Skeleton(Flat(2));
    // The skeleton needs as many tracks as the parts name; the last case uses two.
    skel->m_visTracks.resize(2);
    struct Case {
        const char* what;
        // One list per track, holding (kind, index) pairs. Kind 0 is a geoset, so {0, 0, 0, 1}
        // puts geosets 0 and 1 in one track, while {{0, 0}, {0, 1}} gives each its own.
        std::vector<std::vector<uint32_t>> tracks;
        size_t geosets;
    } cases[] = {
        {"outside any track", {}, 1},
        {"both in one track", {{0, 0, 0, 1}}, 1},
        {"in two tracks", {{0, 0}, {0, 1}}, 2},
    };
    for (const Case& c : cases) {
        auto part = Part(L"a\\body.mdl");
        part->m_geosets.push_back(MdlcombineGeoset(0, {V(0, 0), V(1, 0), V(2, 0)}, {{0}}));
        part->m_geosets.push_back(MdlcombineGeoset(0, {V(3, 0), V(4, 0), V(5, 0)}, {{1}}));
        part->m_visObjects = c.tracks;
        auto out = Combine({part.get()}, skel.get());
        ASSERT_EQ(out->geom.m_geosets.size(), c.geosets) << c.what;
        // The material is written once per combined object: the same material in two tracks
        // appears twice in the list.
        EXPECT_EQ(out->geom.m_layeredMtls.size(), c.geosets) << c.what;
        size_t vertices = 0;
        for (const ModelGeoset& g : out->geom.m_geosets)
            vertices += g.vertexCount;
        // Three vertices from each geoset. Neither has seam records, so nothing may be welded.
        EXPECT_EQ(vertices, 6u) << c.what;
        if (c.geosets == 2) {
            ASSERT_EQ(out->geom.m_visObjects.size(), 2u);
            EXPECT_EQ(out->geom.m_visObjects[0], (std::vector<uint32_t>{0, 0}));
            EXPECT_EQ(out->geom.m_visObjects[1], (std::vector<uint32_t>{0, 1}));
        }
    }
}

// Checks which texture uses count as the same path, since that decides whether two parts' geosets
// share a material and merge into one object.
TEST(MdlCombineMaterials, PathsJoinBlitSlotsAndFolders) {
    auto skel = Skeleton(Flat(1));
    // Slot 3 textures of two parts: the first path seen serves both.
    auto a = Part(L"a\\body.mdl", {L"one.tga"});
    auto b = Part(L"b\\head.mdl", {L"two.tga"});
    for (ModelGeometry* p : {a.get(), b.get()}) {
        // Changes the shader made by Part from an ordinary texture to blit slot 3. The two file
        // names differ, yet two.tga must not appear in the result, because the slot already has
        // its path from the first part.
        p->m_textures.slot[0] = 3;
        p->m_geosets.push_back(MdlcombineGeoset(0, {V(0, 0), V(1, 0), V(2, 0)}, {{0}}));
    }
    auto out = Combine({a.get(), b.get()}, skel.get());
    ASSERT_EQ(out->geom.m_texFiles.size(), 1u);
    EXPECT_EQ(out->geom.m_texFiles[0], L"a\\one.tga");
    EXPECT_EQ(out->geom.m_geosets.size(), 1u) << "one material, one path";
    EXPECT_EQ(out->geom.m_layeredMtls[0].texCount, 1u);

    // Relative paths in two folders are two paths.
    auto c = Part(L"a\\body.mdl", {L"skin.tga"});
    auto d = Part(L"b\\legs.mdl", {L"skin.tga"});
    for (ModelGeometry* p : {c.get(), d.get()})
        p->m_geosets.push_back(MdlcombineGeoset(0, {V(0, 0), V(1, 0), V(2, 0)}, {{0}}));
    out = Combine({c.get(), d.get()}, skel.get());
    EXPECT_EQ(out->geom.m_texFiles, (std::vector<std::wstring>{L"a\\skin.tga", L"b\\skin.tga"}));
    EXPECT_EQ(out->geom.m_geosets.size(), 2u);
    EXPECT_EQ(out->geom.m_textures.texPathIndex, (std::vector<uint8_t>{0, 1}));
#ifdef _WIN32
    // Archive-id parts are joined with no folder, so the same relative name
    // (in any case) there is one path.
    wchar_t idE[3], idF[3];
    ASSERT_TRUE(FileIdToPath(0x1234, idE));
    ASSERT_TRUE(FileIdToPath(0x4321, idF));
    auto e = Part(idE, {L"skin.tga"});
    auto f = Part(idF, {L"SKIN.TGA"});
    for (ModelGeometry* p : {e.get(), f.get()})
        p->m_geosets.push_back(MdlcombineGeoset(0, {V(0, 0), V(1, 0), V(2, 0)}, {{0}}));
    // c has a real folder and keeps a\skin.tga. e and f come without a folder and differ in case
    // alone, so they share one path and one geoset: three parts, two paths, two objects. The
    // spelling seen first is the one kept.
    out = Combine({c.get(), e.get(), f.get()}, skel.get());
    EXPECT_EQ(out->geom.m_texFiles, (std::vector<std::wstring>{L"a\\skin.tga", L"skin.tga"}));
    EXPECT_EQ(out->geom.m_geosets.size(), 2u);
#endif
}

TEST(MdlCombineMaterials, ShadersElsewhereInTheArraysAreOneMaterial) {
    auto skel = Skeleton(Flat(1));
    auto part = Part(L"a\\body.mdl", {L"a.tga", L"b.tga"});
    // Material 0 takes shader 0; material 1 has the same shader at 2, after
    // a material of its own.
    AddLayered(part.get(), {{6, 1, 0, 2}});
    // The part now has three materials of one shader each, at table positions 0, 1 and 2.
    // Materials 0 and 2 have equal contents at different positions, so a comparison by position
    // would keep them apart.
    AddLayered(part.get(), {{6, 0, 0, 1}});
    part->m_geosets.push_back(MdlcombineGeoset(0, {V(0, 0), V(1, 0), V(2, 0)}, {{0}}));
    part->m_geosets.push_back(MdlcombineGeoset(2, {V(3, 0), V(4, 0), V(5, 0)}, {{0}}));
    part->m_geosets.push_back(MdlcombineGeoset(1, {V(6, 0), V(7, 0), V(8, 0)}, {{0}}));
    auto out = Combine({part.get()}, skel.get());
    ASSERT_EQ(out->geom.m_geosets.size(), 2u);
    // The geosets use materials 0, 2 and 1. The first two merge into 3 + 3 = 6 vertices, and the
    // third stays alone under combined material 1.
    EXPECT_EQ(out->geom.m_geosets[0].vertexCount, 6u);
    EXPECT_EQ(out->geom.m_geosets[0].material, 0);
    EXPECT_EQ(out->geom.m_geosets[1].material, 1);
    EXPECT_EQ(out->geom.m_layeredMtls.size(), 2u);
}

TEST(MdlCombineMaterials, EmptyBlitSlotLeavesItsGeosetOutUnderFlag10) {
    auto skel = Skeleton(Flat(1));
    auto part = Part(L"a\\body.mdl", {L"a.tga", L"b.tga"});
    // Material 0 now takes its texture from blit slot 2, which is empty in the array below.
    // Material 1, added next, uses no blit slot and must survive in both runs.
    part->m_textures.slot[0] = 2;
    AddLayered(part.get(), {{6, 1, 0, 1}});
    part->m_geosets.push_back(MdlcombineGeoset(0, {V(0, 0), V(1, 0), V(2, 0)}, {{0}}));
    part->m_geosets.push_back(MdlcombineGeoset(1, {V(3, 0), V(4, 0), V(5, 0)}, {{0}}));
    HGrTexture blit[6] = {};
    blit[2] = nullptr;
    auto out = Combine({part.get()}, skel.get(), MODEL_GEOMETRY_FLAG_COMBINED, blit);
    ASSERT_EQ(out->geom.m_geosets.size(), 1u);
    // The geosets start at x = 0 and x = 3, so the first vertex tells which of the two was kept.
    EXPECT_EQ(F32(&out->geom.m_geosets[0].vertices[0]), 3.0f) << "the slot-2 geoset is not drawn";
    // Without the flag both are drawn.
    out = Combine({part.get()}, skel.get(), 0, blit);
    EXPECT_EQ(out->geom.m_geosets.size(), 2u);
}

// ---------------------------------------------------------------------------
// Seams and groups.

TEST(MdlCombineSeams, SeamVerticesWeldByTextureCoordinates) {
    auto skel = Skeleton(Flat(2));
    struct Case {
        // The head's u against the body's 0.5. A difference of 1/512 still welds, so 3 + 3
        // vertices become 5; a difference of 1/128 keeps two copies and all 6.
        float u;
        uint32_t vertices;
    } cases[] = {{0.5f + 1.0f / 512, 5}, {0.5f + 1.0f / 128, 6}};
    for (const Case& c : cases) {
        auto a = Part(L"a\\body.mdl");
        auto b = Part(L"a\\head.mdl");
        // The seam record names vertex 2 with keys 7 and 8. The head gives the same two keys for
        // its vertex 0, and that alone makes them one seam vertex: their positions differ, 9
        // against 9.25.
        a->m_geosets.push_back(MdlcombineGeoset(0, {V(0, 0), V(1, 0), {9, 9, 9, 0, 0, 1, 0, 0.5f, 0}}, {{0}}, {}, {{{2, 7, 8}}}));
        // The head's seam copy has its own position and normal: the body's win.
        b->m_geosets.push_back(
            MdlcombineGeoset(0, {{9.25f, 9, 9, 0, 1, 0, 0, c.u, 0}, V(4, 0), V(5, 0)}, {{1}}, {}, {{{0, 7, 8}}}));
        auto out = Combine({a.get(), b.get()}, skel.get());
        ASSERT_EQ(out->geom.m_geosets.size(), 1u);
        const ModelGeoset& g = out->geom.m_geosets[0];
        EXPECT_EQ(g.vertexCount, c.vertices) << c.u;
        // Every index names a vertex; the seam copies have the body's
        // position and normal.
        uint32_t seamCopies = 0;
        for (uint32_t v = 0; v < g.vertexCount; ++v) {
            const uint8_t* p = &g.vertices[(size_t)v * STRIDE];
            // The other vertices have x of 5 or less, so this picks out the seam copies and would
            // also catch one left at the head's own 9.25.
            if (F32(p) > 8) {
                ++seamCopies;
                EXPECT_EQ(F32(p), 9.0f);
                EXPECT_EQ(F32(p + 16), 0.0f);
                EXPECT_EQ(F32(p + 20), 1.0f);
            }
        }
        // Each part has two vertices off the seam, four together; what remains is one welded copy
        // or two separate ones.
        EXPECT_EQ(seamCopies, c.vertices - 4);
        for (uint16_t i : g.indices)
            EXPECT_LT(i, g.vertexCount);
    }
}

// Two copies of a seam vertex must move alike under animation or a gap opens between the parts. So
// even when they stay separate vertices, each one gets the bones of both sides.
TEST(MdlCombineSeams, SeamBonesJoinOnBothSides) {
    auto skel = Skeleton(Flat(5));
    auto a = Part(L"a\\body.mdl");
    auto b = Part(L"a\\head.mdl");
    // Bones 1, 2 and 3 are used away from the seam too.
    a->m_geosets.push_back(MdlcombineGeoset(0, {V(0, 0), V(1, 1), V(9, 2)}, {{1}, {2}, {1, 2}}, {}, {{{2, 5, 6}}}));
    // The index list repeats vertex 1, as two vertices alone cannot fill a triangle.
    b->m_geosets.push_back(MdlcombineGeoset(0, {V(9, 1), V(3, 0)}, {{3}, {2, 3}}, {0, 1, 1}, {{{0, 5, 6}}}));
    b->m_geosets[0].vertices[12] = 1;  // the seam vertex in group {2, 3}
    b->m_geosets[0].vertices[STRIDE + 12] = 0;
    // Different texture coordinates keep the two copies apart.
    const float u = 0.75f;
    // Byte 28 is u. The body's copy has u = 0, so 0.75 is far beyond the weld tolerance and both
    // copies remain to be checked.
    memcpy(&b->m_geosets[0].vertices[28], &u, 4);
    auto out = Combine({a.get(), b.get()}, skel.get());
    ASSERT_EQ(out->geom.m_geosets.size(), 1u);
    const ModelGeometry& g = out->geom;
    // Transforms: bones 1, 2, 3 are 0, 1, 2 (bone 0 is hierarchy only).
    uint32_t seen = 0;
    for (uint32_t v = 0; v < g.m_geosets[0].vertexCount; ++v)
        if (F32(&g.m_geosets[0].vertices[(size_t)v * STRIDE]) == 9.0f) {
            // The body's seam vertex has bones {1, 2} and the head's {2, 3}. The union is {1, 2,
            // 3}, which as transform numbers is 0, 1, 2.
            EXPECT_EQ(VertexBones(g, 0, v), (std::vector<uint32_t>{0, 1, 2}));
            ++seen;
        }
    EXPECT_EQ(seen, 2u);
}

// The three parts bring 2 + 2 + 1 = 5 bones to one seam vertex, one more than MAX_TRANSFORM_IDS.
// The combine still finishes, with one warning and the first four bones, on each copy of the
// vertex.
TEST(MdlCombineSeams, FiveBonesAtASeamKeepFourAndWarn) {
    auto skel = Skeleton(Flat(6));
    std::vector<std::unique_ptr<ModelGeometry>> parts;
    std::vector<ModelGeometry*> list;
    const std::vector<std::vector<uint32_t>> sets = {{1, 2}, {3, 4}, {5}};
    for (size_t i = 0; i < sets.size(); ++i) {
        auto p = Part(L"a\\p.mdl");
        // Vertex 0 on the seam, vertex 1 uses the same bones off the seam.
        std::vector<Vert> verts = {{9, 9, 9, 0, 0, 0, 1, (float)i, 0}, V(1, 0)};
        p->m_geosets.push_back(MdlcombineGeoset(0, verts, {sets[i]}, {}, {{{0, 1, 2}}}));
        list.push_back(p.get());
        parts.push_back(std::move(p));
    }
    vhtest::LogCapture log;
    auto out = Combine(list, skel.get());
    EXPECT_EQ(log.Count(LOG_WARNING, L"too many seam groups for combine"), 1u);
    const ModelGeoset& g = out->geom.m_geosets[0];
    for (uint32_t v = 0; v < g.vertexCount; ++v)
        if (F32(&g.vertices[(size_t)v * STRIDE]) == 9.0f) {
            EXPECT_EQ(VertexBones(out->geom, 0, v), (std::vector<uint32_t>{0, 1, 2, 3}));
        }
}

// Pins the limit from both sides: 257 groups give one warning and are still all written, and 256
// give none.
TEST(MdlCombineGroups, TooManyGroupsAreLogged) {
    // 24 bones give 24 * 23 / 2 = 276 different pairs, enough for 257 groups without a repeat; a
    // repeated bone set would be merged and lower the count.
    auto skel = Skeleton(Flat(24));
    auto part = Part(L"a\\body.mdl");
    std::vector<Vert> verts;
    std::vector<std::vector<uint32_t>> groups;
    // 257 distinct bone sets of bones 0..23.
    for (uint32_t a = 0; a < 24 && groups.size() < 257; ++a)
        for (uint32_t b = a + 1; b < 24 && groups.size() < 257; ++b) {
            // One vertex per group, numbered the same, so that each group is really used.
            verts.push_back(V((float)groups.size(), (uint32_t)groups.size()));
            groups.push_back({a, b});
        }
    part->m_geosets.push_back(MdlcombineGeoset(0, verts, groups));
    vhtest::LogCapture log;
    auto out = Combine({part.get()}, skel.get());
    EXPECT_EQ(log.Count(LOG_WARNING, L"Too many groups for 'parts.mdl'"), 1u);
    EXPECT_EQ(out->geom.m_geosets[0].groups.size(), 257u);
    // Takes one group away together with its two bones, its vertex and its index. The tables must
    // still add up, or the part would be left out and the second combine would stay silent for the
    // wrong reason.
    part->m_geosets[0].groups.pop_back();
    part->m_geosets[0].matrixIndices.resize(part->m_geosets[0].matrixIndices.size() - 2);
    part->m_geosets[0].vertices.resize(256 * STRIDE);
    part->m_geosets[0].vertexCount = 256;
    part->m_geosets[0].indices.resize(256);
    part->m_geosets[0].indexCount = part->m_geosets[0].lod1Count = part->m_geosets[0].lod2Count = 256;
    vhtest::LogCapture quiet;
    out = Combine({part.get()}, skel.get());
    EXPECT_EQ(quiet.Count(LOG_WARNING, L"Too many groups"), 0u);
}

TEST(MdlCombineGroups, DetailLevelsReuseLevelZero) {
    auto skel = Skeleton(Flat(1));
    auto a = Part(L"a\\body.mdl");
    auto b = Part(L"a\\head.mdl");
    a->m_geosets.push_back(MdlcombineGeoset(0, {V(0, 0), V(1, 0), V(2, 0)}, {{0}}));
    b->m_geosets.push_back(MdlcombineGeoset(0, {V(3, 0), V(4, 0), V(5, 0)}, {{0}}));
    auto out = Combine({a.get(), b.get()}, skel.get());
    const ModelGeoset& g = out->geom.m_geosets[0];
    EXPECT_EQ(g.indexCount, 6u);
    EXPECT_EQ(g.lod1Count, 6u);
    EXPECT_EQ(g.lod2Count, 6u);
    EXPECT_EQ(g.indices.size(), 6u) << "one list serves the three levels";

    // One geoset with a level of its own: the other gives its level 0 there.
    b->m_geosets[0].indices = {0, 1, 2, 2, 1, 0};
    b->m_geosets[0].indices.resize(6);
    b->m_geosets[0].indices = {0, 1, 2, 0, 2, 1};
    b->m_geosets[0].indexCount = 3;
    b->m_geosets[0].lod1Count = 3;
    b->m_geosets[0].lod2Count = 3;
    // The head is left with {0, 1, 2} and a count of 3 for each level, so its three levels share
    // one list.
    b->m_geosets[0].indices.resize(3);
    // Six indices of level 0 followed by three of level 1. Level 2 has level 1's count and no
    // indices of its own, as 6 + 3 already accounts for all nine, so it shares level 1's list.
    a->m_geosets[0].indices = {0, 1, 2, 0, 1, 2, 2, 1, 0};
    a->m_geosets[0].indexCount = 6;
    a->m_geosets[0].indices = {0, 1, 2, 0, 1, 2, 2, 1, 0};
    a->m_geosets[0].lod1Count = 3;
    a->m_geosets[0].lod2Count = 3;
    out = Combine({a.get(), b.get()}, skel.get());
    const ModelGeoset& h = out->geom.m_geosets[0];
    // Level 0 is 6 from the body and 3 from the head. Levels 1 and 2 are 3 from the body's own
    // list and 3 from the head's level 0, which stands in there.
    EXPECT_EQ(h.indexCount, 9u);
    EXPECT_EQ(h.lod1Count, 6u);
    EXPECT_EQ(h.lod2Count, 6u);
    uint32_t n = 0;
    const uint16_t* l1 = h.Lod(1, &n);
    // The body's level 1 list comes through as it is, and the head's {0, 1, 2} is moved up by the
    // body's three vertices.
    EXPECT_EQ(std::vector<uint16_t>(l1, l1 + n), (std::vector<uint16_t>{2, 1, 0, 3, 4, 5}));
}

// ---------------------------------------------------------------------------
// Cloths.

// A cape with a cloth combined with a body: the cloth keeps its record with
// its group and shape bones renumbered to the cut skeleton's transforms and
// the combined material, and keeps the bones only it uses.
TEST(MdlCombineCloths, ClothKeepsItsRecordWithRemappedBones) {
    // A root and five children; bone 3 is used by nobody.
    auto skel = Skeleton({0, 1, 1, 1, 1, 1});
    auto body = Part(L"a\\body.mdl");
    body->m_geosets.push_back(MdlcombineGeoset(0, {V(0, 0), V(1, 1), V(2, 1)}, {{1}, {2}}));
    auto cape = Part(L"a\\cape.mdl");
    AddLayered(cape.get(), {{6, 0, 0, 1}}, 0x4);  // a material of its own
    cape->m_geosets.push_back(MdlcombineGeoset(0, {V(3, 0), V(4, 0), V(5, 0)}, {{2}}));
    // The cloth uses the cape's material 1. Bones 4 and 5 are named nowhere else, 4 by a group and
    // 5 by the collision shape, so either would be dropped if the combine marked geoset bones
    // alone.
    const std::vector<uint8_t> source = ClothRecord(1, {{2}, {4, 2}}, {5});
    AddCloth(cape.get(), source);
    // Kind 4 in a track's list is a cloth, so this puts the part's first cloth under track 0.
    cape->m_visObjects = {{4, 0}};
    skel->m_visTracks.resize(1);
    vhtest::LogCapture log;
    auto out = Combine({body.get(), cape.get()}, skel.get());
    EXPECT_EQ(log.Count(LOG_WARNING, L""), 0u);
    EXPECT_EQ(out->partFlags, (std::vector<uint32_t>{0x100, 0x100}));
    ASSERT_EQ(out->geom.m_clothCount, 1u);
    ASSERT_EQ(out->geom.m_cloths.size(), source.size());
    EXPECT_TRUE(out->geom.m_flags & MODEL_GEOMETRY_FLAG_EFFECTS);
    // Bones 1, 2, 4 and 5 keep transforms 0 to 3; the root is hierarchy only.
    ASSERT_EQ(skel->m_boneFlags.size(), 5u);
    // Indexed by source bone. The two ~0 entries are the root, kept for the hierarchy without a
    // matrix, and bone 3, which is dropped; a cloth word must come out as neither.
    const uint32_t newTransform[6] = {~0u, 0, 1, ~0u, 2, 3};
    const uint8_t* c = out->geom.m_cloths.data();
    // Groups {2} and {4, 2}, then the shape on bone 5, against the source.
    const size_t groupWords = 46 + 8;
    for (size_t t = 0; t < 3; ++t)
        EXPECT_EQ(U32(c + groupWords + 4 * t), newTransform[U32(&source[groupWords + 4 * t])]) << t;
    // Past three group bones (12), the locked vertices' groups (8), the vertices (60) and the
    // indices (6): byte 140, where the first shape starts with its bone number.
    const size_t shape = groupWords + 12 + 8 + 60 + 6;
    EXPECT_EQ(U32(c + shape), newTransform[U32(&source[shape])]);
    EXPECT_EQ(U32(c + shape), 3u);
    // The material is the combined one of the cape's own material.
    ASSERT_EQ(out->geom.m_layeredMtls.size(), 2u);
    EXPECT_EQ(U32(c + 8), 1u);
    EXPECT_EQ(out->geom.m_layeredMtls[1].renderFlags, 0x4u);
    // Everything else is the source's bytes.
    std::vector<uint8_t> rest(c, c + source.size()), expected = source;
    // Blanks the five words the combine may rewrite in both copies, so the comparison that follows
    // covers the remaining bytes of the record.
    for (size_t at : {size_t(8), groupWords, groupWords + 4, groupWords + 8, shape})
        memset(&rest[at], 0, 4), memset(&expected[at], 0, 4);
    EXPECT_EQ(rest, expected);
    // The track names the combined cloth.
    ASSERT_EQ(out->geom.m_visObjects.size(), 1u);
    EXPECT_EQ(out->geom.m_visObjects[0], (std::vector<uint32_t>{4, 0}));

    // Without the cape, bones 4 and 5 are dropped with bone 3.
    auto skel2 = Skeleton({0, 1, 1, 1, 1, 1});
    auto alone = Combine({body.get()}, skel2.get());
    EXPECT_EQ(alone->geom.m_clothCount, 0u);
    // The root stays as the parent of bones 1 and 2, which makes three.
    EXPECT_EQ(skel2->m_boneFlags.size(), 3u);
}

// A cloth part without geosets joins the ComboSet of its material with the
// other part's geoset and cloth; the cloths keep the parts' order.
TEST(MdlCombineCloths, ClothsWithoutGeosetsKeepTheirOrder) {
    auto skel = Skeleton(Flat(4));
    auto a = Part(L"a\\banner.mdl");
    AddCloth(a.get(), ClothRecord(0, {{3}}, {}));
    auto b = Part(L"a\\cape.mdl");
    b->m_geosets.push_back(MdlcombineGeoset(0, {V(0, 0), V(1, 0), V(2, 0)}, {{1}}));
    AddCloth(b.get(), ClothRecord(0, {{2}}, {1}));
    auto out = Combine({a.get(), b.get()}, skel.get());
    ASSERT_EQ(out->geom.m_clothCount, 2u);
    EXPECT_EQ(out->geom.m_geosets.size(), 1u);
    const uint8_t* first = out->geom.m_cloths.data();
    // Records have no stored length, so the first one's size is found by building it again: one
    // group of one bone and no shapes come to 144 bytes.
    const uint8_t* second = first + ClothRecord(0, {{3}}, {}).size();
    // Bones 1, 2 and 3 are transforms 0, 1 and 2.
    EXPECT_EQ(U32(first + 46 + 4), 2u);
    EXPECT_EQ(U32(second + 46 + 4), 1u);
    EXPECT_EQ(U32(second + 46 + 8 + 8 + 60 + 6), 0u) << "shape bone";
    EXPECT_EQ(U32(first + 8), U32(second + 8)) << "one material: one ComboSet";
    // Cloths and geosets share one numbering of combined materials, so the cloth's material word
    // and the geoset's material agree.
    EXPECT_EQ(out->geom.m_geosets[0].material, U32(first + 8));
}

// ---------------------------------------------------------------------------
// The skeleton.

TEST(MdlCombineSkeleton, RebuildKeepsTheHierarchyOfUsedBones) {
    // root, arm (child of root), hand (child of arm), leg (child of root).
    const uint32_t parents[] = {0, 1, 2, 1};
    const float pivots[12] = {};
    MdlCombineBone remap[4];
    // Marks the hand and the leg as used and leaves the root and the arm unmarked. The rebuild has
    // to find those two itself by following parents.
    remap[2].usage = remap[3].usage = MDL_BONE_TRANSFORMED;
    uint32_t transforms = 0, lastPop = 0;
    EXPECT_EQ(MdlCombineRebuildBones(4, pivots, parents, remap, &transforms, &lastPop), 4u);
    EXPECT_EQ(transforms, 2u);
    // After the last bone, the root and the leg are still open, so two pops end the sequence.
    EXPECT_EQ(lastPop, 2u);
    // 0x10000000 marks a bone kept without a matrix of its own. The low byte is the number of pops
    // before the bone: the hand follows its parent and needs 0, while the leg must close the hand
    // and the arm to get back to the root, so 2.
    const uint32_t flags[] = {0x10000000, 0x10000000, 0, 2};
    const int32_t transform[] = {-1, -1, 0, 1};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(remap[i].flags, flags[i]) << i;
        EXPECT_EQ(remap[i].transform, transform[i]) << i;
        EXPECT_EQ(remap[i].newBone, i) << i;
    }
}

TEST(MdlCombineSkeleton, CombineCutsBonesAndRenumbersLists) {
    // root, arm, hand, leg, and a fifth bone nobody uses.
    auto skel = Skeleton({0, 1, 2, 1, 1});
    skel->m_boneFlags[0] |= 0x40000000;  // a billboard bit stays
    // The 5 is the fifth bone counted from 1, which is dropped. Its entry becomes 0 instead of
    // being removed, so the list keeps its length.
    skel->m_deformers = {0, 7, 0, 3, 5, 3, 4};
    auto part = Part(L"a\\body.mdl");
    part->m_geosets.push_back(MdlcombineGeoset(0, {V(0, 0), V(1, 1), V(2, 1)}, {{2}, {3}}));
    auto out = Combine({part.get()}, skel.get());
    // The root has both its own 0x40000000 and the 0x10000000 of a bone without a matrix. The low
    // bytes have changed meaning, from parent number before the combine to pop count after it.
    EXPECT_EQ(skel->m_boneFlags, (std::vector<uint32_t>{0x50000000, 0x10000000, 0, 2}));
    EXPECT_EQ(skel->m_finalPop & 0xFF, 2);
    EXPECT_EQ(skel->m_finalPop & ~0xFF, 0x100);
    EXPECT_EQ(skel->m_pivots.size(), 12u);
    EXPECT_EQ(skel->m_tracks.size(), 4u);
    EXPECT_EQ(skel->m_deformers, (std::vector<uint32_t>{0, 7, 0, 3, 0, 3, 4})) << "bone 5 was dropped";
    // The vertex groups named bones 2 and 3. They now hold transform numbers, which skip the root
    // and the arm, so the same groups read 0 and 1.
    EXPECT_EQ(out->geom.m_geosets[0].matrixIndices, (std::vector<uint32_t>{0, 1}));
    EXPECT_EQ(out->partFlags[0], 0x100u);
}

namespace {

// An action point record: key, offset, bone, track.
std::vector<uint8_t> Point(uint32_t key, uint32_t bone, uint32_t track = 0) {
    // A record is 24 bytes: the key at 0, three floats of offset from 4, the bone at 16 and the
    // track at 20. The offset stays zero here.
    std::vector<uint8_t> p(24, 0);
    memcpy(&p[0], &key, 4);
    memcpy(&p[16], &bone, 4);
    memcpy(&p[20], &track, 4);
    return p;
}

void AddPoint(ModelSkeleton* s, uint32_t key, uint32_t bone, uint32_t track = 0) {
    const std::vector<uint8_t> p = Point(key, bone, track);
    s->m_actionPoints.insert(s->m_actionPoints.end(), p.begin(), p.end());
    ++s->m_actionPointCount;
}

// A cloud of material 0 on no bone with emitters on the given bones.
void AddCloud(ModelGeometry* g, const std::vector<uint32_t>& emitterBones) {
    std::vector<uint32_t> cloud(22, 0);
    cloud[1] = 0xFFFFFFFF;
    // The emitter count in the cloud must match the emitters appended below, whose two side arrays
    // give the cloud they belong to and their place in it.
    cloud[20] = (uint32_t)emitterBones.size();
    const uint8_t index = (uint8_t)g->m_cloudCount;
    g->m_sClouds.insert(g->m_sClouds.end(), cloud.begin(), cloud.end());
    for (size_t j = 0; j < emitterBones.size(); ++j) {
        std::vector<uint8_t> e(80, 0);
        memcpy(&e[0], &emitterBones[j], 4);
        // The offset repeats the bone number, so an action point made from an emitter can be
        // traced back to it: 107 comes from the emitter on bone 7.
        const float offset = 100.0f + (float)emitterBones[j];
        memcpy(&e[4], &offset, 4);
        g->m_emitters.insert(g->m_emitters.end(), e.begin(), e.end());
        g->m_emitterCloud.push_back(index);
        g->m_emitterInCloud.push_back((uint8_t)j);
        ++g->m_emitterCount;
    }
    ++g->m_cloudCount;
}

uint32_t PointBone(const ModelSkeleton& s, uint32_t i) {
    return U32(&s.m_actionPoints[(size_t)i * 24 + 16]);
}

}  // namespace

TEST(MdlCombineSkeleton, ActionPointsAndEmitters) {
    // A bone with only an action point is kept for the hierarchy with its
    // count in bits 8-12.
    {
        auto skel = Skeleton(Flat(3));
        AddPoint(skel.get(), 0x51, 1);
        AddPoint(skel.get(), 0x52, 1);
        auto part = Part(L"a\\body.mdl");
        part->m_geosets.push_back(MdlcombineGeoset(0, {V(0, 0), V(1, 0), V(2, 0)}, {{0}}));
        Combine({part.get()}, skel.get());
        ASSERT_EQ(skel->m_boneFlags.size(), 2u);
        // The flag for no matrix, two action points in bits 8 to 12, and one pop, which closes
        // bone 0 because the two bones are siblings.
        EXPECT_EQ(skel->m_boneFlags[1], 0x10000000u | (2u << 8) | 1u);
        EXPECT_EQ(skel->m_actionPointCount, 2u);
    }
    // Emitters on bone 7 (first part) and bone 2 (second): the second's
    // point sorts first and each emitter names its own point.
    for (uint32_t flags : {0u, (uint32_t)MODEL_GEOMETRY_FLAG_COMBINED}) {
        auto skel = Skeleton(Flat(8));
        AddPoint(skel.get(), 0x51, 5);
        auto a = Part(L"a\\body.mdl");
        auto b = Part(L"a\\cape.mdl");
        a->m_geosets.push_back(MdlcombineGeoset(0, {V(0, 0), V(1, 0), V(2, 0)}, {{0}}));
        AddCloud(a.get(), {7});
        // Differs from the first part's material, so the two clouds belong to different combined
        // materials.
        b->m_layeredMtls[0].renderFlags = 1;  // a material of its own
        AddCloud(b.get(), {2});
        auto out = Combine({a.get(), b.get()}, skel.get(), flags);
        const ModelSkeleton& s = *skel;
        const bool own = !flags;
        // The merged points are in bone order: 2, 5 and 7 without the flag. With it the skeleton's
        // own point on bone 5 is dropped and 2 and 7 remain.
        ASSERT_EQ(s.m_actionPointCount, own ? 3u : 2u) << "flag 0x10 keeps only the emitter points";
        ASSERT_EQ(out->geom.m_emitterCount, 2u);
        ASSERT_EQ(out->geom.m_cloudCount, 2u);
        // The kept bones: 0, 2, (5), 7 in order.
        const uint32_t bone2 = 1, bone7 = own ? 3 : 2;
        EXPECT_EQ(PointBone(s, 0), bone2 == 1 ? 2u : 0u);
        EXPECT_EQ(U32(&s.m_actionPoints[0]), 0u) << "an emitter's point has key 0";
        EXPECT_EQ(F32(&s.m_actionPoints[4]), 102.0f);
        // The point holds source bone number 7, not the bone's place among the three or four kept
        // bones.
        EXPECT_EQ(PointBone(s, own ? 2 : 1), 7u);
        EXPECT_EQ(F32(&s.m_actionPoints[(own ? 2 : 1) * 24 + 4]), 107.0f);
        (void)bone7;
        // The emitters, sorted by their point: the second part's first.
        EXPECT_EQ(U32(&out->geom.m_emitters[16]), 0u);
        EXPECT_EQ(out->geom.m_emitterCloud[0], 1u);
        EXPECT_EQ(U32(&out->geom.m_emitters[80 + 16]), own ? 2u : 1u);
        EXPECT_EQ(out->geom.m_emitterCloud[1], 0u);
        EXPECT_EQ(out->geom.m_emitterInCloud, (std::vector<uint8_t>{0, 0}));
    }
}

// The visibility entries of the skeleton's action points keep their index in
// the skeleton's own list, while the merged list sorts emitter points in by
// bone: an emitter point on an earlier bone takes the index that a track
// names, and the track then switches the emitter's point.
TEST(MdlCombineSkeleton, TrackEntriesOfActionPointsKeepTheirOwnIndex) {
    auto skel = Skeleton(Flat(6));
    skel->m_visTracks.resize(1);
    // The skeleton's single point, index 0 in its own list, on track 1, which is the first track
    // as 0 means none.
    AddPoint(skel.get(), 0x51, 5, 1);
    auto a = Part(L"a\\body.mdl");
    a->m_geosets.push_back(MdlcombineGeoset(0, {V(0, 0), V(1, 0), V(2, 0)}, {{0}}));
    AddCloud(a.get(), {1});
    auto out = Combine({a.get()}, skel.get());
    ASSERT_EQ(out->geom.m_visObjects.size(), 1u);
    EXPECT_EQ(out->geom.m_visObjects[0], (std::vector<uint32_t>{3, 0}));
    ASSERT_EQ(skel->m_actionPointCount, 2u);
    EXPECT_EQ(U32(&skel->m_actionPoints[0]), 0u) << "index 0 is now the emitter's point";
    EXPECT_EQ(U32(&skel->m_actionPoints[24]), 0x51u);
}

// ---------------------------------------------------------------------------
// Parts that are left out.

TEST(MdlCombineParts, BrokenPartsAreLeftOutWithALogLine) {
    struct Case {
        const char* what;
        // Runs after the part has its geoset, so a case may change m_geosets[0] directly. A null
        // reason means that the part must be left out without a log line.
        void (*spoil)(ModelGeometry*);
        const char* reason;
    } cases[] = {
        {"signature", [](ModelGeometry* g) { g->m_modelSignature ^= 1; }, nullptr},
        {"lights", [](ModelGeometry* g) { g->m_lightCount = 1; }, "lights in a part"},
        {"lightning", [](ModelGeometry* g) { g->m_lightningSystemCount = 1; }, "lightning systems in a part"},
        {"streaks", [](ModelGeometry* g) { g->m_streakSystemCount = 1; }, "streak systems in a part"},
        {"vis kind 1", [](ModelGeometry* g) { g->m_visObjects = {{1, 0}}; }, "unsupported visobject"},
        {"vis kind 9", [](ModelGeometry* g) { g->m_visObjects = {{9, 0}}; }, "visibility object of an unknown kind"},
        {"vis index", [](ModelGeometry* g) { g->m_visObjects = {{0, 4}}; }, "visibility object index out of range"},
        {"five transforms",
         [](ModelGeometry* g) {
             // The bone list grows along with the group size, so the totals still add up. Index 4
             // is also beyond the four-bone skeleton, so this shows that the group size is the
             // reason reported.
             g->m_geosets[0].groups[0] = 5;
             g->m_geosets[0].matrixIndices = {0, 1, 2, 3, 4};
         },
         "more than 4 transforms in a group"},
        {"transform counts", [](ModelGeometry* g) { g->m_geosets[0].matrixIndices.push_back(1); },
         "group transform counts do not add up"},
        {"diffuse", [](ModelGeometry* g) { g->m_geosets[0].grFvf |= GR_FVF_DIFFUSE; },
         "vertex format that cannot be combined"},
        {"no normal", [](ModelGeometry* g) { g->m_geosets[0].grFvf &= ~GR_FVF_NORMAL; },
         "vertex format that cannot be combined"},
        {"formats differ",
         [](ModelGeometry* g) {
             // The copy keeps material 0 but loses its texture coordinates, 36 - 8 = 28 bytes per
             // vertex. Stride and buffer are changed to match, so the geoset is sound by itself
             // and the clash within the material is what gets reported.
             ModelGeoset s = g->m_geosets[0];
             s.grFvf = GR_FVF_POSITION | GR_FVF_GROUP | GR_FVF_NORMAL;
             s.stride = 28;
             s.vertices.resize((size_t)s.vertexCount * 28);
             g->m_geosets.push_back(s);
         },
         "vertex formats differ within a material"},
        {"index counts", [](ModelGeometry* g) { g->m_geosets[0].lod1Count = 1; }, "index counts do not add up"},
        {"seam order",
         [](ModelGeometry* g) { g->m_geosets[0].extras.assign(24, 0); }, "seam records out of order"},
        {"material index", [](ModelGeometry* g) { g->m_geosets[0].material = 3; },
         "material index beyond the part's tables"},
        {"texture path", [](ModelGeometry* g) { g->m_textures.texPathIndex[0] = 5; },
         "texture path index out of range"},
        {"sixteen shaders",
         [](ModelGeometry* g) {
             // Clears the material made by Part together with its texture table, so the shader
             // total stays right and the limit of 15 is what the part fails on.
             g->m_layeredMtls.clear();
             g->m_textures = ModelTextureTable();
             AddLayered(g, std::vector<Shader>(16, Shader{6, 0, 0, 1}));
         },
         "more than 15 shaders in a material"},
        {"shader totals", [](ModelGeometry* g) { g->m_layeredMtls[0].texCount = 2; },
         "shader total does not match the materials"},
        {"seventeen binary textures",
         [](ModelGeometry* g) {
             g->m_amatFiles = {L"m.amat"};
             g->m_binaryMtls.mtls.push_back({0, 0, 0, 17, 0, 0});
             g->m_binaryMtls.materialFlags.push_back(0);
             g->m_binaryMtls.texFlags.assign(17, 0);
             g->m_binaryMtls.texPathIndex.assign(17, 0);
         },
         "more than 16 textures in a binary material"},
        {"amat path",
         [](ModelGeometry* g) {
             g->m_binaryMtls.mtls.push_back({0, 2, 0, 0, 0, 0});
             g->m_binaryMtls.materialFlags.push_back(0);
         },
         "material file index out of range"},
        {"binary texture path",
         [](ModelGeometry* g) {
             g->m_amatFiles = {L"m.amat"};
             g->m_binaryMtls.mtls.push_back({0, 0, 0, 1, 0, 0});
             g->m_binaryMtls.materialFlags.push_back(0);
             g->m_binaryMtls.texFlags.assign(1, 0);
             g->m_binaryMtls.texPathIndex.assign(1, 9);
         },
         "binary texture path index out of range"},
        {"binary totals",
         [](ModelGeometry* g) {
             // The material claims two textures while the arrays hold one. The file and path
             // indexes are valid, so just the totals are wrong.
             g->m_amatFiles = {L"m.amat"};
             g->m_binaryMtls.mtls.push_back({0, 0, 0, 2, 0, 0});
             g->m_binaryMtls.materialFlags.push_back(0);
             g->m_binaryMtls.texFlags.assign(1, 0);
             g->m_binaryMtls.texPathIndex.assign(1, 0);
         },
         "binary material totals do not match the counters"},
        {"bone", [](ModelGeometry* g) { g->m_geosets[0].matrixIndices[0] = 40; },
         "transform beyond the skeleton's bones"},
        {"cloth cut short",
         [](ModelGeometry* g) {
             AddCloth(g, ClothRecord(0, {{1}}, {}));
             g->m_cloths.pop_back();
         },
         "cloth record cut short"},
        {"cloth count",
         [](ModelGeometry* g) {
             AddCloth(g, ClothRecord(0, {{1}}, {}));
             g->m_clothCount = 2;
         },
         "cloth record cut short"},
        {"cloth count huge",
         [](ModelGeometry* g) {
             AddCloth(g, ClothRecord(0, {{1}}, {}));
             g->m_clothCount = 0x40000000;
         },
         "cloth record cut short"},
        {"cloth trailing bytes",
         [](ModelGeometry* g) {
             AddCloth(g, ClothRecord(0, {{1}}, {}));
             g->m_cloths.push_back(0);
         },
         "cloth records do not add up"},
        {"cloth huge counts",
         [](ModelGeometry* g) {
             std::vector<uint8_t> r = ClothRecord(0, {{1}}, {});
             // A group count of 0xFFFFFFFF and a shape count of 0x40404040. Their array sizes, at
             // 4 and 36 bytes per entry, need more than 32 bits, and the record must still be
             // reported as too short.
             r[0] = r[1] = r[2] = r[3] = 0xFF;
             r[30] = r[31] = r[32] = r[33] = 0x40;
             AddCloth(g, r);
         },
         "cloth record cut short"},
        {"cloth locks",
         [](ModelGeometry* g) {
             std::vector<uint8_t> r = ClothRecord(0, {{1}}, {});
             // Raises the count of locked vertices to 4 while the cloth has three vertices.
             r[26] = 4;
             AddCloth(g, r);
         },
         "cloth record counts do not add up"},
        {"cloth transform counts",
         [](ModelGeometry* g) {
             std::vector<uint8_t> r = ClothRecord(0, {{1}, {2}}, {});
             r[46] = 2;  // the groups name three transforms, the record two
             AddCloth(g, r);
         },
         "cloth group transform counts do not add up"},
        {"cloth five transforms", [](ModelGeometry* g) { AddCloth(g, ClothRecord(0, {{0, 1, 2, 3, 1}}, {})); },
         "more than 4 transforms in a cloth group"},
        {"cloth bone", [](ModelGeometry* g) { AddCloth(g, ClothRecord(0, {{1}, {4}}, {})); },
         "cloth bone beyond the skeleton's bones"},
        {"cloth shape bone", [](ModelGeometry* g) { AddCloth(g, ClothRecord(0, {{1}}, {2, 9})); },
         "cloth bone beyond the skeleton's bones"},
        {"cloth material", [](ModelGeometry* g) { AddCloth(g, ClothRecord(1, {{1}}, {})); },
         "material index beyond the part's tables"},
        {"cloth track", [](ModelGeometry* g) { AddCloth(g, ClothRecord(0, {{1}}, {})); g->m_visObjects = {{4, 1}}; },
         "visibility object index out of range"},
        {"negative scale",
         [](ModelGeometry* g) {
             AddCloud(g, {1});
             const float scale = -1;
             memcpy(&g->m_sClouds[4], &scale, 4);
         },
         "cloud with a negative scale"},
    };
    for (const Case& c : cases) {
        auto skel = Skeleton(Flat(4));
        auto good = Part(L"a\\head.mdl");
        good->m_geosets.push_back(MdlcombineGeoset(0, {V(0, 0), V(1, 0), V(2, 0)}, {{1}}));
        auto bad = Part(L"a\\broken.mdl");
        // The broken part uses x from 5 and bone 2, the good one x from 0 and bone 1, so anything
        // that leaks from the broken part can be recognised. It also comes first in the list,
        // which shows that a refusal does not stop the parts after it.
        bad->m_geosets.push_back(MdlcombineGeoset(0, {V(5, 0), V(6, 0), V(7, 0)}, {{2}}));
        c.spoil(bad.get());
        vhtest::LogCapture log;
        auto out = Combine({bad.get(), good.get()}, skel.get());
        EXPECT_EQ(out->partFlags, (std::vector<uint32_t>{0, 0x100})) << c.what;
        ASSERT_EQ(out->geom.m_geosets.size(), 1u) << c.what;
        EXPECT_EQ(out->geom.m_geosets[0].vertexCount, 3u) << c.what;
        EXPECT_EQ(F32(&out->geom.m_geosets[0].vertices[0]), 0.0f) << c.what;
        // Widens the reason one character at a time, which is enough for its plain ASCII text.
        const std::wstring line = c.reason ? L"Model: part 'a\\broken.mdl' left out of the combine: " +
                                                 std::wstring(c.reason, c.reason + strlen(c.reason))
                                           : L"";
        // Counts the refusal lines with any reason, so a part that is reported twice fails here
        // even if the expected line is among them.
        EXPECT_EQ(log.Count(LOG_WARNING, L"Model: part"), c.reason ? 1u : 0u) << c.what;
        if (c.reason) {
            EXPECT_EQ(log.Count(LOG_WARNING, line), 1u) << c.what;
        }
    }
}
