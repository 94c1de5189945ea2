// The cinematic client on a real game connection against the test server
// (tools/peers/gcpeer.py with tools/peers/cinepeer.py, scripts 43 and 44):
// the product's binding (the map, the agent views, the downloads, the UI
// broadcasts), the game program's reset when the connection closes, and the
// game view played here: a frame that hears the cinematic broadcasts and
// answers the camera question. CTest's game_cinematic_live runs it through
// tools/peers/withpeers.py, which passes the server's port as VH_PEER_GC.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "engine/frame/frame.h"
#include "engine/frame/frame_int.h"
#include "engine/map/map.h"
#include "engine/map/mapstandin.h"
#include "game/agentview/av.h"
#include "game/agentview/avstandin.h"
#include "game/cinematic/cinebind.h"
#include "game/cinematic/cineclient.h"
#include "game/download/dnapi.h"
#include "game/main/maincli_int.h"
#include "game/net/cli/gcgamelive_test.h"
#include "testsupport/fakedownload.h"
#include "testsupport/logcapture.h"

namespace {

constexpr uint32_t SCRIPT_SESSION = 43;
constexpr uint32_t SCRIPT_HOSTILE = 44;
constexpr uint32_t STEP_ID = 0xFFFE;
constexpr uint32_t END_ID = 0xFFFF;
constexpr uint32_t SKIP_ID = 97;
constexpr uint32_t LAST_PART = 0x80000000;
constexpr float FRAME_SECONDS = 0.1f;

// What the game view heard: the code and, for the begin, the votes and the
// texts, what came with it.
struct Heard {
    uint32_t code;
    uint32_t a, b;
    std::wstring text;
};
std::vector<Heard> s_heard;
const CineViewCamera kViewCamera = {{100, 200, 300}, {110, 200, 300}, 0.9f};

const uint32_t kCodes[] = {CINE_UI_GET_CAMERA, CINE_UI_SHAKE,      CINE_UI_SHAKE_SMOOTH,
                           CINE_UI_SKIP_VOTES, CINE_UI_BEGIN,      CINE_UI_TEXT,
                           CINE_UI_TEXT_PAIR,  CINE_UI_END,        CINE_UI_NO_SKIP,
                           CINE_UI_FADE_CLEAR, CINE_UI_FADE};

int GameViewProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case CINE_UI_GET_CAMERA:
        *static_cast<CineViewCamera*>(out) = kViewCamera;
        return 1;
    case CINE_UI_BEGIN:
        s_heard.push_back({hdr->msgId, (uint32_t)(uintptr_t)param, 0, {}});
        return 1;
    case CINE_UI_SKIP_VOTES: {
        const auto* votes = static_cast<const uint32_t*>(param);
        s_heard.push_back({hdr->msgId, votes[0], votes[1], {}});
        return 1;
    }
    case CINE_UI_TEXT: {
        const auto* text = static_cast<const CineTextPayload*>(param);
        s_heard.push_back({hdr->msgId, text->ms, 0, text->text ? text->text : L""});
        return 1;
    }
    default:
        if (hdr->msgId >= FRAME_MSG_EX) {
            s_heard.push_back({hdr->msgId, 0, 0, {}});
            return 1;
        }
        return FrameDefProc(hdr, param, out);
    }
}

class CineLiveTest : public gctest::GameLiveTest {
protected:
    static void TearDownTestSuite() {
        GcGameUnregister();
        CineCliRegister();
    }

