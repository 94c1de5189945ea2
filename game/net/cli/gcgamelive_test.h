// Shared by the live tests of the game-server clients: a real game
// connection to the test server (tools/peers/gcpeer.py, whose port CTest
// passes as VH_PEER_GC through tools/peers/withpeers.py), the test thread
// draining the event queue whenever the socket thread posted, and the
// server's answers read back from the event-35 records.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "game/net/cli/gc_test.h"
#include "game/net/cli/gcapi.h"
#include "game/net/cli/gcgamecmd.h"
#include "net/msg/msgconn.h"

namespace gctest {

// Posts from the socket thread wake the test thread, which alone drains the
// queue.
struct PostSignal {
    std::mutex mutex;
    std::condition_variable changed;
    unsigned posts = 0;
};

inline PostSignal* LiveSignal() {
    static PostSignal* const signal = new PostSignal;  // outlives late socket-thread calls
    return signal;
}

inline bool SignalledPost(EventContext* context, uint32_t tag, uint32_t code, const void* data,
                          uint32_t bytes) {
    const bool posted = EventPostMessage(context, tag, code, data, bytes);
    PostSignal* signal = LiveSignal();
    std::lock_guard<std::mutex> lock(signal->mutex);
    ++signal->posts;
    signal->changed.notify_all();
    return posted;
}

constexpr auto LIVE_HANDOFF = std::chrono::seconds(60);

// What the live fixtures share: the test thread drains the event queue and
// waits, bounded, for the socket thread's next post.
class LiveEventTest : public evtest::EventTest {
protected:
    // Handles the queued records, then sends what waits in the send queue.
    void Drain() {
        for (int pass = 0; pass < 3; ++pass)
            EventContextDrainQueue(m_context->Get(), false);
        MsgQueueFlush(GcApiGetSendQueue());
    }
    template <typename Done>
    bool WaitFor(Done done) {
        PostSignal* signal = LiveSignal();
        for (;;) {
            unsigned seen;
            {
                std::lock_guard<std::mutex> lock(signal->mutex);
                seen = signal->posts;
            }
            Drain();
            if (done())
                return true;
            std::unique_lock<std::mutex> lock(signal->mutex);
            if (!signal->changed.wait_for(lock, LIVE_HANDOFF, [&] { return signal->posts != seen; })) {
                ADD_FAILURE() << "no server event for " << LIVE_HANDOFF.count() << " s";
                return false;
            }
        }
    }

    unsigned m_port = 0;
    bool m_live = false;
    std::unique_ptr<evtest::BareContext> m_context;
};

// The fixture. A client's test names its CTest entry and sets up and tears
// down its own hooks in SetUpClient/TearDownClient; its suite re-registers
// its rows after GcGameUnregister.
class GameLiveTest : public LiveEventTest {
protected:
    static void SetUpTestSuite() { GcGameRegister(); }

    virtual const char* CtestName() const = 0;
    virtual void SetUpClient() {}
    virtual void TearDownClient() {}

    void SetUp() override {
        const char* text = std::getenv("VH_PEER_GC");
        if (!text)
            GTEST_SKIP() << "needs the test server: run through CTest (" << CtestName() << ")";
        m_port = (unsigned)std::strtoul(text, nullptr, 10);
        EventTest::SetUp();
        static const GcConnTestHooks hooks = {nullptr, nullptr, nullptr, nullptr, nullptr,
                                              nullptr, nullptr, SignalledPost};
        GcConnSetTestHooks(&hooks);
        static const GcGameTestHooks gameHooks = {[]() -> uint32_t { return 0; }};  // no frames
        GcGameSetTestHooks(&gameHooks);
        m_context = std::make_unique<evtest::BareContext>();
        m_context->SetClock(1000);
        EventRegisterHandler(EVENT_MESSAGE, RecordMessage, 5);
        GcSrvInit();
        GcConnInit(m_context->Get(), m_port);
        IGcApiReset();
        PostedList().clear();
        SetUpClient();
        m_live = true;
    }
    void TearDown() override {
        if (!m_live)
            return;
        GcSrvDisconnectAll();
        WaitFor([] { return GcSrvGetLinkCount() == 0; });
        GcConnShutdown();
        GcConnWaitIdle();
        Drain();
        IGcConnReset();
        GcConnSetTestHooks(nullptr);
        GcGameSetTestHooks(nullptr);
        TearDownClient();
        IGcApiReset();
        m_context.reset();
        EventTest::TearDown();
    }

    const Posted* Find(uint32_t code) {
        for (const Posted& p : PostedList())
            if (p.code == code)
                return &p;
        return nullptr;
    }

    // The server's texts 14 as (a, b, text).
    struct Answer {
        uint32_t a, b;
        std::string text;
    };
    std::vector<Answer> Answers() {
        std::vector<Answer> out;
        for (const Posted& p : PostedList()) {
            if (p.code != GC_CODE_SERVER_TEXT || p.data.size() != sizeof(GcServerText))
                continue;
            GcServerText t;
            memcpy(&t, p.data.data(), sizeof(t));
            std::string text;
            for (const wchar_t* c = t.text1; *c; ++c)
                text.push_back((char)*c);
            out.push_back({t.a, t.b, text});
        }
        return out;
    }
    // Whether the server answered id, or closed the connection.
    bool Answered(uint32_t id) {
        for (const Answer& a : Answers())
            if (a.a == id)
                return true;
        return Find(GC_CODE_GAME_CLOSED) != nullptr;
    }
    // Opens the game connection for a script (a hostile one may have closed
    // it again by the time the result is seen).
    void Play(uint32_t script, uint32_t b, uint32_t c, bool stays = true) {
        const ExeAddress address = Address(L"127.0.0.1:1");  // the port is replaced
        GcApiPlay(script, b, &address, c, 0, 0);
        ASSERT_TRUE(WaitFor([&] { return Find(GC_RESULT_PLAY) != nullptr; }));
        ASSERT_EQ(LoadU32(Find(GC_RESULT_PLAY)->data.data()), 0u);
        if (stays) {
            ASSERT_NE(GcGameGetConnection(), nullptr);
        }
    }

};

}  // namespace gctest
