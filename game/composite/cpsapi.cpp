// Composites behind handles, the controlled player, summaries, manifests and
// the models' UI textures.
#include "game/composite/composite.h"

#include "base/os/oserr.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtexmod.h"
#include "game/composite/cpsbase.h"
#include "game/composite/cpscache.h"
#include "game/composite/cpsmonster.h"
#include "game/composite/cpsplayer.h"
#include "game/composite/data/cpsdata.h"
#include "game/const/constitem.h"
#include "game/item/itemcli.h"

namespace {

// The composite of the player's own character (a reference, not a handle).
CCompositePlayer* s_controlledPlayer = nullptr;

// The icons of models without a UI picture.
constexpr uint32_t CPS_API_UI_FALLBACK = 54560;
constexpr uint32_t CPS_API_UI_FALLBACK_MASK = 54561;
constexpr uint32_t CPS_API_UI_TEXTURE_FLAGS = 112;
constexpr uint32_t CPS_API_UI_MASK_FLAGS = 2;
// The same bit as COMPOSITE_ITEM_FLAG_DYE. The three icon loaders that take a file or composite id
// add it to their flags, so the colour functions see the dye byte as the item's own;
// CompositeLoadItemUiTexture passes the item's flags unchanged.
constexpr uint32_t CPS_API_UI_DYE_FLAG = 0x20000000;

// Player and monster handles share one key, so the object is known only as the base class here;
// callers that need a player narrow it with dynamic_cast.
CCompositeBase* CpsApiObject(HComposite composite) {
    return static_cast<CCompositeBase*>(HandleGetObject(composite, COMPOSITE_HANDLE_KEY));
}

// For calls that do not let null stand for the controlled player. The pointer is returned even
// after the assertion, so callers that use it still test it and answer 0, null or nothing.
CCompositeBase* CpsApiRequired(HComposite composite) {
    CCompositeBase* object = CpsApiObject(composite);
    ASSERT_TEXT(object, "composite");
    return object;
}

// The player composite of a handle, or the controlled player for null;
// null for a monster or when there is none.
CCompositePlayer* CpsApiPlayerOrControlled(HComposite composite) {
    if (!composite) {
        ASSERT_TEXT(s_controlledPlayer, "composite || s_controlledPlayer");
        return s_controlledPlayer;
    }
    // A monster gives null without an assertion, so player-only calls pass over monsters.
    return dynamic_cast<CCompositePlayer*>(CpsApiObject(composite));
}

// Builds an icon in three stages: find the model file, load its picture and dye mask (or the
// fallback pair), then blend a recoloured copy over the picture through the mask. The caller owns
// the one texture returned; every other texture opened on the way is closed here.
HGrTexture CpsApiLoadUiTexture(uint32_t id, uint32_t itemFlags, uint32_t color, uint32_t dye) {
    uint32_t fileId = id;
    if (itemFlags & ITEM_FLAG_COMPOSITE) {
        // Geometry differs by sex, so the same composite id can give another icon after the
        // controlled player changes. With no controlled player, sex 0 is used.
        fileId = CompositePlayerGetItemGeometry(id, s_controlledPlayer ? s_controlledPlayer->m_sex
                                                                        : 0u);
        if (!fileId) {
            // No geometry means there is no model file to open, so this case ends in a plain white
            // texture and not in the fallback icon.
            LogMsgA(LOG_DIAGNOSTIC, "LoadUiTexture(): Composite %u does not have geometry.", id);
            const GrColor white = {0xFFFFFFFF};
            return GrBuildTextureColor(&white);
        }
    }
    // Both start null because the load is skipped for file id 0 or an id without a path; the tests
    // below then lead to the fallback.
    HGrTexture texture = nullptr, mask = nullptr;
    wchar_t path[3] = {};
    if (fileId && FileIdToPath(fileId, path))
        ModelFileLoadUiTexture(path, &texture, CPS_API_UI_TEXTURE_FLAGS, &mask,
                               CPS_API_UI_MASK_FLAGS);
    // A mask without its picture (the file's content) counts as no picture.
    if (!texture && mask) {
        // Closed before the fallback is loaded: the fallback mask would overwrite this handle and
        // leak it, or, if that mask had no path, this one would be applied to a picture it does
        // not belong to.
        HandleClose(mask);
        mask = nullptr;
    }
    // Picture and mask are replaced as a pair, so a fallback icon takes the item's colour like any
    // other.
    if (!texture) {
        wchar_t fallback[3] = {};
        if (FileIdToPath(CPS_API_UI_FALLBACK, fallback))
            texture = GrTextureCreateFromFile(fallback, CPS_API_UI_TEXTURE_FLAGS);
        if (FileIdToPath(CPS_API_UI_FALLBACK_MASK, fallback))
            mask = GrTextureCreateFromFile(fallback, CPS_API_UI_TEXTURE_FLAGS);
        LogMsgA(LOG_DIAGNOSTIC, "LoadUiTexture(): Model (fileId = 0x%x) missing ui texture.",
                fileId);
    }
    // Without a mask nothing says which texels take the dye, so colour and dye are ignored.
    if (!mask)
        return texture;
    // A colour that changes nothing skips the blend: the loaded picture is returned as it is, at
    // its own size. A blended icon is 64 x 64.
    if (!ConstItemColorIsIdentity(color, itemFlags)) {
        ColorShift shift;
        ConstItemColorUnpack(color, itemFlags, dye, &shift);
        // The shift is applied to a clone because the untouched picture is still needed as the
        // bottom layer.
        HGrTexture dyed = GrTextureClone(texture);
        GrTextureAdjustColor(dyed, shift.c[0], shift.c[1], shift.c[2], shift.c[3], shift.c[4]);
        const int32_t origin[2] = {0, 0};
        // The mask goes in after the colour shift, so the shift cannot alter what it writes.
        // Below, the plain picture is copied first and the dyed clone over it; the other way round
        // the picture would cover the dye.
        GrTextureCopy(dyed, origin, mask, 4);
        const uint32_t dims[2] = {64, 64};
        HGrTexture combined = GrTextureCreateEmpty(17, dims, 0, CPS_API_UI_TEXTURE_FLAGS);
        GrTextureCopy(combined, origin, texture, 0);
        GrTextureCopy(combined, origin, dyed, 3);
        HandleClose(dyed);
        HandleClose(texture);
        texture = combined;
    }
    HandleClose(mask);
    return texture;
}

}  // namespace

