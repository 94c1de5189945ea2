// A memory-backed owner for the archive manager: the owner procedures over
// a byte buffer, with queued writes, flushes and markers that a test
// completes (or fails) one at a time, and crash images of what a disk could
// hold if power were lost at that moment.
//
// Disk model: a queued write is performed when it is completed; performed
// writes are durable once a later flush completes. Writes performed after
// the last completed flush may each be present or absent after a crash, and
// overlapping ones may land in either order. Queued requests that were not
// performed are absent. Write-now goes the same way as a performed write.
// Reads (read-now and read-into-active) are served at once from the current
// contents (every performed write), zeros past the end.
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <map>
#include <vector>

#include "base/rtl/exe/exearchivemgr.h"

namespace vhtest {

class MemArchiveFile {
public:
    // Receives every completion: (target, code, result).
    using Sink = void (*)(void* target, uint32_t code, uint32_t result);

    MemArchiveFile() = default;
    explicit MemArchiveFile(std::vector<uint8_t> image);

    void SetSink(Sink sink, void* target) {
        m_sink = sink;
        m_target = target;
    }

    // The owner procedures; user is this object.
    static void Flush(void* user);
    static void ReadIntoActive(void* user, uint64_t offset, void* buffer, uint32_t bytes);
    static bool ReadNow(void* user, uint64_t offset, void* buffer, uint32_t bytes);
    static void Notify(void* user);
    static void Write(void* user, uint64_t offset, const void* data, uint32_t bytes);
    static bool WriteNow(void* user, uint64_t offset, const void* data, uint32_t bytes);

    // Queued requests not yet completed.
    size_t Pending() const { return m_queue.size(); }
    // The code (NOTIFY_FILE_*) of the oldest queued request.
    uint32_t NextCode() const;
    // Performs the oldest request and reports it with result (a nonzero
    // result fails it: a failed write stores nothing, a failed flush makes
    // nothing durable). False when nothing is queued.
    bool CompleteNext(uint32_t result = 0);
    // Completes requests until none is queued (completions may queue more).
    void CompleteAll();

    // Read-now calls from now on: the nth (1-based) fails; 0 never.
    void FailReadNowAt(unsigned n) {
        m_readNowFailAt = n;
        m_readNowCalls = 0;
    }
    void FailWriteNow(bool fail) { m_writeNowFails = fail; }

    // Every performed write applied.
    const std::vector<uint8_t>& Current() const { return m_current; }
    // Only what a completed flush made durable.
    const std::vector<uint8_t>& Durable() const { return m_durable; }
    // Performed writes since the last completed flush.
    size_t Unflushed() const { return m_unflushed.size(); }
    // The durable contents plus the unflushed writes chosen by mask (bit i:
    // the ith), applied in the order performed, or the reverse order.
    std::vector<uint8_t> CrashImage(uint64_t mask, bool reverse) const;

    // Power lost in the middle of writes, sector by sector (512 bytes, as a
    // disk writes them): each sector that an unflushed write touches is
    // either lost (it keeps what it held), written, or damaged (the bytes
    // that write covers in it are garbage). The durable contents with the
    // unflushed writes applied in the order performed, each sector as
    // fate(write index, sector index) says; garbage comes from seed.
    enum SectorFate { SECTOR_LOST, SECTOR_WRITTEN, SECTOR_DAMAGED };
    static constexpr uint64_t SECTOR_BYTES = 512;
    template <class Fate>
    std::vector<uint8_t> CrashImageSectors(Fate fate, uint32_t seed) const {
        std::vector<uint8_t> image = m_durable;
        uint32_t noise = seed * 2654435761u + 1;
        for (size_t i = 0; i < m_unflushed.size(); ++i) {
            const Performed& write = m_unflushed[i];
            const uint64_t end = write.offset + write.data.size();
            if (image.size() < end)
                image.resize((size_t)end);
            for (uint64_t at = write.offset; at < end;) {
                const uint64_t sector = at / SECTOR_BYTES;
                const uint64_t stop = std::min(end, (sector + 1) * SECTOR_BYTES);
                const SectorFate f = fate(i, sector);
                for (uint64_t b = at; b < stop; ++b) {
                    if (f == SECTOR_WRITTEN) {
                        image[(size_t)b] = write.data[(size_t)(b - write.offset)];
                    } else if (f == SECTOR_DAMAGED) {
                        noise = noise * 1103515245u + 12345u;
                        image[(size_t)b] = (uint8_t)(noise >> 16);
                    }
                }
                at = stop;
            }
        }
        return image;
    }

