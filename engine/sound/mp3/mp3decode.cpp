// Layer III granule decoding in the frequency domain: scale factors, Huffman
// data, requantisation, stereo processing, short-block reordering and alias
// reduction (ISO/IEC 11172-3 clause 2.4.3.4, with the lower sampling
// frequencies of ISO/IEC 13818-3).
#include "engine/sound/mp3/mp3_int.h"

#include <cmath>
#include <cstring>

#include "base/os/oserr.h"

// Holds i^(4/3). The largest index IMp3ReadSpectrum forms is 15 plus a 13-bit linbits value, 15 +
// 8191 = 8206, so 8208 entries cover every lookup without a range check there.
float g_mp3Pow43[8208];
// Entry i is 2^(-i/2), so two steps of scale factor amount halve a line. IMp3Requantize clamps its
// index to 255.
float g_mp3GainHalf[256];
// Entry i is 2^(-2i), so one step of subblock gain quarters a window.
float g_mp3GainTwo[256];

namespace {

// Row order must match IMp3RateOf. Band b covers edges b to b+1. Short edges count lines of a
// single window, so they end at 192 and are multiplied by 3 to become positions in the 576 lines.
// Every edge is even, which lets IMp3ReadSpectrum advance in pairs and land exactly on a region's
// end.
const Mp3BandTable s_bands[9] = {
    {{0, 4, 8, 12, 16, 20, 24, 30, 36, 44, 52, 62, 74, 90, 110, 134, 162, 196, 238, 288, 342, 418, 576},
     {0, 4, 8, 12, 16, 22, 30, 40, 52, 66, 84, 106, 136, 192}},
    {{0, 4, 8, 12, 16, 20, 24, 30, 36, 42, 50, 60, 72, 88, 106, 128, 156, 190, 230, 276, 330, 384, 576},
     {0, 4, 8, 12, 16, 22, 28, 38, 50, 64, 80, 100, 126, 192}},
    {{0, 4, 8, 12, 16, 20, 24, 30, 36, 44, 54, 66, 82, 102, 126, 156, 194, 240, 296, 364, 448, 550, 576},
     {0, 4, 8, 12, 16, 22, 30, 42, 58, 78, 104, 138, 180, 192}},
    {{0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 116, 140, 168, 200, 238, 284, 336, 396, 464, 522, 576},
     {0, 4, 8, 12, 18, 24, 32, 42, 56, 74, 100, 132, 174, 192}},
    {{0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 114, 136, 162, 194, 232, 278, 332, 394, 464, 540, 576},
     {0, 4, 8, 12, 18, 26, 36, 48, 62, 80, 104, 136, 180, 192}},
    {{0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 116, 140, 168, 200, 238, 284, 336, 396, 464, 522, 576},
     {0, 4, 8, 12, 18, 26, 36, 48, 62, 80, 104, 134, 174, 192}},
    {{0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 116, 140, 168, 200, 238, 284, 336, 396, 464, 522, 576},
     {0, 4, 8, 12, 18, 26, 36, 48, 62, 80, 104, 134, 174, 192}},
    {{0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 116, 140, 168, 200, 238, 284, 336, 396, 464, 522, 576},
     {0, 4, 8, 12, 18, 26, 36, 48, 62, 80, 104, 134, 174, 192}},
    {{0, 12, 24, 36, 48, 60, 72, 88, 108, 132, 160, 192, 232, 280, 336, 400, 476, 566, 568, 570, 572, 574, 576},
     {0, 8, 16, 24, 36, 52, 72, 96, 124, 160, 162, 164, 166, 192}},
};

// Bit widths of the scale factors, indexed by scalefac_compress: row 0 serves the lower bands, row
// 1 the upper ones. A value of 11 gives 3 bits and 1 bit. A width of 0 means those factors take no
// bits.
const uint8_t s_slen[2][16] = {
    {0, 0, 0, 0, 3, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4},
    {0, 1, 2, 3, 0, 1, 2, 3, 1, 2, 3, 1, 2, 3, 2, 3},
};

// Added to the scale factors of long bands when preflag is set, before the scalefacScale shift.
// Short bands never use it.
const uint8_t s_pretab[22] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 3, 3, 3, 2, 0};

