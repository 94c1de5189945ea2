// The life of one device context and its Direct3D device: creation, the
// update that applies mode and window changes and (re)creates or resets the
// device, scene opening and clearing, the forced reset, the end of a frame
// with its present and frame-rate cap, and destruction.
#include <cmath>
#include <cstring>

#include "base/os/oserr.h"
#include "base/os/osinput.h"
#include "base/rtl/str.h"
#include "engine/gr/dx9/dx9_int.h"
#include "engine/gr/gr.h"

namespace {

// Any of these update bits sends DxCmdUpdate through window placement and ResetOrCreate. 0x80,
// which DxOpenScene passes for a lost device, is one of them; 0x10, 0x400 and 0x1000 are not and
// take the short path.
constexpr uint32_t FULL_PATH = 0x2B8D;

// Set while DxCmdUpdate or DxCmdDestroyContext runs and shared by all contexts, so neither may
// start inside the other. Each return after it is set has to clear it again.
uint32_t s_updating;
// Contexts whose mode is not hidden. DxCmdUpdate takes its context out before a mode change and
// counts it again afterwards.
uint32_t s_visibleCount;
uint32_t s_reportsAdded;  // the device report goes into crash reports once

// The 24-bit format counts as 32-bit here as well, both for the choice of formats and for the four
// bytes per pixel in the frame's memory estimate.
bool Is32Bit(D3DFORMAT format) {
    return format == D3DFMT_R8G8B8 || format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8;
}

// The fallback is used only if the query fails. A stored 0 is returned as 0.
uint32_t Metric(const DxContext* context, uint32_t metric, uint32_t fallback) {
    uint32_t value;
    return DxQueryModeMetric(context, metric, &value) ? value : fallback;
}

// The three modes get the adapter's fixed values after each creation.
void WriteAdapterMetrics(DxContext* context) {
    for (uint32_t mode = 0; mode < GR_MODES; ++mode) {
        DxSetModeMetric(context, mode, 25, context->info.videoMemory, 0);
        DxSetModeMetric(context, mode, 20, context->info.familyValueA, 0);
        DxSetModeMetric(context, mode, 21, context->info.familyValueB, 0);
        DxSetModeMetric(context, mode, 17, context->info.deviceId, 0);
        DxSetModeMetric(context, mode, 18, context->info.vendorId, 0);
    }
}

// Stencil is added here and not kept in devCaps, because it depends on the depth format that the
// last reset obtained. Whatever changes devCaps or hasStencil has to call this again.
void WriteCapsMetric(DxContext* context) {
    const uint32_t value = context->info.devCaps | (context->hasStencil ? uint32_t(DX_CAP_STENCIL) : 0u);
    DxSetModeMetric(context, context->devMode, 19, value, 0);
}

// Once per process: the adapter goes into the crash report.
void AddDeviceReport(const DxContext* context) {
    if (s_reportsAdded)
        return;
    IDirect3D9* d3d = DxGetDirect3D();
    D3DADAPTER_IDENTIFIER9 id{};
    if (!d3d || FAILED(d3d->GetAdapterIdentifier(context->info.adapter, 0, &id)))
        return;
    // Counted only after the adapter has answered, so a failed attempt leaves the report to the
    // next device creation.
    ++s_reportsAdded;
    // Each half of the driver version packs two 16-bit numbers: a high part of 0x0006000E prints
    // as 6.14.
    const uint32_t high = uint32_t(id.DriverVersion.HighPart);
    const uint32_t low = uint32_t(id.DriverVersion.LowPart);
    char text[1024];
    // Adding 0x80000, half a megabyte, before the shift rounds to the nearest megabyte: 0x0FF80000
    // bytes print as 256 MB. The sum is made in 64 bits so that sizes close to 4 GiB do not wrap
    // to 0.
    StrPrintfA(text, sizeof(text),
               "VendorId    = 0x%04x\r\nDeviceId    = 0x%04x\r\nVersion     = %u.%u.%04u.%04u\r\n"
               "Description = %s\r\nCompat      = 0x%08x\r\nVidMem      = %u MB\r\n",
               unsigned(id.VendorId), unsigned(id.DeviceId), high >> 16, high & 0xFFFF,
               low >> 16, low & 0xFFFF, id.Description, context->info.compatFlags,
               unsigned((uint64_t(context->info.videoMemory) + 0x80000) >> 20));
    ErrAddReportSection("DirectX Device Info", text);
}

HRESULT CreateGuarded(IDirect3D9* d3d, DxContext* context, DWORD behaviour,
                      D3DPRESENT_PARAMETERS* params, IDirect3DDevice9** device) {
    // An exception that leaves CreateDevice becomes an ordinary failure with a null device, so
    // TryCreate can go on to its next attempt.
    try {
        return d3d->CreateDevice(context->info.adapter, D3DDEVTYPE(context->info.deviceType),
                                 context->devWindow, behaviour, params, device);
    } catch (...) {
        *device = nullptr;
        return E_FAIL;
    }
}

bool TryCreate(IDirect3D9* d3d, DxContext* context, D3DPRESENT_PARAMETERS* params) {
    // Vertices are processed in software if the compatibility flag demands it or the adapter has
    // no vertex shaders.
    const bool software =
        (context->info.compatFlags & DX_COMPAT_DISABLE_HARDWARE_VERTEX_PROCESSING) ||
        !(context->info.devCaps & DX_CAP_VERTEX_SHADERS);
    const DWORD behaviour =
        software ? D3DCREATE_SOFTWARE_VERTEXPROCESSING : D3DCREATE_HARDWARE_VERTEXPROCESSING;
    context->softwareVertexProcessing = software;
    IDirect3DDevice9* device = nullptr;
    // A hardware device is first requested as a pure device and then without that flag. Other
    // device types go straight to the software attempt below.
    if (context->info.deviceType == D3DDEVTYPE_HAL) {
        if (SUCCEEDED(CreateGuarded(d3d, context, behaviour | D3DCREATE_PUREDEVICE, params, &device)) ||
            SUCCEEDED(CreateGuarded(d3d, context, behaviour, params, &device))) {
            context->device = device;
            return true;
        }
    }
    if (SUCCEEDED(CreateGuarded(d3d, context, D3DCREATE_SOFTWARE_VERTEXPROCESSING, params,
                                &device))) {
        // This last attempt may follow a failed one with hardware processing, so the flag written
        // above has to be corrected.
        context->softwareVertexProcessing = 1;
        context->device = device;
        return true;
    }
    return false;
}

void ApplyGamma(DxContext* context) {
    uint32_t metric;
    if (!context->device || !(context->info.devCaps & DX_CAP_FULLSCREEN_GAMMA) ||
        !DxQueryModeMetric(context, 4, &metric))
        return;
    // The metric is 16.16 fixed point: 65536 means 1.0 and 131072 means 2.0. A stored 0 is taken
    // as 1.0, which also keeps the division below from dividing by zero.
    const double gamma = metric ? metric / 65536.0 : 1.0;
    D3DGAMMARAMP old{}, ramp{};
    context->device->GetGammaRamp(0, &old);
    for (int i = 0; i < 256; ++i) {
        // With gamma 2.0, entry 64 becomes the square root of 64 / 255, about 0.501, times 65535,
        // which is rounded down to 32831.
        const auto value = static_cast<WORD>(std::floor(std::pow(i / 255.0, 1.0 / gamma) * 65535.0));
        ramp.red[i] = ramp.green[i] = ramp.blue[i] = value;
    }
    // If the device already reports exactly this ramp, the lowest bit of the last entries is
    // flipped (65535 becomes 65534), so that the ramp handed over always differs from the current
    // one.
    if (std::memcmp(&old, &ramp, sizeof(ramp)) == 0) {
        ramp.red[255] ^= 1;
        ramp.green[255] ^= 1;
        ramp.blue[255] ^= 1;
    }
    context->device->SetGammaRamp(0, D3DSGR_NO_CALIBRATION, &ramp);
}

// Releases what the device holds; without keepDevice the device as well.
void Teardown(DxContext* context, bool keepDevice) {
    if (context->cursor) {
        DestroyCursor(context->cursor);
        context->cursor = nullptr;
    }
    // This comes before any release of the device and also before a reset, which Direct3D refuses
    // while resources in the default pool are still held.
    DxLaterTeardown(context, !keepDevice);
    // The performance display was created from the device, so it goes before the device does. A
    // mere reset keeps it.
    if (!keepDevice) {
        IDxPerfDisplayDestroy(context->perfDisplay);
        context->perfDisplay = nullptr;
    }
    if (!keepDevice && context->device) {
        context->device->Release();
        context->device = nullptr;
    }
}

// Resets the existing device or creates the first one, using the mode, window rectangle and
// metrics that the context holds at that moment. On failure devLost is set, which makes
// DxOpenScene try again through an update.
bool ResetOrCreate(DxContext* context) {
    Teardown(context, true);
    IDirect3D9* d3d = DxGetDirect3D();
    if (!d3d) {
        context->devLost = 1;
        return false;
    }
    // Windowed modes keep the desktop's format; full screen replaces both values below.
    bool is32 = Is32Bit(context->adapterMode.Format);
    D3DFORMAT format = context->adapterMode.Format;
    uint32_t refresh = 0;
    const bool fullscreen = context->devMode == GR_MODE_FULLSCREEN;
    if (fullscreen) {
        // Any depth above 16 becomes 32 and the rest become 16, and the result is written back: a
        // request for 24 bits is stored as 32.
        const uint32_t bits = Metric(context, 0, is32 ? 32 : 16);
        is32 = bits > 16;
        DxSetModeMetric(context, context->devMode, 0, is32 ? 32 : 16, 0);
        refresh = Metric(context, 8, 0);
        format = is32 ? D3DFMT_X8R8G8B8 : D3DFMT_R5G6B5;
    }
    uint32_t vsync;
    // A missing metric leaves the interval to Direct3D, a nonzero one waits for one vertical
    // blank, and 0 presents at once.
    const UINT interval = !DxQueryModeMetric(context, 15, &vsync) ? D3DPRESENT_INTERVAL_DEFAULT
                          : vsync                                 ? D3DPRESENT_INTERVAL_ONE
                                                                  : D3DPRESENT_INTERVAL_IMMEDIATE;
    D3DMULTISAMPLE_TYPE msType = D3DMULTISAMPLE_NONE;
    DWORD msQuality = 0;
    if (!(context->info.compatFlags & DX_COMPAT_NO_MULTISAMPLE)) {
        const uint32_t level = Metric(context, 5, 0);
        ASSERT(level <= 4);
        if (level > 0) {
            // The quality table is indexed by the level itself, the sample table by level - 1, as
            // it has no entry for level 0. Level 1 thus means 2 samples and level 4 means 8.
            if (context->info.nonMaskableMultisample) {
                msType = D3DMULTISAMPLE_NONMASKABLE;
                msQuality = context->info.msQualityTable[level];
            } else {
                static const D3DMULTISAMPLE_TYPE SAMPLES[4] = {
                    D3DMULTISAMPLE_2_SAMPLES, D3DMULTISAMPLE_3_SAMPLES, D3DMULTISAMPLE_4_SAMPLES,
                    D3DMULTISAMPLE_8_SAMPLES};
                msType = SAMPLES[level - 1];
            }
        }
    }
    // Dialog-box mode is read on the old systems only (the 9x family and
    // major version 5 or less).
    const DWORD version = GetVersion();
    const bool oldSystem = (version & 0x80000000u) || (version & 0xFF) <= 5;
    const uint32_t dialogMode = oldSystem ? Metric(context, 2, 0) : 0;
    ImeSetFullscreen(fullscreen ? 1 : 0);

    D3DPRESENT_PARAMETERS params{};
    const LONG width = context->windowRect[2] - context->windowRect[0];
    const LONG height = context->windowRect[3] - context->windowRect[1];
    // An empty rectangle gives a buffer of one pixel. In windowed mode a size of 0 would tell
    // Direct3D to take the size from the window instead.
    params.BackBufferWidth = width ? UINT(width) : 1;
    params.BackBufferHeight = height ? UINT(height) : 1;
    params.BackBufferFormat = format;
    params.BackBufferCount = 0;
    params.MultiSampleType = msType;
    params.MultiSampleQuality = msQuality;
    // Multisampling is allowed with this swap effect only.
    params.SwapEffect = D3DSWAPEFFECT_DISCARD;
    params.hDeviceWindow = context->devWindow;
    params.Windowed = fullscreen ? FALSE : TRUE;
    params.EnableAutoDepthStencil = TRUE;
    // Dialog boxes over a full-screen device need a back buffer that can be locked.
    params.Flags = dialogMode ? D3DPRESENTFLAG_LOCKABLE_BACKBUFFER : 0;
    params.FullScreen_RefreshRateInHz = fullscreen ? refresh : 0;
    params.PresentationInterval = interval;

    // 1 tries D24S8 and then D16. 0 starts the loop at its last step, so D16 is the only format
    // tried.
    const int stencilFirst =
        (fullscreen || !(context->info.compatFlags & DX_COMPAT_D16_FIRST)) ? 1 : 0;
    // Remembered now, because TryCreate fills in context->device and the steps after the loop
    // differ for a new device.
    const bool existed = context->device != nullptr;
    int attempt = stencilFirst;
    bool ok = false;
    for (; attempt >= 0 && !ok; --attempt) {
        params.AutoDepthStencilFormat = attempt ? D3DFMT_D24S8 : D3DFMT_D16;
        if (existed) {
            context->device->TestCooperativeLevel();
            ok = SUCCEEDED(context->device->Reset(&params));
        } else {
            ok = TryCreate(d3d, context, &params);
        }
        // Leaving by break keeps attempt at the value that worked. If the loop's own condition
        // ended it, the decrement would run first and a successful D24S8 would read as 0, that is,
        // as no stencil.
        if (ok)
            break;
    }
    if (!ok) {
        context->devLost = 1;
        return false;
    }
    if (!existed) {
        WriteAdapterMetrics(context);
        AddDeviceReport(context);
    }
    // Depends on the break above: 1 means the D24S8 attempt succeeded.
    context->hasStencil = attempt == 1;
    context->devLost = 0;
    IDirect3DDevice9* device = context->device;
    if (fullscreen)
        DxCheck(device->SetDialogBoxMode(dialogMode ? TRUE : FALSE));
    DxCheck(device->GetDisplayMode(0, &context->displayMode));
    context->depthFormat = params.AutoDepthStencilFormat;
    context->multiSampleType = params.MultiSampleType;
    context->multiSampleQuality = params.MultiSampleQuality;
    context->videoMemory = context->info.videoMemory;

    DxCheck(device->SetRenderState(D3DRS_NORMALIZENORMALS,
                                   (context->info.devCaps & DX_CAP_TRANSFORM_LIGHT) ? TRUE : FALSE));
    // Dithering is turned on for 16-bit formats only.
    DxCheck(device->SetRenderState(D3DRS_DITHERENABLE, is32 ? FALSE : TRUE));
    DxCheck(device->SetRenderState(D3DRS_LOCALVIEWER, FALSE));
    D3DMATERIAL9 material{};
    material.Diffuse = {1, 1, 1, 1};
    material.Ambient = {1, 1, 1, 1};
    DxCheck(device->SetMaterial(&material));
    // Dependent state is restored only now, after devLost has been cleared and the formats in the
    // context describe the new buffers.
    DxLaterAfterReset(context);
    ApplyGamma(context);
    WriteCapsMetric(context);
    // Only the reset of an existing device is announced; after a first creation nothing can depend
    // on an earlier device state.
    if (existed) {
        OsInputPost(context->devWindow, 0x8001, 0, 0);
        DxMarkReset(context);
    }
    return true;
}

}  // namespace

