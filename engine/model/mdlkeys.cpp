// Key searches and interpolation shared by every animated value of a
// skeleton or geometry, and the quaternion blend of the pose.
//
// Key times come from model files: equal neighbours and single keys are
// allowed there. A segment of zero length gives fraction 0 and a single key
// holds its value, instead of dividing by zero.

#include <cmath>

#include "engine/model/mdlinst.h"
#include "engine/model/mdlseq.h"

// Turns key tracks into values. A time is first looked up to give a segment and a fraction from 0
// to 1, then the two keys of that segment are blended as a vector, a quaternion or a colour. Key
// times must ascend, and values lie packed in the same order as the times. With times 0, 100, 200
// and t 150 the lookup gives segment 1 and fraction 0.5. Nothing is kept between calls.
float ModelKeyFind(const int32_t* times, uint32_t count, int32_t t, uint32_t* segment) {
    if (count < 2 || t <= times[0]) {
        *segment = 0;
        return 0.0f;
    }
    if (t >= times[count - 1]) {
        *segment = count - 2;
        return 1.0f;
    }
    // Throughout the search times[lo] <= t < times[hi], so it ends on the segment around t. Of
    // equal times the last one wins: 0, 100, 100, 200 at t 100 gives segment 2, fraction 0.
    uint32_t lo = 0, hi = count - 1;
    while (hi - lo >= 2) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (times[mid] > t)
            hi = mid;
        else
            lo = mid;
    }
    *segment = lo;
    // Widened to 64 bits because the difference of two int32 times can overflow.
    const int64_t span = (int64_t)times[lo + 1] - times[lo];
    if (span <= 0)
        return 0.0f;
    return (float)((int64_t)t - times[lo]) / (float)span;
}

// Finds the last key at or before t, for values that step instead of blending. Times 0, 100, 200
// give 1 at t 150 and 2 from t 200 on. An empty track also gives 0, so the caller has to check the
// count.
uint32_t ModelKeyIndex(const int32_t* times, uint32_t count, int32_t t) {
    if (count < 2)
        return 0;
    if (t >= times[count - 1])
        return count - 1;
    uint32_t lo = 0, hi = count - 1;
    while (hi - lo >= 2) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (times[mid] > t)
            hi = mid;
        else
            lo = mid;
    }
    return lo;
}

void ModelInterpVec3(const int32_t* times, const float* values, uint32_t count, int32_t t, float out[3]) {
    uint32_t s;
    const float f = ModelKeyFind(times, count, t, &s);
    const float* a = values + s * 3;
    // A single key has no right neighbour; blending it with itself avoids reading past the values.
    const float* b = count < 2 ? a : a + 3;
    for (int i = 0; i < 3; ++i)
        out[i] = a[i] + f * (b[i] - a[i]);
}

void ModelQuatBlend(const float q0[4], const float q1[4], float x, float out[4]) {
    const float dot = q0[0] * q1[0] + q0[1] * q1[1] + q0[2] * q1[2] + q0[3] * q1[3];
    // q and -q are the same rotation, so a negative dot flips q1's weight and the blend takes the
    // shorter way round.
    const float s = dot >= 0.0f ? x : -x;
    float r[4];
    for (int i = 0; i < 4; ++i)
        r[i] = q1[i] * s + q0[i] * (1.0f - x);
    const float m = r[0] * r[0] + r[1] * r[1] + r[2] * r[2] + r[3] * r[3];
    float k;
    // Near unit length two Newton steps from 1 replace the square root: m = 0.9 gives a = 2.1 and
    // k of about 1.0541, close to 1 / sqrt(0.9).
    if (m >= 0.9f && m <= 1.1f) {
        const float a = 3.0f - m;
        k = a * ((12.0f - m * a * a) * 0.0625f);
    } else {
        k = 1.0f / std::sqrt(m);
    }
    for (int i = 0; i < 4; ++i)
        out[i] = r[i] * k;
}

void ModelInterpQuat(const int32_t* times, const float* values, uint32_t count, int32_t t, float out[4]) {
    uint32_t s;
    const float f = ModelKeyFind(times, count, t, &s);
    const float* a = values + s * 4;
    if (count < 2) {
        for (int i = 0; i < 4; ++i)
            out[i] = a[i];
        return;
    }
    ModelQuatBlend(a, a + 4, f, out);
}

void ModelInterpColor(const int32_t* times, const uint8_t* values, uint32_t count, int32_t t, float alphaScale,
                      uint8_t out[4]) {
    uint32_t s;
    const float f = ModelKeyFind(times, count, t, &s);
    const uint8_t* a = values + s * 4;
    const uint8_t* b = count < 2 ? a : a + 4;
    // The cast truncates: 100 towards 201 at fraction 0.25 is 125.25, stored as 125.
    for (int i = 0; i < 3; ++i)
        out[i] = (uint8_t)(int)(f * (float)(b[i] - a[i]) + (float)a[i]);
    out[3] = (uint8_t)(int)(alphaScale * (f * (float)(b[3] - a[3]) + (float)a[3]));
}

// Expects a unit quaternion in x, y, z, w order. The position fills the fourth column. A quarter
// turn about z (z = w = 0.7071) gives rows[0][1] = 1 and rows[1][0] = -1.
void ModelQuatToRows(const float q[4], const float p[3], float rows[3][4]) {
    const float x = q[0], y = q[1], z = q[2], w = q[3];
    rows[0][0] = 1.0f - 2.0f * (y * y + z * z);
    rows[0][1] = 2.0f * (x * y + z * w);
    rows[0][2] = 2.0f * (x * z - y * w);
    rows[0][3] = p[0];
    rows[1][0] = 2.0f * (x * y - z * w);
    rows[1][1] = 1.0f - 2.0f * (x * x + z * z);
    rows[1][2] = 2.0f * (y * z + x * w);
    rows[1][3] = p[1];
    rows[2][0] = 2.0f * (x * z + y * w);
    rows[2][1] = 2.0f * (y * z - x * w);
    rows[2][2] = 1.0f - 2.0f * (x * x + y * y);
    rows[2][3] = p[2];
}

void ModelQuatBlendToRows(const float q0[4], const float q1[4], float x, float rows[3][4]) {
    float q[4];
    ModelQuatBlend(q0, q1, x, q);
    const float zero[3] = {0, 0, 0};
    ModelQuatToRows(q, zero, rows);
}

void ModelColorTrackSample(const ModelSkeleton* skel, uint32_t track, uint32_t colorFlags, int32_t t,
                           float alphaScale, uint8_t out[4]) {
    // Track numbers start at 1 and 0 means no track; that case and a number out of range give
    // white with the scaled alpha.
    if (skel->m_colorTracks.empty() || !track || track > skel->m_colorTracks.size()) {
        out[0] = out[1] = out[2] = 255;
        out[3] = (uint8_t)(int)(alphaScale * 255.0f);
        return;
    }
    const ModelHashTrack& c = skel->m_colorTracks[track - 1];
    const uint32_t n = (uint32_t)c.times.size();
    if (!n || c.values.size() < (size_t)n * 4) {
        out[0] = out[1] = out[2] = 255;
        out[3] = (uint8_t)(int)(alphaScale * 255.0f);
        return;
    }
    // Without flag 4 the caller's time is replaced by a clock phase over the track's own length.
    if (!(colorFlags & 4))
        t = ModelClockPhase((int32_t)((int64_t)c.times[n - 1] - c.times[0]));
    ModelInterpColor(c.times.data(), c.values.data(), n, t, alphaScale, out);
}
