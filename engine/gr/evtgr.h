// The event system's own graphics side: its reference to the device it
// draws with, and the search of the text fix-up table that the coded-text
// code consults for each fix-up span of a string.
#pragma once

#include <cstdint>

#include "engine/gr/gr.h"
#include "engine/text/textfixup.h"

// EvtGrSetDevice (engine/gr/gr.h) takes a reference of the device (once:
// "device", "!s_grDevice"), installs EvtGrRelease as the event system's exit
// callback and validates the device ("Failed to validate Gr device").

// Releases the reference ("s_grDevice": only after EvtGrSetDevice).
void EvtGrRelease();

// The device EvtGrSetDevice gave, or null.
GrDevice* EvtGrGetDevice();

// The first fix-up row of the hash whose language matches (language or the
// row's may be the any-language value 18) and whose position matches (either
// may be 2, both positions); null when none. The table is the coded-text
// code's own (engine/text/textfixup.h).
const TextFixupData* EvtGrLookup(uint32_t hash, uint32_t language, uint32_t position);
