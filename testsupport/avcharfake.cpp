/*
 * Answers the character views' model, sound, map and rule queries from public fields that a test
 * fills in beforehand. The constructor puts the object and its AvFakeEnv into two file-wide
 * pointers and installs a table of static functions, which reach all state through those pointers.
 * Calls such as linking a model or stopping a sound add a line to the AvFakeEnv's call list, so
 * the order between both fakes' lines is kept. Model tokens come from the AvFakeEnv too, which
 * must therefore outlive the use of this fake; sound tokens are made here.
 */
#include "testsupport/avcharfake.h"

#include <cstdio>

#include "base/rtl/file.h"

namespace vhtest {

namespace {

// The hooks dereference both pointers without a check, so they may run only while an AvCharFakeEnv
// lives. One object at a time: a second would take the pointers over, and its destructor would
// null them for the first.
AvCharFakeEnv* s_charFake;
AvFakeEnv* s_charFakeEnv;

// Upper case without padding: 120001 becomes "0x1D4C1". The longest result, "0xFFFFFFFF", fits the
// buffer with its terminator.
std::string Hex(uint32_t v) {
    char text[16];
    snprintf(text, sizeof(text), "0x%X", v);
    return text;
}

// %g keeps six significant digits and drops trailing zeros, so 1.0f reads "1" and 0.25f reads
// "0.25"; expected lines in tests must be spelled that way.
std::string Num(float v) {
    char text[32];
    snprintf(text, sizeof(text), "%g", (double)v);
    return text;
}

void Record(const std::string& line) {
    s_charFakeEnv->calls.push_back(line);
}

std::string ModelName(HModel model) {
    return s_charFakeEnv->Name(model);
}

// T is deduced from the table and from the default alike, so callers must pass 0u or 0.0f; a plain
// 0 would not compile.
template <typename T>
T Lookup(const std::map<uint32_t, T>& table, uint32_t key, T otherwise) {
    const auto it = table.find(key);
    return it == table.end() ? otherwise : it->second;
}

}  // namespace

// The friend of AvCharFakeEnv: only through it do the hooks reach the private file and sound
// tables.
struct AvCharFakeAccess {
    static HModel Create(const wchar_t* file, const float[3], uint32_t flags) {
        // A null path is recorded as file id 0 and still yields a model.
        const uint32_t fileId = file ? ExtractArchiveFileId(file, nullptr) : 0;
        HModel model = s_charFakeEnv->NewModel();
        s_charFake->m_files[model] = fileId;
        ++s_charFake->modelsOpen;
        Record("ModelCreate " + ModelName(model) + " " + Hex(fileId) + " " + std::to_string(flags));
        return model;
    }
    // A file is ready unless the test lists its id in notReady. Each query is recorded with its
    // answer, so a retry shows as a "waiting" line followed by a "ready" one.
    static bool Preload(const wchar_t* file) {
        const uint32_t fileId = ExtractArchiveFileId(file, nullptr);
        const bool ready = !s_charFake->notReady.count(fileId);
        Record("ModelPreload " + Hex(fileId) + (ready ? " ready" : " waiting"));
        return ready;
    }
    static uint32_t Link(HModel parent, uint32_t key, HModel child, uint32_t options) {
        Record("ModelLink " + ModelName(parent) + " " + Hex(key) + " " + ModelName(child) + " " +
               std::to_string(options));
        return 1;
    }
    static void Unlink(HModel parent, uint32_t key, HModel child) {
        Record("ModelUnlink " + ModelName(parent) + " " + Hex(key) + " " + ModelName(child));
    }
    // Goes from token to file id, then from file id to answer. A token that Create did not make
    // has file id 0, so a table entry under 0 answers for it.
    static uint32_t LinkKey(HModel model) {
        return Lookup(s_charFake->linkKeys, s_charFake->FileOf(model), 0u);
    }
    static float BaseScale(HModel) { return s_charFake->baseScale; }
    static uint32_t ClassFlags(HModel model) {
        return Lookup(s_charFake->classFlags, s_charFake->FileOf(model), 0u);
    }
    static uint32_t EffectFlags(HModel model) {
        return Lookup(s_charFake->effectFlags, s_charFake->FileOf(model), 0u);
    }
    static float FadeOut(HModel model) {
        return Lookup(s_charFake->fadeOut, s_charFake->FileOf(model), 0.0f);
    }
    static float CurrentScale(HModel) { return s_charFake->currentScale; }
    static void SetScale(HModel model, float scale) {
        Record("ModelSetScale " + ModelName(model) + " " + Num(scale));
    }
    static void RenderFlags(HModel model, uint32_t flags) {
        Record("ModelRenderFlags " + ModelName(model) + " " + std::to_string(flags));
    }
    // Points are looked up by key alone, the same for every model; out stays untouched when the
    // key is missing.
    static bool ActionPoint(HModel, uint32_t key, MathVec3* out) {
        const auto it = s_charFake->actionPoints.find(key);
        if (it == s_charFake->actionPoints.end())
            return false;
        *out = it->second;
        return true;
    }
    static void PlayBlend(HModel model, int32_t seq, float start, float blend, float in, float out, float weight) {
        Record("ModelPlayBlend " + ModelName(model) + " " + std::to_string(seq) + " " + Num(start) + " " +
               Num(blend) + " " + Num(in) + " " + Num(out) + " " + Num(weight));
    }
    static void BlendSequence(HModel model, uint32_t id, float weight, uint32_t flags) {
        Record("ModelBlendSequence " + ModelName(model) + " " + Hex(id) + " " + Num(weight) + " " +
               std::to_string(flags));
    }
    static void StopSequence(HModel model, uint32_t id) {
        Record("ModelStopSequence " + ModelName(model) + " " + Hex(id));
    }
    static void SequenceSpeed(HModel model, uint32_t id, float speed) {
        Record("ModelSequenceSpeed " + ModelName(model) + " " + Hex(id) + " " + Num(speed));
    }
    // Only models from Create are in m_files, so closing one that the AvFakeEnv made directly is
    // recorded but leaves modelsOpen alone.
    static void Close(HModel model) {
        if (s_charFake->m_files.count(model))
            --s_charFake->modelsOpen;
        Record("ModelClose " + ModelName(model));
    }

