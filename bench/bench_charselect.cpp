// The character selection's cards: one frame of the card selector with 8
// cards in view on the null back end, each card's figure drawn into its
// render target, beside drawing the same 8 figures straight into the back
// buffer under one camera. Both sides end the device frame.
#include <cstring>

#include "bench/bench.h"
#include "bench/bench_frameroot.h"
#include "bench/bench_ddi.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "testsupport/figureenv.h"
#include "testsupport/tempdir.h"
#include "engine/frame/frame.h"
#include "engine/frame/frame_int.h"
#include "engine/gr/ddicmd.h"
#include "engine/gr/gr.h"
#include "engine/gr/grtrans.h"
#include "game/ui/char/uicharselect.h"
#include "game/ui/char/uichmodel_int.h"
#include "game/ui/uiapi.h"
#include "game/ui/uilanguage.h"

// What the card-select control asks of the game UI, which the bench does
// not link: English, and no sound.
uint32_t UiGetLanguage(uint32_t) {
    return 0;
}
HSound UiPlaySound(const wchar_t*, bool) {
    return nullptr;
}

namespace {

constexpr uint32_t kBenchCharSelectCards = 8;
// A figure of a few hundred triangles, as a character's lowest detail.
constexpr uint32_t kBenchCharSelectTriangles = 400;

// The one model behind all eight figures, made before the environment that hands it out is used
// and closed after the figures are gone.
HGrModel s_benchCharSelectFigure;
// Draw batches since the side being timed last set it to zero; both sides share it.
uint32_t s_benchCharSelectDraws;

// The null back end, counting the draw batches it is given.
uint32_t BenchCharSelectCountDraws(uint32_t, uint32_t bytes, const void* data) {
    BenchForEachCommand(bytes, data, [](uint32_t type, const uint8_t*, uint32_t) {
        s_benchCharSelectDraws += type == DDI_CMD_DRAW_BATCH;
    });
    return 0;
}

// Ignores its argument and returns the shared handle without taking a reference, so each figure
// draws the same geometry and the benchmark closes the model just once.
HGrModel BenchCharSelectDraw(uint32_t) {
    return s_benchCharSelectFigure;
}

// Lays the triangles on a flat grid of 20 by 20 cells, 3 units apart, spanning x from -30 to 30
// and z from -90 to -30. Each vertex is five floats, a position and a texture coordinate. No
// vertices are shared, so 400 triangles give 1200, which 16-bit indices can address.
HGrModel BenchCharSelectMakeFigure() {
    std::vector<float> vertices;
    std::vector<uint16_t> indices;
    for (uint32_t t = 0; t < kBenchCharSelectTriangles; ++t) {
        const float x = (float)(t % 20) * 3 - 30, z = (float)(t / 20) * 3 - 90;
        const float corners[3][5] = {{x, 0, z, 0, 0}, {x + 3, 0, z, 1, 0}, {x, 0, z + 3, 0, 1}};
        for (const auto& c : corners) {
            // The index is the count of vertices stored so far, so it has to be taken before the
            // new one is appended.
            indices.push_back((uint16_t)(vertices.size() / 5));
            vertices.insert(vertices.end(), c, c + 5);
        }
    }
    HGrGeoset geoset = GrGeosetCreate((uint32_t)(vertices.size() / 5), GR_VERTEX_XYZ_UV, vertices.data(),
                                      (uint32_t)indices.size(), indices.data(), 0);
    const GrColor white = {0xFFFFFFFF};
    HGrMaterial material = GrBuildMaterialColor(&white, 0, 0);
    HGrModel model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
    // The geoset and material are needed only to build the model. The caller receives the model
    // handle alone and has to close it.
    HandleClose(geoset);
    HandleClose(material);
    return model;
}

}  // namespace

