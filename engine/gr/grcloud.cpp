// Particle clouds: emission along the emitters' paths, stepping with drag and
// obstacles, colour and scale ramps over age, and the quads or triangles the
// back end asks for.
#include "engine/gr/grcloud.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "engine/gr/grcloud_int.h"
#include "engine/gr/grgeo_int.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"

namespace {

// GrCloudCreate registers the handle under this key and IGrCloudFromHandle looks it up by the same
// one. The key is not enough to identify the object, so the lookup checks the type as well.
constexpr uint32_t GR_CLOUD_GEOMETRY_KEY = HANDLE_KEY("grgm");
// Update gives up on bounds as soon as one side of the box reaches this distance.
constexpr float BOX_LIMIT = 1e6f;
constexpr float INF = HUGE_VALF;

// x - n (n.x): x without its component along the unit normal.
MathVec3 RemoveNormal(const MathVec3& x, const MathVec3& n) {
    // n must have length 1, or too much or too little is taken away. With n = (0, 1, 0), (3, -2,
    // 0) becomes (3, 0, 0).
    return Vec3Sub(x, Vec3Scale(n, Vec3Dot(n, x)));
}

MathVec3 GrCloudTranslation(const GrMatrix& m) {
    // The translation is in the fourth column of the matrix.
    return {m.m[0][3], m.m[1][3], m.m[2][3]};
}

void GrowBox(GrCloudBox* box, const MathVec3& p) {
    // Minimum and maximum are checked apart: a box that starts empty
    // (+inf..-inf) takes its first point as both corners.
    if (p.x < box->min.x) box->min.x = p.x;
    if (p.x > box->max.x) box->max.x = p.x;
    if (p.y < box->min.y) box->min.y = p.y;
    if (p.y > box->max.y) box->max.y = p.y;
    if (p.z < box->min.z) box->min.z = p.z;
    if (p.z > box->max.z) box->max.z = p.z;
}

// The emitter's path over one step: a cubic Hermite curve from the previous
// position to the current one.
struct GrCloudPath {
    MathVec3 c3, c2, c1, c0;

    // The curve starts at p0 with slope t0 and ends at p1 with slope t1. Slopes are per unit of s,
    // not per second, so Emit multiplies velocities by dt first. From 0 to 3 with both slopes 3,
    // c3 and c2 come out as 0 and the path is a straight line at even speed.
    GrCloudPath(const MathVec3& p0, const MathVec3& p1, const MathVec3& t0, const MathVec3& t1) {
        c3 = Vec3Add(Vec3Add(Vec3Scale(Vec3Sub(p0, p1), 2), t0), t1);
        c2 = Vec3Sub(Vec3Sub(Vec3Scale(Vec3Sub(p1, p0), 3), Vec3Scale(t0, 2)), t1);
        c1 = t0;
        c0 = p0;
    }
    MathVec3 Position(float s) const {
        return Vec3Add(Vec3Scale(Vec3Add(Vec3Scale(Vec3Add(Vec3Scale(c3, s), c2), s), c1), s), c0);
    }
    // The slope per unit of s. Dividing it by dt gives a velocity per second, as Emit does for
    // inherited motion.
    MathVec3 Derivative(float s) const {
        return Vec3Add(Vec3Scale(Vec3Add(Vec3Scale(c3, 3 * s), Vec3Scale(c2, 2)), s), c1);
    }
};

struct PositionNormal {
    MathVec3 position;
    MathVec3 normal;
};
// The geoset writes its vertices into an array of this type as packed floats, so padding would
// shift every value after it.
static_assert(sizeof(PositionNormal) == 24);

// The vertices (position and normal) of a random submodel of the emitter's
// model when its geometry is a geoset, placed by the submodel's first
// combined transform; empty otherwise.
void ModelVertices(const GrCloudEmitter& emitter, TArray<PositionNormal>* vertices) {
    if (!emitter.model || !emitter.submodel.Count())
        return;
    // One submodel is drawn at random for the whole call; an entry listed twice is twice as
    // likely.
    const uint32_t pick = emitter.submodel[(uint32_t)IGrEffectRand() % emitter.submodel.Count()];
    uint32_t matrixCount = 0;
    const GrMatrix* matrices = nullptr;
    IGrModelGetCombinedRange(emitter.model, pick, &matrixCount, &matrices);
    CGrIdObject* geometry = IGrModelGetSubmodelGeometry(emitter.model, pick);
    // Other kinds of geometry leave the array empty, and Emit then falls back to the emitter's
    // path.
    if (!geometry || geometry->m_type != DDI_ID_GEOSET)
        return;
    const auto* geoset = static_cast<const CIGrGeoset*>(geometry);
    const uint32_t count = IGrGeosetGetVertexCount(geoset);
    // The append call writes indices too. They are not used here, but need room.
    TArray<uint16_t> indices(IGrGeosetGetIndexCount(geoset));
    // The array gets its full size beforehand because the append call writes through a bare
    // pointer.
    vertices->SetCount(count, count);
    uint32_t vertexOffset = 0, indexOffset = 0;
    IGrGeosetAppendTransformed(geoset, vertices->Ptr(), GR_FVF_POSITION | GR_FVF_NORMAL,
                               indices.Ptr(), &vertexOffset, &indexOffset,
                               matrixCount ? &matrices[0] : nullptr, nullptr);
}

}  // namespace

