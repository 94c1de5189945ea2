// Collision data of models: the collision stream of a model file (class
// flags, paths, bounding cylinders, convex shapes) read without creating a
// model, and the queries on an instance's collision layers (pick, ray,
// height), all in world space through the instance's placement.
#include "base/os/oserr.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/services/riff.h"
#include "engine/gr/gr.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grtrans.h"
#include "engine/model/mdlcoll.h"
#include "engine/model/mdlfile.h"
#include "engine/model/mdlinst.h"
#include "engine/model/model.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Two groups of functions that share little but the file format's constants and a few helpers. The
// readers lock a file, open its bytes in place as a RIFF container and append records that pass
// the version and size checks to the caller's arrays. The queries look up a geoset by its 1-based
// layer, load the instance's placement onto the model transform stack and cast a probe through
// that geoset. Picking also keeps static scratch arrays, which ModelCollisionShutdown releases.
constexpr uint32_t COLLISION_STREAM = 11;
constexpr uint32_t CHUNK_PATHS = 4004;
constexpr uint32_t CHUNK_CYLINDERS = 4007;
constexpr uint32_t CHUNK_SHAPES = 4011;
constexpr uint32_t CHUNK_CLASS_FLAGS = 4012;
constexpr uint32_t COLLISION_CONTAINER_TYPE = 2;

// Queries start this far above the point (up is -z).
constexpr float PROBE_HEIGHT = 12000.0f;

// Copies the bytes instead of casting the pointer, so the data need not be aligned to 4. The
// caller checks that four bytes are there.
uint32_t ReadWord(const uint8_t* data) {
    uint32_t value;
    std::memcpy(&value, data, sizeof(value));
    return value;
}

// Appends the records of a chunk {u32 version, u32 count, count records}
// when the version matches and the records fit.
template <class T>
void AppendRecords(HRiff riff, uint32_t chunkId, uint32_t version, bool needsRecords,
                   TArray<T>* out) {
    unsigned bytes = 0;
    const uint8_t* data = static_cast<const uint8_t*>(RiffChunkLock(riff, chunkId, &bytes));
    if (!data)
        return;
    if (bytes >= 8 && ReadWord(data) == version) {
        const uint32_t count = ReadWord(data + 4);
        // Dividing the space left avoids the overflow that multiplying a huge count could cause.
        // With 16-byte records a 24-byte chunk has room for (24 - 8) / 16 = 1, so a count of 2
        // appends nothing.
        if ((count || !needsRecords) && count <= (bytes - 8) / sizeof(T)) {
            // Records already in the array stay in front. Ptr() is read only after SetCount, since
            // growing may move the storage.
            const unsigned first = out->Count();
            out->SetCount(first + count, first + count);
            if (count)
                std::memcpy(out->Ptr() + first, data + 8, (size_t)count * sizeof(T));
        }
    }
    RiffChunkUnlock(riff, chunkId);
}

// The image as a collision container; null when it is none.
HRiff MdlcollOpenContainer(unsigned bytes, const void* image) {
    if (!image || bytes < 5 || RiffGetType(bytes, image) != COLLISION_CONTAINER_TYPE)
        return nullptr;
    // The container works on the caller's bytes, so they have to stay locked until its handle is
    // closed. Both readers close it before the file is unlocked.
    return RiffOpen(RIFF_OPEN_IN_PLACE, bytes, image);
}

// Shape kinds of chunk 4011 and the flag each becomes; other kinds are
// skipped.
bool ShapeFlag(uint32_t kind, uint32_t* flag) {
    // The kind is the index: kind 0 gives 12 and kind 3 gives 4. The bound below comes from the
    // table's size, so kind 5 is the first one refused.
    static const uint32_t kFlags[] = {12, 13, 14, 4, 8};
    if (kind >= sizeof(kFlags) / sizeof(kFlags[0]))
        return false;
    *flag = kFlags[kind];
    return true;
}

// The instance's placement on transform stack 2 (not stored anywhere).
void ApplyTransform(const ModelInstance* inst) {
    // Start from identity, or the placement would combine with whatever an earlier query left on
    // the stack.
    GrTransformSetIdentity(GR_TRANSFORM_MODEL);
    if (inst->m_flags & MODEL_FLAG_ORIENTED) {
        float r0[4], r1[4], r2[4];
        ModelInterpolateFrame(inst->m_position, inst->m_forward, inst->m_up, 1.0f, r0, r1, r2);
        GrTransformApplyBasis(GR_TRANSFORM_MODEL, r0, r1, r2);
    } else {
        GrTransformTranslate(GR_TRANSFORM_MODEL, &inst->m_position);
    }
    if (inst->m_scale != 1.0f)
        GrTransformScaleUniform(GR_TRANSFORM_MODEL, inst->m_scale);
}