// Lower sampling frequencies: scale factors per partition, by the
// partition table (0..5) and the block kind (long, short, mixed).
const uint8_t s_lsfBands[6][3][4] = {
    {{6, 5, 5, 5}, {9, 9, 9, 9}, {6, 9, 9, 9}},
    {{6, 5, 7, 3}, {9, 9, 12, 6}, {6, 9, 12, 6}},
    {{11, 10, 0, 0}, {18, 18, 0, 0}, {15, 18, 0, 0}},
    {{7, 7, 7, 0}, {12, 12, 12, 0}, {6, 15, 12, 0}},
    {{6, 6, 6, 3}, {12, 9, 9, 6}, {6, 12, 9, 6}},
    {{8, 8, 5, 0}, {15, 12, 9, 0}, {6, 18, 9, 0}},
};

// Alias-reduction coefficients.
const double s_aliasC[8] = {-0.6, -0.535, -0.33, -0.185, -0.095, -0.041, -0.0142, -0.0037};

// For each coefficient c these hold 1/sqrt(1+c²) and c/sqrt(1+c²). Their squares add up to 1, so
// each butterfly in IMp3Alias is a rotation that keeps the energy of its pair.
float s_aliasCs[8];
float s_aliasCa[8];

// True for mixed blocks as well as pure short ones, so callers that treat the long part
// differently must also test mixedBlock.
bool IsShort(const Mp3GranuleInfo& gi) {
    return gi.windowSwitching && gi.blockType == 2;
}

// Long scale factor bands of a mixed block (the rest are short from band 3).
uint32_t MixedLongBands(const Mp3Header& h) {
    // Either count ends exactly where short band 3 begins. In row 0 long edge 8 is 36 and short
    // edge 3 is 12, times 3 again 36; in row 8 long edge 6 and three times short edge 3 are both
    // 72.
    return h.lsf ? 6 : 8;
}

// The scale factor slot of short band `sfb`, window `win`, after `longBands`
// long bands.
inline uint32_t ShortSlot(uint32_t longBands, uint32_t firstShort, uint32_t sfb, uint32_t win) {
    // In an MPEG-1 mixed block, band 5 of window 1 is at 8 + (5 - 3) * 3 + 1 = 15. This has to
    // agree with the order in which IMp3ReadScalefactors fills the slots.
    return longBands + (sfb - firstShort) * 3 + win;
}

}  // namespace

// Must run before any granule is decoded: until then the tables are zero and every requantised
// line would come out as 0.
void IMp3BuildDecode() {
    for (uint32_t i = 0; i < 8208; ++i)
        g_mp3Pow43[i] = (float)pow((double)i, 4.0 / 3.0);
    for (uint32_t i = 0; i < 256; ++i) {
        g_mp3GainHalf[i] = (float)pow(2.0, -(double)i / 2.0);
        g_mp3GainTwo[i] = (float)pow(2.0, -2.0 * (double)i);
    }
    for (uint32_t i = 0; i < 8; ++i) {
        const double c = s_aliasC[i];
        const double d = sqrt(1.0 + c * c);
        s_aliasCs[i] = (float)(1.0 / d);
        s_aliasCa[i] = (float)(c / d);
    }
}

const Mp3BandTable& IMp3Bands(uint32_t rate) {
    // s_bands has nine rows, and the index comes from IMp3RateOf, which stays in range as long as
    // rateIndex is 0 to 2.
    ASSERT(rate < 9);
    return s_bands[rate];
}

uint32_t IMp3RateOf(const Mp3Header& header) {
    // mpeg25 is tested first so that it wins when lsf is set too. For example, an lsf header with
    // rateIndex 1 selects row 4, and with mpeg25 row 7.
    return (header.mpeg25 ? 6 : header.lsf ? 3 : 0) + header.rateIndex;
}

