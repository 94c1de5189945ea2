#include "base/rtl/exe/exearchivemgr.h"

#include <functional>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "base/os/exefile.h"
#include "base/rtl/exe/exearchivemgr_int.h"
#include "base/rtl/log.h"
#include "testsupport/logcapture.h"
#include "testsupport/memarchivefile.h"
#include "testsupport/vh_test.h"

using vhtest::ArchiveState;
using vhtest::MemArchiveFile;
using vhtest::MemArchiveOpen;
using vhtest::MemArchiveReadState;

namespace {

std::vector<uint8_t> Content(uint32_t seed, uint32_t size) {
    std::vector<uint8_t> data(size);
    uint32_t x = seed * 2654435761u + 1;
    for (uint32_t i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        data[i] = (uint8_t)(x >> 16);
    }
    return data;
}

// A new archive over an empty file, its creation commit completed.
struct Session {
    MemArchiveFile file;
    ArchiveMgr* mgr = nullptr;

    Session() {
        mgr = MemArchiveOpen(&file, true);
        file.CompleteAll();
    }
    ~Session() {
        if (mgr)
            ArchiveMgrClose(mgr);
    }
    uint32_t Write(uint32_t id, unsigned stream, const std::vector<uint8_t>& data) {
        return ArchiveMgrWriteStream(mgr, id, stream, data.data(), (uint32_t)data.size(), 0);
    }
    uint64_t OffsetOf(uint32_t id, unsigned stream) {
        uint32_t index;
        EXPECT_TRUE(ArchiveMgrFindStream(mgr, id, stream, &index));
        return mgr->m_entryArray[index].alloc.offset;
    }
};

// Reopens an image read-only and reads ids' streams 0..2.
bool Reopen(const std::vector<uint8_t>& image, const std::vector<uint32_t>& ids, ArchiveState* state,
            uint32_t* generation = nullptr) {
    MemArchiveFile copy(image);
    ArchiveMgr* mgr = MemArchiveOpen(&copy, false);
    if (!mgr)
        return false;
    const bool ok = MemArchiveReadState(mgr, ids, 3, state);
    if (generation)
        *generation = ArchiveMgrGeneration(mgr);
    ArchiveMgrClose(mgr);
    return ok;
}

// The content model of the crash test: names map to content groups, as
// links share one content.
struct Model {
    std::map<uint32_t, unsigned> names;
    std::map<unsigned, std::map<unsigned, std::vector<uint8_t>>> groups;
    unsigned nextGroup = 1;

    void Write(uint32_t id, unsigned stream, std::vector<uint8_t> data) {
        if (!names.count(id))
            names[id] = nextGroup++;
        groups[names[id]][stream] = std::move(data);
    }
    void Delete(uint32_t id) { names.erase(id); }
    void Link(uint32_t link, uint32_t existing) { names[link] = names[existing]; }
    ArchiveState State() const {
        ArchiveState state;
        for (const auto& [id, group] : names)
            state[id] = groups.at(group);
        return state;
    }
};

}  // namespace

