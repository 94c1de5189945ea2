#include "base/services/riff.h"


#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "base/rtl/log.h"
#include "testsupport/guardedbuffer.h"
#include "testsupport/logcapture.h"
#include "testsupport/vh_test.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct ExpectedChunk {
    uint32_t id;
    unsigned offset;  // of the data within the image
    unsigned bytes;
};

struct RiffWalkCase {
    const char* name;
    Bytes image;
    unsigned type;  // RiffGetType's answer; 0: the image is refused
    std::vector<ExpectedChunk> chunks;
    unsigned zeroChunks;  // "Discarding zero byte chunk" lines
    Bytes saved;
};

struct Flip {
    unsigned offset;
    uint8_t xorValue;
};

struct RiffDamageCase {
    unsigned length;  // truncated to this many bytes; 0 keeps the whole sample
    std::vector<Flip> flips;
    unsigned type;
    std::vector<ExpectedChunk> chunks;
    unsigned zeroChunks;
    Bytes saved;
};

#include "base/services/riff_test_table.inc"


using vhtest::GuardedBuffer;

Bytes Save(HRiff riff) {
    TArray<uint8_t> buffer;
    RiffSave(riff, &buffer);
    return Bytes(buffer.Ptr(), buffer.Ptr() + buffer.Count());
}

Bytes ChunkData(HRiff riff, uint32_t id) {
    unsigned bytes = 12345;
    const uint8_t* data = static_cast<const uint8_t*>(RiffChunkLock(riff, id, &bytes));
    if (!data) {
        EXPECT_EQ(bytes, 0u);
        return {};
    }
    Bytes result(data, data + bytes);
    RiffChunkUnlock(riff, id);
    return result;
}

void WriteChunk(HRiff riff, uint32_t id, const Bytes& data) {
    TArray<uint8_t>* buffer = RiffChunkWriteLock(riff, id);
    EXPECT_EQ(buffer->Count(), 0u);
    for (uint8_t b : data)
        buffer->Add(b);
    RiffChunkWriteUnlock(riff, id);
}

Bytes Image(unsigned type, std::initializer_list<std::pair<uint32_t, Bytes>> chunks) {
    Bytes image = {'f', 'f', 'k', 'b', (uint8_t)type};
    for (auto& [id, data] : chunks) {
        for (int i = 0; i < 4; ++i)
            image.push_back((uint8_t)(id >> (8 * i)));
        for (int i = 0; i < 4; ++i)
            image.push_back((uint8_t)(data.size() >> (8 * i)));
        image.insert(image.end(), data.begin(), data.end());
    }
    return image;
}

// Checks an image (at `data`, ending at a guard page) against the expected
// walk: the type, each chunk's place in the image, the log lines and the
// saved image. The container is opened in place so that chunk pointers can
// be compared with the image.
void CheckWalk(const uint8_t* data, unsigned bytes, unsigned type,
               const std::vector<ExpectedChunk>& chunks, unsigned zeroChunks, const Bytes& saved) {
    EXPECT_EQ(RiffGetType(bytes, data), type);
    if (!type)
        return;
    vhtest::LogCapture log;
    HRiff riff = RiffOpen(RIFF_OPEN_IN_PLACE, bytes, data);
    ASSERT_TRUE(riff);
    EXPECT_EQ(log.Count(LOG_WARNING, L"Riff: Discarding zero byte chunk "), zeroChunks);
    for (const ExpectedChunk& expected : chunks) {
        unsigned chunkBytes = 0;
        const void* chunk = RiffChunkLock(riff, expected.id, &chunkBytes);
        EXPECT_EQ(chunk, data + expected.offset) << "chunk " << expected.id;
        EXPECT_EQ(chunkBytes, expected.bytes) << "chunk " << expected.id;
        if (chunk)
            RiffChunkUnlock(riff, expected.id);
    }
    EXPECT_EQ(Save(riff), saved);
    HandleClose(riff);
}

}  // namespace

