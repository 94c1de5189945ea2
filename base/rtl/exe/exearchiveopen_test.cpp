/*
 * Exercises opening an archive held in memory: creating one from an empty file, accepting an
 * intact one, and repairing or refusing a damaged one. Built commits five generations and records
 * the file contents of each, so a test can tell which generation a repair fell back to. A test
 * edits a copy of the image bytes and hands it to Opened, which opens it, reads the files back and
 * closes it. The read helpers return copies, so an edit counts only once a Set helper stores it.
 * SetMft and SetDirectory refresh checksums, which lets damage reach the checks behind them.
 */
#include <cstring>
#include <map>
#include <optional>
#include <vector>

#include "base/os/exefile.h"
#include "base/rtl/exe/exearchivemgr.h"
#include "base/rtl/exe/exearchivemgr_int.h"
#include "base/rtl/log.h"
#include "testsupport/logcapture.h"
#include "testsupport/memarchivefile.h"
#include "testsupport/vh_test.h"

#include "base/rtl/exe/exearchive_test_image.inc"

using vhtest::ArchiveState;
using vhtest::MemArchiveFile;
using vhtest::MemArchiveOpen;
using vhtest::MemArchiveReadState;

namespace {

using ExearchiveopenImage = std::vector<uint8_t>;

// Fills a buffer from a linear congruential generator, so equal arguments give equal bytes and a
// test can rebuild the data instead of keeping it. The uint32_t arithmetic wraps by design. Size 0
// yields an empty vector.
std::vector<uint8_t> ExearchiveopenContent(uint32_t seed, uint32_t size) {
    std::vector<uint8_t> data(size);
    uint32_t x = seed * 2246822519u + 7;
    for (uint32_t i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        // Takes bits 16 to 23 because the low bits of such a generator repeat after very short
        // periods.
        data[i] = (uint8_t)(x >> 16);
    }
    return data;
}

// Ids that are read back after each open. Built writes or links 1 to 6 and leaves 7 out, so an id
// that was never stored is asked for too.
const std::vector<uint32_t> IDS = {1, 2, 3, 4, 5, 6, 7};

// Copies the header out with memcpy, which needs no alignment of the byte buffer. The image must
// hold at least sizeof(ArchiveHeader) bytes; nothing here checks it.
ArchiveHeader HeaderOf(const ExearchiveopenImage& image) {
    ArchiveHeader header;
    std::memcpy(&header, image.data(), sizeof(header));
    return header;
}

// Stores the header exactly as given. headerCrc is not recomputed, so a caller that changes
// headerBytes or blockSize calls ArchiveHeaderCrc first, as HeaderChecks does.
void SetHeader(ExearchiveopenImage* image, const ArchiveHeader& header) {
    std::memcpy(image->data(), &header, sizeof(header));
}

// Finds the current MFT through the header, so mftOffset and mftBytes must still be intact: read
// the entries before damaging those fields. Older MFTs elsewhere in the image are not seen.
std::vector<MftEntry> MftOf(const ExearchiveopenImage& image) {
    const ArchiveHeader header = HeaderOf(image);
    std::vector<MftEntry> entries(header.mftBytes / sizeof(MftEntry));
    std::memcpy(entries.data(), image.data() + header.mftOffset, header.mftBytes);
    return entries;
}

// Stores entries as the current MFT in place, with a fresh checksum.
void SetMft(ExearchiveopenImage* image, std::vector<MftEntry> entries) {
    // entries is a by-value copy, so the caller's vector keeps its old checksum. The write goes to
    // the header's mftOffset and does not grow the image; a caller that adds entries resizes the
    // image beforehand.
    entries[INDEX_MFT].crc = ArchiveMftChecksum(entries.data(), (uint32_t)entries.size());
    std::memcpy(image->data() + HeaderOf(*image).mftOffset, entries.data(), entries.size() * sizeof(MftEntry));
}

// Returns the slots in stored order, unused ones included. Tests rely on that order, since the
// earlier of two slots with one id wins.
std::vector<DirectoryEntry> DirectoryOf(const ExearchiveopenImage& image) {
    const MftEntry dir = MftOf(image)[INDEX_DIRECTORY];
    std::vector<DirectoryEntry> slots(dir.alloc.size / sizeof(DirectoryEntry));
    std::memcpy(slots.data(), image.data() + dir.alloc.offset, dir.alloc.size);
    return slots;
}

// Stores the directory in place and fixes entry 2's crc and the MFT checksum.
void SetDirectory(ExearchiveopenImage* image, const std::vector<DirectoryEntry>& slots) {
    std::vector<MftEntry> entries = MftOf(*image);
    const uint32_t bytes = (uint32_t)(slots.size() * sizeof(DirectoryEntry));
    // The directory is replaced in place, so the slot count must not change; a name is removed by
    // marking its slot unused. A failed ASSERT leaves only this helper, not the calling test.
    ASSERT_EQ(bytes, entries[INDEX_DIRECTORY].alloc.size);
    std::memcpy(image->data() + entries[INDEX_DIRECTORY].alloc.offset, slots.data(), bytes);
    // The order matters: the directory's crc lives in an MFT entry, so it has to be set before
    // SetMft computes the checksum over the entries.
    entries[INDEX_DIRECTORY].crc = CrcCompute(0, slots.data(), bytes);
    SetMft(image, entries);
}

// One open of an image, with everything a test inspects afterwards. The manager is given the
// address of the file member, so an Opened must stay where it was built and must not be copied; a
// copy would also close the manager twice.
struct Opened {
    ArchiveMgr* mgr = nullptr;
    ArchiveOpenError error = ARCHIVE_OPEN_OK;
    MemArchiveFile file;
    ArchiveState state;
    // Stays false when the open fails, and state stays empty, so tests look at mgr before either
    // of them.
    bool readOk = false;