// Drives a sequence of changes through the memory owner one completion at a
// time. At every point (after each call and after each completed request)
// the disk could lose power: every image a crash could leave (only what was
// flushed, plus each subset of the writes performed since, in either order;
// or those writes torn at 512-byte sectors, some sectors lost and some
// garbage) must reopen to exactly the content of one commit that had started
// and was no older than the last one completed.
TEST(ArchiveMgrCrash, EveryPointRecoversACommittedState) {
    const std::vector<uint32_t> ids = {1, 2, 3, 4, 5, 6};
    MemArchiveFile file;
    Model model;
    std::vector<ArchiveState> snapshots(1);  // snapshots[i]: what commit i holds
    ArchiveMgr* mgr = nullptr;
    unsigned points = 0;
    unsigned images = 0;
    unsigned tornImages = 0;
    std::mt19937 random(20261214);

    auto record = [&] {
        const unsigned started = (file.FlushesQueued() + 1) / 2;
        while (snapshots.size() <= started)
            snapshots.push_back(model.State());
    };
    auto check = [&] {
        ++points;
        const unsigned started = (unsigned)snapshots.size() - 1;
        const unsigned completed = file.MarkersCompleted();
        const size_t unflushed = file.Unflushed();
        std::vector<uint64_t> masks;
        if (unflushed <= 8) {
            for (uint64_t m = 0; m < (1ull << unflushed); ++m)
                masks.push_back(m);
        } else {
            // Too many for every subset: each alone, all, none, and random
            // subsets.
            masks = {0, ~0ull};
            for (size_t i = 0; i < unflushed; ++i)
                masks.push_back(1ull << i);
            for (int r = 0; r < 64; ++r)
                masks.push_back(random());
        }
        for (uint64_t mask : masks) {
            for (bool reverse : {false, true}) {
                if (reverse && unflushed < 2)
                    continue;
                ++images;
                ArchiveState state;
                if (!Reopen(file.CrashImage(mask, reverse), ids, &state)) {
                    EXPECT_EQ(completed, 0u) << "point " << points << " mask " << mask;
                    continue;
                }
                bool matched = false;
                for (unsigned j = completed > 1 ? completed : 1; j <= started && !matched; ++j)
                    matched = state == snapshots[j];
                EXPECT_TRUE(matched) << "point " << points << " mask " << mask << " reverse " << reverse
                                     << " commits " << completed << ".." << started;
            }
        }
        // Torn writes and damaged sectors: every sector of every unflushed
        // write is lost, written or (now and then) garbage.
        for (int trial = 0; trial < 12 && unflushed; ++trial) {
            const uint32_t seed = (uint32_t)random();
            const unsigned damageIn = trial < 4 ? 0 : 6;  // 1 in damageIn sectors damaged (0: none)
            std::mt19937 pick(seed);
            std::map<std::pair<size_t, uint64_t>, MemArchiveFile::SectorFate> fates;
            auto fate = [&](size_t write, uint64_t sector) {
                auto [it, added] = fates.try_emplace({write, sector}, MemArchiveFile::SECTOR_LOST);
                if (added) {
                    const uint32_t roll = pick();
                    it->second = damageIn && roll % damageIn == 0 ? MemArchiveFile::SECTOR_DAMAGED
                                 : (roll >> 8) & 1             ? MemArchiveFile::SECTOR_WRITTEN
                                                               : MemArchiveFile::SECTOR_LOST;
                }
                return it->second;
            };
            ++images;
            ++tornImages;
            ArchiveState state;
            if (!Reopen(file.CrashImageSectors(fate, seed), ids, &state)) {
                EXPECT_EQ(completed, 0u) << "point " << points << " torn seed " << seed;
                continue;
            }
            bool matched = false;
            for (unsigned j = completed > 1 ? completed : 1; j <= started && !matched; ++j)
                matched = state == snapshots[j];
            EXPECT_TRUE(matched) << "point " << points << " torn seed " << seed << " damage " << damageIn
                                 << " commits " << completed << ".." << started;
        }
    };
    auto complete = [&](int count) {
        for (int i = 0; (count < 0 || i < count) && file.CompleteNext(); ++i) {
            record();
            check();
        }
    };

    mgr = MemArchiveOpen(&file, true);
    ASSERT_TRUE(mgr);
    record();
    check();
    complete(-1);

    struct Step {
        std::function<void()> op;
        int completions;  // requests completed after the op (-1: all)
    };
    auto write = [&](uint32_t id, unsigned stream, uint32_t size, uint32_t seed) {
        return [&, id, stream, size, seed] {
            std::vector<uint8_t> data = Content(seed, size);
            model.Write(id, stream, data);
            ArchiveMgrWriteStream(mgr, id, stream, data.data(), size, 0);
        };
    };
    auto remove = [&](uint32_t id) {
        return [&, id] {
            model.Delete(id);
            EXPECT_TRUE(ArchiveMgrDeleteFile(mgr, id));
        };
    };
    auto link = [&](uint32_t linkId, uint32_t existing) {
        return [&, linkId, existing] {
            model.Link(linkId, existing);
            EXPECT_TRUE(ArchiveMgrLinkFile(mgr, linkId, existing));
        };
    };
    auto autoFlush = [&](bool on) {
        return [&, on] { ArchiveMgrSetAutoFlush(mgr, on); };
    };
    const std::vector<Step> steps = {
        {write(1, 0, 700, 1), -1},
        {write(2, 0, 100, 2), 2},      // a change while the first commit runs
        {write(2, 1, 3000, 3), -1},
        {write(1, 0, 1500, 4), 1},     // rewrite: the old bytes must survive
        {write(3, 0, 0, 5), -1},
        {link(4, 2), 3},
        {remove(1), -1},
        {write(5, 2, 513, 6), 0},
        {write(5, 0, 40, 7), 4},
        {link(2, 3), -1},              // 2 leaves its content to 4 and names 3's
        {autoFlush(false), 0},
        {write(6, 0, 2048, 8), 0},
        {remove(4), 0},
        {write(6, 1, 10, 9), 0},
        {autoFlush(true), 2},
        {write(3, 0, 900, 10), -1},
        {remove(5), 1},
        {write(1, 0, 5000, 11), -1},
    };
    for (const Step& step : steps) {
        step.op();
        record();
        check();
        complete(step.completions);
    }
    complete(-1);
    EXPECT_EQ(snapshots.back(), model.State());
    ArchiveState final;
    ASSERT_TRUE(Reopen(file.Durable(), ids, &final));
    EXPECT_EQ(final, model.State());
    ArchiveMgrClose(mgr);
    EXPECT_GT(images, points);
    EXPECT_GT(tornImages, points);
}

