// The agent sounds: which file a sound from an agent plays and how. Weapon
// hits by weapon class and target material (with a crowd layer when many
// hits come at once), footsteps by ground tile type, body sounds by
// character state, the sounds of a model's sequences, a projectile's
// swoosh, item drops and pick-ups and the parameterised skill sound. The
// character, item and projectile views decide when; everything plays
// through SndPlay3d at a world point. Game thread only.
#pragma once

#include <cstdint>

#include "base/rtl/math.h"
#include "engine/model/model.h"
#include "engine/sound/snd.h"

// The sound effects of AvSoundPlayEffect.
constexpr uint32_t SOUND_EFFECTS = 1;

// Life of the module (AvInit and AvShutdown call them): the hit table
// built, the hit window emptied; and everything freed.
void AvSoundInit();
void AvSoundShutdown();

// One of the sound files attached to the model's sequence (chosen at random
// among several); null when it has none or there is no model. The name lives as long as the
// model's skeleton.
const wchar_t* AvSoundPickSequenceFile(HModel model, uint32_t sequenceId);

// A weapon hit at p: the file by weapon class (0: from the hitting model's
// own sequences) and one material bit of materials (not 0), played at the
// volume (0..1) with the script parameters of flagA and flagB. Every hit
// counts in a six-second window; past 15 hits a class with a crowd layer
// adds it now and then. priority: the player's own sound.
void AvSoundPlayHit(HModel model, uint32_t weaponClass, uint32_t materials, const MathVec3* p,
                    float volume, bool flagA, bool flagB, bool priority);
// A footstep of foot (0 or 1) and step kind (1 to 10; 0 counts as 2) on a
// ground tile type (1 to 12; the map's surface / 4): one of the files of
// the footstep sequence on the walking model. Anything outside the table
// plays nothing; tile type 0 (map data) is logged once per map.
void AvSoundPlayFootstep(HModel model, uint32_t foot, uint32_t stepKind, uint32_t tileType,
                         const MathVec3* p, bool priority);
// The body sound of a character's state flags for body kind 0 or 1; only
// with a sound device kind above 0, and at least 2 without priority.
void AvSoundPlayBody(uint32_t bodyKind, uint32_t characterFlags, const MathVec3* p, bool priority);
// A projectile's swoosh near its end, its length parameter from the flight
// time (seconds).
void AvSoundPlayProjectile(float time, const MathVec3* from, const MathVec3* to, bool priority);
// An archive file played once at p. Plays of this kind carry no handle:
// the result is what SndPlay3d gives them (null).
HSound AvSoundPlayAt(uint32_t fileId, const MathVec3* p, bool priority);
// Sound effect 0 (effect must be below SOUND_EFFECTS).
void AvSoundPlayEffect(uint32_t effect, const MathVec3* p, bool priority);
// The model's sound of index 0..5 (0 impact, 2..4 pain, 5 swing) played at
// p; null without a model or a file. Plays of this kind carry no handle, so
// the result is null whenever a file played too.
HSound AvSoundPlayModelSound(HModel model, uint32_t index, const MathVec3* p, bool priority);
// The parameterised skill sound: a and c as they are, the highest set bit
// of b.
void AvSoundPlaySkill(uint32_t a, uint32_t b, uint32_t c, const MathVec3* p, bool priority);
// The weapon sound class of a weapon type (the class of AvSoundPlayHit and
// AvSoundPlaySkill).
uint32_t AvSoundGetWeaponStance(uint32_t weaponType);
