// The mip-map driver, the filter registry and the filters of the
// uncompressed formats.
#include "engine/gr/img/imgmip.h"

#include <initializer_list>

#include "base/os/oserr.h"
#include "engine/gr/img/imgmip_int.h"

namespace {

using ShrinkTable = THash<CImgMipShrink, CImgMipShrink>;

// A function-local static, so that it exists before the first filter
// registers, whatever the order of the files' static objects.
ShrinkTable& ImgmipRegistry() {
    struct Table : ShrinkTable {
        Table() { Init(HASH_LINK_OFFSET(CImgMipShrink, m_hashLink), 8); }
    };
    // The first filter's base constructor creates this table, which is therefore complete before
    // that filter is. Statics are destroyed in reverse order of completion, so the table outlives
    // the filters that unlink themselves from it at exit.
    static Table s_mipShrinks;
    return s_mipShrinks;
}

// Borrowed, not copied: the hooks have to stay alive until they are replaced or set to null. Null,
// the initial state, means the driver reports nothing.
const ImgMipTestHooks* s_imgmipHooks;

// ---------------------------------------------------------------------------
// Pixel access: little-endian words of 1 to 4 bytes.

template <uint32_t BYTES>
uint32_t Load(const uint8_t* p) {
    // Assembling the word byte by byte needs no alignment and gives the same value on a host of
    // either byte order. A 3-byte pixel leaves bits 24 to 31 zero.
    uint32_t v = 0;
    for (uint32_t i = 0; i < BYTES; ++i)
        v |= (uint32_t)p[i] << (8 * i);
    return v;
}

template <uint32_t BYTES>
void Store(uint8_t* p, uint32_t v) {
    for (uint32_t i = 0; i < BYTES; ++i)
        p[i] = (uint8_t)(v >> (8 * i));
}

// A channel: its bit position and width.
struct Channel {
    uint32_t shift;
    uint32_t width;
};

uint32_t Field(uint32_t pixel, Channel c) {
    return pixel >> c.shift & ((1u << c.width) - 1);
}

// Plain family: every channel the rounded mean of its n values.
template <uint32_t BYTES_, Channel... CHANNELS>
struct RulePlain {
    static constexpr uint32_t BYTES = BYTES_;
    template <uint32_t N>
    static uint32_t Average(const uint32_t (&p)[N]) {
        uint32_t out = 0;
        for (Channel c : {CHANNELS...}) {
            // Starting from half the divisor rounds halves up: 10, 11, 11, 11 give 2 + 43 = 45 and
            // 45 / 4 = 11, where 43 / 4 would truncate to 10.
            uint32_t sum = N / 2;
            for (uint32_t v : p)
                sum += Field(v, c);
            // A rounded mean is no larger than the largest input, so it fits the channel and
            // cannot spill into the next one. Bits that belong to no channel stay zero, such as
            // bit 15 of RGB 555.
            out |= sum / N << c.shift;
        }
        return out;
    }
};

// Alpha-weighted family: the alpha field is the weight of the colour
// channels.
template <uint32_t BYTES_, Channel ALPHA, Channel... COLORS>
struct RuleWeighted {
    static constexpr uint32_t BYTES = BYTES_;
    template <uint32_t N>
    static uint32_t Average(const uint32_t (&p)[N]) {
        uint32_t alpha[N];
        uint32_t a = 0;
        bool equal = true;
        for (uint32_t i = 0; i < N; ++i) {
            alpha[i] = Field(p[i], ALPHA);
            a += alpha[i];
            equal = equal && alpha[i] == alpha[0];
        }
        // Equal alphas make the weights cancel, so the colours can take the rounded mean. This
        // branch also takes the case of all alphas zero, which would otherwise divide by zero
        // below.
        if (equal) {
            uint32_t out = alpha[0] << ALPHA.shift;
            for (Channel c : {COLORS...}) {
                uint32_t sum = N / 2;
                for (uint32_t v : p)
                    sum += Field(v, c);
                out |= sum / N << c.shift;
            }
            return out;
        }
        ASSERT(a);
        uint32_t out = a / N << ALPHA.shift;
        for (Channel c : {COLORS...}) {
            // No rounding term here: colours 3 and 0 with alphas 3 and 2 give 9 / 5 = 1, and the
            // alpha is 5 / 2 = 2. The largest sum, four times 255 * 255 = 260100, is far within 32
            // bits.
            uint32_t sum = 0;
            for (uint32_t i = 0; i < N; ++i)
                sum += Field(p[i], c) * alpha[i];
            out |= sum / a << c.shift;
        }
        return out;
    }
};

// ARGB 1555: a pixel is transparent or opaque. Mixed quads take the colour
// of their opaque pixels; mixed pairs the opaque pixel itself.
struct RuleArgb1555 {
    static constexpr uint32_t BYTES = 2;
    static constexpr Channel COLORS[3] = {{0, 5}, {5, 5}, {10, 5}};

