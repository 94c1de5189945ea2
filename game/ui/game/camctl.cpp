/*
 * Steers the game camera with one controller per situation: following, driving, walking, death,
 * cinematic or observing. CamMakeController picks the controller, whose constructor may adapt the
 * CamParams to it; each Update then sets goals and limits, which all but the cinematic hand to
 * CamParamsUpdate, and Detach restores what the next controller relies on. Agents, character,
 * markers and settings are reached through one CamCtlWorld, which CamCtlSetWorld must supply
 * before controllers are used. The close-up latch and its click count belong to no controller, so
 * they outlast a change of controller.
 */
#include "game/ui/game/camctl.h"

#include <cmath>
#include <limits>

#include "base/os/oserr.h"
#include "base/rtl/log.h"

namespace {

// Borrowed, not owned: whoever sets the world must keep it alive for as long as controllers run.
const CamCtlWorld* s_camCtlWorld = nullptr;
// While set, CamCtlLimitsByForm holds the camera at a distance of 1 to 2, whatever the form.
bool s_camCloseUpLatch = false;
// Outward wheel clicks gathered while latched. CloseUpUpdate lets the count decay and releases the
// latch once it is above 2.
float s_camCloseUpCount = 0.0f;

const CamCtlWorld& CamCtl() {
    ASSERT_TEXT(s_camCtlWorld, "s_camCtlWorld");
    return *s_camCtlWorld;
}

// With free look on, the character's facing and the view's yaw are not tied to each other.
bool CamCtlTurnFollows(const CamParams& params) {
    return !(params.flags & CAM_FLAG_FREE_LOOK);
}

// Uses the yaw goal and not the smoothed yaw, so the character faces the final direction at once
// while the view is still turning.
void CamCtlTurnCharacter(const CamParams& params) {
    if (CamCtlTurnFollows(params))
        CamCtl().charSetDirection({std::cos(params.yawGoal), std::sin(params.yawGoal)});
}

// The latch takes precedence over the big form. The near limit of 25 is also the value
// CamCtlCloseUpWheel compares with to set the latch, so the two must change together.
void CamCtlLimitsByForm(CamParams* params, bool bigForm) {
    if (s_camCloseUpLatch) {
        params->distanceMax = 2;
        params->distanceMin = 1;
    } else if (bigForm) {
        params->distanceMax = 550;
        params->distanceMin = 400;
    } else {
        params->distanceMax = 900;
        params->distanceMin = 25;
    }
}

// Run by the follow controllers' constructors: the new controller starts from the saved yaw and
// distance instead of the goals the previous one left behind, and the persist flag is turned on
// again.
void CamCtlCarryOver(CamParams* params) {
    params->flags |= CAM_FLAG_PERSIST;
    params->yawGoal = params->persistYaw;
    params->distanceGoal = params->persistDistance;
}

// The angle of the smoothed view (look-at minus eye).
float CamCtlViewYaw(const CamParams& params) {
    // An eye at (0, 0) looking at (0, 5) gives a yaw of pi/2. Positions that are not finite give
    // no usable angle, so callers test either the positions or the result.
    return std::atan2(params.lookAt.current.y - params.eye.current.y, params.lookAt.current.x - params.eye.current.x);
}

// The close-up wheel: zooming fully in latches; while latched, outward
// clicks count toward the release.
void CamCtlCloseUpWheel(CamParams* params, float clicks, bool turn) {
    // The click that sets the latch is not counted toward its release. While latched, inward
    // clicks are dropped and outward ones, which are negative, are added as positive amounts; the
    // distance goal stays as it is.
    if (!s_camCloseUpLatch) {
        CamOnWheel(params, clicks);
        if (turn)
            CamCtlTurnCharacter(*params);
        if (params->distanceGoal == 25.0f)
            s_camCloseUpLatch = true;
    } else if (clicks < 0) {
        s_camCloseUpCount += -clicks;
    }
}

// The target point of the follow controllers.
MathVec3 CamCtlFollowTarget(uint32_t agent, bool bigForm, bool raised, bool plain) {
    // Subtracting from z raises the point. The big form wins over the raised view and aims 150
    // ahead of the agent and 180 up. Otherwise the point lies at 0.92 of the agent's height: 92 up
    // for a height of 100, or 125 when plain is set and the agent has character flag 13.
    const CamCtlWorld& w = CamCtl();
    MathVec3 p = w.agentPosition(agent);
    const MathVec2 d = w.agentDirection(agent);
    const float h = w.agentHeight(agent);
    if (bigForm) {
        p.x += 150 * d.x;
        p.y += 150 * d.y;
        p.z -= 180;
    } else if (raised) {
        p.z -= 80;
    } else {
        p.z -= 0.92f * h;
        if (plain && (w.agentCharFlags(agent) & (1u << 13)))
            p.z -= 0.33f * h;
    }
    return p;
}

// What the follow controllers share: the big form (skill 2504) and the
// raised view (skill 3401), the close-up latch's release and the view
// direction kept on leaving.
class CamFollowForm : public CamControllerBase {
public:
    void OnEffectAdded(uint32_t skill) override { SetEffect(skill, true); }
    void OnEffectRemoved(uint32_t skill) override { SetEffect(skill, false); }

protected:
    // Remembers just the two skills that change the framing and ignores the others. The next
    // Update picks the change up through the limits and the target point.
    void SetEffect(uint32_t skill, bool on) {
        if (skill == 2504)
            m_bigForm = on;
        else if (skill == 3401)
            m_raised = on;
    }

