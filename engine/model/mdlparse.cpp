// The parsers of a model file's bloated chunks 4000 (geometry) and 4001
// (skeleton) and of its file reference lists. Every size, count and index is
// checked against the chunk; a section that does not fit returns its load
// error code.

#include <algorithm>
#include <cstring>

#include "engine/gr/grfvf.h"
#include "engine/model/amet/ametread.h"
#include "engine/model/mdlfile.h"
#include "engine/model/mdlfvf.h"

namespace {

// A bounded cursor over a chunk.
class CReader {
public:
    // Both pointers must bound one live buffer with begin at or before end. The reader copies
    // nothing up front and owns nothing, so the buffer must outlive it.
    CReader(const uint8_t* begin, const uint8_t* end) : m_pos(begin), m_end(end) {}
    // Cannot go negative, because Get, Array, Skip and CString each test the remaining size before
    // they move m_pos. The cast to unsigned relies on that.
    uint64_t Left() const { return (uint64_t)(m_end - m_pos); }
    bool AtEnd() const { return m_pos == m_end; }
    const uint8_t* Pos() const { return m_pos; }

    // Copies with memcpy because fields in the chunk may sit at odd addresses; the 23-byte
    // sequence records, for one, leave whatever follows them unaligned. A failed read moves
    // nothing and leaves value untouched.
    template <class T>
    bool Get(T* value) {
        if (Left() < sizeof(T))
            return false;
        memcpy(value, m_pos, sizeof(T));
        m_pos += sizeof(T);
        return true;
    }
    // count values of T appended to out.
    template <class T>
    bool Array(uint64_t count, std::vector<T>* out) {
        // Divides instead of multiplying, so a huge count cannot wrap around and pass. With 10
        // bytes left and a 4-byte T, 10 / 4 = 2, so a count of 3 is refused. The test also comes
        // before the resize, which keeps a bad count from causing a large allocation.
        if (count > Left() / sizeof(T))
            return false;
        // Appending rather than replacing matters to the deformer loop, which gathers several
        // variable-length runs in one vector.
        const size_t first = out->size();
        out->resize(first + (size_t)count);
        // With a count of zero the vector's data pointer may be null, and memcpy must not be given
        // a null pointer even for zero bytes.
        if (count)
            memcpy(out->data() + first, m_pos, (size_t)count * sizeof(T));
        m_pos += count * sizeof(T);
        return true;
    }
    // Compares before adding, so a 64-bit byte count larger than the chunk never moves the pointer
    // out of range.
    bool Skip(uint64_t bytes) {
        if (bytes > Left())
            return false;
        m_pos += bytes;
        return true;
    }
    // A narrow string with its terminator inside the chunk.
    bool CString(std::string* out) {
        // The search is limited to the bytes left, so a string without a terminator fails instead
        // of running past the chunk. An empty string is valid and consumes just its zero byte.
        const uint8_t* zero = static_cast<const uint8_t*>(memchr(m_pos, 0, (size_t)Left()));
        if (!zero)
            return false;
        out->assign(reinterpret_cast<const char*>(m_pos), (size_t)(zero - m_pos));
        m_pos = zero + 1;
        return true;
    }

private:
    const uint8_t* m_pos;
    const uint8_t* m_end;
};

#pragma pack(push, 1)
// Read in one piece by ModelGeometryParse, so the member order and the packing are the file
// layout: 84 bytes. The counts describe blocks that follow later, and most of them matter only
// when the matching bit of blockFlags is set.
struct GeometryHeader {
    uint32_t version, word4, blockFlags, modelSignature, visualSignature, word20;
    uint8_t layeredCount, binaryCount;
    uint16_t constCount;
    uint8_t layeredTexCount, binaryTexCount;
    uint16_t animCount;
    uint32_t materialMode, classFlags;
    float lodFactor[2];
    uint8_t lightCount, streakSystemCount, streakCount, zero;
    uint32_t cloudBytes, cloudCount, emitterCount, colorKeyCount, geosetCount, records100Count;
    uint16_t collisionCount, records400Count, lightAnimCount, lightningCount;
};
// The 88-byte counterpart for the skeleton chunk, also copied straight from the file. The counts
// vary in width (32, 16 and 8 bits), so moving or widening a member shifts everything behind it.
struct SkeletonHeader {
    uint32_t version, word4, flags, modelSignature, visualSignature, cylinderCount, sequenceCount;
    uint32_t classFlags;
    float impostorDistance;
    uint32_t linkKey;
    float scale;
    uint32_t boneCount;
    int32_t finalPop;
    uint32_t actionPointCount, visTrackCount;
    uint16_t timeMarkCount, spawnCount;
    uint32_t soundEventCount, seqFileCount, vectorTrackCount, vectorTrackWord;
    uint16_t colorTrackCount, deformerCount;
    uint8_t records400Count, floatTrackCount, byteTrackCount, vec4TrackCount;
};
// Stands before each geoset's arrays, 36 bytes: two 16-bit fields and eight 32-bit ones.
struct GeosetHeader {
    uint16_t material, flags;
    uint32_t indexCount, lod1Count, lod2Count, vertexCount, mdlFvf, groupCount, matrixIndexCount,
        extraCount;
};
#pragma pack(pop)
// These checks pin the total sizes and some offsets inside the structs, so an edit that moves a
// field stops the build instead of misreading files.
static_assert(sizeof(GeometryHeader) == 84);
static_assert(offsetof(GeometryHeader, materialMode) == 32);
static_assert(offsetof(GeometryHeader, lightCount) == 48);
static_assert(offsetof(GeometryHeader, geosetCount) == 68);
static_assert(offsetof(GeometryHeader, lightningCount) == 82);
static_assert(sizeof(SkeletonHeader) == 88);
static_assert(offsetof(SkeletonHeader, linkKey) == 36);
static_assert(offsetof(SkeletonHeader, timeMarkCount) == 60);
static_assert(offsetof(SkeletonHeader, colorTrackCount) == 80);
static_assert(sizeof(GeosetHeader) == 36);

// Geometry block flags.
enum : uint32_t {
    // The bit values do not give the order of the blocks in the file. That order is the order of
    // the tests in ModelGeometryParse: for example, 0x40 is read straight after 0x2, and 0x4 comes
    // last.
    GEOM_LIGHTS = 0x2, GEOM_CLOUDS = 0x4, GEOM_GEOSETS = 0x8, GEOM_COLLISION = 0x10,
    GEOM_CLOTHS = 0x20, GEOM_LIGHT_ANIMS = 0x40, GEOM_LIGHTNINGS = 0x80, GEOM_RECORDS_100 = 0x100,
    GEOM_STREAKS = 0x200, GEOM_RECORDS_400 = 0x400,
};
// Skeleton block flags.
enum : uint32_t {
    // Here too the bits do not follow the file order; ModelSkeletonParse reads 0x10 before 0x80
    // and 0x2000 before 0x1000.
    SKEL_ACTION_POINTS = 0x8, SKEL_BONES = 0x10, SKEL_VECTOR_TRACKS = 0x20,
    SKEL_COLOR_TRACKS = 0x40, SKEL_VIS_TRACKS = 0x80, SKEL_RECORDS_400 = 0x400,
    SKEL_FLOAT_TRACKS = 0x800, SKEL_VEC4_TRACKS = 0x1000, SKEL_BYTE_TRACKS = 0x2000,
    SKEL_DEFORMERS = 0x4000, SKEL_SPAWNS = 0x8000,
};

// Indexed by the low seven bits of a layered material's second byte. ReadLayeredMaterials tests
// the index against 11 and uses 0 beyond it, so the table size and that test must change together.
const uint8_t s_kindTable[11] = {0, 1, 2, 3, 4, 5, 5, 5, 11, 11, 15};

}  // namespace

