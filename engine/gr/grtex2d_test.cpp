// 2-D textures: loading from files frame by frame (over the recording fake of
// the exe API's files), sharing by name, the placeholder of failed files,
// creation from bits, and the back end's queries called through the query
// table as the back end calls them.
#include "engine/gr/grtex2d.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/os/osalloc.h"
#include "base/rtl/log.h"
#include "engine/gr/gr_test.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grtex2d_int.h"
#include "engine/gr/img/imgdxt.h"
#include "engine/gr/img/imgmem.h"
#include "engine/gr/img/imgprec.h"
#include "testsupport/fakeexefile.h"
#include "testsupport/logcapture.h"

namespace {

using grtest::GrTest;
using vhtest::FakeExeFiles;

// A TGA file of one colour.
std::vector<uint8_t> TgaFile(uint32_t width, uint32_t height, uint32_t argb) {
    // A single level is enough: textures made from this file get the rest of their chain from the
    // loader.
    const Coord2u dims = {width, height};
    void** image = ImgMemAlloc(GR_FORMAT_ARGB_8888, dims, 1, nullptr);
    for (uint32_t i = 0; i < width * height; ++i)
        static_cast<uint32_t*>(image[0])[i] = argb;
    TArray<uint8_t> out;
    EXPECT_EQ(GrImageEncodeByName(L"tga", image, nullptr, GR_FORMAT_ARGB_8888, dims, 1, &out), 1);
    // One free releases the whole image, because the level pointers and the texels sit in the same
    // block.
    MemFree(image);
    return std::vector<uint8_t>(out.Ptr(), out.Ptr() + out.Count());
}

// A DCX file of a P 8 image of `pages` levels, written by the library's
// writer; level k holds palette entry 16 k + 3 everywhere, a grey step.
std::vector<uint8_t> DcxFile(Coord2u dims, uint32_t pages) {
    // ImgMemAlloc sets this to the palette of the new image, so the palette goes with the block
    // when the image is freed.
    uint32_t* palette = nullptr;
    void** image = ImgMemAlloc(GR_FORMAT_P_8, dims, pages, &palette);
    for (uint32_t i = 0; i < 256; ++i)
        palette[i] = 0xFF000000 | i * 0x010101;
    for (uint32_t k = 0; k < pages; ++k) {
        // A side that has shrunk to nothing counts as 1: at level 3 a 4096 x 4 image is 512 wide,
        // and 4 >> 3 is 0, so the height becomes 1.
        const uint32_t w = dims.x >> k ? dims.x >> k : 1, h = dims.y >> k ? dims.y >> k : 1;
        // P 8 holds one byte per texel, so w * h is also the byte count. The value must fit a
        // byte: level 12 gives 195, and the 16 k + 3 pattern holds up to level 15 (243).
        std::memset(image[k], (int)(16 * k + 3), w * h);
    }
    TArray<uint8_t> out;
    EXPECT_EQ(GrImageEncodeByName(L"dcx", image, palette, GR_FORMAT_P_8, dims, pages, &out), 1);
    MemFree(image);
    return std::vector<uint8_t>(out.Ptr(), out.Ptr() + out.Count());
}

// The cast is unchecked. It is right only for 2-D textures, since a reference object can also hold
// cube texture data.
CIGrTexture2dData* DataOf(HGrTexture texture) {
    return static_cast<CIGrTexture2dData*>(IGrTextureRefOf(texture)->m_data);
}

// Fixture that runs the texture code over fake files and checks after each test that no texture
// data is left. Tests register handles with Keep, move the loader on with Frames and complete
// reads through m_files, while GetInfo, Format and Pixels go through the query table and so take
// the back end's route.
class GrTex2dTest : public GrTest {
protected:
    void SetUp() override {
        GrTest::SetUp();
        m_files = std::make_unique<FakeExeFiles>();
        // The baseline is taken before the test creates anything, so TearDown compares only what
        // the test itself added.
        m_startCount = IGrTextureGetCount();
        QuietDevice();
    }
    // Handles are closed while the fake files still exist, because a texture with a read under way
    // holds an open file of theirs. The count is checked after the last close and before the base
    // class shuts down.
    void TearDown() override {
        for (HGrTexture texture : m_textures)
            HandleClose(texture);
        EXPECT_EQ(IGrTextureGetCount(), m_startCount) << "texture data left behind";
        m_files.reset();
        GrTest::TearDown();
    }

    // Hands the handle to TearDown for closing. A test that closes a kept handle itself must also
    // take it out of m_textures, or it would be closed twice.
    HGrTexture Keep(HGrTexture texture) {
        m_textures.push_back(texture);
        return texture;
    }

    // Each call is one loader frame, the unit in which the 10-frame wait between attempts on a
    // file is counted.
    void Frames(int count) {
        for (int i = 0; i < count; ++i)
            GrTextureFrameUpdate();
    }

