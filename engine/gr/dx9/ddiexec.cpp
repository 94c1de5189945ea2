// The Direct3D back end's entry: runs a buffer of command records on the
// contexts of the device indices, on one thread, in single precision.
#include <vector>

#include "base/os/oserr.h"
#include "base/os/osfpu.h"
#include "engine/gr/dx9/ddiexec.h"
#include "engine/gr/dx9/dx9_int.h"
#include "engine/gr/img/imgfmt.h"

namespace {

// Slots are indexed by device index and own their contexts; a null slot means that index has no
// context. CreateContext fills a slot, DestroyContext empties it, and the vector shrinks from the
// end alone, so a live context never changes its index.
std::vector<DxContext*> s_contexts;
// Zero means no thread is bound yet. Windows never gives a running thread the id 0, so the value
// is free to serve as that mark.
uint32_t s_threadId;
// One table serves every context: creating a device on any index replaces it for all of them.
DdiQueryTable s_queries;

using GetModeMetricProc = int (*)(uint32_t, uint32_t, uint32_t*);
using SetModeMetricProc = void (*)(uint32_t, uint32_t, uint32_t, uint32_t, int);
using GetModeProc = int (*)(uint32_t, uint32_t*);
using SetModeProc = void (*)(uint32_t, uint32_t, int);
using MarkResetProc = void (*)(uint32_t);
using GetTitleProc = const char* (*)(uint32_t);
using GetParentProc = void* (*)(uint32_t);
using AddCounterProc = void (*)(uint32_t, uint32_t);

// The cast is unchecked, so F must match the slot's real signature exactly; the compiler can't
// notice a wrong parameter list. An empty slot gives a null pointer, which is why the wrappers of
// optional slots test the slot before they call.
template <class F>
F Query(uint32_t slot) {
    return reinterpret_cast<F>(s_queries.slot[slot]);
}

// Pops empty slots off the end; with no context left the thread may change.
void TrimContexts() {
    // Gaps in the middle have to stay, since a context's position is its device index. For example
    // {null, A, null, null} shrinks to {null, A}, while {null, null} shrinks to nothing and also
    // releases the thread binding.
    while (!s_contexts.empty() && !s_contexts.back())
        s_contexts.pop_back();
    if (s_contexts.empty())
        s_threadId = 0;
}

// Needs the slot to exist already; DxDdiExecute grows the vector before it dispatches. The new
// context stays in its slot even if creation returns an error, so a later create or destroy record
// for the index is what frees it.
uint32_t CreateContext(uint32_t deviceIndex, const uint8_t* record) {
    auto* context = new DxContext{};
    delete s_contexts[deviceIndex];
    s_contexts[deviceIndex] = context;
    context->deviceIndex = deviceIndex;
    // The table must be in place before DxCmdCreateContext runs, so that any query made during
    // creation reaches the layer that sent this record.
    DxQueriesSet(DdiCmdRead<DdiCmdCreateDevice>(record).queries);
    return DxCmdCreateContext(context, record);
}

// The order matters: the destroy command works on the live object, its result is kept before the
// object is deleted, and the slot is cleared before TrimContexts, which pops only null slots. A
// slot left uncleared would hand a dangling pointer to the next DxGetContext.
uint32_t DestroyContext(uint32_t deviceIndex, DxContext* context) {
    const uint32_t result = DxCmdDestroyContext(context);
    delete context;
    s_contexts[deviceIndex] = nullptr;
    TrimContexts();
    return result;
}

// Commands that need their device index's context.
bool HasContext(const DxContext* context) {
    // The null test is repeated in the return value, so that a caller can still answer
    // DX_NO_DEVICE when execution goes on past the assertion.
    ASSERT_TEXT(context, "context");
    return context != nullptr;
}

}  // namespace

