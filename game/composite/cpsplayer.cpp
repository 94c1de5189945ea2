// Player composites.
#include "game/composite/cpsplayer.h"

#include "base/os/oserr.h"
#include "base/rtl/arrsize.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "game/composite/cpsplayer_int.h"
#include "game/composite/data/cpsdata.h"
#include "game/const/constchar.h"
#include "game/const/constcolor.h"
#include "game/const/consteffect.h"
#include "game/const/constitem.h"

namespace {

// Builds a player's model from a packed appearance word and keeps its geometry and painted
// textures in step with equipment and looks. Creation settles on a race, sex and profession that
// have parts, makes the skeleton model and fills the base components; slot events and the
// appearance and tabard calls change components afterwards. They record the work in bit masks, bit
// i for component i: m_changedMask for geometry, m_blitMask for painting, m_pendingMask for
// placeholder images. Once the composite is queued, Update turns the masks into model calls and
// clears the first two.
const CompositePlayerTestHooks* s_cpsPlayerHooks = nullptr;

// {shift, bits} of the appearance word's fields.
const uint8_t s_cpsPlayerField[8][2] = {{15, 5}, {10, 5}, {24, 6}, {20, 4},
                                        {30, 2}, {1, 4},  {0, 1},  {5, 5}};

// Indexed by profession. CompositePlayerScale spreads the heights 0.08 to either side of the
// entry.
const float s_scaleBase[CHAR_PROFESSIONS] = {1.0f,  1.05f, 1.0f, 0.95f, 1.03f, 1.05f,
                                             1.05f, 1.0f,  1.03f, 1.0f, 1.0f};

// Headgear costumes that hide the face.
const uint32_t s_cpsPlayerHatCostume[] = {2784, 2795, 2804, 3548, 3668};

// Body costume sets that hide the head parts and headgear sets that hide
// the face.
constexpr uint32_t CPS_PLAYER_HOOD_SET = 15;
// These are costume set numbers from ConstCostumeGetHatByProfession, while s_cpsPlayerHatCostume
// holds file ids as they stand in the slot data; the two are not interchangeable.
const uint32_t s_cpsPlayerHatSet[] = {10, 12, 13, 16, 17};

constexpr uint16_t CPS_PLAYER_HEAD_BITS = 0x7;  // components 0, 1, 2

uint32_t CpsPlayerFaceType(uint32_t sex) {
    return sex == 1 ? 10u : 11u;
}
uint32_t CpsPlayerHairType(uint32_t sex) {
    return sex == 1 ? 12u : 13u;
}
uint32_t CpsPlayerSexSlot(uint32_t sex) {
    return sex == 1 ? (uint32_t)COMPOSITE_SLOT_SEX1 : 0u;
}

bool CpsPlayerIsHatCostume(uint32_t fileId) {
    for (uint32_t id : s_cpsPlayerHatCostume)
        if (id == fileId)
            return true;
    return false;
}

// The first id of a list, or 0 when the list is empty.
uint32_t CpsPlayerFirstId(uint32_t type, uint32_t race, uint32_t profession) {
    uint32_t count = 0;
    const uint16_t* ids = CompositeDataGetIds(type, race, profession, &count);
    return count ? ids[0] : 0;
}

// The sex's geometry file of a listed id (0 when none or not in the table).
uint32_t CpsPlayerGeometryOf(uint32_t id, uint32_t sex) {
    if (!CompositeDataHasItem(id))
        return 0;
    return CompositeDataGetItem(id).file[CpsPlayerSexSlot(sex)];
}

void CpsPlayerLogAsset(const char* what, uint32_t race, uint32_t sex, uint32_t profession) {
    LogMsgA(LOG_WARNING, "Composite: %s [race %u, sex %u, profession %u]", what, race, sex,
            profession);
}

// Whether race, sex and profession have every part a player needs; the
// first thing missing is logged when log is set.
bool CpsPlayerTestAssets(uint32_t race, uint32_t sex, uint32_t profession, uint32_t flags,
                         bool log) {
    ASSERT_TEXT(race < CHAR_APPEARANCE_RACES, "race < CHAR_APPEARANCE_RACES");
    ASSERT_TEXT(sex < CHAR_APPEARANCE_SEXES, "sex < CHAR_APPEARANCE_SEXES");
    ASSERT_TEXT(profession < CHAR_PROFESSIONS, "prof < CHAR_PROFESSIONS");
    const char* missing = nullptr;
    // Both colour lookups below fill this inside their conditions; the comma operator drops the
    // returned records and tests the count alone.
    uint32_t count = 0;
    // The same choice of list, 2 or 1, is made again in CompositePlayerCreate, and the two must
    // agree for this test to cover the skeleton that gets built.
    const uint32_t skeleton =
        CpsPlayerFirstId((flags & COMPOSITE_PLAYER_SKELETON_2) ? 2 : 1, race, profession);
    if (!skeleton || !CpsPlayerGeometryOf(skeleton, sex)) {
        missing = "Missing skeleton";
    } else if (!CpsPlayerFirstId(CpsPlayerFaceType(sex), race, profession)) {
        missing = "Missing face";
    } else if (!CpsPlayerFirstId(CpsPlayerHairType(sex), race, profession)) {
        missing = "Missing hair";
    } else if (ConstColorSkinGet(race, sex, profession, &count), !count) {
        missing = "Missing skin color";
    } else if (ConstColorHairGet(race, sex, profession, &count), !count) {
        missing = "Missing hair color";
    } else {
        // These are the four lists SetBaseComponents draws components 3 to 6 from. It passes the
        // first id straight on to CompositeComponentSet, which asserts that it is not 0.
        for (uint32_t type : {3u, 4u, 5u, 6u}) {
            const uint32_t id = CpsPlayerFirstId(type, race, profession);
            if (!id) {
                missing = "Missing base composite";
                break;
            }
            if (!CpsPlayerGeometryOf(id, sex)) {
                missing = "Missing base geometry";
                break;
            }
        }
    }
    if (missing && log)
        CpsPlayerLogAsset(missing, race, sex, profession);
    return !missing;
}

// The id at index (taken modulo the list's length) of a list; "count" when
// the list is empty.
uint32_t CpsPlayerListId(uint32_t type, uint32_t race, uint32_t profession, uint32_t index) {
    uint32_t count = 0;
    const uint16_t* ids = CompositeDataGetIds(type, race, profession, &count);
    ASSERT_TEXT(count, "count");
    // Wrapping keeps an oversized index from the appearance word inside the list: index 7 in a
    // list of 5 picks entry 2.
    return ids[index % count];
}

// The face field counts through the profession's faces across the races, in race order. With 4
// faces for race 0 and 3 for race 1, field value 5 is face 1 of race 1. A value beyond all races
// keeps the composite's own race and wraps in CpsPlayerListId. Profession 0 skips the search and
// uses the field as it is.
uint32_t CpsPlayerFaceId(const CCompositePlayer& p) {
    uint32_t index = CompositeAppearanceField(p.m_appearance, 0);
    uint32_t race = p.m_race;
    if (p.m_profession) {
        uint32_t start = 0;
        for (uint32_t r = 0; r < CHAR_APPEARANCE_RACES; ++r) {
            const uint32_t count = ConstCharGetAppearanceCount(0, r, p.m_profession, p.m_sex);
            if (index < start + count) {
                race = r;
                index -= start;
                break;
            }
            start += count;
        }
    }
    return CpsPlayerListId(CpsPlayerFaceType(p.m_sex), race, p.m_profession, index);
}

uint32_t CpsPlayerHairId(const CCompositePlayer& p) {
    uint32_t index = CompositeAppearanceField(p.m_appearance, 2);
    uint32_t race = p.m_race;
    // The resolver turns the field value into a race and an index within that race's hair;
    // profession 0 uses the field as it is.
    if (p.m_profession)
        ConstCharGetAppearanceRace2(index, p.m_profession, p.m_sex, &index, &race);
    return CpsPlayerListId(CpsPlayerHairType(p.m_sex), race, p.m_profession, index);
}

// The 5-byte hair (field 1) or skin (field 7) colour record of the word.
const uint8_t* CpsPlayerColor(const CCompositePlayer& p, uint32_t field) {
    uint32_t index = CompositeAppearanceField(p.m_appearance, field);
    uint32_t race = p.m_race;
    if (p.m_profession) {
        if (field == 1)
            ConstCharGetAppearanceRace1(index, p.m_profession, &index, &race);
        else
            ConstCharGetAppearanceRace7(index, p.m_profession, &index, &race);
    }
    uint32_t count = 0;
    const uint8_t* records = field == 1 ? ConstColorHairGet(race, p.m_sex, p.m_profession, &count)
                                        : ConstColorSkinGet(race, p.m_sex, p.m_profession, &count);
    if (!count) {
        // The resolver's race may lack colours the composite's own race has.
        records = field == 1 ? ConstColorHairGet(p.m_race, p.m_sex, p.m_profession, &count)
                             : ConstColorSkinGet(p.m_race, p.m_sex, p.m_profession, &count);
    }
    ASSERT_TEXT(count, "count");
    // Records are 5 bytes each: index 7 with 5 records wraps to record 2, at byte 10.
    return records + 5 * (index % count);
}

// Sets a component to a part; a placeholder image sets the pending bit.
void CpsPlayerSetComponent(CCompositePlayer* p, CompositeComponent* component, uint32_t index,
                           uint32_t id) {
    bool pending = false;
    CompositeComponentSet(component, id, p->m_sex, p->m_resolution, &pending);
    // This function sets but never clears the bit, which the base and item component of the same
    // index share; Update clears it once neither waits.
    if (pending)
        p->m_pendingMask |= 1u << index;
}

void CpsPlayerSetFace(CCompositePlayer* p) {
    CompositeComponent* face = &p->m_componentBase[0];
    CompositeComponentReset(face);
    CpsPlayerSetComponent(p, face, 0, CpsPlayerFaceId(*p));
    // The face's armour layer takes the hair colour, which is why a change of hair colour rebuilds
    // the face as well as the hair.
    CompositeComponentSetArmourColorRecord(face, CpsPlayerColor(*p, 1));
    CompositeComponentSetSkinColorRecord(face, CpsPlayerColor(*p, 7));
}

void CpsPlayerSetHair(CCompositePlayer* p) {
    CompositeComponent* hair = &p->m_componentBase[2];
    CompositeComponentReset(hair);
    // Only the armour layer gets a colour here; a skin layer, if the part has one, is painted
    // undyed.
    CpsPlayerSetComponent(p, hair, 2, CpsPlayerHairId(*p));
    CompositeComponentSetArmourColorRecord(hair, CpsPlayerColor(*p, 1));
}

// The component of a listed composite id: 8 for a kind without one.
uint32_t CpsPlayerComponentOf(uint32_t compositeId) {
    // The record is read without a test, so callers check CompositeDataHasItem first.
    const uint32_t kind = CompositeHeaderKind(CompositeDataGetItem(compositeId).header);
    if (kind >= CONST_COMPOSITE_COMPONENT_TYPES)
        return COMPOSITE_COMPONENT_NONE;
    return ConstCompositeGetComponent(kind);
}

// Marks both masks, since the part's geometry must leave the list and the component must be
// repainted. Queuing is left to the caller.
void CpsPlayerResetItem(CCompositePlayer* p, uint32_t c) {
    ASSERT_TEXT(c < arrsize(p->m_componentItem), "component < arrsize(m_componentItem)");
    CompositeComponentReset(&p->m_componentItem[c]);
    p->m_changedMask |= (uint16_t)(1u << c);
    p->m_blitMask |= (uint16_t)(1u << c);
}

// The skeleton model of a player with its empty blit textures.
HModel CpsPlayerCreateModel(uint32_t skeletonFile, uint32_t resolution, const float position[3],
                            uint32_t modelFlags) {
    HGrTexture blits[MODEL_NUM_TEX_BLITIDS] = {};
    blits[MODEL_TEX_BLITID_ARMOR] =
        CompositeTexCreateBlitTexture(MODEL_TEX_BLITID_ARMOR, resolution, 64);
    // CompositePlayerCreate passes 256 or 272 (256 + 16); both leave bit 0 clear, so its models
    // get all three textures.
    if (!(modelFlags & 1)) {
        blits[MODEL_TEX_BLITID_EMBLEM] =
            CompositeTexCreateBlitTexture(MODEL_TEX_BLITID_EMBLEM, resolution, 64);
        blits[MODEL_TEX_BLITID_SKIN] =
            CompositeTexCreateBlitTexture(MODEL_TEX_BLITID_SKIN, resolution, 64);
    }
    wchar_t path[FILE_ID_MAX_PATH] = {};
    CompositeDataFileIdToPath(skeletonFile, path, FILE_ID_MAX_PATH);
    HModel model = ModelCreateFromSkeleton(path, position, modelFlags, blits);
    ASSERT_TEXT(model, "model");
    for (HGrTexture texture : blits)
        HandleCloseSafe(texture);
    return model;
}

}  // namespace

