// Internal to the sound system: sound instances (CSoundImp), their
// envelopes, the cache entry interface they play from, and the categories
// that limit how many of them play at once.
//
// Game thread only.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "base/rtl/hash.h"
#include "base/rtl/list.h"
#include "base/rtl/priq.h"
#include "engine/sound/snd_int.h"

class CSoundImp;

// ---------------------------------------------------------------------------
// Categories (sndcategory.cpp).

// The fixed keys: SndNameKey("default") and SndNameKey("music").
constexpr uint32_t SND_CATEGORY_DEFAULT = 0xD2FA8D3F;
constexpr uint32_t SND_CATEGORY_MUSIC = 0x300A2B5B;
// Longest category name, in characters.
constexpr unsigned SND_CATEGORY_NAME_CHARS = 7;

class SndCategory {
public:
    uint32_t key = 0;
    THashLink<SndCategory> hashLink;
    int32_t volume = 0;     // millibels added to every sound of the category
    int32_t effects = 0;    // room level (millibels) of its sounds' buffer environment
    int32_t playing = 0;    // counted sounds playing (SND_FLAG_COUNTED)
    int32_t maxSounds = 0;  // limit at no load
    int32_t limit = 0;      // the current limit
    int32_t minSounds = 0;  // limit at full load
    int32_t soundType = 0;  // type of its sounds that name none
    int32_t mode3d = 0;     // 0 2-D, 1 3-D, 2 3-D and movable (scripts' sounds)
    int32_t solo = 0;
    int32_t mute = 0;
    char name[SND_CATEGORY_NAME_CHARS + 1] = {};

    int32_t GetVolume() const { return volume; }
    int32_t GetEffects() const { return effects; }
    int32_t GetLimit() const { return limit; }
    int32_t GetNumPlaying() const { return playing; }
    void IncPlaying() { ++playing; }
    void DecPlaying();
    int32_t GetSoundType() const { return soundType; }
    int32_t Get3DMode() const { return mode3d; }
    int32_t GetSolo() const { return solo; }
    int32_t GetMute() const { return mute; }
    const char* GetName() const { return name; }
};

// Finds or creates the category of key. A new one has every value 0 and no
// name, except after a failed load, when it gets 4 / 8 / 12.
SndCategory* SndCategoryGet(uint32_t key);
// The category of key, else the default category.
SndCategory* SndCategoryFind(uint32_t key);
SndCategory* SndGetDefaultCategory();
SndCategory* SndGetMusicCategory();
// Moves the current limit towards the load (SndGetLoadFactor).
void SndCategoryUpdateLimit(SndCategory* category);
// The play flags of a 3-D mode (scripts' sounds).
uint32_t SndCategory3dModeFlags(int32_t mode);
// For tests: the first category of the table (then the next), null at the
// end.
SndCategory* ISndCategoryFirst();
SndCategory* ISndCategoryNext(const SndCategory* category);

// ---------------------------------------------------------------------------
// Envelopes: keys in time order, interpolated linearly. V is int32_t
// (volume, millibels; values truncate towards zero) or float (pitch, pan).
template <class V>
struct TSndEnvelope {
    struct Key {
        V value;
        uint32_t timeMs;  // from the envelope's start
    };
    TArray<Key> keys;
    unsigned current = 0;  // index of the current key
    uint32_t elapsed = 0;  // ms since the start

    TSndEnvelope() { keys.SetChunkSize(32); }

    // Appends a key (times in order). A first key after time 0 gets a key
    // of the same value at time 0 before it.
    void AddKey(V value, uint32_t timeMs) {
        if (!keys.Count() && timeMs)
            keys.Add(Key{value, 0});
        keys.Add(Key{value, timeMs});
    }
    V Start() const { return keys.Count() ? keys[0].value : V(); }
    bool AtEnd() const { return current + 1 >= keys.Count(); }
    // Moves on by dt ms; the value at the new time.
    V Advance(uint32_t dt);
};

struct SndEnvelopes {
    TSndEnvelope<int32_t> volume;
    TSndEnvelope<float> pitch;
    TSndEnvelope<float> pan;
};