    // The back end's queries, through the table it was given.
    template <class F>
    F Query(uint32_t slot) {
        // The slot is untyped, so F must match the signature of that query exactly; the compiler
        // cannot catch a mismatch.
        return reinterpret_cast<F>(rec.queries->slot[slot]);
    }
    // This query finishes loading and pending work first, so a test that expects a texture not to
    // be ready must check that before calling it.
    void GetInfo(HGrTexture texture, uint32_t dims[2], uint32_t* levels, uint32_t* flags) {
        Query<void (*)(uint32_t, uint32_t*, uint32_t*, uint32_t*)>(DDI_QUERY_TEXTURE_GET_INFO)(
            IGrTextureGetId(texture), dims, levels, flags);
    }
    uint32_t Format(HGrTexture texture, uint32_t alternative, uint32_t* bitCount = nullptr) {
        // The start values make an output the query failed to write stand out in the comparisons
        // of the caller.
        uint32_t format = 99, bits = 99;
        const int result = Query<int (*)(uint32_t, uint32_t, uint32_t*, uint32_t*)>(
            DDI_QUERY_TEXTURE_GET_FORMAT)(IGrTextureGetId(texture), alternative, &format, &bits);
        // The return value and the format must agree: 1 comes with a real format, 0 with
        // GR_FORMATS.
        EXPECT_EQ(result, format < GR_FORMATS ? 1 : 0);
        if (bitCount)
            *bitCount = bits;
        return format;
    }
    // Level `level` converted to ARGB 8888 by the back end's copy query.
    std::vector<uint32_t> Pixels(HGrTexture texture, uint32_t level, uint32_t width, uint32_t height) {
        // Texels the copy does not write keep this marker, which lets a test see where a level
        // ended.
        std::vector<uint32_t> pixels(width * height, 0x12345678);
        Query<void (*)(uint32_t, void*, uint32_t, uint32_t, uint32_t)>(DDI_QUERY_TEXTURE_BLT)(
            IGrTextureGetId(texture), pixels.data(), GR_FORMAT_ARGB_8888, width * 4, level);
        return pixels;
    }

