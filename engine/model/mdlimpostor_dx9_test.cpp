// An impostor picture rendered through the Direct3D 9 back end and read back
// from its sheet rectangle: the picture of the generated square
// (tools/gen_model.py's simple.mdl) covers the pixels that
// tools/gen_impostor_raster_reference.py computes, up to pixels on the
// reference's own edge (the client computes in single precision).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/rtl/handle.h"
#include "engine/gr/gr.h"
#include "engine/gr/grdev_int.h"
#include "engine/model/mdlimpostor.h"
#include "engine/model/mdlinst.h"
#include "testsupport/dx9pump.h"
#include "testsupport/vh_test.h"

#ifndef VH_MODEL_DATA
#error "VH_MODEL_DATA names the folder of the generated model files"
#endif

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

TEST(ImpostorDx9Test, ThePictureCoversTheSilhouetteOfTheReference) {
    IGrDeviceResetInterface();
    HGrDevice handle = GrDeviceCreate(GR_INTERFACE_DIRECT3D, 0, nullptr);
    ASSERT_TRUE(handle);
    GrDevice* device = GrDeviceFromHandle(handle);
    GrDeviceSetDefault(device);
    GrDeviceSetMode(device, GR_MODE_WINDOWED);
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, 10, 160);
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, 11, 120);
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, 19, GrDeviceGetMetric(device, 19) | 0x100000);
    ASSERT_TRUE(GrDeviceValidate(device));

    const std::wstring path = std::wstring(L"" VH_MODEL_DATA) + L"/simple.mdl";
    const float origin[3] = {0, 0, 0};
    HModel model = ModelCreate(path.c_str(), origin,
                               MODEL_CREATE_NO_TEXTURE_WAIT | MODEL_CREATE_NO_SOUNDS | MODEL_CREATE_NO_IMPOSTOR |
                                   MODEL_CREATE_FULL_DETAIL,
                               nullptr);
    ASSERT_EQ(ModelIsLoaded(model), 1);
    ModelInstance* inst = ModelInstanceFromHandle(model);
    // The scene of the reference: its distance and cylinder.
    inst->m_skel->m_impostorDistance = IMP_RASTER_DISTANCE;
    inst->m_skel->m_cylinders[0] = {IMP_RASTER_CYLINDER[0], IMP_RASTER_CYLINDER[1], IMP_RASTER_CYLINDER[2]};

    ModelImpostorConfigure();
    ASSERT_EQ(ModelImpostorsEnabled(), 1);
    const uint32_t id =
        ModelImpostorCreate(inst->m_geom, inst->m_skel, {0, 0, 0}, {0, 1, 0}, {0, 0, -1}, MODEL_IMPOSTOR_ANGLES, 0);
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

    ModelImpostorDestroy(id);
    ModelImpostorFlush();
    HandleClose(model);
    HandleClose(handle);
    vhtest::Dx9Shutdown();
    IGrDeviceResetInterface();
}

}  // namespace
