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

// Reports nanoseconds per call of fn over the inputs. Results go to an array,
// so that calls are independent (throughput, not a chain of additions).
template <typename Fn>
void TimeEach(const char* what, const std::vector<float>& inputs, Fn fn) {
    std::vector<float> out(inputs.size());
    double seconds = BenchTime([&] {
        for (size_t i = 0; i < inputs.size(); ++i)
            out[i] = fn(inputs[i]);
        BenchKeep(out[0]);
    });
    BenchReport(what, seconds / inputs.size() * 1e9, "ns/call");
}

}  // namespace

BENCH(MathRounding) {
    const std::vector<float> in = SignedInputs();
    TimeEach("MathRoundToInt", in, [](float x) { return static_cast<float>(MathRoundToInt(x)); });
    TimeEach("std::lrintf", in, [](float x) { return static_cast<float>(std::lrint(x)); });
    TimeEach("std::nearbyint to int", in,
             [](float x) { return static_cast<float>(static_cast<int>(std::nearbyint(x))); });
    TimeEach("MathFloorToInt", in, [](float x) { return static_cast<float>(MathFloorToInt(x)); });
    TimeEach("std::floor to int", in,
             [](float x) { return static_cast<float>(static_cast<int>(std::floor(x))); });
    TimeEach("MathCeilToInt", in, [](float x) { return static_cast<float>(MathCeilToInt(x)); });
    TimeEach("std::ceil to int", in,
             [](float x) { return static_cast<float>(static_cast<int>(std::ceil(x))); });
    TimeEach("static_cast<int> (truncation)", in,
             [](float x) { return static_cast<float>(static_cast<int>(x)); });
}

BENCH(MathFastApprox) {
    const std::vector<float> in = PositiveInputs();
    TimeEach("MathFastRecip", in, [](float x) {
        MathFastRecip(&x);
        return x;
    });
    TimeEach("1 / x", in, [](float x) { return 1 / x; });
    TimeEach("MathFastRecipSqrt", in, [](float x) {
        MathFastRecipSqrt(&x);
        return x;
    });
    TimeEach("1 / sqrtf(x)", in, [](float x) { return 1 / std::sqrt(x); });
    TimeEach("MathFastSqrt", in, [](float x) {
        MathFastSqrt(&x);
        return x;
    });
    TimeEach("sqrtf", in, [](float x) { return std::sqrt(x); });
}
