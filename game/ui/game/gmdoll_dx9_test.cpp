// The equipment doll drawn through the real Direct3D 9 back end and read
// from the screen after the present: a lit column standing in for the
// doll's character (a built cylinder of radius 20 from the ground to a
// height of 70, white under the doll's lights) over the background sphere
// (the placeholder art of tools/content/make_ui_art.py as its two
// textures), in camera presets 0, 3 and 6, drawn by the doll's own camera,
// lights, projection and background. The pictures go to the shots folder,
// where tools/checks/check_login_screens.py compares them with the committed
// reference images (its --update writes them). The lights are read back
// too: the warm light 0 comes from one side of the view, the cool light 1
// along it, so the column's half on light 0's side is redder than the other.
#include <memory>
#include <string>
#include <vector>

#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/math.h"
#include "engine/event/event_test.h"
#include "engine/frame/frame_int.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grstage.h"
#include "engine/gr/grtrans.h"
#include "game/ui/game/gmdoll.h"
#include "game/ui/game/gmdoll_int.h"
#include "testsupport/archivefixture.h"
#include "testsupport/ctlscreen.h"
#include "testsupport/ppmshot.h"
#include "testsupport/vh_test.h"
#include "tools/content/artpack/artpack.h"

#ifndef VH_UI_ART_DIR
#error "VH_UI_ART_DIR names the folder of the placeholder art"
#endif
#ifndef VH_DOLL_SHOT_DIR
#error "VH_DOLL_SHOT_DIR names the folder the pictures go to"
#endif

