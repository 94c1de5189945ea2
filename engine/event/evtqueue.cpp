// Event queues: any thread posts records into the last chunk under the
// posting lock, each published by its header, written last; the owning
// context takes every published record at once and reads them behind the
// posters (see event_int.h). Posting and draining share no lock.
#include <thread>

#include "base/os/osalloc.h"
#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "engine/event/event_int.h"

namespace {

// Posters hold the posting lock for a copy of a few dozen bytes: a thread
// that finds it held retries a while before it yields. Taken with one
// exchange and given back with a plain store (a critical section takes a
// second locked instruction to leave, which waits for the record's line).
constexpr uint32_t QUEUE_LOCK_SPINS = 4000;

class PostLock {
public:
    explicit PostLock(EventQueue* queue) : m_lock(&queue->postLock) {
        for (uint32_t spins = 0; m_lock->exchange(1, std::memory_order_acquire);) {
            while (m_lock->load(std::memory_order_relaxed)) {
                if (++spins < QUEUE_LOCK_SPINS)
                    __builtin_ia32_pause();
                else
                    std::this_thread::yield();
            }
        }
    }
    ~PostLock() { m_lock->store(0, std::memory_order_release); }
    PostLock(const PostLock&) = delete;
    PostLock& operator=(const PostLock&) = delete;

private:
    std::atomic<uint32_t>* m_lock;
};

uint32_t AlignUp4(uint32_t value) {
    return (value + 3) & ~3u;
}

// Offset of p from the chunk's data start.
uint32_t OffsetOf(EventQueueChunk* chunk, const uint8_t* p) {
    return (uint32_t)(p - chunk->Data());
}

uint32_t HeaderWord(const EventQueueHdr& hdr) {
    uint32_t word;
    MemCopy(&word, &hdr, sizeof(word));
    return word;
}

// The header of the record at p, or 0 when none was published there (or
// the chunk has no room for one).
uint32_t HeaderAt(EventQueueChunk* chunk, const uint8_t* p) {
    if (OffsetOf(chunk, p) + sizeof(EventQueueHdr) > chunk->dataSize)
        return 0;
    return __atomic_load_n((const uint32_t*)p, __ATOMIC_ACQUIRE);
}

// The record after the one whose header word is at p.
uint8_t* RecordEnd(EventQueueChunk* chunk, uint8_t* p, uint32_t word) {
    return chunk->Data() + AlignUp4(OffsetOf(chunk, p) + (uint32_t)sizeof(EventQueueHdr) + (word >> 16));
}

// The end of the records published in chunk from p on.
uint8_t* PublishedEnd(EventQueueChunk* chunk, uint8_t* p) {
    while (uint32_t word = HeaderAt(chunk, p))
        p = RecordEnd(chunk, p, word);
    return p;
}

uint32_t ChunkSizeFor(uint32_t totalBytes) {
    return totalBytes <= EVENT_CHUNK_BYTES ? EVENT_CHUNK_BYTES : (totalBytes + 1023) & ~1023u;
}

EventQueueChunk* NewChunk(uint32_t dataSize) {
    void* block = MEM_ALLOC(sizeof(EventQueueChunk) + dataSize, 0);
    EventQueueChunk* chunk = new (block) EventQueueChunk;
    chunk->dataSize = dataSize;
    MemZero(chunk->Data(), dataSize);
    return chunk;
}

void FreeChunk(EventQueueChunk* chunk) {
    chunk->~EventQueueChunk();
    MemFree(chunk);
}

// Puts the spares first..last (linked by next) in front of the queue's.
void PushSpares(EventQueue* queue, EventQueueChunk* first, EventQueueChunk* last) {
    EventQueueChunk* old = queue->spares.load(std::memory_order_relaxed);
    do {
        last->next.store(old, std::memory_order_relaxed);
    } while (!queue->spares.compare_exchange_weak(old, first, std::memory_order_release,
                                                  std::memory_order_relaxed));
}

// A chunk whose data area holds totalBytes: a spare one that is large
// enough, else a new one of 8192 bytes or the record size raised to a
// multiple of 1024. Posting lock held.
EventQueueChunk* TakeChunk(EventQueue* queue, uint32_t totalBytes) {
    EventQueueChunk* ptr = nullptr;
    // The whole list at once: drains push to it meanwhile, so the rest goes
    // back in front of what they pushed.
    EventQueueChunk* spares = queue->spares.exchange(nullptr, std::memory_order_acquire);
    EventQueueChunk* prev = nullptr;
    for (EventQueueChunk* spare = spares; spare;
         prev = spare, spare = spare->next.load(std::memory_order_relaxed)) {
        if (spare->dataSize >= totalBytes) {
            ptr = spare;
            EventQueueChunk* after = spare->next.load(std::memory_order_relaxed);
            if (prev)
                prev->next.store(after, std::memory_order_relaxed);
            else
                spares = after;
            break;
        }
    }
    if (spares) {
        EventQueueChunk* last = spares;
        while (EventQueueChunk* next = last->next.load(std::memory_order_relaxed))
            last = next;
        PushSpares(queue, spares, last);
    }
    if (ptr)
        MemZero(ptr->Data(), ptr->dataSize);  // no header left from its last use
    else
        ptr = NewChunk(ChunkSizeFor(totalBytes));
    ASSERT(ptr->dataSize >= totalBytes);
    ptr->next.store(nullptr, std::memory_order_relaxed);
    ptr->curr = ptr->Data();
    return ptr;
}

// Where a record of totalBytes (header included) is written: the end of the
// last chunk when it fits there, else the start of another chunk, linked
// after it. Posting lock held; *chunk receives the chunk.
uint8_t* BeginRecord(EventQueue* queue, uint32_t totalBytes, EventQueueChunk** chunk) {
    EventQueueChunk* last = queue->tail;
    if (OffsetOf(last, queue->term) + totalBytes <= last->dataSize) {
        *chunk = last;
        return queue->term;
    }
    EventQueueChunk* next = TakeChunk(queue, totalBytes);
    // Nothing more is written to the full chunk: a drain that sees this link
    // sees the chunk's last record.
    last->next.store(next, std::memory_order_release);
    queue->tail = next;
    *chunk = next;
    return next->Data();
}

uint8_t* Append(uint8_t* at, const void* data, uint32_t bytes) {
    if (bytes)
        MemCopy(at, data, bytes);
    return at + bytes;
}

// Publishes the record at rec whose payload ends at end: its header goes in
// last, and drains from then on take it. Posting lock held.
void FinishRecord(EventQueue* queue, EventQueueChunk* chunk, uint8_t* rec, const EventQueueHdr& hdr,
                  uint8_t* end) {
    const uint32_t word = HeaderWord(hdr);
    // An empty slot reads as zero: event 0 always carries its 4 bytes.
    ASSERT(word != 0);
    __atomic_store_n((uint32_t*)rec, word, __ATOMIC_RELEASE);
    queue->term = chunk->Data() + AlignUp4(OffsetOf(chunk, end));
}

// Where a reader's records begin in a chunk after its first.
uint8_t* ReadFrom(const EventQueueReader* reader, EventQueueChunk* chunk) {
    return chunk == reader->last ? reader->lastFrom : chunk->curr;
}

// Whether a reader has read the records it took in chunk, at p.
bool ReadToEnd(const EventQueueReader* reader, EventQueueChunk* chunk, const uint8_t* p) {
    // A chunk before the last is full: its link, seen with acquire, showed
    // its records; its end is the first empty slot.
    return chunk == reader->last ? p == reader->end : !HeaderAt(chunk, p);
}

// Gives the chunks that every drain has read to their end back to the
// spares. Draining lock held, no reader attached.
void HandBack(EventQueue* queue) {
    while (queue->oldest != queue->head) {
        EventQueueChunk* chunk = queue->oldest;
        queue->oldest = chunk->next.load(std::memory_order_relaxed);
        if (chunk != &queue->start)
            PushSpares(queue, chunk, chunk);
    }
}

// Spare chunks were not needed since the last drain: free them, but one of
// the standard size. A poster whose chunk fills takes it; without it, each
// full chunk would mean a new allocation (and each drain a free). Draining
// lock held.
void TrimSpares(EventQueue* queue) {
    EventQueueChunk* first = queue->spares.load(std::memory_order_acquire);
    if (!first || (first->dataSize == EVENT_CHUNK_BYTES &&
                   !first->next.load(std::memory_order_relaxed)))
        return;
    EventQueueChunk* spares = queue->spares.exchange(nullptr, std::memory_order_acquire);
    EventQueueChunk* keep = nullptr;
    while (EventQueueChunk* chunk = spares) {
        spares = chunk->next.load(std::memory_order_relaxed);
        if (!keep && chunk->dataSize == EVENT_CHUNK_BYTES)
            keep = chunk;
        else
            FreeChunk(chunk);
    }
    if (keep)
        PushSpares(queue, keep, keep);
}

// The records a reader left unread, chunk by chunk: fn(from, bytes).
template <typename Fn>
void ForEachUnread(EventQueueReader* reader, Fn&& fn) {
    for (EventQueueChunk* c = reader->chunk;; c = c->next.load(std::memory_order_relaxed)) {
        uint8_t* from = c == reader->chunk ? reader->pos : ReadFrom(reader, c);
        uint8_t* to = c == reader->last ? reader->end : PublishedEnd(c, from);
        fn(from, (uint32_t)(to - from));
        if (c == reader->last)
            break;
    }
}

// Unread records of a reader whose queue head moved on (a drain inside its
// drain took later records): copied into a chunk of their own that goes in
// front of the head. Draining lock held.
void PutBackCopy(EventQueue* queue, EventQueueReader* reader) {
    uint32_t total = 0;
    ForEachUnread(reader, [&total](uint8_t*, uint32_t bytes) { total += bytes; });
    EventQueueChunk* copy = NewChunk(ChunkSizeFor(total));
    uint8_t* at = copy->Data();
    ForEachUnread(reader, [&at](uint8_t* from, uint32_t bytes) { at = Append(at, from, bytes); });
    copy->curr = copy->Data();
    copy->next.store(queue->head, std::memory_order_relaxed);
    if (queue->oldest == queue->head) {
        queue->oldest = copy;
    } else {
        EventQueueChunk* before = queue->oldest;
        while (before->next.load(std::memory_order_relaxed) != queue->head)
            before = before->next.load(std::memory_order_relaxed);
        before->next.store(copy, std::memory_order_relaxed);
    }
    queue->head = copy;
}

}  // namespace

