// Equipment props of character agents with their costume auras, and the
// map's point sounds that the context reset stops.
#include "game/char/charequip.h"

#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "engine/map/mapdata.h"
#include "engine/map/mapquery.h"
#include "engine/map/mapstandin.h"
#include "engine/sound/snd.h"
#include "game/agentview/av.h"
#include "game/char/charcli_int.h"
#include "game/char/charenv.h"
#include "game/const/constchar.h"
#include "game/const/consteffect.h"
#include "game/item/itemcli.h"

namespace {

constexpr uint32_t ITEM_TYPE_BUNDLE = 6;
// The altitude of a map sound is asked with this reference height.
constexpr float MAP_SOUND_REFERENCE_Z = 1.0f;
constexpr uint32_t EQUIP_PROPS = 9;
// The agent view's slot of each equipment prop.
constexpr uint32_t s_viewSlot[EQUIP_PROPS] = {0, 1, 2, 5, 3, 6, 4, 7, 8};

bool IsBundle(uint32_t item) {
    const ItemData* data = item ? ItemCliGetData(item) : nullptr;
    return data && data->type == ITEM_TYPE_BUNDLE;
}

// The costume set whose parts hold the item's file, for any profession (0:
// none): profession 0 wears no part, so its row finds no set.
uint32_t CostumeSet(uint32_t slot, uint32_t fileId) {
    for (uint32_t profession = 0; profession < CHAR_PROFESSIONS; ++profession) {
        const uint32_t set = slot == 8 ? ConstCostumeGetHatByProfession(fileId, profession)
                                       : ConstCostumeGetBodyByProfession(fileId, profession);
        if (set)
            return set;
    }
    return 0;
}

// The costume aura of an item in view slot 7 (body) or 8 (hat), or none.
uint32_t CostumeAura(uint32_t slot, uint32_t item) {
    const ItemData* data = item ? ItemCliGetData(item) : nullptr;
    const uint32_t set = data ? CostumeSet(slot, data->fileId) : 0;
    if (!set)
        return CHAR_AURA_NONE;
    return slot == 8 ? ConstCostumeGetHat(set)->value : ConstCostumeGetBody(set)->value;
}

void SetProp(uint32_t agent, uint32_t prop, uint32_t item) {
    CharCliChar* character = CharCliCharGet(agent);
    const uint32_t old = character ? character->m_equip[prop] : 0;
    if (character)
        character->SetEquip(prop, item);
    if (prop == 0 && item != old) {
        if (IsBundle(item)) {
            const uint32_t msg[2] = {agent, item};
            ICharBroadcast(CHAR_MSG_BUNDLE_TAKEN, msg, sizeof(msg));
        } else if (IsBundle(old)) {
            ICharBroadcast(CHAR_MSG_BUNDLE_DROPPED, &agent, sizeof(agent));
        }
    }
    const uint32_t slot = s_viewSlot[prop];
    if (slot == 7 || slot == 8) {
        const uint32_t oldAura = CostumeAura(slot, old);
        if (oldAura != CHAR_AURA_NONE)
            AvCharPostEffect0(agent, oldAura, 0);
        const uint32_t newAura = CostumeAura(slot, item);
        if (newAura != CHAR_AURA_NONE) {
            ICharPreloadModel(ConstAuraGet(newAura)->modelFile);
            AvCharPostEffect0(agent, newAura, 1);
        }
    }
    if (!AvCharDispatchAccepts(agent, true, item ? "AvCharSetWeaponSlot" : "AvCharPostAction27"))
        return;
    if (item)
        AvCharSetWeaponSlot(agent, slot, item);
    else
        AvCharPostAction27(agent, slot);
}

}  // namespace

void CharCliOnEquipPair(uint32_t agent, uint32_t item0, uint32_t item1) {
    SetProp(agent, 0, item0);
    SetProp(agent, 1, item1);
}

void CharCliOnEquipAll(uint32_t agent, uint32_t item0, uint32_t item1, uint32_t item2,
                       uint32_t item3, uint32_t item4, uint32_t item5, uint32_t item6,
                       uint32_t item7, uint32_t item8) {
    const uint32_t items[EQUIP_PROPS] = {item0, item1, item2, item3, item4,
                                         item5, item6, item7, item8};
    for (uint32_t prop = 0; prop < EQUIP_PROPS; ++prop)
        SetProp(agent, prop, items[prop]);
}

void CharCliOnEquipOne(uint32_t agent, uint32_t prop, uint32_t item) {
    if (prop >= EQUIP_PROPS) {
        LogMsgA(LOG_DIAGNOSTIC, "CharCliOnEquipOne (agent %u, prop %u): No such prop", agent, prop);
        return;
    }
    SetProp(agent, prop, item);
}

void CharCliOnMapSound(const CharRecvPoint& point, uint32_t fileId) {
    wchar_t path[3];
    if (!fileId || !FileIdToPath(fileId, path)) {
        LogMsgA(LOG_DIAGNOSTIC, "CharCliOnMapSound (file %u): No archive path", fileId);
        return;
    }
    // The server may place a sound while no map is loaded (before the first
    // map or after leaving one): there is no ground to stand it on.
    if (!MapGetData()) {
        LogMsgA(LOG_DIAGNOSTIC, "CharCliOnMapSound (file %u): dropped: no map is loaded", fileId);
        return;
    }
    const float position[3] = {point.x, point.y,
                               MapGetAltitude(point.x, point.y, point.plane, MAP_SOUND_REFERENCE_Z)};
    if (HSound sound = SndPlay3d(path, 1, position, 0.0f))
        ICharCliGetContext()->mapSounds.Add(sound);
}
