#include "base/rtl/hash.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <vector>

#include "base/rtl/hashrandom.h"
#include "testsupport/vh_test.h"

template <class T, class K>
struct THashProbe {
    static unsigned SlotMask(const THash<T, K>& table) { return table.m_slotMask; }
    static const TList<T>& Slot(const THash<T, K>& table, unsigned i) { return table.m_slotListArray[i]; }
};

namespace {

struct Node : THashKeyVal<uint32_t> {
    explicit Node(uint32_t key = 0, int id = 0) : THashKeyVal(key), id(id) {}
    int id;
    THashLink<Node> link;
};

using Table = THash<Node, THashKeyVal<uint32_t>>;
using HashProbe = THashProbe<Node, THashKeyVal<uint32_t>>;

// A table of Node set up as its owners do.
struct HashTest : testing::Test {
    HashTest() { table.Init(HASH_LINK_OFFSET(Node, link), 0); }

    // Every node is in the slot of its stored hash, each slot in insertion
    // order, and the iteration order is `expected`.
    void CheckTable(const std::vector<const Node*>& expected) {
        std::vector<const Node*> order;
        for (Node* n = table.Head(); n; n = table.Next(n))
            order.push_back(n);
        ASSERT_EQ(order, expected);

        const unsigned mask = HashProbe::SlotMask(table);
        ASSERT_EQ(mask + 1, table.SlotCount());
        size_t inSlots = 0;
        for (unsigned s = 0; s < table.SlotCount(); ++s) {
            const TList<Node>& slot = HashProbe::Slot(table, s);
            auto position = order.begin();
            for (Node* n = slot.Head(); n; n = slot.Next(n), ++inSlots) {
                EXPECT_EQ(n->link.hash & mask, s);
                // Slot order follows the iteration order.
                auto found = std::find(position, order.end(), n);
                ASSERT_NE(found, order.end()) << "slot " << s << " out of order";
                position = found;
            }
        }
        EXPECT_EQ(inSlots, expected.size());
    }

    Table table;
};

// FNV-1a over the little-endian bytes of the table: a fingerprint of all 256
// values, and the sum and XOR of the values, computed outside C++ from the
// table's listing.
TEST(HashRandom, TableMatchesTheListing) {
    uint32_t fnv = 0x811C9DC5;
    uint32_t sum = 0;
    uint32_t xorAll = 0;
    for (uint32_t value : s_hashRandom) {
        for (unsigned i = 0; i < 4; ++i)
            fnv = (fnv ^ ((value >> (8 * i)) & 0xFF)) * 0x01000193;
        sum += value;
        xorAll ^= value;
    }
    EXPECT_EQ(fnv, 0xB5BC83BFu);
    EXPECT_EQ(sum, 0x97899610u);
    EXPECT_EQ(xorAll, 0x8A772BA6u);
    EXPECT_EQ(s_hashRandom[0], 0x2EB3C21Du);
    EXPECT_EQ(s_hashRandom[255], 0xFE23282Bu);
}

// Known answers of the key hashes, computed outside C++ from the rule and the
// table.
struct HashBytesTextCase {
    const char* text;
    uint32_t bytes;
    uint32_t hash;
};
struct HashBytesPatternCase {
    uint32_t seed;
    uint32_t bytes;
    uint32_t hash;
};
struct HashCompute12Case {
    uint32_t words[3];
    uint32_t hash;
};
#include "base/rtl/hash_bytes_vectors.inc"

// Three-word keys (corners and seeded random ones) against the reference,
// and against the byte hash of the same bytes.
TEST(HashBytes, Compute12KnownAnswersFromTheReference) {
    for (const HashCompute12Case& c : HASH_COMPUTE12_CASES) {
        EXPECT_EQ(HashCompute12(c.words), c.hash) << std::hex << c.words[0] << " " << c.words[1] << " " << c.words[2];
        EXPECT_EQ(HashBytes(HASH_BYTES_START, c.words, 12), c.hash);
    }
}

// The byte hash against tools/refs/gen_hash_vectors.py; a hash continued in two
// pieces equals the hash of the whole, and the key hash is the byte hash of
// the key's bytes.
TEST(HashBytes, KnownAnswersFromTheReference) {
    for (const HashBytesTextCase& c : HASH_BYTES_TEXTS) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(HashBytes(HASH_BYTES_START, c.text, c.bytes), c.hash);
        for (uint32_t split = 0; split <= c.bytes; ++split)
            EXPECT_EQ(HashBytes(HashBytes(HASH_BYTES_START, c.text, split), c.text + split,
                                c.bytes - split),
                      c.hash);
    }
    for (const HashBytesPatternCase& c : HASH_BYTES_PATTERNS) {
        std::vector<uint8_t> bytes(c.bytes);
        uint32_t x = c.seed;
        for (uint8_t& b : bytes) {
            x = x * 1103515245u + 12345u;
            b = (uint8_t)(x >> 24);
        }
        EXPECT_EQ(HashBytes(HASH_BYTES_START, bytes.data(), c.bytes), c.hash) << c.seed;
    }
    // The key hashes take their first two bytes from a table of their own:
    // every pair of first bytes, with the other bytes varied, and a spread of
    // other keys give the byte-wise rule's result.
    std::vector<uint32_t> keys = {0u, 1u, 0x12345678u, 0xFFFFFFFFu};
    for (uint32_t low = 0; low < 0x10000; ++low)
        keys.push_back(low | (low * 0x9E37u) << 16);
    for (uint32_t i = 0, x = 7; i < 50000; ++i)
        keys.push_back(x = x * 1664525u + 1013904223u);
    for (uint32_t key : keys) {
        const uint8_t le[4] = {(uint8_t)key, (uint8_t)(key >> 8), (uint8_t)(key >> 16),
                               (uint8_t)(key >> 24)};
        ASSERT_EQ(HashBytes(HASH_BYTES_START, le, 4), HashKey32(key)) << key;
        const uint8_t pair[8] = {le[0], le[1], le[2], le[3], le[2], le[0], le[3], le[1]};
        ASSERT_EQ(HashBytes(HASH_BYTES_START, pair, 8), HashCompute8(pair)) << key;
    }
    EXPECT_EQ(HashBytes(0x1234, nullptr, 0), 0x1234u);
    EXPECT_ASSERTS(HashBytes(HASH_BYTES_START, nullptr, 1), "data || !bytes");
}

