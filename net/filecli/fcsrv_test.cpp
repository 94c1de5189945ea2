// The file server side on a fake clock, with the exe layer's lookups and
// sockets played by the test and the 300-ms timer run by hand.
#include "net/filecli/fcsrv.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/os/exe.h"
#include "base/os/osalloc.h"
#include "base/rtl/crc.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/services/profile.h"
#include "net/filecli/fcpeer_test.h"
#include "net/filecli/fcsrv_int.h"
#include "testsupport/fakefcapi.h"
#include "testsupport/tempdir.h"
#include "testsupport/vh_test.h"

namespace {

using FcsrvBytes = std::vector<uint8_t>;
using vhtest::FcApiCall;

void FcsrvPut32(FcsrvBytes* b, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b->push_back((uint8_t)(v >> (8 * i)));
}

FcsrvBytes FcsrvPacket(uint8_t seq, uint8_t type, unsigned size, const FcsrvBytes& payload = {}) {
    FcsrvBytes b(size > 4 + payload.size() ? size : 4 + payload.size(), 0);
    b[0] = seq;
    b[1] = type;
    b[2] = (uint8_t)size;
    b[3] = (uint8_t)(size >> 8);
    std::copy(payload.begin(), payload.end(), b.begin() + 4);
    b.resize(size);
    return b;
}

FcsrvBytes ServerInfo(uint32_t info, uint32_t manifest, uint32_t program) {
    FcsrvBytes payload;
    for (uint32_t w : {info, manifest, program})
        FcsrvPut32(&payload, w);
    return FcsrvPacket(FC_FIRST_SEQ, FC_PACKET_SERVER_INFO, 32, payload);
}

FcsrvBytes Join(FcsrvBytes a, const FcsrvBytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

ExeAddress Address(uint8_t last, uint32_t port) {
    ExeAddress a = {};
    a.family = 2;
    a.address = 10u | (last << 24);  // 10.0.0.last in network byte order
    AddrSetPort(port, &a);
    return a;
}

// A socket of the fake exe layer.
struct FakeSocket {
    uint32_t userWord = 0;
    std::vector<FcsrvBytes> sent;
    bool disconnectAsked = false;
    bool deleted = false;
};

struct Connect {
    ExeAddress address;
    uint32_t param;
    FcsrvBytes hello;
    uint32_t socketId;
};

struct Lookup {
    std::wstring name;
    uint32_t port;
    void* param;
};

struct Fake {
    uint32_t now = 1000;
    std::vector<Lookup> lookups;
    std::vector<Connect> connects;
    std::vector<std::unique_ptr<FakeSocket>> sockets;
    uint32_t nextSocketId = 1;
};
Fake* s_fake;

ExeSocket* AsSocket(FakeSocket* s) {
    return reinterpret_cast<ExeSocket*>(s);
}
FakeSocket* AsFake(ExeSocket* s) {
    return reinterpret_cast<FakeSocket*>(s);
}

const FcSrvTestHooks FCSRV_HOOKS = {
    [] { return s_fake->now; },
    [](uint32_t* id, AddrLookupProc, const wchar_t* name, uint32_t port, void* param) {
        *id = 1;
        s_fake->lookups.push_back({name, port, param});
    },
    [](AddrLookupProc, uint32_t) {
        // Answered as the exe layer does: every pending lookup fails.
        std::vector<Lookup> pending;
        pending.swap(s_fake->lookups);
        for (const Lookup& l : pending)
            IFcSrvLookupDone(l.param, l.name.c_str(), 0, nullptr);
    },
    [](uint32_t* socketId, const ExeAddress* address, SocketNotifyProc, uint32_t param,
       const void* data, uint32_t bytes) {
        *socketId = s_fake->nextSocketId++;
        s_fake->connects.push_back(
            {*address, param, FcsrvBytes((const uint8_t*)data, (const uint8_t*)data + bytes),
             *socketId});
        return 0;
    },
    [](SocketNotifyProc, uint32_t socketId) {
        for (const Connect& c : s_fake->connects) {
            if (c.socketId == socketId) {
                SocketConnectView view = {};
                view.connectParam = c.param;
                IFcSrvNotify(nullptr, SOCKET_NOTIFY_CONNECT_FAILED, &view, nullptr);
            }
        }
    },
    [](ExeSocket* socket, const void* data, uint32_t bytes) {
        AsFake(socket)->sent.push_back(FcsrvBytes((const uint8_t*)data, (const uint8_t*)data + bytes));
        return 1;
    },
    [](ExeSocket* socket, int) {
        // The close arrives at once, as it may from the socket thread.
        FakeSocket* s = AsFake(socket);
        EXPECT_FALSE(s->disconnectAsked);
        s->disconnectAsked = true;
        IFcSrvNotify(socket, SOCKET_NOTIFY_DISCONNECTED, nullptr, &s->userWord);
    },
    [](ExeSocket* socket) {
        EXPECT_FALSE(AsFake(socket)->deleted);
        AsFake(socket)->deleted = true;
    },
    [](ExeSocket*, int) {},
    true,
};

class FcSrvTest : public ::testing::Test {
protected:
    FcSrvTest() : m_dir(L"vh_fcsrv_test") {
        s_fake = &m_fake;
        m_archive = ArchiveOpen(m_dir.At(L"data.vha").c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE);
        EXPECT_TRUE(m_archive);
        ArchiveSetDefault(m_archive);
        FcSrvSetTestHooks(&FCSRV_HOOKS);
    }
    ~FcSrvTest() override {
        FcSrvStop();
        FcSrvSetTestHooks(nullptr);
        ArchiveSetDefault(nullptr);
        HandleClose(m_archive);
        s_fake = nullptr;
    }

    void WriteProfilePort(uint32_t port) {
        HProfile profile = ProfileCreate();
        ProfileSetUnsigned(profile, L"File", L"ClientPort", port, 0);
        wchar_t path[3];
        FileIdToPath(1, path);
        EXPECT_TRUE(ProfileSave(profile, path));
        HandleClose(profile);
    }
    uint32_t ProfilePort() {
        HProfile profile = ProfileCreate();
        wchar_t path[3];
        FileIdToPath(1, path);
        uint32_t port = 0;
        if (ProfileAddFile(profile, path))
            port = ProfileGetUnsigned(profile, L"File", L"ClientPort", 0, 0);
        HandleClose(profile);
        return port;
    }

    void Start() { FcSrvStart(0, vhtest::FakeFcApi::Table(), nullptr); }

    // Answers the lookup of "File<number>" with the given addresses.
    void Resolve(unsigned number, std::vector<ExeAddress> addresses) {
        for (size_t i = 0; i < m_fake.lookups.size(); ++i) {
            if ((uintptr_t)m_fake.lookups[i].param == number) {
                const Lookup l = m_fake.lookups[i];
                m_fake.lookups.erase(m_fake.lookups.begin() + (ptrdiff_t)i);
                for (ExeAddress& a : addresses)
                    AddrSetPort(l.port, &a);
                IFcSrvLookupDone(l.param, l.name.c_str(), (unsigned)addresses.size(),
                                 addresses.data());
                return;
            }
        }
        ADD_FAILURE() << "no lookup pending for File" << number;
    }

    void Fail(size_t connect) {
        SocketConnectView view = {};
        view.connectParam = m_fake.connects.at(connect).param;
        IFcSrvNotify(nullptr, SOCKET_NOTIFY_CONNECT_FAILED, &view, nullptr);
    }
    FakeSocket* Accept(size_t connect) {
        m_fake.sockets.emplace_back(new FakeSocket);
        FakeSocket* s = m_fake.sockets.back().get();
        SocketConnectView view = {};
        view.connectParam = m_fake.connects.at(connect).param;
        EXPECT_EQ(IFcSrvNotify(AsSocket(s), SOCKET_NOTIFY_CONNECTED, &view, &s->userWord), 1);
        return s;
    }
    // Delivers bytes; returns whether the connection was kept.
    bool Deliver(FakeSocket* s, const FcsrvBytes& bytes) {
        SocketDataView view = {0, 0, bytes.data(), (uint32_t)bytes.size(), 0};
        const int keep = IFcSrvNotify(AsSocket(s), SOCKET_NOTIFY_DATA, &view, &s->userWord);
        EXPECT_LE(view.consumed, view.bytes);
        return keep != 0;
    }
    void Close(FakeSocket* s) {
        IFcSrvNotify(AsSocket(s), SOCKET_NOTIFY_DISCONNECTED, nullptr, &s->userWord);
    }
    // Advances the clock in steps of the timer, running it each time.
    void Tick(unsigned count = 1) {
        for (unsigned i = 0; i < count; ++i) {
            m_fake.now += FC_TIMER_MS;
            IFcSrvTimer();
        }
    }
    void Advance(uint32_t ms) { m_fake.now += ms; }

    std::vector<FcApiCall> Changes() const {
        std::vector<FcApiCall> changes;
        for (const FcApiCall& c : m_api.Calls())
            if (c.kind == FcApiCall::SERVER_CHANGE)
                changes.push_back(c);
        return changes;
    }
    FcSrvServerView Server(unsigned index) {
        FcSrvServerView views[16];
        const unsigned count = IFcSrvGetServers(views, 16);
        EXPECT_LT(index, count);
        return views[index < 16 ? index : 0];
    }
    static bool SentType(const FakeSocket* s, uint8_t type) {
        for (const FcsrvBytes& b : s->sent)
            if (b.size() >= 4 && b[1] == type)
                return true;
        return false;
    }

    vhtest::TempDir m_dir;
    HArchive m_archive = nullptr;
    Fake m_fake;
    vhtest::FakeFcApi m_api;
};

TEST_F(FcSrvTest, LooksUpEveryNameOnceAndConnectsWithTheHello) {
    Start();
    ASSERT_EQ(m_fake.lookups.size(), FC_HOST_NAMES);
    std::vector<bool> seen(FC_HOST_NAMES + 1);
    for (const Lookup& l : m_fake.lookups) {
        const uintptr_t number = (uintptr_t)l.param;
        ASSERT_TRUE(number >= 1 && number <= FC_HOST_NAMES);
        EXPECT_FALSE(seen[number]);
        seen[number] = true;
        EXPECT_EQ(l.name.rfind(L"File" + std::to_wstring(number) + L".", 0), 0u) << l.name;
        EXPECT_EQ(l.port, FC_DEFAULT_PORT);
    }
    EXPECT_EQ(FcSrvGetStatus(), (unsigned)FC_STATUS_LOOKING_UP);

    Resolve(1, {Address(1, 0)});
    ASSERT_EQ(m_fake.connects.size(), 1u);
    const FcsrvBytes hello = {1, 0, 0, 0, 0, 0xF1, 0, 16, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(m_fake.connects[0].hello, hello);
    EXPECT_EQ(AddrGetPort(&m_fake.connects[0].address), FC_DEFAULT_PORT);
    EXPECT_EQ(FcSrvGetStatus(), (unsigned)FC_STATUS_CONNECTING);

    // A failed lookup is not asked again before the refresh, 30 s on.
    std::vector<Lookup> rest;
    rest.swap(m_fake.lookups);
    for (const Lookup& l : rest)
        IFcSrvLookupDone(l.param, l.name.c_str(), 0, nullptr);
    Tick(99);
    EXPECT_TRUE(m_fake.lookups.empty());
    Tick(2);
    EXPECT_EQ(m_fake.lookups.size(), FC_HOST_NAMES - 1);
}

// What ends an attempt decides the port of the next one.
TEST_F(FcSrvTest, FailedAttemptsSwitchThePort) {
    enum End { CONNECT_FAILS, CLOSES_BEFORE_INFO, CLOSES_AFTER_INFO, PROTOCOL_ERROR };
    struct Case {
        End end;
        uint32_t firstPort, nextPort;
    } const cases[] = {
        {CONNECT_FAILS, 6112, 80},
        {CONNECT_FAILS, 80, 6112},
        {CONNECT_FAILS, 4000, 80},
        {CLOSES_BEFORE_INFO, 6112, 80},
        {PROTOCOL_ERROR, 6112, 80},
        {CLOSES_AFTER_INFO, 6112, 6112},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "end " << c.end << " port " << c.firstPort);
        WriteProfilePort(c.firstPort);
        m_fake.connects.clear();
        m_fake.lookups.clear();
        Start();
        Resolve(1, {Address(1, 0)});
        ASSERT_EQ(m_fake.connects.size(), 1u);
        EXPECT_EQ(AddrGetPort(&m_fake.connects[0].address), c.firstPort);
        if (c.end == CONNECT_FAILS) {
            Fail(0);
        } else {
            FakeSocket* s = Accept(0);
            if (c.end == CLOSES_AFTER_INFO) {
                EXPECT_TRUE(Deliver(s, ServerInfo(0, 0, 0)));
            }
            if (c.end == PROTOCOL_ERROR) {
                EXPECT_FALSE(Deliver(s, FcsrvPacket(FC_FIRST_SEQ, 3, 4)));
            } else {
                Close(s);
            }
            EXPECT_TRUE(s->deleted);
        }
        // Not before 10 s after the attempt.
        Tick(33);
        EXPECT_EQ(m_fake.connects.size(), 1u);
        Tick(1);
        ASSERT_EQ(m_fake.connects.size(), 2u);
        EXPECT_EQ(AddrGetPort(&m_fake.connects[1].address), c.nextPort);
        FcSrvStop();
    }
}

TEST_F(FcSrvTest, PortInUseIsSavedToTheProfileAndReadAtTheNextStart) {
    Start();
    Resolve(1, {Address(1, 0)});
    Fail(0);
    Tick(34);
    ASSERT_EQ(m_fake.connects.size(), 2u);
    EXPECT_EQ(AddrGetPort(&m_fake.connects[1].address), 80u);
    FakeSocket* s = Accept(1);
    Deliver(s, ServerInfo(7, 4097, 381360));
    ASSERT_EQ(Changes().size(), 1u);
    EXPECT_EQ(Changes()[0].a, 381360u);
    EXPECT_EQ(Changes()[0].b, 4097u);
    EXPECT_EQ(Changes()[0].c, 7u);
    EXPECT_EQ(FcSrvGetClientPort(), 80u);
    EXPECT_EQ(FcSrvGetStatus(), (unsigned)FC_STATUS_IN_USE);

    // About 5 s later.
    Tick(16);
    EXPECT_EQ(ProfilePort(), 0u);
    Tick(1);
    EXPECT_EQ(ProfilePort(), 80u);

    FcSrvStop();
    EXPECT_TRUE(s->deleted);
    EXPECT_EQ(Changes().size(), 2u);  // told that no server is in use
    m_fake.lookups.clear();
    Start();
    ASSERT_FALSE(m_fake.lookups.empty());
    EXPECT_EQ(m_fake.lookups[0].port, 80u);
}

// Two servers behind one name, in one group: 5 s between attempts in the
// group, 10 s between attempts on one server, at most two connections.
TEST_F(FcSrvTest, AttemptsAreSpacedPerGroupAndPerServer) {
    Start();
    Resolve(1, {Address(1, 0), Address(2, 0), Address(3, 0)});
    ASSERT_EQ(m_fake.connects.size(), 1u);
    const uint32_t first = m_fake.connects[0].address.address;
    Fail(0);
    Tick(16);  // 4.8 s
    EXPECT_EQ(m_fake.connects.size(), 1u);
    Tick(1);   // 5.1 s: the group's next server
    ASSERT_EQ(m_fake.connects.size(), 2u);
    EXPECT_NE(m_fake.connects[1].address.address, first);
    FakeSocket* open = Accept(1);
    Tick(17);  // 10.2 s: the third, while the second is open
    ASSERT_EQ(m_fake.connects.size(), 3u);
    Tick(50);  // two open or connecting: nothing more in this group
    EXPECT_EQ(m_fake.connects.size(), 3u);
    Close(open);
    Tick(17);  // the group waits 5 s after the close, then takes the oldest attempt
    ASSERT_EQ(m_fake.connects.size(), 4u);
    EXPECT_EQ(m_fake.connects[3].address.address, first);
}

// Latency runs from the connect attempt to the server info.
TEST_F(FcSrvTest, SwitchesOnlyToAClearlyFasterServer) {
    struct Case {
        uint32_t inUseMs, newMs;
        bool switches;
    } const cases[] = {{140, 80, true}, {120, 80, false}, {130, 80, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.inUseMs << " ms against " << c.newMs << " ms");
        m_fake.connects.clear();
        m_fake.lookups.clear();
        Start();
        const size_t changesBefore = Changes().size();
        Resolve(1, {Address(1, 0)});
        FakeSocket* a = Accept(0);
        Advance(c.inUseMs);
        Deliver(a, ServerInfo(0, 11, 12));
        EXPECT_TRUE(Server(0).current);
        Advance(1000);
        Resolve(2, {Address(2, 0)});
        FakeSocket* b = Accept(1);
        Advance(c.newMs);
        Deliver(b, ServerInfo(0, 21, 22));
        EXPECT_EQ(Server(1).latency, c.newMs);
        EXPECT_EQ(Server(1).current, c.switches);
        EXPECT_EQ(a->disconnectAsked, c.switches);
        EXPECT_EQ(b->disconnectAsked, false);
        const std::vector<FcApiCall> changes = Changes();
        ASSERT_EQ(changes.size() - changesBefore, c.switches ? 3u : 1u);
        if (c.switches) {
            EXPECT_EQ(changes[changesBefore + 1].b, 0u);  // the old one left use first
            EXPECT_EQ(changes[changesBefore + 2].b, 21u);
        }
        FcSrvStop();
    }
}

TEST_F(FcSrvTest, SlowFirstServerWaitsUntilEveryGroupIsSettled) {
    Start();
    Resolve(1, {Address(1, 0)});
    Resolve(2, {Address(2, 0)});
    Resolve(3, {Address(3, 0)});
    ASSERT_EQ(m_fake.connects.size(), 3u);
    FakeSocket* a = Accept(0);
    Advance(250);
    Deliver(a, ServerInfo(0, 1, 2));
    EXPECT_FALSE(Server(0).current);
    // The other groups' attempts settle them 3001 ms after they were made.
    Tick(9);  // 2950 ms
    EXPECT_FALSE(Server(0).current);
    EXPECT_EQ(FcSrvGetStatus(), (unsigned)FC_STATUS_CONNECTING);
    Tick(1);
    EXPECT_TRUE(Server(0).current);
    EXPECT_EQ(Changes().size(), 1u);
}

// The server in use: keep-alives every 300 s while idle, dropped after
// 360 s of silence idle or 30 s busy; data keeps it.
TEST_F(FcSrvTest, KeepAliveAndSilence) {
    struct Case {
        bool busy;
        uint32_t dropMs;
    } const cases[] = {{false, 360000}, {true, 30000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.busy ? "busy" : "idle");
        m_fake.connects.clear();
        m_fake.lookups.clear();
        Start();
        FcSrvSetBusy(c.busy);
        Resolve(1, {Address(1, 0)});
        FakeSocket* s = Accept(0);
        Deliver(s, ServerInfo(0, 1, 2));
        ASSERT_TRUE(Server(0).current);
        const uint32_t since = m_fake.now;
        // Data halfway keeps it.
        const unsigned half = c.dropMs / 2 / FC_TIMER_MS;
        Tick(half);
        Deliver(s, FcsrvPacket(FC_FIRST_SEQ, 1, 8));
        const uint32_t lastData = m_fake.now;
        bool keptAlive = false;
        while (!s->disconnectAsked && m_fake.now - since < 800000) {
            Tick();
            if (!keptAlive && SentType(s, FC_PACKET_KEEP_ALIVE)) {
                keptAlive = true;
                EXPECT_EQ(m_fake.now - lastData, 300000u);
            }
        }
        ASSERT_TRUE(s->disconnectAsked);
        EXPECT_EQ(m_fake.now - lastData, c.dropMs);
        EXPECT_EQ(keptAlive, !c.busy);
        EXPECT_EQ(FcSrvGetStatus(), (unsigned)FC_STATUS_CONNECTING);
        EXPECT_EQ(Changes().back().b, 0u);
        FcSrvStop();
        FcSrvSetBusy(false);
    }
}

// Server input that breaks the protocol closes that connection only, and
// the next server is taken.
TEST_F(FcSrvTest, ProtocolErrorsCloseTheConnectionAndSelectionGoesOn) {
    const FcsrvBytes header = [] {
        FcsrvBytes p;
        for (uint32_t w : {5u, 100u, 10u, 0u})
            FcsrvPut32(&p, w);
        return FcsrvPacket(FC_FIRST_SEQ, FC_PACKET_FILE_HEADER, 20, p);
    }();
    const std::vector<FcsrvBytes> bad = {
        FcsrvBytes{FC_FIRST_SEQ, 1, 3, 0},
        FcsrvBytes{FC_FIRST_SEQ, 1, 0x05, 0x80},             // 32773
        FcsrvPacket(FC_FIRST_SEQ + 2, 1, 8),                  // seq two ahead
        FcsrvPacket(FC_FIRST_SEQ, 16, 8),                     // unknown type
        FcsrvPacket(FC_FIRST_SEQ, FC_PACKET_FILE_DATA, 5),    // data without a header
        Join(header, header),                            // a header during a transfer
        Join(header, FcsrvPacket(FC_FIRST_SEQ, 6, 15)),        // data past the size
    };
    for (size_t i = 0; i < bad.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "case " << i);
        m_fake.connects.clear();
        m_fake.lookups.clear();
        Start();
        Resolve(1, {Address(1, 0)});
        Resolve(2, {Address(2, 0)});
        FakeSocket* a = Accept(0);
        FakeSocket* b = Accept(1);
        Deliver(a, ServerInfo(0, 1, 2));
        ASSERT_TRUE(Server(0).current);
        ASSERT_TRUE(b->disconnectAsked);  // the others close once one is in use
        EXPECT_FALSE(Deliver(a, bad[i]));
        EXPECT_TRUE(a->disconnectAsked);
        EXPECT_TRUE(a->deleted);
        EXPECT_FALSE(Server(0).current);
        EXPECT_EQ(Changes().back().b, 0u);
        // Both come back after their spacing; the first to answer is taken.
        for (unsigned n = 0; n < 50 && m_fake.connects.size() < 4; ++n)
            Tick();
        ASSERT_EQ(m_fake.connects.size(), 4u);
        FakeSocket* c = Accept(3);
        Deliver(c, ServerInfo(0, 1, 2));
        EXPECT_EQ(FcSrvGetStatus(), (unsigned)FC_STATUS_IN_USE);
        FcSrvStop();
    }
}

TEST_F(FcSrvTest, FilesReachTheApiAndAnUnrequestedOneCloses) {
    Start();
    Resolve(1, {Address(1, 0)});
    FakeSocket* s = Accept(0);
    Deliver(s, ServerInfo(0, 1, 2));
    const FcRequestEntry entries[] = {{0x501, 0x500}, {0x600, 0}};
    FcSrvRequest(2, entries);
    ASSERT_EQ(s->sent.size(), 1u);
    const FcsrvBytes request = s->sent[0];
    ASSERT_EQ(request.size(), 20u);
    EXPECT_EQ(request[0], (uint8_t)(FC_FIRST_SEQ + 1));
    EXPECT_EQ(request[1], FC_PACKET_REQUEST);
    EXPECT_EQ(request[2], 20);
    EXPECT_EQ(request[4], 0x01);
    EXPECT_EQ(request[5], 0x05);
    EXPECT_EQ(request[8], 0x00);
    EXPECT_EQ(request[9], 0x05);

    auto file = [](uint32_t id, const FcsrvBytes& data) {
        FcsrvBytes p;
        for (uint32_t w : {id, 99u, (uint32_t)data.size(), 0xC0FFEEu})
            FcsrvPut32(&p, w);
        FcsrvBytes b = FcsrvPacket(FC_FIRST_SEQ + 1, FC_PACKET_FILE_HEADER, 20, p);
        FcsrvBytes d = FcsrvPacket(FC_FIRST_SEQ + 1, FC_PACKET_FILE_DATA, 4 + (unsigned)data.size(), data);
        b.insert(b.end(), d.begin(), d.end());
        return b;
    };
    m_api.SetAccept([](uint32_t id) { return id != 0x777; });
    EXPECT_TRUE(Deliver(s, file(0x501, {1, 2, 3})));
    FcSrvProgress progress;
    FcSrvGetProgress(&progress);
    EXPECT_EQ(progress.total, 3u);
    const std::vector<FcApiCall> calls = m_api.Calls();
    ASSERT_EQ(calls.back().kind, FcApiCall::FILE_COMPLETE);
    EXPECT_EQ(calls.back().a, 0x501u);
    EXPECT_EQ(calls.back().b, 0xC0FFEEu);
    EXPECT_EQ(calls.back().c, 99u);
    EXPECT_EQ(calls.back().d, 3u);
    EXPECT_EQ(calls.back().data, (FcsrvBytes{1, 2, 3}));
    EXPECT_FALSE(s->disconnectAsked);

    Deliver(s, file(0x777, {4}));
    EXPECT_TRUE(s->disconnectAsked);
    EXPECT_EQ(FcSrvGetStatus(), (unsigned)FC_STATUS_CONNECTING);
    FcSrvGetProgress(&progress);
    EXPECT_EQ(progress.total, 4u);
}

TEST_F(FcSrvTest, StopCancelsConnectsAndLookupsAndRefusesLateConnections) {
    Start();
    Resolve(1, {Address(1, 0)});
    Resolve(2, {Address(2, 0)});
    FakeSocket* open = Accept(0);
    FcSrvStop();
    EXPECT_TRUE(open->deleted);
    EXPECT_TRUE(m_fake.lookups.empty());
    EXPECT_EQ(FcSrvGetStatus(), (unsigned)FC_STATUS_NO_SERVER);
    // Nothing arrives at the API after the stop but the end of use.
    EXPECT_TRUE(Changes().empty());
}

// ---------------------------------------------------------------------------
// Against the test file server: see fcpeer_test.h.

using namespace fcpeer;

uint32_t FileChecksum(const std::vector<uint8_t>& data, uint32_t fileId) {
    uint8_t id[4] = {(uint8_t)fileId, (uint8_t)(fileId >> 8), (uint8_t)(fileId >> 16),
                     (uint8_t)(fileId >> 24)};
    return CrcCompute(CrcCompute(0, data.data(), data.size()), id, 4);
}

class FcSrvPeerTest : public ::testing::Test {
protected:
    FcSrvPeerTest() : m_dir(L"vh_fcsrv_peer_test") {}
    void SetUp() override {
        const char* ports = std::getenv("VH_FCPEER");
        if (!ports)
            GTEST_SKIP() << "runs under tools/peers/fcpeer.py --run";
        m_port = (uint32_t)std::strtoul(ports, nullptr, 10);
        const char* comma = std::strchr(ports, ',');
        ASSERT_TRUE(comma);
        m_control.reset(new PeerControl((uint32_t)std::strtoul(comma + 1, nullptr, 10)));
        ASSERT_TRUE(m_control->Ok());
        m_control->Expect("reset");
        m_archive = ArchiveOpen(m_dir.At(L"data.vha").c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE);
        ASSERT_TRUE(m_archive);
        ArchiveSetDefault(m_archive);
        HProfile profile = ProfileCreate();
        ProfileSetUnsigned(profile, L"File", L"ClientPort", m_port, 0);
        wchar_t path[3];
        FileIdToPath(1, path);
        EXPECT_TRUE(ProfileSave(profile, path));
        HandleClose(profile);
        FcSrvSetTestHooks(&PEER_HOOKS);
    }
    void TearDown() override {
        FcSrvStop();
        FcSrvSetTestHooks(nullptr);
        if (m_archive) {
            ArchiveSetDefault(nullptr);
            HandleClose(m_archive);
        }
        m_control.reset();
    }

