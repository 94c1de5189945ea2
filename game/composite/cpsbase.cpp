// The composite base: equip slots, costumes and linked items.
#include "game/composite/cpsbase.h"

#include <algorithm>
#include <vector>

#include "base/os/oserr.h"
#include "base/rtl/arrsize.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtexmod.h"
#include "game/composite/cpscache.h"
#include "game/const/consteffect.h"
#include "game/const/constitem.h"
#include "game/mission/missioncli.h"

// Turns what a character wears into models attached to it. CompositeBaseSetSlot works out the
// item, costume part and dye of one slot, stores them and calls the slot hooks, which only mark
// link points invalid and queue the composite. CompositeBaseFlushPending later calls Update, and
// RebuildLinks then closes the old models and creates, scales, links and dyes the new ones. A slot
// change therefore reaches the models only at the next flush. The two lists below are shared by
// all composites and follow their construction and destruction.
const uint32_t s_actionPoint[COMPOSITE_LINK_POINTS] = {0x0932B878, 0x5F19EA9B, 0x00009A20,
                                                       0x002AE38F};

namespace {

// Every composite in creation order, and those with work to finish.
std::vector<CCompositeBase*> s_allComposites;
// Plain pointers without a reference: the destructor has to take a composite out of both lists.
// The order here is the order of updates.
std::vector<CCompositeBase*> s_pendingComposites;

// The costume part of each body slot: slot 2 part 3, slot 3 part 1, slot 5
// part 0, slot 6 part 2.
uint32_t CpsBaseBodyPartOfSlot(uint32_t slot) {
    // The caller asks only for slots 2, 3, 5 and 6, so the default stands for slot 6.
    switch (slot) {
    case 2:
        return 3;
    case 3:
        return 1;
    case 5:
        return 0;
    default:
        return 2;
    }
}

// The costume set whose parts hold a costume item's file, for any
// profession (0: none); the rule tables' row 0 holds no parts.
uint32_t CpsBaseCostumeSet(uint32_t slot, uint32_t fileId) {
    if (!fileId)
        return 0;
    // The costume's file may belong to another profession than the wearer's, so each is tried
    // until a set answers. A file made for profession 2 still leads to its set, and the caller
    // then asks that set for the wearer's own part.
    for (uint32_t prof = 0; prof < CHAR_PROFESSIONS; ++prof) {
        const uint32_t set = slot == COMPOSITE_SLOT_COSTUME_HAT
                                 ? ConstCostumeGetHatByProfession(fileId, prof)
                                 : ConstCostumeGetBodyByProfession(fileId, prof);
        if (set)
            return set;
    }
    return 0;
}

void CpsBaseCheckSlot(uint32_t slot) {
    ASSERT_TEXT(slot < ITEM_EQUIP_SLOTS, "slot < arrsize(m_slotItemId)");
}

// Dyes a link model's armour texture with the slot's colour.
void CpsBaseDyeLink(HModel link, const ItemData& data) {
    HGrTexture texture = nullptr, mask = nullptr;
    ModelGetTexture(link, 1, &texture, &mask);
    if (!texture) {
        LogMsgA(LOG_DIAGNOSTIC,
                "Linked item specifies a custom color but uses a model file %xthat does not "
                "define an armor texture.",
                data.fileId);
        HandleCloseSafe(mask);
        return;
    }
    ColorShift shift;
    ConstItemColorUnpack(data.dyeWord, data.flags, data.material, &shift);
    // With a mask the colour goes onto a clone, the mask is copied into the clone, and the result
    // goes back into the texture the model uses, so the clone can be closed. Without a mask, dyed
    // is the same handle as texture, is adjusted in place and must be closed just once, at the
    // end.
    HGrTexture dyed = mask ? GrTextureClone(texture) : texture;
    GrTextureAdjustColor(dyed, shift.c[0], shift.c[1], shift.c[2], shift.c[3], shift.c[4]);
    if (mask) {
        const int32_t origin[2] = {0, 0};
        GrTextureCopy(dyed, origin, mask, 4);
        GrTextureCopy(texture, origin, dyed, 3);
        HandleClose(dyed);
        HandleClose(mask);
    }
    HandleClose(texture);
}

}  // namespace

