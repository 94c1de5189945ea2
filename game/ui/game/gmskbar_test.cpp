// The skill bar on the frame system with the graphics fake and the
// recording fake of the game: its grid, the three owners' styles, drags
// through the real mouse routing between slots, from a skill list and onto
// nothing, and where placed skills go.
#include <functional>
#include <string>
#include <vector>

#include "engine/controls/ctl_test.h"
#include "engine/frame/frame_int.h"
#include "game/const/constskill.h"
#include "game/ui/game/controls/gmctlskimage.h"
#include "game/ui/game/gmskbar.h"
#include "game/ui/game/skill.h"
#include "testsupport/codedread.h"
#include "testsupport/fakeskillworld.h"
#include "testsupport/vh_test.h"

namespace {

using vhtest::FakeSkillCall;
using vhtest::FakeSkillWorld;

// The agent ids differ from one another because recorded calls and heard messages carry them, so a
// call made for the wrong agent fails its comparison. The foe is a valid agent but neither
// controlled nor a hero; it serves as the selected target.
constexpr uint32_t BAR_T_ME = 20;
constexpr uint32_t BAR_T_HERO = 40;
constexpr uint32_t BAR_T_FOE = 30;
constexpr uint32_t BAR_T_MAP_OUTPOST = 0;
constexpr uint32_t BAR_T_MAP_GAME = 1;
constexpr uint32_t BAR_T_SKILL_BAR_CHANGED = 0x1000005E;

// Scans upwards from 1 and returns the lowest id that fits. A predicate with "skill > a" therefore
// finds the next match after an earlier result. 0 means that none fits, which callers rule out
// with ASSERT_TRUE before they use the id.
uint32_t BarTFind(const std::function<bool(uint32_t, const SkillData&)>& wanted) {
    for (uint32_t skill = 1; skill < CONST_SKILLS; ++skill) {
        if (wanted(skill, *ConstSkillGet(skill)))
            return skill;
    }
    return 0;
}

// A skill that stands for itself (no linked skill, not 3068), is no elite
// and takes no part in the bar's limits unless asked.
bool BarTPlain(uint32_t skill, const SkillData& s) {
    // Each exclusion keeps a drop down to the SetSlot calls a test expects: an elite or limited
    // skill could make the bar empty a further slot.
    return skill != 3068 && skill != 411 && !(s.flags & (SKILLFLAG_ALT_SKILL | SKILLFLAG_ELITE | SKILLFLAG_LIMITED)) &&
           s.title != 5 && s.title != 6;
}

// Heard broadcasts of the bar's UI messages, and the drop results of a
// skill list's drags.
std::vector<std::pair<uint32_t, uint32_t>> s_barHeard;
// 99 differs from the 0 of a refused drop, so a drag whose end was never reported can't pass for a
// refusal.
uint32_t s_barListDropResult = 99;
uint32_t s_barTargetAnswer = 0;
uint32_t s_barSuppressed = 0;

// Stands in for the owner of the bars. It notes each request to open the deck and answers the
// question whether actions are held, writing through out without a check, so the sender has to
// supply a place for the answer.
int BarTListenerProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case SKILL_BAR_UI_OPEN_DECK:
        // The parameter is the agent id itself packed into a pointer, so it is cast back and not
        // dereferenced.
        s_barHeard.push_back({hdr->msgId, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(param))});
        return 1;
    case SKILL_BAR_UI_SUPPRESSED:
        *static_cast<uint32_t*>(out) = s_barSuppressed;
        return 1;
    default:
        return FrameDefProc(hdr, param, out);
    }
}

// A skill list: a press starts the drag of its skill from outside a bar.
int BarTListProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_MOUSE_DOWN: {
        // The skill comes from the frame's user data, which List() sets. SKILL_BAR_FROM_OUTSIDE
        // takes the place of a source slot, so the bar has no slot of its own to swap with or
        // empty.
        const MouseOpDragSkill record = {FrameGetUserData(hdr->frameId),
                                         BAR_T_ME, SKILL_BAR_FROM_OUTSIDE};
        FrameDragBegin(hdr->frameId, 0, 0, MOUSE_OP_DRAG_SKILL, &record, sizeof(record));
        return 1;
    }
    // The end of the drag is reported to the frame that began it, which is how the tests learn
    // what the bar answered to the drop.
    case FRAME_MSG_DRAG_END:
        s_barListDropResult = static_cast<const FrameMsgDrag*>(param)->dropResult;
        return 1;
    default:
        return FrameDefProc(hdr, param, out);
    }
}

