// Vertex and index buffers on the counting wrapper: placement in shared and
// dedicated buffers, lock flags, creation fallbacks, the end-of-frame upkeep
// (recycling, compaction, ageing), the geosets' caches with software
// skinning and depth sorting, and the dynasets' per-frame geometry.
#include <algorithm>

#include "engine/gr/dx9/dx9_draw_test.h"
#include "engine/gr/gr.h"
#include "engine/gr/grmatrix.h"

namespace {

using vhtest::D3DWRAP_CREATE_INDEX_BUFFER;
using vhtest::D3DWRAP_CREATE_VERTEX_BUFFER;
using vhtest::D3DWRAP_EVICT;
using vhtest::D3DWRAP_LOCK_INDEX_BUFFER;
using vhtest::D3DWRAP_LOCK_VERTEX_BUFFER;

// Expected size of each shared buffer; the placement table and the three-quarters check below are
// written against it.
constexpr uint32_t SHARED = DX_SHARED_BUFFER_BYTES;

// Model 5, submodel 0 and view 3 are the same in each record, so tests differ just in the geometry
// id and in flags, which go into instanceFlags. The header says geoset; the dynaset test
// overwrites the type after the call.
DdiCmdDrawGeometry Item(uint32_t geometryId, uint32_t flags = 0) {
    DdiCmdDrawGeometry item{};
    item.hdr = {sizeof(DdiCmdDrawGeometry), DDI_CMD_DRAW_GEOSET};
    item.modelId = 5;
    item.submodel = 0;
    item.geometryId = geometryId;
    item.viewId = 3;
    item.instanceFlags = flags;
    return item;
}

// A geoset of count vertices in format 0x109 (position, diffuse, one set)
// or, with groups, 0x10B; vertex i has group i % groups and the last one
// the group word lastGroup.
vhtest::FakeGeoset Geoset(uint32_t count, uint32_t groups = 0, uint32_t lastGroup = 0) {
    // Attributes are appended in the order position, group word, colour, texture coordinates. A
    // vertex thus takes 12 + 4 + 8 = 24 bytes without groups and 28 with them, and the order has
    // to agree with the format chosen on the next line.
    vhtest::FakeGeoset g;
    g.fvf = groups ? 0x10B : 0x109;
    g.vertexCount = count;
    for (uint32_t i = 0; i < count; ++i) {
        const float position[3] = {float(i), float(i % 3), 0.5f};
        const uint8_t* p = reinterpret_cast<const uint8_t*>(position);
        g.vertices.insert(g.vertices.end(), p, p + 12);
        if (groups) {
            // Geoset(6, 3, 4) gives the groups 0, 1, 2, 0, 1, 4: just the last vertex leaves the
            // cycle, so one vertex alone can push a geoset over the bone limit.
            const uint32_t group = i + 1 == count ? lastGroup : i % groups;
            const uint8_t* w = reinterpret_cast<const uint8_t*>(&group);
            g.vertices.insert(g.vertices.end(), w, w + 4);
        }
        const uint32_t color = 0xFF000000u | i;
        const float uv[2] = {0.25f, 0.75f};
        const uint8_t* c = reinterpret_cast<const uint8_t*>(&color);
        g.vertices.insert(g.vertices.end(), c, c + 4);
        const uint8_t* t = reinterpret_cast<const uint8_t*>(uv);
        g.vertices.insert(g.vertices.end(), t, t + 8);
    }
    // Consecutive vertices form the triangles, so 6 vertices give 0 1 2 and 3 4 5. One or two
    // vertices left over at the end get no index.
    for (uint32_t i = 0; i + 2 < count; i += 3) {
        g.indices.push_back(uint16_t(i));
        g.indices.push_back(uint16_t(i + 1));
        g.indices.push_back(uint16_t(i + 2));
    }
    g.usedVertices = count;
    return g;
}

// Counts the records in the allocator's list, including those whose release is still pending. A
// context without an allocator counts as 0.
uint32_t AllocationCount(const DxContext* context) {
    uint32_t count = 0;
    if (context->bufferAllocator) {
        const auto& list = context->bufferAllocator->allAllocations;
        for (DxBufferAlloc* a = list.Head(); a; a = list.Next(a))
            ++count;
    }
    return count;
}

TEST_F(DxDrawTest, RangesShareBuffersByKindAndFlagAndLargeOnesGetTheirOwn) {
    // The first range takes 12 * 5 = 60 bytes at offset 0, which leaves the fill at a position
    // that 28 does not divide.
    DxBufferAlloc* a = DxBufferAllocate(context(), true, 12, 5, false);
    DxBufferAlloc* b = DxBufferAllocate(context(), true, 28, 3, false);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->buffer, b->buffer);
    EXPECT_EQ(a->offset, 0u);
    EXPECT_EQ(b->offset, 84u);  // the next multiple of 28 after 60 bytes
    // The 24 bytes skipped to reach offset 84 are charged to b, so that its reserved size is 108.
    // Hence fill and live both come to 60 + 108 = 168.
    EXPECT_EQ(b->reserved, 84u + 24u);
    EXPECT_EQ(a->buffer->fill, 168u);
    EXPECT_EQ(a->buffer->live, 168u);
    uint32_t first, count;
    DxBufferRange(b, &first, &count);
    // Draw calls address a range in whole vertices: 84 / 28 = 3 for the first one, which works
    // because the offset was aligned to the stride.
    EXPECT_EQ(first, 3u);
    EXPECT_EQ(count, 3u);

