// The skill list control against the test server over the real game
// connection (tools/peers/gcpeer.py script 73, tools/peers/sklistctlscripts.py,
// on the character and party protocols' own rows): a test window owns two
// lists sorted by profession, one of the controlled character and one of
// its hero, as the deck builder makes them; the server raises the player's
// attribute and changes the professions of the player and of the hero step
// by step, and the character client's UI messages reach the lists as the
// frame system broadcasts them. CTest's game_ui_game_sklist_live runs it
// through tools/peers/withpeers.py, which passes the server's port as
// VH_PEER_GC.
#include <cstring>
#include <map>
#include <vector>

#include "base/rtl/prop.h"
#include "engine/controls/ctllist.h"
#include "engine/frame/frame_int.h"
#include "engine/text/text_int.h"
#include "game/char/charattrib.h"
#include "game/char/charcli.h"
#include "game/char/charcli_int.h"
#include "game/char/charhero.h"
#include "game/char/charmsg_int.h"
#include "game/char/charscore.h"
#include "game/const/constchar.h"
#include "game/const/constskill.h"
#include "game/mission/missioncli_int.h"
#include "game/net/cli/gcgamelive_test.h"
#include "game/param/param.h"
#include "game/party/partycli.h"
#include "game/party/partycli_int.h"
#include "game/pref/prapi.h"
#include "game/pref/prapi_int.h"
#include "game/ui/game/controls/gmctlsklist.h"
#include "game/ui/game/controls/gmctlsklistcontext.h"
#include "game/ui/game/controls/gmctlsklistgroup.h"
#include "testsupport/archivefixture.h"
#include "testsupport/charagentsim.h"
#include "testsupport/missionseam.h"
#include "testsupport/vh_test.h"

namespace {

constexpr uint32_t SCRIPT_SKILL_LIST_CONTROL = 73;
constexpr uint32_t STEP_ID = 0xFFFE;
constexpr uint32_t LAST_PART = 0x80000000;
// As tools/peers/sklistctlscripts.py names them.
constexpr uint32_t SLC_PLAYER = 3, SLC_AGENT = 10, SLC_HERO_AGENT = 12;
constexpr uint32_t SLC_PREF_TYPE_DECK = 1;

// The text system over one string file in memory (one empty record): the
// names the lists ask for are beyond it and come back empty.
const uint8_t s_slcStrings[6] = {6, 0, 0, 0, 16, 0};
const TextTestHooks s_slcTextHooks = {
    [](const wchar_t*) -> void* { return const_cast<uint8_t*>(s_slcStrings); },
    [](void*) { return true; },
    [](void*, unsigned* bytes) -> const void* {
        *bytes = sizeof(s_slcStrings);
        return s_slcStrings;
    },
    [](void*, const void*) {},
    [](void*) {},
    [](const wchar_t*) { return 0u; },
};

// The test window: it allows no drag and hears the selections.
int SlcWindowProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == FRAME_MSG_NOTIFY)
        return 1;
    return FrameDefProc(hdr, param, out);
}

// One generated skill of each profession 0..4.
std::map<uint32_t, uint32_t> SlcSkillsByProfession() {
    std::map<uint32_t, uint32_t> skills;
    for (uint32_t skill = 1; skill < CONST_SKILLS; ++skill) {
        const SkillData* row = ConstSkillGet(skill);
        if (row->nameText && row->profession <= 4 && !skills.count(row->profession))
            skills[row->profession] = skill;
    }
    return skills;
}

// The archive the lists' art and icons are looked up in (empty: they wait
// for their files), made in the program's default context.
vhtest::DefaultArchiveEnvironment s_slcArchive(L"vh_sklist_live_archive");

