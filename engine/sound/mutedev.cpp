// The null and mute devices.
//
// The null device plays nothing and makes nothing: while it is current the
// core creates no sounds. The mute device makes buffers that hold no
// samples but keep time, so that sounds start, run and end as they would
// with a real device (a one-shot ends, a looping one wraps) while nothing
// is heard: the device of a muted client and of every sound test.
#include <atomic>

#include "base/os/osalloc.h"
#include "base/os/oscritsect.h"
#include "base/os/oserr.h"
#include "base/rtl/list.h"
#include "base/rtl/mem.h"
#include "engine/sound/snd_int.h"
#include "engine/sound/snddev.h"

namespace {

const char UNKNOWN_DEVICE[] = "Unknown Device";
const char UNKNOWN_VENDOR[] = "Unknown Vendor";

class CNullDevice final : public CSndDevice {
public:
    int32_t AddRefBuffer(SndDevBuffer*) override { return 0; }
    SndDevBuffer* CreateSound(uint32_t, const SndWaveFormat*, uint32_t, const void*) override {
        return nullptr;
    }
    void Shutdown() override {}
    SndDevBuffer* DuplicateBuffer(SndDevBuffer*) override { return nullptr; }
    bool IsFailed() override { return false; }
    uint32_t GetHardwareBufferCount() override { return 0; }
    const char* GetDescription() override { return UNKNOWN_DEVICE; }
    uint32_t GetEaxLevel() override { return 0; }
    uint32_t Get2dChannels() override { return 0; }
    uint32_t Get3dChannels() override { return 0; }
    bool GetPlayPosition(SndDevBuffer*, uint32_t*) override { return false; }
    uint32_t GetSpeakerKind() override { return 0; }
    const char* GetVendor() override { return UNKNOWN_VENDOR; }
    bool Init() override { return false; }
    bool LockBuffer(SndDevBuffer*, uint32_t, uint32_t, void**, uint32_t*, void**, uint32_t*) override {
        return false;
    }
    void PlayBuffer(const SndPlayParams*, const SndWaveFormat*, SndDevBuffer*) override {}
    bool IsPlaying(SndDevBuffer*) override { return false; }
    void ReleaseBuffer(SndDevBuffer*) override {}
    void SetMaxEaxLevel(uint32_t) override {}
    void SetMaxHardwareBuffers(uint32_t) override {}
    void SetForceStereo(bool) override {}
    void SetListener3dFactors(float, float, float, float) override {}
    void ClearFailed() override {}
    void EndLoop(SndDevBuffer*) override {}
    void Update() override {}
    void SetFrequency(SndDevBuffer*, uint32_t) override {}
    void UpdateListener(const float*, const float*) override {}
    void SetEnvironment(const SndEnvironment*) override {}
    void SetPan(SndDevBuffer*, float) override {}
    void SetPosition(SndDevBuffer*, const float*) override {}
    void SetBufferEnvironment(SndDevBuffer*, const SndBufferEnvironment*) override {}
    void SetVolume(SndDevBuffer*, int32_t) override {}
    void UnlockBuffer(SndDevBuffer*, void*, uint32_t, void*, uint32_t) override {}
};

// Everything but the reference count is guarded by s_muteLock: the decode
// thread makes, locks, ends and releases buffers while the game thread
// plays them and advances them at every listener pass.
struct CMuteBuffer {
    std::atomic<int32_t> refCount{1};
    TLink<CMuteBuffer> link;
    SndWaveFormat format;
    uint32_t flags;
    bool playing;
    bool looping;
    uint32_t length;          // bytes
    uint32_t position;        // bytes from the start
    // Byte-milliseconds not yet a whole byte: what the last advance left of
    // elapsed ms x bytes per second / 1000, so that no time is lost.
    uint32_t remainder;
};

// The initial scratch array: 25 seconds of 44.1 kHz 16-bit mono.
constexpr uint32_t MUTE_SCRATCH_INIT = 4410000;
// Slack beyond a lock's bytes.
constexpr uint32_t MUTE_SCRATCH_SLACK = 4096;

CStaticCritSect s_muteLock;
LIST_DECLARE(CMuteBuffer, link) s_muteBuffers;
bool s_bufferLocked;
// The sound core's update time of the last advance. The core calls
// UpdateListener only at its listener passes, which may be several updates
// apart: the buffers move on by the time since the last pass, not by the
// last update's elapsed time alone. Game thread only.
uint32_t s_lastAdvanceMs;

// Shared by every lock; what is written there is dropped. Freed by
// Shutdown and at exit.
struct CMuteScratch {
    ~CMuteScratch() { Free(); }
    void Reserve(size_t bytes) {
        if (bytes <= capacity)
            return;
        MemFree(data);
        data = (uint8_t*)MEM_ALLOC(bytes, 0);
        capacity = bytes;
    }
    void Free() {
        MemFree(data);
        data = nullptr;
        capacity = 0;
    }
    uint8_t* data = nullptr;
    size_t capacity = 0;
} s_scratch;

// The device's buffers are its CMuteBuffers under the interface's opaque
// name.
CMuteBuffer* Mute(SndDevBuffer* buffer) {
    ASSERT(buffer);
    return reinterpret_cast<CMuteBuffer*>(buffer);
}

SndDevBuffer* Opaque(CMuteBuffer* buffer) {
    return reinterpret_cast<SndDevBuffer*>(buffer);
}

class CMuteDevice final : public CSndDevice {
public:
    int32_t AddRefBuffer(SndDevBuffer* buffer) override {
        return Mute(buffer)->refCount.fetch_add(1) + 1;
    }

