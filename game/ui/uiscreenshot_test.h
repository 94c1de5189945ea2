// What the screenshot tests read back of a saved file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "testsupport/vh_test.h"

namespace uitest {

// Writes reach the disk on the exe API's workers: the file's contents once
// every write queued for it has landed (empty when it does not open).
inline std::vector<uint8_t> ReadWritten(const std::wstring& path) {
    std::vector<uint8_t> bytes;
    HFile file = FileHandleOpen(path.c_str(), FILE_OPEN_READ);
    if (!file)
        return bytes;
    EXPECT_EQ(FileHandleWaitWritten(file), 0u) << path;
    unsigned size = 0;
    const void* data = FileHandleLock(file, &size);
    bytes.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    FileHandleUnlock(file, data);
    HandleClose(file);
    return bytes;
}

inline uint32_t Le32(const std::vector<uint8_t>& bytes, size_t at) {
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | uint32_t(bytes[at + 3]) << 24;
}

}  // namespace uitest