    // Three outward clicks while latched release the latch with one more
    // click outward; the count decays meanwhile.
    void CloseUpUpdate(CamParams* params, float dt) {
        // The count loses 0.5 a second, so the clicks need not be quick but must not be far apart.
        // Two clicks decay to 1.5 after a second, and a third then makes 2.5, enough for the
        // release.
        if (!s_camCloseUpLatch)
            return;
        if (s_camCloseUpCount > 2) {
            // The latch has to be cleared first. While it is set, CamCtlLimitsByForm would apply
            // the close-up limits again and OnWheel would count the click instead of zooming.
            s_camCloseUpLatch = false;
            s_camCloseUpCount = 0;
            CamCtlLimitsByForm(params, m_bigForm);
            OnWheel(params, -1);
        } else if (s_camCloseUpCount > 0) {
            s_camCloseUpCount = s_camCloseUpCount > 0.5f * dt ? s_camCloseUpCount - 0.5f * dt : 0;
        }
    }

    // Makes the yaw and its goal equal to the direction now on screen, so the view does not go on
    // turning toward an old goal. Under the persist flag the saved yaw is updated too, and
    // CamCtlCarryOver hands it to the next follow controller. Before the view has finite positions
    // the yaw is left alone.
    void RestoreView(CamParams* params) {
        if (std::isfinite(params->eye.current.x) && std::isfinite(params->lookAt.current.x)) {
            params->yawGoal = params->yaw = CamCtlViewYaw(*params);
            if (params->flags & CAM_FLAG_PERSIST)
                params->persistYaw = params->yawGoal;
        }
        CamCtlLimitsByForm(params, m_bigForm);
    }

    // Both start off in each new controller, so effects already active must be reported to it
    // again through OnEffectAdded.
    bool m_bigForm = false, m_raised = false;
};

// Follows an agent while keeping the character's facing and the view together. A valid face agent
// overrides this and holds the view on the line from the followed agent to it.
class CamFollow : public CamFollowForm {
public:
    CamFollow(CamParams* params, uint32_t faceAgent) : m_faceAgent(faceAgent) {
        CamCtlCarryOver(params);
        // The saved yaw gives way to the character's facing unless the user rotated or reset the
        // view within the last quarter second.
        if (params->sinceRotate > 0.25f && params->sinceReset > 0.25f) {
            const MathVec2 facing = CamCtl().charDirection();
            params->yawGoal = std::atan2(facing.y, facing.x);
        }
    }

