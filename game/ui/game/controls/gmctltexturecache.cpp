// The skill icon texture cache: a THash of records keyed by file id whose
// full list is the least-recently-used order (head = oldest).
#include "game/ui/game/controls/gmctltexturecache.h"

#include "base/os/oserr.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/hash.h"

// Keeps one texture record per file id and hands out duplicated handles to it.
// GmCtlTextureCacheAddRef goes through GmCtlTextureCacheFind, which looks the id up and inserts a
// record on a miss; GmCtlTextureCacheRelease only lowers the count, and records are freed by a
// trim or when the cache is destroyed. Handing out a handle moves the record to the newest end of
// the list, and a trim starts at the oldest. Each GmCtlTextureCacheAddRef needs one matching
// release before the cache is destroyed.
struct GmCtlTextureRecord : THashKeyVal<uint32_t> {
    explicit GmCtlTextureRecord(uint32_t fileId) : THashKeyVal<uint32_t>(fileId) {}
    uint32_t GetReferenceCount() const { return m_referenceCount; }

    THashLink<GmCtlTextureRecord> m_hashLink;
    HGrTexture texture = nullptr;  // the cache's own handle
    uint32_t m_referenceCount = 0;
};

struct GmCtlTextureCache {
    THash<GmCtlTextureRecord, THashKeyVal<uint32_t>>* m_textureTable = nullptr;
    // Kept by hand beside the table: an insert adds one, a free takes one off. It counts
    // referenced and unreferenced records alike.
    uint32_t m_textureCount = 0;
    GmCtlTextureFormat* format = nullptr;  // every icon is converted into it when set
};

namespace {

// Frees one unreferenced record: its texture, its links and its count.
void GmCtlTextureCacheFree(GmCtlTextureCache* cache, GmCtlTextureRecord* imageRecord) {
    // The count tracks users of the file id, not open handles, so a record may go only when every
    // user has released it.
    ASSERT_TEXT(!imageRecord->GetReferenceCount(), "!imageRecord->GetReferenceCount()");
    // Closes the cache's own handle only; duplicates given to callers are theirs to close.
    HandleClose(imageRecord->texture);
    cache->m_textureTable->Unlink(imageRecord);
    delete imageRecord;
    ASSERT_TEXT(cache->m_textureCount, "m_textureCount");
    --cache->m_textureCount;
}

// Loads the icon of fileId (asynchronously) into a new unreferenced record
// at the most recently used end.
GmCtlTextureRecord* GmCtlTextureCacheInsert(GmCtlTextureCache* cache, uint32_t fileId) {
    // Does not check whether the id is already cached; GmCtlTextureCacheFind looks first, which
    // keeps it to one record per id.
    auto* textureRecord = new GmCtlTextureRecord(fileId);
    wchar_t path[4];
    FileIdStreamToPath(fileId, 0, path);
    HGrTexture texture = GrTextureCreateFromFile(path, 0x30);
    if (const GmCtlTextureFormat* format = cache->format) {
        const uint32_t dims[2] = {format->width, format->height};
        HGrTexture converted = GrTextureCreateEmpty(format->format, dims, 0, 0x30);
        const int32_t origin[2] = {0, 0};
        GrTextureCopy(converted, origin, texture, 0);
        // The file's texture was only the source of the copy. Its handle is closed and the
        // converted one takes its place, so the record owns a single handle either way.
        HandleClose(texture);
        texture = converted;
    }
    textureRecord->texture = texture;
    cache->m_textureTable->Add(textureRecord, textureRecord->GetHash());
    ++cache->m_textureCount;
    return textureRecord;
}

// Returns null on a miss and neither loads nor reorders, so the query functions can use it without
// disturbing the order.
GmCtlTextureRecord* GmCtlTextureCacheLookup(const GmCtlTextureCache* cache, uint32_t fileId) {
    return HashFind32(*cache->m_textureTable, fileId);
}

void GmCtlTextureCacheMakeNewest(GmCtlTextureCache* cache, GmCtlTextureRecord* textureRecord) {
    // Linking before null means the end of the list: with 7, 8, 9 from oldest to newest, making 7
    // the newest gives 8, 9, 7.
    cache->m_textureTable->LinkFull(textureRecord, LIST_LINK_BEFORE, nullptr);
}

}  // namespace

GmCtlTextureCache* GmCtlTextureCacheCreate() {
    auto* cache = new GmCtlTextureCache;
    cache->m_textureTable = new THash<GmCtlTextureRecord, THashKeyVal<uint32_t>>;
    // The table has to know where the link sits inside a record before the first one is added.
    cache->m_textureTable->Init(HASH_LINK_OFFSET(GmCtlTextureRecord, m_hashLink), 8);
    return cache;
}

void GmCtlTextureCacheDestroy(GmCtlTextureCache* cache) {
    ASSERT(cache);
    // Each free unlinks the head, so the next record moves up and the loop ends with an empty
    // list. A record still referenced stops it with an assertion.
    while (GmCtlTextureRecord* imageRecord = cache->m_textureTable->Head())
        GmCtlTextureCacheFree(cache, imageRecord);
    ASSERT_TEXT(!cache->m_textureCount, "!m_textureCount");
    delete cache->format;
    ASSERT_TEXT(cache->m_textureTable, "m_textureTable");
    delete cache->m_textureTable;
    delete cache;
}

