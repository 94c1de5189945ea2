// The event recorder and the record-file format.
//
// A recording context appends every dispatched event to chunks in memory and
// writes them as one record file when it ends. Records are packed: one id
// byte whose bit 7 is the source mark, a u16 size only for ids whose payload
// size varies, and the payload.
#include "base/os/osalloc.h"
#include "base/os/oserr.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/path.h"
#include "base/rtl/mem.h"
#include "engine/event/event_int.h"

namespace {

constexpr int32_t VAR = -1;

// Payload bytes of every id; -1 for a variable size.
const int32_t s_sizeof[] = {
    4,    // 0 activate
    4,    // 1 elapsed
    4,    // 2 update
    12,   // 3 character
    VAR,  // 4 clock set
    4,    // 5 capture
    0,    // 6 quit
    16,   // 7 update mismatch
    0,    // 8 driver error
    0,    // 9 device restored
    4,    // 10
    4,    // 11
    28,   // 12
    8,    // 13
    8,    // 14
    VAR,  // 15 candidate list changed
    0,    // 16 candidate list closed
    VAR,  // 17 candidate list opened
    12,   // 18 input-method character
    12,   // 19 input-method state
    VAR,  // 20 reading string
    0,    // 21 reading window closed
    12,   // 22 selection
    VAR,  // 23 composition
    4,    // 24
    12,   // 25 key down
    12,   // 26 key up
    0,    // 27 focus lost
    24,   // 28 relative motion
    24,   // 29 button down
    0,    // 30 mouse left
    24,   // 31 mouse moved
    24,   // 32 button up
    24,   // 33 wheel
    8,    // 34 window moved
    VAR,  // 35 message
    0,    // 36 focus gained
    8,    // 37 client size
    0,    // 38
    8,    // 39 timer
    4,    // 40 wake code
    8,    // 41 update result
};
static_assert(sizeof(s_sizeof) / sizeof(s_sizeof[0]) == EVENT_IDS);

uint32_t EvtRecReadU32(const uint8_t* p) {
    uint32_t value;
    MemCopy(&value, p, sizeof(value));
    return value;
}

// The fixed head of a variable payload and where its count of trailing bytes
// lies; a payload must hold its head and exactly the bytes the count names,
// or the handlers that read it would read past it.
struct VariableHead {
    uint32_t id;
    uint32_t headBytes;
    uint32_t countOffset;
};
const VariableHead s_variableHeads[] = {
    {EVENT_CLOCK_SET, 16, 12},
    {EVENT_IME_CANDIDATE, 32, 28},
    {EVENT_IME_CANDIDATE_OPEN, 32, 28},
    {EVENT_IME_READING, 16, 12},
    {EVENT_IME_COMPOSITION, 36, 32},
    {EVENT_MESSAGE, 12, 8},
};

// Whether a payload read from a file is one the program could have posted.
bool IsPayloadValid(uint32_t id, uint32_t bytes, const uint8_t* data) {
    for (const VariableHead& head : s_variableHeads) {
        if (head.id != id)
            continue;
        if (bytes < head.headBytes || EvtRecReadU32(data + head.countOffset) != bytes - head.headBytes)
            return false;
        if (id == EVENT_CLOCK_SET && !EvtRecReadU32(data) && !EvtRecReadU32(data + 4))
            return false;  // no clock time
        return true;
    }
    switch (id) {
        case EVENT_KEY_DOWN:
        case EVENT_KEY_UP:
            return EvtRecReadU32(data) < KEYS;
        case EVENT_MOUSE_DOWN:
        case EVENT_MOUSE_UP:
            return EvtRecReadU32(data) < BUTTONS;
        default:
            return true;
    }
}

void LogInvalid() {
    LogMsgA(LOG_DIAGNOSTIC, "Event log file invalid");
}

}  // namespace

uint32_t EventGetPayloadSize(uint32_t id) {
    ASSERT(id < EVENT_IDS);
    return (uint32_t)s_sizeof[id];
}

