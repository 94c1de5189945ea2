// The fireworks show (fireworks.h).
#include "engine/map/environment/fireworks.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "base/rtl/handle.h"
#include "base/rtl/random.h"
#include "engine/gr/grdyn.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"
#include "engine/sound/snd.h"

namespace {

constexpr float FIREWORKS_PI = 3.14159265358979f;
constexpr uint32_t VERTEX_FORMAT = 0x109;  // position, colour, one coordinate pair

// The ends of a random interval in seconds. The update takes r2 * (min + (max - min) * r1), so min
// may be the larger number, as it is in the table below.
struct Launch {
    float min, max;
};
// Indexed by event kind, because timer i launches kind i. With both draws at 0.5 the next flash
// comes after 0.5 * (5 - 4 * 0.5) = 1.5 s, the next ring rocket after 0.8125 s and the next sphere
// rocket after 0.875 s.
constexpr Launch LAUNCHES[3] = {{5.0f, 1.0f}, {3.0f, 0.25f}, {3.0f, 0.5f}};
constexpr float SKY_RADIUS = 14036.0f;
constexpr float RISE_TIME = 1.0f;
// Puffs are due every RISE_TIME / 40 = 0.025 s, but the trail timer restarts from zero at each
// puff. Frames of 0.02 s therefore give one puff every 0.04 s.
constexpr float TRAIL_PUFFS = 40.0f;
constexpr float LIGHT_INTENSITY = 2.0f;
// The first index is the show's kind (0 or 1), the second a random draw modulo 6. One burst takes
// a single colour for its sparks and its light.
constexpr uint32_t PALETTES[2][6] = {
    {0xFF10F7FF, 0xFF0096E9, 0xFF00D3FF, 0xFFEE4500, 0xFFC82900, 0xFFF79E00},
    {0xFF21875A, 0xFF07FFE6, 0xFF4CC83F, 0xFF298906, 0xFF2CB983, 0xFFA36990},
};
// Row 2 holds the smoke puffs. Its operation 7 also selects a different blend argument when
// FireworksCreate makes the materials.
constexpr uint32_t ROW_OPS[FIREWORKS_ROWS] = {4, 4, 7, 4};

// The process's 15-bit integer source.
uint32_t ProcessInt() {
    return uint32_t(std::rand()) & 0x7FFF;
}

// Both sources are shared by all shows. A scripted source depends on the order of the draws below,
// so reordering calls changes the result even where the arithmetic stays the same.
float (*s_float)() = RandomFloat;
uint32_t (*s_int)() = ProcessInt;
// Must equal the summed event counts of all live shows: FireworksLaunch adds, FireworksUpdate and
// FireworksDestroy subtract.
uint32_t s_liveEvents = 0;

float FireworksRange(float lo, float hi) {
    return float(double(lo) + double(s_float()) * (double(hi) - double(lo)));
}

MathVec3 Normalised(const MathVec3& v) {
    const float l2 = v.x * v.x + v.y * v.y + v.z * v.z;
    // Written as a negation so that a NaN length takes this way out as well as a zero one. The
    // fallback points up.
    if (!(l2 > 0))
        return {0, 0, -1};
    const float k = 1.0f / std::sqrt(l2);
    return {v.x * k, v.y * k, v.z * k};
}

// Draws the bearing first, then the elevation. The bearing lies between -pi and 0, so y is not
// positive and targets fill one half circle. The elevation runs from 11.25 to 72 degrees, which
// puts z between about -2738 and -13349.
MathVec3 LaunchTarget() {
    const float a = FireworksRange(-FIREWORKS_PI, 0.0f);
    const float e = FireworksRange(0.19634955f, 1.2566371f);
    return {SKY_RADIUS * std::cos(a), SKY_RADIUS * std::sin(a), -SKY_RADIUS * std::sin(e)};
}

// One pending launch. A flash leaves start and target at zero, since RunEvent draws its place;
// flight and trail count seconds since the launch and since the last puff.
struct Event {
    uint32_t kind;
    MathVec3 start{}, target{};
    float flight = 0, trail = 0;
};

}  // namespace

// Owns each handle it stores; FireworksDestroy closes them. Particles within a row have no lasting
// order, because dead ones are replaced by the last one.
struct FireworksShow {
    HGrDynaset sets[FIREWORKS_ROWS] = {};
    std::vector<Event> events;
    HGrLight light = nullptr;
    // Nonzero while a live particle has its light field set. AddParticle grants the light only
    // when this is zero, so at most one particle at a time steers it.
    uint32_t lightInUse = 0;
    HGrModel model = nullptr;
    // Starting at zero makes the first update launch one event of each kind.
    float timers[3] = {0, 0, 0};
    std::vector<FireworksParticle> rows[FIREWORKS_ROWS];
    HSound sound = nullptr;
    uint32_t kind = 0;
};

