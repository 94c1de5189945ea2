// The template windows on the UI root, opened through the game view's
// template dialogs (gmtpdialogs) as the storage menu and the chat open them,
// over real template files in a temporary folder written by the independent
// encoder (tools/refs/templatecode.py). Codes the windows send and files
// they write are left in VH_TEMPLATES_CODE_DIR for the same tool to decode
// (tools/checks/check_template_codes.py).
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "base/os/exefile.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctllist.h"
#include "engine/controls/ctlpage.h"
#include "game/ui/controls/uictldropmenu.h"
#include "game/ui/game/gmtpdialogs.h"
#include "game/ui/game/templates/templates_test.h"

// The independent encoder's records and codes, apart from the other test
// files' copy.
namespace tpwvectors {
// One encoded template with its expected record. A kind of 0 is a skill template and 1 an
// equipment template. The words are the record's memory image, which SkillOf and EquipOf copy into
// the real structs; the skill tests use the first 35 words and the equipment tests all 50. The
// type has to be declared before the include below, whose table is built from it.
struct TemplateVector {
    uint32_t kind;
    uint32_t words[50];
    const char* code;
};
#include "accounttemplate_vectors.inc"
}  // namespace tpwvectors

namespace {

using vhtest::FakeTemplatesWorld;

// Ids of the fake world's agents and of the hero's inventory. The hero's inventory id differs from
// the agent ids and from the player's inventory 200, so a window that sends or matches the wrong
// kind of id fails the comparison.
constexpr uint32_t TP_W_ME = 20;
constexpr uint32_t TP_W_HERO = 30;
constexpr uint32_t TP_W_HERO_INVENTORY = 300;

// What the windows broadcast: chat-line appends, and the open requests of
// the storage menu with their records copied.
struct TpWHeard {
    // The words depend on the code: {type, agent} for load, {type} for manage, {type, agent, has
    // data} for save and {agent, type, has name} for code. A chat append leaves them empty and
    // fills the text instead.
    uint32_t code;
    std::vector<uint32_t> words;
    std::wstring text;
};
std::vector<TpWHeard> s_tpWHeard;

// Copies what a broadcast carries before returning, because the sender's record may live only for
// the duration of the call, as the ones built by the Open helpers below do. Messages outside the
// five cases go on to FrameDefProc.
int TpWSpyProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case TEMPLATES_UI_CHAT_APPEND:
        s_tpWHeard.push_back({hdr->msgId, {}, param ? static_cast<const wchar_t*>(param) : L""});
        return 1;
    case TEMPLATES_UI_OPEN_LOAD: {
        const auto* r = static_cast<const TemplatesOpenLoad*>(param);
        s_tpWHeard.push_back({hdr->msgId, {r->type, r->agent}, L""});
        return 1;
    }
    case TEMPLATES_UI_OPEN_MANAGE:
        s_tpWHeard.push_back({hdr->msgId, {static_cast<const TemplatesOpenManage*>(param)->type}, L""});
        return 1;
    case TEMPLATES_UI_OPEN_SAVE: {
        const auto* r = static_cast<const TemplatesOpenSave*>(param);
        // Only the presence of the data pointer is kept, as 1 or 0. The pointer itself is of no
        // use once the broadcast has ended.
        s_tpWHeard.push_back({hdr->msgId, {r->type, r->agent, r->data ? 1u : 0u}, L""});
        return 1;
    }
    case TEMPLATES_UI_OPEN_CODE: {
        const auto* r = static_cast<const TemplatesOpenCode*>(param);
        // A null code is noted as "-" so that it can be told from a pointer to an empty string.
        // The menu test expects the empty string and would fail on a null pointer.
        s_tpWHeard.push_back({hdr->msgId, {r->agent, r->type, r->name ? 1u : 0u}, r->code ? *r->code : L"-"});
        return 1;
    }
    default:
        return FrameDefProc(hdr, param, out);
    }
}

// The coded texts a spied button was given, last first.
std::vector<std::pair<uint32_t, std::wstring>> s_tpWButtonTexts;
// New texts go to the front of the list, so the first match found for a button is its latest text.
// The message is then passed on, so that spying does not swallow the text meant for the button.
int TpWButtonSpyProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == CTL_BTN_MSG_SET_CODED_TEXT && param)
        s_tpWButtonTexts.insert(s_tpWButtonTexts.begin(),
                                {hdr->frameId, vhtest::CodedRead(static_cast<const wchar_t*>(param))});
    return FrameDefProc(hdr, param, out);
}

// Wraps a plain literal as the string parameter of text id 8, giving the coded form in which agent
// names are held. The tests build their expected names with the same helper, so both sides compare
// equal after CodedRead.
std::wstring TpWCoded(const wchar_t* literal) {
    return TextEncode(8, {{TEXT_PARAM_STR1, literal}});
}

// Fixture for the window tests. A host frame turns open requests into dialogs, a spy frame listens
// to broadcasts, and the fake world answers questions about agents. The Open helpers broadcast a
// request and look up the dialog that resulted; the static helpers then drive its controls by
// their child codes.
class TemplatesWindowsTest : public templatestest::TemplatesFrameTest {
protected:
    void SetUp() override {
        TemplatesFrameTest::SetUp();
        // A fatal assertion in the base SetUp returns only from that function, so it has to be
        // checked here before frames are created on a root that may not exist.
        if (HasFatalFailure())
            return;
        auto& w = FakeTemplatesWorld();
        w.controlled = TP_W_ME;
        w.agents[TP_W_ME].primary = 1;
        // The names are coded texts, which is why tests that look for them in chat lines or titles
        // read both sides through CodedRead.
        w.agents[TP_W_ME].name = TpWCoded(L"Mira");
        w.agents[TP_W_ME].inventory = 200;
        w.agents[TP_W_HERO].primary = 1;
        w.agents[TP_W_HERO].hero = true;
        w.agents[TP_W_HERO].name = TpWCoded(L"Hero");
        w.agents[TP_W_HERO].inventory = TP_W_HERO_INVENTORY;
        RecordChatLines(m_root);
        // These lists live at file scope and outlast a single test, so each test starts by
        // emptying them.
        s_tpWHeard.clear();
        s_tpWButtonTexts.clear();
        // The host's procedure opens the dialogs as its own children, which is where Dialog looks
        // for them. Codes 700 and 701 are taken here and the storage menus count up from 710, so
        // siblings on the root do not collide.
        m_host = FrameCreate(m_root, 0, 700, GmTemplatesDialogsProc, nullptr, nullptr);
        FrameSetRect(m_host, {0.0f, 0.0f}, {1000.0f, 700.0f});
        m_spy = FrameCreate(m_root, 0, 701, TpWSpyProc, nullptr, nullptr);
        // Only chat appends are registered here, so in most tests the size of s_tpWHeard is the
        // number of lines sent to the chat. The menu test that wants the open requests registers
        // those codes itself.
        FrameRegisterBroadcast(m_spy, TEMPLATES_UI_CHAT_APPEND);
    }
    void TearDown() override {
        // The handle is 0 when SetUp stopped early or when a test has already destroyed the host
        // itself.
        if (m_host)
            FrameDestroy(m_host);
        if (m_spy)
            FrameDestroy(m_spy);
        TemplatesFrameTest::TearDown();
    }

    // Gives 0 while that dialog is not open, so the same call serves to check that a window opened
    // and that it closed.
    uint32_t Dialog(uint32_t dialog) const { return Child(m_host, GM_TP_DIALOGS_FIRST_CHILD + dialog); }
    // A window placed as the game view would.
    uint32_t Placed(uint32_t window, float width = 460.0f, float height = 480.0f) {
        // A window of 0 is passed through untouched, so an Open helper returns 0 when the request
        // was refused, as on a game map.
        if (window)
            FrameSetRect(window, {100.0f, 100.0f}, {width, height});
        return window;
    }
    // Sends agent first and type second, the reverse of OpenLoad and OpenSave. A null code becomes
    // an empty string because the record holds a pointer to a string. That string and the record
    // are locals, so the request has to be handled within the broadcast. Type 0 looks for the
    // skill dialog and other types for the equipment one.
    uint32_t OpenCode(uint32_t agent, uint32_t type, const wchar_t* code, const wchar_t* name) {
        const std::wstring text = code ? code : L"";
        const TemplatesOpenCode open = {agent, type, &text, name};
        FrameBroadcastMessage(TEMPLATES_UI_OPEN_CODE, const_cast<TemplatesOpenCode*>(&open), nullptr);
        return Placed(Dialog(type == 0 ? TEMPLATES_DIALOG_CODE_SKILL : TEMPLATES_DIALOG_CODE_EQUIP));
    }
    uint32_t OpenLoad(uint32_t type, uint32_t agent) {
        const TemplatesOpenLoad open = {type, agent};
        FrameBroadcastMessage(TEMPLATES_UI_OPEN_LOAD, const_cast<TemplatesOpenLoad*>(&open), nullptr);
        return Placed(Dialog(type == 0 ? TEMPLATES_DIALOG_LOAD_SKILL : TEMPLATES_DIALOG_LOAD_EQUIP));
    }
    // The data pointer is the record to save. With null data and an agent, the window has to
    // obtain the build of that agent itself, which for a hero's equipment means requesting a spec
    // and waiting for it.
    uint32_t OpenSave(uint32_t type, uint32_t agent, const void* data) {
        const TemplatesOpenSave open = {type, agent, data};
        FrameBroadcastMessage(TEMPLATES_UI_OPEN_SAVE, const_cast<TemplatesOpenSave*>(&open), nullptr);
        return Placed(Dialog(type == 0 ? TEMPLATES_DIALOG_SAVE_SKILL : TEMPLATES_DIALOG_SAVE_EQUIP));
    }
    // Both template types share one manage dialog, unlike the other three windows. The type only
    // picks the page that is shown first.
    uint32_t OpenManage(uint32_t type) {
        const TemplatesOpenManage open = {type};
        FrameBroadcastMessage(TEMPLATES_UI_OPEN_MANAGE, const_cast<TemplatesOpenManage*>(&open), nullptr);
        return Placed(Dialog(TEMPLATES_DIALOG_MANAGE));
    }

