// Environment records: the defaults, the name pool and the chunk import.
#include <atomic>
#include <cmath>
#include <cstring>
#include <cwctype>
#include <memory>
#include <string>
#include <unordered_map>

#include "base/os/oserr.h"
#include "engine/map/environment/envdata.h"

namespace {

constexpr uint32_t MAGIC = 0x92991030;
constexpr float ANGLE = 0.024543693f;  // 2 pi / 256
constexpr float ENV_RECORD_HALF_PI = 1.5707963705f;
constexpr float TURN = 6.2831855f;
// A row stores this index when it has no name; Name turns it into a null pointer instead of
// looking it up.
constexpr uint16_t ENV_RECORD_NO_NAME = 0xFFFF;

// Fields that are not assigned here, the texture names among them, keep the values that
// EnvValues{} gives them.
EnvValues MakeDefaults() {
    EnvValues v{};
    v.overrideFlags = 0xFFFFFFFF;
    v.cloudOpacity = 1.0f;
    v.cloudAltitude = 1600.0f;
    v.cloudTiling = 4.0f;
    v.cloudScrollSpeed = 0.5f;
    v.tintWeight = 1.0f;
    v.tintColor = {0xFF, 0xFF, 0xFF};
    v.fogColor = {0x80, 0x80, 0x60};
    v.fogStart = 5000.0f;
    v.fogEnd = 15000.0f;
    v.hazeStart = -1000.0f;
    v.hazeEnd = -1000.0f;
    v.ambientColor = {0xFF, 0xC8, 0xC8};
    v.ambientIntensity = 0.7f;
    v.sunColor = {0x80, 0xFF, 0xFF};
    v.sunIntensity = 0.8f;
    v.sunAngle = 0.78539816f;
    v.skyDomeScale = 1.0f;
    v.waterMode = 1;
    v.waterFlags = 7;
    const float water[9] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.5f, 0.0f, 0.5f};
    std::memcpy(v.waterValues, water, sizeof water);
    v.waterColor1 = 0xC080B0D0;
    v.waterColor2 = 0x60808080;
    return v;
}

// --- Name pool ---------------------------------------------------------------

struct PoolEntry {
    // Callers hold the c_str() of this string and byText is keyed by it, so the text must not
    // change once the entry is in the pool.
    std::wstring text;
    // Counts the acquires that have not been released yet; the entry is deleted when the count
    // goes from 1 to 0.
    std::atomic<uint32_t> refs{0};
};

// Two indexes over the same entries. Acquiring looks up the lower-cased spelling in byKey, while
// releasing and counting look up the address of the pooled text in byText. An entry has to be
// added to and removed from both together, or one map would keep a dangling pointer.
struct Pool {
    std::unordered_map<std::wstring, PoolEntry*> byKey;
    std::unordered_map<const wchar_t*, PoolEntry*> byText;
};

Pool& NamePool() {
    static Pool* pool = new Pool;  // lives for the process
    return *pool;
}

// Folds case so that names differing only in case share one entry: "Sky.tga" and "SKY.TGA" both
// give "sky.tga".
std::wstring KeyOf(const wchar_t* name) {
    std::wstring key(name);
    for (wchar_t& c : key)
        c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return key;
}

// --- Chunk reading -------------------------------------------------------------

struct Reader {
    const uint8_t* data;
    size_t size;
    // Stays at or below size, because the read position moves only after a check against Left();
    // otherwise the subtraction in Left() would wrap to a huge value.
    size_t pos;

    size_t Left() const { return size - pos; }
    // Consumes the byte only on a match, so a caller can probe for an optional section and leave
    // the position where it was.
    bool Tag(uint8_t tag) {
        if (Left() < 1 || data[pos] != tag)
            return false;
        ++pos;
        return true;
    }
    bool U16(uint16_t* out) {
        if (Left() < 2)
            return false;
        *out = static_cast<uint16_t>(data[pos] | data[pos + 1] << 8);
        pos += 2;
        return true;
    }
};