BENCH(charselect) {
    // An empty archive: the cards ask it for their pictures.
    vhtest::TempDir dir(L"vh_bench_charselect");
    HArchive archive = ArchiveOpen(dir.At(L"bench.dat").c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE);
    ArchiveSetDefault(archive);
    const BenchNullDevice device(BenchCharSelectCountDraws);
    Frame* root = IFrameCreateRoot();
    IFrameSetScreenMetrics({1024, 768}, 1.0f);
    s_benchCharSelectFigure = BenchCharSelectMakeFigure();
    // The previous environment is kept and put back at the end, after the last figure has been
    // destroyed.
    const UichmodelEnv* oldEnv = UichmodelSetEnv(vhtest::FigureEnv(BenchCharSelectDraw));

    const uint32_t selector = FrameCreate(0, FRAME_STYLE_FILL_PARENT, 7, UiCharSelectorProc, nullptr, nullptr);
    // The same figures go to the cards and to the straight drawing, so both sides draw identical
    // content.
    Uichmodel* figures[kBenchCharSelectCards];
    for (uint32_t i = 0; i < kBenchCharSelectCards; ++i) {
        figures[i] = UichmodelCreate();
        UichmodelSetAppearance(figures[i], 0x100000);
        GcCharSummary record = {};
        record.name[0] = (wchar_t)(L'A' + i);
        // The record and this message live for one pass of the loop, so the pointers in them are
        // good only while the message is being handled.
        UiCharSelectorAdd add = {(int32_t)i, &record, figures[i]};
        FrameSendMessage(selector, UI_CHARSELECTOR_MSG_ADD, &add, nullptr);
    }

    uint32_t oursDraws = 0, theirDraws = 0;
    auto ours = [&] {
        s_benchCharSelectDraws = 0;
        FrameMsgPreRender pre = {1.0f / 60};
        IFrameBroadcast(FRAME_MSG_PRE_RENDER, &pre, nullptr);
        GrDeviceEndFrame(nullptr);
        // Read after the end of the device frame, so that batches handed over only then are
        // counted too.
        oursDraws = s_benchCharSelectDraws;
    };
    auto straight = [&] {
        s_benchCharSelectDraws = 0;
        // Both transforms are pushed here and popped after the last figure, so the camera set up
        // below does not leak into the next run of the cards.
        GrTransformPush(GR_TRANSFORM_PROJECTION);
        GrTransformPush(GR_TRANSFORM_VIEW);
        // The view is 120 units across and centred on the figure's middle at z = -60, so the
        // 60-unit grid fits with room around it.
        const GrRect box = {-60, -60, 60, 60};
        GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformSetOrtho(GR_TRANSFORM_PROJECTION, &box, 1000);
        // The eye looks straight down the y axis, so y cannot serve as the up direction; negative
        // z is used instead.
        const MathVec3 look = {0, 0, -60}, eye = {0, 500, -60}, up = {0, 0, -1};
        GrTransformSetIdentity(GR_TRANSFORM_VIEW);
        GrTransformLookAt(GR_TRANSFORM_VIEW, &eye, &look, &up);
        TArray<HGrModel> models;
        for (Uichmodel* figure : figures) {
            // The array is reused, so it is emptied first; otherwise the models of earlier figures
            // could be drawn again with this one.
            models.Truncate(0);
            UichmodelUpdate(figure, 0.0f, &models);
            GrModelsAttachView(models.Count(), models.Ptr());
            GrDeviceDrawModels(nullptr, models.Count(), models.Ptr(), 0);
            GrDeviceEndSubFrame(nullptr);
        }
        GrTransformPop(GR_TRANSFORM_VIEW, 1);
        GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
        GrDeviceEndFrame(nullptr);
        theirDraws = s_benchCharSelectDraws;
    };
    // A figure is one model with one geoset and is expected to cost one batch, so each side must
    // count exactly eight. A card that was skipped or drawn twice would fail the check. The factor
    // 1e3 turns seconds into milliseconds.
    BenchCompare("one frame of the selection's cards, 8 figures into their targets", "8 figures into the back buffer",
                 BenchPerItem("ms/frame", 1, 1e3), ours, straight,
                 [&] { return oursDraws == kBenchCharSelectCards && theirDraws == kBenchCharSelectCards; });

    // The selector goes first, because its cards were given pointers to the figures destroyed
    // next.
    FrameDestroy(selector);
    for (Uichmodel* figure : figures)
        UichmodelDestroy(figure);
    UichmodelSetEnv(oldEnv);
    HandleClose(s_benchCharSelectFigure);
    IFrameFreeArtCache();
    BenchFrameRootDestroy(root);
    // The default is cleared before the archive is closed, so that it does not go on naming a
    // closed handle.
    ArchiveSetDefault(nullptr);
    HandleClose(archive);
}
