// Sound filters: objects that watch the 16-bit PCM the decode thread writes
// into a sound's buffer. The one kind is the level meter, which follows a
// sound's loudness block by block so that the game can ask how loud a sound
// is while it plays (SndGetLevel, sounds with SND_FLAG_LEVEL).
//
// Filters form a chain through m_next; the chain operations apply to every
// filter of the chain in order.
//
// Threads: Process runs on the decode thread; ReadLevel, the read step and
// Reset on the game thread. The history's write index and the level pass
// between them as atomics (release on the decode thread, acquire on the game
// thread); a reader may see a level one block old.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/sound/snddev.h"

constexpr uint32_t SND_FILTER_LEVEL = 0;

class CSndFilter {
public:
    virtual ~CSndFilter();
    // Takes the sound's format and the history length (entries); the read
    // step becomes the current time, so that the first read jumps to the
    // newest entry.
    virtual void Init(const SndWaveFormat* wfx, uint32_t historyLength) = 0;
    virtual void ReadLevel(float* level) = 0;
    // bytes / 2 samples, channels not separated.
    virtual void Process(const int16_t* samples, uint32_t bytes) = 0;
    virtual void Reset() = 0;

    std::atomic<int32_t> m_refCount{1};
    uint32_t m_readStep = 0;   // history entries one ReadLevel may consume
    CSndFilter* m_next = nullptr;
};

// A filter of `kind` (only SND_FILTER_LEVEL; any other is fatal: "0") with
// one reference.
CSndFilter* SndFilterCreate(uint32_t kind);
// Each filter's Process, Reset, or read step, along the chain.
void SndFilterProcessChain(CSndFilter* chain, const int16_t* samples, uint32_t bytes);
void SndFilterResetChain(CSndFilter* chain);
void SndFilterSetStep(CSndFilter* chain, uint32_t step);
// References act on the chain's last filter; the last release destroys it.
void SndFilterAddRef(CSndFilter* chain);
void SndFilterRelease(CSndFilter* chain);

// The level meter, visible for its tests.
class CSndLevelFilter : public CSndFilter {
public:
    ~CSndLevelFilter() override;
    void Init(const SndWaveFormat* wfx, uint32_t historyLength) override;
    void ReadLevel(float* level) override;
    void Process(const int16_t* samples, uint32_t bytes) override;
    void Reset() override;

    float Level() const { return m_level.load(std::memory_order_acquire); }
    float Velocity() const { return m_velocity; }
    uint32_t BlockSize() const { return m_blockSize; }
    uint32_t ReadIndex() const { return m_readIndex; }
    uint32_t WriteIndex() const { return m_writeIndex.load(std::memory_order_acquire); }

private:
    SndWaveFormat m_format = {};
    uint32_t m_historyLength = 0;
    float* m_history = nullptr;           // levels, one per block
    uint32_t m_readIndex = 200;           // game thread
    std::atomic<uint32_t> m_writeIndex{0};  // written by the decode thread
    uint32_t m_blockSize = 0;             // samples per block: rate / 1000
    uint32_t m_blockCount = 0;            // samples in the current block
    float m_blockPeak = 0.0f;             // largest |sample| of the block
    std::atomic<float> m_level{0.0f};     // 0..0.4
    float m_velocity = 0.0f;              // change of the level per block
    std::atomic<bool> m_ready{false};     // set by the first Process
};