TEST(HashKey, KnownAnswers) {
    const struct {
        uint32_t key;
        uint32_t hash;
    } keys32[] = {
        {0x00000001, 0xFB94C1E0},
        {0x00000000, 0xAB04F187},
        {0x12345678, 0x5418DDFA},
        {0xFFFFFFFF, 0x906A4A9F},
        {0xDEADBEEF, 0x48D03C60},
        {0x80000000, 0x9EA2D268},
    };
    for (const auto& c : keys32) {
        EXPECT_EQ(HashKey32(c.key), c.hash) << std::hex << c.key;
        EXPECT_EQ(THashKeyVal<uint32_t>(c.key).GetHash(), c.hash);
        EXPECT_EQ(THashKeyVal<int32_t>((int32_t)c.key).GetHash(), c.hash);
    }

    // Two 32-bit words, first word first.
    const struct {
        uint32_t words[2];
        uint32_t hash;
    } keys64[] = {
        {{0x00000000, 0x00000000}, 0xD2F3BF53},
        {{0x00000001, 0x00000002}, 0x65ADE0FE},
        {{0x12345678, 0x9ABCDEF0}, 0x05DE8724},
        {{0xFFFFFFFF, 0xFFFFFFFF}, 0x23EEA193},
    };
    for (const auto& c : keys64) {
        EXPECT_EQ(HashCompute8(c.words), c.hash) << std::hex << c.words[0];
        const uint64_t value = c.words[0] | (uint64_t)c.words[1] << 32;
        EXPECT_EQ(THashKeyVal<uint64_t>(value).GetHash(), c.hash);
    }
}

TEST_F(HashTest, InitialSlotsRoundUpToAPowerOfTwoOfAtLeastEight) {
    const struct {
        unsigned requested;
        unsigned slots;
    } cases[] = {{0, 8}, {1, 8}, {5, 8}, {8, 8}, {9, 16}, {100, 128}, {1024, 1024}, {4096, 4096}};
    for (const auto& c : cases) {
        Table t;
        EXPECT_EQ(t.SlotCount(), 0u);
        t.Init(HASH_LINK_OFFSET(Node, link), c.requested);
        EXPECT_EQ(t.SlotCount(), c.slots) << c.requested;
    }
}

