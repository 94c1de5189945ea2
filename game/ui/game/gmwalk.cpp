// The walking controller: key states, tap windows, the mouse and the drive
// vector, and the per-frame step that turns them into movement requests.
#include "game/ui/game/gmwalk.h"

#include <cmath>

#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "base/rtl/time.h"
#include "engine/agent/agent.h"
#include "engine/event/event.h"
#include "engine/frame/frame.h"
#include "engine/gr/grtrans.h"
#include "engine/map/mapmission.h"
#include "engine/map/mapquery.h"
#include "game/agentview/av.h"
#include "game/char/charcli.h"
#include "game/char/charcmd.h"
#include "game/ui/game/gm.h"
#include "game/ui/game/gmcam.h"
#include "game/ui/game/gmwalk_int.h"

namespace {

// Key states.
enum : uint32_t {
    // These index both keys and taps and travel as the tap timer's parameter. WALK_KEYSTATES must
    // stay last, because it sizes the arrays and bounds the loops over them.
    WALK_KEY_AUTO_RUN,
    WALK_KEY_FORWARD,
    WALK_KEY_BACKWARD,
    WALK_KEY_STRAFE_A,
    WALK_KEY_STRAFE_B,
    WALK_KEY_TURN_A,
    WALK_KEY_TURN_B,
    WALK_KEYSTATES
};

// walkFlags.
constexpr uint32_t WALK_DOUBLE_TAP = 0x1;
// Set by the flushes. While it is set, the mouse, drive and key steps hold back their direction
// requests; a new key press, click or drive vector clears it.
constexpr uint32_t WALK_QUIET = 0x2;
// mouseFlags: the left button went down on the world and is held; the last
// reported state of buttons 1 and 2.
constexpr uint32_t WALK_MOUSE_LEFT_WALK = 0x1;
// Bit 0x1 is the left button, while 0x2 and 0x4 are the bits taken from the reported button state.
// Comparing the masked value with 0x1 asks whether left is held alone.
constexpr uint32_t WALK_MOUSE_BUTTONS = 0x7;

// The camera modes the controller switches.
constexpr uint32_t WALK_CAM_MODE_DRIVE = 3;
constexpr uint32_t WALK_CAM_MODE_KEY_WALK = 4;
constexpr uint32_t WALK_CAM_MODE_MOUSE_WALK = 6;

constexpr float WALK_TAP_WINDOW_SECONDS = 0.2f;
constexpr float WALK_DISTANCE = 768.0f;     // the target ahead of a direction request
constexpr float WALK_ABOUT_FACE_DISTANCE = 2.0f;
constexpr float WALK_TURN_RATE = 2.0943952f;     // radians per second at full rate (120 degrees)
// Targets lie 768 ahead, so a character walking straight gets a new one after about 768 - 256 =
// 512 units and does not run out of target.
constexpr float WALK_RESEND_RADIUS_SQ = 65536.0f;  // 256 units around the last target
// The drift is the squared distance between two unit vectors, 2 - 2 cos(angle). So 0.268 is a
// change of about 30 degrees, and 0.0003 below is about 1 degree.
constexpr float WALK_DRIFT_FAST = 0.268f;        // squared direction change re-sent after 250 ms
constexpr float WALK_DRIFT_SLOW = 0.0003f;       // ... after 500 ms, and for local updates
constexpr uint32_t WALK_DRIVE_INTERVAL_MS = 16;
constexpr uint32_t WALK_KEY_FAST_MS = 250;
constexpr uint32_t WALK_KEY_SLOW_MS = 500;
constexpr uint32_t WALK_LOCAL_UPDATE_MS = 50;
constexpr uint32_t WALK_MOUSE_WALK_MS = 749;      // re-sent when more time than this passed
constexpr uint32_t WALK_MOUSE_WALK_CAM_MS = 99;
constexpr uint32_t WALK_ABOUT_FACE_MOVING_MS = 499;
// Keeps a direction target apart from a ground point with the same coordinates, so neither kind of
// request is dropped as a repeat of the other.
constexpr uint32_t WALK_PLANE_DIRECTION = 0xFFFFFFFFu;  // the last target came from a direction request

// The input functions mostly just write here, and GmWalkUpdate turns the result into requests. All
// zero is the idle state, which is what GmWalkReset assigns.
struct GmWalkState {
    uint32_t walkFlags;
    uint8_t keys[WALK_KEYSTATES];
    // 1 while the key's double-tap window is open and its timer is pending.
    uint8_t taps[WALK_KEYSTATES];
    // A request waiting for a step; GmWalkUpdate clears it when it carries it out.
    bool aboutFace;
    uint32_t aboutFaceTime;  // 0: none
    uint32_t mouseFlags;
    MathVec2 cursor;
    // Both the time from which the next re-send is counted and the switch for mouse walking, which
    // is why a running walk must not hold 0.
    uint32_t mouseWalkTime;  // 0: none
    bool mouseWalkCam;
    MathVec2 drive;
    bool driveMode;
    uint32_t driveTime;  // 0: no drive request yet
    // The camera state last asked for, so the mode is set only when it changes.
    bool keyWalkCam;
    MathVec2 lastTarget;
    uint32_t lastPlane;
    // lastTurn is the turn the keys asked for, before the ramp; lastRate is the scaled rate last
    // passed to rotate.
    float lastForward, lastStrafe, lastTurn, lastRate;
    uint32_t lastSendTime;
    // Seconds spent turning while walking. Turning on the spot sets it to infinity, so walking off
    // in mid-turn goes on at full rate.
    float rampTime;
    uint32_t player;
};
GmWalkState s_walk = {};

// A clock reading that is never 0 (0 marks "none").
uint32_t WalkNowNonZero() {
    const uint32_t now = TimeGetCurrentMs();
    return now ? now : 1;
}

// The program's bindings.
uint32_t WalkRealControlledAgent() {
    return CharCliAgentGetControlled();
}

void WalkRealAgentPoint(uint32_t agent, MathVec2* position, uint32_t* plane) {
    const AgentPoint point = AgentGetPoint(agent);
    *position = point.position;
    *plane = point.plane;
}

MathVec2 WalkRealFacing() {
    float direction[2];
    CharCliGetDirection(direction);
    return {direction[0], direction[1]};
}

bool WalkRealStanding(uint32_t agent) {
    MathVec3 velocity;
    AvGetVelocity(&velocity, agent);
    return velocity.x == 0.0f && velocity.y == 0.0f && velocity.z == 0.0f;
}

bool WalkRealGroundAt(float x, float y, MathVec3* hit, uint32_t* plane) {
    MathVec3 start, direction;
    return GmWalkViewRay(x, y, &start, &direction) && MapIntersectSegment(start, direction, hit, plane);
}

void WalkRealSetTargetCursor(const MathVec3& point, uint32_t plane) {
    const AvMapPoint p = {point.x, point.y, plane};
    AvSetTargetCursor(&p);
}

bool WalkRealActionHeld(uint32_t action) {
    uint32_t index = 0, osKey = 0;
    // The index carries the enumeration from one call to the next. One held key is enough, so an
    // action bound to two keys stays held until both are up.
    while (FrameEnumRemappedKeys(action, &index, &osKey))
        if (FrameIsKeyDown(osKey))
            return true;
    return false;
}

bool WalkRealStartPoint(uint32_t index, MathVec3* point, uint32_t* plane) {
    const MapMissionStart* start = MapGetStartPoint(1, index);
    if (!start)
        return false;
    *point = {start->x, start->y, 0.0f};
    *plane = 0;
    return true;
}

// The initialisers are matched by position, so their order must follow the fields of GmWalkWorld.
// The walk-to-point entry drops the plane, as the client call takes only x and y.
const GmWalkWorld s_realWorld = {
    WalkRealControlledAgent,
    AvValidate,
    WalkRealAgentPoint,
    WalkRealFacing,
    WalkRealStanding,
    GmCamGetViewVector,
    GmCamSetMode,
    GmCamGetMode,
    GmCamIsFreeLook,
    GmCamNoteWalk,
    WalkRealGroundAt,
    WalkRealSetTargetCursor,
    WalkRealActionHeld,
    WalkRealStartPoint,
    CharCliWalkDirection,
    [](float x, float y, uint32_t) { CharCliWalkToPoint(x, y); },
    CharCliSetWalkDirection,
    CharCliRotate,
    CharCliWalkStop,
    CharCliSendMapPoint,
};
const GmWalkWorld* s_world = &s_realWorld;

MathVec2 WalkNormalized(const MathVec2& v) {
    MathVec2 out;
    MathNormalize2To(&out, v);
    return out;
}

float WalkDistanceSq(const MathVec2& a, const MathVec2& b) {
    const MathVec2 d = Vec2Sub(a, b);
    return d.x * d.x + d.y * d.y;
}

bool WalkQuiet() {
    return (s_walk.walkFlags & WALK_QUIET) != 0;
}

void WalkTapTimerEvent(const EventHdr*, const void* data) {
    GmWalkTapTimer(static_cast<const EventTimerPayload*>(data)->param);
}

void WalkOpenTapWindow(uint32_t code) {
    // The key code goes along as the timer's parameter, so windows of different keys run
    // separately and WalkCloseTapWindow can cancel just one.
    s_walk.taps[code] = 1;
    EventSetTimer(WALK_TAP_WINDOW_SECONDS, WalkTapTimerEvent, code);
}

void WalkCloseTapWindow(uint32_t code) {
    if (!s_walk.taps[code])
        return;
    s_walk.taps[code] = 0;
    EventKillTimer(WalkTapTimerEvent, code);
}

// Only records the request and its time; the next GmWalkUpdate sends it. With a mouse button held
// the request is dropped, but the tap window is closed all the same.
void WalkAboutFace() {
    WalkCloseTapWindow(WALK_KEY_BACKWARD);
    if (s_walk.mouseFlags & WALK_MOUSE_BUTTONS)
        return;
    s_walk.aboutFace = true;
    s_walk.aboutFaceTime = WalkNowNonZero();
}

// The camera's ground direction, as the character's facing.
MathVec2 WalkFaceCamera() {
    const MathVec2 view = WalkNormalized(s_world->viewVector());
    s_world->setDirection(view.x, view.y);
    return view;
}

void WalkSetTurn(float rate) {
    if (rate == s_walk.lastRate)
        return;
    s_walk.lastRate = rate;
    s_world->rotate(rate);
}

void WalkStop() {
    // No real target equals infinity, so the next request gets through the repeat checks even if
    // it aims where the last one did.
    s_walk.lastTarget = {INFINITY, INFINITY};
    s_walk.lastPlane = 0;
    s_world->walkStop();
}

void WalkSendDirection(const MathVec2& position, const MathVec2& direction, float distance, float forward, float strafe,
                   bool send) {
    const MathVec2 unit = WalkNormalized(direction);
    const MathVec2 target = Vec2Add(position, Vec2Scale(unit, distance));
    // From (100, 0) along (1, 0) the target is (868, 0). A character that has neither moved nor
    // changed direction gives the same point again, and the repeat is dropped.
    if (target.x == s_walk.lastTarget.x && target.y == s_walk.lastTarget.y && s_walk.lastPlane == WALK_PLANE_DIRECTION)
        return;
    // A local update is not remembered, or it would make the real request for the same target look
    // like a repeat.
    if (send) {
        s_walk.lastTarget = target;
        s_walk.lastPlane = WALK_PLANE_DIRECTION;
    }
    s_world->walkDirection(unit.x, unit.y, distance, forward, strafe, send);
}

void WalkMoveTo(const MathVec3& point, uint32_t plane) {
    // The plane belongs to the comparison, since the same x and y can lie on different planes.
    if (point.x == s_walk.lastTarget.x && point.y == s_walk.lastTarget.y && plane == s_walk.lastPlane)
        return;
    s_walk.lastTarget = {point.x, point.y};
    s_walk.lastPlane = plane;
    s_world->walkToPoint(point.x, point.y, plane);
}

// The quiet flush before a click or a move: auto-run off and one step that
// sends nothing.
void WalkFlushQuietly() {
    // The flag has to be set before the step, which reads it once at its start. Zero seconds keep
    // the turn ramp where it is.
    s_walk.walkFlags |= WALK_QUIET;
    s_walk.keys[WALK_KEY_AUTO_RUN] = 0;
    GmWalkUpdate(0.0f);
}

// Step 2: walking towards the held left button's cursor. Re-sent after 750
// ms, after 100 ms once the mouse-walk camera runs.
void WalkStepMouse(uint32_t now, const MathVec2& position, bool quiet) {
    // Unsigned subtraction gives the right span even when the millisecond clock wraps between the
    // two readings.
    const uint32_t elapsed = now - s_walk.mouseWalkTime;
    if (!(elapsed > WALK_MOUSE_WALK_MS || (elapsed > WALK_MOUSE_WALK_CAM_MS && s_walk.mouseWalkCam)))
        return;
    if (!quiet) {
        MathVec3 hit;
        uint32_t plane = 0;
        // With no ground under the cursor nothing is sent, yet the time below still moves on, so
        // the next try waits a full interval.
        if (s_world->groundAt(s_walk.cursor.x, s_walk.cursor.y, &hit, &plane))
            WalkSendDirection(position, Vec2Sub({hit.x, hit.y}, position), WALK_DISTANCE, 1.0f, 0.0f, true);
    }
    if (!s_walk.mouseWalkCam) {
        s_world->setCamMode(WALK_CAM_MODE_MOUSE_WALK, true);
        s_walk.mouseWalkCam = true;
    }
    s_walk.mouseWalkTime = now ? now : 1;
}

// Step 4: the drive vector, sent at most every 16 ms; a zero vector ends
// drive mode.
void WalkStepDrive(uint32_t now, const MathVec2& position, bool quiet) {
    const bool zero = s_walk.drive.x == 0.0f && s_walk.drive.y == 0.0f;
    // GmWalkUpdate comes here with a zero vector only while drive mode is still on, so the stop is
    // sent once. Quiet does not hold it back.
    if (zero) {
        WalkFaceCamera();
        s_world->setCamMode(WALK_CAM_MODE_DRIVE, false);
        s_walk.driveMode = false;
        WalkStop();
        return;
    }
    if (!s_walk.driveMode) {
        s_walk.driveMode = true;
        s_world->setCamMode(WALK_CAM_MODE_DRIVE, true);
    }
    // A drive time of 0 lets the first request out at once instead of waiting for the interval.
    if (quiet || (s_walk.driveTime && now - s_walk.driveTime < WALK_DRIVE_INTERVAL_MS))
        return;
    const MathVec2 view = s_world->viewVector();
    // Drive (0, 1) has the angle pi/2, which the subtraction cancels, so it means straight along
    // the camera; (1, 0) ends up a quarter turn to the right. Only the vector's direction counts,
    // not its length.
    const float angle = std::atan2(view.y, view.x) + std::atan2(s_walk.drive.y, s_walk.drive.x) - 1.5707963f;
    WalkSendDirection(position, {std::cos(angle), std::sin(angle)}, WALK_DISTANCE, 1.0f, 0.0f, true);
    s_walk.driveTime = now ? now : 1;
}

// The turn rate's ramp while walking: 42.5 % for the first half second, then
// 56.5 %, 75.2 % and full rate from one second on.
float WalkRampScale(float seconds) {
    if (seconds < 0.5f)
        return 0.425f;
    if (seconds < 0.75f)
        return 0.565f;
    if (seconds < 1.0f)
        return 0.752f;
    return 1.0f;
}

// Step 5: the keys. Returns whether the character moves.
bool WalkStepKeys(uint32_t now, uint32_t agent, const MathVec2& position, MathVec2 facing, float seconds, bool quiet) {
    const uint8_t* k = s_walk.keys;
    // With button 0x4 held and no free look, the turn keys strafe instead of turning.
    const bool strafeMode = (s_walk.mouseFlags & 0x4) && !s_world->freeLook();
    // Left and 0x4 together mean forward. GmWalkUpdate leaves this pair to the key step, because
    // mouse walking needs left alone.
    const bool mouseForward = (s_walk.mouseFlags & 0x5) == 0x5;
    const float forward = ((k[WALK_KEY_AUTO_RUN] || k[WALK_KEY_FORWARD] || mouseForward) ? 1.0f : 0.0f) -
                          (k[WALK_KEY_BACKWARD] ? 1.0f : 0.0f);
    float strafe = (float)k[WALK_KEY_STRAFE_B] - (float)k[WALK_KEY_STRAFE_A];
    if (strafeMode)
        strafe += (float)k[WALK_KEY_TURN_B] - (float)k[WALK_KEY_TURN_A];
    float turn = 0.0f;
    // Without a movement key, turning waits until the character has come to rest.
    if (!strafeMode && (forward != 0.0f || strafe != 0.0f || s_world->standing(agent)))
        turn = (float)k[WALK_KEY_TURN_A] - (float)k[WALK_KEY_TURN_B];

    // The last values keep the step going once more after all keys are released, and that pass
    // sends the stop. From the next step on this returns early.
    if (forward == 0.0f && strafe == 0.0f && turn == 0.0f && s_walk.lastForward == 0.0f &&
        s_walk.lastStrafe == 0.0f && s_walk.lastTurn == 0.0f)
        return false;
    if (turn != 0.0f && s_walk.lastTurn == 0.0f)
        s_world->noteWalk();
    const bool moving = forward != 0.0f || strafe != 0.0f || turn != 0.0f;
    const bool walking = forward != 0.0f || strafe != 0.0f;

    // keyWalkCam is set after this step, so it is still false when a movement begins, and only
    // then does the character take the camera's direction. Walking off in mid-turn keeps the
    // facing, since turning already switched the camera.
    if (!quiet && walking && !s_walk.keyWalkCam && !s_world->freeLook())
        facing = WalkFaceCamera();

    float rate = turn;
    if (turn == 0.0f) {
        s_walk.rampTime = 0.0f;
    } else if (!walking) {
        s_walk.rampTime = INFINITY;
    } else {
        // The scale is read before this step's time is added, so a turn begun while walking starts
        // at 42.5 %.
        rate = turn * WalkRampScale(s_walk.rampTime);
        s_walk.rampTime += seconds;
    }
    if (!quiet && rate != 0.0f) {
        // A scaled rate of 0.425 over 0.1 s turns by 0.425 * 0.1 * 120 = 5.1 degrees. The facing
        // is set here as well as through rotate, so the direction below already uses the new
        // angle.
        const float angle = std::atan2(facing.y, facing.x) + rate * seconds * WALK_TURN_RATE;
        facing = {std::cos(angle), std::sin(angle)};
        s_world->setDirection(facing.x, facing.y);
    }

    // Forward along the facing, strafe to its right; forward weighs double
    // when both are held.
    const MathVec2 forwardVector = Vec2Scale(facing, forward);
    const MathVec2 strafeVector = Vec2Scale(MathVec2{facing.y, -facing.x}, strafe);
    // Facing (0, 1) with forward and right strafe gives (1, 2) normalised, about 27 degrees off
    // straight ahead. Backward is not doubled, so that diagonal lies at 45 degrees.
    MathVec2 direction = {0.0f, 0.0f};
    if (forward != 0.0f && strafe == 0.0f)
        direction = forwardVector;
    else if (strafe != 0.0f && forward == 0.0f)
        direction = strafeVector;
    else if (walking)
        direction = WalkNormalized(
            forward < 0.0f ? Vec2Add(forwardVector, strafeVector) : Vec2Add(Vec2Scale(forwardVector, 2.0f), strafeVector));

    if (!quiet) {
        bool due = false;
        bool turnChanged = false;
        const float drift = WalkDistanceSq(direction, WalkNormalized(Vec2Sub(s_walk.lastTarget, position)));
        // The ramp's jumps change the rate too, so each of them also sends a fresh direction while
        // walking.
        if (rate != s_walk.lastRate) {
            WalkSetTurn(rate);
            due = turnChanged = true;
        } else if (forward == s_walk.lastForward && strafe == s_walk.lastStrafe &&
                   (s_walk.lastTurn == 0.0f || turn != 0.0f)) {
            if (walking) {
                const uint32_t elapsed = now - s_walk.lastSendTime;
                // Closeness to the last target comes first: there the request is renewed whatever
                // the time or the drift.
                if (WalkDistanceSq(s_walk.lastTarget, position) < WALK_RESEND_RADIUS_SQ)
                    due = true;
                else if (elapsed < WALK_KEY_SLOW_MS)
                    due = elapsed >= WALK_KEY_FAST_MS && drift > WALK_DRIFT_FAST;
                else
                    due = drift > WALK_DRIFT_SLOW;
            }
        } else {
            // A changed movement key is sent at once, without waiting for an interval.
            due = true;
        }
        if (due) {
            // Covers both releasing the last movement key and starting to turn on the spot.
            if (!walking)
                WalkStop();
            else
                WalkSendDirection(position, direction, WALK_DISTANCE, forward, strafe, true);
        } else if (walking && now - s_walk.lastSendTime >= WALK_LOCAL_UPDATE_MS && drift >= WALK_DRIFT_SLOW) {
            WalkSendDirection(position, direction, WALK_DISTANCE, forward, strafe, false);
        }
        // Local updates leave the time alone, so they cannot put off the next real request.
        if (due || turnChanged)
            s_walk.lastSendTime = now;
    }
    // Kept in a quiet step too. The flush thereby swallows the end of auto-run, and a later step
    // does not take it for a released key and stop the walk just ordered.
    s_walk.lastTurn = turn;
    s_walk.lastForward = forward;
    s_walk.lastStrafe = strafe;
    return moving;
}

// The camera's walking modes off, as the state forgets the input.
void WalkCamModesOff() {
    if (s_walk.keyWalkCam)
        s_world->setCamMode(WALK_CAM_MODE_KEY_WALK, false);
    if (s_walk.mouseWalkCam)
        s_world->setCamMode(WALK_CAM_MODE_MOUSE_WALK, false);
    if (s_walk.driveMode)
        s_world->setCamMode(WALK_CAM_MODE_DRIVE, false);
    s_walk.keyWalkCam = s_walk.mouseWalkCam = s_walk.driveMode = false;
}

}  // namespace

