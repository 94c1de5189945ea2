// The file-server protocol on one connection (see fcframe.h).
#include "net/filecli/fcframe.h"

#include <cstring>

#include "base/os/oserr.h"
#include "base/rtl/log.h"

namespace {

// The smallest packet of each server type; 0: not a type the server sends.
constexpr unsigned SERVER_MIN_SIZE[16] = {
    0, 8, 32, 0, 0, 20, 5, 0, 0, 4, 0, 0, 0, 0, 0, 8,
};
// Types that only the server in use may send.
constexpr uint16_t CURRENT_ONLY_TYPES = (1u << FC_PACKET_FILE_HEADER) |
                                        (1u << FC_PACKET_FILE_DATA) |
                                        (1u << FC_PACKET_NOP_CURRENT) |
                                        (1u << FC_PACKET_REQUEST_RESET);

uint32_t Get32(const uint8_t* at) {
    return (uint32_t)at[0] | ((uint32_t)at[1] << 8) | ((uint32_t)at[2] << 16) |
           ((uint32_t)at[3] << 24);
}

void Put16(uint8_t* at, unsigned value) {
    at[0] = (uint8_t)value;
    at[1] = (uint8_t)(value >> 8);
}

void Put32(uint8_t* at, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        at[i] = (uint8_t)(value >> (8 * i));
}

bool ProtocolError(const char* rule, unsigned type, unsigned size) {
    LogMsgA(LOG_DIAGNOSTIC, "FcSrv: protocol error, packet type %u size %u: %s", type, size,
            rule);
    return false;
}

}  // namespace

void FcFrameBuildHello(uint8_t (&hello)[FC_HELLO_BYTES], uint32_t programId) {
    std::memset(hello, 0, sizeof(hello));
    hello[0] = 1;
    hello[5] = FC_FIRST_SEQ;
    hello[6] = FC_PACKET_HELLO;
    Put16(hello + 7, 16);
    Put32(hello + 9, programId);
}

CFcFrame::CFcFrame(CFcFrameEvents* events) : m_events(events) {
    ASSERT(events);
}

void CFcFrame::Connected(uint32_t now) {
    m_seq = m_recvSeq = FC_FIRST_SEQ;
    m_seqStart = now;
    m_fastCount = m_slowCount = 0;
    m_sentWindow = FC_WINDOW_START_CLASS0;
    m_windows[0] = FC_WINDOW_START_CLASS0;
    m_windows[1] = FC_WINDOW_START_CLASS1;
    m_unacked = 0;
    m_totalReceived = 0;
    m_largeSize = m_largeFill = 0;
    DropTransfer();
}

void CFcFrame::SetCurrent(bool current) {
    m_current = current;
    if (!current)
        DropTransfer();
}

void CFcFrame::SetSpeedClass(unsigned speedClass) {
    ASSERT(speedClass < 2);
    m_speedClass = speedClass;
}

void CFcFrame::DropTransfer() {
    m_transfer = false;
    m_fileId = m_outputBytes = m_compressedBytes = m_checksum = 0;
    m_fileData.SetAlloc(0, 0);
    m_fileAlloc = 0;
    m_fileOld.SetAlloc(0, 0);
    m_oldCount = m_oldMoved = m_oldRoom = 0;
}

void CFcFrame::GetTransfer(uint32_t* received, uint32_t* compressedBytes) const {
    *received = m_transfer ? m_fileData.Count() : 0;
    *compressedBytes = m_transfer ? m_compressedBytes : 0;
}

void CFcFrame::PutHeader(uint8_t* at, uint8_t type, unsigned size) const {
    at[0] = m_seq;
    at[1] = type;
    Put16(at + 2, size);
}

void CFcFrame::PutAck(uint8_t* at) {
    PutHeader(at, FC_PACKET_ACK, 8);
    Put32(at + 4, m_unacked);
    m_unacked = 0;
}

void CFcFrame::BumpSeq(uint32_t now) {
    if (m_seq == m_recvSeq) {
        ++m_seq;
        m_seqStart = now;
    }
}

void CFcFrame::SendWindowIfChanged() {
    const uint32_t window = m_windows[m_speedClass];
    if (window == m_sentWindow)
        return;
    uint8_t packet[12];
    PutHeader(packet, FC_PACKET_WINDOW, sizeof(packet));
    Put32(packet + 4, 4);
    Put32(packet + 8, window);
    m_sentWindow = window;
    m_events->FcSend(packet, sizeof(packet));
}

void CFcFrame::SendRequest(unsigned count, const FcRequestEntry* entries, uint32_t now) {
    ASSERT(count && count <= FC_REQUEST_MAX_ENTRIES);
    ASSERT(entries);
    BumpSeq(now);
    uint8_t packet[8 + 4 + 8 * FC_REQUEST_MAX_ENTRIES];
    unsigned bytes = 0;
    if (m_unacked) {
        PutAck(packet);
        bytes = 8;
    }
    PutHeader(packet + bytes, FC_PACKET_REQUEST, 4 + 8 * count);
    bytes += 4;
    for (unsigned i = 0; i < count; ++i, bytes += 8) {
        Put32(packet + bytes, entries[i].fileId);
        Put32(packet + bytes + 4, entries[i].deltaBaseFileId);
    }
    m_events->FcSend(packet, bytes);
}

