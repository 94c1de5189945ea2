// File transfer through the file-server framing over the loopback: the
// client's server side against a plain Winsock file server in the same
// process, at the largest window (32768 bytes per acknowledgement), beside a
// plain blocking Winsock client that speaks the same framing and follows the
// same acknowledgement rule. The protocol allows one window per round trip:
// window / round trip is the bound the transfer can reach, with the round
// trip measured in the same run as the median of many pings on a plain
// loopback connection (an acknowledgement one way, a whole window back),
// taken between our timed runs so that both see the same machine. The
// servers can simulate a longer round trip by holding each acknowledgement
// back (1 ms and 20 ms besides none). Where our time goes is shown per window: from the
// server's last byte to our acknowledgement, and from there to the server.
#include <winsock2.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <cwchar>
#include <string>
#include <thread>
#include <vector>

#include "base/os/exesocket.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "bench/bench.h"
#include "bench/bench_loopback.h"
#include "net/filecli/fcsrv.h"
#include "net/filecli/fcsrv_int.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t WARM_UP_BYTES = 4u << 20;
constexpr uint32_t FILE_BYTES = 32u << 20;
constexpr uint32_t PAYLOAD_BYTES = 32768;
constexpr uint32_t LARGEST_WINDOW = 32768;

double Seconds(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The byte at `offset` of the file of that id (its size): every file has
// distinct contents, so a misplaced packet shows.
uint8_t FileByte(uint32_t fileId, uint32_t offset) {
    return (uint8_t)((offset >> 8) * 31 + offset + fileId);
}

bool HasFileContents(const uint8_t* data, uint32_t fileId, uint32_t bytes) {
    for (uint32_t i = 0; i < bytes; ++i)
        if (data[i] != FileByte(fileId, i))
            return false;
    return true;
}

// Time stamps shared between the server thread and the client's send: where
// each window's round trip goes.
struct AckTiming {
    std::atomic<int64_t> windowSent{0};  // the server sent a window's last byte
    std::atomic<int64_t> ackSent{0};     // the client passed its acknowledgement to send
    double toAck = 0, toServer = 0;      // summed seconds, server thread only
    uint32_t windows = 0;
    void Reset() { toAck = toServer = 0, windows = 0; }
};
AckTiming s_timing;

int64_t Ticks() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
}

void Put32(uint8_t* at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        at[i] = (uint8_t)(v >> (8 * i));
}
uint32_t Get32(const uint8_t* at) {
    return (uint32_t)at[0] | ((uint32_t)at[1] << 8) | ((uint32_t)at[2] << 16) |
           ((uint32_t)at[3] << 24);
}

bool ReceiveAll(SOCKET s, uint8_t* buffer, uint32_t bytes) {
    for (uint32_t done = 0; done < bytes;) {
        const int got = recv(s, (char*)buffer + done, (int)(bytes - done), 0);
        if (got <= 0)
            return false;
        done += (uint32_t)got;
    }
    return true;
}

bool SendAll(SOCKET s, const uint8_t* data, uint32_t bytes) {
    for (uint32_t done = 0; done < bytes;) {
        const int sent = send(s, (const char*)data + done, (int)(bytes - done), 0);
        if (sent <= 0)
            return false;
        done += (uint32_t)sent;
    }
    return true;
}

// A file server for one connection. Framed: the hello, the server info,
// then every requested file (file id = its size in bytes) as a header and
// data packets within the window, following acknowledgements and window
// changes. Raw: the bytes of one file, unframed.
class Server {
public:
    explicit Server(bool framed) {
        m_listener = BenchListenLoopback(4, nullptr, &address);
        m_thread = std::thread([this, framed] { framed ? ServeFramed() : ServeRaw(); });
    }
    ~Server() {
        closesocket(m_listener);
        m_thread.join();
    }
    ExeAddress address;
    std::atomic<uint32_t> window{16384};
    // Each acknowledgement takes effect this much later: a longer round trip.
    std::atomic<uint32_t> delayMicroseconds{0};

private:
    void ServeRaw() {
        SOCKET s = accept(m_listener, nullptr, nullptr);
        if (s == INVALID_SOCKET)
            return;
        std::vector<uint8_t> file(FILE_BYTES);
        for (uint32_t i = 0; i < FILE_BYTES; ++i)
            file[i] = FileByte(FILE_BYTES, i);
        for (uint32_t sent = 0; sent < FILE_BYTES; sent += PAYLOAD_BYTES)
            SendAll(s, file.data() + sent, PAYLOAD_BYTES);
        closesocket(s);
    }

