// The graphics layer's frames on Wine's real Direct3D 9, read back pixel by
// pixel: the brightening quad of a frame without post-processing, frames
// through the post-processing chain's tint, bloom, saturation and wave
// combines, its motion blur and its copy, and text in the built-in
// font. One layer device serves the suite; the expected pixels come from
// tools/refs/gen_dx9_layer_reference.py.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "base/os/win32/osinput_int.h"
#include "base/rtl/array.h"
#include "engine/gr/dx9/dx9_draw_test.h"
#include "engine/gr/dx9/dx9_int.h"
#include "engine/gr/gr.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grfont.h"
#include "engine/gr/grpostproc.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/grtrans_int.h"
#include "testsupport/vh_test.h"

namespace {

struct DxLayerFallbackCase {
    float bloom;
    uint32_t mode;
    uint32_t clearGrey, quadGrey;
    uint32_t grey;  // of the brightening quad
    uint32_t clearPixel, quadPixel;
};

struct DxLayerTintFrame {
    float strength;
    uint32_t tint;
    float saturation;
    float bloom;
    uint32_t pixels[4];  // of the patches
};

struct DxLayerGlyph {
    uint32_t ch;
    uint32_t yOffset, width, height;
    const uint8_t* levels;
};

#include "engine/gr/dx9/dxlayer_reference.inc"

// Every channel of two pixels within tolerance (alpha ignored).
bool Near(uint32_t got, uint32_t want, int tolerance) {
    for (int shift : {16, 8, 0}) {
        const int d = int(got >> shift & 0xFF) - int(want >> shift & 0xFF);
        if (d > tolerance || d < -tolerance)
            return false;
    }
    return true;
}

// Pixel centres lie on whole numbers of the y-up view of the screen in
// pixels: image row r is at y = HEIGHT - r.
class DxLayerTest : public ::testing::Test {
protected:
    static constexpr uint32_t WIDTH = 384;
    static constexpr uint32_t HEIGHT = 288;

    static void SetUpTestSuite() {
        DxDrawTest::DropSharedDevice();
        OsInputResetForTest();
        s_handle = GrDeviceCreate(GR_INTERFACE_DIRECT3D, 0, nullptr);
        if (!s_handle)
            return;
        GrDevice* device = GrDeviceFromHandle(s_handle);
        GrDeviceSetMode(device, GR_MODE_WINDOWED);
        GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, 10, WIDTH);
        GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, 11, HEIGHT);
        const GrColor black{0xFF000000};
        GrDeviceClear(device, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, &black);
        GrDeviceEndFrame(device);
    }

    static void TearDownTestSuite() {
        if (s_handle)
            HandleClose(s_handle);
        s_handle = nullptr;
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
        DxShutdown();
        OsInputResetForTest();
    }

    void SetUp() override {
        ASSERT_TRUE(s_handle) << "no device";
        IGrTransformResetAll();
        const GrRect screen{0, 0, float(WIDTH), float(HEIGHT)};
        GrTransformSetOrtho(GR_TRANSFORM_PROJECTION, &screen, 10);
        GrTransformSetIdentity(GR_TRANSFORM_MODEL);
    }

    void TearDown() override {
        for (HGrModel model : m_models)
            HandleClose(model);
        for (HGrMaterial material : m_materials)
            HandleClose(material);
        m_models.clear();
        m_materials.clear();
        IGrTransformResetAll();
    }

    static GrDevice* Device() { return GrDeviceFromHandle(s_handle); }

    // A one-colour quad over x0 .. x1, y0 .. y1 of the view.
    HGrModel Quad(uint32_t argb, float x0, float y0, float x1, float y1) {
        const GrColor color{argb};
        HGrMaterial material = GrBuildMaterialColor(&color, 0, 0);
        m_materials.push_back(material);
        const float rect[4] = {x0, y0, x1, y1};
        HGrModel model = GrBuildQuadModel(rect, 1, 1, material);
        EXPECT_TRUE(model);
        GrModelSetTransform(model, 0);
        GrModelAttachView(model);
        m_models.push_back(model);
        return model;
    }

    static std::vector<uint32_t> ReadBack() {
        std::vector<uint32_t> pixels(size_t(WIDTH) * HEIGHT, 0x12345678);
        const uint32_t dims[2] = {WIDTH, HEIGHT};
        GrDeviceReadPixels(Device(), GR_FORMAT_ARGB8888, dims, pixels.data());
        return pixels;
    }

    // Counts the pixels of the image rows y0 .. y1 - 1 and columns x0 .. x1 - 1
    // that are not near want, describing the first few.
    static uint32_t CountWrong(const std::vector<uint32_t>& pixels, uint32_t x0, uint32_t y0, uint32_t x1,
                               uint32_t y1, uint32_t want, int tolerance, std::string* report) {
        uint32_t wrong = 0;
        for (uint32_t y = y0; y < y1; ++y) {
            for (uint32_t x = x0; x < x1; ++x) {
                const uint32_t got = pixels[size_t(y) * WIDTH + x];
                if (Near(got, want, tolerance))
                    continue;
                if (++wrong <= 4) {
                    char line[80];
                    std::snprintf(line, sizeof(line), " (%u,%u) %06X not %06X;", x, y, got & 0xFFFFFF,
                                  want & 0xFFFFFF);
                    *report += line;
                }
            }
        }
        return wrong;
    }

    std::vector<HGrModel> m_models;
    std::vector<HGrMaterial> m_materials;
    inline static HGrDevice s_handle;
};

