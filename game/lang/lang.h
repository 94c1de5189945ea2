// The language rules of the social and mission clients that the shell uses.
#pragma once

#include <cstdint>

// Text languages: every code but 7.
bool LangIsTextLanguage(uint32_t language);
// Languages with spoken audio: 0 to 5 and 7.
bool LangIsAudioLanguage(uint32_t language);
