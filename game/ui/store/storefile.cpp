// The store file cache: one entry per archive file the store asked for,
// from its download request to its data being loaded.
#include "game/ui/store/storefile.h"

#include <cstdint>

#include "base/os/oserr.h"
#include "base/rtl/hash.h"
#include "game/ui/store/store_int.h"
#include "game/ui/store/storecart.h"
#include "game/ui/store/storemsg.h"

namespace {

struct StoreFileEntry : THashKeyVal<uint32_t> {
    HFile handle = {};  // none until opened
    uint32_t ready = 0;
    THashLink<StoreFileEntry> link;
};

struct StoreFileCache {
    THash<StoreFileEntry, THashKeyVal<uint32_t>> table;
    uint32_t count = 0;
    StoreFileCache() { table.Init(HASH_LINK_OFFSET(StoreFileEntry, link), 8); }
};

// Released by the store frame (StoreFileReleaseAll), not at exit: the
// hooks that close its handles are gone by then.
StoreFileCache& StoreFiles() {
    static StoreFileCache s_storeFileCache;
    return s_storeFileCache;
}

uint32_t StoreFileAsk(uint32_t fileId, bool closeWhenReady) {
    if (!fileId)
        return 0;
    StoreFileCache& cache = StoreFiles();
    const THashKeyVal<uint32_t> key(fileId);
    StoreFileEntry* entry = cache.table.Find(key);
    if (!entry) {
        IStoreHooks().requestFiles(1, &fileId, STORE_FILE_DOWNLOAD_FLAGS);
        entry = new StoreFileEntry;
        entry->SetValue(fileId);
        cache.table.Add(entry, key.GetHash());
        ++cache.count;
    }
    if (entry->ready)
        return 1;
    if (!entry->handle) {
        entry->handle = IStoreHooks().openFile(fileId);
        // A file that cannot be opened yet is tried again on the next ask.
        if (!entry->handle)
            return 0;
    }
    if (!IStoreHooks().isFileLoaded(entry->handle))
        return 0;
    entry->ready = 1;
    IStoreHooks().broadcast(STORE_MSG_FILE_READY, (void*)(uintptr_t)fileId);
    if (closeWhenReady) {
        IStoreHooks().closeFile(entry->handle);
        entry->handle = {};
    }
    return 1;
}

}  // namespace

uint32_t StoreFileIsReady(uint32_t fileId, uint32_t closeWhenReady) {
    return StoreFileAsk(fileId, closeWhenReady != 0);
}

void StoreFileRequestCategory(const StoreCategory& category) {
    const uint32_t variant = StoreGetVariant();
    for (const StoreData* const* at = category.first; at != category.last; ++at) {
        const StoreData* row = *at;
        if (row->variant != variant && row->variant != 0)
            continue;
        for (uint32_t file : {row->imageFile, row->file2, row->frameFile, row->iconFile})
            StoreFileAsk(file, false);
    }
}

void StoreFileReleaseAll() {
    StoreFileCache& cache = StoreFiles();
    while (StoreFileEntry* entry = cache.table.Head()) {
        if (entry->handle)
            IStoreHooks().closeFile(entry->handle);
        entry->link.Unlink();
        delete entry;
    }
    cache.count = 0;
}

uint32_t IStoreFileGetCount() {
    return StoreFiles().count;
}
