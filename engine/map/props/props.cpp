// The prop set and the operations on single props (props.h).
#include "engine/map/props/props_int.h"

#include <cstring>

#include "base/os/oserr.h"
#include "base/rtl/handle.h"
#include "base/rtl/str.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtexmod.h"
#include "engine/map/mapdata.h"

namespace {

// Keeps props in slots addressed by index; a slot may be empty or its prop may still lack a model.
// The sequence, colour and callback setters therefore store the request in the prop first and
// touch the model only if it exists. Colours and callbacks sit in tables shared by the whole set,
// and a prop holds just an index into them. Map commands that take an id look up its slot in the
// current map's set and then call these setters. The two model ray tests depend on lists left by
// the latest draw, while the bounds test needs only the placement and model data.
uint32_t s_detail = 1;

// XOR needs an integer, so the float's bits are copied unchanged: 1.0f becomes 0x3F800000, not 1.
uint32_t FloatBits(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// Null means an empty slot, so callers test the result. The set keeps ownership of the prop.
Prop* GetProp(const Props* props, uint32_t index) {
    ASSERT_TEXT(props, "props");
    ASSERT_TEXT(index < props->propArray.size(), "index < props->propArray.Count()");
    return props->propArray[index].get();
}

// The texture of blit slot 2, else of slot 1; whether slot 2 gave it.
HGrTexture FetchTexture(HModel model, uint32_t* slot) {
    HGrTexture texture = nullptr;
    ModelGetTexture(model, 2, &texture, nullptr);
    *slot = 2;
    // The caller needs the slot number to blit the slot the texture came from. If neither slot has
    // a texture, the result is null and the slot reads 1. A texture that is returned must be
    // closed by the caller.
    if (!texture) {
        ModelGetTexture(model, 1, &texture, nullptr);
        *slot = 1;
    }
    return texture;
}

}  // namespace

Props* PropsCreate() {
    Props* props = new Props();
    // Entry 0 of both tables is a blank placeholder, so index 0 in a prop can mean none and
    // searches start at 1.
    props->colors.push_back({});
    props->callbacks.push_back({});
    props->m_vertexArray.SetChunkSize(32);
    props->collisionPoints.SetChunkSize(10);
    props->groupOwners.SetChunkSize(128);
    props->portalPoints.SetChunkSize(32);
    // Detail 1 gives 21504; detail 2 would give 43008 and is cut to 36864. The factor is read only
    // here, so an existing set keeps its distance.
    const float distance = 21504.0f * (float)s_detail;
    props->viewDistance = distance > 36864.0f ? 36864.0f : distance;
    return props;
}

void PropsDestroy(Props* props) {
    ASSERT_TEXT(props, "props");
    if (props->partition.m_created)
        PartitionDestroy(&props->partition);
    // The model handles are closed while the Prop objects holding them still exist; the delete
    // below then frees those objects.
    for (auto& prop : props->propArray)
        if (prop && prop->model)
            HandleClose(prop->model);
    delete props;
}

void PropsSetDetail(uint32_t detail) {
    // Zero would multiply the view distance down to 0.
    s_detail = detail ? detail : 1;
}

float PropsGetViewDistance(const Props* props) {
    ASSERT_TEXT(props, "props");
    return props->viewDistance;
}

void PropsSetFadeEnabled(Props* props, bool enabled) {
    ASSERT_TEXT(props, "props");
    props->fadeDisabled = !enabled;
}

PropModelData* PropsFindModelData(Props* props, const wchar_t* fileName) {
    const uint32_t hash = StrHashI(fileName);
    // Different names can share a hash, so the hash only narrows the search and the
    // case-insensitive compare decides.
    auto range = props->models.equal_range(hash);
    for (auto it = range.first; it != range.second; ++it)
        if (!StrCmpI(it->second->fileName.c_str(), fileName))
            return it->second.get();
    std::unique_ptr<PropModelData> data(new PropModelData());
    data->fileName = fileName;
    // The pointer is taken before the move, which leaves data null. The map then owns the object,
    // and its address stays the same as the map grows.
    PropModelData* result = data.get();
    props->models.emplace(hash, std::move(data));
    return result;
}

// ---------------------------------------------------------------------------
// Queries.

uint32_t PropsGetCount(const Props* props) {
    ASSERT_TEXT(props, "props");
    return (uint32_t)props->propArray.size();
}

const wchar_t* PropsGetName(const Props* props, uint32_t index) {
    const Prop* prop = GetProp(props, index);
    // The name is borrowed from the model data, so the caller must not free it.
    return prop && prop->model ? prop->modelData->fileName.c_str() : nullptr;
}

HModel PropsGetModel(const Props* props, uint32_t index) {
    const Prop* prop = GetProp(props, index);
    return prop && prop->model ? HandleDuplicate(prop->model) : nullptr;
}

bool PropsGetHeightAt(const Props* props, uint32_t index, uint32_t layer, const MathVec3& point, float range,
                      float* height) {
    const Prop* prop = GetProp(props, index);
    ASSERT_TEXT(height, "altitude");
    *height = 0;
    if (!prop || !prop->model)
        return false;
    // Callers count surfaces from 0 and the model counts from 1, so layer 0 asks the model for
    // layer 1.
    return ModelGetHeightAt(prop->model, point, layer + 1, range, height);
}

void PropsGetPlacements(const Props* props, TArray<PropsPlacement>* placements) {
    ASSERT_TEXT(props, "props");
    // Empty slots are skipped, so a placement's place in the list can differ from its prop index.
    // Props without a model are included.
    for (const auto& prop : props->propArray) {
        if (!prop)
            continue;
        // A negative idRecord means the prop has no id. The file name is again a borrowed pointer,
        // so placements must not outlive the set.
        placements->Add({prop->modelData->fileName.c_str(), prop->position, prop->forward, prop->up, prop->scale,
                         prop->idRecord >= 0 ? props->ids[(unsigned)prop->idRecord].id : 0xFFFFFFFFu, prop->flags,
                         prop->index});
    }
}

// ---------------------------------------------------------------------------
// Lookup by id and setters.

int32_t PropsFindById(const Props* props, uint32_t id) {
    ASSERT_TEXT(props, "props");
    auto it = props->idHash.find(id);
    // The hash leads to a row in ids, and that row names the prop.
    return it == props->idHash.end() ? -1 : (int32_t)props->ids[it->second].propIndex;
}

void PropsBlitTexture(Props* props, uint32_t index, uint32_t slot) {
    Prop* prop = GetProp(props, index);
    // Nothing is stored here, unlike in the setters below: without a model the blit request is
    // dropped.
    if (prop && prop->model)
        ModelBlitTexture(prop->model, slot);
}

void PropsPlaySequence(Props* props, uint32_t index, uint32_t sequence, uint32_t flags) {
    Prop* prop = GetProp(props, index);
    if (!prop)
        return;
    prop->sequence = sequence;
    prop->sequenceFlags = flags;
    if (prop->model)
        ModelPlaySequence(prop->model, sequence, flags);
}

void PropsSetColor(Props* props, uint32_t index, const float params[5]) {
    Prop* prop = GetProp(props, index);
    if (!prop)
        return;
    // XOR ignores order, so {1,0,0,0,0} and {0,1,0,0,0} both give 0x3F800000. The key is only a
    // quick filter, and all five values are compared as well.
    uint32_t key = 0;
    for (int i = 0; i < 5; ++i)
        key ^= FloatBits(params[i]);
    size_t found = 0;
    // Found doubles as the stop flag, which works because no real entry has index 0.
    for (size_t i = 1; i < props->colors.size() && !found; ++i) {
        const PropColor& entry = props->colors[i];
        if (entry.key == key && entry.params[0] == params[0] && entry.params[1] == params[1] &&
            entry.params[2] == params[2] && entry.params[3] == params[3] && entry.params[4] == params[4])
            found = i;
    }
    if (!found) {
        PropColor entry = {key, {params[0], params[1], params[2], params[3], params[4]}};
        found = props->colors.size();
        props->colors.push_back(entry);
    }
    // An unchanged colour skips the blit and the adjustment.
    if (found == prop->colorIndex)
        return;
    prop->colorIndex = (uint16_t)found;
    if (prop->model)
        PropsApplyColor(props, prop);
}

void PropsSetTextureCallback(Props* props, uint32_t index, PropsTextureCallback callback, void* user) {
    Prop* prop = GetProp(props, index);
    if (!prop)
        return;
    size_t found = 0;
    // A null callback leaves found at 0, which removes the prop's callback; applying that only
    // blits the texture.
    if (callback) {
        for (size_t i = 1; i < props->callbacks.size() && !found; ++i)
            if (props->callbacks[i].callback == callback)
                found = i;
        if (!found) {
            found = props->callbacks.size();
            props->callbacks.push_back({callback, user});
        }
    }
    // There is no early return for an unchanged index, so setting the same callback again blits
    // and calls it again.
    prop->callbackIndex = (uint16_t)found;
    if (prop->model)
        PropsApplyCallback(props, prop);
}

void PropsApplyColor(Props* props, Prop* prop) {
    uint32_t slot;
    HGrTexture texture = FetchTexture(prop->model, &slot);
    if (!texture)
        return;
    // The blit comes before the adjustment and also runs for colour 0, where it is the only work
    // done.
    ModelBlitTexture(prop->model, slot);
    if (prop->colorIndex) {
        const float* p = props->colors[prop->colorIndex].params;
        GrTextureAdjustColor(texture, p[0], p[1], p[2], p[3], p[4]);
    }
    HandleClose(texture);
}

void PropsApplyCallback(Props* props, Prop* prop) {
    uint32_t slot;
    HGrTexture texture = FetchTexture(prop->model, &slot);
    if (!texture)
        return;
    ModelBlitTexture(prop->model, slot);
    if (prop->callbackIndex) {
        const PropCallback& entry = props->callbacks[prop->callbackIndex];
        entry.callback(texture, entry.user, slot == 2);
    }
    // The handle is closed once the callback returns, so the callback may use it only during the
    // call.
    HandleClose(texture);
}

// ---------------------------------------------------------------------------
// Display modes.

void PropsApplyVisMode(Props* props, Prop* prop, uint32_t previousMode) {
    // Mode 5 is the only one that changes the model's view mode, so leaving it must set that back
    // to 0. This is why the previous mode is passed in.
    if (previousMode == 5)
        ModelSetViewMode(prop->model, 0);
    uint32_t mode = 0;
    // A prop with only PROP_FLAG_MARKED gets overlay 2 in mode 0, but none in modes 1 and 2.
    switch (props->visMode) {
    case 0:
        mode = prop->flags & PROP_FLAG_NO_COLLISION ? 0 : 2;
        break;
    case 1:
        mode = prop->flags & PROP_FLAG_MARKED ? 0 : 1;
        break;
    case 2:
        mode = prop->flags & (PROP_FLAG_NO_COLLISION | PROP_FLAG_MARKED) ? 0 : 3;
        break;
    case 3:
        mode = 9;
        break;
    case 4:
        mode = 10;
        break;
    case 5:
        ModelSetViewMode(prop->model, 2);
        break;
    case 6:
        break;
    default:
        ASSERT_TEXT(false, "No valid case for switch variable 'props->visMode'");
    }
    // Modes 5 and 6 arrive here with 0, which clears the overlay of the mode before.
    ModelSetDebugOverlay(prop->model, mode);
}

void PropsCycleVisMode(Props* props) {
    ASSERT_TEXT(props, "props");
    ASSERT_TEXT(props->visMode <= 6, "No valid case for switch variable 'props->visMode'");
    const uint32_t previous = props->visMode;
    // The new mode is stored before the loop because PropsApplyVisMode reads it from the set.
    // After 6 the cycle returns to 0.
    props->visMode = previous == 6 ? 0 : previous + 1;
    for (auto& prop : props->propArray)
        if (prop && prop->model)
            PropsApplyVisMode(props, prop.get(), previous);
}

uint32_t PropsGetVisMode(const Props* props) {
    ASSERT_TEXT(props, "props");
    return props->visMode;
}

// ---------------------------------------------------------------------------
// Ray tests.

bool PropsIntersectBounds(const Props* props, uint32_t index, const MathVec3& start, const MathVec3& direction,
                          float* distance) {
    const Prop* prop = GetProp(props, index);
    ASSERT(distance);
    // A reach under 0.1 counts as a miss. Every miss leaves the distance unchanged.
    if (*distance < 0.1f || !prop)
        return false;
    const PropModelData& data = *prop->modelData;
    const MathCircle circle = {prop->position.x, prop->position.y, prop->scale * data.radius};
    const MathVec2 p = {start.x, start.y};
    const MathVec2 d = {direction.x * *distance, direction.y * *distance};
    float t0, t1;
    // t0 and t1 are the fractions of d at which the line enters and leaves the circle.
    if (!MathIntersectSegmentCircle(circle, p, d, &t0, &t1))
        return false;
    // Smaller z is higher here. With position z 0, scale 1, height 100 and base 0, top is -100 and
    // bottom is 0. Crossing the circle from z -150 to -120 passes above and misses; from -150 to
    // -50 it dips below the top and hits.
    const float top = prop->position.z - prop->scale * data.height;
    const float bottom = prop->position.z - prop->scale * data.base;
    const float z0 = start.z + direction.z * *distance * t0;
    const float z1 = start.z + direction.z * *distance * t1;
    if ((z0 <= top && z1 <= top) || (z0 >= bottom && z1 >= bottom))
        return false;
    // With d = (30, 40) and t0 = 0.5 this is 225 + 400 = 625, so the distance is about 25. It
    // ignores z and cannot be compared with the distances along the ray from the other two tests.
    float horizontal = (d.x * t0) * (d.x * t0) + (d.y * t0) * (d.y * t0);
    if (horizontal > 0)
        MathFastSqrt(&horizontal);
    *distance = horizontal;
    return true;
}

bool PropsIntersectModel(const Props* props, uint32_t index, const MathVec3& start, const MathVec3& direction,
                         float* distance) {
    const Prop* prop = GetProp(props, index);
    ASSERT_TEXT(distance, "distance");
    // grIndex and grCount address the grModels list of one draw, so they are used only if the prop
    // took part in the latest one.
    if (!prop || !prop->model || prop->drawPass != props->drawCounter)
        return false;
    ASSERT_TEXT(prop->grIndex + prop->grCount <= props->grModels.Count(),
                "prop->grIndex + prop->grCount <= props->grModels.Count()");
    // The graphics layer's cast may answer a triangle that straddles the
    // start with the distance of its plane behind it: such a hit is none.
    bool hit = false;
    for (uint32_t i = 0; i < prop->grCount; ++i) {
        float dist = *distance;
        // Dist enters as the nearest hit so far. It is a copy, so a rejected negative answer does
        // not disturb the result.
        if (GrModelIntersectRay(props->grModels[prop->grIndex + i], start, direction, 0, &dist, 0) && dist >= 0) {
            *distance = dist;
            hit = true;
        }
    }
    return hit;
}

bool PropsIntersectSegment(const Props* props, const MathVec3& start, const MathVec3& direction, float* distance,
                           uint32_t* propIndex, uint32_t* propLayer) {
    ASSERT_TEXT(props, "props");
    ASSERT_TEXT(propIndex, "propIndex");
    ASSERT_TEXT(propLayer, "propLayer");
    ASSERT_TEXT(distance, "distance");
    *propIndex = 0;
    *propLayer = 0;
    bool hit = false;
    // Entries are used without a null test, so the list must hold only existing props.
    for (const Prop* prop : props->mainList) {
        if (!prop->model)
            continue;
        // The model casts along the segment to the end of the current reach.
        const float reach = *distance;
        // The segment shrinks with each hit: after a hit at 400 in a reach of 1000, the next prop
        // is cast against only 400.
        const MathVec3 end = {start.x + direction.x * reach, start.y + direction.y * reach,
                              start.z + direction.z * reach};
        float dist = reach;
        uint32_t layer = 0;
        // The strict comparison keeps the earlier prop when two are equally far.
        if (ModelIntersectRay(prop->model, start, end, 0, &dist, &layer) && dist >= 0 && dist < reach) {
            *distance = dist;
            *propIndex = prop->index;
            *propLayer = layer;
            hit = true;
        }
    }
    return hit;
}

// ---------------------------------------------------------------------------
// Path input.

void PropsGetPathPoints(const Props* props, TArray<PathInputPoint>* collisionPoints,
                        TArray<MathVec2>* portalPoints) {
    ASSERT_TEXT(props, "props");
    ASSERT_TEXT(collisionPoints, "collisionPoints");
    ASSERT_TEXT(portalPoints, "portalPoints");
    for (unsigned i = 0; i < props->collisionPoints.Count(); ++i)
        collisionPoints->Add(props->collisionPoints[i]);
    for (unsigned i = 0; i < props->portalPoints.Count(); ++i)
        portalPoints->Add(props->portalPoints[i]);
}

const uint16_t* PropsGetCollisionInfo(const Props* props, uint32_t* count) {
    ASSERT_TEXT(props, "props");
    ASSERT_TEXT(count, "count");
    *count = props->groupOwners.Count();
    // The pointer leads straight into the set's array and is valid only while the set lives and
    // the array is unchanged.
    return props->groupOwners.Ptr();
}

// ---------------------------------------------------------------------------
// The map facade's prop commands.

namespace {

// Null covers both no current map and a map without a prop set.
Props* CurrentProps() {
    MapData* map = MapGetData();
    return map ? map->props : nullptr;
}

}  // namespace

void MapSetPropState(uint32_t propId, uint32_t slot) {
    Props* props = CurrentProps();
    // A missing set and an unknown id both give -1, so the single test below also keeps a null set
    // out of the call.
    const int32_t index = props ? PropsFindById(props, propId) : -1;
    if (index >= 0)
        PropsBlitTexture(props, (uint32_t)index, slot);
}

void MapSetPropStateTimed(uint32_t propId, uint32_t sequence, uint32_t flags) {
    Props* props = CurrentProps();
    const int32_t index = props ? PropsFindById(props, propId) : -1;
    if (index >= 0)
        PropsPlaySequence(props, (uint32_t)index, sequence, flags);
}

void MapSetPropColor(uint32_t propId, const float color[5]) {
    Props* props = CurrentProps();
    const int32_t index = props ? PropsFindById(props, propId) : -1;
    if (index >= 0)
        PropsSetColor(props, (uint32_t)index, color);
}

// Passing a null callback removes the one the prop has.
void MapSetPropAnimation(uint32_t propId, PropsTextureCallback callback, void* user) {
    Props* props = CurrentProps();
    const int32_t index = props ? PropsFindById(props, propId) : -1;
    if (index >= 0)
        PropsSetTextureCallback(props, (uint32_t)index, callback, user);
}

// Writes no output: it moves the current set to its next display mode.
void MapDumpProps() {
    if (Props* props = CurrentProps())
        PropsCycleVisMode(props);
}

// Takes a slot index, not an id, so with a prop set present an index beyond the last slot asserts.
const wchar_t* MapGetPropName(uint32_t index) {
    Props* props = CurrentProps();
    return props ? PropsGetName(props, index) : nullptr;
}