// A drop target that answers every skill drag with s_barTargetAnswer (5:
// the deck builder took the skill off the bar).
int BarTTargetProc(const FrameMsgHdr* hdr, void* param, void* out) {
    // Query and drop get the same answer, so the target behaves alike while the mouse hovers and
    // when it lets go. The result pointer may be null and is checked first.
    if (hdr->msgId == FRAME_MSG_DRAG_QUERY || hdr->msgId == FRAME_MSG_DROP) {
        const auto* drag = static_cast<const FrameMsgDrag*>(param);
        if (drag->result)
            *drag->result = s_barTargetAnswer;
        return 1;
    }
    return FrameDefProc(hdr, param, out);
}

// Holds no state of its own: the fake world and the s_bar variables are shared by the whole
// program, so SetUp puts them back before each test. Tests fill the world with Slot(), put up a
// bar with Bar(), drive the mouse and compare what Calls() hands over.
class GmSkillBarTest : public ctltest::CtlTest {
protected:
    void SetUp() override {
        // The base goes first because the listener made below needs the parent frame.
        CtlTest::SetUp();
        vhtest::FakeSkillWorldReset();
        s_barHeard.clear();
        s_barListDropResult = 99;
        s_barTargetAnswer = 0;
        s_barSuppressed = 0;
        FakeSkillWorld().controlled = BAR_T_ME;
        FakeSkillWorld().heroes = {BAR_T_HERO};
        FakeSkillWorld().valid = {BAR_T_ME, BAR_T_HERO, BAR_T_FOE};
        FakeSkillWorld().mapKind = BAR_T_MAP_OUTPOST;
        FakeSkillWorld().mapId = 1;
        // The listener uses child code 50, apart from the bars (10 and 11), the lists (60) and the
        // drop target (70), all of which are children of the same parent.
        const uint32_t listener = Make(parent, 0, 50, BarTListenerProc);
        FrameRegisterBroadcast(listener, SKILL_BAR_UI_OPEN_DECK);
        FrameRegisterBroadcast(listener, SKILL_BAR_UI_SUPPRESSED);
    }
    void TearDown() override {
        // A failed assertion can leave a test in the middle of a drag. It is cancelled while the
        // frames still stand, before the world is reset and the base takes its frames down.
        FrameDragCancel();
        vhtest::FakeSkillWorldReset();
        CtlTest::TearDown();
    }
    // Puts up a bar as an owner would: create, place, name the agent, then paint, so that tests
    // read slot positions only from a painted bar. Two bars in one test need different codes.
    uint32_t Bar(uint32_t styles, uint32_t agent, FramePoint at = {0, 0}, FrameSize size = {800, 100},
                 uint32_t code = 10) {
        const uint32_t bar = Make(parent, styles, code, SkillBarProc);
        FrameSetRect(bar, at, size);
        FrameSendMessage(bar, SKILL_BAR_MSG_SET_AGENT, reinterpret_cast<void*>(uintptr_t{agent}), nullptr);
        Paint();
        return bar;
    }
    // Changes only the fake world. A bar that is already up has to be told with Changed()
    // afterwards; tests that fill slots before Bar() don't need to.
    static void Slot(uint32_t agent, uint32_t slot, uint32_t skill, uint32_t copy = 0) {
        FakeSkillWorld().slots[{agent, slot}].skill = skill;
        FakeSkillWorld().slots[{agent, slot}].copy = copy;
    }
    // The character client's announcement that the agent's bar changed.
    static void Changed(uint32_t agent) {
        // The payload is a single word, the agent whose bar changed, and has to outlive only the
        // broadcast call.
        const uint32_t payload[1] = {agent};
        FrameBroadcastMessage(BAR_T_SKILL_BAR_CHANGED, const_cast<uint32_t*>(payload), nullptr);
    }
    static uint32_t SlotFrame(uint32_t bar, uint32_t slot) { return FrameGetChild(bar, slot); }
    // The highlight is a child frame of the slot's image, two levels below the slot, so its
    // existence is the whole test.
    static bool DropHighlight(uint32_t bar, uint32_t slot) {
        return FrameGetChild(FrameGetChild(SlotFrame(bar, slot), SKILL_SLOT_CHILD_IMAGE),
                             GM_CTL_SKILL_IMAGE_CHILD_DROP_TARGET) != 0;
    }
    // A drag from one frame to a point, through the mouse routing.
    void Drag(uint32_t from, FramePoint to) {
        // The release happens at the point last moved to, so the frame that was queried is also
        // the one dropped on. Tests that look at the highlight in mid-drag make these three steps
        // themselves.
        Press(Centre(from));
        MoveTo(to, 1);
        Release(to);
    }
    // Makes a 50 by 50 drag source. The tests put it at (100, 500), clear of their bars, so the
    // press at (125, 525) can only hit the list. Without the left button flag the press would not
    // be routed to it.
    uint32_t List(uint32_t skill, FramePoint at) {
        const uint32_t list = Make(parent, 0, 60, BarTListProc);
        FrameSetRect(list, at, {50, 50});
        FrameSetUserData(list, skill);
        FrameSetMouseFlags(list, FRAME_MOUSE_LEFT, 0);
        Paint();
        return list;
    }
    // Hands over the recorded calls and empties the record, so each comparison covers just what
    // happened since the last one.
    static std::vector<FakeSkillCall> Calls() { return vhtest::FakeSkillWorldTakeCalls(); }
};

