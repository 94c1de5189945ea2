// Model loading: the cache of parsed model files by kind and name, their
// reference counts and the unused list, opening a model file's bloated form
// and reading its chunks into the shared objects.

#include <cstring>
#include <unordered_map>
#include <vector>

#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "base/rtl/path.h"
#include "base/rtl/str.h"
#include "base/rtl/time.h"
#include "engine/model/mdl_int.h"
#include "engine/model/mdlfile.h"

namespace {

// A model file can have two cache entries under one name, one per kind, because its geometry and
// its skeleton are separate shared objects.
struct CacheKey {
    uint32_t kind;
    std::wstring name;
};
struct CacheHash {
    // The hash must ignore letter case just as CacheEqual does, since keys that compare equal have
    // to land in the same bucket.
    size_t operator()(const CacheKey& key) const { return StrHashI(key.name.c_str()) ^ key.kind; }
};
struct CacheEqual {
    bool operator()(const CacheKey& a, const CacheKey& b) const {
        return a.kind == b.kind && StrCmpI(a.name.c_str(), b.name.c_str()) == 0;
    }
};

// Holds plain pointers. FileDelete takes the entry out before it frees the object, so a lookup
// does not find a dead one.
std::unordered_map<CacheKey, ModelFile*, CacheHash, CacheEqual> s_cache;
// The unused list, in the order the objects became unused.
ModelFile* s_unusedHead;
ModelFile* s_unusedTail;
uint32_t s_unusedCount;
const ModelTestHooks* s_hooks;
uint32_t s_openCount;
const wchar_t* s_currentFileName = L"";

uint32_t NowMs() {
    return s_hooks && s_hooks->nowMs ? s_hooks->nowMs() : TimeGetCurrentMs();
}

// Does nothing for an object that is not linked, so callers need not check. At either end of the
// list the head or tail pointer takes the place of the absent neighbour.
void UnusedRemove(ModelFile* file) {
    if (!file->m_unused)
        return;
    (file->m_unusedPrev ? file->m_unusedPrev->m_unusedNext : s_unusedHead) = file->m_unusedNext;
    (file->m_unusedNext ? file->m_unusedNext->m_unusedPrev : s_unusedTail) = file->m_unusedPrev;
    file->m_unusedPrev = file->m_unusedNext = nullptr;
    file->m_unused = false;
    --s_unusedCount;
}

// The object must not be linked already. Adding at the tail keeps the list in order of expiry,
// which lets ModelFileFlushUnused stop at the first entry that is still fresh.
void UnusedAppend(ModelFile* file) {
    file->m_unusedPrev = s_unusedTail;
    file->m_unusedNext = nullptr;
    (s_unusedTail ? s_unusedTail->m_unusedNext : s_unusedHead) = file;
    s_unusedTail = file;
    file->m_unused = true;
    ++s_unusedCount;
}

ModelFile* CacheFind(uint32_t kind, const wchar_t* name) {
    auto it = s_cache.find(CacheKey{kind, name});
    return it == s_cache.end() ? nullptr : it->second;
}

void CacheInsert(ModelFile* file) {
    // emplace does not replace an existing entry, so callers look the name up first.
    s_cache.emplace(CacheKey{file->m_kind, file->m_name}, file);
    file->m_cached = true;
}

// Unlinks the object from the unused list and the cache before freeing it. Deleting a skeleton
// also releases its lineage, which may put further skeletons on the unused list.
void FileDelete(ModelFile* file) {
    UnusedRemove(file);
    if (file->m_cached) {
        auto it = s_cache.find(CacheKey{file->m_kind, file->m_name});
        // Erases the entry only if it is this object's own, not another object's under the same
        // key.
        if (it != s_cache.end() && it->second == file)
            s_cache.erase(it);
        file->m_cached = false;
    }
    delete file;
}

// The id path of a stream of the archive file an id path names.
void StreamPath(const wchar_t* idPath, uint32_t stream, wchar_t out[4]) {
    out[0] = idPath[0];
    out[1] = idPath[1];
    // The 0x100 bit keeps the character non-zero: stream 0 becomes 0x100 and does not end the
    // string, stream 2 becomes 0x102.
    out[2] = (wchar_t)(0x100 | stream);
    out[3] = 0;
}

// Expands the stored stream 0 of an archive model into its bloated stream.
void Rebloat(const wchar_t* idPath, uint32_t fileId) {
    wchar_t path[4];
    StreamPath(idPath, 0, path);
    // Cuts the path after the two id characters, which names the stored form without a stream
    // character.
    path[2] = 0;
    HFile stored = FileHandleOpen(path, FILE_OPEN_READ);
    if (!stored)
        return;
    unsigned bytes = 0;
    const void* data = FileHandleLock(stored, &bytes);
    if (bytes)
        ModelDecompress(fileId, bytes, data, nullptr);
    FileHandleUnlock(stored, data);
    HandleClose(stored);
}

// A loose path is opened directly. An id path opens stream 2; if that fails, the stored form is
// expanded and the open tried once more, unless the caller asked for the file only if present.
HFile OpenModel(const wchar_t* name, uint32_t flags, uint32_t* error) {
    if (const uint32_t fileId = ExtractArchiveFileId(name, nullptr)) {
        wchar_t path[4];
        StreamPath(name, 2, path);
        HFile file = FileHandleOpen(path, FILE_OPEN_READ, error);
        if (!file && !(flags & MODEL_OPEN_IF_PRESENT)) {
            Rebloat(name, fileId);
            file = FileHandleOpen(path, FILE_OPEN_READ, error);
        }
        if (file)
            ++s_openCount;
        return file;
    }
    HFile file = FileHandleOpen(name, FILE_OPEN_READ, error);
    if (file)
        ++s_openCount;
    return file;
}

// A locked model container, or null (with the invalid-file message) when
// the bytes are not one of type 2 or 5.
HRiff OpenContainer(HFile file, const FileRef& ref, const void** data) {
    unsigned bytes = 0;
    *data = FileHandleLock(file, &bytes);
    // Type 0 stands for an empty or unreadable file and is refused below like any other wrong
    // type.
    const unsigned type = *data && bytes ? RiffGetType(bytes, *data) : 0;
    if (type != 2 && type != 5) {
        LogMsgA(LOG_DIAGNOSTIC, "Model: invalid model file '%S'", ref.Str());
        FileHandleUnlock(file, *data);
        *data = nullptr;
        return nullptr;
    }
    // The container works on the locked bytes themselves, so it must be closed before they are
    // unlocked.
    return RiffOpen(RIFF_OPEN_IN_PLACE, bytes, *data);
}

void ReadList(HRiff riff, uint32_t chunkId, ModelFileList* list) {
    unsigned bytes = 0;
    const void* data = RiffChunkLock(riff, chunkId, &bytes);
    // Runs for an absent chunk too, with null data.
    ModelReadFileList(data, bytes, list);
    if (data)
        RiffChunkUnlock(riff, chunkId);
}

// Runs a chunk parser over a locked chunk: code 6 for a chunk shorter than
// 4 bytes or another version; a missing chunk is no error.
template <class Object>
uint32_t ParseChunk(HRiff riff, uint32_t chunkId, Object* object,
                    uint32_t (*parse)(Object*, const uint8_t*, const uint8_t*)) {
    unsigned bytes = 0;
    const uint8_t* data = static_cast<const uint8_t*>(RiffChunkLock(riff, chunkId, &bytes));
    if (!data)
        return MODEL_LOAD_OK;
    // Stays 0 for a chunk too short to hold a version. The parser gets the chunk from its start,
    // version included, and the address one past its end.
    uint32_t version = 0;
    if (bytes >= 4)
        memcpy(&version, data, 4);
    const uint32_t code =
        bytes >= 4 && version == MODEL_FILE_VERSION ? parse(object, data, data + bytes) : MODEL_LOAD_VERSION;
    RiffChunkUnlock(riff, chunkId);
    return code;
}

}  // namespace

