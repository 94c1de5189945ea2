#include "engine/gr/img/imgatex.h"
#include "engine/gr/img/imgatex_int.h"

#include <algorithm>

#include "base/os/osalloc.h"
#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgdxt.h"
#include "engine/gr/img/imgbytes_int.h"
#include "engine/gr/img/imgmem.h"
#include "engine/gr/img/imgscale.h"

namespace {

constexpr uint32_t BLOCK_FORMATS = GR_FORMAT_DXTN - GR_FORMAT_DXT1 + 1;

// "DXT1" .. "DXTN" in format order.
constexpr uint32_t s_fourCC[BLOCK_FORMATS] = {
    0x31545844, 0x32545844, 0x33545844, 0x34545844,
    0x35545844, 0x41545844, 0x4C545844, 0x4E545844,
};
static_assert(sizeof(s_fourCC) / sizeof(s_fourCC[0]) == BLOCK_FORMATS, "one FourCC a format");

// Block positions of the tile borders in a level of 64 x 64 blocks: a column
// or row whose number mod 32 has its bit set here.
constexpr uint32_t TERRAIN_BORDERS = 0xC0000003;
constexpr uint32_t TERRAIN_SIDE = 256;
constexpr uint32_t TERRAIN_BLOCKS = TERRAIN_SIDE / 4;

// Longest run a run-length code holds.
constexpr uint32_t MAX_RUN = 18;

// Rounds of the solid-colour pass looking for a colour that its own block
// reproduces; the encoder's blocks settle in one or two.
constexpr uint32_t SOLID_COLOR_ROUNDS = 8;

// How the codec sees a format's blocks.
struct Codec {
    bool first;          // a first (alpha or single-channel) part of two words
    bool color;          // a colour part of two words after it
    uint32_t stride;     // words a block
    uint32_t colorWord;  // where the colour part starts
    uint32_t alphaPass;  // ATEX_FLAG_EXPLICIT_ALPHA, ATEX_FLAG_INTERP_ALPHA or 0
};

Codec GetCodec(uint32_t format) {
    Codec codec = {};
    codec.first = format != GR_FORMAT_DXT1;
    codec.color = format != GR_FORMAT_DXTA;
    codec.stride = codec.first && codec.color ? 4 : 2;
    codec.colorWord = codec.first ? 2 : 0;
    if (format == GR_FORMAT_DXT2 || format == GR_FORMAT_DXT3)
        codec.alphaPass = ATEX_FLAG_EXPLICIT_ALPHA;
    else if (format == GR_FORMAT_DXT4 || format == GR_FORMAT_DXT5 || format == GR_FORMAT_DXTA ||
             format == GR_FORMAT_DXTL)
        codec.alphaPass = ATEX_FLAG_INTERP_ALPHA;
    return codec;
}

bool IsBlockFormat(uint32_t format) {
    return format >= GR_FORMAT_DXT1 && format <= GR_FORMAT_DXTN;
}

Coord2u LevelDims(const Coord2u& dims, uint32_t level) {
    const uint32_t x = level < 32 ? dims.x >> level : 0, y = level < 32 ? dims.y >> level : 0;
    return Coord2u{x ? x : 1, y ? y : 1};
}

uint32_t ImgAtexBlockCount(const Coord2u& levelDims) {
    return ((levelDims.x + 3) / 4) * ((levelDims.y + 3) / 4);
}

bool HasTerrainBorders(uint32_t format, const Coord2u& levelDims) {
    return (format == GR_FORMAT_DXT2 || format == GR_FORMAT_DXT3) &&
           levelDims.x == TERRAIN_SIDE && levelDims.y == TERRAIN_SIDE;
}

bool IsBorder(uint32_t position) {
    return (1u << (position & 31)) & TERRAIN_BORDERS;
}

// One bit a block.
class CBlockMask {
public:
    explicit CBlockMask(uint32_t blocks) : m_words((blocks + 31) / 32) {}
    void Clear() { m_words.Zero(0, m_words.Count()); }
    // Clears the bits of the first `blocks` blocks (a smaller level's).
    void Clear(uint32_t blocks) { m_words.Zero(0, (blocks + 31) / 32); }
    // Word w holds blocks 32 w to 32 w + 31, block 32 w in bit 0.
    const uint32_t* Words() const { return m_words.Ptr(); }
    bool Test(uint32_t block) const { return m_words[block / 32] >> (block % 32) & 1; }
    void Set(uint32_t block) { m_words[block / 32] |= 1u << (block % 32); }

private:
    TArray<uint32_t> m_words;
};

void MarkTerrainBorders(CBlockMask* maskA, CBlockMask* maskC) {
    for (uint32_t y = 0; y < TERRAIN_BLOCKS; ++y) {
        for (uint32_t x = 0; x < TERRAIN_BLOCKS; ++x) {
            if (IsBorder(x) || IsBorder(y)) {
                maskA->Set(y * TERRAIN_BLOCKS + x);
                maskC->Set(y * TERRAIN_BLOCKS + x);
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Colours and alphas of trivial blocks.

uint32_t Expand565(uint32_t c) {
    const uint32_t r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
    return ((r << 3) | (r >> 2)) << 16 | ((g << 2) | (g >> 4)) << 8 | ((b << 3) | (b >> 2));
}

uint32_t Mix(uint32_t x0, uint32_t w0, uint32_t x1, uint32_t w1, uint32_t div) {
    uint32_t out = 0;
    for (uint32_t shift = 0; shift < 24; shift += 8) {
        const uint32_t a = (x0 >> shift) & 0xFF, b = (x1 >> shift) & 0xFF;
        out |= ((w0 * a + w1 * b + div / 2) / div) << shift;
    }
    return out;
}

// The ARGB 8888 colour of entry `index` of a colour block (endpoint word
// `endpoints`), by the file format's rule for every block format.
uint32_t ColorOfIndex(uint32_t endpoints, uint32_t index) {
    const uint32_t c0 = endpoints & 0xFFFF, c1 = endpoints >> 16;
    const uint32_t x0 = Expand565(c0), x1 = Expand565(c1);
    switch (index) {
    case 0:
        return x0 | 0xFF000000;
    case 1:
        return x1 | 0xFF000000;
    case 2:
        return (c0 > c1 ? Mix(x0, 2, x1, 1, 3) : Mix(x0, 1, x1, 1, 2)) | 0xFF000000;
    default:
        return c0 > c1 ? Mix(x0, 1, x1, 2, 3) | 0xFF000000 : Mix(x0, 1, x1, 1, 2);
    }
}

// The alpha of an interpolated alpha block all of whose indices are `index`.
uint32_t InterpAlpha(uint32_t a0, uint32_t a1, uint32_t index) {
    if (index == 0)
        return a0;
    if (index == 1)
        return a1;
    if (a0 > a1)
        return ((8 - index) * a0 + (index - 1) * a1 + 3) / 7;
    if (index == 6)
        return 0;
    if (index == 7)
        return 255;
    return ((6 - index) * a0 + (index - 1) * a1 + 2) / 5;
}

// ---------------------------------------------------------------------------
// The bit stream: values written most significant bit first into words that
// fill from bit 31 down.

class CBitWriter {
public:
    explicit CBitWriter(TArray<uint32_t>* words) : m_words(words) {}

    void Put(uint32_t value, uint32_t bits) {
        for (uint32_t i = bits; i-- > 0;) {
            m_word |= ((value >> i) & 1) << (31 - m_used);
            if (++m_used == 32) {
                m_words->Add(m_word);
                m_word = 0;
                m_used = 0;
            }
        }
    }

    void Flush() {
        if (m_used)
            m_words->Add(m_word);
        m_word = 0;
        m_used = 0;
    }

private:
    TArray<uint32_t>* m_words;
    uint32_t m_word = 0;
    uint32_t m_used = 0;
};

// Past the record's words it reads zero bits and stays where it is, so a
// short or missing stream decodes as runs of blocks the pass leaves alone.
class CBitReader {
public:
    CBitReader(const uint8_t* words, uint32_t count) : m_data(words), m_count(count) {}

    uint32_t Get(uint32_t bits) {
        uint32_t value = 0;
        for (uint32_t i = 0; i < bits; ++i)
            value = value << 1 | Bit();
        return value;
    }

    // Whether every bit of the record has been read: from here on it reads
    // only zero bits.
    bool UsedUp() const { return m_pos >= 32 * (uint64_t)m_count; }

    // Words holding the bits read so far: where the raw block data starts.
    uint32_t WordsUsed() const { return (uint32_t)((m_pos + 31) / 32); }

private:
    uint32_t Bit() {
        const uint64_t word = m_pos / 32;
        if (word >= m_count)
            return 0;
        const uint32_t bit = IImgLe32(m_data + 4 * word) >> (31 - m_pos % 32) & 1;
        ++m_pos;
        return bit;
    }

    const uint8_t* m_data;
    uint32_t m_count;
    uint64_t m_pos = 0;
};

// Run-length codes: "1" for 1, "01" for 18, "00" and 17 - length in 4 bits
// for 2 to 17.
uint32_t RunCodeBits(uint32_t length) {
    return length == 1 ? 1 : length == MAX_RUN ? 2 : 6;
}

void PutRun(CBitWriter* writer, uint32_t length) {
    if (length == 1)
        writer->Put(1, 1);
    else if (length == MAX_RUN)
        writer->Put(1, 2);
    else
        writer->Put(17 - length, 6);
}

uint32_t GetRun(CBitReader* reader) {
    if (reader->Get(1))
        return 1;
    if (reader->Get(1))
        return MAX_RUN;
    return 17 - reader->Get(4);
}

// Type codes: one bit for the clear and solid-colour passes; "0", "10", "11"
// for the alpha passes.
bool TwoTypes(uint32_t pass) {
    return pass == ATEX_FLAG_CLEAR_BLOCKS || pass == ATEX_FLAG_SOLID_COLOR;
}

uint32_t TypeBits(uint32_t pass, uint32_t type) {
    return TwoTypes(pass) || !type ? 1 : 2;
}

void PutType(CBitWriter* writer, uint32_t pass, uint32_t type) {
    if (TwoTypes(pass))
        writer->Put(type, 1);
    else
        writer->Put(type ? 1 + type : 0, type ? 2 : 1);
}

uint32_t GetType(CBitReader* reader, uint32_t pass) {
    if (TwoTypes(pass) || !reader->Get(1))
        return TwoTypes(pass) ? reader->Get(1) : 0;
    return 1 + reader->Get(1);
}

uint32_t HeaderBits(uint32_t pass) {
    switch (pass) {
    case ATEX_FLAG_EXPLICIT_ALPHA:
        return 4;
    case ATEX_FLAG_INTERP_ALPHA:
        return 8;
    case ATEX_FLAG_SOLID_COLOR:
        return 24;
    default:
        return 0;
    }
}

// ---------------------------------------------------------------------------
// Encoder.

struct LevelCoder {
    const Codec* codec;
    uint32_t format;
    const uint32_t* blocks;
    uint32_t count;
    CBlockMask* maskA;
    CBlockMask* maskC;
    CBitWriter* writer;
    uint32_t* flags;
    TArray<uint32_t>* candidates;  // scratch: block numbers
    TArray<uint32_t>* types;       // scratch: one type a candidate
    TArray<uint32_t>* colors;      // scratch: solid colours
};

const uint32_t* BlockAt(const LevelCoder& c, uint32_t block) {
    return c.blocks + (size_t)block * c.codec->stride;
}

// The candidates of a pass: the blocks whose part it supplies that are not
// supplied yet.
void CollectCandidates(LevelCoder* c, uint32_t pass) {
    const CBlockMask* mask = TwoTypes(pass) ? c->maskC : c->maskA;
    c->candidates->SetCount(0, 0);
    for (uint32_t i = 0; i < c->count; ++i) {
        if (!mask->Test(i))
            c->candidates->Add(i);
    }
    c->types->SetCount(c->candidates->Count(), c->candidates->Count());
}

// Costs the pass's types; when cheaper than the raw words its blocks save,
// writes its flag, header and runs and marks its blocks.
void WritePass(LevelCoder* c, uint32_t pass, uint32_t header) {
    const uint32_t n = c->candidates->Count();
    const uint32_t* types = c->types->Ptr();
    uint64_t cost = HeaderBits(pass), supplied = 0;
    for (uint32_t i = 0; i < n;) {
        uint32_t length = 1;
        while (i + length < n && length < MAX_RUN && types[i + length] == types[i])
            ++length;
        cost += RunCodeBits(length) + TypeBits(pass, types[i]);
        if (types[i])
            supplied += length;
        i += length;
    }
    if (cost >= 64 * supplied)
        return;
    *c->flags |= pass;
    c->writer->Put(header, HeaderBits(pass));
    for (uint32_t i = 0; i < n;) {
        uint32_t length = 1;
        while (i + length < n && length < MAX_RUN && types[i + length] == types[i])
            ++length;
        PutRun(c->writer, length);
        PutType(c->writer, pass, types[i]);
        for (uint32_t k = i; k < i + length; ++k) {
            if (!types[k])
                continue;
            const uint32_t block = (*c->candidates)[k];
            if (pass == ATEX_FLAG_CLEAR_BLOCKS) {
                c->maskA->Set(block);
                c->maskC->Set(block);
            } else if (pass == ATEX_FLAG_SOLID_COLOR) {
                c->maskC->Set(block);
            } else {
                c->maskA->Set(block);
            }
        }
        i += length;
    }
}

void ClearPass(LevelCoder* c) {
    CollectCandidates(c, ATEX_FLAG_CLEAR_BLOCKS);
    for (uint32_t k = 0; k < c->candidates->Count(); ++k) {
        const uint32_t* color = BlockAt(*c, (*c->candidates)[k]) + c->codec->colorWord;
        (*c->types)[k] = color[1] == 0xFFFFFFFF && (color[0] & 0xFFFF) <= (color[0] >> 16);
    }
    WritePass(c, ATEX_FLAG_CLEAR_BLOCKS, 0);
}

// Whether a first part is of one alpha, and which.
bool UniformAlpha(uint32_t pass, const uint32_t* part, uint32_t* value) {
    if (pass == ATEX_FLAG_EXPLICIT_ALPHA) {
        *value = part[0] & 0xF;
        return part[0] == part[1] && part[0] == *value * 0x11111111u;
    }
    const uint64_t codes = (uint64_t)(part[0] >> 16) | (uint64_t)part[1] << 16;
    const uint32_t index = codes & 7;
    *value = InterpAlpha(part[0] & 0xFF, (part[0] >> 8) & 0xFF, index);
    return codes == index * 0x249249249249ull;
}

void AlphaPass(LevelCoder* c, uint32_t pass) {
    CollectCandidates(c, pass);
    const uint32_t n = c->candidates->Count();
    uint32_t counts[256] = {};
    uint32_t best = 0, bestCount = 0;
    for (uint32_t k = 0; k < n; ++k) {
        uint32_t value = 0;
        if (UniformAlpha(pass, BlockAt(*c, (*c->candidates)[k]), &value) && value &&
            ++counts[value] > bestCount) {
            bestCount = counts[value];
            best = value;
        }
    }
    for (uint32_t k = 0; k < n; ++k) {
        uint32_t value = 0;
        uint32_t type = 0;
        if (UniformAlpha(pass, BlockAt(*c, (*c->candidates)[k]), &value))
            type = value == 0 ? 1 : value == best ? 2 : 0;
        (*c->types)[k] = type;
    }
    ASSERT(pass != ATEX_FLAG_EXPLICIT_ALPHA || best <= 0x0f);
    WritePass(c, pass, best);
}

bool SolidColor(const uint32_t* color, uint32_t* argb) {
    const uint32_t indices = color[1];
    if (indices != 0 && indices != 0x55555555 && indices != 0xAAAAAAAA && indices != 0xFFFFFFFF)
        return false;
    *argb = ColorOfIndex(color[0], indices & 3);
    return true;
}

void SolidColorPass(LevelCoder* c) {
    CollectCandidates(c, ATEX_FLAG_SOLID_COLOR);
    const uint32_t n = c->candidates->Count();
    c->colors->SetCount(0, 0);
    for (uint32_t k = 0; k < n; ++k) {
        uint32_t argb = 0;
        if (SolidColor(BlockAt(*c, (*c->candidates)[k]) + c->codec->colorWord, &argb) &&
            (argb >> 24))
            c->colors->Add(argb);
    }
    // The most frequent colour; of equally frequent ones the smallest.
    uint32_t* colors = c->colors->Ptr();
    std::sort(colors, colors + c->colors->Count());
    uint32_t candidate = 0, bestRun = 0;
    for (uint32_t i = 0; i < c->colors->Count();) {
        uint32_t run = 1;
        while (i + run < c->colors->Count() && colors[i + run] == colors[i])
            ++run;
        if (run > bestRun) {
            bestRun = run;
            candidate = colors[i];
        }
        i += run;
    }
    // The stored colour is one that its own block reproduces.
    const bool dxt1 = c->format == GR_FORMAT_DXT1;
    uint32_t color = candidate, stored = candidate;
    for (uint32_t round = 0; round < SOLID_COLOR_ROUNDS; ++round) {
        uint32_t block[2];
        ImgPrecSolidColorBlock(block, color, dxt1);
        stored = ColorOfIndex(block[0], block[1] & 3);
        if (stored == color)
            break;
        color = stored;
    }
    // The reader puts the block of the stored colour in place of every
    // supplied block, so only blocks of the colour that block shows may be
    // supplied. That can leave out the candidate's own blocks: a colour
    // between two 5:6:5 steps that an interpolated entry shows exactly has
    // a stored colour a step away.
    uint32_t block[2];
    ImgPrecSolidColorBlock(block, stored & 0xFFFFFF, dxt1);
    const uint32_t shown = ColorOfIndex(block[0], block[1] & 3);
    for (uint32_t k = 0; k < n; ++k) {
        uint32_t argb = 0;
        (*c->types)[k] = SolidColor(BlockAt(*c, (*c->candidates)[k]) + c->codec->colorWord,
                                    &argb) &&
                         argb == shown;
    }
    WritePass(c, ATEX_FLAG_SOLID_COLOR, stored & 0xFFFFFF);
}

// Appends the raw parts of the blocks no pass supplied.
void WriteRaw(const LevelCoder& c, TArray<uint32_t>* words) {
    if (c.codec->first) {
        for (uint32_t i = 0; i < c.count; ++i) {
            if (!c.maskA->Test(i)) {
                words->Add(BlockAt(c, i)[0]);
                words->Add(BlockAt(c, i)[1]);
            }
        }
    }
    if (c.codec->color) {
        for (uint32_t word = 0; word < 2; ++word) {
            for (uint32_t i = 0; i < c.count; ++i) {
                if (!c.maskC->Test(i))
                    words->Add(BlockAt(c, i)[c.codec->colorWord + word]);
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Decoder.

struct LevelDecoder {
    const Codec* codec;
    uint32_t format;
    uint32_t* blocks;
    uint32_t count;
    CBlockMask* maskA;
    CBlockMask* maskC;
    CBitReader* reader;
    ImgAtexDecodeWork* work;
};

uint32_t SkipMarked(LevelDecoder* d, const CBlockMask* mask, uint32_t block) {
    while (block < d->count && mask->Test(block)) {
        ++block;
        ++d->work->steps;
    }
    return block;
}

// Once the bit stream is used up every further run reads as a run of type 0,
// which supplies nothing: the pass ends there, however many blocks the level
// has left. Each run costs at least two bits and covers at most 18 blocks,
// so a pass walks no more blocks than its bits allow (and the blocks that
// earlier passes, bounded the same way, or the terrain borders marked).
void ReadPass(LevelDecoder* d, uint32_t pass) {
    uint32_t solid[2] = {};
    uint32_t value = 0;
    if (pass == ATEX_FLAG_EXPLICIT_ALPHA || pass == ATEX_FLAG_INTERP_ALPHA)
        value = d->reader->Get(HeaderBits(pass));
    else if (pass == ATEX_FLAG_SOLID_COLOR)
        ImgPrecSolidColorBlock(solid, d->reader->Get(24), d->format == GR_FORMAT_DXT1);
    CBlockMask* mask = TwoTypes(pass) ? d->maskC : d->maskA;
    uint32_t block = SkipMarked(d, mask, 0);
    while (block < d->count && !d->reader->UsedUp()) {
        const uint32_t length = GetRun(d->reader);
        const uint32_t type = GetType(d->reader, pass);
        ++d->work->steps;
        for (uint32_t k = 0; k < length && block < d->count; ++k) {
            uint32_t* words = d->blocks + (size_t)block * d->codec->stride;
            ++d->work->steps;
            if (type) {
                switch (pass) {
                case ATEX_FLAG_CLEAR_BLOCKS:
                    words[d->codec->colorWord] = 0xFFFFFFFE;
                    words[d->codec->colorWord + 1] = 0xFFFFFFFF;
                    d->maskA->Set(block);
                    break;
                case ATEX_FLAG_EXPLICIT_ALPHA:
                    words[0] = words[1] = type == 1 ? 0 : value * 0x11111111u;
                    break;
                case ATEX_FLAG_INTERP_ALPHA:
                    words[0] = type == 1 ? 0 : value | value << 8;
                    words[1] = 0;
                    break;
                default:
                    words[d->codec->colorWord] = solid[0];
                    words[d->codec->colorWord + 1] = solid[1];
                    break;
                }
                mask->Set(block);
            }
            block = SkipMarked(d, mask, block + 1);
        }
    }
}

// The raw words of a record from where the bit stream ends; past the record
// end they read as 0.
struct RawWords {
    const uint8_t* words;
    uint32_t count;
    uint32_t next;
};

// Sets `parts` words from word `at` of every block from `block` on that is
// not in mask to 0: block by block up to a whole group of 32, then a run of
// groups that the mask has none of at a time.
void ZeroUnmarked(LevelDecoder* d, const CBlockMask* mask, uint32_t block, uint32_t at,
                  uint32_t parts) {
    const uint32_t stride = d->codec->stride;
    const uint32_t* bits = mask->Words();
    while (block < d->count) {
        uint32_t end = block;
        if (block % 32 == 0) {
            while (d->count - end >= 32 && !bits[end / 32])
                end += 32;
        }
        if (end == block) {
            if (!(bits[block / 32] >> (block % 32) & 1)) {
                for (uint32_t w = 0; w < parts; ++w)
                    d->blocks[(size_t)block * stride + at + w] = 0;
                d->work->filled += parts;
            }
            ++block;
            continue;
        }
        uint32_t* words = d->blocks + (size_t)block * stride;
        const size_t count = end - block;
        if (at == 0 && parts == stride) {
            MemZero(words, count * stride * sizeof(uint32_t));
        } else {
            for (size_t k = 0; k < count; ++k) {
                for (uint32_t w = 0; w < parts; ++w)
                    words[k * stride + at + w] = 0;
            }
        }
        d->work->filled += count * parts;
        block = end;
    }
}

// Reads `parts` words into word `at` of every block not in mask, in block
// order. Every block visited takes a raw word or was marked, so the walk
// follows the record; once the raw words run out the rest are 0.
void ReadRaw(LevelDecoder* d, const CBlockMask* mask, uint32_t at, uint32_t parts,
             RawWords* raw) {
    for (uint32_t i = 0; i < d->count; ++i) {
        if (raw->next >= raw->count) {
            ZeroUnmarked(d, mask, i, at, parts);
            return;
        }
        ++d->work->steps;
        if (mask->Test(i))
            continue;
        uint32_t* words = d->blocks + (size_t)i * d->codec->stride + at;
        for (uint32_t w = 0; w < parts; ++w)
            words[w] = raw->next < raw->count ? IImgLe32(raw->words + 4 * (size_t)raw->next++) : 0;
    }
}

// Mirrors of a 16-byte block of explicit alpha and colour.
void MirrorHorizontal(uint32_t* w) {
    for (uint32_t i = 0; i < 2; ++i) {
        uint32_t out = 0;
        for (uint32_t row = 0; row < 2; ++row) {
            for (uint32_t n = 0; n < 4; ++n)
                out |= (w[i] >> (16 * row + 4 * n) & 0xF) << (16 * row + 4 * (3 - n));
        }
        w[i] = out;
    }
    uint32_t indices = 0;
    for (uint32_t row = 0; row < 4; ++row) {
        for (uint32_t n = 0; n < 4; ++n)
            indices |= (w[3] >> (8 * row + 2 * n) & 3) << (8 * row + 2 * (3 - n));
    }
    w[3] = indices;
}

void MirrorVertical(uint32_t* w) {
    const uint32_t a0 = w[0], a1 = w[1];
    w[0] = a1 << 16 | a1 >> 16;
    w[1] = a0 << 16 | a0 >> 16;
    w[3] = __builtin_bswap32(w[3]);
}

uint32_t BorderSource(uint32_t position) {
    return IsBorder(position) ? position ^ 3 : position;
}

void FillTerrainBorders(uint32_t* blocks) {
    for (uint32_t y = 0; y < TERRAIN_BLOCKS; ++y) {
        for (uint32_t x = 0; x < TERRAIN_BLOCKS; ++x) {
            if (!IsBorder(x) && !IsBorder(y))
                continue;
            const uint32_t xSource = BorderSource(x), ySource = BorderSource(y);
            ASSERT(!(1u << (xSource & 31) & TERRAIN_BORDERS));
            ASSERT(!(1u << (ySource & 31) & TERRAIN_BORDERS));
            uint32_t* dest = blocks + 4 * (y * TERRAIN_BLOCKS + x);
            MemCopy(dest, blocks + 4 * (ySource * TERRAIN_BLOCKS + xSource), 16);
            if (IsBorder(x))
                MirrorHorizontal(dest);
            if (IsBorder(y))
                MirrorVertical(dest);
        }
    }
}

void DecodeLevel(const uint8_t* record, uint32_t recordBytes, uint32_t flags, uint32_t format,
                 const Coord2u& levelDims, uint32_t* blocks, CBlockMask* maskA, CBlockMask* maskC,
                 ImgAtexDecodeWork* work) {
    const Codec codec = GetCodec(format);
    const uint32_t count = ImgAtexBlockCount(levelDims);
    const uint8_t* words = record + sizeof(AtexLevel);
    const uint32_t wordCount = (recordBytes - (uint32_t)sizeof(AtexLevel)) / 4;
    maskA->Clear(count);
    maskC->Clear(count);
    CBitReader reader(words, flags ? wordCount : 0);
    LevelDecoder d = {&codec, format, blocks, count, maskA, maskC, &reader, work};
    const bool borders = (flags & ATEX_FLAG_TERRAIN_BORDERS) && HasTerrainBorders(format, levelDims);
    if (borders) {
        MarkTerrainBorders(maskA, maskC);
        work->steps += TERRAIN_BLOCKS * TERRAIN_BLOCKS;
    }
    if ((flags & ATEX_FLAG_CLEAR_BLOCKS) && format == GR_FORMAT_DXT1)
        ReadPass(&d, ATEX_FLAG_CLEAR_BLOCKS);
    if ((flags & codec.alphaPass) && codec.alphaPass)
        ReadPass(&d, codec.alphaPass);
    if ((flags & ATEX_FLAG_SOLID_COLOR) && codec.color)
        ReadPass(&d, ATEX_FLAG_SOLID_COLOR);

    RawWords raw = {words, wordCount, reader.WordsUsed()};
    if (codec.first)
        ReadRaw(&d, maskA, 0, 2, &raw);
    if (codec.color) {
        ReadRaw(&d, maskC, codec.colorWord, 1, &raw);
        ReadRaw(&d, maskC, codec.colorWord + 1, 1, &raw);
    }
    if (borders) {
        FillTerrainBorders(blocks);
        work->steps += TERRAIN_BLOCKS * TERRAIN_BLOCKS;
    }
}

}  // namespace

bool ImgAtexProbe(const void* data, uint32_t bytes, uint32_t* format, Coord2u* dims,
                  uint32_t* levels) {
    const uint8_t* p = (const uint8_t*)data;
    if (!data || bytes < 20)
        return false;
    const uint32_t magic = IImgLe32(p);
    if (magic != ATEX_MAGIC && magic != ATTX_MAGIC)
        return false;
    const uint32_t fourCC = IImgLe32(p + 4);
    uint32_t found = GR_FORMATS;
    for (uint32_t i = 0; i < BLOCK_FORMATS; ++i) {
        if (s_fourCC[i] == fourCC)
            found = GR_FORMAT_DXT1 + i;
    }
    if (found == GR_FORMATS) {
        LogMsgA(LOG_DIAGNOSTIC, "ATEX file refused: unknown block format 0x%08x", fourCC);
        return false;
    }
    const Coord2u size = {(uint32_t)(p[8] | p[9] << 8), (uint32_t)(p[10] | p[11] << 8)};
    uint32_t count = 0;
    uint64_t offset = sizeof(AtexHeader);
    while (offset != bytes) {
        if (count >= 32 || (!(size.x >> count) && !(size.y >> count)))
            break;
        if (offset + sizeof(AtexLevel) > bytes) {
            LogMsgA(LOG_DIAGNOSTIC, "ATEX file refused: level %u's head is cut off", count);
            return false;
        }
        const uint32_t recordBytes = IImgLe32(p + offset), flags = IImgLe32(p + offset + 4);
        if (recordBytes <= sizeof(AtexLevel) || offset + recordBytes > bytes ||
            flags >= ATEX_FLAGS_LIMIT) {
            LogMsgA(LOG_DIAGNOSTIC,
                    "ATEX file refused: level %u claims %u bytes with flags 0x%x at offset %I64u "
                    "of %u",
                    count, recordBytes, flags, offset, bytes);
            return false;
        }
        offset += recordBytes;
        ++count;
    }
    if (!ImgMemCheckLimits(found, size, 1)) {
        LogMsgA(LOG_DIAGNOSTIC, "ATEX file refused: %u x %u is outside the image size limit",
                size.x, size.y);
        return false;
    }
    *format = found;
    *dims = size;
    *levels = count;
    return true;
}

void ImgAtexDecode(const void* data, uint32_t bytes, uint32_t format, const Coord2u& dims,
                   uint32_t levels, void* const* levelBits, const uint32_t* palette) {
    ASSERT(!palette);
    ImgAtexDecodeWork work = {};
    IImgAtexDecode(data, bytes, format, dims, levels, levelBits, &work);
}

void IImgAtexDecode(const void* data, uint32_t bytes, uint32_t format, const Coord2u& dims,
                    uint32_t levels, void* const* levelBits, ImgAtexDecodeWork* work) {
    ASSERT(IsBlockFormat(format));
    ASSERT(work);
    const uint8_t* p = (const uint8_t*)data;
    CBlockMask maskA(ImgAtexBlockCount(dims)), maskC(ImgAtexBlockCount(dims));
    uint64_t offset = sizeof(AtexHeader);
    for (uint32_t level = 0; level < levels; ++level) {
        const uint32_t recordBytes = IImgLe32(p + offset);
        ASSERT(offset + sizeof(AtexLevel) < bytes);
        ASSERT(recordBytes > sizeof(AtexLevel));
        ASSERT(offset + recordBytes <= bytes);
        DecodeLevel(p + offset, recordBytes, IImgLe32(p + offset + 4), format,
                    LevelDims(dims, level), (uint32_t*)levelBits[level], &maskA, &maskC, work);
        offset += recordBytes;
    }
}

int ImgAtexEncode(void* const* levelBits, uint32_t format, const Coord2u& dims, uint32_t levels,
                  uint32_t magic, TArray<uint8_t>* out) {
    ASSERT(out);
    ASSERT(magic == ATEX_MAGIC || magic == ATTX_MAGIC);
    if (!IsBlockFormat(format) || dims.x >= 65536 || dims.y >= 65536 || !levels)
        return 0;
    ASSERT(levels <= ImgCalcLevelCount(dims));
    const uint32_t bitCount = ImgFmtGetBitCount(format);
    uint64_t worst = sizeof(AtexHeader);
    for (uint32_t level = 0; level < levels; ++level)
        worst += sizeof(AtexLevel) + ImgCalcLevelSize(bitCount, Coord2u{4, 4}, dims, level);
    const uint32_t start = out->Count();
    ASSERT(start + worst < MAX_ALLOC);
    out->SetCount(start + (uint32_t)worst, start + (uint32_t)worst);
    uint8_t* base = out->Ptr() + start;
    const AtexHeader header = {magic, s_fourCC[format - GR_FORMAT_DXT1], (uint16_t)dims.x,
                               (uint16_t)dims.y};
    MemCopy(base, &header, sizeof header);
    uint64_t written = sizeof header;

    const Codec codec = GetCodec(format);
    CBlockMask maskA(ImgAtexBlockCount(dims)), maskC(ImgAtexBlockCount(dims));
    TArray<uint32_t> words, candidates, types, colors;
    // Scratch for the largest level, allocated once.
    const uint32_t blocks0 = ImgAtexBlockCount(dims);
    words.SetCount(blocks0 * codec.stride + 2, 0);
    candidates.SetCount(blocks0, 0);
    types.SetCount(blocks0, 0);
    colors.SetCount(blocks0, 0);
    for (uint32_t level = 0; level < levels; ++level) {
        const Coord2u levelDims = LevelDims(dims, level);
        maskA.Clear();
        maskC.Clear();
        words.SetCount(0, 0);
        uint32_t flags = 0;
        CBitWriter writer(&words);
        LevelCoder c = {&codec,     format,  (const uint32_t*)levelBits[level],
                        ImgAtexBlockCount(levelDims), &maskA,  &maskC,
                        &writer,    &flags,  &candidates,
                        &types,     &colors};
        if (magic == ATTX_MAGIC && level == 0 && HasTerrainBorders(format, levelDims)) {
            flags |= ATEX_FLAG_TERRAIN_BORDERS;
            MarkTerrainBorders(&maskA, &maskC);
        }
        if (format == GR_FORMAT_DXT1)
            ClearPass(&c);
        if (codec.alphaPass)
            AlphaPass(&c, codec.alphaPass);
        if (codec.color)
            SolidColorPass(&c);
        writer.Flush();
        WriteRaw(c, &words);

        const uint64_t levelSize = ImgCalcLevelSize(bitCount, Coord2u{4, 4}, dims, level);
        const AtexLevel head = {(uint32_t)(sizeof(AtexLevel) + words.Bytes()), flags};
        ASSERT(head.bytes <= 2 * sizeof(uint32_t) + levelSize);
        MemCopy(base + written, &head, sizeof head);
        MemCopy(base + written + sizeof head, words.Ptr(), words.Bytes());
        written += head.bytes;
    }
    out->SetCount(0, start + (uint32_t)written);
    return 1;
}

int ImgAtexWrite(void* const* levelBits, const uint32_t* palette, uint32_t format,
                 const Coord2u& dims, uint32_t levels, TArray<uint8_t>* out) {
    (void)palette;
    return ImgAtexEncode(levelBits, format, dims, levels, ATEX_MAGIC, out);
}

int ImgAttxWrite(void* const* levelBits, const uint32_t* palette, uint32_t format,
                 const Coord2u& dims, uint32_t levels, TArray<uint8_t>* out) {
    (void)palette;
    return ImgAtexEncode(levelBits, format, dims, levels, ATTX_MAGIC, out);
}

// ---------------------------------------------------------------------------
// The mip rebuilding job.

struct ImgAtexJobState {
    void** bits;              // the decoded image in its block format
    uint32_t format;
    Coord2u dims;             // level 0
    uint32_t levelsProvided;  // levels the file supplied
    uint32_t levelCount;      // levels of the full chain
    uint32_t nextMip;         // next level to scale from the one above
    uint32_t nextEncode;      // next level to compress into bits
    void** argbBits;          // ARGB 8888 working copy of every level
};

namespace {

void FreeJob(ImgAtexJobState* job) {
    MemFree(job->bits);
    MemFree(job->argbBits);
    MemFree(job);
}

// One step; true when the job has ended (*result then holds its result).
bool RunStep(ImgAtexJobState* job, uint32_t bytes, const void* data, TArray<uint8_t>* out,
             int* result) {
    if (!job->bits) {
        uint32_t format = 0, levels = 0;
        Coord2u dims = {};
        if (!ImgAtexProbe(data, bytes, &format, &dims, &levels) || !levels) {
            *result = 0;
            return true;
        }
        if (levels != 1 && format != GR_FORMAT_DXTN) {
            LogMsgA(LOG_DIAGNOSTIC,
                    "ATEX mip rebuild refused: the file already holds %u levels", levels);
            *result = 0;
            return true;
        }
        // The working copy takes up to 8 times the file's pixels.
        if (!ImgMemCheckLimits(GR_FORMAT_ARGB_8888, dims, 1)) {
            LogMsgA(LOG_DIAGNOSTIC,
                    "ATEX mip rebuild refused: %u x %u is too large for its working copy",
                    dims.x, dims.y);
            *result = 0;
            return true;
        }
        job->bits = ImgMemAlloc(format, dims, 0, nullptr);
        ImgAtexDecode(data, bytes, format, dims, levels, job->bits, nullptr);
        job->format = format;
        job->dims = dims;
        job->levelsProvided = levels;
        job->levelCount = ImgCalcLevelCount(dims);
        job->nextMip = job->nextEncode = levels;
        return false;
    }
    if (!job->argbBits) {
        job->argbBits = ImgMemAlloc(GR_FORMAT_ARGB_8888, job->dims, job->levelCount, nullptr);
        // One level a call: a chain may be longer than one blit takes.
        for (uint32_t level = 0; level < job->levelsProvided; ++level)
            ImgBlt(job->argbBits + level, nullptr, GR_FORMAT_ARGB_8888, nullptr,
                   job->bits + level, nullptr, job->format, nullptr,
                   LevelDims(job->dims, level), 1, 0, nullptr);
        return false;
    }
    if (job->nextMip != job->levelCount) {
        const uint32_t level = job->nextMip++;
        ImgScale((uint32_t*)job->argbBits[level], LevelDims(job->dims, level),
                 (const uint32_t*)job->argbBits[level - 1], LevelDims(job->dims, level - 1), 1.0f);
        return false;
    }
    if (job->nextEncode != job->levelCount) {
        const uint32_t level = job->nextEncode++;
        ImgBlt(job->bits + level, nullptr, job->format, nullptr, job->argbBits + level, nullptr,
               GR_FORMAT_ARGB_8888, nullptr, LevelDims(job->dims, level), 1, 0, nullptr);
        return false;
    }
    out->SetCount(0, 0);
    out->SetChunkSize(0x10000);
    *result = ImgAtexEncode(job->bits, job->format, job->dims, job->levelCount, ATEX_MAGIC, out);
    return true;
}

}  // namespace

int ImgAtexJobStep(uint32_t bytes, const void* data, TArray<uint8_t>* out,
                   ImgAtexJobState** jobPtr) {
    ASSERT(out);
    ImgAtexJobState* job = jobPtr ? *jobPtr : nullptr;
    if (!job) {
        job = (ImgAtexJobState*)MEM_ALLOC(sizeof(ImgAtexJobState), MEM_FLAG_ZERO);
        if (jobPtr)
            *jobPtr = job;
    }
    int result = 0;
    bool done = RunStep(job, bytes, data, out, &result);
    while (!done && !jobPtr)
        done = RunStep(job, bytes, data, out, &result);
    if (!done)
        return 1;
    FreeJob(job);
    if (jobPtr)
        *jobPtr = nullptr;
    return result;
}
