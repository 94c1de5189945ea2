// The Zones chunk: the import of its Bloated form into a zone set and the
// expansion of its Stripped form into the Bloated one.
//
// Chunk bytes come from outside. Every reader here returns false on data
// outside the format, never asserts on it: besides reads past the end and
// wrong heads, that covers zones of fewer than three vertices, non-finite
// vertices, definition ids that are taken or name no definition, layer file
// counts that do not add up to the record's count, scale variations outside
// 0..0.5, part file indexes beyond the names taken and coverage rectangles
// outside the coverage bytes.
#include <cmath>
#include <cstring>

#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/map/mapchunk.h"
#include "engine/map/zones/zones_int.h"

namespace {

// Atlas size classes 0..15: (width, height) of class k holds 64 * 2^k texels.
const uint32_t s_partSizes[ZONE_PART_SIZE_CLASSES][2] = {
    {8, 8},     {16, 8},    {16, 16},   {32, 16},   {32, 32},     {64, 32},    {64, 64},     {128, 64},
    {128, 128}, {256, 128}, {256, 256}, {512, 256}, {512, 512},   {1024, 512}, {1024, 1024}, {2048, 1024},
};

// The arrays of a definition record, n layers and m files, as they lie in
// the chunk (unaligned).
struct DefArrays {
    const uint8_t* cls;
    const uint8_t* radius;
    const uint8_t* clearance;
    const uint8_t* density;
    const uint8_t* scaleVariation;
    const uint8_t* pattern;
    const uint8_t* files;
    const uint8_t* probability;
    const uint8_t* flags;
};

// A layer takes six 4-byte values and one pattern byte, a file two 4-byte values: 2 layers and 3
// files make 50 + 24 = 74 bytes. The 64-bit sum cannot wrap for any 32-bit counts, so callers can
// compare it with the bytes left.
uint64_t DefArrayBytes(uint32_t n, uint32_t m) {
    return (uint64_t)n * 25 + (uint64_t)m * 8;
}

// Copies the bytes out instead of casting the pointer, since the data may be unaligned: the
// one-byte pattern entries shift whatever follows them.
uint32_t Word(const uint8_t* at, uint32_t index) {
    uint32_t value;
    std::memcpy(&value, at + 4 * (size_t)index, 4);
    return value;
}

float Float(const uint8_t* at, uint32_t index) {
    float value;
    std::memcpy(&value, at + 4 * (size_t)index, 4);
    return value;
}

// Points the arrays at data (DefArrayBytes(n, m) bytes, already bounds
// checked) and checks what the format promises of them: the layer file
// counts add up to m, the scale variations lie in 0..0.5.
bool SplitDefArrays(const uint8_t* data, uint32_t n, uint32_t m, DefArrays* out) {
    out->cls = data;
    out->radius = out->cls + 4 * (size_t)n;
    out->clearance = out->radius + 4 * (size_t)n;
    out->density = out->clearance + 4 * (size_t)n;
    out->scaleVariation = out->density + 4 * (size_t)n;
    out->pattern = out->scaleVariation + 4 * (size_t)n;
    // The pattern array has one byte per layer, so the step here is n and not 4 * n.
    out->files = out->pattern + n;
    out->probability = out->files + 4 * (size_t)n;
    out->flags = out->probability + 4 * (size_t)m;
    // Summed in 64 bits, so that large file counts cannot wrap round to m.
    uint64_t sum = 0;
    for (uint32_t i = 0; i < n; ++i) {
        sum += Word(out->files, i);
        const float variation = Float(out->scaleVariation, i);
        // Written as a negated range test so that NaN, which fails both comparisons, is refused
        // too.
        if (!(variation >= 0.0f && variation <= 0.5f))
            return false;
    }
    return sum == m;
}

// Replaces the contents of out, so one vector can serve a whole loop of zones. A count of 0
// succeeds with an empty vector; the callers apply the minimum vertex count themselves.
bool ReadVertices(const uint8_t** cursor, const uint8_t* end, uint32_t count,
                  std::vector<ZoneVertex>* out) {
    const uint8_t* data;
    if (!MapChunkReadArray(cursor, end, count, sizeof(ZoneVertex), &data))
        return false;
    out->resize(count);
    if (count)
        std::memcpy(out->data(), data, (size_t)count * sizeof(ZoneVertex));
    for (const ZoneVertex& v : *out)
        if (!std::isfinite(v.x) || !std::isfinite(v.y))
            return false;
    return true;
}

// ---------------------------------------------------------------------------
// Import.

struct ImportState {
    Zones* zones;
    const uint8_t* cursor;
    const uint8_t* end;
    // Names lie one after another, each with its terminating 0, and an empty name ends the list.
    const wchar_t* deps;                // the next name of the dependency list
    // Pointers into the dependency list, in file order across all definitions. If the first
    // definition has 2 files, the second one's names start at index 2, and the parts record uses
    // these running indexes.
    std::vector<const wchar_t*> names;  // names taken so far
};

bool ImportHeader(ImportState* s) {
    uint32_t magic, version;
    return MapChunkReadU32(&s->cursor, s->end, &magic) && MapChunkReadU32(&s->cursor, s->end, &version) &&
           magic == ZONES_MAGIC && version == ZONES_VERSION;
}

// Each definition consumes its arrays from the chunk and one dependency name per file, so the
// order of definitions decides which names they get. Definitions created before a failure stay in
// the set.
bool ImportDefs(ImportState* s) {
    uint32_t count;
    if (!MapChunkRead(MAP_STAGE_BLOAT, &s->cursor, s->end, ZONES_RECORD_DEFS, nullptr) ||
        !MapChunkReadU32(&s->cursor, s->end, &count))
        return false;
    for (uint32_t d = 0; d < count; ++d) {
        uint32_t id, n, m;
        if (!MapChunkReadU32(&s->cursor, s->end, &id) || !MapChunkReadU32(&s->cursor, s->end, &n) ||
            !MapChunkReadU32(&s->cursor, s->end, &m))
            return false;
        const uint64_t arrayBytes = DefArrayBytes(n, m);
        // Has to come before SplitDefArrays, which gets no end pointer. It also bounds n and m by
        // the bytes present before the vectors below are sized from them.
        if (arrayBytes > (uint64_t)(s->end - s->cursor))
            return false;
        DefArrays a;
        if (!SplitDefArrays(s->cursor, n, m, &a))
            return false;
        s->cursor += arrayBytes;
        // Id 0 takes the next id after the table's end (no id is free yet).
        if (id >= ZONE_DEF_ID_LIMIT || ZoneDefFind(s->zones, id) ||
            (!id && s->zones->defArray.size() >= ZONE_DEF_ID_LIMIT))
            return false;
        // Aligned copies of the arrays, and the next m names.
        std::vector<uint32_t> cls(n), files(n), flags(m);
        std::vector<float> radius(n), clearance(n), density(n), variation(n), probability(m);
        std::vector<uint8_t> pattern(a.pattern, a.pattern + n);
        for (uint32_t i = 0; i < n; ++i) {
            cls[i] = Word(a.cls, i);
            files[i] = Word(a.files, i);
            radius[i] = Float(a.radius, i);
            clearance[i] = Float(a.clearance, i);
            density[i] = Float(a.density, i);
            variation[i] = Float(a.scaleVariation, i);
        }
        std::vector<const wchar_t*> names(m);
        for (uint32_t i = 0; i < m; ++i) {
            probability[i] = Float(a.probability, i);
            flags[i] = Word(a.flags, i);
            // A missing list, or one that ends before every file has its name, refuses the chunk.
            if (!s->deps || !*s->deps)
                return false;
            names[i] = s->deps;
            s->names.push_back(s->deps);
            s->deps += StrLen(s->deps) + 1;
        }
        const ZoneDefRecord record = {n,
                                      m,
                                      cls.data(),
                                      radius.data(),
                                      clearance.data(),
                                      density.data(),
                                      variation.data(),
                                      pattern.data(),
                                      files.data(),
                                      probability.data(),
                                      flags.data(),
                                      names.data()};
        ZoneDefCreate(s->zones, id, nullptr, record);
    }
    return true;
}

// Relies on the names ImportDefs collected, so it has to run after it. A count of 0 ends the
// record at once, with no arrays behind it.
bool ImportParts(ImportState* s) {
    uint8_t count;
    if (!MapChunkRead(MAP_STAGE_BLOAT, &s->cursor, s->end, ZONES_RECORD_PARTS, nullptr) ||
        !MapChunkReadU8(&s->cursor, s->end, &count))
        return false;
    if (!count)
        return true;
    const uint8_t* indexes;
    const uint8_t* classes;
    // Two size classes share a byte, so an odd count rounds up: 5 parts take 3 bytes.
    if (!MapChunkReadArray(&s->cursor, s->end, count, 4, &indexes) ||
        !MapChunkReadArray(&s->cursor, s->end, (count + 1u) / 2, 1, &classes))
        return false;
    std::vector<const wchar_t*> names(count);
    std::vector<uint32_t> sizes(2 * (size_t)count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t index = Word(indexes, i);
        if (index >= s->names.size())
            return false;
        names[i] = s->names[index];
        // Even parts use the low four bits, odd parts the high four. Byte 0x42 gives part 0 class
        // 2, which is 16 x 16, and part 1 class 4, which is 32 x 32. The mask keeps the class
        // within the 16 rows of the size table.
        const uint32_t cls = (classes[i / 2] >> (4 * (i % 2))) & 0xF;
        sizes[2 * i] = s_partSizes[cls][0];
        sizes[2 * i + 1] = s_partSizes[cls][1];
    }
    // The flat vector holds width and height in turn, which the cast presents as pairs.
    ZoneModelsRegisterParts(s->zones, count, names.data(), reinterpret_cast<const uint32_t(*)[2]>(sizes.data()));
    return true;
}

// Needs the definitions in place, because a zone's nonzero definition id is looked up here. The
// coverage rectangles are only stored at this point; ImportCoverage checks them once the bytes
// they refer to are loaded.
bool ImportZones(ImportState* s) {
    uint32_t count;
    if (!MapChunkRead(MAP_STAGE_BLOAT, &s->cursor, s->end, ZONES_RECORD_ZONES, nullptr) ||
        !MapChunkReadU32(&s->cursor, s->end, &count))
        return false;
    std::vector<ZoneVertex> vertices;
    for (uint32_t z = 0; z < count; ++z) {
        uint32_t defId, vertexCount, coverageOffset;
        uint8_t seed;
        float altitude;
        int32_t coverage[4];
        if (!MapChunkReadU32(&s->cursor, s->end, &defId) || !MapChunkReadU8(&s->cursor, s->end, &seed) ||
            !MapChunkReadF32(&s->cursor, s->end, &altitude) || !MapChunkReadU32(&s->cursor, s->end, &vertexCount) ||
            !ReadVertices(&s->cursor, s->end, vertexCount, &vertices) ||
            !MapChunkReadU32(&s->cursor, s->end, &coverageOffset))
            return false;
        // The rectangle's values are signed but stored as plain 32-bit words, so their bits are
        // read in unchanged.
        for (int32_t& v : coverage)
            if (!MapChunkReadU32(&s->cursor, s->end, reinterpret_cast<uint32_t*>(&v)))
                return false;
        // Too many vertices drop the one zone and not the chunk. The test stands after all of the
        // zone's fields have been read, so the cursor is already at the next zone when the loop
        // continues.
        if (vertexCount > ZONE_MAX_VERTICES) {
            LogMsg(LOG_DIAGNOSTIC, L"Zone vertex count exceeded 100");
            continue;
        }
        // Id 0 means a zone without a definition and is not looked up; any other id must name an
        // existing one.
        if (vertexCount < ZONE_MIN_VERTICES || (defId && !ZoneDefFind(s->zones, defId)))
            return false;
        // Rounds to whole units with halves away from zero, so -2.5 becomes -3.
        altitude = std::round(altitude);
        Zone* zone = ZoneCreate(s->zones, defId, vertexCount, vertices.data(), seed, altitude, coverageOffset,
                                coverage);
        ZoneInsertPartition(s->zones, zone);
    }
    ZoneListCompact(s->zones);
    return true;
}

// The length of the bytes comes from the record's head. They must be set before the loop, since
// each zone's offset and rectangle are tested against them.
bool ImportCoverage(ImportState* s) {
    uint32_t bytes;
    const uint8_t* data;
    if (!MapChunkRead(MAP_STAGE_BLOAT, &s->cursor, s->end, ZONES_RECORD_COVERAGE, &bytes) ||
        !MapChunkReadArray(&s->cursor, s->end, bytes, 1, &data))
        return false;
    ZoneCoverageSet(s->zones, bytes, data);
    // Coverage tests read the rasters the zones name.
    for (const Zone* zone : s->zones->zones)
        if (!ZoneCoverageValid(s->zones, zone))
            return false;
    return true;
}

bool ImportEnd(ImportState* s) {
    return MapChunkRead(MAP_STAGE_BLOAT, &s->cursor, s->end, ZONES_RECORD_END, nullptr);
}

// ---------------------------------------------------------------------------
// Expansion.

struct BloatState {
    // A working set: BloatZones creates the zones in it so that their coverage is computed, then
    // writes them from there.
    Zones* zones;
    const uint8_t* cursor;
    const uint8_t* end;
    TArray<uint8_t>* target;
};

// Reads past the word that follows the tag of the definition and zone records; its value is not
// used.
bool SkipWord(BloatState* s) {
    uint32_t unused;
    return MapChunkReadU32(&s->cursor, s->end, &unused);
}

bool ReadTag(BloatState* s, uint32_t tag) {
    return MapChunkRead(MAP_STAGE_STRIP, &s->cursor, s->end, tag, nullptr);
}

// The Stripped form stores its version in one byte, the Bloated form in four, so the head grows
// from 5 to 8 bytes.
bool BloatHeader(BloatState* s) {
    uint32_t magic;
    uint8_t version;
    if (!MapChunkReadU32(&s->cursor, s->end, &magic) || !MapChunkReadU8(&s->cursor, s->end, &version) ||
        magic != ZONES_MAGIC || version != ZONES_VERSION)
        return false;
    MapChunkAppendU32(s->target, ZONES_MAGIC);
    MapChunkAppendU32(s->target, ZONES_VERSION);
    return true;
}

// Copies ids, counts and arrays but drops each name, which ImportDefs does not read. No definition
// is created here, so ids that are taken are only noticed by the import.
bool BloatDefs(BloatState* s) {
    uint32_t count;
    if (!ReadTag(s, ZONES_RECORD_DEFS) || !SkipWord(s) || !MapChunkReadU32(&s->cursor, s->end, &count))
        return false;
    unsigned sizePos;
    // The size is unknown until the last definition is written, so 0 goes in now and the position
    // is kept for MapChunkEnd.
    MapChunkWrite(MAP_STAGE_BLOAT, ZONES_RECORD_DEFS, 0, &sizePos, s->target);
    MapChunkAppendU32(s->target, count);
    for (uint32_t d = 0; d < count; ++d) {
        uint32_t id, n, m;
        if (!MapChunkReadU32(&s->cursor, s->end, &id))
            return false;
        // The name: UTF-16 up to its terminating 0.
        for (;;) {
            uint16_t unit;
            if (!MapChunkReadU16(&s->cursor, s->end, &unit))
                return false;
            if (!unit)
                break;
        }
        if (!MapChunkReadU32(&s->cursor, s->end, &n) || !MapChunkReadU32(&s->cursor, s->end, &m))
            return false;
        const uint64_t arrayBytes = DefArrayBytes(n, m);
        // Arrays that would use up the remaining bytes exactly are refused as well, since further
        // records have to follow.
        if (arrayBytes >= (uint64_t)(s->end - s->cursor))
            return false;
        DefArrays a;
        // Called for its checks alone: the arrays are then copied as one block, so their layout is
        // the same in both forms.
        if (!SplitDefArrays(s->cursor, n, m, &a))
            return false;
        MapChunkAppendU32(s->target, id);
        MapChunkAppendU32(s->target, n);
        MapChunkAppendU32(s->target, m);
        MapChunkAppend(s->target, s->cursor, (unsigned)arrayBytes);
        s->cursor += arrayBytes;
    }
    MapChunkEnd(MAP_STAGE_BLOAT, sizePos, s->target);
    return true;
}

// One sized record, copied unchanged.
bool BloatCopy(BloatState* s) {
    // Kept from before the skip, so the copy includes the record's head. This serves the parts
    // record and, at the end, the closing record.
    const uint8_t* start = s->cursor;
    if (!MapChunkSkip(MAP_STAGE_BLOAT, &s->cursor, s->end))
        return false;
    MapChunkAppend(s->target, start, (unsigned)(s->cursor - start));
    return true;
}

// Works in two passes: the first creates all zones from the chunk, the second writes them with
// their computed coverage. The set must hold no zones on entry, because the second pass writes
// every zone in it while the count comes from the chunk.
bool BloatZones(BloatState* s) {
    uint32_t count;
    if (!ReadTag(s, ZONES_RECORD_ZONES) || !SkipWord(s) || !MapChunkReadU32(&s->cursor, s->end, &count))
        return false;
    MapChunkWrite(MAP_STAGE_BLOAT, ZONES_RECORD_ZONES, 4, nullptr, s->target);
    MapChunkAppendU32(s->target, count);
    std::vector<ZoneVertex> vertices;
    const int32_t noRect[4] = {0, 0, 0, 0};
    for (uint32_t z = 0; z < count; ++z) {
        uint32_t defId, vertexCount;
        uint8_t seed;
        uint16_t altitude;
        if (!MapChunkReadU32(&s->cursor, s->end, &defId) || !MapChunkReadU8(&s->cursor, s->end, &seed) ||
            !MapChunkReadU16(&s->cursor, s->end, &altitude) ||
            !MapChunkReadU32(&s->cursor, s->end, &vertexCount) ||
            !ReadVertices(&s->cursor, s->end, vertexCount, &vertices) || vertexCount < ZONE_MIN_VERTICES)
            return false;
        // Created without its definition: the writer keeps the stored id.
        Zone* zone = ZoneCreate(s->zones, 0, vertexCount, vertices.data(), seed,
                                (float)altitude * ZONE_ALTITUDE_STEP - ZONE_ALTITUDE_BASE,
                                ZONE_COVERAGE_COMPUTE, noRect);
        // Put in after creation because the working set has no definitions that the id could refer
        // to.
        zone->defId = defId;
    }
    ZoneListCompact(s->zones);
    // The fields go out in the order in which ImportZones reads them, so a change on one side
    // needs the same change on the other.
    for (const Zone* zone : s->zones->zones) {
        MapChunkAppendU32(s->target, zone->defId);
        s->target->Add((uint8_t)zone->seed);
        MapChunkAppend(s->target, &zone->altitude, 4);
        MapChunkAppendU32(s->target, zone->vertexCount);
        MapChunkAppend(s->target, s->zones->vertices.Ptr() + zone->firstVertex,
                       zone->vertexCount * (unsigned)sizeof(ZoneVertex));
        MapChunkAppendU32(s->target, zone->coverageOffset);
        for (int32_t v : zone->coverage)
            MapChunkAppendU32(s->target, (uint32_t)v);
    }
    return true;
}

// Takes nothing from the Stripped chunk: the bytes are those gathered in the set while BloatZones
// created its zones, so it has to run after that.
bool BloatCoverage(BloatState* s) {
    const TArray<uint8_t>& coverage = s->zones->coverage;
    MapChunkWrite(MAP_STAGE_BLOAT, ZONES_RECORD_COVERAGE, coverage.Count(), nullptr, s->target);
    MapChunkAppend(s->target, coverage.Ptr(), coverage.Count());
    return true;
}

}  // namespace

// The steps follow the record order and depend on it: parts need the names taken by the
// definitions, zones need the definitions, and coverage needs the zones. The first failure stops
// the chain, and what earlier steps added remains in the set, so after false the caller holds a
// partly filled one.
bool IZonesImportData(Zones* zones, unsigned bytes, const uint8_t* data, const wchar_t* deps) {
    ImportState s = {zones, data, data ? data + bytes : nullptr, deps, {}};
    if (!data)
        return false;
    return ImportHeader(&s) && ImportDefs(&s) && ImportParts(&s) && ImportZones(&s) && ImportCoverage(&s) &&
           ImportEnd(&s);
}

// Appends to the target as it goes, so after false it may already hold the beginning of a chunk
// and must not be used as one.
bool IZonesBloatData(Zones* zones, unsigned bytes, const uint8_t* data, TArray<uint8_t>* target) {
    if (!data)
        return false;
    BloatState s = {zones, data, data + bytes, target};
    return BloatHeader(&s) && BloatDefs(&s) && BloatCopy(&s) && BloatZones(&s) && BloatCoverage(&s) &&
           BloatCopy(&s);
}
