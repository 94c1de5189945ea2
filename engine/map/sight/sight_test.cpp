// Line of sight: the query over hand-made chunks, the import's checks, the
// build's tree and records, and the fractions against an independent
// double-precision clip (tools/refs/sight_clip_ref.py).
#include <algorithm>
#include <cmath>
#include <functional>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "engine/map/mapchunk.h"
#include "engine/map/sight/sight.h"
#include "engine/map/sight/sight_int.h"
#include "engine/map/sight/sightbuild.h"
#include "engine/model/model.h"
#include "testsupport/vh_test.h"

namespace {

using SightBytes = std::vector<uint8_t>;

// Appends the four bytes lowest first, whatever the byte order of the machine, as the chunk stores
// them: SIGHT_MAGIC 0x53474854 goes out as 54 48 47 53.
void SightPutU32(SightBytes* b, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Copies the bit pattern instead of converting the value, so negative zero, infinities and NaN
// reach the chunk unchanged.
void SightPutF32(SightBytes* b, float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    SightPutU32(b, v);
}

// Copies the bytes because an offset in a byte vector need not be aligned for a uint32_t. The read
// uses the machine's own byte order, so it undoes SightPutU32 on a little-endian machine only.
// Nothing checks the range: the caller keeps at + 4 within b.
uint32_t GetU32(const SightBytes& b, size_t at) {
    uint32_t v;
    std::memcpy(&v, &b[at], 4);
    return v;
}

// The same unaligned read as GetU32, with the same precondition on the offset.
float GetF32(const SightBytes& b, size_t at) {
    float v;
    std::memcpy(&v, &b[at], 4);
    return v;
}

// One solid before it is written out. Models() stores it as its flags, the plane count and then 16
// bytes for each plane.
struct Solid {
    uint32_t flags;
    std::vector<SightPlane> planes;
};

// An axis-aligned box as planes with outward normals.
std::vector<SightPlane> SightBox(float x0, float y0, float z0, float x1, float y1, float z1) {
    // A point is inside where n.p + d <= 0, so an upper bound goes in negated and a lower bound as
    // it is. For x 10..20 the first two planes give x - 20 <= 0 and -x + 10 <= 0, and both hold at
    // x = 15.
    return {{1, 0, 0, -x1}, {-1, 0, 0, x0}, {0, 1, 0, -y1}, {0, -1, 0, y0}, {0, 0, 1, -z1}, {0, 0, -1, z0}};
}

// Model bytes: each model (a list of solids) in turn; offsets receives
// where each model starts.
SightBytes Models(const std::vector<std::vector<Solid>>& models, std::vector<uint32_t>* offsets) {
    SightBytes b;
    for (const auto& model : models) {
        offsets->push_back(static_cast<uint32_t>(b.size()));
        SightPutU32(&b, static_cast<uint32_t>(model.size()));
        // The slots for the solid offsets come before the solids, whose positions are not known
        // yet, so room is reserved here and filled in the loop. slots is an index and not a
        // pointer because the vector may move as it grows.
        const size_t slots = b.size();
        b.resize(b.size() + 4 * model.size());
        for (size_t s = 0; s < model.size(); ++s) {
            // Solid offsets count from the start of the whole model block, not from their own
            // model. A first model of one box has its count at 0, its slot at 4 holding 8 and its
            // solid at 8, and ends at 112, where a second model would start.
            const uint32_t at = static_cast<uint32_t>(b.size());
            std::memcpy(&b[slots + 4 * s], &at, 4);
            SightPutU32(&b, model[s].flags);
            SightPutU32(&b, static_cast<uint32_t>(model[s].planes.size()));
            for (const SightPlane& p : model[s].planes) {
                SightPutF32(&b, p.nx);
                SightPutF32(&b, p.ny);
                SightPutF32(&b, p.nz);
                SightPutF32(&b, p.d);
            }
        }
    }
    return b;
}

// A placement record: the model offset, identity rows moved by -offset
// (the model sits at `offset` in the world), the id.
void PutPlacement(SightBytes* b, uint32_t model, int32_t id, float ox = 0, float oy = 0, float oz = 0) {
    SightPutU32(b, model);
    // The rows take a world point into model space, hence the minus sign: with ox = 40, world x 50
    // becomes model x 10. With the offset and the id the record comes to 4 + 48 + 4 = 56 bytes,
    // SIGHT_PLACEMENT_BYTES, with the id at byte 52.
    const float rows[3][4] = {{1, 0, 0, -ox}, {0, 1, 0, -oy}, {0, 0, 1, -oz}};
    for (const auto& row : rows)
        for (float f : row)
            SightPutF32(b, f);
    SightPutU32(b, static_cast<uint32_t>(id));
}

// Children are byte offsets into the node block, and 0 means no child, which is unambiguous
// because the root sits at 0. A node takes 16 bytes plus 4 for each index, so the caller has to
// work out child offsets from the sizes of the nodes written before them.
void PutNode(SightBytes* b, uint32_t child0, uint32_t child1, float split, const std::vector<uint32_t>& indices) {
    SightPutU32(b, child0);
    SightPutU32(b, child1);
    SightPutF32(b, split);
    SightPutU32(b, static_cast<uint32_t>(indices.size()));
    for (uint32_t i : indices)
        SightPutU32(b, i);
}

// Frames the three blocks as records of a tag byte, a 32-bit size and the bytes, with tags 0, 1
// and 2 for nodes, placements and models. version and end exist so that a test can produce a chunk
// that is wrong in just that respect.
SightBytes SightChunk(const SightBytes& nodes, const SightBytes& placements, const SightBytes& models, uint32_t version = 2,
            bool end = true) {
    SightBytes b;
    SightPutU32(&b, SIGHT_MAGIC);
    SightPutU32(&b, version);
    const SightBytes* parts[3] = {&nodes, &placements, &models};
    for (uint32_t tag = 0; tag < 3; ++tag) {
        b.push_back(static_cast<uint8_t>(tag));
        SightPutU32(&b, static_cast<uint32_t>(parts[tag]->size()));
        b.insert(b.end(), parts[tag]->begin(), parts[tag]->end());
    }
    // The end record is tag 255 with a size of 0, five bytes in all.
    if (end) {
        b.push_back(255);
        SightPutU32(&b, 0);
    }
    return b;
}

// One root node listing every placement.
SightBytes RootOnly(uint32_t count) {
    std::vector<uint32_t> all;
    for (uint32_t i = 0; i < count; ++i)
        all.push_back(i);
    SightBytes n;
    // With both children 0 the root is a leaf, so its split value of 0 divides nothing.
    PutNode(&n, 0, 0, 0, all);
    return n;
}

// A chunk of one placement per model, each at the origin, all at the root.
Sight* SightImport(const std::vector<std::vector<Solid>>& models, std::vector<int32_t> ids = {}) {
    // Models() has to run before the placements are written, since each placement record begins
    // with the offset at which its model starts.
    std::vector<uint32_t> offsets;
    const SightBytes m = Models(models, &offsets);
    SightBytes p;
    for (size_t i = 0; i < models.size(); ++i)
        PutPlacement(&p, offsets[i], i < ids.size() ? ids[i] : -1);
    // The chunk may go when this function returns, because the instance holds its data in vectors
    // of its own. The caller owns the result, which is null when the import refuses the chunk, and
    // releases it with SightDestroy.
    const SightBytes chunk = SightChunk(RootOnly(static_cast<uint32_t>(models.size())), p, m);
    return SightImportData(static_cast<unsigned>(chunk.size()), chunk.data());
}

const uint32_t sight_kGuid[4] = {1, 2, 3, 4};

}  // namespace

TEST(SightQuery, AnInstanceWithoutDataMissesAndLeavesTheFractionAlone) {
    MapParams params{};
    params.x1 = 6144;
    params.y1 = 3072;
    Sight* sight = SightCreate(sight_kGuid, &params);
    const float from[3] = {0, 0, 0}, to[3] = {100, 0, 0};
    // A value that no query result would give by chance: 0.25 afterwards shows that the fraction
    // was not written, where an ordinary miss would leave 1.0.
    float fraction = 0.25f;
    EXPECT_FALSE(SightQuery(sight, from, to, 0, &fraction, 0));
    EXPECT_EQ(fraction, 0.25f);
    SightDestroy(sight);
    SightDestroy(nullptr);
    EXPECT_ASSERTS(SightQuery(nullptr, from, to, 0, &fraction, 0), "sight");
    EXPECT_ASSERTS(SightSetState(nullptr, 1, 1), "sight");
}

// The box x 10..20, y -5..5, z -5..5 against segments along x.
TEST(SightQuery, SegmentsAgainstOneBox) {
    // The id list is left out, so the placement gets id -1. The test varies only the segment and
    // the radius.
    Sight* sight = SightImport({{{SIGHT_MASK_DEFAULT, SightBox(10, -5, -5, 20, 5, 5)}}});
    ASSERT_TRUE(sight);
    struct Case {
        const char* name;
        float from[3], to[3];
        float radius;
        bool blocked;
        float fraction;
    };
    // Expected fractions are the entry distance over the segment length: 10 / 40 = 0.25 for the
    // plain crossing. With radius 5 the box reaches y 10 and begins at x 5, so the segment at y 8
    // enters at 5 / 40 = 0.125. A start inside is no block without a radius, but blocks at 0 with
    // one.
    const Case cases[] = {
        {"passes beside, outside one plane", {0, 10, 0}, {30, 10, 0}, 0, false, 1.0f},
        {"crosses", {0, 0, 0}, {40, 0, 0}, 0, true, 0.25f},
        {"ends inside: blocked at its entry", {0, 0, 0}, {15, 0, 0}, 0, true, 10.0f / 15.0f},
        {"starts inside and leaves", {15, 0, 0}, {40, 0, 0}, 0, false, 1.0f},
        {"starts inside and leaves, radius 5", {15, 0, 0}, {40, 0, 0}, 5, true, 0.0f},
        {"passes 3 beside, radius 5 grows the box", {0, 8, 0}, {40, 8, 0}, 5, true, 0.125f},
        {"passes 3 beside, no radius", {0, 8, 0}, {40, 8, 0}, 0, false, 1.0f},
        {"stops short", {0, 0, 0}, {9, 0, 0}, 0, false, 1.0f},
    };
    for (const Case& c : cases) {
        // A starting value outside 0..1, so a query that failed to write the fraction would not
        // pass as a hit or a miss.
        float fraction = -7.0f;
        EXPECT_EQ(SightQuery(sight, c.from, c.to, 0, &fraction, c.radius), c.blocked) << c.name;
        EXPECT_NEAR(fraction, c.fraction, 1e-6f) << c.name;
    }
    SightDestroy(sight);
}

TEST(SightQuery, StatesGateTheirSolids) {
    // Placement 0 (id 7) carries a state-1 solid at x 10..20 and a state-2
    // solid at x 30..40; placement 1 (id 8) an ungated solid at x 50..60.
    Sight* sight = SightImport({{{SIGHT_MASK_DEFAULT | SIGHT_SOLID_STATE_1, SightBox(10, -5, -5, 20, 5, 5)},
                            {SIGHT_MASK_DEFAULT | SIGHT_SOLID_STATE_2, SightBox(30, -5, -5, 40, 5, 5)}},
                           {{SIGHT_MASK_DEFAULT, SightBox(50, -5, -5, 60, 5, 5)}}},
                          {7, 8});
    ASSERT_TRUE(sight);
    const float from[3] = {0, 0, 0}, to[3] = {100, 0, 0};
    struct Step {
        int32_t id, value;
        float fraction;
    };
    // The steps build on each other, since a state stays until it is set again. Id -99 marks the
    // first step, which sets nothing and shows the state after loading: both gated solids are open
    // and the box at x 50 blocks at 0.5. State 1 closes x 10, state 2 closes x 30 instead. Setting
    // id 8 changes nothing because its solid is ungated, and neither does the unknown id 12345.
    const Step steps[] = {{-99, 0, 0.5f}, {7, 1, 0.1f}, {7, 2, 0.3f}, {8, 1, 0.3f}, {12345, 1, 0.3f}, {7, 0, 0.5f}};
    for (const Step& s : steps) {
        if (s.id != -99)
            SightSetState(sight, s.id, s.value);
        float fraction;
        EXPECT_TRUE(SightQuery(sight, from, to, 0, &fraction, 0)) << s.id << " " << s.value;
        EXPECT_NEAR(fraction, s.fraction, 1e-6f) << s.id << " " << s.value;
    }
    SightDestroy(sight);
}

TEST(SightQuery, MasksSelectSolids) {
    // Both solids belong to one model, so the selection has to work per solid and not per
    // placement. The camera's solid is the farther one, which makes a fraction of 0.3 possible
    // only if the nearer solid was skipped.
    Sight* sight = SightImport({{{SIGHT_MASK_DEFAULT, SightBox(10, -5, -5, 20, 5, 5)},
                            {SIGHT_MASK_CAMERA, SightBox(30, -5, -5, 40, 5, 5)}}});
    ASSERT_TRUE(sight);
    const float from[3] = {0, 0, 0}, to[3] = {100, 0, 0};
    // 0xC selects both solids and the nearer one wins. 0x10 and 0x3 select none: the fallback to
    // 0x8 is for a mask of exactly 0, not for one that lacks both selecting bits, and the state
    // bits do not select.
    const struct {
        uint32_t mask;
        float fraction;
    } cases[] = {{0, 0.1f}, {SIGHT_MASK_DEFAULT, 0.1f}, {SIGHT_MASK_CAMERA, 0.3f}, {0xC, 0.1f}, {0x10, 1.0f},
                 {0x3, 1.0f}};
    for (const auto& c : cases) {
        float fraction;
        EXPECT_EQ(SightQuery(sight, from, to, c.mask, &fraction, 0), c.fraction < 1.0f) << c.mask;
        EXPECT_NEAR(fraction, c.fraction, 1e-6f) << c.mask;
    }
    SightDestroy(sight);
}

TEST(SightQuery, TheNearestOfTwoSolidsInEitherOrder) {
    // An entry at x 30 of 100 gives 0.3, and one at x 60 would give 0.6.
    const std::vector<SightPlane> near = SightBox(30, -5, -5, 35, 5, 5), far = SightBox(60, -5, -5, 65, 5, 5);
    // Order 0 puts the two solids in one model, the near one first. Order 1 makes two placements
    // with the far one first. Together they show that the least fraction is kept both within a
    // model and across placements, and that the first hit found does not end the search.
    for (int order = 0; order < 2; ++order) {
        Sight* sight = order ? SightImport({{{SIGHT_MASK_DEFAULT, far}}, {{SIGHT_MASK_DEFAULT, near}}})
                             : SightImport({{{SIGHT_MASK_DEFAULT, near}, {SIGHT_MASK_DEFAULT, far}}});
        ASSERT_TRUE(sight);
        const float from[3] = {0, 0, 0}, to[3] = {100, 0, 0};
        float fraction;
        EXPECT_TRUE(SightQuery(sight, from, to, 0, &fraction, 0));
        EXPECT_NEAR(fraction, 0.3f, 1e-6f) << order;
        SightDestroy(sight);
    }
}

// The root splits at x 50; placement 0 straddles it and is listed on both
// sides; a segment crossing the split reaches both children.
TEST(SightQuery, APlacementListedAtTwoNodesIsTestedOnce) {
    std::vector<uint32_t> offsets;
    const SightBytes models = Models({{{SIGHT_MASK_DEFAULT, SightBox(40, -5, -5, 60, 5, 5)}}}, &offsets);
    SightBytes placements;
    PutPlacement(&placements, offsets[0], -1);
    SightBytes nodes;
    // The root lists nothing and takes 16 bytes, so its first child starts at 16. That child has
    // one index and takes 20 bytes, which puts the second at 36.
    PutNode(&nodes, 16, 36, 50, {});
    PutNode(&nodes, 0, 0, 0, {0});
    PutNode(&nodes, 0, 0, 0, {0});
    const SightBytes chunk = SightChunk(nodes, placements, models);
    Sight* sight = SightImportData(static_cast<unsigned>(chunk.size()), chunk.data());
    ASSERT_TRUE(sight);
    const float from[3] = {0, 0, 0}, to[3] = {100, 0, 0};
    float fraction;
    // The first query has to count one solid test although the placement is met at two nodes. The
    // second has to count one more: the stamp names the query that last tested the placement, so
    // an old stamp must not hide it from a new query.
    for (int query = 1; query <= 2; ++query) {
        EXPECT_TRUE(SightQuery(sight, from, to, 0, &fraction, 0));
        EXPECT_NEAR(fraction, 0.4f, 1e-6f);
        EXPECT_EQ(sight->solidTests, static_cast<uint64_t>(query));
    }
    // With radius the descent reaches both children as well.
    EXPECT_TRUE(SightQuery(sight, from, to, 0, &fraction, 1.0f));
    EXPECT_EQ(sight->solidTests, 3u);
    SightDestroy(sight);
}

// Chunks that must not import: the header and records, and every offset,
// index and count that the query would follow.
TEST(SightImport, RefusesBrokenChunks) {
    std::vector<uint32_t> offsets;
    const SightBytes models = Models({{{SIGHT_MASK_DEFAULT, SightBox(0, 0, 0, 1, 1, 1)}}}, &offsets);
    SightBytes placement;
    PutPlacement(&placement, 0, 5);
    SightBytes root;
    PutNode(&root, 0, 0, 0, {0});
    const SightBytes good = SightChunk(root, placement, models);
    // The unbroken chunk has to import first, otherwise the refusals below could come from a fault
    // in the shared parts.
    Sight* sight = SightImportData(static_cast<unsigned>(good.size()), good.data());
    ASSERT_TRUE(sight);
    SightDestroy(sight);

    // Edits a copy of the model block before the chunk is framed, so the record sizes stay right
    // and only the edited value is wrong. In these 112 bytes the solid count is at 0, the solid
    // offset at 4, the flags at 8 and the plane count at 12.
    auto withModels = [&](const std::function<void(SightBytes*)>& edit) {
        SightBytes m = models;
        edit(&m);
        return SightChunk(root, placement, m);
    };
    auto withNodes = [&](const SightBytes& nodes) { return SightChunk(nodes, placement, models); };
    auto nodes = [](const std::vector<std::vector<uint32_t>>& list) {
        // Each entry: child0, child1, then indices.
        SightBytes b;
        for (const auto& n : list)
            PutNode(&b, n[0], n[1], 0, std::vector<uint32_t>(n.begin() + 2, n.end()));
        return b;
    };
    // One byte more than a whole number of 56-byte records.
    SightBytes placement57 = placement;
    placement57.push_back(0);
    // The model block has 112 bytes. Offset 112 is the first one past it, and 109 below leaves 3
    // bytes, too few for the solid count.
    SightBytes farModel;
    PutPlacement(&farModel, static_cast<uint32_t>(models.size()), -1);
    SightBytes lateModel;
    PutPlacement(&lateModel, static_cast<uint32_t>(models.size()) - 3, -1);
    SightBytes truncated = good;
    // The end record is 5 bytes, so cutting 7 also removes 2 bytes of the model block, whose
    // record then claims more than the chunk holds.
    truncated.resize(truncated.size() - 7);
    SightBytes shortRoot = root;
    // Four bytes short of a node's fixed part, so the index count is missing.
    shortRoot.resize(12);
    SightBytes longList = nodes({{0, 0, 0}});
    // The count is raised to 2 while one index is stored: the list would need 24 bytes and the
    // block has 20.
    longList[12] = 2;
    SightBytes badMagic = good;
    badMagic[0] ^= 1;

    // Nodes without indices take 16 bytes each, so they start at 0, 16 and 32. In the short child
    // case 24 lies inside the 32 bytes, but a node there would end at 40. Seven planes need 16 +
    // 112 = 128 bytes of the 112. A plane count of 0xFFFFFFFF times 16 wraps in 32 bits to 16
    // below zero, so a sum kept in 32 bits would seem to fit.
    const struct {
        const char* name;
        SightBytes chunk;
    } cases[] = {
        {"placements of 57 bytes", SightChunk(root, placement57, models)},
        {"version 1", SightChunk(root, placement, models, 1)},
        {"version 3", SightChunk(root, placement, models, 3)},
        {"no end record", SightChunk(root, placement, models, 2, false)},
        {"magic", badMagic},
        {"record past the end", truncated},
        {"header only", SightBytes(good.begin(), good.begin() + 8)},
        {"root shorter than a node", withNodes(shortRoot)},
        {"index list past the node bytes", withNodes(longList)},
        {"index beyond the placements", withNodes(nodes({{0, 0, 1}}))},
        {"one child only", withNodes(nodes({{20, 0}, {0, 0}}))},
        {"child naming its own node (cycle)", withNodes(nodes({{16, 32}, {16, 16}, {0, 0}}))},
        {"child before its parent (cycle)", withNodes(nodes({{16, 32}, {0, 0}, {16, 16}}))},
        {"a node reached twice", withNodes(nodes({{16, 16}, {0, 0}}))},
        {"child past the node bytes", withNodes(nodes({{16, 400}, {0, 0}}))},
        {"child inside the node bytes but short", withNodes(nodes({{16, 24}, {0, 0}}))},
        {"model offset past the model bytes", SightChunk(root, farModel, models)},
        {"model too close to the end", SightChunk(root, lateModel, models)},
        {"model without solids", withModels([](SightBytes* m) { std::memset(m->data(), 0, 4); })},
        {"solid count past the end", withModels([](SightBytes* m) { (*m)[0] = 200; })},
        {"solid offset past the end", withModels([](SightBytes* m) { (*m)[4] = 0xF0; })},
        {"solid without planes", withModels([](SightBytes* m) { std::memset(m->data() + 12, 0, 4); })},
        {"planes past the end", withModels([](SightBytes* m) { (*m)[12] = 7; })},
        {"plane count that wraps", withModels([](SightBytes* m) { std::memset(m->data() + 12, 0xFF, 4); })},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SightImportData(static_cast<unsigned>(c.chunk.size()), c.chunk.data()), nullptr) << c.name;
    }
    // A length of 0 with null data is a plain refusal. Only a length without data asserts.
    EXPECT_EQ(SightImportData(0, nullptr), nullptr);
    EXPECT_ASSERTS(SightImportData(4, nullptr), "bloatData || !bloatDataLength");
}

