// The file client's server side: finds the file servers through the twelve
// "File<n>" host names in three groups, keeps a few connections open, uses
// the one that answered fastest, sends file requests and receives files
// through the framing of fcframe.h.
//
// Connections alternate between the ports 6112 and 80: a server whose
// connect failed, or that closed before its server info, is tried on the
// other port next time. The port of the server in use is written back to
// the client profile (archive file 1, section "File", key "ClientPort") a
// few seconds after it changes, so that the next start tries it first.
//
// Everything runs on the exe layer's socket, lookup and timer threads under
// one lock, the server lock. The file-client API above is called through
// FcSrvApi, always after that lock is left, from whichever thread noticed
// the change; the API may call any FcSrv function while holding its own
// lock (lock order: the API lock, then the server lock).
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "net/filecli/fcframe.h"

struct PropContext;

constexpr unsigned FC_HOST_NAMES = 12;
constexpr uint32_t FC_DEFAULT_PORT = 6112;
constexpr uint32_t FC_OTHER_PORT = 80;
constexpr uint32_t FC_TIMER_MS = 300;

// What the server side tells the file-client API. Calls come one at a time,
// in the order of the changes, never with the server lock held.
struct FcSrvApi {
    // The server in use changed: its file ids and info value, or all 0 when
    // none is in use any more.
    void (*serverChange)(uint32_t programFileId, uint32_t manifestFileId, uint32_t infoValue);
    // A complete file from the server in use; the callee may move the buffer
    // out. False when nothing was requested under that id: the connection
    // is closed as a protocol error.
    bool (*fileComplete)(uint32_t fileId, uint32_t checksum, uint32_t outputBytes,
                         uint32_t compressedBytes, TArray<uint8_t>* data);
    // The server dropped the requests after fileId.
    void (*requestReset)(uint32_t fileId);
};

// Reads "ClientPort" from the profile in archive file 1 of the default
// archive (default 6112), looks the host names up (built with
// DnsNameBuild's flags hostNameFlags) and starts the 300-ms timer, which
// runs with timerContext as its property context. api must live until
// FcSrvStop. Asserts "api" and that the service is not running.
void FcSrvStart(uint32_t hostNameFlags, const FcSrvApi* api, PropContext* timerContext);

// Deletes the timer, refuses new connections, closes every connection,
// cancels pending connects and lookups and waits for them to end, then
// frees the server records. Tells the API on the calling thread when a
// server was in use; files and resets not yet passed on are dropped. A call
// another thread had already begun to make may still reach the API while
// the stop runs or just after it: the API ignores calls once it is stopped.
// Not from a thread of the exe layer's sockets, lookups or timers.
void FcSrvStop();

// Sends a request for count (1..16) files to the server in use, after an
// acknowledgement of the data received since the last one; nothing without
// a server in use.
void FcSrvRequest(unsigned count, const FcRequestEntry* entries);
// Asks the server in use to drop its outstanding requests; it answers with
// a request reset.
void FcSrvSendCancel();
// 0: the window thresholds of a fast link (default); 1: a slow one.
void FcSrvSetSpeedClass(unsigned speedClass);
// Set while requests are outstanding: the connection then counts as silent
// after 30 s instead of 360 s and acknowledges only full windows.
void FcSrvSetBusy(bool busy);
// Closes the connection to the server in use (its files failed); another
// server is chosen.
void FcSrvDropCurrent();

// Status values of FcSrvGetStatus.
enum : unsigned {
    FC_STATUS_LOOKING_UP = 0,  // no server known, lookups pending
    FC_STATUS_CONNECTING = 1,  // servers known, none in use
    FC_STATUS_IN_USE = 2,
    FC_STATUS_NO_SERVER = 4,   // no server known, no lookup pending
};
unsigned FcSrvGetStatus();

struct FcSrvProgress {
    uint32_t received;         // bytes of the file in transfer
    uint32_t compressedBytes;  // its size (both 0 without a transfer)
    uint64_t total;            // all file bytes received since the start
};
void FcSrvGetProgress(FcSrvProgress* progress);

// The port in use, or the profile's value before any server was used.
uint32_t FcSrvGetClientPort();
