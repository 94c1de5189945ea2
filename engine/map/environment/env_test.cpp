// The environment: chunk import, names, fades and override, queries, the
// blend around the focus point and the light, with the recording graphics
// fake.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cwctype>
#include <sstream>
#include <string>
#include <vector>

#include "engine/map/environment/envdata.h"
#include "engine/map/environment/fireworks.h"
#include "engine/map/mapparams.h"
#include "engine/model/mdlinst.h"
#include "engine/sound/snd_int.h"
#include "testsupport/fakegr.h"
#include "testsupport/logcapture.h"
#include "testsupport/vh_test.h"

#ifndef VH_ENV_TESTDATA
#error "VH_ENV_TESTDATA names the folder of the generated environment chunks"
#endif

namespace {

// Writes an Environment chunk: tables of one row each (all zero bytes, the
// water row mode 1), a global record and regions as given.
struct EnvChunk {
    // Holds the bytes in file order. The writers below append the low byte first, so
    // U32(0x00010010) adds 10 00 01 00.
    std::vector<uint8_t> b;
    // Keeps the low eight bits only, so wider values have to go through U16 or U32.
    void U8(uint32_t v) { b.push_back(uint8_t(v)); }
    void U16(uint32_t v) {
        U8(v & 0xFF);
        U8(v >> 8);
    }
    void U32(uint32_t v) {
        // Writes the low half before the high half, which together with U16 gives little-endian
        // order.
        U16(v & 0xFFFF);
        U16(v >> 16);
    }
    void F(float f) {
        uint32_t u;
        // Copies the bit pattern instead of converting the value, so 1.0f is written as 0x3F800000
        // and not as the integer 1.
        std::memcpy(&u, &f, 4);
        U32(u);
    }
};

// The default Spec builds a chunk that imports. A test alters the one part it is about, so a
// refusal can be put down to that change.
struct Spec {
    // A nonzero upper half selects 16-byte sky rows. A lower half of 0x11 is refused.
    uint32_t version = 0x10;
    uint32_t skyRows = 1;  // the sky table's row count
    // Raw rows appended after a table's default rows, so the first extra row has index 1 wherever
    // there is one default row. EnvBuild does not check the width, and a row of the wrong length
    // shifts everything that follows it.
    std::vector<std::vector<uint8_t>> extraRows[8];
    // Three colour bytes and four 32-bit distances make the 19 bytes; FogRow builds such a row.
    std::vector<uint8_t> fogRow = std::vector<uint8_t>(19, 0);
    std::vector<uint8_t> windRow = {0, 0, 0, 0};
    uint8_t waterMode = 1;
    // One row index per table, in table order. Index 0 picks the default row.
    uint16_t global[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    uint8_t sunAngle = 0;
    struct Region {
        // Row index per table, as in the global record. A nonzero index also marks that part as
        // overridden in the imported region.
        uint16_t idx[8];
        int32_t x, y;
        uint32_t inner, outer;
    };
    std::vector<Region> regions;
    // Ties a tag number to a region by its position in regions. An index without a region makes
    // the import fail.
    struct Tag {
        uint16_t tag, index;
        uint8_t flags;
    };
    std::vector<Tag> tags;
    struct Poly {
        // Written as the point count on its own, separate from the length of xy, so a well-formed
        // polygon needs xy to hold 2 * n floats.
        uint8_t n;
        uint16_t index;
        std::vector<float> xy;
    };
    std::vector<Poly> polys;
    bool polyTag = false;
    // The byte that closes the chunk. Another value here stands where the reader expects section
    // 12 or the end.
    uint8_t end = 255;
};

// Writes the sections in the fixed order tables 0 to 7, global record, regions, tags, optional
// polygons and end byte. The bytes carry no section lengths, so each row must have exactly the
// width the reader assumes.
std::vector<uint8_t> EnvBuild(const Spec& s) {
    // Row width in bytes for each table. The sky entry, 15, holds only while the version's upper
    // half is zero.
    static const uint32_t ROW[8] = {10, 6, 19, 8, 2, 15, 57, 4};
    EnvChunk c;
    c.U32(0x92991030);
    c.U32(s.version);
    for (uint32_t t = 0; t < 8; ++t) {
        uint32_t size = ROW[t];
        if (t == 5 && (s.version >> 16))
            size = 16;
        // The count has to cover both the default rows and the extra ones, or the reader would
        // take leftover rows for the next section.
        const uint32_t count = (t == 5 ? s.skyRows : 1) + uint32_t(s.extraRows[t].size());
        c.U8(t);
        c.U16(count);
        for (uint32_t r = 0; r < (t == 5 ? s.skyRows : 1); ++r) {
            // Starts from zero bytes at the table's width; the fog and wind rows are then replaced
            // whole by the test's own.
            std::vector<uint8_t> row(size, 0);
            if (t == 2)
                row = s.fogRow;
            if (t == 7)
                row = s.windRow;
            if (t == 6)
                row[0] = s.waterMode;
            // Zero would be a real name index, the first entry of the list, so the name fields of
            // the default rows have to be marked as empty.
            if (t == 0 || t == 5 || t == 6 || t == 4) {
                // No names.
                const std::vector<uint32_t> names = t == 0   ? std::vector<uint32_t>{8}
                                                    : t == 4 ? std::vector<uint32_t>{0}
                                                    : t == 5 ? std::vector<uint32_t>{1, 3, 5, 7}
                                                             : std::vector<uint32_t>{53, 55};
                // Each entry is the byte offset of a 16-bit name index within the row; 0xFFFF
                // there stands for no name.
                for (uint32_t at : names)
                    row[at] = row[at + 1] = 0xFF;
            }
            c.b.insert(c.b.end(), row.begin(), row.end());
        }
        // Extra rows are copied untouched, so their name fields are not marked empty and a test
        // has to fill them in itself.
        for (const auto& row : s.extraRows[t])
            c.b.insert(c.b.end(), row.begin(), row.end());
    }
    // Section 8, the global record, has no count: eight row indexes and the sun angle byte follow
    // directly.
    c.U8(8);
    for (uint16_t i : s.global)
        c.U16(i);
    c.U8(s.sunAngle);
    c.U8(9);
    c.U16(uint32_t(s.regions.size()));
    for (const auto& r : s.regions) {
        for (uint16_t i : r.idx)
            c.U16(i);
        // The cast keeps the two's complement bits, so -20 goes out as 0xFFFFFFEC and is read back
        // as -20.
        c.U32(uint32_t(r.x));
        c.U32(uint32_t(r.y));
        c.U32(r.inner);
        c.U32(r.outer);
    }
    c.U8(11);
    c.U16(uint32_t(s.tags.size()));
    for (const auto& t : s.tags) {
        c.U16(t.tag);
        c.U16(t.index);
        c.U8(t.flags);
    }
    // Without polygons the section is left out altogether and the end byte follows the tags, a
    // form the reader has to take as well.
    if (s.polyTag || !s.polys.empty()) {
        c.U8(12);
        c.U16(uint32_t(s.polys.size()));
        for (const auto& p : s.polys) {
            c.U8(p.n);
            c.U16(p.index);
            for (float f : p.xy)
                c.F(f);
        }
    }
    c.U8(s.end);
    return c.b;
}

// Builds and imports in one step. The bytes are freed on return, so the environment cannot lean on
// them afterwards. The result is null when the chunk is refused; otherwise the caller ends it with
// EnvDestroy.
Environment* EnvImport(const Spec& s, const wchar_t* names = nullptr) {
    const std::vector<uint8_t> bytes = EnvBuild(s);
    return EnvImportData(unsigned(bytes.size()), bytes.data(), names);
}

// A square of 12288 units a side around the origin; the members not set here are zero.
MapParams EnvRect() {
    MapParams p{};
    p.x0 = -6144;
    p.y0 = -6144;
    p.x1 = 6144;
    p.y1 = 6144;
    return p;
}

// Gives one fog row of 3 + 4 * 4 = 19 bytes with the same value in all three colour channels. The
// haze distances are signed and keep their sign through the casts.
std::vector<uint8_t> FogRow(uint8_t b, uint32_t start, uint32_t end, int32_t hazeStart, int32_t hazeEnd) {
    EnvChunk c;
    c.U8(b);
    c.U8(b);
    c.U8(b);
    c.U32(start);
    c.U32(end);
    c.U32(uint32_t(hazeStart));
    c.U32(uint32_t(hazeEnd));
    return c.b;
}

// The default chunk pins what zero bytes turn into: some fields do not come out as zero, such as a
// cloud tiling of 1 and a sky scroll of -1.
TEST(EnvImport, MinimalChunkAndVersions) {
    Spec s;
    Environment* env = EnvImport(s);
    ASSERT_NE(env, nullptr);
    EXPECT_EQ(env->global.v.overrideFlags, 0u);
    // The global record carries index -1, which tells it apart from the regions, numbered from 0.
    EXPECT_EQ(env->global.index, -1);
    EXPECT_EQ(env->global.v.waterMode, 1u);
    EXPECT_EQ(env->global.v.cloudTiling, 1.0f);
    EXPECT_EQ(env->global.v.skyScroll1, -1.0f);
    EnvDestroy(env);

    s.version = 0x00010010;  // 16-byte sky rows
    env = EnvImport(s);
    ASSERT_NE(env, nullptr);
    EnvDestroy(env);
    // The same bytes read with 15-byte rows leave a byte over.
    std::vector<uint8_t> bytes = EnvBuild(s);
    // Bytes 4 to 7 hold the version, low byte first. Clearing byte 6 turns 0x00010010 into 0x10
    // while the rows stay 16 bytes wide.
    bytes[4] = 0x10;
    bytes[6] = 0;
    EXPECT_EQ(EnvImportData(unsigned(bytes.size()), bytes.data(), nullptr), nullptr);

    // The upper half may vary, but a lower half other than 0x10 is refused here.
    s.version = 0x00000011;
    EXPECT_EQ(EnvImport(s), nullptr);
}

TEST(EnvImport, RefusedChunks) {
    // Each entry pairs a label for the failure message with a lambda that spoils one thing; having
    // no captures, the lambdas convert to plain function pointers.
    const struct {
        const char* name;
        void (*change)(Spec*);
    } cases[] = {
        {"index equal to the row count", [](Spec* s) { s->regions.push_back({{0, 0, 0, 0, 0, 2, 0, 0}, 0, 0, 1, 2}); }},
        {"water mode 4", [](Spec* s) { s->waterMode = 4; }},
        {"a byte after the tags neither 12 nor 255", [](Spec* s) { s->end = 13; }},
        {"tag naming no region", [](Spec* s) { s->tags.push_back({1, 0, 0}); }},
        {"polygon of no point", [](Spec* s) {
             // The region gives the polygon's index 0 something to name, leaving the point count
             // as the only fault.
             s->regions.push_back({{0, 0, 0, 0, 0, 0, 0, 0}, 0, 0, 1, 2});
             s->polys.push_back({0, 0, {}});
         }},
        {"polygon of two points", [](Spec* s) {
             // Two points match the count byte and the four floats, so the chunk is well formed
             // except that a polygon needs at least three.
             s->regions.push_back({{0, 0, 0, 0, 0, 0, 0, 0}, 0, 0, 1, 2});
             s->polys.push_back({2, 0, {0, 0, 1, 1}});
         }},
    };
    for (const auto& c : cases) {
        Spec s;
        // With two sky rows the valid indexes are 0 and 1, so the first case's index 2 is the
        // smallest one out of range.
        s.skyRows = 2;
        c.change(&s);
        EXPECT_EQ(EnvImport(s), nullptr) << c.name;
    }
    // Every shortened chunk fails without reading past its end.
    Spec s;
    s.regions.push_back({{0, 0, 0, 0, 0, 0, 0, 0}, 0, 0, 1, 2});
    // A polygon adds the optional last section, so the cuts below fall into it too.
    s.polys.push_back({3, 0, {0, 0, 300, 0, 0, 300}});
    const std::vector<uint8_t> whole = EnvBuild(s);
    // Stops one byte short of the full length, which is the one length that would import.
    for (size_t n = 0; n < whole.size(); ++n) {
        // Each prefix gets its own buffer, so a read beyond n bytes leaves the buffer instead of
        // quietly finding the rest of the whole chunk.
        std::vector<uint8_t> part(whole.begin(), whole.begin() + long(n));
        EXPECT_EQ(EnvImportData(unsigned(n), part.data(), nullptr), nullptr) << n;
    }
}

// Checks conversions that could go wrong unnoticed: unsigned against signed distances, squared
// radii, override bits and the circle derived from a polygon.
TEST(EnvImport, RecordValues) {
    Spec s;
    s.skyRows = 1;
    // Together with the default row this makes fog rows 0 to 3, so the region's fog index 3 names
    // the last one.
    for (int i = 0; i < 3; ++i)
        s.extraRows[2].push_back(FogRow(0, 0, 0, 0, 0));
    s.extraRows[7].push_back({0, 0, 0, 0});
    // The same bit pattern, all ones, goes into an unsigned field (fog start) and a signed one
    // (haze start), so mixing up the two readings would show.
    s.fogRow = FogRow(0, 0xFFFFFFFF, 1, -1, 0);
    s.regions.push_back({{0, 0, 3, 0, 0, 0, 0, 1}, 10, -20, 100, 300});
    s.regions.push_back({{0, 0, 0, 0, 0, 0, 0, 0}, 0, 0, 1, 2});
    s.polys.push_back({3, 1, {0, 0, 300, 0, 0, 300}});
    Environment* env = EnvImport(s);
    ASSERT_NE(env, nullptr);
    // A float has 24 significant bits, so 4294967295 rounds up to 2 to the power 32.
    EXPECT_EQ(env->global.v.fogStart, 4294967296.0f);
    EXPECT_EQ(env->global.v.hazeStart, -1.0f);
    const EnvValues& r = env->regions[0]->v;
    // Fog index 3 sets 0x4 and wind index 1 sets 0x100. The six zero indexes set nothing, even
    // though row 0 is a valid row.
    EXPECT_EQ(r.overrideFlags, 0x104u);
    EXPECT_EQ(r.centerX, 10.0f);
    EXPECT_EQ(r.centerY, -20.0f);
    // Radii are kept squared: 100 becomes 10000 and 300 becomes 90000, so a point can be tested
    // without a square root.
    EXPECT_EQ(r.innerRadiusSq, 10000.0f);
    EXPECT_EQ(r.outerRadiusSq, 90000.0f);
    const EnvRecord& poly = *env->regions[1];
    // The centre is the mean of the corners: (0 + 300 + 0) / 3 = 100 on both axes, replacing the
    // 0, 0 written in the region.
    EXPECT_FLOAT_EQ(poly.v.centerX, 100.0f);
    EXPECT_FLOAT_EQ(poly.v.centerY, 100.0f);
    // The farthest corner sets the outer radius: (300, 0) is 200 and 100 away from the centre, and
    // 40000 + 10000 = 50000. The radius 2 from the region is dropped, while the inner radius 1
    // stays.
    EXPECT_FLOAT_EQ(poly.v.outerRadiusSq, 50000.0f);
    EXPECT_EQ(poly.v.innerRadiusSq, 1.0f);
    EnvDestroy(env);
}

// --- The generator's chunks (tools/content/gen_map.py environment) ------------------

std::vector<uint8_t> ReadData(const std::string& name) {
    std::vector<uint8_t> bytes;
    if (FILE* f = std::fopen((std::string(VH_ENV_TESTDATA) + "/" + name).c_str(), "rb")) {
        uint8_t buffer[4096];
        size_t n;
        // fread gives 0 both at the end of the file and on an error, and either one ends the loop.
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
            bytes.insert(bytes.end(), buffer, buffer + n);
        std::fclose(f);
    }
    return bytes;
}

// Gives a float as its eight hex digits, 1.0f as 3f800000, so the comparison is exact to the bit
// and does not depend on decimal rounding.
std::string EnvBits(float value) {
    uint32_t u;
    std::memcpy(&u, &value, 4);
    char text[16];
    std::snprintf(text, sizeof text, "%08x", u);
    return text;
}

std::string EnvHex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%08x", value);
    return text;
}

// Null becomes "-". The rest is lower-cased because the pool keeps one spelling for names that
// differ only in case, and which one it keeps depends on who came first. Characters are narrowed
// to one byte, which suits plain ASCII names.
std::string NameOf(const wchar_t* name) {
    if (!name)
        return "-";
    std::string out;
    for (; *name; ++name)
        out += static_cast<char>(std::towlower(static_cast<wint_t>(*name)));
    return out;
}

// Brings the expected lines to the lower case that NameOf and the hex digits use.
std::string Lower(std::string text) {
    // tolower is undefined for negative values, and a plain char may be negative, hence the cast.
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Prints the channels in the order blue, green, red, as decimal numbers.
std::string Rgb3(const EnvBgr& c) {
    return std::to_string(c.b) + " " + std::to_string(c.g) + " " + std::to_string(c.r);
}

// What the reader found, in the generator's words.
std::vector<std::string> Describe(const EnvRecord& r) {
    const EnvValues& v = r.v;
    const std::string n = "record " + std::to_string(r.index) + " ";
    std::string water;
    // The nine values are joined beforehand, each with a leading space, so they slot into the
    // water line without a separator.
    for (int i = 0; i < 9; ++i)
        water += " " + EnvBits(v.waterValues[i]);
    // The order of these lines and of the fields in them is part of the comparison with the
    // expected file; moving one breaks the match.
    std::vector<std::string> out = {
        n + "cloud " + EnvBits(v.cloudOpacity) + " " + EnvBits(v.cloudFade) + " " + EnvBits(v.cloudAltitude) + " " +
            EnvBits(v.cloudTiling) + " " + EnvBits(v.cloudScrollSpeed) + " " + NameOf(v.cloudTexture),
        n + "grade " + EnvBits(v.saturation) + " " + EnvBits(v.tintWeight) + " " + EnvBits(v.tintValue) + " " +
            Rgb3(v.tintColor),
        n + "fog " + Rgb3(v.fogColor) + " " + EnvBits(v.fogStart) + " " + EnvBits(v.fogEnd) + " " + EnvBits(v.hazeStart) +
            " " + EnvBits(v.hazeEnd),
        n + "light " + Rgb3(v.ambientColor) + " " + EnvBits(v.ambientIntensity) + " " + Rgb3(v.sunColor) + " " +
            EnvBits(v.sunIntensity),
        n + "aux " + NameOf(v.auxName),
        n + "sky " + EnvBits(v.skyDomeScale) + " " + EnvBits(v.skyHazeOffset) + " " + EnvBits(v.skyHazeDistance) + " " +
            EnvBits(v.skyScroll1) + " " + EnvBits(v.skyScroll2) + " " + EnvBits(v.sunSize) + " " + NameOf(v.skyTexture0) +
            " " + NameOf(v.skyTexture1) + " " + NameOf(v.skyTexture2) + " " + NameOf(v.sunTexture),
        n + "water " + std::to_string(v.waterMode) + " " + std::to_string(v.waterFlags) + " " + EnvBits(v.waterLevel) +
            water + " " + EnvHex(v.waterColor1) + " " + EnvHex(v.waterColor2) + " " + NameOf(v.waterTexture1) + " " +
            NameOf(v.waterTexture2),
        n + "wind " + EnvBits(v.windAzimuth) + " " + EnvBits(v.windElevation) + " " + EnvBits(v.windGust) + " " +
            EnvBits(v.windSpeed),
    };
    // The flags are printed without leading zeros, unlike EnvHex, so 0x104 reads 104.
    char flags[16];
    std::snprintf(flags, sizeof flags, "%x", v.overrideFlags);
    out.push_back(n + "flags " + flags);
    return out;
}

// Imports each generated chunk and lists the result as text lines. The lists are compared whole,
// so the order global record, sun angle, regions, tags, places, point counts has to stay as it is.
TEST(EnvImport, GeneratorChunksReadAsWritten) {
    for (const char* set : {"env1", "env2", "env3"}) {
        SCOPED_TRACE(set);
        const std::vector<uint8_t> chunk = ReadData(std::string(set) + ".chunk");
        // Unlike the other two files this one may be empty; the import then gets an empty name
        // list.
        const std::vector<uint8_t> names = ReadData(std::string(set) + ".names");
        const std::vector<uint8_t> expectBytes = ReadData(std::string(set) + ".expect");
        ASSERT_FALSE(chunk.empty());
        ASSERT_FALSE(expectBytes.empty());
        std::wstring list;
        // Joins byte pairs, low byte first, into characters. Zeros between names are kept as part
        // of the string, and a single byte left at the end is ignored.
        for (size_t i = 0; i + 1 < names.size(); i += 2)
            list += static_cast<wchar_t>(names[i] | names[i + 1] << 8);
        // The list contains zeros, so it is passed as a pointer that the importer reads beyond the
        // first one; c_str adds a further zero at the end.
        Environment* env = EnvImportData(unsigned(chunk.size()), chunk.data(), list.c_str());
        ASSERT_NE(env, nullptr);
        std::vector<std::string> found = Describe(env->global);
        found.push_back("record -1 sunangle " + EnvBits(env->global.v.sunAngle));
        for (const EnvRecord* region : env->regions) {
            const std::vector<std::string> lines = Describe(*region);
            found.insert(found.end(), lines.begin(), lines.end());
        }
        for (const EnvTag* tag : env->tags)
            found.push_back("tag " + std::to_string(tag->tag) + " " + std::to_string(tag->index) + " " +
                            std::to_string(tag->disabled));
        // Needs its own loop, since the place lines follow the tags and do not sit beside the
        // other lines of their region.
        for (const EnvRecord* region : env->regions)
            found.push_back("record " + std::to_string(region->index) + " place " + EnvBits(region->v.centerX) + " " +
                            EnvBits(region->v.centerY) + " " + EnvBits(region->v.innerRadiusSq) + " " +
                            EnvBits(region->v.outerRadiusSq));
        for (const EnvRecord* region : env->regions)
            if (!region->points.empty())
                found.push_back("record " + std::to_string(region->index) + " points " +
                                std::to_string(region->points.size()));
        std::vector<std::string> expected;
        std::istringstream lines(std::string(expectBytes.begin(), expectBytes.end()));
        for (std::string line; std::getline(lines, line);)
            expected.push_back(Lower(line));
        EXPECT_EQ(found, expected);
        EnvDestroy(env);
    }
}

// A byte counts 256ths of a turn. Up to 64, a quarter turn, the angle is taken as it is; above
// that a full turn is subtracted, so 65 gives 1.5953 - 6.2832 = -4.6879 and 255 gives -0.0245.
TEST(EnvImport, WindElevation) {
    const struct {
        uint8_t byte;
        float expected;
    } cases[] = {{64, 1.5707963705f}, {65, -4.6879f}, {255, -0.0245f}, {0, 0.0f}};
    for (const auto& c : cases) {
        Spec s;
        s.windRow = {0, c.byte, 0, 0};
        Environment* env = EnvImport(s);
        ASSERT_NE(env, nullptr);
        // The boundary byte is compared exactly; the other expectations carry only four decimals
        // and get a matching tolerance.
        if (c.byte == 64)
            EXPECT_EQ(env->global.v.windElevation, c.expected);
        else
            EXPECT_NEAR(env->global.v.windElevation, c.expected, 1e-4) << int(c.byte);
        EnvDestroy(env);
    }
}

// Follows names from the list into the records and counts their references in the pool, which
// shares one entry between all users of a name.
TEST(EnvImport, NamesResolveAndArePooled) {
    Spec s;
    EnvChunk aux;
    // Index 1 is the second name in the list, since name indexes count from 0.
    aux.U16(1);
    s.extraRows[4].push_back(aux.b);
    s.regions.push_back({{0, 0, 0, 0, 1, 0, 0, 0}, 0, 0, 1, 2});
    s.regions.push_back({{0, 0, 0, 0, 1, 0, 0, 0}, 0, 0, 1, 2});
    // The literal's own terminator follows the last written zero, so the list ends in two zeros.
    Environment* env = EnvImport(s, L"first\0Clouds.Dds\0");
    ASSERT_NE(env, nullptr);
    EXPECT_STREQ(env->regions[0]->v.auxName, L"Clouds.Dds");
    // Compares the pointers, not the text: both regions have to share one pooled string.
    EXPECT_EQ(env->regions[0]->v.auxName, env->regions[1]->v.auxName);
    // A name of another case shares the entry.
    const wchar_t* other = EnvNameAcquire(L"CLOUDS.dds");
    EXPECT_EQ(other, env->regions[0]->v.auxName);
    // Two references belong to the regions and one to the call above.
    EXPECT_EQ(EnvNameRefs(other), 3u);
    EnvNameRelease(other);
    // Destroying the environment returns the two region references, which brings the count to 0.
    EnvDestroy(env);
    EXPECT_EQ(EnvNameRefs(other), 0u);
    // A name index past the list fails.
    EXPECT_EQ(EnvImport(s, L"first\0"), nullptr);
    // Releasing what was never pooled is a programming error.
    EXPECT_TRUE(vhtest::CatchAssertion([] { EnvNameRelease(L"never pooled"); }).has_value());
}

TEST(EnvImport, TwoCaseNamesOnePoolEntry) {
    const wchar_t* a = EnvNameAcquire(L"Sky.tex");
    const wchar_t* b = EnvNameAcquire(L"sKY.TEX");
    EXPECT_EQ(a, b);
    EXPECT_EQ(EnvNameRefs(a), 2u);
    EnvNameRelease(a);
    // Each acquire needs a release of its own; the entry counts down from 2 to 0.
    EnvNameRelease(b);
    EXPECT_EQ(EnvNameRefs(a), 0u);
}

// Gives each test a fog scale of 1, an empty call record and a default device. The fog scale and
// the fake's state are global, so without this one test would leak into the next.
class EnvObjectTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnvSetFogScale(1.0f);
        vhtest::FakeGrReset();
        vhtest::FakeGrSetHasDefault(true);
    }
    void TearDown() override {
        EnvSetFogScale(1.0f);
        vhtest::FakeGrSetHasDefault(false);
    }
    // A member because tests hand out its address; it outlives any environment a test creates and
    // destroys.
    MapParams params = EnvRect();
};

