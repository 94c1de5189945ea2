// The ground cover's level windows around the camera, their visible lists
// and fading, the cluster fade and the packing of the part textures.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/map/mapstandin.h"
#include "engine/map/zones/zones_int.h"
#include "testsupport/fakegr.h"
#include "testsupport/logcapture.h"
#include "testsupport/vh_test.h"

namespace {

struct ZonedrawZonesDeleter {
    void operator()(Zones* zones) const { ZonesDestroy(zones); }
};
using ZonedrawZonesPtr = std::unique_ptr<Zones, ZonedrawZonesDeleter>;

MapParams ZonedrawParams(float x0, float y0, float x1, float y1) {
    MapParams params = {};
    params.x0 = x0;
    params.y0 = y0;
    params.x1 = x1;
    params.y1 = y1;
    return params;
}

// A large map: no window reaches its edges near the origin.
const MapParams kLarge = ZonedrawParams(-98304, -98304, 98304, 98304);

std::vector<int32_t> Active(const Zones* zones, uint32_t level) {
    const int32_t* a = zones->levels[level].active;
    return {a[0], a[1], a[2], a[3]};
}

// The camera at the centre of 96-unit cell (vx, vy).
MathVec3 ZonedrawCell(int32_t vx, int32_t vy) {
    return {vx * 96.0f + 48.0f, vy * 96.0f + 48.0f, -300.0f};
}

class ZoneDrawTest : public testing::Test {
protected:
    void SetUp() override {
        vhtest::FakeGrReset();
        ZonesSetQuality(1);
        MapStandInSetVisGrid(nullptr);
    }
    void TearDown() override { ZonesSetQuality(1); }
};

TEST_F(ZoneDrawTest, WindowSizesFollowTheQuality) {
    ZonedrawZonesPtr normal(ZonesCreate(&kLarge, 0));
    EXPECT_EQ(normal->levels[0].width, 48u);
    EXPECT_EQ(normal->levels[0].height, 48u);
    EXPECT_EQ(ZoneLevelDrawRadius(normal.get(), 2), 7296.0f);
    EXPECT_EQ(ZoneLayerDistance(2, 0, 1), 6796.0f);
    ZonesSetQuality(2);
    ZonedrawZonesPtr boosted(ZonesCreate(&kLarge, 0));
    EXPECT_EQ(boosted->levels[0].width, 168u);
}

// The first update jumps from outside the map and centres every level; a
// move inside one cell only marks the lists stale; a move of one cell
// scrolls only the levels whose shifted cell changed; a move of 40 cells
// centres every level again.
TEST_F(ZoneDrawTest, WindowsScrollWithTheCamera) {
    ZonedrawZonesPtr zones(ZonesCreate(&kLarge, 0));
    Zones* z = zones.get();
    EXPECT_TRUE(z->propsInvalid);
    auto centred = [&](int32_t vx, int32_t vy) {
        for (uint32_t level = 0; level < ZONE_LEVEL_COUNT; ++level) {
            const int32_t n = (int32_t)ZoneLevelHalfWidth(level, 1);
            const int32_t cx = level ? vx >> level : vx & ~3, cy = level ? vy >> level : vy & ~3;
            EXPECT_EQ(Active(z, level), (std::vector<int32_t>{cx - n, cy - n, cx + n, cy + n})) << "level " << level;
        }
    };
    ZonesUpdate(z, ZonedrawCell(9, 9), {0, 0, 0});
    EXPECT_FALSE(z->propsInvalid);
    centred(9, 9);

    std::vector<std::vector<int32_t>> before;
    for (uint32_t level = 0; level < ZONE_LEVEL_COUNT; ++level)
        before.push_back(Active(z, level));
    MathVec3 inside = ZonedrawCell(9, 9);
    inside.x += 40;
    ZonesUpdate(z, inside, {0, 0, 0});
    for (uint32_t level = 0; level < ZONE_LEVEL_COUNT; ++level)
        EXPECT_EQ(Active(z, level), before[level]) << "level " << level;
    EXPECT_FALSE(z->propsInvalid);

    // 9 -> 10: only level 1 (4 -> 5) changes its cell.
    ZonesUpdate(z, ZonedrawCell(10, 9), {0, 0, 0});
    for (uint32_t level = 0; level < ZONE_LEVEL_COUNT; ++level) {
        std::vector<int32_t> expect = before[level];
        if (level == 1) {
            ++expect[0];
            ++expect[2];
        }
        EXPECT_EQ(Active(z, level), expect) << "level " << level;
    }
    ZonesUpdate(z, ZonedrawCell(50, 9), {0, 0, 0});
    centred(50, 9);
    ZonesUpdate(z, ZonedrawCell(-500, 600), {0, 0, 0});
    centred(-500, 600);
}

// A cell's props stay addressed through the ring while the window moves.
TEST_F(ZoneDrawTest, StoredPropsFollowTheRing) {
    ZonedrawZonesPtr zones(ZonesCreate(&kLarge, 0));
    Zones* z = zones.get();
    ZonesUpdate(z, ZonedrawCell(0, 0), {0, 0, 0});
    ZoneProp props[2] = {};
    props[0].level = props[1].level = 2;
    props[0].position = {1, 2, 3};
    props[1].position = {4, 5, 6};
    ZoneLevelStoreProps(z, 2, 5, -7, 2, 0x3, props);
    for (int32_t step = 1; step < 8; ++step) {
        ZonesUpdate(z, ZonedrawCell(step * 4, -step * 4), {0, 0, 0});
        uint32_t count, mask;
        const ZoneProp* first;
        ZoneLevelGetProps(z, 2, 5, -7, &count, &first, &mask);
        ASSERT_EQ(count, 2u) << "step " << step;
        EXPECT_EQ(mask, 0x3u);
        EXPECT_EQ(first[1].position.x, 4.0f);
    }
    // Far away the cell leaves the window and is freed.
    ZonesUpdate(z, ZonedrawCell(2000, 0), {0, 0, 0});
    uint32_t count, mask;
    const ZoneProp* first;
    ZoneLevelGetProps(z, 2, 5, -7, &count, &first, &mask);
    EXPECT_EQ(count, 0u);
}

TEST_F(ZoneDrawTest, RenderingNeedsAnUpdateFirst) {
    ZonedrawZonesPtr zones(ZonesCreate(&kLarge, 0));
    TArray<HGrModel> models;
    EXPECT_ASSERTS(ZonesRender(zones.get(), 0, 0.1f, 1, 1, &models), "!m_propsInvalid");
    ZonesUpdate(zones.get(), ZonedrawCell(0, 0), {0, 0, 0});
    ZonesRender(zones.get(), 0, 0.1f, 1, 1, &models);
    EXPECT_EQ(models.Count(), 0u);
    // ZonesGetPlacements leaves the lists stale again.
    TArray<ZonePlacement> placements;
    ZonesGetPlacements(zones.get(), 1, false, &placements);
    EXPECT_ASSERTS(ZonesRender(zones.get(), 0, 0.1f, 1, 2, &models), "!m_propsInvalid");
}

// Distance fading of a level-2 prop at quality 1: drawn within 7296 units,
// opaque within its fade start of 6796.
TEST_F(ZoneDrawTest, DistanceOpacity) {
    struct Case {
        float d, opacity;
    } cases[] = {{0, 1}, {6796, 1}, {7046, 0.5f}, {7200, 96.0f / 500.0f}, {7296, 0}, {9000, 0}};
    for (const Case& c : cases)
        EXPECT_NEAR(ZonePropDistanceOpacity(c.d, 6796, 7296), c.opacity, 1e-5f) << c.d;
}

// A prop drawn in view 1 and then in view 0 of one frame advances once.
TEST_F(ZoneDrawTest, OneAdvancePerFrame) {
    ZonedrawZonesPtr zones(ZonesCreate(&kLarge, 0));
    Zones* z = zones.get();
    ZonesUpdate(z, ZonedrawCell(0, 0), {0, 0, 0});
    ZoneLayer layer = {};
    layer.distance = 6796;
    float fileDistance = 0;
    ZoneModelInfo* models[1] = {nullptr};
    layer.fileDistance = &fileDistance;
    layer.models = models;
    ZoneProp prop = {};
    prop.level = 2;
    prop.layer = &layer;
    prop.opacity = 1;
    prop.timer = 1.5f;
    prop.lastFrame = 0xFFFFFFFF;
    const float position[3] = {0, 0, 0};
    prop.model = ModelCreate(L"zone_missing.mdl", position, 0, nullptr);
    ASSERT_NE(prop.model, nullptr);
    struct Case {
        float d;
        bool drawn;
    } cases[] = {{100, true}, {7200, true}, {7296, false}, {9000, false}};
    uint32_t frame = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.d);
        prop.position = {ZonedrawCell(0, 0).x + c.d, ZonedrawCell(0, 0).y, 0};
        ++frame;
        TArray<HGrModel> list;
        z->visibleProps[0].assign(1, &prop);
        z->visibleProps[1].assign(1, &prop);
        uint32_t k = frame;
        EXPECT_GT(ZonePropStep(&prop, frame, 0.1f, &k), 0.0f);
        ZonesRender(z, 1, 0.1f, 1, frame, &list);  // the reflection: no distance test
        EXPECT_EQ(prop.lastFrame, frame);
        k = frame;
        EXPECT_EQ(ZonePropStep(&prop, frame, 0.1f, &k), 0.0f);  // view 0 of the same frame: no advance
        prop.lastFrame = frame - 1;
        ZonesRender(z, 0, 0.1f, 1, frame, &list);
        EXPECT_EQ(prop.lastFrame == frame, c.drawn);
        if (c.drawn && c.d > 6796) {
            EXPECT_NEAR(prop.opacity, (7296 - c.d) / 500, 0.02f);  // d by the table root
        }
        for (unsigned i = 0; i < list.Count(); ++i)
            HandleClose(list[i]);
    }
    z->visibleProps[0].clear();
    z->visibleProps[1].clear();
    HandleClose(prop.model);
}

