// The sound system's front: module state, options, type volumes, keyed
// parameters, the listener, the play calls and the per-frame update. Game
// thread only; the decode thread reads none of this.
#include <cmath>
#include <cstdarg>

#include "base/os/osclock.h"
#include "base/os/oserr.h"
#include "base/os/ossysinfo.h"
#include "base/rtl/file.h"
#include "base/rtl/hash.h"
#include "base/rtl/log.h"
#include "base/rtl/random.h"
#include "base/rtl/spare.h"
#include "base/rtl/str.h"
#include "engine/sound/snd_int.h"
#include "engine/sound/sndsound_int.h"

namespace {

constexpr uint32_t SOUND_HANDLE_KEY = HANDLE_KEY("asnd");
// SndUpdate's elapsed time never counts more than this.
constexpr uint32_t MAX_ELAPSED_MS = 200;
// 3-D modes.
constexpr uint32_t MODE_HARDWARE = 0;
constexpr uint32_t MODE_HARDWARE_3D_ONLY = 1;
constexpr uint32_t MODE_SOFTWARE = 2;
// Hardware 2-D voices a device needs for mode 0, and mode 1's voice budget.
constexpr uint32_t HARDWARE_2D_VOICES = 28;
constexpr uint32_t INITIAL_QUALITY = 2;
constexpr float INITIAL_TYPE_VOLUME = 0.8f;

// A node of s_params. Its memory comes from s_paramAlloc by placement new, so it has to be
// destroyed by hand and given back to that pool, not deleted.
struct KeyValue {
    THashLink<KeyValue> hashLink;
    uint32_t key;
    int32_t value;
};

// A node of s_callbacks, made with new and freed with delete. The user pointer is stored and
// passed on as it is; its target stays the caller's and must live as long as the record is in use.
struct ScriptCallbackRec {
    THashLink<ScriptCallbackRec> hashLink;
    uint32_t key;
    SndScriptCallback function;
    void* user;
};

using KeyValueHash = THash<KeyValue, THashKeyVal<uint32_t>>;
using CallbackHash = THash<ScriptCallbackRec, THashKeyVal<uint32_t>>;

// All settings and running values in one struct, so that ResetState can put them back with a
// single assignment. Shutdown changes just the device and the decode thread flag in it, which is
// how options outlive a stopped device.
struct SndState {
    uint32_t kind = SND_DEVICE_DEFAULT;
    CSndDevice* device = nullptr;  // null before first use: the null device
    void* window = nullptr;
    bool eax = false;
    bool hardware3d = false;
    bool globalFocus = false;
    bool forceStereo = false;
    bool appActive = true;
    int32_t quality = INITIAL_QUALITY;
    SndQualityPreset preset{};
    uint32_t mode3d = MODE_SOFTWARE;
    uint32_t maxVoices = 32;
    // Millibels: 0 is full volume and -10000 is taken as silence. SndGetTypeOffset adds the ramp
    // result of the same type.
    int32_t volume[SND_NUM_TYPES] = {};
    SndTypeScale scale[SND_NUM_TYPES] = {};
    float listenerPosition[3] = {0, 0, 0};
    float listenerFront[3] = {0, 1, 0};
    // Set by every SndSetListener call, even one whose move is too small to be stored. A device
    // other than FMOD gets a listener pass when this and listenerDirty are both set.
    bool listenerMoved = false;
    bool listenerDirty = false;
    uint32_t lastListenerMs = 0;
    float audibleRangeSq = 0;
    uint32_t now = 0;
    uint32_t elapsedMs = 0;
    uint32_t prevUpdateMs = 0;
    bool updated = false;  // SndUpdate ran before
    uint32_t lastRampMs = 0;
    float loadFactor = 1.0f;
    bool decodeThread = false;
};

SndState s;
bool s_initialized;
// Kept as a pointer, so the struct must outlive its use. Each member is tested before use, and an
// empty one leaves the normal call in place.
const SndTestHooks* s_hooks;
// The pool outlives the table at exit: the table's destruction still
// touches the nodes left in it.
CSpareAlloc s_paramAlloc;
KeyValueHash s_params;
CallbackHash s_callbacks;
CRandom s_random;  // the scripts' random numbers

// The state of program start.
void ResetState() {
    // This forgets the current device and the decode thread flag without stopping either, so a
    // running device needs Shutdown first, as in ISndReset.
    s = SndState();
    s.device = SndGetNullDevice();
    s.preset = SndGetQualityPreset(INITIAL_QUALITY);
    for (uint32_t type = 0; type < SND_NUM_TYPES; ++type) {
        s.volume[type] = SndVolumeToMillibels(INITIAL_TYPE_VOLUME);
        s.scale[type] = {1.0f, 1.0f, 1.0f, 0, 0, 0, false};
    }
    s_random.Seed(1);
}

// Sets up the state at first use, so no init call has to come before the others. Code that uses s
// directly must come after a State() call, as in StartTypeRamp; otherwise it could see a device
// pointer that is still null.
SndState& State() {
    if (!s_initialized) {
        ResetState();
        s_initialized = true;
    }
    return s;
}

uint32_t Now() {
    return s_hooks && s_hooks->timeGetMs ? s_hooks->timeGetMs() : TimeGetMs();
}

// May give null; SndInit and Reinit then put the null device in its place, and SndUpdate tests for
// it.
CSndDevice* FmodDevice() {
    return s_hooks && s_hooks->fmodDevice ? s_hooks->fmodDevice : SndGetFmodDevice();
}

CSndDevice* DsDevice() {
    return s_hooks && s_hooks->dsDevice ? s_hooks->dsDevice : SndGetDsDevice();
}

void Shutdown();

// Compares pointers with the shared null device. The mute device is a different object and counts
// as a device.
bool IsNullDevice() {
    return State().device == SndGetNullDevice();
}

// The call slot of the test seam: the front's API calls as text.
void Trace(const wchar_t* format, ...) {
    if (!s_hooks || !s_hooks->call)
        return;
    wchar_t text[LOG_MAX_CHARS];
    va_list args;
    va_start(args, format);
    StrPrintfV(text, LOG_MAX_CHARS, format, args);
    va_end(args);
    s_hooks->call(text);
}

// A file id path as its id, else the name in quotes.
const wchar_t* FileText(const wchar_t* file, wchar_t* text, unsigned chars) {
    const uint32_t fileId = file ? ExtractArchiveFileId(file, nullptr) : 0;
    if (fileId)
        StrPrintf(text, chars, L"%u", fileId);
    else
        StrPrintf(text, chars, L"\"%s\"", file ? file : L"");
    return text;
}

void TracePlay(const wchar_t* function, const wchar_t* file, uint32_t flags) {
    // The same test as in Trace, made earlier so that no path is parsed when nobody listens.
    if (!s_hooks || !s_hooks->call)
        return;
    wchar_t text[LOG_MAX_CHARS / 2];
    Trace(L"%s(%s, %u)", function, FileText(file, text, LOG_MAX_CHARS / 2), flags);
}

void TraceLoad(const wchar_t* function, const wchar_t* file) {
    if (!s_hooks || !s_hooks->call)
        return;
    wchar_t text[LOG_MAX_CHARS / 2];
    Trace(L"%s(%s)", function, FileText(file, text, LOG_MAX_CHARS / 2));
}

float Clamp01(float value) {
    return value < 0.0f ? 0.0f : value > 1.0f ? 1.0f : value;
}

// A factor of ten in volume is 2000 millibels: -2000 gives 0.1 and -602 about 0.5. The silent end,
// -10000, gives 0.00001 and not 0.
float MillibelsToVolume(int32_t millibels) {
    return Clamp01(std::pow(10.0f, (float)millibels / 2000.0f));
}

// Runs before each lookup, not just once, since Shutdown destroys the table and parameters may be
// set or read again before the next start. A slot count of 0 marks a table that needs Init.
void ParamsInit() {
    if (!s_params.SlotCount())
        s_params.Init(HASH_LINK_OFFSET(KeyValue, hashLink), 8);
}

void CallbacksInit() {
    if (!s_callbacks.SlotCount())
        s_callbacks.Init(HASH_LINK_OFFSET(ScriptCallbackRec, hashLink), 8);
}

KeyValue* FindParam(uint32_t key) {
    ParamsInit();
    return s_params.FindMatch(key, [key](const KeyValue* node) { return node->key == key; });
}

ScriptCallbackRec* FindCallback(uint32_t key) {
    CallbacksInit();
    return s_callbacks.FindMatch(key,
                                 [key](const ScriptCallbackRec* node) { return node->key == key; });
}

// Overwrites the value of a known key or adds a node, so a key has at most one node. Two keys are
// also passed on to the music code: SND_KEY_PAIR_A as request 1 and SND_KEY_REQUEST as request 2.
void SetParam(uint32_t key, int32_t value) {
    KeyValue* kv = FindParam(key);
    if (!kv) {
        kv = new (s_paramAlloc.Alloc(sizeof(KeyValue), "KeyValue")) KeyValue;
        kv->key = key;
        s_params.Add(kv, key);
    }
    kv->value = value;
    if (key == SND_KEY_PAIR_A)
        SndMusicSetRequest(1, value);
    else if (key == SND_KEY_REQUEST)
        SndMusicSetRequest(2, value);
}

void FreeParams() {
    while (KeyValue* kv = s_params.Head()) {
        s_params.Unlink(kv);
        kv->~KeyValue();
        s_paramAlloc.Free(kv);
    }
}

void FreeCallbacks() {
    while (ScriptCallbackRec* rec = s_callbacks.Head()) {
        s_callbacks.Unlink(rec);
        delete rec;
    }
}

// Begins at the factor that the current result stands for, not at the old target of a ramp it
// interrupts. Time counts from the stored frame time: with now at 5000 and ms at 1000 the ramp
// ends at 6000. The steps themselves happen in SndUpdate's ramp pass.
void StartTypeRamp(uint32_t type, float scale, uint32_t ms) {
    SndTypeScale& ts = State().scale[type];
    ts.startScale = MillibelsToVolume(ts.result);
    ts.targetScale = scale;
    ts.startMs = s.now;
    ts.endMs = s.now + ms;
    ts.active = true;
}

// Derives the mode from the hardware switch and the current device's 2-D channel count: 32
// channels give mode 0, 8 give mode 1. Before a start the count is the null device's, but either
// hardware mode is enough for SndInit to pick DirectSound, and SndInit calls this again once the
// device runs. Without hardware 3-D, EAX goes off too.
void Update3dMode() {
    SndState& st = State();
    if (!st.hardware3d) {
        st.mode3d = MODE_SOFTWARE;
        st.eax = false;
        SndResetEnvironment();
    } else {
        st.mode3d = st.device->Get2dChannels() >= HARDWARE_2D_VOICES ? MODE_HARDWARE
                                                                     : MODE_HARDWARE_3D_ONLY;
    }
}

// Needs mode3d, the preset and the device to be up to date. Software mode takes the preset's
// budget, 92 at quality 4; mode 1 takes 28 whatever the quality; mode 0 takes the smaller of 3-D
// channels and budget, so 24 channels against a budget of 44 give 24.
void UpdateMaxVoices() {
    SndState& st = State();
    if (st.mode3d == MODE_SOFTWARE) {
        st.maxVoices = st.preset.voiceBudget;
    } else if (st.mode3d == MODE_HARDWARE_3D_ONLY) {
        st.maxVoices = HARDWARE_2D_VOICES;
    } else {
        const uint32_t channels = st.device->Get3dChannels();
        st.maxVoices = channels < st.preset.voiceBudget ? channels : st.preset.voiceBudget;
    }
}

// Puts the listener at the origin facing +y and sets both marks, so that the next SndUpdate passes
// it to the device even if the game has not set a listener yet.
void ResetListener() {
    SndState& st = State();
    for (int i = 0; i < 3; ++i)
        st.listenerPosition[i] = 0;
    st.listenerFront[0] = 0;
    st.listenerFront[1] = 1;
    st.listenerFront[2] = 0;
    st.listenerMoved = true;
    st.listenerDirty = true;
}

// The audible range is maxScale times the default distance, kept squared: 100 times 1080 gives
// 108000, stored as its square. The dirty mark makes a listener pass due after the change.
void SetRolloff(float rolloff, float minScale, float maxScale, float defaultDistance) {
    ASSERT_TEXT(rolloff >= 0.0f && rolloff <= 10.0f, "rolloff >= 0.0f && rolloff <= 10.0f");
    SndState& st = State();
    st.listenerDirty = true;
    const float range = maxScale * defaultDistance;
    st.audibleRangeSq = range * range;
    st.device->SetListener3dFactors(rolloff, minScale, maxScale, defaultDistance);
}

bool StartDecodeThread() {
    const bool started = s_hooks && s_hooks->decodeThreadStart ? s_hooks->decodeThreadStart()
                                                               : SndDecodeThreadStart();
    State().decodeThread = started;
    return started;
}

void StopDecodeThread() {
    if (State().decodeThread)
        SndDecodeThreadStop();
    s.decodeThread = false;
}

void Report() {
    CSndDevice* device = State().device;
    const char* description = device->GetDescription();
    const char* vendor = device->GetVendor();
    const uint32_t voices2d = device->Get2dChannels();
    const uint32_t voices3d = device->Get3dChannels();
    const uint32_t eax = device->GetEaxLevel();
    if (s_hooks && s_hooks->report)
        s_hooks->report(description, vendor, voices2d, voices3d, eax);
    else
        OsSystemInfoSetSoundDevice(description, vendor, voices2d, voices3d, eax);
}

// A switch that the device reads at its start changed while a device
// plays: every sound goes and the device starts again.
void Reinit() {
    // Unlike Shutdown, this does not free callbacks, parameters, environments or categories.
    // Sounds and music go before the cache and the device they use, and the cache is cleared once
    // the decode thread has stopped.
    SndState& st = State();
    SndSoundsReset();
    SndMusicDestroyAll();
    st.device->ClearFailed();
    StopDecodeThread();
    SndCacheDestroyAll(true);
    st.device->Shutdown();

    // A muted client stays muted; otherwise hardware 3-D needs DirectSound.
    CSndDevice* device;
    if (st.kind == SND_DEVICE_MUTE)
        device = SndGetMuteDevice();
    else if (st.kind == SND_DEVICE_DSOUND || st.mode3d != MODE_SOFTWARE)
        device = DsDevice();
    else
        device = FmodDevice();
    st.device = device ? device : SndGetNullDevice();

    // Has to come before Init, because the device reads this switch when it starts.
    st.device->SetForceStereo(st.forceStereo);
    // A failed restart ends in Shutdown, so sound is off afterwards and the keyed parameters and
    // callbacks are gone too.
    if (!st.device->Init()) {
        LogMsgA(LOG_DIAGNOSTIC, "Sound failed to re-initialize");
        Shutdown();
        return;
    }
    if (!StartDecodeThread()) {
        LogMsgA(LOG_DIAGNOSTIC, "Sound decode thread failed to re-initialize");
        Shutdown();
        return;
    }
    UpdateMaxVoices();
    SetRolloff(1.0f, 0.3f, 100.0f, 1080.0f);
    ResetListener();
}

// The flag points into the state and is written before Update3dMode, which reads hardware3d. While
// sound is off the value just waits for SndInit. With a device, a real change restarts it and ends
// every sound; setting the same value again does not.
void SetDeviceSwitch(bool* flag, bool on) {
    const bool changed = *flag != on;
    *flag = on;
    Update3dMode();
    if (changed && !IsNullDevice())
        Reinit();
}

// Compares in millibels, so a change too small to alter the stored integer costs nothing. The new
// value is stored before the cache and the music are told, since SndGetTypeOffset reads it.
void SetTypeVolume(uint32_t type, float volume) {
    ASSERT_TEXT(type < SND_NUM_TYPES, "type < SND_NUM_TYPES");
    const int32_t millibels = SndVolumeToMillibels(Clamp01(volume));
    SndState& st = State();
    if (millibels == st.volume[type])
        return;
    st.volume[type] = millibels;
    SndCacheUpdateTypeVolume(type);
    if (type == SND_TYPE_MUSIC)
        SndMusicUpdateVolume();
}

// Clamps first, so 7 means 4 and -1 means 0, and asking for 7 at level 4 returns early. The voice
// limit is worked out again at once; the listener and ramp periods in the new preset count from
// the next SndUpdate.
void SetQuality(int32_t level) {
    level = level < 0 ? 0 : level > 4 ? 4 : level;
    SndState& st = State();
    if (level == st.quality)
        return;
    st.quality = level;
    st.preset = SndGetQualityPreset((uint32_t)level);
    UpdateMaxVoices();
}

// Play puts a CSoundHandle behind the handles it makes with this key, which is what the cast
// relies on.
CSoundHandle* SoundOf(HSound sound) {
    ASSERT_TEXT(sound, "handle");
    return static_cast<CSoundHandle*>(HandleGetObject(sound, SOUND_HANDLE_KEY));
}

SndPlayParams DefaultParams(uint32_t flags) {
    SndPlayParams params{};
    params.flags = flags;
    params.pitch = 1.0f;
    return params;
}

// The play path: the handle, then (with a device) the cache entry and the
// instance.
HSound Play(const wchar_t* file, SndPlayParams params, const SndEnvelopes* envelopes = nullptr) {
    ASSERT_TEXT(file, "filename");
    HSound handle = nullptr;
    CSoundHandle* owner = nullptr;
    // Without a handle the caller could not stop a loop, so that pair of flags is refused. The
    // sound is marked as unowned and the caller gets null.
    if (params.flags & SND_FLAG_NO_HANDLE) {
        ASSERT_TEXT(!(params.flags & SND_FLAG_LOOPING), "(info.flags & SND_FLAG_LOOPING) == 0");
        params.flags |= SND_FLAG_UNOWNED;
    } else {
        owner = new CSoundHandle;
        handle = HandleCreate<HSound>(owner, "HSound", SOUND_HANDLE_KEY);
    }
    // With sound off the caller still gets a handle to close as usual. Its instance stays null, so
    // calls such as SndStop do nothing with it.
    if (IsNullDevice())
        return handle;
    // A distance of 0 means none was given. SndPlay3d sets the flag on each call, so its 0 is
    // sorted out here.
    if ((params.flags & SND_FLAG_DISTANCE) && params.distance == 0.0f)
        params.flags &= ~SND_FLAG_DISTANCE;
    if ((params.flags & SND_FLAG_PAN) && (params.flags & SND_FLAG_3D))
        params.flags &= ~SND_FLAG_3D;
    if (envelopes)
        SndCachePlayEnveloped(file, owner, params, envelopes);
    else
        SndCachePlay(file, owner, params);
    return handle;
}

}  // namespace

