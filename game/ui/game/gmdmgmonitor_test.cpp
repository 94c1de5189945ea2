// The damage monitor's entries on the frame system with the graphics and
// text fakes, hosted by a plain entry procedure as the monitor's would host
// them: the layout by width and side, the mirrored side's tooltips, and a
// second set of the same skill.
#include <map>
#include <string>

#include "engine/controls/ctl_test.h"
#include "engine/frame/frame_int.h"
#include "game/const/constskill.h"
#include "game/ui/game/gmdmgmonitor.h"
#include "testsupport/codedread.h"
#include "testsupport/fakeskillworld.h"
#include "testsupport/vh_test.h"

namespace {

// Checks the entry operations on real frames, with a small host procedure standing where the
// monitor's own would be. The fixture makes a panel with one entry in it, whose creation runs Set
// and whose painting runs Layout; the tests then read back rectangles, texts, opacity and
// tooltips. This map leads from an entry's frame id to its instance, so that a test can change
// fields directly. The host adds an instance on creation and removes it on destruction.
std::map<uint32_t, GmDmgMonitorEntry*> s_dmgEntries;

// The monitor's entry procedure, reduced to what these operations need:
// the instance, the two texts, Set on creation and on message 74, Layout on
// the layout.
int DmgTEntryProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        // The hit count starts at 1 because Set writes it into the count text without ever setting
        // it.
        auto* entry = new GmDmgMonitorEntry{hdr->frameId, 0, 0, 1, 0, nullptr, 0, 0};
        *hdr->param = entry;
        s_dmgEntries[hdr->frameId] = entry;
        // Both texts have to exist before Set runs, since it looks them up by child code and skips
        // a missing one.
        FrameCreate(hdr->frameId, 0, GM_DMG_MONITOR_CHILD_NAME, CtlTextProc, nullptr, nullptr);
        FrameCreate(hdr->frameId, 0, GM_DMG_MONITOR_CHILD_COUNT, CtlTextProc, nullptr, nullptr);
        // On creation param points to a pointer to the hit, hence the double dereference; for
        // message 74 it is the hit itself.
        GmDmgMonitorEntrySet(entry, **static_cast<const GmDmgMonitorHit* const*>(param));
        break;
    }
    case FRAME_MSG_DESTROY:
        // Leaving the map first means that no test can look up an instance that has been deleted.
        s_dmgEntries.erase(hdr->frameId);
        delete static_cast<GmDmgMonitorEntry*>(*hdr->param);
        *hdr->param = nullptr;
        break;
    case FRAME_MSG_MEASURE: {
        // The monitor's entries want 300 x 48.
        const auto* measure = static_cast<const FrameMsgMeasure*>(param);
        // Set measures the entry while it is being created, before the fixture gives it a
        // rectangle, so this wish of 300 decides the side for the icon's tooltip.
        if (measure->size)
            *measure->size = {300, 48};
        return 1;
    }
    case GM_DMG_MONITOR_MSG_HIT:
        GmDmgMonitorEntrySet(static_cast<GmDmgMonitorEntry*>(*hdr->param), *static_cast<const GmDmgMonitorHit*>(param));
        return 1;
    case FRAME_MSG_LAYOUT: {
        const auto* layout = static_cast<const FrameMsgLayout*>(param);
        GmDmgMonitorEntryLayout(static_cast<GmDmgMonitorEntry*>(*hdr->param), {layout->clientWidth, layout->clientHeight});
        return 1;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}