    const char* CtestName() const override { return "game_cinematic_live"; }
    void SetUpClient() override {
        s_heard.clear();
        CineCliUseProductHost();
        // The game program's handler of the game server's events.
        EventRegisterHandler(EVENT_MESSAGE, IMainCliOnGameMessage, 0);
        IFrameResetScreen(1024, 768);
        m_root = IFrameCreateRoot();
        m_view = FrameCreate(0, 0, 1, GameViewProc, nullptr, nullptr);
        for (uint32_t code : kCodes)
            FrameRegisterBroadcast(m_view, code);
        ASSERT_TRUE(MapCreate(L"(null)", nullptr, 0));
        MapStandInReset();
        AvCharRecordCalls(true);
        m_downloads.Install();
    }
    void TearDownClient() override {
        CineCliReset();
        CineCliDestroyContext(PropGet(PROP_SLOT_CINEMATIC));
        PropSet(PROP_SLOT_CINEMATIC, nullptr);
        m_downloads.Uninstall();
        MapDestroy();
        if (m_root)
            IFrameDestroy(m_root);
        IFrameRunTimers(0);
        IFrameRecycleIds();
        IFrameResetIds();
    }

    // The server's text 14 {a, b} came.
    bool Said(uint32_t a, uint32_t b) {
        for (const Answer& answer : Answers())
            if (answer.a == a && answer.b == b)
                return true;
        return false;
    }
    bool Closed() { return Find(GC_CODE_GAME_CLOSED) != nullptr; }

    // One frame of the cinematic camera controller.
    uint32_t CameraFrame() {
        uint32_t flags = 0;
        CineCliGetCamera(FRAME_SECONDS, &m_eye, &m_lookAt, &m_fov, &flags);
        return flags;
    }
    // Whether a cancelable download would be submitted now (it is not while
    // the downloads are paused).
    bool DownloadsRun() {
        const uint32_t file = 0x1234;
        const int32_t request = DownloadSubmit(1, &file, DOWNLOAD_FLAG_CANCELABLE);
        if (request >= 0)
            DownloadCancelAll();
        return request >= 0;
    }
    std::vector<uint32_t> HeardCodes(std::vector<uint32_t> among) {
        std::vector<uint32_t> codes;
        for (const Heard& h : s_heard)
            for (uint32_t code : among)
                if (h.code == code)
                    codes.push_back(code);
        return codes;
    }
    size_t Logged(const vhtest::LogCapture& log, const std::wstring& part) {
        size_t n = 0;
        for (const auto& line : log.Lines())
            n += line.second.find(part) != std::wstring::npos;
        return n;
    }

    Frame* m_root = nullptr;
    uint32_t m_view = 0;
    vhtest::FakeDownloadClient m_downloads;
    CineVec3 m_eye{}, m_lookAt{};
    float m_fov = 0;
};

