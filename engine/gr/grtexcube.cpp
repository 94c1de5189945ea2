/*
 * Creates cube textures and fills them from memory or from DDS files read in the background.
 * GrTextureCubeCreate copies or takes over a block at once. GrTextureCubeCreateFromFile finds the
 * CubeFile of the same name and mip key, or makes and queues a new one and tries a first LoadStep.
 * GrTextureCubeUpdate has to run every frame to retry the queued files, while a GetInfo query can
 * force a file that is already open. A finished LoadStep ends in SetBits or ReportError, which
 * mark the texture's id, and DdiTextureCubeBlt then hands out the pixels or the placeholder.
 */
#include "engine/gr/grtexcube.h"

#include <list>
#include <string>
#include <unordered_map>

#include "base/os/osalloc.h"
#include "base/os/oserr.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/math.h"
#include "base/rtl/prop.h"
#include "base/rtl/str.h"
#include "engine/gr/grdev_int.h"
#include "engine/gr/grfileread.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grtex2d_int.h"
#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgmem.h"
#include "engine/gr/img/imgmip.h"

namespace {

constexpr uint32_t FACES = 6;
// Frames between two tries of one queued file: tried in frame 20, it is due again in frame 30.
constexpr uint32_t GR_TEX_CUBE_RETRY_FRAMES = 10;
constexpr uint32_t GR_TEX_CUBE_FRAME_LOAD_BYTES = 65536;

class CIGrTextureCubeData;

// A cube file being loaded or shared: one per name and mip key.
struct CubeFile {
    std::wstring name;
    uint32_t mipKey = 0;  // 1 without GR_TEXTURE_NO_MIPS, else 0
    uint32_t lastAttempt = 0;
    CIGrTextureCubeData* data = nullptr;  // the owner
    HFile file = nullptr;
    bool inCache = false;
    bool inQueue = false;
    // Valid only while inQueue is set; it lets QueueUnlink erase the entry without a search.
    std::list<CubeFile*>::iterator queuePos;
};

uint32_t s_textureCubeCount;
// Counts calls of GrTextureCubeUpdate and may wrap, since only its unsigned difference from
// lastAttempt is used.
uint32_t s_upkeepFrame;
// Keyed by name hash XOR mipKey. Different files can meet under one key, hence a multimap whose
// matches are compared further.
std::unordered_multimap<uint32_t, CubeFile*> s_cubeFiles;
// Files still to be read, oldest attempt in front. The frame update stops at the first entry that
// is too recent, so entries join at the tail with a fresh lastAttempt.
std::list<CubeFile*> s_cubeQueue;

void QueueUnlink(CubeFile* entry) {
    if (entry->inQueue) {
        s_cubeQueue.erase(entry->queuePos);
        entry->inQueue = false;
    }
}

// Unlinking first keeps an entry in the queue at most once; a queued file just moves to the end.
void QueueToTail(CubeFile* entry) {
    QueueUnlink(entry);
    entry->queuePos = s_cubeQueue.insert(s_cubeQueue.end(), entry);
    entry->inQueue = true;
}

// Null when no such file is cached. The hash only narrows the search: mip key and name are
// compared again, the name without regard to case.
CubeFile* FindFile(const wchar_t* name, uint32_t mipKey) {
    auto range = s_cubeFiles.equal_range(StrHash(name) ^ mipKey);
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second->mipKey == mipKey && !StrCmpI(it->second->name.c_str(), name))
            return it->second;
    }
    return nullptr;
}

// Map and queue hold bare pointers, so the entry leaves both before it is deleted. The owner's
// m_file isn't cleared here: a caller whose data object lives on must not leave it pointing at the
// entry.
void FreeCubeFile(CubeFile* entry) {
    if (entry->inCache) {
        auto range = s_cubeFiles.equal_range(StrHash(entry->name.c_str()) ^ entry->mipKey);
        for (auto it = range.first; it != range.second; ++it) {
            if (it->second == entry) {
                s_cubeFiles.erase(it);
                break;
            }
        }
    }
    QueueUnlink(entry);
    if (entry->file)
        HandleClose(entry->file);
    delete entry;
}

// Sides halve per level but stop at 1: 16 x 4 at level 3 gives 2 and 0, hence 2 x 1.
Coord2u GrTexCubeLevelDims(const Coord2u& dims, uint32_t level) {
    Coord2u out = {dims.x >> level, dims.y >> level};
    if (!out.x)
        out.x = 1;
    if (!out.y)
        out.y = 1;
    return out;
}