    // Tests the handle first, so a child that does not exist counts as not usable instead of being
    // asked for its state.
    static bool Usable(uint32_t button) { return button && FrameIsShown(button) && FrameIsEnabled(button); }
    // Clicks a button as the player can: only while it is shown and enabled.
    static bool Click(uint32_t window, uint32_t code) {
        // The result tells whether the click was sent. Tests use a false result to show that a
        // disabled button blocks the action, and then check that nothing else happened.
        const uint32_t button = Child(window, code);
        if (!Usable(button))
            return false;
        FrameSendMessage(button, CTL_BTN_MSG_CLICK, nullptr, nullptr);
        return true;
    }
    // The text as typed: the edit then tells its window of the change.
    static void Type(uint32_t edit, const wchar_t* text) {
        FrameSendMessage(edit, CTL_EDIT_MSG_SET_TEXT, const_cast<wchar_t*>(text), nullptr);
        FrameNotifyParent(edit, CTL_EDIT_NOTIFY_CHANGED, nullptr, nullptr);
    }
    static std::wstring EditOf(uint32_t edit) {
        // The capacity travels by value in the parameter. One less than the buffer is offered and
        // the buffer starts zeroed, so the text is terminated in any case. The longest name typed
        // in these tests, 260 characters, fits well within it.
        wchar_t buffer[600] = {};
        FrameSendMessage(edit, CTL_EDIT_MSG_GET_TEXT, (void*)(uintptr_t)599, buffer);
        return buffer;
    }
    static TemplatesListEntry Selected(uint32_t list) {
        // Starts from values no test expects, so a list that does not answer cannot be mistaken
        // for one that reports id 0.
        TemplatesListEntry entry = {99, 99};
        FrameSendMessage(list, TEMPLATES_LIST_MSG_GET_SELECTION, nullptr, &entry);
        return entry;
    }
    // Folders and templates are told apart by the flag, not by the id. Id 0 with the flag off is
    // the entry that leads to the parent folder when the list shows a subfolder.
    static void Select(uint32_t list, uint32_t id, bool isTemplate) {
        const TemplatesListEntry entry = {id, isTemplate ? 1u : 0u};
        FrameSendMessage(list, TEMPLATES_LIST_MSG_SELECT, const_cast<TemplatesListEntry*>(&entry), nullptr);
    }
    // The row's code is built from the id and the kind together, so a folder and a template with
    // the same number are looked up as different rows.
    static bool HasRow(uint32_t list, uint32_t id, bool isTemplate) {
        return CtlFrameListGetItemFrameId(Child(list, TEMPLATES_LIST_CHILD_VIEW), TemplatesListCode(id, isTemplate)) !=
               0;
    }
    static std::wstring ListPath(uint32_t list) {
        wchar_t path[260] = {};
        FrameSendMessage(list, TEMPLATES_LIST_MSG_GET_PATH, nullptr, path);
        return path;
    }
    // The id doubles as the cursor of the walk: it starts at 0 and each call moves it to the next
    // folder. The stored name may be a path, so only the part after the last backslash is
    // compared, and in exact case. For example "Sub" matches both "Sub" and "\Sub". Returns 0 when
    // nothing matches.
    static uint32_t FindDir(uint32_t type, const wchar_t* filter, const wchar_t* name) {
        uint32_t id = 0;
        while (AccountCliTemplateDirNext(type, filter, &id)) {
            const wchar_t* path = AccountCliTemplateDirGetName(id);
            const wchar_t* last = wcsrchr(path, L'\\');
            if (!wcscmp(last ? last + 1 : path, name))
                return id;
        }
        return 0;
    }
    // The text ids of the chat lines (channel 10 only) in their order.
    static std::vector<std::wstring> ChatLines() {
        // The lines come back in the readable form of CodedRead, so they can be searched for
        // parameters such as "'Good'". Lines from other channels are skipped and do not disturb
        // the counts.
        std::vector<std::wstring> lines;
        for (const auto& line : s_chatLines) {
            if (line.first == 10)
                lines.push_back(vhtest::CodedRead(line.second.c_str()));
        }
        return lines;
    }
    // Compares only the leading id, because the parameters that follow differ from test to test
    // and are checked separately. A line shorter than the id compares unequal.
    static bool StartsWithId(const std::wstring& read, uint32_t id) {
        const std::wstring head = vhtest::CodedRead(TextEncodeId(id));
        return read.compare(0, head.size(), head) == 0;
    }
    static std::wstring Read(const wchar_t* coded) { return vhtest::CodedRead(coded); }
    // A summary shows either a skill or an equipment body. A result of 0 means that neither child
    // exists, which is how an emptied summary looks; the summary frame itself stays.
    static uint32_t SummaryBody(uint32_t summary) {
        const uint32_t skills = Child(summary, TEMPLATES_SUMMARY_CHILD_SKILLS);
        return skills ? skills : Child(summary, TEMPLATES_SUMMARY_CHILD_EQUIP);
    }
    // The name is relative to the type's template folder, with backslashes for subfolders and
    // without the extension: "Sub\Inner" reads Sub\Inner.txt there. A file that cannot be read
    // gives an empty string, the same as an empty file, so FileExists is the way to ask whether it
    // is there.
    std::string FileText(uint32_t type, const std::wstring& relative) {
        TArray<uint8_t> bytes;
        if (OsReadWholeFile((Folder(type) + L"\\" + relative + L".txt").c_str(), 4096, &bytes) != OS_FILE_OK)
            return "";
        return std::string(bytes.Ptr(), bytes.Ptr() + bytes.Count());
    }
    bool FileExists(uint32_t type, const std::wstring& relative) {
        return PathIsFile((Folder(type) + L"\\" + relative + L".txt").c_str());
    }
    // Leaves a code and the record it must decode to for the independent
    // decoder: "kind", the code, then the record's words.
    static void ForDecoder(const char* name, uint32_t kind, const std::string& code, const uint32_t* words,
                           uint32_t count) {
        // An earlier run's file of the same name is overwritten. The result has three lines, for
        // instance "0", the code, and 35 numbers separated by single spaces. The assertion leaves
        // only this helper, so the calling test goes on after a failure to open the file.
        const std::string path = std::string(VH_TEMPLATES_CODE_DIR) + "/" + name + ".txt";
        FILE* f = fopen(path.c_str(), "w");
        ASSERT_TRUE(f) << path;
        fprintf(f, "%u\n%s\n", kind, code.c_str());
        for (uint32_t i = 0; i < count; ++i)
            fprintf(f, "%u%s", words[i], i + 1 < count ? " " : "\n");
        fclose(f);
    }
    // Each wide character is cut down to one char, which fits the codes and is enough for failure
    // messages. It is no conversion for text outside ASCII.
    static std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }
    static const tpwvectors::TemplateVector& FirstOf(uint32_t kind, uint32_t skip = 0) {
        // Skip is counted down only on vectors of the wanted kind, because the right side of the
        // condition is not evaluated for others. FirstOf(1, 2) therefore passes over two equipment
        // vectors and returns the third. When there are too few, the first vector of the table
        // comes back whatever its kind.
        for (const tpwvectors::TemplateVector& v : tpwvectors::ENCODED) {
            if (v.kind == kind && skip-- == 0)
                return v;
        }
        return tpwvectors::ENCODED[0];
    }
    static std::wstring Wide(const char* text) { return std::wstring(text, text + strlen(text)); }
    // Copies the leading words over the struct byte for byte. This holds only while the struct's
    // layout matches the word order of the vectors and its size stays within the 50 words.
    static AccountTemplateDataSkill SkillOf(const tpwvectors::TemplateVector& v) {
        AccountTemplateDataSkill data;
        memcpy(&data, v.words, sizeof(data));
        return data;
    }
    static AccountTemplateDataEquip EquipOf(const tpwvectors::TemplateVector& v) {
        AccountTemplateDataEquip data;
        memcpy(&data, v.words, sizeof(data));
        return data;
    }
    // Holds a template file open exclusively, as another program would: it
    // can be neither read nor deleted until FileClose.
    ExeFile* Hold(uint32_t type, const std::wstring& relative) {
        // The flags open an existing file without creating one, so the template has to be written
        // first. The expectation does not stop the test, which is why callers assert on the
        // result. They also have to close the handle before they check the file again.
        uint32_t error = 0;
        ExeFile* held = FileOpen((Folder(type) + L"\\" + relative + L".txt").c_str(),
                                 [](ExeFile*, uint32_t, FileNotifyView*, uint32_t*) { return 0; }, &error,
                                 FILE_OPEN_FLAG_WRITE | FILE_OPEN_FLAG_NO_CREATE, 0, 0, nullptr, nullptr);
        EXPECT_TRUE(held) << error;
        return held;
    }
    // Records only texts set after this call, so it has to come before the action whose button
    // text is to be checked.
    static void SpyOnButton(uint32_t button) { FrameSubclass(button, TpWButtonSpyProc, 0); }
    // The list is newest first, so the first entry for the button is its current text. Empty when
    // the button was given none since the spy was set.
    static std::wstring LastButtonText(uint32_t button) {
        for (const auto& entry : s_tpWButtonTexts) {
            if (entry.first == button)
                return entry.second;
        }
        return L"";
    }
    // Broadcasts the departure with the agent in the first of four words and the rest zero.
    // Windows have to compare that word with their own target, since the message reaches them for
    // other heroes too.
    static void HeroLeaves(uint32_t agent) {
        const uint32_t record[4] = {agent, 0, 0, 0};
        FrameBroadcastMessage(TEMPLATES_UI_HERO_LEFT, const_cast<uint32_t*>(record), nullptr);
    }

    // Set to 0 by a test that destroys the host itself, so TearDown does not destroy it a second
    // time.
    uint32_t m_host = 0;
    uint32_t m_spy = 0;
};