// Only the pointer is stored, so the hooks must outlive their use; null turns them off.
void CompositePlayerSetTestHooks(const CompositePlayerTestHooks* hooks) {
    s_cpsPlayerHooks = hooks;
}

// Shifts the field down and masks it to its width. Field 3 is 4 bits at bit 20, so 0x00300000
// gives 3. The eight fields fill all 32 bits without overlap: 0 face, 1 hair colour, 2 hair, 3
// profession, 4 race, 5 height, 6 sex, 7 skin colour.
uint32_t CompositeAppearanceField(uint32_t appearance, uint32_t field) {
    ASSERT(field < arrsize(s_cpsPlayerField));
    return (appearance >> s_cpsPlayerField[field][0]) & ((1u << s_cpsPlayerField[field][1]) - 1);
}

int32_t CompositeAppearanceHeight(uint32_t appearance) {
    const int32_t raw = (int32_t)CompositeAppearanceField(appearance, 5);
    // Sign extension of 4 bits: 7 stays 7, 8 becomes -8 and 15 becomes -1.
    return raw >= 8 ? raw - 16 : raw;
}

// Maps heights -8 to 7 linearly onto the profession's range. For profession 0 and sex 0, whose
// base is 1.0, height -8 gives 0.92, 0 gives about 1.005 and 7 gives 1.08; sex 1 is 0.06 lower
// throughout.
float CompositePlayerScale(uint32_t profession, uint32_t sex, int32_t height) {
    ASSERT_TEXT(profession < arrsize(s_scaleBase), "profession < arrsize(s_scaleBase)");
    float lo = s_scaleBase[profession] - 0.08f;
    float hi = s_scaleBase[profession] + 0.08f;
    if (sex == 1) {
        lo -= 0.06f;
        hi -= 0.06f;
    }
    return lo + (float)(height + 8) * (hi - lo) / 15.0f;
}