// Without post-processing, bloom is a full-screen quad that modulates the
// frame by twice its grey: the cleared background and a grey quad in the
// middle both brighten, saturating at 255 (as the quad's grey does).
TEST_F(DxLayerTest, TheBrighteningQuadDoublesTheFrameTimesItsGrey) {
    // Columns 64 .. 319, image rows 72 .. 215.
    const float quad[4] = {63.5f, float(HEIGHT) - 215.5f, 319.5f, float(HEIGHT) - 71.5f};
    for (const DxLayerFallbackCase& c : DX_LAYER_FALLBACK_CASES) {
        SCOPED_TRACE(testing::Message() << "bloom " << c.bloom << " mode " << c.mode);
        PostProcSetBloom(c.bloom, c.mode);
        PostProcUpdate(0.02f);
        TArray<HGrModel> scene;
        scene.Add(Quad(c.quadGrey * 0x010101u | 0xFF000000u, quad[0], quad[1], quad[2], quad[3]));
        const GrColor clear{c.clearGrey * 0x010101u | 0xFF000000u};
        PostProcRender(&scene, nullptr, true, &clear);
        EXPECT_EQ(IPostProcGetFallbackColor(), c.grey * 0x01010101u);
        const std::vector<uint32_t> pixels = ReadBack();
        std::string report;
        const uint32_t clearPixel = c.clearPixel * 0x010101u, quadPixel = c.quadPixel * 0x010101u;
        uint32_t wrong = CountWrong(pixels, 64, 72, 320, 216, quadPixel, 1, &report);
        wrong += CountWrong(pixels, 0, 0, WIDTH, 72, clearPixel, 1, &report);
        wrong += CountWrong(pixels, 0, 216, WIDTH, HEIGHT, clearPixel, 1, &report);
        wrong += CountWrong(pixels, 0, 72, 64, 216, clearPixel, 1, &report);
        wrong += CountWrong(pixels, 320, 72, WIDTH, 216, clearPixel, 1, &report);
        EXPECT_EQ(wrong, 0u) << report;
        GrDeviceEndFrame(Device());
    }
    PostProcSetBloom(0, 0);
    PostProcUpdate(0.02f);
    PostProcReset();
}

PostProcChainTestHooks s_chainHooks;
std::vector<uint32_t> s_combines;

void RecordCombine(uint32_t slot, uint32_t program, uint32_t, uint32_t, uint32_t destination) {
    if (slot == POSTPROC_SLOT_COMBINE && destination == 0)
        s_combines.push_back(program);
}

