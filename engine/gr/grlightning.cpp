// Lightning: sources firing bolts at targets, midpoint displacement re-drawn
// at a fixed rate, a colour ramp over bolt age, and the camera-facing ribbons
// the back end asks for.
#include "engine/gr/grlightning.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>

#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "engine/gr/grlightning_int.h"

namespace {

// Used both to create the handle and to look its object up; the two must agree.
constexpr uint32_t GR_LIGHTNING_GEOMETRY_KEY = HANDLE_KEY("grgm");
// Starts empty bounding boxes and stands for a redraw timer that never runs out.
constexpr float GR_LIGHTNING_INF = HUGE_VALF;

// The low n bits set; all 32 for n = 32.
uint32_t LowBits(uint32_t n) {
    // Shifting a 32-bit value by 32 is undefined in C++, hence the separate case. n = 0 gives 0
    // and n = 3 gives 7.
    return n >= 32 ? 0xFFFFFFFFu : (1u << n) - 1;
}

// Widens the box in place. The caller starts with min at +infinity and max at -infinity, so the
// first point becomes both corners.
void GrLightningGrowBox(MathVec3* min, MathVec3* max, const MathVec3& p) {
    ASSERT_TEXT(p.x != (float)HUGE_VAL, "position.x != (float)HUGE_VAL");
    min->x = std::min(min->x, p.x);
    min->y = std::min(min->y, p.y);
    min->z = std::min(min->z, p.z);
    max->x = std::max(max->x, p.x);
    max->y = std::max(max->y, p.y);
    max->z = std::max(max->z, p.z);
}

}  // namespace

// A displacement buffer belongs either to a live bolt or to the free list, never to both, so
// freeing the two sets releases each buffer once.
CIGrLightning::~CIGrLightning() {
    for (uint32_t i = 0; i < m_bolts.Count(); ++i)
        delete[] m_bolts[i].displacement;
    for (uint32_t i = 0; i < m_freeBuffers.Count(); ++i)
        delete[] m_freeBuffers[i];
}

// Advances the effect in a fixed order: age and retire bolts, redraw the survivors when due, then
// fire. New bolts therefore start at age 0 and are not drawn twice in one update. Returns whether
// a bolt is alive; a source still waiting to fire does not count.
bool CIGrLightning::Update(float seconds, uint32_t sourceMask, uint32_t targetMask) {
    // Caps a long pause at one second, which together with the minimum period bounds how many
    // bolts one call can fire.
    const float t = std::min(seconds, 1.0f);
    const uint32_t sourceCount = m_sources.Count();
    const uint32_t targetCount = m_targets.Count();
    StepBolts(t);
    m_timeToRandomize -= t;
    // At most one redraw happens per call and the overshoot is dropped: at rate 10 an update of
    // 0.35 s redraws once and waits 0.1 s again. The rate test also guards the division.
    if (m_timeToRandomize <= 0 && m_params.rate > 0) {
        m_textureOffset = (float)IGrEffectRand() * 2 / 32767.0f - 1;
        m_timeToRandomize = 1 / m_params.rate;
        for (uint32_t i = 0; i < m_bolts.Count(); ++i)
            Randomize(&m_bolts[i]);
    }
    // Bits for ends that do not exist are dropped, so a caller may pass all ones: with 3 sources
    // the mask becomes 7.
    uint32_t enabled = sourceMask & LowBits(sourceCount);
    const uint32_t targets = targetMask & LowBits(targetCount);
    while (enabled) {
        // Takes the highest set bit first; enabled is non-zero here, so the index stays within 0
        // to 31.
        const uint32_t index = 31 - (uint32_t)std::countl_zero(enabled);
        enabled &= ~(1u << index);
        GrLightningEnd& source = m_sources[index];
        // Time builds up only while a source is enabled, and the remainder carries over. With
        // period 0.25, 0.1 saved and t = 0.5, the sum 0.6 fires twice and leaves 0.1. The period
        // is spent even if no target is available.
        source.accumulator += t;
        while (source.period < source.accumulator) {
            source.accumulator -= source.period;
            SpawnBolt(index, targets);
        }
    }
    return m_bolts.Count() != 0;
}

