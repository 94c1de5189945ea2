// The compass's map markers: which markers show (explored ground), their
// icons packed sixteen to an atlas group, their places on the disc (on the
// rim when out of range, fading toward the centre) and picking them.
#include <cmath>
#include <limits>

#include "base/rtl/log.h"
#include "game/ui/game/compass/cp_int.h"

namespace {

// The constructor runs the world's markers through AddOrRefresh, which files each under its id,
// decides its visibility and gives it an icon cell. RefreshVisibility repeats only the visibility
// decision. Layout then builds four vertices per visible marker, grouped by atlas, and stores each
// place in the entry. Pick searches those stored places, so it needs a Layout first, while Near
// works from the world positions and does not.
constexpr float kCompassMarkerExploreBlock = 32.0f;  // texels per explored-map block

}  // namespace

CompassMarkers::CompassMarkers(const CompassWorld* world, const MathRect& disc) : m_world(world), m_disc(disc) {
    world->mapRect(m_mapRect);
    if (world->fullyExplored()) {
        m_area[0] = 0;
        m_area[1] = 0;
        m_area[2] = static_cast<int32_t>(std::floor((m_mapRect[2] - m_mapRect[0]) / COMPASS_MAP_TEXELS));
        m_area[3] = static_cast<int32_t>(std::floor((m_mapRect[3] - m_mapRect[1]) / COMPASS_MAP_TEXELS));
    } else {
        uint32_t rect[4] = {};
        world->chunkRect(world->isOutpost(), rect);
        // These are the map's edges in world texels, the space IsVisible uses for the explored
        // blocks.
        for (int i = 0; i < 4; ++i)
            m_area[i] = static_cast<int32_t>(rect[i]);
    }
    uint32_t cursor = 0;
    CompassMarker marker{};
    while (world->markerEnum(&cursor, &marker))
        AddOrRefresh(marker);
}

bool CompassMarkers::IsVisible(const CompassMarker& marker) const {
    // A marker without this flag stays hidden whatever the ground or the other flags say.
    if (!(marker.flags & COMPASS_MARKER_SHOWN))
        return false;
    if ((marker.flags & COMPASS_MARKER_ANY_GROUND) || m_world->fullyExplored())
        return true;
    uint32_t w = 0, h = 0;
    m_world->exploredDims(&w, &h);
    // A width of zero means there is no explored map to consult, so the marker shows.
    if (w == 0)
        return true;
    float tx = static_cast<float>(m_area[0]);
    float ty = static_cast<float>(m_area[1]);
    if (m_area[0] < m_area[2] && m_area[1] < m_area[3]) {
        tx += (marker.x - m_mapRect[0]) / COMPASS_MAP_TEXELS;
        ty += (m_mapRect[3] - marker.y) / COMPASS_MAP_TEXELS;
    }
    // With the area starting at (100, 300), a marker 28 texels right and 20 down is at (128, 320),
    // block (4, 10). If the explored map is 16 blocks wide, that is bit 164, found in word 5 at
    // bit 4.
    const float bx = std::floor(tx / kCompassMarkerExploreBlock);
    const float by = std::floor(ty / kCompassMarkerExploreBlock);
    // The negated comparisons refuse NaN as well as negative blocks, before either is converted to
    // an unsigned number.
    if (!(bx >= 0.0f) || !(by >= 0.0f) || bx >= static_cast<float>(w) || by >= static_cast<float>(h))
        return false;
    const uint64_t bit = static_cast<uint64_t>(bx) + static_cast<uint64_t>(by) * w;
    uint32_t words = 0;
    const uint32_t* bits = m_world->exploredBits(&words);
    if (!bits || bit / 32 >= words)
        return false;
    return (bits[bit / 32] >> (bit % 32)) & 1u;
}

