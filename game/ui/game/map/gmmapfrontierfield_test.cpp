// The frontier's field, contour and strips over small layouts of control
// points.
#include <cmath>
#include <vector>

#include "game/ui/game/map/gmmapfrontier.h"
#include "testsupport/logcapture.h"
#include "testsupport/vh_test.h"

namespace {

// The settings the map view gives its frontier.
CMapFrontierField FrontierTestField(float alphaLow = 0.17f, float alphaHigh = 0.18f) {
    CMapFrontierField field;
    field.SetFalloff(20, 500, 1000, 0);
    field.SetCellSize(25);
    field.SetAlphaBand(alphaLow, alphaHigh);
    return field;
}

struct FrontierTestLines {
    std::vector<MapFrontierNode> nodes;
    std::vector<int32_t> chains;
    std::vector<MapFrontierVertex> vertices;
    std::vector<uint16_t> indices;
    MapFrontierStripStats stats;
};

FrontierTestLines FrontierTestTrace(const CMapFrontierField& field, uint32_t faction) {
    FrontierTestLines out;
    field.Contour(faction, field.RasterBounds(), &out.nodes, &out.chains);
    field.BuildStrips(out.nodes, out.chains, 0.5f, &out.vertices, &out.indices, &out.stats);
    return out;
}

// The nodes of a chain in order from its representative; whether it closes.
std::vector<int32_t> FrontierTestWalk(const std::vector<MapFrontierNode>& nodes, int32_t start, bool* loop) {
    std::vector<int32_t> order;
    *loop = false;
    for (int32_t n = start; n >= 0 && order.size() <= nodes.size(); n = nodes[n].next) {
        if (!order.empty() && n == start) {
            *loop = true;
            break;
        }
        order.push_back(n);
    }
    return order;
}

TEST(MapFrontierField, TwoOpposingPointsMeetOnTheBisectorWithAStripOnEachSide) {
    // 800 apart on a slant, so that no sample falls on the border (a
    // sample of value 0 has no crossing on its edges and breaks the line);
    // the alpha band at 0 shows the strips everywhere (with the view's band
    // the other faction's influence 400 units away, 0.048, is below it).
    CMapFrontierField field = FrontierTestField(0, 0);
    field.SetControlPoint(1, 0, 0, 0);
    const float dx = 0.764842187f, dy = 0.644217687f;  // unit vector from faction 0 to 1 (0.7 rad)
    field.SetControlPoint(2, 1, 800 * dx, 800 * dy);
    const float mx = 400 * dx, my = 400 * dy;
    for (uint32_t faction = 0; faction < 2; ++faction) {
        const FrontierTestLines lines = FrontierTestTrace(field, faction);
        ASSERT_EQ(lines.chains.size(), 1u) << faction;
        bool loop = true;
        const std::vector<int32_t> chain = FrontierTestWalk(lines.nodes, lines.chains[0], &loop);
        EXPECT_FALSE(loop);
        EXPECT_EQ(chain.size(), lines.nodes.size());
        uint32_t near = 0;
        for (const MapFrontierNode& n : lines.nodes) {
            const float along = (n.x - mx) * -dy + (n.y - my) * dx;
            if (std::fabs(along) > 300)
                continue;
            ++near;
            EXPECT_NEAR((n.x - mx) * dx + (n.y - my) * dy, 0, 0.5f) << n.x << ", " << n.y;
        }
        EXPECT_GT(near, 30u);
        // Outer vertices (v = 1) lie 32 units into the faction's own side.
        const float side = faction == 0 ? -1.0f : 1.0f;
        uint32_t outer = 0;
        for (const MapFrontierVertex& v : lines.vertices) {
            const float across = (v.x - mx) * dx + (v.y - my) * dy;
            const float along = (v.x - mx) * -dy + (v.y - my) * dx;
            if (std::fabs(along) > 300)
                continue;
            if (v.v == 1) {
                ++outer;
                EXPECT_NEAR(across * side, MAP_FRONTIER_STRIP_WIDTH, 0.6f);
            } else {
                EXPECT_NEAR(across, 0, 0.5f);
            }
            EXPECT_EQ(v.color, 0xFFFFFFFFu);
        }
        EXPECT_GT(outer, 30u);
        EXPECT_EQ(lines.stats.runs, 1u);
        EXPECT_EQ(lines.indices.size(), lines.stats.segments * 6u);
    }
}

TEST(MapFrontierField, OneFactionAloneDrawsNothing) {
    CMapFrontierField field = FrontierTestField(0, 0);
    field.SetControlPoint(1, 0, 0, 0);
    field.SetControlPoint(2, 0, 500, 100);
    for (uint32_t faction = 0; faction < 2; ++faction) {
        const FrontierTestLines lines = FrontierTestTrace(field, faction);
        EXPECT_TRUE(lines.nodes.empty());
        EXPECT_TRUE(lines.vertices.empty());
    }
}

TEST(MapFrontierField, AlphaBandAndRestartsWhereTheOtherInfluenceRisesAgain) {
    const CMapFrontierField field = FrontierTestField();
    struct Case {
        float influence;
        uint32_t alpha;
    };
    const Case cases[] = {{0, 0}, {0.1f, 0}, {0.17f, 0}, {0.175f, 127}, {0.18f, 255}, {0.5f, 255}};
    for (const Case& c : cases)
        EXPECT_EQ(field.Alpha(c.influence), c.alpha) << c.influence;

    // Two pairs of rivals 160 apart, 500 units between the pairs: along the
    // border the other faction's influence rises near each pair (0.2 at the
    // pair's middle) and falls far below 0.17 between them.
    CMapFrontierField pairs = FrontierTestField();
    pairs.SetControlPoint(1, 0, 0, 3);
    pairs.SetControlPoint(2, 1, 160, 3);
    pairs.SetControlPoint(3, 0, 0, 503);
    pairs.SetControlPoint(4, 1, 160, 503);
    const FrontierTestLines lines = FrontierTestTrace(pairs, 0);
    ASSERT_EQ(lines.chains.size(), 1u);
    bool loop = true;
    const std::vector<int32_t> chain = FrontierTestWalk(lines.nodes, lines.chains[0], &loop);
    EXPECT_EQ(lines.stats.runs, 2u);
    EXPECT_LT(lines.stats.segments, chain.size() - 1);
    // Every emitted vertex on the line carries its node's alpha; the ones
    // at or below the band's low end are transparent, from its top opaque.
    uint32_t transparent = 0, opaque = 0;
    for (const MapFrontierVertex& v : lines.vertices) {
        if (v.v != 0)
            continue;
        const MapFrontierNode* node = nullptr;
        for (const MapFrontierNode& n : lines.nodes)
            if (n.x == v.x && n.y == v.y)
                node = &n;
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(v.color >> 24, pairs.Alpha(node->other));
        transparent += node->other <= 0.17f;
        opaque += node->other >= 0.18f;
        EXPECT_EQ(v.color & 0xFFFFFF, 0xFFFFFFu);
    }
    EXPECT_GT(transparent, 0u);  // each run starts and ends on a transparent node
    EXPECT_GT(opaque, 0u);
}

TEST(MapFrontierField, ALoopClosesOnItself) {
    // One point of faction 1 ringed by four of faction 0.
    CMapFrontierField field = FrontierTestField(0, 0);
    field.SetControlPoint(1, 1, 3, 7);
    field.SetControlPoint(2, 0, 603, 7);
    field.SetControlPoint(3, 0, -597, 7);
    field.SetControlPoint(4, 0, 3, 607);
    field.SetControlPoint(5, 0, 3, -593);
    const FrontierTestLines lines = FrontierTestTrace(field, 1);
    ASSERT_EQ(lines.chains.size(), 1u);
    bool loop = false;
    const std::vector<int32_t> chain = FrontierTestWalk(lines.nodes, lines.chains[0], &loop);
    EXPECT_TRUE(loop);
    EXPECT_EQ(chain.size(), lines.nodes.size());
    // Every node's segment is drawn, the closing one too: the strip ends
    // where it began.
    EXPECT_EQ(lines.stats.segments, chain.size());
    ASSERT_GE(lines.vertices.size(), 4u);
    const MapFrontierVertex& first = lines.vertices[1];
    const MapFrontierVertex& last = lines.vertices.back();
    EXPECT_EQ(first.x, last.x);
    EXPECT_EQ(first.y, last.y);
    EXPECT_EQ(first.v, 0);
    // The loop surrounds the faction-1 point at one distance (146.5).
    for (const MapFrontierNode& n : lines.nodes)
        EXPECT_NEAR(std::hypot(n.x - 3, n.y - 7), 146.5f, 1.0f);
}

TEST(MapFrontierField, ZeroGradientsEndTheStripInsteadOfBreakingIt) {
    const CMapFrontierField field = FrontierTestField(0, 0);
    // a and b have no gradient; c and d do. All with influence to show.
    std::vector<MapFrontierNode> nodes(4);
    const float xs[4] = {0, 10, 20, 30};
    for (int i = 0; i < 4; ++i) {
        nodes[i].x = xs[i];
        nodes[i].prev = i - 1;
        nodes[i].next = i < 3 ? i + 1 : -1;
        nodes[i].other = 1;
        nodes[i].gy = i >= 2 ? 1.0f : 0.0f;
    }
    std::vector<MapFrontierVertex> vertices;
    std::vector<uint16_t> indices;
    MapFrontierStripStats stats;
    field.BuildStrips(nodes, {0}, 1, &vertices, &indices, &stats);
    EXPECT_EQ(stats.segments, 2u);  // (b, c) is half as wide, (c, d) whole
    EXPECT_EQ(stats.runs, 1u);
    for (const MapFrontierVertex& v : vertices) {
        EXPECT_TRUE(std::isfinite(v.u));
        EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y));
    }
    // Only zero gradients: nothing drawn, nothing non-finite.
    for (MapFrontierNode& n : nodes)
        n.gy = 0;
    vertices.clear();
    indices.clear();
    field.BuildStrips(nodes, {0}, 1, &vertices, &indices, &stats);
    EXPECT_TRUE(vertices.empty());
    EXPECT_EQ(stats.segments, 0u);
}

