// Layer III in the time domain: the IMDCT with its block windows and
// overlap-add, frequency inversion, and the polyphase synthesis filter bank
// with rounding and saturation to 16-bit PCM (ISO/IEC 11172-3 clauses
// 2.4.3.4.10 and A.2 / Annex B, Table 3-B.3).
#include "engine/sound/mp3/mp3_int.h"

#include <cmath>
#include <cstring>
#if defined(__SSE_MATH__)
#include <xmmintrin.h>
#endif

#include "base/os/oserr.h"

namespace {

// The synthesis window D[0..256] of the standard in units of 2^-16 (every
// coefficient of the standard's table is such a multiple); the rest follows
// from its symmetry (see BuildWindow).
const int32_t s_windowBase[257] = {
    0, -1, -1, -1, -1, -1, -1, -2, -2, -2, -2, -3, -3, -4, -4, -5,
    -5, -6, -7, -7, -8, -9, -10, -11, -13, -14, -16, -17, -19, -21, -24, -26,
    -29, -31, -35, -38, -41, -45, -49, -53, -58, -63, -68, -73, -79, -85, -91, -97,
    -104, -111, -117, -125, -132, -139, -147, -154, -161, -169, -176, -183, -190, -196, -202, -208,
    213, 218, 222, 225, 227, 228, 228, 227, 224, 221, 215, 208, 200, 189, 177, 163,
    146, 127, 106, 83, 57, 29, -2, -36, -72, -111, -153, -197, -244, -294, -347, -401,
    -459, -519, -581, -645, -711, -779, -848, -919, -991, -1064, -1137, -1210, -1283, -1356, -1428, -1498,
    -1567, -1634, -1698, -1759, -1817, -1870, -1919, -1962, -2001, -2032, -2057, -2075, -2085, -2087, -2080, -2063,
    2037, 2000, 1952, 1893, 1822, 1739, 1644, 1535, 1414, 1280, 1131, 970, 794, 605, 402, 185,
    -45, -288, -545, -814, -1095, -1388, -1692, -2006, -2330, -2663, -3004, -3351, -3705, -4063, -4425, -4788,
    -5153, -5517, -5879, -6237, -6589, -6935, -7271, -7597, -7910, -8209, -8491, -8755, -8998, -9219, -9416, -9585,
    -9727, -9838, -9916, -9959, -9966, -9935, -9863, -9750, -9592, -9389, -9139, -8840, -8492, -8092, -7640, -7134,
    6574, 5959, 5288, 4561, 3776, 2935, 2037, 1082, 70, -998, -2122, -3300, -4533, -5818, -7154, -8540,
    -9975, -11455, -12980, -14548, -16155, -17799, -19478, -21189, -22929, -24694, -26482, -28289, -30112, -31947, -33791, -35640,
    -37489, -39336, -41176, -43006, -44821, -46617, -48390, -50137, -51853, -53534, -55178, -56778, -58333, -59838, -61289, -62684,
    -64019, -65290, -66494, -67629, -68692, -69679, -70590, -71420, -72169, -72835, -73415, -73908, -74313, -74630, -74856, -74992,
    75038};

// The window in 16-bit sample units.
alignas(16) float s_window[512];
// IMDCT: the 36-point transform with the window of each long block type
// folded in ([type][k][i]), and the 12-point one with the short window.
alignas(16) float s_imdctLong[4][18][36];
alignas(16) float s_imdctShort[6][12];
// Matrixing: cos((2k + 1) m pi / 64), [k][m] for m = 0..31.
alignas(16) float s_matrix[32][32];

double LongWindow(uint32_t type, uint32_t i) {
    const double normal = sin(MP3_PI / 36.0 * (i + 0.5));
    switch (type) {
    case 1:
        if (i < 18)
            return normal;
        if (i < 24)
            return 1.0;
        if (i < 30)
            return sin(MP3_PI / 12.0 * (i - 18 + 0.5));
        return 0.0;
    case 3:
        if (i < 6)
            return 0.0;
        if (i < 12)
            return sin(MP3_PI / 12.0 * (i - 6 + 0.5));
        if (i < 18)
            return 1.0;
        return normal;
    default:
        return normal;
    }
}

// The nearest integer (ties to even), saturated to 16 bits. The C library's
// nearbyintf is a slow call on some targets; with SSE the conversion
// instruction rounds by the default rounding mode in one step.
inline int16_t RoundSaturate(float value) {
    const float clamped = value >= 32767.0f ? 32767.0f : value <= -32768.0f ? -32768.0f : value;
#if defined(__SSE_MATH__)
    return (int16_t)_mm_cvtss_si32(_mm_set_ss(clamped));
#else
    return (int16_t)(int32_t)nearbyintf(clamped);
#endif
}

}  // namespace

