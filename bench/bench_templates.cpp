// The template list: opening a folder of 500 skill templates (the store read
// again from the disc, each template's file read and checked against the
// target agent, 500 rows made and sorted) beside listing the same files with
// a plain directory walk, on the graphics layer's null back end with the
// real account, character and mission clients.
#include <cstdint>
#include <string>

#include "base/os/osfile.h"
#include "base/os/ospath.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "bench/bench.h"
#include "bench/bench_ddi.h"
#include "bench/bench_uiscreen.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctllist.h"
#include "engine/frame/frame_int.h"
#include "engine/text/text.h"
#include "game/account/accountcli_int.h"
#include "game/ui/game/templates/templates.h"
#include "testsupport/tempdir.h"

namespace {

constexpr uint32_t BENCH_TEMPLATES_COUNT = 500;
constexpr uint32_t BENCH_TEMPLATES_AGENT = 20;

std::wstring s_benchTemplatesFolder;
const AccountCliTestHooks s_benchTemplatesHooks = {
    nullptr, nullptr,
    [](wchar_t* path, unsigned chars) {
        wcsncpy(path, s_benchTemplatesFolder.c_str(), chars - 1);
        path[chars - 1] = 0;
    },
    nullptr};

}  // namespace

BENCH(templates) {
    vhtest::TempDir folder(L"vh_bench_templates");
    s_benchTemplatesFolder = folder.Path();
    HArchive archive = ArchiveOpen((folder.Path() + L"\\data.vha").c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE);
    if (!archive) {
        BenchReport("templates: the archive could not be created", 0, "");
        return;
    }
    ArchiveSetDefault(archive);
    // 500 skill templates of two professions in one folder.
    const std::wstring skills = folder.At(L"Templates\\Skills");
    const std::wstring bench = skills + L"\\Bench";
    PathCreateDirectory(folder.At(L"Templates").c_str(), 0);
    PathCreateDirectory(skills.c_str(), 0);
    PathCreateDirectory(bench.c_str(), 0);
    for (uint32_t i = 0; i < BENCH_TEMPLATES_COUNT; ++i) {
        AccountTemplateDataSkill data = {};
        data.profPrimary = 1 + i % 2;
        std::wstring code;
        AccountTemplateEncodeSkill(data, &code);
        const std::string text(code.begin(), code.end());
        const std::wstring path = bench + L"\\Build " + std::to_wstring(i) + L".txt";
        OsWriteWholeFile(path.c_str(), text.data(), (uint32_t)text.size());
    }

    PropContext* outer = PropContextGet();
    PropContext* context = BenchUiContextStart();
    AccountCliSetTestHooks(&s_benchTemplatesHooks);
    {
        const BenchNullDevice device;
        Frame* root = nullptr;
        const uint32_t parent = BenchUiRootStart(&root);

        // Ours: a list of the type for the target, opened on the folder.
        uint32_t list = 0;
        const auto open = [&] {
            if (list)
                FrameDestroy(list);
            list = FrameCreate(parent, 0, 2, TemplatesListProc, nullptr, nullptr);
            FrameSetRect(list, {0, 0}, {400, 700});
            FrameSendMessage(list, TEMPLATES_LIST_MSG_SET_AGENT, (void*)(uintptr_t)BENCH_TEMPLATES_AGENT, nullptr);
            FrameSendMessage(list, TEMPLATES_LIST_MSG_SET_TYPE, (void*)(uintptr_t)ACCOUNT_TEMPLATE_TYPE_SKILL, nullptr);
            uint32_t dir = 0;
            AccountCliTemplateDirNext(ACCOUNT_TEMPLATE_TYPE_SKILL, L"", &dir);
            const TemplatesListEntry entry = {dir, 0};
            FrameSendMessage(list, TEMPLATES_LIST_MSG_SELECT, const_cast<TemplatesListEntry*>(&entry), nullptr);
            FrameSendMessage(list, TEMPLATES_LIST_MSG_OPEN, nullptr, nullptr);
            FrameLayoutPass();
            IFrameContentUpdate(0.016f);
        };
        // The reference: the same files listed by a plain directory walk.
        unsigned walked = 0;
        const auto walk = [&] {
            TArray<PathFindEntry> entries;
            PathFindFiles(&entries, (bench + L"\\*").c_str(), PATH_FIND_FILES);
            walked = entries.Count();
            BenchKeep(walked);
        };
        BenchCompare("template list opened on a folder of 500 (store read, each checked)",
                     "the 500 files listed by a directory walk",
                     BenchPerItem("us/template", BENCH_TEMPLATES_COUNT, 1e6), open, walk, [&] {
                         TArray<uint32_t> rows;
                         CtlFrameListGetItems(CtlViewGetPage(FrameGetChild(list, TEMPLATES_LIST_CHILD_VIEW)), &rows,
                                              true);
                         // ".." and the 500 templates.
                         return rows.Count() == BENCH_TEMPLATES_COUNT + 1 && walked == BENCH_TEMPLATES_COUNT;
                     });
        FrameDestroy(list);
        BenchUiRootEnd(root, parent);
    }
    AccountCliSetTestHooks(nullptr);
    BenchUiContextEnd(outer, context);
    ArchiveSetDefault(nullptr);
    HandleClose(archive);
}