    // The rows run in order and depend on one another: whether a new buffer is expected follows
    // from what a, b and the earlier rows have already created.
    const struct {
        bool isVertex;
        uint32_t stride, count;
        bool dynamic;
        uint32_t bufferSize;
        bool newBuffer;
    } cases[] = {
        {true, 1, DX_SHARED_LIMIT, false, DX_SHARED_LIMIT, true},   // 174762 bytes: its own
        {true, 1, DX_SHARED_LIMIT - 1, false, SHARED, false},       // 174761: shared, beside a and b
        {true, 4, 10, true, SHARED, true},                          // dynamic: not with static ones
        {true, 4, 10, true, SHARED, false},                         // the dynamic one again
        {false, 2, 3, false, SHARED, true},                         // indices: their own kind
        {false, 2, DX_SHARED_LIMIT / 2, true, DX_SHARED_LIMIT, true},
    };
    for (const auto& c : cases) {
        // Drops the calls of earlier rows, so the creations counted below belong to this
        // allocation alone.
        wrap().calls.clear();
        DxBufferAlloc* alloc = DxBufferAllocate(context(), c.isVertex, c.stride, c.count, c.dynamic);
        ASSERT_TRUE(alloc) << c.count;
        EXPECT_EQ(alloc->buffer->size, c.bufferSize) << c.count;
        EXPECT_EQ(alloc->buffer->dynamic, uint32_t(c.dynamic)) << c.count;
        const auto creations = wrap().CallsOf(c.isVertex ? D3DWRAP_CREATE_VERTEX_BUFFER
                                                         : D3DWRAP_CREATE_INDEX_BUFFER);
        ASSERT_EQ(creations.size(), c.newBuffer ? 1u : 0u) << c.count;
        // In a recorded creation, a is the size, b the usage and c the pool. Both usage bits are
        // expected for static ranges too: static or dynamic decides which ranges share a buffer,
        // not how Direct3D creates it.
        if (c.newBuffer) {
            EXPECT_EQ(creations[0].a, c.bufferSize);
            EXPECT_EQ(creations[0].b & (D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC),
                      DWORD(D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC));
            EXPECT_EQ(creations[0].c, uint32_t(D3DPOOL_DEFAULT));
        }
    }
}

