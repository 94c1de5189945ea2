/*
 * Reads and builds containers made of a small header followed by chunks, each with an id, a size
 * and its data. Opening an image indexes its chunks without copying them one by one; after that,
 * chunks are reached by id through paired lock and unlock calls. A write lock hands out the
 * chunk's own buffer, and its unlock makes the content visible to readers and to RiffSave. A
 * running byte total, kept up to date by opening and writing, lets RiffSave size its output before
 * it writes the chunks in table order.
 */
#include "base/services/riff.h"

#include <cstddef>

#include "base/os/osalloc.h"
#include "base/os/oserr.h"
#include "base/rtl/hash.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"

namespace {

enum : unsigned {
    CHUNK_FLAG_WRITE_LOCK = 1 << 0,
};

// The key is the chunk id; the table's insertion order is the saved order.
struct Chunk : public THashKeyVal<uint32_t> {
    explicit Chunk(uint32_t id) : THashKeyVal<uint32_t>(id) { writeBuffer.SetChunkSize(256); }

    // Holds CHUNK_FLAG_WRITE_LOCK while a writer fills the buffer. Readers are counted separately
    // because several may hold the chunk at once, and a writer excludes them all.
    unsigned flags = 0;
    unsigned readLock = 0;              // outstanding read locks
    const uint8_t* data = nullptr;      // into the image, or into writeBuffer after a write
    unsigned bytes = 0;                 // 0 when the chunk has no data
    TArray<uint8_t> writeBuffer;        // filled between write lock and unlock
    THashLink<Chunk> m_link;
};

using ChunkTable = THash<Chunk, THashKeyVal<uint32_t>>;

constexpr unsigned RIFF_INITIAL_SLOTS = 8;

// Owns its chunk records and, unless opened in place, a copy of the image. Chunks read from an
// image only point into it, so with RIFF_OPEN_IN_PLACE the caller's memory must outlive this
// object.
class CRiff : public CHandleObject {
public:
    CRiff(unsigned type, unsigned flags) : type(type), flags(flags) {
        chunks.Init(HASH_LINK_OFFSET(Chunk, m_link), RIFF_INITIAL_SLOTS);
    }

    ~CRiff() override {
        // Each record is unlinked before it is deleted, so the table does not refer to freed
        // memory.
        while (Chunk* chunk = chunks.Head()) {
            chunks.Unlink(chunk);
            delete chunk;
        }
        MemFree(ownImage);
    }

    Chunk* Find(uint32_t id) const { return HashFind32(chunks, id); }

    // The record of `id`, created empty at the end of the order when new.
    Chunk* FindOrAdd(uint32_t id) {
        Chunk* chunk = Find(id);
        if (!chunk) {
            chunk = new Chunk(id);
            chunks.Add(chunk, chunk->GetHash());
        }
        return chunk;
    }

