// The mission state store, the manifest id lists and the reconnect record.
#include "game/mission/missionstate.h"

#include <cstring>

#include "base/os/oserr.h"
#include "base/rtl/crc.h"
#include "base/rtl/log.h"
#include "base/services/riff.h"
#include "game/mission/missioncli.h"

namespace {

// Turns the mission store, manifest id lists and the reconnect record into bytes and back, and
// reads and writes the store and the record through a replaceable set of file functions. A store
// is loaded once, changed in memory with a dirty flag, and written by MissionStoreSave only if it
// is both loaded and dirty. The reconnect record has a fixed layout with a checksum, and is
// accepted only for the same build and within a limited age. Numbers are stored low byte first by
// one pair of helpers. Readers check their input before using it and leave empty or zeroed output
// on failure.
enum : uint32_t {
    CHUNK_HEAD = 0,
    CHUNK_MASK = 1,
    CHUNK_VALUES = 2,
    MISSION_STATE_HEAD_BYTES = 12,
};

// Built byte by byte, so the result depends neither on the machine's byte order nor on alignment.
// The reconnect record needs this, as its words start at odd offsets.
uint32_t MissionStateGet32(const uint8_t* p) {
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}
void MissionStatePut32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = (uint8_t)(v >> (8 * i));
}

// Filled from the default on first use.
MissionFileIo s_io;
bool s_ioSet;

// Copies the default on the first call only, so functions set earlier through MissionSetFileIo are
// kept.
const MissionFileIo& Io() {
    if (!s_ioSet) {
        s_io = *IMissionDefaultFileIo();
        s_ioSet = true;
    }
    return s_io;
}

// The data of one chunk when it has exactly `bytes` bytes (locked; the
// caller unlocks).
const uint8_t* LockChunk(HRiff riff, uint32_t id, unsigned bytes) {
    unsigned have = 0;
    const void* data = RiffChunkLock(riff, id, &have);
    // A chunk of the wrong size is unlocked here and reported as null, like a missing one. The
    // caller therefore unlocks exactly the chunks that came back non-null.
    if (data && have != bytes) {
        RiffChunkUnlock(riff, id);
        return nullptr;
    }
    return static_cast<const uint8_t*>(data);
}

}  // namespace

void MissionSetFileIo(const MissionFileIo* io) {
    // Starts from the defaults each time, so a slot replaced by an earlier call does not linger.
    // Null restores them all, and a null slot keeps its default.
    s_io = *IMissionDefaultFileIo();
    s_ioSet = true;
    if (!io)
        return;
    if (io->read)
        s_io.read = io->read;
    if (io->write)
        s_io.write = io->write;
    if (io->remove)
        s_io.remove = io->remove;
    if (io->nowFiletime)
        s_io.nowFiletime = io->nowFiletime;
    if (io->nowMinutes)
        s_io.nowMinutes = io->nowMinutes;
    if (io->build)
        s_io.build = io->build;
}

const MissionFileIo& IMissionFileIo() {
    return Io();
}

// ---------------------------------------------------------------------------
// The store.

void MissionStoreReset(MissionStore* store) {
    memset(store->values, 0, sizeof(store->values));
    memset(store->mask, 0, sizeof(store->mask));
    store->stamp = 0;
    // Assigned, not added: this also drops the loaded flag, so MissionStoreLoad has to set it
    // again after a reset.
    store->flags = MISSION_STORE_DIRTY;
}