    std::unique_ptr<FakeExeFiles> m_files;
    // Handles that TearDown closes, in the order they were kept; some tests rely on that order
    // when they remove one.
    std::vector<HGrTexture> m_textures;
    uint32_t m_startCount = 0;
};

// ---------------------------------------------------------------------------
// Files.

TEST_F(GrTex2dTest, FilesLoadAFewFramesLaterAndAreSharedByNameAndMipKey) {
    m_files->SetFile(L"C:\\art\\stone.tga", TgaFile(16, 8, 0xFF204060));
    // Four creations add three data objects: first and second share one, single differs in its mip
    // key and upper in the case of its name.
    const uint32_t before = IGrTextureGetCount();
    HGrTexture first = Keep(GrTextureCreateFromFile(L"C:\\art\\stone.tga", 0));
    HGrTexture second = Keep(GrTextureCreateFromFile(L"C:\\art\\stone.tga", 0));
    HGrTexture single = Keep(GrTextureCreateFromFile(L"C:\\art\\stone.tga", GR_TEXTURE_NO_MIPS));
    HGrTexture upper = Keep(GrTextureCreateFromFile(L"C:\\ART\\STONE.TGA", 0));
    // One read-only reference object for both read-only users.
    EXPECT_EQ(IGrTextureRefOf(first), IGrTextureRefOf(second));
    EXPECT_NE(IGrTextureGetId(single), IGrTextureGetId(first));
    EXPECT_NE(IGrTextureGetId(upper), IGrTextureGetId(first)) << "the cache's hash keeps case";
    EXPECT_EQ(IGrTextureGetCount(), before + 3);

    // The reads are under way but not finished: nothing is ready, however
    // many frames pass.
    Frames(20);
    // Frames alone do not finish a read; the fake completes it only when CompleteAll is called.
    EXPECT_FALSE(IGrTextureIsReady(first));
    m_files->CompleteAll();
    Frames(9);  // each file waits 10 frames between attempts
    Frames(10);
    // The 19 frames since the reads completed are more than one full wait of 10, so every file has
    // had another attempt, and three files this small stay well under the 64 KiB a frame.
    for (HGrTexture texture : {first, single, upper})
        EXPECT_TRUE(IGrTextureIsReady(texture));

    uint32_t dims[2], levels, flags;
    GetInfo(first, dims, &levels, &flags);
    EXPECT_EQ(dims[0], 16u);
    EXPECT_EQ(dims[1], 8u);
    // The full chain runs until both sides are 1: 16 x 8, 8 x 4, 4 x 2, 2 x 1, 1 x 1.
    EXPECT_EQ(levels, 5u);
    GetInfo(single, dims, &levels, &flags);
    EXPECT_EQ(levels, 1u);
    // NO_MIPS brings FULL_DETAIL with it, so the one flag passed in (0x20) is stored as 0x30.
    EXPECT_EQ(flags, (uint32_t)(GR_TEXTURE_NO_MIPS | GR_TEXTURE_FULL_DETAIL));
    EXPECT_EQ(Format(first, 0), (uint32_t)GR_FORMAT_ARGB_8888);
    // Level 2 of 16 x 8 is 4 x 2, hence 8 texels. Filtering a single colour leaves it unchanged,
    // so the built level can be compared exactly.
    EXPECT_EQ(Pixels(first, 2, 4, 2), std::vector<uint32_t>(8, 0xFF204060));
}

TEST_F(GrTex2dTest, AWaitingFileLoadsAtOnceWhenTheBackEndAsks) {
    m_files->SetFile(L"C:\\art\\wood.tga", TgaFile(8, 8, 0xFF808080));
    HGrTexture texture = Keep(GrTextureCreateFromFile(L"C:\\art\\wood.tga", 0));
    // This has to come before GetInfo, which would load the file and hide the waiting state.
    EXPECT_FALSE(IGrTextureIsReady(texture));
    uint32_t dims[2], levels, flags;
    GetInfo(texture, dims, &levels, &flags);  // waits for the read
    EXPECT_TRUE(IGrTextureIsReady(texture));
    EXPECT_EQ(dims[0], 8u);
    EXPECT_EQ(levels, 4u);
}

TEST_F(GrTex2dTest, AFileOfTheLongestChainsLoadsWithEveryLevel) {
    // 13 levels of 4096 x 4, paletted: the loader takes no palette, so the
    // whole chain is converted to RGB 888 in one blit.
    const std::vector<uint8_t> file = DcxFile(Coord2u{4096, 4}, 13);
    // Level 0 alone takes 4096 * 4 = 16384 bytes unpacked, so a smaller file shows that the writer
    // packed the levels.
    EXPECT_LT(file.size(), 16384u);
    m_files->SetFile(L"C:\\art\\strip.dcx", file);
    HGrTexture texture = Keep(GrTextureCreateFromFile(L"C:\\art\\strip.dcx", 0));
    uint32_t dims[2], levels, flags;
    GetInfo(texture, dims, &levels, &flags);
    ASSERT_TRUE(IGrTextureIsReady(texture));
    EXPECT_EQ(dims[0], 4096u);
    // 4096 is 2 to the 12th, so halving down to 1 gives 13 levels; the short side stays at 1 from
    // level 2 on.
    EXPECT_EQ(levels, 13u);
    EXPECT_EQ(DataOf(texture)->m_format, (uint32_t)GR_FORMAT_RGB_888);
    // The first level and the two smallest: level 11 is 2 x 1 and level 12 is 1 x 1.
    for (uint32_t level : {0u, 11u, 12u}) {
        // The palette entry that DcxFile wrote is also its grey value. Level 12 gives 16 * 12 + 3
        // = 195, or 0xC3, so the texel is 0xFFC3C3C3.
        const uint32_t grey = 16 * level + 3;
        const uint32_t width = 4096 >> level, height = 4 >> level ? 4 >> level : 1;
        EXPECT_EQ(Pixels(texture, level, width, height),
                  std::vector<uint32_t>(width * height, 0xFF000000 | grey * 0x010101))
            << "level " << level;
    }
    // The same strip one pixel high decodes the same way and is then
    // refused for its size.
    m_files->SetFile(L"C:\\art\\line.dcx", DcxFile(Coord2u{4096, 1}, 13));
    vhtest::LogCapture log;
    HGrTexture line = Keep(GrTextureCreateFromFile(L"C:\\art\\line.dcx", 0));
    IGrTextureMakeReady(line);
    EXPECT_EQ(log.Count(LOG_DIAGNOSTIC, L"Texture 'C:\\art\\line.dcx' dimensions too small"), 1u);
    GetInfo(line, dims, &levels, &flags);
    EXPECT_EQ(dims[0], 4u) << "the placeholder";
}

// One faulty file and the exact log line it must cause; the line contains the path.
struct BadFileCase {
    const wchar_t* path;
    std::vector<uint8_t> bytes;
    const wchar_t* message;
};

TEST_F(GrTex2dTest, BadFilesLogWhyAndShowTheTransparentPlaceholder) {
    // Each file fails a different check. 2 x 8 has a side below 4, 12 x 16 passes that check but
    // 12 is not a power of two, and the 40 equal bytes are taken by no reader.
    const BadFileCase cases[] = {
        {L"C:\\art\\thin.tga", TgaFile(2, 8, 0xFFFFFFFF), L"Texture 'C:\\art\\thin.tga' dimensions too small"},
        {L"C:\\art\\odd.tga", TgaFile(12, 16, 0xFFFFFFFF),
         L"Texture 'C:\\art\\odd.tga' dimensions not a power of two"},
        {L"C:\\art\\junk.tga", std::vector<uint8_t>(40, 0x5A), L"Texture 'C:\\art\\junk.tga' format unrecognized"},
    };
    for (const BadFileCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.path)));
        m_files->SetFile(c.path, c.bytes);
        vhtest::LogCapture log;
        HGrTexture texture = Keep(GrTextureCreateFromFile(c.path, 0));
        // Creation only starts the load, so a fault in the content cannot be known yet. MakeReady
        // then waits for the read and decodes, which is where the single line comes from.
        EXPECT_EQ(log.Lines().size(), 0u);
        IGrTextureMakeReady(texture);
        EXPECT_EQ(log.Count(LOG_DIAGNOSTIC, c.message), 1u);
        EXPECT_EQ(log.Lines().size(), 1u);
        uint32_t dims[2], levels, flags;
        GetInfo(texture, dims, &levels, &flags);
        EXPECT_EQ(dims[0], 4u);
        EXPECT_EQ(dims[1], 4u);
        // A failed file counts as loaded with the placeholder, so it has the full 4, 2, 1 chain. A
        // texture still without bits answers the same 4 x 4 but only one level.
        EXPECT_EQ(levels, 3u);
        EXPECT_EQ(Format(texture, 0), (uint32_t)GR_FORMAT_DXT1);
        for (uint32_t pixel : Pixels(texture, 0, 4, 4))
            EXPECT_EQ(pixel >> 24, 0u) << "transparent";
    }

    // A disk file that does not exist fails at once.
    vhtest::LogCapture log;
    HGrTexture missing = Keep(GrTextureCreateFromFile(L"C:\\art\\missing.tga", 0));
    EXPECT_EQ(log.Count(LOG_DIAGNOSTIC, L"Texture 'C:\\art\\missing.tga' file not found"), 1u);
    // The missing path is settled at creation: the texture is ready at once, without a frame or a
    // wait.
    EXPECT_TRUE(IGrTextureIsReady(missing));
    EXPECT_EQ(Format(missing, 0), (uint32_t)GR_FORMAT_DXT1);
    // Thirty frames span several 10-frame waits, so a retry would have added a second line to the
    // log.
    Frames(30);
    EXPECT_EQ(log.Lines().size(), 1u) << "no retry of a missing disk file";
}

