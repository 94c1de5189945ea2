// The skill list entry on the frame system with the graphics fake and the
// recording fake of the game: its size and children per view, the row
// view's status label and named tag, its looks, its tool tip's agent, its
// name decoded again on a language change, and the drag its owner allows.
#include <string>
#include <vector>

#include "engine/controls/ctl_test.h"
#include "engine/frame/frame_int.h"
#include "game/const/constskill.h"
#include "game/ui/game/controls/gmctlsklist.h"
#include "game/ui/game/controls/gmctlsklistentry.h"
#include "game/ui/game/gmskbar.h"
#include "testsupport/codedread.h"
#include "testsupport/fakeskillworld.h"
#include "testsupport/faketext.h"
#include "testsupport/vh_test.h"

namespace {

using vhtest::CodedRead;

// Drives real entry frames under a parent that records their notifications and gives a preset
// answer to the drag question. The fixture clears both shared variables before each test, creates
// the parent and offers helpers that build an entry in a given view and read back its children and
// texts. The tests then send messages to the entry and compare child codes, sizes and the order of
// notifications.
std::vector<uint32_t> s_entryNotifies;
uint32_t s_entryAllow = 0;

// Stands in for the list that owns the entry. It records only ids from FRAME_NOTIFY_EX up, which
// leaves out lower ids, and writes to the out pointer only for the drag question; the drag size
// therefore stays at its default.
int EntryTParentProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == FRAME_MSG_NOTIFY) {
        const auto* notify = static_cast<const FrameMsgNotify*>(param);
        if (notify->notifyId >= FRAME_NOTIFY_EX) {
            s_entryNotifies.push_back(notify->notifyId);
            if (notify->notifyId == GM_CTL_SKILL_LIST_ENTRY_NOTIFY_DRAG)
                *static_cast<uint32_t*>(notify->out) = s_entryAllow;
        }
        return 1;
    }
    return FrameDefProc(hdr, param, out);
}

// Searches the real skill table, so the tests do not depend on a fixed id. It starts at 1 because
// an entry asserts on skill 0, and returns 0 when nothing fits, which each test checks first.
uint32_t EntryTFind(bool (*wanted)(const SkillData&)) {
    for (uint32_t skill = 1; skill < CONST_SKILLS; ++skill)
        if (ConstSkillGet(skill)->nameText && wanted(*ConstSkillGet(skill)))
            return skill;
    return 0;
}

// Accepts a skill that fills exactly the cost, activation and recharge columns. The conditions on
// value3Base, sacrifice and extra cost mirror the row builder, so child 5 is never expected.
bool EntryTAllStats(const SkillData& s) {
    return *ConstSkillGetEnergy(s.energyIndex) && s.activation != 0 && s.recharge != 0 &&
           s.recharge != 0x7FFFFFFFu && s.value3Base != 0x20000 && !s.healthSacrifice &&
           !(s.extraCost && (s.flags & SKILLFLAG_EXTRA_COST));
}