// Scale factor slots: long blocks use slots 0..21 for bands 0..21; short
// blocks slot sfb*3 + window for bands 0..12; mixed blocks the long bands
// first, then short bands from 3 in the short layout.
void IMp3ReadScalefactors(Mp3Stream* mp, Mp3Bits* bits, uint32_t gr, uint32_t ch) {
    // scalefac is kept per granule, but scalefacMax and intensityScale are not: the next granule
    // overwrites them. IMp3Stereo must therefore finish a granule before the scale factors of the
    // following one are read.
    const Mp3Header& h = mp->header;
    const Mp3GranuleInfo& gi = mp->side.gr[gr][ch];
    uint8_t* sf = mp->scalefac[gr][ch];
    if (!h.lsf) {
        const uint32_t slen1 = s_slen[0][gi.scalefacCompress & 15];
        const uint32_t slen2 = s_slen[1][gi.scalefacCompress & 15];
        if (IsShort(gi)) {
            // Clearing all 40 slots first leaves band 12 at 0. A short block fills 36 slots, a
            // mixed one 8 + 27 = 35.
            memset(sf, 0, 40);
            uint32_t slot = 0;
            uint32_t first = 0;
            if (gi.mixedBlock) {
                for (uint32_t sfb = 0; sfb < 8; ++sfb)
                    sf[slot++] = (uint8_t)IMp3GetBits(bits, slen1);
                first = 3;
            }
            for (uint32_t sfb = first; sfb < 12; ++sfb) {
                // The width changes at band 6, counted in short bands even in a mixed block, whose
                // first short band is 3.
                const uint32_t len = sfb < 6 ? slen1 : slen2;
                for (uint32_t win = 0; win < 3; ++win)
                    sf[slot++] = (uint8_t)IMp3GetBits(bits, len);
            }
            // Band 12 has no scale factors: its slots stay 0.
            for (uint32_t i = 0; i < 40; ++i)
                mp->scalefacMax[ch][i] = 7;
            return;
        }
        // The long bands form four groups, and scfsi decides for each group whether granule 1
        // takes over the values of granule 0. A reused group consumes no bits, so reading it
        // anyway would shift everything that follows. Granule 0 of the channel must have been read
        // before.
        static const uint8_t groupStart[5] = {0, 6, 11, 16, 21};
        for (uint32_t g = 0; g < 4; ++g) {
            const uint32_t len = g < 2 ? slen1 : slen2;
            const bool reuse = gr == 1 && mp->side.scfsi[ch][g];
            for (uint32_t sfb = groupStart[g]; sfb < groupStart[g + 1]; ++sfb)
                sf[sfb] = reuse ? mp->scalefac[0][ch][sfb] : (uint8_t)IMp3GetBits(bits, len);
        }
        sf[21] = 0;
        for (uint32_t i = 0; i < 40; ++i)
            mp->scalefacMax[ch][i] = 7;
        return;
    }

    // Lower sampling frequencies (ISO/IEC 13818-3 clause 2.4.3.2).
    uint32_t slen[4] = {0, 0, 0, 0};
    uint32_t table = 0;
    uint32_t sfc = gi.scalefacCompress;
    // With intensity stereo the right channel's scale factors double as stereo positions, and
    // scalefac_compress is then split by a different set of rules.
    const bool intensityRight = ch == 1 && h.mode == 1 && (h.modeExt & 1);
    if (!intensityRight) {
        // The widths are packed as mixed-radix digits. For 399, the upper part 399 >> 4 = 24 gives
        // 4 and 4, and the low four bits, 15, give 3 and 3.
        if (sfc < 400) {
            slen[0] = (sfc >> 4) / 5;
            slen[1] = (sfc >> 4) % 5;
            slen[2] = (sfc & 15) >> 2;
            slen[3] = sfc & 3;
            table = 0;
        } else if (sfc < 500) {
            sfc -= 400;
            slen[0] = (sfc >> 2) / 5;
            slen[1] = (sfc >> 2) % 5;
            slen[2] = sfc & 3;
            table = 1;
        } else {
            sfc -= 500;
            slen[0] = sfc / 3;
            slen[1] = sfc % 3;
            table = 2;
        }
    } else {
        // The lowest bit is not part of the widths: it selects the step size used by
        // IntensityFactors, and only the remaining bits are split below.
        mp->intensityScale = sfc & 1;
        sfc >>= 1;
        // Here the digits have weights 36, 6 and 1: a value of 100 gives widths 2, 4 and 4.
        if (sfc < 180) {
            slen[0] = sfc / 36;
            slen[1] = (sfc % 36) / 6;
            slen[2] = (sfc % 36) % 6;
            table = 3;
        } else if (sfc < 244) {
            sfc -= 180;
            slen[0] = (sfc & 63) >> 4;
            slen[1] = (sfc & 15) >> 2;
            slen[2] = sfc & 3;
            table = 4;
        } else {
            sfc -= 244;
            slen[0] = sfc / 3;
            slen[1] = sfc % 3;
            table = 5;
        }
    }
    const uint32_t kind = IsShort(gi) ? (gi.mixedBlock ? 2 : 1) : 0;
    memset(sf, 0, 40);
    memset(mp->scalefacMax[ch], 0, 40);
    uint32_t slot = 0;
    for (uint32_t part = 0; part < 4; ++part) {
        // The partitions of a row add up to 21 factors for long, 36 for short and 33 for mixed
        // blocks (6 long plus 9 bands of 3 windows), so the limit of 40 slots is not reached.
        const uint32_t n = s_lsfBands[table][kind][part];
        for (uint32_t i = 0; i < n && slot < 40; ++i) {
            sf[slot] = (uint8_t)IMp3GetBits(bits, slen[part]);
            // The largest value a field can hold marks an illegal intensity position, so the
            // field's width has to be remembered as this maximum: 3 bits give 7.
            mp->scalefacMax[ch][slot] = (uint8_t)((1u << slen[part]) - 1);
            ++slot;
        }
    }
    // Bands after the last partition have no scale factor: as a position
    // they are legal and 0.
    for (; slot < 40; ++slot)
        mp->scalefacMax[ch][slot] = 0xFF;
}

