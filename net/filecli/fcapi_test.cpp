#include "net/filecli/fcapi.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/compress/cmpapi.h"
#include "base/os/exe.h"
#include "base/rtl/crc.h"
#include "base/rtl/exe/exearchive.h"
#include "base/rtl/file.h"
#include "base/rtl/prop.h"
#include "engine/event/event.h"
#include "engine/event/event_int.h"
#include "base/services/profile.h"
#include "net/filecli/fcapi_int.h"
#include "net/filecli/fcarchive_int.h"
#include "net/filecli/fccontent_test.h"
#include "net/filecli/fclock.h"
#include "net/filecli/fcpeer_test.h"
#include "testsupport/tempdir.h"
#include "testsupport/vh_test.h"

namespace {

using namespace fccontent;
constexpr uint32_t OLD = FC_OLD_VERSION_BIT;
constexpr uint32_t MANIFEST_ID = 100;
constexpr uint32_t PROGRAM_ID = 381360;

// The server side as the API sees it: requests, cancels and drops, which
// come from the test's thread and the writer's timer thread.
struct Server {
    static inline std::mutex mutex;
    static inline std::vector<std::vector<FcRequestEntry>> requests;
    static inline unsigned cancels = 0;
    static inline unsigned drops = 0;
    static inline std::vector<std::string> fatal;

    static void Request(unsigned count, const FcRequestEntry* entries) {
        std::lock_guard<std::mutex> lock(mutex);
        requests.emplace_back(entries, entries + count);
    }
    static void SendCancel() {
        std::lock_guard<std::mutex> lock(mutex);
        ++cancels;
    }
    static void DropCurrent() {
        std::lock_guard<std::mutex> lock(mutex);
        ++drops;
    }
    static void Fatal(const char* text) {
        std::lock_guard<std::mutex> lock(mutex);
        fatal.push_back(text);
    }
    static void Reset() {
        std::lock_guard<std::mutex> lock(mutex);
        requests.clear();
        cancels = drops = 0;
        fatal.clear();
    }
    static std::vector<std::vector<FcRequestEntry>> Requests() {
        std::lock_guard<std::mutex> lock(mutex);
        return requests;
    }
    // Every requested entry in order, as "id/delta".
    static std::vector<std::string> Entries() {
        std::vector<std::string> out;
        for (const auto& r : Requests())
            for (const FcRequestEntry& e : r)
                out.push_back(std::to_string(e.fileId) + "/" + std::to_string(e.deltaBaseFileId));
        return out;
    }
};

const FcApiTestHooks HOOKS = {Server::Fatal, true, Server::Request, Server::SendCancel,
                              Server::DropCurrent};

// Polls until pred holds (the writer stores on its timer thread), up to 10 s.
template <typename Pred>
bool WaitUntil(Pred pred) {
    for (unsigned i = 0; i < 10000; ++i) {
        if (pred())
            return true;
        ThreadSleep(1);
    }
    return pred();
}

class FcApiTest : public ::testing::Test {
protected:
    FcApiTest() : m_dir(L"vh_fcapi_test") {}
    void SetUp() override {
        Server::Reset();
        FcApiSetTestHooks(&HOOKS);
        m_archive = ArchiveOpen(m_dir.At(L"data.vha").c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE);
        ASSERT_TRUE(m_archive);
        m_file = FileHandleGetExeFile(m_archive);
    }
    void TearDown() override {
        if (m_started)
            FcStop();
        if (m_archive)
            HandleClose(m_archive);
        FcApiSetTestHooks(nullptr);
    }
    void Start() {
        FcStart(m_archive, 0, nullptr);
        m_started = true;
    }
    void Put(uint32_t id, const Bytes& content) {
        uint32_t opened = 0;
        ASSERT_TRUE(ExeArchiveStreamWrite(m_file, id, 0, content.data(), (uint32_t)content.size(),
                                          0, &opened));
        ExeArchiveCloseStream(m_file, id, 0, &opened);
    }
    // Read back through the file front end.
    std::string Read(uint32_t id) {
        HFile file = ArchiveOpenFile(m_archive, id, 0, FILE_OPEN_READ);
        if (!file)
            return "none";
        unsigned bytes = 0;
        const void* data = FileHandleLock(file, &bytes);
        std::string out((const char*)data, bytes);
        FileHandleUnlock(file, data);
        HandleClose(file);
        return out;
    }
    static std::string Str(const Bytes& b) { return std::string(b.begin(), b.end()); }
    bool Exists(uint32_t id) {
        uint32_t lo, hi;
        return ArchiveGetIdRange(m_archive, id, &lo, &hi);
    }
    bool Serve(uint32_t fileId, const Bytes& content) {
        TArray<uint8_t> data(content.data(), (unsigned)content.size());
        return IFcApiServerTable()->fileComplete(fileId, Checksum(content, fileId),
                                                 (uint32_t)content.size(),
                                                 (uint32_t)content.size(), &data);
    }
    bool WaitEntries(size_t n) {
        return WaitUntil([n] { return Server::Entries().size() >= n; });
    }
    // The server comes into use and the manifest is fetched and loaded (a
    // request must have been made).
    void Bootstrap(const Bytes& manifest) {
        IFcApiServerTable()->serverChange(PROGRAM_ID, MANIFEST_ID, 0);
        ASSERT_TRUE(WaitEntries(1));
        EXPECT_EQ(Server::Entries()[0], std::to_string(MANIFEST_ID) + "/0");
        ASSERT_TRUE(Serve(MANIFEST_ID, manifest));
    }

