// Frame timers and the time step that drives them.
#include <cmath>
#include <limits>

#include "engine/frame/frame_test.h"

using namespace frametest;

namespace {

struct Fired {
    uint32_t frameId;
    uint32_t code;
    float seconds;
    // Sums of float steps: equal within rounding.
    bool operator==(const Fired& o) const {
        return frameId == o.frameId && code == o.code && std::fabs(seconds - o.seconds) < 1e-5f;
    }
};

std::ostream& operator<<(std::ostream& os, const Fired& f) {
    return os << "{" << f.frameId << ", " << f.code << ", " << f.seconds << "}";
}

class FrameTimer : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        fired.clear();
        s_quiet = {FRAME_MSG_TIMER};
        s_actions[{1, FRAME_MSG_TIMER}] = [this](const FrameMsgHdr* hdr, void* param, void*) {
            const auto* timer = static_cast<const FrameMsgTimer*>(param);
            fired.push_back({hdr->frameId, timer->code, timer->seconds});
            auto then = after.find(timer->code);
            if (then != after.end())
                then->second(hdr->frameId);
            return 0;
        };
    }

    uint32_t Make() { return FrameCreate(0, 0, 1, TraceProc<1>, nullptr, nullptr); }

    std::vector<Fired> fired;
    // What a timer's handler does after recording it, by code.
    std::map<uint32_t, std::function<void(uint32_t frameId)>> after;
};

TEST_F(FrameTimer, ExpiresOnceAfterItsDelay) {
    const uint32_t f = Make();
    FrameSetTimer(f, 7, 0.5f);
    Tick(200);
    Tick(200);
    EXPECT_TRUE(fired.empty());
    Tick(200);
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_EQ(fired[0].code, 7u);
    EXPECT_FLOAT_EQ(fired[0].seconds, 0.6f);
    Tick(1000);
    EXPECT_EQ(fired.size(), 1u);  // once only
}

TEST_F(FrameTimer, TicksWithoutTimeDoNotCount) {
    const uint32_t f = Make();
    FrameSetTimer(f, 1, 0.0f);
    Tick(0);
    EXPECT_TRUE(fired.empty());
    Tick(1);
    EXPECT_EQ(fired, (std::vector<Fired>{{f, 1, 0.001f}}));
}

TEST_F(FrameTimer, AcrossTheClockWrap) {
    // The event context turns its wrapping millisecond clock into elapsed
    // milliseconds with a signed difference; timers see only those steps.
    const uint32_t f = Make();
    FrameSetTimer(f, 3, 1.0f);
    uint32_t last = 0xFFFFFE0Cu;  // 500 ms before the wrap
    uint32_t ticks = 0;
    while (fired.empty() && ticks < 200) {
        const uint32_t now = last + 16;
        Tick((uint32_t)(int32_t)(now - last));
        last = now;
        ++ticks;
    }
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_EQ(ticks, 63u);  // 63 × 16 ms is the first sum of at least 1 s
    EXPECT_GE(fired[0].seconds, 1.0f);
    EXPECT_LT(fired[0].seconds, 1.016f);
    EXPECT_LT(last, 0x1000u);  // it fired after the wrap
}

TEST_F(FrameTimer, SameCodeTwiceAndKill) {
    const uint32_t f = Make();
    FrameSetTimer(f, 4, 0.1f);
    FrameSetTimer(f, 4, 0.4f);
    FrameSetTimer(f, 5, 0.2f);
    Tick(150);
    Tick(150);
    Tick(150);
    EXPECT_EQ(fired, (std::vector<Fired>{{f, 4, 0.15f}, {f, 5, 0.3f}, {f, 4, 0.45f}}));

    // Killed timers never fire; the other codes still do.
    fired.clear();
    FrameSetTimer(f, 4, 0.1f);
    FrameSetTimer(f, 6, 0.1f);
    FrameSetTimer(f, 4, 0.2f);
    FrameKillTimer(f, 4);
    for (int i = 0; i < 5; ++i)
        Tick(100);
    EXPECT_EQ(fired, (std::vector<Fired>{{f, 6, 0.1f}}));
    FrameKillTimer(f, 6);  // nothing running: nothing happens
}