    static uint32_t Average(const uint32_t (&p)[4]) {
        uint32_t opaque = 0;
        for (uint32_t v : p)
            opaque += v >> 15 & 1;
        uint32_t out = 0;
        if (opaque == 0 || opaque == 4) {
            out = (opaque ? 0x8000u : 0);
            for (Channel c : COLORS) {
                uint32_t sum = 2;
                for (uint32_t v : p)
                    sum += Field(v, c);
                out |= sum >> 2 << c.shift;
            }
            return out;
        }
        // A tie counts as opaque. The colour divides by the number of opaque pixels, 1 to 3 here,
        // and truncates: opaque values 9 and 4 give 13 / 2 = 6.
        out = opaque >= 2 ? 0x8000u : 0;
        for (Channel c : COLORS) {
            uint32_t sum = 0;
            for (uint32_t v : p)
                if (v & 0x8000)
                    sum += Field(v, c);
            out |= sum / opaque << c.shift;
        }
        return out;
    }
    static uint32_t Average(const uint32_t (&p)[2]) {
        // The exclusive or has bit 15 set when just one of the two is opaque; that pixel is then
        // returned whole, without averaging.
        if ((p[0] ^ p[1]) & 0x8000)
            return p[0] & 0x8000 ? p[0] : p[1];
        uint32_t out = p[0] & 0x8000;
        for (Channel c : COLORS)
            out |= (Field(p[0], c) + Field(p[1], c) + 1) >> 1 << c.shift;
        return out;
    }
};

// A filter from a rule: the three ways of halving, pixel by pixel.
template <class Rule>
class TPixelShrink final : public CImgMipShrink {
    static constexpr uint32_t B = Rule::BYTES;

public:
    explicit TPixelShrink(uint32_t format) : CImgMipShrink(format) {}

    void ShrinkXY(void* dest, uint32_t destPitch, Coord2u destDims, const void* source,
                  uint32_t sourcePitch) const override {
        // A packed source row is twice the destination's width, and the pitches have to be settled
        // before the row addresses are computed from them.
        Pitches(&destPitch, destDims.x, &sourcePitch, 2 * destDims.x);
        for (uint32_t y = 0; y < destDims.y; ++y) {
            uint8_t* d = static_cast<uint8_t*>(dest) + (size_t)y * destPitch;
            const uint8_t* s0 = static_cast<const uint8_t*>(source) + (size_t)2 * y * sourcePitch;
            const uint8_t* s1 = s0 + sourcePitch;
            for (uint32_t x = 0; x < destDims.x; ++x, d += B, s0 += 2 * B, s1 += 2 * B) {
                const uint32_t p[4] = {Load<B>(s0), Load<B>(s0 + B), Load<B>(s1), Load<B>(s1 + B)};
                Store<B>(d, Rule::Average(p));
            }
        }
    }

    void ShrinkX(void* dest, uint32_t destPitch, Coord2u destDims, const void* source,
                 uint32_t sourcePitch) const override {
        Pitches(&destPitch, destDims.x, &sourcePitch, 2 * destDims.x);
        for (uint32_t y = 0; y < destDims.y; ++y) {
            uint8_t* d = static_cast<uint8_t*>(dest) + (size_t)y * destPitch;
            const uint8_t* s = static_cast<const uint8_t*>(source) + (size_t)y * sourcePitch;
            for (uint32_t x = 0; x < destDims.x; ++x, d += B, s += 2 * B) {
                const uint32_t p[2] = {Load<B>(s), Load<B>(s + B)};
                Store<B>(d, Rule::Average(p));
            }
        }
    }

