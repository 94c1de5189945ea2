// Graphics devices: lifecycle, frames and sub-frames, display settings, the
// render queues and their flush to the back end, and the back end's queries.
#include <algorithm>
#include <cstring>
#include <vector>

#include "base/os/osclock.h"
#include "base/os/oserr.h"
#include "base/rtl/prop.h"
#include "base/rtl/str.h"
#include "engine/gr/dx9/ddiexec.h"
#include "engine/gr/img/imgblt.h"
#include "engine/gr/grdebug.h"
#include "engine/gr/grdev_int.h"
#include "engine/gr/grdyn_int.h"
#include "engine/gr/grfvf_int.h"
#include "engine/gr/grgeo_int.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grmatconst.h"
#include "engine/gr/grmatprog.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grshader.h"
#include "engine/gr/grperf_int.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtexcube.h"
#include "engine/gr/grview_int.h"

namespace {

// The smallest step, in bytes, by which IGrDeviceTakeRoom extends a full queue.
constexpr uint32_t QUEUE_GROWTH = 65536;

// The pending bit that a change of each metric of the current mode raises.
constexpr uint32_t METRIC_PENDING[GR_METRICS] = {
    0x1,    0x4,    0x8,    0x10,   0x20,   0x100,   0x400, 0x400, 0x800,
    0x1000, 0x2000, 0x2000, 0x4000, 0x8000, 0x20000, 0x800, 0x82400,
};

// Serves wherever a caller passes a null device. The first device created takes this place, and
// its destructor empties it without choosing a successor.
GrDevice* s_default;
uint32_t s_deviceCount;
int32_t s_interfaceId;
// Smoothing state of the frame times, in seconds and shared by all devices: the running average,
// and the measured time that the shown values have not yet accounted for.
float s_frameAverage = 0.03f;
float s_frameRemainder = 0.0f;
// Indexed by interface id. Slot 0 stays empty because id 0 is a request to let
// GrDeviceSelectInterface choose.
DdiExecuteProc s_entries[3] = {nullptr, DxDdiExecute, NullDdiExecute};
GrClockProc s_clock = TimeGetFileTime;

// Turns the optional device argument of the public functions into a real one. A null argument
// needs a default device to exist.
GrDevice* Resolve(GrDevice* device) {
    GrDevice* ptr = device ? device : s_default;
    ASSERT(ptr);
    return ptr;
}

GrDevice* FromId(uint32_t id) {
    return static_cast<GrDevice*>(IGrIdDeref(DDI_ID_DEVICE, id));
}

DdiExecuteProc Entry(int32_t interfaceId) {
    switch (interfaceId) {
        case GR_INTERFACE_DIRECT3D:
        case GR_INTERFACE_NULL:
            return s_entries[interfaceId];
        default:
            ASSERT_TEXT(false, "No valid case for switch variable 'interfaceId'");
            return nullptr;
    }
}

template <class T>
void Queue(GrDevice* device, uint32_t queue, const T& record) {
    DdiCmdWrite(GrDeviceAllocCommand(device, queue, sizeof(T)), record);
}

// Covers the fixed part of a record only. A record with trailing data, such as the clip planes,
// must give its full byte count itself.
template <class T>
constexpr DdiCmd Header(uint32_t type) {
    return DdiCmd{sizeof(T), type};
}

// Queues the pending-change word and flushes; the bits sent are cleared only
// when the back end applied them. Bits the back end raises meanwhile stay.
void ApplyChanges(GrDevice* device) {
    const uint32_t pending = device->m_pending;
    if (!pending)
        return;
    // The word goes to queue 2 behind the settings already queued there, so the back end meets
    // those records first.
    Queue(device, 2, DdiCmdApplyChanges{Header<DdiCmdApplyChanges>(DDI_CMD_APPLY_CHANGES), pending});
    // On failure the bits stay set and the next call sends them again; GrDeviceValidate relies on
    // this to report whether the changes were accepted.
    if (GrDeviceFlushQueues(device))
        device->m_pending &= ~pending;
}

// Safe to call repeatedly: pending changes are applied only when a sub-frame starts, so a setting
// changed in the middle of one waits for the next. The frame flag is set first and outlives the
// sub-frame, as only GrDeviceEndFrame clears it.
void OpenSubFrame(GrDevice* device) {
    device->m_inFrame = 1;
    if (!device->m_inSubFrame) {
        ApplyChanges(device);
        device->m_inSubFrame = 1;
    }
}

// The end of a sub-frame after its flush: the frame's models and the
// lights' slot bindings are let go.
void LeaveSubFrame(GrDevice* device) {
    // Runs after the flush because the queued draws may still ask for these models' matrices
    // through the query table.
    IGrModelsReleaseRendered(device->m_ddiId);
    GrLightForgetSlots();
    device->m_inSubFrame = 0;
}

// Replaces a held texture reference by one on texture (or none).
void HoldTexture(HGrTexture* held, HGrTexture texture) {
    // The new reference is taken before the old one is closed, so setting the texture that is
    // already held cannot drop its last reference in between.
    HGrTexture old = *held;
    *held = texture ? HandleDuplicate(texture) : nullptr;
    if (old)
        HandleClose(old);
}

// Sends the top of the state stack. Outside a frame it also raises the pending bit, so that the
// next ApplyChanges has the fog among its changes; inside a frame the record alone does the work.
void QueueFog(GrDevice* device) {
    const GrFogState& top = device->m_stateStack.back();
    Queue(device, 2,
          DdiCmdFog{Header<DdiCmdFog>(DDI_CMD_FOG), top.fogColor, top.fogStart, top.fogEnd,
                    device->m_inFrame});
    if (!device->m_inFrame)
        device->m_pending |= GR_PENDING_FOG;
}

void QueueHaze(GrDevice* device) {
    const GrFogState& top = device->m_stateStack.back();
    Queue(device, 2,
          DdiCmdHaze{Header<DdiCmdHaze>(DDI_CMD_HAZE), top.hazeStart, top.hazeEnd,
                     device->m_inFrame});
    // Haze has no bit of its own and shares the one of fog.
    if (!device->m_inFrame)
        device->m_pending |= GR_PENDING_FOG;
}

bool FlushWith(GrDevice* device) {
    return GrDeviceFlushQueues(device);
}

void NothingQuery() {}

// Erases the routine's signature so that all fit one table. The caller must cast back to the exact
// type before calling, and the compiler cannot check this: a changed parameter list here needs the
// same change on the back end's side.
template <class F>
DdiQueryProc Slot(F routine) {
    return reinterpret_cast<DdiQueryProc>(routine);
}

DdiQueryTable BuildQueryTable() {
    // Starts zeroed, so a query without an assignment below has a null slot.
    DdiQueryTable table{};
    table.slot[DDI_QUERY_NOTHING] = NothingQuery;
    table.slot[DDI_QUERY_DEVICE_GET_CONSTANTS] = Slot(IGrDeviceGetConstants);
    table.slot[DDI_QUERY_DEVICE_GET_MODE_METRIC] = Slot(IGrDeviceGetModeMetric);
    table.slot[DDI_QUERY_DEVICE_GET_MODE] = Slot(IGrDeviceGetMode);
    table.slot[DDI_QUERY_DEVICE_GET_PARENT_WINDOW] = Slot(IGrDeviceGetParentWindow);
    table.slot[DDI_QUERY_DEVICE_GET_TITLE] = Slot(IGrDeviceGetTitle);
    table.slot[DDI_QUERY_DEVICE_SET_MODE_METRIC] = Slot(IGrDeviceSetModeMetric);
    table.slot[DDI_QUERY_DEVICE_SET_MODE] = Slot(IGrDeviceSetMode);
    table.slot[DDI_QUERY_DEVICE_MARK_RESET] = Slot(IGrDeviceMarkReset);
    table.slot[DDI_QUERY_ID_MARK_DEVICE] = Slot(IGrIdMarkDevice);
    table.slot[DDI_QUERY_PERF_ADD_COUNTER] = Slot(GrPerfAddCounter);
    table.slot[DDI_QUERY_PERF_GRAPH_GET_DATA] = Slot(IGrPerfGraphGetData);
    table.slot[DDI_QUERY_PERF_GRAPH_SET_TOGGLES] = Slot(IGrPerfGraphSetToggles);
    table.slot[DDI_QUERY_FVF_PLANE_DISTANCES] = Slot(IGrFvfPlaneDistances);
    table.slot[DDI_QUERY_FVF_CONVERT] = Slot(IGrFvfConvert);
    table.slot[DDI_QUERY_DYNASET_GET_FORMAT] = Slot(IGrDynasetGetFormat);
    table.slot[DDI_QUERY_DYNASET_GET_INDEX_COUNT] = Slot(IGrDynasetGetIndexCount);
    table.slot[DDI_QUERY_DYNASET_GET_VERTEX_COUNT] = Slot(IGrDynasetGetVertexCount);
    table.slot[DDI_QUERY_DYNASET_FILL] = Slot(IGrDynasetFill);
    table.slot[DDI_QUERY_GEOSET_GET_INDICES] = Slot(IGrGeosetGetIndices);
    table.slot[DDI_QUERY_GEOSET_GET_VERTICES] = Slot(IGrGeosetGetVertices);
    table.slot[DDI_QUERY_VIEW_GET_MATRICES] = Slot(IGrViewGetMatrices);
    table.slot[DDI_QUERY_VIEW_GET_SUBMODEL_DEPTH_PLANES] = Slot(IGrViewGetSubmodelDepthPlanes);
    table.slot[DDI_QUERY_MODEL_GET_SORT_KEY] = Slot(IGrModelGetSortKey);
    table.slot[DDI_QUERY_MODEL_GET_SUBMODEL_MATRIX] = Slot(IGrModelGetSubmodelMatrix);
    table.slot[DDI_QUERY_MODEL_GET_SUBMODEL_MATRICES4] = Slot(IGrModelGetSubmodelMatrices4);
    table.slot[DDI_QUERY_MODEL_GET_EXTRA_MATRICES2] = Slot(IGrModelGetExtraMatrices2);
    table.slot[DDI_QUERY_MODEL_GET_TEX_TRANSFORMS4] = Slot(IGrModelGetTexTransforms4);
    table.slot[DDI_QUERY_TEXTURE_RELEASE_BITS] = Slot(DdiTextureReleaseBits);
    table.slot[DDI_QUERY_TEXTURE_BLT] = Slot(DdiTextureBlt);
    table.slot[DDI_QUERY_TEXTURE_BLT_RECT] = Slot(DdiTextureBltRect);
    table.slot[DDI_QUERY_TEXTURE_CUBE_BLT] = Slot(DdiTextureCubeBlt);
    table.slot[DDI_QUERY_TEXTURE_GET_INFO] = Slot(DdiTextureGetInfo);
    table.slot[DDI_QUERY_TEXTURE_GET_FORMAT] = Slot(DdiTextureGetFormat);
    table.slot[DDI_QUERY_TEXTURE_GET_TYPE] = Slot(DdiTextureGetType);
    table.slot[DDI_QUERY_TEXTURE_IS_VALID] = Slot(DdiTextureIsValid);
    table.slot[DDI_QUERY_MATERIAL_GET_PASS_STATE] = Slot(IGrMaterialGetPassState);
    table.slot[DDI_QUERY_MATERIAL_IS_BINARY] = Slot(IGrMaterialIsBinary);
    table.slot[DDI_QUERY_MATERIAL_GET_SHADER_BINARY] = Slot(IGrMaterialGetShaderBinary);
    table.slot[DDI_QUERY_MATERIAL_CONST_GET_EX] = Slot(GrMaterialConstGetEx);
    table.slot[DDI_QUERY_MATERIAL_CONST_GET_NAME] = Slot(GrMaterialConstGetName);
    table.slot[DDI_QUERY_MATERIAL_PROGRAM_GET] = Slot(IGrMaterialProgramGet);
    table.slot[DDI_QUERY_MATERIAL_PROGRAM_GET_VERTEX] = Slot(IGrMaterialProgramGetVertex);
    table.slot[DDI_QUERY_ID_LIST_GET] = Slot(IGrIdListGet);
    return table;
}

}  // namespace

