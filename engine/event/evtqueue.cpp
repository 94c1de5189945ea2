// Event queues: any thread posts records into chunks under the queue's lock;
// the owning context takes every queued chunk in one locked step and reads
// them without the lock.
#include "base/os/osalloc.h"
#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "engine/event/event_int.h"

namespace {

// A post holds the queue's lock for a copy of a few dozen bytes and a drain
// for a list splice: a thread that finds it held retries rather than sleeps.
// Measured with one thread posting while another drains: waiting in the
// kernel made posts slower and their rate far less steady.
constexpr uint32_t QUEUE_LOCK_SPINS = 4000;

uint32_t AlignUp4(uint32_t value) {
    return (value + 3) & ~3u;
}

// Offset of p from the chunk's data start.
uint32_t OffsetOf(EventQueueChunk* chunk, const uint8_t* p) {
    return (uint32_t)(p - chunk->Data());
}

void FreeChunks(EventQueueChunk* (*take)(EventQueue*), EventQueue* queue) {
    while (EventQueueChunk* chunk = take(queue)) {
        chunk->~EventQueueChunk();
        MemFree(chunk);
    }
}

EventQueueChunk* TakeSpare(EventQueue* queue) {
    EventQueueChunk* chunk = queue->spares.Head();
    if (chunk)
        queue->spares.Unlink(chunk);
    return chunk;
}

EventQueueChunk* TakeQueued(EventQueue* queue) {
    EventQueueChunk* chunk = queue->chunks.Head();
    if (chunk)
        queue->chunks.Unlink(chunk);
    return chunk;
}

// A chunk whose data area holds totalBytes: a spare one that is large
// enough, else a new one of 8192 bytes or the record size raised to a
// multiple of 1024. Appended to the queue's chunk list. Under the lock.
EventQueueChunk* TakeChunk(EventQueue* queue, uint32_t totalBytes) {
    EventQueueChunk* ptr = nullptr;
    for (EventQueueChunk* spare = queue->spares.Head(); spare; spare = queue->spares.Next(spare)) {
        if (spare->dataSize >= totalBytes) {
            ptr = spare;
            break;
        }
    }
    if (!ptr) {
        const uint32_t dataSize =
            totalBytes <= EVENT_CHUNK_BYTES ? EVENT_CHUNK_BYTES : (totalBytes + 1023) & ~1023u;
        void* block = MEM_ALLOC(sizeof(EventQueueChunk) + dataSize, 0);
        ptr = new (block) EventQueueChunk;
        ptr->dataSize = dataSize;
    }
    ASSERT(ptr->dataSize >= totalBytes);
    ptr->curr = ptr->Data();
    ptr->term = ptr->Data();
    queue->chunks.Link(ptr, LIST_LINK_BEFORE, nullptr);
    return ptr;
}

// Where a record of totalBytes (header included) is written: the end of the
// last chunk when it fits there, else the start of another chunk. Under the
// lock.
EventQueueChunk* ChunkFor(EventQueue* queue, uint32_t totalBytes) {
    EventQueueChunk* last = queue->chunks.Tail();
    if (last && OffsetOf(last, last->term) + totalBytes <= last->dataSize)
        return last;
    return TakeChunk(queue, totalBytes);
}

void Append(EventQueueChunk* chunk, const void* data, uint32_t bytes) {
    if (bytes) {
        MemCopy(chunk->term, data, bytes);
        chunk->term += bytes;
    }
}

void FinishRecord(EventQueueChunk* chunk) {
    chunk->term = chunk->Data() + AlignUp4(OffsetOf(chunk, chunk->term));
}

}  // namespace

void EventQueueInit(EventQueue* queue, bool source) {
    queue->flags = source ? (uint32_t)EVENT_QUEUE_SOURCE : 0u;
    queue->pending.store(0, std::memory_order_relaxed);
    CritSectInitSpin(&queue->lock, QUEUE_LOCK_SPINS);
}

void EventQueueDestroy(EventQueue* queue) {
    ASSERT(!queue->readers.Head());
    FreeChunks(TakeSpare, queue);
    FreeChunks(TakeQueued, queue);
    CritSectDelete(&queue->lock);
}

