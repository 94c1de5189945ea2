/*
 * Groups lights into zones and, for the bounding sphere of a draw, binds the lights that may reach
 * it to a fixed set of device slots, reported as a bit mask. An enabled light sits in its zone's
 * list or, when its range is finite and the zone has a partition, in that partition, so a draw
 * need look at nearby cells alone. Changing a light's values releases its slot, and the next bind
 * then writes a fresh command record. The slot table and its order of use are file-wide and
 * unlocked, so calls must not overlap.
 */
#include "engine/gr/grlight.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "base/os/oserr.h"
#include "base/rtl/list.h"
#include "base/rtl/prop.h"
#include "engine/gr/ddicmd.h"
#include "engine/gr/grdev_int.h"
#include "engine/gr/grmatrix.h"
#include "engine/gr/grperf_int.h"
#include "engine/gr/grtrans.h"
#include "engine/services/partition.h"

namespace {

// The same key is given when a handle is created and when it is looked up, which keeps light
// handles and zone handles apart.
constexpr uint32_t LIGHT_KEY = HANDLE_KEY("grlt");
constexpr uint32_t ZONE_KEY = HANDLE_KEY("grlz");
constexpr uint32_t LIGHT_QUEUE = 2;
constexpr uint32_t PERF_COUNTER_LIGHTS = 5;
// One past the last valid slot, so it cannot be mistaken for a real one. It must be tested before
// it is used in a shift or as an index.
constexpr uint32_t NO_SLOT = GR_LIGHT_SLOTS;

class CIGrLight;
class CIGrLightZone;

// The partition's item: the record sits first, so the item offset is 0.
struct LightItem {
    // The partition hands back its own item pointer, and the second field leads from there to the
    // light. A cast does this, so the item has to stay the first member.
    PartitionItem item;
    CIGrLight* light;
};

// A light holds a reference on its zone, while the zone holds none on an ordinary light. Copies
// made for a duplicated zone reverse this: the zone holds them and they hold no reference back, as
// a cycle would keep both alive for good.
class CIGrLight : public CHandleObject {
public:
    ~CIGrLight() override;

    // Covers every type other than directional, not one particular type.
    bool IsOmni() const { return m_type != GR_LIGHT_DIRECTIONAL; }
    float GetFarDist() const { return m_farDist; }

    CIGrLightZone* m_zone = nullptr;  // holds a reference
    // From m_type to m_farDist: the layout of the light record's tail.
    uint32_t m_type = 0;
    float m_diffuse[3] = {};
    float m_ambient[3] = {};
    // For a directional light this holds the direction instead of a place.
    float m_position[3] = {};
    float m_nearDist = UNATTENUATING_NEAR_DIST;
    // This default stands for unlimited range and keeps a light out of the partition until a
    // finite far distance is set.
    float m_farDist = UNATTENUATING_NEAR_DIST;
    uint32_t m_enabled = 1;
    // The slot last bound, kept after it is lost. The light owns it just as long as the slot table
    // names this light, so test the table and not this number. A new light starts at 0 without
    // owning that slot.
    uint32_t m_slot = 0;
    TLink<CIGrLight> m_zoneLink;
    LightItem m_item{{}, this};
    bool m_inPartition = false;
    bool m_ownedByZone = false;  // a copy the zone owns; holds no zone reference
};

class CIGrLightZone : public CHandleObject {
public:
    ~CIGrLightZone() override;

    // The order matters when slots run short: the list is walked from its head, so directional
    // lights are bound before the others.
    LIST_DECLARE(CIGrLight, m_zoneLink) m_lights;  // directional first, omni last
    uint32_t m_flags = 0;
    uint32_t m_tileCount = 0;
    std::unique_ptr<IPartition> m_partition;
    float m_area[4] = {};
    std::vector<CIGrLight*> m_owned;  // the copies of a duplicated zone
};

struct GrLightSlot {
    CIGrLight* owner = nullptr;
};

// The owner is a plain pointer without a reference. This works because a light's destructor
// releases its slot, so no entry outlives its light.
GrLightSlot s_slots[GR_LIGHT_SLOTS];
// Slot numbers from least to most recently bound.
uint32_t s_slotOrder[GR_LIGHT_SLOTS] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10,
                                        11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
                                        22, 23, 24, 25, 26, 27, 28, 29, 30, 31};
