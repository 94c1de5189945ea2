// Drawing models: GrDeviceDrawModels of 1,000, 10,000 and 100,000 submodels
// spread over the sort groups (queueing, culling, sorting, batches and the
// flush to an entry that only answers), beside a plain loop writing the same
// number of draw records unsorted, checked by reading the draws back from
// what the entry received (each item drawn once, as it is); the record bytes
// per item; and the heap bytes a warm frame takes, read from the allocator's
// figures (peak and in use). Beside them, from the time-stamp counter,
// the cycles per item of single frames and of single plain loops
// alternating, and a hash of every byte the entry received for a frame, so
// that two builds can be compared pass by pass and byte for byte.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <tuple>
#include <vector>

#include "base/os/osalloc.h"
#include "bench/bench.h"
#include "bench/bench_cycles.h"
#include "engine/gr/ddicmd.h"
#include "engine/gr/dx9/ddiexec.h"
#include "engine/gr/grdev_int.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grperf_int.h"
#include "engine/gr/grtrans.h"

namespace {

constexpr uint32_t SUBMODELS_PER_MODEL = 10;
constexpr uint32_t SHADERS = 37;
constexpr uint32_t COLLAGES = 53;
constexpr uint32_t COUNTER_SUBMODELS_DRAWN = 11;

uint32_t s_bytesSeen;
bool s_hash;
uint64_t s_bytesHash;

// What a draw record asks for, as the back end read it; with the shader and
// collage records in force and the record's order number.
struct SeenDraw {
    uint32_t modelId, submodel, geometryId, viewId, color, shaderId, collageId, order;
    auto Tie() const { return std::tie(modelId, submodel, geometryId, viewId, color, shaderId, collageId); }
    bool operator<(const SeenDraw& other) const { return Tie() < other.Tie(); }
    bool operator==(const SeenDraw& other) const { return Tie() == other.Tie(); }
};
bool s_capture;
std::vector<SeenDraw> s_seen;

template <class T>
T ReadAt(const uint8_t* at) {
    T record;
    std::memcpy(&record, at, sizeof(T));
    return record;
}

// Steps through the records of a queue; keeps the draws of every batch.
void Capture(const uint8_t* bytes, uint32_t size) {
    for (uint32_t at = 0; at + sizeof(DdiCmd) <= size;) {
        const auto hdr = ReadAt<DdiCmd>(bytes + at);
        if (hdr.type != DDI_CMD_DRAW_BATCH) {
            at += hdr.bytes ? hdr.bytes : uint32_t(size);
            continue;
        }
        const auto batch = ReadAt<DdiCmdDrawBatch>(bytes + at);
        uint32_t shader = 0xFFFFFFFF, collage = 0xFFFFFFFF;
        for (uint32_t sub = at + hdr.bytes; sub < at + batch.totalBytes;) {
            const auto rec = ReadAt<DdiCmd>(bytes + sub);
            if (rec.type == DDI_CMD_DRAW_SHADER) {
                shader = ReadAt<DdiCmdDrawShader>(bytes + sub).shaderId;
            } else if (rec.type == DDI_CMD_DRAW_TEXTURES) {
                collage = ReadAt<DdiCmdDrawTextures>(bytes + sub).collageId;
            } else {
                const auto draw = ReadAt<DdiCmdDrawGeometry>(bytes + sub);
                s_seen.push_back({draw.modelId, draw.submodel, draw.geometryId, draw.viewId, draw.color, shader,
                                  collage, draw.order});
            }
            sub += rec.bytes;
        }
        at += batch.totalBytes;
    }
}

uint32_t AnswerOnly(uint32_t, uint32_t bytes, const void* data) {
    s_bytesSeen += bytes;
    if (s_hash)
        s_bytesHash = BenchHashBytes(s_bytesHash, data, bytes);
    if (s_capture)
        Capture(static_cast<const uint8_t*>(data), bytes);
    return 0;
}

// The draws the scene must give: each item once, as the plain loop has it.
bool SameDraws(const std::vector<GrSubmodel*>& items, std::vector<SeenDraw> seen) {
    std::vector<SeenDraw> expected;
    for (const GrSubmodel* sub : items)
        expected.push_back({sub->modelId, sub->index, sub->geosetId, sub->viewStateId, sub->color, sub->shaderId,
                            sub->collageId, 0});
    std::sort(expected.begin(), expected.end());
    std::sort(seen.begin(), seen.end());
    return expected == seen;
}

struct Scene {
    std::vector<HGrModel> models;
    std::vector<GrSubmodel*> items;
};

// count submodels in models of ten, each model at its own place in view;
// submodel k draws in group 1 + k % 15 with shader k % 37 and collage k % 53.
Scene BuildScene(HGrGeoset square, HGrMaterial material, uint32_t count) {
    Scene scene;
    std::vector<HGrGeoset> geosets(SUBMODELS_PER_MODEL, square);
    std::vector<HGrMaterial> materials(SUBMODELS_PER_MODEL, material);
    uint32_t k = 0;
    for (uint32_t m = 0; m < count / SUBMODELS_PER_MODEL; ++m) {
        HGrModel model = GrModelCreate(SUBMODELS_PER_MODEL, geosets.data(), materials.data(), nullptr, nullptr);
        const MathVec3 offset{float(m % 17) - 8.5f, float(m % 13) - 6.5f, 20.0f + float(m % 61)};
        GrTransformSetIdentity(GR_TRANSFORM_MODEL);
        GrTransformTranslate(GR_TRANSFORM_MODEL, &offset);
        GrModelSetTransform(model, 0);
        GrModelAttachView(model);
        CIGrModel* ptr = IGrModelFromHandle(model);
        for (uint32_t i = 0; i < SUBMODELS_PER_MODEL; ++i, ++k) {
            GrSubmodel& sub = ptr->m_submodel[i];
            sub.sortOrder = 1 + k % 15;
            sub.shaderId = k % SHADERS;
            sub.collageId = k % COLLAGES;
            sub.shaderFlags = 0;
            scene.items.push_back(&sub);
        }
        scene.models.push_back(model);
    }
    return scene;
}

// The reference: the same draw records written straight into a byte array,
// in the items' own order, with a shader and a texture record where either
// changes.
void WritePlain(const std::vector<GrSubmodel*>& items, std::vector<uint8_t>* out) {
    out->clear();
    auto put = [out](const auto& record) {
        const size_t at = out->size();
        out->resize(at + sizeof(record));
        std::memcpy(out->data() + at, &record, sizeof(record));
    };
    put(DdiCmdDrawBatch{{16, DDI_CMD_DRAW_BATCH}, 0, 0});
    uint32_t shader = 0xFFFFFFFF, collage = 0xFFFFFFFF;
    for (const GrSubmodel* sub : items) {
        if (sub->shaderId != shader)
            put(DdiCmdDrawShader{{16, DDI_CMD_DRAW_SHADER}, shader = sub->shaderId, sub->shaderFlags});
        if (sub->collageId != collage)
            put(DdiCmdDrawTextures{{16, DDI_CMD_DRAW_TEXTURES}, collage = sub->collageId, sub->depth});
        DdiCmdDrawGeometry draw;
        std::memset(&draw, 0, sizeof(draw));
        draw.hdr = {sizeof(draw), DDI_CMD_DRAW_GEOSET};
        draw.modelId = sub->modelId;
        draw.submodel = sub->index;
        draw.geometryId = sub->geosetId;
        draw.viewId = sub->viewStateId;
        draw.color = sub->color;
        draw.order = 1;
        put(draw);
    }
    const auto total = static_cast<uint32_t>(out->size());
    std::memcpy(out->data() + offsetof(DdiCmdDrawBatch, totalBytes), &total, 4);
}

}  // namespace

