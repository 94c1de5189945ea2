// Internal to the Direct3D 9 back end: the per-device context, the adapter
// records, the binding, the device life, the main window, and the seams the
// tests use.
#pragma once

#include <windows.h>
#include <d3d9.h>

#include <cstdint>
#include <vector>

#include "base/rtl/list.h"
#include "engine/gr/ddicmd.h"
#include "engine/gr/dx9/dxshadercheck.h"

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
    DX_COMPAT_SOFTWARE_SKINNING = 0x20000,
    DX_COMPAT_NO_LOCK_FLAGS = 0x100,
    DX_COMPAT_NO_BUMP_MAPPING = 0x400,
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

struct DxBufferAllocator;
struct DxBufferAlloc;
struct DxFvfTable;
class CDxShader;
struct DxPerfDisplay;
class CDxTexture;
class CDxShaderCache;

// A geoset's cached vertex range and the extended format it holds.
struct DxGeosetVertexEntry {
    DxBufferAlloc* alloc;
    uint32_t fvf;
    uint32_t dynamic;
};

// A geoset's cached index range and the number of vertices its indices use.
struct DxGeosetIndexEntry {
    DxBufferAlloc* alloc;
    uint32_t vertexCount;
};

// What the device has set now, so that unchanged values cost no call: the
// stream and index parts (dxbuffer.cpp) and the draw batches' states,
// matrices, lights and the built-in constants' registers (dxbatch.cpp).
struct DxSelected {
    IDirect3DVertexBuffer9* vertexBuffer;
    uint32_t stride;
    IDirect3DIndexBuffer9* indexBuffer;
    float cameraPosition[4];
    const void* textures;  // textures record last bound
    uint32_t colorWrite;
    uint32_t textureFactor;
    uint32_t depthBias;  // float bits
    uint32_t zFunc;
    uint32_t zWrite;
    uint32_t zEnable;
    uint32_t viewState;
    uint32_t ambientColor;  // D3DRS_AMBIENT
    const void* item;       // current draw record
    float ambient[4];
    uint32_t dirLightCount;
    int32_t dirLights[8];
    uint32_t pointLightCount;
    int32_t pointLights[8];
    uint32_t itemFlags;
    float projection[16];
    float view[16];
    float viewProjection[16];
    uint32_t pass;
    const void* shader;  // material record of the current run
    uint32_t samplerCount;
    uint32_t texCoordCount;
    uint32_t vsRegister[54];
};


// One light as the shaders read it.
struct DxLight {
    uint32_t type;  // 0 directional, 1 omni
    float vector[3];
    float vectorW;
    float colour[3];
    float colourW;
    float ambient[3];
    float ambientW;
    float invRange;
    float range;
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
    uint64_t frameVideoBytes;  // texture bytes the frame touched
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

    // Haze (set by the haze commands; read by the shader stages).
    uint32_t hazeEnabled;
    uint32_t hazeColorArgb;
    uint32_t hazeHeightEnabled;

    // Vertex formats: declarations by extended code, made on first need.
    DxFvfTable* fvfDeclarations;

    // Buffers: the allocator (made on first use) and the geosets' caches,
    // indexed by geoset id.
    DxBufferAllocator* bufferAllocator;
    std::vector<DxGeosetVertexEntry> geosetVertexBuffers;
    std::vector<DxGeosetIndexEntry> geosetIndexBuffers;
    DxSelected selected;

    // Shader objects by material id, and every one of them.
    std::vector<CDxShader*> shaderArray;
    TList<CDxShader>* shaderList;
    uint32_t shaderCacheMade;
    CDxShaderCache* shaderCache;  // shared shader programs (dxshadercache.cpp)
    // Texture slots of compiled-shader samplers beyond their material's
    // textures, as (texture list id << 32 | slot): each is logged once.
    std::vector<uint64_t> reportedSlots;
    // Render, sampler and stage states away from their defaults: a set bit
    // marks a state whose value lies in the matching value array.
    uint32_t rsSetMask[2];
    uint32_t rsValue[SHADER_RS_COUNT];
    uint32_t samplerSetMask[SHADER_MAX_STAGES];
    uint32_t samplerValue[SHADER_MAX_STAGES][SHADER_SAMPLER_STATE_COUNT];
    uint32_t stageSetMask[SHADER_MAX_STAGES];
    uint32_t stageValue[SHADER_MAX_STAGES][SHADER_TSS_COUNT];
    // Shader constants as last sent.
    float vsConstantCache[SHADER_MAX_VS_CONST][4];
    float psConstantCache[SHADER_MAX_PS_CONST][4];
    IDirect3DVertexShader9* currentVertexShader;
    IDirect3DPixelShader9* currentPixelShader;
    uint32_t currentFvf;

    // The performance display, from the first "on" until the device goes.
    DxPerfDisplay* perfDisplay;

    // Texture objects by texture id, and every one of them, least recently
    // used first; the formats the device takes as textures and as render
    // targets (bit f = graphics-layer format f); the texture-detail setting
    // and the budget's bookkeeping; the ids bound to the samplers (-1 none).
    std::vector<CDxTexture*> texArray;
    TList<CDxTexture>* texList;
    uint32_t texSupportedFormats;
    uint32_t texSupportedRenderTargets;
    uint32_t texLodBias;
    uint32_t texReducedCount;
    uint32_t texLastOverBudgetFrame;
    uint32_t texBoundCount;
    uint32_t texBound[SHADER_MAX_STAGES];