// --- Lifecycle ----------------------------------------------------------------

HGrDevice GrDeviceCreate(int32_t interfaceId, uint32_t adapter, HGrDevice templ) {
    // Makes the device object, then has the back end create its side by flushing a create record
    // at once, so failure is known before a handle is returned. A template passes on its metrics,
    // mode and title, but not its constants, fog states, cursor or render target.
    ASSERT(PropIsInteractive());
    if (!interfaceId)
        interfaceId = GrDeviceSelectInterface();
    Entry(interfaceId);  // asserts a known interface
    auto* device = new GrDevice;
    device->m_interfaceId = interfaceId;
    // Each mode starts with a shader quality of 3, marked valid, which is also what
    // GrDeviceGetShaderQuality answers when nothing is set. The other metrics have no valid bit
    // and read as 0.
    for (uint32_t mode = 0; mode < GR_MODES; ++mode) {
        device->m_metrics[mode][GR_METRIC_SHADER_QUALITY] = 3;
        device->m_validMasks[mode] = 1u << GR_METRIC_SHADER_QUALITY;
    }
    if (templ) {
        const GrDevice* source = GrDeviceFromHandle(templ);
        // Replaces both arrays whole, values together with their valid masks, so the shader
        // quality set above is overwritten too.
        std::memcpy(device->m_metrics, source->m_metrics, sizeof(device->m_metrics));
        std::memcpy(device->m_validMasks, source->m_validMasks, sizeof(device->m_validMasks));
        device->m_mode = source->m_mode;
        device->m_title = source->m_title;
        device->m_hasTitle = source->m_hasTitle;
    }
    // Counted, and possibly made the default, before the back end is asked; ~GrDevice takes both
    // back.
    ++s_deviceCount;
    if (!s_default)
        s_default = device;
    HGrDevice handle = HandleCreate<HGrDevice>(device, "HGrDevice", HANDLE_KEY("grdv"));
    device->m_frameGraph = IGrPerfGraphCreateFrameTime();
    // The first GrDeviceEndFrame measures from this moment.
    device->m_lastFrameTime = s_clock();

    // The record carries the query table, through which the back end calls back into this layer
    // for the mode, title, matrices and textures.
    Queue(device, 2,
          DdiCmdCreateDevice{Header<DdiCmdCreateDevice>(DDI_CMD_CREATE_DEVICE), adapter,
                             IGrDeviceQueryTable()});
    if (!GrDeviceFlushQueues(device)) {
        HandleClose(handle);
        return nullptr;
    }
    return handle;
}

