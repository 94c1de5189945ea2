// The model expansion: key codecs, unit vectors, geometry and geosets,
// reference lists, skeleton merging and cloth records.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/services/riff.h"
#include "engine/model/mdlbloat.h"
#include "engine/model/mdlbloat_int.h"
#include "engine/model/mdlfile.h"
#include "testsupport/archivefixture.h"
#include "testsupport/logcapture.h"
#include "testsupport/vh_test.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Appends v low byte first, so 0x10002 becomes 02 00 01 00. MdlRead32 copies raw bytes, so it
// gives the same value back on a little-endian host. Nothing is aligned or padded: the stored
// formats pack their fields, and one extra byte here would shift all that follows.
void W32(Bytes* b, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b->push_back((uint8_t)(v >> (8 * i)));
}
// Keeps the low 16 bits and drops the rest. A negative part is cast to uint16_t by the caller
// first, so -1 is stored as FF FF.
void W16(Bytes* b, uint32_t v) {
    b->push_back((uint8_t)v);
    b->push_back((uint8_t)(v >> 8));
}
// Stores the bit pattern of f, not a converted number, so values such as NAN or -1.7e38 in the
// cloth cases reach the decoder unchanged.
void WF(Bytes* b, float f) {
    uint32_t v;
    memcpy(&v, &f, 4);
    W32(b, v);
}

// The rows show how a code is built: the low 6 bits of byte 0 hold the start of the magnitude, bit
// 0x40 means plus, bit 0x80 means another byte follows with 7 more bits. Each code changes the
// step, and the step changes the time. So 0x45 0x45 gives step 5, time 5, then step 10, time 15.
// After 0x45, the code 0x06 takes 6 from the step, leaving -1, and a time that goes back is an
// error. C0 01 is 1 << 6 = 64.
TEST(ModelBloatCodecs, DeltaDeltaKeyTimes) {
    struct Case {
        const char* what;
        Bytes code;
        uint32_t count;
        bool ok;
        std::vector<uint32_t> values;
        const wchar_t* logged;
    } cases[] = {
        {"two plus codes", {0x45, 0x45}, 2, true, {5, 15}, nullptr},
        {"continuation", {0xC0, 0x01}, 1, true, {64}, nullptr},
        {"decreasing", {0x45, 0x06}, 2, false, {}, L"ExpandUnsignedDeltaDeltaVLEToDword() parse error lvl(5)"},
        {"byte 1 missing", {0x80}, 1, false, {}, L"ExpandUnsignedDeltaDeltaVLEToDword() parse error lvl(0)"},
        {"byte 4 too large", {0xC0, 0x80, 0x80, 0x80, 0x20}, 1, false, {}, L"ExpandUnsignedDeltaDeltaVLEToDword() parse error lvl(4)"},
        {"byte 0 missing", {}, 1, false, {}, nullptr},
        {"no values", {}, 0, true, {}, nullptr},
    };
    // Byte 4 of a code starts at bit 6 + 3 * 7 = 27, so it has room for 5 bits: 0x20 there would
    // be bit 32 and must fail. The lvl number in the message is the byte at fault, or 5 for a
    // decreasing time. A missing byte 0 has no message in its row, so no log check is made for it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vhtest::LogCapture log;
        // The extra element gives out.data() real storage even in the row with a count of 0.
        std::vector<uint32_t> out(c.count + 1, 0xEEEEEEEE);
        const uint8_t* cursor = c.code.data();
        const bool ok =
            ExpandUnsignedDeltaDeltaVLEToDword(out.data(), &cursor, c.code.data() + c.code.size(), c.count);
        EXPECT_EQ(ok, c.ok);
        // Values and cursor are compared on success alone. The cursor must stop right behind the
        // last code, because callers go on reading the next field from there.
        if (ok) {
            EXPECT_EQ(std::vector<uint32_t>(out.begin(), out.begin() + c.count), c.values);
            EXPECT_EQ(cursor, c.code.data() + c.code.size());
        }
        // Rows without a message skip this check; they don't claim that the log stays empty.
        if (c.logged) {
            EXPECT_EQ(log.Count(LOG_DIAGNOSTIC, c.logged), 1u);
        }
    }
}

// Here bit 0x40 means minus, the opposite of the key-time codec. 81 01 is 1 + (1 << 6) = 65, so
// 1000 becomes 1065, and C1 01 gives 935. The sum wraps at 16 bits: 0x41 from 0 gives 65535. Byte
// 2 starts at bit 13, so 0x07 there yields 0xE000, while 0x08 would be 65536 and fails.
TEST(ModelBloatCodecs, SignedDeltaWords) {
    struct Case {
        Bytes code;
        uint16_t previous;
        bool ok;
        uint16_t value;
    } cases[] = {
        {{0x81, 0x01}, 1000, true, 1065},
        {{0xC1, 0x01}, 1000, true, 935},
        {{0x41}, 0, true, 65535},
        {{0x80, 0x80, 0x07}, 0, true, 0xE000},
        {{0x80, 0x80, 0x08}, 0, false, 0},
        {{0x80}, 0, false, 0},
        {{}, 0, false, 0},
    };
    for (const Case& c : cases) {
        uint16_t out = 0;
        const uint8_t* cursor = c.code.data();
        EXPECT_EQ(ExpandSignedDeltaVLEToWord(&cursor, c.code.data() + c.code.size(), &out, c.previous),
                  c.ok);
        if (c.ok) {
            EXPECT_EQ(out, c.value);
        }
    }
}

// The first word maps 0 to 65535 onto x from -1 to 1. The low 15 bits of the second do the same
// for y, and its top bit is the sign of z. So {0x8000, 0x3FFF} is (0, 0, 1), and 0xBFFF, the same
// y with the top bit set, turns it to (0, 0, -1).
TEST(ModelBloatCodecs, UnitVectors) {
    const uint16_t packed[] = {0x8000, 0x3FFF, 0x8000, 0xBFFF, 0xFFFF, 0x3FFF};
    float out[9];
    EXPECT_TRUE(MdlDecodeUnitVectors(3, reinterpret_cast<const uint8_t*>(packed), out));
    EXPECT_NEAR(out[0], 0, 1e-4);
    EXPECT_NEAR(out[1], 0, 1e-4);
    EXPECT_NEAR(out[2], 1, 1e-4);
    EXPECT_NEAR(out[5], -1, 1e-4);
    EXPECT_NEAR(out[6], 1, 1e-4);
    // The bound is wider here because z has to follow from x and y. Close to x = 1 a tiny rounding
    // error in them makes a much larger change in z.
    EXPECT_NEAR(out[8], 0, 1e-2);
    // (1, 1, 0) is not of unit length.
    const uint16_t bad[] = {0xFFFF, 0x7FFF};
    // x and y are both 1, so the squared length is already 2 before z is added, far beyond the
    // 0.14 that is tolerated.
    EXPECT_FALSE(MdlDecodeUnitVectors(1, reinterpret_cast<const uint8_t*>(bad), out));
}

// A stored geometry chunk with one geoset of `vertices` vertices in a row.
struct GeosetSpec {
    // These defaults build a chunk that expands without an error. Each test changes just the
    // fields it is about, so a result can be put down to that change.
    uint32_t blockFlags = 0x8;
    uint32_t geosetFlags = 0;
    uint32_t groups = 1;
    float factor1 = 0, factor2 = 0;
    // A run gives a vertex count, and the part at the same position gives the whole number for the
    // texture coordinate of those vertices. Both vectors of a pair need the same length, since
    // only the run count is stored.
    std::vector<uint16_t> uRuns{}, vRuns{};
    std::vector<int16_t> uParts{}, vParts{};
};

