// The base agent view.
#include "game/agentview/avagent.h"

#include <cmath>
#include <limits>

#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "game/agentview/av.h"
#include "game/agentview/avint.h"
#include "game/agentview/avmanager.h"

namespace {

// Both constants bound the angles of AvViewWrapAngle, whose result lies from -pi to pi.
constexpr float AV_VIEW_PI = 3.14159265358979f;
constexpr float AV_VIEW_TWO_PI = 6.28318530717959f;
// In radians. A remaining turn smaller than this is finished in one go by CAvView::Update.
constexpr float AV_VIEW_ONE_DEGREE = 0.017453292f;
// Turn rate per radian of difference (20 / pi), and the least rate.
constexpr float AV_VIEW_TURN_RATE = 6.3661976f;
// In radians per second. The proportional rate falls below it once the difference is under about
// 0.785 radians (5 / 6.3662), a quarter of pi, so the last part of a turn runs at a constant speed
// instead of creeping.
constexpr float AV_VIEW_TURN_MIN = 5.0f;
// Kept squared so that Update can compare it with a squared distance and needs no root.
constexpr float AV_VIEW_NEAR_PLAYER_SQ = 1500.0f * 1500.0f;
// These three belong together: start plus span must equal far (4750 + 250 = 5000), or the fade
// jumps at the outer edge instead of reaching 0 there.
constexpr float AV_VIEW_FADE_FAR = 5000.0f;
constexpr float AV_VIEW_FADE_START = 4750.0f;
constexpr float AV_VIEW_FADE_SPAN = 250.0f;
// The plate bits that show a plate without the near-player rule.
constexpr uint32_t AV_VIEW_PLATE_ANY = 0x598;

// Brings the difference of two angles to the shorter way round. Turning from -3.0 to 3.0 gives
// 6.0, which becomes about -0.283: a short step back across pi instead of nearly a full circle.
float AvViewWrapAngle(float a) {
    while (a > AV_VIEW_PI)
        a -= AV_VIEW_TWO_PI;
    while (a < -AV_VIEW_PI)
        a += AV_VIEW_TWO_PI;
    return a;
}

// An agent without a direction counts as facing along +x, so the callers get a vector that is not
// zero for their atan2 and forward vectors.
MathVec2 AvViewAgentDirection(uint32_t agentId) {
    MathVec2 d = IAvHooks()->agentGetDirection(agentId);
    if (d.x == 0 && d.y == 0)
        d = {1, 0};
    return d;
}

// Forward and up from the direction and the ground.
void AvViewOrient(CAvView* view) {
    // World z grows downwards, so up is (0, 0, -1). This upright pair stands unless the view is
    // ground aligned or its model's effect flags ask for pitch.
    MathVec3 forward = {view->m_direction.x, view->m_direction.y, 0};
    MathVec3 up = {0, 0, -1};
    const bool aligned = (view->m_flags & AV_FLAG_GROUND_ALIGNED) != 0;
    const bool pitches = view->m_model && (IAvHooks()->modelGetEffectFlags(view->m_model) & 0x100);
    if (aligned || pitches) {
        const MathVec3& n = view->m_groundNormal;
        // A ground-aligned view takes the whole normal and so leans in every direction with the
        // slope.
        if (aligned) {
            up = n;
        } else {
            // A pitching view keeps just the part of the normal along its heading, so it tips
            // forward and back but does not roll. With normal (0.6, 0, -0.8), heading (1, 0) gives
            // up = (0.6, 0, -0.8), while heading (0, 1) gives (0, 0, -1).
            const float f2 = forward.x * forward.x + forward.y * forward.y;
            const float along = f2 > 0 ? (forward.x * n.x + forward.y * n.y) / f2 : 0.0f;
            up = {along * forward.x, along * forward.y, 0};
            // Chooses z so that up has length 1 again; the clamp keeps rounding from putting a
            // negative number under the root.
            const float rest = 1.0f - (up.x * up.x + up.y * up.y);
            up.z = -std::sqrt(rest > 0 ? rest : 0.0f);
        }
        // forward = (up x forward) x up: perpendicular to up, in the plane
        // of the direction.
        const MathVec3 side = {up.y * forward.z - up.z * forward.y, up.z * forward.x - up.x * forward.z,
                               up.x * forward.y - up.y * forward.x};
        // For heading (1, 0) and up (0.6, 0, -0.8) this is (0.64, 0, 0.48), which normalises to
        // (0.8, 0, 0.6): the nose points down the slope.
        MathVec3 f = {side.y * up.z - side.z * up.y, side.z * up.x - side.x * up.z,
                      side.x * up.y - side.y * up.x};
        float len = f.x * f.x + f.y * f.y + f.z * f.z;
        // When the heading is parallel to up the product is zero and has no direction, so the flat
        // forward is kept.
        if (len > 0) {
            MathFastRecipSqrt(&len);
            forward = {f.x * len, f.y * len, f.z * len};
        }
    }
    // Stored even without a model, as AvViewPlace reads both from the view.
    view->m_forward = forward;
    view->m_up = up;
}

void AvViewPlace(CAvView* view) {
    AvViewOrient(view);
    if (view->m_model)
        IAvHooks()->modelSetPosition(view->m_model, view->m_position, view->m_forward, view->m_up);
}

// Does nothing while a ring exists, so a caller that wants another style must close the old ring
// first, as AvViewSetSelected does. The style comes from the view's own GetRingStyle.
void AvViewCreateRing(CAvView* view, bool selected) {
    if (!AvManagerIsShown() || view->m_ring)
        return;
    uint32_t color = 0, art = 2;
    view->GetRingStyle(selected, &color, &art);
    view->m_ring = IAvHooks()->ringCreate(view->Radius(), art);
    if (!view->m_ring)
        return;
    IAvHooks()->ringPlace(view->m_ring, view->m_position.x, view->m_position.y, view->m_plane,
                        view->m_direction);
    IAvHooks()->ringSetColor(view->m_ring, color);
}

void AvViewCloseRing(CAvView* view) {
    if (view->m_ring) {
        IAvHooks()->ringClose(view->m_ring);
        view->m_ring = nullptr;
    }
}

// The plate rule of a flag word.
void AvViewPlateRule(uint32_t flags, bool* shown, bool* plate) {
    // The order decides: hidden beats everything, then the bits that show a plate regardless of
    // the player, and last the near plate, which needs both near bits and no veto. The second
    // result is true just for that last kind.
    if (flags & AV_FLAG_HIDDEN) {
        *shown = *plate = false;
    } else if (flags & AV_VIEW_PLATE_ANY) {
        *shown = true;
        *plate = false;
    } else {
        *shown = *plate = !(flags & AV_FLAG_NO_NEAR_PLATE) && (flags & AV_FLAG_NEAR_PLAYER) &&
                          (flags & AV_FLAG_NEAR_PLATE);
    }
}

// Hover wins over selection when both flags are set.
int32_t AvViewPlateStyle(uint32_t flags) {
    return (flags & AV_FLAG_HOVERED) ? -4 : (flags & AV_FLAG_SELECTED) ? -5 : -6;
}

bool AvViewPlateShown(uint32_t flags) {
    bool shown, plate;
    AvViewPlateRule(flags, &shown, &plate);
    return shown;
}

// Floating texts go out only while views are shown, for a view near the
// camera whose fade limit is at least 2.
bool AvViewTextsAllowed(const CAvView* view) {
    // Tests the fade limit, not the current fade, so a view that is partly faded by distance alone
    // still sends its texts.
    return AvManagerIsShown() && AvGetViewDistance(&view->m_position) <= AV_VIEW_FADE_FAR &&
           view->m_fadeLimit >= 2;
}

}  // namespace