class CIGrTextureCubeData : public CIGrTextureData {
public:
    explicit CIGrTextureCubeData(uint32_t flags) : m_flags(IGrTextureNormalizeFlags(flags)) {
        ++s_textureCubeCount;
    }
    ~CIGrTextureCubeData() override {
        if (m_bits)
            MemFree(m_bits);
        // Also drops a file that is still waiting, so the frame update can't reach this object
        // through entry->data.
        if (m_file)
            FreeCubeFile(m_file);
        ASSERT_TEXT(s_textureCubeCount, "s_textureCubeCount");
        --s_textureCubeCount;
    }

    // Without GR_TEXTURE_ENABLE_MODIFICATION the data takes one owner at a time. Requests for the
    // same file share that owner instead: m_readOnlyTexture remembers it for
    // GrTextureCubeCreateFromFile.
    void AddOwner(CIGrTextureRef* ref, bool readOnly) override {
        if (!(m_flags & GR_TEXTURE_ENABLE_MODIFICATION))
            ASSERT_TEXT(!m_ownerCount, "!m_ownerCount");
        IncRef();
        ++m_ownerCount;
        if (readOnly) {
            ASSERT_TEXT(!m_readOnlyTexture, "!m_readOnlyTexture");
            m_readOnlyTexture = ref;
        }
    }
    void RemoveOwner(CIGrTextureRef* ref) override {
        if (m_readOnlyTexture == ref)
            m_readOnlyTexture = nullptr;
        ASSERT_TEXT(m_ownerCount, "m_ownerCount");
        --m_ownerCount;
        // Comes last, because it may drop the final reference and destroy this object.
        DecRef();
    }
    // The back end keeps no reason to tell a cube of an upload.
    void ReleaseBits() override {}
    // Modification is refused when a cube is created, so no copy is ever needed and a call here is
    // a program error.
    CIGrTextureData* Clone(uint32_t) override {
        ErrReportAssertion("0", __FILE__, __LINE__);
    }
    void MakeReady() override {}
    void GetInfo(uint32_t dims[2], uint32_t* levels, uint32_t* flags) override {
        // Forces a file that is already open, so the answer gives the real size. One that isn't
        // open yet is left to the frame update.
        if (!m_loaded && m_file && m_file->file)
            LoadStep(m_file, true, nullptr);
        // Cleared after the load step, whose change this answer already includes; the next change
        // is reported again.
        m_marked = 0;
        if (m_bits || IsRenderTarget()) {
            dims[0] = m_dims.x;
            dims[1] = m_dims.y;
            *levels = m_levels;
        } else {
            dims[0] = dims[1] = 4;
            *levels = 1;
        }
        *flags = m_flags;
    }
    uint32_t GetFlags() const override { return m_flags; }
    uint32_t GetFormat() override {
        return m_bits || IsRenderTarget() ? m_format : (uint32_t)GR_FORMAT_DXT1;
    }
    uint32_t GetType() const override { return DDI_TEXTURE_CUBE; }
    // Also true after a failed load, as ReportError sets m_loaded for the placeholder.
    bool IsReady() const override { return m_loaded != 0; }
    bool CanModifyInPlace() override { return false; }
    void SaveToFile(const wchar_t*) override {}

    bool IsRenderTarget() const { return (m_flags & DDI_TEXTURE_RENDER_TARGET) != 0; }

    // Returns a log format whose %s takes the file name, or null if both sides pass. A side of 2
    // is too small, 6 is no power of two, 4 and 8 pass.
    static const wchar_t* CheckDimsError(const Coord2u& dims) {
        if (dims.x <= 3 || dims.y <= 3)
            return L"Cube texture '%s' dimensions too small";
        if (!MathIsPow2(dims.x) || !MathIsPow2(dims.y))
            return L"Cube texture '%s' dimensions not a power of two";
        return nullptr;
    }

    // A requested count matters only with GR_TEXTURE_FORCE_MIP_LEVELS and is capped at the full
    // chain. For 8 x 8 (4 levels), a request of 2 gives 2 and one of 9 gives 4; without the flag
    // the result is 1 or 4, by GR_TEXTURE_NO_MIPS.
    uint32_t LevelRule(const Coord2u& dims, uint32_t requested) const {
        const uint32_t full = ImgCalcLevelCount(dims);
        if (requested && (m_flags & GR_TEXTURE_FORCE_MIP_LEVELS))
            return requested < full ? requested : full;
        return (m_flags & GR_TEXTURE_NO_MIPS) ? 1 : full;
    }

