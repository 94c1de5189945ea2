// Mission start points (mapmission.h).
#include "engine/map/mapmission.h"

#include <cstring>

#include "base/os/oserr.h"
#include "engine/map/mapchunk.h"
#include "engine/map/mapdata.h"

namespace {

// Decodes a Mission chunk into three start lists and two view vectors, and answers queries about
// the current map's copy. MapMissionImport checks size, magic and version before it writes, then
// passes one cursor through the lists, so each list begins where reading of the one before
// stopped. The query functions go through CurrentMission, so they need a current map.
// MapMissionInit supplies the defaults without any chunk.
constexpr uint32_t MISSION_MAGIC = 0x40010020;
constexpr uint8_t MISSION_VERSION = 10;
// 4 bytes of magic, 1 of version and two views of 12 bytes: 4 + 1 + 24 = 29.
constexpr unsigned MISSION_HEADER_BYTES = 29;
// x and y of 4 bytes each, 1 byte of facing and 4 of value, without padding.
constexpr unsigned PACKED_RECORD_BYTES = 13;
constexpr unsigned FLOAT_RECORD_BYTES = 8;

// Copied rather than cast, since fields sit at odd offsets, such as the value at byte 9 of a
// packed record.
uint32_t ReadU32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

float ReadF32(const uint8_t* p) {
    float v;
    std::memcpy(&v, p, 4);
    return v;
}

// One list: the count and its records; false (cursor after what was taken)
// when the list does not fit.
bool ReadList(std::vector<MapMissionStart>* list, bool packed, const uint8_t** cursor, const uint8_t* end) {
    uint16_t count;
    if (!MapChunkReadU16(cursor, end, &count))
        return false;
    const unsigned recordBytes = packed ? PACKED_RECORD_BYTES : FLOAT_RECORD_BYTES;
    list->reserve(list->size() + count);
    const uint8_t* records;
    if (!MapChunkReadArray(cursor, end, count, recordBytes, &records))
        return false;
    // Records are appended, so whatever the list held before stays in front of them.
    for (unsigned i = 0; i < count; ++i) {
        const uint8_t* r = records + i * recordBytes;
        MapMissionStart start;
        if (packed) {
            start.x = (float)(int32_t)ReadU32(r);
            start.y = (float)(int32_t)ReadU32(r + 4);
            // The signed byte maps 127 to pi, so 64 gives 64 * 3.1415927 / 127, about 1.5832.
            start.facing = (float)((double)(int8_t)r[8] * 3.1415927 / 127.0);
            start.value = ReadU32(r + 9);
        } else {
            start.x = ReadF32(r);
            start.y = ReadF32(r + 4);
            start.facing = 0.0f;
            start.value = 0;
        }
        list->push_back(start);
    }
    return true;
}

MapMission* CurrentMission() {
    MapData* map = MapGetData();
    ASSERT_TEXT(map, "map");
    return &map->mission;
}

}  // namespace

void MapMissionInit(MapMission* mission) {
    for (auto& list : mission->lists)
        list.assign(1, MapMissionStart{0.0f, 0.0f, 0.0f, 0});
    mission->view[0] = MathVec3{0.0f, 0.0f, -7000.0f};
    mission->view[1] = MathVec3{0.0f, 1.0f, 0.0f};
}

bool MapMissionImport(MapMission* mission, unsigned bytes, const void* data) {
    if (!data || bytes < MISSION_HEADER_BYTES)
        return false;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    if (ReadU32(p) != MISSION_MAGIC || p[4] != MISSION_VERSION)
        return false;
    for (unsigned v = 0; v < 2; ++v) {
        const uint8_t* q = p + 5 + 12 * v;
        mission->view[v] = MathVec3{ReadF32(q), ReadF32(q + 4), ReadF32(q + 8)};
    }
    const uint8_t* cursor = p + MISSION_HEADER_BYTES;
    const uint8_t* end = p + bytes;
    ReadList(&mission->lists[0], true, &cursor, end);
    ReadList(&mission->lists[1], true, &cursor, end);
    ReadList(&mission->lists[2], false, &cursor, end);
    return true;
}

void MapGetStartView(MathVec3* view0, MathVec3* view1) {
    const MapMission* mission = CurrentMission();
    *view0 = mission->view[0];
    *view1 = mission->view[1];
}

const MapMissionStart* MapGetStartPoint(uint32_t kind, uint32_t index) {
    ASSERT_TEXT(kind < MAP_MISSION_START_TYPES, "type < MAP_MISSION_START_TYPES");
    const MapMission* mission = CurrentMission();
    const auto& list = mission->lists[kind];
    // The pointer goes into the vector itself and lasts only until that list changes.
    return index < list.size() ? &list[index] : nullptr;
}

uint32_t MapGetStartCount(uint32_t kind) {
    ASSERT_TEXT(kind < MAP_MISSION_START_TYPES, "type < MAP_MISSION_START_TYPES");
    return (uint32_t)CurrentMission()->lists[kind].size();
}
