#include <cstddef>
#include <cstdint>
#include <list>
#include <utility>
#include <vector>

#include "base/rtl/array.h"
#include "base/rtl/list.h"
#include "bench/bench.h"

namespace {

const unsigned ADDS = 1 << 20;
const unsigned NODES = 4096;

struct Node {
    uint32_t value = 0;
    TLink<Node> link;
};

// The reference: a plain intrusive doubly linked list with a sentinel, the
// textbook form of what TList does (no allocation either).
struct PlainNode {
    uint32_t value = 0;
    PlainNode* prev = nullptr;
    PlainNode* next = nullptr;
};

struct PlainList {
    PlainNode head;
    PlainList() { head.prev = head.next = &head; }
    void PushBack(PlainNode* node) {
        node->prev = head.prev;
        node->next = &head;
        head.prev->next = node;
        head.prev = node;
    }
    static void Unlink(PlainNode* node) {
        node->prev->next = node->next;
        node->next->prev = node->prev;
        node->prev = node->next = nullptr;
    }
    PlainNode* Front() { return head.next == &head ? nullptr : head.next; }
};

// Order-sensitive digest of the values visited.
struct Digest {
    uint64_t value = 0;
    void Add(uint32_t v) { value = value * 1000003u + v; }
};

}  // namespace

// Appending to an empty array, growth included.
BENCH(ArrayAdd) {
    // Both sides keep their last array: it must hold 0 .. ADDS - 1.
    auto counted = [](const uint32_t* values, size_t count) {
        if (count != ADDS)
            return false;
        for (uint32_t i = 0; i < ADDS; ++i) {
            if (values[i] != i)
                return false;
        }
        return true;
    };
    TArray<uint32_t> grown;
    std::vector<uint32_t> grownVector;
    BenchCompare(
        "TArray<u32>::Add", "std::vector<u32>::push_back", BenchRate("M/s", ADDS / 1e6),
        [&] {
            TArray<uint32_t> array;
            for (uint32_t i = 0; i < ADDS; ++i)
                array.Add(i);
            BenchKeep(array.Ptr()[ADDS - 1]);
            grown = std::move(array);
        },
        [&] {
            std::vector<uint32_t> vector;
            for (uint32_t i = 0; i < ADDS; ++i)
                vector.push_back(i);
            BenchKeep(vector[ADDS - 1]);
            grownVector = std::move(vector);
        },
        [&] {
            return counted(grown.Ptr(), grown.Count()) && counted(grownVector.data(), grownVector.size());
        });

    // The same with the room reserved: the cost of Add itself, without the
    // growth rule's reallocations.
    TArray<uint32_t> reserved;
    reserved.SetCount(ADDS, 0);
    std::vector<uint32_t> reservedVector;
    reservedVector.reserve(ADDS);
    BenchCompare(
        "TArray<u32>::Add, reserved", "std::vector<u32>::push_back, reserved", BenchRate("M/s", ADDS / 1e6),
        [&] {
            reserved.Truncate(0);
            for (uint32_t i = 0; i < ADDS; ++i)
                reserved.Add(i);
            BenchKeep(reserved.Ptr()[ADDS - 1]);
        },
        [&] {
            reservedVector.clear();
            for (uint32_t i = 0; i < ADDS; ++i)
                reservedVector.push_back(i);
            BenchKeep(reservedVector[ADDS - 1]);
        },
        [&] {
            return counted(reserved.Ptr(), reserved.Count()) &&
                   counted(reservedVector.data(), reservedVector.size());
        });

    // How many times the growth rule reallocates on the way to ADDS.
    unsigned reallocations = 0;
    unsigned chunk = 256 / sizeof(uint32_t);
    for (unsigned alloc = 0; alloc < ADDS; ++reallocations)
        alloc = TArrayBase<>::CalcAlloc(alloc + 1, alloc, &chunk);
    BenchReport("growth steps to 1M elements", reallocations, "");
}

// Linking every node at the tail, then unlinking them from the head, and
// unlinking from the middle in a scattered order; beside a plain intrusive
// list doing the same. Both sides digest the order in which nodes leave.
BENCH(ListLinkUnlink) {
    std::vector<Node> nodes(NODES);
    std::vector<PlainNode> plainNodes(NODES);
    for (unsigned i = 0; i < NODES; ++i)
        nodes[i].value = plainNodes[i].value = i;
    TList<Node> list(LIST_LINK_OFFSET(Node, link));
    PlainList plain;
    Digest ours, theirs;
    const BenchUnit perNode = BenchPerItem("ns/node", NODES, 1e9);
    BenchCompare("TList link + unlink", "plain intrusive list, same operations", perNode,
                 [&] {
                     ours = Digest();
                     for (Node& node : nodes)
                         list.Link(&node, LIST_LINK_BEFORE, nullptr);
                     while (Node* head = list.Head()) {
                         ours.Add(head->value);
                         list.Unlink(head);
                     }
                 },
                 [&] {
                     theirs = Digest();
                     for (PlainNode& node : plainNodes)
                         plain.PushBack(&node);
                     while (PlainNode* head = plain.Front()) {
                         theirs.Add(head->value);
                         PlainList::Unlink(head);
                     }
                 },
                 [&] { return ours.value == theirs.value && ours.value != 0; });

    // Unlinking from the middle in a scattered order; the digest is of the
    // order left after unlinking every other node.
    BenchCompare("TList link + TLink::Unlink (scattered)", "plain intrusive list, same operations",
                 perNode,
                 [&] {
                     ours = Digest();
                     for (Node& node : nodes)
                         list.Link(&node, LIST_LINK_BEFORE, nullptr);
                     for (unsigned i = 0; i < NODES; ++i)
                         nodes[(i * 2654435761u) % NODES].link.Unlink();
                     for (Node* n = list.Head(); n; n = list.Next(n))
                         ours.Add(n->value);
                     ours.Add(list.Head() == nullptr);
                 },
                 [&] {
                     theirs = Digest();
                     for (PlainNode& node : plainNodes)
                         plain.PushBack(&node);
                     for (unsigned i = 0; i < NODES; ++i) {
                         PlainNode* node = &plainNodes[(i * 2654435761u) % NODES];
                         if (node->next)
                             PlainList::Unlink(node);
                     }
                     for (PlainNode* n = plain.Front(); n && n != &plain.head; n = n->next)
                         theirs.Add(n->value);
                     theirs.Add(plain.Front() == nullptr);
                 },
                 [&] { return ours.value == theirs.value; });

    // The allocating list, for scale.
    // Each node comes off the front in the order pushed.
    std::list<uint32_t> stdList;
    bool inOrder = true;
    const double seconds = BenchTime([&] {
        for (uint32_t i = 0; i < NODES; ++i)
            stdList.push_back(i);
        for (uint32_t i = 0; !stdList.empty(); ++i) {
            inOrder &= stdList.front() == i;
            stdList.pop_front();
        }
    });
    BenchReport("  std::list push_back + pop_front (allocates)", seconds / NODES * 1e9, "ns/node", inOrder);
}