    // The int only lends a unique address, which stays fixed while the vector grows. The name is
    // taken after the push, so the first sound is "s1"; entries are not removed, so no number
    // comes back.
    static HSound NewSound() {
        s_charFake->m_sounds.push_back(std::make_unique<int>(0));
        void* token = s_charFake->m_sounds.back().get();
        const std::string name = "s" + std::to_string(s_charFake->m_sounds.size());
        s_charFake->m_soundNames[token] = name;
        s_charFake->playing.insert(name);
        ++s_charFake->soundsOpen;
        return static_cast<HSound>(token);
    }
    static std::string SoundName(HSound sound) {
        const auto it = s_charFake->m_soundNames.find(sound);
        return it == s_charFake->m_soundNames.end() ? "?" : it->second;
    }
    static HSound Play3d(const wchar_t* file, uint32_t flags, const float[3], float) {
        HSound sound = NewSound();
        Record("SndPlay3d " + SoundName(sound) + " " + Hex(ExtractArchiveFileId(file, nullptr)) + " " + Hex(flags));
        return sound;
    }
    // Hands back the same token and only raises the count: a sound duplicated once needs two
    // releases before soundsOpen is back where it was.
    static HSound Duplicate(HSound sound) {
        ++s_charFake->soundsOpen;
        Record("SndDuplicate " + SoundName(sound));
        return sound;
    }
    static bool IsPlaying(HSound sound) { return s_charFake->playing.count(SoundName(sound)) != 0; }
    // The sound stops at once whatever the fade, which only goes into the record. The handle stays
    // counted as open until Release.
    static void Stop(HSound sound, uint32_t fade) {
        s_charFake->playing.erase(SoundName(sound));
        Record("SndStop " + SoundName(sound) + " " + std::to_string(fade));
    }
    static void Release(HSound sound) {
        --s_charFake->soundsOpen;
        Record("SndRelease " + SoundName(sound));
    }
    static float Level(HSound) { return s_charFake->soundLevel; }
    static void SetPosition(HSound, const float[3]) {}