// Input is a 32-bit count followed by that many zero-terminated strings of 16-bit units. The list
// is emptied first and filled only after every name has been read, so broken input gives an empty
// list and never a partial one. Bytes after the last name are ignored.
void ModelReadFileList(const void* data, unsigned bytes, ModelFileList* list) {
    list->clear();
    if (!data || bytes < 4)
        return;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    uint32_t count;
    memcpy(&count, p, 4);
    // Each name takes at least its terminator.
    if (count > (bytes - 4) / 2)
        return;
    const uint8_t* pos = p + 4;
    const uint8_t* end = p + bytes;
    ModelFileList names;
    // The count has been bounded by the data size by now, so this reservation stays in proportion
    // to the input.
    names.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        std::wstring name;
        for (;;) {
            // Reached when a name runs out of data before its terminator, or when a single odd
            // byte is left. The names read so far are dropped with the local list.
            if (end - pos < 2)
                return;
            uint16_t c;
            memcpy(&c, pos, 2);
            pos += 2;
            if (!c)
                break;
            name.push_back((wchar_t)c);
        }
        names.push_back(std::move(name));
    }
    *list = std::move(names);
}

namespace {

// Raises the transform count for a bone index (-1: the extra transform).
void UseBone(ModelGeometry* geom, int32_t bone) {
    // The transform count is one more than the highest bone used, so bone 5 raises it to 6 and a
    // later bone 2 leaves it at 6. A negative bone still needs one transform, hence the minimum of
    // 1.
    if (bone < 0) {
        geom->m_flags |= MODEL_GEOMETRY_FLAG_NO_BONE;
        geom->m_transformCount = std::max(geom->m_transformCount, 1u);
    } else {
        geom->m_transformCount = std::max(geom->m_transformCount, (uint32_t)bone + 1);
    }
}

// Each animation is a six-word head followed by four channels: colours, intensities, nears and
// fars. A channel is its times and then its values, with three floats per key for colours and one
// for the others. The caller must have read the lights first, since m_lightCount bounds the light
// number.
uint32_t ReadLightAnims(CReader* in, uint32_t count, ModelGeometry* geom) {
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t head[6];
        if (!in->Get(&head))
            return MODEL_LOAD_LIGHTS;
        ModelLightAnim anim;
        anim.lightId = head[0];
        anim.word = head[1];
        // Light numbers start at 1 here, so 0 is invalid and a number equal to m_lightCount is the
        // last light.
        if (anim.lightId == 0 || anim.lightId > geom->m_lightCount)
            return MODEL_LOAD_LIGHTS;
        std::vector<float> seconds[4];
        // The reads run left to right and stop at the first failure, which makes the order of the
        // operands the file order. The colour count is widened to 64 bits before it is tripled,
        // because a 32-bit product could wrap to a small number.
        if (!in->Array(head[2], &seconds[0]) || !in->Array((uint64_t)head[2] * 3, &anim.colors) ||
            !in->Array(head[3], &seconds[1]) || !in->Array(head[3], &anim.intensities) ||
            !in->Array(head[4], &seconds[2]) || !in->Array(head[4], &anim.nears) ||
            !in->Array(head[5], &seconds[3]) || !in->Array(head[5], &anim.fars))
            return MODEL_LOAD_LIGHTS;
        std::vector<int32_t>* times[4] = {&anim.colorTimes, &anim.intensityTimes, &anim.nearTimes,
                                          &anim.farTimes};
        for (int k = 0; k < 4; ++k) {
            times[k]->reserve(seconds[k].size());
            // Times are stored as float seconds and kept as integers of 1/100000 second, so 1.5
            // becomes 150000.
            for (float t : seconds[k]) {
                // Truncated toward zero; a time out of range (or NaN) is broken data.
                const double units = (double)t * 100000.0;
                // Written as a negated range test because NaN fails both comparisons and so lands
                // in the error path. It must precede the cast, which is undefined for values an
                // int32_t cannot hold.
                if (!(units > -2147483648.0 && units < 2147483648.0))
                    return MODEL_LOAD_LIGHTS;
                times[k]->push_back((int32_t)units);
            }
        }
        geom->m_lightAnims.push_back(std::move(anim));
    }
    return MODEL_LOAD_OK;
}

// Maps the stored codes 1 to 6 to slots 0 to 5, and every other code to 6. Slot 4 survives only
// when the path index has its top bit set. Bit 0x20 passes through. Stored 0x25 has code 5, giving
// slot 4: with path index 0x80 the result is 0x24, with path index 0x03 it is 0x26.
uint8_t ConvertSlot(uint8_t stored, uint8_t pathIndex) {
    const uint8_t code = stored & 0x1F;
    uint8_t slot = code == 0 || code > 6 ? 6 : (uint8_t)(code - 1);
    if (slot == 4 && !(pathIndex & 0x80))
        slot = 6;
    return (uint8_t)(slot | (stored & 0x20));
}

