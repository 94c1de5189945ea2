// The sound device interface: everything the sound core plays goes through
// one CSndDevice, and four static device objects implement it (the sound
// kit, DirectSound, mute and null). The core holds exactly one of them as
// its current device (SndGetDevice, snd_int.h).
//
// Threads: the game thread plays, stops, sets voices, moves the listener and
// polls for failure; the decode thread creates streaming buffers, locks and
// unlocks them, reads play positions, ends loops, adds and releases
// references and fades volumes. Each device guards its own state.
#pragma once

#include <cstddef>
#include <cstdint>

// A Windows WAVEFORMATEX in its published 18-byte layout. The core passes
// only 16-bit PCM with one or two channels.
#pragma pack(push, 2)
struct SndWaveFormat {
    uint16_t formatTag;       // 1 = PCM
    uint16_t channels;
    uint32_t samplesPerSec;
    uint32_t avgBytesPerSec;
    uint16_t blockAlign;
    uint16_t bitsPerSample;
    uint16_t extraBytes;      // bytes of format data after the record; 0 for PCM
};
#pragma pack(pop)
static_assert(sizeof(SndWaveFormat) == 18);
static_assert(__builtin_offsetof(SndWaveFormat, samplesPerSec) == 4);
static_assert(__builtin_offsetof(SndWaveFormat, avgBytesPerSec) == 8);
static_assert(__builtin_offsetof(SndWaveFormat, extraBytes) == 16);

// 16-bit PCM of the given channels and rate.
SndWaveFormat SndMakePcmFormat(uint16_t channels, uint32_t samplesPerSec);

// An envelope of a sound instance (its keys belong to the instances' module).
struct SndEnvelope;

// The play parameters of a sound: the caller's record, copied into every
// instance. The devices read flags, finalVolume, pan, pitch, distance and
// position.
struct SndPlayParams {
    uint32_t flags;          // SND_FLAG_ bits (snd.h) and the type in bits 0-3
    int32_t volumeOffset;    // millibels from envelopes and scripts
    int32_t volume;          // millibels from SndSetVolume; 0 by default
    int32_t finalVolume;     // millibels, 0 full .. -10000 silent: what the device gets
    float pan;               // -1 left .. +1 right
    float pitch;             // frequency factor
    float distance;          // the sound's own reference distance (SND_FLAG_DISTANCE)
    uint32_t durationMs;     // with SND_FLAG_TIMED
    float position[3];       // world units
    uint32_t categoryKey;    // with SND_FLAG_CATEGORY
};

// The listener's reverb (EAX): 23 values.
struct SndEnvironment {
    int32_t roomEffect;          // millibels
    int32_t roomEffectHF;
    int32_t roomEffectLF;
    float roomRolloffFactor;
    float decayTime;             // seconds
    float decayHFRatio;
    float decayLFRatio;
    int32_t reflections;
    float reflectionsDelay;      // seconds
    float reflectionsPan[3];
    float echoTime;
    float echoDepth;
    float modulationTime;
    float modulationDepth;
    int32_t reverb;
    float reverbDelay;
    float reverbPan[3];
    float environmentDiffusion;
    float airAbsorptionHF;
};
static_assert(sizeof(SndEnvironment) == 23 * 4);

// The per-voice reverb and occlusion of one playing buffer: 12 values,
// handed to the device by position (levels in millibels).
struct SndBufferEnvironment {
    int32_t direct;
    int32_t directHF;
    int32_t room;                // room level
    int32_t roomHF;              // room high-frequency level
    float roomRolloffFactor;
    int32_t obstruction;
    float occlusionRoomRatio;    // kept at its default, 1.5; no device reads it
    float obstructionLFRatio;
    int32_t occlusion;           // occlusion level
    float occlusionLFRatio;
    int32_t exclusion;
    float exclusionLFRatio;
};
static_assert(sizeof(SndBufferEnvironment) == 12 * 4);
static_assert(offsetof(SndBufferEnvironment, occlusionRoomRatio) == 6 * 4 &&
                  offsetof(SndBufferEnvironment, obstructionLFRatio) == 7 * 4 &&
                  offsetof(SndBufferEnvironment, occlusion) == 8 * 4 &&
                  offsetof(SndBufferEnvironment, occlusionLFRatio) == 9 * 4 &&
                  offsetof(SndBufferEnvironment, exclusionLFRatio) == 11 * 4,
              "the devices read the record by position");

// A block of PCM that plays as one voice, made by a device and opaque to
// the core. Reference-counted: CreateSound and DuplicateBuffer return one
// reference, AddRefBuffer adds one, ReleaseBuffer drops one; the last
// release frees it and everything the device holds for it.
struct SndDevBuffer;

