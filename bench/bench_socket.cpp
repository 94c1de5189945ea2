// Loopback throughput and round-trip latency through the exe API's sockets,
// beside a plain blocking Winsock client against the same kind of peer in the
// same run. Loopback only (127.0.0.1).
#include <winsock2.h>
#include <windows.h>

#include <cstring>
#include <thread>
#include <vector>

#include "base/os/exesocket.h"
#include "bench/bench.h"
#include "bench/bench_loopback.h"

namespace {

constexpr uint32_t THROUGHPUT_BYTES = 8u << 20;
constexpr uint32_t CHUNK_BYTES = 64u << 10;
constexpr uint32_t PING_BYTES = 64;
constexpr unsigned PINGS = 2000;

enum class Mode { Sink, Echo, Source };

// A plain blocking peer for one connection: Sink reads THROUGHPUT_BYTES and
// answers one byte; Echo returns every PING_BYTES message; Source answers
// every byte it reads with THROUGHPUT_BYTES.
class Peer {
public:
    explicit Peer(Mode mode) {
        m_listener = BenchListenLoopback(1, nullptr, &address);
        m_thread = std::thread([this, mode] { Serve(mode); });
    }
    ~Peer() {
        m_thread.join();
        closesocket(m_listener);
    }
    ExeAddress address;

private:
    void Serve(Mode mode) {
        SOCKET s = accept(m_listener, nullptr, nullptr);
        BOOL noDelay = TRUE;
        setsockopt(s, IPPROTO_TCP, TCP_NODELAY, (const char*)&noDelay, sizeof(noDelay));
        std::vector<char> buffer(CHUNK_BYTES);
        uint32_t total = 0;
        for (;;) {
            const int want = mode == Mode::Sink ? (int)CHUNK_BYTES : mode == Mode::Echo ? (int)PING_BYTES : 1;
            const int got = recv(s, buffer.data(), want, 0);
            if (got <= 0)
                break;
            if (mode == Mode::Source) {
                bool ok = true;
                for (uint32_t sent = 0; ok && sent < THROUGHPUT_BYTES; sent += CHUNK_BYTES)
                    ok = send(s, buffer.data(), (int)CHUNK_BYTES, 0) == (int)CHUNK_BYTES;
                if (!ok)
                    break;
                continue;
            }
            if (mode == Mode::Echo) {
                send(s, buffer.data(), got, 0);
                continue;
            }
            total += (uint32_t)got;
            if (total == THROUGHPUT_BYTES) {
                send(s, "k", 1, 0);
                total = 0;
            }
        }
        closesocket(s);
    }
    SOCKET m_listener;
    std::thread m_thread;
};

// --- Through the socket layer -----------------------------------------------

struct LayerState {
    HANDLE connected = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    HANDLE answered = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    HANDLE disconnected = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    ExeSocket* socket = nullptr;
    uint32_t expect = 0;  // bytes that complete an answer
    uint32_t received = 0;
};
LayerState* s_layer;

int LayerNotify(ExeSocket* socket, uint32_t code, void* view, uint32_t*) {
    switch (code) {
        case SOCKET_NOTIFY_CONNECTED:
            s_layer->socket = socket;
            SetEvent(s_layer->connected);
            break;
        case SOCKET_NOTIFY_CONNECT_FAILED:
            SetEvent(s_layer->connected);
            break;
        case SOCKET_NOTIFY_DATA: {
            SocketDataView* data = (SocketDataView*)view;
            data->consumed = data->bytes;
            s_layer->received += data->bytes;
            if (s_layer->received >= s_layer->expect) {
                s_layer->received -= s_layer->expect;
                SetEvent(s_layer->answered);
            }
            break;
        }
        case SOCKET_NOTIFY_DISCONNECTED:
            SetEvent(s_layer->disconnected);
            break;
        default:
            break;
    }
    return 1;
}

// bufferBytes: the Winsock buffer sizes to ask for (0: Winsock's defaults;
// the network layer asks for 0xFFFF).
ExeSocket* LayerConnect(LayerState* state, const ExeAddress& address,
                        uint32_t bufferBytes = 0xFFFF) {
    s_layer = state;
    uint32_t id;
    SocketConnect(&id, &address, LayerNotify, 0, 0, nullptr, 0, 0, 0, bufferBytes, bufferBytes);
    WaitForSingleObject(state->connected, INFINITE);
    if (state->socket)
        SocketSetNagle(state->socket, 0);
    return state->socket;
}

void LayerClose(LayerState* state) {
    SocketDisconnect(state->socket, 1);
    WaitForSingleObject(state->disconnected, INFINITE);
    SocketDelete(state->socket);
    for (HANDLE event : {state->connected, state->answered, state->disconnected})
        CloseHandle(event);
    s_layer = nullptr;
}

// --- Plain blocking client --------------------------------------------------

SOCKET PlainConnect(const ExeAddress& address, uint32_t bufferBytes = 0) {
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (bufferBytes) {
        const int size = (int)bufferBytes;
        setsockopt(s, SOL_SOCKET, SO_SNDBUF, (const char*)&size, sizeof(size));
        setsockopt(s, SOL_SOCKET, SO_RCVBUF, (const char*)&size, sizeof(size));
    }
    sockaddr_in addr;
    memcpy(&addr, &address, sizeof(addr));
    if (connect(s, (sockaddr*)&addr, sizeof(addr)) != 0) {
        closesocket(s);
        return INVALID_SOCKET;
    }
    BOOL noDelay = TRUE;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, (const char*)&noDelay, sizeof(noDelay));
    return s;
}

