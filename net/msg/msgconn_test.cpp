/*
 * Drives message connections through the public calls and checks them against known-answer tables.
 * Most of the cases swap the socket send and the clock for fakes by test hooks: a connection is
 * created with a fixed private value, is fed a fixed key reply, and then its output is read per
 * socket from a capture map while decoded messages collect in a shared list. A second fixture
 * drops the hooks and runs over real sockets, where the socket thread queues notifications and the
 * test thread alone feeds the connection. The handlers, results and logs are file-wide state, so
 * the fixture resets them before a test.
 */
#include "net/msg/msgconn.h"

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "base/os/exesocket.h"
#include "base/rtl/prop.h"
#include "base/rtl/log.h"
#include "net/msg/msg_int.h"
#include "net/msg/msg_testproto.h"
#include "net/msg/msgchannel.h"
#include "testsupport/logcapture.h"
#include "testsupport/vh_test.h"

namespace {

// One argument word in a form that can sit in a constant table: a pointer is stored as an offset
// and becomes a real address only in Args.
struct MsgVectorArg {
    int kind;  // 0 a value, 1 an offset into the unpacked layout (a pointer)
    uint32_t value;
};

// One message in the forms the tests compare: clear wire bytes, the unpacked layout a handler
// gets, the packed block for MsgConnSendData and the words for MsgConnSend. Sending from the words
// and sending from the packed block must give the same wire bytes.
struct MsgVector {
    unsigned id;
    const uint8_t* wire;
    unsigned wireBytes;
    const uint8_t* recv;  // as received: a struct reserves count + 1 elements
    const uint8_t* mask;  // 1 where a receiver writes recv
    unsigned recvBytes;
    const uint8_t* packed;  // as MsgConnSendData takes it
    unsigned packedBytes;
    const MsgVectorArg* args;
    unsigned argCount;
};

#include "net/msg/msg_vectors.inc"

using namespace msgtest;

// The count comes from the array's own size, so a description must be passed as an array; a
// pointer would give a wrong count without an error.
#define ROW(d) {d, sizeof(d) / sizeof(d[0])}
// There is no row for ids 0, 9 or 201, and the tests of unknown ids rely on that gap: adding a
// message 9 here would break CallerFaultsOnSendAreFatal and DecodingErrorsBreakTheConnection.
const MsgSendRow s_sendRows[] = {ROW(s_m1), ROW(s_m2), ROW(s_m3), ROW(s_m4), ROW(s_m5),
                                 ROW(s_m6), ROW(s_m7), ROW(s_m8), ROW(s_m10), ROW(s_m200)};
#undef ROW

// What the handlers received, in order.
struct Received {
    unsigned id;
    std::vector<uint8_t> bytes;
};
// Its address doubles as the param given to MsgConnReceive, which lets Record and OnCallback check
// that the pointer reaches them unchanged.
std::vector<Received> s_received;
// Unpacked size by message id, filled by RecvRows. A handler gets only a pointer, so Record needs
// this to know how much to copy.
std::map<unsigned, unsigned> s_sizes;
// What Record returns; 0 plays a handler that refuses its message and so breaks the connection.
int s_dispatchResult = 1;

// The handler of all receive rows. It reads the id from the first four bytes of the unpacked
// message, looks up the size and keeps a copy, so tests can compare after the receive has
// returned. The message is recorded even when the result is a refusal. An id absent from s_sizes
// would throw from at().
int Record(const void* message, void* param) {
    EXPECT_EQ(param, &s_received);
    unsigned id;
    memcpy(&id, message, 4);
    const uint8_t* bytes = static_cast<const uint8_t*>(message);
    s_received.push_back({id, std::vector<uint8_t>(bytes, bytes + s_sizes.at(id))});
    return s_dispatchResult;
}

// Derives the receive rows from the send rows, so both directions share the same descriptions. As
// a side effect it fills s_sizes, which must happen before Record first runs.
std::vector<MsgRecvRow> RecvRows() {
    std::vector<MsgRecvRow> rows;
    for (const MsgSendRow& row : s_sendRows) {
        rows.push_back({row.cmds, row.count, Record});
        // The first element of a description serves as the message id here, so the size is filed
        // under the same number Record reads from the message.
        s_sizes[row.cmds[0]] = MsgDescGetBytes(row.cmds, row.count, 4096);
    }
    return rows;
}

// Sockets are fake pointers; what is sent to each is kept per send call.
std::map<ExeSocket*, std::vector<std::vector<uint8_t>>> s_sent;

// Stands in for the socket send and reports success. One entry per call is kept, not one long
// stream, because several tests check when a buffer leaves and not just what it holds.
int CaptureSend(ExeSocket* socket, const void* data, uint32_t bytes) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    s_sent[socket].emplace_back(p, p + bytes);
    return 1;
}

// Fake clock in milliseconds. SetUp does not reset it, so a test that depends on exact times sets
// it first.
uint32_t s_now = 100000;
uint32_t FakeNow() {
    return s_now;
}

// Joins the captured sends from call fromCall on. Call 0 is the clear public value sent at
// creation, so passing 1 gives just the enciphered stream, however it was divided into sends.
std::vector<uint8_t> Joined(ExeSocket* socket, unsigned fromCall) {
    std::vector<uint8_t> all;
    const auto& calls = s_sent[socket];
    for (unsigned k = fromCall; k < calls.size(); ++k)
        all.insert(all.end(), calls[k].begin(), calls[k].end());
    return all;
}

// Codes passed to the connection callback, in order, and the result it gives back; 0 makes the
// callback refuse.
struct CallbackLog {
    std::vector<uint32_t> codes;
    int result = 1;
};
CallbackLog s_callbacks;

int OnCallback(void* param, uint32_t code) {
    EXPECT_EQ(param, &s_received);
    s_callbacks.codes.push_back(code);
    return s_callbacks.result;
}

class MsgConnTest : public testing::Test {
protected:
    // Runs for both fixtures, since the live one inherits it. The function-local static builds the
    // rows once and keeps them alive for the rest of the run, beyond any registration that was
    // given their address.
    static void SetUpTestSuite() {
        static const std::vector<MsgRecvRow> recv = RecvRows();
        MsgChannelRegister(TEST_PROTOCOL, nullptr, s_sendRows,
                           sizeof(s_sendRows) / sizeof(s_sendRows[0]), recv.data(),
                           (unsigned)recv.size());
    }
    static void TearDownTestSuite() { MsgChannelUnregister(TEST_PROTOCOL, nullptr); }