// The unprojection of the view point at the near and the far plane.
bool GmWalkViewRay(float x, float y, MathVec3* start, MathVec3* direction) {
    FrameSize size;
    GmViewGetSize(&size);
    // Checked before the divisions below; written this way round it also turns down a size that is
    // not a number.
    if (!(size.width > 0.0f && size.height > 0.0f))
        return false;
    // Maps 0 to width onto -1 to 1: x = 200 in a view 800 wide gives 2 * 200 / 800 - 1 = -0.5.
    const float nx = 2.0f * x / size.width - 1.0f;
    const float ny = 2.0f * y / size.height - 1.0f;
    MathVec3 farPoint;
    GrTransformUnprojectPoint(start, nx, ny, false);
    GrTransformUnprojectPoint(&farPoint, nx, ny, true);
    *direction = Vec3Sub(farPoint, *start);
    return MathNormalize3Self(direction) != 0.0f;
}

// Null brings the real bindings back.
void GmWalkSetTestHooks(const GmWalkWorld* world) {
    s_world = world ? world : &s_realWorld;
}

uint32_t GmWalkGetPlayer() {
    return s_walk.player;
}

void GmWalkResetState() {
    for (uint32_t code = 0; code < WALK_KEYSTATES; ++code) {
        // Goes through the close function rather than just clearing the mark, so no pending timer
        // is left to fire later.
        WalkCloseTapWindow(code);
        s_walk.keys[code] = 0;
    }
    s_walk.aboutFace = false;
    s_walk.aboutFaceTime = 0;
    s_walk.cursor = {0.0f, 0.0f};
    s_walk.mouseFlags = 0;
    s_walk.mouseWalkTime = 0;
    s_walk.drive = {0.0f, 0.0f};
    s_walk.driveTime = 0;
    WalkCamModesOff();
}

