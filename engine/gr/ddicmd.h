// Command records from the graphics layer to its back end, and the table of
// query routines through which the back end reads graphics objects back.
//
// Records lie end to end in a device's render queues (or go alone to the back
// end's entry): each starts with {u32 bytes, u32 type}; the reader steps by
// the bytes field (a draw batch by its total size). All fields are
// little-endian; sizes are multiples of 4. Pointer fields are machine
// pointers: in the 32-bit build the records have the sizes asserted below, in
// the 64-bit build a pointer field widens (with its natural alignment) and the
// size follows. A record may start at any multiple of 4, so builder and back
// end copy a record in and out of the buffer (DdiCmdWrite, DdiCmdRead) and
// never dereference a record in place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// DDI id types; DDI_INVALID_ID names no object.
enum : uint32_t {
    DDI_ID_LIST = 0,
    DDI_ID_DEVICE = 1,
    DDI_ID_DYNASET = 2,
    DDI_ID_VIEW = 3,
    DDI_ID_GEOSET = 4,
    DDI_ID_MODEL = 5,
    DDI_ID_PERF_GRAPH = 6,
    DDI_ID_MATERIAL_SHADER = 7,
    DDI_ID_MATERIAL_PROGRAM = 8,
    DDI_ID_MATERIAL_PROGRAM_VERTEX = 9,
    DDI_ID_TEXTURE = 10,
    DDI_IDS = 11,
};
constexpr uint32_t DDI_INVALID_ID = 0xFFFFFFFFu;

// Record types. 2, 7, 19 and 31 are reserved and never sent.
enum : uint32_t {
    DDI_CMD_CLEAR = 0,
    DDI_CMD_CLIP_PLANES = 1,
    DDI_CMD_DESTROY_WINDOW = 2,
    DDI_CMD_COPY_TO_TEXTURE = 3,
    DDI_CMD_CURSOR = 4,
    DDI_CMD_DESTROY_DEVICE = 5,
    DDI_CMD_DISABLE_CAPS = 6,
    DDI_CMD_GET_INFO = 7,
    DDI_CMD_GET_WINDOW = 8,
    DDI_CMD_FOG = 9,
    DDI_CMD_HAZE = 10,
    DDI_CMD_WINDOW = 11,
    DDI_CMD_CREATE_DEVICE = 12,
    DDI_CMD_RESET = 13,
    DDI_CMD_PERF_HUD = 14,
    DDI_CMD_END_FRAME = 15,
    DDI_CMD_READ_PIXELS = 16,
    DDI_CMD_APPLY_CHANGES = 17,
    DDI_CMD_RENDER_TARGET = 18,
    DDI_CMD_VIEWPORT = 20,
    DDI_CMD_DRAW_BATCH = 21,
    DDI_CMD_DRAW_TEXTURES = 22,
    DDI_CMD_DRAW_DYNASET = 23,
    DDI_CMD_DRAW_GEOSET = 24,
    DDI_CMD_DRAW_SHADER = 25,
    DDI_CMD_ADAPTER_INFO = 26,
    DDI_CMD_MODE_INFO = 27,
    DDI_CMD_DESTROY_ID = 28,
    DDI_CMD_LIGHTS = 29,
    DDI_CMD_PERF_GRAPH = 30,
    DDI_CMD_VALIDATE_MATERIAL = 32,
    DDI_CMD_TEXTURE_USE = 33,
    DDI_CMD_UPDATE_TEXTURE = 34,
};

// Result codes of the back end's entry (the result of the last record run).
enum : uint32_t {
    DDI_OK = 0,
    DDI_ERR_NO_DEVICE = 4,
    DDI_ERR_NO_DIRECT3D = 5,
    DDI_ERR_NO_MODE = 6,
    DDI_ERR_NOT_SUPPORTED = 7,
    DDI_ERR_NO_DEPTH_MEMORY = 8,
    DDI_ERR_UNKNOWN_RECORD = 9,
};

// A back end's entry: (device index, byte count, records) -> result code.
using DdiExecuteProc = uint32_t (*)(uint32_t deviceIndex, uint32_t bytes, const void* buffer);

