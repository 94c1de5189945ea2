// File transfer through the file-server framing over the loopback: the
// client's server side against a plain Winsock file server in the same
// process, at the largest window (32768 bytes per acknowledgement), beside two
// plain Winsock clients that speak the same framing and follow the same
// acknowledgement rule: one making blocking calls on its own thread, and one
// driven the way the platform layer drives its sockets (a hidden window told
// of read, write and close events by WSAAsyncSelect, a recv on each read
// message, the acknowledgement sent from the window procedure). The protocol
// allows one window per round trip: window / round trip is the bound the
// transfer can reach, with the round trip measured in the same run as the
// median of many pings (an acknowledgement one way, a whole window back),
// taken between the timed runs so that all see the same machine, once by a
// blocking client and once by a window-message client. The servers can
// simulate a longer round trip by holding each acknowledgement back (1 ms and
// 20 ms besides none). Where each client's time goes is shown per window: from
// the server's last byte to the acknowledgement, from there to the server, and
// the server's own turn from the acknowledgement to the next window's last
// byte (beside the same for the pings' server).
#include <winsock2.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <cwchar>
#include <functional>
#include <string>
#include <thread>
#include <utility>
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
    // The server's own turn: from an acknowledgement's arrival (after the
    // added delay) to the next window's last byte sent; server thread only.
    int64_t ackTaken = 0;
    double serverTurn = 0;
    uint32_t turns = 0;
    void Reset() {
        windowSent = ackSent = 0;
        toAck = toServer = 0, windows = 0;
        ackTaken = 0, serverTurn = 0, turns = 0;
    }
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
        if (!Buffer(s, 4))
            return false;
        const uint32_t size = m_in[m_inBegin + 2] | ((uint32_t)m_in[m_inBegin + 3] << 8);
        if (size < 4 || !Buffer(s, size))
            return false;
        const uint8_t* packet = m_in.data() + m_inBegin;
        const uint8_t* body = packet + 4;
        const uint32_t bodyBytes = size - 4;
        m_inBegin += size;
        m_seq = packet[0];
        if (packet[1] == 3) {
            for (uint32_t at = 0; at + 8 <= bodyBytes; at += 8)
                requests->push_back(Get32(body + at));
        } else if (packet[1] == 7 && bodyBytes >= 4) {
            const Clock::time_point arrived = Clock::now();
            const int64_t sent = s_timing.windowSent.exchange(0);
            if (sent) {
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
            if (sent)
                s_timing.ackTaken = Ticks();
            const uint32_t acked = Get32(body);
            m_unacked = acked > m_unacked ? 0 : m_unacked - acked;
        } else if (packet[1] == 16 && bodyBytes >= 8) {
            window = Get32(body + 4);
        }
        return true;
    }

    // Makes sure `bytes` received bytes wait unread, receiving all that the
    // connection holds at a time (a packet header and its body alike), so
    // that a window costs the server one receive of its acknowledgement, as it
    // costs the pinger.
    bool Buffer(SOCKET s, uint32_t bytes) {
        while (m_inEnd - m_inBegin < bytes) {
            if (m_inBegin) {
                std::memmove(m_in.data(), m_in.data() + m_inBegin, m_inEnd - m_inBegin);
                m_inEnd -= m_inBegin;
                m_inBegin = 0;
            }
            if (m_in.size() - m_inEnd < bytes)
                m_in.resize(m_inEnd + bytes);
            const int got = recv(s, (char*)m_in.data() + m_inEnd, (int)(m_in.size() - m_inEnd), 0);
            if (got <= 0)
                return false;
            m_inEnd += (uint32_t)got;
            m_sentSinceReceive = false;
        }
        return true;
    }

    // Whether a client packet waits before the next data packet. Right after a
    // receive that took all there was, only its unread bytes count (what
    // arrives later is read before the packet after); the connection is asked
    // only when a packet went out since.
    bool InputWaiting(SOCKET s) {
        if (m_inEnd - m_inBegin >= 4)
            return true;
        if (!m_sentSinceReceive)
            return false;
        u_long bytes = 0;
        return ioctlsocket(s, FIONREAD, &bytes) == 0 && m_inEnd - m_inBegin + bytes >= 4;
    }

    // The file of that size framed ahead of time: data packets of
    // PAYLOAD_BYTES (the last one shorter) one after another, each with its
    // header but for the sequence byte, which is set as it goes out.
    void FrameFile(uint32_t fileBytes) {
        m_file.resize(fileBytes);
        for (uint32_t i = 0; i < fileBytes; ++i)
            m_file[i] = FileByte(fileBytes, i);
        const uint32_t packets = (fileBytes + PAYLOAD_BYTES - 1) / PAYLOAD_BYTES;
        m_framed.resize((size_t)packets * (4 + PAYLOAD_BYTES));
        for (uint32_t k = 0; k < packets; ++k) {
            const uint32_t at = k * PAYLOAD_BYTES;
            const uint32_t n = std::min(PAYLOAD_BYTES, fileBytes - at);
            uint8_t* packet = &m_framed[(size_t)k * (4 + PAYLOAD_BYTES)];
            packet[0] = 0;
            packet[1] = 6;
            packet[2] = (uint8_t)(n + 4);
            packet[3] = (uint8_t)((n + 4) >> 8);
            std::memcpy(packet + 4, m_file.data() + at, n);
        }
    }

    // Sends the data packet of n bytes at `sent`: the packet framed ahead of
    // time when it is one, else framed now.
    bool SendData(SOCKET s, uint32_t sent, uint32_t n) {
        const uint32_t fileBytes = (uint32_t)m_file.size();
        uint8_t* packet;
        if (sent % PAYLOAD_BYTES == 0 && n == std::min(PAYLOAD_BYTES, fileBytes - sent)) {
            packet = &m_framed[(size_t)(sent / PAYLOAD_BYTES) * (4 + PAYLOAD_BYTES)];
        } else {
            packet = m_packet.data();
            packet[1] = 6;
            packet[2] = (uint8_t)(n + 4);
            packet[3] = (uint8_t)((n + 4) >> 8);
            std::memcpy(packet + 4, m_file.data() + sent, n);
        }
        packet[0] = m_seq;
        m_sentSinceReceive = true;
        return SendAll(s, packet, n + 4);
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
        std::vector<uint32_t> requests;
        for (;;) {
            if (requests.empty() && !ReadPacket(s, &requests))
                break;
            if (requests.empty())
                continue;
            const uint32_t fileBytes = requests.front();
            requests.erase(requests.begin());
            if (m_file.size() != fileBytes)
                FrameFile(fileBytes);
            uint8_t header[20] = {m_seq, 5, 20, 0};
            Put32(header + 4, fileBytes);
            Put32(header + 8, fileBytes);
            Put32(header + 12, fileBytes);
            SendAll(s, header, sizeof(header));
            m_sentSinceReceive = true;
            for (uint32_t sent = 0; sent < fileBytes;) {
                while (m_unacked >= window || InputWaiting(s))
                    if (!ReadPacket(s, &requests))
                        goto done;
                uint32_t n = fileBytes - sent;
                n = n < window - m_unacked ? n : window - m_unacked;
                n = n < PAYLOAD_BYTES ? n : PAYLOAD_BYTES;
                if (!SendData(s, sent, n))
                    goto done;
                sent += n;
                m_unacked += n;
                if (m_unacked >= window && sent < fileBytes) {
                    const int64_t now = Ticks();
                    s_timing.windowSent = now;
                    if (s_timing.ackTaken) {
                        s_timing.serverTurn += (now - s_timing.ackTaken) * 1e-9;
                        ++s_timing.turns;
                        s_timing.ackTaken = 0;
                    }
                }
            }
        }
    done:
        closesocket(s);
    }

    SOCKET m_listener;
    std::thread m_thread;
    uint8_t m_seq = 0xF1;
    uint32_t m_unacked = 0;
    std::vector<uint8_t> m_file;    // the file last requested
    std::vector<uint8_t> m_framed;  // the same as data packets (FrameFile)
    std::vector<uint8_t> m_packet = std::vector<uint8_t>(4 + PAYLOAD_BYTES);
    std::vector<uint8_t> m_in = std::vector<uint8_t>(4096);
    uint32_t m_inBegin = 0, m_inEnd = 0;  // bytes received, not yet read
    bool m_sentSinceReceive = true;       // a packet went out since the last receive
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

