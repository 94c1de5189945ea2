/*
 * Keeps 2D textures in system memory for a graphics back end, made from given bits, without bits,
 * as render targets or from files. A handle leads to a CIGrTextureRef, which points to
 * reference-counted CIGrTexture2dData that several refs may share until IGrTextureMakeUnique
 * splits them. A file texture is tried once at creation and retried from GrTextureFrameUpdate;
 * loaded, given and placeholder bits enter through SetBits. Changes are marked on the DDI id, as a
 * whole or as one dirty rectangle per texture, and the Ddi functions then read the data, first
 * asking for a reload of bits that ReleaseBits freed.
 */
#include "engine/gr/grtex2d.h"

#include <cstring>
#include <unordered_map>

#include "base/os/osalloc.h"
#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "base/rtl/math.h"
#include "base/rtl/prop.h"
#include "base/rtl/str.h"
#include "engine/gr/grdev_int.h"
#include "engine/gr/grfileread.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grtex2d_int.h"
#include "engine/gr/grtexmod.h"
#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgmem.h"
#include "engine/gr/img/imgmip.h"
#include "engine/gr/img/imgunpack.h"

namespace {

constexpr uint32_t GRTEX_2_D_TEXTURE_KEY = HANDLE_KEY("grtx");
constexpr uint32_t CURSOR_SIDE = 32;
constexpr uint32_t RETRY_FRAMES = 10;        // between two attempts of one file
// Checked after a file has been decoded, so a single large file may go past it. Two files of 40000
// bytes both load in one frame, since the sum is still below 65536 after the first; the loop then
// stops at 80000.
constexpr uint32_t FRAME_LOAD_BYTES = 65536;  // file data decoded in one frame

// An all-0xFF DXT1 block: both end colours 0xFFFF and every index 3, a
// fully transparent 4 x 4 block.
const uint8_t PLACEHOLDER_BLOCK[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
// A level table in the shape SetBits takes: the pointer to level 0, then a null.
const void* const PLACEHOLDER_LEVELS[2] = {PLACEHOLDER_BLOCK, nullptr};

uint32_t s_textureCount;
// Raised when IGrTextureMakeUnique moves a ref to a copy, so a changed value tells that some ref
// now points to other data.
uint32_t s_cloneSerial;
// Frame counter of the loader. Ages are taken by unsigned subtraction from it, so they stay right
// when it wraps around.
uint32_t s_loaderFrame;
// Holds plain pointers and owns nothing. It is a multimap because different names can hash to one
// key; CacheFind settles which entry is meant.
std::unordered_multimap<uint32_t, CIGrTextureFile*> s_fileCache;
// Entries whose file is still to be read. An attempt moves its entry to the tail, so the front one
// has waited longest for its turn.
std::list<CIGrTextureFile*> s_loadList;
std::list<CIGrTexture2dData*> s_pendingList;
// Textures with a dirty rectangle not yet passed on. A texture whose m_wholeChanged is set is not
// in here, as the whole change covers its rectangles.
std::list<CIGrTexture2dData*> s_dirtyList;

// The mip key takes part in the hash, so the same file loaded with and without mip levels gives
// two separate entries.
uint32_t CacheKey(const std::wstring& name, uint32_t mipKey) {
    return StrHash(name.c_str()) ^ mipKey;
}

CIGrTextureFile* CacheFind(const wchar_t* name, uint32_t mipKey) {
    auto range = s_fileCache.equal_range(StrHash(name) ^ mipKey);
    for (auto it = range.first; it != range.second; ++it) {
        CIGrTextureFile* entry = it->second;
        // Equal hashes prove nothing, so both parts of the key are compared. The name is compared
        // without regard to case.
        if (entry->mipKey == mipKey && !StrCmpI(entry->name.c_str(), name))
            return entry;
    }
    return nullptr;
}

void CacheRemove(CIGrTextureFile* entry) {
    // An entry can leave the cache while it is still loading, and another entry may then stand
    // under the same name and key. Hence the flag here and the comparison by pointer below, which
    // keeps that other entry in place.
    if (!entry->inCache)
        return;
    auto range = s_fileCache.equal_range(CacheKey(entry->name, entry->mipKey));
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second == entry) {
            s_fileCache.erase(it);
            break;
        }
    }
    entry->inCache = false;
}

// loadPos is a valid iterator only while inLoadList is set, so the flag guards the erase and
// repeated calls do no harm.
void LoadListUnlink(CIGrTextureFile* entry) {
    if (entry->inLoadList) {
        s_loadList.erase(entry->loadPos);
        entry->inLoadList = false;
    }
}

void LoadListToTail(CIGrTextureFile* entry) {
    LoadListUnlink(entry);
    entry->loadPos = s_loadList.insert(s_loadList.end(), entry);
    entry->inLoadList = true;
}

// Both containers hold plain pointers, so the entry has to leave them before it is deleted. The
// texture's m_file is not touched: a caller whose texture lives on must clear it itself.
void DestroyFileEntry(CIGrTextureFile* entry) {
    CacheRemove(entry);
    LoadListUnlink(entry);
    if (entry->file)
        HandleClose(entry->file);
    delete entry;
}

// Halves both sides per level and stops each at 1. For 64 x 16, level 3 gives 8 x 2 and level 5
// gives 2 x 1, where the plain shift would make the height 0.
Coord2u Grtex2dLevelDims(const Coord2u& dims, uint32_t level) {
    Coord2u out = {dims.x >> level, dims.y >> level};
    if (!out.x)
        out.x = 1;
    if (!out.y)
        out.y = 1;
    return out;
}