namespace {

void AddParticle(FireworksShow* show, uint32_t row, const MathVec3& at, const MathVec3& velocity, float lifetime,
                 float startSize, float endSize, uint32_t color, float fadeIn, float hold, bool lightCandidate) {
    FireworksParticle p{};
    p.position = at;
    p.velocity = velocity;
    p.lifetime = lifetime;
    p.startSize = startSize;
    p.endSize = endSize;
    p.color = color;
    p.fadeIn = fadeIn;
    p.hold = hold;
    // The first candidate wins. A burst that comes while another particle holds the light gets an
    // ordinary particle instead.
    if (lightCandidate && !show->lightInUse) {
        p.light = 1;
        show->lightInUse = 1;
    }
    show->rows[row].push_back(p);
}

// One draw r drives both the spark speed and the size of the flash, so faster rings have bigger
// flashes: r = 0.5 gives speed 1850 and an end size of 5750. The sparks fly in the plane
// perpendicular to one random axis.
void RingBurst(FireworksShow* show, const MathVec3& at) {
    const float r = s_float();
    const float speed = 1200.0f + 1300.0f * r;
    const MathVec3 axis = Normalised(FireworksRandomVector());
    const float fadeIn = FireworksRange(0.05f, 0.15f);
    const float hold = FireworksRange(0.0f, 0.6f);
    AddParticle(show, 0, at, {0, 0, 0}, 0.6f, 250.0f, 5000.0f * (0.8f + 0.7f * r), 0xFFFFFFFF, fadeIn, hold, false);
    const uint32_t color = PALETTES[show->kind][s_int() % 6];
    // The last of the 60 is a particle of size 0 that stays at the centre and only carries the
    // light, so 59 sparks are visible.
    for (uint32_t i = 0; i < 60; ++i) {
        if (i == 59) {
            AddParticle(show, 0, at, {0, 0, 0}, 2.0f, 0, 0, color, 0.1f, 0.3f, true);
            break;
        }
        MathVec3 d = Normalised(FireworksRandomVector());
        float along = d.x * axis.x + d.y * axis.y + d.z * axis.z;
        // A direction within about 18 degrees of the axis would leave little after the projection,
        // so it is drawn again, once.
        if (along >= 0.95f) {
            d = Normalised(FireworksRandomVector());
            along = d.x * axis.x + d.y * axis.y + d.z * axis.z;
        }
        // Removing the part along the axis puts the direction into the ring's plane. Normalising
        // again gives the sparks equal speed, which keeps the ring round.
        const MathVec3 v = Normalised({d.x - along * axis.x, d.y - along * axis.y, d.z - along * axis.z});
        AddParticle(show, 0, at, {v.x * speed, v.y * speed, v.z * speed}, 2.0f, 100.0f, 500.0f, color, 0.1f, 0.3f,
                    false);
    }
}

// Works like the ring without the projection: 99 sparks leave at speed 2000 in random directions,
// and the hundredth particle, of size 0, carries the light.
void SphereBurst(FireworksShow* show, const MathVec3& at) {
    const uint32_t color = PALETTES[show->kind][s_int() % 6];
    for (uint32_t i = 0; i < 100; ++i) {
        if (i == 99) {
            AddParticle(show, 1, at, {0, 0, 0}, 2.0f, 0, 0, color, 0.1f, 0.3f, true);
            break;
        }
        const MathVec3 d = Normalised(FireworksRandomVector());
        AddParticle(show, 1, at, {d.x * 2000.0f, d.y * 2000.0f, d.z * 2000.0f}, 2.0f, 100.0f, 1000.0f, color, 0.1f,
                    0.3f, false);
    }
}

// One event's step; false when it is over.
bool RunEvent(FireworksShow* show, Event* e, float dt) {
    // A flash lasts a single step: it adds one particle at a fresh target and ends. That particle
    // then lives on in row 0 without the event.
    if (e->kind == FIREWORKS_FLASH) {
        AddParticle(show, 0, LaunchTarget(), {0, 0, 0}, 0.6f, 250.0f, 5000.0f, 0xFFFFFFFF, 0.1f, 0.0f, true);
        return false;
    }
    e->flight += dt;
    // Held at 1 so that a long last step does not carry the final puff past the target.
    const float f = e->flight / RISE_TIME < 1.0f ? e->flight / RISE_TIME : 1.0f;
    const MathVec3 at{e->start.x + (e->target.x - e->start.x) * f, e->start.y + (e->target.y - e->start.y) * f,
                      e->start.z + (e->target.z - e->start.z) * f};
    e->trail += dt;
    if (e->trail > RISE_TIME / TRAIL_PUFFS) {
        e->trail = 0;
        AddParticle(show, 2, at, {0, 0, 0}, 2.0f, 100.0f, 2000.0f, 0x30FFFFFF, 0.1f, 0.4f, false);
    }
    if (e->flight > RISE_TIME) {
        if (e->kind == FIREWORKS_RING_ROCKET)
            RingBurst(show, e->target);
        else
            SphereBurst(show, e->target);
        return false;
    }
    return true;
}

// Frees the claim even when the light object could not be created, so the bookkeeping stays the
// same with or without it.
void ClearLight(FireworksShow* show) {
    show->lightInUse = 0;
    const uint8_t black[3] = {0, 0, 0};
    if (show->light)
        GrLightSetDiffuse(show->light, black, 0.0f);
}

}  // namespace

