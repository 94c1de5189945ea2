// Vertex and index buffers: ranges sub-allocated from shared 256 KB buffers
// (or a buffer of their own when large), the geosets' converted geometry
// cached per geoset id, the dynasets' and the depth-sorted index lists'
// geometry rebuilt each frame in recycled dynamic buffers, and the upkeep at
// the end of each frame that ages, recycles and compacts the buffers.
#include <algorithm>
#include <cstring>

#include "base/os/osalloc.h"
#include "base/os/oserr.h"
#include "engine/gr/dx9/dx9_int.h"
#include "engine/gr/gr.h"
#include "engine/gr/grfvf.h"

// Each list threads through a link member inside its objects, so the offset must be set before
// anything is linked. The four kind lists share kindLink because a buffer joins at most one of
// them, while an allocation can sit on allAllocations and pendingRelease at once and so needs two
// links.
DxBufferAllocator::DxBufferAllocator() : frame(1) {
    allAllocations.SetLinkOffset(LIST_LINK_OFFSET(DxBufferAlloc, allLink));
    pendingRelease.SetLinkOffset(LIST_LINK_OFFSET(DxBufferAlloc, pendingLink));
    allBuffers.SetLinkOffset(LIST_LINK_OFFSET(DxBuffer, allLink));
    sharedIndexBuffers.SetLinkOffset(LIST_LINK_OFFSET(DxBuffer, kindLink));
    dedicatedIndexBuffers.SetLinkOffset(LIST_LINK_OFFSET(DxBuffer, kindLink));
    sharedVertexBuffers.SetLinkOffset(LIST_LINK_OFFSET(DxBuffer, kindLink));
    dedicatedVertexBuffers.SetLinkOffset(LIST_LINK_OFFSET(DxBuffer, kindLink));
}

namespace {

// Covers the three depth-sort modes 0x20000, 0x40000 and 0x80000 of an item's instanceFlags. The
// model flag below with the value 0x80000 is tested against modelFlags, a different word, so the
// two don't clash.
constexpr uint32_t SORT_MASK = 0xE0000;
constexpr uint32_t MODEL_FLAG_NORMALS_UNLESS_DIFFUSE = 0x80000;
constexpr uint32_t MODEL_FLAG_NORMALS = 0x100000;
constexpr uint32_t MODEL_FLAG_TANGENT_FRAME = 0x200000;

// Scratch of the depth sort, reused by every draw.
std::vector<uint16_t> s_sortIndices;
// Holds one depth per vertex, indexed by the values in s_sortIndices. Both vectors keep their
// capacity between draws, which saves an allocation per sorted geoset.
std::vector<float> s_sortDepths;

// Created on first use. DxBufferFreeAll deletes the allocator and nulls the pointer, so the next
// call here starts again with empty lists and frame 1.
DxBufferAllocator* Allocator(DxContext* context) {
    if (!context->bufferAllocator)
        context->bufferAllocator = new DxBufferAllocator;
    return context->bufferAllocator;
}

// The guard is written at allocation and overwritten with BUFFER_GUARD_RELEASED just before the
// delete, so an owner that kept a stale pointer can be caught here.
void CheckGuard(const DxBufferAlloc* alloc) {
    ASSERT_TEXT(alloc->guardValue == BUFFER_GUARD_VALUE, "alloc->guardValue == BUFFER_GUARD_VALUE");
}

// Drops a buffer: its allocations lose it, their owners rebuild them.
void DestroyBuffer(DxBuffer* buffer) {
    // The allocation objects outlive the buffer. A null buffer pointer is the signal
    // DxBufferBuildGeoset looks for to refill a cached geoset.
    while (DxBufferAlloc* alloc = buffer->allocations.Head()) {
        buffer->allocations.Unlink(alloc);
        alloc->buffer = nullptr;
    }
    buffer->allLink.Unlink();
    buffer->kindLink.Unlink();
    if (buffer->vertexBuffer)
        buffer->vertexBuffer->Release();
    if (buffer->indexBuffer)
        buffer->indexBuffer->Release();
    delete buffer;
}

// Tries up to three times: in the default pool, again there after evicting managed resources, then
// in system memory. Returns null when all of these fail, with nothing left on the lists.
DxBuffer* CreateBuffer(DxContext* context, TList<DxBuffer>* kindList, uint32_t size, bool isVertex,
                       bool dynamic) {
    DxBufferAllocator* allocator = Allocator(context);
    auto* buffer = new DxBuffer{};
    buffer->allocations.SetLinkOffset(LIST_LINK_OFFSET(DxBufferAlloc, ringLink));
    buffer->size = size;
    buffer->dynamic = dynamic;
    buffer->lastUse = allocator->frame;
    allocator->allBuffers.Link(buffer, LIST_LINK_BEFORE, nullptr);

    // Buffers with dynamic == false get D3DUSAGE_DYNAMIC too, because Direct3D accepts the DISCARD
    // and NOOVERWRITE lock flags only on such buffers, and both DxBufferLock and Compact use them
    // on static ones.
    DWORD usage = D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC;
    if (context->softwareVertexProcessing)
        usage |= D3DUSAGE_SOFTWAREPROCESSING;
    D3DPOOL pool = D3DPOOL_DEFAULT;
    HRESULT result = E_FAIL;
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (attempt == 1)
            context->device->EvictManagedResources();
        if (attempt == 2)
            pool = D3DPOOL_SYSTEMMEM;
        if (isVertex) {
            result = context->device->CreateVertexBuffer(size, usage, 0, pool,
                                                         &buffer->vertexBuffer, nullptr);
        } else {
            result = context->device->CreateIndexBuffer(size, usage, D3DFMT_INDEX16, pool,
                                                        &buffer->indexBuffer, nullptr);
        }
        // A driver internal error ends the attempts at once, since more memory would not cure it;
        // it is recorded in driverError below.
        if (SUCCEEDED(result) || result == D3DERR_DRIVERINTERNALERROR)
            break;
    }
    if (FAILED(result)) {
        // Nulled so that DestroyBuffer has no interface to release. The buffer is already on
        // allBuffers at this point but not yet on a kind list.
        buffer->vertexBuffer = nullptr;
        buffer->indexBuffer = nullptr;
        DestroyBuffer(buffer);
        if (result == D3DERR_DRIVERINTERNALERROR)
            context->driverError = 1;
        if (result == E_OUTOFMEMORY)
            MemOutOfMemory(__FILE__, __LINE__);
        return nullptr;
    }
    // Linked only after creation succeeded, so the search in DxBufferAllocate meets only buffers
    // with a device object behind them.
    kindList->Link(buffer, LIST_LINK_BEFORE, nullptr);
    return buffer;
}