void CompassMarkers::AddOrRefresh(const CompassMarker& marker) {
    // Id 0 marks an unused entry, and the upper limit bounds how far the id-indexed vector below
    // can grow.
    if (marker.id == 0 || marker.id > COMPASS_MARKER_ID_LIMIT) {
        LogMsgA(1, "Compass: marker id %u is outside 1..%u; not shown.\n", marker.id, COMPASS_MARKER_ID_LIMIT);
        return;
    }
    if (m_entries.size() < marker.id + 1u)
        m_entries.resize(marker.id + 1u);
    // Taken only after the resize, which may move the entries and would leave an earlier reference
    // dangling.
    Entry& e = m_entries[marker.id];
    if (e.id == 0) {
        e.id = marker.id;
        // Until Layout places the marker, its distance in Pick is infinite and cannot win.
        e.x = std::numeric_limits<float>::infinity();
        e.y = std::numeric_limits<float>::infinity();
    }
    e.visible = IsVisible(marker);
    // A marker on unexplored ground still gets a cell if its shown flag is set, because
    // RefreshVisibility can reveal it later but hands out no cells.
    if (!e.visible && !(marker.flags & COMPASS_MARKER_SHOWN))
        return;
    if (e.cell == 0xFFFFFFFFu) {
        e.cell = m_nextCell++;
        // Cell 16 belongs to group 1, so two groups must exist before Layout indexes them.
        while (m_groups.size() <= e.cell / COMPASS_ICON_CELLS)
            m_groups.emplace_back();
    }
    m_drawn.emplace_back(marker.id, e.cell);
}

void CompassMarkers::RefreshVisibility() {
    CompassMarker marker{};
    for (Entry& e : m_entries) {
        // If the world no longer returns the marker, the old visibility stays; Layout and Nearest
        // make the same lookup and skip it.
        if (e.id != 0 && m_world->markerGet(e.id, &marker))
            e.visible = IsVisible(marker);
    }
}

uint32_t CompassMarkerAlpha(float g, bool highlighted) {
    if (highlighted)
        return 255;
    if (g > COMPASS_DISC_RADIUS)
        return 191;
    // Rises from 158 to 191 at 0.40625, where 158.1 + 33.15 is 191.25, meeting the value used
    // beyond the rim without a jump.
    if (g > 0.328125f)
        return static_cast<uint32_t>(std::floor(158.1f + 33.15f * (g - 0.328125f) / 0.078125f));
    // Fades to 0 at the centre; halfway in, at 0.05078125, the result is 79.
    if (g < 0.1015625f)
        return static_cast<uint32_t>(std::floor(158.1f * g / 0.1015625f));
    return 158;
}

