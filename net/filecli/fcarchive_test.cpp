/*
 * Drives the archive writer against a real archive in a temporary directory and checks what ends
 * up in its streams, its queues and its calls to the API. Each test seeds the archive directly,
 * starts the writer, queries a file before delivering its data, then runs passes by hand until the
 * writer is idle. The API and the expansion step are replaced by static functions that record into
 * shared static members, so the fixture resets these before a test. Time plays no part in the
 * results, because the test hooks suppress the exe timer.
 */
#include "net/filecli/fcarchive.h"

#include <chrono>
#include <string>
#include <vector>

#include "base/compress/cmpapi.h"
#include "base/os/exe.h"
#include "base/rtl/crc.h"
#include "base/rtl/exe/exearchive.h"
#include "base/rtl/exe/filetable.h"
#include "base/rtl/file.h"
#include "net/filecli/fcarchive_int.h"
#include "net/filecli/fccontent_test.h"
#include "net/filecli/fcdep.h"
#include "net/filecli/fcpark.h"
#include "testsupport/tempdir.h"
#include "testsupport/vh_test.h"

namespace {

using namespace fccontent;

// Combined with an id by bitwise or to name its previous version: 500 becomes 0x800001F4.
constexpr uint32_t ARCHIVE_OLD = FC_OLD_VERSION_BIT;

// What the writer told the API.
struct Calls {
    // The members are static because FcWriterCalls holds plain function pointers without a context
    // argument. They therefore outlive a test, and Reset must run before the next one.
    static inline std::vector<std::pair<uint32_t, uint32_t>> failed;
    static inline std::vector<Bytes> manifests;
    static inline std::vector<unsigned> fatal;
    static inline unsigned manifestResult = 0;
    static inline unsigned done = 0;

    static void FileFailed(uint32_t fileId, uint32_t baseId) { failed.push_back({fileId, baseId}); }
    // Copies the bytes so a test can compare them after the pass has ended, and answers with
    // whatever manifestResult the test has set.
    static unsigned ManifestArrived(uint32_t, uint32_t bytes, const void* data) {
        manifests.emplace_back((const uint8_t*)data, (const uint8_t*)data + bytes);
        return manifestResult;
    }
    // Returns even for a non-zero error, where the API's own report does not, so that the test can
    // go on and check the recorded code.
    static void FatalCorrupt(uint32_t, uint32_t, unsigned error) { fatal.push_back(error); }
    static void WriterDone(bool) { ++done; }
    static void Reset() {
        failed.clear();
        manifests.clear();
        fatal.clear();
        manifestResult = 0;
        done = 0;
    }
};
// Has static lifetime because the writer uses the table until FcWriterStop.
const FcWriterCalls CALLS = {Calls::FileFailed, Calls::ManifestArrived, Calls::FatalCorrupt,
                             Calls::WriterDone};

// An expansion that reverses the bytes; a file that begins with 'C' must
// be expanded on the client context, and with 'S' it stops once part-way.
struct Expand {
    static inline unsigned steps = 0;
    static inline unsigned frees = 0;
    static uint32_t Check(uint32_t bytes, const void* data) {
        // An empty file has no first byte to choose by, so it gets no flags.
        if (!bytes)
            return 0;
        const uint8_t first = *(const uint8_t*)data;
        if (first == 'C' || first == 'S')
            return FC_BLOAT_CLIENT_CONTEXT;
        return first == 'D' ? (uint32_t)FC_BLOAT_DEFERRABLE : 0u;
    }
    // The first byte selects the outcome: 'E' fails with error 7 and leaves newData empty, 'S' may
    // stop once, and other data is reversed in one call. An empty file skips both tests, since
    // bytes is checked before p[0] is read.
    static void Step(uint32_t, uint32_t bytes, const void* data, uint32_t* error,
                     TArray<uint8_t>* newData, void** state) {
        ++steps;
        const uint8_t* p = (const uint8_t*)data;
        if (bytes && p[0] == 'E') {
            *error = 7;
            return;
        }
        // Stops only on the first call with a slot. That call finds *state null, stores a marker
        // and returns; the next finds it non-null, falls through and finishes. Without a slot an
        // 'S' file runs to the end at once, as the FcExpansion contract demands.
        if (state && !*state && bytes && p[0] == 'S') {
            *state = &steps;  // unfinished
            return;
        }
        // A null state tells the writer that the expansion is complete; left non-null, it would
        // count as unfinished.
        if (state)
            *state = nullptr;
        TArray<uint8_t> out(bytes);
        // With 3 bytes, out[0] takes p[2], out[1] takes p[1] and out[2] takes p[0].
        for (uint32_t i = 0; i < bytes; ++i)
            out[i] = p[bytes - 1 - i];
        *newData = static_cast<TArray<uint8_t>&&>(out);
    }
    // The state is just the address of the steps counter, not an allocation, so there is nothing
    // to release.
    static void Free(void*) { ++frees; }
};
const FcExpansion EXPANSION = {Expand::Check, Expand::Step, Expand::Free};

Bytes Reversed(Bytes b) { return Bytes(b.rbegin(), b.rend()); }

// Owns the archive and the writer's running state for one test. The archive must be open before
// Start and stay open until Stop, because the writer keeps m_file without taking a reference.
class FcArchiveTest : public ::testing::Test {
protected:
    FcArchiveTest() : m_dir(L"vh_fcarchive_test") {}
    void SetUp() override {
        Calls::Reset();
        Expand::steps = Expand::frees = 0;
        // Static because the writer keeps the pointer, and installed before any Start as the hook
        // interface requires.
        static const FcWriterTestHooks hooks = {true};
        FcWriterSetTestHooks(&hooks);
        Open();
    }
    // The order matters: the writer is stopped while the archive is still open, since its final
    // passes may park files there. Freeing the dependency data last keeps a manifest loaded by one
    // test from reaching the next.
    void TearDown() override {
        if (m_started)
            Stop();
        Close();
        FcWriterSetTestHooks(nullptr);
        FcDepFreeAll();
    }
    void Open() {
        m_archive = ArchiveOpen(m_dir.At(L"data.vha").c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE);
        ASSERT_TRUE(m_archive);
        m_file = FileHandleGetExeFile(m_archive);
    }
    void Close() {
        if (m_archive)
            HandleClose(m_archive);
        m_archive = nullptr;
    }
    // The timer context can be null because the manualTimer hook keeps the writer from making an
    // exe timer.
    void Start(const FcExpansion* expansion = nullptr) {
        FcWriterStart(m_file, &CALLS, expansion, nullptr);
        m_started = true;
    }
    void Stop() {
        IFcWriterSetClientContext(nullptr);
        FcWriterStop();
        m_started = false;
    }