namespace {

constexpr uint32_t GM_DOLL_DX9_CLEAR = 0xFFFFFFFF;
constexpr uint32_t GM_DOLL_DX9_BACKGROUND = 0xFF8090A0;
// The doll's rectangle on the screen (frame units: pixels, y up).
constexpr int GM_DOLL_DX9_X = 60, GM_DOLL_DX9_W = 200, GM_DOLL_DX9_H = 200;

HModel const GM_DOLL_DX9_MODEL = reinterpret_cast<HModel>(uintptr_t{0x7200});
HGrModel s_gmDollDx9Figure;

// The column: white, lit (its colour comes from the diffuse lighting).
HGrModel GmDollDx9MakeFigure() {
    const GrColor white = {0xFFFFFFFF};
    HGrTexture texture = GrBuildTextureColor(&white);
    const uint32_t op = GR_TEXOP_LOAD;
    const uint32_t flags = GR_TEXFLAG_OP_ARG_13 | GR_TEXFLAG_ARG_COLOR_DIFFUSE;
    HGrMaterial material = GrMaterialCreate(1, &texture, &op, &flags, nullptr, nullptr, 0, 0);
    HandleClose(texture);
    const float centre[2] = {0, 0};
    HGrModel figure = GrBuildSphereModel(centre, 20, -70, 0, 24, material);
    HandleClose(material);
    GrTransformPush(GR_TRANSFORM_MODEL);
    GrTransformSetIdentity(GR_TRANSFORM_MODEL);
    GrModelSetTransform(figure, 0);
    GrTransformPop(GR_TRANSFORM_MODEL, 1);
    return figure;
}

GmDollEnv GmDollDx9Env() {
    GmDollEnv env = IGmDollEnvWithoutComposites();
    env.createPlayer = [](uint32_t, uint32_t, uint32_t, HModel* model) {
        *model = GM_DOLL_DX9_MODEL;
        return reinterpret_cast<HComposite>(uintptr_t{0x7100});
    };
    env.closeModel = [](HModel) {};
    env.isLoaded = [](HModel) { return true; };
    env.hasTransforms = [](HModel) { return true; };
    env.pose = [](HModel) {};
    env.getScale = [](HModel) { return 1.0f; };
    env.setScale = [](HModel, float) {};
    env.getCylinder = [](HModel, uint32_t, float* radius, float* top, float* bottom) {
        *radius = 20;
        *top = 70;
        *bottom = 0;
    };
    env.getBounds = [](HModel, uint32_t, MathVec3*, float*) { return 0; };
    env.getLinkPoint = [](HModel, uint32_t, MathVec3*, MathVec3*) { return false; };
    env.setFade = [](HModel, uint8_t) {};
    env.draw = [](HModel, float, TArray<HGrModel>* list) { list->Add(s_gmDollDx9Figure); };
    env.textureDetail = []() { return 0u; };
    return env;
}

// The mean red minus blue of the pixels of a column range that differ from
// the background (the figure's pixels), and their number.
struct GmDollDx9Side {
    double warmth = 0;
    uint32_t pixels = 0;
};
GmDollDx9Side GmDollDx9Warmth(const std::vector<uint32_t>& picture, int x0, int x1, uint32_t background) {
    GmDollDx9Side side;
    for (int y = 2; y < GM_DOLL_DX9_H - 2; ++y) {
        for (int x = x0; x < x1; ++x) {
            const uint32_t p = vhtest::ScreenPixel(picture, x, y);
            if (vhtest::NearRgb(p, background, 6))
                continue;
            side.warmth += (double)((p >> 16) & 0xFF) - (double)(p & 0xFF);
            ++side.pixels;
        }
    }
    if (side.pixels)
        side.warmth /= side.pixels;
    return side;
}

void GmDollDx9Run(bool* ran);

TEST(GmDollDx9Test, PresetsOverTheBackgroundAndTheLightsSides) {
    bool ran = false;
    const auto failure = vhtest::CatchAssertion([&] { GmDollDx9Run(&ran); });
    if (failure)
        ADD_FAILURE() << failure->expression << " at " << failure->path << ":" << failure->line;
    EXPECT_TRUE(ran);
}

void GmDollDx9Run(bool* ran) {
    vhtest::DefaultArchiveEnvironment archive(L"vh_gmdoll_dx9_archive");
    archive.SetUp();
    uint32_t failed = 0;
    ASSERT_GT(ArtPackFolder(nullptr, VH_UI_ART_DIR, &failed), 40u);
    ASSERT_EQ(failed, 0u);
    auto props = std::make_unique<evtest::BareContext>();
    props->SetClock(0);
    vhtest::CtlScreen screen;
    ASSERT_TRUE(screen.Start(false));
    s_gmDollDx9Figure = GmDollDx9MakeFigure();
    ASSERT_TRUE(s_gmDollDx9Figure);
    const GmDollEnv env = GmDollDx9Env();
    const GmDollEnv* previous = GmDollSetEnv(&env);

    const uint32_t doll = FrameCreate(0, DOLL_STYLE_BACKGROUND | DOLL_STYLE_AGENT, 1, GmDollProc, nullptr, nullptr);
    FrameSetRect(doll, {(float)GM_DOLL_DX9_X, 0}, {(float)GM_DOLL_DX9_W, (float)GM_DOLL_DX9_H});
    FrameLayoutPass();
    screen.layoutEachFrame = false;
    FrameSendMessage(doll, GM_DOLL_MSG_APPEARANCE, (void*)(uintptr_t)0x100000, nullptr);
    GmDollBackgroundColor color = {GM_DOLL_DX9_BACKGROUND, 1};
    FrameSendMessage(doll, GM_DOLL_MSG_BACKGROUND, &color, nullptr);
    screen.Draw(GM_DOLL_DX9_CLEAR);

    const int mid = GM_DOLL_DX9_X + GM_DOLL_DX9_W / 2;
    // Preset 6 first: the whole column with the background beside it, whose
    // colour the others are read against (preset 0 shows only the column).
    uint32_t background = 0;
    for (uint32_t preset : {6u, 3u, 0u}) {
        GmDollMouse mouse = {1, 0, preset};
        FrameSendMessage(doll, GM_DOLL_MSG_MOUSE, &mouse, nullptr);
        GmDollCamera camera = {preset, 1};
        FrameSendMessage(doll, GM_DOLL_MSG_CAMERA, &camera, nullptr);
        GmDollView view{};
        IGmDollGetView(IGmDollFromFrame(doll), &view);
        EXPECT_EQ(view.presetApplied, preset);
        EXPECT_EQ(view.zoom, 1.0f) << preset;
        // The screen's clear colour beside the doll, the column in its
        // middle, the background at its corner (not in preset 0).
        const auto shows = [&](const std::vector<uint32_t>& p) {
            const uint32_t corner = vhtest::ScreenPixel(p, GM_DOLL_DX9_X + 2, GM_DOLL_DX9_H - 3);
            const uint32_t middle = vhtest::ScreenPixel(p, mid, GM_DOLL_DX9_H - 3);
            if (!vhtest::NearRgb(vhtest::ScreenPixel(p, 10, 100), GM_DOLL_DX9_CLEAR, 2))
                return false;
            if (preset == 6)
                return !vhtest::NearRgb(corner, GM_DOLL_DX9_CLEAR, 2) && !vhtest::NearRgb(corner, 0, 2) &&
                       !vhtest::NearRgb(middle, corner, 6);
            return !vhtest::NearRgb(middle, background, 6) &&
                   (preset == 0 || vhtest::NearRgb(corner, background, 6));
        };
        const std::vector<uint32_t> shown = screen.DrawUntilShown(GM_DOLL_DX9_CLEAR, shows);
        ASSERT_FALSE(shown.empty()) << preset;
        if (preset == 6)
            background = vhtest::ScreenPixel(shown, GM_DOLL_DX9_X + 2, GM_DOLL_DX9_H - 3);
        vhtest::WritePpmShot(std::string(VH_DOLL_SHOT_DIR) + "/doll_p" + std::to_string(preset) + ".ppm", shown,
                             vhtest::CtlScreen::W, vhtest::CtlScreen::H);
        EXPECT_TRUE(shows(shown)) << "preset " << preset;
        const GmDollDx9Side left = GmDollDx9Warmth(shown, GM_DOLL_DX9_X, mid, background);
        const GmDollDx9Side right = GmDollDx9Warmth(shown, mid, GM_DOLL_DX9_X + GM_DOLL_DX9_W, background);
        EXPECT_GT(left.pixels, 100u) << "the column's left half in preset " << preset;
        EXPECT_GT(right.pixels, 100u) << "the column's right half in preset " << preset;
        // The doll starts at yaw pi / 2: the eye on +y looks along -y with
        // up (0, 0, -1). Light 0 starts along the view, (0, -1, 0), and its
        // turn of 0.25387 about (0, 0, -1) by v cos + (v x axis) sin +
        // axis (axis . v)(1 - cos) gives it +x; its tilt about d x (0, 0, -1)
        // keeps that. A directional light travelling towards +x lights the
        // faces turned to -x, and view space being left-handed (x right,
        // y up, z forward), the screen's right is up x forward = -x: the
        // warm light lights the column's right half.
        EXPECT_FLOAT_EQ(view.yaw, 1.5707964f);
        EXPECT_GT(right.warmth, left.warmth + 5) << "preset " << preset;
    }

    FrameDestroy(doll);
    GmDollSetEnv(previous);
    HandleClose(s_gmDollDx9Figure);
    s_gmDollDx9Figure = nullptr;
    screen.Stop();
    props.reset();
    archive.TearDown();
    *ran = true;
}

}  // namespace