// The shape with the largest square slot wins, the slot being the smaller of width / columns and
// height / rows. For 400x200, 4x2 gives min(100, 100) = 100 while 8x1 and 2x4 give 50. At 200x200
// both 4x2 and 2x4 give 50, and the one with fewer columns is expected, as at 100x400. With no
// height each shape gives 0, and one row of eight is expected. The one-row style skips the choice:
// 400x200 gives min(400 / 8, 200) = 50.
TEST(SkillBarGridTest, ColumnsFollowTheShape) {
    const struct {
        float width, height;
        uint32_t styles;
        SkillBarGrid grid;
    } cases[] = {
        {800, 100, 0, {8, 1, 100}},
        {400, 200, 0, {4, 2, 100}},
        {200, 200, 0, {2, 4, 50}},
        {100, 400, 0, {1, 8, 50}},
        {300, 0, 0, {8, 1, 0}},
        {400, 200, SKILL_BAR_STYLE_ONE_ROW, {8, 1, 50}},
        {800, 60, SKILL_BAR_STYLE_ONE_ROW, {8, 1, 60}},
    };
    for (const auto& c : cases) {
        const SkillBarGrid grid = SkillBarComputeGrid(c.width, c.height, c.styles);
        EXPECT_EQ(grid.columns, c.grid.columns) << c.width << "x" << c.height << " " << c.styles;
        EXPECT_EQ(grid.rows, c.grid.rows) << c.width << "x" << c.height;
        EXPECT_FLOAT_EQ(grid.size, c.grid.size) << c.width << "x" << c.height;
    }
}

// y grows upwards, so the first row has the higher y. In the 4 by 2 grid slot 7 is column 3 of the
// second row, which puts it at x = 3 * 100 and y = 0, while slot 3 above it has y = 100.
TEST_F(GmSkillBarTest, SlotsStandRowByRowFromTheTop) {
    const uint32_t bar = Bar(0, BAR_T_ME, {0, 0}, {400, 200});
    FramePoint pos;
    FrameSize size;
    const struct {
        uint32_t slot;
        float x, y;
    } places[] = {{0, 0, 100}, {3, 300, 100}, {4, 0, 0}, {7, 300, 0}};
    for (const auto& p : places) {
        FrameGetPlacement(SlotFrame(bar, p.slot), &pos, &size, nullptr, nullptr);
        EXPECT_FLOAT_EQ(pos.x, p.x) << p.slot;
        EXPECT_FLOAT_EQ(pos.y, p.y) << p.slot;
        EXPECT_FLOAT_EQ(size.width, 100) << p.slot;
    }
    FrameSize dims = {};
    FrameSendMessage(bar, SKILL_BAR_MSG_GET_ICON_DIMS, nullptr, &dims);
    EXPECT_FLOAT_EQ(dims.width, 100);
    // The wanted size is the grid's own extent: 4 * 100 by 2 * 100 fills the offered size exactly.
    const FrameSize wanted = FrameMeasure(bar, {400, 200});
    EXPECT_FLOAT_EQ(wanted.width, 400);
    EXPECT_FLOAT_EQ(wanted.height, 200);
}