    vhtest::TempDir m_dir;
    HArchive m_archive = nullptr;
    CFileRecord* m_file = nullptr;
    bool m_started = false;
};

// The client's timers run on a property context of its own that holds no
// event context: the program's run ends with the game's last context, before
// its shut-down stops the client, as it does without a file client.
TEST_F(FcApiTest, StartAddsNoEventContext) {
    const uint32_t before = IEventGetContextCount();
    Start();
    EXPECT_EQ(IEventGetContextCount(), before);
}

TEST_F(FcApiTest, ABaseRequestFetchesTheManifestThenTheFilesWithTheirDependencies) {
    Start();
    // Before any server is known the request returns its sequence and waits.
    const uint32_t base = 20001;
    const uint32_t seq = FcRequestFiles(&base, 1, 1);
    EXPECT_NE(seq, 0u);
    EXPECT_NE(FcGetRequestStatus(seq), FC_STATUS_DONE);
    EXPECT_TRUE(Server::Entries().empty());
    FcProgress progress;
    FcGetProgress(&progress);
    EXPECT_EQ(progress.waiting, 1u);

    Bootstrap(Manifest({{10001, 20001, 20002}, {10002, 20002}, {10003, 20003}}));
    ASSERT_TRUE(WaitEntries(3));
    // The dependency comes first, in one batch with its dependent.
    EXPECT_EQ(Server::Requests().size(), 2u);
    EXPECT_EQ(Server::Entries()[1], "10002/0");
    EXPECT_EQ(Server::Entries()[2], "10001/0");
    const Bytes a = Content(3000, 1), b = Content(2000, 2);
    ASSERT_TRUE(Serve(10002, b));
    ASSERT_TRUE(Serve(10001, a));
    ASSERT_TRUE(WaitUntil([&] { return FcGetRequestStatus(seq) == FC_STATUS_DONE; }));
    EXPECT_EQ(Read(20001), Str(a));
    EXPECT_EQ(Read(10001), Str(a));
    EXPECT_EQ(Read(20002), Str(b));

    // A second request for stored content completes with nothing sent.
    const uint32_t again = FcRequestFiles(&base, 1, 1);
    EXPECT_EQ(FcGetRequestStatus(again), FC_STATUS_DONE);
    EXPECT_EQ(Server::Entries().size(), 3u);

    // Two tasks asking for the same file share one request.
    const uint32_t third = 20003;
    const uint32_t s1 = FcRequestFiles(&third, 1, 0);
    const uint32_t s2 = FcRequestFiles(&third, 1, 2);
    ASSERT_TRUE(WaitEntries(4));
    EXPECT_EQ(Server::Entries().size(), 4u);
    EXPECT_EQ(Server::Entries()[3], "10003/0");
    EXPECT_EQ(IFcApiOutstanding(), 1u);
    ASSERT_TRUE(Serve(10003, Content(10, 3)));
    ASSERT_TRUE(WaitUntil([&] {
        return FcGetRequestStatus(s1) == FC_STATUS_DONE && FcGetRequestStatus(s2) == FC_STATUS_DONE;
    }));

    // A file nobody requested is refused (the server side then closes the
    // connection).
    EXPECT_FALSE(Serve(10003, Content(10, 3)));
    EXPECT_FALSE(Serve(55555, Content(10, 4)));
    EXPECT_EQ(FcGetProgress(&progress), FC_STATUS_DONE);
    EXPECT_EQ(progress.waiting, 0u);
    uint32_t program = 0;
    EXPECT_EQ(FcGetProgramFileId(&program), FC_STATUS_DONE);
    EXPECT_EQ(program, PROGRAM_ID);
}

TEST_F(FcApiTest, ThirtyTwoOutstandingInBatchesOfSixteen) {
    std::vector<std::vector<uint32_t>> records;
    std::vector<uint32_t> bases;
    for (uint32_t i = 0; i < 60; ++i) {
        records.push_back({40000 + i, 30000 + i});
        bases.push_back(30000 + i);
    }
    Start();
    const uint32_t seq = FcRequestFiles(bases.data(), (unsigned)bases.size(), 1);
    Bootstrap(Manifest(records));
    ASSERT_TRUE(WaitEntries(33));
    auto sizes = [] {
        std::vector<size_t> out;
        for (const auto& r : Server::Requests())
            out.push_back(r.size());
        return out;
    };
    EXPECT_EQ(sizes(), (std::vector<size_t>{1, 16, 16}));
    EXPECT_EQ(IFcApiOutstanding(), 32u);
    // 12 complete: 20 outstanding, 12 slots free, nothing is sent.
    for (uint32_t i = 0; i < 12; ++i)
        ASSERT_TRUE(Serve(40000 + i, Content(50, i)));
    EXPECT_EQ(IFcApiOutstanding(), 20u);
    for (uint32_t i = 12; i < 15; ++i)
        ASSERT_TRUE(Serve(40000 + i, Content(50, i)));
    EXPECT_EQ(sizes(), (std::vector<size_t>{1, 16, 16}));
    // The 16th free slot sends 16 at once.
    ASSERT_TRUE(Serve(40015, Content(50, 15)));
    EXPECT_EQ(sizes(), (std::vector<size_t>{1, 16, 16, 16}));
    EXPECT_EQ(IFcApiOutstanding(), 32u);
    for (uint32_t i = 16; i < 60; ++i) {
        ASSERT_TRUE(WaitUntil([i] {
            for (const auto& e : Server::Entries())
                if (e == std::to_string(40000 + i) + "/0")
                    return true;
            return false;
        })) << i;
        ASSERT_TRUE(Serve(40000 + i, Content(50, i)));
    }
    ASSERT_TRUE(WaitUntil([&] { return FcGetRequestStatus(seq) == FC_STATUS_DONE; }));
    EXPECT_EQ(Read(30059), Str(Content(50, 59)));
}

TEST_F(FcApiTest, CancellingTheLastTaskSendsTheCancelAndTheResetReleasesUpToTheMarker) {
    Start();
    const uint32_t bases[] = {20001, 20002, 20003};
    const uint32_t seq = FcRequestFiles(bases, 3, 1);
    Bootstrap(Manifest({{10001, 20001}, {10002, 20002}, {10003, 20003}}));
    ASSERT_TRUE(WaitEntries(4));
    EXPECT_EQ(IFcApiOutstanding(), 3u);
    FcCancel(seq + 1000);  // no such task: nothing happens
    EXPECT_EQ(Server::cancels, 0u);
    FcCancel(seq);
    EXPECT_EQ(FcGetRequestStatus(seq), FC_STATUS_DONE);
    EXPECT_EQ(Server::cancels, 1u);
    EXPECT_EQ(IFcApiOutstanding(), 3u);
    // The server had sent 10001 and dropped the rest.
    IFcApiServerTable()->requestReset(10001);
    EXPECT_EQ(IFcApiOutstanding(), 1u);
    // 10001 may still arrive; it is stored although nobody waits for it.
    ASSERT_TRUE(Serve(10001, Content(20, 1)));
    EXPECT_EQ(IFcApiOutstanding(), 0u);
    EXPECT_FALSE(Serve(10002, Content(20, 2)));
}

// The progress counters of the records: created (the manifest's own
// included), done, done without a transfer by this client (here: dropped
// unfinished by a cancel) and released; content already stored makes no
// record at all.
TEST_F(FcApiTest, TheProgressCountersFollowTheRecords) {
    struct Counts {
        uint32_t total, done, skipped, released;
        bool operator==(const Counts&) const = default;
    };
    auto counts = [] {
        FcProgress p;
        FcGetProgress(&p);
        return Counts{p.indexTotal, p.downloadIndex, p.skipIndex, p.bloatIndex};
    };
    Start();
    EXPECT_EQ(counts(), (Counts{0, 0, 0, 0}));
    const uint32_t bases[] = {20001, 20002};
    const uint32_t seq = FcRequestFiles(bases, 2, 1);
    Bootstrap(Manifest({{10001, 20001}, {10002, 20002}}));
    ASSERT_TRUE(WaitEntries(3));
    // The manifest was received and, once stored, released.
    ASSERT_TRUE(WaitUntil([&] { return counts() == Counts{3, 1, 0, 1}; }));
    ASSERT_TRUE(Serve(10001, Content(300, 1)));
    ASSERT_TRUE(WaitUntil([&] { return counts() == Counts{3, 2, 0, 2}; }));
    FcProgress progress;
    FcGetProgress(&progress);
    EXPECT_EQ(progress.waiting, 0u);
    // Cancelled with 10002 outstanding: the server's reset drops it undone.
    FcCancel(seq);
    IFcApiServerTable()->requestReset(55555);  // not outstanding: up to the marker
    EXPECT_EQ(counts(), (Counts{3, 3, 1, 3}));
    EXPECT_EQ(FcGetProgress(&progress), FC_STATUS_DONE);
    // Stored content: no record, nothing counted.
    const uint32_t stored = 20001;
    const uint32_t again = FcRequestFiles(&stored, 1, 1);
    EXPECT_EQ(FcGetRequestStatus(again), FC_STATUS_DONE);
    EXPECT_EQ(counts(), (Counts{3, 3, 1, 3}));
}

TEST_F(FcApiTest, AFailedDeltaIsRequestedWholeThenFromAnotherServer) {
    const Bytes v500 = Content(4000, 5), v501 = Content(4000, 6);
    Put(500, v500);
    ASSERT_TRUE(ExeArchiveLinkFile(m_file, 9000, 500));
    Start();
    const uint32_t base = 9000;
    const uint32_t seq = FcRequestFiles(&base, 1, 2);
    Bootstrap(Manifest({{501, 9000}}));
    ASSERT_TRUE(WaitEntries(2));
    EXPECT_EQ(Server::Entries()[1], "501/500");

    // A delta made against other content fails its checksum.
    const Bytes other = Content(4000, 7);
    Bytes delta(v501.size());
    uint32_t deltaBytes = 0;
    CmpCompress(delta.data(), &deltaBytes, v501.data(), (uint32_t)v501.size(), other.data(),
                (uint32_t)other.size(), 0);
    TArray<uint8_t> data(delta.data(), deltaBytes);
    ASSERT_TRUE(IFcApiServerTable()->fileComplete(501, Checksum(v501, 501), (uint32_t)v501.size(),
                                                  deltaBytes, &data));
    ASSERT_TRUE(WaitEntries(3));
    EXPECT_EQ(Server::Entries()[2], "501/0");
    EXPECT_EQ(Server::drops, 0u);

    // The whole file fails too: the server is dropped and it is asked again.
    TArray<uint8_t> bad(v501.data(), (unsigned)v501.size());
    ASSERT_TRUE(IFcApiServerTable()->fileComplete(501, Checksum(v501, 502), (uint32_t)v501.size(),
                                                  (uint32_t)v501.size(), &bad));
    ASSERT_TRUE(WaitEntries(4));
    EXPECT_EQ(Server::drops, 1u);
    EXPECT_EQ(Server::Entries()[3], "501/0");
    ASSERT_TRUE(Serve(501, v501));
    ASSERT_TRUE(WaitUntil([&] { return FcGetRequestStatus(seq) == FC_STATUS_DONE; }));
    EXPECT_EQ(Read(9000), Str(v501));
    for (uint32_t id : {500u, 500u | OLD, 9000u | OLD})
        EXPECT_FALSE(Exists(id)) << std::hex << id;
}

TEST_F(FcApiTest, TheProgramFileWaitsParkedBelowTheWritersThreshold) {
    Start();
    EXPECT_ASSERTS(FcRequestProgramFile(), "s_programFileId");
    IFcApiServerTable()->serverChange(PROGRAM_ID, MANIFEST_ID, 0);
    const uint32_t seq = FcRequestProgramFile();
    ASSERT_TRUE(WaitEntries(1));
    EXPECT_EQ(Server::Entries()[0], std::to_string(PROGRAM_ID) + "/0");
    // Above every priority: the file is parked when it arrives.
    FcSetMode(3);
    const Bytes program = Content(20000, 9);
    ASSERT_TRUE(Serve(PROGRAM_ID, program));
    EXPECT_TRUE(ExeArchiveFindStream(m_file, PROGRAM_ID, 255));
    EXPECT_FALSE(ExeArchiveFindStream(m_file, PROGRAM_ID, 0));
    EXPECT_NE(FcGetRequestStatus(seq), FC_STATUS_DONE);
    FcSetMode(0);
    ASSERT_TRUE(WaitUntil([&] { return FcGetRequestStatus(seq) == FC_STATUS_DONE; }));
    EXPECT_EQ(Read(FC_BASE_PROGRAM), Str(program));
    EXPECT_FALSE(ExeArchiveFindStream(m_file, PROGRAM_ID, 255));
    // Nothing was transferred twice.
    EXPECT_EQ(Server::Entries().size(), 1u);
}

TEST_F(FcApiTest, ACorruptManifestIsDeletedAndReported) {
    Put(MANIFEST_ID, Bytes{1, 0, 0, 0, 5, 0, 0, 0, 6, 0, 0, 0});
    ASSERT_TRUE(ExeArchiveLinkFile(m_file, FC_BASE_MANIFEST, MANIFEST_ID));
    Start();
    const uint32_t base = 20001;
    FcRequestFiles(&base, 1, 1);
    IFcApiServerTable()->serverChange(PROGRAM_ID, MANIFEST_ID, 0);
    ASSERT_TRUE(WaitUntil([] {
        std::lock_guard<std::mutex> lock(Server::mutex);
        return !Server::fatal.empty();
    }));
    EXPECT_EQ(Server::fatal[0], "File 0x64:0x1001 corrupt (2)");
    EXPECT_FALSE(Exists(MANIFEST_ID));
    EXPECT_FALSE(Exists(FC_BASE_MANIFEST));
}

}  // namespace

