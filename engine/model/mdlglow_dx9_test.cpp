// The glow material drawn through the Direct3D 9 back end: on a device that
// reports the glow capability, the model rule gives a two-layer material
// the glow program; a quad of it over two one-colour textures, with the
// program's constants set on the device, shows the colour that
// tools/tables/gen_model_materials.py's model of the program computes (within 2
// per channel), in the device's target and on the screen under the window
// after the present.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "base/rtl/handle.h"
#include "engine/gr/gr.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grdev_int.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grmatconst.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/grtrans_int.h"
#include "engine/model/mdl_dx9_test.h"
#include "engine/model/mdlmtl.h"
#include "engine/model/mdlmtlrule.h"
#include "testsupport/dx9pump.h"
#include "testsupport/dx9shown.h"
#include "testsupport/vh_test.h"

namespace {

#include "engine/model/mdlglow_reference.inc"

constexpr uint32_t GLOW_W = 160, GLOW_H = 96;
constexpr uint32_t GLOW_BACKGROUND = 0xFF000000;

HGrTexture GlowTexture(uint32_t argb) {
    const uint32_t dims[2] = {8, 8};
    void* levels[1] = {};
    void* block = GrImageAlloc(GR_FORMAT_ARGB8888, dims, 1, levels);
    uint32_t* texels = static_cast<uint32_t*>(levels[0]);
    for (uint32_t i = 0; i < 64; ++i)
        texels[i] = argb;
    return GrTextureCreate(block, GR_FORMAT_ARGB8888, dims, 1, GR_TEXTURE_TRANSFER_OWNERSHIP);
}

// Pixels of the quad (rows 24-71, columns 40-119, 2 in from its edges) not
// within 2 of want, and pixels outside it that are not the background; the
// first few described.
size_t GlowWrong(const std::vector<uint32_t>& got, uint32_t want, std::string* text) {
    if (got.size() != (size_t)GLOW_W * GLOW_H)
        return 1;
    size_t wrong = 0;
    for (uint32_t y = 0; y < GLOW_H; ++y) {
        for (uint32_t x = 0; x < GLOW_W; ++x) {
            const bool inside = x >= 42 && x < 118 && y >= 26 && y < 70;
            const bool outside = x < 38 || x >= 122 || y < 22 || y >= 74;
            if (!inside && !outside)
                continue;
            const uint32_t expect = inside ? want : GLOW_BACKGROUND;
            const uint32_t have = got[(size_t)y * GLOW_W + x];
            bool ok = true;
            for (int shift : {0, 8, 16}) {
                const int a = (int)(have >> shift & 0xFF), b = (int)(expect >> shift & 0xFF);
                ok = ok && a - b <= 2 && b - a <= 2;
            }
            if (!ok && wrong++ < 8) {
                char line[96];
                std::snprintf(line, sizeof(line), "pixel (%u, %u) is %06x, want %06x\n", x, y, have & 0xFFFFFF,
                              expect & 0xFFFFFF);
                *text += line;
            }
        }
    }
    return wrong;
}

TEST(ModelGlowDx9Test, TheGlowMaterialShowsTheColourOfTheProgramsModel) {
    // The device runs pixel programs; the glow capability is the model
    // rule's own bit, which the back end does not report by itself.
    HGrDevice handle = mdltest::MdlDx9Device(GLOW_W, GLOW_H, 0x200);
    ASSERT_TRUE(handle);
    GrDevice* device = GrDeviceFromHandle(handle);
    ASSERT_NE(GrDeviceGetMetric(device, 19) & 0x8000, 0u) << "no pixel programs on this device";

    ModelTexInitialize();
    HGrTexture t0 = GlowTexture(GLOW_REF_T0);
    HGrTexture t1 = GlowTexture(GLOW_REF_T1);
    ModelMtlLayers l;
    l.n = 2;
    l.tex[0] = t0;
    l.tex[1] = t1;
    l.op[1] = 3;  // the glow added to the loaded base
    HGrMaterial material = ModelMtlCreateShader(l, 0, 2, nullptr, 0);
    ASSERT_TRUE(material);
    ASSERT_EQ(IGrMaterialFromHandle(material)->m_flags & 0x1800000u, 0x1800000u) << "not the glow program";
    for (const GlowRefConstant& c : GLOW_REF_CONSTANTS)
        GrDeviceSetConstant(device, GrMaterialConstGet(c.name), c.value);

    const float rect[4] = {40, 24, 120, 72};
    HGrModel model = GrBuildQuadModel(rect, 1, 1, material);
    ASSERT_TRUE(model);

    const auto draw = [&]() -> std::vector<uint32_t> {
        return vhtest::Dx9DrawModelOnScreenPixels(device, model, GLOW_W, GLOW_H, GLOW_BACKGROUND);
    };
    vhtest::ExpectInTargetAndOnScreen(GrDeviceGetWindow(device), GLOW_W, GLOW_H, draw,
                                      [&](const std::vector<uint32_t>& got, std::string* text) {
                                          return GlowWrong(got, GLOW_REF_COLOR, text);
                                      });

    HandleClose(model);
    HandleClose(material);
    HandleClose(t1);
    HandleClose(t0);
    ModelTexShutdown();
    mdltest::MdlDx9Close(handle);
}

}  // namespace