CAvView::CAvView(uint32_t agentId, uint32_t type) : m_agentId(agentId), m_type(type) {
    // Infinity equals no real coordinate, so the first AvViewGetGround call cannot match the
    // stored point and has to ask the map.
    m_queryPoint[0] = m_queryPoint[1] = std::numeric_limits<float>::infinity();
    m_queryPoint[2] = 0;
    // Agent 0 has nothing to read from, so such a view keeps its default members. For a real agent
    // the height starts at 0; Update or AvViewSetModel later puts it on the ground.
    if (agentId) {
        const AgentPoint p = IAvHooks()->agentGetPoint(agentId);
        m_position = {p.position.x, p.position.y, 0};
        m_plane = p.plane;
        const MathVec2 v = IAvHooks()->agentGetVelocity(agentId);
        m_velocity = {v.x, v.y, 0};
        m_direction = AvViewAgentDirection(agentId);
        m_facing = std::atan2(m_direction.y, m_direction.x);
        m_forward = {m_direction.x, m_direction.y, 0};
    }
    // A view born while the views are hidden must start with the flag, since it was not there when
    // the others were told.
    if (!AvManagerIsShown())
        m_flags |= AV_FLAG_HIDDEN;
}

CAvView::~CAvView() {
    // The selection has to let go of a view before it is destroyed. The other two links are simply
    // taken out of their lists below.
    ASSERT_TEXT(!m_selectLink.IsLinked(), "!m_selectLink.IsLinked()");
    if (m_model)
        IAvHooks()->modelClose(m_model);
    m_model = nullptr;
    AvViewCloseRing(this);
    // Listeners that were told of a plate must hear that it is gone; a view whose flags show none
    // sends nothing.
    if (AvViewPlateShown(m_flags))
        IAvBroadcastValue(AV_MSG_PLATE_GONE, m_agentId);
    m_typeLink.Unlink();
    m_trackLink.Unlink();
}

