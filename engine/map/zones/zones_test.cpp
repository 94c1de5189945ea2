// Ground-cover zones: the Zones chunk in both forms against the generator's
// chunks and answers (tools/content/gen_map.py zones, made at build time into
// VH_ZONES_TESTDATA), definitions and the model cache, the zone polygons'
// BSP and coverage, and the zone set's windows.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/map/mapchunk.h"
#include "engine/map/mapdata.h"
#include "engine/map/zones/zones_int.h"
#include "engine/model/model.h"
#include "testsupport/logcapture.h"
#ifdef _WIN32
#include "testsupport/tempdir.h"
#endif
#include "testsupport/vh_test.h"

#ifndef VH_ZONES_TESTDATA
#error "VH_ZONES_TESTDATA names the folder of the generated zones chunks"
#endif

namespace {

using ZonesBytes = std::vector<uint8_t>;

// Reads in binary so that no byte is translated. A file that cannot be opened gives an empty
// vector rather than a failure; the callers test for emptiness, and the model test relies on it to
// stand for a missing model.
ZonesBytes ZonesReadFile(const std::string& path) {
    ZonesBytes bytes;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        uint8_t block[4096];
        size_t got;
        while ((got = std::fread(block, 1, sizeof(block), f)) > 0)
            bytes.insert(bytes.end(), block, block + got);
        std::fclose(f);
    }
    return bytes;
}

std::string Data(const std::string& name) {
    return std::string(VH_ZONES_TESTDATA) + "/" + name;
}

// Splits the file into lines of blank-separated words and drops blank lines, so a caller may read
// word 0 of any returned line without checking. A missing file gives an empty list, which the
// tests assert against before using it.
std::vector<std::vector<std::string>> ReadExpect(const std::string& name) {
    const ZonesBytes bytes = ZonesReadFile(Data(name));
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    std::vector<std::vector<std::string>> lines;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::vector<std::string> fields;
        std::string word;
        while (words >> word)
            fields.push_back(word);
        if (!fields.empty())
            lines.push_back(fields);
    }
    return lines;
}

// Parses as double and narrows to float. Most results are compared with EXPECT_EQ, so the
// expectation text must carry enough digits to land on the same float as the code under test.
float F(const std::string& text) {
    return (float)std::strtod(text.c_str(), nullptr);
}
uint32_t U(const std::string& text) {
    return (uint32_t)std::strtoul(text.c_str(), nullptr, 10);
}
// Signed, unlike U, because coverage rectangles may start at negative cells.
int32_t I(const std::string& text) {
    return (int32_t)std::strtol(text.c_str(), nullptr, 10);
}

// Widens char by char without decoding, so it is right for ASCII names only.
std::wstring Widen(const std::string& text) {
    return std::wstring(text.begin(), text.end());
}

// Writes the low byte first whatever the host's byte order: 0x12345678 becomes 78 56 34 12.
void ZonesPut32(ZonesBytes* out, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out->push_back((uint8_t)(value >> (8 * i)));
}
// Copies the bit pattern instead of converting, so NaN and infinity reach the chunk unchanged; two
// of the corrupt cases depend on that.
void PutF(ZonesBytes* out, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    ZonesPut32(out, bits);
}
// Keeps the low 16 bits and drops the rest.
void ZonesPut16(ZonesBytes* out, uint32_t value) {
    out->push_back((uint8_t)value);
    out->push_back((uint8_t)(value >> 8));
}

// Fields not set here stay zero. The shift binds tighter than the or, so flags is 0x03000020; the
// helpers pass that same value again as the separate flags argument of the stage they call.
MapParams Params(float x0, float y0, float x1, float y1) {
    MapParams params = {};
    params.x0 = x0;
    params.y0 = y0;
    params.x1 = x1;
    params.y1 = y1;
    params.flags = 3u << 24 | 0x20;
    return params;
}

// The default map rectangle, 6144 units square and centred on the origin. The hand-made zones in
// these tests fit inside it.
const MapParams kParams = Params(-3072, -3072, 3072, 3072);

// A double-null-terminated name list.
std::wstring Deps(const std::vector<std::wstring>& names) {
    // Each name keeps its own terminator and one more closes the list: {a, b} gives a, null, b,
    // null, null. An empty list gives a single null. The embedded nulls survive because wstring
    // appends them by length.
    std::wstring out;
    for (const std::wstring& name : names)
        out += name + L'\0';
    out += L'\0';
    return out;
}

// ---------------------------------------------------------------------------
// A writer of Bloated content, field by field, for the cases the generator
// does not make.

struct LayerFields {
    // The defaults describe one valid layer with one file. Its radius of 5 lies below the first
    // level threshold of 9.6, so unchanged content lands on level 0.
    uint32_t cls = 1;
    float radius = 5;
    float clearance = 0;
    float density = 1;
    float variation = 0.25f;
    uint8_t pattern = 0;
    // Must stay as long as flags. The file counts are taken from this vector alone, and
    // ZonesStripped copies eight bytes per file, a float and a flag word, so a shorter flags
    // vector would shift what follows it.
    std::vector<float> probs = {1.0f};
    std::vector<uint32_t> flags = {0};
};

// One definition with its layers. The defaults give id 1, which is also the id the default zone
// names, so changing one without the other leaves the zone pointing at nothing.
struct DefFields {
    uint32_t id = 1;
    std::vector<LayerFields> layers = {LayerFields()};
    int64_t fileCount = -1;  // the record's m; -1: the sum of the layers'
};

struct ZoneFields {
    uint32_t defId = 1;
    uint8_t seed = 9;
    float altitude = 0;
    // A square of two by two coverage cells of 192 units, listed clockwise with y pointing up. The
    // other polygons in these tests run the same way round, and the inside answers are checked
    // with that winding.
    std::vector<ZoneVertex> pts = {{0, 0}, {0, 384}, {384, 384}, {384, 0}};
    uint32_t coverageOffset = 0;
    // Cell bounds x0, y0, x1, y1 with the upper ends excluded. At four cells per byte, a width of
    // 4 and a height of 2 need two bytes, which is just what the default coverage of ChunkFields
    // holds.
    int32_t rect[4] = {0, 0, 4, 2};
};

// Everything that goes into one chunk, plus the names the chunk's files and parts refer to. A
// default-constructed value passes both stages, so a test can change one field and attribute the
// outcome to that change.
struct ChunkFields {
    std::vector<DefFields> defs = {DefFields()};
    std::vector<uint32_t> partIndexes;
    // Part classes packed two to a byte, the earlier part in the low four bits. Nothing ties the
    // length to partIndexes, so a test that adds parts must supply the bytes as well.
    ZonesBytes partClasses;
    std::vector<ZoneFields> zones = {ZoneFields()};
    // Two rows of one byte. 0xF0 holds the cell values 3, 3, 0, 0 from left to right, two bits
    // each. The values differ from what rasterising the default square would give; the import is
    // handed them as stored data.
    ZonesBytes coverage = ZonesBytes(2, 0xF0);
    std::vector<std::wstring> names = {L"grass.mdl"};
};

