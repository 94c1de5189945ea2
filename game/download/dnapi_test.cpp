// The download API over a recording fake of the file client.
#include "game/download/dnapi.h"

#include <map>
#include <vector>

#include "net/filecli/fcapi.h"
#include "testsupport/vh_test.h"

namespace {

struct FakeRequest {
    std::vector<uint32_t> ids;
    uint32_t options;
    uint32_t sequence;
};

struct FakeFileClient {
    std::vector<FakeRequest> requests;
    std::vector<uint32_t> cancels;
    std::map<uint32_t, unsigned> status;  // absent: 2 (in transfer)
    std::vector<uint32_t> modes;
    FcProgress progress = {};
    unsigned state = 2;
    uint32_t now = 1000;
    unsigned ticks = 0, flushes = 0;
    std::vector<bool> autoFlush;
    uint32_t nextSequence = 100;
};

FakeFileClient* s_fc;

const DownloadTestHooks FAKE_HOOKS = {
    [](const uint32_t* ids, unsigned count, uint32_t options) {
        const uint32_t sequence = s_fc->nextSequence++;
        s_fc->requests.push_back({std::vector<uint32_t>(ids, ids + count), options, sequence});
        return sequence;
    },
    [](uint32_t sequence) { s_fc->cancels.push_back(sequence); },
    [](uint32_t sequence) {
        auto it = s_fc->status.find(sequence);
        return it == s_fc->status.end() ? 2u : it->second;
    },
    [](FcProgress* progress) {
        *progress = s_fc->progress;
        return s_fc->state;
    },
    [] {
        ++s_fc->ticks;
        return 0;
    },
    [](uint32_t mode) { s_fc->modes.push_back(mode); },
    [] { return s_fc->now; },
    [] { ++s_fc->flushes; },
    [](bool on) { s_fc->autoFlush.push_back(on); },
};

class DownloadApi : public ::testing::Test {
protected:
    void SetUp() override {
        s_fc = &m_fc;
        DownloadSetTestHooks(&FAKE_HOOKS);
        DownloadResetForTest();
    }
    void TearDown() override {
        DownloadResetForTest();
        DownloadSetTestHooks(nullptr);
        s_fc = nullptr;
    }
    int32_t Request(std::vector<uint32_t> ids, uint32_t flags) {
        return DownloadRequestFiles(uint32_t(ids.size()), ids.data(), flags);
    }
    DownloadFigures Progress() {
        DownloadFigures f;
        DownloadGetProgress(&f.changeKey, &f.percent, &f.status, &f.bytes, &f.bytesPerSecond,
                            &f.filesRemaining);
        return f;
    }
    FakeFileClient m_fc;
};

TEST_F(DownloadApi, PrioritiesAndOptions) {
    const struct {
        uint32_t flags, options;
    } cases[] = {
        {0, 1},
        {0x10, 2},
        {0x11, 2},
        {0x8 | 0x1, 0},
        {0x10 | 0x8 | 0x1, 2},  // high wins over low
        {0x4, 1 | 0x20},
        {0x14, 2 | 0x20},
        {0x20, 1 | 0x40},
        {0x24 | 0x10, 2 | 0x20 | 0x40},
        {0x10000 | 0x8, 0},
        {0x2, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        m_fc.requests.clear();
        const int32_t request = Request({7, 8}, c.flags);
        ASSERT_EQ(m_fc.requests.size(), 1u);
        EXPECT_EQ(m_fc.requests[0].options, c.options);
        EXPECT_EQ(m_fc.requests[0].ids, (std::vector<uint32_t>{7, 8}));
        EXPECT_EQ(request, int32_t(m_fc.requests[0].sequence));
        EXPECT_TRUE(DownloadIsActive());
    }
    // Tracked: 0x1 in the cancelable list, 0x10000 (with or without 0x1)
    // in the extra list, others nowhere.
    EXPECT_EQ(DownloadGetTrackedCount(0), 3u);
    EXPECT_EQ(DownloadGetTrackedCount(1), 1u);
}

TEST_F(DownloadApi, NothingAskedWithoutFilesOrWhenDisabled) {
    EXPECT_EQ(Request({}, 0x1), 0);
    DownloadEnable(false);
    EXPECT_FALSE(DownloadIsEnabled());
    EXPECT_EQ(Request({1}, 0x1), 0);
    EXPECT_TRUE(m_fc.requests.empty());
    EXPECT_ASSERTS(DownloadSubmit(1, nullptr, 0), "count && DownloadIsEnabled()");
    DownloadEnable(true);
    EXPECT_ASSERTS(Request({1}, 0x8),
                   "!(flags & DOWNLOAD_FLAG_LOW_PRIORITY) || (flags & (DOWNLOAD_FLAG_CANCELABLE | "
                   "DOWNLOAD_FLAG_CANCELABLE_EXTRA))");
    DownloadTrackSetState(true, true);
    EXPECT_ASSERTS(Request({1}, 0x9),
                   "!(flags & DOWNLOAD_FLAG_LOW_PRIORITY) || !ITrackIsLoadingScreenActive()");
}

TEST_F(DownloadApi, ModeMergesRunsOfEqualFlags) {
    DownloadSetMode(1);
    Request({1}, 0x1);
    Request({2, 3}, 0x1);
    EXPECT_TRUE(m_fc.requests.empty());
    Request({4}, 0x11);  // other flags: the first run goes
    ASSERT_EQ(m_fc.requests.size(), 1u);
    EXPECT_EQ(m_fc.requests[0].ids, (std::vector<uint32_t>{1, 2, 3}));
    DownloadSetMode(0);  // flushes the second run
    ASSERT_EQ(m_fc.requests.size(), 2u);
    EXPECT_EQ(m_fc.requests[1].ids, (std::vector<uint32_t>{4}));
    EXPECT_EQ(m_fc.requests[1].options, 2u);
    EXPECT_EQ(DownloadGetTrackedCount(0), 2u);

    // Equal flags: one request.
    m_fc.requests.clear();
    DownloadSetMode(1);
    Request({5}, 0x10);
    Request({6}, 0x10);
    uint32_t bytes;
    DownloadGetReceivedBytes(&bytes);
    ASSERT_EQ(m_fc.requests.size(), 1u);
    EXPECT_EQ(m_fc.requests[0].ids, (std::vector<uint32_t>{5, 6}));
}

TEST_F(DownloadApi, ModeValues) {
    for (uint32_t mode = 0; mode < 5; ++mode)
        DownloadSetMode(mode);
    EXPECT_EQ(m_fc.modes,
              (std::vector<uint32_t>{1, 0x40000002, 0x40000002, 1, 0xC0000002}));
    EXPECT_ASSERTS(DownloadSetMode(5), "No valid case for switch variable 'mode'");
    EXPECT_EQ(m_fc.modes.size(), 5u);
}

uint32_t s_calls[2];
uint32_t CallA() { return ++s_calls[0] + 40; }
uint32_t CallB() { return ++s_calls[1]; }

TEST_F(DownloadApi, DeferredCalls) {
    s_calls[0] = s_calls[1] = 0;
    EXPECT_EQ(DownloadDeferCall(CallA, false), 41u);  // nothing active: at once
    EXPECT_EQ(s_calls[0], 1u);

    Request({1, 2}, 0x1);
    EXPECT_EQ(DownloadDeferCall(CallA, false), 0u);
    EXPECT_EQ(DownloadDeferCall(CallA, false), 0u);  // queued once
    EXPECT_EQ(DownloadDeferCall(CallB, true), 0u);
    EXPECT_EQ(s_calls[0], 1u);
    m_fc.progress.indexTotal = 2;
    m_fc.progress.downloadIndex = 1;
    Progress();
    EXPECT_EQ(s_calls[0], 1u);
    // All downloaded, the client not idle yet: the downloaded list runs.
    m_fc.progress.downloadIndex = 2;
    Progress();
    EXPECT_EQ(s_calls[0], 2u);
    EXPECT_EQ(s_calls[1], 0u);
    EXPECT_FALSE(DownloadIsActive());
    // Idle: the idle list runs and the tracked lists are freed.
    m_fc.state = FC_STATUS_DONE;
    Progress();
    EXPECT_EQ(s_calls[0], 2u);
    EXPECT_EQ(s_calls[1], 1u);
    EXPECT_EQ(DownloadGetTrackedCount(0), 0u);

    Request({3}, 0);
    DownloadDeferCall(CallB, true);
    DownloadDeferCancel(CallB);
    Progress();
    EXPECT_EQ(s_calls[1], 1u);
}

TEST_F(DownloadApi, PauseAndResume) {
    const int32_t done = Request({1}, 0x1);
    const int32_t open = Request({2}, 0x1);
    const int32_t extra = Request({3}, 0x10000);
    Request({4}, 0x10);  // untracked
    m_fc.status[uint32_t(done)] = FC_STATUS_DONE;
    m_fc.requests.clear();
    DownloadPause(true);
    EXPECT_EQ(m_fc.cancels, (std::vector<uint32_t>{uint32_t(open), uint32_t(extra)}));
    EXPECT_EQ(DownloadGetTrackedCount(0), 1u);  // the complete one is freed
    EXPECT_EQ(DownloadGetTrackedCount(1), 1u);
    EXPECT_EQ(Request({5}, 0x1), -1);
    EXPECT_EQ(Request({6}, 0x10000), -1);
    EXPECT_NE(Request({7}, 0x10), -1);  // untracked requests still go
    ASSERT_EQ(m_fc.requests.size(), 1u);
    m_fc.requests.clear();
    DownloadPause(false);
    ASSERT_EQ(m_fc.requests.size(), 4u);
    // Cancelable list first, each from its head.
    EXPECT_EQ(m_fc.requests[0].ids, std::vector<uint32_t>{2});
    EXPECT_EQ(m_fc.requests[1].ids, std::vector<uint32_t>{5});
    EXPECT_EQ(m_fc.requests[2].ids, std::vector<uint32_t>{3});
    EXPECT_EQ(m_fc.requests[3].ids, std::vector<uint32_t>{6});
    // The new numbers are kept: a cancel now names them.
    m_fc.cancels.clear();
    DownloadCancelAll();
    EXPECT_EQ(m_fc.cancels.size(), 4u);
    EXPECT_EQ(m_fc.cancels[0], m_fc.requests[0].sequence);
    EXPECT_EQ(DownloadGetTrackedCount(0) + DownloadGetTrackedCount(1), 0u);
}

TEST_F(DownloadApi, MapManifests) {
    Request({9}, 0x10000);
    m_fc.requests.clear();
    DownloadRequestMapManifests();
    EXPECT_EQ(m_fc.cancels.size(), 1u);
    ASSERT_EQ(m_fc.requests.size(), 2u);
    EXPECT_EQ(m_fc.requests[0].ids.size(), 3659u);
    EXPECT_EQ(m_fc.requests[0].options, 1u);
    EXPECT_EQ(m_fc.requests[1].ids.size(), 109u);
    EXPECT_EQ(m_fc.requests[1].options, 0u);
    EXPECT_EQ(DownloadGetTrackedCount(1), 2u);
    m_fc.requests.clear();
    DownloadRequestBaseManifest();
    EXPECT_EQ(DownloadGetTrackedCount(1), 0u);
    ASSERT_EQ(m_fc.requests.size(), 1u);
    EXPECT_EQ(m_fc.requests[0].ids.size(), 3659u);
}

// The tracker through the API: snapshot at tracking start, the hold bit
// cleared by a progress request, flushes every 5 s, auto-flush off while
// tracking.
TEST_F(DownloadApi, TrackingFigures) {
    m_fc.progress.indexTotal = 10;
    DownloadTrackSetState(true, false);
    EXPECT_EQ(m_fc.autoFlush, std::vector<bool>{false});
    m_fc.progress.totalReceived = 20000;
    m_fc.progress.downloadIndex = 1;
    m_fc.progress.bloatIndex = 1;
    m_fc.now += 100;
    DownloadFigures f = Progress();
    EXPECT_EQ(f.percent, 0u);  // held
    EXPECT_EQ(f.filesRemaining, -1);
    Request({1}, 0x2);
    f = Progress();
    EXPECT_GT(f.percent, 0u);
    EXPECT_EQ(f.filesRemaining, 9);
    EXPECT_EQ(f.status, DOWNLOAD_STATUS_DOWNLOADING);
    EXPECT_EQ(f.bytes, 20000u);
    EXPECT_EQ(m_fc.flushes, 0u);
    m_fc.now += 5000;
    Progress();
    EXPECT_EQ(m_fc.flushes, 1u);
    m_fc.state = 4;
    EXPECT_EQ(Progress().status, DOWNLOAD_STATUS_FAILED);
    DownloadTrackEnd();
    EXPECT_EQ(m_fc.autoFlush, (std::vector<bool>{false, true}));
    DownloadEnable(false);
    f = Progress();
    EXPECT_EQ(f.percent, 100u);
    EXPECT_EQ(f.status, DOWNLOAD_STATUS_LOADING);
}

}  // namespace