void EventQueueInit(EventQueue* queue, bool source) {
    queue->flags = source ? (uint32_t)EVENT_QUEUE_SOURCE : 0u;
    queue->postLock.store(0, std::memory_order_relaxed);
    CritSectInit(&queue->drainLock);
    queue->spares.store(nullptr, std::memory_order_relaxed);
    EventQueueChunk* start = &queue->start;
    start->next.store(nullptr, std::memory_order_relaxed);
    start->dataSize = 0;  // room for no record
    start->curr = start->Data();
    queue->tail = queue->head = queue->oldest = start;
    queue->term = start->Data();
    queue->readers = 0;
}

void EventQueueDestroy(EventQueue* queue) {
    ASSERT(!queue->readers);
    for (EventQueueChunk* chunk = queue->spares.exchange(nullptr); chunk;) {
        EventQueueChunk* next = chunk->next.load(std::memory_order_relaxed);
        FreeChunk(chunk);
        chunk = next;
    }
    for (EventQueueChunk* chunk = queue->oldest; chunk;) {
        EventQueueChunk* next = chunk->next.load(std::memory_order_relaxed);
        if (chunk != &queue->start)
            FreeChunk(chunk);
        chunk = next;
    }
    CritSectDelete(&queue->drainLock);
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

    PostLock lock(queue);
    if (queue->flags & EVENT_QUEUE_CLOSED)
        return false;
    if (id == EVENT_QUIT)
        queue->flags |= EVENT_QUEUE_CLOSED;
    EventQueueChunk* chunk;
    uint8_t* rec = BeginRecord(queue, (uint32_t)sizeof(hdr) + hdr.bytes, &chunk);
    uint8_t* at = Append(rec + sizeof(hdr), data, bytes);
    at = Append(at, data2, bytes2);
    FinishRecord(queue, chunk, rec, hdr, at);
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

    PostLock lock(queue);
    if (queue->flags & EVENT_QUEUE_CLOSED)
        return false;
    // The whole record goes into one chunk: a record is never split.
    EventQueueChunk* chunk;
    uint8_t* rec = BeginRecord(queue, (uint32_t)sizeof(hdr) + hdr.bytes, &chunk);
    uint8_t* at = Append(rec + sizeof(hdr), &head, sizeof(head));
    for (uint32_t i = 0; i < pieceCount; ++i)
        at = Append(at, pieceData[i], pieceBytes[i]);
    FinishRecord(queue, chunk, rec, hdr, at);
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
    CCritSectLock lock(&queue->drainLock);
    for (EventQueueChunk* c = queue->head; c; c = c->next.load(std::memory_order_acquire)) {
        if (HeaderAt(c, c->curr))
            return false;
    }
    return true;
}