// Walks the buffer record by record, with IDxDdiDispatch telling how far to step. A failing record
// doesn't stop the walk: the next one still runs and its result replaces the earlier one, so an
// error in the middle of a buffer is not seen by the caller.
uint32_t DxDdiExecute(uint32_t deviceIndex, uint32_t bytes, const void* buffer) {
    const uint32_t threadId = GetCurrentThreadId();
    // The first call binds the back end to its thread. The binding lasts until TrimContexts finds
    // no context left.
    if (!s_threadId)
        s_threadId = threadId;
    ASSERT_TEXT(s_threadId == threadId, "s_threadId == threadId");
    // Makes room before any record is looked at, so a create record can store into its slot. Index
    // 2 on an empty vector gives three null slots.
    if (s_contexts.size() < size_t(deviceIndex) + 1)
        s_contexts.resize(size_t(deviceIndex) + 1, nullptr);
    // The pointer is taken from the slot again after each record, because a create record replaces
    // the object, and a destroy record frees it and may shorten the vector below this index.
    DxContext* context = s_contexts[deviceIndex];

    // The earlier precision is kept and put back after the loop, so the caller's own
    // floating-point work is unaffected. A new early return from the loop would have to restore it
    // too.
    const uint16_t precision = FpuSetPrecision(FPU_PRECISION_24);
    const auto* cursor = static_cast<const uint8_t*>(buffer);
    uint32_t remaining = bytes;
    // An empty buffer runs nothing and returns this value.
    uint32_t result = DX_OK;
    while (remaining > 0) {
        uint32_t step = 0;
        result = IDxDdiDispatch(deviceIndex, context, cursor, &step);
        // A lost device or a driver error is not passed on as a failure of the call. Code that
        // needs to know has to look at the context's devLost and driverError instead.
        if (result == DX_LOST || result == DX_DRIVER_ERROR)
            result = DX_OK;
        // A record can't be shorter than its own header; a smaller step would leave the cursor
        // inside the record that has just run.
        ASSERT_TEXT(step >= sizeof(DdiCmd), "cmd.bytes >= sizeof(DdiCmd)");
        cursor += step;
        // Clamped because remaining is unsigned: with 8 bytes left and a step of 12, a plain
        // subtraction would wrap to a huge count, while this gives 0 and ends the loop.
        remaining -= step < remaining ? step : remaining;
        // Records 12 and 5 replace or free the context; the caller sends them
        // alone or last, so the rest of the buffer keeps the one read above.
        context = deviceIndex < s_contexts.size() ? s_contexts[deviceIndex] : nullptr;
    }
    FpuSetPrecision(precision);
    return result;
}