    bool Update(CamParams* params, float dt, uint32_t agent) override {
        // An invalid agent ends the update before any parameter is touched; false tells the caller
        // that no view was made.
        if (!CamCtl().agentValid(agent))
            return false;
        CloseUpUpdate(params, dt);
        const MathVec2 d = CamCtl().agentDirection(agent);
        float rate = 6;
        if (m_faceAgent && CamCtl().agentValid(m_faceAgent)) {
            const MathVec3 from = CamCtl().agentPosition(agent), to = CamCtl().agentPosition(m_faceAgent);
            params->yawGoal = std::atan2(to.y - from.y, to.x - from.x);
            if (params->flags & CAM_FLAG_PERSIST)
                params->persistYaw = params->yawGoal;
            rate = 3;
        } else {
            // These are times since an event, so the smaller one is the more recent. A rotation 1
            // second ago and walking 3 seconds ago mean that the user turned the view after
            // walking.
            const bool userTurned =
                params->sinceRotate <= params->sinceWalk || params->sinceClick <= params->sinceWalk;
            if (userTurned) {
                // After a user turn this just records whether the view is off the character's
                // facing; nothing is turned yet.
                m_turning = OffFacing(*params);
            } else {
                // Once m_turning is true it stays true in this branch, so the character keeps
                // taking the agent's direction until a user turn evaluates the flag anew. The yaw
                // goal follows just when the character has turned recently.
                if (!m_turning)
                    m_turning = OffFacing(*params);
                if (m_turning) {
                    CamCtl().charSetDirection(d);
                    if (CamCtl().charTurnedRecently())
                        CamYawFromDirection(params, d);
                }
            }
        }
        // Applied in each update, ahead of the smoothing, so a change of form or latch takes
        // effect in the same step.
        CamCtlLimitsByForm(params, m_bigForm);
        CamParamsUpdate(params, dt, rate, CamCtlFollowTarget(agent, m_bigForm, m_raised, true), d,
                        CamCtl().defaultFov());
        return true;
    }

    void OnMouse(CamParams* params, uint32_t flags, float dx, float dy) override {
        // The base call moves the yaw goal first; the character is then turned to the new goal. In
        // the other order it would lag one mouse event behind.
        CamControllerBase::OnMouse(params, flags, dx, dy);
        CamCtlTurnCharacter(*params);
    }
    void OnWheel(CamParams* params, float clicks) override { CamCtlCloseUpWheel(params, clicks, true); }
    void Detach(CamParams* params) override { CamCtlLimitsByForm(params, m_bigForm); }

private:
    // True from a difference of one degree upward. The difference is wrapped, so angles just
    // either side of the seam at pi count as close together.
    static bool OffFacing(const CamParams& params) {
        const MathVec2 facing = CamCtl().charDirection();
        const float delta = CamWrapAngle(params.yawGoal - std::atan2(facing.y, facing.x));
        return std::fabs(delta) >= 0.017453292f;
    }

    // Zero stands for no agent to face.
    uint32_t m_faceAgent;
    bool m_turning = true;
};

// Follows with the view swinging slowly behind the direction of travel, unless the user prefers to
// keep the view or has just turned it.
class CamDriveFollow : public CamFollowForm {
public:
    explicit CamDriveFollow(CamParams* params, uint32_t faceAgent) : m_faceAgent(faceAgent) {
        CamCtlCarryOver(params);
        // Taken at the start so that the first Update does not mistake an already kept view for a
        // change and call RestoreView.
        m_keepView = Keep(*params);
    }

    bool Update(CamParams* params, float dt, uint32_t agent) override {
        if (!CamCtl().agentValid(agent))
            return false;
        const MathVec2 d = CamCtl().agentDirection(agent);
        float rate = 0.7f;
        if (m_faceAgent && CamCtl().agentValid(m_faceAgent)) {
            const MathVec3 from = CamCtl().agentPosition(agent), to = CamCtl().agentPosition(m_faceAgent);
            params->yawGoal = std::atan2(to.y - from.y, to.x - from.x);
            rate = 3;
        } else {
            const bool keep = Keep(*params);
            if (!keep) {
                CamYawFromDirection(params, d);
            } else {
                // On the change to a kept view, the goal is still the direction of travel.
                // RestoreView moves it to where the view now stands; without that, the faster rate
                // of 8 would swing the camera round to the old goal.
                if (!m_keepView)
                    RestoreView(params);
                rate = 8;
            }
            m_keepView = keep;
        }
        CamCtlLimitsByForm(params, m_bigForm);
        CamParamsUpdate(params, dt, rate, CamCtlFollowTarget(agent, m_bigForm, m_raised, false), d,
                        CamCtl().defaultFov());
        return true;
    }

