// The store frame's background on the start page: one frame of it (the clear,
// five generated models at their opacities; tools/content/gen_model.py's
// models in an empty archive under the background's file ids) on the
// graphics layer's null back end; and the pre-render's file-cache asks for
// the pictures of the two categories the start page shows, beside the same
// asks against a std::unordered_set of the same file ids, in one run. And
// the category grid refilled (below).
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/prop.h"
#include "engine/event/event_int.h"
#include "bench/bench.h"
#include "bench/bench_ddi.h"
#include "bench/bench_strings.h"
#include "bench/bench_frameroot.h"
#include "bench/bench_models.h"
#include "engine/frame/frame_int.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctllist.h"
#include "engine/gr/gr.h"
#include "engine/model/mdlinst.h"
#include "engine/model/model.h"
#include "engine/text/text.h"
#include "engine/text/text_int.h"
#include "game/const/constaccount.h"
#include "game/const/constskill.h"
#include "game/ui/store/store.h"
#include "game/ui/store/store_int.h"
#include "game/ui/store/storecart.h"
#include "game/ui/store/storeframe_int.h"
#include "game/ui/store/storefile.h"
#include "game/ui/store/storegrid.h"
#include "game/ui/store/storemsg.h"
#include "game/ui/store/storeskills.h"
#include "game/ui/store/storeui_fixture_test.h"
#include "game/ui/uilanguage.h"

namespace {

const uint32_t s_benchStoreModelIds[5] = {193159, 193156, 296983, 272066, 200569};
const wchar_t* const s_benchStoreModelFiles[5] = {L"character.mdl", L"prop.mdl", L"simple.mdl", L"stance.mdl",
                                                  L"sections.mdl"};

// No auth server, no sound: the store's calls go nowhere.
const StoreFrameTestHooks s_benchStoreFrameHooks = IStoreFrameQuietHooks();

// Every picture is here and loaded: after the first ask each is ready.
uint32_t s_benchStoreAsks;
const StoreTestHooks s_benchStoreHooks = {
    []() -> uint64_t { return 0; },
    []() -> uint64_t { return 0; },
    [](uint32_t) -> uint32_t { return 0; },
    []() -> uint32_t { return 1; },
    []() -> uint32_t { return 0; },
    [](uint32_t count, const uint32_t*, uint32_t) -> int32_t {
        s_benchStoreAsks += count;
        return 0;
    },
    [](uint32_t) -> HFile { return reinterpret_cast<HFile>(uintptr_t{1}); },
    [](HFile) { return true; },
    [](HFile) {},
    [](uint32_t, void*) {},
};

// A free region, no game screen: the store's language check allows the
// current language.
const UiLanguageTestHooks s_benchStoreLanguageHooks = {
    []() -> int32_t { return 0; },
    []() -> uint32_t { return 0; },
    []() -> int { return 0; },
};

bool BenchStoreWriteModel(uint32_t fileId, const std::wstring& path) {
    std::ifstream in(std::string(path.begin(), path.end()), std::ios::binary);
    if (!in.good())
        return false;
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    HFile file = ArchiveOpenFile(nullptr, fileId, 2, FILE_OPEN_WRITE);
    if (!file)
        return false;
    const bool written = FileHandleWrite(file, bytes.data(), (unsigned)bytes.size());
    HandleClose(file);
    return written;
}

// The picture files of a category's rows of the current variant, in the
// order the cache asks for them.
void BenchStoreCategoryFiles(const StoreCategory& category, std::vector<uint32_t>* out) {
    const uint32_t variant = StoreGetVariant();
    for (const StoreData* const* at = category.first; at != category.last; ++at) {
        const StoreData* row = *at;
        if (row->variant != variant && row->variant != 0)
            continue;
        for (uint32_t file : {row->imageFile, row->file2, row->frameFile, row->iconFile})
            if (file)
                out->push_back(file);
    }
}

}  // namespace

