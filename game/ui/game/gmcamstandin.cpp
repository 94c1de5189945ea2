// The game camera until it comes: it stands where the map's start view put
// it (GmCamStartView) and logs the other calls ("Stand-in: ...").
#include "base/rtl/log.h"
#include "game/ui/game/gm.h"
#include "game/ui/game/gmcam.h"

namespace {

struct GmCamStandIn {
    // Until GmCamStartView runs, these defaults give the same view as a spawn point at the origin.
    MathVec3 eye{0.0f, -400.0f, 200.0f};
    MathVec3 lookAt{0.0f, 0.0f, 0.0f};
    bool modes[11] = {};
    bool freeLook = false;
};
GmCamStandIn s_gmCamStandIn;

}  // namespace

// A camera 400 units behind the spawn point, 200 up, looking at the spawn
// point from the side the rotation faces away from.
void GmCamStartView(const float spawn[2], float rotation, float eye[3], float target[3]) {
    LogMsgA(LOG_VERBOSE, "Stand-in: GmCamStartView(%.0f, %.0f, %.2f)", spawn[0], spawn[1], rotation);
    target[0] = spawn[0];
    target[1] = spawn[1];
    target[2] = 0.0f;
    eye[0] = spawn[0];
    // The offset is fixed along the y axis: spawn (1000, 500) puts the eye at (1000, 100, 200) and
    // the target at (1000, 500, 0).
    eye[1] = spawn[1] - 400.0f;
    eye[2] = 200.0f;
    // The view is kept as well as returned, because GmCamUpdate and GmCamGetViewVector answer from
    // this copy.
    s_gmCamStandIn.eye = {eye[0], eye[1], eye[2]};
    s_gmCamStandIn.lookAt = {target[0], target[1], target[2]};
}

// Hands out the stored view unchanged whatever time is passed in, with a constant field of view.
// It writes through all three pointers without a test, so none may be null.
void GmCamUpdate(float, MathVec3* eye, MathVec3* lookAt, float* fov) {
    *eye = s_gmCamStandIn.eye;
    *lookAt = s_gmCamStandIn.lookAt;
    *fov = 0.785398f;
}

// Clears the modes and free look but leaves eye and lookAt alone, so the view from the last
// GmCamStartView survives a reset.
void GmCamReset() {
    LogMsgA(LOG_VERBOSE, "Stand-in: GmCamReset()");
    for (bool& mode : s_gmCamStandIn.modes)
        mode = false;
    s_gmCamStandIn.freeLook = false;
}

void GmCamSetAgent(uint32_t agentId) {
    LogMsgA(LOG_VERBOSE, "Stand-in: GmCamSetAgent(%u)", agentId);
}

void GmCamSetMode(uint32_t mode, bool on) {
    LogMsgA(LOG_VERBOSE, "Stand-in: GmCamSetMode(%u, %d)", mode, on ? 1 : 0);
    // The size in bytes serves as the element count because a bool takes one byte here; with a
    // wider element type the bound would be too large. Modes 0 to 10 are stored, while 11 and
    // above are logged and dropped.
    if (mode < sizeof(s_gmCamStandIn.modes))
        s_gmCamStandIn.modes[mode] = on;
}

// The queries answer what the setters stored, without a log line.
bool GmCamGetMode(uint32_t mode) {
    // The bound is tested first, so an unknown mode reads as off and the array is not touched.
    return mode < sizeof(s_gmCamStandIn.modes) && s_gmCamStandIn.modes[mode];
}

// The horizontal part of the line from eye to target. It is not normalised: after GmCamStartView
// it is (0, 400).
MathVec2 GmCamGetViewVector() {
    return {s_gmCamStandIn.lookAt.x - s_gmCamStandIn.eye.x, s_gmCamStandIn.lookAt.y - s_gmCamStandIn.eye.y};
}

bool GmCamIsFreeLook() {
    return s_gmCamStandIn.freeLook;
}

void GmCamSetFreeLook(bool on) {
    LogMsgA(LOG_VERBOSE, "Stand-in: GmCamSetFreeLook(%d)", on ? 1 : 0);
    s_gmCamStandIn.freeLook = on;
}

// The flag is logged and not stored, so it has no effect on the view that GmCamUpdate returns.
void GmCamSetReverse(bool on) {
    LogMsgA(LOG_VERBOSE, "Stand-in: GmCamSetReverse(%d)", on ? 1 : 0);
}

void GmCamSetFaceAgent(uint32_t agentId) {
    LogMsgA(LOG_VERBOSE, "Stand-in: GmCamSetFaceAgent(%u)", agentId);
}

void GmCamNoteWalk() {
    LogMsgA(LOG_VERBOSE, "Stand-in: GmCamNoteWalk()");
}

void GmCamNoteAction() {
    LogMsgA(LOG_VERBOSE, "Stand-in: GmCamNoteAction()");
}

void GmCamFlyRegisterKeys(uint32_t frameId) {
    LogMsgA(LOG_VERBOSE, "Stand-in: GmCamFlyRegisterKeys(%u)", frameId);
}

// Answers false whatever the key, and keeps no record of it being held.
bool GmCamFlyKeyDown(uint32_t key) {
    LogMsgA(LOG_VERBOSE, "Stand-in: GmCamFlyKeyDown(%u)", key);
    return false;
}

bool GmCamFlyKeyUp(uint32_t key) {
    LogMsgA(LOG_VERBOSE, "Stand-in: GmCamFlyKeyUp(%u)", key);
    return false;
}

void GmCamSetInvertY(bool invert) {
    LogMsgA(LOG_VERBOSE, "Stand-in: GmCamSetInvertY(%d)", invert ? 1 : 0);
}

void GmCamWheel(float notches) {
    LogMsgA(LOG_VERBOSE, "Stand-in: GmCamWheel(%.2f)", notches);
}

void GmCamMouse(uint32_t buttons, float dx, float dy) {
    LogMsgA(LOG_VERBOSE, "Stand-in: GmCamMouse(%u, %.1f, %.1f)", buttons, dx, dy);
}

void GmCamNoteClick() {
    LogMsgA(LOG_VERBOSE, "Stand-in: GmCamNoteClick()");
}

void GmCamSetRotateSpeed(float x, float y) {
    LogMsgA(LOG_VERBOSE, "Stand-in: GmCamSetRotateSpeed(%.2f, %.2f)", x, y);
}
