// The archive writer: turns files received from the file servers into
// content of the data archive. A received file is compressed, whole or as a
// delta against the previous version of the same content; the writer
// decompresses it, checks its checksum (CRC-32 of the content, then the
// 4-byte file id), lets the caller's expansion step rework it where the file
// type needs that, stores it as stream 0 of its file id, links the base id
// to it and removes the older versions.
//
// Ids: a base id names a piece of content, a file id one version of it;
// id | 0x80000000 is the previous version of id, kept as the base of a
// delta download.
//
// Work runs in passes, one record finished per pass: the background pass on
// an exe timer, the foreground pass on the client's event context (for files
// whose expansion must run there, through FcArchiveTick). One pass flag keeps
// the two apart. A file below the priority threshold waits parked in stream
// 255 of its own entry (net/filecli/fcpark.h) and survives a restart.
//
// One lock, the writer lock, guards the queues; the calls out to the API
// (FcWriterCalls) are made with it left. The API may call in holding its own
// lock (the API lock comes first).
#pragma once

#include <cstdint>

#include "base/rtl/array.h"

class CFileRecord;
struct EventContext;
struct PropContext;

constexpr uint32_t FC_OLD_VERSION_BIT = 0x80000000u;
constexpr uint32_t FC_BASE_MANIFEST = 4097;
constexpr uint32_t FC_BASE_MANIFEST_2 = 4096;  // stored like the manifest
constexpr uint32_t FC_BASE_PROGRAM = 4102;
// Bases up to this one are the client's own and never demoted by a manifest.
constexpr uint32_t FC_BASE_LAST_RESERVED = 8191;
constexpr unsigned FILECLI_NUM_PRIORITY = 3;

// Flags of the expansion check.
enum : uint32_t {
    FC_BLOAT_CLIENT_CONTEXT = 1,  // the expansion runs on the client's context
    FC_BLOAT_DEFERRABLE = 2,      // it waits while the defer flag is set
};

// The content download's expansion of received files. A null procedure:
// every file is stored as it came.
struct FcExpansion {
    // The flags above for a decompressed file.
    uint32_t (*check)(uint32_t bytes, const void* data);
    // Expands a file into *newData (left empty: the file is stored as it
    // is); a non-zero *error makes the data unusable. With a state slot it
    // may stop part-way, leaving *state non-null, and goes on at the next
    // call with the same slot; without one it runs to the end.
    void (*step)(uint32_t fileId, uint32_t bytes, const void* data, uint32_t* error,
                 TArray<uint8_t>* newData, void** state);
    // Frees an unfinished state (a discarded record). May be null.
    void (*freeState)(void* state);
};

// What the writer tells the API, never with the writer lock held.
struct FcWriterCalls {
    // The file failed its decompression, checksum or parked-data check, or
    // its expansion: request it again.
    void (*fileFailed)(uint32_t fileId, uint32_t baseId);
    // A manifest was stored (base 4096 or 4097); 0 or its parse error.
    unsigned (*manifestArrived)(uint32_t baseId, uint32_t bytes, const void* data);
    // An unreadable manifest; does not return when error is not 0.
    void (*fatalCorrupt)(uint32_t fileId, uint32_t baseId, unsigned error);
    // A pass ended; finished when it removed a record.
    void (*writerDone)(bool finished);
};

// Starts the writer on archive (kept, not referenced) with the background
// timer in timerContext. calls must live until FcWriterStop; expansion is
// copied (null: none). Asserts "!s_running".
void FcWriterStart(CFileRecord* archive, const FcWriterCalls* calls, const FcExpansion* expansion,
                   PropContext* timerContext);
// Deletes the timer and finishes both queues with final passes (files not
// stored yet are parked). Asserts "!s_clientContext": the client context
// must have quit.
void FcWriterStop();
// The calling thread's event context becomes the client context; its quit
// event (6) parks what waits for it. Game thread.
void FcWriterSetClient();
// The client context's quit (the handler of event 6).
void FcWriterOnQuit();
// The client context, or null.
EventContext* FcWriterGetClient();

// Whether fileId of baseId is stored (true). Else a record for it exists
// afterwards (raised to priority with the bases it depends on) and
// *deltaBase is the older version to ask a delta against (0: the whole
// file), *pending whether its data is here or parked. Asserts "priority <
// FILECLI_NUM_PRIORITY", "(int) fileId > 0", "(int) baseId > 0".
bool FcWriterQuery(unsigned priority, uint32_t fileId, uint32_t baseId, uint32_t* deltaBase,
                   bool* pending);
// Whether fileId is stored as the version of baseId; asks nothing else
// and creates no record.
bool FcWriterIsStored(uint32_t fileId, uint32_t baseId);
// Hands over a received file (its data is moved out of *data). Asserts
// "rec" (it was queried), "!rec->data" and the sizes.
void FcWriterDeliver(uint32_t fileId, uint32_t deltaBase, uint32_t checksum, uint32_t outputBytes,
                     uint32_t compressedBytes, TArray<uint8_t>* data);
// Files below threshold are parked, not processed; with defer set, files
// whose expansion may be deferred wait.
void FcWriterSetMode(unsigned threshold, bool defer);
// Every queued file falls to priority 0.
void FcWriterLowerAll();
// Demotes archive content that the loaded manifest names another version of.
void FcWriterApplyManifest();

// One foreground pass (the client context); false when a pass was running
// already or none removed a record.
bool FcWriterForegroundPass();
// Records queued in both queues.
unsigned FcWriterCount();