    // Reads one client packet and acts on it; false when the connection ended.
    bool ReadPacket(SOCKET s, std::vector<uint32_t>* requests) {
        uint8_t header[4];
        if (!ReceiveAll(s, header, 4))
            return false;
        m_seq = header[0];
        const uint32_t size = header[2] | ((uint32_t)header[3] << 8);
        if (size < 4)
            return false;
        std::vector<uint8_t> body(size - 4);
        if (!ReceiveAll(s, body.data(), size - 4))
            return false;
        if (header[1] == 3) {
            for (size_t at = 0; at + 8 <= body.size(); at += 8)
                requests->push_back(Get32(&body[at]));
        } else if (header[1] == 7 && body.size() >= 4) {
            const Clock::time_point arrived = Clock::now();
            if (const int64_t sent = s_timing.windowSent.exchange(0)) {
                const int64_t now = Ticks(), ack = s_timing.ackSent.exchange(0);
                s_timing.toAck += ack > sent ? (ack - sent) * 1e-9 : 0;
                s_timing.toServer += ack > sent ? (now - ack) * 1e-9 : (now - sent) * 1e-9;
                ++s_timing.windows;
            }
            // The simulated round trip: the acknowledgement is seen later.
            const double delay = delayMicroseconds * 1e-6;
            if (delay > 0) {
                if (delay > 0.003)
                    Sleep((DWORD)((delay - 0.002) * 1000));
                while (Seconds(arrived) < delay)
                    std::this_thread::yield();
            }
            const uint32_t acked = Get32(body.data());
            m_unacked = acked > m_unacked ? 0 : m_unacked - acked;
        } else if (header[1] == 16 && body.size() >= 8) {
            window = Get32(&body[4]);
        }
        return true;
    }

    bool InputWaiting(SOCKET s) {
        u_long bytes = 0;
        return ioctlsocket(s, FIONREAD, &bytes) == 0 && bytes >= 4;
    }

    void ServeFramed() {
        SOCKET s = accept(m_listener, nullptr, nullptr);
        if (s == INVALID_SOCKET)
            return;
        BOOL noDelay = TRUE;
        setsockopt(s, IPPROTO_TCP, TCP_NODELAY, (const char*)&noDelay, sizeof(noDelay));
        uint8_t hello[21];
        if (!ReceiveAll(s, hello, sizeof(hello)))
            return;
        uint8_t info[32] = {0xF1, 2, 32, 0};
        Put32(info + 8, 4097);
        Put32(info + 12, 381360);
        SendAll(s, info, sizeof(info));
        std::vector<uint8_t> packet(4 + PAYLOAD_BYTES);
        std::vector<uint8_t> file;
        std::vector<uint32_t> requests;
        for (;;) {
            if (requests.empty() && !ReadPacket(s, &requests))
                break;
            if (requests.empty())
                continue;
            const uint32_t fileBytes = requests.front();
            requests.erase(requests.begin());
            if (file.size() != fileBytes) {
                file.resize(fileBytes);
                for (uint32_t i = 0; i < fileBytes; ++i)
                    file[i] = FileByte(fileBytes, i);
            }
            uint8_t header[20] = {m_seq, 5, 20, 0};
            Put32(header + 4, fileBytes);
            Put32(header + 8, fileBytes);
            Put32(header + 12, fileBytes);
            SendAll(s, header, sizeof(header));
            for (uint32_t sent = 0; sent < fileBytes;) {
                while (InputWaiting(s) || m_unacked >= window)
                    if (!ReadPacket(s, &requests))
                        goto done;
                uint32_t n = fileBytes - sent;
                n = n < window - m_unacked ? n : window - m_unacked;
                n = n < PAYLOAD_BYTES ? n : PAYLOAD_BYTES;
                packet[0] = m_seq;
                packet[1] = 6;
                packet[2] = (uint8_t)(n + 4);
                packet[3] = (uint8_t)((n + 4) >> 8);
                std::memcpy(packet.data() + 4, file.data() + sent, n);
                if (!SendAll(s, packet.data(), n + 4))
                    goto done;
                sent += n;
                m_unacked += n;
                if (m_unacked >= window && sent < fileBytes)
                    s_timing.windowSent = Ticks();
            }
        }
    done:
        closesocket(s);
    }

