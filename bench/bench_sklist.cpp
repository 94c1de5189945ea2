// The skill list: 1,000 entries of generated skills added to a list and
// their names arriving (each a re-sort of its entry in its group), then the
// whole list regrouped under each of the eight sort methods, beside
// std::stable_sort of the same group keys and names. Small-icon view; on the
// graphics layer's null back end.
#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <string>
#include <vector>

#include "bench/bench.h"
#include "bench/bench_strings.h"
#include "bench/bench_ddi.h"
#include "bench/bench_frameroot.h"
#include "engine/controls/ctllist.h"
#include "engine/frame/frame_int.h"
#include "engine/gr/dx9/ddiexec.h"
#include "engine/gr/grdev_int.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "testsupport/tempdir.h"
#include "engine/text/text_int.h"
#include "game/const/constskill.h"
#include "game/param/param.h"
#include "game/pref/prapi.h"
#include "game/pref/prapi_int.h"
#include "game/ui/game/controls/gmctlsklist.h"
#include "game/ui/game/controls/gmctlsklistcontext.h"
#include "game/ui/game/controls/gmctlsklistentry.h"
#include "game/ui/game/controls/gmctlsklistgroup.h"

namespace {

constexpr uint32_t BENCH_SKLIST_ENTRIES = 1000;

struct BenchSkListItem {
    uint32_t skill;
    std::wstring name;
};

std::vector<BenchSkListItem> s_benchSkListItems;

// 1,000 entries: the generated skills in turn (copies of a skill when the
// table has fewer), each with a name of its own.
void BenchSkListMakeItems() {
    std::vector<uint32_t> skills;
    for (uint32_t skill = 1; skill < CONST_SKILLS; ++skill)
        if (ConstSkillGet(skill)->nameText)
            skills.push_back(skill);
    s_benchSkListItems.clear();
    for (uint32_t i = 0; i < BENCH_SKLIST_ENTRIES && !skills.empty(); ++i) {
        const uint32_t skill = skills[(i * 7919u) % skills.size()];
        s_benchSkListItems.push_back({skill, L"Skill " + std::to_wstring((i * 7919u) % 100003u)});
    }
}

void BenchSkListSetMethod(uint32_t method) {
    PrefMsgChange change = {PREF_VALUE_SKILL_LIST_SORT_METHOD, method};
    FrameBroadcastMessage(PREF_MSG_VALUE, &change, nullptr);
}

// The names of the entries arrive as decoded texts.
void BenchSkListDeliverNames(uint32_t list) {
    const uint32_t groups = GmCtlSkListGetGroupList(list);
    TArray<uint32_t> groupItems;
    CtlFrameListGetItems(groups, &groupItems, true);
    for (unsigned g = 0; g < groupItems.Count(); ++g) {
        const uint32_t entries = FrameGetChild(groupItems[g], GM_CTL_SKILL_LIST_GROUP_CHILD_ENTRIES);
        TArray<uint32_t> items;
        CtlFrameListGetItems(entries, &items, true);
        for (unsigned i = 0; i < items.Count(); ++i) {
            const uint32_t code = FrameGetCode(items[i]);
            const uint32_t copy = code >> 16;
            // The copy's item: the copy-th of that skill in the table order.
            uint32_t seen = 0;
            const std::wstring* name = nullptr;
            for (const BenchSkListItem& item : s_benchSkListItems)
                if (item.skill == (code & 0xFFFF) && seen++ == copy) {
                    name = &item.name;
                    break;
                }
            FrameMsgText text = {0, name ? name->c_str() : L""};
            IFrameSend(FrameFromId(items[i]), FRAME_MSG_TEXT, &text, nullptr);
        }
    }
}

uint32_t BenchSkListCount(uint32_t list) {
    TArray<uint32_t> groupItems;
    CtlFrameListGetItems(GmCtlSkListGetGroupList(list), &groupItems, true);
    uint32_t count = 0;
    for (unsigned g = 0; g < groupItems.Count(); ++g) {
        TArray<uint32_t> items;
        CtlFrameListGetItems(FrameGetChild(groupItems[g], GM_CTL_SKILL_LIST_GROUP_CHILD_ENTRIES), &items, true);
        count += items.Count();
    }
    return count;
}

// The reference: every entry's (sort code, key, name) sorted stably.
struct BenchSkListKey {
    uint32_t sortCode;
    uint32_t key;
    const std::wstring* name;
};

}  // namespace

