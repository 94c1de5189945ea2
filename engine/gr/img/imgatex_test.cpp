#include "engine/gr/img/imgatex.h"
#include "engine/gr/img/imgatex_int.h"

#include <cstring>
#include <string>
#include <vector>

#include "base/os/osalloc.h"
#include "base/rtl/crc.h"
#include "base/rtl/log.h"
#include "engine/gr/img/imgdxt.h"
#include "engine/gr/img/imgmem.h"
#include "testsupport/vh_test.h"

namespace {

struct ImgAtexRefRun {
    uint8_t level;
    uint8_t pass;
    uint8_t type;
    uint8_t length;
};
struct ImgAtexRefCase {
    const char* name;
    uint32_t format, magic, width, height, levels, seed, structured;
    uint32_t fileBytes, fileCrc, decodedCrc;
    const uint8_t* file;        // the reference's file, or null (CRC only)
    const ImgAtexRefRun* runs;  // its runs, level by level, pass by pass
    uint32_t runCount;
};

struct ImgAtexShortCase {
    const char* name;
    const uint8_t* file;
    uint32_t bytes;
    uint32_t decodedCrc;  // of every decoded level in turn, by the reference
};

#include "engine/gr/img/img_atex_reference.inc"

struct AtexXorshift {
    uint32_t x;
    uint32_t Next() {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return x;
    }
};

uint32_t Stride(uint32_t format) {
    return format == GR_FORMAT_DXT1 || format == GR_FORMAT_DXTA ? 2 : 4;
}
bool HasFirst(uint32_t format) {
    return format != GR_FORMAT_DXT1;
}
bool HasColor(uint32_t format) {
    return format != GR_FORMAT_DXTA;
}
bool Explicit(uint32_t format) {
    return format == GR_FORMAT_DXT2 || format == GR_FORMAT_DXT3;
}
Coord2u LevelDims(Coord2u dims, uint32_t level) {
    return Coord2u{dims.x >> level ? dims.x >> level : 1, dims.y >> level ? dims.y >> level : 1};
}
uint32_t Blocks(Coord2u dims) {
    return ((dims.x + 3) / 4) * ((dims.y + 3) / 4);
}

// An exact 5:6:5 colour, which a solid block reproduces exactly.
uint32_t Exact565(uint32_t c) {
    const uint32_t r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
    return 0xFF000000 | ((r << 3) | (r >> 2)) << 16 | ((g << 2) | (g >> 4)) << 8 |
           ((b << 3) | (b >> 2));
}

// Image memory. The blocks are drawn as tools/refs/gen_img_atex_reference.py draws
// them: per block a kind word, then every word of a random block; a
// structured image replaces parts by the kind (top three bits): 1 clear
// colour part, 2 alpha 0, 3 and 4 alpha A or B, 5 and 6 solid colour C or D,
// others random.
struct Image {
    void** bits = nullptr;
    uint32_t format = 0;
    Coord2u dims = {};
    uint32_t levels = 0;
    Image() = default;
    Image(uint32_t f, Coord2u d, uint32_t l) : format(f), dims(d), levels(l) {
        bits = ImgMemAlloc(f, d, 0, nullptr);
    }
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;
    ~Image() { MemFree(bits); }
    uint32_t* Level(uint32_t level) const { return (uint32_t*)bits[level]; }
    uint32_t Words(uint32_t level) const {
        return Blocks(LevelDims(dims, level)) * Stride(format);
    }
};

constexpr uint32_t ALPHA_EXPLICIT[2] = {0x9, 0x5};
constexpr uint32_t ALPHA_INTERP[2] = {0x9A, 0x33};
constexpr uint32_t SOLID_565[2] = {0x7BEF, 0x1234};

void FillImage(Image* image, uint32_t seed, bool structured) {
    AtexXorshift rng{seed};
    const uint32_t stride = Stride(image->format);
    const uint32_t colorWord = HasFirst(image->format) ? 2 : 0;
    for (uint32_t level = 0; level < image->levels; ++level) {
        uint32_t* words = image->Level(level);
        for (uint32_t b = 0; b < Blocks(LevelDims(image->dims, level)); ++b) {
            const uint32_t kind = rng.Next() >> 29;
            uint32_t* w = words + b * stride;
            for (uint32_t i = 0; i < stride; ++i)
                w[i] = rng.Next();
            if (!structured)
                continue;
            if (kind == 1 && HasColor(image->format)) {
                w[colorWord] = 0xFFFFFFFE;
                w[colorWord + 1] = 0xFFFFFFFF;
            } else if (kind >= 2 && kind <= 4 && HasFirst(image->format)) {
                const uint32_t v = kind == 2                    ? 0
                                   : Explicit(image->format)    ? ALPHA_EXPLICIT[kind - 3]
                                                                : ALPHA_INTERP[kind - 3];
                w[0] = Explicit(image->format) ? v * 0x11111111u : v | v << 8;
                w[1] = Explicit(image->format) ? v * 0x11111111u : 0;
            } else if ((kind == 5 || kind == 6) && HasColor(image->format)) {
                ImgPrecSolidColorBlock(w + colorWord, Exact565(SOLID_565[kind - 5]),
                                       image->format == GR_FORMAT_DXT1);
            }
        }
    }
}

std::vector<uint8_t> Encode(const Image& image, uint32_t magic) {
    TArray<uint8_t> out;
    EXPECT_EQ(ImgAtexEncode(image.bits, image.format, image.dims, image.levels, magic, &out), 1);
    return std::vector<uint8_t>(out.Ptr(), out.Ptr() + out.Count());
}

// Probes and decodes a file into new image memory; false when refused.
bool Decode(const std::vector<uint8_t>& file, Image* image) {
    uint32_t format = 0, levels = 0;
    Coord2u dims = {};
    if (!ImgAtexProbe(file.data(), (uint32_t)file.size(), &format, &dims, &levels))
        return false;
    MemFree(image->bits);
    image->format = format;
    image->dims = dims;
    image->levels = levels;
    image->bits = ImgMemAlloc(format, dims, 0, nullptr);
    ImgAtexDecode(file.data(), (uint32_t)file.size(), format, dims, levels, image->bits, nullptr);
    return true;
}

uint32_t Le32(const std::vector<uint8_t>& v, size_t at) {
    return v[at] | v[at + 1] << 8 | v[at + 2] << 16 | (uint32_t)v[at + 3] << 24;
}

void ExpectSameBlocks(const Image& a, const Image& b) {
    ASSERT_EQ(a.format, b.format);
    ASSERT_EQ(a.levels, b.levels);
    for (uint32_t level = 0; level < a.levels; ++level) {
        for (uint32_t i = 0; i < a.Words(level); ++i)
            ASSERT_EQ(a.Level(level)[i], b.Level(level)[i]) << "level " << level << " word " << i;
    }
}

// Every pixel of every level the same, each block decoded by its format's
// block decoder. A transparent DXT1 pixel is transparent black whatever
// colour the decoder leaves beside its alpha of 0.
void ExpectSamePixels(const Image& a, const Image& b) {
    ASSERT_EQ(a.format, b.format);
    ASSERT_EQ(a.levels, b.levels);
    const ImgDxtEncoding encoding = ImgDxtGetEncoding(a.format);
    const uint32_t stride = Stride(a.format);
    for (uint32_t level = 0; level < a.levels; ++level) {
        for (uint32_t block = 0; block < Blocks(LevelDims(a.dims, level)); ++block) {
            uint32_t pa[16], pb[16];
            ImgDxtDecodeBlock(pa, a.Level(level) + block * stride, encoding.alphaEnc,
                              encoding.colorMode);
            ImgDxtDecodeBlock(pb, b.Level(level) + block * stride, encoding.alphaEnc,
                              encoding.colorMode);
            for (uint32_t i = 0; i < 16; ++i) {
                if (a.format == GR_FORMAT_DXT1 && !(pa[i] >> 24) && !(pb[i] >> 24))
                    continue;
                ASSERT_EQ(pa[i], pb[i]) << "level " << level << " block " << block << " pixel " << i;
            }
        }
    }
}

// Colour parts of one index everywhere, from a handful of random endpoint
// pairs, so that most show a colour between two 5:6:5 steps (an entry
// interpolated between the endpoints) and the solid-colour pass finds
// frequent colours; alpha parts stay random.
void FillInterpolatedSolid(Image* image, uint32_t seed) {
    AtexXorshift rng{seed};
    uint32_t endpoints[5];
    for (uint32_t& e : endpoints)
        e = rng.Next();
    const uint32_t stride = Stride(image->format);
    const uint32_t colorWord = HasFirst(image->format) ? 2 : 0;
    for (uint32_t level = 0; level < image->levels; ++level) {
        for (uint32_t b = 0; b < Blocks(LevelDims(image->dims, level)); ++b) {
            uint32_t* w = image->Level(level) + b * stride;
            for (uint32_t i = 0; i < stride; ++i)
                w[i] = rng.Next();
            const uint32_t pick = rng.Next();
            w[colorWord] = endpoints[pick % 5];
            w[colorWord + 1] = (pick >> 8 & 3) * 0x55555555u;
        }
    }
}

// The offsets of the level records of a file.
std::vector<size_t> Records(const std::vector<uint8_t>& file) {
    std::vector<size_t> records;
    for (size_t at = 12; at + 8 <= file.size(); at += Le32(file, at))
        records.push_back(at);
    return records;
}

// Reads a record's bit stream the way the format lays it out: runs of each
// pass whose flag is set, listed as (pass, type, length).
class CStreamReader {
public:
    CStreamReader(const std::vector<uint8_t>& file, size_t record)
        : m_file(file), m_start(record + 8), m_end(record + Le32(file, record)) {}
    uint32_t Get(uint32_t bits) {
        uint32_t v = 0;
        for (uint32_t i = 0; i < bits; ++i) {
            const size_t word = m_start + 4 * (m_pos / 32);
            const uint32_t bit = word + 4 <= m_end ? Le32(m_file, word) >> (31 - m_pos % 32) & 1 : 0;
            v = v << 1 | bit;
            ++m_pos;
        }
        return v;
    }
    uint32_t Run() {
        if (Get(1))
            return 1;
        if (Get(1))
            return 18;
        return 17 - Get(4);
    }

private:
    const std::vector<uint8_t>& m_file;
    size_t m_start, m_end;
    uint64_t m_pos = 0;
};

// ---------------------------------------------------------------------------

// Every pixel reads back. A block that a pass supplies comes back as the
// pass's canonical block, so the words come back too only where the trivial
// blocks were canonical ones: random and structured images (below), not the
// interpolated solid blocks (the next test).
TEST(ImgAtex, EncodeDecodeKeepsEveryPixelForEveryBlockFormat) {
    for (uint32_t format = GR_FORMAT_DXT1; format <= GR_FORMAT_DXTN; ++format) {
        for (bool structured : {false, true}) {
            for (Coord2u dims : {Coord2u{64, 64}, Coord2u{70, 46}, Coord2u{1, 1}, Coord2u{8, 2}}) {
                SCOPED_TRACE(testing::Message() << "format " << format << " structured "
                                                << structured << " " << dims.x << "x" << dims.y);
                Image image(format, dims, ImgCalcLevelCount(dims));
                FillImage(&image, 0x5000 + format, structured);
                const std::vector<uint8_t> file = Encode(image, ATEX_MAGIC);
                Image decoded;
                ASSERT_TRUE(Decode(file, &decoded));
                EXPECT_EQ(decoded.dims.x, dims.x);
                EXPECT_EQ(decoded.dims.y, dims.y);
                // The probe counts records up to the last level with a side
                // above zero; the rest of a chain rounded up is ignored.
                uint32_t counted = 0;
                while ((dims.x >> counted || dims.y >> counted) && counted < image.levels)
                    ++counted;
                ASSERT_EQ(decoded.levels, counted);
                image.levels = counted;
                ExpectSamePixels(image, decoded);
                ExpectSameBlocks(image, decoded);
                // Structured images are coded by their passes and come out
                // smaller than raw storage.
                uint32_t flags = 0;
                for (size_t record : Records(file))
                    flags |= Le32(file, record + 4);
                if (structured && dims.x == 64) {
                    EXPECT_NE(flags, 0u);
                }
                if (!structured) {
                    EXPECT_EQ(flags, 0u);
                }
            }
        }
    }
}

TEST(ImgAtex, SolidBlocksOfInterpolatedColoursKeepTheirPixels) {
    // DXT1 red 170 lies between the 5:6:5 steps 165 and 173: endpoints 173
    // and 165 show it exactly at index 2, while the solid block the format
    // stores for it settles on 169. Those blocks stay raw; blocks that show
    // 169 are supplied by the pass.
    uint32_t red169[2];
    ImgPrecSolidColorBlock(red169, 0xFFA90000, true);
    const uint32_t red170[2] = {0xA000A800, 0xAAAAAAAA};
    struct Case {
        const char* what;
        uint32_t of170, of169;  // blocks in that order
        uint32_t flags;
        uint32_t rawBlocks;
    };
    const Case cases[] = {
        {"only 170", 16, 0, 0, 16},
        {"170 more frequent than 169", 10, 6, ATEX_FLAG_SOLID_COLOR, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t blocks = c.of170 + c.of169;
        Image image(GR_FORMAT_DXT1, {4 * blocks, 4}, 1);
        for (uint32_t b = 0; b < blocks; ++b)
            std::memcpy(image.Level(0) + 2 * b, b < c.of170 ? red170 : red169, 8);
        const std::vector<uint8_t> file = Encode(image, ATEX_MAGIC);
        EXPECT_EQ(Le32(file, 16), c.flags);
        // Two words of stream when the pass is written (24 + 7 + 7 bits).
        EXPECT_EQ(Le32(file, 12), 8 + (c.flags ? 8 : 0) + 8 * c.rawBlocks);
        Image decoded;
        ASSERT_TRUE(Decode(file, &decoded));
        ExpectSamePixels(image, decoded);
    }

    // Solid blocks of random endpoints, in every format with colour.
    for (uint32_t format = GR_FORMAT_DXT1; format <= GR_FORMAT_DXTN; ++format) {
        if (!HasColor(format))
            continue;
        for (uint32_t seed : {1u, 2u, 3u, 4u}) {
            SCOPED_TRACE(testing::Message() << "format " << format << " seed " << seed);
            Image image(format, {64, 32}, ImgCalcLevelCount({64, 32}));
            FillInterpolatedSolid(&image, 0x700 * format + seed);
            Image decoded;
            ASSERT_TRUE(Decode(Encode(image, ATEX_MAGIC), &decoded));
            ExpectSamePixels(image, decoded);
        }
    }
}

TEST(ImgAtex, MatchesTheIndependentCodec) {
    for (const ImgAtexRefCase& ref : s_imgAtexRefCases) {
        SCOPED_TRACE(ref.name);
        const Coord2u dims = {ref.width, ref.height};
        Image image(ref.format, dims, ref.levels);
        FillImage(&image, ref.seed, ref.structured);
        const std::vector<uint8_t> ours = Encode(image, ref.magic);
        EXPECT_EQ(ours.size(), ref.fileBytes);
        EXPECT_EQ(CrcCompute(0, ours.data(), ours.size()), ref.fileCrc);
        if (ref.file) {
            // The same bytes, and the reference's file decodes to the blocks.
            const std::vector<uint8_t> theirs(ref.file, ref.file + ref.fileBytes);
            ASSERT_EQ(ours, theirs);
            Image decoded;
            ASSERT_TRUE(Decode(theirs, &decoded));
            ExpectSameBlocks(image, decoded);
        }
        // The decoded blocks as the reference decodes them (borders rebuilt).
        Image decoded;
        ASSERT_TRUE(Decode(ours, &decoded));
        uint32_t crc = 0;
        for (uint32_t level = 0; level < decoded.levels; ++level)
            crc = CrcCompute(crc, decoded.Level(level), decoded.Words(level) * 4);
        EXPECT_EQ(crc, ref.decodedCrc);
        // The bit stream, run by run.
        if (ref.runs) {
            uint32_t next = 0;
            const std::vector<size_t> records = Records(ours);
            for (uint32_t level = 0; level < records.size(); ++level) {
                const uint32_t flags = Le32(ours, records[level] + 4);
                CStreamReader reader(ours, records[level]);
                const uint32_t blocks = Blocks(LevelDims(dims, level));
                for (uint32_t pass : {1u, 2u, 4u, 8u}) {
                    if (!(flags & pass))
                        continue;
                    reader.Get(pass == 1 ? 0 : pass == 2 ? 4 : pass == 4 ? 8 : 24);
                    // Runs until the reference's list for this pass ends.
                    while (next < ref.runCount && ref.runs[next].level == level &&
                           ref.runs[next].pass == pass) {
                        const uint32_t length = reader.Run();
                        uint32_t type = 0;
                        if (pass == 1 || pass == 8)
                            type = reader.Get(1);
                        else if (reader.Get(1))
                            type = 1 + reader.Get(1);
                        ASSERT_EQ(length, ref.runs[next].length) << "run " << next;
                        ASSERT_EQ(type, ref.runs[next].type) << "run " << next;
                        ASSERT_LE(length, blocks);
                        ++next;
                    }
                }
            }
            EXPECT_EQ(next, ref.runCount);
        }
    }
}

// The coded passes' own cases, each on a small hand-made level.
TEST(ImgAtex, PassesCodeTheirRunsAndHeaders) {
    // An all-clear DXT1 level: flag 0x1 alone, no raw data, and the blocks
    // come back as the canonical clear block.
    {
        Image image(GR_FORMAT_DXT1, {16, 16}, 1);
        for (uint32_t b = 0; b < 16; ++b) {
            image.Level(0)[2 * b] = b | 0xFFFF0000u;  // colour0 <= colour1
            image.Level(0)[2 * b + 1] = 0xFFFFFFFF;
        }
        const std::vector<uint8_t> file = Encode(image, ATEX_MAGIC);
        EXPECT_EQ(Le32(file, 16), 0x1u);
        // One run of 16 of type 1: "000001" "1" in one word.
        EXPECT_EQ(Le32(file, 12), 12u);
        EXPECT_EQ(Le32(file, 20), 0x06000000u);
        Image decoded;
        ASSERT_TRUE(Decode(file, &decoded));
        for (uint32_t b = 0; b < 16; ++b) {
            EXPECT_EQ(decoded.Level(0)[2 * b], 0xFFFFFFFEu);
            EXPECT_EQ(decoded.Level(0)[2 * b + 1], 0xFFFFFFFFu);
        }
    }
    // DXT5 levels of one alpha: runs of 18 and 1 for 19 blocks, "01" for 18;
    // alpha 0 is type 1 with the header 0, another value type 2 under it.
    struct AlphaCase {
        uint32_t blocks, alpha;
        uint32_t bits;  // the stream's first word
    };
    const AlphaCase alphaCases[] = {
        // header 0x80, "01" "11", "1" "11"
        {19, 0x80, 0x80u << 24 | 0x7u << 20 | 0x7u << 17},
        // header 0x80, "01" "11"
        {18, 0x80, 0x80u << 24 | 0x7u << 20},
        // header 0, "01" "10", "1" "10"
        {19, 0, 0x6u << 20 | 0x6u << 17},
    };
    for (const AlphaCase& c : alphaCases) {
        SCOPED_TRACE(testing::Message() << c.blocks << " blocks of alpha " << c.alpha);
        Image image(GR_FORMAT_DXT5, {4 * c.blocks, 4}, 1);
        AtexXorshift rng{7};
        for (uint32_t b = 0; b < c.blocks; ++b) {
            uint32_t* w = image.Level(0) + 4 * b;
            // Endpoints that differ, every index naming endpoint 0.
            w[0] = c.alpha | (c.alpha ^ 0x55) << 8;
            w[1] = 0;
            w[2] = rng.Next();
            w[3] = rng.Next();
        }
        const std::vector<uint8_t> file = Encode(image, ATEX_MAGIC);
        EXPECT_EQ(Le32(file, 16), (uint32_t)ATEX_FLAG_INTERP_ALPHA);
        EXPECT_EQ(Le32(file, 20), c.bits);
        // The alpha parts are gone: the stream word and the colour words.
        EXPECT_EQ(Le32(file, 12), 8 + 4 + c.blocks * 8);
        Image decoded;
        ASSERT_TRUE(Decode(file, &decoded));
        uint32_t pixels[16], original[16];
        for (uint32_t b = 0; b < c.blocks; ++b) {
            ImgDxtDecodeBlock(pixels, decoded.Level(0) + 4 * b, IMG_DXT_ALPHA_INTERP, 0);
            ImgDxtDecodeBlock(original, image.Level(0) + 4 * b, IMG_DXT_ALPHA_INTERP, 0);
            EXPECT_EQ(0, std::memcmp(pixels, original, sizeof pixels)) << "block " << b;
        }
    }
}

TEST(ImgAtex, TiesGoToTheFirstAlphaAndTheSmallestColour) {
    // Explicit alpha values A and B on two blocks each: the value whose count
    // rose above the highest count first is the header.
    struct TieCase {
        uint32_t order[4];
        uint32_t header;
    };
    const TieCase ties[] = {{{0x3, 0xC, 0xC, 0x3}, 0xC}, {{0x3, 0xC, 0x3, 0xC}, 0x3}};
    for (const TieCase& tie : ties) {
        Image image(GR_FORMAT_DXT3, {16, 4}, 1);
        AtexXorshift rng{11};
        for (uint32_t b = 0; b < 4; ++b) {
            uint32_t* w = image.Level(0) + 4 * b;
            w[0] = w[1] = tie.order[b] * 0x11111111u;
            w[2] = rng.Next();
            w[3] = rng.Next();
        }
        const std::vector<uint8_t> file = Encode(image, ATEX_MAGIC);
        ASSERT_EQ(Le32(file, 16), (uint32_t)ATEX_FLAG_EXPLICIT_ALPHA);
        EXPECT_EQ(Le32(file, 20) >> 28, tie.header);
    }
    // Two solid colours on two blocks each, the larger first: the smaller
    // 24-bit value is stored.
    Image image(GR_FORMAT_DXT1, {16, 4}, 1);
    const uint32_t colors[4] = {0xF800, 0x001F, 0xF800, 0x001F};
    for (uint32_t b = 0; b < 4; ++b)
        ImgPrecSolidColorBlock(image.Level(0) + 2 * b, Exact565(colors[b]), true);
    const std::vector<uint8_t> file = Encode(image, ATEX_MAGIC);
    ASSERT_EQ(Le32(file, 16), (uint32_t)ATEX_FLAG_SOLID_COLOR);
    EXPECT_EQ(Le32(file, 20) >> 8, Exact565(0x001F) & 0xFFFFFF);
}

TEST(ImgAtex, APassNotCheaperThanRawLeavesNoTrace) {
    // One solid block among 640 random ones: its runs cost more than the
    // 64 bits it would save.
    Image image(GR_FORMAT_DXT5, {128, 80}, 1);
    FillImage(&image, 99, false);
    ImgPrecSolidColorBlock(image.Level(0) + 4 * 300 + 2, Exact565(0x1234), false);
    const std::vector<uint8_t> file = Encode(image, ATEX_MAGIC);
    EXPECT_EQ(Le32(file, 16), 0u);
    EXPECT_EQ(Le32(file, 12), 8u + 640 * 16);
    Image decoded;
    ASSERT_TRUE(Decode(file, &decoded));
    ExpectSameBlocks(image, decoded);
    // The same block alone is coded: 24 + 2 bits against 64.
    Image one(GR_FORMAT_DXT5, {4, 4}, 1);
    one.Level(0)[0] = 0x11223344;
    one.Level(0)[1] = 0x55667788;
    ImgPrecSolidColorBlock(one.Level(0) + 2, Exact565(0x1234), false);
    const std::vector<uint8_t> small = Encode(one, ATEX_MAGIC);
    EXPECT_EQ(Le32(small, 16), (uint32_t)ATEX_FLAG_SOLID_COLOR);
    EXPECT_EQ(Le32(small, 12), 8u + 4 + 8);
}

// Pixel (x, y) of a DXT3 level of 64 x 64 blocks.
uint32_t Pixel(const uint32_t* blocks, uint32_t x, uint32_t y) {
    uint32_t pixels[16];
    ImgDxtDecodeBlock(pixels, blocks + 4 * ((y / 4) * 64 + x / 4), IMG_DXT_ALPHA_EXPLICIT, 0);
    return pixels[(y % 4) * 4 + x % 4];
}

TEST(ImgAtex, TerrainBordersAreLeftOutAndRebuiltAsMirrors) {
    Image image(GR_FORMAT_DXT3, {256, 256}, 3);
    FillImage(&image, 0x77, false);
    const std::vector<uint8_t> attx = Encode(image, ATTX_MAGIC);
    const std::vector<uint8_t> atex = Encode(image, ATEX_MAGIC);
    const std::vector<size_t> records = Records(attx);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(Le32(attx, records[0] + 4), (uint32_t)ATEX_FLAG_TERRAIN_BORDERS);
    EXPECT_EQ(Le32(attx, records[0]), 8u + (4096 - 960) * 16);
    EXPECT_EQ(Le32(atex, 12), 8u + 4096 * 16);
    EXPECT_EQ(Le32(attx, records[1] + 4), 0u);
    EXPECT_EQ(Le32(attx, records[2] + 4), 0u);

    Image decoded;
    ASSERT_TRUE(Decode(attx, &decoded));
    // Every pixel of a border block mirrors the source block's pixel across
    // the line between them: pixel columns 0-7 of a tile mirror 8-15, 120-127
    // mirror 112-119, on both axes.
    auto source = [](uint32_t p) {
        const uint32_t block = p / 4;
        if (!((1u << (block & 31)) & 0xC0000003))
            return p;
        return (block ^ 3) * 4 + (3 - p % 4);
    };
    uint32_t borderPixels = 0;
    for (uint32_t y = 0; y < 256; ++y) {
        for (uint32_t x = 0; x < 256; ++x) {
            const uint32_t sx = source(x), sy = source(y);
            if (sx == x && sy == y) {
                ASSERT_EQ(Pixel(decoded.Level(0), x, y), Pixel(image.Level(0), x, y));
                continue;
            }
            ++borderPixels;
            ASSERT_EQ(Pixel(decoded.Level(0), x, y), Pixel(image.Level(0), sx, sy))
                << x << ", " << y;
        }
    }
    EXPECT_EQ(borderPixels, 960u * 16);
    for (uint32_t level = 1; level < 3; ++level) {
        for (uint32_t i = 0; i < image.Words(level); ++i)
            ASSERT_EQ(decoded.Level(level)[i], image.Level(level)[i]);
    }
    // Borders are ATTX's, of DXT2 and DXT3 at 256 x 256 only.
    Image dxt5(GR_FORMAT_DXT5, {256, 256}, 1);
    FillImage(&dxt5, 0x78, false);
    EXPECT_EQ(Le32(Encode(dxt5, ATTX_MAGIC), 16), 0u);
    Image small(GR_FORMAT_DXT3, {128, 128}, 1);
    FillImage(&small, 0x79, false);
    EXPECT_EQ(Le32(Encode(small, ATTX_MAGIC), 16), 0u);
}

// ---------------------------------------------------------------------------
// The probe and damaged files.

int s_logged = 0;
void CountingSink(int, const wchar_t*) {
    ++s_logged;
}

class ImgAtexFile : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(LogSinkAdd(CountingSink));
        s_logged = 0;
    }
    void TearDown() override { LogSinkRemove(CountingSink); }
};