// ---------------------------------------------------------------------------
// The build.

namespace {

// Models by name: "box<half>" is a cube of that half size around the
// origin; "none" has no solids; "flat" a solid with no hull vertex; other
// names do not open.
bool TestLoader(const wchar_t* name, std::vector<SightBuildSolid>* solids, void* user) {
    // Counts each call, including those for names that do not open. That lets a test see whether
    // the build asks once for a model used several times. A null user counts nothing.
    if (user)
        ++*static_cast<int*>(user);
    const std::wstring n(name);
    if (n.rfind(L"box", 0) == 0 || n.rfind(L"BOX", 0) == 0) {
        // The digits after the prefix are the half size, so "box362" is a cube 724 wide. A name
        // without a number would make stof throw.
        const float h = std::stof(n.substr(3));
        solids->push_back({SIGHT_MASK_DEFAULT, SightBox(-h, -h, -h, h, h, h)});
        return true;
    }
    if (n == L"none")
        return true;
    if (n == L"flat") {
        // Two parallel planes that keep x within -1..1. They never meet, so no corner exists from
        // which bounds could be taken.
        solids->push_back({SIGHT_MASK_DEFAULT, {{1, 0, 0, -1}, {-1, 0, 0, -1}}});
        return true;
    }
    return false;
}

// Puts every placement at z 0 with the same orientation, and id -1 by default.
SightBuildInput SightAt(const wchar_t* name, float x, float y, float scale = 1.0f, int32_t id = -1) {
    return {name, {x, y, 0}, {0, 1, 0}, {0, 0, -1}, scale, id};
}

// A square with sides of 1024, so the middles at which nodes split are whole numbers: 512, then
// 256.
const float sight_kRect[4] = {0, 0, 1024, 1024};

// A node read back from built bytes. The child values are byte offsets into the same block, so
// they can be passed straight to NodeAt.
struct BuiltNode {
    uint32_t child[2];
    float split;
    std::vector<uint32_t> indices;
};

// Follows the layout of PutNode without checking the range. An offset of 0 reads the root again,
// so callers look for a child of 0 before they descend.
BuiltNode NodeAt(const SightBytes& nodes, uint32_t offset) {
    BuiltNode n{{GetU32(nodes, offset), GetU32(nodes, offset + 4)}, GetF32(nodes, offset + 8), {}};
    for (uint32_t i = 0; i < GetU32(nodes, offset + 12); ++i)
        n.indices.push_back(GetU32(nodes, offset + 16 + 4 * i));
    return n;
}

}  // namespace

