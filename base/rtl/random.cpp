/*
 * Draws from two unrelated generators: a seeded pair held in the property system's random slot,
 * and CRandom, whose state lives in the object itself. Static initialisation registers the slot's
 * create and destroy callbacks and its default state. Each free draw function then fetches the
 * current state through GetState and advances it by one Step, so a range or float draw uses up
 * exactly one value of the same sequence.
 */
#include "base/rtl/random.h"

#include "base/os/osalloc.h"
#include "base/os/oserr.h"
#include "base/rtl/prop.h"

namespace {

// A context's generator (the random slot's state object).
struct RandomState {
    uint32_t seed1;
    uint32_t seed2;
    uint32_t w;  // the 18000 half, restarted from seed1
    uint32_t z;  // the 36969 half, restarted from seed2
};
static_assert(sizeof(RandomState) == 16);

// The default context's state: constant-initialised, never freed.
RandomState s_defaultState = {
    RANDOM_DEFAULT_SEED1, RANDOM_DEFAULT_SEED2, RANDOM_DEFAULT_SEED1, RANDOM_DEFAULT_SEED2,
};

constexpr uint32_t C_RANDOM_ZERO_SEED = 123459876;  // 0x075BD924

void* CreateRandomState() {
    auto* state = (RandomState*)MEM_ALLOC(sizeof(RandomState), 0);
    *state = {RANDOM_DEFAULT_SEED1, RANDOM_DEFAULT_SEED2, RANDOM_DEFAULT_SEED1, RANDOM_DEFAULT_SEED2};
    return state;
}

void DestroyRandomState(void* state) {
    // The default state has static storage, so it must not reach MemFree.
    if (state != &s_defaultState)
        MemFree(state);
}

int RegisterSlot() {
    PropSetCreateProc(PROP_SLOT_RANDOM, CreateRandomState);
    PropSetDestroyProc(PROP_SLOT_RANDOM, DestroyRandomState);
    PropSet(PROP_SLOT_RANDOM, &s_defaultState);
    return PROP_SLOT_RANDOM;
}

// Exists for its initialiser, which registers the slot before main runs. The state it installs is
// constant-initialised and so already valid.
[[maybe_unused]] const int s_slot = RegisterSlot();

RandomState* GetState() {
    auto* context = (RandomState*)PropGet(PROP_SLOT_RANDOM);
    ASSERT(context);
    return context;
}

// Marsaglia's multiply-with-carry pair; a half that reaches 0 would stay 0,
// so it restarts from its default seed.
uint32_t Step(RandomState* state) {
    state->z = 36969 * (state->z & 0xFFFF) + (state->z >> 16);
    if (!state->z)
        state->z = RANDOM_DEFAULT_SEED2;
    state->w = 18000 * (state->w & 0xFFFF) + (state->w >> 16);
    if (!state->w)
        state->w = RANDOM_DEFAULT_SEED1;
    // Only z's low 16 bits are used, as the high half. w is added whole, so its carry bits spill
    // into that half modulo 2^32.
    return ((state->z & 0xFFFF) << 16) + state->w;
}

}  // namespace

void RandomSeed(uint32_t seed1, uint32_t seed2) {
    RandomState* state = GetState();
    state->seed1 = seed1 ? seed1 : RANDOM_DEFAULT_SEED1;
    state->seed2 = seed2 ? seed2 : RANDOM_DEFAULT_SEED2;
    state->w = state->seed1;
    state->z = state->seed2;
}

uint32_t RandomUnsigned() {
    return Step(GetState());
}

uint32_t RandomRange(uint32_t lo, uint32_t hi) {
    return lo + RandomUnsigned() % (hi - lo);
}

float RandomFloat() {
    // (2^24 - 1) * 2^-56: the largest value, 0xFFFFFFFF, rounds to 2^32 as a
    // float and still maps below 1.0.
    constexpr float SCALE = (float)((double)0xFFFFFF / 72057594037927936.0);
    return (float)RandomUnsigned() * SCALE;
}

float RandomFloatRange(float lo, float hi) {
    return (float)((double)lo + (double)RandomFloat() * ((double)hi - (double)lo));
}

void CRandom::Seed(uint32_t seed) {
    if (!seed)
        seed = C_RANDOM_ZERO_SEED;
    m_seed = seed;
    m_state = seed;
}

uint32_t CRandom::Next() {
    const uint32_t x = m_state;
    const uint32_t q = x / 44488;
    // The products wrap, but modulo 2^32 the difference equals 48271 * (x mod 44488) - 3399 * q,
    // which fits a signed 32-bit value. For x = 48271, q is 1 and t is 182605794.
    uint32_t t = 48271 * x - 0x7FFFFFFFu * q;
    if (t > 0x7FFFFFFFu)
        t += 0x80000000u;
    // A state of 0 would produce 0 for good.
    if (!t)
        t = C_RANDOM_ZERO_SEED;
    m_state = t;
    return t;
}

uint32_t CRandom::Range(uint32_t lo, uint32_t hi) {
    return lo + Next() % (hi - lo + 1);
}

float CRandom::Float() {
    return (float)((double)Next() * (1.0 / 2147483648.0));
}
