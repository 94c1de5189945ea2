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
// Tells the game text where each text language's string files are and how
// missing ones are downloaded.
void UiLanguageRegisterTextFiles();
// The game text's request for a string file the archive lacks.
void UiLanguageDownloadFiles(uint32_t fileId);