TEST(SightBuild, NoSolidsGiveARootAloneAndEmptyRecords) {
    // Magic, version 2 and the end tag, nine bytes. Unlike the end record of SightChunk, no size
    // follows the tag here.
    const uint8_t stripped[] = {0x54, 0x48, 0x47, 0x53, 2, 0, 0, 0, 255};
    TArray<uint8_t> out;
    ASSERT_TRUE(SightBuildChunk(sight_kRect, sizeof(stripped), stripped,
                                {SightAt(L"none", 10, 10), SightAt(L"missing", 20, 20), SightAt(L"flat", 30, 30)}, TestLoader,
                                nullptr, &out));
    SightBytes root;
    // A root without children still carries the middle of the map's x range, 512, as its split.
    // The chunk is compared byte for byte, so this value counts.
    PutNode(&root, 0, 0, 512, {});
    EXPECT_EQ(SightBytes(out.Ptr(), out.Ptr() + out.Count()), SightChunk(root, {}, {}));
    Sight* sight = SightImportData(out.Count(), out.Ptr());
    ASSERT_TRUE(sight);
    const float from[3] = {0, 0, 0}, to[3] = {1000, 1000, 0};
    float fraction;
    EXPECT_FALSE(SightQuery(sight, from, to, 0, &fraction, 0));
    // This instance has a node, so the miss writes 1.0, where an instance without data leaves the
    // fraction alone.
    EXPECT_EQ(fraction, 1.0f);
    SightDestroy(sight);

    // The stripped header and end are required.
    const struct {
        const char* name;
        SightBytes bytes;
    } bad[] = {{"empty", {}},
               {"version 3", {0x54, 0x48, 0x47, 0x53, 3, 0, 0, 0, 255}},
               {"no end", {0x54, 0x48, 0x47, 0x53, 2, 0, 0, 0}},
               {"another tag", {0x54, 0x48, 0x47, 0x53, 2, 0, 0, 0, 0}}};
    for (const auto& c : bad) {
        // A fresh target for each case shows that a refused build appends nothing, not even a
        // header.
        TArray<uint8_t> target;
        EXPECT_FALSE(SightBuildChunk(sight_kRect, static_cast<unsigned>(c.bytes.size()), c.bytes.data(), {}, TestLoader,
                                     nullptr, &target))
            << c.name;
        EXPECT_EQ(target.Count(), 0u) << c.name;
    }
}