// Only region 2 uses the second fog row, so values 777 and 6 in the global record prove which
// region the fade took them from.
TEST_F(EnvObjectTest, FadeCopiesValuesAndKeepsPlace) {
    Spec s;
    s.extraRows[2].push_back(FogRow(9, 777, 888, 5, 6));
    for (int i = 0; i < 3; ++i)
        s.regions.push_back({{0, 0, uint16_t(i == 2 ? 1 : 0), 0, 0, 0, 0, 0}, 100 * i, 0, 10, 20});
    // Tag 7 leads to region 2 and tag 5 to region 0; the fades below name tags, not region
    // indexes.
    s.tags.push_back({7, 2, 0});
    s.tags.push_back({5, 0, 0});
    Environment* env = EnvImport(s);
    ASSERT_NE(env, nullptr);
    EnvAttach(env, &params, nullptr, nullptr);
    const EnvValues before = env->global.v;

    // Fading from a tag to itself leaves the record as it was, byte for byte.
    EnvFade(env, 5, 5, 1.0f);
    EXPECT_EQ(std::memcmp(&before, &env->global.v, sizeof before), 0);
    {
        vhtest::LogCapture log;
        // An unknown target is logged and changes nothing.
        EnvFade(env, 5, 9, 1.0f);
        EXPECT_EQ(log.Count(2, L"EnvFade() could not find tagged environment 9"), 1u);
    }
    EXPECT_EQ(std::memcmp(&before, &env->global.v, sizeof before), 0);

    // No region has tag 42, yet the fade goes through: only the target has to exist. Its values
    // stand in the global record right after the call, without an update.
    EnvFade(env, 42, 7, 1.0f);
    EXPECT_EQ(env->global.v.fogStart, 777.0f);
    EXPECT_EQ(env->global.v.hazeEnd, 6.0f);
    // Place and override flags are the record's own and are not part of what a fade copies.
    EXPECT_EQ(env->global.v.centerX, before.centerX);
    EXPECT_EQ(env->global.v.overrideFlags, before.overrideFlags);
    EXPECT_EQ(env->skyStale, 1u);
    EnvDestroy(env);
}