// A prop that hides the target for 1.5 s fades to 0.2 within 0.4 s more;
// once clear it returns after 0.5 s plus 0.2 s.
TEST_F(ZoneDrawTest, SeeThroughTimeline) {
    const float e = 1.0f / 64;
    float o = 1, t = 1.5f, time = 0;
    while (o > 0.2f && time < 10) {
        ZonePropFadeStep(&o, &t, true, e);
        time += e;
    }
    EXPECT_NEAR(time, 1.9f, 2 * e);
    EXPECT_FLOAT_EQ(o, 0.2f);
    float back = 0;
    while (o < 1 && back < 10) {
        ZonePropFadeStep(&o, &t, false, e);
        back += e;
    }
    EXPECT_NEAR(back, 0.7f, 2 * e);
    EXPECT_EQ(t, 1.5f);
}

// At quality 1, R = 2208: opaque within 1440, half at 1824, gone from 2208.
TEST_F(ZoneDrawTest, ClusterFade) {
    struct Case {
        float d;
        uint32_t quality;
        float alpha;
    } cases[] = {{0, 1, 1},      {1440, 1, 1},    {1824, 1, 0.5f}, {2207, 1, 1.0f / 768},
                 {2208, 1, 0},   {5000, 1, 0},    {7200, 2, 1},    {7584, 2, 0.5f}};
    for (const Case& c : cases)
        EXPECT_NEAR(ZoneClusterAlpha(c.d, c.quality), c.alpha, 1e-5f) << c.d << " q" << c.quality;
}

