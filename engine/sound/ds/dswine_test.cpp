// The DirectSound device on Wine's DirectSound, whose mix the ALSA file
// sink captures (tools/wine/wine-env.sh): what a player hears.
#include <windows.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/sound/ds/dsdev.h"
#include "engine/sound/snd.h"
#include "engine/sound/mp3/mp3api.h"
#include "engine/sound/mp3/mp3whole_test.h"
#include "engine/sound/snd_int.h"
#include "engine/sound/sndthread.h"
#include "base/rtl/handle.h"
#include "testsupport/alsacapture.h"
#include "testsupport/vh_test.h"

namespace {

constexpr double PI = 3.14159265358979323846;
const SndWaveFormat MONO_44K = SndMakePcmFormat(1, 44100);

// Half a second of a sine at amplitude 0.5, and a little silence after it.
std::vector<int16_t> Tone(double hz) {
    std::vector<int16_t> pcm(44100 / 2 + 4410);
    for (size_t i = 0; i < 44100 / 2; ++i)
        pcm[i] = (int16_t)std::lround(16384.0 * std::sin(2 * PI * hz * (double)i / 44100.0));
    return pcm;
}

double Db(double ratio) {
    return 20.0 * std::log10(ratio);
}

class DsWineTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_window = CreateWindowExW(0, L"STATIC", L"ds", WS_POPUP, 0, 0, 16, 16, nullptr, nullptr,
                                   GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(m_window, nullptr);
        SndSetWindow(m_window);
        m_path = vhtest::AlsaCapturePath();
    }
    void TearDown() override {
        SndSetWindow(nullptr);
        DestroyWindow(m_window);
    }

    // Starts the device, plays pcm once with params, waits until it stopped,
    // shuts the device (which closes the capture) and reads the capture.
    vhtest::AlsaCapture Play(const std::vector<int16_t>& pcm, uint32_t flags, const SndPlayParams& params,
                             bool listener = false) {
        vhtest::AlsaCapture capture;
        EXPECT_FALSE(m_path.empty()) << "VH_ALSA_CAPTURE is not set";
        EXPECT_TRUE(device->Init());
        SndDevBuffer* b = device->CreateSound(flags, &MONO_44K, (uint32_t)(pcm.size() * 2), pcm.data());
        EXPECT_NE(b, nullptr);
        if (!b) {
            device->Shutdown();
            return capture;
        }
        const float origin[3] = {0, 0, 0}, front[3] = {0, 1, 0};
        device->PlayBuffer(&params, &MONO_44K, b);
        if (listener)
            device->UpdateListener(origin, front);
        // The sink takes data faster than real time; this bounds the wait.
        for (int i = 0; i < 2000 && device->IsPlaying(b); ++i)
            Sleep(5);
        EXPECT_FALSE(device->IsPlaying(b));
        // The mixer's last periods reach the sink.
        Sleep(100);
        device->ReleaseBuffer(b);
        device->Shutdown();
        EXPECT_TRUE(vhtest::AlsaCaptureRead(m_path, &capture)) << m_path;
        return capture;
    }

    CSndDevice* device = SndGetDsDevice();
    HWND m_window = nullptr;
    std::string m_path;
};

