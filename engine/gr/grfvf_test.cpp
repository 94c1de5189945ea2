// Vertex formats and their converters.
#include "engine/gr/grfvf.h"

#include <cstring>
#include <random>
#include <vector>

#include "engine/gr/grfvf_int.h"
#include "testsupport/vh_test.h"

namespace {

// Checks the vertex format routines in two ways. The fast-path test builds random vertices and
// matrices from a fixed-seed generator, runs the public converter and the general conversion over
// the same bytes, and compares the whole buffers. The remaining tests use small inputs whose
// results can be worked out by hand: format words and sizes, packed vectors, conversions with and
// without matrices, texture-coordinate transforms and plane distances. Several of them fill the
// destination with a byte pattern first, so that an element left unwritten shows up.
constexpr uint32_t P = GR_FVF_POSITION, G = GR_FVF_GROUP, N = GR_FVF_NORMAL;
constexpr uint32_t TB = GR_FVF_TANGENT | GR_FVF_BITANGENT, F = GR_FVF_PACKED_FRAME;
constexpr uint32_t MATRICES = 4;

// Random vertices of a format: every float element random, group words with
// a low byte naming one of the matrices and random high bytes.
std::vector<uint8_t> RandomVertices(std::mt19937& rng, uint32_t fvf, uint32_t count) {
    // The order of the ifs below is the element order of the format itself. Moving one would still
    // give the right byte count but put values into the wrong elements.
    std::uniform_real_distribution<float> value(-2, 2);
    std::vector<uint8_t> bytes;
    auto put = [&](const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        bytes.insert(bytes.end(), b, b + n);
    };
    auto floats = [&](int n) {
        for (int i = 0; i < n; ++i) {
            const float f = value(rng);
            put(&f, 4);
        }
    };
    for (uint32_t v = 0; v < count; ++v) {
        if (fvf & P)
            floats(3);
        // The low byte is below MATRICES (0 to 3), so it can index the matrix array. The upper 24
        // bits are noise, so a converter that used the whole word as an index would read far
        // outside the array.
        if (fvf & G) {
            const uint32_t word = (rng() & 0xFFFFFF00u) | (rng() % MATRICES);
            put(&word, 4);
        }
        if (fvf & N)
            floats(3);
        if (fvf & GR_FVF_DIFFUSE) {
            const uint32_t word = rng();
            put(&word, 4);
        }
        if (fvf & GR_FVF_TANGENT)
            floats(3);
        if (fvf & GR_FVF_BITANGENT)
            floats(3);
        if (fvf & F)
            for (int i = 0; i < 3; ++i) {
                const uint32_t word = rng();
                put(&word, 4);
            }
        for (uint32_t set = 0; set < 8; ++set)
            if (fvf & (GR_FVF_TEXCOORD0 << set))
                floats(2);
    }
    // Ties this generator's element sizes to the size function. A mismatch would shift every
    // vertex after the first.
    EXPECT_EQ(bytes.size(), size_t(count) * GrFvfGetVertexSize(fvf));
    return bytes;
}

std::vector<GrMatrix> RandomMatrices(std::mt19937& rng) {
    std::uniform_real_distribution<float> value(-3, 3);
    std::vector<GrMatrix> matrices(MATRICES);
    for (GrMatrix& m : matrices) {
        for (auto& row : m.m)
            for (float& f : row)
                f = value(rng);
        // The entries are arbitrary, so the flags must not be 0, which would declare a matrix that
        // merely moves.
        m.flags = 0x7;
    }
    return matrices;
}

TEST(GrFvf, VertexSizesAndFormatWords) {
    // 0x105 is position, normal and one texture set: 12 + 12 + 8 = 32 bytes. 0x341 is position,
    // packed frame and two sets: 12 + 12 + 16 = 40.
    struct Case {
        uint32_t fvf, size;
    } cases[] = {{0x105, 32}, {0xF37, 84}, {0x341, 40}, {0, 0}, {0xFF7F, 132}};
    for (const Case& t : cases)
        EXPECT_EQ(GrFvfGetVertexSize(t.fvf), t.size) << std::hex << t.fvf;
    // Every word against the element sizes bit by bit.
    const uint32_t elementSize[16] = {12, 4, 12, 4, 12, 12, 12, 0, 8, 8, 8, 8, 8, 8, 8, 8};
    // Entry 7 of the table is 0 because bit 0x80 stands for no element, so a word with that bit
    // set must have the same size as the word without it.
    for (uint32_t fvf = 0; fvf < 0x10000; ++fvf) {
        uint32_t size = 0;
        for (uint32_t bit = 0; bit < 16; ++bit)
            if (fvf >> bit & 1)
                size += elementSize[bit];
        ASSERT_EQ(GrFvfGetVertexSize(fvf), size) << std::hex << fvf;
    }

    // The count follows the highest set, not the number of bits: 0x500 has sets 0 and 2 and counts
    // as 3. These checks run at compile time, so the helpers must stay constexpr.
    static_assert(GR_FVF_TEXCOORDS(0) == 0 && GR_FVF_TEXCOORDS(3) == 0x700 &&
                  GR_FVF_TEXCOORDS(8) == 0xFF00);
    static_assert(GR_FVF_TEXCOORD_COUNT(0x5) == 0 && GR_FVF_TEXCOORD_COUNT(0x100) == 1 &&
                  GR_FVF_TEXCOORD_COUNT(0x500) == 3 && GR_FVF_TEXCOORD_COUNT(0x8000) == 8);

    // The group element appears from two groups on, so counts of 0 and 1 give the same ungrouped
    // format. Worked for the first row: position, group, normal and two sets make 0x307, and 12 +
    // 4 + 12 + 16 = 44 bytes.
    struct BuildCase {
        bool normals;
        uint32_t sets, groups, fvf, size;
    } builds[] = {
        {true, 2, 3, 0x307, 44},
        {false, 0, 1, 0x1, 12},
        {false, 1, 2, 0x103, 24},
        {true, 0, 0, 0x5, 24},
    };
    for (const BuildCase& t : builds) {
        uint32_t size = 0;
        EXPECT_EQ(GrFvfBuild(t.normals, t.sets, t.groups, &size), t.fvf);
        EXPECT_EQ(size, t.size);
    }
}

TEST(GrFvf, PackedVectorsTakeTheTopEightFractionBits) {
    // The expected bytes pin the rounding. Mapping -1..1 onto 0..255 gives 127.5 for 0, stored as
    // 128; 191.25 for 0.5, stored as 191; and 63.75 for -0.5, stored as 64. Plain truncation would
    // fail the first and last of these.
    struct Case {
        MathVec3 v;
        uint32_t packed;
    } cases[] = {
        {{1, 0, -1}, (255u << 16) | (128u << 8)},
        {{0, 0, 0}, 0x808080},
        {{-1, -1, -1}, 0},
        {{1, 1, 1}, 0xFFFFFF},
        {{0.5f, -0.5f, 0.25f}, (191u << 16) | (64u << 8) | 159u},
    };
    for (const Case& t : cases)
        EXPECT_EQ(GrFvfPackVector(t.v), t.packed) << t.v.x << " " << t.v.y << " " << t.v.z;
}

TEST(GrFvf, EveryFastPathWritesExactlyWhatTheGeneralPathWrites) {
    // The seed is fixed, so a failing path fails again with the same vertices and matrices.
    std::mt19937 rng(20261214);
    uint32_t count;
    const GrFvfFastPath* paths = IGrFvfGetFastPaths(&count);
    // Registering or removing a fast path means changing this number too. It also stops the loop
    // from passing over an empty table.
    ASSERT_EQ(count, 44u);
    const std::vector<GrMatrix> matrices = RandomMatrices(rng);
    for (uint32_t i = 0; i < count; ++i) {
        const GrFvfFastPath& path = paths[i];
        SCOPED_TRACE(testing::Message() << std::hex << "source 0x" << path.sourceFvf
                                        << " destination 0x" << path.destFvf << " transform "
                                        << path.transform);
        // Compares addresses, so two entries with the same triple would fail here: the lookup can
        // return just one of them.
        EXPECT_EQ(IGrFvfFindFastPath(path.destFvf, path.sourceFvf, path.transform), &path);
        const uint32_t vertices = 9, first = 2;
        const std::vector<uint8_t> source = RandomVertices(rng, path.sourceFvf, vertices);
        const size_t size = GrFvfGetVertexSize(path.destFvf);
        // Guard bytes around the written range stay as they were.
        std::vector<uint8_t> fast((first + vertices + 1) * size, 0xA5);
        std::vector<uint8_t> general = fast;
        ConvertFvf(fast.data(), first, path.destFvf, source.data(), path.sourceFvf, vertices,
                   matrices.data(), path.transform != 0);
        // This entry has no index parameter, so the destination pointer is moved on by first
        // vertices by hand to line up with the call above.
        IGrFvfConvertGeneral(general.data() + first * size, path.destFvf, source.data(),
                             path.sourceFvf, vertices, matrices.data(), path.transform != 0);
        // The buffers are compared whole, including the two vertices before and the one after the
        // written range, so a write outside the range fails as well.
        EXPECT_EQ(fast, general);
    }
    // A triple without an entry must give null and not a near match.
    EXPECT_EQ(IGrFvfFindFastPath(P | N, P | N | TB, 0), nullptr);
}

TEST(GrFvf, GeneralConversionFillsDropsAndTransformsElements) {
    // Rotation by 90 degrees about z, moved by (10, 20, 30); and a second
    // matrix that only moves.
    GrMatrix m[2] = {{{{0, -1, 0, 10}, {1, 0, 0, 20}, {0, 0, 1, 30}}, 0x1},
                     {{{1, 0, 0, 100}, {0, 1, 0, 0}, {0, 0, 1, 0}}, 0}};
    // The members are all 4 bytes wide and follow the format's element order, so the struct has no
    // padding and its 60 bytes are exactly one vertex of sourceFvf. The group words have low bytes
    // 0 and 1 under other high bits, which must not affect the matrix choice.
    struct Vertex {  // P G N TB tc1
        float p[3];
        uint32_t group;
        float n[3], t[3], b[3], uv[2];
    } source[2] = {
        {{1, 2, 3}, 0x12345600, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0.25f, 0.75f}},
        {{1, 2, 3}, 0x00000101, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0.5f, 0.5f}},
    };
    const uint32_t sourceFvf = P | G | N | TB | GR_FVF_TEXCOORDS(1);

    // Groups resolved without the transform flag; the packed frame computed
    // from the transformed directions; set 1 and the diffuse colour zero.
    struct Out {
        float p[3];
        uint32_t diffuse;
        uint32_t frame[3];
        float uv[4];
    } out[2];
    // A nonzero fill, so the zeros expected below must have been written by the converter.
    std::memset(out, 0x5A, sizeof(out));
    ConvertFvf(out, 0, P | GR_FVF_DIFFUSE | F | GR_FVF_TEXCOORDS(2), source, sourceFvf, 2, m,
               false);
    // (1, 2, 3) turned by 90 degrees is (-2, 1, 3), and the move by (10, 20, 30) makes it (8, 21,
    // 33).
    EXPECT_EQ((std::vector<float>{out[0].p[0], out[0].p[1], out[0].p[2]}),
              (std::vector<float>{8, 21, 33}));
    EXPECT_EQ((std::vector<float>{out[1].p[0], out[1].p[1], out[1].p[2]}),
              (std::vector<float>{101, 2, 3}));
    EXPECT_EQ(out[0].diffuse, 0u);
    EXPECT_EQ(out[0].frame[0], GrFvfPackVector(MathVec3{0, 1, 0}));
    EXPECT_EQ(out[0].frame[1], GrFvfPackVector(MathVec3{-1, 0, 0}));
    EXPECT_EQ(out[0].frame[2], GrFvfPackVector(MathVec3{0, 0, 1}));
    // The second matrix moves by 100 in x, which must not touch directions, so the normal stays
    // (1, 0, 0).
    EXPECT_EQ(out[1].frame[0], GrFvfPackVector(MathVec3{1, 0, 0}));
    EXPECT_EQ((std::vector<float>{out[0].uv[0], out[0].uv[1], out[0].uv[2], out[0].uv[3]}),
              (std::vector<float>{0.25f, 0.75f, 0, 0}));

    // Without normal, tangent and bitangent in the source the frame is zero.
    uint32_t frameOnly[6];
    std::memset(frameOnly, 0x5A, sizeof(frameOnly));
    // The source is read as position and group alone, which are the first 16 bytes of Vertex. The
    // count must stay 1, because a second vertex of that format would start inside the first
    // struct.
    ConvertFvf(frameOnly, 0, P | F, source, P | G, 1, m, false);
    EXPECT_EQ((std::vector<uint32_t>{frameOnly[3], frameOnly[4], frameOnly[5]}),
              (std::vector<uint32_t>{0, 0, 0}));

    // Identical formats without transform: a plain copy, at the first index.
    uint8_t copy[3 * sizeof(Vertex)];
    std::memset(copy, 0x77, sizeof(copy));
    // No matrices are needed: the groups are kept, so there is nothing to resolve.
    ConvertFvf(copy, 1, sourceFvf, source, sourceFvf, 2, nullptr, false);
    EXPECT_EQ(std::memcmp(copy + sizeof(Vertex), source, 2 * sizeof(Vertex)), 0);
    EXPECT_EQ(copy[0], 0x77);

    // Groups kept into a grouped destination without transform; a transform
    // into one is a caller fault.
    uint32_t grouped[2][4];
    ConvertFvf(grouped, 0, P | G, source, sourceFvf, 2, nullptr, false);
    // The group word is carried over whole, high bytes included.
    EXPECT_EQ(grouped[0][3], 0x12345600u);
    EXPECT_EQ(grouped[0][0], 0x3F800000u);  // 1.0f
    EXPECT_ASSERTS(ConvertFvf(grouped, 0, P | G, source, sourceFvf, 2, m, true),
                   "!transform || !(destFvf & GR_FVF_GROUP)");
}