// fill is the high-water mark and live the bytes still held. The pad is charged to the allocation,
// so its release subtracts exactly what was added: with fill 100, pad 8 and used 120, offset
// becomes 108, reserved 128 and fill 228. The caller must have checked that the range fits.
void Place(DxBuffer* buffer, DxBufferAlloc* alloc, uint32_t pad) {
    alloc->buffer = buffer;
    alloc->offset = buffer->fill + pad;
    alloc->reserved = alloc->used + pad;
    buffer->live += alloc->reserved;
    buffer->fill += alloc->reserved;
    buffer->allocations.Link(alloc, LIST_LINK_BEFORE, nullptr);
}

// Every live range of the buffer is forgotten and its space handed out again.
void Compact(DxBuffer* buffer) {
    while (DxBufferAlloc* alloc = buffer->allocations.Head()) {
        buffer->allocations.Unlink(alloc);
        alloc->buffer = nullptr;
    }
    // Offsets start from zero again only because the loop above has detached every allocation; a
    // range still attached would be overwritten by the next one placed.
    buffer->fill = 0;
    buffer->live = 0;
    // A discarding lock of the whole buffer gives it fresh storage while the GPU may still read
    // the old. It has to happen here, because DxBufferLock locks static buffers with NOOVERWRITE,
    // which promises that no data in use is touched.
    void* bits = nullptr;
    if (buffer->vertexBuffer && SUCCEEDED(buffer->vertexBuffer->Lock(0, 0, &bits, D3DLOCK_DISCARD)))
        buffer->vertexBuffer->Unlock();
    if (buffer->indexBuffer && SUCCEEDED(buffer->indexBuffer->Lock(0, 0, &bits, D3DLOCK_DISCARD)))
        buffer->indexBuffer->Unlock();
}