// Works in two passes. The first switch takes the commands that must work without a context or
// that have their own rules for one; then the type is range-checked and the context required; the
// second switch takes the rest. A command that has to run before a device exists belongs in the
// first switch.
uint32_t IDxDdiDispatch(uint32_t deviceIndex, DxContext* context, const uint8_t* record,
                        uint32_t* step) {
    // The step is set before anything can return, so a rejected record is still skipped by its
    // full size.
    const DdiCmd header = DdiCmdRead<DdiCmd>(record);
    *step = header.bytes;
    switch (header.type) {
        case DDI_CMD_DRAW_BATCH: {
            // A batch carries its draw records behind its header, so the step becomes the size of
            // the whole. With a 16-byte header record and 64 bytes of draws, totalBytes is 80 and
            // the caller's loop never sees the draws one by one.
            const DdiCmdDrawBatch batch = DdiCmdRead<DdiCmdDrawBatch>(record);
            *step = batch.totalBytes;
            if (!HasContext(context))
                return DX_NO_DEVICE;
            // Both conditions are needed: with no scene open, the batch goes on to DxCmdLater even
            // when the device is lost or the driver has failed.
            if ((context->devLost || context->driverError) && context->inScene)
                return DX_OK;  // the whole batch is skipped
            return DxCmdLater(context, header.type, record);
        }
        // These belong inside a batch, whose step jumps over them. One that arrives here on its
        // own is stepped over without drawing and without an error result.
        case DDI_CMD_DRAW_TEXTURES:
        case DDI_CMD_DRAW_DYNASET:
        case DDI_CMD_DRAW_GEOSET:
            ASSERT_TEXT(false, "Encountered draw command outside of draw batch");
            return DX_OK;
        case DDI_CMD_DRAW_SHADER:
        case 19:
        case 31:
            return DX_FAILED;
        // Handled ahead of the context check, because this record is what makes the context.
        case DDI_CMD_CREATE_DEVICE:
            return CreateContext(deviceIndex, record);
        case DDI_CMD_ADAPTER_INFO: {
            const uint32_t result = DxCmdAdapterInfo(record);
            // This query may come before any device exists, and DxDdiExecute has by then grown the
            // vector and bound the thread for it. Trimming undoes both, so the device can still be
            // created on another thread.
            TrimContexts();
            return result;
        }
        case DDI_CMD_MODE_INFO:
            return DxCmdModeInfo(record);
        default:
            break;
    }
    // Checked before the context, so an unknown type gives DX_FAILED whether or not a device
    // exists. A new command numbered above this limit is refused here unless the first switch
    // handles it.
    if (header.type > DDI_CMD_UPDATE_TEXTURE)
        return DX_FAILED;
    if (!HasContext(context))
        return DX_NO_DEVICE;
    switch (header.type) {
        case DDI_CMD_CLEAR:
            return DxCmdClear(context, record);
        case DDI_CMD_DESTROY_WINDOW:
            return DxCmdDestroyWindow(context);
        // The context pointer is dead once this returns, so nothing may use it afterwards in this
        // function.
        case DDI_CMD_DESTROY_DEVICE:
            return DestroyContext(deviceIndex, context);
        case DDI_CMD_DISABLE_CAPS:
            return DxCmdDisableCaps(context, record);
        case DDI_CMD_GET_INFO:
            return DxCmdGetInfo(context, record);
        case DDI_CMD_GET_WINDOW:
            return DxCmdGetWindow(context, record);
        case DDI_CMD_WINDOW:
            return DxCmdWindow(context, record);
        case DDI_CMD_RESET:
            return DxCmdResetNow(context);
        case DDI_CMD_PERF_HUD:
            return DxCmdPerfDisplay(context, record);
        case DDI_CMD_END_FRAME:
            return DxCmdEndFrame(context, record);
        case DDI_CMD_APPLY_CHANGES:
            return DxCmdUpdate(context, DdiCmdRead<DdiCmdApplyChanges>(record).pending);
        case DDI_CMD_VALIDATE_MATERIAL:
            // A context can exist without a Direct3D device, so the device is tested separately.
            // DX_LOST from the next test reaches only direct callers of this function;
            // DxDdiExecute turns it into DX_OK.
            if (!context->device)
                return DX_NO_DEVICE;
            if (context->devLost)
                return DX_LOST;
            return DxCmdLater(context, header.type, record);
        // Every other type up to the limit goes to DxCmdLater, which is given the type to tell
        // them apart.
        default:
            return DxCmdLater(context, header.type, record);
    }
}

// Unlike DxDdiExecute this never grows the vector: an index past the end gives null, as an empty
// slot does. The pointer stays owned here and is good only until the next create or destroy record
// for that index.
DxContext* DxGetContext(uint32_t deviceIndex) {
    return deviceIndex < s_contexts.size() ? s_contexts[deviceIndex] : nullptr;
}

// Gives 0 while no thread is bound.
uint32_t DxGetBoundThread() {
    return s_threadId;
}

// --- The graphics layer's queries ---------------------------------------------------

void DxQueriesSet(const DdiQueryTable* table) {
    ASSERT(table);
    // Assigned by value, so replacing a procedure in the caller's table structure takes effect for
    // certain only after this is called again.
    s_queries = *table;
}

// Takes two queries: the device's current mode, then the metric for that mode. If the mode can't
// be had, the second is not made and *value is left as it was.
bool DxQueryModeMetric(const DxContext* context, uint32_t metric, uint32_t* value) {
    uint32_t mode;
    if (!DxQueryMode(context, &mode))
        return false;
    return Query<GetModeMetricProc>(DDI_QUERY_DEVICE_GET_MODE_METRIC)(context->deviceIndex, metric,
                                                                       value) != 0;
}

