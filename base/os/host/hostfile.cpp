/*
 * Serves the file-handle calls from a process-wide map of path to bytes. Opening copies the
 * content into a CFile object, and locks and text decoding work on that copy, so a later
 * HostFileSet or HostFileClearAll leaves open handles as they were. A write goes to both the map
 * and the writing handle's copy, so the next open of that path sees it. Every lock, raw or text,
 * must be matched by an unlock before the object is destroyed.
 */
#include "base/os/host/hostfile.h"

#include <map>
#include <string>
#include <vector>

#include "base/os/osalloc.h"
#include "base/os/oserr.h"
#include "base/rtl/array.h"
#include "base/rtl/file.h"
#include "base/rtl/mem.h"
#include "base/rtl/str.h"

namespace {

constexpr uint32_t FILE_KEY = HANDLE_KEY("file");
// The same cap as the product's: a hostile file cannot take all memory.
constexpr size_t MAX_FILE_BYTES = 16u << 20;
// Error numbers of the file layer.
constexpr uint32_t NOT_FOUND = 2;
constexpr uint32_t BAD_PATH = 3;
constexpr uint32_t ACCESS_DENIED = 4;

// Built on first use and never deleted, so code that runs during static construction or
// destruction can still reach the map.
std::map<std::wstring, std::vector<uint8_t>>& Files() {
    static auto* files = new std::map<std::wstring, std::vector<uint8_t>>;
    return *files;
}

class CFile : public CHandleObject {
public:
    ~CFile() override;

    std::wstring m_path;
    TArray<uint8_t> m_bytes;
    uint32_t m_flags = 0;
    unsigned m_lockCount = 0;
    // Texts handed out by FileHandleLockText; the object owns each one until its unlock frees it.
    TArray<wchar_t*> m_texts;
};

CFile::~CFile() {
    ASSERT(!m_lockCount);
    for (unsigned i = 0; i < m_texts.Count(); ++i)
        MemFree(m_texts[i]);
}

CFile* FileFromHandle(HFile file) {
    // The cast relies on FILE_KEY being the key FileHandleOpen gives to HandleCreate along with a
    // CFile.
    CFile* filePtr = static_cast<CFile*>(HandleGetObject(file, FILE_KEY));
    ASSERT(filePtr);
    return filePtr;
}

wchar_t* AllocText(unsigned chars) {
    return static_cast<wchar_t*>(MEM_ALLOC((chars + 1) * sizeof(wchar_t), 0));
}

}  // namespace

void HostFileSet(const wchar_t* path, const void* data, size_t bytes) {
    const uint8_t* first = static_cast<const uint8_t*>(data);
    Files()[path] = std::vector<uint8_t>(first, first + bytes);
}

void HostFileClearAll() {
    Files().clear();
}

// A file opened only for writing need not exist: it starts empty and enters the map at the first
// FileHandleWrite. With the read flag, alone or beside the write flag, a missing file fails.
// *error is set only on failure.
HFile FileHandleOpen(const wchar_t* path, uint32_t flags, uint32_t* error) {
    ASSERT(path);
    ASSERT(flags && !(flags & ~(FILE_OPEN_READ | FILE_OPEN_WRITE)));
    if (!*path) {
        if (error)
            *error = BAD_PATH;
        return nullptr;
    }
    auto found = Files().find(path);
    if (found == Files().end() && (flags & FILE_OPEN_READ)) {
        if (error)
            *error = NOT_FOUND;
        return nullptr;
    }
    // The cap holds for either kind of access: 16777216 bytes still open, one more is refused.
    if (found != Files().end() && found->second.size() > MAX_FILE_BYTES) {
        if (error)
            *error = ACCESS_DENIED;
        return nullptr;
    }
    CFile* filePtr = new CFile;
    filePtr->m_path = path;
    filePtr->m_flags = flags;
    if (found != Files().end() && !found->second.empty()) {
        const unsigned bytes = (unsigned)found->second.size();
        filePtr->m_bytes.SetCount(bytes, bytes);
        MemCopy(filePtr->m_bytes.Ptr(), found->second.data(), bytes);
    }
    return HandleCreate<HFile>(filePtr, "HFile", FILE_KEY);
}

