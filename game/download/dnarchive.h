// The local archive: the start-up decision whether this process may own it
// (a finished self-update, another instance), its opening with retries, the
// references the download code and the file client hold, and the checks of
// the install discs' descriptions. Game thread.
#pragma once

#include <cstdint>

#include "base/rtl/file.h"

constexpr uint32_t DOWNLOAD_TEXT_CANNOT_OPEN_ARCHIVE = 10;  // embedded text, "%S": the path
constexpr uint32_t DOWNLOAD_TEXT_ALREADY_RUNNING = 11;
constexpr unsigned DOWNLOAD_OPEN_TRIES = 10;
constexpr uint32_t DOWNLOAD_OPEN_RETRY_MS = 500;
constexpr uint32_t DOWNLOAD_BAR_RANGE = 4096;

// The platform calls the set-up makes, replaceable for tests.
struct DownloadArchiveHooks {
    bool (*patchFinish)();  // false: this process only finished a self-update and ends
    int (*singleInstance)(const char* name, int* busy);
    HArchive (*open)(const wchar_t* path, uint32_t flags, uint32_t* error,
                     ArchiveProgressProc progress);
    bool (*checkElevation)();
    bool (*grantUsers)(const wchar_t* path);
    void (*sleep)(uint32_t ms);
    void (*show)(const char* text);  // the alert window
};
// null: the platform's calls.
void DownloadArchiveSetTestHooks(const DownloadArchiveHooks* hooks);

// True when this process owns the archive (opened and the default one);
// false when the program must end (self-update finished, another instance,
// the archive not openable: each with its message, if any, shown).
// Asserts "PropIsDefault()".
bool DownloadSetupArchive();
// Takes a reference; with open and no archive yet opens it (up to 10 tries
// 500 ms apart; text 10 when they fail). False when it is not open.
bool DownloadArchiveAcquire(bool open);
// Drops a reference; the last flushes and closes the archive. Asserts
// "s_archiveRefCount".
void DownloadArchiveRelease();
// Asserts "s_archive && s_archiveRefCount".
void DownloadArchiveSetAutoFlush(bool value);
HArchive DownloadArchiveGetHandle();
// Whether the local archive (the default archive, once set up) holds the
// file (stream 0); false while there is none.
bool DownloadIsFilePresent(uint32_t fileId);
uint32_t DownloadArchiveGetRefCount();

// The repair bar's position: done * 4096 / total in 64 bits (4096 for a
// total of 0).
uint32_t DownloadRepairBarPos(uint32_t done, uint32_t total);

// One disc's "CDROM.ini" values ([CDROM] Disc, Bytes, Chapter).
struct DownloadDiscInfo {
    uint32_t disc, discCount;
    uint32_t bytes, setBytes;
    int32_t chapter;
};
// The set as fixed by its first disc, and the bytes of the discs before.
struct DownloadDiscSet {
    uint32_t discCount;
    uint32_t setBytes;
    int32_t chapter;
    uint64_t bytesBefore;
};
// Whether info describes disc `index` (1 = the first, which fixes *set) of
// the set; false: the wrong disc, asked for again. A description that the
// copy's figures cannot use (no set bytes, a disc past the set's bytes, no
// discs) is a wrong disc too.
bool DownloadDiscAccept(uint32_t index, const DownloadDiscInfo& info, DownloadDiscSet* set);
// The install bar's percent during a disc's copy: ((copied / copyTotal) x
// the disc's bytes + the bytes before) / the set's bytes x 100, at most 100.
uint32_t DownloadDiscPercent(uint64_t copied, uint64_t copyTotal, uint32_t discBytes,
                             const DownloadDiscSet& set);

// ---- Filling the archive from install discs.

constexpr uint32_t DOWNLOAD_DISC_PROGRESS_MS = 500;

// The calls the disc fill makes, replaceable for tests.
struct DownloadDiscHooks {
    void (*sourceFolder)(wchar_t* path, unsigned chars);  // the install source ("CD"); empty: none
    bool (*askDisc)(const char* text);  // the question with "OK": true; closed: false
    void (*setChapter)(int32_t chapter);  // records the set's chapter installed
    uint32_t (*now)();                    // milliseconds
};
// null: the platform's calls.
void DownloadDiscSetTestHooks(const DownloadDiscHooks* hooks);

// Copies every file of the install discs into the local archive (which must
// be open) under the "Installing data archive..." window, asking for each
// disc ("Please insert disc %u.") until the right one is present. True when
// done or when there is no install source; false when the player closed
// the question or the window (the archive keeps what was copied) or the
// archive is not open.
bool DownloadFillFromDiscs();