// The block holds d records of 8 bytes, then one array per texture attribute, each l entries long.
// The textures of all materials lie end to end, and each record's last byte says how many belong
// to it. The slots array exists in the file only when materialMode is not zero.
uint32_t ReadLayeredMaterials(CReader* in, const GeometryHeader& hdr, ModelGeometry* geom) {
    const uint32_t d = hdr.layeredCount, l = hdr.layeredTexCount;
    // Without materials no texture can belong to anything, so a texture count alone is an error.
    if (!d)
        return l ? MODEL_LOAD_MATERIALS : MODEL_LOAD_OK;
    std::vector<uint8_t> records;
    std::vector<uint16_t> flags;
    std::vector<int8_t> sources;
    std::vector<uint32_t> hashes;
    std::vector<uint8_t> ops, paths, slots;
    if (!in->Array((uint64_t)d * 8, &records) || !in->Array(l, &flags) || !in->Array(l, &sources) ||
        !in->Array(l, &hashes) || !in->Array(l, &ops) || !in->Array(l, &paths) ||
        (hdr.materialMode && !in->Array(l, &slots)))
        return MODEL_LOAD_MATERIALS;
    // The per-material counts must use up the texture arrays exactly. The slicing loop further
    // down walks tex.texFlags by these counts without a bounds test and depends on this equality.
    uint32_t texTotal = 0;
    for (uint32_t i = 0; i < d; ++i)
        texTotal += records[i * 8 + 7];
    if (texTotal != l)
        return MODEL_LOAD_MATERIALS;
    ModelTextureTable& tex = geom->m_textures;
    // Each pass pushes one entry to every column of the table, so a texture has the same index in
    // all of them. A column left out here would shift the entries of later textures.
    for (uint32_t i = 0; i < l; ++i) {
        const uint32_t converted = ModelConvertTexFlags(flags[i]);
        if (sources[i] < -3)
            return MODEL_LOAD_MATERIALS;
        // The low seven bits select a file from m_texFiles, which therefore must be filled before
        // the chunk is parsed. A texture whose converted flags contain 0x200000 is exempt from the
        // range test.
        if ((paths[i] & 0x7F) >= geom->m_texFiles.size() && !(converted & 0x200000))
            return MODEL_LOAD_MATERIALS;
        // Sources -1 to -3 pass the earlier test. Unless flag 0x800 is set, such a texture may not
        // carry a transform hash, and the geometry is marked with the projection transform flag.
        if (sources[i] < 0 && !(converted & 0x800)) {
            if (hashes[i])
                return MODEL_LOAD_MATERIALS;
            geom->m_flags |= MODEL_GEOMETRY_FLAG_RESERVE_TEX_PROJECTION_TRANSFORM;
        }
        // Without a stored slot array the entry gets 6, the same value ConvertSlot gives for codes
        // it does not map.
        tex.slot.push_back(hdr.materialMode ? ConvertSlot(slots[i], paths[i]) : 6);
        tex.texFlags.push_back(converted);
        tex.texSource.push_back(sources[i]);
        tex.texTransformHash.push_back(hashes[i]);
        tex.transformIndex.push_back(0);
        tex.texOp.push_back((uint8_t)ModelConvertTexOp(ops[i]));
        tex.texPathIndex.push_back(paths[i]);
    }
    // Running start of the current material's textures. With counts 2, 1 and 3 the materials cover
    // entries 0-1, 2 and 3-5.
    uint32_t first = 0;
    for (uint32_t i = 0; i < d; ++i) {
        const uint8_t* r = &records[i * 8];
        ModelMaterial mtl{};
        const uint8_t f = r[0];
        if (f & 0x1)
            mtl.renderFlags |= 0x80;
        if (f & 0x2)
            mtl.renderFlags |= 0x20000;
        if (f & 0x4)
            mtl.renderFlags |= 0x80000;
        // Both bits together add a third flag on top of the two set above: a first byte of 0x06
        // gives 0x20000 | 0x80000 | 0x40000 = 0xE0000.
        if ((f & 0x6) == 0x6)
            mtl.renderFlags |= 0x40000;
        if (f & 0x8)
            mtl.renderFlags |= 0x40;
        // Bit 0x2 keeps its place while 0x10 moves to 0x4 and 0x20 to 0x8, so 0x12 gives 0x6. Bit
        // 0x1 stays clear here and is added below if a texture of this material has either of the
        // flags 0x60.
        mtl.blendBits = (f & 0x2) | (f & 0x10 ? 0x4 : 0) | (f & 0x20 ? 0x8 : 0);
        const uint8_t kind = r[1] & 0x7F;
        mtl.kind = kind < 11 ? s_kindTable[kind] : 0;
        // The hash starts at byte 2 of the record, so it is copied out bytewise instead of being
        // read through a cast pointer.
        memcpy(&mtl.hash, r + 2, 4);
        mtl.pixelShader = r[6];
        mtl.texCount = r[7];
        for (uint32_t t = first; t < first + mtl.texCount; ++t)
            if (tex.texFlags[t] & 0x60)
                mtl.blendBits |= 0x1;
        first += mtl.texCount;
        geom->m_layeredMtls.push_back(mtl);
    }
    return MODEL_LOAD_OK;
}

// Reads fixed-size material records, then their shared texture, constant and animation arrays. The
// constant names sit between the constant words and the animation arrays and have no fixed size,
// so they must be read one by one before the animation data can be found.
uint32_t ReadBinaryMaterials(CReader* in, const GeometryHeader& hdr, ModelGeometry* geom) {
    const uint32_t m = hdr.binaryCount, k = hdr.binaryTexCount, c = hdr.constCount,
                   e = hdr.animCount;
    // With no materials, any leftover texture, constant or animation count means the header
    // contradicts itself.
    if (!m)
        return k || c || e ? MODEL_LOAD_MATERIALS : MODEL_LOAD_OK;
    ModelBinaryMaterials& bin = geom->m_binaryMtls;
    if (!in->Array(m, &bin.mtls) || !in->Array(k, &bin.texFlags) || !in->Array(k, &bin.texPathIndex) ||
        (hdr.materialMode && !in->Array(k, &bin.slot)) || !in->Array(c, &bin.constWords0) ||
        !in->Array(c, &bin.constWords1))
        return MODEL_LOAD_MATERIALS;
    for (uint32_t i = 0; i < c; ++i) {
        std::string name;
        if (!in->CString(&name))
            return MODEL_LOAD_MATERIALS;
        bin.constNames.push_back(std::move(name));
    }
    if (!in->Array(e, &bin.animHashes) || !in->Array(e, &bin.animFlags))
        return MODEL_LOAD_MATERIALS;
    // The per-material counts slice the shared arrays.
    uint32_t texTotal = 0, constTotal = 0, animTotal = 0;
    for (const ModelBinaryMaterialRecord& r : bin.mtls) {
        texTotal += r.texCount;
        constTotal += r.constCount;
        animTotal += r.animCount;
    }
    // The sums must match the header exactly, neither short nor over, so that slices taken by
    // running totals end where the arrays end.
    if (texTotal != k || constTotal != c || animTotal != e)
        return MODEL_LOAD_MATERIALS;
    // Passing 0x80 sets the bit ConvertSlot looks for, so slot 4 is kept for every texture here.
    // When materialMode is zero the array is empty and the loop does nothing.
    for (uint8_t& slot : bin.slot)
        slot = ConvertSlot(slot, 0x80);
    // One flag word per material, sized now because ReadClouds later sets bits in it by index.
    bin.materialFlags.assign(m, 0);
    return MODEL_LOAD_OK;
}

