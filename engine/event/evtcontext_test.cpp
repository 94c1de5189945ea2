#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/event/event_test.h"
#include "testsupport/logcapture.h"
#include "testsupport/fakeexefile.h"

namespace {

#include "engine/event/evtcontext_test_vectors.inc"

using evtest::EventTest;
using evtest::FakeClock;
using evtest::FakeInput;

struct Logged {
    uint32_t id;
    uint32_t flags;
    std::vector<uint8_t> payload;
    bool operator==(const Logged& other) const {
        return id == other.id && payload == other.payload;  // flags compared apart
    }
};

std::vector<Logged> s_log;
std::vector<EventMismatch> s_mismatches;
std::vector<uint64_t> s_runs;  // performance counter at each update
EventContext* s_context;
void (*s_onUpdate)() = nullptr;

void LogEvent(const EventHdr* hdr, const void* data) {
    const uint8_t* p = (const uint8_t*)data;
    s_log.push_back({hdr->id, hdr->flags, std::vector<uint8_t>(p, p + hdr->bytes)});
}

void Update(const EventHdr* hdr, const void*) {
    hdr->result[0] = (uint32_t)s_log.size();
    hdr->result[1] = 0xC0FFEE;
    s_runs.push_back(FakeClock::counter.load());
    if (s_onUpdate)
        s_onUpdate();
}

void Mismatch(const EventHdr*, const void* data) {
    EventMismatch mismatch;
    std::memcpy(&mismatch, data, sizeof(mismatch));
    s_mismatches.push_back(mismatch);
}

// The first-event procedure of the session: logs the clock and registers the
// session's handlers.
void TimeHandler(const EventHdr* hdr, const void* data) {
    s_context = EventContextGet();
    LogEvent(hdr, data);
    for (uint32_t id : {1u, 3u, 6u, 25u, 26u, 31u, 35u, 37u})
        EventRegisterHandler(id, LogEvent, 0);
    EventRegisterHandler(EVENT_UPDATE, Update, 0);
    EventRegisterHandler(EVENT_UPDATE_MISMATCH, Mismatch, 0);
}

class ContextTest : public EventTest {
protected:
    void SetUp() override {
        EventTest::SetUp();
        s_log.clear();
        s_mismatches.clear();
        s_runs.clear();
        s_context = nullptr;
        s_onUpdate = nullptr;
        m_files.emplace();
    }
    void TearDown() override {
        IEventSetTestHooks(&FAKE_SLEEP_HOOKS);
        EventSetFrameRateLimit(0);
        EventTest::TearDown();
        m_files.reset();
    }

    // Files live in memory; their writes land when the test asks for them.
    static std::wstring Path(const wchar_t* name) { return std::wstring(L"C:\\evt\\") + name; }
    std::vector<uint8_t> ReadFile(const std::wstring& path) {
        m_files->CompleteAll();
        return m_files->Exists(path) ? m_files->Contents(path) : std::vector<uint8_t>();
    }
    void WriteFile(const std::wstring& path, const std::vector<uint8_t>& bytes) {
        m_files->SetFile(path, bytes);
    }

    // The session of the generated record file (tools/refs/gen_event_record_vectors.py).
    void ScriptedSession(const wchar_t* recordFile) {
        FakeClock::SetMs(1000);
        const uint8_t creation[4] = {0x11, 0x22, 0x33, 0x44};
        EventContextCreate(TimeHandler, sizeof(creation), creation, recordFile);
        EXPECT_EQ(EventMainTick(1000, 1), 0u);
        ASSERT_TRUE(s_context);
        // The network thread posts a message before the second tick.
        bool posted = false;
        std::thread([&posted] {
            uint8_t message[8];
            for (int i = 0; i < 8; ++i)
                message[i] = (uint8_t)i;
            posted = EventPostMessage(s_context, 7, 0x1234, message, sizeof(message));
        }).join();
        EXPECT_TRUE(posted);
        FakeInput::Add(OSMSG_SIZE, 0, 800, 600);
        FakeInput::Add(OSMSG_KEY_DOWN, OS_KEY_A);
        FakeInput::Add(OSMSG_CHAR, 'a');
        FakeInput::Add(OSMSG_KEY_UP, OS_KEY_A);
        EXPECT_EQ(EventMainTick(1016, 1), 0u);
        // A file job finishes on a worker.
        std::thread([] { EventPostWake(s_context, 5); }).join();
        FakeInput::Add(OSMSG_MOUSE_MOVE, 0, 400, 299);
        EXPECT_EQ(EventMainTick(1033, 1), 0u);
        FakeInput::quit = true;
        EXPECT_EQ(EventMainTick(1050, 1), 0u);
        EXPECT_EQ(IEventGetContextCount(), 0u);
    }

