// The account name page and the hero, item and skill unlock pages on a real
// game connection against the test server (tools/peers/gcpeer.py, scripts
// 92 and 97 of tools/peers/unlockscripts.py): the server opens the page's
// service, decodes each request (messages 57, 75 and 76) field by field and
// answers it, or sends the hostile answers the pages must survive.
// CTest's game_ui_game_vendor_live runs it with the vendor window's live
// tests.
#include <cwchar>
#include <string>
#include <vector>

#include "engine/controls/ctledit.h"
#include "engine/controls/ctllist.h"
#include "engine/controls/ctlpage.h"
#include "game/account/accountcli_int.h"
#include "game/char/charagent.h"
#include "game/char/charcli.h"
#include "game/char/charcli_int.h"
#include "game/char/charmsg_int.h"
#include "game/comm/comm.h"
#include "game/comm/comm_int.h"
#include "game/const/constchar.h"
#include "game/const/constskill.h"
#include "game/item/itemcli.h"
#include "game/item/itemmsg.h"
#include "game/mission/missioncli_int.h"
#include "game/net/cli/gcgamelive_test.h"
#include "game/ui/game/controls/gmctlsklist.h"
#include "game/ui/game/vendor/vendor_int.h"
#include "game/ui/uiroot_fixture_test.h"
#include "testsupport/charagentsim.h"
#include "testsupport/missionseam.h"

namespace {

constexpr uint32_t VNU_SCRIPT = 92, VNU_HOSTILE_SCRIPT = 97;
// As tools/peers/unlockscripts.py names them.
constexpr uint32_t VNU_MAP = 0x4D4150, VNU_DONE = 0x444F4E45;
constexpr uint32_t VNU_PLAYER = 3, VNU_AGENT = 10;
constexpr uint32_t VNU_POINTS = 5000;
constexpr uint32_t VNU_COMPONENT = 801, VNU_COMPONENT_OTHER = 802, VNU_ODD_TARGET = 804;
constexpr uint32_t VNU_ITEM_TYPE = 27;
constexpr uint32_t VNU_CHAT_CHANNEL = 10;

std::vector<std::pair<uint32_t, std::wstring>> s_vnuLines;
uint32_t s_vnuView;

const CharEnvHooks VNU_ENV = {
    [](uint32_t msgId, const void* payload, unsigned bytes, uintptr_t value) {
        FrameBroadcastMessage(msgId, bytes ? const_cast<void*>(payload) : reinterpret_cast<void*>(value), nullptr);
    },
    []() { return vhtest::CharAgentSimFake::Current()->now; },
};

const CommServices VNU_COMM_HOOKS = [] {
    CommServices services = {};
    services.broadcast = [](uint32_t msgId, void* param) {
        if (msgId == COMM_MSG_LINE) {
            const auto* line = static_cast<const CommChatLine*>(param);
            s_vnuLines.push_back({line->channel, line->text ? line->text : L""});
        }
    };
    return services;
}();

// Stands for the game view: opens the vendor window on each offer.
int VnuViewProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == CHAR_MSG_DIALOG) {
        GmViewOpenVendor(hdr->frameId, static_cast<const VendorTabDesc*>(param));
        return 0;
    }
    return FrameDefProc(hdr, param, out);
}

// A hero of the table the server's points pay for, and a skill of the table
// without a linked skill (its request carries its own id).
uint32_t VnuHero() {
    for (uint32_t id = 1; id < CONST_HEROES; ++id)
        if (ConstHeroGet(id)->heroId == id && ConstHeroGet(id)->value && ConstHeroGet(id)->value <= VNU_POINTS)
            return id;
    return 0;
}

uint32_t VnuSkill() {
    for (uint32_t id = 1; id < CONST_SKILLS; ++id) {
        const SkillData* row = ConstSkillGet(id);
        if (row && row->altSkill >= CONST_SKILLS && !(row->flags & 0x4))
            return id;
    }
    return 0;
}

std::wstring VnuCoded(uint32_t text) {
    TArray<wchar_t> coded;
    CtlTextGetCodedText(text, &coded);
    return coded.Count() ? coded.Ptr() : L"";
}

void VnuClick(uint32_t button) {
    FrameSendMessage(button, CTL_BTN_MSG_CLICK, nullptr, nullptr);
}

