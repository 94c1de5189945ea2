// Textures on the device: one object per graphics-layer texture id that the
// context has used. The object picks a Direct3D format from the layer's
// candidates and the formats the device takes, uploads every level through
// the layer's blits, binds to samplers, and keeps the texture bytes a frame
// touches inside the adapter's budget by trimming the detail of managed
// textures. Sizes and the budget are reckoned in 64 bits: cards hold more
// than 32-bit products of the budget can.
#include <algorithm>
#include <cstring>
#include <limits>

#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "engine/gr/dx9/dx9_int.h"
#include "engine/gr/grtex2d.h"

namespace {

// Direct3D format by graphics-layer format; the last entry is format 23.
const uint32_t s_dxFormat[24] = {
    D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_A4R4G4B4, D3DFMT_A1R5G5B5, D3DFMT_R8G8B8,
    D3DFMT_R5G6B5,   D3DFMT_X1R5G5B5, D3DFMT_R32F,     D3DFMT_A8L8,     D3DFMT_A4L4,
    0,               D3DFMT_L8,       D3DFMT_A8,       0,               D3DFMT_V8U8,
    D3DFMT_DXT1,     D3DFMT_DXT2,     D3DFMT_DXT3,     D3DFMT_DXT4,     D3DFMT_DXT5,
    0,               D3DFMT_DXT5,     D3DFMT_DXT5,     0,
};

// Render targets of these formats carry alpha.
const uint8_t s_dxFormatAlpha[23] = {1, 0, 1, 1, 0, 0, 0, 0, 1, 1, 0, 0,
                                     1, 0, 0, 1, 1, 1, 1, 1, 1, 0, 0};

// The budget's collection, reused from call to call.
std::vector<CDxTexture*> s_budgetList;

// The list is created at first use, so elsewhere a null texList means that this context has no
// textures yet.
TList<CDxTexture>& TexList(DxContext* context) {
    if (!context->texList) {
        context->texList = new TList<CDxTexture>;
        context->texList->SetLinkOffset(LIST_LINK_OFFSET(CDxTexture, m_link));
    }
    return *context->texList;
}

// Linking before null puts the texture at the end, where IDxTextureCreate also puts new ones.
// Textures used lately gather there, and the stable sorts of the budget keep this order among
// equals.
void MoveToTail(DxContext* context, CDxTexture* texture) {
    TList<CDxTexture>& list = TexList(context);
    list.Unlink(texture);
    list.Link(texture, LIST_LINK_BEFORE, nullptr);
}

// The cast is checked by nothing at run time: this one is valid only when m_type is not a cube,
// and AsCube only when it is. CreateD3d makes the object by the same test.
IDirect3DTexture9* As2d(const CDxTexture* texture) {
    return static_cast<IDirect3DTexture9*>(texture->m_texture);
}

IDirect3DCubeTexture9* AsCube(const CDxTexture* texture) {
    return static_cast<IDirect3DCubeTexture9*>(texture->m_texture);
}

bool IsBackBuffer16(uint32_t format) {
    return format == D3DFMT_R5G6B5 || format == D3DFMT_X1R5G5B5 || format == D3DFMT_A1R5G5B5 ||
           format == D3DFMT_A4R4G4B4 || format == D3DFMT_X4R4G4B4;
}

// Walks the layer's candidates; DX_TEX_NO_FORMAT when none is accepted.
void ChooseFormat(const DxContext* context, CDxTexture* texture) {
    // Render targets and ordinary textures are tested against different masks, so the kind decides
    // which formats can pass.
    const bool renderTarget = texture->IsRenderTarget();
    for (uint32_t i = 0;; ++i) {
        uint32_t format = DX_TEX_NO_FORMAT, bits = 0;
        // The walk ends when the layer has no candidate with this number, or hands out one outside
        // the usable range. The second test also keeps the shift below within the mask.
        if (!DxQueryTextureFormat(texture->m_textureId, i, &format, &bits) ||
            format >= DX_TEX_NO_FORMAT) {
            texture->m_format = DX_TEX_NO_FORMAT;
            texture->m_bits = 0;
            return;
        }
        texture->m_format = format;
        texture->m_bits = bits;
        // DXT1 is passed over only if both the texture and the adapter's flags ask for it; the
        // next candidate is then tried.
        if (format == GR_FORMAT_DXT1 && (texture->m_flags & DX_TEXFLAG_AVOID_DXT1) &&
            (context->info.compatFlags & DX_COMPAT_AVOID_DXT1))
            continue;
        // Under this flag a 16-bit target is accepted only together with a 16-bit back buffer.
        if (renderTarget && bits == 16 && (context->info.compatFlags & DX_COMPAT_RT_16_NEEDS_16_BB) &&
            !IsBackBuffer16(context->backBufferDesc.Format))
            continue;
        const uint32_t supported =
            renderTarget ? context->texSupportedRenderTargets : context->texSupportedFormats;
        // Bit n of the mask stands for format n, as IDxTextureProbeFormats sets it: format 5 is
        // tested with 0x20.
        if (supported & (1u << format))
            return;
    }
}

// Creates the Direct3D object in the texture's pool and stores it, or null on failure. The rest of
// the module tests m_texture to see whether there is something to work with. A cube takes its edge
// from the width alone.
HRESULT CreateD3d(DxContext* context, CDxTexture* texture, uint32_t usage, D3DFORMAT format,
                  uint32_t width, uint32_t height, uint32_t levels) {
    IDirect3DDevice9* device = context->device;
    const auto pool = static_cast<D3DPOOL>(texture->m_pool);
    if (texture->m_type == DDI_TEXTURE_CUBE) {
        IDirect3DCubeTexture9* cube = nullptr;
        const HRESULT result =
            device->CreateCubeTexture(width, levels, usage, format, pool, &cube, nullptr);
        texture->m_texture = SUCCEEDED(result) ? cube : nullptr;
        return result;
    }
    IDirect3DTexture9* plain = nullptr;
    const HRESULT result =
        device->CreateTexture(width, height, levels, usage, format, pool, &plain, nullptr);
    texture->m_texture = SUCCEEDED(result) ? plain : nullptr;
    return result;
}

// Has the layer write each level, and for a cube each face, straight into the locked memory with
// the pitch Direct3D gives. A level that cannot be locked is skipped and the others are still
// filled.
void Upload(CDxTexture* texture) {
    const uint32_t id = texture->m_textureId;
    if (texture->m_type == DDI_TEXTURE_CUBE) {
        IDirect3DCubeTexture9* cube = AsCube(texture);
        for (uint32_t face = 0; face < 6; ++face) {
            for (uint32_t level = 0; level < texture->m_levels; ++level) {
                D3DLOCKED_RECT lock;
                const auto cubeFace = static_cast<D3DCUBEMAP_FACES>(face);
                if (FAILED(cube->LockRect(cubeFace, level, &lock, nullptr, 0)))
                    continue;
                DxQueryTextureCubeBlt(id, face, lock.pBits, texture->m_format,
                                      uint32_t(lock.Pitch), level);
                cube->UnlockRect(cubeFace, level);
            }
        }
    } else {
        IDirect3DTexture9* plain = As2d(texture);
        for (uint32_t level = 0; level < texture->m_levels; ++level) {
            D3DLOCKED_RECT lock;
            if (FAILED(plain->LockRect(level, &lock, nullptr, 0)))
                continue;
            DxQueryTextureBlt(id, lock.pBits, texture->m_format, uint32_t(lock.Pitch), level);
            plain->UnlockRect(level);
        }
    }
    // Called once, after the last level has been written, for the textures that carry the flag.
    if (texture->m_flags & DDI_TEXTURE_TRANSFER_DEVICE)
        DxQueryTextureOnTransfer(id);
}

// Tells whether the budget may change this texture's detail. It must be used in this frame, since
// others add nothing to the frame's bytes, and it must be managed, since SetLOD works only on that
// pool.
bool Reducible(const CDxTexture* texture, uint32_t frame) {
    return texture->m_frame == frame &&
           !(texture->m_flags & (DX_TEXFLAG_NO_REDUCTION | DX_TEXFLAG_NO_BUDGET)) &&
           texture->m_pool == D3DPOOL_MANAGED;
}

}  // namespace