TEST(SightBuild, TheTreeSplitsAtTheSixthAndKeepsLargePlacementsHigh) {
    // Five small boxes in the low-x half stay at the root; the sixth splits
    // it and all six move to child 0. A half-map box stays at the root.
    std::vector<SightBuildInput> inputs;
    for (int i = 0; i < 5; ++i)
        inputs.push_back(SightAt(L"box4", 100.0f + 20 * i, 100.0f));
    SightBuildBlocksOut five;
    // Gives the three blocks without the chunk framing, so node offsets can be checked directly.
    SightBuildBlocks(sight_kRect, inputs, TestLoader, nullptr, &five);
    ASSERT_EQ(five.nodes.size(), 16u + 4 * 5);
    EXPECT_EQ(NodeAt(five.nodes, 0).child[0], 0u);

    inputs.push_back(SightAt(L"box4", 300.0f, 100.0f));
    // It covers 150..874 on both axes, about half the map's area, and crosses the split at 512. It
    // is expected once at the root and not in both children.
    inputs.push_back(SightAt(L"box362", 512.0f, 512.0f));
    SightBuildBlocksOut six;
    SightBuildBlocks(sight_kRect, inputs, TestLoader, nullptr, &six);
    const BuiltNode root = NodeAt(six.nodes, 0);
    // Stops the test here if the root did not split, since a child offset of 0 would make the
    // checks below read the root again.
    ASSERT_NE(root.child[0], 0u);
    EXPECT_EQ(root.split, 512.0f);
    ASSERT_EQ(root.indices.size(), 1u);  // the half-map box
    // The six went down the low side: (y 512) and then (x 256) split too,
    // leaving the five at x 100..180 in one leaf and the one at x 300 in
    // its neighbour.
    const BuiltNode low = NodeAt(six.nodes, root.child[0]), high = NodeAt(six.nodes, root.child[1]);
    EXPECT_TRUE(low.indices.empty());
    EXPECT_EQ(low.split, 512.0f);  // the middle of its y range
    EXPECT_TRUE(high.indices.empty());
    EXPECT_EQ(high.child[0], 0u);
    // Its area is x 0..512 and y 0..512, hence the x split at 256. The five boxes cover 96..184
    // and go low, the sixth covers 296..304 and goes high.
    const BuiltNode lowLow = NodeAt(six.nodes, low.child[0]);
    EXPECT_EQ(lowLow.split, 256.0f);
    EXPECT_EQ(NodeAt(six.nodes, lowLow.child[0]).indices.size(), 5u);
    EXPECT_EQ(NodeAt(six.nodes, lowLow.child[1]).indices.size(), 1u);
    // Root first, then the child-1 subtree, then child 0.
    EXPECT_LT(root.child[1], root.child[0]);
    // Seven inputs give seven records: a split moves indices between nodes and adds no placement.
    EXPECT_EQ(six.placements.size(), 7u * SIGHT_PLACEMENT_BYTES);
}