    // Fills the texture once. sourceLevels is what the block holds, requestedLevels what LevelRule
    // may honour (0 for files). With transfer set, the block belongs to this call: it is either
    // kept as m_bits or copied and freed, and the caller must not free it.
    void SetBits(void** const* faces, uint32_t format, const Coord2u& dims, uint32_t sourceLevels,
                 uint32_t requestedLevels, bool transfer, bool* rejected) {
        ASSERT_TEXT(!m_bits, "!m_bits");
        const uint32_t levels = LevelRule(dims, requestedLevels);
        // A block is adopted only if it validates for the whole chain this texture needs, not just
        // for the levels it came with.
        const bool keep = transfer && faces && ImgMemValidateCube(faces, format, dims, levels);
        *rejected = transfer && !keep;
        m_format = format;
        m_dims = dims;
        m_levels = levels;
        if (keep) {
            m_bits = const_cast<void***>(faces);
        } else if (faces && !IsRenderTarget()) {
            m_bits = ImgMemAllocBits(format, dims, levels);
            const uint32_t copied = sourceLevels < levels ? sourceLevels : levels;
            for (uint32_t f = 0; f < FACES; ++f) {
                uint32_t passes = 0;
                ImgBlt(m_bits[f], nullptr, format, nullptr, faces[f], nullptr, format, nullptr, dims,
                       copied, 0, &passes);
            }
        }
        if (*rejected && faces)
            MemFree(const_cast<void***>(faces));
        // Levels the source lacks are built from those it has: one source level of an 8 x 8 face
        // leaves levels 1 to 3 to build.
        if (m_bits && faces && sourceLevels < levels) {
            for (uint32_t f = 0; f < FACES; ++f)
                ImgMipBuild(m_bits[f], format, dims, nullptr, sourceLevels, levels);
        }
        m_loaded = 1;
        Mark();
    }

    // Reports a change once; further changes stay silent until GetInfo clears m_marked.
    void Mark() {
        if (m_marked)
            return;
        m_marked = 1;
        IGrIdMark(DDI_ID_TEXTURE, m_ddiId);
    }

    // Logs the fault with the file's name and shows the placeholder.
    void ReportError(const wchar_t* message, const std::wstring& name) {
        LogMsg(LOG_DIAGNOSTIC, message, IGrFileLogName(name).c_str());
        m_format = GR_FORMAT_DXT1;
        m_dims = Coord2u{4, 4};
        m_levels = (m_flags & GR_TEXTURE_NO_MIPS) ? 1 : ImgCalcLevelCount(m_dims);
        // The placeholder fills a block of the cube's own, so the destructor and DdiTextureCubeBlt
        // treat it like loaded pixels. Only level 0 is copied, the rest is built.
        if (!IsRenderTarget()) {
            m_bits = ImgMemAllocBits(GR_FORMAT_DXT1, m_dims, m_levels);
            for (uint32_t f = 0; f < FACES; ++f) {
                uint32_t passes = 0;
                ImgBlt(m_bits[f], nullptr, GR_FORMAT_DXT1, nullptr, IGrTexturePlaceholder(), nullptr,
                       GR_FORMAT_DXT1, nullptr, m_dims, 1, 0, &passes);
                if (m_levels > 1)
                    ImgMipBuild(m_bits[f], GR_FORMAT_DXT1, m_dims, nullptr, 1, m_levels);
            }
        }
        m_loaded = 1;
        Mark();
    }

    // One load step: 0 when a disk file is missing (the placeholder shows),
    // else 1 (done or still waiting).
    int LoadStep(CubeFile* entry, bool forced, uint32_t* byteCounter) {
        // Only queued files have work left; one that has finished, well or badly, stays as it is.
        if (!entry->inQueue)
            return 1;
        void*** faces = nullptr;
        uint32_t format = GR_FORMATS, levels = 0;
        Coord2u dims = {0, 0};
        bool opened = false;
        const GrFileReadResult read = IGrFileReadStep(
            entry->name, &entry->file, forced, &opened, [&](uint32_t bytes, const void* contents) {
                if (byteCounter)
                    *byteCounter += bytes;
                const int result =
                    GrImageDecodeCubeDds(bytes, contents, &faces, &format, &dims, &levels);
                ASSERT_TEXT(result == (faces != nullptr), "result == (bits != NULL)");
            });
        if (opened)
            QueueToTail(entry);
        if (read == GR_FILE_READ_WAITING)
            return 1;
        // The read has ended, whatever its outcome, so the frame update must not try this file
        // again.
        QueueUnlink(entry);
        if (read == GR_FILE_READ_MISSING) {
            ReportError(L"Cube texture '%s' file not found", entry->name);
            return 0;
        }
        if (!faces) {
            ReportError(L"Cube texture '%s' format unrecognized", entry->name);
        } else if (const wchar_t* error = CheckDimsError(dims)) {
            ReportError(error, entry->name);
            // ReportError has put its own block in m_bits, so the decoded one is still this
            // function's to free.
            MemFree(faces);
        } else {
            // A file of fewer levels than the texture's chain is copied.
            bool rejected = false;
            SetBits(faces, format, dims, levels, 0, true, &rejected);
        }
        // A bad file counts as done too: its entry stays cached, and later requests share the
        // placeholder.
        return 1;
    }

