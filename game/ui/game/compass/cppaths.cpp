// Drawn paths on the compass: a drag across the disc draws a line that is
// sent to the party in knots (one every 25 ms at most, sent every 250 ms in
// messages of at most 16), a party member's drawing is replayed a knot
// every 25 ms, and every point fades over five seconds. The lines are drawn
// as ribbons through Catmull-Rom curves, three steps between knots.
#include <algorithm>
#include <cmath>

#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "game/ui/game/compass/cp_int.h"

namespace {

constexpr float CP_RIBBON_HALF_WIDTH = 1.92f;
// Press hands these ids out first; once the queue is empty it goes on with m_nextId.
constexpr uint32_t CP_PATH_FIRST_FREE_IDS = 8;

MathVec2 CpAdd(MathVec2 a, MathVec2 b) {
    return {a.x + b.x, a.y + b.y};
}
MathVec2 CpSub(MathVec2 a, MathVec2 b) {
    return {a.x - b.x, a.y - b.y};
}
MathVec2 CpMul(MathVec2 a, float k) {
    return {a.x * k, a.y * k};
}

// The unit tangent, turned to agree with the previous one; a tangent of no
// length keeps the previous one.
MathVec2 CpTangent(MathVec2 t, MathVec2* previous) {
    // Written as a negated test so that a NaN length also keeps the previous tangent instead of
    // reaching the division.
    const float len2 = t.x * t.x + t.y * t.y;
    if (!(len2 > 0))
        return *previous;
    t = CpMul(t, 1 / std::sqrt(len2));
    // A flipped tangent would swap the left and right edges of the ribbon and twist it between two
    // pairs. The first call has a zero previous, so its product is 0 and nothing is turned.
    if (t.x * previous->x + t.y * previous->y < 0)
        t = {-t.x, -t.y};
    *previous = t;
    return t;
}

}  // namespace

// Rounds to the nearest knot, so a position sent and scaled back by Receive is off by half a knot
// at most on each axis. With 96 units to a knot, 143.9 gives 1 and 144.1 gives 2.
CompassKnot CompassKnotOf(MathVec2 world) {
    return {(int32_t)std::lround(world.x / (float)COMPASS_KNOT_UNITS),
            (int32_t)std::lround(world.y / (float)COMPASS_KNOT_UNITS)};
}

CompassPaths::CompassPaths(const CompassPathWorld* world) : m_world(world) {
    // Pushes 7 down to 0, so the first press gets id 7, then 6.
    for (uint32_t id = CP_PATH_FIRST_FREE_IDS; id-- > 0;)
        m_freeIds.push_back(id);
    // Both clocks start at the present, or the first Update would age points by the clock's whole
    // value.
    m_lastKnotMs = m_lastUpdateMs = world->nowMs();
}

// The pointer is good only until a path is added or removed, as the paths are stored by value.
const CompassPath* CompassPaths::Find(uint32_t owner, uint32_t id) const {
    for (const CompassPath& path : m_paths) {
        if (path.owner == owner && path.id == id)
            return &path;
    }
    return nullptr;
}

CompassPath* CompassPaths::FindPath(uint32_t owner, uint32_t id) {
    return const_cast<CompassPath*>(Find(owner, id));
}

// Returns null at the limit, and the caller must cope. An id already taken stays taken here; Press
// puts it back itself.
CompassPath* CompassPaths::NewPath(uint32_t owner, uint32_t id, uint32_t color) {
    if (m_paths.size() >= COMPASS_PATH_LIMIT) {
        LogMsgA(LOG_WARNING, "Compass: %u paths already drawn; path %u of %u dropped", COMPASS_PATH_LIMIT, id,
                owner);
        return nullptr;
    }
    CompassPath path;
    path.owner = owner;
    path.id = id;
    path.color = color;
    m_paths.push_back(path);
    return &m_paths.back();
}

// Only ids of our own paths came from the free queue, so only they return to it. They go to the
// end, which puts off their reuse. The id must be read before the erase, which ends the reference.
void CompassPaths::RemovePath(size_t index) {
    const CompassPath& path = m_paths[index];
    if (path.owner == COMPASS_PATH_OWN)
        m_freeIds.push_back(path.id);
    m_paths.erase(m_paths.begin() + (ptrdiff_t)index);
}

