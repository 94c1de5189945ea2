#include <cstdint>
#include <unordered_map>
#include <vector>

#include "base/rtl/hash.h"
#include "base/rtl/priq.h"
#include "bench/bench.h"

namespace {

struct Node : THashKeyVal<uint32_t> {
    THashLink<Node> link;
};

struct Timer {
    TPriorityTime<Timer> priority;
};

// Spread keys, as ids and addresses are.
uint32_t KeyOf(unsigned i) {
    return i * 2654435761u;
}

}  // namespace

// Lookups of present keys in tables of 1,000 and 100,000 nodes. Beyond 4,096
// nodes the table's 1,024 slots no longer double and its chains lengthen.
BENCH(HashFind) {
    for (unsigned count : {1000u, 100000u}) {
        std::vector<Node> nodes(count);
        THash<Node, THashKeyVal<uint32_t>> table;
        table.Init(HASH_LINK_OFFSET(Node, link), 8);
        std::unordered_map<uint32_t, Node*> map;
        for (unsigned i = 0; i < count; ++i) {
            nodes[i].SetValue(KeyOf(i));
            table.Add(&nodes[i], nodes[i].GetHash());
            map.emplace(KeyOf(i), &nodes[i]);
        }
        const unsigned lookups = 1 << 20;
        double seconds = BenchTime([&] {
            uintptr_t sum = 0;
            for (unsigned i = 0; i < lookups; ++i)
                sum += (uintptr_t)HashFind32(table, KeyOf(i % count));
            BenchKeep(sum);
        });
        BenchReport(count == 1000 ? "HashFind32, 1k nodes" : "HashFind32, 100k nodes",
                    seconds / lookups * 1e9, "ns");
        seconds = BenchTime([&] {
            uintptr_t sum = 0;
            for (unsigned i = 0; i < lookups; ++i)
                sum += (uintptr_t)map.find(KeyOf(i % count))->second;
            BenchKeep(sum);
        });
        BenchReport(count == 1000 ? "std::unordered_map::find, 1k" : "std::unordered_map::find, 100k",
                    seconds / lookups * 1e9, "ns");
        table.Destroy();
    }
}

// Insert and remove-top over a queue of 10,000 timers.
BENCH(PriQueue) {
    const unsigned count = 10000;
    std::vector<Timer> timers(count);
    TPriQueue<Timer, TPriorityTime<Timer>> queue;
    queue.SetLinkOffset(PRIORITY_LINK_OFFSET(Timer, priority));
    double seconds = BenchTime([&] {
        for (unsigned i = 0; i < count; ++i) {
            timers[i].priority.SetTime(KeyOf(i) >> 2);
            queue.Insert(&timers[i]);
        }
        while (queue.Count())
            queue.RemoveAt(0);
    });
    BenchReport("TPriQueue insert + remove top, 10k", seconds / count * 1e9, "ns/node");
}
