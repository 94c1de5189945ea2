#include "net/filecli/fcframe.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "base/os/osalloc.h"
#include "base/rtl/log.h"
#include "testsupport/logcapture.h"
#include "testsupport/vh_test.h"

namespace {

using Bytes = std::vector<uint8_t>;

void Put32(Bytes* b, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b->push_back((uint8_t)(v >> (8 * i)));
}

Bytes Packet(uint8_t seq, uint8_t type, unsigned size, const Bytes& payload = {}) {
    Bytes b{seq, type, (uint8_t)size, (uint8_t)(size >> 8)};
    b.insert(b.end(), payload.begin(), payload.end());
    if (b.size() < size)
        b.resize(size, 0xAB);
    return b;
}

Bytes Words(std::initializer_list<uint32_t> words) {
    Bytes b;
    for (uint32_t w : words)
        Put32(&b, w);
    return b;
}

// Records what the frame asks of its connection, as the connection layer
// would see it.
struct Recorder : CFcFrameEvents {
    void FcSend(const void* data, unsigned bytes) override {
        sent.push_back(Bytes((const uint8_t*)data, (const uint8_t*)data + bytes));
    }
    void FcServerInfo(uint32_t info, uint32_t manifest, uint32_t program) override {
        infos.push_back({info, manifest, program});
    }
    void FcFileDone(uint32_t fileId, uint32_t checksum, uint32_t outputBytes,
                    uint32_t compressedBytes, TArray<uint8_t>* data) override {
        files.push_back({fileId, checksum, outputBytes, compressedBytes,
                         Bytes(data->Ptr(), data->Ptr() + data->Count())});
    }
    void FcRequestReset(uint32_t fileId) override { resets.push_back(fileId); }

    struct File {
        uint32_t fileId, checksum, outputBytes, compressedBytes;
        Bytes data;
    };
    std::vector<Bytes> sent;
    std::vector<std::vector<uint32_t>> infos;
    std::vector<File> files;
    std::vector<uint32_t> resets;
};

// A connection as the socket layer drives it: unused bytes are kept and
// passed again with the next delivery; an error closes it.
class FcFrameTest : public ::testing::Test {
protected:
    FcFrameTest() : m_frame(&m_events) { m_frame.Connected(m_now); }

    // Delivers bytes; false once the connection closed.
    bool Deliver(const Bytes& bytes) {
        EXPECT_FALSE(m_closed);
        m_pending.insert(m_pending.end(), bytes.begin(), bytes.end());
        bool error = false;
        const unsigned used = m_frame.Parse(m_pending.data(), (unsigned)m_pending.size(), m_now, &error);
        if (error) {
            m_closed = true;
            return false;
        }
        EXPECT_LE(used, m_pending.size());
        m_pending.erase(m_pending.begin(), m_pending.begin() + used);
        return true;
    }

    // A new connection after a close.
    void Reconnect(bool current) {
        m_frame.Connected(m_now);
        m_frame.SetCurrent(current);
        m_pending.clear();
        m_closed = false;
    }

    // Delivers in pieces of `piece` bytes.
    bool DeliverSplit(const Bytes& bytes, size_t piece) {
        for (size_t at = 0; at < bytes.size(); at += piece) {
            const size_t n = bytes.size() - at < piece ? bytes.size() - at : piece;
            if (!Deliver(Bytes(bytes.begin() + at, bytes.begin() + at + n)))
                return false;
        }
        return true;
    }

    Bytes FileHeader(uint32_t fileId, uint32_t output, uint32_t compressed, uint32_t checksum) {
        return Packet(m_frame.RecvSeq(), FC_PACKET_FILE_HEADER, 20,
                      Words({fileId, output, compressed, checksum}));
    }

