// The log's sink for the debugger's output: registered with LogSinkAdd, it
// hands every message, as it is logged, to the debugger's output
// (base/os/osdebug.h), where a developer's debugger shows it (under Wine:
// the "debugstr" channel, WINEDEBUG=+debugstr, or winedbg).
#pragma once

// One line a message: "Vh <severity>: <text>" and a line break, the
// severity by name ("severe", "warning", "diagnostic", "verbose"). Asserts
// "format" (the text) and a severity below LOG_NUM_LOGTYPES.
void LogDebugOutputSink(int severity, const wchar_t* text);
