// Choosing an animation sequence for the agent views: variants, key times,
// lengths, the fallback table of animations that stand in for missing ones
// and the weapon-letter fallbacks installed into the models; and the small
// helpers the views share (angle wrapping, action points, logging). Game
// thread only.
#pragma once

#include <cstdint>

#include "base/rtl/math.h"
#include "engine/model/model.h"
#include "game/const/consteffect.h"

constexpr uint32_t SEQ_FALLBACKS = 2;
constexpr uint32_t AV_SEQ_NONE = 0xFFFFFFFF;
// The weapon letters, in the order of their variants.
constexpr char AV_SEQ_WEAPON_LETTERS[] = "bhwsutpd";

// Installs the weapon-letter fallbacks into the models (once per process).
void AvSeqInitFallbacks();
// Builds the fallback hash from the rows (every slot emptied first).
void AvSeqInitFallbackHash(uint32_t count, const SeqFallbackData* rows);
// The hash's slot count.
uint32_t AvSeqGetFallbackSlots();
// Attempt 0: the id itself; 1 or 2: that fallback of the id (AV_SEQ_NONE
// when it has none or is not in the table). Attempts above SEQ_FALLBACKS
// are fatal.
uint32_t AvSeqGetFallback(uint32_t sequenceId, uint32_t attempt);
// The sequence id of base's variant for a weapon letter (32-bit wrap).
uint32_t AvSeqWeaponVariant(uint32_t base, char letter);

// The sequence index of a variant of the id: -1 when the model has none,
// the only one when it has one, first + (variant - 1) mod count for a
// variant, a random one for variant 0.
int32_t AvSeqPickVariant(HModel model, uint32_t sequenceId, uint32_t variant);
// The same over a first index and count the caller knows.
int32_t AvSeqPickIndex(uint32_t first, uint32_t count, uint32_t variant);
// The time of the sequence's key (infinity for index -1 or without it).
float AvSeqGetKeyTime(HModel model, int32_t sequenceIndex, uint32_t keyId);
// The sequence's length in seconds (1.0 for index -1).
float AvSeqGetLength(HModel model, int32_t sequenceIndex);

// An angle above pi loses 2 pi, one below -pi gains 2 pi (once).
void AvAngleWrap(float* angle);

// The first point of the model's action point (false and the origin when
// it has none); the first count points (false when fewer exist).
bool AvUtilGetActionPoint(HModel model, uint32_t pointId, MathVec3* out);
bool AvUtilGetActionPoints(HModel model, uint32_t pointId, uint32_t count, MathVec3* out);
// Whether the shared array of action points is empty (it is between calls).
bool AvUtilActionPointsEmpty();

// A log line of the agent views (formatted into 256 characters).
void AvLogf(uint32_t severity, const wchar_t* format, ...);