// ---------------------------------------------------------------------------
// End to end against the test file server (fcpeer_test.h), into a real
// archive, read back through the file front end.

namespace {

using namespace fcpeer;

std::string Hex(const Bytes& data) {
    static const char DIGITS[] = "0123456789abcdef";
    std::string out;
    for (uint8_t b : data) {
        out += DIGITS[b >> 4];
        out += DIGITS[b & 15];
    }
    return out;
}

const FcApiTestHooks PEER_API_HOOKS = {Server::Fatal, false, nullptr, nullptr, nullptr};

class FcApiPeerTest : public FcApiTest {
protected:
    void SetUp() override {
        const char* ports = std::getenv("VH_FCPEER");
        if (!ports)
            GTEST_SKIP() << "runs under tools/peers/fcpeer.py --run";
        FcApiTest::SetUp();
        FcApiSetTestHooks(&PEER_API_HOOKS);
        m_port = (uint32_t)std::strtoul(ports, nullptr, 10);
        const char* comma = std::strchr(ports, ',');
        ASSERT_TRUE(comma);
        m_control.reset(new PeerControl((uint32_t)std::strtoul(comma + 1, nullptr, 10)));
        ASSERT_TRUE(m_control->Ok());
        m_control->Expect("reset");
        HProfile profile = ProfileCreate();
        ProfileSetUnsigned(profile, L"File", L"ClientPort", m_port, 0);
        wchar_t path[3];
        FileIdToPath(1, path);
        ArchiveSetDefault(m_archive);
        EXPECT_TRUE(ProfileSave(profile, path));
        HandleClose(profile);
        FcSrvSetTestHooks(&PEER_HOOKS);
        // One server answers; the others stay silent.
        m_control->Expect("script 127.0.0.2 silent");
        m_control->Expect("script 127.0.0.3 silent");
        m_control->Expect("info " + std::to_string(PROGRAM_ID) + " " +
                          std::to_string(MANIFEST_ID) + " 0");
    }
    void TearDown() override {
        if (m_started)
            FcStop();
        m_started = false;
        FcSrvSetTestHooks(nullptr);
        if (m_archive)
            ArchiveSetDefault(nullptr);
        m_control.reset();
        FcApiTest::TearDown();
    }
    void Stored(uint32_t id, const Bytes& content) {
        m_control->Expect("stored " + std::to_string(id) + " " + Hex(content));
    }
    bool WaitDone(uint32_t seq) {
        return WaitUntil([seq] { return FcGetRequestStatus(seq) == FC_STATUS_DONE; });
    }

