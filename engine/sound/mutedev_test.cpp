/*
 * Tests the two sound devices that give no sound: the null device, which refuses every buffer, and
 * the mute device, which makes buffers and moves their play positions as if they were heard. Time
 * is driven by hand through ISndMuteAdvance, so positions can be compared with exact byte counts.
 * The fixture's tests share one mute device and must release every buffer they make, because live
 * buffers are counted before and after each test. The fatal second lock is checked both in this
 * process and in a child process, and the last test uses the device from two threads at once.
 */
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "base/os/oserr.h"
#include "engine/sound/snd_int.h"
#include "engine/sound/snddev.h"
#include "testsupport/vh_test.h"

namespace {

const SndWaveFormat STEREO_44K = SndMakePcmFormat(2, 44100);
// Two seconds of 44.1 kHz 16-bit stereo.
constexpr uint32_t TWO_SECONDS = 352800;

TEST(SndNullDevice, MakesNothingAndNeverStarts) {
    CSndDevice* device = SndGetNullDevice();
    EXPECT_FALSE(device->Init());
    // Creation must fail both without data and with it, so a caller has to cope with a null buffer
    // whichever way it asks.
    EXPECT_EQ(device->CreateSound(0, &STEREO_44K, 100, nullptr), nullptr);
    uint8_t data[4] = {};
    EXPECT_EQ(device->CreateSound(0, &STEREO_44K, 4, data), nullptr);
    EXPECT_EQ(device->DuplicateBuffer(nullptr), nullptr);
    EXPECT_STREQ(device->GetDescription(), "Unknown Device");
    EXPECT_STREQ(device->GetVendor(), "Unknown Vendor");
    EXPECT_FALSE(device->IsFailed());
    EXPECT_EQ(device->Get2dChannels() + device->Get3dChannels() + device->GetEaxLevel() +
                  device->GetSpeakerKind() + device->GetHardwareBufferCount(),
              0u);
}

// Brackets each test with Init and Shutdown of the shared mute device. A buffer left over from one
// test would fail the next one's SetUp, and the scratch array must be gone after Shutdown.
class SndMuteDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(ISndMuteGetBufferCount(), 0u);
        ASSERT_TRUE(device->Init());
    }
    void TearDown() override {
        device->Shutdown();
        EXPECT_EQ(ISndMuteGetBufferCount(), 0u);
        EXPECT_EQ(ISndMuteGetScratchBytes(), 0u);
    }
    uint32_t Position(SndDevBuffer* buffer) {
        // Starts at a value no test expects, so a call that returns true without writing a
        // position still fails the comparison.
        uint32_t position = 0xFFFFFFFF;
        EXPECT_TRUE(device->GetPlayPosition(buffer, &position));
        return position;
    }
    CSndDevice* device = SndGetMuteDevice();
    SndPlayParams params{};
};

TEST_F(SndMuteDeviceTest, ReportsNoHardware) {
    EXPECT_STREQ(device->GetDescription(), "Unknown Device");
    EXPECT_STREQ(device->GetVendor(), "Unknown Vendor");
    EXPECT_EQ(device->Get2dChannels() + device->Get3dChannels() + device->GetEaxLevel(), 0u);
    // Init alone already provides the scratch array; no lock has been made here.
    EXPECT_GE(ISndMuteGetScratchBytes(), 4410000u);
}

// Two seconds of sound end after two seconds of updates, not at the first
// one: elapsed milliseconds times bytes per second over 1000, with the
// remainder kept from update to update.
TEST_F(SndMuteDeviceTest, AOneShotEndsAfterItsDuration) {
    // The device takes a size without data, since these tests look at time and not at content.
    SndDevBuffer* buffer = device->CreateSound(0, &STEREO_44K, TWO_SECONDS, nullptr);
    ASSERT_TRUE(buffer);
    EXPECT_FALSE(device->IsPlaying(buffer));
    device->PlayBuffer(&params, &STEREO_44K, buffer);
    EXPECT_TRUE(device->IsPlaying(buffer));
    EXPECT_EQ(Position(buffer), 0u);
    // 1,999 ms in updates of 17 ms and one of 10 ms.
    for (int i = 0; i < 117; ++i)
        ISndMuteAdvance(17);
    // 117 x 17 + 10 = 1999 ms. The uneven step matters: 17 ms are 2998.8 bytes, and dropping the
    // fraction at each update would leave the position at 117 x 2998 + 1764 = 352530.
    ISndMuteAdvance(10);
    EXPECT_TRUE(device->IsPlaying(buffer));
    EXPECT_EQ(Position(buffer), 352623u);  // 1999 x 176.4, rounded down
    // The 2000th millisecond brings the position to 352800, the buffer's size. A one-shot stops
    // there and reports its last byte rather than wrapping to 0.
    ISndMuteAdvance(1);
    EXPECT_FALSE(device->IsPlaying(buffer));
    EXPECT_EQ(Position(buffer), TWO_SECONDS - 1);
    device->ReleaseBuffer(buffer);
}

