// The sound system's front: start-up and shut-down, the device choice,
// options, type volumes, keyed parameters, the listener, playing and
// stopping, and SndUpdate, the per-frame step that drives the rest of the
// sound system.
//
// Every function here is for the game thread only. Every call works while
// sound is off (before SndInit, after SndShutdown, after a device failure):
// setters keep their values and plays return handles without sounds.
//
// Volumes given here are 0..1; inside the sound system they are millibels
// (0 full, -10000 silent). Positions are world units (inches).
#pragma once

#include <cstdint>

#include "base/rtl/handle.h"

// One play of a sound file (handle type "HSound", key 'asnd').
HANDLE_DECLARE(HSound);

// Device kinds, the preference SndSetDeviceKind stores.
enum : uint32_t {
    SND_DEVICE_DEFAULT = 0,  // DirectSound with hardware 3-D, else the sound kit
    SND_DEVICE_FMOD = 1,     // the sound kit
    SND_DEVICE_DSOUND = 2,   // DirectSound
    SND_DEVICE_MUTE = 3,     // plays nothing but keeps time
    SND_DEVICE_NULL = 4,     // no sound at all
    SND_DEVICE_KINDS = 5,
};

// Sound types: the low four bits of the play flags; each has its volume.
constexpr uint32_t SND_TYPE_BACKGROUND = 0;
constexpr uint32_t SND_TYPE_EFFECT = 1;
constexpr uint32_t SND_TYPE_UI = 2;
constexpr uint32_t SND_TYPE_MUSIC = 3;
constexpr uint32_t SND_TYPE_DIALOG = 4;
constexpr uint32_t SND_NUM_TYPES = 5;
constexpr uint32_t SND_TYPE_MASK = 0xF;

// Play flags.
constexpr uint32_t SND_FLAG_LOOPING = 0x10;
constexpr uint32_t SND_FLAG_ONCE = 0x20;  // not started when the file already has a live sound
constexpr uint32_t SND_FLAG_NO_HANDLE = 0x40;  // no HSound is returned; never with looping
constexpr uint32_t SND_FLAG_KEEP_VOLUME = 0x80;
constexpr uint32_t SND_FLAG_PAN = 0x100;
constexpr uint32_t SND_FLAG_PITCH = 0x200;
constexpr uint32_t SND_FLAG_3D = 0x400;
constexpr uint32_t SND_FLAG_MOVABLE = 0x800;
constexpr uint32_t SND_FLAG_DISTANCE = 0x1000;
constexpr uint32_t SND_FLAG_IMPORTANT = 0x2000;
constexpr uint32_t SND_FLAG_TIMED = 0x4000;
constexpr uint32_t SND_FLAG_QUEUE = 0x8000;
constexpr uint32_t SND_FLAG_LEVEL = 0x10000;
constexpr uint32_t SND_FLAG_CATEGORY = 0x40000;
constexpr uint32_t SND_FLAG_VOLUME_ENV = 0x80000;
constexpr uint32_t SND_FLAG_PITCH_ENV = 0x100000;
constexpr uint32_t SND_FLAG_PAN_ENV = 0x200000;
constexpr uint32_t SND_FLAG_NO_PLUGIN = 0x10000000;
constexpr uint32_t SND_FLAG_COUNTED = 0x20000000;
constexpr uint32_t SND_FLAG_STREAMING = 0x40000000;
constexpr uint32_t SND_FLAG_UNOWNED = 0x80000000;

// Flags a caller may not pass: the sound system and its scripts set them.
constexpr uint32_t SND_PLAY_NOT_ALLOWED = 0xF0001F80;
constexpr uint32_t SND_PLAY3D_NOT_ALLOWED = 0xF0000380;

// Keys of keyed parameters the program itself uses (SndNameKey packs the
// others from names).
enum : uint32_t {
    SND_KEY_INIT = 0x30001F5E,       // 0 from SndInit; read by scripts
    SND_KEY_ASIO = 0x30027BEA,       // command-line flag sndasio: the kit's ASIO output
    SND_KEY_WINMM = 0x30311CD0,      // command-line flag sndwinmm: the kit's WinMM output
    SND_KEY_FASTBUF = 0x636FFF0F,    // command-line flag sndfastbuf: the kit's short buffers
    SND_KEY_PAIR_A = 0x4DD95B92,     // SndSetParamPair's first value (SndGetParamDefault)
    SND_KEY_PAIR_B = 0x9735747C,     // SndSetParamPair's second value (the music mask)
    SND_KEY_REQUEST = 0x9F0460BA,    // SndSetRequestParam: SndNameKey("mission")
};

// Start-up, shut-down and options. The client start-up calls the option
// setters, SndSetDeviceKind, SndLoadCategories, SndLoadEnvironments and
// SndInit in that order.

