// The map's located points (locations.h).
#include "engine/map/locations/locations.h"

#include <cstring>

#include "base/os/oserr.h"
#include "engine/map/mapchunk.h"

namespace {

// Turns packed location records into float records and reads those into the two lists of a
// Locations. Both directions start with the same 8-byte header and run through tagged records
// until the end record, without which they fail. LocationsBloat must come first, because
// LocationsLoad accepts only the sized records it writes. The tag, 0 or 1, is the index of the
// list.
constexpr uint32_t LOCATIONS_MAGIC = 0x090923F8;
constexpr uint32_t LOCATIONS_TAG_END = 255;
// Two floats, one angle byte and a 16-bit value: 4 + 4 + 1 + 2. The bloated entry is four floats
// and has the layout of LocationEntry, so it is copied whole.
constexpr unsigned STRIPPED_ENTRY_BYTES = 11;
constexpr unsigned BLOATED_ENTRY_BYTES = 16;

bool ReadHeader(const uint8_t** cursor, const uint8_t* end) {
    uint32_t magic, reserved;
    return MapChunkReadU32(cursor, end, &magic) && MapChunkReadU32(cursor, end, &reserved) &&
           magic == LOCATIONS_MAGIC && reserved == 0;
}

// The records of a loaded chunk until the end record.
bool LoadRecords(Locations* object, const uint8_t* cursor, const uint8_t* end) {
    for (;;) {
        uint32_t tag, size;
        if (!MapChunkReadHead(MAP_STAGE_BLOAT, &cursor, end, &tag, &size))
            return false;
        if (tag == LOCATIONS_TAG_END)
            return true;
        // Guards the index into lists[2] below.
        if (tag > 1)
            return false;
        const uint8_t* recordEnd = cursor + size;
        uint16_t count;
        const uint8_t* entries;
        if (!MapChunkReadU16(&cursor, recordEnd, &count) ||
            !MapChunkReadArray(&cursor, recordEnd, count, BLOATED_ENTRY_BYTES, &entries))
            return false;
        std::vector<LocationEntry>& list = object->lists[tag];
        // A tag may come more than once, and its entries are added after those already there.
        list.reserve(list.size() + count);
        for (unsigned i = 0; i < count; ++i) {
            LocationEntry entry;
            std::memcpy(&entry, entries + i * BLOATED_ENTRY_BYTES, sizeof(entry));
            list.push_back(entry);
        }
        list.shrink_to_fit();
        // Goes on from the record's stated size, so bytes left after the entries are skipped.
        cursor = recordEnd;
    }
}

}  // namespace

Locations* LocationsCreate() {
    return new Locations();
}

Locations* LocationsLoad(unsigned bytes, const void* data) {
    if (!data)
        return nullptr;
    const uint8_t* cursor = static_cast<const uint8_t*>(data);
    const uint8_t* end = cursor + bytes;
    if (!ReadHeader(&cursor, end))
        return nullptr;
    Locations* object = LocationsCreate();
    if (!LoadRecords(object, cursor, end)) {
        // Frees the lists filled before the corrupt record; the caller gets all or nothing.
        LocationsDestroy(object);
        return nullptr;
    }
    return object;
}

void LocationsDestroy(Locations* object) {
    ASSERT_TEXT(object, "locations");
    delete object;
}

// On false the target may already hold the header and earlier records, so the caller must not use
// it.
bool LocationsBloat(unsigned bytes, const void* data, TArray<uint8_t>* target) {
    if (!data)
        return false;
    const uint8_t* start = static_cast<const uint8_t*>(data);
    const uint8_t* cursor = start;
    const uint8_t* end = start + bytes;
    if (!ReadHeader(&cursor, end))
        return false;
    MapChunkAppend(target, start, 8);
    for (;;) {
        uint32_t tag;
        if (!MapChunkReadHead(MAP_STAGE_STRIP, &cursor, end, &tag, nullptr))
            return false;
        if (tag != 0 && tag != 1 && tag != LOCATIONS_TAG_END)
            return false;
        unsigned sizePos;
        // The size is written as 0 and filled in by MapChunkEnd once the entries are appended. The
        // end record keeps its 0.
        MapChunkWrite(MAP_STAGE_BLOAT, tag, 0, &sizePos, target);
        if (tag == LOCATIONS_TAG_END)
            return true;
        uint16_t count;
        const uint8_t* entries;
        if (!MapChunkReadU16(&cursor, end, &count) ||
            !MapChunkReadArray(&cursor, end, count, STRIPPED_ENTRY_BYTES, &entries))
            return false;
        MapChunkAppendU16(target, count);
        for (unsigned i = 0; i < count; ++i) {
            const uint8_t* e = entries + i * STRIPPED_ENTRY_BYTES;
            LocationEntry entry;
            std::memcpy(&entry.x, e, 4);
            std::memcpy(&entry.y, e + 4, 4);
            // The value is little-endian: 1000 becomes 999.98474. The angle byte counts 256ths of
            // a turn, so 128 becomes 3.1415927.
            const unsigned value = (unsigned)e[9] | (unsigned)e[10] << 8;
            entry.value = (float)value * 0.99998474f;
            entry.angle = (float)e[8] * 0.024543693f;
            MapChunkAppend(target, &entry, sizeof(entry));
        }
        MapChunkEnd(MAP_STAGE_BLOAT, sizePos, target);
    }
}
