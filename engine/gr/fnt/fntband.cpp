/*
 * Cuts the visible part of a text strip into bands, works out where they lie in glyph pages, and
 * builds the quads that draw them. Init turns the clip box into a pixel window, and SetDims
 * derives the band size and level storage from it; GetBand, GetBandPosition and CalcPages then
 * compute the layout from those two on request. FntGeoBuild combines the three, so their
 * arithmetic must agree: a full band is 256 columns wide but advances only 255.
 */
#include "engine/gr/fnt/fntband.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "base/os/osalloc.h"
#include "base/os/oserr.h"
#include "base/rtl/math.h"

namespace {

// Float to unsigned, rounded down or up, 0 below 0 and saturated above.
uint32_t FloorU(float value) {
    // Written as a negated comparison so that NaN also gives 0.
    if (!(value > 0))
        return 0;
    // Converting a float of 2^32 or more to uint32_t is undefined, so values from the largest
    // float below that limit upwards take a fixed result.
    return value >= 4294967040.0f ? 0xFFFFFF00u : (uint32_t)std::floor(value);
}
uint32_t CeilU(float value) {
    if (!(value > 0))
        return 0;
    return value >= 4294967040.0f ? 0xFFFFFF00u : (uint32_t)std::ceil(value);
}

uint32_t Log2(uint32_t value) {
    return MathHighBitPos(value);
}

}  // namespace

uint32_t FntNextPow2(uint32_t value) {
    uint32_t p = 1;
    // Stops at the top bit: one more shift would make p 0 and the loop would never end for larger
    // values.
    while (p < value && p < 0x80000000u)
        p <<= 1;
    return p;
}

FntBand::~FntBand() {
    if (m_block)
        MemFree(m_block);
}

void FntBand::Init(float height, const float origin[2], const float clip[4], const uint32_t size[2]) {
    m_bandDims[0] = m_bandDims[1] = 4;
    for (uint32_t& w : m_window)
        w = 0;
    const uint32_t w = size[0], h = size[1];
    if (w && h) {
        // The strip's width in drawing units, keeping pixels square: 400 x 20 pixels drawn 20
        // units high are 400 units wide.
        const float worldWidth = height * (float)w / (float)h;
        if (worldWidth != 0 && height != 0) {
            uint32_t left = 0, top = 0, right = w, bottom = h;
            // Left and top round down and right rounds up, so a partly visible column or top row
            // is kept whole.
            if (origin[0] < clip[0])
                left = FloorU((float)w * (clip[0] - origin[0]) / worldWidth);
            if (clip[2] < origin[0] + worldWidth) {
                const float visible = clip[2] - origin[0] > 0 ? clip[2] - origin[0] : 0;
                right = CeilU((float)w * visible / worldWidth);
            }
            // Units run upwards but rows run downwards, so the lower clip edge cuts the last rows:
            // with 20 rows drawn 20 high from 0 and a lower edge of 5, cut is 5 and bottom becomes
            // 15.
            if (origin[1] < clip[1]) {
                const uint32_t cut = FloorU((clip[1] - origin[1]) * (float)h / height);
                bottom = cut < h ? h - cut : 0;
            }
            if (clip[3] < origin[1] + height)
                top = FloorU((origin[1] + height - clip[3]) * (float)h / height);
            right = right < w ? right : w;
            // An empty intersection leaves the window all zero, which still yields the smallest
            // band, 4 x 4.
            if (right > left && bottom > top) {
                m_window[0] = left;
                m_window[1] = top;
                m_window[2] = right;
                m_window[3] = bottom;
            }
        }
    }
    SetDims();
}

void FntBand::SetDims() {
    // Room for the border columns on both sides, and below for one border row: a 254 x 10 window
    // needs 256 x 11 and gets a 256 x 16 band.
    uint32_t w = m_window[2] - m_window[0] + 2;
    uint32_t h = m_window[3] - m_window[1] + 1;
    w = w < 256 ? w : 256;
    h = h < 256 ? h : 256;
    w = FntNextPow2(w);
    h = FntNextPow2(h);
    m_bandDims[0] = w < 4 ? 4 : w;
    m_bandDims[1] = h < 4 ? 4 : h;
    const uint32_t lw = Log2(m_bandDims[0]), lh = Log2(m_bandDims[1]);
    // Enough levels to halve the longer side down to 1; the shorter side stays at 1 once it gets
    // there. A 256 x 16 band has 9 levels, the last five of them one row high.
    m_levelCount = (lw > lh ? lw : lh) + 1;
    size_t bytes = 0;
    for (uint32_t i = 0; i < m_levelCount; ++i) {
        const uint32_t x = m_bandDims[0] >> i, y = m_bandDims[1] >> i;
        bytes += (size_t)(x ? x : 1) * (y ? y : 1);
    }
    // The block is reused by a repeated Init and may move, so the level pointers are all set again
    // below; pointers from an earlier GetLevels or Clear do not survive.
    m_block = static_cast<uint8_t*>(MemRealloc(m_block, bytes, 0, __FILE__, __LINE__));
    uint8_t* p = m_block;
    for (uint32_t i = 0; i < m_levelCount; ++i) {
        m_levels[i] = p;
        const uint32_t x = m_bandDims[0] >> i, y = m_bandDims[1] >> i;
        p += (size_t)(x ? x : 1) * (y ? y : 1);
    }
}

