// Vertex formats, their sizes and the converters between them.
#include "engine/gr/grfvf.h"

#include <bit>
#include <cstring>

#include "base/os/oserr.h"
#include "engine/gr/grfvf_int.h"

namespace {

// Vertex size by lookup: bits 0-3, bits 4-6, then each nibble of bits 8-15.
constexpr uint8_t SIZE_LOW[16] = {0, 12, 4, 16, 12, 24, 16, 28, 4, 16, 8, 20, 16, 28, 20, 32};
// Three 12-byte elements share bits 4-6, so each entry is 12 times the number of bits set: index 5
// (two bits) gives 24 and index 7 gives 36.
constexpr uint8_t SIZE_FRAME[8] = {0, 12, 12, 24, 12, 24, 24, 36};
// Each texture coordinate set is two floats, 8 bytes. One table serves both nibbles because only
// the number of sets matters: nibble 0xB has three bits set and gives 24.
constexpr uint8_t SIZE_TEXCOORDS[16] = {0, 8, 8, 16, 8, 16, 16, 24, 8, 16, 16, 24, 16, 24, 24, 32};

// Bit 7 and the bits above 15 add nothing. Elements lie in bit order, so the size of a format cut
// down to its low bits is also the offset of whatever follows them; GrFvfTransformTexCoords relies
// on that. It is constexpr because FastPath takes its strides from it at compile time.
constexpr uint32_t VertexSize(uint32_t fvf) {
    return SIZE_LOW[fvf & 0xF] + SIZE_FRAME[(fvf >> 4) & 0x7] + SIZE_TEXCOORDS[(fvf >> 8) & 0xF] +
           SIZE_TEXCOORDS[(fvf >> 12) & 0xF];
}

constexpr uint32_t P = GR_FVF_POSITION;
constexpr uint32_t G = GR_FVF_GROUP;
constexpr uint32_t N = GR_FVF_NORMAL;
constexpr uint32_t TB = GR_FVF_TANGENT | GR_FVF_BITANGENT;
constexpr uint32_t F = GR_FVF_PACKED_FRAME;
// All three directions must be in the source before a packed frame can be made from them.
constexpr uint32_t FRAME_SOURCE = GR_FVF_NORMAL | GR_FVF_TANGENT | GR_FVF_BITANGENT;

constexpr uint32_t TC(uint32_t n) {
    return GR_FVF_TEXCOORDS(n);
}

// memcpy because an element may lie at an address not aligned for floats. The vector must be
// exactly three floats, x, y, z.
MathVec3 Load3(const uint8_t* at) {
    MathVec3 v;
    std::memcpy(&v, at, 12);
    return v;
}

void Store3(uint8_t* at, const MathVec3& v) {
    std::memcpy(at, &v, 12);
}

// The matrix on a point and on a direction, here so that the converters'
// loops keep them inline.
[[gnu::always_inline]] inline MathVec3 Place(const GrMatrix& m, const MathVec3& p) {
    // Column 3 holds the translation, so a point moves with it. Turn leaves that column out
    // because a direction has no place.
    return {m.m[0][0] * p.x + m.m[0][1] * p.y + m.m[0][2] * p.z + m.m[0][3],
            m.m[1][0] * p.x + m.m[1][1] * p.y + m.m[1][2] * p.z + m.m[1][3],
            m.m[2][0] * p.x + m.m[2][1] * p.y + m.m[2][2] * p.z + m.m[2][3]};
}

[[gnu::always_inline]] inline MathVec3 Turn(const GrMatrix& m, const MathVec3& v) {
    return {m.m[0][0] * v.x + m.m[0][1] * v.y + m.m[0][2] * v.z,
            m.m[1][0] * v.x + m.m[1][1] * v.y + m.m[1][2] * v.z,
            m.m[2][0] * v.x + m.m[2][1] * v.y + m.m[2][2] * v.z};
}

uint32_t PackComponent(float c) {
    const float sum = c * 0.49999952f + 1.5f;
    return (std::bit_cast<uint32_t>(sum) >> 15) & 0xFF;
}

// A direction element (normal, tangent or bitangent) of the source, rotated
// when transforming; copied into the destination when it has the element.
// Returns the source past the element.
[[gnu::always_inline]] inline const uint8_t* Direction(uint32_t bit, uint8_t*& d, const uint8_t* s,
                                                       uint32_t destFvf, uint32_t sourceFvf,
                                                       const GrMatrix* m, MathVec3* value) {
    // The value is loaded even when the destination lacks the element, since ConvertVertex may
    // still pack it into a frame. If the source lacks it, value keeps the zeros the caller put
    // there.
    if (sourceFvf & bit) {
        *value = Load3(s);
        if (m)
            *value = Turn(*m, *value);
        if (destFvf & bit) {
            Store3(d, *value);
            d += 12;
        }
        return s + 12;
    }
    // The destination is written in full: an element the source cannot supply becomes zeros, not
    // leftover buffer content.
    if (destFvf & bit) {
        std::memset(d, 0, 12);
        d += 12;
    }
    return s;
}

// An element copied unchanged, or zeroed when the source lacks it.
[[gnu::always_inline]] inline const uint8_t* Copy(uint32_t bit, uint32_t bytes, uint8_t*& d,
                                                  const uint8_t* s, uint32_t destFvf,
                                                  uint32_t sourceFvf) {
    if (destFvf & bit) {
        if (sourceFvf & bit)
            std::memcpy(d, s, bytes);
        else
            std::memset(d, 0, bytes);
        d += bytes;
    }
    // The source moves on even when the destination drops the element, otherwise every later
    // element would be read from the wrong offset.
    return sourceFvf & bit ? s + bytes : s;
}

// One vertex of the general conversion. The fast paths run the same code with
// their formats fixed at compile time, which folds away every element test.
[[gnu::always_inline]] inline void ConvertVertex(uint8_t* d, const uint8_t* s, uint32_t destFvf,
                                                 uint32_t sourceFvf, bool transform,
                                                 const GrMatrix* matrices) {
    // A null m means no transform, and the position and direction steps below test for it. The
    // matrix has to be picked before s moves: the group sits at byte 12 after a position, or at
    // byte 0 without one. Its first byte is the index, so 0 to 255 can be reached, and a source
    // without group uses matrix 0.
    const GrMatrix* m = nullptr;
    if (transform)
        m = &matrices[sourceFvf & G ? s[sourceFvf & P ? 12 : 0] : 0];

    if (sourceFvf & P) {
        if (destFvf & P) {
            MathVec3 p = Load3(s);
            if (m)
                p = Place(*m, p);
            Store3(d, p);
            d += 12;
        }
        s += 12;
    } else if (destFvf & P) {
        std::memset(d, 0, 12);
        d += 12;
    }
    // From here on the calls must follow the element order of the vertex, since d and s advance
    // from one to the next: group, normal, diffuse, tangent, bitangent, packed frame, texture
    // coordinates.
    s = Copy(G, 4, d, s, destFvf, sourceFvf);
    MathVec3 normal{}, tangent{}, bitangent{};
    s = Direction(N, d, s, destFvf, sourceFvf, m, &normal);
    s = Copy(GR_FVF_DIFFUSE, 4, d, s, destFvf, sourceFvf);
    s = Direction(GR_FVF_TANGENT, d, s, destFvf, sourceFvf, m, &tangent);
    s = Direction(GR_FVF_BITANGENT, d, s, destFvf, sourceFvf, m, &bitangent);
    // The frame is packed from the directions already turned by m, so it ends up in the same space
    // as the position. If one of the three is missing, the whole frame is zero. The source has no
    // packed frame here, so s stays.
    if ((destFvf & F) && !(sourceFvf & F)) {
        uint32_t packed[3] = {};
        if ((sourceFvf & FRAME_SOURCE) == FRAME_SOURCE) {
            packed[0] = GrFvfPackVector(normal);
            packed[1] = GrFvfPackVector(tangent);
            packed[2] = GrFvfPackVector(bitangent);
        }
        std::memcpy(d, packed, 12);
        d += 12;
    } else {
        // Also covers a packed frame that only the source has: nothing is written, but s steps
        // over its 12 bytes.
        s = Copy(F, 12, d, s, destFvf, sourceFvf);
    }
    // Sets are matched by number. With set 0 alone in the source and sets 0 to 2 in the
    // destination, set 0 is copied and the other 16 bytes are zeroed.
    for (uint32_t set = 0; set < 8; ++set)
        s = Copy(GR_FVF_TEXCOORD0 << set, 8, d, s, destFvf, sourceFvf);
}

template <uint32_t DEST, uint32_t SOURCE, bool TRANSFORM>
void FastPath(uint8_t* dest, uint8_t* destTerm, const uint8_t* source, uint32_t count,
              const GrMatrix* matrices) {
    // ConvertVertex gets its pointers by value, so these strides alone move the loop from vertex
    // to vertex.
    constexpr uint32_t DEST_SIZE = VertexSize(DEST);
    constexpr uint32_t SOURCE_SIZE = VertexSize(SOURCE);
    for (uint32_t i = 0; i < count; ++i, dest += DEST_SIZE, source += SOURCE_SIZE)
        ConvertVertex(dest, source, DEST, SOURCE, TRANSFORM, matrices);
    // Catches a caller whose idea of the destination size differs from this instantiation's.
    ASSERT_TEXT(dest == destTerm, "dest == destTerm");
}

// The macro takes the source first, as a conversion reads, while the struct and the template take
// the destination first.
#define GR_FVF_PATH(source, dest, transform) \
    GrFvfFastPath{(dest), (source), (transform), FastPath<(dest), (source), (transform)>}
// Four entries, for 1 to 4 texture coordinate sets, with the same sets on both sides.
#define GR_FVF_PATHS_K(source, dest, transform)                                              \
    GR_FVF_PATH((source) | TC(1), (dest) | TC(1), transform),                                \
        GR_FVF_PATH((source) | TC(2), (dest) | TC(2), transform),                            \
        GR_FVF_PATH((source) | TC(3), (dest) | TC(3), transform),                            \
        GR_FVF_PATH((source) | TC(4), (dest) | TC(4), transform)

// The conversions models, geosets and the back end's buffers run every frame.
constexpr GrFvfFastPath FAST_PATHS[] = {
    GR_FVF_PATH(P | N, P, 0),
    GR_FVF_PATH(P, P | N, 0),
    GR_FVF_PATH(P | G | N, P | N, 1),
    GR_FVF_PATH(P | G | TC(1), P | TC(1), 1),
    GR_FVF_PATHS_K(P | N, P, 0),
    GR_FVF_PATHS_K(P, P | N, 0),
    GR_FVF_PATHS_K(P | N, P | N, 1),
    GR_FVF_PATHS_K(P | G | N, P | N, 1),
    GR_FVF_PATH(P | N | TC(1), P | N, 0),
    GR_FVF_PATH(P | N | TC(2), P | N, 0),
    GR_FVF_PATH(P | N | TC(3), P | N, 0),
    GR_FVF_PATH(P | N | TC(4), P | N, 0),
    GR_FVF_PATH(P | G | N | TC(1), P | N, 1),
    GR_FVF_PATH(P | G | N | TC(2), P | N, 1),
    GR_FVF_PATH(P | G | N | TC(3), P | N, 1),
    GR_FVF_PATH(P | G | N | TC(4), P | N, 1),
    GR_FVF_PATH(P | N | TC(1), P | N | TC(3), 0),
    GR_FVF_PATH(P | N | TC(1), P | N | TC(3), 1),
    GR_FVF_PATH(P | N | TC(2), P | N | TC(3), 0),
    GR_FVF_PATH(P | N | TC(2), P | N | TC(3), 1),
    GR_FVF_PATH(P | N | TC(2), P | N | TC(1), 0),
    GR_FVF_PATH(P | N | TC(2), P | N | TC(1), 1),
    GR_FVF_PATHS_K(P | N | TB, P | F, 0),
    GR_FVF_PATH(P | G | N | TB | TC(2), P | F | TC(2), 1),
    GR_FVF_PATH(P | G | N | TB | TC(3), P | F | TC(3), 1),
    GR_FVF_PATH(P | G | N | TB | TC(4), P | F | TC(4), 1),
    GR_FVF_PATH(P | G | N | TB | TC(2), P | G | F | TC(2), 0),
    GR_FVF_PATH(P | G | N | TB | TC(3), P | G | F | TC(3), 0),
    GR_FVF_PATH(P | G | N | TB | TC(4), P | G | F | TC(4), 0),
};
constexpr uint32_t FAST_PATH_COUNT = sizeof(FAST_PATHS) / sizeof(FAST_PATHS[0]);
// Adding or removing a path means changing this number too.
static_assert(FAST_PATH_COUNT == 44);

#undef GR_FVF_PATHS_K
#undef GR_FVF_PATH

// The registry: a hash of the triples, chained through next.
constexpr uint32_t BUCKETS = 64;
// Ends a chain. Table indices are stored in a byte, so the table must stay below 256 entries for
// no index to equal this value.
constexpr uint8_t GR_FVF_NONE = 0xFF;

// head holds the first table index of each bucket; next, indexed by table entry, holds the
// following one in the same bucket.
struct Registry {
    uint8_t head[BUCKETS];
    uint8_t next[FAST_PATH_COUNT];
};

constexpr uint32_t Hash(uint32_t destFvf, uint32_t sourceFvf, uint32_t transform) {
    // Doubling the source keeps a conversion and its reverse from always sharing a bucket. The
    // shift brings destination bits 8 and 9 into the six bits that the modulo keeps. Higher bits
    // drop out, so different triples can collide and the lookup has to compare all three values.
    return ((sourceFvf * 2) ^ (destFvf >> 4) ^ transform ^ destFvf) % BUCKETS;
}

// ConvertFvf always resolves when the group is dropped, so an entry that drops it without
// transforming could never be found through it.
constexpr bool Registrable(const GrFvfFastPath& path) {
    return path.transform || (path.destFvf & G) || !(path.sourceFvf & G);
}

constexpr Registry BuildRegistry() {
    Registry registry{};
    for (uint8_t& head : registry.head)
        head = GR_FVF_NONE;
    for (uint32_t i = 0; i < FAST_PATH_COUNT; ++i) {
        const GrFvfFastPath& path = FAST_PATHS[i];
        const uint32_t bucket = Hash(path.destFvf, path.sourceFvf, path.transform);
        // Each entry is pushed in front of its bucket's chain, so were a triple listed twice, the
        // later one would be found.
        registry.next[i] = registry.head[bucket];
        registry.head[bucket] = static_cast<uint8_t>(i);
    }
    return registry;
}

// Built by the compiler: ready before any code runs.
constexpr Registry REGISTRY = BuildRegistry();

constexpr bool AllRegistrable() {
    for (const GrFvfFastPath& path : FAST_PATHS)
        if (!Registrable(path))
            return false;
    return true;
}
static_assert(AllRegistrable(),
              "transform || (destFvf & GR_FVF_GROUP) || !(sourceFvf & GR_FVF_GROUP)");

}  // namespace