// A writer that never pauses keeps a write of its own queued at every
// moment; the commit running beside it still completes, and so do the ones
// chained after it.
TEST(ArchiveMgr, CommitsCompleteBesideAWriterThatNeverPauses) {
    Session s;
    const unsigned markers = s.file.MarkersCompleted();
    uint32_t round = 0;
    for (; round < 200 && s.file.MarkersCompleted() < markers + 3; ++round) {
        s.Write(1 + round % 5, 0, Content(round, 300));
        ASSERT_TRUE(s.file.CompleteNext());
        ASSERT_GT(s.mgr->m_writesOutstanding, 0u) << "a write of the writer is always queued";
    }
    EXPECT_EQ(s.file.MarkersCompleted(), markers + 3) << "after " << round << " writes";
    s.file.CompleteAll();
    ArchiveState state;
    ASSERT_TRUE(Reopen(s.file.Durable(), {1, 2, 3, 4, 5}, &state));
    for (uint32_t r = round - 5; r < round; ++r)
        EXPECT_EQ(state[1 + r % 5][0], Content(r, 300)) << r;
}

// True when offset lies in a free extent of the manager.
static bool IsFree(ArchiveMgr* mgr, uint64_t offset) {
    BtreeIter iter;
    for (const FreeSpace* f = (const FreeSpace*)iter.Last(&mgr->m_byOffset); f; f = (const FreeSpace*)iter.Prev()) {
        if (f->offset <= offset && offset < f->offset + f->size)
            return true;
    }
    return false;
}

TEST(ArchiveMgr, ReleasedSpaceIsReusedOnlyAfterTheNextCommitCompletes) {
    Session s;
    s.Write(1, 0, Content(1, 512));
    s.file.CompleteAll();
    const uint64_t first = s.OffsetOf(1, 0);

    ArchiveMgrSetAutoFlush(s.mgr, false);
    s.Write(1, 0, Content(2, 512));  // releases the first place
    s.Write(2, 0, Content(3, 512));
    EXPECT_FALSE(IsFree(s.mgr, first));
    EXPECT_NE(s.OffsetOf(2, 0), first);
    ArchiveMgrSetAutoFlush(s.mgr, true);  // commits; the release is committing now
    s.Write(3, 0, Content(4, 512));       // made during the commit
    EXPECT_NE(s.OffsetOf(3, 0), first);
    const unsigned markers = s.file.MarkersCompleted();
    while (s.file.MarkersCompleted() == markers) {
        EXPECT_FALSE(IsFree(s.mgr, first));
        ASSERT_TRUE(s.file.CompleteNext());
    }
    // The commit is complete: the place is free, or the chained commit that
    // started at once took it for its directory or MFT.
    EXPECT_TRUE(IsFree(s.mgr, first) || s.mgr->m_entryArray[INDEX_DIRECTORY].alloc.offset == first ||
                s.mgr->m_entryArray[INDEX_MFT].alloc.offset == first);
    s.file.CompleteAll();
    ArchiveState state;
    ASSERT_TRUE(Reopen(s.file.Durable(), {1, 2, 3}, &state));
    EXPECT_EQ(state[1][0], Content(2, 512));
}