void IMp3ReadSpectrum(Mp3Stream* mp, Mp3Bits* bits, uint32_t gr, uint32_t ch, uint32_t end) {
    const Mp3GranuleInfo& gi = mp->side.gr[gr][ch];
    const Mp3BandTable& bands = IMp3Bands(IMp3RateOf(mp->header));
    float* xr = mp->xr[ch];
    // Integer values first (as floats holding their signed magnitude), then
    // requantised in place.
    uint32_t bigEnd = (uint32_t)gi.bigValues * 2;
    // Keeps the pair loop inside the 576 lines when the side information asks for more than 288
    // pairs.
    if (bigEnd > 576)
        bigEnd = 576;
    uint32_t region1;
    uint32_t region2;
    if (gi.windowSwitching) {
        // Window switching carries no region counts, so the first boundary is fixed by the block
        // kind. The second is set to 576 and clamped to bigEnd below, which leaves the third
        // region empty.
        region1 = gi.blockType == 2 && !gi.mixedBlock ? bands.shortBands[3] * 3u : bands.longBands[8];
        region2 = 576;
    } else {
        // The counts are stored less one each, so the second edge is the sum plus 2. Counts of 15
        // and 7 would give 24, past the last edge, hence the clamp to 22.
        const uint32_t r1 = gi.region0Count + 1u;
        const uint32_t r2 = gi.region0Count + gi.region1Count + 2u;
        region1 = bands.longBands[r1 > 22 ? 22 : r1];
        region2 = bands.longBands[r2 > 22 ? 22 : r2];
    }
    if (region1 > bigEnd)
        region1 = bigEnd;
    if (region2 > bigEnd)
        region2 = bigEnd;
    // Together with the clamps above this keeps the region ends in ascending order and no higher
    // than bigEnd.
    if (region2 < region1)
        region2 = region1;

    uint32_t i = 0;
    const uint32_t regionEnd[3] = {region1, region2, bigEnd};
    for (uint32_t r = 0; r < 3; ++r) {
        const uint32_t table = gi.tableSelect[r];
        const uint32_t linbits = IMp3HuffLinbits(table);
        for (; i < regionEnd[r]; i += 2) {
            uint32_t x;
            uint32_t y;
            IMp3HuffDecode(bits, table, &x, &y);
            // 15 is an escape only in tables with linbits; in the others it is an ordinary value.
            // The order in the stream is x's linbits, x's sign, y's linbits, y's sign, so these
            // reads cannot be regrouped.
            if (linbits && x == 15)
                x += IMp3GetBits(bits, linbits);
            float fx = 0.0f;
            // A sign bit exists only for a non-zero value. The table lookup already applies the
            // power of 4/3, which leaves only gain factors for IMp3Requantize.
            if (x)
                fx = IMp3GetBits(bits, 1) ? -g_mp3Pow43[x] : g_mp3Pow43[x];
            if (linbits && y == 15)
                y += IMp3GetBits(bits, linbits);
            float fy = 0.0f;
            if (y)
                fy = IMp3GetBits(bits, 1) ? -g_mp3Pow43[y] : g_mp3Pow43[y];
            xr[i] = fx;
            xr[i + 1] = fy;
        }
    }
    // count1 quadruples while the position lies before the channel's end.
    const uint32_t quadTable = gi.count1Table ? 33 : 32;
    // Each code yields four flags, the highest bit belonging to the first line, and a sign bit
    // follows for each flag that is set. The values are 0 or ±1, so no power table is needed.
    while (i < 576 && bits->pos < end) {
        uint32_t q;
        uint32_t unused;
        IMp3HuffDecode(bits, quadTable, &q, &unused);
        for (uint32_t k = 0; k < 4; ++k) {
            float v = 0.0f;
            if (q & (8u >> k))
                v = IMp3GetBits(bits, 1) ? -1.0f : 1.0f;
            xr[i + k] = v;  // xr has room for 580 values
        }
        i += 4;
    }
    if (i > 576)
        i = 576;
    // An upper bound, not the exact last non-zero line: decoded pairs and quadruples may be zero
    // themselves. IMp3Requantize stops here, and IMp3Stereo searches downwards from it.
    mp->nonZero[ch] = i;
    for (uint32_t k = i; k < 576; ++k)
        xr[k] = 0.0f;
    // Moves to the channel's end wherever the last code stopped, so that unused bits are skipped
    // and the next read starts at the right place, but never past the reader's limit.
    bits->pos = end < bits->limit ? end : bits->limit;
}

