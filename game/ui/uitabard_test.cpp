/*
 * Exercises the tabard cache and control through real frames, with hooks standing between them and
 * the guild client, the device check and material creation. A second hook records the composite's
 * texture calls, from which helpers work out how many textures were made and how each was
 * coloured. The fixture installs the hooks before a test creates frames, and at the end destroys
 * those frames before it checks that the cache is empty. That order matters because the cache
 * outlives a single test, so a leaked reference would carry over. The rectangle and hash tests
 * call plain functions and need no fixture.
 */
#include "game/ui/uitabard.h"

#include <algorithm>
#include <vector>

#include "base/rtl/handle.h"
#include "game/composite/composite.h"
#include "game/composite/cpstex_int.h"
#include "game/const/constcolor.h"
#include "game/const/consteffect.h"
#include "game/ui/uiroot_fixture_test.h"
#include "game/ui/uitabard_int.h"

namespace {

// Read anew on each request, so a test changes the own cape by assigning this and then
// broadcasting.
const uint32_t* s_ownCape;
bool s_deviceAccepts = true;
uint32_t s_materialsRefused;  // how many more GrMaterialCreate calls give null
std::vector<uint32_t> s_materialLayers;

const uint32_t* OwnCape() {
    return s_ownCape;
}
bool Validate(HGrMaterial) {
    return s_deviceAccepts;
}
HGrMaterial CreateMaterial(uint32_t layerCount, const HGrTexture* textures, const uint32_t* ops,
                           const uint32_t* layerFlags, uint32_t materialFlags) {
    s_materialLayers.push_back(layerCount * 100 + ops[0] * 10 + (layerCount > 1 ? ops[1] % 10 : 0));
    // Each refused call uses up one refusal, after which materials are made normally again.
    if (s_materialsRefused) {
        --s_materialsRefused;
        return nullptr;
    }
    return GrMaterialCreate(layerCount, textures, ops, layerFlags, nullptr, nullptr, materialFlags, 0);
}

const UiTabardTestHooks UITABARD_HOOKS = {OwnCape, Validate, CreateMaterial};

// The composites' painting calls: each tabard texture is made empty in the
// emblem's format, each painting starts by copying the pattern's
// background into it and colouring it; a cape's further layers are clones.
std::vector<CompositeTexCall> s_tabardCalls;
const CompositeTexTestHooks TABARD_TEX_HOOKS = {
    [](const CompositeTexCall& call) { s_tabardCalls.push_back(call); }};

// One texture is made per composition, so a count that stays at 1 after several paints shows that
// the material was shared.
uint32_t TabardTextureCount() {
    uint32_t count = 0;
    for (const CompositeTexCall& call : s_tabardCalls)
        count += call.op == COMPOSITE_TEX_CREATE_EMPTY &&
                 call.format == ConstCompositeGetBlitFormat(MODEL_TEX_BLITID_EMBLEM);
    return count;
}
// The paintings: (whether a cape layer was laid, the first colouring).
struct TabardPaint {
    bool cape;
    bool colored;
    float color[5];
};
// Replays the recorded calls in order: a mode 0 copy to position 0, 0 opens a new painting, and
// later clones and adjustments belong to the latest one. Calls before the first such copy are
// ignored, and only the first adjustment's five values are kept.
std::vector<TabardPaint> TabardPaints() {
    std::vector<TabardPaint> paints;
    for (const CompositeTexCall& call : s_tabardCalls) {
        if (call.op == COMPOSITE_TEX_COPY && call.mode == 0 && call.pos[0] == 0 && call.pos[1] == 0)
            paints.push_back(TabardPaint{false, false, {}});
        else if (!paints.empty() && call.op == COMPOSITE_TEX_CLONE)
            paints.back().cape = true;
        else if (!paints.empty() && call.op == COMPOSITE_TEX_ADJUST && !paints.back().colored) {
            paints.back().colored = true;
            std::copy(call.values, call.values + 5, paints.back().color);
        }
    }
    return paints;
}

// The two capes hold the same words in opposite order, so telling them apart depends on position
// and not just on content.
const uint32_t CAPE_A[7] = {1, 2, 3, 4, 5, 6, 7};
const uint32_t CAPE_B[7] = {7, 6, 5, 4, 3, 2, 1};

class UiTabardTest : public UiRootFrameTest {
protected:
    void SetUp() override {
        UiRootFrameTest::SetUp();
        UiTabardSetTestHooks(&UITABARD_HOOKS);
        s_tabardCalls.clear();
        CompositeTexSetTestHooks(&TABARD_TEX_HOOKS);
        s_ownCape = nullptr;
        s_deviceAccepts = true;
        s_materialsRefused = 0;
        s_materialLayers.clear();
    }
    void TearDown() override {
        // Each control gives its cache reference back when destroyed, so the frames must go before
        // the count is checked.
        for (uint32_t frame : m_frames)
            FrameDestroy(frame);
        EXPECT_EQ(IUiTabardRecordCount(), 0u);
        UiTabardSetTestHooks(nullptr);
        CompositeTexSetTestHooks(nullptr);
        UiRootFrameTest::TearDown();
    }
    // The parameter struct lives only for this call, which is enough because the control copies
    // the value and cape words into its key during creation. A failed assertion is reported as a
    // test failure with its place, and the frame is then 0.
    uint32_t Create(uint32_t styles, const uint32_t* cape, uint32_t value = 0) {
        UiTabardSet set = {value, cape};
        uint32_t frame = 0;
        const auto failure = vhtest::CatchAssertion(
            [&] { frame = FrameCreate(m_root, styles, 90 + (uint32_t)m_frames.size(), UiTabardProc, &set, nullptr); });
        EXPECT_FALSE(failure) << failure->expression << " at " << failure->path << ":" << failure->line;
        m_frames.push_back(frame);
        return frame;
    }
    // Also forgets the frame, so that TearDown does not destroy it a second time.
    void Destroy(uint32_t frame) {
        FrameDestroy(frame);
        m_frames.erase(std::find(m_frames.begin(), m_frames.end(), frame));
    }
    // What the control's paint does first: the shared material.
    static void Paint(uint32_t frame) {
        const auto failure = vhtest::CatchAssertion([&] { IUiTabardMaterial(IUiTabardGetId(frame)); });
        ASSERT_FALSE(failure) << failure->expression << " at " << failure->path << ":" << failure->line;
    }
    // Reads the record without composing anything, so it gives null until a Paint has succeeded.
    static HGrMaterial Material(uint32_t frame) {
        uint32_t refs = 0;
        HGrMaterial material = nullptr;
        EXPECT_TRUE(IUiTabardGetRecord(IUiTabardGetId(frame), &refs, &material));
        return material;
    }
    std::vector<uint32_t> m_frames;
};

TEST_F(UiTabardTest, SameCapeAndStylesShareOneRecord) {
    const uint32_t a = Create(0, CAPE_A);
    const uint32_t b = Create(0, CAPE_A);
    ASSERT_NE(IUiTabardGetId(a), 0u);
    EXPECT_EQ(IUiTabardGetId(a), IUiTabardGetId(b));
    EXPECT_EQ(IUiTabardRecordCount(), 1u);
    Paint(a);
    Paint(b);
    EXPECT_EQ(TabardTextureCount(), 1u);
    const HGrMaterial shared = Material(b);
    ASSERT_NE(shared, nullptr);
    // Drops the record from two references to one: it must survive with the same material, and the
    // repaint below must make no second texture.
    Destroy(a);
    EXPECT_EQ(IUiTabardRecordCount(), 1u);
    EXPECT_EQ(Material(b), shared);
    Paint(b);
    EXPECT_EQ(TabardTextureCount(), 1u);
    ASSERT_EQ(TabardPaints().size(), 1u);
    EXPECT_TRUE(TabardPaints()[0].cape);
}

TEST_F(UiTabardTest, StylesAndCapesAreKeyed) {
    const uint32_t plain = Create(0, CAPE_A);
    const uint32_t overlay = Create(UI_TABARD_STYLE_OVERLAY, CAPE_A);
    const uint32_t lowRes = Create(UI_TABARD_STYLE_LOW_RES, CAPE_A);
    const uint32_t other = Create(0, CAPE_B);
    // Without a cape the seven cape words are zero in both keys, so these two differ only in the
    // value.
    const uint32_t none5 = Create(0, nullptr, 5);
    const uint32_t none6 = Create(0, nullptr, 6);
    const std::vector<uint32_t> frames = {plain, overlay, lowRes, other, none5, none6};
    for (size_t i = 0; i < frames.size(); ++i) {
        for (size_t j = i + 1; j < frames.size(); ++j)
            EXPECT_NE(IUiTabardGetId(frames[i]), IUiTabardGetId(frames[j])) << i << " " << j;
    }
    EXPECT_EQ(IUiTabardRecordCount(), 6u);
    // Painting just this one control leaves a single painting to inspect, and its colour must be
    // the team colour of value 5.
    Paint(none5);
    const std::vector<TabardPaint> paints = TabardPaints();
    ASSERT_EQ(paints.size(), 1u);
    EXPECT_FALSE(paints[0].cape);
    const ColorShift* team = ConstColorGetTeamColor(5);
    for (uint32_t i = 0; i < 5; ++i)
        EXPECT_FLOAT_EQ(paints[0].color[i], team->c[i]) << i;
}

// If the first two ids are 1 and 2, freeing them in that order makes the next control take 2 and
// the one after it 1. Only relative ids are compared, because the id table keeps its size between
// tests.
TEST_F(UiTabardTest, IdsAreRecycledMostRecentlyFreedFirst) {
    const uint32_t a = Create(0, CAPE_A);
    const uint32_t b = Create(0, CAPE_B);
    const uint32_t c = Create(0, nullptr, 1);
    const uint32_t idA = IUiTabardGetId(a), idB = IUiTabardGetId(b);
    Destroy(a);
    Destroy(b);
    const uint32_t d = Create(0, nullptr, 2);
    const uint32_t e = Create(0, nullptr, 3);
    EXPECT_EQ(IUiTabardGetId(d), idB);
    EXPECT_EQ(IUiTabardGetId(e), idA);
    (void)c;
}

TEST_F(UiTabardTest, OwnGuildFollowsTheBroadcast) {
    s_ownCape = CAPE_A;
    const uint32_t own = Create(UI_TABARD_STYLE_OWN_GUILD, nullptr);
    // Shares the record with the own-guild control because both use value 0 along with the same
    // cape.
    const uint32_t reference = Create(0, CAPE_A);
    EXPECT_EQ(IUiTabardGetId(own), IUiTabardGetId(reference));
    s_ownCape = CAPE_B;
    FrameBroadcastMessage(UI_TABARD_MSG_OWN_CAPE, nullptr, nullptr);
    const uint32_t capeB = Create(0, CAPE_B);
    EXPECT_EQ(IUiTabardGetId(own), IUiTabardGetId(capeB));
    // Without a cape the picture stays.
    s_ownCape = nullptr;
    FrameBroadcastMessage(UI_TABARD_MSG_OWN_CAPE, nullptr, nullptr);
    EXPECT_EQ(IUiTabardGetId(own), IUiTabardGetId(capeB));
    // A control without the style does not listen.
    s_ownCape = CAPE_B;
    FrameBroadcastMessage(UI_TABARD_MSG_OWN_CAPE, nullptr, nullptr);
    // The new control shows cape A, so equal ids prove that the broadcast of cape B did not reach
    // the reference control.
    EXPECT_EQ(IUiTabardGetId(reference), IUiTabardGetId(Create(0, CAPE_A)));
}

TEST(UiTabardRectTest, PictureKeepsItsAspect) {
    struct Case {
        float w, h;
        FrameRect rect;
    };
    // The second case sits on the boundary: a ratio of exactly 0.5 takes the tall branch, where
    // the offset comes out as 0.
    const Case cases[] = {
        {400, 100, {175, 0, 225, 100}},  // very wide: h / 2 wide, centred
        {50, 100, {0, 0, 50, 100}},      // exactly 1 : 2
        {40, 200, {0, 60, 40, 140}},     // tall: 2w high, centred
    };
    for (const Case& c : cases) {
        const FrameRect rect = IUiTabardPictureRect(FrameRect{0, 0, c.w, c.h});
        EXPECT_FLOAT_EQ(rect.x0, c.rect.x0) << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ(rect.x1, c.rect.x1) << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ(rect.y0, c.rect.y0) << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ(rect.y1, c.rect.y1) << c.w << "x" << c.h;
    }
}

TEST_F(UiTabardTest, MeasureIsHalfAsWideAsHigh) {
    const uint32_t frame = Create(0, CAPE_A);
    struct Case {
        float availW, availH, w, h;
    };
    // Each case has a different limit: the width cap of 64, then the available width of 30, then
    // the available height of 50.
    for (const Case& c : {Case{200, 300, 64, 128}, Case{30, 300, 30, 60}, Case{200, 50, 25, 50}}) {
        const FrameSize size = FrameMeasure(frame, FrameSize{c.availW, c.availH});
        EXPECT_FLOAT_EQ(size.width, c.w) << c.availW << "x" << c.availH;
        EXPECT_FLOAT_EQ(size.height, c.h) << c.availW << "x" << c.availH;
    }
}

// A device that refuses the materials leaves the control without a picture
// and the client running.
TEST_F(UiTabardTest, RefusedMaterialsShowNothing) {
    const uint32_t frame = Create(0, CAPE_A);
    // One refusal is enough: without the overlay style a composition asks for a material just
    // once.
    s_materialsRefused = 1;
    Paint(frame);
    EXPECT_EQ(Material(frame), nullptr);
    // The next paint tries again.
    Paint(frame);
    EXPECT_NE(Material(frame), nullptr);
}

TEST(UiTabardHashTest, KeyHashIsTheByteHash) {
    // Known answers of HashBytes from HASH_BYTES_START over the 36 bytes
    // (worked out with tools/refs/gen_hash_vectors.py's hash_bytes): the zero key and a counting key.
    uint32_t zero[UI_TABARD_KEY_WORDS] = {};
    // Word i repeats the byte i four times, for example 0x02020202 for word 2, so the expected
    // hash does not depend on the machine's byte order.
    uint32_t counting[UI_TABARD_KEY_WORDS];
    for (uint32_t i = 0; i < UI_TABARD_KEY_WORDS; ++i)
        counting[i] = i * 0x01010101u;
    EXPECT_EQ(IUiTabardHashKey36(zero), 0x232399ecu);
    EXPECT_EQ(IUiTabardHashKey36(counting), 0x01c98cc3u);
}

}  // namespace
