// The template folder list drawn through Direct3D 9 with the placeholder
// art, over template files in a temporary folder: the rows' names, the
// selected row's highlight and the rows' icons stand at the rectangles the
// list's layout computes, read from the screen after the present.
#include <cstdio>
#include <string>
#include <vector>

#include "base/os/osfile.h"
#include "base/os/ospath.h"
#include "base/rtl/prop.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctllist.h"
#include "engine/frame/frame_int.h"
#include "game/account/accountcli_int.h"
#include "game/ui/game/templates/templates.h"
#include "testsupport/archivefixture.h"
#include "testsupport/ctlscreen.h"
#include "testsupport/faketemplatesworld.h"
#include "testsupport/ppmshot.h"
#include "testsupport/tempdir.h"
#include "testsupport/uiartcolour.h"
#include "testsupport/vh_test.h"
#include "tools/content/artpack/artpack.h"

#ifndef VH_UI_ART_DIR
#error "VH_UI_ART_DIR names the folder of the placeholder art"
#endif
#ifndef VH_TEMPLATES_SHOT_DIR
#error "VH_TEMPLATES_SHOT_DIR names the folder the picture goes to"
#endif

namespace {

using vhtest::CtlScreen;

constexpr uint32_t TP_LDX9_BLACK = 0xff000000;
// The rows' icons and the game's selection frames (selected; selected with
// the cursor over it) of the placeholder art.
constexpr uint32_t TP_LDX9_ICON_ART = 122721;
constexpr uint32_t TP_LDX9_SELECTED_ART = 122681;
constexpr uint32_t TP_LDX9_SELECTED_OVER_ART = 122683;
// The save window: its height, and the gap between the screen's top and the
// list's.
constexpr float TP_LDX9_SAVE_HEIGHT = 420.0f;
constexpr float TP_LDX9_SAVE_TOP_GAP = 4.0f;

std::wstring s_tpLDx9UserData;
void TpLDx9UserDataPath(wchar_t* path, unsigned chars) {
    wcsncpy(path, s_tpLDx9UserData.c_str(), chars - 1);
    path[chars - 1] = 0;
}
const AccountCliTestHooks TP_LDX9_ACCOUNT_HOOKS = {nullptr, nullptr, TpLDx9UserDataPath, nullptr};

FrameRect TpLDx9Rect(uint32_t frame) {
    return FrameFromId(frame)->geometry.frameRect;
}

// Pixels inside a rectangle that differ from the clear colour.
unsigned TpLDx9Lit(const std::vector<uint32_t>& picture, const FrameRect& r) {
    unsigned count = 0;
    for (int y = (int)r.y0 + 1; y < (int)r.y1; ++y) {
        for (int x = (int)r.x0 + 1; x < (int)r.x1; ++x) {
            if (!vhtest::NearRgb(vhtest::ScreenPixel(picture, x, y), TP_LDX9_BLACK, 24))
                ++count;
        }
    }
    return count;
}

class TemplatesListDx9Test : public ::testing::Test {
protected:
    void SetUp() override {
        m_archive.SetUp();
        uint32_t failed = 0;
        ASSERT_GT(ArtPackFolder(nullptr, VH_UI_ART_DIR, &failed), 40u);
        ASSERT_EQ(failed, 0u);
        vhtest::FakeTemplatesWorldReset();
        // The account client's state (the template store) in the program's
        // property context, which made none.
        if (!PropGet(PROP_SLOT_ACCOUNT)) {
            PropSet(PROP_SLOT_ACCOUNT, AccountCliContextCreate());
            m_ownAccount = true;
        }
        s_tpLDx9UserData = m_dir.Path();
        AccountCliSetTestHooks(&TP_LDX9_ACCOUNT_HOOKS);
        bool started = false;
        const auto failure = vhtest::CatchAssertion([&] { started = m_screen.Start(true); });
        ASSERT_FALSE(failure) << failure->expression << " at " << failure->path << ":" << failure->line;
        ASSERT_TRUE(started);
        m_dialog = m_screen.CreateDialog();
    }
    void TearDown() override {
        m_screen.Stop();
        AccountCliTemplateUnload(ACCOUNT_TEMPLATE_TYPE_SKILL);
        AccountCliTemplateUnload(ACCOUNT_TEMPLATE_TYPE_EQUIP);
        AccountCliSetTestHooks(nullptr);
        if (m_ownAccount) {
            AccountCliContextDestroy(PropGet(PROP_SLOT_ACCOUNT));
            PropSet(PROP_SLOT_ACCOUNT, nullptr);
        }
        vhtest::FakeTemplatesWorldReset();
        m_archive.TearDown();
    }

