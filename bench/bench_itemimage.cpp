// Item images: 40 images repainted every frame (their content rebuilt and
// added to their layers) beside the same quads drawn as one prebuilt batch,
// on the graphics layer's null back end.
#include <cstdint>
#include <vector>

#include "bench/bench.h"
#include "bench/bench_ddi.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "engine/frame/frame_int.h"
#include "engine/gr/gr.h"
#include "game/ui/game/controls/gmctlitemimage.h"
#include "game/ui/game/controls/gmctlitemimage_int.h"
#include "game/ui/game/gmtipitem_int.h"
#include "testsupport/tempdir.h"

namespace {

// The images are laid out 20 to a row, so 40 make two rows. The benchmark's title spells out "40"
// as text and has to change with this value.
constexpr uint32_t BENCH_ITEMIMAGE_COUNT = 40;

// The game as the images see it here: every item has art at hand, a flat
// icon and a stack of 37.
HGrTexture s_benchItemImageIcon;

// The entries are matched to the struct's fields by position. The last one reads the icon variable
// when called, not when the table is built, and passes out a duplicate, so the shared handle stays
// with the benchmark, which closes it at the end.
const ItemImageWorld BENCH_ITEMIMAGE_WORLD = {
    [](uint32_t, uint32_t) { return 0x20000u; },
    [](uint32_t, uint32_t) { return 1u; },
    [](uint32_t) { return 37u; },
    [](uint32_t) { return true; },
    [](uint32_t) { return true; },
    [](uint32_t, uint32_t, uint32_t) { return HandleDuplicate(s_benchItemImageIcon); },
};

void BenchItemTipTexts(uint32_t, uint32_t, const wchar_t** name, const wchar_t** description) {
    *name = *description = nullptr;
}

const GmTipItemWorld BENCH_ITEMIMAGE_TIP_WORLD = {
    [](uint32_t, uint32_t, uint32_t, uint32_t, const wchar_t** name, const wchar_t** description) {
        *name = *description = nullptr;
    },
    BenchItemTipTexts,
    BenchItemTipTexts,
    [](uint32_t, uint32_t) -> const wchar_t* { return nullptr; },
    [](uint32_t) { return 0u; },
    [](uint32_t) { return 0u; },
};

// The reference: one frame adding every image's models, made once, as one
// batch to each layer.
std::vector<HGrModel> s_benchItemImageBatch[7];

// Adds the collected handles again at each paint and keeps them, so no model is rebuilt on this
// side. Messages other than paint go to the default procedure.
int BenchItemImageBatchProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == FRAME_MSG_PAINT) {
        const auto* paint = static_cast<const FrameMsgPaint*>(param);
        // Bit n of the mask asks for layer n: a mask of 5 adds layers 0 and 2 and leaves the rest
        // alone. Empty layers are skipped.
        for (uint32_t layer = 0; layer < 7; ++layer)
            if ((paint->layers & (1u << layer)) && !s_benchItemImageBatch[layer].empty())
                FrameAddModels(hdr->frameId, (uint32_t)s_benchItemImageBatch[layer].size(),
                               s_benchItemImageBatch[layer].data(), layer);
        return 0;
    }
    return FrameDefProc(hdr, param, out);
}

// Counts what the frame's content holds at this moment, so the result reflects a repaint only
// after IFrameContentUpdate has run.
uint32_t BenchItemImageModels(uint32_t frameId) {
    uint32_t models = 0;
    for (uint32_t layer = 0; layer < 7; ++layer)
        models += FrameFromId(frameId)->content.layers[layer].Count();
    return models;
}

}  // namespace

// Stands outside the unnamed namespace to have external linkage, so the item image code can link
// to it and receive this table.
const ItemImageWorld* IItemImageWorld() {
    return &BENCH_ITEMIMAGE_WORLD;
}

const GmTipItemWorld* IGmTipItemWorld() {
    return &BENCH_ITEMIMAGE_TIP_WORLD;
}