    Recorder m_events;
    CFcFrame m_frame;
    uint32_t m_now = 100000;
    Bytes m_pending;
    bool m_closed = false;
};

TEST(FcFrameHello, IsTwentyOneBytes) {
    uint8_t hello[FC_HELLO_BYTES];
    FcFrameBuildHello(hello, 1);
    const uint8_t expected[FC_HELLO_BYTES] = {1, 0, 0, 0, 0, 0xF1, 0, 16, 0, 1, 0,
                                              0, 0, 0, 0, 0, 0,   0, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(hello, expected, sizeof(hello)));
}

// Sizes outside 4..32772, types the server never sends, packets shorter than
// their type and in-use-only packets from another server: each closes the
// connection.
TEST_F(FcFrameTest, BadPacketsClose) {
    struct Case {
        const char* name;
        Bytes bytes;
        bool current;
    };
    const uint8_t s = FC_FIRST_SEQ;
    std::vector<Case> cases = {
        {"size 3", Packet(s, 1, 3), true},
        {"size 0", Packet(s, 1, 0), true},
        {"size 32773", Packet(s, 1, 32773), true},
        {"size 65535", Packet(s, 1, 65535), true},
        {"server info short", Packet(s, 2, 31), false},
        {"nop short", Packet(s, 1, 7), false},
        {"file header short", Packet(s, 5, 19), true},
        {"file data empty", Packet(s, 6, 4), true},
        {"reset short", Packet(s, 15, 7), true},
        {"file header not in use", Packet(s, 5, 20, Words({1, 1, 1, 0})), false},
        {"data not in use", Packet(s, 6, 5), false},
        {"type 9 not in use", Packet(s, 9, 4), false},
        {"reset not in use", Packet(s, 15, 8), false},
        {"data without a file", Packet(s, 6, 5), true},
        {"output size 0", Packet(s, 5, 20, Words({1, 0, 1, 0})), true},
        {"compressed size 0", Packet(s, 5, 20, Words({1, 1, 0, 0})), true},
        {"output size past 63 MB", Packet(s, 5, 20, Words({1, 0x3F00001, 1, 0})), true},
        {"compressed past 63 MB", Packet(s, 5, 20, Words({1, 1, 0x3F00001, 0})), true},
        {"seq two ahead", Packet((uint8_t)(s + 2), 1, 8), true},
        {"seq behind", Packet((uint8_t)(s - 1), 1, 8), true},
    };
    for (unsigned type : {0u, 3u, 4u, 7u, 8u, 10u, 11u, 12u, 13u, 14u, 16u, 255u})
        cases.push_back({"client or unknown type", Packet(s, (uint8_t)type, 40), true});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + std::string(" type ") + std::to_string(c.bytes[1]));
        Reconnect(c.current);
        vhtest::LogCapture log;
        EXPECT_FALSE(Deliver(c.bytes));
        EXPECT_EQ(log.Count(LOG_DIAGNOSTIC, L"FcSrv: protocol error"), 1u);
    }
    EXPECT_TRUE(m_events.files.empty());
    EXPECT_TRUE(m_events.infos.empty());
}

TEST_F(FcFrameTest, GoodPacketsOfEveryServerType) {
    m_frame.SetCurrent(true);
    const uint8_t s = FC_FIRST_SEQ;
    EXPECT_TRUE(Deliver(Packet(s, 1, 8)));
    EXPECT_TRUE(Deliver(Packet(s, 9, 4)));
    EXPECT_TRUE(Deliver(Packet(s, 2, 32, Words({7, 0x4001, 0x5001, 0, 0, 0, 0}))));
    EXPECT_TRUE(Deliver(Packet(s, 2, 32, Words({7, 0x4001, 0x5001, 0, 0, 0, 0x6001}))));
    EXPECT_TRUE(Deliver(Packet(s, 15, 8, Words({0x1234}))));
    ASSERT_EQ(m_events.infos.size(), 2u);
    EXPECT_EQ(m_events.infos[0], (std::vector<uint32_t>{7, 0x4001, 0x5001}));
    EXPECT_EQ(m_events.infos[1], (std::vector<uint32_t>{7, 0x4001, 0x6001}));
    EXPECT_EQ(m_events.resets, (std::vector<uint32_t>{0x1234}));
    // Server info comes from servers not in use too.
    m_frame.SetCurrent(false);
    EXPECT_TRUE(Deliver(Packet(s, 2, 40)));
    EXPECT_TRUE(m_pending.empty());
}