// transform is compared exactly, so it must be 0 or 1. Null tells the caller to take the general
// loop.
const GrFvfFastPath* IGrFvfFindFastPath(uint32_t destFvf, uint32_t sourceFvf, uint32_t transform) {
    for (uint8_t i = REGISTRY.head[Hash(destFvf, sourceFvf, transform)]; i != GR_FVF_NONE;
         i = REGISTRY.next[i]) {
        const GrFvfFastPath& path = FAST_PATHS[i];
        if (path.destFvf == destFvf && path.sourceFvf == sourceFvf && path.transform == transform)
            return &path;
    }
    return nullptr;
}

uint32_t GrFvfGetVertexSize(uint32_t fvf) {
    return VertexSize(fvf);
}

// A groupCount of 0 or 1 adds no group element, as matrix 0 then serves every vertex. Normals, two
// sets and three groups give 12 + 4 + 12 + 16 = 44 bytes. size may be null.
uint32_t GrFvfBuild(bool normals, uint32_t texCoordSets, uint32_t groupCount, uint32_t* size) {
    ASSERT(texCoordSets <= 8);
    uint32_t fvf = GR_FVF_POSITION | GR_FVF_TEXCOORDS(texCoordSets);
    if (normals)
        fvf |= GR_FVF_NORMAL;
    if (groupCount > 1)
        fvf |= GR_FVF_GROUP;
    if (size)
        *size = VertexSize(fvf);
    return fvf;
}

