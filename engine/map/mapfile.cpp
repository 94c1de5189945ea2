// Map files: chunk ids, kinds, map types, the Header and dependency lists
// (mapfile.h).
#include "engine/map/mapfile.h"

#include <utility>

#include "base/os/oserr.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"

namespace {

// Holds the constant tables that describe map files, and checks, reads and writes their Header and
// dependency lists. A row of the type table points to one of three kind lists and adds a stage and
// a container type, so one lookup by map type gives all of them. The readers check size, signature
// and version before the content and return false on a mismatch, while assertions catch wrong
// arguments from the program. No function keeps state between calls.
struct KindInfo {
    const wchar_t* name;
    // A share of the whole: the non-zero costs, 0.5, 0.05, 0.15, 0.15, 0.1, 0.03 and 0.02, add up
    // to 1.
    float cost;
};

// Indexed by kind number, so a row's position is its meaning: Terrain, kind 2, is the third row.
// The assertion after the table checks only the number of rows, not their order.
const KindInfo s_kindInfo[] = {
    {L"Header", 0.0f},
    {L"Editor (old)", 0.0f},
    {L"Terrain", 0.5f},
    {L"Zones", 0.05f},
    {L"Props", 0.15f},
    {L"Obsolete (1)", 0.0f},
    {L"Water", 0.0f},
    {L"Mission", 0.0f},
    {L"Path", 0.15f},
    {L"Environment", 0.0f},
    {L"Locations", 0.0f},
    {L"Obsolete (2)", 0.0f},
    {L"Map Parameters", 0.0f},
    {L"Editor", 0.0f},
    {L"Collision", 0.0f},
    {L"Light", 0.0f},
    {L"Shore", 0.0f},
    {L"Sight", 0.1f},
    {L"Sound", 0.0f},
    {L"CubeMap", 0.0f},
    {L"VisData", 0.03f},
    {L"Occluders", 0.02f},
    {L"PathEngine", 0.0f},
};
static_assert(sizeof(s_kindInfo) / sizeof(s_kindInfo[0]) == MAP_KINDS);

// The same order as the editor's list below, less its two editor kinds, which is why it has 19
// entries against 21. Kinds are loaded in this order, so moving an entry changes what exists when
// a later kind loads.
const MapKindEntry s_clientKinds[] = {
    {MAP_KIND_HEADER, 0},    {MAP_KIND_PARAMS, 0},      {MAP_KIND_PROPS, 0},
    {MAP_KIND_ZONES, 0},     {MAP_KIND_COLLISION, 0},   {MAP_KIND_CUBEMAP, 0},
    {MAP_KIND_TERRAIN, 0},   {MAP_KIND_MISSION, 0},     {MAP_KIND_WATER, 0},
    {MAP_KIND_PATH, 0},      {MAP_KIND_ENVIRONMENT, 0}, {MAP_KIND_LOCATIONS, 0},
    {MAP_KIND_LIGHT, 0},     {MAP_KIND_SHORE, 0},       {MAP_KIND_SIGHT, 0},
    {MAP_KIND_SOUND, 0},     {MAP_KIND_VISDATA, 0},     {MAP_KIND_OCCLUDERS, 0},
    {MAP_KIND_PATHENGINE, 0},
};
static_assert(sizeof(s_clientKinds) / sizeof(s_clientKinds[0]) == 19);

// The editor's list, which the full client type shares.
const MapKindEntry s_editKinds[] = {
    {MAP_KIND_HEADER, 0},      {MAP_KIND_PARAMS, 0},      {MAP_KIND_EDITOR_OLD, 0},
    {MAP_KIND_PROPS, 0},       {MAP_KIND_ZONES, 0},       {MAP_KIND_COLLISION, 0},
    {MAP_KIND_CUBEMAP, 0},     {MAP_KIND_TERRAIN, 0},     {MAP_KIND_MISSION, 0},
    {MAP_KIND_WATER, 0},       {MAP_KIND_PATH, 0},        {MAP_KIND_ENVIRONMENT, 0},
    {MAP_KIND_LOCATIONS, 0},   {MAP_KIND_LIGHT, 0},       {MAP_KIND_SHORE, 0},
    {MAP_KIND_SIGHT, 0},       {MAP_KIND_SOUND, 0},       {MAP_KIND_VISDATA, 0},
    {MAP_KIND_OCCLUDERS, 0},   {MAP_KIND_PATHENGINE, 0},  {MAP_KIND_EDITOR, 0},
};
static_assert(sizeof(s_editKinds) / sizeof(s_editKinds[0]) == 21);

// A subset of the client's kinds in the same relative order.
const MapKindEntry s_serverKinds[] = {
    {MAP_KIND_HEADER, 0},
    {MAP_KIND_PARAMS, 0},
    {MAP_KIND_PROPS, MAP_KIND_FLAG_NO_DEPS},
    {MAP_KIND_TERRAIN, MAP_KIND_FLAG_NO_DEPS},
    {MAP_KIND_MISSION, 0},
    {MAP_KIND_PATH, 0},
    {MAP_KIND_LOCATIONS, 0},
    {MAP_KIND_SIGHT, 0},
    {MAP_KIND_PATHENGINE, 0},
};
static_assert(sizeof(s_serverKinds) / sizeof(s_serverKinds[0]) == 9);

// Taking the array by reference lets the compiler deduce N, so the stored kind count cannot drift
// from the list.
template <unsigned N>
constexpr MapTypeInfo TypeRow(const MapKindEntry (&kinds)[N], uint32_t stage, uint32_t riffType) {
    return MapTypeInfo{N, kinds, stage, riffType};
}

// Indexed by map type. Types 1 and 3 share a kind list and differ in stage, raw against bloated;
// only type 0 uses the client container type.
const MapTypeInfo s_typeInfo[] = {
    TypeRow(s_clientKinds, MAP_STAGE_BLOAT, MAP_RIFF_TYPE_CLIENT),
    TypeRow(s_editKinds, MAP_STAGE_RAW, MAP_RIFF_TYPE),
    TypeRow(s_serverKinds, MAP_STAGE_BLOAT, MAP_RIFF_TYPE),
    TypeRow(s_editKinds, MAP_STAGE_BLOAT, MAP_RIFF_TYPE),
};
static_assert(sizeof(s_typeInfo) / sizeof(s_typeInfo[0]) == MAP_TYPES);

const wchar_t* const s_stageText[] = {L"Raw", L"Stripped", L"Bloated"};
static_assert(sizeof(s_stageText) / sizeof(s_stageText[0]) == MAP_STAGES);
const wchar_t* const s_typeText[] = {L"Data", L"Dependencies"};
static_assert(sizeof(s_typeText) / sizeof(s_typeText[0]) == MAP_CHUNK_TYPES);

// Assembles a little-endian value byte by byte, so p needs no alignment: 24 11 87 39 gives
// 0x39871124. Each byte is widened to unsigned before its shift, since a high top byte would not
// fit a signed int.
uint32_t MapfileLoad32(const uint8_t* p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

// A name that names no drive, root or server: it stays below the folder the
// program works in.
bool IsRelativePath(const wchar_t* name) {
    // One leading character settles both cases, as a server path also begins with a slash.
    if (name[0] == L'\\' || name[0] == L'/')
        return false;
    // A colon is refused at any position, not just after a drive letter.
    for (const wchar_t* c = name; *c; ++c) {
        if (*c == L':')
            return false;
    }
    return true;
}

void ReportBadName(const wchar_t* name) {
    wchar_t ref[MAP_FILE_REF_CHARS];
    MapFileRef(name, ref);
    LogMsg(LOG_DIAGNOSTIC, L"MapPath: Invalid filename '%s'", ref);
}

}  // namespace

const MapTypeInfo& MapGetTypeInfo(uint32_t type) {
    ASSERT(type < MAP_TYPES);
    return s_typeInfo[type];
}

const wchar_t* MapGetKindName(uint32_t kind) {
    ASSERT(kind < MAP_KINDS);
    return s_kindInfo[kind].name;
}

float MapGetKindCost(uint32_t kind) {
    ASSERT(kind < MAP_KINDS);
    return s_kindInfo[kind].cost;
}

// Packs the three parts into separate bit fields: kind 2 with chunk type 1 at stage 2 gives
// 0x21000002.
uint32_t MapChunkId(uint32_t baseId, uint32_t chunkType, uint32_t stage) {
    ASSERT(baseId < (1 << TYPE_SHIFT));
    ASSERT(chunkType < MAP_CHUNK_TYPES);
    // The limit is what the four stage bits can hold, not the number of stages in use.
    ASSERT(stage < 16);
    return baseId | chunkType << TYPE_SHIFT | stage << STAGE_SHIFT;
}

void MapFileRef(const wchar_t* fileName, wchar_t out[MAP_FILE_REF_CHARS]) {
    ASSERT(fileName);
    // An id of 0 means the name is no archive path. The name is then passed as an argument, not as
    // the format, so percent signs in it stay plain text.
    if (const uint32_t fileId = ExtractArchiveFileId(fileName, nullptr))
        StrPrintf(out, MAP_FILE_REF_CHARS, L"%#08x", fileId);
    else
        StrPrintf(out, MAP_FILE_REF_CHARS, L"%s", fileName);
}

void MapReportChunk(int severity, const wchar_t* fileName, const wchar_t* problem,
                    const wchar_t* kindName, uint32_t mapStage, uint32_t chunkType) {
    // Both values index the text tables below, so they are checked before the lookup.
    ASSERT_TEXT(mapStage < MAP_STAGES, "mapStage < arrsize(s_stageText)");
    ASSERT_TEXT(chunkType < MAP_CHUNK_TYPES, "chunkType < arrsize(s_typeText)");
    wchar_t ref[MAP_FILE_REF_CHARS];
    MapFileRef(fileName, ref);
    LogMsg(severity, L"Map '%s' %s chunk '%s %s %s'", ref, problem, kindName, s_stageText[mapStage],
           s_typeText[chunkType]);
}

// ---------------------------------------------------------------------------
// Header.

bool MapHeaderCheck(unsigned bytes, const void* data) {
    // The size test comes before the two 4-byte reads. A longer chunk passes, and its extra bytes
    // are ignored.
    if (!data || bytes < MAP_HEADER_BYTES)
        return false;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    if (MapfileLoad32(p) != MAP_HEADER_MAGIC)
        return false;
    const uint32_t version = MapfileLoad32(p + 4);
    if (version != MAP_HEADER_VERSION) {
        LogMsg(LOG_DIAGNOSTIC, L"Map incorrect header version (found %u, expected %u)", version,
               MAP_HEADER_VERSION);
        return false;
    }
    return true;
}

void MapHeaderWrite(TArray<uint8_t>* buffer) {
    MapChunkAppendU32(buffer, MAP_HEADER_MAGIC);
    MapChunkAppendU32(buffer, MAP_HEADER_VERSION);
}

// ---------------------------------------------------------------------------
// Dependency lists.

bool MapDepsNameValid(const wchar_t* mapFileName, const wchar_t* name) {
    ASSERT(mapFileName);
    ASSERT(name);
    const unsigned length = StrLen(name);
    // An empty name would look like the end of the list to code that walks it. The upper limit is
    // the one MapDepsWrite asserts, so a list that was read can be written again.
    if (!length || length > MAP_PATH_MAX_CHARS)
        return false;
    if (ExtractArchiveFileId(name, nullptr))
        return true;
    // A plain file name passes only when the map itself is not an archive path, and only if it is
    // relative.
    return !ExtractArchiveFileId(mapFileName, nullptr) && IsRelativePath(name);
}

bool MapDepsRead(const wchar_t* mapFileName, unsigned bytes, const void* data, TArray<wchar_t>* list) {
    ASSERT(mapFileName);
    ASSERT(list);
    // A chunk of exactly 5 bytes is valid and gives an empty list.
    if (!data || bytes < MAP_DEPS_HEAD_BYTES) {
        LogMsg(LOG_DIAGNOSTIC, L"MapPath: Invalid size");
        return false;
    }
    const uint8_t* p = static_cast<const uint8_t*>(data);
    const uint32_t signature = MapfileLoad32(p);
    if (signature != MAP_DEPS_SIGNATURE && signature != MAP_DEPS_SIGNATURE_OLD) {
        LogMsg(LOG_DIAGNOSTIC, L"MapPath: Invalid signature (expected %x, found %x)", MAP_DEPS_SIGNATURE,
               signature);
        return false;
    }
    if (p[4] != MAP_DEPS_VERSION) {
        LogMsg(LOG_DIAGNOSTIC, L"MapPath: Invalid version (found %u, expected %u)", (unsigned)p[4],
               (unsigned)MAP_DEPS_VERSION);
        return false;
    }

    // The names are 16-bit characters at an odd offset: read them bytewise.
    const uint8_t* text = p + MAP_DEPS_HEAD_BYTES;
    // The division drops an odd last byte: 12 bytes leave 7 after the head, which makes 3
    // characters.
    const unsigned chars = (bytes - MAP_DEPS_HEAD_BYTES) / 2;
    // Names collect in a local array that replaces *list only at the end, so a refusal halfway
    // leaves the caller's list unchanged.
    TArray<wchar_t> names;
    TArray<wchar_t> name;
    unsigned at = 0;
    while (at < chars) {
        unsigned length = 0;
        // The bound is tested before the bytes are read. A character ends the name only when both
        // of its bytes are zero.
        while (at + length < chars && (text[2 * (at + length)] | text[2 * (at + length) + 1]))
            ++length;
        if (at + length == chars)
            break;  // a last name without its terminator is dropped
        name.SetCount(0, length + 1);
        for (unsigned i = 0; i < length; ++i) {
            const uint8_t* c = text + 2 * (at + i);
            name[i] = (wchar_t)(c[0] | c[1] << 8);
        }
        name[length] = 0;
        // One bad name refuses the whole list. Two terminators in a row make an empty name, which
        // is refused too.
        if (!MapDepsNameValid(mapFileName, name.Ptr())) {
            ReportBadName(name.Ptr());
            return false;
        }
        const unsigned start = names.Count();
        names.SetCount(0, start + length + 1);
        for (unsigned i = 0; i <= length; ++i)
            names[start + i] = name[i];
        // Steps over the terminator as well: for "a" and "bc", at goes from 0 to 2 to 5.
        at += length + 1;
    }
    // Adds the empty name that closes the list. With no names the list is a single 0, which
    // MapDepsWrite treats as empty.
    names.Add(0);
    *list = std::move(names);
    return true;
}

void MapDepsWrite(const wchar_t* list, TArray<uint8_t>* buffer) {
    ASSERT(list);
    ASSERT(buffer);
    MapChunkAppendU32(buffer, MAP_DEPS_SIGNATURE);
    buffer->Add(MAP_DEPS_VERSION);
    // The walk stops only at an empty name, so the list must end in two zeros or the loop reads
    // past it.
    for (const wchar_t* name = list; *name; name += StrLen(name) + 1) {
        const unsigned length = StrLen(name);
        ASSERT_TEXT(length <= MAP_PATH_MAX_CHARS, "pathValid");
        // Counting up to and including length writes the terminator too, so "ab" takes 6 bytes.
        for (unsigned i = 0; i <= length; ++i)
            MapChunkAppendU16(buffer, (uint16_t)name[i]);
    }
}