    unsigned FlushesQueued() const { return m_flushesQueued; }
    unsigned MarkersCompleted() const { return m_markersCompleted; }
    unsigned WritesQueued() const { return m_writesQueued; }

private:
    struct Request {
        uint32_t code;
        uint64_t offset;
        std::vector<uint8_t> data;
    };
    struct Performed {
        uint64_t offset;
        std::vector<uint8_t> data;
    };

    static void Apply(std::vector<uint8_t>* image, uint64_t offset, const std::vector<uint8_t>& data);

    std::vector<uint8_t> m_current;
    std::vector<uint8_t> m_durable;
    std::vector<Performed> m_unflushed;
    std::deque<Request> m_queue;
    Sink m_sink = nullptr;
    void* m_target = nullptr;
    unsigned m_readNowFailAt = 0;
    unsigned m_readNowCalls = 0;
    bool m_writeNowFails = false;
    unsigned m_flushesQueued = 0;
    unsigned m_markersCompleted = 0;
    unsigned m_writesQueued = 0;
};

// Opens an archive manager over file, completions going to the manager.
// Writable: with the flush, notify and write procedures (and creation when
// the file holds no archive); else read-only.
inline ArchiveMgr* MemArchiveOpen(MemArchiveFile* file, bool writable, ArchiveOpenError* error = nullptr,
                                  ArchiveProgressProc progress = nullptr) {
    ArchiveOwner owner;
    owner.readIntoActive = MemArchiveFile::ReadIntoActive;
    owner.readNow = MemArchiveFile::ReadNow;
    owner.progress = progress;
    if (writable) {
        owner.flush = MemArchiveFile::Flush;
        owner.notify = MemArchiveFile::Notify;
        owner.write = MemArchiveFile::Write;
        owner.writeNow = MemArchiveFile::WriteNow;
    }
    owner.user = file;
    ArchiveMgr* mgr = ArchiveMgrOpen(file->Current().size(), writable, owner, error);
    file->SetSink([](void* target, uint32_t code, uint32_t result) {
        ArchiveMgrNotify((ArchiveMgr*)target, code, result);
    }, mgr);
    return mgr;
}

// What an archive holds: file id -> stream -> content.
using ArchiveState = std::map<uint32_t, std::map<unsigned, std::vector<uint8_t>>>;

// Reads streams 0..streams-1 of every id in ids through the manager (the
// fake serves the reads at once). False when a stream's bytes do not match
// its stored CRC.
inline bool MemArchiveReadState(ArchiveMgr* mgr, const std::vector<uint32_t>& ids, unsigned streams,
                                ArchiveState* state) {
    state->clear();
    for (uint32_t id : ids) {
        for (unsigned stream = 0; stream < streams; ++stream) {
            uint32_t index, size, extraBytes;
            if (!ArchiveMgrGetStreamInfo(mgr, id, stream, &index, &size, &extraBytes))
                continue;
            std::vector<uint8_t> data(size);
            if (size) {
                uint32_t crc;
                ArchiveMgrReadStream(mgr, index, data.data(), &crc);
                if (CrcCompute(0, data.data(), size) != crc)
                    return false;
            }
            (*state)[id][stream] = std::move(data);
        }
    }
    return true;
}

}  // namespace vhtest
