// The dictionary coder's parse, seen through the decoder's tokens.

#include <string>
#include <vector>

#include "base/compress/cmpint.h"
#include "base/rtl/crc.h"
#include "base/compress/cmpsamples_test.h"
#include "testsupport/vh_test.h"

using namespace cmptest;

namespace {

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes b;
    for (const Bytes& p : parts)
        b.insert(b.end(), p.begin(), p.end());
    return b;
}

Bytes Str(const char* s) {
    return Bytes(s, s + strlen(s));
}

// Encodes and decodes; the decoded bytes must be the source.
Decoded Parse(const Bytes& source, const Bytes* old = nullptr) {
    const Bytes stream = RawCompress(source, old);
    Decoded d = Trace(stream, source.size(), old);
    EXPECT_EQ(d.result, 1);
    EXPECT_TRUE(d.output == source);
    return d;
}

const CmpToken* TokenAt(const Decoded& d, uint32_t outPos) {
    for (const CmpToken& t : d.tokens)
        if (t.kind != CMP_TOKEN_BLOCK && t.outPos == outPos)
            return &t;
    return nullptr;
}

std::vector<CmpToken> Matches(const Decoded& d) {
    std::vector<CmpToken> m;
    for (const CmpToken& t : d.tokens)
        if (t.kind == CMP_TOKEN_WINDOW || t.kind == CMP_TOKEN_DELTA)
            m.push_back(t);
    return m;
}

TEST(CmpDict, TwoBytesAreLiterals) {
    const Decoded d = Parse(Str("ab"));
    ASSERT_EQ(d.tokens.size(), 3u);
    EXPECT_EQ(d.tokens[0].kind, CMP_TOKEN_BLOCK);
    EXPECT_EQ(d.tokens[1].kind, CMP_TOKEN_LITERAL);
    EXPECT_EQ(d.tokens[2].kind, CMP_TOKEN_LITERAL);
}

TEST(CmpDict, RunIsOneLiteralThenMatchesAtDistanceOne) {
    const Decoded d = Parse(Bytes(1000, 'q'));
    ASSERT_EQ(d.tokens.size(), 6u);
    EXPECT_EQ(d.tokens[1].kind, CMP_TOKEN_LITERAL);
    const uint32_t lengths[] = {258, 258, 258, 225};
    for (uint32_t i = 0; i < 4; ++i) {
        const CmpToken& t = d.tokens[2 + i];
        EXPECT_EQ(t.kind, CMP_TOKEN_WINDOW);
        EXPECT_EQ(t.length, lengths[i]);
        EXPECT_EQ(t.distance, 0);
    }
}

// Identical old and new data in which no 6-byte sequence repeats: delta
// matches of 261 bytes with offset 0 (symbol 1), oldPos following each; the
// final bytes that cannot start a 6-byte match are literals.
TEST(CmpDict, IdenticalDataIsDeltaMatchesWithOffsetZero) {
    struct Case {
        uint32_t size;
        std::vector<uint32_t> deltaLengths;
        uint32_t trailingLiterals;
    } cases[] = {
        {261 * 3 + 100, {261, 261, 261, 100}, 0},
        {261 * 3 + 3, {261, 261, 261}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const Bytes data = Random(c.size, 99);
        const Decoded d = Parse(data, &data);
        const std::vector<CmpToken> m = Matches(d);
        ASSERT_EQ(m.size(), c.deltaLengths.size());
        uint32_t at = 0;
        for (uint32_t i = 0; i < m.size(); ++i) {
            EXPECT_EQ(m[i].kind, CMP_TOKEN_DELTA);
            EXPECT_EQ(m[i].length, c.deltaLengths[i]);
            EXPECT_EQ(m[i].distance, 0);
            EXPECT_EQ(m[i].value, 1u);  // the symbol of offset 0
            EXPECT_EQ(m[i].source, at);
            at += m[i].length;
            EXPECT_EQ(m[i].oldPosAfter, at);
        }
        uint32_t literals = 0;
        for (const CmpToken& t : d.tokens)
            literals += t.kind == CMP_TOKEN_LITERAL;
        EXPECT_EQ(literals, c.trailingLiterals);
    }
}

TEST(CmpDict, WindowMatchWinsATieWithADeltaMatch) {
    const Bytes a = Random(20, 1), b = Random(20, 2);
    const Bytes source = Cat({a, b, a});
    const Bytes old = Cat({Random(10, 3), a, Random(30, 4)});
    const Decoded d = Parse(source, &old);
    const CmpToken* t = TokenAt(d, 40);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->kind, CMP_TOKEN_WINDOW);
    EXPECT_EQ(t->length, 20u);
    EXPECT_EQ(t->distance, 39);
    // The first copy of a came from the old source.
    t = TokenAt(d, 0);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->kind, CMP_TOKEN_DELTA);
    EXPECT_EQ(t->source, 10);
}