// The mode is named by the caller, not looked up as in DxQueryModeMetric, so a metric can be set
// for a mode that isn't the current one.
void DxSetModeMetric(const DxContext* context, uint32_t mode, uint32_t metric, uint32_t value,
                     int raise) {
    Query<SetModeMetricProc>(DDI_QUERY_DEVICE_SET_MODE_METRIC)(context->deviceIndex, mode, metric,
                                                               value, raise);
}

bool DxQueryMode(const DxContext* context, uint32_t* mode) {
    return Query<GetModeProc>(DDI_QUERY_DEVICE_GET_MODE)(context->deviceIndex, mode) != 0;
}

void DxSetMode(const DxContext* context, uint32_t mode, int allChanged) {
    Query<SetModeProc>(DDI_QUERY_DEVICE_SET_MODE)(context->deviceIndex, mode, allChanged);
}

void DxMarkReset(const DxContext* context) {
    Query<MarkResetProc>(DDI_QUERY_DEVICE_MARK_RESET)(context->deviceIndex);
}

const char* DxQueryTitle(const DxContext* context) {
    return Query<GetTitleProc>(DDI_QUERY_DEVICE_GET_TITLE)(context->deviceIndex);
}

HWND DxQueryParentWindow(const DxContext* context) {
    return static_cast<HWND>(
        Query<GetParentProc>(DDI_QUERY_DEVICE_GET_PARENT_WINDOW)(context->deviceIndex));
}

void DxAddCounter(uint32_t counter, uint32_t amount) {
    // An optional slot: with no procedure in it, the amount is dropped silently. Counters take no
    // device index, so they are not kept apart by device here.
    if (s_queries.slot[DDI_QUERY_PERF_ADD_COUNTER])
        Query<AddCounterProc>(DDI_QUERY_PERF_ADD_COUNTER)(counter, amount);
}

// --- Geometry and material queries ---------------------------------------------------

void DxQueryGeosetIndices(uint32_t id, uint32_t* count, const uint16_t** indices,
                          uint32_t* usedVertices) {
    using Proc = void (*)(uint32_t, uint32_t*, const uint16_t**, uint32_t*);
    // No defaults are written first, so the outputs hold only what the layer's procedure stores.
    // The slot must be filled, as there is no test for an empty one.
    Query<Proc>(DDI_QUERY_GEOSET_GET_INDICES)(id, count, indices, usedVertices);
}

void DxQueryGeosetVertices(uint32_t id, uint32_t* count, const void** vertices, uint32_t* grfvf) {
    using Proc = void (*)(uint32_t, uint32_t*, const void**, uint32_t*);
    Query<Proc>(DDI_QUERY_GEOSET_GET_VERTICES)(id, count, vertices, grfvf);
}

uint32_t DxQueryDynasetFormat(uint32_t id) {
    return Query<uint32_t (*)(uint32_t)>(DDI_QUERY_DYNASET_GET_FORMAT)(id);
}

uint32_t DxQueryDynasetIndexCount(uint32_t id) {
    return Query<uint32_t (*)(uint32_t)>(DDI_QUERY_DYNASET_GET_INDEX_COUNT)(id);
}

uint32_t DxQueryDynasetVertexCount(uint32_t id) {
    return Query<uint32_t (*)(uint32_t)>(DDI_QUERY_DYNASET_GET_VERTEX_COUNT)(id);
}

void DxQueryDynasetFill(uint32_t vertexCount, void* vertices, uint32_t grfvf, uint32_t indexCount,
                        uint16_t* indices, uint32_t dynasetId, uint32_t viewId,
                        const void* matrices, uint32_t* transformed, uint32_t itemFlags) {
    using Proc = void (*)(uint32_t, void*, uint32_t, uint32_t, uint16_t*, uint32_t, uint32_t,
                          const void*, uint32_t*, uint32_t);
    // All ten arguments go through in the declared order. Several neighbours share the type
    // uint32_t, so two swapped by mistake would still compile.
    Query<Proc>(DDI_QUERY_DYNASET_FILL)(vertexCount, vertices, grfvf, indexCount, indices,
                                        dynasetId, viewId, matrices, transformed, itemFlags);
}

