// The text and voice languages of the UI and which of them are allowed.
#include "game/ui/uilanguage.h"

#include "base/os/ininstall.h"
#include "base/os/osinput.h"
#include "base/os/oserr.h"
#include "base/services/url.h"
#include "engine/frame/frame.h"
#include "engine/text/text.h"
#include "game/const/const.h"
#include "game/download/download.h"
#include "game/mission/missioncli.h"
#include "game/net/cli/gcapi.h"
#include "game/pref/prapi.h"
#include "game/ui/uiapi.h"

namespace {

constexpr uint32_t LANGUAGE_MAX = 17;
constexpr uint32_t LANGUAGE_ENGLISH = 0;
constexpr uint32_t LANGUAGE_TRADITIONAL_CHINESE = 6;
constexpr uint32_t UI_LANGUAGE_SIMPLIFIED_CHINESE = 7;
constexpr uint32_t LANGUAGE_LAST_TEXT_STATE_6 = 10;

// The UI state that closes traditional Chinese and the languages past 10.
constexpr uint32_t UI_STATE_LIMITED_LANGUAGES = UI_STATE_STORE;

// Language 7 is the one value that exists for voice but not for text.
bool IsTextLanguage(uint32_t language) {
    return language != UI_LANGUAGE_SIMPLIFIED_CHINESE;
}

// Voices exist for 0 to 5 and 7; language 6 and those from 8 up are text only.
bool IsAudioLanguage(uint32_t language) {
    return language <= 5 || language == UI_LANGUAGE_SIMPLIFIED_CHINESE;
}

bool IsRestrictedTerritory(int64_t territory) {
    return territory == 5 || territory == 6;
}

// The languages the start tries after the stored one.
constexpr uint32_t LANGUAGE_START_LAST = 10;

// The game text's string files: strings per file, and the languages that
// have files, in the order they are told.
constexpr uint32_t STRINGS_PER_FILE = 1024;
const uint32_t TEXT_FILE_LANGUAGES[] = {0, 1, 2, 3, 4, 5, 6, 8, 17, 7, 9, 10};

// Zero-initialised, so English is current for both uses before IUiLanguageStart runs.
uint32_t s_current[LANGUAGE_USES];
// Shown for the moment; -1: none.
int32_t s_pending[LANGUAGE_USES] = {-1, -1};
const UiLanguageTestHooks* s_uiLanguageHooks;

// Returns false so that a caller can set the reason and leave in one statement; reason may be
// null.
bool Refuse(uint32_t* reason, uint32_t why) {
    if (reason)
        *reason = why;
    return false;
}

}  // namespace

// The rules run in a fixed order and the first that applies decides, so the reason names the
// earliest obstacle. Everything needed comes in through ctx; no module state is read.
bool IUiLanguageAllowed(uint32_t language, uint32_t use, const UiLanguageContext& ctx,
                        uint32_t* reason) {
    ASSERT(language <= LANGUAGE_MAX);
    ASSERT(use < LANGUAGE_USES);
    if (reason)
        *reason = 0;
    bool ofUse = use == LANGUAGE_USE_TEXT ? IsTextLanguage(language) : IsAudioLanguage(language);
    if (!ofUse)
        return Refuse(reason, UI_LANGUAGE_REFUSED_USE);
    // In these two states the registry's territory decides alone; the account's territory and the
    // game master flag are not looked at.
    if (ctx.uiState == UI_STATE_LOGIN || ctx.uiState == UI_STATE_NONE) {
        if (!IsRestrictedTerritory(ctx.registryTerritory))
            return true;
        // Just voice has exceptions here. Every text language is refused in a restricted
        // territory, so IUiLanguageStartChoice then gives -1 for text.
        if (use == LANGUAGE_USE_AUDIO &&
            (language == UI_LANGUAGE_SIMPLIFIED_CHINESE || language == LANGUAGE_ENGLISH))
            return true;
        return Refuse(reason, UI_LANGUAGE_REFUSED_REGION);
    }
    // Lifts the state and territory rules, but not the check of the use above: language 7 stays
    // refused as text.
    if (ctx.gameMaster)
        return true;
    // Matters for text alone, since 6 and 11 to 17 have already been refused as voices.
    if (ctx.uiState == UI_STATE_LIMITED_LANGUAGES &&
        (language == LANGUAGE_TRADITIONAL_CHINESE || language > LANGUAGE_LAST_TEXT_STATE_6))
        return Refuse(reason, UI_LANGUAGE_REFUSED_STATE);
    // An unrestricted account loses language 7 as a voice, although the login state allows it in
    // an unrestricted territory.
    if (!IsRestrictedTerritory(ctx.accountTerritory)) {
        if (language == UI_LANGUAGE_SIMPLIFIED_CHINESE)
            return Refuse(reason, UI_LANGUAGE_REFUSED_ACCOUNT);
        return true;
    }
    if (language == UI_LANGUAGE_SIMPLIFIED_CHINESE ||
        (language == LANGUAGE_ENGLISH && use == LANGUAGE_USE_AUDIO))
        return true;
    return Refuse(reason, UI_LANGUAGE_REFUSED_TERRITORY);
}

