// The languages of the UI: the one its text is shown in (use 0) and the one
// its voices speak (use 1), and which of them are allowed where. Language
// codes 0 to 17 (0 English ... 10 Russian); game thread only.
#pragma once

#include <cstdint>

#include "game/ui/uilanguage_int.h"

// The current language of a use (0 at start).
uint32_t UiGetLanguage(uint32_t use);
// Whether language may be used for use now; *reason (when given) names the
// rule that refused it (UI_LANGUAGE_REFUSED_).
bool UiIsLanguageAllowed(uint32_t language, uint32_t use, uint32_t* reason);
// Makes an allowed language current (UiSetLanguageNow); false, and nothing
// changed, when it is refused.
bool UiSetLanguage(uint32_t language, uint32_t use, uint32_t* reason);
// Makes language current without the allowance test: for text it is stored
// as Language and told to the game text, the auth server, the web
// addresses, the mission client and the frames; for audio it is told to the
// mission client and stored as LanguageAudio. Nothing when already current.
void UiSetLanguageNow(uint32_t language, uint32_t use);
// The language shown for the moment (the language key, the store), or the
// current one when none is pending.
uint32_t UiGetLanguagePending(uint32_t use);
// The user's default language when it is allowed for text; else the first
// of 0 to 10 that is; else the user's default anyway.
uint32_t UiGetDefaultLanguage();
// Makes the default language the current text language (without the
// allowance test), and the audio language follow it: the text language when
// it has voices, else the user's default when that has, else English.
void UiLanguageSyncDefault();
// Shows primary (or alternate when primary is shown already) for the moment
// when it is allowed; nothing is stored or sent to a server.
void UiSetLanguagePending(uint32_t primary, uint32_t alternate, uint32_t use);
// Shows the default language for the moment.
void UiLanguageShowDefault();
// The language key: down shows English, or the default language while
// English is shown; up shows the current language again.
void UiLanguageToggle();
void UiLanguageApplyPending();
// True for the language without text of its own (7).
bool LangIsNonText(uint32_t language);
// Tells the game text where each text language's string files are and how
// missing ones are downloaded.
void UiLanguageRegisterTextFiles();
// The game text's request for a string file the archive lacks.
void UiLanguageDownloadFiles(uint32_t fileId);
