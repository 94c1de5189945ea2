// A recording fake of the exe API's asynchronous files, installed under the
// file table (base/rtl/exe/filetable.h) while the object lives. Files live in
// memory; every call is recorded; queued requests wait until the test
// completes them (CompleteNext, CompleteAll), or until the file table waits
// for one (FileWaitRequest completes requests up to it, in queue order) or
// sleeps in its throttle (each sleep completes one request). Completing a
// request performs it on the in-memory file and then calls the notification
// procedure, as a worker would. A transfer can be made to fail.
//
// One instance at a time, on one thread: requests complete on the thread
// that asks for it, so the file table's worker-side code runs there.
#pragma once

#include <cstdint>
#include <deque>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/os/exefile.h"

namespace vhtest {

class FakeExeFiles {
public:
    enum Kind { OPEN, READ, WRITE, FLUSH, MARKER, CLOSE, REMOVE, SLEEP };

    struct Call {
        Kind kind;
        std::wstring path;   // the file's path (the path asked for, for OPEN and REMOVE)
        uint64_t offset;     // READ, WRITE
        uint32_t bytes;      // READ, WRITE
        uint64_t size;       // FLUSH, CLOSE: the length to set, or IO_FILE_DONT_TRUNCATE
        uint32_t flags;      // OPEN: FileOpen flags; READ, WRITE: FILE_IO_* flags
        uint32_t param;      // READ, WRITE, FLUSH, MARKER
        uint32_t key;        // queued requests: their key
    };

    // Installs the fake (the file table must have no file open).
    FakeExeFiles();
    // Completes what is still queued, then restores the exe API.
    ~FakeExeFiles();
    FakeExeFiles(const FakeExeFiles&) = delete;
    FakeExeFiles& operator=(const FakeExeFiles&) = delete;

    // The in-memory disk. Paths compare without regard to ASCII case.
    void SetFile(const std::wstring& path, const std::vector<uint8_t>& bytes, uint64_t lastWriteTime = 0);
    bool Exists(const std::wstring& path) const;
    std::vector<uint8_t> Contents(const std::wstring& path) const;

    // The file can only be opened for reading (shared); an open that tries
    // writing first reports writeError (an open that requires writing fails
    // with it).
    void SetReadOnly(const std::wstring& path, uint32_t writeError);

    // The next transfer of this kind (READ, WRITE or FLUSH) fails with result
    // and moves no byte.
    void FailNext(Kind kind, uint32_t result);

    // Every call so far, in order, and the same restricted to one set of kinds.
    const std::vector<Call>& Calls() const { return m_calls; }
    std::vector<Call> CallsOf(std::initializer_list<Kind> kinds) const;
    void ClearCalls() { m_calls.clear(); }

    // Requests queued and not yet completed.
    size_t Pending() const { return m_pending.size(); }
    // Completes the oldest queued request; false when none is queued.
    bool CompleteNext();
    void CompleteAll();

    // The function table installed under the file table.
    struct File;
    struct Request;

private:
    static std::wstring Key(const std::wstring& path);
    void Perform(Request& request);
    uint32_t TakeFailure(Kind kind);

    struct DiskFile {
        std::vector<uint8_t> bytes;
        uint64_t lastWriteTime = 0;
        uint32_t readOnlyError = 0;  // not 0: opens for reading only
    };

    std::map<std::wstring, DiskFile> m_disk;
    std::vector<std::unique_ptr<File>> m_files;
    std::deque<std::unique_ptr<Request>> m_pending;
    std::vector<Call> m_calls;
    std::map<Kind, std::vector<uint32_t>> m_failures;
    uint32_t m_keyCounter = 0;

    friend struct FakeExeFilesAccess;
};

}  // namespace vhtest