// Bytes of one vertex of a graphics-layer format, as its converter lays it.
uint32_t GrVertexSize(uint32_t grfvf) {
    // Bits 0 to 6 index this table and bits 8 to 15 add 8 bytes each; bit 7 adds nothing. For
    // example 0x105 has bits 0, 2 and 8 set, giving 12 + 12 + 8 = 32 bytes.
    static const uint8_t SIZES[7] = {12, 4, 12, 4, 12, 12, 12};
    uint32_t size = 0;
    for (uint32_t bit = 0; bit < 7; ++bit) {
        if (grfvf & (1u << bit))
            size += SIZES[bit];
    }
    for (uint32_t bit = 8; bit < 16; ++bit) {
        if (grfvf & (1u << bit))
            size += 8;
    }
    return size;
}

// The format the device gets for a geoset's source format and material.
uint32_t TargetFormat(uint32_t source, uint32_t modelFlags) {
    uint32_t target = source;
    if ((modelFlags & MODEL_FLAG_NORMALS_UNLESS_DIFFUSE) && !(target & GR_FVF_DIFFUSE))
        target |= GR_FVF_NORMAL;
    if (modelFlags & MODEL_FLAG_NORMALS)
        target |= GR_FVF_NORMAL;
    const uint32_t frame = GR_FVF_NORMAL | GR_FVF_TANGENT | GR_FVF_BITANGENT;
    // Runs after the normal was added, since that normal can complete the separate normal, tangent
    // and bitangent set. The three are replaced by the packed frame, unless the format already has
    // a packed frame and not all three separate vectors.
    if ((modelFlags & MODEL_FLAG_TANGENT_FRAME) &&
        (!(target & GR_FVF_PACKED_FRAME) || (target & frame) == frame)) {
        target = (target & ~frame) | GR_FVF_PACKED_FRAME;
    }
    return target;
}

// The sortable bits of a float: the order of the values, with -0 as +0.
uint32_t OrderedBits(float value) {
    if (value == 0.0f)
        value = 0.0f;
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    // Negative values are inverted, positive ones get the top bit, so unsigned comparison follows
    // the float order: -2 gives 0x3FFFFFFF, -1 gives 0x407FFFFF, 0 gives 0x80000000 and 1 gives
    // 0xBF800000.
    return (bits & 0x80000000u) ? ~bits : bits | 0x80000000u;
}

// Carries the indices along with the key, so the sort moves whole triangles and the result can be
// copied straight back over the index list.
struct SortTriangle {
    uint32_t key;
    uint16_t index[3];
};

}  // namespace

// Reserves space for count elements but writes nothing; the caller fills the range between
// DxBufferLock and DxBufferUnlock. A null return means no buffer could be created and leaves
// nothing to clean up.
DxBufferAlloc* DxBufferAllocate(DxContext* context, bool isVertex, uint32_t stride, uint32_t count,
                                bool dynamic) {
    ASSERT(stride);
    DxBufferAllocator* allocator = Allocator(context);
    auto* alloc = new DxBufferAlloc{};
    alloc->guardValue = BUFFER_GUARD_VALUE;
    alloc->stride = stride;
    alloc->used = stride * count;
    allocator->allAllocations.Link(alloc, LIST_LINK_BEFORE, nullptr);
    // A dynamic allocation is queued for release at birth and lives until the next
    // DxBufferFrameUpkeep. Its user therefore never releases it, not even on an error path, and
    // must not keep the pointer beyond the frame.
    if (dynamic)
        allocator->pendingRelease.Link(alloc, LIST_LINK_BEFORE, nullptr);

    // Small requests take the first shared buffer with room, or open a new one; larger ones get a
    // buffer of exactly their size.
    if (alloc->used < DX_SHARED_LIMIT) {
        TList<DxBuffer>& list =
            isVertex ? allocator->sharedVertexBuffers : allocator->sharedIndexBuffers;
        for (DxBuffer* buffer = list.Head(); buffer; buffer = list.Next(buffer)) {
            // Rounds the start up to a multiple of the stride, because draws address the range by
            // element number. With fill 100 and stride 12 the pad is (12 - 4) % 12 = 8, so the
            // range starts at 108, element 9; a fill of 96 needs no pad.
            const uint32_t pad = (stride - buffer->fill % stride) % stride;
            // Static and dynamic ranges must not share a buffer, since the upkeep resets the fill
            // of a dynamic buffer each frame and would hand out static ranges again.
            if (buffer->dynamic == uint32_t(dynamic) &&
                buffer->size - buffer->fill >= alloc->used + pad) {
                Place(buffer, alloc, pad);
                return alloc;
            }
        }
        if (DxBuffer* buffer = CreateBuffer(context, &list, DX_SHARED_BUFFER_BYTES, isVertex, dynamic)) {
            Place(buffer, alloc, 0);
            return alloc;
        }
    } else {
        TList<DxBuffer>& list =
            isVertex ? allocator->dedicatedVertexBuffers : allocator->dedicatedIndexBuffers;
        // With no pad, reserved equals the buffer's size here, which is how DxBufferFrameUpkeep
        // knows to destroy the buffer together with its allocation.
        if (DxBuffer* buffer = CreateBuffer(context, &list, alloc->used, isVertex, dynamic)) {
            Place(buffer, alloc, 0);
            return alloc;
        }
    }
    alloc->allLink.Unlink();
    alloc->pendingLink.Unlink();
    delete alloc;
    return nullptr;
}

