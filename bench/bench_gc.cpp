// Round trips of a small message through the whole client stack: the game
// server's ping arrives on the socket thread, is posted as event 35, routed,
// deciphered, decoded and dispatched on this thread (the game thread here),
// whose answer is encoded, enciphered and sent. The server is a plain
// blocking Winsock peer inside this program that plays the game server with
// the connection's own cipher. Beside it, in the same run, the same round
// trip between two plain blocking Winsock sockets.
#include <winsock2.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "base/rtl/prop.h"
#include "bench/bench.h"
#include "bench/bench_loopback.h"
#include "engine/event/event_int.h"
#include "game/net/cli/gcapi.h"
#include "game/net/cli/gcconn.h"
#include "game/net/cli/gcgamecmd.h"
#include "game/net/cli/gcsrv.h"
#include "net/msg/msg_int.h"
#include "net/msg/msgconn.h"

namespace {

using Clock = std::chrono::steady_clock;

// Round trips in each of the warm-up and timed rounds.
constexpr unsigned ROUND_TRIPS_PER_ROUND = 250;
constexpr unsigned PING_BYTES = 2;    // message 12: the id word
constexpr unsigned ANSWER_BYTES = 6;  // message 9: id word and a u32

SOCKET Listen(ExeAddress* address) {
    return BenchListenLoopback(1, nullptr, address);
}

bool ReceiveExactly(SOCKET s, void* data, int bytes) {
    char* p = static_cast<char*>(data);
    while (bytes > 0) {
        const int got = recv(s, p, bytes, 0);
        if (got <= 0)
            return false;
        p += got;
        bytes -= got;
    }
    return true;
}

void NoDelay(SOCKET s) {
    BOOL on = TRUE;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, (const char*)&on, sizeof(on));
}

// The game server: takes the hello and the public value, answers with a key
// reply whose body is zero (the stream key is then the client's agreed
// value, handed over by the benchmark), then pings in a warm-up round and the timed rounds.
struct GameServer {
    SOCKET listener;
    ExeAddress address;
    std::atomic<bool> agreedReady{false};
    uint8_t agreed[20];
    BenchSamples rounds;  // read after finished
    bool ok = false;
    std::atomic<bool> finished{false};

    void Serve() {
        SOCKET s = accept(listener, nullptr, nullptr);
        NoDelay(s);
        uint8_t hello[64];
        uint8_t head[2];
        uint8_t body[66];
        if (!ReceiveExactly(s, hello, sizeof(hello)) || !ReceiveExactly(s, head, 2) ||
            head[1] < 2 || !ReceiveExactly(s, body, head[1] - 2)) {
            closesocket(s);
            finished = true;
            return;
        }
        while (!agreedReady.load())
            std::this_thread::yield();
        MsgCipher out;
        IMsgCipherInit(&out, sizeof(agreed), agreed);
        MsgCipher in = out;
        uint8_t reply[22] = {1, 22};
        send(s, (const char*)reply, sizeof(reply), 0);
        // A warm-up round, then the timed ones; every answer must be the
        // ping's answer (message 9).
        unsigned done = 0;
        for (int round = -1; round < BENCH_REPETITIONS; ++round) {
            const Clock::time_point start = Clock::now();
            for (unsigned k = 0; k < ROUND_TRIPS_PER_ROUND; ++k, ++done) {
                const uint8_t ping[PING_BYTES] = {12, 0};
                uint8_t wire[ANSWER_BYTES];
                IMsgCipherProcess(&out, PING_BYTES, ping, wire);
                send(s, (const char*)wire, PING_BYTES, 0);
                if (!ReceiveExactly(s, wire, ANSWER_BYTES))
                    break;
                IMsgCipherProcess(&in, ANSWER_BYTES, wire, wire);
                if ((wire[0] | ((wire[1] & 0x7F) << 8)) != 9)
                    break;
            }
            if (round >= 0)
                rounds.seconds[round] = std::chrono::duration<double>(Clock::now() - start).count();
        }
        ok = done == ROUND_TRIPS_PER_ROUND * (BENCH_REPETITIONS + 1);
        closesocket(s);
        finished = true;
    }
};

