#include "base/rtl/exe/exearchive.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "base/compress/cmpapi.h"
#include "base/os/exe.h"
#include "base/os/osfile.h"
#include "base/rtl/exe/archivecrashchild.h"
#include "base/rtl/exe/exearchivefmt.h"
#include "base/rtl/exe/exearchivetrailer.h"
#include "base/rtl/exe/filetable.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "testsupport/archivefixture.h"
#include "testsupport/fakeexefile.h"
#include "testsupport/logcapture.h"
#include "testsupport/tempdir.h"
#include "testsupport/vh_test.h"

#include "base/rtl/exe/exearchive_test_image.inc"

namespace {

using Bytes = std::vector<uint8_t>;
// file id -> stream -> content
using Contents = std::map<uint32_t, std::map<uint32_t, Bytes>>;

Bytes Noise(uint32_t seed, uint32_t size) {
    Bytes data(size);
    uint32_t x = seed * 2246822519u + 7;
    for (uint32_t i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        data[i] = (uint8_t)(x >> 16);
    }
    return data;
}

// Text-like content that compresses well.
Bytes Text(uint32_t seed, uint32_t size) {
    static const char WORDS[] = "the archive keeps every stream of every file ";
    Bytes data(size);
    for (uint32_t i = 0; i < size; ++i)
        data[i] = (uint8_t)WORDS[(i + seed * 7) % (sizeof(WORDS) - 1)] + (uint8_t)((i / 97 + seed) % 3 == 0);
    return data;
}

// A closed archive's last request may still hold the file's handle for a
// moment after its record is gone (the worker drops it after the
// notification); direct disk access retries a sharing violation until then.
template <class Access>
uint32_t RetryWhileInUse(Access access) {
    uint32_t result = access();
    for (unsigned tries = 0; result == OS_FILE_IN_USE && tries < 5000; ++tries) {
        ThreadSleep(1);
        result = access();
    }
    return result;
}

Bytes ReadDisk(const std::wstring& path) {
    TArray<uint8_t> bytes;
    EXPECT_EQ(RetryWhileInUse([&] { return OsReadWholeFile(path.c_str(), 0x10000000, &bytes); }), 0u);
    return Bytes(bytes.Ptr(), bytes.Ptr() + bytes.Count());
}

void WriteDisk(const std::wstring& path, const Bytes& bytes) {
    ASSERT_EQ(RetryWhileInUse([&] {
                  return OsWriteWholeFile(path.c_str(), bytes.data(), (uint32_t)bytes.size());
              }),
              0u);
}

using vhtest::CloseAndSettle;

bool Store(HArchive archive, uint32_t fileId, uint32_t stream, const Bytes& data) {
    HFile file = ArchiveOpenFile(archive, fileId, stream, FILE_OPEN_WRITE);
    if (!file)
        return false;
    static const uint8_t NOTHING_TO_WRITE = 0;
    const bool ok = FileHandleWrite(file, data.empty() ? &NOTHING_TO_WRITE : data.data(), (unsigned)data.size());
    HandleClose(file);
    return ok;
}

// The content of a stream; false when it cannot be opened. A corrupt stream
// reads as 0 bytes.
bool Load(HArchive archive, uint32_t fileId, uint32_t stream, Bytes* out) {
    HFile file = ArchiveOpenFile(archive, fileId, stream, FILE_OPEN_READ);
    if (!file)
        return false;
    unsigned bytes = 0;
    const uint8_t* data = static_cast<const uint8_t*>(FileHandleLock(file, &bytes));
    out->assign(data, data + bytes);
    FileHandleUnlock(file, data);
    HandleClose(file);
    return true;
}

// Every stream 0..3 of every id in ids that the archive holds.
Contents ReadAll(HArchive archive, const std::vector<uint32_t>& ids) {
    Contents contents;
    for (uint32_t id : ids) {
        for (uint32_t stream = 0; stream < 4; ++stream) {
            Bytes data;
            if (Load(archive, id, stream, &data))
                contents[id][stream] = data;
        }
    }
    return contents;
}

HArchive OpenArchive(const std::wstring& path, uint32_t* error = nullptr) {
    return ArchiveOpen(path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, error);
}

// Raw views of an archive image.
struct Image {
    Bytes bytes;

    ArchiveHeader Header() const {
        ArchiveHeader header;
        std::memcpy(&header, bytes.data(), sizeof(header));
        return header;
    }
    std::vector<MftEntry> Mft() const {
        const ArchiveHeader header = Header();
        std::vector<MftEntry> entries(header.mftBytes / sizeof(MftEntry));
        std::memcpy(entries.data(), bytes.data() + header.mftOffset, header.mftBytes);
        return entries;
    }
    void SetMft(std::vector<MftEntry> entries) {
        entries[INDEX_MFT].crc = ArchiveMftChecksum(entries.data(), (uint32_t)entries.size());
        std::memcpy(bytes.data() + Header().mftOffset, entries.data(), entries.size() * sizeof(MftEntry));
    }
    std::vector<DirectoryEntry> Directory() const {
        const MftEntry dir = Mft()[INDEX_DIRECTORY];
        std::vector<DirectoryEntry> slots(dir.alloc.size / sizeof(DirectoryEntry));
        std::memcpy(slots.data(), bytes.data() + dir.alloc.offset, dir.alloc.size);
        return slots;
    }
    void SetDirectory(const std::vector<DirectoryEntry>& slots) {
        std::vector<MftEntry> entries = Mft();
        const uint32_t size = (uint32_t)(slots.size() * sizeof(DirectoryEntry));
        ASSERT_EQ(size, entries[INDEX_DIRECTORY].alloc.size);
        std::memcpy(bytes.data() + entries[INDEX_DIRECTORY].alloc.offset, slots.data(), size);
        entries[INDEX_DIRECTORY].crc = CrcCompute(0, slots.data(), size);
        SetMft(entries);
    }
    // The MFT index of a file's stream, found through the directory.
    uint32_t StreamIndex(uint32_t fileId, uint32_t stream) const {
        const std::vector<MftEntry> entries = Mft();
        for (const DirectoryEntry& slot : Directory()) {
            if (slot.fileId != fileId)
                continue;
            for (uint32_t i = slot.mftIndex; i; i = entries[i].alloc.nextStream) {
                if (entries[i].alloc.stream == stream)
                    return i;
            }
        }
        return 0;
    }
};

class ArchiveTest : public testing::Test {
protected:
    std::wstring Path(const wchar_t* name) const { return m_dir.At(name); }
    vhtest::TempDir m_dir{L"vh_archive_test"};
};

// Finds a content of size bytes that the compressor turns into exactly
// compressedBytes bytes: a noise prefix of varying length followed by text.
bool FindContent(uint32_t size, uint32_t compressedBytes, Bytes* out) {
    std::vector<uint8_t> output(size);
    for (uint32_t unit = 1; unit <= 24; ++unit) {
        for (uint32_t noise = 0; noise <= size; ++noise) {
            Bytes data = Noise(unit, size);
            for (uint32_t i = noise; i < size; ++i)
                data[i] = data[noise + (i - noise) % unit];
            uint32_t got = 0;
            CmpCompress(output.data(), &got, data.data(), size, nullptr, 0, 0);
            if (got == compressedBytes) {
                *out = data;
                return true;
            }
        }
    }
    return false;
}

}  // namespace

