// Cube textures: size checks, sharing of file cubes by name and single-level
// choice, render targets, the placeholder, and the back end's reads through
// the query table. DDS cube files are built here from the published layout.
#include "engine/gr/grtexcube.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "base/os/osalloc.h"
#include "base/rtl/log.h"
#include "engine/gr/gr_test.h"
#include "engine/gr/grtex2d_int.h"
#include "engine/gr/img/imgmem.h"
#include "testsupport/fakeexefile.h"
#include "testsupport/logcapture.h"

namespace {

using grtest::GrTest;
using vhtest::FakeExeFiles;

// Overwrites four bytes in the machine's own byte order, which must be little-endian to match DDS.
// The vector must already reach at + 4.
void Put32(std::vector<uint8_t>* out, size_t at, uint32_t value) {
    std::memcpy(out->data() + at, &value, 4);
}

// A DDS cube map of ARGB 8888 faces of side x side with `levels` levels;
// face f is filled with colours[f].
std::vector<uint8_t> CubeDds(uint32_t side, uint32_t levels, const uint32_t colours[6]) {
    // Four bytes of magic and the 124-byte header; fields not set below stay zero.
    std::vector<uint8_t> file(128);
    std::memcpy(file.data(), "DDS ", 4);
    Put32(&file, 4, 124);
    Put32(&file, 8, 0x1007 | (levels > 1 ? 0x20000 : 0));  // caps, height, width, format, mips
    Put32(&file, 12, side);
    Put32(&file, 16, side);
    Put32(&file, 28, levels);
    Put32(&file, 76, 32);          // pixel format record
    Put32(&file, 80, 0x41);        // RGB with alpha
    Put32(&file, 88, 32);          // bits
    Put32(&file, 92, 0x00FF0000);  // red
    Put32(&file, 96, 0x0000FF00);
    Put32(&file, 100, 0x000000FF);
    Put32(&file, 104, 0xFF000000);
    Put32(&file, 108, 0x1008 | (levels > 1 ? 0x400000 : 0));  // texture, complex, mip map
    Put32(&file, 112, 0xFE00);                                // cube map, all six faces
    // Each face is followed by its own smaller levels before the next face begins. Side 8 with one
    // level makes 128 + 6 * 64 * 4 = 1664 bytes.
    for (uint32_t f = 0; f < 6; ++f) {
        for (uint32_t level = 0; level < levels; ++level) {
            // Small levels stop at 1 x 1, as in GrTexCubeLevelDims.
            const uint32_t s = std::max(side >> level, 1u);
            for (uint32_t i = 0; i < s * s; ++i) {
                file.resize(file.size() + 4);
                Put32(&file, file.size() - 4, colours[f]);
            }
        }
    }
    return file;
}

// The low byte differs per face, so a swapped face shows up; the full alpha sets them apart from
// the transparent placeholder.
const uint32_t COLOURS[6] = {0xFF000001, 0xFF000002, 0xFF000003, 0xFF000004, 0xFF000005, 0xFF000006};

// Reads cubes through the recorded query table, as the back end does, and checks after each test
// that closing the handles freed every cube.
class GrTexCubeTest : public GrTest {
protected:
    void SetUp() override {
        GrTest::SetUp();
        m_files = std::make_unique<FakeExeFiles>();
        // Taken before the test makes a cube, so TearDown can compare against it.
        m_startCount = IGrTextureCubeGetCount();
        QuietDevice();
    }
    void TearDown() override {
        // Handles close before the fake files go, because a cube that is still loading closes its
        // file handle when it dies.
        for (HGrTextureCube cube : m_cubes)
            HandleClose(cube);
        EXPECT_EQ(IGrTextureCubeGetCount(), m_startCount) << "cube data left behind";
        m_files.reset();
        GrTest::TearDown();
    }

    // Each handle is kept and closed on its own, even when two of them share one cube.
    HGrTextureCube Keep(HGrTextureCube cube) {
        m_cubes.push_back(cube);
        return cube;
    }

