#include <cstddef>
#include <list>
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

}  // namespace

// Appending to an empty array, growth included.
BENCH(ArrayAdd) {
    double seconds = BenchTime([] {
        TArray<uint32_t> array;
        for (uint32_t i = 0; i < ADDS; ++i)
            array.Add(i);
        BenchKeep(array.Ptr()[ADDS - 1]);
    });
    BenchReport("TArray<u32>::Add", ADDS / seconds / 1e6, "M/s");

    seconds = BenchTime([] {
        std::vector<uint32_t> vector;
        for (uint32_t i = 0; i < ADDS; ++i)
            vector.push_back(i);
        BenchKeep(vector[ADDS - 1]);
    });
    BenchReport("std::vector<u32>::push_back", ADDS / seconds / 1e6, "M/s");

    // The same with the room reserved: the cost of Add itself, without the
    // growth rule's reallocations.
    TArray<uint32_t> reserved;
    reserved.SetCount(ADDS, 0);
    seconds = BenchTime([&] {
        reserved.Truncate(0);
        for (uint32_t i = 0; i < ADDS; ++i)
            reserved.Add(i);
        BenchKeep(reserved.Ptr()[ADDS - 1]);
    });
    BenchReport("TArray<u32>::Add, reserved", ADDS / seconds / 1e6, "M/s");

    std::vector<uint32_t> reservedVector;
    reservedVector.reserve(ADDS);
    seconds = BenchTime([&] {
        reservedVector.clear();
        for (uint32_t i = 0; i < ADDS; ++i)
            reservedVector.push_back(i);
        BenchKeep(reservedVector[ADDS - 1]);
    });
    BenchReport("std::vector<u32>::push_back, reserved", ADDS / seconds / 1e6, "M/s");

    // How many times the growth rule reallocates on the way to ADDS.
    unsigned reallocations = 0;
    unsigned chunk = 256 / sizeof(uint32_t);
    for (unsigned alloc = 0; alloc < ADDS; ++reallocations)
        alloc = TArrayBase<>::CalcAlloc(alloc + 1, alloc, &chunk);
    BenchReport("growth steps to 1M elements", reallocations, "");
}

// Linking every node at the tail, then unlinking them from the head; the
// intrusive list allocates nothing, std::list one block per element.
BENCH(ListLinkUnlink) {
    std::vector<Node> nodes(NODES);
    TList<Node> list(LIST_LINK_OFFSET(Node, link));
    double seconds = BenchTime([&] {
        for (Node& node : nodes)
            list.Link(&node, LIST_LINK_BEFORE, nullptr);
        while (Node* head = list.Head())
            list.Unlink(head);
        BenchKeep(list);
    });
    BenchReport("TList link + unlink", seconds / NODES * 1e9, "ns/node");

    std::list<uint32_t> stdList;
    seconds = BenchTime([&] {
        for (uint32_t i = 0; i < NODES; ++i)
            stdList.push_back(i);
        while (!stdList.empty())
            stdList.pop_front();
        BenchKeep(stdList);
    });
    BenchReport("std::list push_back + pop_front", seconds / NODES * 1e9, "ns/node");

    // Unlinking from the middle in a scattered order.
    seconds = BenchTime([&] {
        for (Node& node : nodes)
            list.Link(&node, LIST_LINK_BEFORE, nullptr);
        for (unsigned i = 0; i < NODES; ++i)
            nodes[(i * 2654435761u) % NODES].link.Unlink();
        BenchKeep(list);
    });
    BenchReport("TList link + TLink::Unlink (scattered)", seconds / NODES * 1e9, "ns/node");
}