void FireworksSetRandom(float (*randomFloat)(), uint32_t (*randomInt)()) {
    s_float = randomFloat ? randomFloat : RandomFloat;
    s_int = randomInt ? randomInt : ProcessInt;
}

MathVec3 FireworksRandomVector() {
    MathVec3 v;
    v.x = float(s_int()) * 2.0f / 32767.0f - 1.0f;
    v.y = float(s_int()) * 2.0f / 32767.0f - 1.0f;
    v.z = float(s_int()) * 2.0f / 32767.0f - 1.0f;
    // Compares squared lengths, 0.01 for a length of 0.1. Three draws of 17203 give about 0.05 per
    // component and a squared length of 0.0075, so they take the fallback.
    if (v.x * v.x + v.y * v.y + v.z * v.z < 0.010000001f)
        return {0, 0, -1};
    return v;
}

// Times are fractions of the lifetime: a rise over fadeIn, full strength for hold, then a straight
// fall to 0 at t = 1. With fadeIn 0.1 and hold 0.3, t = 0.7 gives 1 - 0.3 / 0.6 = 0.5.
float FireworksAlphaFactor(float t, float fadeIn, float hold) {
    if (fadeIn != 0 && t < fadeIn)
        return t / fadeIn;
    const float h = fadeIn + hold;
    // When fadeIn + hold reaches 1 no time is left for the fall, and the particle drops to 0 at
    // once instead of dividing by zero.
    if (t >= h)
        return h < 1.0f ? 1.0f - (t - h) / (1.0f - h) : 0.0f;
    return 1.0f;
}

uint32_t FireworksLiveEvents() {
    return s_liveEvents;
}

std::vector<uint32_t> FireworksEventKinds(const FireworksShow* show) {
    std::vector<uint32_t> kinds;
    for (const Event& e : show->events)
        kinds.push_back(e.kind);
    return kinds;
}

// The row is not range checked and must be below FIREWORKS_ROWS. The reference is to the live row,
// so its contents change with the next update.
const std::vector<FireworksParticle>& FireworksRow(const FireworksShow* show, uint32_t row) {
    return show->rows[row];
}

void FireworksLaunch(FireworksShow* show, uint32_t kind) {
    Event e{kind};
    if (kind != FIREWORKS_FLASH) {
        e.target = LaunchTarget();
        // Start lies on the ground straight below the target, so rockets rise vertically.
        e.start = {e.target.x, e.target.y, 0};
    }
    // The limit counts the events of all shows together. At most 19 can be live; a further one is
    // dropped silently, after its target draws have been spent.
    if (s_liveEvents + 1 < FIREWORKS_EVENT_LIMIT) {
        show->events.push_back(e);
        ++s_liveEvents;
    }
}