TEST(CmpDict, LazyMatching) {
    const Bytes r1 = Random(10, 5), r2 = Random(10, 6), r3 = Random(10, 7);
    // A longer match at t + 1 turns the byte at t into a literal.
    {
        const Bytes source = Cat({Str("abc"), r1, Str("bcdefgh"), r2, Str("abcdefgh"), r3});
        const uint32_t p = 3 + 10 + 7 + 10;
        const Decoded d = Parse(source);
        const CmpToken* t = TokenAt(d, p);
        ASSERT_TRUE(t);
        EXPECT_EQ(t->kind, CMP_TOKEN_LITERAL);
        t = TokenAt(d, p + 1);
        ASSERT_TRUE(t);
        EXPECT_EQ(t->kind, CMP_TOKEN_WINDOW);
        EXPECT_EQ(t->length, 7u);
    }
    // A shorter one leaves the pending match to be emitted.
    {
        const Bytes source = Cat({Str("abcd"), r1, Str("bcd"), r2, Str("abcd"), r3});
        const uint32_t p = 4 + 10 + 3 + 10;
        const Decoded d = Parse(source);
        const CmpToken* t = TokenAt(d, p);
        ASSERT_TRUE(t);
        EXPECT_EQ(t->kind, CMP_TOKEN_WINDOW);
        EXPECT_EQ(t->length, 4u);
    }
}

TEST(CmpDict, MatchAtTheFarEdgeOfTheWindow) {
    const Bytes r = Random(258, 8);
    const Bytes source = Cat({r, Random(32768 - 258, 9), r, Random(100, 10)});
    const Decoded d = Parse(source);
    const CmpToken* t = TokenAt(d, 32768);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->kind, CMP_TOKEN_WINDOW);
    EXPECT_EQ(t->length, 258u);
    EXPECT_EQ(t->distance, 32767);
}

// A block is cut at 65536 entries even when it holds no match.
TEST(CmpDict, BlockCutAt65536Entries) {
    // Byte pairs (i >> 8, i & 255): no 3-byte sequence repeats.
    Bytes source;
    for (uint32_t i = 0; source.size() < 70000; ++i) {
        source.push_back((uint8_t)(i >> 8));
        source.push_back((uint8_t)i);
    }
    const Decoded d = Parse(source);
    std::vector<CmpToken> blocks;
    for (const CmpToken& t : d.tokens)
        if (t.kind == CMP_TOKEN_BLOCK)
            blocks.push_back(t);
    EXPECT_TRUE(Matches(d).empty());
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].value, 15u);
    EXPECT_EQ(blocks[1].outPos, 65536u);
    EXPECT_EQ(blocks[1].value, 1u);  // 4464 entries: two units
}

// Frequent matches cut blocks early (at a multiple of 4096 entries).
TEST(CmpDict, BlocksOfManyMatchesAreCutEarly) {
    const Decoded d = Parse(Text(400000, 50));
    uint32_t blocks = 0, entries = 0;
    std::vector<uint32_t> sizes;
    for (const CmpToken& t : d.tokens) {
        if (t.kind == CMP_TOKEN_BLOCK) {
            if (blocks++)
                sizes.push_back(entries);
            entries = 0;
        } else {
            ++entries;
        }
    }
    ASSERT_GE(sizes.size(), 2u);
    for (uint32_t s : sizes) {
        EXPECT_EQ(s % 4096, 0u);
        EXPECT_LT(s, 65536u);
    }
}