// With one copy owned and already in slot 2, a drop on slot 5 can't add another, so the skill has
// to move.
TEST_F(GmSkillBarTest, AFullSetOfCopiesMovesFromItsCopyZeroSlot) {
    const uint32_t skill = BarTFind(BarTPlain);
    ASSERT_TRUE(skill);
    Slot(BAR_T_ME, 2, skill, 0);
    FakeSkillWorld().copies[skill] = 1;
    const uint32_t bar = Bar(0x10000 | 0x1000 | 0x100, BAR_T_ME);
    const uint32_t list = List(skill, {100, 500});
    Drag(list, Centre(SlotFrame(bar, 5)));
    // The words are agent, slot, skill and copy, and skill 0 empties a slot. The old slot is
    // emptied first, so the same copy is not asked for in two slots at once.
    const std::vector<FakeSkillCall> moved = {{"SetSlot", {BAR_T_ME, 2, 0, 0}}, {"SetSlot", {BAR_T_ME, 5, skill, 0}}};
    EXPECT_EQ(Calls(), moved);
    EXPECT_EQ(s_barListDropResult, uint32_t{SKILL_BAR_DROP_ACCEPTED});

    // A second copy owned: it goes in beside the first.
    Changed(BAR_T_ME);
    // The count rises after the broadcast and still has to take effect, so a bar that kept the
    // count from the last announcement would fail here. It must be asked for when the drag needs
    // it.
    FakeSkillWorld().copies[skill] = 2;
    Drag(list, Centre(SlotFrame(bar, 6)));
    const std::vector<FakeSkillCall> added = {{"SetSlot", {BAR_T_ME, 6, skill, 1}}};
    EXPECT_EQ(Calls(), added);
}

// Both skills are elites outside the limited group, so only the rule of one elite per bar can
// account for the emptied slot.
TEST_F(GmSkillBarTest, ASecondEliteEmptiesTheFirstOnesSlot) {
    const uint32_t first = BarTFind([](uint32_t, const SkillData& s) {
        return (s.flags & SKILLFLAG_ELITE) && !(s.flags & (SKILLFLAG_ALT_SKILL | SKILLFLAG_LIMITED)) && s.title != 5 &&
               s.title != 6;
    });
    const uint32_t second = BarTFind([first](uint32_t skill, const SkillData& s) {
        return skill > first && (s.flags & SKILLFLAG_ELITE) && !(s.flags & (SKILLFLAG_ALT_SKILL | SKILLFLAG_LIMITED)) &&
               s.title != 5 && s.title != 6;
    });
    ASSERT_TRUE(first && second);
    Slot(BAR_T_ME, 1, first);
    FakeSkillWorld().copies[second] = 1;
    const uint32_t bar = Bar(0x10000 | 0x1000 | 0x100, BAR_T_ME);
    Drag(List(second, {100, 500}), Centre(SlotFrame(bar, 4)));
    // The elite already on the bar leaves slot 1 before the new one enters slot 4; the order of
    // the two calls is part of the expectation.
    const std::vector<FakeSkillCall> want = {{"SetSlot", {BAR_T_ME, 1, 0, 0}}, {"SetSlot", {BAR_T_ME, 4, second, 0}}};
    EXPECT_EQ(Calls(), want);
}

