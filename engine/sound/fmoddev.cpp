// The sound kit's device. Every call into the kit after Init is made under
// the one device lock; Init runs before any buffer exists and calls without
// it. Reference counts are atomic and change outside the lock.
#include "engine/sound/fmoddev.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "base/os/oscritsect.h"
#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "engine/sound/snd.h"
#include "engine/sound/snd_int.h"

namespace {

// Includes the terminating zero, so CopyText keeps at most 47 characters of a device or vendor
// name.
constexpr uint32_t TEXT_CHARS = 48;
// Serves both as the number of software mixing channels and as the channel limit given to
// SystemInit, so the two stay equal.
constexpr int32_t CHANNELS = 128;
constexpr uint32_t DSP_LENGTH = 1024;
// When driver 0 reports this bit, InitBody takes the longest DSP queue, ten buffers, whatever the
// other settings say.
constexpr uint32_t CAPS_EMULATED = 0x2;
// Goes into every sound CreateSound makes: raw samples read from memory, which is why the format
// has to come from KitCreateSoundInfo.
constexpr uint32_t MODE_BASE = KIT_OPENRAW | KIT_OPENMEMORY | KIT_SOFTWARE;
const char PRIMARY_DRIVER[] = "Primary Sound Driver";
const char INIT_FAILED[] = "Unable to initialize FMod.";

// The kit sound shared by a buffer and its duplicates. The count here is of CFmodSound objects
// pointing at it, not of references held by callers.
struct CFmodSoundData {
    std::atomic<int32_t> refs{1};
    KitSound* sound = nullptr;
};

// What an opaque SndDevBuffer* really points to. The sound data is shared with duplicates, while
// the channel belongs to this buffer alone and stays null until a PlayBuffer succeeds.
struct CFmodSound {
    std::atomic<int32_t> refs{1};
    CFmodSoundData* data = nullptr;
    KitChannel* channel = nullptr;
    KitSound* GetSound() const { return data->sound; }
    KitChannel* GetChannel() const { return channel; }
};

// Outlives a Shutdown, which clears the system pointer and nothing else. Settings such as maxEax
// and forceStereo are read during Init, so a change takes effect at the next start.
struct FmodState {
    KitSystem* system = nullptr;
    bool failed = false;
    int32_t driverCount = 0;
    uint32_t eaxFound = 0;
    uint32_t eaxInUse = 0;
    uint32_t maxEax = 3;
    uint32_t speakerKind = 0;
    bool forceStereo = false;
    int32_t hardware2d = 0;
    int32_t hardware3d = 0;
    float rolloff = 1.0f;
    // Multipliers on a sound's distance: the default 600 gives a minimum of 600 x 0.15 = 90 and a
    // maximum of 600 x 15 = 9000.
    float minScale = 0.15f;
    float maxScale = 15.0f;
    float defaultDistance = 600.0f;
    char description[TEXT_CHARS] = "Unknown Device";
    char vendor[TEXT_CHARS] = "Unknown Vendor";
    bool reported = false;
    std::string report;
    bool sinkMode = false;
};

FmodState s;
CStaticCritSect s_lock;
// Held by pointer, so a table passed to FmodDevSetApi must live as long as the device uses it.
const KitApi* s_api = nullptr;
const KitOutputBackend* s_output = nullptr;
// Source block for sounds created without data. It is shared by all such creations, so it is
// touched under the device lock.
uint8_t s_scratch[FMOD_DEV_SCRATCH_BYTES];

const KitApi& Api() {
    return s_api ? *s_api : *KitGetApi();
}

CFmodSound* Buf(SndDevBuffer* buffer) {
    return reinterpret_cast<CFmodSound*>(buffer);
}

// Cuts a long source to fit and still ends it with a zero. The destination must have room for
// TEXT_CHARS bytes.
void CopyText(char* dest, const char* src) {
    std::snprintf(dest, TEXT_CHARS, "%s", src);
}

// Tests from the highest level down, so the best bit wins: caps 0x300 has both 0x200 and 0x100 and
// gives 3.
uint32_t EaxFromCaps(uint32_t caps) {
    if (caps & 0x400)
        return 4;
    if (caps & 0x200)
        return 3;
    if (caps & 0x100)
        return 2;
    return 0;
}

// Turns the kit's speaker mode into the engine's own numbering. Modes outside 4 to 6 give 0,
// stereo (2) among them.
uint32_t SpeakerKind(int32_t mode) {
    switch (mode) {
    case 4: return 2;
    case 5: return 3;
    case 6: return 4;
    default: return 0;
    }
}

// The primary entry's name says nothing about the hardware, so this looks for the named driver
// with the same four capabilities and takes its name and EAX level. Without a match, both EAX
// fields keep their values from an earlier start.
void FindDriver() {
    uint32_t primaryCaps = 0;
    // Until the primary entry is met, drivers are compared with these values. A driver listed
    // before it can therefore match only with caps 0, both frequencies 0 and mode 2.
    int32_t primaryMin = 0, primaryMax = 0, primaryMode = 2;
    for (int32_t i = 0; i < s.driverCount; ++i) {
        char name[128] = {};
        Api().SystemGetDriverInfo(s.system, i, name, (int32_t)sizeof name, nullptr);
        name[sizeof name - 1] = 0;
        uint32_t caps = 0;
        int32_t minFreq = 0, maxFreq = 0, mode = 0;
        if (std::strcmp(name, PRIMARY_DRIVER) == 0) {
            Api().SystemGetDriverCaps(s.system, i, &primaryCaps, &primaryMin, &primaryMax, &primaryMode);
            // The primary entry supplies the values to compare with and must not match itself.
            continue;
        }
        Api().SystemGetDriverCaps(s.system, i, &caps, &minFreq, &maxFreq, &mode);
        if (caps == primaryCaps && minFreq == primaryMin && maxFreq == primaryMax && mode == primaryMode) {
            CopyText(s.description, name);
            s.eaxFound = EaxFromCaps(caps);
            // The level in use is the smaller of found and allowed: found 4 with a limit of 2
            // gives 2, while eaxFound keeps 4 for the report.
            s.eaxInUse = s.eaxFound < s.maxEax ? s.eaxFound : s.maxEax;
            break;
        }
    }
}

void WriteReport() {
    static const char* const EAX_NAMES[] = {"None", "EAX 1", "EAX 2", "EAX 3", "EAX 4", "EAX 5"};
    char text[256];
    std::snprintf(text, sizeof text,
                  "3D channels  = %i\r\n2D channels  = %i\r\nEAX support  = %s\r\nDevice count = %i\r\n",
                  (int)s.hardware3d, (int)s.hardware2d, EAX_NAMES[s.eaxFound <= 5 ? s.eaxFound : 0],
                  (int)s.driverCount);
    // Kept in the state so that IFmodDevReport can return it after this function ends.
    s.report = text;
    ErrAddReportSection("DirectSound Device Info", s.report.c_str());
}

// Runs the start-up steps in the order the kit needs them. A failure after SystemCreate leaves
// s.system set, so the caller still has to call Shutdown, which releases it.
bool InitBody() {
    if (!SndGetWindow())
        return false;
    // Sink mode wins over an output set by FmodDevSetOutput, and WinMM is the fallback when
    // neither is given.
    KitSetOutputBackend(s.sinkMode ? nullptr : s_output ? s_output : KitWinmmOutput());
    if (Api().SystemCreate(&s.system) != KIT_OK) {
        // The failed call may have written a handle; clearing it keeps Shutdown from releasing a
        // system that was never made.
        s.system = nullptr;
        return false;
    }
    CopyText(s.description, "Unknown Device");
    CopyText(s.vendor, "Unknown Vendor");
    s.driverCount = 0;
    // Not fatal: with a count of zero FindDriver does nothing and the description stays "Unknown
    // Device".
    if (Api().SystemGetNumDrivers(s.system, &s.driverCount) != KIT_OK)
        s.driverCount = 0;
    FindDriver();

    if (Api().SystemSetSoftwareChannels(s.system, CHANNELS) != KIT_OK)
        return false;
    uint32_t caps = 0;
    int32_t panelMode = 0;
    if (Api().SystemGetDriverCaps(s.system, 0, &caps, nullptr, nullptr, &panelMode) != KIT_OK)
        return false;
    s.speakerKind = SpeakerKind(panelMode);
    // Forced stereo changes the mix alone. speakerKind, set just above, still describes the panel.
    Api().SystemSetSpeakerMode(s.system, s.forceStereo ? 2 : panelMode);

    // More buffers mean more delay but fewer dropouts. Emulated drivers come first, then the fast
    // buffer setting, then quality: 10 buffers queue 10240 samples, 4 queue 4096.
    int32_t count;
    if (caps & CAPS_EMULATED)
        count = 10;
    else if (SndGetParam(SND_KEY_FASTBUF))
        count = 4;
    else if (SndGetQuality() < 2)
        count = 8;
    else if (SndGetQuality() == 2)
        count = 6;
    else
        count = 4;
    Api().SystemSetDSPBufferSize(s.system, DSP_LENGTH, count);
    // WinMM wins when both outputs are asked for, and its second buffer call replaces the count
    // chosen above with ten.
    if (SndGetParam(SND_KEY_WINMM)) {
        Api().SystemSetOutput(s.system, KIT_OUTPUT_WINMM);
        Api().SystemSetDSPBufferSize(s.system, DSP_LENGTH, 10);
    } else if (SndGetParam(SND_KEY_ASIO)) {
        Api().SystemSetOutput(s.system, KIT_OUTPUT_ASIO);
    }

    if (Api().SystemInit(s.system, CHANNELS, 0, nullptr) != KIT_OK)
        return false;
    int32_t total = 0;
    if (Api().SystemGetHardwareChannels(s.system, &s.hardware2d, &s.hardware3d, &total) != KIT_OK)
        return false;
    // One report per process, not per start; IFmodDevResetReport rearms it. Failed starts return
    // earlier and leave the flag alone.
    if (!s.reported) {
        s.reported = true;
        WriteReport();
    }
    return true;
}

KitVector Vec(const float v[3]) {
    return {v[0], v[1], v[2]};
}

// Stateless itself: everything lives in s and in the buffers. Methods that call the kit on a
// system, sound or channel take s_lock, and those that only read settings or counts do not.
class CFmodDevice final : public CSndDevice {
public:
    int32_t AddRefBuffer(SndDevBuffer* buffer) override { return ++Buf(buffer)->refs; }

