// Skill images: 200 images created, painted and destroyed beside 200 frames
// that each add one plain material quad, and the icon cache's hit path
// (reference, refresh, release) beside a std::unordered_map with a std::list
// least-recently-used order, on the graphics layer's null back end.
#include <cstdint>
#include <list>
#include <unordered_map>

#include "bench/bench.h"
#include "bench/bench_ddi.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "engine/frame/frame_int.h"
#include "engine/gr/gr.h"
#include "game/const/constskill.h"
#include "game/ui/game/controls/gmctlskimage.h"
#include "game/ui/game/controls/gmctltexturecache.h"
#include "testsupport/tempdir.h"

namespace {

constexpr uint32_t BENCH_SKIMAGE_COUNT = 200;

HGrMaterial s_benchSkImageMaterial;

// The reference frame: one material quad over its rectangle.
int BenchSkImagePlainProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == FRAME_MSG_PAINT) {
        const auto* paint = static_cast<const FrameMsgPaint*>(param);
        if (paint->layers & 0x20)
            FrameAddMaterial(hdr->frameId, paint->clientRect, s_benchSkImageMaterial, {1, 1}, {0, 0}, 5, nullptr);
        return 0;
    }
    return FrameDefProc(hdr, param, out);
}

uint32_t s_benchSkImageSkills[BENCH_SKIMAGE_COUNT];

// Creates the frames, paints them once and destroys them; returns how many
// models the paint added.
uint32_t BenchSkImageRound(uint32_t parent, FrameProc proc, bool skills) {
    uint32_t frames[BENCH_SKIMAGE_COUNT];
    for (uint32_t i = 0; i < BENCH_SKIMAGE_COUNT; ++i) {
        frames[i] = FrameCreate(parent, 0, i, proc, nullptr, nullptr);
        FrameSetRect(frames[i], {(float)(i % 20) * 50, (float)(i / 20) * 50}, {48, 48});
        if (skills)
            FrameSendMessage(frames[i], GM_CTL_SKILL_IMAGE_MSG_SET_SKILL,
                             reinterpret_cast<void*>((uintptr_t)s_benchSkImageSkills[i]), nullptr);
    }
    FrameLayoutPass();
    IFrameContentUpdate(0.016f);
    uint32_t models = 0;
    for (uint32_t i = 0; i < BENCH_SKIMAGE_COUNT; ++i) {
        models += FrameFromId(frames[i])->content.layers[5].Count();
        FrameDestroy(frames[i]);
    }
    IFrameRunTimers(0);
    return models;
}

// The reference of the cache: the same counted records in a map with a list
// for the order.
struct BenchLruEntry {
    uint32_t references;
    std::list<uint32_t>::iterator place;
};
struct BenchLru {
    std::unordered_map<uint32_t, BenchLruEntry> map;
    std::list<uint32_t> order;
    void Insert(uint32_t id) {
        order.push_back(id);
        map[id] = {0, std::prev(order.end())};
    }
    void AddRefRefresh(uint32_t id) {
        BenchLruEntry& e = map.find(id)->second;
        ++e.references;
        order.splice(order.end(), order, e.place);
    }
    void Release(uint32_t id) { --map.find(id)->second.references; }
};

}  // namespace