// The largest number of lights any one draw took since the last frame update, not a total over the
// draws.
uint32_t s_frameMaxLights;
// Shared by the queries of all partitions. An item that carries the current number has already
// been visited in this query.
int32_t s_queryStamp;
// The module's own handles: they keep the global zone and the selected zone
// alive while they are so.
HGrLightZone s_globalHandle;
HGrLightZone s_selectedHandle;

// Does not assert, unlike the lookup for lights, because some callers accept that there is no
// zone. The others check the result themselves.
CIGrLightZone* ZoneOf(HGrLightZone zone) {
    return static_cast<CIGrLightZone*>(HandleGetObject(zone, ZONE_KEY));
}

CIGrLight* LightOf(HGrLight light) {
    auto* ptr = static_cast<CIGrLight*>(HandleGetObject(light, LIGHT_KEY));
    ASSERT(ptr);
    return ptr;
}

// The order table must remain a permutation of the slot numbers, since the search has no end test.
// Making slot 2 the most recent in 0, 1, 2, 3, ... 31 moves 3 to 31 one place forward and puts 2
// last; making it the least recent moves 0 and 1 back and puts 2 first.
void MoveSlot(uint32_t slot, bool toMostRecent) {
    uint32_t at = 0;
    while (s_slotOrder[at] != slot)
        ++at;
    if (toMostRecent) {
        for (; at + 1 < GR_LIGHT_SLOTS; ++at)
            s_slotOrder[at] = s_slotOrder[at + 1];
        s_slotOrder[GR_LIGHT_SLOTS - 1] = slot;
    } else {
        for (; at > 0; --at)
            s_slotOrder[at] = s_slotOrder[at - 1];
        s_slotOrder[0] = slot;
    }
}

// Called when the device's copy of the light is out of date or no longer needed. The freed slot
// goes to the front of the order, so it is reused before a slot that still holds a valid light. A
// light without a slot is left alone.
void ReleaseSlot(CIGrLight* light) {
    if (s_slots[light->m_slot].owner != light)
        return;
    s_slots[light->m_slot].owner = nullptr;
    MoveSlot(light->m_slot, false);
}

// Needs the zone and its partition to be alive still, which dictates the order of steps in both
// destructors.
void PartitionLeave(CIGrLight* light) {
    if (!light->m_inPartition)
        return;
    PartitionRemove(light->m_zone->m_partition.get(), &light->m_item);
    light->m_inPartition = false;
}

// Puts the light where its state says: the partition, the zone's list or
// neither.
void GrLightPlace(CIGrLight* light) {
    // Call this after a change to the enabled state, the position or the range. The light must
    // have its zone set, and it ends up in at most one of the two places.
    CIGrLightZone* zone = light->m_zone;
    if (!light->m_enabled) {
        light->m_zoneLink.Unlink();
        PartitionLeave(light);
        return;
    }
    // The partition is flat: it gets x, y and the far distance as a circle, and height is left to
    // the range test at draw time. A light already inside comes through here again when its circle
    // changes.
    if (light->IsOmni() && light->m_farDist != UNATTENUATING_NEAR_DIST && zone->m_partition) {
        light->m_zoneLink.Unlink();
        PartitionInsertCircle(zone->m_partition.get(), &light->m_item, light->m_position[0],
                              light->m_position[1], light->m_farDist);
        light->m_inPartition = true;
        return;
    }
    PartitionLeave(light);
    // Omni lights go to the tail and directional lights to the head, which keeps the order the
    // draw selection relies on.
    if (light->IsOmni())
        zone->m_lights.Link(light, LIST_LINK_BEFORE, nullptr);
    else
        zone->m_lights.Link(light, LIST_LINK_AFTER, nullptr);
}

CIGrLight::~CIGrLight() {
    ReleaseSlot(this);
    m_zoneLink.Unlink();
    PartitionLeave(this);
    // Comes last because it may drop the zone's final reference, and the steps above still use the
    // zone's list and partition.
    if (!m_ownedByZone)
        m_zone->DecRef();
}

CIGrLightZone::~CIGrLightZone() {
    // Copies go before the partition, as each one takes its item out of the partition while it is
    // destroyed.
    for (CIGrLight* light : m_owned)
        light->DecRef();
    if (m_partition)
        PartitionDestroy(m_partition.get());
}