    // Ticks a replay until it ends; before tick `wakeTick` the wake code 5 is
    // posted. Returns the number of ticks.
    int Replay(const std::wstring& path, int wakeTick) {
        s_context = nullptr;
        EXPECT_TRUE(EventContextCreatePlayback(TimeHandler, path.c_str()));
        uint32_t now = FakeClock::NowMs();
        int tick = 0;
        for (; tick < 50 && IEventGetContextCount(); ++tick) {
            if (tick == wakeTick && s_context)
                EventPostWake(s_context, 5);
            now += 16;
            EXPECT_EQ(EventMainTick(now, 1), 0u);
        }
        return tick;
    }

    std::optional<vhtest::FakeExeFiles> m_files;
};

TEST_F(ContextTest, ScriptedRunRecordsTheKnownFileAndReplaysIt) {
    const std::wstring path = Path(L"session.rec");
    ScriptedSession(path.c_str());
    const std::vector<uint8_t> file = ReadFile(path);
    EXPECT_EQ(file, std::vector<uint8_t>(std::begin(SCRIPTED_RECORD_FILE),
                                         std::end(SCRIPTED_RECORD_FILE)));
    const std::vector<Logged> live = s_log;
    ASSERT_EQ(live.size(), 11u);
    for (const Logged& event : live)
        EXPECT_EQ(event.flags, (uint32_t)EVENT_HDR_FLAG_SOURCE);

    // The replay stops at the recorded wake code until the job posts it.
    s_log.clear();
    IEventResetScheduler();  // the live context's end ended the loop
    EXPECT_TRUE(EventContextCreatePlayback(TimeHandler, path.c_str()));
    uint32_t now = FakeClock::NowMs();
    for (int tick = 0; tick < 6; ++tick)
        EXPECT_EQ(EventMainTick(now += 16, 1), 0u);
    ASSERT_EQ(s_log.size(), 8u);  // up to the event 1 of the third tick
    EXPECT_EQ(s_log.back().id, (uint32_t)EVENT_ELAPSED);
    EventPostWake(s_context, 5);
    for (int tick = 0; tick < 10 && IEventGetContextCount(); ++tick)
        EXPECT_EQ(EventMainTick(now += 16, 1), 0u);
    EXPECT_EQ(IEventGetContextCount(), 0u);

    EXPECT_EQ(s_log, live);
    for (size_t i = 0; i + 1 < s_log.size(); ++i)
        EXPECT_EQ(s_log[i].flags, (uint32_t)(EVENT_HDR_FLAG_REPLAYED | EVENT_HDR_FLAG_SOURCE)) << i;
    EXPECT_EQ(s_log.back().flags, 0u);  // the replay's own quit at the end of its data
    EXPECT_TRUE(s_mismatches.empty());
    // A replay writes no record file of its own.
    EXPECT_EQ(ReadFile(path), file);
}

TEST_F(ContextTest, ReplayReportsAnUpdateThatDiffersFromTheRecordedOne) {
    std::vector<uint8_t> file(std::begin(SCRIPTED_RECORD_FILE), std::end(SCRIPTED_RECORD_FILE));
    // The first event 41 (after the update record 82 10 00 00 00) claims 8 events.
    const uint8_t pattern[] = {0x82, 0x10, 0, 0, 0, 0xA9};
    auto at = std::search(file.begin(), file.end(), std::begin(pattern), std::end(pattern));
    ASSERT_NE(at, file.end());
    at[6] = 8;
    const std::wstring path = Path(L"altered.rec");
    WriteFile(path, file);
    // The wake code arrives before the replay reaches it: no wait.
    const int ticks = Replay(path, 2);
    EXPECT_LE(ticks, 6);
    ASSERT_EQ(s_mismatches.size(), 1u);
    EXPECT_EQ(s_mismatches[0].recorded[0], 8u);
    EXPECT_EQ(s_mismatches[0].live[0], 7u);
    EXPECT_EQ(s_mismatches[0].live[1], 0xC0FFEEu);
}

TEST_F(ContextTest, ReplayOfACutFileStopsAfterTheLastCompleteRecord) {
    std::vector<uint8_t> file(std::begin(SCRIPTED_RECORD_FILE), std::end(SCRIPTED_RECORD_FILE) - 3);
    const std::wstring path = Path(L"cut.rec");
    WriteFile(path, file);
    Replay(path, 2);
    ASSERT_EQ(s_log.size(), 10u);  // the last event 1 is cut; the replay adds its quit
    EXPECT_EQ(s_log[8].id, (uint32_t)EVENT_MOUSE_MOVE);
    EXPECT_EQ(s_log[9].id, (uint32_t)EVENT_QUIT);
}

TEST_F(ContextTest, UnusableRecordFilesAreRefusedWithALogLine) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;  // empty: no file at all
        const wchar_t* logged;
    };
    const Case cases[] = {
        {"missing", {}, L"Failed to open playback file"},
        {"seven bytes", {'r', 't', 'v', 'e', 0xA6, 0x91, 0}, L"Invalid playback file"},
        {"other magic", {'r', 't', 'v', 'x', 0xA6, 0x91, 0, 0}, L"Invalid playback file"},
        {"other build", {'r', 't', 'v', 'e', 0xA7, 0x91, 0, 0},
         L"Incorrect build id for playback file"},
    };
    const uint32_t requests = IEventGetShutdownRequests();
    int index = 0;
    for (const Case& c : cases) {
        const std::wstring path = Path((L"refused" + std::to_wstring(index++) + L".rec").c_str());
        if (!c.bytes.empty())
            WriteFile(path, c.bytes);
        vhtest::LogCapture log;
        EXPECT_FALSE(EventContextCreatePlayback(TimeHandler, path.c_str())) << c.name;
        EXPECT_EQ(log.Count(LOG_SEVERE, c.logged), 1u) << c.name;
        EXPECT_EQ(IEventGetContextCount(), 0u) << c.name;
        // Nor is the process.
        EXPECT_EQ(IEventGetShutdownRequests(), requests) << c.name;
    }
    // The refused replay never ran: the loop is not ending.
    EventContextCreate(TimeHandler, 0, nullptr, nullptr);
    EXPECT_EQ(EventMainTick(FakeClock::NowMs(), 1), 0u);
    EXPECT_EQ(IEventGetContextCount(), 1u);
    EXPECT_EQ(s_log.size(), 1u);
}