// Besides the flags and the player, the memory of the last request goes:
// a target or turn remembered from the map before must not hold back the
// first request in the next.
void GmWalkReset() {
    // Must come before the assignment, which wipes the marks telling which timers to kill and
    // which camera modes to switch off.
    GmWalkResetState();
    s_walk = GmWalkState{};
}

void GmWalkSetPlayer(uint32_t playerId) {
    // Input held for the previous player ends here. The option flags and the last request stay,
    // and a player of 0 makes GmWalkUpdate do nothing.
    GmWalkResetState();
    s_walk.player = playerId;
}

void GmWalkSetDoubleTap(bool enabled) {
    if (enabled) {
        s_walk.walkFlags |= WALK_DOUBLE_TAP;
        return;
    }
    // Open windows must be closed here, because GmWalkTapTimer ignores its timers while the option
    // is off.
    s_walk.walkFlags &= ~WALK_DOUBLE_TAP;
    for (uint32_t code = 0; code < WALK_KEYSTATES; ++code)
        WalkCloseTapWindow(code);
}

// Only stored; the next GmWalkUpdate acts on it. A later (0, 0) ends drive mode there.
void GmWalkSetDriveVector(float x, float y) {
    s_walk.walkFlags &= ~WALK_QUIET;
    s_walk.drive = {x, y};
}