    void WriteSkill(const std::wstring& relative, uint32_t primary) {
        AccountTemplateDataSkill data = {};
        data.profPrimary = primary;
        std::wstring code;
        AccountTemplateEncodeSkill(data, &code);
        Write(ACCOUNT_TEMPLATE_TYPE_SKILL, relative, code);
    }
    void WriteEquip(const std::wstring& relative) {
        const AccountTemplateDataEquip data = {};
        std::wstring code;
        AccountTemplateEncodeEquip(data, &code);
        Write(ACCOUNT_TEMPLATE_TYPE_EQUIP, relative, code);
    }
    void Write(uint32_t type, const std::wstring& relative, const std::wstring& code) {
        const std::wstring path = m_dir.At(type == ACCOUNT_TEMPLATE_TYPE_SKILL ? L"Templates\\Skills"
                                                                                 : L"Templates\\Equipment") +
                                  L"\\" + relative + L".txt";
        for (size_t at = path.find(L'\\', m_dir.Path().size() + 1); at != std::wstring::npos;
             at = path.find(L'\\', at + 1))
            PathCreateDirectory(path.substr(0, at).c_str(), 0);
        ASSERT_FALSE(code.empty());
        const std::string text(code.begin(), code.end());
        ASSERT_EQ(OS_FILE_OK, OsWriteWholeFile(path.c_str(), text.data(), (uint32_t)text.size()));
    }
    static uint32_t FindTemplate(const wchar_t* name) {
        uint32_t id = 0;
        while (AccountCliTemplateNext(ACCOUNT_TEMPLATE_TYPE_SKILL, ACCOUNT_TEMPLATE_STORE_LOCAL, &id)) {
            if (!wcscmp(AccountCliTemplateGetName(id), name))
                return id;
        }
        id = 0;
        while (AccountCliTemplateNext(ACCOUNT_TEMPLATE_TYPE_EQUIP, ACCOUNT_TEMPLATE_STORE_LOCAL, &id)) {
            if (!wcscmp(AccountCliTemplateGetName(id), name))
                return id;
        }
        return 0;
    }

    // The rows of a list from the top.
    static std::vector<uint32_t> Rows(uint32_t list) {
        const uint32_t view = FrameGetChild(list, TEMPLATES_LIST_CHILD_VIEW);
        std::vector<uint32_t> rows;
        uint32_t item = 0, code = 0;
        CtlFrameListFindItem(view, CTL_FRAMELIST_REL_FIRST, 0, &item, &code);
        while (item) {
            rows.push_back(item);
            const uint32_t at = code;
            item = 0;
            CtlFrameListFindItem(view, CTL_FRAMELIST_REL_AFTER, at, &item, &code);
        }
        return rows;
    }