// Does no bounds check of its own; callers make sure the bytes are there before they decode. The
// low byte comes first, so the bytes 34 12 give 0x1234.
uint16_t Get16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

uint32_t Get32(const uint8_t* p) {
    // The bytes are widened to unsigned before the shift, since a top byte of 0x80 or more shifted
    // by 24 would not fit a signed int.
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

float GetFloat(const uint8_t* p) {
    const uint32_t bits = Get32(p);
    float f;
    // Copying the bits avoids reading the integer through a float pointer, which the aliasing
    // rules forbid.
    std::memcpy(&f, &bits, 4);
    return f;
}

EnvBgr GetBgr(const uint8_t* p) {
    return {p[0], p[1], p[2]};
}

// A view into the chunk's own bytes rather than a copy, so the chunk must stay in memory until the
// import ends.
struct Table {
    const uint8_t* rows = nullptr;
    uint32_t count = 0;
};

// Bytes per row, indexed by table tag. The entry for table 5 is not used for reading: its rows are
// 15 or 16 bytes long, as held in Import::skyRow.
constexpr uint32_t ROW_SIZE[8] = {10, 6, 19, 8, 2, 15, 57, 4};

// State shared by the section readers. EnvImportData fills it by position, so the order of the
// fields matters.
struct Import {
    Reader in;
    Table tables[8];
    uint32_t skyRow = 15;
    // Pointers into the caller's name list, not owned here. Rows refer to them by position, and
    // Decode swaps them for pooled names.
    std::vector<const wchar_t*> names;
    // The environment being built; EnvImportData returns it on success and frees it on failure.
    Environment* env;
};

// Returns false only for an index past the end of the list. The "no name" index counts as success
// and gives null.
bool Name(const Import& im, uint16_t index, const wchar_t** out) {
    if (index == ENV_RECORD_NO_NAME) {
        *out = nullptr;
        return true;
    }
    if (index >= im.names.size())
        return false;
    *out = im.names[index];
    return true;
}

// Fills a record's parts from its eight row indices; names are still the
// list's strings.
bool Decode(const Import& im, const uint8_t* indices, EnvValues* out) {
    // Work goes into a copy, so a failed decode leaves *out untouched, without list pointers that
    // were never acquired and that a later release would not find in the pool. Fields not stored
    // in the rows, such as the sun angle and the centre, carry over from *out.
    EnvValues local = *out;
    EnvValues* v = &local;
    uint16_t index[8];
    for (int i = 0; i < 8; ++i) {
        index[i] = Get16(indices + 2 * i);
        // Checked for all eight tables before any row is read, so the row pointers below stay
        // inside their tables.
        if (index[i] >= im.tables[i].count)
            return false;
    }
    const uint8_t* row = im.tables[0].rows + size_t(index[0]) * ROW_SIZE[0];
    // Bytes become fractions by dividing by 256, so 128 gives 0.5 and the largest value, 255,
    // gives about 0.996 and not 1.
    v->cloudOpacity = row[0] / 256.0f;
    v->cloudFade = row[1] / 256.0f;
    v->cloudAltitude = static_cast<float>(Get32(row + 2));
    // Maps the byte to a tiling from 1 up to just under 16: 0 gives 1, 128 gives 8.5.
    v->cloudTiling = 1.0f + row[6] * 15.0f / 256.0f;
    v->cloudScrollSpeed = row[7] / 256.0f;
    if (!Name(im, Get16(row + 8), &v->cloudTexture))
        return false;

    row = im.tables[1].rows + size_t(index[1]) * ROW_SIZE[1];
    v->saturation = row[0] / 256.0f;
    v->tintWeight = row[1] / 256.0f;
    v->tintValue = row[2] / 256.0f;
    v->tintColor = GetBgr(row + 3);

    row = im.tables[2].rows + size_t(index[2]) * ROW_SIZE[2];
    v->fogColor = GetBgr(row);
    v->fogStart = static_cast<float>(Get32(row + 3));
    v->fogEnd = static_cast<float>(Get32(row + 7));
    // Unlike the fog distances above, these are read as signed, so a haze distance can be
    // negative.
    v->hazeStart = static_cast<float>(static_cast<int32_t>(Get32(row + 11)));
    v->hazeEnd = static_cast<float>(static_cast<int32_t>(Get32(row + 15)));

    row = im.tables[3].rows + size_t(index[3]) * ROW_SIZE[3];
    v->ambientColor = GetBgr(row);
    v->ambientIntensity = row[3] / 256.0f;
    v->sunColor = GetBgr(row + 4);
    v->sunIntensity = row[7] / 256.0f;

    row = im.tables[4].rows + size_t(index[4]) * ROW_SIZE[4];
    if (!Name(im, Get16(row), &v->auxName))
        return false;

    // Steps by skyRow and not by ROW_SIZE[5]; with 16-byte rows the table's 15 would land in the
    // wrong row from index 1 on.
    row = im.tables[5].rows + size_t(index[5]) * im.skyRow;
    v->skyDomeScale = row[0] / 256.0f;
    if (!Name(im, Get16(row + 1), &v->skyTexture0) || !Name(im, Get16(row + 3), &v->skyTexture1) ||
        !Name(im, Get16(row + 5), &v->skyTexture2) || !Name(im, Get16(row + 7), &v->sunTexture))
        return false;
    v->skyHazeDistance = row[9] / 256.0f;
    // Maps 16 bits to a signed speed from -1 to just below 1: 0 gives -1, 0x8000 gives 0 and
    // 0xC000 gives 0.5.
    v->skyScroll1 = Get16(row + 10) / 32768.0f - 1.0f;
    v->skyScroll2 = Get16(row + 12) / 32768.0f - 1.0f;
    v->sunSize = row[14] / 256.0f;
    // The sixteenth byte exists only in the longer row form; reading it from a 15-byte row would
    // take the first byte of the next row.
    v->skyHazeOffset = im.skyRow == 16 ? row[15] / 256.0f : 0.0f;

    row = im.tables[6].rows + size_t(index[6]) * ROW_SIZE[6];
    if (row[0] > 3)
        return false;
    v->waterMode = row[0];
    // Keeps the low three bits and drops the rest.
    v->waterFlags = Get32(row + 1) & 7;
    v->waterLevel = GetFloat(row + 5);
    for (int i = 0; i < 9; ++i)
        v->waterValues[i] = GetFloat(row + 9 + 4 * i);
    v->waterColor1 = Get32(row + 45);
    v->waterColor2 = Get32(row + 49);
    if (!Name(im, Get16(row + 53), &v->waterTexture1) || !Name(im, Get16(row + 55), &v->waterTexture2))
        return false;

    row = im.tables[7].rows + size_t(index[7]) * ROW_SIZE[7];
    v->windAzimuth = row[0] * ANGLE;
    float elevation = row[1] * ANGLE;
    // Turns an angle past a quarter turn into a negative one: byte 64 stays at 1.571, while byte
    // 192 is 4.712 and becomes -1.571.
    if (elevation > ENV_RECORD_HALF_PI)
        elevation -= TURN;
    v->windElevation = elevation;
    v->windGust = row[2] / 256.0f;
    v->windSpeed = row[3] * 1000.0f / 256.0f;

    // In the same order as the tables, so BIT[i] belongs to the part read from table i.
    static constexpr uint32_t BIT[8] = {ENV_PART_CLOUD, ENV_PART_GRADE, ENV_PART_FOG,   ENV_PART_LIGHT,
                                        ENV_PART_AUX,   ENV_PART_SKY,   ENV_PART_WATER, ENV_PART_WIND};
    v->overrideFlags = 0;
    // Row 0 does not count as an override. Indices {0, 0, 3, 0, 0, 1, 0, 0} set just the fog and
    // sky bits.
    for (int i = 0; i < 8; ++i)
        if (index[i] != 0)
            v->overrideFlags |= BIT[i];
    // Comes after the last check that can fail, so no early return leaves references behind.
    EnvRecordAcquireNames(v);
    *out = local;
    return true;
}

// Checks that all rows fit into the remaining bytes, then records where they start and skips them.
// The rows are decoded later, when a record refers to them.
bool ReadTable(Import& im, uint8_t tag) {
    uint16_t count;
    if (!im.in.Tag(tag) || !im.in.U16(&count))
        return false;
    const size_t rowSize = tag == 5 ? im.skyRow : ROW_SIZE[tag];
    if (size_t(count) * rowSize > im.in.Left())
        return false;
    im.tables[tag].rows = im.in.data + im.in.pos;
    im.tables[tag].count = count;
    im.in.pos += size_t(count) * rowSize;
    return true;
}

bool ReadGlobal(Import& im) {
    if (!im.in.Tag(8) || im.in.Left() < 17)
        return false;
    // Seventeen bytes: eight 16-bit row indices, then the sun angle as one byte.
    const uint8_t* p = im.in.data + im.in.pos;
    EnvValues& v = im.env->global.v;
    if (!Decode(im, p, &v))
        return false;
    im.env->global.index = -1;
    // Stored for the global record alone; regions get it through the copy made in ReadRegions,
    // which is why the global record has to be read first.
    v.sunAngle = p[16] * ANGLE;
    im.in.pos += 17;
    return true;
}

bool ReadRegions(Import& im) {
    uint16_t count;
    if (!im.in.Tag(9) || !im.in.U16(&count))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        if (im.in.Left() < 32)
            return false;
        const uint8_t* p = im.in.data + im.in.pos;
        EnvRecord* region = new EnvRecord;
        // Handed to the environment before anything can fail, so FreeEnvironment also deletes a
        // region whose decode fails.
        im.env->regions.push_back(region);
        region->index = static_cast<int32_t>(im.env->regions.size() - 1);
        region->v = im.env->global.v;
        // The copy holds the global record's names unacquired until the
        // region's own names replace them.
        EnvValues& v = region->v;
        // Without this, a failed decode would leave the global record's names here, and
        // FreeEnvironment would release them once more than they were acquired.
        v.cloudTexture = v.auxName = v.sunTexture = v.skyTexture0 = v.skyTexture1 = v.skyTexture2 = nullptr;
        v.waterTexture1 = v.waterTexture2 = nullptr;
        v.centerX = static_cast<float>(static_cast<int32_t>(Get32(p + 16)));
        v.centerY = static_cast<float>(static_cast<int32_t>(Get32(p + 20)));
        const float inner = static_cast<float>(Get32(p + 24));
        const float outer = static_cast<float>(Get32(p + 28));
        // Radii are kept squared: a stored 300 becomes 90000.
        v.innerRadiusSq = inner * inner;
        v.outerRadiusSq = outer * outer;
        if (!Decode(im, p, &v))
            return false;
        im.in.pos += 32;
    }
    return true;
}