    SndDevBuffer* CreateSound(uint32_t flags, const SndWaveFormat* format, uint32_t bytes,
                              const void*) override {
        ASSERT(format);
        CMuteBuffer* b = new CMuteBuffer;
        b->format = *format;
        b->flags = flags;
        b->looping = (flags & SND_DEVICE_LOOP_FLAGS) != 0;
        b->playing = false;
        b->length = bytes;
        b->position = 0;
        b->remainder = 0;
        CCritSectLock lock(&s_muteLock.section);
        s_muteBuffers.Link(b, LIST_LINK_BEFORE, nullptr);
        return Opaque(b);
    }

    void Shutdown() override {
        CCritSectLock lock(&s_muteLock.section);
        s_scratch.Free();
    }

    // The same buffer: a mute buffer has no voice settings to keep apart.
    SndDevBuffer* DuplicateBuffer(SndDevBuffer* buffer) override {
        AddRefBuffer(buffer);
        return buffer;
    }

    bool IsFailed() override { return false; }
    uint32_t GetHardwareBufferCount() override { return 0; }
    const char* GetDescription() override { return UNKNOWN_DEVICE; }
    uint32_t GetEaxLevel() override { return 0; }
    uint32_t Get2dChannels() override { return 0; }
    uint32_t Get3dChannels() override { return 0; }

    bool GetPlayPosition(SndDevBuffer* buffer, uint32_t* position) override {
        CMuteBuffer* b = Mute(buffer);
        CCritSectLock lock(&s_muteLock.section);
        *position = b->position;
        return true;
    }

    uint32_t GetSpeakerKind() override { return 0; }
    const char* GetVendor() override { return UNKNOWN_VENDOR; }

    bool Init() override {
        s_lastAdvanceMs = SndNow();
        CCritSectLock lock(&s_muteLock.section);
        s_scratch.Reserve(MUTE_SCRATCH_INIT);
        return true;
    }

    // One range at a time on the whole device (only the decode thread
    // locks); the offset does not matter, the scratch array takes it all.
    bool LockBuffer(SndDevBuffer* buffer, uint32_t, uint32_t bytes, void** part1, uint32_t* bytes1,
                    void** part2, uint32_t* bytes2) override {
        Mute(buffer);
        CCritSectLock lock(&s_muteLock.section);
        ASSERT(!s_bufferLocked);
        s_bufferLocked = true;
        s_scratch.Reserve((size_t)bytes + MUTE_SCRATCH_SLACK);
        *part1 = s_scratch.data;
        *bytes1 = bytes;
        if (part2)
            *part2 = nullptr;
        if (bytes2)
            *bytes2 = 0;
        return true;
    }

