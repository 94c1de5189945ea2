// Frames: creating and destroying many frames, one broadcast to many frames,
// and one message through a four-deep procedure stack beside virtual calls.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "bench/bench.h"
#include "bench/bench_cycles.h"
#include "bench/bench_ddi.h"
#include "engine/frame/frame_int.h"
#include "engine/gr/dx9/ddiexec.h"
#include "engine/gr/grdev_int.h"
#include "engine/gr/grperf_int.h"

namespace {

constexpr uint32_t COUNTER_SUBMODELS_DRAWN = 11;
int s_sink;

// Four classes; each passes the message to the one below, the base answers.
int BaseProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == FRAME_MSG_EX) {
        ++s_sink;
        return s_sink;
    }
    return FrameDefProc(hdr, param, out);
}

template <int N>
int LevelProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == FRAME_MSG_CLASS_INFO) {
        auto* info = static_cast<FrameMsgClassInfo*>(param);
        if constexpr (N == 1)
            *info->baseProc = BaseProc;
        else
            *info->baseProc = LevelProc<N - 1>;
        return 0;
    }
    return FrameDefProc(hdr, param, out);
}

int ListenerProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == FRAME_MSG_EX + 1) {
        ++s_sink;
        return 0;
    }
    return FrameDefProc(hdr, param, out);
}

// The same chain as C++ classes: one virtual call at the top, each level
// calling the level below, as a procedure calls FrameDefProc. The levels are
// kept out of line, so that each is a real call as a procedure is.
struct Handler {
    virtual ~Handler() = default;
    [[gnu::noinline]] virtual int Handle(uint32_t msgId) {
        if (msgId == FRAME_MSG_EX)
            return ++s_sink;
        return 0;
    }
};
struct Level1 : Handler {
    [[gnu::noinline]] int Handle(uint32_t msgId) override { return Handler::Handle(msgId); }
};
struct Level2 : Level1 {
    [[gnu::noinline]] int Handle(uint32_t msgId) override { return Level1::Handle(msgId); }
};
struct Level3 : Level2 {
    [[gnu::noinline]] int Handle(uint32_t msgId) override { return Level2::Handle(msgId); }
};

}  // namespace