// Writes an 8-byte head and then the records in fixed order: definitions, parts, zones, coverage,
// end. Each starts with a tag byte and a 32-bit size. Nothing is checked on the way, so
// contradictory content is written as given and the stage under test has to notice it.
ZonesBytes Bloated(const ChunkFields& content) {
    ZonesBytes out;
    ZonesPut32(&out, ZONES_MAGIC);
    ZonesPut32(&out, ZONES_VERSION);
    // Collected in a buffer of its own because the record's size has to be written before its
    // content. The parts record is built the same way.
    ZonesBytes defs;
    ZonesPut32(&defs, (uint32_t)content.defs.size());
    for (const DefFields& def : content.defs) {
        // The number of files over the definition's layers, as the arrays below really hold them.
        uint32_t m = 0;
        for (const LayerFields& layer : def.layers)
            m += (uint32_t)layer.probs.size();
        ZonesPut32(&defs, def.id);
        ZonesPut32(&defs, (uint32_t)def.layers.size());
        // A fileCount of 0 or more replaces the true sum while the arrays stay as they are; the
        // "file counts above m" and "below m" cases are made this way.
        ZonesPut32(&defs, def.fileCount < 0 ? m : (uint32_t)def.fileCount);
        // Layer values are stored column by column: the classes of all layers, then the radii, and
        // so on. Six columns of four bytes and the one-byte pattern make 25 bytes per layer, a
        // number ZonesStripped depends on.
        for (const LayerFields& l : def.layers)
            ZonesPut32(&defs, l.cls);
        for (const LayerFields& l : def.layers)
            PutF(&defs, l.radius);
        for (const LayerFields& l : def.layers)
            PutF(&defs, l.clearance);
        for (const LayerFields& l : def.layers)
            PutF(&defs, l.density);
        for (const LayerFields& l : def.layers)
            PutF(&defs, l.variation);
        for (const LayerFields& l : def.layers)
            defs.push_back(l.pattern);
        for (const LayerFields& l : def.layers)
            ZonesPut32(&defs, (uint32_t)l.probs.size());
        // The per-file values follow the layer columns: the probabilities of the whole definition
        // first, then its flags, both in layer order. That adds eight bytes per file.
        for (const LayerFields& l : def.layers)
            for (float p : l.probs)
                PutF(&defs, p);
        for (const LayerFields& l : def.layers)
            for (uint32_t f : l.flags)
                ZonesPut32(&defs, f);
    }
    out.push_back(ZONES_RECORD_DEFS);
    ZonesPut32(&out, (uint32_t)defs.size());
    out.insert(out.end(), defs.begin(), defs.end());
    ZonesBytes parts;
    // The part count is a single byte, so content with more than 255 parts would be written with a
    // wrapped count.
    parts.push_back((uint8_t)content.partIndexes.size());
    for (uint32_t index : content.partIndexes)
        ZonesPut32(&parts, index);
    parts.insert(parts.end(), content.partClasses.begin(), content.partClasses.end());
    out.push_back(ZONES_RECORD_PARTS);
    ZonesPut32(&out, (uint32_t)parts.size());
    out.insert(out.end(), parts.begin(), parts.end());
    out.push_back(ZONES_RECORD_ZONES);
    // The size of this record covers just the zone count. The zones themselves follow uncounted,
    // so a reader cannot step over them by the size and has to walk them.
    ZonesPut32(&out, 4);
    ZonesPut32(&out, (uint32_t)content.zones.size());
    for (const ZoneFields& z : content.zones) {
        ZonesPut32(&out, z.defId);
        out.push_back(z.seed);
        PutF(&out, z.altitude);
        ZonesPut32(&out, (uint32_t)z.pts.size());
        for (const ZoneVertex& v : z.pts) {
            PutF(&out, v.x);
            PutF(&out, v.y);
        }
        // The coverage offset and rectangle close each zone here. The stripped form has neither;
        // the expansion computes them.
        ZonesPut32(&out, z.coverageOffset);
        for (int32_t v : z.rect)
            ZonesPut32(&out, (uint32_t)v);
    }
    out.push_back(ZONES_RECORD_COVERAGE);
    ZonesPut32(&out, (uint32_t)content.coverage.size());
    out.insert(out.end(), content.coverage.begin(), content.coverage.end());
    out.push_back(ZONES_RECORD_END);
    // The end record is a tag and a zero size, so the chunk closes with exactly five bytes.
    // ReadBloatedZones uses that to detect trailing data.
    ZonesPut32(&out, 0);
    return out;
}

// The same content in the ZonesStripped form (definitions named "d<id>").
ZonesBytes ZonesStripped(const ChunkFields& content, const std::vector<uint16_t>& altitudes = {}) {
    // Built on top of Bloated: the definition arrays and the parts record are copied from its
    // output, so a change in the layout there must be matched by the offsets used here. The zones
    // are written afresh, and coverage is left out.
    ZonesBytes out;
    ZonesPut32(&out, ZONES_MAGIC);
    // The version is one byte in this form and four in the Bloated one, so the first record's tag
    // sits at offset 5 instead of 8.
    out.push_back(ZONES_VERSION);
    out.push_back(ZONES_RECORD_DEFS);
    // An arbitrary value in the record's size field. Chunks with it expand successfully, which
    // shows the expansion does not go by this size; the zones record below does the same with
    // another value.
    ZonesPut32(&out, 0x12345678);
    ZonesPut32(&out, (uint32_t)content.defs.size());
    // The reading position starts behind the 8-byte head, the 5 bytes of tag and size and the
    // 4-byte definition count, at offset 17, on the id of the first definition.
    const ZonesBytes bloated = Bloated(content);
    // The definition records of the Bloated form, with a name after each id.
    const uint8_t* at = bloated.data() + 8 + 5 + 4;
    for (const DefFields& def : content.defs) {
        // The arrays as written (a record's m may say otherwise).
        uint32_t n = (uint32_t)def.layers.size(), m = 0;
        for (const LayerFields& layer : def.layers)
            m += (uint32_t)layer.probs.size();
        out.insert(out.end(), at, at + 4);
        // The name is written as 16-bit units with a zero unit at the end. Id 1 gives "d1", stored
        // as 64 00 31 00 00 00.
        for (wchar_t c : L"d" + std::to_wstring(def.id))
            ZonesPut16(&out, c);
        ZonesPut16(&out, 0);
        // The layer count and the file count as Bloated wrote them, including a file count a test
        // has falsified.
        out.insert(out.end(), at + 4, at + 12);
        // Sized from the content and not from the counts in the record, since a falsified count
        // would make the copy end in the wrong place. One layer with one file takes 25 + 8 = 33
        // bytes.
        const size_t arrays = (size_t)n * 25 + (size_t)m * 8;
        out.insert(out.end(), at + 12, at + 12 + arrays);
        at += 12 + arrays;
    }
    // Parts record as in the Bloated form.
    const size_t partBytes = 5 + at[1] + (at[2] << 8);
    // After the last definition the position is on the parts tag. Two bytes of the size are enough
    // here: three parts take 1 + 12 + 2 = 15 bytes, or 20 with tag and size.
    out.insert(out.end(), at, at + partBytes);
    out.push_back(ZONES_RECORD_ZONES);
    ZonesPut32(&out, 0xCAFEF00D);
    ZonesPut32(&out, (uint32_t)content.zones.size());
    for (size_t i = 0; i < content.zones.size(); ++i) {
        const ZoneFields& z = content.zones[i];
        ZonesPut32(&out, z.defId);
        out.push_back(z.seed);
        // Altitudes are 16-bit steps in this form, and 32768 expands to 0. The altitude field of
        // ZoneFields is not used; a test that wants another height passes it in altitudes.
        ZonesPut16(&out, i < altitudes.size() ? altitudes[i] : 32768);
        ZonesPut32(&out, (uint32_t)z.pts.size());
        for (const ZoneVertex& v : z.pts) {
            PutF(&out, v.x);
            PutF(&out, v.y);
        }
    }
    // No coverage record comes before the end, because the expansion makes the raster from the
    // polygons.
    out.push_back(ZONES_RECORD_END);
    ZonesPut32(&out, 0);
    return out;
}

// Releases a zone set through ZonesDestroy, so that a fatal assertion that leaves a test early
// still frees it.
struct ZonesDeleter {
    void operator()(Zones* zones) const {
        if (zones)
            ZonesDestroy(zones);
    }
};
using ZonesPtr = std::unique_ptr<Zones, ZonesDeleter>;

// Returns null when the import refuses the data. The length comes from the vector, so a cut chunk
// is presented as complete data of the shorter length.
ZonesPtr TestZonesImport(const ZonesBytes& data, const std::wstring& deps, const MapParams& params = kParams) {
    return ZonesPtr(ZonesImport(&params, params.flags, (unsigned)data.size(), data.data(), deps.c_str()));
}

// Imports the content in the Bloated form with its own names and the default map rectangle.
ZonesPtr TestZonesImport(const ChunkFields& content) {
    return TestZonesImport(Bloated(content), Deps(content.names));
}

// Copies out whatever the expansion has produced, also when it returns false, so out means
// something only after a true result.
bool TestZonesBloat(const ZonesBytes& stripped, ZonesBytes* out, const MapParams& params = kParams) {
    MapBloatState state = {};
    state.params = params;
    TArray<uint8_t> target;
    const bool ok = ZonesBloat(&state, params.flags, (unsigned)stripped.size(), stripped.data(), &target);
    out->assign(target.Ptr(), target.Ptr() + target.Count());
    return ok;
}

// A bloated zone record read back (for checking the expansion's output).
struct BloatedZone {
    uint32_t defId;
    uint8_t seed;
    // The altitude as stored. The import rounds it to a whole number, so it may differ from
    // Zone::altitude.
    float altitude;
    std::vector<ZoneVertex> pts;
    uint32_t offset;
    int32_t rect[4];
};

