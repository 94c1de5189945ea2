// Music: the list of music objects (the current one first, waiting ones
// behind it), each stepped through open, loading, playing, stopping and
// done by SndMusicUpdate.
#include "engine/sound/sndmusic.h"

#include <cstring>
#include <string>

#include "base/rtl/file.h"
#include "base/rtl/list.h"
#include "base/rtl/log.h"
#include "base/services/riff.h"
#include "engine/sound/artistry/artistry.h"
#include "engine/sound/snd_int.h"
#include "engine/sound/sndscript.h"
#include "engine/sound/sndsound_int.h"
#include "engine/sound/sndthread.h"

namespace {

// Plays streamed tracks from a list whose head alone is stepped. A play call creates a handle
// object and a CMusic that point at each other, halts the head unless that one has the queue flag,
// and appends the new track. SndMusicUpdate then steps the head: it opens a plug-in instance or a
// file, waits for the decode task's buffer, plays it and watches for its end. When a step returns
// false the head is destroyed, along with waiting tracks older than the newest. Handle and track
// can die in either order, as each destructor clears the other's pointer.
constexpr uint32_t MUSIC_HANDLE_KEY = HANDLE_KEY("amus");
constexpr uint32_t DEFAULT_FADE_MS = 1000;
constexpr uint32_t MAX_FADE_MS = 3500;
// The envelope steps once more than this many ms passed.
constexpr uint32_t ENVELOPE_STEP_MS = 49;

class CMusic;

// Does not own the track: music is null when sound is off or the track has been destroyed, so code
// holding a handle must test it.
struct CMusicHandle final : CHandleObject {
    CMusic* music = nullptr;
    ~CMusicHandle() override;
};

// Keeps a music file's data locked while its decode task reads it.
class CMusicFile final : public CHandleObject {
public:
    CMusicFile(HFile file, const void* data) : m_file(file), m_data(data) {}
    ~CMusicFile() override {
        FileHandleUnlock(m_file, m_data);
        HandleClose(m_file);
    }

private:
    HFile m_file;
    const void* m_data;
};

// No setter touches slot 0, which starts as 1. SndMusicSetRequest fills slots 1 and 2,
// SndMusicSetRequestValues 3 to 5. Tracks share this one request and hand it over when they open,
// so a waiting track gets the values of that moment, not those of its play call.
SndMusicRequest s_request = {{1, 0, 0, 0, 0, 0}};

class CMusic {
public:
    TLink<CMusic> m_link;
    CMusicHandle* m_owner = nullptr;
    HDecodeTask m_decodeTask = nullptr;
    SndPlayParams m_info{};
    SndDevBuffer* m_buffer = nullptr;
    uint32_t m_state = SND_MUSIC_OPEN;
    HFile m_file = nullptr;
    SndWaveFormat m_format{};
    CMusicFile* m_locked = nullptr;
    const void* m_fileData = nullptr;
    unsigned m_fileBytes = 0;
    uint32_t m_envelopeMs = 0;
    uint32_t m_fadeMs = DEFAULT_FADE_MS;
    std::wstring m_name;
    TSndEnvelope<int32_t> m_volumeEnv;
    bool m_fromPlugin = false;

