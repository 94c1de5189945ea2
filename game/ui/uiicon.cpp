// The icon caches and the skill icon painting.
#include "game/ui/uiicon.h"

#include "base/os/oserr.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "engine/gr/grtexmod.h"
#include "game/composite/composite.h"
#include "game/const/constitem.h"
#include "game/const/constskill.h"
#include "game/item/itemcli.h"
#include "game/ui/uiapi.h"

namespace {

constexpr uint32_t ITEM_ICONS = 54;
constexpr uint32_t PVP_ITEM_ICONS = 54;
constexpr uint32_t UNLOCK_ICONS = 54;
constexpr uint32_t SKILL_ICONS = 64;

constexpr uint32_t ART_SKILL_OVERLAYS = 104946;  // 256 x 128, five 56 x 56 cells
constexpr uint32_t ART_PLACEHOLDER = 122685;
constexpr uint32_t SKILL_TEXTURE_FLAGS = 80;

// Cell numbers in s_overlaysSkills, so their order must match the art. OVERLAY_COUNT is the number
// of cells UiIconInit asks for, not a cell.
enum : uint32_t {
    OVERLAY_NORMAL = 0,
    OVERLAY_EMPTY = 1,
    OVERLAY_ELITE = 2,
    OVERLAY_MARK_B = 3,
    OVERLAY_MARK_A = 4,
    OVERLAY_COUNT = 5,
};

enum : uint32_t {
    COPY_OVER = 2,   // laid over the cell
    COPY_BLEND = 3,  // blended over the cell
};

// --- Loaders ------------------------------------------------------------------

HGrTexture LoadItem(uint32_t itemId) {
    // The row is used only as an existence check: an unknown item ends here with null.
    const ItemData* data = ItemCliGetData(itemId);
    if (!data)
        return nullptr;
    return CompositeLoadItemUiTexture(itemId);
}

// The look depends on both index and extra, which is why this loader takes two arguments and its
// cache is asked through GetIndexed.
HGrTexture LoadPvpItem(uint32_t index, uint32_t extra) {
    if (index >= ITEM_PVP_ITEM_COUNT)
        return nullptr;
    const ItemPvpItemData* row = ConstItemPvpGetItem(index);
    return CompositeLoadUiTextureDyed(row->model, row->flags, row->value, extra);
}

HGrTexture LoadUnlock(uint32_t index) {
    if (index >= ITEM_PVP_UNLOCK_COUNT)
        return nullptr;
    const ItemPvpUnlockData* row = ConstItemPvpGetUnlock(index);
    return CompositeLoadUiTextureByFlags(row->firstValue, row->value2);
}

HGrTexture LoadSkill(uint32_t skillId) {
    if (skillId >= CONST_SKILLS)
        return nullptr;
    // A skill may have no image file. Null and an empty name both give a null icon, and the
    // painting then goes on without it.
    const wchar_t* file = UiGetSkillImageFile(skillId);
    if (!file || !file[0])
        return nullptr;
    return GrTextureCreateFromFile(file, SKILL_TEXTURE_FLAGS);
}

// Each table fills one of two slots: the first loads by id alone, the second by index plus extra.
// The cache must be asked through the matching call, Get or GetIndexed.
const UiIconLoaders ITEM_LOADERS = {LoadItem, nullptr};
const UiIconLoaders PVP_ITEM_LOADERS = {nullptr, LoadPvpItem};
const UiIconLoaders UNLOCK_LOADERS = {LoadUnlock, nullptr};
const UiIconLoaders SKILL_LOADERS = {LoadSkill, nullptr};

UiIconCache s_itemIcons(&ITEM_LOADERS, ITEM_ICONS);
UiIconCache s_pvpItemIcons(&PVP_ITEM_LOADERS, PVP_ITEM_ICONS);
UiIconCache s_unlockIcons(&UNLOCK_LOADERS, UNLOCK_ICONS);
UiIconCache s_skillIcons(&SKILL_LOADERS, SKILL_ICONS);

HFrameImageList s_overlaysSkills;
// Opened by the first placeholder paint and kept until UiIconShutdown. If the open fails it stays
// null, so the next such paint tries again.
HGrTexture s_placeholder;

// --- Painting operations --------------------------------------------------------

void RealCopy(HFrameImageList dst, uint32_t dstCell, HFrameImageList src, uint32_t srcCell, uint32_t mode) {
    FrameImageListCopy(dst, dstCell, src, srcCell, mode);
}

void RealBltCell(HFrameImageList dst, uint32_t cell, HGrTexture source, const int32_t sourcePos[2]) {
    FrameImageListBltCell(dst, cell, source, sourcePos, 0, 0);
}

HGrTexture RealCellTexture(HFrameImageList list, uint32_t cell) {
    return FrameImageListCreateTexture(list, cell, nullptr, nullptr);
}


// Filled by position, so the entries must keep the order of the fields in UiIconPaintOps.
const UiIconPaintOps REAL_OPS = {RealCopy, RealBltCell, RealCellTexture, GrTextureAdjustColor,
                                 GrTextureCreateFromFile};
const UiIconPaintOps* s_ops = &REAL_OPS;

// Gives the caller a handle of its own, so closing it leaves the cache's handle alone. A failed
// load passes through as null.
HGrTexture Dup(HGrTexture texture) {
    return texture ? HandleDuplicate(texture) : nullptr;
}

}  // namespace

