/*
 * Checks the chunk codec from both sides: tables of hand-written bytes go through the readers, and
 * the writers' output is compared with the exact bytes expected. Results are checked together with
 * the cursor position and the output variables, since a failed read may still move the cursor or
 * store a count. Output variables often start at marker values, so that a store that should not
 * happen shows up. A round trip then joins writers and readers in the three stages, and the last
 * test covers the fatal checks on misuse.
 */
#include "engine/map/mapchunk.h"

#include <cstring>
#include <vector>

#include "testsupport/guardedbuffer.h"
#include "testsupport/vh_test.h"

namespace {

using Bytes = std::vector<uint8_t>;
using vhtest::GuardedBuffer;

// Copies the array into a vector so that a whole buffer can be compared with an expected byte list
// in one check.
Bytes ToBytes(const TArray<uint8_t>& buffer) {
    return Bytes(buffer.Ptr(), buffer.Ptr() + buffer.Count());
}

// One read of a record head over a range that ends exactly at the end of an
// accessible block, so that a read past the range faults.
struct ReadCase {
    const char* name;
    // Decides the head length: 1 byte when stripped, 5 otherwise.
    uint32_t stage;
    Bytes range;
    uint32_t tag;
    // False passes a null count pointer. Stripped rows need false, as asking for a count there is
    // a fatal misuse.
    bool withCount;
    bool result;
    // Not tied to the result: a wrong tag or a count that is too large fails with the cursor
    // already past the head.
    unsigned advance;    // of the cursor
    uint32_t count;      // stored count; kUntouched when left alone
};
// Differs from the counts that the table expects to be stored, so a row can tell "left alone" from
// "stored".
constexpr uint32_t kUntouched = 0xDEADBEEF;

TEST(MapChunk, ReadTable) {
    const ReadCase cases[] = {
        {"5 bytes, count 0", MAP_STAGE_BLOAT, {7, 0, 0, 0, 0}, 7, true, true, 5, 0},
        {"5 bytes, count 1", MAP_STAGE_BLOAT, {7, 1, 0, 0, 0}, 7, true, false, 5, 1},
        {"4 bytes bloated", MAP_STAGE_BLOAT, {7, 0, 0, 0}, 7, true, false, 0, kUntouched},
        {"4 bytes raw", MAP_STAGE_RAW, {7, 0, 0, 0}, 7, true, false, 0, kUntouched},
        {"tag mismatch", MAP_STAGE_BLOAT, {8, 0, 0, 0, 0, 1}, 7, true, false, 5, kUntouched},
        {"stripped match", MAP_STAGE_STRIP, {7, 9, 9, 9, 9, 9}, 7, false, true, 1, kUntouched},
        {"stripped mismatch", MAP_STAGE_STRIP, {8}, 7, false, false, 1, kUntouched},
        {"stripped empty", MAP_STAGE_STRIP, {}, 7, false, false, 0, kUntouched},
        {"data inside", MAP_STAGE_RAW, {255, 3, 0, 0, 0, 1, 2, 3, 4}, 255, true, true, 5, 3},
        {"no count wanted", MAP_STAGE_BLOAT, {7, 2, 0, 0, 0, 1, 2}, 7, false, true, 5, kUntouched},
        // A count that would wrap a 32-bit cursor + count near the end.
        {"count 0xFFFFFFF0", MAP_STAGE_BLOAT, {7, 0xF0, 0xFF, 0xFF, 0xFF, 1, 2, 3}, 7, true, false, 5,
         0xFFFFFFF0},
        {"count 0xFFFFFFFF", MAP_STAGE_BLOAT, {7, 0xFF, 0xFF, 0xFF, 0xFF}, 7, true, false, 5, 0xFFFFFFFF},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        GuardedBuffer guarded(c.range.size());
        // An empty vector may give a null data pointer, which memcpy must not be handed even for 0
        // bytes.
        if (!c.range.empty())
            std::memcpy(guarded.Data(), c.range.data(), c.range.size());
        const uint8_t* begin = guarded.Data();
        const uint8_t* end = begin + c.range.size();
        const uint8_t* cursor = begin;
        uint32_t count = kUntouched;
        // A row that fails on its count still expects that count to be stored, as "5 bytes, count
        // 1" does with 1.
        EXPECT_EQ(MapChunkRead(c.stage, &cursor, end, c.tag, c.withCount ? &count : nullptr), c.result);
        EXPECT_EQ(cursor - begin, (ptrdiff_t)c.advance);
        EXPECT_EQ(count, c.count);

        // The head reader agrees, and tells the tag it found.
        if (c.range.size() >= (c.stage == MAP_STAGE_STRIP ? 1u : 5u)) {
            // Rewinds, because the first read moved the cursor. Rows without a whole head are left
            // out: no tag would be stored for them, and the empty row has no range[0] to compare.
            cursor = begin;
            // 999 does not fit a byte, so a match below proves that the tag was written.
            uint32_t tag = 999, headCount = kUntouched;
            const bool head = MapChunkReadHead(c.stage, &cursor, end, &tag,
                                               c.stage == MAP_STAGE_STRIP ? nullptr : &headCount);
            EXPECT_EQ(tag, c.range[0]);
            if (c.stage == MAP_STAGE_STRIP) {
                EXPECT_TRUE(head);
            } else {
                // The range holds at least 5 bytes here, so the subtraction cannot wrap. The "tag
                // mismatch" row succeeds in this reader: its count 0 fits the 1 byte left, and no
                // tag is compared.
                EXPECT_EQ(head, headCount <= c.range.size() - 5);
            }
        }
    }
}

TEST(MapChunk, NullCursorFails) {
    const uint8_t* cursor = nullptr;
    uint32_t count = kUntouched;
    EXPECT_FALSE(MapChunkRead(MAP_STAGE_BLOAT, &cursor, nullptr, 7, &count));
    EXPECT_FALSE(MapChunkRead(MAP_STAGE_STRIP, &cursor, nullptr, 7, nullptr));
    EXPECT_FALSE(MapChunkSkip(MAP_STAGE_RAW, &cursor, nullptr));
    const uint8_t* data = nullptr;
    // A count of 0 needs no bytes, so only the separate null test in the array reader makes this
    // fail.
    EXPECT_FALSE(MapChunkReadArray(&cursor, nullptr, 0, 4, &data));
    EXPECT_EQ(count, kUntouched);
}

TEST(MapChunk, Skip) {
    // Three records start at offsets 0, 7 and 12, with counts 2, 0 and 5. The range ends at 18,
    // one byte after the third head.
    const Bytes range = {1, 2, 0, 0, 0, 9, 9, 2, 0, 0, 0, 0, 3, 5, 0, 0, 0, 1};
    GuardedBuffer guarded(range.size());
    std::memcpy(guarded.Data(), range.data(), range.size());
    const uint8_t* begin = guarded.Data();
    const uint8_t* end = begin + range.size();
    const uint8_t* cursor = begin;
    EXPECT_TRUE(MapChunkSkip(MAP_STAGE_BLOAT, &cursor, end));
    // 5 head bytes plus 2 data bytes.
    EXPECT_EQ(cursor - begin, 7);
    EXPECT_TRUE(MapChunkSkip(MAP_STAGE_BLOAT, &cursor, end));
    // A record without data still advances by its head, 7 + 5, so a walk over empty records makes
    // progress.
    EXPECT_EQ(cursor - begin, 12);
    // The last record claims 5 bytes and has 1: the walk ends.
    EXPECT_FALSE(MapChunkSkip(MAP_STAGE_BLOAT, &cursor, end));
    EXPECT_EQ(cursor, end);
    // Fewer than 5 bytes: the cursor stays.
    cursor = end - 4;
    EXPECT_FALSE(MapChunkSkip(MAP_STAGE_RAW, &cursor, end));
    EXPECT_EQ(cursor, end - 4);
    // A count near 2^32 at the end of the range.
    const Bytes huge = {7, 0xF0, 0xFF, 0xFF, 0xFF, 0};
    GuardedBuffer guardedHuge(huge.size());
    std::memcpy(guardedHuge.Data(), huge.data(), huge.size());
    cursor = guardedHuge.Data();
    // The count is 0xFFFFFFF0 with 1 byte left. Adding it to a 32-bit cursor could wrap to an
    // address below the end and look valid.
    EXPECT_FALSE(MapChunkSkip(MAP_STAGE_BLOAT, &cursor, guardedHuge.Data() + huge.size()));
}

// Counted arrays: count x size must lie inside the range, also where the
// product does not fit 32 bits.
TEST(MapChunk, ReadArrayTable) {
    // Some rows are chosen so that a product cut to 32 bits would fit the 8-byte buffer:
    // 0x40000001 x 4 gives 4, 0x20000001 x 8 gives 8 and 0x80000001 x 2 gives 2. The last row has
    // an element larger than the buffer, so the quotient is 0 and even one element is refused.
    struct Case {
        uint32_t count;
        uint32_t size;
        bool result;
    } cases[] = {
        {0, 4, true},          {2, 4, true},           {3, 4, false},          {8, 1, true},
        {9, 1, false},         {0x40000001, 4, false}, {0x20000001, 8, false}, {0xFFFFFFFF, 1, false},
        {0x80000001, 2, false}, {1, 0xFFFFFFFF, false},
    };
    GuardedBuffer guarded(8);
    std::memset(guarded.Data(), 0x11, 8);
    const uint8_t* begin = guarded.Data();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " x " << c.size);
        const uint8_t* cursor = begin;
        const uint8_t* data = nullptr;
        // Stops the test on a mismatch, because the branch below follows the expected result and
        // would otherwise read through data that was never set.
        ASSERT_EQ(MapChunkReadArray(&cursor, begin + 8, c.count, c.size, &data), c.result);
        if (c.result) {
            EXPECT_EQ(data, begin);
            // For 0 x 4 the cursor stays at the start, yet data is still set to it.
            EXPECT_EQ(cursor - begin, (ptrdiff_t)c.count * c.size);
            // What a reader does next: touch every element.
            unsigned sum = 0;
            for (uint64_t i = 0; i < (uint64_t)c.count * c.size; ++i)
                sum += data[i];
            // Each byte is 0x11, so 2 x 4 must add up to 0x88.
            EXPECT_EQ(sum, 0x11u * c.count * c.size);
        } else {
            EXPECT_EQ(cursor, begin);
            EXPECT_EQ(data, nullptr);
        }
    }
}

