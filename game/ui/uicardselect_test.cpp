#include "game/ui/uicardselect.h"

#include <cmath>
#include <string>
#include <vector>

#include "base/rtl/file.h"
#include "game/ui/uicardselect_int.h"
#include "game/ui/uiroot_fixture_test.h"
#include "testsupport/recsnddev.h"

namespace {

#include "game/ui/uicardselect_reference.inc"

// ---------------------------------------------------------------------------
// The geometry against the reference's answers.

constexpr float TOLERANCE = 2e-5f;

TEST(UiCardSelectGeometryTest, TrackPositions) {
    for (const CardTrackCase& c : CARD_TRACK_CASES) {
        EXPECT_NEAR(IUiCardSelectTrackPos(c.index, c.count, c.visible, c.scroll), c.position, 1e-6f)
            << "card " << c.index << " of " << c.count << " in " << c.visible;
    }
}

TEST(UiCardSelectGeometryTest, ScrollLimits) {
    for (const CardLimitCase& c : CARD_LIMIT_CASES) {
        float limit = -99;
        EXPECT_EQ(IUiCardSelectScrollLimit(c.count, c.visible, &limit), c.clamped)
            << c.count << " cards in " << c.visible;
        EXPECT_NEAR(limit, c.limit, 1e-6f) << c.count << " cards in " << c.visible;
    }
}

TEST(UiCardSelectGeometryTest, TrackLayoutsAndCurve) {
    for (const CardLayoutCase& c : CARD_LAYOUT_CASES) {
        SCOPED_TRACE(testing::Message() << "params " << c.params << " aspect " << c.aspect);
        IUiCardSelectTrack track = {};
        IUiCardSelectLayoutTrack(CARD_PARAMS[c.params], c.aspect, &track);
        EXPECT_NEAR(track.width, c.width, TOLERANCE);
        EXPECT_NEAR(track.fov, c.fov, TOLERANCE);
        ASSERT_EQ(track.points.Count(), c.pointCount);
        for (uint32_t k = 0; k < c.pointCount; ++k) {
            EXPECT_NEAR(track.points[k].x, c.points[k][0], TOLERANCE) << "point " << k;
            EXPECT_NEAR(track.points[k].y, c.points[k][1], TOLERANCE) << "point " << k;
            EXPECT_NEAR(track.points[k].z, c.points[k][2], TOLERANCE) << "point " << k;
        }
        for (const CardCurvePoint& p : c.curve) {
            MathVec3 position = {}, direction = {};
            IUiCardSelectCurve(track, p.t, &position, &direction);
            const float got[2][3] = {{position.x, position.y, position.z},
                                     {direction.x, direction.y, direction.z}};
            for (int k = 0; k < 3; ++k) {
                EXPECT_NEAR(got[0][k], p.position[k], TOLERANCE) << "t " << p.t;
                EXPECT_NEAR(got[1][k], p.direction[k], TOLERANCE) << "t " << p.t;
            }
        }
    }
}

// Two visible places would leave the track a single point (and divide by
// zero on the way): the control needs three at least.
TEST(UiCardSelectGeometryTest, FewerThanThreePlacesAreRefused) {
    UiCardSelectParams params = CARD_PARAMS[0];
    params.visibleCards = 2;
    IUiCardSelectTrack track = {};
    EXPECT_ASSERTS(IUiCardSelectLayoutTrack(params, 1.0f, &track), "m_params.visibleCards >= 3");
}

TEST(UiCardSelectGeometryTest, PictureSizeInFrameUnits) {
    for (const CardPixelCase& c : CARD_PIXEL_CASES) {
        const UiCardSelectParams& params = CARD_PARAMS[c.params];
        IUiCardSelectTrack track = {};
        IUiCardSelectLayoutTrack(params, c.width / c.height, &track);
        float w = 0, h = 0;
        IUiCardSelectPixelSize(params, track.fov, c.width, c.height, &w, &h);
        EXPECT_NEAR(w, c.pixelWidth, c.pixelWidth * 1e-5f) << c.width << " x " << c.height;
        EXPECT_NEAR(h, c.pixelHeight, c.pixelHeight * 1e-5f) << c.width << " x " << c.height;
    }
    float w = 1, h = 1;
    IUiCardSelectPixelSize(CARD_PARAMS[0], UI_CARDSELECT_WIDE_FOV, 0, 300, &w, &h);
    EXPECT_EQ(w, 0.0f);
    EXPECT_EQ(h, 0.0f);
}

TEST(UiCardSelectGeometryTest, BringIntoView) {
    for (const CardViewCase& c : CARD_VIEW_CASES) {
        EXPECT_NEAR(IUiCardSelectBringIntoView(c.count, c.visible, c.scroll, c.selected, c.first), c.target,
                    1e-6f)
            << "card " << c.selected << " of " << c.count << ", scroll " << c.scroll;
    }
}

TEST(UiCardSelectGeometryTest, GlowTexture) {
    for (uint32_t j = 0; j < UI_CARDSELECT_GLOW_SIZE; ++j)
        for (uint32_t i = 0; i < UI_CARDSELECT_GLOW_SIZE; ++i)
            ASSERT_EQ(IUiCardSelectGlowTexel(i, j), CARD_GLOW_TEXELS[j][i]) << i << ", " << j;
}

// The fade-in waits half a second across the cards; a single card does not
// wait (there is no spacing to divide).
TEST(UiCardSelectGeometryTest, FadeDelays) {
    EXPECT_EQ(IUiCardSelectFadeDelay(0, 1), 0.0f);
    const float three[3] = {0, 0.25f, 0.5f};
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_FLOAT_EQ(IUiCardSelectFadeDelay(i, 3), three[i]);
}

TEST(UiCardSelectGeometryTest, FindEnabledWrapsAndGivesUp) {
    const uint8_t some[5] = {0, 1, 0, 0, 1};
    const uint8_t none[3] = {0, 0, 0};
    const uint8_t one[3] = {0, 1, 0};
    const struct {
        const uint8_t* enabled;
        uint32_t count, from;
        bool forward;
        uint32_t expected;
    } cases[] = {
        {some, 5, UI_CARDSELECT_NONE, true, 1},  {some, 5, UI_CARDSELECT_NONE, false, 4},
        {some, 5, 1, true, 4},                   {some, 5, 4, true, 1},
        {some, 5, 1, false, 4},                  {some, 5, 2, false, 1},
        {none, 3, UI_CARDSELECT_NONE, true, UI_CARDSELECT_NONE},
        {none, 3, 1, false, UI_CARDSELECT_NONE}, {one, 3, 1, true, 1},
        {one, 3, 1, false, 1},                   {nullptr, 0, UI_CARDSELECT_NONE, true, UI_CARDSELECT_NONE},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IUiCardSelectFindEnabled(c.enabled, c.count, c.from, c.forward), c.expected)
            << "from " << c.from << (c.forward ? " forward" : " back");
    }
}