    void ShrinkY(void* dest, uint32_t destPitch, Coord2u destDims, const void* source,
                 uint32_t sourcePitch) const override {
        // The width is not halved, so a packed source row is as wide as a destination row;
        // doubling it as the other two do would skip rows.
        Pitches(&destPitch, destDims.x, &sourcePitch, destDims.x);
        for (uint32_t y = 0; y < destDims.y; ++y) {
            uint8_t* d = static_cast<uint8_t*>(dest) + (size_t)y * destPitch;
            const uint8_t* s0 = static_cast<const uint8_t*>(source) + (size_t)2 * y * sourcePitch;
            const uint8_t* s1 = s0 + sourcePitch;
            for (uint32_t x = 0; x < destDims.x; ++x, d += B, s0 += B, s1 += B) {
                const uint32_t p[2] = {Load<B>(s0), Load<B>(s1)};
                Store<B>(d, Rule::Average(p));
            }
        }
    }

private:
    // Each pitch is settled by itself, so one level may be packed while the other is not. A packed
    // row of 5 pixels of 3 bytes is 15 bytes, with no padding to a multiple of 4.
    static void Pitches(uint32_t* destPitch, uint32_t destWidth, uint32_t* sourcePitch,
                        uint32_t sourceWidth) {
        if (!*destPitch)
            *destPitch = destWidth * B;
        if (!*sourcePitch)
            *sourcePitch = sourceWidth * B;
    }
};

constexpr Channel C8_0 = {0, 8}, C8_8 = {8, 8}, C8_16 = {16, 8}, C8_24 = {24, 8};
constexpr Channel C4_0 = {0, 4}, C4_4 = {4, 4}, C4_8 = {8, 4}, C4_12 = {12, 4};

// ARGB 8888 (the common case) adds red and blue in one word and green in
// another while the alphas are equal.
struct ImgmipRuleArgb8888 {
    static constexpr uint32_t BYTES = 4;
    template <uint32_t N>
    static uint32_t Average(const uint32_t (&p)[N]) {
        bool equal = true;
        for (uint32_t v : p)
            equal = equal && (v ^ p[0]) < 0x01000000u;
        if (!equal)
            return RuleWeighted<4, C8_24, C8_16, C8_8, C8_0>::Average(p);
        constexpr uint32_t HALF = N / 2;
        // Red and blue sit 16 bits apart, and four 255s plus the rounding 2 make 1022, which takes
        // 10 bits, so neither sum reaches the other. Each lane starts with its own half.
        uint32_t rb = HALF << 16 | HALF, g = HALF << 8;
        for (uint32_t v : p) {
            rb += v & 0x00FF00FF;
            g += v & 0x0000FF00;
        }
        constexpr uint32_t SHIFT = N == 4 ? 2 : 1;
        // With four pixels the shift moves the low bits of red's sum into bits 14 and 15, between
        // the two fields, and the mask removes them. Alpha comes from the first pixel, as they all
        // agree.
        return (p[0] & 0xFF000000u) | (rb >> SHIFT & 0x00FF00FF) | (g >> SHIFT & 0x0000FF00);
    }
};

TPixelShrink<ImgmipRuleArgb8888> s_shrinkArgb8888(GR_FORMAT_ARGB_8888);
// Byte 3 weighs the colour in XRGB 8888 too.
TPixelShrink<ImgmipRuleArgb8888> s_shrinkXrgb8888(GR_FORMAT_XRGB_8888);
TPixelShrink<RuleWeighted<2, C4_12, C4_8, C4_4, C4_0>> s_shrinkArgb4444(GR_FORMAT_ARGB_4444);
TPixelShrink<RuleArgb1555> s_shrinkArgb1555(GR_FORMAT_ARGB_1555);
TPixelShrink<RulePlain<3, C8_16, C8_8, C8_0>> s_shrinkRgb888(GR_FORMAT_RGB_888);
TPixelShrink<RulePlain<2, Channel{11, 5}, Channel{5, 6}, Channel{0, 5}>> s_shrinkRgb565(
    GR_FORMAT_RGB_565);
TPixelShrink<RulePlain<2, Channel{10, 5}, Channel{5, 5}, Channel{0, 5}>> s_shrinkRgb555(
    GR_FORMAT_RGB_555);
TPixelShrink<RuleWeighted<2, C8_8, C8_0>> s_shrinkAl88(GR_FORMAT_AL_88);
TPixelShrink<RuleWeighted<1, C4_4, C4_0>> s_shrinkAl44(GR_FORMAT_AL_44);
TPixelShrink<RulePlain<1, C8_0>> s_shrinkAl8(GR_FORMAT_AL_8);
TPixelShrink<RulePlain<1, C8_0>> s_shrinkL8(GR_FORMAT_L_8);
TPixelShrink<RulePlain<1, C8_0>> s_shrinkA8(GR_FORMAT_A_8);

}  // namespace

// Referring to the block filters' file keeps it in the program.
extern const int* const g_imgMipFiles[];
const int* const g_imgMipFiles[] = {&g_imgMipDxtAnchor};

