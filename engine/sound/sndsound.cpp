// Sound instances: one play of one file each, with its parameters, its
// device buffer (or none while lost), its category and cache entry and its
// envelopes; the per-update passes over them (reaping, envelopes, the
// environment) and voice allocation.
//
// SndVoiceQueue holds every instance that is not lost, the lowest priority
// class on top, so that a full queue gives up its least important sound
// first. 3-D loops are "managed": at each listener pass the voice pass
// gives voices to the nearest audible ones of each category up to the
// category's limit and takes them from the rest.
#include <algorithm>
#include <new>

#include "base/os/oserr.h"
#include "base/rtl/spare.h"
#include "engine/sound/sndscript.h"
#include "engine/sound/sndsound_int.h"
#include "engine/sound/sndthread.h"

namespace {

using VoiceQueue = TPriQueue<CSoundImp, TPrioritySize<CSoundImp>>;
using ScriptQueue = TPriQueue<CSoundImp, TPriorityTime<CSoundImp>>;

// The module's lists and queues live for the whole process: instances left
// at exit must not trip the queues' destructors.
struct Lists {
    LIST_DECLARE(CSoundImp, m_allLink) all;
    LIST_DECLARE(CSoundImp, m_checkLink) check;        // s_checkSnd
    LIST_DECLARE(CSoundImp, m_envelopeLink) envelope;
    LIST_DECLARE(CSoundImp, m_managedLink) managed;
    VoiceQueue voice;
    ScriptQueue script;
    TArray<CSoundImp*> collected;  // the voice pass's scratch
    Lists() {
        voice.SetLinkOffset(PRIORITY_LINK_OFFSET(CSoundImp, m_voiceNode));
        script.SetLinkOffset(PRIORITY_LINK_OFFSET(CSoundImp, m_scriptNode));
    }
};

Lists& L() {
    static Lists* lists = new Lists;
    return *lists;
}

CSpareAlloc s_soundAlloc;
uint32_t s_streamingVoices;
// Voices the load factor's tests add.
uint32_t s_extraVoiced;
uint32_t s_extraStreaming;

// Every instance's buffer environment starts here.
constexpr SndBufferEnvironment SND_BUFFER_ENVIRONMENT_DEFAULT = {
    0, 0, 0, 0, 0.0f, 0, 1.5f, 0.25f, 0, 0.25f, 0, 1.0f};

constexpr uint32_t ENVELOPE_FLAGS = SND_FLAG_VOLUME_ENV | SND_FLAG_PITCH_ENV | SND_FLAG_PAN_ENV;

uint32_t ClassOf(const CSoundImp* sound) {
    return SndPriorityClass(sound->m_info.flags);
}

// Out of SndVoiceQueue and without a voice (a streaming sound keeps the
// buffer its stream task fills).
void MakeLost(CSoundImp* sound) {
    sound->m_lost = true;
    if (sound->m_voiceNode.IsLinked())
        L().voice.Remove(sound);
    if (sound->m_buffer && !(sound->m_info.flags & SND_FLAG_STREAMING)) {
        SndGetDevice()->ReleaseBuffer(sound->m_buffer);
        sound->m_buffer = nullptr;
    }
}

// Room in SndVoiceQueue for a sound of class cls that is not in it: when the
// queue is full its head goes if its class is lower. False: no room.
bool MakeRoom(uint32_t cls) {
    VoiceQueue& queue = L().voice;
    if (queue.Count() < SND_MAX_QUEUED)
        return true;
    CSoundImp* head = queue.Top();
    if (ClassOf(head) >= cls)
        return false;
    SndSoundDelete(head);
    return true;
}

void SetBufferEnvironment(CSoundImp* sound) {
    SndUpdateOcclusion(sound, sound->m_info.position, sound->m_category->GetEffects());
    SndGetDevice()->SetBufferEnvironment(sound->m_buffer, &sound->m_environment);
}

void SndSoundPlayVoice(CSoundImp* sound) {
    sound->m_info.finalVolume = SndComputeVolume(sound->m_info);
    SetBufferEnvironment(sound);
    ISndSetListenerDirty();
    SndGetDevice()->PlayBuffer(&sound->m_info, sound->m_entry->GetFormat(), sound->m_buffer);
}

// A streaming sound's ring and stream go; the streaming-voice count with it.
void SndSoundDropStream(CSoundImp* sound) {
    sound->m_entry->ReleaseStreamBytes();
    ASSERT(s_streamingVoices > 0);
    --s_streamingVoices;
    SndGetDevice()->ReleaseBuffer(sound->m_buffer);
    sound->m_buffer = nullptr;
    HandleClose(static_cast<HDecodeTask>(sound->m_streamTask));
    sound->m_streamTask = nullptr;
    sound->m_info.flags &= ~SND_FLAG_STREAMING;
}

// A managed sound on a streaming file keeps its ring while lost. The ring
// can play while its stream still fills it; a stream that ended (the ring
// no longer refilled) is opened anew from the file's start, the sound
// staying lost over the voice passes until the new ring is made. False: not
// ready (the sound is deleted when its stream cannot open).
bool SndSoundStreamReady(CSoundImp* sound) {
    if (sound->m_buffer && !SndDecodeIsFinished(static_cast<HDecodeTask>(sound->m_streamTask)))
        return true;
    if (sound->m_buffer)
        SndSoundDropStream(sound);
    if (sound->OpenStream())
        return true;
    if (!sound->m_streamTask)
        SndSoundDelete(sound);
    else if (!sound->m_lost)
        MakeLost(sound);
    return false;
}

// A managed sound that the voice pass gives a voice: back in the queue, and
// with a fresh duplicate of the cached buffer, which plays from its start
// (a streaming sound plays its ring).
void Regain(CSoundImp* sound) {
    const bool streaming = (sound->m_entry->GetFlags() & SND_FLAG_STREAMING) != 0;
    if (streaming && !SndSoundStreamReady(sound))
        return;
    if (sound->m_lost) {
        if (!MakeRoom(ClassOf(sound)))
            return;
        sound->m_lost = false;
        L().voice.Insert(sound);
    }
    if (streaming) {
        if (!SndGetDevice()->IsPlaying(sound->m_buffer))
            SndSoundPlayVoice(sound);
        return;
    }
    if (sound->m_buffer)
        return;
    sound->m_buffer = sound->m_entry->GetVoiceBuffer();
    if (!sound->m_buffer)
        return;
    SndSoundPlayVoice(sound);
}

void SendVolume(CSoundImp* sound) {
    sound->m_info.finalVolume = SndComputeVolume(sound->m_info);
    if (sound->m_buffer)
        SndGetDevice()->SetVolume(sound->m_buffer, sound->m_info.finalVolume);
}

void EnvelopeStep(CSoundImp* sound, uint32_t now) {
    SndPlayParams& info = sound->m_info;
    if (!(info.flags & ENVELOPE_FLAGS) || !sound->m_buffer)
        return;
    if (now - sound->m_envelopeMs < SndGetPreset().typeRampMs)
        return;
    const uint32_t elapsed = now - sound->m_envelopeMs;
    sound->m_envelopeMs = now;
    CSndDevice* device = SndGetDevice();
    if (info.flags & SND_FLAG_VOLUME_ENV) {
        info.volumeOffset = sound->m_env.volume.Advance(elapsed);
        SendVolume(sound);
        if (sound->m_env.volume.AtEnd())
            info.flags &= ~SND_FLAG_VOLUME_ENV;
    }
    if (info.flags & SND_FLAG_PITCH_ENV) {
        info.pitch = sound->m_env.pitch.Advance(elapsed);
        const float rate = info.pitch * (float)sound->m_entry->GetFormat()->samplesPerSec;
        device->SetFrequency(sound->m_buffer, rate > 0.0f ? (uint32_t)rate : 0);
        if (sound->m_env.pitch.AtEnd())
            info.flags &= ~SND_FLAG_PITCH_ENV;
    }
    if (info.flags & SND_FLAG_PAN_ENV) {
        info.pan = sound->m_env.pan.Advance(elapsed);
        device->SetPan(sound->m_buffer, info.pan);
        if (sound->m_env.pan.AtEnd())
            info.flags &= ~SND_FLAG_PAN_ENV;
    }
}

bool ByCategoryThenDistance(const CSoundImp* a, const CSoundImp* b) {
    if (a->m_category->key != b->m_category->key)
        return a->m_category->key < b->m_category->key;
    return a->m_distanceSq < b->m_distanceSq;
}

template <class V>
V Interpolate(V from, V to, double fraction);

template <>
int32_t Interpolate(int32_t from, int32_t to, double fraction) {
    // The conversion truncates towards zero.
    return (int32_t)((double)from + (double)(to - from) * fraction);
}

template <>
float Interpolate(float from, float to, double fraction) {
    return (float)((double)from + ((double)to - (double)from) * fraction);
}

}  // namespace

