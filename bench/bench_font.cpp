// Fonts: text models of a 40-character label in the built-in font (each
// model released and its pages given back at the frame upkeep, as a label
// that changes every frame does), and the glyph converter over a band's
// pixels beside a plain table lookup over the same pixels.
#include <cstdint>
#include <vector>

#include "bench/bench.h"
#include "engine/gr/grmodel.h"
#include "bench/bench_ddi.h"
#include "engine/gr/dx9/ddiexec.h"
#include "engine/gr/fnt/fntcolor.h"
#include "engine/gr/grdev_int.h"
#include "engine/gr/grfont.h"

namespace {

constexpr uint32_t BAND_W = 256;
constexpr uint32_t BAND_H = 32;

}  // namespace

BENCH(font) {
    IGrDeviceSetEntry(GR_INTERFACE_NULL, BenchAcceptAllCommands);
    HGrDevice device = GrDeviceCreate(GR_INTERFACE_NULL, 0, nullptr);
    if (!device) {
        IGrDeviceSetEntry(GR_INTERFACE_NULL, NullDdiExecute);
        BenchReport("fonts: no device on the null back end", 0, "");
        return;
    }
    HGrFont font = GrFontCreateDefault();
    const wchar_t* label = L"Varnholt harbour: 12 ships, 3 at anchor.";  // 40 characters
    const float position[3] = {0, 0, 0};
    const float box[4] = {-1e5f, -1e5f, 1e5f, 1e5f};
    // Every build gives a model with its glyphs' geometry.
    bool built = true;
    const double build = BenchTime([&] {
        HGrModel model = GrFontBuildModel(font, label, 40, 21.0f, position, box, GrColor{0xFFE0D0A0}, 0);
        built &= model && IGrModelFromHandle(model)->m_submodel.Count() > 0;
        if (model)
            HandleClose(model);
        GrFontUpdateFrame();
    });
    BenchReport("GrFontBuildModel, 40-character label (with release and upkeep)", 1 / build, "models/s", built);
    HandleClose(font);
    GrFontUpdateFrame();

    // One band of coverage levels through the ramp into a 2-byte page.
    const uint8_t color[4] = {0xA0, 0xD0, 0xE0, 0xFF};
    const uint8_t pairA[2] = {0, 255};
    const uint8_t pairB[2] = {255, 255};
    const uint32_t* ramp = FntColorRampGet(2, color, pairA, pairB);
    std::vector<uint8_t> band(BAND_W * BAND_H);
    uint32_t seed = 1;
    for (uint8_t& level : band) {
        seed = seed * 1664525 + 1013904223;
        level = (seed >> 24) < 96 ? 0 : (uint8_t)(seed >> 16);
    }
    std::vector<uint16_t> ours(BAND_W * BAND_H), theirs(BAND_W * BAND_H);
    const uint8_t* bandLevels[1] = {band.data()};
    uint8_t* pageLevels[1] = {reinterpret_cast<uint8_t*>(ours.data())};
    const uint32_t dims[2] = {BAND_W, BAND_H};
    const uint32_t at[2] = {0, 0};
    BenchCompare(
        "FontConvert, 256 x 32 band, no effect", "plain table lookup loop",
        BenchRate("M pixels/s", BAND_W * BAND_H / 1e6),
        [&] {
            FontConvert(pageLevels, at, BAND_W, bandLevels, dims, 1, 0, ramp, 2);
            BenchKeep(ours[100]);
        },
        [&] {
            for (uint32_t i = 0; i < BAND_W * BAND_H; ++i)
                theirs[i] = (uint16_t)ramp[band[i]];
            BenchKeep(theirs[100]);
        },
        [&] { return ours == theirs; });
    FntColorRampUpkeep(1);
    HandleClose(device);
    IGrDeviceSetEntry(GR_INTERFACE_NULL, NullDdiExecute);
}
