// The sound file cache: one entry per file name and buffer kind. An entry
// opens its file asynchronously, recognises a sound script or has the audio
// decoded into one device buffer, hands duplicates of that buffer to the
// sounds that play it, and keeps the decoded data of files no sound plays
// until the byte limit forces it out, least recently used first.
//
// Game thread only; the decode thread reads the locked file data of
// decoding and streaming entries.
#include <unordered_map>
#include <vector>

#include "base/os/ossysinfo.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/sound/snd_int.h"
#include "engine/sound/sndfilter.h"
#include "engine/sound/sndscript.h"
#include "engine/sound/sndsound_int.h"
#include "engine/sound/sndthread.h"

namespace {

// The flags that give a file separate entries, 0x700 together. Plays with 0x400 and 0x410 share
// one entry, while 0x500 gets its own.
constexpr uint32_t KIND_FLAGS = SND_FLAG_PAN | SND_FLAG_PITCH | SND_FLAG_3D;
constexpr unsigned SND_CACHE_NAME_CHARS = 260;

// Folds the letters a to z alone; any other character has to match exactly.
wchar_t Fold(wchar_t c) {
    return c >= L'a' && c <= L'z' ? (wchar_t)(c - L'a' + L'A') : c;
}

// Compares without regard to case, up to the terminator or the array's size. Names equal here must
// also hash equally, since Find compares only entries filed under the same hash.
bool SameName(const wchar_t* a, const wchar_t* b) {
    for (unsigned i = 0; i < SND_CACHE_NAME_CHARS; ++i) {
        if (Fold(a[i]) != Fold(b[i]))
            return false;
        if (!a[i])
            return true;
    }
    return true;
}

// A file the tests give in place of the file system: either a script
// file's image or audio already decoded to PCM.
struct TestSource {
    std::vector<wchar_t> name;
    SndWaveFormat format{};
    std::vector<uint8_t> pcm;
    std::vector<uint8_t> script;
};
std::vector<TestSource> s_sources;

const TestSource* FindSource(const wchar_t* name) {
    for (const TestSource& source : s_sources)
        if (SameName(source.name.data(), name))
            return &source;
    return nullptr;
}

// The locked contents of a file, held by the entry that read it and by each
// decode task that reads them: the last holder to let go unlocks and closes
// the file, so that a task outliving its entry never reads freed data.
class CLockedFile final : public CHandleObject {
public:
    // Takes over the file handle: whoever passes it in must not close it afterwards.
    CLockedFile(HFile file, const void* data) : m_file(file), m_data(data) {}
    ~CLockedFile() override {
        // Unlocking needs the open handle, so it comes before the close.
        FileHandleUnlock(m_file, m_data);
        HandleClose(m_file);
    }

private:
    HFile m_file;
    const void* m_data;
};

class CSndCacheImp;

// Keyed by the hash of the name. Several entries can share a key: the same file in different
// kinds, or different names with equal hashes, so a lookup must also compare with Matches.
std::unordered_multimap<uint32_t, CSndCacheImp*> s_table;
// The sum of every entry's m_cacheBytes. Code that changes one must change the other by the same
// amount, or the destructor's subtraction leaves the total wrong.
int32_t s_cacheBytes = 0;
// Stays 0 until SndCacheSetLimit runs; with 0 a trim deletes every idle entry that has no decode
// task.
int32_t s_cacheLimit = 0;

class CSndCacheImp final : public CSndCache {
public:
    // Linked while the entry still has a file to load or a sound waiting for its stream.
    TLink<CSndCacheImp> m_pendingLink;
    // Linked only while no sound is on the entry: RemoveSound links it when the last one goes and
    // AddSound takes it out.
    TLink<CSndCacheImp> m_lruLink;
    LIST_DECLARE(CSoundImp, m_cacheLink) m_sounds;
    uint32_t m_hash = 0;
    HFile m_file = nullptr;              // until its contents are locked
    CLockedFile* m_locked = nullptr;     // then: one reference
    const TestSource* m_source = nullptr;  // in place of m_file, for tests
    // Once false it stays false: Load returns at once and Idle refuses to reopen. A file that was
    // missing is looked for again only after its entry was deleted.
    bool m_valid = true;
    SndWaveFormat m_format{};
    // The flags of the play that made or last reopened the entry, plus SND_FLAG_STREAMING once
    // Load chooses that. Other plays may differ in type or looping, so a sound's own flags have to
    // come from its play.
    uint32_t m_flags = 0;
    SndDevBuffer* m_buffer = nullptr;
    int32_t m_cacheBytes = 0;
    SndScriptCode* m_code = nullptr;
    const void* m_fileData = nullptr;
    unsigned m_fileBytes = 0;
    // Bytes of the decoded buffer or, for a streaming file, of the stream buffer polled last.
    uint32_t m_bufferSize = 0;
    HDecodeTask m_task = nullptr;
    CSndFilter* m_meter = nullptr;
    float m_level = 0.0f;
    wchar_t m_name[SND_CACHE_NAME_CHARS] = {};

