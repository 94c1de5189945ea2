// The Props chunk: its expansion from the stripped form and its import into
// a prop set (props.h). Both walk eight record handlers in the same order:
// header, props (tag 0), collision points (1), group owners (2), portal
// points (3), ids (4), textures (6, optional), end (255).
#include <cmath>
#include <cstring>

#include "base/os/oserr.h"
#include "base/rtl/str.h"
#include "engine/map/mapchunk.h"
#include "engine/map/props/props_int.h"

namespace {

// Input may be version 17 or 18, but the expanded form always carries this one.
constexpr uint8_t PROPS_VERSION_WRITTEN = 17;
// One stripped record: 2 bytes of name index, 12 of position, 3 of angles, then 1 each for scale,
// flags and footprint count, which makes 20. The footprint offsets follow the record and are not
// counted here.
constexpr unsigned STORED_PROP_BYTES = 20;

// The bloated reader compares tags with a single byte, so a new tag must fit in 0 to 255.
enum : uint32_t {
    TAG_PROPS = 0,
    TAG_COLLISION_POINTS = 1,
    TAG_OWNERS = 2,
    TAG_PORTAL_POINTS = 3,
    TAG_IDS = 4,
    TAG_TEXTURES = 6,
    PROPS_CHUNK_TAG_END = 255,
};

using Cursor = const uint8_t*;

// The length test covers the 4-byte magic and 1-byte version together, and the short-circuit order
// means neither value is compared before it has been read.
bool PropsChunkReadHeader(Cursor* cursor, Cursor end) {
    uint32_t magic;
    uint8_t version;
    return end - *cursor >= 5 && MapChunkReadU32(cursor, end, &magic) && MapChunkReadU8(cursor, end, &version) &&
           magic == PROPS_MAGIC && (version == 17 || version == 18);
}

// A bloated record head with the tag; the content is read by its own
// counts, not by the head's byte count.
bool ReadBloatedHead(Cursor* cursor, Cursor end, uint32_t tag) {
    // Compares only the first byte of the head. On failure the cursor has not moved, so a caller
    // can treat the record as absent and try another tag at the same place.
    if (end - *cursor < (ptrdiff_t)MAP_CHUNK_HEAD_BYTES || **cursor != tag)
        return false;
    *cursor += MAP_CHUNK_HEAD_BYTES;
    return true;
}

// Copies bytes instead of casting the pointer, since footprints of varying length leave records at
// offsets that need not suit a float. The bytes are taken in the machine's own order.
float PropsChunkReadF32(const uint8_t* data) {
    float value;
    std::memcpy(&value, data, sizeof(value));
    return value;
}

uint16_t PropsChunkReadU16(const uint8_t* data) {
    uint16_t value;
    std::memcpy(&value, data, sizeof(value));
    return value;
}

MathVec3 ReadVec3(const uint8_t* data) {
    return {PropsChunkReadF32(data), PropsChunkReadF32(data + 4), PropsChunkReadF32(data + 8)};
}

// ---------------------------------------------------------------------------
// Import.

struct PropsChunkImportState {
    // Pointers into the caller's deps string, indexed by the name indexes in the chunk. That
    // string must outlive the state.
    std::vector<const wchar_t*> names;
    // When false, the three collision arrays are still parsed, so that the cursor reaches the ids,
    // but they are not stored.
    bool keepCollision;
};

using ImportHandler = bool (*)(PropsChunkImportState* state, Props* props, Cursor* cursor, Cursor end);

bool PropsChunkImportHeader(PropsChunkImportState*, Props*, Cursor* cursor, Cursor end) {
    return PropsChunkReadHeader(cursor, end);
}

// Fills a slot that must already exist in propArray. The prop keeps its own index, and its model
// data is looked up by file name.
void PropCreate(Props* props, uint32_t index, const wchar_t* fileName, const uint8_t* record) {
    std::unique_ptr<Prop> prop(new Prop());
    prop->index = index;
    prop->position = ReadVec3(record + PROP_REC_POSITION);
    prop->forward = ReadVec3(record + PROP_REC_FORWARD);
    prop->up = ReadVec3(record + PROP_REC_UP);
    prop->scale = PropsChunkReadF32(record + PROP_REC_SCALE);
    prop->radius = PropsChunkReadF32(record + PROP_REC_RADIUS);
    prop->flags = record[PROP_REC_FLAGS];
    prop->modelData = PropsFindModelData(props, fileName);
    props->propArray[index] = std::move(prop);
}

// Each fixed-size record is directly followed by its own footprint vertices, so the records can't
// be addressed by stride and have to be walked in turn.
bool ImportProps(PropsChunkImportState* state, Props* props, Cursor* cursor, Cursor end) {
    uint16_t count;
    if (!ReadBloatedHead(cursor, end, TAG_PROPS) || !MapChunkReadU16(cursor, end, &count))
        return false;
    if (!count)
        return true;
    props->propArray.reserve(props->propArray.size() + count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* record;
        if (!MapChunkReadArray(cursor, end, 1, PROP_REC_BYTES, &record))
            return false;
        const uint16_t nameIndex = PropsChunkReadU16(record + PROP_REC_NAME);
        // The vector's index operator does no range check, so a bad name index has to fail the
        // import here.
        if (nameIndex >= state->names.size())
            return false;
        const uint32_t index = (uint32_t)props->propArray.size();
        // Adds the empty slot first, because PropCreate assigns to propArray[index].
        props->propArray.emplace_back();
        PropCreate(props, index, state->names[nameIndex], record);
        const uint32_t n = record[PROP_REC_FOOTPRINT];
        if (!n)
            continue;
        const uint8_t* vertices;
        if (!MapChunkReadArray(cursor, end, n, 8, &vertices))
            return false;
        Prop* prop = props->propArray[index].get();
        prop->footprintCount = n;
        // Taken before the vertices are added, so it points at this prop's first one. With an
        // empty vertex array and footprints of 4 and 3 vertices, the starts are 0 and 4.
        prop->footprintStart = props->m_vertexArray.Count();
        for (uint32_t v = 0; v < n; ++v)
            props->m_vertexArray.Add({PropsChunkReadF32(vertices + v * 8), PropsChunkReadF32(vertices + v * 8 + 4)});
    }
    return true;
}

// Reads a 32-bit count and then the elements as raw bytes, the layout WriteArray produces. T's
// memory layout is therefore the file format: changing a field or the padding of an element type
// changes what can be read.
template <class T>
bool ImportArray(Cursor* cursor, Cursor end, uint32_t tag, bool keep, TArray<T>* out) {
    uint32_t count;
    const uint8_t* data;
    if (!ReadBloatedHead(cursor, end, tag) || !MapChunkReadU32(cursor, end, &count) ||
        !MapChunkReadArray(cursor, end, count, sizeof(T), &data))
        return false;
    if (keep) {
        out->SetCount(count, count);
        if (count)
            std::memcpy(out->Ptr(), data, (size_t)count * sizeof(T));
    }
    return true;
}

bool ImportCollisionPoints(PropsChunkImportState* state, Props* props, Cursor* cursor, Cursor end) {
    return ImportArray(cursor, end, TAG_COLLISION_POINTS, state->keepCollision, &props->collisionPoints);
}

bool ImportOwners(PropsChunkImportState* state, Props* props, Cursor* cursor, Cursor end) {
    return ImportArray(cursor, end, TAG_OWNERS, state->keepCollision, &props->groupOwners);
}

bool ImportPortalPoints(PropsChunkImportState* state, Props* props, Cursor* cursor, Cursor end) {
    return ImportArray(cursor, end, TAG_PORTAL_POINTS, state->keepCollision, &props->portalPoints);
}

// The prop a pair names: it must be one of the set's.
Prop* PairProp(Props* props, uint16_t index) {
    return index < props->propArray.size() ? props->propArray[index].get() : nullptr;
}

// Each pair is an id and a prop index, 2 bytes each. Runs after ImportProps because every index
// must name an existing prop.
bool ImportIds(PropsChunkImportState*, Props* props, Cursor* cursor, Cursor end) {
    uint16_t count;
    const uint8_t* pairs;
    if (!ReadBloatedHead(cursor, end, TAG_IDS) || !MapChunkReadU16(cursor, end, &count))
        return false;
    if (!count)
        return true;
    if (!MapChunkReadArray(cursor, end, count, 4, &pairs))
        return false;
    props->ids.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint16_t id = PropsChunkReadU16(pairs + i * 4);
        const uint16_t propIndex = PropsChunkReadU16(pairs + i * 4 + 2);
        Prop* prop = PairProp(props, propIndex);
        if (!prop)
            return false;
        props->ids[i] = {id, propIndex};
        // The hash leads from an id to the position of its pair in ids, and idRecord leads there
        // from the prop. If several pairs name one prop, idRecord keeps the last.
        props->idHash.emplace(id, i);
        prop->idRecord = (int32_t)i;
        // Having an id sets the no-distance flag on a prop, unless its own flags opt out.
        if (!(prop->flags & PROP_FLAG_NO_ID_DISTANCE))
            prop->flags |= PROP_FLAG_NO_DISTANCE;
    }
    return true;
}