// ---------------------------------------------------------------------------
// The control in a frame tree.

struct Notice {
    uint32_t id;
    uint32_t value;  // hovered or double click; 0 for notification 8
    uint32_t index;
    bool operator==(const Notice& o) const { return id == o.id && value == o.value && index == o.index; }
};
std::vector<Notice> s_notices;

std::ostream& operator<<(std::ostream& os, const Notice& n) {
    return os << "{" << n.id << ", " << n.value << ", " << n.index << "}";
}

// The control's parent: records its notifications.
int ParentProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == FRAME_MSG_NOTIFY) {
        const auto& n = *static_cast<const FrameMsgNotify*>(param);
        if (n.notifyId == UI_CARDSELECT_NOTIFY_DISABLED) {
            s_notices.push_back({n.notifyId, 0, *static_cast<const uint32_t*>(n.param)});
            return 1;
        }
        if (n.notifyId == UI_CARDSELECT_NOTIFY_HOVER || n.notifyId == UI_CARDSELECT_NOTIFY_CHOSEN) {
            const auto& record = *static_cast<const UiCardSelectNotify*>(n.param);
            s_notices.push_back({n.notifyId, record.value, record.index});
            return 1;
        }
    }
    return FrameDefProc(hdr, param, out);
}

const UiCardSelectParams PARAMS = {0.6f, 0.8f, 0.0f, 0.5f, 1.0f, 4};
constexpr float SIDE = 400;  // the control is SIDE x SIDE: aspect 1