// Three limited skills fit on a bar. The new one goes to slot 5, which is empty, so the emptied
// slot follows from the limit and not from the slot dropped on.
TEST_F(GmSkillBarTest, AFourthLimitedSkillEmptiesTheThirdFromSlotSevenDown) {
    std::vector<uint32_t> limited;
    for (uint32_t skill = 1; skill < CONST_SKILLS && limited.size() < 4; ++skill) {
        const SkillData& s = *ConstSkillGet(skill);
        if ((s.flags & SKILLFLAG_LIMITED) && !(s.flags & (SKILLFLAG_ALT_SKILL | SKILLFLAG_ELITE)) && s.title != 5 &&
            s.title != 6 && skill != 3068)
            limited.push_back(skill);
    }
    // The rest indexes limited[0] to limited[3], so the test stops here if the skill table yields
    // fewer than four.
    ASSERT_EQ(limited.size(), 4u);
    Slot(BAR_T_ME, 0, limited[0]);
    Slot(BAR_T_ME, 3, limited[1]);
    Slot(BAR_T_ME, 6, limited[2]);
    FakeSkillWorld().copies[limited[3]] = 1;
    const uint32_t bar = Bar(0x10000 | 0x1000 | 0x100, BAR_T_ME);
    Drag(List(limited[3], {100, 500}), Centre(SlotFrame(bar, 5)));
    const std::vector<FakeSkillCall> calls = Calls();
    // An assertion and not an expectation, because the lines below index all three calls.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0], (FakeSkillCall{"SetSlot", {BAR_T_ME, 0, 0, 0}})) << "slots 6, 3, 0: the third is slot 0";
    ASSERT_EQ(calls[1].name, "ShowMessage");
    ASSERT_GE(calls[1].words.size(), 2u);
    EXPECT_EQ(calls[1].words[0], 10u) << "channel";
    // The first word is the channel; each word after it is one character of the coded line,
    // narrowed back to wchar_t here.
    const std::wstring line(calls[1].words.begin() + 1, calls[1].words.end());
    // The line is text 72196 with two parameters: the number 3 and the name of the skill that had
    // to leave, limited[0], not that of the new one.
    EXPECT_EQ(vhtest::CodedRead(line.c_str()),
              L"#72196(1:3, 10:[#" + std::to_wstring(ConstSkillGet(limited[0])->nameText) + L"])");
    EXPECT_EQ(calls[2], (FakeSkillCall{"SetSlot", {BAR_T_ME, 5, limited[3], 0}}));
}

TEST_F(GmSkillBarTest, InAGameMapASlotTakesOnlyAnotherSlotsSkill) {
    const uint32_t a = BarTFind(BarTPlain);
    const uint32_t b = BarTFind([a](uint32_t skill, const SkillData& s) { return skill > a && BarTPlain(skill, s); });
    ASSERT_TRUE(a && b);
    FakeSkillWorld().mapKind = BAR_T_MAP_GAME;
    Slot(BAR_T_ME, 1, a);
    Slot(BAR_T_ME, 6, b);
    // A copy is owned, so the refusal below is due to the kind of map and not to a lack of the
    // skill.
    FakeSkillWorld().copies[b] = 1;
    // The deck builder's styles: a click drags.
    const uint32_t bar = Bar(0x10000 | 0x1000 | 0x100, BAR_T_ME);
    Drag(List(b, {100, 500}), Centre(SlotFrame(bar, 1)));
    EXPECT_TRUE(Calls().empty()) << "a skill list's drag is refused in a game map";
    EXPECT_EQ(s_barListDropResult, 0u);

    // The steps of Drag() are made singly here, since the highlight exists only between the move
    // and the release.
    Press(Centre(SlotFrame(bar, 1)));
    MoveTo(Centre(SlotFrame(bar, 6)), 1);
    EXPECT_TRUE(DropHighlight(bar, 6));
    Release(Centre(SlotFrame(bar, 6)));
    EXPECT_FALSE(DropHighlight(bar, 6));
    // The words are agent, source slot and target slot. Two filled slots change places in one
    // call, not by two SetSlot calls.
    const std::vector<FakeSkillCall> swapped = {{"SwapSlots", {BAR_T_ME, 1, 6}}};
    EXPECT_EQ(Calls(), swapped);
}