void GmWalkRegisterKeys(uint32_t frameId) {
    static const uint32_t keys[] = {GM_WALK_KEY_STRAFE_A, GM_WALK_KEY_STRAFE_B,   GM_WALK_KEY_TURN_A,
                                    GM_WALK_KEY_TURN_B,   GM_WALK_KEY_BACKWARD,   GM_WALK_KEY_ABOUT_FACE,
                                    GM_WALK_KEY_FORWARD,  GM_WALK_KEY_AUTO_RUN};
    for (uint32_t key : keys)
        FrameRegisterKey(frameId, key, FRAME_KEY_ANY_MODS);
}

// Returns whether the key belongs to walking. Opposite keys replace each other, so the one pressed
// last wins; GmWalkKeyUp can bring the other back.
bool GmWalkKeyDown(uint32_t key) {
    uint8_t* k = s_walk.keys;
    const bool doubleTap = (s_walk.walkFlags & WALK_DOUBLE_TAP) != 0;
    switch (key) {
    case GM_WALK_KEY_STRAFE_A:
        k[WALK_KEY_STRAFE_A] = 1;
        k[WALK_KEY_STRAFE_B] = 0;
        break;
    case GM_WALK_KEY_STRAFE_B:
        k[WALK_KEY_STRAFE_B] = 1;
        k[WALK_KEY_STRAFE_A] = 0;
        break;
    case GM_WALK_KEY_TURN_A:
        k[WALK_KEY_TURN_A] = 1;
        k[WALK_KEY_TURN_B] = 0;
        break;
    case GM_WALK_KEY_TURN_B:
        k[WALK_KEY_TURN_B] = 1;
        k[WALK_KEY_TURN_A] = 0;
        break;
    case GM_WALK_KEY_BACKWARD:
        // Releasing the key leaves the window open, so a second press within 0.2 s arrives here
        // and asks for an about-face without setting the backward state.
        if (doubleTap && s_walk.taps[WALK_KEY_BACKWARD]) {
            WalkAboutFace();
            break;
        }
        if (doubleTap)
            WalkOpenTapWindow(WALK_KEY_BACKWARD);
        k[WALK_KEY_BACKWARD] = 1;
        k[WALK_KEY_AUTO_RUN] = k[WALK_KEY_FORWARD] = 0;
        break;
    case GM_WALK_KEY_FORWARD:
        if (doubleTap && s_walk.taps[WALK_KEY_FORWARD]) {
            WalkCloseTapWindow(WALK_KEY_FORWARD);
            // Auto-run takes over from the forward state, so releasing the key, which clears only
            // that state, does not end the run.
            k[WALK_KEY_AUTO_RUN] = 1;
            k[WALK_KEY_FORWARD] = 0;
        } else {
            if (doubleTap)
                WalkOpenTapWindow(WALK_KEY_FORWARD);
            k[WALK_KEY_FORWARD] = 1;
            k[WALK_KEY_AUTO_RUN] = 0;
        }
        k[WALK_KEY_BACKWARD] = 0;
        break;
    case GM_WALK_KEY_ABOUT_FACE:
        WalkAboutFace();
        break;
    case GM_WALK_KEY_AUTO_RUN:
        k[WALK_KEY_AUTO_RUN] = !k[WALK_KEY_AUTO_RUN];
        k[WALK_KEY_FORWARD] = k[WALK_KEY_BACKWARD] = 0;
        break;
    default:
        return false;
    }
    s_walk.walkFlags &= ~WALK_QUIET;
    return true;
}