void CompassPaths::Ping(MathVec2 world) {
    if (m_pings)
        m_pings->Add(world, COMPASS_PATH_PING_COLOR);
    else
        m_world->ping(world, COMPASS_PATH_PING_COLOR);
}

// Refuses while knots wait, because Send labels all pending knots with m_current: a new id now
// would send the old path's knots under the new one.
bool CompassPaths::Press(MathVec2 world) {
    if (!m_pending.empty())
        return false;
    uint32_t id;
    if (!m_freeIds.empty()) {
        id = m_freeIds.front();
        m_freeIds.erase(m_freeIds.begin());
    } else {
        id = m_nextId++;
    }
    CompassPath* path = NewPath(COMPASS_PATH_OWN, id, COMPASS_PATH_COLOR);
    if (!path) {
        m_freeIds.insert(m_freeIds.begin(), id);
        return false;
    }
    // The first point stays where the drag began; the second follows the pointer until Move fixes
    // it by adding another.
    path->points.push_back({0, 0, world});
    path->points.push_back({0, 0, world});
    m_current = id;
    m_lastKnotMs = m_world->nowMs();
    m_drawing = true;
    return true;
}

void CompassPaths::Move(MathVec2 world) {
    if (!m_drawing)
        return;
    CompassPath* path = FindPath(COMPASS_PATH_OWN, m_current);
    // Update may have removed the path once all its points faded; the drag then ends.
    if (!path) {
        m_drawing = false;
        return;
    }
    const uint32_t now = m_world->nowMs();
    // Unsigned subtraction keeps the interval right when the millisecond clock wraps.
    if (now - m_lastKnotMs > COMPASS_KNOT_MS) {
        m_lastKnotMs = now;
        // The starting point is queued only when the drag gets its first further knot. A click
        // therefore never queues it, and Release can tell a click by its single pending knot.
        if (m_pending.empty() && path->points.size() == 2)
            Queue(path->points[0].world);
        path->points.push_back({0, 0, world});
        Queue(world);
    } else {
        path->points.back() = {0, 0, world};
    }
}

void CompassPaths::Release(MathVec2 world) {
    if (!m_drawing)
        return;
    m_drawing = false;
    for (size_t i = 0; i < m_paths.size(); ++i) {
        CompassPath& path = m_paths[i];
        if (path.owner != COMPASS_PATH_OWN || path.id != m_current)
            continue;
        // The end point is queued whatever the time since the last knot, so it can repeat that
        // knot after rounding.
        path.points.back() = {0, 0, world};
        Queue(world);
        if (path.points.size() <= 2 && m_pending.size() == 1) {
            // A click: a ping here at once; the knot still goes out.
            Ping(world);
            // This ends the reference and shifts the indices, so the loop must not go on; the
            // return below sees to that.
            RemovePath(i);
        }
        return;
    }
}

void CompassPaths::Receive(uint32_t owner, uint32_t id, uint32_t count, const CompassKnot* knots) {
    if (!count)
        return;
    if (owner == COMPASS_PATH_OWN || owner == COMPASS_PATH_LINE) {
        LogMsgA(LOG_WARNING, "Compass: a drawing of owner 0x%x refused", owner);
        return;
    }
    const uint32_t now = m_world->nowMs();
    CompassPath* path = FindPath(owner, id);
    if (!path) {
        // A lone knot under an unknown key is a click, shown as a ping. Under a known key it falls
        // through and continues that path.
        if (count == 1) {
            const MathVec2 at = {(float)knots[0].x * COMPASS_KNOT_UNITS, (float)knots[0].y * COMPASS_KNOT_UNITS};
            Ping(at);
            return;
        }
        path = NewPath(owner, id, COMPASS_PATH_COLOR);
        if (!path)
            return;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const MathVec2 at = {(float)knots[i].x * COMPASS_KNOT_UNITS, (float)knots[i].y * COMPASS_KNOT_UNITS};
        // Knots received at 1000 show at 1025, 1050 and 1075. Their age runs from arrival all the
        // same, not from the time they show.
        path->points.push_back({now + COMPASS_KNOT_MS * (i + 1), 0, at});
    }
}