TEST_F(ContextTest, HeaderOnlyFileReplaysNothingAndEnds) {
    const std::wstring path = Path(L"empty.rec");
    WriteFile(path, {'r', 't', 'v', 'e', 0xA6, 0x91, 0, 0});
    const int ticks = Replay(path, -1);
    EXPECT_EQ(ticks, 2);
    EXPECT_TRUE(s_log.empty());
}

TEST_F(ContextTest, ReplayOfRecordsBeforeTheClockIsRefused) {
    // An update before any clock would run the timers on no clock.
    const std::wstring path = Path(L"noclock.rec");
    WriteFile(path, {'r', 't', 'v', 'e', 0xA6, 0x91, 0, 0, 0x82, 16, 0, 0, 0});
    vhtest::LogCapture log;
    Replay(path, -1);
    EXPECT_EQ(log.Count(LOG_DIAGNOSTIC, L"Event log file invalid"), 1u);
    EXPECT_EQ(IEventGetContextCount(), 0u);
}

TEST_F(ContextTest, ElapsedTimeIsClampedToTenMinutesAndNeverNegative) {
    EventContextCreate(TimeHandler, 0, nullptr, nullptr);
    const uint32_t start = FakeClock::NowMs();
    EventMainTick(start, 1);
    s_log.clear();
    EventMainTick(start + 700000, 1);
    ASSERT_FALSE(s_log.empty());
    EXPECT_EQ(s_log[0].id, (uint32_t)EVENT_ELAPSED);
    uint32_t elapsed;
    std::memcpy(&elapsed, s_log[0].payload.data(), 4);
    EXPECT_EQ(elapsed, 600000u);
    s_log.clear();
    EventContextTick(s_context, start + 5);  // a clock that went back
    PropContextSet(nullptr);
    std::memcpy(&elapsed, s_log.at(0).payload.data(), 4);
    EXPECT_EQ(elapsed, 0u);
}

