// Start-up and shut-down, the order of one update, the screen metrics, the
// playback screenshots and the whole-UI switches.
#include <cmath>

#include "engine/frame/frame_test.h"
#include "testsupport/fakegr.h"

using namespace frametest;
using vhtest::FakeGrCalls;

namespace {

// ---------------------------------------------------------------------------
// Start-up: a fixture without a root frame, whose FrameInit makes it.

struct Registered {
    uint32_t id;
    EventHandler handler;
    int32_t priority;
};

std::vector<Registered> s_registered;
uint32_t s_displayWidth;
uint32_t s_displayHeight;
bool s_playback;
bool s_captureFolder;
std::vector<std::wstring> s_foldersAsked;

const FrameTestHooks HOOKS = {
    [](uint32_t id, EventHandler handler, int32_t priority) { s_registered.push_back({id, handler, priority}); },
    [](uint32_t* width, uint32_t* height) {
        *width = s_displayWidth;
        *height = s_displayHeight;
    },
    [] { return s_playback; },
    [](const wchar_t* name) {
        s_foldersAsked.push_back(name);
        return s_captureFolder;
    },
};

GrDevice* const DEVICE = reinterpret_cast<GrDevice*>(0x1000);

class FrameStart : public ::testing::Test {
protected:
    void SetUp() override {
        s_trace.clear();
        s_actions.clear();
        s_registered.clear();
        s_foldersAsked.clear();
        s_displayWidth = 1024;
        s_displayHeight = 768;
        s_playback = false;
        s_captureFolder = false;
        IFrameResetTime();
        IFrameResetScreen(1024, 768);
        vhtest::FakeGrReset();
        FrameSetTestHooks(&HOOKS);
    }

    void TearDown() override {
        s_actions.clear();
        FrameShutdown();
        IFrameRecycleIds();
        EXPECT_EQ(IFrameCount(), 0u);
        IFrameResetIds();
        IFrameFontReset();
        IFrameInitReset();
    }

    // Dispatches an event the way the context would to the handler
    // registered for it.
    void Dispatch(uint32_t id, const void* data, uint32_t bytes, uint32_t* result = nullptr) {
        uint32_t consumed = 0;
        EventHdr hdr = {0, id, bytes, &consumed, result};
        for (const Registered& r : s_registered) {
            if (r.id == id)
                r.handler(&hdr, data);
        }
    }

    void Tick(uint32_t ms) {
        uint32_t result[2] = {};
        Dispatch(EVENT_ELAPSED, &ms, 4);
        Dispatch(EVENT_UPDATE, &ms, 4, result);
    }