void CAvView::GetRingStyle(bool, uint32_t* color, uint32_t* art) {
    *color = 0;
    *art = 2;
}

void CAvView::GetNamePlate(AvPlate* plate, AvPlateExtra* extra) {
    if (plate)
        *plate = AvPlate{};
    if (extra)
        *extra = AvPlateExtra{};
}

void CAvView::FinishPending() {}

void CAvView::OnEvent(uint32_t) {}

void CAvView::OnTrigger(IAgentView::CTrigger*) {}

// Any shared bit between the wanted kinds and the view's flags is a match. The priority is
// optional and is 0 here.
bool CAvView::Query(uint32_t kind, uint32_t* priority) {
    if (priority)
        *priority = 0;
    return (kind & m_flags) != 0;
}

// A fully faded view cannot be hit. The distance is read as the limit and overwritten on a hit, so
// a caller can pass one variable through several views and end with the nearest.
bool CAvView::RayTest(const MathVec3& origin, const MathVec3& direction, float* distance) {
    if (!m_fade)
        return false;
    return AvUtilRayCylinder(origin, direction, m_position.x, m_position.y, m_position.z, Radius(),
                             Height(), distance);
}

// Turns first, then moves, because the model is placed once from both results. The player distance
// and the ring come last and use the new position.
void CAvView::Update(float dt) {
    const AvTestHooks* env = IAvHooks();
    // Turning.
    bool turned = false;
    const MathVec2 dir = AvViewAgentDirection(m_agentId);
    // The facing has arrived: the turn flags set by the last turning frame are dropped here, one
    // frame after the final step.
    if (dir.x == m_direction.x && dir.y == m_direction.y) {
        if (m_flags & (AV_FLAG_TURN_UP | AV_FLAG_TURN_DOWN))
            AvViewSetFlag(this, AV_FLAG_TURN_UP | AV_FLAG_TURN_DOWN, false);
    } else {
        const float target = std::atan2(dir.y, dir.x);
        const float d = AvViewWrapAngle(target - m_facing);
        // Copies the agent's direction exactly. The stepped direction below comes from cos and sin
        // and may differ by rounding, so without this the equality test above might not succeed
        // and the turn would not end.
        if (std::fabs(d) < AV_VIEW_ONE_DEGREE) {
            m_facing = target;
            m_direction = dir;
        } else {
            // The speed is proportional to what is left. One radian turns at 6.37 radians a
            // second, so a frame of 0.05 s moves about 0.32; half a radian would give 3.18 and is
            // raised to 5.
            float rate = std::fabs(d * AV_VIEW_TURN_RATE);
            if (rate < AV_VIEW_TURN_MIN)
                rate = AV_VIEW_TURN_MIN;
            float step = dt * rate;
            // Keeps a long frame from swinging past the target.
            if (step > std::fabs(d))
                step = std::fabs(d);
            m_facing = AvViewWrapAngle(m_facing + (d > 0 ? step : -step));
            m_direction = {std::cos(m_facing), std::sin(m_facing)};
        }
        // The sign of the remaining difference names the sense of the turn; the two flags exclude
        // each other.
        const uint32_t set = d > 0 ? AV_FLAG_TURN_UP : AV_FLAG_TURN_DOWN;
        m_flags = (m_flags & ~(AV_FLAG_TURN_UP | AV_FLAG_TURN_DOWN)) | set;
        turned = true;
    }

    // Moving.
    bool moved = false;
    const AgentPoint p = env->agentGetPoint(m_agentId);
    // The agent's position is taken over as it is; just the velocity is smoothed, by averaging it
    // with the agent's. From rest to 288 it goes 144, 216, 252.
    if (p.position.x != m_position.x || p.position.y != m_position.y) {
        const MathVec2 v = env->agentGetVelocity(m_agentId);
        m_velocity.x = (m_velocity.x + v.x) * 0.5f;
        m_velocity.y = (m_velocity.y + v.y) * 0.5f;
        moved = true;
    } else if (m_velocity.x != 0 || m_velocity.y != 0 || m_plane != 0) {
        // A view that stopped loses its velocity at once. On a plane other than 0 this branch runs
        // every frame while it stands, so its ground keeps being looked up there.
        m_velocity.x = m_velocity.y = 0;
        moved = true;
    }
    if (moved) {
        m_plane = p.plane;
        m_position.x = p.position.x;
        m_position.y = p.position.y;
        // Comes after x, y and the plane are set, because the ground is looked up at the new
        // point.
        m_position.z = AvViewGetGround(this, &m_position, m_plane, &m_groundNormal);
    }

    if ((turned || moved) && m_model)
        AvViewPlace(this);

    const MathVec3* player = AvManagerGetPlayerPoint();
    const float dx = m_position.x - player->x, dy = m_position.y - player->y,
                dz = m_position.z - player->z;
    // A full three-dimensional distance below 1500 units. The change goes through AvViewSetFlag,
    // so walking near or away can also show or remove the name plate.
    const bool nearPlayer = dx * dx + dy * dy + dz * dz < AV_VIEW_NEAR_PLAYER_SQ;
    if (nearPlayer != ((m_flags & AV_FLAG_NEAR_PLAYER) != 0))
        AvViewSetFlag(this, AV_FLAG_NEAR_PLAYER, nearPlayer);

    if (m_ring)
        env->ringPlace(m_ring, m_position.x, m_position.y, m_plane, m_direction);
}