// ---------------------------------------------------------------------------
// Storing streams: compressed with the 8-byte trailer when that gains 8
// bytes or more, else unchanged.

TEST_F(ArchiveTest, StreamsAreStoredCompressedWithTheTrailerOnlyWhenItGainsEightBytes) {
    struct Case {
        const char* name;
        uint32_t compressed;  // what the compressor makes of the 100 bytes
        uint32_t flags;       // ExeArchiveStreamWrite flags
        uint32_t storedBytes;
        bool trailer;
    };
    const Case cases[] = {
        {"60 bytes: compressed", 60, 0, 68, true},
        {"92 bytes: a gain of exactly 8", 92, 0, 100, true},
        {"96 bytes: a gain below 8", 96, 0, 100, false},
        {"stored on request", 60, 1, 100, false},
        {"does not compress", 100, 0, 100, false},
    };
    const std::wstring path = Path(L"store.vha");
    std::map<uint32_t, Bytes> written;
    HArchive archive = OpenArchive(path);
    ASSERT_TRUE(archive);
    CFileRecord* record = FileHandleGetExeFile(archive);
    uint32_t id = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes content;
        ASSERT_TRUE(FindContent(100, c.compressed, &content));
        uint32_t opened = 0;
        EXPECT_TRUE(ExeArchiveStreamWrite(record, id, 0, content.data(), 100, c.flags, &opened));
        EXPECT_EQ(opened, 1u);
        ExeArchiveCloseStream(record, id, 0, &opened);
        written[id++] = content;
    }
    CloseAndSettle(archive);

    const Image image{ReadDisk(path)};
    const Bytes& disk = image.bytes;
    const std::vector<MftEntry> entries = image.Mft();
    id = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t index = image.StreamIndex(id, 0);
        ASSERT_NE(index, 0u);
        const MftAlloc& entry = entries[index].alloc;
        EXPECT_EQ(entry.size, c.storedBytes);
        EXPECT_EQ(entry.extraBytes, c.trailer ? 8u : 0u);
        ASSERT_LE(entry.offset + entry.size, disk.size());
        const uint8_t* stored = disk.data() + entry.offset;
        if (c.trailer) {
            // The record: 8 bytes long, tag 0x8001, the content's size.
            const uint8_t expected[8] = {0x08, 0x00, 0x01, 0x80, 100, 0, 0, 0};
            EXPECT_EQ(Bytes(stored + c.storedBytes - 8, stored + c.storedBytes), Bytes(expected, expected + 8));
        } else {
            EXPECT_EQ(Bytes(stored, stored + 100), written[id]);
        }
        ++id;
    }

    archive = OpenArchive(path);
    ASSERT_TRUE(archive);
    for (const auto& [fileId, content] : written) {
        Bytes data;
        ASSERT_TRUE(Load(archive, fileId, 0, &data));
        EXPECT_EQ(data, content) << "file " << fileId;
    }
    CloseAndSettle(archive);
}

// ---------------------------------------------------------------------------
// The road of one file: id paths on the default archive, reads on the
// workers, CRC checks, commits.

TEST_F(ArchiveTest, IdPathsOnTheDefaultArchive) {
    const std::wstring path = Path(L"default.vha");
    const Bytes text = Text(3, 20000);
    const Bytes noise = Noise(4, 3000);
    {
        HArchive archive = OpenArchive(path);
        ASSERT_TRUE(archive);
        ArchiveSetDefault(archive);
        wchar_t idPath[4];
        FileIdToPath(0x1234, idPath);
        HFile file = FileHandleOpen(idPath, FILE_OPEN_WRITE);
        ASSERT_TRUE(file);
        EXPECT_TRUE(FileHandleWrite(file, text.data(), (unsigned)text.size()));
        HandleClose(file);
        FileIdStreamToPath(0x1234, 2, idPath);
        file = FileHandleOpen(idPath, FILE_OPEN_WRITE);
        ASSERT_TRUE(file);
        EXPECT_TRUE(FileHandleWrite(file, noise.data(), (unsigned)noise.size()));
        HandleClose(file);

        // Missing ids.
        uint32_t error = 0;
        FileIdToPath(0x999, idPath);
        EXPECT_EQ(FileHandleOpen(idPath, FILE_OPEN_READ, &error), nullptr);
        EXPECT_EQ(error, (uint32_t)FILE_ERROR_NOT_FOUND);
        error = 0;
        EXPECT_FALSE(FileDeletePath(idPath, &error));
        EXPECT_EQ(error, (uint32_t)FILE_ERROR_NOT_FOUND);
        ArchiveSetDefault(nullptr);
        CloseAndSettle(archive);
    }
    // What was written is durable: a new open of the file holds it.
    HArchive archive = OpenArchive(path);
    ASSERT_TRUE(archive);
    ArchiveSetDefault(archive);
    wchar_t idPath[4];
    FileIdToPath(0x1234, idPath);
    HFile first = FileHandleOpen(idPath, FILE_OPEN_READ);
    HFile second = FileHandleOpen(idPath, FILE_OPEN_READ);  // shares the read
    ASSERT_TRUE(first && second);
    unsigned bytes = 0;
    const void* data = FileHandleLock(first, &bytes);
    EXPECT_TRUE(FileHandleIsLoaded(first));
    EXPECT_EQ(Bytes((const uint8_t*)data, (const uint8_t*)data + bytes), text);
    FileHandleUnlock(first, data);
    HandleClose(first);
    data = FileHandleLock(second, &bytes);  // after the first opener closed
    EXPECT_EQ(Bytes((const uint8_t*)data, (const uint8_t*)data + bytes), text);
    FileHandleUnlock(second, data);
    HandleClose(second);
    FileIdStreamToPath(0x1234, 2, idPath);
    HFile streamTwo = FileHandleOpen(idPath, FILE_OPEN_READ);
    ASSERT_TRUE(streamTwo);
    data = FileHandleLock(streamTwo, &bytes);
    EXPECT_EQ(Bytes((const uint8_t*)data, (const uint8_t*)data + bytes), noise);
    FileHandleUnlock(streamTwo, data);
    HandleClose(streamTwo);

    // Opening a missing stream for reading and writing answers true.
    HFile writeOnly = ArchiveOpenFile(nullptr, 0x777, 0, FILE_OPEN_READ | FILE_OPEN_WRITE);
    EXPECT_TRUE(writeOnly);
    if (writeOnly)
        HandleClose(writeOnly);
    // An empty stream needs no read.
    EXPECT_TRUE(Store(nullptr, 0x55, 0, Bytes()));
    Bytes empty = {1};
    EXPECT_TRUE(Load(nullptr, 0x55, 0, &empty));
    EXPECT_TRUE(empty.empty());
    ArchiveSetDefault(nullptr);
    CloseAndSettle(archive);
}