CCompositePlayer::CCompositePlayer(HModel model, uint32_t flags, uint32_t resolution,
                                   uint32_t appearance, uint32_t race, uint32_t sex,
                                   uint32_t profession)
    : CCompositeBase(model), m_appearance(appearance), m_flags(flags), m_profession(profession),
      m_resolution(resolution), m_race(race), m_sex(sex) {
    for (uint32_t i = 0; i < COMPOSITE_COMPONENTS_PLAYER; ++i) {
        CompositeComponentInit(&m_componentBase[i]);
        CompositeComponentInit(&m_componentItem[i]);
    }
}

CCompositePlayer::~CCompositePlayer() {
    for (uint32_t i = 0; i < COMPOSITE_COMPONENTS_PLAYER; ++i) {
        CompositeComponentReset(&m_componentItem[i]);
        CompositeComponentReset(&m_componentBase[i]);
    }
}

void CCompositePlayer::SetBaseComponents() {
    CpsPlayerSetFace(this);
    CpsPlayerSetHair(this);
    const uint8_t* skin = CpsPlayerColor(*this, 7);
    // The order matters: list 3 goes to component 3, list 5 to component 4, list 6 to component 5
    // and list 4 to component 6.
    const uint32_t types[4] = {3, 5, 6, 4};
    for (uint32_t i = 0; i < 4; ++i) {
        CompositeComponent* body = &m_componentBase[3 + i];
        CompositeComponentReset(body);
        CpsPlayerSetComponent(this, body, 3 + i, CpsPlayerFirstId(types[i], m_race, m_profession));
        CompositeComponentSetSkinColorRecord(body, skin);
    }
    CompositeBaseQueue(this);
}