// A plain TCP connection to the loopback address, without Nagle's delay.
SOCKET ConnectPlain(const sockaddr_in& addr) {
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    BOOL noDelay = TRUE;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, (const char*)&noDelay, sizeof(noDelay));
    if (connect(s, (const sockaddr*)&addr, sizeof(addr)) != 0) {
        closesocket(s);
        return INVALID_SOCKET;
    }
    return s;
}

// The plain clients' start of a framed connection, with blocking calls: the
// hello, the server's info, and the largest window asked for.
bool FramedHello(SOCKET s) {
    uint8_t hello[21] = {1, 0, 0, 0, 0, 0xF1, 0, 16, 0, 1};
    uint8_t info[32];
    uint8_t window[12] = {0xF1, 16, 12, 0};
    Put32(window + 4, 4);
    Put32(window + 8, LARGEST_WINDOW);
    return s != INVALID_SOCKET && SendAll(s, hello, sizeof(hello)) &&
           ReceiveAll(s, info, sizeof(info)) && SendAll(s, window, sizeof(window));
}

// The reference: a plain blocking Winsock client of the same framing. It
// sends the hello, sets the largest window, then for each file sends the
// request and acknowledges every window's bytes (and the file's end) as
// the client must. Each receive takes all that waits (a whole packet, its
// header with its data, where it has come) into a buffer, from which whole
// packets are read.
class PlainClient {
public:
    explicit PlainClient(const ExeAddress& address) {
        sockaddr_in addr;
        std::memcpy(&addr, &address, sizeof(addr));
        m_socket = ConnectPlain(addr);
        m_ok = FramedHello(m_socket);
    }
    ~PlainClient() {
        if (m_socket != INVALID_SOCKET)
            closesocket(m_socket);
    }
    bool Ok() const { return m_ok; }