std::vector<uint8_t> File(uint32_t fourCC, uint16_t w, uint16_t h,
                          std::initializer_list<std::pair<uint32_t, uint32_t>> records) {
    std::vector<uint8_t> file = {'A', 'T', 'E', 'X'};
    auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            file.push_back((uint8_t)(v >> (8 * i)));
    };
    put32(fourCC);
    file.push_back((uint8_t)w);
    file.push_back((uint8_t)(w >> 8));
    file.push_back((uint8_t)h);
    file.push_back((uint8_t)(h >> 8));
    for (auto [bytes, flags] : records) {
        put32(bytes);
        put32(flags);
        for (uint32_t i = 8; i < bytes && i < 64; ++i)
            file.push_back(0);
    }
    return file;
}

std::vector<uint8_t> Trim(std::vector<uint8_t> file, size_t bytes) {
    file.resize(file.size() - bytes);
    return file;
}

constexpr uint32_t FOURCC_DXT1 = 0x31545844, FOURCC_DXT5 = 0x35545844;

TEST_F(ImgAtexFile, ProbeCountsRecordsUpToAFullChain) {
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        bool recognised;
        uint32_t levels;
        bool logged;
    };
    const Case cases[] = {
        {"1 x 1 with trailing records", File(FOURCC_DXT1, 1, 1, {{16, 0}, {16, 0}, {16, 0}}), true,
         1, false},
        {"4 x 2: three records", File(FOURCC_DXT1, 4, 2, {{16, 0}, {16, 0}, {16, 0}, {16, 0}}),
         true, 3, false},
        {"a record of 8 bytes", File(FOURCC_DXT1, 4, 4, {{8, 0}, {16, 0}}), false, 0, true},
        {"flags 32", File(FOURCC_DXT1, 4, 4, {{16, 32}}), false, 0, true},
        {"flags 31", File(FOURCC_DXT1, 4, 4, {{16, 31}}), true, 1, false},
        {"a record past the end", Trim(File(FOURCC_DXT1, 4, 4, {{17, 0}}), 1), false, 0, true},
        {"another FourCC", File(0x36545844, 4, 4, {{16, 0}}), false, 0, true},
        {"both sides 0", File(FOURCC_DXT1, 0, 0, {{16, 0}}), false, 0, true},
        {"over the size limit", File(FOURCC_DXT5, 65535, 65535, {{16, 0}}), false, 0, true},
        {"shorter than 20 bytes", {'A', 'T', 'E', 'X', 'D', 'X', 'T', '1', 4, 0, 4, 0}, false, 0,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        s_logged = 0;
        uint32_t format = 0, levels = 0;
        Coord2u dims = {};
        EXPECT_EQ(ImgAtexProbe(c.file.data(), (uint32_t)c.file.size(), &format, &dims, &levels),
                  c.recognised);
        if (c.recognised) {
            EXPECT_EQ(levels, c.levels);
        }
        EXPECT_EQ(s_logged > 0, c.logged);
    }
    // Other files are left to the other readers without a word.
    s_logged = 0;
    const uint8_t bmp[32] = {'B', 'M'};
    uint32_t format = 0, levels = 0;
    Coord2u dims = {};
    EXPECT_FALSE(ImgAtexProbe(bmp, sizeof bmp, &format, &dims, &levels));
    EXPECT_EQ(s_logged, 0);
}