bool ImportTextures(PropsChunkImportState* state, Props* props, Cursor* cursor, Cursor end) {
    const Cursor start = *cursor;
    // Any other tag here counts as "no textures" and is left for the end handler, which fails
    // unless it is the end tag.
    if (!ReadBloatedHead(cursor, end, TAG_TEXTURES)) {
        *cursor = start;
        return true;
    }
    uint8_t version;
    uint16_t count;
    const uint8_t* pairs;
    if (!MapChunkReadU8(cursor, end, &version) || version != 0 || !MapChunkReadU16(cursor, end, &count) ||
        !MapChunkReadArray(cursor, end, count, 4, &pairs))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        Prop* prop = PairProp(props, PropsChunkReadU16(pairs + i * 4));
        if (!prop)
            return false;
        const uint16_t nameIndex = PropsChunkReadU16(pairs + i * 4 + 2);
        // A later pair for the same prop replaces the earlier name.
        prop->textureName.reset();
        // Unlike in ImportProps, an index past the list is accepted and leaves the prop without a
        // texture name. With 3 names, index 3 does so.
        if (nameIndex < state->names.size()) {
            // The prop gets its own copy, terminator included, because the names point into the
            // caller's string.
            const size_t chars = StrLen(state->names[nameIndex]) + 1;
            prop->textureName.reset(new wchar_t[chars]);
            std::memcpy(prop->textureName.get(), state->names[nameIndex], chars * sizeof(wchar_t));
        }
    }
    return true;
}

