// Speech bubbles and party labels: the cleaning of a player's text, the
// re-filtering on a filter level change, the fade times, the bubble's
// geometry with its tail, and the labels' children and size.
#include <string>
#include <vector>

#include "engine/frame/frame_int.h"
#include "game/ui/game/agenttext/at_test.h"
#include "testsupport/fakegr.h"

namespace {

using attest::AtTest;

std::wstring Clean(const std::wstring& text, uint32_t level = 0, bool shorten = false) {
    TArray<wchar_t> buffer(text.c_str(), (unsigned)text.size() + 1);
    const unsigned before = buffer.Count();
    CleanText(&buffer, level, shorten);
    EXPECT_LE(buffer.Count(), before);
    EXPECT_EQ(buffer.Top(), 0);
    return buffer.Ptr();
}

TEST(AtCleanTextTest, LinksParagraphsTheFilterAndShortening) {
    const struct {
        const wchar_t* text;
        uint32_t level;
        bool shorten;
        const wchar_t* cleaned;
    } cases[] = {
        {L"Buy [Sword;12345] now", 0, false, L"Buy [Sword] now"},
        {L"[a;1] and [b;22]!", 0, false, L"[a] and [b]!"},
        {L"[;12] stays [a;1]", 0, false, L"[;12] stays [a;1]"},       // nothing before ';': the scan stops
        {L"[a;] stays [b;1]", 0, false, L"[a;] stays [b;1]"},         // nothing after it
        {L"[a;1] then [x] [b;2]", 0, false, L"[a] then [x] [b]"},
        {L"[open", 0, false, L"[open"},
        {L"<p><p>Hello", 0, false, L"Hello"},
        {L"<b><p>Hello", 0, false, L"<b><p>Hello"},                  // another tag first: unchanged
        {L"Hi<p>there<p>", 0, false, L"Hithere"},
        {L"<p", 0, false, L"<p"},
        {L"oh darn it", 0, false, L"oh darn it"},
        {L"oh darn it", 2, false, L"oh ---- it"},
        {L"hush now", 0, false, L""},
        {L"0123456789012345678901234567890", 0, true, L"0123456789012345678901234567890"},   // 31 stay
        {L"01234567890123456789012345678901", 0, true, L"0123456789012345678901234567..."},  // 32: 28 and "..."
        {L"01234567890123456789012345678901", 0, false, L"01234567890123456789012345678901"},
        {L"<p>[x;y]0123456789012345678901234567", 0, true, L"[x]0123456789012345678901234567"},  // 31 once cleaned
        {L"", 2, true, L""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Clean(c.text, c.level, c.shorten), c.cleaned) << testing::PrintToString(std::wstring(c.text));
    // An empty array stays empty; one without its 0 loses its last
    // character to it.
    TArray<wchar_t> empty;
    CleanText(&empty, 0, true);
    EXPECT_EQ(empty.Count(), 0u);
    TArray<wchar_t> open(L"abc", 3);
    CleanText(&open, 0, false);
    EXPECT_EQ(std::wstring(open.Ptr()), L"ab");
}

class AtMonologTest : public AtTest {
protected:
    void SetUp() override {
        AtTest::SetUp();
        attest::SetAgent(7, {0, 0, 20});
    }
    uint32_t MakeBubble(const wchar_t* text, uint32_t durationMs = 0, uint32_t shorten = 0) {
        m_text = ctltest::Coded(text);
        AtMonologMsg record = {7, m_text.c_str(), durationMs, shorten};
        return AtMonologCreate(parent, record);
    }
    static std::wstring Shown(uint32_t bubble) {
        // The text the bubble draws, as the layout fake recorded it.
        FrameInvalidate(bubble);
        vhtest::FakeGrReset();
        IFrameContentUpdate(0);
        const std::vector<std::string> texts = TextsDrawn();
        std::wstring all;
        for (const std::string& text : texts)
            all += std::wstring(text.begin(), text.end());
        return all;
    }
    // Runs the timers and fades for `seconds`.
    static void Run(float seconds) {
        IFrameRunTimers(seconds);
        IFrameContentUpdate(seconds);
    }
    void Place() {
        AtAvoidUpdate(0);
        FrameLayoutPass();
    }
    static HGrModel Body(uint32_t bubble) {
        TArray<HGrModel>& layer = Layer(bubble, 0);
        return layer.Count() ? layer[0] : nullptr;
    }

    std::wstring m_text;
};

TEST_F(AtMonologTest, TheBubbleShowsTheCleanedTextOnceDecoded) {
    vhtest::FakeTextReset(1);
    const uint32_t bubble = MakeBubble(L"<p>Buy [Sword;12345] now");
    EXPECT_FALSE(FrameIsShown(bubble));
    EXPECT_FALSE(FrameIsEnabled(bubble));
    EXPECT_EQ(FrameGetChild(parent, AT_CODE_MONOLOG + 7), bubble);
    vhtest::FakeTextTick();
    EXPECT_TRUE(FrameIsShown(bubble));
    Place();
    EXPECT_EQ(Shown(bubble), L"Buy [Sword] now");
    // The text goes through the layout as plain characters: markup a player
    // types is drawn as typed.
    const uint32_t tagged = MakeBubble(L"<c=#ff0000>red</c>");
    vhtest::FakeTextTick();
    Place();
    EXPECT_EQ(Shown(tagged), L"<c=#ff0000>red</c>");
    // A new bubble of the agent replaces the old one.
    EXPECT_FALSE(FrameIsValid(bubble) && !FrameIsDestroying(bubble));
}

TEST_F(AtMonologTest, AFilterLevelChangeFiltersAgainFromTheUnfilteredText) {
    attest::SetFilterLevel(2);
    const uint32_t bubble = MakeBubble(L"oh darn it");
    Place();
    EXPECT_EQ(Shown(bubble), L"oh ---- it");
    uint32_t level = 0;
    IFrameBroadcast(OPTIONS_MSG_CHAT_FILTER, &level, nullptr);
    EXPECT_EQ(Shown(bubble), L"oh darn it");
    level = 2;
    IFrameBroadcast(OPTIONS_MSG_CHAT_FILTER, &level, nullptr);
    EXPECT_EQ(Shown(bubble), L"oh ---- it");
}

TEST_F(AtMonologTest, TheFadeStartsAtTheGivenTimeOrByTheLength) {
    const struct {
        const wchar_t* text;
        uint32_t durationMs;
        float seconds;
    } cases[] = {
        {L"short", 5000, 5.0f},
        {L"a much longer text than five seconds would need to be read at all", 5000, 5.0f},
        {L"12345678901234567890", 0, 2.5f},
        {L"", 0, 1.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        const uint32_t bubble = MakeBubble(c.text, c.durationMs);
        Run(c.seconds - 0.01f);
        EXPECT_FLOAT_EQ(FrameGetOpacity(bubble), 1.0f);
        Run(0.02f);   // the timer fires: the fade of one second starts
        Run(0.5f);
        EXPECT_NEAR(FrameGetOpacity(bubble), 0.5f, 0.03f);
        Run(0.6f);    // faded out: the frame goes with the next update
        Run(0);
        EXPECT_TRUE(!FrameIsValid(bubble) || FrameIsDestroying(bubble));
    }
}

TEST_F(AtMonologTest, TheBubbleIsTwentyFourVerticesWithTheTailUnderTheAgent) {
    const struct {
        const char* what;
        float x;      // the agent's normalized x
        bool atLeft;  // the tail at its least distance from the left edge
    } cases[] = {{"the view's left edge", -1, true}, {"the middle", 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Anchored over the head (z - 12): depth 8.
        attest::SetAgent(7, {c.x * 8, 0, 20});
        const uint32_t bubble = MakeBubble(L"Well met, traveller");
        Place();
        FrameInvalidate(bubble);
        IFrameContentUpdate(0);
        HGrModel body = Body(bubble);
        ASSERT_TRUE(body);
        const vhtest::FakeGrGeoset& geoset = vhtest::FakeGrModelGeoset(body);
        ASSERT_EQ(geoset.vertices.size(), 24u * 5);
        ASSERT_EQ(geoset.indices.size(), 90u);
        for (uint16_t index : geoset.indices)
            EXPECT_LT(index, 24);
        const float* v = geoset.vertices.data();
        const float left = v[0], tailLeft = v[2 * 5], tailRight = v[3 * 5], right = v[5 * 5];
        EXPECT_FLOAT_EQ(tailRight - tailLeft, 8);
        EXPECT_FLOAT_EQ(v[1 * 5] - left, 4);
        EXPECT_FLOAT_EQ(right - v[4 * 5], 4);
        EXPECT_FLOAT_EQ(v[6 * 5 + 1] - v[1], 10);  // the tail row
        const FrameRect frame = FrameFromId(bubble)->geometry.frameRect;
        EXPECT_FLOAT_EQ(right - left, frame.x1 - frame.x0);
        if (c.atLeft) {
            EXPECT_FLOAT_EQ(tailLeft - left, 4);
        } else {
            // Under the agent: the agent's x is 4 right of the tail's left.
            const AtBase* text = IAtAvoidFind(bubble);
            EXPECT_NEAR(tailLeft - left, text->m_anchor.x - text->m_pos.x - 4, 0.01f);
        }
        // Texture: the tail's columns and rows of the art.
        EXPECT_FLOAT_EQ(v[2 * 5 + 3], 0.4375f);
        EXPECT_FLOAT_EQ(v[3 * 5 + 3], 0.5625f);
        EXPECT_FLOAT_EQ(v[4], 1.0f);
        EXPECT_FLOAT_EQ(v[23 * 5 + 4], 0.0f);
        EXPECT_EQ(vhtest::FakeGrModelColor(body) & 0xFFFFFF, 0xFFFFFFu);
        FrameDestroy(bubble);
    }
}

TEST_F(AtMonologTest, ABubbleWithNothingLeftToSayDrawsNothing) {
    const uint32_t bubble = MakeBubble(L"hush, all of it");
    Place();
    FrameInvalidate(bubble);
    IFrameContentUpdate(0);
    EXPECT_FALSE(Body(bubble));
    EXPECT_EQ(Shown(bubble), L"");
}

class AtPartyTest : public AtTest {
protected:
    void SetUp() override {
        AtTest::SetUp();
        attest::SetAgent(7, {0, 0, 20});
        attest::SetPlayerAgent(40, 7);
    }
};

TEST_F(AtPartyTest, APartyOfOneShowsThePlayersName) {
    attest::Heard().clear();
    const uint32_t label = AtPartyCreate(parent, {40, 1, 0xFF336699});
    ASSERT_TRUE(label);
    EXPECT_EQ(FrameGetCode(label), AT_CODE_PARTY + 7);
    EXPECT_EQ(attest::Heard(),
              (std::vector<std::string>{"name player 40", "name colour 0xff336699", "name flags 16"}));
    EXPECT_TRUE(FrameGetChild(label, 5));
    EXPECT_FALSE(FrameGetChild(label, 4));
    EXPECT_FALSE(FrameGetChild(label, 6));
    const FrameSize size = FrameMeasure(label, {0, 0});
    EXPECT_FLOAT_EQ(size.width, attest::AT_FAKE_NAME_SIZE.width + 4);
    EXPECT_FLOAT_EQ(size.height, attest::AT_FAKE_NAME_SIZE.height + 4);
    // A new label replaces the agent's old one.
    const uint32_t again = AtPartyCreate(parent, {40, 1, 0xFF336699});
    EXPECT_EQ(FrameGetChild(parent, AT_CODE_PARTY + 7), again);
    EXPECT_EQ(IAtAvoidCount(), 1u);
    // A player without an agent gets none.
    EXPECT_EQ(AtPartyCreate(parent, {41, 1, 0}), 0u);
}

TEST_F(AtPartyTest, ALargerPartyShowsItsSizeBesideTheIcon) {
    const uint32_t label = AtPartyCreate(parent, {40, 3, 0xFF336699});
    const uint32_t text = FrameGetChild(label, 4);
    const uint32_t icon = FrameGetChild(label, 6);
    ASSERT_TRUE(text && icon);
    EXPECT_FALSE(FrameGetChild(label, 5));
    TArray<wchar_t> shown;
    CtlTextGetText(text, &shown);
    EXPECT_EQ(std::wstring(shown.Ptr()), L"#4(3,)");
    GrColor color = {0};
    FrameSendMessage(text, CTLTEXT_MSG_GET_COLOR, nullptr, &color);
    EXPECT_EQ(color.argb, 0xFF336699u);
    HFrameImageList list = nullptr;
    uint32_t index = 9;
    CtlImageListGetImage(icon, &list, &index);
    ASSERT_TRUE(list);
    EXPECT_EQ(index, 0u);
    const FrameSize cell = FrameImageListGetImageDims(list);
    EXPECT_EQ(cell.width, 16);
    EXPECT_EQ(cell.height, 16);
    HandleClose(list);
    const FrameSize t = FrameMeasure(text, {0, 0});
    ASSERT_GT(t.width, 0);
    const FrameSize size = FrameMeasure(label, {0, 0});
    EXPECT_FLOAT_EQ(size.width, t.width + 17 + 4);
    EXPECT_FLOAT_EQ(size.height, std::max(t.height, 16.0f) + 4);
    // Laid out: the text at the left, the icon 3 right of it, both centred.
    AtAvoidUpdate(0);
    FrameLayoutPass();
    const FrameRect r = FrameFromId(label)->geometry.frameRect;
    const FrameRect tr = FrameFromId(text)->geometry.frameRect;
    const FrameRect ir = FrameFromId(icon)->geometry.frameRect;
    EXPECT_FLOAT_EQ(tr.x0 - r.x0, 2);
    EXPECT_FLOAT_EQ(ir.x0 - r.x0, t.width + 3);
    EXPECT_FLOAT_EQ(ir.x1 - ir.x0, 16);
    EXPECT_FLOAT_EQ(ir.y1 - ir.y0, 16);
    // Clickable, with no background painted.
    EXPECT_EQ(IAtAvoidFind(label)->m_flags & AT_FLAG_CLICKABLE, (uint32_t)AT_FLAG_CLICKABLE);
    FrameInvalidate(label);
    IFrameContentUpdate(0);
    EXPECT_EQ(Layer(label, 0).Count(), 0u);
}

}  // namespace