// Builds the chunk in the order in which the expansion reads it: a 48-byte header, the geoset
// count, eight words for the geoset, indices, positions, packed normals, texture runs, texture
// fractions and group tables. Order and widths are the format itself, and BrokenChunksFail
// computes an offset from them, so a field added here must be added there too.
Bytes StoredGeometry(const GeosetSpec& g, uint32_t side = 2) {
    Bytes b(48, 0);
    memcpy(&b[8], &g.blockFlags, 4);
    memcpy(&b[40], &g.factor1, 4);
    memcpy(&b[44], &g.factor2, 4);
    b[0] = 38;
    W32(&b, 1);  // geosets
    // A grid of side x side vertices.
    const uint32_t vertexCount = side * side;
    // Each grid cell gives two triangles with the same winding, which share the diagonal from a +
    // 1 to c. A side of 2 gives 6 indices, and a side of 12 gives 11 * 11 * 6 = 726.
    std::vector<uint16_t> indices;
    for (uint32_t y = 0; y + 1 < side; ++y)
        for (uint32_t x = 0; x + 1 < side; ++x) {
            const uint16_t a = (uint16_t)(y * side + x), c = (uint16_t)(a + side);
            indices.insert(indices.end(), {a, (uint16_t)(a + 1), c, (uint16_t)(a + 1),
                                           (uint16_t)(c + 1), c});
        }
    // The group count stands here twice because two tables of that length follow at the end of the
    // chunk: one byte of 1 per group, then one byte with the group's number.
    for (uint32_t w : {g.geosetFlags, 0u, (uint32_t)indices.size(), vertexCount, 1u, g.groups,
                       g.groups, 0u})
        W32(&b, w);
    for (uint16_t i : indices)
        W16(&b, i);
    // The heights are uneven, 0, 0.2, 0.4, 0.1 and 0.3 for the first five vertices, so the grid
    // isn't flat. They depend on v alone, so two calls with the same spec give the same bytes.
    for (uint32_t v = 0; v < vertexCount; ++v) {
        WF(&b, (float)(v % side));
        WF(&b, (float)(v / side));
        WF(&b, 0.1f * (float)((v * 7) % 5));
    }
    // Each normal is the packed form of (0, 0, 1); the group test reads this z back.
    for (uint32_t v = 0; v < vertexCount; ++v) {
        W16(&b, 0x8000);
        W16(&b, 0x3FFF);
    }
    // Both run counts come before the first run, and all runs before the first part. With the
    // counts at 0, nothing but the two count words is stored.
    W16(&b, (uint32_t)g.uRuns.size());
    W16(&b, (uint32_t)g.vRuns.size());
    for (uint16_t r : g.uRuns)
        W16(&b, r);
    for (uint16_t r : g.vRuns)
        W16(&b, r);
    for (int16_t p : g.uParts)
        W16(&b, (uint16_t)p);
    for (int16_t p : g.vParts)
        W16(&b, (uint16_t)p);
    // The fractions are 0, so an expanded coordinate is exactly the whole part of its run and the
    // tests can compare it without a tolerance.
    for (uint32_t v = 0; v < vertexCount; ++v) {
        W16(&b, 0);
        W16(&b, 0);
    }
    // The group sizes must add up to vertexCount: each group takes one vertex and the last takes
    // the rest. Four vertices in two groups give 1 and 3. The spec therefore can't ask for more
    // groups than there are vertices.
    for (uint32_t i = 0; i < g.groups; ++i)
        W16(&b, i + 1 < g.groups ? 1 : vertexCount - (g.groups - 1));
    for (uint32_t i = 0; i < g.groups; ++i)
        b.push_back(1);
    for (uint32_t i = 0; i < g.groups; ++i)
        b.push_back((uint8_t)i);
    return b;
}

// vertices points into the buffer that was passed to ReadGeoset, so that buffer must outlive this
// value.
struct Geoset {
    uint32_t indexCount, lod1, lod2, vertexCount, format, stride;
    const uint8_t* vertices;
};

// Reads the first geoset, which starts at byte 84 of the bloated chunk, so it suits outputs with
// one geoset and no other block in front of it.
Geoset ReadGeoset(const Bytes& out) {
    const uint8_t* g = out.data() + 84;
    Geoset s;
    s.indexCount = MdlRead32(g + 4);
    s.lod1 = MdlRead32(g + 8);
    s.lod2 = MdlRead32(g + 12);
    s.vertexCount = MdlRead32(g + 16);
    s.format = MdlRead32(g + 20);
    // A reduced level has its own index list only if its count differs from that of the level
    // before it; otherwise it shares that list. Counts of 6, 6, 6 mean one list of 6 indices, so
    // the vertices start at 36 + 12 = 48 bytes into the geoset. Adding up all three counts blindly
    // would put the vertex pointer too far on.
    uint32_t total = s.indexCount + (s.lod1 != s.indexCount ? s.lod1 : 0) +
                     (s.lod2 != s.lod1 ? s.lod2 : 0);
    s.vertices = g + 36 + total * 2;
    s.stride = 0;
    return s;
}

