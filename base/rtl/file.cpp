#include "base/rtl/file.h"

#include "base/os/alloc.h"
#include "base/os/err.h"
#include "base/os/osfile.h"
#include "base/os/ospath.h"
#include "base/os/osstr.h"
#include "base/rtl/array.h"
#include "base/rtl/mem.h"
#include "base/rtl/path.h"
#include "base/rtl/str.h"

namespace {

constexpr uint32_t kFileKey = HANDLE_KEY("file");
// Response files and profiles are small; the cap keeps a wrong or hostile
// file from taking all memory.
constexpr uint32_t kMaxFileBytes = 16u << 20;

class CFile : public CHandleObject {
public:
    ~CFile() override;

    TArray<uint8_t> m_bytes;  // the whole file as read or last written
    wchar_t m_path[PATH_CHARS];
    uint32_t m_flags = 0;
    unsigned m_lockCount = 0;
    TArray<wchar_t*> m_texts;  // texts handed out by FileHandleLockText
};

CFile::~CFile() {
    ASSERT(!m_lockCount);
    for (unsigned i = 0; i < m_texts.Count(); ++i)
        MemFree(m_texts[i]);
}

CFile* FileFromHandle(HFile file) {
    CFile* filePtr = static_cast<CFile*>(HandleGetObject(file, kFileKey));
    ASSERT(filePtr);
    return filePtr;
}

wchar_t* AllocText(unsigned chars) {
    return static_cast<wchar_t*>(MEM_ALLOC((chars + 1) * sizeof(wchar_t), 0));
}

}  // namespace

HFile FileHandleOpen(const wchar_t* path, uint32_t flags, uint32_t* error) {
    ASSERT(path);
    ASSERT(flags && !(flags & ~(FILE_OPEN_READ | FILE_OPEN_WRITE)));

    wchar_t fullPath[PATH_CHARS];
    if (!*path || !PathFromString(fullPath, path, PATH_CHARS)) {
        if (error)
            *error = OS_FILE_BAD_PATH;
        return nullptr;
    }

    CFile* filePtr = new CFile;
    StrCopy(filePtr->m_path, fullPath, PATH_CHARS);
    filePtr->m_flags = flags;
    uint32_t result = OsReadWholeFile(fullPath, kMaxFileBytes, &filePtr->m_bytes);
    if (result == OS_FILE_NOT_FOUND && !(flags & FILE_OPEN_READ))
        result = OS_FILE_OK;
    if (result != OS_FILE_OK) {
        delete filePtr;
        if (error)
            *error = result;
        return nullptr;
    }
    return HandleCreate<HFile>(filePtr, "HFile", kFileKey);
}

wchar_t* FileHandleLockText(HFile file, unsigned* chars) {
    CFile* filePtr = FileFromHandle(file);
    ASSERT(chars);
    ASSERT(filePtr->m_flags & FILE_OPEN_READ);

    const uint8_t* bytes = filePtr->m_bytes.Ptr();
    unsigned count = filePtr->m_bytes.Count();
    wchar_t* text;
    unsigned length;
    if (count >= 2 && ((bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] == 0xFE && bytes[1] == 0xFF))) {
        bool swapped = bytes[0] == 0xFE;
        length = count / 2;
        text = AllocText(length);
        for (unsigned i = 0; i < length; ++i) {
            uint8_t lo = bytes[2 * i], hi = bytes[2 * i + 1];
            text[i] = swapped ? (wchar_t)((lo << 8) | hi) : (wchar_t)((hi << 8) | lo);
        }
    } else {
        // The code-page conversion reads a terminated string.
        TArray<char> ansi(reinterpret_cast<const char*>(bytes), count);
        ansi.Add('\0');
        unsigned wide = StrToWide(nullptr, ansi.Ptr(), 0);
        length = wide + 1;
        text = AllocText(length);
        text[0] = UNICODE_BOM;
        StrToWide(text + 1, ansi.Ptr(), wide + 1);
    }
    text[length] = 0;

    filePtr->m_texts.Add(text);
    ++filePtr->m_lockCount;
    *chars = length;
    return text;
}

void FileHandleUnlock(HFile file, const void* data) {
    CFile* filePtr = FileFromHandle(file);
    ASSERT(data);
    ASSERT(filePtr->m_lockCount);
    for (unsigned i = 0; i < filePtr->m_texts.Count(); ++i) {
        if (filePtr->m_texts[i] == data) {
            MemFree(filePtr->m_texts[i]);
            filePtr->m_texts.DeleteUnordered(i);
            break;
        }
    }
    --filePtr->m_lockCount;
}

const void* FileHandleLock(HFile file, unsigned* bytes) {
    ASSERT(bytes);
    CFile* filePtr = FileFromHandle(file);
    ASSERT(filePtr->m_flags & FILE_OPEN_READ);
    ++filePtr->m_lockCount;
    *bytes = filePtr->m_bytes.Count();
    // A lock of an empty file still hands out a pointer to release.
    static const uint8_t kEmpty[2] = {};
    return filePtr->m_bytes.Count() ? filePtr->m_bytes.Ptr() : kEmpty;
}

bool FileHandleWrite(HFile file, const void* buffer, unsigned bytes) {
    CFile* filePtr = FileFromHandle(file);
    ASSERT(buffer || !bytes);
    ASSERT(filePtr->m_flags & FILE_OPEN_WRITE);
    if (OsWriteWholeFile(filePtr->m_path, buffer, bytes) != OS_FILE_OK)
        return false;
    filePtr->m_bytes.SetCount(bytes, bytes);
    if (bytes)
        MemCopy(filePtr->m_bytes.Ptr(), buffer, bytes);
    return true;
}