    void*** m_bits = nullptr;  // the six-face block
    Coord2u m_dims = {0, 0};
    // Owned. It outlives the load so that the name can still be found; null for cubes from memory
    // and for missing files.
    CubeFile* m_file = nullptr;
    uint32_t m_flags;
    // GR_FORMATS stands for no format yet.
    uint32_t m_format = GR_FORMATS;
    uint32_t m_levels = 0;
    uint32_t m_ownerCount = 0;
    CIGrTextureRef* m_readOnlyTexture = nullptr;
    uint32_t m_loaded = 0;
    uint32_t m_marked = 0;  // reported changed since the last GetInfo
};

// 2-D textures share the handle tag, so the type has to be checked before the downcast.
CIGrTextureCubeData* CubeOf(HGrTextureCube cube) {
    auto* ref = static_cast<CIGrTextureRef*>(HandleGetObject(cube, HANDLE_KEY("grtx")));
    ASSERT_TEXT(ref, "texturePtr");
    ASSERT_TEXT(ref->m_data->GetType() == DDI_TEXTURE_CUBE, "data.GetType() == DDI_TEXTURE_CUBE");
    return static_cast<CIGrTextureCubeData*>(ref->m_data);
}

HGrTextureCube GrTexCubeNewHandle(CIGrTextureRef* ref) {
    ASSERT(PropIsInteractive());
    return HandleCreate<HGrTextureCube>(ref, "HGrTextureCube", HANDLE_KEY("grtx"));
}

}  // namespace

HGrTextureCube GrTextureCubeCreate(void** const* faces, uint32_t format, const uint32_t dims[2],
                                   uint32_t levels, uint32_t flags) {
    ASSERT_TEXT(faces, "bits");
    ASSERT(dims);
    ASSERT_TEXT(format < GR_FORMATS, "format < GR_FORMATS");
    ASSERT_TEXT(!(ImgFmtClassify(format) & IMG_FMT_PALETTED),
                "!(ImgFmtClassify(format) & IMG_FMT_PALETTED)");
    ASSERT_TEXT(!CIGrTextureCubeData::CheckDimsError(Coord2u{dims[0], dims[1]}),
                "!CIGrTextureCubeData::CheckDimsError(dims)");
    ASSERT_TEXT(levels, "levels");
    ASSERT_TEXT(!(flags & GR_TEXTURE_ENABLE_MODIFICATION), "!(flags & GR_TEXTURE_ENABLE_MODIFICATION)");
    auto* data = new CIGrTextureCubeData(flags);
    bool rejected = false;
    // The count goes in twice, as the levels present and as the levels requested.
    data->SetBits(faces, format, Coord2u{dims[0], dims[1]}, levels, levels,
                  (flags & GR_TEXTURE_TRANSFER_OWNERSHIP) != 0, &rejected);
    return GrTexCubeNewHandle(IGrTextureWrap(data, true));
}

HGrTextureCube GrTextureCubeCreateFromFile(const wchar_t* filename, uint32_t flags) {
    ASSERT_TEXT(filename, "filename");
    ASSERT_TEXT(!(flags & GR_TEXTURE_CURSOR), "!(flags & GR_TEXTURE_CURSOR)");
    ASSERT_TEXT(!(flags & GR_TEXTURE_TRANSFER_OWNERSHIP), "!(flags & GR_TEXTURE_TRANSFER_OWNERSHIP)");
    ASSERT_TEXT(!(flags & GR_TEXTURE_ENABLE_MODIFICATION), "!(flags & GR_TEXTURE_ENABLE_MODIFICATION)");
    const uint32_t mipKey = (flags & GR_TEXTURE_NO_MIPS) ? 0 : 1;
    CubeFile* entry = FindFile(filename, mipKey);
    CIGrTextureCubeData* data;
    if (entry) {
        data = entry->data;
        // A sharer's flags are added to the cube's; none are taken away.
        data->m_flags |= IGrTextureNormalizeFlags(flags);
        // Leaves the load step below to new entries only.
        entry = nullptr;
    } else {
        data = new CIGrTextureCubeData(flags);
        entry = new CubeFile;
        entry->name = filename;
        entry->mipKey = mipKey;
        entry->lastAttempt = s_upkeepFrame;
        entry->data = data;
        s_cubeFiles.emplace(StrHash(filename) ^ mipKey, entry);
        entry->inCache = true;
        QueueToTail(entry);
    }
    // A shared cube hands out another handle to the same reference, since its data accepts no
    // second owner.
    CIGrTextureRef* ref = data->m_readOnlyTexture;
    if (!ref)
        ref = IGrTextureWrap(data, true);
    HGrTextureCube handle = GrTexCubeNewHandle(ref);
    if (entry) {
        if (data->LoadStep(entry, false, nullptr)) {
            ASSERT_TEXT(!data->m_file, "!m_file");
            data->m_file = entry;
        } else {
            // The missing file's entry goes, but the handle stays good and shows the placeholder.
            // The next request for this name starts afresh.
            FreeCubeFile(entry);
        }
    }
    return handle;
}