TEST_F(DxDrawTest, DynamicBuffersDiscardOnTheFirstLockOfAFrameOnly) {
    // Two dynamic ranges of 64 bytes in one buffer, and a static one that has to live in another
    // buffer.
    DxBufferAlloc* first = DxBufferAllocate(context(), true, 16, 4, true);
    DxBufferAlloc* second = DxBufferAllocate(context(), true, 16, 4, true);
    DxBufferAlloc* fixed = DxBufferAllocate(context(), true, 16, 4, false);
    ASSERT_TRUE(first && second && fixed);
    ASSERT_EQ(first->buffer, second->buffer);
    const DWORD DISCARD = D3DLOCK_DISCARD | D3DLOCK_NOSYSLOCK;
    const DWORD APPEND = D3DLOCK_NOOVERWRITE | D3DLOCK_NOSYSLOCK;
    // The static range is locked twice to show that it gets no discard even on its first lock,
    // since that could throw away other ranges that are still in use.
    for (DxBufferAlloc* alloc : {first, second, fixed, fixed}) {
        ASSERT_TRUE(DxBufferLock(context(), alloc));
        DxBufferUnlock(alloc);
    }
    DxBufferFrameUpkeep(context());  // the dynamic ranges go; their buffer is recycled
    DxBufferAlloc* next = DxBufferAllocate(context(), true, 16, 4, true);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->offset, 0u);
    ASSERT_TRUE(DxBufferLock(context(), next));
    DxBufferUnlock(next);
    // With this compatibility flag set, the same kind of lock must pass no flags at all, which is
    // the 0 at the end of the expected list.
    context()->info.compatFlags |= DX_COMPAT_NO_LOCK_FLAGS;
    ASSERT_TRUE(DxBufferLock(context(), next));
    DxBufferUnlock(next);

    const auto locks = wrap().CallsOf(D3DWRAP_LOCK_VERTEX_BUFFER);
    // In order: first, second, fixed, fixed, then next after the upkeep, then next again under the
    // compatibility flag.
    const std::vector<DWORD> expected = {DISCARD, APPEND, APPEND, APPEND, DISCARD, 0};
    ASSERT_EQ(locks.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(locks[i].c, expected[i]) << i;
    EXPECT_EQ(locks[1].a, 64u);  // the second range's offset and size
    EXPECT_EQ(locks[1].b, 64u);
}

TEST_F(DxDrawTest, BufferCreationFallsBackToSystemMemoryAndStopsOnADriverError) {
    // Each creation takes one result from the list, and once the list is empty creation succeeds.
    // Two failures therefore make the third attempt, the one in system memory, the one that works.
    wrap().createBufferResults = {D3DERR_OUTOFVIDEOMEMORY, D3DERR_OUTOFVIDEOMEMORY};
    DxBufferAlloc* alloc = DxBufferAllocate(context(), true, 12, 10, false);
    ASSERT_TRUE(alloc);
    auto creations = wrap().CallsOf(D3DWRAP_CREATE_VERTEX_BUFFER);
    ASSERT_EQ(creations.size(), 3u);
    EXPECT_EQ(creations[0].c, uint32_t(D3DPOOL_DEFAULT));
    EXPECT_EQ(creations[1].c, uint32_t(D3DPOOL_DEFAULT));
    EXPECT_EQ(creations[2].c, uint32_t(D3DPOOL_SYSTEMMEM));
    EXPECT_EQ(wrap().CallsOf(D3DWRAP_EVICT).size(), 1u);

    wrap().calls.clear();
    // Now the system memory attempt fails as well. The caller gets null, but running out of memory
    // must not count as a driver error.
    wrap().createBufferResults = {D3DERR_OUTOFVIDEOMEMORY, D3DERR_OUTOFVIDEOMEMORY,
                                  D3DERR_OUTOFVIDEOMEMORY};
    EXPECT_EQ(DxBufferAllocate(context(), false, 2, 10, false), nullptr);
    EXPECT_EQ(wrap().CallsOf(D3DWRAP_CREATE_INDEX_BUFFER).size(), 3u);
    EXPECT_EQ(context()->driverError, 0u);

    wrap().calls.clear();
    // A driver error ends the attempts at once: one creation, no fallback, and driverError set for
    // the end of the frame to report.
    wrap().createBufferResults = {D3DERR_DRIVERINTERNALERROR};
    EXPECT_EQ(DxBufferAllocate(context(), false, 2, 10, false), nullptr);
    EXPECT_EQ(wrap().CallsOf(D3DWRAP_CREATE_INDEX_BUFFER).size(), 1u);
    EXPECT_EQ(context()->driverError, 1u);
    // DxCmdEndFrame clears this flag and posts a message for it; no frame ends here, so the test
    // clears it.
    context()->driverError = 0;
    EXPECT_EQ(AllocationCount(context()), 1u);  // the failed ones left no record
}