TEST_F(FcFrameTest, SequenceWrapsAndStaysInStep) {
    uint8_t seq = FC_FIRST_SEQ;
    for (int i = 0; i < 20; ++i) {
        ++seq;  // 0xF2 ... 0xFF, 0x00, ...
        ASSERT_TRUE(Deliver(Packet(seq, 1, 8))) << i;
        ASSERT_TRUE(Deliver(Packet(seq, 1, 8))) << i;  // the same again is fine
    }
    EXPECT_EQ(m_frame.RecvSeq(), (uint8_t)(FC_FIRST_SEQ + 20));
    EXPECT_FALSE(Deliver(Packet((uint8_t)(seq + 2), 1, 8)));
}

// A large packet is collected across deliveries split anywhere, and one
// above 1460 bytes carries file data as a small one does.
TEST_F(FcFrameTest, LargePacketsAreCollected) {
    m_frame.SetCurrent(true);
    for (size_t piece : {1u, 3u, 700u, 1460u, 1461u, 5000u}) {
        SCOPED_TRACE(piece);
        Bytes payload(1457);
        for (size_t i = 0; i < payload.size(); ++i)
            payload[i] = (uint8_t)(i * 7 + piece);
        Bytes stream = FileHeader(0x77, 4000, 1457 + 32768, 0xC0FFEE);
        const Bytes first = Packet(m_frame.RecvSeq(), 6, 1461, payload);
        stream.insert(stream.end(), first.begin(), first.end());
        Bytes big(32768);
        for (size_t i = 0; i < big.size(); ++i)
            big[i] = (uint8_t)(i ^ (i >> 8));
        const Bytes second = Packet(m_frame.RecvSeq(), 6, 32772, big);
        stream.insert(stream.end(), second.begin(), second.end());
        m_events.files.clear();
        ASSERT_TRUE(DeliverSplit(stream, piece));
        EXPECT_TRUE(m_pending.empty());
        ASSERT_EQ(m_events.files.size(), 1u);
        const Recorder::File& f = m_events.files[0];
        EXPECT_EQ(f.fileId, 0x77u);
        EXPECT_EQ(f.checksum, 0xC0FFEEu);
        EXPECT_EQ(f.outputBytes, 4000u);
        Bytes expected = payload;
        expected.insert(expected.end(), big.begin(), big.end());
        EXPECT_EQ(f.data, expected);
    }
}

TEST_F(FcFrameTest, TransferRules) {
    m_frame.SetCurrent(true);
    ASSERT_TRUE(Deliver(FileHeader(5, 10, 10, 0)));
    uint32_t received, compressed;
    m_frame.GetTransfer(&received, &compressed);
    EXPECT_EQ(received, 0u);
    EXPECT_EQ(compressed, 10u);
    ASSERT_TRUE(Deliver(Packet(m_frame.RecvSeq(), 6, 4 + 6)));
    m_frame.GetTransfer(&received, &compressed);
    EXPECT_EQ(received, 6u);
    // A header during the transfer closes.
    EXPECT_FALSE(Deliver(FileHeader(6, 10, 10, 0)));

    Reconnect(true);
    ASSERT_TRUE(Deliver(FileHeader(5, 10, 10, 0)));
    ASSERT_TRUE(Deliver(Packet(m_frame.RecvSeq(), 6, 4 + 6)));
    // Data past the size closes: 6 + 5 > 10.
    EXPECT_FALSE(Deliver(Packet(m_frame.RecvSeq(), 6, 4 + 5)));
    EXPECT_TRUE(m_events.files.empty());
}