int32_t IUiLanguageStartChoice(uint32_t stored, uint32_t use, const UiLanguageContext& ctx) {
    // The stored number comes from the preferences and may be out of range; testing it first keeps
    // the assertion in IUiLanguageAllowed from firing.
    if (stored <= LANGUAGE_MAX && IUiLanguageAllowed(stored, use, ctx, nullptr))
        return static_cast<int32_t>(stored);
    // The lowest allowed number wins: a stored text language 7 in an unrestricted territory
    // becomes 0. Languages 11 to 17 are kept when stored, but not picked as a fallback.
    for (uint32_t language = 0; language <= LANGUAGE_START_LAST; ++language) {
        if (IUiLanguageAllowed(language, use, ctx, nullptr))
            return static_cast<int32_t>(language);
    }
    return -1;
}

UiLanguageContext IUiLanguageGetContext() {
    UiLanguageContext ctx = {};
    // Each hook may be null on its own, and the real source is then asked.
    ctx.uiState = s_uiLanguageHooks && s_uiLanguageHooks->getUiState ? s_uiLanguageHooks->getUiState() : UiGetState();
    ctx.registryTerritory =
        s_uiLanguageHooks && s_uiLanguageHooks->getTerritory ? s_uiLanguageHooks->getTerritory() : InGetTerritory();
    ctx.gameMaster = MissionCliIsGameMaster();
    ctx.accountTerritory = GcApiGetAccountTerritory();
    return ctx;
}

void UiLanguageSetTestHooks(const UiLanguageTestHooks* hooks) {
    s_uiLanguageHooks = hooks;
}

// Resets this module's state alone; preferences, text layer and frames are not told.
void IUiLanguageReset() {
    for (uint32_t& language : s_current)
        language = LANGUAGE_ENGLISH;
    for (int32_t& language : s_pending)
        language = -1;
}

uint32_t UiGetLanguage(uint32_t use) {
    ASSERT_TEXT(use < LANGUAGE_USES, "(unsigned)use < LANGUAGE_USES");
    return s_current[use];
}

bool UiIsLanguageAllowed(uint32_t language, uint32_t use, uint32_t* reason) {
    ASSERT_TEXT(language <= LANGUAGE_MAX, "ValidateLanguage(language)");
    ASSERT_TEXT(use < LANGUAGE_USES, "(unsigned)use < LANGUAGE_USES");
    return IUiLanguageAllowed(language, use, IUiLanguageGetContext(), reason);
}

// A refusal changes nothing and leaves its cause in reason.
bool UiSetLanguage(uint32_t language, uint32_t use, uint32_t* reason) {
    if (!UiIsLanguageAllowed(language, use, reason))
        return false;
    UiSetLanguageNow(language, use);
    return true;
}