// IDxTextureCreate clears this flag when no format fits, so a blank replacement is never taken for
// a render target.
bool CDxTexture::IsRenderTarget() const {
    return (m_flags & DDI_TEXTURE_RENDER_TARGET) != 0;
}

// Gives 0 for a number past the table and for the gaps in it. IDxTextureCreate takes 0 as a sign
// that no real texture can be made.
uint32_t DxTextureD3dFormat(uint32_t grFormat) {
    return grFormat < 24 ? s_dxFormat[grFormat] : 0;
}

// Reckons the size of a texture whose levels above lod are left out. A chain of levels adds about
// a third, as 1 + 1/4 + 1/16 and so on tends to 4/3. For 256 x 256 at 32 bits with mipmaps, lod 1
// gives 128 * 128 * 4 = 65536, and with the chain 87381 bytes.
uint64_t IDxTextureCalcBytes(const CDxTexture* texture, uint32_t lod) {
    // A texture of one level has nothing smaller to fall back on, so lod is ignored for it.
    const uint32_t shift = texture->m_levels == 1 ? 0 : lod % 32;
    // A side never goes below one pixel: 256 x 4 at lod 3 counts as 32 x 1.
    const uint64_t w = std::max<uint64_t>(texture->m_dims[0] >> shift, 1);
    const uint64_t h = std::max<uint64_t>(texture->m_dims[1] >> shift, 1);
    uint64_t bytes = (w * texture->m_bits * h) >> 3;
    if (texture->m_levels > 1)
        bytes = bytes * 4 / 3;
    return bytes;
}