// Gives back the references taken by GrCloudAttachModel and GrCloudCreate. The flipbook belongs to
// the cloud alone and is deleted.
CIGrCloud::~CIGrCloud() {
    for (uint32_t i = 0; i < m_emitters.Count(); ++i)
        if (m_emitters[i].model)
            m_emitters[i].model->DecRef();
    if (m_rebirthCloud)
        m_rebirthCloud->DecRef();
    delete m_flipbook;
}

// Triangles are drawn without indices. Ten particles make 40 vertices and 60 indices as quads, or
// 30 vertices and none as triangles. OutputVertices checks its arguments against these two
// methods.
uint32_t CIGrCloud::GetIndexCount() const {
    return (m_flags & GR_CLOUD_QUAD_GEOMETRY) ? 6 * m_particleArray.Count() : 0;
}

uint32_t CIGrCloud::GetVertexCount() const {
    return (m_flags & GR_CLOUD_QUAD_GEOMETRY) ? 4 * m_particleArray.Count()
                                               : 3 * m_particleArray.Count();
}

// Steps the living particles before emitting: newborn ones are stepped by Emit for the part of the
// step they have lived, and would otherwise be moved twice. Returns whether any particle is alive,
// so a caller can tell when a cloud has run out.
bool CIGrCloud::Update(float seconds, uint32_t emitterCount, const uint32_t* enabled) {
    // From now on GrCloudSetEmitterTransform leaves the previous position alone, so that moving an
    // emitter draws out a path.
    m_updated = 1;
    GrPerfAddCounter(GR_COUNTER_PARTICLES, m_particleArray.Count());
    // No time, no change; Emit divides by the step, so zero must not get that far.
    if (seconds == 0)
        return m_particleArray.Count() != 0;
    // Starts empty, with minimum above maximum. If no particle is ever added it stays infinite and
    // fails the limit test below.
    GrCloudBox box{{INF, INF, INF}, {-INF, -INF, -INF}};
    StepParticles(0, seconds, &box);
    // Emitters beyond the caller's enabled array are left idle.
    const uint32_t count = std::min(emitterCount, m_emitters.Count());
    for (uint32_t i = count; i-- > 0;)
        if (enabled[i])
            Emit(&m_emitters[i], seconds, &box);
    const float values[6] = {box.min.x, box.min.y, box.min.z, box.max.x, box.max.y, box.max.z};
    bool inside = true;
    // Written as a negated comparison so that NaN counts as outside too, along with the infinities
    // of an empty box.
    for (float value : values)
        if (!(std::fabs(value) < BOX_LIMIT))
            inside = false;
    if (inside) {
        // The triangle's top corner lies 1.5 sizes from the particle's centre, the farthest that
        // either shape reaches. With a scale ramp m_size is the largest scale, so it covers every
        // age.
        const float widen = 1.5f * m_size;
        IGrDynSetBounds(this, Vec3Sub(box.min, {widen, widen, widen}),
                        Vec3Add(box.max, {widen, widen, widen}));
    } else {
        IGrDynClearBounds(this);
    }
    return m_particleArray.Count() != 0;
}

// Ages and moves the particles from index start to the end and grows the box by the survivors.
// Update calls it for the whole array, Emit for the particle it has just added.
void CIGrCloud::StepParticles(uint32_t start, float dt, GrCloudBox* box) {
    if (!m_particleArray.Count())
        return;
    // Start 0 means the whole array or the first particle of an empty cloud, so no living particle
    // is lost from the box. It also takes in that particle's place before the move.
    if (start == 0)
        box->min = box->max = m_particleArray[0].position;
    // Runs downwards, so a deletion at i can only disturb the order of particles that have been
    // handled already.
    for (uint32_t i = m_particleArray.Count(); i-- > start;) {
        GrCloudParticle* p = &m_particleArray[i];
        p->age += dt;
        // A particle whose age equals its lifetime still lives; it goes once it is past it.
        if (p->age > p->lifetime) {
            m_particleArray.DeleteUnordered(i);
            continue;
        }
        const MathVec3 oldPosition = p->position;
        const MathVec3 oldVelocity = p->velocity;
        // The three components are walked as an array, which relies on x, y and z lying next to
        // each other in MathVec3.
        float* pos = &p->position.x;
        float* vel = &p->velocity.x;
        const float* acc = &p->acceleration.x;
        for (int axis = 0; axis < 3; ++axis) {
            // Drag works against the velocity at the start of the step, and the position moves
            // with the mean of old and new velocity. With velocity 4, acceleration -10, no drag
            // and dt 0.1, dv is -1, the particle moves 0.35 and ends at velocity 3.
            const float dv = (acc[axis] - m_drag * vel[axis]) * dt;
            pos[axis] += (vel[axis] + dv / 2) * dt;
            vel[axis] += dv;
        }
        // False means that a killing obstacle was hit. The old position and velocity are needed to
        // find the point of contact.
        if (m_obstacles.Count() && !Collide(p, oldPosition, oldVelocity, dt)) {
            m_particleArray.DeleteUnordered(i);
            continue;
        }
        // Done after the collisions, so the box holds where the particle ended and not where it
        // would have gone.
        GrowBox(box, p->position);
    }
}