// An override replaces the global values and keeps them in backup until it is cleared, names and
// their references included.
TEST_F(EnvObjectTest, OverrideRestoresTheMapsValues) {
    Spec s;
    s.regions.clear();
    Environment* env = EnvImport(s, L"a\0");
    ASSERT_NE(env, nullptr);
    EnvAttach(env, &params, nullptr, nullptr);
    // Gives the global record a pooled name with one reference, so the reference count can be
    // followed through the override.
    env->global.v.skyTexture1 = EnvNameAcquire(L"a");
    const EnvValues own = env->global.v;
    EnvSetOverride(env, L"1", L"2", L"3", L"4", L"night", nullptr, 0);
    EXPECT_EQ(env->global.v.ambientIntensity, 0.2f);
    EXPECT_EQ(env->global.v.saturation, 0.6f);
    EXPECT_EQ(env->global.v.skyTexture1, nullptr);
    const EnvValues first = env->backup;
    // A second override while one is active must not renew the backup; otherwise clearing would
    // bring back the first override's values instead of the map's.
    EnvSetOverride(env, L"5", L"6", L"7", L"8", L"other", nullptr, 1);
    EXPECT_EQ(env->showKind, 0u);
    EXPECT_EQ(std::memcmp(&first, &env->backup, sizeof first), 0);
    EnvClearOverride(env);
    EXPECT_EQ(std::memcmp(&own, &env->global.v, sizeof own), 0);
    // Still one reference: the round trip through the backup neither lost nor added one.
    EXPECT_EQ(EnvNameRefs(env->global.v.skyTexture1), 1u);
    EnvDestroy(env);
}

