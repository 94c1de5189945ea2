#include "base/rtl/spare.h"

#include <cstdint>
#include <set>
#include <vector>

#include "base/os/osalloc.h"
#include "base/rtl/ownerring.h"
#include "testsupport/vh_test.h"

template <>
struct TSpareProbe<void> {
    static unsigned BlockElements(const CSpareAlloc& pool) { return pool.m_blockElements; }
    static unsigned Blocks(const CSpareAlloc& pool) {
        unsigned blocks = 0;
        for (auto* block = pool.m_blockList; block; block = block->prev)
            ++blocks;
        return blocks;
    }
    static const void* NewestBlock(const CSpareAlloc& pool) { return pool.m_blockList; }
};
using SpareProbe = TSpareProbe<void>;

namespace {

// Allocates every element of the next block (the free list must be empty)
// and returns them in the order they were handed out.
std::vector<uint8_t*> DrainBlock(CSpareAlloc& pool, size_t elementBytes) {
    std::vector<uint8_t*> elements;
    elements.push_back((uint8_t*)pool.Alloc(elementBytes, __FILE__));
    const unsigned count = SpareProbe::BlockElements(pool);
    for (unsigned i = 1; i < count; ++i)
        elements.push_back((uint8_t*)pool.Alloc(elementBytes, __FILE__));
    return elements;
}

// Block sizes double from 256 bytes' worth of elements (at least one) up to
// 32 KiB's worth (at least 512), and every block is laid out as one run of
// elements after an 8-byte header, handed out from its last element down.
TEST(SpareAlloc, BlocksGrowToTheirCapAndAreHandedOutFromTheEnd) {
    struct Case {
        size_t elementBytes;
        std::vector<unsigned> blocks;  // element counts of the first blocks
    };
    const Case cases[] = {
        {12, {21, 42, 84, 168, 336, 672, 1344, 2688, 2730, 2730}},
        {256, {1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 512}},
        {8, {32, 64, 128, 256, 512, 1024, 2048, 4096, 4096}},
        {1000, {1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 512}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.elementBytes);
        CSpareAlloc pool;
        EXPECT_EQ(SpareProbe::BlockElements(pool), 0u);
        std::set<uint8_t*> seen;
        for (size_t b = 0; b < c.blocks.size(); ++b) {
            std::vector<uint8_t*> elements = DrainBlock(pool, c.elementBytes);
            ASSERT_EQ(SpareProbe::BlockElements(pool), c.blocks[b]) << "block " << b;
            ASSERT_EQ(SpareProbe::Blocks(pool), b + 1);

            const uint8_t* block = (const uint8_t*)SpareProbe::NewestBlock(pool);
            const size_t count = c.blocks[b];
            EXPECT_GE(MemSize(block), c.elementBytes * count + 8);
            for (size_t i = 0; i < count; ++i) {
                // The i-th element handed out is the block's (count - 1 - i)-th.
                ASSERT_EQ(elements[i], block + 8 + (count - 1 - i) * c.elementBytes) << i;
                ASSERT_TRUE(seen.insert(elements[i]).second);
            }
            // Elements are the caller's to write in full.
            for (uint8_t* element : elements)
                std::fill(element, element + c.elementBytes, 0xA5);
        }
    }
}

// Freed elements come back last-freed first, before any new block is made.
TEST(SpareAlloc, FreedElementsAreReusedFirst) {
    CSpareAlloc pool;
    std::vector<void*> elements;
    for (int i = 0; i < 30; ++i)
        elements.push_back(pool.Alloc(12, "test"));
    EXPECT_EQ(SpareProbe::Blocks(pool), 2u);  // 21 + 42

    void* one = elements[5];
    pool.Free(one);
    EXPECT_EQ(pool.Alloc(12, "test"), one);

    pool.Free(elements[3]);
    pool.Free(elements[25]);
    pool.Free(elements[0]);
    EXPECT_EQ(pool.Alloc(12, "test"), elements[0]);
    EXPECT_EQ(pool.Alloc(12, "test"), elements[25]);
    EXPECT_EQ(pool.Alloc(12, "test"), elements[3]);

    // The rest of the second block, and then a third block of 84.
    for (int i = 30; i < 63; ++i)
        pool.Alloc(12, "test");
    EXPECT_EQ(SpareProbe::Blocks(pool), 2u);
    pool.Alloc(12, "test");
    EXPECT_EQ(SpareProbe::Blocks(pool), 3u);
    EXPECT_EQ(SpareProbe::BlockElements(pool), 84u);
}

// FreeAll returns every block; the pool then starts over from the smallest
// block.
TEST(SpareAlloc, FreeAllEmptiesThePool) {
    CSpareAlloc pool;
    for (int i = 0; i < 100; ++i)
        pool.Alloc(16, "test");
    EXPECT_EQ(SpareProbe::Blocks(pool), 3u);  // 16 + 32 + 64
    pool.FreeAll();
    EXPECT_EQ(SpareProbe::Blocks(pool), 0u);
    EXPECT_EQ(SpareProbe::BlockElements(pool), 0u);
    pool.FreeAll();

    pool.Alloc(16, "test");
    EXPECT_EQ(SpareProbe::Blocks(pool), 1u);
    EXPECT_EQ(SpareProbe::BlockElements(pool), 16u);
}

TEST(SpareAlloc, ElementsHoldAtLeastAPointer) {
    CSpareAlloc pool;
    EXPECT_ASSERTS(pool.Alloc(sizeof(void*) - 1, "test"), "elementBytes >= sizeof(void*)");
    EXPECT_ASSERTS(pool.Free(nullptr), "element");
}

struct Owner {
    int id;
};
using Ring = TOwnerRing<Owner>;

// The nodes reached by walking next from start, and checks that prev walks
// the same ring backwards.
std::vector<const Ring*> Walk(const Ring* start) {
    std::vector<const Ring*> nodes;
    const Ring* node = start;
    do {
        nodes.push_back(node);
        EXPECT_EQ(node->Next()->Prev(), node);
        node = node->Next();
    } while (node != start && nodes.size() <= 100);
    return nodes;
}

TEST(OwnerRing, AGroupMovesToANewOwnerFromAnyNode) {
    Owner a{1}, b{2};
    Ring nodes[5];
    nodes[0].SetOwner(&a);
    EXPECT_EQ(nodes[0].GetOwner(), &a);
    for (int i = 1; i < 5; ++i)
        nodes[i - 1].Join(&nodes[i]);
    EXPECT_EQ(Walk(&nodes[0]), (std::vector<const Ring*>{&nodes[0], &nodes[1], &nodes[2], &nodes[3], &nodes[4]}));
    for (const Ring& node : nodes)
        EXPECT_EQ(node.GetOwner(), &a);  // a joined node takes the ring's owner

    nodes[3].SetOwner(&b);
    for (const Ring& node : nodes)
        EXPECT_EQ(node.GetOwner(), &b);

    // A node that is already in a ring cannot join another one.
    Ring other;
    EXPECT_ASSERTS(other.Join(&nodes[2]), "node->IsAlone()");
}

TEST(OwnerRing, DissolvingLeavesLoneNodesWithoutOwner) {
    Owner a{1};
    Ring nodes[4];
    nodes[0].SetOwner(&a);
    for (int i = 1; i < 4; ++i)
        nodes[0].Join(&nodes[i]);
    nodes[2].Dissolve();
    for (const Ring& node : nodes) {
        EXPECT_TRUE(node.IsAlone());
        EXPECT_EQ(node.Prev(), &node);
        EXPECT_EQ(node.GetOwner(), nullptr);
    }

    // A ring of one is left as it is, owner included.
    Ring lone;
    lone.SetOwner(&a);
    lone.Dissolve();
    EXPECT_TRUE(lone.IsAlone());
    EXPECT_EQ(lone.GetOwner(), &a);
}

// A node that dies leaves its ring; the rest stays a ring with its owner.
TEST(OwnerRing, ADestroyedNodeLeavesItsRing) {
    Owner a{1};
    Ring first, last;
    first.SetOwner(&a);
    {
        Ring middle;
        first.Join(&middle);
        middle.Join(&last);
        EXPECT_EQ(Walk(&first).size(), 3u);
    }
    EXPECT_EQ(Walk(&first), (std::vector<const Ring*>{&first, &last}));
    EXPECT_EQ(last.GetOwner(), &a);
}

}  // namespace
