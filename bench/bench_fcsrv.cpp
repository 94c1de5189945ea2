// File transfer through the file-server framing over the loopback: the
// client's server side against a plain Winsock file server in the same
// process, at the largest window, beside a plain blocking Winsock receive of
// the same bytes in the same run.
#include <winsock2.h>
#include <windows.h>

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
#include "net/filecli/fcsrv.h"
#include "net/filecli/fcsrv_int.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t WARM_UP_BYTES = 4u << 20;
constexpr uint32_t FILE_BYTES = 32u << 20;
constexpr uint32_t PAYLOAD_BYTES = 32768;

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
        m_listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in addr = {};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_listener, (sockaddr*)&addr, sizeof(addr));
        listen(m_listener, 4);
        int length = sizeof(addr);
        getsockname(m_listener, (sockaddr*)&addr, &length);
        std::memset(&address, 0, sizeof(address));
        std::memcpy(&address, &addr, sizeof(addr));
        m_thread = std::thread([this, framed] { framed ? ServeFramed() : ServeRaw(); });
    }
    ~Server() {
        closesocket(m_listener);
        m_thread.join();
    }
    ExeAddress address;
    uint32_t window = 16384;

private:
    void ServeRaw() {
        SOCKET s = accept(m_listener, nullptr, nullptr);
        if (s == INVALID_SOCKET)
            return;
        std::vector<uint8_t> chunk(PAYLOAD_BYTES, 'x');
        for (uint32_t sent = 0; sent < FILE_BYTES; sent += PAYLOAD_BYTES)
            SendAll(s, chunk.data(), PAYLOAD_BYTES);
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
        std::vector<uint8_t> packet(4 + PAYLOAD_BYTES, 'x');
        std::vector<uint32_t> requests;
        for (;;) {
            if (requests.empty() && !ReadPacket(s, &requests))
                break;
            if (requests.empty())
                continue;
            const uint32_t fileBytes = requests.front();
            requests.erase(requests.begin());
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
                if (!SendAll(s, packet.data(), n + 4))
                    goto done;
                sent += n;
                m_unacked += n;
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
    uint32_t received = 0;
};
Client* s_client;

const FcSrvApi CLIENT_API = {
    [](uint32_t, uint32_t manifest, uint32_t) {
        if (manifest)
            SetEvent(s_client->ready);
    },
    [](uint32_t, uint32_t, uint32_t, uint32_t, TArray<uint8_t>* data) {
        s_client->received = data->Count();
        SetEvent(s_client->done);
        return true;
    },
    [](uint32_t) {},
};

const FcSrvTestHooks CLIENT_HOOKS = {
    nullptr,
    [](uint32_t* id, AddrLookupProc proc, const wchar_t* name, uint32_t, void* param) {
        *id = 1;
        const bool first = wcsncmp(name, L"File1.", 6) == 0;
        proc(param, name, first ? 1 : 0, first ? &s_client->address : nullptr);
    },
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, false,
};

// Receives the raw file through the exe layer's sockets, counting bytes.
struct RawReceive {
    HANDLE connected = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    HANDLE done = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    HANDLE closed = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    ExeSocket* socket = nullptr;
    uint32_t received = 0;
};
RawReceive* s_raw;

int RawNotify(ExeSocket* socket, uint32_t code, void* view, uint32_t*) {
    if (code == SOCKET_NOTIFY_CONNECTED || code == SOCKET_NOTIFY_CONNECT_FAILED) {
        s_raw->socket = socket;
        SetEvent(s_raw->connected);
    } else if (code == SOCKET_NOTIFY_DATA) {
        SocketDataView* data = (SocketDataView*)view;
        data->consumed = data->bytes;
        s_raw->received += data->bytes;
        if (s_raw->received >= FILE_BYTES)
            SetEvent(s_raw->done);
    } else if (code == SOCKET_NOTIFY_DISCONNECTED) {
        SetEvent(s_raw->done);
        SetEvent(s_raw->closed);
    }
    return 1;
}

double Seconds(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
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

BENCH(fcsrv_transfer) {
    ScratchArchive archive;
    if (!archive.Ok()) {
        BenchReport("file transfer: no scratch archive", 0, "");
        return;
    }
    const double megabytes = FILE_BYTES / 1e6;
    {
        Server server(true);
        Client client;
        client.address = server.address;
        s_client = &client;
        FcSrvSetTestHooks(&CLIENT_HOOKS);
        FcSrvStart(0, &CLIENT_API, nullptr);
        if (WaitForSingleObject(client.ready, 10000) == WAIT_OBJECT_0) {
            // A first file lets the window grow to its largest.
            FcRequestEntry entry = {WARM_UP_BYTES, 0};
            FcSrvRequest(1, &entry);
            WaitForSingleObject(client.done, INFINITE);
            entry.fileId = FILE_BYTES;
            const Clock::time_point start = Clock::now();
            FcSrvRequest(1, &entry);
            WaitForSingleObject(client.done, INFINITE);
            const double seconds = Seconds(start);
            BenchReport("framed file transfer, 32 MB over the loopback, MB/s", megabytes / seconds,
                        "MB/s");
            BenchReport("framed file transfer: server window at the end", server.window, "bytes");
            if (client.received != FILE_BYTES)
                BenchReport("framed file transfer: WRONG SIZE received", client.received, "bytes");
        }
        FcSrvStop();
        FcSrvSetTestHooks(nullptr);
        s_client = nullptr;
        CloseHandle(client.ready);
        CloseHandle(client.done);
    }
    {
        Server server(false);
        RawReceive raw;
        s_raw = &raw;
        uint32_t id;
        const Clock::time_point start = Clock::now();
        SocketConnect(&id, &server.address, RawNotify, 0, 0, nullptr, 0, 0, 0, 0, 0);
        WaitForSingleObject(raw.connected, INFINITE);
        if (raw.socket) {
            WaitForSingleObject(raw.done, INFINITE);
            BenchReport("exe sockets receive, 32 MB over the loopback",
                        raw.received / 1e6 / Seconds(start), "MB/s");
            SocketDisconnect(raw.socket, 1);
            WaitForSingleObject(raw.closed, INFINITE);
            SocketDelete(raw.socket);
        }
        CloseHandle(raw.connected);
        CloseHandle(raw.done);
        CloseHandle(raw.closed);
        s_raw = nullptr;
    }
    {
        Server server(false);
        SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in addr;
        std::memcpy(&addr, &server.address, sizeof(addr));
        if (connect(s, (sockaddr*)&addr, sizeof(addr)) == 0) {
            std::vector<uint8_t> buffer(FILE_BYTES);
            const Clock::time_point start = Clock::now();
            ReceiveAll(s, buffer.data(), FILE_BYTES);
            BenchReport("plain blocking Winsock receive, 32 MB over the loopback",
                        megabytes / Seconds(start), "MB/s");
        }
        closesocket(s);
    }
}