// The query routines the back end may call; 44 slots in this order. Each slot
// holds its routine cast to DdiQueryProc; the slot's user casts it back to
// the routine's own type. Slots of routines not present are null (slot 1 is a
// routine that does nothing).
using DdiQueryProc = void (*)();
enum : uint32_t {
    DDI_QUERY_ID_LIST_GET = 0,
    DDI_QUERY_NOTHING = 1,
    DDI_QUERY_DEVICE_GET_CONSTANTS = 2,
    DDI_QUERY_DEVICE_GET_MODE_METRIC = 3,
    DDI_QUERY_DEVICE_GET_MODE = 4,
    DDI_QUERY_DEVICE_GET_PARENT_WINDOW = 5,
    DDI_QUERY_DEVICE_GET_TITLE = 6,
    DDI_QUERY_DEVICE_SET_MODE_METRIC = 7,
    DDI_QUERY_DEVICE_SET_MODE = 8,
    DDI_QUERY_DEVICE_MARK_RESET = 9,
    DDI_QUERY_DYNASET_GET_FORMAT = 10,
    DDI_QUERY_DYNASET_GET_INDEX_COUNT = 11,
    DDI_QUERY_DYNASET_GET_VERTEX_COUNT = 12,
    DDI_QUERY_DYNASET_FILL = 13,
    DDI_QUERY_FVF_PLANE_DISTANCES = 14,
    DDI_QUERY_FVF_CONVERT = 15,
    DDI_QUERY_GEOSET_GET_INDICES = 16,
    DDI_QUERY_GEOSET_GET_VERTICES = 17,
    DDI_QUERY_ID_MARK_DEVICE = 18,
    DDI_QUERY_MODEL_GET_SORT_KEY = 19,
    DDI_QUERY_PERF_ADD_COUNTER = 20,
    DDI_QUERY_PERF_GRAPH_GET_DATA = 21,
    DDI_QUERY_PERF_GRAPH_SET_TOGGLES = 22,
    DDI_QUERY_MATERIAL_GET_PASS_STATE = 23,
    DDI_QUERY_MATERIAL_CONST_GET_EX = 24,
    DDI_QUERY_MATERIAL_CONST_GET_NAME = 25,
    DDI_QUERY_MATERIAL_GET_SHADER_BINARY = 26,
    DDI_QUERY_MATERIAL_PROGRAM_GET = 27,
    DDI_QUERY_MATERIAL_PROGRAM_GET_VERTEX = 28,
    DDI_QUERY_MATERIAL_IS_BINARY = 29,
    DDI_QUERY_TEXTURE_RELEASE_BITS = 30,
    DDI_QUERY_TEXTURE_BLT = 31,
    DDI_QUERY_TEXTURE_BLT_RECT = 32,
    DDI_QUERY_TEXTURE_CUBE_BLT = 33,
    DDI_QUERY_TEXTURE_GET_INFO = 34,
    DDI_QUERY_TEXTURE_GET_FORMAT = 35,
    DDI_QUERY_TEXTURE_GET_TYPE = 36,
    DDI_QUERY_TEXTURE_IS_VALID = 37,
    DDI_QUERY_VIEW_GET_MATRICES = 38,
    DDI_QUERY_VIEW_GET_SUBMODEL_DEPTH_PLANES = 39,
    DDI_QUERY_MODEL_GET_SUBMODEL_MATRIX = 40,
    DDI_QUERY_MODEL_GET_SUBMODEL_MATRICES4 = 41,
    DDI_QUERY_MODEL_GET_EXTRA_MATRICES2 = 42,
    DDI_QUERY_MODEL_GET_TEX_TRANSFORMS4 = 43,
    DDI_QUERIES = 44,
};
struct DdiQueryTable {
    DdiQueryProc slot[DDI_QUERIES];
};

// The read-back conversion the back end calls for DDI_CMD_READ_PIXELS:
// (destination bits, destination format, destination {width, height}, source
// bits or null, source format, source {width, height}, source pitch).
using DdiReadPixelsProc = void (*)(void* destBits, uint32_t destFormat, const uint32_t* destDims,
                                   const void* sourceBits, uint32_t sourceFormat,
                                   const uint32_t* sourceDims, uint32_t sourcePitch);