// ---------------------------------------------------------------------------
// Code window.

TEST_F(TemplatesWindowsTest, CodeFromChatShowsItsBuildAndABadCodeEmptiesEverything) {
    const tpwvectors::TemplateVector& v = FirstOf(0);
    // Apply is offered only to a character of the build's primary profession, which is the first
    // word of the skill vector. Without this line the check on the Apply button below would depend
    // on which vector comes first.
    FakeTemplatesWorld().agents[TP_W_ME].primary = v.words[0];
    const uint32_t window = OpenCode(0, 0, Wide(v.code).c_str(), L"Pasted");
    ASSERT_TRUE(window);
    const uint32_t summary = Child(window, TEMPLATES_CODE_CHILD_SUMMARY);
    EXPECT_TRUE(Child(summary, TEMPLATES_SUMMARY_CHILD_SKILLS));
    EXPECT_EQ(L"Pasted", EditOf(Child(window, TEMPLATES_CODE_CHILD_NAME)));
    EXPECT_TRUE(Usable(Child(window, TEMPLATES_CODE_CHILD_SAVE)));
    EXPECT_TRUE(Usable(Child(window, TEMPLATES_CODE_CHILD_SEND)));
    EXPECT_TRUE(Usable(Child(window, TEMPLATES_CODE_CHILD_APPLY)));

    // Codes that do not decode as a skill build: garbage, an equipment code,
    // a code cut short, nothing.
    const std::wstring equip = Wide(FirstOf(1).code);
    // Three characters are too few to hold a whole build, so this covers a code that starts well
    // and ends early.
    const std::wstring cut = Wide(v.code).substr(0, 3);
    // The bad codes go into the same window one after another, so each also has to leave it in a
    // state from which the next text is judged afresh. The good code typed after the loop shows
    // that it can recover.
    for (const std::wstring& bad : {std::wstring(L"@@@@"), equip, cut, std::wstring()}) {
        Type(Child(window, TEMPLATES_CODE_CHILD_CODE), bad.c_str());
        EXPECT_FALSE(FrameIsEnabled(Child(window, TEMPLATES_CODE_CHILD_APPLY))) << Narrow(bad);
        EXPECT_FALSE(FrameIsEnabled(Child(window, TEMPLATES_CODE_CHILD_SAVE))) << Narrow(bad);
        EXPECT_FALSE(FrameIsEnabled(Child(window, TEMPLATES_CODE_CHILD_SEND))) << Narrow(bad);
        EXPECT_FALSE(SummaryBody(summary)) << Narrow(bad);
        EXPECT_FALSE(Click(window, TEMPLATES_CODE_CHILD_SEND));
    }
    // The good code typed again brings the build back.
    Type(Child(window, TEMPLATES_CODE_CHILD_CODE), Wide(v.code).c_str());
    EXPECT_TRUE(Child(summary, TEMPLATES_SUMMARY_CHILD_SKILLS));
    EXPECT_TRUE(Usable(Child(window, TEMPLATES_CODE_CHILD_SAVE)));
    // Neither the changes of text nor the clicks on the disabled Send button put a line into the
    // chat.
    EXPECT_TRUE(s_tpWHeard.empty());
}

TEST_F(TemplatesWindowsTest, CodeWindowSendsNameAndCodeAndNeedsAName) {
    struct Case {
        const char* file;
        uint32_t type;
        const tpwvectors::TemplateVector* v;
    };
    // A skill build whose skills a template stores as they are (sending
    // stores the ordinary version of each skill).
    const tpwvectors::TemplateVector* stable = &FirstOf(0, 3);
    for (const tpwvectors::TemplateVector& v : tpwvectors::ENCODED) {
        // Equipment vectors get an empty record here, as their words must not be read as a skill
        // build. They fail the kind check on the next line anyway.
        const AccountTemplateDataSkill data = v.kind == 0 ? SkillOf(v) : AccountTemplateDataSkill{};
        bool same = v.kind == 0 && data.attribCount > 0;
        // The flag is part of the loop condition, so the check ends at the first skill whose
        // stored form differs. Such a vector would not come back from the sent code with the same
        // words, and the decoder would report a difference. If no vector passes, the one chosen
        // above the loop is kept.
        for (uint32_t slot = 0; same && slot < 8; ++slot)
            same = TemplatesSkillToStored(data.skill[slot]) == data.skill[slot];
        if (same) {
            stable = &v;
            break;
        }
    }
    // One case for each type. The vector's own words are what the independent decoder must get
    // back from the code the window sent.
    const Case cases[] = {{"code_send_skill", 0, stable}, {"code_send_equip", 1, &FirstOf(1, 2)}};
    for (const Case& c : cases) {
        // Both cases expect exactly one chat line, so the line of the case before has to go.
        s_tpWHeard.clear();
        const uint32_t window = OpenCode(0, c.type, Wide(c.v->code).c_str(), L"Runner");
        ASSERT_TRUE(window);
        ASSERT_TRUE(Click(window, TEMPLATES_CODE_CHILD_SEND)) << c.file;
        ASSERT_EQ(1u, s_tpWHeard.size());
        const std::wstring& line = s_tpWHeard[0].text;
        ASSERT_EQ(0u, line.find(L"[Runner;")) << Narrow(line);
        ASSERT_EQ(L']', line.back());
        // The line has the form [Runner;code]. "[Runner;" takes 8 characters and the closing
        // bracket 1, so the code starts at 8 and is 9 shorter than the line: a line of 30
        // characters holds a code of 21.
        const std::string code = Narrow(line.substr(8, line.size() - 9));
        ForDecoder(c.file, c.type, code, c.v->words, c.type == 0 ? 35 : 50);

        // Without a name nothing can be sent.
        Type(Child(window, TEMPLATES_CODE_CHILD_NAME), L"");
        EXPECT_FALSE(FrameIsEnabled(Child(window, TEMPLATES_CODE_CHILD_SEND)));
        EXPECT_FALSE(Click(window, TEMPLATES_CODE_CHILD_SEND));
        // Still the single line from the first click, so the attempt without a name sent nothing.
        EXPECT_EQ(1u, s_tpWHeard.size());
        Type(Child(window, TEMPLATES_CODE_CHILD_NAME), L"x");
        EXPECT_TRUE(Usable(Child(window, TEMPLATES_CODE_CHILD_SEND)));
    }
}

TEST_F(TemplatesWindowsTest, SkillApplyWaitsForThePartyLock) {
    const tpwvectors::TemplateVector& v = FirstOf(0);
    auto& w = FakeTemplatesWorld();
    w.agents[TP_W_ME].primary = v.words[0];
    // The profession fits, so the lock alone is what keeps Apply disabled. Save does not depend on
    // it.
    w.partyLocked = true;
    const uint32_t window = OpenCode(0, 0, Wide(v.code).c_str(), L"Locked");
    ASSERT_TRUE(window);
    EXPECT_FALSE(FrameIsEnabled(Child(window, TEMPLATES_CODE_CHILD_APPLY)));
    EXPECT_TRUE(Usable(Child(window, TEMPLATES_CODE_CHILD_SAVE)));
    EXPECT_FALSE(Click(window, TEMPLATES_CODE_CHILD_APPLY));
    // Empty also because a window opened with a finished code and agent 0 asks the world for
    // nothing.
    EXPECT_TRUE(w.calls.empty());

    w.partyLocked = false;
    // The flag is lowered before the broadcast, so a window that looks at the lock on hearing the
    // message finds it open. Without the broadcast the window would have no notice of the change.
    const uint32_t released[1] = {0};
    FrameBroadcastMessage(TEMPLATES_UI_PARTY_UNLOCKED, const_cast<uint32_t*>(released), nullptr);
    ASSERT_TRUE(Click(window, TEMPLATES_CODE_CHILD_APPLY));
    // Applied to the controlled character; the window stays.
    bool skills = false;
    // The list may hold other calls as well, so the test searches for a "Skills" call whose first
    // word is the controlled agent instead of checking a fixed position.
    for (const auto& call : w.calls)
        skills |= call.name == "Skills" && call.words[0] == TP_W_ME;
    EXPECT_TRUE(skills);
    EXPECT_TRUE(Dialog(TEMPLATES_DIALOG_CODE_SKILL));
    // Applying from the code window writes no chat line, whereas loading from the load window
    // reports its result there.
    EXPECT_TRUE(ChatLines().empty());
}

