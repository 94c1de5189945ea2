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