bool GmWalkKeyUp(uint32_t key) {
    uint8_t* k = s_walk.keys;
    // The released key's state ends; its partner's follows whether a key of
    // the partner's action is still held.
    uint32_t state, partner, partnerKey;
    switch (key) {
    case GM_WALK_KEY_STRAFE_A:
        state = WALK_KEY_STRAFE_A, partner = WALK_KEY_STRAFE_B, partnerKey = GM_WALK_KEY_STRAFE_B;
        break;
    case GM_WALK_KEY_STRAFE_B:
        state = WALK_KEY_STRAFE_B, partner = WALK_KEY_STRAFE_A, partnerKey = GM_WALK_KEY_STRAFE_A;
        break;
    case GM_WALK_KEY_TURN_A:
        state = WALK_KEY_TURN_A, partner = WALK_KEY_TURN_B, partnerKey = GM_WALK_KEY_TURN_B;
        break;
    case GM_WALK_KEY_TURN_B:
        state = WALK_KEY_TURN_B, partner = WALK_KEY_TURN_A, partnerKey = GM_WALK_KEY_TURN_A;
        break;
    case GM_WALK_KEY_BACKWARD:
        state = WALK_KEY_BACKWARD, partner = WALK_KEY_FORWARD, partnerKey = GM_WALK_KEY_FORWARD;
        break;
    case GM_WALK_KEY_FORWARD:
        state = WALK_KEY_FORWARD, partner = WALK_KEY_BACKWARD, partnerKey = GM_WALK_KEY_BACKWARD;
        break;
    default:
        return false;
    }
    k[state] = 0;
    // Hold strafe A, press B, release B: pressing B cleared A, and this finds A still held, so the
    // character strafes towards A again.
    k[partner] = s_world->actionHeld(partnerKey) ? 1 : 0;
    return true;
}

