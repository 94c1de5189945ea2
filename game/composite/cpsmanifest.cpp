// The composite data table's answers for any id, and the archive files
// composites need (download manifests). No graphics: the item client's
// native build takes this file alone.
#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "game/composite/composite.h"
#include "game/composite/data/cpsdata.h"

namespace {

// The manifest files of one record into files (up to capacity), counting
// them in *count; images as their half-resolution files when reduced.
void CpsManifestListFiles(const CompositeDataItem& item, bool reduced, uint32_t* files,
                          uint32_t capacity, uint32_t* count) {
    for (uint32_t slot = 0; slot < COMPOSITE_DATA_FILE_SLOTS; ++slot) {
        uint32_t fileId = item.file[slot];
        if (!fileId)
            continue;
        if (reduced && CompositeDataIsTextureFile(slot))
            ++fileId;
        if (*count < capacity)
            files[*count] = fileId;
        ++*count;
    }
}

}  // namespace

uint32_t CompositeGetKind(uint32_t compositeId) {
    if (!CompositeDataHasItem(compositeId))
        return COMPOSITE_KIND_NONE;
    return CompositeHeaderKind(CompositeDataGetItem(compositeId).header);
}

int CompositeIsItem(uint32_t compositeId) {
    return CompositeDataHasItem(compositeId) &&
           CompositeDataGetItem(compositeId).header >= COMPOSITE_HEADER_ITEM_FIRST;
}

int CompositeIsKindForProfession(uint32_t compositeId, uint32_t profession, uint32_t kind) {
    if (!CompositeDataHasItem(compositeId))
        return 0;
    const uint32_t header = CompositeDataGetItem(compositeId).header;
    return CompositeHeaderKind(header) == kind && CompositeHeaderProfession(header) == profession;
}

uint32_t CompositeGetManifestFiles(uint32_t count, const uint32_t* ids, uint32_t* files,
                                   uint32_t capacity) {
    ASSERT_TEXT(!count || ids, "!idCount || ids");
    ASSERT_TEXT(files || !capacity, "files");
    uint32_t total = 0;
    for (uint32_t i = 0; i < count; ++i) {
        // The ids are the server's item data: one beyond the table lists nothing.
        if (!CompositeDataHasItem(ids[i])) {
            LogMsgA(LOG_WARNING, "Non-item composite %u requested for manifest", ids[i]);
            continue;
        }
        const CompositeDataItem& item = CompositeDataGetItem(ids[i]);
        if (item.header < COMPOSITE_HEADER_ITEM_FIRST)
            LogMsgA(LOG_WARNING, "Non-item composite %u requested for manifest", ids[i]);
        if (item.header & COMPOSITE_HEADER_DEV)
            continue;
        CpsManifestListFiles(item, false, files, capacity, &total);
    }
    return total;
}

uint32_t CompositeGetAllManifestFiles(uint32_t* files, uint32_t capacity) {
    ASSERT_TEXT(files || !capacity, "files");
    uint32_t count = 0;
    const CompositeDataItem* items = CompositeDataGetItems(&count);
    uint32_t total = 0;
    for (uint32_t id = 1; id < count; ++id)
        if (!(items[id].header & COMPOSITE_HEADER_DEV))
            CpsManifestListFiles(items[id], true, files, capacity, &total);
    return total;
}

const uint16_t* CompositeGetIdList(uint32_t type, uint32_t race, uint32_t profession, uint32_t* count) {
    return CompositeDataGetIds(type, race, profession, count);
}