    SOCKET m_listener;
    std::thread m_thread;
    uint8_t m_seq = 0xF1;
    uint32_t m_unacked = 0;
};

struct Client {
    HANDLE ready = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    HANDLE done = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    ExeAddress address;
    TArray<uint8_t> file;  // the last file received
};
Client* s_client;

const FcSrvApi CLIENT_API = {
    [](uint32_t, uint32_t manifest, uint32_t) {
        if (manifest)
            SetEvent(s_client->ready);
    },
    [](uint32_t, uint32_t, uint32_t, uint32_t, TArray<uint8_t>* data) {
        s_client->file = static_cast<TArray<uint8_t>&&>(*data);
        SetEvent(s_client->done);
        return true;
    },
    [](uint32_t) {},
};

// The client's sends, with the moment an acknowledgement leaves noted.
int TimedSend(ExeSocket* socket, const void* data, uint32_t bytes) {
    if (bytes == 8 && static_cast<const uint8_t*>(data)[1] == 7)
        s_timing.ackSent = Ticks();
    return SocketSend(socket, data, bytes);
}

const FcSrvTestHooks CLIENT_HOOKS = {
    nullptr,
    [](uint32_t* id, AddrLookupProc proc, const wchar_t* name, uint32_t, void* param) {
        *id = 1;
        const bool first = wcsncmp(name, L"File1.", 6) == 0;
        proc(param, name, first ? 1 : 0, first ? &s_client->address : nullptr);
    },
    nullptr, nullptr, nullptr, TimedSend, nullptr, nullptr, nullptr, false,
};

// The reference: a plain blocking Winsock client of the same framing. It
// sends the hello, sets the largest window, then for each file sends the
// request and acknowledges every window's bytes (and the file's end) as
// the client must, receiving the data straight into the file's buffer.
class PlainClient {
public:
    explicit PlainClient(const ExeAddress& address) {
        m_socket = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in addr;
        std::memcpy(&addr, &address, sizeof(addr));
        BOOL noDelay = TRUE;
        setsockopt(m_socket, IPPROTO_TCP, TCP_NODELAY, (const char*)&noDelay, sizeof(noDelay));
        if (connect(m_socket, (sockaddr*)&addr, sizeof(addr)) != 0)
            return;
        uint8_t hello[21] = {1, 0, 0, 0, 0, 0xF1, 0, 16, 0, 1};
        uint8_t info[32];
        uint8_t window[12] = {0xF1, 16, 12, 0};
        Put32(window + 4, 4);
        Put32(window + 8, LARGEST_WINDOW);
        m_ok = SendAll(m_socket, hello, sizeof(hello)) && ReceiveAll(m_socket, info, sizeof(info)) &&
               SendAll(m_socket, window, sizeof(window));
    }
    ~PlainClient() { closesocket(m_socket); }
    bool Ok() const { return m_ok; }

    bool Receive(uint32_t fileId) {
        uint8_t request[12] = {++m_seq, 3, 12, 0};
        Put32(request + 4, fileId);
        Put32(request + 8, 0);
        uint8_t header[20];
        if (!SendAll(m_socket, request, sizeof(request)) || !ReceiveAll(m_socket, header, 20) ||
            header[1] != 5)
            return false;
        const uint32_t bytes = Get32(header + 12);
        file.resize(bytes);
        uint32_t unacked = 0;
        for (uint32_t received = 0; received < bytes;) {
            uint8_t packet[4];
            if (!ReceiveAll(m_socket, packet, 4))
                return false;
            const uint32_t n = (packet[2] | ((uint32_t)packet[3] << 8)) - 4u;
            if (packet[1] != 6 || n > bytes - received ||
                !ReceiveAll(m_socket, file.data() + received, n))
                return false;
            received += n;
            unacked += n;
            if (unacked >= LARGEST_WINDOW || received == bytes) {
                uint8_t ack[8] = {received == bytes ? m_seq : ++m_seq, 7, 8, 0};
                Put32(ack + 4, unacked);
                unacked = 0;
                if (received < bytes)
                    s_timing.ackSent = Ticks();
                if (!SendAll(m_socket, ack, sizeof(ack)))
                    return false;
            }
        }
        return true;
    }
    std::vector<uint8_t> file;  // the last file received

private:
    SOCKET m_socket;
    bool m_ok = false;
    uint8_t m_seq = 0xF1;
};