    Opened(const ExearchiveopenImage& image, bool writable) : file(image) {
        mgr = MemArchiveOpen(&file, writable, &error);
        if (mgr) {
            // A writable open may queue writes for a new or repaired archive. They are finished
            // here so that file.Durable() shows the result.
            file.CompleteAll();
            readOk = MemArchiveReadState(mgr, IDS, 3, &state);
        }
    }
    // The destructor body runs before the members are destroyed, so the manager is closed while
    // its file still exists.
    ~Opened() {
        if (mgr)
            ArchiveMgrClose(mgr);
    }
    // Needs an open archive; the tests assert mgr before they call it.
    uint32_t Generation() const { return ArchiveMgrGeneration(mgr); }
};

// An archive built through several commits, with the content of each
// generation. Old MFTs stay in the file where later ones did not reuse
// their blocks.
struct Built {
    ExearchiveopenImage image;
    // Contents of IDS at each commit, keyed by generation number. With a wrapped counter the key
    // order is not the commit order: 1 sorts before 0xFFFFFFFE although it was committed later.
    std::map<uint32_t, ArchiveState> byGeneration;
    uint32_t generation = 0;

    // Runs five commits on a new archive. A nonzero startGeneration replaces the counter in memory
    // before the first of them, so the first recorded generation is the one after it: 0xFFFFFFFD
    // gives 0xFFFFFFFE.
    explicit Built(uint32_t startGeneration = 0) {
        MemArchiveFile file;
        ArchiveMgr* mgr = MemArchiveOpen(&file, true);
        file.CompleteAll();
        if (startGeneration) {
            MftDescriptor descriptor;
            // The descriptor occupies an ordinary entry slot of the MFT array, so it is copied
            // out, changed and copied back rather than accessed through a cast pointer.
            std::memcpy(&descriptor, &mgr->m_entryArray[INDEX_DESCRIPTOR], sizeof(descriptor));
            descriptor.generation = startGeneration;
            std::memcpy(&mgr->m_entryArray[INDEX_DESCRIPTOR], &descriptor, sizeof(descriptor));
        }
        auto commit = [&] {
            // Pending writes must finish before the state is read and recorded under the
            // generation they belong to.
            file.CompleteAll();
            ArchiveState state;
            EXPECT_TRUE(MemArchiveReadState(mgr, IDS, 3, &state));
            byGeneration[ArchiveMgrGeneration(mgr)] = state;
        };
        auto write = [&](uint32_t id, unsigned stream, uint32_t size) {
            // The size is part of the seed, so rewriting a stream with another length changes its
            // bytes as well. File 1 is first written with seed 16 + 0 + 3000 = 3016 and later with
            // 16 + 0 + 1200 = 1216.
            const std::vector<uint8_t> data = ExearchiveopenContent(id * 16 + stream + size, size);
            ArchiveMgrWriteStream(mgr, id, stream, data.data(), size, 0);
        };
        // With auto flush off, the four writes below land in one generation instead of one each.
        // Turning it on again precedes the first recorded commit.
        ArchiveMgrSetAutoFlush(mgr, false);
        write(1, 0, 3000);
        write(2, 0, 100);
        write(2, 1, 5000);
        // An empty stream, so the images also contain a file without any data.
        write(3, 0, 0);
        ArchiveMgrSetAutoFlush(mgr, true);
        commit();
        write(4, 0, 9000);
        commit();
        // Makes 5 a second name of file 4 without new content. The duplicate id test depends on
        // two directory slots that lead to one entry.
        ArchiveMgrLinkFile(mgr, 5, 4);
        commit();
        write(6, 2, 700);
        commit();
        // The last commit changes only file 1, from 3000 to 1200 bytes. That is the sole
        // difference between the current state and the previous one, and so what shows that a
        // repair went back one generation.
        write(1, 0, 1200);
        commit();
        generation = ArchiveMgrGeneration(mgr);
        image = file.Durable();
        ArchiveMgrClose(mgr);
    }
    const ArchiveState& Current() const { return byGeneration.at(generation); }
};

// The progress callback receives just the two numbers and no context pointer, so its results go to
// globals. They keep the last call's values; a test resets the call count itself.
uint32_t g_progressNumer, g_progressDenom, g_progressCalls;
void RecordProgress(uint32_t numer, uint32_t denom) {
    g_progressNumer = numer;
    g_progressDenom = denom;
    ++g_progressCalls;
}

}  // namespace