// A frame through the chain: the scene into a texture, the bright pass and
// its blur, and the tint combine into the window. Four patches of colour
// fill the quarters of the screen; each is checked far enough inside that
// the blur sees nothing but the patch.
TEST_F(DxLayerTest, ATintFrameMatchesTheCombineOfEachPatch) {
    PostProcCreate();
    const PostProcValues& values = PostProcGetValues();
    ASSERT_NE(values.allowedMask, 0u) << "the device does not qualify for post-processing";
    s_combines.clear();
    s_chainHooks.effect = RecordCombine;
    PostProcChainSetTestHooks(&s_chainHooks);
    constexpr uint32_t HALF_W = WIDTH / 2, HALF_H = HEIGHT / 2, MARGIN = 48;
    TArray<HGrModel> scene;
    for (uint32_t i = 0; i < 4; ++i) {
        const float x0 = i % 2 ? float(HALF_W) - 0.5f : -8.0f;
        const float x1 = i % 2 ? float(WIDTH) + 8 : float(HALF_W) - 0.5f;
        // Patches 0 and 1 on the upper half (the view has y up).
        const float y0 = i < 2 ? float(HALF_H) + 0.5f : -8.0f;
        const float y1 = i < 2 ? float(HEIGHT) + 8 : float(HALF_H) + 0.5f;
        scene.Add(Quad(DX_LAYER_PATCHES[i], x0, y0, x1, y1));
    }
    uint32_t frame = 0;
    for (const DxLayerTintFrame& f : DX_LAYER_TINT_FRAMES) {
        SCOPED_TRACE(testing::Message() << "frame " << frame++);
        PostProcSetTintNow(f.strength, f.tint, f.saturation);
        PostProcSetBloom(f.bloom, 0);
        PostProcUpdate(0.02f);
        EXPECT_NE(values.activeMask & POSTPROC_TINT, 0u);
        const GrColor black{0xFF000000};
        PostProcRender(&scene, nullptr, true, &black);
        const std::vector<uint32_t> pixels = ReadBack();
        for (uint32_t i = 0; i < 4; ++i) {
            const uint32_t x0 = (i % 2) * HALF_W + MARGIN, y0 = (i / 2) * HALF_H + MARGIN;
            std::string report;
            EXPECT_EQ(CountWrong(pixels, x0, y0, x0 + HALF_W - 2 * MARGIN, y0 + HALF_H - 2 * MARGIN,
                                 f.pixels[i], 2, &report),
                      0u)
                << "patch " << i << report;
        }
        GrDeviceEndFrame(Device());
    }
    EXPECT_EQ(s_combines, std::vector<uint32_t>(2, POSTPROC_PROGRAM_COMBINE_TINT));
    PostProcChainSetTestHooks(nullptr);
    PostProcDestroy();
}

std::vector<std::pair<uint32_t, uint32_t>> s_drawnToWindow;  // slot, program

void RecordWindowDraw(uint32_t slot, uint32_t program, uint32_t, uint32_t, uint32_t destination) {
    if (destination == 0)
        s_drawnToWindow.emplace_back(slot, program);
}