bool EventQueuePost(EventQueue* queue, uint32_t id, uint32_t bytes, const void* data,
                    uint32_t bytes2, const void* data2, bool source) {
    ASSERT(!bytes || data);
    ASSERT(!bytes2 || data2);
    ASSERT_TEXT(id < SOURCE_FLAG, "hdr.id < SOURCE_FLAG");
    // The header keeps the size in 16 bits; a larger payload would be cut
    // and the queue read out of step.
    if ((uint64_t)bytes + bytes2 > EVENT_MAX_PAYLOAD) {
        LogMsgA(LOG_WARNING, "Event %u refused: payload of %I64u bytes", id,
                (unsigned long long)((uint64_t)bytes + bytes2));
        return false;
    }
    EventQueueHdr hdr;
    hdr.id = (uint16_t)(id | (source ? (uint32_t)SOURCE_FLAG : 0u));
    hdr.bytes = (uint16_t)(bytes + bytes2);

    CCritSectLock lock(&queue->lock);
    if (queue->flags & EVENT_QUEUE_CLOSED)
        return false;
    if (id == EVENT_QUIT)
        queue->flags |= EVENT_QUEUE_CLOSED;
    EventQueueChunk* chunk = ChunkFor(queue, (uint32_t)sizeof(hdr) + hdr.bytes);
    Append(chunk, &hdr, sizeof(hdr));
    Append(chunk, data, bytes);
    Append(chunk, data2, bytes2);
    FinishRecord(chunk);
    queue->pending.store(1, std::memory_order_relaxed);
    return true;
}

bool EventQueuePost(EventQueue* queue, uint32_t id, uint32_t bytes, const void* data) {
    return EventQueuePost(queue, id, bytes, data, 0, nullptr,
                          (queue->flags & EVENT_QUEUE_SOURCE) != 0);
}

bool EventQueuePost(EventQueue* queue, uint32_t id, uint32_t bytes, const void* data,
                    uint32_t bytes2, const void* data2) {
    return EventQueuePost(queue, id, bytes, data, bytes2, data2,
                          (queue->flags & EVENT_QUEUE_SOURCE) != 0);
}

bool EventQueuePostMessage(EventQueue* queue, uint32_t tag, uint32_t code, uint32_t pieceCount,
                           const uint32_t pieceBytes[], const void* const pieceData[]) {
    uint64_t total = 0;
    for (uint32_t i = 0; i < pieceCount; ++i) {
        ASSERT(!pieceBytes[i] || pieceData[i]);
        total += pieceBytes[i];
    }
    if (total + sizeof(EventMessageHead) > EVENT_MAX_PAYLOAD) {
        LogMsgA(LOG_WARNING, "Message %u (tag %u) refused: %I64u bytes", code, tag,
                (unsigned long long)total);
        return false;
    }
    const EventMessageHead head = {code, tag, (uint32_t)total};
    EventQueueHdr hdr;
    hdr.id = (uint16_t)(EVENT_MESSAGE | ((queue->flags & EVENT_QUEUE_SOURCE) ? (uint32_t)SOURCE_FLAG : 0u));
    hdr.bytes = (uint16_t)(sizeof(head) + total);

    CCritSectLock lock(&queue->lock);
    if (queue->flags & EVENT_QUEUE_CLOSED)
        return false;
    // The whole record goes into one chunk: a record is never split.
    EventQueueChunk* chunk = ChunkFor(queue, (uint32_t)sizeof(hdr) + hdr.bytes);
    Append(chunk, &hdr, sizeof(hdr));
    Append(chunk, &head, sizeof(head));
    for (uint32_t i = 0; i < pieceCount; ++i)
        Append(chunk, pieceData[i], pieceBytes[i]);
    FinishRecord(chunk);
    queue->pending.store(1, std::memory_order_relaxed);
    return true;
}

bool EventQueuePostStream(EventQueue* queue, const void* data, uint32_t* bytes) {
    const uint8_t* cursor = (const uint8_t*)data;
    const uint8_t* end = cursor + *bytes;
    bool accepted = true;
    for (;;) {
        const uint8_t* start = cursor;
        uint32_t id, size;
        bool source;
        const void* payload = EventParseRecord(&cursor, end, &id, &size, &source);
        if (!payload)
            break;
        if (!EventQueuePost(queue, id, size, size ? payload : nullptr, 0, nullptr, source)) {
            cursor = start;
            accepted = false;
            break;
        }
    }
    *bytes = (uint32_t)(cursor - (const uint8_t*)data);
    return accepted;
}

bool EventQueueIsEmpty(EventQueue* queue) {
    CCritSectLock lock(&queue->lock);
    for (EventQueueChunk* c = queue->chunks.Head(); c; c = queue->chunks.Next(c)) {
        if (c->curr != c->term)
            return false;
    }
    return true;
}