// Requires the end head but doesn't look at bytes after it.
bool PropsChunkImportEnd(PropsChunkImportState*, Props*, Cursor* cursor, Cursor end) {
    return ReadBloatedHead(cursor, end, PROPS_CHUNK_TAG_END);
}

// The array order is the order in the file. Each handler starts where the previous one left the
// cursor, and the id and texture handlers need the props in place.
const ImportHandler s_importHandlers[] = {PropsChunkImportHeader,       ImportProps, ImportCollisionPoints,
                                          ImportOwners,       ImportPortalPoints, ImportIds,
                                          ImportTextures,     PropsChunkImportEnd};

// ---------------------------------------------------------------------------
// Expansion.

struct PropsChunkBloatState {
    std::vector<const wchar_t*> names;
    MapProgress* progress;
    // This array and the next two are filled by BloatProps and written out by the three handlers
    // after it.
    TArray<PathInputPoint> collisionPoints;
    TArray<uint16_t> owners;
    TArray<MathVec2> portalPoints;
};

using BloatHandler = bool (*)(PropsChunkBloatState* state, Cursor* cursor, Cursor end, TArray<uint8_t>* out);

// Checks the old header and writes a fresh one, so an input of version 18 comes out as 17.
bool PropsChunkBloatHeader(PropsChunkBloatState*, Cursor* cursor, Cursor end, TArray<uint8_t>* out) {
    if (!PropsChunkReadHeader(cursor, end))
        return false;
    MapChunkAppendU32(out, PROPS_MAGIC);
    const uint8_t version = PROPS_VERSION_WRITTEN;
    MapChunkAppend(out, &version, 1);
    return true;
}

