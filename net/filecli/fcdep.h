// The file dependency table: the loaded manifest (the archive file of base id
// 4097), which names for every base id the file id of its current version and
// the other bases that must be present with it.
//
// Manifest file, little-endian 32-bit words: word 0 is 0; then records to
// the end, each: file id, base id, dependency base ids (any number), 0.
// File, base and dependency ids are non-zero and below 0x80000000 (an id
// with bit 31 set names an old version, which a manifest never lists).
//
// The manifest is server data: a bad one is an error return and a log line,
// never an assertion. A base listed twice keeps its first record (logged
// "FcDep dup"); a dependency on a base without a record is logged
// "FcDep (%#x, %#x:%#x)" (dependency base id, dependent file id and base id)
// and skipped; a dependency cycle is logged "FcDep cycle (...)" and the
// re-entered base skipped, so that the expansion always ends.
//
// One lock (the dependency lock) guards the table; any thread may call.
// Callers that hold the file client's API lock or the archive writer's lock
// may call in (those locks come first).
#pragma once

#include <cstdint>

#include "base/rtl/array.h"

// One file version: the file id and the base id it is the current version of.
struct FcFilePair {
    uint32_t fileId;
    uint32_t baseId;
};
static_assert(sizeof(FcFilePair) == 8);

using FcFilePairArray = TArray<FcFilePair>;

// Results of FcDepLoad (the error numbers of FcDepParsePairs are
// FCDEP_REPORT_LINE_BASE - error).
enum : unsigned {
    FCDEP_OK = 0,
    FCDEP_ERR_SHORT = 1,          // under 4 bytes, or under 8 left where a record starts
    FCDEP_ERR_HEADER = 2,         // word 0 is not 0
    FCDEP_ERR_FILE_ID = 3,        // a record's file id is 0
    FCDEP_ERR_BASE_ID = 4,        // a record's base id is 0
    FCDEP_ERR_UNTERMINATED = 5,   // a dependency list runs to the end without its 0
    FCDEP_ERR_OLD_VERSION_ID = 6, // a file, base or dependency id has bit 31 set
};

// FcDepParsePairs reports an error as "FcDep2" with line
// FCDEP_REPORT_LINE_BASE - error: 255 too short ... 251 not terminated, 250
// an id with bit 31 set.
constexpr unsigned FCDEP_REPORT_LINE_BASE = 256;

// Parses a whole manifest of `bytes` bytes and adds every record to the
// table. The whole buffer is checked before anything is added: on an error
// the table is unchanged. A manifest of only the word 0 adds nothing.
// Returns FCDEP_OK or an error above, with a log line naming it.
unsigned FcDepLoad(unsigned bytes, const void* data);

// Parses a manifest into {file id, base id} pairs, one per record in file
// order, without touching the table. On an error logs "FcDep2" with the line
// above, leaves pairs empty and returns the error; else FCDEP_OK.
unsigned FcDepParsePairs(unsigned bytes, const void* data, FcFilePairArray* pairs);

// Every record as {file id, base id}, in the order the records were added.
void FcDepList(FcFilePairArray* pairs);

// The expansion's scratch state, kept by the caller between calls so that
// repeated expansions reuse its memory. Made by the first FcDepExpand that
// gets a null *context; freed with FcDepSortFree. One thread at a time.
struct FcDepSortContext;

// Replaces pairs (only their base ids are read) by the files to fetch: every
// requested base that has a record and, unless noDependencies, every base it
// depends on directly or indirectly, each once, each base's dependencies
// before the base itself. Requested bases without a record yield nothing.
void FcDepExpand(FcFilePairArray* pairs, FcDepSortContext** context, bool noDependencies);

// Frees a context (null allowed).
void FcDepSortFree(FcDepSortContext* context);

// Frees every record (the file client's stop, and tests).
void FcDepFreeAll();

// The number of records.
unsigned FcDepCount();