TEST_F(GrTex2dTest, AnArchiveFileNotYetThereWaitsWithoutALogLine) {
    m_files->SetFile(L"C:\\vh\\Vh.dat", {});
    HArchive archive = ArchiveOpen(L"C:\\vh\\Vh.dat", FILE_OPEN_READ | FILE_OPEN_WRITE);
    ASSERT_TRUE(archive);
    // Lets file work started by the open finish before textures look for files in the archive.
    m_files->CompleteAll();
    ArchiveSetDefault(archive);
    wchar_t path[3];
    // The path is made from an archive id. That selects the quiet retry, whereas a missing disk
    // path fails at once with a log line.
    FileIdToPath(0x12345, path);
    {
        vhtest::LogCapture log;
        // The handle is not passed to Keep, because it has to be closed in this block, before the
        // archive goes.
        HGrTexture texture = GrTextureCreateFromFile(path, 0);
        // Over 35 frames the loader tries the file several times, and none of the attempts may
        // log.
        Frames(35);
        EXPECT_FALSE(IGrTextureIsReady(texture));
        uint32_t dims[2], levels, flags;
        GetInfo(texture, dims, &levels, &flags);  // nothing to wait for
        EXPECT_EQ(dims[0], 4u);
        EXPECT_EQ(levels, 1u);
        // Being asked for its info does not turn the waiting texture into a failed one; it stays
        // in line for later attempts.
        EXPECT_FALSE(IGrTextureIsReady(texture));
        EXPECT_EQ(log.Lines().size(), 0u);
        HandleClose(texture);
    }
    // The archive stops being the default before its handle is closed, so no lookup can reach a
    // closed archive.
    ArchiveSetDefault(nullptr);
    HandleClose(archive);
    m_files->CompleteAll();
}

// ---------------------------------------------------------------------------
// Textures from memory.

TEST_F(GrTex2dTest, BitsAreCopiedOrTakenOverAndTheChainIsBuilt) {
    const uint32_t dims[2] = {8, 8};
    void* level[4];
    // A count of 0 allocates the full chain, here 8, 4, 2 and 1. Only level 0 is filled below, so
    // correct smaller levels in a texture can only come from the mip builder.
    void* block = GrImageAlloc(GR_FORMAT_ARGB_8888, dims, 0, level);
    for (uint32_t i = 0; i < 64; ++i)
        static_cast<uint32_t*>(level[0])[i] = 0xFF00FF00;

    // A copy: the caller's block stays the caller's.
    HGrTexture copied = Keep(GrTextureCreate(block, GR_FORMAT_ARGB_8888, dims, 1, 0));
    EXPECT_NE(DataOf(copied)->m_bits, static_cast<void**>(block));
    EXPECT_EQ(Pixels(copied, 3, 1, 1), std::vector<uint32_t>(1, 0xFF00FF00)) << "levels built";

    // A well-formed block of the texture's level count is taken over.
    HGrTexture taken = Keep(GrTextureCreate(block, GR_FORMAT_ARGB_8888, dims, 1,
                                            GR_TEXTURE_TRANSFER_OWNERSHIP));
    // The block qualifies because it has room for all four levels, although the call gives only
    // one. From here the texture owns it, which is why the test does not free it.
    EXPECT_EQ(DataOf(taken)->m_bits, static_cast<void**>(block));
    EXPECT_EQ(Pixels(taken, 2, 2, 2), std::vector<uint32_t>(4, 0xFF00FF00));

    // A block of fewer levels than the texture is copied and freed.
    void* small = GrImageAlloc(GR_FORMAT_ARGB_8888, dims, 1, level);
    // level now points into the new block; 8 x 8 texels of 4 bytes are 256 bytes.
    std::memset(level[0], 0, 256);
    HGrTexture rejected = Keep(GrTextureCreate(small, GR_FORMAT_ARGB_8888, dims, 1,
                                               GR_TEXTURE_TRANSFER_OWNERSHIP));
    // Creation has already freed this block, so only its address is compared. The copy was made
    // while the block still existed, so the two addresses must differ.
    EXPECT_NE(DataOf(rejected)->m_bits, static_cast<void**>(small));
    EXPECT_EQ(DataOf(rejected)->m_levels, 4u);

    // A forced level count replaces the chain.
    HGrTexture forced = Keep(GrTextureCreate(DataOf(copied)->m_bits, GR_FORMAT_ARGB_8888, dims, 2,
                                             GR_TEXTURE_FORCE_MIP_LEVELS));
    // Without the flag, an 8 x 8 texture would get four levels however many were given.
    EXPECT_EQ(DataOf(forced)->m_levels, 2u);
}