    ~CMusic();
    bool Step();
    void Halt();
    void SendVolume();

private:
    bool Open();
    bool Load();
    bool Play();
};

LIST_DECLARE(CMusic, m_link) s_music;

CMusic* Current() {
    return s_music.Head();
}

void Destroy(CMusic* music) {
    delete music;
}

// The completion callback of a halted track's decode task.
void OnTaskDone(void* user) {
    CMusic* music = static_cast<CMusic*>(user);
    if (music == Current() && music->m_state == SND_MUSIC_STOPPING)
        music->m_state = SND_MUSIC_DONE;
}

CMusicHandle::~CMusicHandle() {
    if (CMusic* object = music) {
        // Cleared because the track lives on to fade, and its destructor would otherwise write
        // into this freed object.
        object->m_owner = nullptr;
        object->Halt();
    }
}

CMusic::~CMusic() {
    if (m_owner)
        m_owner->music = nullptr;
    if (m_locked)
        m_locked->DecRef();
    if (m_decodeTask) {
        // A callback that does nothing: the task may outlive this object.
        SndDecodeSetCallback(m_decodeTask, [](void*) {}, nullptr);
        HandleClose(m_decodeTask);
    }
    if (m_file)
        HandleClose(m_file);
    if (m_buffer)
        SndGetDevice()->ReleaseBuffer(m_buffer);
}

void CMusic::SendVolume() {
    m_info.finalVolume = SndComputeVolume(m_info);
    if (m_buffer)
        SndGetDevice()->SetVolume(m_buffer, m_info.finalVolume);
}

void LogOpenFailure(const wchar_t* name, uint32_t error) {
    FileRef ref;
    FileRefInit(&ref, name);
    LogMsg(LOG_DIAGNOSTIC, L"Music '%s' failed to open (%d)", ref.Str(), (int)error);
}

bool CMusic::Open() {
    uint32_t instance = 0;
    if (!(m_info.flags & SND_FLAG_NO_PLUGIN))
        instance = ArtistryOpen(&s_request);
    if (instance) {
        m_fromPlugin = true;
        m_decodeTask = SndDecodeCreatePlugin(instance);
        // Replaces the offset from the params; a volume envelope overwrites it again at its first
        // step.
        m_info.volumeOffset = ArtistryQueryVolume(instance);
    } else {
        uint32_t error = 0;
        m_file = FileHandleOpen(m_name.c_str(), FILE_OPEN_READ, &error);
        if (!m_file) {
            LogOpenFailure(m_name.c_str(), error);
            return false;
        }
    }
    m_state = SND_MUSIC_LOADING;
    return true;
}

// Polls the decode task. Until the poll reports a result the track stays in the loading state and
// is asked again at the next update; a result without a buffer returns false, which ends the
// track.
bool CMusic::Play() {
    SndDevBuffer* buffer = nullptr;
    uint32_t bytes = 0;
    if (!SndDecodePoll(&m_decodeTask, &buffer, &bytes, &m_format))
        return true;
    if (!buffer)
        return false;
    m_buffer = buffer;
    m_info.finalVolume = SndComputeVolume(m_info);
    SndGetDevice()->PlayBuffer(&m_info, &m_format, m_buffer);
    // The envelope clock starts with playback, so time spent loading is not taken off the
    // envelope.
    m_envelopeMs = SndNow();
    m_state = SND_MUSIC_PLAYING;
    return true;
}

// A plug-in track comes here with its task already made by Open. A file track first waits for its
// data, locks it and creates the task, then reaches Play from the next step on.
bool CMusic::Load() {
    if (m_decodeTask)
        return Play();
    if (!m_file || !FileHandleIsLoaded(m_file))
        return true;
    m_fileData = FileHandleLock(m_file, &m_fileBytes);
    if (m_fileData) {
        m_locked = new CMusicFile(m_file, m_fileData);
        m_locked->IncRef();
        // m_locked closes the file now; leaving this set would make the destructor close it twice.
        m_file = nullptr;
    }
    if (!m_fileData || !m_fileBytes)
        return false;
    if (m_fileBytes >= 5 && RiffGetType(m_fileBytes, m_fileData) == SND_SCRIPT_RIFF_TYPE)
        return false;
    // The task gets the counted lock as well as the raw pointer, because it may still be reading
    // after this track is gone.
    m_decodeTask = SndDecodeCreate(m_locked, m_fileData, m_fileBytes, SND_FLAG_STREAMING, nullptr);
    ASSERT_TEXT(m_decodeTask, "m_decodeTask");
    return true;
}

bool CMusic::Step() {
    switch (m_state) {
    case SND_MUSIC_OPEN:
        return Open();
    case SND_MUSIC_LOADING:
        return Load();
    case SND_MUSIC_PLAYING: {
        if (!m_buffer)
            return true;
        const uint32_t now = SndNow();
        // With the last step at 1000, a call at 1049 does nothing and one at 1050 advances the
        // envelope by 50. The whole elapsed time is passed on, so slow frames do not stretch the
        // envelope, and the unsigned difference stays right when the clock wraps.
        if (now - m_envelopeMs > ENVELOPE_STEP_MS) {
            const uint32_t elapsed = now - m_envelopeMs;
            m_envelopeMs = now;
            if (m_info.flags & SND_FLAG_VOLUME_ENV) {
                m_info.volumeOffset = m_volumeEnv.Advance(elapsed);
                SendVolume();
                if (m_volumeEnv.AtEnd())
                    m_info.flags &= ~SND_FLAG_VOLUME_ENV;
            }
            if (!SndGetDevice()->IsPlaying(m_buffer))
                Halt();
        }
        return true;
    }
    case SND_MUSIC_STOPPING:
        return true;
    case SND_MUSIC_DONE:
        return false;
    default:
        ASSERT_TEXT(false, "No valid case for switch variable 'm_state'");
        return false;
    }
}

// A second call changes nothing, so a fade length set after the first has no effect. A track
// without a decode task skips the stopping state.
void CMusic::Halt() {
    if (m_state == SND_MUSIC_STOPPING || m_state == SND_MUSIC_DONE)
        return;
    if (m_buffer) {
        CSndDevice* device = SndGetDevice();
        if (device->IsPlaying(m_buffer))
            SndFadeOut(m_buffer, m_fadeMs, m_info.finalVolume);
        device->ReleaseBuffer(m_buffer);
        m_buffer = nullptr;
    }
    if (m_decodeTask) {
        // Set before the callback is installed: OnTaskDone ignores a track in any other state, and
        // the track would then stay at the head.
        m_state = SND_MUSIC_STOPPING;
        SndDecodeSetCallback(m_decodeTask, OnTaskDone, this);
    } else {
        m_state = SND_MUSIC_DONE;
    }
}

// Every music object but the current one.
void DropQueued() {
    CMusic* current = Current();
    if (!current)
        return;
    // Each pass relies on the deletion taking the track out of the list. Waiting tracks have not
    // been stepped and have nothing playing, so no fade is needed.
    while (CMusic* next = s_music.Next(current))
        Destroy(next);
}

CMusicHandle* MusicOf(HMusic music) {
    return static_cast<CMusicHandle*>(HandleGetObject(music, MUSIC_HANDLE_KEY));
}

}  // namespace