// The override runs a fireworks show: created with the override (its four
// particle rows and its sound, played with flags 1), updated and drawn with
// the environment, destroyed when the override ends.
std::vector<std::wstring> s_soundCalls;
// The hook is a plain function pointer and cannot carry a capture, so the calls are collected in a
// global vector that the test empties first.
void OnSoundCall(const wchar_t* text) {
    s_soundCalls.push_back(text);
}

TEST_F(EnvObjectTest, OverrideRunsTheFireworksShow) {
    // Static, so the table stays valid for as long as the sound code may hold its address.
    static const SndTestHooks hooks = {nullptr, nullptr, nullptr, nullptr, OnSoundCall, nullptr, nullptr};
    ISndReset();
    SndSetTestHooks(&hooks);
    s_soundCalls.clear();
    Environment* env = EnvCreate(&params);
    TArray<HGrModel> models;
    // Nothing has been updated yet, so rendering adds no model.
    EnvRender(env, {0, 0, 0}, &models);
    EXPECT_EQ(models.Count(), 0u);
    // Drops the calls made so far, so the dynasets counted below come from the override alone.
    vhtest::FakeGrReset();
    EnvSetOverride(env, L"1", L"2", L"3", L"4", L"night", L"bang", 1);
    ASSERT_NE(env->show, nullptr);
    size_t dynasets = 0;
    // The comparison adds 1 for a match and 0 otherwise.
    for (const std::string& call : vhtest::FakeGrCalls())
        dynasets += call == "GrDynasetCreate(0x109, 0)";
    EXPECT_EQ(dynasets, 4u);
    EXPECT_EQ(s_soundCalls, (std::vector<std::wstring>{L"SndPlay(\"bang\", 1)"}));
    EnvUpdate(env, nullptr, 0.1f, {0, 0, 0}, {0, 1, 0});
    EXPECT_EQ(FireworksLiveEvents(), 2u);  // the two rockets rise; the flash burnt out
    // The sky's inner dome, then the show; the list holds its own
    // references.
    EnvRender(env, {0, 0, 0}, &models);
    ASSERT_EQ(models.Count(), 2u);
    // The handles in the list are references the caller owns and has to close itself; emptying the
    // list afterwards keeps them from being counted or closed again.
    for (unsigned i = 0; i < models.Count(); ++i)
        HandleClose(models[i]);
    models.SetCount(0, 0);
    EnvClearOverride(env);
    EXPECT_EQ(env->show, nullptr);
    EXPECT_EQ(FireworksLiveEvents(), 0u);
    EnvRender(env, {0, 0, 0}, &models);
    // With the show gone only the sky dome is left.
    EXPECT_EQ(models.Count(), 1u);
    for (unsigned i = 0; i < models.Count(); ++i)
        HandleClose(models[i]);
    models.SetCount(0, 0);
    EnvDestroy(env);
    SndSetTestHooks(nullptr);
    ISndReset();
}