// Ages the bolts, recycles the buffers of those past their lifetime and rebuilds the bounds from
// the end points of the rest.
void CIGrLightning::StepBolts(float t) {
    if (!m_bolts.Count())
        return;
    MathVec3 min{GR_LIGHTNING_INF, GR_LIGHTNING_INF, GR_LIGHTNING_INF}, max{-GR_LIGHTNING_INF, -GR_LIGHTNING_INF, -GR_LIGHTNING_INF};
    for (uint32_t i = 0; i < m_bolts.Count();) {
        GrLightningBolt& bolt = m_bolts[i];
        bolt.age += t;
        if (bolt.age > bolt.lifetime) {
            // The buffer must be saved before the delete, which invalidates the reference. The
            // index then stays put, because another bolt may now occupy this place.
            m_freeBuffers.Add(bolt.displacement);
            m_bolts.DeleteUnordered(i);
            continue;
        }
        GrLightningGrowBox(&min, &max, bolt.start);
        GrLightningGrowBox(&min, &max, bolt.end);
        ++i;
    }
    // Without a live bolt the box is still inverted and infinite, so the old bounds are left
    // alone.
    if (m_bolts.Count())
        IGrDynSetBounds(this, min, max);
}

// Picks a random point around an end according to its shape. The direction matters only to the
// hemisphere, and the circle lies in the xy plane.
MathVec3 CIGrLightning::EndPoint(const GrLightningEnd& end, const MathVec3& direction) {
    switch (end.shape) {
        case GR_LIGHTNING_SHAPE_CIRCLE: {
            const float a = (float)IGrEffectRand() / 32767.0f * 2 * 3.1415927f;
            const float r = GrRangeRandom(end.extent);
            return Vec3Add(end.position, {std::cos(a) * r, std::sin(a) * r, 0});
        }
        case GR_LIGHTNING_SHAPE_HEMISPHERE:
            return Vec3Add(end.position, GrRangeRandomHemisphere(end.extent, direction));
        case GR_LIGHTNING_SHAPE_SPHERE:
            return Vec3Add(end.position, GrRangeRandomVector(end.extent));
        default:
            // Adding or setting an end stores its shape unchecked, so a bad value first shows
            // here, when a bolt is fired.
            ASSERT_TEXT(false, "No valid case for switch variable 'ep.shape'");
    }
    return end.position;
}

// Fires one bolt from the source at a randomly picked target that both the update's mask and the
// source's own mask allow. With no such target it returns before drawing a random number.
void CIGrLightning::SpawnBolt(uint32_t sourceIndex, uint32_t mask) {
    if (!mask)
        return;
    const GrLightningEnd& source = m_sources[sourceIndex];
    uint32_t allowed = mask & source.targetMask;
    if (!allowed)
        return;
    const uint32_t origBits = allowed;
    // Each pass clears the lowest set bit. For allowed = 10110 in binary and r = 1, bit 1 goes and
    // the lowest bit left is 2, so target 2 is hit. r is below the number of set bits, so one
    // always remains.
    for (uint32_t r = (uint32_t)IGrEffectRand() % (uint32_t)std::popcount(allowed); r; --r)
        allowed &= allowed - 1;
    const uint32_t index = (uint32_t)std::countr_zero(allowed);
    ASSERT_TEXT((1u << index) & origBits, "(1 << index) & origBits");
    const GrLightningEnd& target = m_targets[index];
    GrLightningBolt bolt{};
    bolt.source = sourceIndex;
    bolt.target = index;
    // Runs from source to target; the target gets it negated, so hemispheres at both ends face
    // each other.
    const MathVec3 d = Vec3Sub(target.position, source.position);
    bolt.end = EndPoint(target, Vec3Scale(d, -1));
    bolt.lifetime =
        GrRangeRandom(GrRangeFromMinMax({m_params.lifetimeMin, m_params.lifetimeMax}));
    bolt.start = EndPoint(source, d);
    // Buffers are interchangeable because the segment count is fixed at creation: numSegments + 2
    // points of two floats, so 12 floats for 4 segments. A reused one holds old offsets until
    // Randomize overwrites them.
    if (m_freeBuffers.Count())
        bolt.displacement = m_freeBuffers.Pop();
    else
        bolt.displacement = new float[2 * (m_params.numSegments + 2)];
    const uint32_t slot = m_bolts.Add(bolt);
    // Works on the stored element, since the random value must end up in the array's copy and not
    // in the local bolt.
    Randomize(&m_bolts[slot]);
}

