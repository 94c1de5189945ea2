// Internal to the content download: the start-up step's seams, its windows'
// pages and the figures of its animation, for the shell's library and the
// tests.
#pragma once

#include <cstdint>
#include <vector>

#include "game/download/download.h"

class AlertWindow;

// Timing of the windows (milliseconds).
constexpr uint32_t DOWNLOAD_STEP_PASS_MS = 10;       // one pass of the step
constexpr uint32_t DOWNLOAD_SWEEP_AFTER_MS = 750;    // connected: the bar fills, the sweep starts
constexpr uint32_t DOWNLOAD_NEXT_PAGE_MS = 500;      // after the sweep began: the next page
constexpr uint32_t DOWNLOAD_TEXT_INTERVAL_MS = 200;  // the patch window's texts at most this often

// The installer window's states.
enum : uint32_t {
    DN_INSTALLER_START = 0,
    DN_INSTALLER_CONNECTING = 1,
    DN_INSTALLER_LOCATION = 2,
    DN_INSTALLER_PREPARE = 3,
    DN_INSTALLER_DOWNLOADING = 4,
    DN_INSTALLER_CONNECT_FAILED = 5,
    DN_INSTALLER_INSTALL_FAILED = 6,
    DN_INSTALLER_CLOSED = 7,
};
// The patch window's states.
enum : uint32_t {
    DN_PATCH_START = 0,
    DN_PATCH_PROGRESS = 1,
    DN_PATCH_CONNECT_FAILED = 2,
    DN_PATCH_CLOSED = 3,
};

// Control ids. Installer: the bar, "Change...", "OK" of the location page,
// "OK" of the failure pages, the folder text. Patch window: the percent bar,
// the status text, the files-remaining text, "OK" of the failure page.
enum : uint32_t {
    DN_INSTALLER_CHANGE = 2,
    DN_INSTALLER_OK = 3,
    DN_INSTALLER_FAILURE_OK = 4,
    DN_INSTALLER_BAR = 5,
    DN_INSTALLER_FOLDER = 6,
    DN_INSTALLER_SWEEP = 7,
    DN_PATCH_PERCENT = 2,
    DN_PATCH_STATUS = 3,
    DN_PATCH_FILES = 4,
    DN_PATCH_FAILURE_OK = 6,
};
// The install choice's options: the result + 1.
enum : uint32_t {
    DN_CHOICE_RUN = 1,
    DN_CHOICE_REINSTALL = 2,
    DN_CHOICE_UNINSTALL = 3,
};

// Embedded texts.
constexpr uint32_t DOWNLOAD_TEXT_CONNECT_FAILED = 8;
constexpr uint32_t DOWNLOAD_TEXT_INSTALL_FAILED = 9;

// The connecting page's bar (0..4096) after elapsedMs: fills ever more
// slowly and never quite reaches the end.
uint32_t DownloadConnectBar(uint32_t elapsedMs);

// The platform and file-client calls of the step, replaceable for tests. A
// null slot is the real call.
struct DownloadStartHooks {
    // Whether the build names file servers that can exist (not the ".invalid"
    // defaults of an unconfigured build).
    bool (*serversConfigured)();
    unsigned (*programFileId)(uint32_t* fileId);  // FcGetProgramFileId
    uint32_t (*requestProgramFile)();             // FcRequestProgramFile
    void (*sleep)(uint32_t ms);
    bool (*checkElevation)();  // InCheckElevation
    // Opens the path for writing and closes it: 0 or a FILE_ERROR_ number.
    uint32_t (*probeWrite)(const wchar_t* path);
    bool (*fillFromDiscs)();  // DownloadFillFromDiscs
    // The program file as stored in the local archive.
    bool (*readProgramFile)(uint32_t fileId, std::vector<uint8_t>* bytes);
    bool (*patchLaunch)(const void* image, uint32_t bytes, const uint8_t* sha256,
                        const wchar_t* path, bool imageFlag);  // OsPatchLaunch
    bool (*install)(const void* image, uint32_t bytes, const uint8_t* sha256,
                    const wchar_t* path, bool imageFlag);  // InInstall
    bool (*folderChoose)(unsigned chars, wchar_t* path);   // InFolderChoose
    bool (*folderCheck)(unsigned chars, wchar_t* path);    // InFolderCheck
    // The message pump of the windows (wait: block for a message).
    int (*pump)(bool wait);
    // Told of every pass with the start-up window and its state (scripted
    // input clicks here), and of the install choice when it opens.
    void (*pass)(AlertWindow* window, bool installer, uint32_t state);
    void (*choiceOpened)(AlertWindow* window);
};
void DownloadStartSetTestHooks(const DownloadStartHooks* hooks);

// The start-up window, null when none; whether it is the installer, and
// its state. For tests.
AlertWindow* DownloadStartGetWindow();
bool DownloadStartIsInstaller();
uint32_t DownloadStartGetState();
// The install folder the step uses.
const wchar_t* DownloadStartGetFolder();

// Reads the program file of that id from the local archive, checks its
// signature and hands the image with its signed digest to the installer
// (install mode) or the self-update launcher (launch flag: the started
// copy gets " -image"). False (logged) when it cannot be read, is refused
// or the hand-over fails; nothing is written or started before the check.
// When the start-up step's update fails outside install mode, the player
// is told why in an alert ("Unable To Update") before the program ends.
bool DownloadApplyUpdate(uint32_t programFileId, bool launch);