    // Draws until every row's name is on the screen and the picture holds
    // still, then checks the rows of a list showing a folder and the
    // templates Alpha and Beta, Beta selected: the rows one below the other
    // inside the list's view, each name in its text rectangle, the icons at
    // the left edge, the selection frame on Beta's row only.
    void ExpectFolderAlphaBeta(uint32_t list, const char* shot) {
        const uint32_t view = FrameGetChild(list, TEMPLATES_LIST_CHILD_VIEW);
        ASSERT_TRUE(view);
        TemplatesListEntry selected = {};
        FrameSendMessage(list, TEMPLATES_LIST_MSG_GET_SELECTION, nullptr, &selected);
        ASSERT_EQ(selected.id, FindTemplate(L"Beta"));
        const std::vector<uint32_t> rows = Rows(list);
        ASSERT_EQ(rows.size(), 3u);
        ASSERT_EQ(FrameGetCode(rows[1]), TemplatesListCode(FindTemplate(L"Alpha"), true));
        ASSERT_EQ(FrameGetCode(rows[2]), TemplatesListCode(FindTemplate(L"Beta"), true));

        std::vector<uint32_t> previous;
        std::vector<uint32_t> shown;
        const auto drawn = vhtest::CatchAssertion([&] {
            shown = m_screen.DrawUntilShown(TP_LDX9_BLACK, [&](const std::vector<uint32_t>& picture) {
                const bool steady = picture == previous;
                previous = picture;
                bool named = true;
                for (uint32_t row : rows)
                    named = named && TpLDx9Lit(picture, TpLDx9Rect(FrameGetChild(row, TEMPLATES_ROW_CHILD_TEXT))) > 10;
                return steady && named;
            });
        });
        ASSERT_FALSE(drawn) << drawn->expression << " at " << drawn->path << ":" << drawn->line;
        ASSERT_FALSE(shown.empty());
        vhtest::WritePpmShot(std::string(VH_TEMPLATES_SHOT_DIR) + "/" + shot, shown, CtlScreen::W, CtlScreen::H);

        const FrameRect viewRect = TpLDx9Rect(view);
        for (size_t i = 0; i < rows.size(); ++i) {
            const FrameRect r = TpLDx9Rect(rows[i]);
            EXPECT_GE(r.x0, viewRect.x0) << i;
            EXPECT_LE(r.x1, viewRect.x1) << i;
            EXPECT_GE(r.y0, viewRect.y0) << i;
            EXPECT_LE(r.y1, viewRect.y1) << i;
            EXPECT_GE(r.y1 - r.y0, 20.0f) << i;
            if (i) {
                EXPECT_LE(r.y1, TpLDx9Rect(rows[i - 1]).y0 + 0.5f) << i;
            }
            // The name starts 20 pixels in, after the icon.
            const FrameRect text = TpLDx9Rect(FrameGetChild(rows[i], TEMPLATES_ROW_CHILD_TEXT));
            EXPECT_FLOAT_EQ(text.x0, r.x0 + 1 + 20) << i;
            EXPECT_GT(TpLDx9Lit(shown, text), 10u) << i;
        }
        // The icons: 16 x 16 at the left edge of each row's client area, 4
        // pixels below the row's top, the folder's cell 0 and a template's
        // cell 2 of the icons' art.
        const uint32_t cells[3] = {0, 2, 2};
        for (size_t i = 0; i < rows.size(); ++i) {
            const FrameRect r = TpLDx9Rect(rows[i]);
            const int x = (int)(r.x0 + 1 + 8), y = (int)(r.y1 - 4 - 8);
            const uint32_t pixel = vhtest::ScreenPixel(shown, x, y);
            EXPECT_TRUE(vhtest::NearRgb(pixel, vhtest::UiArtColour(TP_LDX9_ICON_ART, cells[i]), 24))
                << i << ": " << std::hex << pixel << " for " << vhtest::UiArtColour(TP_LDX9_ICON_ART, cells[i]);
        }
        // The highlight: the selection frame (selected, or selected with the
        // cursor over it) along the selected row's right edge, past the
        // names; an unselected row shows neither.
        const auto frameAtRightEdge = [&](uint32_t row) {
            const FrameRect r = TpLDx9Rect(row);
            const uint32_t pixel = vhtest::ScreenPixel(shown, (int)r.x1 - 1, (int)((r.y0 + r.y1) / 2));
            return vhtest::NearRgb(pixel, vhtest::UiArtColour(TP_LDX9_SELECTED_ART, 5), 24) ||
                   vhtest::NearRgb(pixel, vhtest::UiArtColour(TP_LDX9_SELECTED_OVER_ART, 5), 24);
        };
        EXPECT_TRUE(frameAtRightEdge(rows[2])) << "the selected row's highlight";
        EXPECT_FALSE(frameAtRightEdge(rows[1])) << "no highlight on an unselected row";
        EXPECT_FALSE(frameAtRightEdge(rows[0])) << "no highlight on the folder row";
    }

