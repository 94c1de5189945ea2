// The language rules that need the system's default language.
#include "base/os/osinput.h"
#include "game/lang/lang.h"

uint32_t LangGetAudioLanguage(uint32_t language) {
    return ILangGetAudioLanguage(language, OsGetDefaultLanguage());
}

uint32_t LangGetEnum(uint32_t index) {
    if (!ILangIsOrdered())
        ILangBuildOrder(OsGetDefaultLanguage());
    return ILangGetEnum(index);
}
