/*
 * Stands in for the asynchronous file functions with an in-memory disk that a test steps by hand.
 * The static functions of the table record a call and queue a Request; CompleteNext takes the
 * oldest request, applies it to the disk bytes and then calls the file's notification procedure if
 * one was asked for. Immediate transfers skip the queue. The table functions reach the one
 * instance through s_fake, so the constructor sets it before installing the table, and the
 * destructor drains the queue before taking the table away.
 */
#include "testsupport/fakeexefile.h"

#include <algorithm>
#include <cstring>

#include "base/rtl/exe/filetable.h"
#include "testsupport/vh_test.h"

namespace vhtest {

// An open handle, given to the file table as an ExeFile pointer. It stays in m_files after Close,
// so requests still queued for it and the checks for use after closing read live memory.
struct FakeExeFiles::File {
    std::wstring path;
    std::wstring key;
    FileNotifyProc notifyProc;
    uint32_t userWord;
    bool closed = false;
};

// Filled by position in Queue, Read and Write, so a field moved here must be moved in those
// initialisers too.
struct FakeExeFiles::Request {
    Kind kind;
    File* file;
    void* buffer;
    uint64_t offset;
    uint32_t bytes;
    uint64_t size;
    bool notify;
    uint32_t param;
    uint32_t key;
};

namespace {

FakeExeFiles* s_fake;

}  // namespace

// The C entry points of the function table, forwarding to the instance.
struct FakeExeFilesAccess {
    using Self = FakeExeFiles;

    static void Record(Self::Call call) { s_fake->m_calls.push_back(std::move(call)); }

    static uint32_t Queue(Self::Kind kind, ExeFile* file, void* buffer, uint64_t offset, uint32_t bytes,
                          uint64_t size, bool notify, uint32_t param) {
        auto* f = reinterpret_cast<Self::File*>(file);
        EXPECT_FALSE(f->closed) << "a request on a closed file";
        // Raised before use, so the first key is 1 and 0 is left for immediate transfers.
        const uint32_t key = ++s_fake->m_keyCounter;
        s_fake->m_pending.push_back(std::make_unique<Self::Request>(
            Self::Request{kind, f, buffer, offset, bytes, size, notify, param, key}));
        // The flags field is recorded as 0 for queued requests; a recorded READ or WRITE with
        // flags set was an immediate one.
        Record({kind, f->path, offset, bytes, size, 0, param, key});
        return key;
    }

    // Opens against m_disk and can succeed with an error set. After SetReadOnly(path, e), an open
    // without FILE_OPEN_FLAG_WRITE returns a handle and sets *error to e, while one with the flag
    // returns null and e. A missing file is created empty when writing is required and is
    // FILE_ERROR_NOT_FOUND otherwise. The error pointer is required; size and lastWriteTime may be
    // null.
    static ExeFile* Open(const wchar_t* fullPath, FileNotifyProc notifyProc, uint32_t* error, uint32_t flags,
                         uint32_t, uint32_t userWord, uint64_t* size, uint64_t* lastWriteTime) {
        Record({Self::OPEN, fullPath, 0, 0, 0, flags, 0, 0});
        EXPECT_NE(flags & (FILE_OPEN_FLAG_WRITE | FILE_OPEN_FLAG_READ_ONLY),
                  FILE_OPEN_FLAG_WRITE | FILE_OPEN_FLAG_READ_ONLY);
        const std::wstring key = Self::Key(fullPath);
        auto it = s_fake->m_disk.find(key);
        const bool writeRequired = flags & FILE_OPEN_FLAG_WRITE;
        uint32_t openError = FILE_SUCCESS;
        if (flags & FILE_OPEN_FLAG_READ_ONLY)
            openError = FILE_ERROR_IN_USE;
        else if (it != s_fake->m_disk.end() && it->second.readOnlyError)
            openError = it->second.readOnlyError;
        if (openError == FILE_SUCCESS && it == s_fake->m_disk.end()) {
            if (!writeRequired) {
                *error = FILE_ERROR_NOT_FOUND;
                return nullptr;
            }
            it = s_fake->m_disk.emplace(key, Self::DiskFile{}).first;
        }
        if (openError != FILE_SUCCESS && (writeRequired || it == s_fake->m_disk.end())) {
            *error = writeRequired ? openError : FILE_ERROR_NOT_FOUND;
            return nullptr;
        }
        *error = openError;
        if (size)
            *size = it->second.bytes.size();
        if (lastWriteTime)
            *lastWriteTime = it->second.lastWriteTime;
        s_fake->m_files.push_back(std::make_unique<Self::File>(Self::File{fullPath, key, notifyProc, userWord}));
        return reinterpret_cast<ExeFile*>(s_fake->m_files.back().get());
    }

