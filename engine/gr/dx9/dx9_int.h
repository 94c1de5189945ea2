// Internal to the Direct3D 9 back end: the per-device context, the adapter
// records, the binding, the device life, the main window, and the seams the
// tests use.
#pragma once

#include <windows.h>
#include <d3d9.h>

#include <cstdint>

#include "engine/gr/ddicmd.h"

// Result codes of the back end's handlers. The entry folds DX_LOST and
// DX_DRIVER_ERROR into DX_OK.
enum : uint32_t {
    DX_OK = 0,
    DX_UPDATE_FAILED = 1,
    DX_LOST = 2,
    DX_DRIVER_ERROR = 3,
    DX_NO_DEVICE = 4,
    DX_NO_DIRECT3D = 5,
    DX_NO_MODE = 6,
    DX_UNSUPPORTED = 7,
    DX_OUT_OF_VIDEO_MEMORY = 8,
    DX_FAILED = 9,
};

// Driver workarounds (compatFlags) the back end's core reads.
enum : uint32_t {
    DX_COMPAT_NO_CLIP_PLANES = 0x1,
    DX_COMPAT_EAT_SETCURSOR = 0x2,
    DX_COMPAT_NO_ANISOTROPY = 0x10,
    DX_COMPAT_DISABLE_HARDWARE_VERTEX_PROCESSING = 0x40,
    DX_COMPAT_NO_MULTISAMPLE = 0x200,
    DX_COMPAT_NO_PIXEL_SHADERS = 0x800,
    DX_COMPAT_NO_RESET_NOW = 0x2000,
    DX_COMPAT_D16_FIRST = 0x4000,
    DX_COMPAT_NO_VERTEX_SHADERS = 0x10000,
    DX_COMPAT_FORCE_FULLSCREEN = 0x40000,
    DX_COMPAT_CLEAR_COLOR = 0x80000,
    DX_COMPAT_NO_HARDWARE_CURSOR = 0x400000,
    DX_COMPAT_FORCE_VS11 = 0x4000000,
    DX_COMPAT_VIDMEM_16MB = 0x8000000,
    DX_COMPAT_VIDMEM_64MB = 0x10000000,
};

// Capability bits (devCaps; device metric 19).
enum : uint32_t {
    DX_CAP_FULLSCREEN_GAMMA = 0x20,
    DX_CAP_HARDWARE = 0x40,
    DX_CAP_TRANSFORM_LIGHT = 0x100,
    DX_CAP_PIXEL_SHADER_11 = 0x8000,
    DX_CAP_VERTEX_SHADERS = 0x800000,
    DX_CAP_STENCIL = 0x200000,
};

// One adapter as enumerated, with the back end's capability and workaround
// words.
struct DxDeviceInfo {
    uint32_t adapter;
    uint32_t compatFlags;
    uint32_t deviceType;
    uint32_t devCaps;
    uint32_t deviceId;
    uint32_t vendorId;
    uint32_t maxUserClipPlanes;
    uint32_t vsConstants;
    uint32_t vsReserved;
    uint32_t nonMaskableMultisample;
    const uint32_t* msQualityTable;  // by anti-aliasing level 0-4
    uint32_t familyValueA;
    uint32_t familyValueB;
    uint32_t pixelShaderVersion;
    uint32_t textureStages;
    wchar_t vendorName[32];
    uint32_t vertexShaderVersion;
    uint32_t videoMemory;
};

// The back end's state of one device index.
struct DxContext {
    uint32_t clipPlanes;
    uint32_t deviceIndex;
    uint32_t depthDisabled;
    DxDeviceInfo info;
    IDirect3DDevice9* device;
    uint32_t devLost;
    uint32_t drawInBatch;
    uint32_t driverError;
    uint32_t frameCount;
    uint32_t videoMemory;
    uint32_t frameVideoBytes;
    uint32_t inScene;
    uint32_t maxBones;
    uint32_t multiSampleQuality;
    uint32_t multiSampleType;
    uint32_t shaderQuality;
    uint32_t softwareVertexProcessing;
    uint32_t hasStencil;
    uint32_t trilinearFilter;
    D3DSURFACE_DESC backBufferDesc;
    uint32_t clipFrustumId;
    HCURSOR cursor;
    uint32_t cursorHotspot[2];
    uint32_t cursorTexture;
    uint32_t depthFormat;
    D3DDISPLAYMODE adapterMode;
    RECT workArea;
    D3DDISPLAYMODE displayMode;
    uint64_t lastPresentTime;
    uint32_t minFrameMs;
    uint32_t devMode;
    STICKYKEYS stickyKeys;
    int32_t windowRect[4];
    int32_t frameBorder[4];
    uint32_t devRenderTarget;
    float viewport[4];
    HMONITOR monitor;
    HWND devWindow;
    uint32_t pendingUpdate;
    uint32_t directRef;  // holds a reference on the binding
};

// --- The executor (ddiexec.cpp) -------------------------------------------------

// The context of a device index, or null.
DxContext* DxGetContext(uint32_t deviceIndex);
// Runs one record; *step is the distance to the next one.
uint32_t IDxDdiDispatch(uint32_t deviceIndex, DxContext* context, const uint8_t* record,
                        uint32_t* step);
// The thread the executor is bound to, 0 when unbound (for the tests).
uint32_t DxGetBoundThread();

// --- The graphics layer's queries, through the table the device handed over -----

void DxQueriesSet(const DdiQueryTable* table);
bool DxQueryModeMetric(const DxContext* context, uint32_t metric, uint32_t* value);
void DxSetModeMetric(const DxContext* context, uint32_t mode, uint32_t metric, uint32_t value,
                     int raise);