// Reckons a surface's bytes from its bits per pixel; the plain case numbers are raw D3DFORMAT
// values. A format that is not listed counts as 0 bytes. A 1920 x 1080 surface at 32 bits gives
// 8294400.
uint64_t IDxSurfaceCalcBytes(const D3DSURFACE_DESC& desc) {
    uint32_t bits = 0;
    switch (uint32_t(desc.Format)) {
        case 20:
            bits = 24;
            break;
        case 21:
        case 22:
        case 34:
        case 64:
            bits = 32;
            break;
        case 23:
        case 24:
        case 25:
        case 26:
        case 29:
        case 30:
        case 40:
        case 60:
            bits = 16;
            break;
        case 27:
        case 28:
        case D3DFMT_DXT2:
        case D3DFMT_DXT3:
        case D3DFMT_DXT4:
        case D3DFMT_DXT5:
            bits = 8;
            break;
        case D3DFMT_DXT1:
            bits = 4;
            break;
        // Depth buffers: the end of frame counts the held ones.
        case D3DFMT_D16_LOCKABLE:
        case D3DFMT_D15S1:
        case D3DFMT_D16:
            bits = 16;
            break;
        case D3DFMT_D32:
        case D3DFMT_D24S8:
        case D3DFMT_D24X8:
        case D3DFMT_D24X4S4:
        case D3DFMT_D32F_LOCKABLE:
        case D3DFMT_D24FS8:
            bits = 32;
            break;
        default:
            break;
    }
    // Widening the first factor makes the whole product 64 bits wide, so large surfaces do not
    // wrap.
    return uint64_t(bits) * desc.Width * desc.Height / 8;
}

// Returns null both for an id past the table and for one with no object. Callers that need the
// texture then build it with IDxTextureCreate.
CDxTexture* IDxTextureFind(const DxContext* context, uint32_t textureId) {
    return textureId < context->texArray.size() ? context->texArray[textureId] : nullptr;
}

// Builds the object for an id that has none: asks the layer for its description, picks a format,
// creates and fills the Direct3D texture, then enters it in the table and the list. The object is
// returned even if Direct3D could not create the texture, with m_texture null.
CDxTexture* IDxTextureCreate(DxContext* context, uint32_t textureId) {
    // The table is indexed directly by id, so it grows to id + 1: id 10 needs 11 entries.
    if (context->texArray.size() <= textureId)
        context->texArray.resize(size_t(textureId) + 1, nullptr);
    ASSERT_TEXT(!context->texArray[textureId], "!context->texArray[textureId]");
    auto* texture = new CDxTexture;
    texture->m_context = context;
    // The first bind in the same frame takes the smaller of the old and new priority, so starting
    // at infinity lets the caller's value win.
    texture->m_priority = std::numeric_limits<float>::infinity();
    texture->m_frame = context->frameCount;
    texture->m_textureId = textureId;
    texture->m_type = DxQueryTextureType(textureId);
    DxQueryTextureInfo(textureId, texture->m_dims, &texture->m_levels, &texture->m_flags);
    // There must be at least one level: m_levels - 1 serves as the upper limit of the lod and
    // would wrap at zero. Direct3D would also read 0 as a request for the full chain.
    if (texture->m_levels == 0)
        texture->m_levels = 1;
    if (texture->m_type == DDI_TEXTURE_CUBE && !(context->info.devCaps & DX_CAP_CUBE_MIPMAP))
        texture->m_levels = 1;

    ChooseFormat(context, texture);
    if (texture->IsRenderTarget() && texture->m_format != DX_TEX_NO_FORMAT &&
        !(context->texSupportedRenderTargets & (1u << texture->m_format))) {
        LogMsgA(2, "Format %u, BB format %u, Tex formats 0x%x, Rt formats 0x%x, devCaps 0x%x",
            texture->m_format, unsigned(context->backBufferDesc.Format),
            context->texSupportedFormats, context->texSupportedRenderTargets,
            context->info.devCaps);
        ASSERT_TEXT(false, "context->texSupportedRenderTargets & (1 << m_format)");
    }

    const uint32_t d3dFormat = DxTextureD3dFormat(texture->m_format);
    if (d3dFormat) {
        uint32_t usage = 0;
        if (texture->IsRenderTarget()) {
            // Direct3D allows render targets only in the default pool. They do not survive a
            // reset, so IDxTextureReleaseAll frees them and IDxTextureRestoreAll builds them
            // again.
            texture->m_pool = D3DPOOL_DEFAULT;
            usage = D3DUSAGE_RENDERTARGET;
        }
        HRESULT result = CreateD3d(context, texture, usage, D3DFORMAT(d3dFormat),
                                   texture->m_dims[0], texture->m_dims[1], texture->m_levels);
        // A render target gets a second try after video memory has been freed. The vertex and
        // index buffers are given up only outside a draw batch, which may still be using them.
        if (FAILED(result) && texture->IsRenderTarget()) {
            context->device->EvictManagedResources();
            if (!context->drawInBatch)
                DxBufferFreeAll(context);
            CreateD3d(context, texture, usage, D3DFORMAT(d3dFormat), texture->m_dims[0],
                      texture->m_dims[1], texture->m_levels);
        }
    } else {
        // No Direct3D format: a blank 4 x 4 stands in.
        texture->m_flags &= ~uint32_t(DDI_TEXTURE_RENDER_TARGET);
        CreateD3d(context, texture, 0, D3DFMT_A4R4G4B4, 4, 4, 1);
    }

    if (texture->m_texture) {
        if (texture->m_flags & DX_TEXFLAG_HIGH_PRIORITY) {
            texture->m_texture->SetPriority(1);
            texture->m_texture->PreLoad();
        }
        // A new texture starts at the context's detail bias, under the same conditions SetLod
        // checks. Tiny textures up to 4 x 4 keep full detail.
        if (context->texLodBias && texture->m_pool == D3DPOOL_MANAGED &&
            !(texture->m_flags & DX_TEXFLAG_NO_REDUCTION) &&
            (texture->m_dims[0] > 4 || texture->m_dims[1] > 4)) {
            uint32_t lod = context->texLodBias;
            // The bias is at least 1 here, so the step down cannot wrap. With a bias of 2 such a
            // texture starts at lod 1.
            if (texture->m_flags & DX_TEXFLAG_LESS_REDUCTION)
                --lod;
            lod = std::min(lod, texture->m_levels - 1);
            texture->m_lod = lod;
            texture->m_texture->SetLOD(lod);
        }
        // A render target gets its content from drawing, and the blank replacement has none from
        // the layer.
        if (d3dFormat && !texture->IsRenderTarget())
            Upload(texture);
    }
    // Computed after the lod is settled, because the bytes depend on it.
    texture->m_bytes = IDxTextureCalcBytes(texture, texture->m_lod);
    context->texArray[textureId] = texture;
    TexList(context).Link(texture, LIST_LINK_BEFORE, nullptr);
    DxQueryMarkDevice(context, DDI_ID_TEXTURE, textureId);
    return texture;
}