// The collision geoset of a 1-based layer; null when the model has none
// there (a layer the file does not have answers "no hit").
HGrGeoset LayerGeoset(const ModelInstance* inst, uint32_t layer) {
    // With two layers, 1 and 2 map to entries 0 and 1, while 0 and 3 give null. Testing for 0
    // first keeps layer - 1 from wrapping.
    if (!inst->m_geom || layer == 0 || layer > inst->m_geom->m_collision.size())
        return nullptr;
    return inst->m_geom->m_collision[layer - 1];
}

// Pick scratch, reused by every pick (model thread only).
TArray<MathVec3> s_pickPoints;
TArray<uint16_t> s_pickIndices;

}  // namespace

HFile ModelOpenCollision(const wchar_t* name, uint32_t* error) {
    ASSERT(name);
    uint32_t code = 0;
    HFile file = nullptr;
    if (const uint32_t fileId = ExtractArchiveFileId(name, nullptr)) {
        // An archive name carries its file id in two characters. A third character, 0x100 | 11 =
        // 0x10B, selects the collision stream of that file.
        const wchar_t path[4] = {name[0], name[1], (wchar_t)(0x100 | COLLISION_STREAM), 0};
        file = FileHandleOpen(path, FILE_OPEN_READ, &code);
        if (!file) {
            // Not expanded yet: expand the stored file, then try again.
            const wchar_t stored[3] = {name[0], name[1], 0};
            if (HFile source = FileHandleOpen(stored, FILE_OPEN_READ)) {
                unsigned bytes = 0;
                if (const void* data = FileHandleLock(source, &bytes)) {
                    // The result is not looked at here; the second open decides whether the stream
                    // now exists, and its error code replaces the first one.
                    ModelDecompress(fileId, bytes, data, nullptr);
                    FileHandleUnlock(source, data);
                }
                HandleClose(source);
                file = FileHandleOpen(path, FILE_OPEN_READ, &code);
            }
        }
    } else {
        file = FileHandleOpen(name, FILE_OPEN_READ, &code);
    }
    // Written on success as well, so the caller need not preset it.
    if (error)
        *error = code;
    if (!file)
        LogMsg(LOG_DIAGNOSTIC, L"Model: collision data for model file '%s' could not be opened (%u)",
               name, error ? code : 0u);
    return file;
}

void ModelCollisionReadImage(unsigned bytes, const void* image, uint32_t* skeletonFlags,
                             uint32_t* geometryFlags, TArray<ModelCollisionPoint>* points,
                             TArray<ModelCollisionShape>* shapes) {
    HRiff riff = MdlcollOpenContainer(bytes, image);
    if (!riff)
        return;
    if (skeletonFlags || geometryFlags) {
        // The flags are zeroed only once the container has been accepted. An image of another type
        // leaves the caller's values as they were, while a missing or short flag chunk yields 0.
        if (skeletonFlags)
            *skeletonFlags = 0;
        if (geometryFlags)
            *geometryFlags = 0;
        unsigned flagBytes = 0;
        const uint8_t* data =
            static_cast<const uint8_t*>(RiffChunkLock(riff, CHUNK_CLASS_FLAGS, &flagBytes));
        if (data) {
            // The three words are version, geometry flags and skeleton flags, so {1, 0x11, 0x22}
            // gives geometry 0x11 and skeleton 0x22.
            if (flagBytes >= 12 && ReadWord(data) == 1) {
                if (skeletonFlags)
                    *skeletonFlags = ReadWord(data + 8);
                if (geometryFlags)
                    *geometryFlags = ReadWord(data + 4);
            }
            RiffChunkUnlock(riff, CHUNK_CLASS_FLAGS);
        }
    }
    if (points)
        AppendRecords(riff, CHUNK_PATHS, 2, false, points);
    if (shapes)
        AppendRecords(riff, CHUNK_CYLINDERS, 1, true, shapes);
    HandleClose(riff);
}

