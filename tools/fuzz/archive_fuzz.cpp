// The data archive's open, check and read path over hostile images held in
// memory: a damaged or hostile file must open as invalid, or open (repaired
// where it can be) with every stream it lists readable, never failing an
// assertion, stepping outside a buffer, leaking or allocating a size it read.
// The image is opened read-only first, then writable (which repairs or
// creates, every queued request completed), and the repaired image is opened
// read-only again.
//
// Input: the archive file's bytes.
#include <vector>

#include "base/rtl/crc.h"
#include "base/rtl/exe/exearchivemgr.h"
#include "testsupport/memarchivefile.h"
#include "tools/fuzz/fuzz_input.h"

namespace {

// Every stream of the file list is found by both ends of its id range and
// reads into a buffer of exactly its size.
void ReadAll(ArchiveMgr* mgr) {
    TArray<FileListEntry> files;
    ArchiveMgrGetFileList(mgr, &files);
    for (unsigned i = 0; i < files.Count() && i < 64; ++i) {
        const FileListEntry& entry = files[i];
        for (uint32_t id : {entry.lowestFileId, entry.highestFileId}) {
            uint32_t index = 0, size = 0, extraBytes = 0;
            FUZZ_CHECK(ArchiveMgrGetStreamInfo(mgr, id, entry.stream, &index, &size, &extraBytes));
            if (!size)
                continue;
            std::vector<uint8_t> data(size);
            uint32_t crc = 0;
            ArchiveMgrReadStream(mgr, index, data.data(), &crc);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> image(data, data + size);
    {
        vhtest::MemArchiveFile file(image);
        ArchiveOpenError error = ARCHIVE_OPEN_OK;
        ArchiveMgr* mgr = vhtest::MemArchiveOpen(&file, false, &error);
        if (mgr) {
            ReadAll(mgr);
            ArchiveMgrClose(mgr);
        } else {
            FUZZ_CHECK(error == ARCHIVE_OPEN_INVALID || error == ARCHIVE_OPEN_IO_ERROR);
        }
    }
    vhtest::MemArchiveFile file(image);
    ArchiveOpenError error = ARCHIVE_OPEN_OK;
    ArchiveMgr* mgr = vhtest::MemArchiveOpen(&file, true, &error);
    if (!mgr) {
        FUZZ_CHECK(error == ARCHIVE_OPEN_IO_ERROR);
        return 0;
    }
    file.CompleteAll();
    ReadAll(mgr);
    ArchiveMgrClose(mgr);
    file.CompleteAll();

    // What the writable open left on disk is a valid archive.
    vhtest::MemArchiveFile repaired(file.Current());
    ArchiveMgr* again = vhtest::MemArchiveOpen(&repaired, false, &error);
    FUZZ_CHECK(again);
    ReadAll(again);
    ArchiveMgrClose(again);
    return 0;
}
