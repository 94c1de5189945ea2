#include "testsupport/archivefixture.h"

#include "base/os/exe.h"
#include "base/rtl/exe/filetable.h"

namespace vhtest {

std::vector<uint8_t> ReadArchiveStream(uint32_t fileId, uint32_t stream) {
    if (!ArchiveFileExists(nullptr, fileId, stream))
        return {};
    return ReadAndCloseFile(ArchiveOpenFile(nullptr, fileId, stream, FILE_OPEN_READ));
}

std::vector<uint8_t> ReadAndCloseFile(HFile file) {
    if (!file)
        return {};
    unsigned bytes = 0;
    const uint8_t* data = static_cast<const uint8_t*>(FileHandleLock(file, &bytes));
    std::vector<uint8_t> out(data, data + bytes);
    FileHandleUnlock(file, data);
    HandleClose(file);
    return out;
}

// Waits until no request of the record is in flight. A completion issues the
// next step of a commit before it counts itself done, so a zero count means
// the archive's writes have all finished.
static void WaitForIdle(CFileRecord* record) {
    for (;;) {
        {
            CFileTableLock lock;
            if (!record->m_ioCount)
                return;
        }
        ThreadSleep(1);
    }
}

void CloseAndSettle(HArchive archive) {
    CFileRecord* record = FileHandleGetExeFile(archive);
    {
        CFileTableLock lock;
        record->IncRef();
    }
    HandleClose(archive);
    WaitForIdle(record);
    ExeFileRelease(record);
}

void DefaultArchiveEnvironment::SetUp() {
    m_dir = std::make_unique<TempDir>(m_name);
    m_archive = ArchiveOpen((m_dir->Path() + L"\\data.vha").c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE);
    ASSERT_TRUE(m_archive);
    // Creating the archive commits its first header on the workers; tests
    // that count the bytes in use must not see those writes come and go.
    WaitForIdle(FileHandleGetExeFile(m_archive));
    ArchiveSetDefault(m_archive);
}

void DefaultArchiveEnvironment::TearDown() {
    ArchiveSetDefault(nullptr);
    if (m_archive)
        CloseAndSettle(m_archive);
    m_archive = nullptr;
    m_dir.reset();
}

}  // namespace vhtest