// Replaces the one line kept under this key. A count of 0 leaves an empty path, which the next
// Update removes.
void CompassPaths::SetLine(uint32_t count, const MathVec2* points) {
    for (size_t i = 0; i < m_paths.size(); ++i) {
        if (m_paths[i].owner == COMPASS_PATH_LINE && m_paths[i].id == COMPASS_PATH_LINE) {
            RemovePath(i);
            break;
        }
    }
    CompassPath* path = NewPath(COMPASS_PATH_LINE, COMPASS_PATH_LINE, COMPASS_PATH_LINE_COLOR);
    if (!path)
        return;
    const uint32_t now = m_world->nowMs();
    for (uint32_t i = 0; i < count; ++i)
        path->points.push_back({now, 0, points[i]});
}

void CompassPaths::Send(uint32_t elapsedMs) {
    // With 250 left, a frame of 200 ms leaves 50 and sends nothing; a next frame of 51 ms sends.
    if (m_countdown > elapsedMs) {
        m_countdown -= elapsedMs;
        return;
    }
    m_countdown = COMPASS_SEND_MS - m_countdown;
    // After a long frame more knots may wait than one message holds: they
    // go in order, sixteen at most in each.
    for (size_t first = 0; first < m_pending.size(); first += COMPASS_KNOTS_PER_MESSAGE) {
        const auto count = (uint32_t)std::min<size_t>(COMPASS_KNOTS_PER_MESSAGE, m_pending.size() - first);
        m_world->send(m_current, count, m_pending.data() + first);
    }
    m_pending.clear();
}

// Sends what is due, ages the points, and flattens the paths into parallel arrays for BuildRibbon.
// The counts must add up to the number of points and intensities, since BuildRibbon finds each
// path by summing them.
void CompassPaths::Update(const MathRect& disc, MathVec2 centre, MathVec2 rot) {
    const uint32_t now = m_world->nowMs();
    const uint32_t elapsed = now - m_lastUpdateMs;
    const float dt = (float)elapsed / 1000.0f;
    Send(elapsed);
    m_lastUpdateMs = now;
    m_points.clear();
    m_intensities.clear();
    m_colors.clear();
    m_counts.clear();
    const MathRect local = {0, 0, disc.x1 - disc.x0, disc.y1 - disc.y0};
    for (size_t i = 0; i < m_paths.size();) {
        CompassPath& path = m_paths[i];
        uint32_t contributed = 0;
        for (size_t j = 0; j < path.points.size();) {
            CompassPathPoint& point = path.points[j];
            point.age += dt;
            if (point.age > COMPASS_PATH_SECONDS) {
                // Points are stored oldest first, so expired ones are met at the front; j stays
                // put after an erase.
                ASSERT_TEXT(!j, "!index");
                path.points.erase(path.points.begin() + (ptrdiff_t)j);
                continue;
            }
            const MathVec2 at = CompassWorldToCompass(disc, centre, rot, point.world, nullptr);
            // Moves the point from the disc's place on screen to coordinates starting at 0, 0,
            // then pulls it in to the rim.
            m_points.push_back(CompassPullIn(local, {at.x - disc.x0, at.y - disc.y0}, COMPASS_PATH_RADIUS));
            float intensity;
            if (path.owner != COMPASS_PATH_OWN && point.showMs > now) {
                // Fades a replayed knot in over the 25 ms before its time. At 1030, one due at
                // 1050 gets 1 - 20 / 25 = 0.2; one due at 1075 comes out negative and is raised to
                // 0 below.
                intensity = 1 - (float)(point.showMs - now) / (float)COMPASS_KNOT_MS;
            } else {
                // The fade is slow at first: at half its life a point still has 0.75.
                const float f = point.age / COMPASS_PATH_SECONDS;
                intensity = 1 - f * f;
            }
            m_intensities.push_back(std::max(intensity, 0.0f));
            ++contributed;
            ++j;
        }
        if (contributed == 1) {
            // One point is no line.
            m_points.pop_back();
            m_intensities.pop_back();
        } else if (contributed >= 2) {
            m_colors.push_back(path.color);
            m_counts.push_back(contributed);
        }
        if (path.points.empty()) {
            RemovePath(i);
            continue;
        }
        ++i;
    }
    BuildRibbon(local);
}