uint32_t DxDeviceReportsAdded() {
    return s_reportsAdded;
}

bool DxIsUpdating() {
    return s_updating != 0;
}

// Returned by reference, so callers can change the count as well as read it.
uint32_t& DxVisibleCount() {
    return s_visibleCount;
}

// Reports a failed result with its code in hex and gives the caller nothing to test. File and line
// are those of this function, so the code is the main clue to the call that failed.
void DxCheck(HRESULT result) {
    if (FAILED(result)) {
        char text[64];
        StrPrintfA(text, sizeof(text), "!FAILED(result), result = 0x%x", unsigned(result));
        ErrReportAssertion(text, __FILE__, __LINE__);
    }
}

void DxReadDesktopMode(DxContext* context) {
    IDirect3D9* d3d = DxGetDirect3D();
    if (!d3d)
        return;
    const HRESULT result = d3d->GetAdapterDisplayMode(context->info.adapter, &context->adapterMode);
    // While the device is lost, a plain 32-bit desktop is assumed. ResetOrCreate takes its
    // windowed format from here and needs a usable value.
    if (result == D3DERR_DEVICELOST) {
        context->adapterMode.Width = 1024;
        context->adapterMode.Height = 768;
        context->adapterMode.RefreshRate = 0;
        context->adapterMode.Format = D3DFMT_X8R8G8B8;
    } else {
        DxCheck(result);
    }
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &context->workArea, 0);
    DxSetModeMetric(context, context->devMode, 22, context->adapterMode.RefreshRate, 0);
}