    // Requests the files from every server that comes into use.
    void RequestOnEveryServer(vhtest::FakeFcApi* api, std::vector<FcRequestEntry> entries) {
        api->SetOnCall([entries](const FcApiCall& call) {
            if (call.kind == FcApiCall::SERVER_CHANGE && call.b)
                FcSrvRequest((unsigned)entries.size(), entries.data());
        });
    }
    static bool WaitFile(const vhtest::FakeFcApi& api, uint32_t fileId, unsigned ms = 20000) {
        return api.WaitFor(
            [fileId](const FcApiCall& c) {
                return c.kind == FcApiCall::FILE_COMPLETE && c.a == fileId;
            },
            ms);
    }
    static const FcApiCall* FindFile(const std::vector<FcApiCall>& calls, uint32_t fileId) {
        for (const FcApiCall& c : calls)
            if (c.kind == FcApiCall::FILE_COMPLETE && c.a == fileId)
                return &c;
        return nullptr;
    }
    // Polls a peer figure until it has the value (the peer counts on its
    // own threads), for up to 10 s.
    bool WaitStat(const std::string& key, const std::function<bool(const std::string&)>& ok) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!ok(m_control->Stat(key))) {
            if (std::chrono::steady_clock::now() > until)
                return false;
            ThreadSleep(5);
        }
        return true;
    }

    vhtest::TempDir m_dir;
    HArchive m_archive = nullptr;
    std::unique_ptr<PeerControl> m_control;
    uint32_t m_port = 0;
    vhtest::FakeFcApi m_api;  // outlives the stop in TearDown
};