// The destroy record is queued and flushed while the id and the object are still whole, because
// the back end may query the device during that flush. Only then are the id, the graph, the debug
// override and the held textures let go. The last device also frees the view pool and the font
// caches.
GrDevice::~GrDevice() {
    IGrModelsReleaseRendered(m_ddiId);
    GrFontUpdateFrame();
    Queue(this, 2, DdiCmd{sizeof(DdiCmd), DDI_CMD_DESTROY_DEVICE});
    GrDeviceFlushQueues(this);
    IGrIdForgetDevice(m_ddiId);
    if (m_frameGraph)
        HandleClose(m_frameGraph);
    GrDebugRelease(m_debug);
    m_debug = nullptr;
    HoldTexture(&m_cursor, nullptr);
    HoldTexture(&m_renderTarget, nullptr);
    if (s_default == this)
        s_default = nullptr;
    if (!--s_deviceCount) {
        GrViewFreePool();
        IGrFontFreeCaches();
    }
}

uint32_t IGrDeviceGetCount() {
    return s_deviceCount;
}

// A null handle gives the default device, which may itself be null; a handle that is not null must
// belong to a device.
GrDevice* GrDeviceFromHandle(HGrDevice handle) {
    if (!handle)
        return s_default;
    auto* device = static_cast<GrDevice*>(HandleGetObject(handle, HANDLE_KEY("grdv")));
    ASSERT(device);
    ASSERT_TEXT(device->m_type == DDI_ID_DEVICE,
                "Unexpected type on id object.  Expected %u, got %u.\n");
    return device;
}

void GrDeviceSetDefault(GrDevice* device) {
    s_default = device;
}

bool GrDeviceHasDefault() {
    return s_default != nullptr;
}

uint32_t GrDeviceGetDefaultId() {
    return s_default ? s_default->m_ddiId : DDI_INVALID_ID;
}

uint32_t GrDeviceGetId(GrDevice* device) {
    return Resolve(device)->m_ddiId;
}

// Asks each interface about adapter 0 and keeps the first that answers and does not report flag
// 0x40000. The choice is remembered, so later calls cost nothing until IGrDeviceResetInterface
// forgets it. When neither qualifies, Direct3D is the answer.
int32_t GrDeviceSelectInterface() {
    if (s_interfaceId)
        return s_interfaceId;
    for (int32_t candidate : {GR_INTERFACE_NULL, GR_INTERFACE_DIRECT3D}) {
        uint32_t flags = 0;
        DdiCmdAdapterInfo record{Header<DdiCmdAdapterInfo>(DDI_CMD_ADAPTER_INFO), 0, 0, nullptr,
                                 &flags, nullptr};
        // Called directly with device id 0, without a queue, since no device exists yet.
        if (Entry(candidate)(0, sizeof(record), &record) == DDI_OK && !(flags & 0x40000)) {
            s_interfaceId = candidate;
            return s_interfaceId;
        }
    }
    s_interfaceId = GR_INTERFACE_DIRECT3D;
    return s_interfaceId;
}

void IGrDeviceResetInterface() {
    s_interfaceId = 0;
}

// Unlike most functions here it does not need a device: with neither an argument nor a default it
// returns GR_INTERFACE_NONE.
int32_t GrDeviceGetInterface(GrDevice* device) {
    GrDevice* ptr = device ? device : s_default;
    return ptr ? ptr->m_interfaceId : int32_t(GR_INTERFACE_NONE);
}

