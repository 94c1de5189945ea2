// The decoder against outside decoders: files that lame makes at test time,
// decoded by mpg123 and ffmpeg as references (tools/refs/make_mp3_test_files.py),
// and the frame search's edge cases on those files.
#include "engine/sound/mp3/mp3api.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "testsupport/vh_test.h"

namespace {

std::vector<uint8_t> Load(const std::string& name) {
    std::vector<uint8_t> bytes;
    FILE* f = fopen((std::string(VH_MP3_DATA) + "/" + name).c_str(), "rb");
    if (!f)
        return bytes;
    uint8_t buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), f)) > 0)
        bytes.insert(bytes.end(), buf, buf + n);
    fclose(f);
    return bytes;
}

std::vector<int16_t> LoadPcm(const std::string& name) {
    const std::vector<uint8_t> bytes = Load(name);
    std::vector<int16_t> pcm(bytes.size() / 2);
    for (size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = (int16_t)(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    return pcm;
}

class Mp3Test : public ::testing::Test {
protected:
    void SetUp() override {
        Mp3Startup();
        m_stream = std::make_unique<Mp3Stream>();
    }

    // Decodes the whole block; *results gets each Mp3Decode's result and
    // *sizes the bytes it delivered.
    std::vector<int16_t> DecodeAll(const std::vector<uint8_t>& data, std::vector<uint32_t>* sizes = nullptr,
                                   int* last = nullptr) {
        std::vector<int16_t> pcm;
        if (!Mp3Open(m_stream.get(), data.data(), (uint32_t)data.size(), &m_format))
            return pcm;
        std::vector<uint8_t> frame(MP3_FRAME_PCM_BYTES_MAX);
        for (;;) {
            uint8_t* dst = frame.data();
            uint32_t left = (uint32_t)frame.size();
            const int r = Mp3Decode(m_stream.get(), &dst, &left);
            if (r != 1) {
                if (last)
                    *last = r;
                break;
            }
            const uint32_t got = (uint32_t)(dst - frame.data());
            EXPECT_EQ(got + left, (uint32_t)frame.size());
            if (sizes)
                sizes->push_back(got);
            for (uint32_t i = 0; i < got / 2; ++i)
                pcm.push_back((int16_t)(frame[2 * i] | (frame[2 * i + 1] << 8)));
        }
        return pcm;
    }

    std::unique_ptr<Mp3Stream> m_stream;
    SndWaveFormat m_format = {};
};

// Offsets of the frames of a clean file, from the headers alone (bit rate
// and sample rate tables of the standard, written out here apart from the
// decoder's).
std::vector<size_t> FrameOffsets(const std::vector<uint8_t>& data) {
    static const int kbps[2][16] = {{0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},
                                    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}};
    static const int rates[3][3] = {{44100, 48000, 32000}, {22050, 24000, 16000}, {11025, 12000, 8000}};
    std::vector<size_t> offsets;
    size_t pos = 0;
    while (pos + 4 <= data.size() && data[pos] == 0xFF && (data[pos + 1] & 0xE0) == 0xE0) {
        const int version = (data[pos + 1] >> 3) & 3;  // 3 MPEG-1, 2 MPEG-2, 0 MPEG 2.5
        const int v = version == 3 ? 0 : version == 2 ? 1 : 2;
        const int rate = rates[v][(data[pos + 2] >> 2) & 3];
        const int bitrate = kbps[v ? 1 : 0][data[pos + 2] >> 4] * 1000;
        const int padding = (data[pos + 2] >> 1) & 1;
        offsets.push_back(pos);
        pos += (size_t)((v ? 72 : 144) * bitrate / rate + padding);
    }
    return offsets;
}

struct ReferenceCase {
    const char* name;
    uint16_t channels;
    uint32_t rate;
    uint32_t frameBytes;  // PCM bytes per Mp3Decode
};

const ReferenceCase s_references[] = {
    {"m1_44k_js128", 2, 44100, 4608},  // MPEG-1 joint stereo 128 kbit/s
    {"m1_44k_vbr_crc", 2, 44100, 4608}, // VBR, every frame with a CRC
    {"m1_44k_forced_ms", 2, 44100, 4608}, // mid/side in every frame
    {"m1_32k", 2, 32000, 4608},
    {"m1_48k", 2, 48000, 4608},
    {"m2_22k", 2, 22050, 2304},         // MPEG-2
    {"m25_11k_mono", 1, 11025, 1152},   // MPEG 2.5
    {"m25_8k_mono", 1, 8000, 1152},
    {"clip_44k", 2, 44100, 4608},       // loud enough to clip
};

double Psnr(const std::vector<int16_t>& a, const std::vector<int16_t>& b) {
    double sum = 0.0;
    for (size_t i = 0; i < a.size(); ++i) {
        const double d = (double)a[i] - (double)b[i];
        sum += d * d;
    }
    if (sum == 0.0)
        return 999.0;
    return 10.0 * log10(32767.0 * 32767.0 / (sum / (double)a.size()));
}

TEST_F(Mp3Test, MatchesMpg123AndFfmpeg) {
    for (const ReferenceCase& c : s_references) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> mp3 = Load(std::string(c.name) + ".mp3");
        ASSERT_FALSE(mp3.empty()) << "test files missing: run tools/refs/make_mp3_test_files.py";
        std::vector<uint32_t> sizes;
        int last = 99;
        const std::vector<int16_t> pcm = DecodeAll(mp3, &sizes, &last);
        EXPECT_EQ(m_format.formatTag, 1);
        EXPECT_EQ(m_format.channels, c.channels);
        EXPECT_EQ(m_format.samplesPerSec, c.rate);
        EXPECT_EQ(m_format.avgBytesPerSec, c.rate * c.channels * 2u);
        EXPECT_EQ(m_format.blockAlign, c.channels * 2u);
        EXPECT_EQ(m_format.bitsPerSample, 16);
        EXPECT_EQ(m_format.extraBytes, 0);
        EXPECT_EQ(last, 0);
        EXPECT_EQ(sizes.size(), FrameOffsets(mp3).size());
        for (uint32_t size : sizes)
            ASSERT_EQ(size, c.frameBytes);
        for (const char* ref : {"mpg123", "ffmpeg"}) {
            const std::vector<int16_t> expected = LoadPcm(std::string(c.name) + "." + ref + ".pcm");
            ASSERT_EQ(pcm.size(), expected.size()) << ref;
            size_t worst = 0;
            int worstDiff = 0;
            for (size_t i = 0; i < pcm.size(); ++i) {
                const int d = abs((int)pcm[i] - (int)expected[i]);
                if (d > worstDiff) {
                    worstDiff = d;
                    worst = i;
                }
            }
            EXPECT_LE(worstDiff, 1) << ref << " at sample " << worst;
            EXPECT_GE(Psnr(pcm, expected), 100.0) << ref;
        }
    }
}

