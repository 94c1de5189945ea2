// The game view's calls that the shell makes.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"
#include "game/pref/prapi.h"

// The {client, stored} pairs of the skill list's preferences (value rows 16
// to 18: 3, 8 and 3 pairs); nothing for other rows.
void GmSkillListGetPrefMapping(uint32_t pref, const PrefMapping** table, uint32_t* size);

// The game view's size {width, height} in frame units.
void GmViewGetSize(FrameSize* size);
// The game camera: its eye, the point it looks at and its field of view.
struct MathVec3;
void GmCamGetView(MathVec3* position, MathVec3* target, float* fov);

// The game camera: field of view in degrees, and the rotation speed factor.
void GmCamSetFov(float degrees);
void GmCamSetRotationSpeed(float factor);
// The game-UI context: its per-account state starts over.
void GmContextReset();

// The in-game root window (the Game frame's child 6; create parameter: a
// pointer to the map's connect flags).
int GmViewProc(const FrameMsgHdr* hdr, void* param, void* out);
// The start camera of a map from its spawn point and rotation: eye and
// target (three floats each).
void GmCamStartView(const float spawn[2], float rotation, float eye[3], float target[3]);
