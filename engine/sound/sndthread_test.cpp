/*
 * Tests the sound decoder's background work: which files stream, the skip header, whole decodes,
 * stream refills, fades and task lifetime. Most tests run without the thread: they create a task,
 * run passes by hand, poll for the buffer, move the clock and reap. Two tests use the real thread,
 * one to stop it with work queued and one to mix all operations at random. A poll that yields a
 * buffer gives the caller a reference to release; it also closes the handle of a whole decode, but
 * leaves a stream's open. Reaps act only once 166 ms have passed since the last.
 */
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/rtl/random.h"
#include "engine/sound/mp3/mp3api.h"
#include "engine/sound/mp3/mp3whole_test.h"
#include "engine/sound/sndtestenv.h"
#include "engine/sound/sndthread.h"

namespace {

using sndtest::SoundEnv;

// One row of the included table: the fade length and base handed to SndFadeOut, and the time at
// which the pass looks at it. `volume` is the exact value that pass must send to SetVolume, and
// `more` says whether the fade is still running, which decides the wait the pass returns.
struct SndFadeCase {
    uint32_t fadeMs;
    int32_t base;
    uint32_t elapsed;
    int32_t volume;
    bool more;
};
#include "engine/sound/snd_fade_vectors.inc"

std::vector<uint8_t> Mp3File(const char* name) {
    return sndtest::ReadFile(std::string(VH_MP3_DATA) + "/" + name);
}

// Builds the 11-byte header: three letters, then both skips with the low byte first, so 0x01020304
// is stored as 04 03 02 01. The shifts give the same bytes on a machine of either byte order.
std::vector<uint8_t> SkipHeader(uint32_t start, uint32_t end) {
    std::vector<uint8_t> header = {'A', 'M', 'P'};
    for (uint32_t value : {start, end})
        for (int i = 0; i < 4; ++i)
            header.push_back((uint8_t)(value >> (8 * i)));
    return header;
}

TEST(SndShouldStream, SizesFlagsAndSkips) {
    // 300 KiB is 307200 bytes, over the 262144 limit, so by size alone every case but the first
    // would stream. Where such a file decodes whole, the header and the flags made the difference.
    std::vector<uint8_t> plain(300 * 1024, 0);
    std::vector<uint8_t> skipped = SkipHeader(1105, 0);
    skipped.resize(300 * 1024, 0);
    std::vector<uint8_t> zeroSkips = SkipHeader(0, 0);
    zeroSkips.resize(300 * 1024, 0);
    // One non-zero skip on either side is enough to count as skips; a header with two zeros is
    // treated like no header at all.
    std::vector<uint8_t> endOnly = SkipHeader(0, 7);
    endOnly.resize(300 * 1024, 0);
    const struct {
        const char* name;
        const std::vector<uint8_t>* data;
        uint32_t bytes;
        uint32_t flags;
        bool stream;
    } cases[] = {
        {"262144 bytes decode whole", &plain, 262144, 0, false},
        {"262145 bytes stream", &plain, 262145, 0, true},
        {"a looping file with skips decodes whole", &skipped, (uint32_t)skipped.size(), SND_FLAG_LOOPING, false},
        {"a timed file with an end skip decodes whole", &endOnly, (uint32_t)endOnly.size(), SND_FLAG_TIMED, false},
        {"a one-shot with skips streams", &skipped, (uint32_t)skipped.size(), 0, true},
        {"a looping file with zero skips streams", &zeroSkips, (uint32_t)zeroSkips.size(), SND_FLAG_LOOPING, true},
        {"a looping file without header streams", &plain, (uint32_t)plain.size(), SND_FLAG_LOOPING, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SndShouldStream(c.data->data(), c.bytes, c.flags), c.stream) << c.name;
}

TEST(SndReadSkipHeader, TenAndElevenBytes) {
    std::vector<uint8_t> file = SkipHeader(0x01020304, 0xA0B0C0D0);
    ASSERT_EQ(file.size(), 11u);
    // The 9s show that a failed read writes zeros into both skips instead of leaving them as they
    // were.
    uint32_t skips[2] = {9, 9};
    const uint8_t* data = file.data();
    // One byte short of a header: the read must fail and leave the pointer and the count alone.
    uint32_t bytes = 10;
    EXPECT_FALSE(SndReadSkipHeader(&data, &bytes, skips));
    EXPECT_EQ(data, file.data());
    EXPECT_EQ(bytes, 10u);
    EXPECT_EQ(skips[0], 0u);
    EXPECT_EQ(skips[1], 0u);
    // Exactly one header and no data behind it still reads: the pointer moves 11 bytes on and the
    // count drops to 0.
    bytes = 11;
    EXPECT_TRUE(SndReadSkipHeader(&data, &bytes, skips));
    EXPECT_EQ(data, file.data() + 11);
    EXPECT_EQ(bytes, 0u);
    EXPECT_EQ(skips[0], 0x01020304u);
    EXPECT_EQ(skips[1], 0xA0B0C0D0u);
    // The length is right but the third letter is not, so the refusal comes from the letters.
    file[2] = 'X';
    data = file.data();
    bytes = 11;
    EXPECT_FALSE(SndReadSkipHeader(&data, &bytes, skips));
    EXPECT_EQ(bytes, 11u);
}

// The sound system on the recording device with the decode thread's state
// started but no thread: the test runs the passes and owns the clock.
class DecodeTest : public SoundEnv {
public:
    void SetUp() override {
        SoundEnv::SetUp();
        // The clock is a plain function that reads the static s_now, so a test moves the decoder's
        // time by assigning to s_now.
        ISndDecodeSetClock([] { return SoundEnv::s_now; });
        ISndDecodeStartWithoutThread();
    }
    void TearDown() override {
        // The stop comes first: it deletes the tasks that are left, and with them their buffer
        // references, while the clock and the device are still there.
        SndDecodeThreadStop();
        ISndDecodeSetClock(nullptr);
        SoundEnv::TearDown();
    }
    // Passes until the task is done (at most `passes`).
    bool RunUntilDone(HDecodeTask* task, SndDevBuffer** buffer, uint32_t* bytes,
                      SndWaveFormat* format, unsigned passes = 10000) {
        // Polling comes before the pass, so a finished task costs no pass, but the outcome of the
        // last allowed pass is not polled: with `passes` at 1, a task which that pass finishes
        // still returns false.
        for (unsigned i = 0; i < passes; ++i) {
            if (SndDecodePoll(task, buffer, bytes, format))
                return true;
            ISndDecodePass();
        }
        return false;
    }
    // Deletes the done tasks at once (the reap period passed).
    void Reap() {
        // 200 ms is more than the 166 ms reap period, so the reap acts whenever the last one ran.
        s_now += 200;
        SndDecodeReap();
    }
};

// A looping file with skips is decoded whole and trimmed: the skips count
// samples of one channel in bytes of one sample, rounded down to whole
// frames, so that a stereo file keeps its left and right samples in order
// (1105 samples of 16-bit stereo: 2208 bytes, not 2210).
TEST_F(DecodeTest, ALoopingFileWithSkipsDecodesWholeAndLosesWholeFrames) {
    // In the third row 2 samples are 4 bytes, one stereo frame, while 1 sample is 2 bytes and
    // rounds down to 0. Likewise 333 samples are 666 bytes, cut to 664 in stereo. A mono frame is
    // 2 bytes, so nothing is rounded there.
    const struct {
        const char* name;
        uint32_t startSkip, endSkip;
        uint16_t channels;
        uint32_t cutStart, cutEnd;  // bytes
    } cases[] = {
        {"m1_44k_js128.mp3", 1105, 0, 2, 2208, 0},
        {"m1_44k_js128.mp3", 1105, 333, 2, 2208, 664},
        {"m1_44k_js128.mp3", 2, 1, 2, 4, 0},
        {"m25_8k_mono.mp3", 1105, 0, 1, 2210, 0},
        {"m25_8k_mono.mp3", 1105, 333, 1, 2210, 666},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " " << c.startSkip << " " << c.endSkip);
        const std::vector<uint8_t> clip = Mp3File(c.name);
        ASSERT_FALSE(clip.empty());
        // The clip is repeated until its size alone would call for streaming; the looping flag
        // together with a non-zero skip is what keeps the file a whole decode.
        std::vector<uint8_t> body;
        while (body.size() < 300 * 1024)
            body.insert(body.end(), clip.begin(), clip.end());
        std::vector<uint8_t> file = SkipHeader(c.startSkip, c.endSkip);
        file.insert(file.end(), body.begin(), body.end());
        ASSERT_FALSE(SndShouldStream(file.data(), (uint32_t)file.size(), SND_FLAG_LOOPING));
        const std::vector<uint8_t> whole = mp3test::DecodeWholeBytes(body);
        // Keeps the unsigned subtraction below from wrapping.
        ASSERT_GT(whole.size(), c.cutStart + c.cutEnd);
        const size_t kept = whole.size() - c.cutStart - c.cutEnd;

        HDecodeTask task = SndDecodeCreate(nullptr, file.data(), (uint32_t)file.size(),
                                           SND_FLAG_LOOPING, nullptr);
        // A whole decode counts as pending from its creation, before any pass has run.
        EXPECT_EQ(SndDecodeGetPendingStatic(), 1u);
        SndDevBuffer* buffer = nullptr;
        uint32_t bytes = 0;
        SndWaveFormat format{};
        ASSERT_TRUE(RunUntilDone(&task, &buffer, &bytes, &format));
        EXPECT_EQ(task, nullptr) << "a static task's handle closes at its poll";
        ASSERT_NE(buffer, nullptr);
        EXPECT_EQ(format.channels, c.channels);
        EXPECT_EQ(bytes, kept);
        EXPECT_EQ(bytes % (2u * c.channels), 0u) << "whole frames";
        // This copy is taken before the reap, while the finished task still holds its reference.
        // After the reap only the test's own is left.
        const auto record = dev.Get(buffer);
        EXPECT_EQ(record.refs, 2) << "the task's and the poller's";
        ASSERT_EQ(record.pcm->size(), kept);
        EXPECT_TRUE(std::equal(record.pcm->begin(), record.pcm->end(), whole.begin() + c.cutStart));
        EXPECT_EQ(record.flags & SND_FLAG_LOOPING, SND_FLAG_LOOPING);
        Reap();
        EXPECT_EQ(ISndDecodeTaskCount(), 0u);
        EXPECT_EQ(SndDecodeGetPendingStatic(), 0u);
        EXPECT_EQ(dev.Get(buffer).refs, 1);
        dev.ReleaseBuffer(buffer);
    }
}

TEST_F(DecodeTest, SkipsAreCutToWhatWasDecoded) {
    const std::vector<uint8_t> clip = Mp3File("m25_8k_mono.mp3");
    const std::vector<uint8_t> whole = mp3test::DecodeWholeBytes(clip);
    ASSERT_GT(whole.size(), 1000u);
    // The clip is 16-bit mono, two bytes a sample, so a skip of `samples` covers everything
    // decoded.
    const uint32_t samples = (uint32_t)whole.size() / 2;
    // `from` and `length` are bytes: skips of 10 and 20 samples cut 20 and 40 bytes and leave the
    // size less 60. A skip larger than what is left takes just the rest. 0x80000000 samples are
    // 2^32 bytes, which would be 0 as a 32-bit product and keep the data, so that row expects
    // nothing to remain.
    const struct {
        uint32_t start, end;
        size_t from, length;
    } cases[] = {
        {0, 0, 0, whole.size()},
        {10, 20, 20, whole.size() - 60},
        {samples, 0, whole.size(), 0},
        {samples + 1, 0, whole.size(), 0},
        {0, samples + 1, 0, 0},
        {samples / 2, samples, whole.size() / 2 * 2 / 2, 0},
        {0xFFFFFFFF, 0xFFFFFFFF, whole.size(), 0},
        {3, 0x80000000, 6, 0},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> file = SkipHeader(c.start, c.end);
        file.insert(file.end(), clip.begin(), clip.end());
        // With flags of 0 the skips still apply: trimming belongs to the whole decode, not to
        // looping.
        HDecodeTask task = SndDecodeCreate(nullptr, file.data(), (uint32_t)file.size(), 0, nullptr);
        SndDevBuffer* buffer = nullptr;
        uint32_t bytes = 0;
        SndWaveFormat format{};
        ASSERT_TRUE(RunUntilDone(&task, &buffer, &bytes, &format)) << c.start << " " << c.end;
        EXPECT_EQ(task, nullptr);
        // A decode that ends up empty is still done: the poll returns true and closes the handle,
        // but there is no buffer to compare or release.
        if (!c.length) {
            EXPECT_EQ(buffer, nullptr) << "an empty decode makes no buffer: " << c.start << " " << c.end;
            continue;
        }
        ASSERT_NE(buffer, nullptr);
        const auto pcm = *dev.Get(buffer).pcm;
        ASSERT_EQ(pcm.size(), c.length) << c.start << " " << c.end;
        EXPECT_TRUE(std::equal(pcm.begin(), pcm.end(), whole.begin() + (ptrdiff_t)c.from));
        dev.ReleaseBuffer(buffer);
    }
    // The finished tasks of all rows wait here with their buffer references, and one reap deletes
    // them together.
    Reap();
    EXPECT_EQ(ISndDecodeTaskCount(), 0u);
    EXPECT_EQ(dev.LiveBuffers(), 0u);
}

// Streams: the ring the device holds against the whole decode, pass by pass.
class StreamTest : public DecodeTest {
public:
    struct Run {
        bool looping;
        std::vector<uint32_t> stepsMs;
    };
    // The byte of the stream at index i: the file's PCM, repeated when looping,
    // followed by silence otherwise.
    uint8_t Expected(uint64_t i, bool looping) const {
        // `whole` must be set first, and must not be empty when looping because of the modulo. For
        // 1000 bytes of PCM, index 2300 is byte 300 when looping and silence in a one-shot.
        if (looping)
            return whole[i % whole.size()];
        return i < whole.size() ? whole[i] : 0;
    }
    // `seen` and `total` carry over between calls: the number of writes already checked and the
    // stream bytes they held. So each call looks only at the writes recorded since the last one.
    // `play` is the device's position during the pass, and `writeBefore` the ring offset where the
    // next refill has to start.
    void CheckWrites(const vhtest::CRecordingSndDevice::Buffer& b, size_t* seen, uint64_t* total,
                     bool looping, uint32_t play, uint32_t writeBefore, uint32_t chunk) {
        const uint32_t size = (uint32_t)b.pcm->size();
        for (; *seen < b.writes.size(); ++*seen) {
            const auto& w = b.writes[*seen];
            const uint32_t n = (uint32_t)w.bytes.size();
            // The very first write fills the ring before anything plays, so it has no predecessor
            // and no gap to keep.
            if (*total) {
                EXPECT_EQ(w.offset, writeBefore) << "refills continue where the last ended";
                EXPECT_EQ(n % chunk, 0u) << "whole chunks";
                // The way forward from the write's start to the play position, across the ring's
                // end if need be. With a ring of 1000 bytes, a write at 900 and play at 100 there
                // are 200 bytes free, so at most 168 may be written. Equal positions count as no
                // room at all.
                const uint32_t free = play >= w.offset ? play - w.offset : play + size - w.offset;
                EXPECT_GE(free, n + 32) << "the gap to the play position";
                // Advances only the local copy, so that a second write in the same pass is checked
                // against the end of the first. The caller works out its own position from
                // `total`.
                writeBefore = (w.offset + n) % size;
            }
            for (uint32_t i = 0; i < n; ++i) {
                if (w.bytes[i] != Expected(*total + i, looping)) {
                    ADD_FAILURE() << "stream byte " << *total + i << " differs";
                    break;
                }
            }
            *total += n;
        }
    }
    // The PCM of the whole file, which a test sets before it calls Expected or CheckWrites.
    std::vector<uint8_t> whole;
};

TEST_F(StreamTest, TheRingHoldsTheFileInPlayOrder) {
    const std::vector<uint8_t> file = Mp3File("m1_44k_js128.mp3");
    SndWaveFormat wholeFormat{};
    whole = mp3test::DecodeWholeBytes(file, &wholeFormat);
    ASSERT_FALSE(whole.empty());
    const uint32_t chunk = Mp3GetFrameBytes(44100, 2, 2);
    for (bool looping : {true, false}) {
        SCOPED_TRACE(looping ? "looping" : "one-shot");
        const uint32_t flags = SND_FLAG_STREAMING | (looping ? SND_FLAG_LOOPING : 0);
        HDecodeTask task = SndDecodeCreate(nullptr, file.data(), (uint32_t)file.size(), flags, nullptr);
        SndDevBuffer* buffer = nullptr;
        uint32_t bytes = 0;
        SndWaveFormat format{};
        EXPECT_FALSE(SndDecodePoll(&task, &buffer, &bytes, &format)) << "not yet opened";
        // The first pass opens the stream and also fills its ring; 166 is the wait it returns.
        EXPECT_EQ(ISndDecodePass(), 166u);
        ASSERT_TRUE(SndDecodePoll(&task, &buffer, &bytes, &format));
        ASSERT_NE(task, nullptr) << "a stream with a buffer keeps its handle";
        ASSERT_NE(buffer, nullptr);
        EXPECT_EQ(bytes, 0u);
        EXPECT_EQ(format.avgBytesPerSec, wholeFormat.avgBytesPerSec);
        auto b = dev.Get(buffer);
        const uint32_t size = (uint32_t)b.pcm->size();
        // The ring is a whole number of chunks, so refills in whole chunks stay on chunk borders
        // even after going round the end.
        EXPECT_EQ(size, 152 * chunk);
        EXPECT_NE(b.flags & SND_FLAG_STREAMING, 0u);
        size_t seen = 0;
        uint64_t total = 0;
        CheckWrites(b, &seen, &total, looping, 0, 0, chunk);
        // After exactly one ring of data the write position is back at 0, which is why `write`
        // starts there below.
        EXPECT_EQ(total, size);

        SndPlayParams params{};
        params.flags = flags;
        dev.PlayBuffer(&params, &format, buffer);
        // Uneven steps make refills of very different sizes; after the shortest there may be no
        // room for a chunk. They add up to 8288 ms, so three rounds play nearly 25 s, enough for
        // the looping file to pass its end more than three times.
        const uint32_t steps[] = {5, 137, 400, 1000, 250, 1500, 30, 900, 1200, 166, 2000, 700};
        uint32_t write = 0;
        bool ended = false;
        for (int round = 0; round < 3 && !ended; ++round) {
            for (uint32_t ms : steps) {
                dev.Advance(ms);
                // Position and EndLoop count are read after the advance and before the pass. The
                // device moves only in Advance, so this is the position the refill worked with.
                const uint32_t play = dev.Get(buffer).position;
                const unsigned endLoops = dev.Count("EndLoop");
                ISndDecodePass();
                b = dev.Get(buffer);
                const uint64_t before = total;
                CheckWrites(b, &seen, &total, looping, play, write, chunk);
                // With a ring of 1000 bytes, a position of 900 and 300 new bytes lead to 200.
                write = (uint32_t)((write + (total - before)) % size);
                if (dev.Count("EndLoop") > endLoops) {
                    EXPECT_FALSE(looping);
                    EXPECT_GE(total, whole.size()) << "EndLoop comes after the last data";
                    ended = true;
                    break;
                }
            }
        }
        // The whole ring, read from the write position, is the last size
        // bytes of the stream.
        for (uint32_t i = 0; i < size; ++i) {
            if ((*b.pcm)[(write + i) % size] != Expected(total - size + i, looping)) {
                ADD_FAILURE() << "ring byte " << (write + i) % size << " differs";
                break;
            }
        }
        if (looping)
            EXPECT_GT(total, 3 * whole.size()) << "the stream reopened at the data's start";
        else
            EXPECT_TRUE(ended) << "a one-shot ends with EndLoop";
        EXPECT_TRUE(SndDecodePoll(&task, &buffer, &bytes, &format));
        dev.ReleaseBuffer(buffer);  // the two polls' references
        dev.ReleaseBuffer(buffer);
        // The order matters: the pass must first see the closed handle and finish the stream, and
        // only then can the reap delete it.
        HandleClose(task);
        ISndDecodePass();  // an orphaned stream finishes
        Reap();
        EXPECT_EQ(ISndDecodeTaskCount(), 0u);
        EXPECT_EQ(dev.LiveBuffers(), 0u);
        dev.ClearCalls();
    }
}

// A one-shot stream whose data ends in a refill that wraps round the
// ring's end: the buffer must not stop at the ring's end before the data in
// the ring's start has played, so EndLoop waits for a refill that ends the
// data before the ring's end. Files of several lengths (the clip over and
// over), refilled every 1.5 s, reach both endings.
TEST_F(StreamTest, DataEndingAfterTheRingsEndPlaysBeforeTheBufferStops) {
    const std::vector<uint8_t> clip = Mp3File("m1_44k_js128.mp3");
    unsigned wrappedEnds = 0;
    for (int copies = 3; copies <= 9; ++copies) {
        SCOPED_TRACE(copies);
        std::vector<uint8_t> file;
        for (int i = 0; i < copies; ++i)
            file.insert(file.end(), clip.begin(), clip.end());
        SndWaveFormat wholeFormat{};
        whole = mp3test::DecodeWholeBytes(file, &wholeFormat);
        ASSERT_FALSE(whole.empty());
        HDecodeTask task = SndDecodeCreate(nullptr, file.data(), (uint32_t)file.size(), SND_FLAG_STREAMING, nullptr);
        SndDevBuffer* buffer = nullptr;
        uint32_t bytes = 0;
        SndWaveFormat format{};
        ISndDecodePass();
        ASSERT_TRUE(SndDecodePoll(&task, &buffer, &bytes, &format));
        ASSERT_NE(buffer, nullptr);
        SndPlayParams params{};
        params.flags = SND_FLAG_STREAMING;
        dev.PlayBuffer(&params, &format, buffer);
        const uint32_t size = (uint32_t)dev.Get(buffer).pcm->size();
        uint64_t total = size;  // the opening filled the ring
        // Write 0 is the opening fill, already counted in `total`, so the walk starts at the first
        // refill.
        size_t seen = 1;
        bool ended = false;
        // 40 passes of 1.5 s allow a minute of playing for EndLoop to come.
        for (int pass = 0; pass < 40 && !ended; ++pass) {
            dev.Advance(1500);
            ISndDecodePass();
            const auto b = dev.Get(buffer);
            // Read before the writes are walked, so that the last write of this pass is known to
            // be the one EndLoop followed.
            ended = dev.Count("EndLoop") > 0;
            for (; seen < b.writes.size(); ++seen) {
                const auto& w = b.writes[seen];
                const uint32_t n = (uint32_t)w.bytes.size();
                // Bytes of this write that lie after the ring's end.
                const uint32_t wrapped = w.offset + n > size ? w.offset + n - size : 0;
                // Example with a ring of 1000 bytes: 300 bytes written at 900 leave 200 past the
                // end. If `total` is 5000, the part before the ring's end reaches stream byte
                // 5100, so a file of 5200 bytes ends in the wrapped part and is counted.
                if (wrapped && total + n - wrapped < whole.size() && total + n >= whole.size())
                    ++wrappedEnds;
                // In that example EndLoop must not come with this refill, as 5100 is less than
                // 5200: the buffer would stop at the ring's end with 100 bytes of the file
                // unplayed.
                if (ended && seen + 1 == b.writes.size()) {
                    EXPECT_GE(total + n - wrapped, whole.size())
                        << "EndLoop with stream data past the ring's end, " << wrapped << " bytes wrapped";
                }
                total += n;
            }
        }
        EXPECT_TRUE(ended);
        EXPECT_GE(total, whole.size());
        EXPECT_TRUE(SndDecodePoll(&task, &buffer, &bytes, &format));
        dev.ReleaseBuffer(buffer);  // the two polls' references
        dev.ReleaseBuffer(buffer);
        HandleClose(task);
        ISndDecodePass();
        Reap();
        EXPECT_EQ(dev.LiveBuffers(), 0u);
        // Also sets the EndLoop count back to 0, which the next file's `ended` depends on.
        dev.ClearCalls();
    }
    // Without at least one such file the loop's check would pass without having met the wrapped
    // case.
    EXPECT_GT(wrappedEnds, 0u) << "no file ended its data in a wrapped refill";
}

TEST_F(DecodeTest, ADoneTaskStaysUntilItsLastHandleCloses) {
    const std::vector<uint8_t> file = Mp3File("m25_8k_mono.mp3");
    HDecodeTask task = SndDecodeCreate(nullptr, file.data(), (uint32_t)file.size(), 0, nullptr);
    // Both handles own the same task, and the poll below closes only the one it is given.
    HDecodeTask second = HandleDuplicate(task);
    SndDevBuffer* buffer = nullptr;
    uint32_t bytes = 0;
    SndWaveFormat format{};
    ASSERT_TRUE(RunUntilDone(&task, &buffer, &bytes, &format));
    ASSERT_NE(buffer, nullptr);
    dev.ReleaseBuffer(buffer);
    Reap();  // the first handle closed, the second still owns the task
    EXPECT_EQ(ISndDecodeTaskCount(), 1u);
    // A handle copied from a copy owns the task just as well, so closing `second` changes nothing.
    HDecodeTask third = HandleDuplicate(second);
    HandleClose(second);
    EXPECT_EQ(ISndDecodeTaskCount(), 1u);
    HandleClose(third);  // orphaned now
    Reap();
    EXPECT_EQ(ISndDecodeTaskCount(), 0u);
}

TEST_F(DecodeTest, ReapingRunsCallbacksAndWaitsItsPeriod) {
    const std::vector<uint8_t> file = Mp3File("m25_8k_mono.mp3");
    // Static, because the callbacks are plain functions without captures. The user value picks the
    // slot: 1 for the callback run by the reap, 2 for the one set after the task is gone.
    static int s_calls[3];
    memset(s_calls, 0, sizeof(s_calls));
    HDecodeTask kept = SndDecodeCreate(nullptr, file.data(), (uint32_t)file.size(), 0, nullptr);
    HDecodeTask called = SndDecodeCreate(nullptr, file.data(), (uint32_t)file.size(), 0, nullptr);
    SndDecodeSetCallback(called, [](void* user) { ++s_calls[(intptr_t)user]; }, (void*)1);
    // A pass returns 0xFFFFFFFF when it has nothing left to do. The limit keeps the test from
    // hanging if that never comes.
    for (int i = 0; i < 1000 && ISndDecodePass() != 0xFFFFFFFF; ++i) {
    }
    SndDecodeReap();  // sets the period's start
    const uint32_t start = s_now;
    // 165 ms is the last time that must not reap, 166 the first that must.
    s_now = start + 165;
    SndDecodeReap();
    EXPECT_EQ(s_calls[1], 0) << "within 166 ms nothing is reaped";
    EXPECT_EQ(ISndDecodeTaskCount(), 2u);
    s_now = start + 166;
    SndDecodeReap();
    EXPECT_EQ(s_calls[1], 1);
    EXPECT_EQ(ISndDecodeTaskCount(), 1u) << "a done task with owner and no callback stays";
    // The handle is still open although the reap deleted its task; the callback then runs inside
    // this call, with no reap needed.
    SndDecodeSetCallback(called, [](void* user) { ++s_calls[(intptr_t)user]; }, (void*)2);
    EXPECT_EQ(s_calls[2], 1) << "a gone task calls at once";
    SndDecodeSetCallback(called, nullptr, nullptr);  // a gone task with no callback: nothing
    HandleClose(called);
    SndDevBuffer* buffer = nullptr;
    uint32_t bytes = 0;
    SndWaveFormat format{};
    // The poll closes the only handle to `kept`, so the next reap finds a done task without an
    // owner and deletes it.
    ASSERT_TRUE(SndDecodePoll(&kept, &buffer, &bytes, &format));
    dev.ReleaseBuffer(buffer);
    s_now += 166;
    SndDecodeReap();
    EXPECT_EQ(ISndDecodeTaskCount(), 0u);
}

TEST_F(DecodeTest, FadesSendTheVolumesOfTheReference) {
    const std::vector<uint8_t> pcm(4000, 1);
    const SndWaveFormat format = SndMakePcmFormat(1, 22050);
    for (const SndFadeCase& c : SND_FADE_CASES) {
        SndDevBuffer* buffer = dev.CreateSound(0, &format, (uint32_t)pcm.size(), pcm.data());
        // Kept because the buffer is gone after the stop, and its record can then be looked up
        // only by id.
        const uint32_t id = dev.Get(buffer).id;
        const uint32_t start = s_now;
        SndFadeOut(buffer, c.fadeMs, c.base);
        EXPECT_EQ(dev.Get(buffer).refs, 2) << "the fade holds its own reference";
        // From here on the fade's own reference is all that keeps the buffer alive.
        dev.ReleaseBuffer(buffer);
        s_now = start + c.elapsed;
        // Drops the calls recorded while setting up, so that the pass's single SetVolume is the
        // only one left to count.
        dev.ClearCalls();
        const uint32_t wait = ISndDecodePass();
        // A running fade asks for another pass in 50 ms; once it has finished there is nothing to
        // wait for.
        EXPECT_EQ(wait, c.more ? 50u : 0xFFFFFFFFu) << c.fadeMs << " ms at " << c.elapsed;
        const auto calls = dev.Calls();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].op, "SetVolume");
        EXPECT_EQ(calls[0].args, std::to_string(c.volume)) << c.fadeMs << " ms at " << c.elapsed;
        // Deleted once finished and reaped; a running fade goes at the stop.
        SndDecodeThreadStop();
        EXPECT_EQ(dev.GetById(id).refs, 0);
        // The next row needs a started decode state again.
        ISndDecodeStartWithoutThread();
    }
}