bool ReadTags(Import& im) {
    uint16_t count;
    if (!im.in.Tag(11) || !im.in.U16(&count))
        return false;
    if (size_t(count) * 5 > im.in.Left())
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* p = im.in.data + im.in.pos;
        const uint16_t index = Get16(p + 2);
        EnvRecord* record;
        if (index == 0xFFFF) {
            record = &im.env->global;
        } else if (index < im.env->regions.size()) {
            // Regions must have been read already, because the index is checked against the list
            // as it stands.
            record = im.env->regions[index];
        } else {
            return false;
        }
        // The environment owns the tag and the record merely points to it. If several tags name
        // the same record, all stay in the list and the record keeps the last.
        EnvTag* tag = new EnvTag{Get16(p), index == 0xFFFF ? -1 : int32_t(index), p[4] & 1u};
        im.env->tags.push_back(tag);
        record->tag = tag;
        im.in.pos += 5;
    }
    return true;
}

bool ReadPolygons(Import& im) {
    // This section is optional. Tag leaves a different byte unread, so the end marker can still be
    // matched by EnvImportData.
    if (!im.in.Tag(12))
        return true;
    uint16_t count;
    if (!im.in.U16(&count))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        if (im.in.Left() < 3)
            return false;
        const uint8_t* p = im.in.data + im.in.pos;
        const uint32_t n = p[0];
        const uint16_t index = Get16(p + 1);
        // Fewer than three points make no polygon (and none a 0/0 centre).
        if (n < 3 || size_t(n) * 8 > im.in.Left() - 3 || index >= im.env->regions.size())
            return false;
        EnvRecord* region = im.env->regions[index];
        // Points are appended, so a second polygon for the same region adds to the first, and the
        // centre and radius below cover both.
        for (uint32_t k = 0; k < n; ++k)
            region->points.push_back({GetFloat(p + 3 + 8 * k), GetFloat(p + 7 + 8 * k)});
        double sx = 0, sy = 0;
        for (const MathVec2& q : region->points) {
            sx += q.x;
            sy += q.y;
        }
        const float cx = static_cast<float>(sx / region->points.size());
        const float cy = static_cast<float>(sy / region->points.size());
        float largest = 0;
        for (const MathVec2& q : region->points) {
            const float dx = q.x - cx, dy = q.y - cy;
            const float d2 = dx * dx + dy * dy;
            if (d2 > largest)
                largest = d2;
        }
        // Replaces the centre and outer radius read with the region; the inner radius stays. The
        // square (0,0), (10,0), (10,10), (0,10) gives centre (5,5) and a squared radius of 50.
        region->v.centerX = cx;
        region->v.centerY = cy;
        region->v.outerRadiusSq = largest;
        im.in.pos += 3 + size_t(n) * 8;
    }
    return true;
}