struct PackCase {
    std::vector<std::pair<uint32_t, uint32_t>> sizes;
    uint32_t width, height;
    std::vector<std::pair<int32_t, int32_t>> positions;
};

TEST_F(ZoneDrawTest, AtlasPacking) {
    const PackCase cases[] = {
        {{{64, 64}, {64, 64}, {64, 64}, {64, 64}}, 128, 128, {{0, 0}, {64, 0}, {0, 64}, {64, 64}}},
        {{{8, 8}}, 16, 8, {{0, 0}}},
        {{{300, 100}}, 16, 8, {{0, 0}}},
        // The split blocks come first; the leaves after them.
        {{{16, 8}, {32, 32}, {8, 8}}, 64, 32, {{0, 8}, {32, 0}, {0, 0}}},
        // 4 x 4 and 8 x 16 count as 8 x 8.
        {{{512, 512}, {4, 4}, {8, 16}}, 1024, 512, {{512, 0}, {0, 0}, {8, 0}}},
    };
    for (const PackCase& c : cases) {
        std::vector<ZoneAtlasItem> items;
        for (const auto& size : c.sizes)
            items.push_back({size.first, size.second, -1, -1});
        uint32_t w = 0, h = 0;
        ZoneAtlasPack(&items, &w, &h);
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
        for (size_t i = 0; i < items.size(); ++i) {
            EXPECT_EQ(items[i].x, c.positions[i].first) << "texture " << i << " of " << c.sizes.size();
            EXPECT_EQ(items[i].y, c.positions[i].second) << "texture " << i << " of " << c.sizes.size();
        }
    }
    EXPECT_EQ(ZoneAtlasClass(300, 100), 0u);
    EXPECT_EQ(ZoneAtlasClass(64, 64), 6u);
    EXPECT_EQ(ZoneAtlasClass(16, 32), 0u);
    EXPECT_EQ(ZoneAtlasClass(1024, 512), 0u);
}