// The zone records and coverage bytes of Bloated content, by an independent walk.
bool ReadBloatedZones(const ZonesBytes& data, std::vector<BloatedZone>* zones, ZonesBytes* coverage) {
    // Starts behind the 8-byte head without testing magic or version; the walk is for chunks the
    // expansion has already accepted.
    size_t at = 8;
    // Reads the next four bytes and moves on, or returns false at the end of the data without
    // moving. The plain copy assumes a little-endian host.
    auto u32 = [&](uint32_t* v) {
        if (at + 4 > data.size())
            return false;
        std::memcpy(v, &data[at], 4);
        at += 4;
        return true;
    };
    // The definitions and the parts are stepped over by their size fields, so this also checks
    // that those sizes are right in the expansion's output.
    for (uint8_t tag : {1, 2}) {
        uint32_t size;
        if (at >= data.size() || data[at] != tag)
            return false;
        ++at;
        if (!u32(&size))
            return false;
        at += size;
    }
    uint32_t size, count;
    // The zones record has to state a size of 4, which covers only the count; the zones are then
    // read one by one.
    if (data[at++] != 3 || !u32(&size) || size != 4 || !u32(&count))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        BloatedZone z;
        uint32_t v, bits;
        if (!u32(&z.defId))
            return false;
        z.seed = data[at++];
        // bits receives the altitude and v the vertex count, which is the limit of the loop below.
        if (!u32(&bits) || !u32(&v))
            return false;
        std::memcpy(&z.altitude, &bits, 4);
        for (uint32_t k = 0; k < v; ++k) {
            ZoneVertex p;
            if (!u32(&bits))
                return false;
            std::memcpy(&p.x, &bits, 4);
            if (!u32(&bits))
                return false;
            std::memcpy(&p.y, &bits, 4);
            z.pts.push_back(p);
        }
        if (!u32(&z.offset))
            return false;
        for (int32_t& r : z.rect)
            if (!u32(reinterpret_cast<uint32_t*>(&r)))
                return false;
        zones->push_back(z);
    }
    if (data[at++] != 4 || !u32(&size) || at + size > data.size())
        return false;
    coverage->assign(data.begin() + (long)at, data.begin() + (long)(at + size));
    at += size;
    // What is left must be exactly the five bytes of the end record, so stray bytes after the
    // coverage make the walk fail. The size inside the end record is not looked at.
    return at + 5 == data.size() && data[at] == 255;
}

// The raster bytes of a zone of the zone set.
ZonesBytes Raster(const Zones* zones, const Zone* zone) {
    // Four cells share a byte and rows are whole bytes. The rectangle (0, 0)-(4, 2) gives 4 / 4 *
    // 2 = 2 bytes. The rows of a zone lie together at its offset in the zone set's common array.
    const size_t bytes = (size_t)(zone->coverage[2] - zone->coverage[0]) / 4 * (size_t)(zone->coverage[3] - zone->coverage[1]);
    return ZonesBytes(zones->coverage.Ptr() + zone->coverageOffset, zones->coverage.Ptr() + zone->coverageOffset + bytes);
}

std::string Hex(const ZonesBytes& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    // An empty raster is shown as a dash because the expectation files are split at blanks, where
    // an empty value would leave no word to compare.
    return out.empty() ? "-" : out;
}

// The quality setting is global and a zone set takes it over when it is created. It is therefore
// put back to 1 both before and after a test, so that a test choosing another value affects none
// of the others.
class ZonesTest : public testing::Test {
protected:
    void SetUp() override { ZonesSetQuality(1); }
    void TearDown() override { ZonesSetQuality(1); }

    // A path in the test's work folder.
    std::wstring At(const std::wstring& name) {
#ifdef _WIN32
        return m_dir.Path() + L"\\" + name;
#else
        return L"zoneswork\\" + name;
#endif
    }
    // Writes a file of the work folder; its path.
    std::wstring Put(const std::wstring& name, const ZonesBytes& bytes) {
        const std::wstring path = At(name);
        // The write is waited for before the handle is closed, so bytes outlives the write and the
        // file is complete when the path is handed to the model cache. A failed open is recorded
        // as a test failure and the path is returned all the same.
        HFile file = FileHandleOpen(path.c_str(), FILE_OPEN_WRITE);
        EXPECT_TRUE(file);
        if (!file)
            return path;
        FileHandleWrite(file, bytes.data(), (unsigned)bytes.size());
        EXPECT_EQ(FileHandleWaitWritten(file), 0u);
        HandleClose(file);
        return path;
    }

#ifdef _WIN32
    vhtest::TempDir m_dir{L"vh_zones_test"};
#endif
};

// ---------------------------------------------------------------------------
// The generator's chunks: expansion, then import, give its definitions,
// parts, zones, coverage and inside answers.

struct GeneratedSet {
    std::string name;
    MapParams params;
};

// The first line of an expectation file carries the map rectangle in words 1 to 4. Callers assert
// that the file is not empty before they call this.
MapParams RectOf(const std::vector<std::vector<std::string>>& expect) {
    return Params(F(expect[0][1]), F(expect[0][2]), F(expect[0][3]), F(expect[0][4]));
}

// Joins byte pairs, low byte first, into wide characters. The nulls between the names stay in the
// string, so its c_str is a list as the import expects it. An odd byte at the end is dropped.
std::wstring DepsOf(const std::string& name) {
    const ZonesBytes bytes = ZonesReadFile(Data(name + ".deps"));
    std::wstring out;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        out += (wchar_t)(bytes[i] | bytes[i + 1] << 8);
    return out;
}

TEST_F(ZonesTest, GeneratedChunksExpandAndImport) {
    // Counters that keep the test from passing on nothing: the totals at the end demand that the
    // generator really produced zones, probe points and one overlong zone.
    unsigned setsRead = 0, zonesChecked = 0, probesChecked = 0, skipped = 0;
    for (const char* set : {"zones1", "zones2", "zones3"}) {
        SCOPED_TRACE(set);
        const auto expect = ReadExpect(std::string(set) + ".expect");
        const ZonesBytes stripped = ZonesReadFile(Data(std::string(set) + ".chunk"));
        ASSERT_FALSE(expect.empty() || stripped.empty()) << "generator output missing";
        ++setsRead;
        const MapParams params = RectOf(expect);
        ZonesBytes bloated;
        ASSERT_TRUE(TestZonesBloat(stripped, &bloated, params));
        // Byte for byte the Bloated form the generator writes (its coverage
        // from crossing tests on the polygons, not from a BSP).
        EXPECT_TRUE(bloated == ZonesReadFile(Data(std::string(set) + ".bloated"))) << "expansion differs";
        vhtest::LogCapture log;
        ZonesPtr zones = TestZonesImport(bloated, DepsOf(set), params);
        ASSERT_TRUE(zones);
        std::vector<BloatedZone> written;
        ZonesBytes writtenCoverage;
        ASSERT_TRUE(ReadBloatedZones(bloated, &written, &writtenCoverage));

        // Two positions, because the lists differ: zoneIndex runs over the imported zones and
        // writtenIndex over the expanded ones. They part at a "skipped" line, which moves only the
        // second. The lines "zone", "vertices", "cover" and "probes" describe one zone and must
        // come in that order, as the last one moves both on.
        size_t zoneIndex = 0, writtenIndex = 0;
        for (const auto& line : expect) {
            const std::string& kind = line[0];
            if (kind == "def") {
                const ZoneDef* def = ZoneDefFind(zones.get(), U(line[1]));
                ASSERT_TRUE(def) << line[1];
                EXPECT_EQ(def->layers.size(), U(line[2]));
                EXPECT_EQ(def->files.size(), U(line[3]));
                // Definition names exist in the stripped form only; the Bloated records carry
                // none, so nothing remains of them after the import.
                EXPECT_TRUE(def->name.empty());
            } else if (kind == "layer") {
                const ZoneDef* def = ZoneDefFind(zones.get(), U(line[1]));
                ASSERT_TRUE(def && U(line[2]) < def->layers.size());
                const ZoneLayer& layer = def->layers[U(line[2])];
                EXPECT_EQ(layer.cls, U(line[3]));
                EXPECT_EQ(layer.radius, F(line[4]));
                EXPECT_EQ(layer.clearance, F(line[5]));
                EXPECT_EQ(layer.density, F(line[6]));
                EXPECT_EQ(layer.scaleVariation, F(line[7]));
                EXPECT_EQ(layer.pattern, U(line[8]));
                EXPECT_EQ(layer.fileCount, U(line[9]));
                // Level and distance are not stored in the chunk. The import derives them from
                // radius, class and quality, so these two lines test that derivation on the
                // generator's numbers.
                EXPECT_EQ(layer.level, U(line[10])) << "radius " << layer.radius;
                EXPECT_EQ(layer.distance, F(line[11]));
            } else if (kind == "file") {
                const ZoneDef* def = ZoneDefFind(zones.get(), U(line[1]));
                ASSERT_TRUE(def && U(line[2]) < def->files.size());
                EXPECT_EQ(std::wstring(def->files[U(line[2])]), Widen(line[3]));
                EXPECT_EQ(def->probability[U(line[2])], F(line[4]));
                EXPECT_EQ(def->flags[U(line[2])], U(line[5]));
            } else if (kind == "part") {
                const ZoneClusterPart* part = ZoneModelFind(zones.get(), Widen(line[2]).c_str());
                ASSERT_TRUE(part) << line[2];
                EXPECT_EQ(part->index, U(line[1]));
                EXPECT_EQ(part->width, U(line[3]));
                EXPECT_EQ(part->height, U(line[4]));
            } else if (kind == "skipped") {
                // Kept by the expansion, skipped by the import.
                ASSERT_LT(writtenIndex, written.size());
                EXPECT_EQ(written[writtenIndex].pts.size(), U(line[1]));
                ++writtenIndex;
                ++skipped;
            } else if (kind == "zone") {
                ASSERT_LT(zoneIndex, zones->zones.size());
                ASSERT_LT(writtenIndex, written.size());
                const Zone* zone = zones->zones[zoneIndex];
                const BloatedZone& w = written[writtenIndex];
                EXPECT_EQ(w.defId, U(line[1]));
                // Id 0 in the expectation stands for a zone without a definition, whose pointer is
                // null.
                EXPECT_EQ(zone->def ? zone->def->id : 0u, U(line[1]));
                EXPECT_EQ(zone->seed, U(line[2]));
                // Word 3 is the altitude as expanded and word 4 the one the import rounded.
                EXPECT_EQ(w.altitude, F(line[3]));
                EXPECT_EQ(zone->altitude, F(line[4]));
                EXPECT_EQ(zone->vertexCount, U(line[5]));
                const int32_t rect[4] = {I(line[6]), I(line[7]), I(line[8]), I(line[9])};
                for (int i = 0; i < 4; ++i) {
                    EXPECT_EQ(zone->coverage[i], rect[i]) << i;
                    EXPECT_EQ(w.rect[i], rect[i]) << i;
                }
            } else if (kind == "vertices") {
                const Zone* zone = zones->zones[zoneIndex];
                // Must be an ASSERT, since the loop below indexes the line by the zone's vertex
                // count. Four vertices need 1 + 8 = 9 words.
                ASSERT_EQ(line.size(), 1 + 2 * (size_t)zone->vertexCount);
                for (uint32_t k = 0; k < zone->vertexCount; ++k) {
                    EXPECT_EQ(zones->vertices[zone->firstVertex + k].x, F(line[1 + 2 * k]));
                    EXPECT_EQ(zones->vertices[zone->firstVertex + k].y, F(line[2 + 2 * k]));
                }
            } else if (kind == "cover") {
                const Zone* zone = zones->zones[zoneIndex];
                EXPECT_EQ(Hex(Raster(zones.get(), zone)), line[1]) << "zone " << zoneIndex;
            } else if (kind == "probes") {
                const Zone* zone = zones->zones[zoneIndex];
                // Each probe is three words: x, y and the answer. Both halves of the condition say
                // the same, that a whole triple is left. With seven words k takes 1 and 4 and
                // stops at 7.
                for (size_t k = 1; k + 2 < line.size() + 0 && k + 2 <= line.size() - 1; k += 3) {
                    const float x = F(line[k]), y = F(line[k + 1]);
                    EXPECT_EQ(ZoneBspPointInside(zones.get(), zone, x, y), line[k + 2] == "1")
                        << "zone " << zoneIndex << " at " << x << ", " << y;
                    ++probesChecked;
                }
                // The probes line is the last of its zone, so both positions move on here. A zone
                // without such a line would leave them standing and fail the counts below.
                ++zoneIndex;
                ++writtenIndex;
                ++zonesChecked;
            }
        }
        // Together with the next check this shows that the stages produced no zone the expectation
        // does not mention.
        EXPECT_EQ(zoneIndex, zones->zones.size());
        EXPECT_EQ(writtenIndex, written.size());
    }
    EXPECT_EQ(setsRead, 3u);
    EXPECT_GT(zonesChecked, 20u);
    EXPECT_GT(probesChecked, 800u);
    EXPECT_EQ(skipped, 1u);
}

