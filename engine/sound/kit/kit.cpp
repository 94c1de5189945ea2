// The sound kit's systems, sounds, channels and mixer.
//
// The mix, per output frame and channel (tools/refs/kitmix_ref.py computes the
// same from the same rules):
// - the read position is fixed point, 32 fractional bits; it advances by
//   round(frequency x 2^32 / 44100) per output frame;
// - the sample is s0 + (s1 - s0) x fraction, s1 being the next frame, frame 0
//   when the channel loops on, else the last frame again;
// - gain = volume, times for a 3-D sound the inverse-distance attenuation
//   min / (min + rolloff x (d - min)) with d clamped to [min, max] (1 within
//   min);
// - pan p in -1..1 (a 2-D sound's own, a 3-D sound's the cosine between the
//   listener's right, up x forward, and the way to the sound; 0 on top of the
//   listener): left x (1 - p) for p > 0, right x (1 + p) for p < 0;
// - a mono sample goes to both sides, a stereo one side to side;
// - the sum is rounded to the nearest integer and clamped to 16 bits.
// At the end of the data a channel loops while its sound loops and its loop
// count is not 0 (a positive count drops by one per pass); otherwise it stops.
#include "engine/sound/kit/kit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <set>
#include <vector>

#include "base/rtl/log.h"

// Mixes 16-bit PCM sounds in software for callers that reach it through one table of functions. A
// caller creates a system, sets it up, initialises it, creates sounds in it and plays them on
// channels, which it then steers through handles. Sample data is copied in and read by the mixer
// when the output backend or KitSystemRender asks for frames. One lock per system keeps that
// rendering apart from changes to its channels and listener, and a registry under its own lock
// leads from a handle to its system. Channel count, buffer size and output can't be changed once a
// system is initialised.
struct KitSound {
    KitSystem* system;
    std::vector<int16_t> samples;  // interleaved
    uint32_t bytes;
    uint32_t frames;
    uint32_t channels;
    uint32_t rate;
    uint32_t mode;
};

namespace {

constexpr uint32_t MAX_SYSTEMS = 32;
// A channel handle packs three numbers into a pointer value: channel index in the low 8 bits,
// generation in the next 16, registry slot plus one above them. MakeHandle and OpenChannel must
// agree on this layout.
constexpr uint32_t HANDLE_INDEX_BITS = 8;
constexpr uint32_t HANDLE_GENERATION_BITS = 16;
constexpr double FIXED_ONE = 4294967296.0;

// One voice of the mixer. It is in use exactly while sound is set, and the other fields keep old
// values after it is freed, until SystemPlaySound resets them.
struct Channel {
    KitSound* sound = nullptr;  // null: free
    // Goes up each time the channel is freed, so that a handle made for an earlier sound no longer
    // matches.
    uint32_t generation = 0;
    bool paused = false;
    float volume = 1.0f;
    float pan = 0.0f;
    float frequency = 0.0f;
    // Passes still to come after the current one: -1 loops without end, 0 stops at the end, 2
    // plays the sound three times in all.
    int32_t loopCount = 0;
    float minDistance = 1.0f;
    float maxDistance = 10000.0f;
    KitVector position = {0, 0, 0};
    // The high 32 bits are the frame index, so frame 2 and a half is 0x00000002_80000000. Between
    // renders it lies before the end of the sound, since WrapOrStop runs after each advance.
    uint64_t readPosition = 0;  // frames, 32 fractional bits
};

struct Listener {
    KitVector position = {0, 0, 0};
    KitVector forward = {0, 0, 1};
    KitVector up = {0, 1, 0};
};

// Guards s_systems. Where both locks are needed, this one is taken before a system's own; the
// opposite order could deadlock with OpenChannel.
std::mutex s_registryLock;
KitSystem* s_systems[MAX_SYSTEMS] = {};
const KitOutputBackend* s_backend = nullptr;

}  // namespace