BENCH(grdraw) {
    IGrDeviceSetEntry(GR_INTERFACE_NULL, AnswerOnly);
    HGrDevice handle = GrDeviceCreate(GR_INTERFACE_NULL, 0, nullptr);
    GrDevice* device = GrDeviceFromHandle(handle);
    GrDeviceValidate(device);

    const MathVec3 eye{0, 0, 0}, target{0, 0, 1}, up{0, 1, 0};
    GrTransformSetIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, &eye, &target, &up);
    GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformSetPerspective(GR_TRANSFORM_PROJECTION, 1.5f, 200, 1, GR_PERSPECTIVE_VERTICAL);
    const float vertices[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    HGrGeoset square = GrGeosetCreate(4, GR_FVF_POSITION, vertices, 6, indices, 0);
    const GrColor white{0xFFFFFFFF};
    HGrMaterial material = GrBuildMaterialColor(&white, 0, 0);

    for (uint32_t count : {1000u, 10000u, 100000u}) {
        Scene scene = BuildScene(square, material, count);
        const auto frame = [&] {
            GrDeviceDrawModels(device, uint32_t(scene.models.size()), scene.models.data(), 0);
            GrDeviceEndSubFrame(device);
        };

        // One warm frame first; then what the next one takes from the heap.
        frame();
        const uint32_t drawnBefore = g_grCounters[COUNTER_SUBMODELS_DRAWN];
        s_bytesSeen = 0;
        MemTakePeakBytesInUse();
        const size_t start = MemGetBytesInUse();
        frame();
        const size_t peak = MemTakePeakBytesInUse();
        const size_t end = MemGetBytesInUse();
        const uint32_t drawn = g_grCounters[COUNTER_SUBMODELS_DRAWN] - drawnBefore;
        const uint32_t bytes = s_bytesSeen;
        // A frame whose draws the back end reads back: every item once.
        s_seen.clear();
        s_capture = true;
        frame();
        s_capture = false;
        const bool sameDraws = drawn == count && SameDraws(scene.items, s_seen);

        std::vector<uint8_t> plain;
        plain.reserve(size_t(count) * 128);
        WritePlain(scene.items, &plain);

        char figure[96];
        snprintf(figure, sizeof(figure), "GrDeviceDrawModels, %u submodels in 15 groups", count);
        BenchCompare(
            figure, "plain loop writing the draw records unsorted", BenchRate("M items/s", count / 1e6),
            frame,
            [&] {
                WritePlain(scene.items, &plain);
                BenchKeep(plain[plain.size() / 2]);
            },
            [&] { return sameDraws; });
        // Single frames and single plain loops alternating, by the cycle
        // counter: the median and spread of each, per item.
        constexpr int PASSES = 31;
        std::vector<double> frameCycles, plainCycles;
        for (int pass = 0; pass < PASSES; ++pass) {
            const uint64_t t0 = BenchCycles();
            frame();
            const uint64_t t1 = BenchCycles();
            WritePlain(scene.items, &plain);
            BenchKeep(plain[plain.size() / 2]);
            const uint64_t t2 = BenchCycles();
            frameCycles.push_back(double(t1 - t0) / count);
            plainCycles.push_back(double(t2 - t1) / count);
        }
        const BenchSpread ours = BenchSpreadOf(frameCycles), theirs = BenchSpreadOf(plainCycles);
        snprintf(figure, sizeof(figure), "%u submodels: cycles per item, one frame", count);
        BenchReportRange(figure, ours.median, ours.low, ours.high, "cycles", sameDraws);
        snprintf(figure, sizeof(figure), "%u submodels: plain loop cycles per item", count);
        BenchReportRange(figure, theirs.median, theirs.low, theirs.high, "cycles", true);
        // Every byte the entry received for one frame.
        s_bytesHash = BENCH_HASH_START;
        s_hash = true;
        frame();
        s_hash = false;
        printf("%-24s %u submodels: hash of the bytes of a frame   %016llx\n", "grdraw", count,
               (unsigned long long)s_bytesHash);
        snprintf(figure, sizeof(figure), "%u submodels: record bytes per item", count);
        BenchReport(figure, double(bytes) / count, "bytes");
        snprintf(figure, sizeof(figure), "%u submodels: plain records, bytes per item", count);
        BenchReport(figure, double(plain.size()) / count, "bytes");
        snprintf(figure, sizeof(figure), "%u submodels: heap bytes taken in a warm frame", count);
        BenchReport(figure, double(peak - start), "bytes");
        snprintf(figure, sizeof(figure), "%u submodels: heap bytes kept after a warm frame", count);
        BenchReport(figure, double(end) - double(start), "bytes");

        for (HGrModel model : scene.models)
            HandleClose(model);
    }
    HandleClose(material);
    HandleClose(square);
    HandleClose(handle);
    IGrDeviceSetEntry(GR_INTERFACE_NULL, NullDdiExecute);
}
