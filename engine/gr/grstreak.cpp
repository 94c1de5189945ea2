// Streaks: emitters dropping segments of moving edges into fixed rings,
// ageing and fading them, and the ribbons the back end asks for.
#include "engine/gr/grstreak.h"

#include <algorithm>
#include <cmath>

#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "engine/gr/grstreak_int.h"

namespace {

// Creation and lookup must use the same key, or IGrStreakFromHandle would not find the object that
// GrStreakCreate registered.
constexpr uint32_t GR_STREAK_GEOMETRY_KEY = HANDLE_KEY("grgm");
// Boxes start inverted, with the minimum at +infinity and the maximum at -infinity, so the first
// point replaces both and a box without points is recognised by min > max.
constexpr float GR_STREAK_INF = HUGE_VALF;

void GrStreakGrowBox(GrStreakEmitter* e, const MathVec3& p) {
    e->boxMin = {std::min(e->boxMin.x, p.x), std::min(e->boxMin.y, p.y),
                 std::min(e->boxMin.z, p.z)};
    e->boxMax = {std::max(e->boxMax.x, p.x), std::max(e->boxMax.y, p.y),
                 std::max(e->boxMax.z, p.z)};
}

// j counts from the oldest segment, so j = liveCount - 1 is the newest and j = liveCount the next
// free slot. Capacity must be above 0, which GrStreakAddEmitter ensures.
GrStreakSegment& Segment(GrStreakEmitter* e, uint32_t j) {
    return e->ring[(e->head + j) % e->capacity];
}

// The next ring slot; a full ring gives up its oldest segment first.
GrStreakSegment& Append(GrStreakEmitter* e) {
    // With capacity 5, head 2 and five live segments, head becomes 3 and the count 4, so the slot
    // returned is (3 + 4) % 5 = 2, where the oldest was. It still holds old values; the caller
    // must set every field.
    if (e->liveCount == e->capacity) {
        e->head = (e->head + 1) % e->capacity;
        --e->liveCount;
    }
    return Segment(e, e->liveCount++);
}

}  // namespace

// The weights sum to 1 for every t, so moving all three points moves the curve with them. They are
// 0, 1, 0 at t = 0 and 0, 0, 1 at t = 1; halfway they are -0.09375, 0.6875 and 0.40625.
MathVec3 GrStreakCurve(float t, const MathVec3& p0, const MathVec3& p1, const MathVec3& p2) {
    const float t2 = t * t, t3 = t2 * t;
    const float w0 = -0.25f * t3 + 0.75f * t2 - 0.5f * t;
    const float w1 = 0.5f * t3 - 1.5f * t2 + 1;
    const float w2 = -0.25f * t3 + 0.75f * t2 + 0.5f * t;
    return Vec3Add(Vec3Add(Vec3Scale(p0, w0), Vec3Scale(p1, w1)), Vec3Scale(p2, w2));
}