    // Writes to the archive behind the writer's back, to set up content from an earlier session.
    // The opened value filled in by the write is handed on to the close.
    void Put(uint32_t id, const Bytes& content, uint32_t stream = 0, uint32_t flags = 0) {
        uint32_t opened = 0;
        ASSERT_TRUE(ExeArchiveStreamWrite(m_file, id, stream, content.data(),
                                          (uint32_t)content.size(), flags, &opened));
        ExeArchiveCloseStream(m_file, id, stream, &opened);
    }
    // Makes id a second name for the content of existing, as a base id is for its current file id.
    void Link(uint32_t id, uint32_t existing) {
        ASSERT_TRUE(ExeArchiveLinkFile(m_file, id, existing));
    }
    // The content of stream 0 of id, or "none".
    std::string Read(uint32_t id, uint32_t stream = 0) {
        if (!ExeArchiveFindStream(m_file, id, stream))
            return "none";
        uint32_t opened = 0;
        // A stream that exists but cannot be opened gives a different text from a missing one, so
        // a check for "none" does not pass by accident.
        if (!ExeArchiveStreamOpen(m_file, id, stream, FILE_OPEN_READ, &opened))
            return "unreadable";
        uint32_t bytes = 0;
        const void* data = ExeArchiveStreamLock(m_file, id, stream, &bytes);
        // The bytes are copied out before the locked buffer is freed.
        std::string out((const char*)data, bytes);
        ExeFileFreeBuffer(data);
        ExeArchiveCloseStream(m_file, id, stream, &opened);
        return out;
    }
    static std::string Str(const Bytes& b) { return std::string(b.begin(), b.end()); }
    bool Exists(uint32_t id) {
        uint32_t lo, hi;
        return ExeArchiveGetIdRange(m_file, id, &lo, &hi);
    }
    // Background passes until the writer is idle; a stream being read
    // makes the timer come back at once, and the read ends on the exe
    // layer's workers, which a busy machine may not run for a while: the
    // wait is for the idle answer, not for a number of passes. The
    // minute is only there so that a writer that never idles fails the
    // test rather than hanging it.
    void RunBackground() {
        const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        for (unsigned pass = 0; IFcWriterTimer() != 255; ++pass) {
            // A failed assertion leaves only this helper; the calling test goes on with its own
            // checks.
            ASSERT_LT(std::chrono::steady_clock::now(), until) << "the writer never became idle";
            // The first 1000 passes sleep for 0, so short reads cost little; after that each pass
            // sleeps for 1, to leave the workers room.
            ThreadSleep(pass < 1000 ? 0 : 1);
        }
    }
    // Sends the content uncompressed, which is expressed by equal output and compressed sizes and
    // a delta base of 0. The data is built as a separate array because the writer moves it away.
    // The file must have been queried first.
    void DeliverWhole(uint32_t fileId, const Bytes& content) {
        TArray<uint8_t> data(content.data(), (unsigned)content.size());
        FcWriterDeliver(fileId, 0, Checksum(content, fileId), (uint32_t)content.size(),
                        (uint32_t)content.size(), &data);
    }
    // Returns the delta base, or 0 when the file is stored. As 0 also means that the whole file is
    // needed, a test that must tell these apart passes stored. The initial 0xFFFFFFFF makes a
    // delta base that was never written show up as a mismatch.
    uint32_t Query(unsigned priority, uint32_t fileId, uint32_t baseId, bool* stored = nullptr) {
        uint32_t delta = 0xFFFFFFFF;
        bool pending = true;
        const bool s = FcWriterQuery(priority, fileId, baseId, &delta, &pending);
        if (stored)
            *stored = s;
        return s ? 0 : delta;
    }