// Runs through the obstacles in list order, each one working on the position and velocity left by
// those before it. Returns false if the particle must be removed.
bool CIGrCloud::Collide(GrCloudParticle* particle, const MathVec3& oldPosition,
                        MathVec3 oldVelocity, float dt) {
    for (uint32_t i = 0; i < m_obstacles.Count(); ++i) {
        const GrCloudObstacle& obstacle = m_obstacles[i];
        const MathVec3 n{obstacle.plane[0], obstacle.plane[1], obstacle.plane[2]};
        const float d = obstacle.plane[3];
        // Signed distances to the plane, positive on the side the normal points to.
        const float dNew = Vec3Dot(n, particle->position) + d;
        const float dOld = Vec3Dot(n, oldPosition) + d;
        // Acts on a crossing from front to back within this step. A particle that was already
        // behind the plane is left alone.
        if (!(dNew <= 0 && dOld > 0))
            continue;
        if (obstacle.type == GR_CLOUD_OBSTACLE_KILL)
            return false;
        // The fraction of the step at which the plane was reached: from 3 in front to 1 behind
        // gives t = 3 / 4. Position and velocity are then taken back to that moment by
        // interpolation. The denominator is above zero because dOld > 0 and dNew <= 0.
        const float t = dOld / (dOld - dNew);
        particle->position =
            Vec3Add(Vec3Scale(oldPosition, 1 - t), Vec3Scale(particle->position, t));
        particle->velocity =
            Vec3Add(Vec3Scale(oldVelocity, 1 - t), Vec3Scale(particle->velocity, t));
        if (Vec3Dot(n, Vec3Add(particle->position, particle->velocity)) + d > 0) {
            particle->velocity = RemoveNormal(particle->velocity, n);
            // oldVelocity gets the same changes as the particle's velocity, because a later
            // obstacle in the list interpolates between the two.
            oldVelocity = RemoveNormal(oldVelocity, n);
            particle->acceleration = RemoveNormal(particle->acceleration, n);
        }
        switch (obstacle.type) {
            case GR_CLOUD_OBSTACLE_REFLECT:
                // Turns round the part along the normal and keeps the rest: with n = (0, 1, 0),
                // (1, -2, 0) becomes (1, 2, 0).
                particle->velocity =
                    Vec3Sub(particle->velocity, Vec3Scale(n, 2 * Vec3Dot(n, particle->velocity)));
                oldVelocity = Vec3Sub(oldVelocity, Vec3Scale(n, 2 * Vec3Dot(n, oldVelocity)));
                break;
            case GR_CLOUD_OBSTACLE_DAMP:
                break;
            case GR_CLOUD_OBSTACLE_STOP:
                // With velocity and acceleration both zero, the steps that follow leave it where
                // it touched. The continue goes to the next obstacle, past the damping and the
                // remaining motion.
                particle->velocity = oldVelocity = particle->acceleration = {0, 0, 0};
                continue;
            default:
                ASSERT_TEXT(false, "No valid case for switch variable 'obstacle->type'");
        }
        // damping is the share of velocity lost: 0.25 keeps three quarters, 1 stops the particle.
        particle->velocity =
            Vec3Sub(particle->velocity, Vec3Scale(particle->velocity, obstacle.damping));
        oldVelocity = Vec3Sub(oldVelocity, Vec3Scale(oldVelocity, obstacle.damping));
        // Uses up the time left after contact with the new velocity; at t = 0.75 that is a quarter
        // of dt.
        particle->position =
            Vec3Add(particle->position, Vec3Scale(particle->velocity, dt * (1 - t)));
    }
    return true;
}