TEST_F(FcSrvPeerTest, HelloTransfersAndAcknowledgements) {
    // Sizes around the packet limits: one small packet, one just above the
    // in-place limit, several windows of large packets.
    const uint32_t sizes[][2] = {{0x101, 100}, {0x102, 1457}, {0x103, 200000}, {0x104, 16384}};
    for (const auto& f : sizes)
        m_control->Expect("gen " + std::to_string(f[0]) + " " + std::to_string(f[1]) + " 5");
    m_control->Expect("info 381360 4097 77");
    m_control->Expect("script 127.0.0.2 silent");
    m_control->Expect("script 127.0.0.3 silent");
    RequestOnEveryServer(&m_api, {{0x101, 0}, {0x102, 0}, {0x103, 0}, {0x104, 0}});
    FcSrvStart(0, vhtest::FakeFcApi::Table(), nullptr);
    for (const auto& f : sizes)
        ASSERT_TRUE(WaitFile(m_api, f[0])) << f[0];

    const std::vector<FcApiCall> calls = m_api.Calls();
    ASSERT_EQ(calls[0].kind, FcApiCall::SERVER_CHANGE);
    EXPECT_EQ(calls[0].a, 381360u);
    EXPECT_EQ(calls[0].b, 4097u);
    EXPECT_EQ(calls[0].c, 77u);
    for (const auto& f : sizes) {
        const FcApiCall* c = FindFile(calls, f[0]);
        ASSERT_TRUE(c);
        EXPECT_EQ(c->data.size(), f[1]);
        EXPECT_EQ(c->c, f[1]);
        EXPECT_EQ(c->b, FileChecksum(c->data, f[0]));
    }
    EXPECT_EQ(m_control->Stat("hello"), "0100000000f1001000010000000000000000000000");
    EXPECT_EQ(m_control->Stat("requests"), "101/0,102/0,103/0,104/0");
    // Every byte is acknowledged once the last file is in (the client is not busy).
    EXPECT_TRUE(WaitStat("acked", [](const std::string& v) { return v == "217941"; }));
    FcSrvProgress progress;
    FcSrvGetProgress(&progress);
    EXPECT_EQ(progress.total, 217941u);
    EXPECT_EQ(FcSrvGetStatus(), (unsigned)FC_STATUS_IN_USE);
    EXPECT_EQ(FcSrvGetClientPort(), m_port);
}

