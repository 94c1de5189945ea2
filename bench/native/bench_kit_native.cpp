// The sound kit's mixer beside OpenAL Soft (Debian libopenal-dev) through
// its loopback device, both compiled for the host and rendering the same 3-D
// sources (looping mono 22.05 kHz noise at 1 to 40 times the minimum
// distance around the listener, inverse distance clamped, rolloff 1) to
// 44.1 kHz 16-bit stereo on one core: times real time. The two mixes differ
// in their panning and resampling; the check is that both are audible and
// within 3 dB of each other's level. OpenAL Soft is a yardstick linked into
// this program only.
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "bench/bench.h"
#include "engine/sound/kit/kit.h"

namespace {

// One second at the 22050 Hz given to both mixers, so each source loops once a second.
constexpr uint32_t SOURCE_FRAMES = 22050;
constexpr uint32_t BLOCK = 1024;
constexpr uint32_t RENDER_FRAMES = 44100;  // one second per run
constexpr float MIN_DISTANCE = 90.0f;
constexpr float MAX_DISTANCE = 9000.0f;

struct Source {
    std::vector<int16_t> pcm;
    float x, y, z;
};

// The fixed seed gives the same noise and positions in each run, and both mixers receive the same
// vector. The sources lie in the plane z = 0, between 90 and 90 * 40 = 3600 units from the
// listener, well inside MAX_DISTANCE, so the far clamp does not come into play.
std::vector<Source> MakeSources(int count) {
    std::mt19937 rnd(4711);
    std::uniform_int_distribution<int> sample(-8000, 8000);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<Source> sources((size_t)count);
    for (Source& s : sources) {
        s.pcm.resize(SOURCE_FRAMES);
        for (int16_t& v : s.pcm)
            v = (int16_t)sample(rnd);
        const float angle = unit(rnd) * 6.2831853f;
        const float distance = MIN_DISTANCE * (1.0f + 39.0f * unit(rnd));
        s.x = distance * std::cos(angle);
        s.y = distance * std::sin(angle);
        s.z = 0.0f;
    }
    return sources;
}

// Takes the left and right samples together as one series. The sum is a double because the
// squares, up to 2^30 each, would soon overflow an int. An empty vector gives 0 instead of a
// division by zero.
double Rms(const std::vector<int16_t>& pcm) {
    double sum = 0;
    for (int16_t v : pcm)
        sum += (double)v * v;
    return pcm.empty() ? 0.0 : std::sqrt(sum / (double)pcm.size());
}

struct KitScene {
    KitSystem* system = nullptr;
    std::vector<KitSound*> sounds;
    explicit KitScene(const std::vector<Source>& sources) {
        const KitApi& k = *KitGetApi();
        KitSetOutputBackend(nullptr);
        k.SystemCreate(&system);
        // Both limits of 128 match the larger source count the benchmark runs; a greater count
        // needs both raised.
        k.SystemSetSoftwareChannels(system, 128);
        k.SystemInit(system, 128, 0, nullptr);
        k.SystemSet3DSettings(system, 1.0f, 0.0254f, 1.0f);
        // Forward is +y and up is -z, the same as the orientation array in AlScene. If only one of
        // them changed, the two mixes would place the sources differently.
        const KitVector origin = {0, 0, 0}, forward = {0, 1, 0}, up = {0, 0, -1};
        k.SystemSet3DListenerAttributes(system, 0, &origin, &origin, &forward, &up);
        k.SystemUpdate(system);
        for (const Source& s : sources) {
            KitCreateSoundInfo info = {};
            info.cbsize = sizeof info;
            // The length is in bytes: 22050 mono frames of 2 bytes make 44100.
            info.length = SOURCE_FRAMES * 2;
            info.numchannels = 1;
            info.defaultfrequency = 22050;
            info.format = KIT_FORMAT_PCM16;
            KitSound* sound = nullptr;
            k.SystemCreateSound(system, s.pcm.data(),
                                0x1840 | KIT_LOOP_NORMAL | KIT_3D | KIT_3D_WORLDRELATIVE, &info, &sound);
            KitChannel* c = nullptr;
            // The channel starts paused and is released only after its distances and position are
            // set, so no block is mixed with default placement.
            k.SystemPlaySound(system, KIT_CHANNEL_FREE, sound, true, &c);
            const KitVector at = {s.x, s.y, s.z};
            k.ChannelSet3DMinMaxDistance(c, MIN_DISTANCE, MAX_DISTANCE);
            k.ChannelSet3DAttributes(c, &at, &origin);
            k.ChannelSetPaused(c, false);
            sounds.push_back(sound);
        }
    }
    ~KitScene() { KitGetApi()->SystemRelease(system); }
    void Render(std::vector<int16_t>* out) {
        out->resize(RENDER_FRAMES * 2);
        for (uint32_t at = 0; at < RENDER_FRAMES; at += BLOCK) {
            // 44100 is 43 blocks of 1024 and a remainder of 68, so the last call is shorter and
            // stays inside the buffer. Offsets are doubled because a stereo frame is two samples.
            const uint32_t n = RENDER_FRAMES - at < BLOCK ? RENDER_FRAMES - at : BLOCK;
            KitSystemRender(system, out->data() + at * 2, n);
        }
    }
};

// Construction can stop early and leave ok false, with the device or the function pointers still
// null. The caller must test ok before calling Render, while the destructor copes with a partly
// built scene.
struct AlScene {
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    std::vector<ALuint> buffers, sources;
    LPALCLOOPBACKOPENDEVICESOFT openLoopback = nullptr;
    LPALCRENDERSAMPLESSOFT renderSamples = nullptr;
    bool ok = false;
    explicit AlScene(const std::vector<Source>& list) {
        // These are extension functions that an OpenAL implementation need not have, so they are
        // looked up at run time.
        openLoopback = (LPALCLOOPBACKOPENDEVICESOFT)alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT");
        renderSamples = (LPALCRENDERSAMPLESSOFT)alcGetProcAddress(nullptr, "alcRenderSamplesSOFT");
        if (!openLoopback || !renderSamples)
            return;
        device = openLoopback(nullptr);
        if (!device)
            return;
        // Pairs of name and value, ended by 0. The 16-bit stereo format must match the int16_t
        // buffer that Render fills, and 256 mono sources leave room for the 128 used. HRTF is off
        // so that plain stereo panning is measured, not head filtering.
        const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_SHORT_SOFT,
                                     ALC_FREQUENCY, 44100, ALC_MONO_SOURCES, 256, ALC_HRTF_SOFT, ALC_FALSE, 0};
        context = alcCreateContext(device, attributes);
        if (!context || !alcMakeContextCurrent(context))
            return;
        // In this model, with rolloff 1, the gain is the reference distance divided by the
        // distance: 1 at 90 units and 90 / 3600 = 0.025 at the farthest source.
        alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
        // The first three numbers are the forward vector, the last three the up vector.
        const ALfloat orientation[] = {0, 1, 0, 0, 0, -1};
        alListener3f(AL_POSITION, 0, 0, 0);
        alListenerfv(AL_ORIENTATION, orientation);
        for (const Source& s : list) {
            ALuint b = 0, src = 0;
            alGenBuffers(1, &b);
            alBufferData(b, AL_FORMAT_MONO16, s.pcm.data(), (ALsizei)(s.pcm.size() * 2), 22050);
            alGenSources(1, &src);
            alSourcei(src, AL_BUFFER, (ALint)b);
            alSourcei(src, AL_LOOPING, AL_TRUE);
            alSourcef(src, AL_REFERENCE_DISTANCE, MIN_DISTANCE);
            alSourcef(src, AL_MAX_DISTANCE, MAX_DISTANCE);
            alSourcef(src, AL_ROLLOFF_FACTOR, 1.0f);
            alSource3f(src, AL_POSITION, s.x, s.y, s.z);
            alSourcePlay(src);
            buffers.push_back(b);
            sources.push_back(src);
        }
        // OpenAL keeps an error until it is read, so this one test covers the listener and source
        // calls above.
        ok = alGetError() == AL_NO_ERROR;
    }
    // Sources go first, since a buffer still attached to a source cannot be deleted. Both
    // deletions need the context current, so it is released and destroyed only afterwards, and the
    // device is closed last.
    ~AlScene() {
        if (!sources.empty())
            alDeleteSources((ALsizei)sources.size(), sources.data());
        if (!buffers.empty())
            alDeleteBuffers((ALsizei)buffers.size(), buffers.data());
        alcMakeContextCurrent(nullptr);
        if (context)
            alcDestroyContext(context);
        if (device)
            alcCloseDevice(device);
    }
    // Pulls one second in blocks as KitScene does. The sources keep playing between calls, so the
    // next run continues where this one stopped.
    void Render(std::vector<int16_t>* out) {
        out->resize(RENDER_FRAMES * 2);
        for (uint32_t at = 0; at < RENDER_FRAMES; at += BLOCK) {
            const uint32_t n = RENDER_FRAMES - at < BLOCK ? RENDER_FRAMES - at : BLOCK;
            renderSamples(device, out->data() + at * 2, (ALCsizei)n);
        }
    }
};

}  // namespace