TEST_F(DxDrawTest, AFragmentedStaticBufferIsEmptiedAndItsGeosetRebuiltAtTheNextDraw) {
    // Six vertices of 24 bytes, 144 in all, which leave most of the shared buffer free for the
    // filler ranges below.
    queries().geosets[7] = Geoset(6);
    DxGeometry geometry;
    ASSERT_TRUE(DxBufferBuildGeoset(context(), 0, Item(7), &geometry));
    EXPECT_EQ(geometry.fvf, 0x142u);
    EXPECT_EQ(geometry.dynamic, 0u);
    EXPECT_EQ(geometry.vertexCount, 6u);
    // The build marks the geoset once.
    ASSERT_EQ(queries().marks.size(), 1u);
    EXPECT_EQ(queries().marks[0].type, uint32_t(DDI_ID_GEOSET));
    EXPECT_EQ(queries().marks[0].id, 7u);
    DxBuffer* buffer = geometry.vertices->buffer;

    // Cached: the next draw asks the layer for nothing.
    ASSERT_TRUE(DxBufferBuildGeoset(context(), 0, Item(7), &geometry));
    EXPECT_EQ(queries().geosetVertexQueries, 1);
    EXPECT_EQ(geometry.vertices->buffer, buffer);

    // Fill past three quarters, then let all but the geoset go.
    DxBufferAlloc* a = DxBufferAllocate(context(), true, 4, 25000, false);
    DxBufferAlloc* b = DxBufferAllocate(context(), true, 4, 25000, false);
    ASSERT_TRUE(a && b);
    ASSERT_EQ(a->buffer, buffer);
    ASSERT_EQ(b->buffer, buffer);
    ASSERT_GT(buffer->fill, SHARED / 4 * 3);
    DxBufferTouch(context(), a);
    // Release only queues the ranges; their bytes are given back in the upkeep below, which can
    // then find the buffer fragmented.
    DxBufferReleaseLater(context(), a);
    DxBufferReleaseLater(context(), b);
    wrap().calls.clear();
    DxBufferFrameUpkeep(context());
    // The fill drops to 0 although the geoset's range was still live: its contents are not moved,
    // they are given up.
    EXPECT_EQ(buffer->fill, 0u);
    EXPECT_EQ(buffer->live, 0u);
    const auto locks = wrap().CallsOf(D3DWRAP_LOCK_VERTEX_BUFFER);
    ASSERT_EQ(locks.size(), 1u);
    // Upkeep empties the buffer with a single lock that carries the discard flag alone, without
    // the D3DLOCK_NOSYSLOCK that draw locks add.
    EXPECT_EQ(locks[0].c, DWORD(D3DLOCK_DISCARD));
    // The geoset keeps its allocation record, but the record has no buffer any more. Code that
    // holds on to an allocation across frames must therefore check the buffer and not just the
    // pointer.
    EXPECT_EQ(context()->geosetVertexBuffers[7].alloc->buffer, nullptr);

    ASSERT_TRUE(DxBufferBuildGeoset(context(), 0, Item(7), &geometry));
    // The second query shows that the vertices were fetched again, and they land at the start of
    // the same buffer.
    EXPECT_EQ(queries().geosetVertexQueries, 2);
    EXPECT_EQ(geometry.vertices->buffer, buffer);
    EXPECT_EQ(geometry.vertices->offset, 0u);
    // Three builds of 6 vertices make 18, so the counter rises for a cached draw too.
    EXPECT_EQ(queries().counterSum[GR_COUNTER_VERTICES_HARDWARE_TRANSFORM], 18u);
}