// Maps just the allocation's own range. On a null return the buffer is not locked, so
// DxBufferUnlock must not follow.
void* DxBufferLock(DxContext* context, DxBufferAlloc* alloc) {
    CheckGuard(alloc);
    DxBuffer* buffer = alloc->buffer;
    ASSERT(buffer);
    const uint32_t frame = Allocator(context)->frame;
    // The first lock of a dynamic buffer in a frame discards last frame's contents. Later locks in
    // that frame must not, or they would lose ranges already written; NOOVERWRITE suits them
    // because each range is new.
    DWORD flags = (buffer->dynamic && buffer->lastLock != frame)
                      ? D3DLOCK_DISCARD | D3DLOCK_NOSYSLOCK
                      : D3DLOCK_NOOVERWRITE | D3DLOCK_NOSYSLOCK;
    // Without flags the lock is a plain one, which may wait for the GPU but makes no promise about
    // which data is in use.
    if (context->info.compatFlags & DX_COMPAT_NO_LOCK_FLAGS)
        flags = 0;
    void* bits = nullptr;
    const HRESULT result =
        buffer->vertexBuffer
            ? buffer->vertexBuffer->Lock(alloc->offset, alloc->used, &bits, flags)
            : buffer->indexBuffer->Lock(alloc->offset, alloc->used, &bits, flags);
    if (FAILED(result)) {
        if (result == D3DERR_DRIVERINTERNALERROR)
            context->driverError = 1;
        return nullptr;
    }
    // Set only after success, so a failed first lock leaves the next attempt in the frame still
    // discarding.
    buffer->lastLock = frame;
    return bits;
}

void DxBufferUnlock(DxBufferAlloc* alloc) {
    CheckGuard(alloc);
    DxBuffer* buffer = alloc->buffer;
    if (buffer->vertexBuffer)
        buffer->vertexBuffer->Unlock();
    else
        buffer->indexBuffer->Unlock();
}

// Only queues the allocation, so draws of the current frame can still use it; DxBufferFrameUpkeep
// frees it. The owner must drop its own pointer now, as the object will be deleted.
void DxBufferReleaseLater(DxContext* context, DxBufferAlloc* alloc) {
    CheckGuard(alloc);
    Allocator(context)->pendingRelease.Link(alloc, LIST_LINK_BEFORE, nullptr);
}

void DxBufferRange(const DxBufferAlloc* alloc, uint32_t* first, uint32_t* count) {
    // The pad chosen in DxBufferAllocate makes this hold. Offset 108 and used 120 with stride 12
    // give first 9 and count 10.
    ASSERT_TEXT((alloc->offset % alloc->stride) == 0, "(alloc->offset % alloc->stride) == 0");
    ASSERT_TEXT((alloc->used % alloc->stride) == 0, "(alloc->used % alloc->stride) == 0");
    *first = alloc->offset / alloc->stride;
    *count = alloc->used / alloc->stride;
}

// Restarts the buffer's age for the upkeep, so a buffer touched by its draws isn't destroyed for
// disuse. The allocation must still have its buffer.
void DxBufferTouch(DxContext* context, DxBufferAlloc* alloc) {
    CheckGuard(alloc);
    DxBufferAllocator* allocator = Allocator(context);
    DxBuffer* buffer = alloc->buffer;
    buffer->lastUse = allocator->frame;
    allocator->allBuffers.Link(buffer, LIST_LINK_BEFORE, nullptr);
}