TEST_F(TemplatesWindowsTest, HeroEquipmentCodeWaitsForItsSpec) {
    const tpwvectors::TemplateVector& v = FirstOf(1, 1);
    const AccountTemplateDataEquip spec = EquipOf(v);
    const uint32_t window = OpenCode(TP_W_HERO, 1, nullptr, nullptr);
    ASSERT_TRUE(window);
    auto& w = FakeTemplatesWorld();
    ASSERT_FALSE(w.calls.empty());
    // The request names the hero's inventory, not the hero's agent id, and the answer below is
    // matched by the same number.
    EXPECT_EQ((vhtest::FakeTemplatesCall{"SpecRequest", {TP_W_HERO_INVENTORY}}), w.calls[0]);
    EXPECT_EQ(L"", EditOf(Child(window, TEMPLATES_CODE_CHILD_CODE)));
    EXPECT_FALSE(FrameIsEnabled(Child(window, TEMPLATES_CODE_CHILD_SAVE)));
    const uint32_t summary = Child(window, TEMPLATES_CODE_CHILD_SUMMARY);
    EXPECT_FALSE(SummaryBody(summary));
    // The title with the hero's name is already there while the body is still empty, so the player
    // sees whose build is awaited.
    EXPECT_EQ(CodedOf(Child(summary, TEMPLATES_SUMMARY_CHILD_TITLE), false),
              Read(TextEncode(58903, {{TEXT_PARAM_CODED1, TpWCoded(L"Hero").c_str()}})));

    // Another inventory's spec changes nothing; the hero's fills the code.
    w.equipSpecs[TP_W_HERO_INVENTORY + 1] = {spec.item[0]};
    // The inventory id travels as the value of the parameter itself, not behind a pointer. This
    // other inventory has an item ready, so a window that ignored the id would fill its code and
    // fail the next check.
    FrameBroadcastMessage(TEMPLATES_UI_EQUIP_SPEC, (void*)(uintptr_t)(TP_W_HERO_INVENTORY + 1), nullptr);
    EXPECT_EQ(L"", EditOf(Child(window, TEMPLATES_CODE_CHILD_CODE)));
    // The items are stored before the broadcast because the message carries only the inventory id.
    // The window has to fetch the items when it hears of them.
    w.equipSpecs[TP_W_HERO_INVENTORY].assign(spec.item, spec.item + spec.itemCount);
    FrameBroadcastMessage(TEMPLATES_UI_EQUIP_SPEC, (void*)(uintptr_t)TP_W_HERO_INVENTORY, nullptr);
    const std::wstring code = EditOf(Child(window, TEMPLATES_CODE_CHILD_CODE));
    EXPECT_FALSE(code.empty());
    EXPECT_TRUE(Child(summary, TEMPLATES_SUMMARY_CHILD_EQUIP));
    EXPECT_TRUE(Usable(Child(window, TEMPLATES_CODE_CHILD_SAVE)));
    // The hero's equipment list without the items of slots 7 and 8.
    AccountTemplateDataEquip expected = {};
    TemplatesEquipmentFromSpec(spec.itemCount, spec.item, &expected);
    // The address of the item count hands the record over as 50 words from that member on. The
    // rest of the record was zeroed above, so unused words are written as 0.
    ForDecoder("code_hero_spec", 1, Narrow(code), &expected.itemCount, 50);
    // The name of a hero's build is left to the player.
    EXPECT_EQ(L"", EditOf(Child(window, TEMPLATES_CODE_CHILD_NAME)));
    // There is a valid code by now, so the empty name alone keeps Send disabled.
    EXPECT_FALSE(FrameIsEnabled(Child(window, TEMPLATES_CODE_CHILD_SEND)));
}

TEST_F(TemplatesWindowsTest, OwnBuildNamesItselfFromTheDefaultName) {
    auto& w = FakeTemplatesWorld();
    w.agents[TP_W_ME].bar[0] = 0;
    const uint32_t window = OpenCode(TP_W_ME, 0, nullptr, nullptr);
    ASSERT_TRUE(window);
    // A build of one's own skills needs no request and no answer, so the code is there as soon as
    // the window is open.
    EXPECT_FALSE(EditOf(Child(window, TEMPLATES_CODE_CHILD_CODE)).empty());
    // The decoded default name arrives as the window asked for it.
    const FrameMsgText decoded = {TEMPLATES_CODE_TEXT_TAG_NAME, L"Mira's build"};
    // The test stands in for the text system here and delivers the decoded name straight to the
    // window. The tag tells the window which of its texts has arrived.
    IFrameSend(FrameFromId(window), FRAME_MSG_TEXT, const_cast<FrameMsgText*>(&decoded), nullptr);
    EXPECT_EQ(L"Mira's build", EditOf(Child(window, TEMPLATES_CODE_CHILD_NAME)));
    EXPECT_TRUE(Usable(Child(window, TEMPLATES_CODE_CHILD_SEND)));
    // Another tag is not the name.
    const FrameMsgText other = {TEMPLATES_CODE_TEXT_TAG_NAME + 1, L"Other"};
    IFrameSend(FrameFromId(window), FRAME_MSG_TEXT, const_cast<FrameMsgText*>(&other), nullptr);
    EXPECT_EQ(L"Mira's build", EditOf(Child(window, TEMPLATES_CODE_CHILD_NAME)));
    // Save opens the save window with the record and no agent.
    ASSERT_TRUE(Click(window, TEMPLATES_CODE_CHILD_SAVE));
    EXPECT_TRUE(Dialog(TEMPLATES_DIALOG_SAVE_SKILL));
}

// ---------------------------------------------------------------------------
// Load window.

class TemplatesLoadTest : public TemplatesWindowsTest {
protected:
    // The three templates hold the same build, and both agents have its primary profession. Any
    // difference in what can be loaded therefore comes from the file, the selection or the state
    // of the agent, not from the build.
    void SetUp() override {
        TemplatesWindowsTest::SetUp();
        if (HasFatalFailure())
            return;
        m_good = &FirstOf(0);
        FakeTemplatesWorld().agents[TP_W_ME].primary = m_good->words[0];
        FakeTemplatesWorld().agents[TP_W_HERO].primary = m_good->words[0];
        WriteTemplate(0, L"Good", m_good->code);
        WriteTemplate(0, L"Other", m_good->code);
        WriteTemplate(0, L"Sub\\Inner", m_good->code);
    }
    const tpwvectors::TemplateVector* m_good = nullptr;
};

TEST_F(TemplatesLoadTest, FolderSelectionSwapsLoadForOpenFolder) {
    const uint32_t window = OpenLoad(0, TP_W_ME);
    ASSERT_TRUE(window);
    const uint32_t list = Child(window, TEMPLATES_LOAD_CHILD_LIST);
    const uint32_t open = Child(window, TEMPLATES_LOAD_CHILD_OPEN);
    // Has to come before the first selection, since the spy does not see texts set earlier.
    SpyOnButton(open);
    EXPECT_TRUE(FrameIsShown(Child(window, TEMPLATES_LOAD_CHILD_LOAD)));
    // With nothing selected the Load button is visible but disabled and the folder button is
    // hidden. The two take turns in the window, depending on the kind of entry selected.
    EXPECT_FALSE(FrameIsEnabled(Child(window, TEMPLATES_LOAD_CHILD_LOAD)));
    EXPECT_FALSE(FrameIsShown(open));

    const uint32_t sub = FindDir(0, L"", L"Sub");
    ASSERT_TRUE(sub);
    Select(list, sub, false);
    EXPECT_FALSE(FrameIsShown(Child(window, TEMPLATES_LOAD_CHILD_LOAD)));
    EXPECT_TRUE(Usable(open));
    EXPECT_EQ(Read(TextEncodeId(59775)), LastButtonText(open));
    ASSERT_TRUE(Click(window, TEMPLATES_LOAD_CHILD_OPEN));
    EXPECT_EQ(L"\\Sub\\", ListPath(list));
    // Inside the subfolder, id 0 without the template flag is the way back up. The same button
    // serves for it, but with text 27 instead of 59775.
    Select(list, 0, false);
    EXPECT_TRUE(Usable(open));
    EXPECT_EQ(Read(TextEncodeId(27)), LastButtonText(open));
    Select(list, FindTemplate(0, L"Inner"), true);
    EXPECT_TRUE(Usable(Child(window, TEMPLATES_LOAD_CHILD_LOAD)));
    EXPECT_FALSE(FrameIsShown(open));
}