// The texture shows the placeholder for good: its file failed.
void FailTexture(CIGrTexture2dData* data, const wchar_t* format, const std::wstring& name) {
    LogMsg(LOG_DIAGNOSTIC, format, IGrFileLogName(name).c_str());
    data->m_valid = 0;
    // Nothing is left to reload from, so the back end must keep its copy.
    data->m_flags &= ~DDI_TEXTURE_TRANSFER_DEVICE;
    // SetBits asserts that the texture has no bits, so old ones are freed first. The placeholder
    // table is static and is therefore passed without transfer, which makes SetBits copy it.
    if (data->m_bits) {
        MemFree(data->m_bits);
        data->m_bits = nullptr;
    }
    bool rejected = false;
    data->SetBits(PLACEHOLDER_LEVELS, GR_FORMAT_DXT1, Coord2u{4, 4}, 1, 0, false, &rejected);
    ASSERT_TEXT(!rejected, "!transferRejected");
}

// One load attempt: 0 when the file is missing for good (the texture then
// shows the placeholder), else 1 (done, or still waiting).
int LoadAttempt(CIGrTextureFile* entry, bool blocking, uint32_t* byteCounter) {
    // An entry outside the load list has no read outstanding, so there is nothing to do and the
    // texture stays as it is.
    if (!entry->inLoadList)
        return 1;
    CIGrTexture2dData* data = entry->data;
    void** bits = nullptr;
    uint32_t format = GR_FORMATS, levels = 0;
    Coord2u dims = {0, 0};
    int result = 0;
    bool opened = false;
    // The lambda gets the file's contents and decodes them into a new block. bits, format, dims
    // and levels hold meaningful values only once it has run with success, which is why result
    // starts at 0.
    const GrFileReadResult read = IGrFileReadStep(
        entry->name, &entry->file, blocking, &opened, [&](uint32_t bytes, const void* contents) {
            if (byteCounter)
                *byteCounter += bytes;
            result = GrImageDecode(bytes, contents, &bits, nullptr, &format, &dims, &levels);
            ASSERT_TEXT(result == (bits != nullptr), "result == (bits != NULL)");
        });
    // A file just opened goes behind the others, so its read gets time while they have their turn.
    if (opened)
        LoadListToTail(entry);
    // The entry keeps its place in the load list here, and that is what brings about the next
    // attempt.
    if (read == GR_FILE_READ_WAITING)
        return 1;
    LoadListUnlink(entry);
    if (read == GR_FILE_READ_MISSING) {
        // A disk file that is not there will not arrive.
        FailTexture(data, L"Texture '%s' file not found", entry->name);
        // The entry is out of the load list but still exists. On 0 the caller has to clear the
        // texture's m_file, if it is set, and destroy the entry.
        return 0;
    }

    const wchar_t* error = L"Texture '%s' format unrecognized";
    if (result) {
        error = CIGrTexture2dData::CheckDimsError(dims);
        if (!error) {
            // A decoded block that does not hold the texture's level count
            // is copied (and freed) instead of taken over.
            bool rejected = false;
            // Requesting 0 levels leaves the count to LevelRule: one level for a texture without
            // mips, else the full chain, whatever number the file holds.
            data->SetBits(bits, format, dims, levels, 0, true, &rejected);
            return 1;
        }
    }
    // Reached with undecodable contents, where bits is null, or with bad dimensions, where the
    // decoded block is still owned here and must be freed. The result is 1 all the same: the file
    // exists, so its entry stays with the texture and in the cache, and later requests share the
    // placeholder.
    FailTexture(data, error, entry->name);
    if (bits)
        MemFree(bits);
    return 1;
}

CIGrTexture2dData* Data2dOf(CIGrTextureRef* ref) {
    ASSERT_TEXT(ref->m_data->GetType() == DDI_TEXTURE_2D,
                "IGrTextureGetType(texture) == DDI_TEXTURE_2D");
    return static_cast<CIGrTexture2dData*>(ref->m_data);
}

CIGrTextureData* DataOfId(uint32_t id) {
    // The id is not checked here; callers that may hold an outdated one test it with IGrIdIsValid
    // first.
    return static_cast<CIGrTextureData*>(IGrIdDeref(DDI_ID_TEXTURE, id));
}

void CheckCreateArgs(uint32_t format, const uint32_t dims[2]) {
    ASSERT(dims);
    ASSERT_TEXT(format < GR_FORMATS, "format < GR_FORMATS");
    ASSERT_TEXT(!(ImgFmtClassify(format) & IMG_FMT_PALETTED),
                "!(ImgFmtClassify(format) & IMG_FMT_PALETTED)");
    ASSERT_TEXT(!CIGrTexture2dData::CheckDimsError(Coord2u{dims[0], dims[1]}),
                "!CIGrTexture2dData::CheckDimsError(dims)");
}

bool CursorSizeWrong(const CIGrTexture2dData* data, const Coord2u& dims) {
    if (!(data->m_flags & GR_TEXTURE_CURSOR) || (dims.x == CURSOR_SIDE && dims.y == CURSOR_SIDE))
        return false;
    LogMsg(LOG_DIAGNOSTIC, L"Cursor dimensions must be %ux%u", CURSOR_SIDE, CURSOR_SIDE);
    return true;
}

HGrTexture CreateFromBits(const void* bits, uint32_t format, const uint32_t dims[2],
                          uint32_t levels, uint32_t flags) {
    ASSERT_TEXT(bits, "bits");
    CheckCreateArgs(format, dims);
    ASSERT_TEXT(levels, "levels");
    auto* data = new CIGrTexture2dData(flags);
    bool rejected = false;
    // The transfer flag is taken from the argument, because IGrTextureNormalizeFlags has already
    // removed it from m_flags. With a transfer the caller must not free the block afterwards:
    // SetBits either takes it over or frees it.
    data->SetBits(static_cast<const void* const*>(bits), format, Coord2u{dims[0], dims[1]}, levels,
                  levels, (flags & GR_TEXTURE_TRANSFER_OWNERSHIP) != 0, &rejected);
    return IGrTextureNewHandle(IGrTextureWrap(data, !(flags & GR_TEXTURE_ENABLE_MODIFICATION)),
                               "HGrTexture");
}