uint32_t GrFvfPackVector(const MathVec3& v) {
    // x lands in bits 16-23, y in 8-15, z in 0-7, and the top byte is 0: (0, 0, 1) packs to
    // 0x008080FF.
    return PackComponent(v.x) << 16 | PackComponent(v.y) << 8 | PackComponent(v.z);
}

// Runs the same per-vertex code as the fast paths with the formats known only at run time, so it
// handles any pair, more slowly. With transform set, matrices must not be null; ConvertFvf checks
// that, this function does not.
void IGrFvfConvertGeneral(uint8_t* dest, uint32_t destFvf, const uint8_t* source,
                          uint32_t sourceFvf, uint32_t count, const GrMatrix* matrices,
                          bool transform) {
    ASSERT_TEXT(!transform || !(destFvf & GR_FVF_GROUP), "!(destFvf & GR_FVF_GROUP)");
    const uint32_t destSize = VertexSize(destFvf);
    const uint32_t sourceSize = VertexSize(sourceFvf);
    for (uint32_t i = 0; i < count; ++i, dest += destSize, source += sourceSize)
        ConvertVertex(dest, source, destFvf, sourceFvf, transform, matrices);
}

// first counts destination vertices and moves only the destination; the source is read from its
// start. A null source is accepted only for a count of 0.
void ConvertFvf(void* dest, uint32_t first, uint32_t destFvf, const void* source,
                uint32_t sourceFvf, uint32_t count, const GrMatrix* matrices, bool transform) {
    ASSERT(dest && (source || !count));
    const uint32_t destSize = VertexSize(destFvf);
    uint8_t* at = static_cast<uint8_t*>(dest) + static_cast<size_t>(first) * destSize;
    uint8_t* term = at + static_cast<size_t>(count) * destSize;
    // Plain copy, group included. The two buffers must not overlap.
    if (!transform && destFvf == sourceFvf) {
        std::memcpy(at, source, static_cast<size_t>(count) * destSize);
        return;
    }
    // Dropping the group loses the only link from a vertex to its matrix, so the vertices are
    // placed now even if the caller did not ask: position, group and normal to position and normal
    // with transform false still runs as a transform.
    const bool resolve = transform || ((sourceFvf & G) && !(destFvf & G));
    // A placed vertex that kept its group would be placed a second time by a later conversion that
    // drops it.
    ASSERT_TEXT(!resolve || !(destFvf & GR_FVF_GROUP), "!transform || !(destFvf & GR_FVF_GROUP)");
    ASSERT(!resolve || matrices);
    const auto* from = static_cast<const uint8_t*>(source);
    if (const GrFvfFastPath* path = IGrFvfFindFastPath(destFvf, sourceFvf, resolve)) {
        path->convert(at, term, from, count, matrices);
        return;
    }
    IGrFvfConvertGeneral(at, destFvf, from, sourceFvf, count, matrices, resolve);
}

