/*
 * Checks the bit streams by writing fields and reading them back with the same widths in the same
 * order, since the bytes carry no widths themselves. Fixed cases pin the bit order, the padding of
 * Flush, the overrun flag and the assertions. A seeded random run then mixes widths and field
 * counts.
 */
#include "base/services/bitio.h"

#include <cstdint>
#include <random>
#include <vector>

#include "testsupport/vh_test.h"

namespace {

TEST(BitIo, FieldsPackLowBitsFirst) {
    TArray<uint8_t> bytes;
    CBitWriter writer;
    writer.Init(&bytes);
    writer.Write(3, 0b101);
    writer.Write(5, 0b11001);
    writer.Flush();
    ASSERT_EQ(bytes.Count(), 1u);
    // 0b101 takes bits 0-2 and 0b11001 bits 3-7: 5 + 25 * 8 = 205 = 0xCD.
    EXPECT_EQ(bytes[0], 0xCD);

    CBitReader reader;
    reader.InitArray(bytes);
    EXPECT_EQ(reader.Read(3), 5u);
    // The only byte is already loaded, but 5 of its bits are still in the rack.
    EXPECT_FALSE(reader.IsDone());
    EXPECT_EQ(reader.Read(5), 25u);
    EXPECT_TRUE(reader.IsDone());
    EXPECT_EQ(reader.m_overrun, 0u);
    EXPECT_EQ(reader.BytesRead(), 1u);
}

TEST(BitIo, FlushWritesOnlyAPartialByteZeroFilled) {
    TArray<uint8_t> bytes;
    CBitWriter writer;
    writer.Init(&bytes);
    writer.Flush();
    EXPECT_EQ(bytes.Count(), 0u);

    writer.Write(8, 0xA5);
    // Write already moved the full byte out, so this Flush adds nothing.
    writer.Flush();
    ASSERT_EQ(bytes.Count(), 1u);

    writer.Write(1, 1);
    writer.Write(2, 0b10);
    writer.Flush();
    ASSERT_EQ(bytes.Count(), 2u);
    EXPECT_EQ(bytes[0], 0xA5);
    // The 1 sits in bit 0 and 0b10 in bits 1-2, giving 1 + 2 * 2 = 5.
    EXPECT_EQ(bytes[1], 0x05);
    writer.Flush();
    EXPECT_EQ(bytes.Count(), 2u);
}

TEST(BitIo, ReadPastTheEndGivesZeroBitsAndOverrun) {
    // The bytes after the reader's end are all ones: bits read past the end
    // must come out zero, never from those bytes.
    const uint8_t block[] = {0xFF, 0xFF, 0xFF, 0xFF};
    CBitReader reader;
    reader.Init(block, 1);
    // Eight ones come from the byte and the upper four bits are zero fill.
    EXPECT_EQ(reader.Read(12), 0xFFu);
    EXPECT_NE(reader.m_overrun, 0u);
    EXPECT_EQ(reader.BytesRead(), 1u);
    EXPECT_TRUE(reader.IsDone());
    EXPECT_EQ(reader.Read(32), 0u);

    reader.Init(block, 2);
    // Init clears the flag left by the previous buffer, so one reader can serve several.
    EXPECT_EQ(reader.m_overrun, 0u);
    EXPECT_EQ(reader.Read(4), 0xFu);
    // Of 16 bits 4 are gone; the other 12 give 0xFFF below 20 zero bits.
    EXPECT_EQ(reader.Read(32), 0xFFFu);
    EXPECT_NE(reader.m_overrun, 0u);
}

TEST(BitIo, EmptyBufferOverrunsOnlyForBits) {
    CBitReader reader;
    reader.Init(nullptr, 0);
    EXPECT_TRUE(reader.IsDone());
    EXPECT_EQ(reader.Read(0), 0u);
    EXPECT_EQ(reader.m_overrun, 0u);
    EXPECT_EQ(reader.Read(1), 0u);
    EXPECT_NE(reader.m_overrun, 0u);
}

// Random field widths 0..32 written and read back: the values survive, the
// byte count is the bits rounded up, and one more bit overruns.
TEST(BitIo, RandomFieldsRoundTrip) {
    std::mt19937 rng(7);
    for (int round = 0; round < 50; ++round) {
        std::vector<std::pair<unsigned, unsigned>> fields;
        unsigned totalBits = 0;
        // The count runs from 0 to 39, so a round may write no fields at all.
        for (int i = rng() % 40; i > 0; --i) {
            unsigned bits = rng() % 33;
            // Write asserts on bits above the width, so the value is masked; width 32 skips the
            // mask because 1u << 32 is undefined.
            unsigned value = bits == 32 ? (unsigned)rng() : (unsigned)rng() & ((1u << bits) - 1);
            fields.emplace_back(bits, value);
            totalBits += bits;
        }
        TArray<uint8_t> bytes;
        CBitWriter writer;
        writer.Init(&bytes);
        for (auto& field : fields)
            writer.Write(field.first, field.second);
        writer.Flush();
        ASSERT_EQ(bytes.Count(), (totalBits + 7) / 8);

        CBitReader reader;
        reader.InitArray(bytes);
        for (auto& field : fields)
            ASSERT_EQ(reader.Read(field.first), field.second) << "width " << field.first;
        EXPECT_EQ(reader.m_overrun, 0u);
        EXPECT_EQ(reader.BytesRead(), bytes.Count());
        // Padding stays in the rack unless the fields fill whole bytes: 13 bits make 2 bytes and
        // leave 3 bits unread.
        EXPECT_EQ(reader.IsDone(), totalBits % 8 == 0);
        if (totalBits % 8) {
            EXPECT_EQ(reader.Read(8 - totalBits % 8), 0u);  // the flush's zero bits
        }
        EXPECT_TRUE(reader.IsDone());
        EXPECT_EQ(reader.m_overrun, 0u);
        reader.Read(1);
        EXPECT_NE(reader.m_overrun, 0u);
    }
}

TEST(BitIo, MisuseIsFatal) {
    TArray<uint8_t> bytes;
    CBitWriter unset;
    EXPECT_ASSERTS(unset.Write(1, 1), "m_targetArray");
    EXPECT_ASSERTS(unset.Flush(), "m_targetArray");

    CBitWriter writer;
    writer.Init(&bytes);
    EXPECT_ASSERTS(writer.Write(3, 8), "!(value & ~MathBitMaskCreate(bitCount))");
    // A field of width 0 can hold only the value 0.
    EXPECT_ASSERTS(writer.Write(0, 1), "!(value & ~MathBitMaskCreate(bitCount))");
    // The widest field leaves the rack as four bytes without a Flush.
    writer.Write(32, 0xFFFFFFFFu);
    EXPECT_EQ(bytes.Count(), 4u);

    CBitReader reader;
    reader.InitArray(bytes);
    EXPECT_ASSERTS(reader.Read(33), "bitCount <= 32");
}

}  // namespace