// ---------------------------------------------------------------------------
// The objects.

namespace {

// Called from ModelGeometry::Clear while the geometry still has its data, so the hook can read
// what it has to drop.
void (*s_geometryClearHook)(ModelGeometry* geom);

}  // namespace

ModelFile::ModelFile(uint32_t kind, const wchar_t* name) : m_kind(kind), m_name(name) {}

void ModelGeometrySetClearHook(void (*hook)(ModelGeometry* geom)) {
    s_geometryClearHook = hook;
}

ModelGeometry::~ModelGeometry() {
    Clear();
}

void ModelGeometry::Clear() {
    // The material code's data of the geometry (its cached sets) goes first.
    if (s_geometryClearHook)
        s_geometryClearHook(this);
    // The vectors hold bare handles, so these must be closed before the reset below discards them.
    for (HGrGeoset geoset : m_collision)
        HandleCloseSafe(geoset);
    for (HGrGeoset geoset : m_grGeosets)
        HandleCloseSafe(geoset);
    // Assigning a fresh data part resets the contents but leaves kind, name, reference count and
    // list links alone, so a cleared object stays cached and held.
    static_cast<ModelGeometryData&>(*this) = ModelGeometryData();
    m_flags = 0;
}

// Zero means there is nothing to draw; ModelLoadGeometryList uses that to drop a geometry.
uint32_t ModelGeometry::ComponentCount() const {
    return (uint32_t)m_geosets.size() + m_cloudCount + m_clothCount + m_lightningSystemCount +
           m_streakSystemCount;
}