TEST(ArchiveMgr, EndOfUsedSpaceMovesBackPastTrailingFreeExtents) {
    Session s;
    ArchiveMgrSetAutoFlush(s.mgr, false);
    s.Write(1, 0, Content(1, 512));
    s.Write(2, 0, Content(2, 512));
    s.Write(3, 0, Content(3, 8192));
    ArchiveMgrSetAutoFlush(s.mgr, true);
    s.file.CompleteAll();
    const uint64_t high = s.mgr->m_endOfUsed;
    ASSERT_TRUE(ArchiveMgrDeleteFile(s.mgr, 3));
    s.file.CompleteAll();
    ASSERT_TRUE(ArchiveMgrDeleteFile(s.mgr, 2));
    s.file.CompleteAll();
    ASSERT_TRUE(ArchiveMgrDeleteFile(s.mgr, 1));
    s.file.CompleteAll();
    s.Write(4, 0, {});  // a commit that frees what the last ones released
    s.file.CompleteAll();
    s.Write(5, 0, {});
    s.file.CompleteAll();

    // A fresh open derives the end from the objects alone; the live manager
    // must have come back to it, far below the old end.
    MemArchiveFile copy(s.file.Durable());
    ArchiveMgr* reopened = MemArchiveOpen(&copy, false);
    ASSERT_TRUE(reopened);
    const uint64_t derived = ArchiveMgrClose(reopened);
    // Only the block of the MFT replaced by the last commit, released but not
    // yet free, may still stand past the derived end.
    EXPECT_LT(s.mgr->m_endOfUsed, high);
    EXPECT_GE(s.mgr->m_endOfUsed, derived);
    EXPECT_LE(s.mgr->m_endOfUsed, derived + 512);
    const uint64_t end = s.mgr->m_endOfUsed;
    EXPECT_EQ(ArchiveMgrClose(s.mgr), end);
    s.mgr = nullptr;
}

TEST(ArchiveMgr, GenerationWrapsFromAllOnesToOne) {
    Session s;
    EXPECT_EQ(ArchiveMgrGeneration(s.mgr), 1u);
    MftDescriptor descriptor;
    MemCopy(&descriptor, &s.mgr->m_entryArray[INDEX_DESCRIPTOR], sizeof(descriptor));
    descriptor.generation = 0xFFFFFFFEu;
    MemCopy(&s.mgr->m_entryArray[INDEX_DESCRIPTOR], &descriptor, sizeof(descriptor));
    s.Write(1, 0, Content(1, 10));
    s.file.CompleteAll();
    EXPECT_EQ(ArchiveMgrGeneration(s.mgr), 0xFFFFFFFFu);
    s.Write(2, 0, Content(2, 10));
    s.file.CompleteAll();
    EXPECT_EQ(ArchiveMgrGeneration(s.mgr), 1u);

    uint32_t generation = 0;
    ArchiveState state;
    ASSERT_TRUE(Reopen(s.file.Durable(), {1, 2}, &state, &generation));
    EXPECT_EQ(generation, 1u);
    EXPECT_EQ(state.size(), 2u);
}

TEST(ArchiveMgr, DirectoryHashGrowsAtThe1025thName) {
    Session s;
    EXPECT_EQ(s.mgr->m_buckets.Count(), 512u);
    EXPECT_EQ(s.mgr->m_nodeCount, 1024u);
    ArchiveMgrSetAutoFlush(s.mgr, false);
    for (uint32_t id = 1; id <= 1024; ++id)
        s.Write(id, 0, {});
    EXPECT_EQ(s.mgr->m_buckets.Count(), 512u);
    EXPECT_EQ(s.mgr->m_nodeCount, 1024u);
    s.Write(1025, 0, {});
    EXPECT_EQ(s.mgr->m_buckets.Count(), 1024u);
    EXPECT_EQ(s.mgr->m_nodeCount, 1536u);
    for (uint32_t id = 1; id <= 1025; ++id) {
        uint32_t index;
        ASSERT_TRUE(ArchiveMgrFindStream(s.mgr, id, 0, &index)) << id;
    }
    ArchiveMgrSetAutoFlush(s.mgr, true);
    s.file.CompleteAll();
    std::vector<uint32_t> ids;
    for (uint32_t id = 1; id <= 1025; ++id)
        ids.push_back(id);
    ArchiveState state;
    ASSERT_TRUE(Reopen(s.file.Durable(), ids, &state));
    EXPECT_EQ(state.size(), 1025u);
}