FireworksShow* FireworksCreate(const wchar_t* texture1, const wchar_t* texture2, const wchar_t* texture3,
                               const wchar_t* texture4, const wchar_t* soundName, uint32_t showKind) {
    FireworksShow* show = new FireworksShow();
    show->kind = showKind ? 1 : 0;
    const uint8_t black[3] = {0, 0, 0};
    show->light = GrLightCreate(GR_LIGHT_DIRECTIONAL, black, 0.0f);
    const MathVec3 down{0, 0, 1};
    if (show->light)
        GrLightSetDirection(show->light, &down, false);
    const wchar_t* textures[FIREWORKS_ROWS] = {texture1, texture2, texture3, texture4};
    HGrGeoset geometry[FIREWORKS_ROWS];
    HGrMaterial materials[FIREWORKS_ROWS];
    for (uint32_t row = 0; row < FIREWORKS_ROWS; ++row) {
        show->sets[row] = GrDynasetCreate(VERTEX_FORMAT, 0);
        // The dynamic set itself serves as the model's geometry, so the model draws whatever
        // FireworksUpdate last wrote into it.
        geometry[row] = reinterpret_cast<HGrGeoset>(show->sets[row]);
        HGrTexture texture = GrTextureCreateFromFile(textures[row] ? textures[row] : L"", 0);
        const uint32_t flags = 0x1E2;
        materials[row] = texture ? GrMaterialCreate(1, &texture, &ROW_OPS[row], &flags, nullptr, nullptr,
                                                    ROW_OPS[row] == 7 ? 9 : 10, 0)
                                 : nullptr;
        if (texture)
            HandleClose(texture);
    }
    // One missing set or material leaves the show without a model. It still simulates and plays
    // its sound, and FireworksRender adds nothing.
    bool complete = true;
    for (uint32_t row = 0; row < FIREWORKS_ROWS; ++row)
        complete = complete && geometry[row] && materials[row];
    if (complete) {
        show->model = GrModelCreate(FIREWORKS_ROWS, geometry, materials, nullptr, nullptr);
        if (show->model) {
            GrTransformSetIdentity(GR_TRANSFORM_MODEL);
            GrModelSetTransform(show->model, 0);
        }
    }
    // The materials are local and closed on both outcomes. The sets stay open in the show, because
    // each update locks them again.
    for (HGrMaterial m : materials)
        if (m)
            HandleClose(m);
    if (soundName && *soundName)
        show->sound = SndPlay(soundName, 1);
    return show;
}