// Creates the particles that fall due in this step, spread along the emitter's path, each already
// aged and moved by the time since its birth. The accumulator holds the time not yet turned into
// particles.
void CIGrCloud::Emit(GrCloudEmitter* emitter, float dt, GrCloudBox* box) {
    const float acc = emitter->accumulator + dt;
    if (acc < emitter->period) {
        emitter->accumulator = acc;
        return;
    }
    const MathVec3 cur = GrCloudTranslation(emitter->transform);
    // dt is not zero here, because Update returns early for a step of no time.
    const MathVec3 vel = Vec3Scale(Vec3Sub(cur, emitter->previousPosition), 1 / dt);
    TArray<PositionNormal> vertices;
    // Fetched once per call, as transforming a whole submodel for each particle would be costly.
    if (emitter->shape == GR_CLOUD_SHAPE_MODEL)
        ModelVertices(*emitter, &vertices);
    // Velocities times dt give the slopes per unit of s that the curve expects.
    const GrCloudPath path(emitter->previousPosition, cur, Vec3Scale(emitter->previousVelocity, dt),
                           Vec3Scale(vel, dt));
    emitter->accumulator = acc;
    // The longest a particle can live: the range is stored as minimum plus span.
    const float maxLifetime = m_particleLifetime.min + m_particleLifetime.span;
    if (acc > maxLifetime) {
        // A long pause: the periods whose particles would already be dead
        // are skipped instead of simulated.
        const uint32_t k = MathRoundToUnsigned((acc - maxLifetime) / emitter->period);
        // With 10 s gathered, a longest life of 2 s and a period of 0.5 s, 16 periods are dropped
        // and 2 s remain to be emitted.
        emitter->accumulator = acc - (float)k * emitter->period;
    }
    // Rows 0 and 1 of the transform span the disc and the rectangle, and row 0 alone the line.
    // Their lengths scale the shape.
    const MathVec3 row0{emitter->transform.m[0][0], emitter->transform.m[0][1],
                        emitter->transform.m[0][2]};
    const MathVec3 row1{emitter->transform.m[1][0], emitter->transform.m[1][1],
                        emitter->transform.m[1][2]};
    // Ends because the period is above zero, which GrCloudAddEmitter checks.
    while (emitter->period <= emitter->accumulator) {
        emitter->accumulator -= emitter->period;
        // After the subtraction the accumulator is the new particle's age at the end of the step.
        // With dt 0.1, period 0.04 and nothing carried in, particles are born at s = 0.4 and 0.8,
        // and 0.02 s is carried over.
        const float s = (dt - emitter->accumulator) / dt;
        GrCloudParticle particle{};
        MathVec3 offset{0, 0, 0};
        MathVec3 position = path.Position(s);
        const bool extentSet = GrRangeIsSet(emitter->extent);
        switch (emitter->shape) {
            case GR_CLOUD_SHAPE_DISC:
                if (extentSet) {
                    // A random angle over the full circle; the radius comes from the extent.
                    const float a = (float)IGrEffectRand() / 32767.0f * 2 * 3.1415927f;
                    const float r = GrRangeRandom(emitter->extent);
                    offset =
                        Vec3Add(Vec3Scale(row0, std::cos(a) * r), Vec3Scale(row1, std::sin(a) * r));
                }
                break;
            case GR_CLOUD_SHAPE_LINE:
                if (extentSet)
                    offset = Vec3Scale(row0, GrRangeRandom(emitter->extent));
                break;
            case GR_CLOUD_SHAPE_MODEL:
                if (vertices.Count()) {
                    const PositionNormal& v =
                        vertices[(uint32_t)IGrEffectRand() % vertices.Count()];
                    // A vertex takes the place of the path position, so the emitter's own
                    // transform has no part in where these particles start. The offset is drawn
                    // around the vertex normal.
                    position = v.position;
                    if (extentSet)
                        offset = GrRangeRandomHemisphere(emitter->extent, v.normal);
                }
                break;
            case GR_CLOUD_SHAPE_RECTANGLE:
                if (extentSet) {
                    const float u = ((float)IGrEffectRand() / 32767.0f - 0.5f) * 2;
                    const float v = ((float)IGrEffectRand() / 32767.0f - 0.5f) * 2;
                    // The two ends of the extent serve as half sides here: the maximum along row
                    // 0, the minimum along row 1. An extent of 1 to 3 gives a rectangle of 6 by 2.
                    offset =
                        Vec3Add(Vec3Scale(row0, (emitter->extent.min + emitter->extent.span) * u),
                                Vec3Scale(row1, emitter->extent.min * v));
                }
                break;
            case GR_CLOUD_SHAPE_SPHERE:
                if (extentSet)
                    offset = GrRangeRandomVector(emitter->extent);
                break;
            default:
                ASSERT_TEXT(false, "No valid case for switch variable 'emitter->shape'");
        }
        particle.position = Vec3Add(position, offset);
        // The emitter's velocity is used as given and is not turned by its transform.
        particle.velocity = emitter->velocity;
        if (GrRangeIsSet(emitter->inherit)) {
            const float k = GrRangeRandom(emitter->inherit);
            // k is the share of the emitter's own velocity handed on, taken at the point of the
            // path where the particle is born.
            particle.velocity = Vec3Add(particle.velocity, Vec3Scale(path.Derivative(s), k / dt));
        }
        if (GrRangeIsSet(emitter->radial)) {
            const float k = GrRangeRandom(emitter->radial);
            // Pushes away from the centre in proportion to the offset; a particle born without an
            // offset gets nothing.
            particle.velocity = Vec3Add(particle.velocity, Vec3Scale(offset, k));
        }
        if (GrRangeIsSet(emitter->randomVelocity))
            particle.velocity =
                Vec3Add(particle.velocity, GrRangeRandomVector(emitter->randomVelocity));
        // The mass cannot be zero, since GrCloudAddEmitter checks that its minimum is above zero.
        particle.inverseMass = 1 / GrRangeRandom(emitter->particleMass);
        particle.age = 0;
        particle.lifetime = GrRangeRandom(m_particleLifetime);
        // Force is divided by the mass and acceleration is not: force 6 on mass 2 with
        // acceleration -10 gives -7. The result is fixed at birth.
        particle.acceleration = Vec3Add(Vec3Scale(m_force, particle.inverseMass), m_acceleration);
        // One of 16 starting angles, 22.5 degrees apart, for flat rotated quads.
        particle.nibble = (uint32_t)IGrEffectRand() & 15;
        const uint32_t index = m_particleArray.Add(particle);
        // Particles born earlier in the step have travelled further.
        StepParticles(index, emitter->accumulator, box);
    }
    // The next path starts at this place with this slope, so successive curves join without a
    // corner.
    emitter->previousPosition = cur;
    emitter->previousVelocity = vel;
}