TEST_F(ArchiveTest, AStreamWithABadCrcCostsItsFileAndNothingElse) {
    const std::wstring path = Path(L"crc.vha");
    Contents expected;
    {
        HArchive archive = OpenArchive(path);
        ASSERT_TRUE(archive);
        for (uint32_t id = 1; id <= 4; ++id) {
            expected[id][0] = Text(id, 1000 * id);
            expected[id][1] = Noise(id, 500);
            ASSERT_TRUE(Store(archive, id, 0, expected[id][0]));
            ASSERT_TRUE(Store(archive, id, 1, expected[id][1]));
        }
        CloseAndSettle(archive);
    }
    Image image{ReadDisk(path)};
    const uint32_t damaged = image.StreamIndex(2, 1);
    ASSERT_NE(damaged, 0u);
    image.bytes[image.Mft()[damaged].alloc.offset + 7] ^= 0x10;
    WriteDisk(path, image.bytes);

    {
        vhtest::LogCapture log;
        HArchive archive = OpenArchive(path);
        ASSERT_TRUE(archive);
        Bytes data = {1};
        EXPECT_TRUE(Load(archive, 2, 1, &data));
        EXPECT_TRUE(data.empty());
        EXPECT_EQ(log.Count(LOG_DIAGNOSTIC, L"File 0x2 stream 0x1 is corrupt"), 1u);
        CloseAndSettle(archive);
    }
    EXPECT_TRUE(Image{ReadDisk(path)}.Header().flags & ARCHIVE_FLAG_VERIFY);

    // The next open verifies every stream: file 2 goes whole, the rest stays.
    vhtest::LogCapture log;
    HArchive archive = OpenArchive(path);
    ASSERT_TRUE(archive);
    EXPECT_EQ(log.Count(LOG_WARNING, L"Repairing corrupt archive"), 1u);
    expected.erase(2);
    EXPECT_EQ(ReadAll(archive, {1, 2, 3, 4}), expected);
    CloseAndSettle(archive);
    EXPECT_FALSE(Image{ReadDisk(path)}.Header().flags & ARCHIVE_FLAG_VERIFY);
}

// A stream whose stored CRC is 0 is not tested on reading, so its trailer
// and its compressed bytes may be anything; none of them is trusted.
TEST_F(ArchiveTest, UntestedStreamsWithBadTrailersReadAsCorrupt) {
    struct Case {
        const char* name;
        uint32_t trailerBytes;
        uint8_t trailer[12];
        bool valid;  // the content is good compressed data and expands
    };
    const Case cases[] = {
        {"good compressed stream", 8, {0x08, 0x00, 0x01, 0x80, 0x00, 0x10, 0x00, 0x00}, true},
        {"expands to less than its size", 8, {0x08, 0x00, 0x01, 0x80, 0x10, 0x00, 0x00, 0x00}, false},
        {"a huge size", 8, {0x08, 0x00, 0x01, 0x80, 0xF0, 0xFF, 0xFF, 0xFF}, false},
        {"one byte above the limit", 8, {0x08, 0x00, 0x01, 0x80, 0x01, 0x00, 0x00, 0x10}, false},
        {"unknown mandatory tag", 8, {0x08, 0x00, 0x02, 0x80, 0x00, 0x10, 0x00, 0x00}, false},
        {"record head cut short", 6, {0x04, 0x00, 0x34, 0x12, 0x00, 0x00}, false},
        {"skipped record, stored content", 4, {0x04, 0x00, 0x34, 0x12}, true},
        {"zero-length record", 4, {0x00, 0x00, 0x34, 0x12}, false},
    };
    const Bytes content = Text(9, 4096);
    std::vector<uint8_t> packed(content.size());
    uint32_t packedBytes = 0;
    CmpCompress(packed.data(), &packedBytes, content.data(), 4096, nullptr, 0, 0);
    ASSERT_LT(packedBytes, 4000u);
    packed.resize(packedBytes);

    const std::wstring path = Path(L"trailer.vha");
    {
        HArchive archive = OpenArchive(path);
        ASSERT_TRUE(archive);
        CFileRecord* record = FileHandleGetExeFile(archive);
        uint32_t id = 1;
        for (const Case& c : cases) {
            // A compressed body for the 0x8001 cases, the text otherwise.
            Bytes stored = c.trailer[2] == 0x01 || c.trailer[2] == 0x02 ? packed : Bytes(content.begin(), content.begin() + 100);
            stored.insert(stored.end(), c.trailer, c.trailer + c.trailerBytes);
            uint32_t opened = 0;
            ASSERT_TRUE(ExeArchiveStreamWrite(record, id++, 0, stored.data(), (uint32_t)stored.size(), 1, &opened));
            ExeArchiveCloseStream(record, id - 1, 0, &opened);
        }
        CloseAndSettle(archive);
    }
    // Mark the trailers and clear the CRCs, as a writer that does not set
    // them could have stored them.
    Image image{ReadDisk(path)};
    std::vector<MftEntry> entries = image.Mft();
    uint32_t id = 1;
    for (const Case& c : cases) {
        const uint32_t index = image.StreamIndex(id++, 0);
        ASSERT_NE(index, 0u);
        entries[index].alloc.extraBytes = (uint16_t)c.trailerBytes;
        entries[index].crc = 0;
    }
    image.SetMft(entries);
    WriteDisk(path, image.bytes);

    HArchive archive = ArchiveOpen(path.c_str(), FILE_OPEN_READ);  // read only: no verify flag
    ASSERT_TRUE(archive);
    id = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vhtest::LogCapture log;
        Bytes data;
        ASSERT_TRUE(Load(archive, id, 0, &data));
        if (c.valid) {
            EXPECT_EQ(data, c.trailer[2] == 0x01 ? content : Bytes(content.begin(), content.begin() + 100));
        } else {
            EXPECT_TRUE(data.empty());
            EXPECT_EQ(log.Count(LOG_DIAGNOSTIC, L"File 0x" + std::to_wstring(id) + L" stream 0x0 is corrupt"), 1u);
        }
        ++id;
    }
    CloseAndSettle(archive);
}

// The size a trailer claims is what a caller allocates: it is bounded by
// what the compressor can pack into the stored bytes, so 20 bytes cannot
// claim 256 MiB.
TEST(ArchiveTrailer, SizeClaimsAreBoundedByTheStoredBytes) {
    auto stored = [](uint32_t contentBytes, uint32_t claim) {
        std::vector<uint8_t> bytes(contentBytes, 0x55);
        const uint8_t trailer[8] = {0x08, 0x00, 0x01, 0x80, (uint8_t)claim, (uint8_t)(claim >> 8),
                                    (uint8_t)(claim >> 16), (uint8_t)(claim >> 24)};
        bytes.insert(bytes.end(), trailer, trailer + 8);
        return bytes;
    };
    const uint32_t smallBound = (uint32_t)CmpMaxExpandedBytes(12);
    ASSERT_GT(smallBound, 12u);
    ASSERT_LT(smallBound, ARCHIVE_MAX_EXPANDED_BYTES);
    struct Case {
        uint32_t contentBytes;
        uint32_t claim;
        bool accepted;
    } cases[] = {
        {12, ARCHIVE_MAX_EXPANDED_BYTES, false},
        {12, smallBound + 1, false},
        {12, smallBound, true},
        {12, 12, true},
        {4, 100, false},  // no room for a block
        {400, ARCHIVE_MAX_EXPANDED_BYTES, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.contentBytes << " bytes claiming " << c.claim);
        const std::vector<uint8_t> bytes = stored(c.contentBytes, c.claim);
        uint32_t content = 0, expanded = 0;
        EXPECT_EQ(ArchiveDecodeStreamTrailer(bytes.data(), (uint32_t)bytes.size(), 8, &content, &expanded),
                  c.accepted);
        EXPECT_EQ(expanded, c.accepted ? c.claim : 0u);
    }
    // What the compressor really packs stays within the bound.
    for (uint32_t size : {1u << 16, 1u << 22}) {
        std::vector<uint8_t> zeros(size), packed(size);
        uint32_t packedBytes = 0;
        CmpCompress(packed.data(), &packedBytes, zeros.data(), size, nullptr, 0, 0);
        ASSERT_LT(packedBytes, size);
        EXPECT_GE(CmpMaxExpandedBytes(packedBytes), size) << packedBytes << " bytes";
    }
}