class SkillListControlLiveTest : public gctest::GameLiveTest {
protected:
    static void SetUpTestSuite() {
        GameLiveTest::SetUpTestSuite();
        s_slcArchive.SetUp();
    }
    static void TearDownTestSuite() {
        s_slcArchive.TearDown();
        GcGameUnregister();
        ICharMsgRegister();
        IPartyRegister();
    }
    const char* CtestName() const override { return "game_ui_game_sklist_live"; }
    void SetUpClient() override {
        ParamSetFlag(PARAM_FLAG_PREFRESETLOCAL, 1);
        PrefLoad();
        PartyCliContextDestroy(PropGet(PROP_SLOT_PARTY));
        PropSet(PROP_SLOT_PARTY, PartyCliContextCreate());
        MissionSeamReset();
        MissionSeamGet()->map = MISSION_CLI_MAP_GAME;
        MissionSeamApply();
        IMissionCliGetContext()->playerId = SLC_PLAYER;
        IFrameResetScreen(1024, 768);
        m_root = IFrameCreateRoot();
        FrameDefineFont(0, 0, 0, 0, {8, 16}, 0, nullptr, nullptr);
        TextSetTestHooks(&s_slcTextHooks);
        TextSetDownloadFunc(nullptr, 1024);
        const wchar_t* stringsPath = L"strings";
        TextSetLanguageFiles(0, 1, &stringsPath);
        SkillListContextReset();
    }
    void TearDownClient() override {
        SkillListContextReset();
        IFrameDestroy(m_root);
        IFrameRunTimers(0);
        IFrameRecycleIds();
        IFrameResetIds();
        CharCliContextReset();
        MissionSeamReset();
        IPrefReset();
        TextSetTestHooks(nullptr);
        ParamSetFlag(PARAM_FLAG_PREFRESETLOCAL, 0);
    }

