// The download API over a recording fake of the file client.
#include "game/download/dnapi.h"

#include <map>
#include <vector>

#include "base/rtl/path.h"
#include "base/rtl/str.h"
#include "game/download/dnarchive.h"
#include "net/filecli/fcapi.h"
#include "testsupport/fakedownload.h"
#include "testsupport/tempdir.h"
#include "testsupport/vh_test.h"

namespace {

using FakeFileClient = vhtest::FakeDownloadClient;

// Runs each test against the fake client, which counts as started here; DownloadLifecycle switches
// that off again. The tests read what the fake recorded and steer it through its progress, status,
// state and clock.
class DownloadApi : public ::testing::Test {
protected:
    void SetUp() override {
        m_fc.Install();
    }
    void TearDown() override { m_fc.Uninstall(); }
    int32_t Request(std::vector<uint32_t> ids, uint32_t flags) {
        return DownloadRequestFiles(uint32_t(ids.size()), ids.data(), flags);
    }
    // A full poll and not just a read: it sends the batch and can run deferred calls and free the
    // tracked lists, which several tests use on purpose.
    DownloadFigures Progress() {
        DownloadFigures f;
        DownloadGetProgress(&f.changeKey, &f.percent, &f.status, &f.bytes, &f.bytesPerSecond,
                            &f.filesRemaining);
        return f;
    }
    FakeFileClient m_fc;
};

// Each row pairs request flags with the options word the client must get. For example 0x34 is high
// priority (2), no dependencies (0x20) and all files (0x40), together 0x62.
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
        // The recorded requests are cleared for each row, but the tracked lists go on growing; the
        // counts after the loop cover all rows.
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
    // The count is 1, so it is the disabled state that fails the assertion. DownloadRequestFiles
    // above drops the same case quietly.
    EXPECT_ASSERTS(DownloadSubmit(1, nullptr, 0), "count && DownloadIsEnabled()");
    DownloadEnable(true);
    // Low priority without a cancelable flag is refused.
    EXPECT_ASSERTS(Request({1}, 0x8),
                   "!(flags & DOWNLOAD_FLAG_LOW_PRIORITY) || (flags & (DOWNLOAD_FLAG_CANCELABLE | "
                   "DOWNLOAD_FLAG_CANCELABLE_EXTRA))");
    DownloadTrackSetState(true, true);
    // Flags 0x9 satisfy the first low-priority rule, so the loading screen set just before is what
    // fails here.
    EXPECT_ASSERTS(Request({1}, 0x9),
                   "!(flags & DOWNLOAD_FLAG_LOW_PRIORITY) || !ITrackIsLoadingScreenActive()");
}

TEST_F(DownloadApi, ModeMergesRunsOfEqualFlags) {
    DownloadSetMode(1);
    Request({1}, 0x1);
    Request({2, 3}, 0x1);
    // Both requests have equal flags and stay in the batch until something sends it.
    EXPECT_TRUE(m_fc.requests.empty());
    Request({4}, 0x11);  // other flags: the first run goes
    ASSERT_EQ(m_fc.requests.size(), 1u);
    EXPECT_EQ(m_fc.requests[0].ids, (std::vector<uint32_t>{1, 2, 3}));
    DownloadSetMode(0);  // flushes the second run
    ASSERT_EQ(m_fc.requests.size(), 2u);
    EXPECT_EQ(m_fc.requests[1].ids, (std::vector<uint32_t>{4}));
    EXPECT_EQ(m_fc.requests[1].options, 2u);
    // Three calls leave two entries, because a merged run is tracked as one request.
    EXPECT_EQ(DownloadGetTrackedCount(0), 2u);

    // Equal flags: one request.
    m_fc.requests.clear();
    DownloadSetMode(1);
    Request({5}, 0x10);
    Request({6}, 0x10);
    uint32_t bytes;
    // Called for its poll, which sends the batch; the byte count itself is not checked.
    DownloadGetReceivedBytes(&bytes);
    ASSERT_EQ(m_fc.requests.size(), 1u);
    EXPECT_EQ(m_fc.requests[0].ids, (std::vector<uint32_t>{5, 6}));
}