TEST(Riff, GetTypeAndWalkKnownAnswers) {
    for (const RiffWalkCase& c : RIFF_WALK_CASES) {
        SCOPED_TRACE(c.name);
        GuardedBuffer guarded(c.image.size());
        if (!c.image.empty())
            memcpy(guarded.Data(), c.image.data(), c.image.size());
        CheckWalk(guarded.Data(), (unsigned)c.image.size(), c.type, c.chunks, c.zeroChunks, c.saved);
    }
}

TEST(Riff, CopiedImageIsIndependentOfTheCaller) {
    Bytes image = Image(3, {{7, {1, 2, 3}}, {9, {4, 5}}});
    HRiff riff = RiffOpen(0, (unsigned)image.size(), image.data());
    const Bytes original = image;
    std::fill(image.begin(), image.end(), 0xEE);
    image.clear();
    image.shrink_to_fit();
    EXPECT_EQ(ChunkData(riff, 7), (Bytes{1, 2, 3}));
    EXPECT_EQ(ChunkData(riff, 9), (Bytes{4, 5}));
    EXPECT_EQ(Save(riff), original);
    HandleClose(riff);
}

TEST(Riff, MissingAndEmptyChunksGiveNone) {
    HRiff riff = RiffCreate(1);
    WriteChunk(riff, 4, {});
    WriteChunk(riff, 5, {9});
    for (uint32_t id : {3u, 4u}) {
        unsigned bytes = 77;
        EXPECT_EQ(RiffChunkLock(riff, id, &bytes), nullptr);
        EXPECT_EQ(bytes, 0u);
        // No lock was taken, so there is none to release.
        EXPECT_TRUE(vhtest::CatchAssertion([&] { RiffChunkUnlock(riff, id); }).has_value());
    }
    // The empty chunk is left out of the image.
    EXPECT_EQ(Save(riff), Image(1, {{5, {9}}}));
    HandleClose(riff);
}

TEST(Riff, RewriteKeepsTheFirstPlace) {
    HRiff riff = RiffCreate(7);
    WriteChunk(riff, 7, {1, 1, 1});
    WriteChunk(riff, 3, {2});
    WriteChunk(riff, 7, {3, 3});
    EXPECT_EQ(Save(riff), Image(7, {{7, {3, 3}}, {3, {2}}}));
    // Rewriting to empty drops the chunk from the image; writing it again
    // brings it back in its old place.
    WriteChunk(riff, 7, {});
    EXPECT_EQ(Save(riff), Image(7, {{3, {2}}}));
    WriteChunk(riff, 7, {4});
    EXPECT_EQ(Save(riff), Image(7, {{7, {4}}, {3, {2}}}));
    HandleClose(riff);
}

TEST(Riff, SaveAppendsToTheBuffer) {
    HRiff riff = RiffCreate(2);
    WriteChunk(riff, 1, {0xAB});
    TArray<uint8_t> buffer;
    buffer.Add(0x11);
    buffer.Add(0x22);
    RiffSave(riff, &buffer);
    Bytes expected = {0x11, 0x22};
    Bytes image = Image(2, {{1, {0xAB}}});
    expected.insert(expected.end(), image.begin(), image.end());
    EXPECT_EQ(Bytes(buffer.Ptr(), buffer.Ptr() + buffer.Count()), expected);
    HandleClose(riff);
}

TEST(Riff, OpenedImageWithWriteFlagsRewritesChunks) {
    Bytes image = Image(5, {{1, {1}}, {2, {2, 2}}, {1, {3, 3, 3}}});
    HRiff riff = RiffOpen(RIFF_OPEN_IN_PLACE | RIFF_CREATE_WRITE, (unsigned)image.size(), image.data());
    WriteChunk(riff, 2, {8});
    WriteChunk(riff, 6, {9, 9});
    EXPECT_EQ(Save(riff), Image(5, {{1, {3, 3, 3}}, {2, {8}}, {6, {9, 9}}}));
    HandleClose(riff);

    riff = RiffOpen(RIFF_OPEN_IN_PLACE | RIFF_CREATE_APPEND, (unsigned)image.size(), image.data());
    WriteChunk(riff, 6, {9});
    EXPECT_ASSERTS(RiffChunkWriteLock(riff, 2), "!(riff->flags & RIFF_CREATE_APPEND)");
    EXPECT_EQ(Save(riff), Image(5, {{1, {3, 3, 3}}, {2, {2, 2}}, {6, {9}}}));
    HandleClose(riff);
}