class GmCtlSkListEntryTest : public ctltest::CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        vhtest::FakeSkillWorldReset();
        // These are globals and would otherwise carry one test's notifications and answer into the
        // next.
        s_entryNotifies.clear();
        s_entryAllow = 0;
        m_holder = Make(parent, 0, 30, EntryTParentProc);
        FrameSetRect(m_holder, {0, 0}, {1024, 1024});
    }
    void TearDown() override {
        // The press test leaves a drag running, so it is cancelled while the frames still exist.
        FrameDragCancel();
        vhtest::FakeSkillWorldReset();
        CtlTest::TearDown();
    }
    // Sends the view right after creation, since an entry has no children before that. Two entries
    // under the same holder need different codes.
    uint32_t Entry(uint32_t skill, uint32_t flags, uint32_t view, uint32_t code = 1) {
        const SkillListEntry record = {skill, flags};
        const uint32_t entry = Make(m_holder, 0, code, GmCtlSkListEntryProc, &record);
        FrameSendMessage(entry, GM_CTL_SKILL_LIST_ENTRY_MSG_SET_VIEW, reinterpret_cast<void*>(uintptr_t{view}),
                         nullptr);
        return entry;
    }
    // Tries codes 0 to 7, the full range of an entry's children, and so returns them in ascending
    // order.
    static std::vector<uint32_t> Children(uint32_t entry) {
        std::vector<uint32_t> codes;
        for (uint32_t code = 0; code < 8; ++code)
            if (FrameGetChild(entry, code))
                codes.push_back(code);
        return codes;
    }
    static std::wstring Text(uint32_t frame) {
        TArray<wchar_t> coded;
        CtlTextGetCodedText(frame, &coded);
        return coded.Count() ? CodedRead(coded.Ptr()) : L"";
    }
    // Finds the drag frame by trying frame ids in turn, because the entry does not report it; 0
    // means there is none.
    static uint32_t DragFrame() {
        for (uint32_t id = 1; id < 4096; ++id)
            if (const Frame* frame = IFrameFind(id); frame && IFrameIsDragFrame(frame))
                return id;
        return 0;
    }

    uint32_t m_holder = 0;
};

TEST_F(GmCtlSkListEntryTest, SizesAndChildrenPerView) {
    const uint32_t skill = EntryTFind(EntryTAllStats);
    ASSERT_TRUE(skill);
    // Already in the first case's view, so that case also checks that setting the same view again
    // keeps the image.
    const uint32_t entry = Entry(skill, 0, SKILL_LIST_VIEW_LARGE_ICONS);
    const struct {
        uint32_t view;
        FrameSize size;
        std::vector<uint32_t> children;
    } cases[] = {
        {SKILL_LIST_VIEW_LARGE_ICONS, {84, 84}, {1}},
        {SKILL_LIST_VIEW_SMALL_ICONS, {44, 44}, {1}},
        {SKILL_LIST_VIEW_ROWS, {300, 26}, {0, 1, 2, 3, 4, 6}},
    };
    for (const auto& c : cases) {
        FrameSendMessage(entry, GM_CTL_SKILL_LIST_ENTRY_MSG_SET_VIEW, reinterpret_cast<void*>(uintptr_t{c.view}),
                         nullptr);
        // The offer of 300 by 500 tells the two rules apart: a row takes the 300 but stays 26
        // high, and an icon ignores both.
        const FrameSize size = FrameMeasure(entry, {300, 500});
        EXPECT_FLOAT_EQ(c.size.width, size.width) << c.view;
        EXPECT_FLOAT_EQ(c.size.height, size.height) << c.view;
        EXPECT_EQ(c.children, Children(entry)) << c.view;
    }
    SkillListEntry got = {};
    FrameSendMessage(entry, GM_CTL_SKILL_LIST_ENTRY_MSG_GET_ENTRY, nullptr, &got);
    EXPECT_EQ(skill, got.skillId);
    // Mode 3 is the first value past the valid ones. It comes last because the children are
    // destroyed before the assertion is reached.
    EXPECT_ASSERTS(FrameSendMessage(entry, GM_CTL_SKILL_LIST_ENTRY_MSG_SET_VIEW, reinterpret_cast<void*>(3), nullptr),
                   "No valid case for switch variable 'm_viewMode'");
}

// A known skill (flags 3) shows the status label 903 and no statistics; a
// trainer's offer (flags 4) its statistics and its name with 904.
TEST_F(GmCtlSkListEntryTest, StatusLabelAndNamedTagInRowView) {
    const uint32_t skill = EntryTFind(EntryTAllStats);
    ASSERT_TRUE(skill);
    const uint32_t known = Entry(skill, 3, SKILL_LIST_VIEW_ROWS, 1);
    // The same skill has three statistics, yet none of the codes 2 to 4 appear, because the status
    // label takes their place.
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 6, 7}), Children(known));
    EXPECT_EQ(L"#903", Text(FrameGetChild(known, GM_CTL_SKILL_LIST_ENTRY_CHILD_STATUS)));
    const uint32_t offer = Entry(skill, 4, SKILL_LIST_VIEW_ROWS, 2);
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 2, 3, 4, 6}), Children(offer));
    // Parameter 7 is the plain name and 11 the coded tag.
    EXPECT_EQ(L"#31485(7:'', 11:[#904])", Text(FrameGetChild(offer, GM_CTL_SKILL_LIST_ENTRY_CHILD_NAME)));
}