TEST_F(GrTex2dTest, AChainOf4096SquaredIsCopiedWhole) {
    // 13 levels, each of one DXT1 colour of its own.
    const uint32_t dims[2] = {4096, 4096};
    void* level[16] = {};
    void* block = GrImageAlloc(GR_FORMAT_DXT1, dims, 0, level);
    uint32_t colors[13];
    for (uint32_t k = 0; k < 13; ++k) {
        ASSERT_NE(level[k], nullptr);
        const uint32_t side = 4096 >> k;
        // Sides round up to whole blocks, so the 2 x 2 and 1 x 1 levels still take one block each.
        const uint32_t blocks = ((side + 3) / 4) * ((side + 3) / 4);
        uint32_t solid[2];
        // Each level gets its own 5-6-5 colour within the channel ranges: at k = 12 red is 24,
        // green 15 and blue 12. A level copied to the wrong place would therefore show.
        const uint32_t r = 2 * k, g = 63 - 4 * k, b = k;
        // The channels are widened to 8 bits by repeating their top bits, so they match 5-6-5
        // values exactly: red 24 becomes 192 | 6 = 198.
        ImgPrecSolidColorBlock(solid,
                               0xFF000000 | (r << 3 | r >> 2) << 16 | (g << 2 | g >> 4) << 8 |
                                   (b << 3 | b >> 2),
                               false);
        uint32_t pixels[16];
        ImgDxtDecodeBlock(pixels, solid, IMG_DXT_ALPHA_PUNCH, IMG_DXT_COLOR_PLAIN);
        // The expected colour is taken from the decoder, not from the input, so rounding in the
        // block format cannot upset the comparison. The block is solid, so one pixel stands for
        // all 16.
        colors[k] = pixels[0];
        // A DXT1 block is 8 bytes, so block b begins at word 2 * b.
        for (uint32_t b = 0; b < blocks; ++b)
            std::memcpy(static_cast<uint32_t*>(level[k]) + 2 * b, solid, sizeof solid);
    }
    HGrTexture copied = Keep(GrTextureCreate(block, GR_FORMAT_DXT1, dims, 13, 0));
    EXPECT_NE(DataOf(copied)->m_bits, static_cast<void**>(block));
    EXPECT_EQ(DataOf(copied)->m_levels, 13u);
    for (uint32_t k = 0; k < 13; ++k) {
        const uint32_t side = 4096 >> k;
        // Level 0 has 1024 x 1024 blocks of 8 bytes, 8 MiB in all; the smallest levels have one
        // block.
        const size_t bytes = 8 * (size_t)((side + 3) / 4) * ((side + 3) / 4);
        EXPECT_EQ(std::memcmp(DataOf(copied)->m_bits[k], level[k], bytes), 0) << "level " << k;
    }
    // These levels are 4, 2 and 1 texels wide. The last two fill only part of their block, and
    // only the part inside the level is decoded.
    for (uint32_t k : {10u, 11u, 12u}) {
        const uint32_t side = 4096 >> k;
        EXPECT_EQ(Pixels(copied, k, side, side), std::vector<uint32_t>(side * side, colors[k]))
            << "level " << k;
    }

    // The back end's rectangle copy of all 13 levels into surfaces of its own.
    void* surface[16] = {};
    void* surfaces = GrImageAlloc(GR_FORMAT_DXT1, dims, 0, surface);
    const Coord2u pos = {0, 0}, size = {4096, 4096};
    const Rect2u rect = {0, 0, 4096, 4096};
    Query<void (*)(uint32_t, void* const*, uint32_t, const Coord2u*, const Coord2u*,
                   const uint32_t*, const Rect2u*, uint32_t)>(DDI_QUERY_TEXTURE_BLT_RECT)(
        IGrTextureGetId(copied), surface, GR_FORMAT_DXT1, &pos, &size, nullptr, &rect, 13);
    // Levels of whole blocks are copied (the two below a block are rebuilt
    // from the level above with the mip filter, as partly covered blocks are).
    for (uint32_t k = 0; k < 11; ++k) {
        const uint32_t side = 4096 >> k;
        // The division is exact here, because level 10, the last one compared, is 4 x 4.
        const size_t bytes = 8 * (size_t)(side / 4) * (side / 4);
        EXPECT_EQ(std::memcmp(surface[k], level[k], bytes), 0) << "level " << k;
    }
    GrImageFree(surfaces);
    // The texture was created without TRANSFER_OWNERSHIP, so the source block still belongs to the
    // test.
    GrImageFree(block);
}

TEST_F(GrTex2dTest, TheBackEndsRectangleCopyTakesItsRectanglePositionAndLevels) {
    // An 8 x 8 source with its full chain; level 0 texel (x, y) is x + 16 y.
    const uint32_t dims[2] = {8, 8};
    void* level[4] = {};
    void* block = GrImageAlloc(GR_FORMAT_ARGB_8888, dims, 1, level);
    // The 64 values are all different, from 0 to 119, so a texel shows where it came from: 35 is
    // (3, 2).
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 8; ++x)
            static_cast<uint32_t*>(level[0])[y * 8 + x] = 0xFF000000 | (x + 16 * y);
    HGrTexture texture = Keep(GrTextureCreate(block, GR_FORMAT_ARGB_8888, dims, 1, 0));
    GrImageFree(block);
    const CIGrTexture2dData* data = DataOf(texture);
    ASSERT_EQ(data->m_levels, 4u);
    // Expected values are read from the texture's own levels, so the test does not depend on how
    // the mip filter rounds. A row of level k is 8 >> k texels.
    auto source = [&](uint32_t k, uint32_t x, uint32_t y) {
        return static_cast<const uint32_t*>(data->m_bits[k])[y * (8 >> k) + x];
    };

    using BltRect = void (*)(uint32_t, void* const*, uint32_t, const Coord2u*, const Coord2u*,
                             const uint32_t*, const Rect2u*, uint32_t);
    struct Case {
        const char* what;
        Coord2u pos;
        Rect2u rect;
        uint32_t levels;
    };
    // In the two-level case, level 1 takes (2, 0) to (4, 2) and puts it at (4, 2). In the last
    // case the copy would reach 20 on a 16-wide surface, so only its first 4 x 4 texels land.
    const Case cases[] = {
        {"the whole level at the origin", {0, 0}, {0, 0, 8, 8}, 1},
        {"a rectangle placed inside", {4, 8}, {2, 2, 6, 6}, 1},
        {"two levels of a rectangle", {8, 4}, {4, 0, 8, 4}, 2},
        {"clipped at the surface's edge", {12, 12}, {0, 0, 8, 8}, 1},
    };
    constexpr uint32_t UNTOUCHED = 0x12345678;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A 16 x 16 surface with its chain, every texel marked untouched.
        std::vector<std::vector<uint32_t>> surface;
        void* bits[5];
        for (uint32_t k = 0; k < 5; ++k) {
            surface.emplace_back((16u >> k) * (16u >> k), UNTOUCHED);
            // These pointers stay valid while the outer vector grows, because moving an inner
            // vector keeps its buffer.
            bits[k] = surface[k].data();
        }
        const Coord2u size = {16, 16};
        Query<BltRect>(DDI_QUERY_TEXTURE_BLT_RECT)(IGrTextureGetId(texture), bits,
                                                    GR_FORMAT_ARGB_8888, &c.pos, &size, nullptr,
                                                    &c.rect, c.levels);
        // All five levels are compared, not just those asked for, so a write to a level outside
        // the request is caught.
        for (uint32_t k = 0; k < 5; ++k) {
            const uint32_t side = 16 >> k;
            for (uint32_t y = 0; y < side; ++y) {
                for (uint32_t x = 0; x < side; ++x) {
                    // Level k: the rectangle and position halved k times.
                    const uint32_t px = c.pos.x >> k, py = c.pos.y >> k;
                    // Maps the surface texel back to the source. In the second case (5, 9) gives 2
                    // + 5 - 4 = 3 and 2 + 9 - 8 = 3, so the texel must be 0xFF000033.
                    const uint32_t sx = (c.rect.x0 >> k) + x - px, sy = (c.rect.y0 >> k) + y - py;
                    // The tests against px and py are needed as well as the upper bounds. In the
                    // second case x = 3 gives sx = 1, which is below the right edge although the
                    // texel lies left of the placed rectangle.
                    const bool inside = k < c.levels && x >= px && y >= py &&
                                        sx < (c.rect.x1 >> k) && sy < (c.rect.y1 >> k);
                    // source is called only for texels inside, since other coordinates could fall
                    // outside the level.
                    const uint32_t want = inside ? source(k, sx, sy) : UNTOUCHED;
                    ASSERT_EQ(surface[k][y * side + x], want)
                        << "level " << k << " at " << x << ", " << y;
                }
            }
        }
    }

    // A texture closed before the back end asks copies nothing.
    HGrTexture gone = GrTextureCreate(block = GrImageAlloc(GR_FORMAT_ARGB_8888, dims, 1, level),
                                      GR_FORMAT_ARGB_8888, dims, 1, 0);
    GrImageFree(block);
    // The id is fetched while the handle is still open; afterwards the handle can no longer be
    // used to get it.
    const uint32_t goneId = IGrTextureGetId(gone);
    HandleClose(gone);
    std::vector<uint32_t> plain(256, UNTOUCHED);
    void* plainBits[1] = {plain.data()};
    const Coord2u origin = {0, 0}, size = {16, 16};
    const Rect2u rect = {0, 0, 8, 8};
    Query<BltRect>(DDI_QUERY_TEXTURE_BLT_RECT)(goneId, plainBits, GR_FORMAT_ARGB_8888, &origin,
                                                &size, nullptr, &rect, 1);
    EXPECT_EQ(plain, std::vector<uint32_t>(256, UNTOUCHED));
}