    CSndCacheImp(const wchar_t* name, uint32_t flags, uint32_t hash) : m_hash(hash), m_flags(flags) {
        StrCopy(m_name, name, SND_CACHE_NAME_CHARS);
    }

    // No sound may be left on the entry. The buffer is released through the current device, so
    // entries must go before the device that made their buffers is replaced.
    ~CSndCacheImp() override {
        ASSERT_TEXT(!m_sounds.Head(), "!m_sounds.Head()");
        if (m_buffer)
            SndGetDevice()->ReleaseBuffer(m_buffer);
        ASSERT_TEXT(s_cacheBytes >= m_cacheBytes, "s_cacheBytes >= m_cacheBytes");
        s_cacheBytes -= m_cacheBytes;
        if (m_task)
            HandleClose(m_task);
        CloseFile();
        SndScriptCodeRelease(m_code);
        if (m_meter)
            SndFilterRelease(m_meter);
        m_pendingLink.Unlink();
        m_lruLink.Unlink();
        // Erasing by key would also drop other entries with the same hash, so the one pointing
        // here is searched for.
        auto range = s_table.equal_range(m_hash);
        for (auto it = range.first; it != range.second; ++it) {
            if (it->second == this) {
                s_table.erase(it);
                break;
            }
        }
    }

    void AddSound(CSoundImp* sound) override {
        m_sounds.Link(sound, LIST_LINK_BEFORE, nullptr);
        m_lruLink.Unlink();
    }
    void RemoveSound(CSoundImp* sound) override;
    // Undoes AddStreamBytes. It subtracts the present m_bufferSize, so that must still be the size
    // that was added.
    void ReleaseStreamBytes() override {
        ASSERT_TEXT(s_cacheBytes >= (int32_t)m_bufferSize, "s_cacheBytes >= m_bufferSize");
        ASSERT_TEXT(m_cacheBytes >= (int32_t)m_bufferSize, "m_cacheBytes >= m_bufferSize");
        s_cacheBytes -= (int32_t)m_bufferSize;
        m_cacheBytes -= (int32_t)m_bufferSize;
    }
    const SndWaveFormat* GetFormat() override { return &m_format; }
    const wchar_t* GetName() override { return m_name; }
    uint32_t GetFlags() override { return m_flags; }
    // Gives a sound its own reference to play, leaving the entry's buffer for later plays. When
    // duplication fails, the entry drops its buffer and its bytes but stays valid; with its file
    // already closed it is then Idle, and the next play loads the file again.
    SndDevBuffer* GetVoiceBuffer() override {
        if (!m_valid || !m_buffer)
            return nullptr;
        ASSERT_TEXT(!(m_flags & SND_FLAG_STREAMING), "!(m_flags & SND_FLAG_STREAMING)");
        SndDevBuffer* voice = SndGetDevice()->DuplicateBuffer(m_buffer);
        if (!voice) {
            SndGetDevice()->ReleaseBuffer(m_buffer);
            m_buffer = nullptr;
            s_cacheBytes -= m_cacheBytes;
            m_cacheBytes = 0;
        }
        return voice;
    }
    // Each call makes a separate task, so several sounds can stream one file at different places.
    // The data is there because Load leaves a streaming file locked; the null return covers an
    // entry without it.
    void* CreateStreamTask() override {
        if (!m_fileData)
            return nullptr;
        return SndDecodeCreate(m_locked, m_fileData, m_fileBytes, m_flags | SND_FLAG_STREAMING,
                               m_meter);
    }
    // Returns false while the task has no result yet, and true with a null buffer when there is no
    // task. The format is stored in the entry, and m_bufferSize is set here, so this comes before
    // AddStreamBytes.
    bool PollStreamTask(void** task, SndDevBuffer** buffer) override {
        *buffer = nullptr;
        if (!*task)
            return true;
        HDecodeTask handle = static_cast<HDecodeTask>(*task);
        uint32_t bytes = 0;
        if (!SndDecodePoll(&handle, buffer, &bytes, &m_format))
            return false;
        // The poll closed the handle unless the stream fills a buffer.
        *task = handle;
        m_bufferSize = bytes;
        return true;
    }
    void MarkInvalid() override { m_valid = false; }
    void AddStreamBytes() override {
        s_cacheBytes += (int32_t)m_bufferSize;
        m_cacheBytes += (int32_t)m_bufferSize;
    }
    // Without SND_FLAG_LEVEL there is no meter and the level stays 0.
    void AdvanceLevel(uint32_t elapsedMs) override {
        if (!m_meter)
            return;
        SndFilterSetStep(m_meter, elapsedMs);
        m_meter->ReadLevel(&m_level);
    }
    float GetLevel() override { return m_level; }
    bool HasScript() override { return m_code != nullptr; }