uint32_t EventQueueGetBytes(EventQueue* queue) {
    CCritSectLock lock(&queue->drainLock);
    uint32_t bytes = 0;
    for (EventQueueChunk* c = queue->head; c; c = c->next.load(std::memory_order_acquire))
        bytes += (uint32_t)(PublishedEnd(c, c->curr) - c->curr);
    return bytes;
}

void EventQueueClear(EventQueue* queue) {
    EventQueueReader reader;
    EventQueueReaderAttach(&reader, queue);
    // Read to the end without looking.
    if (reader.chunk) {
        reader.chunk = reader.last;
        reader.pos = reader.end;
    }
    EventQueueReaderDetach(&reader);
}

void EventQueueReaderAttach(EventQueueReader* reader, EventQueue* queue) {
    reader->queue = queue;
    reader->chunk = nullptr;
    // Records published after these loads are the next drain's, as they
    // would be had they come after the lock below. Nothing here is written
    // by posters unless they posted.
    EventQueueChunk* head = queue->head;
    if (!HeaderAt(head, head->curr) && !head->next.load(std::memory_order_relaxed))
        return;
    CCritSectLock lock(&queue->drainLock);
    head = queue->head;
    // The chunks before the last are full, and once a link is seen
    // (acquire) a look at their records shows them all; in the last one the
    // records published by now.
    EventQueueChunk* last = head;
    while (EventQueueChunk* next = last->next.load(std::memory_order_acquire))
        last = next;
    uint8_t* end = PublishedEnd(last, last->curr);
    if (last == head && end == head->curr)
        return;  // a poster is still writing the record that linked the chunk
    reader->chunk = head;
    reader->pos = head->curr;
    reader->last = last;
    reader->lastFrom = last->curr;
    reader->end = end;
    last->curr = end;
    queue->head = last;
    ++queue->readers;
    TrimSpares(queue);
}

