/*
 * Runs the music plug-in loader against test builds of the plug-in, first through the Artistry
 * functions alone and then through decode tasks on a recording sound device. A test chooses a DLL
 * by writing its folder into the registry value the loader reads. It then steers that DLL through
 * a control block living in the DLL's own data and checks statuses, returned values and call
 * counts. The fixture holds its own reference to each test DLL, so the loader gets the same module
 * and both sides see one set of counters. The value has to be written before the load, and in the
 * stream tests before the decoder starts, because that start does the load.
 */
#include <windows.h>

#include <string>
#include <vector>

#include "base/os/win32/install/install_int.h"
#include "engine/sound/artistry/artistry.h"
#include "engine/sound/artistry/plugin/dscontrol.h"
#include "engine/sound/sndtestenv.h"
#include "engine/sound/sndthread.h"

namespace {

// The real key the loader reads, not a copy for tests: the fixture deletes it under both roots
// before and after each test.
const wchar_t KEY[] = L"Software\\DirectSong";

// Widens the path one char at a time, which holds for ASCII paths. The result is absolute, so
// loading from it does not depend on the DLL search order.
std::wstring Folder(const char* name) {
    const std::string relative = std::string(VH_ARTISTRY_DIR) + "/" + name;
    wchar_t full[MAX_PATH];
    GetFullPathNameW(std::wstring(relative.begin(), relative.end()).c_str(), MAX_PATH, full, nullptr);
    return full;
}

// Creates the key or opens the existing one, so a second call replaces the folder. A failed
// ASSERT_EQ leaves only this helper, and the calling test goes on.
void SetMusicPath(HKEY root, const std::wstring& folder) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(root, KEY, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // The size is in bytes and counts the terminating null: a folder of 10 characters gives (10 +
    // 1) * 2 = 22.
    RegSetValueExW(key, L"MusicPath", 0, REG_SZ, (const BYTE*)folder.c_str(),
                   (DWORD)((folder.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
}

// The results are ignored because a missing key is the normal case: most often only one root, or
// neither, was written.
void ClearMusicPath() {
    RegDeleteTreeW(HKEY_CURRENT_USER, KEY);
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, KEY);
}

// The test builds of the plug-in, held loaded by the test so that their
// controls and counts outlive the loader's FreeLibrary.
class PluginTest : public testing::Test {
public:
    // The registry is cleared first so that a value left by an earlier run cannot decide a status.
    // When an ASSERT fails here, the test body is skipped but TearDown still runs.
    void SetUp() override {
        ClearMusicPath();
        // Wine's processes run elevated: the tests choose.
        m_hooks.isElevated = [] { return false; };
        // Tests replace m_hooks.isElevated later without calling this again, so they rely on the
        // hook reading through this pointer.
        InSetTestHooks(&m_hooks);
        m_test = Hold("test");
        m_nolog = Hold("nolog");
        ASSERT_NE(m_test, nullptr);
        ASSERT_NE(m_nolog, nullptr);
        control = Control(m_test);
        ResetControl(control);
        ResetControl(Control(m_nolog));
    }
    // The loader lets go first, for tests that end with the plug-in loaded. The hooks are detached
    // while m_hooks still exists, and the modules go last because control points into one of them.
    void TearDown() override {
        ArtistryUnload();
        ClearMusicPath();
        InSetTestHooks(nullptr);
        FreeLibrary(m_test);
        FreeLibrary(m_nolog);
    }
    // Both test DLLs have the same file name; the full path makes them two modules, each with its
    // own counters.
    static HMODULE Hold(const char* folder) {
        return LoadLibraryW((Folder(folder) + L"\\ds_Varnholt.dll").c_str());
    }
    static DsControl* Control(HMODULE module) {
        auto get = (DsGetControlProc)(void*)GetProcAddress(module, "ArtistryTestGetControl");
        return get ? get() : nullptr;
    }
    // Restores the plug-in's starting answers, as counts and settings last as long as the module
    // stays loaded. lastVolumeInstance and lastRequest keep their old values, so check them only
    // after a call that writes them.
    static void ResetControl(DsControl* c) {
        c->initResult = 1;
        c->startResult = 1;
        c->formatResult = 1;
        c->bytesPerCall = -1;
        c->volume = -300;
        c->format = {1, 2, 22050, 88200, 4, 16, 0};
        for (uint32_t& calls : c->calls)
            calls = 0;
    }
    // Six different values, so a mix-up in their order would show. In the project's plug-in they
    // give root note 45 + 3 = 48, tempo 100 + 5 = 105 and voice spread 1 + 7 % 4 = 4.
    static SndMusicRequest Request() { return SndMusicRequest{{1, 3, 5, 7, 11, 13}}; }

    InTestHooks m_hooks{};
    HMODULE m_test = nullptr;
    HMODULE m_nolog = nullptr;
    // Points into the data of m_test and is dead once TearDown frees that module.
    DsControl* control = nullptr;
};

// The steps share one status and one set of counters, so their order matters: each expectation
// builds on what the step before left behind.
TEST_F(PluginTest, StatusesOfTheInstall) {
    EXPECT_FALSE(ArtistryLoad());
    EXPECT_EQ(ArtistryGetStatus(), ARTISTRY_NOT_INSTALLED) << "no value";

    SetMusicPath(HKEY_CURRENT_USER, Folder("none"));
    EXPECT_FALSE(ArtistryLoad());
    EXPECT_EQ(ArtistryGetStatus(), ARTISTRY_UNUSABLE) << "a folder without the DLL";
    ArtistryUnload();
    EXPECT_EQ(ArtistryGetStatus(), ARTISTRY_UNUSABLE) << "1 stays 1 at the unload";

    DsControl* nolog = Control(m_nolog);
    SetMusicPath(HKEY_CURRENT_USER, Folder("nolog"));
    EXPECT_FALSE(ArtistryLoad());
    EXPECT_EQ(ArtistryGetStatus(), ARTISTRY_UNUSABLE) << "a DLL without ArtistrySetLogging";
    // No INIT call shows that every entry point must resolve before the plug-in is initialised,
    // even the logging one that the loader never calls.
    EXPECT_EQ(nolog->calls[DS_CALL_INIT], 0u);
    EXPECT_EQ(nolog->calls[DS_CALL_DESTROY], 1u) << "the resolved destroy runs on failure";
    EXPECT_EQ(ArtistryOpen(nullptr), 0u);

    SetMusicPath(HKEY_CURRENT_USER, Folder("test"));
    control->initResult = 0;
    EXPECT_FALSE(ArtistryLoad());
    EXPECT_EQ(ArtistryGetStatus(), ARTISTRY_UNUSABLE) << "initialisation refused";
    EXPECT_EQ(control->calls[DS_CALL_INIT], 1u);
    EXPECT_EQ(control->calls[DS_CALL_DESTROY], 1u);

    control->initResult = 1;
    EXPECT_TRUE(ArtistryLoad());
    EXPECT_EQ(ArtistryGetStatus(), ARTISTRY_READY);
    const SndMusicRequest request = Request();
    // A refused start uses up no number: the next successful open still returns 1.
    control->startResult = 0;
    EXPECT_EQ(ArtistryOpen(&request), 0u) << "a refused start";
    EXPECT_EQ(ArtistryGetStatus(), ARTISTRY_READY);
    control->startResult = 1;
    const uint32_t instance = ArtistryOpen(&request);
    EXPECT_EQ(instance, 1u);
    EXPECT_EQ(ArtistryGetStatus(), ARTISTRY_PLAYING);
    EXPECT_EQ(ArtistryQueryVolume(instance), -300);
    EXPECT_EQ(control->lastVolumeInstance, 1);
    ArtistryClose(instance);
    EXPECT_EQ(ArtistryGetStatus(), ARTISTRY_READY);
    EXPECT_EQ(control->calls[DS_CALL_LOGGING], 0u) << "never called";
    ArtistryUnload();
    EXPECT_EQ(ArtistryGetStatus(), ARTISTRY_NOT_INSTALLED);
    // One destroy came from the refused initialisation above, the second from this unload.
    EXPECT_EQ(control->calls[DS_CALL_DESTROY], 2u);
}

TEST_F(PluginTest, ReadsAndStaleInstances) {
    SetMusicPath(HKEY_CURRENT_USER, Folder("test"));
    ASSERT_TRUE(ArtistryLoad());
    const SndMusicRequest request = Request();
    const uint32_t instance = ArtistryOpen(&request);
    ASSERT_EQ(instance, 1u);
    std::vector<uint8_t> buffer(4000, 0xEE);

    // 4000 bytes at 1000 per call take 4 calls. The dry read below adds one call, whose 0 ends the
    // loop at once, making 5.
    control->bytesPerCall = 1000;
    EXPECT_EQ(ArtistryRead(instance, buffer.data(), 4000), 4000u);
    EXPECT_EQ(control->calls[DS_CALL_DATA], 4u);
    control->bytesPerCall = 0;
    EXPECT_EQ(ArtistryRead(instance, buffer.data(), 4000), 0u);
    EXPECT_EQ(control->calls[DS_CALL_DATA], 5u);
    control->bytesPerCall = 1000;
    // The plug-in is asked for 2500, 1500 and 500 bytes in turn, three more calls on top of 5.
    EXPECT_EQ(ArtistryRead(instance, buffer.data(), 2500), 2500u) << "1000, 1000, then 500";
    EXPECT_EQ(control->calls[DS_CALL_DATA], 8u);

    ArtistryClose(instance);
    // A copy of the whole control block: after the close, no call with the old number may raise
    // any counter, not even a second close.
    const DsControl before = *control;
    SndWaveFormat format{};
    EXPECT_EQ(ArtistryRead(instance, buffer.data(), 4000), 0u);
    EXPECT_FALSE(ArtistryQueryFormat(instance, &format));
    EXPECT_EQ(ArtistryQueryVolume(instance), 0);
    ArtistryClose(instance);
    EXPECT_EQ(ArtistryRead(0, buffer.data(), 4000), 0u);
    for (unsigned i = 0; i < DS_CALLS; ++i)
        EXPECT_EQ(control->calls[i], before.calls[i]) << "entry " << i << " was reached";
    // A number therefore identifies an instance only until it is closed.
    EXPECT_EQ(ArtistryOpen(&request), 1u) << "counting starts again";
    EXPECT_EQ(ArtistryRead(instance + 1, buffer.data(), 4000), 0u);
}

TEST_F(PluginTest, AnElevatedProcessTakesOnlyTheMachinesValue) {
    m_hooks.isElevated = [] { return true; };
    EXPECT_TRUE(InIsElevated());
    // The value is valid and would load, so status 0 below proves that it was ignored and not
    // tried.
    SetMusicPath(HKEY_CURRENT_USER, Folder("test"));
    EXPECT_FALSE(ArtistryLoad());
    EXPECT_EQ(ArtistryGetStatus(), ARTISTRY_NOT_INSTALLED) << "a per-user value is not read";
    EXPECT_EQ(control->calls[DS_CALL_INIT], 0u);
    SetMusicPath(HKEY_LOCAL_MACHINE, Folder("test"));
    EXPECT_TRUE(ArtistryLoad());
    EXPECT_EQ(ArtistryGetStatus(), ARTISTRY_READY);
    ArtistryUnload();

    m_hooks.isElevated = [] { return false; };
    // The user's value from the start of the test is still there; with the machine's value gone,
    // only that one can make the load succeed.
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, KEY);
    EXPECT_TRUE(ArtistryLoad()) << "not elevated: the user's value counts";
    EXPECT_EQ(ArtistryGetStatus(), ARTISTRY_READY);
}

// Uses the build without test controls, so everything is checked through the Artistry functions
// alone.
TEST_F(PluginTest, TheProductPluginMakesMusic) {
    SetMusicPath(HKEY_CURRENT_USER, Folder("product"));
    ASSERT_TRUE(ArtistryLoad());
    const SndMusicRequest request = Request();
    const uint32_t instance = ArtistryOpen(&request);
    ASSERT_EQ(instance, 1u);
    SndWaveFormat format{};
    ASSERT_TRUE(ArtistryQueryFormat(instance, &format));
    EXPECT_EQ(format.formatTag, 1u);
    EXPECT_EQ(format.bitsPerSample, 16u);
    EXPECT_EQ(format.blockAlign, format.channels * 2u);
    std::vector<int16_t> pcm(22050);
    ASSERT_EQ(ArtistryRead(instance, pcm.data(), 44100), 44100u);
    int peak = 0;
    for (int16_t s : pcm)
        peak = std::max(peak, std::abs((int)s));
    // The generator's amplitude falls from 6000 to about 1800 within a beat, so 1000 tells music
    // from silence.
    EXPECT_GT(peak, 1000);
    ArtistryClose(instance);
}

// Plug-in streams through the decode thread's tasks on the recording device.
class PluginStreamTest : public PluginTest {
public:
    // No decode thread runs: the tests call ISndDecodePass themselves and move the clock by hand,
    // which makes every step repeatable.
    void SetUp() override {
        PluginTest::SetUp();
        SetMusicPath(HKEY_CURRENT_USER, Folder("test"));
        env.Start();
        ISndDecodeSetClock([] { return sndtest::SoundEnv::s_now; });
        ISndDecodeStartWithoutThread();
        ASSERT_EQ(ArtistryGetStatus(), ARTISTRY_READY);
    }
    // Undoes SetUp backwards: the decoder must stop before the device goes and before the base
    // class frees the DLL.
    void TearDown() override {
        SndDecodeThreadStop();
        ISndDecodeSetClock(nullptr);
        env.Stop();
        PluginTest::TearDown();
    }
    struct Env : sndtest::SoundEnv {
        void TestBody() override {}
    } env;
};

TEST_F(PluginStreamTest, TheRingIsFourSecondsAndAnOddFormatFails) {
    // The expected size is four times the byte rate, for example 88200 * 4 = 352800. Each failing
    // row breaks one condition; 8000 Hz passes while 7999 Hz does not.
    const struct {
        const char* name;
        DsWaveFormat format;
        int formatResult;
        uint32_t size;  // 0: the stream fails
    } cases[] = {
        {"22050 Hz stereo", {1, 2, 22050, 88200, 4, 16, 0}, 1, 352800},
        {"11025 Hz mono", {1, 1, 11025, 22050, 2, 16, 0}, 1, 88200},
        {"48000 Hz stereo", {1, 2, 48000, 192000, 4, 16, 0}, 1, 768000},
        {"8000 Hz mono", {1, 1, 8000, 16000, 2, 16, 0}, 1, 64000},
        {"no format", {1, 2, 22050, 88200, 4, 16, 0}, 0, 0},
        {"not PCM", {3, 2, 22050, 88200, 4, 16, 0}, 1, 0},
        {"8 bits", {1, 2, 22050, 44100, 2, 8, 0}, 1, 0},
        {"three channels", {1, 3, 22050, 132300, 6, 16, 0}, 1, 0},
        {"96 kHz", {1, 2, 96000, 384000, 4, 16, 0}, 1, 0},
        {"7999 Hz", {1, 1, 7999, 15998, 2, 16, 0}, 1, 0},
        {"block align 0", {1, 2, 22050, 0, 0, 16, 0}, 1, 0},
        {"block align 3", {1, 1, 22050, 66150, 3, 16, 0}, 1, 0},
        {"a byte rate past the format's", {1, 2, 44100, 4000000, 4, 16, 0}, 1, 0},
    };
    const SndMusicRequest request = Request();
    for (const auto& c : cases) {
        control->format = c.format;
        control->formatResult = c.formatResult;
        const uint32_t instance = ArtistryOpen(&request);
        ASSERT_NE(instance, 0u) << c.name;
        HDecodeTask task = SndDecodeCreatePlugin(instance);
        ISndDecodePass();
        SndDevBuffer* buffer = nullptr;
        uint32_t bytes = 0;
        SndWaveFormat format{};
        // The poll returns true for a failed stream as well; the null buffer and the cleared task
        // tell the failure.
        ASSERT_TRUE(SndDecodePoll(&task, &buffer, &bytes, &format)) << c.name;
        if (!c.size) {
            EXPECT_EQ(buffer, nullptr) << c.name;
            EXPECT_EQ(task, nullptr) << c.name;
        } else {
            ASSERT_NE(buffer, nullptr) << c.name;
            auto b = env.dev.Get(buffer);
            EXPECT_EQ(b.pcm->size(), c.size) << c.name;
            EXPECT_NE(b.flags & SND_FLAG_STREAMING, 0u);
            // Refills in chunks of size / 100.
            SndPlayParams params{};
            params.flags = SND_FLAG_STREAMING;
            env.dev.PlayBuffer(&params, &format, buffer);
            env.dev.Advance(1234);
            ISndDecodePass();
            b = env.dev.Get(buffer);
            // One write is the first fill, the other the refill made by this pass. For 352800
            // bytes a refill chunk is 3528 bytes, or 882 stereo frames.
            ASSERT_EQ(b.writes.size(), 2u) << c.name;
            EXPECT_EQ(b.writes[1].bytes.size() % (c.size / 100), 0u) << c.name;
            EXPECT_GT(b.writes[1].bytes.size(), 0u);
            env.dev.ReleaseBuffer(buffer);
            HandleClose(task);
            ISndDecodePass();
        }
        env.s_now += 200;
        SndDecodeReap();
        EXPECT_EQ(ISndDecodeTaskCount(), 0u) << c.name;
        EXPECT_EQ(ArtistryGetStatus(), ARTISTRY_READY) << "the task closed its instance: " << c.name;
    }
    EXPECT_EQ(env.dev.LiveBuffers(), 0u);
}

TEST_F(PluginStreamTest, ADryPluginEndsTheStream) {
    control->bytesPerCall = 0;
    const SndMusicRequest request = Request();
    const uint32_t instance = ArtistryOpen(&request);
    HDecodeTask task = SndDecodeCreatePlugin(instance);
    EXPECT_EQ(ISndDecodePass(), 166u);
    SndDevBuffer* buffer = nullptr;
    uint32_t bytes = 0;
    SndWaveFormat format{};
    // A plug-in that gives a format but no data is not a failure: the stream opens on a silent
    // buffer and ends later.
    ASSERT_TRUE(SndDecodePoll(&task, &buffer, &bytes, &format));
    ASSERT_NE(buffer, nullptr);
    const auto b = env.dev.Get(buffer);
    for (uint8_t byte : *b.pcm)
        ASSERT_EQ(byte, 0) << "nothing delivered: silence";
    SndPlayParams params{};
    params.flags = SND_FLAG_STREAMING;
    env.dev.PlayBuffer(&params, &format, buffer);
    // The limit of 10 rounds keeps a stream that never ends from hanging the test.
    for (int i = 0; i < 10 && !env.dev.Count("EndLoop"); ++i) {
        env.dev.Advance(900);
        ISndDecodePass();
    }
    EXPECT_EQ(env.dev.Count("EndLoop"), 1u);
    env.dev.ReleaseBuffer(buffer);
    HandleClose(task);
}

}  // namespace