// ---------------------------------------------------------------------------

void AvViewSetModel(CAvView* view, HModel model) {
    const AvTestHooks* env = IAvHooks();
    if (view->m_model)
        env->modelClose(view->m_model);
    // The view holds its own duplicate, which it closes itself or hands over in
    // AvViewReleaseModel; the caller's handle stays with the caller. Passing null leaves the view
    // without a model and its sizes as they were.
    view->m_model = model ? env->modelDuplicate(model) : nullptr;
    if (!view->m_model)
        return;
    // Sizes are stored already multiplied by the scale; AvViewSetScale relies on this when it
    // corrects them by a ratio.
    for (uint32_t i = 0; i < 3; ++i) {
        float a = 0, b = 0;
        env->modelGetSize(view->m_model, i, &a, &b);
        view->m_size[i] = {a * view->m_scale, b * view->m_scale};
    }
    // A new model is read anew.
    view->m_queryPoint[0] = std::numeric_limits<float>::infinity();
    view->m_position.z = AvViewGetGround(view, &view->m_position, view->m_plane, &view->m_groundNormal);
    AvViewPlace(view);
    // AvViewUpdateFade sends just changes, so a model arriving while the view is already partly
    // faded has to be told here.
    if (view->m_fade != 255)
        env->modelSetFade(view->m_model, view->m_fade);
}