// A texture with format and dims but without bits: empty textures and
// render targets.
HGrTexture CreateWithoutBits(uint32_t format, const Coord2u& dims, uint32_t levels,
                             uint32_t flags) {
    auto* data = new CIGrTexture2dData(flags);
    // A cursor of the wrong size still gets a handle, but its format, dimensions and ready state
    // are not set.
    if (!CursorSizeWrong(data, dims)) {
        data->m_format = format;
        data->m_dims = dims;
        data->m_levels = data->LevelRule(dims, levels);
        // There is nothing to wait for, so the texture counts as ready although m_bits is null.
        // Until an empty texture has bits, GetInfo and GetFormat describe the placeholder for it;
        // a render target reports its own values.
        data->m_ready = 1;
        data->MarkWholeChanged();
    }
    return IGrTextureNewHandle(IGrTextureWrap(data, false), "HGrTexture");
}

}  // namespace

// ---------------------------------------------------------------------------
// Data objects.

uint32_t IGrTextureNormalizeFlags(uint32_t flags) {
    // Ownership concerns the bits of one call and is no lasting property of the texture. The tests
    // below build on one another, so their order matters: a cursor gains NO_MIPS, and through that
    // FULL_DETAIL.
    flags &= ~GR_TEXTURE_TRANSFER_OWNERSHIP;
    if (flags & (GR_TEXTURE_CURSOR | DDI_TEXTURE_RENDER_TARGET))
        flags |= GR_TEXTURE_NO_MIPS;
    if (flags & GR_TEXTURE_NO_MIPS)
        flags |= GR_TEXTURE_FULL_DETAIL;
    if (flags & GR_TEXTURE_ENABLE_MODIFICATION)
        flags |= GR_TEXTURE_BLIT_SOURCE;
    return flags;
}

CIGrTexture2dData::CIGrTexture2dData(uint32_t flags) : m_flags(IGrTextureNormalizeFlags(flags)) {
    ++s_textureCount;
}

// The pending and dirty lists hold plain pointers to this object, so it must unlink itself from
// both. The file entry goes too, since its data pointer would be left dangling in the cache and
// the load list.
CIGrTexture2dData::~CIGrTexture2dData() {
    IGrTextureFreeMods(this);
    if (m_bits)
        MemFree(m_bits);
    if (m_file)
        DestroyFileEntry(m_file);
    ASSERT_TEXT(s_textureCount, "s_textureCount");
    --s_textureCount;
    IGrTextureUnlinkPending(this);
    if (m_inDirty) {
        s_dirtyList.erase(m_dirtyPos);
        m_inDirty = false;
    }
}

// Returns a log format with one %s for the file name, or null when the dimensions are fine. Both
// sides must be powers of two of at least 4: 4 x 256 passes, 2 x 8 is too small and 12 x 16 is not
// a power of two.
const wchar_t* CIGrTexture2dData::CheckDimsError(const Coord2u& dims) {
    if (dims.x < 4 || dims.y < 4)
        return L"Texture '%s' dimensions too small";
    if (!MathIsPow2(dims.x) || !MathIsPow2(dims.y))
        return L"Texture '%s' dimensions not a power of two";
    return nullptr;
}

// A requested count matters only with GR_TEXTURE_FORCE_MIP_LEVELS, and is then cut to the full
// chain. If the full chain has 7 levels, a forced 3 gives 3 and a forced 10 gives 7. An unforced 3
// gives 7, or 1 with GR_TEXTURE_NO_MIPS. A request of 0 counts as none, even when forced.
uint32_t CIGrTexture2dData::LevelRule(const Coord2u& dims, uint32_t requested) const {
    const uint32_t full = ImgCalcLevelCount(dims);
    if (requested && (m_flags & GR_TEXTURE_FORCE_MIP_LEVELS))
        return requested < full ? requested : full;
    if (m_flags & GR_TEXTURE_NO_MIPS)
        return 1;
    return full;
}

// Gives the texture its contents, either by taking over the caller's block or by copying from the
// table. givenLevels tells how many levels the table holds, requestedLevels is the wish passed to
// LevelRule. With transfer set, the block belongs to this call in every outcome, and rejected
// reports that it was freed instead of kept.
void CIGrTexture2dData::SetBits(const void* const* table, uint32_t format, const Coord2u& dims,
                                uint32_t givenLevels, uint32_t requestedLevels, bool transfer,
                                bool* rejected) {
    ASSERT_TEXT(!m_bits, "!m_bits");
    // A transferred block is the caller's to give: it is written to (mip
    // levels) and freed as the texture's own.
    void** block = static_cast<void**>(const_cast<void*>(static_cast<const void*>(table)));
    *rejected = false;
    if (CursorSizeWrong(this, dims)) {
        if (transfer && block)
            MemFree(block);
        *rejected = transfer;
        return;
    }
    const uint32_t levels = LevelRule(dims, requestedLevels);
    // The block can be kept only if it passes as an image of the final level count, since missing
    // levels are later written into it.
    const bool keep = transfer && block && ImgMemValidate(block, format, dims, levels, false);
    *rejected = transfer && !keep;
    m_format = format;
    m_dims = dims;
    m_levels = levels;
    if (keep) {
        m_bits = block;
    } else if (table && !IsRenderTarget()) {
        // Copies no more levels than both sides have. A render target skips this and stays without
        // bits.
        m_bits = ImgMemAlloc(format, dims, levels, nullptr);
        uint32_t passes = 0;
        ImgBlt(m_bits, nullptr, format, nullptr, table, nullptr, format, nullptr, dims,
               givenLevels < levels ? givenLevels : levels, 0, &passes);
    }
    // This has to follow the copy, because the levels copied from lie in this block.
    if (*rejected && block)
        MemFree(block);
    // Fills the levels that were not given. With 1 given and 4 needed, level 0 comes from the
    // caller and the other three are built from the image.
    if (m_bits && givenLevels < levels)
        ImgMipBuild(m_bits, format, dims, nullptr, givenLevels, levels);
    // Ready is set before the queued modifications run, as they had to wait for these contents.
    m_ready = 1;
    MarkWholeChanged();
    IGrTextureProcessMods(this, false);
}