const uint16_t* ModelGeoset::Lod(uint32_t level, uint32_t* count) const {
    // The lists lie one after another; one equal in count to the list
    // before it is left out and that list serves.
    const size_t start1 = lod1Count != indexCount ? indexCount : 0;
    // Counts 300, 150, 60 give starts 0, 300, 450. With 300, 300, 60 level 1 shares the first list
    // and level 2 starts at 300. With 300, 150, 150 level 2 shares level 1's start.
    const size_t start2 =
        lod2Count != lod1Count ? (size_t)indexCount + (lod1Count != indexCount ? lod1Count : 0) : start1;
    *count = level == 0 ? indexCount : level == 1 ? lod1Count : lod2Count;
    return indices.data() + (level == 0 ? 0 : level == 1 ? start1 : start2);
}

ModelSkeleton::~ModelSkeleton() {
    Clear();
}

void ModelSkeleton::Clear() {
    // The references are taken out before the reset, which would otherwise drop the pointers
    // without releasing them. The object is already empty when the releases run.
    const std::vector<ModelSkeleton*> lineage = std::move(m_lineage);
    ModelSkeleton* parent = m_parent;
    static_cast<ModelSkeletonData&>(*this) = ModelSkeletonData();
    m_flags = 0;
    for (ModelSkeleton* entry : lineage)
        if (entry)
            ModelFileRelease(entry, false);
    if (parent)
        ModelFileRelease(parent, false);
}

// ---------------------------------------------------------------------------
// References and the unused list.

void ModelFileAddRef(ModelFile* file) {
    ASSERT(file);
    // Taking the object off the unused list first keeps a flush from deleting it while it is held.
    UnusedRemove(file);
    ++file->m_instanceCount;
}

// The last release either deletes at once or parks the object with an expiry time, so that a load
// soon afterwards finds it without reading the file. Earlier releases just lower the count.
void ModelFileRelease(ModelFile* file, bool immediate) {
    ASSERT(file);
    ASSERT_TEXT(file->m_instanceCount, "m_instanceCount");
    if (--file->m_instanceCount)
        return;
    ASSERT_TEXT(!file->m_unused, "!s_unused.IsLinked(this)");
    if (immediate) {
        FileDelete(file);
        return;
    }
    file->m_expiry = NowMs() + MODEL_UNUSED_EXPIRY_MS;
    UnusedAppend(file);
}

void ModelFileFlushUnused() {
    const uint32_t now = NowMs();
    // The signed difference stays right when the millisecond clock wraps. An object goes only once
    // its expiry has passed: at exactly the expiry the difference is 0 and it stays.
    while (s_unusedHead && (int32_t)(now - s_unusedHead->m_expiry) > 0)
        FileDelete(s_unusedHead);
}

void ModelFileFlushAll() {
    // Deleting a skeleton can append its lineage here, so the loop goes on until the list is
    // really empty.
    while (s_unusedHead)
        FileDelete(s_unusedHead);
}

bool ModelFileIsCached(const wchar_t* name) {
    // Looks for the geometry alone; a cached skeleton of the same name does not count.
    return CacheFind(MODEL_FILE_GEOMETRY, name) != nullptr;
}

void ModelSetTestHooks(const ModelTestHooks* hooks) {
    s_hooks = hooks;
}

uint32_t ModelFileGetOpenCount() {
    return s_openCount;
}

uint32_t ModelFileGetCachedCount() {
    return (uint32_t)s_cache.size();
}

uint32_t ModelFileGetUnusedCount() {
    return s_unusedCount;
}

const wchar_t* ModelGetCurrentFileName() {
    return s_currentFileName;
}

