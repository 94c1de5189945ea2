// The chat log drawn through the real Direct3D 9 back end: each line's text
// shows its comm type's colour inside the line's computed rectangle, read
// from the screen under the window after Present, and no line colour shows
// outside the log.
#include <string>
#include <vector>

#include "engine/controls/ctl.h"
#include "engine/controls/ctllist.h"
#include "engine/frame/frame_int.h"
#include "engine/text/text.h"
#include "game/comm/comm.h"
#include "game/ui/game/chat/gmchat.h"
#include "game/ui/game/chat/gmchatlogwnd.h"
#include "game/ui/game/chat/gmchatwnd.h"
#include "testsupport/archivefixture.h"
#include "testsupport/ctlscreen.h"
#include "testsupport/vh_test.h"
#include "tools/content/artpack/artpack.h"

#ifndef VH_UI_ART_DIR
#error "VH_UI_ART_DIR names the folder of the placeholder art"
#endif

namespace {

using vhtest::CtlScreen;

// Opaque black background. A line colour within the matching tolerance of black would be found
// where nothing was drawn, so the checks need colours well away from it.
constexpr uint32_t CHAT_DX9_CLEAR = 0xff000000;

// Builds two leading code words, the literal text and the terminator, so L"hi" gives five
// characters. The result owns its buffer and must outlive any CodedString pointer taken from it.
std::wstring ChatDx9Coded(const std::wstring& literal) {
    return std::wstring{(wchar_t)WORD_VALUE_BASE, (wchar_t)CONCAT_LITERAL} + literal + (wchar_t)TERM_INTERMEDIATE;
}

// An empty coded text.
const wchar_t s_chatDx9Empty[] = {(wchar_t)WORD_VALUE_BASE, (wchar_t)CONCAT_LITERAL, (wchar_t)TERM_INTERMEDIATE, 0};

// The initialisers are positional, so their order must follow the fields of GmChatLogWorld.
// Nothing is filtered and a line's coded text is returned as it came, so what is drawn depends
// only on the broadcast lines.
const GmChatLogWorld s_chatDx9LogWorld = {
    [](uint32_t*, uint32_t* type, uint64_t* time) -> const CodedString* {
        *type = COMM_TYPES;
        *time = 0;
        // Null ends the walk at the first call, so the log has no stored lines to restore and
        // holds just those the test broadcasts.
        return nullptr;
    },
    [](uint32_t) { return false; },
    [](std::wstring*) {},
    [](const wchar_t*) { return -1; },
    [](const wchar_t*) { return 0u; },
    [](uint32_t) {},
    [](const CodedString* coded, uint32_t, uint64_t) { return coded; },
    [](const void*) -> const CodedString* { return nullptr; },
    [](const void*) -> const CodedString* { return nullptr; },
    [](const void*) -> const CodedString* { return nullptr; },
    [](uint32_t) { return static_cast<const CodedString*>(s_chatDx9Empty); },
    [] { return uint64_t{0}; },
    [] { return 0u; },
    [](bool) {},
    [](uint32_t, bool) {},
    [](uint32_t) { return static_cast<const CodedString*>(s_chatDx9Empty); },
    [] { return false; },
};

// Inside the rectangle (frame units, y up), some pixel of the colour.
bool ChatDx9Shows(const std::vector<uint32_t>& picture, const FrameRect& r, uint32_t rgb) {
    // The scan leaves out the rectangle's border: y0 = 0 and y1 = 10 test rows 1 to 9. A rectangle
    // too thin to have an inside gives false.
    for (int y = (int)r.y0 + 1; y < (int)r.y1; ++y) {
        for (int x = (int)r.x0 + 1; x < (int)r.x1 && x < (int)CtlScreen::W; ++x) {
            if (vhtest::NearRgb(vhtest::ScreenPixel(picture, x, y), rgb, 12))
                return true;
        }
    }
    return false;
}

// The cross-check between lines works only while the colours of the three comm types differ by
// more than the matching tolerance.
TEST(ChatLogDx9Test, LinesShowTheirColoursInTheirRectangles) {
    vhtest::DefaultArchiveEnvironment archive(L"vh_chatlog_dx9_archive");
    archive.SetUp();
    uint32_t failed = 0;
    ASSERT_GT(ArtPackFolder(nullptr, VH_UI_ART_DIR, &failed), 40u);
    ASSERT_EQ(failed, 0u);
    CtlScreen screen;
    ASSERT_TRUE(screen.Start(true));
    uint32_t log = 0;
    // Engine calls run inside CatchAssertion so that a failed engine assertion is reported with
    // its expression and place.
    const auto made = vhtest::CatchAssertion([&] { log = FrameCreate(0, 0, 4, ChatLogProc, nullptr, nullptr); });
    ASSERT_FALSE(made) << made->expression << " at " << made->path << ":" << made->line;
    // The log ends at y = 120; the last check begins above that, at 125.
    FrameSetRect(log, {0, 0}, {(float)CtlScreen::W, 120});
    // Index i ties types[i] to items[i] and rects[i], so the broadcast order must match the list's
    // order.
    const uint32_t types[] = {13, 10, 2};
    std::vector<std::wstring> texts;
    // Each record points into its string, and growth of the vector could move the strings, so room
    // for all three is reserved first.
    texts.reserve(3);
    for (uint32_t type : types) {
        texts.push_back(ChatDx9Coded(L"<quote>MMMMMMMMMMMM"));
        CommChatLine line = {type, texts.back().c_str()};
        const auto added = vhtest::CatchAssertion([&] { FrameBroadcastMessage(COMM_MSG_LINE, &line, nullptr); });
        ASSERT_FALSE(added) << added->expression << " at " << added->path << ":" << added->line;
    }
    // Rectangles are read from the frames' geometry below, so layout has to run first.
    const auto laid = vhtest::CatchAssertion([&] { FrameLayoutPass(); });
    ASSERT_FALSE(laid) << laid->expression << " at " << laid->path << ":" << laid->line;
    TArray<uint32_t> items;
    CtlFrameListGetItems(CtlViewGetPage(FrameGetChild(log, CHAT_LOG_CHILD_VIEW)), &items, true);
    ASSERT_EQ(items.Count(), 3u);

    std::vector<FrameRect> rects;
    // Rectangles are gathered afresh for each picture, so they belong to the last one examined. A
    // false return can leave rects shorter than items.
    const auto shows = [&](const std::vector<uint32_t>& picture) {
        rects.clear();
        for (unsigned i = 0; i < items.Count(); ++i) {
            const FrameRect r = FrameFromId(items[i])->geometry.frameRect;
            rects.push_back(r);
            if (!ChatDx9Shows(picture, r, GmChatGetMessageColor(types[i])))
                return false;
        }
        return true;
    };
    std::vector<uint32_t> shown;
    const auto failure = vhtest::CatchAssertion([&] { shown = screen.DrawUntilShown(CHAT_DX9_CLEAR, shows); });
    ASSERT_FALSE(failure) << failure->expression << " at " << failure->path << ":" << failure->line;
    ASSERT_FALSE(shown.empty());
    for (unsigned i = 0; i < items.Count(); ++i) {
        EXPECT_TRUE(ChatDx9Shows(shown, rects[i], GmChatGetMessageColor(types[i]))) << "line " << i;
        // A line's colour stays out of the other lines' rectangles.
        for (unsigned j = 0; j < items.Count(); ++j) {
            // Three lines give six ordered pairs; a line is not compared with itself.
            if (j != i) {
                EXPECT_FALSE(ChatDx9Shows(shown, rects[j], GmChatGetMessageColor(types[i]))) << i << " in " << j;
            }
        }
    }
    // Above the log nothing is drawn.
    EXPECT_FALSE(ChatDx9Shows(shown, {0, 125, (float)CtlScreen::W, (float)CtlScreen::H - 1},
                              GmChatGetMessageColor(types[0])));
    // Teardown reverses the setup: the log goes before the screen it is drawn on, and the archive
    // goes last.
    FrameDestroy(log);
    screen.Stop();
    archive.TearDown();
}

}  // namespace

// Supplies this program's definition of the function; the table is static, so the reference stays
// valid throughout.
const GmChatLogWorld& GmChatLogGameWorld() {
    return s_chatDx9LogWorld;
}

// The window itself is not made here.
const GmChatWorld& GmChatGameWorld() {
    // Value-initialised, so any function pointers in it are null and must not be called.
    static const GmChatWorld none = {};
    return none;
}

// Each flag reads as 0 whatever its id, so saved settings cannot change the picture.
uint32_t PrefGetFlag(uint32_t) {
    return 0;
}