struct DdiCmd {
    uint32_t bytes;
    uint32_t type;
};

struct DdiCmdClear {  // 0
    DdiCmd hdr;
    uint32_t flags;  // bit 0 colour target, bit 1 depth, bit 2 stencil
    uint32_t color;  // ARGB
};

struct DdiCmdClipPlanes {  // 1; count planes {a, b, c, d} follow
    DdiCmd hdr;
    uint32_t inFrame;
    uint32_t count;
};

struct DdiCmdCopyToTexture {  // 3
    DdiCmd hdr;
    uint32_t textureId;
};

struct DdiCmdCursor {  // 4
    DdiCmd hdr;
    uint32_t textureId;  // DDI_INVALID_ID for no image
    int32_t hotspotX;
    int32_t hotspotY;
};

struct DdiCmdDisableCaps {  // 6
    DdiCmd hdr;
    uint32_t disabledDevCaps;
};

struct DdiCmdGetInfo {  // 7; reserved: the layer never sends it
    DdiCmd hdr;
    uint32_t* hardwareCursor;
    uint32_t characters;
    wchar_t* vendorName;
};

struct DdiCmdGetWindow {  // 8
    DdiCmd hdr;
    void** window;
};

struct DdiCmdFog {  // 9
    DdiCmd hdr;
    uint32_t color;
    float start;
    float end;
    uint32_t inFrame;
};

struct DdiCmdHaze {  // 10
    DdiCmd hdr;
    float start;
    float end;
    uint32_t inFrame;
};

struct DdiCmdWindow {  // 11
    DdiCmd hdr;
    uint32_t command;
    uint32_t arg1;
    uint32_t arg2;
};

struct DdiCmdCreateDevice {  // 12
    DdiCmd hdr;
    uint32_t adapter;
    const DdiQueryTable* queries;
};

struct DdiCmdOnOff {  // 14 DDI_CMD_PERF_HUD
    DdiCmd hdr;
    uint32_t on;
};

struct DdiCmdEndFrame {  // 15
    DdiCmd hdr;
    uint32_t resetFlag;
};

struct DdiCmdReadPixels {  // 16
    DdiCmd hdr;
    DdiReadPixelsProc convert;
    uint32_t format;
    uint32_t width;
    uint32_t height;
    void* bits;
};

struct DdiCmdApplyChanges {  // 17
    DdiCmd hdr;
    uint32_t pending;
};

struct DdiCmdRenderTarget {  // 18
    DdiCmd hdr;
    uint32_t textureId;  // DDI_INVALID_ID for the window's back buffer
    uint32_t useDepthBuffer;
};

struct DdiCmdViewport {  // 20
    DdiCmd hdr;
    float x0;
    float y0;
    float x1;
    float y1;
    uint32_t inFrame;
};

struct DdiCmdDrawBatch {  // 21; sub-records 22-25 follow
    DdiCmd hdr;  // bytes is 16, the header alone
    uint32_t ambient;
    uint32_t totalBytes;  // header and sub-records
};

struct DdiCmdDrawTextures {  // 22
    DdiCmd hdr;
    uint32_t collageId;
    float distance;
};

struct DdiCmdDrawGeometry {  // 23 DDI_CMD_DRAW_DYNASET, 24 DDI_CMD_DRAW_GEOSET
    DdiCmd hdr;
    uint32_t modelId;
    uint32_t submodel;
    uint32_t geometryId;
    uint32_t viewId;
    uint32_t instanceFlags;
    uint32_t color;
    uint32_t order;
    uint32_t lightMask;
    const void* constants;  // 20-byte {u32 id, 4 x f32} entries
    uint32_t constantCount;
};

struct DdiCmdDrawShader {  // 25
    DdiCmd hdr;
    uint32_t shaderId;
    uint32_t flags;
};

struct DdiCmdAdapterInfo {  // 26
    DdiCmd hdr;
    uint32_t adapter;
    uint32_t nameCapacity;
    wchar_t* name;
    uint32_t* flags;
    uint32_t* videoMemory;
};

struct DdiCmdModeInfo {  // 27
    DdiCmd hdr;
    uint32_t adapter;
    uint32_t mode;
    uint32_t* width;
    uint32_t* height;
    uint32_t* colorBits;
    uint32_t* refreshRate;
};