// ---------------------------------------------------------------------------
// State the other modules read.

CSndDevice* SndGetDevice() {
    return State().device;
}

uint32_t SndNow() {
    return State().now;
}

uint32_t SndElapsedMs() {
    return State().elapsedMs;
}

// Adding millibels multiplies factors: a scale result of -602 and a volume of -193 give -795. The
// sum is not clamped here; SndComputeVolume does that.
int32_t SndGetTypeOffset(uint32_t type) {
    ASSERT_TEXT(type < SND_NUM_TYPES, "type < SND_NUM_TYPES");
    return State().scale[type].result + s.volume[type];
}

// Sums type, sound, offset and category in millibels and clamps to -10000..0, so no part can raise
// a sound above full volume. With a type at -193 and a sound at -100 the result is -293. An
// inactive application gets silence unless global focus is on.
int32_t SndComputeVolume(const SndPlayParams& params) {
    SndState& st = State();
    if (!st.appActive && !st.globalFocus)
        return -10000;
    int32_t volume = SndGetTypeOffset(params.flags & SND_TYPE_MASK) + params.volume +
                     params.volumeOffset;
    if (params.flags & SND_FLAG_CATEGORY)
        volume += SndCategoryGetVolume(params.categoryKey);
    return volume < -10000 ? -10000 : volume > 0 ? 0 : volume;
}