// Frames through the other programs that end in the window: the bloom-only
// and saturation combines, the wave combine on its grid, the motion blur of
// the previous frame and the plain copy under overlays. Each patch is checked
// against its formula, far enough inside that blur and wave see only it.
TEST_F(DxLayerTest, EachOtherProgramMatchesItsFormula) {
    PostProcCreate();
    const PostProcValues& values = PostProcGetValues();
    ASSERT_NE(values.allowedMask, 0u) << "the device does not qualify for post-processing";
    s_chainHooks.effect = RecordWindowDraw;
    PostProcChainSetTestHooks(&s_chainHooks);
    constexpr uint32_t HALF_W = WIDTH / 2, HALF_H = HEIGHT / 2, MARGIN = 48;
    // The patches in their quarters, patch i moved on by `shift` quarters.
    auto patches = [&](uint32_t shift) {
        TArray<HGrModel> scene;
        for (uint32_t i = 0; i < 4; ++i) {
            const float x0 = i % 2 ? float(HALF_W) - 0.5f : -8.0f;
            const float x1 = i % 2 ? float(WIDTH) + 8 : float(HALF_W) - 0.5f;
            const float y0 = i < 2 ? float(HALF_H) + 0.5f : -8.0f;
            const float y1 = i < 2 ? float(HEIGHT) + 8 : float(HALF_H) + 0.5f;
            scene.Add(Quad(DX_LAYER_PATCHES[(i + shift) % 4], x0, y0, x1, y1));
        }
        return scene;
    };
    auto check = [&](const std::vector<uint32_t>& pixels, const uint32_t want[4], int tolerance) {
        for (uint32_t i = 0; i < 4; ++i) {
            const uint32_t x0 = (i % 2) * HALF_W + MARGIN, y0 = (i / 2) * HALF_H + MARGIN;
            std::string report;
            EXPECT_EQ(CountWrong(pixels, x0, y0, x0 + HALF_W - 2 * MARGIN, y0 + HALF_H - 2 * MARGIN,
                                 want[i], tolerance, &report),
                      0u)
                << "patch " << i << report;
        }
    };
    // Every effect off, the fade at 0 and the smoothing records dropped.
    auto neutral = [] {
        PostProcSetFadeOut(0);
        PostProcUpdate(0.02f);
        PostProcReset();
        PostProcSetBloom(0, 0);
        PostProcSetTintNow(0, 0xFFFFFFFF, 1);
        PostProcUpdate(0.02f);
    };
    auto fadeIn = [] {
        PostProcSetFadeIn(0.01f);
        for (int i = 0; i < 50; ++i)
            PostProcUpdate(0.1f);
    };
    const GrColor black{0xFF000000};
    const TArray<HGrModel> scene = patches(0);
    using Drawn = std::vector<std::pair<uint32_t, uint32_t>>;

    struct Combine {
        const char* what;
        const DxLayerTintFrame& frame;
        bool wave;
        std::pair<uint32_t, uint32_t> drawn;
    };
    const Combine combines[] = {
        {"bloom", DX_LAYER_BLOOM_FRAME, false, {POSTPROC_SLOT_COMBINE, POSTPROC_PROGRAM_COMBINE}},
        {"saturation", DX_LAYER_SATURATION_FRAME, false,
         {POSTPROC_SLOT_COMBINE, POSTPROC_PROGRAM_COMBINE_SATURATION}},
        {"wave", DX_LAYER_WAVE_FRAME, true, {POSTPROC_SLOT_WAVE, POSTPROC_PROGRAM_WAVE}},
    };
    for (const Combine& c : combines) {
        SCOPED_TRACE(c.what);
        neutral();
        if (c.wave) {
            PostProcSetWave(0.02f, 4, 1);
            fadeIn();
            ASSERT_NE(values.smoothFlags & 0x2u, 0u);
        }
        PostProcSetTintNow(c.frame.strength, c.frame.tint, c.frame.saturation);
        PostProcSetBloom(c.frame.bloom, 0);
        PostProcUpdate(0.02f);
        s_drawnToWindow.clear();
        PostProcRender(&scene, nullptr, true, &black);
        EXPECT_EQ(s_drawnToWindow, Drawn{c.drawn});
        check(ReadBack(), c.frame.pixels, 2);
        GrDeviceEndFrame(Device());
    }

    {
        SCOPED_TRACE("motion blur");
        neutral();
        PostProcSetMotionBlur(DX_LAYER_MOTION_BLUR_AMOUNT, 1);
        fadeIn();
        ASSERT_EQ(values.activeMask, uint32_t(POSTPROC_MOTION_BLUR));
        // The previous frame settles on the patches, then they move on.
        for (int i = 0; i < 12; ++i) {
            PostProcRender(&scene, nullptr, true, &black);
            GrDeviceEndFrame(Device());
        }
        TArray<HGrModel> moved = patches(1);
        s_drawnToWindow.clear();
        PostProcRender(&moved, nullptr, true, &black);
        EXPECT_EQ(s_drawnToWindow,
                  (Drawn{{POSTPROC_SLOT_MOTION_BLUR, POSTPROC_PROGRAM_MOTION_BLUR}}));
        check(ReadBack(), DX_LAYER_MOTION_BLUR_PIXELS, 2);
        GrDeviceEndFrame(Device());
    }

    {
        SCOPED_TRACE("copy under overlays");
        neutral();
        ASSERT_EQ(values.activeMask, 0u);
        // An overlay square over the middle, outside the areas checked: its
        // presence alone sends the frame through the copy.
        TArray<HGrModel> overlays;
        overlays.Add(Quad(0xFF10E070, float(HALF_W) - 16, float(HALF_H) - 16, float(HALF_W) + 16,
                          float(HALF_H) + 16));
        s_drawnToWindow.clear();
        PostProcRender(&scene, &overlays, true, &black);
        EXPECT_EQ(s_drawnToWindow, (Drawn{{POSTPROC_SLOT_COPY, POSTPROC_PROGRAM_COPY}}));
        check(ReadBack(), DX_LAYER_PATCHES, 1);
        GrDeviceEndFrame(Device());
    }
    neutral();
    PostProcChainSetTestHooks(nullptr);
    PostProcDestroy();
}

