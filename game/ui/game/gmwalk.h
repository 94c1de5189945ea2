// The walking controller: turns the movement keys, the mouse and the drive
// vector into movement requests for the controlled character (walk in a
// direction, walk to a point, turn at a rate, face a direction, stop) and
// switches the camera's walking modes (3 drive, 4 keyboard walk, 6 mouse
// walk). The game view feeds it its input and calls GmWalkUpdate every tick.
// Requests are rate-limited: drive requests at most every 16 ms, keyboard
// requests when the keys, the turn or the direction change (250/500 ms
// windows), mouse-walk requests every 750 ms (100 ms once the mouse-walk
// camera runs). Game thread only.
#pragma once

#include <cstdint>

#include "base/rtl/math.h"

// The key actions the controller takes.
enum : uint32_t {
    GM_WALK_KEY_STRAFE_A = 145,
    GM_WALK_KEY_STRAFE_B = 146,
    GM_WALK_KEY_TURN_A = 162,
    GM_WALK_KEY_TURN_B = 163,
    GM_WALK_KEY_BACKWARD = 172,
    GM_WALK_KEY_FORWARD = 173,
    GM_WALK_KEY_ABOUT_FACE = 177,
    GM_WALK_KEY_AUTO_RUN = 183,
};

// Forgets the input, the player and the double-tap setting.
void GmWalkReset();
// Forgets the input and turns off the camera's walking modes.
void GmWalkResetState();
// Starts over with the input forgotten; 0: no player (the controller then
// does nothing).
void GmWalkSetPlayer(uint32_t playerId);
// Double tap of forward (auto-run) and backward (about-face) within 0.2 s.
void GmWalkSetDoubleTap(bool enabled);
// The analogue drive vector (0, 0: none).
void GmWalkSetDriveVector(float x, float y);
// Registers the controller's key actions on the frame (flags 4).
void GmWalkRegisterKeys(uint32_t frameId);
// A key action down or up: true when the controller took it.
bool GmWalkKeyDown(uint32_t key);
bool GmWalkKeyUp(uint32_t key);
// The per-frame step.
void GmWalkUpdate(float seconds);
// Stops walking for a command that cancels it: auto-run off and nothing is
// sent until the next key, drive vector or cursor input.
void GmWalkFlush();
void GmWalkClearAutoRun();
// The mouse: a left click on the ground at the cursor (view coordinates), a
// left click elsewhere, the left button's release, a cursor move and the
// buttons-down mask after a press (pressed) or release.
void GmWalkClickGround(float x, float y);
void GmWalkClickElsewhere();
void GmWalkLeftUp();
void GmWalkCursorMoved(float x, float y);
void GmWalkSetButtons(uint32_t buttons, bool pressed);
// Walks to a point of the world (plane: the path map's plane) after a quiet
// flush; the controller stays quiet until fresh input.
void GmWalkMoveToPoint(float x, float y, uint32_t plane);
// The go-to-point requests of the game masters' keys: the ground under the
// cursor and start point index of map section 1.
void GmWalkTeleportToCursor();
void GmWalkTeleportToStart(uint32_t index);
// The ray from the eye through a view point: its start on the near plane
// and unit direction; false when the view has no size.
bool GmWalkViewRay(float x, float y, MathVec3* start, MathVec3* direction);