// Kind 0..4, used by the next SndInit.
void SndSetDeviceKind(uint32_t kind);
// The kind preference.
uint32_t SndGetDeviceKind();
// Starts the device of the kind preference and the decode thread; on a
// failure it logs and sound stays off. seed seeds the scripts' random
// numbers; 0 takes one from the base library.
void SndInit(uint32_t seed);
// Deletes every sound, music and keyed value, stops the decode thread and
// the device: sound is off. Also the client's exit step.
void SndShutdown();
// The window the devices attach to (null: none).
void SndSetWindow(void* window);
void* SndGetWindow();
// Quality 0..4 (clamped).
void SndSetQuality(int32_t level);
int32_t SndGetQuality();
// These two restart a running device when they change.
void SndSetHardware3d(bool on);
bool SndGetHardware3d();
void SndSetForceStereo(bool on);
bool SndGetForceStereo();
// Reverb environments.
void SndSetEax(bool on);
bool SndGetEax();
// Keep playing while the application is inactive.
void SndSetGlobalFocus(bool on);
bool SndGetGlobalFocus();
// Whether the application is active (the window has the focus); an
// inactive application without global focus is silent.
void SndSetAppActive(bool active);
bool SndIsAppActive();
// Every option back to its default.
void SndResetDefaults();
// True while no device plays (the null device is current).
bool SndIsOff();
// What the current device offers (the options page).
bool SndHasEax();
bool SndHasManyVoices();
uint32_t SndGetSpeakerKind();
// 0 not installed, 1 installed but not loadable, 2 ready, 3 playing.
uint32_t SndGetMusicPluginStatus();
// 0 voiced sounds, 1 streaming voices, 2 waiting scripts, 3 cache bytes,
// 4 pending static decodes; any other value 0.
int32_t SndGetStat(uint32_t which);
// Sound categories and reverb environments: profile files (file id paths).
bool SndLoadCategories(const wchar_t* path);
bool SndLoadEnvironments(const wchar_t* path);

// Volumes.

// volume 0..1: below 0.01 -10000, else 2000 x log10(volume) truncated.
int32_t SndVolumeToMillibels(float volume);
void SndSetTypeVolume(uint32_t type, float volume);
float SndGetTypeVolume(uint32_t type);
// Multiplies every type's volume.
void SndSetMasterVolume(float volume);
// Ramps a type's scale to scale (0..1) over ms milliseconds.
void SndSetTypeScale(uint32_t type, float scale, uint32_t ms);

// Keyed parameters (read by the devices and the sound scripts) and script
// callbacks.

// The key of a name of up to seven characters.
uint32_t SndNameKey(const char* name);
void SndSetParam(uint32_t key, int32_t value);
// 0 when the key was never set.
int32_t SndGetParam(uint32_t key);
int32_t SndGetParamDefault();
void SndSetParamPair(int32_t a, int32_t b);
void SndSetRequestParam(int32_t value);
using SndScriptCallback = void (*)(void* user);
void SndRegisterScriptCallback(SndScriptCallback function, uint32_t key, void* user);
void SndUnregisterScriptCallback(uint32_t key);
void SndRunScriptCallback(uint32_t key);

// The listener and distances.

// Where the listener stands and which way it faces; small moves and turns
// (by the quality's thresholds) keep the stored place.
void SndSetListener(const float position[3], const float front[3]);
// rolloff 0..10; the audible range is maxScale x defaultDistance.
void SndSetRolloff(float rolloff, float minScale, float maxScale, float defaultDistance);

// Playing. file is a name or a file id path. The handle belongs to the
// caller (HandleClose); null with SND_FLAG_NO_HANDLE.
HSound SndPlay(const wchar_t* file, uint32_t flags);
// A 3-D sound at position; distance 0: the sound has no own distance.
HSound SndPlay3d(const wchar_t* file, uint32_t flags, const float position[3], float distance);
void SndStop(HSound sound, uint32_t fadeMs);
// The sound plays on without its handle.
void SndDetach(HSound sound);
bool SndIsPlaying(HSound sound);
void SndSetVolume(HSound sound, float volume);
bool SndSetPosition(HSound sound, const float position[3]);
void SndSetScriptParam(HSound sound, uint32_t key, int32_t value);
float SndGetLevel(HSound sound);
// Fades every sound and the music out over fadeMs and deletes them.
void SndStopAll(uint32_t fadeMs);
// The per-frame step; returns now (ms).
uint32_t SndUpdate();

// The world map's queries that occlusion asks (set by the map's owner;
// null: no map, nothing is occluded). querySight is true when something
// blocks the line from `from` to `to`, with the clear fraction of the line.
using SndMapIsCreatedProc = bool (*)();
using SndMapQuerySightProc = bool (*)(const float from[3], const float to[3], uint32_t flags,
                                      float* fraction, float radius);
void SndSetMapQueries(SndMapIsCreatedProc isCreated, SndMapQuerySightProc querySight);