void GmWalkTapTimer(uint32_t code) {
    ASSERT_TEXT(code < WALK_KEYSTATES, "evt.code < KEYSTATES");
    if (s_walk.walkFlags & WALK_DOUBLE_TAP)
        s_walk.taps[code] = 0;
}

void GmWalkUpdate(float seconds) {
    const uint32_t now = TimeGetCurrentMs();
    if (!s_walk.player)
        return;
    const uint32_t agent = s_world->controlledAgent();
    if (!agent || !s_world->agentValid(agent))
        return;
    const bool quiet = WalkQuiet();
    MathVec2 position;
    uint32_t plane = 0;
    s_world->agentPoint(agent, &position, &plane);
    const MathVec2 facing = s_world->facing();

    bool moving = false;
    // One source moves the character per step, in this order: mouse, about-face, drive vector,
    // keys. Left held with a mouse-walk time of 0 falls through to the others.
    if ((s_walk.mouseFlags & WALK_MOUSE_BUTTONS) == WALK_MOUSE_LEFT_WALK && s_walk.mouseWalkTime) {
        WalkStepMouse(now, position, quiet);
    } else if (s_walk.aboutFace) {
        s_walk.aboutFace = false;
        const MathVec2 back = Vec2Scale(WalkNormalized(s_world->viewVector()), -1.0f);
        // Ends any turn first, so that it does not carry the character away from its new facing.
        WalkSetTurn(0.0f);
        // The short distance makes this a turn more than a walk: at (10, 10) with the view along
        // (1, 0) the target is (8, 10).
        WalkSendDirection(position, back, WALK_ABOUT_FACE_DISTANCE, 1.0f, 0.0f, true);
        s_world->setDirection(back.x, back.y);
    } else if (s_walk.driveMode || s_walk.drive.x != 0.0f || s_walk.drive.y != 0.0f) {
        WalkStepDrive(now, position, quiet);
    } else {
        moving = WalkStepKeys(now, agent, position, facing, seconds, quiet);
    }

    // The keyboard-walk camera follows the movement, and half a second
    // after an about-face.
    if (s_walk.aboutFaceTime) {
        if (now - s_walk.aboutFaceTime > WALK_ABOUT_FACE_MOVING_MS)
            s_walk.aboutFaceTime = 0;
        else
            moving = true;
    }
    // Compared with the last state, so the camera is told once when movement begins and once when
    // it ends.
    if (moving != s_walk.keyWalkCam) {
        s_world->setCamMode(WALK_CAM_MODE_KEY_WALK, moving);
        s_walk.keyWalkCam = moving;
    }
}