    bool Receive(uint32_t fileId) {
        uint8_t request[12] = {++m_seq, 3, 12, 0};
        Put32(request + 4, fileId);
        Put32(request + 8, 0);
        const uint8_t* header;
        if (!SendAll(m_socket, request, sizeof(request)) || !NextPacket(&header) ||
            header[1] != 5 || Size(header) < 20)
            return false;
        const uint32_t bytes = Get32(header + 12);
        file.resize(bytes);
        uint32_t unacked = 0;
        for (uint32_t received = 0; received < bytes;) {
            const uint8_t* packet;
            if (!NextPacket(&packet))
                return false;
            const uint32_t n = Size(packet) - 4u;
            if (packet[1] != 6 || n > bytes - received)
                return false;
            std::memcpy(file.data() + received, packet + 4, n);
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
    static uint32_t Size(const uint8_t* packet) {
        return packet[2] | ((uint32_t)packet[3] << 8);
    }
    // The next whole packet in the buffer, received as needed; valid until
    // the next call.
    bool NextPacket(const uint8_t** packet) {
        if (m_begin) {
            std::memmove(m_in.data(), m_in.data() + m_begin, m_end - m_begin);
            m_end -= m_begin;
            m_begin = 0;
        }
        while (m_end < 4 || m_end < Size(m_in.data())) {
            const int got = recv(m_socket, (char*)m_in.data() + m_end, (int)(m_in.size() - m_end), 0);
            if (got <= 0)
                return false;
            m_end += (uint32_t)got;
        }
        if (Size(m_in.data()) < 4)
            return false;
        *packet = m_in.data();
        m_begin = Size(m_in.data());
        return true;
    }

    SOCKET m_socket;
    bool m_ok = false;
    uint8_t m_seq = 0xF1;
    std::vector<uint8_t> m_in = std::vector<uint8_t>(65536);
    uint32_t m_begin = 0, m_end = 0;  // the buffer's unread bytes
};

// A plain Winsock client driven the way the platform layer drives its
// sockets: a thread of its own owning a hidden window, to which Winsock
// reports the socket's read, write and close events (WSAAsyncSelect); each
// read message takes one recv of what is there into a buffer, whose bytes the
// subclass parses in the window procedure, answering from there. Bytes that
// Winsock does not take at once wait for the write event. The connection's
// start is made with blocking calls before the thread takes the socket.
class SelectClient {
public:
    virtual ~SelectClient() = default;
    bool Ok() const { return m_ok; }

protected:
    // Takes the connected socket (or INVALID_SOCKET) and starts the thread.
    void Open(SOCKET s) {
        m_socket = s;
        if (s == INVALID_SOCKET)
            return;
        m_ready = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        m_done = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        m_thread = std::thread([this] { Thread(); });
        WaitForSingleObject(m_ready, INFINITE);
        m_ok = m_window != nullptr;
    }
    // Ends the thread and the connection; the subclass's destructor calls it.
    void Close() {
        if (m_thread.joinable()) {
            if (m_window)
                PostMessageW(m_window, MSG_QUIT_CLIENT, 0, 0);
            m_thread.join();
        }
        if (m_socket != INVALID_SOCKET)
            closesocket(m_socket);
        m_socket = INVALID_SOCKET;
        for (HANDLE event : {m_ready, m_done})
            if (event)
                CloseHandle(event);
        m_ready = m_done = nullptr;
    }
    // Has OnRun called on the client's thread and waits until Finish; false
    // when the work failed or took more than a minute.
    bool Run() {
        if (!m_ok)
            return false;
        m_runOk = true;
        PostMessageW(m_window, MSG_RUN, 0, 0);
        return WaitForSingleObject(m_done, 60000) == WAIT_OBJECT_0 && m_runOk;
    }
    // On the client's thread: ends the work Run waits for.
    void Finish(bool ok) {
        m_runOk &= ok;
        SetEvent(m_done);
    }
    // On the client's thread: sends at once what Winsock takes, the rest on
    // its write event.
    void SendBytes(const void* data, uint32_t bytes) {
        const char* at = (const char*)data;
        if (m_out.empty()) {
            const int sent = send(m_socket, at, (int)bytes, 0);
            if (sent == SOCKET_ERROR && WSAGetLastError() != WSAEWOULDBLOCK) {
                Finish(false);
                return;
            }
            if (sent > 0)
                at += sent, bytes -= (uint32_t)sent;
        }
        m_out.insert(m_out.end(), at, at + bytes);
    }
    virtual void OnRun() = 0;
    // Bytes received and not yet used, from the buffer's start; returns how
    // many it used (the rest waits for more).
    virtual uint32_t OnData(const uint8_t* data, uint32_t bytes) = 0;

private:
    static constexpr UINT MSG_SOCKET = WM_APP;
    static constexpr UINT MSG_RUN = WM_APP + 1;
    static constexpr UINT MSG_QUIT_CLIENT = WM_APP + 2;
    static constexpr uint32_t BUFFER_BYTES = 65536;

    void Thread() {
        WNDCLASSW windowClass = {};
        windowClass.lpfnWndProc = Proc;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"VhBenchSelectClient";
        RegisterClassW(&windowClass);  // fails harmlessly when already registered
        HWND window = CreateWindowW(L"VhBenchSelectClient", L"", 0, 0, 0, 0, 0, nullptr, nullptr,
                                    GetModuleHandleW(nullptr), nullptr);
        if (window) {
            SetWindowLongPtrW(window, GWLP_USERDATA, (LONG_PTR)this);
            if (WSAAsyncSelect(m_socket, window, MSG_SOCKET, FD_READ | FD_WRITE | FD_CLOSE) != 0) {
                DestroyWindow(window);
                window = nullptr;
            }
        }
        m_window = window;
        SetEvent(m_ready);
        if (!window)
            return;
        MSG msg;
        while (GetMessageW(&msg, nullptr, 0, 0) > 0)
            DispatchMessageW(&msg);
        WSAAsyncSelect(m_socket, window, 0, 0);
        DestroyWindow(window);
    }

    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        SelectClient* self = (SelectClient*)GetWindowLongPtrW(window, GWLP_USERDATA);
        switch (message) {
            case MSG_SOCKET:
                switch (WSAGETSELECTEVENT(lParam)) {
                    case FD_READ:
                        self->OnRead();
                        break;
                    case FD_WRITE:
                        self->OnWrite();
                        break;
                    case FD_CLOSE:
                        self->Finish(false);
                        break;
                    default:
                        break;
                }
                return 0;
            case MSG_RUN:
                self->OnRun();
                return 0;
            case MSG_QUIT_CLIENT:
                PostQuitMessage(0);
                return 0;
            default:
                return DefWindowProcW(window, message, wParam, lParam);
        }
    }

    void OnRead() {
        const int got = recv(m_socket, (char*)m_in.data() + m_fill, (int)(BUFFER_BYTES - m_fill), 0);
        if (got == SOCKET_ERROR && WSAGetLastError() == WSAEWOULDBLOCK)
            return;
        if (got <= 0) {
            Finish(false);
            return;
        }
        m_fill += (uint32_t)got;
        const uint32_t used = OnData(m_in.data(), m_fill);
        if (used) {
            std::memmove(m_in.data(), m_in.data() + used, m_fill - used);
            m_fill -= used;
        }
        if (m_fill == BUFFER_BYTES)
            Finish(false);  // nothing could be used: no packet is this long
    }

    void OnWrite() {
        if (m_out.empty())
            return;
        const int sent = send(m_socket, (const char*)m_out.data(), (int)m_out.size(), 0);
        if (sent == SOCKET_ERROR && WSAGetLastError() != WSAEWOULDBLOCK)
            Finish(false);
        else if (sent > 0)
            m_out.erase(m_out.begin(), m_out.begin() + sent);
    }

    SOCKET m_socket = INVALID_SOCKET;
    std::thread m_thread;
    HWND m_window = nullptr;
    HANDLE m_ready = nullptr, m_done = nullptr;
    bool m_ok = false;
    bool m_runOk = true;
    std::vector<uint8_t> m_in = std::vector<uint8_t>(BUFFER_BYTES);
    uint32_t m_fill = 0;
    std::vector<uint8_t> m_out;  // bytes Winsock did not take yet
};

// The second reference: the framed client of PlainClient, driven by window
// messages as above.
class SelectFileClient : public SelectClient {
public:
    explicit SelectFileClient(const ExeAddress& address) {
        sockaddr_in addr;
        std::memcpy(&addr, &address, sizeof(addr));
        SOCKET s = ConnectPlain(addr);
        if (!FramedHello(s) && s != INVALID_SOCKET) {
            closesocket(s);
            s = INVALID_SOCKET;
        }
        Open(s);
    }
    ~SelectFileClient() override { Close(); }

