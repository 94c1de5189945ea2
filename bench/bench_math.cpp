#include <cmath>
#include <cstdint>
#include <vector>

#include "base/rtl/math.h"
#include "bench/bench.h"

namespace {

const size_t COUNT = 4096;

// Inputs spread over the signed rounding range, and positive ones for the
// reciprocals and roots.
std::vector<float> SignedInputs() {
    std::vector<float> v(COUNT);
    uint32_t seed = 12345;
    for (float& x : v) {
        seed = seed * 1664525 + 1013904223;
        x = (static_cast<float>(seed >> 8) / (1 << 24) - 0.5f) * 2000000.0f;
    }
    return v;
}

std::vector<float> PositiveInputs() {
    std::vector<float> v(COUNT);
    uint32_t seed = 54321;
    for (float& x : v) {
        seed = seed * 1664525 + 1013904223;
        x = static_cast<float>(seed >> 8) / 16.0f + 0.001f;
    }
    return v;
}

// Reports nanoseconds per call of fn over the inputs, as CompareEach does,
// for a figure with no counterpart of ours; every result must equal what
// `expected` computes another way.
template <typename Fn, typename Expected>
void TimeEach(const char* what, const std::vector<float>& inputs, Fn fn, Expected expected) {
    std::vector<float> out(inputs.size());
    double seconds = BenchTime([&] {
        for (size_t i = 0; i < inputs.size(); ++i)
            out[i] = fn(inputs[i]);
        BenchKeep(out[0]);
    });
    bool same = true;
    for (size_t i = 0; i < inputs.size(); ++i)
        same &= out[i] == expected(inputs[i]);
    BenchReport(what, seconds / inputs.size() * 1e9, "ns/call", same);
}

// Times ours beside the reference over the inputs, nanoseconds per call.
// Results go to arrays, so that calls are independent (throughput, not a
// chain of additions); afterwards every result of ours must lie within
// `tolerance` (relative) of the reference's: 0 asks for the same values.
template <typename Ours, typename Theirs>
void CompareEach(const char* what, const char* reference, const std::vector<float>& inputs, Ours ours,
                 Theirs theirs, double tolerance) {
    std::vector<float> a(inputs.size()), b(inputs.size());
    BenchCompare(
        what, reference, BenchPerItem("ns/call", (double)inputs.size(), 1e9),
        [&] {
            for (size_t i = 0; i < inputs.size(); ++i)
                a[i] = ours(inputs[i]);
            BenchKeep(a[0]);
        },
        [&] {
            for (size_t i = 0; i < inputs.size(); ++i)
                b[i] = theirs(inputs[i]);
            BenchKeep(b[0]);
        },
        [&] {
            for (size_t i = 0; i < inputs.size(); ++i) {
                if (tolerance == 0 ? a[i] != b[i]
                                   : std::fabs((double)a[i] - b[i]) > tolerance * std::fabs((double)b[i]))
                    return false;
            }
            return true;
        });
}

}  // namespace

BENCH(MathRounding) {
    const std::vector<float> in = SignedInputs();
    CompareEach("MathRoundToInt", "std::lrint", in, [](float x) { return static_cast<float>(MathRoundToInt(x)); },
                [](float x) { return static_cast<float>(std::lrint(x)); }, 0);
    CompareEach("MathFloorToInt", "std::floor to int", in,
                [](float x) { return static_cast<float>(MathFloorToInt(x)); },
                [](float x) { return static_cast<float>(static_cast<int>(std::floor(x))); }, 0);
    CompareEach("MathCeilToInt", "std::ceil to int", in,
                [](float x) { return static_cast<float>(MathCeilToInt(x)); },
                [](float x) { return static_cast<float>(static_cast<int>(std::ceil(x))); }, 0);
    // Rounding to nearest (ties to even) as std::lrint does; truncation as
    // std::trunc.
    TimeEach("std::nearbyint to int", in,
             [](float x) { return static_cast<float>(static_cast<int>(std::nearbyint(x))); },
             [](float x) { return static_cast<float>(std::lrint(x)); });
    TimeEach("static_cast<int> (truncation)", in,
             [](float x) { return static_cast<float>(static_cast<int>(x)); },
             [](float x) { return std::trunc(x); });
}

// The approximations beside the exact operations; their results must lie
// within 1% of the exact ones.
BENCH(MathFastApprox) {
    const std::vector<float> in = PositiveInputs();
    CompareEach("MathFastRecip", "1 / x", in,
                [](float x) {
                    MathFastRecip(&x);
                    return x;
                },
                [](float x) { return 1 / x; }, 0.01);
    CompareEach("MathFastRecipSqrt", "1 / sqrtf(x)", in,
                [](float x) {
                    MathFastRecipSqrt(&x);
                    return x;
                },
                [](float x) { return 1 / std::sqrt(x); }, 0.01);
    CompareEach("MathFastSqrt", "sqrtf", in,
                [](float x) {
                    MathFastSqrt(&x);
                    return x;
                },
                [](float x) { return std::sqrt(x); }, 0.01);
}
