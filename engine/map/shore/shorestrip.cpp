// Shore strips: the textured band along a chain inside one cell, and the
// wave phases that scroll and fade its two copies (shore.h).
#include <cmath>
#include <utility>
#include <vector>

#include "base/os/oserr.h"
#include "engine/map/shore/shore.h"

namespace {

// Builds the triangles of a band that follows a shore chain inside one cell, and works out how its
// two animated copies move and fade. ShoreBuildStripGeometry walks the segments, pairs each chain
// point with one pushed out along PointNormal, then checks which way the finished quads face.
// ShoreWavePhases turns time into one phase per copy, and ShoreWavePhase turns a phase into a
// texture offset and an alpha. Nothing is kept between calls.
constexpr float STRIP_TEXELS_PER_STEP = 112.0f;  // texels per 96 world units
constexpr float STEP = 96.0f;
// A quad starts at vertex 65532 at the latest, so its fourth vertex, 65535, still fits a 16-bit
// index.
constexpr uint32_t MAX_STRIP_VERTICES = 65532;
constexpr float PI = 3.14159265358979f;

struct Vec2 {
    float x, y;
};

Vec2 Point(const ShoreStripInput& in, uint32_t i) {
    return {in.points[2 * i], in.points[2 * i + 1]};
}

// The unit normal at point i: the left perpendiculars of k segments on each
// side, summed.
Vec2 PointNormal(const ShoreStripInput& in, uint32_t i) {
    const int32_t n = static_cast<int32_t>(in.pointCount);
    const int32_t segments = in.loop ? n : n - 1;
    const int32_t k = in.loop && n < 8 ? 1 : 2;
    Vec2 sum{0.0f, 0.0f};
    // Segment j runs from point j to j + 1, so -k to k - 1 takes as many segments before the point
    // as after it.
    for (int32_t o = -k; o < k; ++o) {
        int32_t j = static_cast<int32_t>(i) + o;
        // A loop wraps, also below zero: with 3 points, -1 becomes (-1 + 3) % 3 = 2. An open chain
        // leaves out segments past its ends.
        if (in.loop)
            j = ((j % n) + n) % n;
        else if (j < 0 || j >= segments)
            continue;
        const Vec2 a = Point(in, static_cast<uint32_t>(j));
        const Vec2 b = Point(in, static_cast<uint32_t>((j + 1) % n));
        sum.x += -(b.y - a.y);
        sum.y += b.x - a.x;
    }
    const float length = std::sqrt(sum.x * sum.x + sum.y * sum.y);
    // A sum of zero stays zero, which puts the outer vertex on the chain point itself.
    if (length > 0.0f) {
        sum.x /= length;
        sum.y /= length;
    }
    return sum;
}

bool InCell(const ShoreStripInput& in, Vec2 p) {
    // Half open, so a point on the edge between two cells belongs to just one of them.
    return in.x0 <= p.x && p.x < in.x1 && in.y0 <= p.y && p.y < in.y1;
}

}  // namespace

