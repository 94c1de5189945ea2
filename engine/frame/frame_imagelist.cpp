// Image lists: cells of one size in texture pages. A loaded list has one
// page, the art sheet; a created one gets pages of the cell size rounded up
// to a power of two, made when a cell of them is first written. The
// material of a page is made when a cell of it is first drawn and remade
// when a layer's texture is added to the page.
#include <algorithm>

#include "base/os/oserr.h"
#include "engine/frame/frame_int.h"

namespace {

// HandleCreate tags every list with this key and ListOf asks for it again, so the two must stay
// the same for a handle to resolve.
constexpr uint32_t IMAGE_LIST_KEY = HANDLE_KEY("frim");
// FrameImageListBlt picks the layer from a single flag bit, which can tell just two layers apart;
// a larger value needs a wider selector there.
constexpr uint32_t LAYERS = 2;
// Bounds the cell sides in FrameImageListCreate alone; a loaded sheet takes its page size from
// artDims and is not held to it.
constexpr uint32_t MAX_PAGE_SIZE = 512;
constexpr uint32_t PAGE_TEXTURE_FLAGS = 112;

// A cell is known by its index, and CellPos turns that into a page and a corner, so no cell has a
// record of its own. An index is live while it is below nextIndex and absent from freeIndexes.
// Writes go through PageForWrite, which makes textures, and draws through FrameImageListGetImage,
// which makes materials from them.
class CFrameImageList : public CHandleObject {
public:
    // GrowTo pads the arrays with null for pages that were skipped, so each entry is tested before
    // it is closed.
    ~CFrameImageList() override {
        for (uint32_t layer = 0; layer < LAYERS; ++layer) {
            for (unsigned i = 0; i < pages[layer].Count(); ++i) {
                if (pages[layer][i])
                    HandleClose(pages[layer][i]);
            }
        }
        // These are the list's own handles. The ones FrameImageListGetImage gave out are
        // duplicates and are closed by whoever asked for them.
        for (unsigned i = 0; i < materials.Count(); ++i) {
            if (materials[i])
                HandleClose(materials[i]);
        }
    }

