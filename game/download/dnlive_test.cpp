// The download API end to end: the real file client against the test file
// server (tools/peers/fcpeer.py) on the loopback, into a local archive of
// the test's own. The peer runs this program and passes its ports in
// VH_FCPEER (see net/filecli/fcpeer_test.h).
#include "game/download/dnapi.h"

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/os/exe.h"
#include "base/rtl/file.h"
#include "base/rtl/prop.h"
#include "base/services/profile.h"
#include "engine/event/event.h"
#include "engine/event/event_int.h"
#include "game/download/dnarchive.h"
#include "net/filecli/fcapi.h"
#include "net/filecli/fccontent_test.h"
#include "net/filecli/fcpeer_test.h"
#include "testsupport/tempdir.h"
#include "testsupport/vh_test.h"

namespace {

using namespace fccontent;
using namespace fcpeer;

constexpr uint32_t MANIFEST_ID = 100;
constexpr uint32_t PROGRAM_ID = 381360;

// The archive the set-up opens is the test's own file.
std::wstring s_archivePath;

const DownloadArchiveHooks DNLIVE_ARCHIVE_HOOKS = {
    [] { return true; },
    [](const char*, int* busy) {
        *busy = 0;
        return 0;
    },
    [](const wchar_t*, uint32_t flags, uint32_t* error, ArchiveProgressProc progress) {
        return ArchiveOpen(s_archivePath.c_str(), flags, error, progress);
    },
    [] { return true; },
    [](const wchar_t*) { return true; },
    [](uint32_t) {},
    [](const char*) {},
};

std::string Hex(const Bytes& data) {
    static const char DIGITS[] = "0123456789abcdef";
    std::string out;
    for (uint8_t b : data) {
        out += DIGITS[b >> 4];
        out += DIGITS[b & 15];
    }
    return out;
}

// The deferred calls: how often each ran, at which poll of the figures
// (their index in the test's list), and how many of the files the archive
// held then.
struct Deferred {
    static inline unsigned polls = 0;
    static inline std::vector<uint32_t> files;
    struct Record {
        unsigned runs, atPoll, present;
    };
    static inline Record downloaded = {0, 0, 0}, idle = {0, 0, 0};
    static void Note(Record* r) {
        ++r->runs;
        r->atPoll = polls;
        r->present = 0;
        for (uint32_t id : files)
            r->present += DownloadIsFilePresent(id) ? 1 : 0;
    }
    static uint32_t Downloaded() {
        Note(&downloaded);
        return 1;
    }
    static uint32_t Idle() {
        Note(&idle);
        return 2;
    }
    static void Reset() {
        polls = 0;
        files.clear();
        downloaded = idle = Record{0, 0, 0};
    }
};

// A failed check inside fn as a test failure with its place.
template <typename Fn>
bool NoAssertion(Fn&& fn) {
    const auto failure = vhtest::CatchAssertion(fn);
    if (failure)
        ADD_FAILURE() << "assertion \"" << failure->expression << "\" at " << failure->path
                      << ":" << failure->line;
    return !failure;
}

// The client context the game runs the download API on: the file client
// stores files in its update (FcArchiveTick asserts it). The test's thread
// drives the scheduler and hands each step to the context's update.
struct ClientContext {
    static inline bool started = false;
    static inline std::function<void()> work;