// Chooses the number of ramp entries from the longest lifetime and sets m_rampRate so that this
// lifetime lands on the last entry. With 11 entries over 2 s the rate is 5, and age 1 reads entry
// 5. The colour and scale tables share the rate, and since the size depends on the lifetime alone,
// both setters arrive at the same one.
uint32_t CIGrCloud::CalcRampSize() {
    const float lifetime = m_particleLifetime.span + m_particleLifetime.min;
    // Limited to 4096 as a float, before the conversion, so that a very long lifetime cannot
    // overflow the integer.
    uint32_t n = MathFloorToUnsigned(std::min(lifetime * GR_CLOUD_RAMP_RATE, 4096.0f)) + 1;
    if (n > GR_CLOUD_RAMP_MAX)
        n = GR_CLOUD_RAMP_MAX;
    m_rampRate = (float)(n - 1) / lifetime;
    return n;
}

// Makes room for the particles the emitters can keep alive at once, so that emission rarely has to
// grow the array. A lifetime of 2 s at a period of 0.5 s asks for 5.
void CIGrCloud::ReserveParticles() {
    const float lifetime = m_particleLifetime.span + m_particleLifetime.min;
    uint32_t extra = 0;
    for (uint32_t i = 0; i < m_emitters.Count(); ++i) {
        const float periods = lifetime / m_emitters[i].period;
        // The cap is tested on the float, so a tiny period cannot overflow the conversion.
        extra += periods >= 127 ? 128 : (uint32_t)periods + 1;
    }
    // The second argument keeps the number of living particles as it is; the first adds the extra
    // room.
    m_particleArray.SetCount(m_particleArray.Count() + extra, m_particleArray.Count());
}

