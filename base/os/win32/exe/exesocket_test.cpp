// Sockets against a peer inside this program, on 127.0.0.1 only: a plain
// blocking Winsock listener whose accepted connection the test drives.
#include <winsock2.h>
#include <windows.h>

#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/os/exesocket.h"
#include "base/os/win32/exe/exe_int.h"
#include "base/os/win32/exe/exe_test.h"
#include "testsupport/vh_test.h"

namespace {

using exetest::Event;
using exetest::HANDOFF_MS;

// The listener: accepts one connection on its own thread.
class Peer {
public:
    explicit Peer(int backlog = 4) {
        listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in addr = {};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(bind(listener, (sockaddr*)&addr, sizeof(addr)), 0);
        EXPECT_EQ(listen(listener, backlog), 0);
        int length = sizeof(addr);
        getsockname(listener, (sockaddr*)&addr, &length);
        memset(&address, 0, sizeof(address));
        memcpy(&address, &addr, sizeof(addr));
    }
    ~Peer() {
        if (acceptor.joinable())
            acceptor.join();
        if (accepted != INVALID_SOCKET)
            closesocket(accepted);
        closesocket(listener);
    }

    void StartAccepting() {
        acceptor = std::thread([this] {
            accepted = accept(listener, nullptr, nullptr);
            acceptedEvent.Set();
        });
    }
    SOCKET WaitAccepted() {
        EXPECT_TRUE(acceptedEvent.Wait());
        return accepted;
    }

    std::string ReceiveExactly(size_t bytes) {
        std::string data(bytes, '\0');
        size_t done = 0;
        while (done < bytes) {
            const int result = recv(accepted, &data[done], (int)(bytes - done), 0);
            if (result <= 0)
                break;
            done += (size_t)result;
        }
        data.resize(done);
        return data;
    }
    void Send(const std::string& data) {
        EXPECT_EQ(send(accepted, data.data(), (int)data.size(), 0), (int)data.size());
    }
    void Close() {
        closesocket(accepted);
        accepted = INVALID_SOCKET;
    }

    SOCKET listener;
    SOCKET accepted = INVALID_SOCKET;
    ExeAddress address;
    std::thread acceptor;
    Event acceptedEvent;
};

// One notification as the procedure saw it.
struct Note {
    ExeSocket* socket;
    uint32_t code;
    SocketConnectView connect;
    uint32_t param;
    std::string data;
    uint32_t consumed;
    DWORD thread;
};

// Records every notification and answers as the test configures it.
struct Recorder {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Note> notes;

    // How many of the offered bytes a DATA call consumes (its index among
    // the DATA calls so far); all of them by default.
    std::function<uint32_t(uint32_t offered, unsigned call)> consume;
    std::function<void(ExeSocket*)> onConnected;
    int keepAfterData = 1;
    unsigned dataCalls = 0;

    template <typename Pred>
    bool WaitFor(Pred pred) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::milliseconds(HANDOFF_MS),
                                [&] { return pred(notes); });
    }
    unsigned Count(ExeSocket* socket, uint32_t code) {
        std::lock_guard<std::mutex> lock(mutex);
        unsigned count = 0;
        for (const Note& note : notes)
            count += note.socket == socket && note.code == code;
        return count;
    }
    std::vector<Note> Notes() {
        std::lock_guard<std::mutex> lock(mutex);
        return notes;
    }
    void Reset() {
        std::lock_guard<std::mutex> lock(mutex);
        notes.clear();
        consume = nullptr;
        onConnected = nullptr;
        keepAfterData = 1;
        dataCalls = 0;
    }
};
// Lives for the whole run: the socket thread may still be leaving the
// recorder's lock after a test has seen the notification it waited for.
Recorder* const s_recorder = new Recorder;