std::wstring SoundLine(uint32_t fileId) {
    return L"SndPlay(" + std::to_wstring(fileId) + L", 8258)";
}

class UiCardSelectTest : public UiRootFrameTest {
protected:
    void SetUp() override {
        UiRootFrameTest::SetUp();
        s_notices.clear();
        const GrColor white = {0xFFFFFFFFu};
        m_material = GrBuildMaterialColor(&white, 0, 0);
        m_parent = FrameCreate(0, 0, 90, ParentProc, nullptr, nullptr);
        FrameSetRect(m_parent, {0, 0}, {SIDE, SIDE});
        FrameSetLayer(m_parent, 1);
    }
    void TearDown() override {
        UiCardSelectSetTestHooks(nullptr);
        if (m_parent)
            FrameDestroy(m_parent);
        HandleCloseSafe(m_material);
        UiRootFrameTest::TearDown();
    }

    // The control with one card per entry (enabled or not), sized unless
    // told otherwise.
    uint32_t Make(const std::vector<int>& enabled, bool sized = true) {
        m_ctl = FrameCreate(m_parent, 0, 1, UiCardSelectProc, const_cast<UiCardSelectParams*>(&PARAMS),
                            nullptr);
        if (sized)
            FrameSetRect(m_ctl, {0, 0}, {SIDE, SIDE});
        FrameLayoutPass();
        for (int e : enabled) {
            UiCardSelectAdd add = {(uint32_t)e, m_material, 0, 0, 1, 1};
            FrameSendMessage(m_ctl, UI_CARDSELECT_MSG_ADD, &add, nullptr);
        }
        return m_ctl;
    }

    void PreRender(float seconds, int frames) {
        const auto failure = vhtest::CatchAssertion([&] {
            for (int i = 0; i < frames; ++i) {
                FrameMsgPreRender record = {seconds};
                IFrameBroadcast(FRAME_MSG_PRE_RENDER, &record, nullptr);
            }
        });
        ASSERT_FALSE(failure) << failure->expression << " at " << failure->path << ":" << failure->line;
    }
    // Fades every card in.
    void Settle() { PreRender(0.1f, 40); }

    uint32_t Selected() {
        uint32_t selected = 12345;
        FrameSendMessage(m_ctl, UI_CARDSELECT_MSG_GET_SELECTED, nullptr, &selected);
        return selected;
    }
    int Arrow(uint32_t key) {
        FrameMsgKey k = {key, 0, 0};
        return IFrameSend(FrameFromId(m_ctl), FRAME_MSG_KEY_DOWN, &k, nullptr);
    }
    void Message(uint32_t msg, uint32_t index) {
        FrameSendMessage(m_ctl, msg, &index, nullptr);
    }
    // Where card index sits on the screen: its track point through the
    // control's camera (an aspect of 1, no scroll).
    FramePoint CardCentre(uint32_t index, uint32_t count) {
        IUiCardSelectTrack track = {};
        IUiCardSelectLayoutTrack(PARAMS, 1.0f, &track);
        MathVec3 position, direction;
        IUiCardSelectCurve(track, IUiCardSelectTrackPos(index, count, PARAMS.visibleCards, 0), &position,
                           &direction);
        const float depth = position.z - UI_CARDSELECT_CAMERA_Z;
        return {position.x / (depth * std::tan(track.fov / 2)), 0};
    }
    void Click(FramePoint at, uint32_t doubleClick = 0) {
        FrameMsgMouse mouse = {0, doubleClick, at.x, at.y, 1, 1, 0};
        IFrameSend(FrameFromId(m_ctl), FRAME_MSG_MOUSE_DOWN, &mouse, nullptr);
    }
    // Moves the pointer over the control to x (-1..1), y 0, through the
    // frame system's routing.
    void Hover(float x) {
        const FrameSize screen = FrameGetScreenSize();
        const EventMouse evt = {BUTTONS, 0, (x + 1) / 2 * SIDE / screen.width, SIDE / 2 / screen.height, 0, 0};
        uint32_t consumed = 0;
        EventHdr hdr = {0, EVENT_MOUSE_MOVE, sizeof(evt), &consumed, nullptr};
        IFrameMouseOnEvent(&hdr, &evt);
    }

