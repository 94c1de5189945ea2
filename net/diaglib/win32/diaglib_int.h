// Internal to the network diagnostic: the shared log text, the messages the
// test thread sends the dialog, the test steps and the test seams.
#pragma once

#include <windows.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "base/os/exesocket.h"
#include "net/diaglib/diaglib.h"

// Messages to the dialog.
enum : UINT {
    DIAG_MSG_CANCELED = WM_APP,      // the test thread ended after a cancel
    DIAG_MSG_ROW = WM_APP + 1,       // wParam row, lParam 1 complete / 0 testing
    DIAG_MSG_STATE = WM_APP + 2,     // wParam state (2: done)
};

enum : unsigned {
    DIAG_TESTS = 6,
    DIAG_ROW_LABEL_ID = 2000,
    DIAG_ROW_STATUS_ID = 3000,
};

// A text several threads append to.
class CDiagLog {
public:
    void Append(const char* text, size_t bytes);
    void Append(const std::string& text) { Append(text.data(), text.size()); }
    void Printf(const char* format, ...) __attribute__((format(ms_printf, 2, 3)));
    std::string Take();
    std::string Text();

private:
    std::mutex m_lock;
    std::string m_text;
};

// Shared state of a run.
struct DiagState {
    HANDLE cancelEvent;  // manual reset
    HANDLE testEvent;    // automatic reset
    volatile LONG canceled;
    HWND dialog;
    std::wstring logPath;
};
DiagState* IDiagState();

const char* const* IDiagTestNames();
// 0 Windows 9x, 1 NT 4 or older, 2 Windows 5.0, 3 later.
uint32_t IDiagOsClass(uint32_t platformId, uint32_t major, uint32_t minor);

void DiagTestsStart(HWND dialog, const wchar_t* logPath);
void DiagTestsStop();

// Runs "<system folder>\<tool>.exe args" (tool a bare name) or, with a full
// path for tool, that program; everything it prints goes to log. A tool that
// runs past the limit (or a cancel) is stopped, and the log says so; output
// still held open by a program the tool left running is read for a few
// seconds after the tool ended, and the log says when it was cut.
void DiagExec(const char* tool, const char* args, CDiagLog* log);
// Resolves host (":port" allowed) with defaultPort into addresses; false when
// none (failed, or canceled).
bool DiagLookup(const char* host, std::vector<ExeAddress>* addresses, uint32_t port);
void DiagCheckServers(CDiagLog* log);
void DiagTraceRoutes(CDiagLog* log);
void DiagExternalAddress(CDiagLog* log);
void DiagDirectX(CDiagLog* log);

// Waits for the test or cancel event: true when the test event came. Each
// 10 s without either calls stop and waits again (1 s) until ended is true.
bool IDiagWait(bool (*ended)(), void (*stop)());

// Test seams; null members keep the system's behaviour.
struct DiagTestHooks {
    // Called by the dialog for every message it handles (after handling).
    void (*onDialogMessage)(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
    // Opens the written log (the shell, else).
    void (*openLog)(const wchar_t* path);
    // The folder of the system's tools, without a trailing separator.
    const wchar_t* systemDir;
    // The temporary folder with a trailing separator.
    const wchar_t* tempDir;
    // How long a tool may run before it is stopped (0: the client's limit).
    DWORD toolLimitMs;
    // How long the tool's output is read after it ended (0: the client's).
    DWORD outputGraceMs;
};
void DiagSetTestHooks(const DiagTestHooks* hooks);
const DiagTestHooks* IDiagHooks();
const DiagHosts& IDiagGetHosts();