class VnUnlockLiveTest : public gctest::GameLiveTest, protected UiRootFrames {
protected:
    // The account's messages too, which an earlier suite's unregistering
    // of the game protocol may have taken away.
    static void SetUpTestSuite() {
        GameLiveTest::SetUpTestSuite();
        IAccountRegister();
    }
    static void TearDownTestSuite() {
        GcGameUnregister();
        ICharMsgRegister();
        IItemMsgRegister();
        IAccountRegister();
    }
    const char* CtestName() const override { return "game_ui_game_vendor_live"; }
    void SetUpClient() override {
        StartFrames();
        s_vnuLines.clear();
        CommSetTestHooks(&VNU_COMM_HOOKS);
        s_vnuView = FrameCreate(0, 0, 40, VnuViewProc, nullptr, nullptr);
        FrameRegisterBroadcast(s_vnuView, CHAR_MSG_DIALOG);
    }
    void TearDownClient() override {
        delete m_player;
        m_player = nullptr;
        CommSetTestHooks(nullptr);
        ItemCliReset();
        CharCliContextReset();
        StopFrames(m_context->Get());
        ForgetHooks();
    }
    // Plays the script for a page's service; true once the map entry and the
    // offer came and the page is open.
    bool Enter(uint32_t script, uint32_t service, uint32_t id) {
        CharCliSetEnvHooks(&VNU_ENV);
        MissionSeamReset();
        MissionSeamGet()->map = MISSION_CLI_MAP_GAME;
        MissionSeamApply();
        IMissionCliGetContext()->playerId = VNU_PLAYER;
        Play(script, service, id);
        if (!WaitFor([&] { return Answered(VNU_MAP); }) || Find(GC_CODE_GAME_CLOSED))
            return false;
        // The controlled character the server named, so that requests go out.
        CharCliContext* context = ICharCliGetContext();
        context->playerId = VNU_PLAYER;
        context->playerTeamToken = 2;
        vhtest::CharAgentSimFake::Current()->agents[VNU_AGENT].teamToken = 2;
        m_player = new CharCliChar(VNU_AGENT, CHAR_CLASS_PLAYER_BASE + VNU_PLAYER);
        m_player->OnNotify(CharCliCharNotify{CHAR_NOTIFY_CREATE, VNU_AGENT, 0});
        m_window = FrameGetChild(s_vnuView, VENDOR_WINDOW_CODE);
        m_page = m_window ? CtlPageGetPageFrame(FrameGetChild(m_window, VENDOR_CHILD_PAGES), 0) : 0;
        if (m_page)
            FrameLayoutPass();
        return m_page != 0;
    }
    uint32_t Child(uint32_t code) const { return FrameGetChild(m_page, code); }
    // The server's verdicts on the client's messages of an id.
    std::vector<std::string> Checked(uint32_t msgId) {
        std::vector<std::string> out;
        for (const Answer& a : Answers())
            if (a.a == msgId)
                out.push_back(a.text);
        return out;
    }
    void Finish() {
        EXPECT_TRUE(WaitFor([&] { return Answered(VNU_DONE); }));
        EXPECT_EQ(Find(GC_CODE_GAME_CLOSED), nullptr);
        MissionSeamReset();
    }

    vhtest::CharAgentSimFake m_sim;
    CharCliChar* m_player = nullptr;
    uint32_t m_window = 0, m_page = 0;
};

