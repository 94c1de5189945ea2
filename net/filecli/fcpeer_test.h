// The test file server (tools/peers/fcpeer.py) as the file client's tests
// reach it: its control connection and the host-name lookups that lead to
// its three servers. Shared by the tests of the server side and of the API.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

#include "base/os/exesocket.h"
#include "net/filecli/fcsrv_int.h"
#include "testsupport/vh_test.h"

namespace fcpeer {

// Against the test file server (tools/peers/fcpeer.py), over real sockets on
// the loopback: the peer's three servers stand behind "File1" (127.0.0.1,
// group 0), "File2" (127.0.0.2, group 1) and "File3" (127.0.0.3, group 2).
// The test runner starts the peer and passes its ports in VH_FCPEER.

// The peer's control connection: one line out, one line back.
class PeerControl {
public:
    explicit PeerControl(uint32_t port) {
        s_self = this;
        ExeAddress address = {};
        AddrFromString(&address, L"127.0.0.1", port);
        uint32_t id = 0;
        SocketConnect(&id, &address, Notify, 0, 0, nullptr, 0, 0, 0, 0, 0);
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_socket || m_failed; });
    }
    ~PeerControl() {
        if (m_socket) {
            SocketDisconnect(m_socket, 1);
            std::unique_lock<std::mutex> lock(m_mutex);
            if (m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_closed; }))
                SocketDelete(m_socket);
        }
        s_self = nullptr;
    }
    bool Ok() const { return m_socket != nullptr; }

    // The answer without its end of line, or "" after 10 s.
    std::string Command(const std::string& line) {
        const std::string out = line + "\n";
        if (!m_socket || !SocketSend(m_socket, out.data(), (uint32_t)out.size()))
            return "";
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!m_changed.wait_for(lock, std::chrono::seconds(10),
                                [&] { return m_input.find('\n') != std::string::npos; }))
            return "";
        const size_t end = m_input.find('\n');
        const std::string answer = m_input.substr(0, end);
        m_input.erase(0, end + 1);
        return answer;
    }
    void Expect(const std::string& line) { EXPECT_EQ(Command(line).substr(0, 2), "ok") << line; }

    // A value of the "stats" answer.
    std::string Stat(const std::string& key) {
        const std::string stats = " " + Command("stats");
        const size_t at = stats.find(" " + key + "=");
        if (at == std::string::npos)
            return "";
        const size_t from = at + key.size() + 2;
        return stats.substr(from, stats.find(' ', from) - from);
    }

private:
    static int Notify(ExeSocket* socket, uint32_t code, void* view, uint32_t*) {
        PeerControl* self = s_self;
        {
            std::lock_guard<std::mutex> lock(self->m_mutex);
            if (code == SOCKET_NOTIFY_CONNECTED) {
                self->m_socket = socket;
            } else if (code == SOCKET_NOTIFY_CONNECT_FAILED) {
                self->m_failed = true;
            } else if (code == SOCKET_NOTIFY_DATA) {
                SocketDataView* data = static_cast<SocketDataView*>(view);
                self->m_input.append((const char*)data->data, data->bytes);
                data->consumed = data->bytes;
            } else if (code == SOCKET_NOTIFY_DISCONNECTED) {
                self->m_closed = true;
            }
        }
        self->m_changed.notify_all();
        return 1;
    }

    static inline PeerControl* s_self;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    ExeSocket* m_socket = nullptr;
    bool m_failed = false;
    bool m_closed = false;
    std::string m_input;
};

// "File1".."File3" to the peer's addresses; the other names fail at once.
// While s_holdFile1 is set, the lookup of "File1" waits for ReleaseFile1.
struct HeldLookup {
    AddrLookupProc proc = nullptr;
    void* param = nullptr;
    uint32_t port = 0;
};
inline std::mutex s_heldMutex;
inline HeldLookup s_held;
inline bool s_holdFile1;

inline void PeerLookup(uint32_t* lookupId, AddrLookupProc proc, const wchar_t* name, uint32_t port,
                void* param) {
    static const wchar_t* const ADDRESSES[] = {L"127.0.0.1", L"127.0.0.2", L"127.0.0.3"};
    for (unsigned n = 1; n <= 3; ++n) {
        if (std::wstring(name).rfind(L"File" + std::to_wstring(n) + L".", 0) != 0)
            continue;
        if (n == 1 && s_holdFile1) {
            std::lock_guard<std::mutex> lock(s_heldMutex);
            s_held = {proc, param, port};
            *lookupId = 1;
            return;
        }
        AddrLookup(lookupId, proc, ADDRESSES[n - 1], port, param);
        return;
    }
    *lookupId = 1;
    proc(param, name, 0, nullptr);
}

inline void ReleaseFile1() {
    HeldLookup held;
    {
        std::lock_guard<std::mutex> lock(s_heldMutex);
        held = s_held;
        s_held = {};
    }
    uint32_t id = 0;
    if (held.proc)
        AddrLookup(&id, held.proc, L"127.0.0.1", held.port, held.param);
}

inline void PeerLookupCancel(AddrLookupProc proc, uint32_t lookupId) {
    HeldLookup held;
    {
        std::lock_guard<std::mutex> lock(s_heldMutex);
        held = s_held;
        s_held = {};
    }
    if (held.proc)
        held.proc(held.param, L"", 0, nullptr);
    AddrLookupCancel(proc, lookupId);
}

inline const FcSrvTestHooks PEER_HOOKS = {nullptr, PeerLookup, PeerLookupCancel, nullptr, nullptr,
                                   nullptr, nullptr,    nullptr,          nullptr, false};

}  // namespace fcpeer