    void SetUp() override {
        // The hooks must be in place before the first connection is created, because creation
        // sends the public value at once, and the sockets used here are not real objects.
        const MsgTestHooks hooks = {CaptureSend, FakeNow, nullptr};
        MsgSetTestHooks(&hooks);
        s_sent.clear();
        s_received.clear();
        s_callbacks = CallbackLog();
        s_dispatchResult = 1;
    }
    void TearDown() override {
        // Destroys what the test left. A test that destroys a connection itself must take it out
        // of m_conns, or it would be freed twice here. Player id 0 leaves the per-player table
        // alone, and the hooks are removed only after the connections are gone.
        for (MsgConn* mc : m_conns)
            MsgConnDestroy(mc, 0, 0);
        MsgSetTestHooks(nullptr);
    }

    // A connection with the known-answer private value, its public value sent.
    MsgConn* Create(ExeSocket* socket) {
        // The fixed private value makes the public value and the stream key the same on each run,
        // which is what allows comparison with stored bytes. With null for an unregistered
        // protocol, nothing is added to m_conns.
        unsigned bytes = 0;
        const void* params = MsgGetKeyParams(&bytes);
        MsgConn* mc = MsgConnCreate(socket, TEST_PROTOCOL, OnCallback, bytes, params,
                                    sizeof(s_katPrivate), s_katPrivate);
        if (mc)
            m_conns.push_back(mc);
        return mc;
    }
    // ... and the known-answer key reply taken.
    MsgConn* Connected(ExeSocket* socket) {
        MsgConn* mc = Create(socket);
        // The 22 bytes are a two-byte header and 20 bytes of reply. The temporary vector lives
        // until the full expression ends, so its data stays valid during the call.
        EXPECT_EQ(MsgConnReceive(mc, KeyReply().data(), 22, &s_received), 1);
        EXPECT_EQ(MsgConnGetMode(mc), MSGCONN_MODE_ENCRYPTED);
        return mc;
    }
    // Record type 1, then a length that counts the header too: 2 + 20 = 22.
    static std::vector<uint8_t> KeyReply() {
        std::vector<uint8_t> reply = {1, 22};
        reply.insert(reply.end(), s_katReply, s_katReply + 20);
        return reply;
    }
    // A cipher in step with the server's side of a connection.
    static MsgCipher ServerCipher() {
        // Starts at the beginning of the key stream, so a test makes one per connection and
        // direction and passes it the bytes in stream order. The same key serves both directions:
        // tests use it to encipher what they feed in and to decipher what the connection sent.
        MsgCipher cipher;
        IMsgCipherInit(&cipher, sizeof(s_katStreamKey), s_katStreamKey);
        return cipher;
    }
    // Enciphers or deciphers, as RC4 is the same XOR both ways. It advances the cipher, so
    // skipping or repeating a call puts it out of step with the connection.
    static std::vector<uint8_t> Encipher(MsgCipher* cipher, const uint8_t* data, size_t bytes) {
        std::vector<uint8_t> out(bytes);
        IMsgCipherProcess(cipher, (unsigned)bytes, data, out.data());
        return out;
    }
    // Turns table arguments into real words. Pointers lead into the vector's recv layout, not the
    // packed block, and since that is table data they stay valid after the return.
    static std::vector<uintptr_t> Args(const MsgVector& v) {
        std::vector<uintptr_t> args;
        for (unsigned k = 0; k < v.argCount; ++k)
            args.push_back(v.args[k].kind ? (uintptr_t)(v.recv + v.args[k].value)
                                          : (uintptr_t)v.args[k].value);
        return args;
    }
    // Compares only bytes the mask marks as written; the rest of the layout is not defined by the
    // message. A failed ASSERT leaves just this function, so the calling loop goes on to its next
    // message.
    static void ExpectReceived(const Received& got, const MsgVector& v) {
        ASSERT_EQ(got.id, v.id);
        ASSERT_EQ(got.bytes.size(), v.recvBytes);
        for (unsigned k = 0; k < v.recvBytes; ++k) {
            if (v.mask[k]) {
                ASSERT_EQ(got.bytes[k], v.recv[k]) << "byte " << k << " of message " << v.id;
            }
        }
    }

    // Connections made by Create and not yet destroyed, in order of creation; tests remove from
    // the front or back accordingly.
    std::vector<MsgConn*> m_conns;
};

// Made-up addresses used as keys of s_sent. They must not be dereferenced, so connections on them
// are destroyed with deleteSocket 0.
ExeSocket* const SOCKET_A = reinterpret_cast<ExeSocket*>(0x1000);
ExeSocket* const SOCKET_B = reinterpret_cast<ExeSocket*>(0x2000);
constexpr unsigned VECTOR_COUNT = sizeof(s_msgVectors) / sizeof(s_msgVectors[0]);

TEST_F(MsgConnTest, CipherKeystreamKnownAnswer) {
    // Enciphering zeros yields the key stream itself, since x XOR 0 is x. The 64-byte array is
    // long enough for a 21-byte key, so the assertion below concerns the length alone.
    MsgCipher cipher = ServerCipher();
    const uint8_t zeros[64] = {};
    EXPECT_EQ(Encipher(&cipher, zeros, 64), std::vector<uint8_t>(s_katKeystream, s_katKeystream + 64));
    EXPECT_ASSERTS(IMsgCipherInit(&cipher, 21, zeros), "init");
}

TEST_F(MsgConnTest, KeyAgreementKnownAnswer) {
    // Creation alone must produce exactly one send, the public-value record, before anything is
    // received. The reply then leads to a single callback with code 0.
    MsgConn* mc = Create(SOCKET_A);
    ASSERT_NE(mc, nullptr);
    ASSERT_EQ(s_sent[SOCKET_A].size(), 1u);
    EXPECT_EQ(s_sent[SOCKET_A][0], std::vector<uint8_t>(s_katRecord, s_katRecord + sizeof(s_katRecord)));
    EXPECT_EQ(MsgConnGetMode(mc), MSGCONN_MODE_HANDSHAKE);
    EXPECT_EQ(MsgConnReceive(mc, KeyReply().data(), 22, &s_received), 1);
    EXPECT_EQ(s_callbacks.codes, std::vector<uint32_t>{0});
}

TEST_F(MsgConnTest, ServerStreamDecodesToTheKnownLayouts) {
    MsgConn* mc = Connected(SOCKET_A);
    ASSERT_EQ(MsgConnReceive(mc, s_serverStream, sizeof(s_serverStream), &s_received), 1);
    ASSERT_EQ(s_received.size(), VECTOR_COUNT);
    for (unsigned n = 0; n < VECTOR_COUNT; ++n)
        ExpectReceived(s_received[n], s_msgVectors[n]);
}