void IMp3Requantize(Mp3Stream* mp, uint32_t gr, uint32_t ch) {
    const Mp3GranuleInfo& gi = mp->side.gr[gr][ch];
    const Mp3BandTable& bands = IMp3Bands(IMp3RateOf(mp->header));
    const uint8_t* sf = mp->scalefac[gr][ch];
    float* xr = mp->xr[ch];
    const uint32_t count = mp->nonZero[ch];
    // Four steps of global gain double the output: 210 gives a factor of 1 and 214 a factor of 2.
    const float global = powf(2.0f, 0.25f * ((float)gi.globalGain - 210.0f));
    const uint32_t shift = gi.scalefacScale;
    // MPEG-1 reads preflag; the lower sampling frequencies set it with
    // scalefac_compress of 500 and more (intensity right channel: never).
    uint32_t preflag = gi.preflag;
    if (mp->header.lsf) {
        const bool intensityRight = ch == 1 && mp->header.mode == 1 && (mp->header.modeExt & 1);
        preflag = !intensityRight && gi.scalefacCompress >= 500;
    }

    uint32_t longEnd = 576;  // lines quantised with long bands
    uint32_t longBands = 22;
    if (IsShort(gi)) {
        longBands = gi.mixedBlock ? MixedLongBands(mp->header) : 0;
        longEnd = longBands ? bands.longBands[longBands] : 0;
    }
    uint32_t sfb = 0;
    for (uint32_t i = 0; i < longEnd && i < count; ++sfb) {
        // For a scale factor of 3, a pretab entry of 2 and a shift of 1, the amount is (3 + 2) <<
        // 1 = 10 and the factor 2^-5, or 1/32.
        const uint32_t amount = ((uint32_t)sf[sfb] + (preflag ? s_pretab[sfb] : 0)) << shift;
        const float factor = global * g_mp3GainHalf[amount > 255 ? 255 : amount];
        const uint32_t stop = bands.longBands[sfb + 1];
        for (; i < stop && i < count; ++i)
            xr[i] *= factor;
    }
    if (longEnd >= 576)
        return;
    const uint32_t firstShort = longBands ? 3 : 0;
    for (uint32_t s = firstShort; s < 13; ++s) {
        const uint32_t start = bands.shortBands[s];
        const uint32_t width = bands.shortBands[s + 1] - start;
        for (uint32_t win = 0; win < 3; ++win) {
            // Lines are still grouped by band and then by window. In row 0, window 2 of band 3
            // starts at 12 * 3 + 2 * 4 = 44. This is why requantising and stereo have to come
            // before IMp3Reorder.
            const uint32_t base = start * 3 + win * width;
            if (base >= count)
                continue;
            const uint32_t sfValue = s < 12 ? sf[ShortSlot(longBands, firstShort, s, win)] : 0;
            const uint32_t amount = sfValue << shift;
            const float factor = global * g_mp3GainTwo[gi.subblockGain[win]] *
                                 g_mp3GainHalf[amount > 255 ? 255 : amount];
            for (uint32_t k = 0; k < width && base + k < count; ++k)
                xr[base + k] *= factor;
        }
    }
}