    bool HasSounds() const { return m_sounds.Head() != nullptr; }
    bool Matches(const wchar_t* name, uint32_t flags) const {
        return (m_flags & KIND_FLAGS) == (flags & KIND_FLAGS) && SameName(m_name, name);
    }
    // True when the entry holds nothing and nothing is on its way, though its file is not known to
    // be bad. That is the state after SkipOneShot or a lost buffer, and SndCachePlayEnveloped
    // answers it by opening the file again.
    bool Idle() const {
        return !m_buffer && !m_code && !(m_flags & SND_FLAG_STREAMING) && m_valid && !m_task &&
               !m_file && !m_locked && !m_source;
    }

    // Opens the file (or the test source); a missing file logs and makes
    // the entry invalid.
    void Open() {
        // A test source takes precedence, so the file system is not asked for a name that has one.
        m_source = FindSource(m_name);
        if (m_source)
            return;
        m_file = FileHandleOpen(m_name, FILE_OPEN_READ);
        if (!m_file) {
            FileRef ref;
            FileRefInit(&ref, m_name);
            LogMsg(LOG_DIAGNOSTIC, L"Sound '%s' not found", ref.Str());
            m_valid = false;
        }
    }

    // The entry lets go of the file; a decode task still reading the data
    // keeps it locked until the task is deleted.
    void CloseFile() {
        // At most one of the two branches runs: once the contents are locked, the CLockedFile owns
        // the handle and m_file is null. That keeps the handle from being closed twice.
        if (m_locked)
            m_locked->DecRef();
        m_locked = nullptr;
        if (m_file)
            HandleClose(m_file);
        m_file = nullptr;
        m_fileData = nullptr;
        m_fileBytes = 0;
        m_source = nullptr;
    }

    void AddBytes(int32_t bytes) {
        m_cacheBytes += bytes;
        s_cacheBytes += bytes;
    }

    // A one-shot effect is not decoded while its type is silent or the
    // decode thread has enough to do.
    bool SkipOneShot() const {
        // Background, effect and UI sounds (0 to 2) can be skipped; music, dialog and anything
        // looping is always loaded. The 0.01 limit is the one below which SndVolumeToMillibels
        // gives -10000.
        const uint32_t type = m_flags & SND_TYPE_MASK;
        if (type > SND_TYPE_UI || (m_flags & SND_FLAG_LOOPING))
            return false;
        return SndGetTypeVolume(type) < 0.01f ||
               SndDecodeGetPendingStatic() >= SndGetPreset().maxPendingDecodes;
    }