    vhtest::TempDir m_dir;
    HArchive m_archive = nullptr;
    CFileRecord* m_file = nullptr;
    bool m_started = false;
};

TEST_F(FcArchiveTest, DeltaAgainstTheDemotedOldVersion) {
    const Bytes v500 = Content(6000, 1);
    Bytes v501 = v500;
    // Changes at most 62 of the 6000 bytes, so the two versions stay alike enough for a small
    // delta.
    for (size_t i = 0; i < v501.size(); i += 97)
        v501[i] = 'Z';
    Put(500, v500);
    Link(9000, 500);
    Start();

    // The query demotes 500 and the base to their old-version ids and
    // offers 500 as the delta base.
    EXPECT_EQ(Query(1, 501, 9000), 500u);
    EXPECT_FALSE(Exists(500));
    EXPECT_FALSE(Exists(9000));
    EXPECT_EQ(Read(500 | ARCHIVE_OLD), Str(v500));
    EXPECT_EQ(Read(9000 | ARCHIVE_OLD), Str(v500));

    Bytes delta(v501.size());
    uint32_t deltaBytes = 0;
    CmpCompress(delta.data(), &deltaBytes, v501.data(), (uint32_t)v501.size(), v500.data(),
                (uint32_t)v500.size(), 0);
    // The delta must be smaller than the file, since equal sizes are how an uncompressed file is
    // delivered.
    ASSERT_LT(deltaBytes, v501.size());
    TArray<uint8_t> data(delta.data(), deltaBytes);
    // The checksum covers the finished content of 501, not the delta bytes.
    FcWriterDeliver(501, 500, Checksum(v501, 501), (uint32_t)v501.size(), deltaBytes, &data);
    RunBackground();

    EXPECT_TRUE(Calls::failed.empty());
    EXPECT_EQ(Read(501), Str(v501));
    EXPECT_EQ(Read(9000), Str(v501));
    // Every old version is gone.
    EXPECT_FALSE(Exists(500 | ARCHIVE_OLD));
    EXPECT_FALSE(Exists(9000 | ARCHIVE_OLD));
    EXPECT_FALSE(Exists(500));
    EXPECT_EQ(FcWriterCount(), 0u);
    bool stored = false;
    Query(1, 501, 9000, &stored);
    EXPECT_TRUE(stored);
    EXPECT_TRUE(FcWriterIsStored(501, 9000));
}

TEST_F(FcArchiveTest, OldVersionLookupKeepsOnlyUsableVersions) {
    struct Case {
        const char* name;
        bool newer;         // the archive holds a newer version than asked
        uint32_t expected;  // delta base
    };
    const Case cases[] = {
        {"older version", false, 600},
        {"newer version", true, 0},
    };
    Start();
    uint32_t base = 20000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // For base 20000 the archive holds 20600 and 20650 is asked for, so 20600 serves as delta
        // base. For base 20001 it holds 20701 against 20651, which is newer and therefore
        // unusable.
        const uint32_t held = c.newer ? 700 + base : 600 + base;
        Put(held, Content(100, base));
        Link(base, held);
        EXPECT_EQ(Query(0, 650 + base, base), c.expected ? c.expected + base : 0);
        EXPECT_FALSE(Exists(base));
        // The older version is kept under its old-version id; the newer one is not kept there.
        EXPECT_EQ(Exists(held | ARCHIVE_OLD), !c.newer);
        ++base;
    }
    // A base and a file id at or below 8191 follow the same rules.
    Put(3000, Content(10, 3));
    Link(4200, 3000);
    EXPECT_EQ(Query(0, 3001, 4200), 3000u);
}