BENCH(itemimage) {
    // The shared art loads from the data archive: an empty one of its own.
    vhtest::TempDir folder(L"vh_bench_itemimage");
    HArchive archive = ArchiveOpen((folder.Path() + L"\\data.vha").c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE);
    if (!archive) {
        BenchReport("item images: the archive could not be created", 0, "");
        return;
    }
    ArchiveSetDefault(archive);
    // Declared after the folder and destroyed at the end of the scope, so it outlasts the explicit
    // teardown below.
    const BenchNullDevice device;
    Frame* root = IFrameCreateRoot();
    IFrameSetScreenMetrics({1024, 768}, 1.0f);
    const GrColor grey = {0xFF808080};
    // Has to exist before the first content update, since the images' icon callback duplicates
    // this handle.
    s_benchItemImageIcon = GrBuildTextureColor(&grey);
    const uint32_t parent = FrameCreate(0, 0, 1, FrameRootProc, nullptr, nullptr);
    FrameSetRect(parent, {0, 0}, {1024, 768});

    // A row of images: background, icon, frame, mark, key label, two digits.
    uint32_t images[BENCH_ITEMIMAGE_COUNT];
    for (uint32_t i = 0; i < BENCH_ITEMIMAGE_COUNT; ++i) {
        // This struct lives for one pass of the loop, so the pointer given to FrameCreate is good
        // only within that pass. The third field runs from 100 to 139.
        const GmCtlItemImageCreateParam create = {GM_CTL_ITEM_FLAG_STACK_COUNT | GM_CTL_ITEM_FLAG_MARK_A, 0, 100 + i,
                                                  GM_CTL_ITEM_TYPE_ITEM};
        images[i] = FrameCreate(parent, 0, i, GmCtlItemImageProc, const_cast<GmCtlItemImageCreateParam*>(&create), nullptr);
        // Image 23 lands at x = 150, y = 50; a size of 45 on a step of 50 leaves a gap of 5.
        FrameSetRect(images[i], {(float)(i % 20) * 50, (float)(i / 20) * 50}, {45, 45});
        // The key travels as the pointer's own value; it is not an address to read from.
        FrameSendMessage(images[i], GM_CTL_ITEM_MSG_SET_KEY, reinterpret_cast<void*>(49), nullptr);
    }
    FrameLayoutPass();
    IFrameContentUpdate(0.016f);
    uint32_t perFrame = 0;
    for (uint32_t i = 0; i < BENCH_ITEMIMAGE_COUNT; ++i) {
        perFrame += BenchItemImageModels(images[i]);
        for (uint32_t layer = 0; layer < 7; ++layer) {
            const TArray<HGrModel>& models = FrameFromId(images[i])->content.layers[layer];
            // Duplicates give the batch its own references, which stay valid when the images drop
            // and rebuild their content.
            for (uint32_t m = 0; m < models.Count(); ++m)
                s_benchItemImageBatch[layer].push_back(HandleDuplicate(models[m]));
        }
    }
    // Created only after the models are collected. Its 900 keeps clear of the 0 to 39 the images
    // use, and its place at y = 400 lies below both rows.
    const uint32_t batch = FrameCreate(parent, 0, 900, BenchItemImageBatchProc, nullptr, nullptr);
    FrameSetRect(batch, {0, 400}, {1000, 100});
    FrameLayoutPass();

    // Each side stores the model count of its latest round here. The check wants both equal to the
    // first paint's count, and above zero so that two empty sides cannot pass.
    uint32_t oursModels = 0, theirModels = 0;
    BenchCompare("40 item images repainted (content rebuilt and drawn)", "the same quads as one prebuilt batch",
                 BenchPerItem("us/image", BENCH_ITEMIMAGE_COUNT, 1e6),
                 [&] {
                     for (uint32_t i = 0; i < BENCH_ITEMIMAGE_COUNT; ++i)
                         FrameInvalidate(images[i]);
                     IFrameContentUpdate(0.016f);
                     // The sum below adds up, so without this reset the second round would already
                     // report twice the expected count.
                     oursModels = 0;
                     for (uint32_t i = 0; i < BENCH_ITEMIMAGE_COUNT; ++i)
                         oursModels += BenchItemImageModels(images[i]);
                 },
                 [&] {
                     FrameInvalidate(batch);
                     IFrameContentUpdate(0.016f);
                     theirModels = BenchItemImageModels(batch);
                 },
                 [&] { return oursModels == perFrame && theirModels == perFrame && perFrame > 0; });

    for (std::vector<HGrModel>& layer : s_benchItemImageBatch) {
        for (HGrModel model : layer)
            HandleClose(model);
        // The vectors are static, so they are emptied to hold no closed handles after the
        // benchmark ends.
        layer.clear();
    }
    FrameDestroy(parent);
    IFrameRunTimers(0);
    HandleClose(s_benchItemImageIcon);
    // Cleared because the icon callback would otherwise duplicate a closed handle.
    s_benchItemImageIcon = nullptr;
    IFrameDestroy(root);
    // The default is unset before the archive is closed, so it never names a closed one.
    ArchiveSetDefault(nullptr);
    HandleClose(archive);
}
