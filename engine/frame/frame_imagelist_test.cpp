// Image lists on the recording fake: cell geometry, index reuse, and the
// page textures and materials that writes and draws make.
#include <algorithm>
#include <functional>

#include "engine/frame/frame_test.h"
#include "testsupport/fakegr.h"

namespace frametest {
namespace {

using vhtest::FakeGrCalls;

const uint32_t SIZE_64[2] = {64, 64};
const uint32_t SIZE_16[2] = {16, 16};

// TearDown compares the live graphics objects with the count taken in SetUp, so each test has to
// close every handle it gets, including the materials from FrameImageListGetImage.
class FrameImageListTest : public ::testing::Test {
protected:
    void SetUp() override {
        vhtest::FakeGrReset();
        live = vhtest::FakeGrLiveObjects();
    }
    void TearDown() override { EXPECT_EQ(vhtest::FakeGrLiveObjects(), live); }

    // Keeps the recorded calls that start with prefix, in call order; rfind with position 0
    // matches only at the start of the line.
    static std::vector<std::string> Calls(const std::string& prefix) {
        std::vector<std::string> out;
        for (const std::string& line : FakeGrCalls()) {
            if (line.rfind(prefix, 0) == 0)
                out.push_back(line);
        }
        return out;
    }

    uint32_t live = 0;
};

TEST_F(FrameImageListTest, CellGeometry) {
    HFrameImageList sheet = FrameImageListLoad(0, 2, 0, {32, 32}, {256, 256}, L"Art\\Icons.tga", 64);
    HFrameImageList created = FrameImageListCreate(0, 2, 0, {20, 20});
    struct Case {
        HFrameImageList list;
        uint32_t index;
        uint32_t page;
        int32_t x, y;
    };
    // The sheet holds 8 cells per row and 64 per page, so 63 is the last cell of page 0 and 64 the
    // first of page 1. The 20 x 20 cells round up to pages of 32, one cell each, so index 3 is
    // page 3. Nothing was allocated in the created list, as positions need no live index.
    const Case cases[] = {
        {sheet, 0, 0, 0, 0},     {sheet, 9, 0, 32, 32},  {sheet, 63, 0, 224, 224},
        {sheet, 64, 1, 0, 0},    {created, 0, 0, 0, 0},  {created, 3, 3, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        // Starting values that no case expects, so an output left unwritten fails the comparison.
        uint32_t page = 99;
        int32_t pos[2] = {-1, -1};
        FrameImageListGetCellPos(c.list, c.index, &page, pos);
        EXPECT_EQ(page, c.page);
        EXPECT_EQ(pos[0], c.x);
        EXPECT_EQ(pos[1], c.y);
    }
    EXPECT_EQ(Calls("GrTextureCreateFromFile"), (std::vector<std::string>{"GrTextureCreateFromFile(Art\\Icons.tga, 112)"}));

    // Texture coordinates: the cell inset by half a texel.
    FramePoint uvSize;
    FramePoint uvPos;
    // Index 9 needs no allocation here: the load declared 64 images, which makes 0 to 63 live.
    HGrMaterial material = FrameImageListGetImage(sheet, 9, &uvSize, &uvPos);
    ASSERT_TRUE(material);
    EXPECT_FLOAT_EQ(uvSize.x, 31.0f / 256);
    EXPECT_FLOAT_EQ(uvPos.x, 32.5f / 256);
    EXPECT_FLOAT_EQ(uvPos.y, 32.5f / 256);
    HandleClose(material);
    const uint32_t cell = FrameImageListAlloc(created);
    const int32_t rect[4] = {0, 0, 20, 20};
    const int32_t offset[2] = {0, 0};
    HGrTexture source = GrTextureCreateEmpty(0, SIZE_64, 0, 112);
    // This write makes the page texture; without it FrameImageListGetImage would return null and
    // there would be no material to close.
    FrameImageListBlt(created, cell, offset, source, rect, 0, 0);
    material = FrameImageListGetImage(created, cell, &uvSize, &uvPos);
    // 20 - 1 texels over the rounded page side of 32, not over the cell size.
    EXPECT_FLOAT_EQ(uvSize.x, 19.0f / 32);
    EXPECT_FLOAT_EQ(uvSize.y, 19.0f / 32);
    EXPECT_FLOAT_EQ(uvPos.x, 0.5f / 32);
    FrameSize dims = FrameImageListGetImageDims(created);
    EXPECT_FLOAT_EQ(dims.width, 20);
    HandleClose(material);
    HandleClose(source);
    HandleClose(sheet);
    HandleClose(created);
}

TEST_F(FrameImageListTest, FreedIndexesAreReusedLastFirstAndRefusedMeanwhile) {
    HFrameImageList list = FrameImageListCreate(0, 2, 0, {16, 16});
    const uint32_t a = FrameImageListAlloc(list);
    const uint32_t b = FrameImageListAlloc(list);
    const uint32_t c = FrameImageListAlloc(list);
    EXPECT_EQ((std::vector<uint32_t>{a, b, c}), (std::vector<uint32_t>{0, 1, 2}));
    // Freeing the middle index shows that reuse comes from the free list and not from lowering
    // nextIndex, which stays 3.
    FrameImageListFree(list, b);
    FramePoint uvSize;
    FramePoint uvPos;
    const int32_t pos[2] = {0, 0};
    HGrTexture source = GrTextureCreateEmpty(0, SIZE_16, 0, 112);
    EXPECT_ASSERTS(FrameImageListGetImage(list, b, &uvSize, &uvPos), "index != *ptr");
    EXPECT_ASSERTS(FrameImageListBltCell(list, b, source, pos, 0, 0), "index != *ptr");
    // A second free is refused by the same check that stops draws and writes of a free cell.
    EXPECT_ASSERTS(FrameImageListFree(list, b), "index != *ptr");
    // Index 3 has not been handed out yet, so the range check fails before the free list is
    // searched.
    EXPECT_ASSERTS(FrameImageListFree(list, 3), "index < m_nextIndex");
    // The freed index comes back first; with the free list empty again, the next allocation goes
    // on at 3.
    EXPECT_EQ(FrameImageListAlloc(list), b);
    EXPECT_EQ(FrameImageListAlloc(list), 3u);
    HandleClose(source);
    HandleClose(list);
}

TEST_F(FrameImageListTest, CellsLargerThanAPageAreRefused) {
    EXPECT_ASSERTS(FrameImageListCreate(0, 2, 0, {513, 16}), "imgDims.x <= MAX_PAGE_SIZE");
    EXPECT_ASSERTS(FrameImageListCreate(0, 2, 0, {16, 600}), "imgDims.y <= MAX_PAGE_SIZE");
    // 512 is the largest side allowed, and 300 rounds up to 512. The page holds one cell, so index
    // 5 lies on page 5.
    HFrameImageList largest = FrameImageListCreate(0, 2, 0, {512, 300});
    int32_t pos[2];
    uint32_t page = 0;
    FrameImageListGetCellPos(largest, 5, &page, pos);
    EXPECT_EQ(page, 5u);
    HandleClose(largest);
}

TEST_F(FrameImageListTest, WritingANewLayerRemakesThePageMaterial) {
    HFrameImageList list = FrameImageListCreate(0, 2, 0x4, {16, 16});
    FrameImageListAddLayer(list, 0, 5, 0x8);
    // 0x1 joined with the fixed 0x3e0 gives 0x3e1, the 993 in the recorded material calls. The
    // stage flags 0x4 and 0x8 likewise become 0x184 and 0x188.
    FrameImageListSetParams(list, 0x1, 3);
    const uint32_t cell = FrameImageListAlloc(list);
    HGrTexture source = GrTextureCreateEmpty(0, SIZE_64, 0, 112);
    const int32_t at[2] = {8, 4};
    // Flags 1 means layer 0 with the blit's last argument set. The 16 x 16 cell taken from (8, 4)
    // gives the source rectangle {8, 4, 24, 20}.
    FrameImageListBltCell(list, cell, source, at, 1, 1);
    FramePoint uvSize;
    FramePoint uvPos;
    HGrMaterial first = FrameImageListGetImage(list, cell, &uvSize, &uvPos);
    HGrMaterial again = FrameImageListGetImage(list, cell, &uvSize, &uvPos);
    // The page keeps its material: one made for the two asks.
    FrameImageListBltCell(list, cell, source, at, 0, 2);  // the second layer
    HGrMaterial second = FrameImageListGetImage(list, cell, &uvSize, &uvPos);
    // Two materials for three asks: the second ask reuses the first material, and the write to
    // layer 1 discards it because it makes a new texture for the page. The remade one has both
    // stages, with layer 0 first.
    EXPECT_EQ(Calls("GrMaterialCreate"),
              (std::vector<std::string>{"GrMaterialCreate(1, op 2 stage 0x184, 993, 3)",
                                        "GrMaterialCreate(2, op 2 stage 0x184, op 5 stage 0x188, 993, 3)"}));
    // The second write passed flags 2, which only selects the layer, so its last recorded argument
    // is 0.
    EXPECT_EQ(Calls("GrTextureBlt"), (std::vector<std::string>{"GrTextureBlt(0, 0, {8, 4, 24, 20}, 1, 1)",
                                                               "GrTextureBlt(0, 0, {8, 4, 24, 20}, 0, 0)"}));

    // The cell with both layers in a texture of its own.
    vhtest::FakeGrReset();
    HGrTexture texture = FrameImageListCreateTexture(list, cell, &uvSize, &uvPos);
    // One copy per layer, in layer order; the last argument is 1 only for the second layer.
    EXPECT_EQ(Calls("GrTextureCopy"), (std::vector<std::string>{"GrTextureCopy(0, 0, 0)", "GrTextureCopy(0, 0, 1)"}));
    // 16 is already a power of two, so the texture is exactly as wide as the cell and the size is
    // 15 / 16.
    EXPECT_FLOAT_EQ(uvSize.x, 15.0f / 16);
    EXPECT_FLOAT_EQ(uvPos.x, 0.5f / 16);

    // Copying a cell to another list of the same cell size.
    HFrameImageList other = FrameImageListCreate(0, 2, 0, {16, 16});
    const uint32_t target = FrameImageListAlloc(other);
    // Clears the earlier calls, so that the comparison below sees just the blit made by the copy.
    vhtest::FakeGrReset();
    FrameImageListCopy(other, target, list, cell, 0);
    EXPECT_EQ(Calls("GrTextureBlt"), (std::vector<std::string>{"GrTextureBlt(0, 0, {0, 0, 16, 16}, 0, 0)"}));
    HFrameImageList wider = FrameImageListCreate(0, 2, 0, {32, 16});
    FrameImageListAlloc(wider);
    // The cells differ in width only, 32 against 16, which is enough for the copy to be refused.
    EXPECT_ASSERTS(FrameImageListCopy(wider, 0, list, cell, 0), "m_imgDims == srcList.m_imgDims");

    // All three are closed, although the first two refer to the same material, because each ask
    // returned a separate handle.
    for (HGrMaterial m : {first, again, second})
        HandleClose(m);
    HandleClose(texture);
    HandleClose(source);
    HandleClose(wider);
    HandleClose(other);
    HandleClose(list);
}

// A list argument that is not given is a caller fault named after the
// argument.
TEST_F(FrameImageListTest, MissingListsAreCallerFaults) {
    HFrameImageList list = FrameImageListCreate(0, 2, 0, {16, 16});
    const uint32_t cell = FrameImageListAlloc(list);
    HGrTexture source = GrTextureCreateEmpty(0, SIZE_64, 0, 0);
    const int32_t at[2] = {0, 0};
    const int32_t rect[4] = {0, 0, 16, 16};
    uint32_t page = 0;
    int32_t pos[2];
    FramePoint uvSize;
    FramePoint uvPos;
    HFrameImageList none = nullptr;
    // The calls are held as functions, so that each one runs inside EXPECT_ASSERTS and not while
    // the table is built.
    struct Case {
        std::function<void()> call;
        const char* text;
    };
    // Each text is the name of the argument at fault. The texDims and texPos cases pass a real
    // list and a live cell, to get past the list check to the output checks; the srcList case
    // gives a valid destination for the same reason, since that is looked up first.
    const std::vector<Case> cases = {
        {[&] { FrameImageListAddLayer(none, 0, 2, 0); }, "imgList"},
        {[&] { FrameImageListSetParams(none, 0, 0); }, "imgList"},
        {[&] { FrameImageListAlloc(none); }, "imgList"},
        {[&] { FrameImageListFree(none, 0); }, "imgList"},
        {[&] { FrameImageListGetImageDims(none); }, "imgList"},
        {[&] { FrameImageListGetCellPos(none, 0, &page, pos); }, "imgList"},
        {[&] { FrameImageListGetImage(none, 0, &uvSize, &uvPos); }, "imgList"},
        {[&] { FrameImageListGetImage(list, cell, nullptr, &uvPos); }, "texDims"},
        {[&] { FrameImageListGetImage(list, cell, &uvSize, nullptr); }, "texPos"},
        {[&] { FrameImageListBlt(none, 0, at, source, rect, 0, 0); }, "imgList"},
        {[&] { FrameImageListBltCell(none, 0, source, at, 0, 0); }, "imgList"},
        {[&] { FrameImageListCreateTexture(none, 0, &uvSize, &uvPos); }, "imgList"},
        {[&] { FrameImageListCopy(none, 0, list, cell, 0); }, "dstList"},
        {[&] { FrameImageListCopy(list, cell, none, 0, 0); }, "srcList"},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        // Several cases expect the same text, so the case number tells which one failed.
        SCOPED_TRACE(i);
        EXPECT_ASSERTS(cases[i].call(), cases[i].text);
    }
    HandleClose(source);
    HandleClose(list);
}

}  // namespace
}  // namespace frametest