TEST_F(GrTex2dTest, CreationFaultsAreFatal) {
    // small breaks the minimum side of 4, while odd is large enough but 12 is not a power of two,
    // so both branches of CheckDimsError are reached.
    const uint32_t good[2] = {8, 8}, small[2] = {2, 8}, odd[2] = {12, 16};
    void* level[4];
    void* block = GrImageAlloc(GR_FORMAT_ARGB_8888, good, 0, level);
    EXPECT_ASSERTS(GrTextureCreate(nullptr, GR_FORMAT_ARGB_8888, good, 1, 0), "bits");
    EXPECT_ASSERTS(GrTextureCreate(block, GR_FORMATS, good, 1, 0), "format < GR_FORMATS");
    // A paletted format is refused because GrTextureCreate has no palette parameter.
    EXPECT_ASSERTS(GrTextureCreate(block, GR_FORMAT_P_8, good, 1, 0),
                   "!(ImgFmtClassify(format) & IMG_FMT_PALETTED)");
    EXPECT_ASSERTS(GrTextureCreate(block, GR_FORMAT_ARGB_8888, small, 1, 0),
                   "!CIGrTexture2dData::CheckDimsError(dims)");
    EXPECT_ASSERTS(GrTextureCreate(block, GR_FORMAT_ARGB_8888, odd, 1, 0),
                   "!CIGrTexture2dData::CheckDimsError(dims)");
    // Zero levels means a full chain to GrImageAlloc and GrTextureCreateEmpty, but GrTextureCreate
    // needs at least one level of bits to build from.
    EXPECT_ASSERTS(GrTextureCreate(block, GR_FORMAT_ARGB_8888, good, 0, 0), "levels");
    // A level count for an empty texture is accepted only together with the flag that makes it
    // count.
    EXPECT_ASSERTS(GrTextureCreateEmpty(GR_FORMAT_ARGB_8888, good, 2, 0),
                   "!levels || (flags & GR_TEXTURE_FORCE_MIP_LEVELS)");
    EXPECT_ASSERTS(GrTextureCreateFromFile(nullptr, 0), "filename");
    EXPECT_ASSERTS(GrTextureCreateFromFile(L"a.tga", GR_TEXTURE_TRANSFER_OWNERSHIP),
                   "!(flags & GR_TEXTURE_TRANSFER_OWNERSHIP)");
    GrImageFree(block);
}

TEST_F(GrTex2dTest, ACursorMustBe32By32) {
    const uint32_t wrong[2] = {16, 16};
    vhtest::LogCapture log;
    HGrTexture texture = Keep(GrTextureCreateEmpty(GR_FORMAT_ARGB_8888, wrong, 0, GR_TEXTURE_CURSOR));
    // Wrong cursor dims are logged, not asserted. The caller still gets a handle, but to a texture
    // that is not ready.
    EXPECT_EQ(log.Count(LOG_DIAGNOSTIC, L"Cursor dimensions must be 32x32"), 1u);
    EXPECT_FALSE(IGrTextureIsReady(texture));
    const uint32_t right[2] = {32, 32};
    HGrTexture cursor = Keep(GrTextureCreateEmpty(GR_FORMAT_ARGB_8888, right, 0, GR_TEXTURE_CURSOR));
    EXPECT_TRUE(IGrTextureIsReady(cursor));
    // CURSOR implies NO_MIPS, so the requested count of 0 gives one level instead of the six of a
    // 32 x 32 chain.
    EXPECT_EQ(DataOf(cursor)->m_levels, 1u);
}