BENCH(skimage) {
    // Icons load from the data archive: an empty one of its own, so that
    // every icon is a file still to come.
    vhtest::TempDir folder(L"vh_bench_skimage");
    HArchive archive = ArchiveOpen((folder.Path() + L"\\data.vha").c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE);
    if (!archive) {
        BenchReport("skill images: the archive could not be created", 0, "");
        return;
    }
    ArchiveSetDefault(archive);
    const BenchNullDevice device;
    Frame* root = IFrameCreateRoot();
    IFrameSetScreenMetrics({1024, 768}, 1.0f);
    const GrColor white = {0xFFFFFFFF};
    s_benchSkImageMaterial = GrBuildMaterialColor(&white, 0, 0);
    SkillImageCacheAcquire();
    uint32_t n = 0;
    for (uint32_t skill = 1; skill < CONST_SKILLS && n < BENCH_SKIMAGE_COUNT; ++skill)
        if (ConstSkillGet(skill)->icon)
            s_benchSkImageSkills[n++] = skill;
    const uint32_t parent = FrameCreate(0, 0, 1, FrameRootProc, nullptr, nullptr);
    FrameSetRect(parent, {0, 0}, {1024, 768});
    // The class's art stays while one image lives.
    const uint32_t keeper = FrameCreate(parent, 0, 999, GmCtlSkImageProc, nullptr, nullptr);

    uint32_t oursModels = 0, theirModels = 0;
    BenchCompare("200 skill images created, painted, destroyed", "200 plain material quads",
                 BenchPerItem("us/image", BENCH_SKIMAGE_COUNT, 1e6),
                 [&] { oursModels = BenchSkImageRound(parent, GmCtlSkImageProc, true); },
                 [&] { theirModels = BenchSkImageRound(parent, BenchSkImagePlainProc, false); },
                 [&] { return oursModels == BENCH_SKIMAGE_COUNT && theirModels == BENCH_SKIMAGE_COUNT; });

    // The hit path: every icon is cached; each run references each once (in
    // one fixed order) with a refresh of its place and releases it again, so
    // that both sides end every run in the same order.
    GmCtlTextureCache* cache = SkillImageIconCache();
    BenchLru lru;
    uint32_t ids[BENCH_SKIMAGE_COUNT];
    for (uint32_t i = 0; i < BENCH_SKIMAGE_COUNT; ++i) {
        ids[i] = 500000 + i * 7;
        GmCtlTextureCacheFind(cache, ids[i]);
        lru.Insert(ids[i]);
    }
    uint64_t oursSum = 0, theirSum = 0;
    BenchCompare("icon cache hit (reference, refresh, release)", "unordered_map + list LRU",
                 BenchPerItem("ns/hit", BENCH_SKIMAGE_COUNT, 1e9),
                 [&] {
                     oursSum = 0;
                     for (uint32_t i = 0; i < BENCH_SKIMAGE_COUNT; ++i) {
                         const uint32_t id = ids[(i * 37) % BENCH_SKIMAGE_COUNT];
                         HGrTexture texture = nullptr;
                         GmCtlTextureCacheAddRef(cache, id, &texture);
                         oursSum += GmCtlTextureCacheReferences(cache, id);
                         GmCtlTextureCacheRelease(cache, id);
                         HandleClose(texture);
                     }
                 },
                 [&] {
                     theirSum = 0;
                     for (uint32_t i = 0; i < BENCH_SKIMAGE_COUNT; ++i) {
                         const uint32_t id = ids[(i * 37) % BENCH_SKIMAGE_COUNT];
                         lru.AddRefRefresh(id);
                         theirSum += lru.map.find(id)->second.references;
                         lru.Release(id);
                     }
                 },
                 [&] {
                     // The cache also holds the class's empty icon and the images' icons.
                     uint32_t order[4 * BENCH_SKIMAGE_COUNT];
                     const uint32_t count = GmCtlTextureCacheOrder(cache, order, 4 * BENCH_SKIMAGE_COUNT);
                     bool same = oursSum == theirSum && count >= BENCH_SKIMAGE_COUNT && count <= 4 * BENCH_SKIMAGE_COUNT;
                     auto it = lru.order.begin();
                     for (uint32_t i = count - BENCH_SKIMAGE_COUNT; i < count && it != lru.order.end(); ++i, ++it)
                         same = same && order[i] == *it;
                     return same;
                 });

    FrameDestroy(keeper);
    FrameDestroy(parent);
    IFrameRunTimers(0);
    SkillImageCacheRelease();
    HandleClose(s_benchSkImageMaterial);
    IFrameDestroy(root);
    ArchiveSetDefault(nullptr);
    HandleClose(archive);
}