// Undoes IDxTextureCreate: clears the table entry, corrects the count of reduced textures,
// releases both Direct3D objects, unlinks and deletes. The pointer is dead afterwards; the id may
// be built again.
void IDxTextureDestroy(CDxTexture* texture) {
    DxContext* context = texture->m_context;
    context->texArray[texture->m_textureId] = nullptr;
    // texReducedCount counts the textures trimmed beyond the bias, so one that goes away in that
    // state must leave the count.
    if (texture->m_lod > context->texLodBias && context->texReducedCount)
        --context->texReducedCount;
    if (texture->m_texture)
        texture->m_texture->Release();
    if (texture->m_bufferStaging)
        texture->m_bufferStaging->Release();
    TexList(context).Unlink(texture);
    delete texture;
}

// An id this context never used is ignored. The texture must not be the current render target.
void IDxTextureDestroyId(DxContext* context, uint32_t textureId) {
    CDxTexture* texture = IDxTextureFind(context, textureId);
    if (!texture)
        return;
    ASSERT_TEXT(textureId != context->devRenderTarget,
                "textureId != IDxDeviceGetRenderTarget(context)");
    IDxTextureDestroy(texture);
}

// Brings the samplers in line with the given ids, building textures that do not exist yet. The
// first pass empties slots that are no longer wanted, the second binds the changed ones. texBound
// mirrors the device, so unchanged slots cost no device call.
void IDxTextureBind(DxContext* context, uint32_t samplerCount, const uint32_t* textureIds,
                    float priority) {
    ASSERT(samplerCount <= SHADER_MAX_STAGES);
    // Slots not tracked so far start as invalid, so the comparisons below have a defined value to
    // read.
    while (context->texBoundCount < samplerCount)
        context->texBound[context->texBoundCount++] = DDI_INVALID_ID;
    // Runs over all the tracked slots and not only the requested ones: with four bound and two
    // asked for, slots 3 and 2 are cleared.
    for (uint32_t slot = context->texBoundCount; slot-- > 0;) {
        if (slot < samplerCount && textureIds[slot] != DDI_INVALID_ID)
            continue;
        if (context->texBound[slot] != DDI_INVALID_ID)
            context->device->SetTexture(slot, nullptr);
        context->texBound[slot] = DDI_INVALID_ID;
    }
    for (uint32_t slot = samplerCount; slot-- > 0;) {
        const uint32_t id = textureIds[slot];
        // Invalid ids also leave here, since the first pass has already made their slots invalid.
        // Every id further down is a real texture.
        if (id == context->texBound[slot])
            continue;
        ASSERT_TEXT(id != DDI_INVALID_ID, "textureId[index] != DDI_INVALID_ID");
        CDxTexture* texture = IDxTextureFind(context, id);
        if (!texture)
            texture = IDxTextureCreate(context, id);
        // A texture's bytes are added to the frame at most once, however often it is bound.
        // Further binds can only lower its priority value: 5 and then 2 leaves 2, and the budget
        // trims low values last.
        if (texture->m_frame == context->frameCount) {
            texture->m_priority = std::min(texture->m_priority, priority);
        } else {
            texture->m_frame = context->frameCount;
            context->frameVideoBytes += texture->m_bytes;
            texture->m_priority = priority;
        }
        MoveToTail(context, texture);
        if (texture->m_texture)
            DxCheck(context->device->SetTexture(slot, texture->m_texture));
        context->texBound[slot] = id;
    }
}

// Clears every tracked sampler and forgets the slots; the next IDxTextureBind sets them up afresh.
void IDxTextureUnbindAll(DxContext* context) {
    for (uint32_t slot = context->texBoundCount; slot-- > 0;) {
        if (context->texBound[slot] != DDI_INVALID_ID)
            context->device->SetTexture(slot, nullptr);
        context->texBound[slot] = DDI_INVALID_ID;
    }
    context->texBoundCount = 0;
}