template <class V>
V TSndEnvelope<V>::Advance(uint32_t dt) {
    elapsed += dt;
    while (current + 1 < keys.Count()) {
        const Key& from = keys[current];
        const Key& to = keys[current + 1];
        if (elapsed < to.timeMs) {
            const double fraction =
                (double)(elapsed - from.timeMs) / (double)(to.timeMs - from.timeMs);
            return Interpolate(from.value, to.value, fraction);
        }
        ++current;
    }
    return keys.Count() ? keys[current].value : V();
}

template struct TSndEnvelope<int32_t>;
template struct TSndEnvelope<float>;

uint32_t SndPriorityClass(uint32_t flags) {
    if (flags & SND_FLAG_LOOPING)
        return 6;
    switch (flags & SND_TYPE_MASK) {
    case SND_TYPE_DIALOG:
        return 5;
    case SND_TYPE_MUSIC:
        return 4;
    case SND_TYPE_UI:
        return 3;
    default:
        break;
    }
    if (flags & SND_FLAG_IMPORTANT)
        return 2;
    return (flags & SND_TYPE_MASK) == SND_TYPE_EFFECT ? 1 : 0;
}

bool SndIsAudible(const SndPlayParams& params, float* distanceSq) {
    *distanceSq = 0;
    if (!(params.flags & SND_FLAG_3D))
        return true;
    float listener[3], front[3];
    ISndGetListener(listener, front);
    float d2 = 0;
    for (int i = 0; i < 3; ++i) {
        const float d = params.position[i] - listener[i];
        d2 += d * d;
    }
    *distanceSq = d2;
    float range = SndGetAudibleRangeSq();
    if ((params.flags & SND_FLAG_DISTANCE) && params.distance != 0.0f)
        range *= params.distance * params.distance;
    return d2 < range;
}