// Each output may be null. Those given are emptied first, so they hold an empty name and zeros
// rather than old contents if the back end fails.
bool GrDeviceEnumAdapters(int32_t interfaceId, uint32_t adapter, uint32_t nameCapacity,
                          wchar_t* name, uint32_t* flags, uint32_t* videoMemory) {
    if (name && nameCapacity)
        name[0] = 0;
    if (flags)
        *flags = 0;
    if (videoMemory)
        *videoMemory = 0;
    if (!interfaceId)
        interfaceId = GrDeviceSelectInterface();
    DdiCmdAdapterInfo record{Header<DdiCmdAdapterInfo>(DDI_CMD_ADAPTER_INFO), adapter,
                             nameCapacity, name, flags, videoMemory};
    return Entry(interfaceId)(0, sizeof(record), &record) == DDI_OK;
}

// All four outputs are required, and they are not cleared beforehand, so read them only when the
// result is true.
bool GrDeviceEnumModes(int32_t interfaceId, uint32_t adapter, uint32_t mode, uint32_t* width,
                       uint32_t* height, uint32_t* colorBits, uint32_t* refreshRate) {
    ASSERT(width);
    ASSERT(height);
    ASSERT(refreshRate);
    ASSERT(colorBits);
    if (!interfaceId)
        interfaceId = GrDeviceSelectInterface();
    DdiCmdModeInfo record{Header<DdiCmdModeInfo>(DDI_CMD_MODE_INFO), adapter, mode, width, height,
                          colorBits, refreshRate};
    return Entry(interfaceId)(0, sizeof(record), &record) == DDI_OK;
}

// --- Frames -------------------------------------------------------------------

void GrDeviceClear(GrDevice* device, uint32_t flags, const GrColor* color) {
    ASSERT(color);
    GrDevice* ptr = Resolve(device);
    // Must come before the clear is queued, so that pending mode or setting changes are in force
    // when it runs.
    OpenSubFrame(ptr);
    uint32_t argb = color->argb;
    // Works on local copies; the caller's colour is left alone even when a debug mode forces
    // another.
    GrDebugAdjustClear(ptr->m_debug, &flags, &argb);
    Queue(ptr, 2, DdiCmdClear{Header<DdiCmdClear>(DDI_CMD_CLEAR), flags, argb});
}

bool GrDeviceEndSubFrame(GrDevice* device) {
    GrDevice* ptr = Resolve(device);
    // Opens a sub-frame even if nothing was drawn, so that pending changes are still applied and
    // the closing steps have one to close.
    OpenSubFrame(ptr);
    const bool result = GrDeviceFlushQueues(ptr);
    LeaveSubFrame(ptr);
    return result;
}

// Closes the frame in a fixed order: time it, queue the end record, flush, let go of the
// sub-frame, clear the frame flag, then run the upkeep of the other modules.
void GrDeviceEndFrame(GrDevice* device) {
    GrDevice* ptr = Resolve(device);
    OpenSubFrame(ptr);

    if (ptr->m_frameGraph) {
        const uint64_t now = s_clock();
        // The clock counts units of 100 ns, so dividing by 10000 gives milliseconds: 166667 units
        // are about 16.7 ms.
        const float t = static_cast<float>(now - ptr->m_lastFrameTime) / 10000.0f;
        const float s = t / 1000.0f;
        float shown;
        // Short frames are smoothed. The average moves an eighth of the way to the new time, and
        // an eighth of the remainder is added to what is shown. From average 0.03 and remainder 0,
        // a frame of 0.038 s gives average 0.031, shows 0.031 and leaves 0.007; a second one gives
        // 0.031875, shows 0.03275 and leaves 0.01225. Apart from rounding, shown times plus
        // remainder equal the measured times.
        if (s < 0.25f) {
            s_frameAverage += (s - s_frameAverage) * 0.125f;
            shown = s_frameAverage + s_frameRemainder * 0.125f;
            s_frameRemainder += s - shown;
        } else {
            // A frame of a quarter second or more is shown in full together with the whole
            // remainder, and the average is not touched, so one long stall does not distort the
            // frames after it.
            shown = s + s_frameRemainder;
            s_frameRemainder = 0.0f;
        }
        // Two curves in milliseconds: the raw frame time and the smoothed one.
        const float samples[2] = {t, shown * 1000.0f};
        GrPerfGraphAddSample(ptr->m_frameGraph, samples);
        ptr->m_lastFrameTime = now;
    }

    Queue(ptr, 2, DdiCmdEndFrame{Header<DdiCmdEndFrame>(DDI_CMD_END_FRAME), ptr->m_resetFlag});
    // Cleared after the record has copied it but before the flush: a reset that the back end marks
    // during the flush sets it again and is reported with the next frame.
    ptr->m_resetFlag = 0;
    GrDeviceFlushQueues(ptr);
    LeaveSubFrame(ptr);
    ptr->m_inFrame = 0;

    // Per-frame upkeep of the layer's modules.
    GrFontUpdateFrame();
    GrLightUpdateFrame();
    GrPerfFrameStep();
    GrTextureResetModificationCount();
    IGrMaterialPollFiles();
    GrTextureFrameUpdate();
    IGrCubeTextureFrameUpdate();
    IGrFontAgeCaches();
}

// Sends what is queued, then calls the back end directly instead of queueing, to get its own
// result code rather than success or failure alone.
uint32_t GrDeviceResetNow(GrDevice* device) {
    GrDevice* ptr = Resolve(device);
    GrDeviceFlushQueues(ptr);
    DdiCmd record{sizeof(DdiCmd), DDI_CMD_RESET};
    const uint32_t result = Entry(ptr->m_interfaceId)(ptr->m_ddiId, sizeof(record), &record);
    ++ptr->m_resetCount;
    return result;
}

uint32_t GrDeviceGetResetCount(GrDevice* device) {
    return Resolve(device)->m_resetCount;
}

// --- Settings -----------------------------------------------------------------