    static void Close(ExeFile* file, uint64_t size) {
        auto* f = reinterpret_cast<Self::File*>(file);
        EXPECT_FALSE(f->closed) << "closed twice";
        f->closed = true;
        Record({Self::CLOSE, f->path, 0, 0, size, 0, 0, 0});
        // The length can grow as well as shrink; added bytes are zero.
        if (size != IO_FILE_DONT_TRUNCATE)
            s_fake->m_disk[f->key].bytes.resize(size);
    }

    static uint32_t Read(ExeFile* file, void* buffer, uint64_t offset, uint32_t bytes, uint32_t flags,
                         uint32_t param) {
        EXPECT_TRUE(buffer && bytes);
        // Runs before returning, sends no notification and answers key 0, which WaitRequest never
        // finds queued.
        if (flags & FILE_IO_IMMEDIATE) {
            Self::Request request{Self::READ, reinterpret_cast<Self::File*>(file), buffer, offset, bytes, 0,
                                  false, param, 0};
            Record({Self::READ, request.file->path, offset, bytes, 0, flags, param, 0});
            s_fake->Perform(request);
            return 0;
        }
        return Queue(Self::READ, file, buffer, offset, bytes, 0, flags & FILE_IO_NOTIFY, param);
    }

    // A queued write keeps the caller's pointer and not the bytes, so the buffer must stay valid
    // and unchanged until the request completes. The const_cast only lets reads and writes share
    // one Request type; a write is not stored through it.
    static uint32_t Write(ExeFile* file, const void* buffer, uint64_t offset, uint32_t bytes, uint32_t flags,
                          uint32_t param) {
        EXPECT_TRUE(buffer && bytes);
        if (flags & FILE_IO_IMMEDIATE) {
            Self::Request request{Self::WRITE, reinterpret_cast<Self::File*>(file), const_cast<void*>(buffer),
                                  offset, bytes, 0, false, param, 0};
            Record({Self::WRITE, request.file->path, offset, bytes, 0, flags, param, 0});
            s_fake->Perform(request);
            return 0;
        }
        return Queue(Self::WRITE, file, const_cast<void*>(buffer), offset, bytes, 0, flags & FILE_IO_NOTIFY,
                     param);
    }

    static uint32_t Flush(ExeFile* file, uint32_t notify, uint64_t size, uint32_t param) {
        return Queue(Self::FLUSH, file, nullptr, 0, 0, size, notify != 0, param);
    }

    // A marker touches no file bytes; its notification tells that the requests queued before it
    // have completed.
    static uint32_t QueueNotify(ExeFile* file, uint32_t notify, uint32_t param) {
        return Queue(Self::MARKER, file, nullptr, 0, 0, 0, notify != 0, param);
    }

    // Completes from the front until the key has left the queue. With 4, 5 and 6 pending, waiting
    // for 5 completes 4 and 5 and leaves 6. A key already completed, or 0, returns at once.
    static int WaitRequest(ExeFile*, uint32_t key, uint32_t) {
        auto queued = [key] {
            return std::any_of(s_fake->m_pending.begin(), s_fake->m_pending.end(),
                               [key](const auto& request) { return request->key == key; });
        };
        while (queued())
            s_fake->CompleteNext();
        return 1;
    }

    static int Delete(const wchar_t* path) {
        Record({Self::REMOVE, path, 0, 0, 0, 0, 0, 0});
        return s_fake->m_disk.erase(Self::Key(path)) ? 1 : 0;
    }

