// Random numbers: a generator per property context, and CRandom, a small
// object generator for sequences that must be reproducible from a seed.
//
// The context generator keeps a multiply-with-carry pair in the random slot
// of the calling thread's current context (the default context's when the
// thread has none), so that each context draws its own sequence. A context
// whose random slot is empty is fatal ("context").
#pragma once

#include <cstdint>

constexpr uint32_t RANDOM_DEFAULT_SEED1 = 0x1F123BB5;
constexpr uint32_t RANDOM_DEFAULT_SEED2 = 0x159A55E5;

// Stores the seeds (0 stands for that seed's default) and restarts the
// sequence from them.
void RandomSeed(uint32_t seed1, uint32_t seed2);

// The next 32-bit value.
uint32_t RandomUnsigned();

// lo + (next value mod (hi - lo)), unsigned: hi is exclusive. hi != lo.
uint32_t RandomRange(uint32_t lo, uint32_t hi);

// The next value in [0, 1); never 1.0.
float RandomFloat();

// lo + RandomFloat() * (hi - lo), computed in double and rounded to float.
float RandomFloatRange(float lo, float hi);

// Park-Miller minimal-standard generator (multiplier 48271, modulus 2^31 - 1)
// by Schrage's decomposition, with one departure that fixes its sequence for
// good: a negative intermediate is folded by clearing the top bit (adding
// 0x80000000), not by adding the modulus. Seed it before use; it belongs to
// its owner and does not lock.
class CRandom {
public:
    // Seed 0 stands for 123459876.
    void Seed(uint32_t seed);

    // The next state, 1 to 0x7FFFFFFF.
    uint32_t Next();

    // lo + (next mod (hi - lo + 1)): hi is inclusive. hi - lo + 1 != 0.
    uint32_t Range(uint32_t lo, uint32_t hi);

    // next * 2^-31, rounded to float: in (0, 1], since the largest states
    // (from 0x7FFFFFC0 up) round to 1.0f.
    float Float();

private:
    uint32_t m_seed = 0;   // as last seeded
    uint32_t m_state = 0;  // the last value returned
};