// Marks a set of textures as used in this frame without binding them, and builds the missing ones.
// The set is a bit field after the record: bit b of word k stands for id k * 32 + b, so bit 3 of
// word 1 is id 35.
uint32_t DxCmdTextureUse(DxContext* context, const uint8_t* record) {
    if (!context->device || context->devLost)
        return DX_OK;
    const auto cmd = DdiCmdRead<DdiCmdTextureUse>(record);
    if (cmd.count == 0)
        return DX_OK;
    // The table is enlarged once for the largest id the bits can name: two words need ids up to 63
    // and get 65 entries.
    const size_t want = size_t(cmd.count) * 32 + 1;
    if (context->texArray.size() < want)
        context->texArray.resize(want, nullptr);
    const uint8_t* words = record + sizeof(DdiCmdTextureUse);
    for (uint32_t k = 0; k < cmd.count; ++k) {
        uint32_t word;
        std::memcpy(&word, words + size_t(k) * 4, 4);
        for (uint32_t b = 0; b < 32; ++b) {
            if (!(word & (1u << b)))
                continue;
            const uint32_t id = k * 32 + b;
            CDxTexture* texture = IDxTextureFind(context, id);
            if (!texture)
                texture = IDxTextureCreate(context, id);
            // Counted at most once per frame, as in IDxTextureBind; the priority is left alone.
            if (texture->m_frame != context->frameCount) {
                texture->m_frame = context->frameCount;
                context->frameVideoBytes += texture->m_bytes;
            }
            MoveToTail(context, texture);
        }
    }
    return DX_OK;
}

// A texture with no object needs no update, because its whole image is uploaded when it is built.
uint32_t DxCmdUpdateTexture(DxContext* context, const uint8_t* record) {
    const auto cmd = DdiCmdRead<DdiCmdUpdateTexture>(record);
    CDxTexture* texture = IDxTextureFind(context, cmd.textureId);
    if (!texture)
        return DX_OK;
    if (context->devLost || !context->device) {
        IDxTextureDestroy(texture);  // built again at its next use
        return DX_OK;
    }
    texture->UpdateRect(int32_t(cmd.x0), int32_t(cmd.y0), int32_t(cmd.x1), int32_t(cmd.y1));
    return DX_OK;
}

// Copies a changed rectangle from the layer into all levels of a 2D texture. Right and bottom are
// exclusive and cut to the texture, so 300 on a width of 256 becomes 256. An empty rectangle or a
// negative origin is ignored.
void CDxTexture::UpdateRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    if (!m_texture)
        return;
    ASSERT_TEXT(m_type == DDI_TEXTURE_2D, "m_type == DDI_TEXTURE_2D");
    if (m_type != DDI_TEXTURE_2D)
        return;
    right = std::min(right, int32_t(m_dims[0]));
    bottom = std::min(bottom, int32_t(m_dims[1]));
    if (left < 0 || top < 0 || left >= right || top >= bottom)
        return;
    IDirect3DTexture9* plain = As2d(this);
    void* bits[16] = {};
    uint32_t pitches[16] = {};
    // The two arrays hold 16 levels, so further ones are left out.
    const uint32_t levels = std::min<uint32_t>(m_levels, 16);
    for (uint32_t level = 0; level < levels; ++level) {
        D3DLOCKED_RECT lock{};
        // All levels are locked together because one call to the layer fills them all. The flag
        // stops Direct3D from marking each whole level as changed.
        DxCheck(plain->LockRect(level, &lock, nullptr, D3DLOCK_NO_DIRTY_UPDATE));
        ASSERT_TEXT(lock.pBits, "lock.pBits");
        bits[level] = lock.pBits;
        pitches[level] = uint32_t(lock.Pitch);
    }
    const uint32_t pos[2] = {uint32_t(left), uint32_t(top)};
    const uint32_t rect[4] = {uint32_t(left), uint32_t(top), uint32_t(right), uint32_t(bottom)};
    DxQueryTextureBltRect(m_textureId, bits, m_format, pos, m_dims, pitches, rect, levels);
    for (uint32_t level = 0; level < levels; ++level)
        plain->UnlockRect(level);
    const RECT dirty = {left, top, right, bottom};
    // The locks left no dirty mark, so the changed area has to be named here. Without it the
    // managed texture would not be sent to video memory again. The rectangle is in pixels of the
    // top level.
    DxCheck(plain->AddDirtyRect(&dirty));
}