// Every level carries layers in the generated definitions, and the
// definitions with a zero-file layer still load.
TEST_F(ZonesTest, GeneratedDefinitionsCoverEveryLevel) {
    const auto expect = ReadExpect("zones1.expect");
    ASSERT_FALSE(expect.empty());
    ZonesBytes bloated;
    ASSERT_TRUE(TestZonesBloat(ZonesReadFile(Data("zones1.chunk")), &bloated, RectOf(expect)));
    ZonesPtr zones = TestZonesImport(bloated, DepsOf("zones1"), RectOf(expect));
    ASSERT_TRUE(zones);
    bool levels[ZONE_LEVEL_COUNT] = {};
    // The array is indexed by definition id, so ids that no definition uses are null and have to
    // be passed over.
    for (const ZoneDef* def : zones->defArray)
        if (def)
            for (const ZoneLayer& layer : def->layers)
                levels[layer.level] = true;
    for (uint32_t level = 0; level < ZONE_LEVEL_COUNT; ++level)
        EXPECT_TRUE(levels[level]) << level;
    std::vector<const wchar_t*> parts;
    ZoneDefsListPartFiles(zones.get(), false, &parts);
    EXPECT_FALSE(parts.empty());
    for (const wchar_t* name : parts)
        EXPECT_TRUE(ZoneModelFind(zones.get(), name)) << "level-0 files are the registered parts";
}

// ---------------------------------------------------------------------------
// Chunk format cases.

TEST_F(ZonesTest, PartsRecords) {
    ChunkFields content;
    {
        ZonesPtr zones = TestZonesImport(content);
        ASSERT_TRUE(zones) << "a parts record with P = 0 is valid";
        EXPECT_TRUE(zones->parts.empty());
    }
    // Three parts of classes 2, 5, 1 are stored as 0x52 0x01.
    content.names = {L"a.mdl", L"b.mdl", L"c.mdl"};
    // Three files, so the layer needs three probabilities and three flags, and the names list
    // three entries.
    content.defs[0].layers[0].probs = {0.2f, 0.5f, 1.0f};
    content.defs[0].layers[0].flags = {0, 0, 0};
    // These are zero-based positions in the names list. The index the import gives a part counts
    // from 1, as the table below expects.
    content.partIndexes = {0, 1, 2};
    content.partClasses = {0x52, 0x01};
    ZonesPtr zones = TestZonesImport(content);
    ASSERT_TRUE(zones);
    // The class fixes the size: 2 gives 16 x 16, 5 gives 64 x 32 and 1 gives 16 x 8. The second
    // name is in capitals to show that the lookup ignores case.
    const struct {
        const wchar_t* name;
        uint32_t index, width, height;
    } parts[] = {{L"a.mdl", 1, 16, 16}, {L"B.MDL", 2, 64, 32}, {L"c.mdl", 3, 16, 8}};
    for (const auto& p : parts) {
        const ZoneClusterPart* part = ZoneModelFind(zones.get(), p.name);
        ASSERT_TRUE(part);
        EXPECT_EQ(part->index, p.index);
        EXPECT_EQ(part->width, p.width);
        EXPECT_EQ(part->height, p.height);
    }
    uint32_t sizes[1][2];
    const wchar_t* names[1] = {L"c.mdl"};
    ZoneModelsGetPartSizes(zones.get(), 1, names, sizes);
    EXPECT_EQ(sizes[0][0], 16u);
    EXPECT_EQ(sizes[0][1], 8u);
}

// Level-0 parts whose files give no geometry get a 32 x 32 placeholder quad
// and a white texture of their registered size, packed into the atlas: 16 x
// 16, 64 x 32 and 16 x 8 need a 64 x 64 atlas: the 64 x 32 texture in the
// lower half, the 16 x 8 at the origin and the 16 x 16 right of it.
TEST_F(ZonesTest, LevelZeroPartsFormTheAtlas) {
    ChunkFields content;
    // The layer keeps its default radius of 5 and so sits on level 0, the level whose files are
    // drawn as cluster parts.
    content.names = {L"a.mdl", L"b.mdl", L"c.mdl"};
    content.defs[0].layers[0].probs = {0.2f, 0.5f, 1.0f};
    content.defs[0].layers[0].flags = {0, 0, 0};
    content.partIndexes = {0, 1, 2};
    content.partClasses = {0x52, 0x01};
    ZonesPtr zones = TestZonesImport(content);
    ASSERT_TRUE(zones);
    ASSERT_TRUE(zones->atlas);
    EXPECT_EQ(zones->atlasSize[0], 64u);
    EXPECT_EQ(zones->atlasSize[1], 64u);
    // Three parts and an entry 0 without geometry. Parts count from 1, so the table can be indexed
    // by the part's index directly.
    ASSERT_EQ(zones->partTable.size(), 4u);
    EXPECT_FALSE(zones->partTable[0].geoset);
    EXPECT_EQ(zones->partTextures.size(), 3u);
    // Scale and offset are fractions of the 64 x 64 atlas. For a.mdl, 16 / 64 = 0.25 in both
    // directions and an offset of 0.25, 16 texels to the right of c.mdl. For b.mdl, the full
    // width, half the height and an offset of 0.5 downwards.
    const struct {
        float scale[2], offset[2];
    } rows[] = {{{0.25f, 0.25f}, {0.25f, 0}}, {{1, 0.5f}, {0, 0.5f}}, {{0.25f, 0.125f}, {0, 0}}};
    for (uint32_t i = 0; i < 3; ++i) {
        const Zones::ZonePartEntry& entry = zones->partTable[i + 1];
        EXPECT_TRUE(entry.geoset) << i;
        EXPECT_EQ(entry.texRows[0][0], rows[i].scale[0]) << i;
        EXPECT_EQ(entry.texRows[1][1], rows[i].scale[1]) << i;
        EXPECT_EQ(entry.texRows[0][2], rows[i].offset[0]) << i;
        EXPECT_EQ(entry.texRows[1][2], rows[i].offset[1]) << i;
    }
    EXPECT_TRUE(zones->clusterMaterial);
}