    // Layer 0 exists from the start; FrameImageListAddLayer raises this to at most LAYERS. Slots
    // of the per-layer arrays at or above it are not in use.
    uint32_t layerCount = 1;
    uint32_t format[LAYERS] = {};
    uint32_t textureOp[LAYERS] = {};
    uint32_t stageFlags[LAYERS] = {};
    // The two layers grow separately, so a page number valid for one can lie past the end of the
    // other; readers check Count() before the entry.
    TArray<HGrTexture> pages[LAYERS];  // null until made
    TArray<HGrMaterial> materials;     // per page, null until made
    FrameDims imgDims = {};
    // Neither side may be smaller than that of imgDims, or CellPos would divide by a zero cell
    // count.
    FrameDims pageDims = {};
    // One past the highest index in use so far. It never goes down: freed indexes go to
    // freeIndexes instead.
    uint32_t nextIndex = 0;
    TArray<uint32_t> freeIndexes;
    uint32_t materialFlags = 0;
    uint32_t sortOrder = 0;
};

// The list behind a handle argument; name is the argument's name, the text
// of the check that it is given at all.
CFrameImageList* ListOf(HFrameImageList list, const char* name = "imgList") {
    // Reported before the lookup, so that a missing list is named after the caller's argument and
    // not by the general "ptr" check below.
    if (!list)
        ErrReportAssertion(name, __FILE__, __LINE__);
    // The cast below is not checked at run time; it relies on the key matching only objects
    // created as image lists.
    CHandleObject* object = HandleGetObject(list, IMAGE_LIST_KEY);
    ASSERT_TEXT(object, "ptr");
    return static_cast<CFrameImageList*>(object);
}

// The smallest power of two not below value: 20 gives 32, 16 stays 16, and 0 gives 1.
uint32_t NextPow2(uint32_t value) {
    uint32_t p = 1;
    while (p < value)
        p <<= 1;
    return p;
}

// Refuses indexes that were not handed out yet and those now free. The free list is searched from
// end to end, so the cost of each call grows with the number of freed cells.
void FrameImageListValidate(const CFrameImageList* list, uint32_t index) {
    ASSERT_TEXT(index < list->nextIndex, "index < m_nextIndex");
    for (unsigned i = 0; i < list->freeIndexes.Count(); ++i)
        ASSERT_TEXT(index != list->freeIndexes[i], "index != *ptr");
}

// The cell's page and top-left corner on it.
uint32_t CellPos(const CFrameImageList* list, uint32_t index, int32_t pos[2]) {
    // With 32 x 32 cells on a 256 x 256 sheet perRow is 8 and perPage 64, so index 9 is column 1,
    // row 1, at (32, 32) of page 0, and index 64 starts page 1. A created list has one cell per
    // page, because rounding up to a power of two never doubles a side: 20 gives 32, and 32 / 20
    // is 1.
    const uint32_t perRow = list->pageDims.width / list->imgDims.width;
    const uint32_t perPage = perRow * (list->pageDims.height / list->imgDims.height);
    const uint32_t n = index % perPage;
    pos[0] = (int32_t)(list->imgDims.width * (n % perRow));
    pos[1] = (int32_t)(list->imgDims.height * (n / perRow));
    ASSERT_TEXT((uint32_t)pos[0] < list->pageDims.width, "pos->x < m_pageDims.x");
    ASSERT_TEXT((uint32_t)pos[1] < list->pageDims.height, "pos->y < m_pageDims.y");
    return index / perPage;
}

template <class T>
void GrowTo(TArray<T>* array, uint32_t count) {
    while (array->Count() < count)
        array->Add(nullptr);
}

// The page texture of a layer for a write, made empty when missing.
HGrTexture PageForWrite(CFrameImageList* list, uint32_t layer, uint32_t page) {
    ASSERT(layer < list->layerCount);
    // Pages can be written in any order. Writing page 3 first leaves 0 to 2 null, and they stay so
    // until a write reaches them.
    GrowTo(&list->pages[layer], page + 1);
    if (!list->pages[layer][page]) {
        const uint32_t dims[2] = {list->pageDims.width, list->pageDims.height};
        list->pages[layer][page] = GrTextureCreateEmpty(list->format[layer], dims, 0, PAGE_TEXTURE_FLAGS);
        // The page's material is remade with the new texture.
        if (page < list->materials.Count() && list->materials[page]) {
            HandleClose(list->materials[page]);
            // Null makes the next FrameImageListGetImage build a material that includes the new
            // texture; materials handed out earlier still belong to their holders.
            list->materials[page] = nullptr;
        }
    }
    // The handle stays the list's own, so callers use it without closing it.
    return list->pages[layer][page];
}

CFrameImageList* NewList(uint32_t format, uint32_t textureOp, uint32_t stageFlags, FrameDims imgDims) {
    CFrameImageList* list = new CFrameImageList;
    list->format[0] = format;
    list->textureOp[0] = textureOp;
    // The 0x180 bits are added for each layer; FrameImageListAddLayer does the same for the
    // second.
    list->stageFlags[0] = stageFlags | 0x180;
    list->imgDims = imgDims;
    return list;
}

}  // namespace

HFrameImageList FrameImageListLoad(uint32_t format, uint32_t textureOp, uint32_t stageFlags, FrameDims imgDims,
                                   FrameDims artDims, const wchar_t* artFilename, uint32_t imageCount) {
    ASSERT_TEXT(artFilename, "artFilename");
    ASSERT_TEXT(imgDims.width, "imgDims.x");
    ASSERT_TEXT(imgDims.height, "imgDims.y");
    ASSERT_TEXT(artDims.width >= imgDims.width, "artDims.x >= imgDims.x");
    ASSERT_TEXT(artDims.height >= imgDims.height, "artDims.y >= imgDims.y");
    CFrameImageList* list = NewList(format, textureOp, stageFlags, imgDims);
    list->pageDims = artDims;
    // The cells of the art count as allocated from the start, so they can be drawn without
    // FrameImageListAlloc, whose first new index is imageCount.
    list->nextIndex = imageCount;
    list->pages[0].Add(GrTextureCreateFromFile(artFilename, PAGE_TEXTURE_FLAGS));
    return HandleCreate<HFrameImageList>(list, "HFrameImageList", IMAGE_LIST_KEY);
}

HFrameImageList FrameImageListCreate(uint32_t format, uint32_t textureOp, uint32_t stageFlags, FrameDims imgDims) {
    ASSERT_TEXT(imgDims.width, "imgDims.x");
    ASSERT_TEXT(imgDims.height, "imgDims.y");
    // A page holds at least one cell: larger cells would leave no cell per
    // row to divide by.
    ASSERT_TEXT(imgDims.width <= MAX_PAGE_SIZE, "imgDims.x <= MAX_PAGE_SIZE");
    ASSERT_TEXT(imgDims.height <= MAX_PAGE_SIZE, "imgDims.y <= MAX_PAGE_SIZE");
    CFrameImageList* list = NewList(format, textureOp, stageFlags, imgDims);
    list->pageDims = {NextPow2(imgDims.width), NextPow2(imgDims.height)};
    return HandleCreate<HFrameImageList>(list, "HFrameImageList", IMAGE_LIST_KEY);
}