// Wine names "winemm.vxd" as the module of its devices and has no such
// driver file: the report then has the counts only. With a file of that
// name (a copy of Wine's dsound.dll, which has a version resource) it has
// the device's lines too.
TEST_F(DsWineTest, StartsOnTheAlsaDeviceAndWritesTheReportOnce) {
    wchar_t system[MAX_PATH];
    ASSERT_GT(GetSystemDirectoryW(system, MAX_PATH), 0u);
    const std::wstring driver = std::wstring(system) + L"\\drivers\\winemm.vxd";
    DeleteFileW(driver.c_str());

    IDsDevResetReport();
    ASSERT_TRUE(device->Init());
    const std::string counts = IDsDevReport();
    std::printf("%s", counts.c_str());
    EXPECT_EQ(counts.find("Description"), std::string::npos);
    EXPECT_EQ(counts.rfind("3D channels  = 0\r\n2D channels  = 0\r\nEAX support  = None\r\nDevice count = ", 0),
              0u);
    EXPECT_STREQ(device->GetDescription(), "Unknown Device");
    EXPECT_STREQ(device->GetVendor(), "Unknown Vendor");
    EXPECT_EQ(device->GetEaxLevel(), 0u);
    EXPECT_EQ(device->Get3dChannels(), 0u);
    EXPECT_EQ(device->Get2dChannels(), 0u);
    EXPECT_TRUE(IDsDevHasListener());
    device->Shutdown();

    ASSERT_TRUE(CopyFileW((std::wstring(system) + L"\\dsound.dll").c_str(), driver.c_str(), FALSE));
    // Once per run: a second start writes nothing.
    ASSERT_TRUE(device->Init());
    EXPECT_EQ(IDsDevReport(), counts);
    device->Shutdown();

    IDsDevResetReport();
    ASSERT_TRUE(device->Init());
    const std::string report = IDsDevReport();
    device->Shutdown();
    DeleteFileW(driver.c_str());
    std::printf("%s", report.c_str());
    const std::string description = device->GetDescription();
    EXPECT_NE(description, "Unknown Device");
    EXPECT_EQ(report.rfind("Description  = " + description + "\r\nModule       = winemm.vxd\r\nVersion (MS) = 0x", 0),
              0u);
    EXPECT_NE(report.find("\r\nVersion (LS) = 0x"), std::string::npos);
    const std::string vendor = device->GetVendor();
    if (vendor != "Unknown Vendor") {
        EXPECT_NE(report.find("\r\nCompany      = " + vendor + "\r\n"), std::string::npos);
    }
    EXPECT_NE(report.find("\r\n3D channels  = 0\r\n2D channels  = 0\r\nEAX support  = None\r\nDevice count = "),
              std::string::npos);
}

TEST_F(DsWineTest, ATonePlaysAtItsFrequencyAndLevel) {
    SndPlayParams params = {};
    const vhtest::AlsaCapture full = Play(Tone(1000), 0, params);
    const vhtest::AlsaSpan span = vhtest::AlsaInner(vhtest::AlsaActiveSpan(full, 0.01f), 0.1);
    ASSERT_GT(span.end - span.begin, 4410u) << "frames " << full.left.size();
    EXPECT_NEAR(vhtest::AlsaToneFrequency(full.left, span, full.rate), 1000.0, 10.0);
    const double rms = vhtest::AlsaRms(full.left, span);
    EXPECT_NEAR(Db(rms / (0.5 / std::sqrt(2.0))), 0.0, 1.0);
    EXPECT_NEAR(Db(vhtest::AlsaRms(full.right, span) / rms), 0.0, 1.0);

    // Volume 0.5: 20 log10(0.5) = -602 millibels.
    params.finalVolume = -602;
    const vhtest::AlsaCapture half = Play(Tone(1000), 0, params);
    const vhtest::AlsaSpan halfSpan = vhtest::AlsaInner(vhtest::AlsaActiveSpan(half, 0.01f), 0.1);
    ASSERT_GT(halfSpan.end - halfSpan.begin, 4410u);
    EXPECT_NEAR(Db(vhtest::AlsaRms(half.left, halfSpan) / rms), -6.02, 1.0);
}

TEST_F(DsWineTest, PanLeftLeavesTheRightChannelSilent) {
    SndPlayParams params = {};
    params.flags = SND_FLAG_PAN;
    params.pan = -1.0f;
    const vhtest::AlsaCapture c = Play(Tone(1000), SND_FLAG_PAN, params);
    const vhtest::AlsaSpan span = vhtest::AlsaInner(vhtest::AlsaActiveSpan(c, 0.01f), 0.1);
    ASSERT_GT(span.end - span.begin, 4410u);
    const double left = vhtest::AlsaRms(c.left, span);
    EXPECT_GT(left, 0.1);
    EXPECT_LT(vhtest::AlsaRms(c.right, span), left * 0.001);
}