    uint32_t CountCalls(const std::string& prefix) {
        uint32_t n = 0;
        for (const std::string& call : FakeGrCalls())
            n += call.compare(0, prefix.size(), prefix) == 0;
        return n;
    }
};

// The root frame's making sets up the cursor slots: the default arrow, and a
// texture of each slot's own with its image.
std::vector<std::string> CursorSlotCalls() {
    std::vector<std::string> calls = {"GrTextureCreate(15, 32x32, 1, 0x44)"};
    for (uint32_t i = 0; i < FRAME_CURSORS; ++i) {
        calls.push_back("GrTextureCreateEmpty(15, 32x32, 1, 324)");  // one level, forced
        calls.push_back("GrTextureCopy(0, 0, 0)");
    }
    return calls;
}

std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST_F(FrameStart, InitRegistersItsHandlersInOrderAndMakesTheRoot) {
    FrameInit(DEVICE);
    std::vector<uint32_t> ids;
    for (const Registered& r : s_registered) {
        ids.push_back(r.id);
        EXPECT_EQ(r.priority, 0);
    }
    EXPECT_EQ(ids, (std::vector<uint32_t>{1, 2, 3, 5, 16, 15, 17, 18, 19, 20, 21, 22, 23, 25, 26, 29, 30, 31, 28, 32,
                                          33, 35, 37}));
    EXPECT_EQ(FakeGrCalls(), Join({"EvtGrSetDevice(0x1000)"}, CursorSlotCalls()));
    EXPECT_TRUE(s_foldersAsked.empty());  // not a playback
    EXPECT_TRUE(FrameIsValid(1));
    EXPECT_EQ(IFrameCount(), 1u);
    EXPECT_TRUE(IFrameIsScreenKnown());
    EXPECT_ASSERTS(FrameInit(DEVICE), "!s_initialized");

    // Shut-down destroys every frame and flushes the fonts; a second one
    // does nothing.
    FrameCreate(0, 0, 1, nullptr, nullptr, nullptr);
    FrameGetTextStyleHeight(0);
    const uint32_t live = vhtest::FakeGrLiveObjects();
    FrameShutdown();
    EXPECT_EQ(IFrameCount(), 0u);
    EXPECT_EQ(vhtest::FakeGrLiveObjects(), live - 1 - FRAME_CURSORS);  // the cached font and the cursor slots
    FrameShutdown();
    FrameInit(DEVICE);  // and it can start again
    EXPECT_EQ(IFrameCount(), 1u);
}

TEST_F(FrameStart, ShutdownKeepsTheFontTableAndTextStyles) {
    FrameInit(DEVICE);
    FrameDefineFont(0, 0, 0, 0, {8, 16}, 0, nullptr, nullptr);
    FrameDefineFont(0, 0, 1, 0, {10, 24}, 0, nullptr, nullptr);
    FrameDefineTextStyle(0, 0, 0, GrColor{0xffffffff}, L"plain");
    FrameDefineTextStyle(1, 1, 0, GrColor{0xff00ff00}, L"big");
    EXPECT_EQ(FrameGetTextStyleHeight(1), 24.0f);
    const uint32_t live = vhtest::FakeGrLiveObjects();
    FrameShutdown();
    // The cached font is closed with the cursor slots ...
    EXPECT_EQ(vhtest::FakeGrLiveObjects(), live - 1 - FRAME_CURSORS);
    FrameInit(DEVICE);
    // ... the definitions are not: they need no second definition (which
    // would be a fault) and make their fonts again on use.
    EXPECT_EQ(FrameFindTextStyle(L"BIG"), 1);
    EXPECT_EQ(FrameGetTextStyleHeight(1), 24.0f);
    EXPECT_EQ(FrameGetTextStyleHeight(0), 16.0f);
    EXPECT_ASSERTS(FrameDefineFont(0, 0, 1, 0, {10, 24}, 0, nullptr, nullptr), "data->fileCount == 0");
}

TEST_F(FrameStart, NothingIsDrawnUntilTheWindowHasASize) {
    s_displayWidth = 0;
    FrameInit(DEVICE);
    EXPECT_FALSE(IFrameIsScreenKnown());
    EXPECT_EQ(FrameGetScreenSize().width, 1024.0f);  // as a 1024 x 768 window
    const uint32_t f = FrameCreate(0, 0, 1, TraceProc<1>, nullptr, nullptr);
    FrameRegisterBroadcast(f, FRAME_MSG_UPDATE);
    FrameRegisterBroadcast(f, FRAME_MSG_PRE_RENDER);
    std::vector<float> renders;
    s_actions[{1, FRAME_MSG_PRE_RENDER}] = [&](const FrameMsgHdr*, void* param, void*) {
        renders.push_back(static_cast<const FrameMsgPreRender*>(param)->seconds);
        return 0;
    };
    vhtest::FakeGrReset();
    // Five seconds without a size: the updates are broadcast, nothing else.
    for (int i = 0; i < 10; ++i)
        Tick(500);
    EXPECT_EQ(std::count(s_trace.begin(), s_trace.end(), "C1:2:60"), 10);
    EXPECT_TRUE(renders.empty());
    EXPECT_TRUE(FakeGrCalls().empty());

    // A size: cleared once, and the first drawn update renders the piled-up
    // time, capped at one second.
    const uint32_t size[2] = {800, 600};
    Dispatch(EVENT_SIZE, size, 8);
    Tick(16);
    Tick(16);
    ASSERT_EQ(renders.size(), 2u);
    EXPECT_EQ(renders[0], 1.0f);
    EXPECT_LT(renders[1], 0.1f);
    EXPECT_EQ(CountCalls("GrDeviceClear(null, 0x2, 0x0)"), 1u);
    EXPECT_EQ(CountCalls("GrDeviceEndFrame(null)"), 2u);

    // A zero side again stops the drawing and drops what was pending.
    const uint32_t none[2] = {800, 0};
    Dispatch(EVENT_SIZE, none, 8);
    vhtest::FakeGrReset();
    Tick(100);
    EXPECT_TRUE(FakeGrCalls().empty());
    // The time piled up meanwhile is dropped when the size goes again
    // before anything was drawn.
    Dispatch(EVENT_SIZE, size, 8);
    Dispatch(EVENT_SIZE, none, 8);
    Dispatch(EVENT_SIZE, size, 8);
    Tick(16);
    ASSERT_EQ(renders.size(), 3u);
    EXPECT_EQ(renders[2], IFrameGetStep());
}

TEST_F(FrameStart, PlaybackScreenshotsGoThroughTheGraphicsCalls) {
    s_playback = true;
    s_captureFolder = true;
    FrameInit(DEVICE);
    EXPECT_EQ(s_foldersAsked, (std::vector<std::wstring>{L"Capture"}));
    EXPECT_EQ(FakeGrCalls(), Join({
                                      "GrDeviceSetModeMetric(0x1000, 1, 10, 640)",
                                      "GrDeviceSetModeMetric(0x1000, 1, 11, 480)",
                                      "GrDeviceSetMode(0x1000, 1)",
                                      "EvtGrSetDevice(0x1000)",
                                  },
                                  CursorSlotCalls()));
    vhtest::FakeGrReset();
    Tick(16);
    Tick(16);
    std::vector<std::string> capture;
    for (const std::string& call : FakeGrCalls()) {
        if (call.rfind("GrDeviceReadPixels", 0) == 0 || call.rfind("GrImage", 0) == 0 ||
            call.rfind("GrDeviceEndFrame", 0) == 0)
            capture.push_back(call);
    }
    EXPECT_EQ(capture, (std::vector<std::string>{
                           "GrDeviceReadPixels(null, 0, 640x480)",
                           "GrImageBlt(4, 0, 640x480, 1, 0)",
                           "GrImageSaveFile(Capture\\00000000.bmp, 4, 640x480, 1)",
                           "GrDeviceEndFrame(null)",
                           "GrDeviceReadPixels(null, 0, 640x480)",
                           "GrImageBlt(4, 0, 640x480, 1, 0)",
                           "GrImageSaveFile(Capture\\00000001.bmp, 4, 640x480, 1)",
                           "GrDeviceEndFrame(null)",
                       }));
    // The two buffers (and the cursor slots) are freed at shut-down.
    const uint32_t live = vhtest::FakeGrLiveObjects();
    FrameShutdown();
    EXPECT_EQ(vhtest::FakeGrLiveObjects(), live - 2 - FRAME_CURSORS);
}

TEST_F(FrameStart, PlaybackWithoutTheCaptureFolderTakesNoScreenshots) {
    s_playback = true;
    FrameInit(DEVICE);
    EXPECT_EQ(s_foldersAsked, (std::vector<std::wstring>{L"Capture"}));
    Tick(16);
    EXPECT_EQ(CountCalls("GrDeviceSetMode"), 0u);
    EXPECT_EQ(CountCalls("GrDeviceReadPixels"), 0u);
    EXPECT_EQ(CountCalls("GrImageSaveFile"), 0u);
}

TEST_F(FrameStart, InputMethodStateAndPostedMessages) {
    FrameInit(DEVICE);
    const uint32_t f = FrameCreate(0, 0, 1, TraceProc<1>, nullptr, nullptr);
    FrameRegisterBroadcast(f, FRAME_MSG_IME_LANGUAGE);
    FrameRegisterBroadcast(f, FRAME_MSG_EVENT_MESSAGE);
    std::vector<FrameMsgImeLanguage> changes;
    s_actions[{1, FRAME_MSG_IME_LANGUAGE}] = [&](const FrameMsgHdr*, void* param, void*) {
        changes.push_back(*static_cast<const FrameMsgImeLanguage*>(param));
        return 0;
    };
    vhtest::FakeGrReset();
    // Simplified Chinese through IMM32 sets the full-screen mode's metrics
    // once; the language change is broadcast once.
    const uint32_t chs[3] = {0, 1, 3};
    Dispatch(EVENT_IME_STATE, chs, 12);
    Dispatch(EVENT_IME_STATE, chs, 12);
    EXPECT_EQ(FakeGrCalls(), (std::vector<std::string>{"GrDeviceSetModeMetric(null, 0, 2, 1)",
                                                       "GrDeviceSetModeMetric(null, 0, 5, 0)"}));
    const uint32_t korean[3] = {1, 1, 1};
    Dispatch(EVENT_IME_STATE, korean, 12);
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].oldLanguage, 0u);
    EXPECT_EQ(changes[0].newLanguage, 3u);
    EXPECT_EQ(changes[1].oldLanguage, 3u);
    EXPECT_EQ(changes[1].newLanguage, 1u);

    // A posted message reaches the registered frames with its bytes.
    struct {
        EventMessageHead head;
        char bytes[5];
    } posted = {{77, 9, 5}, {'h', 'e', 'l', 'l', 'o'}};
    FrameMsgEventMessage seen = {};
    s_actions[{1, FRAME_MSG_EVENT_MESSAGE}] = [&](const FrameMsgHdr*, void* param, void*) {
        seen = *static_cast<const FrameMsgEventMessage*>(param);
        EXPECT_EQ(std::string(static_cast<const char*>(seen.data), seen.bytes), "hello");
        return 0;
    };
    Dispatch(EVENT_MESSAGE, &posted, 17);
    EXPECT_EQ(seen.code, 77u);
    EXPECT_EQ(seen.tag, 9u);
    EXPECT_EQ(seen.bytes, 5u);
}