// Lights still inside an old partition must be moved to the list before this call, because just
// the list is searched for lights to insert.
void BuildPartition(CIGrLightZone* zone, const float area[4], uint32_t tileCount) {
    if (zone->m_partition)
        PartitionDestroy(zone->m_partition.get());
    zone->m_partition = std::make_unique<IPartition>();
    PartitionInit(zone->m_partition.get());
    PartitionSetItemOffset(zone->m_partition.get(), 0);
    const MathRect world{area[0], area[1], area[2], area[3]};
    PartitionCreate(zone->m_partition.get(), world, tileCount);
    std::memcpy(zone->m_area, area, sizeof(zone->m_area));
    zone->m_tileCount = tileCount;
    CIGrLight* next = nullptr;
    for (CIGrLight* light = zone->m_lights.Head(); light; light = next) {
        // The next light is fetched first: placing a light in the partition unlinks it from this
        // list, after which it no longer leads anywhere.
        next = zone->m_lights.Next(light);
        if (light->IsOmni() && light->m_farDist != UNATTENUATING_NEAR_DIST)
            GrLightPlace(light);
    }
}

// Calls fn for each light of the zone's partition whose cells overlap the
// rectangle, each light once.
template <class Fn>
bool ForPartitionLights(CIGrLightZone* zone, const MathRect& rect, Fn&& fn) {
    // The callback can stop the walk by returning false, which becomes the result. The matching
    // cells are stored in the partition itself, so the callback must not start another query on
    // the same partition.
    IPartition* partition = zone->m_partition.get();
    PartitionCellRect cells;
    PartitionGetCellRect(partition, rect, &cells);
    const uint32_t count = PartitionQueryRect(partition, cells);
    const int32_t stamp = ++s_queryStamp & 0x7FFFFFFF;
    for (uint32_t c = 0; c < count; ++c) {
        IPartition::Cell* cell = partition->m_results[c];
        for (IPartition::Tag* tag = cell->tags.Head(); tag; tag = cell->tags.Next(tag)) {
            auto* item = static_cast<LightItem*>(tag->item);
            // A light whose circle covers two cells has a tag in both. With stamp 7, the first tag
            // sets 7 and calls the callback; the second finds 7 and is skipped.
            if (item->item.user[0] == stamp)
                continue;
            item->item.user[0] = stamp;
            if (!fn(item->light))
                return false;
        }
    }
    return true;
}

CIGrLightZone* NewZone(uint32_t flags) {
    ASSERT(PropIsInteractive());
    auto* zone = new CIGrLightZone;
    zone->m_flags = flags;
    return zone;
}

HGrLightZone NewZoneHandle(CIGrLightZone* zone) {
    return HandleCreate<HGrLightZone>(zone, "HGrLightZone", ZONE_KEY);
}

void SetSelected(HGrLightZone zone) {
    if (s_selectedHandle)
        HandleClose(s_selectedHandle);
    s_selectedHandle = zone ? HandleDuplicate(zone) : nullptr;
}

// Created on first use. If nothing is selected by then, the global zone also becomes the selected
// one, so lights made without any zone setup are found by draws.
CIGrLightZone* GlobalZone() {
    if (!s_globalHandle) {
        s_globalHandle = NewZoneHandle(NewZone(0));
        if (!s_selectedHandle)
            SetSelected(s_globalHandle);
    }
    return ZoneOf(s_globalHandle);
}

CIGrLight* NewLight(CIGrLightZone* zone, uint32_t type, const uint8_t color[3], float intensity) {
    ASSERT(PropIsInteractive());
    ASSERT_TEXT(type < GR_LIGHTTYPES, "type < GR_LIGHTTYPES");
    auto* light = new CIGrLight;
    light->m_zone = zone;
    zone->IncRef();
    light->m_type = type;
    // Maps 0 to 255 onto 0 to 1 and then scales: a channel of 51 at intensity 2 gives 102 / 255 =
    // 0.4. Nothing is clamped, so a higher intensity can push a channel above 1.
    for (uint32_t i = 0; i < 3; ++i)
        light->m_diffuse[i] = color[i] * intensity / 255.0f;
    return light;
}