// Writes the particles in output space, as quads or triangles facing the viewer, or as flat quads
// in the x-y plane. The buffers must be sized by GetVertexCount and GetIndexCount with no Update
// in between.
void CIGrCloud::OutputVertices(uint32_t vertexCount, void* vertices, uint32_t vertexFvf,
                               uint32_t indexCount, uint16_t* indices, const GrMatrix* transform,
                               const GrMatrix* view, uint32_t* transformed,
                               uint32_t renderFlags) {
    const bool quads = (m_flags & GR_CLOUD_QUAD_GEOMETRY) != 0;
    ASSERT_TEXT(vertexFvf == IGrEffectGetFvf(), "vertexFvf == CloudVertex::Fvf");
    ASSERT_TEXT(vertexCount == GetVertexCount(),
                "vertexCount == ((m_flags & GR_CLOUD_QUAD_GEOMETRY) ? 4 * m_particleArray.Count() "
                ": 3 * m_particleArray.Count())");
    ASSERT_TEXT(
        indexCount == GetIndexCount(),
        "indexCount == ((m_flags & GR_CLOUD_QUAD_GEOMETRY) ? 6 * m_particleArray.Count() : 0)");
    *transformed = 1;
    const uint32_t count = m_particleArray.Count();
    // Returns before the matrices are read.
    if (!count)
        return;
    const GrMatrix& m = transform[0];
    if ((renderFlags & 0xE0000) && count >= 2) {
        // Back to front along the view axis.
        const MathVec3 axis{view->m[2][0], view->m[2][1], view->m[2][2]};
        // The view axis turned back into the particles' space. One dot product per particle then
        // gives its depth order, without transforming any position; the length of w does not
        // affect the order.
        MathVec3 w;
        w.x = m.m[0][0] * axis.x + m.m[1][0] * axis.y + m.m[2][0] * axis.z;
        w.y = m.m[0][1] * axis.x + m.m[1][1] * axis.y + m.m[2][1] * axis.z;
        w.z = m.m[0][2] * axis.x + m.m[1][2] * axis.y + m.m[2][2] * axis.z;
        // Sorts the cloud's own array, which is allowed because nothing refers to a particle by
        // index between calls. Being stable, it keeps particles of equal depth from swapping
        // places from one frame to the next.
        GrCloudParticle* begin = m_particleArray.Ptr();
        std::stable_sort(begin, begin + count,
                         [&w](const GrCloudParticle& a, const GrCloudParticle& b) {
                             return Vec3Dot(a.position, w) > Vec3Dot(b.position, w);
                         });
    }
    // The length of the first row stands for the scale of the whole matrix, so the scaling is
    // taken to be uniform.
    float s = m.m[0][0] * m.m[0][0] + m.m[0][1] * m.m[0][1] + m.m[0][2] * m.m[0][2];
    if (s > 0)
        MathFastSqrt(&s);
    // A corner (x, y) of the view plane in the output space.
    const MathVec3 viewX{view->m[0][0], view->m[0][1], view->m[0][2]};
    const MathVec3 viewY{view->m[1][0], view->m[1][1], view->m[1][2]};
    // Combines the first two rows of the view matrix, the viewer's right and up directions, so the
    // shapes face the viewer however the camera is turned.
    auto corner = [&](float x, float y) {
        return Vec3Add(Vec3Scale(viewX, x), Vec3Scale(viewY, y));
    };
    auto* out = static_cast<GrEffectVertex*>(vertices);
    for (uint32_t i = 0; i < count; ++i) {
        const GrCloudParticle& p = m_particleArray[i];
        // The nearest ramp entry for the age. The limit protects the conversion and the cap below
        // protects the table. A single colour has rate 0 and so reads entry 0. The table holds at
        // least one entry from creation, so Count() - 1 cannot wrap.
        uint32_t idx = MathRoundToUnsigned(std::min(p.age * m_rampRate, 4096.0f));
        if (idx > m_colorTable.Count() - 1)
            idx = m_colorTable.Count() - 1;
        const uint32_t color = IGrEffectHalveColor(m_colorTable[idx], renderFlags);
        const MathVec3 centre = GrMatrixTransformPoint(m, p.position);
        // The same index serves both tables; GrCloudSetScaleRamp sees to it that they are equally
        // long.
        const float sz = m_scaleTable.Count() ? m_scaleTable[idx] : m_size;
        MathVec3 pos[4];
        float uv[4][2];
        if (quads) {
            if (m_flags & GR_CLOUD_FLAT_ROTATED) {
                for (uint32_t j = 0; j < 4; ++j) {
                    // Corners are four steps of 22.5 degrees apart, that is 90. A nibble of 2 puts
                    // them at 45, 135, 225 and 315 degrees.
                    const uint32_t k = (p.nibble + 4 * j) & 15;
                    const float a = (float)k * 22.5f * 3.1415927f / 180;
                    // The minus sign makes the corners run clockwise, like those of the quads that
                    // face the viewer, so both suit the same texture corners and indices.
                    const float ex = 0.5f * std::cos(a) * s, ey = -0.5f * std::sin(a) * s;
                    pos[j] = Vec3Add(centre, {ex * sz, ey * sz, 0});
                }
            } else {
                const float h = 0.5f * s;
                // Upper left, upper right, lower right, lower left: the order of the texture
                // corners in PLAIN_UV and in the flipbook frames.
                const float cx[4] = {-h, h, h, -h}, cy[4] = {h, h, -h, -h};
                for (uint32_t j = 0; j < 4; ++j)
                    pos[j] = Vec3Add(centre, Vec3Scale(corner(cx[j], cy[j]), sz));
            }
            static const float PLAIN_UV[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
            const float* frameUv = &PLAIN_UV[0][0];
            // A flipbook without frames shows the whole texture, which also avoids a remainder by
            // zero. Otherwise the frames repeat for as long as the particle lives.
            if (m_flipbook && m_flipbook->count) {
                const uint32_t frame =
                    (MathRoundToUnsigned(std::min(m_flipbook->fps * p.age, 4096.0f)) +
                     m_flipbook->start) % m_flipbook->count;
                // Eight floats per frame, four corners of u and v.
                frameUv = &m_flipbook->frames[frame * 8];
            }
            std::memcpy(uv, frameUv, sizeof(uv));
            for (uint32_t j = 0; j < 4; ++j)
                *out++ = {pos[j].x, pos[j].y, pos[j].z, color, uv[j][0], uv[j][1]};
            const uint16_t b = (uint16_t)(4 * i);
            // Two triangles with the same winding that share the edge from b + 1 to b + 3.
            const uint16_t quad[6] = {b, (uint16_t)(b + 1), (uint16_t)(b + 3), (uint16_t)(b + 3),
                                      (uint16_t)(b + 1), (uint16_t)(b + 2)};
            std::memcpy(indices + 6 * i, quad, sizeof(quad));
        } else {
            // The triangle just encloses the square from -0.5 to 0.5 that a quad would cover. Its
            // texture coordinates are chosen so that this square gets 0 to 1: at the corner (0.5,
            // 0.5) they come to (1, 0). Outside it they run beyond that range.
            static const float CX[3] = {0, 1, -1}, CY[3] = {1.5f, -0.5f, -0.5f};
            static const float TRI_UV[3][2] = {{0.5f, -1}, {1.5f, 1}, {-0.5f, 1}};
            for (uint32_t j = 0; j < 3; ++j) {
                const MathVec3 v = Vec3Add(centre, Vec3Scale(corner(CX[j] * s, CY[j] * s), sz));
                *out++ = {v.x, v.y, v.z, color, TRI_UV[j][0], TRI_UV[j][1]};
            }
        }
    }
}

CIGrCloud* IGrCloudFromHandle(HGrCloud cloud) {
    auto* ptr = static_cast<CGrIdObject*>(HandleGetObject(cloud, GR_CLOUD_GEOMETRY_KEY));
    ASSERT(ptr);
    // The types are logged first, because the check that follows is fatal and does not show them.
    if (ptr->m_type != DDI_ID_DYNASET)
        LogMsgA(LOG_DIAGNOSTIC, "Unexpected type on id object.  Expected %u, got %u.\n",
                DDI_ID_DYNASET, ptr->m_type);
    ASSERT_TEXT(ptr->m_type == DDI_ID_DYNASET, "ptr->m_type == type");
    return static_cast<CIGrCloud*>(ptr);
}

HGrCloud GrCloudCreate(uint32_t transformIndex, float size, const MathVec3& force,
                       const MathVec3& acceleration, float drag, GrMinMax particleLifetime,
                       float rebirthProbability, HGrCloud rebirthCloud, uint32_t flags) {
    const GrRange lifetime = GrRangeFromMinMax(particleLifetime);
    CIGrCloud* rebirth = rebirthCloud ? IGrCloudFromHandle(rebirthCloud) : nullptr;
    // Stored as a whole number from 0 to 32767, the range of IGrEffectRand. A chance small enough
    // to round to 0 passes the check below without a rebirth cloud.
    const uint32_t probability = MathRoundToUnsigned(rebirthProbability * 32767);
    ASSERT_TEXT(rebirth || !probability, "rebirthCloudPtr || !rebirthProbability");
    ASSERT_TEXT(lifetime.min > 0, "particleLifetime.min > 0");
    ASSERT(PropIsInteractive());
    auto* cloud = new CIGrCloud;
    IGrDynGeometryInit(cloud, transformIndex);
    cloud->m_force = force;
    cloud->m_acceleration = acceleration;
    cloud->m_drag = drag;
    cloud->m_particleLifetime = lifetime;
    cloud->m_rebirthProbability = rebirth ? probability : 0;
    cloud->m_rebirthCloud = rebirth;
    // This reference is given back in the destructor.
    if (rebirth)
        rebirth->IncRef();
    // Rotated flat shapes exist as quads alone, so that flag brings the quad flag with it.
    // Otherwise the vertex counts would be those of triangles.
    cloud->m_flags = (flags & GR_CLOUD_FLAT_ROTATED) ? flags | GR_CLOUD_QUAD_GEOMETRY : flags;
    // Opaque white until a ramp is set. OutputVertices relies on the table having at least one
    // entry.
    cloud->m_colorTable.Add(0xFFFFFFFF);
    cloud->m_size = size;
    return HandleCreate<HGrCloud>(cloud, "HGrCloud", GR_CLOUD_GEOMETRY_KEY);
}

uint32_t GrCloudAddEmitter(HGrCloud handle, uint32_t shape, float period, GrMinMax extent,
                           const MathVec3& velocity, GrMinMax inherit, GrMinMax radial,
                           GrMinMax randomVelocity, GrMinMax particleMass) {
    CIGrCloud* cloud = IGrCloudFromHandle(handle);
    // Emit subtracts the period until less than one is left, and would not finish with a period of
    // zero.
    ASSERT_TEXT(period > 0, "period > 0");
    ASSERT_TEXT(particleMass.min > 0, "particleMass.min > 0");
    GrCloudEmitter emitter{};
    emitter.shape = shape;
    // Starts with a full period saved up, so the first Update emits at once instead of after a
    // pause.
    emitter.accumulator = period;
    emitter.period = period;
    emitter.extent = GrRangeFromMinMax(extent);
    emitter.velocity = velocity;
    emitter.inherit = GrRangeFromMinMax(inherit);
    emitter.radial = GrRangeFromMinMax(radial);
    emitter.randomVelocity = GrRangeFromMinMax(randomVelocity);
    emitter.particleMass = GrRangeFromMinMax(particleMass);
    GrMatrixSetIdentity(&emitter.transform);
    // The index is what the other calls use to name the emitter, and is also its place in the
    // enabled array of GrCloudUpdate.
    const uint32_t index = cloud->m_emitters.Add(emitter);
    cloud->ReserveParticles();
    return index;
}

void GrCloudAttachModel(HGrCloud handle, uint32_t emitter, HGrModel model, uint32_t submodelCount,
                        const uint32_t* submodel) {
    CIGrCloud* cloud = IGrCloudFromHandle(handle);
    CIGrModel* modelPtr = model ? IGrModelFromHandle(model) : nullptr;
    ASSERT_TEXT(!model || modelPtr, "!model || modelPtr");
    // An index of -1 is fatal, while any other index out of range is quietly ignored below.
    ASSERT_TEXT(emitter != (unsigned)-1, "emitter != (unsigned)-1");
    // The list is required even when the model is null and the call serves to detach one.
    ASSERT_TEXT(submodelCount && submodel, "submodelCount && submodel");
    if (emitter >= cloud->m_emitters.Count())
        return;
    GrCloudEmitter& e = cloud->m_emitters[emitter];
    // Taken before the old reference is given back, so attaching the same model again cannot
    // destroy it in between.
    if (modelPtr)
        modelPtr->IncRef();
    if (e.model)
        e.model->DecRef();
    e.model = modelPtr;
    e.submodel = TArray<uint32_t>(submodel, submodelCount);
}

void GrCloudSetEmitterTransform(HGrCloud handle, uint32_t emitter) {
    CIGrCloud* cloud = IGrCloudFromHandle(handle);
    if (emitter >= cloud->m_emitters.Count())
        return;
    GrCloudEmitter& e = cloud->m_emitters[emitter];
    // Uses whatever is loaded as transform 2 at this moment, so the caller loads the emitter's
    // matrix first.
    e.transform = *GrTransformGetCurrent(2);
    // Before the first Update the previous position moves along, so the first particles start at
    // the emitter and are not strung out from the origin.
    if (!cloud->m_updated)
        e.previousPosition = GrCloudTranslation(e.transform);
}

void GrCloudSetColorRamp(HGrCloud handle, uint32_t count, const float* time,
                         const uint32_t* color) {
    CIGrCloud* cloud = IGrCloudFromHandle(handle);
    ASSERT_TEXT(count, "rampKeyCount");
    ASSERT_TEXT(time, "rampTime");
    ASSERT_TEXT(color, "rampColor");
    // One colour needs no ramp: one entry and rate 0 make each age read it. With a scale table
    // present this shortcut would break the shared index and rate, so the colour is spread over
    // the full size instead.
    if (count == 1 && !cloud->m_scaleTable.Count()) {
        cloud->m_colorTable = TArray<uint32_t>(color, 1);
        cloud->m_rampRate = 0;
        return;
    }
    const uint32_t n = cloud->CalcRampSize();
    cloud->m_colorTable.SetCount(n, n);
    // Entry i stands for the age i / m_rampRate.
    IGrEffectSampleRamp(n, cloud->m_rampRate, count, time, color, cloud->m_colorTable.Ptr(),
                        IGrEffectLerpColor);
}

void GrCloudSetScaleRamp(HGrCloud handle, uint32_t count, const float* time, const float* scale) {
    CIGrCloud* cloud = IGrCloudFromHandle(handle);
    ASSERT_TEXT(count, "rampKeyCount");
    ASSERT_TEXT(time, "rampTime");
    ASSERT_TEXT(scale, "rampScale");
    // A single scale is the same as a fixed size. The colour table and its rate stay as they are.
    if (count == 1) {
        cloud->m_scaleTable.Truncate(0);
        cloud->m_size = scale[0];
        return;
    }
    const uint32_t n = cloud->CalcRampSize();
    cloud->m_scaleTable.SetCount(n, n);
    IGrEffectSampleRamp(n, cloud->m_rampRate, count, time, scale, cloud->m_scaleTable.Ptr(),
               [](float a, float b, float f) { return a * (1 - f) + b * f; });
    // A single colour set earlier left one entry, which has to grow to the common size. It is read
    // before the resize. A full colour ramp already has n entries and is kept.
    if (cloud->m_colorTable.Count() != n) {
        const uint32_t first = cloud->m_colorTable[0];
        cloud->m_colorTable.SetCount(n, n);
        for (uint32_t i = 0; i < n; ++i)
            cloud->m_colorTable[i] = first;
    }
    // With a table in place drawing no longer reads m_size, but Update widens the bounds by it, so
    // it must cover the largest particle.
    float largest = 0;
    for (uint32_t i = 0; i < count; ++i)
        largest = std::max(largest, scale[i]);
    cloud->m_size = largest;
}

void GrCloudSetFlipbook(HGrCloud handle, uint32_t cellX, uint32_t cellY, uint32_t start,
                        uint32_t count, float fps) {
    CIGrCloud* cloud = IGrCloudFromHandle(handle);
    ASSERT(cellX && cellY);
    // Made on the first call and refilled by later ones; the destructor deletes it.
    if (!cloud->m_flipbook)
        cloud->m_flipbook = new GrCloudFlipbook{};
    GrCloudFlipbook* book = cloud->m_flipbook;
    // The triangle output has fixed texture coordinates, so frames can be shown on quads alone.
    cloud->m_flags |= GR_CLOUD_QUAD_GEOMETRY;
    book->cellX = cellX;
    book->cellY = cellY;
    book->start = start;
    book->count = count;
    book->fps = fps;
    book->frames.SetCount(8 * count, 8 * count);
    for (uint32_t i = 0; i < count; ++i) {
        // Cells are counted from left to right and then downwards. In a 4 x 4 sheet cell 6 is
        // column 2, row 1, so u runs from 0.5 to 0.75 and v from 0.25 to 0.5.
        const uint32_t cell = start + i;
        const float left = (float)(cell % cellX) / (float)cellX;
        const float top = (float)(cell / cellX) / (float)cellY;
        const float right = left + 1 / (float)cellX;
        const float bottom = top + 1 / (float)cellY;
        const float frame[8] = {left, top, right, top, right, bottom, left, bottom};
        std::memcpy(&book->frames[8 * i], frame, sizeof(frame));
    }
}

void GrCloudSetObstacles(HGrCloud handle, uint32_t count, const float (*plane)[4],
                         const uint32_t* type, const float* damping) {
    CIGrCloud* cloud = IGrCloudFromHandle(handle);
    // Replaces the whole list; a count of 0 removes the obstacles, and the arrays are then not
    // read.
    cloud->m_obstacles.SetCount(count, count);
    for (uint32_t i = 0; i < count; ++i) {
        GrCloudObstacle& o = cloud->m_obstacles[i];
        // A plane is a normal and a distance d with n.x + d = 0 on its surface. The normal must
        // have length 1, as Collide reflects and projects with it. The plane y = 2 facing up is
        // (0, 1, 0, -2).
        std::memcpy(o.plane, plane[i], sizeof(o.plane));
        o.type = type[i];
        o.damping = damping[i];
    }
}

bool GrCloudUpdate(HGrCloud handle, float seconds, const MathVec3*, uint32_t emitterCount,
                   const uint32_t* enabled) {
    CIGrCloud* cloud = IGrCloudFromHandle(handle);
    // enabled must hold emitterCount entries, and may be null when there are none.
    ASSERT(!emitterCount || enabled);
    return cloud->Update(seconds, emitterCount, enabled);
}

// Stops emission for good but lets the living particles finish. The result is the time in seconds
// until the last of them expires, or 0 if there are none, so the caller knows how long to go on
// updating.
float GrCloudRemoveEmitters(HGrCloud handle) {
    CIGrCloud* cloud = IGrCloudFromHandle(handle);
    // The references go back before the list is emptied, since the destructor will no longer find
    // these emitters.
    for (uint32_t i = 0; i < cloud->m_emitters.Count(); ++i)
        if (cloud->m_emitters[i].model)
            cloud->m_emitters[i].model->DecRef();
    cloud->m_emitters.Truncate(0);
    float longest = 0;
    for (uint32_t i = 0; i < cloud->m_particleArray.Count(); ++i) {
        const GrCloudParticle& p = cloud->m_particleArray[i];
        longest = std::max(longest, p.lifetime - p.age);
    }
    return longest;
}