// Changes how many top levels are left out and keeps the count and bytes in step. Returns 1 only
// if the lod really changed, which the budget uses to count its work.
uint32_t CDxTexture::SetLod(uint32_t lod) {
    if (!m_texture || (m_flags & DX_TEXFLAG_NO_REDUCTION) || m_pool != D3DPOOL_MANAGED ||
        (m_dims[0] <= 4 && m_dims[1] <= 4) || lod == m_lod)
        return 0;
    lod = std::min(lod, m_levels - 1);
    // Tested again after the limit: with four levels at lod 3, a request for 5 becomes 3 and
    // changes nothing.
    if (lod == m_lod)
        return 0;
    const uint32_t old = m_lod;
    const uint32_t bias = m_context->texLodBias;
    m_lod = lod;
    m_texture->SetLOD(lod);
    // The count changes only when the bias is crossed. With a bias of 1, going from 1 to 2 adds
    // one, 2 to 3 adds nothing, and 2 back to 1 takes one away.
    if (old <= bias && lod > bias)
        ++m_context->texReducedCount;
    else if (old > bias && lod == bias && m_context->texReducedCount)
        --m_context->texReducedCount;
    m_bytes = IDxTextureCalcBytes(this, m_lod);
    return 1;
}

// Sets a new base detail and moves the existing textures to it, which also undoes trimming by the
// budget. On a lost device only the value is stored.
void IDxTextureSetLodBias(DxContext* context, uint32_t lod) {
    if (lod == context->texLodBias)
        return;
    context->texLodBias = lod;
    // Cleared before the walk, because SetLod counts against the new bias from here on.
    context->texReducedCount = 0;
    if (context->devLost || !context->texList)
        return;
    for (CDxTexture* t = context->texList->Head(); t; t = context->texList->Next(t)) {
        // These textures stay one level sharper: a bias of 2 gives them 1. A bias of 0 is left
        // alone, as it would wrap.
        const bool less = (t->m_flags & DX_TEXFLAG_LESS_REDUCTION) && lod != 0;
        t->SetLod(less ? lod - 1 : lod);
    }
}

// Keeps the bytes used in a frame within the video memory. Over the budget it trims several
// textures by one level each; with enough room for some time it gives one level back to one
// texture. otherBytes is what the frame needs besides textures.
void IDxTextureManageBudget(DxContext* context, uint64_t otherBytes) {
    const uint64_t budget = context->videoMemory;
    uint64_t used = otherBytes + context->frameVideoBytes;
    // Nothing is done if the budget is unknown, or if the other bytes already take seven eighths
    // of it: with 256 MB that is 224 MB.
    if (budget == 0 || otherBytes >= (budget * 7) >> 3 || !context->texList)
        return;
    const uint32_t frame = context->frameCount;
    s_budgetList.clear();
    if (used > budget) {
        context->texLastOverBudgetFrame = frame;
        for (CDxTexture* t = context->texList->Head(); t; t = context->texList->Next(t)) {
            // A texture already at its last level has nothing left to give.
            if (Reducible(t, frame) && t->m_lod != t->m_levels - 1)
                s_budgetList.push_back(t);
        }
        // The sharpest textures are trimmed first, and among equals those with the higher priority
        // value.
        std::stable_sort(s_budgetList.begin(), s_budgetList.end(),
                         [](const CDxTexture* a, const CDxTexture* b) {
                             if (a->m_lod != b->m_lod)
                                 return a->m_lod < b->m_lod;
                             return a->m_priority > b->m_priority;
                         });
        uint32_t done = 0;
        for (CDxTexture* t : s_budgetList) {
            // Stops as soon as the frame fits, or at the limit of reductions for one call. What is
            // still over is left to later calls.
            if (used <= budget || done == DX_TEX_MAX_REDUCTIONS)
                break;
            const uint64_t before = t->m_bytes;
            if (t->SetLod(t->m_lod + 1)) {
                // The new size is added before the old one is taken off, so the unsigned sum does
                // not pass below zero: 100 + 10 - 40 = 70.
                used = used + t->m_bytes - before;
                ++done;
            }
        }
        return;
    }
    // Growing stops a margin short of the budget, so that regained detail does not at once lead to
    // trimming again. The test keeps a small budget from wrapping.
    const uint64_t limit = budget > DX_TEX_GROW_MARGIN ? budget - DX_TEX_GROW_MARGIN : 0;
    // Detail comes back only if some texture is trimmed, more than DX_TEX_GROW_FRAMES frames have
    // passed since the budget was exceeded, and there is room below the limit.
    if (!context->texReducedCount || frame - context->texLastOverBudgetFrame <= DX_TEX_GROW_FRAMES ||
        used >= limit)
        return;
    for (CDxTexture* t = context->texList->Head(); t; t = context->texList->Next(t)) {
        // The lod has to lie above the bias, so growing never passes the chosen base detail and
        // m_lod - 1 cannot wrap.
        if (Reducible(t, frame) && t->m_lod > context->texLodBias)
            s_budgetList.push_back(t);
    }
    // The reverse of the trimming order: the most reduced texture comes first, then the lower
    // priority value.
    std::stable_sort(s_budgetList.begin(), s_budgetList.end(),
                     [](const CDxTexture* a, const CDxTexture* b) {
                         if (a->m_lod != b->m_lod)
                             return a->m_lod > b->m_lod;
                         return a->m_priority < b->m_priority;
                     });
    for (CDxTexture* t : s_budgetList) {
        if (used >= limit)
            break;
        // The cost of one more level: a mipmapped 256 x 256 texture at 32 bits going from lod 1 to
        // 0 grows from 87381 to 349525 bytes, by 262144.
        const uint64_t growth = IDxTextureCalcBytes(t, t->m_lod - 1) - t->m_bytes;
        if (used + growth < limit && t->SetLod(t->m_lod - 1)) {
            used += growth;
            // One texture per call, so detail returns gradually; those that would pass the limit
            // are skipped for the next candidate.
            break;
        }
    }
}