namespace {

// Intensity-stereo factors of a position: left and right multipliers of the
// left channel's value; false for an illegal position.
bool IntensityFactors(const Mp3Stream* mp, uint32_t pos, uint32_t maxValue, float* kl, float* kr) {
    if (!mp->header.lsf) {
        if (pos >= 7)
            return false;
        // Position 6 would need the tangent of 90 degrees, so its limit is written out: everything
        // goes left. Position 0 gives ratio 0 and everything right, position 3 gives ratio 1 and
        // one half each.
        if (pos == 6) {
            *kl = 1.0f;
            *kr = 0.0f;
            return true;
        }
        const double ratio = tan((double)pos * MP3_PI / 12.0);
        *kl = (float)(ratio / (1.0 + ratio));
        *kr = (float)(1.0 / (1.0 + ratio));
        return true;
    }
    if (pos == maxValue)
        return false;
    // The bases are 2^(-1/2) and 2^(-1/4). Odd positions attenuate the left channel and even ones
    // the right: with the first base, position 3 scales left by 0.5 and position 4 scales right by
    // 0.5.
    const double base = mp->intensityScale ? 0.70710678118654752 : 0.84089641525371454;
    if (pos == 0) {
        *kl = *kr = 1.0f;
    } else if (pos & 1) {
        *kl = (float)pow(base, (double)(pos + 1) / 2.0);
        *kr = 1.0f;
    } else {
        *kl = 1.0f;
        *kr = (float)pow(base, (double)pos / 2.0);
    }
    return true;
}

void MidSide(float* l, float* r, uint32_t start, uint32_t end) {
    const float k = 0.70710678118654752f;
    for (uint32_t i = start; i < end; ++i) {
        // Both inputs are copied before either is written, since each output needs both. The
        // factor 1/sqrt(2) keeps the energy of the pair.
        const float m = l[i];
        const float s = r[i];
        l[i] = (m + s) * k;
        r[i] = (m - s) * k;
    }
}

// Applies intensity position `pos` (or mid/side or nothing when it is
// illegal) to lines start..end.
void ApplyIntensity(const Mp3Stream* mp, float* l, float* r, uint32_t start, uint32_t end, uint32_t pos,
                    uint32_t maxValue, bool ms) {
    float kl;
    float kr;
    if (!IntensityFactors(mp, pos, maxValue, &kl, &kr)) {
        if (ms)
            MidSide(l, r, start, end);
        return;
    }
    for (uint32_t i = start; i < end; ++i) {
        const float v = l[i];
        l[i] = v * kl;
        r[i] = v * kr;
    }
}

}  // namespace

