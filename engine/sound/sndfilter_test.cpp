#include "engine/sound/sndfilter.h"

#include <cstring>
#include <vector>

#include "testsupport/guardedbuffer.h"
#include "testsupport/vh_test.h"

namespace {

SndWaveFormat Format(uint32_t rate, uint16_t channels) {
    SndWaveFormat wfx = {};
    wfx.formatTag = 1;
    wfx.channels = channels;
    wfx.samplesPerSec = rate;
    wfx.avgBytesPerSec = rate * channels * 2;
    wfx.blockAlign = (uint16_t)(channels * 2);
    wfx.bitsPerSample = 16;
    return wfx;
}

struct FilterHandle {
    CSndLevelFilter* filter;
    FilterHandle() : filter(static_cast<CSndLevelFilter*>(SndFilterCreate(SND_FILTER_LEVEL))) {}
    ~FilterHandle() { SndFilterRelease(filter); }
};

TEST(SndFilter, BlockSizeFollowsTheRate) {
    const struct {
        uint32_t rate;
        uint32_t block;
    } cases[] = {{44100, 44}, {8000, 8}, {22050, 22}, {48000, 48}, {999, 0}};
    for (const auto& c : cases) {
        FilterHandle h;
        const SndWaveFormat wfx = Format(c.rate, 2);
        h.filter->Init(&wfx, 1000);
        EXPECT_EQ(h.filter->BlockSize(), c.block) << c.rate;
    }
}

TEST(SndFilter, RiseAndFallAreLimitedPerBlock) {
    FilterHandle h;
    const SndWaveFormat wfx = Format(8000, 1);
    h.filter->Init(&wfx, 100000);
    // Full scale: per block the velocity grows by at most 0.00009; the
    // level never passes 0.4.
    std::vector<int16_t> loud(8, 32767);
    loud[3] = -32767;
    float previousVelocity = 0.0f;
    float previousLevel = 0.0f;
    bool reachedTop = false;
    h.filter->Process(loud.data(), 16);  // the first block completes on the next sample
    for (int block = 0; block < 20000; ++block) {
        h.filter->Process(loud.data(), 16);
        const float level = h.filter->Level();
        const float velocity = h.filter->Velocity();
        ASSERT_LE(velocity - previousVelocity, 0.00009f + 1e-9f) << block;
        ASSERT_LE(level, 0.4f) << block;
        ASSERT_GE(level, previousLevel) << block;
        reachedTop |= level == 0.4f;
        previousVelocity = velocity;
        previousLevel = level;
    }
    EXPECT_TRUE(reachedTop);
    // Silence: the velocity falls by at most 0.00004 per block; the level
    // reaches 0 and stays there with velocity 0.
    std::vector<int16_t> silence(8, 0);
    bool reachedZero = false;
    for (int block = 0; block < 20000; ++block) {
        h.filter->Process(silence.data(), 16);
        const float velocity = h.filter->Velocity();
        ASSERT_GE(velocity - previousVelocity, -0.00004f - 1e-9f) << block;
        ASSERT_GE(h.filter->Level(), 0.0f);
        previousVelocity = velocity;
        if (h.filter->Level() == 0.0f) {
            reachedZero = true;
            EXPECT_EQ(velocity, 0.0f);
        }
    }
    EXPECT_TRUE(reachedZero);
    EXPECT_EQ(h.filter->Level(), 0.0f);
    EXPECT_EQ(h.filter->Velocity(), 0.0f);
}

TEST(SndFilter, FirstReadJumpsToTheWriteIndexThenStepZeroGivesTheLevel) {
    FilterHandle h;
    const SndWaveFormat wfx = Format(8000, 1);
    h.filter->Init(&wfx, 1000);
    float level = -1.0f;
    // Nothing processed yet: the current level.
    h.filter->ReadLevel(&level);
    EXPECT_EQ(level, 0.0f);
    std::vector<int16_t> loud(8 * 300 + 1, 20000);
    h.filter->Process(loud.data(), (uint32_t)loud.size() * 2);
    ASSERT_EQ(h.filter->WriteIndex(), 300u);
    EXPECT_EQ(h.filter->ReadIndex(), 200u);
    h.filter->ReadLevel(&level);
    EXPECT_GT(level, 0.0f);  // history[200]
    EXPECT_EQ(h.filter->ReadIndex(), 300u);
    // Caught up: 0.
    h.filter->ReadLevel(&level);
    EXPECT_EQ(level, 0.0f);
    // Step 0: the current level.
    SndFilterSetStep(h.filter, 0);
    h.filter->ReadLevel(&level);
    EXPECT_EQ(level, h.filter->Level());
    // Step 3 after 10 more blocks: one entry read, the index 3 further.
    std::vector<int16_t> more(80, 20000);
    h.filter->Process(more.data(), 160);
    SndFilterSetStep(h.filter, 3);
    h.filter->ReadLevel(&level);
    EXPECT_EQ(h.filter->ReadIndex(), 303u);
    // Reset puts the read index back to the start.
    SndFilterResetChain(h.filter);
    EXPECT_EQ(h.filter->ReadIndex(), 200u);
}

// A history shorter than the start index (a short sound): every read stays
// inside it (the guarded history would fault, AddressSanitizer reports it in
// the native build).
TEST(SndFilter, ShortHistoryIsReadInside) {
    for (uint32_t length : {150u, 200u, 7u, 1u}) {
        SCOPED_TRACE(length);
        FilterHandle h;
        const SndWaveFormat wfx = Format(8000, 1);
        h.filter->Init(&wfx, length);
        EXPECT_LT(h.filter->ReadIndex(), length);
        std::vector<int16_t> loud(8 * 400 + 1, 30000);
        h.filter->Process(loud.data(), (uint32_t)loud.size() * 2);
        EXPECT_LT(h.filter->WriteIndex(), length);
        float level = -1.0f;
        for (int i = 0; i < 5; ++i) {
            SndFilterSetStep(h.filter, 37);
            h.filter->ReadLevel(&level);
            EXPECT_LT(h.filter->ReadIndex(), length);
            EXPECT_GE(level, 0.0f);
            EXPECT_LE(level, 0.4f);
        }
        SndFilterResetChain(h.filter);
        EXPECT_LT(h.filter->ReadIndex(), length);
    }
}

// bytes / 2 samples: an odd range ends before its last byte (the guarded
// buffer faults on the byte after it).
TEST(SndFilter, OddByteCountReadsNoByteBeyond) {
    FilterHandle h;
    const SndWaveFormat wfx = Format(8000, 1);
    h.filter->Init(&wfx, 100);
    vhtest::GuardedBuffer buffer(17);
    memset(buffer.Data(), 0x40, 17);
    h.filter->Process(reinterpret_cast<const int16_t*>(buffer.Data()), 17);
    // 8 samples: one whole block, not yet complete (it completes on the next
    // sample).
    EXPECT_EQ(h.filter->WriteIndex(), 0u);
    int16_t one = 0;
    h.filter->Process(&one, 2);
    EXPECT_EQ(h.filter->WriteIndex(), 1u);
}

TEST(SndFilter, ChainsAndReferences) {
    CSndFilter* a = SndFilterCreate(SND_FILTER_LEVEL);
    CSndFilter* b = SndFilterCreate(SND_FILTER_LEVEL);
    a->m_next = b;
    const SndWaveFormat wfx = Format(8000, 1);
    a->Init(&wfx, 50);
    b->Init(&wfx, 50);
    std::vector<int16_t> loud(8 * 20 + 1, 30000);
    SndFilterProcessChain(a, loud.data(), (uint32_t)loud.size() * 2);
    EXPECT_EQ(static_cast<CSndLevelFilter*>(a)->WriteIndex(), 20u);
    EXPECT_EQ(static_cast<CSndLevelFilter*>(b)->WriteIndex(), 20u);
    SndFilterSetStep(a, 9);
    EXPECT_EQ(a->m_readStep, 9u);
    EXPECT_EQ(b->m_readStep, 9u);
    // References are the last filter's.
    SndFilterAddRef(a);
    EXPECT_EQ(a->m_refCount.load(), 1);
    EXPECT_EQ(b->m_refCount.load(), 2);
    SndFilterRelease(a);
    EXPECT_EQ(b->m_refCount.load(), 1);
    a->m_next = nullptr;
    SndFilterRelease(b);
    SndFilterRelease(a);
}

TEST(SndFilter, OnlyTheLevelKindExists) {
    EXPECT_ASSERTS(SndFilterCreate(1), "0");
}

}  // namespace