TEST(SightBuild, PlacementsOnTheSplitGoToOneSide) {
    // Split the root with six boxes far away, then one whose x0 lies on the
    // split (512) and one whose x1 does.
    std::vector<SightBuildInput> inputs;
    for (int i = 0; i < 6; ++i)
        inputs.push_back(SightAt(L"box2", 100.0f + 10 * i, 100.0f));
    inputs.push_back(SightAt(L"box8", 520.0f, 900.0f, 1.0f, 1));  // x0 = 512
    inputs.push_back(SightAt(L"box8", 504.0f, 900.0f, 1.0f, 2));  // x1 = 512
    SightBuildBlocksOut out;
    SightBuildBlocks(sight_kRect, inputs, TestLoader, nullptr, &out);
    const BuiltNode root = NodeAt(out.nodes, 0);
    ASSERT_NE(root.child[0], 0u);
    // The ids listed anywhere in a subtree.
    auto ids = [&](uint32_t top) {
        std::vector<int32_t> list;
        // An explicit stack walks the subtree. Indices lead to placement records and those to ids,
        // read at byte 52. A child 0 offset of 0 marks a leaf.
        std::vector<uint32_t> stack = {top};
        while (!stack.empty()) {
            const BuiltNode n = NodeAt(out.nodes, stack.back());
            stack.pop_back();
            for (uint32_t i : n.indices)
                list.push_back(static_cast<int32_t>(GetU32(out.placements, i * SIGHT_PLACEMENT_BYTES + 52)));
            if (n.child[0]) {
                stack.push_back(n.child[0]);
                stack.push_back(n.child[1]);
            }
        }
        return list;
    };
    // The high side holds id 1 and nothing else. The low side is checked by counting, because the
    // six far boxes with id -1 are there too. Both edges touch 512, and neither placement may be
    // listed on both sides.
    EXPECT_EQ(ids(root.child[1]), std::vector<int32_t>{1});
    const std::vector<int32_t> low = ids(root.child[0]);
    EXPECT_EQ(std::count(low.begin(), low.end(), 2), 1);
    EXPECT_EQ(std::count(low.begin(), low.end(), 1), 0);
}