CSoundImp* SndSoundCreate(CSndCache* entry, CSoundHandle* owner, const SndPlayParams& params,
                          uint32_t flags, const SndEnvelopes* envelopes) {
    CSoundImp* sound = new (s_soundAlloc.Alloc(sizeof(CSoundImp), "CSoundImp")) CSoundImp;
    L().all.Link(sound, LIST_LINK_BEFORE, nullptr);
    SndPlayParams& info = sound->m_info;
    info = params;
    info.flags = flags;
    sound->m_environment = SND_BUFFER_ENVIRONMENT_DEFAULT;
    sound->m_owner = owner;
    if (owner)
        owner->instance = sound;
    sound->m_entry = entry;
    entry->AddSound(sound);

    if (!(info.flags & SND_FLAG_CATEGORY)) {
        info.categoryKey = SND_CATEGORY_DEFAULT;
        info.flags |= SND_FLAG_CATEGORY;
    }
    if (!(info.flags & SND_FLAG_KEEP_VOLUME))
        info.volumeOffset = 0;
    if (envelopes)
        sound->m_env = *envelopes;
    if (info.flags & (SND_FLAG_LEVEL | ENVELOPE_FLAGS)) {
        L().envelope.Link(sound, LIST_LINK_BEFORE, nullptr);
        if (info.flags & SND_FLAG_PITCH_ENV)
            info.pitch = sound->m_env.pitch.Start();
        if (info.flags & SND_FLAG_PAN_ENV)
            info.pan = sound->m_env.pan.Start();
        if (info.flags & SND_FLAG_VOLUME_ENV)
            info.volumeOffset = sound->m_env.volume.Start();
    }
    sound->m_category = SndCategoryFind(info.categoryKey);
    if (!(info.flags & SND_TYPE_MASK))
        info.flags |= (uint32_t)sound->m_category->GetSoundType() & SND_TYPE_MASK;

    info.finalVolume = SndComputeVolume(info);
    sound->m_voiceNode.SetSize((uint32_t)-(int32_t)(SndPriorityClass(info.flags) + 1));
    L().voice.Insert(sound);
    return sound;
}

