// The tracker's figures against known answers that
// tools/refs/gen_dntrack_vectors.py computes on its own over scripted progress
// records, and the named cases of the figures and texts.
#include "game/download/dntrack.h"

#include <cstring>
#include <string>

#include "testsupport/vh_test.h"

namespace {

// One poll: its inputs, then the figures expected after the earlier polls of the same scenario,
// since the record alone does not determine them.
struct DnTrackPoll {
    uint32_t now, clientState;
    DownloadProgressRecord record;
    struct {
        uint32_t fraction, flush, changeKey, percent, status, bytes, bytesPerSecond;
        int32_t filesRemaining;
    } expected;
};

// Names the polls first to first + count - 1 of s_dnTrackPolls, to be run in order on one tracker
// reset at resetTime.
struct DnTrackScenario {
    uint32_t bits;
    DownloadProgressRecord snapshot;
    uint32_t resetTime, first, count;
};

#include "game/download/dntrack_vectors.inc"

DownloadFigures Poll(DownloadTracker* tracker, const DnTrackPoll& poll, bool* flush) {
    // Left uninitialised, since DownloadTrackerFigures clears the whole struct before it sets
    // fields.
    DownloadFigures f;
    DownloadTrackerFigures(tracker, poll.record, poll.clientState, poll.now, &f, flush);
    return f;
}

DownloadTracker Start(const DnTrackScenario& s) {
    DownloadTracker tracker = {};
    // Set before the reset, which keeps the bits and clears the rest.
    tracker.bits = s.bits;
    DownloadTrackerReset(&tracker, s.snapshot, s.resetTime);
    return tracker;
}

// A wrong fraction ends the test at once, because the next estimate starts from it and the later
// polls would differ as well. The figures checked with EXPECT let a failing poll show several
// differences together.
TEST(DownloadTrack, FiguresMatchTheReference) {
    unsigned scenario = 0;
    for (const DnTrackScenario& s : s_dnTrackScenarios) {
        DownloadTracker tracker = Start(s);
        for (uint32_t i = s.first; i < s.first + s.count; ++i) {
            const DnTrackPoll& p = s_dnTrackPolls[i];
            SCOPED_TRACE("scenario " + std::to_string(scenario) + " poll " +
                         std::to_string(i - s.first));
            bool flush = false;
            const DownloadFigures f = Poll(&tracker, p, &flush);
            ASSERT_EQ(tracker.fraction, p.expected.fraction);
            EXPECT_EQ(flush, p.expected.flush != 0);
            EXPECT_EQ(f.percent, p.expected.percent);
            EXPECT_EQ(f.status, p.expected.status);
            EXPECT_EQ(f.bytes, p.expected.bytes);
            EXPECT_EQ(f.bytesPerSecond, p.expected.bytesPerSecond);
            EXPECT_EQ(f.filesRemaining, p.expected.filesRemaining);
            ASSERT_EQ(f.changeKey, p.expected.changeKey);
        }
        ++scenario;
    }
}

// What the figures promise across every scripted run: the bar never goes
// back, stays at 4095 at most while files are not expanded, and is 4096
// once all are.
TEST(DownloadTrack, FractionRisesAndEndsAtOne) {
    for (const DnTrackScenario& s : s_dnTrackScenarios) {
        DownloadTracker tracker = Start(s);
        uint32_t last = 0;
        for (uint32_t i = s.first; i < s.first + s.count; ++i) {
            const DnTrackPoll& p = s_dnTrackPolls[i];
            bool flush;
            Poll(&tracker, p, &flush);
            EXPECT_GE(tracker.fraction, last);
            last = tracker.fraction;
            // The value 1 is DOWNLOAD_TRACK_HOLD. Under a hold or an incomplete count the estimate
            // returns the old fraction without looking at the file counts, so only the rise is
            // checked.
            if (!(s.bits & 1) && !p.record.countIncomplete) {
                if (p.record.bloatIndex == p.record.totalFileCount)
                    EXPECT_EQ(tracker.fraction, DOWNLOAD_FRACTION_ONE);
                else
                    EXPECT_LE(tracker.fraction, DOWNLOAD_FRACTION_ONE - 1);
            }
        }
    }
}

// No file done yet: 15360 bytes a file. 10 files, none in transfer:
// expected = 10 * 15360 + 131072 = 284672 bytes; a step is (7000 + 284672
// + 4094) / 4095 = 72 bytes, so 7000 bytes give 97 steps (an average of 0
// would make it 34 bytes and 205 steps).
TEST(DownloadTrack, DefaultAverageBeforeAnyFile) {
    // Only receivedBytes moves from the snapshot, so no file counts as done and the default
    // average is used unblended.
    DownloadProgressRecord snap = {};
    snap.totalFileCount = 10;
    snap.bloatIndex = 0;
    DownloadTracker tracker = {};
    DownloadTrackerReset(&tracker, snap, 0);
    DownloadProgressRecord p = snap;
    p.receivedBytes = 7000;
    // The cap: no file expanded of 10: (4096 + 5) / 10 = 410.
    EXPECT_EQ(DownloadTrackerEstimate(&tracker, p, 10), 97u);
    // 6984 bytes are spent; the 16 left over do not pay for another step of 72 and stay for a
    // later poll.
    EXPECT_EQ(tracker.consumed, 97u * 72);
}

TEST(DownloadTrack, ExpandedAndDecompressingFigures) {
    DownloadProgressRecord snap = {};
    snap.totalFileCount = 10;
    DownloadTracker tracker = {};
    DownloadTrackerReset(&tracker, snap, 0);
    DownloadProgressRecord p = snap;
    p.receivedBytes = 150000;
    p.downloadIndex = 10;
    p.bloatIndex = 8;
    DownloadFigures f;
    bool flush;
    // Expected bytes are 0 here, so the cap alone stops the fraction, at (9 * 4096 + 5) / 10 =
    // 3686. The 100 ms since the reset allow 10 expanded files, so none of the 8 is skipped.
    DownloadTrackerFigures(&tracker, p, DOWNLOAD_CLIENT_RUNNING, 100, &f, &flush);
    EXPECT_EQ(f.status, DOWNLOAD_STATUS_DECOMPRESSING);
    EXPECT_EQ(f.filesRemaining, 2);
    wchar_t text[64];
    DownloadFormatFilesRemaining(f.filesRemaining, text, 64);
    EXPECT_STREQ(text, L"2 files remaining");
    p.bloatIndex = 10;
    DownloadTrackerFigures(&tracker, p, DOWNLOAD_CLIENT_COMPLETE, 200, &f, &flush);
    EXPECT_EQ(tracker.fraction, DOWNLOAD_FRACTION_ONE);
    EXPECT_EQ(f.percent, 100u);
    EXPECT_EQ(f.status, DOWNLOAD_STATUS_LOADING);
    EXPECT_EQ(f.filesRemaining, 0);
    // The bytes have not changed since the first poll, so the ring holds one sample and the rate
    // is 0 in both polls; only the clock differs.
    const uint32_t key = f.changeKey;
    DownloadTrackerFigures(&tracker, p, DOWNLOAD_CLIENT_COMPLETE, 300, &f, &flush);
    EXPECT_EQ(f.changeKey, key);  // nothing changed: no redraw
}

TEST(DownloadTrack, StalledRateFalls) {
    DownloadProgressRecord snap = {};
    snap.totalFileCount = 5;
    DownloadTracker tracker = {};
    DownloadTrackerReset(&tracker, snap, 0);
    DownloadProgressRecord p = snap;
    uint32_t now = 0;
    // Eight samples fill the ring and give seven gaps of 100 ms and 50000 bytes each.
    for (int i = 0; i < 8; ++i) {
        now += 100;
        p.receivedBytes += 50000;
        DownloadTrackerRate(&tracker, p, now);
    }
    uint32_t last = DownloadTrackerRate(&tracker, p, now);
    EXPECT_EQ(last, 500000u);
    for (int i = 0; i < 6; ++i) {
        now += 1000;
        // The grace time is 200 ms, twice the mean gap. The first second of silence thus adds 800
        // ms, and 350000 bytes over 1500 ms give 233333.
        const uint32_t rate = DownloadTrackerRate(&tracker, p, now);
        EXPECT_LT(rate, last);
        last = rate;
    }
    // 350000 bytes over 700 ms, then 6 s of nothing: 350000 * 1000 / (700 +
    // 6000 - 200).
    EXPECT_EQ(last, 53846u);
}

TEST(DownloadTrack, StatusTexts) {
    const struct {
        uint32_t status, bytes, rate;
        const wchar_t* text;
    } cases[] = {
        {DOWNLOAD_STATUS_CONNECTING, 0, 0, L"Connecting to Brennick"},
        {DOWNLOAD_STATUS_DOWNLOADING, 1023999, 511, L"Downloading 999KB (0KB/sec)"},
        {DOWNLOAD_STATUS_DOWNLOADING, 1024000, 512, L"Downloading 1.0MB (1KB/sec)"},
        {DOWNLOAD_STATUS_DOWNLOADING, 1536000, 20480, L"Downloading 1.5MB (20KB/sec)"},
        {DOWNLOAD_STATUS_DOWNLOADING, 4000000000u, 0, L"Downloading 3906.2MB (0KB/sec)"},
        {DOWNLOAD_STATUS_DECOMPRESSING, 5, 5, L"Decompressing"},
        {DOWNLOAD_STATUS_LOADING, 0, 0, L"Loading"},
        {DOWNLOAD_STATUS_FAILED, 0, 0, L"Download failed!"},
    };
    // The download cases sit on both sides of two edges: 1023999 and 1024000 bytes switch from KB
    // to MB, 511 and 512 round to 0 and 1 KB. 4000000000 does not fit a signed 32-bit number, and
    // its 3906.25 must be cut to 3906.2.
    for (const auto& c : cases) {
        DownloadFigures f = {};
        f.status = c.status;
        f.bytes = c.bytes;
        f.bytesPerSecond = c.rate;
        wchar_t text[64];
        DownloadFormatStatus(f, text, 64);
        EXPECT_STREQ(text, c.text);
    }
    wchar_t text[64];
    DownloadFormatFilesRemaining(1, text, 64);
    EXPECT_STREQ(text, L"1 file remaining");
    // The buffer still holds the line for 1 file, so an empty result shows that -1 overwrites it.
    DownloadFormatFilesRemaining(-1, text, 64);
    EXPECT_STREQ(text, L"");
}

// The two calls differ only in the hold bit: 100 without it, 0 with it, and the key equals the
// percentage.
TEST(DownloadTrack, DisabledFigures) {
    DownloadFigures f;
    DownloadTrackerFiguresDisabled(0, &f);
    EXPECT_EQ(f.percent, 100u);
    EXPECT_EQ(f.changeKey, 100u);
    EXPECT_EQ(f.status, DOWNLOAD_STATUS_LOADING);
    EXPECT_EQ(f.filesRemaining, -1);
    DownloadTrackerFiguresDisabled(DOWNLOAD_TRACK_HOLD, &f);
    EXPECT_EQ(f.percent, 0u);
    EXPECT_EQ(f.changeKey, 0u);
}

}  // namespace
