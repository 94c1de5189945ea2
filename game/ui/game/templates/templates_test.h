// Shared by the template controls' tests: the UI root with the recording
// fake of the game (testsupport's faketemplatesworld), the account client's
// template store on real files in a temporary folder, and spies on the
// skill and item images.
#pragma once

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "base/os/osfile.h"
#include "base/os/ospath.h"
#include "engine/controls/ctl.h"
#include "game/account/accountcli_int.h"
#include "game/const/constdeck.h"
#include "game/const/constmission.h"
#include "game/ui/game/controls/gmctlitemimage.h"
#include "game/ui/game/controls/gmctlskimage.h"
#include "game/ui/game/templates/templates.h"
#include "game/ui/uiroot_fixture_test.h"
#include "testsupport/codedread.h"
#include "testsupport/faketemplatesworld.h"
#include "testsupport/tempdir.h"

namespace templatestest {

// The first sealed-deck map (0 when the tables have none).
inline uint32_t TpTSealedDeckMap() {
    // Maps are tried in ascending order, so the lowest matching number wins and each test that
    // asks gets the same map. A caller should check for 0 before it relies on the result.
    for (uint32_t map = 0; map < CONST_MISSIONS; ++map) {
        if (ConstSealedDeckIsSealedDeckMap(map))
            return map;
    }
    return 0;
}

// Read by TpTUserDataPath when the hook is called, so it must be set before the hooks are
// installed. The fixture's SetUp keeps that order.
inline std::wstring s_userData;
inline void TpTUserDataPath(wchar_t* path, unsigned chars) {
    // wcsncpy leaves no terminator when the source fills the buffer, so the last character is
    // written separately. chars counts the terminator and must be at least 1; with chars 4,
    // "abcdef" becomes "abc".
    wcsncpy(path, s_userData.c_str(), chars - 1);
    path[chars - 1] = 0;
}
// Only the user data path is replaced; the other three hooks stay null.
inline const AccountCliTestHooks TP_T_ACCOUNT_HOOKS = {nullptr, nullptr, TpTUserDataPath, nullptr};

// What each spied image was last told: a skill image's skill, an item
// image's {aux, id, type}.
inline std::map<uint32_t, uint32_t> s_spiedSkills;
// Both maps are keyed by frame id and keep the last value only. They are shared by the whole test
// program, so SetUp empties them.
inline std::map<uint32_t, GmCtlItemImageItem> s_spiedItems;
inline int TpTSkillSpyProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == GM_CTL_SKILL_IMAGE_MSG_SET_SKILL)
        s_spiedSkills[hdr->frameId] = (uint32_t)(uintptr_t)param;
    // The message is passed on after recording, so the image still handles it.
    return FrameDefProc(hdr, param, out);
}
inline int TpTItemSpyProc(const FrameMsgHdr* hdr, void* param, void* out) {
    // A null param is not recorded, so the map keeps the last real item. The item is copied, which
    // lets a test read it after the message has ended.
    if (hdr->msgId == GM_CTL_ITEM_MSG_SET_ITEM && param)
        s_spiedItems[hdr->frameId] = *static_cast<const GmCtlItemImageItem*>(param);
    return FrameDefProc(hdr, param, out);
}

class TemplatesFrameTest : public UiRootFrameTest {
protected:
    TemplatesFrameTest() : m_dir(L"vh_templates_ui") {}
    void SetUp() override {
        UiRootFrameTest::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so it has to be
        // asked for here before going on.
        if (HasFatalFailure())
            return;
        vhtest::FakeTemplatesWorldReset();
        s_userData = m_dir.Path();
        AccountCliSetTestHooks(&TP_T_ACCOUNT_HOOKS);
        s_spiedSkills.clear();
        s_spiedItems.clear();
    }
    void TearDown() override {
        // The hooks come off first, so nothing in the rest of the teardown is sent to the
        // temporary folder.
        AccountCliSetTestHooks(nullptr);
        vhtest::FakeTemplatesWorldReset();
        UiRootFrameTest::TearDown();
    }

