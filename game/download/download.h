// The content download's calls that the client shell makes.
#pragma once

#include <cstdint>

// Declared here without the frame system, which callers that include
// <windows.h> cannot take beside it.
struct FrameMsgHdr;

// Enables downloading (0 disables it).
void DownloadEnable(uint32_t on);
// Opens the data archive for writing and makes it the default archive; 0
// when it cannot, or when another instance of the program runs.
uint32_t DownloadSetupArchive();
// The download step before play: 1 when play may go on.
uint32_t DownloadStart(uint32_t notInstalled, uint32_t image, uint32_t updateOrRepair,
                       uint32_t reserved, uint32_t fqdn);
void DownloadResume();
// Stops the download step and closes the archive.
void DownloadShutdown();

// The install dialog: what the player chose.
enum : uint32_t {
    DN_SPLASH_RUN_INSTALLED = 0,
    DN_SPLASH_RUN_THIS = 1,
    DN_SPLASH_UNINSTALL = 2,
    DN_SPLASH_CANCEL = 3,
};
uint32_t DnSplashRun(const wchar_t* installPath, uint32_t uninstall, uint32_t flags);

// Flags of DownloadRequestFiles.
enum : uint32_t {
    DOWNLOAD_CANCELABLE = 1,
    DOWNLOAD_HIGH_PRIORITY = 0x10,
    DOWNLOAD_SECOND_LIST = 0x10000,
};
// Requests archive files that the data archive lacks.
void DownloadRequestFiles(uint32_t count, const uint32_t* fileIds, uint32_t flags);
// The download step's work of a tick.
void DownloadTick();
// Lets the download-status display show itself (0 hides it).
void DnStatSetAllowed(uint32_t on);
// Whether the data archive holds the file (stream 0).
bool DownloadIsFilePresent(uint32_t fileId);
// The download-status display "DnStat": shows the running downloads while
// allowed (DnStatSetAllowed).
int DnStatProc(const FrameMsgHdr* hdr, void* param, void* out);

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
void DownloadSetMode(uint32_t mode);
// Cancels every tracked request.
void DownloadCancelAll();
// Queues the pending requests again at low priority and requests the
// background manifests' files.
void DownloadRequestBackgroundFiles();