TEST_F(FcSrvPeerTest, SlowClassWindowAndCancel) {
    m_control->Expect("gen 9 3000000 1");
    m_control->Expect("gen 10 100 2");
    // The server stops after 20000 bytes of a file until the cancel.
    m_control->Expect("script 127.0.0.1 stall:20000");
    m_control->Expect("script 127.0.0.2 silent");
    m_control->Expect("script 127.0.0.3 silent");
    RequestOnEveryServer(&m_api, {{9, 0}, {10, 0}});
    FcSrvSetSpeedClass(1);
    FcSrvStart(0, vhtest::FakeFcApi::Table(), nullptr);
    // The slow class's window goes to the server when it comes into use.
    EXPECT_TRUE(WaitStat("windows", [](const std::string& v) { return v.substr(0, 3) == "512"; }));
    FcSrvProgress progress = {};
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (progress.received < 20000 && std::chrono::steady_clock::now() < until) {
        ThreadSleep(2);
        FcSrvGetProgress(&progress);
    }
    ASSERT_EQ(progress.received, 20000u) << m_control->Command("stats");
    EXPECT_EQ(progress.compressedBytes, 3000000u);
    FcSrvSendCancel();
    // The server answers with the file it is still sending, sends it whole
    // and drops the other.
    EXPECT_TRUE(m_api.WaitFor(
        [](const FcApiCall& c) { return c.kind == FcApiCall::REQUEST_RESET && c.a == 9; },
        10000));
    EXPECT_TRUE(WaitFile(m_api, 9));
    EXPECT_EQ(m_control->Stat("cancels"), "1");
    const std::vector<FcApiCall> calls = m_api.Calls();
    EXPECT_EQ(FindFile(calls, 10), nullptr);
    FcSrvSetSpeedClass(0);
}