void AppendF32(TArray<uint8_t>* out, float value) {
    MapChunkAppend(out, &value, 4);
}

// Turns each 20-byte record into 14 + 12 + 12 + 4 + 4 + 2 = 48 bytes plus footprint, which must
// agree with the PROP_REC offsets ImportProps uses. The collision data is then built from the
// finished records.
bool BloatProps(PropsChunkBloatState* state, Cursor* cursor, Cursor end, TArray<uint8_t>* out) {
    uint16_t count;
    if (!MapChunkRead(MAP_STAGE_STRIP, cursor, end, TAG_PROPS, nullptr) || !MapChunkReadU16(cursor, end, &count))
        return false;
    unsigned sizePos;
    // The size is written as 0 for now; sizePos remembers the place for MapChunkEnd once the
    // content is complete.
    MapChunkWrite(MAP_STAGE_BLOAT, TAG_PROPS, 0, &sizePos, out);
    MapChunkAppendU16(out, count);
    // The collision arrays stay empty in this case, and the next three handlers write them with a
    // count of 0.
    if (!count) {
        MapChunkEnd(MAP_STAGE_BLOAT, sizePos, out);
        return true;
    }
    // Kept as an offset rather than a pointer, since the buffer may move as it grows.
    const unsigned recordsStart = out->Count();
    out->SetCount(recordsStart + count * PROP_REC_BYTES, recordsStart);
    // A full turn is split into 256 steps, so a stored 64 is a quarter turn, about 1.5708 radians.
    const float unit = 6.283185307179586f / 256.0f;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* stored;
        if (!MapChunkReadArray(cursor, end, 1, STORED_PROP_BYTES, &stored))
            return false;
        const float a = stored[14] * unit, b = stored[15] * unit, c = stored[16] * unit;
        const float sa = std::sin(a), ca = std::cos(a), sb = std::sin(b), cb = std::cos(b);
        const float sc = std::sin(c), cc = std::cos(c);
        // Angles a and b alone fix the up vector; c then turns forward around it, so the two stay
        // unit length and perpendicular. With all three at 0, up is (0, 0, -1) and forward is (0,
        // 1, 0).
        const float up[3] = {-sb * ca, -sa, -cb * ca};
        const float forward[3] = {sc * cb - cc * sa * sb, cc * ca, -sc * sb - cc * sa * cb};
        MapChunkAppend(out, stored, 14);  // name index and position
        MapChunkAppend(out, up, 12);
        MapChunkAppend(out, forward, 12);
        // The scale byte maps linearly to a range that excludes zero: 0 gives 0.0078125, 128 gives
        // 1.00390625 and 255 gives about 1.9922.
        AppendF32(out, 0.0078125f + stored[17] * 0.007781982421875f);
        AppendF32(out, 0.0f);  // radius: the collision builder's
        MapChunkAppend(out, stored + 18, 2);  // flags and footprint count
        const uint32_t n = stored[19];
        const uint8_t* offsets;
        if (!MapChunkReadArray(cursor, end, n, 4, &offsets))
            return false;
        // Stripped footprints are signed 16-bit offsets from the prop's x and y, while the
        // expanded ones are absolute. With x = 1000.5 and dx = -20, the vertex gets 980.5.
        const float x = PropsChunkReadF32(stored + 2), y = PropsChunkReadF32(stored + 6);
        for (uint32_t v = 0; v < n; ++v) {
            int16_t dx, dy;
            std::memcpy(&dx, offsets + v * 4, 2);
            std::memcpy(&dy, offsets + v * 4 + 2, 2);
            AppendF32(out, x + dx);
            AppendF32(out, y + dy);
        }
    }
    TArray<MathVec3> portals;
    // Needs all records and footprints in one unbroken run from recordsStart, so nothing else may
    // be appended before this call. The pointer is taken only now, after the last append.
    if (!PropsBuildCollision(count, out->Count() - recordsStart, out->Ptr() + recordsStart, state->names,
                             state->progress, &state->collisionPoints, &state->owners, &portals))
        return false;
    // Only x and y of a portal point are stored; z is dropped.
    for (unsigned i = 0; i < portals.Count(); ++i)
        state->portalPoints.Add({portals[i].x, portals[i].y});
    MapChunkEnd(MAP_STAGE_BLOAT, sizePos, out);
    return true;
}