BENCH(frame) {
    // The screen's metrics and the drawing passes below need a device.
    const BenchNullDevice device(BenchHashAllCommands);
    Frame* root = IFrameCreateRoot();

    // Creating and destroying 10,000 frames under one parent, one class each.
    constexpr uint32_t FRAMES = 10000;
    // Every frame made, each with its own id, and gone with its parent.
    bool madeAndGone = true;
    const uint32_t framesBefore = IFrameCount();
    const double createDestroy = BenchTime([&madeAndGone, framesBefore] {
        const uint32_t parent = FrameCreate(0, 0, 1, ListenerProc, nullptr, nullptr);
        uint32_t last = parent;
        for (uint32_t i = 0; i < FRAMES; ++i) {
            const uint32_t id = FrameCreate(parent, 0, i, ListenerProc, nullptr, nullptr);
            madeAndGone &= id && id != last;
            last = id;
        }
        FrameDestroy(parent);
        madeAndGone &= !FrameIsValid(parent) && !FrameIsValid(last) && IFrameCount() == framesBefore;
        IFrameRecycleIds();
    });
    BenchReport("create and destroy 10,000 frames", createDestroy * 1e3, "ms", madeAndGone);
    BenchReport("per frame", createDestroy / FRAMES * 1e9, "ns");

    // One broadcast to 2,000 registered frames.
    constexpr uint32_t LISTENERS = 2000;
    const uint32_t group = FrameCreate(0, 0, 2, ListenerProc, nullptr, nullptr);
    for (uint32_t i = 0; i < LISTENERS; ++i) {
        const uint32_t id = FrameCreate(group, 0, i, ListenerProc, nullptr, nullptr);
        FrameRegisterBroadcast(id, FRAME_MSG_EX + 1);
    }
    const double broadcast = BenchTime([] { FrameBroadcastMessage(FRAME_MSG_EX + 1, nullptr, nullptr); });
    // One broadcast reaches each registered frame once.
    const int before = s_sink;
    FrameBroadcastMessage(FRAME_MSG_EX + 1, nullptr, nullptr);
    BenchReport("one broadcast to 2,000 frames", broadcast * 1e6, "us", s_sink - before == (int)LISTENERS);
    FrameDestroy(group);

    // One message through four classes.
    const uint32_t stacked = FrameCreate(0, 0, 3, LevelProc<3>, nullptr, nullptr);
    constexpr int MESSAGES = 1000000;
    Level3 level3;
    Handler* handler = &level3;
    BenchKeep(handler);
    // Both reach the base, which counts and answers the count.
    bool sendAnswered = true, callAnswered = true;
    BenchCompare(
        "message through a four-deep stack", "four-deep virtual call chain",
        BenchPerItem("ns/message", MESSAGES, 1e9),
        [&] {
            for (int i = 0; i < MESSAGES; ++i)
                sendAnswered &= FrameSendMessage(stacked, FRAME_MSG_EX, nullptr, nullptr) == s_sink;
        },
        [&] {
            for (int i = 0; i < MESSAGES; ++i)
                callAnswered &= handler->Handle(FRAME_MSG_EX) == s_sink;
        },
        [&] { return sendAnswered && callAnswered; });
    FrameDestroy(stacked);

    // A layout pass over 2,000 frames: 40 windows of 49 children each,
    // every frame placed by its own rectangle.
    constexpr uint32_t WINDOWS = 40;
    constexpr uint32_t CHILDREN = 49;
    const uint32_t desk = FrameCreate(0, 0, 4, ListenerProc, nullptr, nullptr);
    FrameSetRect(desk, {0, 0}, {1024, 768});
    uint32_t leaf = 0;
    for (uint32_t w = 0; w < WINDOWS; ++w) {
        const uint32_t window = FrameCreate(desk, 0, w, ListenerProc, nullptr, nullptr);
        FrameSetRect(window, {(float)(w % 8) * 120, (float)(w / 8) * 150}, {110, 140});
        for (uint32_t c = 0; c < CHILDREN; ++c) {
            leaf = FrameCreate(window, 0, c, ListenerProc, nullptr, nullptr);
            FrameSetRect(leaf, {(float)(c % 7) * 15, (float)(c / 7) * 20}, {14, 18});
        }
    }
    FrameLayoutPass();
    // The last leaf (window 39, child 48) lies where its own and its
    // window's rectangles put it.
    const auto leafPlaced = [leaf] {
        const FramePoint at = FrameMapPoint(leaf, {0, 0}, 0);
        const FramePoint expected = {(float)(39 % 8) * 120 + (float)(48 % 7) * 15,
                                     (float)(39 / 8) * 150 + (float)(48 / 7) * 20};
        return at.x == expected.x && at.y == expected.y;
    };
    const double oneInvalid = BenchTime([leaf] {
        FrameInvalidateLayout(leaf);
        FrameLayoutPass();
    });
    BenchReport("layout pass, 2,000 frames, one invalidated", oneInvalid * 1e6, "us", leafPlaced());
    const double allInvalid = BenchTime([] {
        IFrameRelayoutAll();
        FrameLayoutPass();
    });
    BenchReport("layout pass, 2,000 frames, all invalidated", allInvalid * 1e6, "us", leafPlaced());
    BenchReport("per frame", allInvalid / (1 + WINDOWS * (1 + CHILDREN) + 1) * 1e9, "ns");
    FrameDestroy(desk);
    FrameLayoutPass();

    // Updating and drawing 2,000 frames, each showing a layer-0 quad of the
    // base class, on the graphics layer's null back end, each pass ending
    // its frame as the client does: nothing invalidated (a replay of the
    // stored commands), every frame invalidated (painted again), and only
    // walking the same tree.
    const uint32_t screen = FrameCreate(0, 0, 5, FrameRootProc, nullptr, nullptr);
    FrameSetRect(screen, {0, 0}, {1024, 768});
    for (uint32_t w = 0; w < WINDOWS; ++w) {
        const uint32_t window = FrameCreate(screen, 0, w, FrameRootProc, nullptr, nullptr);
        FrameSetRect(window, {(float)(w % 8) * 120, (float)(w / 8) * 150}, {110, 140});
        for (uint32_t c = 0; c < CHILDREN; ++c) {
            const uint32_t child = FrameCreate(window, 0, c, FrameRootProc, nullptr, nullptr);
            FrameSetRect(child, {(float)(c % 7) * 15, (float)(c / 7) * 20}, {14, 18});
        }
    }
    FrameLayoutPass();
    IFrameContentUpdate(0.016f);
    IFrameRenderDraw(0.016f);
    GrDeviceEndFrame(nullptr);
    const double replay = BenchTime([] {
        IFrameContentUpdate(0.016f);
        IFrameRenderDraw(0.016f);
        GrDeviceEndFrame(nullptr);
    });
    // A pass draws every frame's quad: the screen, the windows and their
    // children.
    constexpr uint32_t DRAWN = 1 + WINDOWS * (1 + CHILDREN);
    const auto drawsEveryFrame = [] {
        const uint32_t before = g_grCounters[COUNTER_SUBMODELS_DRAWN];
        IFrameContentUpdate(0.016f);
        IFrameRenderDraw(0.016f);
        GrDeviceEndFrame(nullptr);
        return g_grCounters[COUNTER_SUBMODELS_DRAWN] - before == DRAWN;
    };
    BenchReport("update and draw, 2,000 frames, nothing invalidated", replay * 1e6, "us", drawsEveryFrame());
    // Single passes by the cycle counter (cycles per frame drawn), and the
    // fastest pass in microseconds; then a hash of every byte the back end
    // received for one pass.
    {
        using Clock = std::chrono::steady_clock;
        constexpr int PASSES = 101;
        std::vector<double> cycles;
        double fastest = 1e9;
        for (int i = 0; i < PASSES; ++i) {
            const Clock::time_point start = Clock::now();
            const uint64_t t0 = BenchCycles();
            IFrameContentUpdate(0.016f);
            IFrameRenderDraw(0.016f);
            GrDeviceEndFrame(nullptr);
            const uint64_t t1 = BenchCycles();
            fastest = std::min(fastest, std::chrono::duration<double>(Clock::now() - start).count());
            cycles.push_back(double(t1 - t0) / DRAWN);
        }
        const BenchSpread spread = BenchSpreadOf(cycles);
        BenchReportRange("update and draw: cycles per frame drawn, one pass", spread.median, spread.low,
                         spread.high, "cycles", drawsEveryFrame());
        BenchReport("update and draw: the fastest pass", fastest * 1e6, "us");
        g_benchCommandHash = BENCH_HASH_START;
        g_benchHashCommands = true;
        IFrameContentUpdate(0.016f);
        IFrameRenderDraw(0.016f);
        GrDeviceEndFrame(nullptr);
        g_benchHashCommands = false;
        printf("%-24s update and draw: hash of the bytes of a pass   %016llx\n", "frame",
               (unsigned long long)g_benchCommandHash);
    }
    // Where the pass goes: the three steps timed alone, in the same order.
    {
        using Clock = std::chrono::steady_clock;
        double parts[3] = {};
        constexpr int PASSES = 200;
        for (int i = 0; i < PASSES; ++i) {
            const Clock::time_point t0 = Clock::now();
            IFrameContentUpdate(0.016f);
            const Clock::time_point t1 = Clock::now();
            IFrameRenderDraw(0.016f);
            const Clock::time_point t2 = Clock::now();
            GrDeviceEndFrame(nullptr);
            const Clock::time_point t3 = Clock::now();
            parts[0] += std::chrono::duration<double>(t1 - t0).count();
            parts[1] += std::chrono::duration<double>(t2 - t1).count();
            parts[2] += std::chrono::duration<double>(t3 - t2).count();
        }
        BenchReport("  of which the content update", parts[0] / PASSES * 1e6, "us (mean)");
        BenchReport("  of which the render-cache draw", parts[1] / PASSES * 1e6, "us (mean)");
        BenchReport("  of which the end of the graphics frame", parts[2] / PASSES * 1e6, "us (mean)");
    }
    const double repaint = BenchTime([screen] {
        FrameInvalidate(screen);
        Frame* s = FrameFromId(screen);
        for (FrameRelation* w = s->relation.m_childList.Head(); w; w = s->relation.m_childList.Next(w)) {
            FrameInvalidate(w->frame->msg.frameId);
            for (FrameRelation* c = w->m_childList.Head(); c; c = w->m_childList.Next(c))
                FrameInvalidate(c->frame->msg.frameId);
        }
        IFrameContentUpdate(0.016f);
        IFrameRenderDraw(0.016f);
        GrDeviceEndFrame(nullptr);
    });
    FrameInvalidate(screen);
    BenchReport("update and draw, 2,000 frames, all invalidated", repaint * 1e6, "us", drawsEveryFrame());
    uint32_t visited = 0;
    const double walk = BenchTime([screen, &visited] {
        uint32_t count = 0;
        visited = 0;
        Frame* s = FrameFromId(screen);
        for (FrameRelation* w = s->relation.m_childList.Head(); w; w = s->relation.m_childList.Next(w)) {
            count += w->frame->state & 1;
            ++visited;
            for (FrameRelation* c = w->m_childList.Head(); c; c = w->m_childList.Next(c)) {
                count += c->frame->state & 1;
                ++visited;
            }
        }
        BenchKeep(count);
    });
    BenchReport("walking the same tree", walk * 1e6, "us", visited == WINDOWS * (1 + CHILDREN));
    FrameDestroy(screen);
    IFrameContentUpdate(0.016f);
    IFrameFreeArtCache();

    IFrameDestroy(root);
    IFrameRecycleIds();
    IFrameResetIds();
}