// Bit 0x1 of the block flags, or more than one group, makes the vertices carry a 4-byte group
// index. That index sits between position and normal and moves all behind it, so the stride is 32
// bytes without it and 36 with it.
TEST(ModelBloatGeometry, GroupsAndTextureCoordinateRuns) {
    struct Case {
        const char* what;
        uint32_t blockFlags, groups;
        bool groupIndex;
    } cases[] = {
        {"one group, flag clear", 0x8, 1, false},
        {"one group, flag set", 0x9, 1, true},
        {"two groups", 0x8, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GeosetSpec spec;
        spec.blockFlags = c.blockFlags;
        spec.groups = c.groups;
        // The second run claims 100 vertices when just one is left after the first three. The
        // expansion has to stop at the vertex count, not at the end of the run.
        spec.uRuns = {3, 100};
        spec.uParts = {2, -1};
        const Bytes stored = StoredGeometry(spec);
        TArray<uint8_t> out;
        uint32_t flags = 0;
        ASSERT_TRUE(MdlBloatGeometry(stored.data(), stored.data() + stored.size(), &out, &flags));
        const Bytes bloated(out.Ptr(), out.Ptr() + out.Count());
        EXPECT_EQ(MdlRead32(bloated.data() + 68), 1u);
        const Geoset g = ReadGeoset(bloated);
        EXPECT_EQ((g.format & 0x2) != 0, c.groupIndex);
        // Both factors are 0 here, so the reduced levels repeat the full count and ReadGeoset
        // finds one index list in front of the vertices.
        EXPECT_EQ(g.lod1, g.indexCount);
        EXPECT_EQ(g.lod2, g.indexCount);
        // position 12, group 4, normal 12, uv 8
        const uint32_t stride = 12 + (c.groupIndex ? 4 : 0) + 12 + 8;
        const uint32_t uvAt = stride - 8;
        for (uint32_t v = 0; v < 4; ++v) {
            float u;
            memcpy(&u, g.vertices + v * stride + uvAt, 4);
            EXPECT_EQ(u, v < 3 ? 2.0f : -1.0f) << v;
        }
        // Reads z of the first vertex's normal: 12 bytes of position, the group index if there is
        // one, then 8 bytes for x and y.
        float z;
        memcpy(&z, g.vertices + 12 + (c.groupIndex ? 4 : 0) + 8, 4);
        EXPECT_NEAR(z, 1.0f, 1e-4);
    }
}

// A factor is the share of triangles to keep. A level is written only if it saves enough: 0.95 and
// 0.99 would keep nearly all triangles, so the counts stay equal to indexCount. Bits 0x2 and 0x4
// of the geoset flags switch the reduced levels off even when the header has useful factors.
TEST(ModelBloatGeometry, LevelsOfDetail) {
    struct Case {
        const char* what;
        float factor1, factor2;
        uint32_t geosetFlags;
        bool lod1Kept, lod2Kept;
    } cases[] = {
        {"both factors 0", 0, 0, 0, false, false},
        {"ratios keeping 90 % or more", 0.95f, 0.99f, 0, false, false},
        {"half the triangles", 0.5f, 0.25f, 0, true, true},
        {"flags 0x2 and 0x4 zero the factors", 0.5f, 0.25f, 0x6, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GeosetSpec spec;
        spec.factor1 = c.factor1;
        spec.factor2 = c.factor2;
        spec.geosetFlags = c.geosetFlags;
        const Bytes stored = StoredGeometry(spec, 12);
        TArray<uint8_t> out, again;
        uint32_t flags = 0;
        ASSERT_TRUE(MdlBloatGeometry(stored.data(), stored.data() + stored.size(), &out, &flags));
        // The same input is expanded twice in a row because the simplifier keeps scratch state for
        // the whole process. State left by the first run would show as a difference in the second.
        ASSERT_TRUE(MdlBloatGeometry(stored.data(), stored.data() + stored.size(), &again, &flags));
        const Bytes bloated(out.Ptr(), out.Ptr() + out.Count());
        EXPECT_EQ(bloated, Bytes(again.Ptr(), again.Ptr() + again.Count())) << "deterministic";
        const Geoset g = ReadGeoset(bloated);
        EXPECT_EQ(g.lod1 != g.indexCount, c.lod1Kept) << g.lod1 << " of " << g.indexCount;
        EXPECT_EQ(g.lod2 != g.indexCount, c.lod2Kept) << g.lod2;
        // The simplifier can't hit a count exactly. Of 726 indices, half is 363, and anything
        // within 72.6 of that passes.
        if (c.lod1Kept) {
            EXPECT_NEAR(g.lod1, g.indexCount / 2.0, g.indexCount / 10.0);
        }
    }
}

TEST(ModelBloatGeometry, BrokenChunksFail) {
    GeosetSpec spec;
    const Bytes good = StoredGeometry(spec);
    TArray<uint8_t> out;
    uint32_t flags;
    ASSERT_TRUE(MdlBloatGeometry(good.data(), good.data() + good.size(), &out, &flags));
    // Every cut short of the whole chunk fails, never reads past it.
    for (size_t cut = 5; cut < good.size(); ++cut) {
        // The copy holds exactly cut bytes, so a read beyond the given end leaves the vector and
        // doesn't find the rest of the good chunk there.
        const Bytes part(good.begin(), good.begin() + cut);
        TArray<uint8_t> o;
        EXPECT_FALSE(MdlBloatGeometry(part.data(), part.data() + part.size(), &o, &flags)) << cut;
    }
    // A unit vector that is not one fails the chunk.
    Bytes bad = good;
    // Header 48, geoset count 4, geoset words 32, six indices of 2 bytes and four positions of 12
    // bytes put the first normal at byte 144. The four bytes written there are 0xFFFF and 0x7FFF,
    // the vector (1, 1, 0).
    const size_t normals = 48 + 4 + 32 + 6 * 2 + 4 * 12;
    bad[normals] = 0xFF;
    bad[normals + 1] = 0xFF;
    bad[normals + 2] = 0xFF;
    bad[normals + 3] = 0x7F;
    vhtest::LogCapture log;
    EXPECT_FALSE(MdlBloatGeometry(bad.data(), bad.data() + bad.size(), &out, &flags));
    EXPECT_EQ(log.Count(LOG_DIAGNOSTIC, L"MdlBloat: a packed unit vector is not of unit length"), 1u);
}

// ---------------------------------------------------------------------------
// The whole file.

HRiff MdlbloatContainer(unsigned type, const std::vector<std::pair<uint32_t, Bytes>>& chunks) {
    HRiff riff = RiffCreate(type);
    for (const auto& c : chunks) {
        TArray<uint8_t>* out = RiffChunkWriteLock(riff, c.first);
        ByteArrayAppend(out, c.second.data(), (unsigned)c.second.size());
        RiffChunkWriteUnlock(riff, c.first);
    }
    return riff;
}

// Copies a chunk so that the result stays valid after the unlock. bytes starts at 0, so a chunk
// that isn't there gives an empty vector, and there is then no lock to give back.
Bytes Chunk(HRiff riff, uint32_t id) {
    unsigned bytes = 0;
    const uint8_t* data = static_cast<const uint8_t*>(RiffChunkLock(riff, id, &bytes));
    Bytes out(data, data + bytes);
    if (data)
        RiffChunkUnlock(riff, id);
    return out;
}

// The texture list in chunk 3003 becomes chunk 4005 without its leading version word, which must
// be 1. A list with the version alone is complete and gives an empty result. Three bytes can't
// hold the version, so they fail like a wrong version does.
TEST(ModelBloatFile, ListsAndMissingChunks) {
    struct Case {
        const char* what;
        Bytes list;
        bool ok;
    } cases[] = {
        {"version only", {1, 0, 0, 0}, true},
        {"three bytes", {1, 0, 0}, false},
        {"version 2", {2, 0, 0, 0, 0, 0, 0, 0}, false},
        {"one name", {1, 0, 0, 0, 1, 0, 0, 0, 'a', 0, 0, 0}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HRiff source = MdlbloatContainer(2, {{MDL_STORED_TEXTURES, c.list}});
        HRiff bloated = RiffCreate(2), collision = RiffCreate(2);
        vhtest::LogCapture log;
        EXPECT_EQ(MdlBloat(L"test.mdl", source, bloated, collision), c.ok);
        const Bytes list = Chunk(bloated, 4005);
        if (c.ok) {
            EXPECT_EQ(list, Bytes(c.list.begin() + 4, c.list.end()));
        } else {
            EXPECT_EQ(log.Count(LOG_DIAGNOSTIC, L"Model Decomp failed on 'test.mdl' chunk 3003 size " +
                                                    std::to_wstring(c.list.size()) + L" flags 0"),
                      1u);
        }
        EXPECT_TRUE(Chunk(bloated, 4000).empty());
        EXPECT_TRUE(Chunk(bloated, 4001).empty());
        // The collision file gets its class flags chunk in all four cases, failed ones included:
        // three words, the first of them 1.
        EXPECT_EQ(Chunk(collision, MDL_BLOATED_CLASS_FLAGS), Bytes({1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
        for (HRiff r : {source, bloated, collision})
            HandleClose(r);
    }
}

// ---------------------------------------------------------------------------
// Skeletons.

// A stored skeleton: one bone with one key of each kind, the given sequence
// ids, optional sound events {time, id, occurrence}.
struct SoundEvent {
    int32_t time;
    uint32_t id;
    uint16_t occurrence;
};

// Builds a 44-byte header, the bones with one position, rotation and scale key each, the time
// marks, the sequences and, if there are any, the sound events. Bit 0x200 of the flags announces
// the event block, so the flag and the block have to appear together.
Bytes StoredSkeleton(const std::vector<uint32_t>& sequences, uint32_t bones = 1,
                     const std::vector<SoundEvent>& events = {}) {
    Bytes b(44, 0);
    b[0] = 38;
    uint32_t flags = 0x10 | 0x100 | (events.empty() ? 0 : 0x200);
    memcpy(&b[8], &flags, 4);
    const uint32_t signature = 0x1234, visual = 0x5678, count = (uint32_t)sequences.size();
    memcpy(&b[12], &signature, 4);
    memcpy(&b[16], &visual, 4);
    memcpy(&b[24], &count, 4);
    W32(&b, bones);
    W32(&b, 1);
    // A bone is 16 bytes, then three key counts of 1, then for each kind its coded time and its
    // value. Time code 0x45 decodes to 5 and takes 1 byte here but 4 bytes in the bloated track.
    for (uint32_t i = 0; i < bones; ++i) {
        for (int k = 0; k < 3; ++k)
            WF(&b, 0);
        W32(&b, 0);
        W16(&b, 1);
        W16(&b, 1);
        W16(&b, 1);
        b.push_back(0x45);  // time 5
        for (int k = 0; k < 3; ++k)
            WF(&b, 1);
        b.push_back(0x45);
        // angles at pi: words 0x7FFF... use 0x8000 = 32768 via codes
        for (int k = 0; k < 3; ++k) {
            // The codes 80 80 04 mean 4 << 13 = 32768 = 0x8000, counted from 0 because this is the
            // bone's first key. That is the middle of the word's range, and the sound event test
            // expects the identity rotation from it.
            b.push_back(0x80);
            b.push_back(0x80);
            b.push_back(0x04);
        }
        b.push_back(0x45);
        for (int k = 0; k < 3; ++k)
            WF(&b, 1);
    }
    // One time mark per sequence.
    W32(&b, count);
    for (uint32_t i = 0; i < count; ++i)
        W32(&b, i * 100);
    for (uint32_t i = 0; i < count; ++i)
        b.push_back((uint8_t)i);
    // Sequence i runs from i * 1000 to i * 1000 + 500 and covers the marks from i up to, but not
    // including, i + 1. The mark numbers are single bytes, so this builder suits short lists. A
    // stored sequence takes 22 bytes; the bloated one has 23, with the number of its source file
    // in front.
    for (uint32_t i = 0; i < count; ++i) {
        W32(&b, sequences[i]);
        W32(&b, i * 1000);
        W32(&b, i * 1000 + 500);
        b.push_back((uint8_t)i);
        b.push_back((uint8_t)(i + 1));
        WF(&b, 0.5f);
        W32(&b, 0);
    }
    if (!events.empty()) {
        // The low 16 bits of this word hold the event count.
        W32(&b, (uint32_t)events.size() | 0x10000);
        W32(&b, 0);
        for (const SoundEvent& e : events) {
            W32(&b, (uint32_t)e.time);
            W32(&b, e.id);
            W16(&b, e.occurrence);
            b.push_back(0);
            WF(&b, 1);
            W16(&b, 0);
            W16(&b, 0);
            W16(&b, 0);
        }
    }
    return b;
}

// Holds the results of one MdlBloatSkeleton call. The tests keep raw pointers into out, so the
// object must stay alive and unchanged while they read.
struct Bloated {
    TArray<uint8_t> out;
    uint32_t classFlags = 0, cylinders = 0, animCount = 0;
    TArray<uint8_t> cylinderRecords, animNames;
};

// name serves the messages and is the base for relative animation file names, so the archive tests
// pass an id path in place of the default.
bool BloatSkeleton(const Bytes& stored, HRiff source, Bloated* b, const wchar_t* name = L"m.mdl") {
    return MdlBloatSkeleton(stored.data(), stored.data() + stored.size(), &b->out, name,
                            &b->classFlags, &b->cylinders, source, &b->cylinderRecords,
                            &b->animCount, &b->animNames);
}

// Events name a sequence by id and are regrouped by sequence, then sorted by time: id 1 at 10,
// then id 2 at 100 and 300. The unbound event goes last with its time set to 0. Id 7 matches no
// sequence, so its event is dropped with a message and 4 of the 5 events remain. The call still
// succeeds.
TEST(ModelBloatSkeleton, SoundEventsAreBoundAndSorted) {
    const Bytes stored = StoredSkeleton({1, 2}, 1,
                                        {{300, 2, 0}, {100, 2, 0}, {50, MDL_SOUND_EVENT_UNBOUND, 0},
                                         {10, 1, 0}, {10, 7, 0}});
    HRiff source = RiffCreate(2);
    Bloated b;
    vhtest::LogCapture log;
    ASSERT_TRUE(BloatSkeleton(stored, source, &b));
    HandleClose(source);
    const uint8_t* h = b.out.Ptr();
    EXPECT_EQ(MdlRead32(h + 44), 1u);
    EXPECT_EQ(MdlRead32(h + 24), 2u);
    EXPECT_EQ(MdlRead32(h + 64), 4u);
    EXPECT_EQ(log.Count(LOG_DIAGNOSTIC, L"Model (m.mdl): Sound effect missing sequence 7:0"), 1u);
    // Bone header 16 + track 6 + 4 + 12 + 4 + 16 + 4 + 12, marks 2 x 5,
    // sequences 2 x 23.
    const uint8_t* events = h + 88 + 16 + 58 + 10 + 46;
    const uint32_t indices[4] = {MdlRead32(events), MdlRead32(events + 4), MdlRead32(events + 8),
                                 MdlRead32(events + 12)};
    EXPECT_EQ(indices[0], 0u);
    EXPECT_EQ(indices[1], 1u);
    EXPECT_EQ(indices[2], 1u);
    // An unbound event has 65536 as its index, a value that no 16-bit sequence number can take.
    EXPECT_EQ(indices[3], 65536u);
    EXPECT_EQ((int32_t)MdlRead32(events + 16 + 18), 100);
    EXPECT_EQ((int32_t)MdlRead32(events + 16 + 36), 300);
    EXPECT_EQ((int32_t)MdlRead32(events + 16 + 54), 0);
    // The rotation at (0, 0, 0) angles is the identity, w positive.
    float q[4];
    // The rotation follows the bone's 16 bytes, 6 bytes of key counts, the position's time and
    // value (4 + 12) and the rotation's own time (4).
    memcpy(q, h + 88 + 16 + 6 + 4 + 12 + 4, 16);
    EXPECT_NEAR(q[3], 1.0f, 1e-3);
}

#ifdef _WIN32
// The tests that need files run on an archive of their own, set up and torn down around each test.
// Merging looks up other files by id, so those have to be in the archive before the file that
// names them is expanded.
class ModelBloatArchiveTest : public ::testing::Test {
protected:
    void SetUp() override { m_archive.SetUp(); }
    void TearDown() override { m_archive.TearDown(); }
    // The handle is closed before returning because the tests go on to read or expand the file at
    // once.
    static void Store(uint32_t fileId, uint32_t stream, const Bytes& bytes) {
        HFile file = ArchiveOpenFile(nullptr, fileId, stream, FILE_OPEN_WRITE);
        ASSERT_TRUE(file);
        EXPECT_TRUE(FileHandleWrite(file, bytes.data(), (unsigned)bytes.size()));
        HandleClose(file);
    }
    static Bytes Load(uint32_t fileId, uint32_t stream) { return vhtest::ReadArchiveStream(fileId, stream); }
    static std::wstring IdPath(uint32_t fileId) {
        // An id path is two wide characters and a terminator, hence the 3.
        wchar_t path[3];
        FileIdToPath(fileId, path);
        return path;
    }
    // Builds the list of chunk 3005: version 1, the count, then each path as 16-bit units with a
    // terminator of its own.
    static Bytes Names(const std::vector<uint32_t>& ids) {
        Bytes b;
        W32(&b, 1);
        W32(&b, (uint32_t)ids.size());
        for (uint32_t id : ids) {
            for (wchar_t c : IdPath(id))
                W16(&b, c);
            W16(&b, 0);
        }
        return b;
    }
    static Bytes Image(HRiff riff) {
        TArray<uint8_t> out;
        RiffSave(riff, &out);
        return Bytes(out.Ptr(), out.Ptr() + out.Count());
    }
    // Stores an animation file's stored and bloated forms.
    void StoreAnim(uint32_t fileId, const std::vector<uint32_t>& sequences,
                   const std::vector<uint32_t>& names, uint32_t bones = 1) {
        // The base skeleton of these tests has one bone, and a file with another bone count isn't
        // merged, so bones stays at 1 unless a test wants the mismatch.
        std::vector<std::pair<uint32_t, Bytes>> chunks = {{MDL_STORED_SKELETON, StoredSkeleton(sequences, bones)}};
        if (!names.empty())
            chunks.push_back({MDL_STORED_ANIM_FILES, Names(names)});
        HRiff source = MdlbloatContainer(2, chunks);
        const Bytes stored = Image(source);
        Store(fileId, 0, stored);
        // Merging needs both forms: the bloated one (stream 2) for the skeleton and the stored one
        // (stream 0) for the names of further files. So the file is stored first and then
        // expanded, and a file named in names must have gone through here before.
        ASSERT_TRUE(ModelDecompress(fileId, (unsigned)stored.size(), stored.data(), nullptr));
        HandleClose(source);
    }
    vhtest::DefaultArchiveEnvironment m_archive{L"vh_model_bloat"};
};

// Ids 1 and 2 are the model's own and the file offers 2 and 3. An id that the model already has
// keeps its own sequence, so 2 stays with source 0 and just 3 comes from source 1.
TEST_F(ModelBloatArchiveTest, AnimationFilesMerge) {
    StoreAnim(0x4002, {2, 3}, {});
    HRiff source = MdlbloatContainer(2, {{MDL_STORED_ANIM_FILES, Names({0x4002})}});
    Bloated b;
    ASSERT_TRUE(BloatSkeleton(StoredSkeleton({1, 2}), source, &b, IdPath(0x4001).c_str()));
    HandleClose(source);
    ASSERT_EQ(b.animCount, 1u);
    const uint8_t* h = b.out.Ptr();
    ASSERT_EQ(MdlRead32(h + 24), 3u);
    EXPECT_EQ(MdlRead16(h + 60), 3u);
    // The sequences start after three marks of 5 bytes. In a record, byte 0 is the source, bytes 1
    // to 4 the id, and bytes 13 and 14 the range of marks.
    const uint8_t* seq = h + 88 + 16 + 58 + 15;
    const uint32_t expected[3][2] = {{1, 0}, {2, 0}, {3, 1}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(MdlRead32(seq + i * 23 + 1), expected[i][0]);
        EXPECT_EQ(seq[i * 23], expected[i][1]);
        // Mark numbers are rewritten for the merged list: sequence 3 had marks 1 to 2 in its own
        // file and has 2 to 3 here.
        EXPECT_EQ(seq[i * 23 + 13], i);
        EXPECT_EQ(seq[i * 23 + 14], i + 1);
    }
}

// File 0x4012 names 0x4013, so the list must read 0x4012, 0x4013, 0x4014, with the inner file
// ahead of the next outer one. The inner files are stored first because each StoreAnim call
// expands its file at once.
TEST_F(ModelBloatArchiveTest, NestedFilesListDepthFirst) {
    StoreAnim(0x4013, {5}, {});
    StoreAnim(0x4012, {4}, {0x4013});
    StoreAnim(0x4014, {6}, {});
    HRiff source = MdlbloatContainer(2, {{MDL_STORED_ANIM_FILES, Names({0x4012, 0x4014})}});
    Bloated b;
    ASSERT_TRUE(BloatSkeleton(StoredSkeleton({1}), source, &b, IdPath(0x4011).c_str()));
    HandleClose(source);
    ASSERT_EQ(b.animCount, 3u);
    Bytes expected;
    for (uint32_t id : {0x4012u, 0x4013u, 0x4014u}) {
        for (wchar_t c : IdPath(id))
            W16(&expected, c);
        W16(&expected, 0);
    }
    EXPECT_EQ(Bytes(b.animNames.Ptr(), b.animNames.Ptr() + b.animNames.Count()), expected);
    // Each file adds one new id, so the source numbers run 0, 1, 2, 3. Although 0x4012 was itself
    // expanded with 0x4013 merged in, the borrowed sequence is still credited to 0x4013.
    const uint8_t* seq = b.out.Ptr() + 88 + 16 + 58 + 4 * 5;
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(seq[i * 23], i) << "source of sequence " << i + 1;
}

TEST_F(ModelBloatArchiveTest, MismatchedAndCyclicFiles) {
    // This file has two bones and the model one. Their tracks can't be matched, so the file is
    // left out with a message, animCount stays 0, and the model's own skeleton is still written.
    StoreAnim(0x4022, {2}, {}, 2);
    {
        HRiff source = MdlbloatContainer(2, {{MDL_STORED_ANIM_FILES, Names({0x4022})}});
        Bloated b;
        vhtest::LogCapture log;
        ASSERT_TRUE(BloatSkeleton(StoredSkeleton({1}), source, &b, IdPath(0x4021).c_str()));
        HandleClose(source);
        EXPECT_EQ(b.animCount, 0u);
        EXPECT_EQ(log.Count(LOG_DIAGNOSTIC, L"MdlBloat: Animation counts differ"), 1u);
    }
    // A file naming itself: its bloated form exists from an earlier
    // expansion, and the walk of its stored form must end.
    const uint32_t self = 0x4023;
    HRiff selfSource = MdlbloatContainer(2, {{MDL_STORED_SKELETON, StoredSkeleton({1})},
                                     {MDL_STORED_ANIM_FILES, Names({self})}});
    const Bytes stored = Image(selfSource);
    HandleClose(selfSource);
    // Stream 0 gets the form that names itself, while the expansion below is handed the plain
    // image. That leaves a valid bloated form in stream 2 next to a cyclic stored form, a state
    // that one ordinary expansion of either image would not give.
    Store(self, 0, stored);
    HRiff plain = MdlbloatContainer(2, {{MDL_STORED_SKELETON, StoredSkeleton({1})}});
    const Bytes plainImage = Image(plain);
    HandleClose(plain);
    ASSERT_TRUE(ModelDecompress(self, (unsigned)plainImage.size(), plainImage.data(), nullptr));
    vhtest::LogCapture log;
    // The cycle fails the skeleton chunk, 3001, although the name that causes it stands in chunk
    // 3005.
    EXPECT_FALSE(ModelDecompress(self, (unsigned)stored.size(), stored.data(), nullptr));
    EXPECT_EQ(log.Count(LOG_DIAGNOSTIC, L"MdlBloat: animation file 0x004023 names itself"), 1u);
    EXPECT_EQ(log.Count(LOG_DIAGNOSTIC, L"Model Decomp failed on '0x004023' chunk 3001"), 1u);
}

// The stored files of tools/content/gen_model.py.
Bytes MdlbloatReadGenerated(const std::string& name) {
    std::ifstream in(std::string(VH_MODEL_DATA) + "/" + name, std::ios::binary);
    EXPECT_TRUE(in.good()) << name << " (made by tools/content/gen_model.py)";
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// stored.list: the stored files in expansion order with their ids, then the
// expected figures.
struct StoredList {
    // files is a vector because order matters: a file has to come after the ones it borrows from,
    // and the last entry is the type-5 file.
    std::vector<std::pair<std::string, uint32_t>> files;
    std::map<std::string, long long> expect;
};

StoredList ReadStoredList() {
    const Bytes text = MdlbloatReadGenerated("stored.list");
    std::istringstream in(std::string(text.begin(), text.end()));
    StoredList list;
    std::string key;
    long long value;
    // Reads pairs of a word and a number until the text ends. The stream reads decimal, so an id
    // has to be written as 20481, not 0x5001. Keys that start with stored_ are files, and the
    // others are expected figures.
    while (in >> key >> value) {
        if (key.rfind("stored_", 0) == 0)
            list.files.push_back({key, (uint32_t)value});
        else
            list.expect[key] = value;
    }
    return list;
}

// Splits a container image into its chunks: 5 bytes of header, then for each chunk its id, its
// size and its bytes, without padding. A first chunk of 3 bytes has its data at 13 to 15 and the
// next chunk starts at 16.
std::vector<std::pair<uint32_t, Bytes>> ChunksOf(const Bytes& image) {
    std::vector<std::pair<uint32_t, Bytes>> chunks;
    size_t off = 5;
    while (off + 8 <= image.size()) {
        const uint32_t id = MdlRead32(&image[off]), bytes = MdlRead32(&image[off + 4]);
        chunks.push_back({id, Bytes(image.begin() + (long)off + 8, image.begin() + (long)(off + 8 + bytes))});
        off += 8 + bytes;
    }
    return chunks;
}

// The reverse of ChunksOf. A chunk without bytes is left out altogether, so clearing a chunk's
// data is how a test removes it.
Bytes ImageOf(uint8_t type, const std::vector<std::pair<uint32_t, Bytes>>& chunks) {
    Bytes image = {'f', 'f', 'k', 'b', type};
    for (const auto& c : chunks) {
        if (c.second.empty())
            continue;
        W32(&image, c.first);
        W32(&image, (uint32_t)c.second.size());
        image.insert(image.end(), c.second.begin(), c.second.end());
    }
    return image;
}

// Puts the generated files into a fresh archive, stored form only. Each test decides which of them
// it expands, and in what order.
class ModelBloatGeneratedTest : public ModelBloatArchiveTest {
protected:
    void SetUp() override {
        // The archive must exist before Store can write into it.
        ModelBloatArchiveTest::SetUp();
        m_list = ReadStoredList();
        for (const auto& f : m_list.files) {
            const Bytes stored = MdlbloatReadGenerated(f.first);
            Store(f.second, 0, stored);
            m_stored[f.first] = stored;
        }
    }
    void TearDown() override {
        // The references go first, then the loader's files are flushed, and the archive is closed
        // last, so no model outlives the archive it came from.
        for (ModelFile* file : m_held)
            ModelFileRelease(file, false);
        m_held.clear();
        ModelFileFlushAll();
        ModelBloatArchiveTest::TearDown();
    }
    bool Expand(uint32_t fileId, const Bytes& stored) {
        // With a null state one call does all the work, so a type-5 file gets its pictures
        // unpacked here as well.
        return ModelDecompress(fileId, (unsigned)stored.size(), stored.data(), nullptr);
    }
    // Takes a reference on whatever was loaded and notes it for TearDown, so tests may use the
    // pointers to their end without releasing them. A part that did not load stays null and is
    // skipped.
    void LoadModel(uint32_t fileId, ModelGeometry** geom, ModelSkeleton** skel) {
        ModelFileLoad(IdPath(fileId).c_str(), geom, skel, nullptr);
        for (ModelFile* f : {(ModelFile*)*geom, (ModelFile*)*skel}) {
            if (f) {
                ModelFileAddRef(f);
                m_held.push_back(f);
            }
        }
    }
    StoredList m_list;
    std::map<std::string, Bytes> m_stored;
    std::vector<ModelFile*> m_held;
};

TEST_F(ModelBloatGeneratedTest, EveryStoredFileExpandsAndLoads) {
    ASSERT_EQ(m_list.files.size(), 6u);
    std::map<uint32_t, Bytes> first;
    {
        // This log covers the first expansion alone. Any line in it fails the test, as the
        // generated files have to expand without complaint.
        vhtest::LogCapture log;
        for (const auto& f : m_list.files) {
            SCOPED_TRACE(f.first);
            EXPECT_TRUE(Expand(f.second, m_stored[f.first]));
            first[f.second] = Load(f.second, 2);
            EXPECT_FALSE(first[f.second].empty());
            EXPECT_FALSE(Load(f.second, 11).empty());
        }
        for (const auto& line : log.Lines())
            ADD_FAILURE() << "logged: " << std::string(line.second.begin(), line.second.end());
    }
    // A second expansion is byte for byte the same.
    for (const auto& f : m_list.files) {
        SCOPED_TRACE(f.first);
        EXPECT_TRUE(Expand(f.second, m_stored[f.first]));
        // Repeating the expansion over existing results shows that neither the old streams nor
        // state kept by the process changes the output.
        EXPECT_EQ(Load(f.second, 2), first[f.second]);
    }
    // The type-5 file leaves its pictures.
    const uint32_t ui = m_list.files.back().second;
    EXPECT_EQ(Load(ui, 12), Bytes({'p', 'i', 'c', 't', 'u', 'r', 'e', ' ', 't', 'w', 'o'}));
    EXPECT_EQ(Load(ui, 1).size(), 27u);

    // The loader reads every bloated file without an error.
    vhtest::LogCapture log;
    for (const auto& f : m_list.files) {
        SCOPED_TRACE(f.first);
        ModelGeometry* geom = nullptr;
        ModelSkeleton* skel = nullptr;
        LoadModel(f.second, &geom, &skel);
        ASSERT_TRUE(geom && skel);
        EXPECT_TRUE(skel->IsValid());
        if (f.first == "stored_character.smdl") {
            EXPECT_EQ(geom->m_geosets.size(), 6u);
            uint32_t vertices = 0;
            bool reduced = false;
            for (const ModelGeoset& g : geom->m_geosets) {
                vertices += g.vertexCount;
                reduced = reduced || g.lod1Count < g.indexCount;
            }
            EXPECT_EQ(vertices, m_list.expect["merged.vertices"]);
            EXPECT_TRUE(reduced);
            EXPECT_EQ(geom->m_clothCount, 2u);
            // Each cloth record's size is what its header says.
            size_t off = 0;
            // Steps through the packed cloth records by the size each header yields. There must be
            // room for a 46-byte header before the next one is read, and the walk has to end
            // exactly at the end of the block. A header whose counts don't add up has size 0 and
            // would leave off short of it.
            for (uint32_t c = 0; c < geom->m_clothCount; ++c) {
                ASSERT_LE(off + 46, geom->m_cloths.size());
                off += MdlClothRecordSize(&geom->m_cloths[off]);
            }
            EXPECT_EQ(off, geom->m_cloths.size());
            ASSERT_EQ(skel->m_sequences.size(), (size_t)m_list.expect["merged.sequences"]);
            EXPECT_EQ(skel->m_lineageNames.size(), (size_t)m_list.expect["merged.animFiles"]);
            EXPECT_EQ(skel->m_tracks.size(), (size_t)m_list.expect["merged.bones"]);
            // FNV-1a over each sequence's id and source number, 5 bytes a sequence. The hash
            // depends on the order too, so a wrong merge order fails even if the same ids are
            // present.
            uint32_t h = 0x811C9DC5;
            for (const ModelSequence& s : skel->m_sequences) {
                uint8_t rec[5];
                memcpy(rec, &s.id, 4);
                rec[4] = s.skelIndex;
                for (uint8_t b : rec)
                    h = (h ^ b) * 0x01000193;
            }
            EXPECT_EQ(h, (uint32_t)m_list.expect["merged.idFnv"]);
        }
    }
    for (const auto& line : log.Lines())
        ADD_FAILURE() << "logged: " << std::string(line.second.begin(), line.second.end());
}

// The animation files are expanded beforehand because merging reads their bloated form. The
// character has only its stream 0, so stream 2 can appear during this test only through the load.
TEST_F(ModelBloatGeneratedTest, TheLoaderExpandsAStoredOnlyFile) {
    // The animation files first, as the download would have done.
    for (const auto& f : m_list.files)
        if (f.first.find("anim") != std::string::npos) {
            ASSERT_TRUE(Expand(f.second, m_stored[f.first]));
        }
    const uint32_t character = 0x5001;
    ASSERT_FALSE(ArchiveFileExists(nullptr, character, 2));
    ModelGeometry* geom = nullptr;
    ModelSkeleton* skel = nullptr;
    vhtest::LogCapture log;
    LoadModel(character, &geom, &skel);
    ASSERT_TRUE(geom && skel);
    EXPECT_TRUE(ArchiveFileExists(nullptr, character, 2));
    EXPECT_EQ(geom->m_geosets.size(), 6u);
    EXPECT_EQ(skel->m_sequences.size(), (size_t)m_list.expect["merged.sequences"]);
    EXPECT_TRUE(log.Lines().empty());
}

// Broken stored chunks: each fails its own chunk with the report, the rest
// of the file still expands and loads.
TEST_F(ModelBloatGeneratedTest, CorruptStoredChunks) {
    for (const auto& f : m_list.files)
        if (f.first.find("anim") != std::string::npos) {
            ASSERT_TRUE(Expand(f.second, m_stored[f.first]));
        }
    const auto chunks = ChunksOf(m_stored["stored_character.smdl"]);
    // Cases that break another chunk expand the small model's geometry in
    // place of the character's: expanding the character's (simplifying its
    // geosets) is most of the time, and the same work every time.
    Bytes smallGeometry;
    for (const auto& chunk : ChunksOf(m_stored["stored_small.smdl"]))
        if (chunk.first == MDL_STORED_GEOMETRY)
            smallGeometry = chunk.second;
    ASSERT_FALSE(smallGeometry.empty());
    using Edit = void (*)(Bytes*);
    // Each row breaks one chunk with a small edit, written as a lambda without captures so that it
    // fits a function pointer. One byte too few and one too many both fail the geometry: its data
    // must fill the chunk exactly. Three rows, the short paths and the two animation lists, are
    // tolerated without a report.
    struct Case {
        const char* what;
        uint32_t chunk;
        Edit edit;
        bool reported;  // the chunk is reported and the call fails
    } cases[] = {
        {"geometry header cut", 3000, [](Bytes* b) { b->resize(47); }, true},
        {"geometry one byte short", 3000, [](Bytes* b) { b->pop_back(); }, true},
        {"geometry one byte over", 3000, [](Bytes* b) { b->push_back(0); }, true},
        {"geometry material mode 8", 3000, [](Bytes* b) { (*b)[32] = 8; }, true},
        {"geometry of version 37", 3000, [](Bytes* b) { (*b)[0] = 37; }, true},
        {"skeleton of version 39", 3001, [](Bytes* b) { (*b)[0] = 39; }, true},
        {"skeleton one byte short", 3001, [](Bytes* b) { b->pop_back(); }, true},
        {"skeleton without sequences", 3001, [](Bytes* b) { memset(&(*b)[24], 0, 4); }, true},
        {"skeleton half", 3001, [](Bytes* b) { b->resize(b->size() / 2); }, true},
        {"paths of version 3", 3002, [](Bytes* b) { (*b)[0] = 3; }, true},
        {"paths too many", 3002, [](Bytes* b) { (*b)[4] = 9; }, true},
        {"paths under 8 bytes", 3002, [](Bytes* b) { b->resize(7); }, false},
        {"textures of 3 bytes", 3003, [](Bytes* b) { b->resize(3); }, true},
        {"sounds of version 0", 3004, [](Bytes* b) { (*b)[0] = 0; }, true},
        {"animation file missing", 3005, [](Bytes* b) { (*b)[8] = 0x77; }, false},
        {"animation list of version 2", 3005, [](Bytes* b) { (*b)[0] = 2; }, false},
        {"version-1 block of version 2", 3006, [](Bytes* b) { (*b)[0] = 2; }, true},
        {"shapes without shapes", 3007, [](Bytes* b) { memset(&(*b)[4], 0, 4); }, true},
        {"shapes cut", 3007, [](Bytes* b) { b->pop_back(); }, true},
        {"material list of 2 bytes", 3008, [](Bytes* b) { b->resize(2); }, true},
        {"spawn list of version 5", 3009, [](Bytes* b) { (*b)[0] = 5; }, true},
    };
    // Each case gets a new id, so neither a stream 2 nor a loaded model from an earlier case can
    // be mistaken for its result.
    uint32_t fileId = 0x6000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto edited = chunks;
        bool found = false;
        for (auto& chunk : edited) {
            if (chunk.first == c.chunk) {
                c.edit(&chunk.second);
                found = true;
            } else if (chunk.first == MDL_STORED_GEOMETRY) {
                chunk.second = smallGeometry;
            }
        }
        ASSERT_TRUE(found);
        const Bytes stored = ImageOf(2, edited);
        ++fileId;
        Store(fileId, 0, stored);
        vhtest::LogCapture log;
        EXPECT_EQ(Expand(fileId, stored), !c.reported);
        wchar_t id[16];
        // The width of 8 counts the 0x prefix, so the first id is written as 0x006001, the form in
        // which the report names the file.
        swprintf(id, 16, L"%#08x", fileId);
        // The text stops after the chunk number because size and flags differ from row to row.
        // Tolerated rows must give no report for their chunk.
        EXPECT_EQ(log.Count(LOG_DIAGNOSTIC, L"Model Decomp failed on '" + std::wstring(id) +
                                                L"' chunk " + std::to_wstring(c.chunk)),
                  c.reported ? 1u : 0u);
        // What was expanded loads.
        ModelGeometry* geom = nullptr;
        ModelSkeleton* skel = nullptr;
        LoadModel(fileId, &geom, &skel);
        // Both objects must exist even when the geometry or the skeleton was the broken chunk: the
        // failed part is missing, but the file still loads.
        ASSERT_TRUE(geom && skel);
        // The counts belong to the small model's geometry, which isn't there in the rows that
        // break chunk 3000 itself. The rows for chunks 3003 and 3008 are left out of this check
        // too.
        if (c.chunk != 3000 && c.chunk != 3003 && c.chunk != 3008) {
            EXPECT_EQ(geom->m_geosets.size(), 2u) << "the small geometry";
            EXPECT_EQ(geom->m_clothCount, 1u);
        }
    }
    // Every cut of each stored chunk: never more than that chunk fails.
    for (const auto& chunk : chunks) {
        // Cuts run from 1/8 to 7/8, rounded down: a chunk of 100 bytes is tried with 12, 25, 37
        // and so on up to 87 bytes.
        for (size_t k = 1; k < 8; ++k) {
            auto edited = chunks;
            // The geometry takes most of the time: leave it out unless it
            // is the one cut.
            for (auto& e : edited) {
                // This test comes first so that the geometry is cut when its turn comes, and not
                // cleared by the branch below.
                if (e.first == chunk.first)
                    e.second.resize(e.second.size() * k / 8);
                else if (e.first == MDL_STORED_GEOMETRY)
                    e.second.clear();
            }
            // A broken animation file list fails the skeleton.
            const uint32_t reported =
                chunk.first == MDL_STORED_ANIM_FILES ? MDL_STORED_SKELETON : chunk.first;
            const Bytes stored = ImageOf(2, edited);
            // The container is opened in place over stored, which therefore has to stay alive
            // until source is closed at the end of the loop body.
            HRiff source = RiffOpen(RIFF_OPEN_IN_PLACE, (unsigned)stored.size(), stored.data());
            HRiff bloated = RiffCreate(2), collision = RiffCreate(2);
            vhtest::LogCapture log;
            // The result is ignored because some cuts still leave a valid chunk. What counts is
            // that no failure report names a chunk other than the one cut.
            MdlBloat(IdPath(0x5001).c_str(), source, bloated, collision);
            for (const auto& line : log.Lines()) {
                if (line.second.rfind(L"Model Decomp failed", 0) == 0) {
                    EXPECT_NE(line.second.find(L"chunk " + std::to_wstring(reported)),
                              std::wstring::npos)
                        << chunk.first << " cut to " << k << "/8";
                }
            }
            for (HRiff r : {source, bloated, collision})
                HandleClose(r);
        }
    }
}

// The caller's state pointer tells the two calls apart. The first finds it null, writes the
// bloated file and sets it; the second gets the same bytes, writes the pictures to streams 1 and
// 12 and sets it back to null. Between the calls the picture streams are still empty.
TEST_F(ModelBloatArchiveTest, TypeFiveUnpacksUiPicturesOnTheSecondCall) {
    const uint32_t id = 0x4031;
    HRiff source = MdlbloatContainer(5, {{MDL_UI_PICTURE_1, {1, 2, 3}}, {MDL_UI_PICTURE_2, {4, 5}}});
    const Bytes stored = Image(source);
    HandleClose(source);
    Store(id, 0, stored);
    void* state = nullptr;
    ASSERT_TRUE(ModelDecompress(id, (unsigned)stored.size(), stored.data(), &state));
    EXPECT_TRUE(state);
    EXPECT_FALSE(Load(id, 2).empty());
    EXPECT_TRUE(Load(id, 1).empty());
    EXPECT_TRUE(Load(id, 12).empty());
    ASSERT_TRUE(ModelDecompress(id, (unsigned)stored.size(), stored.data(), &state));
    EXPECT_FALSE(state);
    EXPECT_EQ(Load(id, 1), Bytes({1, 2, 3}));
    EXPECT_EQ(Load(id, 12), Bytes({4, 5}));
}
#endif

// ---------------------------------------------------------------------------
// Cloths.

struct ClothSpec {
    // The first lockCount vertices are the locked ones, so a test has to list those positions
    // first. A soft lock is a vertex number with a weight from 0 to 255, and that vertex must not
    // be among the locked ones.
    std::vector<float> positions;  // 3 per vertex
    std::vector<uint16_t> indices;
    uint16_t lockCount;
    uint8_t flags = 0, bend = 0;
    std::vector<std::pair<uint16_t, uint8_t>> softLocks{};
};

// Builds one stored cloth record: the counts and settings, one word for the group, one for the
// transform, one per locked vertex, then positions, indices and soft locks of 3 bytes each. The
// counts are taken from the vectors, so bad input is made by giving a spec that contradicts
// itself.
Bytes StoredCloth(const ClothSpec& c) {
    Bytes b;
    W32(&b, 1);  // groups
    W32(&b, 1);  // transforms
    W32(&b, 0);
    b.push_back(c.flags);
    WF(&b, 1);
    b.push_back(5);
    b.push_back(c.bend);
    b.push_back(0);
    const uint32_t vertexCount = (uint32_t)c.positions.size() / 3;
    W16(&b, vertexCount);
    W32(&b, (uint32_t)c.indices.size());
    W16(&b, c.lockCount);
    b.push_back(0);
    W16(&b, (uint32_t)c.softLocks.size());
    // These two words belong to the one group and the one transform counted at the start; a higher
    // count there would need more words here.
    W32(&b, 1);
    W32(&b, 0);
    for (uint32_t i = 0; i < c.lockCount; ++i)
        W32(&b, 0);
    for (float f : c.positions)
        WF(&b, f);
    for (uint16_t i : c.indices)
        W16(&b, i);
    for (const auto& s : c.softLocks) {
        W16(&b, s.first);
        b.push_back(s.second);
    }
    return b;
}

struct ClothOut {
    bool ok;
    Bytes record;
    uint8_t flags;
    uint32_t constraints0, constraints1, lod1Indices, softLocks;
};

// Expands one record and picks out the header fields that the tests check. The fields are set to 0
// first and stay so when the expansion fails, so a test must look at ok before it trusts them.
ClothOut Decomp(const Bytes& stored) {
    TArray<uint8_t> out;
    ClothOut o{};
    o.ok = MdlDecompCloth(1, stored.data(), stored.data() + stored.size(), &out);
    o.record.assign(out.Ptr(), out.Ptr() + out.Count());
    if (o.ok && o.record.size() >= 46) {
        o.flags = o.record[12];
        o.softLocks = MdlRead16(&o.record[34]);
        o.constraints0 = MdlRead16(&o.record[36]);
        o.constraints1 = MdlRead16(&o.record[38]);
        o.lod1Indices = MdlRead32(&o.record[42]);
    }
    return o;
}

// A strip of quads, `rows` rows below a locked top row of `columns` vertices.
ClothSpec Strip(uint32_t columns, uint32_t rows) {
    ClothSpec c;
    for (uint32_t y = 0; y <= rows; ++y)
        for (uint32_t x = 0; x < columns; ++x)
            c.positions.insert(c.positions.end(), {(float)x, -(float)y, 0});
    for (uint32_t y = 0; y < rows; ++y)
        for (uint32_t x = 0; x + 1 < columns; ++x) {
            const uint16_t a = (uint16_t)(y * columns + x), d = (uint16_t)(a + columns);
            c.indices.insert(c.indices.end(), {a, (uint16_t)(a + 1), d, (uint16_t)(a + 1),
                                               (uint16_t)(d + 1), d});
        }
    c.lockCount = (uint16_t)columns;
    return c;
}

// An edge gets a constraint unless both its ends are locked: with vertices 0 and 1 locked, a
// triangle keeps 2 of its 3 edges. Two triangles that share edge 1-2 have 5 edges, not 6. With
// bend set, one more constraint comes in for the shared edge, which makes 6.
TEST(ModelBloatCloth, Constraints) {
    struct Case {
        const char* what;
        ClothSpec spec;
        uint32_t constraints;
    } cases[] = {
        {"one free triangle, two locked vertices", {{0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2}, 2, 0x2}, 2},
        {"two free triangles, bend", {{0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0}, {0, 1, 2, 1, 3, 2}, 0, 0x2, 1}, 6},
        {"two free triangles", {{0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0}, {0, 1, 2, 1, 3, 2}, 0, 0x2, 0}, 5},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ClothOut o = Decomp(StoredCloth(c.spec));
        ASSERT_TRUE(o.ok);
        EXPECT_EQ(o.constraints0, c.constraints);
        EXPECT_EQ(MdlClothRecordSize(o.record.data()), o.record.size());
    }
}

TEST(ModelBloatCloth, LevelsAndSoftLocks) {
    {
        SCOPED_TRACE("fully locked");
        // With all three vertices locked nothing can move, so there is nothing to reduce: the
        // record gets flag 0x2 although the spec doesn't set it, and the second level has neither
        // constraints nor indices.
        ClothSpec c{{0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2}, 3};
        const ClothOut o = Decomp(StoredCloth(c));
        ASSERT_TRUE(o.ok);
        EXPECT_EQ(o.flags & 0x2, 0x2);
        EXPECT_EQ(o.lod1Indices, 0u);
        EXPECT_EQ(o.constraints1, 0u);
        EXPECT_EQ(MdlClothRecordSize(o.record.data()), o.record.size());
    }
    {
        SCOPED_TRACE("a strip with a reduced level");
        ClothSpec c = Strip(6, 6);
        c.softLocks = {{10, 255}};
        const ClothOut o = Decomp(StoredCloth(c));
        ASSERT_TRUE(o.ok);
        EXPECT_EQ(MdlClothRecordSize(o.record.data()), o.record.size());
        // One soft lock is given, but the record holds a weight for each vertex that isn't locked:
        // 42 - 6 = 36.
        EXPECT_EQ(o.softLocks, 36u);
        // Flag 0x2 means that the record has one level. The reduced level is checked only if the
        // simplifier produced one that was kept.
        if (!(o.flags & 0x2)) {
            EXPECT_GT(o.lod1Indices, 0u);
            EXPECT_LT(o.lod1Indices, c.indices.size());
        }
        // The one soft lock of 255 weighs 1.0, the others 0.
        const size_t weights = 46 + 4 * (1 + 1 + 6) + 12 * 42 + 2 * c.indices.size();
        float sum = 0, one = 0;
        for (uint32_t k = 0; k < 36; ++k) {
            float w;
            memcpy(&w, &o.record[weights + 4 * k], 4);
            sum += w;
            one = w > one ? w : one;
        }
        EXPECT_EQ(sum, 1.0f);
        EXPECT_EQ(one, 1.0f);
    }
}

TEST(ModelBloatCloth, ADisconnectedReducedLevelIsDropped) {
    // A strip hanging from its top row, and beside it a piece of cloth that
    // no triangle joins to a locked vertex: the reduced level keeps the
    // piece, fails the check and is dropped.
    ClothSpec c = Strip(6, 6);
    // The strip has 42 vertices, so the piece takes 42 to 66. lockCount stays 6 and none of the
    // new vertices is locked.
    const uint16_t first = (uint16_t)(c.positions.size() / 3);
    const uint32_t side = 5;
    for (uint32_t y = 0; y < side; ++y)
        for (uint32_t x = 0; x < side; ++x)
            c.positions.insert(c.positions.end(), {100.0f + (float)x, -(float)y, 0});
    for (uint32_t y = 0; y + 1 < side; ++y)
        for (uint32_t x = 0; x + 1 < side; ++x) {
            const uint16_t a = (uint16_t)(first + y * side + x), d = (uint16_t)(a + side);
            c.indices.insert(c.indices.end(), {a, (uint16_t)(a + 1), d, (uint16_t)(a + 1),
                                               (uint16_t)(d + 1), d});
        }
    vhtest::LogCapture log;
    const ClothOut o = Decomp(StoredCloth(c));
    ASSERT_TRUE(o.ok);
    EXPECT_EQ(o.flags & 0x2, 0x2);
    EXPECT_EQ(o.constraints1, 0u);
    EXPECT_EQ(o.lod1Indices, 0u);
    EXPECT_EQ(MdlClothRecordSize(o.record.data()), o.record.size()) << "no transitions";
    bool warned = false;
    // The search leaves out the edge's two numbers, which depend on what the simplifier made of
    // the piece.
    for (const auto& line : log.Lines())
        warned = warned || line.second.find(L"is not connected to a locked vertex.") != std::wstring::npos;
    EXPECT_TRUE(warned);
}

// Vertex 9 of this strip is in row 2, column 1, so it is a free vertex with constraints on it. The
// square of 1.7e38 overflows a float, and NAN spoils any length it enters, so both rows fail. The
// repeated triangle leaves all lengths finite, and the record is kept with a single level.
TEST(ModelBloatCloth, MeshesTheSimplifierCannotTake) {
    // A mesh the simplifier cannot take keeps its one level; positions far
    // out or not finite never reach it (and their constraints have no
    // length, which fails the record).
    struct Case {
        const char* what;
        void (*edit)(ClothSpec*);
        bool ok;
    } cases[] = {
        {"a triangle repeated with the same winding",
         [](ClothSpec* c) { c->indices.insert(c->indices.end(), c->indices.begin(), c->indices.begin() + 3); },
         true},
        {"a position far out", [](ClothSpec* c) { c->positions[3 * 9 + 1] = -1.7e38f; }, false},
        {"a position not finite", [](ClothSpec* c) { c->positions[3 * 9 + 2] = NAN; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClothSpec spec = Strip(4, 4);
        c.edit(&spec);
        vhtest::LogCapture log;
        const ClothOut o = Decomp(StoredCloth(spec));
        ASSERT_EQ(o.ok, c.ok);
        if (o.ok) {
            EXPECT_EQ(o.flags & 0x2, 0x2);
            EXPECT_EQ(o.lod1Indices, 0u);
            EXPECT_EQ(MdlClothRecordSize(o.record.data()), o.record.size());
        }
    }
}

TEST(ModelBloatCloth, BrokenRecordsFail) {
    const Bytes good = StoredCloth({{0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2}, 2, 0x2});
    ASSERT_TRUE(Decomp(good).ok);
    // Starts at 0, so an empty input fails as well: the caller asked for one record.
    for (size_t cut = 0; cut < good.size(); ++cut) {
        vhtest::LogCapture log;
        EXPECT_FALSE(Decomp(Bytes(good.begin(), good.begin() + cut)).ok) << cut;
    }
    // Each row breaks one rule in a triangle of 3 vertices: index 7 names no vertex, 9 locks are
    // more than 3 vertices, and a soft lock on vertex 0 collides with the 2 locked vertices 0 and
    // 1.
    struct Case {
        const char* what;
        ClothSpec spec;
    } cases[] = {
        {"index out of range", {{0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 7}, 2, 0x2}},
        {"lock count above the vertex count", {{0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2}, 9, 0x2}},
        {"soft lock on a locked vertex", {{0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2}, 2, 0x2, 0, {{0, 9}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vhtest::LogCapture log;
        EXPECT_FALSE(Decomp(StoredCloth(c.spec)).ok);
    }
    // Through the geometry: the chunk fails.
    Bytes geom(48, 0);
    geom[0] = 38;
    geom[8] = 0x20;
    const Bytes bad = StoredCloth(cases[0].spec);
    W32(&geom, (uint32_t)bad.size());
    W32(&geom, 1);
    geom.insert(geom.end(), bad.begin(), bad.end());
    TArray<uint8_t> out;
    uint32_t flags;
    EXPECT_FALSE(MdlBloatGeometry(geom.data(), geom.data() + geom.size(), &out, &flags));
}

TEST(ModelBloatCloth, Validate) {
    vhtest::LogCapture log;
    const uint16_t separate[] = {0, 1, 2, 3, 4, 5};
    // Vertex 0 is the one lock. It reaches 1 and 2, while triangle 3, 4, 5 shares no vertex with
    // it. One message comes for the first loose edge, (3, 4), not one for each of the three.
    EXPECT_FALSE(MdlClothValidate(6, 6, separate, 1));
    EXPECT_EQ(log.Count(LOG_DIAGNOSTIC, L"Cloth edge (3, 4) is not connected to a locked vertex."), 1u);
    const uint16_t unused[] = {1, 2, 3};
    // The locked vertex 0 appears in no triangle, which is a failure of its own.
    EXPECT_FALSE(MdlClothValidate(4, 3, unused, 1));
    EXPECT_EQ(log.Lines().size(), 1u) << "an unused locked vertex gives no warning";
    const ClothSpec strip = Strip(2, 20);
    std::vector<uint16_t> one = strip.indices;
    // With a single lock at the top corner the connection has to pass through all 20 quads to
    // reach the last row.
    EXPECT_TRUE(MdlClothValidate(42, (uint32_t)one.size(), one.data(), 1));
    std::vector<uint16_t> twice = one;
    twice.insert(twice.end(), one.begin(), one.end());
    // Listing each triangle twice puts up to four triangles on one edge. The walk must cope with
    // that and still end.
    EXPECT_TRUE(MdlClothValidate(42, (uint32_t)twice.size(), twice.data(), 1));
    // A triangle that names a vertex twice.
    const uint16_t degenerate[] = {0, 1, 1, 1, 2, 0};
    EXPECT_TRUE(MdlClothValidate(3, 6, degenerate, 1));
    // The broken preconditions in turn: no indices, an index count that isn't a multiple of 3, and
    // no locked vertex.
    EXPECT_FALSE(MdlClothValidate(42, 0, one.data(), 1));
    EXPECT_FALSE(MdlClothValidate(42, 4, one.data(), 1));
    EXPECT_FALSE(MdlClothValidate(42, 3, one.data(), 0));
}

}  // namespace
