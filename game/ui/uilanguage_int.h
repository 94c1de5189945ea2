// The language rules of the UI, apart from where their inputs come from.
#pragma once

#include <cstdint>

enum : uint32_t {
    LANGUAGE_USE_TEXT = 0,
    LANGUAGE_USE_AUDIO = 1,
    LANGUAGE_USES = 2,
};

// Why a language is refused.
enum : uint32_t {
    UI_LANGUAGE_REFUSED_REGION = 0,      // the installation's region allows only its own
    UI_LANGUAGE_REFUSED_ACCOUNT = 1,     // the account's region does not offer it
    UI_LANGUAGE_REFUSED_USE = 2,         // not a language of that use
    UI_LANGUAGE_REFUSED_STATE = 3,       // not in the current UI state
    UI_LANGUAGE_REFUSED_TERRITORY = 4,   // the account's region allows only its own
};

// What the allowance depends on.
struct UiLanguageContext {
    uint32_t uiState;           // UiGetState
    int32_t registryTerritory;  // the territory the installation recorded
    bool gameMaster;
    uint32_t accountTerritory;
};

// Whether language (0 to 17) may be used for use; *reason (when given)
// starts at 0 and names the rule that refused it.
bool IUiLanguageAllowed(uint32_t language, uint32_t use, const UiLanguageContext& ctx,
                        uint32_t* reason);