// Pins both ends at zero offset and lets Displace fill the points between, so a redrawn bolt still
// meets its source and target. Both ends must be set first, as the midpoints are built from them.
void CIGrLightning::Randomize(GrLightningBolt* bolt) {
    const uint32_t last = m_params.numSegments + 1;
    float* offsets = bolt->displacement;
    offsets[0] = offsets[1] = 0;
    offsets[2 * last] = offsets[2 * last + 1] = 0;
    Displace(offsets, 0, last);
    bolt->random = (float)IGrEffectRand() / 32767.0f;
}

// Midpoint displacement: sets the middle point to the average of its neighbours plus noise,
// recurses into the left half and loops on the right. Offsets are fractions of the bolt's length.
// With 3 segments the points run from 0 to 4 and are set in the order 2, 1, 3.
void CIGrLightning::Displace(float* offsets, uint32_t first, uint32_t last) {
    while (last - first > 1) {
        const uint32_t n = last - first;
        const uint32_t mid = first + n / 2;
        // Two statements fix the order of the draws; within one expression the compiler could
        // evaluate them either way.
        const int r1 = IGrEffectRand();
        const int r2 = IGrEffectRand();
        // The noise shrinks with the interval: for 3 segments, 4/3 of the amplitude at the first
        // midpoint, then 2/3.
        const float f = (float)n / (float)m_params.numSegments;
        offsets[2 * mid] = (offsets[2 * first] + offsets[2 * last]) * 0.5f +
                           ((float)r2 * 2 / 32767.0f - 1) * f * m_params.amplitude;
        offsets[2 * mid + 1] = (offsets[2 * first + 1] + offsets[2 * last + 1]) * 0.5f +
                               ((float)r1 * 2 / 32767.0f - 1) * f * m_params.amplitude;
        Displace(offsets, first, mid);
        first = mid;
    }
}

