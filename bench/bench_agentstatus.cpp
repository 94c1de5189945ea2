// The health and energy bar values of 60 agents (party windows and
// commanders) per frame: both bars of each from its stat records, as the
// status controls compute them on every tick.
#include <cstdint>

#include "bench/bench.h"
#include "game/ui/game/gmagentstatusbar.h"

BENCH(agent_status_bar_values) {
    constexpr unsigned agents = 60;
    AgentStat health[agents], energy[agents];
    for (unsigned i = 0; i < agents; ++i) {
        health[i] = {(float)(i % 17) / 16.0f, 480 + 20 * i, (float)((int)(i % 9) - 4) / 400.0f,
                     i % 5 ? 1.0f : 0.6f, (i % 7 == 0 ? 0x20u : 0u) | (i % 11 == 0 ? 0x10u : 0u)};
        energy[i] = {(float)(i % 13) / 12.0f, 20 + i, 0.01f, 1.0f, 0};
    }
    uint64_t sum = 0;
    auto run = [&] {
        uint64_t s = 0;
        for (unsigned i = 0; i < agents; ++i) {
            const GmAgentBarValues h =
                GmAgentBarCompute(health[i], GmAgentHealthLook(health[i].flags, false, 0, true));
            const GmAgentBarValues e = GmAgentBarCompute(energy[i], GmAgentEnergyLook(true));
            s += h.value + h.lowMax + h.number + (uint32_t)h.pips + e.value + e.number + (uint32_t)e.pips;
        }
        sum = s;
        BenchKeep(sum);
    };
    BenchMeasure("GmAgentBarCompute, 60 agents x 2 bars", BenchPerItem("us/frame", 1, 1e6), run,
                 [&] { return sum != 0; });
}