    // Rotates the view without turning the character. At a sensitivity of 1, each unit of movement
    // is 0.08 degrees, so 100 units make 8 degrees. While there is an agent to face, the mouse is
    // ignored.
    void OnMouse(CamParams* params, uint32_t, float dx, float dy) override {
        if (m_faceAgent)
            return;
        const float k = CamCtl().sensitivity() * 0.0013962634f;
        if (dx != 0)
            CamRotateYaw(params, k * -dx, false);
        if (dy != 0)
            CamRotatePitch(params, k * -dy, false);
    }
    void OnWheel(CamParams*, float) override {}
    void Detach(CamParams* params) override { RestoreView(params); }

private:
    // A rotation or reset keeps the view for one second even when the preference is off.
    static bool Keep(const CamParams& params) {
        return CamCtl().keepViewPreference() || params.sinceRotate < 1 || params.sinceReset < 1;
    }

    uint32_t m_faceAgent;
    bool m_keepView = false;
};

// Pulls back from the agent and circles it slowly until the user touches the mouse or wheel. The
// height offset goes on settling after the circling has stopped.
class CamDeathOrbit : public CamControllerBase {
public:
    explicit CamDeathOrbit(CamParams* params, uint32_t agent) {
        const MathVec2 d = CamCtl().agentDirection(agent);
        m_startFacing = std::atan2(d.y, d.x);
        const float a = CamCtlViewYaw(*params);
        const float kPi = 3.14159265f;
        // Chooses the shorter way round from the view's yaw to the agent's facing. A view at 0 and
        // a facing of 1 give +1; a view at -3 and a facing of 3 give -1, because the short way
        // crosses the seam at pi. A yaw that is not a number fails both comparisons and gives +1.
        m_direction = ((a < m_startFacing) != (std::fabs(m_startFacing - a) < kPi)) ? -1.0f : 1.0f;
        params->distanceMin = 150;
        // Turns off the saving of the view while this camera runs; CamCtlCarryOver sets the flag
        // again and takes up the saved yaw and distance when a follow camera returns.
        params->flags &= ~CAM_FLAG_PERSIST;
        params->curvePitchNear = 0.2617994f;
        params->curvePitchFar = 0.7853982f;
        params->pitchMode = 0;
        params->curveNear = 150;
        params->curveFar = 700;
        params->heightGoal = 0;
        params->yawGoal = std::isfinite(a) ? a : params->yawGoal;
        params->distanceGoal = 700;
    }