    bool Receive(uint32_t fileId) {
        m_fileId = fileId;
        return Run();
    }
    std::vector<uint8_t> file;  // the last file received

private:
    void OnRun() override {
        uint8_t request[12] = {++m_seq, 3, 12, 0};
        Put32(request + 4, m_fileId);
        Put32(request + 8, 0);
        m_bytes = m_received = m_unacked = 0;
        m_header = false;
        SendBytes(request, sizeof(request));
    }

    uint32_t OnData(const uint8_t* data, uint32_t bytes) override {
        uint32_t pos = 0;
        while (bytes - pos >= 4) {
            const uint8_t* packet = data + pos;
            const uint32_t size = packet[2] | ((uint32_t)packet[3] << 8);
            if (size < 4) {
                Finish(false);
                return bytes;
            }
            if (bytes - pos < size)
                break;
            pos += size;
            if (packet[1] == 5 && size >= 20 && !m_header) {
                m_header = true;
                m_bytes = Get32(packet + 12);
                file.resize(m_bytes);
                continue;
            }
            const uint32_t n = size - 4;
            if (packet[1] != 6 || !m_header || n > m_bytes - m_received) {
                Finish(false);
                return bytes;
            }
            std::memcpy(file.data() + m_received, packet + 4, n);
            m_received += n;
            m_unacked += n;
            if (m_unacked >= LARGEST_WINDOW || m_received == m_bytes) {
                uint8_t ack[8] = {m_received == m_bytes ? m_seq : ++m_seq, 7, 8, 0};
                Put32(ack + 4, m_unacked);
                m_unacked = 0;
                if (m_received < m_bytes)
                    s_timing.ackSent = Ticks();
                SendBytes(ack, sizeof(ack));
                if (m_received == m_bytes)
                    Finish(true);
            }
        }
        return pos;
    }