void GmWalkFlush() {
    s_walk.walkFlags |= WALK_QUIET;
    s_walk.keys[WALK_KEY_AUTO_RUN] = 0;
    GmWalkUpdate(0.0f);
}

void GmWalkClearAutoRun() {
    s_walk.keys[WALK_KEY_AUTO_RUN] = 0;
}

void GmWalkClickGround(float x, float y) {
    if (!s_walk.player)
        return;
    // Before the new walk is set up: the old input is settled quietly first, and only then may
    // steps send again.
    WalkFlushQuietly();
    s_walk.walkFlags &= ~WALK_QUIET;
    s_walk.mouseFlags |= WALK_MOUSE_LEFT_WALK;
    s_walk.cursor = {x, y};
    // Counted from the click, so the first re-send towards the cursor comes 750 ms later and the
    // walk to the clicked point has that long.
    s_walk.mouseWalkTime = WalkNowNonZero();
    s_walk.aboutFace = false;
    s_walk.aboutFaceTime = 0;
    MathVec3 hit;
    uint32_t plane = 0;
    // Mouse walking is already on here, so with the button still held later steps try the cursor's
    // place again.
    if (!s_world->groundAt(x, y, &hit, &plane))
        return;
    s_world->setTargetCursor(hit, plane);
    WalkMoveTo(hit, plane);
}