// ---------------------------------------------------------------------------
// Back-end queries.

TEST_F(GrTex2dTest, FormatAlternativesFollowTheFormatsClasses) {
    struct Case {
        uint32_t format;
        std::vector<uint32_t> alternatives;
    } cases[] = {
        {GR_FORMAT_RGB_565,
         {GR_FORMAT_RGB_555, GR_FORMAT_ARGB_1555, GR_FORMAT_ARGB_4444, GR_FORMAT_RGB_888,
          GR_FORMAT_XRGB_8888, GR_FORMAT_ARGB_8888}},
        {GR_FORMAT_DXT1, {GR_FORMAT_DXT3, GR_FORMAT_ARGB_1555, GR_FORMAT_ARGB_4444, GR_FORMAT_ARGB_8888}},
        {GR_FORMAT_RGB_888,
         {GR_FORMAT_ARGB_8888, GR_FORMAT_RGB_565, GR_FORMAT_RGB_555, GR_FORMAT_ARGB_1555,
          GR_FORMAT_ARGB_4444}},
        {GR_FORMAT_VU_88, {}},
    };
    const uint32_t dims[2] = {8, 8};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        void* level[2];
        void* block = GrImageAlloc(c.format, dims, 1, level);
        // The size depends on the format, so it is computed; block formats and 16-bit formats need
        // different amounts for the same 8 x 8.
        std::memset(level[0], 0, (size_t)ImgCalcFormatLevelSize(c.format, Coord2u{8, 8}, 0));
        // NO_MIPS keeps the texture to the one level given, so the mip builder is not needed for
        // formats such as VU 88.
        HGrTexture texture = Keep(GrTextureCreate(block, c.format, dims, 1, GR_TEXTURE_NO_MIPS));
        GrImageFree(block);
        uint32_t bitCount = 0;
        EXPECT_EQ(Format(texture, 0, &bitCount), c.format);
        EXPECT_EQ(bitCount, ImgFmtGetBitCount(c.format));
        std::vector<uint32_t> offered;
        for (uint32_t n = 1;; ++n) {
            const uint32_t format = Format(texture, n, &bitCount);
            if (format == GR_FORMATS) {
                EXPECT_EQ(bitCount, 0u);
                break;
            }
            EXPECT_EQ(bitCount, ImgFmtGetBitCount(format));
            offered.push_back(format);
            // Stops the loop if the query never reports the end of its list.
            ASSERT_LT(n, 20u);
        }
        // Order counts as well as content, since the back end takes the alternatives best first.
        // For VU 88 the first one already answers GR_FORMATS, which leaves the list empty.
        EXPECT_EQ(offered, c.alternatives);
    }
}

TEST_F(GrTex2dTest, AnEmptyTextureAnswersAsItsPlaceholder) {
    const uint32_t dims[2] = {16, 16};
    HGrTexture texture = Keep(GrTextureCreateEmpty(GR_FORMAT_ARGB_8888, dims, 0, 0));
    uint32_t size[2], levels, flags;
    GetInfo(texture, size, &levels, &flags);
    EXPECT_EQ(size[0], 4u);
    EXPECT_EQ(size[1], 4u);
    EXPECT_EQ(levels, 1u);
    // No flags were passed: an empty texture is made modifiable (0x40), and that adds BLIT_SOURCE
    // (0x2).
    EXPECT_EQ(flags, (uint32_t)(GR_TEXTURE_ENABLE_MODIFICATION | GR_TEXTURE_BLIT_SOURCE));
    EXPECT_EQ(Format(texture, 0), (uint32_t)GR_FORMAT_DXT1);
    for (uint32_t pixel : Pixels(texture, 0, 4, 4))
        EXPECT_EQ(pixel >> 24, 0u) << "transparent";
    // Level 2 of a 4 x 4 block is one texel, but the buffer is 2 x 2, so its second texel must
    // keep the marker.
    const std::vector<uint32_t> corner = Pixels(texture, 2, 2, 2);  // 1 x 1 of the block
    EXPECT_EQ(corner[0] >> 24, 0u);
    EXPECT_EQ(corner[1], 0x12345678u) << "nothing beyond the level";
    EXPECT_EQ(Query<uint32_t (*)(uint32_t)>(DDI_QUERY_TEXTURE_GET_TYPE)(IGrTextureGetId(texture)),
              (uint32_t)DDI_TEXTURE_2D);

    // A render target has no bits but its own size and format.
    HGrTexture target = Keep(GrTextureCreateRenderTarget(dims, 0));
    GetInfo(target, size, &levels, &flags);
    EXPECT_EQ(size[0], 16u);
    EXPECT_EQ(levels, 1u);
    // The sum is RENDER_TARGET 0x10000, FORCE_MIP_LEVELS 0x100, NO_MIPS 0x20 and FULL_DETAIL 0x10.
    EXPECT_EQ(flags, 0x10130u);
    EXPECT_EQ(Format(target, 0), (uint32_t)GR_FORMAT_XRGB_8888);
    const uint32_t id = IGrTextureGetId(target);
    HandleClose(target);
    // The target was the last handle kept, so pop_back removes exactly the one just closed.
    m_textures.pop_back();
    EXPECT_EQ(Query<int (*)(uint32_t)>(DDI_QUERY_TEXTURE_IS_VALID)(id), 0);
}