TEST_F(ContextTest, TheOwnerKeepsTheContextAndTheOtherWorkerSleeps) {
    EXPECT_EQ(EventMainTick(FakeClock::NowMs(), 1), TICK_NO_LIMIT);  // nothing scheduled
    EventContextCreate(TimeHandler, 0, nullptr, nullptr);
    EXPECT_EQ(EventMainTick(FakeClock::NowMs(), 2), 0u);  // worker 2 takes it
    EXPECT_EQ(EventMainTick(FakeClock::NowMs(), 1), 1u);
    EXPECT_EQ(EventMainTick(FakeClock::NowMs(), 2), 0u);
    EXPECT_ASSERTS(EventMainTick(0, 0), "threadId");
}

TEST_F(ContextTest, ExitEndsTheLoopAndRequestsShutdownOnce) {
    static int callbacks;
    callbacks = 0;
    EventSetExitCallback([] { ++callbacks; });
    EventContextCreate(TimeHandler, 0, nullptr, nullptr);
    EventMainTick(FakeClock::NowMs(), 1);
    const uint32_t requests = IEventGetShutdownRequests();
    EventRequestExit();
    EXPECT_EQ(EventMainTick(FakeClock::NowMs(), 1), 0u);
    EXPECT_EQ(IEventGetContextCount(), 0u);
    EXPECT_EQ(s_log.back().id, (uint32_t)EVENT_QUIT);
    EXPECT_EQ(callbacks, 1);
    EXPECT_EQ(IEventGetShutdownRequests(), requests + 1);
    // A context created after the exit ends at once.
    EventContextCreate(TimeHandler, 0, nullptr, nullptr);
    EXPECT_EQ(IEventGetContextCount(), 0u);
}

TEST_F(ContextTest, ExitRequestFromAReplayIsIgnored) {
    const std::wstring path = Path(L"session.rec");
    WriteFile(path, std::vector<uint8_t>(std::begin(SCRIPTED_RECORD_FILE),
                                         std::end(SCRIPTED_RECORD_FILE)));
    s_onUpdate = [] { EventRequestExit(); };
    Replay(path, 2);
    // Every recorded update ran: the request changed nothing.
    EXPECT_EQ(s_runs.size(), 2u);
    EXPECT_EQ(s_log.size(), 11u);
}

TEST_F(ContextTest, RecordingPastFiveMegabytesWritesNoFile) {
    const std::wstring path = Path(L"big.rec");
    EventContextCreate(TimeHandler, 0, nullptr, path.c_str());
    uint32_t now = FakeClock::NowMs();
    EventMainTick(now, 1);
    std::vector<uint8_t> data(60000, 0x33);
    for (int i = 0; i < 100; ++i) {
        EventPostMessage(s_context, 1, 2, data.data(), (uint32_t)data.size());
        EventMainTick(now += 16, 1);
    }
    EXPECT_EQ(s_context->recordFilename[0], 0);
    FakeInput::quit = true;
    EventMainTick(now += 16, 1);
    EXPECT_EQ(IEventGetContextCount(), 0u);
    EXPECT_TRUE(ReadFile(path).empty());
}