// Receives the raw file through the exe layer's sockets, counting bytes.
struct RawReceive {
    HANDLE connected = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    HANDLE done = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    HANDLE closed = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    ExeSocket* socket = nullptr;
    uint32_t received = 0;
    std::vector<uint8_t> buffer = std::vector<uint8_t>(FILE_BYTES);  // what the plain receive does
};
RawReceive* s_raw;

int RawNotify(ExeSocket* socket, uint32_t code, void* view, uint32_t*) {
    if (code == SOCKET_NOTIFY_CONNECTED || code == SOCKET_NOTIFY_CONNECT_FAILED) {
        s_raw->socket = socket;
        SetEvent(s_raw->connected);
    } else if (code == SOCKET_NOTIFY_DATA) {
        SocketDataView* data = (SocketDataView*)view;
        data->consumed = data->bytes;
        const uint32_t room = FILE_BYTES - s_raw->received;
        std::memcpy(s_raw->buffer.data() + s_raw->received, data->data,
                    data->bytes < room ? data->bytes : room);
        s_raw->received += data->bytes < room ? data->bytes : room;
        if (s_raw->received >= FILE_BYTES)
            SetEvent(s_raw->done);
    } else if (code == SOCKET_NOTIFY_DISCONNECTED) {
        SetEvent(s_raw->done);
        SetEvent(s_raw->closed);
    }
    return 1;
}

// Plays the file server's part of one window's round trip, over and over:
// it waits for an acknowledgement (8 bytes), holds it for the simulated
// delay as the file server does, and answers with the next window as one
// data packet.
class WindowPinger {
public:
    explicit WindowPinger(uint32_t delayMicroseconds) : m_delay(delayMicroseconds * 1e-6) {
        sockaddr_in addr;
        SOCKET listener = BenchListenLoopback(1, &addr);
        m_thread = std::thread([this, listener] {
            SOCKET s = accept(listener, nullptr, nullptr);
            closesocket(listener);
            if (s == INVALID_SOCKET)
                return;
            SetNoDelay(s);
            std::vector<uint8_t> window(4 + LARGEST_WINDOW, 0x5A);
            window[1] = 6;
            uint8_t ack[8];
            while (ReceiveAll(s, ack, sizeof(ack))) {
                const Clock::time_point arrived = Clock::now();
                if (m_delay > 0.003)
                    Sleep((DWORD)((m_delay - 0.002) * 1000));
                while (Seconds(arrived) < m_delay)
                    std::this_thread::yield();
                if (!SendAll(s, window.data(), (uint32_t)window.size()))
                    break;
            }
            closesocket(s);
        });
        m_socket = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        SetNoDelay(m_socket);
        m_ok = connect(m_socket, (sockaddr*)&addr, sizeof(addr)) == 0;
    }
    ~WindowPinger() {
        closesocket(m_socket);
        m_thread.join();
    }
    // Times `count` round trips into *seconds; false once the connection
    // failed or a window came back wrong.
    bool Ping(uint32_t count, std::vector<double>* seconds) {
        std::vector<uint8_t> window(4 + LARGEST_WINDOW);
        const uint8_t ack[8] = {0xF1, 7, 8, 0, 0, 0x80, 0, 0};
        for (uint32_t i = 0; i < count && m_ok; ++i) {
            const Clock::time_point start = Clock::now();
            m_ok = SendAll(m_socket, ack, sizeof(ack)) &&
                   ReceiveAll(m_socket, window.data(), (uint32_t)window.size()) &&
                   window[1] == 6 && window[4 + LARGEST_WINDOW - 1] == 0x5A;
            seconds->push_back(Seconds(start));
        }
        return m_ok;
    }

private:
    static void SetNoDelay(SOCKET s) {
        BOOL noDelay = TRUE;
        setsockopt(s, IPPROTO_TCP, TCP_NODELAY, (const char*)&noDelay, sizeof(noDelay));
    }
    double m_delay;
    SOCKET m_socket;
    bool m_ok = false;
    std::thread m_thread;
};

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// A scratch archive as the default one, for the client profile.
class ScratchArchive {
public:
    ScratchArchive() {
        wchar_t folder[MAX_PATH];
        GetTempPathW(MAX_PATH, folder);
        m_path = std::wstring(folder) + L"vh_bench_fcsrv.vha";
        DeleteFileW(m_path.c_str());
        m_archive = ArchiveOpen(m_path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE);
        if (m_archive)
            ArchiveSetDefault(m_archive);
    }
    ~ScratchArchive() {
        if (m_archive) {
            ArchiveSetDefault(nullptr);
            HandleClose(m_archive);
        }
        DeleteFileW(m_path.c_str());
    }
    bool Ok() const { return m_archive != nullptr; }

private:
    std::wstring m_path;
    HArchive m_archive = nullptr;
};

}  // namespace