// Hands the model to the manager instead of closing it. The member is cleared so that the
// destructor does not close the same handle again.
void AvViewReleaseModel(CAvView* view) {
    ASSERT_TEXT(view->m_model, "m_model");
    AvManagerReleaseModel(view->m_model);
    view->m_model = nullptr;
}

// Rescales by the ratio to the old scale, so repeated calls do not pile up: from 2 to 3 the ratio
// is 1.5, and a size of 20 becomes 30. A scale of 0 means 1, which also keeps the next ratio from
// dividing by zero. With model false the model's own scale is left alone.
void AvViewSetScale(CAvView* view, float scale, bool model) {
    if (scale == 0)
        scale = 1.0f;
    const float ratio = scale / view->m_scale;
    for (AvSizePair& pair : view->m_size) {
        pair.a *= ratio;
        pair.b *= ratio;
    }
    view->m_scale = scale;
    if (model && view->m_model)
        IAvHooks()->modelSetScale(view->m_model, scale);
}

// Takes effect at the next AvViewUpdateFade, which works out the fade from it.
void AvViewSetFadeLimit(CAvView* view, uint8_t limit) {
    view->m_fadeLimit = limit;
}

// With this flag the fade limit also counts in cinematic mode, where it is otherwise ignored.
void AvViewSetScripted(CAvView* view, bool on) {
    AvViewSetFlag(view, AV_FLAG_SCRIPTED_FADE, on);
}

void AvViewSetGroundAligned(CAvView* view, bool on) {
    AvViewSetFlag(view, AV_FLAG_GROUND_ALIGNED, on);
    // Drops the remembered point so that the height and normal are read again even though the view
    // has not moved.
    view->m_queryPoint[0] = std::numeric_limits<float>::infinity();
    view->m_position.z = AvViewGetGround(view, &view->m_position, view->m_plane, &view->m_groundNormal);
    AvViewPlace(view);
}

// Changing flags through here keeps the name plate in step with them. A call that changes nothing
// returns early and sends no message.
void AvViewSetFlag(CAvView* view, uint32_t bits, bool on) {
    const uint32_t oldFlags = view->m_flags;
    const uint32_t newFlags = on ? oldFlags | bits : oldFlags & ~bits;
    if (newFlags == oldFlags)
        return;
    // The new word is stored before the refresh, so GetNamePlate and the listeners see the view in
    // its new state.
    view->m_flags = newFlags;
    AvViewRefreshPlate(view, oldFlags, newFlags, false);
}

// Applies the plate rule to both flag words and sends the difference: gone, shown or changed.
// Force repeats the message for a visible plate whose look is the same, for instance when its text
// changed; it does not show a plate that the rule hides.
void AvViewRefreshPlate(CAvView* view, uint32_t oldFlags, uint32_t newFlags, bool force) {
    bool oldShown, oldPlate, shown, plate;
    AvViewPlateRule(oldFlags, &oldShown, &oldPlate);
    AvViewPlateRule(newFlags, &shown, &plate);
    if (oldShown && !shown) {
        IAvBroadcastValue(AV_MSG_PLATE_GONE, view->m_agentId);
        return;
    }
    const int32_t style = AvViewPlateStyle(newFlags);
    if (!force && style == AvViewPlateStyle(oldFlags) && shown == oldShown && plate == oldPlate)
        return;
    if (!shown)
        return;
    const bool hovered = (newFlags & AV_FLAG_HOVERED) != 0;
    AvPlate record{};
    AvPlateExtra extra{};
    // The extra text is asked for just while hovered; otherwise the zeroed record goes out.
    view->GetNamePlate(&record, hovered ? &extra : nullptr);
    if (!record.text)
        return;
    const bool selected = (newFlags & AV_FLAG_SELECTED) != 0;
    const bool nearPlate = plate && !selected;
    AvPlateMsg msg{};
    msg.agentId = view->m_agentId;
    // A plain near plate uses the record's own value; a selected view, or one shown without the
    // near rule, is forced.
    msg.forced = (!plate || selected) ? 1 : record.forced;
    msg.forcedAgain = msg.forced;
    msg.text = record.text;
    msg.style = style;
    msg.color = nearPlate ? record.nearColor : record.color;
    msg.word = record.word;
    msg.hovered = hovered ? 0x100 : 0;
    msg.extraText = extra.text;
    msg.extra[0] = extra.words[1];
    msg.extra[1] = extra.words[3];
    // The message lives on the stack, so its address is valid for the length of this call alone.
    IAvHooks()->broadcast(shown != oldShown ? AV_MSG_PLATE_SHOWN : AV_MSG_PLATE_CHANGED, &msg,
                        sizeof(msg), 0);
}