TEST_F(FcArchiveTest, FailedChecksumReportsAndAWholeFileStores) {
    const Bytes v500 = Content(3000, 4);
    const Bytes v501 = Content(3000, 5);
    Put(500, v500);
    Link(9000, 500);
    Start();
    ASSERT_EQ(Query(2, 501, 9000), 500u);
    // A delta against the wrong content fails its checksum.
    Bytes delta(v501.size());
    uint32_t deltaBytes = 0;
    const Bytes other = Content(3000, 6);
    CmpCompress(delta.data(), &deltaBytes, v501.data(), (uint32_t)v501.size(), other.data(),
                (uint32_t)other.size(), 0);
    TArray<uint8_t> data(delta.data(), deltaBytes);
    FcWriterDeliver(501, 500, Checksum(v501, 501), (uint32_t)v501.size(), deltaBytes, &data);
    RunBackground();
    ASSERT_EQ(Calls::failed.size(), 1u);
    EXPECT_EQ(Calls::failed[0], std::make_pair(501u, 9000u));
    EXPECT_EQ(Read(501), "none");

    // Whole files: one with a wrong checksum fails, the right one stores.
    TArray<uint8_t> bad(v501.data(), (unsigned)v501.size());
    // The content is right, but the checksum was made for id 502, so the file id alone causes this
    // failure.
    FcWriterDeliver(501, 0, Checksum(v501, 502), (uint32_t)v501.size(), (uint32_t)v501.size(),
                    &bad);
    RunBackground();
    EXPECT_EQ(Calls::failed.size(), 2u);
    // No new query is needed: the record outlives a failure and accepts another delivery.
    DeliverWhole(501, v501);
    RunBackground();
    EXPECT_EQ(Calls::failed.size(), 2u);
    EXPECT_EQ(Read(9000), Str(v501));
    EXPECT_FALSE(Exists(500 | ARCHIVE_OLD));
}

TEST_F(FcArchiveTest, DamagedParkedStreamsAreDeletedAndRequestedAgain) {
    const Bytes content = Content(40, 9);
    TArray<uint8_t> good;
    FcParkBuild(&good, content.data(), (uint32_t)content.size(), Checksum(content, 1), 40, 0);
    Bytes longer(good.Ptr(), good.Ptr() + good.Count());
    longer[longer.size() - 8] = 200;  // output bytes: more than the stream holds
    struct Case {
        const char* name;
        Bytes stream;
    };
    const Case cases[] = {
        {"12 bytes", Bytes(12, 0)},
        {"trailer announces more than it holds", longer},
    };
    Start();
    uint32_t fileId = 700;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Calls::Reset();
        Put(fileId, c.stream, FC_PARK_STREAM, 1);
        uint32_t delta = 0;
        bool pending = false;
        // The query reports the parked data as pending although it is damaged; the damage comes to
        // light in the background pass.
        EXPECT_FALSE(FcWriterQuery(1, fileId, fileId + 10000, &delta, &pending));
        EXPECT_TRUE(pending);
        RunBackground();
        ASSERT_EQ(Calls::failed.size(), 1u);
        EXPECT_EQ(Calls::failed[0].first, fileId);
        EXPECT_FALSE(Exists(fileId));
        ++fileId;
    }
}