// Also works on a partly built environment, since a null name is ignored on release. Names must be
// released before their record is deleted.
void FreeEnvironment(Environment* env) {
    for (EnvTag* tag : env->tags)
        delete tag;
    EnvRecordReleaseNames(&env->global.v);
    for (EnvRecord* region : env->regions) {
        EnvRecordReleaseNames(&region->v);
        delete region;
    }
    delete env;
}

}  // namespace

const EnvValues& EnvDefaultValues() {
    static const EnvValues defaults = MakeDefaults();
    return defaults;
}

// The order of the values must match the field order of EnvLightValues.
EnvLightValues EnvLightValuesOf(const EnvValues& v) {
    return {v.ambientColor, v.ambientIntensity, v.sunColor, v.sunIntensity, v.sunAngle};
}

// Returns the pool's own copy of the name and adds one reference, which the caller gives back
// through EnvNameRelease with that same pointer. The first spelling acquired is the one returned
// for as long as the entry lives.
const wchar_t* EnvNameAcquire(const wchar_t* name) {
    if (!name)
        return nullptr;
    Pool& pool = NamePool();
    const std::wstring key = KeyOf(name);
    auto found = pool.byKey.find(key);
    PoolEntry* entry;
    if (found != pool.byKey.end()) {
        entry = found->second;
    } else {
        entry = new PoolEntry;
        entry->text = name;
        pool.byKey.emplace(key, entry);
        pool.byText.emplace(entry->text.c_str(), entry);
    }
    entry->refs.fetch_add(1);
    return entry->text.c_str();
}