TEST_F(ImgAtexFile, ARecordTooShortForItsStreamReadsZeroBits) {
    // Flags set, 1 to 3 bytes after the head: every pass reads zero bits,
    // which are runs of blocks it leaves alone, and every raw word is 0.
    for (uint32_t bytes : {9u, 10u, 11u}) {
        const std::vector<uint8_t> file = File(FOURCC_DXT5, 8, 8, {{bytes, 0xC}});
        Image decoded;
        ASSERT_TRUE(Decode(file, &decoded));
        for (uint32_t i = 0; i < decoded.Words(0); ++i)
            EXPECT_EQ(decoded.Level(0)[i], 0u);
    }
}

TEST_F(ImgAtexFile, DamagedFilesAreRefusedOrDecodeInsideTheirData) {
    Image image(GR_FORMAT_DXT5, {32, 16}, 3);
    FillImage(&image, 0x4242, true);
    const std::vector<uint8_t> good = Encode(image, ATEX_MAGIC);
    const std::vector<size_t> records = Records(good);
    ASSERT_EQ(records.size(), 3u);

    std::vector<std::pair<std::string, std::vector<uint8_t>>> damaged;
    // Cut at every field of the header and of each record head, and inside
    // each record.
    for (size_t cut = 0; cut < 24; ++cut)
        damaged.push_back({"cut at " + std::to_string(cut),
                           std::vector<uint8_t>(good.begin(), good.begin() + cut)});
    for (size_t record : records) {
        for (size_t cut : {record, record + 4, record + 8, record + 13})
            damaged.push_back({"cut at " + std::to_string(cut),
                               std::vector<uint8_t>(good.begin(), good.begin() + cut)});
    }
    // Lying record sizes and flags, and huge or zero dimensions.
    auto patch = [&](const char* what, size_t at, uint32_t value) {
        std::vector<uint8_t> file = good;
        for (int i = 0; i < 4; ++i)
            file[at + i] = (uint8_t)(value >> (8 * i));
        damaged.push_back({what + std::string(" at ") + std::to_string(at), file});
    };
    for (size_t record : records) {
        for (uint32_t bytes : {0u, 8u, 9u, 12u, 0xFFFFFFF0u, 0xFFFFFFFFu, 0x80000000u})
            patch(("record bytes " + std::to_string(bytes)).c_str(), record, bytes);
        for (uint32_t flags : {0x1Fu, 0x20u, 0xFFFFFFFFu})
            patch(("flags " + std::to_string(flags)).c_str(), record + 4, flags);
    }
    patch("dims 65535 x 65535", 8, 0xFFFFFFFF);
    patch("dims 16384 x 16384", 8, 0x40004000);
    patch("dims 0 x 16", 8, 0x00100000);
    patch("dims 64 x 64", 8, 0x00400040);
    patch("FourCC DXT1", 4, FOURCC_DXT1);

    for (const auto& [what, file] : damaged) {
        SCOPED_TRACE(what);
        // The file's own heap block: a read past it is the sanitizer's.
        std::vector<uint8_t> exact(file);
        Image decoded;
        if (Decode(exact, &decoded)) {
            EXPECT_LE(decoded.levels, ImgCalcLevelCount(decoded.dims));
            EXPECT_TRUE(ImgMemCheckLimits(decoded.format, decoded.dims, 1));
        }
    }
}