// Marks the id once and then stays silent until GetInfo clears m_wholeChanged, so a series of
// changes costs one mark. The dirty rectangle is dropped because the whole texture covers it.
void CIGrTexture2dData::MarkWholeChanged() {
    if (m_wholeChanged)
        return;
    m_wholeChanged = 1;
    if (m_inDirty) {
        s_dirtyList.erase(m_dirtyPos);
        m_inDirty = false;
    }
    IGrIdMark(DDI_ID_TEXTURE, m_ddiId);
}

void CIGrTexture2dData::AddDirtyRect(const Rect2u& rect) {
    if (m_wholeChanged)
        return;
    if (!m_inDirty) {
        m_dirtyRect = rect;
        m_dirtyPos = s_dirtyList.insert(s_dirtyList.end(), this);
        m_inDirty = true;
        return;
    }
    // Later rectangles grow the first one to a common bounding box, which may take in unchanged
    // texels: {0, 0, 8, 8} and {16, 4, 24, 12} become {0, 0, 24, 12}.
    m_dirtyRect.x0 = rect.x0 < m_dirtyRect.x0 ? rect.x0 : m_dirtyRect.x0;
    m_dirtyRect.y0 = rect.y0 < m_dirtyRect.y0 ? rect.y0 : m_dirtyRect.y0;
    m_dirtyRect.x1 = rect.x1 > m_dirtyRect.x1 ? rect.x1 : m_dirtyRect.x1;
    m_dirtyRect.y1 = rect.y1 > m_dirtyRect.y1 ? rect.y1 : m_dirtyRect.y1;
}

void CIGrTexture2dData::Reload() {
    ASSERT_TEXT(m_file, "m_file");
    m_ready = 0;
    LoadListToTail(m_file);
    // An open file is read to its end at once. Without a handle the entry just waits in the load
    // list for GrTextureFrameUpdate.
    if (m_file->file)
        LoadAttempt(m_file, true, nullptr);
}

void CIGrTexture2dData::LoadNow() {
    // Does nothing if the file is not open yet, so the texture may still be unready afterwards.
    if (m_file && m_file->file && !m_ready) {
        CIGrTextureFile* entry = m_file;
        if (!LoadAttempt(entry, true, nullptr)) {
            // m_file is cleared before the entry is destroyed, so the texture holds no pointer to
            // a deleted entry.
            m_file = nullptr;
            DestroyFileEntry(entry);
        }
    }
}

// Tells released bits from bits that have not arrived: ReleaseBits leaves m_ready set, whereas a
// load in progress has it cleared. Code that reads m_bits for the back end calls this first and
// must still cope with null, as the reload may not finish at once.
void CIGrTexture2dData::ReloadIfReleased() {
    if (!m_bits && m_valid && (m_flags & DDI_TEXTURE_TRANSFER_DEVICE) && m_file && m_ready)
        Reload();
}

// Data that cannot be modified has a single owning ref, which its handles share. Modifiable data
// may have several, and at most one of them is read-only; GrTextureCreateFromFile hands that one
// out again.
void CIGrTexture2dData::AddOwner(CIGrTextureRef* ref, bool readOnly) {
    if (!(m_flags & GR_TEXTURE_ENABLE_MODIFICATION))
        ASSERT_TEXT(!m_ownerCount, "!m_ownerCount");
    IncRef();
    ++m_ownerCount;
    if (readOnly) {
        ASSERT_TEXT(!m_readOnlyTexture, "!m_readOnlyTexture");
        m_readOnlyTexture = ref;
    }
}

void CIGrTexture2dData::RemoveOwner(CIGrTextureRef* ref) {
    if (m_readOnlyTexture == ref)
        m_readOnlyTexture = nullptr;
    ASSERT_TEXT(m_ownerCount, "m_ownerCount");
    if (!--m_ownerCount)
        IGrTextureDropUnobservableMods(this);
    // Gives back the reference taken in AddOwner. It comes last because the object may be gone
    // afterwards.
    DecRef();
}

// Frees the system copy once the back end has its own. The asserts keep this to textures that can
// be read again from their file and that no blit or modification needs in memory. m_ready stays
// set, which ReloadIfReleased relies on.
void CIGrTexture2dData::ReleaseBits() {
    ASSERT_TEXT(m_mods.empty(), "!m_modHead");
    ASSERT_TEXT(m_flags & DDI_TEXTURE_TRANSFER_DEVICE, "m_flags & DDI_TEXTURE_TRANSFER_DEVICE");
    ASSERT_TEXT(!(m_flags & GR_TEXTURE_BLIT_SOURCE), "!(m_flags & GR_TEXTURE_BLIT_SOURCE)");
    ASSERT_TEXT(!(m_flags & GR_TEXTURE_ENABLE_MODIFICATION),
                "!(m_flags & GR_TEXTURE_ENABLE_MODIFICATION)");
    ASSERT_TEXT(m_file, "m_file");
    if (m_bits) {
        MemFree(m_bits);
        m_bits = nullptr;
    }
}