HGrLight NewLightHandle(CIGrLight* light) {
    // A new light is enabled and has unlimited range, so it starts in the list even if the zone
    // has a partition. Setting a finite range moves it later.
    GrLightPlace(light);
    return HandleCreate<HGrLight>(light, "HGrLight", LIGHT_KEY);
}

void SetColor(float out[3], const uint8_t color[3], float intensity) {
    for (uint32_t i = 0; i < 3; ++i)
        out[i] = color[i] * intensity / 255.0f;
}

// Binds the light to a slot avoiding usedMask; NO_SLOT when none is free.
uint32_t Bind(uint32_t device, CIGrLight* light, uint32_t usedMask) {
    uint32_t slot = light->m_slot;
    // The device already holds this light's current values, because any change would have released
    // the slot. No record is written; the slot just counts as recently used.
    if (s_slots[slot].owner == light) {
        MoveSlot(slot, true);
        return slot;
    }
    // The light's old slot is taken again when free, unless the current batch
    // already uses it (its light changed since): then, as when another light
    // owns it, the least recently bound slot outside the batch.
    if (s_slots[slot].owner || (usedMask & (1u << slot))) {
        slot = NO_SLOT;
        // With slots 4, 9 and 1 at the front of the order and 4 in the used mask, slot 9 is taken.
        for (uint32_t at = 0; at < GR_LIGHT_SLOTS; ++at) {
            if (!(usedMask & (1u << s_slotOrder[at]))) {
                slot = s_slotOrder[at];
                break;
            }
        }
        if (slot == NO_SLOT)
            return NO_SLOT;
    }
    // Overwriting the owner is enough to evict another light. That light keeps its old slot
    // number, but the ownership test fails at its next bind and it is sent again.
    s_slots[slot].owner = light;
    MoveSlot(slot, true);
    light->m_slot = slot;
    auto* record = static_cast<DdiCmdLights*>(
        IGrDeviceAllocCommand(device, LIGHT_QUEUE, sizeof(DdiCmdLights)));
    record->hdr.bytes = sizeof(DdiCmdLights);
    record->hdr.type = DDI_CMD_LIGHTS;
    record->slot = slot;
    record->lightType = light->m_type;
    std::memcpy(record->diffuse, light->m_diffuse, sizeof(record->diffuse));
    std::memcpy(record->ambient, light->m_ambient, sizeof(record->ambient));
    std::memcpy(record->position, light->m_position, sizeof(record->position));
    record->nearDist = light->m_nearDist;
    record->farDist = light->m_farDist;
    return slot;
}

// Compares boxes, not spheres, so a light near a corner may pass without truly reaching. Touching
// counts: for a light at x 0 with far distance 10, a sphere at x 15 passes with radius 5 and fails
// with radius 4. Directional lights keep the unlimited near distance and pass at once.
bool InRange(const CIGrLight* light, const float sphere[4]) {
    if (light->m_nearDist == UNATTENUATING_NEAR_DIST)
        return true;
    for (uint32_t i = 0; i < 3; ++i) {
        if (sphere[i] + sphere[3] < light->m_position[i] - light->m_farDist ||
            sphere[i] - sphere[3] > light->m_position[i] + light->m_farDist)
            return false;
    }
    return true;
}

bool Take(uint32_t device, CIGrLight* light, const float sphere[4], bool omni, uint32_t* mask,
          uint32_t* usedMask, uint32_t* count) {
    // A light that is skipped gives true, for false means that the slots have run out and the
    // selection must stop.
    if (!InRange(light, sphere))
        return true;
    if (light->IsOmni() && !omni)
        return true;
    const uint32_t slot = Bind(device, light, *usedMask);
    if (slot == NO_SLOT)
        return false;
    *mask |= 1u << slot;
    *usedMask |= 1u << slot;
    ++*count;
    return true;
}

bool SelectZone(uint32_t device, CIGrLightZone* zone, const float sphere[4], bool omni,
                uint32_t* mask, uint32_t* usedMask, uint32_t* count) {
    for (CIGrLight* light = zone->m_lights.Head(); light; light = zone->m_lights.Next(light)) {
        ASSERT_TEXT(!zone->m_partition || !light->IsOmni() ||
                        light->GetFarDist() == UNATTENUATING_NEAR_DIST,
                    "!light->IsOmni() || light->GetFarDist() == UNATTENUATING_NEAR_DIST");
        if (!Take(device, light, sphere, omni, mask, usedMask, count))
            return false;
    }
    // The partition holds omni lights alone, so the query is left out when the draw does not want
    // them. Its cells are coarser than the light's range, hence the range test in Take still
    // decides.
    if (zone->m_partition && omni) {
        const MathRect rect{sphere[0] - sphere[3], sphere[1] - sphere[3], sphere[0] + sphere[3],
                            sphere[1] + sphere[3]};
        return ForPartitionLights(zone, rect, [&](CIGrLight* light) {
            return Take(device, light, sphere, omni, mask, usedMask, count);
        });
    }
    return true;
}