void AvViewSetHover(CAvView* view, bool on) {
    if (on == ((view->m_flags & AV_FLAG_HOVERED) != 0))
        return;
    // The test for 0 keeps a view without an agent from passing as the player when no player agent
    // is set.
    const bool player = view->m_agentId && view->m_agentId == AvManagerGetPlayerAgent();
    const bool selected = (view->m_flags & AV_FLAG_SELECTED) != 0;
    if (on) {
        if (!player && view->m_model)
            IAvHooks()->modelAddEffect(view->m_model, 5);
        // A selected view already has its selection ring, which hovering must neither replace nor,
        // below, close.
        if (!selected)
            AvViewCreateRing(view, false);
    } else {
        if (!player && view->m_model)
            IAvHooks()->modelRemoveEffect(view->m_model, 5);
        if (!selected)
            AvViewCloseRing(view);
    }
    AvViewSetFlag(view, AV_FLAG_HOVERED, on);
}

void AvViewSetSelected(CAvView* view, bool on) {
    if (on == ((view->m_flags & AV_FLAG_SELECTED) != 0))
        return;
    if (on) {
        // A hover ring may be there, and AvViewCreateRing would leave it in place, so it has to go
        // first.
        AvViewCloseRing(view);
        AvViewCreateRing(view, true);
        AvViewSetFlag(view, AV_FLAG_SELECTED, true);
    } else {
        AvViewSetFlag(view, AV_FLAG_SELECTED, false);
        AvViewCloseRing(view);
        // The pointer is still on the view, so the plain ring that the selection had replaced
        // comes back.
        if (view->m_flags & AV_FLAG_HOVERED)
            AvViewCreateRing(view, false);
    }
}

void AvViewSetTargeted(CAvView* view, bool on) {
    AvViewSetFlag(view, AV_FLAG_TARGETED, on);
}

// Remembers the last point, plane, height and normal, so a standing view does not ask the map
// again. The height is returned and the normal is optional.
float AvViewGetGround(CAvView* view, const MathVec3* point, uint32_t plane, MathVec3* normal) {
    const bool samePoint = point->x == view->m_queryPoint[0] && point->y == view->m_queryPoint[1] &&
                           plane == view->m_queryPlane;
    // After a failed query on a plane other than 0, even the remembered point is asked again.
    const bool retry = plane != 0 && (view->m_flags & AV_FLAG_GROUND_FAILED);
    if (!samePoint || retry) {
        float altitude = 0;
        MathVec3 n = {0, 0, -1};
        // A quarter of the view's radius goes into the query.
        if (IAvHooks()->mapQueryAltitude(point->x, point->y, plane, view->Radius() * 0.25f, &altitude,
                                       &n)) {
            view->m_queryPoint[0] = point->x;
            view->m_queryPoint[1] = point->y;
            view->m_queryPlane = plane;
            view->m_flags &= ~AV_FLAG_GROUND_FAILED;
            view->m_groundNormal = n;
            // One unit above the ground, as z grows downwards: an altitude of -100 gives -101.
            view->m_groundZ = altitude - 1.0f;
        } else {
            // The remembered point and ground stay untouched, so the caller gets the last known
            // height and the new point is asked for again next time.
            view->m_flags |= AV_FLAG_GROUND_FAILED;
        }
    }
    if (normal)
        *normal = view->m_groundNormal;
    return view->m_groundZ;
}

