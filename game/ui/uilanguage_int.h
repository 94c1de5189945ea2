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

// The language the UI's start makes current for use: the stored one when
// allowed, else the first allowed of 0 to 10; -1 when none is (the current
// language then stays).
int32_t IUiLanguageStartChoice(uint32_t stored, uint32_t use, const UiLanguageContext& ctx);

// The start's language choice for both uses (with the preferences); a
// chosen language other than the stored one is stored back.
void IUiLanguageStart();

// What the allowance depends on now.
UiLanguageContext IUiLanguageGetContext();

// Test seam: forgets the current languages (both 0 again).
void IUiLanguageReset();

// Test seam of the allowance's outside inputs; a null slot (or null hooks)
// asks the real source.
struct UiLanguageTestHooks {
    int32_t (*getTerritory)();  // the territory the installation recorded
    uint32_t (*getUiState)();   // UiGetState
    int (*getDefault)();        // the user's default language
};
void UiLanguageSetTestHooks(const UiLanguageTestHooks* hooks);