// The state of one mixer. Its lock is a plain mutex, not a recursive one, so code that runs with
// it held must not call back into a function that takes it.
struct KitSystem {
    std::mutex lock;
    uint32_t slot = 0;
    bool initialised = false;
    // How many entries of channels SystemPlaySound may hand out, at most KIT_MAX_CHANNELS.
    int32_t softwareChannels = 64;
    int32_t speakerMode = 2;
    uint32_t dspLength = 1024;
    int32_t dspCount = 4;
    int32_t output = KIT_OUTPUT_AUTO;
    float doppler = 1.0f;
    float distanceFactor = 1.0f;
    float rolloff = 1.0f;
    Listener listener;         // in force
    Listener pendingListener;  // applied by the next update
    Channel channels[KIT_MAX_CHANNELS];
    // The system owns its sounds: SoundRelease takes one out and deletes it, and SystemRelease
    // deletes those that are left.
    std::set<KitSound*> sounds;
    // The backend as it was at SystemInit, kept so that the output is closed by the same backend
    // that opened it, even if KitSetOutputBackend has been called since.
    const KitOutputBackend* backend = nullptr;
    void* outputHandle = nullptr;
    // Interleaved left and right sums of the block being mixed. A member, so that its memory is
    // reused from one render to the next.
    std::vector<float> accumulator;
};

