// Opening a map file from the archive, with one re-bloat of the stripped map
// when the client's bloated copy does not load, and storing a bloated copy
// (mapdata.h).
#include "base/os/oserr.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/event/event.h"
#include "engine/map/mapdata.h"

namespace {

// Loads a map by name and, for an archived file, prefers stream 1, the bloated copy, over stream
// 0, the stripped one. When stream 1 does not load, MapLoad has Rebloat write it anew from stream
// 0 through MapBloatFile and then tries it once more. MapBloatFile can also be called with bytes
// the caller already holds.
constexpr unsigned MAP_FILE_GROWTH = 256;
constexpr float MAP_OPEN_MAP_DEFAULT_DIMS = 6144.0f;

bool Replaying() {
    return EventIsPlayback();
}

// The whole contents of an id path or disk file, run through MapDataLoad.
MapData* LoadFile(const wchar_t* path, const wchar_t* fileName, uint32_t type, MapProgress* progress) {
    HFile file = FileHandleOpen(path, FILE_OPEN_READ);
    if (!file)
        return nullptr;
    unsigned bytes = 0;
    const void* data = FileHandleLock(file, &bytes);
    MapData* map = nullptr;
    // The loader reads the locked bytes directly, so the unlock has to wait until it returns. An
    // empty file skips the loader and gives null.
    if (bytes)
        map = MapDataLoad(type, fileName, bytes, data, progress);
    FileHandleUnlock(file, data);
    HandleClose(file);
    return map;
}

// Re-bloats stream 0 of the file id into stream 1; true when stream 1 was
// written.
bool Rebloat(uint32_t fileId, uint32_t type) {
    wchar_t path[4];
    if (!FileIdStreamToPath(fileId, 0, path))
        return false;
    HFile file = FileHandleOpen(path, FILE_OPEN_READ);
    if (!file)
        return false;
    unsigned bytes = 0;
    const void* data = FileHandleLock(file, &bytes);
    bool written = false;
    if (bytes) {
        MapProgress progress;
        // A progress of its own, so the re-bloat does not go through the one the caller passed to
        // MapLoad.
        MapProgressInit(&progress, nullptr, 0);
        TArray<uint8_t> buffer;
        buffer.SetChunkSize(MAP_FILE_GROWTH);
        written = MapBloatFile(fileId, type, bytes, data, &buffer, &progress);
    }
    FileHandleUnlock(file, data);
    HandleClose(file);
    return written;
}

}  // namespace

// The target is emptied first and stays empty when there is no data or no path. If only the
// opening or writing of stream 1 fails, it still holds the bloated bytes, so the result tells
// whether they were stored, not whether they were made.
bool MapBloatFile(uint32_t fileId, uint32_t type, unsigned bytes, const void* data, TArray<uint8_t>* target,
                  MapProgress* progress) {
    ASSERT(target);
    target->Truncate(0);
    // A received map of no bytes is no map.
    if (!bytes || !data)
        return false;
    wchar_t stripped[4], bloated[4];
    if (!FileIdStreamToPath(fileId, 0, stripped) || !FileIdStreamToPath(fileId, 1, bloated))
        return false;
    target->Truncate(0);
    if (!MapDataBloat(stripped, bytes, data, type, MAP_STAGE_BLOAT, progress, target, nullptr, nullptr))
        return false;
    HFile file = FileHandleOpen(bloated, FILE_OPEN_WRITE);
    if (!file) {
        // Playback silences only the message; the result is false either way.
        if (!Replaying()) {
            wchar_t ref[MAP_FILE_REF_CHARS];
            MapFileRef(stripped, ref);
            LogMsg(LOG_DIAGNOSTIC, L"Map '%s' could not be opened for writing", ref);
        }
        return false;
    }
    const bool written = FileHandleWrite(file, target->Ptr(), target->Count());
    HandleClose(file);
    return written;
}

MapData* MapLoad(const wchar_t* fileName, uint32_t type, MapProgress* progress) {
    ASSERT_TEXT(fileName, "filename");
    // This name stands for no file: the result is a new map of 6144 by 6144.
    if (!StrCmp(fileName, L"(null)")) {
        MapData* map = MapDataCreate(type, MapDims{MAP_OPEN_MAP_DEFAULT_DIMS, MAP_OPEN_MAP_DEFAULT_DIMS}, progress);
        ASSERT(map);
        return map;
    }
    const uint32_t fileId = ExtractArchiveFileId(fileName, nullptr);
    wchar_t bloated[4];
    // A name without an archive id is opened as it stands and never re-bloated.
    const bool archived = fileId && FileIdStreamToPath(fileId, 1, bloated);
    MapData* map = LoadFile(archived ? bloated : fileName, fileName, type, progress);
    if (!map && archived) {
        wchar_t ref[MAP_FILE_REF_CHARS];
        MapFileRef(fileName, ref);
        LogMsg(LOG_WARNING, L"Map file '%s' failed to load.  Attempting to re-bloat.", ref);
        // One retry only: a second failure falls through to the message below and returns null.
        if (Rebloat(fileId, type))
            map = LoadFile(bloated, fileName, type, progress);
    }
    if (!map && !Replaying()) {
        wchar_t ref[MAP_FILE_REF_CHARS];
        MapFileRef(fileName, ref);
        LogMsg(LOG_DIAGNOSTIC, L"Map '%s' failed to load", ref);
    }
    return map;
}
