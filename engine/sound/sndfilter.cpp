// The level meter: a critically damped follower of each block's peak, with
// its rise and fall limited per block, and a ring of one level per block that
// the game thread reads at its own pace.
#include "engine/sound/sndfilter.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "base/os/oserr.h"
#include "base/rtl/mem.h"
#include "base/rtl/time.h"

namespace {

constexpr uint32_t START_READ_INDEX = 200;
constexpr float LEVEL_MAX = 0.4f;
constexpr float FALL_MAX = 0.00004f;
constexpr float RISE_MAX = 0.00009f;

CSndFilter* LastOf(CSndFilter* chain) {
    ASSERT(chain);
    while (chain->m_next)
        chain = chain->m_next;
    return chain;
}

}  // namespace

CSndFilter::~CSndFilter() {
    ASSERT(!m_refCount);
}

CSndFilter* SndFilterCreate(uint32_t kind) {
    if (kind != SND_FILTER_LEVEL) {
        ASSERT(0);
        return nullptr;
    }
    return new CSndLevelFilter;
}

void SndFilterProcessChain(CSndFilter* chain, const int16_t* samples, uint32_t bytes) {
    for (CSndFilter* f = chain; f; f = f->m_next)
        f->Process(samples, bytes);
}

void SndFilterResetChain(CSndFilter* chain) {
    for (CSndFilter* f = chain; f; f = f->m_next)
        f->Reset();
}

void SndFilterSetStep(CSndFilter* chain, uint32_t step) {
    for (CSndFilter* f = chain; f; f = f->m_next)
        f->m_readStep = step;
}

void SndFilterAddRef(CSndFilter* chain) {
    LastOf(chain)->m_refCount.fetch_add(1, std::memory_order_relaxed);
}

void SndFilterRelease(CSndFilter* chain) {
    CSndFilter* last = LastOf(chain);
    if (last->m_refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete last;
}

CSndLevelFilter::~CSndLevelFilter() {
    MemDelete(m_history);
}

void CSndLevelFilter::Init(const SndWaveFormat* wfx, uint32_t historyLength) {
    ASSERT(wfx);
    m_format = *wfx;
    m_historyLength = historyLength;
    m_readStep = TimeGetCurrentMs();
    MemDelete(m_history);
    m_history = nullptr;
    Reset();
    if (historyLength) {
        m_history = (float*)MemNew((size_t)historyLength * sizeof(float));
        memset(m_history, 0, (size_t)historyLength * sizeof(float));
    }
    m_blockSize = wfx->samplesPerSec / 1000;
}

void CSndLevelFilter::Reset() {
    // The ring may be shorter than the start index (short sounds): the start
    // wraps like every later step.
    m_readIndex = m_historyLength ? START_READ_INDEX % m_historyLength : 0;
}

void CSndLevelFilter::Process(const int16_t* samples, uint32_t bytes) {
    // A range that would wrap the address space counts no samples.
    const uint32_t count = (uintptr_t)samples + bytes < (uintptr_t)samples ? 0 : bytes / 2;
    float level = m_level.load(std::memory_order_relaxed);
    uint32_t write = m_writeIndex.load(std::memory_order_relaxed);
    for (uint32_t i = 0; i < count; ++i) {
        if (m_blockCount == m_blockSize) {
            const float target = m_blockPeak * (1.0f / 32768.0f) * 0.9f;
            float change = target - level - m_velocity;
            if (change <= -FALL_MAX)
                change = -FALL_MAX;
            if (change >= RISE_MAX)
                change = RISE_MAX;
            m_velocity += change;
            level += m_velocity;
            if (level < 0.0f) {
                level = 0.0f;
                m_velocity = 0.0f;
            } else if (level > LEVEL_MAX) {
                level = LEVEL_MAX;
                m_velocity = 0.0f;
            }
            if (m_historyLength) {
                m_history[write] = level;
                write = (write + 1) % m_historyLength;
                m_writeIndex.store(write, std::memory_order_release);
            }
            m_level.store(level, std::memory_order_release);
            m_blockCount = 0;
            m_blockPeak = 0.0f;
        }
        ++m_blockCount;
        // The caller's pointer need not be aligned (a ring buffer's lock).
        int16_t sample;
        memcpy(&sample, samples + i, sizeof(sample));
        const float magnitude = (float)abs((int32_t)sample);
        if (magnitude > m_blockPeak)
            m_blockPeak = magnitude;
    }
    m_ready.store(true, std::memory_order_release);
}

void CSndLevelFilter::ReadLevel(float* level) {
    ASSERT(level);
    if (!m_readStep || !m_ready.load(std::memory_order_acquire) || !m_historyLength) {
        *level = m_level.load(std::memory_order_acquire);
        return;
    }
    const uint32_t write = m_writeIndex.load(std::memory_order_acquire);
    if (m_readIndex == write) {
        *level = 0.0f;
        return;
    }
    *level = m_history[m_readIndex];
    // The write index is reached within one turn of the ring.
    const uint32_t steps = m_readStep < m_historyLength ? m_readStep : m_historyLength;
    for (uint32_t i = 0; i < steps && m_readIndex != write; ++i)
        m_readIndex = (m_readIndex + 1) % m_historyLength;
}