// Many chunks (the table grows past its first slots and up to its limit),
// ids spread over 32 bits, sizes including 0: the saved image opens to the
// same chunks in the same order, whether copied or in place.
TEST(Riff, RoundTrip) {
    std::mt19937 random(41);
    HRiff built = RiffCreate(8);
    std::vector<std::pair<uint32_t, Bytes>> model;  // chunks with data, in order
    std::vector<uint32_t> ids;
    for (unsigned i = 0; i < 6000; ++i) {
        uint32_t id = i % 3 ? (uint32_t)random() : i;  // also small, dense ids
        bool seen = false;
        for (auto& entry : model)
            seen |= entry.first == id;
        for (uint32_t other : ids)
            seen |= other == id;
        if (seen)
            continue;
        ids.push_back(id);
        Bytes data(random() % 40);
        for (auto& b : data)
            b = (uint8_t)random();
        WriteChunk(built, id, data);
        if (!data.empty())
            model.push_back({id, data});
    }
    const Bytes saved = Save(built);
    HandleClose(built);

    Bytes expected = {'f', 'f', 'k', 'b', 8};
    for (auto& [id, data] : model) {
        for (int i = 0; i < 4; ++i)
            expected.push_back((uint8_t)(id >> (8 * i)));
        for (int i = 0; i < 4; ++i)
            expected.push_back((uint8_t)(data.size() >> (8 * i)));
        expected.insert(expected.end(), data.begin(), data.end());
    }
    ASSERT_EQ(saved, expected);
    ASSERT_EQ(RiffGetType((unsigned)saved.size(), saved.data()), 8u);

    for (unsigned flags : {0u, (unsigned)RIFF_OPEN_IN_PLACE}) {
        SCOPED_TRACE(flags);
        HRiff riff = RiffOpen(flags, (unsigned)saved.size(), saved.data());
        for (auto& [id, data] : model)
            ASSERT_EQ(ChunkData(riff, id), data) << "chunk " << id;
        EXPECT_EQ(Save(riff), saved);
        HandleClose(riff);
    }
}

// Every truncation and a fixed set of byte flips of a small sample: each is
// refused by RiffGetType or walks to exactly the chunks an independent walk
// finds; nothing reads past the image and nothing asserts.
TEST(Riff, DamagedImagesAreRefusedOrWalkConsistently) {
    unsigned refused = 0;
    unsigned opened = 0;
    for (const RiffDamageCase& c : RIFF_DAMAGE_CASES) {
        const unsigned bytes = c.length ? c.length : (unsigned)sizeof(RIFF_DAMAGE_SAMPLE);
        SCOPED_TRACE(testing::Message() << "length " << bytes << ", flips " << c.flips.size()
                                        << (c.flips.empty() ? 0u : c.flips[0].offset));
        GuardedBuffer guarded(bytes);
        memcpy(guarded.Data(), RIFF_DAMAGE_SAMPLE, bytes);
        for (const Flip& flip : c.flips)
            guarded.Data()[flip.offset] ^= flip.xorValue;
        auto failure = vhtest::CatchAssertion([&] {
            CheckWalk(guarded.Data(), bytes, c.type, c.chunks, c.zeroChunks, c.saved);
        });
        EXPECT_FALSE(failure.has_value()) << (failure ? failure->expression : "");
        ++(c.type ? opened : refused);
    }
    // The table exercises both outcomes.
    EXPECT_GT(refused, 10u);
    EXPECT_GT(opened, 100u);
}