// Counterpart of ImportArray. An empty array still gets its head and a count of 0, because the
// importer requires the record.
template <class T>
void WriteArray(uint32_t tag, const TArray<T>& values, TArray<uint8_t>* out) {
    unsigned sizePos;
    MapChunkWrite(MAP_STAGE_BLOAT, tag, 0, &sizePos, out);
    MapChunkAppendU32(out, values.Count());
    if (values.Count())
        MapChunkAppend(out, values.Ptr(), values.Count() * (unsigned)sizeof(T));
    MapChunkEnd(MAP_STAGE_BLOAT, sizePos, out);
}

// Reads nothing from the input: the stripped form has no collision, owner or portal records, and
// goes straight from props to ids.
bool BloatCollisionPoints(PropsChunkBloatState* state, Cursor*, Cursor, TArray<uint8_t>* out) {
    WriteArray(TAG_COLLISION_POINTS, state->collisionPoints, out);
    return true;
}

bool BloatOwners(PropsChunkBloatState* state, Cursor*, Cursor, TArray<uint8_t>* out) {
    WriteArray(TAG_OWNERS, state->owners, out);
    return true;
}

bool BloatPortalPoints(PropsChunkBloatState* state, Cursor*, Cursor, TArray<uint8_t>* out) {
    WriteArray(TAG_PORTAL_POINTS, state->portalPoints, out);
    return true;
}

// The pairs have the same layout in both forms and are copied as they are. Prop indexes are
// checked on import, not here.
bool BloatIds(PropsChunkBloatState*, Cursor* cursor, Cursor end, TArray<uint8_t>* out) {
    uint16_t count;
    const uint8_t* pairs;
    if (!MapChunkRead(MAP_STAGE_STRIP, cursor, end, TAG_IDS, nullptr) || !MapChunkReadU16(cursor, end, &count) ||
        !MapChunkReadArray(cursor, end, count, 4, &pairs))
        return false;
    unsigned sizePos;
    MapChunkWrite(MAP_STAGE_BLOAT, TAG_IDS, 0, &sizePos, out);
    MapChunkAppendU16(out, count);
    MapChunkAppend(out, pairs, count * 4u);
    MapChunkEnd(MAP_STAGE_BLOAT, sizePos, out);
    return true;
}

bool BloatTextures(PropsChunkBloatState*, Cursor* cursor, Cursor end, TArray<uint8_t>* out) {
    const Cursor start = *cursor;
    // Without textures the cursor goes back to the record's start, so that BloatEnd can read it.
    // Nothing is written, which ImportTextures accepts.
    if (!MapChunkRead(MAP_STAGE_STRIP, cursor, end, TAG_TEXTURES, nullptr)) {
        *cursor = start;
        return true;
    }
    uint8_t version;
    uint16_t count;
    const uint8_t* pairs;
    if (!MapChunkReadU8(cursor, end, &version) || version != 0 || !MapChunkReadU16(cursor, end, &count) ||
        !MapChunkReadArray(cursor, end, count, 4, &pairs))
        return false;
    unsigned sizePos;
    MapChunkWrite(MAP_STAGE_BLOAT, TAG_TEXTURES, 0, &sizePos, out);
    MapChunkAppend(out, &version, 1);
    MapChunkAppendU16(out, count);
    MapChunkAppend(out, pairs, count * 4u);
    MapChunkEnd(MAP_STAGE_BLOAT, sizePos, out);
    return true;
}