void CCompositePlayer::SetVisibilityMasks(uint32_t baseMask, uint32_t itemMask) {
    // XOR leaves the bits that differ. A base mask going from 0x7F to 0x7E gives 0x01, so
    // component 0 is marked; a part being hidden is marked just like one being shown.
    const uint16_t changed =
        (uint16_t)((m_baseVisible ^ baseMask) | (m_itemVisible ^ itemMask));
    m_baseVisible = (uint16_t)baseMask;
    m_itemVisible = (uint16_t)itemMask;
    if (!changed)
        return;
    m_changedMask |= changed;
    m_blitMask |= changed;
    CompositeBaseQueue(this);
}

void CCompositePlayer::SetItem(uint32_t compositeId, uint32_t color, uint32_t itemFlags,
                               uint32_t dye) {
    // Ids come with the server's item data: one the table lacks is logged.
    if (!CompositeDataHasItem(compositeId)) {
        LogMsgA(LOG_DIAGNOSTIC, "CICompositePlayer::SetItem(): Composite item %u is not defined.",
                compositeId);
        return;
    }
    // Each refusal below returns before anything is changed, so the component keeps its earlier
    // part.
    const uint32_t header = CompositeDataGetItem(compositeId).header;
    if (CompositeHeaderProfession(header) != m_profession) {
        LogMsgA(LOG_DIAGNOSTIC, "Composite item %u is not compatible with character profession %u",
                compositeId, m_profession);
        return;
    }
    if (header & COMPOSITE_HEADER_DEV) {
        LogMsgA(LOG_DIAGNOSTIC,
                "Composite::ValidateComposite(): Composite item %u marked with DEV flag used in "
                "LIVE build",
                compositeId);
        return;
    }
    const uint32_t c = CpsPlayerComponentOf(compositeId);
    if (c == COMPOSITE_COMPONENT_NONE) {
        LogMsgA(LOG_DIAGNOSTIC,
                "CICompositePlayer::SetItem(): Undefined component for composite item %u.",
                compositeId);
        return;
    }
    ASSERT_TEXT(c < arrsize(m_componentItem), "component < arrsize(m_componentItem)");
    CompositeComponent* component = &m_componentItem[c];
    // The same id keeps its images and geometry, so a new dye costs only a repaint.
    if (component->m_id != compositeId) {
        CompositeComponentReset(component);
        CpsPlayerSetComponent(this, component, c, compositeId);
        m_changedMask |= (uint16_t)(1u << c);
    }
    if (!ConstItemColorIsIdentity(color, itemFlags)) {
        ColorShift shift;
        ConstItemColorUnpack(color, itemFlags, dye, &shift);
        CompositeComponentSetItemColor(component, CompositeColorFromShift(shift));
    }
    uint32_t baseMask = m_baseVisible, itemMask = m_itemVisible;
    if (m_profession) {
        // These steps only clear bits; the head parts are shown again by CpsPlayerApplyCostumes or
        // SlotRemoved.
        if (ConstCostumeGetBodyByProfession(compositeId, m_profession) == CPS_PLAYER_HOOD_SET) {
            baseMask &= ~(uint32_t)CPS_PLAYER_HEAD_BITS;
            itemMask &= ~(uint32_t)CPS_PLAYER_HEAD_BITS;
        }
        const uint32_t hatSet = ConstCostumeGetHatByProfession(compositeId, m_profession);
        for (uint32_t set : s_cpsPlayerHatSet) {
            if (hatSet == set) {
                baseMask &= ~1u;
                itemMask &= ~1u;
            }
        }
    }
    SetVisibilityMasks(baseMask, itemMask);
    // Marked even when the id is unchanged, because the colour may have changed.
    m_blitMask |= (uint16_t)(1u << c);
    CompositeBaseQueue(this);
}

