// The item image control and its waiting overlay.
#include "game/ui/game/controls/gmctlitemimage.h"

#include <new>

#include "base/os/osalloc.h"
#include "base/os/oserr.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"
#include "game/ui/game/controls/gmctlitemimage_int.h"
#include "game/ui/game/gmtip.h"

namespace {

// ---------------------------------------------------------------------------
// Shared resources of the class.

enum : uint32_t {
    // Draws one item as a set of textured quads and lays a waiting sign over it while its art is
    // not in the archive. Registering the class builds the materials, quads and image list that
    // all instances share, so it has to come before any paint. Messages change the state held in
    // an ItemImage and invalidate the frame; painting turns that state into a plan and adds the
    // models it calls for. The waiting child polls the archive, fades out once the art is there
    // and notifies its parent, which then repaints.
    ITEM_IMAGE_MAT_BACKGROUND,
    ITEM_IMAGE_MAT_FRAME,
    ITEM_IMAGE_MAT_KEY,
    ITEM_IMAGE_MAT_PLACEHOLDER,
    ITEM_IMAGE_MAT_MARK_A,
    ITEM_IMAGE_MAT_MARK_B,
    ITEM_IMAGE_MAT_DIGIT,
    ITEM_IMAGE_MATERIALS,
};

// Rows follow the order of the material enum. Mark A and the digits use the same file with
// different stage words, so they need separate materials.
const struct {
    uint32_t fileId;
    uint32_t stageWord;
} ITEM_IMAGE_MATERIAL_ART[ITEM_IMAGE_MATERIALS] = {
    {108152, 0x99A}, {108154, 0x99A}, {143031, 0x99A}, {197730, 0x19A},
    {107278, 0x19A}, {337391, 0x19A}, {107278, 0x99A},
};

constexpr uint32_t ITEM_IMAGE_TEXTURE_OP = 7;
constexpr uint32_t ITEM_IMAGE_ICON_STAGE_WORD = 0x19A;
constexpr uint32_t ITEM_IMAGE_MATERIAL_FLAGS = 0x3E2;
constexpr uint32_t ITEM_IMAGE_RENDER_FLAGS = 6;
constexpr uint32_t ITEM_IMAGE_QUAD_FORMAT = GR_FVF_POSITION | GR_FVF_TEXCOORDS(1);
constexpr float ITEM_IMAGE_SCALE = 10.0f / 9.0f;
constexpr uint32_t ITEM_IMAGE_WAIT_ART = 257172;
constexpr float ITEM_IMAGE_WAIT_POLL_SECONDS = 0.1f;
constexpr float ITEM_IMAGE_WAIT_FADE_SECONDS = 0.75f;
constexpr uint32_t ITEM_IMAGE_CHILD_WAIT = 0;

// A sheet's cell size and width in texels, and the cells per row.
struct ItemImageSheet {
    // A row may end in unused texels, so perRow counts whole cells: 128 / 52 gives 2 and 128 / 20
    // gives 6.
    float cellWidth, cellHeight;
    float width, height;
    uint32_t perRow;
};
constexpr ItemImageSheet ITEM_IMAGE_SLOT_SHEET = {52, 64, 128, 128, 2};
constexpr ItemImageSheet ITEM_IMAGE_KEY_SHEET = {24, 24, 128, 128, 5};
constexpr ItemImageSheet ITEM_IMAGE_DIGIT_SHEET = {20, 20, 128, 64, 6};
// Cells 0 to 9 of the digit sheet are the digits. Cell 11 is column 5 of row 1, starting at texel
// (100, 20).
constexpr uint32_t ITEM_IMAGE_MARK_A_CELL = 11;

// The quads: position (x0, y0)-(x1, y1) in the unit square, y down, and the
// texture region (u0, v0)-(u1, v1) of cell 0 (or the fixed cell).
struct ItemImageQuad {
    float x0, y0, x1, y1;
    float u0, v0, u1, v1;
    // Index into the shared materials, or ITEM_IMAGE_MATERIALS for the icon, which has no shared
    // material.
    uint32_t material;
};

// The region is drawn in by half a texel on each side so that filtering does not pick up the
// neighbouring cell. Cell 11 of the digit sheet thus runs from 100.5 / 128 to 119.5 / 128 across.
ItemImageQuad ItemImageCellQuad(float x0, float y0, float x1, float y1, const ItemImageSheet& sheet,
                                uint32_t cell, uint32_t material) {
    const float cx = (float)(cell % sheet.perRow) * sheet.cellWidth;
    const float cy = (float)(cell / sheet.perRow) * sheet.cellHeight;
    return {x0,
            y0,
            x1,
            y1,
            (cx + 0.5f) / sheet.width,
            (cy + 0.5f) / sheet.height,
            (cx + sheet.cellWidth - 0.5f) / sheet.width,
            (cy + sheet.cellHeight - 0.5f) / sheet.height,
            material};
}

// Quads whose cell varies are built on cell 0 and moved later by ItemImageShowCell. The two marks
// have their cell built in and must not be moved.
ItemImageQuad ItemImageQuadOf(uint32_t index) {
    const ItemImageSheet markB = {32, 32, 32, 32, 1};
    switch (index) {
    case ITEM_IMAGE_MODEL_BACKGROUND:
        return ItemImageCellQuad(0, 0, 0.734375f, 1, ITEM_IMAGE_SLOT_SHEET, 0, ITEM_IMAGE_MAT_BACKGROUND);
    case ITEM_IMAGE_MODEL_KEY:
        return ItemImageCellQuad(0.34375f, -0.03125f, 0.84375f, 0.46875f, ITEM_IMAGE_KEY_SHEET, 0,
                                 ITEM_IMAGE_MAT_KEY);
    case ITEM_IMAGE_MODEL_ICON:
        // The material index is one past the end of the shared table, so this quad must not go
        // through ItemImageEnsureModel. ItemImageMakeIcon builds its model instead.
        return {0, 0, 0.8125f, 1, 0, 0, 0.8125f, 1, ITEM_IMAGE_MATERIALS};
    case ITEM_IMAGE_MODEL_FRAME:
        return ItemImageCellQuad(0, 0, 0.734375f, 1, ITEM_IMAGE_SLOT_SHEET, 0, ITEM_IMAGE_MAT_FRAME);
    case ITEM_IMAGE_MODEL_MARK_A:
        return ItemImageCellQuad(0.4375f, 0.0625f, 0.75f, 0.375f, ITEM_IMAGE_DIGIT_SHEET, ITEM_IMAGE_MARK_A_CELL,
                                 ITEM_IMAGE_MAT_MARK_A);
    case ITEM_IMAGE_MODEL_MARK_B:
        return ItemImageCellQuad(0.3125f, 0, 0.8125f, 0.5f, markB, 0, ITEM_IMAGE_MAT_MARK_B);
    default: {
        // Digit places advance by 0.1875 but are 0.3125 wide, so neighbours overlap: place 0
        // covers 0 to 0.3125 and place 1 covers 0.1875 to 0.5.
        const float x = (float)(index - ITEM_IMAGE_MODEL_DIGIT_FIRST) * 0.1875f;
        return ItemImageCellQuad(x, 0.625f, x + 0.3125f, 0.9375f, ITEM_IMAGE_DIGIT_SHEET, 0, ITEM_IMAGE_MAT_DIGIT);
    }
    }
}

HGrMaterial sm_itemImageMaterials[ITEM_IMAGE_MATERIALS];
HGrGeoset sm_iconGeosets[ITEM_MODELS];
HFrameImageList sm_imageList;

HGrMaterial ItemImageMaterialOf(HGrTexture texture, uint32_t stageWord) {
    ASSERT_TEXT(texture, "texture");
    const uint32_t op = ITEM_IMAGE_TEXTURE_OP;
    return GrMaterialCreate(1, &texture, &op, &stageWord, nullptr, nullptr, ITEM_IMAGE_MATERIAL_FLAGS, 0);
}

HGrGeoset ItemImageBuildGeoset(const ItemImageQuad& q) {
    // Frames are y up: the unit square's top edge is at 0, going down.
    const float vertices[4][5] = {
        {q.x0, -q.y1, 0, q.u0, q.v1},
        {q.x1, -q.y1, 0, q.u1, q.v1},
        {q.x0, -q.y0, 0, q.u0, q.v0},
        {q.x1, -q.y0, 0, q.u1, q.v0},
    };
    // Two triangles over bottom left, bottom right, top left and top right, both wound clockwise
    // with y up. Changing the vertex order means changing these too.
    const uint16_t indices[6] = {0, 2, 1, 1, 2, 3};
    return GrGeosetCreate(4, ITEM_IMAGE_QUAD_FORMAT, vertices, 6, indices, 0);
}

void ItemImageClassInit() {
    for (uint32_t i = 0; i < ITEM_IMAGE_MATERIALS; ++i) {
        // A second registration without an unregistration between would overwrite live handles and
        // leak them.
        ASSERT_TEXT(!sm_itemImageMaterials[i], "!sm_materials[i]");
        wchar_t path[3];
        FileIdToPath(ITEM_IMAGE_MATERIAL_ART[i].fileId, path);
        HGrTexture texture = GrTextureCreateFromFile(path, 0);
        sm_itemImageMaterials[i] = ItemImageMaterialOf(texture, ITEM_IMAGE_MATERIAL_ART[i].stageWord);
        // Only the local texture handle is given up here; the material goes on using the texture.
        HandleClose(texture);
    }
    for (uint32_t i = 0; i < ITEM_MODELS; ++i) {
        ASSERT_TEXT(!sm_iconGeosets[i], "!sm_iconGeosets[i]");
        sm_iconGeosets[i] = ItemImageBuildGeoset(ItemImageQuadOf(i));
    }
    ASSERT_TEXT(!sm_imageList, "!sm_imageList");
    wchar_t path[3];
    FileIdToPath(ITEM_IMAGE_WAIT_ART, path);
    sm_imageList = FrameImageListLoad(19, ITEM_IMAGE_TEXTURE_OP, ITEM_IMAGE_ICON_STAGE_WORD, {56, 56}, {64, 64},
                                      path, 1);
}

void ItemImageClassEnd() {
    for (uint32_t i = 0; i < ITEM_IMAGE_MATERIALS; ++i) {
        HandleCloseSafe(sm_itemImageMaterials[i]);
        // Cleared so that the checks in ItemImageClassInit hold if the class is registered again.
        sm_itemImageMaterials[i] = nullptr;
    }
    for (uint32_t i = ITEM_MODELS; i-- > 0;) {
        ASSERT_TEXT(sm_iconGeosets[i], "sm_iconGeosets[i]");
        HandleClose(sm_iconGeosets[i]);
        sm_iconGeosets[i] = nullptr;
    }
    HandleCloseSafe(sm_imageList);
    sm_imageList = nullptr;
}

// ---------------------------------------------------------------------------
// The instance.

struct ItemImage {
    uint32_t frameId;
    uint32_t flags;
    uint32_t keyCode;
    // Owned by the instance, even for the placeholder, and replaced together with the icon model
    // on each paint.
    HGrMaterial iconMaterial;
    // Filled on first use and kept until the frame is destroyed, except for the icon's entry,
    // which is rebuilt on each paint.
    HGrModel models[ITEM_MODELS];
    uint32_t itemId;
    GmCtlItemImageSize size;
    uint32_t aux;
    // -1 means the game's own quantity is used. Zero is a real override, so tests on this field
    // compare with 0 and not for truth.
    int32_t m_stackCountOverride;
    uint32_t type;
};

ItemImage* ItemImageOf(const FrameMsgHdr* hdr) {
    ASSERT_TEXT(hdr->param && *hdr->param, "ptr");
    return static_cast<ItemImage*>(*hdr->param);
}

// A child that is already being destroyed counts as absent, so a new waiting sign can be made
// while the old one is still going away.
uint32_t ItemImageChild(const ItemImage* image, uint32_t code) {
    const uint32_t child = FrameGetChild(image->frameId, code);
    return child && !FrameIsDestroying(child) ? child : 0;
}

bool ItemImageHasItem(const ItemImage* image) {
    // GM_CTL_ITEM_TYPE_NONE equals GM_CTL_ITEM_TYPES, so the range test also turns away the empty
    // type.
    return image->itemId != 0 && image->type < GM_CTL_ITEM_TYPES;
}

// An override wins over everything, even with no item set. Without one, only type ITEM has a
// quantity; the PvP types count 0.
uint32_t ItemImageCount(const ItemImage* image) {
    if (image->m_stackCountOverride >= 0)
        return (uint32_t)image->m_stackCountOverride;
    if (!image->itemId || image->type != GM_CTL_ITEM_TYPE_ITEM)
        return 0;
    return IItemImageWorld()->quantity(image->itemId);
}

void ItemImageAttachTip(ItemImage* image) {
    const uint32_t frameId = image->frameId;
    if (image->flags & GM_CTL_ITEM_FLAG_TIP_ABOVE)
        FrameSetTipPlacement(frameId, 10, 5, {0, 0});
    else
        FrameSetTipPlacement(frameId, 12, 3, {0, 0});
    if (!image->itemId) {
        FrameClearTip(frameId);
        return;
    }
    if (!ItemImageWantsTip(image->flags, image->itemId))
        return;
    switch (image->type) {
    case GM_CTL_ITEM_TYPE_ITEM:
        // The override also picks the tip: with -1 the plain item tip is attached, with 0 or more
        // the count tip that carries the number.
        if (image->m_stackCountOverride < 0) {
            const GmTipItemParams tip = {image->itemId, 255};
            FrameSetTip(frameId, ITEM_IMAGE_TIP_STYLES, GmTipItemProc, &tip, sizeof(tip));
        } else {
            const GmTipItemCountParams tip = {image->itemId, (uint32_t)image->m_stackCountOverride, 255};
            FrameSetTip(frameId, ITEM_IMAGE_TIP_STYLES, GmTipItemCountProc, &tip, sizeof(tip));
        }
        break;
    case GM_CTL_ITEM_TYPE_PVP_ITEM: {
        const GmTipItemParams tip = {image->itemId, 255};
        FrameSetTip(frameId, ITEM_IMAGE_TIP_STYLES, GmTipPvpItemProc, &tip, sizeof(tip));
        break;
    }
    case GM_CTL_ITEM_TYPE_PVP_UNLOCK: {
        const GmTipItemParams tip = {image->itemId, 255};
        FrameSetTip(frameId, ITEM_IMAGE_TIP_STYLES, GmTipPvpUnlockProc, &tip, sizeof(tip));
        break;
    }
    default:
        break;
    }
}

// Whether the item's art is in the archive.
bool ItemImageArtPresent(uint32_t type, uint32_t itemId) {
    ASSERT_TEXT(itemId, "itemId");
    ASSERT_TEXT(type < GM_CTL_ITEM_TYPES, "type < GM_CTL_ITEM_TYPES");
    // Unlock rows name no art file of their own: their icons come whole.
    if (type == GM_CTL_ITEM_TYPE_PVP_UNLOCK)
        return true;
    const ItemImageWorld* world = IItemImageWorld();
    const uint32_t fileId = world->artFile(type, itemId);
    // A file id of 0 means there is no art, and it is answered here without asking the archive.
    return fileId && world->fileExists(fileId);
}

void ItemImageModelAt(HGrModel model, float width, float height) {
    GrTransformSetIdentity(GR_TRANSFORM_MODEL);
    // The quads hang from y 0 downwards, so raising them by the client height puts their top edge
    // at the top of the client.
    const MathVec3 offset = {0, height, 0};
    GrTransformTranslate(GR_TRANSFORM_MODEL, &offset);
    // Both axes use the width, so cells keep their proportions in a client that is not square. At
    // width 90 one unit becomes 100, and the background quad is about 73.4 wide.
    const MathVec3 scale = {width * ITEM_IMAGE_SCALE, width * ITEM_IMAGE_SCALE, 1};
    GrTransformScale(GR_TRANSFORM_MODEL, &scale);
    GrModelSetTransform(model, 0);
}

// Moves the texture by whole cells from the quad's built-in cell 0. Cell 7 of the key sheet is
// column 2, row 1, a shift of 48 / 128 and 24 / 128.
void ItemImageShowCell(HGrModel model, const ItemImageSheet& sheet, uint32_t cell) {
    GrTransformSetIdentity(GR_TRANSFORM_TEXTURE);
    const MathVec3 move = {(float)(cell % sheet.perRow) * sheet.cellWidth / sheet.width,
                           (float)(cell / sheet.perRow) * sheet.cellHeight / sheet.height, 0};
    GrTransformTranslate(GR_TRANSFORM_TEXTURE, &move);
    GrModelSetTextureTransform(model, 0);
}

// Models are made at first need, so an image that shows no digits or marks holds none for them. A
// failed creation leaves the entry null: the caller has to test the result, and the next call
// tries again.
HGrModel ItemImageEnsureModel(ItemImage* image, uint32_t index) {
    if (!image->models[index]) {
        const ItemImageQuad quad = ItemImageQuadOf(index);
        HGrMaterial material = sm_itemImageMaterials[quad.material];
        image->models[index] = GrModelCreate(1, &sm_iconGeosets[index], &material, nullptr, nullptr);
        if (image->models[index])
            GrModelSetRenderFlags(image->models[index], ITEM_IMAGE_RENDER_FLAGS);
    }
    return image->models[index];
}

// Clearing the handles matters because this runs on each paint and again on destroy, where the
// loop over all models would otherwise close the icon a second time.
void ItemImageDropIcon(ItemImage* image) {
    HandleCloseSafe(image->models[ITEM_IMAGE_MODEL_ICON]);
    HandleCloseSafe(image->iconMaterial);
    image->models[ITEM_IMAGE_MODEL_ICON] = nullptr;
    image->iconMaterial = nullptr;
}

void ItemImageAdd(ItemImage* image, HGrModel model, uint32_t layer, const FrameMsgPaint& paint) {
    // The paint message carries a bit mask of wanted layers, so layer 4 is added only when bit 16
    // is set.
    if (model && (paint.layers & (1u << layer)))
        FrameAddModels(image->frameId, 1, &model, layer);
}

void ItemImageMakeIcon(ItemImage* image) {
    if (image->flags & GM_CTL_ITEM_FLAG_PLACEHOLDER) {
        // A duplicate gives the instance a handle of its own. ItemImageDropIcon can then close the
        // icon material in either case without taking the shared placeholder from other instances.
        image->iconMaterial = HandleDuplicate(sm_itemImageMaterials[ITEM_IMAGE_MAT_PLACEHOLDER]);
    } else {
        HGrTexture texture = IItemImageWorld()->iconTexture(image->type, image->itemId, image->aux);
        ASSERT_TEXT(texture, "texture");
        if (texture) {
            image->iconMaterial = ItemImageMaterialOf(texture, ITEM_IMAGE_ICON_STAGE_WORD);
            // iconTexture hands over a new reference, which has to be closed here once the
            // material has been made.
            HandleClose(texture);
        }
    }
    // With no material the icon model stays null; the paint then leaves out the icon but still
    // draws the rest.
    if (!image->iconMaterial)
        return;
    image->models[ITEM_IMAGE_MODEL_ICON] =
        GrModelCreate(1, &sm_iconGeosets[ITEM_IMAGE_MODEL_ICON], &image->iconMaterial, nullptr, nullptr);
    if (image->models[ITEM_IMAGE_MODEL_ICON])
        GrModelSetRenderFlags(image->models[ITEM_IMAGE_MODEL_ICON], ITEM_IMAGE_RENDER_FLAGS);
}

void ItemImageCreateWaiting(ItemImage* image);

void ItemImagePaint(ItemImage* image, const FrameMsgPaint& paint) {
    const bool hasItem = ItemImageHasItem(image);
    // The icon is thrown away and made anew on each paint. That is why changing the item, the
    // flags or the arrival of art needs no more than an invalidate.
    ItemImageDropIcon(image);
    const ItemImageWorld* world = IItemImageWorld();
    // For an empty slot the count, item flags and rarity preference stay zero, and the world is
    // not asked about item id 0.
    ItemImagePlanInput in = {image->flags, image->keyCode, hasItem, 0, 0, false};
    if (hasItem) {
        in.count = (image->flags & GM_CTL_ITEM_FLAG_STACK_COUNT) ? ItemImageCount(image) : 0;
        in.itemFlags = world->itemFlags(image->type, image->itemId);
        in.rarityPref = world->prefFlag(ITEM_IMAGE_PREF_FLAG_RARITY);
        ItemImageMakeIcon(image);
    }
    const ItemImagePlan plan = ItemImageMakePlan(in);
    const float width = paint.clientWidth, height = paint.clientHeight;

    if (plan.backgroundCell != ITEM_IMAGE_NO_CELL) {
        const HGrModel model = ItemImageEnsureModel(image, ITEM_IMAGE_MODEL_BACKGROUND);
        if (model) {
            ItemImageModelAt(model, width, height);
            ItemImageShowCell(model, ITEM_IMAGE_SLOT_SHEET, (uint32_t)plan.backgroundCell);
            const GrColor color = {plan.backgroundColor};
            GrModelSetColor(model, &color);
            ItemImageAdd(image, model, 1, paint);
        }
    }
    if (const HGrModel frame = ItemImageEnsureModel(image, ITEM_IMAGE_MODEL_FRAME)) {
        ItemImageModelAt(frame, width, height);
        ItemImageShowCell(frame, ITEM_IMAGE_SLOT_SHEET, (uint32_t)plan.frameCell);
        ItemImageAdd(image, frame, 4, paint);
    }
    // An empty slot ends here, with at most its background and its frame drawn.
    if (!hasItem)
        return;
    if (const HGrModel icon = image->models[ITEM_IMAGE_MODEL_ICON]) {
        ItemImageModelAt(icon, width, height);
        GrModelSetSubmodelFlagByte(icon, plan.iconFlagByte);
        ItemImageAdd(image, icon, 2, paint);
    }
    // Zero can stand for no mark because model 0 is the background, which is not a mark.
    if (plan.markModel) {
        if (const HGrModel mark = ItemImageEnsureModel(image, plan.markModel)) {
            ItemImageModelAt(mark, width, height);
            ItemImageAdd(image, mark, 5, paint);
        }
    }
    if (plan.keyCell != ITEM_IMAGE_NO_CELL) {
        if (const HGrModel key = ItemImageEnsureModel(image, ITEM_IMAGE_MODEL_KEY)) {
            ItemImageModelAt(key, width, height);
            ItemImageShowCell(key, ITEM_IMAGE_KEY_SHEET, (uint32_t)plan.keyCell);
            ItemImageAdd(image, key, 5, paint);
        }
    }
    for (uint32_t place = 0; place < plan.digitCount; ++place) {
        ASSERT_TEXT(plan.digits[place] <= 9, "digit <= 9");
        // Each place has its own model, since the texture shift belongs to the model and two
        // places may show different digits. Place 0 is the leftmost, and the digit itself is the
        // cell number.
        if (const HGrModel digit = ItemImageEnsureModel(image, ITEM_IMAGE_MODEL_DIGIT_FIRST + place)) {
            ItemImageModelAt(digit, width, height);
            ItemImageShowCell(digit, ITEM_IMAGE_DIGIT_SHEET, plan.digits[place]);
            ItemImageAdd(image, digit, 6, paint);
        }
    }
    // Looking for an existing child keeps repeated paints from stacking up waiting signs for the
    // same item.
    if (!ItemImageArtPresent(image->type, image->itemId) && !ItemImageChild(image, ITEM_IMAGE_CHILD_WAIT))
        ItemImageCreateWaiting(image);
}

void ItemImageSetItem(ItemImage* image, const GmCtlItemImageItem& item) {
    ASSERT_TEXT(item.type < GM_CTL_ITEM_TYPES, "type < GM_CTL_ITEM_TYPES");
    image->aux = item.aux;
    image->itemId = item.itemId;
    image->type = item.type;
    // A PvP item without an art file is shown as empty. Otherwise ItemImageArtPresent would stay
    // false and the waiting sign would remain over the slot.
    if (item.type == GM_CTL_ITEM_TYPE_PVP_ITEM && item.itemId &&
        !IItemImageWorld()->artFile(item.type, item.itemId))
        image->itemId = 0;
    FrameInvalidate(image->frameId);
    // The sign keeps the item id and type it was created with, so it would go on polling for the
    // old item. The next paint makes a new one if the new item's art is absent too.
    if (const uint32_t waiting = ItemImageChild(image, ITEM_IMAGE_CHILD_WAIT))
        FrameDestroy(waiting);
    // Comes last because the tip depends on the item id, which may have been reset to 0 above.
    ItemImageAttachTip(image);
}

// ---------------------------------------------------------------------------
// The waiting overlay: the waiting sign over the image until the art comes.

struct ItemImageWaiting {
    uint32_t frameId;
    uint32_t itemId;
    uint32_t type;
    // Set once the art is found. It stops further polling and tells the destroy message that the
    // sign ended because the art arrived.
    bool fading;
};

struct ItemImageWaitingParam {
    uint32_t itemId;
    uint32_t type;
    HGrMaterial iconMaterial;
};

int ItemImageWaitingProc(const FrameMsgHdr* hdr, void* param, void*) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        const auto* record = static_cast<const ItemImageWaitingParam*>(*static_cast<void**>(param));
        ASSERT_TEXT(record, "param");
        *hdr->param = new (MEM_ALLOC(sizeof(ItemImageWaiting), 0))
            ItemImageWaiting{hdr->frameId, record->itemId, record->type, false};
        // The first look at the archive comes after one interval; each miss below sets the timer
        // again.
        FrameSetTimer(hdr->frameId, 0, ITEM_IMAGE_WAIT_POLL_SECONDS);
        return 0;
    }
    case FRAME_MSG_DESTROY: {
        auto* waiting = static_cast<ItemImageWaiting*>(*hdr->param);
        // Read before the record is freed, because the notification further down depends on it.
        const bool arrived = waiting->fading;
        MemFree(waiting);
        *hdr->param = nullptr;
        const uint32_t parent = FrameGetParent(hdr->frameId);
        // The parent is told only when the art arrived. A sign removed by an item change or by the
        // parent's own destruction goes quietly.
        if (arrived && parent && !FrameIsDestroying(parent))
            FrameNotifyParent(hdr->frameId, FRAME_NOTIFY_EX, nullptr, nullptr);
        return 0;
    }
    default:
        break;
    }
    if (!hdr->frameId || !hdr->param || !*hdr->param)
        return 0;
    auto* waiting = static_cast<ItemImageWaiting*>(*hdr->param);
    switch (hdr->msgId) {
    case FRAME_MSG_TIMER:
        if (waiting->fading)
            break;
        if (ItemImageArtPresent(waiting->type, waiting->itemId)) {
            waiting->fading = true;
            // The frame destroys itself when the fade ends, and that destroy message is what
            // notifies the parent. The icon is therefore repainted after the fade, not at its
            // start.
            FrameFadeOpacity(hdr->frameId, 1, 0, ITEM_IMAGE_WAIT_FADE_SECONDS, FRAME_FADE_DESTROY);
        } else {
            FrameSetTimer(hdr->frameId, 0, ITEM_IMAGE_WAIT_POLL_SECONDS);
        }
        break;
    case FRAME_MSG_PAINT: {
        const auto* paint = static_cast<const FrameMsgPaint*>(param);
        if (paint->layers & 1)
            FrameAddImage(hdr->frameId, paint->clientRect, sm_imageList, 0, 0, nullptr);
        break;
    }
    default:
        break;
    }
    return 0;
}