// Returns a new terminated text that starts with the byte order mark in both branches; *chars
// counts the mark but not the terminator. An empty file gives length 1, the mark alone.
wchar_t* FileHandleLockText(HFile file, unsigned* chars) {
    CFile* filePtr = FileFromHandle(file);
    ASSERT(chars);
    ASSERT(filePtr->m_flags & FILE_OPEN_READ);

    const uint8_t* bytes = filePtr->m_bytes.Ptr();
    const unsigned count = filePtr->m_bytes.Count();
    wchar_t* text;
    unsigned length;
    if (count >= 2 && ((bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] == 0xFE && bytes[1] == 0xFF))) {
        const bool swapped = bytes[0] == 0xFE;
        // An odd last byte is dropped: 5 bytes give 2 characters, the mark included.
        length = count / 2;
        text = AllocText(length);
        for (unsigned i = 0; i < length; ++i) {
            const uint8_t lo = bytes[2 * i], hi = bytes[2 * i + 1];
            text[i] = swapped ? (wchar_t)((lo << 8) | hi) : (wchar_t)((hi << 8) | lo);
        }
    } else {
        // Latin-1: one character per byte, up to the first zero byte as the
        // code-page conversion of a terminated string reads it.
        unsigned wide = 0;
        while (wide < count && bytes[wide])
            ++wide;
        // The bytes 48 69 give wide 2 and length 3: the mark, 'H' and 'i'.
        length = wide + 1;
        text = AllocText(length);
        text[0] = UNICODE_BOM;
        for (unsigned i = 0; i < wide; ++i)
            text[i + 1] = (wchar_t)bytes[i];
    }
    text[length] = 0;
    filePtr->m_texts.Add(text);
    ++filePtr->m_lockCount;
    *chars = length;
    return text;
}

// Host files are read whole when they are opened.
bool FileHandleIsLoaded(HFile file) {
    ASSERT(FileFromHandle(file)->m_flags & FILE_OPEN_READ);
    return true;
}

const void* FileHandleLock(HFile file, unsigned* bytes) {
    ASSERT(bytes);
    CFile* filePtr = FileFromHandle(file);
    ASSERT(filePtr->m_flags & FILE_OPEN_READ);
    ++filePtr->m_lockCount;
    *bytes = filePtr->m_bytes.Count();
    // An empty file still yields a non-null pointer, because FileHandleUnlock asserts one.
    static const uint8_t EMPTY[2] = {};
    return filePtr->m_bytes.Count() ? filePtr->m_bytes.Ptr() : EMPTY;
}

// Replaces the whole content, never appends; the file's entry in the map is created if the path
// has none.
bool FileHandleWrite(HFile file, const void* buffer, unsigned bytes) {
    CFile* filePtr = FileFromHandle(file);
    ASSERT(buffer || !bytes);
    ASSERT(filePtr->m_flags & FILE_OPEN_WRITE);
    HostFileSet(filePtr->m_path.c_str(), buffer, bytes);
    filePtr->m_bytes.SetCount(bytes, bytes);
    if (bytes)
        MemCopy(filePtr->m_bytes.Ptr(), buffer, bytes);
    return true;
}

// Files in memory are read and written at once: nothing fails.
uint32_t FileHandleGetIoError(HFile file) {
    FileFromHandle(file);
    return 0;
}

uint32_t FileHandleWaitWritten(HFile file) {
    FileFromHandle(file);
    return 0;
}

void FileHandleUnlock(HFile file, const void* data) {
    CFile* filePtr = FileFromHandle(file);
    ASSERT(data);
    ASSERT(filePtr->m_lockCount);
    // Only a decoded text is found and freed here; a pointer from FileHandleLock points into
    // m_bytes, matches nothing and just lowers the count.
    for (unsigned i = 0; i < filePtr->m_texts.Count(); ++i) {
        if (filePtr->m_texts[i] == data) {
            MemFree(filePtr->m_texts[i]);
            filePtr->m_texts.DeleteUnordered(i);
            break;
        }
    }
    --filePtr->m_lockCount;
}

// Files here are named by path only: no path is an archive file id.
uint32_t ExtractArchiveFileId(const wchar_t* path, uint32_t* stream) {
    ASSERT_TEXT(path, "data");
    if (stream)
        *stream = 0;
    return 0;
}