TEST_F(TemplatesLoadTest, UnreadableTemplatesCannotBeLoaded) {
    // Unreadable from the start: it cannot be loaded.
    ExeFile* held = Hold(0, L"Other");
    ASSERT_TRUE(held);
    // The templates are read while the file is held, so the failure is already known when the
    // window opens. Loading them before the hold would test the other case, the one in the next
    // test.
    AccountCliTemplateLoad(0);
    const uint32_t window = OpenLoad(0, TP_W_ME);
    ASSERT_TRUE(window);
    const uint32_t list = Child(window, TEMPLATES_LOAD_CHILD_LIST);
    Select(list, FindTemplate(0, L"Other"), true);
    EXPECT_FALSE(FrameIsEnabled(Child(window, TEMPLATES_LOAD_CHILD_LOAD)));
    EXPECT_FALSE(Click(window, TEMPLATES_LOAD_CHILD_LOAD));
    // Has the same code as the held template, so the file that could not be read is the only
    // reason for the disabled button above.
    Select(list, FindTemplate(0, L"Good"), true);
    EXPECT_TRUE(Usable(Child(window, TEMPLATES_LOAD_CHILD_LOAD)));
    FileClose(held, IO_FILE_DONT_TRUNCATE);
    EXPECT_TRUE(ChatLines().empty());
}

TEST_F(TemplatesLoadTest, ATemplateThatBecameUnreadableReportsAndCloses) {
    // An equipment template without items is read from its file each time.
    std::wstring empty;
    AccountTemplateEncodeEquip(AccountTemplateDataEquip{}, &empty);
    WriteTemplate(1, L"Bare", Narrow(empty));
    FakeTemplatesWorld().pvpCharacter = true;
    AccountCliTemplateLoad(1);
    const uint32_t window = OpenLoad(1, TP_W_ME);
    ASSERT_TRUE(window);
    Select(Child(window, TEMPLATES_LOAD_CHILD_LIST), FindTemplate(1, L"Bare"), true);
    ASSERT_TRUE(Usable(Child(window, TEMPLATES_LOAD_CHILD_LOAD)));
    // Held only after the selection, when Load is already enabled. The window learns of the
    // failure while loading and has to report it then.
    ExeFile* held = Hold(1, L"Bare");
    ASSERT_TRUE(held);
    ASSERT_TRUE(Click(window, TEMPLATES_LOAD_CHILD_LOAD));
    FileClose(held, IO_FILE_DONT_TRUNCATE);
    // The window closes although the load failed. The chat line is what tells the player, with the
    // type's name and the quoted template name as its parameters.
    EXPECT_FALSE(Dialog(TEMPLATES_DIALOG_LOAD_EQUIP));
    const std::vector<std::wstring> lines = ChatLines();
    ASSERT_EQ(1u, lines.size());
    EXPECT_TRUE(StartsWithId(lines[0], 54097)) << Narrow(lines[0]);
    EXPECT_NE(std::wstring::npos, lines[0].find(Read(TextEncodeId(54245)))) << Narrow(lines[0]);
    EXPECT_NE(std::wstring::npos, lines[0].find(L"'Bare'")) << Narrow(lines[0]);
    // No call reached the world, so nothing was applied to the character.
    EXPECT_TRUE(FakeTemplatesWorld().calls.empty());
}

TEST_F(TemplatesLoadTest, AHeroThatLeftCannotLoad) {
    AccountCliTemplateLoad(0);
    const uint32_t window = OpenLoad(0, TP_W_HERO);
    ASSERT_TRUE(window);
    const uint32_t list = Child(window, TEMPLATES_LOAD_CHILD_LIST);
    Select(list, FindTemplate(0, L"Good"), true);
    EXPECT_TRUE(Usable(Child(window, TEMPLATES_LOAD_CHILD_LOAD)));
    EXPECT_FALSE(Child(window, TEMPLATES_LOAD_CHILD_WARNING));
    // The departure of a different hero must neither warn nor disable anything.
    HeroLeaves(TP_W_HERO + 1);
    EXPECT_FALSE(Child(window, TEMPLATES_LOAD_CHILD_WARNING));
    HeroLeaves(TP_W_HERO);
    const uint32_t warning = Child(window, TEMPLATES_LOAD_CHILD_WARNING);
    ASSERT_TRUE(warning);
    EXPECT_EQ(CodedOf(warning, false), Read(TextEncode(54099, {{TEXT_PARAM_CODED1, TpWCoded(L"Hero").c_str()}})));
    EXPECT_FALSE(FrameIsEnabled(Child(window, TEMPLATES_LOAD_CHILD_LOAD)));
    EXPECT_FALSE(Click(window, TEMPLATES_LOAD_CHILD_LOAD));
    // Choosing another template judges the selection again, and the result has to stay disabled
    // because the target is gone, whichever template is chosen.
    Select(list, FindTemplate(0, L"Other"), true);
    EXPECT_FALSE(FrameIsEnabled(Child(window, TEMPLATES_LOAD_CHILD_LOAD)));
}

TEST_F(TemplatesLoadTest, DoubleClickLoadsOnlyWhenLoadIsEnabled) {
    AccountCliTemplateLoad(0);
    auto& w = FakeTemplatesWorld();
    const uint32_t window = OpenLoad(0, TP_W_ME);
    ASSERT_TRUE(window);
    const uint32_t list = Child(window, TEMPLATES_LOAD_CHILD_LIST);
    const uint32_t good = FindTemplate(0, L"Good");
    // Not applicable (another profession): a double click does nothing.
    w.agents[TP_W_ME].primary = m_good->words[0] % 10 + 1;
    // The formula above gives another profession for any value up to 10: 3 becomes 4 and 10 wraps
    // round to 1. The change has to come before this selection, as the window judges the template
    // when it is selected.
    Select(list, good, true);
    EXPECT_FALSE(FrameIsEnabled(Child(window, TEMPLATES_LOAD_CHILD_LOAD)));
    // The list's notice carries the template's id by value. It is sent although the button is
    // disabled, because the list does not know whether its window allows loading.
    FrameNotifyParent(list, TEMPLATES_LIST_NOTIFY_ACTIVATED, (void*)(uintptr_t)good, nullptr);
    EXPECT_TRUE(Dialog(TEMPLATES_DIALOG_LOAD_SKILL));
    EXPECT_TRUE(w.calls.empty());
    EXPECT_TRUE(ChatLines().empty());

    w.agents[TP_W_ME].primary = m_good->words[0];
    // The profession was changed without telling the window. Moving the selection away and back
    // makes it judge the template again; Good was already the selected entry.
    Select(list, FindTemplate(0, L"Other"), true);
    Select(list, good, true);
    ASSERT_TRUE(Usable(Child(window, TEMPLATES_LOAD_CHILD_LOAD)));
    FrameNotifyParent(list, TEMPLATES_LIST_NOTIFY_ACTIVATED, (void*)(uintptr_t)good, nullptr);
    // A successful load closes the window, as the failed one does in the test with the held file.
    // The id at the head of the chat line tells the two apart.
    EXPECT_FALSE(Dialog(TEMPLATES_DIALOG_LOAD_SKILL));
    bool skills = false;
    for (const auto& call : w.calls)
        skills |= call.name == "Skills" && call.words[0] == TP_W_ME;
    EXPECT_TRUE(skills);
    const std::vector<std::wstring> lines = ChatLines();
    ASSERT_EQ(1u, lines.size());
    EXPECT_TRUE(StartsWithId(lines[0], 50524)) << Narrow(lines[0]);
    // Parameters: the agent's coded name, the type's name, the template's.
    EXPECT_NE(std::wstring::npos, lines[0].find(Read(TpWCoded(L"Mira").c_str()))) << Narrow(lines[0]);
    EXPECT_NE(std::wstring::npos, lines[0].find(Read(TextEncodeId(54246)))) << Narrow(lines[0]);
    EXPECT_NE(std::wstring::npos, lines[0].find(L"'Good'")) << Narrow(lines[0]);
}

TEST_F(TemplatesLoadTest, NoLoadWindowOnAGameMap) {
    // The request is refused at the time of opening, so no dialog comes into being. Once the map
    // kind is 0 again, the same request works.
    FakeTemplatesWorld().mapKind = 1;
    EXPECT_FALSE(OpenLoad(0, TP_W_ME));
    FakeTemplatesWorld().mapKind = 0;
    EXPECT_TRUE(OpenLoad(0, TP_W_ME));
}

// ---------------------------------------------------------------------------
// Save window.

class TemplatesSaveTest : public TemplatesWindowsTest {
protected:
    // Vectors 5 and 6 are written so that the files differ from the record that the first test
    // saves, vector 7. The templates are loaded here because these tests look them up by name as
    // soon as the window is open.
    void SetUp() override {
        TemplatesWindowsTest::SetUp();
        if (HasFatalFailure())
            return;
        WriteTemplate(0, L"Alpha", FirstOf(0, 5).code);
        WriteTemplate(0, L"Sub\\Inner", FirstOf(0, 6).code);
        AccountCliTemplateLoad(0);
    }
};