    unsigned type;
    unsigned flags;
    // Invariant: the header plus, for each chunk with data, sizeof(ChunkHdr) and its bytes. Code
    // that changes a chunk's size must adjust this too, or RiffSave's final assertion fails.
    unsigned bytes = sizeof(RiffHdr);  // the size of the image RiffSave produces
    void* ownImage = nullptr;          // the copied image unless opened in place
    ChunkTable chunks;
};

CRiff* RiffFromHandle(HRiff handle) {
    ASSERT(handle);
    return static_cast<CRiff*>(HandleGetObject(handle, HANDLE_KEY_ANY));
}

// Works byte by byte, so it needs no alignment and gives the same result on any host: 10 00 00 00
// in hex is 16.
uint32_t LoadU32(const uint8_t* p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

void StoreU32(uint8_t* p, uint32_t value) {
    p[0] = (uint8_t)value;
    p[1] = (uint8_t)(value >> 8);
    p[2] = (uint8_t)(value >> 16);
    p[3] = (uint8_t)(value >> 24);
}

}  // namespace

// Answers RIFF_TYPE_INVALID for a short or foreign image, where RiffOpen would assert, so a caller
// can test data before opening it. The length is checked before any byte is read.
unsigned RiffGetType(unsigned bytes, const void* data) {
    ASSERT(data);
    if (bytes < sizeof(RiffHdr))
        return RIFF_TYPE_INVALID;
    const uint8_t* image = static_cast<const uint8_t*>(data);
    if (LoadU32(image) != RIFF_SIGNATURE)
        return RIFF_TYPE_INVALID;
    unsigned type = image[offsetof(RiffHdr, type)];
    return type < RIFF_TYPES ? type : RIFF_TYPE_INVALID;
}

HRiff RiffOpen(unsigned flags, unsigned dataBytes, const void* data) {
    ASSERT(dataBytes);
    ASSERT(data);

    const uint8_t* image = static_cast<const uint8_t*>(data);
    void* ownImage = nullptr;
    if (!(flags & RIFF_OPEN_IN_PLACE)) {
        ownImage = MEM_ALLOC(dataBytes, 0);
        MemCopy(ownImage, data, dataBytes);
        image = static_cast<const uint8_t*>(ownImage);
    }

    // The header is read by copy: an image may start at any byte offset.
    RiffHdr header;
    const RiffHdr* hdr = nullptr;
    if (dataBytes >= sizeof(RiffHdr)) {
        header.signature = LoadU32(image);
        header.type = image[offsetof(RiffHdr, type)];
        hdr = &header;
    }
    // Frees the copy in exactly the cases where one of the assertions below fails.
    if (!hdr || hdr->signature != RIFF_SIGNATURE || !(hdr->type < RIFF_TYPES))
        MemFree(ownImage);
    ASSERT(hdr);
    ASSERT(hdr->signature == RIFF_SIGNATURE);
    ASSERT(hdr->type < RIFF_TYPES);

    CRiff* riff = new CRiff(hdr->type, flags);
    riff->ownImage = ownImage;

    // Sizes are compared with what remains, so a size near 2^32 cannot wrap
    // an offset back into the image.
    unsigned offset = sizeof(RiffHdr);
    // The subtraction cannot wrap, because the offset starts within the data and advances only
    // past chunks that fit. Leftover bytes too few for a chunk header are ignored.
    while (dataBytes - offset >= sizeof(ChunkHdr)) {
        const uint8_t* head = image + offset;
        uint32_t id = LoadU32(head + offsetof(ChunkHdr, id));
        uint32_t bytes = LoadU32(head + offsetof(ChunkHdr, bytes));
        if (bytes > dataBytes - offset - sizeof(ChunkHdr))
            break;  // a truncated last chunk is not part of the container
        offset += (unsigned)sizeof(ChunkHdr) + bytes;
        // The offset has already moved past this header, so the loop goes on with the next chunk.
        if (!bytes) {
            LogMsg(LOG_WARNING, L"Riff: Discarding zero byte chunk %u", id);
            continue;
        }
        Chunk* chunk = riff->FindOrAdd(id);
        // With a repeated id the later chunk wins but keeps the first one's place in the order. If
        // 10 bytes are followed by 4, the 10 and their header leave the total before the 4 are
        // added.
        if (chunk->bytes)
            riff->bytes -= chunk->bytes + (unsigned)sizeof(ChunkHdr);
        chunk->data = head + sizeof(ChunkHdr);
        chunk->bytes = bytes;
        riff->bytes += bytes + (unsigned)sizeof(ChunkHdr);
    }

    return HandleCreate<HRiff>(riff, "HRiff", HANDLE_KEY_ANY);
}

HRiff RiffCreate(unsigned type) {
    ASSERT(type != RIFF_TYPE_INVALID && type < RIFF_TYPES);
    CRiff* riff = new CRiff(type, RIFF_CREATE_WRITE);
    return HandleCreate<HRiff>(riff, "HRiff", HANDLE_KEY_ANY);
}

// Returns null with a size of 0 both for an unknown id and for a chunk without data. No lock is
// taken then, so RiffChunkUnlock must be called only after a non-null result.
const void* RiffChunkLock(HRiff handle, uint32_t chunkId, unsigned* bytes) {
    ASSERT(bytes);
    CRiff* riff = RiffFromHandle(handle);
    *bytes = 0;
    Chunk* chunk = riff->Find(chunkId);
    if (!chunk)
        return nullptr;
    ASSERT(!(chunk->flags & CHUNK_FLAG_WRITE_LOCK));
    if (!chunk->bytes)
        return nullptr;
    ++chunk->readLock;
    *bytes = chunk->bytes;
    return chunk->data;
}

void RiffChunkUnlock(HRiff handle, uint32_t chunkId) {
    CRiff* riff = RiffFromHandle(handle);
    Chunk* chunk = riff->Find(chunkId);
    ASSERT(chunk);
    ASSERT(chunk->readLock);
    --chunk->readLock;
}

// In append mode only new ids may be written; otherwise an existing chunk is replaced and keeps
// its place. The old data is gone from this point on, not from the unlock.
TArray<uint8_t>* RiffChunkWriteLock(HRiff handle, uint32_t chunkId) {
    CRiff* riff = RiffFromHandle(handle);
    ASSERT(riff->flags & (RIFF_CREATE_WRITE | RIFF_CREATE_APPEND));
    Chunk* chunk = riff->Find(chunkId);
    if (chunk) {
        ASSERT(!(riff->flags & RIFF_CREATE_APPEND));
        ASSERT(!(chunk->flags & CHUNK_FLAG_WRITE_LOCK));
        ASSERT(!chunk->readLock);
        if (chunk->bytes) {
            ASSERT(riff->bytes > chunk->bytes + sizeof(ChunkHdr));
            riff->bytes -= chunk->bytes + (unsigned)sizeof(ChunkHdr);
        }
        // The old data may live in the buffer that is about to be emptied.
        chunk->data = nullptr;
        chunk->bytes = 0;
    } else {
        chunk = riff->FindOrAdd(chunkId);
    }
    chunk->flags |= CHUNK_FLAG_WRITE_LOCK;
    chunk->writeBuffer.SetCount(0, 0);
    return &chunk->writeBuffer;
}

void RiffChunkWriteUnlock(HRiff handle, uint32_t chunkId) {
    CRiff* riff = RiffFromHandle(handle);
    Chunk* chunk = riff->Find(chunkId);
    ASSERT(chunk);
    ASSERT(chunk->flags & CHUNK_FLAG_WRITE_LOCK);
    chunk->flags &= ~CHUNK_FLAG_WRITE_LOCK;
    unsigned count = chunk->writeBuffer.Count();
    // The pointer is taken only now because the buffer may have moved while the caller was filling
    // it.
    chunk->data = chunk->writeBuffer.Ptr();
    chunk->bytes = count;
    // An empty chunk stays in the table but adds nothing to the total, not even a header, matching
    // the skip in RiffSave.
    if (count) {
        // The saved image must stay addressable by a 32-bit size.
        ASSERT((uint64_t)riff->bytes + count + sizeof(ChunkHdr) <= 0xFFFFFFFFu);
        riff->bytes += count + (unsigned)sizeof(ChunkHdr);
    }
}

// Appends the image after whatever the buffer already holds, so several can be written one behind
// another.
void RiffSave(HRiff handle, TArray<uint8_t>* buffer) {
    ASSERT(buffer);
    CRiff* riff = RiffFromHandle(handle);
    unsigned start = buffer->Count();
    ASSERT((uint64_t)start + riff->bytes <= 0xFFFFFFFFu);
    unsigned total = start + riff->bytes;
    // The buffer gets its full size before any pointer into it is taken, so the pointers below
    // stay valid.
    buffer->SetCount(total, total);

    uint8_t* ptr = buffer->Ptr() + start;
    const uint8_t* term = buffer->Ptr() + total;
    StoreU32(ptr + offsetof(RiffHdr, signature), RIFF_SIGNATURE);
    ptr[offsetof(RiffHdr, type)] = (uint8_t)riff->type;
    ptr += sizeof(RiffHdr);
    for (const Chunk* chunk = riff->chunks.Head(); chunk; chunk = riff->chunks.Next(chunk)) {
        ASSERT(!(chunk->flags & CHUNK_FLAG_WRITE_LOCK));
        if (!chunk->bytes)
            continue;
        // riff->bytes counts every chunk with data, so each one fits.
        const uint8_t* chunkTerm = ptr + sizeof(ChunkHdr) + chunk->bytes;
        ASSERT(chunkTerm <= term);
        StoreU32(ptr + offsetof(ChunkHdr, id), chunk->GetValue());
        StoreU32(ptr + offsetof(ChunkHdr, bytes), chunk->bytes);
        MemCopy(ptr + sizeof(ChunkHdr), chunk->data, chunk->bytes);
        ptr += sizeof(ChunkHdr) + chunk->bytes;
    }
    // Fails if the running total and the chunks written have drifted apart.
    ASSERT(ptr == term);
}