void CFcFrame::SendKeepAlive() {
    uint8_t packet[4];
    PutHeader(packet, FC_PACKET_KEEP_ALIVE, sizeof(packet));
    m_events->FcSend(packet, sizeof(packet));
}

void CFcFrame::SendCancel() {
    uint8_t packet[4];
    PutHeader(packet, FC_PACKET_CANCEL, sizeof(packet));
    m_events->FcSend(packet, sizeof(packet));
}

void CFcFrame::AdaptWindow(uint32_t roundTrip) {
    const uint32_t threshold = FC_SPEED_CLASS_THRESHOLD_MS[m_speedClass];
    uint32_t window = m_windows[m_speedClass];
    if (roundTrip < 2 * threshold) {
        if (roundTrip > threshold || m_slowCount) {
            m_fastCount = m_slowCount = 0;
            return;
        }
        if (++m_fastCount < 4)
            return;
        window = window * 2 > FC_WINDOW_MAX ? FC_WINDOW_MAX : window * 2;
    } else {
        if (m_fastCount) {
            m_fastCount = m_slowCount = 0;
            return;
        }
        if (++m_slowCount < 4)
            return;
        window = window / 2 < FC_WINDOW_MIN ? FC_WINDOW_MIN : window / 2;
    }
    m_windows[m_speedClass] = window;
    SendWindowIfChanged();
    m_fastCount = m_slowCount = 0;
}

unsigned CFcFrame::Parse(const uint8_t* data, unsigned bytes, uint32_t now, bool* error) {
    ASSERT(error);
    ASSERT(data || !bytes);
    *error = false;
    unsigned pos = 0;
    for (;;) {
        if (m_largeSize) {
            const unsigned take =
                bytes - pos < m_largeSize - m_largeFill ? bytes - pos : m_largeSize - m_largeFill;
            std::memcpy(m_large.Ptr() + m_largeFill, data + pos, take);
            m_largeFill += take;
            pos += take;
            if (m_largeFill < m_largeSize)
                return pos;
            const unsigned size = m_largeSize;
            m_largeSize = m_largeFill = 0;
            if (!Dispatch(m_large.Ptr(), size, now)) {
                *error = true;
                return pos;
            }
            continue;
        }
        if (bytes - pos < FC_PACKET_HEADER_BYTES)
            return pos;
        const uint8_t* const packet = data + pos;
        const uint8_t seq = packet[0];
        const unsigned size = packet[2] | ((unsigned)packet[3] << 8);
        if (seq != m_recvSeq) {
            if (seq != (uint8_t)(m_recvSeq + 1)) {
                *error = !ProtocolError("sequence number out of step", packet[1], size);
                return pos;
            }
            m_recvSeq = seq;
            AdaptWindow(now - m_seqStart);
        }
        if (size < FC_PACKET_HEADER_BYTES || size > FC_PACKET_MAX_BYTES) {
            *error = !ProtocolError("size out of range", packet[1], size);
            return pos;
        }
        if (size > FC_PACKET_IN_PLACE_MAX_BYTES) {
            if (!m_large.Count())
                m_large.SetAlloc(FC_PACKET_MAX_BYTES, FC_PACKET_MAX_BYTES);
            m_largeSize = size;
            m_largeFill = 0;
            continue;
        }
        if (bytes - pos < size)
            return pos;
        pos += size;
        if (!Dispatch(packet, size, now)) {
            *error = true;
            return pos;
        }
    }
}

bool CFcFrame::Dispatch(const uint8_t* packet, unsigned size, uint32_t now) {
    const unsigned type = packet[1];
    if (type > 15 || !SERVER_MIN_SIZE[type])
        return ProtocolError("not a server packet type", type, size);
    if (size < SERVER_MIN_SIZE[type])
        return ProtocolError("shorter than its type", type, size);
    if ((CURRENT_ONLY_TYPES >> type) & 1 && !m_current)
        return ProtocolError("only the server in use sends it", type, size);
    switch (type) {
        case FC_PACKET_SERVER_INFO: {
            const uint32_t replacement = Get32(packet + 28);
            m_events->FcServerInfo(Get32(packet + 4), Get32(packet + 8),
                                   replacement ? replacement : Get32(packet + 12));
            return true;
        }
        case FC_PACKET_FILE_HEADER:
            return OnFileHeader(packet);
        case FC_PACKET_FILE_DATA:
            return OnFileData(packet, size, now);
        case FC_PACKET_REQUEST_RESET:
            m_events->FcRequestReset(Get32(packet + 4));
            return true;
        default:
            return true;
    }
}

