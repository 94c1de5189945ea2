// Music from the plug-in: the test build of the project's plug-in DLL
// records the request it is given; a refused start or SND_FLAG_NO_PLUGIN
// plays the file instead.
#include <windows.h>

#include <chrono>
#include <thread>

#include "base/os/win32/install/install_int.h"
#include "engine/sound/artistry/artistry.h"
#include "engine/sound/artistry/plugin/dscontrol.h"
#include "engine/sound/sndmusic.h"
#include "engine/sound/sndtestenv.h"
#include "engine/sound/sndthread.h"

namespace {

using sndtest::SoundEnv;

// Checks music played through a test plug-in DLL and the fallback to a file. SetUp loads the DLL
// itself to reach its control block, writes the registry value that names its folder, and only
// then starts the sound environment. Decoding advances through calls to ISndDecodePass, so Pump
// alternates such passes with game frames until a track plays. The tests then read the control
// block's call counts and the track's info.
const wchar_t SNDMUSICPLUGIN_KEY[] = L"Software\\DirectSong";

std::wstring SndmusicpluginFolder(const char* name) {
    const std::string relative = std::string(VH_ARTISTRY_DIR) + "/" + name;
    wchar_t full[MAX_PATH];
    GetFullPathNameW(std::wstring(relative.begin(), relative.end()).c_str(), MAX_PATH, full, nullptr);
    return full;
}

void Le32(std::vector<uint8_t>* out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out->push_back((uint8_t)(v >> (8 * i)));
}

// A script: push b, c, d and name 0, play it as music, end.
std::vector<uint8_t> MusicCueScript(const wchar_t* name, int32_t b, int32_t c, int32_t d) {
    std::vector<uint8_t> names;
    for (const wchar_t* p = name;; ++p) {
        names.push_back((uint8_t)(*p & 0xFF));
        names.push_back((uint8_t)(*p >> 8));
        // The check comes after the pushes so that the terminator is stored too: L"ab" gives 61 00
        // 62 00 00 00.
        if (!*p)
            break;
    }
    std::vector<uint8_t> code;
    // Each push takes five bytes, a 2 and a 32-bit value, so the code is 4 * 5 + 2 = 22 bytes
    // long.
    for (int32_t v : {b, c, d, 0}) {
        code.push_back(2);
        Le32(&code, (uint32_t)v);
    }
    code.push_back(26);
    code.push_back(10);
    // After five header bytes come two blocks, names (1) and code (2), each with its number, its
    // length in bytes and its data.
    std::vector<uint8_t> image = {'f', 'f', 'k', 'b', 8};
    Le32(&image, 1);
    Le32(&image, (uint32_t)names.size());
    image.insert(image.end(), names.begin(), names.end());
    Le32(&image, 2);
    Le32(&image, (uint32_t)code.size());
    image.insert(image.end(), code.begin(), code.end());
    return image;
}

class SndMusicPluginTest : public SoundEnv {
public:
    void SetUp() override {
        RegDeleteTreeW(HKEY_CURRENT_USER, SNDMUSICPLUGIN_KEY);
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, SNDMUSICPLUGIN_KEY);
        m_installHooks.isElevated = [] { return false; };
        InSetTestHooks(&m_installHooks);
        // Windows gives the same module for the same path, so the control block reached here is
        // the one the sound code's plug-in uses.
        m_dll = LoadLibraryW((SndmusicpluginFolder("test") + L"\\ds_Varnholt.dll").c_str());
        ASSERT_NE(m_dll, nullptr);
        auto get = (DsGetControlProc)(void*)GetProcAddress(m_dll, "ArtistryTestGetControl");
        ASSERT_NE(get, nullptr);
        control = get();
        control->initResult = 1;
        control->startResult = 1;
        control->formatResult = 1;
        control->bytesPerCall = -1;
        control->volume = -300;
        for (uint32_t& calls : control->calls)
            calls = 0;
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, SNDMUSICPLUGIN_KEY, 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                                  nullptr),
                  ERROR_SUCCESS);
        const std::wstring folder = SndmusicpluginFolder("test");
        RegSetValueExW(key, L"MusicPath", 0, REG_SZ, (const BYTE*)folder.c_str(),
                       (DWORD)((folder.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(key);

        // Must follow the registry write: the plug-in is expected to be ready straight after this.
        SoundEnv::SetUp();
        ISndDecodeSetClock([] { return SoundEnv::s_now; });
        ISndDecodeStartWithoutThread();
        ASSERT_EQ(SndGetMusicPluginStatus(), ARTISTRY_READY);
        const std::vector<uint8_t> clip =
            sndtest::ReadFile(std::string(VH_MP3_DATA) + "/m1_44k_js128.mp3");
        ASSERT_FALSE(clip.empty());
        FILE* f = fopen("sndmusic_plugin.mp3", "wb");
        ASSERT_NE(f, nullptr);
        fwrite(clip.data(), 1, clip.size(), f);
        fclose(f);
    }
    void TearDown() override {
        // The sound environment goes down while the DLL is still loaded.
        SoundEnv::TearDown();
        ISndDecodeSetClock(nullptr);
        RegDeleteTreeW(HKEY_CURRENT_USER, SNDMUSICPLUGIN_KEY);
        InSetTestHooks(nullptr);
        FreeLibrary(m_dll);
        remove("sndmusic_plugin.mp3");
    }

    // Gives up after 5000 rounds, each one decode pass, a real 1 ms sleep and one frame. The
    // result is false if done still fails after the last round.
    template <class Done>
    bool Pump(Done done) {
        for (int i = 0; i < 5000; ++i) {
            if (done())
                return true;
            ISndDecodePass();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            Frame(1);
        }
        return done();
    }
    bool PumpToPlaying() {
        return Pump([] { return ISndMusicCount() && ISndMusicGet(0).state == SND_MUSIC_PLAYING; });
    }

    InTestHooks m_installHooks{};
    HMODULE m_dll = nullptr;
    DsControl* control = nullptr;
};

// A script's music cue opens the plug-in with {1, the two keyed values, the
// cue's three values (as d, c, b)}; the plug-in's volume offset is asked
// once and enters the track's volume.
TEST_F(SndMusicPluginTest, TheRequestReachesThePluginAndItsVolumeIsTakenOnce) {
    SndSetParamPair(0x11, 0);
    SndSetRequestParam(0x22);
    // The script pushes 7, 8, 9 and the request ends in 9, 8, 7; with 0x11 and 0x22 in slots 1 and
    // 2 that makes {1, 0x11, 0x22, 9, 8, 7}.
    const std::vector<uint8_t> cue = MusicCueScript(L"sndmusic_plugin.mp3", 7, 8, 9);
    ISndCacheSetScript(L"cue.script", cue.data(), (uint32_t)cue.size());
    HSound script = Play(L"cue.script", 0);
    ASSERT_TRUE(PumpToPlaying());
    EXPECT_EQ(control->calls[DS_CALL_START], 1u);
    EXPECT_EQ(std::vector<int32_t>(control->lastRequest, control->lastRequest + 6),
              (std::vector<int32_t>{1, 0x11, 0x22, 9, 8, 7}));
    const SndMusicInfo music = ISndMusicGet(0);
    EXPECT_TRUE(music.fromPlugin);
    EXPECT_EQ(music.params.volumeOffset, -300);
    EXPECT_EQ(dev.Get(music.buffer).params.finalVolume, SndComputeVolume(music.params));
    // Steps of 60 ms exceed the 49 ms interval, so the periodic part of the playing state runs;
    // the volume must still have been asked just once.
    for (int i = 0; i < 20; ++i) {
        ISndDecodePass();
        Frame(60);
    }
    EXPECT_EQ(control->calls[DS_CALL_VOLUME], 1u);
    HandleClose(script);
}

// SND_FLAG_NO_PLUGIN and a refused start play the file.
TEST_F(SndMusicPluginTest, NoPluginFlagOrARefusedStartPlaysTheFile) {
    // starts is the expected number of start calls: 0 with the flag, which skips the plug-in, and
    // 1 when the plug-in is asked and refuses.
    struct Case {
        const char* what;
        uint32_t flags;
        int startResult;
        uint32_t starts;
    };
    for (const Case c : {Case{"SND_FLAG_NO_PLUGIN", SND_FLAG_NO_PLUGIN, 1, 0},
                         Case{"refused", 0, 0, 1}}) {
        SCOPED_TRACE(c.what);
        for (uint32_t& calls : control->calls)
            calls = 0;
        control->startResult = c.startResult;
        SndPlayParams params{};
        params.flags = SND_TYPE_MUSIC | c.flags;
        params.pitch = 1.0f;
        HMusic music = SndMusicPlay(L"sndmusic_plugin.mp3", params);
        ASSERT_TRUE(PumpToPlaying());
        EXPECT_FALSE(ISndMusicGet(0).fromPlugin);
        EXPECT_EQ(control->calls[DS_CALL_START], c.starts);
        EXPECT_EQ(control->calls[DS_CALL_VOLUME], 0u);
        // Empties the list so that the next case's track is at index 0, where PumpToPlaying looks.
        // The handle's track pointer is null by then, so closing it halts nothing.
        SndMusicDestroyAll();
        HandleClose(music);
    }
}

}  // namespace
