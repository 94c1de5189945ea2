// The cinematic client: chunks, begin and end, votes, reset and the messages
// a server may send out of order.
#include <algorithm>
#include <vector>

#include "base/rtl/prop.h"
#include "game/cinematic/cineclient.h"
#include "base/rtl/log.h"
#include "game/cinematic/cinetesthost.h"
#include "testsupport/logcapture.h"
#include "testsupport/vh_test.h"

namespace {

#include "game/cinematic/cine_scripts.inc"

// Drives the client's message handlers by hand against a recording host and checks the host calls,
// broadcasts and log lines that result. Send plays the server's part with script chunks and the
// empty chunk that completes them, and Frame plays the camera controller for one step. A typical
// test loads a script or starts an empty one, begins it and then sends the message it is about.
// The script and the host pointer live outside the fixture, so TearDown has to clear both before
// the next test.
struct ClientTest : ::testing::Test {
    CineTestHost host;
    void SetUp() override { CineCliSetHost(&host); }
    void TearDown() override {
        // The context goes while the host is still set and alive, because a script's destructor
        // calls the host to stop sounds and show the characters again.
        CineCliDestroyContext(PropGet(PROP_SLOT_CINEMATIC));
        PropSet(PROP_SLOT_CINEMATIC, nullptr);
        CineCliSetHost(nullptr);
    }
    template <size_t N>
    void Send(const uint8_t (&bytes)[N]) {
        // An array of 1500 bytes goes out as 1024 and 476; the empty chunk after the loop is what
        // turns the collected bytes into a script.
        for (size_t at = 0; at < N; at += 1024)
            CineCliOnScriptData((uint32_t)std::min<size_t>(1024, N - at), bytes + at);
        CineCliOnScriptData(0, nullptr);
    }
    uint32_t Frame(float dt) {
        CineVec3 eye, look;
        float fov;
        // 99 has bits 0 and 1 set, so a camera call that left the flags unwritten would read as
        // ended and fail the tests that expect a running scene.
        uint32_t flags = 99;
        CineCliGetCamera(dt, &eye, &look, &fov, &flags);
        EXPECT_NE(fov, 0);
        return flags;
    }
};

TEST_F(ClientTest, ChunksBuildOneScript) {
    vhtest::LogCapture log;
    CineCliOnScriptData(1024, kCine_long);
    CineCliOnScriptData(1024, kCine_long + 1024);
    CineCliOnScriptData(10, kCine_long + 2048);
    EXPECT_FALSE(CineCliIsPlaying());
    CineCliOnScriptData(0, nullptr);
    ASSERT_TRUE(CineCliIsPlaying());
    EXPECT_FALSE(CineCliGetScript()->ParseFailed());
    EXPECT_EQ(CineCliGetScript()->Actions().size(), 201u);   // all 2058 bytes
    EXPECT_EQ(log.Count(LOG_DIAGNOSTIC, L"Invalid"), 0u);
}

TEST_F(ClientTest, VotesAreShownOnlyOnceTheScriptBegan) {
    Send(kCine_wait);
    CineCliOnNotify(1, 3);
    EXPECT_EQ(host.Count("Broadcast 0x10000074"), 0u);
    CineCliOnBegin();
    EXPECT_EQ(host.Count("Broadcast 0x10000075 1"), 1u);
    CineCliOnNotify(2, 3);
    EXPECT_EQ(host.Count("Broadcast 0x10000074 2 3"), 1u);
}

TEST_F(ClientTest, StartBuildsAnEmptyScriptAndEndsARunningOne) {
    vhtest::LogCapture log;
    CineCliOnStart(0);
    // Start parses a script of no bytes, which counts as invalid and is logged, yet the empty
    // script still exists and plays.
    EXPECT_EQ(log.Count(LOG_DIAGNOSTIC, L"Invalid cinematic script received"), 1u);
    EXPECT_TRUE(CineCliIsPlaying());
    host.broadcasts.clear();
    CineCliOnStart(1);
    EXPECT_EQ(log.Count(LOG_SEVERE, L"Cinematic already running (map #42)"), 1u);
    EXPECT_EQ(host.broadcasts, (std::vector<uint32_t>{CINE_UI_END, CINE_UI_BEGIN, CINE_UI_NO_SKIP}));
}

TEST_F(ClientTest, EndWaitsForTheLastTimedEvent) {
    Send(kCine_scene);
    CineCliOnBegin();
    CineCliOnGroup(0);
    CineCliOnEnd();   // the fade 3 s ahead keeps it
    double t = 0;
    uint32_t flags = 0;
    // The limit of 10 seconds ends the loop if the script never reports its end; the tolerance
    // further down leaves room for one frame of rounding.
    while (!(flags & 1) && t < 10) {
        flags = Frame(0.1f);
        t += 0.1;
    }
    EXPECT_NEAR(t, 3.0, 0.15);
    EXPECT_FALSE(CineCliIsPlaying());
    EXPECT_EQ(host.Count("Broadcast 0x10000079"), 1u);
    EXPECT_EQ(host.Count("MapSetRunning"), 1u);
    EXPECT_EQ(host.Count("AvCinematicEnd"), 1u);
    EXPECT_EQ(host.calls.back(), "DownloadPause 0");
}

TEST_F(ClientTest, MessagesWithoutAScriptAreDropped) {
    vhtest::LogCapture log;
    CineCliOnGroup(0);
    CineCliOnCharacter(1, 2, L"x");
    CineCliOnBegin();
    CineCliOnEnd();
    CineCliOnAbort();
    CineCliOnNotify(1, 1);
    CineCliRequestSkip();
    EXPECT_TRUE(host.calls.empty());
    // Four of the seven calls above log a drop; the others return without a line, and none of them
    // reaches the host.
    EXPECT_EQ(log.Count(LOG_DIAGNOSTIC, L"Cinematic message"), 4u);
}

TEST_F(ClientTest, ASecondBeginIsDropped) {
    for (bool viaStart : {false, true}) {
        host.calls.clear();
        if (viaStart) {
            CineCliOnStart(0);
        } else {
            Send(kCine_wait);
            CineCliOnBegin();
        }
        // Both ways have begun the script by now, since message 256 begins it by itself. This
        // further begin must add nothing, so the counts below stay at 1.
        CineCliOnBegin();
        EXPECT_EQ(host.Count("Broadcast 0x10000075"), 1u);
        EXPECT_EQ(host.Count("AvCinematicBegin"), 1u);
        EXPECT_EQ(host.Count("MapSetPaused"), 1u);
        CineCliReset();
    }
}

TEST_F(ClientTest, ResetEndsCinematicModeAndTheCameraLetsGo) {
    Send(kCine_scene);
    CineCliOnBegin();
    Frame(0.1f);
    host.broadcasts.clear();
    CineCliReset();
    EXPECT_FALSE(CineCliIsPlaying());
    EXPECT_EQ(host.broadcasts, std::vector<uint32_t>{CINE_UI_END});
    EXPECT_EQ(host.Count("AvCinematicEnd"), 1u);
    // The camera controller asks once more before the game view heard.
    EXPECT_EQ(Frame(0.1f) & 1, 1u);
}

TEST_F(ClientTest, ResetOfALoadedScriptDoesNotBroadcastTheEnd) {
    Send(kCine_wait);
    CineCliReset();
    EXPECT_EQ(host.Count("Broadcast"), 0u);
    EXPECT_FALSE(CineCliIsPlaying());
}

TEST_F(ClientTest, SkipIsSentWhileAScriptExists) {
    CineCliOnStart(0);
    CineCliRequestSkip();
    EXPECT_EQ(host.Count("SendSkip"), 1u);
}

TEST_F(ClientTest, ScriptDataAndCharactersAreBounded) {
    vhtest::LogCapture log;
    std::vector<uint8_t> chunk(1024, 1);   // waits in group 1: 10 bytes each... or garbage
    // 256 chunks fill the limit of 262144 bytes exactly and five more go over it; the refusal is
    // logged once, not once per chunk.
    for (size_t i = 0; i < CINE_MAX_SCRIPT_BYTES / 1024 + 5; ++i)
        CineCliOnScriptData(1024, chunk.data());
    EXPECT_EQ(log.Count(LOG_DIAGNOSTIC, L"Cinematic script longer than"), 1u);
    CineCliOnScriptData(0, nullptr);
    ASSERT_TRUE(CineCliIsPlaying());
    for (uint32_t i = 0; i < CINE_MAX_CHARACTER_TOKENS + 10; ++i)
        CineCliOnCharacter(i, i, L"name");
    EXPECT_EQ(log.Count(LOG_DIAGNOSTIC, L"Cinematic character token"), 10u);
}

TEST_F(ClientTest, AgentEvents) {
    CineCliAgentCreated(5);
    EXPECT_EQ(CineCliGetAgent(), 5u);
    CineCliAgentEvent(0, 9);
    EXPECT_EQ(CineCliGetAgent(), 9u);
    // Event 0 set the agent and event 1 clears it; event 2 must leave it alone.
    CineCliAgentEvent(2, 1);
    EXPECT_EQ(CineCliGetAgent(), 9u);
    CineCliAgentEvent(1, 9);
    EXPECT_EQ(CineCliGetAgent(), 0u);
}

}  // namespace
