// Situation music: once a second the agent view measures the danger around
// the player (the levels of the living hostile characters near the camera
// against the levels of the player's party), runs a small combat state
// machine on it and writes the results into the keyed sound parameters the
// music scripts read; in the modes where the scripts follow the characters'
// animations it keeps short lists of which nearby characters play which
// kind. Game thread only.
#pragma once

#include <cstdint>

#include "base/rtl/math.h"

// Life of the module (AvInit and AvShutdown call them): the music check
// callback registered with the sound system under its key, and removed.
void AvMusicInit();
void AvMusicShutdown();
// The per-frame step (dt in seconds).
void AvMusicUpdate(float dt);
// Damage was shown: the combat clock starts again.
void AvMusicResetCombatClock();
// A character at p started a sequence; the animation categories note it
// (modes 1 and 3, within 1800 units of the eye).
void AvMusicNoteAnimation(uint32_t agentId, const MathVec3* p, uint32_t sequenceId);
// The agent's category entry goes, if it has one.
void AvMusicForgetAgent(uint32_t agentId);
// The mission client's area (0 to 22; larger ones are ignored) becomes the
// music scripts' parameter pair. Declared in av.h too.
void AvMusicSetArea(uint32_t area);

// --- For tests: the danger of the last measurement, the combat flag, the
// combat clock, and the entries of an animation category (oldest first).
float AvMusicGetDanger();
uint32_t AvMusicGetCombat();
float AvMusicGetCombatClock();
uint32_t AvMusicCategoryAgents(uint32_t category, uint32_t* agents, uint32_t room);