void DxQueryFvfConvert(void* dest, uint32_t destFvf, const void* source, uint32_t sourceFvf,
                       uint32_t count, const void* matrices) {
    using Proc = void (*)(void*, uint32_t, const void*, uint32_t, uint32_t, const void*);
    Query<Proc>(DDI_QUERY_FVF_CONVERT)(dest, destFvf, source, sourceFvf, count, matrices);
}

void DxQueryPlaneDistances(float* out, const void* vertices, uint32_t grfvf, uint32_t count,
                           const float (*planes)[4]) {
    using Proc = void (*)(float*, const void*, uint32_t, uint32_t, const float (*)[4]);
    Query<Proc>(DDI_QUERY_FVF_PLANE_DISTANCES)(out, vertices, grfvf, count, planes);
}

const void* DxQuerySubmodelMatrices(uint32_t modelId, uint32_t submodel) {
    using Proc = void (*)(uint32_t, uint32_t, const void**);
    // Starts as null, so the caller gets null and not a stray pointer if the procedure stores
    // nothing.
    const void* matrices = nullptr;
    Query<Proc>(DDI_QUERY_MODEL_GET_SUBMODEL_MATRIX)(modelId, submodel, &matrices);
    return matrices;
}

// The declaration reads as a function returning a pointer to rows of four floats, one row for each
// plane, so planes[i][3] is the last number of plane i.
const float (*DxQueryDepthPlanes(uint32_t viewId, uint32_t modelId, uint32_t submodel))[4] {
    using Proc = void (*)(uint32_t, uint32_t, uint32_t, const float (**)[4]);
    const float (*planes)[4] = nullptr;
    Query<Proc>(DDI_QUERY_VIEW_GET_SUBMODEL_DEPTH_PLANES)(viewId, modelId, submodel, &planes);
    return planes;
}

void DxQueryMarkDevice(const DxContext* context, uint32_t type, uint32_t id) {
    using Proc = void (*)(uint32_t, uint32_t, uint32_t);
    if (s_queries.slot[DDI_QUERY_ID_MARK_DEVICE])
        Query<Proc>(DDI_QUERY_ID_MARK_DEVICE)(context->deviceIndex, type, id);
}

// The whole structure is cleared before the call, so a field the layer doesn't fill reads as zero
// or null.
void DxQueryPerfGraphData(uint32_t graphId, DxPerfGraphData* data) {
    using Proc = void (*)(uint32_t, const wchar_t**, uint32_t*, const wchar_t* const**,
                          const uint32_t**, const float**, uint32_t*, const wchar_t* const**,
                          uint32_t*);
    *data = DxPerfGraphData{};
    Query<Proc>(DDI_QUERY_PERF_GRAPH_GET_DATA)(graphId, &data->title, &data->seriesCount,
                                               &data->seriesNames, &data->seriesColors,
                                               &data->range, &data->toggleCount,
                                               &data->toggleNames, &data->toggleMask);
}

void DxQueryPerfGraphSetToggles(uint32_t graphId, uint32_t mask) {
    Query<void (*)(uint32_t, uint32_t)>(DDI_QUERY_PERF_GRAPH_SET_TOGGLES)(graphId, mask);
}

bool DxQueryMaterialIsBinary(uint32_t shaderId) {
    // A layer without compiled shaders leaves the slot empty.
    if (!s_queries.slot[DDI_QUERY_MATERIAL_IS_BINARY])
        return false;
    return Query<int (*)(uint32_t)>(DDI_QUERY_MATERIAL_IS_BINARY)(shaderId) != 0;
}

