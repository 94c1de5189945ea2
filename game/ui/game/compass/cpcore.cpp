// The compass's core: the pieces made on the first paint, the per-frame
// update of the followed centre and rotation, and the UI codes.
#include <cmath>

#include "game/ui/game/compass/cp_int.h"

namespace {

// Turns the state read through the CompassWorld table into what the compass shows. Paint computes
// the layout, makes the pieces that do not exist yet and ends in PreRender, which moves the
// followed centre, derives one rotation and hands both to the pieces. Until the first Paint there
// is no map or marker set, so PreRender and UiCode return at once and HitTest and CompassToWorld
// answer false.
uint32_t s_compassFrameId;

}  // namespace

void CompassSetFrame(uint32_t frameId) {
    s_compassFrameId = frameId;
}

uint32_t CompassFrame() {
    return s_compassFrameId;
}

CompassCore::CompassCore(const CompassWorld* world) : m_world(world) {
    CompassViewInit(&m_view);
    m_dialTransform = CompassDialFixedTransform();
}

CompassCore::~CompassCore() {
    delete m_target;
    // The paths hold the pings pointer given by SetPings, so they go before the pings.
    delete m_paths;
    delete m_pings;
    delete m_markers;
    delete m_map;
}

void CompassCore::Paint(float width, float height) {
    m_layout = CompassLayoutCompute(width, height);
    if (!m_markers)
        m_markers = new CompassMarkers(m_world, m_layout.disc);
    else
        m_markers->Resize(m_layout.disc);
    if (!m_map)
        m_map = new CompassMap(m_world);
    // The piece table and its entries are optional; a null one leaves that piece unmade.
    if (const CompassPieceWorlds* pieces = m_world->pieces) {
        if (pieces->pings && !m_pings)
            m_pings = new CompassPings(pieces->pings, m_layout.disc);
        if (pieces->paths && !m_paths) {
            m_paths = new CompassPaths(pieces->paths);
            // Set just once, so the pings must be made above; without them this passes null.
            m_paths->SetPings(m_pings);
        }
        if (pieces->target && !m_target)
            m_target = new CompassTarget(pieces->target, m_layout.disc);
    }
    if (m_pings)
        m_pings->Resize(m_layout.disc);
    if (m_target)
        m_target->Resize(m_layout.disc);
    // A zero step places the pieces for the new layout without advancing time.
    PreRender(0.0f);
}

void CompassCore::PreRender(float dt) {
    if (!m_map)
        return;
    MathVec2 target{};
    bool haveTarget = m_world->playerPosition(&target);
    if (!haveTarget) {
        const uint32_t markerId = m_world->focusMarker();
        CompassMarker marker{};
        if (markerId != 0 && m_world->markerGet(markerId, &marker)) {
            target = {marker.x, marker.y};
            haveTarget = true;
        }
    }
    // With neither player nor marker the null target leaves the view on its previous one.
    CompassViewUpdate(&m_view, haveTarget ? &target : nullptr, m_world->isObserver(), m_world->lookDir(), dt);
    m_rot = CompassViewRotation(m_view, m_world->northUp());
    const MathVec2 c = m_view.centre.value;
    m_dialTransform = CompassDialTurnTransform(m_rot);
    m_map->Refresh(c);
    m_mapTransform = m_map->TexTransform(c, m_rot);
    if (m_markers)
        m_markers->Layout(c, m_rot);
    // Pings and flag marks, then the drawn paths, then what moves.
    if (m_pings)
        m_pings->Update(dt, c, m_rot);
    if (m_paths)
        m_paths->Update(m_layout.disc, c, m_rot);
    if (m_target)
        m_target->Update(c, m_rot, m_view.facing, dt);
}

void CompassCore::UiCode(uint32_t code, uintptr_t value) {
    if (!m_markers)
        return;
    if (code == COMPASS_UI_EXPLORED) {
        m_markers->RefreshVisibility();
    } else if (code == COMPASS_UI_MARKER && value <= COMPASS_MARKER_ID_LIMIT) {
        // The limit is tested on the full-width value, before the cast could cut a larger one down
        // to another id.
        CompassMarker marker{};
        if (m_world->markerGet(static_cast<uint32_t>(value), &marker))
            m_markers->AddOrRefresh(marker);
    }
}

bool CompassCore::HitTest(MathVec2 point) const {
    if (!m_map)
        return false;
    // Markers come first because one on the rim can be hit outside the disc.
    if (m_markers && m_markers->Pick(point, nullptr) != 0)
        return true;
    return CompassPointInDisc(m_layout.disc, point);
}

bool CompassCore::CompassToWorld(MathVec2 point, MathVec2* world) const {
    MathVec2 centre{};
    // Needs the player; the followed marker is no substitute here.
    if (!m_map || !m_world->playerPosition(&centre))
        return false;
    MathVec2 look = m_world->lookDir();
    // A look of (-3, -4) has len2 25 and gives (-0.6, -0.8); a nearly vertical one falls back to
    // the view's facing.
    const float len2 = look.x * look.x + look.y * look.y;
    MathVec2 rot{0.0f, 1.0f};
    if (!m_world->northUp() && len2 > 0.001f) {
        const float len = std::sqrt(len2);
        rot = {look.x / len, look.y / len};
    } else if (!m_world->northUp()) {
        rot = m_view.facing;
    }
    *world = CompassCompassToWorld(m_layout.disc, centre, rot, point);
    return true;
}