TEST(SightBuild, ModelsByNameScaleZeroAndPropFlags) {
    int opened = 0;
    // The names differ only in case, and one opened model is expected for all three. The third
    // input adds scale 0, for which no world-to-model matrix exists.
    const std::vector<SightBuildInput> inputs = {SightAt(L"box4", 100, 100), SightAt(L"BOX4", 200, 200),
                                                 SightAt(L"box4", 300, 300, 0.0f, 9)};
    SightBuildBlocksOut out;
    SightBuildBlocks(sight_kRect, inputs, TestLoader, &opened, &out);
    EXPECT_EQ(opened, 1);
    // One model: count, one slot, flags, plane count, six planes.
    EXPECT_EQ(out.models.size(), 4u + 4 + 8 + 6 * 16);
    ASSERT_EQ(out.placements.size(), 3u * SIGHT_PLACEMENT_BYTES);
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(GetU32(out.placements, i * SIGHT_PLACEMENT_BYTES), 0u);
    // The scale-0 placement (id 9) keeps its model-to-world rows: a zero
    // 3 x 3 part and the position as translation.
    bool found = false;
    // Looks the record up by its id, so the test does not depend on the order in which the build
    // writes placements.
    for (uint32_t i = 0; i < 3; ++i) {
        const size_t at = i * SIGHT_PLACEMENT_BYTES;
        if (static_cast<int32_t>(GetU32(out.placements, at + 52)) != 9)
            continue;
        found = true;
        float row[3][4], expected[3][4];
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 4; ++k)
                row[r][k] = GetF32(out.placements, at + 4 + 16 * r + 4 * k);
        // Computes the expected rows with the model code itself. They are compared as bytes, so
        // even the sign of a zero has to agree.
        ModelInterpolateFrame({300, 300, 0}, {0, 1, 0}, {0, 0, -1}, 0.0f, expected[0], expected[1], expected[2]);
        EXPECT_EQ(std::memcmp(row, expected, sizeof(row)), 0);
    }
    EXPECT_TRUE(found);

    // Props with flag 0x80 are left out; ground cover has no id.
    TArray<PropsPlacement> props;
    props.Add({L"box1", {1, 2, 3}, {0, 1, 0}, {0, 0, -1}, 1.0f, 4, 0x80, 0});
    // 0x7F sets all the bits below 0x80, which shows that none of them leaves a prop out.
    props.Add({L"box2", {1, 2, 3}, {0, 1, 0}, {0, 0, -1}, 1.0f, 5, 0x7F, 1});
    TArray<ZonePlacement> zones;
    zones.Add({L"box3", {4, 5, 6}, {1, 0, 0}, {0, 0, -1}, 2.0f, 1.0f});
    std::vector<SightBuildInput> list;
    SightInputsFromPlacements(props, zones, &list);
    // The flagged prop is gone, and the zone's placement follows the remaining prop.
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].name, L"box2");
    EXPECT_EQ(list[0].id, 5);
    EXPECT_EQ(list[1].name, L"box3");
    EXPECT_EQ(list[1].id, -1);
    EXPECT_EQ(list[1].forward.x, 0.0f);
    EXPECT_EQ(list[1].forward.y, 1.0f);
}

