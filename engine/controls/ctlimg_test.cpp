// The image-list picture and the image control: drawing, measuring, the
// fit and crop rules and the point conversions.
#include "engine/controls/ctl_test.h"

#include <cmath>

using namespace ctltest;

namespace {

class CtlImg : public CtlTest {
protected:
    static FrameSize Measured(uint32_t id, FrameSize avail = {0, 0}) {
        FrameSize size = {-1, -1};
        FrameMsgMeasure measure = {avail.width, avail.height, &size};
        IFrameSend(FrameFromId(id), FRAME_MSG_MEASURE, &measure, nullptr);
        return size;
    }
};

TEST_F(CtlImg, APictureWithoutAListShowsNothing) {
    const uint32_t picture = Make(parent, 0, 1, CtlImageListProc);
    FrameSetRect(picture, {10, 10}, {64, 48});
    Paint();
    EXPECT_EQ(Layer(picture, CTL_LAYER_THUMB).Count(), 0u);
    EXPECT_EQ(Measured(picture).width, 0.0f);
    EXPECT_EQ(Measured(picture).height, 0.0f);
    EXPECT_ASSERTS(FrameSendMessage(picture, CTL_IMAGELIST_MSG_SET_INDEX, nullptr, nullptr), "m_imageList");
    EXPECT_ASSERTS(CtlImageListSetImage(picture, nullptr, 0), "image.imageList");
    EXPECT_ASSERTS(FrameSendMessage(picture, CTL_IMAGELIST_MSG_GET_INDEX, nullptr, nullptr), "imageIndex");
    EXPECT_ASSERTS(FrameSendMessage(picture, CTL_IMAGELIST_MSG_GET_IMAGE, nullptr, nullptr), "image");
    HFrameImageList got = nullptr;
    CtlImageListGetImage(picture, &got, nullptr);
    EXPECT_EQ(got, nullptr);

    // With a list: the cell over the whole frame on layer 5, the cell's size.
    HFrameImageList list = TestImageList();
    CtlImageListSetImage(picture, list, 2);
    HandleClose(list);
    Paint();
    ASSERT_EQ(Layer(picture, CTL_LAYER_THUMB).Count(), 1u);
    const Quad q = QuadOf(Layer(picture, CTL_LAYER_THUMB)[0]);
    EXPECT_EQ(q.xy.x1 - q.xy.x0, 64.0f);
    EXPECT_EQ(q.xy.y1 - q.xy.y0, 48.0f);
    EXPECT_EQ(Measured(picture).width, 32.0f);
    EXPECT_EQ(Measured(picture).height, 24.0f);
    FrameSendMessage(picture, CTL_IMAGELIST_MSG_SET_INDEX, reinterpret_cast<void*>(uintptr_t{3}), nullptr);
    EXPECT_EQ(CtlImageListGetIndex(picture), 3u);
    // A new reference that outlives the control.
    uint32_t index = 0;
    CtlImageListGetImage(picture, &got, &index);
    EXPECT_EQ(index, 3u);
    ASSERT_NE(got, nullptr);
    FrameDestroy(picture);
    EXPECT_EQ(FrameImageListGetImageDims(got).width, 32.0f);
    HandleClose(got);

    // Made with a record; it takes no mouse and reports nothing unasked.
    HFrameImageList second = TestImageList();
    const CtlImageListRecord record = {second, 1};
    const uint32_t made = Make(parent, 0, 2, CtlImageListProc, &record);
    HandleClose(second);
    EXPECT_EQ(Measured(made).width, 32.0f);
    EXPECT_EQ(FrameFromId(made)->mouseState.flags, 0u);
}

// A material of a 400 x 100 image with the texture window {0, 0, 1, 1}.
class CtlImgFit : public CtlImg {
protected:
    void SetUp() override {
        CtlImg::SetUp();
        const GrColor white = {0xffffffff};
        material = GrBuildMaterialColor(&white, 0x3e0, 0);
    }
    void TearDown() override {
        HandleClose(material);
        CtlImg::TearDown();
    }
    uint32_t MakeImage(uint32_t styles, FrameSize frame, FrameSize image) {
        const CtlImageRecord record = {material, {1, 1}, {0, 0}, image};
        const uint32_t id = Make(parent, styles, 1, CtlImgProc, &record);
        FrameSetRect(id, {100, 100}, frame);
        Paint();
        return id;
    }
    FramePoint Convert(uint32_t id, uint32_t msgId, FramePoint p) {
        FramePoint out = {-1, -1};
        CtlImgPoint point = {p.x, p.y, &out};
        FrameSendMessage(id, msgId, &point, nullptr);
        return out;
    }
    HGrMaterial material = nullptr;
};

TEST_F(CtlImgFit, FitAndCropRules) {
    const struct {
        uint32_t styles;
        FrameRect xy;  // the quad in the 200 x 200 frame
        FrameRect uv;  // its texture window
    } cases[] = {
        {0, {0, 0, 200, 200}, {0, 0, 1, 1}},
        {CTL_IMG_STYLE_CROP_CENTER, {0, 0, 200, 200}, {0.375f, 0, 0.625f, 1}},
        {CTL_IMG_STYLE_CROP_ORIGIN, {0, 0, 200, 200}, {0, 0, 0.25f, 1}},
        {CTL_IMG_STYLE_FIT, {0, 75, 200, 125}, {0, 0, 1, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.styles);
        const uint32_t id = MakeImage(c.styles, {200, 200}, {400, 100});
        ASSERT_EQ(Layer(id, CTL_LAYER_THUMB).Count(), 1u);
        const Quad q = QuadOf(Layer(id, CTL_LAYER_THUMB)[0]);
        EXPECT_EQ(q.xy.x0, c.xy.x0);
        EXPECT_EQ(q.xy.y0, c.xy.y0);
        EXPECT_EQ(q.xy.x1, c.xy.x1);
        EXPECT_EQ(q.xy.y1, c.xy.y1);
        EXPECT_FLOAT_EQ(q.uv.x0, c.uv.x0);
        EXPECT_FLOAT_EQ(q.uv.x1, c.uv.x1);
        EXPECT_FLOAT_EQ(q.uv.y0, c.uv.y0);
        EXPECT_FLOAT_EQ(q.uv.y1, c.uv.y1);
        FrameDestroy(id);
    }
    // A tall image in the fit style: a band of a quarter of the width.
    const uint32_t tall = MakeImage(CTL_IMG_STYLE_FIT, {200, 200}, {100, 400});
    const Quad q = QuadOf(Layer(tall, CTL_LAYER_THUMB)[0]);
    EXPECT_EQ(q.xy.x0, 75.0f);
    EXPECT_EQ(q.xy.x1, 125.0f);
}

// The aspect rules divide by the sizes: an image without an area is drawn
// by none of them, and leaves no place for the conversions.
TEST_F(CtlImgFit, AnImageWithoutAreaDrawsNothing) {
    for (const uint32_t styles : {CTL_IMG_STYLE_CROP_CENTER, CTL_IMG_STYLE_CROP_ORIGIN, CTL_IMG_STYLE_FIT}) {
        for (const FrameSize image : {FrameSize{0, 100}, FrameSize{400, 0}, FrameSize{0, 0}}) {
            SCOPED_TRACE(std::to_string(styles) + " " + std::to_string(image.width));
            const uint32_t id = MakeImage(styles, {100, 100}, image);
            EXPECT_EQ(Layer(id, CTL_LAYER_THUMB).Count(), 0u);
            const FramePoint p = Convert(id, CTL_IMG_MSG_FRAME_TO_IMAGE, {50, 50});
            EXPECT_EQ(p.x, 0.0f);
            EXPECT_EQ(p.y, 0.0f);
            FrameDestroy(id);
        }
    }
}

TEST_F(CtlImgFit, PointConversions) {
    // Before the first paint there is no image rectangle.
    const CtlImageRecord record = {material, {1, 1}, {0, 0}, {400, 100}};
    const uint32_t early = Make(parent, CTL_IMG_STYLE_CROP_CENTER, 2, CtlImgProc, &record);
    const FramePoint none = Convert(early, CTL_IMG_MSG_FRAME_TO_IMAGE, {10, 10});
    EXPECT_EQ(none.x, 0.0f);
    EXPECT_EQ(none.y, 0.0f);

    // Cropped at the centre the whole image spans x -150..250 of the frame.
    const uint32_t id = MakeImage(CTL_IMG_STYLE_CROP_CENTER, {100, 100}, {400, 100});
    const struct {
        FramePoint image, frame;
    } cases[] = {{{0.5f, 0.5f}, {50, 50}}, {{0, 0}, {-150, 100}}, {{1, 1}, {250, 0}}, {{0.375f, 0.25f}, {0, 75}}};
    for (const auto& c : cases) {
        const FramePoint f = Convert(id, CTL_IMG_MSG_IMAGE_TO_FRAME, c.image);
        EXPECT_FLOAT_EQ(f.x, c.frame.x);
        EXPECT_FLOAT_EQ(f.y, c.frame.y);
        const FramePoint i = Convert(id, CTL_IMG_MSG_FRAME_TO_IMAGE, c.frame);
        EXPECT_FLOAT_EQ(i.x, c.image.x);
        EXPECT_FLOAT_EQ(i.y, c.image.y);
    }
}

TEST_F(CtlImgFit, MeasureTransformsAndNothingPassedOn) {
    const uint32_t id = MakeImage(0, {100, 100}, {400, 100});
    const struct {
        FrameSize avail, size;
    } cases[] = {{{0, 0}, {400, 100}}, {{200, 0}, {200, 50}}, {{0, 50}, {200, 50}}, {{200, 20}, {80, 20}}};
    for (const auto& c : cases) {
        EXPECT_EQ(Measured(id, c.avail).width, c.size.width);
        EXPECT_EQ(Measured(id, c.avail).height, c.size.height);
    }
    // The texture transforms go onto the drawn quad's model.
    const CtlImgTransform transforms[2] = {{1, {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}},
                                           {3, {2, 0, 0, 0.5f}, {0, 2, 0, 0}, {0, 0, 1, 0}}};
    const CtlImgTransforms list = {2, transforms};
    FrameSendMessage(id, CTL_IMG_MSG_SET_TRANSFORMS, const_cast<CtlImgTransforms*>(&list), nullptr);
    vhtest::FakeGrReset();
    Paint();
    const std::vector<std::string> set = CallsStarting("GrModelSetTextureTransform");
    ASSERT_EQ(set.size(), 2u);
    EXPECT_NE(set[0].find(", 1, {1, 0, 0, 0} {0, 1, 0, 0} {0, 0, 1, 0})"), std::string::npos) << set[0];
    EXPECT_NE(set[1].find(", 3, {2, 0, 0, 0.5} {0, 2, 0, 0} {0, 0, 1, 0})"), std::string::npos) << set[1];
    // The layer keeps the model; the control holds no reference of its own.
    EXPECT_EQ(Layer(id, CTL_LAYER_THUMB).Count(), 1u);

    // Nothing is passed on: a class-info or background message ends here.
    FrameMsgLayerRect background = {0, 0, {0, 0, 10, 10}, 0, nullptr};
    EXPECT_EQ(IFrameSend(FrameFromId(id), FRAME_MSG_LAYER_RECT, &background, nullptr), 0);
    EXPECT_EQ(FrameFromId(id)->mouseState.flags, 0u);
}

}  // namespace