void SndSoundDelete(CSoundImp* sound) {
    if (sound->m_owner) {
        sound->m_owner->instance = nullptr;
        sound->m_owner = nullptr;
    }
    CSndDevice* device = SndGetDevice();
    if ((sound->m_info.flags & SND_FLAG_STREAMING) && sound->m_buffer) {
        sound->m_entry->ReleaseStreamBytes();
        ASSERT(s_streamingVoices > 0);
        --s_streamingVoices;
    }
    sound->m_entry->RemoveSound(sound);
    if (sound->m_buffer)
        device->ReleaseBuffer(sound->m_buffer);
    if (sound->m_info.flags & SND_FLAG_COUNTED)
        sound->m_category->DecPlaying();
    if (sound->m_context)
        SndScriptClose(sound->m_context);
    // An orphaned stream task ends on the decode thread.
    if (sound->m_streamTask)
        HandleClose(static_cast<HDecodeTask>(sound->m_streamTask));
    sound->m_streamTask = nullptr;
    // The links and queue nodes leave their lists as they are destroyed.
    sound->~CSoundImp();
    s_soundAlloc.Free(sound);
}

// ---------------------------------------------------------------------------
// One instance.

void CSoundImp::Detach() {
    if (m_owner) {
        m_owner->instance = nullptr;
        m_owner = nullptr;
    }
}

void CSoundImp::SetPosition(const float position[3]) {
    if (!(m_info.flags & SND_FLAG_MOVABLE))
        return;
    float moveSq = 0;
    for (int i = 0; i < 3; ++i) {
        const float d = position[i] - m_info.position[i];
        moveSq += d * d;
    }
    if (moveSq < SndGetPreset().moveThresholdSq)
        return;
    for (int i = 0; i < 3; ++i)
        m_info.position[i] = position[i];
    ISndSetListenerDirty();
    if (m_buffer)
        SndGetDevice()->SetPosition(m_buffer, m_info.position);
}

void CSoundImp::SetVolume(float volume) {
    m_info.volume = SndVolumeToMillibels(volume);
    SendVolume(this);
}

bool CSoundImp::OpenStream() {
    // Streaming entries come with the decode thread's stream tasks.
    ASSERT_TEXT(!(m_info.flags & SND_FLAG_STREAMING), "!(m_info.flags & SND_FLAG_STREAMING)");
    if (!m_streamTask) {
        m_streamTask = m_entry->CreateStreamTask();
        return false;
    }
    SndDevBuffer* buffer = nullptr;
    if (!m_entry->PollStreamTask(&m_streamTask, &buffer))
        return false;
    // With a buffer the task's handle stays open: the stream refills it
    // until the handle is closed with this sound.
    if (!buffer) {
        m_entry->MarkInvalid();
        return false;
    }
    m_buffer = buffer;
    m_info.flags |= SND_FLAG_STREAMING;
    m_entry->AddStreamBytes();
    ++s_streamingVoices;
    return true;
}

bool CSoundImp::Start() {
    const uint32_t now = SndNow();
    m_startMs = m_envelopeMs = m_levelMs = now;
    const SndWaveFormat* format = m_entry->GetFormat();
    if ((m_info.flags & (SND_FLAG_3D | SND_FLAG_MOVABLE)) && format->channels > 1)
        m_info.flags &= ~(SND_FLAG_3D | SND_FLAG_MOVABLE);

    if (m_info.flags & SND_FLAG_3D) {
        if (m_info.flags & SND_FLAG_LOOPING) {
            L().managed.Link(this, LIST_LINK_BEFORE, nullptr);
            MakeLost(this);
            return true;
        }
        float distanceSq;
        if (!(m_info.flags & SND_FLAG_STREAMING) && !SndIsAudible(m_info, &distanceSq))
            return false;
    }

    // The queue counts this sound since its creation: room is wanted for
    // SND_MAX_QUEUED others besides it.
    VoiceQueue& queue = L().voice;
    const unsigned others = queue.Count() - (m_voiceNode.IsLinked() ? 1u : 0u);
    if (others >= SND_MAX_QUEUED) {
        CSoundImp* head = queue.Top();
        if (head == this || ClassOf(head) >= ClassOf(this))
            return false;
        SndSoundDelete(head);
    }
    if (m_category->GetNumPlaying() >= m_category->GetLimit())
        return false;
    if (!(m_info.flags & SND_FLAG_STREAMING)) {
        m_buffer = m_entry->GetVoiceBuffer();
        if (!m_buffer)
            return false;
    }
    m_info.flags |= SND_FLAG_COUNTED;
    m_category->IncPlaying();
    if (!(m_info.flags & SND_FLAG_LOOPING))
        L().check.Link(this, LIST_LINK_BEFORE, nullptr);
    m_info.finalVolume = SndComputeVolume(m_info);
    if (m_info.flags & SND_FLAG_3D) {
        SetBufferEnvironment(this);
        ISndSetListenerDirty();
    }
    SndGetDevice()->PlayBuffer(&m_info, format, m_buffer);
    return true;
}