// A write or flush of a commit fails: the commit stops, the header goes back
// to the last committed MFT with the verify flag, and that state reads back.
TEST(ArchiveMgr, FailedWriteOrFlushStopsTheCommit) {
    for (unsigned failAt = 0;; ++failAt) {
        SCOPED_TRACE(failAt);
        vhtest::LogCapture log;
        Session s;
        s.Write(1, 0, Content(1, 600));
        s.file.CompleteAll();
        ArchiveState committed;
        ASSERT_TRUE(MemArchiveReadState(s.mgr, {1, 2}, 3, &committed));

        ArchiveMgrSetAutoFlush(s.mgr, false);
        s.Write(1, 0, Content(2, 700));
        s.Write(2, 0, Content(3, 50));
        ArchiveMgrSetAutoFlush(s.mgr, true);
        ArchiveState changed = committed;
        changed[1][0] = Content(2, 700);
        changed[2][0] = Content(3, 50);
        const unsigned markers = s.file.MarkersCompleted();
        bool completedFirst = false;
        // Requests of the change and its commit, up to the end of the commit.
        unsigned index = 0;
        bool failed = false;
        while (s.file.Pending()) {
            const uint32_t code = s.file.NextCode();
            if (index++ == failAt && code != NOTIFY_FILE_MARKER) {
                completedFirst = s.file.MarkersCompleted() != markers;
                s.file.CompleteNext(FILE_ERROR_BAD_PATH);
                failed = true;
            } else {
                s.file.CompleteNext();
            }
        }
        if (!failed && index <= failAt)
            break;  // every request has been failed once
        if (!failed)
            continue;
        EXPECT_EQ(log.Count(LOG_SEVERE, L"Archive "), 1u);

        // No further commit: a new change stays in memory.
        const unsigned flushes = s.file.FlushesQueued();
        s.Write(3, 0, Content(4, 20));
        s.file.CompleteAll();
        EXPECT_EQ(s.file.FlushesQueued(), flushes);

        // The header on disk names the last committed MFT and asks for
        // verification; reopening gives the committed content.
        ArchiveHeader header;
        MemCopy(&header, s.file.Current().data(), sizeof(header));
        EXPECT_TRUE(header.flags & ARCHIVE_FLAG_VERIFY);
        ArchiveState state;
        ASSERT_TRUE(Reopen(s.file.Current(), {1, 2, 3}, &state));
        EXPECT_EQ(state, completedFirst ? changed : committed);
    }
}

TEST(ArchiveMgr, ChangesDuringACommitWaitForTheNextOne) {
    Session s;
    s.Write(1, 0, Content(1, 100));  // commit 2 starts
    const unsigned flushes = s.file.FlushesQueued();
    s.Write(2, 0, Content(2, 100));  // made in state 1
    EXPECT_EQ(s.file.FlushesQueued(), flushes);
    s.file.CompleteAll();  // the second commit follows by itself
    EXPECT_EQ(s.file.FlushesQueued(), flushes + 3);  // its header flush, then a second commit
    ArchiveState state;
    ASSERT_TRUE(Reopen(s.file.Durable(), {1, 2}, &state));
    EXPECT_EQ(state.size(), 2u);

    // With auto-flush off the change waits for the switch, whichever value.
    s.Write(3, 0, Content(3, 100));  // commit starts at once (auto-flush on)
    ArchiveMgrSetAutoFlush(s.mgr, false);
    s.Write(4, 0, Content(4, 100));
    s.file.CompleteAll();
    const unsigned before = s.file.FlushesQueued();
    ArchiveMgrSetAutoFlush(s.mgr, false);
    EXPECT_EQ(s.file.FlushesQueued(), before + 1);
    s.file.CompleteAll();
    ASSERT_TRUE(Reopen(s.file.Durable(), {1, 2, 3, 4}, &state));
    EXPECT_EQ(state.size(), 4u);
}