void CompassPaths::BuildRibbon(const MathRect& local) {
    m_vertices.clear();
    m_indices.clear();
    m_pointCount = 0;
    m_drawnCount = 0;
    const MathVec2 mid = {local.x1 / 2, local.y1 / 2};
    const MathRect around = {mid.x - local.x1 / 2, mid.y - local.y1 / 2, mid.x + local.x1 / 2, mid.y + local.y1 / 2};
    size_t first = 0;
    // The step adds the count even after a continue, so a path left out does not shift the points
    // of those after it.
    for (size_t p = 0; p < m_counts.size(); first += m_counts[p], ++p) {
        // Update passes on only counts of 2 or more. For k = 16 the formula below gives 122
        // vertices.
        const uint32_t k = m_counts[p];
        // 8k - 6 vertices: a pair per knot and three between knots. A path
        // that would pass the limit is left out of this frame.
        if (m_vertices.size() + (8 * (size_t)k - 6) > COMPASS_RIBBON_VERTEX_LIMIT)
            continue;
        const MathVec2* pts = m_points.data() + first;
        const float* intensity = m_intensities.data() + first;
        MathVec2 previous = {0, 0};
        bool firstPair = true;
        // Adds one cross-section, the normal to each side of the point, and joins it to the one
        // before with two triangles: 0, 2, 1 and 1, 2, 3 for the first two pairs. The first pair
        // of a path joins nothing, which keeps separate paths apart.
        auto pair = [&](MathVec2 at, MathVec2 tangent, uint32_t color, float v) {
            const MathVec2 n = CpMul({-tangent.y, tangent.x}, CP_RIBBON_HALF_WIDTH);
            const auto j = (uint16_t)m_vertices.size();
            const MathVec2 left = CpSub(at, n), right = CpAdd(at, n);
            m_vertices.push_back({left.x, left.y, 0, color, 0.0f, v});
            m_vertices.push_back({right.x, right.y, 0, color, 0.5f, v});
            if (!firstPair) {
                const auto prev = (uint16_t)(j - 2);
                for (uint16_t index : {prev, (uint16_t)(prev + 2), (uint16_t)(prev + 1), (uint16_t)(prev + 1),
                                       (uint16_t)(prev + 2), (uint16_t)(prev + 3)})
                    m_indices.push_back(index);
            }
            firstPair = false;
        };
        for (uint32_t i = 0; i < k; ++i) {
            const uint32_t alpha = (uint32_t)std::floor(std::clamp(intensity[i], 0.0f, 1.0f) * 255);
            const uint32_t color = (alpha << 24) | (m_colors[p] & 0xFFFFFFu);
            const MathVec2 p1 = pts[i];
            // Missing neighbours at the ends are replaced by the nearest knot, so the curve still
            // starts and ends on its end knots.
            const MathVec2 p0 = i ? pts[i - 1] : p1;
            const MathVec2 p2 = i + 1 < k ? pts[i + 1] : p1;
            const MathVec2 p3 = i + 2 < k ? pts[i + 2] : p2;
            // Coefficients of a·t³ + b·t² + c·t + p1, which runs from p1 at t = 0 to p2 at t = 1.
            // On one axis, knots 0, 0, 1, 2 give -0.5, 1 and 0.5, so t = 0.5 lands on 0.4375.
            const MathVec2 a = CpMul(CpAdd(CpSub(CpMul(p1, 3), p0), CpSub(p3, CpMul(p2, 3))), 0.5f);
            const MathVec2 b = CpSub(CpAdd(CpSub(p0, CpMul(p1, 2.5f)), CpMul(p2, 2)), CpMul(p3, 0.5f));
            const MathVec2 c = CpMul(CpSub(p2, p0), 0.5f);
            const float v = i == 0 ? 0.0f : (i == k - 1 ? 0.5f : 0.25f);
            pair(p1, CpTangent(c, &previous), color, v);
            if (i + 1 >= k)
                continue;
            for (float t : {0.25f, 0.5f, 0.75f}) {
                const MathVec2 at = CpAdd(CpMul(CpAdd(CpMul(CpAdd(CpMul(a, t), b), t), c), t), p1);
                // The derivative 3a·t² + 2b·t + c, which gives the ribbon's direction here.
                const MathVec2 slope = CpAdd(CpMul(CpAdd(CpMul(a, 3 * t), CpMul(b, 2)), t), c);
                // The curve can swing past the rim between two knots that lie on it, so each step
                // is pulled in again. It keeps the colour and alpha of the knot it starts from.
                pair(CompassPullIn(around, at, COMPASS_PATH_RADIUS), CpTangent(slope, &previous), color, 0.25f);
            }
        }
        m_pointCount += k;
        ++m_drawnCount;
    }
}
