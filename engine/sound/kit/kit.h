// The sound kit: a small software mixer with the calls the sound kit's
// device makes. A system owns 128 software channels that play sounds made
// from raw 16-bit PCM in memory (each sound keeps its own copy) and mixes
// them to 44.1 kHz 16-bit stereo: per channel a linear gain, a pan, a
// frequency (linear resampling), a loop count and, for 3-D sounds, the
// distance attenuation and pan from the listener.
//
// The mixer itself is OS-free. Where the mix goes is the output backend: the
// WinMM one (kit/win32) renders on a thread of its own; without a backend
// the system is a sink that renders only when KitSystemRender asks.
//
// The device calls the kit through one table of functions (KitApi), which
// tests replace with a recording one.
#pragma once

#include <cstdint>

struct KitSystem;
struct KitSound;
struct KitChannel;

struct KitVector {
    float x, y, z;
};

enum : int32_t {
    KIT_OK = 0,
    KIT_ERR_INVALID_PARAM = 1,
    KIT_ERR_INVALID_HANDLE = 2,
    KIT_ERR_MEMORY = 3,
    KIT_ERR_CHANNEL_ALLOC = 4,
    KIT_ERR_OUTPUT_INIT = 5,
    KIT_ERR_INITIALIZED = 6,
    KIT_ERR_UNINITIALIZED = 7,
};

// Sound modes.
enum : uint32_t {
    KIT_LOOP_OFF = 0x1,
    KIT_LOOP_NORMAL = 0x2,
    KIT_2D = 0x8,
    KIT_3D = 0x10,
    KIT_SOFTWARE = 0x40,
    KIT_OPENMEMORY = 0x800,
    KIT_OPENRAW = 0x1000,
    KIT_3D_WORLDRELATIVE = 0x80000,
};

// Outputs: 0 lets the kit choose (WinMM); ASIO is not built and falls back
// to WinMM with a log line.
enum : int32_t {
    KIT_OUTPUT_AUTO = 0,
    KIT_OUTPUT_WINMM = 7,
    KIT_OUTPUT_ASIO = 10,
};

constexpr int32_t KIT_CHANNEL_FREE = -1;
constexpr uint32_t KIT_TIMEUNIT_PCMBYTES = 0x8;
constexpr int32_t KIT_FORMAT_PCM16 = 2;
constexpr uint32_t KIT_MIX_RATE = 44100;
constexpr int32_t KIT_MAX_CHANNELS = 128;

// The extended information of a sound made from raw PCM: 108 bytes, zeroed
// apart from the fields below.
struct KitCreateSoundInfo {
    int32_t cbsize;            // 108
    uint32_t length;           // bytes of data
    uint32_t fileoffset;
    int32_t numchannels;       // 1 or 2
    int32_t defaultfrequency;  // samples per second
    int32_t format;            // KIT_FORMAT_PCM16
    uint8_t reserved[84];
};
static_assert(sizeof(KitCreateSoundInfo) == 108);

struct KitApi {
    int32_t (*SystemCreate)(KitSystem** system);
    int32_t (*SystemGetNumDrivers)(KitSystem* system, int32_t* count);
    int32_t (*SystemGetDriverInfo)(KitSystem* system, int32_t id, char* name, int32_t nameLen,
                                   void* guid);
    int32_t (*SystemGetDriverCaps)(KitSystem* system, int32_t id, uint32_t* caps, int32_t* minFreq,
                                   int32_t* maxFreq, int32_t* speakerMode);
    int32_t (*SystemSetSoftwareChannels)(KitSystem* system, int32_t count);
    int32_t (*SystemSetSpeakerMode)(KitSystem* system, int32_t mode);
    int32_t (*SystemSetDSPBufferSize)(KitSystem* system, uint32_t length, int32_t count);
    int32_t (*SystemSetOutput)(KitSystem* system, int32_t output);
    int32_t (*SystemInit)(KitSystem* system, int32_t maxChannels, uint32_t flags, void* extra);
    int32_t (*SystemGetHardwareChannels)(KitSystem* system, int32_t* count2d, int32_t* count3d,
                                         int32_t* total);
    int32_t (*SystemRelease)(KitSystem* system);
    int32_t (*SystemUpdate)(KitSystem* system);
    int32_t (*SystemSet3DSettings)(KitSystem* system, float doppler, float distanceFactor,
                                   float rolloff);
    int32_t (*SystemSet3DListenerAttributes)(KitSystem* system, int32_t listener,
                                             const KitVector* position, const KitVector* velocity,
                                             const KitVector* forward, const KitVector* up);
    int32_t (*SystemCreateSound)(KitSystem* system, const void* data, uint32_t mode,
                                 KitCreateSoundInfo* info, KitSound** sound);
    int32_t (*SystemPlaySound)(KitSystem* system, int32_t channelId, KitSound* sound, bool paused,
                               KitChannel** channel);
    int32_t (*SoundLock)(KitSound* sound, uint32_t offset, uint32_t length, void** part1,
                         void** part2, uint32_t* bytes1, uint32_t* bytes2);
    int32_t (*SoundUnlock)(KitSound* sound, void* part1, void* part2, uint32_t bytes1,
                           uint32_t bytes2);
    int32_t (*SoundRelease)(KitSound* sound);
    int32_t (*ChannelSetPaused)(KitChannel* channel, bool paused);
    int32_t (*ChannelSetVolume)(KitChannel* channel, float volume);
    int32_t (*ChannelSetPan)(KitChannel* channel, float pan);
    int32_t (*ChannelSetFrequency)(KitChannel* channel, float frequency);
    int32_t (*ChannelSetLoopCount)(KitChannel* channel, int32_t count);
    int32_t (*ChannelSet3DMinMaxDistance)(KitChannel* channel, float minDistance, float maxDistance);
    int32_t (*ChannelSet3DAttributes)(KitChannel* channel, const KitVector* position,
                                      const KitVector* velocity);
    int32_t (*ChannelGetPosition)(KitChannel* channel, uint32_t* position, uint32_t unit);
    int32_t (*ChannelIsPlaying)(KitChannel* channel, bool* playing);
    int32_t (*ChannelStop)(KitChannel* channel);
};

// The kit's own functions.
const KitApi* KitGetApi();

// Where a system's mix goes. open starts playing: the backend calls render
// (from any thread) for each block it needs and returns a handle, or null
// when there is no audio device; close stops and waits for the last render.
typedef void (*KitRenderProc)(void* context, int16_t* stereo, uint32_t frames);
struct KitOutputBackend {
    // The name of the one driver the kit reports.
    void (*driverName)(char* name, int32_t nameLen);
    void* (*open)(uint32_t rate, uint32_t blockFrames, uint32_t blockCount, KitRenderProc render,
                  void* context);
    void (*close)(void* handle);
};
// The backend of systems initialised from now on; null makes them sinks.
void KitSetOutputBackend(const KitOutputBackend* backend);
// The WinMM backend (Windows builds only).
const KitOutputBackend* KitWinmmOutput();

// Renders frames of interleaved stereo into out (a sink renders only here;
// with a backend the backend calls it). False without an initialised system.
bool KitSystemRender(KitSystem* system, int16_t* out, uint32_t frames);
// The output the system was initialised with (after the ASIO fallback), and
// its DSP buffer length and count.
int32_t KitSystemOutput(KitSystem* system);
void KitSystemDspBuffer(KitSystem* system, uint32_t* length, int32_t* count);
