// Frame state on the device: where drawing goes (the back buffer or a
// render-target texture, with which depth buffer), the viewport, the user
// clip planes, distance and height haze, the lights, and the two ways
// pixels come back: the back buffer copied into a texture, and the frame or
// a render target handed to the caller's conversion routine.
#include <algorithm>
#include <cstring>

#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "base/rtl/math.h"
#include "engine/gr/dx9/dx9_int.h"

namespace {

// Drops one reference and nulls the caller's pointer, so a second call on the same slot does
// nothing and a null slot is accepted. The teardown functions rely on this.
void ReleaseSurface(IDirect3DSurface9** surface) {
    if (*surface) {
        (*surface)->Release();
        *surface = nullptr;
    }
}

// Ends the open scene, if there is one, before the frame is copied or read. The flag in the
// context keeps EndScene paired with a scene that was really begun.
void CloseScene(DxContext* context) {
    if (context->inScene) {
        context->inScene = 0;
        context->device->EndScene();
    }
}

// Graphics-layer format of the frame read back, by display format.
uint32_t ReadFormat(D3DFORMAT format) {
    // The returned numbers are positions in s_dxFormat of dxtexture.cpp: 4 is R8G8B8, 0 is
    // A8R8G8B8, 5 is R5G6B5, 3 is A1R5G5B5 and 2 is A4R4G4B4. Layouts with an unused top channel
    // share the number of the one with alpha.
    switch (format) {
        case D3DFMT_R8G8B8:
            return 4;
        case D3DFMT_A8R8G8B8:
        case D3DFMT_X8R8G8B8:
            return 0;
        case D3DFMT_R5G6B5:
            return 5;
        case D3DFMT_X1R5G5B5:
        case D3DFMT_A1R5G5B5:
            return 3;
        case D3DFMT_A4R4G4B4:
        case D3DFMT_X4R4G4B4:
            return 2;
        default:
            ASSERT_TEXT(false, "No valid case for switch variable 'mode.Format'");
            return 0;
    }
}

// Takes references to the device's own colour and depth surfaces and keeps them until
// DxTargetFrameEnd, so a later switch back has something to set. GetDepthStencilSurface gives
// whatever is bound at the moment, so this has to run before another depth buffer is set.
void HoldBackBuffer(DxContext* context) {
    if (!context->backBuffer)
        DxCheck(context->device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO,
                                               &context->backBuffer));
    if (!context->depthStencil)
        DxCheck(context->device->GetDepthStencilSurface(&context->depthStencil));
}

}  // namespace

// Replaces the stored planes with the ones that follow the record, four floats (16 bytes) each; a
// count of zero empties the list. They are stored even while the device is lost, and
// DxLaterApplyClipPlanes can send them afterwards.
uint32_t DxCmdClipPlanes(DxContext* context, const uint8_t* record) {
    const auto cmd = DdiCmdRead<DdiCmdClipPlanes>(record);
    if (!context->device)
        return DX_NO_DEVICE;
    context->clipPlaneArray.resize(size_t(cmd.count) * 4);
    if (cmd.count)
        std::memcpy(context->clipPlaneArray.data(), record + sizeof(DdiCmdClipPlanes),
                    size_t(cmd.count) * 16);
    // Outside a frame, or on a lost device, the planes are only stored.
    if (cmd.inFrame && !context->devLost)
        IDxApplyClipPlanes(context, nullptr);
    return DX_OK;
}