// Sets up the adapter data, the window and the initial state. The Direct3D device itself is
// created later, by the first DxCmdUpdate that takes the full path.
uint32_t DxCmdCreateContext(DxContext* context, const uint8_t* record) {
    const auto cmd = DdiCmdRead<DdiCmdCreateDevice>(record);
    context->devMode = GR_MODE_HIDDEN;
    // Tells DxCmdDestroyContext that it has a DxRelease to make. The failures below return without
    // releasing, so cleaning up after them is left to that command.
    context->directRef = 1;
    if (!DxAcquire())
        return DX_NO_DIRECT3D;
    if (!DxCopyDeviceInfo(cmd.adapter, &context->info))
        return DX_NO_DEVICE;
    if (!DxWindowCreate(context))
        return DX_NO_DEVICE;
    // Matches the change to windowed mode below. DxCmdUpdate subtracts one for a context that is
    // not hidden, so the two have to go together.
    ++s_visibleCount;
    context->viewport[0] = 0;
    context->viewport[1] = 0;
    context->viewport[2] = 1;
    context->viewport[3] = 1;
    // Frame numbers start at 1 and also wrap to 1 in DxCmdEndFrame, so 0 is never a current frame.
    context->frameCount = 1;
    context->clipFrustumId = DDI_INVALID_ID;
    context->cursorTexture = DDI_INVALID_ID;
    context->devRenderTarget = DDI_INVALID_ID;
    context->devMode = GR_MODE_WINDOWED;
    // 53 constants are set aside and each bone takes three of the rest: 256 constants give (256 -
    // 53) / 3 = 67 bones.
    if (context->info.devCaps & DX_CAP_VERTEX_SHADERS)
        context->maxBones = (context->info.vsConstants - 53) / 3;
    return DX_OK;
}