void GmWalkClickElsewhere() {
    if (!s_walk.player)
        return;
    s_walk.walkFlags &= ~WALK_QUIET;
    s_walk.mouseFlags |= WALK_MOUSE_LEFT_WALK;
    s_walk.cursor = {0.0f, 0.0f};
    // The button counts as held but no walk runs; GmWalkCursorMoved starts one when the cursor
    // moves.
    s_walk.mouseWalkTime = 0;
    s_walk.aboutFace = false;
    s_walk.aboutFaceTime = 0;
    s_walk.keys[WALK_KEY_AUTO_RUN] = 0;
}

void GmWalkCursorMoved(float x, float y) {
    if (WalkDistanceSq({x, y}, s_walk.cursor) < 0.001f)
        return;
    s_walk.cursor = {x, y};
    if (!(s_walk.mouseFlags & WALK_MOUSE_LEFT_WALK))
        return;
    // Only a walk not yet running gets its time here; resetting it on every move would keep
    // putting off the re-send.
    if (!s_walk.mouseWalkTime)
        s_walk.mouseWalkTime = WalkNowNonZero();
    s_walk.walkFlags &= ~WALK_QUIET;
    s_walk.keys[WALK_KEY_AUTO_RUN] = 0;
}

// A camera mode the mouse ended: the character faces the camera and stops.
static void WalkEndMouseWalkCamera() {
    s_world->setCamMode(WALK_CAM_MODE_MOUSE_WALK, false);
    s_walk.mouseWalkCam = false;
    WalkFaceCamera();
    WalkStop();
}

void GmWalkSetButtons(uint32_t buttons, bool pressed) {
    // The left bit is kept because the click functions and GmWalkLeftUp own it, not this report.
    s_walk.mouseFlags = (s_walk.mouseFlags & WALK_MOUSE_LEFT_WALK) | (buttons & 0x6);
    if (pressed)
        s_walk.walkFlags &= ~WALK_QUIET;
    else if (WalkQuiet())
        return;
    if ((buttons & 0x6) && s_walk.mouseWalkCam)
        WalkEndMouseWalkCamera();
}

void GmWalkLeftUp() {
    s_walk.mouseFlags &= ~WALK_MOUSE_LEFT_WALK;
    s_walk.cursor = {0.0f, 0.0f};
    s_walk.mouseWalkTime = 0;
    // The camera comes on with the first re-send, so a click released before that leaves the walk
    // to the clicked point running.
    if (!WalkQuiet() && s_walk.mouseWalkCam)
        WalkEndMouseWalkCamera();
}

void GmWalkMoveToPoint(float x, float y, uint32_t plane) {
    if (!s_walk.player)
        return;
    // Quiet stays on after this, so steps with no new input do not disturb the walk to the point.
    WalkFlushQuietly();
    WalkMoveTo({x, y, 0.0f}, plane);
}

// Uses the last stored cursor position and does nothing when there is no ground under it.
void GmWalkTeleportToCursor() {
    MathVec3 hit;
    uint32_t plane = 0;
    if (s_world->groundAt(s_walk.cursor.x, s_walk.cursor.y, &hit, &plane))
        s_world->goToPoint(hit.x, hit.y, plane);
}

void GmWalkTeleportToStart(uint32_t index) {
    MathVec3 point;
    uint32_t plane = 0;
    if (s_world->startPoint(index, &point, &plane))
        s_world->goToPoint(point.x, point.y, plane);
}