uint32_t SndGet3dMode() {
    return State().mode3d;
}

uint32_t SndGetMaxVoices() {
    return State().maxVoices;
}

float SndGetLoadFactor() {
    return State().loadFactor;
}

float SndGetAudibleRangeSq() {
    return State().audibleRangeSq;
}

const SndQualityPreset& SndGetPreset() {
    return State().preset;
}

const SndTypeScale& ISndGetTypeScale(uint32_t type) {
    ASSERT_TEXT(type < SND_NUM_TYPES, "type < SND_NUM_TYPES");
    return State().scale[type];
}

void ISndGetListener(float position[3], float front[3]) {
    for (int i = 0; i < 3; ++i) {
        position[i] = State().listenerPosition[i];
        front[i] = s.listenerFront[i];
    }
}

HSound ISndPlay(const wchar_t* file, const SndPlayParams& params, const SndEnvelopes* envelopes) {
    return Play(file, params, envelopes);
}

CSoundImp* ISndGetInstance(HSound sound) {
    return SoundOf(sound)->instance;
}

void ISndSetLoadFactor(float factor) {
    State().loadFactor = factor;
}

void ISndSetListenerDirty() {
    State().listenerDirty = true;
}

CRandom* SndGetRandom() {
    // Called for its side effect: the first use seeds the generator, and without it a later
    // State() would seed it again under the caller.
    State();
    return &s_random;
}