TEST_F(ContextTest, PasswordInputIsRecordedMaskedAndReplaysTheMask) {
    const std::wstring path = Path(L"password.rec");
    EventContextCreate(TimeHandler, 0, nullptr, path.c_str());
    uint32_t now = FakeClock::NowMs();
    EventMainTick(now, 1);
    auto setMark = [](bool on) {
        PropContextSet(s_context->property);
        EventSetPasswordInput(on);
        PropContextSet(nullptr);
    };
    setMark(true);
    FakeInput::Add(OSMSG_KEY_DOWN, OS_KEY_A + 15);  // P
    FakeInput::Add(OSMSG_CHAR, 'p');
    FakeInput::Add(OSMSG_KEY_UP, OS_KEY_A + 15);
    FakeInput::Add(OSMSG_KEY_DOWN, OS_KEY_0 + 7);   // held past the field
    FakeInput::Add(OSMSG_CHAR, '7');
    FakeInput::Add(OSMSG_KEY_DOWN, OS_KEY_ENTER);    // keys that type nothing stay
    EventMainTick(now += 16, 1);
    setMark(false);
    FakeInput::Add(OSMSG_KEY_UP, OS_KEY_0 + 7);
    FakeInput::Add(OSMSG_KEY_UP, OS_KEY_ENTER);
    FakeInput::Add(OSMSG_KEY_DOWN, OS_KEY_A + 16);  // Q, after the field
    FakeInput::Add(OSMSG_CHAR, 'q');
    EventMainTick(now += 16, 1);
    // The live game saw what was typed.
    std::vector<uint32_t> liveChars;
    for (const Logged& e : s_log) {
        if (e.id == EVENT_CHAR)
            liveChars.push_back(e.payload[0]);
    }
    EXPECT_EQ(liveChars, (std::vector<uint32_t>{'p', '7', 'q'}));
    FakeInput::quit = true;
    EventMainTick(now += 16, 1);

    // The file holds masks only: no key or character of the password.
    const std::vector<uint8_t> file = ReadFile(path);
    ASSERT_GT(file.size(), 8u);
    std::vector<std::pair<uint32_t, uint32_t>> keys;  // (id, code)
    const uint8_t* cursor = file.data() + 8;
    uint32_t id, bytes;
    bool source;
    while (const void* payload = EventParseRecord(&cursor, file.data() + file.size(), &id, &bytes,
                                                  &source)) {
        if (id == EVENT_CHAR || id == EVENT_KEY_DOWN || id == EVENT_KEY_UP)
            keys.push_back({id, *(const uint32_t*)payload});
    }
    const std::vector<std::pair<uint32_t, uint32_t>> expected = {
        {EVENT_KEY_DOWN, OS_KEY_OTHER}, {EVENT_CHAR, '*'}, {EVENT_KEY_UP, OS_KEY_OTHER},
        {EVENT_KEY_DOWN, OS_KEY_OTHER}, {EVENT_CHAR, '*'}, {EVENT_KEY_DOWN, OS_KEY_ENTER},
        {EVENT_KEY_UP, OS_KEY_OTHER},   {EVENT_KEY_UP, OS_KEY_ENTER},
        {EVENT_KEY_DOWN, OS_KEY_A + 16}, {EVENT_CHAR, 'q'},
    };
    EXPECT_EQ(keys, expected);

    // A replay types the mask.
    s_log.clear();
    IEventResetScheduler();
    Replay(path, -1);
    std::vector<uint32_t> replayedChars;
    for (const Logged& e : s_log) {
        if (e.id == EVENT_CHAR)
            replayedChars.push_back(e.payload[0]);
    }
    EXPECT_EQ(replayedChars, (std::vector<uint32_t>{'*', '*', 'q'}));
}

// Frame pacing with the fake counter: the pass sleeps 1 ms while more than a
// millisecond of the frame is left, yields while more than 250 us are left,
// busy-waits the rest, and never runs a frame early.
uint64_t s_period;

void CheckSleep(uint32_t ms) {
    if (s_runs.empty())
        return;  // before the first paced update
    const int64_t remaining =
        (int64_t)s_period - (int64_t)(FakeClock::counter.load() - s_runs.back());
    EXPECT_GT(remaining, 250) << "slept inside the busy-wait window";
    if (ms) {
        EXPECT_GT(remaining, 1000) << "a 1-ms sleep would pass the frame's start";
    }
}

// probeUs: when, after the last paced run, a pass must sleep 1 ms and run
// nothing.
void PacedRun(uint32_t fps, uint64_t probeUs) {
    s_period = 1000000 / fps;
    EventSetFrameRateLimit(fps);
    EventContextCreate(TimeHandler, 0, nullptr, nullptr);
    FakeClock::onSleep = CheckSleep;
    for (int pass = 0; pass < 200000 && s_runs.size() < 40; ++pass)
        ASSERT_EQ(EventMainTick(FakeClock::NowMs(), 1), 0u);
    ASSERT_EQ(s_runs.size(), 40u);
    for (size_t i = 1; i < s_runs.size(); ++i) {
        const uint64_t gap = s_runs[i] - s_runs[i - 1];
        EXPECT_GE(gap, s_period) << "frame " << i << " ran early";
        EXPECT_LE(gap, s_period + 10) << "frame " << i << " ran late";
    }
    uint32_t millisecondSleeps = 0, yields = 0;
    for (uint32_t ms : FakeClock::sleeps)
        (ms ? millisecondSleeps : yields)++;
    EXPECT_GE(millisecondSleeps, 39u * (s_period / 1000 - 2));
    EXPECT_GT(yields, 0u);

    FakeClock::counter = s_runs.back() + probeUs;
    FakeClock::sleeps.clear();
    EXPECT_EQ(EventMainTick(FakeClock::NowMs(), 1), 0u);
    EXPECT_EQ(FakeClock::sleeps, (std::vector<uint32_t>{1}));
    EXPECT_EQ(s_runs.size(), 40u);
    FakeClock::onSleep = nullptr;
}