TEST_F(DownloadApi, ModeValues) {
    for (uint32_t mode = 0; mode < 5; ++mode)
        DownloadSetMode(mode);
    // Modes 0 and 3 share a value, as do 1 and 2.
    EXPECT_EQ(m_fc.modes,
              (std::vector<uint32_t>{1, 0x40000002, 0x40000002, 1, 0xC0000002}));
    EXPECT_ASSERTS(DownloadSetMode(5), "No valid case for switch variable 'mode'");
    // The rejected mode has not reached the client.
    EXPECT_EQ(m_fc.modes.size(), 5u);
}

// Run counts of the two functions below. They are globals because a DownloadDeferFn is a plain
// function pointer and cannot carry state.
uint32_t s_calls[2];
// Adds 40 so that a result handed back from an immediate run (41) differs from the 0 of a queued
// call.
uint32_t CallA() { return ++s_calls[0] + 40; }
uint32_t CallB() { return ++s_calls[1]; }

TEST_F(DownloadApi, DeferredCalls) {
    s_calls[0] = s_calls[1] = 0;
    EXPECT_EQ(DownloadDeferCall(CallA, false), 41u);  // nothing active: at once
    EXPECT_EQ(s_calls[0], 1u);

    // Makes downloading active, so the calls that follow are queued.
    Request({1, 2}, 0x1);
    EXPECT_EQ(DownloadDeferCall(CallA, false), 0u);
    EXPECT_EQ(DownloadDeferCall(CallA, false), 0u);  // queued once
    EXPECT_EQ(DownloadDeferCall(CallB, true), 0u);
    EXPECT_EQ(s_calls[0], 1u);
    // The request waits for the manifest: nothing counted yet, which is not
    // everything downloaded.
    m_fc.progress.waiting = 1;
    // Both indexes are still equal here, so the waiting count alone holds the deferred calls back.
    Progress();
    EXPECT_EQ(s_calls[0], 1u);
    EXPECT_TRUE(DownloadIsActive());
    m_fc.progress.waiting = 0;
    m_fc.progress.indexTotal = 2;
    m_fc.progress.downloadIndex = 1;
    // One of two files is done, and the poll must not run anything.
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
    // Downloading is no longer active, yet the poll still checks for idle; the idle list does not
    // depend on the active flag.
    Progress();
    EXPECT_EQ(s_calls[0], 2u);
    EXPECT_EQ(s_calls[1], 1u);
    EXPECT_EQ(DownloadGetTrackedCount(0), 0u);

    Request({3}, 0);
    DownloadDeferCall(CallB, true);
    DownloadDeferCancel(CallB);
    // The counts still agree and the client is still idle, so this poll would run CallB had it not
    // been removed.
    Progress();
    EXPECT_EQ(s_calls[1], 1u);
}

TEST_F(DownloadApi, PauseAndResume) {
    const int32_t done = Request({1}, 0x1);
    const int32_t open = Request({2}, 0x1);
    const int32_t extra = Request({3}, 0x10000);
    Request({4}, 0x10);  // untracked
    // Marks the first request complete, so the pause must drop it without cancelling it.
    m_fc.status[uint32_t(done)] = FC_STATUS_DONE;
    m_fc.requests.clear();
    DownloadPause(true);
    EXPECT_EQ(m_fc.cancels, (std::vector<uint32_t>{uint32_t(open), uint32_t(extra)}));
    EXPECT_EQ(DownloadGetTrackedCount(0), 1u);  // the complete one is freed
    EXPECT_EQ(DownloadGetTrackedCount(1), 1u);
    // Refused while paused but still tracked, which is why files 5 and 6 appear in the resumed
    // requests below.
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
    // All four resumed requests are open, so each is cancelled under its new number.
    EXPECT_EQ(m_fc.cancels.size(), 4u);
    EXPECT_EQ(m_fc.cancels[0], m_fc.requests[0].sequence);
    EXPECT_EQ(DownloadGetTrackedCount(0) + DownloadGetTrackedCount(1), 0u);
}