    bool Update(CamParams* params, float dt, uint32_t agent) override {
        if (!CamCtl().agentValid(agent))
            return false;
        // At 0.04 radians a second, a full circle takes about 157 seconds.
        if (m_orbiting)
            CamRotateYaw(params, dt * 0.04f * m_direction, false);
        // The offset moves toward 0.92 of the agent's height at 100 units a second and stops
        // exactly there instead of overshooting. For a height of 50 it reaches -46 in 0.46
        // seconds; the target is read each time, so a changed height is followed.
        const float wanted = -0.92f * CamCtl().agentHeight(agent);
        const float step = 100 * dt;
        if (m_heightOffset < wanted)
            m_heightOffset = m_heightOffset + step < wanted ? m_heightOffset + step : wanted;
        else
            m_heightOffset = m_heightOffset - step > wanted ? m_heightOffset - step : wanted;
        params->heightGoal = m_heightOffset;
        CamParamsUpdate(params, dt, 0.2f, CamCtl().agentPosition(agent), CamCtl().agentDirection(agent),
                        CamCtl().defaultFov());
        return true;
    }
    void OnMouse(CamParams* params, uint32_t flags, float dx, float dy) override {
        StopOrbit(params);
        CamControllerBase::OnMouse(params, flags, dx, dy);
    }
    void OnWheel(CamParams* params, float clicks) override {
        StopOrbit(params);
        CamControllerBase::OnWheel(params, clicks);
    }
    // Puts back the ordinary near limit. The distance goal and pitch curve stay, and the follow
    // controllers set both limits again in their own updates.
    void Detach(CamParams* params) override { params->distanceMin = 25; }
    bool Orbiting() const { return m_orbiting; }

private:
    // The circling does not start again for this controller. Pitch mode changes from 0 to 1 just
    // once; another mode is left as it is.
    void StopOrbit(CamParams* params) {
        m_orbiting = false;
        if (params->pitchMode == 0)
            params->pitchMode = 1;
    }
    float m_startFacing = 0, m_direction = 1, m_heightOffset = 0;
    bool m_orbiting = true;
};

// Takes eye, look-at point and field of view straight from the world's cinematic and writes them
// into the parameters itself, without CamParamsUpdate. The mouse and wheel have no effect
// meanwhile.
class CamCinematic : public CamControllerBase {
public:
    bool Update(CamParams* params, float dt, uint32_t) override {
        MathVec3 eye{}, lookAt{};
        float fov = 0;
        // Bit 2 of the answer asks for smoothing toward the new view, bit 1 says the cinematic is
        // over. A field of view of zero means there is no camera, and is tested before any value
        // is used.
        const uint32_t flags = CamCtl().cineCamera(dt, &eye, &lookAt, &fov);
        if (fov == 0.0f) {
            // No camera from the cinematic at all: keep the last view.
            LogMsgA(LOG_WARNING, "Camera: the cinematic gave no field of view; cinematic view ended");
            CamCtl().setMode(GMCAM_MODE_CINEMATIC, false);
            return false;
        }
        // The eye mirrored through the look-at point in the plane, at the same height: an eye at
        // (0, 0, -50) looking at (10, 0, 0) gives (20, 0, -50).
        const MathVec3 reverse{2 * lookAt.x - eye.x, 2 * lookAt.y - eye.y, eye.z};
        if (flags & 2) {
            CamSmoothOrbitUpdate(&params->eye, dt, eye, lookAt);
            CamSmoothOrbitUpdate(&params->reverseEye, dt, reverse, lookAt);
            CamSmoothPointUpdate(&params->lookAt, lookAt, dt, std::numeric_limits<float>::infinity(), 10, true);
            CamSmoothValueUpdate(&params->fov, dt, fov);
        } else {
            // A cut sets the current value and the goal together, so no leftover smoothing carries
            // the old shot into the new one.
            params->eye = {eye, eye};
            params->reverseEye = {reverse, reverse};
            params->lookAt = {lookAt, lookAt};
            params->fov = {fov, fov};
        }
        if (flags & 1) {
            // The cinematic ended, or its script went away (a dropped
            // connection): leave cinematic mode rather than hold the frame.
            LogMsgA(LOG_VERBOSE, "Camera: cinematic ended, leaving the cinematic view");
            CamCtl().setMode(GMCAM_MODE_CINEMATIC, false);
        }
        return true;
    }
    void OnMouse(CamParams*, uint32_t, float, float) override {}
    void OnWheel(CamParams*, float) override {}
};

// After a minute without clicks and actions, and never zoomed by the user,
// the walking cameras drift in to 275 at 5 units a second.
void CamCtlAutoZoom(CamParams* params, float dt) {
    // An infinite time since the last zoom means the user has not zoomed; a single zoom makes it
    // finite and stops the drift.
    if (params->sinceAction > 60 && params->sinceClick >= 60 && std::isinf(params->sinceZoom) &&
        params->distanceGoal > 275) {
        // Both amounts are negative, so the larger is the shorter move. With the goal at 275.02
        // and a step of -0.08, the rest of -0.02 is used and the goal lands on 275 instead of
        // passing it.
        const float step = -5 * dt, rest = 275 - params->distanceGoal;
        CamZoom(params, step > rest ? step : rest, false);
    }
}

// Walking by keys: the view turns to the character's facing.
class CamKeyWalkFollow : public CamFollowForm {
public:
    explicit CamKeyWalkFollow(CamParams* params) { CamCtlCarryOver(params); }