bool DxQueryMode(const DxContext* context, uint32_t* mode);
void DxSetMode(const DxContext* context, uint32_t mode, int allChanged);
void DxMarkReset(const DxContext* context);
const char* DxQueryTitle(const DxContext* context);
HWND DxQueryParentWindow(const DxContext* context);
void DxAddCounter(uint32_t counter, uint32_t amount);

// --- The binding and the adapters (dxbind.cpp) ----------------------------------

// Binds Direct3D when needed and counts a reference whatever the outcome;
// true when Direct3D is there.
bool DxAcquire();
void DxRelease();
// Direct3D, bound when needed; null without it. No reference is taken.
IDirect3D9* DxGetDirect3D();
// Copies adapter record index; false beyond the list.
bool DxCopyDeviceInfo(uint32_t index, DxDeviceInfo* info);
uint32_t DxAdapterCount();
// Releases the binding at process exit (for the tests: between cases); the
// reference count must be 0.
void DxShutdown();

uint32_t DxCmdAdapterInfo(const uint8_t* record);
uint32_t DxCmdModeInfo(const uint8_t* record);

// One row of the driver rules: vendor class, chip family and system code (0
// for any) and the driver versions [from, to).
struct DxCompatRule {
    uint32_t vendorClass;
    uint32_t family;
    uint32_t system;
    uint32_t reserved;
    uint64_t driverFrom;
    uint64_t driverTo;
    uint32_t flags;
    uint32_t reserved2;
};
static_assert(sizeof(DxCompatRule) == 40, "rule rows are 40 bytes");

// The workaround bits of the rules that match.
uint32_t DxCompatFromRules(const DxCompatRule* rules, size_t count, uint32_t vendorClass,
                           uint32_t family, uint32_t system, uint64_t driverVersion);
// The system code of a GetVersion word (0 when not listed).
uint32_t DxSystemCode(uint32_t version);
// Fills compatFlags, ids, family values and vendor name from the adapter's
// identifier and the system code (the built-in tables).
void DxApplyCompat(const D3DADAPTER_IDENTIFIER9& id, uint32_t system, DxDeviceInfo* info);
// Fills devCaps and the shader fields from the capabilities (after the
// compatibility bits are known).
void DxApplyCaps(const D3DCAPS9& caps, DxDeviceInfo* info);
// A narrow system string as wide characters, at most capacity with the end.
void DxNarrowToWide(wchar_t* dest, const char* source, uint32_t capacity);
// Megabytes as bytes in the u32 field: 64-bit arithmetic, clamped.
uint32_t DxMegabytesToBytes(uint64_t megabytes);

// --- Device life (dxdevice.cpp) --------------------------------------------------

uint32_t DxCmdCreateContext(DxContext* context, const uint8_t* record);
uint32_t DxCmdUpdate(DxContext* context, uint32_t flags);
uint32_t DxCmdClear(DxContext* context, const uint8_t* record);
uint32_t DxCmdResetNow(DxContext* context);
uint32_t DxCmdEndFrame(DxContext* context, const uint8_t* record);
uint32_t DxCmdDestroyContext(DxContext* context);
uint32_t DxCmdDisableCaps(DxContext* context, const uint8_t* record);
uint32_t DxCmdGetInfo(DxContext* context, const uint8_t* record);
uint32_t DxCmdPerfDisplay(DxContext* context, const uint8_t* record);
// Opens the scene when needed (restoring a lost device first): 0 or 2.
uint32_t DxOpenScene(DxContext* context);
// Re-reads the adapter's desktop mode and the work area.
void DxReadDesktopMode(DxContext* context);
// How often the adapter was added to the crash report (once per process).
uint32_t DxDeviceReportsAdded();
// Whether an update or a destroy is running.
bool DxIsUpdating();
// Contexts whose mode is not hidden.
uint32_t& DxVisibleCount();

// A failed Direct3D call where none is expected: fatal.
void DxCheck(HRESULT result);

// --- The main window (dxwindow.cpp) ----------------------------------------------

bool DxWindowCreate(DxContext* context);
void DxWindowSetStyle(DxContext* context);
void DxWindowComputePlacement(DxContext* context, uint32_t flags);
void DxWindowMove(DxContext* context);
uint32_t DxCmdDestroyWindow(DxContext* context);
uint32_t DxCmdGetWindow(DxContext* context, const uint8_t* record);
uint32_t DxCmdWindow(DxContext* context, const uint8_t* record);
LRESULT CALLBACK DxWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
extern const wchar_t DX_WINDOW_CLASS[];

// --- The later parts of the back end (dxstandin.cpp) -----------------------------

uint32_t DxCmdLater(DxContext* context, uint32_t type, const uint8_t* record);
void DxLaterTeardown(DxContext* context, bool destroy);
void DxLaterAfterReset(DxContext* context);
void DxLaterFrameUpkeep(DxContext* context, uint32_t estimate);
void DxLaterReleaseShaders(DxContext* context);
void DxLaterRebuildShaders(DxContext* context);
void DxLaterApplyClipPlanes(DxContext* context);
void DxLaterRebuildCursor(DxContext* context);
void DxLaterApplyViewport(DxContext* context);
void DxLaterTextureOption(DxContext* context, uint32_t value);

// --- Seams for the tests ----------------------------------------------------------

struct DxTestHooks {
    // In place of d3d9.dll's Direct3DCreate9; it may answer null or throw.
    IDirect3D9*(WINAPI* create9)(UINT sdkVersion);
    // The clock of the frame-rate cap (100-ns units) and its sleep.
    uint64_t (*clock)();
    void (*sleep)(uint32_t ms);
};
// Null restores the real ones.
void DxSetTestHooks(const DxTestHooks* hooks);
const DxTestHooks& DxHooks();