    static void OnTime(const EventHdr*, const void*) {
        if (started)
            return;
        started = true;
        EventRegisterHandler(EVENT_UPDATE, OnUpdate, 0);
    }
    static void OnUpdate(const EventHdr*, const void*) {
        if (!work)
            return;
        std::function<void()> fn;
        fn.swap(work);
        NoAssertion(fn);
    }
    static void Tick() {
        EventMainTick(TimeGetMs(), 1);
        ThreadSleep(1);
    }
    // Runs fn in the context's next update; false when none came in a minute.
    static bool Run(std::function<void()> fn) {
        work = std::move(fn);
        for (unsigned i = 0; i < 60000 && work; ++i)
            Tick();
        return !work;
    }
};

class DownloadLive : public ::testing::Test {
protected:
    DownloadLive() : m_dir(L"vh_dnlive_test") {}
    void SetUp() override { ASSERT_TRUE(NoAssertion([&] { SetUpPeer(); })); }
    void SetUpPeer() {
        const char* ports = std::getenv("VH_FCPEER");
        if (!ports)
            GTEST_SKIP() << "runs under tools/peers/fcpeer.py --run";
        DownloadSetTestHooks(nullptr);
        DownloadResetForTest();
        s_archivePath = m_dir.At(L"data.vha");
        DownloadArchiveSetTestHooks(&DNLIVE_ARCHIVE_HOOKS);
        const uint32_t port = (uint32_t)std::strtoul(ports, nullptr, 10);
        const char* comma = std::strchr(ports, ',');
        ASSERT_TRUE(comma);
        m_control.reset(new PeerControl((uint32_t)std::strtoul(comma + 1, nullptr, 10)));
        ASSERT_TRUE(m_control->Ok());
        m_control->Expect("reset");
        m_control->Expect("script 127.0.0.2 silent");
        m_control->Expect("script 127.0.0.3 silent");
        m_control->Expect("info " + std::to_string(PROGRAM_ID) + " " +
                          std::to_string(MANIFEST_ID) + " 0");

        // The archive, the default one, holds the file server's port.
        ASSERT_TRUE(DownloadArchiveAcquire(true));
        m_acquired = true;
        ArchiveSetDefault(DownloadArchiveGetHandle());
        HProfile profile = ProfileCreate();
        ProfileSetUnsigned(profile, L"File", L"ClientPort", port, 0);
        wchar_t path[3];
        FileIdToPath(1, path);
        EXPECT_TRUE(ProfileSave(profile, path));
        HandleClose(profile);
        FcSrvSetTestHooks(&PEER_HOOKS);
        Deferred::Reset();

        IEventSetExeHosted(false);
        IEventResetScheduler();
        m_events = true;
        ClientContext::started = false;
        ClientContext::work = nullptr;
        EventContextCreate(ClientContext::OnTime, 0, nullptr, nullptr);
        for (unsigned i = 0; i < 60000 && !ClientContext::started; ++i)
            ClientContext::Tick();
        ASSERT_TRUE(ClientContext::started);
    }
    void TearDown() override { NoAssertion([&] { TearDownPeer(); }); }
    void TearDownPeer() {
        if (m_events) {
            ClientContext::work = nullptr;
            EventRequestExit();
            for (unsigned i = 0; i < 1000 && IEventGetContextCount(); ++i) {
                EventMainTick(TimeGetMs(), 1);
                EventMainTick(TimeGetMs(), 2);
            }
            PropContextSet(nullptr);
            IEventResetScheduler();
            IEventSetExeHosted(true);
            m_events = false;
        }
        if (m_acquired) {
            ArchiveSetDefault(nullptr);
            DownloadShutdown();
        }
        FcSrvSetTestHooks(nullptr);
        DownloadArchiveSetTestHooks(nullptr);
        DownloadResetForTest();
        m_control.reset();
    }
    void Start() {
        bool started = false;
        ASSERT_TRUE(ClientContext::Run([&] {
            started = DownloadStartFileClient(0);
            // Figures from here on.
            DownloadTrackSetState(false, false);
        }));
        ASSERT_TRUE(started);
    }
    // In the client context.
    static void Client(std::function<void()> fn) { ASSERT_TRUE(ClientContext::Run(std::move(fn))); }
    static DownloadFigures Progress() {
        DownloadFigures f = {};
        Client([&] {
            DownloadGetProgress(&f.changeKey, &f.percent, &f.status, &f.bytes, &f.bytesPerSecond,
                                &f.filesRemaining);
        });
        ++Deferred::polls;
        return f;
    }
    // Polls the figures until pred holds of them, up to a minute; every
    // figure seen is kept (m_seen[n] is poll n of Deferred::polls).
    template <typename Pred>
    bool PollUntil(Pred pred) {
        for (unsigned i = 0; i < 60000; ++i) {
            m_seen.push_back(Progress());
            if (HasFatalFailure())
                return false;
            if (pred(m_seen.back()))
                return true;
            ThreadSleep(1);
        }
        return false;
    }
    template <typename Pred>
    static bool WaitUntil(Pred pred) {
        for (unsigned i = 0; i < 60000; ++i) {
            if (pred())
                return true;
            ThreadSleep(1);
        }
        return pred();
    }