    // Where drawing goes and what the frame state commands set: the user
    // clip planes as sent, the back buffer and its depth buffer (held from
    // the first render-target command of a frame to its end), the render
    // targets' own depth buffer (only grows), the read-back copy, haze
    // constants and the lights.
    std::vector<float> clipPlaneArray;  // four per plane
    IDirect3DSurface9* backBuffer;
    IDirect3DSurface9* depthStencil;
    IDirect3DSurface9* rtDepthStencil;
    uint32_t rtDepthSize[2];
    IDirect3DSurface9* readSurface;
    uint32_t readSurfaceSize[2];
    uint32_t readSurfaceFormat;
    float hazeColor[4];
    float hazeParams[4];
    float hazeHeight[4];
    DxLight lights[32];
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

// --- Commands and device hooks handed to the modules that own them (dxdispatch.cpp) ---

uint32_t DxCmdLater(DxContext* context, uint32_t type, const uint8_t* record);
void DxLaterTeardown(DxContext* context, bool destroy);
void DxLaterAfterReset(DxContext* context);
void DxLaterFrameUpkeep(DxContext* context, uint64_t estimate);
void DxLaterReleaseShaders(DxContext* context);
void DxLaterRebuildShaders(DxContext* context);
void DxLaterApplyClipPlanes(DxContext* context);
void DxLaterRebuildCursor(DxContext* context);
void DxLaterApplyViewport(DxContext* context);
void DxLaterTextureOption(DxContext* context, uint32_t value);

// --- Performance display (dxperf.cpp) -----------------------------------------------

DxPerfDisplay* IDxPerfDisplayCreate(IDirect3DDevice9* device);
void IDxPerfDisplaySetVisible(DxPerfDisplay* display, bool on);
// Deletes every graph display and the display; null is allowed.
void IDxPerfDisplayDestroy(DxPerfDisplay* display);
// Tab (backwards with Shift): shows the next graph that has data.
void IDxPerfDisplaySelect(DxPerfDisplay* display, bool backwards);
// '0'-'9' and 'a'-'z' flip a toggle of the current graph and report the mask.
void IDxPerfDisplayKey(DxPerfDisplay* display, uint32_t character);
// Draws the current graph over the back buffer (outside any scene).
void IDxPerfDisplayDraw(DxPerfDisplay* display, IDirect3DDevice9* device);
// The current graph id (0 none) and a graph display's toggle mask, for tests.
uint32_t IDxPerfDisplayCurrent(const DxPerfDisplay* display);
// Command 30: adds one sample per series to a graph (answers 0).
uint32_t DxCmdPerfData(DxContext* context, const uint8_t* record);
// Command 28 kind 6.
void DxPerfDestroyGraph(DxContext* context, uint32_t graphId);
// End frame and read pixels: restores the fixed-function defaults, draws the
// display and forgets the cached vertex format, when there is a display and
// the device is not lost.
void DxPerfDrawOverFrame(DxContext* context);

// --- Draw batches (dxbatch.cpp) ----------------------------------------------------

// Command 21: 2 lost, 3 driver error, 4 without device, else 0.
uint32_t DxCmdDrawBatch(DxContext* context, const uint8_t* record);
// Puts the batches' part of selected back to its template (creation, reset).
void DxBatchResetSelected(DxContext* context);
// At most this many directional and this many omni lights per item: the
// vertex-shader key holds each count in three bits.
enum : uint32_t { DX_MAX_ITEM_LIGHTS = 7 };

struct DxBatchTestHooks {
    // The file time grTime reads (100-ns units).
    uint64_t (*fileTime)();
    // Sees each draw call's result and answers the one the batch acts on
    // (lost devices and driver errors).
    HRESULT (*drawResult)(DxContext* context, HRESULT real);
};
// Null restores the real ones.
void DxBatchSetTestHooks(const DxBatchTestHooks* hooks);
// --- Vertex formats (dxfvf.cpp) ---------------------------------------------------

// The back end's own bits beside the Direct3D FVF bits, for tangent-space
// data that a plain FVF cannot express; codes with them need a declaration.
enum : uint32_t {
    D3DFVF_TANGENT = 0x10000,
    D3DFVF_BITANGENT = 0x20000,
    D3DFVF_TANGENT_FRAME = 0x40000,
    DX_FVF_DECLARATION_BITS = 0x70000,
    DX_FVF_MAX_ELEMENTS = 17,  // with the end mark
};

// The extended code of a graphics-layer vertex format. A packed frame with a
// normal, tangent or bitangent, and bits no element takes, are caller faults.
uint32_t DxFvfFromGr(uint32_t grfvf);
// Bytes per vertex of an extended code.
uint32_t DxFvfVertexSize(uint32_t fvf);
// The elements of the declaration of an extended code, end mark included
// (at most DX_FVF_MAX_ELEMENTS); answers their count.
uint32_t DxFvfElements(uint32_t fvf, D3DVERTEXELEMENT9* elements);
// Makes fvf the device's vertex format: SetFVF for plain codes, else the
// code's declaration, built once per context (nothing is set when it cannot
// be built).
void DxFvfSet(DxContext* context, uint32_t fvf);
// Releases every declaration (teardown).
void DxFvfReleaseDeclarations(DxContext* context);
// Declarations the context holds.
uint32_t DxFvfDeclarationCount(const DxContext* context);

// --- Vertex and index buffers (dxbuffer.cpp) -----------------------------------------

constexpr uint32_t BUFFER_GUARD_VALUE = 0xBFFBB0F0u;
constexpr uint32_t BUFFER_GUARD_RELEASED = 0xDEADBEEFu;
constexpr uint32_t DX_SHARED_BUFFER_BYTES = 0x40000;
constexpr uint32_t DX_SHARED_LIMIT = (2 * DX_SHARED_BUFFER_BYTES) / 3;  // 174762
constexpr uint32_t DX_BUFFER_AGE_LIMIT = 601;

struct DxBuffer;

// One range of a buffer.
struct DxBufferAlloc {
    TLink<DxBufferAlloc> ringLink;  // in the buffer's ring
    DxBuffer* buffer;                // null once the buffer dropped it
    uint32_t fvf;                    // extended vertex format; 0 for indices
    uint32_t guardValue;             // BUFFER_GUARD_VALUE while live
    uint32_t offset;                 // bytes, a multiple of stride
    uint32_t reserved;               // used plus the padding in front
    uint32_t stride;
    uint32_t used;
    TLink<DxBufferAlloc> pendingLink;  // in pendingRelease
    TLink<DxBufferAlloc> allLink;      // in allAllocations
};

struct DxBuffer {
    IDirect3DIndexBuffer9* indexBuffer;
    IDirect3DVertexBuffer9* vertexBuffer;
    uint32_t fill;     // next free byte
    uint32_t live;     // bytes of live allocations
    uint32_t dynamic;  // holds per-frame allocations
    TLink<DxBuffer> allLink;   // in allBuffers, least recently used first
    TLink<DxBuffer> kindLink;  // in one of the four kind lists
    uint32_t lastUse;
    uint32_t lastLock;
    uint32_t size;
    TList<DxBufferAlloc> allocations;
};

struct DxBufferAllocator {
    DxBufferAllocator();
    TList<DxBufferAlloc> allAllocations;
    TList<DxBuffer> allBuffers;
    TList<DxBuffer> sharedIndexBuffers;
    TList<DxBuffer> dedicatedIndexBuffers;
    TList<DxBuffer> sharedVertexBuffers;
    TList<DxBuffer> dedicatedVertexBuffers;
    TList<DxBufferAlloc> pendingRelease;
    uint32_t frame;  // 1 at first; 0xFFFFFFFF wraps to 1
};

// Geometry of one draw item, as the batch parser needs it.
struct DxGeometry {
    uint32_t dynamic;
    // The vertices are in world space already (software-skinned geosets,
    // dynasets whose fill said so): the draw's world is the identity.
    uint32_t transformed;
    uint32_t fvf;  // extended code
    DxBufferAlloc* vertices;
    DxBufferAlloc* indices;  // null without indices
    uint32_t vertexCount;    // vertices the indices use
};

// A range of count elements of stride bytes, shared or dedicated; dynamic
// ones are released at the end of the frame. Null when no buffer can be had.
DxBufferAlloc* DxBufferAllocate(DxContext* context, bool isVertex, uint32_t stride, uint32_t count,
                                bool dynamic);
// The range's bytes, or null (driverError is set on a driver failure).
void* DxBufferLock(DxContext* context, DxBufferAlloc* alloc);
void DxBufferUnlock(DxBufferAlloc* alloc);
// The range is returned at the end of the frame.
void DxBufferReleaseLater(DxContext* context, DxBufferAlloc* alloc);
// The first element and the element count of a range.
void DxBufferRange(const DxBufferAlloc* alloc, uint32_t* first, uint32_t* count);
// Marks the range's buffer used in this frame.
void DxBufferTouch(DxContext* context, DxBufferAlloc* alloc);
// Stream 0 and the indices, skipped when the device has them already.
void DxBufferSetStream(DxContext* context, const DxBufferAlloc* alloc);
void DxBufferSetIndices(DxContext* context, const DxBufferAlloc* alloc);
// The geometry of a geoset item (modelFlags from its material record) or a
// dynaset item; false when it cannot be built (the item is skipped).
bool DxBufferBuildGeoset(DxContext* context, uint32_t modelFlags, const DdiCmdDrawGeometry& item,
                         DxGeometry* out);
bool DxBufferBuildDynaset(DxContext* context, const DdiCmdDrawGeometry& item, DxGeometry* out);
// Drops a geoset's cached ranges (release command, type 4).
void DxBufferReleaseGeoset(DxContext* context, uint32_t geosetId);
// End of frame: returns released ranges, drops buffers unused for
// DX_BUFFER_AGE_LIMIT frames, recycles dynamic buffers and empties
// fragmented static ones.
void DxBufferFrameUpkeep(DxContext* context);
// Releases everything (teardown); not while a batch draws.
void DxBufferFreeAll(DxContext* context);

// Triangle order for depth sorting (mode 0x20000 nearest vertex, 0x40000
// depth sum, 0x80000 farthest vertex): farthest first, ties by the indices.
void DxBufferSortTriangles(uint16_t* indices, uint32_t indexCount, const float* depths,
                           uint32_t mode);

// --- Shader objects and state caches (dxshader.cpp) ---------------------------------

// What one pass hands the draw code.
struct DxPassInfo {
    const uint32_t* psConstMap;  // pairs {constant, register | count << 16}; null for none
    uint32_t psConstCount;
    uint32_t samplerCount;
    const int32_t* textureSlots;  // by sampler: material layer or -1
    uint32_t coordCount;
    const uint32_t* coords;         // coordinate-generation words
    const int32_t* texTransforms;   // per coordinate set, -1 for none
    uint32_t passFlags;
};

// A material as the device draws it.
class CDxShader {
public:
    CDxShader(DxContext* context, uint32_t shaderId);
    virtual ~CDxShader();
    CDxShader(const CDxShader&) = delete;
    CDxShader& operator=(const CDxShader&) = delete;

