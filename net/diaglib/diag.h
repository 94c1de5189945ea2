// The network diagnostic: runs its checks and writes them to a log file.
#pragma once

// The diagnostic's log file name, in the user data folder.
constexpr wchar_t DIAG_LOG_FILE_NAME[] = L"NetworkDiag.log";

// Runs the diagnostic, writing to logPath; returns when it is done.
void DiagRun(const wchar_t* logPath);
