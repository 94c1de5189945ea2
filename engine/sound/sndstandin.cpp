// The modules of the sound system that have not come yet, as the front
// drives them: scripts, the file cache, music and reverb environments. They do nothing; loads report success so that the
// start-up goes on as it will.
// The sound kit's and DirectSound's devices are absent: their getters
// return null and the front falls back to the null device.
#include <memory>
#include <vector>

#include "base/os/ossysinfo.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/sound/snd_int.h"
#include "engine/sound/sndscript.h"
#include "engine/sound/sndsound_int.h"

void SndCacheProcessPending() {}
void SndCacheTrim() {}

int32_t SndCacheGetBytes() {
    return 0;
}

void SndMusicUpdate() {}
void SndMusicStopAll() {}
void SndMusicDestroyAll() {}
void SndMusicUpdateVolume() {}
void SndMusicSetRequest(uint32_t, int32_t) {}

uint32_t SndMusicPluginGetStatus() {
    return 0;
}

bool SndEnvironmentsLoad(const wchar_t*) {
    return true;
}

void SndUpdateEnvironment() {}
void SndResetEnvironment() {}
void SndEnvironmentsFree() {}

CSndDevice* SndGetFmodDevice() {
    return nullptr;
}

CSndDevice* SndGetDsDevice() {
    return nullptr;
}

// ---------------------------------------------------------------------------
// The file cache until file loading and decoding come: each file name and
// buffer kind has one entry, ready at once, whose buffer the device made
// from PCM registered with ISndStandInSetPcm, or whose script code comes
// from an image registered with ISndStandInSetScript. A name without either
// is a missing file.
namespace {

constexpr uint32_t KIND_FLAGS = SND_FLAG_PAN | SND_FLAG_PITCH | SND_FLAG_3D;

constexpr unsigned NAME_CHARS = 260;

// A name as entries compare it: ASCII letters folded, at most 259 characters.
struct FoldedName {
    wchar_t text[NAME_CHARS] = {};
    explicit FoldedName(const wchar_t* name) {
        for (unsigned i = 0; i + 1 < NAME_CHARS && name[i]; ++i)
            text[i] = name[i] >= L'A' && name[i] <= L'Z' ? (wchar_t)(name[i] - L'A' + L'a') : name[i];
    }
    bool operator==(const FoldedName& other) const {
        for (unsigned i = 0; i < NAME_CHARS; ++i) {
            if (text[i] != other.text[i])
                return false;
            if (!text[i])
                return true;
        }
        return true;
    }
};

struct PcmSource {
    FoldedName name;
    SndWaveFormat format;
    std::vector<uint8_t> pcm;
    std::vector<uint8_t> script = {};  // a script file's image, when not empty
};

class CSndCacheStandIn final : public CSndCache {
public:
    CSndCacheStandIn(const wchar_t* name, uint32_t flags) : m_folded(name), m_flags(flags) {
        StrCopy(m_name, name, NAME_CHARS);
    }
    ~CSndCacheStandIn() override {
        ASSERT_TEXT(!m_sounds.Head(), "!m_sounds.Head()");
        if (m_buffer)
            SndGetDevice()->ReleaseBuffer(m_buffer);
        SndScriptCodeRelease(m_code);
    }
    void AddSound(CSoundImp* sound) override { m_sounds.Link(sound, LIST_LINK_BEFORE, nullptr); }
    void RemoveSound(CSoundImp* sound) override { m_sounds.Unlink(sound); }
    void ReleaseStreamBytes() override {}
    const SndWaveFormat* GetFormat() override { return &m_format; }
    const wchar_t* GetName() override { return m_name; }
    uint32_t GetFlags() override { return m_flags; }
    SndDevBuffer* GetVoiceBuffer() override {
        if (!m_valid || !m_buffer)
            return nullptr;
        SndDevBuffer* voice = SndGetDevice()->DuplicateBuffer(m_buffer);
        if (!voice) {
            SndGetDevice()->ReleaseBuffer(m_buffer);
            m_buffer = nullptr;
        }
        return voice;
    }
    void* CreateStreamTask() override { return nullptr; }
    bool PollStreamTask(void*, SndDevBuffer**) override { return false; }
    void MarkInvalid() override { m_valid = false; }
    void AddStreamBytes() override {}
    void AdvanceLevel(uint32_t) override {}
    float GetLevel() override { return 0.0f; }
    bool HasScript() override { return m_code != nullptr; }
    SndScriptCode* Code() const { return m_code; }