void EnvNameRelease(const wchar_t* name) {
    if (!name)
        return;
    Pool& pool = NamePool();
    // Looks up the address and not the characters, so an equal string in another buffer is not
    // found.
    auto found = pool.byText.find(name);
    ASSERT_TEXT(found != pool.byText.end(), "obj");
    PoolEntry* entry = found->second;
    const uint32_t prevCount = entry->refs.fetch_sub(1);
    ASSERT_TEXT(prevCount != 0, "prevCount");
    if (prevCount == 1) {
        pool.byText.erase(found);
        // The key is rebuilt from the entry's text, so this has to happen before the delete.
        pool.byKey.erase(KeyOf(entry->text.c_str()));
        delete entry;
    }
}

// Gives 0 for a pointer that did not come from the pool, even if its text equals a pooled name.
uint32_t EnvNameRefs(const wchar_t* name) {
    if (!name)
        return 0;
    Pool& pool = NamePool();
    auto found = pool.byText.find(name);
    return found == pool.byText.end() ? 0 : found->second->refs.load();
}

// Replaces each name with its pooled copy and takes one reference per field, so a name used in two
// fields counts twice. A copied record needs its own call before it may be released.
void EnvRecordAcquireNames(EnvValues* v) {
    v->waterTexture1 = EnvNameAcquire(v->waterTexture1);
    v->waterTexture2 = EnvNameAcquire(v->waterTexture2);
    v->cloudTexture = EnvNameAcquire(v->cloudTexture);
    v->auxName = EnvNameAcquire(v->auxName);
    v->sunTexture = EnvNameAcquire(v->sunTexture);
    v->skyTexture0 = EnvNameAcquire(v->skyTexture0);
    v->skyTexture1 = EnvNameAcquire(v->skyTexture1);
    v->skyTexture2 = EnvNameAcquire(v->skyTexture2);
}