// Hashes chosen so that every node lands in slot 3 of 8: the fifth doubles
// the slots to 16 and every node moves to the slot of its hash.
TEST_F(HashTest, FifthNodeInAFullSlotDoublesTheSlots) {
    Node nodes[6] = {Node(0, 0), Node(1, 1), Node(2, 2), Node(3, 3), Node(4, 4), Node(5, 5)};
    const uint32_t hashes[6] = {3, 11, 19, 27, 35, 43};
    std::vector<const Node*> order;
    for (int i = 0; i < 4; ++i) {
        table.Add(&nodes[i], hashes[i]);
        order.push_back(&nodes[i]);
        EXPECT_EQ(table.SlotCount(), 8u);
    }
    CheckTable(order);
    EXPECT_EQ(HashProbe::Slot(table, 3).Tail(), &nodes[3]);

    table.Add(&nodes[4], hashes[4]);
    order.push_back(&nodes[4]);
    EXPECT_EQ(table.SlotCount(), 16u);
    CheckTable(order);
    // Slot 3 of 16 holds 3, 19 and 35; slot 11 holds 11 and 27.
    std::vector<int> slot3;
    for (Node* n = HashProbe::Slot(table, 3).Head(); n; n = HashProbe::Slot(table, 3).Next(n))
        slot3.push_back(n->id);
    EXPECT_EQ(slot3, (std::vector<int>{0, 2, 4}));

    // Slot 11 holds only 2: no doubling.
    table.Add(&nodes[5], hashes[5]);
    order.push_back(&nodes[5]);
    EXPECT_EQ(table.SlotCount(), 16u);
    CheckTable(order);
}

// Nodes whose hashes agree in their low 10 bits never spread: each add to the
// full slot doubles until 1024 slots, then the chain grows without limit.
TEST_F(HashTest, DoublingStopsAt1024Slots) {
    std::vector<Node> nodes(200);
    std::vector<const Node*> order;
    const unsigned expectedSlots[] = {8, 8, 8, 8, 16, 32, 64, 128, 256, 512, 1024};
    for (unsigned i = 0; i < nodes.size(); ++i) {
        nodes[i] = Node(i, (int)i);
        table.Add(&nodes[i], i * 1024 + 7);
        order.push_back(&nodes[i]);
        const unsigned expected = i < std::size(expectedSlots) ? expectedSlots[i] : 1024;
        ASSERT_EQ(table.SlotCount(), expected) << "after node " << i;
    }
    CheckTable(order);
    unsigned chain = 0;
    for (Node* n = HashProbe::Slot(table, 7).Head(); n; n = HashProbe::Slot(table, 7).Next(n))
        ++chain;
    EXPECT_EQ(chain, 200u);
    for (unsigned i = 0; i < nodes.size(); ++i)
        EXPECT_EQ(table.FindMatch(i * 1024 + 7, [](const Node*) { return true; }), &nodes[i]);
}

// A table built with a larger maximum goes on doubling past 1024 and stops
// at its own maximum; what callers see (the order, Find) is the same as in
// a table of the default maximum holding the same nodes.
TEST_F(HashTest, LargerMaximumDoublesOnToItAndKeepsOrderAndFinds) {
    Table big(4096);
    big.Init(HASH_LINK_OFFSET(Node, link), 8);
    std::vector<Node> nodes(200), copies(200);
    for (unsigned i = 0; i < nodes.size(); ++i) {
        nodes[i] = Node(i, (int)i);
        copies[i] = Node(i, (int)i);
        big.Add(&nodes[i], i * 4096 + 7);
        table.Add(&copies[i], i * 4096 + 7);
        // 4 nodes fill slot 7; each later add doubles until the maximum.
        const unsigned expected = i < 4 ? 8u : i >= 12 ? 4096u : 8u << (i - 3);
        ASSERT_EQ(big.SlotCount(), expected) << "after node " << i;
    }
    EXPECT_EQ(table.SlotCount(), 1024u);
    unsigned i = 0;
    for (Node* n = big.Head(); n; n = big.Next(n), ++i)
        ASSERT_EQ(n, &nodes[i]);
    EXPECT_EQ(i, nodes.size());
    for (i = 0; i < nodes.size(); ++i) {
        EXPECT_EQ(big.FindMatch(i * 4096 + 7, [](const Node*) { return true; }), &nodes[i]);
        EXPECT_EQ(table.FindMatch(i * 4096 + 7, [](const Node*) { return true; }), &copies[i]);
    }
    big.Destroy();
}

