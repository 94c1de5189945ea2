// A fresh folder under the system's temporary folder for one test, removed
// with everything in it (read-only, hidden and system entries included) when
// the object goes away.
#pragma once

#include <string>

namespace vhtest {

// Removes a folder and everything below it; a missing folder is fine.
void RemoveTree(const std::wstring& dir);
// Removes a file that an archive closed a moment ago may still hold open
// (its last writes finish after the close): tries again for up to 10 s.
// True once the file is gone (or was never there).
bool RemoveFileWhenFree(const std::wstring& path);

class TempDir {
public:
    // name: a prefix that tells whose folder it is ("vh_path_test").
    explicit TempDir(const wchar_t* name);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // The folder, without a trailing separator.
    const std::wstring& Path() const { return m_path; }
    // A path below the folder.
    std::wstring At(const std::wstring& relative) const { return m_path + L"\\" + relative; }

private:
    std::wstring m_path;
};

}  // namespace vhtest