// The file header may announce 63 MB; memory follows the data that arrives,
// as the allocator counts it: a header and 100 bytes of data take a few KB
// at most (the test's own packets included), a 32 KB packet no more than
// twice its size, and leaving use gives it all back.
TEST_F(FcFrameTest, AnnouncedSizeIsNotAllocated) {
    constexpr size_t SMALL_CAP = 8 << 10;
    m_frame.SetCurrent(true);
    const Bytes header = FileHeader(5, FC_FILE_MAX_BYTES, FC_FILE_MAX_BYTES, 0);
    const Bytes data = Packet(m_frame.RecvSeq(), 6, 4 + 100);
    const Bytes large = Packet(m_frame.RecvSeq(), 6, FC_PACKET_MAX_BYTES);
    m_pending.reserve(2 * FC_PACKET_MAX_BYTES);
    const size_t before = MemGetBytesInUse();
    MemTakePeakBytesInUse();
    ASSERT_TRUE(Deliver(header));
    ASSERT_TRUE(Deliver(data));
    EXPECT_LE(MemTakePeakBytesInUse(), before + SMALL_CAP);
    uint32_t received, compressed;
    m_frame.GetTransfer(&received, &compressed);
    EXPECT_EQ(received, 100u);
    EXPECT_EQ(compressed, FC_FILE_MAX_BYTES);
    // The large packet is collected in the connection's packet buffer, then
    // appended.
    ASSERT_TRUE(Deliver(large));
    EXPECT_LE(MemTakePeakBytesInUse(), before + 3 * FC_PACKET_MAX_BYTES + SMALL_CAP);
    m_frame.GetTransfer(&received, &compressed);
    EXPECT_EQ(received, 100u + FC_PACKET_MAX_BYTES - 4);
    m_frame.SetCurrent(false);  // leaving use drops the transfer
    m_frame.GetTransfer(&received, &compressed);
    EXPECT_EQ(compressed, 0u);
    EXPECT_LE(MemGetBytesInUse(), before + FC_PACKET_MAX_BYTES + SMALL_CAP);
}

// A file's block grows several times over while its data arrives, and the
// bytes received before each step move into the new block a share at a time:
// every file comes out byte for byte, whatever its size (exact block sizes,
// a byte past them, just past the step to the announced size) and however its
// packets are cut.
TEST_F(FcFrameTest, FilesSurviveTheirBlockGrowing) {
    const std::vector<unsigned> sizes = {1,       100,     32768,   32769,  131072, 131073,
                                         200000,  524288,  600000,  2097153, 3000000};
    const std::vector<std::vector<unsigned>> cuts = {
        {FC_PACKET_MAX_BYTES - 4},
        {1, 1460, 1461, FC_PACKET_MAX_BYTES - 4, 7, 20000},
    };
    m_frame.SetCurrent(true);
    uint32_t fileId = 1;
    for (const unsigned size : sizes) {
        for (const auto& cut : cuts) {
            SCOPED_TRACE(testing::Message() << "file of " << size << " bytes, cut " << cut.size());
            Bytes contents(size);
            for (unsigned i = 0; i < size; ++i)
                contents[i] = (uint8_t)(i * 7 + (i >> 8) + (i >> 16) + fileId);
            ASSERT_TRUE(Deliver(FileHeader(fileId, size, size, 0)));
            for (unsigned at = 0, k = 0; at < size; ++k) {
                const unsigned n = std::min(cut[k % cut.size()], size - at);
                Bytes payload(contents.begin() + at, contents.begin() + at + n);
                ASSERT_TRUE(Deliver(Packet(m_frame.RecvSeq(), FC_PACKET_FILE_DATA, 4 + n, payload)));
                at += n;
                uint32_t received, compressed;
                m_frame.GetTransfer(&received, &compressed);
                EXPECT_EQ(received, at < size ? at : 0u);
            }
            ASSERT_EQ(m_events.files.size(), 1u);
            EXPECT_EQ(m_events.files[0].fileId, fileId);
            EXPECT_TRUE(m_events.files[0].data == contents);
            m_events.files.clear();
            ++fileId;
        }
    }
}

