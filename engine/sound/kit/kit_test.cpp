// The sound kit's mixer in sink mode against the reference mixes of
// tools/refs/kitmix_ref.py, and the kit's handles and rings.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/rtl/log.h"
#include "engine/sound/kit/kit.h"
#include "testsupport/logcapture.h"
#include "testsupport/vh_test.h"

namespace {

// Calls go through the same function table the device uses, so the tests exercise the kit's real
// entries rather than a recording replacement.
const KitApi& K() {
    return *KitGetApi();
}

// Reads a whole file as 16-bit samples in the machine's own byte order. A file that can't be
// opened gives an empty vector, so callers check the size. fread counts whole 2-byte items, so an
// odd last byte is dropped.
std::vector<int16_t> ReadPcm(const std::string& path) {
    std::vector<int16_t> pcm;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return pcm;
    int16_t chunk[4096];
    size_t got;
    while ((got = std::fread(chunk, 2, 4096, f)) > 0)
        pcm.insert(pcm.end(), chunk, chunk + got);
    std::fclose(f);
    return pcm;
}

class KitTest : public ::testing::Test {
protected:
    // The backend is cleared before SystemInit because it applies to systems initialised
    // afterwards. The system is then a sink: time passes only when a test renders, which makes
    // positions and end of play exact.
    void SetUp() override {
        KitSetOutputBackend(nullptr);
        ASSERT_EQ(K().SystemCreate(&m_system), KIT_OK);
        ASSERT_EQ(K().SystemSetSoftwareChannels(m_system, 128), KIT_OK);
        ASSERT_EQ(K().SystemInit(m_system, 128, 0, nullptr), KIT_OK);
    }
    void TearDown() override { K().SystemRelease(m_system); }

