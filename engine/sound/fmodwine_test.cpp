// The sound kit's device on its WinMM output under Wine, whose sound the
// ALSA file sink captures (tools/wine-env.sh): what a player hears.
#include <windows.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "base/rtl/log.h"
#include "engine/sound/fmoddev.h"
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

    // Starts the sound system on kind 1, plays the tone once at millibels,
    // waits until it stopped, shuts down (closing the output) and reads the
    // capture.
    vhtest::AlsaCapture Play(int32_t millibels) {
        vhtest::AlsaCapture capture;
        EXPECT_FALSE(m_path.empty()) << "VH_ALSA_CAPTURE is not set";
        // The reset after each run forgets the window.
        SndSetWindow(m_window);
        SndSetDeviceKind(SND_DEVICE_FMOD);
        SndInit(1);
        CSndDevice* device = SndGetDevice();
        EXPECT_EQ(device, SndGetFmodDevice());
        const std::vector<int16_t> pcm = Tone();
        SndDevBuffer* b = device->CreateSound(0, &MONO_44K, (uint32_t)(pcm.size() * 2), pcm.data());
        EXPECT_NE(b, nullptr);
        if (b) {
            SndPlayParams params = {};
            params.finalVolume = millibels;
            device->PlayBuffer(&params, &MONO_44K, b);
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