bool ShoreBuildStripGeometry(const ShoreStripInput& in, TArray<ShoreVertex>* vertices, TArray<uint16_t>* indices) {
    ASSERT_TEXT(in.pointCount >= 2, "pointCount >= 2");
    ASSERT_TEXT(in.points, "points");
    const uint32_t n = in.pointCount;
    const uint32_t segments = in.loop ? n : n - 1;
    // A texture 56 texels high gives a band 56 * 96 / 112 = 48 units wide.
    const float width = static_cast<float>(in.textureHeight) * STEP / STRIP_TEXELS_PER_STEP;
    const float z0 = in.height - 1.0f;
    const float outerZ = z0 / 2.0f;
    const uint32_t shoreColor = static_cast<uint32_t>(std::floor(in.edgeAlpha * 255.0f)) << 24 | 0xFFFFFFu;
    const uint32_t clear = 0x00FFFFFFu;
    const float uScale = STRIP_TEXELS_PER_STEP / static_cast<float>(in.textureWidth ? in.textureWidth : 128);
    const uint32_t first = vertices->Count();
    std::vector<std::pair<uint32_t, uint32_t>> quads;  // (A, C) of each quad
    float u = 0.0f;
    for (uint32_t i = 0; i < segments; ++i) {
        const Vec2 p = Point(in, i);
        // The start point alone decides which cell draws a segment; the segment is then drawn
        // whole, even where it leaves the cell.
        if (!InCell(in, p))
            continue;
        if (vertices->Count() - first > MAX_STRIP_VERTICES)
            break;
        const uint32_t qi = (i + 1) % n;
        const Vec2 q = Point(in, qi);
        const Vec2 np = PointNormal(in, i);
        const Vec2 nq = PointNormal(in, qi);
        const uint32_t a = vertices->Count();
        vertices->Add({p.x + width * np.x, p.y + width * np.y, outerZ, clear, u, 1.0f});
        vertices->Add({p.x, p.y, z0, (!in.loop && i == 0) ? clear : shoreColor, u, 0.0f});
        const float dx = q.x - p.x, dy = q.y - p.y;
        u += std::sqrt(dx * dx + dy * dy) / STEP * uScale;
        const uint32_t b = a + 1, c = a + 2, d = a + 3;
        for (uint32_t index : {a, d, b, a, c, d})
            indices->Add(static_cast<uint16_t>(index - first));
        quads.push_back({a, c});
        // Inside a run, the next segment's first pair serves as this quad's C and D. Where the run
        // ends they are added here; a loop's last pair repeats point 0 but with the u reached so
        // far, so the texture doesn't run backwards.
        if (i + 1 == segments || !InCell(in, q)) {
            vertices->Add({q.x + width * nq.x, q.y + width * nq.y, outerZ, clear, u, 1.0f});
            vertices->Add({q.x, q.y, z0, (!in.loop && qi == n - 1) ? clear : shoreColor, u, 0.0f});
        }
    }
    if (vertices->Count() == first)
        return false;
    ShoreVertex* v = vertices->Ptr();
    for (const auto& quad : quads) {
        ShoreVertex& a = v[quad.first];
        ShoreVertex& c = v[quad.second];
        const ShoreVertex& d = v[quad.second + 1];
        const float cdx = d.x - c.x, cdy = d.y - c.y, cdz = d.z - c.z;
        const float cax = a.x - c.x, cay = a.y - c.y, caz = a.z - c.z;
        const float nx = cdy * caz - cdz * cay;
        const float ny = cdz * cax - cdx * caz;
        // For a segment along +x the outer side lies at +y, and this comes out negative, so a
        // plain quad keeps its vertices.
        const float nz = cdx * cay - cdy * cax;
        const float lengthSq = nx * nx + ny * ny + nz * nz;
        const float z = lengthSq > 0.0f ? nz / std::sqrt(lengthSq) : 0.0f;
        if (z >= 0.0f) {
            const ShoreVertex t = a;
            a = c;
            c = t;
        }
    }
    return true;
}

void ShoreWavePhase(float c, float* offsetV, float* alpha) {
    float s;
    // The eighth power holds alpha near 0.5 until late: c = 0.25 adds only 0.0016. Both branches
    // meet at c = 0.5 with offset 0.0625 and alpha 0.9, so nothing jumps there.
    if (c < 0.5f) {
        s = std::sin(c * PI);
        *alpha = std::pow(2.0f * c, 8.0f) * 0.4f + 0.5f;
    } else {
        const float d = (c - 0.5f) * PI;
        s = std::cos(d / 2.0f);
        *alpha = std::cos(d) * 0.9f;
    }
    *offsetV = s * 1.0625f - 1.0f;
}

void ShoreWavePhases(double time, float r, float* phaseA, float* phaseB) {
    // A rate of zero means a still wave, held at the meeting point of the two halves; it also
    // avoids the division.
    if (r == 0.0f) {
        *phaseA = *phaseB = 0.5f;
        return;
    }
    const double a = time / r;
    // Half a period apart: time 0.25 with r = 2 gives 0.125 and 0.625.
    const double b = (0.5 * r + time) / r;
    *phaseA = static_cast<float>(a - std::floor(a));
    *phaseB = static_cast<float>(b - std::floor(b));
}