    // Sets every state of the pass; 1.
    virtual uint32_t ApplyPass(uint32_t pass, DxPassInfo* info) = 0;
    virtual uint32_t GetPassCount() const = 0;
    // dataId 0xFFFFFFFF asks for a generated vertex shader.
    virtual void GetVertexShaderInfo(uint32_t pass, uint32_t* dataId, uint32_t* lightingFlags,
                                     uint32_t* coordCount, const uint32_t** coords) const = 0;
    virtual uint32_t IsValid() const = 0;

    TLink<CDxShader> m_link;  // in the context's shader list
    DxContext* m_context;
    uint32_t m_shaderId;
};

// The object of a material, built on first use.
CDxShader* IDxShaderGet(DxContext* context, uint32_t shaderId);
// Command 32 (with a working device): 0 when the material can draw, 7 not.
uint32_t DxCmdValidateMaterial(DxContext* context, const uint8_t* record);
// Release command, type 7.
void IDxShaderDestroy(DxContext* context, uint32_t shaderId);
void IDxShaderDestroyAll(DxContext* context);
// ApplyPass of the material's object; 0 when it has no passes.
uint32_t IDxShaderBeginPass(DxContext* context, uint32_t shaderId, uint32_t pass, DxPassInfo* info,
                            uint32_t* isLastPass);
// Selects the pass's vertex shader and format and loads its material
// constants; registerMap receives the built-in constants' registers.
void IDxShaderSetVertexShader(DxContext* context, uint32_t shaderId, uint32_t drawFlags,
                              uint32_t pass, uint32_t fvf, uint32_t dirLights, uint32_t pointLights,
                              uint32_t constCount, const void* constants, uint32_t* registerMap);
// Sends the material constants of a vertex shader's constant map (pairs
// {constant id, register | count << 16}, sorted): an id below 54 only fills
// registerMap; the others come from the draw's constants, else the device's,
// else leave the register as it is.
void IDxShaderLoadConstants(DxContext* context, const uint32_t (*constMap)[2], uint32_t mapCount,
                            uint32_t constCount, const void* constants, uint32_t deviceCount,
                            const float* deviceConstants, uint32_t* registerMap);
// The cached setters: a call goes out only when the value changes; a block
// returns every state it leaves out to its default.
void IDxShaderSetRenderState(DxContext* context, uint32_t renderState, uint32_t value);
void IDxShaderApplyRenderStates(DxContext* context, uint32_t count, const uint32_t* block);
// The fog colour of a pass under haze. Both kinds of pass keep it in its
// value slot alone (rsValue, which always holds what the device has), never
// in the set mask: set it after the pass's render-state block.
void IDxShaderSetFogColor(DxContext* context, uint32_t color);
void IDxShaderApplySamplerStates(DxContext* context, uint32_t sampler, uint32_t count,
                                 const uint32_t* block);
void IDxShaderApplyStageStates(DxContext* context, uint32_t stage, uint32_t count,
                               const uint32_t* block);
// After creation and each reset: every default sent, every cache reloaded.
void IDxShaderResetStates(DxContext* context);
// Makes the shared program cache when the device has none (after creation,
// a reset or a release of the shader objects).
void IDxShaderMakeCache(DxContext* context);
// Before the back end's own drawing: plain alpha-blended texturing.
void IDxShaderResetFixedFunction(DxContext* context);
// The number of a built-in vertex-shader constant (0-53), 54 for none.
uint32_t IDxShaderFindBuiltinConst(const char* name);
// The constant number of a name: built-in, or 54 + the layer's id for it.
uint32_t IDxShaderConstNumber(const char* name, uint32_t registers);
// Stage defaults by stage (NODEF without one); the render-state and
// sampler defaults are in dxshadercheck.h.
uint32_t DxShaderStageDefault(uint32_t stage, uint32_t stageState);

struct DxShaderTestHooks {
    // In place of the shader cache's vertex shaders (the arguments and
    // outputs of DxShaderCacheGetVertexShader).
    IDirect3DVertexShader9* (*vertexShader)(DxContext* context, uint32_t dataId, uint32_t options,
                                            uint32_t fvf, uint32_t coordCount,
                                            const uint32_t* coords, uint32_t maxBones,
                                            const uint32_t (**constMap)[2], uint32_t* mapCount);
};
// Null restores the shader cache.
void DxShaderSetTestHooks(const DxShaderTestHooks* hooks);

// --- Fixed-function stages (dxstage.cpp) -------------------------------------------

// One stage definition of a pass as the graphics layer describes it; the
// last of a pass says how the pass blends into the frame.
struct DxStageDef {
    uint32_t argFlags;
    uint32_t colorOp;  // closing record: the pass operation
    uint32_t alphaOp;  // closing record: 24
    uint32_t texFlags;
    int32_t textureSlot;  // -1 for none
    int32_t texArray;     // set 0-7, or -1, -2, -3 generated
    int32_t texTransform;
    int32_t program;
    int32_t vertexProgram;
};
static_assert(sizeof(DxStageDef) == 36, "stage definitions are nine words");

enum : uint32_t {
    DDI_TEXFLAG_PROCEDURAL_3D = 0x1000000,
    GR_TEXOPS = 24,
};

// The material flag of materials whose passes run programs.
enum : uint32_t { DX_SHADER_FLAG_PROGRAM = 0x10000000 };

// The object of a material: fixed-function stages, or for a material whose
// passes run programs the program object.
CDxShader* IDxShaderStageCreate(DxContext* context, uint32_t shaderId);
// The parts of a pass that stage and program passes share: a stage's
// coordinate-generation word and texture-transform reference; the pass
// flags for the draw code and the lighting word; the pass's render-state
// block (pass operation, alpha-test reference flag, material flags, the
// closing record's texFlags); a stage's sampler block; the fog colour of a
// pass operation under haze.
uint32_t DxStageCoordWord(const DxStageDef& d);
uint32_t DxStageTransformRef(const DxStageDef& d);
uint32_t DxStagePassFlags(uint32_t pass, uint32_t n, const DxStageDef* defs,
                          uint32_t materialFlags, uint32_t* lighting);
void DxStageRenderBlock(uint32_t passOp, uint32_t alphaRef, uint32_t materialFlags,
                        uint32_t closingTexFlags, std::vector<uint32_t>* out);
void DxStageSamplerBlock(const DxContext* context, const DxStageDef& d,
                         std::vector<uint32_t>* out);
uint32_t DxStagePassFogColor(uint32_t op, uint32_t hazeColor);
// Applies a texture-stage block then a sampler block for each stage from 0
// on; the words after the last.
const uint32_t* DxStageApplyBlocks(DxContext* context, uint32_t stages, const uint32_t* blocks);

// --- Program passes (dxprogram.cpp) -----------------------------------------------

// The object of a material whose passes run a pixel program (and a vertex
// program, or a generated vertex shader): without passes when a program is
// missing, malformed or beyond the device's shader versions.
CDxShader* IDxShaderProgramCreate(DxContext* context, uint32_t shaderId);
// The words of a built pass (for the tests): the pass's state words and
// their count, or null beyond the passes.
const uint32_t* DxShaderStageWords(const CDxShader* shader, uint32_t pass, uint32_t* count,
                                   uint32_t* stageCount);

// --- Vertex-shader generator (dxshadergen.cpp) -------------------------------------

// The options word of a generated vertex shader: directional lights in bits
// 0-2, point lights in bits 3-5, haze mode in bits 6-7 (0 distance, 1
// height, 2 none), then the lighting flags from bit 8.
enum : uint32_t {
    DX_VSKEY_DIFFUSE = 0x100,     // lit colour to oD0
    DX_VSKEY_DUAL = 0x200,        // light 0 to oD0, the rest to oD1
    DX_VSKEY_VIEW_ANGLE = 0x400,  // light terms scaled by N.E, not clamped
    DX_VSKEY_WRAP = 0x800,        // directional terms (N.L / 2 + 1/2) squared
    DX_VSKEY_HALF = 0x1000,       // lit colours halved
};

// A texture-coordinate generator word: source kind in bits 0-3 (0-7 a
// vertex set), space in bits 4-7, then the flags.
enum : uint32_t {
    DX_TEXGEN_EYE = 8,
    DX_TEXGEN_HALF_ANGLE = 9,
    DX_TEXGEN_LIGHT = 10,
    DX_TEXGEN_NORMAL = 11,
    DX_TEXGEN_POSITION = 12,
    DX_TEXGEN_DEPTH = 13,
    DX_SPACE_OBJECT = 0,
    DX_SPACE_TANGENT = 1,
    DX_SPACE_VIEW = 2,
    DX_SPACE_WORLD = 3,
    DX_TEXGEN_OUT_XYZW = 0x100,
    DX_TEXGEN_OUT_XYZ = 0x200,
    DX_TEXGEN_SPHERE = 0x400,
    DX_TEXGEN_REFLECT = 0x2000,
    DX_TEXGEN_TRANSFORM_2D = 0x8000,
    DX_TEXGEN_TRANSFORM_3D = 0x10000,
    DX_TEXGEN_TO_COLOR = 0x20000,
    DX_TEXGEN_COLOR_SWAP_XW = 0x40000,
    DX_TEXGEN_NONE = 0xFFFFFFFF,
};

// Writes the vs_1_1 shader of (options, extended vertex format, generator
// words, bone count) into tokens, and into bindings the pairs {built-in
// constant, first register | register count << 16} in the order the shader
// first reads them. False when its constants do not fit below register 53
// (literals included when bones are bound); the tokens are then unusable.
bool DxShaderGenerate(std::vector<uint32_t>& tokens, std::vector<uint32_t>& bindings,
                      uint32_t options, uint32_t fvf, uint32_t coordCount, const uint32_t* coords,
                      uint32_t boneCount);

// --- Shader cache (dxshadercache.cpp) ------------------------------------------------

class CDxShaderCache;

// A shader record of a material's compiled shaders: its tokens, and per
// named constant a register word (u16 first register | u16 count << 16)
// and a name.
struct DxShaderData {
    const uint32_t* tokens;
    uint32_t tokenCount;
    const uint32_t* constants;
    uint32_t constantCount;
    const char* const* names;
};

CDxShaderCache* IDxShaderCacheCreate(IDirect3DDevice9* device);
// Releases every Direct3D shader the cache made.
void IDxShaderCacheDestroy(CDxShaderCache* cache);
// Adds or finds a record by content and takes a reference: its id. A
// released id is the next one handed out.
uint32_t IDxShaderCacheAddData(CDxShaderCache* cache, const DxShaderData& data);
void IDxShaderCacheRelease(CDxShaderCache* cache, uint32_t id);
uint32_t IDxShaderCacheReferences(const CDxShaderCache* cache, uint32_t id);
// The pixel shader of a record, made on first use, with its constant map;
// null when the device refused it.
IDirect3DPixelShader9* IDxShaderCacheGetPixelShader(CDxShaderCache* cache, uint32_t id,
                                                    const uint32_t (**constMap)[2],
                                                    uint32_t* mapCount);
// The vertex shader of a record (dataId) or, for dataId 0xFFFFFFFF, the one
// generated for (options, format, at most 7 generator words, bone count);
// a generated shader the device refuses is made again with fewer point
// lights, then fewer directional lights, then without haze and lights, and
// the key keeps the result. Null when even that fails.
IDirect3DVertexShader9* IDxShaderCacheGetVertexShader(CDxShaderCache* cache,
                                                      const uint32_t (**constMap)[2],
                                                      uint32_t* mapCount, uint32_t dataId,
                                                      uint32_t options, uint32_t fvf,
                                                      uint32_t coordCount, const uint32_t* coords,
                                                      uint32_t boneCount);

struct DxShaderCacheTestHooks {
    // In place of the device's shader creation.
    HRESULT (*createVertexShader)(IDirect3DDevice9* device, const uint32_t* tokens,
                                  IDirect3DVertexShader9** shader);
    HRESULT (*createPixelShader)(IDirect3DDevice9* device, const uint32_t* tokens,
                                 IDirect3DPixelShader9** shader);
};
// Null restores the device's own.
void DxShaderCacheSetTestHooks(const DxShaderCacheTestHooks* hooks);
// The context's cache: made at the first state reset, dropped with the
// shaders.
void DxShaderCacheCreate(DxContext* context);
void DxShaderCacheDestroy(DxContext* context);
// The vertex shader of (data id, options, format, generated coordinates)
// with its constant map, from the context's cache.
IDirect3DVertexShader9* DxShaderCacheGetVertexShader(DxContext* context, uint32_t dataId,
                                                     uint32_t options, uint32_t fvf,
                                                     uint32_t coordCount, const uint32_t* coords,
                                                     uint32_t maxBones,
                                                     const uint32_t (**constMap)[2],
                                                     uint32_t* mapCount);

// --- Compiled-shader materials (dxshaderbinary.cpp) --------------------------------

// The chunk check is in dxshadercheck.h.
// The compiled-shader object of a material; without passes when its chunk
// is missing or unusable or no technique fits the device.
CDxShader* IDxShaderBinaryCreate(DxContext* context, uint32_t shaderId);
// For the tests: the chosen technique and a pass's sampler blocks (stage
// count n, n word offsets, then the blocks).
uint32_t DxShaderBinaryTechnique(const CDxShader* shader);
const std::vector<uint32_t>& DxShaderBinarySamplerBlocks(const CDxShader* shader, uint32_t pass);

// --- The graphics layer's queries of geometry and materials -------------------------

void DxQueryGeosetIndices(uint32_t id, uint32_t* count, const uint16_t** indices,
                          uint32_t* usedVertices);
void DxQueryGeosetVertices(uint32_t id, uint32_t* count, const void** vertices, uint32_t* grfvf);
uint32_t DxQueryDynasetFormat(uint32_t id);
uint32_t DxQueryDynasetIndexCount(uint32_t id);
uint32_t DxQueryDynasetVertexCount(uint32_t id);
void DxQueryDynasetFill(uint32_t vertexCount, void* vertices, uint32_t grfvf, uint32_t indexCount,
                        uint16_t* indices, uint32_t dynasetId, uint32_t viewId,
                        const void* matrices, uint32_t* transformed, uint32_t itemFlags);
void DxQueryFvfConvert(void* dest, uint32_t destFvf, const void* source, uint32_t sourceFvf,
                       uint32_t count, const void* matrices);
void DxQueryPlaneDistances(float* out, const void* vertices, uint32_t grfvf, uint32_t count,
                           const float (*planes)[4]);
const void* DxQuerySubmodelMatrices(uint32_t modelId, uint32_t submodel);
const float (*DxQueryDepthPlanes(uint32_t viewId, uint32_t modelId, uint32_t submodel))[4];
void DxQueryMarkDevice(const DxContext* context, uint32_t type, uint32_t id);
// A performance graph's description; false when the layer has none for the id.
struct DxPerfGraphData {
    const wchar_t* title;
    uint32_t seriesCount;
    const wchar_t* const* seriesNames;
    const uint32_t* seriesColors;
    const float* range;  // minimum, maximum
    uint32_t toggleCount;
    const wchar_t* const* toggleNames;
    uint32_t toggleMask;
};
void DxQueryPerfGraphData(uint32_t graphId, DxPerfGraphData* data);
void DxQueryPerfGraphSetToggles(uint32_t graphId, uint32_t mask);
bool DxQueryMaterialIsBinary(uint32_t shaderId);
int DxQueryPassState(uint32_t shaderId, uint32_t pass, uint32_t* stageCounts, DxStageDef* records,
                     uint32_t* shaderFlags, uint32_t* lastPass);
uint32_t DxQueryConstId(const char* name, uint32_t registers);
// The bytes and constant names of a material program (pixel, or vertex);
// false when the layer gives none.
bool DxQueryMaterialProgram(uint32_t programId, bool vertex, uint32_t* byteCount,
                            const void** bytes, uint32_t* constantCount,
                            const char* const** constantNames);

// The material's "DX9S" chunk (its 8-byte header) or null, with the
// material flags and its texture-transform list.
const uint8_t* DxQueryShaderBinary(uint32_t shaderId, uint32_t* materialFlags,
                                   uint32_t* transformCount, const uint32_t** transforms);
void DxQueryDeviceConstants(const DxContext* context, uint32_t* count, const float** constants);
// The texture ids of an id list (type 0).
void DxQueryIdList(uint32_t listId, uint32_t* count, const uint32_t** ids);
// A view state's row-vector view and projection matrices and eye point.
void DxQueryViewMatrices(uint32_t viewId, const float** view, const float** projection,
                         const float** eye);
// A submodel's transforms as row-vector 4x4 matrices.
void DxQuerySubmodelMatrices4(uint32_t modelId, uint32_t submodel, uint32_t* count,
                              const float** matrices);
// Per index one texture transform (4x4) of the model, full or 2-D form.
void DxQueryTexTransforms(uint32_t modelId, uint32_t count, const int32_t* indices,
                          const uint32_t* full, const float** out);
// Per index one of the model's 2x2 matrices (four floats).
void DxQueryExtraMatrices2(uint32_t modelId, uint32_t count, const int32_t* indices,
                           const float** out);

// --- Textures (dxtexture.cpp) ------------------------------------------------------

// Capability bits the format probe sets and the texture code reads.
enum : uint32_t {
    DX_CAP_CUBE_MIPMAP = 0x1,
    DX_CAP_RENDER_TARGETS = 0x80000,
    DX_CAP_ALPHA_RENDER_TARGETS = 0x100000,
};

// Workaround bits the texture code reads.
enum : uint32_t {
    DX_COMPAT_RT_16_NEEDS_16_BB = 0x4,
    DX_COMPAT_HAZE_HEIGHT_OFF = 0x8,
    DX_COMPAT_NO_RENDER_TARGETS = 0x1000,
    DX_COMPAT_NO_32_BIT_TEXTURES = 0x8000,
    DX_COMPAT_AVOID_DXT1 = 0x200000,
    DX_COMPAT_RT_ALWAYS_DEPTH = 0x800000,
};

enum : uint32_t {
    DX_TEXFLAG_LESS_REDUCTION = 0x8,
    DX_TEXFLAG_NO_REDUCTION = 0x10,
    DX_TEXFLAG_NO_BUDGET = 0x20,
    DX_TEXFLAG_AVOID_DXT1 = 0x80,
    DX_TEXFLAG_HIGH_PRIORITY = 0x200,
    DX_TEX_NO_FORMAT = 23,  // graphics-layer format "none"
    DX_TEX_GROW_FRAMES = 600,
    DX_TEX_GROW_MARGIN = 0x100000,
    DX_TEX_MAX_REDUCTIONS = 4,
};

// One texture of the graphics layer as this device holds it.
class CDxTexture {
public:
    IDirect3DBaseTexture9* m_texture = nullptr;
    IDirect3DTexture9* m_bufferStaging = nullptr;
    DxContext* m_context = nullptr;
    float m_priority;
    uint32_t m_pool = D3DPOOL_MANAGED;
    uint32_t m_dims[2] = {};
    uint32_t m_flags = 0;
    uint32_t m_format = DX_TEX_NO_FORMAT;
    uint32_t m_bits = 0;
    uint32_t m_frame = 0;
    uint32_t m_levels = 0;
    uint32_t m_lod = 0;
    uint32_t m_textureId = 0;
    uint32_t m_type = 0;
    uint64_t m_bytes = 0;
    TLink<CDxTexture> m_link;