uint32_t DxCmdUpdate(DxContext* context, uint32_t flags) {
    if (!DxGetDirect3D())
        return DX_NO_DIRECT3D;
    if (!context->devWindow)
        return DX_OK;
    // Work put off earlier is merged into this update. The early returns above leave it pending.
    flags |= context->pendingUpdate;
    context->pendingUpdate = 0;
    // An open scene has to end before the device can be reset.
    if (context->inScene) {
        context->inScene = 0;
        context->device->EndScene();
    }
    // The window calls below can deliver messages before they return, and a handler that started
    // another update would change the state under this one. DxIsUpdating lets such code check
    // first.
    ASSERT_TEXT(!s_updating, "!s_updating");
    s_updating = 1;

    if (context->devMode != GR_MODE_HIDDEN)
        --s_visibleCount;
    uint32_t mode;
    if (DxQueryMode(context, &mode))
        context->devMode = mode;
    // Turns windowed into full screen; a hidden context stays hidden.
    if ((context->info.compatFlags & DX_COMPAT_FORCE_FULLSCREEN) &&
        context->devMode == GR_MODE_WINDOWED)
        context->devMode = GR_MODE_FULLSCREEN;
    DxSetMode(context, context->devMode, 0);
    if (context->devMode != GR_MODE_HIDDEN)
        ++s_visibleCount;

    // In windowed mode the back buffer takes its format from the desktop, so the desktop mode is
    // read again before each possible reset.
    if (context->devMode == GR_MODE_WINDOWED || (flags & 0x880))
        DxReadDesktopMode(context);
    if (flags & 0x1000)
        DxLaterReleaseShaders(context);
    if (flags & 0x10000) {
        const char* title = DxQueryTitle(context);
        wchar_t wide[256];
        StrFromUtf8(wide, title ? title : "", 256);
        SetWindowTextW(context->devWindow, wide);
    }
    // The cap is kept as whole milliseconds per frame: 60 frames per second give 1000 / 60 = 16. A
    // metric of 0 means no cap.
    if (flags & 0x10) {
        const uint32_t fps = Metric(context, 3, 0);
        context->minFrameMs = fps ? 1000 / fps : 0;
    }
    // A minimised window skips the reset even if the bits ask for it. The command then still
    // returns DX_OK, and devLost keeps its value.
    if ((flags & FULL_PATH) && !IsIconic(context->devWindow)) {
        ASSERT_TEXT(context->devWindow, "context->devWindow");
        ASSERT_TEXT(IsWindow(context->devWindow), "IsWindow(context->devWindow)");
        DxWindowSetStyle(context);
        DxWindowComputePlacement(context, flags);
        const bool ok = ResetOrCreate(context);
        // Tests the device and not ok: after a failed reset the device object still exists and can
        // be asked for its back buffer.
        if (context->device) {
            IDirect3DSurface9* back = nullptr;
            if (SUCCEEDED(context->device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back))) {
                back->GetDesc(&context->backBufferDesc);
                back->Release();
            }
            DxSetModeMetric(context, context->devMode, 10, context->backBufferDesc.Width, 0);
            DxSetModeMetric(context, context->devMode, 11, context->backBufferDesc.Height, 0);
        } else {
            context->backBufferDesc.Width = 0;
            context->backBufferDesc.Height = 0;
        }
        if (!ok) {
            ASSERT_TEXT(context->devLost, "context->devLost");
            // Cleared on this early return too, or the next update would assert.
            s_updating = 0;
            return DX_UPDATE_FAILED;
        }
        // The window is moved and shown only once the device has buffers of the new size.
        DxWindowMove(context);
        ShowWindow(context->devWindow, context->devMode == GR_MODE_HIDDEN ? SW_HIDE : SW_SHOW);
    } else {
        if (flags & 0x400) {
            DxWindowComputePlacement(context, flags);
            DxWindowMove(context);
        }
        if (flags & 0x1000)
            DxLaterRebuildShaders(context);
    }
    // The bits 0x2000 and 0x80 appear in all four masks and redo everything; the remaining bit of
    // each mask selects one step: 0x2 clip planes, 0x20 gamma, 0x40000 the viewport.
    if (!context->devLost && context->device) {
        if (flags & 0x2082)
            DxLaterApplyClipPlanes(context);
        if (flags & 0x2080)
            DxLaterRebuildCursor(context);
        if (flags & 0x20A0)
            ApplyGamma(context);
        if (flags & 0x42080)
            DxLaterApplyViewport(context);
    }
    if (flags & 0x24000) {
        uint32_t trilinear;
        // Needs both a nonzero metric and the device capability. The shaders are rebuilt after
        // this assignment, so that they see the new value.
        context->trilinearFilter = DxQueryModeMetric(context, 14, &trilinear) && trilinear &&
                                   (context->info.devCaps & 0x10);
        DxLaterReleaseShaders(context);
        DxLaterRebuildShaders(context);
    }
    if (flags & 0x1000)
        context->shaderQuality = Metric(context, GR_METRIC_SHADER_QUALITY, 3);
    if (flags & 0x8000)
        DxLaterTextureOption(context, Metric(context, 13, 0));
    s_updating = 0;
    return DX_OK;
}