// Fills flags and planeCounts in step, one entry per accepted shape, and puts the planes of all
// shapes in one flat array. A shape's planes start at the sum of the counts before it.
void ModelCollisionReadPlanesImage(unsigned bytes, const void* image, TArray<uint32_t>* flags,
                                   TArray<uint32_t>* planeCounts,
                                   TArray<ModelCollisionPlane>* planes) {
    HRiff riff = MdlcollOpenContainer(bytes, image);
    if (!riff)
        return;
    unsigned chunkBytes = 0;
    const uint8_t* data =
        static_cast<const uint8_t*>(RiffChunkLock(riff, CHUNK_SHAPES, &chunkBytes));
    if (data) {
        if (chunkBytes >= 8 && ReadWord(data) == 1) {
            const uint32_t count = ReadWord(data + 4);
            size_t at = 8;
            // The stored count is only an upper bound. at never passes chunkBytes, so the unsigned
            // subtraction cannot wrap, and the loop stops when no whole 8-byte head is left.
            for (uint32_t i = 0; i < count && chunkBytes - at >= 8; ++i) {
                const uint32_t kind = ReadWord(data + at);
                const uint32_t planeCount = ReadWord(data + at + 4);
                at += 8;
                // A shape whose planes are cut short ends the reading, and the shapes before it
                // are kept. This comes before the arrays are touched, so they stay in step.
                if ((chunkBytes - at) / sizeof(ModelCollisionPlane) < planeCount)
                    break;
                const size_t planeBytes = (size_t)planeCount * sizeof(ModelCollisionPlane);
                uint32_t flag = 0;
                if (!ShapeFlag(kind, &flag)) {
                    LogMsgA(LOG_DIAGNOSTIC, "Model: collision shape %u of unknown kind %u skipped", i,
                            kind);
                    // Step over the planes of an unknown kind too, or the next head would be read
                    // from the middle of them.
                    at += planeBytes;
                    continue;
                }
                flags->Add(flag);
                planeCounts->Add(planeCount);
                const unsigned first = planes->Count();
                planes->SetCount(first + planeCount, first + planeCount);
                if (planeCount)
                    std::memcpy(planes->Ptr() + first, data + at, planeBytes);
                at += planeBytes;
            }
        }
        RiffChunkUnlock(riff, CHUNK_SHAPES);
    }
    HandleClose(riff);
}

// Any output may be null. With a null file or a failed lock the outputs stay untouched.
void ModelReadCollision(HFile file, uint32_t* skeletonFlags, uint32_t* geometryFlags,
                        TArray<ModelCollisionPoint>* points, TArray<ModelCollisionShape>* shapes) {
    if (!file)
        return;
    unsigned bytes = 0;
    const void* image = FileHandleLock(file, &bytes);
    if (!image)
        return;
    ModelCollisionReadImage(bytes, image, skeletonFlags, geometryFlags, points, shapes);
    FileHandleUnlock(file, image);
}

// Returns 0 on every path, so a caller learns the outcome from the arrays. Unlike in
// ModelReadCollision, all three are required.
int ModelReadCollisionPlanes(HFile file, TArray<uint32_t>* flags, TArray<uint32_t>* planeCounts,
                             TArray<ModelCollisionPlane>* planes) {
    ASSERT_TEXT(flags, "flags");
    ASSERT_TEXT(planeCounts, "planeCounts");
    ASSERT_TEXT(planes, "planes");
    if (!file)
        return 0;
    unsigned bytes = 0;
    const void* image = FileHandleLock(file, &bytes);
    if (!image)
        return 0;
    ModelCollisionReadPlanesImage(bytes, image, flags, planeCounts, planes);
    FileHandleUnlock(file, image);
    return 0;
}

// ---------------------------------------------------------------------------
// Queries on an instance.