TEST_F(GrTex2dTest, SamplingAlphaPastTheLastLevelSamplesTheLast) {
    const uint32_t dims[2] = {8, 8};
    void* level[4];
    void* block = GrImageAlloc(GR_FORMAT_DXT5, dims, 0, level);
    const uint32_t alphas[4] = {0x20, 0x40, 0x60, 0xC8};
    for (uint32_t i = 0; i < 4; ++i) {
        // At 8 x 8 level 0 has 2 x 2 blocks; the 4, 2 and 1 wide levels have one each.
        const uint32_t blocks = i == 0 ? 4 : 1;
        for (uint32_t b = 0; b < blocks; ++b) {
            // A DXT5 block is 16 bytes, four words: the first two hold the alpha and the last two
            // the colour.
            uint32_t* words = static_cast<uint32_t*>(level[i]) + 4 * b;
            ImgDxtSolidAlphaBlock(words, alphas[i]);
            ImgPrecSolidColorBlock(words + 2, 0xFFFFFFFF, false);
        }
    }
    HGrTexture texture = Keep(GrTextureCreate(block, GR_FORMAT_DXT5, dims, 4, 0));
    GrImageFree(block);
    EXPECT_EQ(GrTextureSampleAlpha(texture, 0.5f, 0.5f, 0), 0x20u);
    EXPECT_EQ(GrTextureSampleAlpha(texture, 0.5f, 0.5f, 3), 0xC8u);
    // Levels 4 and 40 are past the last level, 3, and are brought back to it, so both must answer
    // 0xC8.
    EXPECT_EQ(GrTextureSampleAlpha(texture, 0.5f, 0.5f, 4), 0xC8u);
    EXPECT_EQ(GrTextureSampleAlpha(texture, 0.5f, 0.5f, 40), 0xC8u);
}

TEST_F(GrTex2dTest, ReleasedBitsComeBackFromTheFile) {
    m_files->SetFile(L"C:\\art\\far.tga", TgaFile(8, 8, 0xFF0000FF));
    HGrTexture texture = Keep(GrTextureCreateFromFile(L"C:\\art\\far.tga", DDI_TEXTURE_TRANSFER_DEVICE));
    uint32_t dims[2], levels, flags;
    GetInfo(texture, dims, &levels, &flags);
    EXPECT_TRUE(flags & DDI_TEXTURE_TRANSFER_DEVICE);
    Query<void (*)(uint32_t)>(DDI_QUERY_TEXTURE_RELEASE_BITS)(IGrTextureGetId(texture));
    EXPECT_EQ(DataOf(texture)->m_bits, nullptr);
    // The back end asks again: the file is read again.
    GetInfo(texture, dims, &levels, &flags);
    // The query has only put the file back in the load list. No read is open that it could wait
    // for, so the texture stays unready until later frames.
    EXPECT_FALSE(IGrTextureIsReady(texture));
    Frames(10);  // opens it
    m_files->CompleteAll();
    Frames(10);  // decodes it
    EXPECT_TRUE(IGrTextureIsReady(texture));
    EXPECT_EQ(Pixels(texture, 0, 8, 8), std::vector<uint32_t>(64, 0xFF0000FF));

    // A user that blits from it keeps the bits in memory for good.
    Query<void (*)(uint32_t)>(DDI_QUERY_TEXTURE_RELEASE_BITS)(IGrTextureGetId(texture));
    HGrTexture source = Keep(GrTextureCreateFromFile(L"C:\\art\\far.tga", GR_TEXTURE_BLIT_SOURCE));
    // The name and mip key match, so both handles lead to the same data although its bits are
    // released at this point.
    EXPECT_EQ(IGrTextureGetId(source), IGrTextureGetId(texture));
    // The flag is cleared on the shared data, so the first handle's texture also stops giving up
    // its bits after an upload.
    EXPECT_FALSE(DataOf(source)->m_flags & DDI_TEXTURE_TRANSFER_DEVICE);
    EXPECT_FALSE(IGrTextureIsReady(source));
    IGrTextureMakeReady(source);  // nothing is open yet: the next frames load it
    EXPECT_FALSE(IGrTextureIsReady(source));
    Frames(10);
    m_files->CompleteAll();
    Frames(10);
    EXPECT_TRUE(IGrTextureIsReady(source));
    EXPECT_NE(DataOf(source)->m_bits, nullptr);
}

TEST_F(GrTex2dTest, CloningAReadOnlyTextureSharesItsReference) {
    const uint32_t dims[2] = {4, 4};
    const uint8_t blockBytes[8] = {};
    // Creation reads the bits as a table of level pointers, so a local array serves as well as an
    // allocated block as long as nothing is transferred.
    const void* levels[2] = {blockBytes, nullptr};
    HGrTexture texture = Keep(GrTextureCreate(levels, GR_FORMAT_DXT1, dims, 1, 0));
    HGrTexture clone = Keep(GrTextureClone(texture));
    EXPECT_NE(clone, texture);
    EXPECT_EQ(IGrTextureRefOf(clone), IGrTextureRefOf(texture));

    // The release procedure runs when the last handle of the reference goes.
    static uint32_t s_released;
    // A lambda passed as a plain function pointer cannot capture, so the result goes through a
    // static. It is reset here because a static keeps its value if the test runs again.
    s_released = 0;
    // The procedure belongs to the reference object, not to the handle, so setting it through
    // texture also covers clone.
    IGrTextureSetReleaseProc(texture, [](uint32_t param) { s_released = param; }, 77);
    HandleClose(texture);
    // texture was kept first, so it is the front entry; leaving it in would make TearDown close it
    // a second time.
    m_textures.erase(m_textures.begin());
    // The clone still holds the reference, so closing the first handle must not run the procedure.
    EXPECT_EQ(s_released, 0u);
    HandleClose(clone);
    m_textures.clear();
    EXPECT_EQ(s_released, 77u);
}

}  // namespace
