// Graphics device: building one frame's mix of command records (a clear, fog,
// a viewport, eight light records and a draw batch of 100 items) beside a
// plain copy of the same bytes, and the flush of those queues to the back
// end (an entry that only answers, and the null back end).
#include <cstdint>
#include <cstring>
#include <vector>

#include "bench/bench.h"
#include "engine/gr/dx9/ddiexec.h"
#include "engine/gr/grdev_int.h"

namespace {

constexpr uint32_t ITEMS = 100;
constexpr uint32_t LIGHTS = 8;
constexpr uint32_t RECORDS = 3 + LIGHTS + 1 + 3 * ITEMS;

uint32_t s_bytesSeen;
// Records seen by type (a batch's sub-records counted too), when counting.
bool s_counting;
uint32_t s_types[32];

// Steps through the records by their sizes, as a back end reads them.
void CountRecords(const uint8_t* bytes, uint32_t size) {
    for (uint32_t at = 0; at + sizeof(DdiCmd) <= size;) {
        DdiCmd hdr;
        std::memcpy(&hdr, bytes + at, sizeof(hdr));
        ++s_types[hdr.type & 31];
        if (hdr.type == DDI_CMD_DRAW_BATCH) {
            DdiCmdDrawBatch batch;
            std::memcpy(&batch, bytes + at, sizeof(batch));
            for (uint32_t sub = at + hdr.bytes; sub < at + batch.totalBytes;) {
                DdiCmd rec;
                std::memcpy(&rec, bytes + sub, sizeof(rec));
                ++s_types[rec.type & 31];
                sub += rec.bytes ? rec.bytes : batch.totalBytes;
            }
            at += batch.totalBytes;
        } else {
            at += hdr.bytes ? hdr.bytes : size;
        }
    }
}

uint32_t AnswerOnly(uint32_t, uint32_t bytes, const void* data) {
    s_bytesSeen += bytes;
    if (s_counting)
        CountRecords(static_cast<const uint8_t*>(data), bytes);
    return 0;
}

void BuildFrame(GrDevice* device) {
    const GrColor color{0xFF336699};
    GrDeviceClear(device, 7, &color);
    GrDeviceSetFog(device, &color, 10.0f, 500.0f);
    const float viewport[4] = {0, 0, 1, 1};
    GrDeviceSetViewport(device, viewport);
    for (uint32_t light = 0; light < LIGHTS; ++light) {
        auto* at = static_cast<uint8_t*>(GrDeviceAllocCommand(device, 2, 60));
        const uint32_t type = DDI_CMD_LIGHTS;
        std::memcpy(at + 4, &type, 4);
        std::memset(at + 8, 0, 52);
    }
    const uint32_t total = 16 + ITEMS * (16 + 16 + sizeof(DdiCmdDrawGeometry));
    auto* at = static_cast<uint8_t*>(GrDeviceAllocCommand(device, 2, 16));
    DdiCmdWrite(at, DdiCmdDrawBatch{{16, DDI_CMD_DRAW_BATCH}, 0xFF202020, total});
    for (uint32_t item = 0; item < ITEMS; ++item) {
        DdiCmdWrite(GrDeviceAllocCommand(device, 2, 16),
                    DdiCmdDrawShader{{16, DDI_CMD_DRAW_SHADER}, item, 0x80000});
        DdiCmdWrite(GrDeviceAllocCommand(device, 2, 16),
                    DdiCmdDrawTextures{{16, DDI_CMD_DRAW_TEXTURES}, item, 12.5f});
        DdiCmdWrite(GrDeviceAllocCommand(device, 2, sizeof(DdiCmdDrawGeometry)),
                    DdiCmdDrawGeometry{{sizeof(DdiCmdDrawGeometry), DDI_CMD_DRAW_GEOSET},
                                       item, 0, item, 1, 0, 0xFFFFFFFF, item, 1, nullptr, 0});
    }
}

// Whether one frame reaches the entry whole: its size from the record
// sizes, and each kind of record as often as the frame writes it.
bool FrameArrivesWhole(GrDevice* device) {
    s_bytesSeen = 0;
    std::memset(s_types, 0, sizeof(s_types));
    s_counting = true;
    BuildFrame(device);
    GrDeviceFlushQueues(device);
    s_counting = false;
    const uint32_t expected = sizeof(DdiCmdClear) + sizeof(DdiCmdFog) + sizeof(DdiCmdViewport) + LIGHTS * 60 +
                              16 + ITEMS * (16 + 16 + sizeof(DdiCmdDrawGeometry));
    return s_bytesSeen == expected && s_types[DDI_CMD_CLEAR] == 1 && s_types[DDI_CMD_FOG] == 1 &&
           s_types[DDI_CMD_VIEWPORT] == 1 && s_types[DDI_CMD_LIGHTS] == LIGHTS && s_types[DDI_CMD_DRAW_BATCH] == 1 &&
           s_types[DDI_CMD_DRAW_SHADER] == ITEMS && s_types[DDI_CMD_DRAW_TEXTURES] == ITEMS &&
           s_types[DDI_CMD_DRAW_GEOSET] == ITEMS;
}

}  // namespace

BENCH(gr) {
    IGrDeviceSetEntry(GR_INTERFACE_NULL, AnswerOnly);
    HGrDevice handle = GrDeviceCreate(GR_INTERFACE_NULL, 0, nullptr);
    GrDevice* device = GrDeviceFromHandle(handle);
    GrDeviceValidate(device);

    // One frame's bytes, as the device lays them out.
    s_bytesSeen = 0;
    BuildFrame(device);
    GrDeviceFlushQueues(device);
    const uint32_t frameBytes = s_bytesSeen;

    const double build = BenchTime([device] {
        BuildFrame(device);
        GrDeviceFlushQueues(device);
    });
    const bool whole = FrameArrivesWhole(device);
    BenchReport("records built and flushed to an answering entry", RECORDS / build / 1e6,
                "M records/s", whole);
    BenchReport("the same in bytes", frameBytes / build / 1e6, "MB/s");

    std::vector<uint8_t> source(frameBytes, 0x5A), dest(frameBytes);
    const double copy = BenchTime([&] {
        std::memcpy(dest.data(), source.data(), frameBytes);
        BenchKeep(dest[frameBytes / 2]);
    });
    BenchReport("memcpy of the same bytes", frameBytes / copy / 1e6, "MB/s", dest == source);

    IGrDeviceSetEntry(GR_INTERFACE_NULL, NullDdiExecute);
    // The null back end answers every record "not supported": each flush
    // must say so, and leave the queues empty.
    bool refused = true;
    const double flushNull = BenchTime([device, &refused] {
        BuildFrame(device);
        refused &= !GrDeviceFlushQueues(device);
        for (const GrQueueBytes& queue : device->m_queues)
            refused &= queue.empty();
    });
    BenchReport("one frame built and flushed to the null back end", flushNull * 1e6, "us/frame", refused);
    BenchReport("the same with the answering entry", build * 1e6, "us/frame");

    IGrDeviceSetEntry(GR_INTERFACE_NULL, AnswerOnly);
    HandleClose(handle);
    IGrDeviceSetEntry(GR_INTERFACE_NULL, NullDdiExecute);
}
