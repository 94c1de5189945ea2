// The generated model files the model benchmarks read: the folder that
// VH_BENCH_MODELS names, else the build's engine/model/modeldata beside the
// benchmark program's folder.
#pragma once

#include <cstdlib>
#include <cstring>
#include <string>

#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/path.h"
#include "testsupport/tempdir.h"

inline std::wstring BenchModelFolder() {
    if (const char* folder = getenv("VH_BENCH_MODELS"))
        return std::wstring(folder, folder + strlen(folder));
    wchar_t program[260];
    PathGetProgramDirectory(program, 260);
    return std::wstring(program) + L"..\\engine\\model\\modeldata";
}

// An empty archive in a temporary folder, the default archive while it
// lives: the generated character names its textures by archive ids, which
// it answers (the textures stay missing).
class BenchEmptyArchive {
public:
    explicit BenchEmptyArchive(const wchar_t* folder)
        : m_dir(folder), m_archive(ArchiveOpen((m_dir.Path() + L"\\data.vha").c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE)) {
        if (m_archive)
            ArchiveSetDefault(m_archive);
    }
    ~BenchEmptyArchive() {
        if (m_archive) {
            ArchiveSetDefault(nullptr);
            HandleClose(m_archive);
        }
    }
    BenchEmptyArchive(const BenchEmptyArchive&) = delete;
    BenchEmptyArchive& operator=(const BenchEmptyArchive&) = delete;
    bool Opened() const { return m_archive != nullptr; }

private:
    vhtest::TempDir m_dir;
    HArchive m_archive;
};