TEST_F(TemplatesSaveTest, TypedNameInAnyCaseSelectsAndSavingReplacesIt) {
    const tpwvectors::TemplateVector& v = FirstOf(0, 7);
    const AccountTemplateDataSkill record = SkillOf(v);
    const uint32_t window = OpenSave(0, 0, &record);
    ASSERT_TRUE(window);
    const uint32_t list = Child(window, TEMPLATES_SAVE_CHILD_LIST);
    const uint32_t alpha = FindTemplate(0, L"Alpha");
    // Read before saving, so the test can show that the content of the file changed while its name
    // stayed the same.
    const std::string before = FileText(0, L"Alpha");
    EXPECT_FALSE(FrameIsEnabled(Child(window, TEMPLATES_SAVE_CHILD_SAVE)));
    Type(Child(window, TEMPLATES_SAVE_CHILD_NAME), L"aLPHa");
    EXPECT_EQ(alpha, Selected(list).id);
    EXPECT_EQ(1u, Selected(list).isTemplate);
    // The selected template's name replaces the typed one, and titles the
    // summary.
    EXPECT_EQ(L"Alpha", EditOf(Child(window, TEMPLATES_SAVE_CHILD_NAME)));
    EXPECT_EQ(CodedOf(Child(Child(window, TEMPLATES_SAVE_CHILD_SUMMARY), TEMPLATES_SUMMARY_CHILD_TITLE), false),
              Read(TpWCoded(L"Alpha").c_str()));
    // A name that matches nothing clears the selection.
    Type(Child(window, TEMPLATES_SAVE_CHILD_NAME), L"aLPH");
    // A name that no longer matches has to drop the selection. Otherwise saving would replace a
    // template other than the one typed.
    EXPECT_EQ(0u, Selected(list).id);
    Type(Child(window, TEMPLATES_SAVE_CHILD_NAME), L"ALPHA");
    EXPECT_EQ(alpha, Selected(list).id);
    ASSERT_TRUE(Click(window, TEMPLATES_SAVE_CHILD_SAVE));
    EXPECT_FALSE(Dialog(TEMPLATES_DIALOG_SAVE_SKILL));
    const std::vector<std::wstring> lines = ChatLines();
    ASSERT_EQ(1u, lines.size());
    EXPECT_TRUE(StartsWithId(lines[0], 50529)) << Narrow(lines[0]);
    // Replaced, not written beside it.
    const std::string after = FileText(0, L"Alpha");
    EXPECT_NE(before, after);
    uint32_t count = 0, id = 0;
    // Walks the top folder only, so Sub\Inner is not counted. One entry means that saving as
    // "ALPHA" did not add a second template next to Alpha.
    while (AccountCliTemplateNextInDir(0, L"", &id))
        ++count;
    EXPECT_EQ(1u, count);
    ForDecoder("save_replaced", 0, after, v.words, 35);
}

TEST_F(TemplatesSaveTest, FolderNamesWithABackslashSelectFoldersAndEnterOpensThem) {
    const AccountTemplateDataSkill record = SkillOf(FirstOf(0, 2));
    const uint32_t window = OpenSave(0, 0, &record);
    ASSERT_TRUE(window);
    const uint32_t list = Child(window, TEMPLATES_SAVE_CHILD_LIST);
    const uint32_t name = Child(window, TEMPLATES_SAVE_CHILD_NAME);
    const uint32_t sub = FindDir(0, L"", L"Sub");
    ASSERT_TRUE(sub);
    // No such folder: nothing happens.
    Type(name, L"Nowhere\\");
    EXPECT_EQ(L"Nowhere\\", EditOf(name));
    Type(name, L"sUB\\");
    EXPECT_EQ(sub, Selected(list).id);
    EXPECT_EQ(0u, Selected(list).isTemplate);
    // The edit is emptied once a folder has been recognised, ready for the name of the template.
    // The unknown folder above leaves its text in place, which is how the test tells the two
    // outcomes apart.
    EXPECT_EQ(L"", EditOf(name));
    EXPECT_FALSE(FrameIsShown(Child(window, TEMPLATES_SAVE_CHILD_SAVE)));
    EXPECT_TRUE(Usable(Child(window, TEMPLATES_SAVE_CHILD_OPEN)));
    // Enter does what the visible button would do. With a folder selected that is opening it, not
    // saving.
    FrameNotifyParent(name, CTL_EDIT_NOTIFY_ENTER, nullptr, nullptr);
    EXPECT_EQ(L"\\Sub\\", ListPath(list));
    Type(name, L"..\\");
    // Id 0 is also what a cleared selection reports, so the emptied edit two lines below is the
    // actual proof that the way up was recognised.
    EXPECT_EQ(0u, Selected(list).id);
    EXPECT_EQ(0u, Selected(list).isTemplate);
    EXPECT_EQ(L"", EditOf(name));
    // A template of the folder in any case.
    Type(name, L"INNER");
    // The way up was only selected, not opened. The list therefore still shows Sub, and that is
    // where the name is found.
    EXPECT_EQ(FindTemplate(0, L"Inner"), Selected(list).id);
    EXPECT_TRUE(s_tpWHeard.empty());
}

TEST_F(TemplatesSaveTest, HeroWhoseEquipmentNeverArrivedCannotBeSavedAfterLeaving) {
    const uint32_t window = OpenSave(1, TP_W_HERO, nullptr);
    ASSERT_TRUE(window);
    // No record came with the request, so the window has to ask for the hero's equipment before
    // there is anything to save.
    EXPECT_EQ((vhtest::FakeTemplatesCall{"SpecRequest", {TP_W_HERO_INVENTORY}}), FakeTemplatesWorld().calls.at(0));
    Type(Child(window, TEMPLATES_SAVE_CHILD_NAME), L"Hero kit");
    EXPECT_TRUE(FrameIsShown(Child(window, TEMPLATES_SAVE_CHILD_SAVE)));
    // The name is filled in, so the equipment that has not arrived is what keeps Save disabled. It
    // stays visible because no folder is selected.
    EXPECT_FALSE(FrameIsEnabled(Child(window, TEMPLATES_SAVE_CHILD_SAVE)));
    HeroLeaves(TP_W_HERO);
    const uint32_t warning = Child(window, TEMPLATES_SAVE_CHILD_WARNING);
    ASSERT_TRUE(warning);
    EXPECT_EQ(CodedOf(warning, false), Read(TextEncode(55528, {{TEXT_PARAM_CODED1, TpWCoded(L"Hero").c_str()}})));
    // Equipment that arrives late belongs to a hero who is no longer the target.
    const AccountTemplateDataEquip spec = EquipOf(FirstOf(1));
    FakeTemplatesWorld().equipSpecs[TP_W_HERO_INVENTORY].assign(spec.item, spec.item + spec.itemCount);
    // The inventory id matches, so only the window's knowledge that the hero has left keeps it
    // from taking this equipment.
    FrameBroadcastMessage(TEMPLATES_UI_EQUIP_SPEC, (void*)(uintptr_t)TP_W_HERO_INVENTORY, nullptr);
    EXPECT_FALSE(FrameIsEnabled(Child(window, TEMPLATES_SAVE_CHILD_SAVE)));
    // Enter has to respect the disabled button too. The window stays open and no file appears.
    FrameNotifyParent(Child(window, TEMPLATES_SAVE_CHILD_NAME), CTL_EDIT_NOTIFY_ENTER, nullptr, nullptr);
    EXPECT_TRUE(Dialog(TEMPLATES_DIALOG_SAVE_EQUIP));
    EXPECT_FALSE(FileExists(1, L"Hero kit"));
}

TEST_F(TemplatesSaveTest, HeroEquipmentThatArrivedIsSavedAfterTheHeroLeft) {
    const AccountTemplateDataEquip spec = EquipOf(FirstOf(1, 3));
    const uint32_t window = OpenSave(1, TP_W_HERO, nullptr);
    ASSERT_TRUE(window);
    FakeTemplatesWorld().equipSpecs[TP_W_HERO_INVENTORY].assign(spec.item, spec.item + spec.itemCount);
    FrameBroadcastMessage(TEMPLATES_UI_EQUIP_SPEC, (void*)(uintptr_t)TP_W_HERO_INVENTORY, nullptr);
    // The equipment arrived before the hero left, so the window has its own copy to save. This
    // order is the difference from the test above: no warning is shown and saving goes through.
    HeroLeaves(TP_W_HERO);
    EXPECT_FALSE(Child(window, TEMPLATES_SAVE_CHILD_WARNING));
    Type(Child(window, TEMPLATES_SAVE_CHILD_NAME), L"Hero kit");
    FrameNotifyParent(Child(window, TEMPLATES_SAVE_CHILD_NAME), CTL_EDIT_NOTIFY_ENTER, nullptr, nullptr);
    EXPECT_FALSE(Dialog(TEMPLATES_DIALOG_SAVE_EQUIP));
    AccountTemplateDataEquip expected = {};
    TemplatesEquipmentFromSpec(spec.itemCount, spec.item, &expected);
    // The expected record goes through the same conversion as the window's, so the items the
    // conversion leaves out are left out on both sides.
    ForDecoder("save_hero_equip", 1, FileText(1, L"Hero kit"), &expected.itemCount, 50);
}