const uint8_t* DxQueryShaderBinary(uint32_t shaderId, uint32_t* materialFlags,
                                   uint32_t* transformCount, const uint32_t** transforms) {
    using Proc = const void* (*)(uint32_t, uint32_t, uint32_t*, uint32_t*, const uint32_t**);
    *materialFlags = 0;
    *transformCount = 0;
    *transforms = nullptr;
    // The outputs already have their defaults here, so a caller without this slot sees null, no
    // flags and no transforms. Null can also come from the procedure itself; the two cases look
    // the same to the caller.
    if (!s_queries.slot[DDI_QUERY_MATERIAL_GET_SHADER_BINARY])
        return nullptr;
    return static_cast<const uint8_t*>(Query<Proc>(DDI_QUERY_MATERIAL_GET_SHADER_BINARY)(
        shaderId, 0x53395844u, materialFlags, transformCount, transforms));
}

int DxQueryPassState(uint32_t shaderId, uint32_t pass, uint32_t* stageCounts, DxStageDef* records,
                     uint32_t* shaderFlags, uint32_t* lastPass) {
    using Proc = int (*)(uint32_t, uint32_t, uint32_t*, DxStageDef*, uint32_t*, uint32_t*);
    // The layer's int is handed back unchanged, not reduced to a bool as in the neighbouring
    // queries.
    return Query<Proc>(DDI_QUERY_MATERIAL_GET_PASS_STATE)(shaderId, pass, stageCounts, records,
                                                          shaderFlags, lastPass);
}

bool DxQueryMaterialProgram(uint32_t programId, bool vertex, uint32_t* byteCount,
                            const void** bytes, uint32_t* constantCount,
                            const char* const** constantNames) {
    using Proc = void (*)(uint32_t, uint32_t*, const void**, uint32_t*, const char* const**);
    *byteCount = 0;
    *bytes = nullptr;
    *constantCount = 0;
    *constantNames = nullptr;
    // Vertex and pixel programs come from separate slots with one signature, so the choice of slot
    // is the only difference between them.
    const uint32_t slot =
        vertex ? DDI_QUERY_MATERIAL_PROGRAM_GET_VERTEX : DDI_QUERY_MATERIAL_PROGRAM_GET;
    if (!s_queries.slot[slot])
        return false;
    Query<Proc>(slot)(programId, byteCount, bytes, constantCount, constantNames);
    // The procedure returns nothing, so success is read from the pointer, which was set to null
    // before the call.
    return *bytes != nullptr;
}

uint32_t DxQueryConstId(const char* name, uint32_t registers) {
    return Query<uint32_t (*)(const char*, uint32_t)>(DDI_QUERY_MATERIAL_CONST_GET_EX)(name,
                                                                                    registers);
}

void DxQueryDeviceConstants(const DxContext* context, uint32_t* count, const float** constants) {
    *count = 0;
    *constants = nullptr;
    // Without this slot the caller sees a count of 0 and a null pointer, the same as a device with
    // no constants.
    if (s_queries.slot[DDI_QUERY_DEVICE_GET_CONSTANTS]) {
        using Proc = void (*)(uint32_t, uint32_t*, const float**);
        Query<Proc>(DDI_QUERY_DEVICE_GET_CONSTANTS)(context->deviceIndex, count, constants);
    }
}

// --- Texture queries -------------------------------------------------------------

uint32_t DxQueryTextureType(uint32_t id) {
    return Query<uint32_t (*)(uint32_t)>(DDI_QUERY_TEXTURE_GET_TYPE)(id);
}

void DxQueryTextureInfo(uint32_t id, uint32_t dims[2], uint32_t* levels, uint32_t* flags) {
    using Proc = void (*)(uint32_t, uint32_t*, uint32_t*, uint32_t*);
    Query<Proc>(DDI_QUERY_TEXTURE_GET_INFO)(id, dims, levels, flags);
}

bool DxQueryTextureFormat(uint32_t id, uint32_t alternative, uint32_t* format, uint32_t* bits) {
    using Proc = int (*)(uint32_t, uint32_t, uint32_t*, uint32_t*);
    return Query<Proc>(DDI_QUERY_TEXTURE_GET_FORMAT)(id, alternative, format, bits) != 0;
}

void DxQueryTextureBlt(uint32_t id, void* bits, uint32_t format, uint32_t pitch, uint32_t level) {
    using Proc = void (*)(uint32_t, void*, uint32_t, uint32_t, uint32_t);
    Query<Proc>(DDI_QUERY_TEXTURE_BLT)(id, bits, format, pitch, level);
}