bool PlainReceive(SOCKET s, char* buffer, uint32_t bytes) {
    uint32_t done = 0;
    while (done < bytes) {
        const int got = recv(s, buffer + done, (int)(bytes - done), 0);
        if (got <= 0)
            return false;
        done += (uint32_t)got;
    }
    return true;
}

// Sends THROUGHPUT_BYTES through the socket layer and waits for the peer's
// answer; false when it did not come.
bool LayerSendAll(LayerState* state, const std::vector<char>& chunk) {
    for (uint32_t sent = 0; sent < THROUGHPUT_BYTES; sent += CHUNK_BYTES)
        SocketSend(state->socket, chunk.data(), CHUNK_BYTES);
    return WaitForSingleObject(state->answered, 60000) == WAIT_OBJECT_0;
}

bool PlainSendAll(SOCKET s, const std::vector<char>& chunk) {
    for (uint32_t sent = 0; sent < THROUGHPUT_BYTES; sent += CHUNK_BYTES) {
        if (send(s, chunk.data(), (int)CHUNK_BYTES, 0) != (int)CHUNK_BYTES)
            return false;
    }
    char answer;
    return PlainReceive(s, &answer, 1) && answer == 'k';
}

// Closes both sides' connections, reporting when either never came up.
void EndPair(LayerState* state, ExeSocket* socket, SOCKET s) {
    if (!socket || s == INVALID_SOCKET)
        BenchReport("loopback connection failed", 0, "");
    if (socket)
        LayerClose(state);
    if (s != INVALID_SOCKET)
        closesocket(s);
}

}  // namespace

// Each side keeps one connection to a peer of its own for all its rounds.
BENCH(socket_throughput) {
    const std::vector<char> chunk(CHUNK_BYTES, 'x');
    const BenchUnit rate = BenchRate("MB/s", THROUGHPUT_BYTES / 1e6);
    for (uint32_t bufferBytes : {0xFFFFu, 0u}) {
        Peer layerPeer(Mode::Sink);
        Peer plainPeer(Mode::Sink);
        LayerState state;
        state.expect = 1;
        ExeSocket* socket = LayerConnect(&state, layerPeer.address, bufferBytes);
        SOCKET s = PlainConnect(plainPeer.address, bufferBytes);
        if (socket && s != INVALID_SOCKET) {
            bool layerOk = true, plainOk = true;
            BenchCompare(bufferBytes ? "exe sockets, 64 KB Winsock buffers: send 8 MB"
                                     : "exe sockets, default Winsock buffers: send 8 MB",
                         "plain blocking Winsock", rate,
                         [&] { layerOk &= LayerSendAll(&state, chunk); },
                         [&] { plainOk &= PlainSendAll(s, chunk); },
                         [&] { return layerOk && plainOk; }, 0.001);
        }
        EndPair(&state, socket, s);
    }
}

// The peer sends 8 MB for each request byte; the exe sockets take them a
// receive buffer at a time, the plain client in one blocking receive.
BENCH(socket_receive) {
    const BenchUnit rate = BenchRate("MB/s", THROUGHPUT_BYTES / 1e6);
    Peer layerPeer(Mode::Source);
    Peer plainPeer(Mode::Source);
    LayerState state;
    state.expect = THROUGHPUT_BYTES;
    ExeSocket* socket = LayerConnect(&state, layerPeer.address);
    SOCKET s = PlainConnect(plainPeer.address, 0xFFFF);
    if (socket && s != INVALID_SOCKET) {
        bool layerOk = true, plainOk = true;
        std::vector<char> buffer(THROUGHPUT_BYTES);
        BenchCompare(
            "exe sockets, 64 KB Winsock buffers: receive 8 MB", "plain blocking Winsock", rate,
            [&] {
                SocketSend(socket, "g", 1);
                layerOk &= WaitForSingleObject(state.answered, 60000) == WAIT_OBJECT_0;
            },
            [&] { plainOk &= send(s, "g", 1, 0) == 1 && PlainReceive(s, buffer.data(), THROUGHPUT_BYTES); },
            [&] { return layerOk && plainOk; }, 0.001);
    }
    EndPair(&state, socket, s);
}

BENCH(socket_round_trip) {
    char message[PING_BYTES];
    memset(message, 'p', sizeof(message));
    constexpr unsigned ROUND_PINGS = PINGS / 10;
    Peer layerPeer(Mode::Echo);
    Peer plainPeer(Mode::Echo);
    LayerState state;
    state.expect = PING_BYTES;
    ExeSocket* socket = LayerConnect(&state, layerPeer.address);
    SOCKET s = PlainConnect(plainPeer.address);
    if (socket && s != INVALID_SOCKET) {
        bool layerOk = true, plainOk = true;
        char echo[PING_BYTES];
        BenchCompare(
            "exe sockets, 64-byte round trip", "plain blocking Winsock",
            BenchPerItem("us/round trip", ROUND_PINGS, 1e6),
            [&] {
                for (unsigned i = 0; i < ROUND_PINGS; ++i) {
                    SocketSend(socket, message, PING_BYTES);
                    layerOk &= WaitForSingleObject(state.answered, 60000) == WAIT_OBJECT_0;
                }
            },
            [&] {
                for (unsigned i = 0; i < ROUND_PINGS; ++i) {
                    plainOk &= send(s, message, PING_BYTES, 0) == (int)PING_BYTES &&
                               PlainReceive(s, echo, PING_BYTES) && memcmp(echo, message, PING_BYTES) == 0;
                }
            },
            [&] { return layerOk && plainOk; }, 0.001);
    }
    EndPair(&state, socket, s);
}