TEST_F(ZonesTest, StrippedAltitudesExpand) {
    ChunkFields content;
    content.zones = {ZoneFields(), ZoneFields(), ZoneFields()};
    ZonesBytes bloated;
    ASSERT_TRUE(TestZonesBloat(ZonesStripped(content, {0, 32768, 65535}), &bloated));
    // A step is 50000 / 65536 units and 32768 is the zero point: 0 gives -25000, and 65535 gives
    // 32767 steps, about 24999.237, just short of 25000.
    std::vector<BloatedZone> zones;
    ZonesBytes coverage;
    ASSERT_TRUE(ReadBloatedZones(bloated, &zones, &coverage));
    ASSERT_EQ(zones.size(), 3u);
    EXPECT_EQ(zones[0].altitude, -25000.0f);
    EXPECT_EQ(zones[1].altitude, 0.0f);
    EXPECT_NEAR(zones[2].altitude, 24999.237, 0.002);
    EXPECT_EQ(zones[0].seed, 9);
    EXPECT_EQ(zones[0].defId, 1u);
}

TEST_F(ZonesTest, BloatedAltitudeRoundsOnImport) {
    const struct {
        // The nearest whole number is taken, also below zero: -7.7 gives -8, not -7.
        float stored, imported;
    } cases[] = {{12.6f, 13.0f}, {12.4f, 12.0f}, {-7.7f, -8.0f}, {0.0f, 0.0f}};
    for (const auto& c : cases) {
        ChunkFields content;
        content.zones[0].altitude = c.stored;
        ZonesPtr zones = TestZonesImport(content);
        ASSERT_TRUE(zones);
        EXPECT_EQ(zones->zones[0]->altitude, c.imported) << c.stored;
    }
}

TEST_F(ZonesTest, LongZoneIsSkippedAndLogged) {
    ChunkFields content;
    ZoneFields longZone;
    // The four default points have to go first, or the circle would have 105 vertices and no
    // longer be just one above the limit.
    longZone.pts.clear();
    for (int i = 0; i < 101; ++i) {
        // The negative angle makes the points run clockwise like the other zones here.
        const double a = -2 * 3.14159265358979 * i / 101;
        longZone.pts.push_back({(float)(1000 + 500 * std::cos(a)), (float)(1000 + 500 * std::sin(a))});
    }
    ZoneFields after;
    // The seed marks the zone behind the long one. Finding 77 in the only imported zone shows that
    // the import read past the 101 vertices and the rest of that record, and went on at the right
    // place.
    after.seed = 77;
    content.zones = {longZone, after};
    vhtest::LogCapture log;
    ZonesPtr zones = TestZonesImport(content);
    ASSERT_TRUE(zones);
    EXPECT_EQ(log.Count(LOG_DIAGNOSTIC, L"Zone vertex count exceeded 100"), 1u);
    ASSERT_EQ(zones->zones.size(), 1u);
    EXPECT_EQ(zones->zones[0]->seed, 77u);
    // The expansion keeps it.
    ZonesBytes bloated;
    ASSERT_TRUE(TestZonesBloat(ZonesStripped(content), &bloated));
    std::vector<BloatedZone> written;
    ZonesBytes coverage;
    ASSERT_TRUE(ReadBloatedZones(bloated, &written, &coverage));
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(written[0].pts.size(), 101u);
}

// Input outside the format is refused by the stage that reads it: the import
// returns null, the expansion false. Neither asserts.
TEST_F(ZonesTest, CorruptContentIsRefused) {
    struct Case {
        const char* what;
        std::function<void(ChunkFields*)> change;
        bool import, bloat;  // whether the stage is expected to refuse
    };
    // A stage is expected to refuse only what it can see. Both read the definition arrays and the
    // polygons. Ids, names and coverage concern the import alone: the expansion is not given the
    // names, and the stripped form holds no coverage.
    const Case cases[] = {
        {"zone of two vertices", [](ChunkFields* s) { s->zones[0].pts.resize(2); }, true, true},
        {"zone of no vertices", [](ChunkFields* s) { s->zones[0].pts.clear(); }, true, true},
        {"definition id naming none", [](ChunkFields* s) { s->zones[0].defId = 5; }, true, false},
        {"definition id taken twice", [](ChunkFields* s) { s->defs.push_back(s->defs[0]); s->names.push_back(L"x"); },
         true, false},
        {"definition id beyond the table", [](ChunkFields* s) { s->defs[0].id = 0xFFFFFFFF; s->zones[0].defId = 0; },
         true, false},
        {"definition id 0 past the table's last id",
         [](ChunkFields* s) {
             // The table's highest possible id is taken, and id 0 then asks for the next one,
             // which would reach the limit. The zone names the definition that does exist, so the
             // refusal can only come from id 0.
             s->defs[0].id = ZONE_DEF_ID_LIMIT - 1;
             s->defs.push_back(DefFields());
             s->defs.back().id = 0;
             // The second definition brings a second file. Without another name the import would
             // refuse for the lack of names and the case would test something else.
             s->names.push_back(L"x");
             s->zones[0].defId = ZONE_DEF_ID_LIMIT - 1;
         },
         true, false},
        {"definition id 0 below the limit",
         [](ChunkFields* s) {
             // One lower than above, so id 0 receives ZONE_DEF_ID_LIMIT - 1. The zone refers to
             // that id, and the import succeeds only if the definition really got it.
             s->defs[0].id = ZONE_DEF_ID_LIMIT - 2;
             s->defs.push_back(DefFields());
             s->defs.back().id = 0;
             s->names.push_back(L"x");
             s->zones[0].defId = ZONE_DEF_ID_LIMIT - 1;
         },
         false, false},
        {"part index beyond the names",
         [](ChunkFields* s) {
             // Positions count from 0 and there is one name, so 1 is the first position beyond it.
             // The class byte is supplied so that the record is complete apart from the index.
             s->partIndexes = {1};
             s->partClasses = {0};
         },
         true, false},
        {"scale variation above 0.5", [](ChunkFields* s) { s->defs[0].layers[0].variation = 0.51f; }, true, true},
        {"scale variation below 0", [](ChunkFields* s) { s->defs[0].layers[0].variation = -0.01f; }, true, true},
        {"scale variation NaN", [](ChunkFields* s) { s->defs[0].layers[0].variation = std::nanf(""); }, true, true},
        {"file counts above m", [](ChunkFields* s) { s->defs[0].fileCount = 0; }, true, true},
        {"file counts below m", [](ChunkFields* s) { s->defs[0].fileCount = 2; }, true, true},
        {"more files than names", [](ChunkFields* s) { s->names.clear(); }, true, false},
        {"vertex not finite", [](ChunkFields* s) { s->zones[0].pts[1].x = INFINITY; }, true, true},
        {"coverage past the bytes", [](ChunkFields* s) { s->coverage.resize(1); }, true, false},
        {"coverage width not of whole bytes", [](ChunkFields* s) { s->zones[0].rect[2] = 3; }, true, false},
        {"coverage rectangle reversed", [](ChunkFields* s) { s->zones[0].rect[3] = -1; }, true, false},
        {"coverage offset huge", [](ChunkFields* s) { s->zones[0].coverageOffset = 0xFFFFFFF0; }, true, false},
    };
    {
        // The unchanged content has to pass both stages first; otherwise the refusals below would
        // prove nothing about the changes.
        ChunkFields good;
        ASSERT_TRUE(TestZonesImport(good)) << "the unchanged content imports";
        ZonesBytes out;
        ASSERT_TRUE(TestZonesBloat(ZonesStripped(good), &out));
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ChunkFields content;
        c.change(&content);
        ZonesPtr zones = TestZonesImport(content);
        EXPECT_EQ(zones == nullptr, c.import);
        ZonesBytes out;
        EXPECT_EQ(!TestZonesBloat(ZonesStripped(content), &out), c.bloat);
    }
}

