// The known answers of tools/refs/gen_avseq_reference.py for the agent views'
// tests: weapon-letter variants, cylinder rays and facing scores.
#pragma once

#include <cstdint>

namespace avref {

struct AvSeqVariantCase {
    uint32_t base;
    uint32_t variants[8];
};
struct AvRayAnswer {
    int kind;  // 0 miss, 1 hit, 2 skip
    float distance;
};
struct AvFacingCase {
    int32_t ax, ay, ox, oy;
    float fx, fy, score;
};

#include "game/agentview/avseq_reference.inc"

}  // namespace avref
