#include "base/compress/cmphuff.h"

#include <algorithm>
#include <string>
#include <vector>

#include "testsupport/vh_test.h"

namespace {

std::string Bits(const CHuffCode& code) {
    std::string s;
    for (uint32_t i = code.bitCount; i-- > 0;)
        s += (code.value >> i) & 1 ? '1' : '0';
    return s;
}

// A writer over a buffer large enough for any table these tests write, and a
// reader over what was written.
struct Stream {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(1 << 16);
    CmpBitWriter writer;
    CmpBitReader reader;

    Stream() { writer.Init(bytes.data(), (uint32_t)bytes.size()); }
    uint32_t Finish() {
        writer.Flush();
        reader.Init(bytes.data(), writer.BytesStored());
        return writer.BytesStored();
    }
};

// Kraft sum of the used symbols' codes, scaled by 2^31.
uint64_t Kraft(const CHuffEncoder& encoder, const std::vector<uint32_t>& freq) {
    uint64_t sum = 0;
    for (uint32_t s = 0; s < freq.size(); ++s)
        if (freq[s])
            sum += (uint64_t)1 << (31 - encoder.Code(s).bitCount);
    return sum;
}

TEST(HuffFixedCode, IsCompleteAndCanonical) {
    uint64_t kraft = 0;
    uint32_t sixteen = 0;
    std::vector<uint32_t> longest;
    for (uint32_t b = 0; b < 256; ++b) {
        ASSERT_GE(s_fixedCode[b].bitCount, 3u);
        ASSERT_LE(s_fixedCode[b].bitCount, 16u);
        kraft += (uint64_t)1 << (16 - s_fixedCode[b].bitCount);
        if (s_fixedCode[b].bitCount == 16) {
            ++sixteen;
            longest.push_back(s_fixedCode[b].value);
        }
    }
    EXPECT_EQ(kraft, 65536u);  // complete: every bit pattern decodes
    EXPECT_EQ(sixteen, 160u);
    std::sort(longest.begin(), longest.end());
    for (uint32_t i = 0; i < longest.size(); ++i)
        EXPECT_EQ(longest[i], i);  // the length-16 codes are the values 0..159
    EXPECT_EQ(Bits(s_fixedCode[8]), "111");
    EXPECT_EQ(Bits(s_fixedCode[9]), "110");
    EXPECT_EQ(Bits(s_fixedCode[10]), "101");
    EXPECT_EQ(Bits(s_fixedCode[0]), "1001");
    EXPECT_EQ(Bits(s_fixedCode[7]), "1000");
    // Prefix-free.
    for (uint32_t a = 0; a < 256; ++a)
        for (uint32_t b = 0; b < 256; ++b) {
            if (a == b || s_fixedCode[a].bitCount > s_fixedCode[b].bitCount)
                continue;
            const uint32_t prefix = s_fixedCode[b].value >> (s_fixedCode[b].bitCount - s_fixedCode[a].bitCount);
            ASSERT_NE(prefix, s_fixedCode[a].value) << a << " is a prefix of " << b;
        }
}

TEST(HuffEncoder, CanonicalCodesFillFromTheTop) {
    CHuffEncoder encoder;
    const uint32_t freq[] = {8, 4, 2, 1};  // lengths 1, 2, 3, 3
    encoder.Build(4, freq, nullptr);
    EXPECT_EQ(Bits(encoder.Code(0)), "1");
    EXPECT_EQ(Bits(encoder.Code(1)), "01");
    EXPECT_EQ(Bits(encoder.Code(2)), "001");
    EXPECT_EQ(Bits(encoder.Code(3)), "000");

    // Equal frequencies: the lower symbol sorts first and gets the higher code.
    const uint32_t tie[] = {0, 0, 0, 5, 0, 0, 0, 5};
    encoder.Build(8, tie, nullptr);
    EXPECT_EQ(Bits(encoder.Code(3)), "1");
    EXPECT_EQ(Bits(encoder.Code(7)), "0");
}

// Writes the table and a message of every used symbol (each twice, in a
// scrambled order), reads it back and decodes the message.
struct RoundTripCase {
    const char* name;
    std::vector<uint32_t> freq;
};

std::vector<uint32_t> Fibonacci(uint32_t count) {
    std::vector<uint32_t> f(count);
    f[0] = f[1] = 1;
    for (uint32_t i = 2; i < count; ++i)
        f[i] = f[i - 1] + f[i - 2];
    return f;
}

std::vector<uint32_t> Alphabet(uint32_t size, std::initializer_list<std::pair<uint32_t, uint32_t>> used) {
    std::vector<uint32_t> f(size);
    for (auto [symbol, count] : used)
        f[symbol] = count;
    return f;
}

TEST(HuffEncoder, TablesAndSymbolsRoundTrip) {
    std::vector<RoundTripCase> cases = {
        {"one used symbol", Alphabet(285, {{40, 7}})},
        {"two symbols", Alphabet(32, {{0, 1}, {31, 1}})},
        {"skewed", Alphabet(285, {{'e', 1000}, {'t', 700}, {' ', 1500}, {256, 30}, {284, 1}, {3, 2}})},
        {"Fibonacci over 40 symbols (limited to 31 bits)", Fibonacci(40)},
        {"Fibonacci over 45 symbols", Fibonacci(45)},
        {"flat 314", std::vector<uint32_t>(314, 3)},
        {"large alphabet", Alphabet(5000, {{0, 5}, {4999, 9}, {1234, 1}, {77, 100}})},
    };
    for (uint32_t i = 0; i < 300; ++i)
        cases[2].freq[i % 285] += (i * 7919) % 13;
    for (const RoundTripCase& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t size = (uint32_t)c.freq.size();
        CHuffEncoder encoder;
        Stream stream;
        encoder.Build(size, c.freq.data(), &stream.writer);
        std::vector<uint32_t> message;
        for (uint32_t round = 0; round < 2; ++round)
            for (uint32_t s = 0; s < size; ++s) {
                const uint32_t symbol = round ? size - 1 - s : (s * 37) % size;
                if (c.freq[symbol])
                    message.push_back(symbol);
            }
        uint32_t used = 0, longest = 0;
        for (uint32_t s = 0; s < size; ++s)
            if (c.freq[s]) {
                ++used;
                longest = std::max(longest, encoder.Code(s).bitCount);
            }
        EXPECT_LE(longest, 31u);
        if (used > 1) {
            EXPECT_EQ(Kraft(encoder, c.freq), (uint64_t)1 << 31) << "not a complete code";
        }
        for (uint32_t symbol : message)
            encoder.Write(&stream.writer, symbol);
        stream.writer.Write(0x5A5, 12);  // a marker after the message
        stream.Finish();

        CHuffDecoder decoder;
        ASSERT_EQ(decoder.Read(&stream.reader, size), CHuffDecoder::READ_OK);
        for (uint32_t symbol : message)
            ASSERT_EQ(decoder.Decode(&stream.reader), symbol);
        EXPECT_EQ(stream.reader.Read(12), 0x5A5u);
        EXPECT_FALSE(stream.reader.Overrun());
    }
}

TEST(HuffEncoder, FibonacciLengthsAreLimitedTo31Bits) {
    const std::vector<uint32_t> freq = Fibonacci(40);
    CHuffEncoder encoder;
    encoder.Build(40, freq.data(), nullptr);
    uint32_t longest = 0;
    for (uint32_t s = 0; s < 40; ++s)
        longest = std::max(longest, encoder.Code(s).bitCount);
    EXPECT_EQ(longest, 31u);  // the tree alone would go deeper
}

// Exact bits of a table: n in 16 bits, then the fixed codes of the run bytes.
TEST(HuffEncoder, TableLayout) {
    struct Case {
        const char* name;
        std::vector<uint32_t> freq;
        uint32_t n;
        std::vector<uint8_t> runBytes;
    } cases[] = {
        {"nothing used: 16 zero bits", std::vector<uint32_t>(285), 0, {}},
        {"one symbol: lengths all 0", Alphabet(285, {{9, 3}}), 10, {(7 << 5) | 0, (1 << 5) | 0}},
        {"twenty unused below two used: runs 2, 8, 8, 4", Alphabet(30, {{20, 1}, {21, 1}}), 22,
         {(1 << 5) | 1, (7 << 5) | 0, (7 << 5) | 0, (3 << 5) | 0}},
        {"32 equal lengths: runs of 8", std::vector<uint32_t>(32, 1), 32,
         {(7 << 5) | 5, (7 << 5) | 5, (7 << 5) | 5, (7 << 5) | 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Stream actual;
        CHuffEncoder encoder;
        encoder.Build((uint32_t)c.freq.size(), c.freq.data(), &actual.writer);
        const uint32_t actualBytes = actual.Finish();
        Stream expected;
        expected.writer.Write(c.n, 16);
        for (uint8_t b : c.runBytes)
            expected.writer.Write(s_fixedCode[b].value, s_fixedCode[b].bitCount);
        const uint32_t expectedBytes = expected.Finish();
        ASSERT_EQ(actualBytes, expectedBytes);
        EXPECT_TRUE(std::equal(actual.bytes.begin(), actual.bytes.begin() + actualBytes, expected.bytes.begin()));
    }
}

TEST(HuffDecoder, EmptyAndSingleSymbolTablesConsumeNoBits) {
    struct Case {
        const char* name;
        std::vector<uint32_t> freq;
        uint32_t symbol;
    } cases[] = {
        {"empty", std::vector<uint32_t>(285), 0},
        {"single symbol 40", Alphabet(285, {{40, 1}}), 40},
        {"single symbol 0", Alphabet(285, {{0, 1}}), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Stream stream;
        CHuffEncoder encoder;
        encoder.Build((uint32_t)c.freq.size(), c.freq.data(), &stream.writer);
        stream.writer.Write(0x12345, 20);
        stream.Finish();
        CHuffDecoder decoder;
        ASSERT_EQ(decoder.Read(&stream.reader, 285), CHuffDecoder::READ_OK);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(decoder.Decode(&stream.reader), c.symbol);
        EXPECT_EQ(stream.reader.Read(20), 0x12345u);
    }
}

TEST(HuffDecoder, BadTables) {
    // Three symbols of length 1 over-fill the code space: the table is invalid,
    // and everything decodes as symbol 0 with no bits.
    {
        Stream stream;
        stream.writer.Write(3, 16);
        const CHuffCode& run = s_fixedCode[(2 << 5) | 1];
        stream.writer.Write(run.value, run.bitCount);
        stream.writer.Write(0x7FFF, 15);
        stream.Finish();
        CHuffDecoder decoder;
        EXPECT_EQ(decoder.Read(&stream.reader, 285), CHuffDecoder::READ_INVALID);
        EXPECT_EQ(decoder.Decode(&stream.reader), 0u);
        EXPECT_EQ(stream.reader.Read(15), 0x7FFFu);
    }
    // A run longer than the symbols left.
    {
        Stream stream;
        stream.writer.Write(2, 16);
        const CHuffCode& run = s_fixedCode[(2 << 5) | 1];
        stream.writer.Write(run.value, run.bitCount);
        stream.Finish();
        CHuffDecoder decoder;
        EXPECT_EQ(decoder.Read(&stream.reader, 285), CHuffDecoder::READ_INVALID);
    }
    // More symbols than the alphabet holds is damage.
    {
        Stream stream;
        stream.writer.Write(33, 16);
        stream.Finish();
        CHuffDecoder decoder;
        EXPECT_EQ(decoder.Read(&stream.reader, 32), CHuffDecoder::READ_CORRUPT);
    }
}

TEST(HuffDecoder, IncompleteCodesStayInsideTheirTables) {
    // Symbol 0 is "1", symbol 1 is "011111111"; everything else is unassigned.
    CHuffDecoder decoder;
    const uint8_t lengths[] = {1, 9};
    ASSERT_TRUE(decoder.BuildFromLengths(lengths, 2));
    struct Case {
        uint32_t word;
        uint32_t symbol;
        uint32_t consumed;
    } cases[] = {
        {0x80000000u, 0, 1},
        {0x7F800000u, 1, 9},
        {0x7F000000u, HUFF_BAD_SYMBOL, 0},  // a long prefix that no group covers
        {0x00000000u, 0, 0},                // a short pattern no code fills
    };
    for (const Case& c : cases) {
        uint8_t bytes[8] = {};
        memcpy(bytes, &c.word, 4);
        CmpBitReader reader;
        reader.Init(bytes, 8);
        EXPECT_EQ(decoder.Decode(&reader), c.symbol) << std::hex << c.word;
        EXPECT_EQ(reader.Peek(), c.consumed ? c.word << c.consumed : c.word);
    }
}

// Every entry of the fast table that is not left to the careful lookup gives
// what Decode gives for each stream starting with its bits, whatever follows;
// and in a complete code whose codes fit the table, nothing is left to it.
// Each table is built by a new decoder and by one decoder that built the
// tables before it (as a stream's decoder does block after block): the
// cases go from few long codes to none and to many.
TEST(HuffDecoder, FastTableAgreesWithTheCarefulLookup) {
    struct Case {
        const char* name;
        std::vector<uint8_t> lengths;  // 0xFF: unused
        bool allFast;
    };
    std::vector<uint8_t> deep(24);  // 1, 2, ..., 23, 23: a complete code with codes up to 23 bits
    for (uint32_t s = 0; s < 23; ++s)
        deep[s] = (uint8_t)(s + 1);
    deep[23] = 23;
    std::vector<uint8_t> flat(256, 8);
    std::vector<uint8_t> mixed(300, 0xFF);
    for (uint32_t s = 0; s < 300; s += 2)
        mixed[s] = (uint8_t)(s < 2 ? 2 : s < 6 ? 4 : s < 30 ? 7 : s < 90 ? 10 : 12);
    const Case cases[] = {
        {"single symbol of no bits", {0}, true},
        {"two symbols", {1, 1}, true},
        {"incomplete, with a long code", {1, 9}, false},
        {"incomplete, short codes only", {2, 3, 3}, true},
        {"complete, codes up to 23 bits", deep, false},
        {"complete, all 8 bits", flat, true},
        {"incomplete, unused symbols between", mixed, false},
    };
    CHuffDecoder reused;
    auto check = [](const CHuffDecoder& decoder, bool allFast) {
        const uint32_t* fast = decoder.FastTable();
        uint32_t slow = 0;
        for (uint32_t index = 0; index < HUFF_FAST_SIZE; ++index) {
            const uint32_t e = fast[index];
            if (e == HUFF_FAST_SLOW) {
                ++slow;
                continue;
            }
            for (uint32_t tail : {0u, 0x1FFFFFu, 0x0AAAAAu}) {
                const uint32_t word = (index << (32 - HUFF_FAST_BITS)) | tail;
                uint8_t bytes[12] = {};
                memcpy(bytes, &word, 4);
                CmpBitReader reader;
                reader.Init(bytes, sizeof(bytes));
                const uint32_t symbol = decoder.Decode(&reader);
                ASSERT_EQ(e >> 16, symbol) << std::hex << word;
                ASSERT_EQ(e & 0xFF, reader.Position()) << std::hex << word;
            }
        }
        if (allFast)
            EXPECT_EQ(slow, 0u);
        else
            EXPECT_GT(slow, 0u);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CHuffDecoder decoder;
        ASSERT_TRUE(decoder.BuildFromLengths(c.lengths.data(), (uint32_t)c.lengths.size()));
        check(decoder, c.allFast);
        SCOPED_TRACE("a decoder that built the tables before");
        ASSERT_TRUE(reused.BuildFromLengths(c.lengths.data(), (uint32_t)c.lengths.size()));
        check(reused, c.allFast);
        // Nothing of the earlier tables shows, in the fast table or in the
        // careful lookup of the long codes.
        for (uint32_t index = 0; index < HUFF_FAST_SIZE; ++index) {
            ASSERT_EQ(reused.FastTable()[index], decoder.FastTable()[index]) << index;
            for (uint32_t tail : {0u, 0x1FFFFFu, 0x0AAAAAu}) {
                const uint32_t word = (index << (32 - HUFF_FAST_BITS)) | tail;
                uint8_t bytes[12] = {};
                memcpy(bytes, &word, 4);
                CmpBitReader fresh, again;
                fresh.Init(bytes, sizeof(bytes));
                again.Init(bytes, sizeof(bytes));
                ASSERT_EQ(reused.Decode(&again), decoder.Decode(&fresh)) << std::hex << word;
                ASSERT_EQ(again.Position(), fresh.Position()) << std::hex << word;
            }
        }
    }
}

TEST(CmpBits, WriterAndReader) {
    std::vector<uint8_t> bytes(12);
    CmpBitWriter writer;
    writer.Init(bytes.data(), 10);  // room for two words only
    writer.Write(0xA, 4);
    writer.Write(0x7FFFFFFF, 31);
    writer.Write(0, 0);
    writer.Write(0x1, 29);
    writer.Write(0x3, 2);  // third word: dropped
    writer.Flush();
    EXPECT_EQ(writer.BytesStored(), 8u);
    EXPECT_TRUE(writer.Dropped());
    // First bit of the stream is bit 31 of the first little-endian word.
    EXPECT_EQ(bytes[3], 0xAF);
    EXPECT_EQ(bytes[8], 0);

    CmpBitReader reader;
    reader.Init(bytes.data(), 11);  // a trailing part under 4 bytes is ignored
    EXPECT_EQ(reader.Read(4), 0xAu);
    EXPECT_EQ(reader.Read(31), 0x7FFFFFFFu);
    EXPECT_EQ(reader.Read(0), 0u);
    EXPECT_EQ(reader.Read(29), 1u);
    EXPECT_FALSE(reader.Overrun());
    EXPECT_EQ(reader.Read(2), 0u);  // past the end: zero bits
    EXPECT_TRUE(reader.Overrun());

    EXPECT_ASSERTS(writer.Write(4, 2), "!(value & ~((1 << bitCount) - 1))");
    EXPECT_ASSERTS(writer.Write(0, 32), "bitCount < 8 * sizeof(value)");
}

}  // namespace