// Sends the stored planes to the device, each multiplied as a row vector by the 4 x 4 matrix when
// one is given. The stored planes are not changed, so different matrices can be applied one after
// another. A failed plane does not stop the others; the answer is DX_UNSUPPORTED if any call
// failed.
uint32_t IDxApplyClipPlanes(DxContext* context, const float* matrix) {
    const auto count = uint32_t(context->clipPlaneArray.size() / 4);
    // The count is recorded even when the compatibility flag keeps the planes away from the
    // device.
    context->clipPlanes = count;
    if (context->info.compatFlags & DX_COMPAT_NO_CLIP_PLANES)
        return DX_OK;
    // Without a matrix the planes go out as stored, so no frustum's transform is in force any more
    // and its id is forgotten.
    if (!matrix)
        context->clipFrustumId = DDI_INVALID_ID;
    bool failed = false;
    for (uint32_t i = 0; i < count; ++i) {
        const float* p = &context->clipPlaneArray[size_t(i) * 4];
        float plane[4];
        if (matrix) {
            for (int c = 0; c < 4; ++c)
                plane[c] = p[0] * matrix[c] + p[1] * matrix[4 + c] + p[2] * matrix[8 + c] +
                           p[3] * matrix[12 + c];
        } else {
            std::memcpy(plane, p, sizeof(plane));
        }
        failed |= FAILED(context->device->SetClipPlane(i, plane));
    }
    // One enable bit per plane, from bit 0 up: three planes give (1 << 3) - 1 = 7. With no planes
    // the mask is 0, which switches off those left from before.
    failed |= FAILED(context->device->SetRenderState(D3DRS_CLIPPLANEENABLE, (1u << count) - 1));
    return failed ? DX_UNSUPPORTED : DX_OK;
}

// Applies the planes under a frustum's matrix and remembers which frustum it was. A valid id needs
// a matrix; with a null matrix IDxApplyClipPlanes sets the id back to invalid.
void IDxSetClipFrustum(DxContext* context, const float* matrix, uint32_t frustumId) {
    ASSERT_TEXT(frustumId == DDI_INVALID_ID || matrix,
                "frustumId == DDI_INVALID_ID || matrix");
    context->clipFrustumId = frustumId;
    IDxApplyClipPlanes(context, matrix);
}

// Copies the finished back buffer into a texture on the device, without a trip through system
// memory. It expects the back buffer to be the current target. The answer stays DX_UNSUPPORTED if
// the texture gives no surface or has another size.
uint32_t DxCmdCopyBackBuffer(DxContext* context, const uint8_t* record) {
    const auto cmd = DdiCmdRead<DdiCmdCopyToTexture>(record);
    if (!context->device)
        return DX_NO_DEVICE;
    if (context->devLost)
        return DX_LOST;
    CloseScene(context);
    ASSERT_TEXT(context->devRenderTarget == DDI_INVALID_ID,
                "context->devRenderTarget == DDI_INVALID_ID");
    IDirect3DSurface9* back = nullptr;
    DxCheck(context->device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back));
    uint32_t format = 0, dims[2] = {};
    IDirect3DSurface9* surface = nullptr;
    IDxTextureGetSurface(context, cmd.textureId, false, false, &format, dims, &surface);
    uint32_t answer = DX_UNSUPPORTED;
    // The sizes must match exactly, because the copy is made without scaling or filtering.
    if (surface && dims[0] == context->backBufferDesc.Width &&
        dims[1] == context->backBufferDesc.Height) {
        const HRESULT result =
            context->device->StretchRect(back, nullptr, surface, nullptr, D3DTEXF_NONE);
        // A lost device is an ordinary answer here; other failures are logged and checked.
        if (result == D3DERR_DEVICELOST) {
            answer = DX_LOST;
        } else if (FAILED(result)) {
            LogMsgA(2, "Failed to copy %u to %u.", unsigned(context->backBufferDesc.Format),
                    format);
            DxCheck(result);
            answer = DX_FAILED;
        } else {
            answer = DX_OK;
        }
    }
    // Both surfaces came with a reference of their own, which is dropped whether or not the copy
    // was made.
    ReleaseSurface(&surface);
    ReleaseSurface(&back);
    return answer;
}

