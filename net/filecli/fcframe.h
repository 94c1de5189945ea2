// The file-server protocol on one connection: the hello, the packet framing
// in both directions, the sequence numbers and round trips, the window the
// server may send before it waits for an acknowledgement, and the file
// transfer. The connection layer (sockets, host names, server selection)
// owns one CFcFrame per connected server and feeds it the received bytes
// with the time; the frame answers through CFcFrameEvents.
//
// Packets, both directions after the hello, little-endian:
//   [seq u8][type u8][size u16, header included, 4..32772][payload]
// The client's seq is its current request number; the server's is the one
// it last received, so a change of the server's seq ends a round trip.
//
// Everything from the server is checked: a bad packet is a protocol error
// (Parse returns it, with a log line naming the rule) and the caller closes
// the connection. No size the server announces is allocated up front: the
// large-packet buffer is 32772 bytes, and a file's buffer grows with the
// data that actually arrives.
//
// Nothing here locks: the connection layer calls with its server lock held.
// The events are called from inside Parse and the senders.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"

constexpr unsigned FC_HELLO_BYTES = 21;
constexpr unsigned FC_PACKET_HEADER_BYTES = 4;
constexpr unsigned FC_PACKET_MAX_BYTES = 32772;
// Larger packets are collected in the frame's own buffer; smaller ones are
// handled where they lie in the received bytes.
constexpr unsigned FC_PACKET_IN_PLACE_MAX_BYTES = 1460;
constexpr uint32_t FC_FILE_MAX_BYTES = 0x3F00000;  // a file's output and compressed sizes
constexpr unsigned FC_REQUEST_MAX_ENTRIES = 16;
constexpr uint8_t FC_FIRST_SEQ = 0xF1;

constexpr uint32_t FC_WINDOW_MIN = 512;
constexpr uint32_t FC_WINDOW_MAX = 32768;
constexpr uint32_t FC_WINDOW_START_CLASS0 = 16384;
constexpr uint32_t FC_WINDOW_START_CLASS1 = 512;

// Round trips below 2 * threshold are fast, unless above the threshold.
constexpr uint32_t FC_SPEED_CLASS_THRESHOLD_MS[2] = {10000, 500};

enum : uint8_t {
    FC_PACKET_HELLO = 0,
    FC_PACKET_NOP = 1,           // server, 8 bytes at least, not read
    FC_PACKET_SERVER_INFO = 2,   // server
    FC_PACKET_REQUEST = 3,       // client
    FC_PACKET_FILE_HEADER = 5,   // server
    FC_PACKET_FILE_DATA = 6,     // server
    FC_PACKET_ACK = 7,           // client
    FC_PACKET_KEEP_ALIVE = 8,    // client
    FC_PACKET_NOP_CURRENT = 9,   // server, in use only, not read
    FC_PACKET_CANCEL = 15,       // client
    FC_PACKET_REQUEST_RESET = 15,// server
    FC_PACKET_WINDOW = 16,       // client
};

// One entry of a file request.
struct FcRequestEntry {
    uint32_t fileId;
    uint32_t deltaBaseFileId;  // 0: the whole file
};
static_assert(sizeof(FcRequestEntry) == 8);

// The 21-byte hello sent as the connect data.
void FcFrameBuildHello(uint8_t (&hello)[FC_HELLO_BYTES], uint32_t programId);

class CFcFrameEvents {
public:
    // Bytes to write to the connection, in this order.
    virtual void FcSend(const void* data, unsigned bytes) = 0;
    // The server info: the server is ready.
    virtual void FcServerInfo(uint32_t infoValue, uint32_t manifestFileId,
                              uint32_t programFileId) = 0;
    // A complete file; the callee may move the buffer out (it is freed after).
    virtual void FcFileDone(uint32_t fileId, uint32_t checksum, uint32_t outputBytes,
                            uint32_t compressedBytes, TArray<uint8_t>* data) = 0;
    // The server dropped the requests after fileId.
    virtual void FcRequestReset(uint32_t fileId) = 0;

protected:
    ~CFcFrameEvents() = default;
};

class CFcFrame {
public:
    explicit CFcFrame(CFcFrameEvents* events);

