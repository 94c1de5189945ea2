// Internal to the sound system: the front's state that the other modules of
// the sound system read, the test seam, and the entry points of the other
// modules that SndUpdate, SndInit and SndShutdown drive.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/sound/snd.h"
#include "engine/sound/snddev.h"

// ---------------------------------------------------------------------------
// The front's state.

// The current device: the null device while sound is off.
CSndDevice* SndGetDevice();
// The update time (ms) and the milliseconds since the previous update (at
// most 200), as the last SndUpdate (or SndInit) set them.
uint32_t SndNow();
uint32_t SndElapsedMs();
// A type's offset in millibels: its ramped scale plus its volume. Enters
// every sound's final volume.
int32_t SndGetTypeOffset(uint32_t type);
// A sound's final volume: -10000 while the application is inactive without
// global focus, else the type offset plus the volume and the volume offset
// (and the category's volume with SND_FLAG_CATEGORY), within -10000..0.
int32_t SndComputeVolume(const SndPlayParams& params);
// 2 software 3-D (hardware 3-D off), 0 hardware 3-D with at least 28
// hardware 2-D voices, 1 hardware 3-D with fewer.
uint32_t SndGet3dMode();
// The voice budget of the load factor.
uint32_t SndGetMaxVoices();
// 1 = no load .. 0 = every voice of the budget in use.
float SndGetLoadFactor();
// The audible range squared (SndSetRolloff).
float SndGetAudibleRangeSq();
// The scripts' random numbers: seeded with 1 at program start and by
// SndInit.
class CRandom;
CRandom* SndGetRandom();

// One row per quality level; times in ms.
struct SndQualityPreset {
    uint32_t maxPendingDecodes;  // static decodes one-shot sounds may start
    uint32_t typeRampMs;         // period of the type-ramp pass
    uint32_t listenerMsSoftware; // listener period, software 3-D
    uint32_t listenerMsHardware; // listener period, hardware 3-D
    uint32_t decodeChunks;       // decode chunks per decode-thread pass
    float moveThresholdSq;       // squared distance a listener must move
    float turnCosine;            // a smaller |cosine| is a turn
    uint32_t voiceBudget;
};
// The current quality's row.
const SndQualityPreset& SndGetPreset();
const SndQualityPreset& SndGetQualityPreset(uint32_t level);

// A type's ramped scale.
struct SndTypeScale {
    float master;        // SndSetMasterVolume's factor
    float startScale;
    float targetScale;
    uint32_t startMs;
    uint32_t endMs;
    int32_t result;      // millibels
    bool active;
};
const SndTypeScale& ISndGetTypeScale(uint32_t type);
// One step of a ramp at now: true while it goes on.
bool SndTypeScaleStep(SndTypeScale* scale, uint32_t now);
// One step of the load factor: used of budget voices in use, elapsedMs since
// the previous update.
float SndLoadFactorStep(float factor, uint32_t used, uint32_t budget, uint32_t elapsedMs);

// The listener as stored (SndSetListener keeps the old place for small
// changes).
void ISndGetListener(float position[3], float front[3]);

// ---------------------------------------------------------------------------
// The test seam. Each slot, when set, takes the place of what the product
// does; null slots keep the product's behaviour.
struct SndTestHooks {
    // The sound kit's and DirectSound's device objects, for tests that see
    // which device the front chose and what it told it.
    CSndDevice* fmodDevice;
    CSndDevice* dsDevice;
    // The clock of SndUpdate and SndInit (TimeGetMs).
    uint32_t (*timeGetMs)();
    // The device's figures for the system report (OsSystemInfoSetSoundDevice).
    void (*report)(const char* description, const char* vendor, uint32_t voices2d,
                   uint32_t voices3d, uint32_t eaxLevel);
    // Sees every call of the front's API as text, "SndSetQuality(2)" (not
    // the per-frame SndUpdate and SndSetListener, nor the getters): how the
    // tests of the sound system's callers see what they asked for.
    void (*call)(const wchar_t* text);
    // The decode thread's start (true: started).
    bool (*decodeThreadStart)();
    // The music plug-in's status as SndGetMusicPluginStatus reports it.
    uint32_t (*musicPluginStatus)();
};
// Installs hooks (kept by pointer; null removes them). Game thread.
void SndSetTestHooks(const SndTestHooks* hooks);
// The front back to its state at program start (sound off, every option at
// its start value, no keyed values). For tests.
void ISndReset();