    void TextBody();
    void RenderBody();
    void VerticalBody();
    HGrMaterial m_material = nullptr;
    uint32_t m_parent = 0;
    uint32_t m_ctl = 0;
};

const std::vector<Notice> NONE;

Notice Chosen(uint32_t index, uint32_t doubleClick = 0) {
    return {UI_CARDSELECT_NOTIFY_CHOSEN, doubleClick, index};
}

// Right and up go forward, left and down back, over enabled cards only and
// around the ends; without any enabled card nothing is chosen; the only
// enabled card is chosen again (with its sound) each time.
TEST_F(UiCardSelectTest, ArrowKeysWalkTheEnabledCards) {
    const struct {
        std::vector<int> enabled;
        std::vector<uint32_t> keys;
        std::vector<uint32_t> selections;  // after each key
    } cases[] = {
        {{1, 0, 1, 0}, {30, 30, 30, 29, 28}, {0, 2, 0, 2, 0}},
        {{1, 0, 1, 0}, {29}, {2}},
        {{0, 1, 1, 0}, {31, 31, 28}, {1, 2, 1}},
        {{0, 0, 0}, {30, 29, 31, 28}, {UI_CARDSELECT_NONE, UI_CARDSELECT_NONE, UI_CARDSELECT_NONE, UI_CARDSELECT_NONE}},
        {{0, 1, 0}, {30, 30, 29}, {1, 1, 1}},
    };
    for (const auto& c : cases) {
        Make(c.enabled);
        s_notices.clear();
        vhtest::SndCallRecorder sound;
        std::vector<Notice> expected;
        for (size_t k = 0; k < c.keys.size(); ++k) {
            EXPECT_EQ(Arrow(c.keys[k]), 1) << "key " << c.keys[k];
            EXPECT_EQ(Selected(), c.selections[k]) << "after key " << k;
            if (c.selections[k] != UI_CARDSELECT_NONE)
                expected.push_back(Chosen(c.selections[k]));
        }
        EXPECT_EQ(s_notices, expected);
        EXPECT_EQ(sound.Count(SoundLine(175330)), expected.size());
        // Another key is left to others.
        EXPECT_EQ(Arrow(27), 0);
        FrameDestroy(m_ctl);
    }
}

TEST_F(UiCardSelectTest, ArrowKeysWithoutCardsAreLeftToOthers) {
    Make({});
    EXPECT_EQ(Arrow(30), 0);
    EXPECT_EQ(Selected(), UI_CARDSELECT_NONE);
}

// A click picks the card under the pointer: an enabled card is chosen (a
// double click says so and leaves the selection border alone), a disabled
// one only reports itself; beside the cards nothing happens.
TEST_F(UiCardSelectTest, ClicksChooseEnabledCardsAndReportDisabledOnes) {
    Make({1, 0});
    Settle();
    ASSERT_TRUE(IUiCardSelectGetFlags(m_ctl, 0) & UI_CARD_ON_TRACK);
    ASSERT_TRUE(IUiCardSelectGetFlags(m_ctl, 1) & UI_CARD_ON_TRACK);
    s_notices.clear();

    Click(CardCentre(1, 2));
    EXPECT_EQ(s_notices, (std::vector<Notice>{{UI_CARDSELECT_NOTIFY_DISABLED, 0, 1}}));
    EXPECT_EQ(Selected(), UI_CARDSELECT_NONE);

    s_notices.clear();
    Click({0.98f, 0.9f});
    EXPECT_EQ(s_notices, NONE);

    Click(CardCentre(0, 2), 1);
    EXPECT_EQ(s_notices, std::vector<Notice>{Chosen(0, 1)});
    EXPECT_EQ(Selected(), 0u);
    EXPECT_FALSE(IUiCardSelectGetFlags(m_ctl, 0) & UI_CARD_SELECTED);

    s_notices.clear();
    Click(CardCentre(0, 2));
    EXPECT_EQ(s_notices, std::vector<Notice>{Chosen(0)});
    EXPECT_TRUE(IUiCardSelectGetFlags(m_ctl, 0) & UI_CARD_SELECTED);
}