// Each 48-byte system record ends with two counts, at offsets 40 and 44, saying how many sources
// (24 bytes each) and targets (16 bytes each) it owns. Those follow in two shared arrays after all
// the records.
uint32_t ReadLightnings(CReader* in, uint32_t count, ModelGeometry* geom) {
    if (!in->Array((uint64_t)count * 48, &geom->m_lightningSystems))
        return MODEL_LOAD_LIGHTNINGS;
    // Summed in 64 bits, so many large 32-bit counts cannot wrap to a small total.
    uint64_t sources = 0, targets = 0;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t s, t;
        memcpy(&s, &geom->m_lightningSystems[i * 48 + 40], 4);
        memcpy(&t, &geom->m_lightningSystems[i * 48 + 44], 4);
        sources += s;
        targets += t;
    }
    // A block whose systems have no source or no target at all is an error; that includes a block
    // with zero systems.
    if (!sources || !targets || !in->Array(sources * 24, &geom->m_lightningSources) ||
        !in->Array(targets * 16, &geom->m_lightningTargets))
        return MODEL_LOAD_LIGHTNINGS;
    geom->m_lightningSystemCount = count;
    geom->m_flags |= MODEL_GEOMETRY_FLAG_NO_BONE | MODEL_GEOMETRY_FLAG_EFFECTS;
    geom->m_transformCount = std::max(geom->m_transformCount, 1u);
    return MODEL_LOAD_OK;
}

// Reads one geoset and appends it only after all its checks pass. materialCount must cover the
// layered and the binary materials together, so both have to be read before this runs.
uint32_t ReadGeoset(CReader* in, uint32_t materialCount, ModelGeometry* geom) {
    GeosetHeader h;
    if (!in->Get(&h) || !h.indexCount || !h.vertexCount || !h.groupCount || !h.matrixIndexCount)
        return MODEL_LOAD_GEOSETS;
    ModelGeoset g{};
    g.material = h.material;
    g.flags = h.flags;
    g.indexCount = h.indexCount;
    g.lod1Count = h.lod1Count;
    g.lod2Count = h.lod2Count;
    g.vertexCount = h.vertexCount;
    g.mdlFvf = h.mdlFvf;
    // The stride of the stored vertices comes from the converted format, so the amount of vertex
    // data read below depends on this conversion matching the file's layout.
    g.grFvf = MdlFvfToGrFvf(h.mdlFvf);
    g.stride = GrFvfGetVertexSize(g.grFvf);
    // Position is required; the group number read later at byte 12 of a vertex counts on the three
    // position floats in front of it.
    if (h.material >= materialCount || !(g.grFvf & GR_FVF_POSITION))
        return MODEL_LOAD_GEOSETS;
    // A detail level has its own indices only when its count differs from the level before it.
    // With counts 300, 300 and 120 the file holds 300 + 120 = 420 indices; with three equal counts
    // it holds just 300.
    uint64_t indexTotal = h.indexCount;
    if (h.lod1Count != h.indexCount)
        indexTotal += h.lod1Count;
    if (h.lod2Count != h.lod1Count)
        indexTotal += h.lod2Count;
    if (!in->Array(indexTotal, &g.indices) ||
        !in->Array((uint64_t)h.vertexCount * g.stride, &g.vertices) ||
        !in->Array(h.groupCount, &g.groups) || !in->Array(h.matrixIndexCount, &g.matrixIndices) ||
        !in->Array((uint64_t)h.extraCount * 12, &g.extras))
        return MODEL_LOAD_GEOSETS;
    // Covers the indices of all detail levels, since they share the one array.
    for (uint16_t index : g.indices)
        if (index >= h.vertexCount)
            return MODEL_LOAD_GEOSETS;
    // The groups take their matrices from the matrix index list in turn, and
    // a vertex's group number selects its group.
    uint64_t matrices = 0;
    for (uint32_t n : g.groups)
        matrices += n;
    // The groups may use fewer matrix indices than are stored, but not more. The sum is 64-bit so
    // it cannot wrap below the limit.
    if (matrices > h.matrixIndexCount)
        return MODEL_LOAD_GEOSETS;
    if (g.grFvf & GR_FVF_GROUP) {
        for (uint32_t v = 0; v < h.vertexCount; ++v) {
            uint32_t group;
            // The group number is a 32-bit value right after the 12-byte position.
            memcpy(&group, &g.vertices[(size_t)v * g.stride + 12], 4);
            if (group >= h.groupCount)
                return MODEL_LOAD_GEOSETS;
        }
    }
    // Matrix indices are stored bytes, widened.
    for (uint32_t m : g.matrixIndices) {
        // Also caps what UseBone can ask for: the largest accepted value, 255, gives 256
        // transforms.
        if (m > 255)
            return MODEL_LOAD_GEOSETS;
        UseBone(geom, (int32_t)m);
    }
    geom->m_geosets.push_back(std::move(g));
    return MODEL_LOAD_OK;
}

// Each collision mesh is an index count, a vertex count, the 16-bit indices and then three floats
// per vertex. The indices are checked before the mesh is created from them. Errors share the
// geosets code.
uint32_t ReadCollision(CReader* in, uint32_t count, ModelGeometry* geom) {
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t indexCount, vertexCount;
        std::vector<uint16_t> indices;
        std::vector<float> positions;
        if (!in->Get(&indexCount) || !in->Get(&vertexCount) || !indexCount || !vertexCount ||
            !in->Array(indexCount, &indices) || !in->Array((uint64_t)vertexCount * 3, &positions))
            return MODEL_LOAD_GEOSETS;
        for (uint16_t index : indices)
            if (index >= vertexCount)
                return MODEL_LOAD_GEOSETS;
        geom->m_collision.push_back(GrGeosetCreate(vertexCount, GR_FVF_POSITION, positions.data(),
                                                   indexCount, indices.data(), 0));
    }
    return MODEL_LOAD_OK;
}

// Flag-0x400 records: not used by the model; skipped by their sizes.
uint32_t SkipRecords400(CReader* in, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t head[3];
        // Two counts in the head give the size: 2 bytes for each of the first and 12 for each of
        // the second. Counts of 6 and 4 skip 12 + 48 = 60 bytes. A zero in either is an error.
        if (!in->Get(&head) || !head[1] || !head[2] ||
            !in->Skip((uint64_t)head[1] * 2 + (uint64_t)head[2] * 12))
            return MODEL_LOAD_GEOSETS;
    }
    return MODEL_LOAD_OK;
}

// Between 1 and 32 systems of 16 bytes, then at least one streak of 84 bytes. The block flag alone
// therefore does not permit an empty block.
uint32_t ReadStreaks(CReader* in, const GeometryHeader& hdr, ModelGeometry* geom) {
    const uint32_t v = hdr.streakSystemCount, w = hdr.streakCount;
    if (v < 1 || v > 32 || w < 1 || !in->Array((uint64_t)v * 16, &geom->m_streakSystems) ||
        !in->Array((uint64_t)w * 84, &geom->m_streaks))
        return MODEL_LOAD_STREAKS;
    for (uint32_t i = 0; i < v; ++i) {
        int32_t bone;
        memcpy(&bone, &geom->m_streakSystems[i * 16 + 8], 4);
        // -1 is the one negative value with a meaning, the extra transform; UseBone would treat
        // any other negative the same way, so the rest are rejected first.
        if (bone < -1)
            return MODEL_LOAD_STREAKS;
        UseBone(geom, bone);
    }
    geom->m_streakSystemCount = v;
    geom->m_streakCount = w;
    return MODEL_LOAD_OK;
}