// A header may declare a level of millions of blocks over a record of a few
// bytes. The blocks come back as the reference decoder gives them, and the
// decoder's work follows the record's bytes: past its stream and raw words it
// only owes the image zero words.
TEST(ImgAtex, ShortRecordsCostTheirBytesNotTheirDims) {
    for (const ImgAtexShortCase& c : s_imgAtexShortCases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> file(c.file, c.file + c.bytes);
        uint32_t format = 0, levels = 0;
        Coord2u dims = {};
        ASSERT_TRUE(ImgAtexProbe(file.data(), c.bytes, &format, &dims, &levels));
        void** bits = ImgMemAlloc(format, dims, levels, nullptr);
        // Whatever the memory held before, every word is written.
        for (uint32_t level = 0; level < levels; ++level)
            memset(bits[level], 0xA5, (size_t)Blocks(LevelDims(dims, level)) * Stride(format) * 4);
        ImgAtexDecodeWork work = {};
        IImgAtexDecode(file.data(), c.bytes, format, dims, levels, bits, &work);
        uint32_t crc = 0;
        uint64_t words = 0;
        for (uint32_t level = 0; level < levels; ++level) {
            const uint64_t bytes = (uint64_t)Blocks(LevelDims(dims, level)) * Stride(format) * 4;
            crc = CrcCompute(crc, bits[level], (size_t)bytes);
            words += bytes / 4;
        }
        MemFree(bits);
        EXPECT_EQ(crc, c.decodedCrc);
        EXPECT_LE(work.steps, IMG_ATEX_STEPS_A_BYTE * c.bytes + IMG_ATEX_STEPS_FIXED);
        EXPECT_LE(work.filled, words);
    }
}