void CompositeLoadData() {
    // A client started without its content (no download yet) has no
    // composite characters until the file is there; a file that is there
    // and does not parse is fatal in the loader.
    HFile file = FileHandleOpenId(COMPOSITE_DATA_FILE_ID, FILE_OPEN_READ);
    if (!file) {
        LogMsgA(LOG_WARNING, "Composite data file %u is not in the archive", COMPOSITE_DATA_FILE_ID);
        return;
    }
    // The handle only proved that the file is there; the loader is given the id, not this handle.
    HandleClose(file);
    CompositeDataLoad(COMPOSITE_DATA_FILE_ID);
}

void CompositeShutdown() {
    LogMsgA(LOG_VERBOSE, "CompositeShutdown()");
    CompositeTextureCacheClear();
    // Gives up the reference held on the player, which would otherwise keep the object alive past
    // shutdown.
    CompositeSetControlledPlayer(nullptr);
}

void CompositeFlushCache() {
    CompositeBaseFlushPending();
}

HComposite CompositeCreatePlayer(uint32_t flags, uint32_t resolution, uint32_t appearance,
                                 const float position[3], HModel* model, float* scale) {
    CCompositePlayer* player = CompositePlayerCreate(flags, resolution, appearance, position, scale);
    HComposite handle = HandleCreate<HComposite>(player, "HCompositePlayer", COMPOSITE_HANDLE_KEY);
    // The duplicate is a separate handle that the caller must close; the composite keeps its own.
    if (model)
        *model = HandleDuplicate(player->m_model);
    return handle;
}

HComposite CompositeCreateMonster(uint32_t modelFileId, uint32_t geometryFileId,
                                  const float position[3], HModel* model, float* scale) {
    CCompositeMonster* monster = CompositeMonsterCreate(modelFileId, geometryFileId, position);
    HComposite handle = HandleCreate<HComposite>(monster, "HComposite", COMPOSITE_HANDLE_KEY);
    if (model)
        *model = HandleDuplicate(monster->m_model);
    if (scale)
        *scale = 1.0f;
    return handle;
}