// The scale is a global setting that reaches the view distance through an update, hence the
// EnvUpdate after each change.
TEST_F(EnvObjectTest, Queries) {
    Environment* env = EnvCreate(&params);
    EnvSetFogScale(2.0f);
    EnvUpdate(env, nullptr, 0.1f, {0, 0, 0}, {0, 1, 0});
    EXPECT_EQ(EnvGetViewDistance(env), 37500.0f);
    EnvSetFogScale(0.5f);
    EnvUpdate(env, nullptr, 0.1f, {0, 0, 0}, {0, 1, 0});
    // From scale 2 to 0.5 the distance falls to a fifth, 37500 to 7500, and not to a quarter: it
    // is not simply proportional to the scale.
    EXPECT_EQ(EnvGetViewDistance(env), 7500.0f);
    EnvSetFogScale(0.05f);
    // The scale has a lower bound of 0.1, so 0.05 is raised to it.
    EXPECT_FLOAT_EQ(EnvGetFogScale(), 0.1f);
    // The strength is read from the applied values, so writing them directly takes effect without
    // an update; 400 gives half strength.
    env->applied.windSpeed = 400;
    EXPECT_EQ(EnvGetWindStrength(env), 0.5f);
    EXPECT_EQ(EnvGetWaterMode(env), 1u);
    EXPECT_EQ(EnvGetWaterFlags(env), 7u);
    EnvDestroy(env);
}

