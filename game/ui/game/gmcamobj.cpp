/*
 * Picks one camera controller from a set of mode flags and turns what it writes into the view of
 * each frame. Controllers share m_params, which outlives them, so the old one is detached before
 * the next is made. A new agent or marker rebuilds the controller, while a mode flag does so only
 * when the chosen kind differs. Update advances the shake, feeds held rotation to the controller
 * and lets it run, then computes the view and fades the player's character by the distance between
 * eye and look-at.
 */
#include "game/ui/game/gmcamobj.h"

#include <cmath>

#include "base/os/oserr.h"
#include "base/rtl/log.h"

// Row order is the precedence, as the loop stops at the first flag set. Mouse look and outpost
// have no row, so either flag alone gives the follow kind.
GmCamKind GmCamKindForModes(const uint8_t modes[GMCAM_MODES]) {
    static const struct {
        GmCamMode mode;
        GmCamKind kind;
    } s_gmCamKindOrder[] = {
        {GMCAM_MODE_FREE_FLY, GMCAM_KIND_FREE_FLY},       {GMCAM_MODE_OVERVIEW, GMCAM_KIND_OVERVIEW},
        {GMCAM_MODE_OBSERVER, GMCAM_KIND_OBSERVER},       {GMCAM_MODE_CINEMATIC, GMCAM_KIND_CINEMATIC},
        {GMCAM_MODE_DEATH, GMCAM_KIND_DEATH_ORBIT},       {GMCAM_MODE_DUEL, GMCAM_KIND_DUEL},
        {GMCAM_MODE_MOUSE_WALK, GMCAM_KIND_MOUSE_WALK_FOLLOW}, {GMCAM_MODE_DRIVE, GMCAM_KIND_DRIVE_FOLLOW},
        {GMCAM_MODE_KEY_WALK, GMCAM_KIND_KEY_WALK_FOLLOW},
    };
    for (const auto& entry : s_gmCamKindOrder)
        if (modes[entry.mode])
            return entry.kind;
    return GMCAM_KIND_FOLLOW;
}

bool GmCamIsDuelSkill(uint32_t mapId, uint32_t skill) {
    if (mapId != 686 && mapId != 687 && mapId != 688)
        return false;
    return (skill >= 2310 && skill <= 2327) || (skill >= 2401 && skill <= 2408) || skill == 2410;
}

// Opacity rises in a straight line from 0 at 55 units to 255 at 65; the limits are compared
// squared, so the root is taken only between them. A squared distance of 3249 is 57 units and
// gives 2 / 10 * 255 = 51.
uint8_t GmCamFadeAlpha(float distanceSquared, bool* fade) {
    if (!(distanceSquared < 4225.0f)) {  // infinite or NaN included
        *fade = false;
        return 255;
    }
    *fade = true;
    if (distanceSquared <= 3025.0f)
        return 0;
    // The exact root: the table one is off by up to half a percent, which
    // moves the opacity by several steps at this scale (60 units: 131, not 128).
    const float d = std::sqrt(distanceSquared);
    const float alpha = (d - 55.0f) / 10.0f * 255.0f;
    return alpha >= 255.0f ? 255 : (uint8_t)MathRoundToUnsigned(alpha);
}

MathVec3 Vec3SplineBlend(float t, const MathVec3& p0, const MathVec3& p1, const MathVec3& p2) {
    const float w = 0.75f * t * t - 0.25f * t * t * t;
    return Vec3Add(Vec3Add(Vec3Scale(p2, w + t / 2), Vec3Scale(p0, w - t / 2)), Vec3Scale(p1, 1 - 2 * w));
}

// Smaller z is higher. back points from the eye to the look-at, so subtracting it puts the eye
// behind and above: ground -30 and yaw 0 give a look-at z of -110 and an eye z of about -199.
void GmCamGetDefaultView(float x, float y, float groundZ, float yaw, MathVec3* eye, MathVec3* lookAt) {
    const float pitch = 0.224f;
    *lookAt = {x, y, groundZ - 80.0f};
    const MathVec3 back{std::cos(yaw) * std::cos(pitch), std::sin(yaw) * std::cos(pitch), std::sin(pitch)};
    *eye = Vec3Sub(*lookAt, Vec3Scale(back, 400.0f));
}