void GrFvfConvertAt(void* dest, uint32_t first, uint32_t destFvf, const void* source,
                    uint32_t sourceFvf, uint32_t count, const GrMatrix* matrices,
                    bool transform) {
    ConvertFvf(dest, first, destFvf, source, sourceFvf, count, matrices, transform);
}

void IGrFvfConvert(void* dest, uint32_t destFvf, const void* source, uint32_t sourceFvf,
                   uint32_t count, const GrMatrix* matrices) {
    // Passing false does not rule out a transform: matrices are still needed when the source has a
    // group and the destination has none.
    ConvertFvf(dest, 0, destFvf, source, sourceFvf, count, matrices, false);
}

void GrFvfTransformTexCoords(void* vertices, uint32_t first, uint32_t fvf, uint32_t texCoord,
                             uint32_t count, const GrMatrix* matrix) {
    ASSERT(matrix);
    ASSERT_TEXT(texCoord < GR_FVF_TEXCOORD_COUNT(fvf), "texCoord < GR_FVF_TEXCOORD_COUNT(destFvf)");
    const float(*m)[4] = matrix->m;
    // No flags means the matrix is at most a translation; with no offset in u and v either,
    // nothing would change.
    if (matrix->flags == 0 && m[0][3] == 0.0f && m[1][3] == 0.0f)
        return;
    const uint32_t size = VertexSize(fvf);
    // The low byte of the format covers everything before the texture coordinates, so its size is
    // the offset of set 0. For position and normal, set 1 starts at 24 + 8 = 32. This needs the
    // sets to be present from 0 up without gaps.
    uint8_t* at = static_cast<uint8_t*>(vertices) + static_cast<size_t>(first) * size +
                  VertexSize(fvf & 0xFF) + 8 * texCoord;
    for (uint32_t i = 0; i < count; ++i, at += size) {
        float uv[2];
        std::memcpy(uv, at, 8);
        float u, v;
        // The flags decide which terms are computed, so they must match the matrix: any
        // off-diagonal value is ignored unless the last branch runs. With a scale of 2 and an
        // offset of 0.5, u = 0.25 becomes 1.0.
        if (matrix->flags == 0) {
            u = uv[0] + m[0][3];
            v = uv[1] + m[1][3];
        } else if (matrix->flags == GR_MATRIX_SCALE) {
            u = m[0][0] * uv[0] + m[0][3];
            v = m[1][1] * uv[1] + m[1][3];
        } else {
            u = m[0][0] * uv[0] + m[0][1] * uv[1] + m[0][3];
            v = m[1][0] * uv[0] + m[1][1] * uv[1] + m[1][3];
        }
        uv[0] = u;
        uv[1] = v;
        std::memcpy(at, uv, 8);
    }
}

void IGrFvfPlaneDistances(float* out, const void* vertices, uint32_t fvf, uint32_t count,
                          const float (*planes)[4]) {
    ASSERT(fvf & GR_FVF_POSITION);
    const uint32_t size = VertexSize(fvf);
    const auto* at = static_cast<const uint8_t*>(vertices);
    for (uint32_t i = 0; i < count; ++i, at += size) {
        const MathVec3 p = Load3(at);
        // Each group has its own plane, and vertices without group use plane 0. All four bytes
        // form the index, and planes must reach the highest group used.
        uint32_t group = 0;
        if (fvf & GR_FVF_GROUP)
            std::memcpy(&group, at + 12, 4);
        const float* r = planes[group];
        // A signed distance if the plane's normal has unit length, otherwise scaled by that
        // length. Plane (0, 0, 1, -5) and a point at z = 8 give 3.
        out[i] = r[0] * p.x + r[1] * p.y + r[2] * p.z + r[3];
    }
}

const GrFvfFastPath* IGrFvfGetFastPaths(uint32_t* count) {
    *count = FAST_PATH_COUNT;
    return FAST_PATHS;
}