int Notify(ExeSocket* socket, uint32_t code, void* view, uint32_t*) {
    Recorder& recorder = *s_recorder;
    Note note = {};
    note.socket = socket;
    note.code = code;
    note.thread = GetCurrentThreadId();
    int keep = 1;
    if (code == SOCKET_NOTIFY_CONNECTED || code == SOCKET_NOTIFY_CONNECT_FAILED) {
        note.connect = *(const SocketConnectView*)view;
        if (code == SOCKET_NOTIFY_CONNECTED && recorder.onConnected)
            recorder.onConnected(socket);
    } else if (code == SOCKET_NOTIFY_DATA || code == SOCKET_NOTIFY_SENT) {
        SocketDataView* data = (SocketDataView*)view;
        note.param = data->param;
        note.data.assign((const char*)data->data, data->bytes);
        if (code == SOCKET_NOTIFY_DATA) {
            data->consumed = recorder.consume ? recorder.consume(data->bytes, recorder.dataCalls)
                                              : data->bytes;
            note.consumed = data->consumed;
            ++recorder.dataCalls;
            keep = recorder.keepAfterData;
        }
    } else {
        EXPECT_EQ(view, nullptr);
    }
    std::lock_guard<std::mutex> lock(recorder.mutex);
    recorder.notes.push_back(note);
    recorder.changed.notify_all();
    return keep;
}

class SocketTest : public testing::Test {
protected:
    void SetUp() override { recorder.Reset(); }

    // Connects to the peer and waits for the connection; param tags it.
    ExeSocket* Connect(Peer& peer, uint32_t param, const std::string& initial = "") {
        peer.StartAccepting();
        uint32_t id = 0;
        const int error = SocketConnect(&id, &peer.address, Notify, 0, param, initial.data(),
                                        (uint32_t)initial.size(), 0, 0, 0xFFFF, 0xFFFF);
        EXPECT_TRUE(error == 0 || error == WSAEWOULDBLOCK) << error;
        EXPECT_NE(id, 0u);
        lastId = id;
        ExeSocket* socket = nullptr;
        EXPECT_TRUE(recorder.WaitFor([&](const std::vector<Note>& notes) {
            for (const Note& note : notes) {
                if (note.code == SOCKET_NOTIFY_CONNECTED && note.connect.connectParam == param) {
                    socket = note.socket;
                    return true;
                }
            }
            return false;
        }));
        peer.WaitAccepted();
        return socket;
    }

    bool WaitCode(ExeSocket* socket, uint32_t code, unsigned count = 1) {
        return recorder.WaitFor([&](const std::vector<Note>& notes) {
            unsigned seen = 0;
            for (const Note& note : notes)
                seen += note.socket == socket && note.code == code;
            return seen >= count;
        });
    }

    // Everything posted to the socket thread before this call has been
    // handled once it returns: the SENT notification is posted behind it.
    void Barrier(ExeSocket* socket) {
        static const char byte = 'b';
        const unsigned before = recorder.Count(socket, SOCKET_NOTIFY_SENT);
        ASSERT_EQ(SocketSendNotify(socket, &byte, 1, 0xB0B), 1);
        ASSERT_TRUE(WaitCode(socket, SOCKET_NOTIFY_SENT, before + 1));
    }

    void Disconnect(ExeSocket* socket) {
        SocketDisconnect(socket, 1);
        EXPECT_TRUE(WaitCode(socket, SOCKET_NOTIFY_DISCONNECTED));
        SocketDelete(socket);
    }

    Recorder& recorder = *s_recorder;
    uint32_t lastId = 0;
};

TEST_F(SocketTest, DataSentBeforeTheConnectArrivesAfterItInOrder) {
    Peer peer;
    // Sent from the CONNECTED call: the socket is not marked connected until
    // the procedure returns, so these bytes queue behind the initial ones.
    recorder.onConnected = [](ExeSocket* socket) {
        EXPECT_EQ(SocketSend(socket, "second-", 7), 1);
    };
    ExeSocket* socket = Connect(peer, 0x1234, "first-");
    ASSERT_NE(socket, nullptr);
    ASSERT_EQ(SocketSend(socket, "third", 5), 1);
    EXPECT_EQ(peer.ReceiveExactly(18), "first-second-third");

    const Note connected = recorder.Notes()[0];
    EXPECT_EQ(connected.code, SOCKET_NOTIFY_CONNECTED);
    EXPECT_EQ(connected.connect.connectParam, 0x1234u);
    EXPECT_EQ(connected.connect.reserved, 0u);
    EXPECT_EQ(connected.connect.firstByte, (uint32_t)'f');
    EXPECT_EQ(memcmp(&connected.connect.peer, &peer.address, 16), 0);
    const ExeAddress zero = {};
    EXPECT_EQ(memcmp(&connected.connect.local, &zero, sizeof(zero)), 0);
    EXPECT_NE(connected.thread, GetCurrentThreadId());

    // Data sent on a connected socket with an empty queue leaves at once, in
    // order with a large send that has to wait for write events.
    std::string large(300000, '\0');
    for (size_t i = 0; i < large.size(); ++i)
        large[i] = (char)(i * 7 + i / 251);
    ASSERT_EQ(SocketSend(socket, large.data(), (uint32_t)large.size()), 1);
    ASSERT_EQ(SocketSend(socket, "tail", 4), 1);
    EXPECT_TRUE(peer.ReceiveExactly(large.size() + 4) == large + "tail");
    Disconnect(socket);
}