// Writes as many entries of points as it returns and leaves the others untouched, so a caller may
// read only that many. Type 32 fills in 0 and 1 and returns 2; an unlisted type writes nothing and
// returns 0.
uint32_t CompositeLinkPointsOfType(uint32_t itemType, uint32_t points[2]) {
    switch (itemType) {
    case 1: case 2: case 6: case 22: case 26: case 27: case 28: case 36: case 42:
        points[0] = 1;
        return 1;
    case 5: case 12: case 15: case 35:
        points[0] = 0;
        return 1;
    case 16:
        points[0] = 2;
        return 1;
    case 24:
        points[0] = 3;
        return 1;
    case 32:
        points[0] = 0;
        points[1] = 1;
        return 2;
    default:
        return 0;
    }
}

float CompositeLinkScale(float baseScale, float span) {
    if (baseScale != 1.0f)
        return baseScale;
    if (span >= 48.0f && span <= 96.0f)
        return 1.0f;
    // Only spans below 48 or above 96 get here, where the quotient is under 0.67 or over 1.33, so
    // the clamp yields one of its two ends: 47 / 72 = 0.65 becomes 0.8 and 100 / 72 = 1.39 becomes
    // 1.2.
    return std::clamp(span / 72.0f, 0.8f, 1.2f);
}

CCompositeBase::CCompositeBase(HModel model) : m_model(model) {
    s_allComposites.push_back(this);
    // A new composite is pending at once, so the next flush calls Update even when no slot has
    // been set.
    CompositeBaseQueue(this);
}

CCompositeBase::~CCompositeBase() {
    HandleCloseSafe(m_model);
    for (HModel& link : m_linkModels) {
        HandleCloseSafe(link);
        link = nullptr;
    }
    s_allComposites.erase(std::remove(s_allComposites.begin(), s_allComposites.end(), this),
                          s_allComposites.end());
    s_pendingComposites.erase(
        std::remove(s_pendingComposites.begin(), s_pendingComposites.end(), this),
        s_pendingComposites.end());
    // Tested after this composite has left the list, so that the last one finds it empty.
    if (s_allComposites.empty())
        CompositeTextureCacheClear();
}

uint32_t CCompositeBase::ItemClassFlags(uint32_t slot) {
    CpsBaseCheckSlot(slot);
    // An item in both hands answers with point 0's model. Between a slot change and the next
    // update a point can already name the slot while it still holds the former model.
    for (uint32_t i = 0; i < COMPOSITE_LINK_POINTS; ++i)
        if (m_linkSlots[i] == slot && m_linkModels[i])
            return ModelGetFlags(m_linkModels[i]);
    return 0;
}

// Takes the type from the slot's stored data, so the new data must be in place before the call. A
// point shows one slot, and the slot added last takes it over. Type 32 in slot 0 sets both link
// slots to 0 and the invalid bits to 1 | 2 = 3.
void CCompositeBase::SlotAdded(uint32_t slot) {
    CpsBaseCheckSlot(slot);
    ASSERT_TEXT(m_slotItemData[slot].fileId, "GetSlotItemData(slot).fileId");
    uint32_t points[2];
    const uint32_t count = CompositeLinkPointsOfType(m_slotItemData[slot].type, points);
    for (uint32_t i = 0; i < count; ++i) {
        m_linkSlots[points[i]] = (uint8_t)slot;
        m_linkInvalid |= 1u << points[i];
    }
    if (count)
        CompositeBaseQueue(this);
}

