// Shared by the server connections' tests: a recording fake of the exe
// layer's sockets and lookups whose notifications the test delivers itself
// (standing in for the socket and lookup threads), and an event context
// whose event-35 records the test reads back.
#pragma once

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/event/event_test.h"
#include "game/net/cli/gcconn.h"
#include "game/net/cli/gcsrv_int.h"

namespace gctest {

struct FakeNet {
    struct Connect {
        uint32_t socketId;
        ExeAddress address;
        SocketNotifyProc proc;
        uint32_t param;
        std::vector<uint8_t> hello;
        uint32_t sendBufferBytes;
        uint32_t receiveBufferBytes;
    };
    struct Lookup {
        std::wstring name;
        uint32_t port;
        AddrLookupProc proc;
        void* param;
    };
    static inline std::vector<Connect> connects;
    static inline std::vector<uint32_t> cancels;  // socket ids, 0 for all
    static inline std::vector<ExeSocket*> disconnects;
    static inline std::vector<ExeSocket*> deletes;
    static inline std::vector<Lookup> lookups;
    static inline unsigned lookupCancels;
    static inline unsigned sleeps;
    static inline uint32_t nextSocketId = 100;
    static inline uint32_t userWords[16];

    static void Reset() {
        connects.clear();
        cancels.clear();
        disconnects.clear();
        deletes.clear();
        lookups.clear();
        lookupCancels = 0;
        sleeps = 0;
        memset(userWords, 0, sizeof(userWords));
    }

    static int SocketConnect(uint32_t* socketId, const ExeAddress* address, SocketNotifyProc proc,
                             uint32_t, uint32_t param, const void* data, uint32_t bytes, uint32_t,
                             uint32_t, uint32_t sendBufferBytes, uint32_t receiveBufferBytes) {
        *socketId = nextSocketId++;
        const uint8_t* p = static_cast<const uint8_t*>(data);
        connects.push_back({*socketId, *address, proc, param, std::vector<uint8_t>(p, p + bytes),
                            sendBufferBytes, receiveBufferBytes});
        return 10035;  // would block
    }
    static void SocketCancelConnect(SocketNotifyProc, uint32_t socketId) { cancels.push_back(socketId); }
    static void SocketDisconnect(ExeSocket* socket, int) { disconnects.push_back(socket); }
    static void SocketDelete(ExeSocket* socket) { deletes.push_back(socket); }
    static void AddrLookup(uint32_t* lookupId, AddrLookupProc proc, const wchar_t* name,
                           uint32_t port, void* param) {
        *lookupId = 1;
        lookups.push_back({name, port, proc, param});
    }
    static void AddrLookupCancel(AddrLookupProc, uint32_t) { ++lookupCancels; }
    static void Sleep(uint32_t) { ++sleeps; }

    static void Install() {
        static const GcConnTestHooks hooks = {SocketConnect, SocketCancelConnect, SocketDisconnect,
                                              SocketDelete,  AddrLookup,          AddrLookupCancel,
                                              Sleep,         nullptr};
        GcConnSetTestHooks(&hooks);
    }

    // Fake sockets are small numbers; their user words live here.
    static ExeSocket* SocketOf(unsigned n) { return reinterpret_cast<ExeSocket*>((uintptr_t)n * 16); }
    static uint32_t* UserWord(ExeSocket* socket) { return &userWords[(uintptr_t)socket / 16]; }

    // The socket thread's notifications for connect attempt k.
    static int Failed(unsigned k) {
        SocketConnectView view = {};
        view.connectParam = connects[k].param;
        uint32_t word = 0;
        return connects[k].proc(nullptr, SOCKET_NOTIFY_CONNECT_FAILED, &view, &word);
    }
    static int Connected(unsigned k, ExeSocket* socket) {
        SocketConnectView view = {};
        view.connectParam = connects[k].param;
        return connects[k].proc(socket, SOCKET_NOTIFY_CONNECTED, &view, UserWord(socket));
    }
    static int Data(unsigned k, ExeSocket* socket, const std::vector<uint8_t>& bytes) {
        SocketDataView view = {0, 0, bytes.data(), (uint32_t)bytes.size(), 0};
        const int keep = connects[k].proc(socket, SOCKET_NOTIFY_DATA, &view, UserWord(socket));
        EXPECT_EQ(view.consumed, bytes.size());
        return keep;
    }
    static int Closed(unsigned k, ExeSocket* socket) {
        return connects[k].proc(socket, SOCKET_NOTIFY_DISCONNECTED, nullptr, UserWord(socket));
    }
};

// One event-35 record as posted.
struct Posted {
    uint32_t code;
    uint32_t tag;
    std::vector<uint8_t> data;
};

// Every record seen so far (a function's static: one object in every build).
inline std::vector<Posted>& PostedList() {
    static std::vector<Posted> list;
    return list;
}

// Whether a record of this code was posted.
inline bool WasPosted(uint32_t code) {
    for (const Posted& p : PostedList())
        if (p.code == code)
            return true;
    return false;
}

// Records every event 35 ahead of the router and lets it go on.
inline void RecordMessage(const EventHdr*, const void* data) {
    const EventMessageHead* head = static_cast<const EventMessageHead*>(data);
    const uint8_t* p = static_cast<const uint8_t*>(data) + sizeof(*head);
    PostedList().push_back({head->code, head->tag, std::vector<uint8_t>(p, p + head->bytes)});
}

inline ExeAddress Address(const wchar_t* text) {
    ExeAddress address;
    EXPECT_EQ(AddrFromString(&address, text, GC_DEFAULT_PORT), 1);
    return address;
}

inline uint32_t LoadU32(const uint8_t* p) {
    uint32_t value;
    memcpy(&value, p, 4);
    return value;
}

// The seeds of a hostile-message test: ROUNDS seeds from SEED when either
// variable is set (whole numbers; 12 rounds and seed 1 by default), else the
// test's own slice.
inline std::vector<unsigned> HostileSeeds(const char* roundsVariable, const char* seedVariable,
                                          std::vector<unsigned> slice) {
    const char* roundsText = std::getenv(roundsVariable);
    const char* seedText = std::getenv(seedVariable);
    if (!roundsText && !seedText)
        return slice;
    const unsigned rounds = roundsText ? (unsigned)std::strtoul(roundsText, nullptr, 10) : 12;
    const unsigned first = seedText ? (unsigned)std::strtoul(seedText, nullptr, 10) : 1;
    std::vector<unsigned> seeds;
    for (unsigned seed = first; seed < first + rounds; ++seed)
        seeds.push_back(seed);
    return seeds;
}

}  // namespace gctest