// ---------------------------------------------------------------------------
// The mip rebuilding job.

TEST(ImgAtexJob, SteppedJobWritesWhatOneCallWrites) {
    struct Case {
        uint32_t format;
        Coord2u dims;
        uint32_t levels;
    };
    const Case cases[] = {
        {GR_FORMAT_DXT1, {64, 32}, 1}, {GR_FORMAT_DXT5, {32, 32}, 1},
        {GR_FORMAT_DXT3, {24, 8}, 1},  {GR_FORMAT_DXTN, {32, 32}, 3},
        {GR_FORMAT_DXTA, {4, 4}, 1},   {GR_FORMAT_DXTL, {1, 1}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << c.format << " " << c.dims.x << "x"
                                        << c.dims.y);
        Image image(c.format, c.dims, c.levels);
        FillImage(&image, 0x600 + c.format, true);
        const std::vector<uint8_t> file = Encode(image, ATEX_MAGIC);

        TArray<uint8_t> once;
        ASSERT_EQ(ImgAtexJobStep((uint32_t)file.size(), file.data(), &once, nullptr), 1);

        TArray<uint8_t> stepped;
        ImgAtexJobState* job = nullptr;
        uint32_t steps = 0;
        int result = 1;
        do {
            result = ImgAtexJobStep((uint32_t)file.size(), file.data(), &stepped, &job);
            ++steps;
            ASSERT_LT(steps, 100u);
        } while (job);
        EXPECT_EQ(result, 1);
        const uint32_t full = ImgCalcLevelCount(c.dims);
        // Decode, copy, each scaled and each compressed level, encode.
        EXPECT_EQ(steps, 3 + 2 * (full - c.levels));
        ASSERT_EQ(std::vector<uint8_t>(once.Ptr(), once.Ptr() + once.Count()),
                  std::vector<uint8_t>(stepped.Ptr(), stepped.Ptr() + stepped.Count()));

        // The result holds the file's levels unchanged and a level for every
        // side down to 1 (the probe's count).
        const std::vector<uint8_t> rebuilt(once.Ptr(), once.Ptr() + once.Count());
        Image decoded;
        ASSERT_TRUE(Decode(rebuilt, &decoded));
        uint32_t counted = 0;
        while ((c.dims.x >> counted || c.dims.y >> counted) && counted < full)
            ++counted;
        EXPECT_EQ(decoded.levels, counted);
        EXPECT_EQ(Records(rebuilt).size(), full);
        for (uint32_t level = 0; level < c.levels; ++level) {
            for (uint32_t i = 0; i < image.Words(level); ++i)
                ASSERT_EQ(decoded.Level(level)[i], image.Level(level)[i]);
        }
    }
}