// A backlog built while Winsock takes bytes and the peer reads them: the send
// buffer drops its sent front and grows as it goes, and every byte still
// arrives once, in order.
TEST_F(SocketTest, ALargeBacklogArrivesWholeAndInOrder) {
    Peer peer;
    ExeSocket* socket = Connect(peer, 0x5EED);
    ASSERT_NE(socket, nullptr);
    constexpr size_t PIECE = 61 * 1024 + 3;  // not a divisor of anything Winsock uses
    constexpr size_t PIECES = 70;
    std::string data(PIECE * PIECES, '\0');
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = (char)(i * 131 + i / 65521);
    std::string received;
    std::thread reader([&] { received = peer.ReceiveExactly(data.size()); });
    for (size_t at = 0; at < data.size(); at += PIECE)
        ASSERT_EQ(SocketSend(socket, data.data() + at, (uint32_t)PIECE), 1);
    reader.join();
    EXPECT_EQ(received.size(), data.size());
    EXPECT_TRUE(received == data);
    Disconnect(socket);
}

// Several threads sending at once, into an empty queue and behind a backlog:
// each call's bytes arrive whole (none split by another thread's), each
// thread's in the order it sent them, every byte once.
TEST_F(SocketTest, SendsFromSeveralThreadsArriveWholeAndInEachThreadsOrder) {
    Peer peer;
    ExeSocket* socket = Connect(peer, 0x7EAD);
    ASSERT_NE(socket, nullptr);
    constexpr unsigned THREADS = 4;
    constexpr unsigned PIECES = 40;
    // A piece: thread, sequence number, payload length (4 bytes), payload.
    auto pieceBytes = [](unsigned thread, unsigned seq) -> uint32_t {
        static const uint32_t SIZES[] = {1, 700, 97 * 1024 + 5, 13, 65536, 3000, 200000 + 11};
        return SIZES[(thread * 3 + seq) % (sizeof(SIZES) / sizeof(SIZES[0]))];
    };
    auto payloadByte = [](unsigned thread, unsigned seq, uint32_t i) {
        return (char)(thread * 59 + seq * 7 + i * 13 + i / 509);
    };
    size_t total = 0;
    for (unsigned t = 0; t < THREADS; ++t) {
        for (unsigned seq = 0; seq < PIECES; ++seq)
            total += 6 + pieceBytes(t, seq);
    }
    std::string received;
    std::thread reader([&] { received = peer.ReceiveExactly(total); });
    std::vector<std::thread> senders;
    for (unsigned t = 0; t < THREADS; ++t) {
        senders.emplace_back([&, t] {
            for (unsigned seq = 0; seq < PIECES; ++seq) {
                const uint32_t bytes = pieceBytes(t, seq);
                std::string piece(6 + bytes, '\0');
                piece[0] = (char)t;
                piece[1] = (char)seq;
                memcpy(&piece[2], &bytes, 4);
                for (uint32_t i = 0; i < bytes; ++i)
                    piece[6 + i] = payloadByte(t, seq, i);
                EXPECT_EQ(SocketSend(socket, piece.data(), (uint32_t)piece.size()), 1);
            }
        });
    }
    for (std::thread& sender : senders)
        sender.join();
    reader.join();
    ASSERT_EQ(received.size(), total);

    unsigned next[THREADS] = {};
    size_t at = 0;
    while (at + 6 <= received.size()) {
        const unsigned t = (unsigned char)received[at];
        const unsigned seq = (unsigned char)received[at + 1];
        uint32_t bytes;
        memcpy(&bytes, &received[at + 2], 4);
        ASSERT_LT(t, THREADS) << "at byte " << at;
        ASSERT_EQ(seq, next[t]) << "thread " << t << " at byte " << at;
        ASSERT_EQ(bytes, pieceBytes(t, seq)) << "thread " << t << " piece " << seq;
        ASSERT_LE(at + 6 + bytes, received.size());
        for (uint32_t i = 0; i < bytes; ++i)
            ASSERT_EQ(received[at + 6 + i], payloadByte(t, seq, i))
                << "thread " << t << " piece " << seq << " byte " << i;
        ++next[t];
        at += 6 + bytes;
    }
    EXPECT_EQ(at, received.size());
    for (unsigned t = 0; t < THREADS; ++t)
        EXPECT_EQ(next[t], PIECES) << "thread " << t;
    Disconnect(socket);
}