// The head parts shown beside the costumes of slots 7 and 8.
static void CpsPlayerApplyCostumes(CCompositePlayer* p) {
    uint32_t baseMask = p->m_baseVisible, itemMask = p->m_itemVisible;
    // The hood is tested first since it hides the whole head, face included, and leaves nothing
    // for the hat test to do. Otherwise the head is shown again and only then the face hidden for
    // certain hats, so the head bits do not depend on their earlier state.
    if (p->m_slotItemData[COMPOSITE_SLOT_COSTUME_BODY].fileId == COMPOSITE_COSTUME_BODY_HOOD) {
        baseMask &= ~(uint32_t)CPS_PLAYER_HEAD_BITS;
        itemMask &= ~(uint32_t)CPS_PLAYER_HEAD_BITS;
    } else {
        baseMask |= CPS_PLAYER_HEAD_BITS;
        itemMask |= CPS_PLAYER_HEAD_BITS;
        if (CpsPlayerIsHatCostume(p->m_slotItemData[COMPOSITE_SLOT_COSTUME_HAT].fileId)) {
            baseMask &= ~1u;
            itemMask &= ~1u;
        }
    }
    p->SetVisibilityMasks(baseMask, itemMask);
}

void CCompositePlayer::SlotAdded(uint32_t slot) {
    if (slot == COMPOSITE_SLOT_COSTUME_HAT) {
        // Components 1 and 2 both lose their item parts when a hat costume goes on.
        CpsPlayerResetItem(this, 1);
        CpsPlayerResetItem(this, 2);
        // Queued here because SetVisibilityMasks queues nothing when the masks stay the same.
        CompositeBaseQueue(this);
        CpsPlayerApplyCostumes(this);
        return;
    }
    if (slot == COMPOSITE_SLOT_COSTUME_BODY) {
        CpsPlayerApplyCostumes(this);
        return;
    }
    const ItemData& data = m_slotItemData[slot];
    if (data.flags & ITEM_FLAG_COMPOSITE)
        SetItem(data.fileId, data.dyeWord, data.flags, data.material);
    else
        CCompositeBase::SlotAdded(slot);
}

void CCompositePlayer::SlotUpdated(uint32_t slot) {
    ASSERT_TEXT(slot < ITEM_EQUIP_SLOTS, "slot < arrsize(m_slotItemId)");
    const ItemData& data = m_slotItemData[slot];
    if (data.flags & ITEM_FLAG_COMPOSITE)
        SetItem(data.fileId, data.dyeWord, data.flags, data.material);
    else
        CCompositeBase::SlotUpdated(slot);
}

// Reads the outgoing item from m_slotItemData, so the entry must still be filled when this is
// called. For the two costume slots it undoes the hiding of the costume that goes and then applies
// that of the one that stays: with the hood and a listed hat worn, removing the hood shows the
// head but hides the face again, and removing the hat leaves all head parts hidden.
void CCompositePlayer::SlotRemoved(uint32_t slot) {
    ASSERT_TEXT(slot < ITEM_EQUIP_SLOTS, "slot < arrsize(m_slotItemId)");
    const ItemData& data = m_slotItemData[slot];
    if (slot == COMPOSITE_SLOT_COSTUME_BODY || slot == COMPOSITE_SLOT_COSTUME_HAT) {
        uint32_t baseMask = m_baseVisible, itemMask = m_itemVisible;
        const uint32_t hood = m_slotItemData[COMPOSITE_SLOT_COSTUME_BODY].fileId;
        const uint32_t hat = m_slotItemData[COMPOSITE_SLOT_COSTUME_HAT].fileId;
        if (slot == COMPOSITE_SLOT_COSTUME_BODY) {
            if (hood == COMPOSITE_COSTUME_BODY_HOOD) {
                baseMask |= CPS_PLAYER_HEAD_BITS;
                itemMask |= CPS_PLAYER_HEAD_BITS;
            }
            if (CpsPlayerIsHatCostume(hat)) {
                baseMask &= ~1u;
                itemMask &= ~1u;
            }
        } else {
            if (CpsPlayerIsHatCostume(hat)) {
                baseMask |= 1u;
                itemMask |= 1u;
            }
            if (hood == COMPOSITE_COSTUME_BODY_HOOD) {
                baseMask &= ~(uint32_t)CPS_PLAYER_HEAD_BITS;
                itemMask &= ~(uint32_t)CPS_PLAYER_HEAD_BITS;
            }
        }
        SetVisibilityMasks(baseMask, itemMask);
        return;
    }
    if (!(data.flags & ITEM_FLAG_COMPOSITE)) {
        CCompositeBase::SlotRemoved(slot);
        return;
    }
    if (!CompositeDataHasItem(data.fileId))
        return;  // never set: SetItem logged it
    const uint32_t c = CpsPlayerComponentOf(data.fileId);
    if (c == COMPOSITE_COMPONENT_NONE) {
        LogMsgA(LOG_DIAGNOSTIC,
                "CICompositePlayer::RemoveItem(): Undefined component for composite item %u.",
                data.fileId);
        return;
    }
    CpsPlayerResetItem(this, c);
    // Components 1 and 2 are emptied as a pair, whichever of them the item was in.
    if (c == 2)
        CpsPlayerResetItem(this, 1);
    else if (c == 1)
        CpsPlayerResetItem(this, 2);
    CompositeBaseQueue(this);
}