// Creation is compared byte for byte with the stored image, so a change to the layout of a new
// archive shows up here. The same image is then opened read-only to show that it is valid as it
// stands.
TEST(ArchiveOpen, EmptyFileWithCreateBecomesANewArchive) {
    MemArchiveFile file;
    ArchiveOpenError error;
    ArchiveMgr* mgr = MemArchiveOpen(&file, true, &error);
    ASSERT_TRUE(mgr);
    EXPECT_EQ(error, ARCHIVE_OPEN_OK);
    file.CompleteAll();
    const ExearchiveopenImage expected(NEW_ARCHIVE_IMAGE, NEW_ARCHIVE_IMAGE + sizeof(NEW_ARCHIVE_IMAGE));
    EXPECT_EQ(file.Current(), expected);
    EXPECT_EQ(ArchiveMgrGeneration(mgr), 1u);
    EXPECT_EQ(ArchiveMgrClose(mgr), 1024u);

    // An empty file opened read-only cannot be initialised, so it is reported as invalid data
    // rather than turned into an archive.
    MemArchiveFile empty;
    EXPECT_EQ(MemArchiveOpen(&empty, false, &error), nullptr);
    EXPECT_EQ(error, ARCHIVE_OPEN_INVALID);

    // The generated image opens read-only with no repair.
    vhtest::LogCapture log;
    Opened opened(expected, false);
    ASSERT_TRUE(opened.mgr);
    EXPECT_EQ(opened.Generation(), 1u);
    EXPECT_EQ(log.Count(LOG_WARNING, L"Repairing corrupt archive"), 0u);
}