namespace {

KitChannel* MakeHandle(const KitSystem* system, uint32_t index, uint32_t generation) {
    // Slot plus one keeps a handle from being null even for slot 0, channel 0, generation 0. For
    // example slot 0, generation 2, channel 3 gives 0x01000203.
    const uintptr_t value = ((uintptr_t)(system->slot + 1) << (HANDLE_INDEX_BITS + HANDLE_GENERATION_BITS)) |
                            ((uintptr_t)(generation & 0xFFFF) << HANDLE_INDEX_BITS) | index;
    return reinterpret_cast<KitChannel*>(value);
}

// The system and channel behind a handle, the system locked; null when the
// handle is stale or invalid (nothing locked then).
Channel* OpenChannel(KitChannel* handle, KitSystem** systemOut) {
    const uintptr_t value = reinterpret_cast<uintptr_t>(handle);
    const uint32_t index = (uint32_t)(value & ((1u << HANDLE_INDEX_BITS) - 1));
    const uint32_t generation = (uint32_t)((value >> HANDLE_INDEX_BITS) & 0xFFFF);
    const uintptr_t slot = value >> (HANDLE_INDEX_BITS + HANDLE_GENERATION_BITS);
    // The handle is plain numbers from the caller, so each is checked before it indexes an array.
    // A null handle has slot 0 and ends here.
    if (slot == 0 || slot > MAX_SYSTEMS || index >= (uint32_t)KIT_MAX_CHANNELS)
        return nullptr;
    // Held until the system's own lock is taken, so that SystemRelease can't clear the slot
    // between the lookup and the lock.
    std::lock_guard<std::mutex> registry(s_registryLock);
    KitSystem* system = s_systems[slot - 1];
    if (!system)
        return nullptr;
    system->lock.lock();
    Channel& c = system->channels[index];
    // A free channel, or one that plays something newer than the handle was made for, counts as
    // stale.
    if (!c.sound || (c.generation & 0xFFFF) != generation) {
        system->lock.unlock();
        return nullptr;
    }
    *systemOut = system;
    // Returns with the system still locked; the caller has to unlock it, as WithChannel does.
    return &c;
}

// Runs f on a live channel under its system's lock.
template <typename F>
int32_t WithChannel(KitChannel* handle, F f) {
    KitSystem* system = nullptr;
    Channel* c = OpenChannel(handle, &system);
    if (!c)
        return KIT_ERR_INVALID_HANDLE;
    // f runs with the lock held and must not throw, as the unlock below would be skipped, nor call
    // anything that locks the same system.
    const int32_t result = f(*c, *system);
    system->lock.unlock();
    return result;
}

// Ends playback and makes the handles to the channel stale. The system's lock must be held.
void Free(Channel& c) {
    c.sound = nullptr;
    ++c.generation;
}

// Both conditions are needed: a loop count set on a sound created without KIT_LOOP_NORMAL has no
// effect. The channel must have a sound.
bool LoopsOn(const Channel& c) {
    return (c.sound->mode & KIT_LOOP_NORMAL) && c.loopCount != 0;
}

KitVector Sub(const KitVector& a, const KitVector& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

KitVector Cross(const KitVector& a, const KitVector& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float Dot(const KitVector& a, const KitVector& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// The left and right gains of a channel.
void Gains(const KitSystem& system, const Channel& c, float* left, float* right) {
    float gain = c.volume;
    float pan = c.pan;
    // For a 3-D sound the channel's own pan is replaced below, while its volume still scales the
    // result.
    if (c.sound->mode & KIT_3D) {
        const KitVector way = Sub(c.position, system.listener.position);
        const float distance = std::sqrt(Dot(way, way));
        const float minD = c.minDistance;
        const float clamped = std::min(std::max(distance, minD), c.maxDistance);
        // With min 1, rolloff 1 and distance 3 the gain is 1 / (1 + 1 x 2), a third. Past the
        // maximum distance the clamp holds the gain level instead of fading it to nothing.
        if (clamped > minD)
            gain *= minD / (minD + system.rolloff * (clamped - minD));
        pan = 0.0f;
        // With the default listener, up (0, 1, 0) x forward (0, 0, 1) gives (1, 0, 0): positive x
        // is to the right.
        const KitVector rightAxis = Cross(system.listener.up, system.listener.forward);
        const float axisLength = std::sqrt(Dot(rightAxis, rightAxis));
        // Guards the division: a sound on top of the listener, or an up parallel to forward, has
        // no direction and stays in the middle.
        if (distance > 0.0f && axisLength > 0.0f)
            pan = Dot(way, rightAxis) / (distance * axisLength);
    }
    // Rounding can carry the cosine slightly past 1, which would turn a side's gain negative. A
    // pan of 0.5 gives left half the gain and right all of it.
    pan = std::min(std::max(pan, -1.0f), 1.0f);
    *left = gain * (pan > 0.0f ? 1.0f - pan : 1.0f);
    *right = gain * (pan < 0.0f ? 1.0f + pan : 1.0f);
}

uint64_t Step(float frequency) {
    // Written as a negation so that NaN also gives 0. A step of 0 holds the channel on its current
    // position.
    if (!(frequency > 0.0f))
        return 0;
    // At the mix rate itself the step is exactly 2^32, one frame; at half that rate it is 2^31.
    // ChannelSetFrequency's upper limit keeps the result well inside 64 bits.
    return (uint64_t)std::llround((double)frequency * FIXED_ONE / (double)KIT_MIX_RATE);
}

// After the read position moved past the end: loops or stops the channel
// (false when it stopped).
bool WrapOrStop(Channel& c, uint64_t end) {
    if (c.readPosition < end)
        return true;
    // The order matters: the count is tested before it drops. A count of 1 passes here at the
    // first end, becomes 0, and stops the channel at the second.
    if (!LoopsOn(c)) {
        Free(c);
        return false;
    }
    // A count of -1 is left alone and so never runs out.
    if (c.loopCount > 0)
        --c.loopCount;
    // Subtracts the length rather than setting 0, to keep the part of the step that went past the
    // end: in a sound of 4 frames, position 4.5 becomes 0.5. A step longer than the sound needs
    // more than one turn.
    while (c.readPosition >= end)
        c.readPosition -= end;
    return true;
}

float Fraction(uint64_t position) {
    // The cast keeps the low 32 bits, the fractional part; 0x80000000 gives 0.5.
    return (float)(uint32_t)position * (1.0f / 4294967296.0f);
}

// Frames whose read positions all lie before the last source frame, where
// the next frame is always i + 1: no wrap, no checks.
template <uint32_t CH>
void MixRun(const int16_t* data, uint64_t* position, uint64_t step, uint32_t n, float left, float right,
            float* acc) {
    // Works on a local copy, written back once after the loop, so the position need not go through
    // memory at each frame.
    uint64_t pos = *position;
    for (uint32_t f = 0; f < n; ++f) {
        const uint32_t i = (uint32_t)(pos >> 32);
        const float fraction = Fraction(pos);
        // CH is a template argument, so the choice is settled for each instantiation and costs
        // nothing per frame.
        if (CH == 1) {
            const float s0 = (float)data[i];
            const float v = s0 + ((float)data[i + 1] - s0) * fraction;
            acc[2 * f] += v * left;
            acc[2 * f + 1] += v * right;
        } else {
            // Interleaved stereo: the next frame's left and right are at 2i + 2 and 2i + 3, which
            // exist because i is before the last frame.
            const float l0 = (float)data[2 * i], r0 = (float)data[2 * i + 1];
            acc[2 * f] += (l0 + ((float)data[2 * i + 2] - l0) * fraction) * left;
            acc[2 * f + 1] += (r0 + ((float)data[2 * i + 3] - r0) * fraction) * right;
        }
        pos += step;
    }
    *position = pos;
}

// Adds up to frames frames of the channel into acc, switching between fast runs and single steps
// on the last source frame. Gains and step are worked out once, so they hold for the whole block.
// The sound must have at least one frame, or lastFrame would wrap around.
void MixChannel(KitSystem& system, Channel& c, float* acc, uint32_t frames) {
    float left = 0, right = 0;
    Gains(system, c, &left, &right);
    const KitSound& s = *c.sound;
    const uint64_t step = Step(c.frequency);
    const uint64_t end = (uint64_t)s.frames << 32;
    const uint64_t lastFrame = (uint64_t)(s.frames - 1) << 32;
    const int16_t* data = s.samples.data();
    const uint32_t ch = s.channels;
    uint32_t f = 0;
    while (f < frames) {
        // A step of 0 must not come in here, as the count below divides by it; it takes the
        // single-frame path instead.
        if (step > 0 && c.readPosition < lastFrame) {
            // The number of output frames that start before the last source frame, rounded up.
            // With 4 source frames, position 0 and a step of 1.5, that is 3 / 1.5 = 2: positions 0
            // and 1.5 are mixed and the run ends on 3.
            const uint64_t fit = (lastFrame - c.readPosition + step - 1) / step;
            const uint32_t n = fit < (uint64_t)(frames - f) ? (uint32_t)fit : frames - f;
            if (ch == 1)
                MixRun<1>(data, &c.readPosition, step, n, left, right, acc + 2 * f);
            else
                MixRun<2>(data, &c.readPosition, step, n, left, right, acc + 2 * f);
            f += n;
            // A step of more than one frame can jump from before the last frame past the end, so
            // the end is checked here too. Once the channel has stopped, its sound is null and it
            // must not be touched again; the rest of the block gets nothing from it.
            if (!WrapOrStop(c, end))
                return;
            continue;
        }
        // The last frame: the next is frame 0 when looping on, else itself.
        const uint32_t i = (uint32_t)(c.readPosition >> 32);
        const float fraction = Fraction(c.readPosition);
        // Blending towards frame 0 joins the end of a loop to its start without a jump. At the
        // true end the frame blends with itself, which avoids reading past the data.
        const uint32_t next = i + 1 < s.frames ? i + 1 : (LoopsOn(c) ? 0 : i);
        for (uint32_t k = 0; k < 2; ++k) {
            // A mono sound has one sample per frame, so both output sides read side 0.
            const uint32_t side = ch == 2 ? k : 0;
            const float s0 = (float)data[i * ch + side];
            const float s1 = (float)data[next * ch + side];
            const float v = s0 + (s1 - s0) * fraction;
            acc[2 * f + k] += v * (k == 0 ? left : right);
        }
        ++f;
        c.readPosition += step;
        if (!WrapOrStop(c, end))
            return;
    }
}

// Renders one block of interleaved stereo and moves the playing channels on by it. The caller must
// hold the system's lock, since channels may be freed on the way.
void RenderLocked(KitSystem& system, int16_t* out, uint32_t frames) {
    system.accumulator.assign((size_t)frames * 2, 0.0f);
    float* acc = system.accumulator.data();
    // Goes through all channels and not just softwareChannels, as the unused ones have no sound
    // and are skipped. Paused channels keep their position.
    for (Channel& c : system.channels)
        if (c.sound && !c.paused && c.sound->frames > 0)
            MixChannel(system, c, acc, frames);
    for (size_t i = 0; i < (size_t)frames * 2; ++i) {
        const float v = std::nearbyint(acc[i]);
        // Clamped while still a float, because converting a value out of range to int16_t is
        // undefined. Two channels that add up to 60000 come out as 32767.
        out[i] = (int16_t)std::min(std::max(v, -32768.0f), 32767.0f);
    }
}

// The render callback given to the backend's open, with the system as its context. It waits for
// the system's lock, so long work under that lock delays the output.
void RenderFromBackend(void* context, int16_t* stereo, uint32_t frames) {
    KitSystem* system = (KitSystem*)context;
    std::lock_guard<std::mutex> guard(system->lock);
    RenderLocked(*system, stereo, frames);
}

// ---------------------------------------------------------------------------
// The calls.

int32_t SystemCreate(KitSystem** out) {
    if (!out)
        return KIT_ERR_INVALID_PARAM;
    *out = nullptr;
    KitSystem* system = new (std::nothrow) KitSystem;
    if (!system)
        return KIT_ERR_MEMORY;
    // Stays locked from the search to the setting of slot, so two creators can't take the same
    // entry.
    std::lock_guard<std::mutex> registry(s_registryLock);
    for (uint32_t i = 0; i < MAX_SYSTEMS; ++i) {
        if (!s_systems[i]) {
            s_systems[i] = system;
            system->slot = i;
            *out = system;
            return KIT_OK;
        }
    }
    delete system;
    return KIT_ERR_MEMORY;
}

int32_t SystemGetNumDrivers(KitSystem* system, int32_t* count) {
    if (!system || !count)
        return KIT_ERR_INVALID_PARAM;
    *count = 1;
    return KIT_OK;
}

int32_t SystemGetDriverInfo(KitSystem* system, int32_t id, char* name, int32_t nameLen, void*) {
    if (!system || id != 0)
        return KIT_ERR_INVALID_PARAM;
    if (name && nameLen > 0) {
        const KitOutputBackend* backend = s_backend;
        if (backend && backend->driverName) {
            backend->driverName(name, nameLen);
            // Ends the string whatever the backend wrote, even if the name filled the buffer.
            name[nameLen - 1] = 0;
        } else {
            std::snprintf(name, (size_t)nameLen, "%s", "Sound kit sink");
        }
    }
    return KIT_OK;
}

int32_t SystemGetDriverCaps(KitSystem* system, int32_t id, uint32_t* caps, int32_t* minFreq,
                            int32_t* maxFreq, int32_t* speakerMode) {
    if (!system || id != 0)
        return KIT_ERR_INVALID_PARAM;
    // A software mixer: no hardware channels, no reverb, no hardware
    // frequency range (any rate resamples).
    if (caps)
        *caps = 0;
    if (minFreq)
        *minFreq = 0;
    if (maxFreq)
        *maxFreq = 0;
    if (speakerMode)
        *speakerMode = 2;
    return KIT_OK;
}

int32_t SystemSetSoftwareChannels(KitSystem* system, int32_t count) {
    if (!system || count < 0 || count > KIT_MAX_CHANNELS)
        return KIT_ERR_INVALID_PARAM;
    std::lock_guard<std::mutex> guard(system->lock);
    if (system->initialised)
        return KIT_ERR_INITIALIZED;
    system->softwareChannels = count;
    return KIT_OK;
}

int32_t SystemSetSpeakerMode(KitSystem* system, int32_t mode) {
    if (!system)
        return KIT_ERR_INVALID_PARAM;
    std::lock_guard<std::mutex> guard(system->lock);
    system->speakerMode = mode;  // the mix is stereo in every mode
    return KIT_OK;
}

int32_t SystemSetDSPBufferSize(KitSystem* system, uint32_t length, int32_t count) {
    if (!system || length == 0 || length > 65536 || count < 2 || count > 64)
        return KIT_ERR_INVALID_PARAM;
    std::lock_guard<std::mutex> guard(system->lock);
    // The backend is given the size when it is opened, so a later change would not reach it.
    if (system->initialised)
        return KIT_ERR_INITIALIZED;
    system->dspLength = length;
    system->dspCount = count;
    return KIT_OK;
}

int32_t SystemSetOutput(KitSystem* system, int32_t output) {
    if (!system)
        return KIT_ERR_INVALID_PARAM;
    std::lock_guard<std::mutex> guard(system->lock);
    if (system->initialised)
        return KIT_ERR_INITIALIZED;
    system->output = output;
    return KIT_OK;
}

int32_t SystemInit(KitSystem* system, int32_t maxChannels, uint32_t, void*) {
    if (!system || maxChannels <= 0 || maxChannels > 4093)
        return KIT_ERR_INVALID_PARAM;
    uint32_t length, count;
    {
        std::lock_guard<std::mutex> guard(system->lock);
        if (system->initialised)
            return KIT_ERR_INITIALIZED;
        // Every setting ends up as WinMM; asking for ASIO is logged but is not an error.
        // KitSystemOutput reports the replaced value.
        if (system->output == KIT_OUTPUT_ASIO) {
            LogMsgA(LOG_WARNING, "Sound kit: ASIO output is not available, using WinMM");
            system->output = KIT_OUTPUT_WINMM;
        } else if (system->output != KIT_OUTPUT_WINMM) {
            system->output = KIT_OUTPUT_WINMM;
        }
        system->backend = s_backend;
        length = system->dspLength;
        count = (uint32_t)system->dspCount;
    }
    // The lock is not held during open, because a backend may ask for its first block before open
    // returns and RenderFromBackend takes the lock. Such a block is silent, as SystemPlaySound
    // refuses until initialised is set.
    if (system->backend) {
        void* handle = system->backend->open(KIT_MIX_RATE, length, count, RenderFromBackend, system);
        // The system stays uninitialised after a failed open, so its settings can still be changed
        // and SystemInit called again.
        if (!handle)
            return KIT_ERR_OUTPUT_INIT;
        std::lock_guard<std::mutex> guard(system->lock);
        system->outputHandle = handle;
    }
    // Reached without a backend too: the system then has no output of its own, and KitSystemRender
    // pulls the mix from it.
    std::lock_guard<std::mutex> guard(system->lock);
    system->initialised = true;
    return KIT_OK;
}

int32_t SystemGetHardwareChannels(KitSystem* system, int32_t* count2d, int32_t* count3d,
                                  int32_t* total) {
    if (!system)
        return KIT_ERR_INVALID_PARAM;
    // Everything mixes in software.
    if (count2d)
        *count2d = 0;
    if (count3d)
        *count3d = 0;
    if (total)
        *total = 0;
    return KIT_OK;
}

int32_t SystemRelease(KitSystem* system) {
    if (!system)
        return KIT_ERR_INVALID_PARAM;
    // Closed first, while the system and its sounds still exist for a render under way. The lock
    // is not taken, since a close that waits for its render callback would otherwise wait forever.
    if (system->outputHandle)
        system->backend->close(system->outputHandle);
    {
        std::lock_guard<std::mutex> registry(s_registryLock);
        s_systems[system->slot] = nullptr;
    }
    // Sounds not released by the caller are deleted here, so their pointers, like the system's,
    // must not be used afterwards.
    for (KitSound* s : system->sounds)
        delete s;
    delete system;
    return KIT_OK;
}

int32_t SystemUpdate(KitSystem* system) {
    if (!system)
        return KIT_ERR_INVALID_PARAM;
    std::lock_guard<std::mutex> guard(system->lock);
    // The whole listener changes at once, so no block is mixed with a new position and an old
    // direction. A channel's own position is not held back like this.
    system->listener = system->pendingListener;
    return KIT_OK;
}

int32_t SystemSet3DSettings(KitSystem* system, float doppler, float distanceFactor, float rolloff) {
    // The negated comparisons also refuse NaN. A rolloff of 0 is allowed and means no loss with
    // distance.
    if (!system || !(distanceFactor > 0.0f) || !(rolloff >= 0.0f))
        return KIT_ERR_INVALID_PARAM;
    std::lock_guard<std::mutex> guard(system->lock);
    system->doppler = doppler;
    system->distanceFactor = distanceFactor;
    system->rolloff = rolloff;
    return KIT_OK;
}

int32_t SystemSet3DListenerAttributes(KitSystem* system, int32_t listener, const KitVector* position,
                                      const KitVector*, const KitVector* forward, const KitVector* up) {
    if (!system || listener != 0)
        return KIT_ERR_INVALID_PARAM;
    std::lock_guard<std::mutex> guard(system->lock);
    // A null pointer leaves that part of the pending listener as it was.
    if (position)
        system->pendingListener.position = *position;
    if (forward)
        system->pendingListener.forward = *forward;
    if (up)
        system->pendingListener.up = *up;
    return KIT_OK;
}

int32_t SystemCreateSound(KitSystem* system, const void* data, uint32_t mode, KitCreateSoundInfo* info,
                          KitSound** out) {
    if (out)
        *out = nullptr;
    if (!system || !data || !info || !out || info->cbsize != (int32_t)sizeof(KitCreateSoundInfo))
        return KIT_ERR_INVALID_PARAM;
    // Accepts just raw 16-bit PCM in memory, mono or stereo, which is all the mixer's sample
    // arithmetic handles.
    if (!(mode & KIT_OPENMEMORY) || !(mode & KIT_OPENRAW) || info->format != KIT_FORMAT_PCM16 ||
        (info->numchannels != 1 && info->numchannels != 2) || info->defaultfrequency <= 0)
        return KIT_ERR_INVALID_PARAM;
    const uint32_t block = 2u * (uint32_t)info->numchannels;
    KitSound* sound = new (std::nothrow) KitSound;
    if (!sound)
        return KIT_ERR_MEMORY;
    sound->system = system;
    sound->bytes = info->length;
    // Rounds down to whole frames: 10 bytes of stereo make 2 frames. The 2 bytes left over are
    // stored and can be locked, but are not played.
    sound->frames = info->length / block;
    sound->channels = (uint32_t)info->numchannels;
    sound->rate = (uint32_t)info->defaultfrequency;
    sound->mode = mode;
    try {
        // Rounds up so that an odd length still fits the copy below: 5 bytes need 3 samples.
        sound->samples.assign(((size_t)info->length + 1) / 2, 0);
    } catch (const std::bad_alloc&) {
        delete sound;
        return KIT_ERR_MEMORY;
    }
    std::memcpy(sound->samples.data(), data, info->length);
    std::lock_guard<std::mutex> guard(system->lock);
    system->sounds.insert(sound);
    *out = sound;
    return KIT_OK;
}

int32_t SystemPlaySound(KitSystem* system, int32_t channelId, KitSound* sound, bool paused,
                        KitChannel** out) {
    if (out)
        *out = nullptr;
    if (!system || !sound || sound->system != system || channelId != KIT_CHANNEL_FREE)
        return KIT_ERR_INVALID_PARAM;
    std::lock_guard<std::mutex> guard(system->lock);
    if (!system->initialised)
        return KIT_ERR_UNINITIALIZED;
    // Takes the first free channel. When all are busy the call fails; a playing sound is not cut
    // off to make room.
    for (int32_t i = 0; i < system->softwareChannels; ++i) {
        Channel& c = system->channels[i];
        if (c.sound)
            continue;
        // The generation has to survive the reset. Starting again from 0 would let handles to
        // earlier sounds on this channel match once more.
        const uint32_t generation = c.generation;
        c = Channel();
        c.generation = generation;
        c.sound = sound;
        c.paused = paused;
        c.frequency = (float)sound->rate;
        // A looping sound repeats without end unless ChannelSetLoopCount says otherwise.
        c.loopCount = (sound->mode & KIT_LOOP_NORMAL) ? -1 : 0;
        if (out)
            *out = MakeHandle(system, (uint32_t)i, generation);
        return KIT_OK;
    }
    return KIT_ERR_CHANNEL_ALLOC;
}

int32_t SoundLock(KitSound* sound, uint32_t offset, uint32_t length, void** part1, void** part2,
                  uint32_t* bytes1, uint32_t* bytes2) {
    if (!sound || !part1 || !bytes1 || offset >= sound->bytes || length == 0 || length > sound->bytes)
        return KIT_ERR_INVALID_PARAM;
    uint8_t* base = (uint8_t*)sound->samples.data();
    // The range may run past the end and go on at the start, as in a ring buffer. With 1000 bytes,
    // offset 800 and length 400, part1 is the 200 bytes from 800 and part2 the first 200.
    const uint32_t first = std::min(length, sound->bytes - offset);
    *part1 = base + offset;
    *bytes1 = first;
    if (part2)
        *part2 = first < length ? base : nullptr;
    if (bytes2)
        *bytes2 = length - first;
    return KIT_OK;
}

int32_t SoundUnlock(KitSound* sound, void*, void*, uint32_t, uint32_t) {
    // The parts are the sound's own samples: nothing to copy back.
    return sound ? KIT_OK : KIT_ERR_INVALID_PARAM;
}

int32_t SoundRelease(KitSound* sound) {
    if (!sound)
        return KIT_ERR_INVALID_PARAM;
    KitSystem* system = sound->system;
    std::lock_guard<std::mutex> guard(system->lock);
    // Channels let go of the sound before it is deleted, all under the lock, so the mixer can't
    // read freed samples. Handles to them become stale.
    for (Channel& c : system->channels)
        if (c.sound == sound)
            Free(c);
    system->sounds.erase(sound);
    delete sound;
    return KIT_OK;
}

int32_t ChannelSetPaused(KitChannel* channel, bool paused) {
    return WithChannel(channel, [&](Channel& c, KitSystem&) {
        c.paused = paused;
        return KIT_OK;
    });
}

int32_t ChannelSetVolume(KitChannel* channel, float volume) {
    return WithChannel(channel, [&](Channel& c, KitSystem&) {
        c.volume = std::min(std::max(volume, 0.0f), 1.0f);
        return KIT_OK;
    });
}

int32_t ChannelSetPan(KitChannel* channel, float pan) {
    return WithChannel(channel, [&](Channel& c, KitSystem&) {
        c.pan = std::min(std::max(pan, -1.0f), 1.0f);
        return KIT_OK;
    });
}

int32_t ChannelSetFrequency(KitChannel* channel, float frequency) {
    return WithChannel(channel, [&](Channel& c, KitSystem&) {
        // Also refuses NaN. 0 is allowed and holds the channel in place.
        if (!(frequency >= 0.0f) || frequency > 1.0e6f)
            return (int32_t)KIT_ERR_INVALID_PARAM;
        c.frequency = frequency;
        return (int32_t)KIT_OK;
    });
}

int32_t ChannelSetLoopCount(KitChannel* channel, int32_t count) {
    return WithChannel(channel, [&](Channel& c, KitSystem&) {
        if (count < -1)
            return (int32_t)KIT_ERR_INVALID_PARAM;
        c.loopCount = count;
        return (int32_t)KIT_OK;
    });
}

int32_t ChannelSet3DMinMaxDistance(KitChannel* channel, float minDistance, float maxDistance) {
    return WithChannel(channel, [&](Channel& c, KitSystem&) {
        // A minimum above 0 and a maximum not below it are what the division and the clamp in
        // Gains rely on.
        if (!(minDistance > 0.0f) || !(maxDistance >= minDistance))
            return (int32_t)KIT_ERR_INVALID_PARAM;
        c.minDistance = minDistance;
        c.maxDistance = maxDistance;
        return (int32_t)KIT_OK;
    });
}

int32_t ChannelSet3DAttributes(KitChannel* channel, const KitVector* position, const KitVector*) {
    return WithChannel(channel, [&](Channel& c, KitSystem&) {
        if (position)
            c.position = *position;
        return KIT_OK;
    });
}

// Gives the read position in bytes of the sound's data, whole frames only: frame 100 of a stereo
// sound is byte 400. With a stale handle the output is left unset.
int32_t ChannelGetPosition(KitChannel* channel, uint32_t* position, uint32_t unit) {
    if (!position || unit != KIT_TIMEUNIT_PCMBYTES)
        return KIT_ERR_INVALID_PARAM;
    return WithChannel(channel, [&](Channel& c, KitSystem&) {
        *position = (uint32_t)(c.readPosition >> 32) * c.sound->channels * 2;
        return KIT_OK;
    });
}

// A paused channel counts as playing. For a stopped one the flag is false and the result is
// KIT_ERR_INVALID_HANDLE, so a caller should expect both together.
int32_t ChannelIsPlaying(KitChannel* channel, bool* playing) {
    if (!playing)
        return KIT_ERR_INVALID_PARAM;
    *playing = false;
    return WithChannel(channel, [&](Channel&, KitSystem&) {
        *playing = true;
        return KIT_OK;
    });
}

int32_t ChannelStop(KitChannel* channel) {
    return WithChannel(channel, [&](Channel& c, KitSystem&) {
        Free(c);
        return KIT_OK;
    });
}

// Filled by position, so the order must be that of KitApi's members. Swapping two entries with the
// same signature, such as ChannelSetVolume and ChannelSetPan, would compile and call the wrong
// one.
const KitApi s_api = {
    SystemCreate,
    SystemGetNumDrivers,
    SystemGetDriverInfo,
    SystemGetDriverCaps,
    SystemSetSoftwareChannels,
    SystemSetSpeakerMode,
    SystemSetDSPBufferSize,
    SystemSetOutput,
    SystemInit,
    SystemGetHardwareChannels,
    SystemRelease,
    SystemUpdate,
    SystemSet3DSettings,
    SystemSet3DListenerAttributes,
    SystemCreateSound,
    SystemPlaySound,
    SoundLock,
    SoundUnlock,
    SoundRelease,
    ChannelSetPaused,
    ChannelSetVolume,
    ChannelSetPan,
    ChannelSetFrequency,
    ChannelSetLoopCount,
    ChannelSet3DMinMaxDistance,
    ChannelSet3DAttributes,
    ChannelGetPosition,
    ChannelIsPlaying,
    ChannelStop,
};

}  // namespace

const KitApi* KitGetApi() {
    return &s_api;
}

// Applies to systems initialised from now on; null means no output. The pointer is kept, not the
// contents, so the backend must live as long as a system uses it.
void KitSetOutputBackend(const KitOutputBackend* backend) {
    s_backend = backend;
}

// Pulls a block directly, which moves the channels on just as a backend's request does. out must
// hold 2 x frames samples, and is left untouched when the result is false.
bool KitSystemRender(KitSystem* system, int16_t* out, uint32_t frames) {
    if (!system || !out)
        return false;
    std::lock_guard<std::mutex> guard(system->lock);
    if (!system->initialised)
        return false;
    RenderLocked(*system, out, frames);
    return true;
}

// Before SystemInit this is the requested output, afterwards the one in use. The system must not
// be null.
int32_t KitSystemOutput(KitSystem* system) {
    std::lock_guard<std::mutex> guard(system->lock);
    return system->output;
}

void KitSystemDspBuffer(KitSystem* system, uint32_t* length, int32_t* count) {
    std::lock_guard<std::mutex> guard(system->lock);
    *length = system->dspLength;
    *count = system->dspCount;
}
