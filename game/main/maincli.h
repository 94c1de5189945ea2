// The client shell's services to the platform layer: start-up and shut-down
// (declared with the exe API) and the crash-report sender that the crash
// dialog starts.
#pragma once

#include <cstdint>

#include "base/os/exe.h"

// Sends a crash report. kind is "Assertion" or "Exception", server the
// platform layer's report server, text the program file name, path and line
// the failure's source position, notes the player's notes (UTF-8). The mail
// goes to the report server of the setting below, not to server: where the
// reports go is the client's configuration. The record of the mail
// (MainCliMailRecord) is carved from the last bytes of buffer (bufferBytes
// long, holding the report text; the byte before the record becomes its
// end), and buffer must stay alive until the sending thread has ended.
// Synchronous: the mail runs on the calling thread and the result is null;
// otherwise the sending thread is returned, whose exit code is 0 when the
// report was delivered. useSender: name the sender address set for the
// player (MainCliSetReportSender) in the mail, else the fixed no-reply
// address.
//
// Nothing is delivered yet: the record is built, and the sending thread ends
// at once with exit code 1. A buffer too small for the record sends nothing.
OsThread MainCliSendReport(const char* kind, const char* server, const char* text,
                           const char* path, unsigned line, const char* notes,
                           uint32_t bufferBytes, char* buffer, bool synchronous, bool useSender);

// The crash-report server: "host" (port 25) or "host:port" (the port read
// with automatic base: "0x" hexadecimal, a leading "0" octal). False, with
// the old one kept, when it is empty or longer than MAIN_CLI_REPORT_CHARS - 1
// characters. The default lies under ".invalid", so that an unconfigured
// build reaches nobody. Start-up only, before any report can be sent.
constexpr unsigned MAIN_CLI_REPORT_CHARS = 128;
bool MainCliSetReportServer(const char* server);
const char* MainCliGetReportServer();

// The player's address for the mail (cut to 127 characters); empty: the
// fixed no-reply address.
void MainCliSetReportSender(const wchar_t* address);

// True when the thread has ended (its exit code stored) or is null (exit code
// 0); false while it runs.
bool MainCliThreadFinished(OsThread thread, uint32_t* exitCode);

// Stops the thread and closes its handle; null is allowed.
void MainCliThreadKill(OsThread thread);