class GmDmgMonitorTest : public ctltest::CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        vhtest::FakeSkillWorldReset();
        // Looks for the first skill that has a name text, starting at 1 because 0 stands for a
        // free entry. The name test needs a text id other than 0.
        m_skill = 1;
        while (m_skill < CONST_SKILLS && !ConstSkillGet(m_skill)->nameText)
            ++m_skill;
    }
    void TearDown() override {
        vhtest::FakeSkillWorldReset();
        CtlTest::TearDown();
    }
    // A monitor panel at x, an entry in it of that size.
    uint32_t Entry(float x, FrameSize size) {
        const uint32_t panel = Make(parent, 0, 40, FrameDefProc);
        // The panel must be in place before the entry is made: Set runs during creation and reads
        // the panel's position to choose the tooltip's side.
        FrameSetRect(panel, {x, 100}, {400, 400});
        const GmDmgMonitorHit hit = {120, m_skill};
        const uint32_t entry = Make(panel, 0, 1, DmgTEntryProc, &hit);
        // The size under test arrives after Set has run; the paint that follows brings the layout
        // for it.
        FrameSetRect(entry, {0, 0}, size);
        Paint();
        return entry;
    }
    // The rectangle is relative to the parent, and y grows upwards, so y1 is the upper edge.
    static FrameRect RectOf(uint32_t id) {
        FramePoint pos = {0, 0};
        FrameSize size = {0, 0};
        FrameGetPlacement(id, &pos, &size, nullptr, nullptr);
        return {pos.x, pos.y, pos.x + size.width, pos.y + size.height};
    }
    static std::wstring Text(uint32_t id) {
        TArray<wchar_t> coded;
        CtlTextGetCodedText(id, &coded);
        return coded.Count() ? vhtest::CodedRead(coded.Ptr()) : L"";
    }
    static GmDmgMonitorEntry* Instance(uint32_t entry) {
        return s_dmgEntries.at(entry);
    }
    uint32_t m_skill = 0;
};

// The limit follows from a text height of 16: 8 + 32 for the icon, 25 for the count and 16 for the
// gap make 81, and 81 + 100 = 181. At 60 the count no longer fits its minimum width, yet it still
// has to start at 40.
TEST_F(GmDmgMonitorTest, TheNameShowsFromWidth181) {
    ASSERT_GT(FrameGetTextHeight(parent), 0.0f);
    const struct {
        float width;
        bool name;
    } cases[] = {{180, false}, {181, true}, {300, true}, {60, false}};
    for (const auto& c : cases) {
        const uint32_t entry = Entry(0, {c.width, 48});
        EXPECT_EQ(FrameIsShown(FrameGetChild(entry, GM_DMG_MONITOR_CHILD_NAME)), c.name) << c.width;
        const FrameRect icon = RectOf(FrameGetChild(entry, GM_DMG_MONITOR_CHILD_ICON));
        EXPECT_FLOAT_EQ(icon.x0, 0) << c.width;
        EXPECT_FLOAT_EQ(icon.y1, 48) << "the icon at the upper corner";
        EXPECT_FLOAT_EQ(icon.x1 - icon.x0, 32) << c.width;
        const FrameRect count = RectOf(FrameGetChild(entry, GM_DMG_MONITOR_CHILD_COUNT));
        EXPECT_FLOAT_EQ(count.x0, 40) << "past the icon and half a text line";
        EXPECT_GE(count.x1 - count.x0, 25.0f) << c.width;
        // Destroying the panel takes its entry along, so each width starts with a fresh one.
        FrameDestroy(FrameGetParent(entry));
        Paint();
    }
}

TEST_F(GmDmgMonitorTest, AnEntryPastThreeQuartersIsMirrored) {
    const uint32_t entry = Entry(700, {300, 48});  // 700 + 300 > 0.75 x 1024
    EXPECT_TRUE(GmDmgMonitorEntryIsRightSide(entry, 300));
    const FrameRect icon = RectOf(FrameGetChild(entry, GM_DMG_MONITOR_CHILD_ICON));
    EXPECT_FLOAT_EQ(icon.x1, 300) << "the icon at the right edge";
    const FrameRect count = RectOf(FrameGetChild(entry, GM_DMG_MONITOR_CHILD_COUNT));
    // The mirrored count ends where the icon and half a text line, 32 + 8, have been taken from
    // the right edge.
    EXPECT_FLOAT_EQ(count.x1, 300 - 40);
    const FrameRect name = RectOf(FrameGetChild(entry, GM_DMG_MONITOR_CHILD_NAME));
    EXPECT_LE(name.x1, count.x0) << "the name left of the count";
    // The icon's skill tooltip, shown by hovering: frame edges 0xA (left,
    // top), tip edges 0xC (right, top): left of the icon, tops aligned.
    const uint32_t rightIcon = FrameGetChild(entry, GM_DMG_MONITOR_CHILD_ICON);
    // The tooltip is looked up as a child of the root frame, so it has to be brought up by
    // hovering and laid out before its edges can be compared.
    MoveTo(Centre(rightIcon));
    FrameLayoutPass();
    uint32_t shownTip = FrameGetChild(0, FRAME_CODE_TOOLTIP);
    ASSERT_TRUE(shownTip);
    const FrameRect iconOnScreen = FrameFromId(rightIcon)->geometry.frameRect;
    EXPECT_FLOAT_EQ(FrameFromId(shownTip)->geometry.frameRect.x1, iconOnScreen.x0);
    EXPECT_FLOAT_EQ(FrameFromId(shownTip)->geometry.frameRect.y1, iconOnScreen.y1);
    // Moves the pointer off the first icon, so that the tooltip found next belongs to the left
    // entry.
    MoveTo({5, 1000});

    // On the left side the other way round: right of the icon.
    const uint32_t left = Entry(0, {300, 48});
    EXPECT_FALSE(GmDmgMonitorEntryIsRightSide(left, 300));
    const uint32_t leftIcon = FrameGetChild(left, GM_DMG_MONITOR_CHILD_ICON);
    MoveTo(Centre(leftIcon));
    FrameLayoutPass();
    shownTip = FrameGetChild(0, FRAME_CODE_TOOLTIP);
    ASSERT_TRUE(shownTip);
    EXPECT_FLOAT_EQ(FrameFromId(shownTip)->geometry.frameRect.x0, FrameFromId(leftIcon)->geometry.frameRect.x1);
}