    uint32_t m_fileId = 0;
    uint8_t m_seq = 0xF1;
    bool m_header = false;
    uint32_t m_bytes = 0, m_received = 0, m_unacked = 0;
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
class PingServer {
public:
    explicit PingServer(uint32_t delayMicroseconds) : m_delay(delayMicroseconds * 1e-6) {
        SOCKET listener = BenchListenLoopback(1, &address);
        m_thread = std::thread([this, listener] {
            SOCKET s = accept(listener, nullptr, nullptr);
            closesocket(listener);
            if (s == INVALID_SOCKET)
                return;
            BOOL noDelay = TRUE;
            setsockopt(s, IPPROTO_TCP, TCP_NODELAY, (const char*)&noDelay, sizeof(noDelay));
            std::vector<uint8_t> window(4 + LARGEST_WINDOW, 0x5A);
            window[1] = 6;
            uint8_t ack[8];
            while (ReceiveAll(s, ack, sizeof(ack))) {
                const Clock::time_point arrived = Clock::now();
                if (m_delay > 0.003)
                    Sleep((DWORD)((m_delay - 0.002) * 1000));
                while (Seconds(arrived) < m_delay)
                    std::this_thread::yield();
                const int64_t taken = Ticks();
                if (!SendAll(s, window.data(), (uint32_t)window.size()))
                    break;
                m_turnNanos += Ticks() - taken;
                ++m_turns;
            }
            closesocket(s);
        });
    }
    // The client's connection must be closed first: the thread serves until then.
    ~PingServer() { m_thread.join(); }
    sockaddr_in address;
    // The mean seconds from an acknowledgement (after the added delay) to the
    // window's last byte sent, over the pings since the last call.
    double TakeTurn() {
        const int64_t nanos = m_turnNanos.exchange(0);
        const uint32_t turns = m_turns.exchange(0);
        return turns ? nanos * 1e-9 / turns : 0;
    }

private:
    std::atomic<int64_t> m_turnNanos{0};
    std::atomic<uint32_t> m_turns{0};
    double m_delay;
    std::thread m_thread;
};

const uint8_t PING_ACK[8] = {0xF1, 7, 8, 0, 0, 0x80, 0, 0};

bool IsPingWindow(const uint8_t* window) {
    return window[1] == 6 && window[4 + LARGEST_WINDOW - 1] == 0x5A;
}

// Pings with blocking calls.
class BlockingPinger {
public:
    explicit BlockingPinger(uint32_t delayMicroseconds) : m_server(delayMicroseconds) {
        m_socket = ConnectPlain(m_server.address);
        m_ok = m_socket != INVALID_SOCKET;
    }
    ~BlockingPinger() {
        if (m_socket != INVALID_SOCKET)
            closesocket(m_socket);
    }
    // Times `count` round trips into *seconds; false once the connection
    // failed or a window came back wrong.
    bool Ping(uint32_t count, std::vector<double>* seconds) {
        std::vector<uint8_t> window(4 + LARGEST_WINDOW);
        for (uint32_t i = 0; i < count && m_ok; ++i) {
            const Clock::time_point start = Clock::now();
            m_ok = SendAll(m_socket, PING_ACK, sizeof(PING_ACK)) &&
                   ReceiveAll(m_socket, window.data(), (uint32_t)window.size()) &&
                   IsPingWindow(window.data());
            seconds->push_back(Seconds(start));
        }
        return m_ok;
    }
    double TakeServerTurn() { return m_server.TakeTurn(); }

private:
    PingServer m_server;
    SOCKET m_socket;
    bool m_ok = false;
};

// Pings from the window procedure of a window-message client: each window
// that arrives ends a round trip and sends the next acknowledgement.
class SelectPinger : public SelectClient {
public:
    explicit SelectPinger(uint32_t delayMicroseconds) : m_server(delayMicroseconds) {
        Open(ConnectPlain(m_server.address));
    }
    ~SelectPinger() override { Close(); }