// Stores the distance haze. An end of zero, or an end before the start, switches it off and leaves
// the old parameters and colour in place.
uint32_t DxCmdHaze(DxContext* context, const uint8_t* record) {
    const auto cmd = DdiCmdRead<DdiCmdFog>(record);
    context->hazeEnabled = cmd.end != 0.0f && cmd.end >= cmd.start;
    if (context->hazeEnabled) {
        // The last two parameters save a division later: params[3] - d * params[2] is 1 at the
        // start and 0 at the end. For start 100 and end 500 the range is 400, giving 0.0025 and
        // 1.25; at d = 100 that is 1.25 - 0.25 = 1.
        const float range = cmd.end - cmd.start;
        context->hazeParams[0] = cmd.start;
        context->hazeParams[1] = cmd.end;
        context->hazeParams[2] = 1.0f / range;
        context->hazeParams[3] = cmd.end / range;
        // Red is taken from bits 16 to 23, green from 8 to 15 and blue from 0 to 7. Alpha is fixed
        // at 1, while the packed colour is kept as it came.
        context->hazeColor[0] = float((cmd.color >> 16) & 0xFF) / 255.0f;
        context->hazeColor[1] = float((cmd.color >> 8) & 0xFF) / 255.0f;
        context->hazeColor[2] = float(cmd.color & 0xFF) / 255.0f;
        context->hazeColor[3] = 1.0f;
        context->hazeColorArgb = cmd.color;
    }
    return DX_OK;
}

// Stores the height haze, which is on only when the end lies above the start, so the divisions
// below never see a zero or negative range. With the compatibility flag set the record is ignored
// and the earlier state stays.
uint32_t DxCmdHazeHeight(DxContext* context, const uint8_t* record) {
    const auto cmd = DdiCmdRead<DdiCmdHaze>(record);
    if (context->info.compatFlags & DX_COMPAT_HAZE_HEIGHT_OFF)
        return DX_OK;
    context->hazeHeightEnabled = cmd.end > cmd.start;
    if (context->hazeHeightEnabled) {
        // For start 10 and end 30 the range is 20, and the four values are 10, 0.025, 0.05 and
        // 1.5.
        const float range = cmd.end - cmd.start;
        context->hazeHeight[0] = cmd.start;
        context->hazeHeight[1] = 1.0f / (2.0f * range);
        context->hazeHeight[2] = 1.0f / range;
        context->hazeHeight[3] = cmd.end / range;
    }
    return DX_OK;
}

// Fills one slot of the light table. After the command header come the index, the type and eleven
// floats, of which 0 to 2 are the colour, 3 to 5 the ambient colour, 6 to 8 the vector and 10 the
// range.
uint32_t DxCmdLight(DxContext* context, const uint8_t* record) {
    uint32_t index, type;
    float p[11];
    std::memcpy(&index, record + sizeof(DdiCmd), 4);
    std::memcpy(&type, record + sizeof(DdiCmd) + 4, 4);
    std::memcpy(p, record + sizeof(DdiCmd) + 8, sizeof(p));
    ASSERT_TEXT(index < std::size(context->lights), "lightIndex < arrsize(context->lights)");
    // An index past the table is dropped and still answered with DX_OK; the writes below would
    // otherwise land outside the array.
    if (index >= std::size(context->lights))
        return DX_OK;
    DxLight& light = context->lights[index];
    light.type = type;
    light.vector[0] = p[6];
    light.vector[1] = p[7];
    light.vector[2] = p[8];
    light.vectorW = 0;
    // The layer sends its colours as r, g, b: x, y, z of the shaders.
    light.colour[0] = p[0];
    light.colour[1] = p[1];
    light.colour[2] = p[2];
    light.colourW = 0;
    light.ambient[0] = p[3];
    light.ambient[1] = p[4];
    light.ambient[2] = p[5];
    light.ambientW = 0;
    // The stored inverse is scaled by 32, so a range of 64 gives 0.5. It is taken from the range
    // as sent, before the cap on the next line.
    light.invRange = 32.0f / p[10];
    light.range = std::min(p[10], 1e19f);
    return DX_OK;
}

