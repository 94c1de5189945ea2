// The client shell: start-up and shut-down (MainCliStartup and
// MainCliShutdown, declared with the exe API in base/os/exe.h), the start
// record, and the crash-report mail that the crash dialog starts.
//
// Start-up, in order: the program's folder as the current one, the URL
// language, the crash-report texts, the log queue, the watchdog, the command
// line ("exit" ends the run here), the installer texts, the user data
// folder, the network diagnostic ("diag", instead of the game), the install
// check, the auth-server override, the downloads, the data archive, the
// preferences, the start record and last the interactive event context,
// whose create handler starts the game-thread systems (game text, download
// step, composites, network client, UI, sound, root frame). Every early end
// goes through EventRequestExit; the shut-down then undoes only what was
// done.
#pragma once

#include <cstdint>

#include "base/os/exe.h"

// The start record: filled on the main thread, copied into the interactive
// event context at its creation, read by the create handler and the UI.
struct MainCliStartInfo {
    uint32_t loginFlags;
    uint32_t soundEax;
    uint32_t soundOptimizeStereo;
    wchar_t email[256];            // the "email" option, else the Email preference
    uint32_t safeStart;            // Alt, Ctrl and Shift were all held at start
    uint32_t postProcess;
    uint32_t soundGlobalFocus;
    uint32_t soundHardware3d;
    wchar_t password[256];         // the "password" option
    wchar_t characterName[20];     // the "character" option, else the preference
    uint32_t reflections;          // enum values, not indices
    uint32_t shadowQuality;
    uint32_t terrainQuality;
    uint32_t textureLod;
    uint32_t noLod;
    uint32_t volMaster;
    uint32_t volMusic;
    uint32_t volBackground;
    uint32_t volDialog;
    uint32_t volEffect;
    uint32_t volUi;
    uint32_t soundQuality;
};
static_assert(sizeof(MainCliStartInfo) == 1140);

// Fills the start record from the command line and the preferences (after
// PrefLoad). Strings are cut to their fields.
void MainCliSetLoginInfo(MainCliStartInfo* info);

// Hands the installer texts and the product's identifier to the install
// layer (once per run).
void MainCliSetInstallerTexts();

// ---------------------------------------------------------------------------
// The crash-report mail.

// Sends a crash report. kind is "Assertion" or "Exception", server the
// platform layer's report server, text the program file name, path and line
// the failure's source position, notes the player's notes (UTF-8). The mail
// goes to the report server of the setting below, not to server: where the
// reports go is the client's configuration. The record of the mail
// (MainCliMailRecord) is carved from the last bytes of buffer (bufferBytes
// long, holding the report text; the byte before the record becomes its
// end), and buffer must stay alive until the sending thread has ended.
// Synchronous: the mail runs on the calling thread and the result is null;
// otherwise the sending thread is returned, whose exit code is 0 once the
// server accepted the report (1 when it failed). A buffer too small for the
// record sends nothing and fails. useSender: name the sender address set for
// the player (MainCliSetReportSender) in the mail, else the no-reply address.
// Never allocates, locks or logs: it runs while the process is failing.
OsThread MainCliSendReport(const char* kind, const char* server, const char* text,
                           const char* path, unsigned line, const char* notes,
                           uint32_t bufferBytes, char* buffer, bool synchronous, bool useSender);

// The crash-report server: "host" (port 25) or "host:port" (the port read
// with automatic base: "0x" hexadecimal, a leading "0" octal). False, with
// the old one kept, when it is empty, holds a control character or is
// longer than MAIN_CLI_REPORT_CHARS - 1 characters. The default lies under
// ".invalid", so that an unconfigured build reaches nobody. Start-up only,
// before any report can be sent.
constexpr unsigned MAIN_CLI_REPORT_CHARS = 128;
constexpr unsigned MAIN_CLI_RECIPIENTS_CHARS = 512;
bool MainCliSetReportServer(const char* server);
const char* MainCliGetReportServer();

// The mail's fixed addresses: the no-reply sender, the mail domain the
// sender greets the server with, and the recipients (separated by ';'). All
// or nothing: false, with the old ones kept, when one is empty, too long
// (MAIN_CLI_REPORT_CHARS, MAIN_CLI_RECIPIENTS_CHARS with the terminator) or
// holds a control character. Start-up only.
bool MainCliSetReportAddresses(const char* noReply, const char* domain, const char* recipients);

// The player's address for the mail (cut to 127 bytes of UTF-8); empty: the
// no-reply address.
void MainCliSetReportSender(const wchar_t* address);

// True when the thread has ended (its exit code stored) or is null (exit code
// 0); false while it runs.
bool MainCliThreadFinished(OsThread thread, uint32_t* exitCode);

// Stops the thread and closes its handle; null is allowed.
void MainCliThreadKill(OsThread thread);