uint32_t EventQueueGetBytes(EventQueue* queue) {
    CCritSectLock lock(&queue->lock);
    uint32_t bytes = 0;
    for (EventQueueChunk* c = queue->chunks.Head(); c; c = queue->chunks.Next(c))
        bytes += (uint32_t)(c->term - c->curr);
    return bytes;
}

void EventQueueClear(EventQueue* queue) {
    CCritSectLock lock(&queue->lock);
    while (EventQueueChunk* chunk = TakeQueued(queue))
        queue->spares.Link(chunk, LIST_LINK_BEFORE, nullptr);
    queue->pending.store(0, std::memory_order_relaxed);
}

void EventQueueReaderAttach(EventQueueReader* reader, EventQueue* queue) {
    reader->queue = queue;
    // Records posted after this load are the next drain's, as they would be
    // had they come after the lock below.
    if (!queue->pending.load(std::memory_order_relaxed))
        return;
    CCritSectLock lock(&queue->lock);
    queue->readers.Link(reader, LIST_LINK_BEFORE, nullptr);
    queue->pending.store(0, std::memory_order_relaxed);
    if (!queue->chunks.Head())
        return;
    // Spare chunks were not needed since the last drain: give them back,
    // but one of the standard size. A thread posting while this one drains
    // often finds its chunk taken by the drain; without a spare each such
    // post would allocate a new chunk (and each drain free one).
    EventQueueChunk* keep = nullptr;
    while (EventQueueChunk* chunk = TakeSpare(queue)) {
        if (!keep && chunk->dataSize == EVENT_CHUNK_BYTES) {
            keep = chunk;
            continue;
        }
        chunk->~EventQueueChunk();
        MemFree(chunk);
    }
    if (keep)
        queue->spares.Link(keep, LIST_LINK_BEFORE, nullptr);
    reader->chunks.Splice(&queue->chunks, nullptr, nullptr, LIST_LINK_BEFORE, nullptr);
}

const void* EventQueueReaderNext(EventQueueReader* reader, uint32_t* id, uint32_t* bytes,
                                 bool* source) {
    for (;;) {
        EventQueueChunk* node = reader->chunks.Head();
        if (!node)
            return nullptr;
        ASSERT_TEXT(node->curr != nullptr, "node->curr != NULL");
        if (node->curr == node->term) {
            reader->done.Link(node, LIST_LINK_BEFORE, nullptr);
            continue;
        }
        const EventQueueHdr* hdr = (const EventQueueHdr*)node->curr;
        ASSERT(hdr);
        const uint8_t* data = node->curr + sizeof(EventQueueHdr);
        ASSERT_TEXT(data + hdr->bytes <= node->term, "data");
        *id = hdr->id & ~SOURCE_FLAG;
        *source = (hdr->id & SOURCE_FLAG) != 0;
        *bytes = hdr->bytes;
        node->curr = node->Data() + AlignUp4(OffsetOf(node, data + hdr->bytes));
        return data;
    }
}

void EventQueueReaderUnread(EventQueueReader* reader, uint32_t id, uint32_t bytes, bool source) {
    EventQueueChunk* node = reader->chunks.Head();
    ASSERT(node);
    ASSERT_TEXT((int)(bytes + sizeof(EventQueueHdr)) <= node->curr - node->Data(),
                "(int)(bytes + sizeof(Hdr)) <= node->curr - node->data");
    node->curr -= bytes + sizeof(EventQueueHdr);
    ASSERT_TEXT(((EventQueueHdr*)node->curr)->id == (source ? (id | SOURCE_FLAG) : id),
                "((Hdr *)node->curr)->id == source ? id & SOURCE_FLAG : id");
}

void EventQueueReaderDetach(EventQueueReader* reader) {
    EventQueue* queue = reader->queue;
    reader->queue = nullptr;
    if (!reader->link.IsLinked()) {
        ASSERT(!reader->chunks.Head() && !reader->done.Head());
        return;  // the attach found nothing and took no lock
    }
    EventQueueChunk* first = reader->chunks.Head();
    if (first && first->curr == first->term)
        reader->done.Link(first, LIST_LINK_BEFORE, nullptr);
    CCritSectLock lock(&queue->lock);
    if (reader->done.Head())
        queue->spares.Splice(&reader->done, nullptr, nullptr, LIST_LINK_BEFORE, nullptr);
    // Unread records stay ahead of those posted during the drain.
    if (reader->chunks.Head()) {
        queue->chunks.Splice(&reader->chunks, nullptr, nullptr, LIST_LINK_AFTER, nullptr);
        queue->pending.store(1, std::memory_order_relaxed);
    }
    queue->readers.Unlink(reader);
}