// Makes no texture: the layer joins a page's material only after a write to that layer has made
// its texture there.
void FrameImageListAddLayer(HFrameImageList handle, uint32_t format, uint32_t textureOp, uint32_t stageFlags) {
    CFrameImageList* list = ListOf(handle);
    const uint32_t layer = list->layerCount;
    ASSERT_TEXT(layer < LAYERS, "layer < LAYERS");
    list->format[layer] = format;
    list->textureOp[layer] = textureOp;
    list->stageFlags[layer] = stageFlags | 0x180;
    list->layerCount = layer + 1;
}

// The values are read when a material is made, so pages that already have one keep the old values
// until it is remade. Set them before the first draw.
void FrameImageListSetParams(HFrameImageList handle, uint32_t materialFlags, uint32_t sortOrder) {
    CFrameImageList* list = ListOf(handle);
    list->materialFlags = materialFlags;
    list->sortOrder = sortOrder;
}

uint32_t FrameImageListAlloc(HFrameImageList handle) {
    CFrameImageList* list = ListOf(handle);
    // The index freed last is reused first. Freeing clears no pixels, so a reused cell holds its
    // former image until it is written again.
    if (list->freeIndexes.Count())
        return list->freeIndexes.Pop();
    return list->nextIndex++;
}

void FrameImageListFree(HFrameImageList handle, uint32_t index) {
    CFrameImageList* list = ListOf(handle);
    // Also catches a second free of the same index, which would otherwise let two later
    // allocations share one cell.
    FrameImageListValidate(list, index);
    list->freeIndexes.Add(index);
}

FrameSize FrameImageListGetImageDims(HFrameImageList handle) {
    const CFrameImageList* list = ListOf(handle);
    return {(float)list->imgDims.width, (float)list->imgDims.height};
}

// Pure arithmetic on the index, which need not be allocated; page may be null when the caller
// wants only the corner.
void FrameImageListGetCellPos(HFrameImageList handle, uint32_t index, uint32_t* page, int32_t pos[2]) {
    ASSERT_TEXT(pos, "pos");
    const uint32_t p = CellPos(ListOf(handle), index, pos);
    if (page)
        *page = p;
}

// The coordinates run from the centre of the cell's first texel to the centre of its last, so that
// filtering does not pull in neighbouring cells. A 32-wide cell at x 32 of a 256 page gets
// position 32.5 / 256 and size 31 / 256.
HGrMaterial FrameImageListGetImage(HFrameImageList handle, uint32_t index, FramePoint* uvSize, FramePoint* uvPos) {
    CFrameImageList* list = ListOf(handle);
    ASSERT_TEXT(uvSize, "texDims");
    ASSERT_TEXT(uvPos, "texPos");
    FrameImageListValidate(list, index);
    int32_t pos[2];
    const uint32_t page = CellPos(list, index, pos);
    const float pw = (float)list->pageDims.width;
    const float ph = (float)list->pageDims.height;
    *uvSize = {(float)(list->imgDims.width - 1) / pw, (float)(list->imgDims.height - 1) / ph};
    *uvPos = {((float)pos[0] + 0.5f) / pw, ((float)pos[1] + 0.5f) / ph};
    GrowTo(&list->materials, page + 1);
    if (!list->materials[page]) {
        HGrTexture textures[LAYERS];
        uint32_t ops[LAYERS];
        uint32_t stages[LAYERS];
        uint32_t count = 0;
        // Layers without a texture for this page are skipped and the rest packed together, so a
        // page written only on layer 1 gets a material with that single stage.
        for (uint32_t layer = 0; layer < list->layerCount; ++layer) {
            if (page < list->pages[layer].Count() && list->pages[layer][page]) {
                textures[count] = list->pages[layer][page];
                ops[count] = list->textureOp[layer];
                stages[count] = list->stageFlags[layer];
                ++count;
            }
        }
        if (!count)
            return nullptr;  // nothing was ever written to the page
        list->materials[page] = GrMaterialCreate(count, textures, ops, stages, 0, 0, list->materialFlags | 0x3e0,
                                                 list->sortOrder);
    }
    // The caller gets a handle of its own to close, while the list keeps its copy for the next
    // draw of the page.
    return HandleDuplicate(list->materials[page]);
}