bool MissionStoreReadImage(MissionStore* store, uint32_t bytes, const void* data, uint64_t now) {
    // Starting empty means a failed read cannot leave values of an earlier store behind.
    MissionStoreReset(store);
    if (!data || RiffGetType(bytes, data) != MISSION_STORE_RIFF_TYPE)
        return false;
    HRiff riff = RiffOpen(0, bytes, data);
    const uint8_t* head = LockChunk(riff, CHUNK_HEAD, MISSION_STATE_HEAD_BYTES);
    const uint8_t* mask = LockChunk(riff, CHUNK_MASK, MISSION_STORE_MASK_BYTES);
    const uint8_t* values = LockChunk(riff, CHUNK_VALUES, MISSIONS * 4);
    // The 12 header bytes are the stamp's low half, its high half and the mission count. A file
    // written for another number of missions is refused whole, and nothing is copied before all
    // three chunks have passed.
    const bool good = head && mask && values && MissionStateGet32(head + 8) == MISSIONS;
    if (good) {
        store->stamp = (uint64_t)MissionStateGet32(head) | ((uint64_t)MissionStateGet32(head + 4) << 32);
        memcpy(store->mask, mask, sizeof(store->mask));
        for (uint32_t i = 0; i < MISSIONS; ++i)
            store->values[i] = MissionStateGet32(values + 4 * i);
    }
    // The chunks are unlocked one by one and before the handle is closed. The data has been copied
    // by then, because these pointers must not be used afterwards.
    if (head)
        RiffChunkUnlock(riff, CHUNK_HEAD);
    if (mask)
        RiffChunkUnlock(riff, CHUNK_MASK);
    if (values)
        RiffChunkUnlock(riff, CHUNK_VALUES);
    HandleClose(riff);
    if (!good) {
        MissionStoreReset(store);
        return false;
    }
    // A stamp in the future counts as old: the mask is forgotten.
    if (now >= store->stamp && now - store->stamp <= MISSION_STORE_MASK_LIFETIME) {
        // The store now matches its file, so there is nothing to save.
        store->flags = 0;
    } else {
        // Only the mask is forgotten; the values stay. The new stamp starts another lifetime, and
        // the dirty flag makes the next save write it.
        memset(store->mask, 0, sizeof(store->mask));
        store->stamp = now;
        store->flags = MISSION_STORE_DIRTY;
    }
    return true;
}

void MissionStoreBuildImage(const MissionStore& store, std::vector<uint8_t>* out) {
    // Chunks, sizes and header order must match what MissionStoreReadImage checks, or the store
    // will not load again.
    HRiff riff = RiffCreate(MISSION_STORE_RIFF_TYPE);
    uint8_t head[MISSION_STATE_HEAD_BYTES];
    MissionStatePut32(head, (uint32_t)store.stamp);
    MissionStatePut32(head + 4, (uint32_t)(store.stamp >> 32));
    MissionStatePut32(head + 8, MISSIONS);
    TArray<uint8_t>* chunk = RiffChunkWriteLock(riff, CHUNK_HEAD);
    ByteArrayAppend(chunk, head, MISSION_STATE_HEAD_BYTES);
    RiffChunkWriteUnlock(riff, CHUNK_HEAD);
    chunk = RiffChunkWriteLock(riff, CHUNK_MASK);
    ByteArrayAppend(chunk, store.mask, MISSION_STORE_MASK_BYTES);
    RiffChunkWriteUnlock(riff, CHUNK_MASK);
    chunk = RiffChunkWriteLock(riff, CHUNK_VALUES);
    uint8_t value[4];
    for (uint32_t i = 0; i < MISSIONS; ++i) {
        MissionStatePut32(value, store.values[i]);
        ByteArrayAppend(chunk, value, 4);
    }
    RiffChunkWriteUnlock(riff, CHUNK_VALUES);
    TArray<uint8_t> image;
    RiffSave(riff, &image);
    HandleClose(riff);
    // Added after whatever the vector already holds, so the caller passes an empty one to get just
    // the image.
    out->insert(out->end(), image.Ptr(), image.Ptr() + image.Count());
}

void MissionStoreLoad(MissionStore* store) {
    if (store->flags & MISSION_STORE_LOADED)
        return;
    std::vector<uint8_t> image;
    const bool read = Io().read(MISSION_STORE_FILE_ID, &image);
    // A missing file starts an empty store without a warning, while a file that cannot be parsed
    // is logged. Either way the store ends up loaded and dirty, so the next save writes a new
    // file.
    if (!read || !MissionStoreReadImage(store, (uint32_t)image.size(), image.data(), Io().nowFiletime())) {
        if (read)
            LogMsgA(LOG_WARNING, "Mission store: file %u is not a store; starting empty", MISSION_STORE_FILE_ID);
        MissionStoreReset(store);
    }
    store->flags |= MISSION_STORE_LOADED;
}

