// The minimap texture: the window around the centre, filled from the
// world's chunk images block by block, only the entering strips on a move,
// the default image past the map and for chunks that cannot serve, the
// map's own image repeated, and the four-entry chunk cache.
#include <cmath>
#include <cstring>
#include <limits>

#include "game/ui/game/compass/cp_test.h"
#include "testsupport/logcapture.h"
#include "testsupport/vh_test.h"

namespace {

using cptest::CpBlock;
using cptest::CpTexBlock;
using cptest::World;

// A map of 200 x 200 texels whose chunk-image rectangle starts at world
// texel (100, 300).
class CompassMapTest : public ::testing::Test {
protected:
    void SetUp() override {
        World() = cptest::CpWorld{};
        World().mapRect[0] = 0;
        World().mapRect[1] = 0;
        World().mapRect[2] = 96 * 200;
        World().mapRect[3] = 96 * 200;
        const uint32_t rect[4] = {100, 300, 300, 500};
        std::memcpy(World().chunkRect, rect, sizeof rect);
    }

    // The centre at map texel (tx, ty).
    static MathVec2 At(float tx, float ty) { return {tx * 96.0f, 96.0f * 200 - ty * 96.0f}; }

    // What the texture should show at map texel (x, y).
    CpBlock Expected(int32_t x, int32_t y) const {
        const int32_t wt = static_cast<int32_t>((World().mapRect[2] - World().mapRect[0]) / 96);
        const int32_t ht = static_cast<int32_t>((World().mapRect[3] - World().mapRect[1]) / 96);
        const bool inMap = x >= 0 && y >= 0 && x < wt && y < ht;
        if (inMap && World().ownImage == 0) {
            const uint32_t wx = x + World().chunkRect[0], wy = y + World().chunkRect[1];
            const bool missing = World().missingChunks.count({wx / 512, wy / 512}) ||
                                 World().oddSizeChunks.count({wx / 512, wy / 512});
            if (!missing)
                return {cptest::CP_TAG_WORLD, static_cast<uint16_t>(wx / 4), static_cast<uint16_t>(wy / 4), 0};
        }
        if (inMap && World().ownImage != 0 && World().ownW != 0)
            return {cptest::CP_TAG_OWN, static_cast<uint16_t>(x % World().ownW / 4),
                    static_cast<uint16_t>(y % World().ownH / 4), 0};
        const int32_t bx = ((x / 4) % 2 + 2) % 2, by = ((y / 4) % 2 + 2) % 2;
        return {cptest::CP_TAG_DEFAULT, static_cast<uint16_t>(bx), static_cast<uint16_t>(by), 0};
    }