// The records vary in length, a count followed by 8 bytes for each item. The loop only measures
// and checks them; the bytes are then kept as one raw copy, counts included, so a reader has to
// walk them from the start.
uint32_t ReadRecords100(CReader* in, uint32_t count, ModelGeometry* geom) {
    const uint8_t* start = in->Pos();
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t n;
        if (!in->Get(&n) || !in->Skip((uint64_t)n * 8))
            return MODEL_LOAD_RECORDS_100;
    }
    geom->m_records100.assign(start, in->Pos());
    geom->m_records100Count = count;
    return MODEL_LOAD_OK;
}

// Reads the cloud records, the emitters and the colour keys, checks that the per-cloud counts
// cover the latter two exactly, and reorders the emitters. Must run after both material readers,
// because it validates material indices and changes the materials that clouds use.
uint32_t ReadClouds(CReader* in, const GeometryHeader& hdr, uint32_t materialCount,
                    ModelGeometry* geom) {
    const uint32_t bytes = hdr.cloudBytes, clouds = hdr.cloudCount, emitters = hdr.emitterCount,
                   keys = hdr.colorKeyCount;
    // A set block flag with a byte size of zero is accepted as having no clouds.
    if (!bytes)
        return MODEL_LOAD_OK;
    // At most 256 clouds, so that a cloud index fits the single byte stored for each emitter.
    if (!clouds || !emitters || clouds > 256 || bytes > in->Left())
        return MODEL_LOAD_CLOUDS;
    // A colour key takes 24 bytes, split over three arrays: 16 of values, a 4-byte word and a
    // 4-byte code. One cloud with two emitters and three keys needs 88 + 160 + 72 = 320 bytes.
    const uint64_t expected = (uint64_t)clouds * 88 + (uint64_t)emitters * 80 + (uint64_t)keys * 24;
    if (expected != bytes)
        return MODEL_LOAD_CLOUDS;
    std::vector<uint8_t> emitterBytes;
    std::vector<uint32_t> codes;
    if (!in->Array((uint64_t)clouds * 22, &geom->m_sClouds) ||
        !in->Array((uint64_t)emitters * 80, &emitterBytes) ||
        !in->Array((uint64_t)keys * 16, &geom->m_colorKeyValues) ||
        !in->Array(keys, &geom->m_colorKeyWords) || !in->Array(keys, &codes))
        return MODEL_LOAD_CLOUDS;
    // Unknown codes fall back to 0 instead of failing the load.
    for (uint32_t& code : codes)
        if (code > 3)
            code = 0;
    geom->m_colorKeyCodes = std::move(codes);
    // The emitters come grouped by cloud.
    std::vector<uint8_t> cloudOf;
    uint64_t emitterIndex = 0, keyIndex = 0;
    for (uint32_t i = 0; i < clouds; ++i) {
        // A cloud is 22 words (88 bytes). Those used here are 1 for the bone, 2 for the material,
        // 4 for the scale as a float, 20 for the emitter count and 21 for the colour key count.
        const uint32_t* c = &geom->m_sClouds[(size_t)i * 22];
        const int32_t bone = (int32_t)c[1];
        float scale;
        memcpy(&scale, &c[4], 4);
        // The scale test is negated so that NaN is refused along with negative values. The limit
        // of 256 emitters per cloud keeps the position within the cloud inside one byte.
        if (bone < -1 || c[2] >= materialCount || !(scale >= 0) || c[20] > 256)
            return MODEL_LOAD_CLOUDS;
        if (!c[15] && (c[16] || c[17] || c[18] || c[19]))
            return MODEL_LOAD_CLOUDS;
        emitterIndex += c[20];
        keyIndex += c[21];
        // Tested inside the loop, before cloudOf grows, so the list never becomes longer than the
        // number of emitters.
        if (emitterIndex > emitters)
            return MODEL_LOAD_CLOUDS;
        cloudOf.insert(cloudOf.end(), c[20], (uint8_t)i);
        UseBone(geom, bone);
    }
    if (emitterIndex != emitters || keyIndex != keys)
        return MODEL_LOAD_CLOUDS;
    for (uint32_t i = 0; i < clouds; ++i) {
        // Material indices run through the layered materials first and then the binary ones. With
        // 3 layered and 2 binary materials, index 4 is binary material 1.
        const uint32_t mtl = geom->m_sClouds[(size_t)i * 22 + 2];
        if (mtl < geom->m_layeredMtls.size()) {
            ModelMaterial& m = geom->m_layeredMtls[mtl];
            m.loaderFlags |= 0x8;
            if (m.kind == 0 || m.kind == 11)
                m.kind = 15;
        } else {
            geom->m_binaryMtls.materialFlags[mtl - geom->m_layeredMtls.size()] |= 0x8;
        }
    }
    // Sorted by their byte 16 (stable: the file order breaks ties).
    std::vector<uint32_t> order(emitters);
    for (uint32_t i = 0; i < emitters; ++i)
        order[i] = i;
    // Sorts indices rather than the 80-byte records, because the original index is still needed to
    // look up the cloud in cloudOf.
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        return emitterBytes[(size_t)a * 80 + 16] < emitterBytes[(size_t)b * 80 + 16];
    });
    std::vector<uint32_t> inCloud(clouds, 0);
    geom->m_emitters.resize(emitterBytes.size());
    for (uint32_t i = 0; i < emitters; ++i) {
        memcpy(&geom->m_emitters[(size_t)i * 80], &emitterBytes[(size_t)order[i] * 80], 80);
        const uint8_t cloud = cloudOf[order[i]];
        geom->m_emitterCloud.push_back(cloud);
        // The position within the cloud counts in sorted order, not file order. Take emitters 0,
        // 1, 2 with sort bytes 2, 0, 2 in clouds 0, 0, 1: the order becomes 1, 0, 2, the clouds 0,
        // 0, 1 and the positions 0, 1, 0.
        geom->m_emitterInCloud.push_back((uint8_t)inCloud[cloud]++);
    }
    geom->m_cloudCount = clouds;
    geom->m_emitterCount = emitters;
    geom->m_flags |= MODEL_GEOMETRY_FLAG_EFFECTS;
    return MODEL_LOAD_OK;
}

}  // namespace

