// Cube-map samples: the chunk import, the nearest sample and the map's
// general cube (the graphics layer is the recording fake: a "DDS " image
// with the cube bit decodes, anything else does not).
#include "engine/map/cubemap/cubemap.h"

#include <string>
#include <vector>

#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/map/maptest_images.h"
#include "testsupport/fakegr.h"
#include "testsupport/logcapture.h"
#include "testsupport/vh_test.h"

namespace {

using maptest::Bytes;
using maptest::Put32;
using maptest::PutF32;

// A DDS cube image head of 16 x 16 (128 bytes).
Bytes CubeImage() {
    // A DDS head is the 4-byte mark plus a 124-byte header. Bytes 12 and 16 are the low bytes of
    // height and width.
    Bytes out(128, 0);
    std::memcpy(out.data(), "DDS ", 4);
    out[4] = 124;
    out[12] = 16;
    out[16] = 16;
    out[113] = 0xFE;  // caps2: the cube and its six faces
    return out;
}

struct SampleSpec {
    float x, y, z;
    uint32_t flags;
    Bytes image;
};

// Writes the layout the importer expects: magic at 0, version at 4, tag 0 at 8, count at 9 and the
// first sample at 11. A sample is a 20-byte head (image size, x, y, z, flags) followed by its
// image, and 0xFF closes the list. The damage test patches bytes by these offsets.
Bytes Chunk(const std::vector<SampleSpec>& samples) {
    Bytes out;
    Put32(&out, 0x45425543);
    Put32(&out, 2);
    out.push_back(0);
    out.push_back((uint8_t)samples.size());
    out.push_back((uint8_t)(samples.size() >> 8));
    for (const SampleSpec& s : samples) {
        Put32(&out, (uint32_t)s.image.size());
        PutF32(&out, s.x);
        PutF32(&out, s.y);
        PutF32(&out, s.z);
        Put32(&out, s.flags);
        out.insert(out.end(), s.image.begin(), s.image.end());
    }
    out.push_back(0xFF);
    return out;
}

CubeMap* Import(const Bytes& chunk) {
    return CubeMapImport((unsigned)chunk.size(), chunk.data());
}

TEST(CubeMapTest, TheNearestSampleWinsAndTheEarlierOnATie) {
    std::vector<SampleSpec> samples;
    // The order matters: -50 is at index 2 and 50 at index 5, so a tie between them must go to
    // -50.
    const float xs[] = {100, 200, -50, 300, 400, 50};
    for (float x : xs)
        samples.push_back({x, 0, 0, 0, CubeImage()});
    CubeMap* set = Import(Chunk(samples));
    ASSERT_TRUE(set);
    ASSERT_EQ(CubeMapCount(set), 6u);
    // Samples 2 (-50) and 5 (50) are both 50 from the origin... and sample 0
    // at 100 is farther.
    const HGrTextureCube s2 = CubeMapGetNearest(set, {0, 0, 0});
    EXPECT_EQ(CubeMapGetNearest(set, {-50, 0, 0}), s2);
    EXPECT_NE(CubeMapGetNearest(set, {50, 0, 0}), s2);
    // Both squared distances are 2501 here, so the tie holds with a z offset too.
    EXPECT_EQ(CubeMapGetNearest(set, {0, 0, 1}), s2);
    // z counts.
    EXPECT_EQ(CubeMapGetNearest(set, {300, 0, 0}), CubeMapGetNearest(set, {310, 0, 40}));
    CubeMapDestroy(set);
}

TEST(CubeMapTest, AnEmptySetAnswersOneGreyCube) {
    // Clears the recorded calls, since the whole list is compared below.
    vhtest::FakeGrReset();
    CubeMap* set = CubeMapCreate();
    const HGrTextureCube first = CubeMapGetNearest(set, {1, 2, 3});
    ASSERT_TRUE(first);
    EXPECT_EQ(CubeMapGetNearest(set, {-100, 0, 0}), first);
    // Two lookups at different points leave a single build call, which shows that the default cube
    // is kept.
    EXPECT_EQ(vhtest::FakeGrCalls(), (std::vector<std::string>{"GrBuildTextureCubeColor(0xff808080, 0x0)"}));
    EXPECT_EQ(CubeMapGetGeneral(set, 1), nullptr);
    CubeMapDestroy(set);
}

TEST(CubeMapTest, TheGeneralCubeIsTheFirstSampleWhenItsFlagIsSet) {
    CubeMap* set = Import(Chunk({{0, 0, 0, 1, CubeImage()}, {10, 0, 0, 1, CubeImage()}}));
    ASSERT_TRUE(set);
    EXPECT_EQ(CubeMapGetGeneral(set, 0), nullptr);
    EXPECT_EQ(CubeMapGetGeneral(set, 2), nullptr);
    HGrTextureCube general = CubeMapGetGeneral(set, 1);
    ASSERT_TRUE(general);
    EXPECT_NE(general, CubeMapGetNearest(set, {0, 0, 0}));  // a new handle, closed by the caller
    // The duplicate is closed on its own; the set still closes its original handle afterwards.
    HandleClose(general);
    CubeMapDestroy(set);

    // Flags 2 leave bit 0 clear on the first sample. The second has it set, but only the first is
    // asked.
    CubeMap* clear = Import(Chunk({{0, 0, 0, 2, CubeImage()}, {10, 0, 0, 1, CubeImage()}}));
    ASSERT_TRUE(clear);
    EXPECT_EQ(CubeMapGetGeneral(clear, 1), nullptr);
    CubeMapDestroy(clear);
}

TEST(CubeMapTest, AnUndecodableSampleBecomesAWhiteCube) {
    vhtest::FakeGrReset();
    vhtest::LogCapture capture;
    Bytes broken = CubeImage();
    broken[113] = 0;  // no cube
    // A cube the decoder reads but no cube texture can hold (2 x 2, 16 x 12).
    Bytes tiny = CubeImage();
    // Height and width both become 2, a power of two but below the minimum of 4.
    tiny[12] = tiny[16] = 2;
    Bytes uneven = CubeImage();
    // Height 12 beside width 16 is large enough but not a power of two.
    uneven[12] = 12;
    // The third sample has no image bytes at all and must take the same fallback as a failed
    // decode.
    CubeMap* set = Import(Chunk({{0, 0, 0, 0, broken}, {5, 0, 0, 0, CubeImage()}, {9, 0, 0, 0, {}},
                                 {1, 0, 0, 0, tiny}, {2, 0, 0, 0, uneven}}));
    ASSERT_TRUE(set);
    EXPECT_EQ(CubeMapCount(set), 5u);
    const std::string white = "GrBuildTextureCubeColor(0xffffffff, 0x0)";
    // Images are decoded in chunk order, so the calls line up with the samples: only the second
    // reaches texture creation.
    EXPECT_EQ(vhtest::FakeGrCalls(),
              (std::vector<std::string>{white, "GrTextureCubeCreate(16x16, 1, 0x1)", white, white, white}));
    // Four of the five samples fall back, with one log line for each.
    std::vector<std::pair<int, std::wstring>> expect(
        4, {LOG_DIAGNOSTIC, L"Failed to load cubeMap sample cube texture data."});
    EXPECT_EQ(capture.Lines(), expect);
    CubeMapDestroy(set);
}

TEST(CubeMapTest, StructuralDamageFailsTheImport) {
    const Bytes good = Chunk({{0, 0, 0, 0, CubeImage()}});
    // The good chunk is 11 + 20 + 128 + 1 = 160 bytes. Setting byte 12 raises the image size from
    // 128 to 384, past the end. Cutting at 11 + 19 leaves the sample head one byte short. A count
    // of 2 makes the reader look for a second head where only the end tag is left.
    struct Case {
        const char* name;
        Bytes chunk;
    } cases[] = {
        {"magic", [&] { Bytes b = good; b[0] ^= 1; return b; }()},
        {"version", [&] { Bytes b = good; b[4] = 1; return b; }()},
        {"tag", [&] { Bytes b = good; b[8] = 1; return b; }()},
        {"no end", Bytes(good.begin(), good.end() - 1)},
        {"image past the chunk", [&] { Bytes b = good; b[12] = 1; return b; }()},
        {"short head", Bytes(good.begin(), good.begin() + 11 + 19)},
        {"count past the samples", [&] { Bytes b = good; b[9] = 2; return b; }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Import(c.chunk), nullptr);
    }
    // Destroying null must do nothing.
    CubeMapDestroy(nullptr);
}

}  // namespace