CIGrTextureData* CIGrTexture2dData::Clone(uint32_t flags) {
    ASSERT_TEXT(!(m_flags & DDI_TEXTURE_TRANSFER_DEVICE), "!(m_flags & DDI_TEXTURE_TRANSFER_DEVICE)");
    auto* copy = new CIGrTexture2dData(flags);
    copy->m_valid = m_valid;
    // While the source is loading or has queued modifications, its contents are not final, so the
    // copy is queued behind them instead of being made now.
    if (!m_mods.empty() || !m_ready) {
        IGrTextureQueueCopy(copy, this);
        copy->MarkWholeChanged();
    } else {
        IGrTextureDoCopy(copy, this);
    }
    return copy;
}

void CIGrTexture2dData::MakeReady() {
    LoadNow();
    if (!m_mods.empty())
        IGrTextureProcessMods(this, true);
}

void CIGrTexture2dData::GetInfo(uint32_t dims[2], uint32_t* levels, uint32_t* flags) {
    // Outstanding work is finished first, because loading can still change the dimensions, levels
    // and format reported below.
    if (!m_mods.empty() || !m_ready) {
        LoadNow();
        IGrTextureProcessMods(this, true);
    }
    // From here on a new change marks the id again. This comes before the reload, so bits arriving
    // in it count as a fresh change.
    m_wholeChanged = 0;
    ReloadIfReleased();
    if (!m_bits && !IsRenderTarget()) {
        // Matches what DdiTextureBlt delivers without bits: one level of the 4 x 4 placeholder,
        // whose format GetFormat reports as DXT1.
        dims[0] = dims[1] = 4;
        *levels = 1;
    } else {
        dims[0] = m_dims.x;
        dims[1] = m_dims.y;
        *levels = m_levels;
    }
    *flags = m_flags;
}

uint32_t CIGrTexture2dData::GetFormat() {
    ReloadIfReleased();
    if (!m_bits && !IsRenderTarget())
        return GR_FORMAT_DXT1;
    return m_format;
}

// Answers whether the caller may write to this data, and on yes cuts its tie to the file.
// Otherwise a later request for the same file would find the modified contents through the cache.
bool CIGrTexture2dData::CanModifyInPlace() {
    if (m_ownerCount > 1)
        return false;
    if (m_file) {
        if (!m_file->inLoadList) {
            DestroyFileEntry(m_file);
            m_file = nullptr;
        } else {
            // Still loading: it finishes for this texture; later requests of
            // the file get an entry and data of their own.
            CacheRemove(m_file);
        }
    }
    return true;
}

void CIGrTexture2dData::SaveToFile(const wchar_t* name) {
    ASSERT_TEXT(m_bits, "m_bits");
    GrImageSaveFile(name, m_bits, nullptr, m_format, m_dims, m_levels);
}

CIGrTextureRef::~CIGrTextureRef() {
    // The callback runs while the ref still owns its data; only then is the ownership given up.
    if (m_releaseProc)
        m_releaseProc(m_releaseParam);
    m_data->RemoveOwner(this);
}

// ---------------------------------------------------------------------------
// Shared internals.

CIGrTextureRef* IGrTextureRefOf(HGrTexture texture) {
    auto* ref = static_cast<CIGrTextureRef*>(HandleGetObject(texture, GRTEX_2_D_TEXTURE_KEY));
    ASSERT_TEXT(ref, "texturePtr");
    return ref;
}

CIGrTextureRef* IGrTextureWrap(CIGrTextureData* data, bool readOnly) {
    auto* ref = new CIGrTextureRef;
    ref->m_data = data;
    data->AddOwner(ref, readOnly);
    return ref;
}

HGrTexture IGrTextureNewHandle(CIGrTextureRef* ref, const char* typeName) {
    ASSERT(PropIsInteractive());
    return HandleCreate<HGrTexture>(ref, typeName, GRTEX_2_D_TEXTURE_KEY);
}

// Copy on write: call it before changing a texture through its ref. If the data has other owners,
// this ref moves to a clone and the others keep the old contents.
void IGrTextureMakeUnique(CIGrTextureRef* ref) {
    CIGrTextureData* data = ref->m_data;
    if (data->CanModifyInPlace())
        return;
    CIGrTextureData* copy = data->Clone(data->GetFlags());
    ref->m_data = copy;
    // The clone gets its owner before the old data loses one. The old data is released last, since
    // Clone still reads from it.
    copy->AddOwner(ref, false);
    data->RemoveOwner(ref);
    ++s_cloneSerial;
}

const void* const* IGrTexturePlaceholder() {
    return PLACEHOLDER_LEVELS;
}

uint32_t IGrTextureGetCloneSerial() {
    return s_cloneSerial;
}

uint32_t IGrTextureGetCount() {
    return s_textureCount;
}

void IGrTextureLinkPending(CIGrTexture2dData* data) {
    // Unlinking first keeps a texture from being listed twice; one already pending moves to the
    // tail.
    IGrTextureUnlinkPending(data);
    data->m_pendingPos = s_pendingList.insert(s_pendingList.end(), data);
    data->m_inPending = true;
}

void IGrTextureUnlinkPending(CIGrTexture2dData* data) {
    if (data->m_inPending) {
        s_pendingList.erase(data->m_pendingPos);
        data->m_inPending = false;
    }
}

std::list<CIGrTexture2dData*>& IGrTexturePendingList() {
    return s_pendingList;
}

// ---------------------------------------------------------------------------
// Creation.