int MissionStoreSave(MissionStore* store) {
    // Both flags are needed. A store that was not loaded is not written, which keeps its empty
    // contents from replacing a good file. Having nothing to save counts as success, so 0 means
    // only a failed write.
    if ((store->flags & (MISSION_STORE_LOADED | MISSION_STORE_DIRTY)) !=
        (MISSION_STORE_LOADED | MISSION_STORE_DIRTY))
        return 1;
    std::vector<uint8_t> image;
    MissionStoreBuildImage(*store, &image);
    if (!Io().write(MISSION_STORE_FILE_ID, image.data(), (uint32_t)image.size())) {
        LogMsgA(LOG_WARNING, "Mission store: file %u could not be written; kept for the next save",
                MISSION_STORE_FILE_ID);
        return 0;
    }
    // Only a written store is clean: a failed write keeps the changes for
    // the next save.
    store->flags &= ~MISSION_STORE_DIRTY;
    return 1;
}

void MissionStoreSetValue(MissionStore* store, uint32_t mission, uint32_t version) {
    ASSERT(mission < MISSIONS);
    // Must come before the change, since a later load would reset the store and lose it.
    MissionStoreLoad(store);
    // One bit per mission: mission 19 is bit 3 of byte 2, a mask of 0x08.
    const uint8_t bit = (uint8_t)(1u << (mission % 8));
    // The same version with its bit already set leaves the store clean and spares a write. If the
    // bit was cleared by age, it is set again even for an unchanged version.
    if ((store->mask[mission / 8] & bit) && store->values[mission] == version)
        return;
    store->mask[mission / 8] |= bit;
    store->values[mission] = version;
    store->flags |= MISSION_STORE_DIRTY;
}

bool MissionStoreIsCurrent(const MissionStore& store, uint32_t mission) {
    // Looks only at memory and does not load, so the store must be loaded first. A mission out of
    // range gives false here, while MissionStoreSetValue asserts.
    return mission < MISSIONS && (store.mask[mission / 8] & (1u << (mission % 8)));
}

// ---------------------------------------------------------------------------
// Manifest id lists.

bool MissionManifestDecode(uint32_t bytes, const void* data, std::vector<uint32_t>* out) {
    // The layout is a 16-bit count, the first id in 32 bits, then the step from each id to the
    // next. No bytes at all, or a count of 0, is a valid empty list.
    out->clear();
    if (!bytes)
        return true;
    const uint8_t* ptr = static_cast<const uint8_t*>(data);
    const uint8_t* const term = ptr + bytes;
    if (bytes < sizeof(uint16_t))
        return false;
    const uint32_t count = (uint32_t)ptr[0] | ((uint32_t)ptr[1] << 8);
    ptr += sizeof(uint16_t);
    if (!count)
        return true;
    if (ptr + sizeof(uint32_t) > term)
        return false;
    uint32_t value = MissionStateGet32(ptr);
    ptr += sizeof(uint32_t);
    // The count only sizes the list; the entries are what the data holds.
    out->reserve(count);
    out->push_back(value);
    // For count 3, first id 100 and then the bytes 00 FE 01 00, the list is 100, 101, 357: the
    // byte 0 steps by 1, and FE steps by 1 + 255.
    while (ptr < term) {
        const uint8_t b = *ptr++;
        // Bytes 0 to 253 stand for steps of 1 to 254, so a run of consecutive ids takes one zero
        // byte each.
        if (b < 254) {
            value += b + 1u;
        } else if (b == 254) {
            if (ptr + sizeof(uint16_t) > term) {
                // A list cut off in the middle is thrown away whole, so false comes with an empty
                // list.
                out->clear();
                return false;
            }
            // The two bytes continue where the short form ends: steps of 255 to 65790.
            value += ((uint32_t)ptr[0] | ((uint32_t)ptr[1] << 8)) + 255u;
            ptr += sizeof(uint16_t);
        } else {
            if (ptr + sizeof(uint32_t) > term) {
                out->clear();
                return false;
            }
            // The marker 255 is followed by the full 32-bit step with nothing added. The sum wraps
            // at 32 bits.
            value += MissionStateGet32(ptr);
            ptr += sizeof(uint32_t);
        }
        out->push_back(value);
    }
    return true;
}

// ---------------------------------------------------------------------------
// The reconnect record.

