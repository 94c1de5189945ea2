/*
 * Checks the account pages' background painter through the texture operations it calls and the
 * geometry it leaves in the frame. The fixture swaps in two recording functions with
 * ActPageBackSetOps: the open adds a record, and the adjustment that follows fills in that
 * record's tint. Page() builds a frame, puts the painter over it and runs layout and content
 * passes, so the records and the frame's layer 0 can be read as soon as it returns. The record
 * list is shared by the whole file and must be cleared before a step that counts calls.
 */
#include "game/ui/account/actpageback.h"

#include <string>
#include <vector>

#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "engine/frame/frame_int.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeo_int.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex2d.h"
#include "game/ui/uiroot_fixture_test.h"

namespace {

// One texture open together with the adjustment made after it.
struct ActPageBackCall {
    std::wstring file;
    uint32_t flags;
    float brightness, contrast, hue, saturation, value;
};
std::vector<ActPageBackCall> s_actPageBackCalls;

// Returns a plain grey texture, so no picture file is read. The five tint fields start at -1, a
// value the tests expect in none of them, so a missing adjustment fails the comparison.
HGrTexture ActPageBackOpen(const wchar_t* fileName, uint32_t flags) {
    s_actPageBackCalls.push_back({fileName, flags, -1, -1, -1, -1, -1});
    const GrColor grey = {0xFF808080};
    return GrBuildTextureColor(&grey);
}

// Ignores the texture handle and writes to the newest record, which relies on the painter
// adjusting a texture before it opens the next one. The empty check matters because back() on an
// empty vector is undefined.
void ActPageBackAdjust(HGrTexture, float brightness, float contrast, float hue, float saturation, float value) {
    if (s_actPageBackCalls.empty())
        return;
    ActPageBackCall& call = s_actPageBackCalls.back();
    call.brightness = brightness;
    call.contrast = contrast;
    call.hue = hue;
    call.saturation = saturation;
    call.value = value;
}

const ActPageBackOps ACT_PAGE_BACK_TEST_OPS = {ActPageBackOpen, ActPageBackAdjust};

class ActPageBackTest : public UiRootFrameTest {
protected:
    void SetUp() override {
        UiRootFrameTest::SetUp();
        s_actPageBackCalls.clear();
        ActPageBackSetOps(&ACT_PAGE_BACK_TEST_OPS);
        SetDisplay(2, 1024, 768, 0);
        IFrameSetScreenMetrics({1024, 768}, 1.0f);
        FrameSetRect(m_root, {0, 0}, {1024, 768});
    }
    void TearDown() override {
        // Null removes the test's table, so later tests do not record here.
        ActPageBackSetOps(nullptr);
        UiRootFrameTest::TearDown();
    }
    // A page of the painter with the parameter, painted once.
    uint32_t Page(uint32_t parameter, bool shown = true) {
        // The child code differs for each parameter, for example 44 for parameter 4.
        const uint32_t page = FrameCreate(m_root, 0, 40 + parameter, FrameDefProc, nullptr, L"Page");
        FrameSubclass(page, ActPageBackProc, parameter);
        FrameSetRect(page, {100, 50}, {500, 600});
        FrameShow(page, shown ? 1 : 0);
        // The frame is marked for painting first, then laid out, and its content is built last.
        FrameInvalidate(page);
        FrameLayoutPass();
        IFrameContentUpdate(0);
        return page;
    }
};

// The picture and its tint by the parameter's bits 0, 2 and 3: brightness
// 0, contrast 1, value 1 and the (hue, saturation) pair of the table.
TEST_F(ActPageBackTest, TheParameterChoosesThePictureAndItsTint) {
    struct Case {
        uint32_t parameter;
        uint32_t file;
        float hue, saturation;
    };
    // These are all eight combinations of the three bits. Bit 2 wins over bit 3: 12 (8 + 4) gives
    // the same hue -3 and saturation 1 as 4. Bit 0 also changes the tint when only bit 3
    // accompanies it: 8 gives (-1.6, 0.46), but 9 gives (-2.5, 1).
    const Case cases[] = {
        {0, 191398, 0, 1},     {1, 191400, 0, 1},    {4, 191398, -3, 1},      {8, 191398, -1.6f, 0.46f},
        {5, 191400, -3, 1},    {9, 191400, -2.5f, 1}, {12, 191398, -3, 1},     {13, 191400, -3, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.parameter);
        s_actPageBackCalls.clear();
        const uint32_t page = Page(c.parameter);
        ASSERT_EQ(s_actPageBackCalls.size(), 1u);
        // The path is read up to its null, so it has to fit in three characters with the
        // terminator.
        wchar_t path[3];
        ASSERT_TRUE(FileIdToPath(c.file, path));
        EXPECT_EQ(s_actPageBackCalls[0].file, std::wstring(path));
        // The tint changes the texture: it must be opened to be modified.
        EXPECT_TRUE(s_actPageBackCalls[0].flags & GR_TEXTURE_ENABLE_MODIFICATION);
        EXPECT_FLOAT_EQ(s_actPageBackCalls[0].brightness, 0);
        EXPECT_FLOAT_EQ(s_actPageBackCalls[0].contrast, 1);
        EXPECT_FLOAT_EQ(s_actPageBackCalls[0].hue, c.hue);
        EXPECT_FLOAT_EQ(s_actPageBackCalls[0].saturation, c.saturation);
        EXPECT_FLOAT_EQ(s_actPageBackCalls[0].value, 1);
        EXPECT_EQ(FrameFromId(page)->content.layers[0].Count(), 1u);
        FrameDestroy(page);
    }
}

// The quad: the frame's lowest 380 units, 8 short of its right edge, over
// the whole picture; a hidden page paints nothing.
TEST_F(ActPageBackTest, ThePictureFillsTheBandAtTheBottom) {
    const uint32_t page = Page(4);
    ASSERT_EQ(FrameFromId(page)->content.layers[0].Count(), 1u);
    HGrModel model = FrameFromId(page)->content.layers[0][0];
    const GrSubmodel& sub = IGrModelFromHandle(model)->m_submodel[0];
    uint32_t count = 0, fvf = 0;
    const void* data = nullptr;
    IGrGeosetGetVertices(sub.geosetId, &count, &data, &fvf);
    ASSERT_EQ(count, 4u);
    const uint32_t stride = GrFvfGetVertexSize(fvf);
    // The minimums start high and the maximums low, so the first vertex replaces them all.
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f, u0 = 1e9f, u1 = -1e9f, v0 = 1e9f, v1 = -1e9f;
    for (uint32_t i = 0; i < count; ++i) {
        const float* v = reinterpret_cast<const float*>(static_cast<const uint8_t*>(data) + i * stride);
        // The texture coordinates are taken as the last two floats of a vertex, 8 bytes before its
        // end; the position is at its start.
        const float* uv = reinterpret_cast<const float*>(static_cast<const uint8_t*>(data) + i * stride + stride - 8);
        x0 = std::min(x0, v[0]), x1 = std::max(x1, v[0]), y0 = std::min(y0, v[1]), y1 = std::max(y1, v[1]);
        u0 = std::min(u0, uv[0]), u1 = std::max(u1, uv[0]), v0 = std::min(v0, uv[1]), v1 = std::max(v1, uv[1]);
    }
    // The frame's own client coordinates: 500 wide, 600 high.
    EXPECT_FLOAT_EQ(x0, 0);
    EXPECT_FLOAT_EQ(x1, 500 - 8);
    EXPECT_FLOAT_EQ(y0, 0);
    EXPECT_FLOAT_EQ(y1, 380);
    EXPECT_FLOAT_EQ(u0, 0);
    EXPECT_FLOAT_EQ(u1, 1);
    EXPECT_FLOAT_EQ(v0, 0);
    EXPECT_FLOAT_EQ(v1, 1);
    FrameDestroy(page);

    // Drops the record of the visible page, so that an empty list proves the hidden page did not
    // even open its picture.
    s_actPageBackCalls.clear();
    const uint32_t hidden = Page(4, false);
    EXPECT_TRUE(s_actPageBackCalls.empty());
    EXPECT_EQ(FrameFromId(hidden)->content.layers[0].Count(), 0u);
}

}  // namespace