// Holds a counted reference on the object, not the handle, so the player stays valid here after
// the caller closes its handle. A monster's handle fails the assertion.
void CompositeSetControlledPlayer(HComposite composite) {
    CCompositePlayer* player = nullptr;
    if (composite) {
        player = dynamic_cast<CCompositePlayer*>(CpsApiObject(composite));
        ASSERT_TEXT(player, "composite");
    }
    // The new reference first: the composite may be the one controlled.
    if (player)
        player->IncRef();
    if (s_controlledPlayer)
        s_controlledPlayer->DecRef();
    // After null is stored, calls that use the controlled player for a null composite assert,
    // while CompositeGetSummary returns 0 and geometry lookups use sex 0.
    s_controlledPlayer = player;
}

int CompositeGetSummary(HComposite composite, CompositeSummary* summary) {
    ASSERT_TEXT(summary, "summary");
    *summary = CompositeSummary{};
    // Does not go through CpsApiPlayerOrControlled, which asserts when no player is controlled:
    // here that is an ordinary answer, 0 with a zeroed summary. A monster's handle gives the same.
    CCompositePlayer* player = composite
                                   ? dynamic_cast<CCompositePlayer*>(CpsApiObject(composite))
                                   : s_controlledPlayer;
    if (!player)
        return 0;
    CompositePlayerGetSummary(player, summary);
    return 1;
}

HModel CompositeGetModel(HComposite composite) {
    CCompositeBase* object = CpsApiRequired(composite);
    return object && object->m_model ? HandleDuplicate(object->m_model) : nullptr;
}

int CompositeSetAppearance(HComposite composite, uint32_t appearance, float* scale) {
    CCompositePlayer* player = CpsApiPlayerOrControlled(composite);
    // A monster also gives 0, just as a refused appearance does.
    return player ? CompositePlayerSetAppearance(player, appearance, scale) : 0;
}

void CompositeSetSlot(HComposite composite, uint32_t slot, uint32_t itemId, uint32_t colorOverride) {
    if (CCompositeBase* object = CpsApiRequired(composite))
        CompositeBaseSetSlot(object, slot, itemId, colorOverride);
}

void CompositeSetItem(HComposite composite, uint32_t compositeId, uint32_t color, uint32_t dye) {
    ASSERT_TEXT(compositeId, "id");
    // The flag follows from the dye byte: dye 5 is passed with flags 0x20000000, dye 0 with flags
    // 0, meaning the item has no dye of its own.
    if (CCompositePlayer* player = CpsApiPlayerOrControlled(composite))
        player->SetItem(compositeId, color, dye ? COMPOSITE_ITEM_FLAG_DYE : 0u, dye);
}

void CompositeClearItems(HComposite composite) {
    if (CCompositePlayer* player = CpsApiPlayerOrControlled(composite))
        CompositePlayerClearItems(player);
}

void CompositeRefreshItem(uint32_t itemId) {
    CompositeBaseRefreshItem(itemId);
}

uint32_t CompositeGetSlotItem(HComposite composite, uint32_t slot) {
    CCompositeBase* object = CpsApiRequired(composite);
    return object ? CompositeBaseGetSlotItem(object, slot) : 0;
}

HModel CompositeGetSlotModel(HComposite composite, uint32_t equipSlot) {
    CCompositeBase* object = CpsApiRequired(composite);
    ASSERT_TEXT(equipSlot < ITEM_EQUIP_SLOTS, "equipSlot < ITEM_EQUIP_SLOTS");
    return object ? CompositeBaseGetSlotModel(object, equipSlot) : nullptr;
}

uint32_t CompositeGetItemClassFlags(HComposite composite, uint32_t equipSlot) {
    CCompositeBase* object = CpsApiRequired(composite);
    ASSERT_TEXT(equipSlot < ITEM_EQUIP_SLOTS, "equipSlot < ITEM_EQUIP_SLOTS");
    return object ? object->ItemClassFlags(equipSlot) : 0;
}