// Bytes after the key reply in the same delivery already belong to the enciphered stream, so the
// receive has to switch modes in the middle of a buffer without losing or misreading the
// remainder.
TEST_F(MsgConnTest, KeyReplyAndMessagesInOneDelivery) {
    MsgConn* mc = Create(SOCKET_A);
    std::vector<uint8_t> delivery = KeyReply();
    delivery.insert(delivery.end(), s_serverStream, s_serverStream + sizeof(s_serverStream));
    ASSERT_EQ(MsgConnReceive(mc, delivery.data(), (unsigned)delivery.size(), &s_received), 1);
    ASSERT_EQ(s_received.size(), VECTOR_COUNT);
    for (unsigned n = 0; n < VECTOR_COUNT; ++n)
        ExpectReceived(s_received[n], s_msgVectors[n]);
}

TEST_F(MsgConnTest, OneByteDeliveriesDecodeAlike) {
    MsgConn* mc = Connected(SOCKET_A);
    for (uint8_t byte : s_serverStream)
        ASSERT_EQ(MsgConnReceive(mc, &byte, 1, &s_received), 1);
    ASSERT_EQ(s_received.size(), VECTOR_COUNT);
    for (unsigned n = 0; n < VECTOR_COUNT; ++n)
        ExpectReceived(s_received[n], s_msgVectors[n]);
}

TEST_F(MsgConnTest, EveryMessageSplitAtEveryByteDecodesAlike) {
    MsgConn* mc = Connected(SOCKET_A);
    MsgCipher server = ServerCipher();
    for (const MsgVector& v : s_msgVectors) {
        // Both ends of the range are included. At split 0 the first delivery is empty, and at
        // split == wireBytes the second is; after the key agreement an empty delivery returns 1
        // and yields no message, unlike during the handshake, where it breaks the connection.
        for (unsigned split = 0; split <= v.wireBytes; ++split) {
            s_received.clear();
            // The message is enciphered afresh for each split, because connection and cipher both
            // continue along one stream; bytes enciphered for an earlier split would decipher to
            // garbage.
            const std::vector<uint8_t> wire = Encipher(&server, v.wire, v.wireBytes);
            ASSERT_EQ(MsgConnReceive(mc, wire.data(), split, &s_received), 1);
            ASSERT_EQ(s_received.size(), split == v.wireBytes ? 1u : 0u);
            ASSERT_EQ(MsgConnReceive(mc, wire.data() + split, v.wireBytes - split, &s_received), 1);
            ASSERT_EQ(s_received.size(), 1u) << "message " << v.id << " split at " << split;
            ExpectReceived(s_received[0], v);
        }
    }
}

TEST_F(MsgConnTest, SentMessagesMatchTheKnownStream) {
    // From argument words on one connection, from packed blocks on another.
    MsgConn* fromArgs = Connected(SOCKET_A);
    // Both connections use the same private value and key reply, hence the same key, so one
    // expected stream serves both.
    MsgConn* fromData = Connected(SOCKET_B);
    for (const MsgVector& v : s_msgVectors) {
        const std::vector<uintptr_t> args = Args(v);
        MsgConnSend(fromArgs, args.data(), (unsigned)args.size());
        MsgConnSendData(fromData, v.packedBytes, v.packed);
    }
    MsgConnFlush(fromArgs);
    MsgConnFlush(fromData);
    const std::vector<uint8_t> expected(s_clientStream, s_clientStream + sizeof(s_clientStream));
    EXPECT_EQ(Joined(SOCKET_A, 1), expected);
    EXPECT_EQ(Joined(SOCKET_B, 1), expected);
}