TEST_F(ZoneDrawTest, AtlasOverflowPlacesEverythingAtTheOrigin) {
    vhtest::LogCapture log;
    std::vector<ZoneAtlasItem> items(33, ZoneAtlasItem{512, 512, -1, -1});
    uint32_t w = 0, h = 0;
    ZoneAtlasPack(&items, &w, &h);
    EXPECT_EQ(w, 2048u);
    EXPECT_EQ(h, 2048u);
    for (const ZoneAtlasItem& item : items)
        EXPECT_TRUE(item.x == 0 && item.y == 0);
    EXPECT_EQ(log.Count(LOG_DIAGNOSTIC, L"Maximum groundcover texture budget exceeded"), 1u);
}

// A texture that counts as 8 x 8 gives only its 8 x 8 corner to its slot:
// the whole of a 300 x 100 texture would cover its neighbours' texels.
TEST_F(ZoneDrawTest, AnOddTextureFillsOnlyItsSlot) {
    std::vector<ZoneAtlasItem> items = {{300, 100, 0, 0}, {8, 8, 0, 0}, {16, 8, 0, 0}};
    uint32_t w, h;
    ZoneAtlasPack(&items, &w, &h);
    const uint32_t dims[2] = {w, h};
    HGrTexture atlas = GrTextureCreateEmpty(17, dims, 0, 0x40);
    std::vector<HGrTexture> textures;
    for (size_t i = 0; i < items.size(); ++i) {
        const uint32_t size[2] = {items[i].width, items[i].height};
        textures.push_back(GrTextureCreateEmpty(0, size, 1, 0));
    }
    vhtest::FakeGrReset();
    ZoneAtlasCopy(atlas, items, textures.data());
    // Every written rectangle inside the atlas and apart from the others.
    struct Written {
        int32_t x0, y0, x1, y1;
    };
    std::vector<Written> written;
    for (size_t i = 0; i < items.size(); ++i) {
        uint32_t cw, ch;
        ZoneAtlasSourceSize(items[i].width, items[i].height, &cw, &ch);
        written.push_back({items[i].x, items[i].y, items[i].x + (int32_t)cw, items[i].y + (int32_t)ch});
    }
    for (size_t i = 0; i < written.size(); ++i) {
        EXPECT_TRUE(written[i].x1 <= (int32_t)w && written[i].y1 <= (int32_t)h) << i;
        for (size_t j = i + 1; j < written.size(); ++j) {
            const bool apart = written[i].x1 <= written[j].x0 || written[j].x1 <= written[i].x0 ||
                               written[i].y1 <= written[j].y0 || written[j].y1 <= written[i].y0;
            EXPECT_TRUE(apart) << i << " and " << j;
        }
    }
    const std::string odd = "GrTextureBlt(" + std::to_string(items[0].x) + ", " + std::to_string(items[0].y) +
                            ", {0, 0, 8, 8}, 0, 0)";
    const std::vector<std::string>& calls = vhtest::FakeGrCalls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), odd), 1);
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                            [](const std::string& s) { return s.rfind("GrTextureCopy(", 0) == 0; }),
              2);
    for (HGrTexture texture : textures)
        HandleClose(texture);
    HandleClose(atlas);
}