    vhtest::DefaultArchiveEnvironment m_archive{L"vh_tplist_dx9_archive"};
    vhtest::TempDir m_dir{L"vh_tplist_dx9"};
    CtlScreen m_screen;
    uint32_t m_dialog = 0;
    bool m_ownAccount = false;
};

// The list alone on the screen.
TEST_F(TemplatesListDx9Test, TheRowsShowTheirNamesIconsAndTheSelectedRowsHighlight) {
    WriteSkill(L"Alpha", 1);
    WriteSkill(L"Beta", 1);
    WriteSkill(L"Folder\\Inner", 1);
    uint32_t list = 0;
    const auto made = vhtest::CatchAssertion([&] {
        list = FrameCreate(m_dialog, 0, 101, TemplatesListProc, nullptr, nullptr);
        FrameSetRect(list, {20, 10}, {280, 180});
        FrameSendMessage(list, TEMPLATES_LIST_MSG_SET_TYPE, (void*)(uintptr_t)ACCOUNT_TEMPLATE_TYPE_SKILL, nullptr);
        const TemplatesListEntry beta = {FindTemplate(L"Beta"), 1};
        FrameSendMessage(list, TEMPLATES_LIST_MSG_SELECT, const_cast<TemplatesListEntry*>(&beta), nullptr);
        FrameLayoutPass();
    });
    ASSERT_FALSE(made) << made->expression << " at " << made->path << ":" << made->line;
    ExpectFolderAlphaBeta(list, "tplist.ppm");
    if (HasFatalFailure())
        return;
    // Drawn frames between a reload (every row made anew), another
    // selection and the first again: the rows' models of the frames before
    // go while the screen keeps drawing.
    const auto redrawn = vhtest::CatchAssertion([&] {
        FrameSendMessage(list, TEMPLATES_LIST_MSG_RELOAD, nullptr, nullptr);
        m_screen.Draw(TP_LDX9_BLACK);
        const TemplatesListEntry alpha = {FindTemplate(L"Alpha"), 1};
        FrameSendMessage(list, TEMPLATES_LIST_MSG_SELECT, const_cast<TemplatesListEntry*>(&alpha), nullptr);
        m_screen.Draw(TP_LDX9_BLACK);
        const TemplatesListEntry beta = {FindTemplate(L"Beta"), 1};
        FrameSendMessage(list, TEMPLATES_LIST_MSG_SELECT, const_cast<TemplatesListEntry*>(&beta), nullptr);
    });
    ASSERT_FALSE(redrawn) << redrawn->expression << " at " << redrawn->path << ":" << redrawn->line;
    ExpectFolderAlphaBeta(list, "tplist_again.ppm");
}

// The save window of an equipment build, placed so that its list's top lies
// just under the screen's top (its summary above, out of sight): typing a
// template's name in another case selects its row.
TEST_F(TemplatesListDx9Test, TheSaveWindowsListShowsItsRowsAndTheTypedTemplatesHighlight) {
    WriteEquip(L"Alpha");
    WriteEquip(L"Beta");
    WriteEquip(L"Folder\\Inner");
    // An empty equipment build: the summary above the list stays low.
    const AccountTemplateDataEquip record = {};
    uint32_t window = 0;
    const auto made = vhtest::CatchAssertion([&] {
        // The window's own frame without the game dialog around it, which
        // keeps a window on the screen: taller than the screen, the list's
        // top just under the screen's top edge, the summary above it out of
        // sight.
        const TemplatesOpenSave open = {ACCOUNT_TEMPLATE_TYPE_EQUIP, 0, &record};
        window = FrameCreate(m_dialog, 0, 700, TempltSaveProc, const_cast<TemplatesOpenSave*>(&open), nullptr);
        FrameSetRect(window, {0, 0}, {(float)CtlScreen::W, TP_LDX9_SAVE_HEIGHT});
        FrameLayoutPass();
        const float listTop = TpLDx9Rect(FrameGetChild(window, TEMPLATES_SAVE_CHILD_LIST)).y1;
        FrameSetRect(window, {0, (float)CtlScreen::H - TP_LDX9_SAVE_TOP_GAP - listTop},
                     {(float)CtlScreen::W, TP_LDX9_SAVE_HEIGHT});
        // The name typed into the edit, which tells the window.
        const uint32_t name = FrameGetChild(window, TEMPLATES_SAVE_CHILD_NAME);
        FrameSendMessage(name, CTL_EDIT_MSG_SET_TEXT, const_cast<wchar_t*>(L"bETA"), nullptr);
        FrameNotifyParent(name, CTL_EDIT_NOTIFY_CHANGED, nullptr, nullptr);
        FrameLayoutPass();
    });
    ASSERT_FALSE(made) << made->expression << " at " << made->path << ":" << made->line;
    ASSERT_TRUE(window);
    const uint32_t list = FrameGetChild(window, TEMPLATES_SAVE_CHILD_LIST);
    ASSERT_TRUE(list);
    // The list's top and its three rows are on the screen.
    const FrameRect listRect = TpLDx9Rect(list);
    ASSERT_LE(listRect.y1, (float)CtlScreen::H);
    const std::vector<uint32_t> rows = Rows(list);
    ASSERT_EQ(rows.size(), 3u);
    ASSERT_GE(TpLDx9Rect(rows[2]).y0, TpLDx9Rect(FrameGetChild(list, TEMPLATES_LIST_CHILD_VIEW)).y0)
        << "window " << TpLDx9Rect(window).y0 << ".." << TpLDx9Rect(window).y1 << ", summary "
        << TpLDx9Rect(FrameGetChild(window, TEMPLATES_SAVE_CHILD_SUMMARY)).y0 << ".."
        << TpLDx9Rect(FrameGetChild(window, TEMPLATES_SAVE_CHILD_SUMMARY)).y1 << ", list " << listRect.y0 << ".."
        << listRect.y1;
    ExpectFolderAlphaBeta(list, "tpsave.ppm");
}

}  // namespace