GmCamObject::GmCamObject(const GmCamHost* host) : m_host(host) {
    CamParamsInit(&m_params, m_defaultFov);
    ResetObject();
}

GmCamObject::~GmCamObject() {
    if (m_controller)
        m_controller->Detach(&m_params);
}

void GmCamObject::Reset() {
    for (uint8_t& mode : m_modes)
        mode = 0;
    ResetObject();
}

// No controller is made here, so Update writes no view until a later call reaches Rebuild. m_kind
// goes back to follow, which fits flags that are all off.
void GmCamObject::ResetObject() {
    if (m_controller) {
        m_controller->Detach(&m_params);
        m_controller.reset();
    }
    m_agent = 0;
    m_effects.clear();
    CamParamsReset(&m_params, m_defaultFov);
    m_rotateSpeed = {0, 0};
    // ComputeView falls back on these two points when a view is vertical, so their own x and y
    // must differ.
    m_lastEye = {1, 1, 1};
    m_lastTarget = {0, 0, 0};
    m_shakeTime = m_jitterMagnitude = m_shakeSmooth = 0;
    m_shakeMagnitude = m_shakePeriod = m_shakePhase = 0;
    m_shakePrev = m_shakeCur = m_shakeNext = {0, 0, 0};
    m_fadedAgent = 0;
    m_fadeAlpha = 255;
    m_reverse = false;
    m_kind = GMCAM_KIND_FOLLOW;
}

void GmCamObject::SetMode(uint32_t mode, bool on) {
    ASSERT_TEXT(mode < GMCAM_MODES, "mode < arrsize(s_mode)");
    // The flag is stored even when a stronger one hides it: death set during free fly can take
    // effect once free fly goes off.
    m_modes[mode] = on ? 1 : 0;
    const GmCamKind kind = GmCamKindForModes(m_modes);
    if (kind == m_kind)
        return;
    m_kind = kind;
    Rebuild();
}

bool GmCamObject::GetMode(uint32_t mode) const {
    ASSERT_TEXT(mode < GMCAM_MODES, "mode < arrsize(s_mode)");
    return m_modes[mode] != 0;
}

void GmCamObject::Rebuild() {
    if (m_controller) {
        m_controller->Detach(&m_params);
        m_controller.reset();
    }
    if (m_kind == GMCAM_KIND_FREE_FLY) {
        m_controller = m_host->make(&m_params, GMCAM_KIND_FREE_FLY, 0, 0, 0);
        return;
    }
    if (m_kind == GMCAM_KIND_OBSERVER || m_kind == GMCAM_KIND_OVERVIEW) {
        // SetAgent and SetMarker each clear the other's id, so at most one is set; with neither
        // there is no controller.
        if (m_agent || m_marker)
            m_controller = m_host->make(&m_params, m_kind, m_agent, m_agent ? 0 : m_marker, 0);
        return;
    }
    // The fallback to follow leaves m_kind alone, so a later SetAgent with a valid agent gets the
    // kind the flags chose.
    if (!m_agent || !m_host->agentValid(m_agent)) {
        m_controller = m_host->make(&m_params, GMCAM_KIND_FOLLOW, m_agent, 0, m_faceAgent);
        return;
    }
    switch (m_kind) {
    case GMCAM_KIND_CINEMATIC:
    case GMCAM_KIND_DEATH_ORBIT:
    case GMCAM_KIND_DUEL:
        m_controller = m_host->make(&m_params, m_kind, m_agent, 0, 0);
        return;
    case GMCAM_KIND_DRIVE_FOLLOW:
    case GMCAM_KIND_KEY_WALK_FOLLOW:
    case GMCAM_KIND_MOUSE_WALK_FOLLOW:
        m_controller = m_host->make(&m_params, m_kind, m_agent, 0, m_faceAgent);
        break;
    default:
        m_controller = m_host->make(&m_params, GMCAM_KIND_FOLLOW, m_agent, 0, m_faceAgent);
        break;
    }
    // Only the follow kinds get here; a new controller has heard of no effects yet.
    if (m_controller)
        for (const auto& entry : m_effects)
            m_controller->OnEffectAdded(entry.second.skill);
}

void GmCamObject::SetAgent(uint32_t agent) {
    m_agent = agent;
    m_marker = 0;
    Rebuild();
}