TEST_F(DecodeTest, StoppingWithQueuedTasksDeletesThemWithoutCallbacks) {
    // SetUp started the state without a thread, so that is stopped before the real thread starts.
    SndDecodeThreadStop();
    const std::vector<uint8_t> file = Mp3File("m1_44k_js128.mp3");
    static int s_calls;
    s_calls = 0;
    // Repeated because the stop can catch the thread at a different point of its work each time.
    for (int round = 0; round < 20; ++round) {
        ASSERT_TRUE(SndDecodeThreadStart());
        EXPECT_TRUE(ISndDecodeThreadRunning());
        std::vector<HDecodeTask> tasks;
        for (uint32_t flags : {0u, SND_FLAG_STREAMING | SND_FLAG_LOOPING, SND_FLAG_LOOPING})
            tasks.push_back(SndDecodeCreate(nullptr, file.data(), (uint32_t)file.size(), flags, nullptr));
        for (HDecodeTask task : tasks)
            SndDecodeSetCallback(task, [](void*) { ++s_calls; }, nullptr);
        const SndWaveFormat format = SndMakePcmFormat(1, 22050);
        const std::vector<uint8_t> pcm(4000, 1);
        SndDevBuffer* faded = dev.CreateSound(0, &format, (uint32_t)pcm.size(), pcm.data());
        // s_now stands still in this test, so the fade cannot finish by itself and the stop has to
        // give back its buffer reference.
        SndFadeOut(faded, 10000, 0);
        dev.ReleaseBuffer(faded);
        SndDecodeThreadStop();
        EXPECT_FALSE(ISndDecodeThreadRunning());
        EXPECT_EQ(ISndDecodeTaskCount(), 0u);
        EXPECT_EQ(SndDecodeGetPendingStatic(), 0u);
        // No reap runs here, so even a task that finished before the stop must not have called
        // back.
        EXPECT_EQ(s_calls, 0);
        EXPECT_EQ(dev.LiveBuffers(), 0u);
        // The handles outlive their tasks: a poll then returns true at once, closes the handle and
        // yields no buffer.
        for (HDecodeTask task : tasks) {
            SndDevBuffer* buffer = nullptr;
            uint32_t bytes = 0;
            SndWaveFormat got{};
            EXPECT_TRUE(SndDecodePoll(&task, &buffer, &bytes, &got)) << "the task is gone";
            EXPECT_EQ(task, nullptr);
            EXPECT_EQ(buffer, nullptr);
        }
    }
    // Back to the state SetUp left, for TearDown to stop.
    ISndDecodeStartWithoutThread();
}