TEST_F(TemplatesSaveTest, ANameWhosePathIsTooLongIsRefusedAndNothingIsWritten) {
    const AccountTemplateDataSkill record = SkillOf(FirstOf(0, 2));
    const uint32_t window = OpenSave(0, 0, &record);
    ASSERT_TRUE(window);
    // 260 characters typed: with the folder's path far past what a file
    // path may hold.
    const std::wstring longName(260, L'n');
    Type(Child(window, TEMPLATES_SAVE_CHILD_NAME), longName.c_str());
    // The edit keeps the full 260 characters, so the refusal comes from saving and not from a name
    // cut short while typing.
    EXPECT_EQ(longName, EditOf(Child(window, TEMPLATES_SAVE_CHILD_NAME)));
    ASSERT_TRUE(Click(window, TEMPLATES_SAVE_CHILD_SAVE));
    EXPECT_FALSE(Dialog(TEMPLATES_DIALOG_SAVE_SKILL));
    const std::vector<std::wstring> lines = ChatLines();
    ASSERT_EQ(1u, lines.size());
    EXPECT_TRUE(StartsWithId(lines[0], 54104)) << Narrow(lines[0]);
    // The quoted path starts with the backslash of the top folder. Only the first 200 letters are
    // compared, so the test does not depend on how the line treats the rest of so long a name.
    EXPECT_NE(std::wstring::npos, lines[0].find(L"'\\" + longName.substr(0, 200))) << Narrow(lines[0]);
    uint32_t count = 0, id = 0;
    while (AccountCliTemplateNext(0, ACCOUNT_TEMPLATE_STORE_LOCAL, &id))
        ++count;
    // The two templates of SetUp, Alpha and Sub\Inner. This walk covers subfolders, unlike the one
    // limited to a single folder.
    EXPECT_EQ(2u, count);
    // Reads the folders afresh, because the first count shows only what is in memory. A file
    // written in spite of the refusal would turn up in the second count. The cursor has to go back
    // to 0 for the new walk.
    AccountCliTemplateLoad(0);
    count = 0;
    id = 0;
    while (AccountCliTemplateNext(0, ACCOUNT_TEMPLATE_STORE_LOCAL, &id))
        ++count;
    EXPECT_EQ(2u, count);
}

// ---------------------------------------------------------------------------
// Manage window.

class TemplatesManageTest : public TemplatesWindowsTest {
protected:
    void SetUp() override {
        TemplatesWindowsTest::SetUp();
        if (HasFatalFailure())
            return;
        FakeTemplatesWorld().agents[TP_W_ME].primary = FirstOf(0).words[0];
        WriteTemplate(0, L"Keep", FirstOf(0).code);
        WriteTemplate(0, L"Drop", FirstOf(0).code);
        WriteTemplate(0, L"Sub\\Deep", FirstOf(0).code);
        AccountCliTemplateLoad(0);
    }
    static uint32_t Page(uint32_t window, uint32_t type) {
        // Each page is a frame of its own with its list and buttons, so the tests look up those
        // controls in the page, not in the window.
        return CtlPageGetPageFrame(Child(window, TEMPLATES_MANAGE_CHILD_PAGES), (int32_t)type);
    }
};

TEST_F(TemplatesManageTest, DeletingRemovesTheFileAndTheRowsOfEveryList) {
    // The load window is opened as well, since a deletion in the manage window has to take the row
    // out of lists in other windows too.
    const uint32_t load = OpenLoad(0, TP_W_ME);
    const uint32_t window = OpenManage(0);
    ASSERT_TRUE(load && window);
    const uint32_t page = Page(window, 0);
    ASSERT_TRUE(page);
    const uint32_t list = Child(page, TEMPLATES_PAGE_CHILD_LIST);
    const uint32_t loadList = Child(load, TEMPLATES_LOAD_CHILD_LIST);
    // Nothing selected: no delete from the start.
    EXPECT_FALSE(FrameIsEnabled(Child(page, TEMPLATES_PAGE_CHILD_DELETE)));
    const uint32_t drop = FindTemplate(0, L"Drop");
    ASSERT_TRUE(HasRow(list, drop, true) && HasRow(loadList, drop, true));
    Select(list, drop, true);
    ASSERT_TRUE(Click(page, TEMPLATES_PAGE_CHILD_DELETE));
    EXPECT_FALSE(FileExists(0, L"Drop"));
    EXPECT_FALSE(HasRow(list, drop, true));
    EXPECT_FALSE(HasRow(loadList, drop, true));
    EXPECT_TRUE(HasRow(list, FindTemplate(0, L"Keep"), true));
    const std::vector<std::wstring> lines = ChatLines();
    ASSERT_EQ(1u, lines.size());
    EXPECT_TRUE(StartsWithId(lines[0], 54102)) << Narrow(lines[0]);
    EXPECT_NE(std::wstring::npos, lines[0].find(L"'Drop'")) << Narrow(lines[0]);
    // The deleted template was the selection, so with it gone the button has to go back to its
    // first state. It must not stay aimed at an id that no longer exists.
    EXPECT_FALSE(FrameIsEnabled(Child(page, TEMPLATES_PAGE_CHILD_DELETE)));
}

TEST_F(TemplatesManageTest, AnUndeletableFileReportsAndKeepsItsRow) {
    const uint32_t window = OpenManage(0);
    ASSERT_TRUE(window);
    const uint32_t page = Page(window, 0);
    const uint32_t list = Child(page, TEMPLATES_PAGE_CHILD_LIST);
    const uint32_t keep = FindTemplate(0, L"Keep");
    Select(list, keep, true);
    // Held only after the selection, so Delete is enabled and the failure comes from the file
    // system. The row has to stay, because the template still exists.
    ExeFile* held = Hold(0, L"Keep");
    ASSERT_TRUE(held);
    ASSERT_TRUE(Click(page, TEMPLATES_PAGE_CHILD_DELETE));
    FileClose(held, IO_FILE_DONT_TRUNCATE);
    EXPECT_TRUE(FileExists(0, L"Keep"));
    EXPECT_TRUE(HasRow(list, keep, true));
    const std::vector<std::wstring> lines = ChatLines();
    ASSERT_EQ(1u, lines.size());
    EXPECT_TRUE(StartsWithId(lines[0], 54100)) << Narrow(lines[0]);
}

TEST_F(TemplatesManageTest, RenamingOntoATakenOrTheSameNameFails) {
    const uint32_t window = OpenManage(0);
    ASSERT_TRUE(window);
    const uint32_t page = Page(window, 0);
    const uint32_t list = Child(page, TEMPLATES_PAGE_CHILD_LIST);
    const std::string keepText = FileText(0, L"Keep");
    // Old name, new name and the text id that the chat line must start with: 63270 for a refused
    // rename and 63269 for one that worked.
    struct Case {
        const wchar_t* from;
        const wchar_t* to;
        uint32_t text;
    };
    for (const Case& c : {Case{L"Drop", L"keep", 63270}, Case{L"Drop", L"Drop", 63270},
                          Case{L"Drop", L"Renamed", 63269}}) {
        // Each case expects exactly one line. The order of the cases matters as well: the third
        // really renames Drop, so the two refused attempts on Drop have to come first.
        s_chatLines.clear();
        Select(list, FindTemplate(0, c.from), true);
        ASSERT_TRUE(Click(page, TEMPLATES_PAGE_CHILD_RENAME));
        const uint32_t dialog = Child(page, TEMPLATES_PAGE_CHILD_RENAME_DIALOG);
        ASSERT_TRUE(dialog);
        // The dialog opens with its button disabled, and typing enables it even when the typed
        // name is the old one. The clash is found only when the rename is tried.
        EXPECT_FALSE(FrameIsEnabled(Child(dialog, TEMPLATES_RENAME_CHILD_RENAME)));
        Type(Child(dialog, TEMPLATES_RENAME_CHILD_EDIT), c.to);
        ASSERT_TRUE(Click(dialog, TEMPLATES_RENAME_CHILD_RENAME));
        EXPECT_FALSE(Child(page, TEMPLATES_PAGE_CHILD_RENAME_DIALOG));
        const std::vector<std::wstring> lines = ChatLines();
        ASSERT_EQ(1u, lines.size());
        EXPECT_TRUE(StartsWithId(lines[0], c.text)) << Narrow(lines[0]);
        EXPECT_TRUE(FileExists(0, L"Keep"));
        // The first case aims at "keep" while the file is called Keep. A comparison that minded
        // the case could overwrite that file, so its content is checked after each attempt.
        EXPECT_EQ(keepText, FileText(0, L"Keep"));
    }
    EXPECT_FALSE(FileExists(0, L"Drop"));
    EXPECT_TRUE(FileExists(0, L"Renamed"));
    EXPECT_TRUE(FindTemplate(0, L"Renamed"));
}

TEST_F(TemplatesManageTest, TypeTwoShowsTheSkillPageAtTheMinimumSize) {
    for (uint32_t type : {2u, 1u, 0u}) {
        const uint32_t window = OpenManage(type);
        ASSERT_TRUE(window);
        // Starts at -1, which matches no expected page, so a page control that does not answer
        // fails the check.
        int32_t selected = -1;
        FrameSendMessage(Child(window, TEMPLATES_MANAGE_CHILD_PAGES), CTL_PAGE_MSG_GET_SELECTED, nullptr, &selected);
        // Type 1 selects the equipment page, and both 0 and 2 select the skill page.
        EXPECT_EQ(type == 1 ? 1 : 0, selected) << type;
        const FrameSize min = FrameGetMinSize(window);
        EXPECT_EQ(370.0f, min.width);
        EXPECT_EQ(200.0f, min.height);
        // The page's close button closes the window.
        ASSERT_TRUE(Click(Page(window, (uint32_t)selected), TEMPLATES_PAGE_CHILD_CLOSE));
        // Each round has to end with the window closed, so the next type is tested on a newly
        // opened one.
        EXPECT_FALSE(Dialog(TEMPLATES_DIALOG_MANAGE));
    }
}