TEST_F(Mp3Test, ClippingSaturates) {
    const std::vector<int16_t> pcm = DecodeAll(Load("clip_44k.mp3"));
    ASSERT_FALSE(pcm.empty());
    size_t high = 0;
    size_t low = 0;
    for (int16_t s : pcm) {
        high += s == 32767;
        low += s == -32768;
    }
    EXPECT_GT(high, 10u);
    EXPECT_GT(low, 10u);
}

TEST_F(Mp3Test, FrameBytes) {
    EXPECT_EQ(Mp3GetFrameBytes(32000, 2, 2), 4608u);
    EXPECT_EQ(Mp3GetFrameBytes(24000, 2, 2), 2304u);
    EXPECT_EQ(Mp3GetFrameBytes(44100, 1, 2), 2304u);
    EXPECT_EQ(Mp3GetFrameBytes(8000, 1, 2), 1152u);
    EXPECT_ASSERTS(Mp3GetFrameBytes(44100, 3, 2), "channels==1 || channels==2");
    EXPECT_ASSERTS(Mp3GetFrameBytes(44100, 2, 1), "bytesPerSample == 2");
}

TEST_F(Mp3Test, CallerPreconditions) {
    const std::vector<uint8_t> mp3 = Load("m2_22k.mp3");
    ASSERT_FALSE(mp3.empty());
    EXPECT_ASSERTS(Mp3Open(nullptr, mp3.data(), (uint32_t)mp3.size(), nullptr), "mp");
    ASSERT_TRUE(Mp3Open(m_stream.get(), mp3.data(), (uint32_t)mp3.size(), nullptr));
    uint8_t buf[16];
    uint8_t* dst = buf;
    uint32_t left = sizeof(buf);
    EXPECT_ASSERTS(Mp3Decode(nullptr, &dst, &left), "mp");
    EXPECT_ASSERTS(Mp3Decode(m_stream.get(), nullptr, &left), "dstPtr");
    EXPECT_ASSERTS(Mp3Decode(m_stream.get(), &dst, nullptr), "dstBytes");
}