    // Step 1: loading. False while the file is still being read or decoded.
    bool Load() {
        // Nothing is left to load in these four cases. A streaming entry counts as loaded although
        // it has no buffer, because each sound opens its own stream.
        if (m_buffer || m_code || (m_flags & SND_FLAG_STREAMING) || !m_valid)
            return true;
        if (!m_task) {
            if (!m_file && !m_source) {
                // No file, no source and no task means that nothing can ever arrive, so waiting
                // sounds are to be ended instead of kept.
                m_valid = false;
                return true;
            }
            if (m_source)
                return LoadSource();
            // The read is not waited for. The entry stays on the pending list and is asked again
            // at the next SndCacheProcessPending.
            if (!FileHandleIsLoaded(m_file))
                return false;
            m_fileData = FileHandleLock(m_file, &m_fileBytes);
            if (m_fileData) {
                m_locked = new CLockedFile(m_file, m_fileData);
                m_locked->IncRef();
                // The locked object closes the handle from now on.
                m_file = nullptr;
            }
            // A script is known by its content, not its name. The test comes before SkipOneShot,
            // so a script is loaded even when its type is silent, and its file size is what counts
            // against the cache.
            if (m_fileData && m_fileBytes >= 5 &&
                RiffGetType(m_fileBytes, m_fileData) == SND_SCRIPT_RIFF_TYPE) {
                m_code = SndScriptCodeFromImage(m_name, m_fileData, m_fileBytes);
                if (m_code)
                    AddBytes((int32_t)m_fileBytes);
                else
                    m_valid = false;
                CloseFile();
                return true;
            }
            // The entry stays valid but empty, so this play ends without a sound and a later one
            // tries again.
            if (SkipOneShot()) {
                CloseFile();
                return true;
            }
            // Made before the choice between streaming and static, since both kinds of decode task
            // are given the meter.
            if (m_flags & SND_FLAG_LEVEL)
                m_meter = SndFilterCreate(0);
            if (SndShouldStream(m_fileData, m_fileBytes, m_flags)) {
                // The file is left locked here, unlike on the other paths, because the stream
                // tasks read from it for as long as the entry lives.
                m_flags |= SND_FLAG_STREAMING;
                return true;
            }
            if (!m_fileData || !m_fileBytes) {
                m_valid = false;
                CloseFile();
                return true;
            }
            // The task is given m_locked, so the data outlasts the entry if the entry is deleted
            // first.
            m_task = SndDecodeCreate(m_locked, m_fileData, m_fileBytes, m_flags, m_meter);
            if (!m_task)
                return true;
        }
        SndDevBuffer* buffer = nullptr;
        uint32_t bytes = 0;
        // False means the decode is still running; the entry stays pending and m_task makes the
        // next call come straight here.
        if (!SndDecodePoll(&m_task, &buffer, &bytes, &m_format))
            return false;
        // A static buffer is complete at this point, so a handle the poll left open has no further
        // use. Clearing m_task also lets SndCacheTrim delete the entry.
        if (m_task)
            HandleClose(m_task);
        m_task = nullptr;
        m_buffer = buffer;
        m_valid = buffer != nullptr;
        m_bufferSize = bytes;
        AddBytes((int32_t)m_bufferSize);
        CloseFile();
        return true;
    }

    // A test source is read at once: a script image, or PCM that the device
    // takes as the decoded buffer.
    bool LoadSource() {
        // Follows the same order as a real file: script first, then the skip test, then the meter
        // and the buffer. It never has to wait, so a play from a test source gets its result
        // within SndCachePlay.
        const TestSource* source = m_source;
        if (!source->script.empty()) {
            m_code = SndScriptCodeFromImage(m_name, source->script.data(),
                                            (uint32_t)source->script.size());
            if (m_code)
                AddBytes((int32_t)source->script.size());
            else
                m_valid = false;
            CloseFile();
            return true;
        }
        if (SkipOneShot()) {
            CloseFile();
            return true;
        }
        if (m_flags & SND_FLAG_LEVEL)
            m_meter = SndFilterCreate(0);
        m_format = source->format;
        m_buffer = SndGetDevice()->CreateSound(m_flags, &m_format, (uint32_t)source->pcm.size(),
                                               source->pcm.data());
        m_valid = m_buffer != nullptr;
        if (m_buffer) {
            m_bufferSize = (uint32_t)source->pcm.size();
            AddBytes((int32_t)m_bufferSize);
        }
        CloseFile();
        return true;
    }

