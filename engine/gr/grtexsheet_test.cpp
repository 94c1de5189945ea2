// Texture sheets: where the packing tree puts rectangles and how it merges
// them back, the free-texel short cuts of the fit test, glyph bits copied into
// the sheet texture, and rectangles that outlive their sheet.
#include "engine/gr/grtexsheet.h"

#include <cstring>
#include <vector>

#include "base/os/osalloc.h"
#include "engine/gr/gr_test.h"
#include "engine/gr/grtex2d_int.h"
#include "engine/gr/grtexsheet_int.h"
#include "engine/gr/img/imgmem.h"

namespace {

using grtest::GrTest;
using Leaves = std::vector<std::vector<uint32_t>>;

// Turns the leaves into plain vectors so that a whole tree compares in one EXPECT_EQ. The loop
// stops at 64 entries whatever count is returned, since the array holds no more.
Leaves LeavesOf(CIGrTextureSheet* sheet) {
    GrTextureSheetLeaf leaves[64];
    const uint32_t count = IGrTextureSheetGetLeaves(sheet, leaves, 64);
    Leaves out;
    for (uint32_t i = 0; i < count && i < 64; ++i)
        out.push_back({leaves[i].x0, leaves[i].y0, leaves[i].x1, leaves[i].y1, leaves[i].used});
    return out;
}

// Each test must give back what it makes: the counts taken before it runs are compared again after
// it.
class GrTexSheetTest : public GrTest {
protected:
    void SetUp() override {
        GrTest::SetUp();
        QuietDevice();
        // Counted after the base set-up and QuietDevice, so textures or records they make belong
        // to the baseline and not to the test.
        m_textures = IGrTextureGetCount();
        m_records = IGrTextureSheetRecordCount();
    }
    void TearDown() override {
        // Checked before the base class tears down, so its clean-up cannot hide a leak.
        EXPECT_EQ(IGrTextureGetCount(), m_textures) << "texture data left behind";
        EXPECT_EQ(IGrTextureSheetRecordCount(), m_records) << "rectangle records left behind";
        GrTest::TearDown();
    }
    uint32_t m_textures = 0;
    uint32_t m_records = 0;
};

// The sheet has 65536 texels. ROW and SQUARE128 both take 16384, a quarter of it, but differ in
// shape; SQUARE64 takes 4096.
const uint32_t SHEET_DIMS[2] = {256, 256};
const uint32_t ROW[2] = {256, 64};
const uint32_t SQUARE64[2] = {64, 64};
const uint32_t SQUARE128[2] = {128, 128};

TEST_F(GrTexSheetTest, SplitsOnDemandAndMergesBackWhenFreed) {
    HGrTextureSheet handle = GrTextureSheetCreate(SHEET_DIMS);
    CIGrTextureSheet* sheet = IGrTextureSheetOf(handle);
    uint32_t rect[4];
    HGrTexture row = GrTextureSheetAlloc(handle, ROW, rect);
    ASSERT_TRUE(row);
    EXPECT_EQ(std::vector<uint32_t>(rect, rect + 4), (std::vector<uint32_t>{0, 0, 256, 64}));
    // A row as wide as the sheet needs a single cut, which leaves one free leaf of 256 x 192 below
    // it.
    EXPECT_EQ(LeavesOf(sheet), (Leaves{{0, 0, 256, 64, 1}, {0, 64, 256, 256, 0}}));

    HGrTexture square = GrTextureSheetAlloc(handle, SQUARE64, rect);
    ASSERT_TRUE(square);
    EXPECT_EQ(std::vector<uint32_t>(rect, rect + 4), (std::vector<uint32_t>{0, 64, 64, 128}));
    // The free leaf is first cut across at y = 128 and the upper strip then at x = 64. That is why
    // the last leaf still spans the full width.
    EXPECT_EQ(LeavesOf(sheet), (Leaves{{0, 0, 256, 64, 1},
                                       {0, 64, 64, 128, 1},
                                       {64, 64, 256, 128, 0},
                                       {0, 128, 256, 256, 0}}));
    EXPECT_EQ(IGrTextureSheetFreeTexels(sheet), 65536u - 16384u - 4096u);

    // The rectangles are textures on the sheet texture itself.
    HGrTexture whole = GrTextureSheetGetTexture(handle);
    // Equal m_data means that a rectangle refers to the sheet's own texture data and has none of
    // its own.
    EXPECT_EQ(IGrTextureRefOf(row)->m_data, IGrTextureRefOf(whole)->m_data);
    EXPECT_EQ(IGrTextureRefOf(square)->m_data, IGrTextureRefOf(whole)->m_data);
    uint32_t dims[2], levels, flags;
    IGrTextureRefOf(whole)->m_data->GetInfo(dims, &levels, &flags);
    EXPECT_EQ(dims[0], 256u);
    EXPECT_EQ(levels, 1u);
    EXPECT_EQ(IGrTextureRefOf(whole)->m_data->GetFormat(), (uint32_t)GR_FORMAT_ARGB_8888);
    HandleClose(whole);

    HandleClose(row);
    // The row's leaf is free now but cannot merge: the area next to it is still split around the
    // square.
    EXPECT_EQ(LeavesOf(sheet).size(), 4u);
    HandleClose(square);
    // Freeing the square sets off the whole chain: its strip joins up, then the area below y = 64,
    // then the row.
    EXPECT_EQ(LeavesOf(sheet), (Leaves{{0, 0, 256, 256, 0}}));
    EXPECT_EQ(IGrTextureSheetFreeTexels(sheet), 65536u);
    HandleClose(handle);
}

TEST_F(GrTexSheetTest, FitTestAnswersLargeRequestsFromTheFreeTexelsAlone) {
    HGrTextureSheet handle = GrTextureSheetCreate(SHEET_DIMS);
    CIGrTextureSheet* sheet = IGrTextureSheetOf(handle);
    EXPECT_EQ(GrTextureSheetCanFit(handle, SQUARE128), 1u);
    EXPECT_EQ(GrTextureSheetCanFit(handle, SHEET_DIMS), 1u);
    // Still one leaf: neither question has split the tree.
    EXPECT_EQ(LeavesOf(sheet).size(), 1u);
    EXPECT_EQ(GrTextureSheetIsFull(handle), 0u);

    uint32_t rect[4];
    HGrTexture rows[4];
    for (uint32_t i = 0; i < 4; ++i) {
        rows[i] = GrTextureSheetAlloc(handle, ROW, rect);
        ASSERT_TRUE(rows[i]);
        EXPECT_EQ(rect[1], 64 * i);
    }
    EXPECT_EQ(GrTextureSheetIsFull(handle), 1u);
    EXPECT_EQ(GrTextureSheetCanFit(handle, SQUARE64), 0u);
    EXPECT_FALSE(GrTextureSheetAlloc(handle, SQUARE64, rect));

    // Freeing every other row leaves two strips of 256 x 64 with a used row between them, 32768
    // texels in all, which cannot merge.
    HandleClose(rows[0]);
    HandleClose(rows[2]);
    EXPECT_EQ(GrTextureSheetIsFull(handle), 0u);
    EXPECT_EQ(IGrTextureSheetFreeTexels(sheet), 32768u);
    const Leaves before = LeavesOf(sheet);
    // A quarter of the area: 1 without a search, though no place is free.
    EXPECT_EQ(GrTextureSheetCanFit(handle, SQUARE128), 1u);
    // A yes from the fit test is therefore no promise, and a caller still has to check the handle.
    // The square needs a height of 128, and each free strip has 64.
    EXPECT_FALSE(GrTextureSheetAlloc(handle, SQUARE128, rect));
    // Smaller requests search in test mode and leave the tree as it was.
    const uint32_t tall[2] = {32, 128};
    // 32 x 128 is 4096 texels, as many as SQUARE64, so the different answers come from the shape
    // and not the area.
    EXPECT_EQ(GrTextureSheetCanFit(handle, tall), 0u);
    EXPECT_EQ(GrTextureSheetCanFit(handle, SQUARE64), 1u);
    EXPECT_EQ(LeavesOf(sheet), before);
    // More than is free is refused at once.
    const uint32_t half[2] = {256, 160};
    // 256 x 160 is 40960 texels, against 32768 free.
    EXPECT_EQ(GrTextureSheetCanFit(handle, half), 0u);

    HandleClose(rows[1]);
    HandleClose(rows[3]);
    EXPECT_EQ(LeavesOf(sheet), (Leaves{{0, 0, 256, 256, 0}}));
    HandleClose(handle);
}

TEST_F(GrTexSheetTest, RectangleOutlivingItsSheetReleasesCleanly) {
    HGrTextureSheet handle = GrTextureSheetCreate(SHEET_DIMS);
    uint32_t rect[4];
    HGrTexture a = GrTextureSheetAlloc(handle, SQUARE64, rect);
    HGrTexture b = GrTextureSheetAlloc(handle, SQUARE64, rect);
    ASSERT_TRUE(a && b);
    HandleClose(b);  // its record waits for reuse in the sheet
    HandleClose(handle);
    // The texture stays alive through the rectangle.
    EXPECT_TRUE(IGrTextureRefOf(a)->m_data->IsReady());
    // Only the sheet's texture is left above the baseline, held by a alone.
    EXPECT_EQ(IGrTextureGetCount(), m_textures + 1);
    // This last close has to release both the texture and the record, with the sheet already gone;
    // TearDown checks the counts.
    HandleClose(a);
}

TEST_F(GrTexSheetTest, CopiesBitsIntoTheRectangleAndMarksItChanged) {
    const uint32_t dims[2] = {64, 64};
    CIGrTextureSheet* sheet = IGrTextureSheetCreate(dims, GR_FORMAT_ARGB_4444, GR_TEXTURE_NO_MIPS);
    // An 8 x 8 image of which the top-left 6 x 3 is placed.
    const Coord2u imageDims = {8, 8};
    void** image = ImgMemAlloc(GR_FORMAT_ARGB_4444, imageDims, 1, nullptr);
    auto* pixels = static_cast<uint16_t*>(image[0]);
    // Each pixel tells its own place: column x of row y holds 0x1000 + y * 8 + x, so (5, 2) holds
    // 0x1015.
    for (uint16_t i = 0; i < 64; ++i)
        pixels[i] = (uint16_t)(0x1000 + i);
    const uint32_t imageDims2[2] = {8, 8};
    // Narrower than the image, so a copy that took 6 instead of 8 pixels as the source row length
    // would go wrong from the second row on.
    const uint32_t dataDims[2] = {6, 3};
    uint32_t rect[4];
    CIGrTextureRef* first = IGrTextureSheetAllocBits(sheet, dataDims, image, GR_FORMAT_ARGB_4444, imageDims2, 1,
                                                     rect);
    ASSERT_TRUE(first);
    EXPECT_EQ(std::vector<uint32_t>(rect, rect + 4), (std::vector<uint32_t>{0, 0, 6, 3}));
    auto* data = static_cast<CIGrTexture2dData*>(first->m_data);
    EXPECT_TRUE(data->m_wholeChanged);
    CIGrTextureRef* second = IGrTextureSheetAllocBits(sheet, dataDims, image, GR_FORMAT_ARGB_4444, imageDims2,
                                                      1, rect);
    ASSERT_TRUE(second);
    const auto* sheetPixels = static_cast<const uint16_t*>(data->m_bits[0]);
    for (uint32_t y = 0; y < 3; ++y) {
        for (uint32_t x = 0; x < 6; ++x) {
            // The sheet is 64 texels wide: for (5, 2) this reads index 133 and expects 0x1015.
            EXPECT_EQ(sheetPixels[y * 64 + x], 0x1000 + y * 8 + x);
            // The second call has overwritten rect, so it gives the second rectangle's place here.
            EXPECT_EQ(sheetPixels[(rect[1] + y) * 64 + rect[0] + x], 0x1000 + y * 8 + x);
        }
    }
    MemFree(image);

    // Deferred release: the area comes back only when the waiting list is
    // processed.
    IGrTextureSheetSetDeferred(sheet, true);
    const uint32_t free = IGrTextureSheetFreeTexels(sheet);
    first->DecRef();
    EXPECT_EQ(IGrTextureSheetFreeTexels(sheet), free);
    // The return value is the number of rectangles released, here just the first.
    EXPECT_EQ(IGrTextureSheetProcessReleased(sheet), 1u);
    // 18 is the 6 x 3 area of the rectangle.
    EXPECT_EQ(IGrTextureSheetFreeTexels(sheet), free + 18);
    // A waiting rectangle dies with its sheet.
    second->DecRef();
    IGrTextureSheetDestroy(sheet);
}

}  // namespace