HGrTexture GrTextureCreate(const void* bits, uint32_t format, const uint32_t dims[2],
                           uint32_t levels, uint32_t flags) {
    return CreateFromBits(bits, format, dims, levels, flags);
}

HGrTexture IGrTextureCreate(const void* bits, uint32_t format, const uint32_t dims[2],
                            uint32_t levels, uint32_t flags) {
    return CreateFromBits(bits, format, dims, levels, flags);
}

HGrTexture GrTextureCreateEmpty(uint32_t format, const uint32_t dims[2], uint32_t levels,
                                uint32_t flags) {
    CheckCreateArgs(format, dims);
    // A level count without the force flag would be ignored by LevelRule, so the caller must pass
    // 0 then.
    ASSERT_TEXT(!levels || (flags & GR_TEXTURE_FORCE_MIP_LEVELS),
                "!levels || (flags & GR_TEXTURE_FORCE_MIP_LEVELS)");
    return CreateWithoutBits(format, Coord2u{dims[0], dims[1]}, levels,
                             flags | GR_TEXTURE_ENABLE_MODIFICATION);
}

HGrTexture GrTextureCreateRenderTarget(const uint32_t dims[2], uint32_t alpha) {
    return GrTextureCreateRenderTargetFormat(
        dims, alpha ? GR_FORMAT_ARGB_8888 : GR_FORMAT_XRGB_8888, 0);
}

HGrTexture GrTextureCreateRenderTargetFormat(const uint32_t dims[2], uint32_t format,
                                             uint32_t preload) {
    ASSERT(dims);
    ASSERT_TEXT(format < GR_FORMATS, "format < GR_FORMATS");
    const uint32_t flags = DDI_TEXTURE_RENDER_TARGET | GR_TEXTURE_FORCE_MIP_LEVELS |
                           GR_TEXTURE_FULL_DETAIL | (preload ? (uint32_t)GR_TEXTURE_PRELOAD : 0u);
    // The 0 levels leave LevelRule without a request, so the forced count does not apply and
    // NO_MIPS, which a render target gains on construction, yields one level.
    return CreateWithoutBits(format, Coord2u{dims[0], dims[1]}, 0, flags);
}

void GrTextureResizeRenderTarget(HGrTexture texture, const uint32_t dims[2], uint32_t format) {
    ASSERT(dims);
    CIGrTexture2dData* data = Data2dOf(IGrTextureRefOf(texture));
    ASSERT_TEXT(data->GetFlags() & DDI_TEXTURE_RENDER_TARGET,
                "data->GetFlags() & DDI_TEXTURE_RENDER_TARGET");
    data->m_dims = Coord2u{dims[0], dims[1]};
    data->m_format = format;
    // Marks the id directly, because MarkWholeChanged would do nothing while an earlier change is
    // still unread. The level count can stay, as a render target made here has one level at any
    // size.
    IGrIdMark(DDI_ID_TEXTURE, data->m_ddiId);
}

HGrTexture GrTextureCreateFromFile(const wchar_t* filename, uint32_t flags) {
    ASSERT_TEXT(filename, "filename");
    ASSERT_TEXT(!(flags & GR_TEXTURE_TRANSFER_OWNERSHIP), "!(flags & GR_TEXTURE_TRANSFER_OWNERSHIP)");
    const uint32_t mipKey = (flags & GR_TEXTURE_NO_MIPS) ? 0 : 1;
    CIGrTextureFile* entry = CacheFind(filename, mipKey);
    CIGrTexture2dData* data;
    if (entry) {
        data = entry->data;
        // A cached texture serves callers with different wishes, so it collects the flags of them
        // all. This must precede the wrapping below: AddOwner accepts a second owner only once
        // GR_TEXTURE_ENABLE_MODIFICATION is in m_flags.
        const uint32_t merged = data->m_flags | IGrTextureNormalizeFlags(flags);
        if ((merged & DDI_TEXTURE_TRANSFER_DEVICE) &&
            (merged & (GR_TEXTURE_BLIT_SOURCE | GR_TEXTURE_ENABLE_MODIFICATION))) {
            // The bits must stay in memory from now on: released ones come
            // back.
            if (data->m_valid && data->m_ready && !data->m_bits) {
                data->m_ready = 0;
                LoadListToTail(entry);
            }
            data->m_flags = merged & ~DDI_TEXTURE_TRANSFER_DEVICE;
        } else {
            data->m_flags = merged;
        }
        entry = nullptr;  // not a new entry
    } else {
        data = new CIGrTexture2dData(flags);
        entry = new CIGrTextureFile;
        entry->name = filename;
        entry->mipKey = mipKey;
        entry->lastAttempt = s_loaderFrame;
        entry->data = data;
        s_fileCache.emplace(CacheKey(entry->name, mipKey), entry);
        entry->inCache = true;
        LoadListToTail(entry);
    }
    CIGrTextureRef* ref = data->m_readOnlyTexture;
    // Read-only requests share one ref and merely get another handle to it. A request for
    // modification gets a ref of its own, so that IGrTextureMakeUnique can later move it to a copy
    // without touching the others.
    if ((flags & GR_TEXTURE_ENABLE_MODIFICATION) || !ref)
        ref = IGrTextureWrap(data, !(flags & GR_TEXTURE_ENABLE_MODIFICATION));
    HGrTexture handle = IGrTextureNewHandle(ref, "HGrTexture");
    if (entry) {
        // m_file is set only after the first attempt, so a missing file just needs its entry
        // destroyed. That also takes the name out of the cache, and the next request looks for the
        // file anew. The handle stays valid and shows the placeholder.
        if (!LoadAttempt(entry, false, nullptr)) {
            DestroyFileEntry(entry);
        } else {
            ASSERT_TEXT(!data->m_file, "!m_file");
            data->m_file = entry;
        }
    }
    return handle;
}