    bool Update(CamParams* params, float dt, uint32_t agent) override {
        if (!CamCtl().agentValid(agent))
            return false;
        CloseUpUpdate(params, dt);
        // For a quarter second after a rotation or reset the user's yaw stands. After that the
        // view takes the character's facing, unless free look is on.
        if (params->sinceRotate > 0.25f && params->sinceReset > 0.25f && CamCtlTurnFollows(*params)) {
            const MathVec2 facing = CamCtl().charDirection();
            params->yawGoal = std::atan2(facing.y, facing.x);
            if (params->flags & CAM_FLAG_PERSIST)
                params->persistYaw = params->yawGoal;
        }
        m_timeInMode += dt;
        CamCtlAutoZoom(params, dt);
        CamCtlLimitsByForm(params, m_bigForm);
        CamParamsUpdate(params, dt, 8, CamCtlFollowTarget(agent, m_bigForm, m_raised, false),
                        CamCtl().agentDirection(agent), CamCtl().defaultFov());
        return true;
    }
    void OnMouse(CamParams* params, uint32_t flags, float dx, float dy) override {
        CamControllerBase::OnMouse(params, flags, dx, dy);
        // The opposite direction to Update: a mouse turn moves the yaw goal first and the
        // character follows it, so the next Update reads back a facing that already agrees.
        CamCtlTurnCharacter(*params);
    }
    // Passes false, so zooming while walking by keys does not turn the character.
    void OnWheel(CamParams* params, float clicks) override { CamCtlCloseUpWheel(params, clicks, false); }
    void Detach(CamParams* params) override { CamCtlLimitsByForm(params, m_bigForm); }

private:
    float m_timeInMode = 0;
};

// Walking by the mouse: the view turns behind the agent.
class CamMouseWalkFollow : public CamFollowForm {
public:
    explicit CamMouseWalkFollow(CamParams* params) { CamCtlCarryOver(params); }

    // Unlike the key-walking camera, it does not run CloseUpUpdate. A latch set earlier still
    // holds the close-up limits here, but its click count neither decays nor releases it.
    bool Update(CamParams* params, float dt, uint32_t agent) override {
        if (!CamCtl().agentValid(agent))
            return false;
        const MathVec2 d = CamCtl().agentDirection(agent);
        if (params->sinceRotate > 0.25f && params->sinceReset > 0.25f)
            CamYawFromDirection(params, d);
        CamCtlAutoZoom(params, dt);
        CamCtlLimitsByForm(params, m_bigForm);
        CamParamsUpdate(params, dt, 0.8f, CamCtlFollowTarget(agent, m_bigForm, m_raised, false), d,
                        CamCtl().defaultFov());
        return true;
    }
    void OnMouse(CamParams*, uint32_t, float, float) override {}
    void OnWheel(CamParams*, float) override {}
    // The view may still be turning behind the agent at this point, so the direction on screen is
    // what gets kept.
    void Detach(CamParams* params) override { RestoreView(params); }
};

// Watches an agent or a map marker from above.
class CamObserver : public CamControllerBase {
public:
    // A nonzero agent is watched and the marker ignored; with agent zero the marker's position is
    // used, 100 above the ground there.
    CamObserver(CamParams* params, uint32_t agent, uint32_t marker) : m_agent(agent) {
        const bool placed = std::isfinite(params->lookAt.current.x) && std::isfinite(params->lookAt.current.y) &&
                            std::isfinite(params->lookAt.current.z);
        MathVec2 at{};
        if (agent) {
            m_goal = CamCtl().agentPosition(agent);
            m_goal.z -= 100;
        } else if (CamCtl().markerGet(marker, &at)) {
            m_goal = {at.x, at.y, CamCtl().altitude(at.x, at.y) - 100};
        } else {
            // Markers come from the server: without its record keep the view.
            LogMsgA(LOG_WARNING, "Camera: no record for map marker %u; the view stays", marker);
            m_goal = placed ? params->lookAt.current : MathVec3{0, 0, -100};
        }
        // A view already in place glides from its present look-at point to the goal. Without one
        // the point starts on the goal, so there is nothing to glide from.
        m_point.current = placed ? params->lookAt.current : m_goal;
        m_point.goal = m_goal;
        params->distanceMin = 150;
        params->flags |= CAM_FLAG_NO_SIGHT | CAM_FLAG_GROUND_100;
        params->distanceMax = 1400;
        // The persist flag tells that a follow camera was active before. Just then are the pitch
        // curve, yaw and distance set up for watching; without the flag, as after a death orbit,
        // the present ones carry on.
        if (params->flags & CAM_FLAG_PERSIST) {
            params->curvePitchNear = 0.2617994f;
            params->curvePitchFar = 0.6283185f;
            params->pitchMode = 0;
            params->curveNear = 150;
            params->curveFar = 1400;
            params->flags &= ~CAM_FLAG_PERSIST;
            params->heightGoal = 0;
            if (placed && std::isfinite(params->eye.current.x))
                params->yawGoal = CamCtlViewYaw(*params);
            params->distanceGoal = 700;
        }
    }