// A string in the built-in font drawn at its pixel height on black: the
// decoded glyphs at the pen positions of the layout, through the colour
// ramp. The text's band starts one border column left of the text, so strip
// column X lands at x + 1 + X; strip row 0 is the top of the line.
TEST_F(DxLayerTest, TextReadsBackAsItsGlyphsThroughTheRamp) {
    HGrFont font = GrFontCreateDefault();
    ASSERT_TRUE(font);
    uint8_t levels[4];
    IGrFontGetLevels(font, levels);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(levels[i], DX_LAYER_TEXT_LEVELS[i]) << i;
    uint32_t size[2];
    GrFontGetSize(font, size);
    const uint32_t length = uint32_t(wcslen(DX_LAYER_TEXT));
    std::vector<int32_t> pen(length);
    const uint32_t stripWidth = IGrFontLayout(font, DX_LAYER_TEXT, length, 0, pen.data());
    ASSERT_LT(stripWidth + 40, WIDTH);

    // The expected strip: glyphs max-blended at their pen positions.
    std::vector<uint8_t> strip(size_t(stripWidth) * size[1], 0);
    for (uint32_t i = 0; i < length; ++i) {
        if (pen[i] < 0)
            continue;
        const DxLayerGlyph* glyph = nullptr;
        for (const DxLayerGlyph& g : DX_LAYER_GLYPHS)
            glyph = g.ch == uint32_t(DX_LAYER_TEXT[i]) ? &g : glyph;
        ASSERT_TRUE(glyph) << "no reference glyph for " << char(DX_LAYER_TEXT[i]);
        for (uint32_t r = 0; r < glyph->height; ++r) {
            for (uint32_t c = 0; c < glyph->width; ++c) {
                const uint32_t x = uint32_t(pen[i]) + c, y = glyph->yOffset + r;
                ASSERT_LT(x, stripWidth);
                ASSERT_LT(y, size[1]);
                uint8_t& s = strip[size_t(y) * stripWidth + x];
                s = std::max(s, glyph->levels[r * glyph->width + c]);
            }
        }
    }

    constexpr uint32_t X = 20, Y = 40;
    const float position[3] = {float(X), float(Y), 0};
    const float box[4] = {0, 0, float(WIDTH), float(HEIGHT)};
    HGrModel text = GrFontBuildModel(font, DX_LAYER_TEXT, length, float(size[1]), position, box,
                                     GrColor{DX_LAYER_TEXT_COLOR}, 0);
    ASSERT_TRUE(text);
    m_models.push_back(text);
    GrModelSetTransform(text, 0);
    GrModelAttachView(text);
    const GrColor black{0xFF000000};
    GrDeviceClear(Device(), GR_CLEAR_COLOR | GR_CLEAR_DEPTH, &black);
    GrDeviceDrawModels(Device(), 1, &text, 0);
    const std::vector<uint32_t> pixels = ReadBack();

    // Strip row R is at y = Y + height - R, image row HEIGHT - Y - height + R.
    const uint32_t top = HEIGHT - Y - size[1];
    uint32_t wrong = 0, ink = 0;
    std::string report;
    for (uint32_t y = 0; y < HEIGHT; ++y) {
        for (uint32_t x = 0; x < WIDTH; ++x) {
            uint32_t level = 0;
            if (y >= top && y < top + size[1] && x >= X + 1 && x < X + 1 + stripWidth)
                level = strip[size_t(y - top) * stripWidth + (x - X - 1)];
            ink += level != 0;
            const uint32_t want = DX_LAYER_TEXT_PIXELS[level];
            const uint32_t got = pixels[size_t(y) * WIDTH + x];
            if (!Near(got, want, 2) && ++wrong <= 6) {
                char line[80];
                std::snprintf(line, sizeof(line), " (%u,%u) %06X not %06X;", x, y, got & 0xFFFFFF,
                              want & 0xFFFFFF);
                report += line;
            }
        }
    }
    EXPECT_GT(ink, 500u);
    EXPECT_EQ(wrong, 0u) << report;
    GrDeviceEndFrame(Device());
    HandleClose(text);
    m_models.clear();
    GrDeviceEndFrame(Device());  // the page goes back to its sheet
    HandleClose(font);
}

}  // namespace