// The bar must not empty the source slot merely because a drag ended elsewhere or was accepted
// there: the removed answer alone does it.
TEST_F(GmSkillBarTest, OnlyTheDeckBuildersAnswerEmptiesTheSource) {
    const uint32_t skill = BarTFind(BarTPlain);
    ASSERT_TRUE(skill);
    Slot(BAR_T_ME, 1, skill);
    const uint32_t bar = Bar(0x10000 | 0x1000 | 0x100, BAR_T_ME);
    const uint32_t target = Make(parent, 0, 70, BarTTargetProc);
    FrameSetRect(target, {600, 600}, {100, 100});
    // Without this flag the target takes no part in drags, and the second and third cases would
    // turn into drops onto nothing.
    FrameSetMouseFlags(target, FRAME_MOUSE_DROP, 0);
    Paint();
    // (300, 800) lies outside both the bar and the target, while (650, 650) is the target's
    // centre. The case that asks for slot 1 to be emptied stands last, because the others need the
    // skill in that slot.
    const struct {
        const char* name;
        FramePoint to;
        uint32_t answer;
        std::vector<FakeSkillCall> calls;
    } cases[] = {
        {"onto nothing", {300, 800}, 0, {}},
        {"onto a frame that takes it", {650, 650}, SKILL_BAR_DROP_ACCEPTED, {}},
        {"the deck builder took it off", {650, 650}, SKILL_BAR_DROP_REMOVED, {{"SetSlot", {BAR_T_ME, 1, 0, 0}}}},
    };
    for (const auto& c : cases) {
        s_barTargetAnswer = c.answer;
        Drag(SlotFrame(bar, 1), c.to);
        EXPECT_EQ(Calls(), c.calls) << c.name;
    }
}

TEST_F(GmSkillBarTest, AnotherAgentsBarNeverTakesThisBarsDrags) {
    const uint32_t skill = BarTFind(BarTPlain);
    ASSERT_TRUE(skill);
    Slot(BAR_T_ME, 1, skill);
    // Unlocking the skill keeps a lack of it from being the reason why the hero's bar refuses.
    FakeSkillWorld().unlocked = {skill};
    const uint32_t mine = Bar(0x10000 | 0x1000 | 0x100, BAR_T_ME, {0, 0}, {800, 100}, 10);
    const uint32_t heros = Bar(0x10000 | 0x1000 | 0x100, BAR_T_HERO, {0, 300}, {800, 100}, 11);
    Press(Centre(SlotFrame(mine, 1)));
    MoveTo(Centre(SlotFrame(heros, 3)), 1);
    // Both halves are checked: no highlight when the hero's slot is queried, and no call when the
    // button is released over it.
    EXPECT_FALSE(DropHighlight(heros, 3));
    Release(Centre(SlotFrame(heros, 3)));
    EXPECT_TRUE(Calls().empty());
}