    bool Ping(uint32_t count, std::vector<double>* seconds) {
        m_left = count;
        m_seconds = seconds;
        return Run();
    }
    double TakeServerTurn() { return m_server.TakeTurn(); }

private:
    void OnRun() override {
        if (!m_left) {
            Finish(true);
            return;
        }
        m_start = Clock::now();
        SendBytes(PING_ACK, sizeof(PING_ACK));
    }

    uint32_t OnData(const uint8_t* data, uint32_t bytes) override {
        if (bytes < 4 + LARGEST_WINDOW)
            return 0;
        m_seconds->push_back(Seconds(m_start));
        if (!IsPingWindow(data)) {
            Finish(false);
            return bytes;
        }
        --m_left;
        OnRun();
        return 4 + LARGEST_WINDOW;
    }

    PingServer m_server;
    uint32_t m_left = 0;
    std::vector<double>* m_seconds = nullptr;
    Clock::time_point m_start;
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

// One client's timed runs between the pings: transfer rates, and per window
// the time from the server's last byte to the acknowledgement and from there
// to the server.
struct Side {
    Side(const char* name, std::function<bool()> run) : name(name), run(std::move(run)) {}
    const char* name;
    std::function<bool()> run;  // one transfer; true when the contents are right
    std::vector<double> rates, toAck, toServer, serverTurn;
    bool ok = true;
};

void ReportMedian(const char* who, const char* what, const std::vector<double>& values,
                  double scale, const char* unit, bool ok) {
    if (values.empty())
        return;
    std::vector<double> sorted = values;
    std::sort(sorted.begin(), sorted.end());
    char figure[128];
    snprintf(figure, sizeof(figure), "  %s: %s", who, what);
    BenchReportRange(figure, Median(values) * scale, sorted.front() * scale, sorted.back() * scale,
                     unit, ok);
}

// The bound from a set of pings: their median and spread, and the window
// over the median round trip.
double ReportBound(const char* who, const std::vector<double>& pings, bool ok) {
    if (pings.empty())
        return 0;
    const double roundTrip = Median(pings);
    char what[128];
    snprintf(what, sizeof(what), "  round trip of a window, %s: median of %u pings", who,
             (unsigned)pings.size());
    std::vector<double> sorted = pings;
    std::sort(sorted.begin(), sorted.end());
    BenchReportRange(what, roundTrip * 1e6, sorted.front() * 1e6, sorted.back() * 1e6, "us", ok);
    const double bound = roundTrip > 0 ? LARGEST_WINDOW / roundTrip / 1e6 : 0;
    snprintf(what, sizeof(what), "  protocol bound from the %s pings", who);
    BenchReportChecked(what, bound, "MB/s", ok);
    return bound;
}

}  // namespace

BENCH(fcsrv_transfer) {
    ScratchArchive archive;
    if (!archive.Ok()) {
        BenchReport("file transfer: no scratch archive", 0, "");
        return;
    }
    {
        Server server(true), plainServer(true), selectServer(true);
        Client client;
        client.address = server.address;
        s_client = &client;
        FcSrvSetTestHooks(&CLIENT_HOOKS);
        FcSrvStart(0, &CLIENT_API, nullptr);
        PlainClient plain(plainServer.address);
        SelectFileClient select(selectServer.address);
        if (plain.Ok() && select.Ok() && WaitForSingleObject(client.ready, 10000) == WAIT_OBJECT_0) {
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
                server.delayMicroseconds = plainServer.delayMicroseconds =
                    selectServer.delayMicroseconds = c.delayMicroseconds;
                entry.fileId = c.fileBytes;
                auto ours = [&] {
                    FcSrvRequest(1, &entry);
                    WaitForSingleObject(client.done, INFINITE);
                    return client.file.Count() == c.fileBytes &&
                           HasFileContents(client.file.Ptr(), c.fileBytes, c.fileBytes);
                };
                auto blocking = [&] {
                    return plain.Receive(c.fileBytes) && plain.file.size() == c.fileBytes &&
                           HasFileContents(plain.file.data(), c.fileBytes, c.fileBytes);
                };
                auto windowed = [&] {
                    return select.Receive(c.fileBytes) && select.file.size() == c.fileBytes &&
                           HasFileContents(select.file.data(), c.fileBytes, c.fileBytes);
                };
                bool oursOk = true, blockingOk = true, windowedOk = true;
                const BenchUnit rate = BenchRate("MB/s", c.fileBytes / 1e6);
                BenchCompare(c.figure, "plain blocking Winsock client, same framing and rule", rate,
                             [&] { oursOk &= ours(); }, [&] { blockingOk &= blocking(); },
                             [&] { return oursOk && blockingOk; }, 0);
                BenchCompare(c.figure, "plain window-message Winsock client, same framing and rule",
                             rate, [&] { oursOk &= ours(); }, [&] { windowedOk &= windowed(); },
                             [&] { return oursOk && windowedOk; }, 0);
                // The bounds: pings on plain connections with the same added
                // delay, by a blocking and a window-message client, between
                // timed runs of the three clients (in turn first); each round
                // is a set of pings of each and one run of each client.
                BlockingPinger blockingPinger(c.delayMicroseconds);
                SelectPinger selectPinger(c.delayMicroseconds);
                const uint32_t pingsPerRound =
                    c.delayMicroseconds == 0 ? 60 : c.delayMicroseconds <= 1000 ? 20 : 4;
                Side sides[] = {{"ours", ours}, {"blocking client", blocking},
                                {"window-message client", windowed}};
                std::vector<double> blockingPings, selectPings, ownRatios, pingTurns;
                bool pingOk = selectPinger.Ok();
                for (int round = 0; round < BENCH_REPETITIONS; ++round) {
                    std::vector<double> roundPings;
                    if (round % 2) {
                        pingOk &= selectPinger.Ping(pingsPerRound, &selectPings);
                        pingOk &= blockingPinger.Ping(pingsPerRound, &roundPings);
                    } else {
                        pingOk &= blockingPinger.Ping(pingsPerRound, &roundPings);
                        pingOk &= selectPinger.Ping(pingsPerRound, &selectPings);
                    }
                    blockingPings.insert(blockingPings.end(), roundPings.begin(), roundPings.end());
                    pingTurns.push_back(blockingPinger.TakeServerTurn());
                    pingTurns.push_back(selectPinger.TakeServerTurn());
                    for (int k = 0; k < 3; ++k) {
                        Side& side = sides[(round + k) % 3];
                        s_timing.Reset();
                        const Clock::time_point start = Clock::now();
                        side.ok &= side.run();
                        const double sideRate = c.fileBytes / Seconds(start) / 1e6;
                        side.rates.push_back(sideRate);
                        if (s_timing.windows) {
                            side.toAck.push_back(s_timing.toAck / s_timing.windows);
                            side.toServer.push_back(s_timing.toServer / s_timing.windows);
                        }
                        if (s_timing.turns)
                            side.serverTurn.push_back(s_timing.serverTurn / s_timing.turns);
                        if (&side == &sides[0])
                            ownRatios.push_back(sideRate /
                                                (LARGEST_WINDOW / Median(roundPings) / 1e6));
                    }
                }
                const double bound = ReportBound("blocking", blockingPings, pingOk);
                const double selectBound = ReportBound("window-message", selectPings, pingOk);
                ReportMedian("pings", "server: acknowledgement to the window's last byte",
                             pingTurns, 1e6, "us/window", pingOk);
                ReportMedian("ours", "against the bound, each run against its own pings",
                             ownRatios, 1, "x", pingOk && sides[0].ok);
                for (const Side& side : sides) {
                    char what[128];
                    const double median = Median(side.rates);
                    snprintf(what, sizeof(what), "  %s: median run against the blocking bound",
                             side.name);
                    BenchReportChecked(what, bound > 0 ? median / bound : 0, "x", pingOk && side.ok);
                    snprintf(what, sizeof(what),
                             "  %s: median run against the window-message bound", side.name);
                    BenchReportChecked(what, selectBound > 0 ? median / selectBound : 0, "x",
                                       pingOk && side.ok);
                    ReportMedian(side.name, "last byte to acknowledgement", side.toAck, 1e6,
                                 "us/window", side.ok);
                    ReportMedian(side.name, "acknowledgement to the server", side.toServer, 1e6,
                                 "us/window", side.ok);
                    ReportMedian(side.name, "server: acknowledgement to next window's last byte",
                                 side.serverTurn, 1e6, "us/window", side.ok);
                }
            }
            server.delayMicroseconds = plainServer.delayMicroseconds =
                selectServer.delayMicroseconds = 0;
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