// Can be called before each drawing step, as an open scene returns at once. A lost device is first
// given one full update. context->device is not tested, so callers do that beforehand, as
// DxCmdClear does.
uint32_t DxOpenScene(DxContext* context) {
    if (context->inScene)
        return DX_OK;
    if (context->devLost && DxCmdUpdate(context, 0x80) != DX_OK)
        return DX_LOST;
    // devLost is tested again because the update returns DX_OK without a reset when the window is
    // minimised.
    if (context->devLost || FAILED(context->device->BeginScene()))
        return DX_LOST;
    context->inScene = 1;
    return DX_OK;
}

uint32_t DxCmdClear(DxContext* context, const uint8_t* record) {
    const auto cmd = DdiCmdRead<DdiCmdClear>(record);
    if (!context->device)
        return DX_NO_DEVICE;
    if (DxOpenScene(context) != DX_OK)
        return DX_LOST;
    DWORD flags = 0;
    // The compatibility flag forces a colour clear even if the command did not ask for one, but
    // only when drawing goes to the back buffer, so render targets keep their contents.
    if ((cmd.flags & 1) || (context->devRenderTarget == DDI_INVALID_ID &&
                            (context->info.compatFlags & DX_COMPAT_CLEAR_COLOR)))
        flags |= D3DCLEAR_TARGET;
    if (cmd.flags & 2) {
        ASSERT_TEXT(!context->depthDisabled, "!context->depthDisabled");
        flags |= D3DCLEAR_ZBUFFER;
    }
    // A stencil request is dropped if the depth format has none, because Direct3D would fail the
    // whole clear, colour and depth included.
    if ((cmd.flags & 4) && context->hasStencil) {
        ASSERT_TEXT(!context->depthDisabled, "!context->depthDisabled");
        flags |= D3DCLEAR_STENCIL;
    }
    if (flags)
        context->device->Clear(0, nullptr, flags, cmd.color, 1.0f, 0);
    return DX_OK;
}