struct DdiCmdDestroyId {  // 28
    DdiCmd hdr;
    uint32_t idType;
    uint32_t id;
};

struct DdiCmdLights {  // 29
    DdiCmd hdr;
    uint32_t slot;
    uint32_t lightType;  // 0 directional, 1 omni
    float diffuse[3];
    float ambient[3];
    float position[3];  // the direction of a directional light
    float nearDist;
    float farDist;
};

struct DdiCmdPerfGraph {  // 30
    DdiCmd hdr;
    uint32_t graphId;
    const float* samples;
};

struct DdiCmdValidateMaterial {  // 32
    DdiCmd hdr;
    uint32_t shaderId;
};

struct DdiCmdTextureUse {  // 33; count u32 words of the texture bit set follow
    DdiCmd hdr;
    uint32_t count;
};

struct DdiCmdUpdateTexture {  // 34
    DdiCmd hdr;
    uint32_t textureId;
    uint32_t x0;
    uint32_t y0;
    uint32_t x1;
    uint32_t y1;
};

// Records without payload (5, 13) are a bare DdiCmd.

// Copies a record into or out of a queue position that may be aligned only
// to 4 bytes.
template <class T>
inline void DdiCmdWrite(void* at, const T& record) {
    std::memcpy(at, &record, sizeof(T));
}
template <class T>
inline T DdiCmdRead(const void* at) {
    T record;
    std::memcpy(&record, at, sizeof(T));
    return record;
}

static_assert(sizeof(DdiCmd) == 8);
static_assert(sizeof(DdiCmdClear) == 16);
static_assert(sizeof(DdiCmdClipPlanes) == 16);
static_assert(sizeof(DdiCmdCopyToTexture) == 12);
static_assert(sizeof(DdiCmdCursor) == 20);
static_assert(sizeof(DdiCmdDisableCaps) == 12);
static_assert(sizeof(DdiCmdFog) == 24);
static_assert(sizeof(DdiCmdHaze) == 20);
static_assert(sizeof(DdiCmdWindow) == 20);
static_assert(sizeof(DdiCmdOnOff) == 12);
static_assert(sizeof(DdiCmdEndFrame) == 12);
static_assert(sizeof(DdiCmdApplyChanges) == 12);
static_assert(sizeof(DdiCmdRenderTarget) == 16);
static_assert(sizeof(DdiCmdViewport) == 28);
static_assert(sizeof(DdiCmdDrawBatch) == 16);
static_assert(sizeof(DdiCmdDrawTextures) == 16);
static_assert(sizeof(DdiCmdDrawShader) == 16);
static_assert(sizeof(DdiCmdDestroyId) == 16);
static_assert(sizeof(DdiCmdValidateMaterial) == 12);
static_assert(sizeof(DdiCmdTextureUse) == 12);
static_assert(sizeof(DdiCmdUpdateTexture) == 28);
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(DdiCmdGetWindow) == 12);
static_assert(sizeof(DdiCmdGetInfo) == 20);
static_assert(sizeof(DdiCmdCreateDevice) == 16);
static_assert(sizeof(DdiCmdReadPixels) == 28);
static_assert(sizeof(DdiCmdDrawGeometry) == 48);
static_assert(sizeof(DdiCmdAdapterInfo) == 28);
static_assert(sizeof(DdiCmdModeInfo) == 32);
static_assert(sizeof(DdiCmdLights) == 60);
static_assert(sizeof(DdiCmdPerfGraph) == 16);
static_assert(sizeof(DdiQueryTable) == 176);
#endif
// Every record size stays a multiple of 4 in either build.
static_assert(sizeof(DdiCmdGetWindow) % 4 == 0 && sizeof(DdiCmdCreateDevice) % 4 == 0 &&
              sizeof(DdiCmdReadPixels) % 4 == 0 && sizeof(DdiCmdDrawGeometry) % 4 == 0 &&
              sizeof(DdiCmdAdapterInfo) % 4 == 0 && sizeof(DdiCmdModeInfo) % 4 == 0 &&
              sizeof(DdiCmdPerfGraph) % 4 == 0);