TEST_F(SocketTest, UnconsumedBytesAreOfferedAgainFirst) {
    Peer peer;
    recorder.consume = [](uint32_t offered, unsigned call) { return call == 0 ? 10u : offered; };
    ExeSocket* socket = Connect(peer, 1);
    ASSERT_NE(socket, nullptr);

    std::string stream;
    for (int i = 0; i < 35; ++i)
        stream += (char)('A' + i);
    peer.Send(stream.substr(0, 30));
    ASSERT_TRUE(WaitCode(socket, SOCKET_NOTIFY_DATA));
    peer.Send(stream.substr(30));
    // Everything is consumed once the last byte was offered.
    ASSERT_TRUE(recorder.WaitFor([&](const std::vector<Note>& notes) {
        return !notes.empty() && notes.back().code == SOCKET_NOTIFY_DATA &&
               notes.back().data.back() == stream.back();
    }));

    std::vector<Note> data;
    for (const Note& note : recorder.Notes()) {
        if (note.code == SOCKET_NOTIFY_DATA)
            data.push_back(note);
    }
    ASSERT_GE(data.size(), 2u);
    ASSERT_GE(data[0].data.size(), 10u);
    EXPECT_EQ(data[0].data, stream.substr(0, data[0].data.size()));
    EXPECT_EQ(data[0].consumed, 10u);
    // The 20 (or however many came) left over start the next offer.
    EXPECT_EQ(data[1].data, stream.substr(10, data[1].data.size()));
    EXPECT_GT(data[1].data.size(), data[0].data.size() - 10);
    Disconnect(socket);
}

// Bytes arriving faster than the procedure takes them, many receive buffers'
// worth at once, with part of every third offer left over (as a procedure
// leaves a message's first bytes until the rest comes): each offer holds at
// most a receive buffer, starts with what the last one left, and the stream
// comes through whole and in order.
TEST_F(SocketTest, ALargeBurstIsOfferedABufferAtATimeWithTheLeftoversFirst) {
    Peer peer;
    std::string stream(300000 + 17, '\0');
    size_t taken = 0;  // the stream's end is taken whole: nothing more comes
    recorder.consume = [&](uint32_t offered, unsigned call) {
        const uint32_t part = call % 3 == 0 && taken + offered < stream.size() ? offered / 2 : offered;
        taken += part;
        return part;
    };
    ExeSocket* socket = Connect(peer, 1);
    ASSERT_NE(socket, nullptr);

    for (size_t i = 0; i < stream.size(); ++i)
        stream[i] = (char)((i * 7 + i / 251) % 256);
    peer.Send(stream);
    size_t at = 0;  // the first byte not yet consumed
    ASSERT_TRUE(recorder.WaitFor([&](const std::vector<Note>& notes) {
        at = 0;
        for (const Note& note : notes) {
            if (note.code == SOCKET_NOTIFY_DATA)
                at += note.consumed;
        }
        return at == stream.size();
    }));

    at = 0;
    for (const Note& note : recorder.Notes()) {
        if (note.code != SOCKET_NOTIFY_DATA)
            continue;
        ASSERT_LE(note.data.size(), 2920u);
        ASSERT_EQ(note.data, stream.substr(at, note.data.size())) << "offer at byte " << at;
        at += note.consumed;
    }
    EXPECT_EQ(at, stream.size());
    Disconnect(socket);
}

TEST_F(SocketTest, AFullReceiveBufferWithNothingConsumedEndsTheConnection) {
    Peer peer;
    recorder.consume = [](uint32_t, unsigned) { return 0u; };
    ExeSocket* socket = Connect(peer, 2);
    ASSERT_NE(socket, nullptr);

    std::string stream(4000, '\0');
    for (size_t i = 0; i < stream.size(); ++i)
        stream[i] = (char)(i % 253);
    peer.Send(stream);
    ASSERT_TRUE(WaitCode(socket, SOCKET_NOTIFY_DISCONNECTED));

    uint32_t largest = 0;
    for (const Note& note : recorder.Notes()) {
        if (note.code != SOCKET_NOTIFY_DATA)
            continue;
        // Nothing was consumed, so every offer starts at the first byte.
        EXPECT_EQ(note.data, stream.substr(0, note.data.size()));
        largest = std::max(largest, (uint32_t)note.data.size());
    }
    EXPECT_EQ(largest, 2920u);
    EXPECT_EQ(recorder.Count(socket, SOCKET_NOTIFY_DISCONNECTED), 1u);
    // The peer sees the end of the connection.
    char byte;
    EXPECT_LE(recv(peer.accepted, &byte, 1, 0), 0);
    EXPECT_EQ(SocketSend(socket, "x", 1), 0);
    SocketDelete(socket);
}