TEST_F(DownloadApi, MapManifests) {
    // An older manifest request, which the call below has to cancel and replace.
    Request({9}, 0x10000);
    m_fc.requests.clear();
    DownloadRequestMapManifests();
    EXPECT_EQ(m_fc.cancels.size(), 1u);
    ASSERT_EQ(m_fc.requests.size(), 2u);
    EXPECT_EQ(m_fc.requests[0].ids.size(), 3659u);
    // The large base list goes at normal priority and the smaller extra list at low priority.
    EXPECT_EQ(m_fc.requests[0].options, 1u);
    EXPECT_EQ(m_fc.requests[1].ids.size(), 109u);
    EXPECT_EQ(m_fc.requests[1].options, 0u);
    // The two new requests; the older one has left the list.
    EXPECT_EQ(DownloadGetTrackedCount(1), 2u);
    m_fc.requests.clear();
    DownloadRequestBaseManifest();
    // The base request alone carries no cancelable flag, so it empties the extra list and adds
    // nothing to it.
    EXPECT_EQ(DownloadGetTrackedCount(1), 0u);
    ASSERT_EQ(m_fc.requests.size(), 1u);
    EXPECT_EQ(m_fc.requests[0].ids.size(), 3659u);
}

// The tracker through the API: snapshot at tracking start, the hold bit
// cleared by a progress request, flushes every 5 s, auto-flush off while
// tracking.
TEST_F(DownloadApi, TrackingFigures) {
    m_fc.progress.indexTotal = 10;
    // Takes the snapshot with the hold bit set, before any bytes are received, so the bytes set
    // below count in full.
    DownloadTrackSetState(true, false);
    EXPECT_EQ(m_fc.autoFlush, std::vector<bool>{false});
    m_fc.progress.totalReceived = 20000;
    m_fc.progress.downloadIndex = 1;
    m_fc.progress.bloatIndex = 1;
    m_fc.now += 100;
    DownloadFigures f = Progress();
    EXPECT_EQ(f.percent, 0u);  // held
    EXPECT_EQ(f.filesRemaining, -1);
    // The progress flag ends the hold, whichever file is asked for.
    Request({1}, 0x2);
    f = Progress();
    EXPECT_GT(f.percent, 0u);
    // Ten files in total less the one downloaded.
    EXPECT_EQ(f.filesRemaining, 9);
    EXPECT_EQ(f.status, DOWNLOAD_STATUS_DOWNLOADING);
    EXPECT_EQ(f.bytes, 20000u);
    EXPECT_EQ(m_fc.flushes, 0u);
    // The clock now stands 5100 ms after tracking began; at 100 ms there was no flush yet.
    m_fc.now += 5000;
    Progress();
    EXPECT_EQ(m_fc.flushes, 1u);
    m_fc.state = 4;
    EXPECT_EQ(Progress().status, DOWNLOAD_STATUS_FAILED);
    DownloadTrackEnd();
    EXPECT_EQ(m_fc.autoFlush, (std::vector<bool>{false, true}));
    DownloadEnable(false);
    // With downloading disabled the figures no longer come from the client, whose state is still
    // the failed one.
    f = Progress();
    EXPECT_EQ(f.percent, 100u);
    EXPECT_EQ(f.status, DOWNLOAD_STATUS_LOADING);
}

// ---- The file client's start and the shell's end, over the local archive
// beside the program.

bool s_openFails;
// Positional, in the order of DownloadArchiveHooks. The open still reaches a real archive file,
// while the patch, instance, elevation and access checks all succeed; the empty sleep lets failed
// tries repeat without delay.
const DownloadArchiveHooks LOCAL_ARCHIVE = {
    [] { return true; },
    [](const char*, int* busy) {
        *busy = 0;
        return 0;
    },
    [](const wchar_t* path, uint32_t flags, uint32_t* error, ArchiveProgressProc progress) {
        if (s_openFails) {
            *error = 5;
            return HArchive(nullptr);
        }
        return ArchiveOpen(path, flags, error, progress);
    },
    [] { return true; },
    [](const wchar_t*) { return true; },
    [](uint32_t) {},
    [](const char*) {},
};

class DownloadLifecycle : public DownloadApi {
protected:
    void SetUp() override {
        DownloadApi::SetUp();
        // Has to follow the base SetUp, which leaves the client counted as started.
        DownloadSetClientRunningForTest(false);
        s_openFails = false;
        DownloadArchiveSetTestHooks(&LOCAL_ARCHIVE);
    }
    void TearDown() override {
        // The file is closed when the last reference goes, which must happen before it can be
        // deleted.
        while (DownloadArchiveGetRefCount())
            DownloadArchiveRelease();
        DownloadArchiveSetTestHooks(nullptr);
        wchar_t folder[PATH_CHARS], name[PATH_CHARS], path[PATH_CHARS];
        PathGetProgramDirectory(folder, PATH_CHARS);
        // Builds the same path as ArchivePath in dnarchive.cpp, so the file a test created is
        // found and removed.
        StrPrintf(name, PATH_CHARS, L"%s.dat", ProgramGetShortName());
        PathCombine(path, folder, name, PATH_CHARS);
        EXPECT_TRUE(vhtest::RemoveFileWhenFree(path));
        DownloadApi::TearDown();
    }
};