// Heads, versions and every cut of both forms.
TEST_F(ZonesTest, BrokenHeadsAndCutsAreRefused) {
    ChunkFields content;
    // A second zone, so that the cuts also fall between two zones and inside a later one.
    content.zones.push_back(ZoneFields());
    const ZonesBytes bloated = Bloated(content);
    const ZonesBytes stripped = ZonesStripped(content);
    const std::wstring deps = Deps(content.names);
    struct Patch {
        const char* what;
        size_t at;
        uint8_t value;
    };
    // Offsets in the Bloated head: magic at 0, a four-byte version at 4 and the first record's tag
    // at 8. The value 2 is the tag of the parts record, which may not come first.
    for (const Patch& p : {Patch{"magic", 0, 0x21}, Patch{"version", 4, 9}, Patch{"definitions tag", 8, 2}}) {
        ZonesBytes broken = bloated;
        broken[p.at] = p.value;
        EXPECT_FALSE(TestZonesImport(broken, deps)) << p.what;
    }
    // Here the version is one byte, which puts the first tag at 5.
    for (const Patch& p : {Patch{"magic", 0, 0x21}, Patch{"version", 4, 11}, Patch{"definitions tag", 5, 2}}) {
        ZonesBytes broken = stripped, out;
        broken[p.at] = p.value;
        EXPECT_FALSE(TestZonesBloat(broken, &out)) << p.what;
    }
    // Tries every length short of the whole, 0 to 218 bytes of the 219, so even a chunk that lacks
    // only the last byte of its end record has to be refused.
    for (size_t cut = 0; cut < bloated.size(); ++cut) {
        const ZonesBytes part(bloated.begin(), bloated.begin() + (long)cut);
        EXPECT_FALSE(TestZonesImport(part, deps)) << "bloated cut at " << cut;
    }
    for (size_t cut = 0; cut < stripped.size(); ++cut) {
        const ZonesBytes part(stripped.begin(), stripped.begin() + (long)cut);
        ZonesBytes out;
        EXPECT_FALSE(TestZonesBloat(part, &out)) << "stripped cut at " << cut;
    }
    // The control: uncut, the same bytes import.
    EXPECT_TRUE(TestZonesImport(bloated, deps));
}

TEST_F(ZonesTest, ImportOfNothing) {
    // A length of 0 means there is no chunk and gives null quietly. A length without data is a
    // caller's mistake and asserts.
    EXPECT_EQ(ZonesImport(&kParams, kParams.flags, 0, nullptr, nullptr), nullptr);
    EXPECT_ASSERTS(ZonesImport(&kParams, kParams.flags, 4, nullptr, nullptr), "!bloatDataLength || bloatData");
}

// ---------------------------------------------------------------------------
// Definitions and the model cache.

ZoneDefRecord RecordOf(const std::vector<float>& radii, const std::vector<uint32_t>& classes,
                       std::vector<uint32_t>* files, std::vector<float>* zeros, std::vector<uint8_t>* patterns,
                       const std::vector<const wchar_t*>& names, std::vector<float>* probs,
                       std::vector<uint32_t>* flags) {
    // The record returned holds pointers into the vectors passed in, so these must outlive it and
    // not be changed while it is used. The number of radii decides the number of layers, which
    // must not be 0.
    const uint32_t n = (uint32_t)radii.size();
    files->assign(n, 0);
    zeros->assign(n, 0.0f);
    patterns->assign(n, 0);
    // Deals the files out to the layers in turn: three files over two layers give the counts 2 and
    // 1.
    for (size_t i = 0; i < names.size(); ++i)
        ++(*files)[i % n];
    probs->assign(names.size(), 1.0f);
    flags->assign(names.size(), 0);
    // Three of the layer columns share the one array of zeros.
    return {n,
            (uint32_t)names.size(),
            classes.data(),
            radii.data(),
            zeros->data(),
            zeros->data(),
            zeros->data(),
            patterns->data(),
            files->data(),
            probs->data(),
            flags->data(),
            names.data()};
}

// Keeps the arrays a ZoneDefRecord points to as members, so that they are still alive when
// ZoneDefCreate reads the record. A test sets radii, classes and names, which stay for later
// calls; the other arrays are filled anew by each Make.
struct DefMaker {
    std::vector<uint32_t> files;
    std::vector<float> zeros;
    std::vector<uint8_t> patterns;
    std::vector<float> probs;
    std::vector<uint32_t> flags;
    std::vector<float> radii;
    std::vector<uint32_t> classes;
    std::vector<const wchar_t*> names;

    ZoneDef* Make(Zones* zones, uint32_t id, const wchar_t* name) {
        // Without radii a single layer of radius 5 and class 1 is used, which is level 0. The
        // names are left alone, so an empty list makes a definition without files.
        if (radii.empty()) {
            radii = {5.0f};
            classes = {1};
        }
        const ZoneDefRecord record = RecordOf(radii, classes, &files, &zeros, &patterns, names, &probs, &flags);
        return ZoneDefCreate(zones, id, name, record);
    }
};

TEST_F(ZonesTest, DefinitionIds) {
    ZonesPtr zones(ZonesCreate(&kParams, kParams.flags));
    DefMaker maker;
    maker.names = {L"m.mdl"};
    for (uint32_t id : {1u, 2u, 3u})
        EXPECT_EQ(maker.Make(zones.get(), id, nullptr)->id, id);
    // New definitions start without references. With 1 and 2 held, the collection frees just 3 and
    // leaves its id open for the next request.
    ZoneDefAddRef(ZoneDefFind(zones.get(), 1));
    ZoneDefAddRef(ZoneDefFind(zones.get(), 2));
    ZoneDefsCollect(zones.get());  // frees 3
    EXPECT_EQ(ZoneDefFind(zones.get(), 3), nullptr);
    EXPECT_EQ(zones->defCount, 2u);
    EXPECT_EQ(maker.Make(zones.get(), 0, nullptr)->id, 3u) << "the most recently freed id";
    EXPECT_EQ(maker.Make(zones.get(), 0, L"Named")->id, 4u) << "then the next after the table's end";
    EXPECT_EQ(ZoneDefFindByName(zones.get(), L"nAMED")->id, 4u);
    EXPECT_ASSERTS(maker.Make(zones.get(), 2, nullptr), "!m_defArray[id]");
    ZoneDefRelease(ZoneDefFind(zones.get(), 1));
    // Releasing the last reference does not free the definition; that is left to ZoneDefsCollect.
    // Id 2 can thus still be found on the next line, where one release too many asserts.
    ZoneDefRelease(ZoneDefFind(zones.get(), 2));
    EXPECT_ASSERTS(ZoneDefRelease(ZoneDefFind(zones.get(), 2)), "def->refCount");
}

TEST_F(ZonesTest, DefinitionsWithoutFilesAreLogged) {
    ZonesPtr zones(ZonesCreate(&kParams, kParams.flags));
    DefMaker maker;
    vhtest::LogCapture log;
    // Having no files is no reason to refuse: the definition is made and a warning is logged,
    // which names it by its name if it has one and otherwise by its id.
    EXPECT_TRUE(maker.Make(zones.get(), 0, L"Bare"));
    EXPECT_TRUE(maker.Make(zones.get(), 6, nullptr));
    EXPECT_EQ(log.Count(LOG_WARNING, L"Zones: Zone definition Bare has zero models"), 1u);
    EXPECT_EQ(log.Count(LOG_WARNING, L"Zones: Zone id #6 has zero models"), 1u);
}

TEST_F(ZonesTest, LayerLevelsAndDistances) {
    // The thresholds are 9.6, 19.2, 38.4 and 76.8, each twice the one before, and a radius on a
    // threshold belongs to the higher level. Larger radii stay on level 4 and negative ones on
    // level 0.
    const struct {
        float radius;
        uint32_t level;
    } levels[] = {{9.599f, 0}, {9.6f, 1}, {19.19f, 1}, {19.2f, 2}, {38.4f, 3}, {76.79f, 3}, {76.8f, 4}, {80, 4},
                  {1e9f, 4},   {-1, 0}};
    for (const auto& c : levels)
        EXPECT_EQ(ZoneLayerLevel(c.radius), c.level) << c.radius;
    EXPECT_EQ(ZoneLevelDistance(1, 2), 8832u);
    // A layer's distance is shorter than that of its level by an amount that depends on the class.
    // At level 1 and quality 2 the level reaches 8832, and class 2 takes 2000 off, leaving 6832.
    const struct {
        uint32_t level, cls, quality;
        float distance;
    } distances[] = {{1, 2, 2, 6832}, {1, 0, 1, 3916}, {2, 0, 1, 6796}, {3, 0, 1, 11788},
                     {4, 0, 1, 14860}, {4, 9, 1, 14360}, {0, 2, 1, 960},   {0, 0, 2, 7180}};
    for (const auto& c : distances)
        EXPECT_EQ(ZoneLayerDistance(c.level, c.cls, c.quality), c.distance)
            << c.level << " " << c.cls << " " << c.quality;
    // A definition takes the zone set's quality.
    ZonesSetQuality(2);
    ZonesPtr zones(ZonesCreate(&kParams, kParams.flags));
    DefMaker maker;
    maker.radii = {10.0f};
    maker.classes = {2};
    maker.names = {L"m.mdl"};
    const ZoneDef* def = maker.Make(zones.get(), 0, nullptr);
    EXPECT_EQ(def->layers[0].level, 1u);
    EXPECT_EQ(def->layers[0].distance, 6832.0f);
}