// Looks for the points by slot, not by item type, and queues the composite even when no point
// shows the slot.
void CCompositeBase::SlotUpdated(uint32_t slot) {
    CpsBaseCheckSlot(slot);
    for (uint32_t i = 0; i < COMPOSITE_LINK_POINTS; ++i)
        if (m_linkSlots[i] == slot)
            m_linkInvalid |= 1u << i;
    CompositeBaseQueue(this);
}

// Finds the points through the type of the outgoing item, so it must run before the slot's data is
// cleared or overwritten. The models stay until the next rebuild.
void CCompositeBase::SlotRemoved(uint32_t slot) {
    CpsBaseCheckSlot(slot);
    uint32_t points[2];
    const uint32_t count = CompositeLinkPointsOfType(m_slotItemData[slot].type, points);
    for (uint32_t i = 0; i < count; ++i) {
        m_linkSlots[points[i]] = COMPOSITE_LINK_NONE;
        m_linkInvalid |= 1u << points[i];
    }
    if (count)
        CompositeBaseQueue(this);
}

int CCompositeBase::Update() {
    RebuildLinks();
    return 1;
}

// An override that returns 0 has the new model closed and the point left empty; it is not asked
// again until the point is next marked invalid.
int CCompositeBase::AcceptLinkModel(HModel) {
    return 1;
}

uint32_t CCompositeBase::Profession() {
    return COMPOSITE_NO_PROFESSION;
}

void CCompositeBase::RebuildLinks() {
    for (uint32_t i = 0; i < COMPOSITE_LINK_POINTS; ++i) {
        if (!(m_linkInvalid & (1u << i)))
            continue;
        // The old model is unlinked from the character while its handle is still open, and then
        // closed.
        if (m_linkModels[i]) {
            if (m_model)
                ModelUnlink(m_model, s_actionPoint[i], m_linkModels[i]);
            HandleClose(m_linkModels[i]);
            m_linkModels[i] = nullptr;
        }
        const uint32_t slot = m_linkSlots[i];
        wchar_t path[4] = {};
        // The test against COMPOSITE_LINK_NONE has to come first: that value equals the number of
        // slots and would index one past the end of m_slotItemData.
        if (slot != COMPOSITE_LINK_NONE && m_slotItemData[slot].fileId &&
            FileIdToPath(m_slotItemData[slot].fileId, path) && ArchivePathExists(nullptr, path)) {
            const ItemData& data = m_slotItemData[slot];
            const float origin[3] = {0, 0, 0};
            HModel link = ModelCreate(path, origin, 2, nullptr);
            ASSERT_TEXT(link, "*modelPtr");
            if (!AcceptLinkModel(link)) {
                HandleClose(link);
            } else {
                float scale = 1.0f;
                if (m_model) {
                    float top = 0, bottom = 0;
                    ModelGetBoundingCylinder(m_model, 0, nullptr, &top, &bottom);
                    // The first argument is the model's base scale, while the span uses its
                    // current scale. A 72 unit cylinder at current scale 1.5 spans 108, which
                    // gives 1.2 when the base scale is 1.0.
                    scale = CompositeLinkScale(ModelGetScale(m_model),
                                               (top - bottom) * ModelGetUniformScale(m_model));
                    ModelSetScale(link, scale);
                    ModelLink(m_model, s_actionPoint[i], link, 0);
                } else {
                    ModelSetScale(link, scale);
                }
                if (!ConstItemColorIsIdentity(data.dyeWord, data.flags))
                    CpsBaseDyeLink(link, data);
                m_linkModels[i] = link;
            }
        }
        // Cleared also when the point stays empty, so a missing file is not looked up again at
        // every update.
        m_linkInvalid &= ~(1u << i);
    }
    // Trips when a bit has no link point, or when something called during the loop marked a point
    // the loop had already passed.
    ASSERT_TEXT(!m_linkInvalid, "!m_linkInvalid");
}

