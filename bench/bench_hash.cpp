#include <cstdint>
#include <functional>
#include <queue>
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

// Lookups of present keys in tables of 1,000 and 100,000 nodes, beside
// std::unordered_map holding pointers to the same nodes. The 100,000-node
// figure is taken with the default maximum of 1,024 slots (chains of about
// 100) and with the large maximum a big table asks for.
BENCH(HashFind) {
    struct Case {
        unsigned count;
        unsigned maxSlots;
        const char* what;
    };
    const Case cases[] = {
        {1000, HASH_DEFAULT_MAX_SLOTS, "HashFind32, 1k nodes"},
        {100000, HASH_DEFAULT_MAX_SLOTS, "HashFind32, 100k nodes, 1,024 slots at most"},
        {100000, HASH_LARGE_MAX_SLOTS, "HashFind32, 100k nodes, large maximum"},
    };
    for (const Case& c : cases) {
        std::vector<Node> nodes(c.count);
        THash<Node, THashKeyVal<uint32_t>> table(c.maxSlots);
        table.Init(HASH_LINK_OFFSET(Node, link), 8);
        std::unordered_map<uint32_t, Node*> map;
        for (unsigned i = 0; i < c.count; ++i) {
            nodes[i].SetValue(KeyOf(i));
            table.Add(&nodes[i], nodes[i].GetHash());
            map.emplace(KeyOf(i), &nodes[i]);
        }
        const unsigned lookups = 1 << 18;
        uintptr_t ours = 0, theirs = 0;
        BenchCompare(c.what, "std::unordered_map::find", BenchPerItem("ns/lookup", lookups, 1e9),
                     [&] {
                         uintptr_t sum = 0;
                         for (unsigned i = 0; i < lookups; ++i)
                             sum += (uintptr_t)HashFind32(table, KeyOf(i % c.count));
                         ours = sum;
                         BenchKeep(sum);
                     },
                     [&] {
                         uintptr_t sum = 0;
                         for (unsigned i = 0; i < lookups; ++i)
                             sum += (uintptr_t)map.find(KeyOf(i % c.count))->second;
                         theirs = sum;
                         BenchKeep(sum);
                     },
                     [&] { return ours == theirs; });
        table.Destroy();
    }
}

// Insert and remove-top over a queue of 10,000 timers, beside a binary heap
// of the same times; both must hand the times out in the same order.
BENCH(PriQueue) {
    const unsigned count = 10000;
    std::vector<Timer> timers(count);
    TPriQueue<Timer, TPriorityTime<Timer>> queue;
    queue.SetLinkOffset(PRIORITY_LINK_OFFSET(Timer, priority));
    std::vector<uint32_t> oursOrder, theirsOrder;
    oursOrder.reserve(count);
    theirsOrder.reserve(count);
    std::priority_queue<uint32_t, std::vector<uint32_t>, std::greater<uint32_t>> heap;
    BenchCompare(
        "TPriQueue insert + remove top, 10k", "std::priority_queue of the times",
        BenchPerItem("ns/node", count, 1e9),
        [&] {
            oursOrder.clear();
            for (unsigned i = 0; i < count; ++i) {
                timers[i].priority.SetTime(KeyOf(i) >> 2);
                queue.Insert(&timers[i]);
            }
            while (queue.Count()) {
                oursOrder.push_back(queue.Top()->priority.GetTime());
                queue.RemoveAt(0);
            }
        },
        [&] {
            theirsOrder.clear();
            for (unsigned i = 0; i < count; ++i)
                heap.push(KeyOf(i) >> 2);
            while (!heap.empty()) {
                theirsOrder.push_back(heap.top());
                heap.pop();
            }
        },
        [&] { return oursOrder.size() == count && oursOrder == theirsOrder; });
}