uint32_t DxCmdResetNow(DxContext* context) {
    if (!context->device)
        return DX_NO_DEVICE;
    if (context->inScene) {
        context->inScene = 0;
        context->device->EndScene();
    }
    // Nothing is reset if the device is lost or the adapter must not be reset this way, and the
    // command still returns DX_OK. A failed reset shows up only as devLost.
    if (!context->devLost && !(context->info.compatFlags & DX_COMPAT_NO_RESET_NOW))
        ResetOrCreate(context);
    return DX_OK;
}

uint32_t DxCmdEndFrame(DxContext* context, const uint8_t* record) {
    const auto cmd = DdiCmdRead<DdiCmdEndFrame>(record);
    if (!context->device)
        return DX_NO_DEVICE;
    if (!context->devWindow)
        return DX_OK;
    if (context->inScene) {
        context->inScene = 0;
        context->device->EndScene();
    }
    // The display, and the surfaces held this frame: the back buffer and its
    // depth buffer while a render target was set, the targets' own depth
    // buffer. In 64 bits: large modes with their surfaces pass 4 GiB.
    uint64_t estimate = uint64_t(context->displayMode.Width) * context->displayMode.Height *
                        (Is32Bit(context->displayMode.Format) ? 4 : 2);
    // Pointers that are null, or surfaces that give no description, add nothing.
    for (IDirect3DSurface9* surface :
         {context->backBuffer, context->depthStencil, context->rtDepthStencil}) {
        D3DSURFACE_DESC desc{};
        if (surface && SUCCEEDED(surface->GetDesc(&desc)))
            estimate += IDxSurfaceCalcBytes(desc);
    }
    const uint64_t total = estimate + context->frameVideoBytes;
    DxAddCounter(GR_COUNTER_VIDMEM_RESOURCES, context->frameVideoBytes);
    // The counter holds 32 bits, so a larger total is reported as 0xFFFFFFFF and does not wrap to
    // a small number.
    DxAddCounter(GR_COUNTER_VIDMEM_TOTAL, total > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(total));
    DxPerfDrawOverFrame(context);
    // With the reset flag set the frame is neither presented nor held to the frame rate, but the
    // upkeep and the counters below still run.
    if (!cmd.resetFlag) {
        if (context->device->Present(nullptr, nullptr, nullptr, nullptr) == D3DERR_DEVICELOST)
            context->devLost = 1;
        if (context->minFrameMs) {
            const uint64_t now = DxHooks().clock();
            // Dividing the clock difference by 10000 gives milliseconds. With a cap of 16 ms and 5
            // ms elapsed, the sleep is 11 ms; the comparison keeps the unsigned subtraction from
            // going below zero.
            const uint64_t elapsed = (now - context->lastPresentTime) / 10000;
            if (elapsed < context->minFrameMs)
                DxHooks().sleep(context->minFrameMs - static_cast<uint32_t>(elapsed));
            context->lastPresentTime = now;
        }
    }
    // Receives the estimate for display and surfaces alone, without the bytes of the resources
    // used in this frame.
    DxLaterFrameUpkeep(context, estimate);
    context->frameCount = context->frameCount == 0xFFFFFFFFu ? 1 : context->frameCount + 1;
    // Cleared only after the counters above have used it; the next frame counts from zero.
    context->frameVideoBytes = 0;
    OsInputCompact(context->devWindow);
    // Errors noted during the frame, such as a failed buffer creation, lead to one message however
    // many there were, since the flag is cleared when it is posted.
    if (context->driverError) {
        context->driverError = 0;
        OsInputPost(context->devWindow, 0x8000, 0, 0);
    }
    return DX_OK;
}