// ---------------------------------------------------------------------------
// Storage menu.

class TemplatesMenuTest : public TemplatesWindowsTest {
protected:
    uint32_t MakeMenu(uint32_t type, uint32_t agent) {
        // The running number gives each menu its own child code, so one test can create several on
        // the same root. Type and agent are set by messages after creation, so both have to be
        // sent before the menu is opened.
        const uint32_t menu = FrameCreate(m_root, 0, 710 + m_menus++, TemplatesStorageMenuProc, nullptr, nullptr);
        FrameSetRect(menu, {10.0f, 600.0f}, {23.0f, 23.0f});
        FrameSendMessage(menu, TEMPLATES_MENU_MSG_SET_TYPE, (void*)(uintptr_t)type, nullptr);
        FrameSendMessage(menu, TEMPLATES_MENU_MSG_SET_AGENT, (void*)(uintptr_t)agent, nullptr);
        return menu;
    }
    static uint32_t Drop(uint32_t menu) { return Child(menu, TEMPLATES_MENU_CHILD_DROP); }
    // Opens the menu as a click on its button does; {entry code, enabled}.
    static std::vector<std::pair<uint32_t, bool>> Open(uint32_t menu) {
        // An open list is closed first, so the entries returned are always built by this opening
        // and reflect the present state of the world.
        const uint32_t drop = Drop(menu);
        if (Child(drop, UI_CTL_DROP_MENU_CHILD_LIST))
            FrameSendMessage(drop, UI_CTL_DROP_MENU_MSG_CLOSE, nullptr, nullptr);
        // A frame later the button opens the menu again.
        FrameSetUserData(Child(drop, UI_CTL_DROP_MENU_CHILD_BUTTON), 0);
        FrameNotifyParent(Child(drop, UI_CTL_DROP_MENU_CHILD_BUTTON), FRAME_NOTIFY_EX + 1, nullptr, nullptr);
        std::vector<std::pair<uint32_t, bool>> entries;
        const uint32_t list = Child(drop, UI_CTL_DROP_MENU_CHILD_LIST);
        // No list means the menu did not open. The empty result then differs from the entries a
        // test expects.
        if (!list)
            return entries;
        // The children are walked in their order, so the comparison also fixes the order of the
        // entries. Each item keeps its entry code as user data.
        for (uint32_t item = FrameGetRelative(list, FRAME_REL_FIRST_CHILD, 0); item;
             item = FrameGetRelative(list, FRAME_REL_NEXT_CHILD, item))
            entries.emplace_back(FrameGetUserData(item), FrameIsEnabled(item));
        return entries;
    }
    static void Choose(uint32_t menu, uint32_t entry) {
        // Notifies the menu directly, without opening its list or looking at whether the entry is
        // enabled. Open is what checks the enabled state.
        FrameNotifyParent(Drop(menu), UI_CTL_DROP_MENU_NOTIFY_CHOSEN, (void*)(uintptr_t)entry, nullptr);
    }
    using Entries = std::vector<std::pair<uint32_t, bool>>;
    uint32_t m_menus = 0;
};

TEST_F(TemplatesMenuTest, EntriesFollowTypeAndTarget) {
    // Entry codes are 0 for code, 1 for load, 2 for manage and 3 for save. Type 2 offers manage
    // alone. Without a target agent, load and save are left out, as there is nobody to apply a
    // build to or take one from.
    EXPECT_EQ((Entries{{2, true}}), Open(MakeMenu(2, TP_W_ME)));
    EXPECT_EQ((Entries{{1, true}, {3, true}, {2, true}, {0, true}}), Open(MakeMenu(0, TP_W_ME)));
    EXPECT_EQ((Entries{{2, true}, {0, true}}), Open(MakeMenu(1, 0)));
}

TEST_F(TemplatesMenuTest, LoadEntryIsDisabledOnAGameMapAndWhileItsWindowIsOpen) {
    const uint32_t menu = MakeMenu(0, TP_W_ME);
    // The menu already exists when the map changes. The entry follows because its state is worked
    // out at each opening, not when the menu is made.
    FakeTemplatesWorld().mapKind = 1;
    EXPECT_EQ((Entries{{1, false}, {3, true}, {2, true}, {0, true}}), Open(menu));
    FakeTemplatesWorld().mapKind = 0;
    EXPECT_EQ((Entries{{1, true}, {3, true}, {2, true}, {0, true}}), Open(menu));
    Choose(menu, TEMPLATES_MENU_ENTRY_LOAD);
    ASSERT_TRUE(Dialog(TEMPLATES_DIALOG_LOAD_SKILL));
    // The load window for this type is open now, so its entry is disabled although the map allows
    // loading.
    EXPECT_EQ((Entries{{1, false}, {3, true}, {2, true}, {0, true}}), Open(menu));
    // The equipment menu's load entry is another dialog.
    EXPECT_EQ((Entries{{1, true}, {3, true}, {2, true}, {0, true}}), Open(MakeMenu(1, TP_W_ME)));
    // Closed: enabled at the next opening.
    ASSERT_TRUE(Click(Dialog(TEMPLATES_DIALOG_LOAD_SKILL), TEMPLATES_LOAD_CHILD_CLOSE));
    EXPECT_FALSE(Dialog(TEMPLATES_DIALOG_LOAD_SKILL));
    EXPECT_EQ((Entries{{1, true}, {3, true}, {2, true}, {0, true}}), Open(menu));
}

TEST_F(TemplatesMenuTest, EachEntrySendsItsUiCodeWithItsRecord) {
    // Without the host no dialogs open, and the requests are observed by the spy alone. Clearing
    // the handle keeps TearDown from destroying the frame again.
    FrameDestroy(m_host);
    m_host = 0;
    for (uint32_t code : {TEMPLATES_UI_OPEN_LOAD, TEMPLATES_UI_OPEN_MANAGE, TEMPLATES_UI_OPEN_SAVE,
                          TEMPLATES_UI_OPEN_CODE})
        FrameRegisterBroadcast(m_spy, code);
    const uint32_t menu = MakeMenu(1, TP_W_HERO);
    for (uint32_t entry = 0; entry < 4; ++entry)
        Choose(menu, entry);
    ASSERT_EQ(4u, s_tpWHeard.size());
    EXPECT_EQ(TEMPLATES_UI_OPEN_CODE, s_tpWHeard[0].code);
    // The agent comes first here and the type second, while load and save below have them the
    // other way round. Mixing them up would open the window of the wrong type for the wrong agent.
    EXPECT_EQ((std::vector<uint32_t>{TP_W_HERO, 1, 0}), s_tpWHeard[0].words);
    EXPECT_EQ(L"", s_tpWHeard[0].text);
    EXPECT_EQ(TEMPLATES_UI_OPEN_LOAD, s_tpWHeard[1].code);
    EXPECT_EQ((std::vector<uint32_t>{1, TP_W_HERO}), s_tpWHeard[1].words);
    EXPECT_EQ(TEMPLATES_UI_OPEN_MANAGE, s_tpWHeard[2].code);
    EXPECT_EQ((std::vector<uint32_t>{1}), s_tpWHeard[2].words);
    EXPECT_EQ(TEMPLATES_UI_OPEN_SAVE, s_tpWHeard[3].code);
    // The last 0 says that no record comes along, so the save window has to get the build from the
    // agent.
    EXPECT_EQ((std::vector<uint32_t>{1, TP_W_HERO, 0}), s_tpWHeard[3].words);
}

TEST_F(TemplatesMenuTest, CodeEntryOfATargetShowsItsBuild) {
    auto& w = FakeTemplatesWorld();
    const tpwvectors::TemplateVector& v = FirstOf(0);
    const AccountTemplateDataSkill build = SkillOf(v);
    w.agents[TP_W_HERO].primary = build.profPrimary;
    w.agents[TP_W_HERO].secondary = build.profSecondary;
    // The hero gets exactly the build of the vector: professions, attributes with their values and
    // all eight skills. The code the window makes from the agent must then decode to the vector's
    // own words.
    for (uint32_t i = 0; i < build.attribCount; ++i)
        w.agents[TP_W_HERO].attribs.emplace_back(build.attrib[i], build.attribValue[i]);
    for (uint32_t slot = 0; slot < 8; ++slot)
        w.agents[TP_W_HERO].bar[slot] = build.skill[slot];
    const uint32_t menu = MakeMenu(0, TP_W_HERO);
    Choose(menu, TEMPLATES_MENU_ENTRY_CODE);
    const uint32_t window = Placed(Dialog(TEMPLATES_DIALOG_CODE_SKILL));
    ASSERT_TRUE(window);
    EXPECT_TRUE(Child(Child(window, TEMPLATES_CODE_CHILD_SUMMARY), TEMPLATES_SUMMARY_CHILD_SKILLS));
    const std::wstring code = EditOf(Child(window, TEMPLATES_CODE_CHILD_CODE));
    // Here the window made the code itself from the hero's state; no code was passed in. That
    // makes it a check of the whole way from agent to code.
    ForDecoder("menu_code_hero", 0, Narrow(code), v.words, 35);
    // Chosen again: the code window is made anew.
    Choose(menu, TEMPLATES_MENU_ENTRY_CODE);
    EXPECT_TRUE(Dialog(TEMPLATES_DIALOG_CODE_SKILL));
}

}  // namespace
