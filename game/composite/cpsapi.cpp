// Composites behind handles.
#include "game/composite/cpsapi.h"

#include "base/os/oserr.h"
#include "game/composite/cpsbase.h"
#include "game/composite/cpsmonster.h"
#include "game/composite/cpsplayer.h"
#include "game/composite/data/cpsdata.h"

namespace {

CCompositeBase* CpsApiObject(HComposite composite) {
    return static_cast<CCompositeBase*>(HandleGetObject(composite, COMPOSITE_HANDLE_KEY));
}

// The player composite of a handle; null (after the assertion) for none or
// for a monster.
CCompositePlayer* CpsApiPlayer(HComposite composite) {
    CCompositeBase* object = CpsApiObject(composite);
    ASSERT_TEXT(object, "composite");
    return dynamic_cast<CCompositePlayer*>(object);
}

}  // namespace

HComposite CompositeCreatePlayer(uint32_t flags, uint32_t resolution, uint32_t appearance,
                                 const float position[3], HModel* model, float* scale) {
    CCompositePlayer* player = CompositePlayerCreate(flags, resolution, appearance, position, scale);
    HComposite handle = HandleCreate<HComposite>(player, "HCompositePlayer", COMPOSITE_HANDLE_KEY);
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

HModel CompositeGetModel(HComposite composite) {
    CCompositeBase* object = CpsApiObject(composite);
    ASSERT_TEXT(object, "composite");
    return object && object->m_model ? HandleDuplicate(object->m_model) : nullptr;
}

int CompositeSetAppearance(HComposite composite, uint32_t appearance, float* scale) {
    CCompositePlayer* player = CpsApiPlayer(composite);
    return player ? CompositePlayerSetAppearance(player, appearance, scale) : 0;
}

void CompositeSetItem(HComposite composite, uint32_t compositeId, uint32_t color, uint32_t dye) {
    ASSERT_TEXT(compositeId, "id");
    if (CCompositePlayer* player = CpsApiPlayer(composite))
        player->SetItem(compositeId, color, dye ? COMPOSITE_ITEM_FLAG_DYE : 0u, dye);
}

void CompositeClearItems(HComposite composite) {
    if (CCompositePlayer* player = CpsApiPlayer(composite))
        CompositePlayerClearItems(player);
}

uint32_t CompositeGetSlotItem(HComposite composite, uint32_t slot) {
    CCompositeBase* object = CpsApiObject(composite);
    ASSERT_TEXT(object, "composite");
    return object ? CompositeBaseGetSlotItem(object, slot) : 0;
}

HModel CompositeGetSlotModel(HComposite composite, uint32_t equipSlot) {
    CCompositeBase* object = CpsApiObject(composite);
    ASSERT_TEXT(object, "composite");
    ASSERT_TEXT(equipSlot < ITEM_EQUIP_SLOTS, "equipSlot < ITEM_EQUIP_SLOTS");
    return object ? CompositeBaseGetSlotModel(object, equipSlot) : nullptr;
}

uint32_t CompositeGetItemClassFlags(HComposite composite, uint32_t equipSlot) {
    CCompositeBase* object = CpsApiObject(composite);
    ASSERT_TEXT(object, "composite");
    ASSERT_TEXT(equipSlot < ITEM_EQUIP_SLOTS, "equipSlot < ITEM_EQUIP_SLOTS");
    return object ? object->ItemClassFlags(equipSlot) : 0;
}

void CompositeSetVisibility(HComposite composite, uint32_t setBase, uint32_t clearBase,
                            uint32_t setItem, uint32_t clearItem) {
    if (CCompositePlayer* player = CpsApiPlayer(composite))
        player->SetVisibilityMasks((player->m_baseVisible & ~clearBase) | setBase,
                                   (player->m_itemVisible & ~clearItem) | setItem);
}

void CompositeSetTabard(HComposite composite, const CompositeCape* cape, uint32_t teamColorId) {
    if (CCompositePlayer* player = CpsApiPlayer(composite))
        CompositePlayerSetTabard(player, teamColorId, cape);
}

void CompositeSetTeamColor(HComposite composite, uint32_t teamColorId) {
    ASSERT_TEXT(teamColorId, "teamColorId");
    CompositeSetTabard(composite, nullptr, teamColorId);
}

void CompositeClearTabard(HComposite composite) {
    if (CCompositePlayer* player = CpsApiPlayer(composite))
        CompositePlayerClearTabard(player);
}

uint32_t CompositeGetGeometry(uint32_t compositeId, uint32_t sex) {
    return CompositePlayerGetItemGeometry(compositeId, sex);
}

uint32_t CompositeGetKind(uint32_t compositeId) {
    if (!CompositeDataHasItem(compositeId))
        return COMPOSITE_KIND_NONE;
    return CompositeHeaderKind(CompositeDataGetItem(compositeId).header);
}

int CompositeIsKindForProfession(uint32_t compositeId, uint32_t profession, uint32_t kind) {
    if (!CompositeDataHasItem(compositeId))
        return 0;
    const uint32_t header = CompositeDataGetItem(compositeId).header;
    return CompositeHeaderKind(header) == kind && CompositeHeaderProfession(header) == profession;
}

HGrTexture CompositeCreateTabardTexture(uint32_t resolution) {
    return CompositeTexCreateBlitTexture(MODEL_TEX_BLITID_EMBLEM, resolution, 0);
}