void CompositeSetVisibility(HComposite composite, uint32_t setBase, uint32_t clearBase,
                            uint32_t setItem, uint32_t clearItem) {
    // Called only for its assertion: the lookup below would accept null and change the controlled
    // player instead.
    CpsApiRequired(composite);
    // Bits are cleared before others are set, so a bit named in both ends up set: mask 6 with
    // clear 2 and set 3 gives (6 & ~2) | 3 = 7.
    if (CCompositePlayer* player = CpsApiPlayerOrControlled(composite))
        player->SetVisibilityMasks((player->m_baseVisible & ~clearBase) | setBase,
                                   (player->m_itemVisible & ~clearItem) | setItem);
}

void CompositeSetTabard(HComposite composite, const uint32_t* cape, uint32_t teamColorId) {
    CpsApiRequired(composite);
    // The cape's words are read in place as a CompositeCape, so a cape that is not null must point
    // to all seven.
    if (CCompositePlayer* player = CpsApiPlayerOrControlled(composite))
        CompositePlayerSetTabard(player, teamColorId, reinterpret_cast<const CompositeCape*>(cape));
}

void CompositeSetTeamColor(HComposite composite, uint32_t teamColorId) {
    // The cape is null here, so colour 0 would leave the emblem with neither a cape nor a colour.
    ASSERT_TEXT(teamColorId, "teamColorId");
    CompositeSetTabard(composite, nullptr, teamColorId);
}

void CompositeClearTabard(HComposite composite) {
    CpsApiRequired(composite);
    if (CCompositePlayer* player = CpsApiPlayerOrControlled(composite))
        CompositePlayerClearTabard(player);
}

uint32_t CompositeGetGeometry(uint32_t compositeId) {
    return CompositePlayerGetItemGeometry(compositeId,
                                          s_controlledPlayer ? s_controlledPlayer->m_sex : 0u);
}

HGrTexture CompositeLoadUiTexture(uint32_t fileId) {
    ASSERT_TEXT(fileId, "fileId");
    return CpsApiLoadUiTexture(fileId, CPS_API_UI_DYE_FLAG, 0, 0);
}

HGrTexture CompositeLoadUiTextureByFlags(uint32_t id, uint32_t itemFlags) {
    // Id 0 is refused only as a composite id. As a file id it is allowed and ends in the fallback
    // icon.
    ASSERT_TEXT(id || !(itemFlags & ITEM_FLAG_COMPOSITE), "fileId || !(itemFlags & ITEM_FLAG_COMPOSITE)");
    return CpsApiLoadUiTexture(id, itemFlags | CPS_API_UI_DYE_FLAG, 0, 0);
}

HGrTexture CompositeLoadUiTextureDyed(uint32_t id, uint32_t itemFlags, uint32_t color, uint32_t dye) {
    ASSERT_TEXT(id || !(itemFlags & ITEM_FLAG_COMPOSITE), "fileId || !(itemFlags & ITEM_FLAG_COMPOSITE)");
    return CpsApiLoadUiTexture(id, itemFlags | CPS_API_UI_DYE_FLAG, color, dye);
}

HGrTexture CompositeLoadItemUiTexture(uint32_t itemId) {
    ASSERT_TEXT(itemId, "itemId");
    const ItemData* data = ItemCliGetData(itemId);
    // Null means the item's data is not at hand, which differs from the fallback icon of an item
    // whose model has no picture.
    if (!data)
        return nullptr;
    return CpsApiLoadUiTexture(data->fileId, data->flags, data->dyeWord, data->material);
}

HGrTexture CompositeCreateTabardTexture(uint32_t resolution) {
    return CompositeTexCreateBlitTexture(MODEL_TEX_BLITID_EMBLEM, resolution, 0);
}

void CompositeBlitTexture(HGrTexture target, uint32_t resolution, uint32_t teamColorId,
                          const uint32_t* cape) {
    // The resolution is not read from the target here, so the caller passes the one the texture
    // was created with.
    CompositeTexBlitTabard(target, resolution, teamColorId,
                           reinterpret_cast<const CompositeCape*>(cape));
}