// The parse is fixed: the same source gives the same bytes whoever encodes it
// and however fast. These are the sizes and CRC-32s of the streams the
// encoder wrote when its parse was settled (checked against the decoder and
// the parse tests above); a change to how matches are searched, how blocks
// are cut or how codes are built shows here as a different stream.
TEST(CmpDict, StreamsStayByteForByteTheSame) {
    struct Case {
        const char* name;
        Bytes source;
        Bytes old;  // empty: method 0
        uint32_t bytes;
        uint32_t crc;
    };
    const Bytes oldText = Text(300000, 12);
    const Bytes oldBinary = Binary(200000, 13);
    Bytes period = Random(32768, 7);
    period.insert(period.end(), period.begin(), period.end());
    const Case cases[] = {
        {"text 1 MB", Text(1 << 20, 3), {}, 302148, 0x498BCA5D},
        {"binary 300 KB", Binary(300000, 5), {}, 95692, 0x69CE6E3B},
        {"runs 1 MB", Runs(1 << 20, 4), {}, 8716, 0x83CA68E0},
        {"zeros 200 KB", Bytes(200000, 0), {}, 132, 0x39646D72},
        {"text, random, binary", Cat({Text(70000, 40), Random(30000, 41), Binary(90000, 42)}), {}, 81380, 0x6D9BFDC6},
        {"pattern of period 32768", period, {}, 33216, 0x65962BC6},
        {"delta: text with edits", Edited(oldText, 50, 22), oldText, 2228, 0xE811D896},
        {"delta: binary with edits", Edited(oldBinary, 200, 23), oldBinary, 4052, 0x3E8A2983},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes stream = RawCompress(c.source, c.old.empty() ? nullptr : &c.old);
        const uint32_t crc = CrcCompute(0, stream.data(), stream.size());
        EXPECT_EQ(stream.size(), c.bytes);
        EXPECT_EQ(crc, c.crc);
    }
}

