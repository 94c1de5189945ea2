// Internal to the graphics layer's texture modules (2-D textures, their
// modification queue and cube textures): the texture data objects, the
// reference objects behind HGrTexture handles, and the calls between the
// modules. Game thread only.
#pragma once

#include <cstdint>
#include <list>
#include <string>

#include "base/rtl/file.h"
#include "engine/gr/grid.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/img/imgfmt.h"

class CIGrTextureRef;
struct CIGrTextureFile;
struct CIGrTextureMod;

// What every texture data object (2-D and cube) answers; a DDI id object of
// type 10. The reference count is the data's life: reference objects,
// pending modifications and running queues each hold one.
class CIGrTextureData : public CGrIdObject {
public:
    CIGrTextureData() : CGrIdObject(DDI_ID_TEXTURE) {}

    // A reference object takes part in the data (one reference).
    virtual void AddOwner(CIGrTextureRef* ref, bool readOnly) = 0;
    virtual void RemoveOwner(CIGrTextureRef* ref) = 0;
    // The back end uploaded the texture (DDI_TEXTURE_TRANSFER_DEVICE).
    virtual void ReleaseBits() = 0;
    virtual CIGrTextureData* Clone(uint32_t flags) = 0;
    virtual void MakeReady() = 0;
    virtual void GetInfo(uint32_t dims[2], uint32_t* levels, uint32_t* flags) = 0;
    virtual uint32_t GetFlags() const = 0;
    virtual uint32_t GetFormat() = 0;
    virtual uint32_t GetType() const = 0;
    virtual bool IsReady() const = 0;
    virtual bool CanModifyInPlace() = 0;
    virtual void SaveToFile(const wchar_t* name) = 0;
};

// The object behind HGrTexture handles. Several handles may share one; its
// destruction runs the release procedure and then leaves the data.
class CIGrTextureRef : public CHandleObject {
public:
    ~CIGrTextureRef() override;

    CIGrTextureData* m_data = nullptr;
    GrTextureReleaseProc m_releaseProc = nullptr;
    uint32_t m_releaseParam = 0;
};

// A texture file being loaded or shared: one per name and mip key.
struct CIGrTextureFile {
    std::wstring name;
    uint32_t mipKey;  // 1 without GR_TEXTURE_NO_MIPS, else 0
    uint32_t lastAttempt;  // the loader frame of the last attempt
    class CIGrTexture2dData* data;  // the owner
    HFile file = nullptr;  // while a read is under way
    bool inCache = false;
    bool inLoadList = false;
    std::list<CIGrTextureFile*>::iterator loadPos;
};

// A 2-D texture's image and state.
class CIGrTexture2dData : public CIGrTextureData {
public:
    explicit CIGrTexture2dData(uint32_t flags);
    ~CIGrTexture2dData() override;

    void AddOwner(CIGrTextureRef* ref, bool readOnly) override;
    void RemoveOwner(CIGrTextureRef* ref) override;
    void ReleaseBits() override;
    CIGrTextureData* Clone(uint32_t flags) override;
    void MakeReady() override;
    void GetInfo(uint32_t dims[2], uint32_t* levels, uint32_t* flags) override;
    uint32_t GetFlags() const override { return m_flags; }
    uint32_t GetFormat() override;
    uint32_t GetType() const override { return DDI_TEXTURE_2D; }
    bool IsReady() const override { return m_ready && m_mods.empty(); }
    bool CanModifyInPlace() override;
    void SaveToFile(const wchar_t* name) override;

    bool IsRenderTarget() const { return (m_flags & DDI_TEXTURE_RENDER_TARGET) != 0; }

    // 0, or the log format of the dims' fault ("Texture '%s' dimensions
    // too small": a side below 4; "... not a power of two").
    static const wchar_t* CheckDimsError(const Coord2u& dims);

    // The level count rule for dims and a requested count.
    uint32_t LevelRule(const Coord2u& dims, uint32_t requested) const;

    // Stores the image: copies the given levels into a new block, or, with
    // transfer, takes the block itself when it is a well-formed block of the
    // texture's level count (else copies it and frees it: *rejected).
    void SetBits(const void* const* table, uint32_t format, const Coord2u& dims,
                 uint32_t givenLevels, uint32_t requestedLevels, bool transfer, bool* rejected);
    void MarkWholeChanged();
    void AddDirtyRect(const Rect2u& rect);
    // Puts the file back in the load list after the bits were released.
    void Reload();
    // Loads the file now when one is open and the texture is not ready.
    void LoadNow();
    // Reloads released bits (DDI_TEXTURE_TRANSFER_DEVICE).
    void ReloadIfReleased();

    void** m_bits = nullptr;
    Coord2u m_dims = {0, 0};
    Rect2u m_dirtyRect = {0, 0, 0, 0};
    CIGrTextureFile* m_file = nullptr;
    uint32_t m_flags;
    uint32_t m_format = GR_FORMATS;
    uint32_t m_levels = 0;
    uint32_t m_ownerCount = 0;
    CIGrTextureRef* m_readOnlyTexture = nullptr;
    uint32_t m_ready = 0;
    uint32_t m_wholeChanged = 0;
    uint32_t m_valid = 1;
    // The pending modifications that target or read this texture, oldest
    // first.
    std::list<CIGrTextureMod*> m_mods;
    bool m_inPending = false;
    std::list<CIGrTexture2dData*>::iterator m_pendingPos;
    bool m_inDirty = false;
    std::list<CIGrTexture2dData*>::iterator m_dirtyPos;
};

// Texture flags with bit 0x1 cleared and the implied flags added.
uint32_t IGrTextureNormalizeFlags(uint32_t flags);

// The reference object of a handle ("texturePtr").
CIGrTextureRef* IGrTextureRefOf(HGrTexture texture);
// A new reference object on the data (count 0), registered with AddOwner.
CIGrTextureRef* IGrTextureWrap(CIGrTextureData* data, bool readOnly);
// A new handle on the reference object (asserts PropIsInteractive()).
HGrTexture IGrTextureNewHandle(CIGrTextureRef* ref, const char* typeName);
// Before a change: the reference gets data of its own unless it is the
// data's only owner.
void IGrTextureMakeUnique(CIGrTextureRef* ref);
// The placeholder: a 4 x 4 DXT1 level of one fully transparent block.
const void* const* IGrTexturePlaceholder();
uint32_t IGrTextureGetCloneSerial();

// The texture pending list, in which every texture with modifications sits.
void IGrTextureLinkPending(CIGrTexture2dData* data);
void IGrTextureUnlinkPending(CIGrTexture2dData* data);
std::list<CIGrTexture2dData*>& IGrTexturePendingList();

// The modification queue (grtexmod.cpp).
void IGrTextureProcessMods(CIGrTexture2dData* data, bool force);
// Queues a copy of source into target (a clone not yet ready).
void IGrTextureQueueCopy(CIGrTexture2dData* target, CIGrTexture2dData* source);
// Copies source into target now.
void IGrTextureDoCopy(CIGrTexture2dData* target, CIGrTexture2dData* source);
// Frees the records of the texture's list nobody can observe any more (the
// texture lost its last owner).
void IGrTextureDropUnobservableMods(CIGrTexture2dData* data);
// Frees every record of the list (the texture is destroyed).
void IGrTextureFreeMods(CIGrTexture2dData* data);
// The per-frame drain within the budget.
void IGrTextureDrainMods();
// The budget's counter (for the tests and the benchmark).
uint32_t IGrTextureGetModificationCount();