// Compression, the check of a stream read and its expansion run without the
// file-table lock.
struct WorkRecorder {
    static void Perturb(uint32_t point) {
        if (point != FILE_POINT_COMPRESS && point != FILE_POINT_EXPAND && point != FILE_POINT_CHECK)
            return;
        auto& seen = point == FILE_POINT_COMPRESS ? s_compress : point == FILE_POINT_EXPAND ? s_expand : s_check;
        ++seen;
        if (ExeFileLockIsHeld())
            ++s_underLock;
    }
    static inline std::atomic<int> s_compress{0}, s_expand{0}, s_check{0}, s_underLock{0};
};

TEST_F(ArchiveTest, StreamsAreCompressedCheckedAndExpandedOutsideTheLock) {
    WorkRecorder::s_compress = 0;
    WorkRecorder::s_expand = 0;
    WorkRecorder::s_check = 0;
    WorkRecorder::s_underLock = 0;
    static const ExeFileTestHooks HOOKS = {WorkRecorder::Perturb};
    ExeFileSetTestHooks(&HOOKS);
    const Bytes content = Text(3, 200000);
    {
        HArchive archive = OpenArchive(Path(L"work.vha"));
        ASSERT_TRUE(archive);
        ASSERT_TRUE(Store(archive, 1, 0, content));
        Bytes back;
        ASSERT_TRUE(Load(archive, 1, 0, &back));
        EXPECT_EQ(back, content);
        CloseAndSettle(archive);
    }
    ExeFileSetTestHooks(nullptr);
    EXPECT_EQ(WorkRecorder::s_compress.load(), 1);
    EXPECT_EQ(WorkRecorder::s_expand.load(), 1);
    EXPECT_GE(WorkRecorder::s_check.load(), 1);  // the stream's read (and those of the open)
    EXPECT_EQ(WorkRecorder::s_underLock.load(), 0);
}

// Progress procedures of a repair and of a copy are called without the
// file-table lock: one that opens and waits for another file works.
std::wstring g_sidePath;
unsigned g_sideReads = 0;

void ReadSideFile() {
    HFile file = FileHandleOpen(g_sidePath.c_str(), FILE_OPEN_READ);
    ASSERT_TRUE(file);
    unsigned bytes = 0;
    const void* data = FileHandleLock(file, &bytes);
    EXPECT_EQ(bytes, 5u);
    FileHandleUnlock(file, data);
    HandleClose(file);
    ++g_sideReads;
}

TEST_F(ArchiveTest, ProgressProceduresMayWaitOnFiles) {
    g_sidePath = Path(L"side.txt");
    WriteDisk(g_sidePath, {'h', 'e', 'l', 'l', 'o'});
    const std::wstring srcPath = Path(L"src.vha"), dstPath = Path(L"dst.vha");
    {
        HArchive archive = OpenArchive(srcPath);
        ASSERT_TRUE(archive);
        for (uint32_t id = 1; id <= 4; ++id)
            ASSERT_TRUE(Store(archive, id, 0, Text(id, 3000)));
        CloseAndSettle(archive);
    }
    // The verify flag makes the next open check every stream, with progress.
    Image image{ReadDisk(srcPath)};
    ArchiveHeader header = image.Header();
    header.flags |= ARCHIVE_FLAG_VERIFY;
    std::memcpy(image.bytes.data(), &header, sizeof(header));
    WriteDisk(srcPath, image.bytes);

    g_sideReads = 0;
    HArchive src = ArchiveOpen(srcPath.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr,
                               [](uint32_t, uint32_t) { ReadSideFile(); });
    ASSERT_TRUE(src);
    EXPECT_GT(g_sideReads, 0u);
    HArchive dst = OpenArchive(dstPath);
    ASSERT_TRUE(dst);
    TArray<FileListEntry> list;
    ExeArchiveGetFileList(FileHandleGetExeFile(src), &list);
    g_sideReads = 0;
    bool canceled = true;
    ExeArchiveCopyFiles(FileHandleGetExeFile(src), FileHandleGetExeFile(dst), &list,
                        [](void*, uint64_t, uint64_t) {
                            ReadSideFile();
                            return 1;
                        },
                        nullptr, &canceled);
    EXPECT_FALSE(canceled);
    EXPECT_EQ(g_sideReads, 4u);
    EXPECT_EQ(ReadAll(dst, {1, 2, 3, 4}), ReadAll(src, {1, 2, 3, 4}));
    CloseAndSettle(src);
    CloseAndSettle(dst);
}

// A second open of a path while the first is still reading the archive
// waits for it and shares its record: no sharing violation, no second record.
struct SecondOpen {
    static void Perturb(uint32_t point) {
        if (point == FILE_POINT_ENTERED && t_isSecond && !s_entered.exchange(true))
            s_enteredPromise.set_value();
    }
    static inline thread_local bool t_isSecond = false;
    static inline std::atomic<bool> s_entered{false};
    static inline std::promise<void> s_enteredPromise;
    static inline std::thread s_thread;
    static inline HArchive s_archive = nullptr;
    static inline uint32_t s_error = 0;
    static inline std::wstring s_path;
};

TEST_F(ArchiveTest, ASecondOpenDuringAnOpenSharesItsRecord) {
    SecondOpen::s_entered = false;
    SecondOpen::s_enteredPromise = std::promise<void>();
    SecondOpen::s_archive = nullptr;
    SecondOpen::s_error = 0;
    SecondOpen::s_path = Path(L"twice.vha");
    {
        HArchive archive = OpenArchive(SecondOpen::s_path);
        ASSERT_TRUE(archive);
        ASSERT_TRUE(Store(archive, 1, 0, Text(1, 3000)));
        CloseAndSettle(archive);
    }
    Image image{ReadDisk(SecondOpen::s_path)};
    ArchiveHeader header = image.Header();
    header.flags |= ARCHIVE_FLAG_VERIFY;
    std::memcpy(image.bytes.data(), &header, sizeof(header));
    WriteDisk(SecondOpen::s_path, image.bytes);

    static const ExeFileTestHooks HOOKS = {SecondOpen::Perturb};
    ExeFileSetTestHooks(&HOOKS);
    // The first progress call starts the second open and lets the first go
    // on only once the second has reached the file table.
    HArchive first = ArchiveOpen(SecondOpen::s_path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr,
                                 [](uint32_t, uint32_t) {
                                     if (SecondOpen::s_thread.joinable())
                                         return;
                                     std::future<void> entered = SecondOpen::s_enteredPromise.get_future();
                                     SecondOpen::s_thread = std::thread([] {
                                         SecondOpen::t_isSecond = true;
                                         SecondOpen::s_archive =
                                             ArchiveOpen(SecondOpen::s_path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE,
                                                         &SecondOpen::s_error);
                                     });
                                     EXPECT_EQ(entered.wait_for(std::chrono::seconds(60)), std::future_status::ready);
                                 });
    ASSERT_TRUE(SecondOpen::s_thread.joinable());
    SecondOpen::s_thread.join();
    ExeFileSetTestHooks(nullptr);
    ASSERT_TRUE(first);
    EXPECT_EQ(SecondOpen::s_error, 0u);
    ASSERT_TRUE(SecondOpen::s_archive);
    EXPECT_EQ(FileHandleGetExeFile(SecondOpen::s_archive), FileHandleGetExeFile(first));
    Bytes data;
    EXPECT_TRUE(Load(SecondOpen::s_archive, 1, 0, &data));
    EXPECT_EQ(data, Text(1, 3000));
    HandleClose(SecondOpen::s_archive);
    CloseAndSettle(first);
}