TEST_F(DsWineTest, PitchTwoDoublesTheFrequency) {
    SndPlayParams params = {};
    params.flags = SND_FLAG_PITCH;
    params.pitch = 2.0f;
    const vhtest::AlsaCapture c = Play(Tone(1000), SND_FLAG_PITCH, params);
    const vhtest::AlsaSpan span = vhtest::AlsaInner(vhtest::AlsaActiveSpan(c, 0.01f), 0.1);
    ASSERT_GT(span.end - span.begin, 2205u);
    EXPECT_NEAR(vhtest::AlsaToneFrequency(c.left, span, c.rate), 2000.0, 20.0);
}

TEST_F(DsWineTest, A3dSoundFartherAwayIsQuieter) {
    double levels[2] = {};
    const float distance = 100.0f;
    const float minimum = distance * 0.15f;
    for (int i = 0; i < 2; ++i) {
        SndPlayParams params = {};
        params.flags = SND_FLAG_3D | SND_FLAG_DISTANCE;
        params.distance = distance;
        params.position[1] = minimum * (i == 0 ? 1.0f : 10.0f);
        const vhtest::AlsaCapture c = Play(Tone(1000), SND_FLAG_3D, params, true);
        const vhtest::AlsaSpan span = vhtest::AlsaInner(vhtest::AlsaActiveSpan(c, 0.001f), 0.2);
        ASSERT_GT(span.end - span.begin, 4410u) << i;
        levels[i] = vhtest::AlsaRms(c.left, span) + vhtest::AlsaRms(c.right, span);
    }
    std::printf("3-D levels: %.5f at the minimum distance, %.5f at ten times it (%.1f dB)\n", levels[0],
                levels[1], Db(levels[1] / levels[0]));
    EXPECT_LT(Db(levels[1] / levels[0]), -6.0);
}

TEST_F(DsWineTest, KindTwoStartsTheDirectSoundDevice) {
    SndSetDeviceKind(SND_DEVICE_DSOUND);
    SndInit(1);
    EXPECT_EQ(SndGetDevice(), SndGetDsDevice());
    SndShutdown();
    ISndReset();
}

// The best correlation of one second of the decode (left and right, from
// its frame from, 44.1 kHz) with the capture, which holds it near expected
// (a frame at the capture's rate) at the capture's rate (Wine mixes at its
// device's rate, and the capture keeps that). Resampling puts the mix a
// fraction of a frame off the decode: the peak of the correlation between
// whole frames tells where, and the decode is resampled again at that
// fraction and beside it.
struct Alignment {
    double left = -2;
    double right = -2;
    double wholeFrames = -2;  // left, at the best whole frame
    size_t at = 0;            // capture frame
    double shift = 0;         // and fraction
};
Alignment AlignSecond(const vhtest::AlsaCapture& c, const std::vector<float>& wholeLeft,
                      const std::vector<float>& wholeRight, size_t from, double expected) {
    Alignment a;
    constexpr size_t SEARCH = 2048;
    const double start = std::floor((double)from * c.rate / 44100.0);
    const size_t window = c.rate;
    if (expected < SEARCH + 1 || (size_t)expected + SEARCH + 1 + window > c.left.size())
        return a;
    const size_t searchFrom = (size_t)expected - SEARCH;
    const std::vector<float> nearLeft(c.left.begin() + (ptrdiff_t)searchFrom,
                                      c.left.begin() + (ptrdiff_t)(searchFrom + 2 * SEARCH + window));
    const std::vector<float> ref = vhtest::AlsaResample(wholeLeft, 44100, c.rate, start, window);
    size_t lag = 0;
    a.wholeFrames = vhtest::AlsaBestCorrelation(nearLeft, ref, 2 * SEARCH, &lag);
    a.at = searchFrom + lag;
    const double before = vhtest::AlsaCorrelation(c.left, a.at - 1, ref);
    const double after = vhtest::AlsaCorrelation(c.left, a.at + 1, ref);
    const double curve = before - 2 * a.wholeFrames + after;
    const double peak = curve < 0 ? -0.5 * (before - after) / curve : 0;
    a.left = a.wholeFrames;
    for (int k = -2; k <= 2; ++k) {
        const double shift = peak + k / 16.0;
        const double r = vhtest::AlsaCorrelation(
            c.left, a.at, vhtest::AlsaResample(wholeLeft, 44100, c.rate, start + shift, window));
        if (r > a.left) {
            a.left = r;
            a.shift = shift;
        }
    }
    a.right = vhtest::AlsaCorrelation(
        c.right, a.at, vhtest::AlsaResample(wholeRight, 44100, c.rate, start + a.shift, window));
    return a;
}