    vhtest::TempDir m_dir;
    std::unique_ptr<PeerControl> m_control;
    std::vector<DownloadFigures> m_seen;
    bool m_acquired = false;
    bool m_events = false;
};

TEST_F(DownloadLive, TrackedRequestsWithDependenciesRiseTo4096AndRunTheDeferredCalls) {
    // 20001 needs 20002 and 20003; 20004 stands alone; 20005 is asked for
    // without its dependency 20006.
    m_control->Expect("stored " + std::to_string(MANIFEST_ID) + " " +
                      Hex(Manifest({{10001, 20001, 20002, 20003},
                                    {10002, 20002},
                                    {10003, 20003},
                                    {10004, 20004},
                                    {10005, 20005, 20006},
                                    {10006, 20006}})));
    // Several windows of bytes each, so that the figures have steps.
    const uint32_t SIZES[] = {70000, 50000, 40000, 30000, 60000, 20000};
    for (uint32_t i = 0; i < 6; ++i)
        m_control->Expect("gen " + std::to_string(10001 + i) + " " + std::to_string(SIZES[i]) +
                          " " + std::to_string(i + 1));
    Start();

    // The first request, with its dependencies; a call deferred until the
    // file client is idle (every file stored and expanded), queued once
    // though asked twice.
    const uint32_t first[] = {20001};
    int32_t a = 0;
    Client([&] { a = DownloadRequestFiles(1, first, DOWNLOAD_FLAG_CANCELABLE); });
    EXPECT_GT(a, 0);
    EXPECT_TRUE(DownloadIsActive());
    Deferred::files = {20001, 20002, 20003};
    for (unsigned i = 0; i < 2; ++i)
        EXPECT_EQ(DownloadDeferCall(Deferred::Idle, true), 0u);
    ASSERT_TRUE(PollUntil([](const DownloadFigures& f) {
        return f.status == DOWNLOAD_STATUS_LOADING && f.percent == 100 && Deferred::idle.runs;
    })) << "last: status " << m_seen.back().status << " percent " << m_seen.back().percent;
    ASSERT_EQ(Deferred::idle.runs, 1u);
    EXPECT_EQ(Deferred::idle.present, 3u);
    EXPECT_FALSE(DownloadIsActive());
    EXPECT_EQ(DownloadGetTrackedCount(0), 0u);

    // With the dependency table known: two more requests tracked from a new
    // start of the figures, and a call deferred until every file is
    // downloaded.
    const size_t firstPhase = m_seen.size();
    Client([] { DownloadTrackSetState(false, false); });
    const uint32_t second[] = {20004}, third[] = {20005};
    int32_t b = 0, c = 0;
    Client([&] {
        b = DownloadRequestFiles(1, second, DOWNLOAD_FLAG_CANCELABLE);
        c = DownloadRequestFiles(1, third,
                                 DOWNLOAD_FLAG_CANCELABLE | DOWNLOAD_FLAG_NO_DEPENDENCIES);
    });
    EXPECT_GT(b, a);
    EXPECT_GT(c, b);
    EXPECT_EQ(DownloadGetTrackedCount(0), 2u);
    Deferred::files = {20004, 20005};
    for (unsigned i = 0; i < 2; ++i) {
        EXPECT_EQ(DownloadDeferCall(Deferred::Downloaded, false), 0u);
        EXPECT_EQ(DownloadDeferCall(Deferred::Idle, true), 0u);
    }
    ASSERT_TRUE(PollUntil([](const DownloadFigures& f) {
        return f.status == DOWNLOAD_STATUS_LOADING && f.percent == 100 &&
               Deferred::idle.runs == 2;
    })) << "last: status " << m_seen.back().status << " percent " << m_seen.back().percent;
    ASSERT_EQ(Deferred::downloaded.runs, 1u);
    ASSERT_EQ(Deferred::idle.runs, 2u);
    // Ran in the poll that first saw every file downloaded (decompressing
    // or done), the idle call once all were stored.
    ASSERT_GE(Deferred::downloaded.atPoll, firstPhase);
    ASSERT_LT(Deferred::downloaded.atPoll, m_seen.size());
    EXPECT_GE(m_seen[Deferred::downloaded.atPoll].status,
              (uint32_t)DOWNLOAD_STATUS_DECOMPRESSING);
    EXPECT_LE(Deferred::downloaded.atPoll, Deferred::idle.atPoll);
    EXPECT_EQ(Deferred::idle.present, 2u);

    // In each phase the figures (percent of the tracker's fraction of 4096;
    // status 4 only at 4096) never fall back, and stay below 100 until the
    // end.
    for (size_t i = 1; i < m_seen.size(); ++i) {
        if (i == firstPhase)
            continue;
        EXPECT_GE(m_seen[i].percent, m_seen[i - 1].percent) << i;
        if (m_seen[i].status != DOWNLOAD_STATUS_LOADING) {
            EXPECT_LT(m_seen[i].percent, 100u) << i;
        }
    }
    EXPECT_EQ(m_seen.back().filesRemaining, 0);
    EXPECT_EQ(m_seen[firstPhase - 1].filesRemaining, 0);
    EXPECT_FALSE(DownloadIsActive());
    // The files the requests named and their dependencies, nothing more.
    for (uint32_t id : {20001u, 20002u, 20003u, 20004u, 20005u})
        EXPECT_TRUE(DownloadIsFilePresent(id)) << id;
    EXPECT_FALSE(DownloadIsFilePresent(20006));
    const std::string requests = m_control->Stat("requests");
    for (const char* file : {"2711/0", "2712/0", "2713/0", "2714/0", "2715/0"})
        EXPECT_NE(requests.find(file), std::string::npos) << requests;
    EXPECT_EQ(requests.find("2716/0"), std::string::npos) << requests;

    // With nothing downloading a deferred call runs at once.
    uint32_t result = 0;
    Client([&] { result = DownloadDeferCall(Deferred::Idle, true); });
    EXPECT_EQ(result, 2u);
    EXPECT_EQ(Deferred::idle.runs, 3u);
    // The finished requests are no longer tracked: nothing to cancel.
    Client([] { DownloadCancelAll(); });
    EXPECT_EQ(DownloadGetTrackedCount(0), 0u);
    EXPECT_EQ(m_control->Stat("cancels"), "0");
}

TEST_F(DownloadLive, CancelAllSendsThePeerItsCancel) {
    // The peer sends no more than 5000 bytes of a file until the client
    // cancels: the download stops part-way.
    m_control->Expect("script 127.0.0.1 stall:5000");
    m_control->Expect("stored " + std::to_string(MANIFEST_ID) + " " +
                      Hex(Manifest({{10001, 20001}, {10002, 20002}})));
    m_control->Expect("gen 10001 60000 1");
    m_control->Expect("gen 10002 60000 2");
    Start();
    const uint32_t ids[] = {20001, 20002};
    int32_t request = 0;
    Client([&] { request = DownloadRequestFiles(2, ids, DOWNLOAD_FLAG_CANCELABLE); });
    ASSERT_GT(request, 0);
    EXPECT_EQ(DownloadGetTrackedCount(0), 1u);
    Deferred::files = {20001, 20002};
    EXPECT_EQ(DownloadDeferCall(Deferred::Downloaded, false), 0u);
    // The file's 5000 bytes and the header sent.
    ASSERT_TRUE(WaitUntil([&] { return std::atoi(m_control->Stat("sent").c_str()) >= 5000; }))
        << m_control->Command("stats");
    // Stuck part-way: downloading, below the end, the deferred call waits.
    const DownloadFigures stuck = Progress();
    EXPECT_EQ(stuck.status, (uint32_t)DOWNLOAD_STATUS_DOWNLOADING);
    EXPECT_LT(stuck.percent, 100u);
    EXPECT_EQ(stuck.filesRemaining, 2);
    EXPECT_EQ(Deferred::downloaded.runs, 0u);
    EXPECT_EQ(m_control->Stat("cancels"), "0");

    Client([] { DownloadCancelAll(); });
    EXPECT_EQ(DownloadGetTrackedCount(0), 0u);
    ASSERT_TRUE(WaitUntil([&] { return m_control->Stat("cancels") == "1"; }))
        << m_control->Command("stats");
    EXPECT_FALSE(DownloadIsFilePresent(20001));
    EXPECT_FALSE(DownloadIsFilePresent(20002));
}

}  // namespace