uint32_t DxCmdDestroyContext(DxContext* context) {
    ASSERT_TEXT(!s_updating, "!s_updating");
    s_updating = 1;
    // The device goes before the window it was created for.
    Teardown(context, false);
    if (context->devWindow) {
        DestroyWindow(context->devWindow);
        // DestroyWindow delivers its messages before it returns, and by then devWindow has to be
        // null.
        ASSERT_TEXT(!context->devWindow, "!context->devWindow");
    } else {
        // A context without a window is expected only if creation stopped early, while the mode
        // was still hidden.
        ASSERT_TEXT(context->devMode == GR_MODE_HIDDEN, "context->devMode == GR_MODE_HIDDEN");
    }
    s_updating = 0;
    // The reference is given back once; clearing the mark first makes a second call harmless for
    // the count.
    if (context->directRef) {
        context->directRef = 0;
        DxRelease();
    }
    return DX_OK;
}

uint32_t DxCmdDisableCaps(DxContext* context, const uint8_t* record) {
    const auto cmd = DdiCmdRead<DdiCmdDisableCaps>(record);
    const uint32_t allowDisable = 0xC08000;
    // At least one of the three permitted bits has to be present. Other bits in the same request
    // are not rejected by this test.
    ASSERT_TEXT(cmd.disabledDevCaps & allowDisable, "cmd.disabledDevCaps & allowDisable");
    uint32_t bits = cmd.disabledDevCaps;
    // The bit 0x400000 cannot stay without 0x800000, so a request for 0x800000 alone removes
    // 0xC00000.
    if (bits & 0x800000)
        bits |= 0x400000;
    // Changes this context's own copy of the device information, and the metric is then written
    // again so that readers of it see the reduced set.
    context->info.devCaps &= ~bits;
    WriteCapsMetric(context);
    return DX_OK;
}