BENCH(KitMixNative) {
    for (int count : {64, 128}) {
        const std::vector<Source> sources = MakeSources(count);
        std::vector<int16_t> ours, theirs;
        KitScene kit(sources);
        AlScene al(sources);
        // Leaves the whole benchmark, not just this source count.
        if (!al.ok) {
            std::printf("KitMix: OpenAL Soft's loopback device is not available\n");
            return;
        }
        const std::string figure = "KitMix " + std::to_string(count) + " 3-D sources";
        // A run renders one second of sound, so its rate is 1.0: a run of 5 ms is 200 times real
        // time.
        BenchCompare(figure.c_str(), "OpenAL Soft", BenchRate("x real time", 1.0), [&] { kit.Render(&ours); },
                     [&] { al.Render(&theirs); },
                     [&] {
                         const double a = Rms(ours), b = Rms(theirs);
                         std::printf("  %s: level %.1f (kit) and %.1f (OpenAL Soft)\n", figure.c_str(), a, b);
                         // The floor of 10 rejects a silent mix and keeps zero out of the division
                         // and the logarithm. Levels of 1000 and 800 differ by 1.94 dB and pass;
                         // 1000 and 700 differ by 3.10 dB and fail.
                         return a > 10.0 && b > 10.0 && std::fabs(20.0 * std::log10(a / b)) <= 3.0;
                     });
    }
}