// ---------------------------------------------------------------------------
// The update and the screen, on the frame tests' fixture.

class FrameUpdate : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        vhtest::FakeGrReset();
    }

    void Size(uint32_t width, uint32_t height) {
        const uint32_t size[2] = {width, height};
        uint32_t consumed = 0;
        EventHdr hdr = {0, EVENT_SIZE, 8, &consumed, nullptr};
        IFrameOnDisplaySize(&hdr, size);
    }

    // How far the graphics side is, for a trace of both sides.
    static std::string Progress() {
        uint32_t validated = 0, drawn = 0, ended = 0;
        for (const std::string& call : FakeGrCalls()) {
            validated += call.rfind("GrDeviceValidate", 0) == 0;
            drawn += call.rfind("GrDeviceDrawModels", 0) == 0;
            ended += call.rfind("GrDeviceEndFrame", 0) == 0;
        }
        return "  validated " + std::to_string(validated) + ", drawn " + std::to_string(drawn) + ", ended " +
               std::to_string(ended);
    }
};

TEST_F(FrameUpdate, OneUpdateFollowsItsFixedOrder) {
    s_bases[1] = FrameRootProc;
    const uint32_t f = FrameCreate(0, 0, 1, TraceProc<1>, nullptr, nullptr);
    FrameSetRect(f, {10, 10}, {100, 50});
    for (uint32_t code : {FRAME_MSG_UPDATE, FRAME_MSG_PRE_RENDER, FRAME_MSG_POST_RENDER})
        FrameRegisterBroadcast(f, code);
    FrameSetTimer(f, 1, 0.01f);
    s_quiet = {FRAME_MSG_TICK, FRAME_MSG_PLACED, FRAME_MSG_LAYER_RECT, FRAME_MSG_GET_INSETS};
    for (uint32_t code : {FRAME_MSG_UPDATE, FRAME_MSG_TIMER, FRAME_MSG_LAYOUT, FRAME_MSG_PRE_RENDER, FRAME_MSG_PAINT,
                          FRAME_MSG_POST_RENDER}) {
        s_actions[{1, code}] = [](const FrameMsgHdr* hdr, void* param, void* out) {
            s_trace.push_back(Progress());
            return FrameDefProc(hdr, param, out);
        };
    }
    TakeTrace();
    Tick(16);
    std::vector<std::string> trace = TakeTrace();
    const std::string id = std::to_string(f);
    EXPECT_EQ(trace, (std::vector<std::string>{
                         "C1:" + id + ":60", "  validated 0, drawn 0, ended 0",
                         "C1:" + id + ":55", "  validated 0, drawn 0, ended 0",
                         "C1:" + id + ":51", "  validated 0, drawn 0, ended 0",
                         "C1:" + id + ":67", "  validated 1, drawn 0, ended 0",
                         "C1:" + id + ":8", "  validated 1, drawn 0, ended 0",
                         "C1:" + id + ":68", "  validated 1, drawn 1, ended 0",
                     }))
        << ::testing::PrintToString(FakeGrCalls());
    EXPECT_EQ(FakeGrCalls().back(), "GrDeviceEndFrame(null)");

    // A tick of 0 ms: no step, and its update does nothing at all.
    vhtest::FakeGrReset();
    Tick(0);
    EXPECT_TRUE(TakeTrace().empty());
    EXPECT_TRUE(FakeGrCalls().empty());
}

