#include "engine/map/mapparams.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "engine/model/modelstandin.h"
#include "testsupport/vh_test.h"

namespace {

using MapparamsBytes = std::vector<uint8_t>;

// Shifts the low byte out first, so the chunk is little-endian whatever the host is.
void ParamsPut32(MapparamsBytes* out, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out->push_back((uint8_t)(value >> (8 * i)));
}

// Stores the float's exact bits, so infinities and NaN reach the importer unchanged.
void ParamsPutF32(MapparamsBytes* out, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    ParamsPut32(out, bits);
}

// A chunk as the map tools write it, the GUID scrambled with `mask`.
MapparamsBytes MapparamsChunk(const float rect[4], uint32_t flags, const uint32_t guid[4], uint32_t mask) {
    // The parts add up to 4 + 1 + 16 + 4 + 16 = 41 bytes, which is MAP_PARAMS_BYTES.
    MapparamsBytes out;
    ParamsPut32(&out, MAP_PARAMS_MAGIC);
    out.push_back(MAP_PARAMS_VERSION);
    for (int i = 0; i < 4; ++i)
        ParamsPutF32(&out, rect[i]);
    ParamsPut32(&out, flags);
    for (int i = 0; i < 4; ++i)
        ParamsPut32(&out, guid[i] ^ mask);
    return out;
}

// Two chunks by two, centred on the origin.
const float kRect[4] = {-3072.0f, -3072.0f, 3072.0f, 3072.0f};
// The zero word is stored as the bare mask, so it comes back as zero only if exactly that mask is
// removed.
const uint32_t kGuid[4] = {0x01234567, 0x89ABCDEF, 0xDEADBEEF, 0x00000000};

TEST(MapParams, Init) {
    struct Case {
        MapDims dims;
        float rect[4];
    } cases[] = {
        {{6144, 6144}, {-3072, -3072, 3072, 3072}},
        {{9216, 3072}, {-3072, 0, 6144, 3072}},
        {{3072, 3072}, {0, 0, 3072, 3072}},
        {{3072 * 128, 3072 * 5}, {-3072 * 64, -3072 * 2, 3072 * 64, 3072 * 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dims.x << " x " << c.dims.y);
        // Resetting for each case means the detail of 1 checked below has to come from this call
        // of MapParamsInit.
        ModelStandInReset();
        MapParams params;
        // A field that MapParamsInit failed to write would keep the 0xCC pattern and fail a check
        // below.
        std::memset(&params, 0xCC, sizeof(params));
        MapParamsInit(&params, c.dims);
        EXPECT_EQ(params.x0, c.rect[0]);
        EXPECT_EQ(params.y0, c.rect[1]);
        EXPECT_EQ(params.x1, c.rect[2]);
        EXPECT_EQ(params.y1, c.rect[3]);
        EXPECT_EQ(params.flags, 0x03000020u);
        // The OR of the four words is zero only when each of them is zero.
        EXPECT_EQ(params.guid[0] | params.guid[1] | params.guid[2] | params.guid[3], 0u);
        EXPECT_EQ(ModelStandInGetTextureDetail(), 1u);
    }
    MapParams params;
    // 5000 rounds to 2 chunks, or 6144 units, and 4000 to 1 chunk, or 3072, so neither matches its
    // input. The negative width has no valid count at all.
    EXPECT_ASSERTS(MapParamsInit(&params, MapDims{5000, 3072}), "chunkDims.x * CHUNK_DIMS == dims.x");
    EXPECT_ASSERTS(MapParamsInit(&params, MapDims{3072, 4000}), "chunkDims.y * CHUNK_DIMS == dims.y");
    EXPECT_ASSERTS(MapParamsInit(&params, MapDims{-3072, 3072}), "chunkDims.x * CHUNK_DIMS == dims.x");
}

TEST(MapParams, ImportLevels) {
    struct Case {
        uint32_t stored;
        uint32_t imported;
        uint32_t detail;  // the texture detail after the import (7: not switched)
    } cases[] = {
        {0x00000000, 0x01000000, 0},
        {0x00001234, 0x01001234, 0},
        {0x01000001, 0x01000001, 7},
        {0x02000000, 0x02000000, 7},
        {0x020000FF, 0x020000FF, 7},
        {0x03000000, 0x03000020, 7},
        {0x03000020, 0x03000020, 7},
        {0xFF000100, 0xFF000120, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.stored);
        ModelStandInReset();
        // 7 is neither of the values the code sets, so finding it afterwards proves that the
        // import left the switch alone.
        ModelSetTextureDetail(7);
        const MapparamsBytes chunk = MapparamsChunk(kRect, c.stored, kGuid, MapParamsNameMask(L"m"));
        MapParams params;
        ASSERT_TRUE(MapParamsImport(&params, L"m", (unsigned)chunk.size(), chunk.data()));
        EXPECT_EQ(params.flags, c.imported);
        EXPECT_EQ(ModelStandInGetTextureDetail(), c.detail);

        // The import never switches the detail on, even for level 3; this separate call does,
        // going by the imported flags.
        MapParamsApplyDetail(&params);
        EXPECT_EQ(ModelStandInGetTextureDetail(), (c.imported >> 24) >= 3 ? 1u : 0u);
        MapParamsClearDetail();
        EXPECT_EQ(ModelStandInGetTextureDetail(), 0u);
    }
}

TEST(MapParams, ImportSizesAndFields) {
    MapparamsBytes chunk = MapparamsChunk(kRect, 0x03000000, kGuid, MapParamsNameMask(L"FILT"));
    ASSERT_EQ(chunk.size(), 41u);
    struct Case {
        const char* name;
        unsigned bytes;
        // Offset 1 lies in the magic and offset 4 is the version byte.
        unsigned flipAt;  // a byte to change; 0 for none
        bool result;
    } cases[] = {
        {"41 bytes", 41, 0, true},
        {"40 bytes", 40, 0, false},
        {"16 bytes", 16, 0, false},
        {"5 bytes", 5, 0, false},
        {"4 bytes", 4, 0, false},
        {"0 bytes", 0, 0, false},
        {"other magic", 41, 1, false},
        {"other version", 41, 4, false},
        {"tail ignored", 60, 0, true},
    };
    // The chunk gains 19 bytes of filler, so the case of 60 bytes has a tail to ignore; the
    // shorter cases just pass a smaller size.
    chunk.resize(60, 0xAB);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MapparamsBytes bytes = chunk;
        // Flipping one bit is sure to change the byte: version 2 becomes 0x42.
        if (c.flipAt)
            bytes[c.flipAt] ^= 0x40;
        MapParams params;
        // A known pattern and a copy of it let the refused cases show that not one byte of the
        // output was written.
        std::memset(&params, 0x5A, sizeof(params));
        MapParams before = params;
        // The case of 0 bytes also passes null data, which must be refused without being read.
        const bool result = MapParamsImport(&params, L"FILT", c.bytes, c.bytes ? bytes.data() : nullptr);
        EXPECT_EQ(result, c.result);
        if (result) {
            EXPECT_EQ(params.x0, kRect[0]);
            EXPECT_EQ(params.y1, kRect[3]);
            EXPECT_EQ(params.flags, 0x03000020u);
            EXPECT_EQ(0, std::memcmp(params.guid, kGuid, sizeof(kGuid)));
        } else {
            EXPECT_EQ(0, std::memcmp(&params, &before, sizeof(params)));
        }
    }
}

// The rectangle sizes every component, which take its extents to be whole
// chunks: other rectangles are refused.
TEST(MapParams, ImportRectangles) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Only the extents must be whole chunks, not the corners: 100 to 3172 is 3072 wide and passes.
    // The widest accepted extent is 128 * 3072 = 393216, and 129 chunks make 396288. The huge
    // rectangle has finite corners, but its width overflows to infinity.
    struct Case {
        const char* name;
        float rect[4];
        bool result;
    } cases[] = {
        {"centred", {-3072, -3072, 3072, 3072}, true},
        {"shifted", {0, 3072, 9216, 6144}, true},
        {"off the chunk grid", {100, 0, 3172, 3072}, true},
        {"128 chunks", {-196608, 0, 196608, 3072}, true},
        {"5000 wide", {0, 0, 5000, 3072}, false},
        {"x1 < x0", {3072, 0, 0, 3072}, false},
        {"y1 < y0", {0, 3072, 3072, 0}, false},
        {"empty", {0, 0, 0, 3072}, false},
        {"129 chunks", {-196608, 0, 199680, 3072}, false},
        {"infinite", {-inf, 0, inf, 3072}, false},
        {"not a number", {0, nan, 3072, 3072}, false},
        {"huge", {-3e38f, 0, 3e38f, 3072}, false},
        {"half a chunk", {0, 0, 4608, 3072}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The mask of 0 does not fit the name, which is harmless because this test never looks at
        // the GUID.
        const MapparamsBytes chunk = MapparamsChunk(c.rect, 0x03000000, kGuid, 0);
        MapParams params = {};
        EXPECT_EQ(MapParamsImport(&params, L"m", (unsigned)chunk.size(), chunk.data()), c.result);
        if (c.result) {
            EXPECT_EQ(params.x0, c.rect[0]);
            EXPECT_EQ(params.y0, c.rect[1]);
            EXPECT_EQ(params.x1, c.rect[2]);
            EXPECT_EQ(params.y1, c.rect[3]);
        } else {
            // Starting from zeroed parameters, flags of 0 mean that nothing was stored, since an
            // import that succeeds here leaves level 3 in them.
            EXPECT_EQ(params.flags, 0u);
        }
    }
}

TEST(MapParams, GuidFollowsTheName) {
    const wchar_t* writer = L"\x2F59\x0100";
    const MapparamsBytes chunk = MapparamsChunk(kRect, 0x02000000, kGuid, MapParamsNameMask(writer));
    MapParams same, other, otherCase;
    // All three imports succeed, because a wrong name is not detected: it only yields another
    // GUID.
    ASSERT_TRUE(MapParamsImport(&same, writer, (unsigned)chunk.size(), chunk.data()));
    // This name differs from the writer's by one in its first character, which is enough to change
    // the mask.
    ASSERT_TRUE(MapParamsImport(&other, L"\x2F5A\x0100", (unsigned)chunk.size(), chunk.data()));
    ASSERT_TRUE(MapParamsImport(&otherCase, L"FILT", (unsigned)chunk.size(), chunk.data()));
    EXPECT_EQ(0, std::memcmp(same.guid, kGuid, sizeof(kGuid)));
    EXPECT_NE(0, std::memcmp(other.guid, kGuid, sizeof(kGuid)));
    EXPECT_NE(0, std::memcmp(otherCase.guid, kGuid, sizeof(kGuid)));
    // The hash ignores ASCII case.
    EXPECT_EQ(MapParamsNameMask(L"filt"), MapParamsNameMask(L"FILT"));
    // The chunk itself is valid, so the call gets past every refusal and reaches the assert on the
    // name.
    EXPECT_ASSERTS(MapParamsImport(&same, L"", (unsigned)chunk.size(), chunk.data()), "filename[0]");
}

}  // namespace
