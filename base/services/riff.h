// Chunked-file container.
//
// A chunked image is a 5-byte header {RIFF_SIGNATURE, type} followed by
// chunks {u32 id, u32 bytes, data}, little-endian, with no padding, up to the
// end of the image. The using modules give chunk ids and type values their
// meaning; the container only checks that the type is 1..8.
//
// An open container is a reference-counted object behind an HRiff (type name
// "HRiff", no access key); HandleClose releases it and its last reference
// frees it. A container belongs to one thread at a time; nothing here locks.
// The read-lock counts only guard against rewriting a chunk a reader holds.
//
// Images usually come from outside (the data archive, the file servers), so
// test them with RiffGetType before RiffOpen: RiffOpen treats a bad header as
// a caller's error (fatal assertion), while every other flaw of the bytes is
// handled without one: a zero-byte chunk is dropped with a log line, and a
// last chunk whose head or data runs past the end is dropped, ending the
// walk. The walk never reads outside [data, data + dataBytes).
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "base/rtl/handle.h"

HANDLE_DECLARE(HRiff);

// "ffkb" read as a little-endian 32-bit number.
constexpr uint32_t RIFF_SIGNATURE = 0x626B6666;

constexpr unsigned RIFF_TYPE_INVALID = 0;
constexpr unsigned RIFF_TYPES = 9;  // count of type values; valid types are 1..8

enum : unsigned {
    RIFF_OPEN_IN_PLACE = 1,  // the image belongs to the caller and must outlive the container
    RIFF_CREATE_WRITE = 2,   // chunks may be written and rewritten
    RIFF_CREATE_APPEND = 4,  // chunks may be added but not rewritten
};

#pragma pack(push, 1)
struct RiffHdr {
    uint32_t signature;  // RIFF_SIGNATURE
    uint8_t type;        // 1..8
};
#pragma pack(pop)
static_assert(sizeof(RiffHdr) == 5);

struct ChunkHdr {
    uint32_t id;
    uint32_t bytes;  // length of the data that follows
};
static_assert(sizeof(ChunkHdr) == 8);

// The type byte (1..8) of an image of at least 5 bytes that starts with
// RIFF_SIGNATURE and has a type below RIFF_TYPES; 0 for anything else.
// Asserts "data". Never reads past `bytes`.
unsigned RiffGetType(unsigned bytes, const void* data);

// A container over the image (copied into a block of the container's own
// unless flags has RIFF_OPEN_IN_PLACE). RIFF_CREATE_WRITE or
// RIFF_CREATE_APPEND in flags allow chunk writes on the opened image as they
// do on a created one. Asserts "dataBytes", "data", and for the header "hdr"
// (fewer than 5 bytes), "hdr->signature == RIFF_SIGNATURE" and
// "hdr->type < RIFF_TYPES". Chunk data is not copied: chunks point into the
// image.
HRiff RiffOpen(unsigned flags, unsigned dataBytes, const void* data);

// An empty container of `type` for writing (RIFF_CREATE_WRITE). Asserts
// "type != RIFF_TYPE_INVALID && type < RIFF_TYPES".
HRiff RiffCreate(unsigned type);

// The data of chunk `chunkId` for reading, taking a read lock, with its size
// in *bytes; null and 0 when the chunk is missing or empty (no lock is taken
// then). Asserts "bytes" and "!(chunk->flags & CHUNK_FLAG_WRITE_LOCK)".
const void* RiffChunkLock(HRiff riff, uint32_t chunkId, unsigned* bytes);

// Releases one read lock. Asserts "chunk" and "chunk->readLock".
void RiffChunkUnlock(HRiff riff, uint32_t chunkId);

// The chunk's write buffer, emptied, with the chunk write-locked; the caller
// appends the new data. A new id is added at the end of the saved order. The
// container must allow writes ("riff->flags & (RIFF_CREATE_WRITE |
// RIFF_CREATE_APPEND)"); an existing chunk may be rewritten only without
// RIFF_CREATE_APPEND ("!(riff->flags & RIFF_CREATE_APPEND)") and when it is
// neither write-locked ("!(chunk->flags & CHUNK_FLAG_WRITE_LOCK)") nor
// read-locked ("!chunk->readLock"). The buffer stays valid until the next
// write lock of this chunk or the container's end.
TArray<uint8_t>* RiffChunkWriteLock(HRiff riff, uint32_t chunkId);

// Ends the write: the buffer's content becomes the chunk's data. A chunk
// written empty stays in the container with no data and is left out of
// saved images. Asserts "chunk" and "chunk->flags & CHUNK_FLAG_WRITE_LOCK".
void RiffChunkWriteUnlock(HRiff riff, uint32_t chunkId);

// Appends the image to `buffer`: the header, then every chunk with data in
// the order the chunks were first added. No chunk may be write-locked.
// The buffer grows once, by the image's size.
void RiffSave(HRiff riff, TArray<uint8_t>* buffer);