TEST(ArchiveMgr, StreamsNamesAndLinks) {
    Session s;
    // A 0-byte stream takes no space and writes nothing.
    const unsigned writes = s.file.WritesQueued();
    const uint32_t index = s.Write(7, 0, {});
    EXPECT_EQ(s.mgr->m_entryArray[index].alloc.offset, 0u);
    EXPECT_EQ(s.mgr->m_entryArray[index].alloc.size, 0u);
    EXPECT_EQ(s.mgr->m_entryArray[index].crc, 0u);
    EXPECT_EQ(s.file.WritesQueued(), writes + 1 + 2);  // header bit, directory and MFT only
    s.file.CompleteAll();

    // Names 7, 3 and 12 of one content.
    EXPECT_TRUE(ArchiveMgrLinkFile(s.mgr, 3, 7));
    EXPECT_TRUE(ArchiveMgrLinkFile(s.mgr, 12, 3));
    for (uint32_t id : {7u, 3u, 12u}) {
        uint32_t low, high;
        EXPECT_TRUE(ArchiveMgrGetIdRange(s.mgr, id, &low, &high));
        EXPECT_EQ(low, 3u);
        EXPECT_EQ(high, 12u);
    }
    uint32_t low = 1, high = 1;
    EXPECT_FALSE(ArchiveMgrGetIdRange(s.mgr, 99, &low, &high));
    EXPECT_EQ(low + high, 0u);

    // Linking an id to itself or to an unknown id changes nothing.
    s.file.CompleteAll();
    const unsigned queued = s.file.WritesQueued();
    EXPECT_TRUE(ArchiveMgrLinkFile(s.mgr, 3, 3));
    EXPECT_FALSE(ArchiveMgrLinkFile(s.mgr, 3, 99));
    EXPECT_EQ(s.file.WritesQueued(), queued);

    // Streams of one file; the file list has one record per stream.
    s.Write(7, 1, Content(1, 40));
    s.Write(7, 2, Content(2, 50));
    s.file.CompleteAll();
    TArray<FileListEntry> files;
    ArchiveMgrGetFileList(s.mgr, &files);
    ASSERT_EQ(files.Count(), 3u);
    std::set<unsigned> streams;
    for (unsigned i = 0; i < files.Count(); ++i) {
        streams.insert(files[i].stream);
        EXPECT_EQ(files[i].lowestFileId, 3u);
        EXPECT_EQ(files[i].highestFileId, 12u);
    }
    EXPECT_EQ(streams, (std::set<unsigned>{0, 1, 2}));

    // Deleting one of the names keeps the content; the last takes it along.
    EXPECT_TRUE(ArchiveMgrDeleteFile(s.mgr, 7));
    EXPECT_TRUE(ArchiveMgrDeleteFile(s.mgr, 12));
    uint32_t found;
    EXPECT_TRUE(ArchiveMgrFindStream(s.mgr, 3, 2, &found));
    const unsigned entries = s.mgr->m_entryArray.Count();
    EXPECT_TRUE(ArchiveMgrDeleteFile(s.mgr, 3));
    EXPECT_FALSE(ArchiveMgrFindStream(s.mgr, 3, 0, &found));
    EXPECT_FALSE(ArchiveMgrDeleteFile(s.mgr, 3));
    EXPECT_LT(s.mgr->m_entryArray.Count(), entries);
    s.file.CompleteAll();
}

TEST(ArchiveMgr, WrongUseIsFatal) {
    Session s;
    uint32_t index;
    EXPECT_ASSERTS(ArchiveMgrFindStream(s.mgr, FILE_ID_UNUSED, 0, &index), "fileId != FILE_ID_UNUSED");
    EXPECT_ASSERTS(ArchiveMgrDeleteFile(s.mgr, FILE_ID_UNUSED), "fileId != FILE_ID_UNUSED");
    const uint8_t data[4] = {};
    EXPECT_ASSERTS(ArchiveMgrWriteStream(s.mgr, 1, 0, data, 4, 5), "extraBytes <= size");
    uint32_t crc;
    EXPECT_ASSERTS(ArchiveMgrReadStream(s.mgr, 500, nullptr, &crc), "mftIndex < m_entryArray.Count()");
    EXPECT_ASSERTS(ArchiveMgrReadStream(s.mgr, 5, nullptr, &crc), "entry.alloc.flags & FLAG_ENTRY_USED");
    EXPECT_ASSERTS(ArchiveMgrFlush(s.mgr), "m_dirty");
    s.Write(1, 0, Content(1, 10));
    s.Write(2, 0, Content(2, 10));
    EXPECT_ASSERTS(ArchiveMgrFlush(s.mgr), "m_writeState == STATE_READY");
    s.file.CompleteAll();
}

