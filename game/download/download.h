// The content download's calls that the client shell makes: the download
// API (dnapi.h) and the local archive (dnarchive.h), and the start-up step,
// and the install choice.
#pragma once

#include <cstdint>

#include "game/download/dnapi.h"
#include "game/download/dnarchive.h"

// The download step before play, under the start-up window: checks the
// program against the file servers (a newer one is fetched, its signature
// checked and started, or installed in install mode) and downloads the
// start-up content. 1 when play may go on; 0 when the program must end.
// Asserts an interactive property context.
uint32_t DownloadStart(uint32_t installMode, uint32_t image, uint32_t updateOrRepair,
                       uint32_t reserved, uint32_t fqdn);
// Destroys the start-up window if one is open (ending its tracking).
void DownloadCloseSplash();

// The install dialog: what the player chose.
enum : uint32_t {
    DN_SPLASH_RUN_INSTALLED = 0,
    DN_SPLASH_RUN_THIS = 1,
    DN_SPLASH_UNINSTALL = 2,
    DN_SPLASH_CANCEL = 3,
};
// Asks, in a modal window, what to do about the install at installPath: the
// run option shows only without an uninstall request; closing the window
// answers DN_SPLASH_CANCEL.
uint32_t DownloadInstallChoice(const wchar_t* installPath, uint32_t uninstall, uint32_t flags);

// The file client's priorities by UI mode: 0 none, 1 pre-game, 2 character
// creation or store, 3 loading screen, 4 map loaded.
enum : uint32_t {
    DOWNLOAD_MODE_NONE = 0,
    DOWNLOAD_MODE_PREGAME = 1,
    DOWNLOAD_MODE_CREATION = 2,
    DOWNLOAD_MODE_LOADING = 3,
    DOWNLOAD_MODE_MAP = 4,
    DOWNLOAD_MODES = 5,
};