TEST(HashMaximum, MustBeAPowerOfTwoOfAtLeast8) {
    EXPECT_ASSERTS((THash<Node, THashKeyVal<uint32_t>>(4)), "maxSlots >= 8");
    EXPECT_ASSERTS((THash<Node, THashKeyVal<uint32_t>>(1000)), "!(maxSlots & (maxSlots - 1))");
}

TEST_F(HashTest, TableWithMoreThan1024SlotsNeverDoubles) {
    Table big;
    big.Init(HASH_LINK_OFFSET(Node, link), 2048);
    std::vector<Node> nodes(10);
    for (unsigned i = 0; i < nodes.size(); ++i)
        big.Add(&nodes[i], i * 2048);
    EXPECT_EQ(big.SlotCount(), 2048u);
}

TEST_F(HashTest, FindReturnsTheFirstAddedOfEqualKeys) {
    Node a(42, 1), b(42, 2), c(42, 3), other(43, 4);
    for (Node* n : {&a, &b, &other, &c})
        table.Add(n, n->GetHash());
    EXPECT_EQ(HashFind32(table, 42), &a);
    EXPECT_EQ(table.Find(THashKeyVal<uint32_t>(43)), &other);
    EXPECT_EQ(HashFind32(table, 44), nullptr);

    a.link.Unlink();
    EXPECT_FALSE(a.link.IsLinked());
    EXPECT_EQ(HashFind32(table, 42), &b);
    table.Unlink(&b);
    EXPECT_EQ(HashFind32(table, 42), &c);
    CheckTable({&other, &c});
}

// A match needs the stored hash as well as the key: a node added with a hash
// that its key does not have is not found by that key.
TEST_F(HashTest, FindComparesTheStoredHash) {
    Node node(7);
    table.Add(&node, HashKey32(7) ^ 0x100);
    EXPECT_EQ(HashFind32(table, 7), nullptr);
    EXPECT_EQ(table.FindMatch(HashKey32(7) ^ 0x100, [](const Node* n) { return n->GetValue() == 7; }), &node);
}

TEST_F(HashTest, DestroyingANodeRemovesIt) {
    Node keep(1);
    table.Add(&keep, keep.GetHash());
    {
        Node temporary(2);
        table.Add(&temporary, temporary.GetHash());
        EXPECT_EQ(HashFind32(table, 2), &temporary);
    }
    EXPECT_EQ(HashFind32(table, 2), nullptr);
    CheckTable({&keep});
}

TEST_F(HashTest, LinkFullChangesOnlyTheIterationOrder) {
    Node a(1, 1), b(2, 2), c(3, 3);
    for (Node* n : {&a, &b, &c})
        table.Add(n, n->GetHash());
    table.LinkFull(&c, LIST_LINK_AFTER, nullptr);
    CheckTable({&c, &a, &b});
    table.LinkFull(&c, LIST_LINK_AFTER, &a);
    CheckTable({&a, &c, &b});
    for (Node* n : {&a, &b, &c})
        EXPECT_EQ(HashFind32(table, n->GetValue()), n);

    Node loose(4);
    EXPECT_ASSERTS(table.LinkFull(&loose, LIST_LINK_AFTER, nullptr), "link.m_linkToFull.IsLinked()");
}

TEST_F(HashTest, SetSlotCountRelinksEveryNode) {
    std::vector<Node> nodes(40);
    std::vector<const Node*> order;
    for (unsigned i = 0; i < nodes.size(); ++i) {
        nodes[i] = Node(i * 3, (int)i);
        table.Add(&nodes[i], nodes[i].GetHash());
        order.push_back(&nodes[i]);
    }
    for (unsigned count : {2u, 256u, 4u, 4u, 64u}) {
        table.SetSlotCount(count);
        EXPECT_EQ(table.SlotCount(), count);
        CheckTable(order);
        for (const Node& n : nodes)
            EXPECT_EQ(HashFind32(table, n.GetValue()), &n);
    }
}