// A 4 x 4 group of level-0 cells becomes one merged model of its props with
// a part: centred on the group, the mean height over its instances, the
// light-map offsets of its terrain chunk; a group without parts has none.
TEST_F(ZoneDrawTest, ClusterModelsOfLevelZeroGroups) {
    ZonedrawZonesPtr zones(ZonesCreate(&kLarge, 0));
    Zones* z = zones.get();
    ZonesUpdate(z, ZonedrawCell(0, 0), {0, 0, 0});
    const float quad[4][5] = {{0, 0, 0, 0, 0}, {1, 0, 0, 1, 0}, {1, 1, 0, 1, 1}, {0, 1, 0, 0, 1}};
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    z->partTable.assign(2, Zones::ZonePartEntry{});
    z->partTable[1].geoset = GrGeosetCreate(4, GR_VERTEX_XYZ_UV, quad, 6, indices, 0);
    z->partTable[1].texRows[0][0] = 0.5f;
    z->partTable[1].texRows[0][2] = 0.25f;
    z->partTable[1].texRows[1][1] = 0.5f;
    z->partTable[1].texRows[1][2] = 0.75f;
    const uint32_t op = 7, flags = 0x10080;
    const uint32_t dims[2] = {16, 16};
    HGrTexture atlas = GrTextureCreateEmpty(17, dims, 0, 0x40);
    z->clusterMaterial = GrMaterialCreate(1, &atlas, &op, &flags, nullptr, nullptr, 0, 10);
    HandleClose(atlas);

    ZoneProp props[3] = {};
    for (ZoneProp& prop : props) {
        prop.forward = {0, 1, 0};
        prop.up = {0, 0, -1};
    }
    props[0].part = 1;
    props[0].position = {10, 20, -4};
    props[1].part = 0;  // no part: no instance
    props[1].position = {30, 40, -8};
    props[2].part = 1;
    props[2].position = {300, 310, -6};
    ZoneLevelStoreProps(z, 0, 0, 0, 2, 0x3, props);
    ZoneLevelStoreProps(z, 0, 3, 3, 1, 0x1, props + 2);
    ZoneLevelStoreProps(z, 0, 4, 0, 1, 0x1, props + 1);

    vhtest::FakeGrReset();
    const int32_t window[4] = {0, 0, 8, 4};
    ZoneGridBuildClusters(z, window);
    ZoneCluster* built = ZoneGridClusterAt(z, 0, 0);
    ASSERT_TRUE(built && built->model);
    EXPECT_EQ(built->centre[0], 192.0f);
    EXPECT_EQ(built->centre[1], 192.0f);
    EXPECT_EQ(built->height, (-4.0f - 8.0f - 6.0f) / 2.0f);
    // Level-0 bounds of this map: -1024 .. 1024 cells; chunk column 32,
    // chunk row 31 from the high-y edge.
    EXPECT_EQ(built->lightOffset[0], -96.0f * 1024.0f);
    EXPECT_EQ(built->lightOffset[1], -96.0f * 992.0f);
    EXPECT_EQ(built->alpha, 255u);
    const std::vector<std::string> expect = {
        "GrModelCreateMerged(2, 0x0; 10 20 -4, 300 310 -6,; 0.25 0.75, 0.25 0.75,) " +
            vhtest::FakeGrModelName(built->model)};
    std::vector<std::string> merged;
    for (const std::string& call : vhtest::FakeGrCalls())
        if (call.rfind("GrModelCreateMerged", 0) == 0)
            merged.push_back(call);
    EXPECT_EQ(merged, expect);
    ZoneCluster* empty = ZoneGridClusterAt(z, 4, 0);
    ASSERT_TRUE(empty);
    EXPECT_FALSE(empty->model);

    // Freeing the group's cells closes the model.
    const int32_t group[4] = {0, 0, 4, 4};
    ZoneGridFreeClusters(z, group);
    EXPECT_FALSE(ZoneGridClusterAt(z, 0, 0)->model);
    HandleClose(z->partTable[1].geoset);
    z->partTable[1].geoset = nullptr;
}