uint32_t GrDeviceGetModeMetric(GrDevice* device, uint32_t mode, uint32_t metric) {
    GrDevice* ptr = Resolve(device);
    ASSERT(mode < GR_MODES);
    ASSERT(metric < GR_METRICS);
    if (!ptr->m_inFrame)
        ApplyChanges(ptr);
    return (ptr->m_validMasks[mode] >> metric & 1) ? ptr->m_metrics[mode][metric] : 0;
}

uint32_t GrDeviceGetMetric(GrDevice* device, uint32_t metric) {
    GrDevice* ptr = Resolve(device);
    ASSERT(metric < GR_METRICS);
    if (!ptr->m_inFrame)
        ApplyChanges(ptr);
    // The mode can lie outside the range as long as none has been chosen; it must not be used as
    // an index then.
    if (ptr->m_mode >= GR_MODES)
        return 0;
    return (ptr->m_validMasks[ptr->m_mode] >> metric & 1) ? ptr->m_metrics[ptr->m_mode][metric]
                                                           : 0;
}

uint32_t GrDeviceGetMode(GrDevice* device) {
    GrDevice* ptr = Resolve(device);
    if (!ptr->m_inFrame)
        ApplyChanges(ptr);
    return ptr->m_mode;
}

void GrDeviceSetModeMetric(GrDevice* device, uint32_t mode, uint32_t metric, uint32_t value) {
    // These two metrics are refused here but not in IGrDeviceSetModeMetric, which the back end
    // reaches through the query table.
    ASSERT(metric != GR_METRIC_TEXTURE_MAX_CX);
    ASSERT(metric != GR_METRIC_TEXTURE_MAX_CY);
    IGrDeviceSetModeMetric(Resolve(device)->m_ddiId, mode, metric, value, 1);
}

void GrDeviceSetMode(GrDevice* device, uint32_t mode) {
    IGrDeviceSetMode(Resolve(device)->m_ddiId, mode, 1);
}

// Nothing is queued: the pending bit tells the back end of the change, and it fetches the text
// with its title query.
void GrDeviceSetTitle(GrDevice* device, const wchar_t* title) {
    ASSERT(title);
    GrDevice* ptr = Resolve(device);
    std::string narrow(StrUtf8Bytes(title), '\0');
    // The buffer is sized for the whole conversion, then cut to the length that StrToUtf8 reports.
    narrow.resize(StrToUtf8(narrow.data(), title, static_cast<unsigned>(narrow.size())));
    ptr->m_title = narrow;
    ptr->m_hasTitle = true;
    ptr->m_pending |= GR_PENDING_TITLE;
}

// Constants live in one flat array, four floats each: index 2 needs at least 12 floats and fills 8
// to 11. Skipped indices read as zeros. The back end is not told; it reads the array through
// IGrDeviceGetConstants.
void GrDeviceSetConstant(GrDevice* device, uint32_t index, const float vector[4]) {
    ASSERT(vector);
    GrDevice* ptr = Resolve(device);
    if (ptr->m_constants.size() < 4 * (size_t(index) + 1))
        ptr->m_constants.resize(4 * (size_t(index) + 1), 0.0f);
    std::memcpy(&ptr->m_constants[4 * size_t(index)], vector, 16);
}

void GrDeviceSetFog(GrDevice* device, const GrColor* color, float start, float end) {
    ASSERT(color);
    GrDevice* ptr = Resolve(device);
    // Changes only the top state, so GrDevicePopState can bring back what lay below.
    GrFogState& top = ptr->m_stateStack.back();
    top.fogColor = color->argb;
    top.fogStart = start;
    top.fogEnd = end;
    QueueFog(ptr);
}

void GrDeviceSetHaze(GrDevice* device, float start, float end) {
    GrDevice* ptr = Resolve(device);
    GrFogState& top = ptr->m_stateStack.back();
    top.hazeStart = start;
    top.hazeEnd = end;
    QueueHaze(ptr);
}

// The new top is a copy of the old one, so the effective fog does not change and nothing has to be
// queued.
void GrDevicePushState(GrDevice* device) {
    GrDevice* ptr = Resolve(device);
    const GrFogState top = ptr->m_stateStack.back();
    ptr->m_stateStack.push_back(top);
}

void GrDevicePopState(GrDevice* device) {
    GrDevice* ptr = Resolve(device);
    // The bottom state must stay, since the fog functions read the top without checking for an
    // empty stack.
    ASSERT(ptr->m_stateStack.size() > 1);
    ptr->m_stateStack.pop_back();
    // The back end may still hold the values of the state just removed, so both pairs are sent
    // again.
    QueueFog(ptr);
    QueueHaze(ptr);
}

void GrDeviceSetClipPlanes(GrDevice* device, uint32_t count, const float (*planes)[4]) {
    ASSERT(!count || planes);
    GrDevice* ptr = Resolve(device);
    // A record of variable length: two planes make the fixed part plus 32 bytes, and a count of 0
    // sends the fixed part alone.
    const uint32_t bytes = sizeof(DdiCmdClipPlanes) + 16 * count;
    auto* at = static_cast<uint8_t*>(GrDeviceAllocCommand(ptr, 2, bytes));
    DdiCmdWrite(at, DdiCmdClipPlanes{{bytes, DDI_CMD_CLIP_PLANES}, ptr->m_inFrame, count});
    if (count)
        std::memcpy(at + sizeof(DdiCmdClipPlanes), planes, 16 * size_t(count));
    if (!ptr->m_inFrame)
        ptr->m_pending |= GR_PENDING_CLIP_PLANES;
}