void MissionReconnectBuild(const MissionConnectRecord& record, const uint8_t id[16], uint32_t build,
                           int32_t minutes, uint8_t out[MISSION_RECONNECT_BYTES]) {
    // The offsets are the file format and must agree with MissionReconnectParse. The six server
    // words fill bytes 17 to 40, the id 49 to 64, and the record ends at byte 72.
    out[0] = MISSION_RECONNECT_VERSION;
    MissionStatePut32(out + 1, build);
    MissionStatePut32(out + 5, record.value);
    MissionStatePut32(out + 9, record.map);
    MissionStatePut32(out + 13, record.mapFlag);
    for (int i = 0; i < 6; ++i)
        MissionStatePut32(out + 17 + 4 * i, record.server[i]);
    MissionStatePut32(out + 41, record.word);
    MissionStatePut32(out + 45, record.secondWord);
    memcpy(out + 49, id, 16);
    MissionStatePut32(out + 65, (uint32_t)minutes);
    // Written last, because the checksum covers the 69 bytes before it.
    MissionStatePut32(out + 69, CrcCompute(0, out, 69));
}

bool MissionReconnectParse(uint32_t bytes, const void* data, uint32_t build, int32_t nowMinutes,
                           MissionConnectRecord* out, uint8_t id[16]) {
    // Cleared before the checks and filled only after all of them, so a refused record gives zeros
    // and not half a result.
    memset(out, 0, sizeof(*out));
    memset(id, 0, 16);
    if (!data || bytes != MISSION_RECONNECT_BYTES)
        return false;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    if (p[0] != MISSION_RECONNECT_VERSION || MissionStateGet32(p + 1) != build || MissionStateGet32(p + 69) != CrcCompute(0, p, 69))
        return false;
    // Taken in 64 bits so that the difference cannot overflow. A record from minute 1000 read at
    // 1007 has age 7; read at 999 its age is -1 and it is refused, as a time in the future.
    const int64_t age = (int64_t)nowMinutes - (int32_t)MissionStateGet32(p + 65);
    if (age < 0 || age > MISSION_RECONNECT_MAX_MINUTES)
        return false;
    out->value = MissionStateGet32(p + 5);
    out->map = MissionStateGet32(p + 9);
    out->mapFlag = MissionStateGet32(p + 13);
    for (int i = 0; i < 6; ++i)
        out->server[i] = MissionStateGet32(p + 17 + 4 * i);
    out->word = MissionStateGet32(p + 41);
    out->secondWord = MissionStateGet32(p + 45);
    memcpy(id, p + 49, 16);
    return true;
}

void MissionReconnectWrite(const MissionConnectRecord& record, const uint8_t id[16], bool keep) {
    // Without a map flag, or when the record is not to be kept, an older file is deleted so that
    // it cannot be taken for the current connection.
    if (!keep || !record.mapFlag) {
        MissionReconnectDelete();
        return;
    }
    uint8_t bytes[MISSION_RECONNECT_BYTES];
    MissionReconnectBuild(record, id, Io().build(), Io().nowMinutes(), bytes);
    // The record holds the server record and connect words: never logged.
    if (!Io().write(MISSION_RECONNECT_FILE_ID, bytes, sizeof(bytes)))
        LogMsgA(LOG_WARNING, "Reconnect record: file %u could not be written", MISSION_RECONNECT_FILE_ID);
}

bool MissionReconnectRead(MissionConnectRecord* out, uint8_t id[16]) {
    std::vector<uint8_t> bytes;
    if (!Io().read(MISSION_RECONNECT_FILE_ID, &bytes)) {
        // Gives zeros for a missing file as the parser does for a bad one, so
        // MissionCliGetReconnectServerRecord can use the result without a check.
        memset(out, 0, sizeof(*out));
        memset(id, 0, 16);
        return false;
    }
    return MissionReconnectParse((uint32_t)bytes.size(), bytes.data(), Io().build(), Io().nowMinutes(), out, id);
}

void MissionReconnectDelete() {
    Io().remove(MISSION_RECONNECT_FILE_ID);
}

void MissionCliGetReconnectServerRecord(uint32_t out[6]) {
    MissionConnectRecord record;
    uint8_t id[16];
    MissionReconnectRead(&record, id);  // zeros without a valid record
    memcpy(out, record.server, sizeof(record.server));
}

bool MissionCliIsReconnectFor(const uint8_t id[MISSION_CLI_ID_BYTES]) {
    MissionConnectRecord record;
    uint8_t stored[16];
    // The ids are compared only after a successful read, so without a valid record the answer is
    // false whatever id is passed.
    return MissionReconnectRead(&record, stored) && !memcmp(stored, id, sizeof(stored));
}
