// A sound device that records: every buffer's PCM (what CreateSound copied
// in and every range written through LockBuffer/UnlockBuffer), every call
// with its arguments and the time of its test clock, and play positions
// that move on only when the test advances that clock. Tests make it
// current through the sound front's seam (SndSetTestHooks, as the kit's or
// DirectSound's device) and check what reached the device.
//
// Any thread may call it; one lock guards it.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/sound/snd_int.h"
#include "engine/sound/snddev.h"

namespace vhtest {

class CRecordingSndDevice final : public CSndDevice {
public:
    // One call: the test clock's time, the operation's name, the buffer's
    // number (0: none) and the arguments as text.
    struct Call {
        uint32_t timeMs;
        std::string op;
        uint32_t buffer;
        std::string args;
    };
    // A range the core wrote: offset and bytes as locked, and what was in
    // them at the unlock.
    struct Write {
        uint32_t offset;
        std::vector<uint8_t> bytes;
    };
    struct Buffer {
        uint32_t id = 0;                              // 1, 2, ... in creation order
        SndWaveFormat format{};
        uint32_t flags = 0;
        std::shared_ptr<std::vector<uint8_t>> pcm;    // shared with duplicates
        std::vector<Write> writes;
        int32_t refs = 1;
        bool playing = false;
        bool looping = false;
        uint32_t position = 0;                        // bytes
        uint32_t remainder = 0;                       // byte-milliseconds short of a byte
        bool played = false;                          // PlayBuffer came
        SndPlayParams params{};                       // the last PlayBuffer's
        int32_t volume = 0;
        float pan = 0;
        uint32_t frequency = 0;
        float position3d[3] = {0, 0, 0};
        SndBufferEnvironment environment{};
        uint32_t duplicateOf = 0;                     // the source's number
        bool locked = false;
        uint32_t lockOffset = 0;
        uint32_t lockBytes = 0;
    };

    explicit CRecordingSndDevice(const char* name = "Recording Device");
    ~CRecordingSndDevice();

    // Answers the device gives (set before the calls that read them).
    bool initResult = true;
    bool failed = false;
    bool createFails = false;
    bool duplicateFails = false;
    bool lockFails = false;  // LockBuffer refuses (as a lost DirectSound buffer does)
    uint32_t voices2d = 0;
    uint32_t voices3d = 0;
    uint32_t eaxLevel = 0;
    uint32_t speakerKind = 0;
    std::string description;
    std::string vendor = "Recording Vendor";

    // The test clock: moves every playing buffer on by ms (bytes per second
    // x ms / 1000, nothing lost); a looping buffer wraps, another stops on
    // its last byte.
    void Advance(uint32_t ms);
    uint32_t Now() const;

    std::vector<Call> Calls() const;
    // The calls' operations, "Init", "PlayBuffer", in order.
    std::vector<std::string> Ops() const;
    unsigned Count(const std::string& op) const;
    void ClearCalls();
    // A copy of a buffer's record; the record of a released buffer stays.
    Buffer Get(SndDevBuffer* buffer) const;
    Buffer GetById(uint32_t id) const;
    uint32_t BufferCount() const;  // made so far
    uint32_t LiveBuffers() const;  // not yet released

    int32_t AddRefBuffer(SndDevBuffer* buffer) override;
    SndDevBuffer* CreateSound(uint32_t flags, const SndWaveFormat* format, uint32_t bytes,
                              const void* data) override;
    void Shutdown() override;
    SndDevBuffer* DuplicateBuffer(SndDevBuffer* buffer) override;
    bool IsFailed() override;
    uint32_t GetHardwareBufferCount() override;
    const char* GetDescription() override;
    uint32_t GetEaxLevel() override;
    uint32_t Get2dChannels() override;
    uint32_t Get3dChannels() override;
    bool GetPlayPosition(SndDevBuffer* buffer, uint32_t* position) override;
    uint32_t GetSpeakerKind() override;
    const char* GetVendor() override;
    bool Init() override;
    bool LockBuffer(SndDevBuffer* buffer, uint32_t offset, uint32_t bytes, void** part1,
                    uint32_t* bytes1, void** part2, uint32_t* bytes2) override;
    void PlayBuffer(const SndPlayParams* params, const SndWaveFormat* format,
                    SndDevBuffer* buffer) override;
    bool IsPlaying(SndDevBuffer* buffer) override;
    void ReleaseBuffer(SndDevBuffer* buffer) override;
    void SetMaxEaxLevel(uint32_t level) override;
    void SetMaxHardwareBuffers(uint32_t count) override;
    void SetForceStereo(bool on) override;
    void SetListener3dFactors(float rolloff, float minScale, float maxScale,
                              float defaultDistance) override;
    void ClearFailed() override;
    void EndLoop(SndDevBuffer* buffer) override;
    void Update() override;
    void SetFrequency(SndDevBuffer* buffer, uint32_t samplesPerSec) override;
    void UpdateListener(const float position[3], const float front[3]) override;
    void SetEnvironment(const SndEnvironment* environment) override;
    void SetPan(SndDevBuffer* buffer, float pan) override;
    void SetPosition(SndDevBuffer* buffer, const float position[3]) override;
    void SetBufferEnvironment(SndDevBuffer* buffer, const SndBufferEnvironment* environment) override;
    void SetVolume(SndDevBuffer* buffer, int32_t millibels) override;
    void UnlockBuffer(SndDevBuffer* buffer, void* part1, uint32_t bytes1, void* part2,
                      uint32_t bytes2) override;

private:
    struct Rec;
    Rec* Find(SndDevBuffer* buffer) const;
    void Record(const char* op, uint32_t buffer, const std::string& args = std::string());

    mutable std::mutex m_lock;
    uint32_t m_now = 0;
    std::vector<Call> m_calls;
    std::vector<std::unique_ptr<Rec>> m_buffers;
    std::unordered_set<const Rec*> m_known;  // every record, for Find
};

// Sees the sound front's calls as text lines ("SndPlay(175330, 8258)")
// while it lives, through the seam's call slot; optionally with devices for
// the kit's and DirectSound's places. One at a time.
class SndCallRecorder {
public:
    explicit SndCallRecorder(CSndDevice* fmodDevice = nullptr, CSndDevice* dsDevice = nullptr);
    ~SndCallRecorder();
    SndCallRecorder(const SndCallRecorder&) = delete;
    SndCallRecorder& operator=(const SndCallRecorder&) = delete;

    std::vector<std::wstring> Lines() const;
    unsigned Count(const std::wstring& line) const;
    void Clear();

private:
    SndTestHooks m_hooks{};
};

}  // namespace vhtest