TEST_F(ContextTest, PacesSixtyFramesPerSecond) {
    PacedRun(60, 5000);  // 5 ms into a frame of 16.7
}

TEST_F(ContextTest, PacesOneHundredFortyFourFramesPerSecond) {
    PacedRun(144, 3500);  // 3.5 ms into a frame of 6.9
}

TEST_F(ContextTest, CrashSectionNamesMapFlagsAndElapsedTime) {
    EventContextCreate(TimeHandler, 0, nullptr, nullptr);
    const uint32_t start = FakeClock::NowMs();
    EventMainTick(start, 1);
    char text[64];
    EXPECT_FALSE(EventFormatCrashSection(text, sizeof(text)));  // no context on this thread
    PropContextSet(s_context->property);
    EventContextSetMapId(248);
    s_context->lastTickTime = s_context->startTime + 3723000;  // 1:02:03
    ASSERT_TRUE(EventFormatCrashSection(text, sizeof(text)));
    EXPECT_STREQ(text, "MapId: 248\r\nFlags: 0x41\r\nElapsedTime: 01:02:03\r\n");
    PropContextSet(nullptr);
    s_context->lastTickTime = FakeClock::NowMs();
}

// The crash guard around each pass: a recording stand-in shows what the pass
// hands it, the platform's own shows a breakpoint inside a pass is stepped over.
struct GuardSeen {
    int calls = 0;
    int depth = 0;
    std::string title;
    bool (*section)(char* text, unsigned chars) = nullptr;
    std::vector<int> depthAtUpdate;
    std::vector<std::string> sectionAtUpdate;
};
GuardSeen s_guard;

void RecordingGuard(void (*proc)(void*), void* param, const char* title,
                    bool (*section)(char* text, unsigned chars)) {
    ++s_guard.calls;
    s_guard.title = title ? title : "<null>";
    s_guard.section = section;
    ++s_guard.depth;
    proc(param);
    --s_guard.depth;
}

TEST_F(ContextTest, EveryPassRunsUnderTheCrashGuardNamingTheGameContext) {
    s_guard = GuardSeen();
    static const EventTestHooks hooks = {FakeClock::Sleep, RecordingGuard};
    IEventSetTestHooks(&hooks);
    s_onUpdate = [] {
        s_guard.depthAtUpdate.push_back(s_guard.depth);
        char text[ERR_CRASH_SECTION_CHARS] = "<not formatted>";
        if (s_guard.section && !s_guard.section(text, sizeof(text)))
            strcpy(text, "<no section>");
        s_guard.sectionAtUpdate.push_back(text);
    };
    EventContextCreate(TimeHandler, 0, nullptr, nullptr);
    uint32_t now = FakeClock::NowMs();
    EventMainTick(now, 1);
    EventMainTick(now += 16, 1);
    EXPECT_EQ(s_guard.calls, 2);
    EXPECT_EQ(s_guard.depth, 0);
    EXPECT_EQ(s_guard.title, "Game Context");
    // The first pass registers the update handler; the second runs it.
    EXPECT_EQ(s_guard.depthAtUpdate, (std::vector<int>{1}));
    ASSERT_EQ(s_guard.sectionAtUpdate.size(), 1u);
    EXPECT_EQ(s_guard.sectionAtUpdate[0], "MapId: 0\r\nFlags: 0x41\r\nElapsedTime: 00:00:00\r\n");
    // Outside a pass the thread has no context: nothing to name.
    char text[ERR_CRASH_SECTION_CHARS];
    ASSERT_TRUE(s_guard.section);
    EXPECT_FALSE(s_guard.section(text, sizeof(text)));
}

bool s_wentOn;

TEST_F(ContextTest, BreakpointInsideAPassIsSteppedOver) {
    s_wentOn = false;
    s_onUpdate = [] {
        __asm__ volatile("int3\n\tnop");  // a break followed by no return: not planted
        s_wentOn = true;
    };
    EventContextCreate(TimeHandler, 0, nullptr, nullptr);
    uint32_t now = FakeClock::NowMs();
    EXPECT_EQ(EventMainTick(now, 1), 0u);
    EXPECT_EQ(EventMainTick(now += 16, 1), 0u);
    EXPECT_TRUE(s_wentOn);
}

}  // namespace