    void PlayBuffer(const SndPlayParams*, const SndWaveFormat*, SndDevBuffer* buffer) override {
        CMuteBuffer* b = Mute(buffer);
        CCritSectLock lock(&s_muteLock.section);
        b->playing = true;
        b->position = 0;
        b->remainder = 0;
    }

    bool IsPlaying(SndDevBuffer* buffer) override {
        CMuteBuffer* b = Mute(buffer);
        CCritSectLock lock(&s_muteLock.section);
        return b->playing;
    }

    void ReleaseBuffer(SndDevBuffer* buffer) override {
        CMuteBuffer* b = Mute(buffer);
        const int32_t prevCount = b->refCount.fetch_sub(1);
        ASSERT(prevCount);
        if (prevCount != 1)
            return;
        {
            CCritSectLock lock(&s_muteLock.section);
            s_muteBuffers.Unlink(b);
        }
        delete b;
    }

    void SetMaxEaxLevel(uint32_t) override {}
    void SetMaxHardwareBuffers(uint32_t) override {}
    void SetForceStereo(bool) override {}
    void SetListener3dFactors(float, float, float, float) override {}
    void ClearFailed() override {}

    void EndLoop(SndDevBuffer* buffer) override {
        CMuteBuffer* b = Mute(buffer);
        CCritSectLock lock(&s_muteLock.section);
        b->looping = false;
    }

    void Update() override {}
    void SetFrequency(SndDevBuffer*, uint32_t) override {}

    // Every playing buffer moves on by the time since the last pass.
    void UpdateListener(const float*, const float*) override {
        const uint32_t now = SndNow();
        const uint32_t elapsed = now - s_lastAdvanceMs;
        s_lastAdvanceMs = now;
        ISndMuteAdvance(elapsed);
    }

    void SetEnvironment(const SndEnvironment*) override {}
    void SetPan(SndDevBuffer*, float) override {}
    void SetPosition(SndDevBuffer*, const float*) override {}
    void SetBufferEnvironment(SndDevBuffer*, const SndBufferEnvironment*) override {}
    void SetVolume(SndDevBuffer*, int32_t) override {}

    void UnlockBuffer(SndDevBuffer* buffer, void*, uint32_t, void*, uint32_t) override {
        Mute(buffer);
        CCritSectLock lock(&s_muteLock.section);
        s_bufferLocked = false;
    }
};

CNullDevice s_nullDevice;
CMuteDevice s_muteDevice;

}  // namespace

void ISndMuteAdvance(uint32_t elapsedMs) {
    CCritSectLock lock(&s_muteLock.section);
    for (CMuteBuffer* b = s_muteBuffers.Head(); b; b = s_muteBuffers.Next(b)) {
        if (!b->playing)
            continue;
        const uint64_t byteMs = (uint64_t)elapsedMs * b->format.avgBytesPerSec + b->remainder;
        b->remainder = (uint32_t)(byteMs % 1000);
        const uint64_t position = b->position + byteMs / 1000;
        if (!b->length) {
            b->playing = false;
            b->remainder = 0;
        } else if (position < b->length) {
            b->position = (uint32_t)position;
        } else if (b->looping) {
            b->position = (uint32_t)(position % b->length);
        } else {
            b->playing = false;
            b->position = b->length - 1;
            b->remainder = 0;
        }
    }
}

size_t ISndMuteGetScratchBytes() {
    CCritSectLock lock(&s_muteLock.section);
    return s_scratch.capacity;
}

uint32_t ISndMuteGetBufferCount() {
    CCritSectLock lock(&s_muteLock.section);
    uint32_t count = 0;
    for (CMuteBuffer* b = s_muteBuffers.Head(); b; b = s_muteBuffers.Next(b))
        ++count;
    return count;
}

CSndDevice* SndGetMuteDevice() {
    return &s_muteDevice;
}

CSndDevice* SndGetNullDevice() {
    return &s_nullDevice;
}