// Builds one ribbon per bolt: a tip at the start, n pairs of side vertices and a tip at the end.
// That makes 2n + 2 vertices and 6n indices, so 8 and 18 for n = 3. The asserted counts must match
// the current bolts, or the writes would not fit the buffers. Vertices stay in the effect's own
// space, and *transformed is set to 0.
void CIGrLightning::OutputVertices(uint32_t vertexCount, void* vertices, uint32_t vertexFvf,
                                   uint32_t indexCount, uint16_t* indices,
                                   const GrMatrix* transform, const GrMatrix* view,
                                   uint32_t* transformed, uint32_t renderFlags) {
    const uint32_t n = m_params.numSegments;
    ASSERT_TEXT(vertexFvf == IGrEffectGetFvf(), "vertexFvf == Vertex::Fvf");
    ASSERT_TEXT(vertexCount == m_bolts.Count() * (n * 2 + 2),
                "vertexCount == m_bolts.Count() * (m_params.numSegments * 2 + 2)");
    ASSERT_TEXT(indexCount == m_bolts.Count() * ((n - 1) * 6 + 6),
                "indexCount == m_bolts.Count() * ((m_params.numSegments - 1) * 6 + 6)");
    *transformed = 0;
    if (!m_bolts.Count())
        return;
    // Takes the view-space origin back through the view and then the transform, which puts the eye
    // in the space of the bolt ends.
    const MathVec3 eye =
        GrMatrixInverseTransformPoint(*transform, GrMatrixInverseTransformPoint(*view, {0, 0, 0}));
    auto* pv = static_cast<GrEffectVertex*>(vertices);
    uint16_t* pi = indices;
    for (uint32_t i = 0; i < m_bolts.Count(); ++i) {
        const GrLightningBolt& bolt = m_bolts[i];
        const MathVec3 D = Vec3Sub(bolt.end, bolt.start);
        const float len = std::sqrt(D.x * D.x + D.y * D.y + D.z * D.z);
        // A bolt whose ends coincide has no direction: every vertex lies on
        // its start, and its triangles cover nothing.
        const bool empty = !(len > 0);
        const MathVec3 d = empty ? MathVec3{0, 0, 0} : Vec3Scale(D, 1 / len);
        // A bolt seen end-on (the eye on its line) has no side to widen
        // towards: its ribbon keeps no width and covers nothing.
        MathVec3 side{0, 0, 0};
        if (!empty) {
            // Perpendicular to both the bolt and the line to the eye, so the ribbon faces the
            // camera. Scaling by the reciprocal length gives it the half width: a squared length
            // of 16 gives 0.25 x 4 = 1 half width.
            const MathVec3 across = Vec3Cross(Vec3Sub(eye, bolt.start), d);
            float inv = across.x * across.x + across.y * across.y + across.z * across.z;
            if (inv > 0) {
                MathFastRecipSqrt(&inv);
                side = Vec3Scale(across, inv * m_params.halfWidth);
            }
        }
        // Two directions across the bolt for its offsets. They are not normalised: they shorten as
        // the bolt nears the z axis, and a bolt along z is drawn straight.
        const MathVec3 e1{d.y, -d.x, 0};
        const MathVec3 e2 = Vec3Cross(d, e1);
        float u0 = m_textureOffset;
        if (m_params.scrollSpeed != 0)
            u0 += std::fmod(-bolt.age, 1 / m_params.scrollSpeed) * m_params.scrollSpeed;
        if (m_params.flags & GR_LIGHTNING_RANDOM_TEXTURE)
            u0 += bolt.random;
        // Texture advance per piece: length 10, n = 4 and texture length 5 give 0.4, so the five
        // pieces cover two repeats.
        const float step = (len / (float)(n + 1)) / m_params.textureLength;
        // The cap keeps the conversion in range. Bolts older than their lifetime are already gone,
        // so the age should stay within the ramp.
        const uint32_t index = MathRoundToUnsigned(std::min(bolt.age * m_rampRate, 4096.0f));
        ASSERT_TEXT(index < m_colorTable.Count(), "index < m_count");
        const uint32_t color = IGrEffectHalveColor(m_colorTable[index], renderFlags);
        // Indices are 16-bit and count from the start of the whole buffer, so the vertices of all
        // bolts together must fit that range.
        const uint16_t b = (uint16_t)(pv - static_cast<GrEffectVertex*>(vertices));
        *pv++ = {bolt.start.x, bolt.start.y, bolt.start.z, color, u0, 0.5f};
        for (uint32_t k = 1; k <= n; ++k) {
            const MathVec3 centre =
                Vec3Add(bolt.start, Vec3Scale(d, len * (float)k / (float)(n + 1)));
            const float ox = bolt.displacement[2 * k], oy = bolt.displacement[2 * k + 1];
            // Offsets are scaled by length, so a bolt twice as long has swings twice as wide.
            const MathVec3 offset = Vec3Scale(Vec3Add(Vec3Scale(e2, ox), Vec3Scale(e1, oy)), len);
            const MathVec3 a = Vec3Add(Vec3Add(centre, side), offset);
            const MathVec3 c = Vec3Add(Vec3Sub(centre, side), offset);
            const float u = u0 + (float)k * step;
            *pv++ = {a.x, a.y, a.z, color, u, 0};
            *pv++ = {c.x, c.y, c.z, color, u, 1};
        }
        *pv++ = {bolt.end.x, bolt.end.y, bolt.end.z, color, u0 + (float)(n + 1) * step, 0.5f};
        // Pair k sits at b + 2k - 1 and b + 2k. The opening triangle, the quads between pairs and
        // the closing triangle all wind the same way; with n = 1 there are no quads.
        const uint16_t first[3] = {b, (uint16_t)(b + 2), (uint16_t)(b + 1)};
        for (uint16_t v : first)
            *pi++ = v;
        for (uint32_t j = 0; j + 1 < n; ++j) {
            const uint16_t q = (uint16_t)(b + 2 * j);
            const uint16_t quad[6] = {(uint16_t)(q + 1), (uint16_t)(q + 2), (uint16_t)(q + 3),
                                      (uint16_t)(q + 2), (uint16_t)(q + 4), (uint16_t)(q + 3)};
            for (uint16_t v : quad)
                *pi++ = v;
        }
        const uint16_t last[3] = {(uint16_t)(b + 2 * n - 1), (uint16_t)(b + 2 * n),
                                  (uint16_t)(b + 2 * n + 1)};
        for (uint16_t v : last)
            *pi++ = v;
    }
    ASSERT_TEXT(pv == static_cast<GrEffectVertex*>(vertices) + vertexCount,
                "pv == (Vertex *)vertices + vertexCount");
    ASSERT_TEXT(pi == indices + indexCount, "pi == indices + indexCount");
}