    std::unique_ptr<PeerControl> m_control;
    uint32_t m_port = 0;
};

TEST_F(FcApiPeerTest, FilesWithDependenciesThenADeltaIntoTheArchive) {
    const Bytes a = Content(5000, 1), b = Content(70000, 2);
    const Bytes v500 = Content(9000, 3);
    Bytes v501 = v500;
    for (size_t i = 0; i < v501.size(); i += 50)
        v501[i] = 'Z';
    Stored(MANIFEST_ID, Manifest({{10001, 20001, 20002}, {10002, 20002}, {501, 9000}}));
    Stored(10001, a);
    Stored(10002, b);
    Put(500, v500);
    ASSERT_TRUE(ExeArchiveLinkFile(m_file, 9000, 500));

    // A delta against the wrong content fails its checksum; the whole file
    // is then asked for.
    const Bytes other = Content(9000, 4);
    Bytes delta(v501.size());
    uint32_t deltaBytes = 0;
    CmpCompress(delta.data(), &deltaBytes, v501.data(), (uint32_t)v501.size(), other.data(),
                (uint32_t)other.size(), 0);
    delta.resize(deltaBytes);
    m_control->Expect("file 501 500 " + std::to_string(v501.size()) + " " +
                      std::to_string(Checksum(v501, 501)) + " " + Hex(delta));
    Stored(501, v501);

    Start();
    const uint32_t base = 20001;
    const uint32_t seq = FcRequestFiles(&base, 1, 1);
    EXPECT_NE(seq, 0u);
    ASSERT_TRUE(WaitDone(seq));
    EXPECT_EQ(Read(20001), Str(a));
    EXPECT_EQ(Read(20002), Str(b));
    EXPECT_EQ(m_control->Stat("requests"), "64/0,2712/0,2711/0");

    // Stored content: complete at once, nothing sent.
    const uint32_t again = FcRequestFiles(&base, 1, 1);
    EXPECT_TRUE(WaitDone(again));
    EXPECT_EQ(m_control->Stat("requests"), "64/0,2712/0,2711/0");

    const uint32_t deltaBase = 9000;
    const uint32_t seqDelta = FcRequestFiles(&deltaBase, 1, 2);
    ASSERT_TRUE(WaitDone(seqDelta));
    EXPECT_EQ(m_control->Stat("requests"), "64/0,2712/0,2711/0,1f5/1f4,1f5/0");
    EXPECT_EQ(Read(9000), Str(v501));
    for (uint32_t id : {500u, 500u | OLD, 9000u | OLD})
        EXPECT_FALSE(Exists(id)) << std::hex << id;
    FcProgress progress;
    EXPECT_EQ(FcGetProgress(&progress), FC_STATUS_DONE);
    EXPECT_EQ(FcGetClientPort(), m_port);
}

}  // namespace