// Runs in three steps: find the costume part that covers the slot, store the resulting data and
// call the hooks, then set again the slots a changed costume covers. That last step calls this
// function for slots 2 to 6 only, which start no further round, so it goes one level deep.
void CompositeBaseSetSlot(CCompositeBase* composite, uint32_t slot, uint32_t itemId,
                          uint32_t colorOverride) {
    ASSERT(composite);
    CpsBaseCheckSlot(slot);
    const ItemData* item = itemId ? ItemCliGetData(itemId) : nullptr;

    // The costume part shown in the slot's place.
    uint32_t override = composite->m_slotOverride[slot];
    bool costumeChanged = false;
    const uint32_t prof = composite->Profession();
    // COMPOSITE_NO_PROFESSION is 11 and falls outside, so such a composite stores a costume like a
    // plain item and replaces no parts.
    if (prof >= 1 && prof <= 10) {
        uint32_t part = 0;
        if (slot == 2 || slot == 3 || slot == 5 || slot == 6) {
            if (composite->m_slotItemId[COMPOSITE_SLOT_COSTUME_BODY]) {
                const uint32_t set = CpsBaseCostumeSet(
                    COMPOSITE_SLOT_COSTUME_BODY,
                    composite->m_slotItemData[COMPOSITE_SLOT_COSTUME_BODY].fileId);
                if (set)
                    part = ConstCostumeGetBodyPart(set, CpsBaseBodyPartOfSlot(slot), prof);
            }
        } else if (slot == 4) {
            if (composite->m_slotItemId[COMPOSITE_SLOT_COSTUME_HAT]) {
                const uint32_t set = CpsBaseCostumeSet(
                    COMPOSITE_SLOT_COSTUME_HAT,
                    composite->m_slotItemData[COMPOSITE_SLOT_COSTUME_HAT].fileId);
                if (set)
                    part = ConstCostumeGetHatPart(set, prof);
            }
        } else if (slot == COMPOSITE_SLOT_COSTUME_BODY || slot == COMPOSITE_SLOT_COSTUME_HAT) {
            part = item ? item->fileId : 0;
        }
        // Any part at all counts as a change, even the same one again. A costume with the same
        // file but another dye therefore still gets through to the slots it covers.
        costumeChanged = part != override || part != 0;
        override = part;
        composite->m_slotOverride[slot] = part;
    }

    ItemData& stored = composite->m_slotItemData[slot];
    // A slot without an item can still have shown a costume part. Taking the costume off makes
    // costumeChanged true there, so the part is cleared instead of returning early.
    if (!itemId && !override) {
        if (!composite->m_slotItemId[slot] && !costumeChanged)
            return;
        composite->SlotRemoved(slot);
        stored = ItemData{};
        composite->m_slotItemId[slot] = 0;
    } else {
        ItemData data = item ? *item : ItemData{};
        if (override) {
            data.fileId = override;
            data.flags |= COMPOSITE_OVERRIDE_FLAGS;
            // A covering part takes dye and material from the costume that supplies it, not from
            // the hidden item. Slots 7 and 8 have no source and keep their own dye unless
            // colorOverride replaces it.
            const ItemData* source = nullptr;
            if (slot == 4)
                source = &composite->m_slotItemData[COMPOSITE_SLOT_COSTUME_HAT];
            else if (slot == 2 || slot == 3 || slot == 5 || slot == 6)
                source = &composite->m_slotItemData[COMPOSITE_SLOT_COSTUME_BODY];
            if (source) {
                data.dyeWord = source->dyeWord;
                data.material = source->material;
            } else if (colorOverride) {
                data.dyeWord = (uint16_t)colorOverride;
            }
        } else if (colorOverride) {
            data.dyeWord = (uint16_t)colorOverride;
            data.flags |= COMPOSITE_ITEM_FLAG_DYE;
        }
        // For an unchanged item id only the dye flag and the dye word count as a difference.
        const bool dataChanged = ((data.flags ^ stored.flags) & COMPOSITE_ITEM_FLAG_DYE) ||
                                 data.dyeWord != stored.dyeWord;
        if (itemId == composite->m_slotItemId[slot] && !costumeChanged) {
            if (!dataChanged)
                return;
            stored = data;
            composite->SlotUpdated(slot);
            return;
        }
        // The old item gives up its points before the new one claims its own: going from type 32
        // to type 2 frees points 0 and 1, then takes 1 again.
        if (composite->m_slotItemId[slot])
            composite->SlotRemoved(slot);
        composite->m_slotItemId[slot] = itemId;
        stored = data;
        composite->SlotAdded(slot);
    }

    if (!costumeChanged)
        return;
    if (slot == COMPOSITE_SLOT_COSTUME_BODY) {
        // Slot 7 is stored by now, and each of these calls reads the costume from there. They pass
        // colour 0, so a slot no longer covered goes back to its item's own dye.
        for (uint32_t body : {5u, 3u, 6u, 2u})
            CompositeBaseSetSlot(composite, body, composite->m_slotItemId[body], 0);
        // Slot 4 takes its part from slot 8, so this call changes no part because of the body
        // costume; it removes and adds the headgear again.
        if (MissionCliConfigGet("CostumeRefreshFix", 1))
            CompositeBaseSetSlot(composite, 4, composite->m_slotItemId[4], 0);
    } else if (slot == COMPOSITE_SLOT_COSTUME_HAT) {
        CompositeBaseSetSlot(composite, 4, composite->m_slotItemId[4], 0);
    }
}