TEST(GrFvf, TextureCoordinateTransformsByTheMatrixFlags) {
    // Entries that the flags tell the routine to ignore hold 5 or 9, so using them gives a wrong
    // result. From (0.5, 0.25), the scale row gives 0.5 * 2 + 1 = 2 and 0.25 * 3 + 2 = 2.75; the
    // full row gives -0.25 + 1 = 0.75 and 0.5.
    struct Case {
        GrMatrix m;
        float u, v;
    } cases[] = {
        {{{{5, 0, 0, 0}, {0, 5, 0, 0}, {0, 0, 1, 0}}, 0}, 0.5f, 0.25f},          // nothing to do
        {{{{5, 0, 0, 1}, {0, 5, 0, 2}, {0, 0, 1, 0}}, 0}, 1.5f, 2.25f},          // moves only
        {{{{2, 9, 0, 1}, {9, 3, 0, 2}, {0, 0, 1, 0}}, 0x2}, 2.0f, 2.75f},        // scales u and v
        {{{{0, -1, 0, 1}, {1, 0, 0, 0}, {0, 0, 1, 0}}, 0x1}, 0.75f, 0.5f},       // full 2x2
    };
    for (const Case& t : cases) {
        // P tc2: the second set of vertex 1 is rewritten, nothing else.
        float vertices[2][7] = {{1, 2, 3, 9, 9, 0.5f, 0.25f}, {1, 2, 3, 9, 9, 0.5f, 0.25f}};
        GrFvfTransformTexCoords(vertices, 1, P | GR_FVF_TEXCOORDS(2), 1, 1, &t.m);
        EXPECT_EQ((std::vector<float>{vertices[1][5], vertices[1][6]}),
                  (std::vector<float>{t.u, t.v}));
        EXPECT_EQ(vertices[0][5], 0.5f);
        EXPECT_EQ(vertices[1][3], 9.0f);
    }
    // The format has one set, so set number 1 is the first one out of range.
    float vertex[5] = {};
    EXPECT_ASSERTS(GrFvfTransformTexCoords(vertex, 0, P | GR_FVF_TEXCOORDS(1), 1, 1, &cases[0].m),
                   "texCoord < GR_FVF_TEXCOORD_COUNT(destFvf)");
}

TEST(GrFvf, PlaneDistancesPickTheGroupsPlane) {
    // For (1, 2, 3) the first plane gives 3 - 1 = 2 and the second 1 + 5 = 6. The ungrouped
    // vertices further down must use the first plane throughout, so (4, 5, 6) gives 5 there and
    // not 9.
    const float planes[2][4] = {{0, 0, 1, -1}, {1, 0, 0, 5}};
    struct {
        float p[3];
        uint32_t group;
    } grouped[2] = {{{1, 2, 3}, 0}, {{1, 2, 3}, 1}};
    float out[2];
    IGrFvfPlaneDistances(out, grouped, P | G, 2, planes);
    EXPECT_EQ((std::vector<float>{out[0], out[1]}), (std::vector<float>{2, 6}));
    const float plain[2][3] = {{1, 2, 3}, {4, 5, 6}};
    IGrFvfPlaneDistances(out, plain, P, 2, planes);
    EXPECT_EQ((std::vector<float>{out[0], out[1]}), (std::vector<float>{2, 5}));
}

}  // namespace
