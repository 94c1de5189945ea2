// The language codes of game text and spoken audio, and the language list in
// display order (the system's default language first).
#pragma once

#include <cstdint>

// Text languages: every code but 7.
bool LangIsTextLanguage(uint32_t language);
// Languages with spoken audio: 0 to 5 and 7.
bool LangIsAudioLanguage(uint32_t language);
// language when it has audio, else the system's default language when that
// has audio, else 0.
uint32_t LangGetAudioLanguage(uint32_t language);
// The 12 language codes (0 to 10 and 17), the system's default first (0
// when it is none of them), the rest in code order.
uint32_t LangGetEnumCount();
uint32_t LangGetEnum(uint32_t index);  // asserts index < 12

// The same rules over a given system default (tests).
uint32_t ILangGetAudioLanguage(uint32_t language, int systemDefault);
void ILangBuildOrder(int systemDefault);
bool ILangIsOrdered();
uint32_t ILangGetEnum(uint32_t index);