bool BloatEnd(PropsChunkBloatState*, Cursor* cursor, Cursor end, TArray<uint8_t>* out) {
    if (!MapChunkRead(MAP_STAGE_STRIP, cursor, end, PROPS_CHUNK_TAG_END, nullptr))
        return false;
    // The end record has no content, so its size of 0 is final and no position is asked for.
    MapChunkWrite(MAP_STAGE_BLOAT, PROPS_CHUNK_TAG_END, 0, nullptr, out);
    return true;
}

// Must write records in the order s_importHandlers reads them, while also following the order of
// the stripped input.
const BloatHandler s_bloatHandlers[] = {PropsChunkBloatHeader, BloatProps,  BloatCollisionPoints, BloatOwners,
                                        BloatPortalPoints, BloatIds, BloatTextures, BloatEnd};

}  // namespace

// Splits a run of zero-terminated strings that ends with an empty one: "a", "b", "" gives two
// names. The entries point into deps and aren't copied. The list must start empty, since a name's
// position is the index the chunk uses.
void PropsNameList(const wchar_t* deps, std::vector<const wchar_t*>* names) {
    ASSERT_TEXT(names->empty(), "!m_charIndex.Count()");
    // Leaves the list empty, so an import with any prop in it then fails on its name index.
    if (!deps)
        return;
    for (const wchar_t* name = deps; *name; name += StrLen(name) + 1)
        names->push_back(name);
}

// Returns a set the caller owns, or null if any record is malformed. Empty input is not a failure
// and gives an empty set.
Props* PropsImport(unsigned bytes, const void* data, const wchar_t* deps, bool keepCollision) {
    // No content (a map with the names of its props and no props): no props.
    if (!bytes)
        return PropsCreate();
    ASSERT_TEXT(data, "data");
    PropsChunkImportState state;
    state.keepCollision = keepCollision;
    PropsNameList(deps, &state.names);
    Props* props = PropsCreate();
    Cursor cursor = static_cast<const uint8_t*>(data);
    const Cursor end = cursor + bytes;
    for (ImportHandler handler : s_importHandlers)
        if (!handler(&state, props, &cursor, end)) {
            // A handler can fail halfway through, so the partly filled set is destroyed rather
            // than returned.
            PropsDestroy(props);
            return nullptr;
        }
    return props;
}

// Appends the expanded chunk to target. On failure target may already hold some records, so its
// content is usable only when this returns true. Name indexes are carried over unchanged, so the
// import needs a deps list in the same order.
bool PropsBloat(unsigned bytes, const void* data, const wchar_t* deps, MapProgress* progress,
                TArray<uint8_t>* target) {
    ASSERT_TEXT(target, "buffer");
    if (!bytes)
        return true;  // nothing to expand
    ASSERT_TEXT(data, "data");
    PropsChunkBloatState state;
    state.progress = progress;
    state.collisionPoints.SetChunkSize(10);
    state.owners.SetChunkSize(128);
    state.portalPoints.SetChunkSize(32);
    PropsNameList(deps, &state.names);
    Cursor cursor = static_cast<const uint8_t*>(data);
    const Cursor end = cursor + bytes;
    // The state carries the collision data from BloatProps to the handlers that write it, so one
    // state serves the whole run.
    for (BloatHandler handler : s_bloatHandlers)
        if (!handler(&state, &cursor, end, target))
            return false;
    return true;
}