TEST_F(ArchiveTest, AReadErrorFailsTheOpenWithThatErrorAndTouchesNothing) {
    vhtest::FakeExeFiles fake;
    const std::wstring path = L"C:\\data\\game.vha";
    const Bytes image(NEW_ARCHIVE_IMAGE, NEW_ARCHIVE_IMAGE + sizeof(NEW_ARCHIVE_IMAGE));
    for (uint32_t flags : {(uint32_t)FILE_OPEN_READ, (uint32_t)(FILE_OPEN_READ | FILE_OPEN_WRITE)}) {
        SCOPED_TRACE(flags);
        fake.SetFile(path, image);
        fake.ClearCalls();
        fake.FailNext(vhtest::FakeExeFiles::READ, FILE_ERROR_IN_USE);
        uint32_t error = 0;
        EXPECT_EQ(ExeArchiveOpen(path.c_str(), flags, &error, nullptr), nullptr);
        EXPECT_EQ(error, (uint32_t)FILE_ERROR_IN_USE) << "the read's error, not 6";
        fake.CompleteAll();
        EXPECT_EQ(fake.Contents(path), image) << "never re-created";
        EXPECT_TRUE(fake.CallsOf({vhtest::FakeExeFiles::WRITE, vhtest::FakeExeFiles::FLUSH}).empty());

        // Without the failure the same file opens.
        CFileRecord* record = ExeArchiveOpen(path.c_str(), flags, &error, nullptr);
        ASSERT_TRUE(record);
        ExeArchiveRelease(record);
        fake.CompleteAll();
    }
    // A file that holds no archive: error 6 when it may not be created.
    fake.SetFile(path, Bytes(100, 0x41));
    uint32_t error = 0;
    EXPECT_EQ(ExeArchiveOpen(path.c_str(), FILE_OPEN_READ, &error, nullptr), nullptr);
    EXPECT_EQ(error, (uint32_t)FILE_ERROR_NOT_ARCHIVE);
    fake.CompleteAll();
}

// An archive large enough that the open reads its MFT and directory in
// several pieces (and whose writes were gathered into many runs) reopens
// with every file at its own content: a piece read to the wrong place or a
// run written at the wrong offset shows as a failed open or a wrong file.
TEST_F(ArchiveTest, AnArchiveReadInManyPiecesReopensWhole) {
    constexpr uint32_t FILES = 14000;  // an MFT of over 256 KiB
    const std::wstring path = Path(L"large.vha");
    HArchive archive = OpenArchive(path);
    ASSERT_TRUE(archive);
    ArchiveSetAutoFlush(archive, false);
    for (uint32_t id = 1; id <= FILES; ++id) {
        HFile file = ArchiveOpenFile(archive, id, 0, FILE_OPEN_WRITE);
        ASSERT_TRUE(file);
        const Bytes data = Text(id, 20 + id % 300);
        ASSERT_TRUE(FileHandleWrite(file, data.data(), (unsigned)data.size()));
        HandleClose(file);
    }
    ArchiveSetAutoFlush(archive, true);
    CloseAndSettle(archive);

    uint32_t error = 0;
    archive = OpenArchive(path, &error);
    ASSERT_TRUE(archive) << error;
    for (uint32_t id = 1; id <= FILES; id += id < 100 ? 1 : 97) {
        Bytes data;
        ASSERT_TRUE(Load(archive, id, 0, &data)) << id;
        EXPECT_EQ(data, Text(id, 20 + id % 300)) << id;
    }
    Bytes last;
    ASSERT_TRUE(Load(archive, FILES, 0, &last));
    EXPECT_EQ(last, Text(FILES, 20 + FILES % 300));
    CloseAndSettle(archive);
}

// A stream closed while its write is still queued is held by that write
// alone. Its file id may be deleted and the freed MFT index given to a new
// stream before the write completes: opens of the new stream must reach the
// new stream's own record and content, never the closed one's, and every
// record must still go with its last reference (the archive's disk file is
// closed in the end).
TEST_F(ArchiveTest, AClosedStreamWithItsWriteQueuedIsNotFoundUnderItsReusedIndex) {
    vhtest::FakeExeFiles fake;
    const std::wstring path = L"C:\\data\\game.vha";
    fake.SetFile(path, Bytes(NEW_ARCHIVE_IMAGE, NEW_ARCHIVE_IMAGE + sizeof(NEW_ARCHIVE_IMAGE)));
    HArchive archive = ArchiveOpen(path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE);
    ASSERT_TRUE(archive);
    fake.CompleteAll();
    const Bytes old = Text(1, 3000);
    const Bytes fresh = Text(2, 5000);

    ASSERT_TRUE(Store(archive, 2, 0, old));
    ASSERT_TRUE(ArchiveDeleteFile(archive, 2));
    HFile writer = ArchiveOpenFile(archive, 3, 0, FILE_OPEN_WRITE);
    ASSERT_TRUE(writer);
    ASSERT_TRUE(FileHandleWrite(writer, fresh.data(), (unsigned)fresh.size()));
    ASSERT_GT(fake.Pending(), 0u) << "the writes must still be queued";
    Bytes got;
    ASSERT_TRUE(Load(archive, 3, 0, &got));
    EXPECT_EQ(got.size(), fresh.size());
    EXPECT_TRUE(got == fresh) << "the new stream must read as its own content";

    fake.CompleteAll();
    HandleClose(writer);
    ASSERT_TRUE(Load(archive, 3, 0, &got));
    EXPECT_TRUE(got == fresh);
    EXPECT_FALSE(ArchiveFileExists(archive, 2, 0));
    fake.ClearCalls();
    HandleClose(archive);
    fake.CompleteAll();
    EXPECT_EQ(fake.CallsOf({vhtest::FakeExeFiles::CLOSE}).size(), 1u) << "a record was left behind";
}

// ---------------------------------------------------------------------------
// Damage on disk: each injection is followed by an open and a read of every
// file. Nothing crashes, and every file whose bytes are intact is read back
// whole; a file reads either right or not at all.

