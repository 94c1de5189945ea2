/*
 * Checks the map file layer: chunk ids, the tables of map types and kinds, the header, the
 * dependency lists and the diagnostics logged on failure. In the table-driven tests a row holds
 * the input and the expected outcome, the call runs under a LogCapture, and Diagnostics reduces
 * the log to the lines compared. The dependency tests build the stored form with MapfileDepsChunk
 * and the in-memory form with Joined, so reader and writer are both held against an independent
 * encoding. Rows that depend on archive id paths are skipped in builds that cannot parse them.
 */
#include "engine/map/mapfile.h"

#include <cstring>
#include <string>
#include <vector>

#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "testsupport/logcapture.h"
#include "testsupport/vh_test.h"

namespace {

using MapfileBytes = std::vector<uint8_t>;
using vhtest::LogCapture;

// The id path of an archive file id (stream 0 unless given).
std::wstring IdPath(uint32_t fileId, uint32_t stream = 0) {
    // Ids count from 1 and are written in base 0xFF00, low digit first, each digit raised by 0x100
    // so that no character can be zero and end the string early. Id 0x12345 gives 0x12344, whose
    // low digit 0x2444 becomes 0x2544 and whose high digit 1 becomes 0x101.
    std::wstring path;
    path += (wchar_t)((fileId - 1) % 0xFF00 + 0x100);
    path += (wchar_t)((fileId - 1) / 0xFF00 + 0x100);
    // Stream 0 adds no character, so a plain id path has two characters and one with a stream has
    // three; stream 3 ends in 0x103.
    if (stream)
        path += (wchar_t)(0x100 | stream);
    return path;
}

// The host build of the sanitizer run has no archive: its id path parser
// answers 0 for every name, and the cases that need archive maps skip there.
bool ArchivePathsKnown() {
    return ExtractArchiveFileId(IdPath(1).c_str(), nullptr) != 0;
}

// Other severities are dropped, so extra log output of another kind does not upset the exact
// comparisons below.
std::vector<std::wstring> Diagnostics(const LogCapture& log) {
    std::vector<std::wstring> lines;
    for (const auto& [severity, text] : log.Lines()) {
        if (severity == LOG_DIAGNOSTIC)
            lines.push_back(text);
    }
    return lines;
}

// An id holds the base id in the low 24 bits, the chunk type from bit 24 and the stage from bit
// 28. Terrain 2 with type 1 and stage 2 gives 0x21000002.
TEST(MapFile, ChunkIds) {
    EXPECT_EQ(MapChunkId(MAP_KIND_TERRAIN, MAP_CHUNK_DATA, MAP_STAGE_BLOAT), 0x20000002u);
    EXPECT_EQ(MapChunkId(MAP_KIND_TERRAIN, MAP_CHUNK_DEPS, MAP_STAGE_BLOAT), 0x21000002u);
    EXPECT_EQ(MapChunkId(MAP_KIND_PATH, MAP_CHUNK_DATA, MAP_STAGE_STRIP), 0x10000008u);
    EXPECT_EQ(MapChunkId(MAP_KIND_HEADER, MAP_CHUNK_DATA, MAP_STAGE_RAW), 0u);
    EXPECT_EQ(MapChunkId(0xFFFFFF, MAP_CHUNK_DEPS, 15), 0xF1FFFFFFu);
    // 1 << 24 is the first base id that would run into the chunk type bits, and 16 the first stage
    // that no longer fits the top four bits.
    EXPECT_ASSERTS(MapChunkId(1 << 24, 0, 0), "baseId < (1 << TYPE_SHIFT)");
    EXPECT_ASSERTS(MapChunkId(0, 0, 16), "stage < 16");
}

TEST(MapFile, KindsAndTypes) {
    struct TypeCase {
        uint32_t type;
        uint32_t stage;
        uint32_t riffType;
        // The order counts here, since the kinds are compared position by position.
        std::vector<uint32_t> kinds;
        std::vector<uint32_t> noDeps;
    };
    // Every kind but 5 and 11, the two named obsolete. The edit and full client types share this
    // list; the client row lacks 1 and 13.
    const std::vector<uint32_t> edit = {0, 12, 1, 4, 3, 14, 19, 2, 7, 6, 8, 9, 10, 15, 16, 17, 18, 20, 21, 22, 13};
    const TypeCase cases[] = {
        {MAP_TYPE_CLIENT, MAP_STAGE_BLOAT, 3, {0, 12, 4, 3, 14, 19, 2, 7, 6, 8, 9, 10, 15, 16, 17, 18, 20, 21, 22}, {}},
        {MAP_TYPE_EDIT, MAP_STAGE_RAW, 1, edit, {}},
        {MAP_TYPE_SERVER, MAP_STAGE_BLOAT, 1, {0, 12, 4, 2, 7, 8, 10, 17, 22}, {4, 2}},
        {MAP_TYPE_CLIENT_FULL, MAP_STAGE_BLOAT, 1, edit, {}},
    };
    for (const TypeCase& c : cases) {
        SCOPED_TRACE(c.type);
        const MapTypeInfo& info = MapGetTypeInfo(c.type);
        EXPECT_EQ(info.stage, c.stage);
        EXPECT_EQ(info.riffType, c.riffType);
        // Must stop the test on a mismatch: the loop below runs to info.kindCount and would index
        // past the end of c.kinds.
        ASSERT_EQ(info.kindCount, c.kinds.size());
        std::vector<uint32_t> noDeps;
        for (uint32_t i = 0; i < info.kindCount; ++i) {
            EXPECT_EQ(info.kinds[i].id, c.kinds[i]) << i;
            if (info.kinds[i].flags & MAP_KIND_FLAG_NO_DEPS)
                noDeps.push_back(info.kinds[i].id);
        }
        // Collected in table order, so the server row expects 4 before 2.
        EXPECT_EQ(noDeps, c.noDeps);
    }
    EXPECT_ASSERTS(MapGetTypeInfo(MAP_TYPES), "type < MAP_TYPES");

    const wchar_t* names[MAP_KINDS] = {
        L"Header", L"Editor (old)", L"Terrain", L"Zones", L"Props", L"Obsolete (1)", L"Water", L"Mission",
        L"Path", L"Environment", L"Locations", L"Obsolete (2)", L"Map Parameters", L"Editor", L"Collision",
        L"Light", L"Shore", L"Sight", L"Sound", L"CubeMap", L"VisData", L"Occluders", L"PathEngine"};
    // The costs are shares of one whole. A change to one kind's cost has to be balanced in
    // another, or the sum below no longer comes to 1.
    float total = 0;
    for (uint32_t kind = 0; kind < MAP_KINDS; ++kind) {
        EXPECT_STREQ(MapGetKindName(kind), names[kind]);
        total += MapGetKindCost(kind);
    }
    EXPECT_FLOAT_EQ(MapGetKindCost(MAP_KIND_TERRAIN), 0.5f);
    EXPECT_FLOAT_EQ(MapGetKindCost(MAP_KIND_OCCLUDERS), 0.02f);
    EXPECT_FLOAT_EQ(total, 1.0f);
}

TEST(MapFile, ReportChunk) {
    struct Case {
        // Held as a string, not a pointer, because IdPath returns a temporary that is gone once
        // the table is built.
        std::wstring file;
        const wchar_t* problem;
        uint32_t kind;
        uint32_t stage;
        uint32_t chunkType;
        std::wstring line;
        bool archive;
    } cases[] = {
        {IdPath(0x12345, 1), L"corrupt", MAP_KIND_TERRAIN, MAP_STAGE_BLOAT, MAP_CHUNK_DATA,
         L"Map '0x012345' corrupt chunk 'Terrain Bloated Data'", true},
        {IdPath(0x2E5A), L"missing", MAP_KIND_HEADER, MAP_STAGE_BLOAT, MAP_CHUNK_DATA,
         L"Map '0x002e5a' missing chunk 'Header Bloated Data'", true},
        {IdPath(0x87654321), L"corrupt", MAP_KIND_PARAMS, MAP_STAGE_STRIP, MAP_CHUNK_DEPS,
         L"Map '0x87654321' corrupt chunk 'Map Parameters Stripped Dependencies'", true},
        {L"maps\\dev.map", L"corrupt", MAP_KIND_PATHENGINE, MAP_STAGE_RAW, MAP_CHUNK_DATA,
         L"Map 'maps\\dev.map' corrupt chunk 'PathEngine Raw Data'", false},
    };
    for (const Case& c : cases) {
        // Skips the single row, not the test, so the disk path row still runs in every build.
        if (c.archive && !ArchivePathsKnown())
            continue;
        // A fresh capture for each row keeps earlier lines out of the comparison. The expected
        // texts pad ids to six hex digits, let longer ones use eight, and leave the stream out.
        LogCapture log;
        MapReportChunk(LOG_DIAGNOSTIC, c.file.c_str(), c.problem, MapGetKindName(c.kind), c.stage, c.chunkType);
        EXPECT_EQ(Diagnostics(log), std::vector<std::wstring>{c.line});
    }
    // Stages 0 to 2 and chunk types 0 and 1 have a text; 3 and 2 are the first values past each
    // table.
    EXPECT_ASSERTS(MapReportChunk(2, L"x", L"corrupt", L"Header", 3, 0), "mapStage < arrsize(s_stageText)");
    EXPECT_ASSERTS(MapReportChunk(2, L"x", L"corrupt", L"Header", 0, 2), "chunkType < arrsize(s_typeText)");
}

TEST(MapFile, Header) {
    struct Case {
        const char* name;
        MapfileBytes bytes;
        bool result;
        // Stays empty for a short header or a foreign magic: of the refusals, just the version
        // mismatch logs a line of its own.
        std::vector<std::wstring> lines;
    } cases[] = {
        {"version 3", {0x24, 0x11, 0x87, 0x39, 3, 0, 0, 0}, true, {}},
        {"trailing bytes", {0x24, 0x11, 0x87, 0x39, 3, 0, 0, 0, 9, 9}, true, {}},
        {"version 2", {0x24, 0x11, 0x87, 0x39, 2, 0, 0, 0}, false,
         {L"Map incorrect header version (found 2, expected 3)"}},
        {"7 bytes", {0x24, 0x11, 0x87, 0x39, 3, 0, 0}, false, {}},
        {"other magic", {0x25, 0x11, 0x87, 0x39, 3, 0, 0, 0}, false, {}},
        {"empty", {}, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        // An empty chunk arrives as a null pointer with size 0, so the size has to be judged
        // before a byte is read.
        EXPECT_EQ(MapHeaderCheck((unsigned)c.bytes.size(), c.bytes.empty() ? nullptr : c.bytes.data()), c.result);
        EXPECT_EQ(Diagnostics(log), c.lines);
    }
    TArray<uint8_t> written;
    MapHeaderWrite(&written);
    // Ties the writer to the first row, which therefore has to remain the plain valid header of
    // eight bytes.
    EXPECT_EQ(MapfileBytes(written.Ptr(), written.Ptr() + written.Count()), cases[0].bytes);
}

// A version 2 Header as the loader reports it: the version line, then the
// corrupt chunk.
TEST(MapFile, HeaderVersionReport) {
    const uint8_t header[8] = {0x24, 0x11, 0x87, 0x39, 2, 0, 0, 0};
    LogCapture log;
    // If the check wrongly accepted version 2, the second line would be absent and the comparison
    // below would fail.
    if (!MapHeaderCheck(sizeof(header), header))
        MapReportChunk(LOG_DIAGNOSTIC, L"maps\\dev.map", L"corrupt", MapGetKindName(MAP_KIND_HEADER), MAP_STAGE_BLOAT,
                       MAP_CHUNK_DATA);
    EXPECT_EQ(Diagnostics(log), (std::vector<std::wstring>{L"Map incorrect header version (found 2, expected 3)",
                                                           L"Map 'maps\\dev.map' corrupt chunk 'Header Bloated Data'"}));
}

// ---------------------------------------------------------------------------
// Dependency lists.

MapfileBytes MapfileDepsChunk(uint32_t signature, uint8_t version, const std::vector<std::wstring>& names) {
    // The prefix is five bytes, the signature low byte first and then one version byte, so the
    // characters that follow start at an odd offset.
    MapfileBytes out = {(uint8_t)signature, (uint8_t)(signature >> 8), (uint8_t)(signature >> 16),
                 (uint8_t)(signature >> 24), version};
    for (const std::wstring& name : names) {
        // Writes the low 16 bits of each character, low byte first, which gives the same bytes
        // whether wchar_t has two or four. L"x" with its terminator is 78 00 00 00.
        for (wchar_t c : name) {
            out.push_back((uint8_t)c);
            out.push_back((uint8_t)(c >> 8));
        }
        out.push_back(0);
        out.push_back(0);
    }
    return out;
}

// The in-memory form has one more null after the last name's own, which the stored chunk lacks. No
// names at all gives a single null.
std::wstring Joined(const std::vector<std::wstring>& names) {
    std::wstring list;
    for (const std::wstring& name : names)
        list += name + L'\0';
    list += L'\0';
    return list;
}

TEST(MapFile, DepsTable) {
    const bool archive = ArchivePathsKnown();
    const std::wstring archiveMap = IdPath(0x2E5A, 1);
    const std::wstring diskMap = L"maps\\dev.map";
    const std::wstring a = IdPath(0x100), b = IdPath(0xABCDEF), c = IdPath(7, 3);
    // 259 characters is the longest name accepted and 260 the shortest refused for its length.
    const std::wstring long259(259, L'x'), long260(260, L'x');
    MapfileBytes fragment = MapfileDepsChunk(MAP_DEPS_SIGNATURE, 1, {a, b});
    fragment.insert(fragment.end(), {0x41, 0x01, 0x42});  // one character and an odd byte, no terminator
    // One byte past the last terminator is half a character; the reader is expected to ignore it
    // and keep the name before it.
    MapfileBytes oddTail = MapfileDepsChunk(MAP_DEPS_SIGNATURE, 1, {a});
    oddTail.push_back(0x41);

    // needsArchive marks rows whose outcome or text changes when id paths are not recognised. A
    // relative name, for one, is refused just when the map itself is known to come from the
    // archive.
    struct Case {
        const char* name;
        std::wstring map;
        MapfileBytes bytes;
        bool result;
        std::vector<std::wstring> names;  // the list on success
        std::wstring line;                // the diagnostic on failure
        bool needsArchive;
    } cases[] = {
        {"4 bytes", archiveMap, {0x30, 0x98, 0x93, 0x29}, false, {}, L"MapPath: Invalid size", false},
        {"empty", diskMap, {}, false, {}, L"MapPath: Invalid size", false},
        {"no names", archiveMap, MapfileDepsChunk(MAP_DEPS_SIGNATURE, 1, {}), true, {}, L"", false},
        {"signature", archiveMap, MapfileDepsChunk(MAP_DEPS_SIGNATURE, 1, {a, b, c}), true, {a, b, c}, L"", true},
        {"old signature", archiveMap, MapfileDepsChunk(0x76981124, 1, {a}), true, {a}, L"", true},
        {"other signature", archiveMap, MapfileDepsChunk(0x29939831, 1, {a}), false, {},
         L"MapPath: Invalid signature (expected 29939830, found 29939831)", false},
        {"version 2", archiveMap, MapfileDepsChunk(MAP_DEPS_SIGNATURE, 2, {a}), false, {},
         L"MapPath: Invalid version (found 2, expected 1)", false},
        {"259 characters", diskMap, MapfileDepsChunk(MAP_DEPS_SIGNATURE, 1, {long259}), true, {long259}, L"", false},
        {"260 characters", diskMap, MapfileDepsChunk(MAP_DEPS_SIGNATURE, 1, {long260}), false, {},
         L"MapPath: Invalid filename '" + long260 + L"'", false},
        {"empty name", diskMap, MapfileDepsChunk(MAP_DEPS_SIGNATURE, 1, {L"x", L""}), false, {},
         L"MapPath: Invalid filename ''", false},
        {"unterminated fragment", archiveMap, fragment, true, {a, b}, L"", true},
        {"odd last byte", archiveMap, oddTail, true, {a}, L"", true},
        // Names of a map from the archive are archive files only.
        {"disk path in an archive map", archiveMap, MapfileDepsChunk(MAP_DEPS_SIGNATURE, 1, {a, L"C:\\Windows\\win.ini"}),
         false, {}, L"MapPath: Invalid filename 'C:\\Windows\\win.ini'", false},
        {"UNC path in an archive map", archiveMap, MapfileDepsChunk(MAP_DEPS_SIGNATURE, 1, {L"\\\\host\\share\\x.dat"}),
         false, {}, L"MapPath: Invalid filename '\\\\host\\share\\x.dat'", false},
        {"relative path in an archive map", archiveMap, MapfileDepsChunk(MAP_DEPS_SIGNATURE, 1, {L"textures\\x.dds"}),
         false, {}, L"MapPath: Invalid filename 'textures\\x.dds'", true},
        // A map from a disk file keeps relative names and archive names.
        {"relative path in a disk map", diskMap, MapfileDepsChunk(MAP_DEPS_SIGNATURE, 1, {L"textures\\x.dds", a}), true,
         {L"textures\\x.dds", a}, L"", true},
        {"drive path in a disk map", diskMap, MapfileDepsChunk(MAP_DEPS_SIGNATURE, 1, {L"C:\\Windows\\win.ini"}), false, {},
         L"MapPath: Invalid filename 'C:\\Windows\\win.ini'", false},
        {"UNC path in a disk map", diskMap, MapfileDepsChunk(MAP_DEPS_SIGNATURE, 1, {L"\\\\host\\share\\x.dat"}), false, {},
         L"MapPath: Invalid filename '\\\\host\\share\\x.dat'", false},
        {"rooted path in a disk map", diskMap, MapfileDepsChunk(MAP_DEPS_SIGNATURE, 1, {L"/etc/passwd"}), false, {},
         L"MapPath: Invalid filename '/etc/passwd'", false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        if (k.needsArchive && !archive)
            continue;
        TArray<wchar_t> list;
        // Old content that tells the two outcomes apart: success has to replace it rather than
        // append, and failure has to leave it untouched.
        list.Add(L'q');
        list.Add(0);
        list.Add(0);
        LogCapture log;
        const bool result = MapDepsRead(k.map.c_str(), (unsigned)k.bytes.size(),
                                        k.bytes.empty() ? nullptr : k.bytes.data(), &list);
        EXPECT_EQ(result, k.result);
        // Built from pointer and count, since the list contains nulls that would cut a plain
        // string short.
        const std::wstring got(list.Ptr(), list.Count());
        if (k.result) {
            EXPECT_EQ(got, Joined(k.names));
            EXPECT_TRUE(Diagnostics(log).empty());
        } else {
            EXPECT_EQ(got, std::wstring(L"q\0\0", 3));  // as before the call
            EXPECT_EQ(Diagnostics(log), std::vector<std::wstring>{k.line});
        }
    }
}

// An archive name in a failing list is reported by its file id.
TEST(MapFile, DepsReportsArchiveNamesById) {
    if (!ArchivePathsKnown())
        GTEST_SKIP() << "no archive id paths in this build";
    std::wstring bad(IdPath(0x345));
    bad += L"\x0100\x0100";  // four characters: no id path
    // A valid name comes first, so the failure occurs with one name already read.
    const MapfileBytes bytes = MapfileDepsChunk(MAP_DEPS_SIGNATURE, 1, {IdPath(0x345), bad});
    LogCapture log;
    TArray<wchar_t> list;
    EXPECT_FALSE(MapDepsRead(IdPath(9).c_str(), (unsigned)bytes.size(), bytes.data(), &list));
    // Stops here on a wrong count, as the next check indexes the first line.
    ASSERT_EQ(Diagnostics(log).size(), 1u);
    // 27 characters reach up to and including the opening quote; the name after it is not
    // compared.
    EXPECT_EQ(Diagnostics(log)[0].substr(0, 27), L"MapPath: Invalid filename '");
    // The buffer holds MAP_FILE_REF_CHARS characters, so the comparison below goes through c_str
    // and ends at the first null.
    std::wstring fileRef(MAP_FILE_REF_CHARS, 0);
    MapFileRef(IdPath(0x345).c_str(), fileRef.data());
    EXPECT_STREQ(fileRef.c_str(), L"0x000345");
}

TEST(MapFile, DepsWriteReadsBack) {
    const std::vector<std::wstring> names = {L"a", std::wstring(259, L'z'), L"textures\\y.dds"};
    const std::wstring list = Joined(names);
    TArray<uint8_t> written;
    // The writer gets no length and has to find the end by the empty name that closes the list.
    MapDepsWrite(list.c_str(), &written);
    const MapfileBytes bytes(written.Ptr(), written.Ptr() + written.Count());
    EXPECT_EQ(bytes, MapfileDepsChunk(MAP_DEPS_SIGNATURE, 1, names));
    TArray<wchar_t> read;
    // Read as a disk map because these names are relative paths, which an archive map refuses.
    ASSERT_TRUE(MapDepsRead(L"maps\\dev.map", (unsigned)bytes.size(), bytes.data(), &read));
    EXPECT_EQ(std::wstring(read.Ptr(), read.Count()), list);

    // The limit is the same on both sides but handled differently: the reader logs and returns
    // false on stored data, while the writer asserts on its caller's list.
    const std::wstring tooLong = Joined({std::wstring(260, L'z')});
    TArray<uint8_t> refused;
    EXPECT_ASSERTS(MapDepsWrite(tooLong.c_str(), &refused), "pathValid");
}

}  // namespace
