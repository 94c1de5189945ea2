// Archive fixtures for test programs: closing an archive so that its disk
// file is free again, and one default archive for a whole test program.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "base/rtl/file.h"
#include "testsupport/tempdir.h"

namespace vhtest {

// The bytes of a stream of a file id in the default archive; empty when it
// is not there.
std::vector<uint8_t> ReadArchiveStream(uint32_t fileId, uint32_t stream);

// The whole of an open file, which is closed; empty for a null handle.
std::vector<uint8_t> ReadAndCloseFile(HFile file);

// Closes an archive handle and waits until its record has finished every
// request and is gone, so that the disk file can be read, changed or removed
// directly. The handle must be the last one open on the archive.
void CloseAndSettle(HArchive archive);

// The program's default archive for the length of a test program: "data.vha"
// in a fresh temporary folder named after `name`, opened for reading and
// writing and made the default before the first test; no longer the default,
// closed and settled, and its folder removed, after the last. Install it with
// ::testing::AddGlobalTestEnvironment.
class DefaultArchiveEnvironment : public ::testing::Environment {
public:
    explicit DefaultArchiveEnvironment(const wchar_t* name) : m_name(name) {}
    void SetUp() override;
    void TearDown() override;

private:
    const wchar_t* m_name;  // a literal: kept by pointer
    std::unique_ptr<TempDir> m_dir;
    HArchive m_archive = nullptr;
};

}  // namespace vhtest
