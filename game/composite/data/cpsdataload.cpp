// Loading the composite data file from the archive; the parser and the
// tables are cpsdata.cpp's, which the native build fuzzes without the file
// front end.
#include "base/os/oserr.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "game/composite/data/cpsdata.h"

void CompositeDataLoad(uint32_t fileId) {
    CompositeDataFree();
    HFile file = FileHandleOpenId(fileId, FILE_OPEN_READ);
    ASSERT_TEXT(file, "Failed to open composite data file");
    unsigned bytes = 0;
    const void* data = FileHandleLock(file, &bytes);
    ASSERT(data);
    const bool parsed = CompositeDataParse(data, bytes);
    FileHandleUnlock(file, data);
    HandleClose(file);
    if (parsed)
        return;
    // Deleted first, and flushed at once, so that the next start fetches a
    // good copy whatever happens after the report.
    ArchiveDeleteFile(nullptr, fileId);
    ArchiveSetAutoFlush(nullptr, true);
    ErrFatalPrintf("Failed to parse composite data file (corrupt)");
}
