// The book reader on a real game connection against the test server
// (tools/peers/gcpeer.py, script 243 of tools/peers/bookscripts.py), which
// sends book items with their book and page mask, a page item and a page's
// texts, asks to open a book, decodes the reader's book actions field by
// field, then sends open requests of items that are no book to show, ends
// the reading and opens a book whose page mask has every bit. CTest's
// game_ui_game_book_live runs it through tools/peers/withpeers.py, which
// passes the server's port as VH_PEER_GC.
#include <string>
#include <utility>
#include <vector>

#include "game/char/charcli.h"
#include "game/char/charcli_int.h"
#include "game/char/charmsg_int.h"
#include "game/item/itemcli.h"
#include "game/item/itemmsg.h"
#include "game/mission/missioncli_int.h"
#include "game/net/cli/gcgamelive_test.h"
#include "game/ui/game/book/book.h"
#include "game/ui/game/book/book_int.h"
#include "game/ui/uiroot_fixture_test.h"
#include "testsupport/charagentsim.h"
#include "testsupport/missionseam.h"

namespace {

::testing::Environment* const s_bookLiveArchive =
    ::testing::AddGlobalTestEnvironment(new vhtest::DefaultArchiveEnvironment(L"vh_booklive_archive"));

constexpr uint32_t BOOK_LIVE_SCRIPT = 243;
// As tools/peers/bookscripts.py names them.
constexpr uint32_t BOOK_LIVE_MAP = 0x4D4150, BOOK_LIVE_DONE = 0x444F4E45;
constexpr uint32_t BOOK_LIVE_PLAYER = 3;
constexpr uint32_t BOOK_LIVE_BOOK = 70, BOOK_LIVE_ALL_PAGES = 92, BOOK_LIVE_PAGE_ITEM = 80;
constexpr uint32_t BOOK_LIVE_OPEN_SOUND = 4711, BOOK_LIVE_END_SOUND = 4712;

std::vector<uint32_t> s_bookLiveCharSounds;
uint32_t s_bookLiveView;
uint32_t s_bookLiveOpens;

// Stands for the game view: opens the reader on the item client's request.
int BookLiveViewProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == ITEM_UI_BOOK_OPEN && param) {
        ++s_bookLiveOpens;
        BookOpenInGameView(hdr->frameId, static_cast<const uint32_t*>(param));
        return 1;
    }
    return FrameDefProc(hdr, param, out);
}

class BookLiveTest : public gctest::GameLiveTest, protected UiRootFrames {
protected:
    static void TearDownTestSuite() {
        GcGameUnregister();
        ICharMsgRegister();
        IItemMsgRegister();
    }
    const char* CtestName() const override { return "game_ui_game_book_live"; }
    void SetUpClient() override {
        StartFrames();
        static const BookTestHooks hooks = {nullptr, [](uint32_t fileId, uint32_t) {
                                                s_bookLiveCharSounds.push_back(fileId);
                                            },
                                            nullptr, nullptr, nullptr};
        BookSetTestHooks(&hooks);
        s_bookLiveCharSounds.clear();
        s_bookLiveOpens = 0;
        s_bookLiveView = FrameCreate(0, 0, 40, BookLiveViewProc, nullptr, nullptr);
        FrameRegisterBroadcast(s_bookLiveView, ITEM_UI_BOOK_OPEN);
    }
    void TearDownClient() override {
        BookSetTestHooks(nullptr);
        ItemCliReset();
        CharCliContextReset();
        StopFrames(m_context->Get());
        ForgetHooks();
    }
    static uint32_t Reader() { return FrameGetChild(s_bookLiveView, BOOK_READER_CHILD_CODE); }
    void Read();
};