TEST(MapFrontierField, SettingsAndPointsChangeOnlyBeyondTheirTolerances) {
    CMapFrontierField field = FrontierTestField();
    struct Falloff {
        float half, start, end, bias;
        bool changes;
    };
    const Falloff falloffs[] = {
        {20, 500, 1000, 0, false},         {20, 500.009f, 1000.009f, 0.00009f, false},
        {20, 500.02f, 1000, 0, true},      {20, 500, 1000, 0.0002f, true},
        {10, 500, 1000, 0.0002f, true},    {10.0004f, 500, 1000, 0.0002f, false},
    };
    for (const Falloff& f : falloffs)
        EXPECT_EQ(field.SetFalloff(f.half, f.start, f.end, f.bias), f.changes) << f.half << " " << f.start;
    EXPECT_ASSERTS(field.SetFalloff(20, 1000, 1000, 0), "falloffStartDistance < falloffEndDistance");

    EXPECT_TRUE(field.SetControlPoint(7, 0, 100, 200));
    EXPECT_FALSE(field.SetControlPoint(7, 0, 100.0005f, 199.9995f));
    EXPECT_TRUE(field.SetControlPoint(7, 0, 100.002f, 200));
    EXPECT_TRUE(field.SetControlPoint(7, 1, 100.002f, 200));
    EXPECT_EQ(field.ControlPointCount(), 1u);
    EXPECT_TRUE(field.RemoveControlPoint(7));
    EXPECT_FALSE(field.RemoveControlPoint(7));
    EXPECT_ASSERTS(field.SetControlPoint(8, 0, NAN, 0), "!isnan(controlPoint->position.x)");
}

TEST(MapFrontierField, ARasterOfNoSizeIsLoggedAndEmpty) {
    CMapFrontierField field = FrontierTestField();
    field.SetControlPoint(1, 0, INFINITY, 0);
    vhtest::LogCapture log;
    const MapFrontierRaster raster = field.RasterBounds();
    EXPECT_EQ(log.Count(0, L"NaN from CalculateRasterBounds"), 1u);
    EXPECT_EQ(raster.columns, 0u);
    std::vector<MapFrontierNode> nodes;
    std::vector<int32_t> chains;
    field.Contour(0, raster, &nodes, &chains);
    EXPECT_TRUE(nodes.empty());
}

}  // namespace