// Gives the top level as a surface with a reference that the caller must release. For reading back
// a render target, which cannot be locked in the default pool, it copies into a system-memory
// texture and gives that surface. On failure the result is null.
uint32_t CDxTexture::GetSurface(bool readBack, IDirect3DSurface9** surface) {
    *surface = nullptr;
    ASSERT_TEXT(m_type == DDI_TEXTURE_2D, "m_type == DDI_TEXTURE_2D");
    if (m_type != DDI_TEXTURE_2D)
        return DX_UNSUPPORTED;
    if (!m_texture)
        return DX_OUT_OF_VIDEO_MEMORY;
    IDirect3DSurface9* level0 = nullptr;
    DxCheck(As2d(this)->GetSurfaceLevel(0, &level0));
    if (!readBack || !IsRenderTarget()) {
        *surface = level0;
        return DX_OK;
    }
    // The staging texture is made at the first read and kept for the next ones until
    // IDxTextureDestroy releases it.
    if (!m_bufferStaging &&
        FAILED(m_context->device->CreateTexture(m_dims[0], m_dims[1], 1, 0,
                                                D3DFORMAT(DxTextureD3dFormat(m_format)),
                                                D3DPOOL_SYSTEMMEM, &m_bufferStaging, nullptr))) {
        m_bufferStaging = nullptr;
        level0->Release();
        return DX_OUT_OF_VIDEO_MEMORY;
    }
    IDirect3DSurface9* staging = nullptr;
    DxCheck(m_bufferStaging->GetSurfaceLevel(0, &staging));
    const HRESULT result = m_context->device->GetRenderTargetData(level0, staging);
    level0->Release();
    uint32_t answer = DX_OK;
    // Only success passes the staging surface on. Each failure is turned into the module's own
    // answer, and the reference is dropped below.
    switch (result) {
        case D3D_OK:
            *surface = staging;
            return DX_OK;
        case D3DERR_DRIVERINTERNALERROR:
            answer = DX_DRIVER_ERROR;
            break;
        case D3DERR_DEVICELOST:
            answer = DX_LOST;
            break;
        case D3DERR_NOTAVAILABLE:
            answer = DX_UNSUPPORTED;
            break;
        default:
            DxCheck(result);
            answer = DX_FAILED;
            break;
    }
    staging->Release();
    return answer;
}

// Does not build a missing texture: it returns 0 and sets both sizes to 0, so the caller can fall
// back, as IDxApplyViewport does.
uint32_t IDxTextureGetDims(const DxContext* context, uint32_t textureId, uint32_t dims[2]) {
    const CDxTexture* texture = IDxTextureFind(context, textureId);
    dims[0] = texture ? texture->m_dims[0] : 0;
    dims[1] = texture ? texture->m_dims[1] : 0;
    return texture ? 1 : 0;
}

// Finds or builds the texture, then gets its surface. The format and size are filled in even when
// no surface can be given, so the caller must test the surface or the answer.
uint32_t IDxTextureGetSurface(DxContext* context, uint32_t textureId, bool readBack,
                              bool renderTargetOnly, uint32_t* format, uint32_t dims[2],
                              IDirect3DSurface9** surface) {
    CDxTexture* texture = IDxTextureFind(context, textureId);
    if (!texture)
        texture = IDxTextureCreate(context, textureId);
    *format = texture->m_format;
    dims[0] = texture->m_dims[0];
    dims[1] = texture->m_dims[1];
    *surface = nullptr;
    // An ordinary texture is refused where a render target is needed, and so is the blank
    // replacement of a target without a format.
    if (renderTargetOnly && !texture->IsRenderTarget())
        return DX_UNSUPPORTED;
    const uint32_t result = texture->GetSurface(readBack, surface);
    // A driver error is also noted in the context, as DxCmdRenderTarget does.
    if (result == DX_DRIVER_ERROR)
        context->driverError = 1;
    return result;
}