    // More than a read: on a cube whose file is open but not loaded, this query forces the load.
    void GetInfo(HGrTextureCube cube, uint32_t dims[2], uint32_t* levels, uint32_t* flags) {
        reinterpret_cast<void (*)(uint32_t, uint32_t*, uint32_t*, uint32_t*)>(
            rec.queries->slot[DDI_QUERY_TEXTURE_GET_INFO])(IGrTextureCubeGetId(cube), dims, levels,
                                                           flags);
    }
    uint32_t Type(HGrTextureCube cube) {
        return reinterpret_cast<uint32_t (*)(uint32_t)>(rec.queries->slot[DDI_QUERY_TEXTURE_GET_TYPE])(
            IGrTextureCubeGetId(cube));
    }
    uint32_t Format(HGrTextureCube cube) {
        // The odd start value exposes a query that never writes the format.
        uint32_t format = 99, bits = 0;
        reinterpret_cast<int (*)(uint32_t, uint32_t, uint32_t*, uint32_t*)>(
            rec.queries->slot[DDI_QUERY_TEXTURE_GET_FORMAT])(IGrTextureCubeGetId(cube), 0, &format,
                                                             &bits);
        return format;
    }
    // Face f's level converted to ARGB 8888 into a 4 x 4 buffer.
    std::vector<uint32_t> Face(HGrTextureCube cube, uint32_t face, uint32_t level) {
        // The filler reveals pixels the blit left alone. The buffer holds 4 x 4 pixels at a pitch
        // of 16 bytes, so a larger level of a loaded cube would overrun it.
        std::vector<uint32_t> pixels(16, 0x12345678);
        reinterpret_cast<void (*)(uint32_t, uint32_t, void*, uint32_t, uint32_t, uint32_t)>(
            rec.queries->slot[DDI_QUERY_TEXTURE_CUBE_BLT])(IGrTextureCubeGetId(cube), face,
                                                           pixels.data(), GR_FORMAT_ARGB_8888, 16,
                                                           level);
        return pixels;
    }

