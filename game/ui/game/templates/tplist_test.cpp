// The template folder list on the UI root over real template files: the
// folder walk, the order of the rows, reloads, templates saved and deleted
// elsewhere, and the rows that cannot be applied.
#include "engine/controls/ctllist.h"
#include "engine/frame/frame_int.h"
#include "game/ui/game/templates/templates_test.h"

namespace {

using vhtest::FakeTemplatesWorld;

// The agent the fake world treats as the controlled character. Tests also use TP_L_ME + 1 as an
// agent that is not the list's target.
constexpr uint32_t TP_L_ME = 20;

// One notification as the parent heard it. isTemplate comes from the list only for SELECTED; for
// the other two kinds the parent fills in 1, so a test must not draw conclusions from it there.
struct TpLHeard {
    uint32_t notifyId;
    uint32_t id;
    uint32_t isTemplate;
};
// Kept outside the fixture because the parent's frame procedure is a plain function. All parents
// append to the same record, so it cannot tell two lists apart. Tests clear it just before the
// step whose notifications they check.
std::vector<TpLHeard> s_tpLHeard;

// The list's parent: records what the list tells it.
int TpLParentProc(const FrameMsgHdr* hdr, void* param, void* out) {
    // Every notification is answered with 1, recorded or not; other messages go to the default
    // procedure.
    if (hdr->msgId == FRAME_MSG_NOTIFY) {
        const auto* notify = static_cast<const FrameMsgNotify*>(param);
        if (notify->notifyId == TEMPLATES_LIST_NOTIFY_SELECTED) {
            // For SELECTED the parameter points to an entry. Its fields are copied, so the record
            // does not depend on the entry outliving the message.
            const auto* entry = static_cast<const TemplatesListEntry*>(notify->param);
            s_tpLHeard.push_back({notify->notifyId, entry->id, entry->isTemplate});
        } else if (notify->notifyId == TEMPLATES_LIST_NOTIFY_DESELECTED ||
                   notify->notifyId == TEMPLATES_LIST_NOTIFY_ACTIVATED) {
            // Here the parameter is the id itself carried in the pointer, not the address of an
            // entry, so it must not be dereferenced.
            s_tpLHeard.push_back({notify->notifyId, (uint32_t)(uintptr_t)notify->param, 1});
        }
        return 1;
    }
    return FrameDefProc(hdr, param, out);
}

// Drives a list purely through frame messages and reads the result back from the rows of its view,
// its path and its selection, while the parent made with it records what it reports.
class TemplatesListTest : public templatestest::TemplatesFrameTest {
protected:
    void SetUp() override {
        TemplatesFrameTest::SetUp();
        // A failed ASSERT in the base class only returns from the base's SetUp, so without this
        // check the setup would go on with a half-made world.
        if (HasFatalFailure())
            return;
        s_tpLHeard.clear();
        auto& w = FakeTemplatesWorld();
        w.controlled = TP_L_ME;
        // Profession 1 is also what Skill(1) encodes, so those templates fit the character, while
        // Skill(2) ones do not until a test changes this value.
        w.agents[TP_L_ME].primary = 1;
    }
    // A list of skill templates under its own parent.
    uint32_t MakeList(uint32_t code = 0) {
        // The code keeps the parents apart when one test makes several lists under the same root:
        // codes 1 and 2 give 801 and 802.
        const uint32_t parent = FrameCreate(m_root, 0, 800 + code, TpLParentProc, nullptr, nullptr);
        FrameSetRect(parent, {0.0f, 0.0f}, {400.0f, 400.0f});
        const uint32_t list = FrameCreate(parent, 0, 0, TemplatesListProc, nullptr, nullptr);
        FrameSetRect(list, {0.0f, 0.0f}, {300.0f, 400.0f});
        // The type travels as the pointer's value, not through an address. Tests write their first
        // files before calling MakeList; a file written afterwards is expected in the rows after a
        // reload.
        FrameSendMessage(list, TEMPLATES_LIST_MSG_SET_TYPE, (void*)(uintptr_t)ACCOUNT_TEMPLATE_TYPE_SKILL, nullptr);
        return list;
    }
    static uint32_t View(uint32_t list) { return Child(list, TEMPLATES_LIST_CHILD_VIEW); }
    // The rows from the top: display names, ".." for up, folders in
    // brackets.
    static std::vector<std::wstring> Rows(uint32_t list) {
        std::vector<std::wstring> rows;
        uint32_t item = 0, code = 0;
        CtlFrameListFindItem(View(list), CTL_FRAMELIST_REL_FIRST, 0, &item, &code);
        while (item) {
            std::wstring text;
            // A row's code holds its kind in the lowest bit and the id above it: 7 is template 3,
            // 6 is folder 3, and 0, a folder without an id, is the row that leads up.
            if (code & 1) {
                text = AccountCliTemplateGetName(code / 2);
            } else if (!code) {
                text = L"..";
            } else {
                std::wstring path = AccountCliTemplateDirGetName(code / 2);
                // Only the last part of a folder's path is shown: "Sub\Deep" becomes "[Deep]", and
                // "Sub", which has no backslash, is taken whole.
                text = L"[" + path.substr(path.rfind(L'\\') == std::wstring::npos ? 0 : path.rfind(L'\\') + 1) + L"]";
            }
            rows.push_back(text);
            // The search key is copied because the call writes the next code over the variable it
            // came from. Clearing item ends the loop when the search finds nothing and leaves it
            // untouched, instead of adding the last row forever.
            const uint32_t at = code;
            item = 0;
            CtlFrameListFindItem(View(list), CTL_FRAMELIST_REL_AFTER, at, &item, &code);
        }
        return rows;
    }
    // The list's path starts and ends with a backslash: the top is "\" and a folder below it
    // "\Sub\". Folder names in the store have neither, which is why FindDir takes "Sub".
    static std::wstring Path(uint32_t list) {
        wchar_t path[260] = {};
        FrameSendMessage(list, TEMPLATES_LIST_MSG_GET_PATH, nullptr, path);
        return path;
    }
    static TemplatesListEntry Selected(uint32_t list) {
        // 99 is a marker no real answer here uses: if the list left the message unanswered, the
        // checks would see 99 rather than an entry that looks like an empty selection or the ".."
        // row.
        TemplatesListEntry entry = {99, 99};
        FrameSendMessage(list, TEMPLATES_LIST_MSG_GET_SELECTION, nullptr, &entry);
        return entry;
    }
    static void Select(uint32_t list, uint32_t id, bool isTemplate) {
        const TemplatesListEntry entry = {id, isTemplate ? 1u : 0u};
        FrameSendMessage(list, TEMPLATES_LIST_MSG_SELECT, const_cast<TemplatesListEntry*>(&entry), nullptr);
    }
    // Looks up a folder by its full path, ignoring case, under the two filters below only. A
    // folder nested elsewhere is not found and gives 0, the same id that Select takes for "..".
    static uint32_t FindDir(const wchar_t* path) {
        uint32_t id = 0;
        for (const wchar_t* filter : {L"", L"Sub\\"}) {
            // The walk takes the previous id and advances it, so it has to start from 0 again for
            // the second filter.
            id = 0;
            while (AccountCliTemplateDirNext(ACCOUNT_TEMPLATE_TYPE_SKILL, filter, &id)) {
                if (!_wcsicmp(AccountCliTemplateDirGetName(id), path))
                    return id;
            }
        }
        return 0;
    }
    // Makes rows printable in failure messages by cutting each wide character to one byte, which
    // is enough for the plain ASCII names used here.
    static std::string Narrow(const std::vector<std::wstring>& rows) {
        std::string out;
        for (const std::wstring& row : rows)
            out += std::string(row.begin(), row.end()) + " ";
        return out;
    }
    // Produces the text of a template file whose only set field is the primary profession, the one
    // property these tests vary.
    std::string Skill(uint32_t primary) {
        AccountTemplateDataSkill data = {};
        data.profPrimary = primary;
        std::wstring code;
        AccountTemplateEncodeSkill(data, &code);
        return std::string(code.begin(), code.end());
    }
    // Destroys the parent, since MakeList gives each list one of its own; the list must therefore
    // come from MakeList.
    static void Destroy(uint32_t list) { FrameDestroy(FrameGetParent(list)); }
};

TEST_F(TemplatesListTest, TheTopHasNoUpRowAndOneLevelDownItComesFirst) {
    WriteTemplate(0, L"Top", Skill(1));
    WriteTemplate(0, L"Sub\\Inner", Skill(1));
    WriteTemplate(0, L"Sub\\Deep\\Deepest", Skill(1));
    // A second folder called Sub, deeper down: a walk that matched the folder's name anywhere in a
    // path, rather than from the start, would show Elsewhere among the rows of "Sub\".
    WriteTemplate(0, L"Other\\Sub\\Elsewhere", Skill(1));
    const uint32_t list = MakeList();
    EXPECT_EQ(Path(list), L"\\");
    std::vector<std::wstring> rows = Rows(list);
    EXPECT_EQ(rows, (std::vector<std::wstring>{L"[Other]", L"[Sub]", L"Top"})) << Narrow(rows);
    // {0, folder} at the top selects nothing.
    Select(list, 0, false);
    EXPECT_EQ(Selected(list).id, 0u);
    // Id 0 has two meanings, told apart by isTemplate: {0, 1} is no selection, {0, 0} is the ".."
    // row.
    EXPECT_EQ(Selected(list).isTemplate, 1u);

    Select(list, FindDir(L"Sub"), false);
    EXPECT_EQ(Selected(list).id, FindDir(L"Sub"));
    EXPECT_EQ(Selected(list).isTemplate, 0u);
    // Cleared after the selections, so the DESELECTED checked below can only come from opening the
    // folder.
    s_tpLHeard.clear();
    FrameSendMessage(list, TEMPLATES_LIST_MSG_OPEN, nullptr, nullptr);
    EXPECT_EQ(Path(list), L"\\Sub\\");
    rows = Rows(list);
    // "Other\Sub\Elsewhere" is not in "Sub\".
    EXPECT_EQ(rows, (std::vector<std::wstring>{L"..", L"[Deep]", L"Inner"})) << Narrow(rows);
    ASSERT_FALSE(s_tpLHeard.empty());
    EXPECT_EQ(s_tpLHeard.back().notifyId, (uint32_t)TEMPLATES_LIST_NOTIFY_DESELECTED);

    // {0, folder} below the top selects "..", which opens the top again.
    Select(list, 0, false);
    EXPECT_EQ(Selected(list).id, 0u);
    EXPECT_EQ(Selected(list).isTemplate, 0u);
    FrameSendMessage(list, TEMPLATES_LIST_MSG_OPEN, nullptr, nullptr);
    EXPECT_EQ(Path(list), L"\\");
    EXPECT_EQ(Rows(list).size(), 3u);
    // Two levels down and up again.
    Select(list, FindDir(L"Sub"), false);
    FrameSendMessage(list, TEMPLATES_LIST_MSG_OPEN, nullptr, nullptr);
    Select(list, FindDir(L"Sub\\Deep"), false);
    FrameSendMessage(list, TEMPLATES_LIST_MSG_OPEN, nullptr, nullptr);
    EXPECT_EQ(Path(list), L"\\Sub\\Deep\\");
    EXPECT_EQ(Rows(list), (std::vector<std::wstring>{L"..", L"Deepest"}));
    Select(list, 0, false);
    FrameSendMessage(list, TEMPLATES_LIST_MSG_OPEN, nullptr, nullptr);
    // Going up from "\Sub\Deep\" leads to the folder directly above, not straight back to the top.
    EXPECT_EQ(Path(list), L"\\Sub\\");
    Destroy(list);
}

TEST_F(TemplatesListTest, AReloadKeepsTheSelection) {
    WriteTemplate(0, L"Alpha", Skill(1));
    WriteTemplate(0, L"Beta", Skill(1));
    const uint32_t list = MakeList();
    const uint32_t beta = FindTemplate(0, L"Beta");
    Select(list, beta, true);
    ASSERT_EQ(Selected(list).id, beta);
    // A file added on the disc appears; the selected row stays selected.
    WriteTemplate(0, L"Gamma", Skill(1));
    s_tpLHeard.clear();
    FrameSendMessage(list, TEMPLATES_LIST_MSG_RELOAD, nullptr, nullptr);
    EXPECT_EQ(Rows(list), (std::vector<std::wstring>{L"Alpha", L"Beta", L"Gamma"}));
    const TemplatesListEntry now = Selected(list);
    EXPECT_EQ(now.isTemplate, 1u);
    ASSERT_NE(now.id, 0u);
    // Compared by name and not with the id taken before the reload, so the check also holds if the
    // reload hands out new ids.
    EXPECT_STREQ(AccountCliTemplateGetName(now.id), L"Beta");
    // Looks through everything heard, not just the last entry: a deselection followed by a new
    // selection would end in the right state and still be wrong.
    for (const TpLHeard& heard : s_tpLHeard)
        EXPECT_NE(heard.notifyId, (uint32_t)TEMPLATES_LIST_NOTIFY_DESELECTED);
    // The selected file went away: the selection goes and the parent hears.
    RemoveTemplateFile(0, L"Beta");
    FrameSendMessage(list, TEMPLATES_LIST_MSG_RELOAD, nullptr, nullptr);
    EXPECT_EQ(Rows(list), (std::vector<std::wstring>{L"Alpha", L"Gamma"}));
    EXPECT_EQ(Selected(list).id, 0u);
    ASSERT_FALSE(s_tpLHeard.empty());
    EXPECT_EQ(s_tpLHeard.back().notifyId, (uint32_t)TEMPLATES_LIST_NOTIFY_DESELECTED);
    Destroy(list);
}

TEST_F(TemplatesListTest, TemplatesSavedOrDeletedElsewhereShowInEveryOpenList) {
    WriteTemplate(0, L"Old", Skill(1));
    const uint32_t first = MakeList(1);
    const uint32_t second = MakeList(2);
    AccountTemplateDataSkill data = {};
    data.profPrimary = 1;
    uint32_t error = 0;
    const uint32_t saved = AccountCliTemplateSaveSkill(0, L"New", data, &error);
    ASSERT_NE(saved, 0u);
    // Saved below the top, so the lists, which both show the top, gain no row for the template,
    // and none for its folder either.
    const uint32_t nested = AccountCliTemplateSaveSkill(0, L"Folder\\Hidden", data, &error);
    ASSERT_NE(nested, 0u);
    // No reload was sent: both lists have to pick up the save on their own.
    for (uint32_t list : {first, second})
        EXPECT_EQ(Rows(list), (std::vector<std::wstring>{L"New", L"Old"})) << Narrow(Rows(list));
    ASSERT_TRUE(AccountCliTemplateDelete(FindTemplate(0, L"Old"), &error));
    for (uint32_t list : {first, second})
        EXPECT_EQ(Rows(list), (std::vector<std::wstring>{L"New"})) << Narrow(Rows(list));
    // An equipment template is not listed with skills.
    AccountCliTemplateLoad(ACCOUNT_TEMPLATE_TYPE_EQUIP);
    const AccountTemplateDataEquip equip = {};
    ASSERT_NE(AccountCliTemplateSaveEquip(0, L"Gear", equip, &error), 0u);
    EXPECT_EQ(Rows(first), (std::vector<std::wstring>{L"New"}));
    Destroy(first);
    Destroy(second);
}

TEST_F(TemplatesListTest, TemplatesThatCannotBeAppliedSinkAndRiseAgain) {
    // In these names the letter gives the alphabetical place and the digit the profession, so the
    // expected orders can be read off directly.
    WriteTemplate(0, L"a1", Skill(1));
    WriteTemplate(0, L"b2", Skill(2));
    WriteTemplate(0, L"c1", Skill(1));
    const uint32_t list = MakeList();
    EXPECT_EQ(Rows(list), (std::vector<std::wstring>{L"a1", L"b2", L"c1"}));
    FrameSendMessage(list, TEMPLATES_LIST_MSG_SET_AGENT, (void*)(uintptr_t)TP_L_ME, nullptr);
    // With a target of profession 1, b2 cannot be applied and sinks below c1; within each group
    // the names stay sorted.
    EXPECT_EQ(Rows(list), (std::vector<std::wstring>{L"a1", L"c1", L"b2"})) << Narrow(Rows(list));
    uint32_t grey = 0;
    FrameSendMessage(CtlFrameListGetItemFrameId(View(list), TemplatesListCode(FindTemplate(0, L"b2"), true)),
                     TEMPLATES_ROW_MSG_CANNOT_APPLY, nullptr, &grey);
    EXPECT_EQ(grey, 1u);
    // The character changes profession.
    FakeTemplatesWorld().agents[TP_L_ME].primary = 2;
    uint32_t words[2] = {TP_L_ME, 0};
    FrameBroadcastMessage(TEMPLATES_UI_PROFESSION, words, nullptr);
    EXPECT_EQ(Rows(list), (std::vector<std::wstring>{L"b2", L"a1", L"c1"})) << Narrow(Rows(list));
    // Another agent's change is not this list's.
    FakeTemplatesWorld().agents[TP_L_ME].primary = 1;
    // The character is back at profession 1, but the message names another agent. A list that
    // sorted again on any such message would show a1, c1, b2, so the unchanged order proves it
    // looked at the agent.
    words[0] = TP_L_ME + 1;
    FrameBroadcastMessage(TEMPLATES_UI_PROFESSION, words, nullptr);
    EXPECT_EQ(Rows(list), (std::vector<std::wstring>{L"b2", L"a1", L"c1"})) << Narrow(Rows(list));
    // Without a target nothing is grey.
    FrameSendMessage(list, TEMPLATES_LIST_MSG_SET_AGENT, nullptr, nullptr);
    EXPECT_EQ(Rows(list), (std::vector<std::wstring>{L"a1", L"b2", L"c1"})) << Narrow(Rows(list));
    Destroy(list);
}

TEST_F(TemplatesListTest, NamesSortInNaturalOrder) {
    for (const wchar_t* name : {L"x10", L"x9", L"x1", L"x2", L"y"})
        WriteTemplate(0, name, Skill(1));
    WriteTemplate(0, L"f10\\t", Skill(1));
    WriteTemplate(0, L"f9\\t", Skill(1));
    const uint32_t list = MakeList();
    // Digits compare as numbers, so 9 comes before 10; character by character, x10 would come
    // before x2 and f10 before f9. Folders still stand above templates.
    EXPECT_EQ(Rows(list), (std::vector<std::wstring>{L"[f9]", L"[f10]", L"x1", L"x2", L"x9", L"x10", L"y"}))
        << Narrow(Rows(list));
    Destroy(list);
}

TEST_F(TemplatesListTest, DoubleClicksOpenFoldersAndActivateTemplates) {
    WriteTemplate(0, L"T", Skill(1));
    WriteTemplate(0, L"F\\U", Skill(1));
    const uint32_t list = MakeList();
    const uint32_t t = FindTemplate(0, L"T");
    const uint32_t row = CtlFrameListGetItemFrameId(View(list), TemplatesListCode(t, true));
    ASSERT_TRUE(row);
    s_tpLHeard.clear();
    // This single message serves as the double-click: sent to a template's row, it has to produce
    // both the selection and the activation, in that order.
    FrameMsgMouse press = {0, 1, 5.0f, 5.0f, 1, 1, 0};
    const auto pressed = vhtest::CatchAssertion([&] { IFrameSend(FrameFromId(row), FRAME_MSG_MOUSE_DOWN, &press, nullptr); });
    ASSERT_FALSE(pressed) << pressed->expression << " at " << pressed->path << ":" << pressed->line;
    // The press selects, the double-click activates.
    ASSERT_EQ(s_tpLHeard.size(), 2u);
    EXPECT_EQ(s_tpLHeard[0].notifyId, (uint32_t)TEMPLATES_LIST_NOTIFY_SELECTED);
    EXPECT_EQ(s_tpLHeard[0].id, t);
    EXPECT_EQ(s_tpLHeard[1].notifyId, (uint32_t)TEMPLATES_LIST_NOTIFY_ACTIVATED);
    EXPECT_EQ(s_tpLHeard[1].id, t);

    const uint32_t folder = CtlFrameListGetItemFrameId(View(list), TemplatesListCode(FindDir(L"F"), false));
    ASSERT_TRUE(folder);
    s_tpLHeard.clear();
    const auto failure = vhtest::CatchAssertion([&] { IFrameSend(FrameFromId(folder), FRAME_MSG_MOUSE_DOWN, &press, nullptr); });
    ASSERT_FALSE(failure) << failure->expression << " at " << failure->path << ":" << failure->line;
    // The folder opens once the press is over.
    EXPECT_EQ(Path(list), L"\\");
    FrameMsgTimer timer = {1, 0.0f};
    IFrameSend(FrameFromId(list), FRAME_MSG_TIMER, &timer, nullptr);
    EXPECT_EQ(Path(list), L"\\F\\");
    EXPECT_EQ(Rows(list), (std::vector<std::wstring>{L"..", L"U"}));
    ASSERT_FALSE(s_tpLHeard.empty());
    EXPECT_EQ(s_tpLHeard.back().notifyId, (uint32_t)TEMPLATES_LIST_NOTIFY_DESELECTED);
    // Type 2 empties the list.
    FrameSendMessage(list, TEMPLATES_LIST_MSG_SET_TYPE, (void*)(uintptr_t)TEMPLATES_TYPE_NONE, nullptr);
    EXPECT_TRUE(Rows(list).empty());
    Destroy(list);
}

TEST_F(TemplatesListTest, RowsDrawTheirKindsIconAtTheLeftEdge) {
    WriteTemplate(0, L"T", Skill(1));
    WriteTemplate(0, L"F\\U", Skill(1));
    WriteTemplate(0, L"F\\G\\V", Skill(1));
    const uint32_t list = MakeList();
    Select(list, FindDir(L"F"), false);
    FrameSendMessage(list, TEMPLATES_LIST_MSG_OPEN, nullptr, nullptr);
    ASSERT_EQ(Rows(list), (std::vector<std::wstring>{L"..", L"[G]", L"U"}));
    FrameLayoutPass();
    // ".." cell 1, a folder cell 0, a template cell 2 of the 64 x 16 art,
    // 16 x 16 at the client's left edge, 4 pixels below the row's top (2
    // above the client's). The pixel test reads them back from the screen.
    struct Want {
        uint32_t code;
        uint32_t image;
    };
    uint32_t inner = 0;
    // FindDir does not search below "F\", so the nested folder is looked up here with its own
    // filter.
    for (uint32_t dir = 0; AccountCliTemplateDirNext(ACCOUNT_TEMPLATE_TYPE_SKILL, L"F\\", &dir);) {
        if (!_wcsicmp(AccountCliTemplateDirGetName(dir), L"F\\G"))
            inner = dir;
    }
    ASSERT_NE(inner, 0u);
    const Want wants[] = {{TemplatesListCode(0, false), 1},
                          {TemplatesListCode(inner, false), 0},
                          {TemplatesListCode(FindTemplate(0, L"U"), true), 2}};
    for (const Want& want : wants) {
        const uint32_t row = CtlFrameListGetItemFrameId(View(list), want.code);
        ASSERT_TRUE(row) << want.code;
        // The icon is the row's child 2, drawn over the selection frame.
        const uint32_t icon = Child(row, 2);
        ASSERT_TRUE(icon) << want.code;
        const FrameRect r = Placement(row), at = Placement(icon);
        // The client is the row less 2 pixels at the top.
        const float clientHeight = r.y1 - r.y0 - 2.0f;
        EXPECT_FLOAT_EQ(at.x0, 0.0f) << want.code;
        EXPECT_FLOAT_EQ(at.x1, 16.0f) << want.code;
        // Coordinates grow upwards. For a row 20 high the client is 18 high, so the icon's top is
        // at 18 + 2 - 4 = 16 and, being 16 high, it ends at 0.
        EXPECT_FLOAT_EQ(at.y1, clientHeight + 2.0f - 4.0f) << want.code;
        EXPECT_FLOAT_EQ(at.y1 - at.y0, 16.0f) << want.code;
        // The cell of the 64 x 16 art the icon draws, and the art.
        uint32_t cell = 99;
        FrameSendMessage(row, TEMPLATES_ROW_MSG_ICON, nullptr, &cell);
        EXPECT_EQ(cell, want.image) << want.code;
        HFrameImageList icons = nullptr;
        FrameSendMessage(row, TEMPLATES_ROW_MSG_ICONS, nullptr, &icons);
        EXPECT_TRUE(icons) << want.code;
    }
    Destroy(list);
}

TEST_F(TemplatesListTest, AShowingTipStaysThroughLayoutsAndMovesWhenTheRowChangesSide) {
    WriteTemplate(0, L"T", Skill(1));
    const uint32_t list = MakeList();
    FrameLayoutPass();
    const uint32_t row = CtlFrameListGetItemFrameId(View(list), TemplatesListCode(FindTemplate(0, L"T"), true));
    ASSERT_TRUE(row);
    // Finds the tip under the root by its frame code and gives its id, or 0 when none is showing.
    // Comparing ids tells a tip that stayed from one that was made anew.
    const auto tip = [] {
        const Frame* frame = IFrameGetChild(IFrameGetRoot(), FRAME_CODE_TOOLTIP);
        return frame ? frame->msg.frameId : 0u;
    };
    const auto failure = vhtest::CatchAssertion([&] { IFrameTipFollow(FrameFromId(row)); });
    ASSERT_FALSE(failure) << failure->expression << " at " << failure->path << ":" << failure->line;
    const uint32_t shown = tip();
    ASSERT_TRUE(shown);
    // Laid out again on the same side (still at least 250 wide): the same tip.
    FrameSetRect(list, {0.0f, 0.0f}, {290.0f, 390.0f});
    FrameLayoutPass();
    EXPECT_EQ(tip(), shown);
    // Narrower than 250: placed anew at the row's edge.
    FrameSetRect(list, {0.0f, 0.0f}, {200.0f, 390.0f});
    FrameLayoutPass();
    // Both checks are needed: a tip that had merely vanished gives 0, which also differs from the
    // old id.
    EXPECT_TRUE(tip());
    EXPECT_NE(tip(), shown);
    // Following no frame takes the tip down, here before the row it belonged to is destroyed.
    IFrameTipFollow(nullptr);
    EXPECT_FALSE(tip());
    Destroy(list);
}

}  // namespace