// Cards fade in one after another and lie flat on the track until they
// start; each plays its sound once.
TEST_F(UiCardSelectTest, CardsFadeInInTurn) {
    Make({1, 1, 1});
    vhtest::SndCallRecorder sound;
    PreRender(0.1f, 2);  // the first frame, then the clock starts
    EXPECT_TRUE(IUiCardSelectGetFlags(m_ctl, 0) & UI_CARD_FADING);
    EXPECT_FALSE(IUiCardSelectGetFlags(m_ctl, 1) & UI_CARD_FADING);
    PreRender(0.1f, 2);
    EXPECT_TRUE(IUiCardSelectGetFlags(m_ctl, 1) & UI_CARD_FADING);
    EXPECT_FALSE(IUiCardSelectGetFlags(m_ctl, 2) & UI_CARD_FADING);
    PreRender(0.1f, 3);
    EXPECT_TRUE(IUiCardSelectGetFlags(m_ctl, 2) & UI_CARD_FADING);
    EXPECT_EQ(sound.Count(SoundLine(175326)), 3u);

    FrameSendMessage(m_ctl, UI_CARDSELECT_MSG_RESTART_FADE, nullptr, nullptr);
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_FALSE(IUiCardSelectGetFlags(m_ctl, i) & UI_CARD_FADING) << i;
    // Back to lying flat: off the track until the fade starts again.
    PreRender(0.1f, 1);
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_FALSE(IUiCardSelectGetFlags(m_ctl, i) & (UI_CARD_FADING | UI_CARD_ON_TRACK)) << i;
    PreRender(0.1f, 1);
    EXPECT_TRUE(IUiCardSelectGetFlags(m_ctl, 0) & UI_CARD_ON_TRACK);
}

// A single card fades in at once.
TEST_F(UiCardSelectTest, ASingleCardFadesIn) {
    Make({1});
    PreRender(0.1f, 3);
    EXPECT_TRUE(IUiCardSelectGetFlags(m_ctl, 0) & UI_CARD_ON_TRACK);
}

// With the pointer at the left edge the track scrolls, within its limit,
// when there are more cards than places; two cards in four places never
// scroll.
TEST_F(UiCardSelectTest, EdgeScrolling) {
    const struct {
        std::vector<int> cards;
        bool scrolls;
    } cases[] = {{{1, 1}, false}, {{1, 1, 1, 1, 1, 1, 1}, true}};
    for (const auto& c : cases) {
        Make(c.cards);
        Settle();
        Hover(-0.95f);
        ASSERT_TRUE(FrameIsMouseOver(m_ctl));
        PreRender(0.1f, 30);
        float limit = 0;
        const bool clamped = IUiCardSelectScrollLimit((uint32_t)c.cards.size(), PARAMS.visibleCards, &limit);
        EXPECT_EQ(clamped, c.scrolls);
        if (c.scrolls) {
            EXPECT_GT(IUiCardSelectGetScroll(m_ctl), 0.0f);
            EXPECT_LE(IUiCardSelectGetScroll(m_ctl), limit);
        } else {
            EXPECT_EQ(IUiCardSelectGetScroll(m_ctl), 0.0f);
        }
        Hover(2.5f);  // off the control again
        FrameDestroy(m_ctl);
    }
}

