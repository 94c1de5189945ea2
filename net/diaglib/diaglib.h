// The network diagnostic: a small dialog with six test rows that runs the
// tests on a thread of its own ("Diag"), collects everything they print into
// one text and writes it, with CR LF line ends, to a log file the user can
// open. It uses the exe API's sockets and host-name lookups directly.
//
// Threads: DiagRun from any thread that may show a dialog (start-up, or the
// game thread); it returns when the dialog ends.
#pragma once

#include <cstdint>

// The diagnostic's log file name, in the user data folder.
constexpr wchar_t DIAG_LOG_FILE_NAME[] = L"NetworkDiag.log";

// Runs the diagnostic modally and writes its log to logPath. Returns 1 when
// the user chose to view the results (the log is then opened in the shell),
// 0 when the dialog ended after a cancel. Asserts "logPath".
int DiagRun(const wchar_t* logPath);

// The hosts the tests reach; each may carry ":port". Null members keep the
// defaults, which lie under ".invalid" until the client configures its own.
struct DiagHosts {
    const char* externalAddress;  // the address-echo web page (port 80 unless given)
    const char* servers[4];       // diagnostic server, first file server, first auth
                                  // server, portal gateway
    const char* route;            // the route-probe host
    uint16_t serverPorts[2];      // the ports each server is tried on (0: 6112, 80)
};
// Copies the texts. Null restores every default.
void DiagSetHosts(const DiagHosts* hosts);