// Band index starts at left + index * (W - 1). In a 255-column window, band 0 has s = 0 and clip
// -1 to 255, and band 1 has s = 255 and clip 254 to 256, so the two share column 254.
bool FntBand::GetBand(uint32_t index, uint32_t bandDims[2], int32_t bandClip[4], int32_t* nextClipLeft) const {
    ASSERT_TEXT(bandDims || bandClip || nextClipLeft, "bandDims || bandClip || nextClipLeft");
    const uint32_t W = m_bandDims[0];
    const uint32_t left = m_window[0], right = m_window[2];
    const uint64_t s = left + (uint64_t)index * (W - 1);
    // s equal to right is still a band, holding just the shared column and the border. This also
    // gives an empty window its one band, and matches the band count in CalcPages.
    if (s > right)
        return false;
    uint64_t e;
    uint32_t width;
    // A full band spans s - 1 to s + W - 1; it is used while that end does not pass right + 1, the
    // end of the closing border, by more than the last band's own branch allows for.
    if (s + W - 3 < right) {
        e = s + W - 1;
        width = W;
    } else {
        e = (uint64_t)right + 1;
        // The last band shrinks to the power of two that holds its remaining columns and both
        // borders, at least 4.
        width = FntNextPow2((uint32_t)(right - s + 2));
        width = width < 4 ? 4 : width;
    }
    if (bandDims) {
        bandDims[0] = width;
        bandDims[1] = m_bandDims[1];
    }
    if (bandClip) {
        bandClip[0] = (int32_t)s - 1;
        bandClip[1] = (int32_t)m_window[1];
        bandClip[2] = (int32_t)e;
        bandClip[3] = (int32_t)m_window[3];
    }
    if (nextClipLeft)
        *nextClipLeft = (int32_t)e - 1;
    return true;
}

void FntBand::GetBandPosition(uint32_t index, uint32_t* page, uint32_t position[2]) const {
    // With bands 4 rows high 64 fit a page, so band 63 lies at row 252 of page 0 and band 64 at
    // row 0 of page 1.
    uint32_t perPage = FONT_MAX_CY / m_bandDims[1];
    perPage = perPage ? perPage : 1;
    *page = index / perPage;
    position[0] = 0;
    position[1] = (index % perPage) * m_bandDims[1];
}

uint32_t FntBand::CalcPages(uint32_t* pageCount, uint32_t fullPageSize[2], uint32_t lastPageSize[2],
                            uint32_t* fullLevels, uint32_t* lastLevels) const {
    const uint32_t H = m_bandDims[1];
    const uint32_t bandsPerPage = FONT_MAX_CY / H;
    ASSERT_TEXT(bandsPerPage * m_bandDims[1] == FONT_MAX_CY, "bandsPerPage * m_bandDims.y == FONT_MAX_CY");
    const uint32_t V = m_window[2] - m_window[0];
    // One band more for each 255 columns, and 1 for an empty window: 254 columns give 1 band, 255
    // give 2.
    const uint32_t bands = (V + 255) / 255;
    const uint32_t pages = (bands + bandsPerPage - 1) / bandsPerPage;
    // Bands on the last page, from 1 to bandsPerPage: 70 bands at 64 a page leave 6.
    const uint32_t k = (bands - 1) % bandsPerPage + 1;
    // Columns used by the last band, borders included; it must agree with the width GetBand finds.
    const uint32_t E = V + 2 > 256 ? V % 255 + 2 : V + 2;
    uint32_t last[2];
    if (k >= 2) {
        // Two or more bands mean that at least one is full, so the page needs all 256 columns.
        last[0] = 256;
        last[1] = FntNextPow2(k * H);
        last[1] = last[1] < 4 ? 4 : last[1];
    } else {
        uint32_t w = FntNextPow2(E);
        w = w > H ? w : H;
        last[0] = w < 4 ? 4 : w;
        last[1] = H;
    }
    // Keeps the page no wider than 8 times its height: 256 x 4 grows to 256 x 32.
    while (Log2(last[0]) > Log2(last[1]) + 3)
        last[1] *= 2;
    if (pageCount)
        *pageCount = pages;
    if (lastPageSize) {
        lastPageSize[0] = last[0];
        lastPageSize[1] = last[1];
    }
    if (fullPageSize) {
        // A single page is both first and last, so it takes the trimmed size.
        fullPageSize[0] = pages < 2 ? last[0] : 256;
        fullPageSize[1] = pages < 2 ? last[1] : 256;
    }
    const uint32_t lw = Log2(last[0]), lh = Log2(last[1]);
    uint32_t levels = (lw > lh ? lw : lh) + 1;
    // A page may be larger than its band, but only levels the band has can be filled.
    levels = levels < m_levelCount ? levels : m_levelCount;
    if (fullLevels)
        *fullLevels = pages > 1 ? m_levelCount : levels;
    if (lastLevels)
        *lastLevels = levels;
    return m_levelCount;
}