void DxQueryTextureBltRect(uint32_t id, void* const* bits, uint32_t format, const uint32_t pos[2],
                           const uint32_t dims[2], const uint32_t* pitches, const uint32_t rect[4],
                           uint32_t levels) {
    using Proc = void (*)(uint32_t, void* const*, uint32_t, const Coord2u*, const Coord2u*,
                          const uint32_t*, const Rect2u*, uint32_t);
    // The loose arrays are packed into the structures the layer's procedure takes. They live on
    // this stack frame, so the procedure may read them only during the call.
    const Coord2u destPos = {pos[0], pos[1]};
    const Coord2u destDims = {dims[0], dims[1]};
    const Rect2u sourceRect = {rect[0], rect[1], rect[2], rect[3]};
    Query<Proc>(DDI_QUERY_TEXTURE_BLT_RECT)(id, bits, format, &destPos, &destDims, pitches,
                                            &sourceRect, levels);
}

void DxQueryTextureCubeBlt(uint32_t id, uint32_t face, void* bits, uint32_t format, uint32_t pitch,
                           uint32_t level) {
    using Proc = void (*)(uint32_t, uint32_t, void*, uint32_t, uint32_t, uint32_t);
    Query<Proc>(DDI_QUERY_TEXTURE_CUBE_BLT)(id, face, bits, format, pitch, level);
}

void DxQueryTextureOnTransfer(uint32_t id) {
    // Optional: a layer that has nothing to release can leave the slot empty.
    if (s_queries.slot[DDI_QUERY_TEXTURE_RELEASE_BITS])
        Query<void (*)(uint32_t)>(DDI_QUERY_TEXTURE_RELEASE_BITS)(id);
}

// --- Draw-batch queries -------------------------------------------------------------

void DxQueryIdList(uint32_t listId, uint32_t* count, const uint32_t** ids) {
    using Proc = void (*)(uint32_t, uint32_t*, const uint32_t**);
    *count = 0;
    *ids = nullptr;
    // An id the procedure stores nothing for reads as an empty list, because count and pointer
    // were reset first.
    Query<Proc>(DDI_QUERY_ID_LIST_GET)(listId, count, ids);
}

void DxQueryViewMatrices(uint32_t viewId, const float** view, const float** projection,
                         const float** eye) {
    using Proc = void (*)(uint32_t, const float**, const float**, const float**);
    // Here the three pointers are not reset first, unlike in the matrix queries below, so the
    // caller can't take null as a sign of an unknown view unless it sets them itself.
    Query<Proc>(DDI_QUERY_VIEW_GET_MATRICES)(viewId, view, projection, eye);
}

void DxQuerySubmodelMatrices4(uint32_t modelId, uint32_t submodel, uint32_t* count,
                              const float** matrices) {
    using Proc = void (*)(uint32_t, uint32_t, uint32_t*, const float**);
    *count = 0;
    *matrices = nullptr;
    Query<Proc>(DDI_QUERY_MODEL_GET_SUBMODEL_MATRICES4)(modelId, submodel, count, matrices);
}

void DxQueryTexTransforms(uint32_t modelId, uint32_t count, const int32_t* indices,
                          const uint32_t* full, const float** out) {
    using Proc = void (*)(uint32_t, uint32_t, const int32_t*, const uint32_t*, const float**);
    *out = nullptr;
    // The output is a single pointer, null unless the procedure stores one; count describes the
    // index input and is not changed.
    Query<Proc>(DDI_QUERY_MODEL_GET_TEX_TRANSFORMS4)(modelId, count, indices, full, out);
}

void DxQueryExtraMatrices2(uint32_t modelId, uint32_t count, const int32_t* indices,
                           const float** out) {
    using Proc = void (*)(uint32_t, uint32_t, const int32_t*, const float**);
    *out = nullptr;
    Query<Proc>(DDI_QUERY_MODEL_GET_EXTRA_MATRICES2)(modelId, count, indices, out);
}