TEST_F(ZonesTest, RegisteringPartsTwice) {
    ZonesPtr zones(ZonesCreate(&kParams, kParams.flags));
    // The third name equals the first but for its case. It is dropped and the first size stays, so
    // a.mdl is 8 wide and not 32, and two parts remain.
    const wchar_t* names[] = {L"a.mdl", L"b.mdl", L"A.MDL"};
    const uint32_t sizes[3][2] = {{8, 8}, {16, 8}, {32, 32}};
    ZoneModelsRegisterParts(zones.get(), 3, names, sizes);
    ASSERT_EQ(zones->parts.size(), 2u);
    EXPECT_EQ(ZoneModelFind(zones.get(), L"a.mdl")->index, 1u);
    EXPECT_EQ(ZoneModelFind(zones.get(), L"a.mdl")->width, 8u);
    EXPECT_EQ(ZoneModelFind(zones.get(), L"b.mdl")->index, 2u);
    // Registering again replaces the parts.
    const wchar_t* again[] = {L"c.mdl"};
    // The old parts go and the numbering starts at 1 again.
    ZoneModelsRegisterParts(zones.get(), 1, again, sizes);
    EXPECT_EQ(ZoneModelFind(zones.get(), L"a.mdl"), nullptr);
    EXPECT_EQ(ZoneModelFind(zones.get(), L"c.mdl")->index, 1u);
}

// Model files of the generator, staged into a disk folder, give the radius,
// extent, draw distance and no-fade flag its shape rules give.
TEST_F(ZonesTest, ModelCacheReadsCollisionData) {
    const auto expect = ReadExpect("models.expect");
    ASSERT_GE(expect.size(), 6u);
    ZonesPtr zones(ZonesCreate(&kParams, kParams.flags));
    vhtest::LogCapture log;
    for (const auto& line : expect) {
        const ZonesBytes bytes = ZonesReadFile(Data(line[1]));
        // A model listed without a file on the generator's side is requested by a path where
        // nothing was written. The cache still returns an entry, with the values the expectation
        // gives for a missing model.
        const std::wstring path = bytes.empty() ? At(Widen(line[1])) : Put(Widen(line[1]), bytes);
        SCOPED_TRACE(line[1]);
        const ZoneModelInfo* info = ZoneModelGet(zones.get(), path.c_str());
        ASSERT_TRUE(info);
        EXPECT_EQ(info->radius, F(line[2]));
        EXPECT_EQ(info->extent, F(line[3]));
        EXPECT_EQ(info->drawDistance, F(line[4]));
        EXPECT_EQ(info->noFade, U(line[5]));
        // The second request must return the same entry. It is made for the missing model too, so
        // the single log line counted below shows that a failed read is cached as well and not
        // tried again.
        EXPECT_EQ(ZoneModelGet(zones.get(), path.c_str()), info) << "cached";
    }
    EXPECT_EQ(log.Count(LOG_DIAGNOSTIC, L"Model: collision data for model file"), 1u)
        << "the missing model only";
}

TEST_F(ZonesTest, ShapeRules) {
    // Through the collision reader with hand-made files: the Part's examples.
    auto container = [](const std::vector<ModelCollisionShape>& shapes, uint32_t skeletonFlags) {
        ZonesBytes out = {'f', 'f', 'k', 'b', 2};
        ZonesPut32(&out, 4007);
        // The size covers two words, the second being the shape count, and 16 bytes per shape for
        // its kind and three floats. One shape gives 24.
        ZonesPut32(&out, 8 + 16 * (uint32_t)shapes.size());
        ZonesPut32(&out, 1);
        ZonesPut32(&out, (uint32_t)shapes.size());
        for (const ModelCollisionShape& s : shapes) {
            ZonesPut32(&out, s.kind);
            PutF(&out, s.a);
            PutF(&out, s.b);
            PutF(&out, s.c);
        }
        ZonesPut32(&out, 4012);
        ZonesPut32(&out, 12);
        ZonesPut32(&out, 1);
        ZonesPut32(&out, 0);
        ZonesPut32(&out, skeletonFlags);
        return out;
    };
    // For kind 0 the draw distance grows with twice the first value and is held between 3000 and
    // 16000: 100 comes to about 1358 and is raised, 2000 comes to about 27150 and is lowered, and
    // 300 gives about 4073 as it is. For kind 1 the first two values are radius and extent. A
    // later kind 1 shape replaces an earlier one, and the shape of kind 5 changes nothing.
    const struct {
        const wchar_t* name;
        std::vector<ModelCollisionShape> shapes;
        float radius, extent, draw;
    } cases[] = {
        {L"k0.mdl", {{0, 100, 50, 0}}, 0, 50, 3000},
        {L"k0big.mdl", {{0, 2000, 50, 0}}, 0, 50, 16000},
        {L"k0mid.mdl", {{0, 300, 50, 0}}, 0, 50, 600 * 5.2083335f / 0.76732701f},
        {L"k1.mdl", {{1, 7, 9, 0}}, 7, 9, 3000},
        {L"later.mdl", {{1, 7, 9, 0}, {1, 3, 4, 0}, {5, 1, 1, 1}}, 3, 4, 3000},
    };
    ZonesPtr zones(ZonesCreate(&kParams, kParams.flags));
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name, c.name + std::wcslen(c.name)));
        // The 0x40 passed here is what gives the noFade of 1 expected below.
        const ZoneModelInfo* info = ZoneModelGet(zones.get(), Put(c.name, container(c.shapes, 0x40)).c_str());
        EXPECT_EQ(info->radius, c.radius);
        EXPECT_EQ(info->extent, c.extent);
        EXPECT_FLOAT_EQ(info->drawDistance, c.draw);
        EXPECT_EQ(info->noFade, 1u);
    }
}

// ---------------------------------------------------------------------------
// Polygons, BSP and coverage.

Zone* AddZone(Zones* zones, const std::vector<ZoneVertex>& pts) {
    // With ZONE_COVERAGE_COMPUTE the zone's rectangle and raster are worked out from the polygon,
    // so this empty rectangle is a filler. The zone belongs to the zone set and is reached through
    // it.
    const int32_t none[4] = {0, 0, 0, 0};
    return ZoneCreate(zones, 0, (uint32_t)pts.size(), pts.data(), 0, 0, ZONE_COVERAGE_COMPUTE, none);
}

uint8_t CellOf(const Zones* zones, const Zone* zone, int32_t x, int32_t y) {
    // Positions are taken relative to the rectangle, which may start at a negative cell. The
    // leftmost cell of a byte is in its top two bits: column 1 is shifted down by 4. The cell must
    // lie inside the rectangle, as this is not checked.
    const uint32_t row = (uint32_t)(zone->coverage[2] - zone->coverage[0]) / 4;
    const uint32_t col = (uint32_t)(x - zone->coverage[0]);
    return (zones->coverage[zone->coverageOffset + (uint32_t)(y - zone->coverage[1]) * row + col / 4] >>
            (6 - 2 * (col % 4))) &
           3;
}