// Reads the blocks strictly in file order, since nothing in the chunk tells where a block starts.
// The texture file list must already be in geom. On an error geom keeps what was read up to that
// point, so callers must not use it unless MODEL_LOAD_OK comes back.
uint32_t ModelGeometryParse(ModelGeometry* geom, const uint8_t* begin, const uint8_t* end) {
    CReader in(begin, end);
    GeometryHeader hdr;
    if (!in.Get(&hdr))
        return MODEL_LOAD_HEADER;
    if (hdr.version != MODEL_FILE_VERSION)
        return MODEL_LOAD_VERSION;
    const uint32_t flags = hdr.blockFlags;
    geom->m_word4 = hdr.word4;
    geom->m_blockFlags = flags;
    geom->m_modelSignature = hdr.modelSignature;
    geom->m_visualSignature = hdr.visualSignature;
    geom->m_word20 = hdr.word20;
    geom->m_materialMode = hdr.materialMode;
    geom->m_classFlags = hdr.classFlags;
    geom->m_lodFactor[0] = hdr.lodFactor[0];
    geom->m_lodFactor[1] = hdr.lodFactor[1];

    if (flags & GEOM_LIGHTS) {
        if (hdr.lightCount > 4 || !in.Array((uint64_t)hdr.lightCount * 28, &geom->m_lights))
            return MODEL_LOAD_LIGHTS;
        geom->m_lightCount = hdr.lightCount;
    }
    if (flags & GEOM_LIGHT_ANIMS) {
        // Here and below a nonzero code is handed straight to the caller, which relies on
        // MODEL_LOAD_OK being zero.
        if (const uint32_t code = ReadLightAnims(&in, hdr.lightAnimCount, geom))
            return code;
    }
    // The materials have no block flag and are always parsed, so their limits are checked for
    // every file. Fewer than 128 layered textures fits the seven-bit path index.
    if (hdr.layeredCount == 255 || hdr.binaryCount == 255 || hdr.constCount >= 256 ||
        hdr.layeredTexCount >= 128 || hdr.animCount >= 256 || hdr.materialMode > 7)
        return MODEL_LOAD_MATERIALS;
    if (const uint32_t code = ReadLayeredMaterials(&in, hdr, geom))
        return code;
    if (const uint32_t code = ReadBinaryMaterials(&in, hdr, geom))
        return code;
    const uint32_t materialCount = (uint32_t)(geom->m_layeredMtls.size() + geom->m_binaryMtls.mtls.size());
    if (flags & GEOM_CLOTHS) {
        uint32_t bytes, count;
        // The block gives its own byte size, and the data is stored without looking inside it.
        if (!in.Get(&bytes) || !in.Get(&count) || !count || !in.Array(bytes, &geom->m_cloths))
            return MODEL_LOAD_CLOTHS;
        geom->m_clothCount = count;
        geom->m_flags |= MODEL_GEOMETRY_FLAG_EFFECTS;
    }
    if (flags & GEOM_LIGHTNINGS) {
        if (const uint32_t code = ReadLightnings(&in, hdr.lightningCount, geom))
            return code;
    }
    if (flags & GEOM_GEOSETS) {
        if (hdr.geosetCount > MODEL_MAX_GEOSETS)
            return MODEL_LOAD_GEOSETS;
        for (uint32_t i = 0; i < hdr.geosetCount; ++i)
            if (const uint32_t code = ReadGeoset(&in, materialCount, geom))
                return code;
    }
    if (flags & GEOM_COLLISION) {
        if (const uint32_t code = ReadCollision(&in, hdr.collisionCount, geom))
            return code;
    }
    if (flags & GEOM_RECORDS_400) {
        if (const uint32_t code = SkipRecords400(&in, hdr.records400Count))
            return code;
        geom->m_records400Count = hdr.records400Count;
    }
    if (flags & GEOM_STREAKS) {
        if (const uint32_t code = ReadStreaks(&in, hdr, geom))
            return code;
    }
    if (flags & GEOM_RECORDS_100) {
        if (const uint32_t code = ReadRecords100(&in, hdr.records100Count, geom))
            return code;
    }
    if (flags & GEOM_CLOUDS) {
        if (const uint32_t code = ReadClouds(&in, hdr, materialCount, geom))
            return code;
    }
    // Every block has been consumed by now, so leftover bytes mean that the flags or counts do not
    // describe the chunk.
    if (!in.AtEnd())
        return MODEL_LOAD_TRAILING;
    if (hdr.classFlags & 0x1000)
        geom->m_flags |= MODEL_GEOMETRY_FLAG_CLASS_1000;
    // ReadLayeredMaterials may have set this same flag already; either cause is enough.
    if (hdr.classFlags & 0x10000)
        geom->m_flags |= MODEL_GEOMETRY_FLAG_RESERVE_TEX_PROJECTION_TRANSFORM;
    if (hdr.classFlags & 0x8000)
        geom->m_flags |= MODEL_GEOMETRY_FLAG_RESERVE_TEX_IDENTITY_TRANSFORM;
    return MODEL_LOAD_OK;
}

namespace {

// A key track: {u16 counts...} then times and values per counted part.
bool ReadKeyTrack(CReader* in, bool rotations, ModelKeyTrack* track) {
    // The rotation count stays zero when the file has none, so the same sequence of reads serves
    // both forms and the rotation arrays come out empty. The counts take 6 bytes with rotations
    // and 4 without.
    uint16_t counts[3] = {};
    if (!in->Get(&counts[0]) || (rotations && !in->Get(&counts[1])) || !in->Get(&counts[2]))
        return false;
    // Positions and scales have three values per key and rotations four. The operands are
    // evaluated in file order and must not be rearranged.
    return in->Array(counts[0], &track->posTimes) &&
           in->Array((uint64_t)counts[0] * 3, &track->positions) &&
           in->Array(counts[1], &track->rotTimes) &&
           in->Array((uint64_t)counts[1] * 4, &track->rotations) &&
           in->Array(counts[2], &track->scaleTimes) &&
           in->Array((uint64_t)counts[2] * 3, &track->scales);
}

// {u32 hash, u32 n, [n x u32 times,] n values of valueBytes}.
bool ReadHashTracks(CReader* in, uint32_t count, bool timed, uint32_t valueBytes,
                    std::vector<ModelHashTrack>* out) {
    // For a timed track with n = 3 and 16-byte values this consumes 8 + 12 + 48 = 68 bytes. An
    // untimed track leaves its times empty. Tracks completed before a failure stay in out.
    for (uint32_t i = 0; i < count; ++i) {
        ModelHashTrack track;
        uint32_t n;
        if (!in->Get(&track.hash) || !in->Get(&n) || (timed && !in->Array(n, &track.times)) ||
            !in->Array((uint64_t)n * valueBytes, &track.values))
            return false;
        out->push_back(std::move(track));
    }
    return true;
}

}  // namespace

