#include "game/ui/store/storetheme.h"

#include <vector>

#include "testsupport/vh_test.h"

namespace {

// The product on show decides the theme in every state but the start page;
// rows of no theme (18-26, 30, 37-42, above 48) keep the state's background
// and leave the sound alone.
TEST(StoreThemeTest, ByStateAndProduct) {
    struct Want {
        uint32_t model, r, g, b, key;
    };
    const Want chapter1 = {0, 4, 16, 97, 0xA916DEDA};
    const Want chapter2 = {1, 95, 66, 22, 0x41BDBC26};
    const Want chapter3 = {3, 113, 63, 106, 0x6838B489};
    const Want chapter4 = {2, 60, 25, 39, 0xF1145736};
    const Want states[STORE_STATE_COUNT] = {
        {0, 4, 16, 97, 0},  {4, 95, 66, 22, 0}, {0, 42, 41, 71, 0}, {0, 4, 16, 97, 0},
        {0, 0, 51, 153, 0}, {0, 37, 75, 43, 0}, {0, 0, 51, 153, 0}, {2, 60, 25, 39, 0},
        {0, 77, 37, 26, 0}, {1, 95, 66, 22, 0}, {4, 37, 75, 43, 0},
    };
    for (uint32_t state = 0; state < STORE_STATE_COUNT; ++state) {
        for (uint32_t row = 0; row <= 100; ++row) {
            Want want = states[state];
            if (state != STORE_STATE_START_PAGE && row <= 48) {
                if (row <= 6 || row == 27 || (row >= 31 && row <= 36) || row >= 43)
                    want = chapter1;
                else if ((row >= 7 && row <= 13) || row == 28)
                    want = chapter2;
                else if (row == 14 || row == 15 || row == 29)
                    want = chapter3;
                else if (row == 16 || row == 17)
                    want = chapter4;
            }
            const StoreTheme got = StoreThemeChoose(state, row);
            SCOPED_TRACE(testing::Message() << "state " << state << " row " << row);
            EXPECT_EQ(got.model, want.model);
            EXPECT_EQ(std::vector<uint32_t>({got.colour[0], got.colour[1], got.colour[2]}),
                      std::vector<uint32_t>({want.r, want.g, want.b}));
            EXPECT_EQ(got.soundKey, want.key);
        }
    }
    EXPECT_ASSERTS(StoreThemeChoose(STORE_STATE_COUNT, 100), "state < STORE_STATE_COUNT");
}

// The colour glides to the theme's colour and the chosen model fades in
// while the others fade out; on the start page the settled clear colour is
// 0xFF1A254D, though the red component stalls just short of 77 from below.
TEST(StoreThemeTest, SmoothingSettles) {
    StoreBackground bg;
    StoreBackgroundInit(&bg);
    EXPECT_EQ(StoreBackgroundClearColour(&bg), 0xFF000001u);
    StoreBackgroundSetTheme(&bg, StoreThemeChoose(STORE_STATE_PROMO, 100));
    for (int i = 0; i < 30; ++i)
        StoreBackgroundStep(&bg, 1.0f / 60);
    EXPECT_GT(bg.opacity[2].value, 0.5f);
    EXPECT_LT(bg.colour.value.x, 60.0f);
    StoreBackgroundSetTheme(&bg, StoreThemeChoose(STORE_STATE_START_PAGE, 100));
    for (int i = 0; i < 600; ++i) {
        StoreBackgroundStep(&bg, 1.0f / 60);
        for (const MathSmoothDampValue& o : bg.opacity)
            EXPECT_LE(StoreBackgroundOpacityByte(o.value), 101u);
    }
    EXPECT_LT(bg.colour.value.x, 77.0f);
    EXPECT_EQ(StoreBackgroundClearColour(&bg), 0xFF1A254Du);
    EXPECT_GT(bg.opacity[0].value, 0.99f);
    EXPECT_LT(bg.opacity[2].value, 0.01f);
}

TEST(StoreThemeTest, OpacityByte) {
    const struct {
        float opacity;
        uint32_t byte;
    } cases[] = {
        {0.0f, 0}, {-0.01f, 0}, {0.5f, 51}, {0.9f, 91}, {0.99f, 100}, {0.999f, 101}, {1.0f, 101}, {1.2f, 101},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StoreBackgroundOpacityByte(c.opacity), c.byte) << c.opacity;
}

}  // namespace

namespace {

// No quad on the promotion and start pages; on the category pages it
// stops 105 units below the frame's top.
TEST(StoreThemeTest, BackgroundQuad) {
    for (uint32_t state = 0; state < STORE_STATE_COUNT; ++state) {
        SCOPED_TRACE(state);
        StoreQuadVertex v[STORE_QUAD_VERTICES];
        uint16_t i[STORE_QUAD_INDICES];
        const bool made = StoreBackgroundQuad(state, 0.0f, 700.0f, v, i);
        EXPECT_EQ(made, state != 7 && state != 8);
        if (!made)
            continue;
        const float h = state >= 9 ? 0.85f : 1.0f;
        const float want[4][5] = {{0, 0, 0, 0, 1}, {0, h, 0, 0, 0}, {1, 0, 0, 1, 1}, {1, h, 0, 1, 0}};
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(v[k].x, want[k][0]);
            EXPECT_FLOAT_EQ(v[k].y, want[k][1]);
            EXPECT_EQ(v[k].u, want[k][3]);
            EXPECT_EQ(v[k].v, want[k][4]);
        }
        EXPECT_EQ(std::vector<uint16_t>(i, i + 6), (std::vector<uint16_t>{0, 3, 1, 0, 2, 3}));
    }
    StoreQuadVertex v[STORE_QUAD_VERTICES];
    uint16_t i[STORE_QUAD_INDICES];
    ASSERT_TRUE(StoreBackgroundQuad(9, 100.0f, 100.0f, v, i));
    EXPECT_EQ(v[1].y, 1.0f);
}

}  // namespace