TEST_F(DxDrawTest, UnusedBuffersGoAfter601FramesAndTheFrameCounterWrapsToOne) {
    DxBufferAlloc* alloc = DxBufferAllocate(context(), true, 12, 4, false);
    ASSERT_TRUE(alloc);
    // Marks the range as used in the current frame, from which its age is measured.
    DxBufferTouch(context(), alloc);
    DxBufferAllocator* allocator = context()->bufferAllocator;
    const uint32_t start = allocator->frame;
    for (uint32_t i = 0; i < DX_BUFFER_AGE_LIMIT; ++i)
        DxBufferFrameUpkeep(context());
    ASSERT_NE(alloc->buffer, nullptr);  // 600 frames unused at the last upkeep
    EXPECT_EQ(allocator->frame, start + DX_BUFFER_AGE_LIMIT);
    // The 601st upkeep is the first to exceed the limit. The buffer is destroyed and leaves the
    // list, while the allocation record stays readable with a null buffer.
    DxBufferFrameUpkeep(context());
    EXPECT_EQ(alloc->buffer, nullptr);
    EXPECT_EQ(allocator->allBuffers.Head(), nullptr);

    // Puts the counter two steps before its wrap. It goes from 0xFFFFFFFE to 0xFFFFFFFF and then
    // to 1, leaving out 0.
    allocator->frame = 0xFFFFFFFEu;
    DxBufferAlloc* young = DxBufferAllocate(context(), true, 12, 4, false);
    ASSERT_TRUE(young);
    DxBufferTouch(context(), young);
    DxBufferFrameUpkeep(context());
    EXPECT_EQ(allocator->frame, 0xFFFFFFFFu);
    DxBufferFrameUpkeep(context());
    EXPECT_EQ(allocator->frame, 1u);
    // The counter is now far below the value at which young was touched. An age test that took
    // this for a huge gap would destroy the buffer.
    DxBufferFrameUpkeep(context());
    EXPECT_NE(young->buffer, nullptr);  // three frames old across the wrap
}

TEST(DxBufferSort, TrianglesGoFarthestFirstAndEqualKeysByTheirIndices) {
    // Indexed by vertex number. Triangle 5 6 1, for instance, has the depths 7, 0 and 5: sum 12,
    // smallest 0, largest 7.
    const float depths[8] = {1, 5, 3, 3, 2, 7, 0, 4};
    const struct {
        uint32_t mode;
        std::vector<uint16_t> indices;
        std::vector<uint16_t> sorted;
    } cases[] = {
        // sum keys 7, 7, 12: equal sums keep index order whatever came first
        {0x40000, {2, 3, 0, 0, 2, 3, 5, 6, 1}, {5, 6, 1, 0, 2, 3, 2, 3, 0}},
        {0x40000, {0, 2, 3, 2, 3, 0, 5, 6, 1}, {5, 6, 1, 0, 2, 3, 2, 3, 0}},
        // smallest depth: 1, 0, 2
        {0x20000, {0, 1, 2, 6, 5, 7, 4, 5, 1}, {4, 5, 1, 0, 1, 2, 6, 5, 7}},
        // largest depth: 5, 7, 5 (ties by the second index)
        {0x80000, {1, 4, 0, 5, 6, 0, 1, 2, 0}, {5, 6, 0, 1, 2, 0, 1, 4, 0}},
        // the first bit decides
        {0xE0000, {0, 1, 2, 6, 5, 7, 4, 5, 1}, {4, 5, 1, 0, 1, 2, 6, 5, 7}},
    };
    for (const auto& c : cases) {
        std::vector<uint16_t> indices = c.indices;
        // The length passed is the number of indices, not of triangles, and the sort works in
        // place.
        DxBufferSortTriangles(indices.data(), uint32_t(indices.size()), depths, c.mode);
        EXPECT_EQ(indices, c.sorted) << std::hex << c.mode;
    }

    // Many equal keys: the same order from any starting order.
    const float flat[4] = {1, 1, 1, 1};
    // Sixteen different triangles a, b, 3 - a over vertices of equal depth. All sums are 3, so the
    // indices alone decide the order.
    std::vector<uint16_t> reference;
    for (uint16_t a = 0; a < 4; ++a)
        for (uint16_t b = 0; b < 4; ++b)
            reference.insert(reference.end(), {a, b, uint16_t(3 - a)});
    std::vector<uint16_t> expected = reference;
    DxBufferSortTriangles(expected.data(), uint32_t(expected.size()), flat, 0x40000);
    // Neighbouring triangles must ascend when their three indices are compared from first to last.
    for (size_t i = 3; i < expected.size(); i += 3)
        EXPECT_LE(std::vector<uint16_t>(expected.begin() + i - 3, expected.begin() + i),
                  std::vector<uint16_t>(expected.begin() + i, expected.begin() + i + 3));
    // Shuffles whole triangles with a fixed formula in place of a random source, so that a failing
    // seed can be run again. For each i from the end, j lies in 0 to i.
    for (uint32_t seed = 1; seed < 20; ++seed) {
        std::vector<uint16_t> shuffled = reference;
        for (size_t i = shuffled.size() / 3 - 1; i > 0; --i) {
            const size_t j = (seed * 7919u + i * 104729u) % (i + 1);
            std::swap_ranges(shuffled.begin() + 3 * i, shuffled.begin() + 3 * i + 3,
                             shuffled.begin() + 3 * j);
        }
        DxBufferSortTriangles(shuffled.data(), uint32_t(shuffled.size()), flat, 0x40000);
        EXPECT_EQ(shuffled, expected) << seed;
    }
    std::vector<uint16_t> any = {0, 1, 2};
    // A mode with none of the three sort bits has no key to sort by and must assert.
    EXPECT_ASSERTS(DxBufferSortTriangles(any.data(), 3, depths, 0x10000), "func");
}