// Answers from the last rebuild in Update: m_componentClassIndex gives the item's place in the
// geometry list and m_geometryFlags the flags stored for that place. An item that was hidden or
// had no geometry then has no place and gives 0.
uint32_t CCompositePlayer::ItemClassFlags(uint32_t slot) {
    ASSERT_TEXT(slot < ITEM_EQUIP_SLOTS, "equipSlot < ITEM_EQUIP_SLOTS");
    if (!m_slotItemId[slot])
        return 0;
    const ItemData& data = m_slotItemData[slot];
    if (!(data.flags & ITEM_FLAG_COMPOSITE))
        return CCompositeBase::ItemClassFlags(slot);
    if (!CompositeDataHasItem(data.fileId))
        return 0;
    const uint32_t c = CpsPlayerComponentOf(data.fileId);
    if (c == COMPOSITE_COMPONENT_NONE) {
        LogMsgA(LOG_DIAGNOSTIC,
                "CICompositePlayer::GetItemClassFlags(): Undefined component for composite item "
                "%u.",
                data.fileId);
        return 0;
    }
    ASSERT_TEXT(c < arrsize(m_componentClassIndex), "component < arrsize(m_componentClassIndex)");
    const uint8_t index = m_componentClassIndex[c];
    return index == COMPOSITE_CLASS_INDEX_NONE ? 0 : m_geometryFlags[index];
}

// Returns nonzero when no placeholder image is waiting. Links are rebuilt first, then pending
// images are upgraded, then the components are listed and painted, and finally the list goes to
// the model.
int CCompositePlayer::Update() {
    // The three head components are repainted together: a hair change, bit 2, becomes 0x7.
    if (m_blitMask & CPS_PLAYER_HEAD_BITS)
        m_blitMask |= CPS_PLAYER_HEAD_BITS;
    RebuildLinks();
    for (uint32_t i = 0; i < COMPOSITE_COMPONENTS_PLAYER; ++i) {
        if (!(m_pendingMask & (1u << i)))
            continue;
        bool basePending = false, itemPending = false;
        if (m_componentBase[i].m_id)
            CompositeComponentUpgrade(&m_componentBase[i], &basePending);
        if (m_componentItem[i].m_id)
            CompositeComponentUpgrade(&m_componentItem[i], &itemPending);
        // The masks are marked only when the last placeholder of the pair is gone; an image that
        // arrives earlier does not by itself cause a repaint.
        if (!basePending && !itemPending) {
            m_pendingMask &= ~(1u << i);
            m_changedMask |= (uint16_t)(1u << i);
            m_blitMask |= (uint16_t)(1u << i);
        }
    }
    if (!m_changedMask && !m_blitMask)
        return m_pendingMask == 0;

    // Each component adds two entries at most, its base and its item geometry.
    uint32_t list[COMPOSITE_PLAYER_GEOMETRY];
    uint32_t count = 0;
    for (uint8_t& index : m_componentClassIndex)
        index = COMPOSITE_CLASS_INDEX_NONE;
    for (uint32_t i = 0; i < COMPOSITE_COMPONENTS_PLAYER; ++i) {
        const CompositeComponent& base = m_componentBase[i];
        const CompositeComponent& item = m_componentItem[i];
        const bool baseShown = (m_baseVisible & (1u << i)) && base.m_id;
        const bool itemShown = (m_itemVisible & (1u << i)) && item.m_id;
        const bool paint = (m_blitMask & (1u << i)) != 0;
        bool itemOverlay = false;
        // Looked up before the base part, because an item geometry that is not an overlay keeps
        // the base geometry out of the list. The base is still painted.
        const uint32_t itemGeometry =
            itemShown ? CompositeComponentGetGeometry(&item, &itemOverlay) : 0;
        if (baseShown) {
            bool overlay = false;
            const uint32_t geometry = CompositeComponentGetGeometry(&base, &overlay);
            if (geometry && !(itemGeometry && !itemOverlay))
                list[count++] = geometry;
            if (paint && m_model)
                CompositeComponentPaint(&base, m_model, m_profession, m_sex, i, m_resolution);
        }
        // Painted after the base of the same component, so the item's layers land on top.
        if (itemShown) {
            if (itemGeometry) {
                // Taken before the append, so it is the item's own position: with one entry
                // already listed, the item gets 1.
                m_componentClassIndex[i] = (uint8_t)count;
                list[count++] = itemGeometry;
            }
            if (paint && m_model)
                CompositeComponentPaint(&item, m_model, m_profession, m_sex, i, m_resolution);
        }
    }
    // The model gets the full list even if one component changed, while a pure repaint leaves its
    // geometry alone. An empty list is not sent.
    if (count && m_changedMask) {
        if (m_model)
            ModelAddGeometryIds(m_model, count, list, m_geometryFlags);
        if (s_cpsPlayerHooks && s_cpsPlayerHooks->geometry)
            s_cpsPlayerHooks->geometry(this, list, count);
    }
    // m_pendingMask is kept, so placeholders are tried again at the next Update.
    m_changedMask = 0;
    m_blitMask = 0;
    return m_pendingMask == 0;
}