int ModelPickGeoset(HModel model, const MathVec3& point, uint32_t layer, float radius,
                    HGrGeoset* geoset, uint32_t* checksum, int* geosetChanged) {
    ASSERT_TEXT(layer, "layer");
    ASSERT_TEXT(geoset, "geoset");
    ASSERT_TEXT(checksum, "checksum");
    ASSERT_TEXT(geosetChanged, "geosetChanged");
    ModelInstance* inst = ModelInstanceFromHandle(model);
    // Emptied before the layer is looked up, so that a missing layer counts as an empty pick and
    // not as the previous one.
    s_pickPoints.SetCount(0, 0);
    s_pickIndices.SetCount(0, 0);
    if (HGrGeoset layerGeoset = LayerGeoset(inst, layer)) {
        ApplyTransform(inst);
        // Up is -z, so subtracting moves the start upwards: a point at z 0 is probed from z -12000
        // in the direction of +z.
        const MathVec3 origin = {point.x, point.y, point.z - PROBE_HEIGHT};
        const MathVec3 down = {0, 0, 1};
        GrGeosetQueryNearest(layerGeoset, origin, down, radius, &s_pickPoints);
    }
    const uint32_t n = s_pickPoints.Count();
    // More than 0xFFFF points would not fit the 16-bit indices and are treated like an empty pick.
    // Such a pick reports a change each time, even when there was no geoset to close.
    if (!n || n > 0xFFFF) {
        *checksum = 0;
        HandleCloseSafe(*geoset);
        *geoset = nullptr;
        *geosetChanged = 1;
        return 1;
    }
    // Moved to world space before the checksum is taken, so the same triangles picked after the
    // instance has moved count as a change.
    GrTransformPoints(GR_TRANSFORM_MODEL, false, n, s_pickPoints.Ptr());
    uint32_t sum = n;
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t words[3];
        std::memcpy(words, &s_pickPoints[i], sizeof(words));
        // The shift makes the order of the points matter. The sum is taken over the raw float
        // bits, so it compares exact values, without tolerance.
        sum = (sum << 4) ^ words[0] ^ words[1] ^ words[2];
    }
    // A matching sum counts only while the caller still holds a geoset; otherwise a new one has to
    // be made.
    if (sum == *checksum && *geoset) {
        *geosetChanged = 0;
        return 0;
    }
    s_pickIndices.SetCount(n, n);
    for (uint32_t i = 0; i < n; ++i)
        s_pickIndices[i] = (uint16_t)i;
    HandleCloseSafe(*geoset);
    *geoset = GrGeosetCreate(n, GR_FVF_POSITION, s_pickPoints.Ptr(), n, s_pickIndices.Ptr(), 0);
    *checksum = sum;
    *geosetChanged = 1;
    return 1;
}

// dist goes in as the farthest distance wanted and comes out as the distance to the hit. On a miss
// it keeps its value and layer is 0.
int ModelIntersectRay(HModel model, const MathVec3& start, const MathVec3& end, float radius,
                      float* dist, uint32_t* layer) {
    ASSERT_TEXT(dist, "dist");
    ASSERT_TEXT(layer, "layer");
    ModelInstance* inst = ModelInstanceFromHandle(model);
    *layer = 0;
    MathVec3 dir = {end.x - start.x, end.y - start.y, end.z - start.z};
    const float length = std::sqrt(dir.x * dir.x + dir.y * dir.y + dir.z * dir.z);
    // Written as !(length > 0) so that NaN is refused along with 0. Either one, or an infinite
    // length, would spoil the division below.
    if (!inst->m_geom || inst->m_geom->m_collision.empty() || !(length > 0) || !std::isfinite(length))
        return 0;
    dir = {dir.x / length, dir.y / length, dir.z / length};
    // The segment bounds the cast as far as the caller's distance does.
    const float kept = *dist < length ? *dist : length;
    ApplyTransform(inst);
    const auto& layers = inst->m_geom->m_collision;
    for (size_t i = 0; i < layers.size(); ++i) {
        // Every layer starts from the same limit and the first hit returns, so a lower layer
        // number wins over a nearer surface.
        float d = kept;
        if (layers[i] && GrGeosetIntersectCylinder(layers[i], start, dir, radius, &d)) {
            *dist = d;
            *layer = (uint32_t)i + 1;
            return 1;
        }
    }
    return 0;
}

// range is the radius of the probe, not a vertical reach. On a miss height is left as it was.
bool ModelGetHeightAt(HModel model, const MathVec3& point, uint32_t layer, float range,
                      float* height) {
    ASSERT_TEXT(height, "height");
    ASSERT_TEXT(layer, "layer");
    ModelInstance* inst = ModelInstanceFromHandle(model);
    HGrGeoset layerGeoset = LayerGeoset(inst, layer);
    if (!layerGeoset)
        return false;
    ApplyTransform(inst);
    // No limit downwards: a surface far below the point is still found, while one more than
    // PROBE_HEIGHT above it lies behind the start.
    float distance = std::numeric_limits<float>::infinity();
    const MathVec3 origin = {point.x, point.y, point.z - PROBE_HEIGHT};
    const MathVec3 down = {0, 0, 1};
    // The distance counts from the raised start. For a point at z 600 and a surface at z 500 the
    // start is -11400 and the distance 11900, which gives 500 again.
    if (!GrGeosetIntersectCylinder(layerGeoset, origin, down, range, &distance))
        return false;
    *height = (point.z - PROBE_HEIGHT) + distance;
    return true;
}

void ModelCollisionShutdown() {
    s_pickPoints.SetAlloc(0, 0);
    s_pickIndices.SetAlloc(0, 0);
}