// A circle region over the default global record.
EnvRecord* AddCircle(Environment* env, float x, float y, float inner, float outer, uint32_t flags) {
    EnvRecord* r = new EnvRecord;
    // Starts from the global values, so the region differs only in what a test sets afterwards.
    // Regions therefore have to be added after any change to the global record they should
    // inherit.
    r->v = env->global.v;
    // The copied name pointers are pooled, so the copy has to take references of its own.
    EnvRecordAcquireNames(&r->v);
    r->v.centerX = x;
    r->v.centerY = y;
    // Squares the plain radii a test passes, since records keep squares.
    r->v.innerRadiusSq = inner * inner;
    r->v.outerRadiusSq = outer * outer;
    r->v.overrideFlags = flags;
    // From here on the environment owns the record; the returned pointer serves only to adjust it.
    env->regions.push_back(r);
    return r;
}

Environment* Attached(Environment* env, const MapParams& params) {
    EnvAttach(env, &params, nullptr, nullptr);
    return env;
}

// Makes an environment with default global values but does not attach it, so a test can add
// regions first.
Environment* Empty() {
    Environment* env = new Environment;
    env->global.v = EnvDefaultValues();
    return env;
}

// With no region the global record gets the whole weight, under key -1, and the blend is a plain
// copy.
TEST_F(EnvObjectTest, BlendWithoutRegionsIsTheGlobalRecord) {
    Environment* env = EnvCreate(&params);
    EnvValues b;
    EnvBlend(env, 10, 10, &b);
    EXPECT_EQ(std::memcmp(&b, &env->global.v, sizeof b), 0);
    ASSERT_EQ(env->cloudWeights.size(), 1u);
    EXPECT_EQ(env->cloudWeights[0].first, -1);
    EXPECT_EQ(env->cloudWeights[0].second, 1.0f);
    ASSERT_EQ(env->skyWeights.size(), 1u);
    EXPECT_EQ(env->skyWeights[0].second, 1.0f);
    EnvDestroy(env);
}