TEST_F(FcArchiveTest, FilesBelowTheThresholdAreParkedAndSurviveARestart) {
    const Bytes content = Content(5000, 11);
    Start();
    // The file is queried at priority 1, which is below 2, so its pass parks it instead of storing
    // it.
    FcWriterSetMode(2, false);
    Query(1, 801, 10801);
    DeliverWhole(801, content);
    RunBackground();
    EXPECT_EQ(Read(801), "none");
    EXPECT_NE(Read(801, FC_PARK_STREAM), "none");
    Stop();
    Close();

    Open();
    // No threshold is set after the restart, so the test relies on a fresh start processing
    // priority 1 files.
    Start();
    uint32_t delta = 0;
    bool pending = false;
    EXPECT_FALSE(FcWriterQuery(1, 801, 10801, &delta, &pending));
    EXPECT_TRUE(pending);
    RunBackground();
    EXPECT_EQ(Read(801), Str(content));
    EXPECT_EQ(Read(10801), Str(content));
    EXPECT_FALSE(ExeArchiveFindStream(m_file, 801, FC_PARK_STREAM));
    EXPECT_TRUE(Calls::failed.empty());
}

TEST_F(FcArchiveTest, ExpansionOnTheClientContextAndItsQuit) {
    int client = 0;
    Start(&EXPANSION);
    // The address of a local serves as a unique non-null value; the writer only keeps and compares
    // it.
    IFcWriterSetClientContext(reinterpret_cast<EventContext*>(&client));
    Bytes plain = Content(300, 1);
    plain[0] = 'P';
    Bytes onClient = Content(300, 2);
    onClient[0] = 'C';
    Bytes stepwise = Content(300, 3);
    stepwise[0] = 'S';
    Bytes waiting = Content(300, 4);
    waiting[0] = 'C';
    for (uint32_t id : {901u, 902u, 903u, 904u})
        Query(1, id, id + 20000);
    DeliverWhole(901, plain);
    DeliverWhole(902, onClient);
    DeliverWhole(903, stepwise);
    DeliverWhole(904, waiting);
    RunBackground();
    // The plain file is expanded in the background; the others moved to the
    // foreground queue.
    EXPECT_EQ(Read(901), Str(Reversed(plain)));
    unsigned priority = 0, queue = 9;
    ASSERT_TRUE(IFcWriterGetRecord(902, &priority, &queue));
    EXPECT_EQ(queue, 0u);

    EXPECT_TRUE(FcWriterForegroundPass());
    EXPECT_EQ(Read(902), Str(Reversed(onClient)));
    // With the defer flag the expansion may stop part-way: one pass begins
    // it, the next ends it.
    FcWriterSetMode(0, true);
    // The pass runs a step but returns false, because the unfinished record stays in the queue.
    EXPECT_FALSE(FcWriterForegroundPass());
    EXPECT_EQ(Read(903), "none");
    EXPECT_TRUE(FcWriterForegroundPass());
    EXPECT_EQ(Read(903), Str(Reversed(stepwise)));

    // The quit parks what still waits for the client context, and later
    // files that need it are parked instead of processed.
    FcWriterOnQuit();
    EXPECT_EQ(Read(904), "none");
    EXPECT_NE(Read(904, FC_PARK_STREAM), "none");
    Bytes later = Content(300, 5);
    later[0] = 'C';
    Query(1, 905, 20905);
    DeliverWhole(905, later);
    RunBackground();
    EXPECT_EQ(Read(905), "none");
    EXPECT_NE(Read(905, FC_PARK_STREAM), "none");
    // Parked files no longer occupy a record, so both queues are empty.
    EXPECT_EQ(FcWriterCount(), 0u);
}

TEST_F(FcArchiveTest, ExpansionErrorReportsTheFile) {
    Start(&EXPANSION);
    Bytes bad = Content(100, 7);
    bad[0] = 'E';
    Query(1, 950, 20950);
    // The checksum is correct, so the report can only come from the expansion's error.
    DeliverWhole(950, bad);
    RunBackground();
    ASSERT_EQ(Calls::failed.size(), 1u);
    EXPECT_EQ(Calls::failed[0], std::make_pair(950u, 20950u));
    EXPECT_EQ(Read(950), "none");
}