// --- The module ------------------------------------------------------------------

void UiIconInit() {
    ASSERT_TEXT(!s_overlaysSkills, "!s_overlaysSkills");
    wchar_t path[3];
    FileIdToPath(ART_SKILL_OVERLAYS, path);
    // Four 56-pixel cells fit across the sheet (224 of 256), so the fifth needs a second row (112
    // of 128).
    s_overlaysSkills = FrameImageListLoad(0, 7, 18, {UI_ICON_SIZE, UI_ICON_SIZE}, {256, 128}, path, OVERLAY_COUNT);
}

void UiIconShutdown() {
    if (s_overlaysSkills) {
        HandleClose(s_overlaysSkills);
        // Clearing the handle lets a later UiIconInit pass its assertion.
        s_overlaysSkills = nullptr;
    }
    if (s_placeholder) {
        HandleClose(s_placeholder);
        s_placeholder = nullptr;
    }
    s_itemIcons.Clear();
    s_pvpItemIcons.Clear();
    s_unlockIcons.Clear();
    s_skillIcons.Clear();
}

// Bit 0x1 of flags picks between two list set-ups. The cells are allocated one by one, and the
// list is handed to the caller; nothing here keeps it.
HFrameImageList UiIconCreate(uint32_t cellCount, uint32_t flags) {
    const FrameDims dims = {UI_ICON_SIZE, UI_ICON_SIZE};
    HFrameImageList list;
    if (flags & 0x1) {
        list = FrameImageListCreate(15, 7, 18, dims);
        FrameImageListAddLayer(list, 0, 7, 18);
    } else {
        list = FrameImageListCreate(21, 0, 0x100000, dims);
        FrameImageListAddLayer(list, 0, 7, 0);
    }
    FrameImageListSetParams(list, 2, 0);
    for (uint32_t i = 0; i < cellCount; ++i)
        FrameImageListAlloc(list);
    return list;
}

// Paints in layers, so the order matters: the base picture, its frame overlay, the marks, then the
// dimming over the result. The placeholder flag wins over skillId, and skillId 0 paints the empty
// cell.
void UiIconPaintSkill(HFrameImageList imgList, uint32_t cell, uint32_t skillId, uint32_t flags) {
    ASSERT_TEXT(s_overlaysSkills, "s_overlaysSkills");
    if (flags & UI_ICON_PLACEHOLDER) {
        if (!s_placeholder) {
            wchar_t path[3];
            FileIdToPath(ART_PLACEHOLDER, path);
            s_placeholder = s_ops->openTexture(path, 0);
        }
        const int32_t origin[2] = {0, 0};
        if (s_placeholder)
            s_ops->bltCell(imgList, cell, s_placeholder, origin);
        s_ops->copy(imgList, cell, s_overlaysSkills, OVERLAY_NORMAL, COPY_OVER);
    } else if (skillId) {
        // The blit starts at pixel (4, 4) of the icon, leaving out its top and left edge.
        const int32_t border[2] = {4, 4};
        // This handle belongs to the cache and must not be closed here. When the icon can't be
        // loaded, the overlay is still laid down.
        if (HGrTexture icon = s_skillIcons.Get(skillId))
            s_ops->bltCell(imgList, cell, icon, border);
        s_ops->copy(imgList, cell, s_overlaysSkills, OVERLAY_NORMAL, COPY_OVER);
        // The range check comes first because an id past the table reaches this point: LoadSkill
        // only returns null for it.
        if (skillId < CONST_SKILLS && (ConstSkillGet(skillId)->flags & SKILLFLAG_ELITE))
            s_ops->copy(imgList, cell, s_overlaysSkills, OVERLAY_ELITE, COPY_BLEND);
    } else {
        s_ops->copy(imgList, cell, s_overlaysSkills, OVERLAY_EMPTY, COPY_OVER);
    }
    if (flags & UI_ICON_MARK_A)
        s_ops->copy(imgList, cell, s_overlaysSkills, OVERLAY_MARK_A, COPY_BLEND);
    if (flags & UI_ICON_MARK_B)
        s_ops->copy(imgList, cell, s_overlaysSkills, OVERLAY_MARK_B, COPY_BLEND);
    // Runs last so that the icon and its marks are dimmed together: the finished cell is taken as
    // a texture, adjusted and written back over itself. That texture is this function's own, so it
    // is closed.
    if (flags & UI_ICON_DIMMED) {
        if (HGrTexture texture = s_ops->cellTexture(imgList, cell)) {
            s_ops->adjustColor(texture, 0, 1, 0, 0.25f, 1);
            const int32_t origin[2] = {0, 0};
            s_ops->bltCell(imgList, cell, texture, origin);
            HandleClose(texture);
        }
    }
}