// The rectangle is x0, y0, x1, y1 as fractions from 0 to 1. A width or height of zero passes the
// checks.
void GrDeviceSetViewport(GrDevice* device, const float rect[4]) {
    ASSERT(rect);
    ASSERT_TEXT(rect[0] >= 0, "viewport.x0 >= 0");
    ASSERT_TEXT(rect[1] >= 0, "viewport.y0 >= 0");
    ASSERT_TEXT(rect[2] >= rect[0], "viewport.x1 >= viewport.x0");
    ASSERT_TEXT(rect[3] >= rect[1], "viewport.y1 >= viewport.y0");
    ASSERT_TEXT(rect[2] <= 1, "viewport.x1 <= 1");
    ASSERT_TEXT(rect[3] <= 1, "viewport.y1 <= 1");
    GrDevice* ptr = Resolve(device);
    Queue(ptr, 2,
          DdiCmdViewport{Header<DdiCmdViewport>(DDI_CMD_VIEWPORT), rect[0], rect[1], rect[2],
                         rect[3], ptr->m_inFrame});
    if (!ptr->m_inFrame)
        ptr->m_pending |= GR_PENDING_VIEWPORT;
}

bool GrDeviceDisableCaps(GrDevice* device, uint32_t mask) {
    GrDevice* ptr = Resolve(device);
    Queue(ptr, 2, DdiCmdDisableCaps{Header<DdiCmdDisableCaps>(DDI_CMD_DISABLE_CAPS), mask});
    // Flushed at once so that the caller gets the back end's answer and not just a queued request.
    return FlushWith(ptr);
}

bool GrDeviceWindowCommand(GrDevice* device, uint32_t command, uint32_t arg1, uint32_t arg2) {
    GrDevice* ptr = Resolve(device);
    ASSERT(!ptr->InSubFrame());
    Queue(ptr, 2, DdiCmdWindow{Header<DdiCmdWindow>(DDI_CMD_WINDOW), command, arg1, arg2});
    return FlushWith(ptr);
}

void* GrDeviceGetWindow(GrDevice* device) {
    GrDevice* ptr = Resolve(device);
    ASSERT(!ptr->InSubFrame());
    ApplyChanges(ptr);
    void* window = nullptr;
    // The record holds the address of a local variable, so it must be flushed before this function
    // returns. The result stays null if the back end writes nothing.
    Queue(ptr, 2, DdiCmdGetWindow{Header<DdiCmdGetWindow>(DDI_CMD_GET_WINDOW), &window});
    GrDeviceFlushQueues(ptr);
    return window;
}

void GrDeviceSetDebugMode(GrDevice* device, uint32_t mode) {
    ASSERT_TEXT(mode < GR_DEBUGS, "debugMode < GR_DEBUGS");
    GrDevice* ptr = Resolve(device);
    // The old override is released and the pointer emptied before the new one is built, so it does
    // not dangle while GrDebugCreate makes textures and materials. The device's own id is passed,
    // or the performance display of the default device would be switched instead.
    GrDebugRelease(ptr->m_debug);
    ptr->m_debug = nullptr;
    ptr->m_debug = GrDebugCreate(mode, ptr->m_ddiId);
    ptr->m_debugMode = mode;
}

uint32_t GrDeviceGetDebugMode(GrDevice* device) {
    return Resolve(device)->m_debugMode;
}

void GrDeviceReadPixels(GrDevice* device, uint32_t format, const uint32_t dims[2], void* bits) {
    ASSERT(dims);
    ASSERT(bits);
    ASSERT_TEXT(!(ImgFmtClassify(format) & IMG_FMT_COMPRESSED), "!(flags & IMG_FMT_COMPRESSED)");
    GrDevice* ptr = Resolve(device);
    // What was drawn so far has to reach the back end before its pixels are read.
    if (ptr->m_inSubFrame)
        GrDeviceEndSubFrame(ptr);
    Queue(ptr, 2,
          DdiCmdReadPixels{Header<DdiCmdReadPixels>(DDI_CMD_READ_PIXELS), GrDeviceReadPixelsConvert,
                           format, dims[0], dims[1], bits});
    // The record points at the caller's buffer, so the flush must happen here, while the buffer is
    // certain to exist.
    GrDeviceFlushQueues(ptr);
}

// Called by the back end, through the pointer in the read record, with the pixels it has.
// Destination rows are packed without padding: 16 pixels of 32 bits make a pitch of 64 bytes.
// Without source pixels the destination is filled with zeros.
void GrDeviceReadPixelsConvert(void* destBits, uint32_t destFormat, const uint32_t* destDims,
                               const void* sourceBits, uint32_t sourceFormat,
                               const uint32_t* sourceDims, uint32_t sourcePitch) {
    const uint32_t destPitch = destDims[0] * ImgFmtGetBitCount(destFormat) / 8;
    if (!sourceBits) {
        std::memset(destBits, 0, size_t(destPitch) * destDims[1]);
        return;
    }
    // Only the area that both images cover is converted: 800 x 600 asked of a 640 x 480 source
    // gives 640 x 480, without scaling.
    const Coord2u common{destDims[0] < sourceDims[0] ? destDims[0] : sourceDims[0],
                         destDims[1] < sourceDims[1] ? destDims[1] : sourceDims[1]};
    const CImgBltConverter* converter = ImgBltFindConverter(destFormat, sourceFormat, 0);
    if (!converter) {
        // The back end offered a format the image library cannot convert.
        std::memset(destBits, 0, size_t(destPitch) * destDims[1]);
        return;
    }
    converter->Convert(destBits, nullptr, nullptr, destPitch, sourceBits, nullptr, sourcePitch,
                       common);
}

void GrDeviceSetCursor(GrDevice* device, HGrTexture cursor, const int32_t hotspot[2]) {
    ASSERT(hotspot);
    GrDevice* ptr = Resolve(device);
    if (cursor)
        ASSERT(!ptr->InSubFrame());
    ApplyChanges(ptr);
    // ApplyChanges flushes only when something is pending. This flush sends the rest, so that
    // earlier records naming the old cursor are executed before its reference is dropped.
    GrDeviceFlushQueues(ptr);
    if (cursor)
        IGrTextureMakeReady(cursor);
    HoldTexture(&ptr->m_cursor, cursor);
    // The new record stays queued until a later flush; the reference held in m_cursor keeps the
    // texture alive until then.
    Queue(ptr, 2,
          DdiCmdCursor{Header<DdiCmdCursor>(DDI_CMD_CURSOR),
                       cursor ? IGrTextureGetId(cursor) : DDI_INVALID_ID, hotspot[0], hotspot[1]});
}