// The stream is bound from byte 0 rather than from the allocation's offset. Allocations with the
// same buffer and stride then need no new device call; the draw picks its range by element number
// from DxBufferRange.
void DxBufferSetStream(DxContext* context, const DxBufferAlloc* alloc) {
    CheckGuard(alloc);
    IDirect3DVertexBuffer9* vb = alloc->buffer->vertexBuffer;
    if (context->selected.vertexBuffer == vb && context->selected.stride == alloc->stride)
        return;
    DxCheck(context->device->SetStreamSource(0, vb, 0, alloc->stride));
    context->selected.vertexBuffer = vb;
    context->selected.stride = alloc->stride;
}

void DxBufferSetIndices(DxContext* context, const DxBufferAlloc* alloc) {
    CheckGuard(alloc);
    IDirect3DIndexBuffer9* ib = alloc->buffer->indexBuffer;
    // No stride to compare, as index buffers are all created with 16-bit indices.
    if (context->selected.indexBuffer == ib)
        return;
    DxCheck(context->device->SetIndices(ib));
    context->selected.indexBuffer = ib;
}

// Sorts whole triangles in place by descending key. Every index must be below the number of
// depths; one or two indices left over after the last full triangle stay where they are.
void DxBufferSortTriangles(uint16_t* indices, uint32_t indexCount, const float* depths,
                           uint32_t mode) {
    const uint32_t triangles = indexCount / 3;
    std::vector<SortTriangle> order(triangles);
    for (uint32_t t = 0; t < triangles; ++t) {
        const uint16_t* tri = indices + 3 * t;
        const float a = depths[tri[0]], b = depths[tri[1]], c = depths[tri[2]];
        float key;
        // The lowest mode bit set wins. Corner depths 1, 2 and 6 give 1 for the minimum, 9 for the
        // sum and 6 for the maximum; the sum orders triangles as their mean would, without the
        // division.
        if (mode & 0x20000)
            key = std::min(a, std::min(b, c));
        else if (mode & 0x40000)
            key = a + b + c;
        else if (mode & 0x80000)
            key = std::max(a, std::max(b, c));
        else {
            ASSERT_TEXT(false, "func");
            key = 0;
        }
        order[t] = SortTriangle{OrderedBits(key), {tri[0], tri[1], tri[2]}};
    }
    std::sort(order.begin(), order.end(), [](const SortTriangle& x, const SortTriangle& y) {
        if (x.key != y.key)
            return x.key > y.key;
        // Equal keys fall back to the indices, so triangles at the same depth keep one order from
        // frame to frame instead of depending on std::sort, which isn't stable.
        if (x.index[0] != y.index[0])
            return x.index[0] < y.index[0];
        if (x.index[1] != y.index[1])
            return x.index[1] < y.index[1];
        return x.index[2] < y.index[2];
    });
    for (uint32_t t = 0; t < triangles; ++t)
        std::memcpy(indices + 3 * t, order[t].index, 6);
}