// The order matters: the old tip goes first, then the surviving segments age, then new ones are
// dropped with their age already worked in, and the new tip is appended last. Dropping before
// ageing would age the new segments twice.
void IGrStreakStepEmitter(GrStreakEmitter* e, float seconds, const MathVec3& a,
                          const MathVec3& va, const MathVec3& b, const MathVec3& vb) {
    // The box is rebuilt on every step, because segments drift and leave and a box that only grew
    // would never shrink again.
    e->boxMax = {-GR_STREAK_INF, -GR_STREAK_INF, -GR_STREAK_INF};
    e->boxMin = {GR_STREAK_INF, GR_STREAK_INF, GR_STREAK_INF};
    // Without earlier ends the history is filled with the current edge, so the curve collapses to
    // one point and a distance step measures 0.
    if (e->firstUpdate) {
        e->firstUpdate = 0;
        e->olderA = e->previousA = a;
        e->olderB = e->previousB = b;
    }
    // The tip of the previous update is replaced by this one's.
    if (e->liveCount > 1)
        --e->liveCount;
    // From here on s is the step in the emitter's own unit. In distance mode seconds is not used,
    // and s is 0 while end A stands still.
    float s = seconds;
    if (e->flags & GR_STREAK_BY_DISTANCE) {
        const float dx = a.x - e->previousA.x, dy = a.y - e->previousA.y, dz = a.z - e->previousA.z;
        s = std::sqrt(dx * dx + dy * dy + dz * dz);
    }
    const float f = s / e->lifeTime;
    // Segments leave from the oldest while their successor has faded out.
    while (e->liveCount > 1 && Segment(e, 1).fade <= f) {
        // The test looks at the second oldest segment, so one that has faded to 0 stays as the
        // ribbon's tail and the last strip runs out to nothing instead of being cut off.
        e->head = (e->head + 1) % e->capacity;
        --e->liveCount;
    }
    for (uint32_t j = 0; j < e->liveCount; ++j) {
        GrStreakSegment& seg = Segment(e, j);
        // The clamp is for that tail segment, whose fade would otherwise go below 0 before it is
        // converted to an unsigned alpha.
        seg.fade = std::max(seg.fade - f, 0.0f);
        seg.a = Vec3Add(seg.a, Vec3Scale(seg.velocityA, s));
        seg.b = Vec3Add(seg.b, Vec3Scale(seg.velocityB, s));
        GrStreakGrowBox(e, seg.a);
        GrStreakGrowBox(e, seg.b);
    }
    e->accumulator += s;
    // Periods older than a lifetime would be dropped already faded, so they are skipped. With
    // lifetime 1, period 0.25 and a step of 5, k is 16 and the accumulator falls to 1, leaving
    // four drops. The cap keeps the quotient in range for the conversion to an integer.
    if (e->accumulator > e->lifeTime) {
        const uint32_t k = MathRoundToUnsigned(
            std::min((e->accumulator - e->lifeTime) / e->dropPeriod, 4000000.0f));
        e->accumulator -= (float)k * e->dropPeriod;
    }
    while (e->dropPeriod <= e->accumulator) {
        e->emittedTime += e->dropPeriod;
        e->accumulator -= e->dropPeriod;
        // After the subtraction the accumulator tells how long before the end of the step this
        // drop happened, so t is its place within the step. The division is never by 0: the last
        // step left less than a period, and with s = 0 the loop is not entered.
        const float t = (s - e->accumulator) / s;
        GrStreakSegment& seg = Append(e);
        // The curve gives where the edge was at the drop, and the velocity term adds the drift
        // since then, as the ageing loop has already run.
        seg.a =
            Vec3Add(GrStreakCurve(t, e->olderA, e->previousA, a), Vec3Scale(va, e->accumulator));
        seg.b =
            Vec3Add(GrStreakCurve(t, e->olderB, e->previousB, b), Vec3Scale(vb, e->accumulator));
        seg.velocityA = va;
        seg.velocityB = vb;
        // Four drops in a step of 5 with lifetime 1 and period 0.25 leave 0.75, 0.5, 0.25 and 0 in
        // the accumulator, hence fades of 0.25, 0.5, 0.75 and 1.
        seg.fade = 1 - e->accumulator / e->lifeTime;
        seg.emissionTime = e->emittedTime;
    }
    // The history moves on only after the drops, which still need the previous ends, and older
    // must take its value before previous is overwritten.
    e->olderA = e->previousA;
    e->previousA = a;
    e->olderB = e->previousB;
    e->previousB = b;
    GrStreakSegment& tip = Append(e);
    // The emission time equals the tipTime that OutputVertices computes, which puts the tip at
    // texture coordinate 1 unless the texture is fixed to the ribbon.
    tip = {a, b, va, vb, 1, e->emittedTime + e->accumulator};
    GrStreakGrowBox(e, a);
    GrStreakGrowBox(e, b);
}

CIGrStreak::~CIGrStreak() {
    for (uint32_t i = 0; i < m_emitters.Count(); ++i)
        delete m_emitters[i];
}

// n segments form n - 1 strips of two triangles. The check for 0 matters because the count is
// unsigned and 0 - 1 would wrap for an emitter not yet updated.
uint32_t CIGrStreak::GetIndexCount() const {
    uint32_t count = 0;
    for (uint32_t i = 0; i < m_emitters.Count(); ++i)
        if (m_emitters[i]->liveCount)
            count += 6 * (m_emitters[i]->liveCount - 1);
    return count;
}