// With a texture, the sub-frame is left open for the drawing into it. With none, drawing goes back
// to the device's own target, and the sub-frame is flushed and closed, so the next drawing call
// starts a new one. Setting a texture needs the sub-frame closed; going back does not.
void GrDeviceSetRenderTarget(GrDevice* device, HGrTexture texture, bool useDepthBuffer) {
    ASSERT_TEXT(texture || useDepthBuffer, "texture || useDepthBuffer");
    GrDevice* ptr = Resolve(device);
    if (texture)
        ASSERT(!ptr->InSubFrame());
    ApplyChanges(ptr);
    // Draws meant for the previous target must be executed before that target's reference is let
    // go.
    GrDeviceFlushQueues(ptr);
    HoldTexture(&ptr->m_renderTarget, texture);
    Queue(ptr, 2,
          DdiCmdRenderTarget{Header<DdiCmdRenderTarget>(DDI_CMD_RENDER_TARGET),
                             texture ? IGrTextureGetId(texture) : DDI_INVALID_ID,
                             useDepthBuffer ? 1u : 0u});
    OpenSubFrame(ptr);
    if (!texture) {
        GrDeviceFlushQueues(ptr);
        LeaveSubFrame(ptr);
    }
}

HGrTexture GrDeviceGetRenderTarget(GrDevice* device) {
    return Resolve(device)->m_renderTarget;
}

bool GrDeviceCopyToTexture(GrDevice* device, HGrTexture texture) {
    ASSERT(texture);
    GrDevice* ptr = Resolve(device);
    ASSERT(!ptr->InSubFrame());
    // The copy is refused while a render target is set, so call GrDeviceSetRenderTarget without a
    // texture first.
    ASSERT(!ptr->m_renderTarget);
    Queue(ptr, 2,
          DdiCmdCopyToTexture{Header<DdiCmdCopyToTexture>(DDI_CMD_COPY_TO_TEXTURE),
                              IGrTextureGetId(texture)});
    return GrDeviceFlushQueues(ptr);
}

void GrDeviceTouchTextures(GrDevice* device, uint32_t count, const HGrTexture* textures) {
    ASSERT(!count || textures);
    GrDevice* ptr = Resolve(device);
    std::vector<uint32_t> ids(count);
    // Null handles keep their place as invalid ids, so positions in the list still match the
    // caller's.
    for (uint32_t i = 0; i < count; ++i)
        ids[i] = textures[i] ? IGrTextureGetId(textures[i]) : DDI_INVALID_ID;
    // Every entry counts (from 32 entries on the mask is not read).
    GrTextureMarkUsed(ptr->m_ddiId, count, ids.data(), 0xFFFFFFFFu, 0);
    GrDeviceFlushQueues(ptr);
}

bool GrDeviceValidateMaterial(GrDevice* device, HGrMaterial material) {
    ASSERT(material);
    GrDevice* ptr = Resolve(device);
    ASSERT_TEXT(!ptr->InSubFrame(), "!devicePtr->InSubFrame()");
    // A material that is not ready yet gives false without asking the back end, so false need not
    // mean that the shader was rejected.
    if (!GrMaterialIsReady(material))
        return false;
    uint32_t shaderId, shaderWord, collageId, flags, sortOrder;
    IGrMaterialGetDrawValues(material, &shaderId, &shaderWord, &collageId, &flags, &sortOrder);
    Queue(ptr, 2,
          DdiCmdValidateMaterial{Header<DdiCmdValidateMaterial>(DDI_CMD_VALIDATE_MATERIAL),
                                 shaderId});
    return GrDeviceFlushQueues(ptr);
}

bool GrDeviceValidate(GrDevice* device) {
    GrDevice* ptr = Resolve(device);
    ASSERT(!ptr->InSubFrame());
    ApplyChanges(ptr);
    // ApplyChanges leaves the bits set when the back end refuses them, so an empty word means that
    // everything was accepted.
    return ptr->m_pending == 0;
}

void IGrDeviceOpenSubFrame(GrDevice* device) {
    OpenSubFrame(device);
}

// --- Queues -------------------------------------------------------------------

uint8_t* IGrDeviceTakeRoom(GrDevice* device, uint32_t queue, uint32_t bytes) {
    ASSERT_TEXT(queue < GR_QUEUES, "type < GR_QUEUES");
    // The back end is reading the queue being flushed, and growing it could move the bytes under
    // its feet. The record goes to the following queue instead, which the same flush still
    // reaches; from the last queue it wraps to queue 0 and waits for the next flush.
    if (device->m_queueFlushing == queue)
        queue = (queue + 1) % GR_QUEUES;
    GrQueueBytes& bytesOf = device->m_queues[queue];
    const size_t start = bytesOf.size();
    // Growth by at least half the queue: a frame of many records copies its
    // queue a few times, not once per step.
    if (bytesOf.capacity() < start + bytes)
        bytesOf.reserve(start + std::max<size_t>({bytes, QUEUE_GROWTH, start / 2}));
    bytesOf.resize(start + bytes);
    return &bytesOf[start];
}

// Zeroes the record and stores its size in the first field; the caller must still write the type.
// Sizes are multiples of 4, which keeps each record aligned to 4 bytes within its queue.
void* GrDeviceAllocCommand(GrDevice* device, uint32_t queue, uint32_t bytes) {
    GrDevice* ptr = Resolve(device);
    ASSERT_TEXT(queue < GR_QUEUES, "type < GR_QUEUES");
    ASSERT(bytes >= sizeof(DdiCmd) && bytes % 4 == 0);
    uint8_t* const at = IGrDeviceTakeRoom(ptr, queue, bytes);
    std::memset(at, 0, bytes);
    std::memcpy(at, &bytes, sizeof(bytes));
    return at;
}

void* IGrDeviceAllocCommand(uint32_t device, uint32_t queue, uint32_t bytes) {
    return GrDeviceAllocCommand(FromId(device), queue, bytes);
}