TEST_F(FcArchiveTest, ANewManifestDropsBasesWithTheirOldVersions) {
    const Bytes oldManifest = Manifest({{10001, 20001}, {10002, 20002}});
    const Bytes newManifest = Manifest({{10001, 20001}});
    Put(100, oldManifest);
    Link(FC_BASE_MANIFEST, 100);
    Put(10001, Content(10, 1));
    Link(20001, 10001);
    Put(10002, Content(10, 2));
    Link(20002, 10002);
    // Gives base 20002 an old version besides its current one, to show that dropping the base
    // removes both.
    Put(10000 | ARCHIVE_OLD, Content(10, 3));
    Link(20002 | ARCHIVE_OLD, 10000 | ARCHIVE_OLD);
    Start();
    EXPECT_EQ(Query(2, 101, FC_BASE_MANIFEST), 100u);
    DeliverWhole(101, newManifest);
    RunBackground();
    ASSERT_EQ(Calls::manifests.size(), 1u);
    EXPECT_EQ(Calls::manifests[0], newManifest);
    EXPECT_EQ(Read(FC_BASE_MANIFEST), Str(newManifest));
    EXPECT_TRUE(Exists(10001));
    EXPECT_TRUE(Exists(20001));
    // The ids cover the dropped base, its current and old files, and the replaced manifest 100
    // itself.
    for (uint32_t id : {10002u, 20002u, 10002u | ARCHIVE_OLD, 20002u | ARCHIVE_OLD, 10000u | ARCHIVE_OLD, 100u | ARCHIVE_OLD})
        EXPECT_FALSE(Exists(id)) << std::hex << id;
    EXPECT_TRUE(Calls::fatal.empty());

    // A manifest the API cannot read goes to the fatal report.
    Calls::manifestResult = 2;
    Query(2, 102, FC_BASE_MANIFEST);
    // The error comes from manifestResult, whatever these bytes hold.
    DeliverWhole(102, Bytes(8, 1));
    RunBackground();
    EXPECT_EQ(Calls::fatal, std::vector<unsigned>{2});
}

TEST_F(FcArchiveTest, ApplyingAManifestDemotesOtherVersionsAboveTheReservedBases) {
    // The archive holds 500 for 9000 (manifest: 600), 550 for 5000
    // (manifest: 650, but a reserved base) and 700 for 9100 (current).
    Put(500, Content(10, 1));
    Link(9000, 500);
    Put(550, Content(10, 2));
    Link(5000, 550);
    Put(9700, Content(10, 3));
    Link(9100, 9700);
    const Bytes manifest = Manifest({{600, 9000}, {650, 5000}, {9700, 9100}});
    ASSERT_EQ(FcDepLoad((unsigned)manifest.size(), manifest.data()), FCDEP_OK);
    Start();
    // The base id decides, not the file id: 500 is demoted through base 9000, while 550 stays
    // because base 5000 is not above 8191.
    FcWriterApplyManifest();
    EXPECT_FALSE(Exists(9000));
    EXPECT_FALSE(Exists(500));
    EXPECT_TRUE(Exists(9000 | ARCHIVE_OLD));
    EXPECT_TRUE(Exists(500 | ARCHIVE_OLD));
    EXPECT_TRUE(Exists(5000));
    EXPECT_TRUE(Exists(550));
    EXPECT_TRUE(Exists(9100));
    EXPECT_TRUE(Exists(9700));
}

TEST_F(FcArchiveTest, QueryRaisesARecordAndItsDependencies) {
    const Bytes manifest = Manifest({{31000, 21000}, {31001, 21001, 21000}});
    ASSERT_EQ(FcDepLoad((unsigned)manifest.size(), manifest.data()), FCDEP_OK);
    Start();
    Query(0, 31000, 21000);
    Query(0, 31001, 21001);
    // The manifest makes base 21001 depend on 21000, so raising 31001 to priority 2 must raise
    // 31000 from 0 as well.
    Query(2, 31001, 21001);
    unsigned priority = 0, queue = 0;
    ASSERT_TRUE(IFcWriterGetRecord(31000, &priority, &queue));
    EXPECT_EQ(priority, 2u);
    FcWriterLowerAll();
    ASSERT_TRUE(IFcWriterGetRecord(31001, &priority, &queue));
    EXPECT_EQ(priority, 0u);
}

}  // namespace
