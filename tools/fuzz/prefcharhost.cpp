// The character client as the preference records' target sees it: there is
// no controlled character, so the character record is never sent.
#include "game/char/charcli.h"

void CharCliSendPrefData(uint32_t, const void*) {}