void SndSetTestHooks(const SndTestHooks* hooks) {
    s_hooks = hooks;
}

void ISndReset() {
    // Has to come first, while the state still knows the device and the decode thread.
    Shutdown();
    ResetState();
    s_initialized = true;
}

// ---------------------------------------------------------------------------
// Start-up, shut-down and options.

void SndSetDeviceKind(uint32_t kind) {
    Trace(L"SndSetDeviceKind(%u)", kind);
    ASSERT_TEXT(kind < SND_DEVICE_KINDS, "kind < SND_DEVICE_KINDS");
    State().kind = kind;
}

uint32_t SndGetDeviceKind() {
    return State().kind;
}

void SndInit(uint32_t seed) {
    Trace(L"SndInit(%u)", seed);
    SndState& st = State();
    // A second start needs SndShutdown before it, unless the first one left the null device in
    // place.
    ASSERT(IsNullDevice());
    // Set before the ramps below, because StartTypeRamp counts from it.
    st.now = Now();
    SetParam(SND_KEY_INIT, 0);
    s_random.Seed(seed ? seed : RandomUnsigned());
    SndCacheSetLimit();
    for (uint32_t type = 0; type < SND_NUM_TYPES; ++type)
        StartTypeRamp(type, 1.0f, 0);

    CSndDevice* device;
    switch (st.kind) {
    case SND_DEVICE_DEFAULT:
        device = st.mode3d != MODE_SOFTWARE ? DsDevice() : FmodDevice();
        break;
    case SND_DEVICE_FMOD:
        device = FmodDevice();
        break;
    case SND_DEVICE_DSOUND:
        device = DsDevice();
        break;
    case SND_DEVICE_MUTE:
        device = SndGetMuteDevice();
        break;
    // SND_DEVICE_NULL ends here: the null device stays, with no decode thread and no report.
    default:
        return;
    }
    // The null device refuses its Init, so a device that could not be had ends in the failure
    // branch below.
    st.device = device ? device : SndGetNullDevice();

    st.device->SetForceStereo(st.forceStereo);
    if (!st.device->Init()) {
        LogMsgA(LOG_DIAGNOSTIC, "Sound failed to init");
        Shutdown();
        return;
    }
    if (!StartDecodeThread()) {
        LogMsgA(LOG_DIAGNOSTIC, "Sound decode thread failed to init");
        Shutdown();
        return;
    }
    // These may ask the device for its channel counts, so they follow Init, and the mode comes
    // first because the voice limit depends on it.
    Update3dMode();
    UpdateMaxVoices();
    SetRolloff(1.0f, 0.3f, 100.0f, 1080.0f);
    ResetListener();
    Report();
    SetParam(SND_KEY_PAIR_A, 0);
    SetParam(SND_KEY_PAIR_B, 0);
    SetParam(SND_KEY_REQUEST, 0);
}

