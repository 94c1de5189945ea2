/*
 * Gives a test its own scratch folder on Windows. The constructor builds the path, wipes whatever
 * stands there and creates it empty; the destructor runs the same recursive removal. Removal
 * results are ignored, so a file still held open leaves its folder behind.
 */
#include "testsupport/tempdir.h"

#include <atomic>
#include <windows.h>

namespace vhtest {

bool RemoveFileWhenFree(const std::wstring& path) {
    for (int i = 0; i < 2000; ++i) {
        if (DeleteFileW(path.c_str()))
            return true;
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return true;
        Sleep(5);
    }
    return false;
}

void RemoveTree(const std::wstring& dir) {
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((dir + L"\\*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = data.cFileName;
            if (name == L"." || name == L"..")
                continue;
            std::wstring path = dir + L"\\" + name;
            // DeleteFileW refuses a read-only file, so the attributes are reset first.
            SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            // A junction or directory link is not entered, or its target's contents would go too;
            // RemoveDirectoryW takes just the link.
            if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                !(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
                RemoveTree(path);
            else if (!DeleteFileW(path.c_str()))
                RemoveDirectoryW(path.c_str());
        } while (FindNextFileW(find, &data));
        FindClose(find);
    }
    SetFileAttributesW(dir.c_str(), FILE_ATTRIBUTE_NORMAL);
    RemoveDirectoryW(dir.c_str());
}

TempDir::TempDir(const wchar_t* name) {
    static std::atomic<unsigned> s_serial;
    wchar_t temp[MAX_PATH + 1];
    DWORD length = GetTempPathW(MAX_PATH + 1, temp);
    std::wstring base = (length && length <= MAX_PATH) ? std::wstring(temp) : std::wstring(L"C:\\temp\\");
    m_path = base + name + L"_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
             std::to_wstring(s_serial++);
    // Process ids are reused, so an earlier run may have left a folder of this name.
    RemoveTree(m_path);
    CreateDirectoryW(base.c_str(), nullptr);
    CreateDirectoryW(m_path.c_str(), nullptr);
}

TempDir::~TempDir() {
    RemoveTree(m_path);
}

}  // namespace vhtest