TEST_F(ZonesTest, SquareRasterises) {
    ZonesPtr zones(ZonesCreate(&kParams, kParams.flags));
    // The square (0,0)-(384,384) in the stored winding; and one twice its
    // size, which has inner cells that touch no edge.
    const Zone* square = AddZone(zones.get(), {{0, 0}, {0, 384}, {384, 384}, {384, 0}});
    EXPECT_EQ(square->coverage[0], 0);
    EXPECT_EQ(square->coverage[1], 0);
    // The square spans two cells of 192 units, but the width is rounded up to four so that a row
    // fills whole bytes. The height is not rounded.
    EXPECT_EQ(square->coverage[2], 4);
    EXPECT_EQ(square->coverage[3], 2);
    EXPECT_EQ(Raster(zones.get(), square).size(), 2u) << "one byte per row, rows 0 and 1";
    // Its edges lie on cell sides: a point on an edge has side value 0 and
    // counts as outside, so every cell side on the square's edges is not
    // wholly inside, and only the cell whose low corner (192, 192) lies
    // strictly inside is marked (boundary). Cells beyond x = 384 are 0.
    const uint8_t cells[2][4] = {{0, 0, 0, 0}, {0, 1, 0, 0}};
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 4; ++x)
            EXPECT_EQ(CellOf(zones.get(), square, x, y), cells[y][x]) << x << ", " << y;
    // Grown by half a unit, its four cells are inside (3) and the ring of
    // cells around them boundary (1): rows -1..2, cells -1..2.
    const Zone* grown =
        AddZone(zones.get(), {{-0.5f, -0.5f}, {-0.5f, 384.5f}, {384.5f, 384.5f}, {384.5f, -0.5f}});
    EXPECT_EQ(grown->coverage[0], -1);
    EXPECT_EQ(grown->coverage[1], -1);
    EXPECT_EQ(grown->coverage[2], 3);
    EXPECT_EQ(grown->coverage[3], 3);
    // Two bits per cell: 55 is 1 1 1 1, and 7d is 1 3 3 1. Read row by row, that is a boundary
    // ring around four inner cells.
    EXPECT_EQ(Hex(Raster(zones.get(), grown)), "557d7d55");
    const Zone* big = AddZone(zones.get(), {{-10, -10}, {-10, 778}, {778, 778}, {778, -10}});
    EXPECT_EQ(big->coverage[0], -1);
    // 778 lies in cell 4, so the cells -1 to 4 are used, six in all. Rounded up to eight, the
    // rectangle ends at 7, and cell 5 exists in the raster but is outside.
    EXPECT_EQ(big->coverage[2], 7);
    EXPECT_EQ(CellOf(zones.get(), big, 1, 1), ZONE_COVER_INSIDE);
    EXPECT_EQ(CellOf(zones.get(), big, -1, 0), ZONE_COVER_BOUNDARY);
    EXPECT_EQ(CellOf(zones.get(), big, 4, 4), ZONE_COVER_BOUNDARY);
    EXPECT_EQ(CellOf(zones.get(), big, 5, 1), ZONE_COVER_OUTSIDE);
    // A zone inside one cell touching none of its sides marks no cell.
    const Zone* small = AddZone(zones.get(), {{10, 10}, {10, 20}, {20, 20}, {20, 10}});
    EXPECT_EQ(Hex(Raster(zones.get(), small)), "00");
    // Coverage tests by level over the big square: cells (-1..6) x (-1..4).
    const struct {
        uint32_t level;
        int32_t cx, cy;
        uint8_t value;
    } tests[] = {
        {0, 2, 2, 3}, {0, 3, 3, 3}, {0, -2, 0, 1}, {0, 14, 2, 0}, {1, 1, 1, 3}, {1, -1, 0, 1}, {2, 1, 1, 3},
        {2, 0, 0, 3}, {3, 0, 0, 3}, {3, 1, 1, 1}, {3, 5, 5, 0}, {4, -1, -1, 1},
    };
    // The expected values fit level-0 cells of 96 units, half a raster cell, that double with each
    // level. Level 3 cell (1, 1) then covers raster cells 4 to 7 both ways, boundary and outside
    // mixed, which gives 1. Cells beyond the raster count as outside.
    for (const auto& t : tests)
        EXPECT_EQ(ZoneCoverageTest(zones.get(), big, t.level, t.cx, t.cy), t.value)
            << "level " << t.level << " cell " << t.cx << ", " << t.cy;
}

TEST_F(ZonesTest, TriangleBspAndBuilds) {
    const std::vector<ZoneVertex> triangle = {{100, 100}, {400, 700}, {900, 50}};
    ZonesPtr zones(ZonesCreate(&kParams, kParams.flags));
    const Zone* zone = AddZone(zones.get(), triangle);
    EXPECT_GE(zones->nodes.Count(), 3u);
    // The centroid, about (467, 283), lies inside any triangle.
    EXPECT_TRUE(ZoneBspPointInside(zones.get(), zone, (100 + 400 + 900) / 3.0f, (100 + 700 + 50) / 3.0f));
    EXPECT_FALSE(ZoneBspPointInside(zones.get(), zone, 5000, 5000));
    // Two builds of one polygon give identical node arrays.
    std::vector<ZoneVertex> polygon;
    for (int i = 0; i < 60; ++i) {
        const double a = -2 * 3.14159265358979 * i / 60;
        // The radius jumps between 300 and about 482 from one vertex to the next, so the outline
        // is full of notches and the BSP has to split edges instead of merely listing them.
        const double r = 300 + 200 * ((i * 37) % 11) / 11.0;
        polygon.push_back({(float)(r * std::cos(a)), (float)(r * std::sin(a))});
    }
    ZonesPtr one(ZonesCreate(&kParams, kParams.flags)), two(ZonesCreate(&kParams, kParams.flags));
    AddZone(one.get(), polygon);
    AddZone(two.get(), polygon);
    ASSERT_EQ(one->nodes.Count(), two->nodes.Count());
    EXPECT_GE(one->nodes.Count(), 60u);
    // Compares raw bytes, so a part of a node that was left unset would show up as a difference
    // too.
    EXPECT_EQ(std::memcmp(one->nodes.Ptr(), two->nodes.Ptr(), one->nodes.Bytes()), 0);
    EXPECT_EQ(Raster(one.get(), one->zones[0]), Raster(two.get(), two->zones[0]));
}

TEST_F(ZonesTest, InsideRadius) {
    ZonesPtr zones(ZonesCreate(&kParams, kParams.flags));
    const Zone* zone = AddZone(zones.get(), {{0, 0}, {0, 1000}, {1000, 1000}, {1000, 0}});
    // The whole circle has to fit, not just its centre. At x = 10 a radius of 8 stays clear of the
    // edge at 0, while 12 crosses it. Near the corner (1000, 1000) a centre 10 away from both
    // edges allows 9 but not 11. A centre outside fails whatever the radius.
    const struct {
        float x, y, r;
        bool inside;
    } cases[] = {
        {10, 500, 12, false}, {10, 500, 8, true}, {500, 500, 400, true}, {500, 500, 600, false},
        {-5, 500, 1, false},  {990, 990, 9, true}, {990, 990, 11, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZoneInsideRadius(zones.get(), zone, c.x, c.y, c.r), c.inside) << c.x << ", " << c.y << " r " << c.r;
}

TEST_F(ZonesTest, PartitionQueryReturnsZonesOnce) {
    ChunkFields content;
    ZoneFields wide;
    wide.pts = {{-3000, -3000}, {-3000, 3000}, {3000, 3000}, {3000, -3000}};
    content.zones = {wide};
    // An empty rectangle needs no coverage bytes, so the stored raster does not have to match the
    // large polygon. That the zone is found nevertheless shows the query does not go by coverage.
    content.zones[0].rect[0] = 0;
    content.zones[0].rect[1] = 0;
    content.zones[0].rect[2] = 0;
    content.zones[0].rect[3] = 0;
    ZonesPtr zones = TestZonesImport(content);
    ASSERT_TRUE(zones);
    for (uint32_t level = 0; level < ZONE_LEVEL_COUNT; ++level) {
        std::vector<Zone*> found;
        // The zone spans 6000 units and so reaches over many cells at the finer levels, yet the
        // query must list it once. A cell far outside the map gives an empty result.
        ZoneQueryCell(zones.get(), level, 0, 0, &found);
        EXPECT_EQ(found.size(), 1u) << level;
        found.clear();
        ZoneQueryCell(zones.get(), level, 100000, 0, &found);
        EXPECT_TRUE(found.empty()) << level;
    }
}

// ---------------------------------------------------------------------------
// The zone set.

TEST_F(ZonesTest, QualityAndWindows) {
    // A setting of 0 is raised to 1, hence the same window as in the second row.
    const struct {
        uint32_t set, quality, level0;
    } cases[] = {{0, 1, 48}, {1, 1, 48}, {2, 2, 168}};
    for (const auto& c : cases) {
        ZonesSetQuality(c.set);
        ZonesPtr zones(ZonesCreate(&kParams, kParams.flags));
        EXPECT_EQ(zones->quality, c.quality);
        EXPECT_EQ(zones->levels[0].width, c.level0);
        EXPECT_EQ(zones->levels[0].height, c.level0);
        EXPECT_EQ(zones->levels[0].slots.Count(), c.level0 * c.level0);
        // Level 4 cells are 1536 units wide. A reach of 15360 per quality step gives 2 * (10 + 1)
        // = 22 cells at quality 1 and 2 * (20 + 1) = 42 at quality 2.
        EXPECT_EQ(zones->levels[4].width, 2 * (15360 * c.quality / 1536 + 1));
        ZonesSetQuality(1);
        EXPECT_EQ(zones->quality, c.quality) << "a loaded zone set keeps its windows";
    }
    // Sixty-four times the usual extent, at which the zone set is created without a partition.
    const MapParams largest = Params(-3072 * 64, -3072 * 64, 3072 * 64, 3072 * 64);
    ZonesPtr large(ZonesCreate(&largest, largest.flags));
    EXPECT_FALSE(large->hasPartition);
    EXPECT_ASSERTS(ZonesRender(large.get(), 0, 0, 0, 0, nullptr), "models");
}

}  // namespace