TEST_F(GmDmgMonitorTest, ASizeOfZeroChangesNothing) {
    const uint32_t entry = Entry(0, {300, 48});
    const FrameRect before = RectOf(FrameGetChild(entry, GM_DMG_MONITOR_CHILD_COUNT));
    // Each dimension is zero in turn, since either one alone must stop the layout.
    for (FrameSize size : {FrameSize{0, 48}, FrameSize{300, 0}}) {
        GmDmgMonitorEntryLayout(Instance(entry), size);
        const FrameRect after = RectOf(FrameGetChild(entry, GM_DMG_MONITOR_CHILD_COUNT));
        EXPECT_FLOAT_EQ(after.x0, before.x0);
        EXPECT_FLOAT_EQ(after.y0, before.y0);
        EXPECT_TRUE(FrameIsShown(FrameGetChild(entry, GM_DMG_MONITOR_CHILD_NAME)));
    }
}

TEST_F(GmDmgMonitorTest, SettingTheSameSkillAgainRestartsThePopIn) {
    const uint32_t entry = Entry(0, {300, 48});
    GmDmgMonitorEntry* instance = Instance(entry);
    EXPECT_EQ(Text(FrameGetChild(entry, GM_DMG_MONITOR_CHILD_NAME)),
              L"#" + std::to_wstring(ConstSkillGet(m_skill)->nameText));
    // The number after the colon is the hit count, 1 for a new entry.
    EXPECT_EQ(Text(FrameGetChild(entry, GM_DMG_MONITOR_CHILD_COUNT)), L"#55319(1:1)");
    const uint32_t firstIcon = FrameGetChild(entry, GM_DMG_MONITOR_CHILD_ICON);
    // The monitor counts a second hit, lets the entry age and fade.
    instance->hitCount = 2;
    instance->age = 3.5f;
    FrameFadeOpacity(entry, 1.0f, 0.0f, 1.0f, FRAME_FADE_FROM_SOURCE);
    // Ten steps of 0.05 s are half of the one second fade, so the hit arrives while the entry is
    // partly transparent.
    for (int i = 0; i < 10; ++i)
        IFrameContentUpdate(0.05f);
    const GmDmgMonitorHit again = {250, m_skill};
    FrameSendMessage(entry, GM_DMG_MONITOR_MSG_HIT, const_cast<GmDmgMonitorHit*>(&again), nullptr);
    EXPECT_NE(FrameGetChild(entry, GM_DMG_MONITOR_CHILD_ICON), firstIcon) << "a new floater: the pop-in replays";
    // A frame may still be valid while its destruction is pending, so either state is accepted.
    EXPECT_FALSE(FrameIsValid(firstIcon) && !FrameIsDestroying(firstIcon)) << "the old floater is gone";
    EXPECT_FLOAT_EQ(instance->age, 0.0f);
    // The amount is the 250 just sent, not 120 + 250: adding up is left to the sender.
    EXPECT_EQ(instance->amount, 250);
    EXPECT_EQ(instance->hitCount, 2u) << "the count stays the monitor's";
    EXPECT_EQ(Text(FrameGetChild(entry, GM_DMG_MONITOR_CHILD_COUNT)), L"#55319(1:2)");
    EXPECT_FLOAT_EQ(FrameGetOpacity(entry), 1.0f);
}

}  // namespace