// Six placements with one zero-area rectangle at one spot: the tree stops
// at its depth limit and the build finishes with all six at one leaf.
TEST(SightBuild, ZeroAreaPlacementsAtOneSpotFinish) {
    std::vector<SightBuildInput> inputs;
    // Scale 0 shrinks each box to a point. Six is the count at which a node splits, and because
    // the points coincide, each split sends all six to the same side and never brings the count
    // down.
    for (int i = 0; i < 6; ++i)
        inputs.push_back(SightAt(L"box4", 300, 300, 0.0f));
    SightBuildBlocksOut out;
    SightBuildBlocks(sight_kRect, inputs, TestLoader, nullptr, &out);
    uint32_t deepest = 0, heldAtLeaves = 0;
    // Pairs of node offset and depth, with the root at depth 0.
    std::vector<std::pair<uint32_t, uint32_t>> stack = {{0, 0}};
    while (!stack.empty()) {
        const auto [offset, depth] = stack.back();
        stack.pop_back();
        const BuiltNode n = NodeAt(out.nodes, offset);
        deepest = std::max(deepest, depth);
        // Inner nodes have to be empty. Exactly one leaf may hold the placements, all six of them
        // at the depth limit, so none stayed behind on the way or was listed on both sides of a
        // split.
        if (n.child[0]) {
            EXPECT_TRUE(n.indices.empty());
            stack.push_back({n.child[0], depth + 1});
            stack.push_back({n.child[1], depth + 1});
        } else if (!n.indices.empty()) {
            EXPECT_EQ(n.indices.size(), 6u);
            EXPECT_EQ(depth, SIGHT_BUILD_MAX_DEPTH);
            ++heldAtLeaves;
        }
    }
    EXPECT_EQ(deepest, SIGHT_BUILD_MAX_DEPTH);
    EXPECT_EQ(heldAtLeaves, 1u);
    // The import accepts children only after their parent and each node once, so its success also
    // checks the order of this deep tree.
    const SightBytes chunk = SightChunk(out.nodes, out.placements, out.models);
    Sight* sight = SightImportData(static_cast<unsigned>(chunk.size()), chunk.data());
    EXPECT_TRUE(sight);
    SightDestroy(sight);
}
// Built, imported and queried: placements across the map block where their
// boxes are, through a tree of several levels, and states follow ids.
TEST(SightBuild, BuiltChunksAnswerQueries) {
    std::vector<SightBuildInput> inputs;
    for (int i = 0; i < 40; ++i)
        inputs.push_back(SightAt(L"box5", 12.0f + 25 * i, 500.0f, 1.0f, 100 + i));
    const uint8_t stripped[] = {0x54, 0x48, 0x47, 0x53, 2, 0, 0, 0, 255};
    TArray<uint8_t> out;
    ASSERT_TRUE(SightBuildChunk(sight_kRect, sizeof(stripped), stripped, inputs, TestLoader, nullptr, &out));
    Sight* sight = SightImportData(out.Count(), out.Ptr());
    ASSERT_TRUE(sight);
    // Box i covers y 495..505, so a segment from y 400 to 600 enters after 95 of 200. For i = 20
    // the centre is x 512: that box straddles the root's split, and its segment runs exactly along
    // it.
    for (int i = 0; i < 40; ++i) {
        const float x = 12.0f + 25 * i;
        const float from[3] = {x, 400, 0}, to[3] = {x, 600, 0};
        float fraction;
        EXPECT_TRUE(SightQuery(sight, from, to, 0, &fraction, 0)) << i;
        EXPECT_NEAR(fraction, 95.0f / 200.0f, 1e-5f) << i;
        // Neighbouring centres are 25 apart, so this line runs midway between two boxes, 7.5 from
        // the nearest face.
        const float beside[3] = {x + 12.5f, 400, 0}, beside2[3] = {x + 12.5f, 600, 0};
        EXPECT_FALSE(SightQuery(sight, beside, beside2, 0, &fraction, 0)) << i;
    }
    SightDestroy(sight);
}