void BookLiveTest::Read() {
    ASSERT_EQ(Find(GC_CODE_GAME_CLOSED), nullptr);
    // The server's open request made the reader with the flipping book.
    ASSERT_TRUE(WaitFor([&] { return Reader() != 0; }));
    const uint32_t book = FrameGetChild(Reader(), BOOK_CHILD_FRAME);
    ASSERT_TRUE(book);
    EXPECT_TRUE(FrameHasClass(book, BookFlipProc));
    EXPECT_EQ(BookContextGet()->itemId, BOOK_LIVE_BOOK);
    EXPECT_EQ(BookContextGet()->bookDef.pageMask, 0x5u);
    EXPECT_EQ(s_bookLiveCharSounds, std::vector<uint32_t>{BOOK_LIVE_OPEN_SOUND});
    // Page 2's texts and the item that carries it.
    BookPageInfo info;
    BookGetPageInfo(2, &info);
    EXPECT_EQ(info.heldItem, BOOK_LIVE_PAGE_ITEM);
    ASSERT_TRUE(info.body);
    EXPECT_EQ(std::wstring(info.body), L"\x0100\x0003" L"Body\x0001");
    // Page 3's texts are no coded text: none.
    BookGetPageInfo(3, &info);
    EXPECT_EQ(info.title, nullptr);
    EXPECT_EQ(info.body, nullptr);

    // The book action, page 3 taken out, page 2 put in.
    FrameNotifyParent(book, BOOK_NOTIFY_ACTION, nullptr, nullptr);
    FrameNotifyParent(book, BOOK_NOTIFY_REMOVE_PAGE, reinterpret_cast<void*>(uintptr_t{3}), nullptr);
    FrameNotifyParent(book, BOOK_NOTIFY_INSERT_PAGE, reinterpret_cast<void*>(uintptr_t{2}), nullptr);

    // The hostile open requests, the end of the reading and the book with
    // every bit of its mask: nothing reaches an assertion.
    ASSERT_TRUE(WaitFor([&] { return Answered(BOOK_LIVE_DONE); }));
    ASSERT_EQ(Find(GC_CODE_GAME_CLOSED), nullptr);
    EXPECT_EQ(s_bookLiveOpens, 5u);
    EXPECT_EQ(s_bookLiveCharSounds, (std::vector<uint32_t>{BOOK_LIVE_OPEN_SOUND, BOOK_LIVE_END_SOUND}));
    ASSERT_TRUE(Reader());
    EXPECT_EQ(BookContextGet()->itemId, BOOK_LIVE_ALL_PAGES);
    EXPECT_EQ(BookContextGet()->bookDef.pageMask, 0x7u);
    EXPECT_TRUE(FrameHasClass(FrameGetChild(Reader(), BOOK_CHILD_FRAME), BookSlotDlgProc));

    std::vector<std::pair<uint32_t, std::string>> checked;
    for (const Answer& a : Answers()) {
        if (a.a != BOOK_LIVE_MAP && a.a != BOOK_LIVE_DONE)
            checked.push_back({a.a, a.text});
    }
    EXPECT_EQ(checked, (std::vector<std::pair<uint32_t, std::string>>{{99, "OK"}, {101, "OK"}, {100, "OK"}}));
}

TEST_F(BookLiveTest, TheServersBooksOpenAndTheReadersActionsReachIt) {
    vhtest::CharAgentSimFake sim;
    MissionSeamReset();
    MissionSeamGet()->map = MISSION_CLI_MAP_GAME;
    MissionSeamApply();
    IMissionCliGetContext()->playerId = BOOK_LIVE_PLAYER;

    const auto entry = vhtest::CatchAssertion([&] {
        Play(BOOK_LIVE_SCRIPT, 0, 0);
        EXPECT_TRUE(WaitFor([&] { return Answered(BOOK_LIVE_MAP); }));
    });
    ASSERT_FALSE(entry) << entry->expression << " at " << entry->path << ":" << entry->line;
    const auto failure = vhtest::CatchAssertion([&] { Read(); });
    EXPECT_FALSE(failure) << failure->expression << " at " << failure->path << ":" << failure->line;
    MissionSeamReset();
}

}  // namespace