TEST_F(FrameUpdate, ScreenMetricsFromThePixelSize) {
    struct Case {
        uint32_t w, h;
        float width, height, pixel;
    };
    const Case cases[] = {
        // Small windows count as at least 792 x 536 frame units.
        {640, 480, 792, 594, 1},
        {396, 536, 792, 1072, 1},
        // A portrait window is drawn like any other.
        {600, 800, 792, 1056, 1},
        // A diagonal below 1280 pixels makes text 10 % smaller.
        {1000, 600, 1000 / 0.9f, 600 / 0.9f, 1 / 0.9f},
        {800, 600, 800 / 0.9f, 600 / 0.9f, 1 / 0.9f},
        {1024, 768, 1024, 768, 1},
        {1920, 1080, 1920, 1080, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
        Size(c.w, c.h);
        EXPECT_TRUE(IFrameIsScreenKnown());
        EXPECT_NEAR(FrameGetScreenSize().width, c.width, 1e-3);
        EXPECT_NEAR(FrameGetScreenSize().height, c.height, 1e-3);
        EXPECT_NEAR(FrameGetPixelSize(), c.pixel, 1e-6);
        // The root takes the screen.
        Tick(16);
        const FrameRect& client = root->geometry.clientRect;
        EXPECT_NEAR(client.x1 - client.x0, c.width, 1e-3);
        EXPECT_NEAR(client.y1 - client.y0, c.height, 1e-3);
    }
    const uint32_t bads[2][2] = {{0, 600}, {800, 0}};
    for (const auto& bad : bads) {
        Size(bad[0], bad[1]);
        EXPECT_FALSE(IFrameIsScreenKnown());
    }
}

TEST_F(FrameUpdate, ScreenSizeBroadcastOnlyWhenThePixelSizeChanges) {
    const uint32_t f = FrameCreate(0, 0, 1, TraceProc<1>, nullptr, nullptr);
    FrameRegisterBroadcast(f, FRAME_MSG_SCREEN_SIZE);
    const std::string sized = "C1:" + std::to_string(f) + ":69";
    TakeTrace();
    Size(800, 600);
    Size(800, 600);
    EXPECT_EQ(TakeTrace(), (std::vector<std::string>{sized}));
    // A text scale step changes the frame units, not the pixel size.
    FrameSetTextScale(-2);
    EXPECT_TRUE(TakeTrace().empty());
    EXPECT_EQ(FrameGetTextScale(), -2);
    EXPECT_FALSE(FrameIsTextScaleAuto());
    EXPECT_NEAR(FrameGetTextScaleFactor(), 0.8f, 1e-6);
    EXPECT_NEAR(FrameGetPixelSize(), 1 / (0.8f * 0.9f), 1e-5);
    EXPECT_NEAR(FrameGetScreenSize().width, 800 / (0.8f * 0.9f), 1e-3);
    // Snapping follows the pixel size.
    const float p = FrameGetPixelSize();
    EXPECT_NEAR(FrameSnapValue(1.2f * p), 2 * p, 1e-5);
    EXPECT_NEAR(FrameSnapPoint({1.4f * p, 1.6f * p}).y, 2 * p, 1e-5);
    Size(1024, 768);
    EXPECT_EQ(TakeTrace(), (std::vector<std::string>{sized}));
    FrameSetTextScale(0);
}

TEST_F(FrameUpdate, TextScaleFollowsTheFontsOfTheStep) {
    // Step 1 of font set 0 has a font 0 of 20 against 16 at step 0.
    FrameDefineFont(0, 1, 0, 0, {10, 20}, 0, nullptr, nullptr);
    FrameDefineFont(3, 0, 0, 0, {12, 24}, 0, nullptr, nullptr);
    const uint32_t f = FrameCreate(0, 0, 1, TraceProc<1>, nullptr, nullptr);
    FrameRegisterBroadcast(f, FRAME_MSG_LANGUAGE);
    std::vector<FrameMsgLanguage> languages;
    s_actions[{1, FRAME_MSG_LANGUAGE}] = [&](const FrameMsgHdr*, void* param, void*) {
        languages.push_back(*static_cast<const FrameMsgLanguage*>(param));
        return 0;
    };
    FrameSetTextScale(1);
    EXPECT_FLOAT_EQ(FrameGetTextScaleFactor(), 1.25f);
    FrameSetTextScale(5);  // beyond the steps defined: the last
    EXPECT_FLOAT_EQ(FrameGetTextScaleFactor(), 1.25f);
    EXPECT_FLOAT_EQ(FrameGetPixelSize(), 0.8f);
    FrameSetTextScale(0);
    EXPECT_FLOAT_EQ(FrameGetTextScaleFactor(), 1.0f);

    // A language with a font set of its own; use bit 0 keeps the font set.
    FrameSetLanguage(3, 0);
    EXPECT_FLOAT_EQ(FrameGetTextScaleFactor(), 1.5f);
    FrameSetLanguage(5, 1 | 2);
    EXPECT_FLOAT_EQ(FrameGetTextScaleFactor(), 1.5f);
    FrameSetLanguage(5, 0);  // no font set of its own: set 0
    EXPECT_FLOAT_EQ(FrameGetTextScaleFactor(), 1.0f);
    ASSERT_EQ(languages.size(), 3u);
    EXPECT_EQ(languages[0].language, 3u);
    EXPECT_EQ(languages[0].use, 0u);
    EXPECT_EQ(languages[1].language, 5u);
    EXPECT_EQ(languages[1].use, 1u);
    EXPECT_ASSERTS(FrameSetTextScale(-10), "s_curScale > -10");
}

TEST_F(FrameUpdate, FramesHiddenWithTheUi) {
    const uint32_t withUi = FrameCreate(0, 0, 1, nullptr, nullptr, nullptr);
    const uint32_t child = FrameCreate(withUi, 0, 1, nullptr, nullptr, nullptr);
    IFrameSetState(FrameFromId(child), 0, FRAME_STATE_HIDE_WITH_UI, 0);
    const uint32_t plain = FrameCreate(0, 0, 2, nullptr, nullptr, nullptr);
    IFrameSetState(FrameFromId(plain), 0, FRAME_STATE_HIDE_WITH_UI, 0);
    auto drawn = [](uint32_t id) {
        const TArray<Frame*>& list = IFrameRenderGetDrawList();
        for (uint32_t i = 0; i < list.Count(); ++i) {
            if (list[i] == FrameFromId(id))
                return true;
        }
        return false;
    };
    EXPECT_TRUE(FrameIsUiShown());
    EXPECT_TRUE(drawn(withUi));
    EXPECT_FALSE(FrameShowUi(false));
    EXPECT_FALSE(FrameIsUiShown());
    EXPECT_FALSE(drawn(withUi));
    EXPECT_TRUE(drawn(child));  // its children that are not hidden with it stay
    EXPECT_TRUE(drawn(plain));
    EXPECT_FALSE(FrameShowUi(false));
    EXPECT_FALSE(FrameShowUi(true));  // the counter is back at -1
    EXPECT_TRUE(FrameShowUi(true));
    EXPECT_TRUE(drawn(withUi));
    EXPECT_TRUE(FrameShowUi(true));  // 1: one lowering leaves it shown
    EXPECT_TRUE(FrameShowUi(false));
    EXPECT_EQ(IFrameGetUiShowCount(), 0);
}

}  // namespace