TEST(MapChunk, ReadValues) {
    // Holds values of 1, 2, 4 and 4 bytes and one spare byte. The 16-bit value starts at offset 1
    // and the first 32-bit one at offset 3, so the readers must cope with unaligned positions.
    const Bytes range = {0x81, 0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 0x00, 0x00, 0x80, 0x3F, 0xAA};
    const uint8_t* cursor = range.data();
    const uint8_t* end = range.data() + range.size();
    uint8_t u8 = 0;
    uint16_t u16 = 0;
    uint32_t u32 = 0;
    float f = 0;
    // These reads share one cursor, so a failure stops the test rather than shifting the values
    // after it.
    ASSERT_TRUE(MapChunkReadU8(&cursor, end, &u8));
    ASSERT_TRUE(MapChunkReadU16(&cursor, end, &u16));
    ASSERT_TRUE(MapChunkReadU32(&cursor, end, &u32));
    ASSERT_TRUE(MapChunkReadF32(&cursor, end, &f));
    EXPECT_EQ(u8, 0x81);
    EXPECT_EQ(u16, 0x1234);
    EXPECT_EQ(u32, 0x12345678u);
    // The bytes 00 00 80 3F form 0x3F800000, which is exactly 1.0f, so no tolerance is needed.
    EXPECT_EQ(f, 1.0f);
    // Only the 0xAA byte is left, too few for either read. The checks that follow show that the
    // old value and the cursor survive.
    EXPECT_FALSE(MapChunkReadU16(&cursor, end, &u16));
    EXPECT_FALSE(MapChunkReadU32(&cursor, end, &u32));
    EXPECT_EQ(u16, 0x1234);
    EXPECT_EQ(cursor, end - 1);
}