// ---------------------------------------------------------------------------
// The mute device (mutedev.cpp).

// Moves every playing mute buffer on by elapsedMs.
void ISndMuteAdvance(uint32_t elapsedMs);
// The scratch array's capacity and the live buffers: for tests.
size_t ISndMuteGetScratchBytes();
uint32_t ISndMuteGetBufferCount();

// ---------------------------------------------------------------------------
// The other modules of the sound system as the front drives them: sounds
// (sndsound.cpp), categories (sndcategory.cpp), the decode thread
// (sndthread.cpp), the file cache (sndcache.cpp), scripts (sndscript.cpp),
// music (sndmusic.cpp) and reverb environments (sndenviron.cpp).

// Sounds and scripts.
void SndSoundsReap();
void SndScriptsRunDue();
void SndAllocateVoices();
void SndSoundsUpdateEnvelopes();
void SndSoundsUpdateEnvironment();
void SndSoundsUpdateVolumes();
void SndSoundsFadeAll(uint32_t fadeMs);
void SndSoundsDestroyAll();
void SndSoundsReset();
uint32_t SndSoundsGetVoiced();     // sounds with a voice, streaming ones included
uint32_t SndSoundsGetStreaming();  // streaming voices
uint32_t SndScriptsGetWaiting();
// The object behind an HSound: the instance it plays, or null once the
// instance ended (or when none was made: sound off, a refused start).
// Closing the last reference detaches the instance: a loop or a scripted
// sound ends at once, a one-shot plays to its end.
class CSoundImp;
struct CSoundHandle : CHandleObject {
    CSoundImp* instance = nullptr;
    ~CSoundHandle() override;
};
// Starts a play: finds the file's cache entry, makes the instance (owner
// may be null for a play without handle).
void SndCachePlay(const wchar_t* file, CSoundHandle* owner, const SndPlayParams& params);
// Voices counted on top of the real ones, for tests of the load factor.
void ISndSoundsSetExtraVoiceCounts(uint32_t voiced, uint32_t streaming);

// The file cache.
// Applies a type's changed offset to every sound of that type.
void SndCacheUpdateTypeVolume(uint32_t type);
void SndCacheSetLimit();
void SndCacheProcessPending();
void SndCacheTrim();
void SndCacheDestroyAll(bool keepScripts);
int32_t SndCacheGetBytes();
// The byte limit SndCacheSetLimit set from the physical memory: 16 MB below
// 272 MB, 32 MB below 400 MB, else 64 MB.
int32_t SndCacheLimitForMemory(uint32_t physicalMiB);
int32_t SndCacheGetLimit();

// The decode thread (sndthread.h).
bool SndDecodeThreadStart();
void SndDecodeThreadStop();
void SndDecodeReap();
uint32_t SndDecodeGetPendingStatic();

// Music.
void SndMusicUpdate();
void SndMusicStopAll();
void SndMusicDestroyAll();
void SndMusicUpdateVolume();
// index 1: the request's second value (SndSetParamPair's a), 2: its third
// (SndSetRequestParam), and the keyed copies of keys SND_KEY_PAIR_A and
// SND_KEY_REQUEST.
void SndMusicSetRequest(uint32_t index, int32_t value);
uint32_t SndMusicPluginGetStatus();

// Categories.
bool SndCategoriesLoad(const wchar_t* path);
void SndCategoriesUpdateLimits();
void SndCategoriesDelete();
int32_t SndCategoryGetVolume(uint32_t key);

// Reverb environments.
bool SndEnvironmentsLoad(const wchar_t* path);
void SndUpdateEnvironment();
void SndResetEnvironment();
void SndEnvironmentsFree();
// Moves an instance to the tail of the environment-sound list (its script
// signalled an environment); it leaves the list when it dies.
void SndEnvironmentSoundListAdd(CSoundImp* sound);
// Per update, before the occlusion pass: the environment scale's ramp and
// the count of sight queries of this update.
void SndEnvironmentBeginUpdate();
// Starts a ramp of the environment scale (0..1) over ms; its millibels cap
// every occlusion level.
void SndSetEnvironmentScale(float scale, uint32_t ms);
// For tests: environments loaded, the current environment, the sight
// queries of the current update.
uint32_t ISndEnvironmentCount();
SndEnvironment ISndEnvironmentGet(uint32_t index);
SndEnvironment ISndEnvironmentCurrent();
uint32_t ISndOcclusionChecks();