void GmCamObject::ForgetAgent(uint32_t agent) {
    if (agent != m_agent)
        return;
    m_agent = 0;
    // A cinematic keeps its controller, which from now on gets agent 0 in Update.
    if (m_kind != GMCAM_KIND_CINEMATIC)
        Rebuild();
}

void GmCamObject::SetMarker(uint32_t marker) {
    m_agent = 0;
    m_marker = marker;
    Rebuild();
}

void GmCamObject::SetFaceAgent(uint32_t agent) {
    if (agent && agent != m_agent && agent != m_faceAgent)
        m_faceAgent = agent;
    else if (m_faceAgent)
        m_faceAgent = 0;
    else
        return;
    Rebuild();
}

void GmCamObject::AddEffect(uint32_t effectId, uint32_t skill, uint32_t level) {
    // The mode goes first, so that the controller made for the duel, not the one it replaces, is
    // told of the effect.
    if (GmCamIsDuelSkill(m_host->mapId(), skill))
        SetMode(GMCAM_MODE_DUEL, true);
    m_effects[effectId] = {skill, level};
    if (m_controller)
        m_controller->OnEffectAdded(skill);
}

void GmCamObject::RemoveEffect(uint32_t effectId) {
    // An unknown id keeps this skill, which lies outside the duel ranges, so the duel mode stays
    // as it is.
    uint32_t skill = GMCAM_NO_SKILL;
    const auto found = m_effects.find(effectId);
    if (found != m_effects.end()) {
        skill = found->second.skill;
        if (m_controller)
            m_controller->OnEffectRemoved(skill);
        // Erased before the mode changes, since leaving the duel may build a follow controller
        // that replays the table.
        m_effects.erase(found);
    }
    if (GmCamIsDuelSkill(m_host->mapId(), skill))
        SetMode(GMCAM_MODE_DUEL, false);
}

void GmCamObject::Mouse(uint32_t buttons, float dx, float dy) {
    if (m_params.flags & CAM_FLAG_INVERT_Y)
        dy = -dy;
    if (m_controller)
        m_controller->OnMouse(&m_params, buttons, dx, dy);
    m_params.sinceRotate = 0;
}

void GmCamObject::Wheel(float clicks) {
    if (m_controller)
        m_controller->OnWheel(&m_params, clicks);
    m_params.sinceRotate = 0;
}

void GmCamObject::SetRotateSpeed(float x, float y) {
    // The sign is settled here, so Update hands the speed straight to OnMouse; going through Mouse
    // would flip it twice.
    m_rotateSpeed = {x, (m_params.flags & CAM_FLAG_INVERT_Y) ? -y : y};
}

void GmCamObject::SetReverse(bool on) {
    if (on && m_modes[GMCAM_MODE_FREE_FLY])
        return;
    m_reverse = on;
}

void GmCamObject::SetFov(float degrees) {
    m_defaultFov = degrees * 3.14159265f / 180.0f;
}

void GmCamObject::SetMouseSensitivity(float factor) {
    m_sensitivity = factor > 0.001f ? factor : 0.001f;
}

void GmCamObject::Shake(float magnitude, float seconds) {
    m_jitterMagnitude = magnitude;
    m_shakeTime = seconds;
}

void GmCamObject::ShakeSmooth(float magnitude, float period, float seconds) {
    m_shakeMagnitude = magnitude;
    // A nonzero m_shakeSmooth selects the spline; a period of 0 leaves it off, so the division in
    // Update is not reached.
    m_shakePeriod = m_shakeSmooth = period;
    m_shakePhase = 0;
    m_shakePrev = DrawOffset(magnitude);
    m_shakeCur = DrawOffset(magnitude);
    m_shakeNext = DrawOffset(magnitude);
    m_jitterMagnitude = 0;
    m_shakeTime = seconds;
}

MathVec3 GmCamObject::DrawOffset(float magnitude) {
    const float x = (m_host->randomFloat() - 0.5f) * magnitude;
    const float y = (m_host->randomFloat() - 0.5f) * magnitude;
    const float z = (m_host->randomFloat() - 0.5f) * magnitude;
    return {x, y, z};
}