// The buffers must have exactly the sizes that GetVertexCount and GetIndexCount report; the checks
// at the end catch a total that has drifted from the emitters. Both matrices are ignored and
// positions go out as stored, hence transformed is 0.
void CIGrStreak::OutputVertices(uint32_t vertexCount, void* vertices, uint32_t vertexFvf,
                                uint32_t indexCount, uint16_t* indices, const GrMatrix*,
                                const GrMatrix*, uint32_t* transformed, uint32_t renderFlags) {
    ASSERT_TEXT(vertexCount == m_totalSegments * 2, "vertexCount == m_totalSegments * 2");
    ASSERT_TEXT(vertexFvf == IGrEffectGetFvf(), "vertexFvf == Vertex::Fvf");
    *transformed = 0;
    auto* pv = static_cast<GrEffectVertex*>(vertices);
    GrEffectVertex* const pvTerm = pv + vertexCount;
    uint16_t* pi = indices;
    uint16_t* const piTerm = indices + indexCount;
    uint32_t base = 0;
    for (uint32_t i = 0; i < m_emitters.Count(); ++i) {
        GrStreakEmitter* e = m_emitters[i];
        const float tipTime = e->emittedTime + e->accumulator;
        for (uint32_t j = 0; j < e->liveCount; ++j) {
            const GrStreakSegment& seg = Segment(e, j);
            // Constant alpha replaces the colour's own alpha with 255; otherwise the two multiply,
            // so fade 0.5 with alpha 0x80 gives 64.
            const uint32_t alpha = (e->flags & GR_STREAK_CONSTANT_ALPHA)
                                       ? 255
                                       : MathFloorToUnsigned(seg.fade * (float)(e->color >> 24));
            const uint32_t color =
                IGrEffectHalveColor((e->color & 0xFFFFFF) | (alpha << 24), renderFlags);
            // A fixed texture depends only on the segment's own emission time, so it does not
            // slide. Otherwise the coordinate is measured back from the tip: a segment one
            // lifetime old gets 1 - textureScale.
            const float u = (e->flags & GR_STREAK_WORLD_TEXTURE)
                                ? e->textureScale * seg.emissionTime / e->lifeTime
                                : e->textureScale * (seg.emissionTime - tipTime) / e->lifeTime + 1;
            ASSERT_TEXT(pv + 2 <= pvTerm, "pv == pvTerm");
            *pv++ = {seg.a.x, seg.a.y, seg.a.z, color, u, 0};
            *pv++ = {seg.b.x, seg.b.y, seg.b.z, color, u, 1};
        }
        for (uint32_t j = 0; j + 1 < e->liveCount; ++j) {
            ASSERT_TEXT(pi + 6 <= piTerm, "pi == piTerm");
            const uint32_t v = base + 2 * j;
            // v and v + 1 are ends A and B of segment j, v + 2 and v + 3 those of the next; the
            // two triangles share the diagonal from v to v + 3.
            const uint32_t six[6] = {v, v + 2, v + 3, v, v + 3, v + 1};
            for (uint32_t x : six)
                *pi++ = (uint16_t)x;
        }
        // Moving the base past this emitter's vertices keeps a ribbon from being joined to the
        // next emitter's.
        base += 2 * e->liveCount;
    }
    ASSERT_TEXT(pv == pvTerm, "pv == pvTerm");
    ASSERT_TEXT(pi == piTerm, "pi == piTerm");
}

// The object is first taken as the common id type and its type checked before the cast to a
// streak. Both type numbers are logged ahead of the fatal check.
CIGrStreak* IGrStreakFromHandle(HGrStreak streak) {
    auto* ptr = static_cast<CGrIdObject*>(HandleGetObject(streak, GR_STREAK_GEOMETRY_KEY));
    ASSERT(ptr);
    if (ptr->m_type != DDI_ID_DYNASET)
        LogMsgA(LOG_DIAGNOSTIC, "Unexpected type on id object.  Expected %u, got %u.\n",
                DDI_ID_DYNASET, ptr->m_type);
    ASSERT_TEXT(ptr->m_type == DDI_ID_DYNASET, "ptr->m_type == type");
    return static_cast<CIGrStreak*>(ptr);
}