// The three owners as their styles make them: the HUD bar of the
// controlled character, a hero panel's bar and the deck builder's bar, in
// an outpost and in a game map.
TEST_F(GmSkillBarTest, TheThreeOwnersStyles) {
    // The skill asks for no target, which is why UseSkill is expected with zeros although a foe is
    // selected. The hero's call passes the selected foe on all the same.
    const uint32_t skill = BarTFind([](uint32_t s, const SkillData& d) { return BarTPlain(s, d) && d.targetRule == 0 && d.type != 0; });
    ASSERT_TRUE(skill);
    Slot(BAR_T_ME, 2, skill);
    Slot(BAR_T_HERO, 2, skill);
    FakeSkillWorld().selected = BAR_T_FOE;
    const struct {
        const char* name;
        uint32_t styles, agent, mapKind;
        std::vector<std::pair<uint32_t, uint32_t>> heard;
        std::vector<FakeSkillCall> calls;
        float size;  // of a slot of a square bar: 2 x 4 slots, or one row of eight
    } cases[] = {
        {"game view, outpost", 0x8000 | 0x4000 | 0x2000, BAR_T_ME, BAR_T_MAP_OUTPOST, {{SKILL_BAR_UI_OPEN_DECK, BAR_T_ME}}, {}, 100},
        {"game view, game map", 0x8000 | 0x4000, BAR_T_ME, BAR_T_MAP_GAME, {}, {{"UseSkill", {BAR_T_ME, 2, 0, 0}}}, 100},
        {"hero panel, outpost", 0x10000 | 0x4000 | 0x100 | 0x2000, BAR_T_HERO, BAR_T_MAP_OUTPOST,
         {{SKILL_BAR_UI_OPEN_DECK, BAR_T_HERO}}, {}, 50},
        {"hero panel, game map", 0x10000 | 0x4000 | 0x100, BAR_T_HERO, BAR_T_MAP_GAME, {},
         {{"HeroUseSkill", {BAR_T_HERO, 2, BAR_T_FOE}}}, 50},
        {"deck builder", 0x10000 | 0x1000 | 0x100, BAR_T_ME, BAR_T_MAP_OUTPOST, {}, {}, 50},
    };
    for (const auto& c : cases) {
        FakeSkillWorld().mapKind = c.mapKind;
        const uint32_t bar = Bar(c.styles, c.agent, {0, 0}, {400, 400});
        const uint32_t slot = SlotFrame(bar, 2);
        // The slot has to carry the bar's own styles, compared only within SKILL_BAR_SLOT_STYLES,
        // as bits outside that mask may differ.
        EXPECT_EQ(FrameTestStyles(slot, 0xFFFFFFFF) & SKILL_BAR_SLOT_STYLES, c.styles & SKILL_BAR_SLOT_STYLES) << c.name;
        FrameSize dims = {};
        FrameSendMessage(bar, SKILL_BAR_MSG_GET_ICON_DIMS, nullptr, &dims);
        // In a 400 by 400 bar, 2 columns by 4 rows give min(200, 100) = 100, and one row of eight
        // gives 400 / 8 = 50.
        EXPECT_FLOAT_EQ(dims.width, c.size) << c.name;
        // Clears what was heard while the bar was set up, so only the click counts.
        s_barHeard.clear();
        Click(Centre(slot));
        EXPECT_EQ(s_barHeard, c.heard) << c.name;
        EXPECT_EQ(Calls(), c.calls) << c.name;
        // In the deck builder's case a click can start a drag, so it is cancelled before its
        // source frame goes. The bar is destroyed because the next case reuses child code 10, and
        // the last Calls() drops whatever the cleanup recorded.
        FrameDragCancel();
        FrameDestroy(bar);
        Paint();
        Calls();
    }
    // While the game view's actions are held, a hero's slot toggles.
    s_barSuppressed = 1;
    FakeSkillWorld().mapKind = BAR_T_MAP_GAME;
    const uint32_t hero = Bar(0x10000 | 0x4000 | 0x100, BAR_T_HERO);
    Click(Centre(SlotFrame(hero, 2)));
    // The styles and the map are those of the hero panel case that gave HeroUseSkill; only the
    // listener's answer differs. The toggle names no target.
    const std::vector<FakeSkillCall> toggled = {{"HeroSkillToggle", {BAR_T_HERO, 2}}};
    EXPECT_EQ(Calls(), toggled);
}

TEST_F(GmSkillBarTest, TheHotKeyLabelAndTheTooltip) {
    const uint32_t skill = BarTFind(BarTPlain);
    ASSERT_TRUE(skill);
    Slot(BAR_T_ME, 3, skill);
    const uint32_t bar = Bar(0x8000 | 0x4000, BAR_T_ME);
    EXPECT_TRUE(FrameHasTip(SlotFrame(bar, 3)));
    EXPECT_FALSE(FrameHasTip(SlotFrame(bar, 4))) << "an empty slot";
    // Preference 52 hides the bar's tooltips, except with style 0x1000.
    FakeSkillWorld().prefFlags[GM_SKILL_PREF_FLAG_HIDE_TIPS] = 1;
    // The message carries the preference and its new value. The fake's flag is set beforehand, so
    // a bar that reads the preference again sees the same value.
    const uint32_t change[2] = {GM_SKILL_PREF_FLAG_HIDE_TIPS, 1};
    FrameBroadcastMessage(0x1000013F, const_cast<uint32_t*>(change), nullptr);
    EXPECT_FALSE(FrameHasTip(SlotFrame(bar, 3)));
    const uint32_t deck = Bar(0x10000 | 0x1000 | 0x100, BAR_T_ME, {0, 300}, {800, 100}, 11);
    EXPECT_TRUE(FrameHasTip(SlotFrame(deck, 3)));

    // Key 40 bound to the action of slot 3 labels it.
    uint32_t table[FRAME_KEY_REMAP_COUNT];
    // The whole table is read, changed in one entry and written back, so the other keys keep their
    // actions. The index is the key and the value is its action.
    FrameGetKeyRemapTable(FRAME_KEY_REMAP_COUNT, table);
    table[40] = GM_SKILL_KEY_ACTION_SLOT_FIRST + 3;
    FrameSetKeyRemapTable(FRAME_KEY_REMAP_COUNT, table);
    const uint32_t image = FrameGetChild(SlotFrame(bar, 3), SKILL_SLOT_CHILD_IMAGE);
    EXPECT_TRUE(FrameGetChild(image, GM_CTL_SKILL_IMAGE_CHILD_KEY));
    // Checks the offset from the first slot's action: a count that was off by one would label slot
    // 2.
    EXPECT_FALSE(FrameGetChild(FrameGetChild(SlotFrame(bar, 2), SKILL_SLOT_CHILD_IMAGE), GM_CTL_SKILL_IMAGE_CHILD_KEY));
}