// The reference points into the composite: it lives no longer than the composite, and the next
// change of the slot shows through it.
const ItemData& CompositeBaseGetSlotData(const CCompositeBase* composite, uint32_t slot) {
    ASSERT(composite);
    ASSERT_TEXT(slot < ITEM_EQUIP_SLOTS, "slot < arrsize(m_slotItemData)");
    return composite->m_slotItemData[slot];
}

uint32_t CompositeBaseGetSlotItem(const CCompositeBase* composite, uint32_t slot) {
    ASSERT(composite);
    CpsBaseCheckSlot(slot);
    return composite->m_slotItemId[slot];
}

// The caller has to close the returned handle.
HModel CompositeBaseGetSlotModel(const CCompositeBase* composite, uint32_t slot) {
    ASSERT(composite);
    CpsBaseCheckSlot(slot);
    for (uint32_t i = 0; i < COMPOSITE_LINK_POINTS; ++i)
        if (composite->m_linkSlots[i] == slot && composite->m_linkModels[i])
            return HandleDuplicate(composite->m_linkModels[i]);
    return nullptr;
}

void CompositeBaseQueue(CCompositeBase* composite) {
    ASSERT(composite);
    auto found = std::find(s_pendingComposites.begin(), s_pendingComposites.end(), composite);
    if (found != s_pendingComposites.end())
        s_pendingComposites.erase(found);
    s_pendingComposites.push_back(composite);
}

// Compares addresses without following the pointer, so the flush can ask about a composite that
// has been destroyed since its snapshot.
bool CompositeBaseIsPending(const CCompositeBase* composite) {
    return std::find(s_pendingComposites.begin(), s_pendingComposites.end(), composite) !=
           s_pendingComposites.end();
}

void CompositeBaseFlushPending() {
    // An update may queue composites again: each is taken from a snapshot
    // and leaves the list only when it is still there and done.
    const std::vector<CCompositeBase*> pending = s_pendingComposites;
    // A composite first queued during this loop is not in the snapshot and waits for the next
    // flush. One that was removed from the pending list by an earlier update is skipped.
    for (CCompositeBase* composite : pending) {
        if (!CompositeBaseIsPending(composite))
            continue;
        if (composite->Update())
            s_pendingComposites.erase(std::find(s_pendingComposites.begin(),
                                                 s_pendingComposites.end(), composite));
    }
}

uint32_t CompositeBaseCount() {
    return (uint32_t)s_allComposites.size();
}