// The rectangle is stored before any check, so it is kept when there is no device or the device is
// lost, and DxLaterApplyViewport can set it later. Only a change within a frame reaches the device
// at once.
uint32_t DxCmdViewport(DxContext* context, const uint8_t* record) {
    const auto cmd = DdiCmdRead<DdiCmdViewport>(record);
    context->viewport[0] = cmd.x0;
    context->viewport[1] = cmd.y0;
    context->viewport[2] = cmd.x1;
    context->viewport[3] = cmd.y1;
    if (!cmd.inFrame)
        return DX_OK;
    if (!context->device)
        return DX_NO_DEVICE;
    if (context->devLost)
        return DX_OK;
    IDxApplyViewport(context);
    return DX_OK;
}

// Turns the stored fractions into pixels of the current target. The fractions count y from the
// bottom and Direct3D counts from the top, so the two vertical edges are flipped and swapped. On
// 800 x 600, the rectangle (0, 0.25, 1, 1) gives top 0 and bottom 450, a viewport of 800 x 450 at
// the origin.
uint32_t IDxApplyViewport(DxContext* context) {
    uint32_t dims[2];
    // The back buffer's size is used when no texture is the target, and also when the target's id
    // has no texture object yet.
    if (context->devRenderTarget == DDI_INVALID_ID ||
        !IDxTextureGetDims(context, context->devRenderTarget, dims)) {
        dims[0] = context->backBufferDesc.Width;
        dims[1] = context->backBufferDesc.Height;
    }
    // Read as signed, a size of 2^31 or more turns negative, which catches a nonsense value before
    // it is used.
    if (int32_t(dims[0]) < 0 || int32_t(dims[1]) < 0) {
        LogMsgA(2, "rt 0x%x, width %u, height %u, bb width %u, bb height %u",
                context->devRenderTarget, dims[0], dims[1], context->backBufferDesc.Width,
                context->backBufferDesc.Height);
        ASSERT_TEXT(int32_t(dims[0]) >= 0, "(int)width >= 0");
        ASSERT_TEXT(int32_t(dims[1]) >= 0, "(int)height >= 0");
        return DX_UNSUPPORTED;
    }
    const float w = float(dims[0]), h = float(dims[1]);
    // Each edge is rounded by itself and the size is the difference of the edges. Two viewports
    // that share an edge therefore meet on the same pixel, without a gap or an overlap.
    const unsigned left = MathRoundToUnsigned(context->viewport[0] * w);
    const unsigned right = MathRoundToUnsigned(context->viewport[2] * w);
    const unsigned top = MathRoundToUnsigned((1.0f - context->viewport[3]) * h);
    const unsigned bottom = MathRoundToUnsigned((1.0f - context->viewport[1]) * h);
    D3DVIEWPORT9 viewport = {left, top, right - left, bottom - top, 0.0f, 1.0f};
    return FAILED(context->device->SetViewport(&viewport)) ? DX_UNSUPPORTED : DX_OK;
}