// The same for a wider set of sources: short ones, random data at the sizes
// where a block fills (4096 and 65536 entries), text around the window size,
// patterns repeating at the window's edge, runs at the longest match, copies
// that differ every few bytes and small deltas. Sizes and CRC-32s recorded
// once from the encoder as it stood before its match search was reworked for
// speed (commit cd57d6a); any change of output fails here.
TEST(CmpDict, StreamsOfVariedSourcesStayTheSame) {
    struct Case {
        const char* name;
        Bytes source;
        Bytes old;  // empty: method 0
        uint32_t bytes;
        uint32_t crc;
    };
    Bytes nearCopy = Random(6000, 60);
    {
        Bytes copy = nearCopy;
        for (size_t i = 11; i < copy.size(); i += 37 + i % 5)
            copy[i] ^= 0x5A;
        nearCopy.insert(nearCopy.end(), copy.begin(), copy.end());
    }
    auto periodic = [](uint32_t period, size_t size, uint32_t seed) {
        const Bytes unit = Random(period, seed);
        Bytes b;
        while (b.size() < size)
            b.insert(b.end(), unit.begin(), unit.end());
        b.resize(size);
        return b;
    };
    auto twice = [](const Bytes& a, size_t cut) {
        Bytes b = a;
        b.insert(b.end(), a.begin(), a.begin() + (ptrdiff_t)cut);
        return b;
    };
    const Bytes oldSmall = Text(5000, 70);
    const Bytes oldBinary = Binary(100000, 71);
    const Case cases[] = {
        {"empty", {}, {}, 4, 0xCF4ABE30},
        {"1 byte", Text(1, 1), {}, 16, 0x01ED0115},
        {"2 bytes", Text(2, 1), {}, 20, 0x63BD0EDC},
        {"3 bytes", Bytes(3, 'a'), {}, 16, 0x7C372F26},
        {"4 bytes", Bytes(4, 'a'), {}, 32, 0x0394392E},
        {"5 bytes", Text(5, 2), {}, 24, 0x91EFF90D},
        {"7 bytes of a run", Bytes(7, 0), {}, 32, 0xC319BC7E},
        {"8 bytes", Text(8, 3), {}, 28, 0x60C4DC79},
        {"9 bytes", Text(9, 4), {}, 28, 0xF178244E},
        {"15 bytes", Str("abcabcabcabcabc"), {}, 36, 0x9EDB3945},
        {"16 bytes", Text(16, 5), {}, 44, 0xDCC90453},
        {"17 bytes", Str("abcdabcdXabcdabcd"), {}, 40, 0xAA03B60A},
        {"63 bytes", Text(63, 6), {}, 80, 0xD9C9617A},
        {"run of 258", Bytes(258, 7), {}, 36, 0x45484A37},
        {"run of 259", Bytes(259, 7), {}, 36, 0x149AEA13},
        {"run of 262", Bytes(262, 7), {}, 36, 0x294F9DBB},
        {"run of 1000", Bytes(1000, 0xFF), {}, 36, 0xC7A08EA2},
        {"random 4095", Random(4095, 8), {}, 4164, 0x063730F9},
        {"random 4096", Random(4096, 8), {}, 4164, 0x38D14F78},
        {"random 4097", Random(4097, 8), {}, 4164, 0x2E69C102},
        {"random 65535", Random(65535, 9), {}, 65612, 0xAC58F84C},
        {"random 65536", Random(65536, 9), {}, 65616, 0xAEB32C0A},
        {"random 65537", Random(65537, 9), {}, 65616, 0x6F3F8922},
        {"random 200000", Random(200000, 10), {}, 200300, 0x0D430BAD},
        {"text 32767", Text(32767, 11), {}, 10100, 0xBC4F0EEA},
        {"text 32768", Text(32768, 11), {}, 10100, 0x52F8668A},
        {"text 32769", Text(32769, 11), {}, 10100, 0xB96A125A},
        {"text 32771", Text(32771, 11), {}, 10104, 0xF5C80E58},
        {"text 65539", Text(65539, 12), {}, 19532, 0xEFB563D9},
        {"text 300000", Text(300000, 13), {}, 87284, 0xF1B5A618},
        {"binary 100003", Binary(100003, 14), {}, 32008, 0x40FCD273},
        {"runs 150000", Runs(150000, 15), {}, 1300, 0xED940FE1},
        {"period 32767", periodic(32767, 100000, 16), {}, 33584, 0xAC9D4B7C},
        {"period 32769", periodic(32769, 100000, 16), {}, 100144, 0x992BBD46},
        {"period 3", periodic(3, 70000, 17), {}, 72, 0xF8D0F8C7},
        {"period 259", periodic(259, 70000, 18), {}, 648, 0xE8CE36BE},
        {"text twice, cut at 5", twice(Text(40000, 19), 5), {}, 12136, 0xE7B58255},
        {"text twice, cut at 257", twice(Text(1000, 19), 257), {}, 468, 0x8439D990},
        {"random twice", twice(Random(20000, 20), 20000), {}, 20296, 0x25042518},
        {"near copy", nearCopy, {}, 6648, 0x92BD357C},
        {"text, random, runs", Cat({Text(50000, 21), Random(20000, 22), Runs(50000, 23), Text(9, 24)}), {}, 35888, 0x473764C5},
        {"delta: small old", Edited(oldSmall, 5, 25), oldSmall, 152, 0xDA110DC3},
        {"delta: old of 6 bytes", Text(40, 26), Text(6, 26), 68, 0xDDFB69B1},
        {"delta: binary", Edited(oldBinary, 40, 27), oldBinary, 1120, 0x3C10D3E0},
        {"delta: unrelated", Random(9000, 28), Random(9000, 29), 9060, 0x4F255D97},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes stream = RawCompress(c.source, c.old.empty() ? nullptr : &c.old);
        EXPECT_EQ(stream.size(), c.bytes);
        EXPECT_EQ(CrcCompute(0, stream.data(), stream.size()), c.crc);
        // The stream still decodes to its source.
        const Decoded d = Trace(stream, c.source.size(), c.old.empty() ? nullptr : &c.old);
        EXPECT_EQ(d.result, 1);
        EXPECT_TRUE(d.output == c.source);
    }
}

}  // namespace