// Disabling the selected card chooses the next enabled one after it,
// around the end.
TEST_F(UiCardSelectTest, DisablingTheSelectedCardMovesTheSelection) {
    Make({1, 1, 0, 1});
    Message(UI_CARDSELECT_MSG_SET_SELECTED, 1);
    s_notices.clear();
    Message(UI_CARDSELECT_MSG_DISABLE, 1);
    EXPECT_EQ(Selected(), 3u);
    EXPECT_EQ(s_notices, std::vector<Notice>{Chosen(3)});
    EXPECT_FALSE(IUiCardSelectGetFlags(m_ctl, 1) & UI_CARD_ENABLED);

    s_notices.clear();
    Message(UI_CARDSELECT_MSG_DISABLE, 3);
    EXPECT_EQ(Selected(), 0u);
    EXPECT_EQ(s_notices, std::vector<Notice>{Chosen(0)});

    // Another card than the selected one: the selection stays.
    s_notices.clear();
    Message(UI_CARDSELECT_MSG_ENABLE, 1);
    Message(UI_CARDSELECT_MSG_DISABLE, 1);
    EXPECT_EQ(Selected(), 0u);
    EXPECT_EQ(s_notices, NONE);
}

// Message 77 selects without a word to the parent and without a sound; the
// card is not marked selected but counts as hovered.
TEST_F(UiCardSelectTest, SetSelectedIsSilent) {
    Make({1, 1});
    Settle();
    s_notices.clear();
    vhtest::SndCallRecorder sound;
    Message(UI_CARDSELECT_MSG_SET_SELECTED, 1);
    EXPECT_EQ(Selected(), 1u);
    EXPECT_EQ(sound.Count(SoundLine(175330)), 0u);
    EXPECT_EQ(s_notices, NONE);
    EXPECT_FALSE(IUiCardSelectGetFlags(m_ctl, 1) & UI_CARD_SELECTED);
    PreRender(0.1f, 1);
    EXPECT_TRUE(IUiCardSelectGetFlags(m_ctl, 1) & UI_CARD_HOVERED);
    EXPECT_EQ(s_notices, (std::vector<Notice>{{UI_CARDSELECT_NOTIFY_HOVER, 1, 1}}));
    EXPECT_EQ(sound.Count(SoundLine(175324)), 1u);
}

// Hovering a card over the control marks it and says so; leaving it undoes
// that.
TEST_F(UiCardSelectTest, HoverFollowsThePointer) {
    Make({1, 1});
    Settle();
    s_notices.clear();
    const FramePoint at = CardCentre(1, 2);
    Hover(at.x);
    PreRender(0.1f, 1);
    EXPECT_EQ(s_notices, (std::vector<Notice>{{UI_CARDSELECT_NOTIFY_HOVER, 1, 1}}));
    Hover(0.99f);
    PreRender(0.1f, 1);
    EXPECT_EQ(s_notices, (std::vector<Notice>{{UI_CARDSELECT_NOTIFY_HOVER, 1, 1}, {UI_CARDSELECT_NOTIFY_HOVER, 0, 1}}));
}

// Choosing a card off the track scrolls it into view: the first card of
// seven goes to the second place of the track, within the scroll limit.
TEST_F(UiCardSelectTest, AChosenCardComesIntoView) {
    Make({1, 1, 1, 1, 1, 1, 1});
    Settle();
    uint32_t index = 0, on = 99;
    FrameSendMessage(m_ctl, UI_CARDSELECT_MSG_IS_ON_TRACK, &index, &on);
    EXPECT_EQ(on, 0u);
    Arrow(30);
    ASSERT_EQ(Selected(), 0u);
    PreRender(0.1f, 60);
    FrameSendMessage(m_ctl, UI_CARDSELECT_MSG_IS_ON_TRACK, &index, &on);
    EXPECT_EQ(on, 1u);
    float limit = 0;
    IUiCardSelectScrollLimit(7, PARAMS.visibleCards, &limit);
    EXPECT_NEAR(IUiCardSelectGetScroll(m_ctl), limit, 1e-3f);
    // The next card lies well inside the track: nothing moves. The one after
    // it lies beyond the end and takes the place of the card after the
    // first one shown.
    Arrow(30);
    PreRender(0.1f, 60);
    EXPECT_NEAR(IUiCardSelectGetScroll(m_ctl), limit, 1e-3f);
    Arrow(30);
    PreRender(0.1f, 60);
    EXPECT_NEAR(IUiCardSelectGetScroll(m_ctl), limit - 1.0f / 3, 1e-3f);
}