    std::wstring Folder(uint32_t type) const {
        return m_dir.At(type == ACCOUNT_TEMPLATE_TYPE_SKILL ? L"Templates\\Skills" : L"Templates\\Equipment");
    }
    // A template file as the independent encoder wrote it: the code text.
    void WriteTemplate(uint32_t type, const std::wstring& relative, const std::string& code) {
        const std::wstring path = Folder(type) + L"\\" + relative + L".txt";
        // Creates each parent folder in turn, starting below the temporary folder. For a skill
        // template "a\b" these are Templates, Templates\Skills and Templates\Skills\a. A folder
        // that could not be made shows up as a failed write below.
        for (size_t at = path.find(L'\\', m_dir.Path().size() + 1); at != std::wstring::npos;
             at = path.find(L'\\', at + 1))
            PathCreateDirectory(path.substr(0, at).c_str(), 0);
        ASSERT_EQ(OS_FILE_OK, OsWriteWholeFile(path.c_str(), code.data(), (uint32_t)code.size()));
    }
    void RemoveTemplateFile(uint32_t type, const std::wstring& relative) {
        ASSERT_TRUE(vhtest::RemoveFileWhenFree(Folder(type) + L"\\" + relative + L".txt"));
    }
    static uint32_t FindTemplate(uint32_t type, const wchar_t* display) {
        // The id doubles as the cursor of the enumeration: 0 starts it and each call moves it on.
        // The first match wins, and 0 means none.
        uint32_t id = 0;
        while (AccountCliTemplateNext(type, ACCOUNT_TEMPLATE_STORE_LOCAL, &id)) {
            if (!wcscmp(AccountCliTemplateGetName(id), display))
                return id;
        }
        return 0;
    }

    static uint32_t Child(uint32_t frame, uint32_t code) { return FrameGetChild(frame, code); }
    static std::wstring CodedOf(uint32_t textFrame, bool multiLine) {
        TArray<wchar_t> coded;
        FrameSendMessage(textFrame, multiLine ? (uint32_t)CTLTEXTML_MSG_GET_CODED_TEXT : (uint32_t)CTLTEXT_MSG_GET_CODED_TEXT, nullptr,
                         &coded);
        return coded.Count() ? vhtest::CodedRead(coded.Ptr()) : std::wstring();
    }
    static std::wstring Read(const wchar_t* coded) { return vhtest::CodedRead(coded); }
    // Spies on a body's images; the record is sent again so that they hear it.
    static void SpyOnImages(uint32_t body, bool skills) {
        for (uint32_t code = 0; code < 40; ++code) {
            // Gaps in the child codes are skipped. Skill images are taken from code 0 up, item
            // images from code 1 up.
            if (const uint32_t child = Child(body, code)) {
                if (skills && code < ACCOUNT_TEMPLATE_SKILLS)
                    FrameSubclass(child, TpTSkillSpyProc, 0);
                else if (!skills && code >= 1)
                    FrameSubclass(child, TpTItemSpyProc, 0);
            }
        }
    }
    static FrameRect Placement(uint32_t frame) {
        FramePoint pos = {};
        FrameSize size = {};
        FrameGetPlacement(frame, &pos, &size, nullptr, nullptr);
        // Turns position and size into two corners: 10, 10 with 400 by 300 gives 10, 10, 410, 310.
        return {pos.x, pos.y, pos.x + size.width, pos.y + size.height};
    }
    uint32_t MakeSummary(uint32_t styles, float width = 400.0f, float height = 300.0f) {
        const uint32_t summary = FrameCreate(m_root, styles, 900, TemplatesSummaryProc, nullptr, nullptr);
        FrameSetRect(summary, {10.0f, 10.0f}, {width, height});
        return summary;
    }

    vhtest::TempDir m_dir;
};

}  // namespace templatestest