// Not busy: the end of a file is acknowledged at once with the same seq.
// Busy or mid-file: only a full window is, with a new seq.
TEST_F(FcFrameTest, AcknowledgementRule) {
    m_frame.SetCurrent(true);
    m_frame.SetSpeedClass(1);  // window 512
    ASSERT_TRUE(Deliver(FileHeader(1, 2000, 999, 0)));
    ASSERT_TRUE(Deliver(Packet(m_frame.RecvSeq(), 6, 4 + 500)));
    EXPECT_TRUE(m_events.sent.empty());
    ASSERT_TRUE(Deliver(Packet(m_frame.RecvSeq(), 6, 4 + 20)));
    ASSERT_EQ(m_events.sent.size(), 1u);
    EXPECT_EQ(m_events.sent[0], Packet((uint8_t)(FC_FIRST_SEQ + 1), FC_PACKET_ACK, 8, Words({520})));
    EXPECT_EQ(m_frame.Unacked(), 0u);
    // The server has not echoed the new seq yet: the next full window keeps it.
    ASSERT_TRUE(Deliver(Packet(FC_FIRST_SEQ, 6, 4 + 479)));
    ASSERT_EQ(m_events.files.size(), 1u);
    ASSERT_EQ(m_events.sent.size(), 2u);
    EXPECT_EQ(m_events.sent[1], Packet((uint8_t)(FC_FIRST_SEQ + 1), FC_PACKET_ACK, 8, Words({479})));

    // Busy: a complete small file waits for a full window.
    m_frame.SetBusy(true);
    const uint8_t echo = (uint8_t)(FC_FIRST_SEQ + 1);
    ASSERT_TRUE(Deliver(Packet(echo, 5, 20, Words({2, 10, 10, 0}))));
    ASSERT_TRUE(Deliver(Packet(echo, 6, 4 + 10)));
    EXPECT_EQ(m_events.files.size(), 2u);
    EXPECT_EQ(m_events.sent.size(), 2u);
    EXPECT_EQ(m_frame.Unacked(), 10u);

    // A request carries the waiting acknowledgement before it.
    const FcRequestEntry entries[2] = {{0x100, 0}, {0x101, 0x80000101u}};
    m_frame.SendRequest(2, entries, m_now);
    ASSERT_EQ(m_events.sent.size(), 3u);
    const uint8_t next = (uint8_t)(echo + 1);
    Bytes expected = Packet(next, FC_PACKET_ACK, 8, Words({10}));
    const Bytes request = Packet(next, FC_PACKET_REQUEST, 20, Words({0x100, 0, 0x101, 0x80000101u}));
    expected.insert(expected.end(), request.begin(), request.end());
    EXPECT_EQ(m_events.sent[2], expected);
}

// Round trips are timed from a new seq to the server's first echo of it.
TEST_F(FcFrameTest, WindowFollowsRoundTrips) {
    m_frame.SetSpeedClass(1);
    const FcRequestEntry entry{1, 0};
    auto roundTrip = [&](uint32_t ms) {
        m_frame.SendRequest(1, &entry, m_now);
        m_now += ms;
        ASSERT_TRUE(Deliver(Packet(m_frame.Seq(), 1, 8)));
    };
    auto windowsSent = [&] {
        std::vector<uint32_t> windows;
        for (const Bytes& b : m_events.sent)
            if (b[1] == FC_PACKET_WINDOW)
                windows.push_back(b[8] | (b[9] << 8) | (b[10] << 16) | ((uint32_t)b[11] << 24));
        return windows;
    };
    for (int i = 0; i < 3; ++i)
        roundTrip(400);
    roundTrip(700);  // above T: clears the count
    for (int i = 0; i < 3; ++i)
        roundTrip(400);
    EXPECT_EQ(m_frame.Window(1), 512u);
    roundTrip(400);
    EXPECT_EQ(m_frame.Window(1), 1024u);
    EXPECT_EQ(windowsSent(), (std::vector<uint32_t>{1024}));

    // Four slow ones halve it back; the floor is 512.
    for (int i = 0; i < 4; ++i)
        roundTrip(1000);
    EXPECT_EQ(m_frame.Window(1), 512u);
    for (int i = 0; i < 8; ++i)
        roundTrip(1000);
    EXPECT_EQ(m_frame.Window(1), 512u);
    EXPECT_EQ(windowsSent(), (std::vector<uint32_t>{1024, 512}));
    // The cap is 32768.
    for (int i = 0; i < 4 * 10; ++i)
        roundTrip(100);
    EXPECT_EQ(m_frame.Window(1), 32768u);
}

}  // namespace