HMusic ISndMusicPlayEnveloped(const wchar_t* name, const SndPlayParams& params,
                              const SndEnvelopes* envelopes) {
    ASSERT_TEXT(!(params.flags & SND_FLAG_NO_HANDLE), "!(info.flags & SND_FLAG_NO_HANDLE)");
    ASSERT_TEXT(name, "filename");
    CMusicHandle* owner = new CMusicHandle;
    HMusic handle = HandleCreate<HMusic>(owner, "HMusic", MUSIC_HANDLE_KEY);
    if (SndIsOff())
        return handle;
    CMusic* music = new CMusic;
    music->m_owner = owner;
    owner->music = music;
    music->m_info = params;
    music->m_info.flags |= SND_FLAG_STREAMING | SND_FLAG_CATEGORY;
    music->m_info.categoryKey = SND_CATEGORY_MUSIC;
    if (envelopes && envelopes->volume.keys.Count()) {
        music->m_volumeEnv.keys = envelopes->volume.keys;
        music->m_info.volumeOffset = music->m_volumeEnv.Start();
    } else {
        music->m_info.flags &= ~SND_FLAG_VOLUME_ENV;
    }
    music->m_info.flags &= ~(SND_FLAG_PITCH_ENV | SND_FLAG_PAN_ENV);
    music->m_name = name;
    if (CMusic* current = Current()) {
        if (!(current->m_info.flags & SND_FLAG_QUEUE))
            current->Halt();
    }
    // Linked after the check above, since in an empty list the new track would be Current() and
    // halt itself. The tail position marks it as the newest for SndMusicUpdate.
    s_music.Link(music, LIST_LINK_BEFORE, nullptr);
    return handle;
}