TEST(MapChunk, WriteTable) {
    TArray<uint8_t> buffer;
    unsigned sizePos = 12345;

    // Tag 7 of unknown length, 12 data bytes, then the count.
    MapChunkWrite(MAP_STAGE_BLOAT, 7, 0, &sizePos, &buffer);
    // The tag takes index 0 of the empty buffer, so the count starts at 1.
    EXPECT_EQ(sizePos, 1u);
    for (uint8_t i = 0; i < 12; ++i)
        buffer.Add(i);
    // 17 bytes in the buffer, less sizePos 1 and the 4 count bytes, leaves 12, or 0x0C.
    MapChunkEnd(MAP_STAGE_BLOAT, sizePos, &buffer);
    Bytes expected = {0x07, 0x0C, 0x00, 0x00, 0x00};
    for (uint8_t i = 0; i < 12; ++i)
        expected.push_back(i);
    EXPECT_EQ(ToBytes(buffer), expected);

    // An outer record around an inner one of 3 data bytes counts 8.
    TArray<uint8_t> nested;
    // A byte ahead of the record shows that positions count from the start of the buffer, not from
    // the record.
    nested.Add(0xEE);
    unsigned outer = 0, inner = 0;
    MapChunkWrite(MAP_STAGE_RAW, 1, 0, &outer, &nested);
    EXPECT_EQ(outer, 2u);
    MapChunkWrite(MAP_STAGE_RAW, 2, 0, &inner, &nested);
    const uint8_t three[3] = {0xA, 0xB, 0xC};
    MapChunkAppend(&nested, three, 3);
    // The inner count sits at 7 and the buffer holds 14 bytes: 14 - 7 - 4 = 3 for the inner record
    // and 14 - 2 - 4 = 8 for the outer. Both end at the same byte, so nothing may be appended
    // between the two calls.
    MapChunkEnd(MAP_STAGE_RAW, inner, &nested);
    MapChunkEnd(MAP_STAGE_RAW, outer, &nested);
    EXPECT_EQ(ToBytes(nested), (Bytes{0xEE, 1, 8, 0, 0, 0, 2, 3, 0, 0, 0, 0xA, 0xB, 0xC}));

    // A known size and no size position.
    TArray<uint8_t> known;
    MapChunkWrite(MAP_STAGE_BLOAT, 255, 0x01020304, nullptr, &known);
    EXPECT_EQ(ToBytes(known), (Bytes{0xFF, 4, 3, 2, 1}));

    // Stripped: the tag only, the size position untouched.
    TArray<uint8_t> stripped;
    sizePos = 12345;
    // The size 77 must leave no trace in the output either.
    MapChunkWrite(MAP_STAGE_STRIP, 9, 77, &sizePos, &stripped);
    EXPECT_EQ(sizePos, 12345u);
    EXPECT_EQ(ToBytes(stripped), (Bytes{9}));

    TArray<uint8_t> u16;
    MapChunkAppendU16(&u16, 0x1234);
    // The value is wider than 16 bits, and its top byte 0xAB is dropped.
    MapChunkAppendU16(&u16, 0xABCDEF);
    EXPECT_EQ(ToBytes(u16), (Bytes{0x34, 0x12, 0xEF, 0xCD}));

    TArray<uint8_t> copy;
    EXPECT_TRUE(MapChunkCopy(3, three, &copy));
    // Null is accepted with a length of 0, and the buffer keeps its 3 bytes.
    EXPECT_TRUE(MapChunkCopy(0, nullptr, &copy));
    EXPECT_EQ(ToBytes(copy), (Bytes{0xA, 0xB, 0xC}));
}