// The cluster material by the device's capability word, whether the chunk
// has a light texture and whether the instances are lit: the built-in file
// without pixel programs, the program material while the zone set allows
// programs (the vertex program only for lit instances on a device with
// vertex programs), else the one-layer atlas material.
TEST_F(ZoneDrawTest, ClusterMaterialFollowsTheDevice) {
    enum Kind { ONE_LAYER, FILE_LIT, FILE_UNLIT, FILE_LIT_DOUBLED, PROGRAM };
    struct Case {
        const char* what;
        uint32_t caps;
        bool light, lit, doubled, valid;
        Kind kind;
        uint8_t flags;   // the cluster's flags after (the one-layer material clears
                         // only the multitextured bit; the lit bit comes from the parts)
        bool vertex;     // a vertex program was made
        uint8_t programs;  // the zone set's program state after
    };
    const uint32_t two = 0x808000;
    const Case cases[] = {
        {"no programs, lit", two, true, true, false, false, FILE_LIT, 3, false, ZONE_PROGRAMS_UNTRIED},
        {"no programs, unlit", two, true, false, false, false, FILE_UNLIT, 2, false, ZONE_PROGRAMS_UNTRIED},
        {"no programs, doubled light", two, true, true, true, false, FILE_LIT_DOUBLED, 3, false,
         ZONE_PROGRAMS_UNTRIED},
        {"no light texture", two, false, true, false, false, ONE_LAYER, 1, false, ZONE_PROGRAMS_UNTRIED},
        {"one stage bit missing", 0x800000, true, true, false, false, ONE_LAYER, 1, false, ZONE_PROGRAMS_UNTRIED},
        {"programs accepted, lit", two | 0x200, true, true, false, true, PROGRAM, 3, true, ZONE_PROGRAMS_ACCEPTED},
        {"programs accepted, unlit", two | 0x200, true, false, false, true, PROGRAM, 2, false,
         ZONE_PROGRAMS_ACCEPTED},
        {"programs refused", two | 0x200, true, true, false, false, ONE_LAYER, 1, true, ZONE_PROGRAMS_REFUSED},
        {"programs without a light texture", two | 0x200, false, true, false, true, ONE_LAYER, 1, false,
         ZONE_PROGRAMS_UNTRIED},
    };
    const uint32_t dims[2] = {16, 16};
    for (const Case& c : cases) {
        ZonedrawZonesPtr zones(ZonesCreate(&kLarge, c.doubled ? 0x20 : 0));
        Zones* z = zones.get();
        z->atlas = GrTextureCreateEmpty(17, dims, 0, 0x40);
        const uint32_t op = 7, flags = 0x10080;
        z->clusterMaterial = GrMaterialCreate(1, &z->atlas, &op, &flags, nullptr, nullptr, 0, 10);
        HGrTexture light = c.light ? GrTextureCreateEmpty(17, dims, 0, 0) : nullptr;
        vhtest::FakeGrReset();
        vhtest::FakeGrSetMaterialsValid(c.valid);
        ZoneCluster cluster = {};
        cluster.flags = CLUSTER_FLAG_MULTITEXTURED | (c.lit ? CLUSTER_FLAG_LIT : 0);
        HGrMaterial material = ZoneClusterMaterial(z, light, &cluster, c.lit, c.caps);
        ASSERT_TRUE(material) << c.what;
        const std::vector<std::string>& calls = vhtest::FakeGrCalls();
        auto made = [&](const std::string& call) { return std::count(calls.begin(), calls.end(), call); };
        uint32_t bytes;
        switch (c.kind) {
            case ONE_LAYER:
                EXPECT_EQ(vhtest::FakeGrMaterialObject(material), vhtest::FakeGrMaterialObject(z->clusterMaterial))
                    << c.what;
                break;
            case FILE_LIT:
            case FILE_UNLIT:
            case FILE_LIT_DOUBLED:
                EXPECT_EQ(made("GrMaterialCreateFromData()"), 1) << c.what;
                EXPECT_EQ(vhtest::FakeGrLastMaterialImage(),
                          ZoneClusterImage(c.kind != FILE_UNLIT, c.kind == FILE_LIT_DOUBLED, &bytes))
                    << c.what;
                break;
            case PROGRAM:
                EXPECT_EQ(made("GrMaterialCreateWithProgram()"), 1) << c.what;
                break;
        }
        EXPECT_EQ(cluster.flags, c.flags) << c.what;
        EXPECT_EQ(z->clusterPrograms, c.programs) << c.what;
        const auto programs = std::count_if(calls.begin(), calls.end(), [](const std::string& call) {
            return call.rfind("GrMaterialProgramCreate(", 0) == 0;
        });
        EXPECT_EQ(programs, c.kind == PROGRAM || c.programs == ZONE_PROGRAMS_REFUSED ? (c.vertex ? 2 : 1) : 0)
            << c.what;
        // Accepting the programs sets the sway program's constants once.
        const auto constants = std::count_if(calls.begin(), calls.end(), [](const std::string& call) {
            return call.rfind("GrDeviceSetConstant(", 0) == 0;
        });
        EXPECT_EQ(constants, c.programs == ZONE_PROGRAMS_ACCEPTED ? 4 : 0) << c.what;
        HandleClose(material);
        if (c.kind == PROGRAM || c.programs == ZONE_PROGRAMS_REFUSED) {
            // The next cluster: no new validation after an acceptance, no
            // program after a refusal (a refused device answers true now).
            vhtest::FakeGrReset();
            vhtest::FakeGrSetMaterialsValid(true);
            ZoneCluster next = {};
            material = ZoneClusterMaterial(z, light, &next, c.lit, c.caps);
            const bool program = std::count(vhtest::FakeGrCalls().begin(), vhtest::FakeGrCalls().end(),
                                            std::string("GrMaterialCreateWithProgram()")) == 1;
            EXPECT_EQ(program, c.kind == PROGRAM) << c.what;
            EXPECT_EQ(z->clusterPrograms, c.programs) << c.what;
            EXPECT_EQ(std::count_if(vhtest::FakeGrCalls().begin(), vhtest::FakeGrCalls().end(),
                                    [](const std::string& call) {
                                        return call.rfind("GrDeviceSetConstant(", 0) == 0;
                                    }),
                      0)
                << c.what;
            HandleClose(material);
        }
        HandleCloseSafe(light);
    }
}