void SndShutdown() {
    Trace(L"SndShutdown()");
    Shutdown();
}

namespace {

// Also runs with the null device in place, since a reset or a second shut-down gets here too.
// Sounds and music go first, then the decode thread, the cache and the device. Volumes, quality
// and switches stay for the next start.
void Shutdown() {
    SndState& st = State();
    FreeCallbacks();
    FreeParams();
    SndSoundsDestroyAll();
    SndMusicDestroyAll();
    st.device->ClearFailed();
    StopDecodeThread();
    SndCacheDestroyAll(false);
    ASSERT_TEXT(SndCacheGetBytes() == 0, "s_cacheBytes == 0");
    st.device->Shutdown();
    SndEnvironmentsFree();
    SndCategoriesDelete();
    st.device = SndGetNullDevice();
    // FreeParams and FreeCallbacks have emptied the tables, which are built again at their next
    // use. The pool goes last, after the table whose nodes it held.
    s_params.Destroy();
    s_callbacks.Destroy();
    s_paramAlloc.FreeAll();
}

}  // namespace

void SndSetWindow(void* window) {
    Trace(L"SndSetWindow(%s)", window ? L"window" : L"none");
    State().window = window;
}

void* SndGetWindow() {
    return State().window;
}

void SndSetQuality(int32_t level) {
    Trace(L"SndSetQuality(%d)", level);
    SetQuality(level);
}