// The same round trip between two plain sockets, in the same rounds; *ok:
// every answer arrived whole and was the answer sent.
BenchSamples PlainRoundTrips(bool* ok) {
    ExeAddress address;
    SOCKET listener = Listen(&address);
    std::thread echo([listener] {
        SOCKET s = accept(listener, nullptr, nullptr);
        NoDelay(s);
        char buffer[PING_BYTES];
        while (ReceiveExactly(s, buffer, PING_BYTES)) {
            const char answer[ANSWER_BYTES] = {9, 0, 40, 0, 0, 0};
            send(s, answer, ANSWER_BYTES, 0);
        }
        closesocket(s);
    });
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    connect(s, (const sockaddr*)&address, sizeof(sockaddr_in));
    NoDelay(s);
    BenchSamples rounds;
    *ok = true;
    for (int round = -1; round < BENCH_REPETITIONS; ++round) {
        const Clock::time_point start = Clock::now();
        for (unsigned k = 0; k < ROUND_TRIPS_PER_ROUND; ++k) {
            const char ping[PING_BYTES] = {12, 0};
            char answer[ANSWER_BYTES] = {};
            send(s, ping, PING_BYTES, 0);
            *ok &= ReceiveExactly(s, answer, ANSWER_BYTES) && answer[0] == 9 && answer[2] == 40;
        }
        if (round >= 0)
            rounds.seconds[round] = std::chrono::duration<double>(Clock::now() - start).count();
    }
    closesocket(s);
    echo.join();
    closesocket(listener);
    return rounds;
}

}  // namespace

BENCH(game_connection) {
    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 2), &wsa);
    PropContext* property = PropContextCreate(PROP_CREATE_INTERACTIVE);
    PropContextSet(property);
    EventContext* context = (EventContext*)PropGet(PROP_SLOT_EVENT);

    GameServer server;
    server.listener = Listen(&server.address);
    std::thread serverThread([&server] { server.Serve(); });

    GcGameRegister();
    GcSrvInit();
    GcConnInit(context, AddrGetPort(&server.address));
    MsgQueueSetFlushInterval(GcApiGetSendQueue(), 0);
    GcApiPlay(0, 0, &server.address, 0, 0, 0);

    // This thread is the game thread: it handles every record as it comes
    // and sends what the handlers queued.
    bool handedOver = false;
    bool listenerClosed = false;
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(60);
    while (!server.finished.load()) {
        if (Clock::now() > deadline) {
            // Nothing came: unblock the server and report the failure.
            closesocket(server.listener);
            listenerClosed = true;
            server.agreedReady = true;
            GcConnDisconnect(GC_PROTOCOL_GAME);
            break;
        }
        EventContextDrainQueue(context, false);
        GcApiRunTransactions();
        if (!handedOver && GcGameGetConnection()) {
            memcpy(server.agreed, IMsgConnGetAgreed(GcGameGetConnection()), 20);
            server.agreedReady = true;
            handedOver = true;
        }
    }
    serverThread.join();
    bool plainOk = false;
    BenchSamples plain = PlainRoundTrips(&plainOk);
    const bool ours = server.finished.load() && server.ok;
    if (!ours) {
        for (double& seconds : server.rounds.seconds)
            seconds = 1;  // no figure: the check below fails
    }
    BenchPrintComparison("ping round trip through the stack", "plain Winsock round trip",
                         BenchPerItem("us", ROUND_TRIPS_PER_ROUND, 1e6), &server.rounds, &plain, ours && plainOk);

    // Let the close reach the router, then take everything down.
    for (int k = 0; k < 1000 && GcSrvGetLinkCount(); ++k) {
        EventContextDrainQueue(context, false);
        Sleep(1);
    }
    GcSrvDestroyAll();
    GcConnShutdown();
    GcConnWaitIdle();
    GcSrvShutdown();
    GcGameUnregister();
    if (!listenerClosed)
        closesocket(server.listener);
    PropContextSet(nullptr);
    PropContextDestroy(property);
}