TEST_F(FrameTimer, KilledFromAnotherTimersHandler) {
    const uint32_t f = Make();
    const uint32_t g = Make();
    FrameSetTimer(f, 1, 0.1f);
    FrameSetTimer(f, 2, 0.1f);  // due in the same pass, after 1
    FrameSetTimer(g, 2, 0.1f);
    after[1] = [&](uint32_t) {
        FrameKillTimer(f, 2);
        FrameKillTimer(g, 2);
    };
    Tick(100);
    EXPECT_EQ(fired, (std::vector<Fired>{{f, 1, 0.1f}}));
    Tick(100);
    EXPECT_EQ(fired.size(), 1u);
}

TEST_F(FrameTimer, ARepeatingTimerAndItsNeighboursCountOncePerUpdate) {
    // Setting a timer from a handler moves the frame to the end of the list
    // of frames with timers; its timers are still counted once per update.
    const uint32_t f = Make();
    const uint32_t g = Make();
    after[1] = [](uint32_t frameId) { FrameSetTimer(frameId, 1, 0.25f); };
    FrameSetTimer(f, 1, 0.25f);
    FrameSetTimer(f, 2, 1.0f);
    FrameSetTimer(g, 3, 1.0f);
    for (int i = 0; i < 10; ++i)
        Tick(100);
    std::vector<Fired> slow;
    for (const Fired& x : fired) {
        if (x.code != 1)
            slow.push_back(x);
    }
    // Both 1-second timers expire together, at 1.0 s of counted time.
    ASSERT_EQ(slow.size(), 2u);
    EXPECT_FLOAT_EQ(slow[0].seconds, 1.0f);
    EXPECT_FLOAT_EQ(slow[1].seconds, 1.0f);
    // The repeating timer: made fresh in its handler and counted from the
    // next update on, so every third update of 0.1 s.
    size_t repeats = 0;
    for (const Fired& x : fired) {
        if (x.code == 1) {
            ++repeats;
            EXPECT_GE(x.seconds, 0.25f);
        }
    }
    EXPECT_EQ(repeats, 3u);  // updates 3, 6, 9
}

// A timer restarted in its handler keeps its period at any frame rate: the
// update it was set in is not charged to it.
TEST_F(FrameTimer, ARestartedTimerKeepsItsPeriodAtAnyFrameRate) {
    for (uint32_t step : {16u, 100u, 250u, 500u}) {
        SCOPED_TRACE(step);
        fired.clear();
        const uint32_t f = Make();
        after[1] = [](uint32_t frameId) { FrameSetTimer(frameId, 1, 1.0f); };
        FrameSetTimer(f, 1, 1.0f);
        for (uint32_t ms = 0; ms < 15000; ms += step)
            Tick(step);
        EXPECT_GE(fired.size(), 14u);
        EXPECT_LE(fired.size(), 15u);
        for (const Fired& x : fired) {
            EXPECT_GE(x.seconds, 1.0f);
            EXPECT_LT(x.seconds, 1.0f + step / 1000.0f);
        }
        FrameDestroy(f);
    }
}

TEST_F(FrameTimer, ATimerRestartedInItsHandlerFiresOncePerLongUpdate) {
    // An update as long as the delay: the restarted timer counts from the
    // next update, instead of firing without end.
    const uint32_t f = Make();
    after[1] = [](uint32_t frameId) { FrameSetTimer(frameId, 1, 0.5f); };
    FrameSetTimer(f, 1, 0.5f);
    Tick(1000);
    EXPECT_EQ(fired, (std::vector<Fired>{{f, 1, 1.0f}}));
    Tick(1000);
    EXPECT_EQ(fired, (std::vector<Fired>{{f, 1, 1.0f}, {f, 1, 1.0f}}));
    // A zero delay set in a handler also waits for the next update.
    after[2] = [](uint32_t frameId) { FrameSetTimer(frameId, 2, 0.0f); };
    FrameKillTimer(f, 1);
    fired.clear();
    FrameSetTimer(f, 2, 0.0f);
    Tick(1);
    Tick(1);
    EXPECT_EQ(fired, (std::vector<Fired>{{f, 2, 0.001f}, {f, 2, 0.001f}}));
    FrameKillTimer(f, 2);
}