int32_t SndGetQuality() {
    return State().quality;
}

void SndSetHardware3d(bool on) {
    Trace(L"SndSetHardware3d(%d)", on);
    SetDeviceSwitch(&State().hardware3d, on);
}

bool SndGetHardware3d() {
    return State().hardware3d;
}

void SndSetForceStereo(bool on) {
    Trace(L"SndSetForceStereo(%d)", on);
    SetDeviceSwitch(&State().forceStereo, on);
}

bool SndGetForceStereo() {
    return State().forceStereo;
}

void SndSetEax(bool on) {
    Trace(L"SndSetEax(%d)", on);
    State().eax = on;
    if (!on)
        SndResetEnvironment();
}

bool SndGetEax() {
    return State().eax;
}

void SndSetGlobalFocus(bool on) {
    Trace(L"SndSetGlobalFocus(%d)", on);
    State().globalFocus = on;
}

bool SndGetGlobalFocus() {
    return State().globalFocus;
}

void SndSetAppActive(bool active) {
    Trace(L"SndSetAppActive(%d)", active);
    State().appActive = active;
    // Sounds and music already playing need a new volume, since SndComputeVolume depends on the
    // flag just stored.
    SndSoundsUpdateVolumes();
    SndMusicUpdateVolume();
}

bool SndIsAppActive() {
    return State().appActive;
}

// The two switches go through SetDeviceSwitch, so a running device may start again twice here. The
// device kind, the active flag and the type scales stay as they are.
void SndResetDefaults() {
    Trace(L"SndResetDefaults()");
    SndState& st = State();
    st.globalFocus = false;
    SetDeviceSwitch(&st.hardware3d, false);
    st.eax = false;
    SndResetEnvironment();
    SetQuality(INITIAL_QUALITY);
    SetDeviceSwitch(&st.forceStereo, false);
    for (uint32_t type = 0; type < SND_NUM_TYPES; ++type)
        SetTypeVolume(type, INITIAL_TYPE_VOLUME);
}

bool SndIsOff() {
    return IsNullDevice();
}

bool SndHasEax() {
    return State().device->GetEaxLevel() != 0;
}

bool SndHasManyVoices() {
    return State().device->Get3dChannels() > 15;
}

uint32_t SndGetSpeakerKind() {
    return State().device->GetSpeakerKind();
}

uint32_t SndGetMusicPluginStatus() {
    if (s_hooks && s_hooks->musicPluginStatus)
        return s_hooks->musicPluginStatus();
    return SndMusicPluginGetStatus();
}

int32_t SndGetStat(uint32_t which) {
    switch (which) {
    case 0:
        return (int32_t)(SndSoundsGetVoiced() - SndSoundsGetStreaming());
    case 1:
        return (int32_t)SndSoundsGetStreaming();
    case 2:
        return (int32_t)SndScriptsGetWaiting();
    case 3:
        return SndCacheGetBytes();
    case 4:
        return (int32_t)SndDecodeGetPendingStatic();
    default:
        return 0;
    }
}

bool SndLoadCategories(const wchar_t* path) {
    TraceLoad(L"SndLoadCategories", path);
    return SndCategoriesLoad(path);
}

bool SndLoadEnvironments(const wchar_t* path) {
    TraceLoad(L"SndLoadEnvironments", path);
    return SndEnvironmentsLoad(path);
}

// ---------------------------------------------------------------------------
// Volumes.

void SndSetTypeVolume(uint32_t type, float volume) {
    Trace(L"SndSetTypeVolume(%u, %.2f)", type, volume);
    SetTypeVolume(type, volume);
}

float SndGetTypeVolume(uint32_t type) {
    ASSERT_TEXT(type < SND_NUM_TYPES, "type < SND_NUM_TYPES");
    return MillibelsToVolume(State().volume[type]);
}

// Stores the factor in each type's scale and marks it active; the next ramp pass in SndUpdate
// turns it into millibels, so nothing changes before then.
void SndSetMasterVolume(float volume) {
    Trace(L"SndSetMasterVolume(%.2f)", volume);
    volume = Clamp01(volume);
    for (SndTypeScale& ts : State().scale) {
        ts.master = volume;
        ts.active = true;
    }
}