// Where a window's round trip went, per window, for the side just timed.
void ReportWindowTiming(const char* who) {
    if (!s_timing.windows)
        return;
    char what[96];
    snprintf(what, sizeof(what), "  %s: last byte to acknowledgement", who);
    BenchReport(what, s_timing.toAck / s_timing.windows * 1e6, "us/window");
    snprintf(what, sizeof(what), "  %s: acknowledgement to the server", who);
    BenchReport(what, s_timing.toServer / s_timing.windows * 1e6, "us/window");
}

BENCH(fcsrv_transfer) {
    ScratchArchive archive;
    if (!archive.Ok()) {
        BenchReport("file transfer: no scratch archive", 0, "");
        return;
    }
    {
        Server server(true), plainServer(true);
        Client client;
        client.address = server.address;
        s_client = &client;
        FcSrvSetTestHooks(&CLIENT_HOOKS);
        FcSrvStart(0, &CLIENT_API, nullptr);
        PlainClient plain(plainServer.address);
        if (plain.Ok() && WaitForSingleObject(client.ready, 10000) == WAIT_OBJECT_0) {
            // A first file lets the window grow to its largest.
            FcRequestEntry entry = {WARM_UP_BYTES, 0};
            FcSrvRequest(1, &entry);
            WaitForSingleObject(client.done, INFINITE);
            BenchReportChecked("framed file transfer: client window after the first file",
                               server.window, "bytes", server.window == LARGEST_WINDOW);
            struct Case {
                uint32_t delayMicroseconds, fileBytes;
                const char* figure;
            };
            const Case cases[] = {
                {0, FILE_BYTES, "framed transfer, 32 MB, loopback"},
                {1000, 4u << 20, "framed transfer, 4 MB, 1 ms more round trip"},
                {20000, 1u << 20, "framed transfer, 1 MB, 20 ms more round trip"},
            };
            for (const Case& c : cases) {
                server.delayMicroseconds = plainServer.delayMicroseconds = c.delayMicroseconds;
                entry.fileId = c.fileBytes;
                bool plainOk = true;
                auto ours = [&] {
                    FcSrvRequest(1, &entry);
                    WaitForSingleObject(client.done, INFINITE);
                };
                auto theirs = [&] { plainOk &= plain.Receive(c.fileBytes); };
                auto same = [&] {
                    return plainOk && client.file.Count() == c.fileBytes &&
                           plain.file.size() == c.fileBytes &&
                           HasFileContents(client.file.Ptr(), c.fileBytes, c.fileBytes) &&
                           HasFileContents(plain.file.data(), c.fileBytes, c.fileBytes);
                };
                BenchCompare(c.figure, "plain Winsock client, same framing and rule",
                             BenchRate("MB/s", c.fileBytes / 1e6), ours, theirs, same, 0);
                // The bound: pings on a plain connection with the same
                // added delay, between timed runs of ours; each round is a
                // set of pings and one run of ours.
                WindowPinger pinger(c.delayMicroseconds);
                const uint32_t pingsPerRound =
                    c.delayMicroseconds == 0 ? 60 : c.delayMicroseconds <= 1000 ? 20 : 4;
                std::vector<double> pings, oursRates, ratios;
                bool pingOk = true, oursOk = true;
                for (int round = 0; round < BENCH_REPETITIONS; ++round) {
                    std::vector<double> roundPings;
                    pingOk &= pinger.Ping(pingsPerRound, &roundPings);
                    pings.insert(pings.end(), roundPings.begin(), roundPings.end());
                    const Clock::time_point start = Clock::now();
                    ours();
                    const double oursRate = c.fileBytes / Seconds(start) / 1e6;
                    oursOk &= client.file.Count() == c.fileBytes &&
                              HasFileContents(client.file.Ptr(), c.fileBytes, c.fileBytes);
                    oursRates.push_back(oursRate);
                    ratios.push_back(oursRate / (LARGEST_WINDOW / Median(roundPings) / 1e6));
                }
                std::vector<double> sortedPings = pings;
                std::sort(sortedPings.begin(), sortedPings.end());
                const double roundTrip = Median(pings);
                const double bound = roundTrip > 0 ? LARGEST_WINDOW / roundTrip / 1e6 : 0;
                char what[128];
                snprintf(what, sizeof(what), "  round trip of a window: median of %u pings",
                         (unsigned)pings.size());
                BenchReportRange(what, roundTrip * 1e6, sortedPings.front() * 1e6,
                                 sortedPings.back() * 1e6, "us", pingOk);
                BenchReportChecked("  protocol bound: 32768 bytes per round trip", bound, "MB/s",
                                   pingOk);
                std::vector<double> sortedRatios = ratios;
                std::sort(sortedRatios.begin(), sortedRatios.end());
                BenchReportRange("  ours against the bound, each run against its own pings",
                                 Median(ratios), sortedRatios.front(), sortedRatios.back(), "x",
                                 pingOk && oursOk);
                BenchReportChecked("  ours (median run) against the bound of all pings",
                                   bound > 0 ? Median(oursRates) / bound : 0, "x",
                                   pingOk && oursOk);
                // Where a window's time goes, from one more run of each side.
                s_timing.Reset();
                theirs();
                ReportWindowTiming("plain client");
                s_timing.Reset();
                ours();
                ReportWindowTiming("ours");
            }
            server.delayMicroseconds = plainServer.delayMicroseconds = 0;
        }
        FcSrvStop();
        FcSrvSetTestHooks(nullptr);
        s_client = nullptr;
        CloseHandle(client.ready);
        CloseHandle(client.done);
    }
    const BenchUnit rate = BenchRate("MB/s", FILE_BYTES / 1e6);
    {
        // The exe layer's sockets alone, against plain Winsock.
        bool rawOk = true, plainOk = true;
        auto exeReceive = [&] {
            Server server(false);
            RawReceive raw;
            s_raw = &raw;
            uint32_t id;
            SocketConnect(&id, &server.address, RawNotify, 0, 0, nullptr, 0, 0, 0, 0, 0);
            WaitForSingleObject(raw.connected, INFINITE);
            if (raw.socket) {
                WaitForSingleObject(raw.done, INFINITE);
                SocketDisconnect(raw.socket, 1);
                WaitForSingleObject(raw.closed, INFINITE);
                SocketDelete(raw.socket);
            }
            rawOk &= raw.socket && raw.received == FILE_BYTES &&
                     HasFileContents(raw.buffer.data(), FILE_BYTES, FILE_BYTES);
            CloseHandle(raw.connected);
            CloseHandle(raw.done);
            CloseHandle(raw.closed);
            s_raw = nullptr;
        };
        std::vector<uint8_t> buffer(FILE_BYTES);
        auto plainReceive = [&] {
            Server server(false);
            SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
            sockaddr_in addr;
            std::memcpy(&addr, &server.address, sizeof(addr));
            plainOk &= connect(s, (sockaddr*)&addr, sizeof(addr)) == 0 &&
                       ReceiveAll(s, buffer.data(), FILE_BYTES);
            closesocket(s);
        };
        auto same = [&] {
            return rawOk && plainOk && HasFileContents(buffer.data(), FILE_BYTES, FILE_BYTES);
        };
        BenchCompare("exe sockets receive, 32 MB, loopback", "plain blocking Winsock receive", rate,
                     exeReceive, plainReceive, same, 0);
    }
}
