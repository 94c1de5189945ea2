// The composite base: the nine equip slots of a composite character (the
// item each slot holds, a copy of its data and the costume part shown in its
// place), the held items shown as models linked to the character model's
// action points, dyed and scaled to the character, and the lists every
// composite is in. Player and monster composites derive from it. Game
// thread only.
#pragma once

#include <cstdint>

#include "base/rtl/handle.h"
#include "engine/model/model.h"
#include "game/item/itemcli.h"

constexpr uint32_t COMPOSITE_LINK_POINTS = 4;
// The link slot of a link point that shows nothing.
constexpr uint8_t COMPOSITE_LINK_NONE = ITEM_EQUIP_SLOTS;
// Equip slots of costumes: the body (replacing slots 2, 3, 5, 6) and the
// headgear (replacing slot 4).
constexpr uint32_t COMPOSITE_SLOT_COSTUME_BODY = 7;
constexpr uint32_t COMPOSITE_SLOT_COSTUME_HAT = 8;
// Item flags an override part carries: a composite part with its own dye.
constexpr uint32_t COMPOSITE_OVERRIDE_FLAGS = 0x20000006;
constexpr uint32_t COMPOSITE_ITEM_FLAG_DYE = 0x20000000;
// The profession of a composite without one.
constexpr uint32_t COMPOSITE_NO_PROFESSION = 11;

class CCompositeBase : public CHandleObject {
public:
    // Takes over the character model's handle (may be null for tests of the
    // slots alone), joins the all-composites list and queues itself.
    explicit CCompositeBase(HModel model);
    // Closes the model and the link models, leaves both lists, and empties
    // the texture caches when it was the last composite.
    ~CCompositeBase() override;

    // Model flags of the link model showing the slot's item; 0 when none.
    virtual uint32_t ItemClassFlags(uint32_t slot);
    // An item entered, changed in or left a slot: the link points that show
    // it are rebuilt at the next update.
    virtual void SlotAdded(uint32_t slot);
    virtual void SlotUpdated(uint32_t slot);
    virtual void SlotRemoved(uint32_t slot);
    // Rebuilds the invalid link points; non-zero when nothing is left to do.
    virtual int Update();
    // Whether a new link model may be shown.
    virtual int AcceptLinkModel(HModel model);
    // 1..10, or COMPOSITE_NO_PROFESSION.
    virtual uint32_t Profession();

    // Rebuilds every link point whose invalid bit is set, lowest first.
    void RebuildLinks();

    HModel m_model;
    uint32_t m_linkInvalid = 0;  // bit i: link point i must be rebuilt
    HModel m_linkModels[COMPOSITE_LINK_POINTS] = {};
    uint8_t m_linkSlots[COMPOSITE_LINK_POINTS] = {COMPOSITE_LINK_NONE, COMPOSITE_LINK_NONE,
                                                   COMPOSITE_LINK_NONE, COMPOSITE_LINK_NONE};
    ItemData m_slotItemData[ITEM_EQUIP_SLOTS] = {};
    uint32_t m_slotItemId[ITEM_EQUIP_SLOTS] = {};
    uint32_t m_slotOverride[ITEM_EQUIP_SLOTS] = {};  // costume part composite id, 0 = none
};

// The link point keys of the character model: point 0 the left hand (shields
// and off-hand items), 1 the right hand (weapons), 2 and 3 further points.
extern const uint32_t s_actionPoint[COMPOSITE_LINK_POINTS];

// The link points that show an item type: their count (0, 1, or 2 for items
// held in both hands) and the points.
uint32_t CompositeLinkPointsOfType(uint32_t itemType, uint32_t points[2]);

// The scale of linked items on a character model whose base scale is
// baseScale and whose height span (cylinder 0's top minus bottom, times its
// current scale) is span: the base scale unless it is 1.0; then 1.0 for a
// span of 48 to 96, else span / 72 held to 0.8 .. 1.2.
float CompositeLinkScale(float baseScale, float span);

// Sets an equip slot to an item (0 empties it) with a colour word that
// replaces the item's own (0: none), applying costumes; asserts
// "slot < arrsize(m_slotItemId)".
void CompositeBaseSetSlot(CCompositeBase* composite, uint32_t slot, uint32_t itemId,
                          uint32_t colorOverride);
const ItemData& CompositeBaseGetSlotData(const CCompositeBase* composite, uint32_t slot);
uint32_t CompositeBaseGetSlotItem(const CCompositeBase* composite, uint32_t slot);
// A new handle of the link model showing the slot's item (an item in both
// hands: that of point 0), or null.
HModel CompositeBaseGetSlotModel(const CCompositeBase* composite, uint32_t slot);

// Appends the composite to the pending list (moving it to the tail when
// already there).
void CompositeBaseQueue(CCompositeBase* composite);
bool CompositeBaseIsPending(const CCompositeBase* composite);
// Updates every pending composite in list order; those whose update reports
// completion leave the list.
void CompositeBaseFlushPending();
// How many composites exist.
uint32_t CompositeBaseCount();