    void ExpectWindow(const CompassMap& map) {
        const CompassTexRect w = map.Window();
        int wrong = 0;
        for (int32_t y = w.y0; y < w.y1; y += 4) {
            for (int32_t x = w.x0; x < w.x1; x += 4) {
                const CpBlock got = CpTexBlock(map.Bits(), x, y);
                const CpBlock want = Expected(x, y);
                if (std::memcmp(&got, &want, 8) != 0 && ++wrong <= 4)
                    ADD_FAILURE() << "texel " << x << "," << y << ": tag " << std::hex << got.tag << " block "
                                  << std::dec << got.bx << "," << got.by << ", want tag " << std::hex << want.tag
                                  << " block " << std::dec << want.bx << "," << want.by;
            }
        }
        EXPECT_EQ(wrong, 0);
    }
};

TEST_F(CompassMapTest, FirstUpdateFillsTheWholeWindow) {
    CompassMap map(cptest::Fake());
    ASSERT_TRUE(map.Refresh(At(100, 100)));
    const CompassTexRect w = map.Window();
    EXPECT_EQ(w.x0, 32);
    EXPECT_EQ(w.y0, 32);
    EXPECT_EQ(w.x1, 160);
    EXPECT_EQ(w.y1, 160);
    EXPECT_EQ(map.BlocksCopied(), 32u * 32u);
    ASSERT_EQ(World().textures.size(), 1u);
    EXPECT_EQ(World().textures[0], map.Bits());
    EXPECT_EQ(map.Bits().size(), 8192u);
    ExpectWindow(map);
}

TEST_F(CompassMapTest, StandingStillOrMovingInsideTheMarginMakesNoTexture) {
    CompassMap map(cptest::Fake());
    ASSERT_TRUE(map.Refresh(At(100, 100)));
    const uint32_t copied = map.BlocksCopied();
    // The needed window is {53..147} rounded out to {32..160}: up to
    // 12 texels of room on the right.
    for (const MathVec2 c : {At(100, 100), At(100, 100), At(105, 101), At(112.5f, 98)}) {
        EXPECT_FALSE(map.Refresh(c));
    }
    EXPECT_EQ(World().textures.size(), 1u);
    EXPECT_EQ(map.BlocksCopied(), copied);
    EXPECT_EQ(map.UpdateCount(), 1u);
}

TEST_F(CompassMapTest, CrossingABoundaryCopiesOnlyTheEnteringStrips) {
    struct Step {
        float tx, ty;
        uint32_t blocks;  // copied by this step
    };
    const Step steps[] = {
        {100, 100, 32 * 32},
        {114, 100, 8 * 32},           // one column strip of 32 texels
        {114, 70, 8 * 32},            // one row strip upward
        // Down and right: the rows below over the whole width (24 x 32
        // blocks), then the column beside the kept rows (8 x 8).
        {150, 150, 24 * 32 + 8 * 8},
        {150, 150, 0},
    };
    CompassMap map(cptest::Fake());
    uint32_t before = 0;
    size_t textures = 0;
    for (const Step& s : steps) {
        const bool changed = map.Refresh(At(s.tx, s.ty));
        EXPECT_EQ(changed, s.blocks != 0) << s.tx << "," << s.ty;
        textures += changed ? 1 : 0;
        EXPECT_EQ(map.BlocksCopied() - before, s.blocks) << s.tx << "," << s.ty;
        before = map.BlocksCopied();
        EXPECT_EQ(World().textures.size(), textures);
        ExpectWindow(map);
    }
}

TEST_F(CompassMapTest, ACentreThatIsNoWorldPointKeepsTheWindow) {
    CompassMap map(cptest::Fake());
    ASSERT_TRUE(map.Refresh(At(100, 100)));
    const float inf = std::numeric_limits<float>::infinity();
    const MathVec2 bad[] = {{std::nanf(""), 0}, {0, std::nanf("")}, {inf, 0}, {0, -inf}, {3e9f, 0}, {0, -3e12f}};
    for (const MathVec2 c : bad)
        EXPECT_FALSE(map.Refresh(c)) << c.x << "," << c.y;
    EXPECT_EQ(map.Window().x0, 32);
    EXPECT_EQ(World().textures.size(), 1u);
}

TEST_F(CompassMapTest, PastTheMapEdgeTheDefaultImageShows) {
    CompassMap map(cptest::Fake());
    for (const MathVec2 c : {At(0, 0), At(-40, 10), At(199, 199), At(260, 100), At(100, -70)}) {
        map.Refresh(c);
        ExpectWindow(map);
    }
    // Negative windows round toward minus infinity.
    map.Refresh(At(-40, 10));
    EXPECT_EQ(map.Window().x0, -96);
    EXPECT_EQ(map.Window().y0, -64);
}

TEST_F(CompassMapTest, TheMapsOwnImageRepeatsAndTheChunksAreNotRead) {
    World().ownImage = 777;
    World().ownW = 64;
    World().ownH = 32;
    CompassMap map(cptest::Fake());
    map.Refresh(At(100, 100));
    ExpectWindow(map);
    map.Refresh(At(150, 40));
    ExpectWindow(map);
    // Loaded once, the default image before it; no chunk file.
    const std::vector<uint32_t> loads = {COMPASS_DEFAULT_IMAGE_FILE, 777};
    EXPECT_EQ(World().loads, loads);
}

TEST_F(CompassMapTest, MapsWithoutAPictureShowTheDefaultImage) {
    struct Case {
        const char* what;
        void (*setup)();
    };
    const Case cases[] = {
        {"own image does not load", [] { World().ownImage = 777; }},
        {"empty chunk rectangle", [] { World().chunkRect[2] = World().chunkRect[0]; }},
        {"outpost with an empty outpost rectangle", [] { World().outpost = true; }},
    };
    for (const Case& c : cases) {
        SetUp();
        c.setup();
        CompassMap map(cptest::Fake());
        map.Refresh(At(100, 100));
        const CompassTexRect w = map.Window();
        for (int32_t y = w.y0; y < w.y1; y += 4)
            for (int32_t x = w.x0; x < w.x1; x += 4)
                ASSERT_EQ(CpTexBlock(map.Bits(), x, y).tag, cptest::CP_TAG_DEFAULT) << c.what << " " << x << "," << y;
    }
}

TEST_F(CompassMapTest, AnOutpostReadsItsOwnRectangle) {
    World().outpost = true;
    const uint32_t rect[4] = {1000, 1024, 1200, 1224};
    std::memcpy(World().chunkRectOutpost, rect, sizeof rect);
    CompassMap map(cptest::Fake());
    map.Refresh(At(100, 100));
    const CpBlock b = CpTexBlock(map.Bits(), 40, 64);
    EXPECT_EQ(b.tag, cptest::CP_TAG_WORLD);
    EXPECT_EQ(b.bx, (1000 + 40) / 4);
    EXPECT_EQ(b.by, (1024 + 64) / 4);
}

TEST_F(CompassMapTest, ChunksThatCannotServeShowTheDefaultImage) {
    // Texels 100..300 x 300..500 of the world lie in chunk (0, 0); move the
    // map so that its window spans four chunks.
    const uint32_t rect[4] = {412, 412, 612, 612};
    std::memcpy(World().chunkRect, rect, sizeof rect);
    World().missingChunks.insert({1, 0});
    World().oddSizeChunks[{0, 1}] = 256;
    vhtest::LogCapture log;
    CompassMap map(cptest::Fake());
    map.Refresh(At(100, 100));
    ExpectWindow(map);
    EXPECT_EQ(log.Count(1, L"Compass: world minimap chunk 500100 is 256 x 256"), 1u);
    // Present chunks show the world; the absent ones the default.
    EXPECT_EQ(CpTexBlock(map.Bits(), 60, 60).tag, cptest::CP_TAG_WORLD);       // chunk (0, 0)
    EXPECT_EQ(CpTexBlock(map.Bits(), 120, 60).tag, cptest::CP_TAG_DEFAULT);    // chunk (1, 0)
    EXPECT_EQ(CpTexBlock(map.Bits(), 60, 120).tag, cptest::CP_TAG_DEFAULT);    // chunk (0, 1)
    EXPECT_EQ(CpTexBlock(map.Bits(), 120, 120).tag, cptest::CP_TAG_WORLD);     // chunk (1, 1)
}

TEST_F(CompassMapTest, TheChunkCacheEvictsTheLowestStamp) {
    // The window at map texel 100 reads world texels 412..540 (chunks 0 and
    // 1 both ways).
    const uint32_t rect[4] = {412, 412, 2412, 2412};
    std::memcpy(World().chunkRect, rect, sizeof rect);
    World().mapRect[2] = World().mapRect[3] = 96 * 2000;
    const auto at = [](float tx, float ty) { return MathVec2{tx * 96.0f, 96.0f * 2000 - ty * 96.0f}; };
    CompassMap map(cptest::Fake());
    map.Refresh(at(100, 100));
    struct Want {
        int32_t cx, cy;
        uint32_t stamp;
    };
    const auto expectCache = [&](const Want (&want)[4], const char* when) {
        for (uint32_t i = 0; i < 4; ++i) {
            int32_t cx, cy;
            uint32_t stamp;
            map.CacheEntry(i, &cx, &cy, &stamp);
            EXPECT_EQ(cx, want[i].cx) << when << " entry " << i;
            EXPECT_EQ(cy, want[i].cy) << when << " entry " << i;
            EXPECT_EQ(stamp, want[i].stamp) << when << " entry " << i;
        }
    };
    // Rows from the top, each from the left.
    expectCache({{0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {1, 1, 1}}, "first");
    // East to world texels 956..1084 (chunks 1 and 2): a hit leaves its
    // stamp, so chunk (2, 0) takes entry 0 and chunk (2, 1) the lowest
    // entry left at stamp 1, the one of chunk (1, 0).
    map.Refresh(at(600, 100));
    expectCache({{2, 0, 2}, {2, 1, 2}, {0, 1, 1}, {1, 1, 1}}, "east");
    ExpectWindow(map);
    // Back west: all four miss, stamp 1 goes first, then the lowest entry.
    map.Refresh(at(100, 100));
    expectCache({{0, 1, 3}, {1, 1, 3}, {0, 0, 3}, {1, 0, 3}}, "west");
    ExpectWindow(map);
    EXPECT_EQ(World().loads.size(), 1u + 4u + 2u + 4u);
}

TEST(CompassMapDefault, ADefaultImageThatCannotServeIsOneWhiteBlock) {
    for (const uint32_t w : {0u, 12u}) {
        World() = cptest::CpWorld{};
        World().mapRect[2] = World().mapRect[3] = 96 * 50;
        World().defaultW = w;
        World().defaultH = 8;
        CompassMap map(cptest::Fake());
        map.Refresh({0, 0});
        for (size_t i = 0; i < map.Bits().size(); ++i)
            ASSERT_EQ(map.Bits()[i], 0xFF) << "dims " << w << " byte " << i;
    }
}

TEST(CompassMapTransform, TextureFollowsTheCentreAndSpansTheRange) {
    World() = cptest::CpWorld{};
    World().mapRect[0] = -1000;
    World().mapRect[1] = -2000;
    World().mapRect[2] = 20000;
    World().mapRect[3] = 30000;
    CompassMap map(cptest::Fake());
    map.Refresh({5000, 6000});
    const CompassTexTransform t = map.TexTransform({5000, 6000}, {0, 1});
    const float scale = 4500.0f / 12288.0f;
    EXPECT_FLOAT_EQ(t.m[0][0], scale);
    EXPECT_FLOAT_EQ(t.m[0][3], 6000.0f / 12288.0f);
    EXPECT_FLOAT_EQ(t.m[1][1], -scale);
    EXPECT_FLOAT_EQ(t.m[1][3], 24000.0f / 12288.0f);
    const CompassTexTransform turned = map.TexTransform({5000, 6000}, {1, 0});
    EXPECT_FLOAT_EQ(turned.m[0][1], scale);
    EXPECT_FLOAT_EQ(turned.m[1][0], scale);
    EXPECT_FLOAT_EQ(turned.m[0][0], 0.0f);
}

}  // namespace

namespace {

#include "game/ui/game/compass/cpmap_vectors.inc"

uint64_t CompassMapFnv64(const std::vector<uint8_t>& bytes) {
    uint64_t h = 0xCBF29CE484222325ull;
    for (const uint8_t b : bytes) {
        h ^= b;
        h *= 0x100000001B3ull;
    }
    return h;
}

// A walk over the generated world replayed by a reference written apart:
// after every centre the window, the blocks written and the texture's bytes
// agree, and every texture handed on is the texture's bytes then.
TEST(CompassMapKnownAnswers, AWalkOverTheGeneratedWorld) {
    World() = cptest::CpWorld{};
    World().mapRect[2] = 96.0f * 700;
    World().mapRect[3] = 96.0f * 500;
    const uint32_t rect[4] = {412, 100, 1112, 600};
    std::memcpy(World().chunkRect, rect, sizeof rect);
    World().missingChunks.insert({2, 0});
    World().oddSizeChunks[{1, 1}] = 256;
    CompassMap map(cptest::Fake());
    size_t textures = 0;
    for (const CompassMapStep& step : COMPASS_MAP_STEPS) {
        const uint32_t before = map.BlocksCopied();
        EXPECT_EQ(map.Refresh({step.x, step.y}), step.changed) << step.x << "," << step.y;
        const CompassTexRect w = map.Window();
        EXPECT_EQ(w.x0, step.window[0]);
        EXPECT_EQ(w.y0, step.window[1]);
        EXPECT_EQ(w.x1, step.window[2]);
        EXPECT_EQ(w.y1, step.window[3]);
        EXPECT_EQ(map.BlocksCopied() - before, step.blocks) << step.x << "," << step.y;
        EXPECT_EQ(CompassMapFnv64(map.Bits()), step.hash) << step.x << "," << step.y;
        if (step.changed) {
            ++textures;
            ASSERT_EQ(World().textures.size(), textures);
            EXPECT_EQ(CompassMapFnv64(World().textures.back()), step.hash);
        }
    }
    EXPECT_EQ(World().textures.size(), textures);
}

}  // namespace
