// The game camera's calls that the game view makes.
#pragma once

#include <cstdint>

#include "base/rtl/math.h"

void GmCamReset();
void GmCamSetAgent(uint32_t agentId);
void GmCamSetMode(uint32_t mode, bool on);
void GmCamSetInvertY(bool invert);
// Advances the camera and writes its eye, look-at point and field of view.
void GmCamUpdate(float seconds, MathVec3* eye, MathVec3* lookAt, float* fov);
void GmCamWheel(float notches);
void GmCamMouse(uint32_t buttons, float dx, float dy);
void GmCamNoteClick();
void GmCamSetRotateSpeed(float x, float y);
// The mode flag (GmCamMode numbering) as last set.
bool GmCamGetMode(uint32_t mode);
// The camera's view direction on the ground plane (eye to look-at; not
// normalised).
MathVec2 GmCamGetViewVector();
bool GmCamIsFreeLook();
void GmCamSetFreeLook(bool on);
void GmCamSetReverse(bool on);
// Keeps the view turned to an agent (0: none).
void GmCamSetFaceAgent(uint32_t agentId);
// The walking controller starts a turn; the player acted on an agent.
void GmCamNoteWalk();
void GmCamNoteAction();
// Free fly's keys: registered on the frame while mode 2 is on; a key down or
// up it takes answers true.
void GmCamFlyRegisterKeys(uint32_t frameId);
bool GmCamFlyKeyDown(uint32_t key);
bool GmCamFlyKeyUp(uint32_t key);