void CopyLightInto(CIGrLightZone* zone, const CIGrLight* source) {
    auto* light = new CIGrLight;
    light->m_zone = zone;
    // Without this flag the destructor would drop a zone reference that was not taken here.
    light->m_ownedByZone = true;
    light->m_type = source->m_type;
    std::memcpy(light->m_diffuse, source->m_diffuse, sizeof(light->m_diffuse));
    std::memcpy(light->m_ambient, source->m_ambient, sizeof(light->m_ambient));
    std::memcpy(light->m_position, source->m_position, sizeof(light->m_position));
    light->m_nearDist = source->m_nearDist;
    light->m_farDist = source->m_farDist;
    light->m_enabled = source->m_enabled;
    // The zone owns the copy: it lives until the zone goes.
    light->IncRef();
    zone->m_owned.push_back(light);
    GrLightPlace(light);
}

}  // namespace

HGrLight GrLightCreate(uint32_t type, const uint8_t color[3], float intensity) {
    ASSERT(color);
    return NewLightHandle(NewLight(GlobalZone(), type, color, intensity));
}

HGrLight GrLightCreateInZone(HGrLightZone zone, uint32_t type, const uint8_t color[3],
                             float intensity) {
    CIGrLightZone* zonePtr = ZoneOf(zone);
    ASSERT(zonePtr);
    ASSERT(color);
    return NewLightHandle(NewLight(zonePtr, type, color, intensity));
}

void GrLightEnable(HGrLight light) {
    CIGrLight* ptr = LightOf(light);
    if (ptr->m_enabled)
        return;
    ptr->m_enabled = 1;
    // Enabling or disabling gives up the slot before the light is placed again; a disabled light
    // is in neither the list nor the partition, so draws do not meet it.
    ReleaseSlot(ptr);
    GrLightPlace(ptr);
}

void GrLightDisable(HGrLight light) {
    CIGrLight* ptr = LightOf(light);
    if (!ptr->m_enabled)
        return;
    ptr->m_enabled = 0;
    ReleaseSlot(ptr);
    GrLightPlace(ptr);
}

void GrLightSetDiffuse(HGrLight light, const uint8_t color[3], float intensity) {
    CIGrLight* ptr = LightOf(light);
    SetColor(ptr->m_diffuse, color, intensity);
    // Where a light is kept does not depend on its colour, so releasing the slot is enough. There
    // is no test for an equal colour: setting the same one again also costs a new record.
    ReleaseSlot(ptr);
}

void GrLightSetAmbient(HGrLight light, const uint8_t color[3], float intensity) {
    CIGrLight* ptr = LightOf(light);
    SetColor(ptr->m_ambient, color, intensity);
    ReleaseSlot(ptr);
}

void GrLightSetRange(HGrLight light, float nearDist, float farDist) {
    CIGrLight* ptr = LightOf(light);
    ASSERT_TEXT(ptr->m_type != GR_LIGHT_DIRECTIONAL, "m_type != GR_LIGHT_DIRECTIONAL");
    // An unchanged range returns early and keeps both the slot and the place in the partition,
    // which makes repeated calls with equal values cheap.
    if (ptr->m_nearDist == nearDist && ptr->m_farDist == farDist)
        return;
    ptr->m_nearDist = nearDist;
    ptr->m_farDist = farDist;
    // The range is part of the device record and also decides between list and partition, so both
    // the slot and the place have to be renewed.
    ReleaseSlot(ptr);
    GrLightPlace(ptr);
}