bool CFcFrame::OnFileHeader(const uint8_t* packet) {
    if (m_transfer) {
        DropTransfer();
        return ProtocolError("a file header during a transfer", FC_PACKET_FILE_HEADER, 20);
    }
    const uint32_t outputBytes = Get32(packet + 8);
    const uint32_t compressedBytes = Get32(packet + 12);
    if (!outputBytes || outputBytes > FC_FILE_MAX_BYTES || !compressedBytes ||
        compressedBytes > FC_FILE_MAX_BYTES)
        return ProtocolError("file size out of range", FC_PACKET_FILE_HEADER, 20);
    m_transfer = true;
    m_fileId = Get32(packet + 4);
    m_outputBytes = outputBytes;
    m_compressedBytes = compressedBytes;
    m_checksum = Get32(packet + 16);
    m_fileData.SetAlloc(0, 0);
    m_fileAlloc = 0;
    m_fileOld.SetAlloc(0, 0);
    m_oldCount = m_oldMoved = m_oldRoom = 0;
    return true;
}

// Gives the file a larger block once its data outgrows the one it has: four
// times the block, or the announced size once that is at most six times it
// (so that the last step leaves room for at least half the bytes it moves).
// The announcement alone allocates nothing. The bytes received so far stay in
// the old block and move over with the packets that follow (MoveOld): copied
// at once, the last doubling of a 32 MB file held the connection for some 50
// ms of fresh pages while the server's next window waited. Growing fourfold
// writes fresh pages for 1 1/3 times the file instead of twice, and moves a
// third of a packet's length per packet between the last steps.
void CFcFrame::GrowFile(unsigned needed) {
    MoveOld(m_oldCount - m_oldMoved);  // only after an uneven share; normally none left
    m_fileOld.SetAlloc(0, 0);
    const unsigned received = m_fileData.Count();
    unsigned grow = m_fileAlloc <= m_compressedBytes / 6 ? m_fileAlloc * 4 : m_compressedBytes;
    grow = grow > needed ? grow : needed;
    m_fileOld = static_cast<TArray<uint8_t>&&>(m_fileData);
    m_fileData.SetAlloc(grow, received);
    m_fileAlloc = grow;
    m_oldCount = received;
    m_oldMoved = 0;
    m_oldRoom = grow - received;
}

// Moves up to `bytes` more of the old block's bytes into place.
void CFcFrame::MoveOld(unsigned bytes) {
    const unsigned left = m_oldCount - m_oldMoved;
    const unsigned part = bytes < left ? bytes : left;
    if (part) {
        std::memcpy(m_fileData.Ptr() + m_oldMoved, m_fileOld.Ptr() + m_oldMoved, part);
        m_oldMoved += part;
    }
    if (m_oldMoved == m_oldCount) {
        m_fileOld.SetAlloc(0, 0);
        m_oldCount = m_oldMoved = m_oldRoom = 0;
    }
}

bool CFcFrame::OnFileData(const uint8_t* packet, unsigned size, uint32_t now) {
    const unsigned length = size - FC_PACKET_HEADER_BYTES;
    const unsigned received = m_fileData.Count();
    if (!m_transfer || length > m_compressedBytes - received)
        return ProtocolError("data past the file's size", FC_PACKET_FILE_DATA, size);
    m_unacked += length;
    m_totalReceived += length;
    const bool complete = received + length == m_compressedBytes;

    // The acknowledgement goes out before the bytes are stored: it depends
    // only on their count, and the server's next window is then on its way
    // while they are copied (into memory the file takes fresh, whose first
    // touch is the slow part of a packet).
    // While busy or before the file's end, only a full window is acknowledged.
    const bool byWindow = m_busy || !complete;
    if (!byWindow || m_unacked >= m_windows[m_speedClass]) {
        if (byWindow)
            BumpSeq(now);
        uint8_t ack[8];
        PutAck(ack);
        m_events->FcSend(ack, sizeof(ack));
    }

    const unsigned needed = received + length;
    if (needed > m_fileAlloc)
        GrowFile(needed);
    m_fileData.SetCount(m_fileAlloc, needed);
    std::memcpy(m_fileData.Ptr() + received, packet + FC_PACKET_HEADER_BYTES, length);
    if (m_oldCount) {
        // This packet's share of the old bytes, rounded up: they are all in
        // place by the time the new block is full.
        const uint64_t share = ((uint64_t)m_oldCount * length + m_oldRoom - 1) / m_oldRoom;
        MoveOld(complete || share > m_oldCount ? m_oldCount : (unsigned)share);
    }

    if (complete) {
        TArray<uint8_t> file(static_cast<TArray<uint8_t>&&>(m_fileData));
        const uint32_t fileId = m_fileId, checksum = m_checksum;
        const uint32_t outputBytes = m_outputBytes, compressedBytes = m_compressedBytes;
        DropTransfer();
        m_events->FcFileDone(fileId, checksum, outputBytes, compressedBytes, &file);
    }
    return true;
}
