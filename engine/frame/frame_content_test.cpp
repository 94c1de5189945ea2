// Frame content on the recording fake of the graphics layer: the models'
// vertex tables, painting and views, opacity, fades and dimming, and the
// command list of the render cache.
#include <algorithm>
#include <functional>

#include "engine/frame/frame_test.h"
#include "testsupport/fakegr.h"

namespace frametest {
namespace {

using vhtest::FakeGrCalls;

struct V {
    float x, y, u, v;
};

// The vertices of a model as {x, y, u, v} (z is checked to be 0).
std::vector<V> Vertices(HGrModel model) {
    const vhtest::FakeGrGeoset& geoset = vhtest::FakeGrModelGeoset(model);
    std::vector<V> out;
    // A vertex takes five floats: x, y, z, u and v.
    for (size_t i = 0; i + 4 < geoset.vertices.size() + 1; i += 5) {
        EXPECT_EQ(geoset.vertices[i + 2], 0.0f);
        out.push_back({geoset.vertices[i], geoset.vertices[i + 1], geoset.vertices[i + 3], geoset.vertices[i + 4]});
    }
    return out;
}

// EXPECT_FLOAT_EQ accepts a difference of four units in the last place, which allows for expected
// values worked out by another route than the code's.
void ExpectVertex(const V& actual, const V& expected) {
    EXPECT_FLOAT_EQ(actual.x, expected.x);
    EXPECT_FLOAT_EQ(actual.y, expected.y);
    EXPECT_FLOAT_EQ(actual.u, expected.u);
    EXPECT_FLOAT_EQ(actual.v, expected.v);
}

// Counts recorded calls that start with the prefix; searching backwards from position 0 can match
// only at the start of the line. A bare name also counts longer names that begin with it, so
// include the opening bracket to tell GrTextureCreate from GrTextureCreateFromFile.
size_t CountCalls(const std::string& prefix) {
    return std::count_if(FakeGrCalls().begin(), FakeGrCalls().end(),
                         [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
}

// Gives each test a laid-out 1024 x 768 screen and checks for leaks: the number of live graphics
// objects after teardown must equal the number before setup.
class FrameContentTest : public FrameTest {
protected:
    void SetUp() override {
        vhtest::FakeGrReset();
        // Taken before the base fixture creates anything, so what the frame system makes for
        // itself is checked as well.
        live = vhtest::FakeGrLiveObjects();
        FrameTest::SetUp();
        IFrameSetScreenMetrics({1024, 768}, 1.0f);
        FrameLayoutPass();
    }

    void TearDown() override {
        FrameTest::TearDown();
        // The cache holds references to art beyond the life of the frames, so it has to be emptied
        // before the count is compared.
        IFrameFreeArtCache();
        EXPECT_EQ(vhtest::FakeGrLiveObjects(), live);
    }

    // A frame of class 1 (base FrameRootProc) at (x, y) with size (w, h).
    uint32_t Make(uint32_t parent, float x, float y, float w, float h, uint32_t styles = 0) {
        // Class 1's traced procedure passes what a test does not handle on to FrameRootProc, which
        // is where the layer 0 rectangle of these frames comes from.
        s_bases[1] = FrameRootProc;
        const uint32_t id = FrameCreate(parent, styles, 0, TraceProc<1>, nullptr, nullptr);
        FrameSetRect(id, {x, y}, {w, h});
        return id;
    }

    // Returns the layer's own handle, which must not be closed. The layer must already have been
    // painted and hold a model at the index.
    static HGrModel LayerModel(uint32_t id, uint32_t layer, unsigned index = 0) {
        return FrameFromId(id)->content.layers[layer][index];
    }

    uint32_t live = 0;
};

TEST_F(FrameContentTest, QuadAndArtQuadVertexTables) {
    const GrColor color = {0xff102030};
    HGrMaterial material = GrBuildMaterialColor(&color, 0x3e0, 0);
    HGrModel quad = IFrameQuadModel({10, 20, 30, 60}, {0.25f, 0.125f}, {0.75f, 0.5f}, material);
    HandleClose(material);
    const std::vector<V> q = Vertices(quad);
    ASSERT_EQ(q.size(), 4u);
    // v runs against y: the vertices at y 20 take the larger v of 0.5 and those at y 60 the
    // smaller 0.125.
    ExpectVertex(q[0], {10, 20, 0.25f, 0.5f});
    ExpectVertex(q[1], {30, 20, 0.75f, 0.5f});
    ExpectVertex(q[2], {10, 60, 0.25f, 0.125f});
    ExpectVertex(q[3], {30, 60, 0.75f, 0.125f});
    EXPECT_EQ(vhtest::FakeGrModelGeoset(quad).indices, (std::vector<uint16_t>{0, 2, 1, 1, 2, 3}));
    HandleClose(quad);

    // A 16 x 16 region at (16, 0) of a 64 x 64 sheet, half a texel inside.
    vhtest::FakeGrReset();
    HGrModel art = IFrameArtQuadModel({0, 0, 16, 16}, L"Art\\Icons.tga", {64, 64}, {16, 0}, {16, 16}, 2, 0);
    const std::vector<V> a = Vertices(art);
    ASSERT_EQ(a.size(), 4u);
    // The left edge is texel 16 plus a half, the right edge 32 minus a half. Unlike the plain
    // quad, the vertices go round the rectangle, hence the different index list below.
    ExpectVertex(a[0], {0, 0, 16.5f / 64, 15.5f / 64});
    ExpectVertex(a[1], {16, 0, 31.5f / 64, 15.5f / 64});
    ExpectVertex(a[2], {16, 16, 31.5f / 64, 0.5f / 64});
    ExpectVertex(a[3], {0, 16, 16.5f / 64, 0.5f / 64});
    EXPECT_EQ(vhtest::FakeGrModelGeoset(art).indices, (std::vector<uint16_t>{0, 2, 1, 0, 3, 2}));
    HandleClose(art);
    // The same art in other letter case comes from the cache.
    HGrModel again = IFrameArtQuadModel({0, 0, 8, 8}, L"art\\ICONS.tga", {64, 64}, {0, 0}, {8, 8}, 2, 0x100000);
    HandleClose(again);
    // Stage bits the caller already gives are not added twice (a caller
    // passing 0x12 keeps 0x12, not 0x24).
    HGrModel banner = IFrameArtQuadModel({0, 0, 8, 8}, L"Art\\Icons.tga", {64, 64}, {0, 0}, {8, 8}, 2, 0x12);
    HandleClose(banner);
    // Three models from one file cause a single load: the cache ignores letter case.
    EXPECT_EQ(CountCalls("GrTextureCreateFromFile(Art\\Icons.tga, 48)"), 1u);
    EXPECT_EQ(CountCalls("GrTextureCreateFromFile"), 1u);
    // Stage flags 0 and 0x12 both end as 0x192, while 0x100000 becomes 0x100180. Two creations for
    // the same flags show that materials, unlike textures, are made anew for each model.
    EXPECT_EQ(CountCalls("GrMaterialCreate(1, op 2 stage 0x192, 992, 0)"), 2u);
    EXPECT_EQ(CountCalls("GrMaterialCreate(1, op 2 stage 0x100180, 992, 0)"), 1u);
    EXPECT_EQ(CountCalls("GrModelSetSortKey"), 3u);
    EXPECT_EQ(CountCalls("GrModelSetRenderFlags"), 3u);
}

TEST_F(FrameContentTest, NineSliceVertexTables) {
    const float h = 1.0f / 64;  // half a texel of a 32 x 32 sheet
    // The 8 texel border is a quarter of the 32 texel sheet, squeezed into the range that starts
    // and ends half a texel inside: 0.25 * 0.96875 + 0.015625 = 0.2578. The far side is 0.7422 in
    // the same way.
    const float in = 0.25f * (1 - 2 * h) + h;
    const float out = 0.75f * (1 - 2 * h) + h;
    struct Case {
        const char* name;
        FrameRect rect;
        FrameInsets border;
        float xs[4];  // x0, xl, xr, x1
        float us[4];
    };
    // Borders of 8 and 4 do not fit a width of 10, so they share it in proportion: 10 * 8 / 12 =
    // 6.67 for the left and 3.33 for the right. Both inner columns fall on that x and the middle
    // has no width.
    const float split = 10.0f * 8 / 12;
    // In the narrow case each border shows only as many texels as it has units left, 6.67 / 32
    // from the left and 3.33 / 32 from the right. The mirrored case has x1 below x0, so its
    // borders run inwards from 100 to 92 and from 0 to 8.
    const Case cases[] = {
        {"wide", {0, 0, 100, 50}, {8, 8, 8, 8}, {0, 8, 92, 100}, {h, in, out, 1 - h}},
        {"narrower than its borders", {0, 0, 10, 50}, {8, 8, 4, 8}, {0, split, split, 10},
         {h, split / 32, 1 - (10 - split) / 32, 1 - h}},
        {"mirrored", {100, 0, 0, 50}, {8, 8, 8, 8}, {100, 92, 8, 0}, {h, in, out, 1 - h}},
    };
    // Column and row of each vertex: four corner patches of four vertices, each going round its
    // patch. Vertices 0 to 3 are columns 0 and 1 of rows 0 and 1, and 8 to 11 are columns 2 and 3
    // of rows 2 and 3.
    static const int corners[16][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {2, 0}, {3, 0}, {3, 1}, {2, 1},
                                       {2, 2}, {3, 2}, {3, 3}, {2, 3}, {0, 2}, {1, 2}, {1, 3}, {0, 3}};
    // y: y0, yB, yT, y1 of a 50 high rectangle with borders of 8; v runs down.
    const float ys[4] = {0, 8, 42, 50};
    const float vs[4] = {1 - h, out, in, h};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HGrModel model = IFrameNineSliceModel(c.rect, c.border, L"Art\\Frame.tga", {32, 32}, 2, 0);
        const std::vector<V> v = Vertices(model);
        ASSERT_EQ(v.size(), 16u);
        for (int i = 0; i < 16; ++i) {
            SCOPED_TRACE(i);
            ExpectVertex(v[i], {c.xs[corners[i][0]], ys[corners[i][1]], c.us[corners[i][0]], vs[corners[i][1]]});
        }
        // Nine quads of two triangles make 54 indices. The edges and the centre reuse the corner
        // patches' vertices, so 16 are enough.
        EXPECT_EQ(vhtest::FakeGrModelGeoset(model).indices.size(), 54u);
        HandleClose(model);
    }
}

TEST_F(FrameContentTest, OutlineRepeatsItsDashEvery32Units) {
    HGrModel model = IFrameOutlineModel({0, 0, 64, 16}, GrColor{0xffff0000}, 0x0F0F0F0F);
    const std::vector<V> v = Vertices(model);
    ASSERT_EQ(v.size(), 8u);
    // The dash coordinate is the length over 32: the 64 long side ends at 2, the 16 high side at
    // 0.5.
    ExpectVertex(v[1], {64, 0, 2, 0});
    ExpectVertex(v[5], {0, 16, 0.5f, 0});
    // Each side is a triangle with its second corner repeated, which leaves the line between two
    // vertices: 0-1, 2-3, 4-5 and 6-7.
    EXPECT_EQ(vhtest::FakeGrModelGeoset(model).indices, (std::vector<uint16_t>{0, 1, 1, 2, 3, 3, 4, 5, 5, 6, 7, 7}));
    EXPECT_EQ(CountCalls("GrTextureCreate(0, 32x32, 1, 0x30)"), 1u);
    EXPECT_EQ(CountCalls("GrMaterialCreate(1, op 7 stage 0x400312, 992, 0)"), 1u);
    HandleClose(model);
}

// Two windows side by side (depth 1) and a child of the first (depth 2),
// each with a layer-0 rectangle from FrameRootProc and a layer-1 rectangle
// of its own paint.
TEST_F(FrameContentTest, SceneDrawsInBatchesAndReplaysWhenNothingChanged) {
    // The bit test matters: adding to a layer that is not being painted would assert.
    s_actions[{1, FRAME_MSG_PAINT}] = [](const FrameMsgHdr* hdr, void* param, void*) {
        const auto* paint = static_cast<const FrameMsgPaint*>(param);
        if (paint->layers & 2)
            FrameAddLayerRect(hdr->frameId, 1, 0, paint->clientRect, 0, nullptr);
        return 1;
    };
    const uint32_t a = Make(0, 0, 0, 200, 100);
    const uint32_t b = Make(0, 300, 0, 200, 100);
    const uint32_t c = Make(a, 10, 10, 40, 40);
    Tick(16);
    const auto name = [](uint32_t id, uint32_t layer) { return vhtest::FakeGrModelName(LayerModel(id, layer)); };
    // The two windows share a depth, so their models go out together, one call per layer. The
    // child is a level deeper and follows with calls of its own: four draws for six models.
    const std::vector<std::string> draws = {
        "GrDeviceSetViewport(null, 0, 0, 1, 1)",
        "GrDeviceDrawModels(null, 2, " + name(a, 0) + " " + name(b, 0) + ", 0x1)",
        "GrDeviceDrawModels(null, 2, " + name(a, 1) + " " + name(b, 1) + ", 0x1)",
        "GrDeviceDrawModels(null, 1, " + name(c, 0) + ", 0x1)",
        "GrDeviceDrawModels(null, 1, " + name(c, 1) + ", 0x1)",
        "GrDeviceSetViewport(null, 0, 0, 1, 1)",
        "GrDeviceEndFrame(null)",
    };
    // Keeps only the device calls that make up the frame and leaves out those that built textures,
    // materials and models.
    std::vector<std::string> drawn;
    for (const std::string& line : FakeGrCalls()) {
        if (line.rfind("GrDeviceSetViewport", 0) == 0 || line.rfind("GrDeviceDrawModels", 0) == 0 ||
            line.rfind("GrDeviceEndFrame", 0) == 0)
            drawn.push_back(line);
    }
    EXPECT_EQ(drawn, draws);
    // One material for each frame's rectangle, three per layer, as FrameRootProc builds one for
    // each request.
    EXPECT_EQ(CountCalls("GrBuildMaterialColor(0xff000000, 0x3e0, 0x0)"), 3u);  // layer 0
    EXPECT_EQ(CountCalls("GrBuildMaterialColor(0xff202020, 0x3e0, 0x0)"), 3u);  // layer 1
    EXPECT_EQ(vhtest::FakeGrModelCached(LayerModel(c, 1)), 1u);
    EXPECT_GE(vhtest::FakeGrModelViews(LayerModel(c, 1)), 1u);

    // Nothing invalidated: nothing is built, the same commands are replayed.
    const uint32_t builds = IFrameRenderBuildCount();
    // Recorded calls and traced messages of the first frame are dropped, so the checks below see
    // the second alone.
    vhtest::FakeGrReset();
    TakeTrace();
    Tick(16);
    EXPECT_EQ(IFrameRenderBuildCount(), builds);
    EXPECT_EQ(CountCalls("GrModelCreate"), 0u);
    // The draws are still issued on a still screen, but from the stored commands: the build count
    // above has not moved.
    EXPECT_EQ(CountCalls("GrDeviceDrawModels"), 4u);
    for (const std::string& line : TakeTrace())
        EXPECT_NE(line.substr(line.rfind(':')), ":8") << line;  // no paint

    // Hiding the child drops its subtree from the draw list and its draws.
    IFrameSetState(FrameFromId(c), FRAME_STATE_HIDDEN, 0, 0);
    vhtest::FakeGrReset();
    Tick(16);
    // The layer 0 and layer 1 batches of the two windows remain.
    EXPECT_EQ(CountCalls("GrDeviceDrawModels"), 2u);
    const TArray<Frame*>& list = IFrameRenderGetDrawList();
    // The root and the two windows.
    EXPECT_EQ(list.Count(), 3u);
    // Showing it again rebuilds every layer of it.
    IFrameSetState(FrameFromId(c), 0, FRAME_STATE_HIDDEN, 0);
    // Read without another tick: the change of state itself invalidates the ten layers.
    EXPECT_EQ(FrameFromId(c)->content.invalidLayers & 0x3FF, 0x3FF);
}

TEST_F(FrameContentTest, PopupsAndOverlaysAreDrawnAboveTheTree) {
    const uint32_t window = Make(0, 0, 0, 300, 300);
    // A popup is drawn outside its parent's place in the tree, but a hidden parent must still keep
    // it off the screen.
    const uint32_t hiddenWindow = Make(0, 400, 0, 100, 100, FRAME_STYLE_HIDDEN);
    const uint32_t lostPopup = Make(hiddenWindow, 0, 0, 10, 10, FRAME_STYLE_POPUP);
    const uint32_t popup = Make(window, 10, 10, 50, 50, FRAME_STYLE_POPUP);
    const uint32_t high = Make(0, 0, 0, 20, 20, FRAME_STYLE_OVERLAY);
    const uint32_t low = Make(0, 0, 0, 20, 20, FRAME_STYLE_OVERLAY);
    // The overlay created first gets the higher layer, so creation order and layer order disagree
    // and the list has to follow the layer.
    FrameSetLayer(high, 5);
    FrameSetLayer(low, 2);
    Tick(16);
    const TArray<Frame*>& list = IFrameRenderGetDrawList();
    std::vector<uint32_t> ids;
    for (unsigned i = 0; i < list.Count(); ++i)
        ids.push_back(list[i]->msg.frameId);
    // The root has id 1 and comes first, then the window, its popup, and the overlays by rising
    // layer.
    EXPECT_EQ(ids, (std::vector<uint32_t>{1, window, popup, low, high}));
    EXPECT_EQ(std::count(ids.begin(), ids.end(), lostPopup), 0);
}

TEST_F(FrameContentTest, ViewportFramesGetTheRenderMessageUnlessTheyOptOut) {
    FrameMsgRender record = {};
    s_actions[{1, FRAME_MSG_RENDER}] = [&](const FrameMsgHdr*, void* param, void*) {
        // Copied inside the handler, because the message parameter may not outlive the send.
        record = *static_cast<FrameMsgRender*>(param);
        return 1;
    };
    const uint32_t view = Make(0, 256, 192, 512, 384, FRAME_STYLE_VIEWPORT);
    Tick(16);
    // TakeTrace empties the trace, so each call counts the render messages sent since the one
    // before.
    auto renders = [&] {
        size_t n = 0;
        for (const std::string& line : TakeTrace())
            n += line == "C1:" + std::to_string(view) + ":49";
        return n;
    };
    EXPECT_EQ(renders(), 1u);
    // The viewport is a fraction of the screen: 256 / 1024 = 0.25 on the left and (192 + 384) /
    // 768 = 0.75 for y1.
    EXPECT_FLOAT_EQ(record.viewport.x0, 0.25f);
    EXPECT_FLOAT_EQ(record.viewport.y1, 0.75f);
    IFrameSetState(FrameFromId(view), FRAME_STATE_NO_RENDER_MSG, 0, 0);
    Tick(16);
    EXPECT_EQ(renders(), 0u);
}

TEST_F(FrameContentTest, ModelsGoOnlyIntoTheLayersBeingPainted) {
    const uint32_t id = Make(0, 0, 0, 100, 100);
    Tick(16);
    const GrColor black = {0xff000000};
    HGrMaterial material = GrBuildMaterialColor(&black, 0x3e0, 0);
    HGrModel model = IFrameQuadModel({0, 0, 1, 1}, {0, 0}, {1, 1}, material);
    HandleClose(material);
    // Outside a paint no layer is open, so even a valid layer is refused.
    EXPECT_ASSERTS(FrameAddModels(id, 1, &model, 2), "s_layerInvalid & 1 << layer");
    // The null array is caught in FrameAddModels, before the layer is looked at.
    EXPECT_ASSERTS(FrameAddModels(id, 1, nullptr, 2), "!modelCount || models");
    // Neither call took a reference, so the test still owns this one.
    HandleClose(model);
    // A procedure that invalidates its own layer while painting it is logged
    // and painted again at the next update.
    s_actions[{1, FRAME_MSG_PAINT}] = [](const FrameMsgHdr* hdr, void*, void*) {
        FrameInvalidateLayers(hdr->frameId, 4);
        return 1;
    };
    // Mask 4 is layer 2, the same layer the handler invalidates again while it is being painted.
    FrameInvalidateLayers(id, 4);
    Tick(16);
    // The frame put itself back on the list during its paint, and the update did not paint it a
    // second time.
    EXPECT_EQ(IFrameContentInvalidCount(), 1u);
}

TEST_F(FrameContentTest, FadeStartsFromTheCurrentOpacity) {
    const uint32_t id = Make(0, 0, 0, 100, 100);
    Tick(16);
    FrameSetOpacity(id, 0.5f);
    // 0.5 * 255 is 127.5 and rounds up to 128, applied at once without an update.
    EXPECT_EQ(vhtest::FakeGrModelAlpha(LayerModel(id, 0)), 128u);
    // At opacity 0.5 a fade from 0 to 1 over 2 seconds starts with 1 second elapsed. Each half
    // second then adds 0.25, so two updates finish it instead of four.
    FrameFadeOpacity(id, 0, 1, 2, 0);
    IFrameContentUpdate(0.5f);
    EXPECT_FLOAT_EQ(FrameGetOpacity(id), 0.75f);
    IFrameContentUpdate(0.5f);
    EXPECT_FLOAT_EQ(FrameGetOpacity(id), 1.0f);
    EXPECT_EQ(vhtest::FakeGrModelAlpha(LayerModel(id, 0)), 255u);
    // The elapsed time has reached 2 seconds, so the fade left its list.
    EXPECT_FALSE(FrameFromId(id)->content.fadeLink.IsLinked());

    // No time: the target at the next step. Alpha 0 makes the frame
    // transparent; a destroying fade destroys it at the following update.
    FrameFadeOpacity(id, 1, 0, 0, FRAME_FADE_DESTROY);
    IFrameContentUpdate(0.016f);
    EXPECT_FLOAT_EQ(FrameGetOpacity(id), 0.0f);
    EXPECT_TRUE(FrameFromId(id)->state & FRAME_STATE_TRANSPARENT);
    // Only the root is left, as a transparent frame is not drawn.
    EXPECT_EQ(IFrameRenderGetDrawList().Count(), 1u);
    // The fade ended in this update, but destruction runs before the fades, so the frame lives
    // until the next one.
    EXPECT_TRUE(FrameIsValid(id));
    IFrameContentUpdate(0.016f);
    EXPECT_FALSE(FrameIsValid(id));
}

TEST_F(FrameContentTest, OpacityNotifyKeepsTheModelsAlpha) {
    const uint32_t id = Make(0, 0, 0, 100, 100);
    Tick(16);
    float notified = -1;
    s_actions[{1, FRAME_MSG_OPACITY}] = [&](const FrameMsgHdr*, void* param, void*) {
        notified = *static_cast<float*>(param);
        return 1;
    };
    FrameSetOpacityNotify(id, true);
    FrameSetOpacity(id, 0.25f);
    EXPECT_FLOAT_EQ(notified, 0.25f);
    // The models keep full alpha: a notified frame decides for itself what to do with its opacity.
    EXPECT_EQ(vhtest::FakeGrModelAlpha(LayerModel(id, 0)), 255u);
}

TEST_F(FrameContentTest, DimmingFadesInOverAQuarterSecond) {
    const uint32_t id = Make(0, 0, 0, 100, 100, FRAME_STYLE_DIM_SCREEN | FRAME_STYLE_POPUP);
    Tick(16);  // painted: the dim quad is built at its start alpha
    const FrameDimRecord* dim = FrameFromId(id)->content.dim;
    // A fatal check, since the steps below go through both pointers.
    ASSERT_TRUE(dim && dim->model);
    struct Step {
        float seconds;
        uint32_t alpha;
    };
    // The update's own step counted already; the quarter second is reached
    // in two steps from an eighth.
    const Step steps[] = {{0.125f - dim->elapsed, 38}, {0.125f, 51}, {0.5f, 51}};
    for (const Step& step : steps) {
        IFrameContentUpdate(step.seconds);
        EXPECT_EQ(vhtest::FakeGrModelAlpha(dim->model), step.alpha) << step.seconds;
    }
    // Updates change only the alpha of the quad; its material is made once.
    EXPECT_EQ(CountCalls("GrMaterialCreate(1, op 7 stage 0x12, 992, 10)"), 1u);
}

TEST_F(FrameContentTest, CaretLayerShowsWithTheFocusAndBlinks) {
    s_actions[{1, FRAME_MSG_PAINT}] = [](const FrameMsgHdr* hdr, void* param, void*) {
        const auto* paint = static_cast<const FrameMsgPaint*>(param);
        if (paint->layers & (1u << FRAME_CARET_LAYER))
            FrameAddLayerRect(hdr->frameId, FRAME_CARET_LAYER, 0, {0, 0, 1, 10}, 0, nullptr);
        return 1;
    };
    const uint32_t id = Make(0, 0, 0, 100, 100);
    Tick(16);
    HGrModel caret = LayerModel(id, FRAME_CARET_LAYER);
    // The caret's model exists from the first paint on, but is added hidden because the frame does
    // not have the focus.
    EXPECT_EQ(vhtest::FakeGrModelShown(caret), 0u);
    // No update in between: the state change shows the caret and sets the blink timer to 0.
    IFrameSetState(FrameFromId(id), FRAME_STATE_FOCUS, 0, 0);
    EXPECT_EQ(vhtest::FakeGrModelShown(caret), 1u);
    // The timer reads 0.3, then 0.6, which is past 0.5, so the caret goes dark and the timer
    // restarts. The third step leaves it at 0.3 and the fourth turns the caret on again.
    const float steps[] = {0.3f, 0.3f, 0.3f, 0.3f};
    const uint32_t shown[] = {1, 0, 0, 1};
    for (int i = 0; i < 4; ++i) {
        IFrameContentUpdate(steps[i]);
        EXPECT_EQ(vhtest::FakeGrModelShown(caret), shown[i]) << i;
    }
    // The caret was in its visible phase, so it is the loss of the focus that hides it here.
    IFrameSetState(FrameFromId(id), 0, FRAME_STATE_FOCUS, 0);
    EXPECT_EQ(vhtest::FakeGrModelShown(caret), 0u);
}

TEST_F(FrameContentTest, ProjectionTakesTheAspectOfTheClipRectangle) {
    const uint32_t view = Make(0, 0, 0, 400, 200, FRAME_STYLE_VIEWPORT);
    const uint32_t empty = Make(0, 0, 0, 0, 200, FRAME_STYLE_VIEWPORT);
    Tick(16);
    vhtest::FakeGrReset();
    // The three calls give the direct case, a converted field of view and an empty rectangle.
    FrameSetProjection(view, 1.5f, 1000, 0);
    FrameSetProjection(view, 1.5f, 1000, 2);
    FrameSetProjection(empty, 1.5f, 1000, 0);
    // The aspect is 400 / 200 = 2. With mode 2 the angle is first converted from an aspect of 4:3,
    // and the converted value, 3 from the fake, reaches the perspective call. The frame of zero
    // width adds no call, as it has no aspect.
    EXPECT_EQ(FakeGrCalls(), (std::vector<std::string>{"GrTransformSetPerspective(0, 1.5, 1000, 2, 0)",
                                                      "GrTransformConvertFov(1.5, 1.33333, 0, 2)",
                                                      "GrTransformSetPerspective(0, 3, 1000, 2, 2)"}));
    EXPECT_ASSERTS(FrameSetProjection(view, 0, 1000, 0), "fov > 0.0f");
    EXPECT_ASSERTS(FrameSetProjection(view, 1, 0, 0), "zFar > 0.0f");
}

// Each adder during a paint of layer 3: the model it puts there (checked
// vertices and counts), the caller's own reference when it asks for one,
// and every reference let go when the layer is rebuilt or the frame dies.
TEST_F(FrameContentTest, AddersPutTheirModelInTheLayerAndReleaseIt) {
    HFrameImageList sheet = FrameImageListLoad(0, 2, 0, {32, 32}, {256, 256}, L"Art\\Icons.tga", 64);
    const GrColor white = {0xffffffff};
    HGrMaterial material = GrBuildMaterialColor(&white, 0x3e0, 0);
    // The list keeps the material of a page once it is asked for.
    FramePoint uvSize;
    FramePoint uvPos;
    // Asking for the image here makes the list create its page material before the live objects
    // are counted. Done later, the first image case would look like a leak.
    HandleClose(FrameImageListGetImage(sheet, 9, &uvSize, &uvPos));
    const float c = 1.0f / 256;        // a texel of the icon sheet
    const float hx = 0.5f / 64;        // half a texel of a 64 x 32 sheet
    const float hy = 0.5f / 32;
    const float third = 1.0f / 3;
    using Add = std::function<void(uint32_t id, HGrModel* out)>;
    // One adder and what it must produce. Only some vertices are listed, each with its index;
    // createdWith is null where the material is made outside the paint and no creation call
    // belongs to the case.
    struct Case {
        const char* name;
        Add add;
        size_t vertexCount;
        std::vector<std::pair<int, V>> vertices;  // vertex index, expected value
        const char* createdWith;                  // a call the model was made with, or null
    };
    const std::vector<Case> cases = {
        // FrameRootProc's flat quad of the layer's colour, snapped.
        {"layer rect",
         [&](uint32_t id, HGrModel* out) { FrameAddLayerRect(id, 3, 0, {0.3f, 0, 10, 10}, 0, out); },
         4,
         {{0, {1, 0, 0, 1}}, {1, {10, 0, 1, 1}}, {2, {1, 10, 0, 0}}, {3, {10, 10, 1, 0}}},
         "GrBuildMaterialColor(0xffffffff, 0x3e0, 0x0)"},
        // Cell 9 of 32 x 32 cells on a 256 x 256 sheet is at (32, 32).
        {"image",
         [&](uint32_t id, HGrModel* out) { FrameAddImage(id, {0, 0, 32, 32}, sheet, 9, 3, out); },
         4,
         {{0, {0, 0, 32.5f * c, 63.5f * c}},
          {1, {32, 0, 63.5f * c, 63.5f * c}},
          {2, {0, 32, 32.5f * c, 32.5f * c}},
          {3, {32, 32, 63.5f * c, 32.5f * c}}},
         nullptr},
        // Snapped outwards to whole pixels: 10.3 -> 11, 60.6 -> 61.
        {"material",
         [&](uint32_t id, HGrModel* out) {
             // The size in the texture comes before the position: 0.25 + 0.5 = 0.75 for the right
             // edge and 0.125 + 0.375 = 0.5 for the larger v.
             FrameAddMaterial(id, {10.3f, 20, 50, 60.6f}, material, {0.5f, 0.375f}, {0.25f, 0.125f}, 3, out);
         },
         4,
         {{0, {11, 20, 0.25f, 0.5f}}, {1, {50, 20, 0.75f, 0.5f}}, {2, {11, 61, 0.25f, 0.125f}}, {3, {50, 61, 0.75f, 0.125f}}},
         nullptr},
        {"art",
         [&](uint32_t id, HGrModel* out) {
             FrameAddArt(id, {0, 0, 16, 16}, L"Art\\Frame.tga", {64, 64}, {16, 0}, {16, 16}, 2, 0, 3, out);
         },
         4,
         {{0, {0, 0, 16.5f / 64, 15.5f / 64}},
          {1, {16, 0, 31.5f / 64, 15.5f / 64}},
          {2, {16, 16, 31.5f / 64, 0.5f / 64}},
          {3, {0, 16, 16.5f / 64, 0.5f / 64}}},
         "GrMaterialCreate(1, op 2 stage 0x192, 992, 0)"},
        {"nine-slice",
         [&](uint32_t id, HGrModel* out) {
             // Insets of 16 on 64 and 8 on 32 are a quarter both ways, but the half texel differs:
             // 0.5 / 64 across and 0.5 / 32 down.
             FrameAddArtNineSlice(id, {0, 0, 100, 50}, {16, 8, 16, 8}, L"Art\\Frame.tga", {64, 32}, 13, 0, 3, out);
         },
         16,
         {{0, {0, 0, hx, 1 - hy}},
          {2, {16, 8, 0.25f * (1 - 2 * hx) + hx, 0.75f * (1 - 2 * hy) + hy}},
          {8, {84, 42, 0.75f * (1 - 2 * hx) + hx, 0.25f * (1 - 2 * hy) + hy}},
          {10, {100, 50, 1 - hx, hy}}},
         "GrMaterialCreate(1, op 13 stage 0x192, 992, 12)"},
        // Borders of a third of the 64 x 32 sheet.
        {"nine-slice thirds",
         [&](uint32_t id, HGrModel* out) {
             // Takes no insets: they follow from the sheet, about 21.33 units across and 10.67 up,
             // and are not rounded to whole pixels.
             FrameAddArtNineSliceThirds(id, {0, 0, 100, 50}, L"Art\\Frame.tga", {64, 32}, 2, 0, 3, out);
         },
         16,
         {{0, {0, 0, hx, 1 - hy}},
          {2, {64 * third, 32 * third, third * (1 - 2 * hx) + hx, 2 * third * (1 - 2 * hy) + hy}},
          {8, {100 - 64 * third, 50 - 32 * third, 2 * third * (1 - 2 * hx) + hx, third * (1 - 2 * hy) + hy}},
          {10, {100, 50, 1 - hx, hy}}},
         "GrMaterialCreate(1, op 2 stage 0x192, 992, 0)"},
        // Snapped to {1, 0, 64, 33}: the dash pattern runs 63/32 and 33/32 times.
        {"outline",
         [&](uint32_t id, HGrModel* out) {
             FrameAddRectModel({id, {0.2f, 0, 64, 32.5f}, {0xff00ff00}, 0x0f0f0f0f, 3, out});
         },
         8,
         {{0, {1, 0, 0, 0}},
          {1, {64, 0, 63.0f / 32, 0}},
          {3, {64, 33, 63.0f / 32, 0}},
          {5, {1, 33, 33.0f / 32, 0}},
          {7, {64, 33, 33.0f / 32, 0}}},
         "GrMaterialCreate(1, op 7 stage 0x400312, 992, 0)"},
    };
    for (const Case& test : cases) {
        // Each adder runs once without and once with an out parameter, as the ownership of the new
        // model differs between the two.
        for (bool wantOut : {false, true}) {
            SCOPED_TRACE(std::string(test.name) + (wantOut ? " with outModel" : ""));
            // The baseline for this run. Everything made below has to be gone when it is compared
            // at the end.
            const uint32_t before = vhtest::FakeGrLiveObjects();
            HGrModel out = nullptr;
            // Lets the test stop the handler from adding, so that a later repaint of the layer
            // leaves it empty.
            bool paint = true;
            // Captures the locals of this round by reference, so the handler must not be called
            // after the round ends. The next round replaces it, and the actions are cleared after
            // the loop.
            s_actions[{1, FRAME_MSG_PAINT}] = [&](const FrameMsgHdr* hdr, void* param, void*) {
                if (paint && (static_cast<const FrameMsgPaint*>(param)->layers & 8))
                    test.add(hdr->frameId, wantOut ? &out : nullptr);
                return 1;
            };
            const uint32_t id = Make(0, 0, 0, 200, 100);
            vhtest::FakeGrReset();
            Tick(16);
            if (test.createdWith) {
                EXPECT_EQ(CountCalls(test.createdWith), 1u);
            }
            // Fatal, because the next line indexes the layer.
            ASSERT_EQ(FrameFromId(id)->content.layers[3].Count(), 1u);
            const HGrModel model = LayerModel(id, 3);
            const std::vector<V> vertices = Vertices(model);
            ASSERT_EQ(vertices.size(), test.vertexCount);
            for (const auto& [index, expected] : test.vertices) {
                SCOPED_TRACE(index);
                ExpectVertex(vertices[index], expected);
            }
            if (wantOut) {
                // The caller's reference is its own: closing it leaves the
                // layer's model alive, and the layer's clear frees it.
                ASSERT_NE(out, nullptr);
                // Two handles to one model, not a copy of it.
                EXPECT_EQ(vhtest::FakeGrModelName(out), vhtest::FakeGrModelName(model));
                HandleClose(out);
                // The geometry can still be read after the caller's close, so the layer holds a
                // reference of its own.
                EXPECT_EQ(vhtest::FakeGrModelGeoset(model).vertices.size(), test.vertexCount * 5);
                paint = false;
                // Mask 8 is layer 3. With the handler switched off, the repaint only releases the
                // old model.
                FrameInvalidateLayers(id, 8);
                Tick(16);
                EXPECT_EQ(FrameFromId(id)->content.layers[3].Count(), 0u);
            } else {
                EXPECT_EQ(out, nullptr);
            }
            FrameDestroy(id);
            Tick(16);
            // Cached art would otherwise count as still alive.
            IFrameFreeArtCache();
            EXPECT_EQ(vhtest::FakeGrLiveObjects(), before);
        }
    }
    // The last handler refers to locals that no longer exist, and teardown still destroys frames.
    s_actions.clear();
    HandleClose(material);
    HandleClose(sheet);
}

TEST_F(FrameContentTest, AddersCheckTheirArguments) {
    const uint32_t id = Make(0, 0, 0, 100, 100);
    // An empty rectangle adds no art and clears the caller's model.
    s_actions[{1, FRAME_MSG_PAINT}] = [](const FrameMsgHdr* hdr, void* param, void*) {
        if (!(static_cast<const FrameMsgPaint*>(param)->layers & 8))
            return 1;
        // A nonnull marker that is no real handle: finding null afterwards proves that the adder
        // wrote to it.
        HGrModel out = reinterpret_cast<HGrModel>(uintptr_t{1});
        FrameAddArt(hdr->frameId, {10, 0, 10, 16}, L"Art\\Frame.tga", {64, 64}, {0, 0}, {16, 16}, 2, 0, 3, &out);
        EXPECT_EQ(out, nullptr);
        out = reinterpret_cast<HGrModel>(uintptr_t{1});
        // Here y1 lies below y0, and such a rectangle counts as empty for the adder too.
        FrameAddArtNineSlice(hdr->frameId, {0, 20, 16, 10}, {4, 4, 4, 4}, L"Art\\Frame.tga", {64, 64}, 2, 0, 3,
                             &out);
        EXPECT_EQ(out, nullptr);
        return 1;
    };
    vhtest::FakeGrReset();
    Tick(16);
    EXPECT_EQ(FrameFromId(id)->content.layers[3].Count(), 0u);
    // An empty rectangle is recognised before the art is loaded.
    EXPECT_EQ(CountCalls("GrTextureCreateFromFile"), 0u);
    s_actions.clear();

    struct Case {
        std::function<void()> call;
        const char* text;
    };
    const GrColor white = {0xffffffff};
    HGrMaterial material = GrBuildMaterialColor(&white, 0x3e0, 0);
    HFrameImageList empty = FrameImageListCreate(0, 2, 0, {16, 16});
    // The cell is allocated but its page has no material yet, which is what the image case with
    // the valid layer trips over.
    const uint32_t cell = FrameImageListAlloc(empty);
    const FrameRect r = {0, 0, 16, 16};
    // Calls that break one rule each, with the text of the assertion they must raise. They run
    // outside a paint, so a call with layer 3 also shows that its arguments are checked before the
    // layer has to be open.
    const std::vector<Case> cases = {
        {[&] { FrameAddArt(0, r, L"a.tga", {64, 64}, {0, 0}, {16, 16}, 2, 0, 3, nullptr); }, "frameId"},
        {[&] { FrameAddArt(id, r, L"a.tga", {64, 64}, {0, 0}, {16, 16}, 2, 0, 10, nullptr); },
         "layer < FRAME_CONTENT_LAYERS"},
        {[&] { FrameAddArt(id, r, L"a.tga", {48, 32}, {0, 0}, {16, 16}, 2, 0, 3, nullptr); }, "MathIsPow2(artDims.x)"},
        {[&] { FrameAddArt(id, r, L"a.tga", {64, 24}, {0, 0}, {16, 16}, 2, 0, 3, nullptr); }, "MathIsPow2(artDims.y)"},
        {[&] { FrameAddArt(id, r, L"a.tga", {32, 64}, {0, 0}, {16, 16}, 2, 0, 3, nullptr); }, "artDims.x >= artDims.y"},
        {[&] { FrameAddArt(id, r, nullptr, {64, 64}, {0, 0}, {16, 16}, 2, 0, 3, nullptr); }, "artFilename"},
        // The art checks come before the empty-rectangle test.
        {[&] { FrameAddArtNineSlice(id, {0, 0, 0, 0}, {}, nullptr, {64, 64}, 2, 0, 3, nullptr); }, "artFilename"},
        {[&] { FrameAddArtNineSliceThirds(id, r, L"a.tga", {64, 128}, 2, 0, 3, nullptr); }, "artDims.x >= artDims.y"},
        {[&] { FrameAddMaterial(0, r, material, {1, 1}, {0, 0}, 3, nullptr); }, "frameId"},
        {[&] { FrameAddMaterial(id, r, material, {1, 1}, {0, 0}, 12, nullptr); }, "layer < FRAME_CONTENT_LAYERS"},
        {[&] { FrameAddImage(id, r, empty, cell, 3, nullptr); }, "material"},
        {[&] { FrameAddImage(id, r, empty, cell, 10, nullptr); }, "layer < FRAME_CONTENT_LAYERS"},
        {[&] { FrameAddImage(id, r, nullptr, cell, 3, nullptr); }, "imgList"},
        {[&] { FrameAddArtNineSlice(id, r, {}, L"a.tga", {64, 64}, 2, 0, 10, nullptr); },
         "layer < FRAME_CONTENT_LAYERS"},
        {[&] { FrameAddArtNineSliceThirds(id, r, L"a.tga", {64, 64}, 2, 0, 11, nullptr); },
         "layer < FRAME_CONTENT_LAYERS"},
        {[&] { FrameAddRectModel({0, r, white, ~0u, 3, nullptr}); }, "frame"},
        {[&] { FrameAddRectModel({id, r, white, ~0u, 10, nullptr}); }, "layer < FRAME_CONTENT_LAYERS"},
    };
    // The cases have no names, so the index identifies a failing one.
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_ASSERTS(cases[i].call(), cases[i].text);
    }
    HandleClose(empty);
    HandleClose(material);
}

TEST_F(FrameContentTest, LayerRectOutOfRangeIsACallerFault) {
    const uint32_t id = Make(0, 0, 0, 100, 100);
    // The first layer past the end. FrameAddLayerRect checks only the frame id, and the assertion
    // comes from FrameRootProc before it reads its colour table.
    EXPECT_ASSERTS(FrameAddLayerRect(id, FRAME_CONTENT_LAYERS, 0, {0, 0, 1, 1}, 0, nullptr),
                   "add.layer < arrsize(s_layerColor)");
}

// Opacity reaches every child, also when a child's opacity handler
// destroys the child itself, a sibling still to come or one already done.
TEST_F(FrameContentTest, OpacityWalkSurvivesHandlersThatDestroyFrames) {
    // The handler runs in the middle of the walk over three children, and the cases differ in
    // which of them it destroys.
    struct Case {
        const char* name;
        int victim;               // index of the child the handler of child 0 destroys
        std::vector<int> alive;   // children left afterwards
    };
    const Case cases[] = {
        {"itself", 0, {1, 2}},
        {"the next sibling", 1, {0, 2}},
        {"the last sibling", 2, {0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t parent = Make(0, 0, 0, 300, 100);
        uint32_t children[3];
        for (int i = 0; i < 3; ++i)
            children[i] = Make(parent, 100.0f * i, 0, 100, 100);
        // Only child 0 asks for the message, so the destruction happens on its turn.
        FrameSetOpacityNotify(children[0], true);
        Tick(16);
        const uint32_t notifier = children[0];
        const uint32_t victim = children[c.victim];
        s_actions[{1, FRAME_MSG_OPACITY}] = [notifier, victim](const FrameMsgHdr* hdr, void*, void*) {
            // The action serves the whole class; the id check ties it to the one child.
            if (hdr->frameId == notifier)
                FrameDestroy(victim);
            return 1;
        };
        FrameSetOpacity(parent, 0.5f);
        // Removed before the next round, whose frames have other ids than those captured here.
        s_actions.erase({1, FRAME_MSG_OPACITY});
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(FrameIsValid(children[i]), std::count(c.alive.begin(), c.alive.end(), i) == 1) << i;
        // The notifier keeps its models' alpha; the others take the new one.
        for (int i : c.alive) {
            // 0.5 from the parent times the child's own 1 gives 128.
            if (i != 0) {
                EXPECT_EQ(vhtest::FakeGrModelAlpha(LayerModel(children[i], 0)), 128u) << i;
            }
        }
        FrameDestroy(parent);
    }
}

// A fading frame's opacity handler that destroys other fading frames, or
// its own parent, leaves the walk over the fades sound: the fades still
// listed advance once.
TEST_F(FrameContentTest, FadeWalkSurvivesHandlersThatDestroyFaders) {
    const uint32_t a = Make(0, 0, 0, 100, 100);
    const uint32_t b = Make(0, 100, 0, 100, 100);
    const uint32_t c = Make(0, 200, 0, 100, 100);
    Tick(16);
    // Only a receives the message, so its step is the one that destroys b in the middle of the
    // walk.
    FrameSetOpacityNotify(a, true);
    s_actions[{1, FRAME_MSG_OPACITY}] = [b](const FrameMsgHdr*, void*, void*) {
        FrameDestroy(b);
        return 1;
    };
    // Started in the order a, b, c. The destroyed frame then lies between its destroyer and the
    // fade that must still advance.
    for (uint32_t id : {a, b, c})
        FrameFadeOpacity(id, 1, 0, 1, 0);
    IFrameContentUpdate(0.25f);
    EXPECT_FALSE(FrameIsValid(b));
    // A quarter of a one second fade from 1 to 0. An additional step would show here as 0.5.
    EXPECT_FLOAT_EQ(FrameGetOpacity(a), 0.75f);
    EXPECT_FLOAT_EQ(FrameGetOpacity(c), 0.75f);
    // 0.75 * 255 = 191.25, so c's models were updated too and not just its stored opacity.
    EXPECT_EQ(vhtest::FakeGrModelAlpha(LayerModel(c, 0)), 191u);

    // The handler now ends its own frame: the next fader still advances.
    s_actions[{1, FRAME_MSG_OPACITY}] = [a](const FrameMsgHdr*, void*, void*) {
        FrameDestroy(a);
        return 1;
    };
    // Destroying a from its own handler makes the lookup by id fail, and the walk has to go on to
    // c without touching a.
    IFrameContentUpdate(0.25f);
    EXPECT_FALSE(FrameIsValid(a));
    EXPECT_FLOAT_EQ(FrameGetOpacity(c), 0.5f);
    // The elapsed time reaches the full second: 0.25 + 0.25 + 0.5.
    IFrameContentUpdate(0.5f);
    EXPECT_FLOAT_EQ(FrameGetOpacity(c), 0.0f);
    EXPECT_FALSE(FrameFromId(c)->content.fadeLink.IsLinked());
}

// A fade with FRAME_FADE_FOCUS gives the frame the keyboard focus when it
// ends, not before; a fade without it leaves the focus alone.
TEST_F(FrameContentTest, FocusFadeTakesTheFocusWhenItEnds) {
    // FRAME_FADE_FROM_SOURCE is combined with the focus flag to show that the flags do not disturb
    // each other.
    struct Case {
        uint32_t flags;
        bool focused;
    };
    const Case cases[] = {
        {FRAME_FADE_FOCUS, true},
        {FRAME_FADE_FOCUS | FRAME_FADE_FROM_SOURCE, true},
        {0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        const uint32_t other = Make(0, 0, 0, 100, 100);
        const uint32_t id = Make(0, 100, 0, 100, 100);
        // The focus starts elsewhere, so that it can be seen to move or to stay.
        FrameSetFocus(other);
        // Equal to the fade's source, so the fade begins at its very start with or without
        // FRAME_FADE_FROM_SOURCE, and two quarter seconds complete it in each case.
        FrameSetOpacity(id, 0.2f);
        FrameFadeOpacity(id, 0.2f, 1, 0.5f, c.flags);
        IFrameContentUpdate(0.25f);
        EXPECT_EQ(FrameGetFocus(), other);
        IFrameContentUpdate(0.25f);
        EXPECT_FLOAT_EQ(FrameGetOpacity(id), 1.0f);
        EXPECT_EQ(FrameGetFocus(), c.focused ? id : other);
        EXPECT_EQ(FrameHasFocus(id), c.focused);
        EXPECT_FALSE(FrameFromId(id)->content.fadeLink.IsLinked());
        FrameDestroy(id);
        FrameDestroy(other);
    }
    // The focus frame that ends its fade destroyed goes only at the next
    // update, having had the focus.
    const uint32_t id = Make(0, 0, 0, 100, 100);
    // Without a duration the fade ends in the first update, which queues the destruction and then
    // hands over the focus.
    FrameFadeOpacity(id, 1, 0.5f, 0, FRAME_FADE_FOCUS | FRAME_FADE_DESTROY);
    IFrameContentUpdate(0.016f);
    EXPECT_EQ(FrameGetFocus(), id);
    IFrameContentUpdate(0.016f);
    EXPECT_FALSE(FrameIsValid(id));
    // Destroying the focused frame leaves the focus with nobody, which reads as id 0.
    EXPECT_EQ(FrameGetFocus(), 0u);
}

}  // namespace
}  // namespace frametest