    // The length is in bytes, two per sample over both channels. The sound keeps its own copy of
    // the data, so a test may pass a temporary vector.
    KitSound* Make(const std::vector<int16_t>& pcm, int32_t channels, int32_t rate, uint32_t mode) {
        KitCreateSoundInfo info;
        std::memset(&info, 0, sizeof info);
        info.cbsize = sizeof info;
        info.length = (uint32_t)(pcm.size() * 2);
        info.numchannels = channels;
        info.defaultfrequency = rate;
        info.format = KIT_FORMAT_PCM16;
        KitSound* sound = nullptr;
        EXPECT_EQ(K().SystemCreateSound(m_system, pcm.data(), mode, &info, &sound), KIT_OK);
        return sound;
    }
    std::vector<int16_t> Render(uint32_t frames) {
        std::vector<int16_t> out(frames * 2);
        EXPECT_TRUE(KitSystemRender(m_system, out.data(), frames));
        return out;
    }
    KitSystem* m_system = nullptr;
};

// Each scene is a text file of keyed lines that configure a system and its sounds. The test
// replays it, renders the given number of frames and compares every sample with the stored
// reference.
TEST_F(KitTest, ScenesMixAsTheirReferenceWithinOneStep) {
    const std::string dir = VH_KIT_REF;
    for (const char* name : {"mix2d", "mix3d", "mix3d_rolloff2"}) {
        SCOPED_TRACE(name);
        std::ifstream scene(dir + "/" + name + ".txt");
        ASSERT_TRUE(scene.good()) << dir;
        // Each scene gets its own system, so listener, rolloff and channels don't carry over from
        // the scene before.
        KitSystem* sys = nullptr;
        ASSERT_EQ(K().SystemCreate(&sys), KIT_OK);
        ASSERT_EQ(K().SystemSetSoftwareChannels(sys, 128), KIT_OK);
        ASSERT_EQ(K().SystemInit(sys, 128, 0, nullptr), KIT_OK);
        uint32_t frames = 0, block = 0;
        std::vector<KitChannel*> channels;
        std::vector<KitSound*> sounds;
        std::string line;
        // Lines are applied in file order, and a line with an unknown key is skipped.
        while (std::getline(scene, line)) {
            std::istringstream in(line);
            std::string key;
            in >> key;
            if (key == "frames") {
                in >> frames;
            } else if (key == "block") {
                in >> block;
            } else if (key == "rolloff") {
                float rolloff = 0;
                in >> rolloff;
                ASSERT_EQ(K().SystemSet3DSettings(sys, 1.0f, 0.0254f, rolloff), KIT_OK);
            } else if (key == "listener") {
                KitVector p, f, u;
                in >> p.x >> p.y >> p.z >> f.x >> f.y >> f.z >> u.x >> u.y >> u.z;
                const KitVector still = {0, 0, 0};
                ASSERT_EQ(K().SystemSet3DListenerAttributes(sys, 0, &p, &still, &f, &u), KIT_OK);
                ASSERT_EQ(K().SystemUpdate(sys), KIT_OK);
            } else if (key == "sound") {
                std::string file;
                int32_t ch = 0, rate = 0, loop = 0;
                uint32_t mode = 0;
                float volume, pan, frequency, minD, maxD;
                KitVector pos;
                in >> file >> ch >> rate >> mode >> volume >> pan >> frequency >> loop >> minD >> maxD >> pos.x >>
                    pos.y >> pos.z;
                // One missing or malformed field puts the stream in a failed state, so this single
                // check covers the whole sound line.
                ASSERT_FALSE(in.fail()) << line;
                const std::vector<int16_t> pcm = ReadPcm(dir + "/" + file);
                ASSERT_FALSE(pcm.empty()) << file;
                KitCreateSoundInfo info;
                std::memset(&info, 0, sizeof info);
                info.cbsize = sizeof info;
                info.length = (uint32_t)(pcm.size() * 2);
                info.numchannels = ch;
                info.defaultfrequency = rate;
                info.format = KIT_FORMAT_PCM16;
                KitSound* sound = nullptr;
                ASSERT_EQ(K().SystemCreateSound(sys, pcm.data(), mode, &info, &sound), KIT_OK);
                KitChannel* c = nullptr;
                // Starts paused so that volume, pan, frequency, loop and 3-D settings are all in
                // place before the first frame is mixed.
                ASSERT_EQ(K().SystemPlaySound(sys, KIT_CHANNEL_FREE, sound, true, &c), KIT_OK);
                K().ChannelSetVolume(c, volume);
                K().ChannelSetPan(c, pan);
                K().ChannelSetFrequency(c, frequency);
                // In a scene, -2 means the loop count is left as the sound's mode set it; other
                // values are passed on.
                if (loop != -2)
                    K().ChannelSetLoopCount(c, loop);
                if (mode & KIT_3D) {
                    const KitVector still = {0, 0, 0};
                    K().ChannelSet3DMinMaxDistance(c, minD, maxD);
                    K().ChannelSet3DAttributes(c, &pos, &still);
                }
                channels.push_back(c);
                sounds.push_back(sound);
            }
        }
        // Channels are released only after the whole scene is read. Nothing renders in between, so
        // they all begin at frame 0 of the mix.
        for (KitChannel* c : channels)
            ASSERT_EQ(K().ChannelSetPaused(c, false), KIT_OK);
        const std::vector<int16_t> ref = ReadPcm(dir + "/" + name + ".ref");
        // The reference is interleaved stereo, hence two samples per frame.
        ASSERT_EQ(ref.size(), (size_t)frames * 2);
        std::vector<int16_t> out;
        // Rendering in blocks also checks that channel state carries over between calls. The last
        // block is cut short: 1000 frames in blocks of 256 give 256, 256, 256 and 232. The scene
        // must give a block above zero, as it is the loop's step.
        for (uint32_t at = 0; at < frames; at += block) {
            const uint32_t n = std::min(block, frames - at);
            std::vector<int16_t> part(n * 2);
            ASSERT_TRUE(KitSystemRender(sys, part.data(), n));
            out.insert(out.end(), part.begin(), part.end());
        }
        int worst = 0;
        size_t worstAt = 0;
        double energy = 0;
        for (size_t i = 0; i < ref.size(); ++i) {
            // Two 16-bit samples can differ by up to 65535, which needs an int.
            const int d = std::abs((int)out[i] - (int)ref[i]);
            // The energy of the reference guards against a silent one, which a mixer producing
            // nothing would match.
            energy += (double)ref[i] * ref[i];
            if (d > worst) {
                worst = d;
                worstAt = i;
            }
        }
        std::printf("%s: largest difference %d at sample %zu\n", name, worst, worstAt);
        EXPECT_LE(worst, 1) << "sample " << worstAt << ": " << out[worstAt] << " vs " << ref[worstAt];
        EXPECT_GT(energy, 0.0);
        for (KitSound* s : sounds)
            K().SoundRelease(s);
        K().SystemRelease(sys);
    }
}

TEST_F(KitTest, StaleChannelHandlesAreRefused) {
    // Ten mono frames at the mix rate use one source frame per output frame, so rendering 20 runs
    // past the end.
    KitSound* s = Make(std::vector<int16_t>(10, 100), 1, 44100, 0x1840 | KIT_LOOP_OFF | KIT_2D);
    KitChannel* a = nullptr;
    ASSERT_EQ(K().SystemPlaySound(m_system, KIT_CHANNEL_FREE, s, false, &a), KIT_OK);
    bool playing = false;
    EXPECT_EQ(K().ChannelIsPlaying(a, &playing), KIT_OK);
    EXPECT_TRUE(playing);
    Render(20);  // plays out
    EXPECT_EQ(K().ChannelIsPlaying(a, &playing), KIT_ERR_INVALID_HANDLE);
    // The refused call still writes false, replacing the true left by the earlier query.
    EXPECT_FALSE(playing);
    // The slot serves a new play; the old handle still refers to nothing.
    KitChannel* b = nullptr;
    ASSERT_EQ(K().SystemPlaySound(m_system, KIT_CHANNEL_FREE, s, false, &b), KIT_OK);
    EXPECT_NE(a, b);
    EXPECT_EQ(K().ChannelStop(a), KIT_ERR_INVALID_HANDLE);
    EXPECT_EQ(K().ChannelIsPlaying(b, &playing), KIT_OK);
    EXPECT_EQ(K().ChannelSetVolume(nullptr, 1.0f), KIT_ERR_INVALID_HANDLE);
    // Releasing the sound stops its channels.
    EXPECT_EQ(K().SoundRelease(s), KIT_OK);
    EXPECT_EQ(K().ChannelIsPlaying(b, &playing), KIT_ERR_INVALID_HANDLE);
}

TEST_F(KitTest, TheSoftwareChannelsRunOut) {
    // The sound loops so that no channel ends and frees itself, and its samples are all 1 so that
    // the mixed sum counts the channels.
    KitSound* s = Make(std::vector<int16_t>(10, 1), 1, 44100, 0x1840 | KIT_LOOP_NORMAL | KIT_2D);
    KitChannel* c = nullptr;
    for (int i = 0; i < 128; ++i)
        ASSERT_EQ(K().SystemPlaySound(m_system, KIT_CHANNEL_FREE, s, false, &c), KIT_OK) << i;
    EXPECT_EQ(K().SystemPlaySound(m_system, KIT_CHANNEL_FREE, s, false, &c), KIT_ERR_CHANNEL_ALLOC);
    // c held the last successful handle, so null shows that the failed play cleared it.
    EXPECT_EQ(c, nullptr);
    // 128 x 1 summed.
    EXPECT_EQ(Render(1)[0], 128);
}

TEST_F(KitTest, LockWrapsAndPositionsCountBytes) {
    std::vector<int16_t> pcm(400, 0);
    // 400 samples in stereo are 200 frames of 4 bytes, a ring of 800 bytes.
    KitSound* s = Make(pcm, 2, 22050, 0x1840 | KIT_LOOP_NORMAL | KIT_2D);
    void *p1 = nullptr, *p2 = nullptr;
    uint32_t b1 = 0, b2 = 0;
    // 700 + 200 runs 100 bytes past the end, so the lock splits into bytes 700 to 799 and bytes 0
    // to 99.
    ASSERT_EQ(K().SoundLock(s, 700, 200, &p1, &p2, &b1, &b2), KIT_OK);
    EXPECT_EQ(b1, 100u);
    EXPECT_EQ(b2, 100u);
    // The second part begins at the start of the ring, so the distance between the parts equals
    // the lock offset.
    EXPECT_EQ((uint8_t*)p1 - (uint8_t*)p2, 700);
    EXPECT_EQ(K().SoundUnlock(s, p1, p2, b1, b2), KIT_OK);
    // An offset equal to the ring's size is refused rather than wrapped to 0, and so is a length
    // greater than the ring.
    EXPECT_NE(K().SoundLock(s, 800, 4, &p1, &p2, &b1, &b2), KIT_OK);
    EXPECT_NE(K().SoundLock(s, 0, 801, &p1, &p2, &b1, &b2), KIT_OK);
    KitChannel* c = nullptr;
    ASSERT_EQ(K().SystemPlaySound(m_system, KIT_CHANNEL_FREE, s, false, &c), KIT_OK);
    Render(101);  // 50.5 source frames
    uint32_t position = 0;
    ASSERT_EQ(K().ChannelGetPosition(c, &position, KIT_TIMEUNIT_PCMBYTES), KIT_OK);
    // At 22050 Hz each output frame advances half a source frame. The position counts whole
    // frames, so 50.5 reports as frame 50, byte 200.
    EXPECT_EQ(position, 50u * 4);
    // 200 frames loop: 450 output frames later the channel is at 275 mod 200.
    Render(449);
    // In total 101 + 449 = 550 output frames have passed, which is 275 source frames. One loop of
    // 200 is taken off, leaving frame 75, byte 300.
    ASSERT_EQ(K().ChannelGetPosition(c, &position, KIT_TIMEUNIT_PCMBYTES), KIT_OK);
    EXPECT_EQ(position, 75u * 4);
}

TEST_F(KitTest, AsioFallsBackToWinmmAndInitTwiceIsRefused) {
    KitSystem* sys = nullptr;
    ASSERT_EQ(K().SystemCreate(&sys), KIT_OK);
    ASSERT_EQ(K().SystemSetOutput(sys, KIT_OUTPUT_ASIO), KIT_OK);
    ASSERT_EQ(K().SystemSetDSPBufferSize(sys, 1024, 10), KIT_OK);
    {
        // SystemSetOutput accepts ASIO, and the fallback with its warning is expected from
        // SystemInit, so the capture surrounds only that call.
        vhtest::LogCapture log;
        ASSERT_EQ(K().SystemInit(sys, 128, 0, nullptr), KIT_OK);
        EXPECT_EQ(log.Count(LOG_WARNING, L"Sound kit: ASIO output is not available, using WinMM"), 1u);
    }
    // The output reads as WinMM although the fixture left no backend set: it reports the chosen
    // output, not whether a device is open.
    EXPECT_EQ(KitSystemOutput(sys), KIT_OUTPUT_WINMM);
    uint32_t length = 0;
    int32_t count = 0;
    KitSystemDspBuffer(sys, &length, &count);
    EXPECT_EQ(length, 1024u);
    EXPECT_EQ(count, 10);
    EXPECT_EQ(K().SystemInit(sys, 128, 0, nullptr), KIT_ERR_INITIALIZED);
    // The buffer size is fixed once the system is initialised; the same call succeeded before
    // SystemInit.
    EXPECT_EQ(K().SystemSetDSPBufferSize(sys, 1024, 4), KIT_ERR_INITIALIZED);
    K().SystemRelease(sys);
}

}  // namespace