TEST_F(MsgConnTest, ShortIntegerSendsItsLowBytes) {
    MsgConn* mc = Connected(SOCKET_A);
    // 74565 is 0x12345. The field is two bytes on the wire, so 0x2345 is sent, low byte first as
    // 0x45 0x23, and the upper part is dropped without an assertion.
    const uintptr_t args[] = {3, 0, 74565, 0, 0, 0};
    MsgConnSend(mc, args, 6);
    MsgConnFlush(mc);
    MsgCipher server = ServerCipher();
    const std::vector<uint8_t> sent = Joined(SOCKET_A, 1);
    const std::vector<uint8_t> clear = Encipher(&server, sent.data(), sent.size());
    const std::vector<uint8_t> expected = {3, 0x80, 0, 0x45, 0x23, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(clear, expected);
}

TEST_F(MsgConnTest, ContinuationBitAndItsReset) {
    MsgConn* mc = Connected(SOCKET_A);
    const uintptr_t args[] = {1};
    MsgConnSend(mc, args, 1);
    MsgConnSend(mc, args, 1 | MSGCONN_SEND_RESET_CONTINUATION);
    MsgConnSend(mc, args, 1);
    MsgConnFlush(mc);
    MsgCipher server = ServerCipher();
    const std::vector<uint8_t> sent = Joined(SOCKET_A, 1);
    // The id word is little-endian: 1 with bit 15 set is 0x8001, sent as 01 80. The third message
    // has the bit again, so the reset flag holds for one message only.
    const std::vector<uint8_t> expected = {1, 0x80, 1, 0, 1, 0x80};
    EXPECT_EQ(Encipher(&server, sent.data(), sent.size()), expected);
}

TEST_F(MsgConnTest, SendsDuringTheHandshakeAreDropped) {
    MsgConn* mc = Create(SOCKET_A);
    const std::vector<uintptr_t> args = Args(s_msgVectors[1]);
    MsgConnSend(mc, args.data(), (unsigned)args.size());
    MsgConnSendData(mc, s_msgVectors[1].packedBytes, s_msgVectors[1].packed);
    EXPECT_EQ(s_sent[SOCKET_A].size(), 1u);
    // The flush waits until the key is agreed, as MsgConnFlush requires. It then finds nothing to
    // send, which shows that the early messages were discarded and not kept for later.
    ASSERT_EQ(MsgConnReceive(mc, KeyReply().data(), 22, &s_received), 1);
    MsgConnFlush(mc);
    EXPECT_EQ(s_sent[SOCKET_A].size(), 1u);
}

TEST_F(MsgConnTest, AFullBufferLeavesAtOnce) {
    MsgConn* mc = Connected(SOCKET_A);
    std::vector<uint8_t> data(500, 0x5A);
    // 2 + 2 + 482, twice, and 2 + 2 + 484: exactly 1460 bytes.
    for (unsigned bytes : {482u, 482u, 484u}) {
        // Before the third message 486 + 486 = 972 bytes are waiting and nothing but the public
        // value has left. The third adds 488, which makes 1460 and triggers the send without a
        // flush.
        EXPECT_EQ(s_sent[SOCKET_A].size(), 1u);
        const uintptr_t args[] = {10, bytes, (uintptr_t)data.data()};
        MsgConnSend(mc, args, 3);
    }
    ASSERT_EQ(s_sent[SOCKET_A].size(), 2u);
    EXPECT_EQ(s_sent[SOCKET_A][1].size(), 1460u);
    const uintptr_t args[] = {10, 10, (uintptr_t)data.data()};
    MsgConnSend(mc, args, 3);
    EXPECT_EQ(s_sent[SOCKET_A].size(), 2u);
    MsgConnFlush(mc);
    ASSERT_EQ(s_sent[SOCKET_A].size(), 3u);
    // 2 bytes of id, 2 of count and 10 of data.
    EXPECT_EQ(s_sent[SOCKET_A][2].size(), 14u);
}

TEST_F(MsgConnTest, CallerFaultsOnSendAreFatal) {
    MsgConn* mc = Connected(SOCKET_A);
    const uintptr_t tooFew[] = {2, 1, 2, 3, 4, 5};
    EXPECT_ASSERTS(MsgConnSend(mc, tooFew, 6), "MsgDefErr: 2");
    const uintptr_t tooMany[] = {200, 1, 2};
    EXPECT_ASSERTS(MsgConnSend(mc, tooMany, 3), "MsgDefErr: 200");
    const uintptr_t noRow[] = {9};
    EXPECT_ASSERTS(MsgConnSend(mc, noRow, 1), "sendMsg->count");
    // 31 characters fit and 32 do not, because the check is strict: the length must be below the
    // field's count, which leaves room for the terminator.
    const std::wstring longest(31, L'x');
    const std::wstring tooLong(32, L'x');
    const uintptr_t fits[] = {6, (uintptr_t)longest.c_str(), (uintptr_t)L""};
    MsgConnSend(mc, fits, 3);
    const uintptr_t over[] = {6, (uintptr_t)tooLong.c_str(), (uintptr_t)L""};
    EXPECT_ASSERTS(MsgConnSend(mc, over, 3), "strLen < MSG_FIELD_COUNT_GET(*cmd)");
    // The words are the id, a four-byte field, repeat count 2, then two elements. The elements are
    // complete, so the repeat count is the only thing at fault.
    const uintptr_t struct2[] = {7, 0, 2, 1, (uintptr_t)L"a", 2, (uintptr_t)L"b"};
    EXPECT_ASSERTS(MsgConnSend(mc, struct2, 7), "structCount <= MSG_FIELD_COUNT_GET(*cmd)");
    uint8_t block[12] = {200, 0, 0, 0};
    EXPECT_ASSERTS(MsgConnSendData(mc, 12, block), "MsgDefErr: 200");
    EXPECT_ASSERTS(MsgConnSendData(mc, 3, block), "bytes >= sizeof(dword)");
    EXPECT_ASSERTS(MsgConnSend(mc, fits, 0), "count");
}

TEST_F(MsgConnTest, StructWithoutRepeatsEndsAfterItsCount) {
    MsgConn* mc = Connected(SOCKET_A);
    const uintptr_t args[] = {7, 99, 0};
    MsgConnSend(mc, args, 3);
    MsgConnFlush(mc);
    MsgCipher server = ServerCipher();
    const std::vector<uint8_t> sent = Joined(SOCKET_A, 1);
    // The id word, 99 in four bytes, then a single zero byte for the repeat count; no element
    // follows.
    const std::vector<uint8_t> expected = {7, 0x80, 99, 0, 0, 0, 0};
    EXPECT_EQ(Encipher(&server, sent.data(), sent.size()), expected);
}

// Handshake records the server may send wrongly.
TEST_F(MsgConnTest, BadHandshakeRecordsBreakTheConnection) {
    struct Case {
        const char* name;
        std::vector<uint8_t> delivery;
        const wchar_t* rule;
    };
    // The two replies of wrong size carry a length that matches their real size, so they pass the
    // delivery check and fail only on the rule of exactly 22 bytes.
    std::vector<uint8_t> reply21 = {1, 21};
    reply21.insert(reply21.end(), s_katReply, s_katReply + 19);
    std::vector<uint8_t> reply23 = {1, 23};
    reply23.insert(reply23.end(), s_katReply, s_katReply + 20);
    reply23.push_back(0);
    // The order of the checks shows in the cases: a record of type 1 and length 22 in a four-byte
    // delivery is refused at once, so a handshake record cannot be spread over deliveries the way
    // messages can.
    const Case cases[] = {
        {"empty", {}, L"record shorter than its header"},
        {"one byte", {1}, L"record shorter than its header"},
        {"length past the delivery", {1, 22, 0, 0}, L"record longer than the delivery"},
        {"type 3", {3, 2}, L"unknown record type"},
        {"type 255", {255, 2}, L"unknown record type"},
        {"client record", {0, 2}, L"public-value record from the server"},
        {"reply of 21", reply21, L"key reply not 22 bytes"},
        {"reply of 23", reply23, L"key reply not 22 bytes"},
        {"length 0", {1, 0}, L"key reply not 22 bytes"},
        {"short notice", {2, 5, 1, 2, 3}, L"notice shorter than 6 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vhtest::LogCapture log;
        MsgConn* mc = Create(SOCKET_A);
        EXPECT_EQ(MsgConnReceive(mc, c.delivery.data(), (unsigned)c.delivery.size(), &s_received), 0);
        EXPECT_EQ(log.Count(LOG_WARNING, std::wstring(L"MsgConn: protocol 9, handshake: ") + c.rule), 1u);
        // A correct reply comes too late: the first error is permanent, and the callback must not
        // hear of a completed agreement.
        EXPECT_EQ(MsgConnReceive(mc, KeyReply().data(), 22, &s_received), 0);
        EXPECT_TRUE(s_callbacks.codes.empty());
    }
}

TEST_F(MsgConnTest, NoticeReachesTheCallbackAndFails) {
    MsgConn* mc = Create(SOCKET_A);
    // Type 2, length 7, then the code in four little-endian bytes: 34 12 00 00 is 0x1234. The
    // trailing byte is accepted and ignored. The receive returns 0 although the callback returned
    // 1, so a notice ends the connection either way.
    const uint8_t notice[] = {2, 7, 0x34, 0x12, 0, 0, 0xEE};
    EXPECT_EQ(MsgConnReceive(mc, notice, sizeof(notice), &s_received), 0);
    EXPECT_EQ(s_callbacks.codes, std::vector<uint32_t>{0x1234});
}

TEST_F(MsgConnTest, RefusedKeyAgreementAndRefusingHandlerBreak) {
    s_callbacks.result = 0;
    MsgConn* refused = Create(SOCKET_A);
    EXPECT_EQ(MsgConnReceive(refused, KeyReply().data(), 22, &s_received), 0);

    // Connected expects success, so the callback must accept again before the second connection is
    // made.
    s_callbacks.result = 1;
    MsgConn* mc = Connected(SOCKET_B);
    s_dispatchResult = 0;
    vhtest::LogCapture log;
    EXPECT_EQ(MsgConnReceive(mc, s_serverStream, sizeof(s_serverStream), &s_received), 0);
    // The delivery holds the whole stream, but decoding stops at the refused first message, so the
    // later ones do not reach a handler.
    EXPECT_EQ(s_received.size(), 1u);
    EXPECT_EQ(log.Count(LOG_WARNING, L"MsgConn: protocol 9, message 1: refused by its handler"), 1u);
    // The handler would accept again, so the failure of the next byte can only come from the
    // connection staying broken.
    s_dispatchResult = 1;
    EXPECT_EQ(MsgConnReceive(mc, s_serverStream, 1, &s_received), 0);
}

// Messages the server may send wrongly: each breaks the connection with one
// line naming the protocol, the id and the rule.
TEST_F(MsgConnTest, DecodingErrorsBreakTheConnection) {
    struct Case {
        std::vector<uint8_t> wire;
        const wchar_t* line;
    };
    // Each entry is clear wire bytes up to the point where the rule breaks. For message 8: the id,
    // repeat count 1, a four-byte field, then variable count 4. The case 01 80 shows that bit 15
    // is not stripped on receive: the id is looked up as 0x8001, which is 32769.
    const Case cases[] = {
        {{0, 0}, L"MsgConn: protocol 9, message 0: no receive row for the id"},
        {{9, 0}, L"MsgConn: protocol 9, message 9: no receive row for the id"},
        {{201, 0}, L"MsgConn: protocol 9, message 201: no receive row for the id"},
        {{1, 0x80}, L"MsgConn: protocol 9, message 32769: no receive row for the id"},
        {{0xFF, 0xFF}, L"MsgConn: protocol 9, message 65535: no receive row for the id"},
        {{6, 0, 32, 0}, L"MsgConn: protocol 9, message 6: string longer than its slot"},
        {{6, 0, 0, 0, 2, 0}, L"MsgConn: protocol 9, message 6: string longer than its slot"},
        {{5, 0, 11, 0}, L"MsgConn: protocol 9, message 5: variable count above its maximum"},
        {{5, 0, 0, 0, 5, 0}, L"MsgConn: protocol 9, message 5: variable count above its maximum"},
        {{7, 0, 0, 0, 0, 0, 2}, L"MsgConn: protocol 9, message 7: repeat count above its maximum"},
        {{8, 0, 129}, L"MsgConn: protocol 9, message 8: repeat count above its maximum"},
        {{8, 0, 1, 0, 0, 0, 0, 4, 0}, L"MsgConn: protocol 9, message 8: variable count above its maximum"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "message " << (int)c.wire[0]);
        vhtest::LogCapture log;
        MsgConn* mc = Connected(SOCKET_A);
        // A new cipher per case, because each case has a new connection whose stream starts from
        // the beginning.
        MsgCipher server = ServerCipher();
        const std::vector<uint8_t> wire = Encipher(&server, c.wire.data(), c.wire.size());
        EXPECT_EQ(MsgConnReceive(mc, wire.data(), (unsigned)wire.size(), &s_received), 0);
        EXPECT_EQ(log.Count(LOG_WARNING, c.line), 1u);
        // Checked before the extra receive below, so it covers the failing delivery alone: one
        // line in total, not merely one that matches.
        EXPECT_EQ(log.Lines().size(), 1u);
        EXPECT_TRUE(s_received.empty());
        // Broken for good.
        EXPECT_EQ(MsgConnReceive(mc, s_serverStream, 4, &s_received), 0);
    }
}

// Random damage to the whole stream: the receive fails or succeeds, every
// failure is logged, nothing reads or writes out of bounds.
TEST_F(MsgConnTest, DamagedStreamsNeverCrash) {
    // A fixed seed repeats the same random numbers on each run, so a failure can be reproduced.
    std::mt19937 rng(0x5EED);
    std::vector<uint8_t> clear;
    for (const MsgVector& v : s_msgVectors)
        clear.insert(clear.end(), v.wire, v.wire + v.wireBytes);
    unsigned failures = 0;
    for (unsigned round = 0; round < 300; ++round) {
        std::vector<uint8_t> damaged = clear;
        switch (round % 3) {
        case 0:  // flipped bytes
            // The XOR value is 1 to 255 and never 0, so a single flip does change its byte.
            for (unsigned k = 0; k < 1 + round % 5; ++k)
                damaged[rng() % damaged.size()] ^= (uint8_t)(1 + rng() % 255);
            break;
        case 1: {  // a cut
            // from is below the size, so the second modulus is at least 1 and the cut ends inside
            // the buffer. The cut may be empty, which leaves the stream undamaged; the test
            // therefore does not demand a failure in each round.
            const size_t from = rng() % damaged.size();
            damaged.erase(damaged.begin() + from,
                          damaged.begin() + from + rng() % (damaged.size() - from));
            break;
        }
        case 2:  // inserted garbage
            damaged.insert(damaged.begin() + rng() % damaged.size(), 1 + rng() % 40, (uint8_t)rng());
            break;
        }
        vhtest::LogCapture log;
        MsgConn* mc = Connected(SOCKET_A);
        MsgCipher server = ServerCipher();
        const std::vector<uint8_t> wire = Encipher(&server, damaged.data(), damaged.size());
        unsigned at = 0;
        int ok = 1;
        while (ok && at < wire.size()) {
            // Random pieces of 1 to 300 bytes, limited to what is left, so damage also meets
            // messages that are split between deliveries.
            const unsigned n = std::min<unsigned>(1 + rng() % 300, (unsigned)wire.size() - at);
            ok = MsgConnReceive(mc, wire.data() + at, n, &s_received);
            at += n;
        }
        if (!ok) {
            ++failures;
            // Only the start of the line is given, as the id and the rule depend on the damage.
            EXPECT_EQ(log.Count(LOG_WARNING, L"MsgConn: protocol 9, message "), 1u);
        }
        // Destroyed here so that 300 connections do not pile up. Connected added it last, so
        // pop_back removes the right entry.
        MsgConnDestroy(mc, 0, 0);
        m_conns.pop_back();
    }
    // Guards the test itself: if no round failed, the damage would not be reaching the decoder.
    EXPECT_GT(failures, 0u);
}

TEST_F(MsgConnTest, ConnectionsNeedARegisteredProtocol) {
    unsigned bytes = 0;
    const void* params = MsgGetKeyParams(&bytes);
    EXPECT_EQ(bytes, MSG_KEY_PARAMS_BYTES);
    // With no channel the result is null, and the check below shows that no public value left on
    // the socket.
    EXPECT_EQ(MsgConnCreate(SOCKET_A, 77, OnCallback, bytes, params, 0, nullptr), nullptr);
    EXPECT_TRUE(s_sent[SOCKET_A].empty());
    // The block is built in; another one is a caller fault.
    EXPECT_ASSERTS(MsgConnCreate(SOCKET_A, TEST_PROTOCOL, OnCallback, 135, params, 0, nullptr),
                   "params && paramBytes == MSG_KEY_PARAMS_BYTES");
    std::vector<uint8_t> version2((const uint8_t*)params, (const uint8_t*)params + bytes);
    // The copy keeps the correct size and changes only the version's low byte, so it passes the
    // size assertion and fails the version one.
    version2[0] = 2;
    EXPECT_ASSERTS(MsgConnCreate(SOCKET_A, TEST_PROTOCOL, OnCallback, bytes, version2.data(), 0,
                                 nullptr),
                   "LoadU32(static_cast<const uint8_t*>(params)) == 1");
}

TEST_F(MsgConnTest, UnregisteredChannelLivesOnInItsConnections) {
    const MsgSendRow send[] = {{s_m200, 2}};
    const MsgRecvRow recv[] = {{s_m200, 2, Record}};
    MsgChannelRegister(78, nullptr, send, 1, recv, 1);
    unsigned bytes = 0;
    const void* params = MsgGetKeyParams(&bytes);
    MsgConn* mc = MsgConnCreate(SOCKET_A, 78, OnCallback, bytes, params, sizeof(s_katPrivate),
                                s_katPrivate);
    ASSERT_NE(mc, nullptr);
    m_conns.push_back(mc);
    // Unregistered while the connection is still in its handshake: the connection must go on to
    // complete it, decode and send with the channel it already has, while new connections get
    // null.
    MsgChannelUnregister(78, nullptr);
    EXPECT_EQ(MsgConnCreate(SOCKET_B, 78, OnCallback, bytes, params, 0, nullptr), nullptr);

    ASSERT_EQ(MsgConnReceive(mc, KeyReply().data(), 22, &s_received), 1);
    MsgCipher server = ServerCipher();
    const uint8_t message[] = {200, 0, 1, 2, 3, 4};
    const std::vector<uint8_t> wire = Encipher(&server, message, sizeof(message));
    ASSERT_EQ(MsgConnReceive(mc, wire.data(), (unsigned)wire.size(), &s_received), 1);
    ASSERT_EQ(s_received.size(), 1u);
    const uintptr_t args[] = {200, 7};
    MsgConnSend(mc, args, 2);
    MsgConnFlush(mc);
    // The public value and the flushed message.
    EXPECT_EQ(s_sent[SOCKET_A].size(), 2u);
}

// The per-player table of a property context: a connection destroyed with a
// player id must be that entry, which it leaves; the other entries stay.
TEST_F(MsgConnTest, PlayerIdsLeaveTheirEntryOfThePropertyContext) {
    // Saved so that the context the other tests run in can be put back at the end.
    PropContext* outer = PropContextGet();
    PropContext* context = PropContextCreate(PROP_CREATE_INTERACTIVE);
    PropContextSet(context);
    MsgPropContext* prop = IMsgPropGet();
    ASSERT_NE(prop, nullptr);
    EXPECT_EQ(prop->msgConns.Count(), 0u);
    MsgConn* a = Create(SOCKET_A);
    MsgConn* b = Create(SOCKET_B);
    prop->msgConns.SetCount(4, 4);
    // Cleared by hand, so the test does not depend on what SetCount leaves in new entries.
    for (unsigned k = 0; k < 4; ++k)
        prop->msgConns[k] = nullptr;
    prop->msgConns[1] = b;
    prop->msgConns[3] = a;
    // Entry 1 holds the other connection and entry 4 lies past the table's four entries; both meet
    // the same assertion. The connection must come through both calls intact, since the next line
    // destroys it properly.
    EXPECT_ASSERTS(MsgConnDestroy(a, 0, 1), "prop->msgConns[playerId] == msgConn");
    EXPECT_ASSERTS(MsgConnDestroy(a, 0, 4), "prop->msgConns[playerId] == msgConn");
    MsgConnDestroy(a, 0, 3);
    m_conns.erase(m_conns.begin());
    EXPECT_EQ(prop->msgConns[3], nullptr);
    EXPECT_EQ(prop->msgConns[1], b);
    PropContextDestroy(context);
    PropContextSet(outer);
    // Contexts made with PROP_CREATE_NO_CREATORS have no table.
    PropContext* bare = PropContextCreate(PROP_CREATE_NO_CREATORS);
    PropContextSet(bare);
    // With no message properties in the context, a non-zero player id asserts. The connection
    // survives this and stays in m_conns, to be destroyed in TearDown with id 0.
    EXPECT_ASSERTS(MsgConnDestroy(b, 0, 1), "prop");
    PropContextDestroy(bare);
    PropContextSet(outer);
}

TEST_F(MsgConnTest, QueueFlushesItsConnectionsInOrder) {
    s_now = 50000;
    MsgQueue* queue = MsgQueueCreate(16);
    // Infinity means that no connection waits, which is different from a flush being due.
    EXPECT_TRUE(std::isinf(MsgQueueGetFlushDelay(queue)));
    MsgConn* a = Connected(SOCKET_A);
    MsgConn* b = Connected(SOCKET_B);
    MsgConnSetQueue(a, queue);
    MsgConnSetQueue(b, queue);
    const uintptr_t args[] = {1};
    MsgConnSend(b, args, 1);
    MsgConnSend(a, args, 1);
    // Due at once after creation.
    EXPECT_FLOAT_EQ(MsgQueueGetFlushDelay(queue), -0.001f);
    MsgQueueFlush(queue);
    EXPECT_EQ(s_sent[SOCKET_A].size(), 2u);
    EXPECT_EQ(s_sent[SOCKET_B].size(), 2u);
    EXPECT_TRUE(std::isinf(MsgQueueGetFlushDelay(queue)));
    MsgConnSend(a, args, 1);
    // The flush was at 50000, so the next is due at 50016; at 50004 that leaves 12 ms.
    s_now += 4;
    EXPECT_FLOAT_EQ(MsgQueueGetFlushDelay(queue), 0.012f);
    // The new interval counts from the last flush, not from this call: 50100 - 50004 = 96 ms.
    // After 200 ms more the flush is 104 ms overdue.
    MsgQueueSetFlushInterval(queue, 100);
    EXPECT_FLOAT_EQ(MsgQueueGetFlushDelay(queue), 0.096f);
    s_now += 200;
    EXPECT_FLOAT_EQ(MsgQueueGetFlushDelay(queue), -0.104f);
    // A destroyed connection leaves the queue.
    MsgConnDestroy(a, 0, 0);
    m_conns.erase(m_conns.begin());
    EXPECT_TRUE(std::isinf(MsgQueueGetFlushDelay(queue)));
    // The connection has a message waiting when its queue goes away. The message must stay in its
    // buffer and the connection must work without a queue, so the flush below gives its third
    // send, after the public value and the queue's flush.
    MsgConnSend(b, args, 1);
    MsgQueueDestroy(queue);
    MsgQueueDestroy(nullptr);
    MsgConnFlush(b);
    EXPECT_EQ(s_sent[SOCKET_B].size(), 3u);
}

TEST_F(MsgConnTest, TrafficRatesOnAFakeClock) {
    // The counters are shared by the whole process, so traffic counted by earlier tests has to go
    // first.
    IMsgPerfReset();
    s_now = 10240;
    EXPECT_EQ(MsgPerfGetRate(MSG_PERF_SENT), 0u);
    MsgPerfAdd(MSG_PERF_SENT, 1000);
    // Only the current bucket: no rate yet.
    EXPECT_EQ(MsgPerfGetRate(MSG_PERF_SENT), 0u);
    // Buckets are 1024 ms wide, and 10240 starts one. The 1000 bytes of the oldest bucket only
    // mark where the interval begins and are not counted: the rate is 512 * 1000 / 1024 = 500, not
    // 1476.
    s_now = 10240 + 1024;
    MsgPerfAdd(MSG_PERF_SENT, 500);
    MsgPerfAdd(MSG_PERF_SENT, 12);
    // 512 bytes since the bucket of 10240, 1024 ms before.
    EXPECT_EQ(MsgPerfGetRate(MSG_PERF_SENT), 512u * 1000 / 1024);
    // The elapsed time runs between bucket starts and not up to the exact moment, so the rate does
    // not change within a bucket.
    s_now += 300;  // same bucket
    EXPECT_EQ(MsgPerfGetRate(MSG_PERF_SENT), 512u * 1000 / 1024);
    s_now = 10240 + 2048;
    // Now 2048 ms after that bucket.
    EXPECT_EQ(MsgPerfGetRate(MSG_PERF_SENT), 512u * 1000 / 2048);
    EXPECT_EQ(MsgPerfGetRate(MSG_PERF_RECEIVED), 0u);
    s_now = 10240 + 4096 + 512;
    // The first bucket is now too old and the current one is the only other.
    EXPECT_EQ(MsgPerfGetRate(MSG_PERF_SENT), 0u);
    EXPECT_ASSERTS(MsgPerfGetRate(2), "counter < arrsize(s_tables)");
}

// ---------------------------------------------------------------------------
// Over real sockets against the test server (tools/peers/msgpeer.py), which
// the test runner starts: CTest's net_msg_live runs these cases through
// tools/peers/withpeers.py, which passes the ports as VH_PEER_NORMAL and
// VH_PEER_HOSTILE.

unsigned PeerPort(const char* variable) {
    // Returns 0 when the variable is missing or is not a number, which the live tests take as the
    // sign to skip.
    const char* text = std::getenv(variable);
    return text ? (unsigned)std::strtoul(text, nullptr, 10) : 0;
}

// Generous: a hand-off between threads that takes this long has hung.
constexpr auto HANDOFF = std::chrono::seconds(60);

// The socket thread's notifications of one connection, handed to the test
// thread, which alone feeds the message connection.
struct SocketNote {
    // data is filled for SOCKET_NOTIFY_DATA and stays empty for other codes.
    uint32_t code;
    ExeSocket* socket;
    std::vector<uint8_t> data;
};
// The mutex guards notes between the socket thread, which appends, and the test thread, which
// takes from the front.
struct NoteQueue {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<SocketNote> notes;
};
// Lives for the whole run: the socket thread may still be leaving its lock.
NoteQueue* const s_notes = new NoteQueue;

// Runs on the socket thread. It copies the delivery and reports it as fully consumed, so nothing
// is offered twice and the note does not depend on the view once this returns. The connection is
// not touched here, because it belongs to the thread that feeds it.
int NotifyToQueue(ExeSocket* socket, uint32_t code, void* view, uint32_t*) {
    SocketNote note = {code, socket, {}};
    if (code == SOCKET_NOTIFY_DATA) {
        SocketDataView* data = static_cast<SocketDataView*>(view);
        note.data.assign(data->data, data->data + data->bytes);
        data->consumed = data->bytes;
    }
    std::lock_guard<std::mutex> lock(s_notes->mutex);
    s_notes->notes.push_back(std::move(note));
    s_notes->changed.notify_all();
    return 1;
}

// Takes the oldest note, waiting up to HANDOFF. The predicate covers a note that came before the
// wait began as well as a spurious wake-up. On a timeout the result is false and *note is left as
// it was.
bool NextNote(SocketNote* note) {
    std::unique_lock<std::mutex> lock(s_notes->mutex);
    if (!s_notes->changed.wait_for(lock, HANDOFF, [] { return !s_notes->notes.empty(); }))
        return false;
    *note = std::move(s_notes->notes.front());
    s_notes->notes.pop_front();
    return true;
}

class MsgConnLiveTest : public MsgConnTest {
protected:
    void SetUp() override {
        MsgConnTest::SetUp();
        // The base SetUp installs the fakes, so they have to be removed after it for the
        // connection to use the real socket and clock.
        MsgSetTestHooks(nullptr);
        std::lock_guard<std::mutex> lock(s_notes->mutex);
        s_notes->notes.clear();
    }
    void TearDown() override {
        MsgConnTest::TearDown();
        // Close reads up to the disconnect notification, so a note left over means that something
        // was reported after it.
        ASSERT_TRUE(s_notes->notes.empty());
    }

    // Connects to the peer and creates the message connection on the socket
    // with a private value from the random pool; false on a failed connect.
    bool Open(unsigned port) {
        ExeAddress address;
        EXPECT_EQ(AddrFromString(&address, L"127.0.0.1", port), 1);
        uint32_t socketId = 0;
        SocketConnect(&socketId, &address, NotifyToQueue, 0, 0, nullptr, 0, 0, 0, 0, 0);
        SocketNote note;
        // SocketConnect reports its outcome through the callback, so the first note decides. The
        // message connection is created only after that, as it sends its public value at once.
        if (!NextNote(&note) || note.code != SOCKET_NOTIFY_CONNECTED) {
            ADD_FAILURE() << "no connection to the peer on port " << port;
            return false;
        }
        m_socket = note.socket;
        unsigned bytes = 0;
        const void* params = MsgGetKeyParams(&bytes);
        // Not added to m_conns: this connection owns a real socket and must be freed through
        // Close, which deletes both.
        m_mc = MsgConnCreate(m_socket, TEST_PROTOCOL, OnCallback, bytes, params, 0, nullptr);
        EXPECT_NE(m_mc, nullptr);
        m_closed = false;
        return m_mc != nullptr;
    }

    // Feeds deliveries until done() holds, the receive fails or the peer
    // closes. The last receive's result.
    template <typename Done>
    int ReceiveUntil(Done done) {
        // A return of 1 does not prove that done() holds, since a close by the peer also gives 1;
        // callers that care must check m_closed as well. The condition is tested between
        // deliveries, not between messages.
        while (!done()) {
            SocketNote note;
            if (!NextNote(&note)) {
                ADD_FAILURE() << "the peer went silent";
                return 0;
            }
            EXPECT_EQ(note.socket, m_socket);
            if (note.code == SOCKET_NOTIFY_DISCONNECTED) {
                m_closed = true;
                return 1;
            }
            if (!MsgConnReceive(m_mc, note.data.data(), (unsigned)note.data.size(), &s_received))
                return 0;
        }
        return 1;
    }

    // Disconnects (unless the peer did), waits for the close and frees both.
    void Close() {
        if (!m_closed) {
            SocketDisconnect(m_socket, 1);
            SocketNote note;
            // Drops deliveries still queued and waits for the disconnect before the socket is
            // deleted, so that the socket thread has made its last report on it.
            while (NextNote(&note) && note.code != SOCKET_NOTIFY_DISCONNECTED) {
            }
            EXPECT_EQ(note.code, SOCKET_NOTIFY_DISCONNECTED);
        }
        MsgConnDestroy(m_mc, 1, 0);
        m_mc = nullptr;
        m_socket = nullptr;
    }

    ExeSocket* m_socket = nullptr;
    MsgConn* m_mc = nullptr;
    bool m_closed = false;
};

// Every message of the test table goes to the peer, which decodes it with
// its own codec and sends it back re-encoded: both directions agree with the
// independent reading.
TEST_F(MsgConnLiveTest, PeerEchoesEveryMessageOfTheTable) {
    const unsigned port = PeerPort("VH_PEER_NORMAL");
    if (!port)
        GTEST_SKIP() << "needs the test server: run through CTest (net_msg_live)";
    ASSERT_TRUE(Open(port));
    // The first callback code ends the wait; the line below then makes sure that it was 0, a
    // completed agreement, and not a notice.
    ASSERT_EQ(ReceiveUntil([] { return !s_callbacks.codes.empty(); }), 1);
    ASSERT_EQ(s_callbacks.codes, std::vector<uint32_t>{0});
    ASSERT_EQ(MsgConnGetMode(m_mc), MSGCONN_MODE_ENCRYPTED);
    // Twice: from argument words, then from packed blocks.
    for (unsigned round = 0; round < 2; ++round) {
        s_received.clear();
        for (const MsgVector& v : s_msgVectors) {
            if (round == 0) {
                const std::vector<uintptr_t> args = Args(v);
                MsgConnSend(m_mc, args.data(), (unsigned)args.size());
            } else {
                MsgConnSendData(m_mc, v.packedBytes, v.packed);
            }
        }
        // What did not fill a buffer exactly is still waiting at this point; without the flush the
        // peer would not echo it and the receive would time out.
        MsgConnFlush(m_mc);
        ASSERT_EQ(ReceiveUntil([] { return s_received.size() == VECTOR_COUNT; }), 1);
        // Needed because ReceiveUntil also returns 1 when the peer closes early.
        ASSERT_FALSE(m_closed);
        for (unsigned n = 0; n < VECTOR_COUNT; ++n)
            ExpectReceived(s_received[n], s_msgVectors[n]);
    }
    Close();
}

// The hostile script answers every connection with a bad handshake record or
// every message with a broken one (unknown id, counts and lengths above their
// maximum, flipped enciphered bytes): each receive fails with its log line.
TEST_F(MsgConnLiveTest, HostilePeerBreaksEveryConnectionCleanly) {
    const unsigned port = PeerPort("VH_PEER_HOSTILE");
    if (!port)
        GTEST_SKIP() << "needs the test server: run through CTest (net_msg_live)";
    unsigned handshakeFailures = 0;
    unsigned messageFailures = 0;
    // Three passes over the table; n % VECTOR_COUNT picks the message, so a good handshake does
    // not always lead to the same one.
    for (unsigned n = 0; n < 3 * VECTOR_COUNT; ++n) {
        SCOPED_TRACE(testing::Message() << "connection " << n);
        s_received.clear();
        s_callbacks = CallbackLog();
        vhtest::LogCapture log;
        ASSERT_TRUE(Open(port));
        int ok = ReceiveUntil([] { return !s_callbacks.codes.empty(); });
        // Only a completed agreement makes sending meaningful. A refused record, a notice code or
        // an early close takes the other branch, which expects a handshake line in the log.
        if (ok && !m_closed && s_callbacks.codes == std::vector<uint32_t>{0}) {
            const MsgVector& v = s_msgVectors[n % VECTOR_COUNT];
            const std::vector<uintptr_t> args = Args(v);
            MsgConnSend(m_mc, args.data(), (unsigned)args.size());
            MsgConnFlush(m_mc);
            // The condition never holds, so this reads on until the receive fails or the peer
            // closes. A plain close gives 1 and is caught by the check of ok below.
            ok = ReceiveUntil([] { return false; });
            messageFailures += !ok;
            EXPECT_EQ(log.Count(LOG_WARNING, L"MsgConn: protocol 9, message "), 1u);
        } else {
            handshakeFailures += !ok;
            EXPECT_EQ(log.Count(LOG_WARNING, L"MsgConn: protocol 9, handshake: "), 1u);
        }
        EXPECT_EQ(ok, 0);
        // The broken answer must be stopped before it reaches a handler.
        EXPECT_TRUE(s_received.empty());
        Close();
    }
    // The seed gives both kinds.
    EXPECT_GT(handshakeFailures, 0u);
    EXPECT_GT(messageFailures, 0u);
}

}  // namespace