// The playing character's name, confirmed by typing it, goes out as message
// 76 {0, name}; the server's success prints it in chat channel 10 and closes
// the window.
TEST_F(VnUnlockLiveTest, AccountNameIsSentAndItsSuccessPrinted) {
    const auto failure = vhtest::CatchAssertion([&] {
        ASSERT_TRUE(Enter(VNU_SCRIPT, CHAR_TRANSACTION_ACCT_NAME_SET, 0));
        ASSERT_TRUE(FrameHasClass(m_page, VnAcctNameSetProc));
        const uint32_t list = Child(VN_ACCT_NAME_CHILD_LIST);
        TArray<uint32_t> rows;
        CtlFrameListGetItems(CtlViewGetPage(list), &rows, true);
        ASSERT_EQ(rows.Count(), 1u) << "no summaries: the playing character alone";
        wchar_t name[VN_ACCT_NAME_CHARS + 1] = {};
        FrameSendMessage(rows[0], VN_ACCT_NAME_ROW_MSG_GET_NAME, nullptr, name);
        EXPECT_EQ(std::wstring(name), L"Aldric Vane");
        CtlFrameListSelectItem(list, FrameGetCode(rows[0]));
        VnuClick(Child(VN_ACCT_NAME_CHILD_CHOOSE));
        const uint32_t box = Child(VN_ACCT_NAME_CHILD_CONFIRM);
        ASSERT_TRUE(box);
        const uint32_t edit = FrameGetChild(box, VN_ACCT_NAME_BOX_CHILD_EDIT);
        FrameSendMessage(edit, CTL_EDIT_MSG_SET_TEXT, const_cast<wchar_t*>(L"Aldric Vane"), nullptr);
        FrameNotifyParent(edit, CTL_EDIT_NOTIFY_CHANGED, nullptr, nullptr);
        VnuClick(FrameGetChild(box, VN_ACCT_NAME_BOX_CHILD_CHOOSE));
        Finish();
    });
    EXPECT_FALSE(failure) << failure->expression << " at " << failure->path << ":" << failure->line;
    EXPECT_EQ(Checked(76), std::vector<std::string>{"OK"});
    ASSERT_EQ(s_vnuLines.size(), 1u);
    EXPECT_EQ(s_vnuLines[0].first, VNU_CHAT_CHANNEL);
    TextWordArray expected;
    TextBufferEncode(&expected, 58769, {{TEXT_PARAM_STR1, L"Aldric Vane"}});
    EXPECT_EQ(s_vnuLines[0].second, std::wstring(expected.Ptr()));
    EXPECT_FALSE(FrameIsValid(m_page)) << "the success closes the page";
}

// The server's offer lists the hero; its unlock goes out as hero |
// 0x0E000000 and the success greys its row.
TEST_F(VnUnlockLiveTest, HeroUnlockIsSentAndItsRowGreyed) {
    const uint32_t hero = VnuHero();
    ASSERT_TRUE(hero) << "a hero of the table costs at most the server's points";
    const auto failure = vhtest::CatchAssertion([&] {
        ASSERT_TRUE(Enter(VNU_SCRIPT, VENDOR_SERVICE_UNLOCK_HERO, hero));
        ASSERT_TRUE(FrameHasClass(m_page, VnUnlockHeroPageProc));
        const uint32_t view = FrameGetChild(Child(VN_UNLOCK_HERO_CHILD_LIST), 1);
        const uint32_t row = CtlFrameListGetItemFrameId(view, hero);
        ASSERT_TRUE(row);
        CtlFrameListSelectItem(view, hero);
        const uint32_t unlock = Child(VN_UNLOCK_HERO_CHILD_UNLOCK);
        ASSERT_TRUE(FrameIsEnabled(unlock)) << "the server's points pay for the hero";
        VnuClick(unlock);
        VnuClick(unlock);  // a second unlock waits for the answer
        Finish();
        EXPECT_EQ(CtlFrameListGetItemFrameId(view, hero), row) << "the row is kept";
        EXPECT_EQ(VnuCoded(FrameGetChild(row, 2)), std::wstring(TextEncodeId(1076)));
        EXPECT_FALSE(FrameIsEnabled(unlock));
    });
    EXPECT_FALSE(failure) << failure->expression << " at " << failure->path << ":" << failure->line;
    EXPECT_EQ(Checked(57), std::vector<std::string>{"OK"});
}