// What the writer makes, the reader walks back, in every stage.
TEST(MapChunk, WriteReadRoundTrip) {
    for (uint32_t stage : {MAP_STAGE_RAW, MAP_STAGE_STRIP, MAP_STAGE_BLOAT}) {
        SCOPED_TRACE(stage);
        TArray<uint8_t> buffer;
        // Steps of 51 give the tags 0, 51, 102, 153, 204 and 255, which include both ends of the
        // byte range.
        for (uint32_t tag = 0; tag < 256; tag += 51) {
            unsigned pos = 0;
            MapChunkWrite(stage, tag, 0, &pos, &buffer);
            // The data has a fixed length of 4 bytes, which is what lets the stripped data be read
            // back without counts.
            MapChunkAppendU32(&buffer, tag * 3);
            if (stage != MAP_STAGE_STRIP)
                MapChunkEnd(stage, pos, &buffer);
        }
        const uint8_t* cursor = buffer.Ptr();
        const uint8_t* end = cursor + buffer.Count();
        for (uint32_t tag = 0; tag < 256; tag += 51) {
            uint32_t count = 0;
            // The read leaves the cursor on the data, where the value is taken next. Consuming
            // exactly those 4 bytes puts it on the following head.
            ASSERT_TRUE(MapChunkRead(stage, &cursor, end, tag, stage == MAP_STAGE_STRIP ? nullptr : &count));
            if (stage != MAP_STAGE_STRIP) {
                EXPECT_EQ(count, 4u);
            }
            uint32_t value = 0;
            ASSERT_TRUE(MapChunkReadU32(&cursor, end, &value));
            EXPECT_EQ(value, tag * 3);
        }
        // Every byte written was consumed, so no stage adds padding or a trailer.
        EXPECT_EQ(cursor, end);
    }
}