void GmCtlTextureCacheAddRef(GmCtlTextureCache* cache, uint32_t fileId, HGrTexture* texture) {
    ASSERT(cache);
    GmCtlTextureRecord* textureRecord = GmCtlTextureCacheFind(cache, fileId);
    ++textureRecord->m_referenceCount;
    // A caller that wants only the reference leaves an existing record where it is in the order; a
    // record just loaded is at the newest end anyway.
    if (texture) {
        *texture = HandleDuplicate(textureRecord->texture);
        GmCtlTextureCacheMakeNewest(cache, textureRecord);
    }
}

void GmCtlTextureCacheGet(GmCtlTextureCache* cache, uint32_t fileId, HGrTexture* texture) {
    ASSERT(cache);
    GmCtlTextureRecord* textureRecord = GmCtlTextureCacheLookup(cache, fileId);
    ASSERT_TEXT(textureRecord, "textureRecord");
    // The caller must already hold a reference, and this call does not add another.
    ASSERT_TEXT(textureRecord->GetReferenceCount(), "textureRecord->GetReferenceCount()");
    ASSERT_TEXT(texture, "texture");
    *texture = HandleDuplicate(textureRecord->texture);
    GmCtlTextureCacheMakeNewest(cache, textureRecord);
}

void GmCtlTextureCacheRelease(GmCtlTextureCache* cache, uint32_t fileId) {
    ASSERT(cache);
    GmCtlTextureRecord* textureRecord = GmCtlTextureCacheLookup(cache, fileId);
    ASSERT_TEXT(textureRecord, "textureRecord");
    ASSERT_TEXT(textureRecord->m_referenceCount, "m_referenceCount");
    // At zero the record keeps its texture and its place in the order, so a later
    // GmCtlTextureCacheAddRef finds it without loading again.
    --textureRecord->m_referenceCount;
}

// The returned record belongs to the cache. With no reference taken, a later trim may free it and
// leave the pointer dangling.
GmCtlTextureRecord* GmCtlTextureCacheFind(GmCtlTextureCache* cache, uint32_t fileId) {
    ASSERT(cache);
    if (GmCtlTextureRecord* textureRecord = GmCtlTextureCacheLookup(cache, fileId))
        return textureRecord;
    return GmCtlTextureCacheInsert(cache, fileId);
}

void GmCtlTextureCacheSetFormat(GmCtlTextureCache* cache, const GmCtlTextureFormat* format) {
    ASSERT(cache);
    if (!format) {
        delete cache->format;
        cache->format = nullptr;
        return;
    }
    if (!cache->format)
        cache->format = new GmCtlTextureFormat;
    *cache->format = *format;
}

void GmCtlTextureCacheTrim(GmCtlTextureCache* cache, uint32_t limit) {
    ASSERT(cache);
    GmCtlTextureRecord* textureRecord = cache->m_textureTable->Head();
    // The limit counts referenced records too. With limit 2 and A, B, C, D from the oldest, only B
    // referenced, A is freed, B skipped and C freed, which leaves B and D.
    while (cache->m_textureCount > limit && textureRecord) {
        // Read before the record may be deleted, as its links are gone afterwards.
        GmCtlTextureRecord* next = cache->m_textureTable->Next(textureRecord);
        if (!textureRecord->GetReferenceCount())
            GmCtlTextureCacheFree(cache, textureRecord);
        textureRecord = next;
    }
}

uint32_t GmCtlTextureCacheCount(const GmCtlTextureCache* cache) {
    ASSERT(cache);
    return cache->m_textureCount;
}

uint32_t GmCtlTextureCacheOrder(const GmCtlTextureCache* cache, uint32_t* fileIds, uint32_t capacity) {
    ASSERT(cache);
    ASSERT(fileIds || !capacity);
    uint32_t count = 0;
    // Walks the whole list even when the array is full: 5 records with capacity 3 write three ids
    // and return 5. A null array with capacity 0 just counts.
    for (const GmCtlTextureRecord* textureRecord = cache->m_textureTable->Head(); textureRecord;
         textureRecord = cache->m_textureTable->Next(textureRecord), ++count) {
        if (count < capacity)
            fileIds[count] = textureRecord->GetValue();
    }
    return count;
}

uint32_t GmCtlTextureCacheReferences(const GmCtlTextureCache* cache, uint32_t fileId) {
    ASSERT(cache);
    const GmCtlTextureRecord* textureRecord = GmCtlTextureCacheLookup(cache, fileId);
    // Zero also stands for a cached record without users; GmCtlTextureCacheHolds tells the two
    // cases apart.
    return textureRecord ? textureRecord->GetReferenceCount() : 0;
}

bool GmCtlTextureCacheHolds(const GmCtlTextureCache* cache, uint32_t fileId) {
    ASSERT(cache);
    return GmCtlTextureCacheLookup(cache, fileId) != nullptr;
}