// Particles are aged before the events run, so whatever a burst adds is first written out at age
// 0. Events of this update's launches take their first step in it too.
void FireworksUpdate(FireworksShow* show, float dt, const MathVec3&, const MathVec3& f) {
    // 1. Launches.
    for (uint32_t i = 0; i < 3; ++i) {
        show->timers[i] -= dt;
        if (show->timers[i] <= 0) {
            const float r1 = s_float(), r2 = s_float();
            show->timers[i] = r2 * (LAUNCHES[i].min + (LAUNCHES[i].max - LAUNCHES[i].min) * r1);
            FireworksLaunch(show, i);
        }
    }
    // 2. Billboard axes, halved.
    MathVec3 right = Normalised({f.y, -f.x, 0});
    // Looking straight up or down leaves no horizontal part, and the fallback of Normalised would
    // be vertical here. The x axis is taken instead.
    if (f.x == 0 && f.y == 0)
        right = {1, 0, 0};
    // The cross product of view direction and right, which expects a view direction of unit
    // length. For f = (0, 1, 0) right is (1, 0, 0) and up is (0, 0, -1).
    MathVec3 up{f.y * right.z - f.z * right.y, f.z * right.x - f.x * right.z, f.x * right.y - f.y * right.x};
    // Corners lie at plus and minus these axes times the size, so halving makes a particle's size
    // its full edge length.
    right = {right.x * 0.5f, right.y * 0.5f, right.z * 0.5f};
    up = {up.x * 0.5f, up.y * 0.5f, up.z * 0.5f};
    // 3. Particles.
    MathVec3 lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
    for (std::vector<FireworksParticle>& row : show->rows) {
        // Runs backwards because removal moves the last particle into the gap: that one has
        // already been stepped in this pass, so none is skipped or stepped twice.
        for (size_t i = row.size(); i-- > 0;) {
            FireworksParticle& p = row[i];
            p.age += dt;
            if (p.age <= p.lifetime) {
                // Uses the velocity from before the step plus half the acceleration's share, which
                // is exact for constant acceleration. The velocity must therefore be updated
                // afterwards.
                p.position.x += (p.acceleration.x * dt * 0.5f + p.velocity.x) * dt;
                p.position.y += (p.acceleration.y * dt * 0.5f + p.velocity.y) * dt;
                p.position.z += (p.acceleration.z * dt * 0.5f + p.velocity.z) * dt;
                p.velocity.x += p.acceleration.x * dt;
                p.velocity.y += p.acceleration.y * dt;
                p.velocity.z += p.acceleration.z * dt;
                lo = {std::fmin(lo.x, p.position.x), std::fmin(lo.y, p.position.y), std::fmin(lo.z, p.position.z)};
                hi = {std::fmax(hi.x, p.position.x), std::fmax(hi.y, p.position.y), std::fmax(hi.z, p.position.z)};
            } else {
                // Releasing the light here, before the events run, lets a burst of this same
                // update claim it.
                if (p.light)
                    ClearLight(show);
                row[i] = row.back();
                row.pop_back();
            }
        }
    }
    // 4. Events.
    for (size_t i = 0; i < show->events.size();) {
        if (RunEvent(show, &show->events[i], dt)) {
            ++i;
        } else {
            // Erasing keeps the remaining events oldest first. The index stays put, since the next
            // event has moved into its place.
            show->events.erase(show->events.begin() + long(i));
            --s_liveEvents;
        }
    }
    // 5. Vertex sets.
    for (uint32_t r = 0; r < FIREWORKS_ROWS; ++r) {
        const std::vector<FireworksParticle>& row = show->rows[r];
        if (!show->sets[r])
            continue;
        // Each particle is a quad of 4 vertices and 6 indices. The indices are 16 bits wide, which
        // covers 16384 particles in a row.
        const uint32_t count = uint32_t(row.size());
        uint16_t* indices = GrDynasetLockIndices(show->sets[r], count * 6);
        struct Vertex {
            float x, y, z;
            uint32_t argb;
            float u, v;
        };
        Vertex* vertices = static_cast<Vertex*>(GrDynasetLockVertices(show->sets[r], count * 4));
        for (uint32_t i = 0; i < count; ++i) {
            const FireworksParticle& p = row[i];
            // A particle without a lifetime counts as fully aged, which avoids dividing by zero.
            float t = p.lifetime > 0 ? p.age / p.lifetime : 1.0f;
            t = t < 0 ? 0 : t > 1 ? 1 : t;
            const float size = p.startSize + (p.endSize - p.startSize) * t;
            const float k = FireworksAlphaFactor(t, p.fadeIn, p.hold);
            const uint32_t factor = k <= 0 ? 0u : k >= 1 ? 255u : uint32_t(std::floor(k * 255.0f));
            // Only the alpha byte is scaled. Smoke with alpha 0x30 (48) at factor 127 gets 48 *
            // 127 / 255 = 23.
            const uint32_t argb = (((p.color >> 24) * factor / 255) << 24) | (p.color & 0xFFFFFFu);
            const float cx[4] = {up.x - right.x, right.x + up.x, right.x - up.x, -(right.x + up.x)};
            const float cy[4] = {up.y - right.y, right.y + up.y, right.y - up.y, -(right.y + up.y)};
            const float cz[4] = {up.z - right.z, right.z + up.z, right.z - up.z, -(right.z + up.z)};
            const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
            for (uint32_t c = 0; c < 4; ++c)
                vertices[i * 4 + c] = {p.position.x + cx[c] * size, p.position.y + cy[c] * size,
                                       p.position.z + cz[c] * size, argb, uv[c][0], uv[c][1]};
            const uint16_t b = uint16_t(i * 4);
            // Two triangles, 0-1-3 and 3-1-2, sharing the diagonal between corners 1 and 3.
            const uint16_t quad[6] = {b, uint16_t(b + 1), uint16_t(b + 3), uint16_t(b + 3), uint16_t(b + 1),
                                      uint16_t(b + 2)};
            std::memcpy(indices + i * 6, quad, sizeof(quad));
            // The light shines from the particle towards the viewer at the origin and fades with
            // the particle's alpha factor.
            if (p.light && show->light) {
                const MathVec3 d = Normalised({-p.position.x, -p.position.y, -p.position.z});
                GrLightSetDirection(show->light, &d, false);
                const uint8_t rgb[3] = {uint8_t(p.color >> 16), uint8_t(p.color >> 8), uint8_t(p.color)};
                GrLightSetDiffuse(show->light, rgb, LIGHT_INTENSITY * k);
            }
        }
        // 6. Unlock, the vertices with the box of all live particles.
        GrDynasetUnlockIndices(show->sets[r]);
        if (lo.x <= hi.x)
            GrDynasetUnlockVertices(show->sets[r], lo, hi);
        else
            GrDynasetUnlockVertices(show->sets[r], {0, 0, 0}, {0, 0, 0});
    }
}

void FireworksRender(FireworksShow* show, TArray<HGrModel>* models) {
    // The list gets a reference of its own, so the show's handle stays valid when the list closes
    // its entries.
    if (show && show->model)
        models->Add(HandleDuplicate(show->model));
}

void FireworksDestroy(FireworksShow* show) {
    if (!show)
        return;
    // Gives back the events that never finished; without this the shared limit would shrink for
    // later shows.
    s_liveEvents -= uint32_t(show->events.size());
    show->events.clear();
    if (show->model)
        HandleClose(show->model);
    for (HGrDynaset set : show->sets)
        if (set)
            HandleClose(set);
    if (show->light)
        HandleClose(show->light);
    if (show->sound)
        HandleClose(show->sound);
    delete show;
}