TEST_F(EnvObjectTest, FogOnlyRegionWeighsByItsBand) {
    Environment* env = Empty();
    EnvRecord* r = AddCircle(env, 0, 0, 100, 300, ENV_PART_FOG);
    // The region also gets an ambient intensity and a wind speed that its flags do not cover; the
    // blend has to ignore both.
    r->v.fogStart = 1000;
    r->v.ambientIntensity = 0.1f;
    r->v.windSpeed = 500;
    Attached(env, params);
    float w;
    ASSERT_TRUE(EnvRegionWeight(*r, 200, 0, &w));
    // The weight falls linearly in the squared distance: (90000 - 40000) / (90000 - 10000) = 0.625
    // at 200, not the 0.5 a plain distance would give.
    EXPECT_FLOAT_EQ(w, 0.625f);
    EnvValues b;
    EnvBlend(env, 200, 0, &b);
    // The global record fills up the rest: 625 + 1875 = 2500.
    EXPECT_FLOAT_EQ(b.fogStart, 0.625f * 1000 + 0.375f * 5000);
    EXPECT_EQ(b.ambientIntensity, env->global.v.ambientIntensity);
    EXPECT_EQ(b.windSpeed, 0.0f);
    EXPECT_EQ(b.sunColor, env->global.v.sunColor);
    EnvDestroy(env);
}

// The point is 5 units from both centres, well inside both inner radii, so each region weighs 1.
// The sum of 2 is scaled back to 1, giving each a half and the global record nothing.
TEST_F(EnvObjectTest, OverlappingRegionsAverage) {
    Environment* env = Empty();
    EnvRecord* a = AddCircle(env, 0, 0, 500, 600, 0x1EF);
    EnvRecord* c = AddCircle(env, 10, 0, 500, 600, 0x1EF);
    a->v.fogStart = 100;
    c->v.fogStart = 300;
    a->v.fogColor = {10, 20, 30};
    c->v.fogColor = {30, 40, 50};
    a->v.sunIntensity = 0.2f;
    c->v.sunIntensity = 0.4f;
    Attached(env, params);
    EnvValues b;
    EnvBlend(env, 5, 0, &b);
    EXPECT_FLOAT_EQ(b.fogStart, 200.0f);
    EXPECT_EQ(b.fogColor, (EnvBgr{20, 30, 40}));
    EXPECT_FLOAT_EQ(b.sunIntensity, 0.3f);
    // Two entries only: the global record is not listed once the regions cover the whole weight.
    ASSERT_EQ(env->cloudWeights.size(), 2u);
    EXPECT_EQ(env->cloudWeights[0].second, 0.5f);
    EnvDestroy(env);
}

TEST_F(EnvObjectTest, WeightEdgeCases) {
    Environment* env = Empty();
    EnvRecord* disabled = AddCircle(env, 0, 0, 100, 200, ENV_PART_FOG);
    disabled->v.fogStart = 1;
    // The third value disables the tag, and with it the region that points to it.
    EnvTag tag{3, 0, 1};
    disabled->tag = &tag;
    EnvRecord* edge = AddCircle(env, 1000, 0, 100, 300, ENV_PART_WATER);
    edge->v.waterLevel = 55;
    EnvRecord* equal = AddCircle(env, -1000, 0, 100, 100, 0);
    Attached(env, params);
    EnvValues b;
    EnvBlend(env, 0, 0, &b);
    EXPECT_EQ(b.fogStart, 5000.0f);  // disabled: nothing
    float w = -1;
    // The outer radius itself still belongs to the region, though with weight 0.
    ASSERT_TRUE(EnvRegionWeight(*edge, 1300, 0, &w));
    EXPECT_EQ(w, 0.0f);
    EnvBlend(env, 1300, 0, &b);
    EXPECT_EQ(b.waterLevel, 55.0f);  // the dominant water record at weight 0
    // With equal radii the band has no width and the usual formula would divide by zero. The step
    // is sharp instead: 1 inside, 0 on the circle and no match beyond it.
    EXPECT_TRUE(EnvRegionWeight(*equal, -1000, 99, &w));
    EXPECT_EQ(w, 1.0f);
    EXPECT_TRUE(EnvRegionWeight(*equal, -1000, 100, &w));
    EXPECT_EQ(w, 0.0f);
    EXPECT_FALSE(EnvRegionWeight(*equal, -1000, 101, &w));
    // The tag lives on the stack, so the record lets go of it before the environment is destroyed.
    disabled->tag = nullptr;
    EnvDestroy(env);
}

// For a polygon the weight rises inwards from the nearest edge, over a band as wide as the inner
// radius. Centre and outer radius are zero here and play no part.
TEST_F(EnvObjectTest, PolygonWeight) {
    EnvRecord r;
    r.v = EnvValues{};
    r.points = {{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}};
    r.v.innerRadiusSq = 10000;
    float w = -1;
    ASSERT_TRUE(EnvRegionWeight(r, 500, 50, &w));
    // 50 units from the lower edge in a band of 100: 2500 / 10000 = 0.25, again in squares.
    EXPECT_FLOAT_EQ(w, 0.25f);
    ASSERT_TRUE(EnvRegionWeight(r, 500, 500, &w));
    EXPECT_EQ(w, 1.0f);
    EXPECT_FALSE(EnvRegionWeight(r, 1500, 500, &w));
    // A band of zero width gives full weight anywhere inside, without a division by zero.
    r.v.innerRadiusSq = 0;
    ASSERT_TRUE(EnvRegionWeight(r, 500, 50, &w));
    EXPECT_EQ(w, 1.0f);
}