// Which cards the track shows.
TEST_F(UiCardSelectTest, IsOnTrack) {
    Make({1, 1, 1, 1, 1, 1, 1});
    const uint32_t expected[7] = {0, 0, 1, 1, 1, 0, 0};  // positions -0.5 .. 1.5 in sixths
    for (uint32_t i = 0; i < 7; ++i) {
        uint32_t on = 99;
        FrameSendMessage(m_ctl, UI_CARDSELECT_MSG_IS_ON_TRACK, &i, &on);
        EXPECT_EQ(on, expected[i]) << i;
    }
}

// Text is laid out only once the frame has a size; a language change drops
// it until it is decoded again.
TEST_F(UiCardSelectTest, TextNeedsASizeAndFollowsTheLanguage) {
    const auto failure = vhtest::CatchAssertion([&] { TextBody(); });
    ASSERT_FALSE(failure) << failure->expression << " at " << failure->path << ":" << failure->line;
}
void UiCardSelectTest::TextBody() {
    Make({1, 0}, false);
    for (uint32_t i = 0; i < 2; ++i) {
        UiCardSelectSetText text = {i, 0, 0, TextEncodeId(1000 + i)};
        FrameSendMessage(m_ctl, UI_CARDSELECT_MSG_SET_TEXT, &text, nullptr);
        FrameMsgText decoded = {i, L"Player versus player"};
        IFrameSend(FrameFromId(m_ctl), FRAME_MSG_TEXT, &decoded, nullptr);
    }
    EXPECT_EQ(IUiCardSelectGetGlyphCount(m_ctl, 0), 0u);

    FrameSetRect(m_ctl, {0, 0}, {SIDE, SIDE});
    FrameLayoutPass();
    EXPECT_GT(IUiCardSelectGetGlyphCount(m_ctl, 0), 0u);
    EXPECT_GT(IUiCardSelectGetGlyphCount(m_ctl, 1), 0u);

    FrameMsgLanguage language = {2, 0};
    IFrameBroadcast(FRAME_MSG_LANGUAGE, &language, nullptr);
    EXPECT_EQ(IUiCardSelectGetGlyphCount(m_ctl, 0), 0u);
    FrameMsgText decoded = {0, L"Joueur contre joueur"};
    IFrameSend(FrameFromId(m_ctl), FRAME_MSG_TEXT, &decoded, nullptr);
    EXPECT_GT(IUiCardSelectGetGlyphCount(m_ctl, 0), 0u);
}

// Vertical text is one turned line, or in Simplified Chinese one character
// under the other.
TEST_F(UiCardSelectTest, VerticalText) {
    const auto failure = vhtest::CatchAssertion([&] { VerticalBody(); });
    ASSERT_FALSE(failure) << failure->expression << " at " << failure->path << ":" << failure->line;
}
uint32_t s_language;
const UiCardSelectTestHooks CARD_HOOKS = {[] { return s_language; }};

void UiCardSelectTest::VerticalBody() {
    Make({1});
    const struct {
        uint32_t language;
        uint32_t glyphs;
    } cases[] = {{0, 1}, {7, 3}, {2, 1}};
    UiCardSelectSetTestHooks(&CARD_HOOKS);
    for (const auto& c : cases) {
        s_language = c.language;
        UiCardSelectSetText text = {0, 1, 0, TextEncodeId(1000)};
        FrameSendMessage(m_ctl, UI_CARDSELECT_MSG_SET_TEXT, &text, nullptr);
        FrameMsgText decoded = {0, L"PvP"};
        IFrameSend(FrameFromId(m_ctl), FRAME_MSG_TEXT, &decoded, nullptr);
        EXPECT_EQ(IUiCardSelectGetGlyphCount(m_ctl, 0), c.glyphs) << "language " << c.language;
        EXPECT_TRUE(IUiCardSelectGetFlags(m_ctl, 0) & UI_CARD_VERTICAL);
    }
    UiCardSelectSetTestHooks(nullptr);
}