// The frame search and the reservoir on altered files. Each case builds a
// block from the 44.1 kHz file and says what decoding it must give.
TEST_F(Mp3Test, SearchEdgeCases) {
    const std::vector<uint8_t> mp3 = Load("m1_44k_js128.mp3");
    const std::vector<uint8_t> other = Load("m1_48k.mp3");
    const std::vector<uint8_t> layer2 = Load("layer2.mp2");
    const std::vector<uint8_t> crcFile = Load("m1_44k_vbr_crc.mp3");
    ASSERT_FALSE(mp3.empty());
    ASSERT_FALSE(other.empty());
    ASSERT_FALSE(layer2.empty());
    ASSERT_FALSE(crcFile.empty());
    const std::vector<size_t> frames = FrameOffsets(mp3);
    const std::vector<size_t> otherFrames = FrameOffsets(other);
    ASSERT_GT(frames.size(), 10u);
    ASSERT_GT(otherFrames.size(), 2u);
    const std::vector<int16_t> whole = DecodeAll(mp3);
    ASSERT_FALSE(whole.empty());

    // Zeros before the first frame: found within 4096 bytes, not beyond.
    for (size_t zeros : {4000u, 5000u}) {
        std::vector<uint8_t> block(zeros, 0);
        block.insert(block.end(), mp3.begin(), mp3.end());
        EXPECT_EQ(Mp3Open(m_stream.get(), block.data(), (uint32_t)block.size(), nullptr), zeros == 4000)
            << zeros;
    }
    // No frame at all, and an empty block.
    EXPECT_FALSE(Mp3Open(m_stream.get(), layer2.data(), (uint32_t)layer2.size(), nullptr));
    EXPECT_FALSE(Mp3Open(m_stream.get(), nullptr, 0, nullptr));

    // A Layer II frame and a 48 kHz frame spliced in after frame 3: skipped,
    // the output is unchanged.
    for (int kind = 0; kind < 2; ++kind) {
        SCOPED_TRACE(kind ? "48 kHz frame" : "Layer II frame");
        std::vector<uint8_t> block(mp3.begin(), mp3.begin() + (ptrdiff_t)frames[3]);
        if (kind == 0)
            block.insert(block.end(), layer2.begin(), layer2.begin() + 400);
        else
            block.insert(block.end(), other.begin() + (ptrdiff_t)otherFrames[1],
                         other.begin() + (ptrdiff_t)otherFrames[2]);
        block.insert(block.end(), mp3.begin() + (ptrdiff_t)frames[3], mp3.end());
        EXPECT_EQ(DecodeAll(block), whole);
    }

    // The CRC is skipped, not checked: garbled CRCs decode the same.
    {
        const std::vector<int16_t> clean = DecodeAll(crcFile);
        std::vector<uint8_t> garbled = crcFile;
        size_t count = 0;
        for (size_t offset : FrameOffsets(crcFile)) {
            ASSERT_EQ(garbled[offset + 1] & 1, 0) << "frame without CRC";
            garbled[offset + 4] ^= 0x5A;
            garbled[offset + 5] ^= 0xC3;
            ++count;
        }
        EXPECT_GT(count, 10u);
        EXPECT_EQ(DecodeAll(garbled), clean);
    }

    // A stream cut at a frame whose data begins in the frame before: its
    // first frame gives no samples (0), which the caller takes for the end.
    {
        size_t cut = 0;
        for (size_t i = 1; i < frames.size() && !cut; ++i) {
            const size_t p = frames[i] + 4;
            const uint32_t mainDataBegin = ((uint32_t)mp3[p] << 1) | (mp3[p + 1] >> 7);
            if (mainDataBegin > 0)
                cut = frames[i];
        }
        ASSERT_NE(cut, 0u);
        const std::vector<uint8_t> block(mp3.begin() + (ptrdiff_t)cut, mp3.end());
        ASSERT_TRUE(Mp3Open(m_stream.get(), block.data(), (uint32_t)block.size(), nullptr));
        std::vector<uint8_t> out(MP3_FRAME_PCM_BYTES_MAX);
        uint8_t* dst = out.data();
        uint32_t left = (uint32_t)out.size();
        EXPECT_EQ(Mp3Decode(m_stream.get(), &dst, &left), 0);
        EXPECT_EQ(dst, out.data());
    }

    // A destination one byte too small: -2, nothing copied, the frame lost;
    // the next frame decodes on.
    {
        ASSERT_TRUE(Mp3Open(m_stream.get(), mp3.data(), (uint32_t)mp3.size(), nullptr));
        std::vector<uint8_t> out(MP3_FRAME_PCM_BYTES_MAX);
        uint8_t* dst = out.data();
        uint32_t left = MP3_FRAME_PCM_BYTES_MAX - 1;
        EXPECT_EQ(Mp3Decode(m_stream.get(), &dst, &left), -2);
        EXPECT_EQ(dst, out.data());
        EXPECT_EQ(left, MP3_FRAME_PCM_BYTES_MAX - 1);
        left = MP3_FRAME_PCM_BYTES_MAX;
        EXPECT_EQ(Mp3Decode(m_stream.get(), &dst, &left), 1);
        EXPECT_EQ(left, 0u);
        std::vector<int16_t> second(2304);
        for (size_t i = 0; i < second.size(); ++i)
            second[i] = (int16_t)(out[2 * i] | (out[2 * i + 1] << 8));
        EXPECT_EQ(second, std::vector<int16_t>(whole.begin() + 2304, whole.begin() + 4608));
    }

    // A block cut inside its last frame: the missing main data reads as
    // zeros, every frame still gives its samples.
    {
        const std::vector<uint8_t> block(mp3.begin(), mp3.begin() + (ptrdiff_t)(frames[8] + 100));
        std::vector<uint32_t> sizes;
        const std::vector<int16_t> pcm = DecodeAll(block, &sizes);
        EXPECT_EQ(sizes.size(), 9u);
        EXPECT_EQ(std::vector<int16_t>(pcm.begin(), pcm.begin() + 8 * 2304),
                  std::vector<int16_t>(whole.begin(), whole.begin() + 8 * 2304));
    }

    // Looping: Mp3Open on the same block starts over with the same output.
    EXPECT_EQ(DecodeAll(mp3), whole);
}

}  // namespace
