// Internal to the client shell and its tests.
#pragma once

#include <cstdint>

#include "base/os/ininstall.h"
#include "base/os/ossysinfo.h"
#include "base/rtl/log.h"
#include "game/main/maincli.h"

// The mail of one crash report, carved from the tail of the report buffer.
// Strings are narrow, cut to their fields and terminated.
struct MainCliMailRecord {
    const char* text;                    // the report text: the buffer's start
    uint32_t port;                       // of the report server; 25 when it names none
    char server[MAIN_CLI_REPORT_CHARS];  // the report server's host
    char sender[MAIN_CLI_REPORT_CHARS];  // the player's address or the no-reply one
    char subject[512];                   // "Error:<kind> <text> (<file>:<line>)[ (notes)]"
    char body[1554];                     // "User notes:\r\n<notes>\r\n", or empty
};

// The record inside a buffer of bufferBytes: the last sizeof(MainCliMailRecord)
// bytes, its start rounded down to a multiple of 8. Null when it does not fit
// behind at least one byte of text.
MainCliMailRecord* IMainCliMailRecordIn(char* buffer, uint32_t bufferBytes);

// Builds the record as MainCliSendReport does and returns it (null when the
// buffer is too small), without sending.
MainCliMailRecord* IMainCliBuildReport(const char* kind, const char* text, const char* path,
                                       unsigned line, const char* notes, uint32_t bufferBytes,
                                       char* buffer, bool useSender);

// Mails a record on the calling thread: 0 delivered, 1 failed.
uint32_t IMainCliMailReport(const MainCliMailRecord* record);

// Back to the default report server, addresses and no player address.
void IMainCliResetReportSettings();

// The two random seed words the create handler derives from a FILETIME.
void IMainCliSeedWords(uint64_t fileTime, uint32_t* first, uint32_t* second);

// The log queue that the start-up created (null before and after the run).
LogQueue* IMainCliGetLogQueue();

// The game thread's handler of event 35 (engine/event/event.h): when the
// game connection closed (code 31, tag 0), the module shutdown of the game
// server's clients.
struct EventHdr;
void IMainCliOnGameMessage(const EventHdr* hdr, const void* data);
// The game modules the mission client calls on a connect and resets, in
// order, when the game connection closes (installed at the start).
struct MissionModuleHooks;
const MissionModuleHooks* IMainCliMissionModules();

// The base domains of the server names from the install's settings
// "NetworkDomain" and "PlatformDomain": each one present and a valid host
// name replaces its base (DnsNameSetBase); a bad one is logged and ignored.
// The login field's account domains from "AccountSuffixKR", "AccountSuffixTW",
// "AccountSuffixJP", "AccountSuffixCN1" and "AccountSuffixCN2" (territories
// 1, 3, 4, 5 and 6; each beginning with '@'), the same way.
void IMainCliSetDomains();
// The key that checks program files (DownloadSetProgramKey): the install's
// setting "ProgramKey" (the modulus in 512 hex digits) when present and
// valid, else the build's own (DownloadGetBuiltProgramKey); none when
// neither gives one. A bad setting is logged and ignored.
void IMainCliSetProgramKey();

// Back to the state at load: no installed copy, downloads not started, not
// active.
void IMainCliReset();
void IMainInstReset();

// Test seam: the calls of the start-up, the install check and the shut-down
// that reach the operating system, the install layer and the install dialog.
// A null slot (or null hooks) is the real call.
struct MainCliTestHooks {
    void (*setInstallerTexts)(const char* const texts[IN_STR_COUNT], const OsGuid& guid);
    void (*getUserDataPath)(wchar_t* path, unsigned chars);
    void (*setDataDir)(const wchar_t* path);
    bool (*getInstallPath)(unsigned chars, wchar_t* path);
    void (*getRunningProgram)(wchar_t* path, unsigned chars);
    bool (*fileExists)(const wchar_t* path);
    bool (*checkElevation)();
    uint32_t (*splashRun)(const wchar_t* installPath, uint32_t uninstall, uint32_t flags);
    bool (*runProgram)(const wchar_t* path);
    void (*uninstall)();
    int32_t (*getTerritory)();
    void (*setTerritory)(uint32_t territory);
    void (*launchMediaCenter)();
    void (*runElevated)(const wchar_t* arguments);
    bool (*modifiersDown)();
    int (*runDiagnostic)(const wchar_t* logPath);
    // Told of each cap the active state asks UiSetFrameRate for (which
    // still runs): an observer, not a replacement.
    void (*frameRateAsked)(uint32_t fps);
    // A string setting of the install's registry folder (InGetSetting).
    bool (*getSetting)(const wchar_t* value, unsigned chars, wchar_t* dest);
    // Loads the composite data (CompositeLoadData).
    void (*loadCompositeData)();
};
void MainCliSetTestHooks(const MainCliTestHooks* hooks);
const MainCliTestHooks& IMainCliHooks();
