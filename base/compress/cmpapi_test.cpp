#include "base/compress/cmpapi.h"


#include <string>
#include <vector>

#include "base/compress/cmphuff.h"
#include "base/compress/cmpint.h"
#include "base/compress/cmpsamples_test.h"
#include "base/rtl/log.h"
#include "testsupport/guardedbuffer.h"
#include "testsupport/logcapture.h"
#include "testsupport/vh_test.h"

using namespace cmptest;

namespace {

// ---------------------------------------------------------------------------
// Helpers

struct Compressed {
    Bytes block;
    uint32_t bytes = 0;
};

Compressed Compress(const Bytes& source, const Bytes* old = nullptr) {
    Compressed c;
    c.block.resize(source.size() + 1);  // never empty, so data() is a real buffer
    c.bytes = 0xDEADBEEF;
    CmpCompress(c.block.data(), &c.bytes, source.data(), (uint32_t)source.size(),
                old ? old->data() : nullptr, old ? (uint32_t)old->size() : 0, 0);
    c.block.resize(c.bytes);
    return c;
}

int Decompress(Bytes* output, size_t outputBytes, const Bytes& block, const Bytes* old = nullptr) {
    output->assign(outputBytes + 1, 0xCC);
    const int result = CmpDecompress(output->data(), (uint32_t)outputBytes, block.data(),
                                     (uint32_t)block.size(), old ? old->data() : nullptr,
                                     old ? (uint32_t)old->size() : 0);
    EXPECT_EQ((*output)[outputBytes], 0xCC) << "wrote past the output";
    output->resize(outputBytes);
    return result;
}

// The decoder's line for a damaged stream.
bool SawCorrupt(const vhtest::LogCapture& log) {
    return log.Count(LOG_DIAGNOSTIC, L"CmpDecompress(): corrupt data") != 0;
}

// A hand-made stream of one block: for checking the decoder against the
// format's rules without going through the encoder's parse.
struct Tok {
    enum Kind { LIT, WIN, DELTA } kind;
    uint32_t a;             // the byte, or the match length
    int64_t b = 0;          // distance value (distance - 1) or delta offset
    int32_t distSymbol = -1;  // a raw distance symbol to write instead (extra bits 0)
};

Bytes MakeStream(uint32_t method, const std::vector<Tok>& toks, uint32_t litLenAlphabet = 0,
                 uint32_t windowMin = 3, uint32_t deltaMin = 6) {
    const bool delta = method == CMP_METHOD_DELTA;
    if (!litLenAlphabet)
        litLenAlphabet = delta ? CMP_LITLEN_SYMBOLS_DELTA : CMP_LITLEN_SYMBOLS_WINDOW;
    std::vector<uint32_t> litLenFreq(litLenAlphabet), distFreq(32), deltaFreq(124);
    struct Sym {
        uint32_t litLen, lengthExtra, lengthExtraBits, dist, distExtra, distExtraBits;
        bool isDelta;
    };
    std::vector<Sym> syms;
    for (const Tok& t : toks) {
        Sym s{};
        if (t.kind == Tok::LIT) {
            s.litLen = t.a;
            s.dist = ~0u;
        } else {
            const uint32_t v = t.a - (t.kind == Tok::WIN ? windowMin : deltaMin);
            const uint32_t code = s_codeLength[v];
            s.litLen = (t.kind == Tok::WIN ? 256u : (uint32_t)CMP_LITLEN_SYMBOLS_WINDOW) + code;
            s.lengthExtra = v - s_baseLength[code];
            s.lengthExtraBits = s_extraBitsLength[code];
            s.isDelta = t.kind == Tok::DELTA;
            if (t.distSymbol >= 0) {
                s.dist = (uint32_t)t.distSymbol;
                s.distExtraBits = s.isDelta ? s_extraBitsDistanceDelta[s.dist] : s_extraBitsDistance[s.dist];
            } else if (!s.isDelta) {
                s.dist = CmpDistanceCode((uint32_t)t.b);
                s.distExtra = (uint32_t)t.b - CmpDistanceBase(s.dist);
                s.distExtraBits = s_extraBitsDistance[s.dist];
            } else {
                const uint32_t m = (uint32_t)(t.b < 0 ? -t.b : t.b);
                const uint32_t k = CmpDistanceCode(m);
                s.dist = 2 * k + (t.b <= 0 ? 1 : 0);
                s.distExtra = m - CmpDistanceBase(k);
                s.distExtraBits = s_extraBitsDistanceDelta[s.dist];
            }
            (s.isDelta ? deltaFreq : distFreq)[s.dist]++;
        }
        litLenFreq[s.litLen]++;
        syms.push_back(s);
    }
    Bytes out(1 << 16);
    CmpBitWriter w;
    w.Init(out.data(), (uint32_t)out.size());
    w.Write(method, 4);
    w.Write(windowMin - 1, 4);
    if (delta)
        w.Write(deltaMin - 1, 4);
    CHuffEncoder litLen, dist, deltaDist;
    litLen.Build(litLenAlphabet, litLenFreq.data(), &w);
    dist.Build(32, distFreq.data(), &w);
    deltaDist.Build(124, deltaFreq.data(), delta ? &w : nullptr);
    w.Write((uint32_t)(toks.size() + 4095) / 4096 - 1, 4);
    for (const Sym& s : syms) {
        litLen.Write(&w, s.litLen);
        if (s.dist == ~0u)
            continue;
        w.Write(s.lengthExtra, s.lengthExtraBits);
        (s.isDelta ? deltaDist : dist).Write(&w, s.dist);
        w.Write(s.distExtra, s.distExtraBits);
    }
    w.Flush();
    out.resize(w.BytesStored());
    return out;
}

// ---------------------------------------------------------------------------
// Code tables: DEFLATE's (RFC 1951, 3.2.5), generated here from the RFC's
// rules, with every length base lowered by 3 and every distance base by 1.

TEST(CmpTables, MatchRfc1951) {
    // Length codes 257..285: 0 extra bits for the first 8 codes, then one more
    // every 4 codes up to 5; bases run on from 3; code 285 is 258 with none.
    uint32_t rfcBase = 3;
    for (uint32_t i = 0; i < 28; ++i) {
        const uint32_t extra = i < 8 ? 0 : (i - 4) / 4;
        EXPECT_EQ(s_extraBitsLength[i], extra) << "length code " << 257 + i;
        EXPECT_EQ(s_baseLength[i] + 3u, rfcBase) << "length code " << 257 + i;
        for (uint32_t v = rfcBase - 3; v < rfcBase - 3 + (1u << extra) && v < 255; ++v)
            EXPECT_EQ(s_codeLength[v], i) << "length value " << v;
        rfcBase += 1u << extra;
    }
    EXPECT_EQ(s_extraBitsLength[28], 0u);
    EXPECT_EQ(s_baseLength[28] + 3u, 258u);
    EXPECT_EQ(s_codeLength[255], 28u);

    // Distance codes 0..29: 0 extra bits for the first 4, then one more every
    // 2 codes; bases run on from 1.
    uint32_t rfcDist = 1;
    for (uint32_t i = 0; i < 30; ++i) {
        const uint32_t extra = i < 4 ? 0 : i / 2 - 1;
        EXPECT_EQ(s_extraBitsDistance[i], extra) << "distance code " << i;
        EXPECT_EQ(CmpDistanceBase(i) + 1, rfcDist) << "distance code " << i;
        for (uint32_t d = rfcDist - 1; d < rfcDist - 1 + (1u << extra); ++d)
            ASSERT_EQ(CmpDistanceCode(d), i) << "distance value " << d;
        rfcDist += 1u << extra;
    }
    EXPECT_EQ(rfcDist, 32769u);

    // Delta magnitudes go on by the same rule to code 61 (2^31 - 1); each
    // symbol carries the extra bits of its magnitude code.
    uint64_t next = 0;
    for (uint32_t k = 0; k < 62; ++k) {
        EXPECT_EQ(CmpDistanceBase(k), next) << "magnitude code " << k;
        EXPECT_EQ(CmpDistanceCode((uint32_t)next), k);
        next += 1u << CmpDistanceExtraBits(k);
        EXPECT_EQ(CmpDistanceCode((uint32_t)(next - 1)), k);
        EXPECT_EQ(s_extraBitsDistanceDelta[2 * k], CmpDistanceExtraBits(k));
        EXPECT_EQ(s_extraBitsDistanceDelta[2 * k + 1], CmpDistanceExtraBits(k));
    }
    EXPECT_EQ(next, 0x80000000u);
}

// ---------------------------------------------------------------------------
// Round trips

TEST(CmpApi, RoundTrips) {
    enum Expect { STORED, COMPRESSED };
    struct Case {
        const char* name;
        Bytes source;
        Bytes old;
        bool hasOld;
        Expect expect;
        uint32_t method;  // when compressed
        double maxRatio;  // compressed size / source size at most
    };
    const Bytes oldRandom = Random(200000, 11);
    const Bytes oldText = Text(300000, 12);
    const Bytes oldBinary = Binary(100000, 13);
    const Bytes textHalf = Text(50000, 14);
    Bytes mixed = Text(100000, 15);
    const Bytes noise = Random(100000, 16);
    mixed.insert(mixed.end(), noise.begin(), noise.end());
    const Case cases[] = {
        {"empty", {}, {}, false, STORED, 0, 1},
        {"one byte", {'x'}, {}, false, STORED, 0, 1},
        {"three equal bytes", {'a', 'a', 'a'}, {}, false, STORED, 0, 1},
        {"short text", Text(60, 1), {}, false, STORED, 0, 1},
        {"text 1 KB", Text(1000, 2), {}, false, COMPRESSED, 0, 0.8},
        {"text 1 MB", Text(1 << 20, 3), {}, false, COMPRESSED, 0, 0.45},
        {"runs 1 MB", Runs(1 << 20, 4), {}, false, COMPRESSED, 0, 0.05},
        {"zeros 1 MB", Bytes(1 << 20, 0), {}, false, COMPRESSED, 0, 0.01},
        {"binary 300 KB", Binary(300000, 5), {}, false, COMPRESSED, 0, 0.7},
        {"random 64 KB", Random(65536, 6), {}, false, STORED, 0, 1},
        {"text then random", mixed, {}, false, COMPRESSED, 0, 0.8},
        {"pattern of period 32768", [] {
             Bytes r = Random(32768, 7);
             Bytes b = r;
             b.insert(b.end(), r.begin(), r.end());
             b.insert(b.end(), r.begin(), r.begin() + 1000);
             return b;
         }(), {}, false, COMPRESSED, 0, 0.55},
        {"delta: random with edits", Edited(oldRandom, 20, 21), oldRandom, true, COMPRESSED, 1, 0.03},
        {"delta: identical random", oldRandom, oldRandom, true, COMPRESSED, 1, 0.01},
        {"delta: text with edits", Edited(oldText, 50, 22), oldText, true, COMPRESSED, 1, 0.05},
        {"delta: binary with edits", Edited(oldBinary, 10, 23), oldBinary, true, COMPRESSED, 1, 0.05},
        {"delta: old exactly twice the size", textHalf, [&] {
             Bytes b = textHalf;
             b.insert(b.end(), textHalf.begin(), textHalf.end());
             return b;
         }(), true, COMPRESSED, 1, 0.5},
        {"old more than twice the size: method 0", textHalf, Text(100001, 24), true, COMPRESSED, 0, 0.6},
        {"old less than half the size: method 0", textHalf, Text(24999, 25), true, COMPRESSED, 0, 0.6},
        {"empty old source", Text(5000, 26), {}, true, COMPRESSED, 0, 0.6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes* old = c.hasOld ? &c.old : nullptr;
        const Compressed z = Compress(c.source, old);
        const uint32_t size = (uint32_t)c.source.size();
        if (c.expect == STORED) {
            ASSERT_EQ(z.bytes, size);
            EXPECT_EQ(z.block, c.source);
        } else {
            ASSERT_LT(z.bytes, size);
            EXPECT_EQ(z.bytes % 4, 0u);
            EXPECT_LE(z.bytes, size - 4);
            EXPECT_EQ(MethodOf(z.block), c.method);
            EXPECT_LE(z.bytes, c.maxRatio * size) << "compressed to " << z.bytes;
        }
        Bytes output;
        ASSERT_EQ(Decompress(&output, size, z.block, old), 1);
        EXPECT_TRUE(output == c.source);
    }
}

// The compressed block is used when it gains at least 4 bytes; a gain of 1 to
// 3 bytes gives the stored copy.
TEST(CmpApi, StoredWhenTheGainIsBelowFourBytes) {
    bool sawGain4 = false, sawGain3 = false;
    for (uint32_t prefix = 8; prefix <= 200 && !(sawGain4 && sawGain3); prefix += 4) {
        for (uint32_t tail = 0; tail < 80 && !(sawGain4 && sawGain3); ++tail) {
            Bytes source = Text(prefix, 31);
            source.insert(source.begin(), source.begin(), source.end());  // a repeat to gain from
            const Bytes noise = Random(tail, 32 + tail);
            source.insert(source.end(), noise.begin(), noise.end());
            const Bytes raw = RawCompress(source);
            const int64_t gain = (int64_t)source.size() - (int64_t)raw.size();
            if (gain < 1 || gain > 4)
                continue;
            SCOPED_TRACE(testing::Message() << "size " << source.size() << " gain " << gain);
            const Compressed z = Compress(source);
            if (gain == 4) {
                sawGain4 = true;
                EXPECT_EQ(z.block, raw);
                Bytes output;
                EXPECT_EQ(Decompress(&output, source.size(), z.block), 1);
                EXPECT_EQ(output, source);
            } else {
                sawGain3 |= gain == 3;
                EXPECT_EQ(z.bytes, source.size());
                EXPECT_EQ(z.block, source);
            }
        }
    }
    EXPECT_TRUE(sawGain4);
    EXPECT_TRUE(sawGain3);
}

// ---------------------------------------------------------------------------
// The decoder against hand-made streams

TEST(CmpApi, DeltaOldPositionFollowsNearMatchesOnly) {
    Bytes old(1000);
    for (uint32_t i = 0; i < old.size(); ++i)
        old[i] = (uint8_t)(i * 7 % 251);
    auto slice = [&](size_t from, size_t count) { return Bytes(old.begin() + from, old.begin() + from + count); };
    struct Case {
        const char* name;
        std::vector<Tok> toks;
        Bytes expected;
    };
    std::vector<Case> cases = {
        {"near: oldPos moves to the match's end",
         {{Tok::DELTA, 10, 100}, {Tok::LIT, 'x'}, {Tok::DELTA, 6, 0}}, {}},
        {"far: oldPos advances by the length",
         {{Tok::DELTA, 10, 500}, {Tok::LIT, 'x'}, {Tok::DELTA, 6, 0}}, {}},
        {"exactly 261 away is near", {{Tok::DELTA, 6, 261}, {Tok::DELTA, 6, 0}}, {}},
        {"262 away is far", {{Tok::DELTA, 6, 262}, {Tok::DELTA, 6, 0}}, {}},
        {"negative offset, window match advances oldPos",
         {{Tok::LIT, 'a'}, {Tok::LIT, 'b'}, {Tok::WIN, 4, 1}, {Tok::DELTA, 261, -6}}, {}},
    };
    Bytes e;
    e = slice(100, 10), e.push_back('x'), e.insert(e.end(), old.begin() + 111, old.begin() + 117);
    cases[0].expected = e;
    e = slice(500, 10), e.push_back('x'), e.insert(e.end(), old.begin() + 11, old.begin() + 17);
    cases[1].expected = e;
    e = slice(261, 6), e.insert(e.end(), old.begin() + 267, old.begin() + 273);
    cases[2].expected = e;
    e = slice(262, 6), e.insert(e.end(), old.begin() + 6, old.begin() + 12);
    cases[3].expected = e;
    e = {'a', 'b', 'a', 'b', 'a', 'b'}, e.insert(e.end(), old.begin() + 0, old.begin() + 261);
    cases[4].expected = e;
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Literals after the matches make the output larger than the stream.
        c.toks.insert(c.toks.end(), 300, {Tok::LIT, 'z'});
        c.expected.insert(c.expected.end(), 300, 'z');
        const Bytes stream = MakeStream(CMP_METHOD_DELTA, c.toks);
        Bytes output;
        ASSERT_LT(stream.size(), c.expected.size());
        ASSERT_EQ(Decompress(&output, c.expected.size(), stream, &old), 1);
        EXPECT_EQ(output, c.expected);
    }
}

TEST(CmpApi, DecodingStopsWhenTheOutputIsFull) {
    std::vector<Tok> toks;
    for (uint32_t i = 0; i < 200; ++i)
        toks.push_back({Tok::LIT, 'a' + i % 26});
    const Bytes stream = MakeStream(CMP_METHOD_WINDOW, toks);
    Bytes output;
    ASSERT_EQ(Decompress(&output, 150, stream), 1);
    for (uint32_t i = 0; i < 150; ++i)
        ASSERT_EQ(output[i], 'a' + i % 26);
}

TEST(CmpApi, CorruptStreamsFail) {
    const Bytes old(300, 'o');
    struct Case {
        const char* name;
        Bytes stream;
        uint32_t outputBytes;
    };
    // 200 literals first, so that the output is larger than the stream.
    auto after = [](std::vector<Tok> toks) {
        std::vector<Tok> all;
        for (uint32_t i = 0; i < 200; ++i)
            all.push_back({Tok::LIT, 'a' + i % 5});
        all.insert(all.end(), toks.begin(), toks.end());
        return all;
    };
    const Case cases[] = {
        {"method 3", [&] {
             Bytes b = MakeStream(CMP_METHOD_WINDOW, after({}));
             b[3] = (uint8_t)((b[3] & 0x0F) | 0x30);
             return b;
         }(), 200},
        {"window distance before the start", MakeStream(CMP_METHOD_WINDOW, after({{Tok::WIN, 20, 200}})), 1000},
        {"window match past the end of the output", MakeStream(CMP_METHOD_WINDOW, after({{Tok::WIN, 40, 0}})), 220},
        {"window distance symbol 30", MakeStream(CMP_METHOD_WINDOW, after({{Tok::WIN, 40, 0, 30}})), 1000},
        {"delta before the old source", MakeStream(CMP_METHOD_DELTA, after({{Tok::DELTA, 30, -201}})), 1000},
        {"delta past the old source", MakeStream(CMP_METHOD_DELTA, after({{Tok::DELTA, 30, 71}})), 1000},
        {"delta match past the end of the output", MakeStream(CMP_METHOD_DELTA, after({{Tok::DELTA, 30, 0}})), 220},
        {"delta alphabet in method 0",
         MakeStream(CMP_METHOD_WINDOW, after({{Tok::DELTA, 30, 0}}), CMP_LITLEN_SYMBOLS_DELTA), 1000},
        {"literal/length table larger than the alphabet", [] {
             Bytes b(64);
             CmpBitWriter w;
             w.Init(b.data(), (uint32_t)b.size());
             w.Write(CMP_METHOD_WINDOW, 4);
             w.Write(2, 4);
             w.Write(CMP_LITLEN_SYMBOLS_WINDOW + 1, 16);
             w.Flush();
             return b;
         }(), 200},
        {"stream ends early", [&] {
             std::vector<Tok> toks;
             for (uint32_t i = 0; i < 300; ++i)
                 toks.push_back({Tok::LIT, 'a' + i * 7 % 26});
             Bytes b = MakeStream(CMP_METHOD_WINDOW, toks);
             b.resize(b.size() - 4);
             return b;
         }(), 300},
        {"under one word", Bytes(3, 0xFF), 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_LT(c.stream.size(), c.outputBytes);
        vhtest::LogCapture log;
        Bytes output;
        EXPECT_EQ(Decompress(&output, c.outputBytes, c.stream, &old), 0);
        EXPECT_TRUE(SawCorrupt(log));
    }
}

// The sizes come from the caller's records, which come from disk or the
// network: a compressed size above the output size is damage, not misuse.
TEST(CmpApi, CompressedSizeAboveOutputSizeFails) {
    vhtest::LogCapture log;
    const Bytes block(64, 0x11);
    Bytes output;
    EXPECT_EQ(Decompress(&output, 60, block), 0);
    EXPECT_TRUE(SawCorrupt(log));
}

TEST(CmpApi, StoredAndEmptyBlocks) {
    Bytes output;
    EXPECT_EQ(Decompress(&output, 0, Bytes{}), 1);
    const Bytes plain = Random(100, 3);
    EXPECT_EQ(Decompress(&output, 100, plain), 1);
    EXPECT_EQ(output, plain);
}

TEST(CmpApi, Misuse) {
    Bytes buffer(1000);
    uint32_t bytes = 0;
    EXPECT_ASSERTS(CmpCompress(buffer.data(), &bytes, buffer.data() + 100, 200, nullptr, 0, 0),
                   "((unsigned_ptr)outputData + sourceBytes <= (unsigned_ptr)sourceData) || "
                   "((unsigned_ptr)sourceData + sourceBytes <= (unsigned_ptr)outputData)");
    EXPECT_ASSERTS(CmpCompress(buffer.data(), &bytes, buffer.data() + 500, 100, nullptr, 0, 1), "!flags");
    EXPECT_ASSERTS(CmpCompress(buffer.data(), &bytes, buffer.data() + 500, 100, nullptr, 5, 0),
                   "oldSourceData || !oldSourceBytes");
    EXPECT_ASSERTS(CmpDecompress(buffer.data(), 100, buffer.data() + 500, 50, nullptr, 5),
                   "oldSourceData || !oldSourceBytes");
    EXPECT_TRUE(vhtest::CatchAssertion([&] {
        CmpDecompress(buffer.data(), 100, buffer.data() + 50, 50, nullptr, 0);
    }).has_value());
    EXPECT_TRUE(vhtest::CatchAssertion([&] {
        CmpCompress(buffer.data(), &bytes, buffer.data() + 500, 100, buffer.data() + 50, 100, 0);
    }).has_value());
}

// ---------------------------------------------------------------------------
// Damaged data: every single-byte change and every truncation of a few small
// samples. Inputs and output each end at an inaccessible page, so that a read
// or write past them faults; a failed assertion throws and fails the test.

// The decoder has a fast path (table lookups of several bits at once, wide
// copies) and a careful one (field by field: near the ends of the buffers, for
// long codes, and always when tracing). Both must give the same result and
// the same bytes, for whole streams and for damaged ones.
TEST(CmpApi, FastAndCarefulDecodingAgree) {
    // Bytes with frequencies halving from one value to the next, in no
    // order: literal codes far longer than the fast tables' bits.
    Bytes skewed;
    {
        Noise noise(61);
        for (uint32_t v = 0; v < 20; ++v)
            skewed.insert(skewed.end(), (size_t)1 << (19 - v) >> 5, (uint8_t)v);
        for (size_t i = skewed.size(); i > 1; --i)
            std::swap(skewed[i - 1], skewed[noise.Next() % i]);
    }
    // Matches at every distance below 40 and of every length.
    Bytes shortDistances;
    {
        Noise noise(62);
        while (shortDistances.size() < 40000) {
            const uint32_t distance = 1 + noise.Next() % 40;
            const Bytes seed = Random(distance, noise.Next());
            shortDistances.insert(shortDistances.end(), seed.begin(), seed.end());
            for (uint32_t n = 3 + noise.Next() % 256; n; --n)
                shortDistances.push_back(shortDistances[shortDistances.size() - distance]);
        }
    }
    const Bytes oldBinary = Binary(40000, 63);
    const struct {
        const char* name;
        Bytes source;
        Bytes old;  // empty: method 0
    } cases[] = {
        {"text", Text(60000, 64), {}},
        {"binary", Binary(40000, 65), {}},
        {"runs", Runs(60000, 66), {}},
        {"long codes", skewed, {}},
        {"short distances", shortDistances, {}},
        {"text then random", [] {
             Bytes b = Text(20000, 67);
             const Bytes noise = Random(8000, 68);
             b.insert(b.end(), noise.begin(), noise.end());
             return b;
         }(), {}},
        {"delta", Edited(oldBinary, 60, 69), oldBinary},
    };
    vhtest::LogCapture log;  // the damaged streams' failure lines
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes* old = c.old.empty() ? nullptr : &c.old;
        const Bytes stream = RawCompress(c.source, old);
        ASSERT_LT(stream.size(), c.source.size());
        auto check = [&](const Bytes& block, bool whole) {
            Bytes fast;
            const int fastResult = Decompress(&fast, c.source.size(), block, old);
            const Decoded careful = Trace(block, c.source.size(), old);
            ASSERT_EQ(fastResult, careful.result);
            if (whole) {
                ASSERT_EQ(fastResult, 1);
            }
            if (fastResult == 1) {
                ASSERT_TRUE(fast == careful.output);
            }
        };
        check(stream, true);
        // Damage: a byte at a time, across the stream.
        Bytes damaged = stream;
        for (size_t at = 0; at < stream.size(); at += 1 + stream.size() / 12) {
            for (uint8_t flip : {0x01, 0xFF}) {
                damaged[at] ^= flip;
                check(damaged, false);
                damaged[at] ^= flip;
            }
        }
    }
}

using vhtest::GuardedBuffer;

// The fast path's edges: it runs while a whole step (a literal run or a match
// of up to 271 bytes with the wide copy's slop) fits in the output and while
// a refill of its bit buffer stays inside the stream; short distances copy
// overlapping words. A whole stream decoded into an output of every size
// from its own to the source's (it stops where the output is full, or fails on a
// match that crosses the end) and every truncation of the stream stay within
// buffers that end at an inaccessible page, and agree with the careful path.
// Both methods; matches at distances from 1 to 31.
TEST(CmpApi, FastPathStaysWithinTheBuffersAtEveryEnd) {
    // Runs at short distances, each longer than the longest match: every
    // prefix ends inside one, so that some prefix ends in a match of each
    // length from 3 to 258 at each distance.
    Bytes overlapping;
    {
        Noise noise(71);
        for (uint32_t distance : {1, 2, 3, 5, 7, 8, 9, 13, 15, 16, 17, 31}) {
            const Bytes seed = Random(distance, noise.Next());
            overlapping.insert(overlapping.end(), seed.begin(), seed.end());
            for (uint32_t n = 262; n; --n)
                overlapping.push_back(overlapping[overlapping.size() - distance]);
            const Bytes literals = Random(1 + noise.Next() % 8, noise.Next());
            overlapping.insert(overlapping.end(), literals.begin(), literals.end());
        }
    }
    const Bytes oldText = Text(3000, 72);
    const struct {
        const char* name;
        Bytes source;
        Bytes old;  // empty: method 0
    } cases[] = {
        {"overlapping matches", overlapping, {}},
        {"text", Text(3000, 73), {}},
        {"delta", Edited(oldText, 12, 74), oldText},
    };
    vhtest::LogCapture log;  // the truncations' failure lines
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GuardedBuffer old(c.old.size());
        if (!c.old.empty())
            memcpy(old.Data(), c.old.data(), c.old.size());
        auto decode = [&](const Bytes& block, uint32_t blockBytes, uint32_t outputBytes, GuardedBuffer* output) {
            GuardedBuffer input(blockBytes);
            memcpy(input.Data(), block.data(), blockBytes);
            return CmpDecompress(output->Data(), outputBytes, input.Data(), blockBytes,
                                 c.old.empty() ? nullptr : old.Data(), (uint32_t)c.old.size());
        };
        const Compressed whole = Compress(c.source, c.old.empty() ? nullptr : &c.old);
        ASSERT_LT(whole.bytes, c.source.size());
        // Outputs up to the block's size take the stored-block rules instead.
        for (uint32_t size = whole.bytes + 1; size <= c.source.size(); ++size) {
            GuardedBuffer output(size);
            const int result = decode(whole.block, whole.bytes, size, &output);
            const Decoded careful = Trace(whole.block, size, c.old.empty() ? nullptr : &c.old);
            ASSERT_EQ(result, careful.result) << "size " << size;
            if (size == c.source.size()) {
                ASSERT_EQ(result, 1);
            }
            if (result == 1) {
                ASSERT_EQ(memcmp(output.Data(), c.source.data(), size), 0) << "size " << size;
            }
        }
        GuardedBuffer output(c.source.size());
        for (uint32_t bytes = 0; bytes < whole.bytes; ++bytes)
            EXPECT_EQ(decode(whole.block, bytes, (uint32_t)c.source.size(), &output), 0) << "truncated to " << bytes;
    }
}