TEST_F(ArchiveTest, DamageInjectionsOnDisk) {
    const std::wstring path = Path(L"damage.vha");
    Contents expected;
    const std::vector<uint32_t> ids = {1, 2, 3, 4, 5, 6, 10, 11, 12};
    {
        // One commit with every file, then one that only adds a name: the
        // MFT of the first stays in the file before the current one.
        HArchive archive = OpenArchive(path);
        ASSERT_TRUE(archive);
        CloseAndSettle(archive);  // the new archive's first commit is done
        archive = OpenArchive(path);
        ASSERT_TRUE(archive);
        ArchiveSetAutoFlush(archive, false);
        auto store = [&](uint32_t id, uint32_t stream, const Bytes& data) {
            ASSERT_TRUE(Store(archive, id, stream, data));
            expected[id][stream] = data;
        };
        store(1, 0, Text(1, 5000));
        store(2, 0, Noise(2, 3000));
        store(2, 1, Text(2, 800));
        store(3, 0, Noise(3, 7000));
        store(4, 0, Text(4, 12000));
        store(5, 0, Noise(5, 100));
        store(6, 0, Noise(6, 2000));
        store(6, 3, Noise(7, 2000));
        store(10, 0, Noise(10, 1500));
        ASSERT_TRUE(ExeArchiveLinkFile(FileHandleGetExeFile(archive), 11, 10));
        expected[11] = expected[10];
        ArchiveSetAutoFlush(archive, true);
        ASSERT_TRUE(ExeArchiveLinkFile(FileHandleGetExeFile(archive), 12, 1));
        expected[12] = expected[1];
        CloseAndSettle(archive);
    }
    const Image built{ReadDisk(path)};

    struct Injection {
        const char* name;
        void (*damage)(Image* image);
        std::vector<uint32_t> lost;  // ids whose loss the damage explains
    };
    const Injection injections[] = {
        {"bad header CRC", [](Image* image) { image->bytes[9] ^= 0x01; }, {}},
        {"header overwritten", [](Image* image) { std::memset(image->bytes.data(), 0x5A, 32); }, {}},
        {"overwritten MFT",
         [](Image* image) {
             const ArchiveHeader header = image->Header();
             std::memset(image->bytes.data() + header.mftOffset, 0xEE, header.mftBytes);
         },
         {12}},  // the name the last commit added
        {"stream with a bad CRC",
         [](Image* image) { image->bytes[image->Mft()[image->StreamIndex(6, 3)].alloc.offset + 100] ^= 0x01; },
         {6}},
        {"duplicate directory id: a link's slot names the other id",
         [](Image* image) {
             std::vector<DirectoryEntry> slots = image->Directory();
             for (DirectoryEntry& slot : slots) {
                 if (slot.fileId == 11)
                     slot.fileId = 10;
             }
             image->SetDirectory(slots);
         },
         {11}},
    };
    for (const Injection& injection : injections) {
        SCOPED_TRACE(injection.name);
        Image image = built;
        injection.damage(&image);
        WriteDisk(path, image.bytes);
        HArchive archive = OpenArchive(path);
        ASSERT_TRUE(archive);
        const Contents got = ReadAll(archive, ids);
        CloseAndSettle(archive);
        for (const auto& [id, streams] : expected) {
            const bool mayLose = std::find(injection.lost.begin(), injection.lost.end(), id) != injection.lost.end();
            const auto it = got.find(id);
            if (it == got.end()) {
                EXPECT_TRUE(mayLose) << "file " << id << " lost";
                continue;
            }
            for (const auto& [stream, content] : it->second) {
                const bool right = streams.count(stream) && streams.at(stream) == content;
                // A damaged stream reads as 0 bytes until the next open frees its file.
                EXPECT_TRUE(right || (mayLose && content.empty())) << "file " << id << " stream " << stream;
            }
            if (!mayLose) {
                EXPECT_EQ(it->second, streams) << "file " << id;
            }
        }
        // The next open holds the same, less a file found damaged on reading.
        archive = OpenArchive(path);
        ASSERT_TRUE(archive);
        const Contents again = ReadAll(archive, ids);
        CloseAndSettle(archive);
        for (const auto& [id, streams] : expected) {
            const bool mayLose = std::find(injection.lost.begin(), injection.lost.end(), id) != injection.lost.end();
            if (!mayLose) {
                EXPECT_TRUE(again.count(id) && again.at(id) == streams) << "file " << id;
            }
        }
    }

    // Truncation at every 4 KiB boundary: the open never fails or crashes,
    // and whatever it reads is right.
    for (size_t cut = 0; cut < built.bytes.size(); cut += 4096) {
        SCOPED_TRACE(cut);
        WriteDisk(path, Bytes(built.bytes.begin(), built.bytes.begin() + cut));
        HArchive archive = OpenArchive(path);
        ASSERT_TRUE(archive);
        const Contents got = ReadAll(archive, ids);
        CloseAndSettle(archive);
        for (const auto& [id, streams] : got) {
            for (const auto& [stream, content] : streams) {
                EXPECT_TRUE(content.empty() || content == expected.at(id).at(stream))
                    << "file " << id << " stream " << stream;
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Copies.

namespace {

// Cancels once half of the bytes are copied (when cancel is set).
struct CancelHalfWay {
    bool cancel;
    uint64_t lastTotal = 0;
    static int Proc(void* object, uint64_t done, uint64_t total) {
        auto* self = static_cast<CancelHalfWay*>(object);
        self->lastTotal = total;
        return !self->cancel || done * 2 < total;
    }
};

// The ids of every file and whether any temporary id is left.
bool HasTemporaryIds(HArchive archive) {
    TArray<FileListEntry> list;
    ExeArchiveGetFileList(FileHandleGetExeFile(archive), &list);
    for (unsigned i = 0; i < list.Count(); ++i) {
        if ((list[i].lowestFileId | list[i].highestFileId) & FILE_ID_RESERVED_BIT)
            return true;
    }
    return false;
}

}  // namespace

TEST_F(ArchiveTest, CopyFilesWholeOrNotAtAll) {
    const std::wstring srcPath = Path(L"src.vha");
    const std::wstring dstPath = Path(L"dst.vha");
    const std::vector<uint32_t> ids = {1, 2, 3, 4, 5, 6, 7, 8, 20, 21, 30};
    Contents src, dstOwn;
    {
        HArchive archive = OpenArchive(srcPath);
        ASSERT_TRUE(archive);
        for (uint32_t id = 1; id <= 8; ++id) {
            src[id][0] = id % 2 ? Text(id, 3000 + 500 * id) : Noise(id, 2000 + 300 * id);
            if (id % 3 == 0)
                src[id][1] = Noise(id + 100, 1000);
            for (const auto& [stream, data] : src[id])
                ASSERT_TRUE(Store(archive, id, stream, data));
        }
        ASSERT_TRUE(ExeArchiveLinkFile(FileHandleGetExeFile(archive), 21, 8));
        src[21] = src[8];
        CloseAndSettle(archive);
    }
    {
        HArchive archive = OpenArchive(dstPath);
        ASSERT_TRUE(archive);
        // File 3 is partly present (stream 0 only, other content); file 5 is
        // fully present; 30 is dst's own.
        dstOwn[3][0] = Noise(333, 500);
        dstOwn[5][0] = src[5][0];
        dstOwn[30][0] = Text(30, 4000);
        for (const auto& [id, streams] : dstOwn) {
            for (const auto& [stream, data] : streams)
                ASSERT_TRUE(Store(archive, id, stream, data));
        }
        CloseAndSettle(archive);
    }

    auto copy = [&](bool cancel, bool* canceled) {
        HArchive from = OpenArchive(srcPath);
        HArchive to = OpenArchive(dstPath);
        ASSERT_TRUE(from && to);
        TArray<FileListEntry> list;
        ExeArchiveGetFileList(FileHandleGetExeFile(from), &list);
        CancelHalfWay progress{cancel};
        ExeArchiveCopyFiles(FileHandleGetExeFile(from), FileHandleGetExeFile(to), &list, CancelHalfWay::Proc,
                            &progress, canceled);
        EXPECT_GT(progress.lastTotal, 0u);
        EXPECT_FALSE(HasTemporaryIds(to));
        CloseAndSettle(from);
        CloseAndSettle(to);
    };

    bool canceled = false;
    copy(true, &canceled);
    EXPECT_TRUE(canceled);

    auto check = [&](bool complete) {
        HArchive from = OpenArchive(srcPath);
        HArchive to = OpenArchive(dstPath);
        ASSERT_TRUE(from && to);
        EXPECT_EQ(ReadAll(from, ids), src) << "the source is unchanged";
        const Contents got = ReadAll(to, ids);
        EXPECT_EQ(got.at(30), dstOwn.at(30));
        EXPECT_EQ(got.at(5), src.at(5));
        unsigned copied = 0;
        for (uint32_t id : ids) {
            if (!src.count(id))
                continue;
            const bool whole = got.count(id) && got.at(id) == src.at(id);
            const bool untouched = dstOwn.count(id) ? got.count(id) && got.at(id) == dstOwn.at(id) : !got.count(id);
            EXPECT_TRUE(whole || untouched) << "file " << id;
            if (complete) {
                EXPECT_TRUE(whole) << "file " << id;
            }
            copied += whole && id != 5;
        }
        if (!complete) {
            EXPECT_GT(copied, 0u);
            EXPECT_LT(copied, src.size() - 1);
        }
        CloseAndSettle(from);
        CloseAndSettle(to);
    };
    check(false);

    // Copying again completes it; the partly present file gets both streams.
    copy(false, &canceled);
    EXPECT_FALSE(canceled);
    check(true);
}

// ---------------------------------------------------------------------------
// A real crash: a child process writes and commits rounds of files and is
// killed at random moments; every reopen must succeed and hold exactly one
// committed round, never older than one seen before.

namespace {

std::wstring ChildProgram() {
    wchar_t program[MAX_PATH];
    GetModuleFileNameW(nullptr, program, MAX_PATH);
    std::wstring path = program;
    return path.substr(0, path.find_last_of(L'\\') + 1) + L"archivecrashchild.exe";
}

// The round the archive holds, checked whole; ~0u when it holds anything else.
uint32_t CheckRound(HArchive archive) {
    const Contents got = ReadAll(archive, {1, 2, 3, 4, 5, 6, 7, 8});
    if (got.empty())
        return 0;
    if (!got.count(1) || got.at(1).at(0).size() != 8)
        return ~0u;
    uint32_t round;
    std::memcpy(&round, got.at(1).at(0).data(), 4);
    Contents expected;
    for (uint32_t id = 1; id <= ArchiveCrashFileCount(round); ++id) {
        for (uint32_t stream = 0; stream < 2; ++stream) {
            if (ArchiveCrashHasStream(id, stream))
                expected[id][stream] = ArchiveCrashContent(round, id, stream);
        }
    }
    return got == expected ? round : ~0u;
}

}  // namespace

namespace {

// A child writing to its own archive in a folder of its own (which is its
// data folder: a crash report goes to Brennick.log there), started and then
// killed. Every way the child can go wrong fails the test with what the
// child left: its exit code, what it wrote and its crash log.
struct Child {
    std::wstring folder;
    std::wstring path;
    uint32_t seed = 0;  // the perturbation's (0: none)
    uint32_t lastRound = 0;
    HANDLE process = nullptr;
    HANDLE output = nullptr;

    explicit Child(const std::wstring& dir) : folder(dir), path(dir + L"\\crash.vha") {
        CreateDirectoryW(folder.c_str(), nullptr);
    }
    ~Child() { Close(); }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    void Close() {
        if (process) {
            TerminateProcess(process, 9);
            WaitForSingleObject(process, INFINITE);
            CloseHandle(process);
            process = nullptr;
        }
        if (output) {
            CloseHandle(output);
            output = nullptr;
        }
    }

    // What the child left behind, for a failure message.
    std::string Remains() {
        std::string text;
        if (process) {
            DWORD code = 0;
            if (WaitForSingleObject(process, 0) == WAIT_OBJECT_0 && GetExitCodeProcess(process, &code))
                text += "\nexit code " + std::to_string(code) + " (0x" + Hex(code) + ")";
        }
        if (output) {
            // The child has ended (or the pipe would block): read what is left.
            DWORD available = 0;
            std::string written;
            while (PeekNamedPipe(output, nullptr, 0, nullptr, &available, nullptr) && available) {
                char chunk[512];
                DWORD got = 0;
                if (!ReadFile(output, chunk, sizeof(chunk), &got, nullptr) || !got)
                    break;
                written.append(chunk, got);
            }
            if (!written.empty())
                text += "\nits output:\n" + written;
        }
        text += "\nperturbation seed " + std::to_string(seed);
        const std::string log = ReadCrashLog();
        text += log.empty() ? "\nno crash log (Brennick.log)" : "\nits crash log (Brennick.log):\n" + log;
        return text;
    }

    std::string ReadCrashLog() const {
        const std::wstring logPath = folder + L"\\Brennick.log";
        TArray<uint8_t> bytes;
        if (GetFileAttributesW(logPath.c_str()) == INVALID_FILE_ATTRIBUTES ||
            OsReadWholeFile(logPath.c_str(), 0x100000, &bytes))
            return std::string();
        return std::string(bytes.Ptr(), bytes.Ptr() + bytes.Count());
    }

    static std::string Hex(DWORD value) {
        char text[16];
        std::snprintf(text, sizeof(text), "%08lx", (unsigned long)value);
        return text;
    }

    testing::AssertionResult Start() {
        std::wstring command = L"\"" + ChildProgram() + L"\" \"" + path + L"\"";
        if (seed)
            command += L" " + std::to_wstring(seed);
        // The pipe's write end is inheritable from its creation until it is
        // closed after the start; one start at a time, or another lane's
        // child would inherit it too and hold this pipe open after this
        // child ended.
        static std::mutex s_starting;
        std::lock_guard<std::mutex> starting(s_starting);
        SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
        HANDLE writeEnd = nullptr;
        if (!CreatePipe(&output, &writeEnd, &inherit, 0))
            return testing::AssertionFailure() << "CreatePipe failed with error " << GetLastError();
        SetHandleInformation(output, HANDLE_FLAG_INHERIT, 0);
        STARTUPINFOW startup = {};
        startup.cb = sizeof(startup);
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdOutput = writeEnd;
        startup.hStdError = writeEnd;
        PROCESS_INFORMATION info = {};
        std::vector<wchar_t> line(command.begin(), command.end());
        line.push_back(0);
        // Wine's process creation now and then fails with ERROR_INTERNAL_ERROR
        // when the machine is starved (about one start in a few thousand here);
        // the start itself is not what this test examines, so it tries again a
        // few times. Any other error fails at once.
        BOOL started = FALSE;
        DWORD error = 0;
        for (int attempt = 0; attempt < 5; ++attempt) {
            started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                     nullptr, &startup, &info);
            error = GetLastError();
            if (started || error != ERROR_INTERNAL_ERROR)
                break;
            Sleep(200);
        }
        CloseHandle(writeEnd);
        if (!started) {
            return testing::AssertionFailure()
                   << "CreateProcessW failed with error " << error
                   << "; the child's folder holds from earlier runs:" << Remains();
        }
        CloseHandle(info.hThread);
        process = info.hProcess;
        return testing::AssertionSuccess();
    }

    // Waits until the child has the archive open.
    testing::AssertionResult WaitReady() {
        char ready[5] = {};
        DWORD got = 0;
        if (ReadFile(output, ready, sizeof(ready), &got, nullptr) && got == sizeof(ready) &&
            !std::memcmp(ready, "ready", 5))
            return testing::AssertionSuccess();
        WaitForSingleObject(process, 10000);
        return testing::AssertionFailure() << "the child did not open the archive; it wrote \""
                                           << std::string(ready, got) << "\"" << Remains();
    }

    // Kills the child; fails when it had ended by itself, or had begun a
    // crash report that the kill cut short.
    testing::AssertionResult Kill() {
        if (WaitForSingleObject(process, 0) != WAIT_TIMEOUT) {
            testing::AssertionResult failure = testing::AssertionFailure()
                                               << "the child ended by itself" << Remains();
            Close();
            return failure;
        }
        Close();
        if (!ReadCrashLog().empty())
            return testing::AssertionFailure() << "the child crashed before it was killed" << Remains();
        return testing::AssertionSuccess();
    }

    // Reopens the archive; false when it holds no committed round. Counts
    // whether the round advanced.
    bool Check(int* advanced) {
        uint32_t error = 0;
        HArchive archive = OpenArchive(path, &error);
        EXPECT_TRUE(archive) << "reopen failed with error " << error;
        if (!archive)
            return false;
        const uint32_t round = CheckRound(archive);
        CloseAndSettle(archive);
        if (round == ~0u)
            return false;
        EXPECT_GE(round, lastRound) << "a committed round was lost";
        *advanced += round > lastRound;
        lastRound = round;
        return true;
    }
};

// The kills' shared tally: how many were claimed, done, and found a new
// commit, and whether a lane has failed (the others then stop too).
struct KillTally {
    std::mutex lock;  // held for the tally and for each archive check
    int claimed = 0, killed = 0, advanced = 0;
    bool stop = false;
};

int KilledSoFar(KillTally& tally) {
    std::lock_guard<std::mutex> hold(tally.lock);
    return tally.killed;
}

// One lane: a child on its own archive, started, killed at a random moment
// after it opened the archive, and its archive checked, again and again
// while the tally wants more kills. The kill falls within a window after
// the child's "ready" that begins at minWaitMs and adapts to the machine's
// speed: it doubles (up to 15 s) after a kill that found no new commit and
// shrinks a little after one that did, so that on a slow or loaded machine
// the kills still fall while the child commits.
void RunLane(Child& child, KillTally& tally, int kills, DWORD minWaitMs, bool perturbed,
             uint32_t laneSeed, DWORD startMs, DWORD budgetMs) {
    std::mt19937 random(laneSeed);
    DWORD windowMs = minWaitMs;
    for (;;) {
        {
            std::lock_guard<std::mutex> hold(tally.lock);
            const bool more = tally.claimed < kills ||
                              (tally.advanced <= tally.killed / 8 && tally.claimed < 3 * kills);
            if (tally.stop || !more || GetTickCount() - startMs >= budgetMs)
                return;
            ++tally.claimed;
        }
        child.seed = perturbed ? (uint32_t)random() | 1 : 0;
        ASSERT_TRUE(child.Start());
        ASSERT_TRUE(child.WaitReady());
        // The wait ends early only when the child stopped by itself, which
        // it never does.
        WaitForSingleObject(child.process, std::uniform_int_distribution<DWORD>(0, windowMs)(random));
        ASSERT_TRUE(child.Kill()) << "after " << KilledSoFar(tally) << " kills";
        std::lock_guard<std::mutex> hold(tally.lock);
        ++tally.killed;
        const int before = tally.advanced;
        ASSERT_TRUE(child.Check(&tally.advanced)) << "after kill " << tally.killed << " no committed round";
        windowMs = tally.advanced > before ? std::max(minWaitMs, windowMs * 7 / 8)
                                           : std::min<DWORD>(15000, windowMs * 2);
    }
}

// Lanes of children run side by side (each child on its own archive, each
// lane on its own thread), so that one child's start-up under Wine overlaps
// another's writing and kill instead of the two taking turns: kills kills in
// all, and more while fewer than one kill in eight found a new commit (up to
// three times as many), for at most four minutes. A machine so starved that
// even then few kills find a new commit cannot show much: the run fails when
// no kill found one, and is reported as skipped when too few did.
// perturbed: each start gets a new perturbation seed.
void RunKills(const vhtest::TempDir& dir, int kills, DWORD minWaitMs, bool perturbed) {
    constexpr int LANES = 2;
    SetEnvironmentVariableW(L"VH_NO_CRASH_DIALOG", L"1");
    Child children[LANES] = {Child(dir.At(L"child0")), Child(dir.At(L"child1"))};
    KillTally tally;
    const DWORD startMs = GetTickCount();
    const DWORD budgetMs = 4 * 60 * 1000;
    std::vector<std::thread> lanes;
    for (int i = 0; i < LANES; ++i) {
        lanes.emplace_back([&, i] {
            RunLane(children[i], tally, kills, minWaitMs, perturbed, 20261213u + (uint32_t)i, startMs,
                    budgetMs);
            if (testing::Test::HasFailure()) {
                std::lock_guard<std::mutex> hold(tally.lock);
                tally.stop = true;
            }
        });
    }
    for (std::thread& lane : lanes)
        lane.join();
    if (testing::Test::HasFailure())
        return;
    uint32_t rounds = 0;
    for (const Child& child : children)
        rounds += child.lastRound;
    testing::Test::RecordProperty("kills", tally.killed);
    testing::Test::RecordProperty("rounds", (int)rounds);
    std::printf("%d kills, %d of them after new commits, %u rounds committed, in %lu ms\n", tally.killed,
                tally.advanced, rounds, (unsigned long)(GetTickCount() - startMs));
    ASSERT_GT(tally.advanced, 0) << "no kill fell after a new commit: the children never commit";
    if (tally.advanced <= tally.killed / 8)
        GTEST_SKIP() << "the machine is too busy for this run: only " << tally.advanced << " of "
                     << tally.killed << " kills fell after a new commit";
}

}  // namespace

TEST_F(ArchiveTest, KilledWritersLeaveACommittedRound) {
    RunKills(m_dir, 60, 30, false);
}

// The same with the children's workers, file table and writer perturbed, so
// that requests stay in flight while the writer goes on and the windows
// between locks and completions widen.
TEST_F(ArchiveTest, KilledPerturbedWritersLeaveACommittedRound) {
    RunKills(m_dir, 60, 50, true);
}