void CompassMarkers::Layout(MathVec2 centre, MathVec2 rot) {
    // Cleared before the size check, so a disc without area leaves no old vertices behind.
    for (auto& group : m_groups)
        group.clear();
    const float w = m_disc.x1 - m_disc.x0;
    const float h = m_disc.y1 - m_disc.y0;
    if (!(w > 0.0f) || !(h > 0.0f))
        return;
    const float s = w < h ? w : h;
    const float half = s * 16.0f / 256.0f;
    // Scales world units so that a marker at exactly COMPASS_RANGE lies on the rim.
    const float k = COMPASS_DISC_RADIUS / COMPASS_RANGE;
    CompassMarker marker{};
    for (Entry& e : m_entries) {
        if (e.id == 0 || !e.visible || e.cell == 0xFFFFFFFFu || !m_world->markerGet(e.id, &marker))
            continue;
        float ex = (marker.x - centre.x) * k;
        float fy = (marker.y - centre.y) * k;
        float g = ex * ex + fy * fy;
        if (g > 0.0f)
            MathFastSqrt(&g);
        // Pulls the marker back to the rim along its own direction; at twice the range the factor
        // is one half. g itself keeps the true distance, so the alpha is that of an out-of-range
        // marker.
        if (g > COMPASS_DISC_RADIUS) {
            ex *= COMPASS_DISC_RADIUS / g;
            fy *= COMPASS_DISC_RADIUS / g;
        }
        const uint32_t color = (CompassMarkerAlpha(g, e.id == m_highlight) << 24) | 0x00FFFFFFu;
        // A rot of (0, 1) leaves the offset unturned, and (1, 0) turns it a quarter. Adding 0.5
        // moves the origin from the disc's centre to its corner.
        e.x = (ex * rot.y - fy * rot.x + 0.5f) * s;
        e.y = (ex * rot.x + fy * rot.y + 0.5f) * s + m_disc.y0;
        // Cells lie in rows of four: cell 22 is number 6 of group 1, column 2 and row 1, so its
        // corner is at (0.5, 0.25).
        const uint32_t k16 = e.cell % COMPASS_ICON_CELLS;
        const float cu = static_cast<float>((k16 % 4) * 32) / 128.0f;
        const float cv = static_cast<float>((k16 / 4 % 4) * 32) / 128.0f;
        auto& out = m_groups[e.cell / COMPASS_ICON_CELLS];
        out.push_back({e.x - half, e.y + half, 0.0f, color, cu, cv});
        out.push_back({e.x + half, e.y + half, 0.0f, color, cu + 0.25f, cv});
        out.push_back({e.x - half, e.y - half, 0.0f, color, cu, cv + 0.25f});
        out.push_back({e.x + half, e.y - half, 0.0f, color, cu + 0.25f, cv + 0.25f});
    }
}

template <typename Distance>
uint32_t CompassMarkers::Nearest(Distance distance, float limit, bool limitIncluded, bool laterWins) const {
    uint32_t best = 0;
    float bestD = 0.0f;
    CompassMarker marker{};
    for (const Entry& e : m_entries) {
        if (e.id == 0 || !e.visible || !m_world->markerGet(e.id, &marker))
            continue;
        const float d = distance(e, marker);
        // Negated so that a NaN distance is skipped too.
        if (!(d < limit || (limitIncluded && d == limit)))
            continue;
        // best == 0 accepts the first candidate, since bestD holds no real distance yet.
        if (best == 0 || d < bestD || (laterWins && d == bestD)) {
            best = e.id;
            bestD = d;
        }
    }
    return best;
}

uint32_t CompassMarkers::Pick(MathVec2 point, MathVec2* at) const {
    // Compass points, measured against the disc's height; ties keep the
    // earlier entry.
    const float h = m_disc.y1 - m_disc.y0;
    // Both sides are squared, which spares the root; a point exactly on the radius misses here but
    // counts in Near.
    const uint32_t id = Nearest(
        [&](const Entry& e, const CompassMarker&) {
            const float dx = point.x - e.x, dy = point.y - e.y;
            return (dx * dx + dy * dy) / (h * h);
        },
        COMPASS_PICK_RADIUS2, false, false);
    // at is written only on a hit, so the caller's value survives a miss.
    if (id != 0 && at)
        *at = {m_entries[id].x, m_entries[id].y};
    return id;
}

uint32_t CompassMarkers::Near(MathVec2 world) const {
    // World points in disc units; ties take the later entry.
    const float k = COMPASS_DISC_RADIUS / COMPASS_RANGE;
    return Nearest(
        [&](const Entry&, const CompassMarker& m) {
            const float dx = (world.x - m.x) * k, dy = (world.y - m.y) * k;
            return dx * dx + dy * dy;
        },
        COMPASS_PICK_RADIUS2, true, true);
}

uint32_t CompassMarkers::CellOf(uint32_t markerId) const {
    // An id past the table and a marker that has no cell give the same answer.
    return markerId < m_entries.size() ? m_entries[markerId].cell : 0xFFFFFFFFu;
}

bool CompassMarkers::VisibleEntry(uint32_t markerId) const {
    return markerId < m_entries.size() && m_entries[markerId].visible;
}