    // Makes a buffer with one reference and no channel. Null data asks for silence, and null comes
    // back if the kit or an allocation fails.
    SndDevBuffer* CreateSound(uint32_t flags, const SndWaveFormat* format, uint32_t bytes,
                              const void* data) override {
        CCritSectLock guard(&s_lock.section);
        uint32_t mode = MODE_BASE;
        mode |= (flags & SND_DEVICE_LOOP_FLAGS) ? KIT_LOOP_NORMAL : KIT_LOOP_OFF;
        mode |= (flags & SND_FLAG_3D) ? KIT_3D | KIT_3D_WORLDRELATIVE : KIT_2D;
        KitCreateSoundInfo info;
        // Fields not set below must reach the kit as zero, meaning not used.
        std::memset(&info, 0, sizeof info);
        info.cbsize = (int32_t)sizeof info;
        info.length = bytes;
        info.numchannels = format->channels;
        info.defaultfrequency = (int32_t)format->samplesPerSec;
        info.format = KIT_FORMAT_PCM16;
        const void* source = data;
        if (!source) {
            // A ring starts silent; the sound core keeps rings within the block.
            ASSERT(bytes <= FMOD_DEV_SCRATCH_BYTES);
            if (bytes > FMOD_DEV_SCRATCH_BYTES)
                return nullptr;
            // Clears the whole block rather than the first bytes, so its contents never depend on
            // the size asked for.
            std::memset(s_scratch, 0, sizeof s_scratch);
            source = s_scratch;
        }
        KitSound* sound = nullptr;
        if (Api().SystemCreateSound(s.system, source, mode, &info, &sound) != KIT_OK || !sound)
            return nullptr;
        CFmodSoundData* shared = new (std::nothrow) CFmodSoundData;
        CFmodSound* buffer = shared ? new (std::nothrow) CFmodSound : nullptr;
        // Either allocation may have failed. Deleting a null shared does nothing, and the kit
        // sound has no owner yet, so it is released here.
        if (!buffer) {
            delete shared;
            Api().SoundRelease(sound);
            return nullptr;
        }
        shared->sound = sound;
        buffer->data = shared;
        return reinterpret_cast<SndDevBuffer*>(buffer);
    }