// Item type 27's list request, the server's components in the group
// without a header, and the unlock of one as message 75.
TEST_F(VnUnlockLiveTest, ItemUnlockListAndUnlockAreSent) {
    const auto failure = vhtest::CatchAssertion([&] {
        ASSERT_TRUE(Enter(VNU_SCRIPT, CHAR_TRANSACTION_UNLOCK_ITEM, 0));
        ASSERT_TRUE(FrameHasClass(m_page, VnUnlockItemPageProc));
        uint32_t button = 0;
        for (uint32_t i = 0; i < VN_UNLOCK_ITEM_BUTTONS && !button; ++i) {
            const uint32_t b = Child(VN_UNLOCK_ITEM_CHILD_FIRST_BUTTON + i);
            uint32_t type = ~0u;
            FrameSendMessage(b, VN_FILTER_MSG_GET_VALUE, nullptr, &type);
            if (type == VNU_ITEM_TYPE)
                button = b;
        }
        ASSERT_TRUE(button);
        VnuClick(button);
        const uint32_t list = Child(VN_UNLOCK_ITEM_CHILD_LIST);
        ASSERT_TRUE(WaitFor([&] { return CtlFrameListGetItemFrameId(list, 0) != 0; }));
        const uint32_t rows = FrameGetChild(CtlFrameListGetItemFrameId(list, 0), 1);
        TArray<uint32_t> items;
        CtlFrameListGetItems(rows, &items, true);
        std::vector<uint32_t> codes;
        for (uint32_t i = 0; i < items.Count(); ++i)
            codes.push_back(FrameGetCode(items[i]));
        EXPECT_EQ(codes, (std::vector<uint32_t>{VNU_COMPONENT, VNU_COMPONENT_OTHER}));
        CtlFrameListSelectItem(rows, VNU_COMPONENT);
        const uint32_t unlock = Child(VN_UNLOCK_ITEM_CHILD_UNLOCK);
        ASSERT_TRUE(FrameIsEnabled(unlock));
        VnuClick(unlock);
        VnuClick(unlock);
        Finish();
        EXPECT_TRUE(FrameIsEnabled(unlock)) << "the answer frees the button";
    });
    EXPECT_FALSE(failure) << failure->expression << " at " << failure->path << ":" << failure->line;
    EXPECT_EQ(Checked(57), std::vector<std::string>{"OK"});
    EXPECT_EQ(Checked(75), std::vector<std::string>{"OK"});
}

// Profession 2's list request, the server's lists, the unlock of the skill
// as skill | 0x10000000, and the account's unlock of it (0x100000C1)
// listing it again as unlocked.
TEST_F(VnUnlockLiveTest, SkillUnlockListAndUnlockAreSent) {
    const uint32_t skill = VnuSkill();
    ASSERT_TRUE(skill);
    const auto failure = vhtest::CatchAssertion([&] {
        ASSERT_TRUE(Enter(VNU_SCRIPT, CHAR_TRANSACTION_UNLOCK_SKILL, skill));
        ASSERT_TRUE(FrameHasClass(m_page, VnUnlockSkillPageProc));
        VnuClick(Child(VN_UNLOCK_SKILL_CHILD_FIRST_BUTTON + 1));  // profession 2
        const uint32_t list = Child(VN_UNLOCK_SKILL_CHILD_LIST);
        ASSERT_TRUE(WaitFor([&] {
            uint32_t copies = 0;
            FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_COPY_COUNT, reinterpret_cast<void*>((uintptr_t)skill), &copies);
            return copies != 0;
        }));
        FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_SELECT_SKILL, reinterpret_cast<void*>((uintptr_t)skill), nullptr);
        const uint32_t unlock = Child(VN_UNLOCK_SKILL_CHILD_UNLOCK);
        ASSERT_TRUE(FrameIsEnabled(unlock));
        VnuClick(unlock);
        VnuClick(unlock);
        Finish();
        // The account's unlock lists the skill again as unlocked, still
        // selected: no cost, nothing more to unlock.
        SkillListEntry selection = {};
        FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_GET_SELECTION, nullptr, &selection);
        EXPECT_EQ(selection.skillId, skill);
        EXPECT_EQ(selection.flags, 5u);
        EXPECT_FALSE(FrameIsShown(Child(VN_UNLOCK_SKILL_CHILD_COST)));
        EXPECT_FALSE(FrameIsEnabled(unlock));
    });
    EXPECT_FALSE(failure) << failure->expression << " at " << failure->path << ":" << failure->line;
    EXPECT_EQ(Checked(57), (std::vector<std::string>{"OK", "OK"}));
}

// The hostile answers (script 97): heroes, items and skills the client's
// tables do not know are left out, and answers of other services or unknown
// reasons are survived; nothing reaches an assertion.
TEST_F(VnUnlockLiveTest, HostileHeroOffersAreLeftOut) {
    const uint32_t hero = VnuHero();
    ASSERT_TRUE(hero);
    const auto failure = vhtest::CatchAssertion([&] {
        ASSERT_TRUE(Enter(VNU_HOSTILE_SCRIPT, VENDOR_SERVICE_UNLOCK_HERO, hero));
        Finish();
        const uint32_t view = FrameGetChild(Child(VN_UNLOCK_HERO_CHILD_LIST), 1);
        TArray<uint32_t> rows;
        CtlFrameListGetItems(view, &rows, true);
        EXPECT_EQ(rows.Count(), 1u);
        EXPECT_TRUE(CtlFrameListGetItemFrameId(view, hero));
        for (uint32_t unknown : {0xFFFFu, 0x7FFFu, 0u})
            EXPECT_FALSE(CtlFrameListGetItemFrameId(view, unknown)) << unknown;
        EXPECT_EQ(IVnUnlockHeroSetWords(m_page), 0u) << "the unknown hero flagged unlocked allocates nothing";
    });
    EXPECT_FALSE(failure) << failure->expression << " at " << failure->path << ":" << failure->line;
}