// ---------------------------------------------------------------------------
// On an event context of the test's own: the client context whose update
// runs the foreground pass through FcArchiveTick, and whose quit parks what
// still waits for it.

namespace {

struct Client {
    static inline HArchive archive;
    static inline uint32_t notify;     // the request that posts event 35
    static inline uint32_t parked;     // the request that waits at the quit
    static inline std::vector<uint32_t> messages;
    static inline unsigned stored;
    static inline bool started;

    static uint32_t Check(uint32_t bytes, const void* data) {
        return bytes && *(const uint8_t*)data == 'C' ? (uint32_t)FC_BLOAT_CLIENT_CONTEXT : 0u;
    }
    static void Step(uint32_t, uint32_t, const void*, uint32_t*, TArray<uint8_t>*, void**) {}

    static void OnTime(const EventHdr*, const void*) {
        if (started)
            return;
        started = true;
        static const FcExpansion expansion = {Check, Step, nullptr};
        FcStart(archive, 0, &expansion);
        EventRegisterHandler(EVENT_MESSAGE, OnMessage, 0);
        EventRegisterHandler(EVENT_UPDATE, OnUpdate, 0);
        const uint32_t first = 20001, second = 20002;
        notify = FcRequestFiles(&first, 1, 1 | FC_REQUEST_NOTIFY);
        parked = FcRequestFiles(&second, 1, 1);
    }
    static void OnMessage(const EventHdr*, const void* data) {
        EventMessageHead head;
        std::memcpy(&head, data, sizeof head);
        if (head.code == 0 && head.bytes == 4) {
            uint32_t sequence;
            std::memcpy(&sequence, (const uint8_t*)data + sizeof head, 4);
            messages.push_back(sequence);
        }
    }
    static void OnUpdate(const EventHdr*, const void*) { stored += (unsigned)FcArchiveTick(); }
};

class FcApiClientTest : public FcApiTest {
protected:
    void SetUp() override {
        FcApiTest::SetUp();
        IEventSetExeHosted(false);
        IEventResetScheduler();
        Client::archive = m_archive;
        Client::messages.clear();
        Client::started = false;
        Client::stored = 0;
    }
    void TearDown() override {
        PropContextSet(nullptr);
        IEventResetScheduler();
        IEventSetExeHosted(true);
        FcApiTest::TearDown();
    }
    static void Tick() {
        EventMainTick(TimeGetMs(), 1);
        ThreadSleep(1);
    }
};

TEST_F(FcApiClientTest, TheUpdateStoresFilesForTheClientAndTheQuitParksTheRest) {
    EventContextCreate(Client::OnTime, 0, nullptr, nullptr);
    for (unsigned i = 0; i < 100 && !Client::started; ++i)
        Tick();
    ASSERT_TRUE(Client::started);
    m_started = true;
    IFcApiServerTable()->serverChange(PROGRAM_ID, MANIFEST_ID, 0);
    ASSERT_TRUE(WaitEntries(1));
    ASSERT_TRUE(Serve(MANIFEST_ID, Manifest({{10001, 20001}, {10002, 20002}})));
    ASSERT_TRUE(WaitEntries(3));
    Bytes a = Content(500, 1), b = Content(500, 2);
    a[0] = b[0] = 'C';
    ASSERT_TRUE(Serve(10001, a));
    // The update of the client context stores it and the request posts its
    // sequence as event 35 code 0.
    for (unsigned i = 0; i < 5000 && Client::messages.empty(); ++i)
        Tick();
    ASSERT_EQ(Client::messages, std::vector<uint32_t>{Client::notify});
    EXPECT_EQ(Client::stored, 1u);
    EXPECT_EQ(Read(20001), Str(a));

    // The second file arrives but the context quits before an update runs
    // it: it is parked, and the end of the context's properties deletes its
    // requests.
    ASSERT_TRUE(Serve(10002, b));
    ASSERT_TRUE(WaitUntil([] {
        // The background pass has moved it to the client's queue.
        unsigned priority = 0, queue = 1;
        return IFcWriterGetRecord(10002, &priority, &queue) && queue == 0;
    }));
    EventRequestExit();
    for (unsigned i = 0; i < 100 && IEventGetContextCount(); ++i) {
        EventMainTick(TimeGetMs(), 1);
        EventMainTick(TimeGetMs(), 2);
    }
    EXPECT_EQ(Read(20002), "none");
    EXPECT_TRUE(ExeArchiveFindStream(m_file, 10002, 255));
    EXPECT_EQ(FcGetRequestStatus(0), FC_STATUS_DONE);
    FcStop();
    m_started = false;
}

}  // namespace