int CCompositePlayer::AcceptLinkModel(HModel model) {
    if (m_flags & COMPOSITE_PLAYER_LINK_LOADED)
        return ModelIsLoaded(model);
    return 1;
}

uint32_t CCompositePlayer::Profession() {
    return m_profession;
}

CCompositePlayer* CompositePlayerCreate(uint32_t flags, uint32_t resolution, uint32_t appearance,
                                        const float position[3], float* scale) {
    ASSERT(resolution < COMPOSITE_RESOLUTIONS);
    uint32_t race = CompositeAppearanceField(appearance, 4);
    uint32_t sex = CompositeAppearanceField(appearance, 6);
    uint32_t profession = CompositeAppearanceField(appearance, 3);
    // The word of another player is the server's: a profession or race
    // beyond the tables builds as the first one.
    if (profession >= CHAR_PROFESSIONS || race >= CHAR_APPEARANCE_RACES) {
        CpsPlayerLogAsset("Invalid appearance", race, sex, profession);
        if (profession >= CHAR_PROFESSIONS)
            profession = 0;
        if (race >= CHAR_APPEARANCE_RACES)
            race = 0;
    }
    if (!CpsPlayerTestAssets(race, sex, profession, flags, true)) {
        const uint32_t race0 = race, sex0 = sex, profession0 = profession;
        // Steps like an odometer: race fastest, then sex, then profession. Coming back to the
        // starting profession means that every combination has failed, which is fatal.
        for (;;) {
            race = (race + 1) % CHAR_APPEARANCE_RACES;
            if (race == race0) {
                sex = 1 - sex;
                if (sex == sex0) {
                    profession = (profession + 1) % CHAR_PROFESSIONS;
                    if (profession == profession0)
                        ErrFatalPrintf("Failed to find any composite assets");
                }
            }
            if (CpsPlayerTestAssets(race, sex, profession, flags, false))
                break;
        }
        CpsPlayerLogAsset("Substituting", race, sex, profession);
    }

    // Not 0 here, since CpsPlayerTestAssets has passed for this combination.
    const uint32_t skeleton = CpsPlayerGeometryOf(
        CpsPlayerFirstId((flags & COMPOSITE_PLAYER_SKELETON_2) ? 2 : 1, race, profession), sex);
    HModel model = CpsPlayerCreateModel(skeleton, resolution, position,
                                        (flags & COMPOSITE_PLAYER_MODEL_FLAG_16) ? 272 : 256);
    const float s = CompositePlayerScale(profession, sex, CompositeAppearanceHeight(appearance));
    ModelSetScale(model, s);
    if (scale)
        *scale = s;
    // The word is stored unchanged even after a substitution, so the race, sex and profession
    // members are the ones to use, not the fields of m_appearance.
    CCompositePlayer* player =
        new CCompositePlayer(model, flags, resolution, appearance, race, sex, profession);
    player->SetBaseComponents();
    return player;
}

// Returns 0, with nothing changed, when race, sex or profession differ, because the skeleton and
// part lists depend on them; otherwise 1. Fields are compared with the stored word, not with the
// members.
int CompositePlayerSetAppearance(CCompositePlayer* p, uint32_t appearance, float* scale) {
    ASSERT(p);
    uint32_t changed = 0;
    for (uint32_t field = 0; field < 8; ++field)
        if (CompositeAppearanceField(appearance, field) !=
            CompositeAppearanceField(p->m_appearance, field))
            changed |= 1u << field;
    if (!changed) {
        if (scale)
            *scale = p->m_model ? ModelGetScale(p->m_model) : 1.0f;
        return 1;
    }
    if (changed & ((1u << 3) | (1u << 4) | (1u << 6)))
        return 0;
    const float s =
        CompositePlayerScale(p->m_profession, p->m_sex, CompositeAppearanceHeight(appearance));
    if ((changed & (1u << 5)) && p->m_model)
        ModelSetScale(p->m_model, s);
    if (scale)
        *scale = s;
    // Stored before the colours and parts are looked up, because those helpers read m_appearance.
    p->m_appearance = appearance;
    if (changed & (1u << 7)) {
        const uint8_t* skin = CpsPlayerColor(*p, 7);
        for (uint32_t c : {0u, 3u, 4u, 5u, 6u})
            CompositeComponentSetSkinColorRecord(&p->m_componentBase[c], skin);
        // Every component is repainted, not just the five recoloured, since item parts are painted
        // over the base ones.
        p->m_blitMask = 0xFFFF;
    }
    // A new hair colour alone rebuilds face and hair and sets blit bits 0 and 2, but leaves
    // m_changedMask as it is, since the geometry stays.
    if (changed & ((1u << 0) | (1u << 1) | (1u << 7))) {
        CpsPlayerSetFace(p);
        p->m_blitMask |= 1u;
        if (changed & 1u)
            p->m_changedMask |= 1u;
    }
    if (changed & ((1u << 1) | (1u << 2))) {
        CpsPlayerSetHair(p);
        p->m_blitMask |= 1u << 2;
        if (changed & (1u << 2))
            p->m_changedMask |= 1u << 2;
    }
    if (p->m_blitMask)
        CompositeBaseQueue(p);
    return 1;
}