bool EventRecorderAppend(EventRecorder* recorder, uint32_t id, uint32_t bytes, const void* data,
                         bool source) {
    ASSERT_TEXT(id < EVENT_IDS, "id < arrsize(s_sizeof)");
    ASSERT_TEXT(s_sizeof[id] == VAR || (uint32_t)s_sizeof[id] == bytes,
                "s_sizeof[id] == (unsigned)-1 || s_sizeof[id] == bytes");
    ASSERT(id < HDR_ID_FLAG_SOURCE);
    ASSERT(bytes <= EVENT_MAX_PAYLOAD);
    ASSERT(!bytes || data);
    const bool variable = s_sizeof[id] == VAR;
    const uint32_t size = 1 + (variable ? 2 : 0) + bytes;
    if ((uint64_t)recorder->total + size > recorder->limit)
        return false;

    EventRecChunk* chunk = recorder->chunks.Tail();
    if (!chunk || chunk->dataSize - chunk->used < size) {
        const uint32_t dataSize = size <= 8192 ? 8192 : (size + 1023) & ~1023u;
        chunk = new (MEM_ALLOC(sizeof(EventRecChunk) + dataSize, 0)) EventRecChunk;
        chunk->used = 0;
        chunk->dataSize = dataSize;
        recorder->chunks.Link(chunk, LIST_LINK_BEFORE, nullptr);
    }
    uint8_t* p = chunk->Data() + chunk->used;
    *p++ = (uint8_t)(id | (source ? HDR_ID_FLAG_SOURCE : 0));
    if (variable) {
        *p++ = (uint8_t)bytes;
        *p++ = (uint8_t)(bytes >> 8);
    }
    if (bytes)
        MemCopy(p, data, bytes);
    chunk->used += size;
    recorder->total += size;
    return true;
}

void EventRecorderDiscard(EventRecorder* recorder) {
    while (EventRecChunk* chunk = recorder->chunks.Head()) {
        recorder->chunks.Unlink(chunk);
        chunk->~EventRecChunk();
        MemFree(chunk);
    }
    recorder->total = 0;
}

bool EventRecorderSave(EventRecorder* recorder, const wchar_t* filename) {
    ASSERT(filename);
    // The file front end replaces a file's contents in one write: gather the
    // header and the chunks into one block.
    const uint32_t bytes = 8 + recorder->total;
    uint8_t* block = (uint8_t*)MEM_ALLOC(bytes, 0);
    const uint32_t header[2] = {EVENT_FILE_MAGIC, ProgramGetBuild()};
    MemCopy(block, header, sizeof(header));
    uint32_t offset = sizeof(header);
    for (EventRecChunk* c = recorder->chunks.Head(); c; c = recorder->chunks.Next(c)) {
        MemCopy(block + offset, c->Data(), c->used);
        offset += c->used;
    }
    ASSERT(offset == bytes);

    bool saved = false;
    uint32_t error = 0;
    if (HFile file = FileHandleOpen(filename, FILE_OPEN_WRITE, &error)) {
        saved = FileHandleWrite(file, block, bytes);
        HandleClose(file);
    }
    if (!saved)
        LogMsg(LOG_WARNING, L"Event record file '%s' not written (error %u)", filename, error);
    MemFree(block);
    return saved;
}

const void* EventParseRecord(const uint8_t** cursor, const uint8_t* end, uint32_t* id,
                             uint32_t* bytes, bool* source) {
    ASSERT_TEXT(cursor && *cursor, "ptr");
    ASSERT_TEXT(end, "term");
    ASSERT(id);
    ASSERT(bytes);
    const uint8_t* p = *cursor;
    if (end - p < 1)
        return nullptr;
    const uint32_t recordId = *p & ~HDR_ID_FLAG_SOURCE;
    if (recordId >= EVENT_IDS) {
        LogInvalid();
        return nullptr;
    }
    ++p;
    uint32_t size;
    if (s_sizeof[recordId] == VAR) {
        if (end - p < 2)
            return nullptr;
        size = (uint32_t)p[0] | ((uint32_t)p[1] << 8);
        p += 2;
    } else {
        size = (uint32_t)s_sizeof[recordId];
    }
    if ((uint32_t)(end - p) < size)
        return nullptr;
    if (!IsPayloadValid(recordId, size, p)) {
        LogInvalid();
        return nullptr;
    }
    *id = recordId;
    *bytes = size;
    *source = (**cursor & HDR_ID_FLAG_SOURCE) != 0;
    *cursor = p + size;
    return p;
}

bool EventReadFileHeader(const uint8_t** cursor, const uint8_t* end, uint32_t* buildId) {
    ASSERT(buildId);
    if (end - *cursor < 8 || EvtRecReadU32(*cursor) != EVENT_FILE_MAGIC)
        return false;
    *buildId = EvtRecReadU32(*cursor + 4);
    *cursor += 8;
    return true;
}