// ---------------------------------------------------------------------------
// Loading.

HFile ModelFileOpen(const wchar_t* name, uint32_t flags) {
    ASSERT_TEXT(name, "fileName");
    uint32_t error = 0;
    HFile file = OpenModel(name, flags, &error);
    if (!file && !(flags & MODEL_OPEN_IF_PRESENT)) {
        FileRef ref;
        FileRefInit(&ref, name);
        LogMsgA(LOG_DIAGNOSTIC, "Model: file '%S' could not be opened (%u)", ref.Str(), error);
    }
    return file;
}

// Reads the name lists, then the skeleton chunk, then loads and references each lineage skeleton.
// Any failure clears the object and returns non-zero, on which ModelFileLoad expands the file and
// tries again.
uint32_t ModelSkeletonLoad(ModelSkeleton* skel, const wchar_t* name, HRiff riff) {
    s_currentFileName = name;
    ReadList(riff, MODEL_CHUNK_SOUNDS, &skel->m_soundFiles);
    ReadList(riff, MODEL_CHUNK_LINEAGE, &skel->m_lineageNames);
    ReadList(riff, MODEL_CHUNK_SPAWNS, &skel->m_spawnFiles);
    // One null slot per name, so a Clear after a failure part way releases just the slots already
    // filled.
    skel->m_lineage.assign(skel->m_lineageNames.size(), nullptr);
    FileRef ref;
    FileRefInit(&ref, name);
    const uint32_t code = ParseChunk(riff, MODEL_CHUNK_SKELETON, skel, ModelSkeletonParse);
    if (code) {
        LogMsgA(LOG_DIAGNOSTIC, "Model: load failed on '%S' (%u)", ref.Str(), code);
        skel->Clear();
        return code;
    }
    // The skeletons of the merged animation files. The names come from the
    // file: an absolute path is refused like an invalid skeleton.
    const std::wstring self = skel->m_name;
    for (size_t i = 0; i < skel->m_lineageNames.size(); ++i) {
        const wchar_t* entry = skel->m_lineageNames[i].c_str();
        wchar_t path[260];
        bool usable = true;
        // An id path is complete in itself; a relative name is taken from the folder of this
        // skeleton's file.
        if (ExtractArchiveFileId(entry, nullptr)) {
            StrCopy(path, entry, 260);
        } else if (!PathIsRelative(entry)) {
            usable = false;
        } else {
            wchar_t directory[260];
            PathGetDirectory(directory, self.c_str(), 260);
            PathCombine(path, directory, entry, 260);
        }
        ModelSkeleton* parent = nullptr;
        if (usable)
            ModelFileLoad(path, nullptr, &parent, nullptr);
        if (!parent || !parent->IsValid()) {
            LogMsgA(LOG_DIAGNOSTIC, "Model: load failed on '%S' (%u)", ref.Str(), MODEL_LOAD_LINEAGE);
            // The cache may have handed back an object that others hold:
            // drop it only when nothing does.
            if (parent) {
                // ModelFileLoad gives no reference, so a parent nobody holds goes from 0 to 1 and
                // back to 0 and is deleted, while one held once goes 1, 2, 1 and stays.
                ModelFileAddRef(parent);
                ModelFileRelease(parent, true);
            }
            skel->Clear();
            return MODEL_LOAD_TRAILING;
        }
        ModelFileAddRef(parent);
        skel->m_lineage[i] = parent;
    }
    return MODEL_LOAD_OK;
}