CImgMipShrink::CImgMipShrink(uint32_t format) : m_format(format) {
    ASSERT(format < GR_FORMATS);
    // Checked before the insertion, since afterwards the lookup would find this very object. A
    // second filter for one format is thus fatal at start-up.
    ASSERT(!IImgMipFindShrink(format));
    ImgmipRegistry().Add(this, format);
}

CImgMipShrink::~CImgMipShrink() {
    m_hashLink.Unlink();
}

const CImgMipShrink* IImgMipFindShrink(uint32_t format) {
    // The format serves as the hash value, and filters of different formats may share a chain, so
    // the predicate compares the format itself.
    return ImgmipRegistry().FindMatch(
        format, [&](const CImgMipShrink* shrink) { return shrink->GetFormat() == format; });
}

uint32_t ImgMipAverage4(const uint32_t texels[4]) {
    const uint32_t p[4] = {texels[0], texels[1], texels[2], texels[3]};
    return ImgmipRuleArgb8888::Average(p);
}

uint32_t ImgMipAverage2(uint32_t a, uint32_t b) {
    const uint32_t p[2] = {a, b};
    return ImgmipRuleArgb8888::Average(p);
}

void ImgMipUnpremultiply(uint32_t texels[16]) {
    for (uint32_t i = 0; i < 16; ++i) {
        const uint32_t a = texels[i] >> 24;
        // With alpha zero there is nothing to divide by, and the texel keeps its colour bits.
        if (!a)
            continue;
        uint32_t out = a << 24;
        for (uint32_t shift = 0; shift < 24; shift += 8) {
            // 64 at alpha 128 gives 16320 / 128 = 127. A channel above its alpha, such as 255 at
            // alpha 2, would give 32512 and is held at 255 so that it cannot overflow into the
            // next field.
            const uint32_t c = (texels[i] >> shift & 0xFF) * 255 / a;
            out |= (c < 255 ? c : 255) << shift;
        }
        texels[i] = out;
    }
}

void ImgMipSetTestHooks(const ImgMipTestHooks* hooks) {
    s_imgmipHooks = hooks;
}

void ImgMipBuild(void* const* table, uint32_t format, const Coord2u& dims,
                 const uint32_t* pitches, uint32_t levelsProvided, uint32_t levelsRequested) {
    ASSERT(!(ImgFmtClassify(format) & IMG_FMT_PALETTED));
    ASSERT(levelsProvided);
    ASSERT(levelsProvided <= levelsRequested);
    const CImgMipShrink* shrink = IImgMipFindShrink(format);
    ASSERT(shrink);

    const uint32_t first = levelsProvided - 1;
    // Shifting a 32-bit value by 32 or more is undefined, so a level that deep gets 0, which the
    // next lines raise to 1.
    Coord2u prevDims = {first < 32 ? dims.x >> first : 0, first < 32 ? dims.y >> first : 0};
    prevDims.x = prevDims.x ? prevDims.x : 1;
    prevDims.y = prevDims.y ? prevDims.y : 1;
    // Level i - 1 is the source of level i, so the rounds cannot be reordered or split among
    // threads.
    for (uint32_t i = levelsProvided; i < levelsRequested; ++i) {
        ASSERT((prevDims.x == 1) || !(prevDims.x & 1));
        ASSERT((prevDims.y == 1) || !(prevDims.y & 1));
        const Coord2u nextDims = {prevDims.x / 2 ? prevDims.x / 2 : 1,
                                  prevDims.y / 2 ? prevDims.y / 2 : 1};
        const uint32_t destPitch = pitches ? pitches[i] : 0;
        const uint32_t sourcePitch = pitches ? pitches[i - 1] : 0;
        uint32_t op;
        if (prevDims.x > nextDims.x)
            op = prevDims.y > nextDims.y ? IMG_MIP_SHRINK_XY : IMG_MIP_SHRINK_X;
        else {
            // Fails when both sides are already 1: asking for levels past the 1 x 1 level is a
            // caller error.
            ASSERT(prevDims.y > nextDims.y);
            op = IMG_MIP_SHRINK_Y;
        }
        if (s_imgmipHooks && s_imgmipHooks->shrink)
            s_imgmipHooks->shrink(op, nextDims);
        if (op == IMG_MIP_SHRINK_XY)
            shrink->ShrinkXY(table[i], destPitch, nextDims, table[i - 1], sourcePitch);
        else if (op == IMG_MIP_SHRINK_X)
            shrink->ShrinkX(table[i], destPitch, nextDims, table[i - 1], sourcePitch);
        else
            shrink->ShrinkY(table[i], destPitch, nextDims, table[i - 1], sourcePitch);
        prevDims = nextDims;
    }
}