TEST_F(FrameTimer, DestroyedFramesLoseTheirTimers) {
    const uint32_t f = Make();
    const uint32_t g = Make();
    const uint32_t h = Make();
    FrameSetTimer(f, 1, 0.1f);
    FrameSetTimer(f, 2, 0.1f);  // never runs: its frame goes in the handler of 1
    FrameSetTimer(g, 3, 0.1f);  // runs in the same pass
    FrameSetTimer(h, 4, 0.1f);
    after[1] = [](uint32_t frameId) { FrameDestroy(frameId); };
    FrameDestroy(h);  // destroyed before the update: its timer is gone
    Tick(100);
    EXPECT_EQ(fired, (std::vector<Fired>{{f, 1, 0.1f}, {g, 3, 0.1f}}));
    Tick(100);
    EXPECT_EQ(fired.size(), 2u);
    // A new frame that takes a recycled id inherits no timer.
    Tick(100);
    const uint32_t again = Make();
    EXPECT_TRUE(again == f || again == h);
    Tick(1000);
    EXPECT_EQ(fired.size(), 2u);
}

TEST_F(FrameTimer, Delays) {
    const uint32_t f = Make();
    EXPECT_ASSERTS(FrameSetTimer(f, 1, -0.001f), "seconds >= 0");
    EXPECT_ASSERTS(FrameSetTimer(f, 1, std::numeric_limits<float>::infinity()),
                   "seconds < (float)((double)((float)(1e+300 * 1e+300)))");
    EXPECT_ASSERTS(FrameSetTimer(0, 1, 1.0f), "frameId");
    EXPECT_ASSERTS(FrameKillTimer(0, 1), "frameId");
    FrameSetTimer(f, 1, std::numeric_limits<float>::max());
    Tick(1000);
    EXPECT_TRUE(fired.empty());
}

// ---------------------------------------------------------------------------
// The time step.

TEST_F(FrameTimer, StepSmoothingAndTheTickBroadcast) {
    const uint32_t f = Make();
    FrameRegisterBroadcast(f, FRAME_MSG_TICK);
    std::vector<FrameMsgTick> ticks;
    s_actions[{1, FRAME_MSG_TICK}] = [&ticks](const FrameMsgHdr*, void* param, void*) {
        ticks.push_back(*static_cast<const FrameMsgTick*>(param));
        return 0;
    };
    Tick(0);
    EXPECT_TRUE(ticks.empty());  // no step, no tick
    EXPECT_EQ(IFrameGetStep(), 0.0f);

    // Steady 16 ms: the step converges to 0.016, and the steps add up to
    // the real time.
    double sum = 0;
    for (int i = 0; i < 200; ++i) {
        Tick(16);
        sum += IFrameGetStep();
    }
    EXPECT_NEAR(IFrameGetStep(), 0.016f, 1e-5);
    EXPECT_EQ(ticks.size(), 200u);
    EXPECT_FLOAT_EQ(ticks.back().elapsed, 0.016f);

    // A long tick pays back the whole carry.
    const double owed = 200 * 0.016 - sum;
    Tick(300);
    EXPECT_NEAR(IFrameGetStep(), 0.3 + owed, 1e-4);
    EXPECT_FLOAT_EQ(IFrameGetElapsed(), 0.3f);
    EXPECT_FLOAT_EQ(ticks.back().step, IFrameGetStep());
    sum = 0;
    for (int i = 0; i < 3; ++i) {
        Tick(10);
        sum += IFrameGetStep();
    }
    EXPECT_GT(sum, 0);
}

TEST_F(FrameTimer, UpdateBroadcastCarriesTheResultWords) {
    const uint32_t f = Make();
    FrameRegisterBroadcast(f, FRAME_MSG_UPDATE);
    uint32_t* seen = nullptr;
    int updates = 0;
    s_actions[{1, FRAME_MSG_UPDATE}] = [&](const FrameMsgHdr*, void* param, void*) {
        seen = static_cast<const FrameMsgUpdate*>(param)->updateResult;
        ++updates;
        return 0;
    };
    uint32_t ms = 20, result[2] = {};
    EventHdr elapsedHdr = {0, EVENT_ELAPSED, 4, &consumed, nullptr};
    IFrameOnElapsed(&elapsedHdr, &ms);
    EventHdr updateHdr = {0, EVENT_UPDATE, 4, &consumed, result};
    IFrameOnUpdate(&updateHdr, &ms);
    EXPECT_EQ(seen, result);
    EXPECT_EQ(updates, 1);
    ms = 0;
    IFrameOnElapsed(&elapsedHdr, &ms);
    IFrameOnUpdate(&updateHdr, &ms);
    EXPECT_EQ(updates, 1);  // a step of 0 does nothing at all
    EventHdr bad = {0, EVENT_ELAPSED, 8, &consumed, nullptr};
    EXPECT_ASSERTS(IFrameOnElapsed(&bad, &ms), "hdr.bytes == sizeof(*data)");
}

}  // namespace