// A peer that sends its last bytes and closes at once: every byte is offered,
// in order, before the disconnection is reported, whether the bytes fit one
// read, fill the receive buffer exactly, or take several reads; and nothing
// is offered after it.
TEST_F(SocketTest, BytesSentJustBeforeThePeerClosesArriveBeforeTheDisconnection) {
    static const size_t SIZES[] = {1, 700, 2919, 2920, 2921, 5840, 9000, 65536 + 17};
    constexpr unsigned ROUNDS = 96;  // twelve of each size
    for (unsigned round = 0; round < ROUNDS; ++round) {
        const size_t size = SIZES[round % (sizeof(SIZES) / sizeof(SIZES[0]))];
        SCOPED_TRACE("round " + std::to_string(round) + ", " + std::to_string(size) + " bytes");
        recorder.Reset();
        Peer peer;
        ExeSocket* socket = Connect(peer, 0x2000 + round);
        ASSERT_NE(socket, nullptr);
        std::string stream(size, '\0');
        for (size_t i = 0; i < size; ++i)
            stream[i] = (char)(i * 29 + round + i / 397);
        peer.Send(stream);
        peer.Close();
        ASSERT_TRUE(WaitCode(socket, SOCKET_NOTIFY_DISCONNECTED));

        std::string received;
        bool ended = false;
        for (const Note& note : recorder.Notes()) {
            if (note.socket != socket)
                continue;
            if (note.code == SOCKET_NOTIFY_DATA) {
                EXPECT_FALSE(ended) << "bytes offered after the disconnection";
                received += note.data;  // everything is consumed: each offer is new
            }
            ended = ended || note.code == SOCKET_NOTIFY_DISCONNECTED;
        }
        ASSERT_EQ(received.size(), stream.size());
        ASSERT_TRUE(received == stream);
        EXPECT_EQ(recorder.Count(socket, SOCKET_NOTIFY_DISCONNECTED), 1u);
        SocketDelete(socket);
    }
}

TEST_F(SocketTest, CancellingAPendingConnectReportsFailure) {
    // A listener that accepts nothing, with its queue filled by plain
    // connections: the next connect stays pending.
    Peer peer(1);
    SOCKET fillers[2];
    for (SOCKET& filler : fillers) {
        filler = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in addr;
        memcpy(&addr, &peer.address, sizeof(addr));
        ASSERT_EQ(connect(filler, (sockaddr*)&addr, sizeof(addr)), 0);
    }
    uint32_t id = 0;
    const int error = SocketConnect(&id, &peer.address, Notify, 0, 0x77, "hello", 5, 0, 0, 0, 0);
    EXPECT_TRUE(error == 0 || error == WSAEWOULDBLOCK) << error;
    SocketCancelConnect(Notify, id);
    ASSERT_TRUE(WaitCode(nullptr, SOCKET_NOTIFY_CONNECT_FAILED));
    const Note failed = recorder.Notes()[0];
    EXPECT_EQ(failed.connect.connectParam, 0x77u);
    EXPECT_EQ(failed.connect.firstByte, (uint32_t)'h');
    EXPECT_EQ(recorder.Notes().size(), 1u);
    for (SOCKET filler : fillers)
        closesocket(filler);
}

TEST_F(SocketTest, RefusedConnectReportsFailure) {
    // A port nobody listens on: bound, then closed.
    ExeAddress address;
    {
        Peer gone;
        address = gone.address;
    }
    uint32_t id = 0;
    SocketConnect(&id, &address, Notify, 0, 0x99, nullptr, 0, 0, 0, 0, 0);
    ASSERT_TRUE(WaitCode(nullptr, SOCKET_NOTIFY_CONNECT_FAILED));
    EXPECT_EQ(recorder.Notes()[0].connect.connectParam, 0x99u);
    EXPECT_EQ(recorder.Notes()[0].connect.firstByte, 0u);
}

