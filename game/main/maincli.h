// The client shell's services to the platform layer: start-up and shut-down
// (declared with the exe API) and the crash-report sender that the crash
// dialog starts.
#pragma once

#include <cstdint>

#include "base/os/exe.h"

// Sends a crash report. kind is "Assertion" or "Exception", server the report
// server as host with an optional ":port", text the program file name, path
// and line the failure's source position, notes the player's notes (UTF-8).
// The record of the mail is carved from the last bytes of buffer (bufferBytes
// long, holding the report text), which must stay alive until the sending
// thread has ended. Synchronous: the mail runs on the calling thread and the
// result is null; otherwise the sending thread is returned, whose exit code
// is 0 when the report was delivered. useSender: reply to the sender address
// set for the player.
//
// Nothing is delivered yet: the sending thread ends at once with exit code 1.
OsThread MainCliSendReport(const char* kind, const char* server, const char* text,
                           const char* path, unsigned line, const char* notes,
                           uint32_t bufferBytes, char* buffer, bool synchronous, bool useSender);

// True when the thread has ended (its exit code stored) or is null (exit code
// 0); false while it runs.
bool MainCliThreadFinished(OsThread thread, uint32_t* exitCode);

// Stops the thread and closes its handle; null is allowed.
void MainCliThreadKill(OsThread thread);
