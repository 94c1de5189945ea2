// The language rules until the social and mission clients come: they answer
// from the codes alone.
#include "game/lang/lang.h"

namespace {

constexpr uint32_t LANGUAGE_NO_TEXT = 7;  // audio only
constexpr uint32_t LANGUAGE_AUDIO_LAST = 5;

}  // namespace

bool LangIsTextLanguage(uint32_t language) {
    return language != LANGUAGE_NO_TEXT;
}

bool LangIsAudioLanguage(uint32_t language) {
    return language <= LANGUAGE_AUDIO_LAST || language == LANGUAGE_NO_TEXT;
}