// The game thread queues, polls, orphans and reaps at random while the
// decode thread runs, on the mute device; everything is released at the end.
TEST(SndDecodeStress, StreamsDecodesAndFadesOrphanedAtRandom) {
    // Static, since the hooks and the clock are functions that cannot capture.
    static uint32_t s_clock;
    s_clock = 1000;
    SndTestHooks hooks{};
    hooks.timeGetMs = [] { return s_clock; };
    hooks.decodeThreadStart = [] { return SndDecodeThreadStart(); };
    hooks.report = [](const char*, const char*, uint32_t, uint32_t, uint32_t) {};
    // The hooks go in before SndInit, which must bring up the real decode thread, as checked
    // below.
    SndSetTestHooks(&hooks);
    ISndReset();
    ISndDecodeSetClock([] { return s_clock; });
    SndSetDeviceKind(SND_DEVICE_MUTE);
    SndInit(1);
    ASSERT_EQ(SndGetDevice(), SndGetMuteDevice());
    ASSERT_TRUE(ISndDecodeThreadRunning());
    CSndDevice* device = SndGetDevice();

    const char* names[] = {"m1_44k_js128.mp3", "m2_22k.mp3", "m25_8k_mono.mp3", "m1_48k.mp3"};
    std::vector<std::vector<uint8_t>> files;
    for (const char* name : names) {
        files.push_back(Mp3File(name));
        ASSERT_FALSE(files.back().empty()) << name;
    }
    // A task whose handle the test owns. `buffer` stays null until a poll returns one for a
    // stream, and from then on the entry has that reference too.
    struct Live {
        HDecodeTask task;
        SndDevBuffer* buffer;
    };
    std::vector<Live> live;
    // Buffer references whose task handle is already closed; these are the ones a fade can take.
    std::vector<SndDevBuffer*> held;
    static std::atomic<int> s_callbacks;
    s_callbacks = 0;
    int callbacksSet = 0;
    CRandom random;
    // The seed fixes the numbers drawn, but some actions draw more of them only when a buffer or a
    // task is at hand, so the steps still vary with the thread's timing.
    random.Seed(7);
    unsigned streams = 0, decodes = 0, fades = 0;
    // One whole decode finished before the random steps, so that there is a
    // buffer to fade however slowly the decode thread is scheduled.
    {
        HDecodeTask task = SndDecodeCreate(nullptr, files[1].data(), (uint32_t)files[1].size(), 0, nullptr);
        SndDevBuffer* buffer = nullptr;
        uint32_t bytes = 0;
        SndWaveFormat format{};
        for (int i = 0; i < 12000 && !SndDecodePoll(&task, &buffer, &bytes, &format); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_TRUE(buffer) << "the first decode never finished";
        if (task)
            HandleClose(task);
        held.push_back(buffer);
    }
    for (int step = 0; step < 400; ++step) {
        // Four of the twelve values act and the rest only poll. In 400 steps each value comes up
        // about 33 times, well over the limits of 12 streams and 20 decodes that the end expects
        // to be reached.
        const uint32_t action = random.Range(0, 11);
        const std::vector<uint8_t>& file = files[random.Range(0, (uint32_t)files.size() - 1)];
        if (action == 0 && streams < 12) {
            ++streams;
            live.push_back({SndDecodeCreate(nullptr, file.data(), (uint32_t)file.size(),
                                            SND_FLAG_STREAMING | SND_FLAG_LOOPING, nullptr),
                            nullptr});
        } else if (action == 1 && decodes < 20) {
            ++decodes;
            live.push_back({SndDecodeCreate(nullptr, file.data(), (uint32_t)file.size(), 0, nullptr),
                            nullptr});
        } else if (action == 2 && !held.empty()) {
            ++fades;
            // The fade takes its own reference before the test drops its one; the other way round
            // the buffer could be gone before the fade starts.
            SndFadeOut(held.back(), random.Range(20, 220), -100);
            device->ReleaseBuffer(held.back());
            held.pop_back();
        } else if (action == 3 && !live.empty()) {
            const size_t at = random.Range(0, (uint32_t)live.size() - 1);
            // About half of the orphaned tasks get a callback, set while the handle is still open.
            if (random.Range(0, 1)) {
                SndDecodeSetCallback(live[at].task, [](void*) { ++s_callbacks; }, nullptr);
                ++callbacksSet;
            }
            HandleClose(live[at].task);
            // The buffer reference outlives the handle and moves to `held`, where a later step may
            // fade it.
            if (live[at].buffer)
                held.push_back(live[at].buffer);
            live.erase(live.begin() + (ptrdiff_t)at);
        }
        for (size_t i = 0; i < live.size();) {
            SndDevBuffer* buffer = nullptr;
            uint32_t bytes = 0;
            SndWaveFormat format{};
            // An entry that has its buffer is not polled again, because every such poll would hand
            // out one more reference.
            if (!live[i].buffer && SndDecodePoll(&live[i].task, &buffer, &bytes, &format)) {
                // A closed handle means the task is done. Erasing moves the next entry to index i,
                // so i must not advance.
                if (!live[i].task) {
                    if (buffer)
                        held.push_back(buffer);
                    live.erase(live.begin() + (ptrdiff_t)i);
                    continue;
                }
                // The handle is still open, so this is a stream: it starts playing and keeps its
                // entry until action 3 orphans it.
                live[i].buffer = buffer;
                SndPlayParams params{};
                params.flags = SND_FLAG_STREAMING | SND_FLAG_LOOPING;
                device->PlayBuffer(&params, &format, buffer);
            }
            ++i;
        }
        // The decoder's clock and the device's play position move separately, each by up to 40 ms
        // a step.
        s_clock += random.Range(0, 40);
        ISndMuteAdvance(random.Range(0, 40));
        SndDecodeReap();
        // The decode thread gets time to finish some tasks before they are
        // orphaned.
        std::this_thread::sleep_for(std::chrono::milliseconds(random.Range(0, 2)));
    }
    EXPECT_EQ(streams, 12u);
    EXPECT_EQ(decodes, 20u);
    EXPECT_GT(fades, 0u) << held.size() << " held, " << live.size() << " live";
    for (const Live& l : live)
        HandleClose(l.task);
    for (SndDevBuffer* buffer : held)
        device->ReleaseBuffer(buffer);
    // Orphaned streams finish at their next pass; fades at their end; whole
    // decodes once decoded, which under the sanitizers on a busy machine
    // takes seconds: up to a minute before the drain counts as stuck.
    for (int i = 0; i < 12000 && ISndDecodeTaskCount(); ++i) {
        // At 100 ms a turn the longest fade, 220 ms, is over after three turns, and the reap
        // period passes every second turn.
        s_clock += 100;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        SndDecodeReap();
    }
    EXPECT_EQ(ISndDecodeTaskCount(), 0u);
    // An entry is erased in the step that sets its callback, so each callback is set once and can
    // be counted at most once.
    EXPECT_LE(s_callbacks.load(), callbacksSet);
    SndShutdown();
    EXPECT_FALSE(ISndDecodeThreadRunning());
    EXPECT_EQ(ISndMuteGetBufferCount(), 0u);
    ISndDecodeSetClock(nullptr);
    SndSetTestHooks(nullptr);
    ISndReset();
}

}  // namespace
