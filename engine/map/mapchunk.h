// The tagged-record codec of map chunks.
//
// Every map component stores its chunk content as a flat run of records. A
// record head is a one-byte tag followed, in the Raw and Bloated stages, by a
// little-endian 32-bit count of the data bytes that follow the head; stripped
// data carries the tag only, so its records cannot be skipped and a reader
// must know each record's length from its content. Records follow each other
// with no padding and may nest. The codec gives tags no meaning.
//
// Readers walk [*cursor, end) with a cursor they own; writers append to a
// byte array and back-patch the count of a record whose length they learn
// only after writing it (MapChunkWrite with size 0, then MapChunkEnd).
//
// Chunk bytes come from outside (archive streams, downloads): no reader here
// asserts on them, every bounds test compares a count with the bytes that
// remain (never cursor + count, which can wrap), and a short or inconsistent
// range gives false. The fatal checks are for misuse by the program: a tag
// above 255, a byte count asked for in the stripped stage, skipping or
// back-patching stripped data. The codec keeps no state; any thread may use
// it on its own cursor and buffer.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"

// Stages of map data.
enum : uint32_t {
    MAP_STAGE_RAW = 0,
    MAP_STAGE_STRIP = 1,
    MAP_STAGE_BLOAT = 2,
    MAP_STAGES = 3,
};

// Bytes of a record head in the sized stages (Raw, Bloated).
constexpr unsigned MAP_CHUNK_HEAD_BYTES = 5;

// Reads the next record head and checks that it carries `tag` (below 256,
// "tag < 256").
// Stripped: `bytes` must be null ("bytes == NULL"); with no byte left the
// result is false and the cursor stays; otherwise the cursor moves 1 byte on
// and the result is whether that byte equals tag.
// Raw, Bloated: with fewer than 5 bytes left the result is false and the
// cursor stays; otherwise the cursor moves 5 bytes on, to the data. A tag
// that differs gives false and leaves *bytes alone; a matching one stores the
// count in *bytes (when given), also when the result is false because the
// data does not lie wholly inside the range.
// The cursor is never moved back: a caller that probes for an optional
// record keeps a copy. A null *cursor reads as a failed read.
bool MapChunkRead(uint32_t stage, const uint8_t** cursor, const uint8_t* end, uint32_t tag,
                  uint32_t* bytes);

// As MapChunkRead with no tag to compare: stores the tag read in *tag and
// returns true once a whole head was read (Stripped), or whether the data
// lies inside the range (Raw, Bloated).
bool MapChunkReadHead(uint32_t stage, const uint8_t** cursor, const uint8_t* end, uint32_t* tag,
                      uint32_t* bytes);

// Moves the cursor over the whole next record, whatever its tag. Asserts
// "stage != MAP_STAGE_STRIP". With fewer than 5 bytes left: false, cursor
// unchanged. A record whose data runs past the end gives false with the
// cursor at the end; the caller stops reading the range.
bool MapChunkSkip(uint32_t stage, const uint8_t** cursor, const uint8_t* end);

// Takes `count` elements of `elementBytes` each (not 0: "elementBytes") at
// the cursor: *data points at them and the cursor moves past them. False,
// with nothing changed, when they do not lie wholly inside the range. The
// one bounds test for counted arrays that component readers use.
bool MapChunkReadArray(const uint8_t** cursor, const uint8_t* end, uint32_t count,
                       uint32_t elementBytes, const uint8_t** data);

// Reads a little-endian value at the cursor and moves past it; false with
// nothing changed when too few bytes remain.
bool MapChunkReadU8(const uint8_t** cursor, const uint8_t* end, uint8_t* value);
bool MapChunkReadU16(const uint8_t** cursor, const uint8_t* end, uint16_t* value);
bool MapChunkReadU32(const uint8_t** cursor, const uint8_t* end, uint32_t* value);
bool MapChunkReadF32(const uint8_t** cursor, const uint8_t* end, float* value);

// Appends a record head to buffer. Stripped: the tag byte only (size and
// sizePos are ignored; *sizePos is not written). Raw, Bloated: *sizePos (when
// given) becomes the index of the 4-byte count (the buffer's count before
// the append plus 1), then the tag and `size` are appended. Writers that do
// not know the length yet pass 0 and close the record with MapChunkEnd.
// Asserts "tag < 256".
void MapChunkWrite(uint32_t stage, uint32_t tag, uint32_t size, unsigned* sizePos,
                   TArray<uint8_t>* buffer);

// Stores at sizePos the number of bytes that follow the count field
// (buffer count - sizePos - 4): the record opened by MapChunkWrite, inner
// records included. Asserts "stage != MAP_STAGE_STRIP" and that the count
// field lies inside the buffer.
void MapChunkEnd(uint32_t stage, unsigned sizePos, TArray<uint8_t>* buffer);

// Appends bytes to a byte array.
void MapChunkAppend(TArray<uint8_t>* buffer, const void* data, unsigned bytes);
// Appends the low 16 bits of value, little-endian.
void MapChunkAppendU16(TArray<uint8_t>* buffer, uint32_t value);
void MapChunkAppendU32(TArray<uint8_t>* buffer, uint32_t value);

// Appends a chunk's bytes unchanged: the bloat of the kinds whose stored form
// is the same in every stage. Always true.
bool MapChunkCopy(unsigned bytes, const void* data, TArray<uint8_t>* buffer);