    bool StepDone(uint32_t k) {
        for (const Answer& a : Answers())
            if (a.a == STEP_ID && a.b == (k | LAST_PART))
                return true;
        return Find(GC_CODE_GAME_CLOSED) != nullptr;
    }
    // Asks the server for step k, waits for its end and broadcasts the
    // character client's attribute and profession messages of the step to
    // the frames, as the client's UI messages reach them.
    void Step(uint32_t k) {
        if (k)
            PartyCliRequest173(k);
        EXPECT_TRUE(WaitFor([&] { return StepDone(k); })) << k;
        EXPECT_FALSE(Find(GC_CODE_GAME_CLOSED)) << k;
        for (; m_forwarded < m_sim.broadcasts.size(); ++m_forwarded) {
            vhtest::CharAgentSimFake::Broadcast post = m_sim.broadcasts[m_forwarded];
            if ((post.msgId == CHAR_MSG_ATTRIB_RECORD || post.msgId == CHAR_MSG_PROFESSION) && !post.words.empty())
                FrameBroadcastMessage(post.msgId, post.words.data(), nullptr);
        }
    }
    // Sort code of each profession's group in a list.
    static std::map<uint32_t, uint32_t> SortCodes(uint32_t list) {
        TArray<uint32_t> groups;
        CtlFrameListGetItems(GmCtlSkListGetGroupList(list), &groups, true);
        std::map<uint32_t, uint32_t> codes;
        for (unsigned i = 0; i < groups.Count(); ++i) {
            uint32_t code = 0xFFFFFFFF;
            FrameSendMessage(groups[i], GM_CTL_SKILL_LIST_GROUP_MSG_GET_SORT_CODE, nullptr, &code);
            codes[FrameGetCode(groups[i])] = code;
        }
        return codes;
    }
    static std::vector<uint32_t> GroupFrames(uint32_t list) {
        TArray<uint32_t> groups;
        CtlFrameListGetItems(GmCtlSkListGetGroupList(list), &groups, true);
        return std::vector<uint32_t>(groups.Ptr(), groups.Ptr() + groups.Count());
    }
    static uint32_t Selected(uint32_t list) {
        SkillListEntry entry = {0, 0};
        FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_GET_SELECTION, nullptr, &entry);
        return entry.skillId;
    }
    uint32_t MakeList(uint32_t window, uint32_t code, uint32_t agent, const std::map<uint32_t, uint32_t>& skills) {
        const uint32_t list = FrameCreate(window, 0, code, GmCtlSkListProc, nullptr, nullptr);
        FrameSetRect(list, {0, 0}, {400, 600});
        FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_SET_AGENT, reinterpret_cast<void*>(uintptr_t{agent}), nullptr);
        FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_SET_PREF_TYPE,
                         reinterpret_cast<void*>(uintptr_t{SLC_PREF_TYPE_DECK}), nullptr);
        for (const auto& [profession, skill] : skills) {
            SkillListEntry entry = {skill, 0};
            FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_ADD, &entry, nullptr);
        }
        return list;
    }

    // The test's steps; a broken contract comes back as the failure.
    void Run() {
        const std::map<uint32_t, uint32_t> skills = SlcSkillsByProfession();
        ASSERT_EQ(5u, skills.size()) << "a generated skill of each profession 0..4";
        uint32_t cursor = 0;
        const uint32_t attrib = ConstAttribFindByProfession(1, &cursor);
        ASSERT_LT(attrib, (uint32_t)CHAR_ATTRIBS);
        Play(SCRIPT_SKILL_LIST_CONTROL, attrib, 0);
        Step(0);
        ASSERT_EQ(SLC_AGENT, CharCliAgentGetControlled());
        ASSERT_NE(nullptr, CharCliHeroFind(SLC_HERO_AGENT));
        PrefSetValue(PREF_VALUE_SKILL_LIST_SORT_METHOD, SKILL_LIST_SORT_BY_PROFESSION);
        PrefSetFlag(GM_CTL_SKILL_LIST_PREF_FLAG_ATTRIBUTES, 1);

        const uint32_t window = FrameCreate(0, 0, 50, SlcWindowProc, nullptr, nullptr);
        FrameSetRect(window, {0, 0}, {800, 600});
        const uint32_t player = MakeList(window, 1, SLC_AGENT, skills);
        const uint32_t hero = MakeList(window, 2, SLC_HERO_AGENT, skills);
        using Codes = std::map<uint32_t, uint32_t>;
        EXPECT_EQ((Codes{{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 3}}), SortCodes(player)) << "professions 1 and 2";
        EXPECT_EQ((Codes{{0, 0}, {1, 3}, {2, 3}, {3, 1}, {4, 2}}), SortCodes(hero)) << "professions 3 and 4";
        FrameSendMessage(player, GM_CTL_SKILL_LIST_MSG_SELECT_SKILL, reinterpret_cast<void*>(uintptr_t{skills.at(2)}),
                         nullptr);
        ASSERT_EQ(skills.at(2), Selected(player));

        // The player's attribute: the player's list is built anew, the
        // hero's stays as it was.
        const std::vector<uint32_t> playerBefore = GroupFrames(player);
        const std::vector<uint32_t> heroBefore = GroupFrames(hero);
        Step(1);
        EXPECT_EQ(5, CharAttribGet(SLC_AGENT, attrib) ? CharAttribGet(SLC_AGENT, attrib)->baseValue : -1);
        EXPECT_NE(playerBefore, GroupFrames(player)) << "rebuilt";
        EXPECT_EQ(heroBefore, GroupFrames(hero));
        EXPECT_EQ(skills.at(2), Selected(player)) << "the selection stays";

        // The player's professions swap: its list regroups, the hero's not.
        Step(2);
        EXPECT_EQ((Codes{{0, 0}, {1, 2}, {2, 1}, {3, 3}, {4, 3}}), SortCodes(player));
        EXPECT_EQ((Codes{{0, 0}, {1, 3}, {2, 3}, {3, 1}, {4, 2}}), SortCodes(hero));
        EXPECT_EQ(skills.at(2), Selected(player));

        // The hero's professions change: its list follows.
        Step(3);
        EXPECT_EQ((Codes{{0, 0}, {1, 1}, {2, 3}, {3, 2}, {4, 3}}), SortCodes(hero));
        EXPECT_EQ((Codes{{0, 0}, {1, 2}, {2, 1}, {3, 3}, {4, 3}}), SortCodes(player));
        FrameDestroy(window);
    }

    vhtest::CharAgentSimFake m_sim;
    size_t m_forwarded = 0;
    Frame* m_root = nullptr;
};

TEST_F(SkillListControlLiveTest, AttributeAndProfessionChangesRefreshAndRegroup) {
    const auto failure = vhtest::CatchAssertion([&] { Run(); });
    ASSERT_FALSE(failure) << failure->expression << " at " << failure->path << ":" << failure->line;
}

}  // namespace