// A server that breaks the protocol in one way on the first request: only
// its connection ends, and the client goes on to a server that turns up
// after that (the name of the good one is resolved only once the hostile
// connection has ended, so that the spacing of attempts does not slow the
// test) and gets the file whole. VH_FCPEER_ROUNDS repeats the table with
// other seeds.
//
// The memory check: a case holds three connections (the exe layer's socket
// buffers, some 39 KB each, and a 32 KB packet buffer for each that sent a
// large packet), the good server's 50,000-byte file as it grows and the
// API's copy of it, and at most 64,000 bytes of data from "huge" (a header
// that announces 63 MB): its peak lies a few hundred KB above where the
// first case left the bytes in use, and a finished case (every record freed
// by the stop, the API's calls cleared) within a few KB of it. PEAK_CAP
// fails a buffer sized by an announced file size (4 MB or more for any
// announcement from 1/16 of the largest up); GROWTH_CAP fails a server
// record or a connection's buffers left behind per case within a round.
constexpr size_t PEAK_CAP = 1 << 20;
constexpr size_t GROWTH_CAP = 32 << 10;

TEST_F(FcSrvPeerTest, HostileServerLosesOnlyItsConnection) {
    static const char* const MUTATIONS[] = {
        "size3",    "size32773", "seqjump", "badtype", "shortinfo", "wrongid", "pastsize",
        "headertwice", "truncate", "earlyclose", "huge", "oversize", "zerosize", "garbage",
        "halfheader", "shortreset", "shortnop"};
    const char* roundsText = std::getenv("VH_FCPEER_ROUNDS");
    const unsigned rounds = roundsText ? (unsigned)std::strtoul(roundsText, nullptr, 10) : 1;
    size_t settled = 0;   // the bytes in use after the first case
    size_t highest = 0;   // the highest peak of the later cases
    std::string highestCase;
    for (unsigned round = 0; round < rounds; ++round) {
        for (const char* mutation : MUTATIONS) {
            const std::string seed = std::to_string(round * 7919 + 1);
            SCOPED_TRACE(std::string(mutation) + " seed " + seed);
            m_control->Expect("reset");
            m_control->Expect("gen 7 50000 " + seed);
            m_control->Expect("script 127.0.0.2 hostile:" + std::string(mutation) + ":" + seed);
            m_control->Expect("script 127.0.0.3 silent");
            m_api.Clear();
            m_api.SetAccept([](uint32_t fileId) { return fileId == 7; });
            RequestOnEveryServer(&m_api, {{7, 0}});
            s_holdFile1 = true;
            FcSrvStart(0, vhtest::FakeFcApi::Table(), nullptr);
            // ended: connections ended per server, "127.0.0.1,127.0.0.2,127.0.0.3"
            // (the peer may count the end of the last case's connections late).
            EXPECT_TRUE(
                WaitStat("ended", [](const std::string& v) { return v.substr(1, 3) == ",1,"; }))
                << m_control->Command("stats");
            EXPECT_EQ(m_control->Stat("mutations"), "1");
            ReleaseFile1();
            s_holdFile1 = false;
            ASSERT_TRUE(WaitFile(m_api, 7)) << m_control->Command("stats");
            const std::vector<FcApiCall> calls = m_api.Calls();
            const FcApiCall* file = FindFile(calls, 7);
            ASSERT_TRUE(file);
            EXPECT_EQ(file->data.size(), 50000u);
            EXPECT_EQ(file->b, FileChecksum(file->data, 7));
            // Nothing else reached the API as a file but what the hostile
            // server sent under another id (refused).
            for (const FcApiCall& c : calls) {
                if (c.kind == FcApiCall::FILE_COMPLETE) {
                    EXPECT_TRUE(c.a == 7 || (std::string(mutation) == "wrongid" && c.a == 1007));
                }
            }
            FcSrvStop();
            m_api.Clear();
            // The first case sets up what lives on (the log's buffers, the
            // fake API's and the peer control's).
            const size_t inUse = MemGetBytesInUse();
            const size_t peak = MemTakePeakBytesInUse();
            if (round == 0 && mutation == MUTATIONS[0]) {
                settled = inUse;
                continue;
            }
            if (peak > highest) {
                highest = peak;
                highestCase = std::string(mutation) + " seed " + seed;
            }
            ASSERT_LE(peak, settled + PEAK_CAP) << "peak bytes in use above the first case's end";
            ASSERT_LE(inUse, settled + GROWTH_CAP) << "bytes in use grew since the first case";
        }
    }
    printf("Hostile file servers: peak %zu bytes above the first case's end (%s), bound %zu\n",
           highest > settled ? highest - settled : 0, highestCase.c_str(), PEAK_CAP);
    fflush(stdout);
}

}  // namespace