// Leaves the pointers in place, so the names must be set anew before the record is acquired or
// released again.
void EnvRecordReleaseNames(EnvValues* v) {
    EnvNameRelease(v->waterTexture1);
    EnvNameRelease(v->waterTexture2);
    EnvNameRelease(v->cloudTexture);
    EnvNameRelease(v->auxName);
    EnvNameRelease(v->sunTexture);
    EnvNameRelease(v->skyTexture0);
    EnvNameRelease(v->skyTexture1);
    EnvNameRelease(v->skyTexture2);
}

Environment* EnvImportData(unsigned bytes, const void* data, const wchar_t* names) {
    // Null data gets size 0, which the header check rejects before reading a byte.
    Import im{{static_cast<const uint8_t*>(data), data ? bytes : 0u, 0}, {}, 15, {}, nullptr};
    // The list is a run of terminated strings ended by an empty one, so "a", "b", "" gives two
    // names.
    for (const wchar_t* name = names; name && *name; name += std::wcslen(name) + 1)
        im.names.push_back(name);
    im.env = new Environment;
    im.env->global.v = EnvValues{};
    if (im.in.size < 8 || Get32(im.in.data) != MAGIC || (Get32(im.in.data + 4) & 0xFFFF) != 16) {
        FreeEnvironment(im.env);
        return nullptr;
    }
    // The upper half of the second header word selects the sky row length: 0x00000010 means 15
    // bytes, 0x00010010 means 16. It must be set before the tables are read.
    im.skyRow = (Get32(im.in.data + 4) >> 16) ? 16 : 15;
    im.in.pos = 8;
    bool ok = true;
    for (uint8_t tag = 0; ok && tag < 8; ++tag)
        ok = ReadTable(im, tag);
    // The order is that of the chunk, and each reader relies on those before it: records need the
    // tables, and tags and polygons need the regions.
    ok = ok && ReadGlobal(im) && ReadRegions(im) && ReadTags(im) && ReadPolygons(im);
    if (!ok || !im.in.Tag(255)) {
        FreeEnvironment(im.env);
        return nullptr;
    }
    return im.env;
}

// Used by env.cpp when an attached environment goes.
void EnvFreeRecords(Environment* env) {
    FreeEnvironment(env);
}