void AvViewGetVelocity(CAvView* view, MathVec3* out) {
    const float ground = AvViewGetGround(view, &view->m_position, view->m_plane, nullptr);
    *out = {view->m_velocity.x, view->m_velocity.y, (view->m_position.z - ground) / 0.1f};
}

// A point on the model is used just while the view is drawn. Otherwise, or when the model lacks
// the point, the middle of the body serves: at z -100 with height 80 that is -140.
void AvViewGetActionPoint(CAvView* view, uint32_t pointId, MathVec3* out) {
    if ((view->m_flags & AV_FLAG_DRAWN) && view->m_model && AvUtilGetActionPoint(view->m_model, pointId, out))
        return;
    *out = {view->m_position.x, view->m_position.y, view->m_position.z - view->Height() * 0.5f};
}

void AvViewUpdateFade(CAvView* view) {
    const float d = AvGetViewDistance(&view->m_position);
    uint8_t target;
    if (d > AV_VIEW_FADE_FAR) {
        target = 0;
    } else {
        // Cinematic mode shows views at full strength whatever their limit, except those with the
        // scripted flag.
        int32_t t = (AvIsCinematic() && !(view->m_flags & AV_FLAG_SCRIPTED_FADE)) ? 255 : view->m_fadeLimit;
        if (d > AV_VIEW_FADE_START) {
            // Falls linearly to 0 over the span. A limit of 200 at distance 4875 loses 125 * 200 /
            // 250 = 100 and gives 100.
            t -= (int32_t)std::lround((d - AV_VIEW_FADE_START) * (float)t / AV_VIEW_FADE_SPAN);
            if (t < 0)
                t = 0;
        }
        target = (uint8_t)t;
    }
    // The model is told just when the value changes.
    if (view->m_fade != target) {
        view->m_fade = target;
        if (view->m_model)
            IAvHooks()->modelSetFade(view->m_model, target);
    }
}

void AvViewShowText(CAvView* view, uint32_t kind, const wchar_t* text, const float* value, uint32_t a,
                    uint32_t b) {
    // The text is required even when the message is then dropped. It is passed on as a pointer,
    // not copied here.
    ASSERT_TEXT(text, "text");
    if (!AvViewTextsAllowed(view))
        return;
    struct {
        uint32_t agentId, kind;
        const wchar_t* text;
        float value;
        uint32_t a, b;
    } msg = {view->m_agentId, kind, text, value ? *value : 0.0f, a, b};
    IAvHooks()->broadcast(AV_MSG_TEXT, &msg, sizeof(msg), 0);
}

void AvViewShowNumber(CAvView* view, uint32_t a, uint32_t b, uint32_t c) {
    if (!AvViewTextsAllowed(view))
        return;
    // The receiver reads this layout by position: c stands second, and b comes before a at the
    // end. The order of the members must not change on its own.
    struct {
        uint32_t agentId, c;
        const wchar_t* text;
        uint32_t words[5];
        uint32_t b, a;
    } msg = {view->m_agentId, c, nullptr, {0, 0, 0, 0, 0}, b, a};
    IAvHooks()->broadcast(AV_MSG_NUMBER, &msg, sizeof(msg), 0);
}

void AvViewShowMarker(CAvView* view, const wchar_t* text, uint32_t a, uint32_t b, uint32_t c) {
    if (!AvViewTextsAllowed(view))
        return;
    struct {
        uint32_t agentId, c;
        const wchar_t* text;
        uint32_t a, b;
        uint32_t words[5];
    } msg = {view->m_agentId, c, text, a, b, {0, 0, 0, 0, 0}};
    IAvHooks()->broadcast(AV_MSG_MARKER, &msg, sizeof(msg), 0);
}