// The whole scene from the wire: an empty script of 256 replaced by one sent
// in chunks, its actors, the begin, the votes, group 0, the player's skip
// vote (read by the server), group 1 (its time starts at 0 again), the end;
// the world is given back.
TEST_F(CineLiveTest, SessionPlaysAndGivesTheCameraBack) {
    vhtest::LogCapture log;
    EXPECT_TRUE(DownloadsRun());
    Play(SCRIPT_SESSION, 0, 0);
    ASSERT_TRUE(WaitFor([&] { return Said(STEP_ID, 0 | LAST_PART) || Closed(); }));
    ASSERT_FALSE(Closed());
    ASSERT_TRUE(CineCliIsPlaying());
    EXPECT_EQ(Logged(log, L"Cinematic already running"), 1u);
    EXPECT_GE(CineCliGetScript()->Actions().size(), 250u);   // more than one chunk
    EXPECT_FALSE(CineCliGetScript()->ParseFailed());
    EXPECT_EQ(MapStandInCalls(), (std::vector<std::string>{"TerrainSetBudget(1)", "TerrainSetBudget(0)",
                                                           "TerrainSetEnabled(1)", "TerrainSetBudget(1)"}));
    EXPECT_EQ(AvCharRecordedCalls(),
              (std::vector<std::string>{"AvCinematicBegin", "AvCinematicEnd", "AvCinematicBegin"}));
    EXPECT_FALSE(DownloadsRun());

    // A second of frames: the text at once, the actor's line at 0.5 s.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(CameraFrame() & 1, 0u);
    CineCliRequestSkip();
    ASSERT_TRUE(WaitFor([&] { return Said(STEP_ID, 1 | LAST_PART) || Closed(); }));
    EXPECT_TRUE(Said(SKIP_ID, LAST_PART));   // the server read message 97
    ASSERT_FALSE(Closed());
    ASSERT_TRUE(CineCliGetScript()->EndRequested());
    EXPECT_EQ(CineCliGetScript()->Time(), 0.0);

    // The end waits for group 0's Wait at 2 s, on the clock group 1 started
    // again.
    int frames = 0;
    uint32_t flags = 0;
    while (!(flags & 1) && frames < 100) {
        flags = CameraFrame();
        ++frames;
    }
    EXPECT_EQ(frames, 20);
    EXPECT_FALSE(CineCliIsPlaying());
    EXPECT_EQ(HeardCodes({CINE_UI_BEGIN, CINE_UI_SKIP_VOTES, CINE_UI_TEXT, CINE_UI_END}),
              (std::vector<uint32_t>{CINE_UI_BEGIN, CINE_UI_END, CINE_UI_BEGIN, CINE_UI_SKIP_VOTES,
                                     CINE_UI_TEXT, CINE_UI_TEXT, CINE_UI_TEXT, CINE_UI_END}));
    std::vector<Heard> begins, texts;
    for (const Heard& h : s_heard) {
        if (h.code == CINE_UI_BEGIN)
            begins.push_back(h);
        if (h.code == CINE_UI_TEXT)
            texts.push_back(h);
        if (h.code == CINE_UI_SKIP_VOTES) {
            EXPECT_EQ(h.a, 1u);
            EXPECT_EQ(h.b, 3u);
        }
    }
    ASSERT_EQ(begins.size(), 2u);
    EXPECT_EQ(begins[0].a, 0u);
    EXPECT_EQ(begins[1].a, 1u);
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_NE(texts[0].text.find(L"Welcome"), std::wstring::npos);
    EXPECT_EQ(texts[0].a, 2000u);
    EXPECT_NE(texts[1].text.find(L"Aldo"), std::wstring::npos);
    EXPECT_NE(texts[1].text.find(L"Follow me"), std::wstring::npos);
    EXPECT_NE(texts[2].text.find(L"Later"), std::wstring::npos);
    EXPECT_EQ(texts[2].a, 1000u);

    // Cinematic display ends, then the destroyed script shows the actors
    // again.
    EXPECT_EQ(AvCharRecordedCalls(),
              (std::vector<std::string>{"AvCinematicBegin", "AvCinematicEnd", "AvCinematicBegin",
                                        "AvCinematicEnd", "AvCharFadeTo 11 1 0", "AvCharFadeTo 12 1 0"}));
    EXPECT_EQ(MapStandInCalls().back(), "TerrainSetEnabled(1)");
    EXPECT_TRUE(DownloadsRun());
    // The camera controller that still asks gets the last view and the end.
    const CineVec3 eye = m_eye;
    EXPECT_EQ(CameraFrame(), 1u);
    EXPECT_EQ(m_eye.x, eye.x);
    EXPECT_EQ(m_eye.y, eye.y);
    EXPECT_EQ(m_eye.z, eye.z);
}

// The server goes in the middle of a scene: the game program's reset on the
// closed connection ends cinematic mode and gives the world back, and the
// camera controller's next question is answered without a script.
TEST_F(CineLiveTest, ConnectionClosedMidSceneGivesTheCameraBack) {
    Play(SCRIPT_SESSION, 1, 0);
    ASSERT_TRUE(WaitFor([&] { return Said(STEP_ID, 0 | LAST_PART) || Closed(); }));
    ASSERT_TRUE(CineCliIsPlaying());
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(CameraFrame() & 1, 0u);
    const CineVec3 eye = m_eye;
    s_heard.clear();
    AvCharRecordCalls(true);
    CineCliRequestSkip();   // the server closes on reading it
    ASSERT_TRUE(WaitFor([&] { return Closed(); }));
    EXPECT_FALSE(CineCliIsPlaying());
    EXPECT_EQ(HeardCodes({CINE_UI_END}), std::vector<uint32_t>{CINE_UI_END});
    EXPECT_EQ(AvCharRecordedCalls(),
              (std::vector<std::string>{"AvCinematicEnd", "AvCharFadeTo 11 1 0", "AvCharFadeTo 12 1 0"}));
    EXPECT_EQ(MapStandInCalls().back(), "TerrainSetEnabled(1)");
    EXPECT_TRUE(DownloadsRun());
    EXPECT_EQ(CameraFrame(), 1u);
    EXPECT_EQ(m_eye.x, eye.x);
    EXPECT_EQ(m_eye.y, eye.y);
    EXPECT_EQ(m_eye.z, eye.z);
    // Skipping without a scene sends nothing (there is no connection either).
    CineCliRequestSkip();
}

