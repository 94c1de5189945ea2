// The sound kit's device on its WinMM output under Wine, whose sound the
// ALSA file sink captures (tools/wine/wine-env.sh): what a player hears.
#include <windows.h>
#include <mmsystem.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/rtl/log.h"
#include "engine/sound/fmoddev.h"
#include "engine/sound/mp3/mp3api.h"
#include "engine/sound/mp3/mp3whole_test.h"
#include "engine/sound/snd.h"
#include "engine/sound/snd_int.h"
#include "testsupport/alsacapture.h"
#include "testsupport/logcapture.h"
#include "testsupport/vh_test.h"

namespace {

constexpr double PI = 3.14159265358979323846;
const SndWaveFormat MONO_44K = SndMakePcmFormat(1, 44100);

// Half a second of a 1 kHz sine at full scale, and a little silence after it.
std::vector<int16_t> Tone() {
    std::vector<int16_t> pcm(44100 / 2 + 4410);
    for (size_t i = 0; i < 44100 / 2; ++i)
        pcm[i] = (int16_t)std::lround(32000.0 * std::sin(2 * PI * 1000.0 * (double)i / 44100.0));
    return pcm;
}

double Db(double ratio) {
    return 20.0 * std::log10(ratio);
}

class FmodWineTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_window = CreateWindowExW(0, L"STATIC", L"kit", WS_POPUP, 0, 0, 16, 16, nullptr, nullptr,
                                   GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(m_window, nullptr);
        SndSetWindow(m_window);
        m_path = vhtest::AlsaCapturePath();
    }
    void TearDown() override {
        FmodDevSetOutput(nullptr);
        SndSetDeviceKind(SND_DEVICE_DEFAULT);
        SndSetWindow(nullptr);
        DestroyWindow(m_window);
    }

    // Starts the sound system on kind 1, plays pcm (the tone by default)
    // once at millibels, waits until it stopped, shuts down (closing the
    // output) and reads the capture.
    vhtest::AlsaCapture Play(int32_t millibels, const std::vector<int16_t>& source = {},
                             const SndWaveFormat& format = MONO_44K) {
        vhtest::AlsaCapture capture;
        EXPECT_FALSE(m_path.empty()) << "VH_ALSA_CAPTURE is not set";
        // The reset after each run forgets the window.
        SndSetWindow(m_window);
        SndSetDeviceKind(SND_DEVICE_FMOD);
        SndInit(1);
        CSndDevice* device = SndGetDevice();
        EXPECT_EQ(device, SndGetFmodDevice());
        // The kit's one driver is the WinMM device, which the device takes.
        char name[128] = {};
        WAVEOUTCAPSA caps = {};
        if (waveOutGetDevCapsA(WAVE_MAPPER, &caps, sizeof caps) == MMSYSERR_NOERROR)
            std::snprintf(name, sizeof name, "%.47s", caps.szPname);
        EXPECT_STREQ(device->GetDescription(), name);
        const std::vector<int16_t> pcm = source.empty() ? Tone() : source;
        SndDevBuffer* b = device->CreateSound(0, &format, (uint32_t)(pcm.size() * 2), pcm.data());
        EXPECT_NE(b, nullptr);
        if (b) {
            SndPlayParams params = {};
            params.finalVolume = millibels;
            device->PlayBuffer(&params, &format, b);
            for (int i = 0; i < 2000 && device->IsPlaying(b); ++i)
                Sleep(5);
            EXPECT_FALSE(device->IsPlaying(b));
            // The last blocks reach the sink.
            Sleep(200);
            device->ReleaseBuffer(b);
        }
        SndShutdown();
        ISndReset();
        EXPECT_TRUE(vhtest::AlsaCaptureRead(m_path, &capture)) << m_path;
        return capture;
    }

    HWND m_window = nullptr;
    std::string m_path;
};