// Drawing the cards: each card on the track with its face, its text and
// its glow, the selected one with its border too; the shared glow lives
// while any card does.
TEST_F(UiCardSelectTest, RendersAndReleasesItsModels) {
    const auto failure = vhtest::CatchAssertion([&] { RenderBody(); });
    ASSERT_FALSE(failure) << failure->expression << " at " << failure->path << ":" << failure->line;
}
void UiCardSelectTest::RenderBody() {
    const uint32_t before = IUiCardSelectGetCardCount();
    Make({1, 1, 1, 1, 1, 1, 1});
    EXPECT_EQ(IUiCardSelectGetCardCount(), before + 7);
    UiCardSelectSetText text = {3, 0, 0, TextEncodeId(1000)};
    FrameSendMessage(m_ctl, UI_CARDSELECT_MSG_SET_TEXT, &text, nullptr);
    FrameMsgText decoded = {3, L"PvE"};
    IFrameSend(FrameFromId(m_ctl), FRAME_MSG_TEXT, &decoded, nullptr);
    ASSERT_EQ(IUiCardSelectGetGlyphCount(m_ctl, 3), 1u);
    Settle();
    Message(UI_CARDSELECT_MSG_SET_SELECTED, 3);
    PreRender(0.1f, 1);

    m_rec->Clear();
    FrameMsgRender render = {0, {0, 0, 1, 1}};
    EXPECT_EQ(IFrameSend(FrameFromId(m_ctl), FRAME_MSG_RENDER, &render, nullptr), 1);
    GrDeviceEndFrame(nullptr);
    size_t records = 0;
    for (const auto& call : m_rec->calls)
        records += vhtest::CRecordingDdi::Types(call.bytes).size();
    EXPECT_GT(records, 0u);

    // Cards 2, 3 and 4 are on the track.
    std::vector<HGrModel> expected;
    for (uint32_t i = 2; i <= 4; ++i) {
        HGrModel face, border, glow;
        IUiCardSelectGetCardModels(m_ctl, i, &face, &border, &glow);
        expected.push_back(face);
        if (i == 3) {
            expected.push_back(nullptr);  // its one line of text
            expected.push_back(border);
        }
        expected.push_back(glow);
    }
    uint32_t count = 0;
    const HGrModel* list = IUiCardSelectGetRenderList(m_ctl, &count);
    ASSERT_EQ(count, expected.size());
    for (uint32_t k = 0; k < count; ++k) {
        if (expected[k])
            EXPECT_EQ(list[k], expected[k]) << "model " << k;
        else
            EXPECT_TRUE(list[k]) << "model " << k;
    }

    FrameSendMessage(m_ctl, UI_CARDSELECT_MSG_CLEAR, nullptr, nullptr);
    EXPECT_EQ(IUiCardSelectGetCardCount(), before);
    EXPECT_EQ(Selected(), UI_CARDSELECT_NONE);
}

// In the first frame of the fade-in a change of hover is told without its
// sound.
TEST_F(UiCardSelectTest, NoHoverSoundInTheFirstFrame) {
    Make({1, 1});
    Message(UI_CARDSELECT_MSG_SET_SELECTED, 0);
    vhtest::SndCallRecorder sound;
    PreRender(0.1f, 1);
    EXPECT_EQ(s_notices, (std::vector<Notice>{{UI_CARDSELECT_NOTIFY_HOVER, 1, 0}}));
    EXPECT_EQ(sound.Count(SoundLine(175324)), 0u);
}

}  // namespace