// ---------------------------------------------------------------------------
// Locks and threads.

namespace {

TEST(FcLockTest, TheOrderIsCheckedOnEveryEntry) {
    FcLock api, writer;
    FcLockInit(&api, FC_LOCK_API);
    FcLockInit(&writer, FC_LOCK_WRITER);
    {
        CFcLockScope a(&api);
        CFcLockScope w(&writer);
        EXPECT_TRUE(FcLockHeld(FC_LOCK_API));
        EXPECT_TRUE(FcLockHeld(FC_LOCK_WRITER));
    }
    EXPECT_FALSE(FcLockHeld(FC_LOCK_API));
    FcLockEnter(&writer);
    EXPECT_ASSERTS(FcLockEnter(&api), "fc lock order");
    EXPECT_ASSERTS(FcLockEnter(&writer), "fc lock order");
    FcLockLeave(&writer);
    FcLockDelete(&api);
    FcLockDelete(&writer);
}

// Requests and cancels from several threads while a server thread answers
// every request: every request that was not cancelled completes, and no
// lock is ever taken out of order (checked on every entry).
TEST_F(FcApiTest, RequestsAndCancelsFromSeveralThreadsDuringTransfers) {
    constexpr uint32_t BASES = 120;
    std::vector<std::vector<uint32_t>> records;
    for (uint32_t i = 0; i < BASES; ++i) {
        if (i % 3 == 2)
            records.push_back({50000 + i, 60000 + i, 60000 + i - 1});
        else
            records.push_back({50000 + i, 60000 + i});
    }
    Start();
    const uint32_t first = 60000;
    const uint32_t seq0 = FcRequestFiles(&first, 1, 1);
    Bootstrap(Manifest(records));

    std::atomic<bool> stop{false};
    std::thread server([&] {
        size_t served = 1;  // the manifest
        unsigned cancels = 0;
        while (!stop) {
            const std::vector<std::string> entries = Server::Entries();
            for (; served < entries.size(); ++served) {
                const uint32_t id = (uint32_t)std::stoul(entries[served]);
                Serve(id, Content(100 + id % 700, id));
            }
            unsigned now;
            {
                std::lock_guard<std::mutex> lock(Server::mutex);
                now = Server::cancels;
            }
            for (; cancels < now; ++cancels)
                IFcApiServerTable()->requestReset(55555);  // not outstanding: up to the marker
            ThreadSleep(0);
        }
    });
    std::mutex keptMutex;
    std::vector<uint32_t> kept = {seq0};
    std::vector<std::thread> clients;
    for (uint32_t t = 0; t < 4; ++t) {
        clients.emplace_back([&, t] {
            uint32_t x = t * 7919 + 1;
            for (unsigned r = 0; r < 25; ++r) {
                uint32_t bases[4];
                const unsigned count = 1 + r % 4;
                for (unsigned i = 0; i < count; ++i) {
                    x = x * 1103515245u + 12345u;
                    bases[i] = 60000 + (x >> 16) % BASES;
                }
                const uint32_t seq = FcRequestFiles(bases, count, r % 3);
                if (r % 3 == 1) {
                    FcCancel(seq);
                    EXPECT_EQ(FcGetRequestStatus(seq), FC_STATUS_DONE);
                } else {
                    std::lock_guard<std::mutex> lock(keptMutex);
                    kept.push_back(seq);
                }
                ThreadSleep(r % 2);
            }
        });
    }
    for (std::thread& c : clients)
        c.join();
    bool done = WaitUntil([&] {
        for (uint32_t seq : kept)
            if (FcGetRequestStatus(seq) != FC_STATUS_DONE)
                return false;
        return true;
    });
    stop = true;
    server.join();
    EXPECT_TRUE(done);
    // Whatever was stored is whole and linked.
    for (uint32_t i = 0; i < BASES; ++i) {
        const std::string got = Read(60000 + i);
        if (got != "none") {
            EXPECT_EQ(got, Str(Content(100 + (50000 + i) % 700, 50000 + i))) << i;
        }
    }
}

}  // namespace