    bool Update(CamParams* params, float dt, uint32_t agent) override {
        // The agent must be the one given to the constructor, or zero for a marker. Watching
        // another agent takes a new controller.
        ASSERT_TEXT(agent == m_agent, "agent == m_agent");
        MathVec3 goal = m_goal;
        if (agent) {
            goal = CamCtl().agentPosition(agent);
            goal.z -= 100;
        }
        // Two stages of smoothing: the watched point itself glides toward the goal, then the
        // camera is updated around that gliding point. A moving agent's goal is read anew each
        // time, while a marker's stays as the constructor found it.
        CamSmoothPointUpdate(&m_point, goal, dt, std::numeric_limits<float>::infinity(), 2.5f, false);
        CamParamsUpdate(params, dt, 6, m_point.current, {0, 1}, CamCtl().defaultFov());
        return true;
    }
    // Undoes the flags and limits from the constructor; left in place, they would carry over into
    // the next controller.
    void Detach(CamParams* params) override {
        params->flags &= ~(CAM_FLAG_NO_SIGHT | CAM_FLAG_GROUND_100);
        params->distanceMax = 900;
        params->distanceMin = 25;
    }

private:
    uint32_t m_agent;
    MathVec3 m_goal{};
    CamSmoothPoint m_point{};
};

}  // namespace

// Stores the pointer without a check. Null is accepted here, but the next access through CamCtl()
// then fails its assertion.
void CamCtlSetWorld(const CamCtlWorld* world) {
    s_camCtlWorld = world;
}

bool CamCloseUpLatched() {
    return s_camCloseUpLatch;
}

float CamCloseUpCounter() {
    return s_camCloseUpCount;
}

// Resets the latch and the count without touching the limits in CamParams; those widen at the next
// call of CamCtlLimitsByForm.
void CamCloseUpClear() {
    s_camCloseUpLatch = false;
    s_camCloseUpCount = 0;
}

// Reads the sensitivity from the world, so a world must be set before mouse input arrives.
void CamControllerBase::OnMouse(CamParams* params, uint32_t flags, float dx, float dy) {
    CamOnMouse(params, flags, dx, dy, CamCtl().sensitivity());
}

void CamControllerBase::OnWheel(CamParams* params, float clicks) {
    CamOnWheel(params, clicks);
}

// The caller owns the result and must expect null for an unlisted kind. The constructors may
// change params at once, so the previous controller has to be detached before this call, or its
// Detach would overwrite the new settings. Arguments that a kind does not need are ignored.
std::unique_ptr<CamController> CamMakeController(CamParams* params, GmCamKind kind, uint32_t agent,
                                                 uint32_t marker, uint32_t faceAgent) {
    switch (kind) {
    case GMCAM_KIND_FOLLOW:
        return std::make_unique<CamFollow>(params, faceAgent);
    case GMCAM_KIND_DRIVE_FOLLOW:
        return std::make_unique<CamDriveFollow>(params, faceAgent);
    case GMCAM_KIND_DEATH_ORBIT:
        return std::make_unique<CamDeathOrbit>(params, agent);
    case GMCAM_KIND_KEY_WALK_FOLLOW:
        return std::make_unique<CamKeyWalkFollow>(params);
    case GMCAM_KIND_MOUSE_WALK_FOLLOW:
        return std::make_unique<CamMouseWalkFollow>(params);
    case GMCAM_KIND_CINEMATIC:
        return std::make_unique<CamCinematic>();
    case GMCAM_KIND_OBSERVER:
        return std::make_unique<CamObserver>(params, agent, marker);
    default:
        return nullptr;
    }
}

float CamOverviewTurnWeight(float sinceRotate) {
    if (sinceRotate >= 7)
        return 1;
    const float w = (sinceRotate - 2) * 0.2f;
    return w > 0 ? w : 0;
}