BENCH(store_background) {
    const BenchEmptyArchive archive(L"vh_bench_store");
    const std::wstring folder = BenchModelFolder();
    bool modelsWritten = true;
    for (uint32_t m = 0; m < 5; ++m)
        modelsWritten &= BenchStoreWriteModel(s_benchStoreModelIds[m], folder + L"\\" + s_benchStoreModelFiles[m]);
    if (!modelsWritten) {
        BenchReport("store models missing (run tools/content/gen_model.py)", 0, "");
        return;
    }
    const BenchNullDevice device;
    // An interactive context of its own: the clients' states the store asks.
    PropContext* outer = PropContextGet();
    PropContext* context = BenchInteractiveContext();
    BenchTextStart();
    UiLanguageSetTestHooks(&s_benchStoreLanguageHooks);
    Frame* root = IFrameCreateRoot();
    IFrameSetScreenMetrics({1024, 768}, 1.0f);
    StoreSetTestHooks(&s_benchStoreHooks);
    IStoreFrameSetTestHooks(&s_benchStoreFrameHooks);
    const uint32_t store = storetest::OpenStore(0, 0, 0);
    FrameSetRect(store, {0, 0}, {1024, 768});
    // The background settled on the start page's model.
    for (int step = 0; step < 100; ++step) {
        FrameMsgTick tick = {0.05f, 0.05f};
        IFrameBroadcast(FRAME_MSG_TICK, &tick, nullptr);
    }

    bool loaded = true;
    for (uint32_t m = 0; m < 5; ++m) {
        // Every model file the background made is live and built.
        loaded &= ModelFindLiveInstance(s_benchStoreModelIds[m]) != nullptr;
    }
    float seconds = 0.0f;
    BenchMeasure(
        "one background frame of the start page, five models", BenchPerItem("us/frame", 1, 1e6),
        [&] {
            seconds += 1.0f / 60;
            FrameMsgRender render = {seconds, {0, 0, 1, 1}};
            IFrameSend(FrameFromId(store), FRAME_MSG_RENDER, &render, nullptr);
            GrDeviceEndSubFrame(nullptr);
        },
        [&] { return loaded; });

    // The asks of one pre-render in the steady state: every file known and
    // ready, so each is one look-up.
    std::vector<uint32_t> files;
    BenchStoreCategoryFiles(ConstStoreGetCategory(0), &files);
    BenchStoreCategoryFiles(ConstStoreGetCategory(1), &files);
    std::unordered_set<uint32_t> reference;
    uint32_t referenceAsks = 0;
    const auto askReference = [&] {
        for (uint32_t file : files)
            if (reference.insert(file).second)
                ++referenceAsks;
    };
    FrameMsgPreRender pre = {1.0f / 60};
    IFrameBroadcast(FRAME_MSG_PRE_RENDER, &pre, nullptr);
    askReference();
    const uint32_t known = IStoreFileGetCount();
    BenchCompare(
        "pre-render asks of two categories' pictures", "the same asks against a std::unordered_set",
        BenchPerItem("ns/ask", (double)files.size(), 1e9),
        [&] { IFrameBroadcast(FRAME_MSG_PRE_RENDER, &pre, nullptr); }, askReference,
        [&] {
            return !files.empty() && known == reference.size() && IStoreFileGetCount() == known &&
                   s_benchStoreAsks == referenceAsks;
        });

    FrameDestroy(store);
    IStoreFrameSetTestHooks(nullptr);
    StoreSetTestHooks(nullptr);
    BenchFrameRootDestroy(root);
    TextSetTestHooks(nullptr);
    UiLanguageSetTestHooks(nullptr);
    PropContextSet(outer);
    PropContextDestroy(context);
}

// The category grid refilled with every product of category 0 offered: the
// tiles made, sorted by the store's keys and laid out, on the null back end;
// beside std::stable_sort of the same keys and as many plain frames made and
// laid out.
BENCH(store_grid) {
    const BenchEmptyArchive archive(L"vh_bench_store_grid");
    const BenchNullDevice device;
    PropContext* outer = PropContextGet();
    PropContext* context = BenchInteractiveContext();
    BenchTextStart();
    Frame* root = IFrameCreateRoot();
    IFrameSetScreenMetrics({1024, 768}, 1.0f);
    StoreSetTestHooks(&s_benchStoreHooks);
    IStoreCartSetOffered([](uint32_t) { return true; });
    const uint32_t grid = FrameCreate(0, 0, 5, StoreCategoryGridProc, nullptr, nullptr);
    FrameSetRect(grid, {0, 0}, {1024, 768});
    FrameBroadcastMessage(STORE_MSG_CATEGORY_SHOWN, (void*)0, nullptr);
    FrameMsgPreRender pre = {0.0f};
    IFrameBroadcast(FRAME_MSG_PRE_RENDER, &pre, nullptr);
    const uint32_t page = CtlViewGetPage(FrameGetChild(grid, STORE_GRID_CHILD_VIEW));

    std::vector<uint32_t> products;
    const StoreCategory category = ConstStoreGetCategory(0);
    for (const StoreData* const* at = category.first; at != category.last; ++at)
        products.push_back((*at)->index);
    std::vector<uint32_t> sortedRef = products;
    std::stable_sort(sortedRef.begin(), sortedRef.end(),
                     [](uint32_t a, uint32_t b) { return s_storeSortKeys[a] < s_storeSortKeys[b]; });
    std::vector<uint32_t> tiles;
    const auto ours = [&] {
        FrameBroadcastMessage(STORE_MSG_CART_REFRESHED, nullptr, nullptr);
        FrameLayoutPass();
    };
    const uint32_t plain = FrameCreate(0, 0, 6, FrameRootProc, nullptr, nullptr);
    std::vector<uint32_t> sorted;
    const auto reference = [&] {
        sorted = products;
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](uint32_t a, uint32_t b) { return s_storeSortKeys[a] < s_storeSortKeys[b]; });
        while (const uint32_t child = FrameGetRelative(plain, FRAME_REL_FIRST_CHILD, 0))
            FrameDestroy(child);
        for (uint32_t i = 0; i < sorted.size(); ++i)
            FrameSetRect(FrameCreate(plain, 0, sorted[i], FrameRootProc, nullptr, nullptr), {0, 20.0f * i}, {200, 20});
        FrameLayoutPass();
    };
    BenchCompare(
        "grid refill, every product of category 0 offered", "std::stable_sort of the keys, as many plain frames",
        BenchPerItem("us/refill", 1, 1e6), ours, reference,
        [&] {
            TArray<uint32_t> items;
            CtlFrameListGetItems(page, &items, true);
            tiles.clear();
            for (uint32_t i = 0; i < items.Count(); ++i)
                tiles.push_back(FrameGetCode(items[i]));
            return !tiles.empty() && tiles == sortedRef && sorted == sortedRef;
        });
    BenchReport("tiles per refill", (double)tiles.size(), "tiles");

    FrameDestroy(plain);
    FrameDestroy(grid);
    StoreFileReleaseAll();
    IStoreCartSetOffered(nullptr);
    StoreSetTestHooks(nullptr);
    BenchFrameRootDestroy(root);
    TextSetTestHooks(nullptr);
    PropContextSet(outer);
    PropContextDestroy(context);
}