HMusic SndMusicPlay(const wchar_t* name, const SndPlayParams& params) {
    return ISndMusicPlayEnveloped(name, params, nullptr);
}

bool SndMusicIsPlaying(HMusic music) {
    if (!music)
        return false;
    CMusicHandle* object = MusicOf(music);
    return object && object->music;
}

void SndMusicSetVolume(HMusic music, float volume) {
    ASSERT_TEXT(music, "handle");
    CMusic* object = MusicOf(music)->music;
    if (!object)
        return;
    object->m_info.volume = SndVolumeToMillibels(volume);
    object->SendVolume();
}

void SndMusicStop() {
    // Without this the newest waiting track would start once the halted one is gone.
    DropQueued();
    if (CMusic* current = Current())
        current->Halt();
}

void SndMusicStopFade(uint32_t ms) {
    if (ms > MAX_FADE_MS)
        ms = MAX_FADE_MS;
    DropQueued();
    if (CMusic* current = Current()) {
        // Halt reads this when it starts the fade, so it must be set first.
        current->m_fadeMs = ms;
        current->Halt();
    }
}

void SndMusicSetRequestValues(int32_t a, int32_t b, int32_t c) {
    s_request.value[3] = a;
    s_request.value[4] = b;
    s_request.value[5] = c;
}

int32_t SndMusicGetMask() {
    return SndGetParam(SND_KEY_PAIR_B);
}

// ---------------------------------------------------------------------------
// As the front drives music.

void SndMusicUpdate() {
    CMusic* current = Current();
    if (!current || current->Step())
        return;
    Destroy(current);
    // Once the current track is gone only the newest waiting one stays and
    // becomes current; a current track (even one played with
    // SND_FLAG_QUEUE) is never cut here.
    CMusic* newest = s_music.Tail();
    // With B, C and D waiting behind the destroyed track, B and C go and D becomes the head,
    // opened by the next update. With nothing waiting the loop does not run.
    while (CMusic* head = s_music.Head()) {
        if (head == newest)
            break;
        Destroy(head);
    }
}

void SndMusicStopAll() {
    SndMusicStop();
}

void SndMusicDestroyAll() {
    while (CMusic* music = s_music.Head())
        Destroy(music);
}

void SndMusicUpdateVolume() {
    if (CMusic* current = Current())
        current->SendVolume();
}

void SndMusicSetRequest(uint32_t index, int32_t value) {
    if (index == 1 || index == 2)
        s_request.value[index] = value;
}

uint32_t SndMusicPluginGetStatus() {
    return ArtistryGetStatus();
}

uint32_t ISndMusicCount() {
    uint32_t count = 0;
    for (CMusic* music = s_music.Head(); music; music = s_music.Next(music))
        ++count;
    return count;
}

SndMusicInfo ISndMusicGet(uint32_t index) {
    CMusic* music = s_music.Head();
    // An index past the end leaves music null and gives a zeroed info, whose state reads as
    // SND_MUSIC_OPEN; compare with ISndMusicCount first.
    while (music && index--)
        music = s_music.Next(music);
    SndMusicInfo info{};
    if (music) {
        info.state = music->m_state;
        info.fadeMs = music->m_fadeMs;
        info.fromPlugin = music->m_fromPlugin;
        info.hasBuffer = music->m_buffer != nullptr;
        info.buffer = music->m_buffer;
        info.params = music->m_info;
    }
    return info;
}

void ISndMusicGetRequest(int32_t values[6]) {
    memcpy(values, s_request.value, sizeof(s_request.value));
}
