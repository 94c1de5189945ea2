// The performance display on the shared device: where the frame, the grid and
// the value labels land over a black frame, the label format, selection with
// Tab and Shift+Tab through the window, toggles flipped by key and reported,
// deletion of the graph shown, and a frame too narrow for the graph.
#include "engine/gr/dx9/dx9_draw_test.h"

namespace {

constexpr uint32_t GRID = 0xFF7F7F7F;

// The graphs the fake graphics layer describes, by id, and the toggle masks
// reported back.
struct FakeGraph {
    const wchar_t* names[2] = {L"Draws", L"Waits"};
    uint32_t colors[2] = {0xFFFF0000, 0xFF00FF00};
    float range[2] = {0.0f, 100.0f};
    const wchar_t* toggles[2] = {L"Grid", L"Freeze"};
};
FakeGraph s_graph;
std::vector<std::pair<uint32_t, uint32_t>> s_toggleReports;

class PerfDisplayScope {
public:
    PerfDisplayScope() {
        s_graph = FakeGraph{};
        s_toggleReports.clear();
    }
    ~PerfDisplayScope() {
        DxContext* context = DxGetContext(2);
        if (context) {
            IDxPerfDisplayDestroy(context->perfDisplay);
            context->perfDisplay = nullptr;
        }
    }
};

}  // namespace

namespace {

// The right-most non-black column in rows y0..y1 between x0 and x1 (-1 none).
int RightmostLit(const std::vector<uint32_t>& pixels, int x0, int x1, int y0, int y1) {
    int found = -1;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            if (pixels[size_t(y) * 256 + x] != 0xFF000000u && x > found)
                found = x;
    return found;
}

}  // namespace

TEST_F(DxDrawTest, PerfDisplayFrameGridAndLabelsLandOnTheirRowsOverTheFrame) {
    PerfDisplayScope scope;
    ASSERT_EQ(PerfOn(1), DX_OK);
    ASSERT_EQ(PerfData(5, nullptr), DX_OK);
    ASSERT_EQ(queries().marks.size(), 1u);
    EXPECT_EQ(queries().marks[0].type, DDI_ID_PERF_GRAPH);
    EXPECT_EQ(queries().marks[0].id, 5u);
    const std::vector<uint32_t> pixels = PerfDrawOverBlack();
    ASSERT_EQ(pixels.size(), size_t(WIDTH) * HEIGHT);
    // 256 x 128: rectangle 4..68, h 76, top 26, bottom 102.
    const int left = 4, right = 68, top = 26, h = 76, bottom = top + h;
    auto at = [&](int x, int y) { return pixels[size_t(y) * WIDTH + x]; };
    for (int k = 0; k < 10; ++k) {
        const int y = top + k * h / 10;
        EXPECT_EQ(at(30, y), GRID) << "grid row " << y;
        EXPECT_EQ(at(30, y + 2), 0xFF000000u) << "between grid rows at " << y + 2;
    }
    EXPECT_EQ(at(left, 50), GRID);
    EXPECT_EQ(at(right, 50), GRID);
    // Series strips start on the bottom line in their colours.
    EXPECT_NE(at(30, bottom), 0xFF000000u);
    // Each label k sits on the line k tenths above the bottom; none at the
    // bottom line itself, so the label column below the first label is dark.
    for (int k = 1; k <= 10; ++k) {
        const int y = bottom - k * h / 10;
        EXPECT_GE(RightmostLit(pixels, right + 1, 131, y - 8, y + 7), right + 1) << "label " << k;
    }
    EXPECT_EQ(RightmostLit(pixels, right + 1, 131, bottom + 2, HEIGHT - 1), -1);
    // The legend column holds text from the top of the rectangle.
    EXPECT_GE(RightmostLit(pixels, 132, 251, top, top + 16), 132);
}

TEST_F(DxDrawTest, PerfDisplayARangeThatIsAMultipleOfTenGivesIntegerLabels) {
    PerfDisplayScope scope;
    ASSERT_EQ(PerfOn(1), DX_OK);
    int extent[2];
    const float maxima[2] = {100.0f, 95.0f};  // "100" against "95.00"
    for (int i = 0; i < 2; ++i) {
        s_graph.range[1] = maxima[i];
        ASSERT_EQ(PerfData(uint32_t(i + 1), nullptr), DX_OK);
        IDxPerfDisplaySelect(context()->perfDisplay, false);
        ASSERT_EQ(PerfCurrent(), uint32_t(i + 1));
        const std::vector<uint32_t> pixels = PerfDrawOverBlack();
        ASSERT_EQ(pixels.size(), size_t(WIDTH) * HEIGHT);
        extent[i] = RightmostLit(pixels, 69, 131, 18, 33);  // the label of the whole range
    }
    EXPECT_GT(extent[0], 69);
    EXPECT_LT(extent[0] + 8, extent[1]);
}

