// The sound tests' common ground: the sound system started on a recording
// device with a test clock, the generated content (categories and the PCM
// of the WAV sources of tools/content/gen_snd_content.py) loaded, and plays with
// every parameter.
#pragma once

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/sound/snd.h"
#include "engine/sound/sndsound_int.h"
#include "testsupport/recsnddev.h"
#include "testsupport/vh_test.h"
#ifdef VH_SND_HOST_FILES
#include "base/os/host/hostfile.h"
#endif

namespace sndtest {

// A file of the generated content, as the tests' working folder sees it.
inline std::string ContentPath(const char* name) {
    return std::string(VH_SND_CONTENT) + "/" + name;
}

inline std::wstring Wide(const std::string& text) {
    return std::wstring(text.begin(), text.end());
}

inline std::vector<uint8_t> ReadFile(const std::string& path) {
    std::vector<uint8_t> bytes;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f)
        return bytes;
    uint8_t buffer[65536];
    size_t got;
    while ((got = fread(buffer, 1, sizeof(buffer), f)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + got);
    fclose(f);
    return bytes;
}

inline uint32_t Le32(const uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | ((uint32_t)p[3] << 24);
}

// Registers the PCM of a generated WAV source under its name ("step").
inline bool RegisterWav(const char* name) {
    const std::vector<uint8_t> wav = ReadFile(ContentPath((std::string(name) + ".wav").c_str()));
    if (wav.size() < 12 || memcmp(wav.data(), "RIFF", 4) || memcmp(wav.data() + 8, "WAVE", 4))
        return false;
    SndWaveFormat format{};
    bool haveFormat = false;
    for (size_t at = 12; at + 8 <= wav.size();) {
        const uint32_t bytes = Le32(&wav[at + 4]);
        const uint8_t* body = &wav[at + 8];
        if (at + 8 + bytes > wav.size())
            return false;
        if (!memcmp(&wav[at], "fmt ", 4) && bytes >= 16) {
            format = SndMakePcmFormat((uint16_t)(body[2] | body[3] << 8), Le32(body + 4));
            haveFormat = true;
        } else if (!memcmp(&wav[at], "data", 4) && haveFormat) {
            ISndCacheSetPcm(Wide(name).c_str(), format, body, bytes);
            return true;
        }
        at += 8 + bytes + (bytes & 1);
    }
    return false;
}

class SoundEnv : public ::testing::Test {
public:
    static uint32_t s_now;

    void SetUp() override { Start(); }
    void TearDown() override { Stop(); }

    void Start() {
        s_now = 1000;
        hooks = SndTestHooks{};
        hooks.fmodDevice = &dev;
        hooks.timeGetMs = [] { return s_now; };
        hooks.decodeThreadStart = [] { return true; };
        hooks.report = [](const char*, const char*, uint32_t, uint32_t, uint32_t) {};
        SndSetTestHooks(&hooks);
        ISndReset();
        for (const char* name : {"step", "wind", "click", "bell", "theme"})
            ASSERT_TRUE(RegisterWav(name)) << name;
        const std::wstring categories = Wide(ContentPath("categories.ini"));
#ifdef VH_SND_HOST_FILES
        // The native build's file layer holds its files in memory.
        const std::vector<uint8_t> bytes = ReadFile(ContentPath("categories.ini"));
        HostFileSet(categories.c_str(), bytes.data(), bytes.size());
#endif
        ASSERT_TRUE(SndLoadCategories(categories.c_str()));
        SndInit(1);
        ASSERT_EQ(SndGetDevice(), &dev);
        SndSetRolloff(1.0f, 0.3f, 1.0f, 1000.0f);  // audible within 1000 units
        Frame(0);
        dev.ClearCalls();
    }
    void Stop() {
        ISndReset();
        ISndCacheClearSources();
        SndSetTestHooks(nullptr);
    }
    void Restart() {
        Stop();
        dev.ClearCalls();
        Start();
    }

    // One frame: the clock and the device move on by ms, the listener is
    // set, then the update.
    void Frame(uint32_t ms) {
        s_now += ms;
        dev.Advance(ms);
        SndSetListener(listener, front);
        SndUpdate();
    }

    // A play with every parameter (category 0: none given).
    static HSound Play(const wchar_t* file, uint32_t flags, const float* position = nullptr,
                       const char* category = nullptr, uint32_t durationMs = 0,
                       const SndEnvelopes* envelopes = nullptr) {
        SndPlayParams params{};
        params.flags = flags;
        params.pitch = 1.0f;
        if (position) {
            params.flags |= SND_FLAG_3D;
            for (int i = 0; i < 3; ++i)
                params.position[i] = position[i];
        }
        if (category) {
            params.flags |= SND_FLAG_CATEGORY;
            params.categoryKey = SndNameKey(category);
        }
        params.durationMs = durationMs;
        return ISndPlay(file, params, envelopes);
    }
    static CSoundImp* Instance(HSound sound) { return ISndGetInstance(sound); }
    // The device's number of an instance's buffer (0: none).
    uint32_t BufferId(HSound sound) {
        CSoundImp* instance = ISndGetInstance(sound);
        return instance && instance->m_buffer ? dev.Get(instance->m_buffer).id : 0;
    }

    vhtest::CRecordingSndDevice dev{"Recording Device"};
    SndTestHooks hooks{};
    float listener[3] = {0, 0, 0};
    float front[3] = {0, 1, 0};
};

inline uint32_t SoundEnv::s_now;

}  // namespace sndtest
