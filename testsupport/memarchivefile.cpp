/*
 * Write, Flush and Notify only queue requests; CompleteNext performs the oldest and reports it to
 * the sink. A performed write changes m_current and joins m_unflushed, and a completed flush
 * replays that list into m_durable. CrashImage starts from m_durable and adds a chosen part of the
 * list, so the list must keep the order in which writes were performed.
 */
#include "testsupport/memarchivefile.h"

#include <algorithm>
#include <cstring>

#include "base/os/exefile.h"

namespace vhtest {

// m_current is declared first and so copies image before m_durable moves from it.
MemArchiveFile::MemArchiveFile(std::vector<uint8_t> image) : m_current(image), m_durable(std::move(image)) {}

void MemArchiveFile::Apply(std::vector<uint8_t>* image, uint64_t offset, const std::vector<uint8_t>& data) {
    // Growing fills any gap with zeros: 2 bytes written at offset 6 of a 4-byte image make it 8
    // bytes long, with bytes 4 and 5 zero.
    if (image->size() < offset + data.size())
        image->resize(offset + data.size());
    std::copy(data.begin(), data.end(), image->begin() + (ptrdiff_t)offset);
}

void MemArchiveFile::Flush(void* user) {
    MemArchiveFile* self = (MemArchiveFile*)user;
    self->m_queue.push_back({NOTIFY_FILE_FLUSH, 0, {}});
    ++self->m_flushesQueued;
}

void MemArchiveFile::Notify(void* user) {
    ((MemArchiveFile*)user)->m_queue.push_back({NOTIFY_FILE_MARKER, 0, {}});
}

void MemArchiveFile::Write(void* user, uint64_t offset, const void* data, uint32_t bytes) {
    MemArchiveFile* self = (MemArchiveFile*)user;
    const uint8_t* p = (const uint8_t*)data;
    self->m_queue.push_back({NOTIFY_FILE_WRITE, offset, std::vector<uint8_t>(p, p + bytes)});
    ++self->m_writesQueued;
}

bool MemArchiveFile::WriteNow(void* user, uint64_t offset, const void* data, uint32_t bytes) {
    MemArchiveFile* self = (MemArchiveFile*)user;
    if (self->m_writeNowFails)
        return false;
    const uint8_t* p = (const uint8_t*)data;
    // Takes effect ahead of writes still in the queue; an older queued write to the same range
    // will overwrite it when completed.
    Performed write = {offset, std::vector<uint8_t>(p, p + bytes)};
    Apply(&self->m_current, offset, write.data);
    self->m_unflushed.push_back(std::move(write));
    return true;
}

static void ReadFrom(const std::vector<uint8_t>& image, uint64_t offset, void* buffer, uint32_t bytes) {
    uint8_t* out = (uint8_t*)buffer;
    std::memset(out, 0, bytes);
    if (offset < image.size()) {
        // Only the part inside the image is copied: 8 bytes read at offset 6 of a 10-byte image
        // give 4 stored bytes and 4 zeros.
        const uint64_t available = std::min<uint64_t>(bytes, image.size() - offset);
        std::memcpy(out, image.data() + offset, (size_t)available);
    }
}

void MemArchiveFile::ReadIntoActive(void* user, uint64_t offset, void* buffer, uint32_t bytes) {
    ReadFrom(((MemArchiveFile*)user)->m_current, offset, buffer, bytes);
}

bool MemArchiveFile::ReadNow(void* user, uint64_t offset, void* buffer, uint32_t bytes) {
    MemArchiveFile* self = (MemArchiveFile*)user;
    // Calls are counted only while a failure is set, and just one fails: with 2, the second read
    // fails and the third succeeds.
    if (self->m_readNowFailAt && ++self->m_readNowCalls == self->m_readNowFailAt) {
        std::memset(buffer, 0, bytes);
        return false;
    }
    ReadFrom(self->m_current, offset, buffer, bytes);
    return true;
}

uint32_t MemArchiveFile::NextCode() const {
    return m_queue.empty() ? ~0u : m_queue.front().code;
}

bool MemArchiveFile::CompleteNext(uint32_t result) {
    if (m_queue.empty())
        return false;
    // Taken off the queue before the sink runs, because the sink may queue further requests.
    Request request = std::move(m_queue.front());
    m_queue.pop_front();
    if (!result) {
        if (request.code == NOTIFY_FILE_WRITE) {
            Apply(&m_current, request.offset, request.data);
            m_unflushed.push_back({request.offset, std::move(request.data)});
        } else if (request.code == NOTIFY_FILE_FLUSH) {
            // Covers every write performed by now, including those performed after the flush was
            // queued. Replaying in order lets the later of two overlapping writes win.
            for (const Performed& write : m_unflushed)
                Apply(&m_durable, write.offset, write.data);
            m_unflushed.clear();
        } else if (request.code == NOTIFY_FILE_MARKER) {
            ++m_markersCompleted;
        }
    }
    // The sink hears of failures too, after the contents are updated, so it can read the new data.
    if (m_sink)
        m_sink(m_target, request.code, result);
    return true;
}

void MemArchiveFile::CompleteAll() {
    while (CompleteNext()) {
    }
}

std::vector<uint8_t> MemArchiveFile::CrashImage(uint64_t mask, bool reverse) const {
    std::vector<uint8_t> image = m_durable;
    const size_t count = m_unflushed.size();
    for (size_t k = 0; k < count; ++k) {
        // Mask bits keep naming writes by performed order even in reverse: with three writes and
        // mask 5, reverse applies write 2, then write 0.
        const size_t i = reverse ? count - 1 - k : k;
        // A 64-bit mask cannot name later writes, and shifting by 64 or more is undefined, so
        // writes from index 64 on are left out.
        if (i < 64 && (mask >> i) & 1)
            Apply(&image, m_unflushed[i].offset, m_unflushed[i].data);
    }
    return image;
}

}  // namespace vhtest