TEST_F(ImgAtexFile, JobEndsWithZeroOnAFileItCannotRebuild) {
    Image image(GR_FORMAT_DXT5, {16, 16}, 2);
    FillImage(&image, 3, false);
    const std::vector<uint8_t> twoLevels = Encode(image, ATEX_MAGIC);
    const std::vector<uint8_t> garbage = File(FOURCC_DXT5, 16, 16, {{4, 0}});
    // 8192 x 8192 DXT1 is within the file limit, its ARGB 8888 chain is not.
    const std::vector<uint8_t> large = File(FOURCC_DXT1, 8192, 8192, {{12, 0}});
    uint32_t format = 0, levels = 0;
    Coord2u dims = {};
    ASSERT_TRUE(ImgAtexProbe(large.data(), (uint32_t)large.size(), &format, &dims, &levels));
    for (const std::vector<uint8_t>* file : {&twoLevels, &garbage, &large}) {
        s_logged = 0;
        TArray<uint8_t> out;
        ImgAtexJobState* job = nullptr;
        EXPECT_EQ(ImgAtexJobStep((uint32_t)file->size(), file->data(), &out, &job), 0);
        EXPECT_EQ(job, nullptr);
        EXPECT_GT(s_logged, 0);
        EXPECT_EQ(ImgAtexJobStep((uint32_t)file->size(), file->data(), &out, nullptr), 0);
    }
}

}  // namespace