TEST_F(HashTest, DestroyUnlinksEveryNodeAndAllowsInitAgain) {
    std::vector<Node> nodes(20);
    for (unsigned i = 0; i < nodes.size(); ++i) {
        nodes[i] = Node(i);
        table.Add(&nodes[i], nodes[i].GetHash());
    }
    table.Destroy();
    EXPECT_EQ(table.SlotCount(), 0u);
    EXPECT_EQ(table.Head(), nullptr);
    for (const Node& n : nodes) {
        EXPECT_FALSE(n.link.IsLinked());
        EXPECT_FALSE(n.link.m_linkToSlot.IsLinked());
    }
    EXPECT_EQ(HashFind32(table, 3), nullptr);

    table.Init(HASH_LINK_OFFSET(Node, link), 32);
    EXPECT_EQ(table.SlotCount(), 32u);
    table.Add(&nodes[3], nodes[3].GetHash());
    EXPECT_EQ(HashFind32(table, 3), &nodes[3]);
}

// Random adds and removes with repeated keys, checked after each step
// against a model: the nodes in insertion order.
TEST_F(HashTest, RandomOperationsMatchAModel) {
    std::mt19937 random(1234);
    std::vector<Node> nodes(600);
    std::vector<const Node*> model;
    for (unsigned i = 0; i < nodes.size(); ++i)
        nodes[i] = Node(0, (int)i);
    for (int step = 0; step < 3000; ++step) {
        Node& node = nodes[random() % nodes.size()];
        if (node.link.IsLinked()) {
            node.link.Unlink();
            model.erase(std::find(model.begin(), model.end(), &node));
        } else {
            node.SetValue(random() % 300);
            table.Add(&node, node.GetHash());
            model.push_back(&node);
        }
        const uint32_t key = random() % 300;
        const Node* first = nullptr;
        for (const Node* n : model) {
            if (n->GetValue() == key) {
                first = n;
                break;
            }
        }
        ASSERT_EQ(HashFind32(table, key), first) << "step " << step;
        if (step % 100 == 0)
            CheckTable(model);
    }
    CheckTable(model);
}

struct Pair {
    uint32_t parent;
    uint32_t code;
};

struct PairNode : THashKeyVal<uint64_t> {
    THashLink<PairNode> link;
};

TEST(Hash8, FindsByEightByteKey) {
    THash<PairNode, THashKeyVal<uint64_t>> table;
    table.Init(HASH_LINK_OFFSET(PairNode, link), 8);
    std::vector<PairNode> nodes(50);
    for (unsigned i = 0; i < nodes.size(); ++i) {
        const Pair pair = {i % 5, i};
        uint64_t value;
        std::memcpy(&value, &pair, 8);
        nodes[i].SetValue(value);
        // The owners hash the record in place.
        table.Add(&nodes[i], HashCompute8(&pair));
    }
    for (unsigned i = 0; i < nodes.size(); ++i)
        EXPECT_EQ(HashFind8(table, nodes[i].GetValue()), &nodes[i]);
    EXPECT_EQ(HashFind8(table, (uint64_t)1 << 40), nullptr);
    table.Destroy();
}

TEST_F(HashTest, MisuseIsFatal) {
    Node node(1);
    table.Add(&node, node.GetHash());
    EXPECT_ASSERTS(table.Init(HASH_LINK_OFFSET(Node, link), 8), "!m_fullList.Head()");
    node.link.Unlink();
    EXPECT_ASSERTS(table.Init(HASH_LINK_OFFSET(Node, link), 8), "!m_slotListArray.Count()");

    EXPECT_ASSERTS(table.SetSlotCount(12), "!(count & (count - 1))");
    EXPECT_ASSERTS(table.SetSlotCount(1), "count >= 2");
    EXPECT_ASSERTS(table.SetSlotCount(0), "count >= 2");

    // A table without Init has no slot for the node.
    Table raw;
    EXPECT_ASSERTS(raw.Add(&node, 5), "index < m_count");
    EXPECT_EQ(HashFind32(raw, 1), nullptr);
}

}  // namespace
