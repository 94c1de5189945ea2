// What moves on the compass: a dot for every agent in range in seven
// groups, the ring on the target's dot, the player's arrow while north
// stays up, and the spinning quest pointer that keeps to the rim when its
// marker is out of range.
#include <algorithm>
#include <cmath>

#include "game/ui/game/compass/cp_int.h"

namespace {

constexpr float CP_TARGET_PI2 = 6.28318530717959f;
// One full turn takes 16 seconds.
constexpr float CP_TARGET_SPIN = 0.0625f;        // turns a second
// Measured like Offset's result, as a share of the disc's side. With the range of 4500 and radius
// of 0.40625 used in the tests, it equals 1125 world units.
constexpr float CP_TARGET_FADE = 0.1015625f;     // the pointer fades inside this distance
constexpr float CP_TARGET_DOT = 6.0f / 256.0f;   // half a dot, of the disc's side
constexpr float CP_TARGET_ARROW = 0.6f / 256.0f;
constexpr float CP_TARGET_POINTER = 16.0f / 256.0f;
constexpr float CP_TARGET_DOT_V = 0.484375f;

// Halves each colour channel on its own and keeps alpha: 0xFF80C0F0 becomes 0xFF406078.
uint32_t CpTargetDim(uint32_t color) {
    const uint32_t r = ((color >> 16) & 0xFF) / 2, g = ((color >> 8) & 0xFF) / 2, b = (color & 0xFF) / 2;
    return (color & 0xFF000000u) | r << 16 | g << 8 | b;
}

}  // namespace

// Turns a world position into an offset from the disc's centre, as a share of its side, so a
// marker exactly at COMPASS_RANGE lands at COMPASS_DISC_RADIUS. Nothing is clipped here; the
// callers compare against COMPASS_RIM2.
MathVec2 CompassTarget::Offset(MathVec2 world, MathVec2 centre) const {
    const float k = COMPASS_DISC_RADIUS / COMPASS_RANGE;
    return {(world.x - centre.x) * k, (world.y - centre.y) * k};
}

// Rotates the offset by rot, a unit vector where (0, 1) leaves it unturned, then moves the origin
// from the centre to the corner. Callers add the disc's y0 themselves.
MathVec2 CompassTarget::Point(MathVec2 d, MathVec2 rot) const {
    const float w = m_disc.x1 - m_disc.x0, h = m_disc.y1 - m_disc.y0;
    return {(d.x * rot.y - d.y * rot.x + 0.5f) * w, (d.x * rot.x + d.y * rot.y + 0.5f) * h};
}

// The effect restarts on each call that asks for it, even when the quest and position are
// unchanged.
void CompassTarget::SetQuest(uint32_t questId, MathVec2 position, bool effect) {
    m_questId = questId;
    m_quest = position;
    m_pointer.shown = true;
    if (effect)
        m_world->startEffect();
}

void CompassTarget::ClearQuest() {
    // Infinity in both coordinates means no quest; Update tests for it and leaves the pointer
    // alone.
    m_quest = {INFINITY, INFINITY};
    m_pointer.shown = false;
}

