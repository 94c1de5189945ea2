// The file-client API: content is asked for by base id; the file client
// expands the request through the manifest (fcdep.h) into the exact file
// versions, asks the archive writer (fcarchive.h) which are stored, requests
// the missing ones from the file server in use (fcsrv.h), hands arriving
// files to the writer and tells the requester when every file of its
// request is stored: requesters poll the status, and a finished request
// wakes the requester's event context with its sequence.
//
// One lock, the API lock, guards this module; it is taken before the
// server, writer and dependency locks. Any thread may call, unless a
// function says otherwise.
#pragma once

#include <cstdint>

#include "base/rtl/file.h"
#include "net/filecli/fcarchive.h"

// Flags of FcRequestFiles.
enum : uint32_t {
    FC_REQUEST_PRIORITY_MASK = 3,  // 0 low, 1 normal, 2 high
    FC_REQUEST_NOTIFY = 0x10,      // post event 35 code 0 with the sequence when done
    FC_REQUEST_NO_DEPENDENCIES = 0x20,
    FC_REQUEST_WHOLE_MANIFEST = 0x40,
};

// Status values beyond those of FcSrvGetStatus.
constexpr unsigned FC_STATUS_DONE = 3;

// How the process ends after an unreadable manifest: the fatal-error
// report with the text. Tests replace it (it must not return there either:
// throwing is fine).
using FcFatalProc = void (*)(const char* text);

// Starts the file client on archive: the calling thread's event context (if
// it has one) becomes the client context, whose quit parks what waits for
// it; the writer and the server side start. expansion: the content
// download's expansion of received files (null: files are stored as they
// came). Asserts "archive" and that it is not running.
void FcStart(HArchive archive, uint32_t hostNameFlags, const FcExpansion* expansion);
// Stops the server side and the writer, releases every task and record and
// the manifest. On the client context, its quit is run first.
void FcStop();

// A request; returns its sequence (never 0). baseIds: count base ids (not
// null).
uint32_t FcRequestFiles(const uint32_t* baseIds, unsigned count, uint32_t flags);
// The program file (base 4102) at high priority. Asserts "s_programFileId".
uint32_t FcRequestProgramFile();
// Deletes that request of the calling thread's property context.
void FcCancel(uint32_t sequence);
// FC_STATUS_DONE when the request no longer exists (0: no request at all),
// else the server status.
unsigned FcGetRequestStatus(uint32_t sequence);

struct FcProgress {
    uint32_t received;         // bytes of the file in transfer
    uint32_t compressedBytes;  // its size
    uint32_t downloadIndex;    // records done
    uint32_t skipIndex;        // records done without a transfer by this client
    uint32_t bloatIndex;       // records stored and released
    uint32_t indexTotal;       // records created
    uint32_t totalReceived;    // all bytes received
    uint32_t waiting;          // 1 while a request waits for the manifest or the ids
};
static_assert(sizeof(FcProgress) == 32);
// FC_STATUS_DONE when all work is done, else the server status.
unsigned FcGetProgress(FcProgress* progress);
// FC_STATUS_DONE with *fileId when the program file id is known, else the
// server status.
unsigned FcGetProgramFileId(uint32_t* fileId);
uint32_t FcGetClientPort();
// Bits 0-1: the writer's priority threshold; bit 30: its defer flag; bit
// 31: the slow speed class.
void FcSetMode(uint32_t mode);
// On the client context: runs one foreground pass of the writer; 1 when it
// stored or parked a file. 0 at once when not started or a pass runs.
int FcArchiveTick();

// Deletes the archive entries of both ids (when error is not 0), commits
// the archive and ends the process through the fatal-error report with
// "File %#x:%#x corrupt (%u)".
void FcFatalCorrupt(uint32_t fileId, uint32_t baseId, unsigned error);