    // May be called again or after a failed Init, because a null system is skipped.
    void Shutdown() override {
        CCritSectLock guard(&s_lock.section);
        if (s.system)
            Api().SystemRelease(s.system);
        s.system = nullptr;
    }

    // The copy shares the sound but starts without a channel, so it plays independently. The
    // caller must hold a reference to the source, which keeps the shared data alive while its
    // count is raised.
    SndDevBuffer* DuplicateBuffer(SndDevBuffer* buffer) override {
        CFmodSound* copy = new (std::nothrow) CFmodSound;
        if (!copy)
            return nullptr;
        copy->data = Buf(buffer)->data;
        ++copy->data->refs;
        return reinterpret_cast<SndDevBuffer*>(copy);
    }

    bool IsFailed() override { return false; }
    uint32_t GetHardwareBufferCount() override { return 0; }
    const char* GetDescription() override { return s.description; }
    uint32_t GetEaxLevel() override { return s.eaxInUse; }
    uint32_t Get2dChannels() override { return (uint32_t)s.hardware2d; }
    uint32_t Get3dChannels() override { return (uint32_t)s.hardware3d; }

    // The position is in bytes of PCM data, not samples. Returns false before the first successful
    // play and when the kit no longer knows the channel.
    bool GetPlayPosition(SndDevBuffer* buffer, uint32_t* position) override {
        CCritSectLock guard(&s_lock.section);
        CFmodSound* b = Buf(buffer);
        if (!b->channel)
            return false;
        return Api().ChannelGetPosition(b->channel, position, KIT_TIMEUNIT_PCMBYTES) == KIT_OK;
    }