HGrTexture GrTextureClone(HGrTexture texture) {
    CIGrTextureRef* ref = IGrTextureRefOf(texture);
    // A modifiable texture gets a second ref on the same data; the pixels are copied only when one
    // side calls IGrTextureMakeUnique. Other textures do not change, so one more handle to the
    // same ref will do.
    if (ref->m_data->GetFlags() & GR_TEXTURE_ENABLE_MODIFICATION)
        ref = IGrTextureWrap(ref->m_data, false);
    return IGrTextureNewHandle(ref, "HGrTexture");
}

// ---------------------------------------------------------------------------
// Queries of the layer.

uint32_t GrTextureSampleAlpha(HGrTexture texture, float u, float v, uint32_t level) {
    CIGrTexture2dData* data = Data2dOf(IGrTextureRefOf(texture));
    data->ReloadIfReleased();
    if (!data->m_mods.empty() || !data->m_ready)
        data->MakeReady();
    // Without usable bits the answer is 0, the same as for a fully transparent texel.
    if (!data->m_valid || !data->m_bits)
        return 0;
    if (level >= data->m_levels)
        level = data->m_levels - 1;
    return ImgSampleAlphaDxt5(data->m_bits[level], data->m_format, Grtex2dLevelDims(data->m_dims, level),
                              ImgUv{u, v});
}

void GrTextureSaveFile(HGrTexture texture, const wchar_t* path) {
    CIGrTextureRef* ref = IGrTextureRefOf(texture);
    ref->m_data->MakeReady();
    ref->m_data->SaveToFile(path);
}

uint32_t IGrTextureGetId(HGrTexture texture) {
    return IGrTextureRefOf(texture)->m_data->m_ddiId;
}

uint32_t IGrTextureGetType(HGrTexture texture) {
    return IGrTextureRefOf(texture)->m_data->GetType();
}

bool IGrTextureIsReady(HGrTexture texture) {
    return IGrTextureRefOf(texture)->m_data->IsReady();
}

void IGrTextureMakeReady(HGrTexture texture) {
    IGrTextureRefOf(texture)->m_data->MakeReady();
}

void IGrTextureSetReleaseProc(HGrTexture texture, GrTextureReleaseProc proc, uint32_t param) {
    CIGrTextureRef* ref = IGrTextureRefOf(texture);
    ref->m_releaseProc = proc;
    ref->m_releaseParam = param;
}

// ---------------------------------------------------------------------------
// Per frame.

void GrTextureFrameUpdate() {
    ++s_loaderFrame;
    uint32_t bytes = 0;
    while (!s_loadList.empty()) {
        CIGrTextureFile* entry = s_loadList.front();
        // An entry made in frame 5 is due in frame 15. This test also ends the loop: an entry
        // tried in this pass has age 0, so meeting it again at the front stops the work.
        if (s_loaderFrame - entry->lastAttempt < RETRY_FRAMES)
            break;
        entry->lastAttempt = s_loaderFrame;
        LoadListToTail(entry);
        if (!LoadAttempt(entry, false, &bytes)) {
            // A file that was there went away before a reload: the texture
            // keeps its placeholder and forgets the file.
            entry->data->m_file = nullptr;
            DestroyFileEntry(entry);
        }
        if (bytes >= FRAME_LOAD_BYTES)
            break;
    }
    IGrTextureDrainMods();
}

void GrTextureFlushDirtyRects() {
    while (!s_dirtyList.empty()) {
        CIGrTexture2dData* data = s_dirtyList.front();
        // The texture leaves the list before its id is marked, so a later AddDirtyRect starts a
        // new rectangle instead of growing the one already reported.
        s_dirtyList.pop_front();
        data->m_inDirty = false;
        const Rect2u& r = data->m_dirtyRect;
        IGrIdMarkRect(data->m_ddiId, r.x0, r.y0, r.x1, r.y1);
    }
}

// ---------------------------------------------------------------------------
// Back-end queries.

int DdiTextureIsValid(uint32_t id) {
    return IGrIdIsValid(DDI_ID_TEXTURE, id) ? 1 : 0;
}

uint32_t DdiTextureGetType(uint32_t id) {
    return DataOfId(id)->GetType();
}

void DdiTextureGetInfo(uint32_t id, uint32_t dims[2], uint32_t* levels, uint32_t* flags) {
    CIGrTextureData* data = DataOfId(id);
    // GetInfo can finish loads and run queued modifications, so a reference keeps the data alive
    // until it returns.
    data->IncRef();
    data->GetInfo(dims, levels, flags);
    data->DecRef();
}