void ItemImageCreateWaiting(ItemImage* image) {
    // The record lives on the stack, so the child copies what it needs during its create message
    // and must not keep the pointer.
    ItemImageWaitingParam record = {image->itemId, image->type, image->iconMaterial};
    const uint32_t child = FrameCreate(image->frameId, FRAME_STYLE_FILL_PARENT, ITEM_IMAGE_CHILD_WAIT,
                                       ItemImageWaitingProc, &record, nullptr);
    FrameSetLayer(child, 1);
    FrameSetMouseFlags(child, 0, 0xFFFFFFFFu);
}

}  // namespace

// ---------------------------------------------------------------------------
// The procedure.

int GmCtlItemImageProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_REGISTER:
        ItemImageClassInit();
        return 0;
    case FRAME_MSG_CLASS_UNREGISTER:
        ItemImageClassEnd();
        return 0;
    case FRAME_MSG_CREATE: {
        ASSERT_TEXT(!*hdr->param, "!*hdr.param");
        // Zeroing the whole record matters: null handles are what mark a model as not yet made.
        // MemFree later releases the memory without a destructor, so fields must not need one.
        auto* image = new (MEM_ALLOC(sizeof(ItemImage), 0)) ItemImage{};
        image->frameId = hdr->frameId;
        image->size = {1, 1};
        image->m_stackCountOverride = -1;
        // Zero would mean type ITEM, so the empty type has to be set explicitly.
        image->type = GM_CTL_ITEM_TYPE_NONE;
        if (param && *static_cast<void**>(param)) {
            const auto* create = static_cast<const GmCtlItemImageCreateParam*>(*static_cast<void**>(param));
            image->flags = create->flags;
            image->aux = create->aux;
            image->itemId = create->itemId;
            // An unknown type becomes NONE, which ItemImageHasItem treats as an empty slot
            // whatever the item id.
            image->type = create->type < GM_CTL_ITEM_TYPES ? create->type : GM_CTL_ITEM_TYPE_NONE;
        }
        *hdr->param = image;
        return 0;
    }
    case FRAME_MSG_DESTROY: {
        ItemImage* image = ItemImageOf(hdr);
        ItemImageDropIcon(image);
        for (HGrModel& model : image->models) {
            HandleCloseSafe(model);
            model = nullptr;
        }
        MemFree(image);
        *hdr->param = nullptr;
        return 0;
    }
    default:
        break;
    }
    // Messages may come before the instance exists or after it is gone; these get the default
    // handling.
    if (!hdr->param || !*hdr->param)
        return FrameDefProc(hdr, param, out);
    ItemImage* image = ItemImageOf(hdr);
    switch (hdr->msgId) {
    case FRAME_MSG_PAINT:
        ItemImagePaint(image, *static_cast<const FrameMsgPaint*>(param));
        return 0;
    case FRAME_MSG_NOTIFY: {
        const auto* notify = static_cast<const FrameMsgNotify*>(param);
        // The waiting sign sends this after its fade, so the repaint fetches the icon texture
        // again with the art in place.
        if (notify->childCode == ITEM_IMAGE_CHILD_WAIT && notify->notifyId == FRAME_NOTIFY_EX)
            FrameInvalidate(image->frameId);
        return 0;
    }
    case FRAME_MSG_MEASURE: {
        const auto* measure = static_cast<const FrameMsgMeasure*>(param);
        if (measure->size)
            *measure->size = {image->size.width, image->size.height};
        return 0;
    }
    case GM_CTL_ITEM_MSG_GET_ITEM:
        ASSERT_TEXT(out, "out");
        *static_cast<uint32_t*>(out) = image->itemId;
        return 0;
    case GM_CTL_ITEM_MSG_GET_STACK_COUNT:
        ASSERT_TEXT(out, "out");
        *static_cast<uint32_t*>(out) = ItemImageCount(image);
        return 0;
    case GM_CTL_ITEM_MSG_SET_STACK_COUNT: {
        // The count travels in the pointer itself and is signed, so that -1 can remove the
        // override. Accepted values are -1 and 0 to 250.
        const int32_t count = (int32_t)(intptr_t)param;
        ASSERT_TEXT(count == -1 || (count >= 0 && (uint32_t)count <= ITEM_STACK_SIZE_MAX),
                    "count <= ITEM_STACK_SIZE_MAX");
        image->m_stackCountOverride = count < 0 ? -1 : count;
        FrameInvalidate(image->frameId);
        // Setting or removing the override switches between the plain tip and the count tip, so
        // the tip is attached again.
        ItemImageAttachTip(image);
        return 0;
    }
    case GM_CTL_ITEM_MSG_SET_FLAGS:
        image->flags = (uint32_t)(uintptr_t)param;
        FrameInvalidate(image->frameId);
        return 0;
    case GM_CTL_ITEM_MSG_SET_KEY:
        image->keyCode = (uint32_t)(uintptr_t)param;
        FrameInvalidate(image->frameId);
        return 0;
    case GM_CTL_ITEM_MSG_SET_ITEM:
        ASSERT_TEXT(param, "param");
        ItemImageSetItem(image, *static_cast<const GmCtlItemImageItem*>(param));
        return 0;
    case GM_CTL_ITEM_MSG_SET_SIZE:
        ASSERT_TEXT(param, "param");
        image->size = *static_cast<const GmCtlItemImageSize*>(param);
        // The size is what the measure message reports, so the layout has to be asked for again
        // and not just a repaint.
        FrameInvalidateSize(image->frameId);
        return 0;
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}