TEST_F(DxDrawTest, DepthSortedGeosetsRebuildTheirIndicesEveryFrameAndKeepTheirVertices) {
    queries().geosets[4] = Geoset(9);
    queries().depthPlanes = {0, 0, 1, 0};
    DxGeometry geometry;
    // Each pass is one frame. The sorted indices go into a dynamic buffer and are not stored in
    // the geoset's cache slot, whereas the vertex slot stays filled from one pass to the next.
    for (int frame = 0; frame < 3; ++frame) {
        ASSERT_TRUE(DxBufferBuildGeoset(context(), 0, Item(4, 0x40000), &geometry));
        EXPECT_EQ(geometry.indices->buffer->dynamic, 1u);
        EXPECT_EQ(context()->geosetIndexBuffers[4].alloc, nullptr);
        EXPECT_NE(context()->geosetVertexBuffers[4].alloc, nullptr);
        DxBufferFrameUpkeep(context());
    }
    EXPECT_EQ(queries().geosetIndexQueries, 3);
    const auto creations = wrap().CallsOf(D3DWRAP_CREATE_VERTEX_BUFFER);
    EXPECT_EQ(creations.size(), 1u);  // converted once
    // One vertex lock against three index locks over the three frames: sorting rewrites indices
    // only.
    EXPECT_EQ(wrap().CallsOf(D3DWRAP_LOCK_VERTEX_BUFFER).size(), 1u);
    EXPECT_EQ(wrap().CallsOf(D3DWRAP_LOCK_INDEX_BUFFER).size(), 3u);
    // Without sorting the index range is cached again.
    ASSERT_TRUE(DxBufferBuildGeoset(context(), 0, Item(4), &geometry));
    ASSERT_TRUE(DxBufferBuildGeoset(context(), 0, Item(4), &geometry));
    EXPECT_EQ(queries().geosetIndexQueries, 4);
    EXPECT_EQ(context()->geosetIndexBuffers[4].alloc, geometry.indices);
}