    uint32_t GetSpeakerKind() override { return s.speakerKind; }
    const char* GetVendor() override { return s.vendor; }

    bool Init() override {
        if (InitBody())
            return true;
        LogMsgA(LOG_DIAGNOSTIC, "%s", INIT_FAILED);
        return false;
    }

    bool LockBuffer(SndDevBuffer* buffer, uint32_t offset, uint32_t bytes, void** part1, uint32_t* bytes1,
                    void** part2, uint32_t* bytes2) override {
        CCritSectLock guard(&s_lock.section);
        KitSound* sound = Buf(buffer)->GetSound();
        if (!sound)
            return false;
        // The kit takes both pointers and then both sizes, while this interface pairs each pointer
        // with its size. A range past the end of the sound comes back as two parts.
        return Api().SoundLock(sound, offset, bytes, part1, part2, bytes1, bytes2) == KIT_OK;
    }

    // Starts the channel paused, applies volume, looping, pan, pitch and 3D settings, then
    // unpauses, so nothing is heard with wrong settings.
    void PlayBuffer(const SndPlayParams* params, const SndWaveFormat* format, SndDevBuffer* buffer) override {
        CFmodSound* b = Buf(buffer);
        {
            CCritSectLock guard(&s_lock.section);
            KitChannel* channel = nullptr;
            if (!b->GetSound() ||
                Api().SystemPlaySound(s.system, KIT_CHANNEL_FREE, b->GetSound(), true, &channel) != KIT_OK)
                return;
            b->channel = channel;
        }
        // Called between the two locked stretches because SetVolume takes the lock itself.
        SetVolume(buffer, params->finalVolume);
        CCritSectLock guard(&s_lock.section);
        const uint32_t flags = params->flags;
        // -1 loops without end. Streams loop too, since their ring is refilled while it plays,
        // until EndLoop is called.
        if (flags & (SND_FLAG_LOOPING | SND_FLAG_STREAMING))
            Api().ChannelSetLoopCount(b->channel, -1);
        if (flags & SND_FLAG_PAN)
            Api().ChannelSetPan(b->channel, params->pan);
        // Pitch is a factor on the format's rate: 22050 Hz with pitch 0.5 plays at 11025 Hz.
        if (flags & SND_FLAG_PITCH)
            Api().ChannelSetFrequency(b->channel, (float)format->samplesPerSec * params->pitch);
        if (flags & SND_FLAG_3D) {
            const float distance = (flags & SND_FLAG_DISTANCE) ? params->distance : s.defaultDistance;
            Api().ChannelSet3DMinMaxDistance(b->channel, distance * s.minScale, distance * s.maxScale);
            const KitVector position = Vec(params->position);
            const KitVector still = {0, 0, 0};
            Api().ChannelSet3DAttributes(b->channel, &position, &still);
        }
        Api().ChannelSetPaused(b->channel, false);
    }

    bool IsPlaying(SndDevBuffer* buffer) override {
        CCritSectLock guard(&s_lock.section);
        CFmodSound* b = Buf(buffer);
        if (!b->channel)
            return false;
        // Stays false if the kit call fails without writing an answer.
        bool playing = false;
        Api().ChannelIsPlaying(b->channel, &playing);
        return playing;
    }

    // The last reference to a buffer gives up its share of the sound data, and the last sharer
    // releases the kit sound. After that the buffer's own channel is stopped and the buffer
    // deleted; earlier calls merely lower the count.
    void ReleaseBuffer(SndDevBuffer* buffer) override {
        CFmodSound* b = Buf(buffer);
        if (b->refs.load() == 1) {
            CFmodSoundData* data = b->data;
            if (data->refs.load() == 1) {
                CCritSectLock guard(&s_lock.section);
                if (data->sound)
                    Api().SoundRelease(data->sound);
                data->sound = nullptr;
            }
            if (--data->refs == 0)
                delete data;
            b->data = nullptr;
        }
        if (--b->refs == 0) {
            if (b->channel) {
                CCritSectLock guard(&s_lock.section);
                Api().ChannelStop(b->channel);
            }
            delete b;
        }
    }

