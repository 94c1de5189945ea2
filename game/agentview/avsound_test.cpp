// The agent sounds on the sound system's recording device: hit files by
// class and material, the hit window and the crowd layer against the
// Python reference (tools/refs/gen_avsound_reference.py, the program's
// generator transcribed), footsteps, body, model, projectile, skill and item
// sounds with their play flags, and the script parameters that the
// generated script "agentparams" (tools/content/gen_snd_content.py) copies
// into keyed values where the test reads them.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "base/rtl/crc.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/random.h"
#include "engine/sound/snd.h"
#include "engine/sound/snd_int.h"
#include "engine/sound/sndsound_int.h"
#include "game/agentview/avghost.h"
#include "game/agentview/avint.h"
#include "game/agentview/avsound.h"
#include "game/agentview/avsound_int.h"
#include "game/agentview/avtestview.h"
#include "testsupport/logcapture.h"
#include "testsupport/recsnddev.h"

namespace {

// One expected hit. ClockTo moves the trigger clock to time, the next three fields describe the
// hit and its extra layer, and total is what AvSoundHitWindowTotal has to return once this hit is
// counted. crowd is 0 or 1, so the test can add it up.
struct AvSoundRefRow {
    double time;
    uint32_t weaponClass;
    uint32_t materials;
    uint32_t crowd;
    uint32_t file;
    uint32_t total;
};
// The same .inc is read twice, here for its rows and below for its scenarios. Only one of the two
// macros is defined each time, so each pass must yield nothing but its own entries.
const AvSoundRefRow s_avSoundRefRows[] = {
#define AVSOUND_ROW(time, cls, materials, crowd, file, total) {time, cls, materials, crowd, file, total},
#include "game/agentview/avsound_reference.inc"
#undef AVSOUND_ROW
};
// A scenario is the slice first to first + count - 1 of s_avSoundRefRows. The name is written bare
// in the .inc and turned into a string by the macro. The test looks for the name "crowd", so
// renaming that scenario would silently drop its extra check.
struct AvSoundRefScenario {
    const char* name;
    uint32_t seed;
    uint32_t first;
    uint32_t count;
};
const AvSoundRefScenario s_avSoundRefScenarios[] = {
#define AVSOUND_SCENARIO(name, seed, first, count) {#name, seed, first, count},
#include "game/agentview/avsound_reference.inc"
#undef AVSOUND_SCENARIO
};

// The keys the generated script copies.
constexpr uint32_t AVS_KEY_HIT_A = 0xD2064289;
constexpr uint32_t AVS_KEY_HIT_B = 0xD204D98E;
// Read back in milliseconds, while AvSoundPlayProjectile takes seconds.
constexpr uint32_t AVS_KEY_PROJECTILE = 0xF604410C;
constexpr uint32_t AVS_KEY_SKILL_A = 0x590BA63D;
constexpr uint32_t AVS_KEY_SKILL_C = 0x590BC47E;
// Holds the index of the highest set bit, not the mask: 0x80 arrives as 7.
constexpr uint32_t AVS_KEY_SKILL_BIT = 0x590BC668;

// Reads a file of the generated sound content. A file that can't be opened gives an empty vector,
// which the callers assert on so that missing content is reported by name.
std::vector<uint8_t> AvsReadFile(const std::string& name) {
    std::vector<uint8_t> bytes;
    FILE* f = fopen((std::string(VH_SND_CONTENT) + "/" + name).c_str(), "rb");
    if (!f)
        return bytes;
    uint8_t buffer[65536];
    size_t got;
    while ((got = fread(buffer, 1, sizeof(buffer), f)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + got);
    fclose(f);
    return bytes;
}

// Puts the bytes together one by one, so neither alignment nor the host's byte order matters. The
// top byte is made unsigned first, because 0x80 shifted left by 24 doesn't fit a signed int.
uint32_t AvsLe32(const uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | ((uint32_t)p[3] << 24);
}

// The conversion to a wstring stops at the terminator, so a path is at most two characters in this
// buffer.
std::wstring AvsPath(uint32_t fileId) {
    wchar_t path[3];
    EXPECT_TRUE(FileIdToPath(fileId, path));
    return path;
}

// The footstep sequence id of a tile type, step kind and foot: the CRC-32 of
// its name.
uint32_t AvsFootstepId(uint32_t tile, uint32_t kind, uint32_t foot) {
    // Tile and kind are padded to two digits: tile 4, kind 2, foot 0 gives "footstep04020".
    // Without the padding the names, and so the CRCs, would be different ones.
    char name[32];
    snprintf(name, sizeof(name), "footstep%02u%02u%u", tile, kind, foot);
    return CrcCompute(0, name, strlen(name));
}

// The sequence files of the tests' model tokens.
std::map<std::pair<HModel, uint32_t>, std::vector<std::wstring>> s_avsSequenceFiles;

// Stands in for the model system's lookup. An unknown pair adds nothing, which the sound code has
// to treat as a sequence without files. The pointers lead into the strings of s_avsSequenceFiles,
// so an entry must stay in place while its name is in use.
void AvsSequenceFiles(HModel model, uint32_t key, TArray<const wchar_t*>* files) {
    auto it = s_avsSequenceFiles.find({model, key});
    if (it == s_avsSequenceFiles.end())
        return;
    for (const std::wstring& name : it->second)
        files->Add(name.c_str());
}

const AvSoundTestHooks s_avsHooks = {AvsSequenceFiles};

// The recorded plays and the sound clock are globals so that the hook lambdas in SetUp, which
// capture nothing, can reach them.
std::vector<std::wstring> s_avsLines;
uint32_t s_avsNow;

// Runs the sound system on a recording device with a hand-driven clock, and the agent view module
// on top of it. A test reads its results in two places: s_avsLines has the calls as text at once,
// and m_device has the buffers, which the tests read after a SoundFrame.
class AvSoundTest : public avtest::AvFixture {
protected:
    void SetUp() override {
        s_avsLines.clear();
        s_avsSequenceFiles.clear();
        s_avsNow = 5000;
        m_hooks.fmodDevice = &m_device;
        m_hooks.timeGetMs = [] { return s_avsNow; };
        // Starts no thread and only reports success.
        m_hooks.decodeThreadStart = [] { return true; };
        m_hooks.call = [](const wchar_t* text) { s_avsLines.push_back(text); };
        // The hooks have to be in place before SndInit, or it wouldn't take up the recording
        // device; the assertion below it checks that it did.
        SndSetTestHooks(&m_hooks);
        ISndReset();
        // The file doesn't exist on purpose: the tests run without sound categories, and the load
        // has to say so.
        EXPECT_FALSE(SndLoadCategories(L"no categories.ini"));
        SndInit(1);
        ASSERT_EQ(&m_device, SndGetDevice());
        SndSetRolloff(1.0f, 0.3f, 1.0f, 10000.0f);
        const float listener[3] = {0, 0, 0}, front[3] = {1, 0, 0};
        SndSetListener(listener, front);
        LoadStep();
        const std::vector<uint8_t> script = AvsReadFile("agentparams.script");
        ASSERT_FALSE(script.empty()) << "agentparams.script (tools/content/gen_snd_content.py)";
        m_script = script;
        AvFixture::SetUp();
        AvSoundSetTestHooks(&s_avsHooks);
        // Has to follow the module's init, which seeds the generator from the context. With a
        // fixed seed the random choices are the same in every run.
        AvSoundSeedRandom(1);
        m_model = fake.NewModel();
        // Drops what the set-up itself recorded, so each test starts with empty lists.
        Clear();
    }
    // Undoes SetUp from the top down. The sound hooks go last, because ISndReset still works with
    // them, and they must be gone before m_hooks and m_device die with the fixture.
    void TearDown() override {
        AvSoundSetTestHooks(nullptr);
        AvFixture::TearDown();
        ISndReset();
        ISndCacheClearSources();
        SndSetTestHooks(nullptr);
    }

    // The generated step's PCM, kept for the files the tests give it.
    void LoadStep() {
        const std::vector<uint8_t> wav = AvsReadFile("step.wav");
        ASSERT_GE(wav.size(), 12u) << "step.wav (tools/content/gen_snd_content.py)";
        // Walks the chunks of the WAV file after the 12 bytes of RIFF header. Each chunk is a
        // four-character tag, a 32-bit length and the body; chunks other than "fmt " and "data"
        // are skipped.
        for (size_t at = 12; at + 8 <= wav.size();) {
            const uint32_t bytes = AvsLe32(&wav[at + 4]);
            const uint8_t* body = &wav[at + 8];
            // In the format chunk the channel count is at byte 2 and the sample rate at byte 4.
            // The bit depth isn't read, so the step has to be in the layout that SndMakePcmFormat
            // describes.
            if (!memcmp(&wav[at], "fmt ", 4))
                m_format = SndMakePcmFormat((uint16_t)(body[2] | body[3] << 8), AvsLe32(body + 4));
            else if (!memcmp(&wav[at], "data", 4))
                m_pcm.assign(body, body + bytes);
            // Chunks are padded to an even length: a body of 5 bytes moves on by 8 + 5 + 1 = 14.
            at += 8 + bytes + (bytes & 1);
        }
        ASSERT_FALSE(m_pcm.empty());
        // Also kept under the plain name that the footstep test gives its sequence files.
        ISndCacheSetPcm(L"step", m_format, m_pcm.data(), (uint32_t)m_pcm.size());
        // There is no archive here: every archive file a test plays gets
        // the step (the hit rows, crowd layers, single hits, body sounds,
        // effect and item sounds).
        for (uint32_t id : {79815, 87269, 79822, 79828, 175198, 89729, 79839, 79840, 175204, 78310, 111855, 78332,
                            78343, 175210, 78354, 78522, 175214, 78959, 78970, 78981, 78986, 175220, 111856, 79008,
                            79019, 175221, 175238, 175249, 175260, 175271, 175272, 175283, 175294, 175300, 175311,
                            205556, 205567, 205578, 205589, 205590, 205601, 205612, 205623, 205634, 205645, 205656,
                            205667, 205678, 205679, 205690, 205701, 205712, 205723, 80405, 79041, 79050, 79504,
                            175316, 111857, 79085, 79096, 175320, 78952, 78953, 175227, 205545, 35027, 111858,
                            107746, 111859, 107738, 111861, 107742, 111860, 230128, 230029, 230095, 230062, 230139,
                            230040, 230106, 230073, 230194, 91607, 91614})
            GivePcm(AvsPath(id));
    }
    void GivePcm(const std::wstring& name) {
        ISndCacheSetPcm(name.c_str(), m_format, m_pcm.data(), (uint32_t)m_pcm.size());
    }
    // Makes the file a script sound. The bytes are the same for every id; the values that show up
    // under the keys depend on the parameters the sound code passes.
    void GiveScript(uint32_t fileId) {
        ISndCacheSetScript(AvsPath(fileId).c_str(), m_script.data(), (uint32_t)m_script.size());
    }
    // One sound frame: the clock moves on, the scripts run.
    void SoundFrame(uint32_t ms) {
        // Both clocks move before SndUpdate, so the update sees the new time and a device that has
        // played up to it.
        s_avsNow += ms;
        m_device.Advance(ms);
        SndUpdate();
    }
    void Clear() {
        s_avsLines.clear();
        m_device.ClearCalls();
    }
    // Moves the trigger clock to t (seconds).
    void ClockTo(double t) {
        // AvTriggerUpdate takes a step, not a time. Working the step out from the real clock each
        // time keeps the float rounding from adding up over a scenario.
        const double now = AvTriggerGetClock();
        if (t > now)
            AvTriggerUpdate((float)(t - now));
    }
    // Builds the line the call hook records. Flags are in decimal, so file 78952 with 0x41 reads
    // "SndPlay3d(78952, 65)". Files given by name are recorded in quotes, which the caller has to
    // include; ids have none.
    static std::wstring Play(const std::wstring& file, uint32_t flags) {
        return L"SndPlay3d(" + file + L", " + std::to_wstring(flags) + L")";
    }
    static std::wstring Play(uint32_t fileId, uint32_t flags) { return Play(std::to_wstring(fileId), flags); }
    // The buffers the device played, in order.
    std::vector<vhtest::CRecordingSndDevice::Buffer> Played() const {
        // Buffer ids start at 1, and the order is that of the ids. The entries are copies, so
        // later frames don't change them.
        std::vector<vhtest::CRecordingSndDevice::Buffer> out;
        for (uint32_t id = 1; id <= m_device.BufferCount(); ++id)
            if (m_device.GetById(id).played)
                out.push_back(m_device.GetById(id));
        return out;
    }

    // The sound system reaches this through m_hooks, so it must outlive their use.
    vhtest::CRecordingSndDevice m_device;
    SndTestHooks m_hooks{};
    SndWaveFormat m_format{};
    std::vector<uint8_t> m_pcm;
    std::vector<uint8_t> m_script;
    HModel m_model = nullptr;
    // Three different coordinates, so a swapped axis would show.
    const MathVec3 m_at = {100, 200, -30};
};

// ---------------------------------------------------------------------------
// Hits.

// The window, the crowd layer and the material choice against the Python
// reference: each scenario from a fresh window with its seed.
TEST_F(AvSoundTest, HitScenariosMatchTheReference) {
    for (const AvSoundRefScenario& scenario : s_avSoundRefScenarios) {
        SCOPED_TRACE(scenario.name);
        // A restart is what empties the hit window. The seed comes after it, since the init sets a
        // seed of its own.
        AvShutdown();
        AvInit();
        AvSoundSeedRandom(scenario.seed);
        uint32_t crowds = 0;
        for (uint32_t i = scenario.first; i < scenario.first + scenario.count; ++i) {
            const AvSoundRefRow& row = s_avSoundRefRows[i];
            ClockTo(row.time);
            Clear();
            AvSoundPlayHit(nullptr, row.weaponClass, row.materials, &m_at, 1.0f, false, false, false);
            std::vector<std::wstring> expected;
            // The crowd layer is played before the hit itself, and with other flags, so the order
            // of the two lines matters.
            if (row.crowd)
                expected.push_back(Play(78952, 0x41));
            expected.push_back(Play(row.file, 0x1));
            // Stops at the first difference: once the generator has drifted from the reference,
            // the rows after it would only fail as a consequence.
            ASSERT_EQ(s_avsLines, expected) << "hit " << i - scenario.first << " at " << row.time;
            EXPECT_EQ(AvSoundHitWindowTotal(), row.total) << "hit " << i - scenario.first;
            crowds += row.crowd;
            // The total includes the hit just played, so the 16th hit in the window is the first
            // that may bring the crowd.
            if (row.total <= 15) {
                EXPECT_EQ(row.crowd, 0u) << "no crowd within 15 hits";
            }
        }
        // Without this the test would also pass on a reference in which no crowd ever plays.
        if (!strcmp(scenario.name, "crowd")) {
            EXPECT_GT(crowds, 0u) << "the scenario shows the crowd layer";
        }
    }
}

// Classes 1 and 6 have no crowd layer, however many hits pile up.
TEST_F(AvSoundTest, ClassesWithoutCrowdLayerNeverAddOne) {
    // The window isn't emptied between the two classes and the clock stands still, so it counts
    // hits of both: 60 after class 1, 120 after class 6.
    for (uint32_t weaponClass : {1u, 6u}) {
        Clear();
        for (int i = 0; i < 60; ++i)
            AvSoundPlayHit(nullptr, weaponClass, 0x1, &m_at, 1.0f, false, false, false);
        EXPECT_EQ(s_avsLines.size(), 60u) << weaponClass;
        EXPECT_EQ(AvSoundHitWindowTotal(), weaponClass == 1 ? 60u : 120u);
    }
}

// The file of a hit by class and material (one bit set, so no draw).
TEST_F(AvSoundTest, HitFileByClassAndMaterial) {
    struct Case {
        uint32_t weaponClass;
        uint32_t material;
        uint32_t file;  // 0: nothing plays
    };
    // Class 15 and 0xFFFFFFFF lie outside the table and play nothing. Material 0x400 has no file
    // in class 2, while class 9 plays 107746 for it just as for 0x4.
    const Case cases[] = {
        {1, 0x1, 79815},    {1, 0x200, 79839},  {2, 0x2, 111855},  {2, 0x80, 78522},   {3, 0x20, 111856},
        {4, 0x100, 175311}, {5, 0x10, 205590},  {6, 0x8, 205678},  {7, 0x1, 80405},    {7, 0x200, 79085},
        {8, 0x1, 111858},   {9, 0x4, 107746},   {10, 0x8, 111859}, {11, 0x1, 107738},  {12, 0x1, 111861},
        {13, 0x1, 107742},  {14, 0x200, 111860}, {15, 0x1, 0},     {2, 0x400, 0},      {9, 0x400, 107746},
        {0xFFFFFFFF, 0x1, 0},
    };
    // All cases share one window. From the 16th, {13, 0x1}, it holds more than 15 hits and a class
    // with a crowd layer could add it, so the results also depend on the order of the cases and on
    // SetUp's seed.
    for (const Case& c : cases) {
        Clear();
        AvSoundPlayHit(nullptr, c.weaponClass, c.material, &m_at, 1.0f, false, false, false);
        const std::vector<std::wstring> expected =
            c.file ? std::vector<std::wstring>{Play(c.file, 0x1)} : std::vector<std::wstring>{};
        EXPECT_EQ(s_avsLines, expected) << c.weaponClass << " " << c.material;
    }
}

// Class 0 takes the hitting model's sequences for the bit's position, then
// the general one, then class 3's row.
TEST_F(AvSoundTest, ClassZeroHitsComeFromTheModelFirst) {
    struct Case {
        uint32_t material;
        std::vector<std::pair<uint32_t, std::wstring>> sequences;  // on the model
        bool withModel;
        std::wstring played;
    };
    // With material 0x1, 806578638 is asked first, then 826983065, then the general 924021974.
    // Material 0x400 has no place in the fallback row but still finds the general sequence.
    // Without any sequence 0x1 ends at 78959 and 0x200 at 79008.
    const Case cases[] = {
        {0x1, {{806578638, L"first"}, {826983065, L"second"}}, true, L"\"first\""},
        {0x1, {{826983065, L"second"}, {924021974, L"general"}}, true, L"\"second\""},
        {0x8, {{1276035755, L"second"}}, true, L"\"second\""},
        {0x40, {{924021974, L"general"}}, true, L"\"general\""},
        {0x1, {}, true, L"78959"},
        {0x200, {}, true, L"79008"},
        {0x1, {{806578638, L"first"}}, false, L"78959"},
        {0x400, {{924021974, L"general"}}, true, L"\"general\""},
    };
    for (const Case& c : cases) {
        s_avsSequenceFiles.clear();
        for (const auto& [id, name] : c.sequences)
            s_avsSequenceFiles[{m_model, id}] = {name};
        Clear();
        // The sequences are always stored under m_model, so the case with a null model shows that
        // they aren't used without it.
        AvSoundPlayHit(c.withModel ? m_model : nullptr, 0, c.material, &m_at, 1.0f, false, false, false);
        EXPECT_EQ(s_avsLines, (std::vector<std::wstring>{Play(c.played, 0x1)})) << c.material << " " << c.played;
    }
}

// At least one material bit is a precondition of the call; with none there is nothing to choose a
// file by.
TEST_F(AvSoundTest, AHitWithoutMaterialIsAProgrammingError) {
    EXPECT_ASSERTS(AvSoundPlayHit(nullptr, 2, 0, &m_at, 1.0f, false, false, false), "targets");
}

// On the device: the hit plays at its point with its volume, priority adds
// 0x2000; the released script sound still runs and sets the flags' keys.
TEST_F(AvSoundTest, AHitPlaysOnTheDeviceWithItsParameters) {
    AvSoundPlayHit(nullptr, 2, 0x1, &m_at, 1.0f, false, false, true);
    AvSoundPlayHit(nullptr, 2, 0x1, &m_at, 0.5f, false, false, false);
    EXPECT_EQ(s_avsLines, (std::vector<std::wstring>{Play(78310, 0x2001), Play(78310, 0x1)}));
    SoundFrame(10);
    const auto played = Played();
    ASSERT_EQ(played.size(), 2u);
    // Only the bits of interest are compared, as the device's flags may carry others.
    EXPECT_EQ(played[0].params.flags & 0x2001u, 0x2001u);
    EXPECT_EQ(played[1].params.flags & 0x2001u, 0x1u);
    EXPECT_EQ(played[0].params.position[0], m_at.x);
    EXPECT_EQ(played[0].params.position[1], m_at.y);
    EXPECT_EQ(played[0].params.position[2], m_at.z);
    // Both plays use the same file at the same point, so whatever these add to the volume cancels
    // out and only 0.5 against 1.0 is left.
    EXPECT_EQ(played[1].volume - played[0].volume, SndVolumeToMillibels(0.5f)) << "the caller's volume";

    struct Case {
        bool flagA, flagB;
    };
    for (const Case c : {Case{true, false}, Case{false, true}, Case{true, true}, Case{false, false}}) {
        // Each case gets a freshly started sound system, and the script is given after the
        // restart.
        ISndReset();
        SndInit(1);
        GiveScript(78343);
        AvSoundPlayHit(nullptr, 2, 0x8, &m_at, 1.0f, c.flagA, c.flagB, false);
        SoundFrame(10);
        EXPECT_EQ(SndGetParam(AVS_KEY_HIT_A), c.flagA ? 1 : 0) << c.flagA << c.flagB;
        EXPECT_EQ(SndGetParam(AVS_KEY_HIT_B), c.flagB ? 1 : 0) << c.flagA << c.flagB;
    }
}

// ---------------------------------------------------------------------------
// Sequence files, footsteps, body and model sounds.

// Several files of a sequence: one at random by the module's generator.
TEST_F(AvSoundTest, ASequenceFileIsChosenByTheGenerator) {
    s_avsSequenceFiles[{m_model, 77}] = {L"a", L"b", L"c"};
    s_avsSequenceFiles[{m_model, 78}] = {L"only"};
    AvSoundSeedRandom(0x1234);
    // A second generator with the same seed follows the module's draw by draw: one Next per pick,
    // modulo the number of files. Any extra draw in the module would shift all later choices and
    // show here.
    CRandom expected;
    expected.Seed(0x1234);
    const wchar_t* names[] = {L"a", L"b", L"c"};
    for (int i = 0; i < 30; ++i) {
        const wchar_t* file = AvSoundPickSequenceFile(m_model, 77);
        ASSERT_NE(file, nullptr);
        EXPECT_STREQ(file, names[expected.Next() % 3]) << i;
    }
    EXPECT_STREQ(AvSoundPickSequenceFile(m_model, 78), L"only");
    EXPECT_EQ(AvSoundPickSequenceFile(m_model, 79), nullptr);
    // A single file draws nothing: the sequence goes on where it was.
    EXPECT_STREQ(AvSoundPickSequenceFile(m_model, 77), names[expected.Next() % 3]);
}

TEST_F(AvSoundTest, FootstepsByTileStepKindAndFoot) {
    struct Case {
        uint32_t foot, stepKind, tileType;
        uint32_t tile, kind;  // the sequence looked up (0: none)
        bool priority;
    };
    // Step kind 0 is looked up as kind 2. Tile 13, step kind 11 and the two huge values are just
    // or far outside the table, so they must play nothing instead of reading past it.
    const Case cases[] = {
        {0, 1, 1, 1, 1, false},   {1, 1, 1, 1, 1, false},   {0, 0, 4, 4, 2, false},   {1, 10, 12, 12, 10, true},
        {0, 5, 8, 8, 5, false},   {0, 1, 13, 0, 0, false},  {0, 11, 12, 0, 0, false}, {0, 1, 0xFFFFFFFF, 0, 0, false},
        {0, 0xFFFFFFFF, 1, 0, 0, false},
    };
    for (const Case& c : cases) {
        s_avsSequenceFiles.clear();
        // Goes in before the loops fill the table, because try_emplace leaves an existing entry as
        // it is.
        if (c.tile)
            s_avsSequenceFiles[{m_model, AvsFootstepId(c.tile, c.kind, c.foot)}] = {L"step"};
        // Every other sequence of the table has a file too: a wrong index
        // would play "other".
        for (uint32_t tile = 1; tile <= 12; ++tile)
            for (uint32_t kind = 1; kind <= 10; ++kind)
                for (uint32_t foot = 0; foot < 2; ++foot)
                    s_avsSequenceFiles.try_emplace({m_model, AvsFootstepId(tile, kind, foot)},
                                                   std::vector<std::wstring>{L"other"});
        Clear();
        AvSoundPlayFootstep(m_model, c.foot, c.stepKind, c.tileType, &m_at, c.priority);
        const std::vector<std::wstring> expected =
            c.tile ? std::vector<std::wstring>{Play(L"\"step\"", c.priority ? 0x2041 : 0x41)}
                   : std::vector<std::wstring>{};
        EXPECT_EQ(s_avsLines, expected) << c.foot << " " << c.stepKind << " " << c.tileType;
    }
}

// Tile type 0 comes from map data: nothing plays, one line a map.
TEST_F(AvSoundTest, TileTypeZeroPlaysNothingAndLogsOnceAMap) {
    // A restart of the module stands for the change of map. Each round has a log capture of its
    // own, so the count of 1 is per map: the second round shows that the restart lets the line be
    // logged again. The last restart leaves the module running for TearDown.
    for (int map = 0; map < 2; ++map) {
        vhtest::LogCapture log;
        for (int i = 0; i < 3; ++i)
            AvSoundPlayFootstep(m_model, 0, 1, 0, &m_at, false);
        EXPECT_TRUE(s_avsLines.empty());
        EXPECT_EQ(log.Count(LOG_DIAGNOSTIC, L"AvSoundPlayFootstep: tile type 0"), 1u) << map;
        AvShutdown();
        AvInit();
    }
}

TEST_F(AvSoundTest, BodySoundsByDeviceKindBodyKindAndFlags) {
    struct Case {
        uint32_t deviceKind, bodyKind, flags;
        bool priority;
        uint32_t file;  // 0: none
    };
    // The combined flags show which wins: 0x20 goes before 0x2, 0x2 before 0x40, and 0x200 before
    // 0x40. Device kind 1 plays only with priority, and kind 0 not even then. Flag 0x1 and body
    // kind 2 have no sound.
    const Case cases[] = {
        {2, 1, 0x20 | 0x2, false, 230128}, {2, 1, 0x2 | 0x40, false, 230029}, {2, 1, 0x200, false, 230095},
        {2, 1, 0x40, false, 230062},       {2, 0, 0x20, false, 230139},       {2, 0, 0x2, false, 230040},
        {2, 0, 0x200 | 0x40, false, 230106}, {4, 0, 0x40, false, 230073},     {2, 0, 0x1, false, 0},
        {2, 2, 0x20, false, 0},            {0, 1, 0x20, true, 0},             {1, 1, 0x20, false, 0},
        {1, 1, 0x20, true, 230128},
    };
    for (const Case& c : cases) {
        SndSetDeviceKind(c.deviceKind);
        Clear();
        AvSoundPlayBody(c.bodyKind, c.flags, &m_at, c.priority);
        std::vector<std::wstring> expected;
        if (c.file)
            expected.push_back(Play(c.file, c.priority ? 0x2041 : 0x41));
        EXPECT_EQ(s_avsLines, expected) << c.deviceKind << " " << c.bodyKind << " " << c.flags;
    }
}

TEST_F(AvSoundTest, ModelSoundsEffectsAndItemSounds) {
    // The sequence ids in the order of the sound index, so a change of either order has to be made
    // in both places.
    const uint32_t sequences[] = {806292136, 3230871893, 2636384936, 1336243650, 2140786525, 847390831};
    for (uint32_t i = 0; i < 6; ++i)
        s_avsSequenceFiles[{m_model, sequences[i]}] = {L"sound" + std::to_wstring(i)};
    for (uint32_t i = 0; i < 6; ++i) {
        Clear();
        // The result is null although the file played, so only the recorded line tells a play from
        // a miss.
        EXPECT_EQ(AvSoundPlayModelSound(m_model, i, &m_at, i == 5), nullptr) << "one-shots carry no handle";
        EXPECT_EQ(s_avsLines, (std::vector<std::wstring>{Play(L"\"sound" + std::to_wstring(i) + L"\"",
                                                               i == 5 ? 0x2041 : 0x41)}));
    }
    Clear();
    EXPECT_EQ(AvSoundPlayModelSound(nullptr, 0, &m_at, false), nullptr);
    // A new model token has no entry in s_avsSequenceFiles, which is the case of a model without
    // the sound.
    EXPECT_EQ(AvSoundPlayModelSound(fake.NewModel(), 0, &m_at, false), nullptr);
    EXPECT_TRUE(s_avsLines.empty());

    AvSoundPlayEffect(0, &m_at, true);
    AvSoundPlayAt(91607, &m_at, false);
    EXPECT_EQ(s_avsLines, (std::vector<std::wstring>{Play(230194, 0x2041), Play(91607, 0x41)}));
    EXPECT_ASSERTS(AvSoundPlayEffect(1, &m_at, false), "effect < SOUND_EFFECTS");

    // A one-shot on the device: no handle, at its point.
    SoundFrame(10);
    // Counted after a frame, so the earlier plays are already in the number and the one play below
    // accounts for the difference.
    const size_t before = Played().size();
    AvSoundPlayAt(91614, &m_at, false);
    SoundFrame(10);
    const auto played = Played();
    ASSERT_EQ(played.size(), before + 1);
    EXPECT_EQ(played.back().params.flags & 0x41u, 0x41u);
    EXPECT_EQ(played.back().params.position[1], m_at.y);
}

// ---------------------------------------------------------------------------
// Scripted sounds: projectile and skill.

TEST_F(AvSoundTest, ProjectileSwooshLengthHasAFloor) {
    struct Case {
        float time;
        int32_t ms;
    };
    // The expected values fit (time - 0.22) in milliseconds with a floor of 100: 0.5 gives 280 and
    // 1.22 gives 1000, while 0.3 would give 80 and is raised to 100. NAN gets the floor too, and a
    // time too long for an int32_t stops at INT32_MAX.
    const Case cases[] = {{0.25f, 100}, {0.3f, 100}, {0.5f, 280}, {1.22f, 1000}, {0.0f, 100}, {NAN, 100}, {1e12f, INT32_MAX}};
    GiveScript(301114);
    const MathVec3 from = {0, 0, 0}, to = {1000, -500, 100};
    for (const Case& c : cases) {
        // No case expects -1, so a script that didn't run can't pass on the value left by the case
        // before.
        SndSetParam(AVS_KEY_PROJECTILE, -1);
        Clear();
        AvSoundPlayProjectile(c.time, &from, &to, false);
        EXPECT_EQ(s_avsLines, (std::vector<std::wstring>{Play(301114, 0x1)}));
        SoundFrame(10);
        // One millisecond either way is allowed for float rounding.
        EXPECT_NEAR(SndGetParam(AVS_KEY_PROJECTILE), c.ms, 1) << c.time;
    }
    // At nine tenths of the way, as the script's own step shows.
    Clear();
    AvSoundPlayProjectile(0.5f, &from, &to, true);
    EXPECT_EQ(s_avsLines, (std::vector<std::wstring>{Play(301114, 0x2001)}));
    SoundFrame(10);
    const auto played = Played();
    ASSERT_FALSE(played.empty());
    EXPECT_FLOAT_EQ(played.back().params.position[0], 900.0f);
    EXPECT_FLOAT_EQ(played.back().params.position[1], -450.0f);
    EXPECT_FLOAT_EQ(played.back().params.position[2], 90.0f);
}

TEST_F(AvSoundTest, SkillSoundSetsItsThreeValues) {
    GiveScript(276806);
    struct Case {
        uint32_t a, b, c;
        int32_t bit;
    };
    // Bit 0x80 gives 7 and the top bit 31. No bit at all gives 0, the same as b = 1, so the script
    // can't tell these two apart.
    for (const Case& k : {Case{7, 0x80, 3, 7}, Case{1, 0, 0, 0}, Case{2, 1, 9, 0}, Case{0, 0x80000000u, 5, 31}}) {
        Clear();
        AvSoundPlaySkill(k.a, k.b, k.c, &m_at, true);
        EXPECT_EQ(s_avsLines, (std::vector<std::wstring>{Play(276806, 0x2001)}));
        SoundFrame(10);
        EXPECT_EQ(SndGetParam(AVS_KEY_SKILL_A), (int32_t)k.a);
        EXPECT_EQ(SndGetParam(AVS_KEY_SKILL_C), (int32_t)k.c);
        EXPECT_EQ(SndGetParam(AVS_KEY_SKILL_BIT), k.bit) << k.b;
    }
}

TEST_F(AvSoundTest, WeaponStances) {
    // The index is the weapon type. Types without a class of their own get 3, and so does anything
    // past the table, as the last check shows.
    const uint32_t expected[] = {3, 3, 3, 9, 12, 13, 8, 10, 14, 3, 3, 11, 3, 10, 3, 3};
    for (uint32_t type = 0; type < 16; ++type)
        EXPECT_EQ(AvSoundGetWeaponStance(type), expected[type]) << type;
    EXPECT_EQ(AvSoundGetWeaponStance(0xFFFFFFFF), 3u);
}

}  // namespace