void IMp3BuildSynth() {
    for (uint32_t i = 0; i < 512; ++i) {
        int32_t d;
        if (i <= 256) {
            d = s_windowBase[i];
        } else {
            // |D| is symmetric about 256; its sign alternates every 64
            // coefficients.
            const uint32_t j = 512 - i;
            d = ((i / 64 + j / 64) & 1) ? -s_windowBase[j] : s_windowBase[j];
        }
        s_window[i] = (float)((double)d / 65536.0 * 32768.0);
    }
    for (uint32_t type = 0; type < 4; ++type) {
        for (uint32_t k = 0; k < 18; ++k) {
            for (uint32_t i = 0; i < 36; ++i) {
                const double c = cos(MP3_PI / 72.0 * (2.0 * i + 1.0 + 18.0) * (2.0 * k + 1.0));
                s_imdctLong[type][k][i] = (float)(c * LongWindow(type, i));
            }
        }
    }
    for (uint32_t k = 0; k < 6; ++k) {
        for (uint32_t i = 0; i < 12; ++i) {
            const double c = cos(MP3_PI / 24.0 * (2.0 * i + 1.0 + 6.0) * (2.0 * k + 1.0));
            s_imdctShort[k][i] = (float)(c * sin(MP3_PI / 12.0 * (i + 0.5)));
        }
    }
    for (uint32_t k = 0; k < 32; ++k) {
        for (uint32_t m = 0; m < 32; ++m)
            s_matrix[k][m] = (float)cos((2.0 * k + 1.0) * m * MP3_PI / 64.0);
    }
}

void IMp3Imdct(Mp3Stream* mp, uint32_t gr, uint32_t ch, uint32_t sbLimit) {
    const Mp3GranuleInfo& gi = mp->side.gr[gr][ch];
    const bool shortBlocks = gi.windowSwitching && gi.blockType == 2;
    const uint32_t longType = gi.windowSwitching && gi.blockType != 2 ? gi.blockType : 0;
    float* xr = mp->xr[ch];
    if (shortBlocks)
        sbLimit = 32;
    for (uint32_t sb = 0; sb < 32; ++sb) {
        float* in = xr + sb * 18;
        float* overlap = mp->overlap[ch][sb];
        float y[36];
        if (sb >= sbLimit) {
            memcpy(in, overlap, sizeof(float) * 18);
            memset(overlap, 0, sizeof(float) * 18);
        } else if (!shortBlocks || (gi.mixedBlock && sb < 2)) {
            const float(*table)[36] = s_imdctLong[shortBlocks ? 0 : longType];
            for (uint32_t i = 0; i < 36; ++i)
                y[i] = 0.0f;
            for (uint32_t k = 0; k < 18; ++k) {
                const float v = in[k];
                if (v == 0.0f)
                    continue;
                for (uint32_t i = 0; i < 36; ++i)
                    y[i] += v * table[k][i];
            }
            for (uint32_t i = 0; i < 18; ++i) {
                in[i] = y[i] + overlap[i];
                overlap[i] = y[18 + i];
            }
        } else {
            for (uint32_t i = 0; i < 36; ++i)
                y[i] = 0.0f;
            for (uint32_t win = 0; win < 3; ++win) {
                float z[12] = {};
                for (uint32_t k = 0; k < 6; ++k) {
                    const float v = in[3 * k + win];
                    for (uint32_t i = 0; i < 12; ++i)
                        z[i] += v * s_imdctShort[k][i];
                }
                for (uint32_t i = 0; i < 12; ++i)
                    y[6 + 6 * win + i] += z[i];
            }
            for (uint32_t i = 0; i < 18; ++i) {
                in[i] = y[i] + overlap[i];
                overlap[i] = y[18 + i];
            }
        }
        // Frequency inversion: odd time samples of odd subbands.
        if (sb & 1) {
            for (uint32_t t = 1; t < 18; t += 2)
                in[t] = -in[t];
        }
    }
}

void IMp3Synth(Mp3Stream* mp, uint32_t ch, uint32_t offset) {
    const uint32_t stride = mp->header.channels;
    const float* xr = mp->xr[ch];
    int16_t* out = mp->pcm + offset * stride + ch;
    for (uint32_t t = 0; t < 18; ++t) {
        // 32-point matrixing.
        float x[32];
        for (uint32_t m = 0; m < 32; ++m)
            x[m] = 0.0f;
        for (uint32_t k = 0; k < 32; ++k) {
            const float s = xr[k * 18 + t];
            if (s == 0.0f)
                continue;
            for (uint32_t m = 0; m < 32; ++m)
                x[m] += s * s_matrix[k][m];
        }
        const uint32_t pos = (mp->historyPos[ch] - 1) & 15;
        mp->historyPos[ch] = pos;
        float* v = mp->history[ch][pos];
        for (uint32_t i = 0; i < 16; ++i)
            v[i] = x[16 + i];
        v[16] = 0.0f;
        for (uint32_t i = 17; i < 48; ++i)
            v[i] = -x[48 - i];
        v[48] = -x[0];
        for (uint32_t i = 49; i < 64; ++i)
            v[i] = -x[i - 48];

        // The 512-tap window.
        float sum[32];
        for (uint32_t j = 0; j < 32; ++j)
            sum[j] = 0.0f;
        for (uint32_t i = 0; i < 8; ++i) {
            const float* a = mp->history[ch][(pos + 2 * i) & 15];
            const float* b = mp->history[ch][(pos + 2 * i + 1) & 15] + 32;
            const float* da = s_window + 64 * i;
            const float* db = s_window + 64 * i + 32;
            for (uint32_t j = 0; j < 32; ++j)
                sum[j] += da[j] * a[j] + db[j] * b[j];
        }
        for (uint32_t j = 0; j < 32; ++j)
            out[(t * 32 + j) * stride] = RoundSaturate(sum[j]);
    }
}
