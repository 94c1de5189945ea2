// Name plates: their two lines and size, the hit test, colours and layers,
// the backgrounds and the marker, the distance fade with its preference,
// clicks and hover, updates by broadcast, and the children's lifetime.
#include <cmath>
#include <string>
#include <vector>

#include "base/rtl/log.h"
#include "game/ui/game/agenttext/at_test.h"
#include "testsupport/fakegr.h"
#include "testsupport/logcapture.h"

namespace {

using attest::AtTest;

// What the plates' children were sent: "<code>:78 <argb>", "<code>:80
// <flags>", "<code>:measure <available width>".
std::vector<std::string> s_nameTestChildCalls;

// Put in front of a text child by Watch. It notes the messages the tests care about and passes
// everything on, so the child still measures and draws as usual.
int NameTestChildProc(const FrameMsgHdr* hdr, void* param, void* out) {
    // Class messages (4 to 6) come with no frame.
    const std::string code = hdr->frameId ? std::to_string(FrameGetCode(hdr->frameId)) : "";
    char text[64];
    switch (hdr->msgId) {
    case CTLTEXTML_MSG_SET_TEXT_COLOR:
        // The colour message carries a pointer to the colour, while the effects message below
        // carries the flags in the parameter itself.
        std::snprintf(text, sizeof(text), ":78 0x%08x", *static_cast<const uint32_t*>(param));
        s_nameTestChildCalls.push_back(code + text);
        break;
    case CTLTEXTML_MSG_SET_EFFECTS:
        std::snprintf(text, sizeof(text), ":80 0x%x", (uint32_t)(uintptr_t)param);
        s_nameTestChildCalls.push_back(code + text);
        break;
    case FRAME_MSG_MEASURE:
        // The %g format prints a whole width without decimals, so the expected strings can say
        // "400".
        std::snprintf(text, sizeof(text), ":measure %g", static_cast<const FrameMsgMeasure*>(param)->availWidth);
        s_nameTestChildCalls.push_back(code + text);
        break;
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}

class AtNameTest : public AtTest {
protected:
    void SetUp() override {
        AtTest::SetUp();
        // The list is static and outlives a test, so the calls of the test before must be dropped.
        s_nameTestChildCalls.clear();
    }

    // A plate of agent 7 placed by the avoid pass and laid out.
    uint32_t PlacedPlate(const wchar_t* name, const wchar_t* desc = nullptr, bool clickable = true) {
        // The agent must stand somewhere before the avoid pass runs: a plate is hidden at creation
        // and stays so until that pass finds its agent on screen.
        attest::SetAgent(7, attest::FeetAt(0, 0));
        const uint32_t plate = MakePlate(7, name, desc, -3, clickable);
        Place();
        return plate;
    }
    // The avoid pass comes first because it shows and positions the plates; the layout pass then
    // gives plates and children their rectangles.
    void Place() {
        AtAvoidUpdate(0);
        FrameLayoutPass();
    }
    static uint32_t Child(uint32_t plate, uint32_t code) { return FrameGetChild(plate, code); }
    // Called on a finished plate, so the messages of its creation are not in the list.
    static void Watch(uint32_t plate) {
        FrameSubclass(Child(plate, AT_CHILD_MAIN), NameTestChildProc, 0);
        FrameSubclass(Child(plate, AT_CHILD_SECOND), NameTestChildProc, 0);
    }
    // The update record of agent 7's plate.
    AtNameMsg Record(const wchar_t* desc = nullptr) {
        m_updateName = ctltest::Coded(L"Other");
        m_updateDesc = desc ? ctltest::Coded(desc) : L"";
        AtNameMsg record = {};
        record.agentId = 7;
        record.background = 1;
        record.clickable = 1;
        record.name = m_updateName.c_str();
        record.layer = -3;
        record.desc = desc ? m_updateDesc.c_str() : nullptr;
        return record;
    }
    void MouseEvent(uint32_t id, uint32_t button, uint32_t flag, FramePoint at, uint32_t buttonState) {
        // The event wants positions as fractions of the 1024 wide and high screen: 512 becomes
        // 0.5.
        const EventMouse mouse = {button, flag, at.x / 1024, at.y / 1024, buttonState, 0};
        EventHdr hdr = {0, id, sizeof(mouse), &consumed, nullptr};
        IFrameMouseOnEvent(&hdr, &mouse);
    }

    std::wstring m_updateName, m_updateDesc;
};

TEST_F(AtNameTest, TheDescriptionLineIsShownOnlyWhenItHasText) {
    // Null and the empty string are separate cases, since both must hide the line.
    const struct {
        const wchar_t* desc;
        bool shown;
    } cases[] = {{nullptr, false}, {L"", false}, {L"Merchant", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        const uint32_t plate = PlacedPlate(L"Name", c.desc);
        const uint32_t name = Child(plate, AT_CHILD_MAIN);
        const uint32_t desc = Child(plate, AT_CHILD_SECOND);
        ASSERT_TRUE(name && desc);
        EXPECT_EQ(FrameIsShown(desc), c.shown);
        // Measured at 400, the limit that the plate applies to its children when it is itself
        // measured with width 0.
        const FrameSize n = FrameMeasure(name, {400, 0});
        const FrameSize d = FrameMeasure(desc, {400, 0});
        ASSERT_GT(n.height, 0);
        const FrameSize size = FrameMeasure(plate, {0, 0});
        if (c.shown) {
            // The 2 is a margin of 1 on both sides; the 5 in the height is the gap between the
            // lines and the 1 is the margin.
            EXPECT_FLOAT_EQ(size.width, std::max(n.width, d.width) + 2);
            EXPECT_FLOAT_EQ(size.height, n.height + d.height + 5 + 1);
        } else {
            EXPECT_FLOAT_EQ(size.width, n.width + 2);
            EXPECT_FLOAT_EQ(size.height, n.height + 1);
        }
        // The next case makes another plate for the same agent, so this one has to go first.
        FrameDestroy(plate);
    }
}

TEST_F(AtNameTest, TheLinesAreLaidOutNameOnTopDescriptionBelow) {
    const uint32_t plate = PlacedPlate(L"Name", L"A longer description");
    const FrameRect r = Rect(plate);
    const FrameRect name = Rect(Child(plate, AT_CHILD_MAIN));
    const FrameRect desc = Rect(Child(plate, AT_CHILD_SECOND));
    EXPECT_FLOAT_EQ(name.x0, r.x0 + 1);
    EXPECT_FLOAT_EQ(name.y1, r.y1 - 1);
    EXPECT_FLOAT_EQ(desc.x0, r.x0 + 1);
    EXPECT_FLOAT_EQ(desc.y0, r.y0 + 1);
    EXPECT_FLOAT_EQ(desc.x1, r.x1 - 1);
    // The description takes the rest below the name: the measured height
    // holds one margin of 1 and a gap of 5, the layout keeps a margin of 1
    // at the top and the bottom, which leaves 4 between the lines.
    EXPECT_FLOAT_EQ(desc.y1 - desc.y0, FrameMeasure(Child(plate, AT_CHILD_SECOND), {0, 0}).height);
    // With a 14 high name and a 12 high description the plate is 32 high: the description spans 1
    // to 13 and the name starts at 17.
    EXPECT_FLOAT_EQ(desc.y1, name.y0 - 4);
    // The name line is centred on the anchor; the description hangs below.
    const AtBase* text = Text(plate);
    // The agent stands at the middle of the 1024 high screen, so the box is centred on 512.
    EXPECT_FLOAT_EQ((text->m_box.y0 + text->m_box.y1) / 2, 512);
    // The box used for stacking covers the name line alone, with 3 added to its height; the
    // description is left out.
    EXPECT_FLOAT_EQ(text->m_box.y1 - text->m_box.y0, name.y1 - name.y0 + 3);
    EXPECT_FLOAT_EQ(r.y0, text->m_pos.y);
    // The two 3s cancel, so the plate starts below its box by its own height less the name's: 32 -
    // 14 = 18 for the sizes above.
    EXPECT_FLOAT_EQ(text->m_pos.y, text->m_box.y0 - ((r.y1 - r.y0 + 3) - (name.y1 - name.y0 + 3)));
}

TEST_F(AtNameTest, TwoPlatesOverOnePointStack) {
    attest::SetAgent(7, attest::FeetAt(0, 0));
    attest::SetAgent(8, attest::FeetAt(0, 0));
    const uint32_t first = MakePlate(7, L"Same name");
    const uint32_t second = MakePlate(8, L"Same name");
    // One pass after both plates exist, so that it has to resolve the overlap between them.
    Place();
    const AtBase* a = Text(first);
    const AtBase* b = Text(second);
    // The first plate keeps its place, centred on 512, and the second one gives way.
    EXPECT_FLOAT_EQ(a->m_box.y0 + a->m_box.y1, 2 * 512);
    // The second box begins exactly where the first ends, with no gap and no overlap.
    EXPECT_FLOAT_EQ(b->m_box.y0, a->m_box.y1);
    EXPECT_FLOAT_EQ(b->m_box.y1 - b->m_box.y0, a->m_box.y1 - a->m_box.y0);
    // The frames move by the same amount as the boxes, one box height up, and stay aligned on the
    // left.
    EXPECT_FLOAT_EQ(Rect(second).y0, Rect(first).y0 + (a->m_box.y1 - a->m_box.y0));
    EXPECT_FLOAT_EQ(Rect(second).x0, Rect(first).x0);
}

TEST_F(AtNameTest, OnlyTheNameLineAnswersTheHitTestWhenADescriptionIsShown) {
    const uint32_t plate = PlacedPlate(L"Nm", L"A much longer description line");
    const FrameRect r = Rect(plate);
    const FrameSize n = FrameMeasure(Child(plate, AT_CHILD_MAIN), {0, 0});
    // The probe to the right of the name lies 11 beyond its width. It has to be inside the plate
    // still, or it would miss for the wrong reason.
    ASSERT_GT(r.x1 - r.x0, n.width + 20) << "the description must be the wider line";
    const struct {
        const char* what;
        FramePoint at;
        int hit;
    } cases[] = {
        {"on the name", {r.x0 + 2, r.y1 - 2}, 1},
        {"just inside the name's margin", {r.x0 + n.width + 9, r.y1 - n.height - 9}, 1},
        {"right of the name's margin", {r.x0 + n.width + 11, r.y1 - 2}, 0},
        {"below the name's margin", {r.x0 + 2, r.y1 - n.height - 11}, 0},
        {"on the description", {r.x0 + 2, r.y0 + 2}, 0},
    };
    // The name answers within a margin of 10 to its right and below it, so the probes sit at 9 and
    // 11 on either side of that edge.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(FrameHitTest(plate, c.at), c.hit);
    }
    // Without the description the whole plate answers; not clickable, none.
    FrameDestroy(plate);
    // An empty description hides the second line, and two opposite corners show that the whole
    // plate then answers.
    const uint32_t whole = PlacedPlate(L"Nm", L"");
    EXPECT_EQ(FrameHitTest(whole, {Rect(whole).x0 + 1, Rect(whole).y0 + 1}), 1);
    EXPECT_EQ(FrameHitTest(whole, {Rect(whole).x1 - 1, Rect(whole).y1 - 1}), 1);
    FrameDestroy(whole);
    // The same kind of probe on a plate that is not clickable must miss, although the point is
    // inside it.
    const uint32_t inert = PlacedPlate(L"Nm", nullptr, false);
    EXPECT_EQ(FrameHitTest(inert, {Rect(inert).x0 + 1, Rect(inert).y0 + 1}), 0);
}

TEST_F(AtNameTest, ColoursWithAlphaZeroKeepTheStylesColour) {
    const uint32_t plate = PlacedPlate(L"Name", L"Desc");
    Watch(plate);
    // A colour is sent on only if its top byte is not zero: 0x00FF0000 gives no call, 0x01000000
    // does. The digit before the colon is the child's code, 0 for the name and 1 for the
    // description, and the flags call comes in all three cases.
    const struct {
        uint32_t nameColor, descColor;
        std::vector<std::string> calls;
    } cases[] = {
        {0x00FF0000, 0x00000000, {"0:80 0x10"}},
        {0xFFFF0000, 0x00FFFFFF, {"0:78 0xffff0000", "0:80 0x10"}},
        {0x01000000, 0x80102030, {"0:78 0x01000000", "0:80 0x10", "1:78 0x80102030"}},
    };
    for (const auto& c : cases) {
        s_nameTestChildCalls.clear();
        AtNameMsg record = Record(L"Desc");
        record.nameColor = c.nameColor;
        record.descColor = c.descColor;
        FrameBroadcastMessage(AT_MSG_NAME_UPDATE, &record, nullptr);
        std::vector<std::string> calls;
        for (const std::string& call : s_nameTestChildCalls) {
            // Measuring may happen along with an update and is not the subject here, so those
            // calls are left out of the comparison.
            if (call.find("measure") == std::string::npos)
                calls.push_back(call);
        }
        EXPECT_EQ(calls, c.calls);
    }
    // The markup flags keep their own bits.
    s_nameTestChildCalls.clear();
    // The colours are zero and there is no description, so the flags call is the first in the
    // list.
    AtNameMsg record = Record();
    record.nameFlags = 0x41;
    FrameBroadcastMessage(AT_MSG_NAME_UPDATE, &record, nullptr);
    // 0x41 from the record and the fixed 0x10 combine to 0x51.
    EXPECT_EQ(s_nameTestChildCalls.front(), "0:80 0x51");
}

TEST_F(AtNameTest, AnUpdateChangesOnlyThePlateOfItsAgent) {
    attest::SetAgent(8, attest::FeetAt(0.5f, 0));
    // Both plates start out not clickable and without a description, so either change shows which
    // plate took the record.
    const uint32_t seven = PlacedPlate(L"Seven", nullptr, false);
    const uint32_t eight = MakePlate(8, L"Eight", nullptr, -3, false);
    Place();
    AtNameMsg record = Record(L"Now described");
    FrameBroadcastMessage(AT_MSG_NAME_UPDATE, &record, nullptr);
    EXPECT_TRUE(FrameIsShown(Child(seven, AT_CHILD_SECOND)));
    EXPECT_FALSE(FrameIsShown(Child(eight, AT_CHILD_SECOND)));
    EXPECT_TRUE(Text(seven)->m_flags & AT_FLAG_CLICKABLE);
    EXPECT_FALSE(Text(eight)->m_flags & AT_FLAG_CLICKABLE);
    // The plate takes its new size at the next layout.
    Place();
    const float described = Rect(seven).y1 - Rect(seven).y0;
    // The same record is sent again with nothing but the description removed.
    record.desc = nullptr;
    FrameBroadcastMessage(AT_MSG_NAME_UPDATE, &record, nullptr);
    EXPECT_FALSE(FrameIsShown(Child(seven, AT_CHILD_SECOND)));
    Place();
    // Hiding the description has to give back its height, not just leave an empty line.
    EXPECT_LT(Rect(seven).y1 - Rect(seven).y0, described);
    EXPECT_FLOAT_EQ(Rect(seven).y1 - Rect(seven).y0, FrameMeasure(seven, {0, 0}).height);
}

TEST_F(AtNameTest, TheLayerPicksTheBackground) {
    const struct {
        int32_t layer;
        bool background;
        int material;  // -1: no quad
    } cases[] = {{-3, true, 0}, {-2, true, 1}, {0, true, 1}, {-5, true, 0}, {-2, false, -1}};
    // The cases lie on both sides of the limit: -3 and -5 take material 0, -2 and 0 take material
    // 1. The last one has a dark layer but no background, and must draw nothing.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.layer);
        attest::SetAgent(7, attest::FeetAt(0, 0));
        const uint32_t plate = MakePlate(7, L"Name", nullptr, c.layer, true, c.background);
        Place();
        Paint();
        EXPECT_EQ(FrameGetLayer(plate), c.layer);
        const TArray<HGrModel>& models = Layer(plate, 0);
        if (c.material < 0) {
            EXPECT_EQ(models.Count(), 0u);
        } else {
            ASSERT_EQ(models.Count(), 1u);
            // The quad carries the base's own background material, which shows that the plate's
            // Paint left the plain background to the base.
            EXPECT_EQ(vhtest::FakeGrModelMaterial(models[0], 0),
                      vhtest::FakeGrMaterialObject(IAtBaseGetBackground((uint32_t)c.material)));
            const ctltest::Quad q = ctltest::QuadOf(models[0]);
            // The plain quad covers exactly the plate's rectangle, unlike the art of a described
            // plate, which reaches beyond it.
            EXPECT_FLOAT_EQ(q.xy.x1 - q.xy.x0, Rect(plate).x1 - Rect(plate).x0);
            EXPECT_FLOAT_EQ(q.xy.y1 - q.xy.y0, Rect(plate).y1 - Rect(plate).y0);
        }
        FrameDestroy(plate);
    }
}

TEST_F(AtNameTest, APlateWithADescriptionDrawsTheNineSliceArtAroundIt) {
    const uint32_t plate = PlacedPlate(L"Name", L"Desc");
    Paint();
    const TArray<HGrModel>& models = Layer(plate, 0);
    ASSERT_GE(models.Count(), 1u);
    // Starts inside out, so that the first quad replaces all four limits.
    FrameRect extent = {1e9f, 1e9f, -1e9f, -1e9f};
    for (uint32_t i = 0; i < models.Count(); ++i) {
        const ctltest::Quad q = ctltest::QuadOf(models[i]);
        extent = {std::min(extent.x0, q.xy.x0), std::min(extent.y0, q.xy.y0), std::max(extent.x1, q.xy.x1),
                  std::max(extent.y1, q.xy.y1)};
        // None of the quads may be the plain background, which would mean that both backgrounds
        // were drawn.
        EXPECT_NE(vhtest::FakeGrModelMaterial(models[i], 0), vhtest::FakeGrMaterialObject(IAtBaseGetBackground(0)));
    }
    const float w = Rect(plate).x1 - Rect(plate).x0, h = Rect(plate).y1 - Rect(plate).y0;
    // The art reaches 7 beyond the plate on the left and right and 9 at the bottom and top, which
    // adds 14 and 18.
    EXPECT_FLOAT_EQ(extent.x1 - extent.x0, w + 14);
    EXPECT_FLOAT_EQ(extent.y1 - extent.y0, h + 18);
    EXPECT_EQ(Layer(plate, 5).Count(), 0u);
}

TEST_F(AtNameTest, TheMarkerFollowsTheCharacterFlagAndTheStateMessage) {
    // The flag is set before the plate is made, because creation reads it; later changes come by
    // the state message.
    attest::SetAgent(7, attest::FeetAt(0, 0), 0, 0x80000000u);
    const uint32_t plate = MakePlate(7, L"Name");
    Place();
    Paint();
    EXPECT_TRUE(Text(plate)->m_flags & AT_FLAG_MARKER);
    ASSERT_EQ(Layer(plate, 5).Count(), 1u);
    const ctltest::Quad q = ctltest::QuadOf(Layer(plate, 5)[0]);
    const float w = Rect(plate).x1 - Rect(plate).x0, h = Rect(plate).y1 - Rect(plate).y0;
    // The quad runs from w - 2 to w + 8 + h across and from -3 to h + 7 upwards, so both sides are
    // h + 10.
    EXPECT_FLOAT_EQ(q.xy.x1 - q.xy.x0, 10 + h);
    EXPECT_FLOAT_EQ(q.xy.y1 - q.xy.y0, 10 + h);
    // In the plate's own coordinates: from (r - 2, b - 3) on.
    EXPECT_FLOAT_EQ(q.xy.x0, w - 2);
    EXPECT_FLOAT_EQ(q.xy.y0, -3);
    // The game view's state message: negative marks, anything else clears.
    AtNameStateMsg state = {7, 0};
    FrameSendMessage(plate, AT_MSG_NAME_STATE, &state, nullptr);
    Paint();
    EXPECT_FALSE(Text(plate)->m_flags & AT_FLAG_MARKER);
    // The flag alone would not prove it: the marker's layer must have been repainted without the
    // quad.
    EXPECT_EQ(Layer(plate, 5).Count(), 0u);
    state.state = -1;
    FrameSendMessage(plate, AT_MSG_NAME_STATE, &state, nullptr);
    Paint();
    EXPECT_EQ(Layer(plate, 5).Count(), 1u);
    // The message goes straight to one plate, so another agent's id trips the assertion.
    state.agentId = 8;
    EXPECT_ASSERTS(FrameSendMessage(plate, AT_MSG_NAME_STATE, &state, nullptr), "msg.agentId == m_agent");
}

TEST_F(AtNameTest, TheOpacityFadesWithTheCamerasDistance) {
    const uint32_t plate = PlacedPlate(L"Name");
    // Halfway values follow the squared distance: at 2000 the factor is 1 - 3000000 / 8000000 =
    // 0.625. The last case comes back from far away, showing that the opacity is worked out afresh
    // and does not only sink.
    const struct {
        float distance;
        float opacity;
    } cases[] = {{0, 1}, {1000, 1}, {2000, 0.45f * 0.625f + 0.55f}, {3000, 0.55f}, {3000.5f, 0.55f}, {20000, 0.55f},
                 {500, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.distance);
        // The eye straight above the agent's point (FeetAt: z = 8).
        attest::SetCameraEye({0, 0, 8 - c.distance});
        // The new eye position takes effect with a tick, since that is when the plate recomputes
        // its opacity.
        Tick(16);
        EXPECT_NEAR(FrameGetOpacity(plate), c.opacity, 1e-5);
    }
}

TEST_F(AtNameTest, PreferenceSixtyKeepsPlatesOpaqueAndClearingItFadesAtOnce) {
    // The agent is some 5000 units away, well past 3000, so a fading plate would be at the minimum
    // of 0.55.
    attest::SetCameraEye({0, 0, -5000});
    // Set before the plate exists, so that creation takes the branch without ticks.
    PrefSetFlag(60, 1);
    const uint32_t plate = PlacedPlate(L"Name");
    EXPECT_FLOAT_EQ(FrameGetOpacity(plate), 1);
    Tick(16);
    EXPECT_FLOAT_EQ(FrameGetOpacity(plate), 1);
    // Cleared: the fade applies at once, before any tick.
    PrefSetFlag(60, 0);
    EXPECT_NEAR(FrameGetOpacity(plate), 0.55f, 1e-5);
    // Set again: opaque at once, and ticks leave it so.
    PrefSetFlag(60, 1);
    EXPECT_FLOAT_EQ(FrameGetOpacity(plate), 1);
    // The plate must have stopped listening for ticks, or this one would bring back 0.55.
    Tick(16);
    EXPECT_FLOAT_EQ(FrameGetOpacity(plate), 1);
    // Other flags change nothing.
    PrefSetFlag(61, 1);
    EXPECT_FLOAT_EQ(FrameGetOpacity(plate), 1);
    // A plate made while the flag is clear fades from its creation.
    PrefSetFlag(60, 0);
    attest::SetAgent(8, attest::FeetAt(0.5f, 0));
    const uint32_t second = MakePlate(8, L"Second");
    // Checked without a tick or an avoid pass in between: creation itself works out the opacity.
    EXPECT_NEAR(FrameGetOpacity(second), 0.55f, 1e-5);
}

TEST_F(AtNameTest, MeasuringLimitsTheChildrenTo400) {
    const uint32_t plate = PlacedPlate(L"Name", L"Desc");
    // Watched only after placing, so the measuring done by the first layout is not recorded.
    Watch(plate);
    // An available width of 0 stands for no limit and still gives 400; a narrower 300 is passed on
    // as it is.
    const struct {
        float available;
        const char* measured;
    } cases[] = {{1000, "400"}, {400, "400"}, {300, "300"}, {0, "400"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.available);
        s_nameTestChildCalls.clear();
        FrameMeasure(plate, {c.available, 0});
        // Comparing the whole list also checks that each child is measured once, the name before
        // the description.
        EXPECT_EQ(s_nameTestChildCalls, (std::vector<std::string>{std::string("0:measure ") + c.measured,
                                                                   std::string("1:measure ") + c.measured}));
    }
}

TEST_F(AtNameTest, AClickBroadcastsTheAgentAndHoverItsEntryAndLeaving) {
    const uint32_t plate = PlacedPlate(L"Name");
    const FramePoint at = Centre(plate);
    const FramePoint away = {10, 10};
    MoveTo(at);
    MouseEvent(EVENT_MOUSE_DOWN, 0, 0, at, 1);
    MouseEvent(EVENT_MOUSE_UP, 0, 0, at, 0);
    // This press differs from the first in its flag, 1 instead of 0, and is reported as "click 3"
    // instead of "click 2".
    MouseEvent(EVENT_MOUSE_DOWN, 0, 1, at, 1);
    MouseEvent(EVENT_MOUSE_UP, 0, 0, at, 0);
    // Another button says nothing.
    MouseEvent(EVENT_MOUSE_DOWN, 2, 0, at, 4);
    MouseEvent(EVENT_MOUSE_UP, 2, 0, at, 0);
    MoveTo(away);
    // Button 2 left no entry between the clicks and the leaving, and the leaving is reported as
    // agent 0.
    EXPECT_EQ(attest::Heard(), (std::vector<std::string>{"hover 7", "click 2 7", "click 3 7", "hover 0"}));
}

TEST_F(AtNameTest, AnInertPlateOrAnAgentWithoutViewBroadcastsNothing) {
    const struct {
        const char* what;
        bool clickable;
        bool dropAgent;
    } cases[] = {{"not clickable", false, false}, {"agent without a view", true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The list of heard broadcasts carries over between cases, so it is emptied first.
        attest::Heard().clear();
        const uint32_t plate = PlacedPlate(L"Name", nullptr, c.clickable);
        // The agent goes after placing, because a plate whose agent is missing would not have been
        // shown by the pass.
        if (c.dropAgent)
            attest::DropAgent(7);
        // The plate stays where the last pass put it.
        const FramePoint at = Centre(plate);
        MoveTo(at);
        Click(at);
        MoveTo({10, 10});
        EXPECT_TRUE(attest::Heard().empty());
        FrameDestroy(plate);
    }
}

TEST_F(AtNameTest, ThePlatesChildrenLiveExactlyAsLongAsThePlate) {
    const uint32_t plate = PlacedPlate(L"Name", L"Desc");
    const uint32_t desc = Child(plate, AT_CHILD_SECOND);
    // The child announces its end to the plate, which asserts because it is not being destroyed
    // itself.
    EXPECT_ASSERTS(FrameDestroy(desc), "FrameIsDestroying(hdr.frameId)");
    // Gone anyway (a second destroy of a frame that began to go): the plate
    // logs its children before the assertion of the next measure.
    FrameDestroy(desc);
    ASSERT_FALSE(Child(plate, AT_CHILD_SECOND));
    vhtest::LogCapture log;
    // The measure finds the name but no description, so the second of the two child assertions is
    // the one that fires.
    EXPECT_ASSERTS(FrameMeasure(plate, {0, 0}), "desc");
    const auto lines = log.Lines();
    // One heading and one line for the child that is left, the name with code 0.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].first, LOG_DIAGNOSTIC);
    EXPECT_EQ(lines[0].second, L"AtName with no name or desc; child codes:");
    EXPECT_EQ(lines[1].second, L"0");
    // Destroying the plate takes its children without a complaint.
    FrameDestroy(plate);
    EXPECT_FALSE(FrameIsValid(plate));
}

// Checked before anything is made: the procedure is called as the frame
// system calls a class's create.
TEST_F(AtNameTest, APlateNeedsItsRecordAndAName) {
    // Stands in for the place where the frame keeps its object. It must stay null, as the
    // assertions come before the object is made.
    void* slot = nullptr;
    const FrameMsgHdr hdr = {0, FRAME_MSG_CREATE, &slot, 0, 0, 0};
    void* createWord = nullptr;
    // The parameter itself is valid but the record pointer inside it is null.
    EXPECT_ASSERTS(AtNameProc(&hdr, &createWord, nullptr), "msg.createParam");
    AtNameMsg record = {};
    record.agentId = 7;
    createWord = &record;
    // This time there is a record, but its name is null from the zero initialisation.
    EXPECT_ASSERTS(AtNameProc(&hdr, &createWord, nullptr), "create.name");
    EXPECT_FALSE(slot);
    // No plate may have joined the avoiding texts from either failed attempt.
    EXPECT_EQ(IAtAvoidCount(), 0u);
}

}  // namespace