// Each case changes header fields in an otherwise intact image. The two outcomes are kept apart:
// whether the header passes its own check, and whether the archive opens in the end.
TEST(ArchiveOpen, HeaderChecks) {
    const ExearchiveopenImage good(NEW_ARCHIVE_IMAGE, NEW_ARCHIVE_IMAGE + sizeof(NEW_ARCHIVE_IMAGE));
    struct Case {
        const char* name;
        uint32_t headerBytes;
        // Accepted sizes in the table are powers of two: 1, 512 and 65536 pass, while 0, 3 and
        // 131072 fail.
        uint32_t blockSize;
        bool opens;
    };
    const Case cases[] = {
        {"headerBytes 64", 64, 512, true},     {"headerBytes 31", 31, 512, false},
        {"blockSize 1", 32, 1, true},          {"blockSize 65536", 32, 65536, true},
        {"blockSize 0", 32, 0, false},         {"blockSize 3", 32, 3, false},
        {"blockSize 131072", 32, 131072, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExearchiveopenImage image = good;
        ArchiveHeader header = HeaderOf(image);
        header.headerBytes = c.headerBytes;
        header.blockSize = c.blockSize;
        // The CRC is computed last, over the changed fields, so a case that fails does so for its
        // value and not for a stale checksum.
        header.headerCrc = ArchiveHeaderCrc(header);
        EXPECT_EQ(ArchiveHeaderIsValid(header), c.opens);
        SetHeader(&image, header);
        // The image's objects sit at multiples of 512, so it opens whenever
        // the header passes and the block size divides 512. A header that
        // fails is repaired from the intact MFT the search finds.
        vhtest::LogCapture log;
        Opened opened(image, false);
        // Block size 65536 is the one case that must not open: the header passes, the objects at
        // multiples of 512 are off its grid, and the repair is logged but yields no archive. Block
        // size 0 fails the header check and still opens, through the repair.
        EXPECT_EQ(opened.mgr != nullptr, !c.opens || c.blockSize <= 512);
        EXPECT_EQ(log.Count(LOG_WARNING, L"Repairing corrupt archive"), c.opens ? (c.blockSize <= 512 ? 0u : 1u) : 1u);
    }
}

// Each damage is injected into a built archive, which is then opened and
// every file read. Nothing crashes, and what opens is exactly the content of
// one committed generation.
TEST(ArchiveOpen, DamageIsRepairedOrRefused) {
    const Built built;
    const ArchiveState& current = built.Current();
    const ArchiveState& previous = built.byGeneration.at(built.generation - 1);

    {
        SCOPED_TRACE("bad header CRC");
        vhtest::LogCapture log;
        ExearchiveopenImage image = built.image;
        // Flips one bit in a byte the header CRC covers and leaves the stored CRC alone.
        image[5] ^= 1;
        // The MFTs are intact: the search finds the newest and nothing is lost.
        Opened readOnly(image, false);
        ASSERT_TRUE(readOnly.mgr);
        EXPECT_EQ(readOnly.Generation(), built.generation);
        EXPECT_TRUE(readOnly.readOk);
        EXPECT_EQ(readOnly.state, current);
        EXPECT_EQ(readOnly.file.Current(), image) << "a read-only repair writes nothing";

        Opened writable(image, true);
        ASSERT_TRUE(writable.mgr);
        EXPECT_EQ(writable.state, current);
        // The capture spans both opens above, and each of them repairs once because both start
        // from the same damaged image.
        EXPECT_EQ(log.Count(LOG_WARNING, L"Repairing corrupt archive"), 2u);
        // The header is written again, so the next open needs no repair.
        EXPECT_TRUE(ArchiveHeaderIsValid(HeaderOf(writable.file.Durable())));
        // A second capture starts here because the first already holds two repair warnings.
        vhtest::LogCapture again;
        Opened reopened(writable.file.Durable(), false);
        ASSERT_TRUE(reopened.mgr);
        EXPECT_EQ(reopened.state, current);
        EXPECT_EQ(again.Count(LOG_WARNING, L"Repairing corrupt archive"), 0u);
    }
    {
        SCOPED_TRACE("bad header and no MFT anywhere");
        ExearchiveopenImage image = built.image;
        image[5] ^= 1;
        // Breaks the first word of every block that begins with SIGNATURE, stale MFTs of earlier
        // commits included; one left over would give the search something to restore. The loop
        // starts at 512 to pass over the header's block.
        for (size_t pos = 512; pos + 4 <= image.size(); pos += 512) {
            uint32_t word;
            std::memcpy(&word, image.data() + pos, 4);
            if (word == SIGNATURE)
                image[pos] ^= 0xFF;
        }
        Opened readOnly(image, false);
        EXPECT_FALSE(readOnly.mgr);
        EXPECT_EQ(readOnly.error, ARCHIVE_OPEN_INVALID);
        Opened writable(image, true);  // re-initialised: there was nothing to keep
        ASSERT_TRUE(writable.mgr);
        EXPECT_TRUE(writable.state.empty());
    }
    {
        SCOPED_TRACE("overwritten MFT");
        vhtest::LogCapture log;
        ExearchiveopenImage image = built.image;
        const ArchiveHeader header = HeaderOf(image);
        // Overwrites only the MFT the header points to. The header stays valid, so the failure
        // comes from reading the MFT, and the older copies remain for the search.
        std::memset(image.data() + header.mftOffset, 0xEE, header.mftBytes);
        Opened opened(image, false);
        ASSERT_TRUE(opened.mgr);
        EXPECT_EQ(log.Count(LOG_WARNING, L"Repairing corrupt archive"), 1u);
        EXPECT_EQ(opened.Generation(), built.generation - 1);
        EXPECT_TRUE(opened.readOk);
        EXPECT_EQ(opened.state, previous);

        Opened writable(image, true);  // the repair commits the found state
        ASSERT_TRUE(writable.mgr);
        EXPECT_EQ(writable.state, previous);
        Opened again(writable.file.Durable(), false);
        ASSERT_TRUE(again.mgr);
        EXPECT_EQ(again.state, previous);
        // The repair's commit advances the counter from the generation it found: with N as the
        // last generation built, N - 1 is found and the repaired archive is stored as N. The
        // number matches the lost generation, but the content is the previous one.
        EXPECT_EQ(again.Generation(), built.generation);
    }
    {
        SCOPED_TRACE("stream with a bad CRC, verify flag set");
        vhtest::LogCapture log;
        ExearchiveopenImage image = built.image;
        uint32_t index;
        const std::vector<MftEntry> entries = MftOf(image);
        for (index = INDEX_FIRST_FILE; index < entries.size(); ++index) {
            // Only one write in Built has stream 1 and 5000 bytes, namely file 2's second stream,
            // so this pair identifies the entry without relying on its index.
            if (entries[index].alloc.stream == 1 && entries[index].alloc.size == 5000)
                break;
        }
        ASSERT_LT(index, entries.size());
        // Damages stream data only. The MFT and the directory stay valid, so nothing but a CRC
        // check of the stream itself can notice it.
        image[entries[index].alloc.offset + 10] ^= 0x40;

        Opened plain(image, false);  // a normal open checks no stream
        ASSERT_TRUE(plain.mgr);
        EXPECT_FALSE(plain.readOk);  // the read sees the bad CRC

        ArchiveHeader header = HeaderOf(image);
        header.flags |= ARCHIVE_FLAG_VERIFY;
        SetHeader(&image, header);
        Opened opened(image, false);
        ASSERT_TRUE(opened.mgr);
        EXPECT_TRUE(opened.readOk);
        ArchiveState expected = current;
        expected.erase(2);  // the whole file, its intact first stream too
        EXPECT_EQ(opened.state, expected);

        Opened writable(image, true);
        ASSERT_TRUE(writable.mgr);
        EXPECT_EQ(writable.state, expected);
        // A writable open clears the flag in the header once it has acted on it, so the next open
        // does not verify the streams again.
        EXPECT_FALSE(HeaderOf(writable.file.Current()).flags & ARCHIVE_FLAG_VERIFY);
    }
    {
        SCOPED_TRACE("duplicate directory id");
        vhtest::LogCapture log;
        ExearchiveopenImage image = built.image;
        std::vector<DirectoryEntry> slots = DirectoryOf(image);
        // Two names of one file (4 and its link 5): the later slot becomes a
        // second name 4 of the same entry.
        size_t four = slots.size(), five = slots.size();
        // The order of the slots is not assumed, so both ids are looked up first. slots.size()
        // stands for not found and is caught by the assertions below.
        for (size_t i = 0; i < slots.size(); ++i) {
            if (slots[i].fileId == 4)
                four = i;
            if (slots[i].fileId == 5)
                five = i;
        }
        ASSERT_LT(four, slots.size());
        ASSERT_LT(five, slots.size());
        const size_t later = std::max(four, five);
        // After this both slots carry the earlier slot's id and still lead to the same entry.
        slots[later].fileId = slots[std::min(four, five)].fileId;
        SetDirectory(&image, slots);
        Opened opened(image, false);
        ASSERT_TRUE(opened.mgr);
        // The latest commit stays; only the later slot's name is gone.
        EXPECT_EQ(opened.Generation(), built.generation);
        ArchiveState expected = current;
        // slots[later] now holds the surviving id, so the lost one is the other of the pair: if 4
        // survived, 5 is expected to be gone.
        expected.erase(slots[later].fileId == 4 ? 5 : 4);
        EXPECT_EQ(opened.state, expected);
        EXPECT_EQ(log.Count(LOG_DIAGNOSTIC, L"File id 0x"), 1u);

        // Two different files under one id: the first slot's file keeps the
        // id; the other file has no name left and is freed.
        ExearchiveopenImage other = built.image;
        std::vector<DirectoryEntry> slots2 = DirectoryOf(other);
        size_t one = slots2.size(), two = slots2.size();
        for (size_t i = 0; i < slots2.size(); ++i) {
            if (slots2[i].fileId == 1)
                one = i;
            if (slots2[i].fileId == 2)
                two = i;
        }
        ASSERT_LT(one, slots2.size());
        ASSERT_LT(two, slots2.size());
        // The kept id and index are read before the other slot is overwritten. They come from the
        // earlier slot, whichever of the two files that is.
        const uint32_t keptId = slots2[std::min(one, two)].fileId;
        const uint32_t keptIndex = slots2[std::min(one, two)].mftIndex;
        slots2[std::max(one, two)].fileId = keptId;
        SetDirectory(&other, slots2);
        Opened opened2(other, false);
        ASSERT_TRUE(opened2.mgr);
        EXPECT_EQ(opened2.Generation(), built.generation);
        ArchiveState expected2 = current;
        expected2.erase(keptId == 1 ? 2 : 1);
        EXPECT_EQ(opened2.state, expected2);
        uint32_t index;
        // Resolving the id to the earlier slot's own entry proves which file kept the name, beyond
        // the comparison of contents.
        EXPECT_TRUE(ArchiveMgrFindStream(opened2.mgr, keptId, 0, &index));
        EXPECT_EQ(index, keptIndex);
    }
    {
        SCOPED_TRACE("chain 16 -> 17 -> 16");
        ExearchiveopenImage image = built.image;
        std::vector<MftEntry> entries = MftOf(image);
        // Links two stream entries into a loop, which a walk without a bound would follow forever.
        // SetMft renews the checksum, so the MFT passes that test and has to be rejected for the
        // chain itself, sending the repair to the previous generation.
        entries[16].alloc.nextStream = 17;
        entries[17].alloc.nextStream = 16;
        entries[17].alloc.flags = FLAG_ENTRY_USED;
        SetMft(&image, entries);
        Opened opened(image, false);
        ASSERT_TRUE(opened.mgr);
        EXPECT_NE(opened.Generation(), built.generation);
        EXPECT_EQ(opened.state, previous);
    }
}

// The directory and the MFT must agree in both directions: a name needs an entry, and a file's
// entry needs a name. Whichever side is left over is dropped and logged, and the rest of the
// archive still opens.
TEST(ArchiveOpen, DirectoryAndFilesAreReconciled) {
    const Built built;
    struct Case {
        const char* name;
        uint32_t mftIndex;  // given to a new name 99
        uint32_t logged;
    };
    const Case cases[] = {
        {"a reserved index", 5, 5},
        {"an index past the MFT", 5000000, 5000000},
        {"the largest index", 0x7FFFFFFF, 0x7FFFFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vhtest::LogCapture log;
        ExearchiveopenImage image = built.image;
        std::vector<DirectoryEntry> slots = DirectoryOf(image);
        // Reuses the last slot instead of appending one, because SetDirectory requires an
        // unchanged size.
        slots.back() = {99, c.mftIndex};  // replaces the last name
        const uint32_t lostId = DirectoryOf(image).back().fileId;
        SetDirectory(&image, slots);
        Opened opened(image, false);
        ASSERT_TRUE(opened.mgr);
        // A bad name costs only that name. The open stays on the latest generation and does not
        // fall back to an older MFT.
        EXPECT_EQ(opened.Generation(), built.generation);
        const std::wstring line = L"Entry " + std::to_wstring(c.logged) + L" exists in directory but not mft";
        EXPECT_EQ(log.Count(LOG_DIAGNOSTIC, line), 1u);
        uint32_t index;
        EXPECT_FALSE(ArchiveMgrFindStream(opened.mgr, 99, 0, &index));
        (void)lostId;
    }
    {
        SCOPED_TRACE("a file that no name names");
        vhtest::LogCapture log;
        ExearchiveopenImage image = built.image;
        std::vector<DirectoryEntry> slots = DirectoryOf(image);
        uint32_t orphan = 0;
        for (DirectoryEntry& slot : slots) {
            if (slot.fileId == 6) {
                orphan = slot.mftIndex;
                // The slot is emptied rather than erased, which keeps the directory's size. The
                // file's entry remains in the MFT with nothing leading to it.
                slot = {FILE_ID_UNUSED, 0};
            }
        }
        ASSERT_TRUE(orphan);
        SetDirectory(&image, slots);
        Opened opened(image, false);
        ASSERT_TRUE(opened.mgr);
        const std::wstring line = L"Entry " + std::to_wstring(orphan) + L" exists in mft but not directory";
        EXPECT_EQ(log.Count(LOG_DIAGNOSTIC, line), 1u);
        ArchiveState expected = built.Current();
        expected.erase(6);
        EXPECT_EQ(opened.state, expected);
    }
}

TEST(ArchiveOpen, SearchTakesTheNewestGenerationAcrossTheWrap) {
    // Generations 0xFFFFFFFE, 0xFFFFFFFF, 1, 2, 3.
    const Built built(0xFFFFFFFD);
    ASSERT_EQ(built.generation, 3u);
    ExearchiveopenImage image = built.image;
    const ArchiveHeader header = HeaderOf(image);
    std::memset(image.data() + header.mftOffset, 0, header.mftBytes);
    Opened opened(image, false);
    ASSERT_TRUE(opened.mgr);
    EXPECT_EQ(opened.Generation(), 2u);
    EXPECT_EQ(opened.state, built.byGeneration.at(2));

    // Lose generations 2 and 3: generation 1 is newer than 0xFFFFFFFF.
    ExearchiveopenImage older = built.image;
    // The bound keeps the whole descriptor inside the image. Matching on the generation spares the
    // older MFTs, which the search needs.
    for (uint64_t pos = 0; pos + sizeof(MftDescriptor) <= older.size(); pos += 512) {
        MftDescriptor descriptor;
        std::memcpy(&descriptor, older.data() + pos, sizeof(descriptor));
        if (ArchiveLooksLikeDescriptor(descriptor) && (descriptor.generation == 2 || descriptor.generation == 3))
            older[pos] ^= 0xFF;
    }
    Opened wrapped(older, false);
    ASSERT_TRUE(wrapped.mgr);
    // A plain unsigned comparison would rank 0xFFFFFFFF above 1 and restore the older state; this
    // branch requires the order to hold across the wrap.
    if (built.byGeneration.count(1) && wrapped.Generation() != 0xFFFFFFFFu) {
        EXPECT_EQ(wrapped.Generation(), 1u);
        EXPECT_EQ(wrapped.state, built.byGeneration.at(1));
    } else {
        ADD_FAILURE() << "generation 1 was not found; found " << wrapped.Generation();
    }
}

TEST(ArchiveOpen, TruncationAtEvery4KiBKeepsWhatIsIntact) {
    const Built built;
    // Running to size + 4096 guarantees one step at or beyond the full length. For an image of
    // 20000 bytes the cuts end at 20480, which the clamp below turns into the whole image.
    for (size_t cut = 0; cut <= built.image.size() + 4096; cut += 4096) {
        SCOPED_TRACE(cut);
        ExearchiveopenImage image(built.image.begin(), built.image.begin() + (ptrdiff_t)std::min(cut, built.image.size()));
        for (bool writable : {false, true}) {
            Opened opened(image, writable);
            if (!opened.mgr) {
                // Only a read-only open may refuse. A writable one has to end in an archive, if
                // need be a new empty one, as it does for cut 0.
                EXPECT_FALSE(writable);
                continue;
            }
            EXPECT_TRUE(opened.readOk);
            // Every file that opens holds the content of some generation.
            for (const auto& [id, streams] : opened.state) {
                // The check is made per file, not for the archive as a whole: file 1 may hold its
                // 3000 or its 1200 bytes, but never a mixture or a shortened stream.
                bool known = false;
                for (const auto& [generation, state] : built.byGeneration)
                    known = known || (state.count(id) && state.at(id) == streams);
                EXPECT_TRUE(known) << "file " << id;
            }
            if (cut >= built.image.size()) {
                EXPECT_EQ(opened.state, built.Current());
            }
        }
    }
}

// An I/O error is not invalid data: the open fails and writes nothing,
// whichever read fails.
TEST(ArchiveOpen, ReadErrorFailsTheOpenAndTouchesNothing) {
    const Built built;
    ExearchiveopenImage image = built.image;
    ArchiveHeader header = HeaderOf(image);
    header.flags |= ARCHIVE_FLAG_VERIFY;  // so the repair's reads are reached too
    SetHeader(&image, header);
    unsigned failures = 0;
    // Fails the first read, then the second, and so on, each time on a fresh copy of the image.
    // The loop has no fixed bound; it ends with the first open that succeeds.
    for (unsigned n = 1;; ++n) {
        SCOPED_TRACE(n);
        MemArchiveFile file(image);
        file.FailReadNowAt(n);
        ArchiveOpenError error;
        ArchiveMgr* mgr = MemArchiveOpen(&file, true, &error);
        if (mgr) {
            ArchiveMgrClose(mgr);
            break;  // n is past the open's last read
        }
        ++failures;
        EXPECT_EQ(error, ARCHIVE_OPEN_IO_ERROR);
        // Nothing may be queued and no byte changed. The open is writable on purpose, since
        // treating the error as corruption would start a repair that writes.
        EXPECT_EQ(file.Pending(), 0u);
        EXPECT_EQ(file.Current(), image);
    }
    // Guards against the loop passing with hardly any work, for example if the injected failure
    // stopped taking effect.
    EXPECT_GE(failures, 4u);

    // A failed write-now during creation fails the open too.
    MemArchiveFile empty;
    empty.FailWriteNow(true);
    ArchiveOpenError error;
    EXPECT_EQ(MemArchiveOpen(&empty, true, &error), nullptr);
    EXPECT_EQ(error, ARCHIVE_OPEN_IO_ERROR);
}

TEST(ArchiveOpen, ProgressSteps) {
    MemArchiveFile file;
    ArchiveMgr* mgr = MemArchiveOpen(&file, true);
    file.CompleteAll();
    const std::vector<uint8_t> big = ExearchiveopenContent(1, 3 * 1048576 - 4096);
    ArchiveMgrWriteStream(mgr, 1, 0, big.data(), (uint32_t)big.size(), 0);
    file.CompleteAll();
    ArchiveMgrClose(mgr);
    ExearchiveopenImage image = file.Durable();
    // The expected step counts depend on the image's size. Between 2 and 3 MiB it rounds up to
    // three, which matches the difference between the two totals below: 10 steps without a lost
    // MFT and 13 with one.
    ASSERT_GT(image.size(), 2u * 1048576);
    ASSERT_LE(image.size(), 3u * 1048576);

    ArchiveHeader header = HeaderOf(image);
    header.flags |= ARCHIVE_FLAG_VERIFY;
    ExearchiveopenImage verify = image;
    SetHeader(&verify, header);
    g_progressCalls = 0;
    {
        MemArchiveFile copy(verify);
        ArchiveMgr* opened = MemArchiveOpen(&copy, false, nullptr, RecordProgress);
        ASSERT_TRUE(opened);
        ArchiveMgrClose(opened);
    }
    EXPECT_EQ(g_progressDenom, 10u);
    // The last call has to report numerator equal to denominator, so progress ends at complete.
    EXPECT_EQ(g_progressNumer, 10u);
    EXPECT_GT(g_progressCalls, 1u);

    ExearchiveopenImage lost = image;
    std::memset(lost.data() + header.mftOffset, 0, header.mftBytes);
    {
        MemArchiveFile copy(lost);
        ArchiveMgr* opened = MemArchiveOpen(&copy, false, nullptr, RecordProgress);
        ASSERT_TRUE(opened);
        ArchiveMgrClose(opened);
    }
    EXPECT_EQ(g_progressDenom, 13u);
    EXPECT_EQ(g_progressNumer, 13u);
}

TEST(ArchiveOpen, MftLayoutChecks) {
    {
        SCOPED_TRACE("17 entries, entry 16 unused");
        ExearchiveopenImage image(NEW_ARCHIVE_IMAGE, NEW_ARCHIVE_IMAGE + sizeof(NEW_ARCHIVE_IMAGE));
        std::vector<MftEntry> entries = MftOf(image);
        entries.push_back(MftEntry{});
        MftDescriptor descriptor;
        std::memcpy(&descriptor, &entries[INDEX_DESCRIPTOR], sizeof(descriptor));
        descriptor.entryCount = 17;
        std::memcpy(&entries[INDEX_DESCRIPTOR], &descriptor, sizeof(descriptor));
        // The entry count is recorded in three places that must agree: the descriptor's
        // entryCount, the MFT's own entry and the header's mftBytes.
        entries[INDEX_MFT].alloc.size = 17 * sizeof(MftEntry);
        ArchiveHeader header = HeaderOf(image);
        header.mftBytes = 17 * sizeof(MftEntry);
        SetHeader(&image, header);
        // The image must grow before SetMft copies 17 entries into it, or the copy would run past
        // the end of the vector.
        image.resize(512 + 17 * sizeof(MftEntry));
        SetMft(&image, entries);
        vhtest::LogCapture log;
        Opened opened(image, false);
        ASSERT_TRUE(opened.mgr);
        EXPECT_EQ(log.Count(LOG_WARNING, L"Repairing corrupt archive"), 0u);
    }
    const Built built;
    std::vector<MftEntry> entries = MftOf(built.image);
    std::vector<uint32_t> stored;
    for (uint32_t i = INDEX_FIRST_FILE; i < entries.size(); ++i) {
        // Entries without data are passed over, because the offset tests need entries that occupy
        // blocks.
        if (entries[i].alloc.size)
            stored.push_back(i);
    }
    ASSERT_GE(stored.size(), 2u);
    {
        SCOPED_TRACE("two entries at one offset");
        ExearchiveopenImage image = built.image;
        std::vector<MftEntry> bad = entries;
        // Two streams now claim the same blocks. SetMft makes the checksum match, so only a check
        // of the layout can reject this generation and move the open to another one.
        bad[stored[1]].alloc.offset = bad[stored[0]].alloc.offset;
        SetMft(&image, bad);
        Opened opened(image, false);
        ASSERT_TRUE(opened.mgr);
        EXPECT_NE(opened.Generation(), built.generation);
    }
    {
        SCOPED_TRACE("an offset off the block grid");
        ExearchiveopenImage image = built.image;
        std::vector<MftEntry> bad = entries;
        bad[stored[0]].alloc.offset += 1;
        SetMft(&image, bad);
        Opened opened(image, false);
        ASSERT_TRUE(opened.mgr);
        EXPECT_NE(opened.Generation(), built.generation);
    }
}

// Each kind of damage is logged with the name of the check that found it and
// the offset it looked at, beside the repair's own line.
TEST(ArchiveOpen, CorruptionLogNamesTheFailedCheck) {
    const Built built;
    const ArchiveHeader header = HeaderOf(built.image);
    const std::vector<MftEntry> entries = MftOf(built.image);
    uint32_t stored = 0;
    // Stops at the first file entry with data. Zero can mean not found because the scan starts at
    // INDEX_FIRST_FILE.
    for (uint32_t i = INDEX_FIRST_FILE; i < entries.size() && !stored; ++i) {
        if (entries[i].alloc.size)
            stored = i;
    }
    ASSERT_NE(stored, 0u);
    const uint64_t storedAt = header.mftOffset + (uint64_t)stored * sizeof(MftEntry);
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas in the table capture nothing and receive the
        // entry index as an argument.
        void (*damage)(ExearchiveopenImage* image, uint32_t stored);
        // The closing bracket text in each line ends the offset, so an expected offset of 1024
        // does not also match a logged 10240.
        std::wstring line;  // the start of the expected log line
    };
    const Case cases[] = {
        {"bad header CRC", [](ExearchiveopenImage* image, uint32_t) { (*image)[5] ^= 1; },
         L"Archive check failed: header, offset 0 ["},
        {"MFT byte flipped",
         [](ExearchiveopenImage* image, uint32_t stored) {
             (*image)[HeaderOf(*image).mftOffset + stored * sizeof(MftEntry) + 4] ^= 1;
         },
         L"Archive check failed: MFT checksum, offset " + std::to_wstring(header.mftOffset) + L" ["},
        {"entry off the block grid",
         [](ExearchiveopenImage* image, uint32_t stored) {
             // Goes through SetMft, unlike the flipped MFT byte above, so the checksum matches and
             // the log must name the alignment check instead.
             std::vector<MftEntry> bad = MftOf(*image);
             bad[stored].alloc.offset += 1;
             SetMft(image, bad);
         },
         L"Archive check failed: MFT entry unaligned or past the end of the file, offset " +
             std::to_wstring(storedAt) + L" ["},
        {"directory byte flipped",
         [](ExearchiveopenImage* image, uint32_t) { (*image)[MftOf(*image)[INDEX_DIRECTORY].alloc.offset] ^= 1; },
         L"Archive check failed: directory checksum, offset " +
             std::to_wstring(entries[INDEX_DIRECTORY].alloc.offset) + L" ["},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExearchiveopenImage image = built.image;
        c.damage(&image, stored);
        vhtest::LogCapture log;
        Opened opened(image, false);
        // The search of a repair may meet the damaged MFT a second time.
        EXPECT_GE(log.Count(LOG_DIAGNOSTIC, c.line), 1u);
        EXPECT_EQ(log.Count(LOG_WARNING, L"Repairing corrupt archive"), 1u);
        for (const auto& line : log.Lines()) {
            // rfind with position 0 tests for a prefix. Only the lines of the expected check are
            // held to naming the source file.
            if (line.second.rfind(c.line, 0) == 0) {
                EXPECT_NE(line.second.find(L"base/rtl/exe/exearchiveopen.cpp("), std::wstring::npos)
                    << std::string(line.second.begin(), line.second.end());
            }
        }
    }
    {
        SCOPED_TRACE("intact archive");
        vhtest::LogCapture log;
        Opened opened(built.image, false);
        ASSERT_TRUE(opened.mgr);
        EXPECT_EQ(log.Count(LOG_DIAGNOSTIC, L"Archive check failed"), 0u);
    }
}

// Random damage to the MFT and the directory, with their checksums made to
// match again so the damage reaches the later checks: every open ends in an
// archive or a clean refusal, never in an assertion or a bad read.
TEST(ArchiveOpen, RandomDamageNeverAsserts) {
    const Built built;
    // The fixed seed makes the runs repeatable, so the trial number in a failure's trace is enough
    // to reproduce it.
    uint32_t x = 12345;
    auto next = [&x] {
        x = x * 1103515245u + 12345u;
        // Drops the low eight bits, which have short periods and would make the small remainders
        // taken below repeat.
        return x >> 8;
    };
    for (unsigned trial = 0; trial < 300; ++trial) {
        SCOPED_TRACE(trial);
        ExearchiveopenImage image = built.image;
        std::vector<MftEntry> entries = MftOf(image);
        std::vector<DirectoryEntry> slots = DirectoryOf(image);
        const unsigned changes = 1 + next() % 4;
        for (unsigned c = 0; c < changes; ++c) {
            if (next() % 3) {
                uint8_t* bytes = (uint8_t*)(entries.data() + 4);
                const size_t size = (entries.size() - 4) * sizeof(MftEntry);
                const uint32_t value = next();
                bytes[value % size] = (uint8_t)(value % 5 == 0 ? next() : bytes[value % size] ^ (1u << (value % 8)));
            } else {
                uint8_t* bytes = (uint8_t*)slots.data();
                const size_t size = slots.size() * sizeof(DirectoryEntry);
                const uint32_t value = next();
                bytes[value % size] ^= (uint8_t)(1u << (value % 8));
            }
        }
        SetDirectory(&image, slots);
        for (bool writable : {false, true}) {
            // Turns an assertion into a value, so one bad trial is reported with its expression
            // and the remaining trials still run.
            std::optional<vhtest::AssertionFailure> failure = vhtest::CatchAssertion([&] {
                Opened opened(image, writable);
                if (opened.mgr) {
                    TArray<FileListEntry> files;
                    // Results are ignored from here on, because the damage may have removed any of
                    // these files. The calls are there to walk the structures that the open
                    // accepted.
                    ArchiveMgrGetFileList(opened.mgr, &files);
                    uint32_t low, high;
                    for (uint32_t id : IDS)
                        ArchiveMgrGetIdRange(opened.mgr, id, &low, &high);
                    if (writable) {
                        const uint8_t data[3] = {1, 2, 3};
                        // The write, delete and link change the archive after its repair, so
                        // damage that the open let through would surface when blocks and entries
                        // are allocated or freed.
                        ArchiveMgrWriteStream(opened.mgr, 1, 0, data, 3, 0);
                        ArchiveMgrDeleteFile(opened.mgr, 2);
                        ArchiveMgrLinkFile(opened.mgr, 3, 4);
                        opened.file.CompleteAll();
                    }
                }
            });
            EXPECT_FALSE(failure) << (failure ? failure->expression : std::string());
        }
    }
}
