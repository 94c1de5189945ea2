// The compass: the round mini-map of the game view, a fixed child of the
// game view (control code 13, "Compass").
#pragma once

#include "engine/frame/frame.h"

struct CompassWorld;

// The compass frame's procedure.
int CompassProc(const FrameMsgHdr* hdr, void* param, void* out);

// The quest marker effect: a one-second burst of two orange rays centred in
// its frame, which then destroys itself; it never takes the mouse. Create
// parameter: const float*, the burst's size (COMPASS_QUEST_EFFECT_SIZE on
// the compass; null gives that too).
constexpr float COMPASS_QUEST_EFFECT_SIZE = 65.0f;
int CompassQuestEffectProc(const FrameMsgHdr* hdr, void* param, void* out);

// What compass frames made from now on ask of the game (the program's
// binding or a test's world).
void CompassSetWorld(const CompassWorld* world);