// The deck builder's darkening (its bars only) and the flashes: a hint
// naming the slot, and a new skill in a game map.
TEST_F(GmSkillBarTest, DarkenedSlotsAndFlashes) {
    const uint32_t skill = BarTFind(BarTPlain);
    const uint32_t other = BarTFind([skill](uint32_t s, const SkillData& d) { return s > skill && BarTPlain(s, d); });
    ASSERT_TRUE(skill && other);
    Slot(BAR_T_ME, 4, skill);
    const uint32_t hud = Bar(0x8000 | 0x4000 | 0x2000, BAR_T_ME, {0, 0}, {800, 100}, 10);
    // Despite its name this bar also shows BAR_T_ME, so the two bars differ in their styles and
    // not in their agent.
    const uint32_t hero = Bar(0x10000 | 0x1000 | 0x100, BAR_T_ME, {0, 300}, {800, 100}, 11);
    // The parameter is an agent id packed into a pointer. Naming the hero darkens the slot on the
    // bar of BAR_T_ME, and a null parameter lifts the darkening again.
    FrameBroadcastMessage(SKILL_BAR_UI_DARKEN, reinterpret_cast<void*>(uintptr_t{BAR_T_HERO}), nullptr);
    EXPECT_TRUE(FrameGetChild(SlotFrame(hud, 4), SKILL_SLOT_CHILD_DARKENER));
    EXPECT_FALSE(FrameGetChild(SlotFrame(hero, 4), SKILL_SLOT_CHILD_DARKENER)) << "without style 0x2000";
    FrameBroadcastMessage(SKILL_BAR_UI_DARKEN, nullptr, nullptr);
    EXPECT_FALSE(FrameGetChild(SlotFrame(hud, 4), SKILL_SLOT_CHILD_DARKENER));

    auto flashing = [&](uint32_t bar, uint32_t slot) {
        return FrameGetChild(FrameGetChild(SlotFrame(bar, slot), SKILL_SLOT_CHILD_IMAGE), GM_CTL_SKILL_IMAGE_CHILD_CAPTURE) != 0;
    };
    EXPECT_FALSE(flashing(hud, 4));
    // A hint number is the slot plus 6, so 10 - 6 = 4; slot 3, checked below, would need hint 9.
    FrameBroadcastMessage(SKILL_BAR_UI_HINT, reinterpret_cast<void*>(uintptr_t{6 + 4}), nullptr);
    EXPECT_TRUE(flashing(hud, 4)) << "hint 10 names slot 4";
    EXPECT_FALSE(flashing(hud, 3));
    FakeSkillWorld().mapKind = BAR_T_MAP_GAME;
    // Slot 2 was empty until now, so the announcement shows the bar a skill it did not have. Slot
    // 5 stays empty and must not flash.
    Slot(BAR_T_ME, 2, other);
    Changed(BAR_T_ME);
    EXPECT_TRUE(flashing(hero, 2)) << "a new skill in a game map";
    EXPECT_FALSE(flashing(hero, 5));
}

}  // namespace