bool CSoundImp::IsPlaying() {
    return m_lost || m_context || (m_buffer && SndGetDevice()->IsPlaying(m_buffer));
}

void CSoundImp::UpdateTypeVolume(uint32_t type) {
    if ((m_info.flags & SND_TYPE_MASK) == type)
        SendVolume(this);
}

float CSoundImp::GetLevel() {
    if (m_context)
        return SndScriptLevel(m_context);
    return m_entry->GetLevel();
}

// A script that plays a script while the queue runs: the new one waits for
// the next pass, so scripts playing each other cannot hold the pass.
static bool s_runningScripts = false;

void CSoundImp::StartScript(void* context) {
    m_context = context;
    m_scriptNode.SetTime(SndNow() + (s_runningScripts ? 1 : 0));
    L().script.Insert(this);
}

void CSoundImp::ResetScript() {
    if (m_context)
        SndScriptReset(m_context);
}

// ---------------------------------------------------------------------------
// The handle side.

CSoundHandle::~CSoundHandle() {
    CSoundImp* sound = instance;
    if (!sound)
        return;
    sound->Detach();
    if ((sound->m_info.flags & SND_FLAG_LOOPING) || sound->m_context)
        SndSoundDelete(sound);
}

void ISndSoundStop(CSoundImp* sound, uint32_t fadeMs) {
    if (sound->m_context)
        SndScriptStop(sound->m_context, fadeMs);
    if (fadeMs && sound->m_buffer)
        SndFadeOut(sound->m_buffer, fadeMs, sound->m_info.finalVolume);
    SndSoundDelete(sound);
}

void ISndSoundDetach(CSoundImp* sound) {
    sound->Detach();
}

void ISndSoundSetScriptParam(CSoundImp* sound, uint32_t key, int32_t value) {
    if (sound->m_context)
        SndScriptSetParam(sound->m_context, key, value);
}

// ---------------------------------------------------------------------------
// The passes SndUpdate runs.

void SndSoundsReap() {
    const uint32_t now = SndNow();
    auto& check = L().check;
    for (CSoundImp* sound = check.Head(); sound;) {
        const bool alive = (sound->m_info.flags & SND_FLAG_TIMED)
                               ? now - sound->m_startMs < sound->m_info.durationMs
                               : sound->IsPlaying();
        if (!alive) {
            CSoundImp* next = check.Next(sound);
            SndSoundDelete(sound);
            sound = next;
            continue;
        }
        check.Link(sound, LIST_LINK_BEFORE, nullptr);
        break;
    }
}

void SndScriptsRunDue() {
    const uint32_t now = SndNow();
    s_runningScripts = true;
    ScriptQueue& queue = L().script;
    while (CSoundImp* sound = queue.Top()) {
        if ((int32_t)(sound->m_scriptNode.GetTime() - now) > 0)
            break;
        queue.Remove(sound);
        const uint32_t wait = SndScriptRunContext(sound->m_context);
        if (SndScriptTakeSignal(static_cast<SndScriptContext*>(sound->m_context)))
            SndEnvironmentSoundListAdd(sound);
        if (!wait) {
            SndSoundDelete(sound);
            continue;
        }
        sound->m_scriptNode.SetTime(now + wait);
        queue.Insert(sound);
    }
    s_runningScripts = false;
}