void SndSetTypeScale(uint32_t type, float scale, uint32_t ms) {
    Trace(L"SndSetTypeScale(%u, %.2f, %u)", type, scale, ms);
    ASSERT_TEXT(type < SND_NUM_TYPES, "type < SND_NUM_TYPES");
    ASSERT_TEXT(scale >= 0.0f && scale <= 1.0f, "scale >= 0.0f && scale <= 1.0f");
    StartTypeRamp(type, scale, ms);
}

// ---------------------------------------------------------------------------
// Keyed parameters and callbacks.

void SndSetParam(uint32_t key, int32_t value) {
    Trace(L"SndSetParam(%#x, %d)", key, value);
    SetParam(key, value);
}

// A key that was not set reads as 0, the same as one set to 0.
int32_t SndGetParam(uint32_t key) {
    const KeyValue* kv = FindParam(key);
    return kv ? kv->value : 0;
}

int32_t SndGetParamDefault() {
    return SndGetParam(SND_KEY_PAIR_A);
}

void SndSetParamPair(int32_t a, int32_t b) {
    Trace(L"SndSetParamPair(%d, %d)", a, b);
    SndMusicSetRequest(1, a);
    SetParam(SND_KEY_PAIR_A, a);
    SetParam(SND_KEY_PAIR_B, b);
}

void SndSetRequestParam(int32_t value) {
    Trace(L"SndSetRequestParam(%d)", value);
    SndMusicSetRequest(2, value);
    SetParam(SND_KEY_REQUEST, value);
}

void SndRegisterScriptCallback(SndScriptCallback function, uint32_t key, void* user) {
    ASSERT(function);
    CallbacksInit();
    ScriptCallbackRec* rec = new ScriptCallbackRec;
    rec->key = key;
    rec->function = function;
    rec->user = user;
    s_callbacks.Add(rec, key);
}

void SndUnregisterScriptCallback(uint32_t key) {
    if (ScriptCallbackRec* rec = FindCallback(key)) {
        s_callbacks.Unlink(rec);
        delete rec;
    }
}

void SndRunScriptCallback(uint32_t key) {
    if (const ScriptCallbackRec* rec = FindCallback(key))
        rec->function(rec->user);
}

// ---------------------------------------------------------------------------
// The listener.

void SndSetListener(const float position[3], const float front[3]) {
    SndState& st = State();
    // Set before the early return, so that a listener that stands still gets its regular passes
    // too.
    st.listenerMoved = true;
    float distanceSq = 0, dot = 0;
    for (int i = 0; i < 3; ++i) {
        const float d = position[i] - st.listenerPosition[i];
        distanceSq += d * d;
        dot += front[i] * st.listenerFront[i];
    }
    // Compares with the stored listener, not the last one passed in, so small steps add up: with a
    // limit of 24 units, 10 and 20 are dropped and 30 is stored (900 against 576). For unit
    // vectors the dot is the cosine of the turn, and fabs makes a full reversal count as none.
    // Passing either limit replaces both vectors.
    if (distanceSq <= st.preset.moveThresholdSq && std::fabs(dot) >= st.preset.turnCosine)
        return;
    for (int i = 0; i < 3; ++i) {
        st.listenerPosition[i] = position[i];
        st.listenerFront[i] = front[i];
    }
}

void SndSetRolloff(float rolloff, float minScale, float maxScale, float defaultDistance) {
    Trace(L"SndSetRolloff(%.2f, %.2f, %.2f, %.2f)", rolloff, minScale, maxScale, defaultDistance);
    SetRolloff(rolloff, minScale, maxScale, defaultDistance);
}

// ---------------------------------------------------------------------------
// Playing.

HSound SndPlay(const wchar_t* file, uint32_t flags) {
    TracePlay(L"SndPlay", file, flags);
    ASSERT_TEXT(!(flags & SND_PLAY_NOT_ALLOWED), "(flags & NOT_ALLOWED) == 0");
    return Play(file, DefaultParams(flags));
}

HSound SndPlay3d(const wchar_t* file, uint32_t flags, const float position[3], float distance) {
    TracePlay(L"SndPlay3d", file, flags);
    ASSERT_TEXT(!(flags & SND_PLAY3D_NOT_ALLOWED), "(flags & NOT_ALLOWED) == 0");
    SndPlayParams params = DefaultParams(flags | SND_FLAG_3D | SND_FLAG_DISTANCE);
    for (int i = 0; i < 3; ++i)
        params.position[i] = position[i];
    params.distance = distance;
    return Play(file, params);
}

// Stopping does not close the handle; that remains the caller's task. A sound that is already over
// is left alone.
void SndStop(HSound sound, uint32_t fadeMs) {
    Trace(L"SndStop(%u)", fadeMs);
    if (CSoundImp* instance = SoundOf(sound)->instance)
        ISndSoundStop(instance, fadeMs);
}

void SndDetach(HSound sound) {
    if (CSoundImp* instance = SoundOf(sound)->instance)
        ISndSoundDetach(instance);
}