void CompositePlayerClearItems(CCompositePlayer* p) {
    ASSERT(p);
    for (CompositeComponent& item : p->m_componentItem)
        CompositeComponentReset(&item);
    // Marking everything lets the base geometry come back wherever an item had displaced it.
    p->m_changedMask = 0xFFFF;
    p->m_blitMask = 0xFFFF;
    CompositeBaseQueue(p);
}

void CompositePlayerSetTabard(CCompositePlayer* p, uint32_t teamColorId,
                              const CompositeCape* cape) {
    ASSERT(p);
    uint32_t count = 0;
    const uint16_t* ids = CompositeDataGetIds(9, p->m_race, p->m_profession, &count);
    if (!count) {
        LogMsgA(LOG_DIAGNOSTIC, "Composite: no emblems found for profession %u", p->m_profession);
        return;
    }
    HGrTexture emblem = nullptr;
    if (p->m_model)
        ModelGetTexture(p->m_model, MODEL_TEX_BLITID_EMBLEM, &emblem, nullptr);
    if (!emblem) {
        LogMsgA(LOG_DIAGNOSTIC, "Composite: emblem texture not found in model for profession %u",
                p->m_profession);
        return;
    }
    // Painted into the model's emblem texture at once, without waiting for Update.
    if (teamColorId || cape)
        CompositeTexBlitTabard(emblem, p->m_resolution, teamColorId, cape);
    HandleClose(emblem);
    if (teamColorId) {
        const uint32_t value = ConstColorGetTeamColorValue(teamColorId);
        // The three low bytes become fractions of 255, highest first: 0xFF8000 gives 1.0, about
        // 0.502 and 0.0.
        const float param[4] = {(float)((value >> 16) & 0xFF) / 255.0f,
                                (float)((value >> 8) & 0xFF) / 255.0f,
                                (float)(value & 0xFF) / 255.0f, 0.0f};
        // m_model is not null here, as the emblem came from it.
        ModelSetParam(p->m_model, 3, param);
    }
    CompositeComponent* component = &p->m_componentBase[7];
    if (component->m_id != ids[0]) {
        CompositeComponentReset(component);
        CpsPlayerSetComponent(p, component, 7, ids[0]);
        p->m_changedMask |= 1u << 7;
    }
    // Set even when the part is already on, so component 7 is painted again after a new emblem.
    p->m_blitMask |= 1u << 7;
    CompositeBaseQueue(p);
}

void CompositePlayerClearTabard(CCompositePlayer* p) {
    ASSERT(p);
    CompositeComponentReset(&p->m_componentBase[7]);
    p->m_changedMask |= 1u << 7;
    p->m_blitMask |= 1u << 7;
    CompositeBaseQueue(p);
}

uint32_t CompositePlayerGetItemGeometry(uint32_t compositeId, uint32_t sex) {
    if (!CompositeDataHasItem(compositeId) ||
        CompositeDataGetItem(compositeId).header < COMPOSITE_HEADER_ITEM_FIRST) {
        LogMsgA(LOG_DIAGNOSTIC,
                "CICompositePlayer::GetCompositeGeometry(): Composite id %u is not an item.",
                compositeId);
        return 0;
    }
    const CompositeDataItem& item = CompositeDataGetItem(compositeId);
    // This slot wins over the sex's own geometry, which is used only when it is empty.
    uint32_t geometry = item.file[COMPOSITE_SLOT_MODEL];
    if (!geometry)
        geometry = item.file[CpsPlayerSexSlot(sex)];
    if (!geometry)
        LogMsgA(LOG_DIAGNOSTIC,
                "CICompositePlayer::GetCompositeGeometry(): Composite id %u does not have a "
                "geometry file.",
                compositeId);
    return geometry;
}

void CompositePlayerGetSummary(const CCompositePlayer* p, CompositeSummary* out) {
    ASSERT(p);
    ASSERT_TEXT(out, "summary");
    // This is also the order of the output entries. Slots without a composite are skipped and
    // leave no gap: with items in slots 4 and 6 only, they become entries 0 and 1.
    static const uint32_t s_cpsPlayerSummarySlots[COMPOSITE_SUMMARY_SLOTS] = {4, 2, 6, 3, 5};
    *out = CompositeSummary{};
    out->appearance = p->m_appearance;
    for (uint32_t slot : s_cpsPlayerSummarySlots) {
        const ItemData& data = p->m_slotItemData[slot];
        if (!(data.flags & ITEM_FLAG_COMPOSITE) || !data.fileId)
            continue;
        const uint32_t n = out->count++;
        out->compositeId[n] = data.fileId;
        out->color[n] = data.dyeWord;
        // Material 0 is reported as 43; without the dye flag the entry keeps the 0 from the
        // initialisation.
        if (data.flags & COMPOSITE_ITEM_FLAG_DYE)
            out->dye[n] = data.material ? data.material : 43u;
    }
}