void IMp3Stereo(Mp3Stream* mp, uint32_t gr) {
    const Mp3Header& h = mp->header;
    if (h.channels != 2 || h.mode != 1)
        return;
    const bool ms = (h.modeExt & 2) != 0;
    const bool intensity = (h.modeExt & 1) != 0;
    float* l = mp->xr[0];
    float* r = mp->xr[1];
    if (!intensity) {
        if (ms) {
            // A line that is zero in one channel still contributes to both outputs, so the longer
            // of the two ranges must be processed, and both channels then share it.
            const uint32_t n = mp->nonZero[0] > mp->nonZero[1] ? mp->nonZero[0] : mp->nonZero[1];
            MidSide(l, r, 0, n);
            mp->nonZero[0] = mp->nonZero[1] = n;
        }
        return;
    }

    const Mp3GranuleInfo& gi = mp->side.gr[gr][1];
    const Mp3BandTable& bands = IMp3Bands(IMp3RateOf(h));
    const uint8_t* sf = mp->scalefac[gr][1];
    const uint8_t* sfMax = mp->scalefacMax[1];
    // The last non-zero line of the right channel.
    int32_t last = -1;
    // Stays at -1 when the right channel is all zero. The comparisons below cast the band edges to
    // signed so that -1 ranks below edge 0 and intensity starts at the first band.
    for (int32_t i = (int32_t)mp->nonZero[1] - 1; i >= 0; --i) {
        if (r[i] != 0.0f) {
            last = i;
            break;
        }
    }

    if (!IsShort(gi)) {
        // Long bands: intensity from the first band above the last non-zero
        // line; band 21 takes band 20's position.
        uint32_t sfb = 0;
        while (sfb < 22 && (int32_t)bands.longBands[sfb] <= last)
            ++sfb;
        const uint32_t bound = bands.longBands[sfb];
        if (ms)
            MidSide(l, r, 0, bound);
        for (uint32_t b = sfb; b < 22; ++b) {
            const uint32_t slot = b < 21 ? b : 20;
            ApplyIntensity(mp, l, r, bands.longBands[b], bands.longBands[b + 1], sf[slot], sfMax[slot], ms);
        }
        // Intensity writes right-channel lines above its former range, so the old bounds no longer
        // hold.
        mp->nonZero[0] = mp->nonZero[1] = 576;
        return;
    }

    // Short bands, window by window: intensity from the first band of the
    // window above its last non-zero line. In a mixed block whose short part
    // is all zero, the long part takes part as above.
    const uint32_t longBands = gi.mixedBlock ? MixedLongBands(h) : 0;
    const uint32_t firstShort = longBands ? 3 : 0;
    uint32_t windowBound[3];
    bool anyShortNonZero = false;
    for (uint32_t win = 0; win < 3; ++win) {
        uint32_t bound = firstShort;
        // The scan does not stop at the first non-zero band, so bound ends one past the highest
        // one. A window that is all zero keeps firstShort and gets intensity in all its short
        // bands.
        for (uint32_t s = firstShort; s < 13; ++s) {
            const uint32_t start = bands.shortBands[s];
            const uint32_t width = bands.shortBands[s + 1] - start;
            const uint32_t base = start * 3 + win * width;
            for (uint32_t k = 0; k < width; ++k) {
                if (r[base + k] != 0.0f) {
                    bound = s + 1;
                    anyShortNonZero = true;
                    break;
                }
            }
        }
        windowBound[win] = bound;
    }
    // With this default no long band gets intensity, which is right as soon as any short line
    // above the long part is non-zero.
    uint32_t longStart = longBands;  // first long band with intensity
    if (longBands) {
        if (!anyShortNonZero) {
            longStart = 0;
            while (longStart < longBands && (int32_t)bands.longBands[longStart] <= last)
                ++longStart;
        }
        if (ms)
            MidSide(l, r, 0, bands.longBands[longStart]);
        for (uint32_t b = longStart; b < longBands; ++b)
            ApplyIntensity(mp, l, r, bands.longBands[b], bands.longBands[b + 1], sf[b], sfMax[b], ms);
    }
    for (uint32_t win = 0; win < 3; ++win) {
        for (uint32_t s = firstShort; s < 13; ++s) {
            const uint32_t start = bands.shortBands[s];
            const uint32_t width = bands.shortBands[s + 1] - start;
            const uint32_t base = start * 3 + win * width;
            // Each window has its own bound, so the same band can be mid/side in one window and
            // intensity in another.
            if (s < windowBound[win]) {
                if (ms)
                    MidSide(l, r, base, base + width);
                continue;
            }
            // Band 12 has no scale factor of its own and borrows the position of band 11 in the
            // same window.
            const uint32_t slot = ShortSlot(longBands, firstShort, s < 12 ? s : 11, win);
            ApplyIntensity(mp, l, r, base, base + width, sf[slot], sfMax[slot], ms);
        }
    }
    mp->nonZero[0] = mp->nonZero[1] = 576;
}

