// Live tests of the login library: the library built beside the test
// program is written into the archive under its file id and loaded against
// the test portal at address.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "base/os/ospath.h"
#include "base/rtl/file.h"
#include "game/net/cli/win32/gcportal.h"

namespace gctest {

inline void LoadPortalBesideProgram(const char* address) {
    wchar_t path[300];
    PathGetProgramFileName(path, 300);
    *wcsrchr(path, L'\\') = 0;
    const std::wstring library = std::wstring(path) + L"\\" + GC_PORTAL_DLL_NAME;
    std::vector<uint8_t> bytes;
    if (FILE* f = _wfopen(library.c_str(), L"rb")) {
        uint8_t chunk[65536];
        size_t n;
        while ((n = fread(chunk, 1, sizeof(chunk), f)) > 0)
            bytes.insert(bytes.end(), chunk, chunk + n);
        fclose(f);
    }
    ASSERT_FALSE(bytes.empty()) << "the login client beside the test program";
    HFile file = FileHandleOpenId(GC_PORTAL_FILE_ID, FILE_OPEN_WRITE);
    ASSERT_TRUE(file);
    EXPECT_TRUE(FileHandleWrite(file, bytes.data(), (unsigned)bytes.size()));
    HandleClose(file);
    const std::wstring wide(address, address + strlen(address));
    bool elevation = false;
    ASSERT_TRUE(GcPortalLoad(wide.c_str(), 0, &elevation));
}

}  // namespace gctest