// Tests the ray at one place, where it passes closest to the axis seen from above. The tolerance
// grows with depth, so distant, small-looking views are easier to hit.
bool AvViewCylinderTest(const CAvView* view, const MathVec3& origin, const MathVec3& direction,
                        float limit, float widening) {
    const float dx = direction.x, dy = direction.y;
    const float ox = origin.x - view->m_position.x, oy = origin.y - view->m_position.y;
    // Negative on purpose: the offsets run from the view to the ray's origin, so dividing by it
    // turns the depth positive for views ahead. An origin 100 before the view with dx 1 gives -100
    // / -1 = 100.
    const float e = -(dx * dx + dy * dy);
    const float height = view->Height();
    float f;
    if (e == 0) {
        // A ray with no horizontal part (the camera straight down): it
        // meets the axis' neighbourhood only where it passes, at its
        // horizontal distance from the axis; the height is then along z.
        if (std::sqrt(ox * ox + oy * oy) > view->Radius())
            return false;
        if (direction.z == 0)
            return false;
        // The depths at which the ray is between the cylinder's ends.
        const float top = view->m_position.z - height, bottom = view->m_position.z;
        const float t1 = (top - origin.z) / direction.z, t2 = (bottom - origin.z) / direction.z;
        f = t1 < t2 ? t1 : t2;
        const float far = t1 < t2 ? t2 : t1;
        if (far < 0)
            return false;
        // The origin already lies between the ends, so the hit is at once.
        if (f < 0)
            f = 0;
        return f <= limit;
    }
    f = (dx * ox + dy * oy) / e;
    if (f > limit)
        return false;
    // With widening 0.05 a view at depth 100 gains 5: a radius of 20 then accepts 25, and the
    // height band grows by 5 at both ends.
    const float g = f * widening;
    const float perpendicular = std::fabs((dx * oy - dy * ox) / e);
    if (view->Radius() + g < perpendicular)
        return false;
    const float z = origin.z + f * direction.z;
    return z >= view->m_position.z - height - g && z <= view->m_position.z + g;
}

// Distance is the limit on entry and the hit on return, in multiples of the direction's length; a
// miss leaves it untouched. The cylinder reaches from z up to z - height.
bool AvUtilRayCylinder(const MathVec3& origin, const MathVec3& direction, float x, float y, float z,
                       float radius, float height, float* distance) {
    float t1, t2;
    if (direction.x == 0 && direction.y == 0) {
        // Straight down or up: inside the circle the ray crosses the ends.
        const float ox = origin.x - x, oy = origin.y - y;
        if (direction.z == 0 || ox * ox + oy * oy > radius * radius)
            return false;
        // For a cylinder at z 0 with height 80 and an origin at -500 looking down with direction.z
        // 1, the ends are at 420 and 500, and the result is 420.
        t1 = (z - height - origin.z) / direction.z;
        t2 = (z - origin.z) / direction.z;
        float nearT = t1 < t2 ? t1 : t2;
        const float farT = t1 < t2 ? t2 : t1;
        if (farT < 0)
            return false;
        if (nearT < 0)
            nearT = 0;
        if (nearT > *distance)
            return false;
        *distance = nearT;
        return true;
    }
    const MathCircle circle = {x, y, radius};
    if (!MathIntersectLineCircle(circle, {origin.x, origin.y}, {direction.x, direction.y}, &t1, &t2))
        return false;
    if (t1 > *distance && t2 > *distance)
        return false;
    const float top = z - height;
    const float z1 = origin.z + t1 * direction.z, z2 = origin.z + t2 * direction.z;
    // A miss when both crossings of the circle lie above the top or both below the base. One above
    // and one below still counts, because the ray then passes through the body in between.
    if ((z1 < top && z2 < top) || (z1 > z && z2 > z))
        return false;
    *distance = t1 < t2 ? t1 : t2;
    return true;
}