// Switches drawing to a texture, or back to the back buffer for an invalid id, and picks a depth
// buffer that fits. A missing depth buffer does not stop the switch: the target is still set and
// the shortage is returned.
uint32_t DxCmdRenderTarget(DxContext* context, const uint8_t* record) {
    const auto cmd = DdiCmdRead<DdiCmdRenderTarget>(record);
    if (!context->device) {
        ASSERT_TEXT(false, "context->device");
        return DX_NO_DEVICE;
    }
    if (context->devLost)
        return DX_LOST;
    // The device's own surfaces must be held before the first switch away from them, or there
    // would be no way back.
    HoldBackBuffer(context);
    IDirect3DDevice9* device = context->device;
    // IDxApplyViewport takes its size from this id, so it is set before the viewport is applied
    // below.
    context->devRenderTarget = cmd.textureId;
    if (cmd.textureId == DDI_INVALID_ID) {
        context->depthDisabled = 0;
        device->SetRenderTarget(0, context->backBuffer);
        device->SetDepthStencilSurface(context->depthStencil);
        // SetRenderTarget resets the viewport to the whole target, so the stored one has to be set
        // again afterwards.
        IDxApplyViewport(context);
        return DX_OK;
    }
    uint32_t format = 0, dims[2] = {};
    IDirect3DSurface9* surface = nullptr;
    const uint32_t lookup =
        IDxTextureGetSurface(context, cmd.textureId, false, true, &format, dims, &surface);
    if (!surface)
        return lookup;
    // This records what the caller asked for. With DX_COMPAT_RT_ALWAYS_DEPTH a depth buffer is
    // bound all the same.
    context->depthDisabled = cmd.useDepthBuffer ? 0 : 1;
    IDirect3DSurface9* depth = nullptr;
    uint32_t answer = DX_OK;
    if (cmd.useDepthBuffer || (context->info.compatFlags & DX_COMPAT_RT_ALWAYS_DEPTH)) {
        // Direct3D wants a depth buffer at least as large as the target and with the same
        // multisampling. The device's own buffer serves if the texture fits inside the back buffer
        // and that is not multisampled; otherwise a separate one is used. A 1024 x 1024 target
        // over an 800 x 600 back buffer needs the separate one.
        if (dims[0] > context->backBufferDesc.Width || dims[1] > context->backBufferDesc.Height ||
            context->multiSampleType != 0) {
            if (!context->rtDepthStencil || context->rtDepthSize[0] < dims[0] ||
                context->rtDepthSize[1] < dims[1]) {
                // The separate buffer only grows. If 1024 x 512 is held and 512 x 1024 is needed,
                // the new one is 1024 x 1024, and both targets then fit without building it again.
                const uint32_t width = std::max(dims[0], context->rtDepthSize[0]);
                const uint32_t height = std::max(dims[1], context->rtDepthSize[1]);
                ReleaseSurface(&context->rtDepthStencil);
                // The size is cleared with the surface and written again only on success, so a
                // failed creation never leaves a size without a buffer.
                context->rtDepthSize[0] = context->rtDepthSize[1] = 0;
                // Managed resources have copies in system memory and can give up their video
                // memory to make room for the buffer.
                device->EvictManagedResources();
                const HRESULT result = device->CreateDepthStencilSurface(
                    width, height, D3DFORMAT(context->depthFormat), D3DMULTISAMPLE_NONE, 0, TRUE,
                    &context->rtDepthStencil, nullptr);
                // Running out of video memory is an expected outcome: drawing goes on without a
                // depth buffer, and the caller learns of it from the answer.
                if (result == D3DERR_OUTOFVIDEOMEMORY) {
                    context->rtDepthStencil = nullptr;
                    answer = DX_OUT_OF_VIDEO_MEMORY;
                } else {
                    DxCheck(result);
                    if (SUCCEEDED(result)) {
                        context->rtDepthSize[0] = width;
                        context->rtDepthSize[1] = height;
                    }
                }
            }
            depth = context->rtDepthStencil;
        } else {
            depth = context->depthStencil;
        }
    }
    if (device->SetRenderTarget(0, surface) == D3DERR_DRIVERINTERNALERROR) {
        surface->Release();
        // The error is noted in the context as well as returned. The depth buffer is left as it
        // was.
        context->driverError = 1;
        return DX_DRIVER_ERROR;
    }
    device->SetDepthStencilSurface(depth);
    // The device holds its own reference to the bound target, so the one from the lookup can go.
    surface->Release();
    return answer;
}