// A 44.1 kHz stereo MP3 streamed by the decode thread into a DirectSound
// ring, as the sound system plays music: the file four times over (6.2 s),
// longer than the ring (152 frames, 4 s), so that the refills carry music.
TEST_F(DsWineTest, AStreamedMp3SoundsLikeItsDecode) {
    const std::vector<uint8_t> once = mp3test::ReadAll(std::string(VH_MP3_DATA) + "/m1_44k_js128.mp3");
    ASSERT_FALSE(once.empty());
    std::vector<uint8_t> file;
    for (int i = 0; i < 4; ++i)
        file.insert(file.end(), once.begin(), once.end());
    const std::vector<int16_t> whole = mp3test::DecodeWhole(file);
    ASSERT_GT(whole.size(), 44100u * 2 * 5);

    SndSetDeviceKind(SND_DEVICE_DSOUND);
    SndInit(1);
    ASSERT_EQ(SndGetDevice(), SndGetDsDevice());
    HDecodeTask task = SndDecodeCreate(nullptr, file.data(), (uint32_t)file.size(), SND_FLAG_STREAMING, nullptr);
    SndDevBuffer* buffer = nullptr;
    uint32_t bytes = 0;
    SndWaveFormat format{};
    bool ready = false;
    for (int i = 0; i < 1000 && !(ready = SndDecodePoll(&task, &buffer, &bytes, &format)); ++i)
        Sleep(5);
    ASSERT_TRUE(ready);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(format.samplesPerSec, 44100u);
    EXPECT_EQ(format.channels, 2u);
    EXPECT_LT(bytes, whole.size() * 2);
    SndPlayParams params{};
    params.flags = SND_FLAG_STREAMING;
    device->PlayBuffer(&params, &format, buffer);
    // The stream ends its loop after the last data; the buffer then stops.
    for (int i = 0; i < 6000 && device->IsPlaying(buffer); ++i)
        Sleep(5);
    EXPECT_FALSE(device->IsPlaying(buffer));
    Sleep(100);
    device->ReleaseBuffer(buffer);
    HandleClose(task);
    SndShutdown();
    ISndReset();

    vhtest::AlsaCapture c;
    ASSERT_TRUE(vhtest::AlsaCaptureRead(m_path, &c));
    const size_t frames = whole.size() / 2;
    std::vector<float> wholeLeft(frames), wholeRight(frames);
    size_t refBegin = frames;
    for (size_t i = 0; i < frames; ++i) {
        wholeLeft[i] = whole[2 * i] / 32768.0f;
        wholeRight[i] = whole[2 * i + 1] / 32768.0f;
        if (refBegin == frames && (std::fabs(wholeLeft[i]) > 0.001f || std::fabs(wholeRight[i]) > 0.001f))
            refBegin = i;
    }
    const double scale = (double)c.rate / 44100.0;
    const vhtest::AlsaSpan span = vhtest::AlsaActiveSpan(c, 0.001f);
    ASSERT_GT((double)(span.end - span.begin), (double)frames * scale * 0.9) << "frames " << c.left.size();

    // A second from the first filling of the ring and one from its refills,
    // each looked for near where it lies after the capture's first sound.
    const size_t froms[2] = {44100 * 2, 44100 * 5};
    for (size_t from : froms) {
        const Alignment a = AlignSecond(c, wholeLeft, wholeRight, from,
                                        (double)span.begin + ((double)from - (double)refBegin) * scale);
        std::printf("stream: correlation %.4f left, %.4f right at capture frame %zu%+.3f, %u Hz (reference "
                    "frame %zu; %.4f left between whole frames)\n",
                    a.left, a.right, a.at, a.shift, (unsigned)c.rate, from, a.wholeFrames);
        // A ring written out of order, stale ring data or a stream that
        // stalls falls far below.
        EXPECT_GE(a.left, 0.99) << from;
        EXPECT_GE(a.right, 0.99) << from;
    }
}

}  // namespace