// Segments from outside random convex solids (tools/refs/sight_clip_ref.py):
// the entry fraction of a double-precision Cyrus-Beck clip, or none.
TEST(SightQuery, FractionsMatchAnIndependentClip) {
    FILE* f = std::fopen(VH_SIGHT_TESTDATA "/clip.txt", "r");
    ASSERT_TRUE(f) << VH_SIGHT_TESTDATA "/clip.txt";
    unsigned solids = 0, checked = 0, blocked = 0;
    int planeCount;
    // Each group holds a plane count, the planes, a segment count and the segments. The loop ends
    // when no further plane count can be read.
    while (std::fscanf(f, "%d", &planeCount) == 1) {
        std::vector<SightPlane> planes(planeCount);
        for (SightPlane& p : planes)
            ASSERT_EQ(std::fscanf(f, "%f %f %f %f", &p.nx, &p.ny, &p.nz, &p.d), 4);
        Sight* sight = SightImport({{{SIGHT_MASK_DEFAULT, planes}}});
        ASSERT_TRUE(sight);
        ++solids;
        int segments;
        ASSERT_EQ(std::fscanf(f, "%d", &segments), 1);
        for (int s = 0; s < segments; ++s) {
            // The file gives an expected fraction for misses too, and it has to be read to stay in
            // step. It is compared only for hits.
            float from[3], to[3], expected;
            int hit;
            ASSERT_EQ(std::fscanf(f, "%f %f %f %f %f %f %d %f", &from[0], &from[1], &from[2], &to[0], &to[1],
                                  &to[2], &hit, &expected),
                      8);
            float fraction;
            const bool got = SightQuery(sight, from, to, 0, &fraction, 0);
            EXPECT_EQ(got, hit != 0) << solids << " " << s;
            if (hit) {
                EXPECT_NEAR(fraction, expected, 1e-5f) << solids << " " << s;
                ++blocked;
            }
            ++checked;
        }
        SightDestroy(sight);
    }
    std::fclose(f);
    // An empty file would pass the loop unnoticed. These checks require at least one solid, one
    // hit and one miss.
    EXPECT_GT(solids, 0u);
    EXPECT_GT(blocked, 0u);
    EXPECT_GT(checked, blocked);
}

// Placements whose position or scale is not finite are left out with one
// log line; the build finishes and writes only the sound ones.
TEST(SightBuild, NonFinitePlacementsAreLeftOut) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const struct {
        const char* name;
        SightBuildInput odd;
    } cases[] = {
        {"NaN x", SightAt(L"box4", nan, 300, 1.0f, 2)},
        {"NaN x and y", SightAt(L"box4", nan, nan, 1.0f, 2)},
        {"infinite x", SightAt(L"box4", inf, 300, 1.0f, 2)},
        {"infinite scale", SightAt(L"box4", 300, 300, inf, 2)},
        {"NaN scale", SightAt(L"box4", 300, 300, nan, 2)},
    };
    for (const auto& c : cases) {
        SightBuildBlocksOut out;
        // The sound placement with id 1 comes first and the odd one has id 2. A single record
        // carrying id 1 therefore shows both that the odd one was dropped and that the sound one
        // was kept.
        SightBuildBlocks(sight_kRect, {SightAt(L"box4", 100, 100, 1.0f, 1), c.odd}, TestLoader, nullptr, &out);
        ASSERT_EQ(out.placements.size(), 1u * SIGHT_PLACEMENT_BYTES) << c.name;
        EXPECT_EQ(static_cast<int32_t>(GetU32(out.placements, 52)), 1) << c.name;
    }
}