// ---------------------------------------------------------------------------
// A cache entry as its sounds see it: one file and buffer kind, decoded once
// into a device buffer that each sound plays a duplicate of.
class CSndCache {
public:
    virtual ~CSndCache() = default;
    virtual void AddSound(CSoundImp* sound) = 0;
    virtual void RemoveSound(CSoundImp* sound) = 0;
    virtual void ReleaseStreamBytes() = 0;
    virtual const SndWaveFormat* GetFormat() = 0;
    virtual const wchar_t* GetName() = 0;
    virtual uint32_t GetFlags() = 0;
    // A duplicate of the cached buffer (one reference for the caller); null
    // when there is none.
    virtual SndDevBuffer* GetVoiceBuffer() = 0;
    // A streaming decode task over the entry's file (an HDecodeTask).
    virtual void* CreateStreamTask() = 0;
    // False while the task opens. True once it is done: *buffer is the
    // stream's buffer (one reference for the caller) or null; *task stays
    // open while the stream fills the buffer and is closed and nulled
    // otherwise.
    virtual bool PollStreamTask(void** task, SndDevBuffer** buffer) = 0;
    virtual void MarkInvalid() = 0;
    virtual void AddStreamBytes() = 0;
    virtual void AdvanceLevel(uint32_t elapsedMs) = 0;
    virtual float GetLevel() = 0;
    virtual bool HasScript() = 0;
};

// ---------------------------------------------------------------------------
// Sound instances (sndsound.cpp).

// The priority class of a set of play flags: loops 6, then dialogue 5,
// music 4, UI 3, important 2, effects 1, anything else 0.
uint32_t SndPriorityClass(uint32_t flags);

// The most sounds SndVoiceQueue holds.
constexpr unsigned SND_MAX_QUEUED = 256;

class CSoundImp {
public:
    TLink<CSoundImp> m_allLink;        // every live instance
    TLink<CSoundImp> m_cacheLink;      // its cache entry's sounds
    TLink<CSoundImp> m_environLink;    // the environment-sound list
    TLink<CSoundImp> m_checkLink;      // s_checkSnd: started one-shots
    TLink<CSoundImp> m_envelopeLink;   // sounds with a level meter or a running envelope
    TLink<CSoundImp> m_managedLink;    // 3-D loops that the voice pass places
    TPrioritySize<CSoundImp> m_voiceNode;    // SndVoiceQueue, size = -(class + 1)
    TPriorityTime<CSoundImp> m_scriptNode;   // SndScriptQueue, time = wake time
    SndPlayParams m_info{};
    SndEnvelopes m_env;
    CSoundHandle* m_owner = nullptr;
    SndDevBuffer* m_buffer = nullptr;
    void* m_context = nullptr;          // script context
    CSndCache* m_entry = nullptr;
    uint32_t m_startMs = 0;
    uint32_t m_envelopeMs = 0;          // the last envelope step
    uint32_t m_levelMs = 0;             // the last level step
    void* m_streamTask = nullptr;       // HDecodeTask: the stream refills while it is open
    bool m_lost = false;
    SndBufferEnvironment m_environment{};
    SndCategory* m_category = nullptr;
    uint32_t m_nextOcclusionMs = 0;
    float m_occlusion = 1.0f;
    float m_distanceSq = 0;             // the voice pass's scratch

    void Detach();
    void SetPosition(const float position[3]);
    void SetVolume(float volume);
    void* GetContext() const { return m_context; }
    SndDevBuffer* GetBuffer() const { return m_buffer; }
    int32_t GetFinalVolume() const { return m_info.finalVolume; }
    bool IsLost() const { return m_lost; }
    bool OpenStream();
    bool Start();
    bool IsPlaying();
    void UpdateTypeVolume(uint32_t type);
    int32_t GetVolume() const { return m_info.volume; }
    float GetLevel();
    void ResetScript();
    // Runs a script context on this sound (taking it over) from the next
    // SndScriptsRunDue on.
    void StartScript(void* context);
};