TEST(MapChunk, MisuseIsFatal) {
    // A well-formed record with no data, so the bytes themselves give no cause for failure.
    const uint8_t range[5] = {7, 0, 0, 0, 0};
    const uint8_t* cursor = range;
    uint32_t count = 0, tag = 0;
    TArray<uint8_t> buffer;
    EXPECT_ASSERTS(MapChunkRead(MAP_STAGE_BLOAT, &cursor, range + 5, 256, &count), "tag < 256");
    EXPECT_ASSERTS(MapChunkRead(MAP_STAGE_STRIP, &cursor, range + 5, 7, &count), "bytes == NULL");
    EXPECT_ASSERTS(MapChunkReadHead(MAP_STAGE_STRIP, &cursor, range + 5, &tag, &count), "bytes == NULL");
    EXPECT_ASSERTS(MapChunkSkip(MAP_STAGE_STRIP, &cursor, range + 5), "stage != MAP_STAGE_STRIP");
    EXPECT_ASSERTS(MapChunkWrite(MAP_STAGE_RAW, 256, 0, nullptr, &buffer), "tag < 256");
    // Leaves 1 byte in the buffer, too few for a count field. The text expected next shows that
    // the stage is checked before the position.
    MapChunkWrite(MAP_STAGE_STRIP, 1, 0, nullptr, &buffer);
    EXPECT_ASSERTS(MapChunkEnd(MAP_STAGE_STRIP, 0, &buffer), "stage != MAP_STAGE_STRIP");
    // The readers check their arguments before they touch the cursor, so it has not moved.
    EXPECT_EQ(cursor, range);
}

}  // namespace
