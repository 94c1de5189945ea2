// The character-creation stand-in's script for tests.
#pragma once

#include <cstdint>

// What it answers to CHAR_CREATE_MSG_PENDING and CHAR_CREATE_MSG_BUSY
// (both 0 at start).
void CharCreateStandInSetAnswers(uint32_t pending, uint32_t busy);
// The PvP flag of the last creation (-1 before any).
int32_t CharCreateStandInLastPvp();