// Asks Direct3D which formats work as textures and as render targets with the present display mode
// and depth buffer, and keeps the answers as bit masks for ChooseFormat. The capabilities for
// render targets follow from the same test.
void IDxTextureProbeFormats(DxContext* context) {
    IDirect3D9* d3d = DxGetDirect3D();
    ASSERT_TEXT(d3d, "d3d");
    if (!d3d || !context->device)
        return;
    D3DSURFACE_DESC depthDesc{};
    IDirect3DSurface9* depth = nullptr;
    if (SUCCEEDED(context->device->GetDepthStencilSurface(&depth)) && depth) {
        depth->GetDesc(&depthDesc);
        depth->Release();
    }
    IDirect3DSwapChain9* chain = nullptr;
    D3DDISPLAYMODE mode{};
    if (SUCCEEDED(context->device->GetSwapChain(0, &chain)) && chain) {
        chain->GetDisplayMode(&mode);
        chain->Release();
    }
    // The old answers are cleared because this runs again after a reset, when the display mode may
    // be another.
    context->texSupportedFormats = 0;
    context->texSupportedRenderTargets = 0;
    context->info.devCaps &= ~(DX_CAP_RENDER_TARGETS | DX_CAP_ALPHA_RENDER_TARGETS);
    const auto adapter = UINT(context->info.adapter);
    const auto type = D3DDEVTYPE(context->info.deviceType);
    // D3DERR_NOTAVAILABLE is the normal way to say no. Any other failure is asserted but also
    // counts as no.
    const auto check = [](HRESULT result) {
        ASSERT_TEXT(result == D3D_OK || result == D3DERR_NOTAVAILABLE,
                    "(result == D3D_OK) || (result == D3DERR_NOTAVAILABLE)");
        return result == D3D_OK;
    };
    for (uint32_t f = 0; f < DX_TEX_NO_FORMAT; ++f) {
        const auto format = D3DFORMAT(s_dxFormat[f]);
        if (!format)
            continue;
        // Numbers 0, 1 and 4 are A8R8G8B8, X8R8G8B8 and R8G8B8 in the table above.
        if ((context->info.compatFlags & DX_COMPAT_NO_32_BIT_TEXTURES) &&
            (f == 0 || f == 1 || f == 4))
            continue;
        if (check(d3d->CheckDeviceFormat(adapter, type, mode.Format, 0, D3DRTYPE_TEXTURE, format)))
            context->texSupportedFormats |= 1u << f;
        if (context->info.compatFlags & DX_COMPAT_NO_RENDER_TARGETS)
            continue;
        // A target must also work with the format of the device's depth buffer, since
        // DxCmdRenderTarget may bind that buffer with it.
        if (check(d3d->CheckDeviceFormat(adapter, type, mode.Format, D3DUSAGE_RENDERTARGET,
                                         D3DRTYPE_TEXTURE, format)) &&
            check(d3d->CheckDepthStencilMatch(adapter, type, mode.Format, format,
                                              depthDesc.Format))) {
            context->texSupportedRenderTargets |= 1u << f;
            context->info.devCaps |= DX_CAP_RENDER_TARGETS;
            if (s_dxFormatAlpha[f])
                context->info.devCaps |= DX_CAP_ALPHA_RENDER_TARGETS;
        }
    }
}

// With destroy set, everything goes, including the objects, the table and the list. Without it,
// ahead of a reset, only the Direct3D textures of the default pool are released; managed ones
// survive, and the objects remain for IDxTextureRestoreAll.
void IDxTextureReleaseAll(DxContext* context, bool destroy) {
    // The device holds what is bound: a reset needs the render targets free.
    if (context->device)
        IDxTextureUnbindAll(context);
    context->texBoundCount = 0;
    if (!context->texList)
        return;
    if (destroy) {
        // Each destroy unlinks its texture, so taking the head again and again empties the list.
        // The table is cleared afterwards because the destroy still writes to it.
        while (CDxTexture* t = context->texList->Head())
            IDxTextureDestroy(t);
        context->texArray.clear();
        context->texArray.shrink_to_fit();
        delete context->texList;
        context->texList = nullptr;
        return;
    }
    for (CDxTexture* t = context->texList->Head(); t; t = context->texList->Next(t)) {
        if (t->m_texture && t->m_pool == D3DPOOL_DEFAULT) {
            t->m_texture->Release();
            // The null pointer marks the texture for IDxTextureRestoreAll.
            t->m_texture = nullptr;
        }
    }
}

// Builds again every texture without a Direct3D object, which covers those released for the reset
// and those whose creation failed earlier. The formats are probed first, since the new objects
// choose theirs from the result.
void IDxTextureRestoreAll(DxContext* context) {
    IDxTextureProbeFormats(context);
    if (!context->texList)
        return;
    // Collected before anything is built, because destroying and creating change the list being
    // walked.
    std::vector<CDxTexture*> rebuild;
    for (CDxTexture* t = context->texList->Head(); t; t = context->texList->Next(t)) {
        if (!t->m_texture)
            rebuild.push_back(t);
    }
    // Render targets come first, as they need video memory at once and cannot be evicted like
    // managed textures. Then come those of high priority, then the largest.
    std::stable_sort(rebuild.begin(), rebuild.end(), [](const CDxTexture* a, const CDxTexture* b) {
        if (a->IsRenderTarget() != b->IsRenderTarget())
            return a->IsRenderTarget();
        const bool ha = (a->m_flags & DX_TEXFLAG_HIGH_PRIORITY) != 0;
        const bool hb = (b->m_flags & DX_TEXFLAG_HIGH_PRIORITY) != 0;
        if (ha != hb)
            return ha;
        return a->m_bytes > b->m_bytes;
    });
    for (CDxTexture* t : rebuild) {
        // The id is copied out first, because the destroy deletes the object. Building from
        // scratch also picks the format anew.
        const uint32_t id = t->m_textureId;
        IDxTextureDestroy(t);
        IDxTextureCreate(context, id);
    }
}

void DxLaterTextureOption(DxContext* context, uint32_t value) {
    IDxTextureSetLodBias(context, value);
}