uint8_t* FntBand::Clear() {
    ASSERT(m_block);
    // Only the first level is zeroed; the smaller ones keep their old contents.
    memset(m_levels[0], 0, (size_t)m_bandDims[0] * m_bandDims[1]);
    return m_levels[0];
}

// The band must already be initialised for the same text, and bandCount sizes the output. Quads
// run left to right from the clipped origin, each starting where the previous one ended.
void FntGeoBuild(float height, const float origin[3], const float clip[2], const uint32_t size[2],
                 const FntBand& band, uint32_t bandCount, std::vector<float>* vertices,
                 std::vector<uint16_t>* indices, std::vector<uint32_t>* pageEnds) {
    uint32_t pages, full[2], last[2], fullLevels, lastLevels;
    band.CalcPages(&pages, full, last, &fullLevels, &lastLevels);
    vertices->assign((size_t)bandCount * 4 * 5, 0.0f);
    indices->assign((size_t)bandCount * 6, 0);
    pageEnds->assign((size_t)pages + 1, 0);
    float x = origin[0] > clip[0] ? origin[0] : clip[0];
    const float y = origin[1] > clip[1] ? origin[1] : clip[1];
    const float z = origin[2];
    // Drawing units per pixel; a strip without rows gives 0 instead of a division by zero.
    const float scale = size[1] ? height / (float)size[1] : 0.0f;
    uint32_t lastPage = 0, onPage = 0;
    for (uint32_t i = 0; i < bandCount; ++i) {
        int32_t c[4];
        if (!band.GetBand(i, nullptr, c, nullptr))
            break;
        const float w = (float)(c[2] - c[0]);
        const float h = (float)(c[3] - c[1]);
        uint32_t page, position[2];
        band.GetBandPosition(i, &page, position);
        ASSERT_TEXT(page >= lastPage, "page >= lastPage");
        // Indices count from the page's first vertex, so the quad number restarts with each page.
        if (page != lastPage)
            onPage = 0;
        lastPage = page;
        // Texture coordinates are divided by the size of the page the band lies on, and the last
        // page may be smaller.
        const uint32_t* D = page + 1 == pages ? last : full;
        const float r = (float)position[1];
        // One column less than the clip, since neighbours share one: 256 columns at scale 2
        // starting from 10 end at 520.
        const float x1 = x + (w - 1) * scale;
        const float top = y + h * scale;
        const float quad[4][5] = {{x, top, z, 0, r / (float)D[1]},
                                  {x1, top, z, w / (float)D[0], r / (float)D[1]},
                                  {x, y, z, 0, (r + h) / (float)D[1]},
                                  {x1, y, z, w / (float)D[0], (r + h) / (float)D[1]}};
        float* out = vertices->data() + (size_t)i * 20;
        for (uint32_t v = 0; v < 4; ++v)
            for (uint32_t k = 0; k < 5; ++k)
                out[v * 5 + k] = quad[v][k];
        // Bands are at least 4 rows high, so a page holds at most 64 quads and its indices stay
        // below 256.
        const uint16_t b = (uint16_t)(4 * onPage);
        const uint16_t idx[6] = {b, (uint16_t)(b + 1), (uint16_t)(b + 2), (uint16_t)(b + 2), (uint16_t)(b + 1),
                                 (uint16_t)(b + 3)};
        for (uint32_t k = 0; k < 6; ++k)
            (*indices)[(size_t)i * 6 + k] = idx[k];
        (*pageEnds)[page + 1] = 4 * (i + 1);
        ++onPage;
        x = x1;
    }
}