    void Process();
};

// Entries that SndCacheProcessPending still has to visit. An entry can be here and on s_lru at
// once, if its last sound ends while the file is loading.
LIST_DECLARE(CSndCacheImp, m_pendingLink) s_sndCachePending;
LIST_DECLARE(CSndCacheImp, m_lruLink) s_lru;

// Entries join at the tail and SndCacheTrim starts at the head, so the file unused for longest
// goes first. The entry is not deleted here, which lets Process go on after it has deleted a
// sound.
void CSndCacheImp::RemoveSound(CSoundImp* sound) {
    m_sounds.Unlink(sound);
    if (!m_sounds.Head())
        s_lru.Link(this, LIST_LINK_BEFORE, nullptr);
}

// Loads the file as far as possible, then starts every sound that waits for it. It can be called
// repeatedly: sounds already served are passed over.
void CSndCacheImp::Process() {
    if (!Load())
        return;
    bool waiting = false;
    CSoundImp* next;
    for (CSoundImp* sound = m_sounds.Head(); sound; sound = next) {
        // Read beforehand, because the sound may be deleted and leave the list during this round.
        next = m_sounds.Next(sound);
        if (sound->m_buffer || sound->m_context || sound->m_lost)
            continue;
        if (!m_valid) {
            SndSoundDelete(sound);
            continue;
        }
        if ((m_flags & SND_FLAG_STREAMING) && !sound->OpenStream()) {
            // A false return with the entry still valid means the stream is not ready, so the
            // sound stays for the next pass. If the attempt made the entry invalid, the sound is
            // deleted.
            if (m_valid) {
                waiting = true;
                continue;
            }
            SndSoundDelete(sound);
            continue;
        }
        if (m_code) {
            sound->StartScript(SndScriptContextCreate(m_code, sound->m_info.position,
                                                      sound->m_info.distance,
                                                      sound->m_info.flags));
            continue;
        }
        // A streaming sound starts on the buffer its stream task made.
        if (!sound->Start())
            SndSoundDelete(sound);
    }
    // One waiting stream keeps the entry pending. It may have left the list long ago and now have
    // a new sound opening its stream, hence the second branch that links it again.
    if (!waiting)
        m_pendingLink.Unlink();
    else if (!m_pendingLink.IsLinked())
        s_sndCachePending.Link(this, LIST_LINK_BEFORE, nullptr);
    if (m_meter)
        SndFilterResetChain(m_meter);
}

CSndCacheImp* Find(const wchar_t* name, uint32_t hash, uint32_t flags) {
    auto range = s_table.equal_range(hash);
    for (auto it = range.first; it != range.second; ++it)
        if (it->second->Matches(name, flags))
            return it->second;
    return nullptr;
}

void DeleteEntry(CSndCacheImp* entry) {
    delete entry;
}

}  // namespace

void SndCachePlay(const wchar_t* file, CSoundHandle* owner, const SndPlayParams& params) {
    SndCachePlayEnveloped(file, owner, params, nullptr);
}

void SndCachePlayEnveloped(const wchar_t* file, CSoundHandle* owner, const SndPlayParams& params,
                           const SndEnvelopes* envelopes) {
    // Hashes at most 259 characters, what m_name holds besides its terminator. ISndCacheHasEntry
    // must hash the same way to find the entry.
    const uint32_t hash = StrHashI(file, SND_CACHE_NAME_CHARS - 1);
    CSndCacheImp* entry = Find(file, hash, params.flags);
    // Only sounds of the same kind count, because Find compares the kind flags: a live 3-D play
    // does not hold back a plain one. On the early return no sound is made for owner.
    if (entry && (params.flags & SND_FLAG_ONCE) && entry->HasSounds())
        return;
    if (!entry) {
        // The entry has to be in the table before anything can delete it, since its destructor
        // looks for itself there.
        entry = new CSndCacheImp(file, params.flags, hash);
        s_table.emplace(hash, entry);
        entry->Open();
        s_sndCachePending.Link(entry, LIST_LINK_BEFORE, nullptr);
    } else if (entry->Idle()) {
        // A one-shot skipped earlier released the file: this play reads it
        // again.
        entry->m_flags = params.flags;
        entry->Open();
        if (!entry->m_pendingLink.IsLinked())
            s_sndCachePending.Link(entry, LIST_LINK_BEFORE, nullptr);
    }
    // The sound must exist before Process, which starts the sounds it finds on the entry. With the
    // data already cached it starts within this call; otherwise it waits for
    // SndCacheProcessPending.
    SndSoundCreate(entry, owner, params, params.flags, envelopes);
    entry->Process();
}

void SndCacheProcessPending() {
    CSndCacheImp* next;
    for (CSndCacheImp* entry = s_sndCachePending.Head(); entry; entry = next) {
        // Process may unlink the entry from this list, so its successor is read first.
        next = s_sndCachePending.Next(entry);
        entry->Process();
    }
}