void GrTextureCubeUpdate() {
    ++s_upkeepFrame;
    uint32_t bytes = 0;
    while (!s_cubeQueue.empty()) {
        CubeFile* entry = s_cubeQueue.front();
        // The queue runs from oldest to newest attempt, so nothing behind this entry is due
        // either. The unsigned difference survives a wrap: 6 - 0xFFFFFFFC is 10.
        if (s_upkeepFrame - entry->lastAttempt < GR_TEX_CUBE_RETRY_FRAMES)
            break;
        // The new stamp also ends the loop, because an entry that comes round again is 0 frames
        // old.
        entry->lastAttempt = s_upkeepFrame;
        QueueToTail(entry);
        if (!entry->data->LoadStep(entry, false, &bytes)) {
            // Cleared first, or the destructor would free the entry a second time.
            entry->data->m_file = nullptr;
            FreeCubeFile(entry);
        }
        // Tested after each file, so the last one may overshoot: files of 40000 bytes stop the
        // loop at 80000.
        if (bytes >= GR_TEX_CUBE_FRAME_LOAD_BYTES)
            break;
    }
}

void IGrCubeTextureFrameUpdate() {
    GrTextureCubeUpdate();
}

uint32_t IGrTextureCubeGetId(HGrTextureCube cube) {
    return CubeOf(cube)->m_ddiId;
}

uint32_t IGrTextureCubeGetCount() {
    return s_textureCubeCount;
}

void DdiTextureCubeBlt(uint32_t id, uint32_t face, void* destBits, uint32_t destFormat,
                       uint32_t destPitch, uint32_t level) {
    auto* base = static_cast<CIGrTextureData*>(IGrIdDeref(DDI_ID_TEXTURE, id));
    ASSERT_TEXT(base->GetType() == DDI_TEXTURE_CUBE, "data.GetType() == DDI_TEXTURE_CUBE");
    auto* data = static_cast<CIGrTextureCubeData*>(base);
    ASSERT_TEXT(!data->IsRenderTarget(), "!(m_flags & DDI_TEXTURE_RENDER_TARGET)");
    ASSERT_TEXT(face < FACES, "face < 6");
    const void* source = nullptr;
    uint32_t sourceFormat = GR_FORMAT_DXT1;
    Coord2u dims;
    if (data->m_bits) {
        ASSERT_TEXT(level < data->m_levels, "level < m_levels");
        source = data->m_bits[face][level];
        sourceFormat = data->m_format;
        dims = GrTexCubeLevelDims(data->m_dims, level);
    } else {
        // The level isn't checked here, as the placeholder serves any: level 3 of 4 x 4 clamps to
        // 1 x 1.
        dims = GrTexCubeLevelDims(Coord2u{4, 4}, level);
    }
    // Reached without a block and also when the block has no pointer for this level. The
    // placeholder is a single 4 x 4 image, so larger levels are cut to that size.
    if (!source) {
        source = IGrTexturePlaceholder()[0];
        sourceFormat = GR_FORMAT_DXT1;
        dims.x = dims.x < 4 ? dims.x : 4;
        dims.y = dims.y < 4 ? dims.y : 4;
    }
    void* destLevels[2] = {destBits, nullptr};
    const void* sourceLevels[2] = {source, nullptr};
    uint32_t passes = 0;
    ImgBlt(destLevels, nullptr, destFormat, &destPitch, sourceLevels, nullptr, sourceFormat,
           nullptr, dims, 1, 0, &passes);
    if (passes > 1)
        GrPerfReportBlit(__FILE__, __LINE__, "DdiTextureCubeBlt()", destFormat, sourceFormat, 0);
}