    bool Matches(const FoldedName& folded, uint32_t flags) const {
        return (m_flags & KIND_FLAGS) == (flags & KIND_FLAGS) && m_folded == folded;
    }
    bool HasSounds() const { return m_sounds.Head() != nullptr; }
    void UpdateTypeVolume(uint32_t type) {
        for (CSoundImp* sound = m_sounds.Head(); sound; sound = m_sounds.Next(sound))
            sound->UpdateTypeVolume(type);
    }
    // Reads the registered PCM into a device buffer; a missing file logs.
    void Load(const PcmSource* source) {
        if (!source) {
            FileRef ref;
            FileRefInit(&ref, m_name);
            LogMsg(LOG_DIAGNOSTIC, L"Sound '%s' not found", ref.Str());
            m_valid = false;
            return;
        }
        if (!source->script.empty()) {
            m_code = SndScriptCodeFromImage(m_name, source->script.data(),
                                            (uint32_t)source->script.size());
            m_valid = m_code != nullptr;
            return;
        }
        m_format = source->format;
        m_buffer = SndGetDevice()->CreateSound(m_flags, &m_format, (uint32_t)source->pcm.size(),
                                               source->pcm.data());
        m_valid = m_buffer != nullptr;
    }
    bool IsValid() const { return m_valid; }
    SndDevBuffer* CachedBuffer() const { return m_buffer; }

private:
    wchar_t m_name[NAME_CHARS];
    FoldedName m_folded;
    uint32_t m_flags;
    SndWaveFormat m_format{};
    SndDevBuffer* m_buffer = nullptr;
    bool m_valid = true;
    SndScriptCode* m_code = nullptr;
    LIST_DECLARE(CSoundImp, m_cacheLink) m_sounds;
};

std::vector<PcmSource> s_sources;
std::vector<std::unique_ptr<CSndCacheStandIn>> s_entries;

const PcmSource* FindSource(const FoldedName& folded) {
    for (const PcmSource& source : s_sources)
        if (source.name == folded)
            return &source;
    return nullptr;
}

}  // namespace

void ISndStandInSetPcm(const wchar_t* name, const SndWaveFormat& format, const void* pcm,
                       uint32_t bytes) {
    const FoldedName folded(name);
    PcmSource* source = const_cast<PcmSource*>(FindSource(folded));
    if (!source) {
        s_sources.push_back(PcmSource{folded, format, {}});
        source = &s_sources.back();
    }
    source->format = format;
    const uint8_t* data = static_cast<const uint8_t*>(pcm);
    source->pcm.assign(data, data + bytes);
}

void ISndStandInSetScript(const wchar_t* name, const void* image, uint32_t bytes) {
    const FoldedName folded(name);
    PcmSource* source = const_cast<PcmSource*>(FindSource(folded));
    if (!source) {
        s_sources.push_back(PcmSource{folded, SndWaveFormat{}, {}, {}});
        source = &s_sources.back();
    }
    const uint8_t* data = static_cast<const uint8_t*>(image);
    source->script.assign(data, data + bytes);
}

void ISndStandInClearPcm() {
    s_sources.clear();
}

unsigned ISndStandInEntryCount() {
    return (unsigned)s_entries.size();
}

unsigned ISndStandInCachedBuffers() {
    unsigned count = 0;
    for (const auto& entry : s_entries)
        count += entry->CachedBuffer() != nullptr;
    return count;
}

void SndCachePlay(const wchar_t* file, CSoundHandle* owner, const SndPlayParams& params) {
    SndCachePlayEnveloped(file, owner, params, nullptr);
}

void SndCachePlayEnveloped(const wchar_t* file, CSoundHandle* owner, const SndPlayParams& params,
                           const SndEnvelopes* envelopes) {
    const FoldedName folded(file);
    CSndCacheStandIn* entry = nullptr;
    for (const auto& candidate : s_entries) {
        if (candidate->Matches(folded, params.flags)) {
            entry = candidate.get();
            break;
        }
    }
    if (entry && (params.flags & SND_FLAG_ONCE) && entry->HasSounds())
        return;
    if (!entry) {
        s_entries.push_back(std::make_unique<CSndCacheStandIn>(file, params.flags));
        entry = s_entries.back().get();
        entry->Load(FindSource(folded));
    }
    CSoundImp* sound = SndSoundCreate(entry, owner, params, params.flags, envelopes);
    if (entry->IsValid() && entry->HasScript()) {
        sound->StartScript(SndScriptContextCreate(entry->Code(), params.position, params.distance,
                                                  sound->m_info.flags));
        return;
    }
    if (!entry->IsValid() || !sound->Start())
        SndSoundDelete(sound);
}

void SndCacheUpdateTypeVolume(uint32_t type) {
    for (const auto& entry : s_entries)
        entry->UpdateTypeVolume(type);
}

void SndCacheDestroyAll(bool) {
    s_entries.clear();
}


void SndUpdateOcclusion(CSoundImp* sound, const float*, int32_t effects) {
    sound->m_environment.room = effects;
    sound->m_occlusion = 1.0f;
}

// ---------------------------------------------------------------------------
// The cache's byte limit by the machine's physical memory.

namespace {
int32_t s_cacheLimit = 0;
}  // namespace

int32_t SndCacheLimitForMemory(uint32_t physicalMiB) {
    if (physicalMiB < 272)
        return 16 << 20;
    if (physicalMiB < 400)
        return 32 << 20;
    return 64 << 20;
}

void SndCacheSetLimit() {
    s_cacheLimit = SndCacheLimitForMemory(OsGetMemoryInfo());
}

int32_t SndCacheGetLimit() {
    return s_cacheLimit;
}