bool SndIsPlaying(HSound sound) {
    return SoundOf(sound)->instance != nullptr;
}

void SndSetVolume(HSound sound, float volume) {
    ASSERT_TEXT(volume >= 0.0f, "volume >= SND_MIN_VOLUME");
    ASSERT_TEXT(volume <= 1.0f, "volume <= SND_MAX_VOLUME");
    if (CSoundImp* instance = SoundOf(sound)->instance)
        instance->SetVolume(volume);
}

bool SndSetPosition(HSound sound, const float* position) {
    CSoundImp* instance = SoundOf(sound)->instance;
    if (!instance)
        return false;
    instance->SetPosition(position);
    return true;
}

void SndSetScriptParam(HSound sound, uint32_t key, int32_t value) {
    if (CSoundImp* instance = SoundOf(sound)->instance)
        ISndSoundSetScriptParam(instance, key, value);
}

float SndGetLevel(HSound sound) {
    CSoundImp* instance = SoundOf(sound)->instance;
    return instance ? instance->GetLevel() : 0.0f;
}

void SndStopAll(uint32_t fadeMs) {
    Trace(L"SndStopAll(%u)", fadeMs);
    SndSoundsFadeAll(fadeMs);
    SndMusicStopAll();
    SndSoundsDestroyAll();
    SndMusicDestroyAll();
}

// ---------------------------------------------------------------------------
// The per-frame step.

uint32_t SndUpdate() {
    SndState& st = State();
    const uint32_t now = Now();
    // Without this the first update would measure from 0. It also puts the first ramp pass one
    // full period after this point.
    if (!st.updated) {
        st.prevUpdateMs = now;
        st.lastRampMs = now;
        st.updated = true;
    }
    // Unsigned subtraction stays right when the clock wraps: from 0xFFFFFFF0 to 0x10 is 32 ms.
    const uint32_t elapsed = now - st.prevUpdateMs;
    st.now = now;
    st.elapsedMs = elapsed > MAX_ELAPSED_MS ? MAX_ELAPSED_MS : elapsed;

    SndDecodeReap();
    SndSoundsReap();
    SndCacheProcessPending();
    SndScriptsRunDue();

    // With a software period of 100 ms and frames of 16 ms a pass falls due every seventh frame,
    // at 112 ms. A mark set earlier, by SetRolloff for example, brings the pass forward, but below
    // quality 2 software mode drops it.
    const uint32_t sinceListener = now - st.lastListenerMs;
    if (st.mode3d == MODE_SOFTWARE) {
        if (sinceListener >= st.preset.listenerMsSoftware)
            st.listenerDirty = true;
        else if (st.quality < 2)
            st.listenerDirty = false;
    } else if (sinceListener >= st.preset.listenerMsHardware) {
        st.listenerDirty = true;
    }
    // FMOD gets a pass at every update; other devices need both marks. The listener is handed over
    // first, before the environment and the voice allocation are brought up to date.
    CSndDevice* fmod = FmodDevice();
    if ((fmod && st.device == fmod) || (st.listenerDirty && st.listenerMoved)) {
        st.device->UpdateListener(st.listenerPosition, st.listenerFront);
        SndUpdateEnvironment();
        SndAllocateVoices();
        st.listenerDirty = false;
        st.listenerMoved = false;
        st.lastListenerMs = now;
    }

    SndSoundsUpdateEnvelopes();
    SndSoundsUpdateEnvironment();
    SndMusicUpdate();

    // lastRampMs takes the current time instead of moving on by one period, so a long frame leads
    // to one pass and not to several.
    if (now - st.lastRampMs >= st.preset.typeRampMs) {
        st.lastRampMs = now;
        for (uint32_t type = 0; type < SND_NUM_TYPES; ++type) {
            SndTypeScale& ts = st.scale[type];
            if (!ts.active)
                continue;
            // A slow ramp may step several times within one millibel; the cache is told just when
            // the integer changes.
            const int32_t before = ts.result;
            SndTypeScaleStep(&ts, now);
            if (ts.result == before)
                continue;
            SndCacheUpdateTypeVolume(type);
            if (type == SND_TYPE_MUSIC)
                SndMusicUpdateVolume();
        }
    }

    SndCacheTrim();

    const uint32_t voiced = SndSoundsGetVoiced();
    const uint32_t streaming = SndSoundsGetStreaming();
    // The comparison keeps the unsigned subtraction from wrapping into a huge voice count.
    const uint32_t used = voiced > streaming ? voiced - streaming : 0;
    st.loadFactor = SndLoadFactorStep(st.loadFactor, used, st.maxVoices, st.elapsedMs);
    SndCategoriesUpdateLimits();

    // Failure is read once per frame, after the device's Update. Shutdown then puts the null
    // device in place, and later updates go on without sound.
    st.device->Update();
    if (st.device->IsFailed()) {
        LogMsgA(LOG_DIAGNOSTIC, "A serious sound error occurred, turning off sound.");
        Shutdown();
    }

    st.prevUpdateMs = now;
    return now;
}