// The light-map transform of a multitextured cluster: world units over 3072
// with y flipped, from the chunk's offsets, stored as the model's texture
// transform 0 and the stack's level left again; a one-layer cluster has none
// (fatal).
TEST_F(ZoneDrawTest, ClusterLightMapTransform) {
    const float quad[4][5] = {{0, 0, 0, 0, 0}, {1, 0, 0, 1, 0}, {1, 1, 0, 1, 1}, {0, 1, 0, 0, 1}};
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    HGrGeoset geoset = GrGeosetCreate(4, GR_VERTEX_XYZ_UV, quad, 6, indices, 0);
    const GrColor white{0xFFFFFFFFu};
    HGrMaterial material = GrBuildMaterialColor(&white, 0, 0);
    HGrModel model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
    ZoneCluster cluster = {};
    cluster.model = model;
    cluster.lightOffset[0] = -98304.0f;
    cluster.lightOffset[1] = -95232.0f;
    cluster.flags = CLUSTER_FLAG_MULTITEXTURED;
    vhtest::FakeGrReset();
    ZoneClusterSetTexTransform(&cluster);
    const MathVec3 scale = vhtest::FakeGrScale(GR_TRANSFORM_TEXTURE);
    EXPECT_FLOAT_EQ(scale.x, 1.0f / 3072.0f);
    EXPECT_FLOAT_EQ(scale.y, -1.0f / 3072.0f);
    EXPECT_FLOAT_EQ(scale.z, 1.0f);
    const MathVec3 offset = vhtest::FakeGrTranslation(GR_TRANSFORM_TEXTURE);
    EXPECT_EQ(offset.x, -98304.0f);
    EXPECT_EQ(offset.y, -95232.0f);
    std::vector<std::string> stack;
    for (const std::string& call : vhtest::FakeGrCalls())
        if (call.rfind("GrTransformP", 0) == 0 || call.rfind("GrModelSetTextureTransform", 0) == 0)
            stack.push_back(call.substr(0, call.find(',')));
    const std::vector<std::string> expect = {"GrTransformPush(3)",
                                             "GrModelSetTextureTransform(" + vhtest::FakeGrModelName(model),
                                             "GrTransformPop(3"};
    EXPECT_EQ(stack, expect);
    cluster.flags = CLUSTER_FLAG_LIT;
    EXPECT_ASSERTS(ZoneClusterSetTexTransform(&cluster), "cluster->flags & CLUSTER_FLAG_MULTITEXTURED");
    HandleClose(model);
    HandleClose(material);
    HandleClose(geoset);
}

}  // namespace
