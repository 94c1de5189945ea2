// Self-patch launcher: replaces the running program file with a newer image.
//
// A running program file cannot be overwritten, so an update travels through
// a copy: the running program writes the new image beside itself with the
// extension ".tmp" and starts it; the ".tmp" process waits until its starter
// has ended, writes its own image over the ".exe" and starts that; the new
// ".exe" deletes the leftovers. The named mutex "ZQ-Mutex-OsPatch" orders the
// hand-over: a process holds it from OsPatchLock until OsPatchFinish releases
// it or the process ends, so the end of an updating process is the signal for
// the next one.
//
// Program files are the program path with its extension replaced: ".exe",
// ".tmp" (the image in transit) and ".000" ... ".099" (files moved aside
// because they could not be opened; the image in transit may also take
// numbers up to ".999").
//
// Files written here get read and execute access for everyone added to their
// access list; nobody gains write or ownership rights on program code.
//
// Threads: called during start-up or by the update step on one thread.
#pragma once

#include <cstdint>

constexpr unsigned OS_PATCH_DIGEST_BYTES = 32;  // SHA-256

// Writes the whole file at path (creating it, or replacing what is there):
// clears a read-only attribute, opens it for writing, waiting up to waitMs
// while another process has it open, writes in pieces of at most 64 KiB,
// cuts it at the written length and grants everyone read and execute access.
// A file that cannot be opened at first is moved aside to the first free
// ".000" ... ".099" name, once. Returns false (and logs) on failure.
// Asserts "path" and "data || !bytes".
bool OsPatch(const wchar_t* path, const void* data, uint32_t bytes, uint32_t waitMs);

// Starts the new program image. The image is program code from outside the
// process: expectedSha256 is its SHA-256 as the caller obtained it from a
// trusted source, and an image whose digest differs is refused before
// anything is written or started (false, logged).
//
// Takes the mutex (OsPatchLock). The target is `path` when it names an
// existing file, else the running program. With bytes > 0 the image is
// written to the target's ".tmp" name (or, while that cannot be written, the
// next free ".000", ".001" ... name) and that file is started; with bytes 0
// the target itself is started. The started program gets this process's
// arguments, plus " -image" when imageFlag is set. Returns true once it has
// been started; the caller should then end so that the hand-over can go on.
// A file that cannot be written or started is fatal ("Unable to write patch
// file '...'", "Unable to execute patch file '...'").
// Asserts "image || !bytes" and "expectedSha256 || !bytes".
bool OsPatchLaunch(const void* image, uint32_t bytes, const uint8_t* expectedSha256,
                   const wchar_t* path, bool imageFlag);

// Finishes an update at start-up; call before anything else touches program
// files. Takes the mutex, which waits until the process that started this
// one has ended. Running as a copy in transit (the program's extension is
// not ".exe"): writes the own image over the ".exe" and starts it, then
// returns false: this process must end at once (the mutex is released by its
// end). Running as ".exe": empties the ".tmp" file, deletes the leftovers
// ".000", ".001" ... up to the first that cannot be deleted, releases the
// mutex and returns true: start-up goes on. A copy in transit that cannot
// replace the ".exe" also returns true (logged) and runs on as it is.
bool OsPatchFinish();

// Starts the program at path with this process's arguments (the captured
// command line after its first token), plus " -image" when imageFlag is set.
// Returns whether it was started (failures are logged). Asserts "path".
bool OsPatchRun(const wchar_t* path, bool imageFlag);

// Takes the update mutex unless this process holds it already; waits
// without limit while another process holds it. A mutex left abandoned by an
// ended process is taken over.
void OsPatchLock();

// Starts the Windows Media Center shell when the system is a Media Center
// edition and the shell exists; nothing otherwise.
void OsLaunchMediaCenter();