// Switches without asking whether the language is allowed; that is left to the caller.
void UiSetLanguageNow(uint32_t language, uint32_t use) {
    ASSERT_TEXT(language <= LANGUAGE_MAX, "ValidateLanguage(language)");
    ASSERT_TEXT(use < LANGUAGE_USES, "(unsigned)use < LANGUAGE_USES");
    // Choosing the language that is already current also leaves a pending one in place.
    if (s_current[use] == language)
        return;
    s_current[use] = language;
    // Without this, Shown would go on reporting the momentary language instead of the new one.
    s_pending[use] = -1;
    if (use == LANGUAGE_USE_TEXT) {
        PrefSetValue(PREF_VALUE_LANGUAGE, language);
        TextSetLanguage(language);
        GcApiSetLanguage(language);
        UrlSetLanguage(static_cast<int32_t>(language));
        MissionCliSetTextLanguage(language);
        // Follows TextSetLanguage because the frames redraw their text and must find the new
        // language set.
        FrameSetLanguage(language, 0);
    } else {
        MissionCliSetAudioLanguage(language);
        PrefSetValue(PREF_VALUE_LANGUAGE_AUDIO, language);
    }
}

void IUiLanguageStart() {
    const UiLanguageContext ctx = IUiLanguageGetContext();
    const uint32_t storedText = PrefGetValue(PREF_VALUE_LANGUAGE);
    const int32_t text = IUiLanguageStartChoice(storedText, LANGUAGE_USE_TEXT, ctx);
    // With -1 no text language is allowed, and both the current language and the stored value stay
    // as they are.
    if (text >= 0) {
        UiSetLanguageNow(static_cast<uint32_t>(text), LANGUAGE_USE_TEXT);
        // English is current from the start: a refused stored language that
        // falls back to it is stored here, not by the switch.
        if (static_cast<uint32_t>(text) != storedText)
            PrefSetValue(PREF_VALUE_LANGUAGE, static_cast<uint32_t>(text));
    }
    // Read after the text step, so a voice that matches the text follows a corrected language.
    // Text 8 has no voice, so the choice below falls back to the first allowed voice.
    const uint32_t storedAudio = PrefGetFlag(PREF_FLAG_LANGUAGE_AUDIO_MATCH_TEXT)
                                     ? PrefGetValue(PREF_VALUE_LANGUAGE)
                                     : PrefGetValue(PREF_VALUE_LANGUAGE_AUDIO);
    const int32_t audio = IUiLanguageStartChoice(storedAudio, LANGUAGE_USE_AUDIO, ctx);
    if (audio >= 0)
        UiSetLanguageNow(static_cast<uint32_t>(audio), LANGUAGE_USE_AUDIO);
}

void UiLanguageRegisterTextFiles() {
    TextSetDownloadFunc(UiLanguageDownloadFiles, STRINGS_PER_FILE);
    // Languages 11 to 16 are not in the table and get no files; a language that gains files needs
    // an entry there.
    for (uint32_t language : TEXT_FILE_LANGUAGES)
        TextSetLanguageFiles(language, CONST_TEXT_FILES, ConstTextGetFileIds(language));
}

void UiLanguageDownloadFiles(uint32_t fileId) {
    DownloadRequestFiles(1, &fileId, DOWNLOAD_FLAG_CANCELABLE);
}

namespace {

uint32_t UserDefaultLanguage() {
    const int language =
        s_uiLanguageHooks && s_uiLanguageHooks->getDefault ? s_uiLanguageHooks->getDefault() : OsGetDefaultLanguage();
    // Compared as a signed number before the cast, so a negative result becomes English instead of
    // a huge index.
    return language < 0 || language > static_cast<int>(LANGUAGE_MAX) ? LANGUAGE_ENGLISH
                                                                     : static_cast<uint32_t>(language);
}

// The language the player has at the moment: the pending one if set, else the current one.
uint32_t Shown(uint32_t use) {
    return s_pending[use] >= 0 ? static_cast<uint32_t>(s_pending[use]) : s_current[use];
}

// Shows a text language for the moment (the frames redraw their text; bit 0
// keeps English's font set).
void ShowText(uint32_t language) {
    // Just the text layer and the frames change. Preferences, account and mission keep the
    // language in s_current, so the display can be put back later.
    TextSetLanguage(language);
    FrameSetLanguage(language, 2 | (language == LANGUAGE_ENGLISH ? 1 : 0));
}

}  // namespace

bool LangIsNonText(uint32_t language) {
    return language == UI_LANGUAGE_SIMPLIFIED_CHINESE;
}

uint32_t UiGetLanguagePending(uint32_t use) {
    ASSERT_TEXT(use < LANGUAGE_USES, "(unsigned)use < LANGUAGE_USES");
    return Shown(use);
}