// Brings the current target into system memory and passes the locked pixels to the caller's
// conversion routine. A render-target texture comes through its own staging copy, the back buffer
// through a surface kept in the context; both paths then share the lock and the conversion.
uint32_t DxCmdReadPixels(DxContext* context, const uint8_t* record) {
    const auto cmd = DdiCmdRead<DdiCmdReadPixels>(record);
    if (!context->device)
        return DX_NO_DEVICE;
    if (context->devLost)
        return DX_LOST;
    CloseScene(context);
    DxPerfDrawOverFrame(context);
    IDirect3DDevice9* device = context->device;
    IDirect3DSurface9* surface = nullptr;
    uint32_t format = 0, dims[2] = {};
    uint32_t answer = DX_OK;
    if (context->devRenderTarget != DDI_INVALID_ID) {
        answer = IDxTextureGetSurface(context, context->devRenderTarget, true, true, &format, dims,
                                      &surface);
        if (answer != DX_OK)
            return answer;
        // An empty target counts as success, and the conversion routine is not called.
        if (!dims[0] || !dims[1]) {
            ReleaseSurface(&surface);
            return DX_OK;
        }
    } else {
        dims[0] = context->backBufferDesc.Width;
        dims[1] = context->backBufferDesc.Height;
        if (!dims[0] || !dims[1])
            return DX_OK;
        const D3DFORMAT display = context->displayMode.Format;
        format = ReadFormat(display);
        // The system-memory surface is kept from call to call and rebuilt only when the size or
        // the display format changes. GetRenderTargetData needs a destination of the same size and
        // format as its source.
        if (!context->readSurface || context->readSurfaceSize[0] != dims[0] ||
            context->readSurfaceSize[1] != dims[1] || context->readSurfaceFormat != display) {
            ReleaseSurface(&context->readSurface);
            const HRESULT result = device->CreateOffscreenPlainSurface(
                dims[0], dims[1], display, D3DPOOL_SYSTEMMEM, &context->readSurface, nullptr);
            if (result == D3DERR_INVALIDCALL)
                LogMsgA(2, "(%u, %u, %u)", dims[0], dims[1], unsigned(display));
            DxCheck(result);
            if (FAILED(result)) {
                context->readSurface = nullptr;
                return DX_FAILED;
            }
            context->readSurfaceSize[0] = dims[0];
            context->readSurfaceSize[1] = dims[1];
            context->readSurfaceFormat = display;
        }
        IDirect3DSurface9* back = nullptr;
        DxCheck(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back));
        IDirect3DSurface9* temp = nullptr;
        // GetRenderTargetData cannot read a multisampled surface, so the back buffer is first
        // resolved into a plain target. If creating that fails, managed resources are evicted and
        // it is tried once more.
        if (context->multiSampleType != 0) {
            HRESULT result = E_FAIL;
            for (int attempt = 0; attempt < 2; ++attempt) {
                result = device->CreateRenderTarget(dims[0], dims[1], display, D3DMULTISAMPLE_NONE,
                                                    0, FALSE, &temp, nullptr);
                if (SUCCEEDED(result))
                    break;
                temp = nullptr;
                if (attempt == 0)
                    device->EvictManagedResources();
            }
            // A failure here is only logged. With temp null the read below goes to the back buffer
            // itself, and its result decides the answer.
            if (!temp) {
                LogMsgA(2,
                        "Unable to create temp resolving surface for anti-aliased back buffer. "
                        "(%u, %u) %u 0x%08x",
                        dims[0], dims[1], unsigned(display), unsigned(result));
            } else if (FAILED(result = device->StretchRect(back, nullptr, temp, nullptr,
                                                           D3DTEXF_POINT))) {
                LogMsgA(2, "StretchRect to resolve surface failed. (%u, %u) %u 0x%08x", dims[0],
                        dims[1], unsigned(display), unsigned(result));
                ReleaseSurface(&temp);
            }
        }
        const HRESULT result =
            device->GetRenderTargetData(temp ? temp : back, context->readSurface);
        answer = result == D3DERR_DEVICELOST    ? DX_LOST
                 : result == D3DERR_NOTAVAILABLE ? DX_UNSUPPORTED
                 : FAILED(result)                ? DX_FAILED
                                                 : DX_OK;
        ReleaseSurface(&temp);
        ReleaseSurface(&back);
        surface = context->readSurface;
        // The context keeps its own reference. This extra one balances the Release at the end,
        // which also serves the staging surface of the other path.
        surface->AddRef();
    }
    D3DLOCKED_RECT lock{};
    const uint32_t destDims[2] = {cmd.width, cmd.height};
    if (SUCCEEDED(surface->LockRect(&lock, nullptr, D3DLOCK_READONLY))) {
        // The routine runs while the surface is locked, since the pointer is valid only until
        // UnlockRect.
        cmd.convert(cmd.bits, cmd.format, destDims, lock.pBits, format, dims,
                    uint32_t(lock.Pitch));
        DxCheck(surface->UnlockRect());
    } else {
        // If the lock fails the routine is still called, with a null source and a pitch of 0.
        cmd.convert(cmd.bits, cmd.format, destDims, nullptr, format, dims, 0);
    }
    surface->Release();
    return answer;
}

