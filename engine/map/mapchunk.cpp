// The tagged-record codec of map chunks (mapchunk.h).
#include "engine/map/mapchunk.h"

#include <cstddef>
#include <cstring>

#include "base/os/oserr.h"

namespace {

// Bytes left in [cursor, end); 0 for a null cursor or one past the end.
size_t Remaining(const uint8_t* cursor, const uint8_t* end) {
    // With the cursor past the end the difference would be negative, and the cast would turn it
    // into a huge count, so this case is tested first.
    if (!cursor || cursor >= end)
        return 0;
    return (size_t)(end - cursor);
}

uint32_t Load32(const uint8_t* p) {
    // Reading byte by byte works at any alignment and host byte order. The casts come before the
    // shifts because a plain byte promotes to int, where 0x80 << 24 does not fit.
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

// Reads one head; false with the cursor unchanged when it is not all there.
// On true the cursor is past the head, and *count is the sized stages' data
// count (0 when stripped).
bool ReadHead(uint32_t stage, const uint8_t** cursor, const uint8_t* end, uint32_t* tag,
              uint32_t* count) {
    const size_t left = Remaining(*cursor, end);
    const unsigned headBytes = stage == MAP_STAGE_STRIP ? 1 : MAP_CHUNK_HEAD_BYTES;
    if (left < headBytes)
        return false;
    const uint8_t* head = *cursor;
    *tag = head[0];
    *count = headBytes == 1 ? 0 : Load32(head + 1);
    *cursor = head + headBytes;
    return true;
}

}  // namespace

bool MapChunkRead(uint32_t stage, const uint8_t** cursor, const uint8_t* end, uint32_t tag,
                  uint32_t* bytes) {
    // The byte found is at most 255, so a larger tag could never match.
    ASSERT(tag < 256);
    ASSERT(stage < MAP_STAGES);
    if (stage == MAP_STAGE_STRIP)
        ASSERT(bytes == NULL);
    uint32_t found, count;
    if (!ReadHead(stage, cursor, end, &found, &count))
        return false;
    // The cursor is already past the head here: for {8, 0, 0, 0, 0, 1} and tag 7 it stands on the
    // final 1 when false is returned.
    if (found != tag)
        return false;
    if (stage == MAP_STAGE_STRIP)
        return true;
    if (bytes)
        *bytes = count;
    // ReadHead has moved the cursor, so this measures the data alone: {7, 1, 0, 0, 0} leaves 0
    // bytes for a count of 1 and fails.
    return count <= Remaining(*cursor, end);
}

bool MapChunkReadHead(uint32_t stage, const uint8_t** cursor, const uint8_t* end, uint32_t* tag,
                      uint32_t* bytes) {
    ASSERT(tag);
    ASSERT(stage < MAP_STAGES);
    if (stage == MAP_STAGE_STRIP)
        ASSERT(bytes == NULL);
    uint32_t found, count;
    if (!ReadHead(stage, cursor, end, &found, &count))
        return false;
    *tag = found;
    if (stage == MAP_STAGE_STRIP)
        return true;
    if (bytes)
        *bytes = count;
    return count <= Remaining(*cursor, end);
}

bool MapChunkSkip(uint32_t stage, const uint8_t** cursor, const uint8_t* end) {
    ASSERT(stage != MAP_STAGE_STRIP);
    ASSERT(stage < MAP_STAGES);
    uint32_t tag, count;
    if (!ReadHead(stage, cursor, end, &tag, &count))
        return false;
    // Parking the cursor at the end makes a loop that ignores the result fail at its next head
    // instead of reading data as records.
    if (count > Remaining(*cursor, end)) {
        *cursor = end;
        return false;
    }
    *cursor += count;
    return true;
}

bool MapChunkReadArray(const uint8_t** cursor, const uint8_t* end, uint32_t count,
                       uint32_t elementBytes, const uint8_t** data) {
    ASSERT(elementBytes);
    // Without this test a count of 0 would pass the bounds test below and hand out a null pointer
    // as a success.
    if (!*cursor)
        return false;
    // Dividing avoids a product that wraps: 0x40000001 elements of 4 bytes come to 4 in 32 bits,
    // but with 8 bytes left the quotient 2 refuses them. Once this passes, the product below is at
    // most the bytes left.
    if (count > Remaining(*cursor, end) / elementBytes)
        return false;
    *data = *cursor;
    *cursor += (size_t)count * elementBytes;
    return true;
}

bool MapChunkReadU8(const uint8_t** cursor, const uint8_t* end, uint8_t* value) {
    if (Remaining(*cursor, end) < 1)
        return false;
    *value = **cursor;
    *cursor += 1;
    return true;
}

bool MapChunkReadU16(const uint8_t** cursor, const uint8_t* end, uint16_t* value) {
    if (Remaining(*cursor, end) < 2)
        return false;
    const uint8_t* p = *cursor;
    *value = (uint16_t)(p[0] | p[1] << 8);
    *cursor += 2;
    return true;
}

bool MapChunkReadU32(const uint8_t** cursor, const uint8_t* end, uint32_t* value) {
    if (Remaining(*cursor, end) < 4)
        return false;
    *value = Load32(*cursor);
    *cursor += 4;
    return true;
}

bool MapChunkReadF32(const uint8_t** cursor, const uint8_t* end, float* value) {
    uint32_t bits;
    if (!MapChunkReadU32(cursor, end, &bits))
        return false;
    // Copies the bit pattern rather than converting the number: 0x3F800000 becomes 1.0f, not
    // 1065353216.0f.
    std::memcpy(value, &bits, sizeof(bits));
    return true;
}

void MapChunkWrite(uint32_t stage, uint32_t tag, uint32_t size, unsigned* sizePos,
                   TArray<uint8_t>* buffer) {
    // The casts below would cut 256 down to tag 0 without a sign.
    ASSERT(tag < 256);
    ASSERT(stage < MAP_STAGES);
    ASSERT(buffer);
    if (stage == MAP_STAGE_STRIP) {
        buffer->Add((uint8_t)tag);
        return;
    }
    // Taken before the tag is added, hence the 1. An index stays usable while later appends grow
    // the array, where a pointer might not.
    if (sizePos)
        *sizePos = buffer->Count() + 1;
    buffer->Add((uint8_t)tag);
    MapChunkAppendU32(buffer, size);
}

void MapChunkEnd(uint32_t stage, unsigned sizePos, TArray<uint8_t>* buffer) {
    ASSERT(stage != MAP_STAGE_STRIP);
    ASSERT(buffer);
    // The first half keeps the unsigned subtraction in the second from wrapping.
    ASSERT(sizePos <= buffer->Count() && buffer->Count() - sizePos >= 4);
    // The record is taken to reach the end of the buffer, so close it before appending whatever
    // follows it. With 14 bytes in the buffer and sizePos 2, the size is 8.
    const uint32_t size = buffer->Count() - sizePos - 4;
    uint8_t* p = buffer->Ptr() + sizePos;
    p[0] = (uint8_t)size;
    p[1] = (uint8_t)(size >> 8);
    p[2] = (uint8_t)(size >> 16);
    p[3] = (uint8_t)(size >> 24);
}

void MapChunkAppend(TArray<uint8_t>* buffer, const void* data, unsigned bytes) {
    ASSERT(buffer);
    // Returning before the data check lets an empty append pass a null pointer.
    if (!bytes)
        return;
    ASSERT(data);
    // The old count is where the new bytes start, so it is saved before the array grows.
    const unsigned at = buffer->Count();
    buffer->SetCount(0, at + bytes);
    std::memcpy(buffer->Ptr() + at, data, bytes);
}

void MapChunkAppendU16(TArray<uint8_t>* buffer, uint32_t value) {
    const uint8_t bytes[2] = {(uint8_t)value, (uint8_t)(value >> 8)};
    MapChunkAppend(buffer, bytes, sizeof(bytes));
}

void MapChunkAppendU32(TArray<uint8_t>* buffer, uint32_t value) {
    const uint8_t bytes[4] = {(uint8_t)value, (uint8_t)(value >> 8), (uint8_t)(value >> 16),
                              (uint8_t)(value >> 24)};
    MapChunkAppend(buffer, bytes, sizeof(bytes));
}

bool MapChunkCopy(unsigned bytes, const void* data, TArray<uint8_t>* buffer) {
    MapChunkAppend(buffer, data, bytes);
    return true;
}