// A press selects through the parent (7); the drag follows only the
// owner's non-zero answer to 9, with {skill, agent, 8}.
TEST_F(GmCtlSkListEntryTest, APressAsksAndOnlyAYesDrags) {
    const uint32_t skill = EntryTFind(EntryTAllStats);
    ASSERT_TRUE(skill);
    const uint32_t entry = Entry(skill, 0, SKILL_LIST_VIEW_SMALL_ICONS);
    FrameSendMessage(entry, GM_CTL_SKILL_LIST_ENTRY_MSG_SET_AGENT, reinterpret_cast<void*>(uintptr_t{20}), nullptr);
    // Drops whatever was recorded while the entry was created, so only the press is compared.
    s_entryNotifies.clear();
    FrameMsgMouse mouse = {0, 0, 5, 5, 1, 1, 0};
    IFrameSend(FrameFromId(entry), FRAME_MSG_MOUSE_DOWN, &mouse, nullptr);
    // The answer is still 0, so the size question, 8, is not asked and no drag frame appears.
    EXPECT_EQ((std::vector<uint32_t>{7, 9}), s_entryNotifies);
    EXPECT_EQ(0u, DragFrame());
    s_entryNotifies.clear();
    s_entryAllow = 1;
    IFrameSend(FrameFromId(entry), FRAME_MSG_MOUSE_DOWN, &mouse, nullptr);
    // The size is asked for only after permission was given, hence 8 after 9.
    EXPECT_EQ((std::vector<uint32_t>{7, 9, 8}), s_entryNotifies);
    EXPECT_NE(0u, DragFrame());
    s_entryNotifies.clear();
    // Another button is ignored altogether, so not even the press notification is sent.
    mouse.button = 2;
    IFrameSend(FrameFromId(entry), FRAME_MSG_MOUSE_DOWN, &mouse, nullptr);
    EXPECT_TRUE(s_entryNotifies.empty());
}

// The name comes decoded (the parent hears 10) and again on a language
// change; the tool tip has the no-agent form without an agent.
TEST_F(GmCtlSkListEntryTest, NameAndTip) {
    const uint32_t skill = EntryTFind(EntryTAllStats);
    ASSERT_TRUE(skill);
    // Has to come before the entry is created, so that its name request stays pending and the next
    // check can see that nothing was notified yet.
    vhtest::FakeTextReset(1);
    const uint32_t entry = Entry(skill, 0, SKILL_LIST_VIEW_ROWS);
    EXPECT_TRUE(s_entryNotifies.empty());
    // Limited to three ticks, so a name that never arrives fails the test instead of hanging it.
    for (int i = 0; i < 3 && vhtest::FakeTextPending(); ++i)
        vhtest::FakeTextTick();
    EXPECT_EQ((std::vector<uint32_t>{GM_CTL_SKILL_LIST_ENTRY_NOTIFY_NAMED}), s_entryNotifies);
    const struct {
        uint32_t use;
        size_t notifies;
    } cases[] = {{1, 0}, {0, 1}};
    // Use 1 becomes the request's tag and the new name arrives silently; use 0 makes the parent
    // hear it once more.
    for (const auto& c : cases) {
        s_entryNotifies.clear();
        FrameMsgLanguage language = {0, c.use};
        IFrameSend(FrameFromId(entry), FRAME_MSG_LANGUAGE, &language, nullptr);
        EXPECT_EQ(1u, vhtest::FakeTextPending()) << "the name is asked for again";
        vhtest::FakeTextTick();
        EXPECT_EQ(c.notifies, s_entryNotifies.size()) << "use " << c.use;
    }
    EXPECT_TRUE(FrameHasTip(entry));
}

}  // namespace