    std::unique_ptr<FakeExeFiles> m_files;
    std::vector<HGrTextureCube> m_cubes;
    uint32_t m_startCount = 0;
};

TEST_F(GrTexCubeTest, CubesFromMemoryNeedPowerOfTwoSidesOfAtLeastFour) {
    const Coord2u four = {4, 4};
    void*** faces = ImgMemAllocBits(GR_FORMAT_ARGB_8888, four, 1);
    for (uint32_t f = 0; f < 6; ++f) {
        for (uint32_t i = 0; i < 16; ++i)
            static_cast<uint32_t*>(faces[f][0])[i] = COLOURS[f];
    }
    const uint32_t dims[2] = {4, 4};
    // Flags of 0 mean a copy, so faces remains the test's own and can be used again below.
    HGrTextureCube cube = Keep(GrTextureCubeCreate(faces, GR_FORMAT_ARGB_8888, dims, 1, 0));
    EXPECT_EQ(Type(cube), (uint32_t)DDI_TEXTURE_CUBE);
    uint32_t size[2], levels, flags;
    GetInfo(cube, size, &levels, &flags);
    EXPECT_EQ(size[0], 4u);
    // 4 x 4, 2 x 2 and 1 x 1, the last two built from the single level given.
    EXPECT_EQ(levels, 3u) << "the chain is built";
    for (uint32_t f = 0; f < 6; ++f) {
        EXPECT_EQ(Face(cube, f, 0), std::vector<uint32_t>(16, COLOURS[f])) << f;
        // Level 2 is one pixel; averaging a face of one colour keeps that colour.
        EXPECT_EQ(Face(cube, f, 2)[0], COLOURS[f]) << f;
    }

    // 2 is a power of two but too small, 6 is large enough but no power of two: one side length
    // for each check.
    const uint32_t two[2] = {2, 2}, six[2] = {6, 6};
    EXPECT_ASSERTS(GrTextureCubeCreate(faces, GR_FORMAT_ARGB_8888, two, 1, 0),
                   "!CIGrTextureCubeData::CheckDimsError(dims)");
    EXPECT_ASSERTS(GrTextureCubeCreate(faces, GR_FORMAT_ARGB_8888, six, 1, 0),
                   "!CIGrTextureCubeData::CheckDimsError(dims)");
    EXPECT_ASSERTS(GrTextureCubeCreate(faces, GR_FORMAT_ARGB_8888, dims, 1,
                                       GR_TEXTURE_ENABLE_MODIFICATION),
                   "!(flags & GR_TEXTURE_ENABLE_MODIFICATION)");
    EXPECT_ASSERTS(GrTextureCubeCreateFromFile(L"a.dds", GR_TEXTURE_CURSOR), "!(flags & GR_TEXTURE_CURSOR)");

    // Handed over, a well-formed block is the cube's own.
    HGrTextureCube taken = Keep(GrTextureCubeCreate(faces, GR_FORMAT_ARGB_8888, dims, 1,
                                                    GR_TEXTURE_TRANSFER_OWNERSHIP | GR_TEXTURE_NO_MIPS));
    // GR_TEXTURE_NO_MIPS limits the chain to one level, which is all the block holds. The cube
    // frees the block in TearDown, so the test doesn't.
    EXPECT_EQ(Face(taken, 5, 0), std::vector<uint32_t>(16, COLOURS[5]));
}

TEST_F(GrTexCubeTest, FileCubesLoadLaterAndAreSharedByNameAndSingleLevelChoice) {
    m_files->SetFile(L"C:\\sky\\day.dds", CubeDds(8, 1, COLOURS));
    HGrTextureCube first = Keep(GrTextureCubeCreateFromFile(L"C:\\sky\\day.dds", 0));
    HGrTextureCube second = Keep(GrTextureCubeCreateFromFile(L"C:\\sky\\day.dds", 0));
    HGrTextureCube single = Keep(GrTextureCubeCreateFromFile(L"C:\\sky\\day.dds", GR_TEXTURE_NO_MIPS));
    // The second request finds the first one's entry although its pixels haven't arrived yet.
    EXPECT_EQ(IGrTextureCubeGetId(first), IGrTextureCubeGetId(second));
    // The mip key is 1 for the first cube and 0 for this one, so they are separate entries that
    // each read the file.
    EXPECT_NE(IGrTextureCubeGetId(first), IGrTextureCubeGetId(single));

    // Before the pixels: the placeholder's size and format; level 3 is 1 x 1.
    uint32_t size[2], levels, flags;
    EXPECT_EQ(Format(first), (uint32_t)GR_FORMAT_DXT1);
    const std::vector<uint32_t> corner = Face(first, 2, 3);
    // Zero alpha marks the transparent placeholder.
    EXPECT_EQ(corner[0] >> 24, 0u);
    // Only one pixel was written, so the next still holds the filler.
    EXPECT_EQ(corner[1], 0x12345678u);

    m_files->CompleteAll();
    // Both entries were stamped in the frame they were made, so the tenth update is the first to
    // try them. At 1664 bytes each, they fit in one frame's budget.
    for (int i = 0; i < 10; ++i)
        GrTextureCubeUpdate();
    GetInfo(first, size, &levels, &flags);
    EXPECT_EQ(size[0], 8u);
    EXPECT_EQ(levels, 4u);
    EXPECT_EQ(Format(first), (uint32_t)GR_FORMAT_ARGB_8888);
    // Level 1 is 4 x 4 and fills the Face buffer exactly; level 0, at 8 x 8, wouldn't fit.
    EXPECT_EQ(Face(first, 3, 1)[0], COLOURS[3]);
    GetInfo(single, size, &levels, &flags);
    EXPECT_EQ(levels, 1u);
}

TEST_F(GrTexCubeTest, AWaitingFileIsTriedAgainEveryTenFrames) {
    m_files->SetFile(L"C:\\sky\\dawn.dds", CubeDds(8, 1, COLOURS));
    m_files->SetFile(L"C:\\sky\\dusk.dds", CubeDds(8, 1, COLOURS));
    // Tried when made; read at once, the first file waits only for its turn.
    HGrTextureCube dawn = Keep(GrTextureCubeCreateFromFile(L"C:\\sky\\dawn.dds", 0));
    // Ends the read without a frame passing, which leaves the retry interval as the only thing to
    // wait for.
    m_files->CompleteNext();
    for (int i = 1; i < 10; ++i) {
        GrTextureCubeUpdate();
        // Asks for the format because GetFormat never starts a load; GetInfo would force it and
        // spoil the count.
        ASSERT_EQ(Format(dawn), (uint32_t)GR_FORMAT_DXT1) << "frame " << i;
    }
    // The tenth frame after creation, when the difference first reaches 10.
    GrTextureCubeUpdate();
    EXPECT_EQ(Format(dawn), (uint32_t)GR_FORMAT_ARGB_8888);

    // A file still being read when its turn comes waits ten more frames.
    HGrTextureCube dusk = Keep(GrTextureCubeCreateFromFile(L"C:\\sky\\dusk.dds", 0));
    // The tenth update tries the file, finds it still being read and stamps it anew.
    for (int i = 0; i < 10; ++i)
        GrTextureCubeUpdate();
    // The data is there now, but the next nine frames are still too close to the last attempt.
    m_files->CompleteAll();
    for (int i = 1; i < 10; ++i) {
        GrTextureCubeUpdate();
        ASSERT_EQ(Format(dusk), (uint32_t)GR_FORMAT_DXT1) << "frame " << i;
    }
    GrTextureCubeUpdate();
    EXPECT_EQ(Format(dusk), (uint32_t)GR_FORMAT_ARGB_8888);
}

// The message is the whole log line, with the file name already filled in.
struct BadCubeCase {
    const wchar_t* path;
    std::vector<uint8_t> bytes;
    const wchar_t* message;
};

TEST_F(GrTexCubeTest, BadCubeFilesLogAndShowThePlaceholder) {
    // All black and clear: the colours don't matter, as these files are refused for their size.
    const uint32_t plain[6] = {};
    const BadCubeCase cases[] = {
        {L"C:\\sky\\small.dds", CubeDds(2, 1, plain), L"Cube texture 'C:\\sky\\small.dds' dimensions too small"},
        {L"C:\\sky\\six.dds", CubeDds(6, 1, plain),
         L"Cube texture 'C:\\sky\\six.dds' dimensions not a power of two"},
        {L"C:\\sky\\junk.dds", std::vector<uint8_t>(200, 7), L"Cube texture 'C:\\sky\\junk.dds' format unrecognized"},
    };
    for (const BadCubeCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.path)));
        m_files->SetFile(c.path, c.bytes);
        // A fresh capture per case, so the count of one covers this file alone.
        vhtest::LogCapture log;
        HGrTextureCube cube = Keep(GrTextureCubeCreateFromFile(c.path, 0));
        uint32_t size[2], levels, flags;
        GetInfo(cube, size, &levels, &flags);  // reads it now
        EXPECT_EQ(log.Count(LOG_DIAGNOSTIC, c.message), 1u);
        EXPECT_EQ(size[0], 4u);
        // The placeholder's full chain: 4 x 4, 2 x 2 and 1 x 1.
        EXPECT_EQ(levels, 3u);
        EXPECT_EQ(Format(cube), (uint32_t)GR_FORMAT_DXT1);
        for (uint32_t pixel : Face(cube, 4, 0))
            EXPECT_EQ(pixel >> 24, 0u);
    }

    vhtest::LogCapture log;
    HGrTextureCube missing = Keep(GrTextureCubeCreateFromFile(L"C:\\sky\\none.dds", GR_TEXTURE_NO_MIPS));
    // The first load step, made during creation, already finds the file missing, so the line is
    // logged before any frame update.
    EXPECT_EQ(log.Count(LOG_DIAGNOSTIC, L"Cube texture 'C:\\sky\\none.dds' file not found"), 1u);
    uint32_t size[2], levels, flags;
    GetInfo(missing, size, &levels, &flags);
    // GR_TEXTURE_NO_MIPS holds for the placeholder too.
    EXPECT_EQ(levels, 1u);
    for (uint32_t pixel : Face(missing, 0, 0))
        EXPECT_EQ(pixel >> 24, 0u);
    // A second request of a name that failed finds the same placeholder.
    HGrTextureCube again = Keep(GrTextureCubeCreateFromFile(L"C:\\sky\\six.dds", 0));
    // The bad file's entry is still cached and its first handle is still open, so this request
    // shares that cube. A missing file's entry would be gone.
    EXPECT_EQ(Format(again), (uint32_t)GR_FORMAT_DXT1);
}

