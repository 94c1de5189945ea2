// The game view's calls that the shell makes.
#pragma once

#include <cstdint>

#include "game/pref/prapi.h"

// The {client, stored} pairs of the skill list's preferences (value rows 16
// to 18: 3, 8 and 3 pairs); nothing for other rows.
void GmSkillListGetPrefMapping(uint32_t pref, const PrefMapping** table, uint32_t* size);

// The game camera: field of view in degrees, and the rotation speed factor.
void GmCamSetFov(float degrees);
void GmCamSetRotationSpeed(float factor);
// The game-UI context: its per-account state starts over.
void GmContextReset();