// Product 52's skill list (chapter 3, eleven professions, the generated
// skill table) filled and its names arriving in a random order, each group
// sorted when its last name comes and every group's rows refilled then;
// beside sorting the same names once per group with std::sort.
BENCH(store_skill_list) {
    const BenchEmptyArchive archive(L"vh_bench_store_skills");
    const BenchNullDevice device;
    PropContext* outer = PropContextGet();
    PropContext* context = BenchInteractiveContext();
    BenchTextStart();
    Frame* root = IFrameCreateRoot();
    IFrameSetScreenMetrics({1024, 768}, 1.0f);
    StoreSetTestHooks(&s_benchStoreHooks);
    const uint32_t list = FrameCreate(0, 0, 5, StoreSkillListProc, nullptr, nullptr);
    FrameSetRect(list, {0, 0}, {600, 700});
    uint32_t page = 0;
    FrameSendMessage(list, STORE_SKILLS_MSG_GET_PAGE, nullptr, &page);

    // The skills the list holds, read from its rows after one fill with
    // every name given; the names are made up, several equal.
    struct Named {
        uint32_t profession, skill;
        std::wstring name;
    };
    std::vector<Named> names;
    StoreSkillCounts counts = {};
    FrameSendMessage(list, STORE_SKILLS_MSG_FILL, (void*)52, &counts);
    std::mt19937 random(52);
    for (uint32_t p = 0; p < STORE_SKILL_PROFESSIONS; ++p)
        for (uint32_t id = 0; id < CONST_SKILLS; ++id) {
            const SkillData* s = ConstSkillGet(id);
            if (s->useClass == 1 && s->chapter == 3 && s->profession == p && !(s->flags & 0x2080000))
                names.push_back({p, id, L"Skill " + std::to_wstring(random() % 500)});
        }
    std::vector<Named> order = names;
    std::vector<std::wstring> shown;
    const auto ours = [&] {
        FrameSendMessage(list, STORE_SKILLS_MSG_FILL, (void*)52, &counts);
        std::shuffle(order.begin(), order.end(), random);
        for (const Named& n : order) {
            uint32_t tag = 0;
            StoreSkillTag(3, n.profession, n.skill, &tag);
            FrameMsgText text = {tag, n.name.c_str()};
            IFrameSend(FrameFromId(list), FRAME_MSG_TEXT, &text, nullptr);
        }
    };
    std::map<uint32_t, std::vector<std::wstring>> sorted;
    const auto reference = [&] {
        sorted.clear();
        for (const Named& n : names)
            sorted[n.profession].push_back(n.name);
        for (auto& group : sorted)
            std::sort(group.second.begin(), group.second.end());
    };
    std::map<uint32_t, std::wstring> nameOf;
    for (const Named& n : names)
        nameOf[n.skill] = n.name;
    BenchCompare(
        "skill list of product 52 filled, names in random order", "std::sort of the same names once",
        BenchPerItem("us/fill", 1, 1e6), ours, reference,
        [&] {
            shown.clear();
            for (uint32_t code = 0;; ++code) {
                const uint32_t item = CtlFrameListGetItemFrameId(page, code);
                if (!item)
                    break;
                if (!FrameHasClass(item, StoreSkillPairRowProc))
                    continue;
                StorePairRowState state = {};
                FrameSendMessage(item, STORE_PAIR_MSG_GET, nullptr, &state);
                for (uint32_t s : state.skill)
                    if (s)
                        shown.push_back(nameOf[s]);
            }
            std::vector<std::wstring> expected;
            for (const auto& group : sorted)
                expected.insert(expected.end(), group.second.begin(), group.second.end());
            return !shown.empty() && shown == expected && counts.chapter == names.size();
        });
    BenchReport("skills per fill", (double)names.size(), "skills");

    FrameDestroy(list);
    StoreFileReleaseAll();
    StoreSetTestHooks(nullptr);
    BenchFrameRootDestroy(root);
    TextSetTestHooks(nullptr);
    PropContextSet(outer);
    PropContextDestroy(context);
}