TEST_F(DxDrawTest, PerfDisplayTabSelectsGraphsKeysFlipTogglesAndDeletingTheCurrentSelectsTheNext) {
    PerfDisplayScope scope;
    ASSERT_EQ(PerfData(2, nullptr), DX_OK);  // without a display: nothing
    EXPECT_TRUE(queries().marks.empty());
    ASSERT_EQ(PerfOn(1), DX_OK);
    for (uint32_t id : {2u, 5u, 9u})
        ASSERT_EQ(PerfData(id, nullptr), DX_OK);
    HWND window = context()->devWindow;
    ASSERT_TRUE(window);
    EXPECT_EQ(PerfCurrent(), 0u);
    const struct {
        bool backwards;
        uint32_t expected;
    } steps[] = {{false, 2}, {false, 5}, {false, 9}, {false, 2}, {true, 9}, {true, 5}};
    for (const auto& step : steps) {
        if (step.backwards)
            IDxPerfDisplaySelect(context()->perfDisplay, true);
        else
            SendMessageW(window, WM_CHAR, VK_TAB, 0);
        EXPECT_EQ(PerfCurrent(), step.expected);
    }
    // 'w' flips toggle 0 like '0'; 'x' toggle 1; other characters nothing.
    const struct {
        wchar_t key;
        uint32_t mask;  // 0xFFFFFFFF: no report
    } keys[] = {{L'w', 1}, {L'0', 0}, {L'x', 2}, {L'1', 0}, {L'k', 1u << 20}, {L'#', 0xFFFFFFFF}};
    for (const auto& key : keys) {
        s_toggleReports.clear();
        SendMessageW(window, WM_SYSCHAR, key.key, 0);
        if (key.mask == 0xFFFFFFFF) {
            EXPECT_TRUE(s_toggleReports.empty()) << char(key.key);
        } else {
            ASSERT_EQ(s_toggleReports.size(), 1u) << char(key.key);
            EXPECT_EQ(s_toggleReports[0].first, 5u);
            EXPECT_EQ(s_toggleReports[0].second, key.mask) << char(key.key);
        }
    }
    ASSERT_EQ(PerfDelete(5), DX_OK);
    EXPECT_EQ(PerfCurrent(), 9u);
    ASSERT_EQ(PerfDelete(2), DX_OK);
    EXPECT_EQ(PerfCurrent(), 9u);
    ASSERT_EQ(PerfDelete(9), DX_OK);
    EXPECT_EQ(PerfCurrent(), 0u);
    // With no graph left nothing is drawn.
    const std::vector<uint32_t> pixels = PerfDrawOverBlack();
    ASSERT_EQ(pixels.size(), size_t(WIDTH) * HEIGHT);
    EXPECT_EQ(RightmostLit(pixels, 0, WIDTH - 1, 0, HEIGHT - 1), -1);
}

void DxPerfTestGetGraphData(uint32_t, const wchar_t** title, uint32_t* seriesCount,
                            const wchar_t* const** seriesNames, const uint32_t** seriesColors,
                            const float** range, uint32_t* toggleCount,
                            const wchar_t* const** toggleNames, uint32_t* toggleMask) {
    *title = L"Frame";
    *seriesCount = 2;
    *seriesNames = s_graph.names;
    *seriesColors = s_graph.colors;
    *range = s_graph.range;
    *toggleCount = 2;
    *toggleNames = s_graph.toggles;
    *toggleMask = 0;
}

void DxPerfTestSetToggles(uint32_t graph, uint32_t mask) {
    s_toggleReports.emplace_back(graph, mask);
}

TEST_F(DxDrawTest, PerfDisplaySamplesOutsideTheRangeDrawAtTheEdges) {
    PerfDisplayScope scope;
    ASSERT_EQ(PerfOn(1), DX_OK);
    ASSERT_EQ(PerfData(3, nullptr), DX_OK);
    PerfDrawOverBlack();  // lays the graph out for this frame size
    const float samples[2] = {50.0f, 150.0f};
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(PerfData(3, samples), DX_OK);
    const std::vector<uint32_t> pixels = PerfDrawOverBlack();
    ASSERT_EQ(pixels.size(), size_t(WIDTH) * HEIGHT);
    // The first segment, x 4 to 6: series 0 halfway up (row 64), series 1
    // clamped to the top row (26).
    EXPECT_EQ(pixels[64 * WIDTH + 5], 0xFFFF0000u);
    EXPECT_EQ(pixels[26 * WIDTH + 5], 0xFF00FF00u);
}

TEST_F(DxDrawTest, PerfDisplayDrawsNothingInAFrameNarrowerThanTheLegendColumn) {
    PerfDisplayScope scope;
    struct Width {
        explicit Width(uint32_t width) { Apply(width); }
        ~Width() { Apply(WIDTH); }
        static void Apply(uint32_t width) {
            queries().Set(DEVICE, GR_MODE_WINDOWED, 10, width);
            DdiCmdApplyChanges update{{sizeof(DdiCmdApplyChanges), DDI_CMD_APPLY_CHANGES}, 0x2B8D};
            DxDdiExecute(DEVICE, sizeof(update), &update);
        }
    };
    for (uint32_t width : {191u, 160u, 64u}) {
        Width narrow(width);
        ASSERT_EQ(PerfOn(1), DX_OK);
        ASSERT_EQ(PerfData(4, nullptr), DX_OK);
        const float samples[2] = {10.0f, 20.0f};
        ASSERT_EQ(PerfData(4, samples), DX_OK);
        const std::vector<uint32_t> pixels = PerfDrawOverBlack();
        ASSERT_EQ(pixels.size(), size_t(width) * HEIGHT) << width;
        ASSERT_EQ(PerfData(4, samples), DX_OK);
        EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 0xFF000000u), std::ptrdiff_t(pixels.size()))
            << width;
    }
}