TEST(CmpApi, DamagedBlocksNeverFaultOrAssert) {
    struct Sample {
        const char* name;
        Bytes source;
        Bytes old;
        bool hasOld;
    };
    const Bytes oldText = Text(400, 41);
    const Sample samples[] = {
        {"text", Text(500, 42), {}, false},
        {"binary", Binary(400, 43), {}, false},
        {"delta", Edited(oldText, 3, 44), oldText, true},
        {"runs", Runs(2000, 45), {}, false},
    };
    vhtest::LogCapture log;  // keeps the many failure lines out of the way
    for (const Sample& s : samples) {
        SCOPED_TRACE(s.name);
        const Bytes* old = s.hasOld ? &s.old : nullptr;
        const Compressed z = Compress(s.source, old);
        ASSERT_LT(z.bytes, s.source.size());
        ASSERT_LE(z.bytes, 400u) << "keep the samples small";
        const uint32_t outputBytes = (uint32_t)s.source.size();
        GuardedBuffer output(outputBytes);
        GuardedBuffer oldCopy(s.old.size());
        if (!s.old.empty())
            memcpy(oldCopy.Data(), s.old.data(), s.old.size());
        uint32_t failures = 0, decoded = 0;

        auto run = [&](GuardedBuffer& input, uint32_t bytes) {
            int result = -1;
            auto failure = vhtest::CatchAssertion([&] {
                result = CmpDecompress(output.Data(), outputBytes, input.Data(), bytes,
                                       old ? oldCopy.Data() : nullptr, old ? (uint32_t)old->size() : 0);
            });
            if (failure)
                ADD_FAILURE() << "assertion " << failure->expression;
            (result ? decoded : failures)++;
            return result;
        };

        // Every truncation fails: the stream ends before the output is full.
        for (uint32_t bytes = 0; bytes < z.bytes; ++bytes) {
            GuardedBuffer input(bytes);
            memcpy(input.Data(), z.block.data(), bytes);
            EXPECT_EQ(run(input, bytes), 0) << "truncated to " << bytes;
        }
        // Every single-byte change decodes or fails, within the buffers.
        GuardedBuffer input(z.bytes);
        for (uint32_t at = 0; at < z.bytes; ++at) {
            memcpy(input.Data(), z.block.data(), z.bytes);
            for (uint32_t value = 0; value < 256; ++value) {
                if (value == z.block[at])
                    continue;
                input.Data()[at] = (uint8_t)value;
                run(input, z.bytes);
            }
        }
        EXPECT_GT(failures, 0u);
        // The undamaged block still decodes.
        memcpy(input.Data(), z.block.data(), z.bytes);
        ASSERT_EQ(run(input, z.bytes), 1);
        EXPECT_EQ(memcmp(output.Data(), s.source.data(), outputBytes), 0);
    }
}

}  // namespace