void GmCamObject::ComputeView(bool allowReverse, MathVec3* eye, MathVec3* lookAt, float* fov) {
    *eye = allowReverse && m_reverse ? m_params.reverseEye.current : m_params.eye.current;
    *lookAt = m_params.lookAt.current;
    *fov = m_params.fov.current;
    ASSERT_TEXT(*fov != 0.0f, "*fov != 0.0f");
    if (m_shakeTime != 0) {
        // One offset moves both points, so the shake shifts the view without turning it.
        const MathVec3 offset = m_shakeSmooth != 0
                                    ? Vec3SplineBlend(m_shakePhase, m_shakePrev, m_shakeCur, m_shakeNext)
                                    : DrawOffset(m_jitterMagnitude);
        *eye = Vec3Add(*eye, offset);
        *lookAt = Vec3Add(*lookAt, offset);
    }
    // An eye exactly above or below the look-at has no direction on the ground, so the last usable
    // pair is repeated.
    if (lookAt->x == eye->x && lookAt->y == eye->y) {
        *eye = m_lastEye;
        *lookAt = m_lastTarget;
    } else {
        m_lastEye = *eye;
        m_lastTarget = *lookAt;
    }
}

void GmCamObject::GetView(MathVec3* eye, MathVec3* lookAt, float* fov) {
    ASSERT_TEXT(eye, "position");
    ASSERT_TEXT(lookAt, "target");
    ASSERT_TEXT(fov, "fov");
    *eye = {0, 0, 0};
    *lookAt = {0, 0, 0};
    *fov = 0;
    // This does not advance the shake, but a jitter draws anew on each call.
    ComputeView(true, eye, lookAt, fov);
}

void GmCamObject::Fade(const MathVec3& eye, const MathVec3& lookAt) {
    for (const auto& entry : m_effects)
        if (entry.second.skill == GMCAM_SKILL_NO_FADE)
            return;
    bool fade = false;
    const uint8_t alpha = GmCamFadeAlpha(Vec3LengthSquared(Vec3Sub(eye, lookAt)), &fade);
    const uint32_t agent = fade ? m_host->playerAgent() : 0;
    if (agent == m_fadedAgent && alpha == m_fadeAlpha)
        return;
    // Past the fade range agent is 0, so the character faded last is put back to full opacity and
    // shown.
    if (m_fadedAgent && m_fadedAgent != agent && m_host->agentValid(m_fadedAgent)) {
        m_host->setFade(m_fadedAgent, 255);
        m_host->setOwnHidden(false);
    }
    if (agent && m_host->agentValid(agent)) {
        m_host->setFade(agent, alpha);
        m_host->setOwnHidden(alpha == 0);
    }
    m_fadedAgent = agent;
    m_fadeAlpha = alpha;
}

void GmCamObject::Update(float dt, MathVec3* eye, MathVec3* lookAt, float* fov) {
    // 1. Shake bookkeeping.
    if (m_shakeTime == 0 && m_shakeSmooth != 0) {
        m_jitterMagnitude = m_shakeSmooth = 0;
        m_shakeMagnitude = m_shakePeriod = m_shakePhase = 0;
        m_shakePrev = m_shakeCur = m_shakeNext = {0, 0, 0};
    }
    if (m_shakeTime != 0) {
        // The time stops at exactly 0, the value that the tests here and in ComputeView take for
        // no shake.
        m_shakeTime = m_shakeTime > dt ? m_shakeTime - dt : 0;
        if (m_shakeSmooth != 0) {
            m_shakePhase += dt / m_shakePeriod;
            // A long frame can cross several spans: a period of 0.1 and a dt of 0.25 bring a phase
            // of 0 to 2.5, so two offsets are drawn and 0.5 stays.
            while (m_shakePhase > 1) {
                m_shakePrev = m_shakeCur;
                m_shakeCur = m_shakeNext;
                m_shakeNext = DrawOffset(m_shakeMagnitude);
                m_shakePhase -= 1;
            }
        }
    }
    if (!m_controller)
        return;
    if (m_rotateSpeed.x != 0 || m_rotateSpeed.y != 0) {
        m_controller->OnMouse(&m_params, 4, m_rotateSpeed.x * dt * 1600, m_rotateSpeed.y * dt * 1600);
        m_params.sinceRotate = 0;
    }
    if (!m_controller->Update(&m_params, dt, m_agent))
        return;
    ComputeView(true, eye, lookAt, fov);
    Fade(*eye, *lookAt);
}