HGrStreak GrStreakCreate(uint32_t transformIndex) {
    ASSERT(PropIsInteractive());
    auto* streak = new CIGrStreak;
    IGrDynGeometryInit(streak, transformIndex);
    return HandleCreate<HGrStreak>(streak, "HGrStreak", GR_STREAK_GEOMETRY_KEY);
}

uint32_t GrStreakAddEmitter(HGrStreak handle, float lifeTime, float period, float textureScale,
                            uint32_t flags) {
    CIGrStreak* streak = IGrStreakFromHandle(handle);
    ASSERT_TEXT(period > 0, "period > 0");
    ASSERT_TEXT(lifeTime > 0, "lifeTime > 0");
    ASSERT_TEXT(lifeTime / period < 60000, "lifeTime / dropPeriod < 60000");
    auto* e = new GrStreakEmitter;
    e->dropPeriod = period;
    e->flags = flags;
    e->lifeTime = lifeTime;
    e->boxMax = {-GR_STREAK_INF, -GR_STREAK_INF, -GR_STREAK_INF};
    e->boxMin = {GR_STREAK_INF, GR_STREAK_INF, GR_STREAK_INF};
    // Beyond the drops that fit in a lifetime, the ring needs room for the tip and the faded tail.
    // Lifetime 1 with period 0.25 gives 4 + 3 = 7.
    e->capacity = MathCeilToUnsigned(lifeTime / period) + 3;
    e->ring.SetCount(e->capacity, e->capacity);
    e->textureScale = textureScale;
    return streak->m_emitters.Add(e);
}

void GrStreakSetEmitter(HGrStreak handle, uint32_t emitter, float seconds,
                        const MathVec3& positionA, const MathVec3& velocityA,
                        const MathVec3& positionB, const MathVec3& velocityB) {
    CIGrStreak* streak = IGrStreakFromHandle(handle);
    ASSERT_TEXT(emitter < streak->m_emitters.Count(), "emitter < m_emitters.Count()");
    GrStreakEmitter* e = streak->m_emitters[emitter];
    // The old count is taken out before the step changes it and the new one added after, so the
    // total stays the sum over the emitters.
    streak->m_totalSegments -= e->liveCount;
    IGrStreakStepEmitter(e, seconds, positionA, velocityA, positionB, velocityB);
    streak->m_totalSegments += e->liveCount;
}

// The colour is read when vertices are written, so a change recolours the whole ribbon, older
// segments included.
void GrStreakSetEmitterColor(HGrStreak handle, uint32_t emitter, uint32_t color) {
    CIGrStreak* streak = IGrStreakFromHandle(handle);
    ASSERT_TEXT(emitter < streak->m_emitters.Count(), "emitter < m_emitters.Count()");
    streak->m_emitters[emitter]->color = color;
}

void GrStreakUpdateBounds(HGrStreak handle) {
    CIGrStreak* streak = IGrStreakFromHandle(handle);
    // An emitter that has not been updated still has its inverted box, which leaves the union
    // unchanged.
    MathVec3 min{GR_STREAK_INF, GR_STREAK_INF, GR_STREAK_INF}, max{-GR_STREAK_INF, -GR_STREAK_INF, -GR_STREAK_INF};
    for (uint32_t i = 0; i < streak->m_emitters.Count(); ++i) {
        const GrStreakEmitter* e = streak->m_emitters[i];
        min = {std::min(min.x, e->boxMin.x), std::min(min.y, e->boxMin.y),
               std::min(min.z, e->boxMin.z)};
        max = {std::max(max.x, e->boxMax.x), std::max(max.y, e->boxMax.y),
               std::max(max.z, e->boxMax.z)};
    }
    // Without a segment the box is empty: no bounds.
    if (min.x > max.x)
        IGrDynClearBounds(streak);
    else
        IGrDynSetBounds(streak, min, max);
}