// Counts recorded calls whose text begins with the prefix, so the arguments do not matter.
size_t CountPrefix(const std::string& prefix) {
    size_t n = 0;
    for (const std::string& call : vhtest::FakeGrCalls())
        n += call.compare(0, prefix.size(), prefix) == 0;
    return n;
}

TEST_F(EnvObjectTest, FogSentOnChangeAndWindOnlyWhenNeeded) {
    // Without a device nothing is fogged.
    vhtest::FakeGrSetHasDefault(false);
    EnvDestroy(EnvCreate(&params));
    EXPECT_EQ(CountPrefix("GrDeviceSetFog"), 0u);
    vhtest::FakeGrSetHasDefault(true);

    Environment* env = EnvCreate(&params);
    // Discards the calls made while creating, so the zero counts below show that an update with
    // unchanged fog sends nothing.
    vhtest::FakeGrReset();
    EnvUpdate(env, nullptr, 0.1f, {0, 0, 0}, {0, 1, 0});
    EXPECT_EQ(CountPrefix("GrDeviceSetFog"), 0u);
    EXPECT_EQ(CountPrefix("GrDeviceSetHaze"), 0u);
    EnvSetFogScale(1.5f);
    vhtest::FakeGrReset();
    EnvUpdate(env, nullptr, 0.1f, {0, 0, 0}, {0, 1, 0});
    // The scale moves the fog's end, 15000 * 1.5 = 22500, and leaves its start at 5000.
    EXPECT_EQ(vhtest::FakeGrCalls().front(), "GrDeviceSetFog(null, 0xff608080, 5000, 22500)");
    EXPECT_EQ(CountPrefix("GrDeviceSetFog"), 1u);

    // A marker value: the environment's wind speed is still 0, so the update has to leave the
    // model wind untouched.
    ModelSetWind({7, 8, 9});
    EnvUpdate(env, nullptr, 0.1f, {0, 0, 0}, {0, 1, 0});
    EXPECT_EQ(ModelGetWind().x, 7.0f);
    env->global.v.windSpeed = 800;
    EnvUpdate(env, nullptr, 0.1f, {0, 0, 0}, {0, 1, 0});
    EXPECT_NEAR(ModelGetWind().x, 800.0f, 8.0f);  // the fast reciprocal square root
    // An azimuth of 0 blows along the positive x axis.
    EXPECT_EQ(env->windDirection.x, 1.0f);
    // The model wind is global and the fixture does not reset it, so the test does.
    ModelSetWind({0, 0, 0});
    EnvDestroy(env);
}

TEST_F(EnvObjectTest, LightInitAndUpdate) {
    Environment* env = EnvCreate(&params);
    // A copy, because the record is cleared further down. The fixture emptied it before the
    // environment was created, so it holds the creation calls.
    const std::vector<std::string> calls = vhtest::FakeGrCalls();
    // The camera light: white at 0.8 x 0.35.
    bool camera = false;
    for (const std::string& call : calls)
        camera |= call.find("GrLightCreateInZone(z") == 0 && call.find(", 0, 255 255 255, 0.28)") != std::string::npos;
    EXPECT_TRUE(camera);
    EXPECT_NEAR(EnvLightGetDirection(&env->light).x, 0.7071f, 1e-4);
    EXPECT_EQ(EnvLightGetDirection(&env->light).y, 0.0f);
    EXPECT_NEAR(EnvLightGetDirection(&env->light).z, 0.7071f, 1e-4);

    // The update compares two sets of values and sends what differs, so the test changes a copy of
    // the applied ones.
    EnvLightValues last = EnvLightValuesOf(env->applied);
    EnvLightValues next = last;
    next.ambientIntensity = 0.5f;
    next.sunAngle = 0;
    vhtest::FakeGrReset();
    EnvLightUpdate(&env->light, {0, 1, 0}, last, next);
    size_t ambient = 0, direction = 0;
    for (const std::string& call : vhtest::FakeGrCalls()) {
        ambient += call.find("GrLightSetAmbient(") == 0;
        direction += call.find("GrLightSetDirection(") == 0;
    }
    EXPECT_EQ(ambient, 2u);
    EXPECT_EQ(direction, 3u);  // the two suns for the angle and the camera light
    // Angle 0 turns the sun from 45 degrees, where x and z are equal, to lie flat along x.
    EXPECT_EQ(EnvLightGetDirection(&env->light).x, 1.0f);
    EXPECT_EQ(EnvLightGetDirection(&env->light).z, 0.0f);
    // With the angle equal again only the ambient colours differ, but the camera light's direction
    // is sent all the same.
    next.sunAngle = last.sunAngle;
    vhtest::FakeGrReset();
    EnvLightUpdate(&env->light, {0, 1, 0}, last, next);
    EXPECT_EQ(vhtest::FakeGrCalls().size(), 3u);  // two ambient colours and the camera light
    // Zone 3 is out of range and has to raise an assertion.
    EXPECT_TRUE(vhtest::CatchAssertion([env] { EnvLightSelectZone(&env->light, 3); }).has_value());
    EnvDestroy(env);
}

// Rodrigues' rotation of -f about (f.y, -f.x, 0)/|.|, as
// tools/refs/envlight_ref.py computes it.
TEST(EnvLight, CameraLightDirection) {
    const struct {
        MathVec3 view;
        MathVec3 expected;
    } cases[] = {
#include "envlight_ref.inc"
    };
    for (const auto& c : cases) {
        const MathVec3 out = EnvCameraLightDirection(c.view);
        // The axis is normalised with the fast reciprocal square root.
        EXPECT_NEAR(out.x, c.expected.x, 1e-2);
        EXPECT_NEAR(out.y, c.expected.y, 1e-2);
        EXPECT_NEAR(out.z, c.expected.z, 1e-2);
    }
}

}  // namespace