// Vertices and indices are cached and rebuilt independently, so one side can come from the tables
// while the other is refilled. On false, out may be partly set and must not be drawn.
bool DxBufferBuildGeoset(DxContext* context, uint32_t modelFlags, const DdiCmdDrawGeometry& item,
                         DxGeometry* out) {
    const uint32_t id = item.geometryId;
    if (context->geosetVertexBuffers.size() <= id)
        context->geosetVertexBuffers.resize(size_t(id) + 1, DxGeosetVertexEntry{});
    if (context->geosetIndexBuffers.size() <= id)
        context->geosetIndexBuffers.resize(size_t(id) + 1, DxGeosetIndexEntry{});
    // Taken after both resizes, which can move the elements. Nothing further down resizes the
    // tables, so the references hold to the end.
    DxGeosetVertexEntry& geosetVb = context->geosetVertexBuffers[id];
    DxGeosetIndexEntry& geosetIb = context->geosetIndexBuffers[id];
    const uint32_t sortMode = item.instanceFlags & SORT_MASK;

    *out = DxGeometry{};
    bool rebuildVertices = true;
    if (geosetVb.alloc) {
        ASSERT_TEXT(geosetVb.alloc->guardValue == BUFFER_GUARD_VALUE,
                    "vbAlloc->guardValue == BUFFER_GUARD_VALUE");
        ASSERT(geosetVb.alloc->fvf);
        if (geosetVb.alloc->buffer) {
            out->vertices = geosetVb.alloc;
            out->fvf = geosetVb.fvf;
            out->dynamic = geosetVb.dynamic;
            out->transformed = geosetVb.dynamic;
            rebuildVertices = false;
        } else {
            // The entry outlived its buffer, which was aged out or compacted. The old allocation
            // is queued for deletion and the entry cleared, so the rebuild below starts from an
            // empty slot.
            DxBufferReleaseLater(context, geosetVb.alloc);
            geosetVb = DxGeosetVertexEntry{};
        }
    }
    bool rebuildIndices = true;
    if (geosetIb.alloc) {
        ASSERT_TEXT(geosetIb.alloc->guardValue == BUFFER_GUARD_VALUE,
                    "ibAlloc->guardValue == BUFFER_GUARD_VALUE");
        ASSERT(geosetIb.alloc->fvf == 0);
        // A depth-sorted draw can't use the cached order, so even a valid cached list is released;
        // the next unsorted draw of this geoset fills it again.
        if (geosetIb.alloc->buffer && !sortMode) {
            out->indices = geosetIb.alloc;
            out->vertexCount = geosetIb.vertexCount;
            rebuildIndices = false;
        } else {
            DxBufferReleaseLater(context, geosetIb.alloc);
            geosetIb = DxGeosetIndexEntry{};
        }
    }

    bool filled = false;
    uint32_t softwareVertices = 0;
    uint32_t hardwareVertices = 0;
    if (rebuildVertices || rebuildIndices) {
        uint32_t indexCount = 0, usedVertices = 0;
        const uint16_t* indices = nullptr;
        // Both sources are queried even if one side is cached: a software-skinned vertex fill
        // needs usedVertices from the index query, and the depth sort needs the vertex data.
        DxQueryGeosetIndices(id, &indexCount, &indices, &usedVertices);
        uint32_t vertexCount = 0, source = 0;
        const void* vertices = nullptr;
        DxQueryGeosetVertices(id, &vertexCount, &vertices, &source);

        if (rebuildVertices) {
            uint32_t target = TargetFormat(source, modelFlags);
            uint32_t groupCount = 0;
            if ((source & GR_FVF_GROUP) && vertexCount) {
                const uint32_t stride = GrVertexSize(source);
                // Reads the 32-bit value 12 bytes into the last vertex: with 10 vertices of 32
                // bytes, at 9 * 32 + 12 = 300. Only that vertex is examined, so it stands for the
                // whole geoset in the comparison with maxBones below.
                std::memcpy(&groupCount,
                            static_cast<const uint8_t*>(vertices) + size_t(vertexCount - 1) * stride + 12,
                            4);
            }
            bool dynamic = false;
            const void* matrices = nullptr;
            if ((target & GR_FVF_GROUP) &&
                ((context->info.compatFlags & DX_COMPAT_SOFTWARE_SKINNING) ||
                 groupCount >= context->maxBones)) {
                // Skinning moves to the CPU: the group leaves the device format and the converter
                // gets the matrices instead. The result fits only the current pose, so it goes
                // into a dynamic buffer and isn't cached.
                target &= ~GR_FVF_GROUP;
                dynamic = true;
                matrices = DxQuerySubmodelMatrices(item.modelId, item.submodel);
            }
            const uint32_t fvf = DxFvfFromGr(target);
            const uint32_t count = dynamic ? usedVertices : vertexCount;
            DxBufferAlloc* alloc = DxBufferAllocate(context, true, DxFvfVertexSize(fvf), count, dynamic);
            if (!alloc)
                return false;
            alloc->fvf = fvf;
            void* bits = DxBufferLock(context, alloc);
            if (!bits) {
                // A static allocation has no owner yet and must be queued here; a dynamic one is
                // on the release list already.
                if (!dynamic)
                    DxBufferReleaseLater(context, alloc);
                return false;
            }
            DxQueryFvfConvert(bits, target, vertices, source, count, matrices);
            DxBufferUnlock(alloc);
            const bool dynamicOut = (source & GR_FVF_GROUP) && !(target & GR_FVF_GROUP);
            out->vertices = alloc;
            out->fvf = fvf;
            out->dynamic = dynamicOut;
            out->transformed = dynamicOut;
            if (!dynamic) {
                // Only static vertices enter the table. A dynamic allocation is deleted by the
                // next upkeep and would leave a dangling pointer there.
                geosetVb = DxGeosetVertexEntry{alloc, fvf, 0};
                filled = true;
            } else {
                ASSERT_TEXT(!geosetVb.alloc, "!geosetVb.vertex");
            }
            (dynamicOut ? softwareVertices : hardwareVertices) = alloc->used / alloc->stride;
        } else {
            hardwareVertices = out->vertices->used / out->vertices->stride;
            if (out->dynamic)
                std::swap(hardwareVertices, softwareVertices);
        }

        if (rebuildIndices) {
            const uint16_t* data = indices;
            // Fewer than 6 indices make at most one triangle, so there is no order to find.
            // Sorting works on a copy, because the geoset's own indices are const and shared by
            // later draws.
            if (sortMode && indexCount >= 6) {
                s_sortIndices.assign(indices, indices + indexCount);
                s_sortDepths.resize(vertexCount);
                DxQueryPlaneDistances(s_sortDepths.data(), vertices, source, vertexCount,
                                      DxQueryDepthPlanes(item.viewId, item.modelId, item.submodel));
                DxBufferSortTriangles(s_sortIndices.data(), indexCount, s_sortDepths.data(), sortMode);
                data = s_sortIndices.data();
            }
            DxBufferAlloc* alloc = DxBufferAllocate(context, false, 2, indexCount, sortMode != 0);
            if (!alloc)
                return false;
            void* bits = DxBufferLock(context, alloc);
            if (!bits) {
                if (!sortMode)
                    DxBufferReleaseLater(context, alloc);
                return false;
            }
            std::memcpy(bits, data, size_t(indexCount) * 2);
            DxBufferUnlock(alloc);
            out->indices = alloc;
            out->vertexCount = usedVertices;
            if (!sortMode) {
                ASSERT_TEXT(alloc->fvf == 0, "geosetIb.index->fvf == 0");
                geosetIb = DxGeosetIndexEntry{alloc, usedVertices};
                filled = true;
            } else {
                ASSERT_TEXT(!geosetIb.alloc, "!geosetIb.index");
            }
        }
    } else {
        hardwareVertices = out->vertices->used / out->vertices->stride;
    }
    // Set only when a cached entry was written; purely dynamic fills are gone after the frame and
    // aren't marked.
    if (filled)
        DxQueryMarkDevice(context, DDI_ID_GEOSET, id);
    if (softwareVertices)
        DxAddCounter(GR_COUNTER_VERTICES_SOFTWARE_TRANSFORM, softwareVertices);
    if (hardwareVertices)
        DxAddCounter(GR_COUNTER_VERTICES_HARDWARE_TRANSFORM, hardwareVertices);
    return true;
}