TEST_F(FmodWineTest, KindOnePlaysAToneAtHalfVolume) {
    const vhtest::AlsaCapture full = Play(0);
    const vhtest::AlsaSpan span = vhtest::AlsaInner(vhtest::AlsaActiveSpan(full, 0.01f), 0.1);
    ASSERT_GT(span.end - span.begin, 4410u) << "frames " << full.left.size();
    EXPECT_NEAR(vhtest::AlsaToneFrequency(full.left, span), 1000.0, 10.0);
    const double rms = vhtest::AlsaRms(full.left, span);
    const double expected = 32000.0 / 32768.0 / std::sqrt(2.0);
    EXPECT_NEAR(Db(rms / expected), 0.0, 1.0);
    EXPECT_NEAR(Db(vhtest::AlsaRms(full.right, span) / rms), 0.0, 1.0);

    // Volume 0.5: 20 log10(0.5) = -602 millibels.
    const vhtest::AlsaCapture half = Play(-602);
    const vhtest::AlsaSpan halfSpan = vhtest::AlsaInner(vhtest::AlsaActiveSpan(half, 0.01f), 0.1);
    ASSERT_GT(halfSpan.end - halfSpan.begin, 4410u);
    EXPECT_NEAR(vhtest::AlsaToneFrequency(half.left, halfSpan), 1000.0, 10.0);
    const double halfRms = vhtest::AlsaRms(half.left, halfSpan);
    std::printf("tone: full %.2f dB, half %.2f dB below full\n", Db(rms / expected), Db(halfRms / rms));
    EXPECT_NEAR(Db(halfRms / rms), -6.02, 1.0);
}

// Loud stereo music through WinMM and Wine's ALSA driver into the sink at
// 44.1 kHz: the capture is the decode, sample for sample. An output that a
// busy machine starves plays silence until the next block comes (nothing
// of ours is lost or changed): such silent stretches are stepped over and
// counted, every other frame must be the decode's next one.
TEST_F(FmodWineTest, MusicComesThroughWinmmUnchanged) {
    const std::vector<int16_t> music = mp3test::DecodeWhole(mp3test::ReadAll(std::string(VH_MP3_DATA) + "/m1_44k_js128.mp3"));
    ASSERT_GT(music.size(), 2u * 44100);
    const vhtest::AlsaCapture c = Play(0, music, SndMakePcmFormat(2, 44100));
    const size_t frames = music.size() / 2;
    auto captured = [&c](size_t j, int channel) {
        return (int)std::lround((channel ? c.right[j] : c.left[j]) * 32768.0f);
    };
    auto alike = [](int a, int b) { return std::abs(a - b) <= 1; };
    // Both start at their first sound.
    size_t i = 0, j = 0;
    while (i < frames && music[2 * i] == 0 && music[2 * i + 1] == 0)
        ++i;
    while (j < c.left.size() && captured(j, 0) == 0 && captured(j, 1) == 0)
        ++j;
    size_t matched = 0, silent = 0, wrong = 0;
    int worst = 0;
    for (; i < frames && j < c.left.size(); ++j) {
        const int l = captured(j, 0), r = captured(j, 1);
        if (alike(l, music[2 * i]) && alike(r, music[2 * i + 1])) {
            ++matched;
            ++i;
        } else if (l == 0 && r == 0) {
            ++silent;
        } else {
            ++wrong;
            worst = std::max({worst, std::abs(l - music[2 * i]), std::abs(r - music[2 * i + 1])});
            ++i;
        }
    }
    std::printf("music: %zu of %zu frames as decoded, %zu silent frames stepped over, %zu wrong "
                "(largest difference %d)\n",
                matched, frames, silent, wrong, worst);
    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ(i, frames) << "the capture ends early";
    EXPECT_GE(matched, frames * 99 / 100);
}

// An output that finds no audio device, as WinMM's open fails without one.
void* NoDevice(uint32_t, uint32_t, uint32_t, KitRenderProc, void*) {
    return nullptr;
}
void NoName(char* name, int32_t len) {
    std::snprintf(name, (size_t)len, "%s", "none");
}
void NoClose(void*) {}
const KitOutputBackend NO_DEVICE = {NoName, NoDevice, NoClose};

TEST_F(FmodWineTest, WithoutAnAudioDeviceTheKitFailsAndSoundIsOff) {
    FmodDevSetOutput(&NO_DEVICE);
    SndSetWindow(m_window);
    vhtest::LogCapture log;
    SndSetDeviceKind(SND_DEVICE_FMOD);
    SndInit(1);
    EXPECT_EQ(log.Count(LOG_DIAGNOSTIC, L"Unable to initialize FMod."), 1u);
    EXPECT_EQ(SndGetDevice(), SndGetNullDevice());
    SndShutdown();
    ISndReset();
}

}  // namespace