// Timed and streaming buffers loop until EndLoop, then stop at the next
// wrap; a looping play flag alone loops as well.
TEST_F(SndMuteDeviceTest, LoopingBuffersWrapUntilEndLoop) {
    // The values are SND_FLAG_TIMED, SND_FLAG_STREAMING and SND_FLAG_LOOPING, each tried alone.
    for (uint32_t flags : {0x4000u, 0x40000000u, 0x10u}) {
        SCOPED_TRACE(flags);
        // 100 ms of 44.1 kHz stereo.
        SndDevBuffer* buffer = device->CreateSound(flags, &STEREO_44K, 17640, nullptr);
        device->PlayBuffer(&params, &STEREO_44K, buffer);
        ISndMuteAdvance(150);
        EXPECT_TRUE(device->IsPlaying(buffer));
        // 150 ms are 26460 bytes, less one wrap of 17640.
        EXPECT_EQ(Position(buffer), 8820u);
        // This single update crosses the end twice: 8820 + 35280 = 44100, which is two wraps and
        // 8820 again.
        ISndMuteAdvance(200);  // 350 ms
        EXPECT_TRUE(device->IsPlaying(buffer));
        EXPECT_EQ(Position(buffer), 8820u);
        // EndLoop does not stop the buffer at once. 40 ms later it is at 8820 + 7056 = 15876 and
        // still playing; another 10 ms add 1764 and reach the wrap at 17640, where it stops on its
        // last byte.
        device->EndLoop(buffer);
        ISndMuteAdvance(40);
        EXPECT_TRUE(device->IsPlaying(buffer));
        EXPECT_EQ(Position(buffer), 15876u);
        ISndMuteAdvance(10);
        EXPECT_FALSE(device->IsPlaying(buffer));
        EXPECT_EQ(Position(buffer), 17639u);
        device->ReleaseBuffer(buffer);
    }
}

TEST_F(SndMuteDeviceTest, LocksShareOneGrowingScratchArray) {
    SndDevBuffer* buffer = device->CreateSound(0x40000000, &STEREO_44K, 5000000, nullptr);
    void* part1 = nullptr;
    // The second pair starts with values other than null and 0, to show that the lock overwrites
    // both even though it returns a single part.
    void* part2 = &params;
    uint32_t bytes1 = 0, bytes2 = 7;
    // The range starts at 1234 and is as long as the whole buffer, so it runs past the buffer's
    // end, yet it comes back as one piece of the full length.
    ASSERT_TRUE(device->LockBuffer(buffer, 1234, 5000000, &part1, &bytes1, &part2, &bytes2));
    EXPECT_GE(ISndMuteGetScratchBytes(), 5004096u);
    EXPECT_TRUE(part1);
    EXPECT_EQ(bytes1, 5000000u);
    EXPECT_EQ(part2, nullptr);
    EXPECT_EQ(bytes2, 0u);
    // The whole range is writable.
    static_cast<uint8_t*>(part1)[4999999] = 1;
    device->UnlockBuffer(buffer, part1, bytes1, part2, bytes2);
    // A smaller lock keeps the array; the second pair may be left out.
    ASSERT_TRUE(device->LockBuffer(buffer, 0, 10, &part1, &bytes1, nullptr, nullptr));
    EXPECT_GE(ISndMuteGetScratchBytes(), 5004096u);
    device->UnlockBuffer(buffer, part1, bytes1, nullptr, 0);
    device->ReleaseBuffer(buffer);
}

// The lock state belongs to the device and not to a buffer: locking b fails while a is locked. The
// refused call leaves a's lock in place, and once that is released b can be locked.
TEST_F(SndMuteDeviceTest, ASecondLockIsFatal) {
    SndDevBuffer* a = device->CreateSound(0, &STEREO_44K, 400, nullptr);
    SndDevBuffer* b = device->CreateSound(0, &STEREO_44K, 400, nullptr);
    void* part1;
    uint32_t bytes1;
    ASSERT_TRUE(device->LockBuffer(a, 0, 100, &part1, &bytes1, nullptr, nullptr));
    EXPECT_ASSERTS(device->LockBuffer(b, 0, 100, &part1, &bytes1, nullptr, nullptr),
                   "!s_bufferLocked");
    device->UnlockBuffer(a, part1, bytes1, nullptr, 0);
    ASSERT_TRUE(device->LockBuffer(b, 0, 100, &part1, &bytes1, nullptr, nullptr));
    device->UnlockBuffer(b, part1, bytes1, nullptr, 0);
    device->ReleaseBuffer(a);
    device->ReleaseBuffer(b);
}