void SndAllocateVoices() {
    Lists& lists = L();
    TArray<CSoundImp*>& collected = lists.collected;
    collected.Truncate(0);
    for (CSoundImp* sound = lists.managed.Head(); sound; sound = lists.managed.Next(sound)) {
        float distanceSq;
        if (SndIsAudible(sound->m_info, &distanceSq)) {
            sound->m_distanceSq = distanceSq;
            collected.Add(sound);
        } else if (!sound->m_context && !sound->m_lost) {
            MakeLost(sound);
        }
    }
    std::sort(collected.Ptr(), collected.Ptr() + collected.Count(), ByCategoryThenDistance);
    int32_t count = 0;
    const SndCategory* category = nullptr;
    for (unsigned i = 0; i < collected.Count(); ++i) {
        CSoundImp* sound = collected[i];
        if (sound->m_category != category) {
            category = sound->m_category;
            count = 0;
        }
        if (count < category->GetLimit()) {
            ++count;
            if (!sound->m_context)
                Regain(sound);
        } else if (!sound->m_context && !sound->m_lost) {
            MakeLost(sound);
        }
    }
}

void SndSoundsUpdateEnvelopes() {
    const uint32_t now = SndNow();
    auto& list = L().envelope;
    for (CSoundImp* sound = list.Head(); sound;) {
        CSoundImp* next = list.Next(sound);
        if ((sound->m_info.flags & SND_FLAG_LEVEL) && sound->IsPlaying()) {
            const uint32_t elapsed = now - sound->m_levelMs;
            sound->m_entry->AdvanceLevel(elapsed ? elapsed : 1);
            sound->m_levelMs = now;
        }
        EnvelopeStep(sound, now);
        if (!(sound->m_info.flags & (ENVELOPE_FLAGS | SND_FLAG_LEVEL)))
            list.Unlink(sound);
        sound = next;
    }
}

void SndSoundsUpdateEnvironment() {
    SndEnvironmentBeginUpdate();
    VoiceQueue& queue = L().voice;
    for (unsigned i = 0; i < queue.Count(); ++i) {
        CSoundImp* sound = queue[i];
        if (sound->m_buffer)
            SetBufferEnvironment(sound);
    }
}

void SndSoundsUpdateVolumes() {
    VoiceQueue& queue = L().voice;
    for (unsigned i = 0; i < queue.Count(); ++i)
        SendVolume(queue[i]);
}

void SndSoundsFadeAll(uint32_t fadeMs) {
    VoiceQueue& queue = L().voice;
    for (unsigned i = 0; i < queue.Count(); ++i) {
        CSoundImp* sound = queue[i];
        if (!sound->m_lost && sound->m_buffer)
            SndFadeOut(sound->m_buffer, fadeMs, sound->m_info.finalVolume);
    }
}

void SndSoundsReset() {
    Lists& lists = L();
    for (unsigned i = 0; i < lists.script.Count(); ++i)
        lists.script[i]->ResetScript();
    while (CSoundImp* sound = lists.voice.Top())
        SndSoundDelete(sound);
    while (CSoundImp* sound = lists.managed.Head())
        SndSoundDelete(sound);
}

void SndSoundsDestroyAll() {
    Lists& lists = L();
    while (CSoundImp* sound = lists.all.Head())
        SndSoundDelete(sound);
    s_soundAlloc.FreeAll();
}

uint32_t SndSoundsGetVoiced() {
    return L().voice.Count() + s_extraVoiced;
}

uint32_t SndSoundsGetStreaming() {
    return s_streamingVoices + s_extraStreaming;
}

void ISndSoundsSetExtraVoiceCounts(uint32_t voiced, uint32_t streaming) {
    s_extraVoiced = voiced;
    s_extraStreaming = streaming;
}

uint32_t SndScriptsGetWaiting() {
    return L().script.Count();
}

// ---------------------------------------------------------------------------
// For tests and benchmarks.

unsigned ISndVoiceQueueCount() {
    return L().voice.Count();
}

bool ISndCheckListEmpty() {
    return !L().check.Head();
}

CSoundImp* ISndVoiceQueueAt(unsigned index) {
    return L().voice[index];
}

CSoundImp* ISndManagedFirst() {
    return L().managed.Head();
}

CSoundImp* ISndManagedNext(const CSoundImp* sound) {
    return L().managed.Next(sound);
}

CSoundImp* ISndSoundFirst() {
    return L().all.Head();
}

CSoundImp* ISndSoundNext(const CSoundImp* sound) {
    return L().all.Next(sound);
}