void IMp3Reorder(Mp3Stream* mp, uint32_t gr, uint32_t ch) {
    const Mp3GranuleInfo& gi = mp->side.gr[gr][ch];
    if (!IsShort(gi))
        return;
    const Mp3BandTable& bands = IMp3Bands(IMp3RateOf(mp->header));
    float* xr = mp->xr[ch];
    // The windows swap places across a whole band, so writing in place would destroy lines not yet
    // read.
    float tmp[576];
    const uint32_t firstShort = gi.mixedBlock ? 3 : 0;
    const uint32_t from = bands.shortBands[firstShort] * 3;
    // Band by band, window by window -> line by line with the windows
    // interleaved (three lines per frequency).
    for (uint32_t s = firstShort; s < 13; ++s) {
        const uint32_t start = bands.shortBands[s];
        const uint32_t width = bands.shortBands[s + 1] - start;
        for (uint32_t win = 0; win < 3; ++win) {
            for (uint32_t k = 0; k < width; ++k)
                tmp[start * 3 + k * 3 + win] = xr[start * 3 + win * width + k];
        }
    }
    // Only the short part is copied back. In a mixed block tmp is never filled below `from`, and
    // the long lines there are already in frequency order.
    memcpy(xr + from, tmp + from, (576 - from) * sizeof(float));
}

void IMp3Alias(Mp3Stream* mp, uint32_t gr, uint32_t ch, uint32_t sbLimit) {
    const Mp3GranuleInfo& gi = mp->side.gr[gr][ch];
    if (IsShort(gi))
        return;
    const float* cs = s_aliasCs;
    const float* ca = s_aliasCa;
    float* xr = mp->xr[ch];
    // Works on the boundaries between subbands of 18 lines, so sbLimit subbands have sbLimit - 1
    // of them.
    for (uint32_t sb = 1; sb < sbLimit && sb < 32; ++sb) {
        for (uint32_t i = 0; i < 8; ++i) {
            // The pairs mirror each other around the boundary: for sb = 1 they are 17 and 18, 16
            // and 19, down to 10 and 25. Each boundary touches 8 lines on either side, fewer than
            // half of 18, so the butterflies never share a line and their order does not matter.
            const float bu = xr[18 * sb - 1 - i];
            const float bd = xr[18 * sb + i];
            xr[18 * sb - 1 - i] = bu * cs[i] - bd * ca[i];
            xr[18 * sb + i] = bd * cs[i] + bu * ca[i];
        }
    }
}