// The device interface: 33 operations, no data. Buffers passed in are those
// the same device made.
class CSndDevice {
public:
    virtual int32_t AddRefBuffer(SndDevBuffer* buffer) = 0;
    // bytes bytes of format; data (bytes bytes) is copied in, null starts a
    // silent ring. Null when the device makes none.
    virtual SndDevBuffer* CreateSound(uint32_t flags, const SndWaveFormat* format, uint32_t bytes,
                                      const void* data) = 0;
    // Releases what the device holds; Init may then run again.
    virtual void Shutdown() = 0;
    // A second voice on the same samples; null when none can be made.
    virtual SndDevBuffer* DuplicateBuffer(SndDevBuffer* buffer) = 0;
    // True once the driver vanished; polled after every sound update.
    virtual bool IsFailed() = 0;
    virtual uint32_t GetHardwareBufferCount() = 0;
    // At most 47 characters.
    virtual const char* GetDescription() = 0;
    // 0 none, n = EAX n.
    virtual uint32_t GetEaxLevel() = 0;
    virtual uint32_t Get2dChannels() = 0;
    virtual uint32_t Get3dChannels() = 0;
    // Bytes from the start of the buffer.
    virtual bool GetPlayPosition(SndDevBuffer* buffer, uint32_t* position) = 0;
    // 0 stereo or other, 1 quad, 2 surround, 3 5.1, 4 7.1.
    virtual uint32_t GetSpeakerKind() = 0;
    // At most 47 characters.
    virtual const char* GetVendor() = 0;
    virtual bool Init() = 0;
    // Write access to bytes bytes from offset; a range that wraps the end
    // comes back in two parts (part2 and bytes2 may be null).
    virtual bool LockBuffer(SndDevBuffer* buffer, uint32_t offset, uint32_t bytes, void** part1,
                            uint32_t* bytes1, void** part2, uint32_t* bytes2) = 0;
    // Applies the volume (always), pan, pitch and 3-D settings as the flags
    // ask and starts the buffer, looping as the flags say.
    virtual void PlayBuffer(const SndPlayParams* params, const SndWaveFormat* format,
                            SndDevBuffer* buffer) = 0;
    virtual bool IsPlaying(SndDevBuffer* buffer) = 0;
    virtual void ReleaseBuffer(SndDevBuffer* buffer) = 0;
    // Set before Init; they count from the next Init.
    virtual void SetMaxEaxLevel(uint32_t level) = 0;
    virtual void SetMaxHardwareBuffers(uint32_t count) = 0;
    virtual void SetForceStereo(bool on) = 0;
    // A 3-D voice's minimum distance is distance x minScale, its maximum
    // distance x maxScale, distance being the params' with
    // SND_FLAG_DISTANCE, else defaultDistance.
    virtual void SetListener3dFactors(float rolloff, float minScale, float maxScale,
                                      float defaultDistance) = 0;
    virtual void ClearFailed() = 0;
    // A looping buffer plays on to the end of its data and stops there.
    virtual void EndLoop(SndDevBuffer* buffer) = 0;
    // Once per sound update.
    virtual void Update() = 0;
    virtual void SetFrequency(SndDevBuffer* buffer, uint32_t samplesPerSec) = 0;
    // The up vector is (0, 0, -1).
    virtual void UpdateListener(const float position[3], const float front[3]) = 0;
    virtual void SetEnvironment(const SndEnvironment* environment) = 0;
    virtual void SetPan(SndDevBuffer* buffer, float pan) = 0;
    virtual void SetPosition(SndDevBuffer* buffer, const float position[3]) = 0;
    virtual void SetBufferEnvironment(SndDevBuffer* buffer, const SndBufferEnvironment* environment) = 0;
    // At most 0; below -10000 counts as -10000.
    virtual void SetVolume(SndDevBuffer* buffer, int32_t millibels) = 0;
    virtual void UnlockBuffer(SndDevBuffer* buffer, void* part1, uint32_t bytes1, void* part2,
                              uint32_t bytes2) = 0;

protected:
    ~CSndDevice() = default;
};

// A buffer loops at the device when any of these flags is set
// (SND_FLAG_LOOPING, SND_FLAG_TIMED, SND_FLAG_STREAMING).
constexpr uint32_t SND_DEVICE_LOOP_FLAGS = 0x40004010;

// The four device objects. The sound kit's and DirectSound's come with their
// own modules; until a module is linked its getter returns null, and the
// core falls back to the null device.
CSndDevice* SndGetFmodDevice();
CSndDevice* SndGetDsDevice();
CSndDevice* SndGetMuteDevice();
CSndDevice* SndGetNullDevice();