void SndCacheTrim() {
    CSndCacheImp* entry = s_lru.Head();
    // Stops as soon as the total is below the limit; a total equal to it still trims. Only entries
    // without sounds are on this list, as their destructor demands, so files in use can keep the
    // total above the limit.
    while (s_cacheBytes >= s_cacheLimit && entry) {
        CSndCacheImp* next = s_lru.Next(entry);
        // An entry whose data the decode thread still reads waits for it.
        if (!entry->m_task)
            DeleteEntry(entry);
        entry = next;
    }
}

int32_t SndCacheGetBytes() {
    return s_cacheBytes;
}

// Visits every sound and leaves the type check to it, because one entry can hold plays of
// different types.
void SndCacheUpdateTypeVolume(uint32_t type) {
    for (auto& item : s_table)
        for (CSoundImp* sound = item.second->m_sounds.Head(); sound;
             sound = item.second->m_sounds.Next(sound))
            sound->UpdateTypeVolume(type);
}

void SndCacheDestroyAll(bool keepScripts) {
    // Collected first, since deleting an entry erases it from s_table and would invalidate the
    // loop's iterator.
    std::vector<CSndCacheImp*> doomed;
    for (auto& item : s_table)
        if (!keepScripts || !item.second->HasScript())
            doomed.push_back(item.second);
    for (CSndCacheImp* entry : doomed) {
        // Sounds still on a flushed entry end with it.
        while (CSoundImp* sound = entry->m_sounds.Head())
            SndSoundDelete(sound);
        DeleteEntry(entry);
    }
    // Scripts that were kept may still be on either list, so the lists must be empty only after a
    // full flush.
    if (!keepScripts) {
        ASSERT_TEXT(!s_sndCachePending.Head(), "!s_pending.Head()");
        ASSERT_TEXT(!s_lru.Head(), "!s_lru.Head()");
    }
}

// The bounds belong to the upper step: 271 MiB gives 16 MB, 272 gives 32 MB and 400 gives 64 MB.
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

// ---------------------------------------------------------------------------
// For tests: files given in place of the file system, and the entries.

void ISndCacheSetPcm(const wchar_t* name, const SndWaveFormat& format, const void* pcm,
                       uint32_t bytes) {
    // An existing source is changed in place. An entry that already loaded the name keeps its old
    // buffer until it is deleted or has to reload.
    TestSource* source = const_cast<TestSource*>(FindSource(name));
    if (!source) {
        s_sources.push_back(TestSource{});
        source = &s_sources.back();
        // The extra character is the terminator, where SameName stops.
        source->name.assign(name, name + wcslen(name) + 1);
    }
    source->format = format;
    const uint8_t* data = static_cast<const uint8_t*>(pcm);
    source->pcm.assign(data, data + bytes);
    // Cleared because LoadSource looks at the script first and would otherwise ignore the new PCM.
    source->script.clear();
}

void ISndCacheSetScript(const wchar_t* name, const void* image, uint32_t bytes) {
    TestSource* source = const_cast<TestSource*>(FindSource(name));
    if (!source) {
        s_sources.push_back(TestSource{});
        source = &s_sources.back();
        source->name.assign(name, name + wcslen(name) + 1);
    }
    const uint8_t* data = static_cast<const uint8_t*>(image);
    // PCM set earlier under this name stays but is not used while the script is not empty.
    source->script.assign(data, data + bytes);
}

void ISndCacheClearSources() {
    // Entries point at sources: none may outlive them.
    for (auto& item : s_table)
        if (item.second->m_source)
            item.second->m_source = nullptr;
    s_sources.clear();
}

unsigned ISndCacheEntryCount() {
    return (unsigned)s_table.size();
}

// Counts entries with a decoded static buffer; streaming and script entries have none.
unsigned ISndCacheCachedBuffers() {
    unsigned count = 0;
    for (const auto& item : s_table)
        count += item.second->m_buffer != nullptr;
    return count;
}

unsigned ISndCacheLruCount() {
    unsigned count = 0;
    for (CSndCacheImp* entry = s_lru.Head(); entry; entry = s_lru.Next(entry))
        ++count;
    return count;
}

// Ignores flags outside KIND_FLAGS, just as a play does when it looks for its entry.
bool ISndCacheHasEntry(const wchar_t* name, uint32_t flags) {
    return Find(name, StrHashI(name, SND_CACHE_NAME_CHARS - 1), flags) != nullptr;
}