TEST_F(VnUnlockLiveTest, HostileItemListIsFiltered) {
    const auto failure = vhtest::CatchAssertion([&] {
        ASSERT_TRUE(Enter(VNU_HOSTILE_SCRIPT, CHAR_TRANSACTION_UNLOCK_ITEM, 0));
        uint32_t button = 0;
        for (uint32_t i = 0; i < VN_UNLOCK_ITEM_BUTTONS && !button; ++i) {
            const uint32_t b = Child(VN_UNLOCK_ITEM_CHILD_FIRST_BUTTON + i);
            uint32_t type = ~0u;
            FrameSendMessage(b, VN_FILTER_MSG_GET_VALUE, nullptr, &type);
            if (type == VNU_ITEM_TYPE)
                button = b;
        }
        ASSERT_TRUE(button);
        VnuClick(button);
        Finish();
        const uint32_t list = Child(VN_UNLOCK_ITEM_CHILD_LIST);
        const uint32_t rows = FrameGetChild(CtlFrameListGetItemFrameId(list, 0), 1);
        TArray<uint32_t> items;
        CtlFrameListGetItems(rows, &items, true);
        std::vector<uint32_t> codes;
        for (uint32_t i = 0; i < items.Count(); ++i)
            codes.push_back(FrameGetCode(items[i]));
        // Only components are listed; the one of an unlisted target type
        // shows no cost and cannot be unlocked.
        EXPECT_EQ(codes, (std::vector<uint32_t>{VNU_ODD_TARGET, VNU_COMPONENT}));
        CtlFrameListSelectItem(rows, VNU_ODD_TARGET);
        EXPECT_FALSE(FrameIsShown(Child(VN_UNLOCK_ITEM_CHILD_COST)));
        EXPECT_FALSE(FrameIsEnabled(Child(VN_UNLOCK_ITEM_CHILD_UNLOCK)));
    });
    EXPECT_FALSE(failure) << failure->expression << " at " << failure->path << ":" << failure->line;
}

TEST_F(VnUnlockLiveTest, HostileSkillListsAreFiltered) {
    const uint32_t skill = VnuSkill();
    ASSERT_TRUE(skill);
    const auto failure = vhtest::CatchAssertion([&] {
        ASSERT_TRUE(Enter(VNU_HOSTILE_SCRIPT, CHAR_TRANSACTION_UNLOCK_SKILL, skill));
        VnuClick(Child(VN_UNLOCK_SKILL_CHILD_FIRST_BUTTON + 1));
        Finish();
        const uint32_t list = Child(VN_UNLOCK_SKILL_CHILD_LIST);
        // The known skill alone was listed: once it is removed the list is
        // empty.
        uint32_t copies = 0, empty = 0;
        FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_COPY_COUNT, reinterpret_cast<void*>((uintptr_t)skill), &copies);
        EXPECT_EQ(copies, 1u);
        FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_REMOVE, reinterpret_cast<void*>((uintptr_t)skill), nullptr);
        FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_IS_EMPTY, nullptr, &empty);
        EXPECT_EQ(empty, 1u);
    });
    EXPECT_FALSE(failure) << failure->expression << " at " << failure->path << ":" << failure->line;
}

TEST_F(VnUnlockLiveTest, HostileAccountNameAnswersAreSurvived) {
    const auto failure = vhtest::CatchAssertion([&] {
        ASSERT_TRUE(Enter(VNU_HOSTILE_SCRIPT, CHAR_TRANSACTION_ACCT_NAME_SET, 0));
        Finish();
        // Nothing was out: neither answer prints or closes anything.
        EXPECT_TRUE(FrameIsValid(m_page));
        EXPECT_TRUE(FrameIsEnabled(Child(VN_ACCT_NAME_CHILD_CHOOSE)));
    });
    EXPECT_FALSE(failure) << failure->expression << " at " << failure->path << ":" << failure->line;
    EXPECT_TRUE(s_vnuLines.empty());
}

}  // namespace