// Lets go of the surfaces taken by HoldBackBuffer; the next render-target command fetches them
// again.
void DxTargetFrameEnd(DxContext* context) {
    ReleaseSurface(&context->backBuffer);
    ReleaseSurface(&context->depthStencil);
}

// Releases all surfaces held here, as a device reset requires of those in the default pool. The
// size of the depth buffer is cleared with it. The read surface needs no such step, since its null
// pointer alone forces a rebuild.
void DxTargetRelease(DxContext* context) {
    DxTargetFrameEnd(context);
    ReleaseSurface(&context->rtDepthStencil);
    context->rtDepthSize[0] = context->rtDepthSize[1] = 0;
    ReleaseSurface(&context->readSurface);
}

// Sends the stored planes again without a matrix, so a frustum that was in force has to be set
// anew through IDxSetClipFrustum.
void DxLaterApplyClipPlanes(DxContext* context) {
    IDxApplyClipPlanes(context, nullptr);
}

void DxLaterApplyViewport(DxContext* context) {
    IDxApplyViewport(context);
}

// --- The hardware cursor ------------------------------------------------------------

namespace {

constexpr uint32_t CURSOR_SIZE = 32;
// First holds one alpha byte per pixel, 1024 in all; its first 128 bytes are then overwritten with
// the one-bit mask.
uint8_t s_cursorAlpha[CURSOR_SIZE * CURSOR_SIZE];
// Sized for four bytes per pixel; a 16-bit display uses only the first half.
uint8_t s_cursorColour[CURSOR_SIZE * CURSOR_SIZE * 4];

// The cursor image is read into fixed 32 x 32 buffers.
bool CursorFits(uint32_t textureId) {
    // An invalid id means no cursor and is accepted, so that a cursor can be taken away.
    if (textureId == DDI_INVALID_ID)
        return true;
    uint32_t dims[2] = {}, levels = 0, flags = 0;
    DxQueryTextureInfo(textureId, dims, &levels, &flags);
    return dims[0] == CURSOR_SIZE && dims[1] == CURSOR_SIZE;
}

}  // namespace

// Stores the cursor's texture and hotspot and builds the cursor from them. A refused request
// leaves the earlier cursor in place.
uint32_t DxCmdCursor(DxContext* context, const uint8_t* record) {
    const auto cmd = DdiCmdRead<DdiCmdCursor>(record);
    if (!(context->info.devCaps & DX_CAP_HARDWARE))
        return DX_UNSUPPORTED;
    if (!CursorFits(cmd.textureId)) {
        LogMsgA(2, "Cursor texture %u is not %u x %u", cmd.textureId, CURSOR_SIZE, CURSOR_SIZE);
        return DX_UNSUPPORTED;
    }
    context->cursorTexture = cmd.textureId;
    context->cursorHotspot[0] = uint32_t(cmd.hotspotX);
    context->cursorHotspot[1] = uint32_t(cmd.hotspotY);
    IDxRebuildCursor(context);
    return DX_OK;
}