    // 1 when the level of detail changed.
    uint32_t SetLod(uint32_t lod);
    // Refreshes a rectangle (2-D textures with a Direct3D texture).
    void UpdateRect(int32_t left, int32_t top, int32_t right, int32_t bottom);
    // Level 0's surface, or with readBack a render target's copy in system
    // memory: 0, 2 lost, 3 driver error, 7 not available, 8 no texture.
    uint32_t GetSurface(bool readBack, IDirect3DSurface9** surface);
    bool IsRenderTarget() const;
};

// The Direct3D format of a graphics-layer format (0 for none).
uint32_t DxTextureD3dFormat(uint32_t grFormat);
// Estimated bytes of a texture at a level of detail (one face of a cube).
uint64_t IDxTextureCalcBytes(const CDxTexture* texture, uint32_t lod);
// Bytes of a surface by its Direct3D format.
uint64_t IDxSurfaceCalcBytes(const D3DSURFACE_DESC& desc);
CDxTexture* IDxTextureCreate(DxContext* context, uint32_t textureId);
// The object of an id, null when there is none (nothing is built).
CDxTexture* IDxTextureFind(const DxContext* context, uint32_t textureId);
void IDxTextureDestroy(CDxTexture* texture);
void IDxTextureDestroyId(DxContext* context, uint32_t textureId);
void IDxTextureBind(DxContext* context, uint32_t samplerCount, const uint32_t* textureIds,
                    float priority);
void IDxTextureUnbindAll(DxContext* context);
// Command 33 (payload after the header) and command 34.
uint32_t DxCmdTextureUse(DxContext* context, const uint8_t* record);
uint32_t DxCmdUpdateTexture(DxContext* context, const uint8_t* record);
uint32_t IDxTextureGetDims(const DxContext* context, uint32_t textureId, uint32_t dims[2]);
uint32_t IDxTextureGetSurface(DxContext* context, uint32_t textureId, bool readBack,
                              bool renderTargetOnly, uint32_t* format, uint32_t dims[2],
                              IDirect3DSurface9** surface);
void IDxTextureSetLodBias(DxContext* context, uint32_t lod);
void IDxTextureProbeFormats(DxContext* context);
void IDxTextureReleaseAll(DxContext* context, bool destroy);
void IDxTextureRestoreAll(DxContext* context);
// End of frame: trims or restores detail to keep the frame's textures and
// otherBytes inside videoMemory.
void IDxTextureManageBudget(DxContext* context, uint64_t otherBytes);

// The graphics layer's texture queries.
uint32_t DxQueryTextureType(uint32_t id);
void DxQueryTextureInfo(uint32_t id, uint32_t dims[2], uint32_t* levels, uint32_t* flags);
bool DxQueryTextureFormat(uint32_t id, uint32_t alternative, uint32_t* format, uint32_t* bits);
void DxQueryTextureBlt(uint32_t id, void* bits, uint32_t format, uint32_t pitch, uint32_t level);
void DxQueryTextureBltRect(uint32_t id, void* const* bits, uint32_t format, const uint32_t pos[2],
                           const uint32_t dims[2], const uint32_t* pitches, const uint32_t rect[4],
                           uint32_t levels);
void DxQueryTextureCubeBlt(uint32_t id, uint32_t face, void* bits, uint32_t format, uint32_t pitch,
                           uint32_t level);
void DxQueryTextureOnTransfer(uint32_t id);

// --- Render targets, viewport, clip planes, haze, read-back, lights (dxtarget.cpp) -

uint32_t DxCmdClipPlanes(DxContext* context, const uint8_t* record);
uint32_t DxCmdCopyBackBuffer(DxContext* context, const uint8_t* record);
uint32_t DxCmdHaze(DxContext* context, const uint8_t* record);
uint32_t DxCmdHazeHeight(DxContext* context, const uint8_t* record);
uint32_t DxCmdReadPixels(DxContext* context, const uint8_t* record);
uint32_t DxCmdRenderTarget(DxContext* context, const uint8_t* record);
uint32_t DxCmdViewport(DxContext* context, const uint8_t* record);
uint32_t DxCmdLight(DxContext* context, const uint8_t* record);
// Command 4: 7 without a hardware cursor or for an image other than 32 x 32.
uint32_t DxCmdCursor(DxContext* context, const uint8_t* record);
// Builds the pointer from cursorTexture (none for DDI_INVALID_ID).
void IDxRebuildCursor(DxContext* context);
// Sends the planes as they are, or through a matrix (16 floats, row-major):
// 0, or 7 when the device refused one.
uint32_t IDxApplyClipPlanes(DxContext* context, const float* matrix);
void IDxSetClipFrustum(DxContext* context, const float* matrix, uint32_t frustumId);
// The viewport on the current target: 0, or 7 when the device refused it.
uint32_t IDxApplyViewport(DxContext* context);
// End of frame: lets go of the back buffer and its depth buffer.
void DxTargetFrameEnd(DxContext* context);
// Teardown and reset: releases every surface held here.
void DxTargetRelease(DxContext* context);

// --- Seams for the tests ----------------------------------------------------------

struct DxTestHooks {
    // In place of d3d9.dll's Direct3DCreate9; it may answer null or throw.
    IDirect3D9*(WINAPI* create9)(UINT sdkVersion);
    // The clock of the frame-rate cap (100-ns units) and its sleep.
    uint64_t (*clock)();
    void (*sleep)(uint32_t ms);
    // In place of the diagnostic provider's display memory in megabytes (0:
    // unknown); it runs on the probe's own thread and may never return.
    uint64_t (*diagnosticMegabytes)();
};
// Null restores the real ones.
void DxSetTestHooks(const DxTestHooks* hooks);
const DxTestHooks& DxHooks();