// Resolves a handle and checks the object's type before the downcast, which would itself accept
// any id object. The mismatch is logged first because the assertion text lacks the two type
// numbers.
CIGrLightning* IGrLightningFromHandle(HGrLightning lightning) {
    auto* ptr = static_cast<CGrIdObject*>(HandleGetObject(lightning, GR_LIGHTNING_GEOMETRY_KEY));
    ASSERT(ptr);
    if (ptr->m_type != DDI_ID_DYNASET)
        LogMsgA(LOG_DIAGNOSTIC, "Unexpected type on id object.  Expected %u, got %u.\n",
                DDI_ID_DYNASET, ptr->m_type);
    ASSERT_TEXT(ptr->m_type == DDI_ID_DYNASET, "ptr->m_type == type");
    return static_cast<CIGrLightning*>(ptr);
}

HGrLightning GrLightningCreate(uint32_t transformIndex, GrMinMax lifetime, float rate,
                               uint32_t numSegments, float scrollSpeed, float textureLength,
                               float halfWidth, float amplitude, uint32_t flags) {
    GrRangeFromMinMax(lifetime);
    // The segment count is a divisor in Displace, so 0 is refused here.
    ASSERT(numSegments >= 1);
    ASSERT(PropIsInteractive());
    auto* lightning = new CIGrLightning;
    IGrDynGeometryInit(lightning, transformIndex);
    // Filled by position, so the values must follow the order in which the fields are declared.
    lightning->m_params = {lifetime.min, lifetime.max, flags,         rate,     numSegments,
                           scrollSpeed,  textureLength, halfWidth, amplitude};
    // One white entry keeps the table non-empty until a ramp is set.
    lightning->m_colorTable.Add(0xFFFFFFFF);
    lightning->m_timeToRandomize = rate > 0 ? 1 / rate : GR_LIGHTNING_INF;
    return HandleCreate<HGrLightning>(lightning, "HGrLightning", GR_LIGHTNING_GEOMETRY_KEY);
}

// Returns the source's index, which is also its bit in the update's source mask. The target mask
// may name targets added later, as it is matched against existing ones at each shot.
uint32_t GrLightningAddSource(HGrLightning handle, uint32_t shape, float period, GrMinMax extent,
                              const MathVec3& position, uint32_t targetMask) {
    CIGrLightning* lightning = IGrLightningFromHandle(handle);
    // The enable masks hold one bit per source.
    ASSERT_TEXT(lightning->m_sources.Count() < GR_LIGHTNING_MAX_ENDS, "m_sources.Count() < 32");
    GrLightningEnd source{};
    source.position = position;
    source.shape = shape;
    source.extent = GrRangeFromMinMax(extent);
    source.period = std::max(period, GR_LIGHTNING_MIN_PERIOD);
    // A random starting phase keeps sources with equal periods from firing in step.
    source.accumulator = (float)IGrEffectRand() / 32767.0f * source.period;
    source.targetMask = targetMask;
    return lightning->m_sources.Add(source);
}

uint32_t GrLightningAddTarget(HGrLightning handle, uint32_t shape, GrMinMax extent,
                              const MathVec3& position) {
    CIGrLightning* lightning = IGrLightningFromHandle(handle);
    ASSERT_TEXT(lightning->m_targets.Count() < GR_LIGHTNING_MAX_ENDS, "m_targets.Count() < 32");
    GrLightningEnd target{};
    target.position = position;
    target.shape = shape;
    target.extent = GrRangeFromMinMax(extent);
    const uint32_t index = lightning->m_targets.Add(target);
    // The limit asserted above keeps the index at 31 or less, so the shift is valid.
    lightning->m_targetBits |= 1u << index;
    return index;
}