void FrameImageListBlt(HFrameImageList handle, uint32_t index, const int32_t offset[2], HGrTexture source,
                       const int32_t sourceRect[4], uint32_t mode, uint32_t flags) {
    CFrameImageList* list = ListOf(handle);
    ASSERT(offset && source && sourceRect);
    FrameImageListValidate(list, index);
    int32_t pos[2];
    const uint32_t page = CellPos(list, index, pos);
    // Bit 1 of flags chooses the layer, and bit 0 is passed on to GrTextureBlt. Choosing layer 1
    // before FrameImageListAddLayer trips the assertion in PageForWrite.
    HGrTexture texture = PageForWrite(list, (flags >> 1) & 1, page);
    const int32_t dst[2] = {pos[0] + offset[0], pos[1] + offset[1]};
    GrTextureBlt(texture, dst, source, sourceRect, mode, flags & 1);
}

void FrameImageListBltCell(HFrameImageList handle, uint32_t index, HGrTexture source, const int32_t sourcePos[2],
                           uint32_t mode, uint32_t flags) {
    const CFrameImageList* list = ListOf(handle);
    ASSERT(sourcePos);
    const int32_t rect[4] = {sourcePos[0], sourcePos[1], sourcePos[0] + (int32_t)list->imgDims.width,
                             sourcePos[1] + (int32_t)list->imgDims.height};
    const int32_t none[2] = {0, 0};
    FrameImageListBlt(handle, index, none, source, rect, mode, flags);
}

void FrameImageListCopy(HFrameImageList dstHandle, uint32_t dstIndex, HFrameImageList srcHandle, uint32_t srcIndex,
                        uint32_t flags) {
    CFrameImageList* dst = ListOf(dstHandle, "dstList");
    CFrameImageList* src = ListOf(srcHandle, "srcList");
    ASSERT_TEXT(dst->imgDims.width == src->imgDims.width && dst->imgDims.height == src->imgDims.height,
                "m_imgDims == srcList.m_imgDims");
    FrameImageListValidate(src, srcIndex);
    int32_t srcPos[2];
    const uint32_t srcPage = CellPos(src, srcIndex, srcPos);
    // The source is read from layer 0 whatever flags says. A source page that was never written is
    // made empty here, so there is a texture to copy from.
    HGrTexture source = PageForWrite(src, 0, srcPage);
    const int32_t rect[4] = {srcPos[0], srcPos[1], srcPos[0] + (int32_t)src->imgDims.width,
                             srcPos[1] + (int32_t)src->imgDims.height};
    const int32_t none[2] = {0, 0};
    // Only the layer bit is kept, and it selects the destination layer; bit 0 is dropped and the
    // mode is 0.
    FrameImageListBlt(dstHandle, dstIndex, none, source, rect, 0, flags & 2);
}

// Flattens the cell's layers into a new texture that the caller owns and must close. Either
// coordinate output may be null, and the half-texel inset is that of FrameImageListGetImage,
// measured on the new texture's size.
HGrTexture FrameImageListCreateTexture(HFrameImageList handle, uint32_t index, FramePoint* uvSize, FramePoint* uvPos) {
    CFrameImageList* list = ListOf(handle);
    FrameImageListValidate(list, index);
    const uint32_t w = NextPow2(list->imgDims.width);
    const uint32_t h = NextPow2(list->imgDims.height);
    if (uvPos)
        *uvPos = {0.5f / (float)w, 0.5f / (float)h};
    if (uvSize)
        *uvSize = {(float)(list->imgDims.width - 1) / (float)w, (float)(list->imgDims.height - 1) / (float)h};
    const uint32_t dims[2] = {w, h};
    HGrTexture result = GrTextureCreateEmpty(GR_FORMAT_ARGB8888, dims, 0, PAGE_TEXTURE_FLAGS);
    HGrTexture scratch = GrTextureCreateEmpty(GR_FORMAT_ARGB8888, dims, 0, PAGE_TEXTURE_FLAGS);
    int32_t pos[2];
    const uint32_t page = CellPos(list, index, pos);
    const int32_t rect[4] = {pos[0], pos[1], pos[0] + (int32_t)list->imgDims.width,
                             pos[1] + (int32_t)list->imgDims.height};
    const int32_t origin[2] = {0, 0};
    for (uint32_t layer = 0; layer < list->layerCount; ++layer) {
        if (page >= list->pages[layer].Count() || !list->pages[layer][page])
            continue;
        // Each layer first moves from its place on the page to the scratch's origin, then is
        // copied onto the result, with 1 as the last argument for the second layer.
        GrTextureBlt(scratch, origin, list->pages[layer][page], rect, 0, 0);
        GrTextureCopy(result, origin, scratch, layer == 1 ? 1 : 0);
    }
    HandleClose(scratch);
    return result;
}