    // Does not block. The milliseconds are recorded in the flags field, and one request completes
    // so that a throttle loop makes progress.
    static void Sleep(uint32_t ms) {
        Record({Self::SLEEP, L"", 0, 0, 0, ms, 0, 0});
        s_fake->CompleteNext();
    }
};

namespace {

// Filled by position, so the order must follow the members of ExeFileIo.
const ExeFileIo s_fakeIo = {
    FakeExeFilesAccess::Open,  FakeExeFilesAccess::Close,       FakeExeFilesAccess::Read,
    FakeExeFilesAccess::Write, FakeExeFilesAccess::Flush,       FakeExeFilesAccess::QueueNotify,
    FakeExeFilesAccess::WaitRequest, FakeExeFilesAccess::Delete, FakeExeFilesAccess::Sleep,
};

}  // namespace

FakeExeFiles::FakeExeFiles() {
    EXPECT_FALSE(s_fake) << "one fake at a time";
    s_fake = this;
    ExeFileSetIo(&s_fakeIo);
}

FakeExeFiles::~FakeExeFiles() {
    // Must run while s_fake and the table are still in place, since a notification may queue
    // further requests through them.
    CompleteAll();
    // A file a test left open keeps the fake installed (and is reported).
    if (auto failure = CatchAssertion([] { ExeFileSetIo(nullptr); }))
        ADD_FAILURE() << "a file of the fake is still open: " << failure->expression;
    else
        s_fake = nullptr;
}

// Folds A to Z only: "Data/A.TXT" becomes "data/a.txt". Slashes and non-ASCII letters stay as they
// are, so paths differing in those are different files.
std::wstring FakeExeFiles::Key(const std::wstring& path) {
    std::wstring key = path;
    for (wchar_t& ch : key) {
        if (ch >= L'A' && ch <= L'Z')
            ch = (wchar_t)(ch - L'A' + L'a');
    }
    return key;
}

// Replaces bytes and time but keeps a write error set earlier by SetReadOnly.
void FakeExeFiles::SetFile(const std::wstring& path, const std::vector<uint8_t>& bytes, uint64_t lastWriteTime) {
    DiskFile& file = m_disk[Key(path)];
    file.bytes = bytes;
    file.lastWriteTime = lastWriteTime;
}

bool FakeExeFiles::Exists(const std::wstring& path) const {
    return m_disk.count(Key(path)) != 0;
}

std::vector<uint8_t> FakeExeFiles::Contents(const std::wstring& path) const {
    auto it = m_disk.find(Key(path));
    return it == m_disk.end() ? std::vector<uint8_t>{} : it->second.bytes;
}

// Creates an empty file when the path is not there yet; a writeError of 0 makes the file writable
// again.
void FakeExeFiles::SetReadOnly(const std::wstring& path, uint32_t writeError) {
    m_disk[Key(path)].readOnlyError = writeError;
}

void FakeExeFiles::FailNext(Kind kind, uint32_t result) {
    m_failures[kind].push_back(result);
}

std::vector<FakeExeFiles::Call> FakeExeFiles::CallsOf(std::initializer_list<Kind> kinds) const {
    std::vector<Call> calls;
    for (const Call& call : m_calls) {
        if (std::find(kinds.begin(), kinds.end(), call.kind) != kinds.end())
            calls.push_back(call);
    }
    return calls;
}

// Each failure is used once, oldest first. It is taken when the request is performed and not when
// it is queued.
uint32_t FakeExeFiles::TakeFailure(Kind kind) {
    auto it = m_failures.find(kind);
    if (it == m_failures.end() || it->second.empty())
        return FILE_SUCCESS;
    const uint32_t result = it->second.front();
    it->second.erase(it->second.begin());
    return result;
}

// Applies one request to the disk, then notifies. A failed transfer leaves both the file and the
// buffer untouched, but its notification still goes out, with the failure as result.
void FakeExeFiles::Perform(Request& request) {
    std::vector<uint8_t>& bytes = m_disk[request.file->key].bytes;
    uint32_t result = FILE_SUCCESS;
    if (request.kind == READ || request.kind == WRITE || request.kind == FLUSH)
        result = TakeFailure(request.kind);
    if (result == FILE_SUCCESS) {
        auto* data = static_cast<uint8_t*>(request.buffer);
        switch (request.kind) {
        case READ:
            // Bytes past the end read as zero and the result stays FILE_SUCCESS: 4 bytes at offset
            // 8 of a 10-byte file give two file bytes and two zeros.
            for (uint32_t i = 0; i < request.bytes; ++i)
                data[i] = request.offset + i < bytes.size() ? bytes[request.offset + i] : 0;
            break;
        case WRITE:
            // A write past the end fills the gap with zeros: 2 bytes at offset 6 of a 4-byte file
            // make it 8 long, with bytes 4 and 5 zero.
            if (bytes.size() < request.offset + request.bytes)
                bytes.resize(request.offset + request.bytes);
            std::memcpy(bytes.data() + request.offset, data, request.bytes);
            break;
        case FLUSH:
            if (request.size != IO_FILE_DONT_TRUNCATE)
                bytes.resize(request.size);
            break;
        default:
            break;
        }
    }
    if (!request.notify)
        return;
    // Indexed by Kind, so READ to MARKER must keep the values 1 to 4. OPEN has no notification and
    // holds the 0 slot.
    static const uint32_t TYPES[] = {0, NOTIFY_FILE_READ, NOTIFY_FILE_WRITE, NOTIFY_FILE_FLUSH,
                                      NOTIFY_FILE_MARKER};
    FileNotifyView view{};
    view.param = request.param;
    view.key = request.key;
    view.result = result;
    view.bytes = request.bytes;
    view.offset = request.offset;
    view.size = request.size;
    view.buffer = request.buffer;
    // The procedure gets the address of a copy, so a change it makes to the word is not kept for
    // the file's next notification.
    uint32_t userWord = request.file->userWord;
    request.file->notifyProc(reinterpret_cast<ExeFile*>(request.file), TYPES[request.kind], &view, &userWord);
}

bool FakeExeFiles::CompleteNext() {
    if (m_pending.empty())
        return false;
    // Taken off the queue before it runs, so a notification that queues or completes requests sees
    // the queue without this one.
    std::unique_ptr<Request> request = std::move(m_pending.front());
    m_pending.pop_front();
    Perform(*request);
    return true;
}

// Also completes requests that notifications add meanwhile, so a procedure that always queues
// another would keep this looping.
void FakeExeFiles::CompleteAll() {
    while (CompleteNext()) {
    }
}

}  // namespace vhtest