TEST_F(DownloadLifecycle, StartAndShutdown) {
    // The start-up's own reference, then the step's: the client starts once.
    ASSERT_TRUE(DownloadSetupArchive());
    ASSERT_TRUE(DownloadStartFileClient(1));
    EXPECT_EQ(m_fc.starts, std::vector<uint32_t>{1});
    EXPECT_EQ(m_fc.modes, std::vector<uint32_t>{1}) << "download mode 0";
    EXPECT_EQ(DownloadArchiveGetRefCount(), 2u);
    // Takes a third reference but does not start the client again.
    ASSERT_TRUE(DownloadStartFileClient(1));
    EXPECT_EQ(m_fc.starts.size(), 1u);

    // A file of the archive is present; requests are tracked.
    HFile file = ArchiveOpenFile(DownloadArchiveGetHandle(), 4242, 0, FILE_OPEN_WRITE);
    ASSERT_TRUE(file);
    const uint8_t byte = 7;
    ASSERT_TRUE(FileHandleWrite(file, &byte, 1));
    HandleClose(file);
    EXPECT_TRUE(DownloadIsFilePresent(4242));
    EXPECT_FALSE(DownloadIsFilePresent(4243));
    Request({5}, DOWNLOAD_FLAG_CANCELABLE);
    Request({6}, DOWNLOAD_FLAG_CANCELABLE_EXTRA);
    // Queued because the requests above made downloading active; the shutdown drops it without
    // running it.
    DownloadDeferCall([]() -> uint32_t { return 0; }, false);

    DownloadShutdown();
    EXPECT_EQ(m_fc.stops, 1u);
    EXPECT_EQ(DownloadArchiveGetRefCount(), 0u);
    EXPECT_FALSE(DownloadArchiveGetHandle());
    EXPECT_FALSE(DownloadIsFilePresent(4242)) << "not open any more";
    EXPECT_EQ(DownloadGetTrackedCount(0) + DownloadGetTrackedCount(1), 0u);
    EXPECT_FALSE(DownloadIsActive());
    // Nothing left to stop.
    DownloadShutdown();
    EXPECT_EQ(m_fc.stops, 1u);
}

// Before the start-up step's file client runs (and after the end) nothing
// reaches it: requests are dropped, the mode is kept for later, polls find
// nothing to do.
TEST_F(DownloadLifecycle, WithoutFileClientNothingIsAsked) {
    // Dropped rather than refused: the result is 0, not -1, and nothing is tracked.
    EXPECT_EQ(Request({5}, DOWNLOAD_FLAG_CANCELABLE), 0);
    DownloadSetMode(3);
    EXPECT_FALSE(DownloadPollArchive());
    DownloadTrackSetState(true, true);
    DownloadFigures f = Progress();
    EXPECT_EQ(f.filesRemaining, -1);
    DownloadTrackEnd();
    EXPECT_TRUE(m_fc.requests.empty());
    EXPECT_TRUE(m_fc.modes.empty());
    // Neither the polls nor the start of tracking ticked the client's archive.
    EXPECT_EQ(m_fc.ticks, 0u);
    EXPECT_EQ(DownloadGetTrackedCount(0), 0u);
}

TEST_F(DownloadLifecycle, DisabledOrWithoutArchiveNoClient) {
    DownloadEnable(false);
    // Being disabled counts as success, and no archive reference is taken.
    EXPECT_TRUE(DownloadStartFileClient(0));
    EXPECT_TRUE(m_fc.starts.empty());
    EXPECT_EQ(DownloadArchiveGetRefCount(), 0u);

    DownloadEnable(true);
    s_openFails = true;
    EXPECT_FALSE(DownloadStartFileClient(0));
    EXPECT_TRUE(m_fc.starts.empty());
    // The failed start still holds its reference. The shutdown returns it and has no client to
    // stop.
    DownloadShutdown();
    EXPECT_EQ(m_fc.stops, 0u);
    EXPECT_EQ(DownloadArchiveGetRefCount(), 0u);
}

}  // namespace