TEST_F(SocketTest, DisconnectIsReportedOnce) {
    enum class End { PeerCloses, DisconnectWithPost };
    for (End end : {End::PeerCloses, End::DisconnectWithPost}) {
        SCOPED_TRACE(end == End::PeerCloses ? "peer closes" : "disconnect with post");
        recorder.Reset();
        Peer barrierPeer;
        ExeSocket* barrier = Connect(barrierPeer, 10);
        Peer peer;
        ExeSocket* socket = Connect(peer, 11);
        ASSERT_NE(socket, nullptr);
        ASSERT_NE(barrier, nullptr);

        // Cancelling a connected socket changes nothing.
        SocketCancelConnect(Notify, lastId);
        SocketCancelConnect(Notify, 0);
        ASSERT_EQ(SocketSendNotify(socket, "x", 1, 0x55), 1);
        ASSERT_TRUE(WaitCode(socket, SOCKET_NOTIFY_SENT));
        EXPECT_EQ(recorder.Count(nullptr, SOCKET_NOTIFY_CONNECT_FAILED), 0u);
        EXPECT_EQ(peer.ReceiveExactly(1), "x");
        EXPECT_ASSERTS(SocketDelete(socket), "IsDisconnected() || !IsConnected()");

        if (end == End::PeerCloses)
            peer.Close();
        else
            SocketDisconnect(socket, 1);
        ASSERT_TRUE(WaitCode(socket, SOCKET_NOTIFY_DISCONNECTED));
        // Whatever else arrives: the other side's close, another posted close.
        SocketDisconnect(socket, 1);
        if (end == End::DisconnectWithPost)
            peer.Close();
        Barrier(barrier);
        EXPECT_EQ(recorder.Count(socket, SOCKET_NOTIFY_DISCONNECTED), 1u);
        EXPECT_EQ(SocketSend(socket, "y", 1), 0);
        SocketDelete(socket);
        Disconnect(barrier);
    }
}

TEST_F(SocketTest, SendNotificationsFollowTheirDataInOrder) {
    Peer peer;
    ExeSocket* socket = Connect(peer, 3);
    ASSERT_NE(socket, nullptr);
    static const char first[] = "one";
    static const char second[] = "two";
    ASSERT_EQ(SocketSendNotify(socket, first, 3, 1), 1);
    ASSERT_EQ(SocketSendNotify(socket, second, 3, 2), 1);
    ASSERT_TRUE(WaitCode(socket, SOCKET_NOTIFY_SENT, 2));
    std::vector<Note> sent;
    for (const Note& note : recorder.Notes()) {
        if (note.code == SOCKET_NOTIFY_SENT)
            sent.push_back(note);
    }
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].param, 1u);
    EXPECT_EQ(sent[0].data, "one");
    EXPECT_EQ(sent[1].param, 2u);
    EXPECT_EQ(sent[1].data, "two");
    EXPECT_EQ(peer.ReceiveExactly(6), "onetwo");
    SocketSetNagle(socket, 0);
    SocketSetNagle(socket, 1);
    Disconnect(socket);
}

TEST_F(SocketTest, ReturningZeroAfterConnectClosesAtOnce) {
    Peer peer;
    peer.StartAccepting();
    // Records like Notify but refuses the connection.
    auto refuse = [](ExeSocket* socket, uint32_t code, void* view, uint32_t* userWord) -> int {
        const int keep = Notify(socket, code, view, userWord);
        return code == SOCKET_NOTIFY_CONNECTED ? 0 : keep;
    };
    uint32_t id = 0;
    SocketConnect(&id, &peer.address, refuse, 0, 4, nullptr, 0, 0, 0, 0, 0);
    ASSERT_TRUE(recorder.WaitFor([](const std::vector<Note>& notes) {
        return notes.size() >= 2;
    }));
    const std::vector<Note> notes = recorder.Notes();
    EXPECT_EQ(notes[0].code, SOCKET_NOTIFY_CONNECTED);
    EXPECT_EQ(notes[1].code, SOCKET_NOTIFY_DISCONNECTED);
    EXPECT_EQ(notes[1].socket, notes[0].socket);
    peer.WaitAccepted();
    char byte;
    EXPECT_LE(recv(peer.accepted, &byte, 1, 0), 0);
    SocketDelete(notes[0].socket);
}

}  // namespace