    // The connection is up: sequence numbers, windows and counters start
    // over, any transfer or partial packet is dropped.
    void Connected(uint32_t now);

    // Parses received bytes and returns how many were used; the caller
    // keeps the rest and passes it again, after more bytes, next time. On a
    // protocol error *error is set (with a log line) and the caller closes
    // the connection; the return value then does not matter.
    unsigned Parse(const uint8_t* data, unsigned bytes, uint32_t now, bool* error);

    // Whether this connection is the server in use: packets of file
    // transfers are refused from any other.
    void SetCurrent(bool current);
    bool IsCurrent() const { return m_current; }

    // The speed class (0 or 1) picks the window and the round-trip
    // threshold; busy holds back acknowledgements until the window is full.
    void SetSpeedClass(unsigned speedClass);
    void SetBusy(bool busy) { m_busy = busy; }

    // Sends the window of the current class when the server has another.
    void SendWindowIfChanged();
    // Sends a request for up to FC_REQUEST_MAX_ENTRIES files, preceded by
    // an acknowledgement of what was received since the last one.
    void SendRequest(unsigned count, const FcRequestEntry* entries, uint32_t now);
    void SendKeepAlive();
    void SendCancel();

    // Drops the current transfer (the server left use).
    void DropTransfer();

    // For the progress display: bytes of the current file so far and its
    // compressed size (both 0 without a transfer).
    void GetTransfer(uint32_t* received, uint32_t* compressedBytes) const;
    // Data bytes received on this connection since it was made.
    uint64_t TotalReceived() const { return m_totalReceived; }

    uint32_t Window(unsigned speedClass) const { return m_windows[speedClass]; }
    uint32_t SentWindow() const { return m_sentWindow; }
    uint8_t Seq() const { return m_seq; }
    uint8_t RecvSeq() const { return m_recvSeq; }
    uint32_t Unacked() const { return m_unacked; }

private:
    bool Dispatch(const uint8_t* packet, unsigned size, uint32_t now);
    bool OnFileHeader(const uint8_t* packet);
    bool OnFileData(const uint8_t* packet, unsigned size, uint32_t now);
    void AdaptWindow(uint32_t roundTrip);
    void BumpSeq(uint32_t now);
    void PutHeader(uint8_t* at, uint8_t type, unsigned size) const;
    void PutAck(uint8_t* at);

    CFcFrameEvents* m_events;
    bool m_current = false;
    bool m_busy = false;
    unsigned m_speedClass = 0;

    uint8_t m_seq = FC_FIRST_SEQ;      // the client's request number
    uint8_t m_recvSeq = FC_FIRST_SEQ;  // the last one the server echoed
    uint32_t m_seqStart = 0;           // when m_seq last changed
    uint32_t m_fastCount = 0;
    uint32_t m_slowCount = 0;
    uint32_t m_sentWindow = FC_WINDOW_START_CLASS0;
    uint32_t m_windows[2] = {FC_WINDOW_START_CLASS0, FC_WINDOW_START_CLASS1};
    uint32_t m_unacked = 0;            // data bytes since the last acknowledgement
    uint64_t m_totalReceived = 0;

    TArray<uint8_t> m_large;  // a packet above FC_PACKET_IN_PLACE_MAX_BYTES being collected
    unsigned m_largeFill = 0;
    unsigned m_largeSize = 0; // 0: none being collected

    bool m_transfer = false;
    uint32_t m_fileId = 0;
    uint32_t m_outputBytes = 0;
    uint32_t m_compressedBytes = 0;
    uint32_t m_checksum = 0;
    TArray<uint8_t> m_fileData;  // grows as data arrives
    unsigned m_fileAlloc = 0;    // the allocation asked of m_fileData
    // The block m_fileData outgrew: its first m_oldCount bytes move into
    // m_fileData a share per data packet (m_oldCount for every m_oldRoom
    // bytes of new data), so that no packet waits for a whole file's copy.
    TArray<uint8_t> m_fileOld;
    unsigned m_oldCount = 0;
    unsigned m_oldMoved = 0;
    unsigned m_oldRoom = 0;

    void GrowFile(unsigned needed);
    void MoveOld(unsigned bytes);
};
