// The language rules: which codes have text and which spoken audio, and the
// language list in display order. OS-free; langos.cpp asks the system for
// its default language.
#include "game/lang/lang.h"

#include "base/os/oserr.h"

namespace {

constexpr uint32_t LANGUAGE_NO_TEXT = 7;  // audio only
constexpr uint32_t LANGUAGE_AUDIO_LAST = 5;

// In rising order with a gap after 10, so a position in the list is not a code: position 11 holds
// code 17.
constexpr uint32_t s_langCodes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 17};
constexpr uint32_t LANG_CODES = sizeof(s_langCodes) / sizeof(s_langCodes[0]);
static_assert(LANG_CODES == 12, "12 language codes");

// All zeros until ILangBuildOrder has run.
uint32_t s_langEnumLUT[LANG_CODES];
bool s_langOrdered = false;

}  // namespace

bool LangIsTextLanguage(uint32_t language) {
    return language != LANGUAGE_NO_TEXT;
}

bool LangIsAudioLanguage(uint32_t language) {
    return language <= LANGUAGE_AUDIO_LAST || language == LANGUAGE_NO_TEXT;
}

uint32_t ILangGetAudioLanguage(uint32_t language, int systemDefault) {
    if (LangIsAudioLanguage(language))
        return language;
    // The sign is tested before the cast, so a negative default counts as none: language 9 with
    // default -1 gives 0.
    if (systemDefault >= 0 && LangIsAudioLanguage((uint32_t)systemDefault))
        return (uint32_t)systemDefault;
    return 0;
}

void ILangBuildOrder(int systemDefault) {
    // Stays 0 unless the default is one of the listed codes; a default of 12 leaves code 0 in
    // front.
    uint32_t first = 0;
    for (uint32_t code : s_langCodes)
        if (systemDefault >= 0 && code == (uint32_t)systemDefault)
            first = code;
    uint32_t n = 0;
    s_langEnumLUT[n++] = first;
    for (uint32_t code : s_langCodes)
        if (code != first)
            s_langEnumLUT[n++] = code;
    s_langOrdered = true;
}

bool ILangIsOrdered() {
    return s_langOrdered;
}

uint32_t LangGetEnumCount() {
    return LANG_CODES;
}

uint32_t ILangGetEnum(uint32_t index) {
    // Checks the index alone; the order must have been built before.
    ASSERT_TEXT(index < LANG_CODES, "index < arrsize(s_langEnumLUT)");
    return s_langEnumLUT[index];
}