void GrLightSetDirection(HGrLight light, const MathVec3* direction, bool transform) {
    CIGrLight* ptr = LightOf(light);
    ASSERT_TEXT(ptr->m_type == GR_LIGHT_DIRECTIONAL, "m_type == GR_LIGHT_DIRECTIONAL");
    ASSERT(direction);
    MathVec3 v = *direction;
    if (transform)
        GrMatrixRotateVector(*GrTransformGetCurrent(2), &v, *direction);
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // A zero vector skips the division and is stored as it is. Otherwise (0, 3, 4) has length 5
    // and becomes (0, 0.6, 0.8).
    if (length > 0) {
        v.x /= length;
        v.y /= length;
        v.z /= length;
    }
    ptr->m_position[0] = v.x;
    ptr->m_position[1] = v.y;
    ptr->m_position[2] = v.z;
    // The light is not placed again: a directional light stays in the list whatever its direction.
    ReleaseSlot(ptr);
}

void GrLightSetPosition(HGrLight light, const MathVec3* position, bool transform) {
    CIGrLight* ptr = LightOf(light);
    ASSERT_TEXT(ptr->m_type != GR_LIGHT_DIRECTIONAL, "m_type != GR_LIGHT_DIRECTIONAL");
    ASSERT(position);
    // The comparison below uses the transformed point, so the same input under a different current
    // matrix still counts as a move.
    const MathVec3 p = transform ? GrMatrixTransformPoint(*GrTransformGetCurrent(2), *position)
                                 : *position;
    if (ptr->m_position[0] == p.x && ptr->m_position[1] == p.y && ptr->m_position[2] == p.z)
        return;
    ptr->m_position[0] = p.x;
    ptr->m_position[1] = p.y;
    ptr->m_position[2] = p.z;
    ReleaseSlot(ptr);
    GrLightPlace(ptr);
}

HGrLightZone GrLightZoneCreate(uint32_t flags) {
    return NewZoneHandle(NewZone(flags));
}

void GrLightZoneSelect(HGrLightZone zone) {
    ASSERT_TEXT(ZoneOf(zone), "zonePtr");
    SetSelected(zone);
}

HGrLightZone GrLightZoneSelectGlobal() {
    // Before the global zone exists its handle is null, which clears the selection and returns
    // null. The zone then selects itself when it is first created.
    SetSelected(s_globalHandle);
    return s_globalHandle;
}

HGrLightZone GrLightZoneGetSelected() {
    // The module's own handle is lent, not duplicated. The next selection closes it, so a caller
    // who needs the zone for longer must take a handle of its own.
    return s_selectedHandle;
}

void GrLightZoneBuild(HGrLightZone zone, const float area[4], uint32_t tileCount) {
    // A null handle means the global zone here, which is created if need be; in the draw selection
    // it means the selected zone.
    CIGrLightZone* zonePtr = zone ? ZoneOf(zone) : GlobalZone();
    ASSERT(zonePtr);
    ASSERT(area);
    // The lights of an old partition return to the list, so that the new
    // partition takes them again.
    if (zonePtr->m_partition) {
        const MathRect all{zonePtr->m_area[0], zonePtr->m_area[1], zonePtr->m_area[2],
                           zonePtr->m_area[3]};
        ForPartitionLights(zonePtr, all, [&](CIGrLight* light) {
            PartitionLeave(light);
            zonePtr->m_lights.Link(light, LIST_LINK_BEFORE, nullptr);
            return true;
        });
    }
    BuildPartition(zonePtr, area, tileCount);
}

// Takes lights from the second zone first, then from the given or selected zone, then from the
// global zone unless that is the same zone or the flag forbids it. False means no slot was left;
// the mask then holds the lights bound so far. The used mask is added to and not cleared, so the
// caller resets it when a new batch begins.
bool GrLightSelectForDraw(uint32_t device, HGrLightZone zone, HGrLightZone secondZone,
                          const float sphere[4], bool omni, uint32_t* mask, uint32_t* usedMask) {
    ASSERT(sphere && mask && usedMask);
    *mask = 0;
    uint32_t count = 0;
    bool ok = true;
    if (secondZone) {
        CIGrLightZone* second = ZoneOf(secondZone);
        ASSERT_TEXT(second, "zonePtr");
        ok = SelectZone(device, second, sphere, omni, mask, usedMask, &count);
    }
    CIGrLightZone* zonePtr = zone ? ZoneOf(zone) : ZoneOf(s_selectedHandle);
    if (ok && zonePtr) {
        ok = SelectZone(device, zonePtr, sphere, omni, mask, usedMask, &count);
        CIGrLightZone* global = ZoneOf(s_globalHandle);
        if (ok && global && zonePtr != global && !(zonePtr->m_flags & GR_LIGHTZONE_NO_GLOBAL))
            ok = SelectZone(device, global, sphere, omni, mask, usedMask, &count);
    }
    if (count > s_frameMaxLights)
        s_frameMaxLights = count;
    return ok;
}