    static uint32_t Surface(float, float, uint32_t) { return s_charFake->surface; }
    static uint32_t MapId() { return s_charFake->mapId; }
    static bool Skill(uint32_t id, AvCharSkill* out) {
        const auto it = s_charFake->skills.find(id);
        if (it == s_charFake->skills.end())
            return false;
        *out = it->second;
        return true;
    }
    // An effect that is unlisted or mapped to 0 fails before any path is built.
    static bool EffectFile(uint32_t effect, wchar_t path[3]) {
        const uint32_t file = Lookup(s_charFake->effectFiles, effect, 0u);
        return file && FileIdToPath(file, path);
    }
    static bool Item(uint32_t item, uint32_t* fileId, uint32_t* type) {
        const auto it = s_charFake->items.find(item);
        if (it == s_charFake->items.end())
            return false;
        *fileId = it->second.first;
        *type = it->second.second;
        return true;
    }
    static uint32_t CompositeClassFlags(HComposite, uint32_t) { return s_charFake->compositeClassFlags; }
    static HModel CompositeSlotModel(HComposite, uint32_t) { return nullptr; }
    static void SetParam(HModel model, uint32_t index, const float v[4]) {
        Record("ModelSetParam " + ModelName(model) + " " + std::to_string(index) + " " + Num(v[0]) + " " +
               Num(v[1]) + " " + Num(v[2]) + " " + Num(v[3]));
    }
};

namespace {

// Filled by position, so the order must match the members of AvCharTestHooks. Swapping two entries
// of one signature, such as ClassFlags and EffectFlags, would still compile and give wrong
// answers.
const AvCharTestHooks s_charFakeHooks = {
    AvCharFakeAccess::Create,       AvCharFakeAccess::Preload,      AvCharFakeAccess::Link,
    AvCharFakeAccess::Unlink,       AvCharFakeAccess::LinkKey,      AvCharFakeAccess::BaseScale,
    AvCharFakeAccess::ClassFlags,   AvCharFakeAccess::EffectFlags,  AvCharFakeAccess::FadeOut,
    AvCharFakeAccess::CurrentScale, AvCharFakeAccess::SetScale,     AvCharFakeAccess::RenderFlags,
    AvCharFakeAccess::ActionPoint,  AvCharFakeAccess::PlayBlend,    AvCharFakeAccess::BlendSequence,
    AvCharFakeAccess::StopSequence, AvCharFakeAccess::SequenceSpeed, AvCharFakeAccess::Close,
    AvCharFakeAccess::Play3d,       AvCharFakeAccess::Duplicate,    AvCharFakeAccess::IsPlaying,
    AvCharFakeAccess::Stop,         AvCharFakeAccess::Release,      AvCharFakeAccess::Level,
    AvCharFakeAccess::SetPosition,  AvCharFakeAccess::Surface,      AvCharFakeAccess::MapId,
    AvCharFakeAccess::Skill,        AvCharFakeAccess::EffectFile,   AvCharFakeAccess::Item,
    AvCharFakeAccess::CompositeClassFlags, AvCharFakeAccess::CompositeSlotModel,
    AvCharFakeAccess::SetParam,
};

}  // namespace

// The pointers are set before the hooks go in, so that no hook can find them null.
AvCharFakeEnv::AvCharFakeEnv(AvFakeEnv* env) : m_env(env) {
    s_charFake = this;
    s_charFakeEnv = env;
    AvCharSetTestHooks(&s_charFakeHooks);
}

// The hooks come out first, for the same reason in reverse.
AvCharFakeEnv::~AvCharFakeEnv() {
    AvCharSetTestHooks(nullptr);
    s_charFake = nullptr;
    s_charFakeEnv = nullptr;
}

// Closing a model does not remove its entry, so the file id can still be asked for afterwards.
uint32_t AvCharFakeEnv::FileOf(HModel model) const {
    const auto it = m_files.find(model);
    return it == m_files.end() ? 0 : it->second;
}

HSound AvCharFakeEnv::Sound(const std::string& name) const {
    for (const auto& entry : m_soundNames)
        if (entry.second == name)
            return static_cast<HSound>(const_cast<void*>(entry.first));
    return nullptr;
}

}  // namespace vhtest
