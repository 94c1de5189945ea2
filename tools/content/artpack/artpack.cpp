/*
 * Copies loose files from a disk folder into an archive, driven by a text list. The list is read
 * whole and split at newlines, and each named file is loaded into memory before its archive entry
 * is opened for writing, so a missing or empty source never touches the archive. A bad entry is
 * counted and the loop goes on.
 */
#include "tools/content/artpack/artpack.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/rtl/handle.h"
#include "base/rtl/log.h"

namespace {

// The whole of a disk file; false when it cannot be read.
bool ReadDisk(const std::wstring& path, std::vector<uint8_t>* out) {
    uint32_t error = 0;
    HFile file = FileHandleOpen(path.c_str(), FILE_OPEN_READ, &error);
    if (!file) {
        LogMsgA(LOG_WARNING, "artpack: cannot open %ls (error %u)", path.c_str(), error);
        return false;
    }
    unsigned bytes = 0;
    const void* data = FileHandleLock(file, &bytes);
    const bool ok = FileHandleGetIoError(file) == 0;
    // The bytes are copied while the lock is held, so the caller's vector does not depend on the
    // handle closed below.
    if (ok)
        out->assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + bytes);
    FileHandleUnlock(file, data);
    HandleClose(file);
    if (!ok)
        LogMsgA(LOG_WARNING, "artpack: cannot read %ls", path.c_str());
    return ok;
}

}  // namespace

uint32_t ArtPackFolder(HArchive archive, const wchar_t* folder, uint32_t* failed) {
    uint32_t written = 0;
    uint32_t bad = 0;
    const std::wstring base = std::wstring(folder) + L"\\";
    std::vector<uint8_t> list;
    if (!ReadDisk(base + L"art.txt", &list)) {
        // An unreadable list counts as one failure, which keeps it apart from an empty list (0
        // written, 0 failed).
        if (failed)
            *failed = 1;
        return 0;
    }
    std::string text(list.begin(), list.end());
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // A last line without a newline ends at the text's end; start then becomes size + 1 and
        // the loop stops.
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        if (line.empty())
            continue;
        unsigned long fileId = 0;
        char name[128] = {};
        // "12 a.bin" gives id 12 and name "a.bin"; %s stops at white space, so a name cannot
        // contain a space, and 127 leaves room for the terminator.
        if (std::sscanf(line.c_str(), "%lu %127s", &fileId, name) != 2 || !fileId || fileId > 0xffffffffUL) {
            LogMsgA(LOG_WARNING, "artpack: bad line \"%s\"", line.c_str());
            ++bad;
            continue;
        }
        std::vector<uint8_t> bytes;
        if (!ReadDisk(base + std::wstring(name, name + std::strlen(name)), &bytes) || bytes.empty()) {
            ++bad;
            continue;
        }
        HFile file = ArchiveOpenFile(archive, (uint32_t)fileId, 0, FILE_OPEN_WRITE);
        if (!file || !FileHandleWrite(file, bytes.data(), (unsigned)bytes.size())) {
            LogMsgA(LOG_WARNING, "artpack: cannot store file %lu", fileId);
            ++bad;
        } else {
            ++written;
        }
        if (file)
            HandleClose(file);
    }
    if (failed)
        *failed = bad;
    return written;
}