// For when the device no longer holds the records. Each light is written again at its next bind,
// while the order of use stays as it was.
void GrLightForgetSlots() {
    for (GrLightSlot& slot : s_slots)
        slot.owner = nullptr;
}

void GrLightUpdateFrame() {
    g_grCounters[PERF_COUNTER_LIGHTS] += s_frameMaxLights;
    s_frameMaxLights = 0;
}

uint32_t GrLightGetGlobalAmbient() {
    return 0;
}

HGrLightZone IGrLightZoneDuplicate(HGrLightZone zone) {
    CIGrLightZone* source = ZoneOf(zone);
    ASSERT_TEXT(source, "zonePtr");
    CIGrLightZone* copy = NewZone(source->m_flags);
    HGrLightZone handle = NewZoneHandle(copy);
    copy->m_tileCount = source->m_tileCount;
    std::memcpy(copy->m_area, source->m_area, sizeof(copy->m_area));
    // Building the partition before the lights are copied lets each copy go straight to its final
    // place.
    if (source->m_partition)
        BuildPartition(copy, source->m_area, source->m_tileCount);
    for (CIGrLight* light = source->m_lights.Head(); light; light = source->m_lights.Next(light))
        CopyLightInto(copy, light);
    // Disabled lights are in neither the list nor the partition, so the duplicate does not contain
    // them.
    if (source->m_partition) {
        const MathRect all{source->m_area[0], source->m_area[1], source->m_area[2],
                           source->m_area[3]};
        ForPartitionLights(source, all, [&](CIGrLight* light) {
            CopyLightInto(copy, light);
            return true;
        });
    }
    return handle;
}

void IGrLightGetInfo(HGrLight light, GrLightInfo* info) {
    const CIGrLight* ptr = LightOf(light);
    info->type = ptr->m_type;
    std::memcpy(info->diffuse, ptr->m_diffuse, sizeof(info->diffuse));
    std::memcpy(info->ambient, ptr->m_ambient, sizeof(info->ambient));
    std::memcpy(info->position, ptr->m_position, sizeof(info->position));
    info->nearDist = ptr->m_nearDist;
    info->farDist = ptr->m_farDist;
    info->enabled = ptr->m_enabled;
    // The last slot used, which another light may own by now.
    info->slot = ptr->m_slot;
    info->inZoneList = ptr->m_zoneLink.IsLinked();
    info->inPartition = ptr->m_inPartition;
}

bool IGrLightZoneGetPartition(HGrLightZone zone, uint32_t* flags, uint32_t* tileCount,
                              float area[4]) {
    CIGrLightZone* ptr = ZoneOf(zone);
    ASSERT_TEXT(ptr, "zonePtr");
    *flags = ptr->m_flags;
    *tileCount = ptr->m_tileCount;
    std::memcpy(area, ptr->m_area, sizeof(ptr->m_area));
    return ptr->m_partition != nullptr;
}

uint32_t IGrLightZoneGetLights(HGrLightZone zone, uint32_t max, HGrLight* lights) {
    CIGrLightZone* ptr = ZoneOf(zone);
    ASSERT_TEXT(ptr, "zonePtr");
    uint32_t count = 0;
    auto add = [&](CIGrLight* light) {
        // Creates a new handle per light, which the caller has to close. Once max is reached the
        // walk goes on without adding more, so the result does not exceed max and does not show
        // that lights were left out.
        if (count < max)
            lights[count++] = HandleCreate<HGrLight>(light, "HGrLight", LIGHT_KEY);
        return true;
    };
    for (CIGrLight* light = ptr->m_lights.Head(); light; light = ptr->m_lights.Next(light))
        add(light);
    if (ptr->m_partition) {
        const MathRect all{ptr->m_area[0], ptr->m_area[1], ptr->m_area[2], ptr->m_area[3]};
        ForPartitionLights(ptr, all, add);
    }
    return count;
}