    void SetMaxEaxLevel(uint32_t level) override { s.maxEax = level; }
    void SetMaxHardwareBuffers(uint32_t) override {}
    void SetForceStereo(bool on) override { s.forceStereo = on; }

    // Takes effect even before Init for the distance scales, which PlayBuffer reads each time.
    // Only the rolloff goes to the kit, and only when a system exists.
    void SetListener3dFactors(float rolloff, float minScale, float maxScale, float defaultDistance) override {
        s.rolloff = rolloff;
        s.minScale = minScale;
        s.maxScale = maxScale;
        s.defaultDistance = defaultDistance;
        CCritSectLock guard(&s_lock.section);
        if (s.system)
            Api().SystemSet3DSettings(s.system, 1.0f, 0.0254f, rolloff);
    }

    void ClearFailed() override { s.failed = false; }

    // Setting the loop count to 0 lets the current pass run to its end instead of cutting it off.
    void EndLoop(SndDevBuffer* buffer) override {
        CCritSectLock guard(&s_lock.section);
        Api().ChannelSetLoopCount(Buf(buffer)->channel, 0);
    }

    void Update() override {
        CCritSectLock guard(&s_lock.section);
        if (s.system)
            Api().SystemUpdate(s.system);
    }

    void SetFrequency(SndDevBuffer* buffer, uint32_t samplesPerSec) override {
        CCritSectLock guard(&s_lock.section);
        Api().ChannelSetFrequency(Buf(buffer)->channel, (float)samplesPerSec);
    }

    void UpdateListener(const float position[3], const float front[3]) override {
        const KitVector p = Vec(position), f = Vec(front);
        // Velocities are zero here and for the sounds, so movement causes no Doppler shift.
        const KitVector still = {0, 0, 0}, up = {0, 0, -1};
        CCritSectLock guard(&s_lock.section);
        if (s.system)
            Api().SystemSet3DListenerAttributes(s.system, 0, &p, &still, &f, &up);
    }

    void SetEnvironment(const SndEnvironment*) override {}

    void SetPan(SndDevBuffer* buffer, float pan) override {
        CCritSectLock guard(&s_lock.section);
        Api().ChannelSetPan(Buf(buffer)->channel, pan);
    }

    void SetPosition(SndDevBuffer* buffer, const float position[3]) override {
        const KitVector p = Vec(position), still = {0, 0, 0};
        CCritSectLock guard(&s_lock.section);
        Api().ChannelSet3DAttributes(Buf(buffer)->channel, &p, &still);
    }

    void SetBufferEnvironment(SndDevBuffer*, const SndBufferEnvironment*) override {}

    // Clamps to -10000..0 and converts hundredths of a decibel to a linear factor: -2000 gives
    // 10^-1 = 0.1, and -6000 gives 0.001.
    void SetVolume(SndDevBuffer* buffer, int32_t millibels) override {
        if (millibels > 0)
            millibels = 0;
        if (millibels < -10000)
            millibels = -10000;
        const float volume = (float)std::pow(10.0, (double)millibels / 2000.0);
        CCritSectLock guard(&s_lock.section);
        Api().ChannelSetVolume(Buf(buffer)->channel, volume);
    }

    void UnlockBuffer(SndDevBuffer* buffer, void* part1, uint32_t bytes1, void* part2, uint32_t bytes2) override {
        CCritSectLock guard(&s_lock.section);
        KitSound* sound = Buf(buffer)->GetSound();
        // Pointers and sizes are regrouped as in LockBuffer, and must be the ones that call
        // returned.
        if (sound)
            Api().SoundUnlock(sound, part1, part2, bytes1, bytes2);
    }
};

CFmodDevice s_device;

}  // namespace

CSndDevice* SndGetFmodDevice() {
    return &s_device;
}

void FmodDevSetApi(const KitApi* api) {
    s_api = api;
}

void FmodDevSetSinkMode(bool on) {
    s.sinkMode = on;
}

void FmodDevSetOutput(const KitOutputBackend* backend) {
    s_output = backend;
}

KitSystem* FmodDevSystem() {
    return s.system;
}

uint32_t IFmodDevEaxFound() {
    return s.eaxFound;
}

const char* IFmodDevReport() {
    return s.report.c_str();
}

// Rearms the report without writing one; the text stays empty until an Init succeeds.
void IFmodDevResetReport() {
    s.reported = false;
    s.report.clear();
}

const uint8_t* IFmodDevScratch() {
    return s_scratch;
}