// The lineage, sound file and spawn file lists of skel must be filled beforehand, because indices
// in the chunk are checked against their sizes. Several sections have no flag and are always read:
// cylinders, time marks, sequences and sounds. As with the geometry, an error leaves skel partly
// filled.
uint32_t ModelSkeletonParse(ModelSkeleton* skel, const uint8_t* begin, const uint8_t* end) {
    CReader in(begin, end);
    SkeletonHeader hdr;
    if (!in.Get(&hdr))
        return MODEL_LOAD_HEADER;
    if (hdr.version != MODEL_FILE_VERSION)
        return MODEL_LOAD_VERSION;
    const uint32_t flags = hdr.flags;
    skel->m_word4 = hdr.word4;
    skel->m_fileFlags = flags;
    skel->m_modelSignature = hdr.modelSignature;
    skel->m_visualSignature = hdr.visualSignature;
    skel->m_classFlags = hdr.classFlags;
    skel->m_linkKey = hdr.linkKey;
    skel->m_scale = hdr.scale;
    skel->m_finalPop = hdr.finalPop;

    // Bounding cylinders: cylinder j takes the next record when its index is
    // j, else the values of the first record.
    {
        struct Cyl {
            uint32_t index;
            float radius, top, bottom;
        };
        std::vector<Cyl> cyls;
        if (hdr.cylinderCount > 3 || !in.Array(hdr.cylinderCount, &cyls))
            return MODEL_LOAD_CYLINDERS;
        // Records match only in ascending index order. With records for 0 and 2, cylinder 1 copies
        // the first record and cylinder 2 takes the second. With no records at all, each cylinder
        // gets the fixed values 36, 72 and 0.
        size_t next = 0;
        for (uint32_t j = 0; j < 3; ++j) {
            if (cyls.empty()) {
                skel->m_cylinders[j] = {36, 72, 0};
            } else if (next < cyls.size() && cyls[next].index == j) {
                skel->m_cylinders[j] = {cyls[next].radius, cyls[next].top, cyls[next].bottom};
                ++next;
            } else {
                skel->m_cylinders[j] = {cyls[0].radius, cyls[0].top, cyls[0].bottom};
            }
        }
    }
    if (flags & SKEL_ACTION_POINTS) {
        if (!in.Array((uint64_t)hdr.actionPointCount * 24, &skel->m_actionPoints))
            return MODEL_LOAD_ACTION_POINTS;
        skel->m_actionPointCount = hdr.actionPointCount;
    }
    // At least one bone is mandatory, and the code at the end that looks at m_tracks[0] depends on
    // it.
    if (!(flags & SKEL_BONES) || !hdr.boneCount)
        return MODEL_LOAD_TRACKS;
    {
        std::vector<uint32_t> heads;
        // Four words per bone: three pivot floats and the flags. Reading them first also proves
        // the bone count plausible before m_tracks is resized to it.
        if (!in.Array((uint64_t)hdr.boneCount * 4, &heads))
            return MODEL_LOAD_TRACKS;
        skel->m_tracks.resize(hdr.boneCount);
        for (uint32_t b = 0; b < hdr.boneCount; ++b) {
            float pivot[3];
            memcpy(pivot, &heads[b * 4], 12);
            skel->m_pivots.insert(skel->m_pivots.end(), pivot, pivot + 3);
            skel->m_boneFlags.push_back(heads[b * 4 + 3]);
        }
        for (uint32_t b = 0; b < hdr.boneCount; ++b)
            if (!ReadKeyTrack(&in, true, &skel->m_tracks[b]))
                return MODEL_LOAD_TRACKS;        // The pose walks the bones on a transform stack: a bone pushes, then
        // climbs its pop count of levels and builds on the matrix saved
        // there, which must be one the bones pushed; the depth must stay
        // within the stack's levels and matrix slots (24 levels of up to
        // three matrices each leave room for the placement and the pose's
        // own pushes) and the final pop count (its low byte) must return to
        // the start.
        if (flags & 0x1) {
            // A composited skeleton names each bone's parent (1-based, 0
            // none) in the low byte instead; combining part models turns
            // the parents into pop counts and sets the final pop count.
            // The bones it keeps walk the same stack, a bone climbing to its
            // parent (or to the bottom when the parent is not on it), so the
            // stack it gives must fit the levels as well.
            std::vector<uint32_t> stack;
            // The stack holds 1-based bone numbers from the root to the current bone. With parents
            // 0, 1, 1, 3 it goes [1], [1,2], [1,3], [1,3,4]: the third bone drops bone 2 to get
            // back to its parent.
            for (uint32_t b = 0; b < hdr.boneCount; ++b) {
                uint32_t parent = skel->m_boneFlags[b] & 0xFF;
                if (parent > b)  // a parent after its child names no bone
                    parent = 0;
                size_t top = stack.size();
                while (top > 0 && stack[top - 1] != parent)
                    --top;
                // A parent of 0, or one that is no longer on the stack, empties it, and the bone
                // starts again from the bottom.
                stack.resize(parent ? top : 0);
                if (stack.size() + 1 > 24)
                    return MODEL_LOAD_TRACKS;
                stack.push_back(b + 1);
            }
        } else {
            uint32_t depth = 0;
            for (uint32_t b = 0; b < hdr.boneCount; ++b) {
                const uint32_t pop = skel->m_boneFlags[b] & 0xFF;
                // The push is counted before the pops, so a bone that pushes and climbs at once
                // still needs a free level. The first bone must have a pop count of 0, as nothing
                // lies below it.
                if (pop > depth || depth + 1 > 24)
                    return MODEL_LOAD_TRACKS;
                // Pop counts 0, 0, 1 give depths 1, 2, 2, and the low byte of the final pop count
                // must then be 2.
                depth = depth + 1 - pop;
            }
            if ((hdr.finalPop & 0xFF) == 0 || (uint32_t)(hdr.finalPop & 0xFF) != depth)
                return MODEL_LOAD_TRACKS;
        }
    }
    if (flags & SKEL_VIS_TRACKS) {
        for (uint32_t i = 0; i < hdr.visTrackCount; ++i) {
            uint32_t head[3];
            ModelHashTrack track;
            // The gate names a bit of the 32-bit visibility word.
            if (!in.Get(&head) || head[0] >= 32 || head[1] > 65535 || !in.Array(head[1], &track.times))
                return MODEL_LOAD_VIS_TRACKS;
            track.hash = head[0];
            // A visibility track has many times but a single 4-byte value from its head, and its
            // hash field carries the bit number instead of a hash.
            track.values.resize(4);
            memcpy(track.values.data(), &head[2], 4);
            skel->m_visTracks.push_back(std::move(track));
        }
    }
    {
        std::vector<uint32_t> times;
        if (!in.Array(hdr.timeMarkCount, &times) || !in.Array(hdr.timeMarkCount, &skel->m_timeMarkTags))
            return MODEL_LOAD_TIME_MARKS;
        // The stored time is signed and in units of 1/100000 second, so 150000 becomes 1.5.
        for (uint32_t t : times)
            skel->m_timeMarks.push_back((float)((double)(int32_t)t * 0.00001));
    }
    // 23 is the packed size of a sequence record. Dividing the bytes left by it rejects an
    // impossible count before the loop starts.
    if (!hdr.sequenceCount || hdr.sequenceCount > in.Left() / 23)
        return MODEL_LOAD_SEQUENCES;
    for (uint32_t i = 0; i < hdr.sequenceCount; ++i) {
        uint8_t r[23];
        if (!in.Get(&r))
            return MODEL_LOAD_SEQUENCES;
        ModelSequence seq;
        seq.skelIndex = r[0];
        memcpy(&seq.id, r + 1, 4);
        memcpy(&seq.start, r + 5, 4);
        memcpy(&seq.end, r + 9, 4);
        seq.firstMark = r[13];
        seq.stopMark = r[14];
        memcpy(&seq.loopStart, r + 15, 4);
        memcpy(&seq.extra, r + 19, 4);
        // A restart at or past the end would loop over no time: the whole
        // sequence loops.
        if ((int64_t)seq.end - ((int64_t)seq.start + seq.loopStart) <= 0)
            seq.loopStart = 0;
        // Marks form a range whose end may equal the number of time marks, so firstMark equal to
        // stopMark is an empty range. The skeleton index may equal the number of lineage names,
        // which allows one more value than there are names.
        if (seq.firstMark > seq.stopMark || seq.stopMark > hdr.timeMarkCount ||
            seq.skelIndex > skel->m_lineageNames.size())
            return MODEL_LOAD_SEQUENCES;
        skel->m_sequences.push_back(seq);
    }
    if (flags & SKEL_DEFORMERS) {
        for (uint32_t i = 0; i < hdr.deformerCount; ++i) {
            uint32_t head[4];
            if (!in.Get(&head))
                return MODEL_LOAD_DEFORMERS;
            // Each deformer is stored as its four head words directly followed by head[3] bone
            // numbers, so entries vary in length: a head[3] of 5 takes 9 words. Finding one means
            // walking from the start.
            skel->m_deformers.insert(skel->m_deformers.end(), head, head + 4);
            // Taken after the head is appended, so the loop checks the bone numbers and not the
            // head words.
            const size_t first = skel->m_deformers.size();
            if (!in.Array(head[3], &skel->m_deformers))
                return MODEL_LOAD_DEFORMERS;
            for (size_t b = first; b < skel->m_deformers.size(); ++b)
                if (skel->m_deformers[b] >= hdr.boneCount)
                    return MODEL_LOAD_DEFORMERS;
        }
        skel->m_deformerCount = hdr.deformerCount;
    }
    {
        const uint32_t n = hdr.soundEventCount;
        if (!in.Array(n, &skel->m_soundEventSeq) || !in.Array((uint64_t)n * 18, &skel->m_soundEvents) ||
            !in.Array((uint64_t)hdr.seqFileCount * 3, &skel->m_seqFiles))
            return MODEL_LOAD_SOUNDS;
        const size_t files = skel->m_soundFiles.size();
        for (uint32_t i = 0; i < n; ++i) {
            uint32_t path;
            // A sound event is 18 bytes with its file index at offset 4, which need not be
            // aligned, hence the copy.
            memcpy(&path, &skel->m_soundEvents[(size_t)i * 18 + 4], 4);
            if (path >= files)
                return MODEL_LOAD_SOUNDS;
        }
        for (uint32_t i = 0; i < hdr.seqFileCount; ++i)
            if (skel->m_seqFiles[(size_t)i * 3] >= files)
                return MODEL_LOAD_SOUNDS;
    }
    if (flags & SKEL_VECTOR_TRACKS) {
        const uint32_t n = hdr.vectorTrackCount;
        // All the headers come first and then the key tracks, which have no rotation part here.
        if (!in.Array((uint64_t)n * 20, &skel->m_vectorHeaders))
            return MODEL_LOAD_VECTOR_TRACKS;
        skel->m_vectorTracks.resize(n);
        for (uint32_t i = 0; i < n; ++i)
            if (!ReadKeyTrack(&in, false, &skel->m_vectorTracks[i]))
                return MODEL_LOAD_VECTOR_TRACKS;
        skel->m_vectorTrackWord = hdr.vectorTrackWord;
    }
    if ((flags & SKEL_COLOR_TRACKS) &&
        !ReadHashTracks(&in, hdr.colorTrackCount, true, 4, &skel->m_colorTracks))
        return MODEL_LOAD_COLOR_TRACKS;
    if ((flags & SKEL_RECORDS_400) &&
        !ReadHashTracks(&in, hdr.records400Count, false, 8, &skel->m_scaleRamps))
        return MODEL_LOAD_CLOUDS;
    if ((flags & SKEL_FLOAT_TRACKS) &&
        !ReadHashTracks(&in, hdr.floatTrackCount, true, 4, &skel->m_floatTracks))
        return MODEL_LOAD_FLOAT_TRACKS;
    // Byte tracks come before the four-float tracks in the file although their flag bit is the
    // higher one; swapping these two blocks would misread both.
    if ((flags & SKEL_BYTE_TRACKS) &&
        !ReadHashTracks(&in, hdr.byteTrackCount, true, 1, &skel->m_byteTracks))
        return MODEL_LOAD_BYTE_TRACKS;
    if ((flags & SKEL_VEC4_TRACKS) &&
        !ReadHashTracks(&in, hdr.vec4TrackCount, true, 16, &skel->m_vec4Tracks))
        return MODEL_LOAD_VEC4_TRACKS;
    if (flags & SKEL_SPAWNS) {
        const uint32_t n = hdr.spawnCount;
        if (!in.Array(n, &skel->m_spawnTimes) || !in.Array((uint64_t)n * 2, &skel->m_spawnRecords))
            return MODEL_LOAD_SPAWNS;
        // Records are pairs, and the second value of each is an index into m_spawnFiles.
        for (uint32_t i = 0; i < n; ++i)
            if (skel->m_spawnRecords[(size_t)i * 2 + 1] >= skel->m_spawnFiles.size())
                return MODEL_LOAD_SPAWNS;
    }

    skel->m_seqCount = hdr.sequenceCount;
    if (flags & 0x1)
        skel->m_flags |= MODEL_SKELETON_FLAG_COMPOSITED;
    // Either of the two bits is enough.
    if (flags & 0x6)
        skel->m_flags |= MODEL_SKELETON_FLAG_IMPOSTORS;
    // Zero, negative and NaN distances all fail the comparison and take the default, which is
    // worked out from cylinder 0. The cylinders therefore have to be set before this point.
    skel->m_impostorDistance = hdr.impostorDistance > 0
                                   ? hdr.impostorDistance
                                   : MdlDefaultImpostorDistance(skel->m_cylinders[0].radius,
                                                                skel->m_cylinders[0].top);
    // Set first and taken back only for a still model: one sequence, one bone without a single
    // key, no visibility, colour or vector tracks, and a final pop count that is not negative. The
    // sign is tested on the whole value, while the depth check above uses just its low byte.
    skel->m_flags |= MODEL_SKELETON_FLAG_ANIMATED;
    const ModelKeyTrack& first = skel->m_tracks[0];
    if (skel->m_seqCount == 1 && skel->m_visTracks.empty() && skel->m_tracks.size() == 1 &&
        first.posTimes.empty() && first.rotTimes.empty() && first.scaleTimes.empty() &&
        hdr.finalPop >= 0 && skel->m_colorTracks.empty() && skel->m_vectorTracks.empty())
        skel->m_flags &= ~MODEL_SKELETON_FLAG_ANIMATED;
    return MODEL_LOAD_OK;
}
