// Cursors: the default arrow, the software cursor's placement, the hardware
// cursor's updates, the choice of image and the drag frame.
#include "engine/frame/frame_test.h"
#include "testsupport/fakegr.h"

using namespace frametest;
using vhtest::FakeGrCalls;

namespace {

// The DXT1 index of pixel (row, col), read from the blocks as the format
// defines them: 4 x 4 blocks in rows, two colour words, then 2-bit indices
// row by row, least significant first.
uint32_t DecodeIndex(const uint8_t* bits, uint32_t row, uint32_t col) {
    const uint8_t* block = bits + ((row / 4) * 8 + col / 4) * 8;
    const uint32_t indices = block[4] | block[5] << 8 | block[6] << 16 | (uint32_t)block[7] << 24;
    return indices >> (2 * ((row % 4) * 4 + col % 4)) & 3;
}

TEST(FrameCursorImage, DefaultArrow) {
    uint8_t bits[512];
    IFrameCursorBuildDefaultImage(bits);
    // Every block: colour 0 black, colour 1 white, so that index 3 is
    // transparent (the three-colour mode).
    for (uint32_t b = 0; b < 64; ++b) {
        EXPECT_EQ(bits[b * 8] | bits[b * 8 + 1] << 8, 0x0000);
        EXPECT_EQ(bits[b * 8 + 2] | bits[b * 8 + 3] << 8, 0xFFFF);
    }
    const uint32_t B = 0, W = 1, T = 3;
    struct {
        uint32_t row, col, index;
    } const pixels[] = {
        {0, 0, B},   {0, 1, T},   {5, 0, B},   {5, 3, W},   {5, 5, B},  {5, 6, T},  {10, 10, B}, {11, 6, W},
        {11, 7, B},  {11, 11, B}, {11, 12, T}, {12, 4, B},  {12, 5, W}, {13, 3, B}, {14, 2, B},  {14, 3, T},
        {14, 5, B},  {15, 1, B},  {15, 2, T},  {16, 6, B},  {16, 8, W}, {17, 0, T}, {19, 7, B},  {19, 9, W},
        {19, 10, B}, {20, 8, B},  {20, 9, B},  {20, 10, T}, {21, 8, T}, {31, 31, T},
    };
    for (const auto& p : pixels)
        EXPECT_EQ(DecodeIndex(bits, p.row, p.col), p.index) << p.row << "," << p.col;
}

class FrameCursorTest : public FrameTest {
protected:
    void SetUp() override {
        vhtest::FakeGrSetAdapterFlags(hardware ? 0x40 : 0);
        FrameTest::SetUp();
        vhtest::FakeGrReset();
    }
    void TearDown() override {
        FrameTest::TearDown();
        vhtest::FakeGrSetAdapterFlags(0x40);
    }
    std::vector<std::string> CursorCalls() {
        std::vector<std::string> calls;
        for (const std::string& call : FakeGrCalls()) {
            if (call.rfind("GrDeviceSetCursor", 0) == 0)
                calls.push_back(call);
        }
        vhtest::FakeGrReset();
        return calls;
    }
    bool hardware = true;
};

class FrameSoftwareCursor : public FrameCursorTest {
protected:
    FrameSoftwareCursor() { hardware = false; }
};

// The centre of the arrow's tip pixel lands on the mouse position.
TEST_F(FrameSoftwareCursor, TipPixelOnTheMousePosition) {
    IFrameSetScreenMetrics({1000, 800}, 0.5f);
    IFrameCursorRebuild();
    for (const FramePoint mouse : {FramePoint{0.25f, 0.5f}, FramePoint{0.9f, 0.1f}}) {
        IFrameCursorFollow(mouse.x, mouse.y);
        HGrModel model = IFrameCursorGetModel();
        ASSERT_TRUE(model);
        const vhtest::FakeGrGeoset& geoset = vhtest::FakeGrModelGeoset(model);
        // Vertices of x, y, z, u, v: the one with uv (0, 0) is the image's
        // top-left corner; the quad is 32 pixels of 0.5 units.
        float left = 0, top = 0;
        for (size_t v = 0; v + 4 < geoset.vertices.size(); v += 5) {
            if (geoset.vertices[v + 3] == 0 && geoset.vertices[v + 4] == 0) {
                left = geoset.vertices[v];
                top = geoset.vertices[v + 1];
            }
        }
        const float pixel = 0.5f;
        const MathVec3 at = vhtest::FakeGrModelPlacement(model);
        EXPECT_FLOAT_EQ(left + pixel / 2 + at.x, mouse.x * 1000);
        EXPECT_FLOAT_EQ(top - pixel / 2 + at.y, mouse.y * 800);
    }
    // Drawn after the frame tree while the show count is not negative.
    IFrameCursorDraw(0);
    FrameShowCursor(0);
    IFrameCursorDraw(0);
    FrameShowCursor(1);
    const std::string name = vhtest::FakeGrModelName(IFrameCursorGetModel());
    std::vector<std::string> draws;
    for (const std::string& call : FakeGrCalls()) {
        if (call.rfind("GrDeviceDrawModels", 0) == 0)
            draws.push_back(call);
    }
    EXPECT_EQ(draws, (std::vector<std::string>{"GrDeviceDrawModels(null, 1, " + name + ", 0x1)"}));
}

TEST_F(FrameCursorTest, HardwareCursorSetOnlyWhenChangedAndShown) {
    IFrameCursorUpdate();
    IFrameCursorUpdate();
    EXPECT_EQ(CursorCalls(), (std::vector<std::string>{"GrDeviceSetCursor(null, texture, 0, 0)"}));
    FrameShowCursor(0);
    FrameShowCursor(0);
    FrameShowCursor(1);
    IFrameCursorUpdate();
    EXPECT_EQ(CursorCalls(), (std::vector<std::string>{"GrDeviceSetCursor(null, null, 0, 0)"}));
    EXPECT_EQ(IFrameCursorGetShowCount(), -1);
    FrameShowCursor(1);
    IFrameCursorUpdate();
    EXPECT_EQ(CursorCalls(), (std::vector<std::string>{"GrDeviceSetCursor(null, texture, 0, 0)"}));
}

TEST_F(FrameCursorTest, ImageFollowsTheHoverFrame) {
    const int32_t handHotspot[2] = {5, 6};
    const int32_t waitHotspot[2] = {3, 4};
    const uint32_t own = FrameCreate(0, 0, 0, TraceProc<1>, nullptr, nullptr);
    const uint32_t plain = FrameCreate(0, 0, 0, TraceProc<1>, nullptr, nullptr);
    FrameSetCursorArt(2, L"Wait.tga", waitHotspot);
    FrameSetCursorArt(3, L"WAIT.TGA", waitHotspot);  // the art file is loaded once
    FrameSetCursorArtFile(own, L"hand.tga", handHotspot);
    IFrameCursorUpdate();
    IFrameCursorSelectSystem(2);  // while a frame owns the choice: only stored
    IFrameCursorUpdate();
    IFrameCursorActivate(nullptr);  // no hover: the selected system slot
    IFrameCursorUpdate();
    IFrameCursorActivate(FrameFromId(plain));  // no own image: slot 0
    IFrameCursorUpdate();
    IFrameCursorActivate(FrameFromId(own));
    IFrameCursorUpdate();
    FrameClearCursor(own);  // the owner falls back to slot 0
    IFrameCursorUpdate();
    FrameDestroy(own);
    IFrameCursorActivate(nullptr);
    IFrameCursorUpdate();
    uint32_t loads = 0;
    for (const std::string& call : FakeGrCalls())
        loads += call.rfind("GrTextureCreateFromFile", 0) == 0;
    EXPECT_EQ(loads, 2u);
    EXPECT_EQ(CursorCalls(), (std::vector<std::string>{
                                 "GrDeviceSetCursor(null, texture, 5, 6)",
                                 "GrDeviceSetCursor(null, texture, 3, 4)",
                                 "GrDeviceSetCursor(null, texture, 0, 0)",
                                 "GrDeviceSetCursor(null, texture, 5, 6)",
                                 "GrDeviceSetCursor(null, texture, 0, 0)",
                                 "GrDeviceSetCursor(null, texture, 3, 4)",
                             }));
    EXPECT_ASSERTS(IFrameCursorSelectSystem(FRAME_CURSORS), "cursor < arrsize(s_sysArt)");
    EXPECT_ASSERTS(FrameSetCursorArt(FRAME_CURSORS, L"x.tga", waitHotspot), "cursor < FRAME_CURSORS");
}

TEST_F(FrameCursorTest, DragFrameFollowsTheCursor) {
    IFrameSetScreenMetrics({1000, 1000}, 1.0f);
    IFrameCursorFollow(0.5f, 0.25f);
    const uint32_t drag = FrameCreateDragFrame(0, TraceProc<1>, nullptr, {40, 30}, {10, 5});
    EXPECT_TRUE(IFrameIsDragFrame(FrameFromId(drag)));
    EXPECT_EQ(FrameFromId(drag)->mouseState.flags, 0u);
    FrameLayoutPass();
    EXPECT_EQ(FrameFromId(drag)->geometry.frameRect.x0, 490);
    EXPECT_EQ(FrameFromId(drag)->geometry.frameRect.y0, 245);
    IFrameCursorFollow(0.1f, 0.1f);
    FrameLayoutPass();
    EXPECT_EQ(FrameFromId(drag)->geometry.frameRect.x0, 90);
    EXPECT_EQ(FrameFromId(drag)->geometry.frameRect.y1, 125);
    EXPECT_ASSERTS(FrameCreateDragFrame(0, TraceProc<1>, nullptr, {1, 1}, {0, 0}), "frameProc && !s_dragFrame");
    FrameDestroyDragFrame();
    EXPECT_FALSE(FrameIsValid(drag));
}

}  // namespace