// Both allocations are dynamic and thus already queued for release, so the early returns need not
// free them.
bool DxBufferBuildDynaset(DxContext* context, const DdiCmdDrawGeometry& item, DxGeometry* out) {
    *out = DxGeometry{};
    const uint32_t grfvf = DxQueryDynasetFormat(item.geometryId);
    const uint32_t vertexCount = DxQueryDynasetVertexCount(item.geometryId);
    const uint32_t indexCount = DxQueryDynasetIndexCount(item.geometryId);
    const uint32_t fvf = DxFvfFromGr(grfvf);
    ASSERT_TEXT(fvf, "fvf");
    DxBufferAlloc* vertices = DxBufferAllocate(context, true, DxFvfVertexSize(fvf), vertexCount, true);
    if (!vertices)
        return false;
    vertices->fvf = fvf;
    DxBufferAlloc* indices = nullptr;
    // A dynaset without indices is valid: no index buffer is allocated and out->indices stays
    // null.
    if (indexCount) {
        indices = DxBufferAllocate(context, false, 2, indexCount, true);
        if (!indices)
            return false;
    }
    void* vertexBits = DxBufferLock(context, vertices);
    if (!vertexBits)
        return false;
    void* indexBits = indices ? DxBufferLock(context, indices) : nullptr;
    if (indices && !indexBits) {
        // The vertex range is locked by now and must be unlocked before giving up.
        DxBufferUnlock(vertices);
        return false;
    }
    uint32_t transformed = 0;
    DxQueryDynasetFill(vertexCount, vertexBits, grfvf, indexCount, static_cast<uint16_t*>(indexBits),
                       item.geometryId, item.viewId,
                       DxQuerySubmodelMatrices(item.modelId, item.submodel), &transformed,
                       item.instanceFlags);
    DxBufferUnlock(vertices);
    if (indices)
        DxBufferUnlock(indices);
    out->dynamic = 1;
    out->transformed = transformed != 0;
    out->fvf = fvf;
    out->vertices = vertices;
    out->indices = indices;
    out->vertexCount = vertexCount;
    return true;
}