// Hands out cached or newly read objects without a reference; the caller must add one to keep
// them. The outputs are set even when reading fails, and the object is then empty. The file is
// opened only if something was not cached, so fileOut may stay null.
void ModelFileLoad(const wchar_t* name, ModelGeometry** geomOut, ModelSkeleton** skelOut, HFile* fileOut) {
    ASSERT_TEXT(name, "fileName");
    if (fileOut)
        *fileOut = nullptr;
    ModelGeometry* geom = nullptr;
    ModelSkeleton* skel = nullptr;
    bool parseGeom = false, parseSkel = false;
    if (geomOut) {
        geom = static_cast<ModelGeometry*>(CacheFind(MODEL_FILE_GEOMETRY, name));
        if (!geom) {
            geom = new ModelGeometry(name);
            // Cached before it is read, so a file that fails is not retried by later loads while
            // its empty object lives.
            CacheInsert(geom);
            parseGeom = true;
        }
        *geomOut = geom;
    }
    if (skelOut) {
        skel = static_cast<ModelSkeleton*>(CacheFind(MODEL_FILE_SKELETON, name));
        if (!skel) {
            skel = new ModelSkeleton(name);
            CacheInsert(skel);
            parseSkel = true;
        }
        *skelOut = skel;
    }
    if (!parseGeom && !parseSkel)
        return;

    FileRef ref;
    FileRefInit(&ref, name);
    const uint32_t fileId = ExtractArchiveFileId(name, nullptr);
    uint32_t error = 0;
    HFile file = OpenModel(name, 0, &error);
    if (!file) {
        LogMsgA(LOG_DIAGNOSTIC, "Model: file '%S' could not be opened (%u)", ref.Str(), error);
        return;
    }
    const void* data = nullptr;
    HRiff riff = OpenContainer(file, ref, &data);
    if (!riff) {
        HandleClose(file);
        return;
    }
    if (parseSkel && ModelSkeletonLoad(skel, name, riff)) {
        LogMsgA(LOG_WARNING, "Model: rebloating '%S'", ref.Str());
        skel->Clear();
        HandleClose(riff);
        FileHandleUnlock(file, data);
        if (fileId)
            Rebloat(name, fileId);
        riff = OpenContainer(file, ref, &data);
        if (!riff) {
            HandleClose(file);
            return;
        }
        // The result is not needed: a second failure has already logged itself and left the
        // skeleton empty.
        ModelSkeletonLoad(skel, name, riff);
    }
    if (parseGeom) {
        s_currentFileName = name;
        ReadList(riff, MODEL_CHUNK_TEXTURES, &geom->m_texFiles);
        ReadList(riff, MODEL_CHUNK_AMATS, &geom->m_amatFiles);
        const uint32_t code = ParseChunk(riff, MODEL_CHUNK_GEOMETRY, geom, ModelGeometryParse);
        if (code) {
            LogMsgA(LOG_DIAGNOSTIC, "Model: load failed on '%S' (%u)", ref.Str(), code);
            geom->Clear();
        }
        // Set after the parse because Clear zeroes the flags.
        if (!fileId)
            geom->m_flags |= MODEL_GEOMETRY_FLAG_LOOSE;
    }
    // Impostors only for models big enough to gain from one.
    if (parseGeom && parseSkel && !geom->m_geosets.empty() &&
        (skel->m_flags & MODEL_SKELETON_FLAG_IMPOSTORS)) {
        uint64_t lowIndices = 0;
        for (const ModelGeoset& g : geom->m_geosets)
            lowIndices += g.lod2Count;
        const ModelCylinder& c = skel->m_cylinders[0];
        const float height = c.top - c.bottom;
        // A lone component with 250 lowest-detail indices loses its impostor and one with 400
        // keeps it, unless the cylinder is less than 2 high in either direction.
        if ((lowIndices < 300 && geom->ComponentCount() < 2) || (height < 2.0f && height > -2.0f))
            skel->m_flags &= ~MODEL_SKELETON_FLAG_IMPOSTORS;
    }
    HandleClose(riff);
    FileHandleUnlock(file, data);
    // The file passes to the caller, who then has to close it.
    if (fileOut)
        *fileOut = file;
    else
        HandleClose(file);
}

// Opens all the files first and then loads them one by one. A file that cannot be opened is
// reported in the first pass and skipped in the second, so it is reported once.
void ModelLoadGeometryList(uint32_t count, const wchar_t* const* names, ModelGeometry** slots) {
    ASSERT_TEXT(!count || (names && slots), "names && slots");
    std::vector<HFile> files(count);
    for (uint32_t i = 0; i < count; ++i)
        files[i] = ModelFileOpen(names[i], MODEL_OPEN_READ);
    for (uint32_t i = 0; i < count; ++i) {
        slots[i] = nullptr;
        if (!files[i])
            continue;
        ModelGeometry* geom = nullptr;
        ModelFileLoad(names[i], &geom, nullptr, nullptr);
        // The reference comes before the check, so the immediate release deletes an empty geometry
        // nobody else holds and leaves a shared one alone.
        ModelFileAddRef(geom);
        HandleClose(files[i]);
        if (!geom->ComponentCount()) {
            ModelFileRelease(geom, true);
            continue;
        }
        // The slot now owns the reference taken above, and the caller must release it.
        slots[i] = geom;
    }
}