BENCH(sklist) {
    // Art and icons load from the data archive: an empty one of its own, so
    // that every file is still to come.
    vhtest::TempDir folder(L"vh_bench_sklist");
    HArchive archive = ArchiveOpen((folder.Path() + L"\\data.vha").c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE);
    if (!archive) {
        BenchReport("skill list: the archive could not be created", 0, "");
        return;
    }
    ArchiveSetDefault(archive);
    // The preferences at their defaults, nothing written.
    static const PrefTestHooks prefHooks = {nullptr, [](float, EventHandler, uint32_t) {},
                                            [](EventHandler, uint32_t) {}, nullptr, nullptr, nullptr, nullptr, nullptr,
                                            nullptr};
    PrefSetTestHooks(&prefHooks);
    ParamSetFlag(PARAM_FLAG_PREFRESETLOCAL, 1);
    PrefLoad();
    PropContext* previous = PropContextGet();
    PropContext* context = BenchInteractiveContext();
    BenchTextStart();
    IGrDeviceSetEntry(GR_INTERFACE_NULL, BenchAcceptAllCommands);
    HGrDevice device = GrDeviceCreate(GR_INTERFACE_NULL, 0, nullptr);
    Frame* root = IFrameCreateRoot();
    IFrameSetScreenMetrics({1024, 768}, 1.0f);
    FrameDefineFont(0, 0, 0, 0, {8, 16}, 0, nullptr, nullptr);
    BenchSkListMakeItems();

    const uint32_t list = FrameCreate(0, 0, 1, GmCtlSkListProc, nullptr, nullptr);
    FrameSetRect(list, {0, 0}, {600, 700});
    PrefMsgChange rows = {PREF_VALUE_SKILL_LIST_VIEW_MODE, SKILL_LIST_VIEW_SMALL_ICONS};
    FrameBroadcastMessage(PREF_MSG_VALUE, &rows, nullptr);

    for (uint32_t method = 0; method < SKILL_LIST_SORT_METHODS; ++method) {
        BenchSkListSetMethod(method);
        const SkillListGroupingStrategy strategy = SkillListGetGroupingStrategy(method);
        char figure[128];
        std::snprintf(figure, sizeof(figure), "skill list method %u: add 1,000 entries, names arrive", method);
        // Ours: a cleared list filled and its names delivered.
        auto ours = [&] {
            FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_CLEAR, nullptr, nullptr);
            for (const BenchSkListItem& item : s_benchSkListItems) {
                SkillListEntry entry = {item.skill, 0};
                FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_ADD, &entry, nullptr);
            }
            BenchSkListDeliverNames(list);
        };
        std::vector<BenchSkListKey> keys;
        auto reference = [&] {
            keys.clear();
            keys.reserve(s_benchSkListItems.size());
            for (const BenchSkListItem& item : s_benchSkListItems) {
                BenchSkListKey key = {0, 0, &item.name};
                strategy(item.skill, 0, &key.key, &key.sortCode, nullptr);
                keys.push_back(key);
            }
            std::stable_sort(keys.begin(), keys.end(), [](const BenchSkListKey& a, const BenchSkListKey& b) {
                if (a.sortCode != b.sortCode)
                    return a.sortCode < b.sortCode;
                if (a.key != b.key)
                    return a.key < b.key;
                return *a.name < *b.name;
            });
        };
        BenchCompare(figure, "std::stable_sort of the keys and names",
                     BenchPerItem("us/entry", BENCH_SKLIST_ENTRIES, 1e6), ours, reference,
                     [&] { return BenchSkListCount(list) == s_benchSkListItems.size() && keys.size() == s_benchSkListItems.size(); },
                     0.2);
        // Regrouping the filled list: out under another method and back.
        std::snprintf(figure, sizeof(figure), "skill list method %u: regroup 1,000 named entries", method);
        const uint32_t other = (method + 1) % SKILL_LIST_SORT_METHODS;
        ours();
        BenchCompare(
            figure, "std::stable_sort of the keys and names", BenchPerItem("us/entry", 2 * BENCH_SKLIST_ENTRIES, 1e6),
            [&] {
                BenchSkListSetMethod(other);
                BenchSkListDeliverNames(list);
                BenchSkListSetMethod(method);
                BenchSkListDeliverNames(list);
            },
            [&] {
                reference();
                reference();
            },
            [&] { return BenchSkListCount(list) == s_benchSkListItems.size(); }, 0.2);
    }

    FrameDestroy(list);
    IFrameRunTimers(0);
    IFrameFreeArtCache();
    HandleClose(device);
    IGrDeviceSetEntry(GR_INTERFACE_NULL, NullDdiExecute);
    IFrameFontReset();
    BenchFrameRootDestroy(root);
    TextSetTestHooks(nullptr);
    PropContextDestroy(context);
    PropContextSet(previous);
    IPrefReset();
    PrefSetTestHooks(nullptr);
    ParamSetFlag(PARAM_FLAG_PREFRESETLOCAL, 0);
    ArchiveSetDefault(nullptr);
    HandleClose(archive);
}