TEST_F(DxDrawTest, GeosetsWithAsManyGroupsAsBonesAreSkinnedInSoftware) {
    const uint32_t bones = context()->maxBones;
    // A small limit keeps the geosets small. The old value is put back at the end of the test.
    context()->maxBones = 4;
    // Eight matrices with ones on the diagonal, enough for group 4, the highest used below.
    std::vector<GrMatrix> matrices(8);
    for (GrMatrix& m : matrices) {
        m = GrMatrix{};
        m.m[0][0] = m.m[1][1] = m.m[2][2] = 1.0f;
    }
    queries().submodelMatrices.assign(reinterpret_cast<const uint8_t*>(matrices.data()),
                                      reinterpret_cast<const uint8_t*>(matrices.data() + 8));
    // With 4 bones, group 3 is the last that hardware can address and group 4 is one too many. The
    // third row stays within the limit and is sent to software by the compatibility flag alone. In
    // software the format falls back to 0x142, as the vertices no longer carry a group.
    const struct {
        uint32_t id;
        uint32_t lastGroup;
        uint32_t modelFlags;
        uint32_t compat;
        uint32_t fvf;
        uint32_t dynamic;
        uint32_t counter;
    } cases[] = {
        {10, 3, 0, 0, 0x8146, 0, GR_COUNTER_VERTICES_HARDWARE_TRANSFORM},
        {11, 4, 0, 0, 0x142, 1, GR_COUNTER_VERTICES_SOFTWARE_TRANSFORM},
        {12, 0, 0, DX_COMPAT_SOFTWARE_SKINNING, 0x142, 1, GR_COUNTER_VERTICES_SOFTWARE_TRANSFORM},
        {13, 3, 0x100000, 0, 0x8156, 0, GR_COUNTER_VERTICES_HARDWARE_TRANSFORM},  // with normals
    };
    for (const auto& c : cases) {
        queries().geosets[c.id] = Geoset(6, 3, c.lastGroup);
        // Replaces the one skinning bit and leaves the context's other compatibility flags as they
        // were.
        context()->info.compatFlags = (context()->info.compatFlags & ~DX_COMPAT_SOFTWARE_SKINNING) | c.compat;
        // The counters add up over builds, so they start from zero for each row; otherwise the 6
        // expected below would hold for the first row only.
        std::fill(std::begin(queries().counterSum), std::end(queries().counterSum), 0);
        DxGeometry geometry;
        ASSERT_TRUE(DxBufferBuildGeoset(context(), c.modelFlags, Item(c.id), &geometry)) << c.id;
        EXPECT_EQ(geometry.fvf, c.fvf) << c.id;
        EXPECT_EQ(geometry.dynamic, c.dynamic) << c.id;
        EXPECT_EQ(geometry.vertices->buffer->dynamic, c.dynamic) << c.id;
        // Vertices skinned in software fit one pose, so they must not stay in the geoset's cache
        // slot; those for hardware must.
        EXPECT_EQ(context()->geosetVertexBuffers[c.id].alloc != nullptr, !c.dynamic) << c.id;
        EXPECT_EQ(queries().counterSum[c.counter], 6u) << c.id;
    }
    context()->info.compatFlags &= ~DX_COMPAT_SOFTWARE_SKINNING;
    context()->maxBones = bones;
}

TEST_F(DxDrawTest, DynasetsFillFreshRangesEveryFrame) {
    // Three vertices of 24 bytes make the 72 bytes of zeros; three indices of 2 bytes make the 6
    // checked below.
    vhtest::FakeDynaset d;
    d.fvf = 0x109;
    d.vertexCount = 3;
    d.vertices.assign(72, 0);
    d.indices = {0, 1, 2};
    queries().dynasets[9] = d;
    DdiCmdDrawGeometry item = Item(9, 0x2000);
    // Item writes a geoset header, so the type is corrected here.
    item.hdr.type = DDI_CMD_DRAW_DYNASET;
    DxGeometry geometry;
    ASSERT_TRUE(DxBufferBuildDynaset(context(), item, &geometry));
    EXPECT_EQ(geometry.dynamic, 1u);
    EXPECT_EQ(geometry.fvf, 0x142u);
    EXPECT_EQ(geometry.vertexCount, 3u);
    ASSERT_TRUE(geometry.indices);
    EXPECT_EQ(geometry.vertices->used, 72u);
    EXPECT_EQ(geometry.indices->used, 6u);
    EXPECT_EQ(queries().dynasetFills, 1);
    // The instance flags reach the fill callback unchanged.
    EXPECT_EQ(queries().lastFillFlags, 0x2000u);
    EXPECT_EQ(AllocationCount(context()), 2u);
    DxBufferFrameUpkeep(context());
    EXPECT_EQ(AllocationCount(context()), 0u);  // nothing is kept

    // Without indices the build still succeeds. geometry holds the index range of the first build
    // at this point, so the build has to reset the pointer and not merely leave it alone.
    queries().dynasets[9].indices.clear();
    ASSERT_TRUE(DxBufferBuildDynaset(context(), item, &geometry));
    EXPECT_EQ(geometry.indices, nullptr);
}

