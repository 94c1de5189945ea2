// The score chart: rebuilding four team strips at a width of 1000 each
// frame beside a plain reference that fills the same samples as a bare line
// strip without joins; and scrolling through 10,000 slices with the time
// labels cached per second value beside formatting every label anew.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/bench.h"
#include "game/ui/game/score/scorecore.h"

namespace {

constexpr uint32_t kBenchScoreSeries = 4;
constexpr uint32_t kBenchScoreSlices = 10000;
constexpr float kBenchScoreWidth = 1000;
constexpr float kBenchScoreHeight = 256;

std::vector<uint32_t> BenchScoreSamples(uint32_t seed) {
    std::vector<uint32_t> samples(kBenchScoreSlices);
    uint32_t state = seed * 2654435761u + 1, value = 128;
    for (uint32_t& s : samples) {
        state = state * 1664525u + 1013904223u;
        value = (value + (state >> 28) + 248) % 256;  // steps of -8..7
        s = value;
    }
    return samples;
}

}  // namespace

BENCH(ScoreChart) {
    std::vector<std::vector<uint32_t>> series;
    for (uint32_t s = 0; s < kBenchScoreSeries; ++s)
        series.push_back(BenchScoreSamples(s + 1));

    // These outlive the lambdas because the check at the end compares what both sides left behind.
    TArray<ScoreChartVertex> vertices[kBenchScoreSeries];
    TArray<uint16_t> indices[kBenchScoreSeries];
    std::vector<float> plain[kBenchScoreSeries];
    // Two scroll units stand for one slice, so this is 17600, or slice 8800. The 1200 slices from
    // there on are more than the 999 points the plain strip takes, so the slice count does not cut
    // it short.
    const uint32_t scroll = 2 * (kBenchScoreSlices - 1200);
    BenchCompare(
        "four strips at width 1000", "bare line strips of the same samples",
        BenchPerItem("us/frame", 1, 1e6),
        [&] {
            for (uint32_t s = 0; s < kBenchScoreSeries; ++s)
                ScoreChartBuildSeries(series[s].data(), kBenchScoreSlices, scroll, kBenchScoreWidth,
                                      kBenchScoreHeight, &vertices[s], &indices[s]);
        },
        [&] {
            for (uint32_t s = 0; s < kBenchScoreSeries; ++s) {
                std::vector<float>& out = plain[s];
                // Without this the points of repeated runs would pile up and the vertex count
                // check would fail.
                out.clear();
                const uint32_t first = scroll / 2;
                // Starting at first + 1 keeps the unsigned difference from wrapping. Here k runs
                // from 8801 to 9799, which gives 999 points.
                for (uint32_t k = first + 1; k < kBenchScoreSlices && k - first - 1 < 999; ++k) {
                    out.push_back((float)scroll + (float)(k - first - 1) * SCORE_CHART_SLICE_STEP);
                    out.push_back(ScoreChartValueY(series[s][k], kBenchScoreHeight));
                }
            }
        },
        [&] {
            // Each strip has three vertices per point of the bare strip, and
            // one to open it.
            for (uint32_t s = 0; s < kBenchScoreSeries; ++s) {
                // The plain strip holds two floats per point: 1998 floats are 999 points, so 3 *
                // 999 + 1 = 2998 vertices are expected.
                if (vertices[s].Count() != 3 * (plain[s].size() / 2) + 1)
                    return false;
            }
            return true;
        });

    // The cache lives outside the timed lambda, so only the first pass formats labels and any
    // later pass just looks them up.
    std::unordered_map<uint32_t, std::wstring> cache;
    size_t cachedChars = 0, plainChars = 0;
    TArray<ScoreChartLabelPlace> places;
    BenchCompare(
        "scrolling 10,000 slices, cached labels", "every label formatted anew",
        BenchPerItem("ns/position", kBenchScoreSlices, 1e9),
        [&] {
            // The total restarts with each pass, so it stays comparable with the other side's
            // however often either one runs.
            cachedChars = 0;
            for (uint32_t slice = 0; slice < kBenchScoreSlices; ++slice) {
                ScoreChartLabelPlaces(2 * slice, kBenchScoreWidth, &places);
                for (unsigned k = 0; k < places.Count(); ++k) {
                    auto found = cache.find(places[k].seconds);
                    if (found == cache.end())
                        found = cache.emplace(places[k].seconds, ScoreChartLabelText(places[k].seconds)).first;
                    cachedChars += found->second.size();
                }
            }
        },
        [&] {
            plainChars = 0;
            for (uint32_t slice = 0; slice < kBenchScoreSlices; ++slice) {
                // Placement is computed on both sides, so the difference in time comes from the
                // label text alone.
                ScoreChartLabelPlaces(2 * slice, kBenchScoreWidth, &places);
                for (unsigned k = 0; k < places.Count(); ++k)
                    plainChars += ScoreChartLabelText(places[k].seconds).size();
            }
        },
        [&] { return cachedChars == plainChars && cachedChars > 0; });
}