// Removes the present cursor and builds a new one from the stored texture id and hotspot. It
// depends on nothing but the context, so it can be repeated at any time.
void IDxRebuildCursor(DxContext* context) {
    if (context->cursor) {
        DestroyCursor(context->cursor);
        context->cursor = nullptr;
        SetClassLongPtrW(context->devWindow, GCLP_HCURSOR, 0);
        SetCursor(nullptr);
    }
    const uint32_t id = context->cursorTexture;
    // The size is checked again because this also runs through DxLaterRebuildCursor, when the
    // texture may no longer be what it was at the command.
    if (id == DDI_INVALID_ID || !CursorFits(id))
        return;
    const D3DFORMAT display = context->displayMode.Format;
    const bool is32 = display == D3DFMT_R8G8B8 || display == D3DFMT_A8R8G8B8 ||
                      display == D3DFMT_X8R8G8B8;
    const uint32_t pixelBytes = is32 ? 4 : 2;
    // The format numbers are positions in s_dxFormat of dxtexture.cpp: 12 is A8, 0 is A8R8G8B8 and
    // 5 is R5G6B5. The image is thus read twice, once for its alpha and once for its colour.
    DxQueryTextureBlt(id, s_cursorAlpha, 12, CURSOR_SIZE, 0);
    DxQueryTextureBlt(id, s_cursorColour, is32 ? 0 : 5, CURSOR_SIZE * pixelBytes, 0);
    for (uint32_t i = 0; i < CURSOR_SIZE * CURSOR_SIZE; ++i) {
        // Where the mask bit is set, Windows combines the colour with the screen by XOR. It has to
        // be black there, or the transparent part would show inverted pixels.
        if (s_cursorAlpha[i] < 128)
            std::memset(&s_cursorColour[i * pixelBytes], 0, pixelBytes);
    }
    // The AND mask, packed in place: a set bit is a transparent pixel.
    for (uint32_t row = 0; row < CURSOR_SIZE; ++row) {
        for (uint32_t k = 0; k < CURSOR_SIZE / 8; ++k) {
            uint8_t bits = 0;
            for (uint32_t b = 0; b < 8; ++b) {
                // The leftmost pixel goes to the highest bit: if only the first two of eight
                // pixels are transparent, the byte is 0xC0.
                if (s_cursorAlpha[row * CURSOR_SIZE + k * 8 + b] < 128)
                    bits |= uint8_t(0x80 >> b);
            }
            // Packing in place works because the write never gets ahead of the read. Row 1 writes
            // bytes 4 to 7 while its alpha sits at bytes 32 to 63, and each byte is complete
            // before it is stored.
            s_cursorAlpha[row * (CURSOR_SIZE / 8) + k] = bits;
        }
    }
    HBITMAP mask = CreateBitmap(CURSOR_SIZE, CURSOR_SIZE, 1, 1, s_cursorAlpha);
    HBITMAP colour = CreateBitmap(CURSOR_SIZE, CURSOR_SIZE, 1, is32 ? 32 : 16, s_cursorColour);
    // FALSE makes this a cursor and not an icon, so the hotspot is used.
    ICONINFO info = {FALSE, DWORD(context->cursorHotspot[0]), DWORD(context->cursorHotspot[1]),
                     mask, colour};
    context->cursor = mask && colour ? CreateIconIndirect(&info) : nullptr;
    // Logged before the bitmaps are deleted, so that GetLastError still belongs to the failed
    // call.
    if (!context->cursor)
        LogMsgA(2, "CreateIconIndirect failed (error %lu)", GetLastError());
    // CreateIconIndirect makes its own copies of the bitmaps, so both are deleted whether or not
    // it succeeded.
    if (mask)
        DeleteObject(mask);
    if (colour)
        DeleteObject(colour);
    if (!context->cursor)
        return;
    SetCursor(context->cursor);
    // SetCursor changes only what is shown now. The class cursor makes Windows choose the same one
    // again when the mouse moves over the window.
    SetClassLongPtrW(context->devWindow, GCLP_HCURSOR, LONG_PTR(context->cursor));
}

void DxLaterRebuildCursor(DxContext* context) {
    IDxRebuildCursor(context);
}