// Changes a source in place and shifts the starts of its live bolts by the same distance, so each
// keeps its random spot around the source. The saved firing time is kept, so a much shorter period
// can fire several bolts in the next update.
void GrLightningSetSource(HGrLightning handle, uint32_t index, uint32_t shape, float period,
                          GrMinMax extent, const MathVec3& position, uint32_t targetMask) {
    CIGrLightning* lightning = IGrLightningFromHandle(handle);
    ASSERT_TEXT(index < lightning->m_sources.Count(), "index < m_sources.Count()");
    const GrRange range = GrRangeFromMinMax(extent);
    GrLightningEnd& source = lightning->m_sources[index];
    // A period of 0 would never end the firing loop of an update.
    source.period = std::max(period, GR_LIGHTNING_MIN_PERIOD);
    source.shape = shape;
    source.extent = range;
    source.targetMask = targetMask;
    // Must be taken before the position is overwritten, or the live bolts would not move.
    const MathVec3 delta = Vec3Sub(position, source.position);
    source.position = position;
    for (uint32_t i = 0; i < lightning->m_bolts.Count(); ++i)
        if (lightning->m_bolts[i].source == index)
            lightning->m_bolts[i].start = Vec3Add(lightning->m_bolts[i].start, delta);
}

// The counterpart for targets: live bolts aimed at this one have their ends shifted while their
// starts stay, so they stretch or turn with the move.
void GrLightningSetTarget(HGrLightning handle, uint32_t index, uint32_t shape, GrMinMax extent,
                          const MathVec3& position) {
    CIGrLightning* lightning = IGrLightningFromHandle(handle);
    ASSERT_TEXT(index < lightning->m_targets.Count(), "index < m_targets.Count()");
    const GrRange range = GrRangeFromMinMax(extent);
    GrLightningEnd& target = lightning->m_targets[index];
    target.shape = shape;
    target.extent = range;
    const MathVec3 delta = Vec3Sub(position, target.position);
    target.position = position;
    for (uint32_t i = 0; i < lightning->m_bolts.Count(); ++i)
        if (lightning->m_bolts[i].target == index)
            lightning->m_bolts[i].end = Vec3Add(lightning->m_bolts[i].end, delta);
}

// Resamples the ramp into an evenly spaced table over the longest lifetime, so drawing can look a
// colour up by age alone.
void GrLightningSetColorRamp(HGrLightning handle, uint32_t count, const float* time,
                             const uint32_t* color) {
    CIGrLightning* lightning = IGrLightningFromHandle(handle);
    ASSERT(count && time && color);
    const float lifetime = lightning->m_params.lifetimeMax;
    // A single colour or a zero lifetime needs one entry; rate 0 then makes each age map to index
    // 0.
    if (count == 1 || !(lifetime > 0)) {
        lightning->m_colorTable = TArray<uint32_t>(color, 1);
        lightning->m_rampRate = 0;
        return;
    }
    // About 60 entries per second: a lifetime of 0.5 s gives 31 unless the maximum is lower. Using
    // n - 1 for the rate puts the last entry exactly at the end of the lifetime.
    uint32_t n = MathFloorToUnsigned(std::min(lifetime * 60, 4096.0f)) + 1;
    if (n > GR_LIGHTNING_RAMP_MAX)
        n = GR_LIGHTNING_RAMP_MAX;
    lightning->m_rampRate = (float)(n - 1) / lifetime;
    lightning->m_colorTable.SetCount(n, n);
    IGrEffectSampleRamp(n, lightning->m_rampRate, count, time, color,
                        lightning->m_colorTable.Ptr(), IGrEffectLerpColor);
}

bool GrLightningUpdate(HGrLightning handle, float seconds, uint32_t sourceMask,
                       uint32_t targetMask) {
    return IGrLightningFromHandle(handle)->Update(seconds, sourceMask, targetMask);
}
