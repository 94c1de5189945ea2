// The text and voice languages of the UI and which of them are allowed.
#include "game/ui/uilanguage_int.h"

#include "base/os/oserr.h"

namespace {

constexpr uint32_t LANGUAGE_MAX = 17;
constexpr uint32_t LANGUAGE_ENGLISH = 0;
constexpr uint32_t LANGUAGE_TRADITIONAL_CHINESE = 6;
constexpr uint32_t LANGUAGE_SIMPLIFIED_CHINESE = 7;
constexpr uint32_t LANGUAGE_LAST_TEXT_STATE_6 = 10;

// UI states in which the installation's region decides.
constexpr uint32_t UI_STATE_LOGIN = 1;
constexpr uint32_t UI_STATE_NONE = 10;
// The UI state that closes traditional Chinese and the languages past 10.
constexpr uint32_t UI_STATE_LIMITED_LANGUAGES = 6;

bool IsTextLanguage(uint32_t language) {
    return language != LANGUAGE_SIMPLIFIED_CHINESE;
}

bool IsAudioLanguage(uint32_t language) {
    return language <= 5 || language == LANGUAGE_SIMPLIFIED_CHINESE;
}

bool IsRestrictedTerritory(int64_t territory) {
    return territory == 5 || territory == 6;
}

bool Refuse(uint32_t* reason, uint32_t why) {
    if (reason)
        *reason = why;
    return false;
}

}  // namespace

bool IUiLanguageAllowed(uint32_t language, uint32_t use, const UiLanguageContext& ctx,
                        uint32_t* reason) {
    ASSERT(language <= LANGUAGE_MAX);
    ASSERT(use < LANGUAGE_USES);
    if (reason)
        *reason = 0;
    bool ofUse = use == LANGUAGE_USE_TEXT ? IsTextLanguage(language) : IsAudioLanguage(language);
    if (!ofUse)
        return Refuse(reason, UI_LANGUAGE_REFUSED_USE);
    if (ctx.uiState == UI_STATE_LOGIN || ctx.uiState == UI_STATE_NONE) {
        if (!IsRestrictedTerritory(ctx.registryTerritory))
            return true;
        if (use == LANGUAGE_USE_AUDIO &&
            (language == LANGUAGE_SIMPLIFIED_CHINESE || language == LANGUAGE_ENGLISH))
            return true;
        return Refuse(reason, UI_LANGUAGE_REFUSED_REGION);
    }
    if (ctx.gameMaster)
        return true;
    if (ctx.uiState == UI_STATE_LIMITED_LANGUAGES &&
        (language == LANGUAGE_TRADITIONAL_CHINESE || language > LANGUAGE_LAST_TEXT_STATE_6))
        return Refuse(reason, UI_LANGUAGE_REFUSED_STATE);
    if (!IsRestrictedTerritory(ctx.accountTerritory)) {
        if (language == LANGUAGE_SIMPLIFIED_CHINESE)
            return Refuse(reason, UI_LANGUAGE_REFUSED_ACCOUNT);
        return true;
    }
    if (language == LANGUAGE_SIMPLIFIED_CHINESE ||
        (language == LANGUAGE_ENGLISH && use == LANGUAGE_USE_AUDIO))
        return true;
    return Refuse(reason, UI_LANGUAGE_REFUSED_TERRITORY);
}