// Rebuilds the dots, ring and arrow from scratch each call; only the pointer's spin carries over
// from one call to the next.
void CompassTarget::Update(MathVec2 centre, MathVec2 rot, MathVec2 facing, float dt) {
    const uint32_t player = m_world->playerAgent();
    const uint32_t ringAgent = m_world->isObserver() ? player : m_world->target();
    const bool northUp = m_world->northUp();
    const float side = std::min(m_disc.x1 - m_disc.x0, m_disc.y1 - m_disc.y0);
    const float y0 = m_disc.y0;
    m_ring.shown = false;

    // The dots, group after group.
    m_agents.clear();
    // These three lists run in parallel: dot i has agent i, group i and vertices 4i to 4i + 3. A
    // skipped agent must therefore add to none of them.
    m_groups.clear();
    m_vertices.clear();
    std::vector<uint32_t> found;
    const float h = CP_TARGET_DOT * side;
    for (uint32_t group = 0; group < COMPASS_DOT_GROUPS; ++group) {
        found.clear();
        m_world->collect(COMPASS_DOT_MASKS[group], &found);
        const float u0 = group == COMPASS_DOT_SECOND_SHAPE ? 0.5f : 0.0f;
        for (uint32_t agent : found) {
            // The arrow drawn below stands in for the player's own dot in this mode.
            if (northUp && agent == player && player)
                continue;
            MathVec2 p;
            if (!m_world->position(agent, &p))
                continue;
            const MathVec2 d = Offset(p, centre);
            if (d.x * d.x + d.y * d.y > COMPASS_RIM2)
                continue;
            const MathVec2 at = Point(d, rot);
            const float x = at.x, y = at.y + y0;
            uint32_t color = m_world->color(agent);
            if (group < COMPASS_DOT_DIMMED_GROUPS)
                color = CpTargetDim(color);
            m_agents.push_back(agent);
            m_groups.push_back(group + 1);
            m_vertices.push_back({x - h, y + h, 0, color, u0, 0});
            m_vertices.push_back({x + h, y + h, 0, color, u0 + 0.5f, 0});
            m_vertices.push_back({x - h, y - h, 0, color, u0, CP_TARGET_DOT_V});
            m_vertices.push_back({x + h, y - h, 0, color, u0 + 0.5f, CP_TARGET_DOT_V});
            // An agent may match several groups and get a dot in each. The ring then takes its
            // texture half from the last one that matched.
            if (ringAgent && agent == ringAgent) {
                m_ring.shown = true;
                m_ring.point = {x, y};
                m_ring.scale = 3 * h;
                m_ring.u0 = u0;
            }
        }
    }

    // The player's arrow while north stays up.
    MathVec2 own;
    // The order of the tests matters: own is filled only when position succeeds, and is read only
    // when shown is true.
    m_arrow.shown = northUp && player && m_world->position(player, &own);
    if (m_arrow.shown) {
        const MathVec2 at = Point(Offset(own, centre), rot);
        m_arrow.point = {at.x, at.y + y0};
        m_arrow.facing = facing;
        m_arrow.scale = CP_TARGET_ARROW * side;
    }

    // The quest pointer.
    if (std::isinf(m_quest.x) && std::isinf(m_quest.y))
        return;
    // Runs backward and is wrapped into a single turn: one second from 0 gives -0.393, stored as
    // 5.890. It stands still while there is no quest.
    m_spin -= dt * CP_TARGET_SPIN * CP_TARGET_PI2;
    while (m_spin < 0)
        m_spin += CP_TARGET_PI2;
    const MathVec2 e = Offset(m_quest, centre);
    // The same rotation as in Point, applied to the direction, so the angle is the one seen on the
    // disc: a quest due north with north up gives pi / 2.
    float angle = std::atan2(e.x * rot.x + e.y * rot.y, e.x * rot.y - e.y * rot.x);
    const float len2 = e.x * e.x + e.y * e.y;
    MathVec2 o = e;
    float pulse, amplitude, base;
    if (len2 > COMPASS_RIM2) {
        // Out of range: on the rim, opaque, the texture's pointing half.
        const float len = std::sqrt(len2);
        // Keeps the direction and shortens the length to the radius: a quest 9000 north has an
        // offset of 0.8125 and is drawn at 0.40625.
        o = {e.x * COMPASS_DISC_RADIUS / len, e.y * COMPASS_DISC_RADIUS / len};
        m_pointer.u0 = 0.5f;
        m_pointer.color = 0xFFFFFFFFu;
        // A whole multiple of the spin, so the sine does not jump when the spin wraps. Here it
        // makes 0.75 pulses a second, and inside the rim 0.5.
        pulse = 12 * m_spin;
        amplitude = 0.1f;
        base = 1.5f;
    } else {
        const float len = std::sqrt(len2);
        // Fades towards the centre: at half the fade distance alpha is floor(127.5) = 127, and at
        // the marker itself it is 0.
        const uint32_t alpha = len >= CP_TARGET_FADE ? 255u : (uint32_t)std::floor(len * 255 / CP_TARGET_FADE);
        m_pointer.u0 = 0;
        m_pointer.color = alpha << 24 | 0xFFFFFFu;
        angle += m_spin;
        pulse = 8 * m_spin;
        amplitude = 0.2f;
        base = 1.0f;
    }
    // The size swings between 1.4 and 1.6 on the rim, and between 0.8 and 1.2 inside it.
    const float k = base + amplitude * std::sin(pulse);
    m_pointer.point = {(o.x * rot.y - o.y * rot.x + 0.5f) * side, (o.x * rot.x + o.y * rot.y + 0.5f) * side + y0};
    m_pointer.scale = k * CP_TARGET_POINTER * side;
    m_pointer.angle = angle;
}