uint32_t DxCmdGetInfo(DxContext* context, const uint8_t* record) {
    const auto cmd = DdiCmdRead<DdiCmdGetInfo>(record);
    uint32_t* hardwareCursor = cmd.hardwareCursor;
    const uint32_t characters = cmd.characters;
    wchar_t* buffer = cmd.vendorName;
    // Both results are optional: a null pointer, or a name buffer of zero characters, is passed
    // over and the command still succeeds.
    if (hardwareCursor)
        *hardwareCursor = (context->info.compatFlags & DX_COMPAT_NO_HARDWARE_CURSOR) ? 0 : 1;
    if (buffer && characters)
        StrCopy(buffer, context->info.vendorName, characters);
    return DX_OK;
}

uint32_t DxCmdPerfDisplay(DxContext* context, const uint8_t* record) {
    if (!context->device)
        return DX_NO_DEVICE;
    if (context->devLost)
        return DX_LOST;
    const bool on = DdiCmdRead<DdiCmdOnOff>(record).on != 0;
    // Created the first time it is turned on. Turning it off only hides it, so the object lives
    // until Teardown releases the device; turning it off before it exists does nothing.
    if (on && !context->perfDisplay)
        context->perfDisplay = IDxPerfDisplayCreate(context->device);
    if (context->perfDisplay)
        IDxPerfDisplaySetVisible(context->perfDisplay, on);
    return DX_OK;
}
