// A model drawn through the Direct3D 9 back end and read back: the
// generated one-geoset square (tools/content/gen_model.py's simple.mdl, one plain
// material) at a known place under a known camera covers exactly the
// pixels that tools/refs/gen_model_raster_reference.py computes, both in the
// device's target before the present and on the screen under the window
// after it.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/rtl/handle.h"
#include "engine/gr/gr.h"
#include "engine/gr/grdev_int.h"
#include "engine/gr/grtrans.h"
#include "engine/model/mdlinst.h"
#include "engine/model/mdl_dx9_test.h"
#include "testsupport/dx9pump.h"
#include "testsupport/vh_test.h"

namespace {

#include "engine/model/mdlraster_reference.inc"

constexpr uint32_t W = MODEL_RASTER_W, H = MODEL_RASTER_H;
constexpr uint32_t BACKGROUND = 0xFF204060;

// The pixels that differ from the background in any channel: '#', others '.'.
std::vector<std::string> Covered(const std::vector<uint32_t>& pixels) {
    std::vector<std::string> rows(H, std::string(W, '.'));
    for (uint32_t j = 0; j < H; ++j)
        for (uint32_t i = 0; i < W; ++i)
            if ((pixels[(size_t)j * W + i] & 0xFFFFFF) != (BACKGROUND & 0xFFFFFF))
                rows[j][i] = '#';
    return rows;
}

std::vector<std::string> Expected() {
    return std::vector<std::string>(MODEL_RASTER_ROWS, MODEL_RASTER_ROWS + H);
}

// Rows that differ, with both versions, for the failure message.
std::string Differences(const std::vector<std::string>& got) {
    const std::vector<std::string> want = Expected();
    std::string text;
    for (uint32_t j = 0; j < H; ++j)
        if (got[j] != want[j])
            text += "row " + std::to_string(j) + "\n  got  " + got[j] + "\n  want " + want[j] + "\n";
    return text;
}

TEST(ModelDx9Test, TheSquareCoversThePixelsOfTheReference) {
    HGrDevice handle = mdltest::MdlDx9Device(W, H);
    ASSERT_TRUE(handle);
    GrDevice* device = GrDeviceFromHandle(handle);
    HModel model = mdltest::MdlDx9Square(MODEL_RASTER_POSITION);
    ASSERT_EQ(ModelIsLoaded(model), 1);

    const auto draw = [&]() -> std::vector<uint32_t> {
        bool listed = false;
        std::vector<uint32_t> back = mdltest::MdlDx9Frame(device, W, H, BACKGROUND, [&] {
            const GrRect rect = {MODEL_RASTER_RECT[0], MODEL_RASTER_RECT[1], MODEL_RASTER_RECT[2], MODEL_RASTER_RECT[3]};
            GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
            GrTransformSetProjection(GR_TRANSFORM_PROJECTION, &rect, MODEL_RASTER_DEPTH);
            GrTransformSetIdentity(GR_TRANSFORM_VIEW);
            ModelSetView(0, 0, 0, 0, 0, 1);
            TArray<HGrModel> list;
            ModelDraw(model, 0, &list, 0);
            EXPECT_EQ(list.Count(), 1u);
            listed = list.Count() == 1;
            if (!listed)
                return;
            GrModelsAttachView(list.Count(), &list[0]);
            GrDeviceDrawModels(device, list.Count(), &list[0], 0);
        });
        return listed ? back : std::vector<uint32_t>();
    };

    const std::vector<uint32_t> back = draw();
    ASSERT_EQ(back.size(), (size_t)W * H);
    {
        SCOPED_TRACE("the device's target");
        const std::vector<std::string> got = Covered(back);
        EXPECT_EQ(got, Expected()) << Differences(got);
    }

    void* window = GrDeviceGetWindow(device);
    ASSERT_TRUE(window);
    uint32_t shownW = 0, shownH = 0;
    const std::vector<uint32_t> shown = vhtest::PresentUntilShown(
        window, [&] { draw(); },
        [&](const std::vector<uint32_t>& pixels, uint32_t w, uint32_t h) {
            return w == W && h == H && pixels.size() == (size_t)W * H && Covered(pixels) == Expected();
        },
        &shownW, &shownH);
    ASSERT_EQ(shownW, W);
    ASSERT_EQ(shownH, H);
    ASSERT_EQ(shown.size(), (size_t)W * H);
    {
        SCOPED_TRACE("the screen under the window");
        const std::vector<std::string> got = Covered(shown);
        EXPECT_EQ(got, Expected()) << Differences(got);
    }

    HandleClose(model);
    mdltest::MdlDx9Close(handle);
}

}  // namespace
