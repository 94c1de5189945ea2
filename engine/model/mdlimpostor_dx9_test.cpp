// An impostor picture rendered through the Direct3D 9 back end and read back
// from its sheet rectangle: the picture of the generated square
// (tools/content/gen_model.py's simple.mdl) covers the pixels that
// tools/refs/gen_impostor_raster_reference.py computes, up to pixels on the
// reference's own edge (the client computes in single precision).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/rtl/handle.h"
#include "engine/gr/gr.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/grtrans_int.h"
#include "engine/gr/grdev_int.h"
#include "engine/model/mdlimpostor.h"
#include "engine/model/mdlinst.h"
#include "engine/model/mdl_dx9_test.h"
#include "testsupport/dx9pump.h"
#include "testsupport/dx9shown.h"
#include "testsupport/vh_test.h"

namespace {

#include "engine/model/mdlimpraster_reference.inc"

constexpr uint32_t N = IMP_RASTER_SIZE;
constexpr uint32_t SHEET = IMP_SHEET_SIZE;

// Pixels that differ where a 4-neighbour of the reference pixel has the
// other value are on the silhouette's edge and allowed; others are listed.
std::string Faults(const std::vector<std::string>& got) {
    std::string text;
    const auto ref = [](int i, int j) {
        return i >= 0 && j >= 0 && i < (int)N && j < (int)N ? IMP_RASTER_ROWS[j][i] : '.';
    };
    for (int j = 0; j < (int)N; ++j) {
        for (int i = 0; i < (int)N; ++i) {
            const char want = ref(i, j);
            if (got[(size_t)j][(size_t)i] == want)
                continue;
            const bool edge = ref(i - 1, j) != want || ref(i + 1, j) != want || ref(i, j - 1) != want ||
                              ref(i, j + 1) != want;
            if (!edge)
                text += "pixel (" + std::to_string(i) + ", " + std::to_string(j) + ") is " + got[(size_t)j][(size_t)i] +
                        "\n";
        }
    }
    return text;
}

// A 160 x 120 device and the square at the origin with its impostor in the
// scene of the reference (its distance and cylinder), facing north; id 0
// when something is missing.
class ImpostorDx9Test : public ::testing::Test {
protected:
    static constexpr uint32_t IMP_SCENE_W = 160, IMP_SCENE_H = 120;

    void SetUp() override {
        handle = mdltest::MdlDx9Device(IMP_SCENE_W, IMP_SCENE_H, 0x100000);
        ASSERT_TRUE(handle);
        device = GrDeviceFromHandle(handle);
        const float origin[3] = {0, 0, 0};
        model = mdltest::MdlDx9Square(origin);
        ASSERT_EQ(ModelIsLoaded(model), 1);
        inst = ModelInstanceFromHandle(model);
        inst->m_skel->m_impostorDistance = IMP_RASTER_DISTANCE;
        inst->m_skel->m_cylinders[0] = {IMP_RASTER_CYLINDER[0], IMP_RASTER_CYLINDER[1], IMP_RASTER_CYLINDER[2]};
        ModelImpostorConfigure();
        ASSERT_EQ(ModelImpostorsEnabled(), 1);
        id = ModelImpostorCreate(inst->m_geom, inst->m_skel, {0, 0, 0}, {0, 1, 0}, {0, 0, -1},
                                 MODEL_IMPOSTOR_ANGLES, 0);
    }
    void TearDown() override {
        if (id)
            ModelImpostorDestroy(id);
        ModelImpostorFlush();
        if (model)
            HandleClose(model);
        if (handle)
            mdltest::MdlDx9Close(handle);
    }

