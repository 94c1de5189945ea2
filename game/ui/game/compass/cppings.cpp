// Pings and hero flag marks on the compass: a ping lives three seconds, its
// ring at the marked point (kept inside the disc) and its pulse growing
// once a second; a placed hero flag shows its mark and the world flag.
#include <algorithm>
#include <cmath>

#include "base/rtl/log.h"
#include "game/ui/game/compass/cp_int.h"

namespace {

constexpr uint32_t CP_FLAG_HERO_IMAGES = 4;  // marks 0-3; heroes beyond share mark 1
constexpr uint32_t CP_FLAG_HIGHLIGHT = 4;
constexpr float CP_PING_FADE_FROM = 2.0f;
constexpr float CP_PING_PULSE_LATER = 0.4f;
constexpr float CP_PING_PULSE_MIN = 0.001f;
constexpr float CP_FLAG_MARK_SCALE = 32.0f / 256.0f;

// Scales only the top byte and leaves the low 24 bits of colour as they are: 0x80 at k 0.75 gives
// 96. k has to stay within 0 to 1, or the scaled alpha no longer fits its byte.
uint32_t CpPingAlpha(uint32_t color, float k) {
    return (uint32_t)std::floor((float)(color >> 24) * k) << 24 | (color & 0xFFFFFFu);
}

}  // namespace

uint32_t CompassFlagImage(uint32_t flag, bool highlighted) {
    const uint32_t image = flag < CP_FLAG_HERO_IMAGES ? flag : 1;
    return image + (highlighted ? CP_FLAG_HIGHLIGHT : 0);
}

// Works in fractions of the disc's width and height, so k is a radius relative to the side. A
// point farther out keeps its direction and lands at distance k: on a 256 disc with k 0.375, one
// far along y ends 96 from the centre.
MathVec2 CompassPullIn(const MathRect& disc, MathVec2 point, float k) {
    const float w = disc.x1 - disc.x0, h = disc.y1 - disc.y0;
    // The negated tests also catch NaN sizes, and they keep the divisions below from dividing by
    // zero.
    if (!(w > 0) || !(h > 0))
        return point;
    const float u = (point.x - disc.x0) / w - 0.5f;
    const float v = (point.y - disc.y0) / h - 0.5f;
    const float d2 = u * u + v * v;
    if (!(d2 > k * k))
        return point;
    const float d = std::sqrt(d2);
    return {disc.x0 + (0.5f + k * u / d) * w, disc.y0 + (0.5f + k * v / d) * h};
}

bool CompassPings::Add(MathVec2 world, uint32_t color) {
    if (m_pings.size() >= COMPASS_PING_LIMIT)
        return false;
    CompassPing ping;
    ping.color = color;
    ping.world = world;
    m_pings.push_back(ping);
    if (m_world->compassVisible())
        m_world->pingSound();
    return true;
}

bool CompassPings::AddAgent(uint32_t agent) {
    // Agent 0 is refused because Update reads a zero agent as a ping at a fixed point.
    if (!agent || m_pings.size() >= COMPASS_PING_LIMIT)
        return false;
    CompassPing ping;
    ping.agent = agent;
    ping.color = COMPASS_PING_AGENT_COLOR;
    ping.follows = true;
    m_pings.push_back(ping);
    if (m_world->compassVisible())
        m_world->pingSound();
    return true;
}

bool CompassPings::Update(float dt, MathVec2 centre, MathVec2 rot) {
    bool ended = false;
    for (size_t i = 0; i < m_pings.size();) {
        CompassPing& ping = m_pings[i];
        ping.age += dt;
        // Validity is checked before agentPosition is asked. An age of exactly the limit still
        // survives this step.
        if (ping.age > COMPASS_PING_SECONDS || (ping.agent && !m_world->agentValid(ping.agent))) {
            // The last ping takes its place.
            ping = m_pings.back();
            m_pings.pop_back();
            ended = true;
            // i stays put, so the ping moved into this slot is aged and tested in the same pass.
            continue;
        }
        if (ping.follows)
            m_world->agentPosition(ping.agent, &ping.world);
        const float f = std::fmod(ping.age, 1.0f);
        const float spread = ping.follows ? 2.0f : 1.0f;
        ping.pulseColor = CpPingAlpha(ping.color, 1 - f * f);
        // The floor keeps the division below finite when f is 0. At age 1.5, f is 0.5, giving size
        // 0.2 and, for a fixed ping, scale 5.
        ping.pulseSize = std::max(ping.age < 1 ? f : CP_PING_PULSE_LATER * f, CP_PING_PULSE_MIN);
        ping.pulseScale = spread / ping.pulseSize;
        const MathVec2 d = {(ping.world.x - centre.x) / COMPASS_RANGE, (ping.world.y - centre.y) / COMPASS_RANGE};
        const MathVec2 o = {d.y * rot.x - d.x * rot.y, d.x * rot.x + d.y * rot.y};
        // Unlike the ring, the pulse isn't pulled in, so its offset can lie beyond the disc.
        ping.pulseOffset = {0.5f * o.x, 0.5f * o.y};
        ping.ring = CompassPullIn(m_disc, CompassWorldToCompass(m_disc, centre, rot, ping.world, nullptr),
                                  COMPASS_PATH_RADIUS);
        ping.ringColor = CpPingAlpha(ping.color, ping.age > CP_PING_FADE_FROM ? 1 - f * f : 1.0f);
        ++i;
    }
    const float side = std::min(m_disc.x1 - m_disc.x0, m_disc.y1 - m_disc.y0);
    for (CompassFlagMark& mark : m_flags) {
        if (!mark.placed)
            continue;
        mark.point = CompassPullIn(m_disc, CompassWorldToCompass(m_disc, centre, rot, {mark.x, mark.y}, nullptr),
                                   COMPASS_DISC_RADIUS);
        mark.scale = side * CP_FLAG_MARK_SCALE;
    }
    return ended;
}

void CompassPings::SetFlag(uint32_t flag, float x, float y, uint32_t plane, bool highlighted) {
    if (flag >= COMPASS_FLAGS) {
        LogMsgA(LOG_WARNING, "Compass: flag %u is not a hero flag; ignored", flag);
        return;
    }
    CompassFlagMark& mark = m_flags[flag];
    // One finite coordinate or a nonzero plane is enough to place the flag; clearing needs both
    // coordinates non-finite and plane 0.
    if (std::isfinite(x) || std::isfinite(y) || plane) {
        // A mark made now takes the highlight; one already shown keeps its
        // image.
        if (!mark.placed)
            mark.image = CompassFlagImage(flag, highlighted);
        // Set only after the image choice above, which depends on the old value.
        mark.placed = true;
        m_world->flagSound();
        mark.x = x;
        mark.y = y;
        m_world->flagSet(flag, x, y, plane);
    } else {
        m_world->flagClear(flag);
        // The reset drops placed too, so the next placing chooses its image afresh.
        mark = CompassFlagMark{};
    }
}