// The same in a child process with no throwing hook: the process ends.
[[noreturn]] void ExitOnAssertion(const char* expression, const char*, int) {
    // The text goes to stderr because EXPECT_EXIT matches its pattern against the child's stderr.
    // The flush is needed since _Exit need not write out buffered streams.
    std::fprintf(stderr, "fatal: %s\n", expression);
    std::fflush(stderr);
    std::_Exit(3);
}

TEST(SndMuteDeviceDeathTest, ASecondLockEndsTheProcess) {
    // The threadsafe style runs the test program anew for the child instead of going on from a
    // bare fork, which is unreliable when other threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // If the second lock did not end the process, the child would reach _Exit(0) and fail the
    // match on exit code 3.
    EXPECT_EXIT(
        {
            static const ErrTestHooks hooks = {ExitOnAssertion};
            ErrSetTestHooks(&hooks);
            CSndDevice* device = SndGetMuteDevice();
            device->Init();
            SndDevBuffer* buffer = device->CreateSound(0, &STEREO_44K, 400, nullptr);
            void* part1;
            uint32_t bytes1;
            if (device->LockBuffer(buffer, 0, 100, &part1, &bytes1, nullptr, nullptr))
                device->LockBuffer(buffer, 100, 100, &part1, &bytes1, nullptr, nullptr);
            std::_Exit(0);
        },
        testing::ExitedWithCode(3), "fatal: !s_bufferLocked");
}

TEST_F(SndMuteDeviceTest, ADuplicateIsTheSameBuffer) {
    SndDevBuffer* buffer = device->CreateSound(0, &STEREO_44K, 400, nullptr);
    SndDevBuffer* duplicate = device->DuplicateBuffer(buffer);
    EXPECT_EQ(duplicate, buffer);
    // Creation gives the first reference, the duplicate the second and this call the third. The
    // buffer therefore lives through two releases and is freed by the last.
    EXPECT_EQ(device->AddRefBuffer(buffer), 3);
    device->ReleaseBuffer(buffer);
    device->ReleaseBuffer(duplicate);
    EXPECT_EQ(ISndMuteGetBufferCount(), 1u);
    device->ReleaseBuffer(buffer);
    EXPECT_EQ(ISndMuteGetBufferCount(), 0u);
}

// The decode thread makes, locks and releases buffers while the game thread
// runs listener passes over the list: every buffer made is freed, and the
// sanitizers see no race on the list or the counts.
TEST_F(SndMuteDeviceTest, BuffersComeAndGoWhileTheListenerPasses) {
    constexpr int ROUNDS = 3000;
    std::atomic<bool> done{false};
    std::atomic<int> passes{0};
    std::thread game([&] {
        const float origin[3] = {0, 0, 0}, front[3] = {0, 1, 0};
        while (!done.load()) {
            device->UpdateListener(origin, front);
            ISndMuteAdvance(16);
            ++passes;
        }
    });
    std::vector<SndDevBuffer*> kept;
    for (int i = 0; i < ROUNDS; ++i) {
        const uint32_t flags = (i % 3 == 0) ? 0x40000000u : 0u;
        // Sizes run from 1000 to 3999 bytes while one 16 ms update moves about 2822, so one-shots
        // of many sizes can reach their end while this thread still uses them.
        SndDevBuffer* buffer = device->CreateSound(flags, &STEREO_44K, 1000 + i, nullptr);
        device->PlayBuffer(&params, &STEREO_44K, buffer);
        SndDevBuffer* duplicate = device->DuplicateBuffer(buffer);
        void* part1;
        uint32_t bytes1;
        if (device->LockBuffer(buffer, 0, 256, &part1, &bytes1, nullptr, nullptr))
            device->UnlockBuffer(buffer, part1, bytes1, nullptr, 0);
        // The answer depends on how far the game thread has come, so it is not checked; the call
        // is here to read the state while the other thread changes it.
        device->IsPlaying(duplicate);
        device->ReleaseBuffer(duplicate);
        if (i % 7 == 0)
            kept.push_back(buffer);
        else
            device->ReleaseBuffer(buffer);
    }
    EXPECT_EQ(ISndMuteGetBufferCount(), kept.size());
    for (SndDevBuffer* buffer : kept)
        device->ReleaseBuffer(buffer);
    // This loop may finish before the game thread has run much, so the test waits for ten passes
    // before it stops that thread. The flag must be set before the join, which would otherwise
    // never return.
    while (passes.load() < 10)
        std::this_thread::yield();
    done = true;
    game.join();
    EXPECT_EQ(ISndMuteGetBufferCount(), 0u);
}

}  // namespace