    HGrDevice handle = nullptr;
    GrDevice* device = nullptr;
    HModel model = nullptr;
    ModelInstance* inst = nullptr;
    uint32_t id = 0;
};

TEST_F(ImpostorDx9Test, ThePictureCoversTheSilhouetteOfTheReference) {
    ASSERT_TRUE(id);
    uint32_t requested = 0;
    // Seen from the south: the picture of the reference's angle.
    ASSERT_EQ(ImpAngleIndex(0, 1), IMP_RASTER_ANGLE);
    ASSERT_TRUE(ModelImpostorUse(id, {0, -5000, 0}, 100.0f, 1000, 0, &requested));
    ImpImpostorInfo info = {};
    ASSERT_TRUE(ImpGetImpostorInfo(id, &info));
    ImpTargetInfo target = {};
    ASSERT_TRUE(ImpGetTargetInfo(info.setId, IMP_RASTER_ANGLE, &target));
    ASSERT_TRUE(target.hasMaterial);
    ASSERT_EQ(target.width, N);
    ASSERT_EQ(target.height, N);

    // The whole sheet, read from the rectangle's texture as the target.
    GrDeviceSetRenderTarget(device, target.renderTarget, true);
    std::vector<uint32_t> sheet((size_t)SHEET * SHEET);
    const uint32_t dims[2] = {SHEET, SHEET};
    GrDeviceReadPixels(device, GR_FORMAT_ARGB8888, dims, sheet.data());
    GrDeviceEndSubFrame(device);
    GrDeviceSetRenderTarget(device, nullptr, true);

    // Viewport rows count from the bottom of the target (as the quad's
    // texture transform reads them): the rectangle's rows from the top are
    // (1 - v1) to (1 - v0).
    const uint32_t x0 = (uint32_t)(target.rect[0] * SHEET + 0.5f);
    const uint32_t y0 = (uint32_t)((1.0f - target.rect[3]) * SHEET + 0.5f);
    std::vector<std::string> got(N, std::string(N, '.'));
    uint32_t covered = 0;
    for (uint32_t j = 0; j < N; ++j)
        for (uint32_t i = 0; i < N; ++i)
            if (sheet[(size_t)(y0 + j) * SHEET + x0 + i] != 0)
                got[j][i] = '#', ++covered;
    std::string picture;
    for (const std::string& row : got)
        picture += row + "\n";
    EXPECT_GT(covered, N * N / 4) << picture;
    EXPECT_EQ(Faults(got), "") << picture;

}

// Under the world's haze a picture is as hazy as the full model it stands
// for: the impostor's own quad with its picture, far beyond the haze's
// end (left), and a quad of a layered material of the
// kind full models draw with at the same distance (right) both show the
// haze colour; without haze the picture shows its own texels.
constexpr uint32_t IMP_HAZE_W = 160, IMP_HAZE_H = 120;  // the fixture's device
constexpr uint32_t IMP_HAZE_COLOUR = 0xFF3080C0;
constexpr uint32_t IMP_HAZE_BACKGROUND = 0xFF204060;

bool ImpHazeNear(uint32_t have, uint32_t want) {
    for (int shift : {0, 8, 16}) {
        const int a = (int)(have >> shift & 0xFF), b = (int)(want >> shift & 0xFF);
        if (a - b > 2 || b - a > 2)
            return false;
    }
    return true;
}

// Pixels of `region` (indices) farther than 2 in a channel from want; the
// first few described.
size_t ImpHazeWrong(const std::vector<uint32_t>& got, const std::vector<size_t>& region, uint32_t want,
                    const char* what, std::string* text) {
    if (got.size() != (size_t)IMP_HAZE_W * IMP_HAZE_H)
        return 1;
    size_t wrong = 0;
    for (size_t at : region) {
        if (!ImpHazeNear(got[at], want) && wrong++ < 4) {
            char line[96];
            std::snprintf(line, sizeof(line), "%s: pixel (%u, %u) is %06x, want %06x\n", what,
                          (unsigned)(at % IMP_HAZE_W), (unsigned)(at / IMP_HAZE_W), got[at] & 0xFFFFFF,
                          want & 0xFFFFFF);
            *text += line;
        }
    }
    return wrong;
}

TEST_F(ImpostorDx9Test, ThePictureTakesTheHazeLikeAFullModel) {
    ASSERT_TRUE(id);
    uint32_t requested = 0;
    ASSERT_TRUE(ModelImpostorUse(id, {0, -5000, 0}, 100.0f, 1000, 0, &requested));
    HGrModel quad = ModelImpostorGetModel(id);
    ASSERT_TRUE(quad);

    const GrColor white = {0xFFFFFFFF};
    HGrMaterial layered = GrBuildMaterialColor(&white, 0, 0);
    const float right[4] = {10, -30, 70, 30};
    HGrModel full = GrBuildQuadModel(right, 800, 1, layered);
    ASSERT_TRUE(full);

    bool haze = true;
    const auto draw = [&]() -> std::vector<uint32_t> {
        const GrColor hazeColour = {IMP_HAZE_COLOUR};
        GrDeviceSetFog(device, &hazeColour, haze ? 100.0f : 0.0f, haze ? 200.0f : 0.0f);
        return mdltest::MdlDx9Frame(device, IMP_HAZE_W, IMP_HAZE_H, IMP_HAZE_BACKGROUND, [&] {
            IGrTransformResetAll();
            const GrRect rect = {-100, -75, 100, 75};
            GrTransformSetProjection(GR_TRANSFORM_PROJECTION, &rect, 1000);
            // The impostor's quad in the left half, its front seen from the
            // north (z down).
            const MathVec3 eye = {-70, 1000, 0}, at = {-70, 0, 0}, up = {0, 0, -1};
            GrTransformLookAt(GR_TRANSFORM_VIEW, &eye, &at, &up);
            GrTransformSetIdentity(GR_TRANSFORM_MODEL);
            GrModelSetTransform(quad, 0);
            GrModelAttachView(quad);
            GrDeviceDrawModels(device, 1, &quad, 0);
            // The layered quad in the right half, facing the camera at 800.
            GrTransformSetIdentity(GR_TRANSFORM_VIEW);
            GrModelSetTransform(full, 0);
            GrModelAttachView(full);
            GrDeviceDrawModels(device, 1, &full, 0);
        });
    };

    // Without haze: where the picture draws in the left half (pixels away
    // from the background, 2 in from its edge), and the layered quad's
    // inside (columns 90-150, rows 30-90 at depth 800, 3 pixels in).
    haze = false;
    const std::vector<uint32_t> plain = draw();
    ASSERT_EQ(plain.size(), (size_t)IMP_HAZE_W * IMP_HAZE_H);
    std::vector<size_t> picture, layer;
    uint32_t ownColour = 0;
    for (uint32_t y = 2; y + 2 < IMP_HAZE_H; ++y)
        for (uint32_t x = 2; x < 80; ++x) {
            bool inside = true;
            for (int dy = -2; dy <= 2; ++dy)
                for (int dx = -2; dx <= 2; ++dx)
                    inside = inside && plain[(y + dy) * IMP_HAZE_W + x + dx] != IMP_HAZE_BACKGROUND;
            if (!inside)
                continue;
            picture.push_back((size_t)y * IMP_HAZE_W + x);
            if (!ImpHazeNear(plain[(size_t)y * IMP_HAZE_W + x], IMP_HAZE_COLOUR))
                ++ownColour;
        }
    for (uint32_t y = 33; y < 87; ++y)
        for (uint32_t x = 93; x < 147; ++x)
            layer.push_back((size_t)y * IMP_HAZE_W + x);
    EXPECT_GT(picture.size(), 400u) << "the picture covers part of the left half";
    EXPECT_EQ(ownColour, picture.size()) << "without haze none of it is the haze colour";

    haze = true;
    vhtest::ExpectInTargetAndOnScreen(GrDeviceGetWindow(device), IMP_HAZE_W, IMP_HAZE_H, draw,
                                      [&](const std::vector<uint32_t>& got, std::string* text) {
                                          return ImpHazeWrong(got, layer, IMP_HAZE_COLOUR, "full model", text) +
                                                 ImpHazeWrong(got, picture, IMP_HAZE_COLOUR, "impostor", text);
                                      });

    HandleClose(full);
    HandleClose(layered);
}

}  // namespace