// Lets the back end walk through replacements for a format it cannot use: 0 is the texture's own
// format, then 1, 2 and so on until the result is 0. If RGB_565 is classed as having no alpha, its
// alternatives 1 to 6 are RGB_555, ARGB_1555, ARGB_4444, RGB_888, XRGB_8888 and ARGB_8888, and 7
// ends the list.
int DdiTextureGetFormat(uint32_t id, uint32_t alternative, uint32_t* format, uint32_t* bitCount) {
    const uint32_t own = DataOfId(id)->GetFormat();
    // At most nine places are filled: the reserved first one, one close relative and seven general
    // formats.
    uint32_t candidates[16];
    uint32_t count = 0;
    if (alternative == 0) {
        candidates[count++] = own;
    } else if (own < GR_FORMATS && own != GR_FORMAT_VU_88) {
        const uint32_t classes = ImgFmtClassify(own);
        const bool alpha = (classes & IMG_FMT_ALPHA) != 0;
        candidates[count++] = GR_FORMATS;  // alternative 0's place
        if (own == GR_FORMAT_AL_88 || own == GR_FORMAT_AL_44 || own == GR_FORMAT_AL_8 ||
            own == GR_FORMAT_L_8)
            candidates[count++] = GR_FORMAT_AL_88;
        // The closest relative comes first: the same colour layout with alpha, or a compressed
        // format with fuller alpha.
        switch (own) {
        case GR_FORMAT_RGB_888: candidates[count++] = GR_FORMAT_ARGB_8888; break;
        case GR_FORMAT_RGB_555: candidates[count++] = GR_FORMAT_ARGB_1555; break;
        case GR_FORMAT_DXTA: candidates[count++] = GR_FORMAT_DXT5; break;
        case GR_FORMAT_DXT1: candidates[count++] = GR_FORMAT_DXT3; break;
        default: break;
        }
        if (!alpha) {
            if (own != GR_FORMAT_RGB_565)
                candidates[count++] = GR_FORMAT_RGB_565;
            if (own != GR_FORMAT_RGB_555)
                candidates[count++] = GR_FORMAT_RGB_555;
        }
        // One bit of alpha would spoil graded alpha, so such formats skip ARGB_1555. For RGB_555
        // it is already listed by the switch above.
        if (!(classes & IMG_FMT_ALPHA_GRADED) && own != GR_FORMAT_RGB_555 &&
            own != GR_FORMAT_ARGB_1555)
            candidates[count++] = GR_FORMAT_ARGB_1555;
        if (own != GR_FORMAT_ARGB_4444)
            candidates[count++] = GR_FORMAT_ARGB_4444;
        bool ended = false;
        if (!alpha) {
            if (own == GR_FORMAT_RGB_888) {
                ended = true;
            } else {
                candidates[count++] = GR_FORMAT_RGB_888;
                if (own != GR_FORMAT_XRGB_8888)
                    candidates[count++] = GR_FORMAT_XRGB_8888;
            }
        }
        if (!ended && own != GR_FORMAT_RGB_888 && own != GR_FORMAT_ARGB_8888)
            candidates[count++] = GR_FORMAT_ARGB_8888;
    }
    const uint32_t answer = alternative < count ? candidates[alternative] : GR_FORMATS;
    *format = answer;
    *bitCount = answer < GR_FORMATS ? ImgFmtGetBitCount(answer) : 0;
    return answer < GR_FORMATS ? 1 : 0;
}

void DdiTextureBlt(uint32_t id, void* destBits, uint32_t destFormat, uint32_t destPitch,
                   uint32_t level) {
    CIGrTextureData* base = DataOfId(id);
    ASSERT_TEXT(base->GetType() == DDI_TEXTURE_2D, "data.GetType() == DDI_TEXTURE_2D");
    auto* data = static_cast<CIGrTexture2dData*>(base);
    ASSERT_TEXT(!data->IsRenderTarget(), "!(m_flags & DDI_TEXTURE_RENDER_TARGET)");
    data->ReloadIfReleased();
    const void* source;
    uint32_t sourceFormat;
    Coord2u dims;
    if (data->m_bits) {
        ASSERT_TEXT(level < data->m_levels, "level < m_levels");
        source = data->m_bits[level];
        sourceFormat = data->m_format;
        dims = Grtex2dLevelDims(data->m_dims, level);
    } else {
        // The same block serves whatever level is asked for; only the dimensions shrink, from 4 x
        // 4 at level 0 to 2 x 2 and then 1 x 1.
        source = PLACEHOLDER_BLOCK;
        sourceFormat = GR_FORMAT_DXT1;
        dims = Grtex2dLevelDims(Coord2u{4, 4}, level);
    }
    void* destLevels[2] = {destBits, nullptr};
    const void* sourceLevels[2] = {source, nullptr};
    uint32_t passes = 0;
    ImgBlt(destLevels, nullptr, destFormat, &destPitch, sourceLevels, nullptr, sourceFormat,
           nullptr, dims, 1, 0, &passes);
    // More than one pass means the conversion had no direct route, which is reported as a
    // performance matter.
    if (passes > 1)
        GrPerfReportBlit(__FILE__, __LINE__, "DdiTextureBlt()", destFormat, sourceFormat, 0);
}

void DdiTextureBltRect(uint32_t id, void* const* destBits, uint32_t destFormat,
                       const Coord2u* destPos, const Coord2u* destDims,
                       const uint32_t* destPitches, const Rect2u* sourceRect, uint32_t levels) {
    // An id that is no longer valid is passed over quietly, unlike in DdiTextureBlt.
    if (!IGrIdIsValid(DDI_ID_TEXTURE, id))
        return;
    CIGrTextureData* base = DataOfId(id);
    ASSERT_TEXT(base->GetType() == DDI_TEXTURE_2D, "data.GetType() == DDI_TEXTURE_2D");
    auto* data = static_cast<CIGrTexture2dData*>(base);
    ASSERT_TEXT(!data->IsRenderTarget(), "!(m_flags & DDI_TEXTURE_RENDER_TARGET)");
    data->ReloadIfReleased();
    // No placeholder is drawn here: without bits the destination stays untouched.
    if (!data->m_bits)
        return;
    uint32_t passes = 0;
    ImgBltRect(destBits, nullptr, destFormat, *destPos, *destDims, destPitches, data->m_bits,
               nullptr, data->m_format, *sourceRect, data->m_dims, nullptr, levels, 0, &passes);
    if (passes > 1)
        GrPerfReportBlit(__FILE__, __LINE__, "DdiTextureBlt()", destFormat, data->m_format, 0);
}

void DdiTextureReleaseBits(uint32_t id) {
    DataOfId(id)->ReleaseBits();
}