TEST(ArchiveMgr, SpareNodesAreKeptUpToSixteen) {
    Session s;
    ArchiveMgrSetAutoFlush(s.mgr, false);
    for (uint32_t id = 1; id <= 40; ++id)
        s.Write(id, 0, Content(id, 100));
    ArchiveMgrSetAutoFlush(s.mgr, true);
    s.file.CompleteAll();
    ArchiveMgrSetAutoFlush(s.mgr, false);
    for (uint32_t id = 1; id <= 40; ++id)
        ArchiveMgrDeleteFile(s.mgr, id);
    ArchiveMgrSetAutoFlush(s.mgr, true);
    s.file.CompleteAll();
    EXPECT_EQ(s.mgr->m_spareCount, SPARE_NODES_MAX);
}

TEST(ArchiveFormat, TrailerWalk) {
    struct Case {
        const char* name;
        std::vector<uint8_t> trailer;
        bool ok;
        uint32_t uncompressed;
    };
    const Case cases[] = {
        {"none", {}, true, 0},
        {"compressed", {0x08, 0x00, 0x01, 0x80, 0x78, 0x56, 0x34, 0x12}, true, 0x12345678},
        {"compressed, size 0", {0x08, 0x00, 0x01, 0x80, 0, 0, 0, 0}, true, 0},
        {"skipped 4-byte record", {0x04, 0x00, 0x34, 0x12}, true, 0},
        {"skipped then compressed", {0x06, 0x00, 0x00, 0x10, 0xAA, 0xBB, 0x08, 0x00, 0x01, 0x80, 9, 0, 0, 0}, true, 9},
        {"2 bytes left after a record", {0x04, 0x00, 0x34, 0x12, 0x00, 0x00}, false, 0},
        {"record of 0 bytes", {0x00, 0x00, 0x34, 0x12}, false, 0},
        {"record of 1 byte", {0x01, 0x00, 0x34, 0x12, 0x00, 0x00, 0x00, 0x00}, false, 0},
        {"record of 3 bytes", {0x03, 0x00, 0x34, 0x12, 0x00, 0x00, 0x00}, false, 0},
        {"compressed record of 12 bytes", {0x0C, 0x00, 0x01, 0x80, 1, 0, 0, 0, 0, 0, 0, 0}, false, 0},
        {"unknown mandatory tag", {0x04, 0x00, 0x02, 0x80}, false, 0},
        {"record past the end", {0x10, 0x00, 0x34, 0x12, 0, 0, 0, 0}, false, 0},
        {"head cut short", {0x04, 0x00, 0x34}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t size = 0xDEAD;
        EXPECT_EQ(ArchiveParseTrailer(c.trailer.data(), (uint32_t)c.trailer.size(), &size), c.ok);
        if (c.ok) {
            EXPECT_EQ(size, c.uncompressed);
        }
    }
}

TEST(ArchiveFormat, ChecksumDescriptorAndGenerations) {
    std::vector<MftEntry> entries(17);
    for (size_t i = 0; i < entries.size(); ++i)
        MemSet(&entries[i], (uint8_t)(i * 7 + 1), sizeof(MftEntry));
    const uint32_t crc = ArchiveMftChecksum(entries.data(), 17);
    entries[INDEX_MFT].alloc.offset = 12345;
    entries[INDEX_MFT].crc = 99;
    EXPECT_EQ(ArchiveMftChecksum(entries.data(), 17), crc);
    entries[INDEX_DIRECTORY].crc ^= 1;
    EXPECT_NE(ArchiveMftChecksum(entries.data(), 17), crc);

    MftDescriptor descriptor = {SIGNATURE, 5, 0, 16, {0, 0}};
    EXPECT_TRUE(ArchiveLooksLikeDescriptor(descriptor));
    descriptor.reserved0 = 1;
    EXPECT_FALSE(ArchiveLooksLikeDescriptor(descriptor));
    descriptor.reserved0 = 0;
    descriptor.entryCount = 15;
    EXPECT_FALSE(ArchiveLooksLikeDescriptor(descriptor));

    EXPECT_TRUE(ArchiveGenerationIsNewer(1, 0xFFFFFFFFu));
    EXPECT_FALSE(ArchiveGenerationIsNewer(0xFFFFFFFFu, 1));
    EXPECT_TRUE(ArchiveGenerationIsNewer(7, 6));
    EXPECT_EQ(ArchiveNextGeneration(0xFFFFFFFFu), 1u);
    EXPECT_EQ(ArchiveNextGeneration(0), 1u);
}