TEST_F(DxDrawTest, ReleasingAGeosetDropsBothRangesAtTheEndOfTheFrame) {
    queries().geosets[2] = Geoset(3);
    DxGeometry geometry;
    ASSERT_TRUE(DxBufferBuildGeoset(context(), 0, Item(2), &geometry));
    // One range for vertices and one for indices.
    EXPECT_EQ(AllocationCount(context()), 2u);
    ASSERT_EQ(Exec(DdiCmdDestroyId{{sizeof(DdiCmdDestroyId), DDI_CMD_DESTROY_ID}, DDI_ID_GEOSET, 2}),
              DX_OK);
    EXPECT_EQ(context()->geosetVertexBuffers[2].alloc, nullptr);
    EXPECT_EQ(context()->geosetIndexBuffers[2].alloc, nullptr);
    // The command empties both cache slots at once, but the ranges stay allocated until the
    // upkeep, because draws of the current frame may still read them.
    EXPECT_EQ(AllocationCount(context()), 2u);
    DxBufferFrameUpkeep(context());
    EXPECT_EQ(AllocationCount(context()), 0u);
    // An id the device never drew is nothing to release.
    EXPECT_EQ(Exec(DdiCmdDestroyId{{sizeof(DdiCmdDestroyId), DDI_CMD_DESTROY_ID}, DDI_ID_GEOSET, 900}),
              DX_OK);
}

TEST_F(DxDrawTest, StreamAndIndexCallsAreSkippedWhenTheDeviceHasThemAlready) {
    DxBufferAlloc* a = DxBufferAllocate(context(), true, 24, 3, false);
    DxBufferAlloc* b = DxBufferAllocate(context(), true, 24, 3, false);
    DxBufferAlloc* c = DxBufferAllocate(context(), true, 12, 3, false);  // same buffer, new stride
    DxBufferAlloc* i = DxBufferAllocate(context(), false, 2, 3, false);
    DxBufferAlloc* j = DxBufferAllocate(context(), false, 2, 6, false);
    ASSERT_TRUE(a && b && c && i && j);
    // Stream calls depend on buffer and stride, not on the range: a sets the stream, b is skipped,
    // c sets stride 12, the second c is skipped, and a sets 24 again. That makes three calls for
    // five requests.
    for (DxBufferAlloc* alloc : {a, b, c, c, a})
        DxBufferSetStream(context(), alloc);
    DxBufferSetIndices(context(), i);
    DxBufferSetIndices(context(), j);
    const auto streams = wrap().CallsOf(vhtest::D3DWRAP_SET_STREAM_SOURCE);
    ASSERT_EQ(streams.size(), 3u);
    EXPECT_EQ(streams[0].a, 24u);
    EXPECT_EQ(streams[1].a, 12u);
    EXPECT_EQ(streams[2].a, 24u);
    // Both index ranges lie in one buffer, so the second request needs no call.
    EXPECT_EQ(wrap().CallsOf(vhtest::D3DWRAP_SET_INDICES).size(), 1u);
    DxBufferFreeAll(context());
    // The remembered selection must go with the buffers; a stale pointer could match a later
    // buffer at the same address and suppress a call that is needed.
    EXPECT_EQ(context()->selected.vertexBuffer, nullptr);
    EXPECT_EQ(context()->bufferAllocator, nullptr);
}

}  // namespace