// Cinematic messages out of order and with bad values, scripts damaged and
// longer than the client keeps: each dropped or refused with a log line, the
// connection stays, the frames go on, and a valid scene after it all plays
// to its end.
// VH_CINE_HOSTILE_ROUNDS sets the number of rounds (connections) and
// VH_CINE_HOSTILE_SEED the first seed (tools/peers/cinehostile.sh runs many).
TEST_F(CineLiveTest, HostileMessagesAreLoggedAndTheClientPlaysOn) {
    const char* roundsText = std::getenv("VH_CINE_HOSTILE_ROUNDS");
    const uint32_t rounds = roundsText ? (uint32_t)std::strtoul(roundsText, nullptr, 10) : 4;
    const char* seedText = std::getenv("VH_CINE_HOSTILE_SEED");
    const uint32_t first = seedText ? (uint32_t)std::strtoul(seedText, nullptr, 10) : 1;
    // What the server can make the client keep stays under the ceilings.
    bool within = true;
    const auto frame = [&] {
        CameraFrame();
        within = within && CineCliGetDataBytes() <= CINE_MAX_SCRIPT_BYTES &&
                 (!CineCliGetScript() || CineCliGetScript()->EventCount() <= CINE_MAX_EVENTS);
    };
    for (uint32_t seed = first; seed < first + rounds; ++seed) {
        SCOPED_TRACE(seed);
        vhtest::LogCapture log;
        gctest::PostedList().clear();
        s_heard.clear();
        Play(SCRIPT_HOSTILE, seed, 400);
        ASSERT_TRUE(WaitFor([&] {
            frame();
            return Said(END_ID, LAST_PART) || Closed();
        }));
        ASSERT_FALSE(Closed());
        EXPECT_GT(Logged(log, L"without a script: dropped"), 0u);
        EXPECT_GT(Logged(log, L"Invalid cinematic script received"), 0u);
        EXPECT_EQ(Logged(log, L"Cinematic script longer than 262144 bytes"), 1u);
        // The last scene plays to its end: begun by 258, its text shown, the
        // end.
        int frames = 0;
        while (CineCliIsPlaying() && frames < 200) {
            frame();
            ++frames;
        }
        EXPECT_LT(frames, 200);
        EXPECT_TRUE(within);
        size_t begin = s_heard.size();
        for (size_t i = 0; i < s_heard.size(); ++i)
            if (s_heard[i].code == CINE_UI_BEGIN)
                begin = i;
        ASSERT_LT(begin, s_heard.size());
        EXPECT_EQ(s_heard[begin].a, 1u);
        std::vector<std::wstring> texts;
        for (size_t i = begin; i < s_heard.size(); ++i)
            if (s_heard[i].code == CINE_UI_TEXT)
                texts.push_back(s_heard[i].text);
        ASSERT_EQ(texts.size(), 2u);
        EXPECT_NE(texts[0].find(L"Welcome"), std::wstring::npos);
        EXPECT_EQ(s_heard.back().code, CINE_UI_END);
        EXPECT_TRUE(DownloadsRun());
        GcSrvDisconnectAll();
        ASSERT_TRUE(WaitFor([] { return GcSrvGetLinkCount() == 0; }));
    }
}

}  // namespace