// Clearing each entry along with the release matters: the upkeep deletes the allocation, and a
// later DxBufferBuildGeoset would otherwise read it. Ids beyond the tables are ignored.
void DxBufferReleaseGeoset(DxContext* context, uint32_t geosetId) {
    if (geosetId < context->geosetIndexBuffers.size() && context->geosetIndexBuffers[geosetId].alloc) {
        DxBufferReleaseLater(context, context->geosetIndexBuffers[geosetId].alloc);
        context->geosetIndexBuffers[geosetId] = DxGeosetIndexEntry{};
    }
    if (geosetId < context->geosetVertexBuffers.size() &&
        context->geosetVertexBuffers[geosetId].alloc) {
        DxBufferReleaseLater(context, context->geosetVertexBuffers[geosetId].alloc);
        context->geosetVertexBuffers[geosetId] = DxGeosetVertexEntry{};
    }
}

// Runs once the frame's draws are done, since it deletes the allocations they used. Releases come
// first, so that the live counts are up to date when the buffers are judged.
void DxBufferFrameUpkeep(DxContext* context) {
    DxBufferAllocator* allocator = context->bufferAllocator;
    if (!allocator)
        return;
    while (DxBufferAlloc* alloc = allocator->pendingRelease.Head()) {
        CheckGuard(alloc);
        if (DxBuffer* buffer = alloc->buffer) {
            buffer->allocations.Unlink(alloc);
            alloc->buffer = nullptr;
            // One allocation filling the entire buffer means nobody else is in it, so the buffer
            // goes too. The allocation was unlinked above and is deleted below.
            if (alloc->reserved == buffer->size)
                DestroyBuffer(buffer);
            else
                buffer->live -= alloc->reserved;
        }
        alloc->guardValue = BUFFER_GUARD_RELEASED;
        alloc->pendingLink.Unlink();
        alloc->allLink.Unlink();
        delete alloc;
    }
    for (DxBuffer* buffer = allocator->allBuffers.Head(); buffer;) {
        // Fetched first, because DestroyBuffer deletes the current element.
        DxBuffer* next = allocator->allBuffers.Next(buffer);
        if (allocator->frame - buffer->lastUse >= DX_BUFFER_AGE_LIMIT) {
            DestroyBuffer(buffer);
        } else if (buffer->dynamic) {
            // The ranges in a dynamic buffer were all on the release list and are gone by now, so
            // it can be refilled from the start; the first lock of the next frame discards the old
            // contents.
            buffer->fill = 0;
            buffer->live = 0;
        } else if (buffer->fill > buffer->size / 4 * 3 && buffer->live < buffer->size / 4) {
            Compact(buffer);
        }
        buffer = next;
    }
    // The new number is what makes DxBufferLock discard again. On wrapping, the count skips 0 and
    // restarts at 1.
    allocator->frame = allocator->frame == 0xFFFFFFFFu ? 1 : allocator->frame + 1;
}

void DxBufferFreeAll(DxContext* context) {
    ASSERT_TEXT(!context->drawInBatch, "!context->drawInBatch");
    if (DxBufferAllocator* allocator = context->bufferAllocator) {
        // Buffers go before allocations, because DestroyBuffer walks and writes to the allocations
        // linked to it.
        while (DxBuffer* buffer = allocator->allBuffers.Head())
            DestroyBuffer(buffer);
        while (DxBufferAlloc* alloc = allocator->allAllocations.Head()) {
            alloc->guardValue = BUFFER_GUARD_RELEASED;
            alloc->pendingLink.Unlink();
            alloc->allLink.Unlink();
            delete alloc;
        }
        delete allocator;
        context->bufferAllocator = nullptr;
    }
    // The entries point to allocations just deleted, so the tables must be emptied with them.
    context->geosetVertexBuffers.clear();
    context->geosetVertexBuffers.shrink_to_fit();
    context->geosetIndexBuffers.clear();
    context->geosetIndexBuffers.shrink_to_fit();
    // Forgetting the bound buffers forces the next DxBufferSetStream and DxBufferSetIndices to
    // call the device, even if a new buffer happens to get an old one's address.
    context->selected.vertexBuffer = nullptr;
    context->selected.stride = 0;
    context->selected.indexBuffer = nullptr;
    context->currentFvf = 0;
}