// The file is opened and closed on each call, with no cache, and is drawn from its corner rather
// than from (4, 4). If it can't be opened, the cell still gets the normal overlay.
void UiIconPaintFile(HFrameImageList imgList, uint32_t cell, const wchar_t* fileName) {
    ASSERT_TEXT(fileName && fileName[0], "filename && filename[0]");
    ASSERT_TEXT(s_overlaysSkills, "s_overlaysSkills");
    if (HGrTexture texture = s_ops->openTexture(fileName, SKILL_TEXTURE_FLAGS)) {
        const int32_t origin[2] = {0, 0};
        s_ops->bltCell(imgList, cell, texture, origin);
        HandleClose(texture);
    }
    s_ops->copy(imgList, cell, s_overlaysSkills, OVERLAY_NORMAL, COPY_OVER);
}

HGrTexture UiIconGetItem(uint32_t itemId) {
    ASSERT_TEXT(itemId, "itemId");
    return Dup(s_itemIcons.Get(itemId));
}

HGrTexture UiIconGetPvpItem(uint32_t pvpIndex, uint32_t extra) {
    ASSERT_TEXT(pvpIndex, "pvpIndex");
    return Dup(s_pvpItemIcons.GetIndexed(pvpIndex, extra));
}

HGrTexture UiIconGetUnlock(uint32_t unlockIndex) {
    ASSERT_TEXT(unlockIndex, "unlockIndex");
    return Dup(s_unlockIcons.Get(unlockIndex));
}

HGrTexture UiIconGetSkill(uint32_t skillId) {
    ASSERT_TEXT(skillId, "skillId");
    return Dup(s_skillIcons.Get(skillId));
}

// The cache entry goes before the broadcast, so a frame that asks for the icon while handling the
// message gets a fresh load. Receivers get a pointer to a local and must not keep it.
void UiIconForgetItem(uint32_t itemId) {
    s_itemIcons.Forget(itemId);
    uint32_t id = itemId;
    FrameBroadcastMessage(UI_MSG_ITEM_ICON_CHANGED, &id, nullptr);
}

// For callers that don't want the frames told; whatever already shows the old icon gets no message
// from here.
void UiIconForgetItemQuiet(uint32_t itemId) {
    s_itemIcons.Forget(itemId);
}

UiIconCache& IUiIconCache(UiIconKind kind) {
    switch (kind) {
    case UI_ICON_ITEM: return s_itemIcons;
    case UI_ICON_PVP_ITEM: return s_pvpItemIcons;
    case UI_ICON_UNLOCK: return s_unlockIcons;
    default: return s_skillIcons;
    }
}

const UiIconLoaders* IUiIconDefaultLoaders(UiIconKind kind) {
    switch (kind) {
    case UI_ICON_ITEM: return &ITEM_LOADERS;
    case UI_ICON_PVP_ITEM: return &PVP_ITEM_LOADERS;
    case UI_ICON_UNLOCK: return &UNLOCK_LOADERS;
    default: return &SKILL_LOADERS;
    }
}

// The table is kept by pointer, not copied, so it must outlive its use. Null puts the real
// operations back.
void IUiIconSetPaintOps(const UiIconPaintOps* ops) {
    s_ops = ops ? ops : &REAL_OPS;
}

// Null before UiIconInit and after UiIconShutdown. The handle is lent, not duplicated, so the
// caller must not close it.
HFrameImageList IUiIconOverlays() {
    return s_overlaysSkills;
}