TEST_F(GrTexCubeTest, ARenderTargetKeepsNoPixels) {
    const Coord2u dims = {16, 16};
    void*** faces = ImgMemAllocBits(GR_FORMAT_XRGB_8888, dims, 1);
    const uint32_t size[2] = {16, 16};
    HGrTextureCube target = Keep(GrTextureCubeCreate(faces, GR_FORMAT_XRGB_8888, size, 1,
                                                     DDI_TEXTURE_RENDER_TARGET));
    // Ownership wasn't handed over and a render target copies nothing, so the block can go at
    // once.
    MemFree(faces);
    uint32_t info[2], levels, flags;
    GetInfo(target, info, &levels, &flags);
    // Size and format are answered without pixels; a file cube in that state would report 4 x 4
    // DXT1.
    EXPECT_EQ(info[0], 16u);
    EXPECT_EQ(levels, 1u);
    EXPECT_TRUE(flags & DDI_TEXTURE_RENDER_TARGET);
    EXPECT_EQ(Format(target), (uint32_t)GR_FORMAT_XRGB_8888);
    std::vector<uint32_t> pixels(16);
    // The back end mustn't ask for pixels here: a render target gets an assertion, not the
    // placeholder.
    EXPECT_ASSERTS(DdiTextureCubeBlt(IGrTextureCubeGetId(target), 0, pixels.data(),
                                     GR_FORMAT_ARGB_8888, 16, 0),
                   "!(m_flags & DDI_TEXTURE_RENDER_TARGET)");
}

}  // namespace