uint32_t UiGetDefaultLanguage() {
    const uint32_t user = UserDefaultLanguage();
    const UiLanguageContext ctx = IUiLanguageGetContext();
    if (IUiLanguageAllowed(user, LANGUAGE_USE_TEXT, ctx, nullptr))
        return user;
    for (uint32_t language = 0; language <= LANGUAGE_START_LAST; ++language) {
        if (IUiLanguageAllowed(language, LANGUAGE_USE_TEXT, ctx, nullptr))
            return language;
    }
    // Nothing is allowed, so the result may be a refused language; UiSetLanguagePending and
    // UiLanguageToggle check it again before showing it.
    return user;
}

void UiLanguageSyncDefault() {
    const uint32_t text = UiGetDefaultLanguage();
    UiSetLanguageNow(text, LANGUAGE_USE_TEXT);
    const uint32_t user = UserDefaultLanguage();
    uint32_t audio = LANGUAGE_ENGLISH;
    // The voice follows the text if it can, then the system's language, then English: with 9 for
    // both, which has no voice, audio becomes 0.
    if (IsAudioLanguage(text))
        audio = text;
    else if (IsAudioLanguage(user))
        audio = user;
    UiSetLanguageNow(audio, LANGUAGE_USE_AUDIO);
}

void UiSetLanguagePending(uint32_t primary, uint32_t alternate, uint32_t use) {
    ASSERT_TEXT(primary <= LANGUAGE_MAX, "ValidateLanguage(primaryLanguage)");
    ASSERT_TEXT(alternate <= LANGUAGE_MAX, "ValidateLanguage(alternateLanguage)");
    ASSERT_TEXT(use < LANGUAGE_USES, "(unsigned)use < LANGUAGE_USES");
    const uint32_t shown = Shown(use);
    // The alternate steps in when the primary is already shown, so repeating a call flips between
    // the two: with 0 shown, (2, 0) shows 2, and the same call again shows 0.
    const uint32_t candidate = primary != shown ? primary : alternate;
    if (candidate == shown || !UiIsLanguageAllowed(candidate, use, nullptr))
        return;
    // A pending voice is just recorded here; text is also shown at once.
    s_pending[use] = static_cast<int32_t>(candidate);
    if (use == LANGUAGE_USE_TEXT)
        ShowText(candidate);
}

void UiLanguageShowDefault() {
    const uint32_t language = UiGetDefaultLanguage();
    // Passing the same language twice turns the flip off: a repeated call finds it shown and does
    // nothing.
    UiSetLanguagePending(language, language, LANGUAGE_USE_TEXT);
}

void UiLanguageToggle() {
    const uint32_t shown = Shown(LANGUAGE_USE_TEXT);
    // From English to the default language, from any other back to English. If the default is
    // English too, target equals shown and nothing happens.
    const uint32_t target = shown == LANGUAGE_ENGLISH ? UiGetDefaultLanguage() : LANGUAGE_ENGLISH;
    if (target == shown || !UiIsLanguageAllowed(target, LANGUAGE_USE_TEXT, nullptr))
        return;
    s_pending[LANGUAGE_USE_TEXT] = static_cast<int32_t>(target);
    ShowText(target);
}

// Ends the momentary languages by going back to the current ones; the pending values are dropped,
// not stored. With current 0 and pending 2, the text returns to 0.
void UiLanguageApplyPending() {
    const uint32_t text = s_current[LANGUAGE_USE_TEXT];
    // If the current text language is no longer allowed, the pending one stays on display.
    if (s_pending[LANGUAGE_USE_TEXT] >= 0 && IsTextLanguage(text) &&
        UiIsLanguageAllowed(text, LANGUAGE_USE_TEXT, nullptr)) {
        s_pending[LANGUAGE_USE_TEXT] = -1;
        TextSetLanguage(text);
        FrameSetLanguage(text, 2);
    }
    const uint32_t audio = s_current[LANGUAGE_USE_AUDIO];
    // Clearing the mark is enough for the voice, as setting it pending told no other module.
    if (s_pending[LANGUAGE_USE_AUDIO] >= 0 && UiIsLanguageAllowed(audio, LANGUAGE_USE_AUDIO, nullptr))
        s_pending[LANGUAGE_USE_AUDIO] = -1;
}