// Hands the queues to the back end in ascending order, each as one block of records, and empties
// them. It must not be entered again from a back-end query, which the assertion guards. The result
// is that of the last queue that was not empty, and true when all were empty.
bool GrDeviceFlushQueues(GrDevice* device) {
    GrDevice* ptr = Resolve(device);
    ASSERT_TEXT(ptr->m_queueFlushing == GR_QUEUES, "m_queueFlushing == GR_QUEUES");
    // Both calls come before a queue is marked as being flushed, so records they add go to the
    // queue they name and leave with this flush.
    IGrIdFlushRequests(ptr->m_ddiId);
    GrTextureFlushDirtyRects();
    const DdiExecuteProc entry = Entry(ptr->m_interfaceId);
    bool result = true;
    for (uint32_t queue = 0; queue < GR_QUEUES; ++queue) {
        ptr->m_queueFlushing = queue;
        GrQueueBytes& bytes = ptr->m_queues[queue];
        if (bytes.empty())
            continue;
        result = entry(ptr->m_ddiId, static_cast<uint32_t>(bytes.size()), bytes.data()) == DDI_OK;
        bytes.clear();
    }
    // GR_QUEUES means that no flush is running; allocations are no longer redirected from here on.
    ptr->m_queueFlushing = GR_QUEUES;
    IGrIdClearRequests(ptr->m_ddiId);
    return result;
}

// --- Back-end queries ---------------------------------------------------------

void IGrDeviceGetConstants(uint32_t device, uint32_t* count, const float** constants) {
    const GrDevice* ptr = FromId(device);
    *count = static_cast<uint32_t>(ptr->m_constants.size() / 4);
    *constants = ptr->m_constants.data();
}

// Returns 0 and leaves the value alone when the metric has never been set for the current mode. A
// mode must have been chosen.
int IGrDeviceGetModeMetric(uint32_t device, uint32_t metric, uint32_t* value) {
    const GrDevice* ptr = FromId(device);
    ASSERT(metric < GR_METRICS);
    ASSERT(ptr->m_mode < GR_MODES);
    if (!(ptr->m_validMasks[ptr->m_mode] >> metric & 1))
        return 0;
    *value = ptr->m_metrics[ptr->m_mode][metric];
    return 1;
}

int IGrDeviceGetMode(uint32_t device, uint32_t* mode) {
    const GrDevice* ptr = FromId(device);
    if (ptr->m_mode >= GR_MODES)
        return 0;
    *mode = ptr->m_mode;
    return 1;
}

void* IGrDeviceGetParentWindow(uint32_t device) {
    return FromId(device)->m_parentWindow;
}

const char* IGrDeviceGetTitle(uint32_t device) {
    const GrDevice* ptr = FromId(device);
    // The separate flag tells an empty title that was set on purpose from no title at all.
    return ptr->m_hasTitle ? ptr->m_title.c_str() : "Untitled";
}

// Stores the value and marks it valid. A pending bit is raised only for the current mode and when
// asked, so the back end can record what it really got without causing another round of changes.
void IGrDeviceSetModeMetric(uint32_t device, uint32_t mode, uint32_t metric, uint32_t value,
                            int raise) {
    GrDevice* ptr = FromId(device);
    ASSERT(mode < GR_MODES);
    ASSERT(metric < GR_METRICS);
    ptr->m_metrics[mode][metric] = value;
    ptr->m_validMasks[mode] |= 1u << metric;
    if (raise && mode == ptr->m_mode)
        ptr->m_pending |= METRIC_PENDING[metric];
}

// Setting the mode already in use does nothing. Otherwise, if asked, all bits are raised, because
// each metric may differ between the two modes.
void IGrDeviceSetMode(uint32_t device, uint32_t mode, int allChanged) {
    GrDevice* ptr = FromId(device);
    ASSERT(mode < GR_MODES);
    if (mode == ptr->m_mode)
        return;
    ptr->m_mode = mode;
    if (allChanged)
        ptr->m_pending = GR_PENDING_ALL;
}

// The count lets callers notice a reset by comparing; the flag travels to the back end with the
// next end-of-frame record.
void IGrDeviceMarkReset(uint32_t device) {
    GrDevice* ptr = FromId(device);
    ++ptr->m_resetCount;
    ptr->m_resetFlag = 1;
}

uint32_t GrDeviceGetShaderQuality(uint32_t device) {
    uint32_t value;
    const GrDevice* ptr = FromId(device);
    // The mode is checked first because the metric query asserts a valid one. The value is read
    // only if the query has filled it.
    if (ptr->m_mode >= GR_MODES || !IGrDeviceGetModeMetric(device, GR_METRIC_SHADER_QUALITY, &value))
        return 3;
    return value;
}

const DdiQueryTable* IGrDeviceQueryTable() {
    // Built on first use and kept for the life of the program, so the pointer given to each back
    // end stays valid.
    static const DdiQueryTable s_table = BuildQueryTable();
    return &s_table;
}

uint32_t IGrDeviceGetPending(GrDevice* device) {
    return Resolve(device)->m_pending;
}

// Takes effect for existing devices too, since the entry is looked up again for each flush.
// Returns the old entry so that the caller can put it back.
DdiExecuteProc IGrDeviceSetEntry(int32_t interfaceId, DdiExecuteProc entry) {
    Entry(interfaceId);
    const DdiExecuteProc old = s_entries[interfaceId];
    s_entries[interfaceId] = entry;
    return old;
}

// Existing devices keep a last frame time from the old clock, so their next frame is measured
// across both; change the clock before creating devices.
GrClockProc IGrDeviceSetClock(GrClockProc clock) {
    const GrClockProc old = s_clock;
    s_clock = clock;
    return old;
}

void IGrDeviceGetFrameTimes(float* average, float* remainder) {
    *average = s_frameAverage;
    *remainder = s_frameRemainder;
}

// Sets the smoothing state for all devices, in seconds, so that a run of frames can start from
// known values.
void IGrDeviceSetFrameTimes(float average, float remainder) {
    s_frameAverage = average;
    s_frameRemainder = remainder;
}
