// The cinematic script: parsing a script of 1,000 timed events (and 20
// camera keys) beside a plain pass over the same bytes, and running it frame
// by frame (1/60 s) to its end beside a sorted std::vector of the same event
// times walked by the same frames, and beside the same walk that also blends
// the camera keys and turns them into an eye point each frame, as the script
// must, in one run. The hash of every frame's camera shows the path unchanged.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "bench/bench.h"
#include "game/cinematic/cinescript.h"
#include "game/cinematic/cinetesthost.h"

namespace {

constexpr unsigned EVENTS = 1000;
constexpr unsigned KEYS = 20;
constexpr double FRAME = 1.0 / 60;

void Put(std::vector<uint8_t>* out, uint32_t value, unsigned bytes) {
    for (unsigned k = 0; k < bytes; ++k)
        out->push_back((uint8_t)(value >> (8 * k)));
}

// Version 0; Wait statements at 0.1 s steps, with a camera angle key every
// 50 events.
struct CineBenchKey {
    double time;
    float distance, yaw, pitch;
};

std::vector<uint8_t> MakeScript(std::vector<uint32_t>* eventMs, std::vector<CineBenchKey>* keys) {
    std::vector<uint8_t> out{0};
    for (unsigned n = 0; n < EVENTS; ++n) {
        const uint32_t ms = n * 100;
        if (n % (EVENTS / KEYS) == 0) {
            out.push_back(23);
            Put(&out, 0, 1);
            Put(&out, ms, 4);
            Put(&out, 300 + n, 2);
            Put(&out, (uint16_t)(int16_t)(n % 360 - 180), 2);
            Put(&out, 20, 1);
            Put(&out, 0x08, 1);
            keys->push_back({ms / 1000.0, (float)(300 + n), (float)((int)(n % 360) - 180), 20});
        }
        out.push_back(1);
        Put(&out, 0, 1);
        Put(&out, ms, 4);
        Put(&out, n, 4);
        eventMs->push_back(ms);
    }
    return out;
}

}  // namespace

BENCH(cinematic) {
    std::vector<uint32_t> eventMs;
    std::vector<CineBenchKey> keys;
    const std::vector<uint8_t> bytes = MakeScript(&eventMs, &keys);
    CineTestHost host;
    host.record = false;

    size_t parsed = 0;
    uint64_t sum = 0;
    BenchCompare("parse 1,000-event script", "plain pass over the bytes",
                 BenchPerItem("us/script", 1, 1e6),
                 [&] {
                     CineScript script(&host, bytes.data(), bytes.size());
                     parsed = script.Actions().size();
                 },
                 [&] {
                     uint64_t s = 0;
                     for (uint8_t b : bytes)
                         s += b;
                     sum = s;
                 },
                 [&] { return parsed == EVENTS + KEYS && sum != 0; });

    unsigned frames = 0, framesRef = 0;
    size_t ran = 0, ranRef = 0;
    uint64_t cameraHash = 0;
    // The script run frame by frame to its end, asking for the camera each
    // frame; with hashing, the hash of every frame's camera.
    const auto runScript = [&](bool hashing) {
        CineScript script(&host, bytes.data(), bytes.size());
        script.Begin();
        script.StartGroup(0);
        const size_t pending = script.EventCount();
        unsigned n = 0;
        CineVec3 eye, look;
        float fov;
        uint64_t hash = 0xCBF29CE484222325ull;
        while (script.EventsPending()) {
            script.Advance(FRAME);
            uint32_t flags = 0;
            script.GetCamera(&eye, &look, &fov, &flags);
            if (hashing) {
                const float frame[7] = {eye.x, eye.y, eye.z, look.x, look.y, look.z, fov};
                hash = BenchHashBytes(frame, sizeof frame, hash);
            }
            ++n;
        }
        frames = n;
        ran = pending;
        if (hashing)
            cameraHash = hash;
    };
    // The plain side's events: their times in seconds, sorted.
    const auto sortedTimes = [&] {
        std::vector<double> times;
        times.reserve(eventMs.size());
        for (uint32_t ms : eventMs)
            times.push_back(ms / 1000.0);
        std::stable_sort(times.begin(), times.end());
        return times;
    };
    BenchCompare("run 1,000-event script per frame to its end", "sorted std::vector of the events",
                 BenchPerItem("us/script", 1, 1e6),
                 [&] { runScript(true); },
                 [&] {
                     const std::vector<double> times = sortedTimes();
                     size_t head = 0;
                     unsigned n = 0;
                     double now = 0;
                     while (head < times.size()) {
                         now += FRAME;
                         while (head < times.size() && times[head] <= now)
                             ++head;
                         ++n;
                     }
                     framesRef = n;
                     ranRef = head;
                 },
                 [&] { return ran == EVENTS && ranRef == EVENTS && frames >= framesRef - 1 &&
                              frames <= framesRef + 1; });

    BenchPrintHash("run 1,000-event script: hash of every frame's camera", cameraHash);

    // The same walk with the camera work a frame of the script must do: the
    // blend between the two angle keys around now (ease-in), and the eye
    // point from the blended distance, yaw and pitch.
    float eyeSum = 0;
    BenchCompare("run 1,000-event script per frame to its end", "the same walk blending the camera keys",
                 BenchPerItem("us/script", 1, 1e6),
                 [&] { runScript(false); },
                 [&] {
                     const std::vector<double> times = sortedTimes();
                     size_t head = 0, key = 0;
                     double now = 0;
                     float sum = 0;
                     while (head < times.size()) {
                         now += FRAME;
                         while (head < times.size() && times[head] <= now)
                             ++head;
                         while (key + 2 < keys.size() && keys[key + 1].time <= now)
                             ++key;
                         const CineBenchKey& a = keys[key];
                         const CineBenchKey& b = keys[key + 1];
                         double t = std::clamp((now - a.time) / (b.time - a.time), 0.0, 1.0);
                         t = t * t * t;
                         const float ft = (float)t;
                         const float d = a.distance + (b.distance - a.distance) * ft;
                         const float yaw = a.yaw + (b.yaw - a.yaw) * ft;
                         const float pitch = a.pitch + (b.pitch - a.pitch) * ft;
                         sum += std::cos(yaw) * std::cos(pitch) * d + std::sin(yaw) * std::cos(pitch) * d -
                                std::sin(pitch) * d;
                     }
                     eyeSum = sum;
                     ranRef = head;
                 },
                 [&] { return ran == EVENTS && ranRef == EVENTS && eyeSum != 0; });
}