TEST(Riff, GetTypeSizeLimits) {
    const uint8_t image[] = {'f', 'f', 'k', 'b', 8};
    EXPECT_EQ(RiffGetType(4, image), 0u);
    EXPECT_EQ(RiffGetType(5, image), 8u);
    EXPECT_ASSERTS(RiffGetType(5, nullptr), "data");
}

TEST(Riff, MisuseIsFatal) {
    const uint8_t shortImage[] = {'f', 'f', 'k', 'b'};
    const uint8_t badSignature[] = {'f', 'f', 'k', 'c', 1};
    const uint8_t badType[] = {'f', 'f', 'k', 'b', 9};
    EXPECT_ASSERTS(RiffOpen(0, 4, shortImage), "hdr");
    EXPECT_ASSERTS(RiffOpen(RIFF_OPEN_IN_PLACE, 4, shortImage), "hdr");
    EXPECT_ASSERTS(RiffOpen(0, 5, badSignature), "hdr->signature == RIFF_SIGNATURE");
    EXPECT_ASSERTS(RiffOpen(0, 5, badType), "hdr->type < RIFF_TYPES");
    EXPECT_ASSERTS(RiffOpen(0, 0, badType), "dataBytes");
    EXPECT_ASSERTS(RiffOpen(0, 5, nullptr), "data");
    EXPECT_ASSERTS(RiffCreate(0), "type != RIFF_TYPE_INVALID && type < RIFF_TYPES");
    EXPECT_ASSERTS(RiffCreate(9), "type != RIFF_TYPE_INVALID && type < RIFF_TYPES");

    HRiff riff = RiffCreate(1);
    WriteChunk(riff, 1, {1, 2});
    unsigned bytes = 0;

    // A write lock excludes readers, a second writer and saving.
    RiffChunkWriteLock(riff, 2);
    EXPECT_ASSERTS(RiffChunkLock(riff, 2, &bytes), "!(chunk->flags & CHUNK_FLAG_WRITE_LOCK)");
    EXPECT_ASSERTS(RiffChunkWriteLock(riff, 2), "!(chunk->flags & CHUNK_FLAG_WRITE_LOCK)");
    EXPECT_ASSERTS(Save(riff), "!(chunk->flags & CHUNK_FLAG_WRITE_LOCK)");
    RiffChunkWriteUnlock(riff, 2);
    EXPECT_ASSERTS(RiffChunkWriteUnlock(riff, 2), "chunk->flags & CHUNK_FLAG_WRITE_LOCK");
    EXPECT_ASSERTS(RiffChunkWriteUnlock(riff, 3), "chunk");

    // A read lock excludes writers until it is released.
    ASSERT_TRUE(RiffChunkLock(riff, 1, &bytes));
    EXPECT_ASSERTS(RiffChunkWriteLock(riff, 1), "!chunk->readLock");
    RiffChunkUnlock(riff, 1);
    EXPECT_ASSERTS(RiffChunkUnlock(riff, 1), "chunk->readLock");
    EXPECT_ASSERTS(RiffChunkUnlock(riff, 3), "chunk");
    WriteChunk(riff, 1, {5});
    EXPECT_EQ(Save(riff), Image(1, {{1, {5}}}));
    HandleClose(riff);

    // An opened image without write flags is read-only.
    const Bytes image = Image(2, {{1, {1}}});
    riff = RiffOpen(RIFF_OPEN_IN_PLACE, (unsigned)image.size(), image.data());
    EXPECT_ASSERTS(RiffChunkWriteLock(riff, 1),
                   "riff->flags & (RIFF_CREATE_WRITE | RIFF_CREATE_APPEND)");
    EXPECT_ASSERTS(RiffChunkWriteLock(riff, 2),
                   "riff->flags & (RIFF_CREATE_WRITE | RIFF_CREATE_APPEND)");
    HandleClose(riff);
}