// Makes an instance on entry (from SndCachePlay); envelopes may be null.
CSoundImp* SndSoundCreate(CSndCache* entry, CSoundHandle* owner, const SndPlayParams& params,
                          uint32_t flags, const SndEnvelopes* envelopes);
// Ends an instance (its handle then reports none).
void SndSoundDelete(CSoundImp* sound);
// Whether params are audible from the listener; the squared distance.
bool SndIsAudible(const SndPlayParams& params, float* distanceSq);

// The handle side, for the front's HSound calls.
void ISndSoundStop(CSoundImp* sound, uint32_t fadeMs);
void ISndSoundDetach(CSoundImp* sound);
void ISndSoundSetScriptParam(CSoundImp* sound, uint32_t key, int32_t value);

// For tests and benchmarks: SndVoiceQueue, the managed list and the
// started one-shots.
unsigned ISndVoiceQueueCount();
// Whether s_checkSnd (the started one-shots) is empty.
bool ISndCheckListEmpty();
CSoundImp* ISndVoiceQueueAt(unsigned index);
CSoundImp* ISndManagedFirst();
CSoundImp* ISndManagedNext(const CSoundImp* sound);
// Every live instance, oldest first.
CSoundImp* ISndSoundFirst();
CSoundImp* ISndSoundNext(const CSoundImp* sound);

// ---------------------------------------------------------------------------
// For tests, the file cache's sources in place of the file system
// (sndcache.cpp).

// PCM registered under a name: plays of that name get an entry, ready at
// once, whose buffer the device makes from it. Names without a registered
// source are read from the file system.
void ISndCacheSetPcm(const wchar_t* name, const SndWaveFormat& format, const void* pcm,
                       uint32_t bytes);
void ISndCacheClearSources();
// Cache entries alive.
unsigned ISndCacheEntryCount();
// Registers a script file's image under a name: plays of that name run it.
void ISndCacheSetScript(const wchar_t* name, const void* image, uint32_t bytes);
// The cached buffers the entries hold (one device reference each).
unsigned ISndCacheCachedBuffers();
// Entries with no sound (the eviction order's length), and whether the
// entry of a name and buffer kind exists.
unsigned ISndCacheLruCount();
bool ISndCacheHasEntry(const wchar_t* name, uint32_t flags);
// Plays with envelopes: the play path of SndPlay / SndPlay3d with the
// instance's envelopes set (scripts do this).
void SndCachePlayEnveloped(const wchar_t* file, CSoundHandle* owner, const SndPlayParams& params,
                           const SndEnvelopes* envelopes);

// Fades: the decode thread's fade-out of a buffer whose instance is gone
// (sndthread.cpp): the buffer's volume ramps from finalVolume down to
// silence over fadeMs. A null buffer is fatal ("buffer"). Tests see the
// queued fades through ISndDecodeFade (sndthread.h).
void SndFadeOut(SndDevBuffer* buffer, uint32_t fadeMs, int32_t finalVolume);
struct SndFadeRecord {
    SndDevBuffer* buffer;
    uint32_t fadeMs;
    int32_t finalVolume;
};

// Scripts (sndscript.cpp): what instances ask of their script contexts.
void SndScriptStop(void* context, uint32_t fadeMs);
void SndScriptSetParam(void* context, uint32_t key, int32_t value);
void SndScriptReset(void* context);
void SndScriptClose(void* context);
float SndScriptLevel(void* context);
// Runs a context: the ms to its next run, 0 once it is over.
uint32_t SndScriptRunContext(void* context);
// Occlusion (reverb environments): fills a sound's buffer environment.
void SndUpdateOcclusion(CSoundImp* sound, const float position[3], int32_t effects);

// The front (sndmain.cpp): the listener needs a pass.
void ISndSetListenerDirty();
// The play path of SndPlay and SndPlay3d with every parameter and the
// envelopes given (scripts play this way; so do tests). No NOT_ALLOWED check.
HSound ISndPlay(const wchar_t* file, const SndPlayParams& params, const SndEnvelopes* envelopes);
// The instance behind a handle, or null.
CSoundImp* ISndGetInstance(HSound sound);
// For tests: the load factor as SndUpdate leaves it.
void ISndSetLoadFactor(float factor);