const void* EventQueueReaderNext(EventQueueReader* reader, uint32_t* id, uint32_t* bytes,
                                 bool* source) {
    EventQueueChunk* node = reader->chunk;
    if (!node)
        return nullptr;
    for (;;) {
        ASSERT_TEXT(reader->pos != nullptr, "node->curr != NULL");
        if (!ReadToEnd(reader, node, reader->pos))
            break;
        if (node == reader->last)
            return nullptr;
        node = node->next.load(std::memory_order_relaxed);
        reader->chunk = node;
        reader->pos = ReadFrom(reader, node);
    }
    const EventQueueHdr* hdr = (const EventQueueHdr*)reader->pos;
    ASSERT(hdr);
    const uint8_t* data = reader->pos + sizeof(EventQueueHdr);
    ASSERT_TEXT(node->Data() + node->dataSize >= data + hdr->bytes &&
                    (node != reader->last || data + hdr->bytes <= reader->end),
                "data");
    *id = hdr->id & ~SOURCE_FLAG;
    *source = (hdr->id & SOURCE_FLAG) != 0;
    *bytes = hdr->bytes;
    reader->pos = node->Data() + AlignUp4(OffsetOf(node, data + hdr->bytes));
    return data;
}

void EventQueueReaderUnread(EventQueueReader* reader, uint32_t id, uint32_t bytes, bool source) {
    EventQueueChunk* node = reader->chunk;
    ASSERT(node);
    ASSERT_TEXT((int)(bytes + sizeof(EventQueueHdr)) <= reader->pos - node->Data(),
                "(int)(bytes + sizeof(Hdr)) <= node->curr - node->data");
    reader->pos -= bytes + sizeof(EventQueueHdr);
    ASSERT_TEXT(((EventQueueHdr*)reader->pos)->id == (source ? (id | SOURCE_FLAG) : id),
                "((Hdr *)node->curr)->id == source ? id & SOURCE_FLAG : id");
}

void EventQueueReaderDetach(EventQueueReader* reader) {
    EventQueue* queue = reader->queue;
    reader->queue = nullptr;
    if (!reader->chunk)
        return;  // the attach found nothing and took no lock
    CCritSectLock lock(&queue->drainLock);
    // Unread records stay ahead of those posted during the drain.
    if (!ReadToEnd(reader, reader->chunk, reader->pos) || reader->chunk != reader->last) {
        if (queue->head == reader->last && reader->last->curr == reader->end) {
            // No drain took records after these: the head moves back.
            reader->last->curr = reader->lastFrom;
            reader->chunk->curr = reader->pos;
            queue->head = reader->chunk;
        } else {
            PutBackCopy(queue, reader);
        }
    }
    reader->chunk = nullptr;
    ASSERT(queue->readers);
    if (--queue->readers == 0)
        HandBack(queue);
}
